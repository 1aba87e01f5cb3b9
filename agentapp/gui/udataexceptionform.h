// The names under which the agent clients show contact-data keys in one organisation area and contact
// type ("exception names"): a row per key with a name of its own; the blank last row chooses a key by
// its short name or its name. OK saves in one transaction; changing the area or the type asks first.
#pragma once

#include "shell/kit/standardform.h"

#include <QSet>

#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;
class TAreaFilterFrame;
class TListEditor;
class TRQGridFrame;
class TRQObject;
class TUdataExceptionList;
class TUdataGuiException;

enum TUdataExceptionColumn { uecDBName, uecGuiName, uecException };

class TUdataExceptionFrm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TUdataExceptionFrm(QWidget *Owner = nullptr);
    ~TUdataExceptionFrm() override;

    TUdataExceptionList *List() const { return FList.get(); }
    TListEditor *Binding() const { return FBinding; }
    QString ContactSourceType() const;
    // The entries of the chosen area and type, the rows and both combo boxes rebuilt.
    void LoadEntries();
    // The key's entry gets a row (marked new, or only its deleted mark taken back).
    void ChooseEntry(TUdataGuiException *Entry);
    // The current row goes, its entry marked deleted and its key offered again.
    void DeleteCurrent();
    void DeleteRow(int ARow);
    bool Modified() const;
    // Saves the pending changes in one transaction; false with the failure's message in Error.
    bool Save(QString &Error);

    TAreaFilterFrame *AreaFilter;
    QComboBox *cbContactSourceType;
    TRQGridFrame *cggExceptions;
    QComboBox *cbDBName = nullptr;
    QComboBox *cbGuiName = nullptr;
    QLineEdit *edtException = nullptr;
    QPushButton *btnDelete;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void SetUpGrid();
    void FillCombos();
    void RowGone(TUdataGuiException *Entry);
    // Asked before the area or the type changes: true to go on.
    bool AskSave();

    std::unique_ptr<TUdataExceptionList> FList;
    TListEditor *FBinding = nullptr;
    QSet<const TRQObject *> FRowed;
    QStringList FTypeKeys;
    int FShownType = -1;
};
