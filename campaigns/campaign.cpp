/*
 * Reads campaigns from the server's stored procedures, tracks what is edited in them and sends
 * just the pending parts back. The campaign list queues its reads in one batch and turns each row
 * into a campaign; setters then mark the campaign changed, while sub areas and contact-data keys
 * carry a state per entry. A save queues its calls, notes their positions in a TCampaignSaveCalls
 * and ends the queue with a settle entry, which looks at each result and clears what was stored.
 * Keys, table formats and the priority schedule are read at first use and belong to a stored
 * campaign, so an add has to succeed before they are saved.
 */
#include "campaign.h"
#include "prioschedule.h"

#include "base/constants.h"
#include "base/exceptions.h"
#include "base/logger.h"
#include "connection/vqconnection.h"
#include "model/callrows.h"
#include "model/displaynumber.h"
#include "model/orgarea.h"
#include "model/services.h"
#include "model/tableformat.h"
#include "telephony/location.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

const QString CampaignModule = QStringLiteral("TCampaign");
const QString CampaignListModule = QStringLiteral("TCampaignList");
const QString DomainClass = QStringLiteral("domain");

// Result codes of CampaignUdataAdd2 that take the key out (unknown, not valid for the area...).
bool DropsAddedKey(int Code)
{
    // CampaignUdataAdd2 is queued with the accepted codes 2 to 5. Code 5 is absent here on purpose
    // of the flow: such a key stays in the campaign and is marked saved.
    return Code == 2 || Code == 3 || Code == 4;
}

// Raises instead of returning null, so callers can chain the stored-procedure call directly on the
// result.
TVQConnection &CampaignRest(const QString &Function)
{
    TVQConnection *c = VQConnection();
    if (!c)
        throw ERQException(CampaignModule, Function, QStringLiteral("No REST connection."));
    return *c;
}

// Wraps a direct REST reply in the row type that batch replies use, so both kinds are parsed by
// the same column lookups.
TRowSet CampaignRows(const TJSONHandle &Handle)
{
    return TRowSet(Handle.HasData, Handle.Columns, Handle.Rows);
}

// The 21 items of a campaign row, from gui_description to display_number_id.
const QStringList &CampaignItemColumns()
{
    // The order is a contract: ReadRow takes these columns by position, 0 to 20, and expects the
    // programmed-change columns from position 21 on. Adding or moving a name means renumbering
    // there too.
    static const QStringList names{
        QStringLiteral("gui_description"),
        QStringLiteral("campaign_status"),
        QStringLiteral("prio"),
        QStringLiteral("weight_factor"),
        QStringLiteral("distribution"),
        QStringLiteral("initial_start_time"),
        QStringLiteral("termination_time"),
        QStringLiteral("skill_comb"),
        QStringLiteral("dialer_location_id"),
        QStringLiteral("max_silent_call_rate"),
        QStringLiteral("dialer_no_answer_delay"),
        QStringLiteral("over_dialing_rate"),
        QStringLiteral("pcr_other_campaigns_allowed"),
        QStringLiteral("reestablish_later_minutes"),
        QStringLiteral("intermission_enabled"),
        QStringLiteral("intermission_start_minutes"),
        QStringLiteral("intermission_stop_minutes"),
        QStringLiteral("intermission_campaign_status"),
        QStringLiteral("pcr_escalation_enabled"),
        QStringLiteral("pcr_escalation_delay_minutes"),
        QStringLiteral("display_number_id"),
    };
    return names;
}

// The two programmed-change column triples.
const QStringList &CampaignChangeColumns()
{
    // Also read by position: LoadFromRow takes three columns per slot, in the order time, status,
    // pending flag.
    static const QStringList names{
        QStringLiteral("new_status_time1"), QStringLiteral("wanted_status1"), QStringLiteral("status_pending1"),
        QStringLiteral("new_status_time2"), QStringLiteral("wanted_status2"), QStringLiteral("status_pending2"),
    };
    return names;
}

// Classes whose changes their own windows save: they do not mark the campaign. The record import
// configuration is one of them: the file format window stores it with its own call at OK and reloads it at
// Cancel, and the campaign's save never sends it, so a campaign marked by it would show changes that its
// Save has nothing of.
bool IsQuietChildClass(const TRQObject *Child)
{
    // The casts match subclasses too, while the name set below matches the exact class name alone.
    if (dynamic_cast<const TTableFormat *>(Child) || dynamic_cast<const TTableColumn *>(Child))
        return true;
    static const QSet<QString> quiet{QStringLiteral("TCampaignAUdata"), QStringLiteral("TCampaignAUdataUdata"),
                                     QStringLiteral("TCampaignReason"), QStringLiteral("TCampFeedback"),
                                     QStringLiteral("TCampTreatment"), QStringLiteral("TCampaignImportConfig")};
    return quiet.contains(Child->ClassName());
}

// For calls whose result is not handled one by one: the settle entry at the end of the batch looks
// at them by position.
void NoCompletion(IBatchCall &) {}

} // namespace

// ---- Statuses and intermission times ---------------------------------------------------------------

const QStringList &CampaignStatusNames()
{
    // The order must follow the cs constants, which start at 1 for "started": CampaignStatusIndex
    // adds 1 to the position here and CampaignStatusName subtracts it again.
    static const QStringList names{QStringLiteral("started"), QStringLiteral("limited"),
                                   QStringLiteral("stopped"), QStringLiteral("terminated")};
    return names;
}

int CampaignStatusIndex(const QString &Text)
{
    // Returns the position plus one, ignoring case: "Stopped" is found at position 2 and gives 3.
    // Empty or unknown text gives csNone.
    const QStringList &names = CampaignStatusNames();
    for (int i = 0; i < names.size(); ++i) {
        if (Text.compare(names.at(i), Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    return csNone;
}

QString CampaignStatusName(int Status)
{
    // A status outside the range, such as one read from unknown text, is named "stopped", so a
    // call that sends it still carries a valid name.
    if (Status >= csStarted && Status <= csTerminated)
        return CampaignStatusNames().at(Status - 1);
    return CampaignStatusNames().at(csStopped - 1);
}

// Works on the time of day as a fraction of a day. 08:30 is 510/1440, and the product may land
// just below 510 in floating point; cutting it off instead of rounding would lose a minute.
int IntermissionMinutes(TDateTime Time)
{
    // The default rounding mode rounds half to even.
    return int(std::nearbyint(TimeOf(Time) * 1440.0));
}

// The inverse of IntermissionMinutes: 510 gives about 0.35417, which is 08:30. The range is not
// checked here, so 1440 gives 1.0, a whole day.
TDateTime IntermissionTime(qint64 Minutes)
{
    return double(Minutes) / 1440.0;
}

// ---- TCSChange --------------------------------------------------------------------------------------

TCSChange::TCSChange(TCampaign *Campaign, int Slot) : FCampaign(Campaign), FSlot(Slot) {}

// A change without a time counts as not programmed and reports 0, whatever status it holds.
// Callers can therefore test this one value instead of time and status.
int TCSChange::GetWantedStatus() const
{
    return TimeSet() ? FWantedStatus : 0;
}

QString TCSChange::GetTimeText() const
{
    return GetWantedStatus() != 0 ? DateTimeToDBStr(FTime) : QString();
}

// Tells the campaign only when the time differs. The list is not sorted again here, so after an
// edit its order may no longer be the order of time.
void TCSChange::SetTime(TDateTime Time)
{
    if (Time == FTime)
        return;
    FTime = Time;
    if (FCampaign)
        FCampaign->ProgrammedChangesChanged();
}

void TCSChange::SetWantedStatus(int Status)
{
    // "terminated" lies above the accepted range: it cannot be programmed, and a status outside
    // the range is ignored without an error.
    if (Status < csStarted || Status > csStopped || Status == FWantedStatus)
        return;
    FWantedStatus = Status;
    if (FCampaign)
        FCampaign->ProgrammedChangesChanged();
}

// Writes the fields directly and does not tell the campaign, because values from the server are no
// edits. A status that is unknown or may not be programmed is read as "stopped".
void TCSChange::Load(const QString &TimeText, const QString &StatusText, bool Pending)
{
    FTime = TimeText.isEmpty() ? DateTimeNotSet : DBStrToDateTime(TimeText);
    const int status = CampaignStatusIndex(StatusText);
    FWantedStatus = status >= csStarted && status <= csStopped ? status : int(csStopped);
    FPending = Pending;
}

// ---- TCSChangeList ----------------------------------------------------------------------------------

TCSChange *TCSChangeList::GetChange(int Index) const
{
    if (Index < 0 || Index >= Count())
        return nullptr;
    return FItems[size_t(Index)].get();
}

// The search direction does not matter for the result, since AddChange refuses a slot that is
// taken and LoadFromRow makes at most one change per slot.
TCSChange *TCSChangeList::FindBySlot(int Slot) const
{
    for (int i = Count() - 1; i >= 0; --i) {
        if (FItems[size_t(i)]->Slot() == Slot)
            return FItems[size_t(i)].get();
    }
    return nullptr;
}

// Returns the lowest unused slot, or 0 when all are taken. AddChange raises on 0, so callers have
// to test for it first.
int TCSChangeList::FreeSlot() const
{
    for (int slot = 1; slot <= MaxChanges; ++slot) {
        if (!FindBySlot(slot))
            return slot;
    }
    return 0;
}

// The list keeps ownership; the returned pointer is valid until the change is removed or the list
// is cleared or loaded again. The new change goes to the end, whatever its slot.
TCSChange *TCSChangeList::AddChange(int Slot)
{
    if (Count() >= MaxChanges || Slot < 1 || Slot > MaxChanges || FindBySlot(Slot))
        throw ERQException(QStringLiteral("TCSChangeList"), QStringLiteral("AddChange"),
                           QStringLiteral("A campaign holds at most one programmed change per slot (%1).")
                               .arg(Slot));
    FItems.push_back(std::make_unique<TCSChange>(FCampaign, Slot));
    Tell();
    return FItems.back().get();
}

void TCSChangeList::Remove(TCSChange *Change)
{
    const auto it = std::find_if(FItems.begin(), FItems.end(),
                                 [Change](const std::unique_ptr<TCSChange> &c) { return c.get() == Change; });
    // A pointer the list does not hold is ignored, and the campaign is not marked changed for it.
    if (it == FItems.end())
        return;
    FItems.erase(it);
    Tell();
}

void TCSChangeList::Clear()
{
    // Clearing an empty list is no edit and must not mark the campaign changed.
    if (FItems.empty())
        return;
    FItems.clear();
    Tell();
}

void TCSChangeList::SortByTime()
{
    // Moves the changes but not their slot numbers, so sorting does not alter which pair of server
    // columns each one is saved to. Changes with equal times keep their order.
    std::stable_sort(FItems.begin(), FItems.end(),
                     [](const std::unique_ptr<TCSChange> &a, const std::unique_ptr<TCSChange> &b) {
                         return a->Time() < b->Time();
                     });
}

// Empties the list without telling the campaign, for loading and copying; Clear is the variant
// that counts as an edit.
void TCSChangeList::Forget()
{
    FItems.clear();
}

void TCSChangeList::LoadFromRow(const TRowSet &Rows, int Row, const QList<int> &Cols)
{
    Forget();
    for (int slot = 1; slot <= MaxChanges; ++slot) {
        // Slot 1 takes columns 0 to 2 of Cols, slot 2 columns 3 to 5. A position missing from Cols
        // becomes -1.
        const int base = (slot - 1) * 3;
        const QString time = Rows.Str(Row, Cols.value(base, -1));
        // An empty time means that the slot is not in use; its status and pending flag are then
        // not read.
        if (time.isEmpty())
            continue;
        auto change = std::make_unique<TCSChange>(FCampaign, slot);
        change->Load(time, Rows.Str(Row, Cols.value(base + 1, -1)),
                     JSONValueToBool(Rows.Cell(Row, Cols.value(base + 2, -1))));
        FItems.push_back(std::move(change));
    }
    // The columns are read in slot order, which need not be the order of time: slot 2 may hold the
    // earlier change.
    if (Count() == MaxChanges)
        SortByTime();
}

void TCSChangeList::Tell()
{
    if (FCampaign)
        FCampaign->ProgrammedChangesChanged();
}

// ---- TCampaign: items -------------------------------------------------------------------------------

TCampaign::TCampaign(const QString &Key, TCampaignList *OwnerList, TOrgArea *OrgArea, const QString &GuiName)
    : TRQObject(QString(), Key, OrgArea, GuiName, true), FOwnerList(OwnerList),
      FService(std::make_unique<TService>(MediaFromName(QStringLiteral("call")), QString(), 1,
                                          DirectionFromName(QStringLiteral("campaign"))))
{
    // Unsorted, so the list shows the keys in the order in which FKeys holds them.
    FKeyList.SetSorted(false);
    FSelf.SetSorted(false);
}

// The sub areas' lists hold plain pointers to this campaign, so it has to leave them before it
// goes. The schedule was built on this campaign and is released first, while the campaign is still
// whole.
TCampaign::~TCampaign()
{
    FPrioSchedule.reset();
    LeaveSubAreaLists();
    FreeTableFormats();
}

TPrioSchedule &TCampaign::GetPrioSchedule()
{
    // Reads the schedule at the first call, at once and outside any batch. The saving code tests
    // FPrioSchedule itself instead of calling this, so that saving does not load a schedule nobody
    // opened.
    if (!FPrioSchedule) {
        FPrioSchedule = std::make_unique<TPrioSchedule>(this);
        FPrioSchedule->LoadFromDB(nullptr);
    }
    return *FPrioSchedule;
}

// StatusBefore is the state the campaign goes back to once the schedule and its edits are dropped.
// Without the saved flag only pending marks remain: if there are none, SetSaved also clears the
// status and programmed-change flags, otherwise the earlier marks are put back.
void TCampaign::DiscardPrioSchedule(TStatus StatusBefore)
{
    FPrioSchedule.reset();
    StatusBefore.setFlag(ssSaved, false);
    if (StatusBefore == TStatus())
        SetSaved();
    else
        SetState(StatusBefore);
}

TOrgArea *TCampaign::Area() const
{
    return dynamic_cast<TOrgArea *>(OrgArea());
}

void TCampaign::SetStatus(int Status)
{
    if (Status == FCampaignStatus)
        return;
    FCampaignStatus = Status;
    // The status is not among the values of CampaignChange; this flag is what makes a save queue
    // the separate status call.
    FStatusChanged = true;
    SetChanged();
}

void TCampaign::SetDistribution(int Distribution)
{
    if (Distribution == FDistribution)
        return;
    FDistribution = Distribution;
    // The service object repeats the distribution, so the two have to be set together, as ReadRow
    // does too.
    FService->SetDistribution(Distribution);
    // Asked after the new distribution is in place: a campaign that is no dialer campaign keeps no
    // caller number.
    if (!IsDialer())
        FCallerId = nullptr;
    SetChanged();
}

namespace {

// Stores the value and tells whether it differed, so that setting the same value again does not
// mark the campaign changed.
template <class T> bool CampaignSet(T &Field, T Value)
{
    if (Field == Value)
        return false;
    Field = Value;
    return true;
}

} // namespace

void TCampaign::SetPrio(int Value)
{
    if (CampaignSet(FPrio, Value))
        SetChanged();
}

void TCampaign::SetWeightFactor(int Value)
{
    if (CampaignSet(FWeightFactor, Value))
        SetChanged();
}

void TCampaign::SetSkillComb(const QString &Text)
{
    SetStringField(Text, FSkillComb);
}

void TCampaign::SetDialerLocationId(const QString &Id)
{
    SetStringField(Id, FDialerLocationId);
}

void TCampaign::SetMaxSilentCallRate(int Value)
{
    if (CampaignSet(FMaxSilentCallRate, Value))
        SetChanged();
}

void TCampaign::SetNoAnswerDelay(int Value)
{
    if (CampaignSet(FNoAnswerDelay, Value))
        SetChanged();
}

void TCampaign::SetOverDialingRate(int Value)
{
    if (CampaignSet(FOverDialingRate, Value))
        SetChanged();
}

void TCampaign::SetPCROtherCampaignsAllowed(bool Flag)
{
    if (CampaignSet(FPCROtherCampaignsAllowed, Flag))
        SetChanged();
}

void TCampaign::SetReestablishLaterMinutes(int Value)
{
    if (CampaignSet(FReestablishLaterMinutes, Value))
        SetChanged();
}

void TCampaign::SetPCREscalationEnabled(bool Flag)
{
    if (CampaignSet(FPCREscalationEnabled, Flag))
        SetChanged();
}

void TCampaign::SetPCREscalationDelay(int Value)
{
    if (CampaignSet(FPCREscalationDelay, Value))
        SetChanged();
}

void TCampaign::SetIntermissionEnabled(bool Flag)
{
    if (CampaignSet(FIntermissionEnabled, Flag))
        SetChanged();
}

void TCampaign::SetIntermissionStart(TDateTime Time)
{
    // Compared in whole minutes, the unit the server is sent. Going from 08:30:00 to 08:30:10 is
    // 510 minutes both times and counts as no change.
    if (IntermissionMinutes(Time) == IntermissionMinutes(FIntermissionStart))
        return;
    FIntermissionStart = Time;
    SetChanged();
}

void TCampaign::SetIntermissionStop(TDateTime Time)
{
    if (IntermissionMinutes(Time) == IntermissionMinutes(FIntermissionStop))
        return;
    FIntermissionStop = Time;
    SetChanged();
}

void TCampaign::SetIntermissionPCR(bool Flag)
{
    if (CampaignSet(FIntermissionPCR, Flag))
        SetChanged();
}

void TCampaign::SetCallerId(TANum *Number)
{
    SetObjectField(Number, FCallerId);
}

QString TCampaign::GetStartTimeText() const
{
    return DateTimeToDBStr(FInitialStartTime);
}

QString TCampaign::GetEndTimeText() const
{
    return DateTimeToDBStr(FTerminationTime);
}

// Returns the first match in list order, which is the earliest one only while the list is sorted
// by time. The change must lie strictly after Time; an empty Statuses accepts any status.
TCSChange *TCampaign::FindNextStatusChange(const QList<int> &Statuses, TDateTime Time) const
{
    for (int i = 0; i < FChanges.Count(); ++i) {
        TCSChange *c = FChanges.GetChange(i);
        if (!c->TimeSet() || !(c->Time() > Time))
            continue;
        if (Statuses.isEmpty() || Statuses.contains(c->GetWantedStatus()))
            return c;
    }
    return nullptr;
}

// Gives one pair per slot in slot order, also for unused slots, because ValueParams takes them by
// position. With only slot 2 programmed, the first pair is an empty time with "stopped" and the
// second holds the change.
QList<QPair<QString, QString>> TCampaign::GetStatusChangeTexts() const
{
    QList<QPair<QString, QString>> texts;
    for (int slot = 1; slot <= TCSChangeList::MaxChanges; ++slot) {
        const TCSChange *c = FChanges.FindBySlot(slot);
        if (c && c->GetWantedStatus() != 0)
            texts.append({c->GetTimeText(), CampaignStatusName(c->GetWantedStatus())});
        else
            texts.append({QString(), CampaignStatusName(csStopped)});
    }
    return texts;
}

void TCampaign::ProgrammedChangesChanged()
{
    // This flag makes the next save send CampaignChange even when the campaign itself is marked as
    // changed only through a child.
    FChangesChanged = true;
    // Programmed changes are passed on without a child object, straight to the base class, so the
    // filter for quiet classes does not apply to them.
    TRQObject::SetChildChanged(nullptr);
}

// Edits of quiet classes stop here and do not reach the campaign's state. A null child is passed
// on.
void TCampaign::SetChildChanged(TRQObject *Child)
{
    if (Child && IsQuietChildClass(Child))
        return;
    TRQObject::SetChildChanged(Child);
}

void TCampaign::SetSaved()
{
    // The two flags must fall together with the state, or the next save would send calls for
    // values the server already has.
    TRQObject::SetSaved();
    FStatusChanged = false;
    FChangesChanged = false;
}

// ---- TCampaign: sub areas ---------------------------------------------------------------------------

QList<TSubArea *> TCampaign::SubAreas() const
{
    QList<TSubArea *> subs;
    for (TRQObject *o : FSubAreas.Objects())
        subs << static_cast<TSubArea *>(o);
    return subs;
}

bool TCampaign::HasSubArea(const TSubArea *SubArea) const
{
    if (!SubArea)
        return false;
    for (TRQObject *o : FSubAreas.Objects()) {
        // Compared by name, not by pointer, so a second object for the same sub area is not
        // connected twice.
        if (o->DBName() == SubArea->DBName())
            return true;
    }
    return false;
}

// The entry counts as new, and the next save sends a connection for it. AddLoadedSubArea is for
// connections the server already has.
void TCampaign::AddSubArea(TSubArea *SubArea)
{
    if (!SubArea || HasSubArea(SubArea))
        return;
    FSubAreas.Add(SubArea);
}

void TCampaign::AddLoadedSubArea(TSubArea *SubArea)
{
    if (!SubArea || HasSubArea(SubArea))
        return;
    // Entered as saved, so nothing is sent for it.
    FSubAreas.AddSaved(SubArea);
}

void TCampaign::RemoveSubArea(TSubArea *SubArea)
{
    FSubAreas.Remove(SubArea);
}

void TCampaign::SetSubAreas(const QList<TSubArea *> &SubAreas)
{
    QList<TRQObject *> objects;
    for (TSubArea *s : SubAreas)
        objects << s;
    FSubAreas.SetObjects(objects);
}

void TCampaign::LeaveSubAreaLists()
{
    // Walks the entries, which include those pending disconnection, so that their lists let go of
    // the campaign too.
    for (const TRelationEntry &e : FSubAreas.Entries())
        static_cast<TSubArea *>(e.Object)->Objects(otDomain).Remove(this);
    // The area's reads add the campaign to its sub areas' lists on their own.
    if (TOrgArea *area = Area()) {
        for (TRQObject *s : area->SubAreas())
            static_cast<TSubArea *>(s)->Objects(otDomain).Remove(this);
        for (TRQObject *s : area->ExtraSubAreas())
            static_cast<TSubArea *>(s)->Objects(otDomain).Remove(this);
    }
}

void TCampaign::ClearSubAreas()
{
    // The lists have to be left first, as LeaveSubAreaLists finds the sub areas through the
    // entries cleared below.
    LeaveSubAreaLists();
    FSubAreas.Clear();
}

// ---- TCampaign: contact-data keys --------------------------------------------------------------------

TUdataList &TCampaign::GetUdataKeys()
{
    // The keys are read once and then kept until ForgetKeys. The result is the same list object
    // each time, refilled in place, so references to it stay usable while its content changes.
    if (FKeysLoaded)
        return FKeyList;
    // A new campaign has no keys on the server, and without an owner list the names could not be
    // turned into key objects; both begin with an empty list.
    if (!IsNew() && FOwnerList) {
        TJSONHandle reply;
        CampaignRest(QStringLiteral("GetUdataKeys"))
            .CallSPRows(QStringLiteral("CampaignUdataGet2"), {QStringLiteral("campaign_name"), DBName()},
                        QString(), 0, reply, {});
        const TRowSet rows = CampaignRows(reply);
        const int key = rows.Column(QStringLiteral("udata_key"));
        if (rows.HasRows() && key >= 0) {
            for (int r = 0; r < rows.RowCount(); ++r) {
                // The key objects are the shared ones of the owner's lists. A name found in
                // neither list is skipped.
                if (TUdata *u = FOwnerList->FindUdataKey(rows.Str(r, key)))
                    FKeys.AddSaved(u);
            }
        }
    }
    // Set after the request, so a request that raises leaves the keys unread and the next access
    // tries again.
    FKeysLoaded = true;
    SyncKeyList();
    return FKeyList;
}

void TCampaign::AddUdataKey(TUdata *Key)
{
    // The stored keys have to be loaded before an edit: SaveUdataKeys sends nothing while they are
    // not, and a later load would mix with the edit.
    GetUdataKeys();
    if (!Key || FKeys.Contains(Key))
        return;
    FKeys.Add(Key);
    SyncKeyList();
}

void TCampaign::RemoveUdataKey(TUdata *Key)
{
    GetUdataKeys();
    FKeys.Remove(Key);
    SyncKeyList();
}

// FKeys holds the states and FKeyList is the plain view handed out. Every change of FKeys has to
// be followed by this call, or the two drift apart.
void TCampaign::SyncKeyList()
{
    FKeyList.Clear();
    for (TRQObject *o : FKeys.Objects())
        FKeyList.Add(o);
}

// Also drops key edits that were not saved; the next access reads the server's keys again.
void TCampaign::ForgetKeys()
{
    FKeys.Clear();
    FKeyList.Clear();
    FKeysLoaded = false;
}

// ---- TCampaign: table formats -----------------------------------------------------------------------

TRQObjectList &TCampaign::GetTableFormats()
{
    if (!FTableFormats)
        LoadTableFormats();
    return *FTableFormats;
}

void TCampaign::LoadTableFormats()
{
    if (!FTableFormats) {
        FTableFormats = std::make_unique<TRQObjectList>();
        FTableFormats->SetSorted(false);
    } else {
        // Reloading frees the formats but keeps the list object, so a reference from
        // GetTableFormats stays valid while pointers to its formats do not.
        FTableFormats->FreeObjects();
    }
    // A new campaign has no formats on the server and keeps the empty list.
    if (IsNew())
        return;
    TJSONHandle reply;
    CampaignRest(QStringLiteral("GetTableFormats"))
        .CallSPRows(QStringLiteral("TableFormatGet2"), {QStringLiteral("campaign_name"), DBName()}, QString(), 0,
                    reply, {});
    const TRowSet rows = CampaignRows(reply);
    QList<int> cols;
    if (!rows.MapColumns({QStringLiteral("format_id"), QStringLiteral("gui_description")}, cols))
        return;
    // Each format is given a pointer to the campaign's own key list, so the keys are loaded before
    // the first format is made.
    TUdataList &keys = GetUdataKeys();
    for (int r = 0; r < rows.RowCount(); ++r) {
        auto *format = new TUdataTabFmt(this, int(JSONValueToInt(rows.Cell(r, cols[0]))), rows.Str(r, cols[1]),
                                        &keys);
        // What was just read is no edit; without this the next SaveTableFormats would send every
        // format again.
        format->SetSaved();
        FTableFormats->Add(format);
    }
}

void TCampaign::FreeTableFormats()
{
    if (FTableFormats)
        FTableFormats->FreeObjects();
    FTableFormats.reset();
}

void TCampaign::SaveTableFormats()
{
    if (!FTableFormats)
        return;
    // Works on a copy of the list, since deleted formats are taken out of the list during the
    // loop.
    QList<TRQObject *> formats;
    for (TRQObject *f : *FTableFormats)
        formats << f;
    for (TRQObject *f : formats) {
        if (f->IsSaved())
            continue;
        // Read before the call, because saving may change the state that tells a deletion from an
        // edit.
        const bool deleted = f->IsDeleted();
        // Saved without a reset; the state is set below once the call has returned. If it raises,
        // the formats before this one are already marked saved and the rest stay pending, so
        // another save continues from here.
        f->SaveToDB(false);
        if (deleted) {
            FTableFormats->Remove(f);
            delete f;
        } else {
            f->SetSaved();
        }
    }
}

// ---- TCampaign: reading -----------------------------------------------------------------------------

void TCampaign::Reload(IBatchCallList *Batch, bool WithSubAreas)
{
    if (WithSubAreas) {
        ClearSubAreas();
    } else {
        // What the server holds stays: pending connections are given up, pending disconnections undone.
        for (const TRelationEntry &e : FSubAreas.Entries()) {
            if (e.IsNew())
                FSubAreas.Drop(e.Object);
            else if (!e.IsSaved())
                FSubAreas.SetSaved(e.Object);
        }
    }
    // Pending key and format edits are given up here, even if the row read below then fails.
    ForgetKeys();
    FreeTableFormats();
    std::unique_ptr<IBatchCallList> own;
    IBatchCallList *batch = Batch;
    // With a caller's batch nothing is read yet when this returns: the values arrive as that batch
    // runs, and its errors are the caller's to handle.
    if (!batch) {
        own = NewOwnBatch(CampaignModule, QStringLiteral("Reload"));
        batch = own.get();
    }
    batch->AddCall(QStringLiteral("CampaignGet"),
                   {QStringLiteral("campaign_name"), DBName(), QStringLiteral("orgarea_name"), QString(),
                    QStringLiteral("subarea_name"), QString(), QStringLiteral("area_filter"), QString()},
                   QString(), 0, [this](IBatchCall &Call) { LoadRow(Call); }, this);
    if (WithSubAreas) {
        if (TOrgArea *area = Area()) {
            // The area is given a list that holds just this campaign, so the connections read are
            // matched against it alone. The list is a member because a caller's batch may run
            // after this method has returned.
            FSelf.Clear();
            FSelf.Add(this);
            area->LoadSubAreaObjects(
                &FSelf, otDomain,
                [this](TRQObject *Object, TSubArea *SubArea) {
                    if (Object == this)
                        AddLoadedSubArea(SubArea);
                },
                batch);
        }
    }
    if (own)
        RunOwnBatch(*own, bmBatch, QStringLiteral("Reload"));
}

void TCampaign::LoadRow(const IBatchCall &Call)
{
    // A failed read or a code other than 0 leaves the values and the state as they are.
    if (!Call.Succeeded() || Call.ResultCode() != 0)
        return;
    LoadRow(TRowSet::FromCall(Call));
}

void TCampaign::LoadRow(const TRowSet &Rows)
{
    QList<int> cols;
    // All 21 item columns are required. The programmed-change columns added below may be missing:
    // they then have position -1 and ReadRow keeps the present changes.
    if (!Rows.MapColumns(CampaignItemColumns(), cols)) {
        LogError(CampaignModule, QStringLiteral("LoadRow"),
                 QStringLiteral("%1: the reply has no rows or lacks columns of a campaign.").arg(DBName()));
        return;
    }
    for (const QString &name : CampaignChangeColumns())
        cols << Rows.Column(name);
    ReadRow(Rows, 0, cols);
    ForgetKeys();
    FreeTableFormats();
    // The campaign now equals the server's row, so the marks of earlier edits fall.
    SetSaved();
}

void TCampaign::ReadRow(const TRowSet &Rows, int Row, const QList<int> &Cols)
{
    // Cols holds 27 positions: 0 to 20 for the items in the order of CampaignItemColumns, then six
    // for the programmed changes. Fields are mostly written directly, as reading a row is no edit.
    auto cell = [&](int i) { return Rows.Cell(Row, Cols.value(i, -1)); };
    auto text = [&](int i) { return JSONValueToStr(cell(i)); };
    auto number = [&](int i) { return int(JSONValueToInt(cell(i))); };
    auto flag = [&](int i) { return JSONValueToBool(cell(i)); };

    TRQObject::SetGuiName(text(0));
    FCampaignStatus = CampaignStatusIndex(text(1));
    FPrio = number(2);
    FWeightFactor = number(3);
    const QString distribution = text(4);
    FDistribution = DistributionFromName(distribution);
    // The service is given 0 as well, so the campaign and its service agree even when the text is
    // unknown.
    if (FDistribution <= 0) {
        LogError(CampaignModule, QStringLiteral("ReadRow"),
                 QStringLiteral("%1: unknown distribution \"%2\"; kept as none.").arg(DBName(), distribution));
        FDistribution = 0;
    }
    FService->SetDistribution(FDistribution);
    FInitialStartTime = JSONValueToDateTime(cell(5));
    FTerminationTime = JSONValueToDateTime(cell(6));
    FSkillComb = text(7);
    FDialerLocationId = text(8);
    FMaxSilentCallRate = number(9);
    FNoAnswerDelay = number(10);
    FOverDialingRate = number(11);
    FPCROtherCampaignsAllowed = flag(12);
    FReestablishLaterMinutes = number(13);
    FIntermissionEnabled = flag(14);
    FIntermissionStart = IntermissionTime(JSONValueToInt(cell(15)));
    FIntermissionStop = IntermissionTime(JSONValueToInt(cell(16)));
    // The flag stands for the text "limited"; any other text reads as false, and ValueParams
    // writes false back as "stopped".
    FIntermissionPCR = text(17) == QLatin1String("limited");
    FPCREscalationEnabled = flag(18);
    FPCREscalationDelay = number(19);
    FCallerId = nullptr;
    // The number is looked up by id among the list's display numbers, so these have to be loaded
    // before the campaigns. The list's constructor queues them in that order.
    if (IsDialer() && FOwnerList && FOwnerList->DisplayNumbers())
        FCallerId = FOwnerList->DisplayNumbers()->FindById(number(20));

    // Positions 21 to 26. A list that is too short or holds a -1 must not reach LoadFromRow, which
    // empties the changes before reading and would lose them.
    const QList<int> changeCols = Cols.mid(21, 6);
    if (changeCols.size() == 6 && !changeCols.contains(-1))
        FChanges.LoadFromRow(Rows, Row, changeCols);
    else
        LogError(CampaignModule, QStringLiteral("ReadRow"),
                 QStringLiteral("%1: the reply has no programmed-change columns; the changes are kept.")
                     .arg(DBName()));
}

// ---- TCampaign: saving ------------------------------------------------------------------------------

QVariantList TCampaign::ValueParams() const
{
    // A flat list of names and values in turn, shared by the add and the change call. The change
    // pairs come in slot order, so at(0) is slot 1. The campaign's status is not included: it has
    // its own call.
    const QList<QPair<QString, QString>> changes = GetStatusChangeTexts();
    return {QStringLiteral("new_status_time1"),
            changes.at(0).first,
            QStringLiteral("new_status_time2"),
            changes.at(1).first,
            QStringLiteral("wanted_status1"),
            changes.at(0).second,
            QStringLiteral("wanted_status2"),
            changes.at(1).second,
            QStringLiteral("prio"),
            FPrio,
            QStringLiteral("weight_factor"),
            FWeightFactor,
            QStringLiteral("skill_comb"),
            FSkillComb,
            QStringLiteral("max_silent_call_rate"),
            QString::number(FMaxSilentCallRate),
            QStringLiteral("over_dialing_rate"),
            QString::number(FOverDialingRate),
            QStringLiteral("dialer_no_answer_delay"),
            QString::number(FNoAnswerDelay),
            QStringLiteral("pcr_other_campaigns_allowed"),
            BoolToInt(FPCROtherCampaignsAllowed),
            QStringLiteral("dialer_location_id"),
            FDialerLocationId,
            QStringLiteral("reestablish_later_minutes"),
            FReestablishLaterMinutes,
            QStringLiteral("pcr_escalation_enabled"),
            BoolToInt(FPCREscalationEnabled),
            QStringLiteral("pcr_escalation_delay_minutes"),
            FPCREscalationDelay,
            QStringLiteral("intermission_enabled"),
            BoolToInt(FIntermissionEnabled),
            QStringLiteral("intermission_start_minutes"),
            IntermissionMinutes(FIntermissionStart),
            QStringLiteral("intermission_stop_minutes"),
            IntermissionMinutes(FIntermissionStop),
            QStringLiteral("intermission_campaign_status"),
            CampaignStatusName(FIntermissionPCR ? csLimited : csStopped),
            QStringLiteral("display_number_id"),
            FCallerId ? FCallerId->GetId() : 0};
}

QVariantList TCampaign::AddParams() const
{
    // The area and the distribution are sent with the add; ChangeParams carries neither.
    QVariantList params{QStringLiteral("orgarea_name"),    OrgName(),
                        QStringLiteral("campaign_name"),   DBName(),
                        QStringLiteral("gui_description"), GuiName(),
                        QStringLiteral("distribution"),    DistributionName(FDistribution)};
    return params + ValueParams();
}

QVariantList TCampaign::ChangeParams() const
{
    QVariantList params{QStringLiteral("campaign_name"), DBName(), QStringLiteral("gui_description"), GuiName()};
    return params + ValueParams();
}

void TCampaign::RunOwnBatch(IBatchCallList &Batch, TBatchMode Mode, const QString &Function)
{
    // The batch leaves raising to this method. The settle entry runs as the batch executes, so
    // when RaiseFailedCall raises, what did succeed has already been marked saved.
    Batch.SetFailureRaisedByCaller(true);
    const int code = Batch.Execute(Mode, true);
    RaiseFailedCall(Batch, code, ClassName(), Function, this);
}

void TCampaign::AddToDB()
{
    // A campaign made by Assign is created on the server as a copy of its source, with
    // CampaignCopy instead of CampaignAdd.
    if (FCopySource || !FCopySourceName.isEmpty()) {
        AddCopy();
        return;
    }
    TJSONHandle reply;
    CampaignRest(QStringLiteral("AddToDB")).CallSPRows(QStringLiteral("CampaignAdd"), AddParams(), QString(), 0, reply, {});
    // Stored from here on: whatever fails below is a change of a stored campaign, never a second add.
    FChangesChanged = false;
    FStatusChanged = false;
    SetState(TStatus(ssChildChanged));
    // These calls name the campaign, so they can only follow the add. Each part raises on failure,
    // which leaves the campaign stored and marked with a changed child.
    SaveSubObjects();
    SavePrioSchedule();
    SetSaved();
}

void TCampaign::AddCopy()
{
    std::unique_ptr<IBatchCallList> batch = NewOwnBatch(ClassName(), QStringLiteral("AddToDB"));
    TCampaignSaveCalls calls;
    // Has to be the first call: the changes queued after it address the copy by its new name. The
    // server takes over the source's stored values, so only what differs from them is sent.
    calls.Main = batch->AddCall(QStringLiteral("CampaignCopy"),
                                {QStringLiteral("source_campaign_name"), FCopySourceName,
                                 QStringLiteral("new_campaign_name"), DBName(), QStringLiteral("gui_description"),
                                 GuiName()},
                                QString(), 0, NoCompletion, this);
    // A plain copy needs no further calls; pending edits or pending entries taken from the source
    // do.
    if (IsChanged() || EntriesPending())
        QueueModification(batch.get(), calls);
    AddSettleEntry(batch.get(), calls, true, false);
    batch->Execute(bmTransaction, true);
    VerifyAddedKeys(*batch, calls);
    // After the settle entry, which was told to leave the formats alone, so that a failure here is
    // raised to the caller.
    SaveTableFormats();
    SetSaved();
}

void TCampaign::BatchAdd(IBatchCallList *Batch)
{
    // Kept in a member because BatchAddDone is handed one call and needs the positions of all the
    // others.
    FLastSave = TCampaignSaveCalls();
    FLastSave.Main =
        Batch->AddCall(QStringLiteral("CampaignAdd"), AddParams(), QString(), 0, NoCompletion, this);
    BatchSaveSubObjects(Batch, FLastSave);
    AddSettleEntry(Batch, FLastSave, true, true);
}

void TCampaign::BatchAddDone(IBatchCall &Call)
{
    // Clears the new state only when the add itself succeeded, which is what the IsNew test below
    // relies on.
    if (const IBatchCallList *batch = Call.Batch())
        Settle(*batch, FLastSave, true, true);
    // The schedule needs the stored campaign: it goes after the batch that added it.
    if (!IsNew() && FPrioSchedule && !FPrioSchedule->IsSaved()) {
        try {
            SavePrioSchedule();
        } catch (const std::exception &e) {
            // The error is logged and not raised, since this runs as a completion of the batch.
            // The schedule stays unsaved and is sent by a later save.
            LogError(ClassName(), QStringLiteral("BatchAddDone"), QString::fromUtf8(e.what()));
        }
    }
}

void TCampaign::BatchMod(IBatchCallList *Batch)
{
    FLastSave = TCampaignSaveCalls();
    QueueModification(Batch, FLastSave);
    AddSettleEntry(Batch, FLastSave, false, true);
}

void TCampaign::BatchModDone(IBatchCall &Call)
{
    if (const IBatchCallList *batch = Call.Batch())
        Settle(*batch, FLastSave, false, true);
}

void TCampaign::QueueModification(IBatchCallList *Batch, TCampaignSaveCalls &Calls)
{
    // Queues just the parts with pending edits: values, status, then sub areas, keys and schedule.
    // A part that is not queued keeps its position unset, which Settle takes as not sent.
    if (IsSelfChanged() || FChangesChanged)
        Calls.Change =
            Batch->AddCall(QStringLiteral("CampaignChange"), ChangeParams(), QString(), 0, NoCompletion, this);
    if (FStatusChanged)
        ChangeStatus(Batch, Calls);
    BatchSaveSubObjects(Batch, Calls);
}

void TCampaign::BatchDel(IBatchCallList *Batch)
{
    // Code 2 is accepted as well as 0, so it does not make the batch fail.
    Batch->AddCall(QStringLiteral("CampaignDel2"), {QStringLiteral("campaign_name"), DBName()}, QString(), 0,
                   [this](IBatchCall &Call) { BatchDelDone(Call); }, this, {2});
}

void TCampaign::ChangeInDB()
{
    std::unique_ptr<IBatchCallList> batch = NewOwnBatch(ClassName(), QStringLiteral("ChangeInDB"));
    TCampaignSaveCalls calls;
    QueueModification(batch.get(), calls);
    AddSettleEntry(batch.get(), calls, false, false);
    // The settle entry carries no server call. When it is alone in the batch, nothing is run and
    // its work is done directly, so a campaign without pending parts still ends up marked
    // correctly.
    if (batch->HasCalls())
        RunOwnBatch(*batch, bmBatch, QStringLiteral("ChangeInDB"));
    else
        Settle(*batch, calls, false, false);
    VerifyAddedKeys(*batch, calls);
    // Saved outside the batch, after everything else is settled; the entry above was told not to
    // do it, so that a failure reaches the caller as an exception.
    SaveTableFormats();
}

void TCampaign::DelInDB()
{
    std::unique_ptr<IBatchCallList> batch = NewOwnBatch(ClassName(), QStringLiteral("DelInDB"));
    BatchDel(batch.get());
    RunOwnBatch(*batch, bmBatch, QStringLiteral("DelInDB"));
}

void TCampaign::SaveToDB(bool Reset)
{
    // A failure raises before the reset, so the campaign keeps what is still to be sent.
    TRQObject::SaveToDB(Reset);
}

void TCampaign::ChangeStatus(IBatchCallList *Batch)
{
    std::unique_ptr<IBatchCallList> own;
    if (!Batch) {
        own = NewOwnBatch(ClassName(), QStringLiteral("ChangeStatus"));
        Batch = own.get();
    }
    TCampaignSaveCalls calls;
    ChangeStatus(Batch, calls);
    AddSettleEntry(Batch, calls, false, false, true);
    if (own)
        RunOwnBatch(*own, bmBatch, QStringLiteral("ChangeStatus"));
}

void TCampaign::ChangeStatus(IBatchCallList *Batch, TCampaignSaveCalls &Calls)
{
    // Sends the status by name. The position is noted so that Settle can clear FStatusChanged when
    // the call succeeded.
    Calls.Status = Batch->AddCall(QStringLiteral("CampaignChangeStatus2"),
                                  {QStringLiteral("campaign_name"), DBName(), QStringLiteral("campaign_status"),
                                   CampaignStatusName(FCampaignStatus)},
                                  QString(), 0, NoCompletion, this);
}

void TCampaign::SaveSubAreas(IBatchCallList *Batch)
{
    std::unique_ptr<IBatchCallList> own;
    if (!Batch) {
        own = NewOwnBatch(ClassName(), QStringLiteral("SaveSubAreas"));
        Batch = own.get();
    }
    TCampaignSaveCalls calls;
    SaveSubAreas(Batch, calls);
    AddSettleEntry(Batch, calls, false, false, true);
    // Run as a transaction when the batch is its own; in a caller's batch, the caller chooses the
    // mode and runs it.
    if (own)
        RunOwnBatch(*own, bmTransaction, QStringLiteral("SaveSubAreas"));
}

void TCampaign::SaveSubAreas(IBatchCallList *Batch, TCampaignSaveCalls &Calls)
{
    for (const TRelationEntry &e : FSubAreas.Entries()) {
        if (!e.IsNew() && !e.IsDeleted())
            continue;
        auto *sub = static_cast<TSubArea *>(e.Object);
        // The position the next call will get: with four calls queued it is 4. The sub area's
        // methods add the call themselves, so the position is taken beforehand.
        const int index = Batch->Count();
        if (e.IsNew())
            TSubArea::ConnectObjectOfClass(sub, this, DomainClass, Batch);
        else
            TSubArea::DisconnectObjectOfClass(sub, this, DomainClass, Batch);
        // If no call was added there is no result to look at; noting the position would tie the
        // entry to a later, unrelated call.
        if (Batch->Count() > index)
            Calls.Entries.append({index, e.IsNew() ? TCampaignSaveCalls::ckConnect : TCampaignSaveCalls::ckDisconnect,
                                  sub});
    }
}

void TCampaign::SaveUdataKeys(IBatchCallList *Batch)
{
    // While the keys are not loaded there can be no edits of them, so nothing is loaded just to be
    // saved.
    if (!FKeysLoaded)
        return;
    if (Batch) {
        TCampaignSaveCalls calls;
        SaveUdataKeys(Batch, calls);
        AddSettleEntry(Batch, calls, false, false, true);
        return;
    }
    std::unique_ptr<IBatchCallList> own = NewOwnBatch(ClassName(), QStringLiteral("SaveUdataKeys"));
    TCampaignSaveCalls calls;
    SaveUdataKeys(own.get(), calls);
    AddSettleEntry(own.get(), calls, false, false, true);
    try {
        RunOwnBatch(*own, bmTransaction, QStringLiteral("SaveUdataKeys"));
    } catch (const ERQDatabaseException &e) {
        // Names the key in the error: takes the first entry whose call was run and returned a code
        // other than 0. Calls that were not run are passed over, as they did not cause the
        // failure.
        for (const TCampaignSaveCalls::TEntryCall &entry : calls.Entries) {
            const IBatchCall *call = own->GetItem(entry.Index);
            if (!call || call->ResultCode() == 0 || call->ResultCode() == BatchCallCodeNotRun)
                continue;
            const QString text = entry.Kind == TCampaignSaveCalls::ckKeyAdd
                                     ? QStringLiteral("Failed to add the udata key %1. (%2)")
                                     : QStringLiteral("Failed to remove the udata key %1. (%2)");
            throw ERQDatabaseException::CreateWithText(e.ErrorCode(), text.arg(entry.Object->GuiName(), e.Message()),
                                                       ClassName(), QStringLiteral("SaveUdataKeys"), e.SPName(),
                                                       e.ParamText(), this);
        }
        // No key call is to blame, so the batch's own error goes on unchanged.
        throw;
    }
    VerifyAddedKeys(*own, calls);
}

void TCampaign::SaveUdataKeys(IBatchCallList *Batch, TCampaignSaveCalls &Calls)
{
    if (!FKeysLoaded)
        return;
    for (const TRelationEntry &e : FKeys.Entries()) {
        if (e.IsNew()) {
            // The codes 2 to 5 are accepted, so one refused key does not make the whole batch
            // fail. SettleEntries then drops the key for 2, 3 and 4 and keeps it otherwise.
            Calls.Entries.append({Batch->AddCall(QStringLiteral("CampaignUdataAdd2"),
                                                 {QStringLiteral("campaign_name"), DBName(),
                                                  QStringLiteral("udata_key"), e.Object->DBName()},
                                                 QString(), 0, NoCompletion, this, {2, 3, 4, 5}),
                                  TCampaignSaveCalls::ckKeyAdd, e.Object});
        } else if (e.IsDeleted()) {
            // Whether the code is 0 or one of the accepted 2 and 3, SettleEntries drops the entry.
            Calls.Entries.append({Batch->AddCall(QStringLiteral("CampaignUdataDel2"),
                                                 {QStringLiteral("campaign_name"), DBName(),
                                                  QStringLiteral("udata_key"), e.Object->DBName()},
                                                 QString(), 0, NoCompletion, this, {2, 3}),
                                  TCampaignSaveCalls::ckKeyDel, e.Object});
        }
    }
}

void TCampaign::SaveSubObjects()
{
    // Each step runs at once and raises on failure, so the later ones are then not sent and stay
    // pending.
    SaveSubAreas(nullptr);
    SaveUdataKeys(nullptr);
    SaveTableFormats();
}

void TCampaign::BatchSaveSubObjects(IBatchCallList *Batch)
{
    TCampaignSaveCalls calls;
    BatchSaveSubObjects(Batch, calls);
    AddSettleEntry(Batch, calls, false, false, true);
}

void TCampaign::BatchSaveSubObjects(IBatchCallList *Batch, TCampaignSaveCalls &Calls)
{
    SaveSubAreas(Batch, Calls);
    SaveUdataKeys(Batch, Calls);
    // The schedule's calls after the keys; a new campaign saves it after itself.
    if (FPrioSchedule && !FPrioSchedule->IsSaved() && !IsNew())
        FPrioSchedule->BatchSaveToDB(Batch);
}

void TCampaign::SavePrioSchedule()
{
    // Neither an unopened schedule nor one without edits causes a request.
    if (!FPrioSchedule || FPrioSchedule->IsSaved())
        return;
    std::unique_ptr<IBatchCallList> batch = NewOwnBatch(ClassName(), QStringLiteral("SavePrioSchedule"));
    batch->SetFailureRaisedByCaller(true);
    FPrioSchedule->BatchSaveToDB(batch.get());
    const int code = batch->Execute(bmBatch, true);
    RaiseFailedCall(*batch, code, ClassName(), QStringLiteral("SavePrioSchedule"), this);
}

void TCampaign::AddSettleEntry(IBatchCallList *Batch, const TCampaignSaveCalls &Calls, bool Adding,
                               bool SaveFormats, bool EntriesOnly)
{
    // An entry without a procedure name, queued only for its completion. It has to come after the
    // calls it reports on, since Calls is copied at this point and later positions would be
    // missing from the copy. The copy is needed because the caller's variable may be gone when the
    // batch runs; the campaign itself must still exist then.
    Batch->AddCall(
        QString(), {}, QString(), 0,
        [this, Calls, Adding, SaveFormats, EntriesOnly](IBatchCall &Call) {
            if (const IBatchCallList *batch = Call.Batch()) {
                if (EntriesOnly)
                    SettleEntries(*batch, Calls);
                else
                    Settle(*batch, Calls, Adding, SaveFormats);
            }
        },
        this);
}

void TCampaign::SettleEntries(const IBatchCallList &Batch, const TCampaignSaveCalls &Calls)
{
    for (const TCampaignSaveCalls::TEntryCall &e : Calls.Entries) {
        const IBatchCall *call = Batch.GetItem(e.Index);
        // An entry whose call failed or has no result keeps its pending state, and the next save
        // sends it again.
        if (!call || !call->Succeeded())
            continue;
        switch (e.Kind) {
        case TCampaignSaveCalls::ckConnect:
            FSubAreas.SetSaved(e.Object);
            break;
        case TCampaignSaveCalls::ckDisconnect:
            FSubAreas.Drop(e.Object);
            break;
        case TCampaignSaveCalls::ckKeyAdd:
            if (DropsAddedKey(call->ResultCode()))
                FKeys.Drop(e.Object);
            else
                FKeys.SetSaved(e.Object);
            break;
        case TCampaignSaveCalls::ckKeyDel:
            FKeys.Drop(e.Object);
            break;
        }
    }
    // Entries may have been dropped above, so the plain key list is rebuilt once at the end.
    SyncKeyList();
}

void TCampaign::Settle(const IBatchCallList &Batch, const TCampaignSaveCalls &Calls, bool Adding, bool SaveFormats)
{
    auto succeeded = [&Batch](int Index) {
        // A negative position stands for a call that was not queued and counts as not succeeded.
        const IBatchCall *call = Index >= 0 ? Batch.GetItem(Index) : nullptr;
        return call && call->Succeeded();
    };
    if (Adding) {
        if (!succeeded(Calls.Main))
            return; // nothing is on the server: the campaign stays new
        // The campaign is stored now, so it is no longer a copy to be made; a source left here
        // would send the next add down the copy path.
        FCopySource = nullptr;
        FCopySourceName.clear();
        FChangesChanged = false;
        FStatusChanged = false;
    }
    bool selfPending = false;
    // A failed change call leaves FChangesChanged as it is and keeps the campaign itself marked,
    // so all its values are sent again.
    if (Calls.Change >= 0) {
        if (succeeded(Calls.Change))
            FChangesChanged = false;
        else
            selfPending = true;
    }
    if (Calls.Status >= 0 && succeeded(Calls.Status))
        FStatusChanged = false;
    // Has to run before the state is worked out below, because EntriesPending looks at what is
    // left after it.
    SettleEntries(Batch, Calls);
    if (SaveFormats) {
        // A completion cannot raise without leaving the batch's later calls unsettled: a failed format
        // save is logged and keeps the campaign changed, so the next save tries it again.
        try {
            SaveTableFormats();
        } catch (const ERQException &e) {
            LogError(CampaignModule, QStringLiteral("Settle"),
                     QStringLiteral("%1: a table format was not saved: %2").arg(DBName(), e.Message()));
            // The early return keeps the code below from marking the campaign saved. Unsaved
            // formats count as a change of the campaign itself here, as edits of them may not show
            // through SetChildChanged.
            selfPending = selfPending || !FTableFormats || !FTableFormats->IsSaved();
            SetState(TStatus(ssChildChanged) | (selfPending ? ssSelfChanged : TStatus()));
            return;
        }
    }
    // A schedule whose change failed keeps the campaign changed (an added campaign saves its schedule
    // after this).
    const bool childPending = EntriesPending() || (!Adding && FPrioSchedule && !FPrioSchedule->IsSaved());
    // Leaves exactly the marks for what is still to be sent. If the values were stored but one sub
    // area's connection failed, only ssChildChanged remains, and the next save sends the
    // connection without CampaignChange.
    if (selfPending || FStatusChanged)
        SetState(TStatus(ssSelfChanged) | (childPending ? ssChildChanged : TStatus()));
    else if (childPending)
        SetState(TStatus(ssChildChanged));
    else
        SetSaved();
}

void TCampaign::VerifyAddedKeys(const IBatchCallList &Batch, const TCampaignSaveCalls &Calls)
{
    // The batch and transaction modes give no per-call codes: a key the server refused with an
    // accepted code (unknown, not valid for the area) reads as added. The server's keys decide.
    QList<TRQObject *> added;
    for (const TCampaignSaveCalls::TEntryCall &e : Calls.Entries) {
        const IBatchCall *call = Batch.GetItem(e.Index);
        // A key that came back with an explicit refusal code was settled before this; only those
        // reported with 0 are in doubt.
        if (e.Kind == TCampaignSaveCalls::ckKeyAdd && call && call->Succeeded() && call->ResultCode() == 0 &&
            FKeys.Contains(e.Object))
            added << e.Object;
    }
    // Saves the extra request when no key was added.
    if (added.isEmpty())
        return;
    TJSONHandle reply;
    CampaignRest(QStringLiteral("SaveUdataKeys"))
        .CallSPRows(QStringLiteral("CampaignUdataGet2"), {QStringLiteral("campaign_name"), DBName()}, QString(), 0,
                    reply, {});
    const TRowSet rows = CampaignRows(reply);
    const int key = rows.Column(QStringLiteral("udata_key"));
    QSet<QString> stored;
    for (int r = 0; key >= 0 && r < rows.RowCount(); ++r)
        stored.insert(rows.Str(r, key));
    for (TRQObject *k : added) {
        // The server does not hold this key, so it is taken out of the campaign instead of
        // standing there as saved.
        if (!stored.contains(k->DBName()))
            FKeys.Drop(k);
    }
    SyncKeyList();
}

void TCampaign::Assign(const TRQObject &Template)
{
    const auto *src = dynamic_cast<const TCampaign *>(&Template);
    if (!src)
        return;
    // Loading the source's keys below fills its cached list, which needs a source that is not
    // const.
    auto *source = const_cast<TCampaign *>(src);
    FCopySource = source;
    FCopySourceName = src->DBName();
    // The copy has no name of its own yet; one has to be set before it is saved, since
    // CampaignCopy sends it as the new campaign's name.
    TRQObject::SetDBName(QString());
    TRQObject::SetGuiName(QString());
    // The copy starts stopped, without start and end times and without programmed changes,
    // whatever the source has.
    FCampaignStatus = csStopped;
    FInitialStartTime = DateTimeNotSet;
    FTerminationTime = DateTimeNotSet;
    FChanges.Forget();
    FOwnerList = src->FOwnerList;
    FDistribution = src->FDistribution;
    // Each campaign owns its service object, and SetDistribution writes to it, so the copy needs
    // one of its own.
    FService.reset(TRQObject::CreateCopy(*src->FService));
    FSkillComb = src->FSkillComb;
    FDialerLocationId = src->FDialerLocationId;
    FMaxSilentCallRate = src->FMaxSilentCallRate;
    FNoAnswerDelay = src->FNoAnswerDelay;
    FOverDialingRate = src->FOverDialingRate;
    FPCROtherCampaignsAllowed = src->FPCROtherCampaignsAllowed;
    FPrio = src->FPrio;
    FWeightFactor = src->FWeightFactor;
    FReestablishLaterMinutes = src->FReestablishLaterMinutes;
    FIntermissionEnabled = src->FIntermissionEnabled;
    FIntermissionStart = src->FIntermissionStart;
    FIntermissionStop = src->FIntermissionStop;
    FIntermissionPCR = src->FIntermissionPCR;
    FPCREscalationEnabled = src->FPCREscalationEnabled;
    FPCREscalationDelay = src->FPCREscalationDelay;
    FCallerId = nullptr;
    FreeTableFormats();
    // The server's copy holds the source's stored connections and keys: the entries keep their states, so
    // only what the source had pending (and what is edited in the copy) is sent.
    source->GetUdataKeys();
    FKeys.Clear();
    for (const TRelationEntry &e : src->FKeys.Entries())
        FKeys.Put(e.Object, e.State, e.Value);
    FKeysLoaded = true;
    SyncKeyList();
    ClearSubAreas();
    for (const TRelationEntry &e : src->FSubAreas.Entries())
        FSubAreas.Put(e.Object, e.State, e.Value);
    TRQObject::SetSaved();
    // Set after the base class's SetSaved: a status edit pending in the source stays pending in
    // the copy, while the programmed changes were dropped above and have nothing to send.
    FStatusChanged = src->FStatusChanged;
    FChangesChanged = false;
    // Has to come after SetSaved; the other order would leave the copy marked as stored, and it
    // would not be added.
    SetNew();
}

// ---- TCampaignList ----------------------------------------------------------------------------------

const QStringList &TCampaignList::RowColumns()
{
    // Position 0 is the name, 1 to 21 are the items and 22 to 27 the programmed changes. Without
    // the first column this is the layout ReadRow expects.
    static const QStringList names = QStringList{QStringLiteral("campaign_name")} + CampaignItemColumns() +
                                     CampaignChangeColumns();
    return names;
}

TCampaignList::TCampaignList(TOrgArea *OrgArea, IBatchCallList *Batch, TUdataList *UdataKeys)
    : FOrgArea(OrgArea), FUdataKeys(UdataKeys)
{
    std::unique_ptr<IBatchCallList> own;
    IBatchCallList *batch = Batch;
    // With a caller's batch the list is still empty when the constructor returns and fills as that
    // batch runs, so the list has to outlive the batch.
    if (!batch) {
        own = NewOwnBatch(CampaignListModule, QStringLiteral("Create"));
        batch = own.get();
    }
    FCampaignUdata = std::make_unique<TCampaignUdataList>(OrgArea, batch);
    FDisplayNumbers = std::make_unique<TANumList>();
    // Queued before CampaignGet, because reading a dialer campaign's row looks up its caller
    // number among these.
    FDisplayNumbers->LoadFromDB(OrgArea, batch);
    batch->AddCall(QStringLiteral("CampaignGet"),
                   {QStringLiteral("campaign_name"), QString(), QStringLiteral("orgarea_name"),
                    OrgArea ? OrgArea->DBName() : QString(), QStringLiteral("subarea_name"), QString(),
                    QStringLiteral("area_filter"), QStringLiteral("filterByOrgAndAccess")},
                   QString(), 0, [this](IBatchCall &Call) { LoadRow(Call); }, nullptr);
    if (OrgArea) {
        // Queued after CampaignGet, since connections are matched against the campaigns already in
        // this list.
        OrgArea->LoadSubAreaObjects(
            this, otDomain,
            [](TRQObject *Object, TSubArea *SubArea) {
                if (auto *campaign = dynamic_cast<TCampaign *>(Object))
                    campaign->AddLoadedSubArea(SubArea);
            },
            batch);
    }
    if (own)
        own->Execute(bmBatch, true);
}

TCampaignList::~TCampaignList() = default;

TCampaign *TCampaignList::FindCampaign(const QString &Key) const
{
    return static_cast<TCampaign *>(GetByDBName(Key));
}

TUdata *TCampaignList::FindUdataKey(const QString &Key) const
{
    // The campaign keys come first; the general key list is asked only for a name they lack.
    if (FCampaignUdata) {
        if (TUdata *u = FCampaignUdata->FindKey(Key))
            return u;
    }
    return FUdataKeys ? FUdataKeys->FindKey(Key) : nullptr;
}

void TCampaignList::LoadRow(const IBatchCall &Call)
{
    if (!Call.Succeeded() || Call.ResultCode() != 0)
        return;
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> cols;
    // Here the programmed-change columns are required too, unlike when a single campaign is
    // reloaded. An area without campaigns gives a reply without rows, which is not logged.
    if (!rows.MapColumns(RowColumns(), cols)) {
        if (rows.HasRows())
            LogError(CampaignListModule, QStringLiteral("LoadRow"),
                     QStringLiteral("The campaigns' reply lacks columns; nothing is read."));
        return;
    }
    // Dropping the name column moves gui_description to position 0, where ReadRow expects it.
    const QList<int> itemCols = cols.mid(1);
    for (int r = 0; r < rows.RowCount(); ++r) {
        // Held by a smart pointer until the list takes it, so an exception while reading the row
        // does not leak the campaign.
        auto campaign = std::make_unique<TCampaign>(rows.Str(r, cols[0]), this, FOrgArea, rows.Str(r, cols[1]));
        campaign->ReadRow(rows, r, itemCols);
        campaign->SetSaved();
        Add(campaign.release());
    }
}

TRQObjectList &TCampaignList::GetSearchableKeys()
{
    // Asked once per list; later calls return the same keys without a request.
    if (FSearchableKeys)
        return *FSearchableKeys;
    FSearchableKeys = std::make_unique<TRQObjectList>();
    std::unique_ptr<IBatchCallList> batch = NewOwnBatch(CampaignListModule, QStringLiteral("GetSearchableKeys"));
    batch->AddCall(
        QStringLiteral("CampaignSearchableUdataInOrgAreaGet2"),
        {QStringLiteral("orgarea_name"), FOrgArea ? FOrgArea->DBName() : QString()}, QString(), 0,
        [this](IBatchCall &Call) {
            FSearchableKeys->Clear();
            if (!Call.Succeeded())
                return;
            const TRowSet rows = TRowSet::FromCall(Call);
            const int key = rows.Column(QStringLiteral("udata_key"));
            if (!rows.HasRows() || key < 0 || !FCampaignUdata)
                return;
            for (int r = 0; r < rows.RowCount(); ++r) {
                // Looks among the campaign keys alone, without the fallback of FindUdataKey; names
                // not found there are left out.
                if (TUdata *u = FCampaignUdata->FindKey(rows.Str(r, key)))
                    FSearchableKeys->Add(u);
            }
        },
        nullptr);
    batch->Execute(bmBatch, true);
    return *FSearchableKeys;
}

TLocationBaseList &TCampaignList::GetLocations()
{
    if (!FLocations)
        FLocations = std::make_unique<TLocationBaseList>(FOrgArea, nullptr, ltIvr);
    return *FLocations;
}

// ---- TCampaignAgent, TCampaignAgentList ---------------------------------------------------------------

TCampaignAgent::TCampaignAgent(const QString &AgentName, TOrgArea *OrgArea, const QString &FirstName,
                               const QString &LastName)
    : TAgentBase(AgentName, FirstName, LastName, OrgArea, true)
{
}

TCampaignAgentList::TCampaignAgentList(TOrgArea *OrgArea, TCampaignList *Campaigns)
    : FOrgArea(OrgArea), FCampaigns(Campaigns)
{
    // The agents are made here and belong to this list. The campaigns they refer to belong to the
    // campaign list.
    SetOwnsObjects(true);
    TJSONHandle reply;
    CampaignRest(QStringLiteral("TCampaignAgentList"))
        .CallSPOut(QStringLiteral("OutboundCampaignGetAgentsWithPCR"),
                   {QStringLiteral("orgarea_name"), OrgArea ? OrgArea->DBName() : QString()}, QString(), 0,
                   reply, {});
    const TRowSet rows = CampaignRows(reply);
    QList<int> cols;
    if (rows.MapColumns({QStringLiteral("agent_name"), QStringLiteral("first_name"), QStringLiteral("last_name"),
                         QStringLiteral("campaign_name"), QStringLiteral("campaign_gui_description")},
                        cols)) {
        for (int r = 0; r < rows.RowCount(); ++r) {
            const QString agentName = rows.Str(r, cols[0]);
            // The reply has a row per agent and campaign, so an agent may come up several times:
            // rows A/c1, A/c2 and B/c1 make two agents, the first with two campaigns. The names
            // are taken from the agent's first row.
            TCampaignAgent *agent = FindAgent(agentName);
            if (!agent) {
                agent = new TCampaignAgent(agentName, OrgArea, rows.Str(r, cols[1]), rows.Str(r, cols[2]));
                Add(agent);
            }
            // Without a campaign list the agents are still read, but get no campaigns.
            if (!FCampaigns)
                continue;
            const QString key = rows.Str(r, cols[3]);
            TCampaign *campaign = FCampaigns->FindCampaign(key);
            if (!campaign) {
                // A campaign of another area: it exists on the server, so it is saved and sends nothing.
                campaign = new TCampaign(key, FCampaigns, nullptr, rows.Str(r, cols[4]));
                campaign->SetSaved();
                // Reading the agents may thus lengthen the given campaign list by campaigns that
                // have no area object.
                FCampaigns->Add(campaign);
            }
            if (!agent->Campaigns().Contains(campaign))
                agent->Campaigns().Add(campaign);
        }
    }
    // All of this came from the server, so the marks that adding left behind must not count as
    // edits.
    SetAllSaved();
}

TCampaignAgent *TCampaignAgentList::FindAgent(const QString &Key) const
{
    return static_cast<TCampaignAgent *>(GetByDBName(Key));
}
