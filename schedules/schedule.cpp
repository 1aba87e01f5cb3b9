/*
 * Loads schedules, template days, exception dates and opening times from the server on first use,
 * groups them by organisation area and writes changes back as batches of procedure calls. The
 * manager owns schedules and template days; a schedule owns its exception dates, and a template
 * day lists the exception dates that use it. Each load of the manager moves from not loaded
 * through loading to loaded, and back to not loaded when it fails. A new object is inserted first
 * to get its id, and its sub areas, days and exception dates follow in batches of their own. For a
 * changed schedule the exception dates are sent before the rest.
 */
#include "schedule.h"

#include "connection/adminlog.h"
#include "connection/vqconnection.h"
#include "model/callrows.h"
#include "model/modelsession.h"

#include "base/exceptions.h"
#include "base/logger.h"

#include <QSet>

#include <climits>
#include <exception>
#include <utility>

namespace {

const QString Module = QStringLiteral("TScheduleManager");

// One single call whose rows are read; raises the REST client's errors.
TRowSet CallRows(const QString &SPName, const QVariantList &InParams)
{
    TVQConnection *c = VQConnection();
    // Raising here means a loader gets either a row set or an exception, never an empty answer
    // that looks like "nothing stored".
    if (!c)
        throw ERQException(Module, SPName, QStringLiteral("%1: No REST connection.").arg(SPName));
    TJSONHandle handle;
    c->CallSPRows(SPName, InParams, QString(), 0, handle, {});
    return TRowSet(handle.HasData, handle.Columns, handle.Rows);
}

std::unique_ptr<IBatchCallList> NewBatch(const TRQObject *Obj, const QString &Function)
{
    std::unique_ptr<IBatchCallList> batch = NewBatchCallList();
    if (!batch)
        throw ERQException(Obj->ClassName(), Function,
                           Obj->DBName() + QStringLiteral(": No server connection for batch calls!"));
    return batch;
}

// Executes a batch of the caller's own and raises its first failed call.
void RunOwnBatch(IBatchCallList &Batch, TBatchMode Mode, TRQObject *Obj, const QString &Function)
{
    // The batch is told that its caller raises, because RaiseFailedCall does so below with the
    // class and function of the object being saved.
    Batch.SetFailureRaisedByCaller(true);
    const int code = Batch.Execute(Mode, true);
    RaiseFailedCall(Batch, code, Obj->ClassName(), Function, Obj);
}

// Exception dates carry this text as their shown name and FindExceptionDate searches by it, so
// both sides must go through this one function.
QString ShortDateText(TDateTime Date)
{
    return FormatDateTime(DefaultFormatSettings().ShortDateFormat, Date);
}

// Compares two lists as sets of keys: with equal counts, each key of A found in B means the same
// set, whatever the order. This relies on a key standing only once in a list.
bool SameKeys(const TRQObjectList &A, const TRQObjectList &B)
{
    if (A.Count() != B.Count())
        return false;
    for (int i = 0; i < A.Count(); ++i) {
        if (B.IndexOfDBName(A.GetRQObject(i)->DBName()) < 0)
            return false;
    }
    return true;
}

// True as soon as one key is in both lists. An empty list shares nothing, so callers that read "no
// sub areas" as "the whole area" test for that separately.
bool ShareKey(const TRQObjectList &A, const TRQObjectList &B)
{
    for (int i = 0; i < A.Count(); ++i) {
        const TRQObject *o = A.GetRQObject(i);
        if (o && B.IndexOfDBName(o->DBName()) >= 0)
            return true;
    }
    return false;
}

// A null area is not the none area: null means that no area is known for the object, while the
// none area exists and has an empty key.
bool IsNoneArea(const TRQObject *Area)
{
    return Area && Area->DBName().isEmpty();
}

} // namespace

int AccessLevel(int Which)
{
    const int level = ModelSession().AccessLevel(Which == 1 ? ScheduleIvrGlobFunction : ScheduleIvrFunction);
    // Negative levels become 0, so callers compare against zero and upwards.
    return level < 0 ? 0 : level;
}

// --- TScheduleBase ---

TScheduleBase::TScheduleBase(TScheduleManager *Manager, int Id, const QString &Name, TRQObject *Area)
    : TXKQObject(QString(), QString::number(Id), Name), FManager(Manager), FEditable(Area != nullptr)
{
    // The base setter is named on purpose. The setter of this class would call MoveToArea while
    // the object is still under construction, where the cast to TSchedule fails and a schedule
    // would be filed among the template days.
    TRQObject::SetOrgArea(Area);
    FLoadedSubAreas.SetShowMode(smDB);
}

TScheduleBase::~TScheduleBase() = default;

bool TScheduleBase::IsGlobal() const
{
    return IsNoneArea(OrgArea()) && !HasSubAreas();
}

// Gives 255 without an area, 2 with sub areas, 0 for the none area and 1 for a whole area. Sub
// areas are tested before the none area, in line with IsGlobal, which is false as soon as there
// are sub areas.
int TScheduleBase::AreaKind() const
{
    if (!OrgArea())
        return 255;
    if (HasSubAreas())
        return 2;
    return IsNoneArea(OrgArea()) ? 0 : 1;
}

// Tests the pointer as well, since the list exists only after GetSubAreas was called; asking here
// does not create it.
bool TScheduleBase::HasSubAreas() const
{
    return FSubAreas && !FSubAreas->IsEmpty();
}

TRQObjectList &TScheduleBase::GetSubAreas()
{
    if (!FSubAreas) {
        FSubAreas = std::make_unique<TRQObjectList>();
        FSubAreas->SetShowMode(smDB);
        FSubAreas->SetOwner(this);
    }
    return *FSubAreas;
}

// Reads the day as it is in memory and gives null outside the range. The load routines use this
// one, because GetDay would start the load again while FTimesLoaded is still false.
TScheduleDay *TScheduleBase::Day(int Index) const
{
    if (Index < 0 || Index >= int(FDays.size()))
        return nullptr;
    return FDays[size_t(Index)].get();
}

TScheduleDay *TScheduleBase::GetDay(int Index)
{
    // The first access to a day through this method brings in the stored times, so an object whose
    // days are never opened costs no call for them.
    if (!FTimesLoaded)
        LoadTimes();
    return Day(Index);
}

void TScheduleBase::AddDay(std::unique_ptr<TScheduleDay> Day)
{
    FDays.push_back(std::move(Day));
}

void TScheduleBase::BatchSetSubAreas(IBatchCallList *Batch)
{
    // Nothing is sent for a global object, for a list nobody asked for, or when the keys equal
    // those last loaded. Otherwise the whole new list goes out, not the difference: from A, B to
    // B, C it sends "B~C".
    if (IsGlobal() || !FSubAreas || SameKeys(*FSubAreas, FLoadedSubAreas))
        return;
    QStringList keys;
    for (int i = 0; i < FSubAreas->Count(); ++i)
        keys << FSubAreas->GetRQObject(i)->DBName();
    // Sub-area keys hold only 0-9, A-Z, _ and a-z: joined with "~" as they are.
    Batch->AddCall(QStringLiteral("RQSetSubAreas_2"),
                   {QStringLiteral("ObjectType"), ObjectType(), QStringLiteral("ObjectId"), Id(),
                    QStringLiteral("SubAreaList"), keys.join(QLatin1Char('~'))},
                   QString(), 0, nullptr, this);
}

void TScheduleBase::BatchSaveDays(IBatchCallList *Batch)
{
    if (!FTimesLoaded && !IsNew()) {
        // Never write days whose stored times did not arrive: the delete would drop them.
        for (const auto &day : FDays) {
            if (!day->IsSaved())
                LogError(ClassName(), QStringLiteral("BatchSaveDays"),
                         QStringLiteral("Day not saved: its stored times were never loaded"),
                         {DBName(), day->DBName()});
        }
        return;
    }
    // Reached with loaded times or by a new object, which has no stored times that could be lost.
    for (const auto &day : FDays)
        day->BatchSaveToDB(Batch);
}

void TScheduleBase::SetOrgArea(TRQObject *Value)
{
    // The old area must be read before the base setter replaces it; MoveToArea needs it to find
    // the group the object leaves.
    TRQObject *old = OrgArea();
    TRQObject::SetOrgArea(Value);
    if (FManager)
        FManager->MoveToArea(this, old);
}

QString TScheduleBase::GetLogClassName() const
{
    return ScheduleIvrFunction;
}

QString TScheduleBase::GetLogName() const
{
    return DBName();
}

QString TScheduleBase::GetLogGuiDescription() const
{
    return GuiName();
}

void TScheduleBase::BatchMod(IBatchCallList *Batch)
{
    // Decides who writes the log entry. When the object's own fields changed, BatchModDone adds it
    // after success; when only days or sub areas changed, the entry travels as a call in this
    // batch. Either way the batch holds a call owned by this object.
    const bool self = IsSelfChanged();
    if (self)
        BatchUpdate(Batch);
    BatchSetSubAreas(Batch);
    BatchSaveDays(Batch);
    if (!self) {
        TAdminLogEntry entry = AdminLogEntryOf(this, RequiresTicket());
        entry.Operation = QStringLiteral("modify");
        TVQConnection *c = VQConnection();
        const QString workPlace = c ? c->AdminLogQueue().WorkPlaceId() : ModelSession().WorkPlaceId();
        Batch->AddCall(QStringLiteral("AdminLogAdd2"), AdminLogParams(entry, workPlace), QString(), 0,
                       nullptr, this);
    }
}

void TScheduleBase::BatchModDone(IBatchCall &Call)
{
    const IBatchCallList *batch = Call.Batch();
    // With one of its own calls failed the object stays marked as changed, so a later save sends
    // it again.
    if (!Call.Succeeded() || (batch && !AllOwnCallsSucceeded(*batch)))
        return;
    // Only days or sub areas changed: the batch held the log entry already.
    if (IsSelfChanged() && LogsChanges())
        AddAdminLog(QStringLiteral("modify"));
    SetSaved();
}

// In a batch shared with other objects only failures owned by this object or by one of its days
// count. Owners are compared by pointer.
bool TScheduleBase::AllOwnCallsSucceeded(const IBatchCallList &Batch) const
{
    for (int i = 0; i < Batch.Count(); ++i) {
        const IBatchCall *call = Batch.GetItem(i);
        if (!call || call->Succeeded())
            continue;
        const TRQObject *owner = call->OwnerObject();
        if (owner == this)
            return false;
        for (const auto &day : FDays) {
            if (owner == day.get())
                return false;
        }
    }
    return true;
}

void TScheduleBase::SetSaved()
{
    // The days have changed marks of their own; left marked, they would still count as unsaved
    // after a complete save.
    TXKQObject::SetSaved();
    for (const auto &day : FDays)
        day->SetSaved();
}

void TScheduleBase::SaveToDB(bool Reset)
{
    // StoreInserted cannot let a failure of the follow-up calls out of the callback it runs in, so
    // it parks it in FFollowUpFailure. It is cleared before the save and raised after the base
    // save has returned; the exchange empties the field first, so it is raised once.
    FFollowUpFailure = nullptr;
    TXKQObject::SaveToDB(Reset);
    if (std::exception_ptr failure = std::exchange(FFollowUpFailure, nullptr))
        std::rethrow_exception(failure);
}

void TScheduleBase::BatchSaveToDB(IBatchCallList *Batch)
{
    // With a batch of the caller's the calls are only added here and run later. A failure parked
    // by then is collected with TakeFollowUpFailure.
    if (Batch) {
        TXKQObject::BatchSaveToDB(Batch);
        return;
    }
    FFollowUpFailure = nullptr;
    TXKQObject::BatchSaveToDB(nullptr);
    if (std::exception_ptr failure = std::exchange(FFollowUpFailure, nullptr))
        std::rethrow_exception(failure);
}

std::exception_ptr TScheduleBase::TakeFollowUpFailure()
{
    return std::exchange(FFollowUpFailure, nullptr);
}

// Second half of saving a new object: takes over the id, turns the object from new to changed and
// sends what needs that id. Returns true only when the follow-up calls succeeded as well; the
// callers then log and mark the object saved.
bool TScheduleBase::StoreInserted(IBatchCall &Call, const QString &IdName)
{
    if (!Call.Succeeded())
        return false;
    qint64 id = 0;
    if (Call.GetOutParamInt(IdName, id))
        SetId(int(id));
    // Stored now: whatever fails later is sent again as a change, never as a second insert.
    TStatus status = Status();
    status.setFlag(ssNew, false);
    // The changed mark stays on until the follow-up has succeeded. If it fails, the next save goes
    // out as an update that carries the rest.
    SetState(status | ssSelfChanged);
    try {
        // A batch of its own, because the sub-area call sends Id(), which is known only since the
        // insert returned.
        std::unique_ptr<IBatchCallList> batch = NewBatch(this, QStringLiteral("BatchAdd"));
        BatchSetSubAreas(batch.get());
        BatchSaveDays(batch.get());
        RunOwnBatch(*batch, bmBatch, this, QStringLiteral("BatchAdd"));
        // Runs only when the batch before raised nothing. For a schedule this sends the exception
        // dates.
        SaveAfterInsert();
    } catch (...) {
        FFollowUpFailure = std::current_exception();
        return false;
    }
    return true;
}

// --- TSimpleFlowObject ---

TSimpleFlowObject::TSimpleFlowObject(int FlowId, int ObjectId, const QString &Name)
    : TRQObject(QString(), QString::number(ObjectId), nullptr, Name), FFlowId(FlowId), FObjectId(ObjectId)
{
}

// --- Lists ---

TScheduleList::TScheduleList()
{
    SetShowMode(smGui);
    // Two schedules may show the same name, for example in different areas, and both must stay in
    // the list.
    SetDuplicates(dupAccept);
}

TSchedule *TScheduleList::GetSchedule(int Index) const
{
    return dynamic_cast<TSchedule *>(GetRQObject(Index));
}

TTemplateDayList::TTemplateDayList()
{
    SetShowMode(smGui);
    SetDuplicates(dupAccept);
}

TTemplateDay *TTemplateDayList::GetTemplate(int Index) const
{
    return dynamic_cast<TTemplateDay *>(GetRQObject(Index));
}

// --- TSchedule ---

TSchedule::TSchedule(TScheduleManager *Manager, int Id, const QString &Name, TRQObject *Area)
    : TScheduleBase(Manager, Id, Name, Area)
{
    // Week days 1 to 7 sit at the indexes 0 to 6, so GetWeekDay and LoadOpeningTimes subtract one
    // from the number.
    for (int n = 1; n <= 7; ++n)
        AddDay(std::make_unique<ScheduleU::TWeekDay>(n, this));
    FExceptionDates.SetShowMode(smGui);
    FExceptionDates.SetDuplicates(dupAccept);
    FExceptionDates.SetOwner(this);
}

TSchedule::~TSchedule()
{
    FExceptionDates.SetOwner(nullptr);
    // Each exception date leaves the user list of its template day as it is deleted. The template
    // day must therefore still exist, or have detached the date before.
    for (int i = FExceptionDates.Count() - 1; i >= 0; --i)
        delete FExceptionDates.GetRQObject(i);
    FExceptionDates.Clear();
    if (FReferences)
        FReferences->FreeObjects();
}

void TSchedule::SetDescription(const QString &Text)
{
    SetStringField(Text, FDescription);
}

ScheduleU::TWeekDay *TSchedule::GetWeekDay(int Number)
{
    // Loads the times on first use. A number outside 1 to 7 gives null, since Day rejects the
    // index.
    return dynamic_cast<ScheduleU::TWeekDay *>(GetDay(Number - 1));
}

// Throws away the times in memory and reads them again, whether loaded before or not. SetSaved
// covers the whole schedule, so its name, sub areas and exception dates count as saved afterwards
// too.
void TSchedule::ReloadTimes()
{
    if (IsNew())
        return;
    for (int i = 0; i < DayCount(); ++i)
        Day(i)->ClearEvents();
    LoadOpeningTimes();
    SetSaved();
    FTimesLoaded = true;
}

void TSchedule::LoadTimes()
{
    // Once: a new schedule has nothing stored; a stored one reads its times into the emptied days.
    if (!IsNew()) {
        // Emptied first, so that repeating a load that broke off does not add the same times
        // twice.
        for (int i = 0; i < DayCount(); ++i)
            Day(i)->ClearEvents();
        LoadOpeningTimes();
    }
    // Set after the call has returned. When the load raises, the flag stays false and
    // BatchSaveDays refuses to write the days of a stored schedule.
    FTimesLoaded = true;
}

void TSchedule::LoadOpeningTimes()
{
    const TRowSet rows =
        CallRows(QStringLiteral("RQGetScheduleOpeningTimes_2"), {QStringLiteral("ScheduleId"), Id()});
    const int cDay = rows.Column(QStringLiteral("week_day_id"));
    const int cOpen = rows.Column(QStringLiteral("schedule_opening_time"));
    const int cClose = rows.Column(QStringLiteral("schedule_closing_time"));
    for (int r = 0; r < rows.RowCount(); ++r) {
        const qint64 number = rows.Int(r, cDay);
        // Day would return null for such a number, for example index 7 for week day 8, and the
        // step below uses the result without a test.
        if (number < 1 || number > 7) {
            LogError(ClassName(), QStringLiteral("LoadOpeningTimes"),
                     QStringLiteral("Opening time of an unknown week day skipped"),
                     {DBName(), QString::number(number)});
            continue;
        }
        Day(int(number) - 1)->AddOpeningTime(rows.Str(r, cOpen), rows.Str(r, cClose));
    }
}

// Asks the server on every call and reuses one list. The objects of the call before are freed, so
// pointers taken from it must not be kept.
TRQObjectList &TSchedule::GetReferences()
{
    if (!FReferences) {
        FReferences = std::make_unique<TRQObjectList>();
        FReferences->SetSorted(false);
    }
    FReferences->FreeObjects();
    const TRowSet rows =
        CallRows(QStringLiteral("RQGetScheduleReferences_2"), {QStringLiteral("ScheduleId"), Id()});
    const int cFlow = rows.Column(QStringLiteral("dialog_flow_id"));
    const int cObject = rows.Column(QStringLiteral("dialog_object_id"));
    const int cName = rows.Column(QStringLiteral("dialog_object_name"));
    for (int r = 0; r < rows.RowCount(); ++r)
        FReferences->Add(
            new TSimpleFlowObject(int(rows.Int(r, cFlow)), int(rows.Int(r, cObject)), rows.Str(r, cName)));
    return *FReferences;
}

TRQObjectList &TSchedule::GetExceptionDates()
{
    // One load brings the dates of every schedule, not just this one. While it is running the list
    // is returned as filled so far.
    if (FManager && FManager->ExceptionDatesState() == TScheduleManager::lsNotLoaded)
        FManager->LoadExceptionDates();
    return FExceptionDates;
}

// The constructor enters the day in the template day's user list, and this schedule takes
// ownership. The schedule is marked changed even when the loader calls this, which is why
// LoadExceptionDates restores the mark at its end.
TExceptionDay *TSchedule::AddExceptionDate(TTemplateDay *TemplateDay, const QString &Description,
                                           TDateTime Date)
{
    auto *day = new TExceptionDay(TemplateDay, this, Description, Date);
    FExceptionDates.Add(day);
    SetChanged();
    return day;
}

TExceptionDay *TSchedule::FindExceptionDate(TDateTime Date) const
{
    // Compares the shown text of the date, so the time of day plays no part. A date marked deleted
    // but not yet freed is found as well.
    const QString text = ShortDateText(DateOf(Date));
    for (int i = 0; i < FExceptionDates.Count(); ++i) {
        auto *day = dynamic_cast<TExceptionDay *>(FExceptionDates.GetRQObject(i));
        if (day && day->GuiName() == text)
            return day;
    }
    return nullptr;
}

// Gives the day after the latest exception date from today on, or today when there is none. With
// today 10 June and dates on 3, 12 and 20 June the answer is 21 June; the gap from 13 to 19 June
// is not offered.
TDateTime TSchedule::NextFreeDate() const
{
    const TDateTime today = DateOf(Now());
    bool found = false;
    TDateTime latest = today;
    for (int i = 0; i < FExceptionDates.Count(); ++i) {
        const auto *day = dynamic_cast<const TExceptionDay *>(FExceptionDates.GetRQObject(i));
        if (!day || day->IsDeleted() || day->Date() < today)
            continue;
        // The flag separates "today is taken" from "nothing upcoming": both leave latest at today,
        // but the first must give tomorrow.
        if (!found || day->Date() > latest) {
            latest = day->Date();
            found = true;
        }
    }
    return found ? latest + 1 : today;
}

// Builds the list anew on each call, from the template days of the schedule's area and those of
// the none area. It stays empty for a schedule that cannot be edited.
TTemplateDayList &TSchedule::GetUsableTemplateDays()
{
    FUsableTemplateDays.Clear();
    if (!FEditable || !FManager)
        return FUsableTemplateDays;
    QList<TTemplateDayList *> groups{&FManager->TemplateDaysOfArea(OrgArea())};
    // For a schedule in the none area the second group would be the first one again and would add
    // each template day twice.
    if (!IsNoneArea(OrgArea()) && FManager->NoneArea())
        groups << &FManager->TemplateDaysOfArea(FManager->NoneArea());
    for (TTemplateDayList *group : groups) {
        for (int i = 0; i < group->Count(); ++i) {
            TTemplateDay *td = group->GetTemplate(i);
            if (!td)
                continue;
            // A template day without sub areas serves its whole area, and a schedule without them
            // accepts any of the area. When both have some, one must be common: a schedule on A
            // and B can use a template day on B and C, but not one on C alone.
            const bool usable = td->IsGlobal() ||
                                (td->OrgArea() == OrgArea() && (!HasSubAreas() || !td->HasSubAreas() ||
                                                                ShareKey(GetSubAreas(), td->GetSubAreas())));
            if (usable)
                FUsableTemplateDays.Add(td);
        }
    }
    return FUsableTemplateDays;
}

// The manager calls this before it deletes a template day, so that no schedule keeps a pointer to
// it.
void TSchedule::RemoveUsableTemplateDay(TTemplateDay *TemplateDay)
{
    FUsableTemplateDays.Remove(TemplateDay);
}

// Sends deletes before inserts, so when a new date falls on the day of a deleted one, the old row
// is gone by then. It runs its own batches at once and does not wait for a batch of the caller's.
void TSchedule::SaveExceptionDates()
{
    // 1. The stored dates marked deleted, in a batch of their own.
    std::unique_ptr<IBatchCallList> deletes = NewBatch(this, QStringLiteral("SaveExceptionDates"));
    for (int i = 0; i < FExceptionDates.Count(); ++i) {
        TRQObject *day = FExceptionDates.GetRQObject(i);
        // A new date marked deleted has no row on the server, and a removed one has lost its row
        // already; neither needs a call.
        if (day->IsDeleted() && !day->IsNew() && !day->IsRemoved())
            day->BatchSaveToDB(deletes.get());
    }
    std::exception_ptr failure;
    try {
        RunOwnBatch(*deletes, bmBatch, this, QStringLiteral("SaveExceptionDates"));
    } catch (const ERQException &) {
        // Held back so that the dates whose delete did succeed are still freed below before the
        // failure is raised.
        failure = std::current_exception();
    }
    // 2. Freed: the dates the server deleted, and those the server removed with their template day.
    for (int i = FExceptionDates.Count() - 1; i >= 0; --i) {
        auto *day = dynamic_cast<TExceptionDay *>(FExceptionDates.GetRQObject(i));
        // A deleted date without a template day was detached by TTemplateDay::BatchDelDone.
        // BatchDel adds no call for it, so it would never become removed by itself.
        if (day && (day->IsRemoved() || (day->IsDeleted() && !day->TemplateDay()))) {
            FExceptionDates.DeleteIndex(i);
            delete day;
        }
    }
    if (failure)
        std::rethrow_exception(failure); // a refused delete keeps its date, marked deleted
    // 3. The pending ones in one transaction: a refused insert leaves the stored row as it was.
    std::unique_ptr<IBatchCallList> pending = NewBatch(this, QStringLiteral("SaveExceptionDates"));
    for (int i = 0; i < FExceptionDates.Count(); ++i) {
        TRQObject *day = FExceptionDates.GetRQObject(i);
        // A changed date adds two calls through its BatchMod, the delete of the old row and the
        // insert of the new one; they belong together, hence the transaction.
        if (!day->IsDeleted() && (day->IsNew() || day->IsChanged()))
            day->BatchSaveToDB(pending.get());
    }
    pending->Execute(bmTransaction, true);
}

void TSchedule::BatchAdd(IBatchCallList *Batch)
{
    // The out parameter named here must be the one BatchAddDone passes to StoreInserted, which
    // reads the new id from it.
    Batch->AddCall(QStringLiteral("RQInsSchedules_3"),
                   {QStringLiteral("ScheduleName"), GuiName(), QStringLiteral("Description"), FDescription,
                    QStringLiteral("OrgArea"), OrgName()},
                   QString(), 0, nullptr, this, {}, {{QStringLiteral("ScheduleId"), QStringLiteral("INT")}});
}

void TSchedule::SaveAfterInsert()
{
    // Exception dates are stored with the id of their schedule, so a new schedule can send them
    // only after its insert.
    SaveExceptionDates();
}

void TSchedule::BatchAddDone(IBatchCall &Call)
{
    // False for a failed insert as well as for failed follow-up calls. In both cases no log entry
    // is written and the schedule stays unsaved.
    if (!StoreInserted(Call, QStringLiteral("ScheduleId")))
        return;
    if (LogsChanges())
        AddAdminLog(QStringLiteral("new"));
    SetSaved();
}

void TSchedule::BatchUpdate(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQUpdSchedules_3"),
                   {QStringLiteral("ScheduleId"), Id(), QStringLiteral("ScheduleName"), GuiName(),
                    QStringLiteral("Description"), FDescription, QStringLiteral("OrgArea"), OrgName()},
                   QString(), 0, nullptr, this);
}

void TSchedule::BatchMod(IBatchCallList *Batch)
{
    // The dates go to the server right here, before the schedule's own calls are sent. When that
    // raises, none of those calls has been added to the batch.
    SaveExceptionDates();
    TScheduleBase::BatchMod(Batch);
}

void TSchedule::BatchDel(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQDelSchedules_2"), {QStringLiteral("ScheduleId"), Id()}, QString(), 0,
                   nullptr, this, {ScheduleNotFound});
}

QString TSchedule::GetCategory() const
{
    return QStringLiteral("Schedule");
}

void TSchedule::SetSaved()
{
    TScheduleBase::SetSaved();
    for (int i = 0; i < FExceptionDates.Count(); ++i)
        FExceptionDates.GetRQObject(i)->SetSaved();
    // The sub areas as stored now.
    LoadedSubAreas().Clear();
    // The copy is what BatchSetSubAreas compares with at the next save. HasSubAreas is asked
    // first, because GetSubAreas would create a list for an object that needs none.
    if (HasSubAreas()) {
        for (int i = 0; i < GetSubAreas().Count(); ++i)
            LoadedSubAreas().Add(GetSubAreas().GetRQObject(i));
    }
}

// --- TTemplateDay ---

TTemplateDay::TTemplateDay(TScheduleManager *Manager, int Id, const QString &Name, TRQObject *Area)
    : TScheduleBase(Manager, Id, Name, Area)
{
    // A template day has this one day, at index 0, with its own key and name.
    AddDay(std::make_unique<TScheduleDay>(DBName(), Name, this));
    FUsers.SetShowMode(smGui);
    FUsers.SetDuplicates(dupAccept);
}

TTemplateDay::~TTemplateDay()
{
    // Detaching comes first because an exception date that lives on would reach for this object's
    // user list in its own destructor.
    for (int i = 0; i < FUsers.Count(); ++i) {
        if (auto *day = dynamic_cast<TExceptionDay *>(FUsers.GetRQObject(i)))
            day->Detach();
    }
    FUsers.Clear();
}

void TTemplateDay::LoadTimes()
{
    // The manager reads the times of all template days with one call, so after the first success
    // this returns without asking the server.
    if (FManager && !IsNew())
        FManager->LoadTemplateDayTimes();
    FTimesLoaded = true;
}

bool TTemplateDay::IsOpenAt(TDateTime DateTime) const
{
    // Uses Day, not GetDay: the method is const and answers from the times in memory without
    // loading them.
    const TScheduleDay *day = Day(0);
    return day && day->IsOpenAt(TimeOf(DateTime));
}

void TTemplateDay::BatchAdd(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQInsTemplateDays_3"),
                   {QStringLiteral("TemplateDayName"), GuiName(), QStringLiteral("OrgArea"), OrgName()},
                   QString(), 0, nullptr, this, {},
                   {{QStringLiteral("TemplateDayId"), QStringLiteral("INT")}});
}

void TTemplateDay::BatchAddDone(IBatchCall &Call)
{
    if (!StoreInserted(Call, QStringLiteral("TemplateDayId")))
        return;
    // The day was built with the key this object had before its insert and must now follow the one
    // the server gave.
    Day(0)->TXKQObject::SetDBName(DBName());
    if (LogsChanges())
        AddAdminLog(QStringLiteral("new"));
    SetSaved();
}

void TTemplateDay::BatchUpdate(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQUpdTemplateDays_3"),
                   {QStringLiteral("TemplateDayId"), Id(), QStringLiteral("TemplateDayName"), GuiName(),
                    QStringLiteral("OrgArea"), OrgName()},
                   QString(), 0, nullptr, this);
}

void TTemplateDay::BatchDel(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQDelTemplateDays_2"), {QStringLiteral("TemplateDayId"), Id()}, QString(),
                   0, nullptr, this, {TemplateDayNotFound});
}

void TTemplateDay::BatchDelDone(IBatchCall &Call)
{
    const IBatchCallList *batch = Call.Batch();
    // A failed call of this object in the batch means that the template day may still be stored,
    // so its exception dates must stay attached.
    if (!Call.Succeeded() || (batch && OwnsFailedCall(*batch)))
        return;
    // The server removed the exception dates of the template day: no delete of their own is sent.
    QList<TRQObject *> users;
    // Copied first, because FUsers is emptied before the dates are changed one by one.
    for (TRQObject *o : FUsers)
        users << o;
    FUsers.Clear();
    for (TRQObject *o : users) {
        auto *day = dynamic_cast<TExceptionDay *>(o);
        if (!day)
            continue;
        day->Detach();
        // Detached and deleted together is the state that SaveExceptionDates frees without a call.
        // The schedule is marked changed so that its next save gets there.
        day->SetDeleted();
        if (TSchedule *schedule = day->Schedule())
            schedule->SetChanged();
    }
    TXKQObject::BatchDelDone(Call);
}

QString TTemplateDay::GetCategory() const
{
    return QStringLiteral("Template day");
}

// --- TExceptionDay ---

TExceptionDay::TExceptionDay(TTemplateDay *TemplateDay, TSchedule *Schedule, const QString &Description,
                             TDateTime Date)
    : TXKQObject(QString(), QString(), QString())
{
    Init(TemplateDay, Schedule, Description, Date);
}

TExceptionDay::TExceptionDay(TTemplateDay *TemplateDay, TSchedule *Schedule, const QString &Description,
                             const QString &IsoDate)
    : TXKQObject(QString(), QString(), QString())
{
    Init(TemplateDay, Schedule, Description, IsoStrToDate(IsoDate));
}

void TExceptionDay::Init(TTemplateDay *TemplateDay, TSchedule *Schedule, const QString &Description,
                         TDateTime Date)
{
    // The time of day is cut off here and in SetDate, so dates can be compared for equality as
    // whole days.
    FDate.SetValue(DateOf(Date));
    FDescription = Description;
    FTemplateDay = TemplateDay;
    FTemplateDayKey = SafeDBName(TemplateDay);
    if (TemplateDay)
        TemplateDay->FUsers.Add(this);
    // Setting key and shown name is part of building the object, not an edit, so the status from
    // before is put back afterwards.
    const TStatus status = Status();
    TXKQObject::SetDBName(DateToIsoStr(FDate.Value()));
    TRQObject::SetGuiName(ShortDateText(FDate.Value()));
    SetState(status);
    SetOwner(Schedule);
}

TExceptionDay::~TExceptionDay()
{
    // Without this the template day would keep a pointer to a deleted date and use it in its own
    // destructor.
    if (FTemplateDay)
        FTemplateDay->FUsers.Remove(this);
}

TSchedule *TExceptionDay::Schedule() const
{
    return dynamic_cast<TSchedule *>(Owner());
}

void TExceptionDay::SetTemplateDay(TTemplateDay *TemplateDay)
{
    if (TemplateDay == FTemplateDay)
        return;
    if (FTemplateDay)
        FTemplateDay->FUsers.Remove(this);
    // FUsers and FTemplateDay must agree at all times: the date stands in the user list of the
    // template day it points to and in no other. That is why the old list is left before the new
    // one is joined.
    if (TemplateDay && !TemplateDay->FUsers.Contains(this))
        TemplateDay->FUsers.Add(this);
    FTemplateDay = TemplateDay;
    FTemplateDayKey = SafeDBName(TemplateDay);
    SetChanged();
}

void TExceptionDay::SetDate(TDateTime Date)
{
    const TDateTime day = DateOf(Date);
    // The same day at another time is no change and does not mark the date.
    if (day == FDate.Value())
        return;
    FDate.SetValue(day);
    // The key is left alone on purpose and keeps the stored date. After a move from 1 to 2 May,
    // BatchDel still names 1 May by DBName while BatchAdd sends 2 May from FDate.
    SetGuiName(ShortDateText(day));
    SetChanged();
    if (TSchedule *schedule = Schedule())
        schedule->ExceptionDates().Sort(); // the list is kept in the order of the shown dates
}

void TExceptionDay::SetDescription(const QString &Text)
{
    SetStringField(Text, FDescription);
}

void TExceptionDay::BatchAdd(IBatchCallList *Batch)
{
    // The server stores a date together with the id of its template day; without one there is
    // nothing to send.
    if (!FTemplateDay)
        return;
    Batch->AddCall(QStringLiteral("RQInsExceptionDates_2"),
                   {QStringLiteral("ScheduleId"), GetIdOrZero(Owner()), QStringLiteral("ExceptionDate"),
                    DateToIsoStr(FDate.Value()), QStringLiteral("TemplateDayId"), FTemplateDay->Id(),
                    QStringLiteral("Description"), FDescription},
                   QString(), 0, nullptr, this);
}

void TExceptionDay::BatchAddDone(IBatchCall &Call)
{
    const IBatchCallList *batch = Call.Batch();
    if (!Call.Succeeded() || (batch && OwnsFailedCall(*batch)))
        return;
    // The key follows the date only once the row is stored, since BatchDel uses it to find that
    // row.
    TXKQObject::SetDBName(DateToIsoStr(FDate.Value()));
    TXKQObject::BatchAddDone(Call);
}

void TExceptionDay::BatchDel(IBatchCallList *Batch)
{
    if (!FTemplateDay)
        return;
    Batch->AddCall(
        QStringLiteral("RQDelExceptionDates_2"),
        {QStringLiteral("ScheduleId"), GetIdOrZero(Owner()), QStringLiteral("ExceptionDate"), DBName()},
        QString(), 0, nullptr, this, {ExceptionDateNotFound});
}

void TExceptionDay::BatchMod(IBatchCallList *Batch)
{
    // A change is sent as delete and insert. The delete must come first, or an unchanged date
    // would meet its own old row.
    BatchDel(Batch);
    BatchAdd(Batch);
}

void TExceptionDay::BatchModDone(IBatchCall &Call)
{
    const IBatchCallList *batch = Call.Batch();
    // After a failed delete or insert the key must keep the old date, or the next attempt would
    // try to delete a row that is not there.
    if (!Call.Succeeded() || (batch && OwnsFailedCall(*batch)))
        return;
    TXKQObject::SetDBName(DateToIsoStr(FDate.Value()));
    TXKQObject::BatchModDone(Call);
}

// --- TScheduleArea, TScheduleAreaList ---

TScheduleList &TScheduleArea::Schedules()
{
    if (!FSchedules)
        FSchedules = std::make_unique<TScheduleList>();
    return *FSchedules;
}

TTemplateDayList &TScheduleArea::TemplateDays()
{
    if (!FTemplateDays)
        FTemplateDays = std::make_unique<TTemplateDayList>();
    return *FTemplateDays;
}

// Files an object by its kind: what is not a TSchedule goes to the template days. An object
// already in the list is not entered again.
void TScheduleArea::Add(TScheduleBase *Object)
{
    if (dynamic_cast<TSchedule *>(Object)) {
        if (!Schedules().Contains(Object))
            Schedules().Add(Object);
    } else if (!TemplateDays().Contains(Object)) {
        TemplateDays().Add(Object);
    }
}

void TScheduleArea::Remove(TScheduleBase *Object)
{
    // Tries both lists without asking for the kind. The pointers are tested so that removing does
    // not create an empty list.
    if (FSchedules)
        FSchedules->Remove(Object);
    if (FTemplateDays)
        FTemplateDays->Remove(Object);
}

TScheduleArea *TScheduleAreaList::FindArea(TRQObject *Area) const
{
    if (!Area)
        return nullptr;
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it) {
        // Areas are matched by pointer, not by key, so a group is found only with the very object
        // it was made for.
        if ((*it)->FArea == Area)
            return it->get();
    }
    return nullptr;
}

TScheduleArea *TScheduleAreaList::GetArea(TRQObject *Area)
{
    if (!Area)
        return nullptr;
    // Creates the group when it is missing, unlike FindArea. Code that only takes objects out uses
    // FindArea, so it leaves no empty groups behind.
    if (TScheduleArea *group = FindArea(Area))
        return group;
    FItems.push_back(std::make_unique<TScheduleArea>(Area));
    return FItems.back().get();
}

// --- TScheduleManager ---

TScheduleManager::TScheduleManager(QObject *OwnerForm)
    : FOwnerForm(OwnerForm), FAccessLevel(AccessLevel(0)), FGlobalAccessLevel(AccessLevel(1))
{
}

TScheduleManager::~TScheduleManager()
{
    // Schedules first: their exception dates leave the template days' user lists as they go.
    for (int i = FSchedules.Count() - 1; i >= 0; --i)
        delete FSchedules.GetRQObject(i);
    FSchedules.Clear();
    for (int i = FTemplateDays.Count() - 1; i >= 0; --i)
        delete FTemplateDays.GetRQObject(i);
    FTemplateDays.Clear();
}

TRQObject *TScheduleManager::NoneArea() const
{
    return ModelSession().NoneArea();
}

TScheduleList &TScheduleManager::GetSchedules()
{
    LoadSchedules();
    return FSchedules;
}

TTemplateDayList &TScheduleManager::GetTemplateDays()
{
    LoadTemplateDays();
    return FTemplateDays;
}

TScheduleList &TScheduleManager::SchedulesOfArea(TRQObject *Area)
{
    LoadSchedules();
    TScheduleArea *group = FAreas.GetArea(Area);
    // A null area has no group; it gets an empty list shared by the manager, so callers need no
    // test.
    return group ? group->Schedules() : FNoSchedules;
}

TTemplateDayList &TScheduleManager::TemplateDaysOfArea(TRQObject *Area)
{
    LoadTemplateDays();
    TScheduleArea *group = FAreas.GetArea(Area);
    return group ? group->TemplateDays() : FNoTemplateDays;
}

void TScheduleManager::AddSchedule(TSchedule *Schedule)
{
    // Does not trigger a load. What is added before the first load is recognised there and kept.
    // An object without an area stands in the full list but in no group.
    FSchedules.Add(Schedule);
    if (TScheduleArea *group = FAreas.GetArea(Schedule->OrgArea()))
        group->Add(Schedule);
}

void TScheduleManager::AddTemplateDay(TTemplateDay *TemplateDay)
{
    FTemplateDays.Add(TemplateDay);
    if (TScheduleArea *group = FAreas.GetArea(TemplateDay->OrgArea()))
        group->Add(TemplateDay);
}

void TScheduleManager::MoveToArea(TScheduleBase *Object, TRQObject *OldArea)
{
    if (OldArea == Object->OrgArea())
        return;
    // The object already carries its new area here, which is why the old one comes in as a
    // parameter.
    if (TScheduleArea *old = FAreas.FindArea(OldArea))
        old->Remove(Object);
    if (TScheduleArea *group = FAreas.GetArea(Object->OrgArea()))
        group->Add(Object);
}

void TScheduleManager::DropRemovedSchedules()
{
    for (int i = FSchedules.Count() - 1; i >= 0; --i) {
        TSchedule *s = FSchedules.GetSchedule(i);
        if (!s || !s->IsRemoved())
            continue;
        // The schedule must leave the full list and its area group before it is deleted. Running
        // backwards keeps the remaining indexes valid after each removal.
        FSchedules.DeleteIndex(i);
        if (TScheduleArea *group = FAreas.FindArea(s->OrgArea()))
            group->Remove(s);
        delete s;
    }
}

void TScheduleManager::DropRemovedTemplateDays()
{
    for (int i = FTemplateDays.Count() - 1; i >= 0; --i) {
        TTemplateDay *t = FTemplateDays.GetTemplate(i);
        if (!t || !t->IsRemoved())
            continue;
        FTemplateDays.DeleteIndex(i);
        if (TScheduleArea *group = FAreas.FindArea(t->OrgArea()))
            group->Remove(t);
        // Schedules keep their usable template days from the last build, so each one has to let go
        // of the pointer before the object is deleted.
        for (int s = 0; s < FSchedules.Count(); ++s) {
            if (TSchedule *schedule = FSchedules.GetSchedule(s))
                schedule->RemoveUsableTemplateDay(t);
        }
        delete t;
    }
}

TRQObject *TScheduleManager::RowArea(const QString &Name) const
{
    // An empty name stands for the none area. When the result is null, the constructor makes the
    // object not editable.
    if (Name.isEmpty())
        return NoneArea();
    return ModelSession().FindArea(Name);
}

TSubArea *TScheduleManager::RowSubArea(TRQObject *Area, const QString &Name) const
{
    auto *area = dynamic_cast<TOrgArea *>(Area);
    if (!area || Name.isEmpty())
        return nullptr;
    return area->FindSubArea(Name);
}

void TScheduleManager::ApplyEditability(TScheduleBase *Object)
{
    if (!Object->FEditable)
        return;
    auto *area = dynamic_cast<TOrgArea *>(Object->OrgArea());
    // "[None]" covers every sub area.
    if (!area || IsNoneArea(area) || area->AllSubAreas())
        return;
    // Concerns an area that does not hold all its sub areas. If it holds only A, an object on A
    // and B stays editable, while one on B alone or on the whole area does not. The flag is only
    // ever turned off here.
    if (!Object->HasSubAreas() || !ShareKey(area->SubAreas(), Object->GetSubAreas()))
        Object->FEditable = false;
}

template <class T, class List> static T *ObjectOfRow(List &Objects, int Id, int &PreviousId, T *Current)
{
    // The rows repeat an object once per sub area. For ids 5, 5, 7 the second row gets the current
    // object without a search, and the third looks up 7. Null means that no such object is in the
    // list yet.
    if (Id == PreviousId && Current)
        return Current;
    PreviousId = Id;
    // Rows of one object that do not come together join the object of that id.
    return dynamic_cast<T *>(Objects.GetById(Id));
}

void TScheduleManager::LoadSchedules()
{
    // Also returns while a load is running, so a call made from within it does not start a second
    // one.
    if (FSchedulesState != lsNotLoaded)
        return;
    FSchedulesState = lsLoading;
    try {
        // Each manager loads once: what the list holds already was added to it (AddSchedule) and
        // stays, also when the server has it by now.
        QSet<const TRQObject *> kept;
        for (int i = 0; i < FSchedules.Count(); ++i)
            kept << FSchedules.GetRQObject(i);
        const TRowSet rows = CallRows(QStringLiteral("RQGetSchedules_4"), {});
        const int cId = rows.Column(QStringLiteral("schedule_id"));
        const int cName = rows.Column(QStringLiteral("schedule_name"));
        const int cDescription = rows.Column(QStringLiteral("description"));
        const int cStatus = rows.Column(QStringLiteral("schedule_status"));
        const int cArea = rows.Column(QStringLiteral("organisation_area"));
        const int cSub = rows.Column(QStringLiteral("sub_area"));
        int previous = INT_MIN;
        TSchedule *current = nullptr;
        for (int r = 0; r < rows.RowCount(); ++r) {
            const int id = int(rows.Int(r, cId));
            TRQObject *area = RowArea(rows.Str(r, cArea).trimmed());
            current = ObjectOfRow<TSchedule>(FSchedules, id, previous, current);
            // Rows for an object that was in the list before are passed over, so the server's
            // values do not replace what was set locally.
            if (kept.contains(current))
                continue;
            if (!current) {
                current = new TSchedule(this, id, rows.Str(r, cName), area);
                current->FDescription = rows.Str(r, cDescription).trimmed();
                current->FOpenNow = rows.Int(r, cStatus) == 1;
                AddSchedule(current);
            }
            if (TSubArea *sub = RowSubArea(current->OrgArea(), rows.Str(r, cSub).trimmed())) {
                if (!current->GetSubAreas().Contains(sub))
                    current->GetSubAreas().Add(sub);
            }
        }
        for (int i = 0; i < FSchedules.Count(); ++i) {
            TSchedule *s = FSchedules.GetSchedule(i);
            if (kept.contains(s))
                continue;
            // Only in this second pass, because the decision needs all sub areas of the object and
            // those arrive spread over several rows.
            ApplyEditability(s);
            s->SetSaved(); // also takes the sub areas as the loaded ones
        }
        FSchedulesState = lsLoaded;
    } catch (...) {
        FSchedulesState = lsNotLoaded; // the next use tries again
        throw;
    }
}

void TScheduleManager::LoadTemplateDays()
{
    if (FTemplateDaysState != lsNotLoaded)
        return;
    FTemplateDaysState = lsLoading;
    try {
        // As for schedules, template days added before the load are remembered, and rows with
        // their ids do not touch them.
        QSet<const TRQObject *> kept;
        for (int i = 0; i < FTemplateDays.Count(); ++i)
            kept << FTemplateDays.GetRQObject(i);
        const TRowSet rows = CallRows(QStringLiteral("RQGetTemplateDays_4"), {});
        const int cId = rows.Column(QStringLiteral("template_day_id"));
        const int cName = rows.Column(QStringLiteral("template_day_name"));
        const int cArea = rows.Column(QStringLiteral("organisation_area"));
        const int cSub = rows.Column(QStringLiteral("sub_area"));
        int previous = INT_MIN;
        TTemplateDay *current = nullptr;
        for (int r = 0; r < rows.RowCount(); ++r) {
            const int id = int(rows.Int(r, cId));
            TRQObject *area = RowArea(rows.Str(r, cArea).trimmed());
            current = ObjectOfRow<TTemplateDay>(FTemplateDays, id, previous, current);
            if (kept.contains(current))
                continue;
            if (!current) {
                current = new TTemplateDay(this, id, rows.Str(r, cName), area);
                AddTemplateDay(current);
            }
            if (TSubArea *sub = RowSubArea(current->OrgArea(), rows.Str(r, cSub).trimmed())) {
                if (!current->GetSubAreas().Contains(sub))
                    current->GetSubAreas().Add(sub);
            }
        }
        for (int i = 0; i < FTemplateDays.Count(); ++i) {
            TTemplateDay *t = FTemplateDays.GetTemplate(i);
            if (kept.contains(t))
                continue;
            // Has to wait until every row is read, since a sub area from a later row can keep the
            // template day editable.
            ApplyEditability(t);
            t->SetSaved();
        }
        FTemplateDaysState = lsLoaded;
    } catch (...) {
        FTemplateDaysState = lsNotLoaded;
        throw;
    }
}

void TScheduleManager::LoadExceptionDates()
{
    if (FExceptionDatesState != lsNotLoaded)
        return;
    FExceptionDatesState = lsLoading;
    try {
        // Both must be in place before the rows are read: each row is linked to a schedule and a
        // template day by id.
        LoadSchedules();
        LoadTemplateDays();
        // Asks with id 0 and gets rows that name their schedule, so one call serves all schedules.
        const TRowSet rows =
            CallRows(QStringLiteral("RQGetExceptionDates_2"), {QStringLiteral("ScheduleId"), 0});
        const int cSchedule = rows.Column(QStringLiteral("schedule_id"));
        const int cTemplate = rows.Column(QStringLiteral("template_day_id"));
        const int cDate = rows.Column(QStringLiteral("exception_date"));
        const int cDescription = rows.Column(QStringLiteral("description"));
        QList<TSchedule *> wereSaved;
        int previous = INT_MIN;
        TSchedule *schedule = nullptr;
        for (int r = 0; r < rows.RowCount(); ++r) {
            const int id = int(rows.Int(r, cSchedule));
            if (id != previous || !schedule) {
                schedule = ObjectOfRow<TSchedule>(FSchedules, id, previous, schedule);
                if (schedule) {
                    // Noted before the first AddExceptionDate marks the schedule changed. A
                    // schedule with edits of its own is left out and keeps its mark.
                    if (schedule->IsSaved() && !wereSaved.contains(schedule))
                        wereSaved << schedule;
                    schedule->GetUsableTemplateDays();
                }
            }
            if (!schedule)
                continue;
            const int templateId = int(rows.Int(r, cTemplate));
            TTemplateDay *td = nullptr;
            for (int i = schedule->UsableTemplateDays().Count() - 1; i >= 0 && !td; --i) {
                if (schedule->UsableTemplateDays().GetRQObject(i)->Id() == templateId)
                    td = schedule->UsableTemplateDays().GetTemplate(i);
            }
            // A schedule that cannot be edited has an empty usable list, and a stored date may use
            // a template day outside it. The full list then decides, and a date whose template day
            // is not there either is skipped.
            if (!td)
                td = dynamic_cast<TTemplateDay *>(FTemplateDays.GetById(templateId));
            if (!td)
                continue;
            TExceptionDay *day =
                schedule->AddExceptionDate(td, rows.Str(r, cDescription), IsoStrToDate(rows.Str(r, cDate)));
            day->SetSaved();
        }
        // Takes back the mark that adding the loaded dates left, so merely reading them does not
        // make a schedule look edited.
        for (TSchedule *s : wereSaved)
            s->SetSaved();
        FExceptionDatesState = lsLoaded;
    } catch (...) {
        FExceptionDatesState = lsNotLoaded;
        throw;
    }
}

void TScheduleManager::LoadTemplateDayTimes()
{
    if (FTemplateDayTimesState != lsNotLoaded)
        return;
    FTemplateDayTimesState = lsLoading;
    try {
        LoadTemplateDays();
        for (int i = 0; i < FTemplateDays.Count(); ++i) {
            TTemplateDay *t = FTemplateDays.GetTemplate(i);
            // New template days keep the times entered so far, as the server has none for them;
            // the same test guards the rows below.
            if (!t->IsNew())
                t->Day(0)->ClearEvents();
        }
        const TRowSet rows =
            CallRows(QStringLiteral("RQGetTdOpeningTimes_2"), {QStringLiteral("TemplateDayId"), 0});
        const int cId = rows.Column(QStringLiteral("template_day_id"));
        const int cOpen = rows.Column(QStringLiteral("td_opening_time"));
        const int cClose = rows.Column(QStringLiteral("td_closing_time"));
        for (int r = 0; r < rows.RowCount(); ++r) {
            auto *t = dynamic_cast<TTemplateDay *>(FTemplateDays.GetById(int(rows.Int(r, cId))));
            if (t && !t->IsNew())
                t->Day(0)->AddOpeningTime(rows.Str(r, cOpen), rows.Str(r, cClose));
        }
        // Only now: the times of every template day are those stored.
        for (int i = 0; i < FTemplateDays.Count(); ++i)
            FTemplateDays.GetTemplate(i)->FTimesLoaded = true;
        FTemplateDayTimesState = lsLoaded;
    } catch (...) {
        // FTimesLoaded is set just before the loaded state, so after a failed call stored template
        // days stay unloaded and BatchSaveDays does not write over their times.
        FTemplateDayTimesState = lsNotLoaded;
        throw;
    }
}
