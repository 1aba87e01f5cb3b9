/*
 * Models the objects of a dialog flow and the outlets that link them, and loads and saves both.
 * Static tables give each object type its procedure names and default outlets. Outlets and timers
 * are read on first use; a TFlowReadScope around such a read restores the object's earlier status,
 * because the reply handlers mark it saved. Saving a new object queues its insert, then the calls
 * of its outlets and timers, then a nameless marker. The done handlers note that the object's own
 * row is stored, and the marker settles the final status from the children.
 */
#include "flowobject.h"

#include "accessnumber.h"

#include "base/exceptions.h"
#include "base/logger.h"
#include "connection/vqconnection.h"
#include "dialogflow.h"
#include "model/modelsession.h"

#include <QHash>

namespace {

// FlowObjectTypeInfo indexes this table with TypeId - 1, so the rows must run from id 1 upwards
// without gaps: id 9 takes TypeTable[8], the menu row. A new type goes at the end, together with a
// higher FlowObjectTypeCount.
const TFlowObjectTypeInfo TypeTable[FlowObjectTypeCount] = {
    {1, "TStartObject", "Start", "Start object", "RQGetStartObjects_3", "RQUpdStartObjects", true, false},
    {2, "TDropObject", "Drop", "Drop object", "RQGetDropObjects_2", "RQUpdDropObjects_2", true, false},
    {3, "TGosubObject", "Gosub", "Gosub object", "RQGetGosubObjects_2", "RQUpdGosubObjects_3", false, false},
    {4, "TGotoObject", "Goto", "Goto object", "RQGetGotoObjects_2", "RQUpdGotoObjects_3", false, false},
    {5, "TSwitchObject", "Switch", "Switch object", "RQGetSwitchObjects_3", "RQUpdSwitchObjects_3", false,
     false},
    {6, "TCounterObject", "Counter", "Counter object", "RQGetCounterObjects_2", "RQUpdCounterObjects_2",
     false, true},
    {7, "TParameterObject", "Parameter", "Parameter object", "RQGetParameterObjects_2",
     "RQUpdParameterObjects_2", false, true},
    {8, "TPhraseObject", "Phrase", "Phrase object", "RQGetPhraseObjects_3", "RQUpdPhraseObjects_4", false,
     false},
    {9, "TMenuObject", "Menu", "Menu object", "RQGetMenuObjects_4", "RQUpdMenuObjects_5", true, true},
    {10, "TInputObject", "Input", "Input object", "RQGetInputObjects_3", "RQUpdInputObjects_4", true, false},
    {11, "TRoutingObject", "Routing", "Routing object", "RQGetRoutingObjects_2", "RQUpdRoutingObjects_2",
     true, false},
    {12, "TDelayObject", "Delay", "Delay object", "RQGetDelayObjects_3", "RQUpdDelayObjects_3", true, false},
    {13, "TQueryObject", "Query", "Query object", "RQGetQueryObjects_3", "RQUpdQueryObjects_3", true, false},
    {14, "TReturnObject", "Return", "Return object", "RQGetDialogObjects_4", "RQUpdReturnObjects", false,
     false},
    {15, "TAssignmentObject", "Assignment", "Assignment object", "RQGetDialogObjects_4",
     "RQUpdAssignmentObjects", false, false},
    {16, "TPercentObject", "Percentage", "Percentage object", "RQGetDialogObjects_4",
     "RQUpdPercentageObjects", false, true},
    {17, "TCustomerObject", "Customer", "Customer object", "RQGetCustomerObjects_2", "RQUpdCustomerObjects_2",
     true, false},
};

// The static inside the function is built on the first call, so a class can register during the
// static initialisation of another source file, whatever order those run in.
QHash<int, TFlowObjectMaker> &Makers()
{
    static QHash<int, TFlowObjectMaker> makers;
    return makers;
}

// Call parameters are a flat list of alternating names and values, which is why callers can append
// further pairs with +. These two pairs identify one object within its flow.
QVariantList ObjectKey(int FlowId, int ObjectId)
{
    return {QStringLiteral("DialogFlowId"), FlowId, QStringLiteral("DialogObjectId"), ObjectId};
}

const QString NextOutlet = QStringLiteral("Next outlet");

} // namespace

// An id outside the table gives null. The callers below then take the type as having no IVR
// statistics and no addable outlets, and fall back to FTypeName for its name.
const TFlowObjectTypeInfo *FlowObjectTypeInfo(int TypeId)
{
    if (TypeId < 1 || TypeId > FlowObjectTypeCount)
        return nullptr;
    return &TypeTable[TypeId - 1];
}

QString ParameterDefaultOutletName()
{
    return QStringLiteral("Default");
}

// The order of the names matters, because numbered turns positions into outlet ids starting at 1:
// a start object gets Open 1, Closed 2 and Error 3. OutletTypeText relies on the same ids, so the
// two functions have to change together.
QList<TDefaultOutlet> DefaultOutletsOfType(int TypeId)
{
    auto numbered = [](const QStringList &names) {
        QList<TDefaultOutlet> list;
        for (int i = 0; i < names.size(); ++i)
            list.append({i + 1, names[i]});
        return list;
    };
    switch (TypeId) {
    case fotStart:
        return numbered({QStringLiteral("Open"), QStringLiteral("Closed"), QStringLiteral("Error")});
    case fotGosub:
        return numbered({QStringLiteral("Gosub outlet"), NextOutlet});
    case fotSwitch:
        return numbered({QStringLiteral("Open"), QStringLiteral("Closed")});
    case fotParameter:
        return {{1, NextOutlet}, {0, ParameterDefaultOutletName()}};
    case fotMenu:
        return {{1001, QStringLiteral("Invalid")},
                {1002, QStringLiteral("Timeout")},
                {1003, QStringLiteral("Disabled")}};
    case fotInput:
        return numbered({QStringLiteral("Invalid"), QStringLiteral("Timeout"), NextOutlet});
    case fotRouting:
        return numbered({QStringLiteral("Connect"), QStringLiteral("Wait"), QStringLiteral("Abort"),
                         QStringLiteral("Error"), QStringLiteral("Failed"), QStringLiteral("Continue")});
    case fotQuery:
        return numbered({QStringLiteral("OK"), QStringLiteral("Error")});
    case fotCounter:
    case fotPercent:
    case fotGoto:
    case fotPhrase:
    case fotDelay:
    case fotReturn:
    case fotAssignment:
    case fotCustomer:
        return numbered({NextOutlet});
    default:
        return {};
    }
}

// The texts are found at outlet id minus one: outlet 2 of an input object gives "Timeout_next".
// Its outlet 3 lies beyond the two texts listed and falls through to "Next", as do the outlets of
// types that have no entry, such as the menu.
QString OutletTypeText(int OwnerTypeId, int OutletId)
{
    static const QHash<int, QStringList> texts = {
        {fotStart, {QStringLiteral("Ok_next"), QStringLiteral("Closed_next"), QStringLiteral("Error_next")}},
        {fotGosub, {QStringLiteral("Gosub_next")}},
        {fotSwitch, {QStringLiteral("Outlet1_next"), QStringLiteral("Outlet2_next")}},
        {fotInput, {QStringLiteral("Invalid_next"), QStringLiteral("Timeout_next")}},
        {fotRouting,
         {QStringLiteral("Connect_next"), QStringLiteral("Wait_next"), QStringLiteral("Abort_next"),
          QStringLiteral("Error_next"), QStringLiteral("Failed_next"), QStringLiteral("Continue_next")}},
        {fotQuery, {QStringLiteral("Ok_next"), QStringLiteral("Error_next")}},
    };
    if (OwnerTypeId == fotParameter && OutletId == 0)
        return QStringLiteral("Default_next");
    const auto it = texts.constFind(OwnerTypeId);
    if (it != texts.constEnd() && OutletId >= 1 && OutletId <= it->size())
        return it->at(OutletId - 1);
    return QStringLiteral("Next");
}

// Registering a type id again replaces the earlier maker.
void RegisterFlowObjectClass(int TypeId, TFlowObjectMaker Maker)
{
    Makers().insert(TypeId, std::move(Maker));
}

// An unregistered type gives a default-constructed maker, so the result has to be tested before
// use.
TFlowObjectMaker FlowObjectClass(int TypeId)
{
    return Makers().value(TypeId);
}

// --- TOutlet ---

TOutlet::TOutlet(const QString &IdText, const QString &Name) : TXKQObject(QString(), IdText, Name)
{
}

// Sets the numeric id besides the text key. The default exit of a parameter object is built
// through the constructor instead, because its key is not its number.
TOutlet *TOutlet::CreateById(int Id, const QString &Name)
{
    auto *outlet = new TOutlet(QString::number(Id), Name);
    outlet->SetId(Id);
    return outlet;
}

TOutlet::~TOutlet()
{
    TRQObjectList::FreeAll(FTimers);
}

void TOutlet::SetDescription(const QString &Text)
{
    SetStringField(Text, FDescription);
}

// FTargetChanged is kept apart from the general changed status because BatchMod sends the outlet's
// row only when it is set. Code that loads or creates outlets assigns FTarget directly, so that
// neither mark is made. Setting the same target again changes nothing and causes no save.
void TOutlet::SetTarget(TFlowObject *Target)
{
    if (Target == FTarget)
        return;
    FTarget = Target;
    SetChanged();
    FTargetChanged = true;
}

// A missing target, or one that belongs to no flow, is written as flow 0 and object 0.
void TOutlet::GetTargetParams(int &NextFlowId, int &NextObjectId, QString &OutletType) const
{
    if (FTarget && FTarget->Flow()) {
        NextFlowId = FTarget->FlowId();
        NextObjectId = FTarget->Id();
    } else {
        NextFlowId = 0;
        NextObjectId = 0;
    }
    OutletType = OutletTypeText(FObject ? FObject->TypeId() : 0, Id());
}

// A non-null target does not prove a connection: fresh outlets, and loaded ones whose target was
// not found, point at the flow list's placeholder. An outlet without an owner object counts as
// disconnected too.
bool TOutlet::IsDisconnected(const TOutlet *Outlet)
{
    if (!Outlet || !Outlet->FTarget || !Outlet->FObject)
        return true;
    const TDialogFlowList *list = Outlet->FObject->FlowList();
    return (list && Outlet->FTarget == list->Placeholder()) || Outlet->FTarget->TypeId() == fotPlaceholder;
}

// Follows a single Goto, through its first outlet. The result can be null or another Goto, and
// asking for the outlets may itself read them from the server.
TFlowObject *TOutlet::GetGotoTarget() const
{
    if (!FTarget || FTarget->TypeId() != fotGoto)
        return nullptr;
    TOutletList *outlets = FTarget->GetOutlets();
    if (!outlets || outlets->Count() == 0)
        return nullptr;
    return outlets->GetItem(0)->Target();
}

bool TOutlet::CanBeDeleted() const
{
    // The default exit of a parameter object is fixed, so it is ruled out before the type is asked
    // whether its outlets may vary.
    if (DBName() == ParameterDefaultOutletKey)
        return false;
    return FObject && FObject->CanAddOutlets();
}

TCronList *TOutlet::GetTimers()
{
    // Once created, the list is returned as it is. An outlet without an owner object has nowhere
    // to take timers from and gives null.
    if (FTimers || !FObject)
        return FTimers;
    FTimers = new TCronList();
    FObject->SetHasCron(false);
    if (FObject->TypeId() != fotMenu)
        throw ERQException(
            ClassName(), QStringLiteral("GetTimers"),
            QStringLiteral("Flow object type %1 has no outlet Cron action type.").arg(FObject->ClassName()),
            this);
    // Moves this outlet's timers out of the object's own list, which is read first if need be.
    // Each timer is then held, and saved, in one place only.
    FObject->CollectTimers(this, catMenuOutlet, FTimers);
    FTimers->SetOwner(this);
    return FTimers;
}

// A timer list that was never requested cannot hold unsaved changes, so null counts as saved.
bool TOutlet::IsFullySaved() const
{
    return (IsSaved() || IsRemoved()) && (!FTimers || FTimers->AllSaved());
}

QString TOutlet::GetDisplayText() const
{
    QString text;
    // A target in another flow is shown in full, such as 12.3 "Main.Menu", and one in the same
    // flow as .3 ".Menu". Both names go into one arg call, so a "%4" inside the flow name is not
    // taken for a place marker.
    if (FTarget && FTarget->Flow() && FTarget->FlowId() != 0) {
        if (FObject && FTarget->Flow() != FObject->Flow())
            text = QStringLiteral("%1.%2 \"%3.%4\"")
                       .arg(FTarget->FlowId())
                       .arg(FTarget->Id())
                       .arg(FTarget->Flow()->GuiName(), FTarget->GuiName());
        else
            text = QStringLiteral(".%1 \".%2\"").arg(FTarget->Id()).arg(FTarget->GuiName());
    }
    AppendPart(text, QStringLiteral(" - "), QString(), FDescription);
    return text;
}

void TOutlet::SetOwner(TRQObject *Value)
{
    TXKQObject::SetOwner(Value);
    // FObject is the typed view of the owner and becomes null when the owner is not a flow object.
    // The ids sent to the server come from it, so an outlet needs its owner before it is saved.
    FObject = dynamic_cast<TFlowObject *>(Value);
}

QString TOutlet::GetCategory() const
{
    return QStringLiteral("Outlet");
}

QString TOutlet::GetLogName() const
{
    return QStringLiteral("%1.%2").arg(Owner() ? Owner()->GetLogName() : QString()).arg(Id());
}

QString TOutlet::GetLogGuiDescription() const
{
    return QStringLiteral("%1.%2").arg(Owner() ? Owner()->GetLogGuiDescription() : QString(), GuiName());
}

void TOutlet::BatchModTimers(IBatchCallList *Batch)
{
    if (FTimers)
        FTimers->BatchSaveToDB(Batch);
}

// Timers that are still unsaved leave the outlet marked as having changed children, so it does not
// pass for saved while part of it is not stored.
void TOutlet::Settle()
{
    if (!FTimers || FTimers->AllSaved())
        SetSaved();
    else
        SetState(TStatus(ssChildChanged));
}

void TOutlet::BatchAdd(IBatchCallList *Batch)
{
    int nextFlow = 0;
    int nextObject = 0;
    QString type;
    GetTargetParams(nextFlow, nextObject, type);
    const int flowId = FObject ? FObject->FlowId() : 0;
    // The insert is queued ahead of the timers' calls, which refer to an outlet that has to exist
    // by then.
    Batch->AddCall(QStringLiteral("RQInsDialogOutlets"),
                   ObjectKey(flowId, GetIdOrZero(FObject)) +
                       QVariantList{QStringLiteral("DialogObjectOutletId"), Id(),
                                    QStringLiteral("NextFlowId"), nextFlow, QStringLiteral("NextObjectId"),
                                    nextObject},
                   QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
    BatchModTimers(Batch);
    // A nameless call serves as a marker: it names no procedure, and its callback looks back over
    // the batch. The outlet is settled only if none of its own calls failed, so a failed insert is
    // not hidden.
    Batch->AddCall(
        QString(), {}, QString(), 0,
        [this](IBatchCall &Call) {
            if (!TFlowObject::HasFailedOwnCall(Call.Batch(), this))
                Settle();
        },
        this);
}

void TOutlet::BatchMod(IBatchCallList *Batch)
{
    BatchModTimers(Batch);
    // With an unchanged target only the timers and the marker are queued, and the marker alone
    // then settles the outlet.
    if (FTargetChanged) {
        int nextFlow = 0;
        int nextObject = 0;
        QString type;
        GetTargetParams(nextFlow, nextObject, type);
        const int flowId = FObject ? FObject->FlowId() : 0;
        Batch->AddCall(QStringLiteral("RQUpdDialogOutlets"),
                       ObjectKey(flowId, GetIdOrZero(FObject)) +
                           QVariantList{QStringLiteral("DialogObjectOutletType"), type,
                                        QStringLiteral("DialogObjectOutletId"), Id(),
                                        QStringLiteral("NextFlowId"), nextFlow,
                                        QStringLiteral("NextObjectId"), nextObject},
                       QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
    }
    Batch->AddCall(
        QString(), {}, QString(), 0,
        [this](IBatchCall &Call) {
            if (!TFlowObject::HasFailedOwnCall(Call.Batch(), this))
                Settle();
        },
        this);
}

void TOutlet::BatchDel(IBatchCallList *Batch)
{
    const int flowId = FObject ? FObject->FlowId() : 0;
    Batch->AddCall(QStringLiteral("RQDelDialogOutlets"),
                   ObjectKey(flowId, GetIdOrZero(FObject)) +
                       QVariantList{QStringLiteral("DialogObjectOutletId"), Id()},
                   QString(), 0, nullptr, this, {140016}, {DBParam::FaultMessage});
}

void TOutlet::BatchAddDone(IBatchCall &Call)
{
    if (!Call.Succeeded())
        return;
    FTargetChanged = false; // the insert carried the target
    if (LogsChanges())
        AddAdminLog(QStringLiteral("new"));
    // Stored; the marker after the timers' calls settles the rest.
    SetState(TStatus(ssChildChanged));
}

void TOutlet::BatchModDone(IBatchCall &Call)
{
    // After a failure FTargetChanged stays set, so the next save sends the target again.
    if (!Call.Succeeded())
        return;
    FTargetChanged = false;
    if (LogsChanges())
        AddAdminLog(QStringLiteral("modify"));
    SetState(TStatus(ssChildChanged));
}

TOutletList::TOutletList()
{
    // Outlets keep the order in which they were added. GetGotoTarget and TFlowObject::BatchAdd
    // depend on this, as both take the first one as the way onward.
    SetSorted(false);
    SetShowMode(smDB);
}

// --- TFlowObject ---

TFlowObject::TFlowObject(int Id, TDialogFlow *Flow, const QString &TypeName, int TypeId)
    : TXKQObject(QString(), QString::number(Id)), FFlow(Flow), FTypeId(TypeId), FTypeName(TypeName)
{
    if (Flow)
        SetOwner(Flow);
}

TFlowObject::~TFlowObject()
{
    TRQObjectList::FreeAll(FOutlets);
    TRQObjectList::FreeAll(FTimers);
    // The access numbers are borrowed from the flow list, so only the list object is deleted here,
    // while outlets and timers go through FreeAll.
    delete FAccessNumbers;
}

int TFlowObject::FlowId() const
{
    return FFlow ? FFlow->Id() : 0;
}

TDialogFlowList *TFlowObject::FlowList() const
{
    return FFlow ? FFlow->List() : nullptr;
}

void TFlowObject::SetDescription(const QString &Text)
{
    SetStringField(Text, FDescription);
}

bool TFlowObject::SupportsIvrStatistics() const
{
    const TFlowObjectTypeInfo *info = FlowObjectTypeInfo(FTypeId);
    return info && info->IvrStatistics;
}

bool TFlowObject::GetIvrStatistics() const
{
    // The type has the last word, because SetFlagsFromRow stores the flag from a server row
    // without checking it against the type.
    return FIvrStatistics && SupportsIvrStatistics();
}

void TFlowObject::SetIvrStatistics(bool Value)
{
    if (!SupportsIvrStatistics() || Value == FIvrStatistics)
        return;
    FIvrStatistics = Value;
    SetChanged();
}

bool TFlowObject::CanAddOutlets() const
{
    const TFlowObjectTypeInfo *info = FlowObjectTypeInfo(FTypeId);
    return info && info->CanAddOutlets;
}

// A new object gets its default outlets locally, while another reads them from the server on the
// first call. LoadOutlets creates the empty list before it asks, so the result is not null even
// when the reply brings nothing.
TOutletList *TFlowObject::GetOutlets()
{
    if (!FOutlets) {
        if (IsNew()) {
            CreateDefaultOutlets(true);
        } else {
            // A read on first use keeps a change made before it (the read marks the object saved).
            const TFlowReadScope reading(*this);
            LoadOutlets(nullptr);
        }
    }
    return FOutlets;
}

// Existing outlets are freed but the list object is kept: pointers to the list stay valid,
// pointers to its outlets do not. Without defaults the list is left empty, ready for
// LoadOutletsOK.
void TFlowObject::CreateDefaultOutlets(bool WithDefaults)
{
    if (FOutlets) {
        FOutlets->FreeObjects();
    } else {
        FOutlets = new TOutletList();
        FOutlets->SetOwner(this);
    }
    if (!WithDefaults)
        return;
    for (const TDefaultOutlet &d : DefaultOutletsOfType(FTypeId)) {
        if (FTypeId == fotParameter && d.Id == 0) {
            // The parameter object's fixed exit: inserted with the object.
            auto *outlet = new TOutlet(ParameterDefaultOutletKey, d.Name);
            // FTarget is set directly because SetTarget would record a change. Unlike
            // AddDefaultOutlet, this branch does not call SetSaved, so the exit still counts as
            // unsaved when the object is stored.
            outlet->FTarget = FlowList() ? FlowList()->Placeholder() : nullptr;
            outlet->SetOwner(this);
            FOutlets->Add(outlet);
            continue;
        }
        AddDefaultOutlet(d.Id, d.Name);
    }
}

// The outlet starts at the placeholder and is marked saved, so it has nothing to write until
// someone gives it a target. SetTarget then marks it changed, which leads to an update and not an
// insert.
TOutlet *TFlowObject::AddDefaultOutlet(int Id, const QString &Name)
{
    if (!FOutlets) {
        FOutlets = new TOutletList();
        FOutlets->SetOwner(this);
    }
    TOutlet *outlet = TOutlet::CreateById(Id, Name);
    outlet->FTarget = FlowList() ? FlowList()->Placeholder() : nullptr;
    outlet->SetSaved();
    outlet->SetOwner(this);
    FOutlets->Add(outlet);
    return outlet;
}

void TFlowObject::AddDefaultOutlets(const QStringList &Names)
{
    for (int i = 0; i < Names.size(); ++i)
        AddDefaultOutlet(i + 1, Names[i]);
}

// The new id is the count plus one: with two outlets present it is 3. This presumes ids that run
// from 1 without gaps.
TOutlet *TFlowObject::AddNextOutlet(const QString &Name)
{
    return AddDefaultOutlet(FOutlets ? FOutlets->Count() + 1 : 1, Name);
}

// Looks only at outlets already loaded and does not fetch them, so an object whose outlets were
// never read reports false.
bool TFlowObject::HasDisconnectedExits() const
{
    if (!FOutlets)
        return false;
    for (int i = 0; i < FOutlets->Count(); ++i) {
        if (FOutlets->GetItem(i)->IsDisconnected())
            return true;
    }
    return false;
}

TFlowObject *TFlowObject::FindTarget(int FlowId, int ObjectId) const
{
    // A target in the object's own flow is looked up there directly, which works without a flow
    // list. Other flows can be reached only through the list, and null means not found.
    if (FFlow && FlowId == FFlow->Id())
        return FFlow->GetObjects()->GetById(ObjectId);
    const TDialogFlowList *list = FlowList();
    return list ? list->FindObject(FlowId, ObjectId) : nullptr;
}

// With a caller's batch the timers arrive only when that batch runs, and the callback holds this
// object's pointer, so the object has to live until then. LoadDetails and LoadOutlets work the
// same way.
void TFlowObject::LoadTimers(IBatchCallList *Batch)
{
    TCallerOrOwnBatch batch(Batch, ClassName(), QStringLiteral("LoadTimers"));
    batch->AddCall(QStringLiteral("RQGetCronJobs_2"), ObjectKey(FlowId(), Id()), QString(), 0,
                   [this](IBatchCall &Call) { ReadTimers(Call); }, this, {}, {DBParam::FaultMessage});
    if (batch.Owned())
        batch->Execute(bmBatch, true);
}

// Starts again from an empty list, dropping timers already held. A new object has nothing on the
// server and keeps the empty list.
void TFlowObject::EnsureTimers()
{
    if (FTimers) {
        FTimers->FreeObjects();
    } else {
        FTimers = new TCronList();
        FTimers->SetOwner(this);
    }
    if (!IsNew()) {
        const TFlowReadScope reading(*this);
        LoadTimers(nullptr);
    }
}

// An empty status set means that nothing was pending before the read, so the object goes back to
// saved; anything else is put back as it was.
void TFlowObject::KeepStatus(TStatus Before)
{
    if (Before == TStatus())
        SetSaved();
    else
        SetState(Before);
}

// Notes the status of object and flow before a read whose handlers end in SetSaved. The read has
// to finish inside the scope, which is why the callers pass a null batch and so have it run at
// once.
TFlowReadScope::TFlowReadScope(TFlowObject &Object)
    : FObject(Object), FBefore(Object.Status()), FFlowSaved(Object.Flow() && Object.Flow()->IsSaved())
{
}

TFlowReadScope::~TFlowReadScope()
{
    // Being in the destructor, this also happens when the read throws. The flow is settled only if
    // it was saved beforehand, so a flow with changes of its own does not lose them.
    FObject.KeepStatus(FBefore);
    if (TDialogFlow *flow = FObject.Flow(); flow && FFlowSaved)
        flow->SettleAfterRead();
}

void TFlowObject::CollectTimers(TRQObject *Outlet, int ActionType, TCronList *List)
{
    if (!FTimers)
        EnsureTimers();
    // ExtractFor takes out one matching timer per turn and null ends the loop. The timers change
    // lists and are not copied.
    while (TCron *cron = FTimers->ExtractFor(Outlet, ActionType))
        List->Add(cron);
}

void TFlowObject::ReadTimers(IBatchCall &Call)
{
    const TRowSet rows = TRowSet::FromCall(Call);
    const QStringList names = {QStringLiteral("cron_job_id"), QStringLiteral("year"),
                               QStringLiteral("month"),       QStringLiteral("day"),
                               QStringLiteral("weekday"),     QStringLiteral("hour"),
                               QStringLiteral("minute"),      QStringLiteral("object_sub_id"),
                               QStringLiteral("action_type"), QStringLiteral("action")};
    QList<int> c;
    for (const QString &n : names)
        c << rows.Column(n);
    // One missing column rejects the whole reply. An empty or rejected reply leaves the present
    // list alone.
    if (rows.HasRows() && !c.contains(-1)) {
        if (FTimers) {
            FTimers->FreeObjects();
        } else {
            FTimers = new TCronList();
            FTimers->SetOwner(this);
        }
        for (int r = 0; r < rows.RowCount(); ++r) {
            // The indices into c follow the order of names above: c[0] is the job id, c[8] the
            // action type and c[7] the sub id. Adding a name in the middle would shift them all.
            TCron *cron = TCron::CreateFromRow(int(rows.Int(r, c[0])), int(rows.Int(r, c[8])),
                                               int(rows.Int(r, c[7])), this);
            cron->SetFieldText(cfYear, rows.Str(r, c[1]));
            cron->SetFieldText(cfMonth, rows.Str(r, c[2]));
            cron->SetFieldText(cfDay, rows.Str(r, c[3]));
            cron->SetFieldText(cfWDay, rows.Str(r, c[4]));
            cron->SetFieldText(cfHour, rows.Str(r, c[5]));
            cron->SetFieldText(cfMinute, rows.Str(r, c[6]));
            cron->SetAction(int(rows.Int(r, c[9])));
            cron->SetSaved();
            FTimers->Add(cron);
        }
    }
    SetSaved();
}

TRQObjectList *TFlowObject::GetAccessNumbers()
{
    if (!FAccessNumbers) {
        FAccessNumbers = new TRQObjectList();
        FAccessNumbers->SetSorted(false);
    }
    TDialogFlowList *flows = FlowList();
    // The selection is made afresh on each call while both flags are set, keeping the numbers that
    // start at exactly this flow and object. The entries still belong to the flow list, so callers
    // must not free them.
    if (FHasAccessNumbers && FFlow && FFlow->HasAccessNumbers() && flows) {
        FAccessNumbers->Clear();
        const TBNumberList &numbers = flows->GetBNumbers();
        for (int i = 0; i < numbers.Count(); ++i) {
            TBNumber *b = numbers.GetItem(i);
            if (b->StartFlowId() == FlowId() && b->StartObjectId() == Id())
                FAccessNumbers->Add(b);
        }
    }
    return FAccessNumbers;
}

// Drops the borrowed pointers before they can dangle. The list object itself stays, since
// IsFullyLoaded only asks whether it exists.
void TFlowObject::ForgetAccessNumbers()
{
    if (FAccessNumbers)
        FAccessNumbers->Clear();
}

bool TFlowObject::HasTimers() const
{
    // FHasCron comes from the object's row and gives an answer before the timers are read; a
    // filled list counts as well.
    return FHasCron || (FTimers && FTimers->Count() > 0);
}

bool TFlowObject::IsFullyLoaded() const
{
    return FOutlets && FAccessNumbers && FTimers;
}

// Outlets or timers that were never loaded cannot have changed, so a null list counts as saved.
// Outlets are asked with IsFullySaved, which covers their own timers too.
bool TFlowObject::ChildrenSaved() const
{
    if (FOutlets) {
        for (int i = 0; i < FOutlets->Count(); ++i) {
            if (!FOutlets->GetItem(i)->IsFullySaved())
                return false;
        }
    }
    return !FTimers || FTimers->AllSaved();
}

// Neither branch keeps a change of the object's own, so this may be called only once its own row
// is stored or was not changed.
void TFlowObject::UpdateFlags()
{
    if (ChildrenSaved())
        SetSaved();
    else
        SetState(TStatus(ssChildChanged));
}

QString TFlowObject::GetDetailsProcName() const
{
    return QStringLiteral("RQGetDialogObjects_4");
}

QString TFlowObject::GetOutletsProcName() const
{
    return QStringLiteral("RQGetObjectOutlets_2");
}

QString TFlowObject::GetTypeName() const
{
    const TFlowObjectTypeInfo *info = FlowObjectTypeInfo(FTypeId);
    return info ? QString::fromLatin1(info->LongName) : FTypeName;
}

QString TFlowObject::GetShortTypeName() const
{
    const TFlowObjectTypeInfo *info = FlowObjectTypeInfo(FTypeId);
    return info ? QString::fromLatin1(info->ShortName) : FTypeName;
}

void TFlowObject::LoadDetails(IBatchCallList *Batch)
{
    TCallerOrOwnBatch batch(Batch, ClassName(), QStringLiteral("LoadDetails"));
    batch->AddCall(GetDetailsProcName(), ObjectKey(FlowId(), Id()), QString(), 0,
                   [this](IBatchCall &Call) { ReadDetailsReply(Call); }, this, {}, {DBParam::FaultMessage});
    if (batch.Owned())
        batch->Execute(bmBatch, true);
}

void TFlowObject::ReadDetailsReply(IBatchCall &Call)
{
    ReadDetails(TRowSet::FromCall(Call), 0);
    // Has to follow ReadDetails, which sets the id and the access number flag that the selection
    // uses.
    GetAccessNumbers();
    SetSaved();
}

void TFlowObject::SetFlagsFromRow(bool HasAccessNumbers, bool HasAssignments, bool HasCron,
                                  bool IvrStatistics)
{
    FHasAccessNumbers = HasAccessNumbers;
    FHasAssignments = HasAssignments;
    FHasCron = HasCron;
    FIvrStatistics = IvrStatistics;
}

void TFlowObject::ReadFlags(const TRowSet &Reply, int Row)
{
    const int access = Reply.Column(QStringLiteral("has_access_numbers"));
    const int assign = Reply.Column(QStringLiteral("has_assignments"));
    const int cron = Reply.Column(QStringLiteral("has_cron"));
    const int stats = Reply.Column(QStringLiteral("ivr_statistics"));
    // All four flags are taken or none, so a reply that lacks a column leaves the earlier values
    // standing.
    if (access < 0 || assign < 0 || cron < 0 || stats < 0)
        return;
    SetFlagsFromRow(Reply.Int(Row, access) != 0, Reply.Int(Row, assign) != 0, Reply.Int(Row, cron) != 0,
                    Reply.Int(Row, stats) != 0);
}

// Returns false and changes nothing when the row or one of the three basic columns is missing.
// Type and flags are optional.
bool TFlowObject::ReadDetails(const TRowSet &Reply, int Row)
{
    const int id = Reply.Column(QStringLiteral("dialog_object_id"));
    const int name = Reply.Column(QStringLiteral("dialog_object_name"));
    const int description = Reply.Column(QStringLiteral("description"));
    if (!Reply.HasRows() || Row < 0 || Row >= Reply.RowCount() || id < 0 || name < 0 || description < 0)
        return false;
    SetId(int(Reply.Int(Row, id)));
    SetGuiName(Reply.Str(Row, name));
    FDescription = Reply.Str(Row, description);
    const int typeId = Reply.Column(QStringLiteral("dialog_object_type_id"));
    const int typeName = Reply.Column(QStringLiteral("dialog_object_type_name"));
    // Type and flags are taken only when the whole set of columns is there. Otherwise the object
    // keeps the type it was constructed with.
    if (typeId >= 0 && typeName >= 0 && Reply.Column(QStringLiteral("has_access_numbers")) >= 0 &&
        Reply.Column(QStringLiteral("has_assignments")) >= 0 &&
        Reply.Column(QStringLiteral("has_cron")) >= 0 &&
        Reply.Column(QStringLiteral("ivr_statistics")) >= 0) {
        FTypeId = int(Reply.Int(Row, typeId));
        FTypeName = Reply.Str(Row, typeName);
        ReadFlags(Reply, Row);
    }
    SetSaved();
    return true;
}

void TFlowObject::LoadOutlets(IBatchCallList *Batch)
{
    // The old outlets are freed here, when the call is queued and not when the reply arrives, so
    // pointers to them are invalid from now on even if the batch runs later.
    CreateDefaultOutlets(false);
    TCallerOrOwnBatch batch(Batch, ClassName(), QStringLiteral("LoadOutlets"));
    batch->AddCall(GetOutletsProcName(), ObjectKey(FlowId(), Id()), QString(), 0,
                   [this](IBatchCall &Call) { LoadOutletsOK(Call); }, this, {}, {DBParam::FaultMessage});
    if (batch.Owned())
        batch->Execute(bmBatch, true);
}

// Adds to the list without emptying it, and so relies on LoadOutlets having done that; otherwise a
// reload would double the outlets.
void TFlowObject::LoadOutletsOK(IBatchCall &Call)
{
    const TRowSet rows = TRowSet::FromCall(Call);
    const int id = rows.Column(QStringLiteral("object_outlet_id"));
    const int name = rows.Column(QStringLiteral("object_outlet_name"));
    const int description = rows.Column(QStringLiteral("description"));
    const int nextFlow = rows.Column(QStringLiteral("next_flow_id"));
    const int nextObject = rows.Column(QStringLiteral("next_object_id"));
    if (!FOutlets)
        CreateDefaultOutlets(false);
    if (rows.HasRows() && id >= 0 && name >= 0 && description >= 0 && nextFlow >= 0 && nextObject >= 0) {
        for (int r = 0; r < rows.RowCount(); ++r) {
            const int outletId = int(rows.Int(r, id));
            // The parameter object's fixed exit is stored with id 0 and keyed "-".
            const QString key =
                FTypeId == fotParameter && outletId == 0 ? ParameterDefaultOutletKey : rows.Str(r, id);
            auto *outlet = new TOutlet(key, rows.Str(r, name));
            outlet->SetDescription(rows.Str(r, description));
            outlet->FTarget = ReadOutletTarget(int(rows.Int(r, nextFlow)), int(rows.Int(r, nextObject)), outletId);
            outlet->SetOwner(this);
            outlet->SetSaved();
            FOutlets->Add(outlet);
        }
    }
    SetSaved();
}

TFlowObject *TFlowObject::ReadOutletTarget(int NextFlowId, int NextObjectId, int OutletId) const
{
    if (TFlowObject *target = FindTarget(NextFlowId, NextObjectId))
        return target;
    LogDebug(ClassName(), QStringLiteral("LoadOutletsOK"),
             QStringLiteral("Missing target (%1.%2). Outlet=%3, Object=%4, Flow=%5")
                 .arg(NextFlowId)
                 .arg(NextObjectId)
                 .arg(OutletId)
                 .arg(Id())
                 .arg(FlowId()));
    // A target that cannot be found is logged and does not stop the load. The outlet gets the
    // placeholder, so IsDisconnected reports it.
    return FlowList() ? FlowList()->Placeholder() : nullptr;
}

void TFlowObject::BatchModOutlets(IBatchCallList *Batch)
{
    if (!FOutlets)
        return;
    // With a batch the outlets' calls are only queued; without one they are saved here and now.
    // BatchModTimers makes the same choice.
    if (Batch)
        FOutlets->BatchSaveToDB(Batch);
    else
        FOutlets->SaveAllChecked(false);
}

void TFlowObject::BatchModTimers(IBatchCallList *Batch)
{
    if (!FTimers)
        return;
    if (Batch)
        FTimers->BatchSaveToDB(Batch);
    else
        FTimers->SaveAllChecked(true);
}

void TFlowObject::ReloadDetails(IBatchCallList *Batch)
{
    if (IsNew())
        return;
    TRQObjectList::FreeAll(FTimers);
    // Cleared and not read again here: CollectTimers fetches the timers when they are next needed.
    FTimers = nullptr;
    TCallerOrOwnBatch batch(Batch, ClassName(), QStringLiteral("ReloadDetails"));
    // The details are queued ahead of the outlets because they can set FTypeId, which
    // LoadOutletsOK consults to recognise the fixed exit of a parameter object.
    LoadDetails(batch.Get());
    LoadOutlets(batch.Get());
    if (batch.Owned())
        batch->Execute(bmBatch, true);
}

bool TFlowObject::IsReferenced()
{
    try {
        TJSONHandle reply;
        const int code = ModelSession().CallSPOut(QStringLiteral("RQGetDialogObjectReferences"),
                                                  ObjectKey(FlowId(), Id()), {DBParam::FaultMessage}, reply);
        // A result code other than 0 counts as a reference just as a returned row does, so an
        // unclear answer speaks against deletion.
        return code != 0 || !reply.Rows.isEmpty();
    } catch (const std::exception &) {
        return true; // the editor must not delete what it could not check
    }
}

// Nameless calls are passed over because the markers have the same owner, and a marker would
// otherwise judge itself. Calls of outlets and timers have owners of their own: their failures do
// not count here but show up through ChildrenSaved.
bool TFlowObject::HasFailedOwnCall(const IBatchCallList *Batch, const TRQObject *Obj)
{
    if (!Batch)
        return false;
    for (int i = 0; i < Batch->Count(); ++i) {
        const IBatchCall *call = Batch->GetItem(i);
        if (call && call->OwnerObject() == Obj && !call->Name().isEmpty() && !call->Succeeded())
            return true;
    }
    return false;
}

// To be queued after the calls of the object and its children, as its callback judges their
// results. If an own call failed, or the object is still new or deleted, the status is left alone
// and the object does not pass for saved.
void TFlowObject::AddSettleMarker(IBatchCallList *Batch)
{
    Batch->AddCall(
        QString(), {}, QString(), 0,
        [this](IBatchCall &Call) {
            if (!HasFailedOwnCall(Call.Batch(), this) && !IsNew() && !IsDeleted())
                UpdateFlags();
        },
        this);
}

void TFlowObject::SaveToDB(bool Reset)
{
    if (IsSaved())
        return;
    TXKQObject::SaveToDB(Reset);
    // A save that had nothing for the server (the parts stored already, by the editor of an object
    // inserted on an exit, say) runs no settle marker: the object is settled here once its parts are.
    if (!IsSaved() && !IsNew() && !IsDeleted() && !IsSelfChanged())
        UpdateFlags();
}

void TFlowObject::BatchAdd(IBatchCallList *Batch)
{
    int nextFlow = 0;
    int nextObject = 0;
    if (FOutlets && FOutlets->Count() > 0) {
        QString type;
        FOutlets->GetItem(0)->GetTargetParams(nextFlow, nextObject, type);
    }
    // The insert already carries the target of the first outlet; an object without outlets sends 0
    // for both ids.
    Batch->AddCall(QStringLiteral("RQInsDialogObjects"),
                   ObjectKey(FlowId(), Id()) + QVariantList{QStringLiteral("DialogObjectName"), GuiName(),
                                                            QStringLiteral("Description"), FDescription,
                                                            QStringLiteral("DialogObjectTypeId"), FTypeId,
                                                            QStringLiteral("NextFlowId"), nextFlow,
                                                            QStringLiteral("NextObjectId"), nextObject},
                   QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
    // Queues the outlets, the timers and the marker behind the insert, since they refer to the
    // object's row.
    BatchMod(Batch);
}

void TFlowObject::BatchMod(IBatchCallList *Batch)
{
    BatchModOutlets(Batch);
    BatchModTimers(Batch);
    AddSettleMarker(Batch);
}

void TFlowObject::BatchDel(IBatchCallList *Batch)
{
    // Queues the object's call alone; no separate calls are made for its outlets and timers.
    Batch->AddCall(QStringLiteral("RQDelDialogObjects"), ObjectKey(FlowId(), Id()), QString(), 0, nullptr,
                   this, {}, {DBParam::FaultMessage});
}

void TFlowObject::BatchAddDone(IBatchCall &Call)
{
    if (!Call.Succeeded())
        return;
    if (LogsChanges())
        AddAdminLog(QStringLiteral("new"));
    // Stored; the marker after the children's calls settles the rest.
    SetState(TStatus(ssChildChanged));
}

void TFlowObject::BatchModDone(IBatchCall &Call)
{
    if (!Call.Succeeded())
        return;
    if (LogsChanges())
        AddAdminLog(QStringLiteral("modify"));
    // The object's own row is stored, so its own change is dropped from the status. The marker
    // that BatchMod queued last decides whether the object is saved.
    SetState(TStatus(ssChildChanged));
}

QString TFlowObject::GetDisplayText() const
{
    if (!FFlow)
        return QString();
    // Joins the two keys, such as 12.3 for object 3 of flow 12.
    return FFlow->DBName() + QLatin1Char('.') + DBName();
}

QString TFlowObject::GetCategory() const
{
    return GetTypeName();
}

QString TFlowObject::GetLogName() const
{
    // Puts the flow's log name in front, because an object id identifies the object only within
    // its flow. Without a flow the name begins with the dot.
    return (FFlow ? FFlow->GetLogName() : QString()) + QLatin1Char('.') + TXKQObject::GetLogName();
}

QString TFlowObject::GetLogGuiDescription() const
{
    return (FFlow ? FFlow->GetLogGuiDescription() : QString()) + QLatin1Char('.') +
           TXKQObject::GetLogGuiDescription();
}

TFlowObjectList::TFlowObjectList()
{
    // Objects stay in the order in which they were added.
    SetSorted(false);
    SetShowMode(smDB);
}
