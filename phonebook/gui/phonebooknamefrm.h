// The two small dialogs that ask for the name of a new folder and of a new address book. Shown without
// blocking and on top of the other windows; OK hands the name to the registered address-book window.
#pragma once

#include "phonebook/phonebook.h"
#include "shell/kit/standardform.h"

class QLabel;
class QLineEdit;

class TPhonebookNameFrm : public TStandardForm
{
    Q_OBJECT
public:
    QLabel *lblName = nullptr;
    QLineEdit *edtName = nullptr;

    // OK while the edit holds text, else Cancel (after every key released in the edit).
    void UpdateDefaultButton();
    void btnOKClick();

protected:
    explicit TPhonebookNameFrm(QWidget *Parent);
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    // True when the dialog is to close.
    virtual bool Create(const QString &Name) = 0;
    void Present();
};

class TPhonebookNewFolderFrm : public TPhonebookNameFrm
{
    Q_OBJECT
public:
    explicit TPhonebookNewFolderFrm(QWidget *Parent = nullptr);
    void ShowFor(TRQPhonebookFolder *Folder);
    TRQPhonebookFolder *Folder() const { return FFolder; }

protected:
    bool Create(const QString &Name) override;
    void hideEvent(QHideEvent *Event) override;

private:
    TRQPhonebookFolder *FFolder = nullptr;
};

class TPhonebookNewPhonebookFrm : public TPhonebookNameFrm
{
    Q_OBJECT
public:
    explicit TPhonebookNewPhonebookFrm(QWidget *Parent = nullptr);
    void ShowFor(const QString &Name, const QString &OrgAreaName, TPhoneBookType Scope);

protected:
    bool Create(const QString &Name) override;

private:
    QString FOrgAreaName;
    TPhoneBookType FScope = pbUser;
};
