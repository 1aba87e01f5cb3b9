// Outbound campaigns: a work list of call records of one organisation area
// that the servers hand to agents through a queue (push), a waiting list
// (pull) or the dialer. A campaign has a status, a distribution, dialling
// parameters, at most two programmed status changes, its sub-area connections
// and contact-data keys (relations: each entry keeps its own state), and its
// table formats. The campaigns of one area come with the catalogues the
// campaign windows need (TCampaignList); the agents that hold personal
// campaign records are in TCampaignAgentList. Everything is read and written
// through stored procedures on the REST road.
//
// A campaign is named by its key (campaign_name: the area's key followed by
// the campaign's short name) and shown by its display name (gui_description).
#pragma once

#include "base/datetime.h"
#include "base/rqobject.h"
#include "base/rqobjectlist.h"
#include "model/agent.h"
#include "model/objectsubarealist.h"
#include "model/relationlist.h"
#include "model/udata.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class IBatchCall;
class IBatchCallList;
class TANum;
class TANumList;
class TCampaign;
class TCampaignList;
class TCampaignUdataList;
class TLocationBaseList;
class TOrgArea;
class TPrioSchedule;
class TRowSet;
class TService;
class TSubArea;
class TTableFormat;

// Campaign statuses: 1 "started", 2 "limited", 3 "stopped", 4 "terminated" (0: none of them).
enum TCampaignStatus : quint8 { csNone = 0, csStarted = 1, csLimited = 2, csStopped = 3, csTerminated = 4 };

// The four wire texts, in status order.
const QStringList &CampaignStatusNames();
// The status of a wire text, compared without regard to case; 0 for any other text.
int CampaignStatusIndex(const QString &Text);
// The wire text of 1 to 4; "stopped" for any other value.
QString CampaignStatusName(int Status);

// Intermission times on the wire: minutes after midnight of the time of day (half to even), and back.
int IntermissionMinutes(TDateTime Time);
TDateTime IntermissionTime(qint64 Minutes);

// One programmed status change of a campaign: when it is due, the wanted status and which of the two
// wire column pairs (slot 1 or 2) it belongs to. Every change is told to the campaign.
class TCSChange
{
public:
    TCSChange(TCampaign *Campaign, int Slot);

    TCampaign *Campaign() const { return FCampaign; }
    int Slot() const { return FSlot; }
    TDateTime Time() const { return FTime; }
    bool TimeSet() const { return IsValidDateTime(FTime); }
    bool Pending() const { return FPending; }
    // The wanted status when the time is set, 0 otherwise.
    int GetWantedStatus() const;
    int StoredWantedStatus() const { return FWantedStatus; }
    // The server text of the time when GetWantedStatus is not 0, else empty.
    QString GetTimeText() const;

    // Store a different value and tell the campaign; SetWantedStatus ignores 4 (and anything outside 1..3).
    void SetTime(TDateTime Time);
    void SetWantedStatus(int Status);
    // From the wire: the time in the server form (empty: not set; any other form raises the date-time
    // error), the status text (a status outside 1..3 reads as 3) and the pending flag. Nobody is told.
    void Load(const QString &TimeText, const QString &StatusText, bool Pending);

private:
    TCampaign *FCampaign;
    int FSlot;
    TDateTime FTime = DateTimeNotSet;
    int FWantedStatus = csStopped;
    bool FPending = false;
};

// The programmed changes of one campaign: at most two, owned. Every addition and removal is told to the
// campaign.
class TCSChangeList
{
public:
    static constexpr int MaxChanges = 2;

    explicit TCSChangeList(TCampaign *Campaign) : FCampaign(Campaign) {}
    TCSChangeList(const TCSChangeList &) = delete;
    TCSChangeList &operator=(const TCSChangeList &) = delete;

    int Count() const { return int(FItems.size()); }
    TCSChange *GetChange(int Index) const;
    // The last change of that slot, searching from the end; null.
    TCSChange *FindBySlot(int Slot) const;
    // The lowest slot (1 or 2) no change holds; 0 when both are taken.
    int FreeSlot() const;
    // A new change of the slot, added at the end; ERQException when the list is full or the slot taken.
    TCSChange *AddChange(int Slot);
    // Removes and frees the change.
    void Remove(TCSChange *Change);
    // Frees every change (the campaign is told when there were any).
    void Clear();
    // Frees every change without telling anyone.
    void Forget();
    // Earlier first (stable).
    void SortByTime();
    // Clears the list without telling anyone, then makes a change of slot 1 from the first column pair
    // and one of slot 2 from the second wherever the time text is not empty; sorted by time when two.
    // Cols: new_status_time1, wanted_status1, status_pending1, new_status_time2, wanted_status2,
    // status_pending2.
    void LoadFromRow(const TRowSet &Rows, int Row, const QList<int> &Cols);

private:
    void Tell();

    TCampaign *FCampaign;
    std::vector<std::unique_ptr<TCSChange>> FItems;
};

// The calls one save of a campaign queued, settled together after the batch (see TCampaign::Settle).
struct TCampaignSaveCalls
{
    enum TKind { ckConnect, ckDisconnect, ckKeyAdd, ckKeyDel };
    struct TEntryCall
    {
        int Index;
        TKind Kind;
        TRQObject *Object;
    };
    int Main = -1;   // CampaignAdd, CampaignCopy or CampaignChange
    int Change = -1; // CampaignChange of a copy
    int Status = -1; // CampaignChangeStatus2
    QList<TEntryCall> Entries;
};

class TCampaign : public TRQObject, public IServiceOwner
{
public:
    // A new campaign (status ssNew) with the defaults, no programmed changes, no sub areas, its service.
    TCampaign(const QString &Key = QString(), TCampaignList *OwnerList = nullptr, TOrgArea *OrgArea = nullptr,
              const QString &GuiName = QString());
    // Takes the campaign out of every sub area's queue list.
    ~TCampaign() override;
    QString ClassName() const override { return QStringLiteral("TCampaign"); }

    // --- Items ---
    TCampaignList *OwnerList() const { return FOwnerList; }
    void SetOwnerList(TCampaignList *List) { FOwnerList = List; }
    TOrgArea *Area() const;
    int Status() const { return FCampaignStatus; }
    bool StatusChanged() const { return FStatusChanged; }
    int Distribution() const { return FDistribution; }
    bool IsDialer() const { return FDistribution == 4; }
    TService *Service() const override { return FService.get(); }
    bool AllowDuplicatePhone() const { return FAllowDuplicatePhone; }
    void SetAllowDuplicatePhone(bool Flag) { FAllowDuplicatePhone = Flag; }
    int Prio() const { return FPrio; }
    int WeightFactor() const { return FWeightFactor; }
    QString SkillComb() const { return FSkillComb; }
    TDateTime InitialStartTime() const { return FInitialStartTime; }
    TDateTime TerminationTime() const { return FTerminationTime; }
    QString DialerLocationId() const { return FDialerLocationId; }
    int MaxSilentCallRate() const { return FMaxSilentCallRate; }
    int NoAnswerDelay() const { return FNoAnswerDelay; }
    int OverDialingRate() const { return FOverDialingRate; }
    bool PCROtherCampaignsAllowed() const { return FPCROtherCampaignsAllowed; }
    int ReestablishLaterMinutes() const { return FReestablishLaterMinutes; }
    bool PCREscalationEnabled() const { return FPCREscalationEnabled; }
    int PCREscalationDelay() const { return FPCREscalationDelay; }
    bool IntermissionEnabled() const { return FIntermissionEnabled; }
    TDateTime IntermissionStart() const { return FIntermissionStart; }
    TDateTime IntermissionStop() const { return FIntermissionStop; }
    bool IntermissionPCR() const { return FIntermissionPCR; }
    TANum *CallerId() const { return FCallerId; }
    TCampaign *CopySource() const { return FCopySource; }
    // A copy not yet stored: the server copies its source's row (its distribution with it).
    bool IsCopy() const { return FCopySource || !FCopySourceName.isEmpty(); }
    TCSChangeList &Changes() { return FChanges; }
    const TCSChangeList &Changes() const { return FChanges; }

    // Each marks the campaign changed only when the value differs.
    void SetStatus(int Status); // also sets the status-changed flag
    void SetDistribution(int Distribution); // also the service's; a campaign that is no dialer has no caller ID
    void SetPrio(int Value);
    void SetWeightFactor(int Value);
    void SetSkillComb(const QString &Text);
    void SetDialerLocationId(const QString &Id);
    void SetMaxSilentCallRate(int Value);
    void SetNoAnswerDelay(int Value);
    void SetOverDialingRate(int Value);
    void SetPCROtherCampaignsAllowed(bool Flag);
    void SetReestablishLaterMinutes(int Value);
    void SetPCREscalationEnabled(bool Flag);
    void SetPCREscalationDelay(int Value);
    void SetIntermissionEnabled(bool Flag);
    void SetIntermissionStart(TDateTime Time); // compared by the minute it goes as
    void SetIntermissionStop(TDateTime Time);
    void SetIntermissionPCR(bool Flag);
    void SetCallerId(TANum *Number);

    // The server texts of the initial start and termination time; empty when not set.
    QString GetStartTimeText() const;
    QString GetEndTimeText() const;
    // The first programmed change in list order whose time is later than Time and, unless Statuses is
    // empty, whose wanted status is one of them; null.
    TCSChange *FindNextStatusChange(const QList<int> &Statuses, TDateTime Time) const;
    // For slots 1 and 2: the time text and the wanted status text that go on the wire; a slot without a
    // change, or whose change has no time, gives "" and "stopped".
    QList<QPair<QString, QString>> GetStatusChangeTexts() const;
    // A programmed change was added, removed or changed (TCSChange, TCSChangeList).
    void ProgrammedChangesChanged();
    bool ProgrammedChangesDirty() const { return FChangesChanged; }

    // --- Sub areas (shared with the organisation area) ---
    const TRelationList &SubAreaRelation() const { return FSubAreas; }
    // The current sub areas (entries not deleted), in order.
    QList<TSubArea *> SubAreas() const;
    // An entry not deleted holds a sub area of that key name.
    bool HasSubArea(const TSubArea *SubArea) const;
    // A new entry (to be connected) unless HasSubArea; a deleted one comes back.
    void AddSubArea(TSubArea *SubArea);
    // A saved entry (the connection is on the server) unless HasSubArea.
    void AddLoadedSubArea(TSubArea *SubArea);
    // A new entry is dropped, a stored one marked to be disconnected.
    void RemoveSubArea(TSubArea *SubArea);
    // The new set: new entries for the sub areas it adds, removals for those it lacks.
    void SetSubAreas(const QList<TSubArea *> &SubAreas);

    // --- Contact-data keys (shared with the list's catalogues) ---
    // The current keys (loaded once: CampaignUdataGet2 for a stored campaign, none for a new one); the
    // list is the column source of the table formats and keeps in step with the relation.
    TUdataList &GetUdataKeys();
    bool UdataKeysLoaded() const { return FKeysLoaded; }
    const TRelationList &UdataKeyRelation() const { return FKeys; }
    void AddUdataKey(TUdata *Key);
    void RemoveUdataKey(TUdata *Key);

    // --- Table formats (owned with their objects; loaded on first use) ---
    TRQObjectList &GetTableFormats();
    bool TableFormatsLoaded() const { return FTableFormats != nullptr; }
    // TableFormatGet2: the formats freed and read again.
    void LoadTableFormats();

    // --- Priority schedule (owned; made and read on first use, kept until the campaign is freed) ---
    TPrioSchedule &GetPrioSchedule();
    bool HasPrioSchedule() const { return FPrioSchedule != nullptr; }
    // The schedule's unsaved edits dropped: the schedule is freed (read again on next use) and the
    // campaign gets back the status it had before them.
    void DiscardPrioSchedule(TStatus StatusBefore);

    // --- Reading ---
    // The campaign's row again (CampaignGet by key), with its sub-area connections when asked; into the
    // given batch, or an own one ("v1/batch") whose failure raises.
    void Reload(IBatchCallList *Batch, bool WithSubAreas);
    // The first row of a CampaignGet reply (see the list's LoadRow); ignored when the call failed, has no
    // rows or lacks a required column.
    void LoadRow(const IBatchCall &Call);
    void LoadRow(const TRowSet &Rows);
    // The items of row Row of a CampaignGet reply whose columns are mapped in Cols (the 21 items from
    // gui_description to display_number_id, then the six change columns or -1 each).
    void ReadRow(const TRowSet &Rows, int Row, const QList<int> &Cols);

    // --- Saving ---
    void AddToDB() override;
    void BatchAdd(IBatchCallList *Batch) override;
    void BatchAddDone(IBatchCall &Call) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchModDone(IBatchCall &Call) override;
    void BatchDel(IBatchCallList *Batch) override;
    void ChangeInDB() override;
    void Assign(const TRQObject &Template) override;
    void DelInDB() override;
    QString GetLogClassName() const override { return QStringLiteral("campaign"); }
    // Saved only when nothing raised.
    void SaveToDB(bool Reset) override;
    using TRQObject::SaveToDB;
    void SetSaved() override;
    // Changes of table formats, campaign contact-data windows and their key lines, reasons, feedbacks and
    // treatments do not mark the campaign (their windows save them); any other child change does. Lists
    // of those objects must not name the campaign their owner.
    void SetChildChanged(TRQObject *Child = nullptr) override;

    // CampaignChangeStatus2 with the status text; an own batch ("v1/batch") raises its failure.
    void ChangeStatus(IBatchCallList *Batch);
    // The new keys added (CampaignUdataAdd2), the removed ones taken out (CampaignUdataDel2). An own batch
    // runs as one transaction whose failure raises "Failed to add the udata key %s. (%s)" or "Failed to
    // remove the udata key %s. (%s)" for the key of the failing call.
    void SaveUdataKeys(IBatchCallList *Batch);
    // The new sub areas connected, the removed ones disconnected (class "domain"); an own batch runs as one
    // transaction.
    void SaveSubAreas(IBatchCallList *Batch);
    // After an add: sub areas and keys each in a transaction of their own, then the table formats.
    void SaveSubObjects();
    // The priority schedule of a campaign just added, in a batch of its own ("v1/batch") whose failure raises.
    void SavePrioSchedule();
    // Sub areas and keys into the batch.
    void BatchSaveSubObjects(IBatchCallList *Batch);
    // Each table format that is not saved saves itself; the deleted ones are freed afterwards.
    void SaveTableFormats();

protected:
    friend class TCampaignList;
    void SaveUdataKeys(IBatchCallList *Batch, TCampaignSaveCalls &Calls);
    void SaveSubAreas(IBatchCallList *Batch, TCampaignSaveCalls &Calls);
    void ChangeStatus(IBatchCallList *Batch, TCampaignSaveCalls &Calls);
    // Queues CampaignChange when the campaign's own values or programmed changes changed, then the status
    // and the sub objects; the settle entry last.
    void QueueModification(IBatchCallList *Batch, TCampaignSaveCalls &Calls);
    void BatchSaveSubObjects(IBatchCallList *Batch, TCampaignSaveCalls &Calls);
    // Settles what the calls of one save achieved: the entries of the calls that succeeded, the flags of
    // the main calls, the table formats (SaveFormats) and the campaign's state from what is still pending.
    void Settle(const IBatchCallList &Batch, const TCampaignSaveCalls &Calls, bool Adding, bool SaveFormats);
    // The entries of the calls that succeeded: connections and keys saved, disconnections and removed keys
    // taken out.
    void SettleEntries(const IBatchCallList &Batch, const TCampaignSaveCalls &Calls);
    // An unnamed entry of the batch, run after the calls' results are in, that settles them.
    void AddSettleEntry(IBatchCallList *Batch, const TCampaignSaveCalls &Calls, bool Adding, bool SaveFormats,
                        bool EntriesOnly = false);
    // The batch and transaction modes carry no codes of their own per call: keys whose adds read as done
    // are checked against the server's keys (CampaignUdataGet2), and those it lacks are taken out.
    void VerifyAddedKeys(const IBatchCallList &Batch, const TCampaignSaveCalls &Calls);
    // CampaignCopy, then what the copy has pending, in one transaction.
    void AddCopy();

private:
    QVariantList ValueParams() const;
    QVariantList AddParams() const;
    QVariantList ChangeParams() const;
    void RunOwnBatch(IBatchCallList &Batch, TBatchMode Mode, const QString &Function);
    void SyncKeyList();
    void ForgetKeys();
    void FreeTableFormats();
    void ClearSubAreas();
    void LeaveSubAreaLists();
    bool EntriesPending() const { return !FSubAreas.IsSaved() || !FKeys.IsSaved(); }

    TCampaignList *FOwnerList = nullptr;
    int FCampaignStatus = csStopped;
    bool FStatusChanged = false;
    int FDistribution = 1;
    bool FAllowDuplicatePhone = false;
    std::unique_ptr<TService> FService;
    int FPrio = 7;
    int FWeightFactor = 10;
    QString FSkillComb = QStringLiteral("{}");
    TDateTime FInitialStartTime = DateTimeNotSet;
    TDateTime FTerminationTime = DateTimeNotSet;
    QString FDialerLocationId = QStringLiteral("0");
    int FMaxSilentCallRate = 0;
    int FNoAnswerDelay = 30;
    int FOverDialingRate = 0;
    bool FPCROtherCampaignsAllowed = false;
    int FReestablishLaterMinutes = 1500;
    bool FPCREscalationEnabled = false;
    int FPCREscalationDelay = 5;
    bool FIntermissionEnabled = true;
    TDateTime FIntermissionStart = 1260.0 / 1440.0;
    TDateTime FIntermissionStop = 479.0 / 1440.0;
    bool FIntermissionPCR = false;
    TANum *FCallerId = nullptr;
    TCSChangeList FChanges{this};
    bool FChangesChanged = false;
    TRelationList FSubAreas{this};
    TRelationList FKeys{this};
    TUdataList FKeyList; // the current keys, in step with FKeys (not owning)
    bool FKeysLoaded = false;
    std::unique_ptr<TRQObjectList> FTableFormats;
    std::unique_ptr<TPrioSchedule> FPrioSchedule;
    TCampaign *FCopySource = nullptr;
    QString FCopySourceName;
    TCampaignSaveCalls FLastSave; // the calls BatchAdd or BatchMod queued last
    TRQObjectList FSelf; // this campaign alone: the look-up list of its own sub-area read
};

// The campaigns of one organisation area (sorted by display name, not owned: the window that loads the
// list frees it with FreeAll) with the catalogues the campaign windows need.
class TCampaignList : public TRQObjectList
{
public:
    // Loads the area's campaign contact-data keys, display numbers, campaigns and their sub-area
    // connections into Batch, which the caller executes, or into an own batch ("v1/batch") executed at once.
    // UdataKeys (all contact-data keys of the system) is the caller's.
    TCampaignList(TOrgArea *OrgArea, IBatchCallList *Batch, TUdataList *UdataKeys);
    // Frees the searchable keys list, the locations, the campaign contact-data keys and the display
    // numbers; never the campaigns nor the caller's keys.
    ~TCampaignList() override;
    QString ClassName() const override { return QStringLiteral("TCampaignList"); }

    TOrgArea *OrgArea() const { return FOrgArea; }
    TCampaign *GetCampaign(int Index) const { return static_cast<TCampaign *>(GetRQObject(Index)); }
    TCampaign *FindCampaign(const QString &Key) const;
    TCampaignUdataList *CampaignUdata() const { return FCampaignUdata.get(); }
    TUdataList *UdataKeys() const { return FUdataKeys; }
    TANumList *DisplayNumbers() const { return FDisplayNumbers.get(); }
    // A key by key name: first among the campaign keys, then among all keys; null.
    TUdata *FindUdataKey(const QString &Key) const;

    // The rows of a CampaignGet reply: one saved campaign each (see TCampaign::ReadRow).
    void LoadRow(const IBatchCall &Call);
    // The area's searchable keys (CampaignSearchableUdataInOrgAreaGet2 in an own "v1/batch"), read on first
    // use; the keys are the campaign keys'.
    TRQObjectList &GetSearchableKeys();
    // The area's IVR locations (a location list of kind "ivr", owned), read on first use in a batch of
    // their own.
    TLocationBaseList &GetLocations();

    // The 28 columns CampaignGet must give to a list.
    static const QStringList &RowColumns();

private:
    TOrgArea *FOrgArea;
    TUdataList *FUdataKeys;
    std::unique_ptr<TCampaignUdataList> FCampaignUdata;
    std::unique_ptr<TANumList> FDisplayNumbers;
    std::unique_ptr<TRQObjectList> FSearchableKeys;
    std::unique_ptr<TLocationBaseList> FLocations;
};

// An agent of an area that holds personal campaign records, with the campaigns in which it holds them.
class TCampaignAgent : public TAgentBase
{
public:
    TCampaignAgent(const QString &AgentName = QString(), TOrgArea *OrgArea = nullptr,
                   const QString &FirstName = QString(), const QString &LastName = QString());
    QString ClassName() const override { return QStringLiteral("TCampaignAgent"); }
    // The campaigns (shared with a TCampaignList).
    TRQObjectList &Campaigns() { return FCampaigns; }
    const TRQObjectList &Campaigns() const { return FCampaigns; }

private:
    TRQObjectList FCampaigns;
};

// The agents of an area with personal campaign records (owned), read at once
// (OutboundCampaignGetAgentsWithPCR). A campaign a row names that the campaign list lacks is made there:
// saved (it exists on the server) and without an organisation area, so nothing ever sends it.
class TCampaignAgentList : public TRQObjectList
{
public:
    TCampaignAgentList(TOrgArea *OrgArea, TCampaignList *Campaigns);
    QString ClassName() const override { return QStringLiteral("TCampaignAgentList"); }
    TCampaignAgent *GetAgent(int Index) const { return static_cast<TCampaignAgent *>(GetRQObject(Index)); }
    TCampaignAgent *FindAgent(const QString &Key) const;
    TCampaignList *CampaignList() const { return FCampaigns; }
    TOrgArea *OrgArea() const { return FOrgArea; }

private:
    TOrgArea *FOrgArea;
    TCampaignList *FCampaigns;
};
