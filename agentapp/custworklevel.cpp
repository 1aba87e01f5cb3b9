/*
 * Loads, edits and saves the custom work levels of an organisation area: a TCustWorkLevel has a
 * set of services, each with a mode and, in mode smQueues, a selection of queues.
 * TCustWorkLevelList loads them with batch calls in the order levels, services, queues, queue
 * selections, because the later answers are matched against what the earlier ones made. The
 * selections hold pointers into the list's FQueues, so they are emptied before those queues are
 * freed. The services' setters mark them changed, and the loaders set the levels back to saved.
 */
#include "custworklevel.h"
#include "base/logger.h"
#include "model/callrows.h"
#include "model/domain.h"
#include "model/modelsession.h"
#include "model/orgarea.h"

namespace {

const QString CwlModule = QStringLiteral("CustomWorkLevelU");
const QString PArea = QStringLiteral("orgarea_name");
const QString PName = QStringLiteral("custom_worklevel_name");
const QString PGui = QStringLiteral("gui_description");

bool SameService(const TService &A, const TService &B)
{
    // Media, direction and distribution alone identify a service, so services from different lists
    // match although they are different objects.
    return A.Media() == B.Media() && A.Direction() == B.Direction() && A.Distribution() == B.Distribution();
}

} // namespace

// --- TCustWLService ---

TCustWLService::TCustWLService(const TService &Service, TRQObject *Level)
    : TService(Service.Media(), Service.GuiName(), Service.Distribution(), Service.Direction())
{
    UpdateKey();
    UpdateIcon();
    if (Level)
        SetOrgArea(Level->OrgArea());
    // The owner gives BatchMod the area and the name of the level; without one the call carries an
    // empty level name.
    SetOwner(Level);
}

TCustWLService::~TCustWLService() = default;

void TCustWLService::SetMode(TCWLServMode Mode)
{
    const bool included = Mode != smNone;
    if (FMode == Mode && FIncluded == included)
        return;
    FMode = Mode;
    FIncluded = included;
    SetChanged();
}

void TCustWLService::SetIncluded(bool Value)
{
    // Switching on a service without a mode gives smFull. Switching off keeps the mode, so a
    // service in smQueues that is switched off and on again is back in smQueues with its queues.
    const TCWLServMode mode = Value && FMode == smNone ? smFull : FMode;
    if (FIncluded == Value && FMode == mode)
        return;
    FIncluded = Value;
    FMode = mode;
    SetChanged();
}

TDomainList &TCustWLService::Domains()
{
    if (!FDomains)
        FDomains = std::make_unique<TDomainList>();
    return *FDomains;
}

bool TCustWLService::HasDomains() const
{
    return FDomains && !FDomains->IsEmpty();
}

void TCustWLService::SetDomains(const TRQObjectList &Queues)
{
    TDomainList &own = Domains();
    // Clear runs before the copying, so Queues must not be the list this service itself returns
    // from Domains().
    own.Clear();
    for (TRQObject *q : Queues)
        own.Add(q);
    SetChanged();
}

QString TCustWLService::DomainListText() const
{
    // Queues go to the server only for an included service in smQueues; two keys q1 and q2 become
    // q1~q2. A selection left over from another mode stays in FDomains but isn't sent.
    if (!FIncluded || FMode != smQueues || !FDomains)
        return QString();
    QStringList keys;
    for (TRQObject *q : *FDomains)
        keys << q->DBName();
    return keys.join(QLatin1Char('~'));
}

void TCustWLService::BatchMod(IBatchCallList *Batch)
{
    // One call carries the whole status of the service, which is why BatchAdd can use it too. For
    // an included service smFull sends all_domains_used 1, smQueues sends 0 with a list, and
    // smPersonal sends 0 with an empty list, which LoadDomains turns back into smPersonal on
    // reading.
    Batch->AddCall(QStringLiteral("CustomWorklevelServiceSetStatus2"),
                   {PArea, Owner() ? Owner()->OrgName() : OrgName(), PName, Owner() ? Owner()->DBName() : QString(),
                    QStringLiteral("media"), GetMediaName(), QStringLiteral("direction"), GetDirectionName(),
                    QStringLiteral("distribution"), GetDistributionName(), QStringLiteral("included"),
                    FIncluded ? 1 : 0, QStringLiteral("all_domains_used"), FMode == smFull ? 1 : 0,
                    QStringLiteral("domain_list"), DomainListText()},
                   QString(), 0, nullptr, this);
}

void TCustWLService::BatchAdd(IBatchCallList *Batch)
{
    BatchMod(Batch);
}

void TCustWLService::BatchDel(IBatchCallList *Batch)
{
    BatchMod(Batch);
}

void TCustWLService::Assign(const TRQObject &Template)
{
    TService::Assign(Template);
    if (const auto *s = dynamic_cast<const TCustWLService *>(&Template)) {
        FMode = s->FMode;
        FIncluded = s->FIncluded;
        if (s->FDomains)
            Domains().Assign(*s->FDomains);
        else if (FDomains)
            FDomains->Clear();
    } else {
        // A plain service has no mode or selection to copy, so those held before are dropped
        // rather than left beside the new service data.
        FMode = smNone;
        FIncluded = false;
        if (FDomains)
            FDomains->Clear();
    }
}

// --- TCWLServices ---

TCWLServices::TCWLServices()
{
    SetSorted(false);
}

TCustWLService *TCWLServices::FindLike(const TService &Service) const
{
    for (int i = 0; i < Count(); ++i)
        if (SameService(*GetItem(i), Service))
            return GetItem(i);
    return nullptr;
}

// --- TCustWorkLevel ---

QString CustWorkLevelKindText(int Kind)
{
    switch (Kind) {
    case 0:
        return QStringLiteral("Private");
    case 1:
        return QStringLiteral("Enquiry");
    case 2:
    case 3:
        return QStringLiteral("Queue");
    case 4:
        return QStringLiteral("Queue | Enquiry | Private");
    default:
        return QString();
    }
}

TCustWorkLevel::TCustWorkLevel(const QString &ShortName, const QString &Name, TOrgArea *Area, bool IsBuiltin,
                               bool AsNew)
    : TRQObject(QString(), ShortName, Area, Name, AsNew), FBuiltin(IsBuiltin),
      FServices(std::make_unique<TCWLServices>())
{
}

TCustWorkLevel::~TCustWorkLevel()
{
    FServices->FreeObjects();
}

int TCustWorkLevel::GetKind() const
{
    // A built-in unique level is 4 whatever its services are. Otherwise the first included service
    // that is no inquiry decides: 2 for a dialer, else 3. Inquiry services count only when nothing
    // else is included, so inquiry plus a queue service gives 3, inquiry alone 1 and nothing
    // included 0.
    if (IsBuiltinUnique())
        return 4;
    bool inquiry = false;
    for (int i = 0; i < FServices->Count(); ++i) {
        const TCustWLService *s = FServices->GetItem(i);
        if (!s->Included())
            continue;
        if (s->IsDialer())
            return 2;
        if (!s->IsInquiry())
            return 3;
        inquiry = true;
    }
    return inquiry ? 1 : 0;
}

TCustWLService *TCustWorkLevel::FindService(const TService &Service) const
{
    return FServices->FindLike(Service);
}

TCustWLService *TCustWorkLevel::MakeService(const TService &Service)
{
    auto *s = new TCustWLService(Service, this);
    FServices->Add(s);
    // A service may be made with marks of its own; only the level's new service is told to the level.
    s->SetSaved();
    s->SetNew();
    return s;
}

bool TCustWorkLevel::GetIsOn(const TService &Service) const
{
    const TCustWLService *s = FindService(Service);
    return s && s->Included();
}

TCWLServMode TCustWorkLevel::GetMode(const TService &Service) const
{
    const TCustWLService *s = FindService(Service);
    // Inquiry and dialer services answer smNone even when included, so GetIsOn is the call that
    // tells whether they are on.
    if (!s || !s->Included() || s->IsInquiry() || s->IsDialer())
        return smNone;
    return s->Mode();
}

TDomainList *TCustWorkLevel::GetDomains(const TService &Service) const
{
    TCustWLService *s = FindService(Service);
    // Null when nothing is selected, so callers must test it; the pointer leads to the service's
    // own list, not to a copy.
    return s && s->HasDomains() ? &s->Domains() : nullptr;
}

void TCustWorkLevel::SetIsOn(const TService &Service, bool On)
{
    TCustWLService *s = FindService(Service);
    if (!s) {
        if (!On)
            return;
        s = MakeService(Service);
    }
    s->SetIncluded(On);
    if (!On)
        return;
    for (int i = 0; i < FServices->Count(); ++i) {
        TCustWLService *other = FServices->GetItem(i);
        // Dialer and other services exclude each other here. Switching on a dialer service
        // switches off the non-dialer ones, and the reverse; these stay in the level's list as not
        // included, so a later save can send them with included 0.
        if (other != s && other->IsDialer() != Service.IsDialer())
            other->SetIncluded(false);
    }
}

void TCustWorkLevel::SetMode(const TService &Service, TCWLServMode Mode)
{
    TCustWLService *s = FindService(Service);
    if (!s) {
        if (Mode == smNone)
            return;
        s = MakeService(Service);
    }
    // Touches this service alone; the exclusion between dialer and other services happens in
    // SetIsOn.
    s->SetMode(Mode);
}

void TCustWorkLevel::SetDomains(const TService &Service, const TRQObjectList &Queues)
{
    TCustWLService *s = FindService(Service);
    if (!s)
        s = MakeService(Service);
    // Stores the selection but leaves the mode as it is; the queues are sent only while the mode
    // is smQueues.
    s->SetDomains(Queues);
}

void TCustWorkLevel::BatchAdd(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("CustomWorklevelAdd2"), {PArea, OrgName(), PName, DBName(), PGui, GuiName()},
                   QString(), 0, nullptr, this);
    for (int i = 0; i < FServices->Count(); ++i) {
        TCustWLService *s = FServices->GetItem(i);
        if (s->IsNew())
            s->BatchSaveToDB(Batch);
    }
}

void TCustWorkLevel::BatchMod(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("CustomWorklevelChange2"), {PArea, OrgName(), PName, DBName(), PGui, GuiName()},
                   QString(), 0, nullptr, this);
    for (int i = 0; i < FServices->Count(); ++i)
        FServices->GetItem(i)->BatchSaveToDB(Batch);
}

void TCustWorkLevel::BatchDel(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("CustomWorklevelDel2"), {PArea, OrgName(), PName, DBName()}, QString(), 0,
                   nullptr, this, {2});
}

void TCustWorkLevel::SetSaved()
{
    TRQObject::SetSaved();
    for (int i = 0; i < FServices->Count(); ++i)
        FServices->GetItem(i)->SetSaved();
}

// --- TCustWorkLevelList ---

TCustWorkLevelList::TCustWorkLevelList() : FQueues(std::make_unique<TDomainList>())
{
    SetSorted(false);
}

TCustWorkLevelList::~TCustWorkLevelList()
{
    FreeLevels();
    FreeQueues();
    if (FSystemServices)
        FSystemServices->FreeObjects();
}

TCustWorkLevelList *TCustWorkLevelList::Create(TOrgArea *Area, IBatchCallList *Batch)
{
    auto list = std::make_unique<TCustWorkLevelList>();
    list->FSystemServices.reset(
        TServicesList::CreateFromDB(ModelSession().DataSet(QStringLiteral("cdsServiceGetAll")), true));
    list->FSystemServices->RemoveExtension();
    list->FSystemServices->SetAllSaved();
    auto *copies = new TServicesList();
    // FQueues gets copies, so its services are other objects than those of FSystemServices;
    // LoadDomains therefore matches them with FindLike and not by pointer.
    for (TRQObject *s : *list->FSystemServices)
        copies->Add(TRQObject::CreateCopy(*static_cast<TService *>(s)));
    copies->SetAllSaved();
    list->FQueues->SetServices(copies);
    // With a caller's batch the list has no levels yet on return; it fills when that batch runs
    // and must stay alive until then, since the calls hold a pointer to it. The caller owns the
    // list.
    list->LoadForOrgArea(Area, Batch);
    return list.release();
}

TCustWorkLevel *TCustWorkLevelList::FindLevel(const QString &ShortName) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->DBName() == ShortName)
            return GetItem(i);
    return nullptr;
}

void TCustWorkLevelList::FreeLevels()
{
    FreeObjects();
    Clear();
}

void TCustWorkLevelList::FreeQueues()
{
    // The levels' selections point into the area's queues.
    for (int i = 0; i < Count(); ++i) {
        TCWLServices &services = GetItem(i)->Services();
        for (int j = 0; j < services.Count(); ++j)
            if (services.GetItem(j)->HasDomains())
                services.GetItem(j)->Domains().Clear();
    }
    FQueues->FreeObjects();
    FQueues->Clear();
    FQueuesLoaded = false;
}

void TCustWorkLevelList::LoadForOrgArea(TOrgArea *Area, IBatchCallList *Batch)
{
    if (Area == FArea)
        return;
    std::unique_ptr<IBatchCallList> own;
    if (!Batch) {
        own = NewOwnBatch(CwlModule, QStringLiteral("LoadForOrgArea"));
        Batch = own.get();
    }
    FLoading = Area;
    QueueLevels(*Batch);
    QueueServices(*Batch);
    QueueDomains(*Batch);
    // Set before Execute, because LoadLevels puts FArea back to null when its call fails. Set
    // afterwards it would cover up that failure, and the test at the top would skip the next
    // attempt for the same area.
    FArea = Area;
    if (own)
        own->Execute(bmBatch, true);
}

TDomainList &TCustWorkLevelList::GetDomains()
{
    // Reads the queues again after FreeQueues. That also emptied the levels' selections, so the
    // same batch fetches them anew through LoadDomains. Without an area the list is returned as it
    // stands.
    if (!FQueuesLoaded && FArea) {
        std::unique_ptr<IBatchCallList> own = NewOwnBatch(CwlModule, QStringLiteral("GetDomains"));
        FLoading = FArea;
        QueueDomains(*own);
        own->Execute(bmBatch, true);
    }
    return *FQueues;
}

void TCustWorkLevelList::QueueLevels(IBatchCallList &Batch)
{
    Batch.AddCall(QStringLiteral("CustomWorklevelGetAll2"), {PArea, TRQObject::SafeDBName(FLoading)}, QString(), 0,
                  [this](IBatchCall &Call) { LoadLevels(Call); }, FLoading);
}

void TCustWorkLevelList::QueueServices(IBatchCallList &Batch)
{
    Batch.AddCall(QStringLiteral("CustomWorklevelServiceGetAll2"), {PArea, TRQObject::SafeDBName(FLoading)},
                  QString(), 0, [this](IBatchCall &Call) { LoadServices(Call); }, FLoading);
}

void TCustWorkLevelList::QueueDomains(IBatchCallList &Batch)
{
    // The area's queues are read in the same batch, just before the levels' selections.
    TOrgArea *area = FLoading;
    if (area)
        area->ClearSubAreaObjects(false);
    // Happens at once, while the answers come only when the batch runs. Levels loaded earlier may
    // still be in the list then, so FreeQueues clears their selections. It also resets
    // FQueuesLoaded, which is why the flag is set after it.
    FreeQueues();
    FQueues->SetOrgArea(area);
    FQueues->LoadFromDB(&Batch);
    FQueuesLoaded = true;
    Batch.AddCall(QStringLiteral("CustomWorkLevelDomainGetAll"), {PArea, TRQObject::SafeDBName(area)}, QString(), 0,
                  [this](IBatchCall &Call) { LoadDomains(Call); }, area);
}

void TCustWorkLevelList::LoadLevels(const IBatchCall &Call)
{
    const TRowSet rows = TRowSet::FromCall(Call);
    if (!Call.IsOk()) {
        // No level of the area shown before stays under the new one, and the next load tries again.
        FreeLevels();
        FArea = nullptr;
        return;
    }
    if (rows.ColumnCount() == 0)
        return;
    FreeLevels();
    const int name = rows.Column(PName);
    const int gui = rows.Column(PGui);
    const int builtin = rows.Column(QStringLiteral("is_builtin"));
    for (int r = 0; r < rows.RowCount(); ++r)
        Add(new TCustWorkLevel(rows.Str(r, name), rows.Str(r, gui), FLoading, rows.Int(r, builtin) != 0, false));
    SetAllSaved();
}

void TCustWorkLevelList::LoadServices(const IBatchCall &Call)
{
    if (!Call.IsOk())
        return;
    const TRowSet rows = TRowSet::FromCall(Call);
    if (!rows.HasRows())
        return;
    const int name = rows.Column(PName);
    const int media = rows.Column(QStringLiteral("media"));
    const int direction = rows.Column(QStringLiteral("direction"));
    const int distribution = rows.Column(QStringLiteral("distribution"));
    const int all = rows.Column(QStringLiteral("all_domains_used"));
    for (int r = 0; r < rows.RowCount(); ++r) {
        TCustWorkLevel *level = FindLevel(rows.Str(r, name));
        TService *service =
            FSystemServices->FindByNames(rows.Str(r, media), rows.Str(r, direction), rows.Str(r, distribution));
        if (!level || !service)
            continue;
        // SetIsOn creates the service if needed and switches off what it excludes; SetMode then
        // sets the mode from the row. With all_domains_used 0 this is smQueues for now, and
        // LoadDomains changes it to smPersonal if no queues follow. SetSaved removes the marks
        // these setters leave.
        level->SetIsOn(*service, true);
        level->SetMode(*service, rows.Int(r, all) != 0 ? smFull : smQueues);
        level->SetSaved();
    }
}

void TCustWorkLevelList::LoadDomains(const IBatchCall &Call)
{
    if (Call.IsOk()) {
        const TRowSet rows = TRowSet::FromCall(Call);
        const int name = rows.Column(PName);
        const int domain = rows.Column(QStringLiteral("domain_name"));
        TCustWorkLevel *level = nullptr;
        for (int r = 0; rows.HasRows() && r < rows.RowCount(); ++r) {
            const QString key = rows.Str(r, name);
            if (!level || level->DBName() != key)
                level = FindLevel(key);
            TDomain *queue = FQueues->FindDomain(rows.Str(r, domain));
            if (!level || !queue || !queue->Service())
                continue;
            TCustWLService *service = level->Services().FindLike(*queue->Service());
            if (!service) {
                LogDebug(CwlModule, QStringLiteral("AddDnFromDB"),
                         QStringLiteral("Unconfigured service: %1").arg(queue->Service()->GuiName()));
                continue;
            }
            // Adds straight to the list and not through SetDomains, which would replace the
            // selection with each row and mark the service changed.
            service->Domains().Add(queue);
        }
    }
    // On the server a selection without queues is the personal mode.
    for (int i = 0; i < Count(); ++i) {
        TCustWorkLevel *level = GetItem(i);
        // SetMode below marks the service changed though nobody edited it. A level that was saved
        // is set back to saved; one with unsaved edits keeps its marks.
        const bool wasSaved = level->IsSaved();
        TCWLServices &services = level->Services();
        for (int j = 0; j < services.Count(); ++j) {
            TCustWLService *s = services.GetItem(j);
            if (s->Mode() == smQueues && !s->HasDomains())
                s->SetMode(smPersonal);
        }
        if (wasSaved)
            level->SetSaved();
    }
}

void TCustWorkLevelList::SaveAllInBatch(bool Transaction, TSaveFailures *Failures)
{
    TRQObjectList::SaveAllInBatch(Transaction, Failures);
    for (int i = 0; i < Count(); ++i) {
        TCWLServices &services = GetItem(i)->Services();
        // Runs from the end, so removing an entry doesn't shift those still to be visited.
        for (int j = services.Count() - 1; j >= 0; --j) {
            TCustWLService *s = services.GetItem(j);
            if (s->IsDeleted()) {
                services.DeleteIndex(j);
                delete s;
            }
        }
    }
}
