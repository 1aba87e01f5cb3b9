/*
 * Turns the selected rows of a record grid into a list of records and carries out operations on
 * them. That list decides which actions are enabled, or goes to the call record form for editing
 * or duplicating. Results go back through the caller's callbacks, which refill rows or take over
 * new copies. Only the dropping of erased records changes the grid and the caller's list directly.
 */
#include "callrecordselection.h"

#include "callrecordaddfrm.h"

#include "base/datetime.h"
#include "base/gui/messagedialogs.h"
#include "base/rqobject.h"
#include "model/udata.h"

#include <QAction>

#include <algorithm>
#include <memory>

// Counts rows, not records: rows 2 to 4 give 3 even when one of them has no record, so the result
// can exceed the size of SelectedCallRecords.
int SelectedCallRecordRows(const TRQGridFrame *Grid)
{
    const TGridRect sel = Grid->Selection();
    return sel.Bottom >= sel.Top ? sel.Bottom - sel.Top + 1 : 0;
}

QList<TCallRecord *> SelectedCallRecords(const TRQGridFrame *Grid)
{
    QList<TCallRecord *> out;
    const TGridRect sel = Grid->Selection();
    for (int r = std::max(1, sel.Top); r <= sel.Bottom && r < Grid->RowCount(); ++r)
        if (TCallRecord *rec = CallRecordOfRow(Grid, r))
            out << rec;
    return out;
}

void EnableCallRecordActions(const QList<TCallRecord *> &Records,
                             std::initializer_list<std::pair<QAction *, TCallRecOperation>> Actions)
{
    for (const auto &entry : Actions) {
        const TCallRecOperation op = entry.second;
        // One permitting record is enough, so the operation itself has to test each record again.
        // An empty selection disables every action given.
        entry.first->setEnabled(std::any_of(Records.begin(), Records.end(),
                                            [op](const TCallRecord *r) { return r->GetMayDo(op); }));
    }
}

bool CallRecordsOfOneClass(const QList<TCallRecord *> &Records)
{
    // An empty list passes, since first() is called only inside the loop.
    for (const TCallRecord *r : Records)
        if (CallRecordClassKind(r) != CallRecordClassKind(Records.first())) {
            ShowInfo(QStringLiteral("The records in the selection is not of the same type!"));
            return false;
        }
    return true;
}

bool EditCallRecords(TCallRecordAddFrm &Form, const QList<TCallRecord *> &Records, bool One, TUdataList *Keys,
                     const std::function<void(TCallRecord *)> &Refill)
{
    if (One) {
        Form.setWindowTitle(QStringLiteral("Edit call record"));
        Form.EditRecord(*Records.first());
        Refill(Records.first());
        return true;
    }
    if (!CallRecordsOfOneClass(Records))
        return false;
    // Holds the records for this call only. Those that may not be edited are left out here, yet
    // the rows of all are refilled afterwards.
    TBorrowedCallRecords chosen(Keys);
    for (TCallRecord *r : Records)
        if (r->GetMayDo(croEdit))
            chosen.Add(r);
    Form.setWindowTitle(QStringLiteral("Edit call records"));
    Form.EditRecords(chosen);
    for (TCallRecord *r : Records)
        Refill(r);
    return true;
}

bool DuplicateCallRecords(TCallRecordAddFrm &Form, const QList<TCallRecord *> &Records, bool One,
                          TUdataList *Keys, const std::function<void(TCallRecord *)> &Added)
{
    if (One) {
        Form.setWindowTitle(QStringLiteral("Duplicate call record"));
        if (TCallRecord *copy = Form.EditCopy(*Records.first()))
            Added(copy);
        return true;
    }
    if (!CallRecordsOfOneClass(Records))
        return false;
    TBorrowedCallRecords chosen(Keys);
    for (TCallRecord *r : Records)
        chosen.Add(r);
    Form.setWindowTitle(QStringLiteral("Duplicate call records"));
    std::unique_ptr<TCallRecordList> copies(Form.DuplicateRecords(chosen, Keys));
    // Each copy is taken out of the list before Added gets it, so the list is empty when it is
    // freed and the copies live on.
    if (copies)
        while (copies->Count() > 0)
            Added(static_cast<TCallRecord *>(copies->ExtractByIndex(0)));
    return true;
}

void DropErasedCallRecords(TRQGridFrame *Grid, const TGridRect &Rows, TCallRecordList &List)
{
    QList<TCallRecord *> gone;
    Grid->BeginUpdate(true);
    // From the bottom up, since removing a row moves up those below it: with rows 3 to 5, removing
    // 5 leaves 3 and 4 in place.
    for (int r = std::min(Rows.Bottom, Grid->RowCount() - 1); r >= std::max(1, Rows.Top); --r) {
        TCallRecord *record = CallRecordOfRow(Grid, r);
        if (record && record->Erased()) {
            Grid->DelRow(r);
            record->SetDeleted();
            gone << record;
        }
    }
    Grid->EndUpdate(false);
    // The first row of the selection is the one selected after it.
    if (!gone.isEmpty() && Grid->RowCount() > 1)
        Grid->GoToCell(std::max(0, Grid->Col()), std::clamp(Rows.Top, 1, Grid->RowCount() - 1));
    // Freed last, when no grid row points at these records any more and the selected cell has
    // moved.
    for (TCallRecord *record : gone) {
        List.Remove(record);
        delete record;
    }
}

QString CallRecordCellText(const TUdata *Field)
{
    if (!Field)
        return QString();
    QString text = Field->HasValueSet() && Field->DBName() != QLatin1String("outboundRecordStatus")
                       ? Field->GetValueText()
                       : Field->Value();
    // Text that does not parse as a stored date-time is shown unchanged.
    if (Field->GetDataType() == udDateTime)
        if (TDateTime t; TryDBStrToDateTime(text, t))
            text = DateTimeToIsoStr(t);
    return text;
}

QStringList CallRecordsExportHeader(const TRQObject *Area)
{
    return {QStringLiteral("%1: %2").arg(QStringLiteral("Organisation area"),
                                         Area ? Area->GuiName() : QString())};
}
