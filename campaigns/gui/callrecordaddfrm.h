// The call record window: the contact-data values of one call record or of several of one class, a
// new record from a template, a duplicate, or several records changed together (a value changed here is
// given to every record). For one campaign record also its three phone numbers, the one called next and
// the lock of that choice. The window saves the records itself when OK is pressed.
#pragma once

#include "campaigns/callrecord.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/standardform.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QTimer;
class QToolButton;
class TCallRecord;
class TCallRecordList;
class TListEditor;
class TSpinEdit;
class TStringFreqList;
class TUdata;
class TUdataList;

// The layout of the window, with the state of "Allow duplicates".
class TCallRecordFormData : public TFormData
{
public:
    bool AllowDuplicates = true;
};

// The record of a grid row of the records windows (null for none).
TCallRecord *CallRecordOfRow(const TRQGridFrame *Grid, int ARow);
// The class of a record for the "same type" test of the records windows: 0 campaign, 1 callback, 2 other.
int CallRecordClassKind(const TCallRecord *Record);

// A list of some of a window's records (a selection) that leaves them to the window.
class TBorrowedCallRecords : public TCallRecordList
{
public:
    explicit TBorrowedCallRecords(TUdataList *Keys) : TCallRecordList(nullptr, Keys, false) {}
    ~TBorrowedCallRecords() override { Clear(); }
};

// The result of the window when saving failed beyond correcting (neither OK nor Cancel).
inline constexpr int CallRecordAbortResult = 4;

class TCallRecordAddFrm;

// The values grid: draws the marker of the cells whose records hold several values.
class TCallRecordValuesGrid : public TRQGridFrame
{
public:
    TCallRecordValuesGrid(TCallRecordAddFrm *Form, QWidget *Parent);
    void GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow) override;

private:
    TCallRecordAddFrm *FForm;
};

class TCallRecordAddFrm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TCallRecordAddFrm(QWidget *Owner = nullptr);
    ~TCallRecordAddFrm() override;

    // A new record copied from Template (a callback or a campaign record; null for another class), status
    // "open"; the stored record on OK (the caller's), else null.
    TCallRecord *EditCopy(const TCallRecord &Template);
    // Edits the record in place; read again from the server unless the window ends with OK.
    void EditRecord(TCallRecord &Record);
    // A copy of the first record stands for all; OK gives its changed values to every record and saves.
    void EditRecords(TCallRecordList &Records);
    // Copies of the records (a new list over UdataList) edited together; on OK the list of those stored
    // (the caller's), else null.
    TCallRecordList *DuplicateRecords(TCallRecordList &Records, TUdataList *UdataList);

    // Called while several callback records are saved, at every 200th record from the first (the index
    // of the record); processes the pending window messages unless replaced.
    std::function<void(int Index)> ProcessMessages;

    // --- What the window shows ---
    TCallRecord *Record() const { return FRecord; }
    // The error of a field (empty when none); OK is enabled exactly while there is none.
    QString ErrorOf(const TRQObject *Field) const;
    bool HasErrors() const { return !FErrors.empty() || FNoValidPhone; }
    // The counted values of a row's field; null when its records hold one value.
    TStringFreqList *FreqListOf(const TRQObject *Field) const;
    // The row of a field's key (-1).
    int RowOfKey(const QString &Key) const;
    // Counts every row's values now (what the timer does row by row).
    void CountAllValues();
    // The "Values" items for a row, as the pop-up menu shows them.
    QStringList ValueItems(int ARow) const;
    // Chooses the Index-th of those items.
    void ChooseValueItem(int ARow, int Index);
    // Stores a value into the row's field (the key of a value set's value, or the text).
    void StoreValue(int ARow, const QString &Value);

    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

    QLabel *lblEditingRecs = nullptr;
    QLabel *lblStatus = nullptr;
    QFrame *pnlPhone = nullptr;
    TRQGridFrame *cggPhones = nullptr;
    QLabel *lblPhone1 = nullptr;
    QLabel *lblPhone2 = nullptr;
    QLabel *lblPhone3 = nullptr;
    QToolButton *sbnLock = nullptr;
    QLineEdit *edtPhone = nullptr;
    TCallRecordValuesGrid *cggValues = nullptr;
    QLineEdit *edtValue = nullptr;
    TSpinEdit *sedValue = nullptr;
    QComboBox *cbValue = nullptr;
    QMenu *pmiValues = nullptr;
    QCheckBox *chAllowDuplicatePhone = nullptr;
    QProgressBar *prb1 = nullptr;
    QTimer *tmrCountFreq = nullptr;

private:
    friend class TCallRecordValuesGrid;
    struct TPhoneRow
    {
        TUdata *Field = nullptr;
        bool Empty = true;
        bool Valid = false;
        int Index = 0;
    };

    int Run();
    void Prepare();
    bool IsPhoneKey(const QString &Key) const;
    bool Shows(const TRQObject &Field) const;
    QWidget *EditorFor(const TRQObject &Field);
    void CheckField(TUdata &Field);
    void SetError(const TRQObject *Field, const QString &Text);
    void UpdateOk();
    void CountRow(int ARow);
    void CountTick();
    // The phone panel of one campaign record.
    void FillPhones();
    void CheckPhones();
    // The phones by their place in FPhones (1-based), whatever order the grid's rows are sorted in.
    void PhoneEdited(int Slot, const QString &Number);
    void SetCurrentPhone(int Slot);
    int SlotOfRow(int ARow) const;
    // The window's result: OK, none (stays open) or CallRecordAbortResult.
    int SaveOnOk();
    void SaveSeveral();
    void FreeFreqLists();

    TCallRecord *FRecord = nullptr;
    std::unique_ptr<TCallRecord> FOwned;
    TCallRecordList *FRecords = nullptr;
    TListEditor *FBinding = nullptr;
    std::map<const TRQObject *, QString> FErrors;
    // One campaign record shown whose phone rows (none, or all) hold no valid number: OK stays off.
    bool FNoValidPhone = false;
    std::map<const TRQObject *, std::unique_ptr<TStringFreqList>> FFreq;
    std::vector<TPhoneRow> FPhones;
    TUdata *FPointer = nullptr;
    TUdata *FLock = nullptr;
    int FCurPhone = -1;
    int FCountRow = 0;
    bool FCampaign = false;
};
