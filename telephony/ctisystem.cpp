/*
 * Turns rows from the server into a graph of engines, switches and links, and sends changes to
 * that graph back as batched calls. A load queues a call whose callback builds the objects;
 * engines, switches and links enter the system's lists in their constructors and leave them in
 * their destructors. A switch finds its type by key and a link finds its ends by id, so types,
 * engines and switches have to be there before the rows that refer to them. Setters mark objects
 * changed, so the readers finish each object with SetSaved. Saving stores the ends first, because
 * the links carry their ids.
 */
#include "ctisystem.h"

#include "base/batchcall.h"
#include "base/logger.h"
#include "base/textutils.h"
#include "connection/vqconnection.h"
#include "model/callrows.h"

#include <algorithm>

namespace {

// One row of the table that SetDBName searches to derive a type's flags from its key.
struct TSwitchTypeFlags
{
    // Compared case-sensitively with the whole stored key, so "vandrocti" does not match
    // "vandroCTI".
    const char *Key;
    bool HasLinkAddresses;
    bool Linkable;
    // Set just in rows that also set HasLinkAddresses; "mxone" shows the middle case, where
    // addresses are possible but not mandatory.
    bool NeedsAddresses;
};

// The values follow the field order: link addresses, linkable, addresses needed. A key that is not
// listed differs from "other": the unlisted one stays linkable by the defaults in SetDBName, while
// "other" is not linkable.
const TSwitchTypeFlags KnownSwitchTypes[] = {
    {"centrexip", true, true, true}, {"mslyncpbx", false, false, false}, {"vandro", true, true, true},
    {"vandroCTI", true, true, true}, {"mxone", true, true, false},       {"mxonemobile", true, true, false},
    {"other", false, false, false},
};

const QString CtiModule = QStringLiteral("TCTISystem");

// Logs a read whose call failed; true when the call succeeded.
bool ReadSucceeded(IBatchCall &Call, const QString &Module)
{
    if (Call.IsOk())
        return true;
    LogError(Module, QStringLiteral("LoadFromDB"),
             QStringLiteral("%1 failed (%2): %3").arg(Call.Name(), QString::number(Call.ResultCode()), Call.ErrorText()));
    return false;
}

// Logs a reply that lacks a column (a reply without rows has nothing to read and is no failure).
bool ColumnsFound(const TRowSet &Rows, const QStringList &Names, QList<int> &Cols, const QString &Module,
                  const QString &Proc)
{
    // Cols receives the positions in the order of Names, so in the readers cols[0] belongs to the
    // first name they list. Reordering a name list means renumbering the cols indexes below it.
    if (Rows.MapColumns(Names, Cols))
        return true;
    if (Rows.RowCount() > 0)
        LogError(Module, QStringLiteral("LoadFromDB"), QStringLiteral("%1: a column is missing.").arg(Proc));
    return false;
}

// With a caller's batch the rows are not there yet when this returns; Done runs when that batch is
// executed. The callers' callbacks capture the list itself, so the list has to outlive the batch.
void QueueOrRun(IBatchCallList *Batch, const QString &Module, const QString &Proc,
                const std::function<void(IBatchCall &)> &Done)
{
    TCallerOrOwnBatch batch(Batch, Module, QStringLiteral("LoadFromDB"));
    batch->AddCall(Proc, {}, QString(), 0, Done, nullptr);
    batch.Run();
}

// An integer column, read as a JSON number (anything else reads 0).
qint64 IntCell(const TRowSet &Rows, int Row, int Column)
{
    return JSONValueToInt(Rows.Cell(Row, Column));
}

// Sets the id from the out-parameter of a successful add.
void TakeNewId(TRQObject *Obj, IBatchCall &Call, const QString &Name)
{
    // Without a successful call, or without the out-parameter in the reply, the object keeps the
    // id it had.
    qint64 id = 0;
    if (Call.Succeeded() && Call.GetOutParamInt(Name, id))
        Obj->SetId(int(id));
}

} // namespace

// ---- TSwitchType ----------------------------------------------------------------------------------------

TSwitchType::TSwitchType() : TRQObject(QString(), QString(), nullptr, QString(), true) {}

void TSwitchType::SetDBName(const QString &Value)
{
    TRQObject::SetDBName(Value);
    // Back to the defaults first, so that a type that gets a new, unlisted key does not keep the
    // flags of its former one. For example, changing "vandro" to an unlisted key gives no
    // addresses, linkable, none needed.
    FHasLinkAddresses = false;
    FLinkable = true;
    FNeedsAddresses = false;
    for (const TSwitchTypeFlags &t : KnownSwitchTypes) {
        if (Value == QLatin1String(t.Key)) {
            FHasLinkAddresses = t.HasLinkAddresses;
            FLinkable = t.Linkable;
            FNeedsAddresses = t.NeedsAddresses;
            break;
        }
    }
}

// ---- TSwitchTypeList ------------------------------------------------------------------------------------

TSwitchTypeList::TSwitchTypeList(IBatchCallList *Batch, bool Load)
{
    // A switch type has no destructor that takes it out of the list, as engines and switches have,
    // so the list itself must free its items.
    SetOwnsObjects(true);
    if (Load)
        LoadFromDB(Batch);
}

TSwitchTypeList::~TSwitchTypeList() = default;

void TSwitchTypeList::LoadFromDB(IBatchCallList *Batch)
{
    QueueOrRun(Batch, QStringLiteral("TSwitchTypeList"), QStringLiteral("SwitchTypeGetAll2"),
               [this](IBatchCall &Call) { Read(Call); });
}

// Appends to what is there; nothing here empties the list, so a caller that reads again frees the
// old types first, as LoadAll does.
void TSwitchTypeList::Read(IBatchCall &Call)
{
    if (!ReadSucceeded(Call, QStringLiteral("TSwitchTypeList")))
        return;
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> cols;
    if (!ColumnsFound(rows,
                      {QStringLiteral("gui_description"), QStringLiteral("switch_type"),
                       QStringLiteral("switch_protocol")},
                      cols, QStringLiteral("TSwitchTypeList"), Call.Name()))
        return;
    for (int r = 0; r < rows.RowCount(); ++r) {
        auto *t = new TSwitchType();
        // The description is the list's sort key and the switch type sets the flags, so the object
        // is filled completely before it is added.
        t->SetGuiName(rows.Str(r, cols[0]));
        t->SetDBName(rows.Str(r, cols[1]));
        t->SetSwitchProtocol(rows.Str(r, cols[2]));
        t->SetSaved();
        Add(t);
    }
}

TSwitchType *TSwitchTypeList::FindKey(const QString &Key) const
{
    // A linear search, because the list is ordered by description and not by key. The first exact
    // match wins.
    for (int i = 0; i < Count(); ++i) {
        if (GetItem(i)->DBName() == Key)
            return GetItem(i);
    }
    return nullptr;
}

// ---- TLinkedObj -----------------------------------------------------------------------------------------

TLinkedObj::TLinkedObj(const QString &Value, int Id, const QString &Name)
    : TRQObject(Value, QString::number(Id), nullptr, Name, true)
{
    FLinks.SetSorted(false);
    FLinks.SetShowMode(smGui);
}

TLinkedObj::~TLinkedObj()
{
    // Each link takes itself out of this list (and its other end's) as it goes.
    while (!FLinks.IsEmpty())
        delete FLinks.GetRQObject(FLinks.Count() - 1);
}

TCTLink *TLinkedObj::Link(int Index) const
{
    // The cast holds as long as nothing but links is put into FLinks; SetEngine and SetSwitch add
    // the link itself.
    return static_cast<TCTLink *>(FLinks.GetRQObject(Index));
}

void TLinkedObj::SetDeleted()
{
    // The state has to be tested before the base call, which turns a new object into a saved one.
    // The return matters too: going on would call the base SetDeleted a second time, now on a
    // saved object.
    if (IsNew()) {
        TRQObject::SetDeleted();
        while (!FLinks.IsEmpty())
            delete FLinks.GetRQObject(FLinks.Count() - 1);
        return;
    }
    TRQObject::SetDeleted();
    // Counts down because deleting a new link shortens the list. With three links of which the
    // last is new, index 2 is freed and indexes 1 and 0 are then marked deleted.
    for (int i = FLinks.Count() - 1; i >= 0; --i) {
        // Covers the case that freeing one link shortened the list by more than one entry.
        if (i >= FLinks.Count())
            continue;
        TRQObject *link = FLinks.GetRQObject(i);
        if (link->IsNew())
            delete link;
        else
            link->SetDeleted();
    }
}

bool TLinkedObj::IsLinkedTo(const TRQObject *Obj) const
{
    // Both ends of each link are compared, so an engine or switch with at least one link also
    // counts as linked to itself, and a null Obj matches a link that still lacks an end.
    for (int i = 0; i < FLinks.Count(); ++i) {
        const TCTLink *link = Link(i);
        if (link->Engine() == Obj || link->Switch() == Obj)
            return true;
    }
    return false;
}

// ---- TCTIEngine -----------------------------------------------------------------------------------------

TCTIEngine::TCTIEngine(int Id, const QString &Name, const QString &ServerAddress, TCTISystem *System)
    : TLinkedObj(ServerAddress, Id, Name), FSystem(System)
{
    // Without a system the engine enters no list, and the code that created it has to free it.
    if (FSystem) {
        SetOwner(FSystem);
        FSystem->Engines().Add(this);
    }
}

TCTIEngine::~TCTIEngine()
{
    if (FSystem)
        FSystem->Engines().Remove(this);
}

void TCTIEngine::SetIsActive(bool Value)
{
    if (FIsActive == Value)
        return;
    FIsActive = Value;
    SetChanged();
}

void TCTIEngine::BatchAdd(IBatchCallList *Batch)
{
    // The new id comes back through the declared out-parameter; BatchAddDone asks for it by the
    // same name, so the two texts must stay equal.
    Batch->AddCall(QStringLiteral("CtiEngineAdd2"),
                   {QStringLiteral("cti_engine_name"), GuiName(), QStringLiteral("server_address"), Value(),
                    QStringLiteral("is_active"), FIsActive ? 1 : 0},
                   QString(), 0, {}, this, {}, {TDBParamDef{QStringLiteral("cti_engine_id"), QStringLiteral("INT")}});
}

void TCTIEngine::BatchAddDone(IBatchCall &Call)
{
    TakeNewId(this, Call, QStringLiteral("cti_engine_id"));
    TLinkedObj::BatchAddDone(Call);
}

void TCTIEngine::BatchMod(IBatchCallList *Batch)
{
    // The node name is sent only when the engine is added.
    Batch->AddCall(QStringLiteral("CtiEngineChange2"),
                   {QStringLiteral("cti_engine_id"), Id(), QStringLiteral("cti_engine_name"), GuiName(),
                    QStringLiteral("is_active"), FIsActive ? 1 : 0},
                   QString(), 0, {}, this);
}

void TCTIEngine::BatchDel(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("CtiEngineDel2"), {QStringLiteral("cti_engine_id"), Id()}, QString(), 0, {}, this);
}

// ---- TCTSwitch ------------------------------------------------------------------------------------------

TCTSwitch::TCTSwitch(int Id, TCTISystem *System, TSwitchType *Type, const QString &Name)
    : TLinkedObj(QString(), Id, Name), FSystem(System)
{
    // GetSwitches creates and reads the switch list when there is none, so building the first
    // switch of a system can cause a server request.
    if (FSystem) {
        SetOwner(FSystem);
        FSystem->GetSwitches().Add(this);
    }
    // A null type equals the initial one, so SetSwitchType then returns at once and the value
    // stays empty.
    SetSwitchType(Type);
}

TCTSwitch::TCTSwitch(int Id, TCTISystem *System, const QString &TypeKey, const QString &Name)
    : TCTSwitch(Id, System, System ? System->GetSwitchTypes().FindKey(TypeKey) : nullptr, Name)
{
}

TCTSwitch::~TCTSwitch()
{
    // Uses the pointer and not GetSwitches, which would create the list and read it from the
    // server in the middle of a destruction.
    if (FSystem && FSystem->FSwitches)
        FSystem->FSwitches->Remove(this);
}

void TCTSwitch::SetSwitchType(TSwitchType *Value)
{
    if (FSwitchType == Value)
        return;
    FSwitchType = Value;
    SetValue(FSwitchType ? FSwitchType->GuiName() : QString());
    SetChanged();
}

void TCTSwitch::SetPbxNetworkName(const QString &Value)
{
    SetStringField(Value, FPbxNetworkName);
    // The name is offered even when the field did not change, which does no harm since known names
    // are skipped. A name that is replaced here stays in the system's names until the switches are
    // read again.
    if (!Value.isEmpty() && FSystem && Owner() == FSystem)
        FSystem->AddPbxNetworkName(Value);
}

bool TCTSwitch::NeedsLink() const
{
    // A switch without a type counts as linkable: with no links it needs one, whereas a switch of
    // type "other" does not.
    return (!FSwitchType || FSwitchType->Linkable()) && Links().IsEmpty();
}

void TCTSwitch::AddCall(IBatchCallList *Batch, const QString &Proc, bool WithId)
{
    // Add and change share these parameters and differ in the id: a change sends switch_id as
    // input, an add leaves it out and declares it as an out-parameter for BatchAddDone.
    QVariantList params;
    if (WithId)
        params << QStringLiteral("switch_id") << Id();
    params << QStringLiteral("switch_name") << GuiName() << QStringLiteral("switch_type")
           << TRQObject::SafeDBName(FSwitchType) << QStringLiteral("pbx_network_name") << FPbxNetworkName;
    QList<TDBParamDef> out;
    if (!WithId)
        out << TDBParamDef{QStringLiteral("switch_id"), QStringLiteral("INT")};
    Batch->AddCall(Proc, params, QString(), 0, {}, this, {}, out);
}

void TCTSwitch::BatchAdd(IBatchCallList *Batch)
{
    AddCall(Batch, QStringLiteral("SwitchAdd2"), false);
}

void TCTSwitch::BatchAddDone(IBatchCall &Call)
{
    TakeNewId(this, Call, QStringLiteral("switch_id"));
    TLinkedObj::BatchAddDone(Call);
}

void TCTSwitch::BatchMod(IBatchCallList *Batch)
{
    AddCall(Batch, QStringLiteral("SwitchChange2"), true);
}

void TCTSwitch::BatchDel(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("SwitchDel2"), {QStringLiteral("switch_id"), Id()}, QString(), 0, {}, this);
}

// ---- TCTLink --------------------------------------------------------------------------------------------

TCTLink::TCTLink(int Id, TCTISystem *System, const QString &Name)
    : TRQObject(QString(), QString::number(Id), nullptr, Name, true), FSystem(System)
{
    if (FSystem) {
        SetOwner(FSystem);
        FSystem->Links().Add(this);
    }
}

TCTLink::~TCTLink()
{
    // The ends' lists hold plain pointers to the link, so it must leave them before its memory
    // goes. The loops that free links from the back of a list also end just because of this.
    if (FEngine)
        FEngine->FLinks.Remove(this);
    if (FSwitch)
        FSwitch->FLinks.Remove(this);
    if (FSystem)
        FSystem->Links().Remove(this);
}

void TCTLink::SetEngine(TCTIEngine *Value)
{
    if (FEngine == Value)
        return;
    // Leaves the old end before FEngine is overwritten, since afterwards the old list could not be
    // reached and would keep a pointer to this link.
    if (FEngine)
        FEngine->FLinks.Remove(this);
    FEngine = Value;
    if (FEngine)
        FEngine->FLinks.Add(this);
    SetChanged();
}

void TCTLink::SetSwitch(TCTSwitch *Value)
{
    if (FSwitch == Value)
        return;
    if (FSwitch)
        FSwitch->FLinks.Remove(this);
    FSwitch = Value;
    if (FSwitch)
        FSwitch->FLinks.Add(this);
    SetChanged();
}

// Unlike SetEngine with null, this does not mark the link changed.
void TCTLink::DetachEngine()
{
    if (FEngine)
        FEngine->FLinks.Remove(this);
    FEngine = nullptr;
}

// Like DetachEngine, leaves the change mark alone.
void TCTLink::DetachSwitch()
{
    if (FSwitch)
        FSwitch->FLinks.Remove(this);
    FSwitch = nullptr;
}

QString TCTLink::GetHost(int Index) const
{
    // An index other than 1 or 2 gives an empty text here and 0 in GetPort; the setters ignore it.
    return Index == 1 || Index == 2 ? FHosts[size_t(Index - 1)].Host : QString();
}

void TCTLink::SetHost(int Index, const QString &Value)
{
    if (Index != 1 && Index != 2)
        return;
    SetStringField(Value, FHosts[size_t(Index - 1)].Host);
}

int TCTLink::GetPort(int Index) const
{
    return Index == 1 || Index == 2 ? FHosts[size_t(Index - 1)].Port : 0;
}

void TCTLink::SetPort(int Index, int Value)
{
    if (Index != 1 && Index != 2)
        return;
    TIPAddress &own = FHosts[size_t(Index - 1)];
    if (own.Port == Value)
        return;
    own.Port = Value;
    // 2 - Index is the slot of the other address: index 1 gives slot 1, index 2 gives slot 0. With
    // both ports at 0, setting port 1 to 3000 makes both 3000; setting it to 4000 afterwards
    // leaves port 2 at 3000.
    TIPAddress &other = FHosts[size_t(2 - Index)];
    if (other.Port <= 0)
        other.Port = Value;
    SetChanged();
}

bool TCTLink::HasAddresses() const
{
    // A link without a switch, or whose switch has no type, counts as having no addresses.
    return FSwitch && FSwitch->SwitchType() && FSwitch->SwitchType()->HasLinkAddresses();
}

bool TCTLink::NeedsAddresses() const
{
    return FSwitch && FSwitch->SwitchType() && FSwitch->SwitchType()->NeedsAddresses();
}

bool TCTLink::ValidGuiName(const QString &Name)
{
    TSyntaxErrorInfo err;
    return ValidGuiName(Name, err);
}

bool TCTLink::ValidGuiName(const QString &Name, QString &Err)
{
    TSyntaxErrorInfo err;
    const bool ok = ValidGuiName(Name, err);
    // Overwritten on success as well, so a caller's earlier text does not survive the call.
    Err = err.Msg;
    return ok;
}

bool TCTLink::ValidGuiName(const QString &Name, TSyntaxErrorInfo &Err)
{
    return ValidateText(Name, Err, 1, CodePageNone, KeyNameChars(), false, 15);
}

void TCTLink::BatchAdd(IBatchCallList *Batch)
{
    // The ends' ids are read now, while the call is being queued, not when it runs. New ends must
    // therefore have been stored and have their ids before this is called; a missing end is sent
    // as 0.
    Batch->AddCall(QStringLiteral("CtiLinkAdd2"),
                   {QStringLiteral("switch_id"), FSwitch ? FSwitch->Id() : 0, QStringLiteral("cti_engine_id"),
                    FEngine ? FEngine->Id() : 0, QStringLiteral("cti_link_name"), GuiName(),
                    QStringLiteral("cti_link_ip_address_1"), FHosts[0].Host, QStringLiteral("cti_link_port_1"),
                    FHosts[0].Port, QStringLiteral("cti_link_ip_address_2"), FHosts[1].Host,
                    QStringLiteral("cti_link_port_2"), FHosts[1].Port},
                   QString(), 0, {}, this, {}, {TDBParamDef{QStringLiteral("cti_link_id"), QStringLiteral("INT")}});
}

void TCTLink::BatchAddDone(IBatchCall &Call)
{
    TakeNewId(this, Call, QStringLiteral("cti_link_id"));
    TRQObject::BatchAddDone(Call);
}

void TCTLink::BatchDel(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("CtiLinkDel2"), {QStringLiteral("cti_link_id"), Id()}, QString(), 0, {}, this);
}

// ---- The lists ------------------------------------------------------------------------------------------

TCTIEngineList::TCTIEngineList(TCTISystem *System) : FSystem(System)
{
    SetSorted(false);
}

void TCTIEngineList::LoadFromDB(IBatchCallList *Batch)
{
    QueueOrRun(Batch, QStringLiteral("TCTIEngineList"), QStringLiteral("CtiEngineGetAll2"),
               [this](IBatchCall &Call) { Read(Call); });
}

void TCTIEngineList::Read(IBatchCall &Call)
{
    if (!ReadSucceeded(Call, QStringLiteral("TCTIEngineList")))
        return;
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> cols;
    if (!ColumnsFound(rows,
                      {QStringLiteral("cti_engine_id"), QStringLiteral("cti_engine_name"),
                       QStringLiteral("server_address"), QStringLiteral("is_active")},
                      cols, QStringLiteral("TCTIEngineList"), Call.Name()))
        return;
    for (int r = 0; r < rows.RowCount(); ++r) {
        // The constructor already enters the engine in the system's list, so there is no Add here;
        // one would list the engine twice.
        auto *e = new TCTIEngine(int(IntCell(rows, r, cols[0])), rows.Str(r, cols[1]), rows.Str(r, cols[2]),
                                 FSystem);
        // The flag counts as set for the number 1 alone; another number, or a cell that is not a
        // JSON number, reads as inactive.
        e->SetIsActive(IntCell(rows, r, cols[3]) == 1);
        // Has to come last: the constructor creates the engine as new and SetIsActive may mark it
        // changed, so without this the next save would send it back to the server.
        e->SetSaved();
    }
}

TCTSwitchList::TCTSwitchList(TCTISystem *System) : FSystem(System)
{
    SetSorted(false);
}

void TCTSwitchList::LoadFromDB(IBatchCallList *Batch)
{
    QueueOrRun(Batch, QStringLiteral("TCTSwitchList"), QStringLiteral("SwitchGetAll2"),
               [this](IBatchCall &Call) { Read(Call); });
}

void TCTSwitchList::Read(IBatchCall &Call)
{
    // Comes before the checks, so the names list exists and is empty even if the reply turns out
    // to be unusable. It also keeps names of switches from an earlier read out of the new list.
    if (FSystem)
        FSystem->ClearPbxNetworkNames();
    if (!ReadSucceeded(Call, QStringLiteral("TCTSwitchList")))
        return;
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> cols;
    if (!ColumnsFound(rows,
                      {QStringLiteral("switch_id"), QStringLiteral("switch_name"), QStringLiteral("switch_type"),
                       QStringLiteral("used_by_location"), QStringLiteral("pbx_network_name")},
                      cols, QStringLiteral("TCTSwitchList"), Call.Name()))
        return;
    for (int r = 0; r < rows.RowCount(); ++r) {
        // The type is looked up by key while the switch is built. When the switch types have not
        // been created yet, this lookup reads them in a request of their own.
        auto *s = new TCTSwitch(int(IntCell(rows, r, cols[0])), FSystem, rows.Str(r, cols[2]),
                                rows.Str(r, cols[1]));
        // Written directly, as this is server information that has no setter and no change mark.
        s->FUsedByLocation = IntCell(rows, r, cols[3]) == 1;
        s->SetPbxNetworkName(rows.Str(r, cols[4]));
        s->SetSaved();
    }
}

TCTLinkList::TCTLinkList(TCTISystem *System) : FSystem(System)
{
    SetSorted(false);
    SetShowMode(smGui);
}

void TCTLinkList::LoadFromDB(IBatchCallList *Batch)
{
    QueueOrRun(Batch, QStringLiteral("TCTLinkList"), QStringLiteral("CtiLinkGetAll2"),
               [this](IBatchCall &Call) { Read(Call); });
}

void TCTLinkList::Read(IBatchCall &Call)
{
    if (!ReadSucceeded(Call, QStringLiteral("TCTLinkList")))
        return;
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> cols;
    if (!ColumnsFound(rows,
                      {QStringLiteral("cti_link_id"), QStringLiteral("cti_link_name"), QStringLiteral("cti_engine_id"),
                       QStringLiteral("switch_id"), QStringLiteral("cti_link_ip_address_1"),
                       QStringLiteral("cti_link_ip_address_2"), QStringLiteral("cti_link_port_1"),
                       QStringLiteral("cti_link_port_2")},
                      cols, QStringLiteral("TCTLinkList"), Call.Name()))
        return;
    for (int r = 0; r < rows.RowCount(); ++r) {
        auto *l = new TCTLink(int(IntCell(rows, r, cols[0])), FSystem, rows.Str(r, cols[1]));
        if (FSystem) {
            // An unknown id finds nothing and leaves that end unset. Such a link stays in the
            // system's list, is passed over by SaveToDB and is freed by the loops over the
            // remaining links.
            l->SetEngine(FSystem->FindEngine(int(IntCell(rows, r, cols[2]))));
            l->SetSwitch(FSystem->FindSwitch(int(IntCell(rows, r, cols[3]))));
        }
        // Port 1 goes before port 2 because SetPort may copy it into an empty port 2. A row with
        // ports 3000 and 0 becomes 3000 and 3000 for a moment, then SetPort(2, 0) restores the 0;
        // the other way round the copy would stay. The column indexes alternate because the two
        // hosts are listed before the two ports.
        l->SetHost(1, rows.Str(r, cols[4]));
        l->SetPort(1, int(IntCell(rows, r, cols[6])));
        l->SetHost(2, rows.Str(r, cols[5]));
        l->SetPort(2, int(IntCell(rows, r, cols[7])));
        l->SetSaved();
    }
}

// ---- TCTISystem -----------------------------------------------------------------------------------------

TCTISystem::TCTISystem() : FLinks(this), FEngines(this)
{
    FLinks.SetOwner(this);
    FEngines.SetOwner(this);
}

TCTISystem::~TCTISystem()
{
    // Freeing an engine frees its links, which also leave their switches, so the switches that
    // follow have just the links without an engine left to free. All this runs in the body because
    // the destructors still use the system's lists, which are gone once its members are destroyed.
    FreeLinkedObjects(FEngines);
    if (FSwitches)
        FreeLinkedObjects(*FSwitches);
    FSwitches.reset();
    FSwitchTypes.reset();
    // Links that reached neither end (read with unknown ids) belong to no end.
    while (!FLinks.IsEmpty())
        delete FLinks.GetRQObject(FLinks.Count() - 1);
    FPbxNetworkNames.reset();
}

void TCTISystem::FreeLinkedObjects(TRQObjectList &List)
{
    // Each object takes itself out of the list as it is freed.
    while (!List.IsEmpty())
        delete List.GetRQObject(List.Count() - 1);
}

TCTSwitchList &TCTISystem::GetSwitches()
{
    if (!FSwitches) {
        // The pointer is set before the read starts: each switch built from a row calls
        // GetSwitches in its constructor and must find this list. Otherwise that call would start
        // another read.
        FSwitches = std::make_unique<TCTSwitchList>(this);
        FSwitches->SetOwner(this);
        FSwitches->LoadFromDB(nullptr);
    }
    return *FSwitches;
}

TSwitchTypeList &TCTISystem::GetSwitchTypes()
{
    // The new list reads itself at once, in a request of its own; LoadAll creates it unread to
    // avoid that.
    if (!FSwitchTypes)
        FSwitchTypes = std::make_unique<TSwitchTypeList>(nullptr, true);
    return *FSwitchTypes;
}

const QStringList &TCTISystem::GetPbxNetworkNames()
{
    if (!FPbxNetworkNames) {
        // GetSwitches fills the names as a side effect of its first read, through
        // SetPbxNetworkName. If the switches are there already, it reads nothing.
        FPbxNetworkNames = std::make_unique<QStringList>();
        GetSwitches();
    }
    return *FPbxNetworkNames;
}

void TCTISystem::AddPbxNetworkName(const QString &Name)
{
    if (!FPbxNetworkNames)
        FPbxNetworkNames = std::make_unique<QStringList>();
    QStringList &names = *FPbxNetworkNames;
    const auto less = [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; };
    // Finds the first name not less than the new one, ignoring case, which is both the insert
    // position and the place where an equal name would be. With "alpha" and "Gamma" present,
    // "beta" goes to index 1, and "ALPHA" is dropped because the first spelling stays.
    const auto it = std::lower_bound(names.begin(), names.end(), Name, less);
    if (it != names.end() && it->compare(Name, Qt::CaseInsensitive) == 0)
        return;
    names.insert(it, Name);
}

void TCTISystem::ClearPbxNetworkNames()
{
    // Creates the list when there is none, since LoadAll takes a missing names list as a sign that
    // it still has to read.
    if (FPbxNetworkNames)
        FPbxNetworkNames->clear();
    else
        FPbxNetworkNames = std::make_unique<QStringList>();
}

bool TCTISystem::HasAddressLinks() const
{
    for (int i = 0; i < FLinks.Count(); ++i) {
        if (FLinks.GetItem(i)->HasAddresses())
            return true;
    }
    return false;
}

TCTIEngine *TCTISystem::FindEngine(int Id) const
{
    // The list is searched by the id as decimal text, the key that the TLinkedObj constructor gave
    // the engine.
    return static_cast<TCTIEngine *>(FEngines.GetByDBName(QString::number(Id)));
}

TCTSwitch *TCTISystem::FindSwitch(int Id) const
{
    // Id 0 is no switch (and the id of one added and not yet stored).
    return FSwitches && Id > 0 ? static_cast<TCTSwitch *>(FSwitches->GetByDBName(QString::number(Id))) : nullptr;
}

void TCTISystem::LoadAll(bool Force)
{
    if (FSwitchTypes && FSwitches && FPbxNetworkNames && !Force)
        return;
    std::unique_ptr<IBatchCallList> batch = NewOwnBatch(CtiModule, QStringLiteral("LoadAll"));
    // Existing lists are emptied and kept, so references to them stay valid. A missing one is
    // created without loading, so that its read joins the common bundle.
    if (FSwitchTypes)
        FSwitchTypes->FreeObjects();
    else
        FSwitchTypes = std::make_unique<TSwitchTypeList>(nullptr, false);
    if (FSwitches) {
        FreeLinkedObjects(*FSwitches);
    } else {
        FSwitches = std::make_unique<TCTSwitchList>(this);
        FSwitches->SetOwner(this);
    }
    FreeLinkedObjects(FEngines);
    // Links with an end went with their engine or switch just above; this takes those that had
    // neither.
    while (!FLinks.IsEmpty())
        delete FLinks.GetRQObject(FLinks.Count() - 1);
    // The queue order follows the dependencies: switches look up their types by key, and links
    // look up engines and switches by id. Links queued earlier would find no ends.
    FEngines.LoadFromDB(batch.get());
    FSwitchTypes->LoadFromDB(batch.get());
    FSwitches->LoadFromDB(batch.get());
    FLinks.LoadFromDB(batch.get());
    // The lists are filled in here, by the Read callbacks of the queued calls.
    batch->Execute(bmBundle, true);
    SetSaved();
}

void TCTISystem::SaveToDB(bool Reset)
{
    // 1. Engines and switches; the new ones get their ids.
    {
        // A batch of its own that must finish before the links are queued, since a link's call
        // copies its ends' ids. A new switch that gets id 12 here is sent as switch_id 12 below.
        // If the second transaction fails, this one remains stored.
        std::unique_ptr<IBatchCallList> batch = NewOwnBatch(CtiModule, QStringLiteral("SaveToDB"));
        for (int i = 0; i < FEngines.Count(); ++i)
            FEngines.GetItem(i)->BatchSaveToDB(batch.get());
        // Tests the pointer instead of calling GetSwitches, so saving does not read switches that
        // were not loaded.
        if (FSwitches) {
            for (int i = 0; i < FSwitches->Count(); ++i)
                FSwitches->GetItem(i)->BatchSaveToDB(batch.get());
        }
        batch->Execute(bmTransaction, true);
    }
    // 2. The links whose two ends are set and stay; links of a deleted end go with it on the server.
    {
        std::unique_ptr<IBatchCallList> batch = NewOwnBatch(CtiModule, QStringLiteral("SaveToDB"));
        for (int i = 0; i < FLinks.Count(); ++i) {
            TCTLink *link = FLinks.GetItem(i);
            if (link->Engine() && link->Switch() && !link->Engine()->IsDeleted() && !link->Switch()->IsDeleted())
                link->BatchSaveToDB(batch.get());
        }
        batch->Execute(bmTransaction, true);
    }
    // 3. What the server removed leaves the lists.
    for (int i = FLinks.Count() - 1; i >= 0; --i) {
        // Counts down since each delete shortens the list; the index test covers a list that
        // shrank by more than one.
        if (i < FLinks.Count() && FLinks.GetItem(i)->IsRemoved())
            delete FLinks.GetItem(i);
    }
    // Freeing a removed engine also frees the links still attached to it. Those were left out of
    // the second transaction, so the loop above need not have found them removed. The switches
    // below work the same way.
    for (int i = FEngines.Count() - 1; i >= 0; --i) {
        if (i < FEngines.Count() && FEngines.GetItem(i)->IsRemoved())
            delete FEngines.GetItem(i);
    }
    if (FSwitches) {
        for (int i = FSwitches->Count() - 1; i >= 0; --i) {
            if (i < FSwitches->Count() && FSwitches->GetItem(i)->IsRemoved())
                delete FSwitches->GetItem(i);
        }
    }
    // 4.
    if (Reset)
        SetSaved();
}
