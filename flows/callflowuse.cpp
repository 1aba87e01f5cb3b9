// Which entrances and task types the IVR flows use: the organisation model's
// members that ask the flows' usage lists.
#include "callflowitems.h"
#include "model/entrance.h"
#include "model/openhours.h"
#include "model/task.h"

// Asks the flows' name list afresh and keeps the answer in FUsedInCallFlow, the flag that
// MarkCallFlowUse fills from a list its caller already holds. The flag is therefore only as recent
// as the last of either call.
bool TEntrance::CheckCallFlowUse()
{
    FUsedInCallFlow = TCallFlowEntranceNameList::IsUsedInFlow(DBName());
    return FUsedInCallFlow;
}

void TEntranceList::MarkCallFlowUse(const TCallFlowEntranceNameList &CallFlowEntrances)
{
    // Both outcomes are written, so an entrance that is no longer in the list loses its mark.
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->SetUsedInCallFlow(CallFlowEntrances.IndexOf(GetItem(i)->DBName()) >= 0);
}

bool TTask::CheckCallFlowUse()
{
    FUsedInCallFlow = TCallFlowTaskList::IsUsedInFlow(DBName());
    return FUsedInCallFlow;
}

void TTaskList::MarkCallFlowUse(const TCallFlowTaskList *CallFlowTasks, TEntranceList *Entrances)
{
    // The entrance list is kept even when the method then returns early, and a null argument
    // clears it.
    FEntranceList = Entrances;
    if (!Entrances || !CallFlowTasks || CallFlowTasks->Count() == 0)
        return;
    for (int i = 0; i < Count(); ++i) {
        TTask *task = GetItem(i);
        const int at = CallFlowTasks->IndexOf(task->DBName());
        // A task the flows do not name is left as it is; this method sets marks but does not take
        // any away.
        if (at < 0)
            continue;
        if (const QStringList *names = CallFlowTasks->Objects(at)) {
            // Being named by a flow is not enough: one of the entrance names stored with the task
            // must also be in Entrances, and the first hit settles it.
            for (const QString &name : *names) {
                if (Entrances->IndexOf(name) >= 0) {
                    task->SetUsedInCallFlow(true);
                    break;
                }
            }
        }
    }
}

namespace OpenHours {

bool TOpenHourItem::CheckCallFlowUse()
{
    FUsedInCallFlow = TCallFlowEntranceNameList::IsUsedInFlow(DBName());
    return FUsedInCallFlow;
}

void TOpenHours::MarkCallFlowUse(const TCallFlowEntranceNameList &EntranceNames)
{
    if (!FEntrances)
        return;
    for (TRQObject *o : *FEntrances) {
        auto *item = static_cast<TOpenHourItem *>(o);
        item->SetUsedInCallFlow(EntranceNames.IndexOf(item->DBName()) >= 0);
    }
}

// Returns null without an entrance list, but an empty list when nothing had to be restored, so
// callers need to tell the two apart.
std::unique_ptr<TRQObjectList> TOpenHours::DeletedExceptionDatesInUse()
{
    if (!FEntrances)
        return nullptr;
    auto kept = std::make_unique<TRQObjectList>();
    for (TRQObject *o : *FEntrances) {
        auto *item = static_cast<TOpenHourItem *>(o);
        if (item->IsSaved())
            continue;
        TRQObjectList *dates = item->GetExceptionDates();
        QList<TRQObject *> deleted;
        for (TRQObject *x : *dates)
            if (x->IsDeleted())
                deleted << x;
        // The emptiness test comes first, so the flows are asked only about items that have
        // deleted dates.
        if (deleted.isEmpty() || !item->CheckCallFlowUse())
            continue;
        for (TRQObject *x : deleted) {
            x->SetSaved(); // the deletion is taken back
            kept->Add(x);
        }
    }
    return kept;
}

} // namespace OpenHours
