// The entry dialog: one address-book entry created, edited or duplicated, its
// attributes on three tabs beside its picture. Shown without blocking; it
// reports to the registered address-book window.
#pragma once

#include "phonebook/phonebook.h"
#include "shell/kit/standardform.h"

#include <QByteArray>
#include <QFrame>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

class TPhonebookEntryAttributeFrm : public QFrame
{
    Q_OBJECT
public:
    static constexpr int MaxPictureBytes = 8000;

    explicit TPhonebookEntryAttributeFrm(QWidget *parent = nullptr);

    QLineEdit *edtGivenName, *edtSurname;
    QTabWidget *pgcAttributes;
    QWidget *tbsPhoneNo, *tbsPersonal, *tbsAddress;
    QLineEdit *edtWork, *edtExchange, *edtMobile, *edtHomePhone, *edtPager, *edtFax, *edtEmail;
    QRadioButton *rbWork, *rbExchange, *rbMobile, *rbHomePhone, *rbPager;
    QLabel *lblWork, *lblExchange, *lblMobile, *lblHomePhone, *lblPager;
    QLineEdit *edtCommonName, *edtUserId, *edtTitle;
    QPlainTextEdit *memNotes;
    QLineEdit *edtOrg, *edtOrgUnit, *edtStreetAddress, *edtPOBox, *edtPostalCode, *edtPostalAdress, *edtCountry;
    QLabel *imgEntry;
    QPushButton *btnSelectPicture;

    void ShowEntry(const TRQPhonebookEntry &Entry);
    void ClearAll();
    // The 20 texts in the attribute order.
    TPhonebookEntryTexts GetTexts() const;
    // The picture's bytes when HasPicture, else empty.
    QByteArray GetPicture() const;
    bool HasPicture() const { return FHasPicture; }
    int ShownEntryId() const { return FEntryId; }
    int ShownPhonebookId() const { return FPhonebookId; }
    // Chooses a picture file (also a click on the image).
    void btnSelectPictureClick();
    // The mark of the chosen number shown in bold; -1 none.
    int BoldMark() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowPicture(const QByteArray &Bytes);
    void ShowPlaceholder();
    void MarkChosen();

    bool FHasPicture = false;
    QByteArray FPicture;
    int FEntryId = 0;
    int FPhonebookId = -1;
};

class TPhonebookEntryFrm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TPhonebookEntryFrm(QWidget *parent = nullptr);

    TPhonebookEntryAttributeFrm *frmAttributes;

    void ShowEdit(TRQPhonebookEntry *Entry);
    void ShowDuplicate(TRQPhonebookEntry *Entry);
    void ShowNew(TRQPhonebookFolder *Folder);
    void btnOKClick();
    void btnCancelClick();
    bool EditMode() const { return FEditMode; }

protected:
    // Hidden by the program (OK, Cancel, or the window letting go of the objects): it forgets what it
    // worked on, so no later OK reaches a freed entry or folder.
    void hideEvent(QHideEvent *Event) override;

private:
    TRQPhonebookEntry *FEntry = nullptr;
    TRQPhonebookFolder *FFolder = nullptr;
    bool FEditMode = false;
};
