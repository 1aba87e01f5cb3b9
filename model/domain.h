// Queues (domains on the server): the contacts of one service in one
// organisation area wait in a queue until an agent takes them. A queue has a
// priority, a weight factor, two waiting-time thresholds (seconds; minutes for
// e-mail queues in the editors), sort and agent-selection algorithms, an
// announcement type, the skill combination an agent needs, its sub-areas (a
// relation: each entry keeps its own state), a task type and a display
// number. An incoming and an outgoing call queue may be paired: the outgoing
// side then shows the incoming side's priority, weight factor and display
// number. Read with DomainGet, written with DomainAdd/DomainChange/
// DomainMarkAsDeletedHarnel on the REST road.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"
#include "groupskill.h"
#include "objectsubarealist.h"
#include "relationlist.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class IProviderDataSet;
class TOrgArea;
class TRowSet;
class TService;
class TServicesList;
class TSubArea;
struct TSyntaxErrorInfo;

// 0 "none", 1 "flash", 2 "dialogue".
const QStringList &AnnounceTypeNames();
// The contact source types of a queue; the number is the position ("outboundSms" is 10).
const QStringList &DomainContactSourceTypeNames();
// The number of a name; -1 for a name outside the table.
int AnnounceTypeFromName(const QString &Name);
int DomainContactSourceTypeFromName(const QString &Name);
// The name of a number; "" outside the table.
QString AnnounceTypeName(int Number);
QString DomainContactSourceTypeName(int Number);

class TBasicDomain : public TRQObject, public IServiceOwner
{
public:
    TBasicDomain(const QString &Key = QString(), TOrgArea *OrgArea = nullptr,
                 const QString &GuiName = QString(), bool AsNew = true);

    QString GetLogClassName() const override { return QStringLiteral("domain"); }
    QString GetCategory() const override;

    // Reads the base fields of a DomainGet row (columns by name); names outside their tables give -1 and
    // the text read is kept to be sent back.
    void ReadBaseFields(const TRowSet &Rows, int Row);

    virtual int GetPrio() const;
    virtual int GetWeightFactor() const { return FWeightFactor; }
    virtual void SetAnnounceType(int Type);
    virtual void SetPrio(int Prio);
    virtual void SetWeightFactor(int Factor);
    void SetSortAlg(const QString &Name) { SetStringField(Name, FSortAlg); }

    int AnnounceType() const { return FAnnounceType; }
    // The name sent for the announcement type: the table's name, or the text it was read with.
    QString AnnounceTypeText() const;
    int Prio() const { return FPrio; }
    QString SortAlg() const { return FSortAlg; }
    QString AgentAlgField() const { return FAgentAlg; }
    int ContactSourceType() const { return FContactSourceType; }
    QString ContactSourceTypeText() const;
    void SetContactSourceType(int Type) { FContactSourceType = Type; }

    // Shown values: minutes for an e-mail queue (stored seconds / 60), else the stored value.
    int GetThreshold1() const;
    int GetThreshold2() const;
    void SetThreshold1(int Value);
    void SetThreshold2(int Value);
    int StoredThreshold1() const { return FThreshold1; }
    int StoredThreshold2() const { return FThreshold2; }
    // 525600 (a year in minutes) for an e-mail queue, else 86400 (a day in seconds).
    int MaxThreshold() const;

    // The queue's service (not owned); may be null.
    TService *Service() const override { return FService; }
    bool IsEmail() const;
    bool IsPull() const;
    // The service's icon; -1 without a service.
    int GetIcon() const;

protected:
    QString FAgentAlg = QStringLiteral("none");
    int FAnnounceType = 0;
    QString FAnnounceText;
    int FPrio = 5;
    QString FSortAlg;
    int FThreshold1 = 0;
    int FThreshold2 = 0;
    int FWeightFactor = 10;
    TService *FService = nullptr;
    int FContactSourceType = 0;
    QString FContactSourceText;
};

class TDomainBase : public TBasicDomain
{
public:
    using TBasicDomain::TBasicDomain;
    virtual QString GetSkillCombText() const { return QStringLiteral("{}"); }
    // 1 to 9 (a text that is not a number reads 0).
    static bool ValidPrio(const QString &Text);
    // Above 0 (a text that is not a number reads -1).
    static bool ValidThreshold(const QString &Text);
};

class TDomain : public TDomainBase
{
public:
    TDomain(const QString &Key = QString(), TOrgArea *OrgArea = nullptr, const QString &GuiName = QString(),
            bool AsNew = true);
    // Takes the queue out of its sub-areas' queue lists and out of its partner.
    ~TDomain() override;
    TDomain(const TDomain &) = delete;
    TDomain &operator=(const TDomain &) = delete;

    // 4 to 16 characters of 0-9, A-Z, _, a-z.
    static bool ValidDBName(const QString &Name);
    static bool ValidDBName(const QString &Name, QString &Err);
    static bool ValidDBName(const QString &Name, TSyntaxErrorInfo &Err);

    TGroupSkillList &SkillComb() { return *FSkillComb; }
    const TGroupSkillList &SkillComb() const { return *FSkillComb; }
    // Replaces the combination (owned).
    void SetSkillComb(TGroupSkillList *Comb);
    QString GetSkillCombText() const override;
    void SetSkillCombType(int Logic);
    // A stored combination the parser refused: its message (empty when it was read), and the stored text,
    // which a save keeps until a combination is set or edited.
    QString SkillCombError() const { return FSkillCombError; }
    void ForgetUnreadSkillComb();

    // Sub-areas (TSubArea, not owned), each entry with its own state.
    TRelationList &SubAreas() { return FSubAreas; }
    const TRelationList &SubAreas() const { return FSubAreas; }
    bool HasSubArea(const TSubArea *SubArea) const;
    // A new entry (to be connected) unless present; the queue joins the sub-area's queue list.
    void AddSubArea(TSubArea *SubArea);
    // A saved entry (read from the server); the queue joins the sub-area's queue list.
    void AddLoadedSubArea(TSubArea *SubArea);
    // Writes the changed sub-area connections in one transaction; tolerated failures as lines.
    QString SaveSubAreasToDB();

    // AObjectCheckExistance: a queue of this key name or display name exists (the server may give both
    // back); raises ERQDatabaseException (operation "NameIsInDB") on failure.
    bool NameIsInDB();

    bool IsIncomingCall() const;
    bool IsOutgoingCall() const;
    bool UsesCollaboratingDomain() const;

    int GetPrio() const override;
    int GetWeightFactor() const override;
    void SetPrio(int Prio) override;
    void SetWeightFactor(int Factor) override;
    int GetDisplayNumber() const;
    int DisplayNumber() const { return FDisplayNumber; }
    void SetDisplayNumber(int Value);

    QString GetAgentAlg() const;
    void SetAgentAlg(const QString &Name) { SetStringField(Name, FAgentAlg); }
    QString InquiryInfoText() const { return FInquiryInfoText; }
    void SetInquiryInfoText(const QString &Text) { SetStringField(Text, FInquiryInfoText); }
    QString ErrandId() const { return FErrandId; }
    void SetErrandId(const QString &Text) { SetStringField(Text, FErrandId); }
    int MaxQueued() const { return FMaxQueued; }
    void SetMaxQueued(int Value);
    int DialerBorrowThreshold() const { return FDialerBorrowThreshold; }
    int DialerReturnThreshold() const { return FDialerReturnThreshold; }
    void SetDialerBorrowThreshold(int Value);
    void SetDialerReturnThreshold(int Value);
    bool InquiryShow() const { return FInquiryShow; }
    void SetInquiryShow(bool Flag);
    void SetService(TService *Service);
    bool DialerThresholdsValid() const;

    QString CollaboratingDomainName() const { return FCollaboratingDomainName; }
    TDomain *CollaboratingDomain() const { return FCollaboratingDomain; }
    TDomain *PairedDomain() const { return FPairedDomain; }
    bool CollaborationChanged() const { return FCollaborationChanged; }
    void SetCollaboratingDomain(TDomain *Partner);
    // Partner and paired queue as read (LinkCollaboratingDomains); nobody is told.
    void LinkPartner(TDomain *Partner);
    void ForgetPaired() { FPairedDomain = nullptr; }
    void SetCollaborationChanged(bool Value) { FCollaborationChanged = Value; }

    // Reads the full row of DomainGet (the service found by the caller).
    void ReadFullFields(const TRowSet &Rows, int Row, TService *Service);

    void Assign(const TRQObject &Template) override;

    // The queues this save appended to the batch (a list save keeps it, so no queue is appended twice).
    void SetAppendedSet(QSet<TRQObject *> *Set) { FAppended = Set; }
    // Nothing when this save appended the queue already (with its partner).
    void BatchSaveToDB(IBatchCallList *Batch) override;
    void BatchAdd(IBatchCallList *Batch) override;
    void BatchAddDone(IBatchCall &Call) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;
    // The lines of the sub-area connects a successful add could not make (kept for the editor).
    QString ConnectMessages() const { return FConnectMessages; }

private:
    QVariantList WriteParams() const;
    void AppendSave(TDomain *Other, IBatchCallList *Batch);
    bool Appended(TRQObject *Obj) const { return FAppended && FAppended->contains(Obj); }
    void MarkAppended(TRQObject *Obj)
    {
        if (FAppended)
            FAppended->insert(Obj);
    }
    // Connects and disconnects the entries by state; Lines gets the tolerated failures.
    void WalkSubAreas(QStringList &Lines);

    std::unique_ptr<TGroupSkillList> FSkillComb;
    QString FSkillCombError;
    QString FUnreadSkillComb;
    TRelationList FSubAreas;
    int FMaxQueued = -1;
    QString FCollaboratingDomainName;
    TDomain *FCollaboratingDomain = nullptr;
    TDomain *FPairedDomain = nullptr;
    bool FCollaborationChanged = false;
    bool FInquiryShow = true;
    QString FInquiryInfoText;
    int FDialerBorrowThreshold = -1;
    int FDialerReturnThreshold = 0;
    QString FErrandId;
    int FDisplayNumber = 0;
    QSet<TRQObject *> *FAppended = nullptr;
    QString FConnectMessages;
};

class TDomainList : public TRQObjectList
{
public:
    TDomainList();
    // Frees the services and the combination; empties the area's pseudo sub-areas' group and skill lists.
    // The queues are freed by whoever loaded the list (FreeObjects).
    ~TDomainList() override;

    static TDomainList *CreateForOrgArea(TOrgArea *OrgArea);
    static TDomainList *CreateForMedia(TOrgArea *OrgArea, const QString &DirectionName,
                                       const QString &MediaName);
    // The queues of each area in turn (services from the server); no current area afterwards.
    static TDomainList *CreateForOrgAreas(const QList<TOrgArea *> &Areas);
    // The queues the agent serves (ADomainGetByAgent), as plain queues with the defaults; the agent's area.
    static TDomainList *CreateFromAgent(TRQObject *Agent);

    TOrgArea *OrgArea() const { return FOrgArea; }
    void SetOrgArea(TOrgArea *Area) { FOrgArea = Area; }
    TDomain *GetItem(int Index) const { return static_cast<TDomain *>(GetRQObject(Index)); }
    TDomain *FindDomain(const QString &Key) const;

    // The services (made from the server when there are none).
    TServicesList &GetServices();
    // Takes the services (owned).
    void SetServices(TServicesList *Services);
    TGroupSkillList *SkillComb() const { return FSkillComb.get(); }

    // Frees the queues, the combination and the services, then reads all of the area.
    void LoadForOrgArea(TOrgArea *OrgArea);
    // Frees the queues; reads again when there are services.
    void Reload(TOrgArea *OrgArea);
    // DomainGet (mode 1 in an own batch when none is given); all saved afterwards.
    void LoadFromDB(IBatchCallList *Batch = nullptr);
    void ReadDomains(const IBatchCall &Call);
    void LoadSubAreas(TOrgArea *OrgArea);
    void LinkCollaboratingDomains();
    void CollectWithoutSubArea(TRQObjectList &List) const;
    void RemoveCampaignDomains();
    // New queues first (for an unsorted list).
    void NewFirst();
    // Pairing changes first, then each queue's save; every queue appended once. Own batch: mode 0.
    void BatchSaveToDB(IBatchCallList *Batch = nullptr) override;
    // The error of the last failed read (empty after a good one).
    QString ReadError() const { return FReadError; }

private:
    void FreeDomains();
    TOrgArea *FOrgArea = nullptr;
    std::unique_ptr<TServicesList> FServices;
    std::unique_ptr<TGroupSkillList> FSkillComb;
    QString FReadError;
};

class TDynamicDomain : public TDomainBase
{
public:
    using TDomainBase::TDomainBase;
    // The base fields of the row, the service, agent algorithm "none" and dynamic_domain.
    static TDynamicDomain *CreateFromDataSet(const TRowSet &Rows, int Row, TService *Service);
    QString DynamicDomain() const { return FDynamicDomain; }
    QString GetLogClassName() const override { return QStringLiteral("dynamicDomain"); }
    // DomainChange with the fixed values of a dynamic queue; nothing when the queue is unchanged.
    void BatchMod(IBatchCallList *Batch) override;
    // The same call in a batch of its own (the grid's save without a batch); a failure raises.
    void ChangeInDB() override;
    void SetService(TService *Service) { FService = Service; }

private:
    QString FDynamicDomain;
};

class TDynamicDomainList : public TRQObjectList
{
public:
    // Services from the server (without inquiry), then CreateFromDB.
    TDynamicDomainList();
    ~TDynamicDomainList() override;
    TDynamicDomainList(const TDynamicDomainList &) = delete;
    TDynamicDomainList &operator=(const TDynamicDomainList &) = delete;
    TDynamicDomain *GetItem(int Index) const { return static_cast<TDynamicDomain *>(GetRQObject(Index)); }
    // Frees the queues and reads them again (ADomainGetDynamic); rows of unknown services are skipped.
    void CreateFromDB();

private:
    std::unique_ptr<TServicesList> FServices;
};

// The queues of an area as a provider dataset (ADomainGet) for the caller to read and close.
IProviderDataSet &GetDomainCDS(TOrgArea *OrgArea);

// The names of the queues' sort algorithms, in server order (AGetAllTypeSortAlg).
class TDomainSortAlgList : public QStringList
{
public:
    static TDomainSortAlgList CreateFromDB();
};

// The names of the agent-selection algorithms, in server order (AGetAllTypeAgentAlg).
class TDomainAgentAlgList : public QStringList
{
public:
    static TDomainAgentAlgList CreateFromDB();
};
