// Callback treatments of an organisation area and its callback queues.
#include "callbacktreatment.h"

#include "base/loadscope.h"

#include "base/exceptions.h"
#include "base/provider.h"
#include "base/textutils.h"
#include "model/domain.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "model/services.h"

#include <QDebug>

namespace {

const QString CbTreatModule = QStringLiteral("TTreatmentManager");

struct TCbTreatNames
{
    const char *DBName;
    const char *Display;
};

// The position in the table is the value of TFeedbackType, so the rows have to stay in the order
// of the enum: ftModem is 3 and finds "faxOrModemTone". Swapping two rows still compiles, but
// sends and shows the wrong feedback.
const std::array<TCbTreatNames, FeedbackTypeCount> &CbTreatFeedbackNames()
{
    static const std::array<TCbTreatNames, FeedbackTypeCount> names{{
        {"busy", "Busy"},
        {"wrongNumber", "Close - Wrong number"},
        {"numberChanged", "The number has been changed"},
        {"faxOrModemTone", "Fax or modem tone"},
        {"noAnswer", "No answer"},
        {"answeringMachine", "Telephone answering machine"},
        {"reestablishLater", "Come back later"},
        {"endContact", "Close - Completed"},
        {"customerNotReached", "Close - Customer could not be reached"},
        {"callRefusal", "Refused"},
        {"deletedByUser", "Close - Delete"},
        {"deletedBySystem", "Close - Automatic"},
        {"clientTerminated", "The client was terminated"},
        {"routingFailed", "Close - Routing failed"},
        {"maxRouteFailed", "Close - Lost during routing"},
        {"telephonyError", "Telephony error"},
    }};
    return names;
}

// Indexed by TTreatmentRuleType in the same way, which has an order of its own: ftModem is 3 and
// so is rtModem, but ftVoiceMail is 5 and rtVoiceMail is 2. The two enums can't stand in for each
// other.
const std::array<TCbTreatNames, TreatmentRuleTypeCount> &CbTreatRuleNames()
{
    static const std::array<TCbTreatNames, TreatmentRuleTypeCount> names{{
        {"ruleBusy", "Busy"},
        {"ruleNoAnswer", "No answer"},
        {"ruleAnsweringMachine", "Telephone answering machine"},
        {"ruleFaxOrModemTone", "Fax or modem tone"},
        {"ruleTelephonyError", "Telephony error"},
        {"ruleTotalFeedbacks", "Maximum feedbacks"},
    }};
    return names;
}

// The index found is also the enum value. The comparison is exact and case-sensitive, so "Busy"
// gives -1 where "busy" gives 0.
template <std::size_t N> int CbTreatIndexOf(const std::array<TCbTreatNames, N> &Table, const QString &Name)
{
    for (std::size_t i = 0; i < N; ++i)
        if (Name == QLatin1String(Table[i].DBName))
            return int(i);
    return -1;
}

// A late-bound call: raised errors and result codes other than 0 become ERQDatabaseException.
void CbTreatInvoke(const QString &Method, QVariantList Args, const QVariantList &Named, TRQObject *Obj,
                   const QString &Operation)
{
    // The named pairs serve the error text alone; the server receives Args by position. A new
    // parameter therefore has to be added to both lists by the caller.
    const QString params = ArgsToText(Named);
    int code = 0;
    try {
        code = ModelSession().AppServerCall(Method, Args);
    } catch (const ERQDatabaseException &) {
        // Passed on as raised, so the code and details it already carries are kept. Other standard
        // exceptions are converted below, with the method, operation and parameters added.
        throw;
    } catch (const std::exception &e) {
        throw ERQDatabaseException::CreateFromException(e, Obj->ClassName(), Operation, Method, params, Obj);
    }
    if (code != 0)
        throw ERQDatabaseException::CreateByCode(code, Obj->ClassName(), Operation, Method, params, Obj);
}

} // namespace

QString FeedbackDBName(TFeedbackType Type)
{
    // at() throws std::out_of_range for a value outside the table, such as the -1 of a failed name
    // lookup cast to the enum.
    return QString::fromLatin1(CbTreatFeedbackNames().at(std::size_t(Type)).DBName);
}

QString FeedbackDisplayName(TFeedbackType Type)
{
    return QString::fromLatin1(CbTreatFeedbackNames().at(std::size_t(Type)).Display);
}

QString RuleDBName(TTreatmentRuleType Type)
{
    return QString::fromLatin1(CbTreatRuleNames().at(std::size_t(Type)).DBName);
}

QString RuleDisplayName(TTreatmentRuleType Type)
{
    return QString::fromLatin1(CbTreatRuleNames().at(std::size_t(Type)).Display);
}

int FeedbackTypeFromDBName(const QString &Name)
{
    return CbTreatIndexOf(CbTreatFeedbackNames(), Name);
}

int RuleTypeFromDBName(const QString &Name)
{
    return CbTreatIndexOf(CbTreatRuleNames(), Name);
}

QString TreatmentDBName(int Treatment)
{
    // Any value other than TreatmentReschedule counts as close, so this gives no hint of an
    // invalid number.
    return Treatment == TreatmentReschedule ? QStringLiteral("reschedule") : QStringLiteral("close");
}

QString TreatmentDisplayName(int Treatment)
{
    return Treatment == TreatmentReschedule ? QStringLiteral("Reschedule") : QStringLiteral("Close");
}

int TreatmentKindOf(const QString &Treatment, int UseDelay)
{
    if (Treatment == QLatin1String("close"))
        return 0;
    if (Treatment == QLatin1String("reschedule"))
        return UseDelay > 0 ? 2 : 1;
    return -1;
}

// ---- TTreatmentItem, TFTreatment, TRTreatment ---------------------------------------------------------

TTreatmentItem::TTreatmentItem(const QString &Name, TDomainTreatments *Configuration)
    : TRQObject(QString(), Name, Configuration->OrgArea(), Name, false), FConfiguration(Configuration)
{
    SetOwner(Configuration);
}

TDomain *TTreatmentItem::Domain() const
{
    return FConfiguration->Domain();
}

TTreatmentManager *TTreatmentItem::Manager() const
{
    return FConfiguration->Manager();
}

QString TTreatmentItem::AreaName() const
{
    // Exactly one side of the pair names the target: the area's configuration sends its area name
    // and an empty queue, a queue's configuration sends an empty area and the queue's name. The
    // area name is also empty while the configuration has no manager.
    return FConfiguration->IsArea() && Manager() ? SafeDBName(Manager()->Area()) : QString();
}

QString TTreatmentItem::DomainName() const
{
    return FConfiguration->IsArea() ? QString() : Domain()->DBName();
}

TFTreatment::TFTreatment(TFeedbackType Type, TDomainTreatments *Configuration)
    : TTreatmentItem(FeedbackDBName(Type), Configuration), FType(Type)
{
}

void TFTreatment::SetTreatment(int Treatment)
{
    if (Treatment == FTreatment)
        return;
    FTreatment = Treatment;
    SetChanged();
}

void TFTreatment::SetDelay(int Minutes)
{
    if (Minutes == FDelay)
        return;
    FDelay = Minutes;
    SetChanged();
}

void TFTreatment::LoadValues(int Treatment, int Delay)
{
    FTreatment = Treatment;
    FDelay = Delay;
}

void TFTreatment::ChangeInDB()
{
    const QString area = AreaName();
    const QString domain = DomainName();
    // A delay has no meaning for a close, so 0 is sent. FDelay itself stays: with 30 set, closing
    // sends 0, and choosing reschedule again later sends 30.
    const int delay = FTreatment == TreatmentReschedule ? FDelay : 0;
    CbTreatInvoke(QStringLiteral("ACallbackFeedbackTreatmentChange"),
                  {area, domain, DBName(), TreatmentDBName(FTreatment), delay},
                  {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("orgarea_name"), area,
                   QStringLiteral("domain_name"), domain, QStringLiteral("feedback"), DBName(),
                   QStringLiteral("treatment"), TreatmentDBName(FTreatment), QStringLiteral("delay"), delay},
                  this, QStringLiteral("ChangeInDB"));
    // Reached only after the server accepted the change, as CbTreatInvoke raises on failure; a
    // rejected change is not logged.
    ModelSession().LogObjectChange(this, QStringLiteral("Callback treatment"));
}

TRTreatment::TRTreatment(TTreatmentRuleType Type, TDomainTreatments *Configuration)
    : TTreatmentItem(RuleDBName(Type), Configuration), FType(Type)
{
}

void TRTreatment::SetThreshold(int Count)
{
    if (Count == FThreshold)
        return;
    FThreshold = Count;
    SetChanged();
}

void TRTreatment::ChangeInDB()
{
    const QString area = AreaName();
    const QString domain = DomainName();
    CbTreatInvoke(QStringLiteral("ACallbackRuleTreatmentChange"), {area, domain, DBName(), FThreshold},
                  {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("orgarea_name"), area,
                   QStringLiteral("domain_name"), domain, QStringLiteral("rule_name"), DBName(),
                   QStringLiteral("rule_threshold"), FThreshold},
                  this, QStringLiteral("ChangeInDB"));
    ModelSession().LogObjectChange(this, QStringLiteral("Callback treatment rule"));
}

// ---- TDomainTreatments --------------------------------------------------------------------------------

TDomainTreatments::TDomainTreatments(TTreatmentManager *Manager, TDomain *Domain)
    : TRQObject(QString(), Domain ? Domain->DBName() : QString(), Manager ? Manager->OrgArea() : nullptr,
                Domain ? Domain->GuiName() : QString(), false),
      FManager(Manager), FDomain(Domain), FUsesArea(Domain != nullptr)
{
    // Until rows are read, a queue's configuration follows the area (FUsesArea is true when there
    // is a queue) and nothing counts as stored. SetLoadedState replaces this for those that have
    // rows.
    SetOwner(Manager);
    // Created in the body because each item asks this object for OrgArea() in its own constructor,
    // so the base class must be complete by then. The loop index is cast to the enum, which relies
    // on the values running from 0 without gaps.
    for (int i = 0; i < FeedbackTypeCount; ++i)
        FFeedback[std::size_t(i)] = std::make_unique<TFTreatment>(TFeedbackType(i), this);
    for (int i = 0; i < TreatmentRuleTypeCount; ++i)
        FRules[std::size_t(i)] = std::make_unique<TRTreatment>(TTreatmentRuleType(i), this);
}

TDomainTreatments::~TDomainTreatments() = default;

void TDomainTreatments::SetUsesAreaConfiguration(bool Value)
{
    if (IsArea() || Value == FUsesArea)
        return;
    FUsesArea = Value;
    SetChanged();
}

void TDomainTreatments::SetLoadedState(bool UsesArea, bool Stored)
{
    // The area can't follow itself, so its flag stays false whatever is passed.
    FUsesArea = !IsArea() && UsesArea;
    FStored = Stored;
    // Kept apart from FStored for a queue that has rule rows but no feedback rows:
    // SetLoadedState(false, false) gives FStored false and FRowsOnServer true. Such a queue must
    // be added before its treatments are saved, yet has rows to delete when it follows the area
    // again.
    FRowsOnServer = !IsArea() && !UsesArea;
}

void TDomainTreatments::CopyValues(const TDomainTreatments &Source)
{
    for (int i = 0; i < FeedbackTypeCount; ++i) {
        const TFTreatment *from = Source.GetFTreatment(TFeedbackType(i));
        // Loaded without a change mark, so copied feedback values are not by themselves something
        // to send.
        FFeedback[std::size_t(i)]->LoadValues(from->Treatment(), from->Delay());
    }
    // The rule rows the server holds of a queue not stored stay as they are when it is added: a threshold
    // copied over one of them is a change to send.
    const bool rulesHeld = FRowsOnServer && !FStored;
    for (int i = 0; i < TreatmentRuleTypeCount; ++i) {
        const int threshold = Source.GetRTreatment(TTreatmentRuleType(i))->Threshold();
        // With a threshold of 5 read from the server and 3 in Source, SetThreshold(3) marks the
        // rule changed and the save sends 3. Equal values leave it unmarked. In the other cases
        // the number is just taken over.
        if (rulesHeld)
            FRules[std::size_t(i)]->SetThreshold(threshold);
        else
            FRules[std::size_t(i)]->LoadThreshold(threshold);
    }
}

// Shared by adding and deleting, which both identify the configuration by the queue's name alone.
// The area's configuration has an empty name here, so callers turn it away first.
void TDomainTreatments::Call(const QString &Method, const QString &Operation)
{
    CbTreatInvoke(Method, {DBName()},
                  {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("domain_name"),
                   DBName()},
                  this, Operation);
}

void TDomainTreatments::AddToDB()
{
    if (IsArea() || FStored)
        return;
    // A failure raises before the flags below change, so the next save tries the add again.
    Call(QStringLiteral("ACallbackTreatmentAddDomain"), QStringLiteral("AddToDB"));
    // Must be set before ChangeInDB is called below: that method calls AddToDB for an own
    // configuration that is not stored, and the two would otherwise call each other. It also means
    // that when a single treatment fails afterwards, a retry sends the remaining treatments
    // without adding the queue again.
    FStored = true;
    FRowsOnServer = true;
    ModelSession().AddAdminLog(this, OrgName(), false, GetLogName(), GetLogGuiDescription(), QStringLiteral("new"),
                               QStringLiteral("Callback treatments"), GetLogClassName());
    ChangeInDB();
}

void TDomainTreatments::ChangeInDB()
{
    // The area's configuration has no add or delete step, so it goes straight to saving its
    // treatments. A queue's takes this branch only while it has its own configuration.
    if (IsArea() || !FUsesArea) {
        if (!IsArea() && !FStored) {
            AddToDB(); // saves the treatments once the configuration exists
            return;
        }
        // Each treatment is marked saved right after its own call: a failure keeps the rest pending.
        for (auto &t : FFeedback)
            t->SaveToDB(true);
        for (auto &r : FRules)
            r->SaveToDB(true);
        // Reached when no call raised. After a failure the configuration itself stays unsaved,
        // along with the treatments not yet sent.
        SetSaved();
        return;
    }
    // Rows the server holds of a queue that follows the area again go, those of its rules alone too (the
    // queue read again would show them as its own).
    if (FStored || FRowsOnServer)
        DelInDB();
    // Clears the marks of the treatments too, so edits made before the queue went back to the area
    // are dropped instead of being sent. Their values remain in memory.
    SetSaved();
}

void TDomainTreatments::DelInDB()
{
    // Does nothing for the area or for a queue without rows, so a repeated call sends no second
    // delete.
    if (IsArea() || !(FStored || FRowsOnServer))
        return;
    Call(QStringLiteral("ACallbackTreatmentDelDomain"), QStringLiteral("DelInDB"));
    // Both flags fall only after the server call succeeded; after a failure they still show the
    // rows, and a later save can delete them.
    FStored = false;
    FRowsOnServer = false;
    ModelSession().AddAdminLog(this, OrgName(), false, GetLogName(), GetLogGuiDescription(),
                               QStringLiteral("delete"), QStringLiteral("Callback treatments"), GetLogClassName());
}

void TDomainTreatments::SetSaved()
{
    TRQObject::SetSaved();
    // The items keep saved states of their own. Without these loops TreatmentsChanged would go on
    // reporting changes after the configuration was marked saved.
    for (auto &t : FFeedback)
        t->SetSaved();
    for (auto &r : FRules)
        r->SetSaved();
}

// Looks at the items and not at the configuration's own state: after SetUsesAreaConfiguration
// alone, the configuration is changed but this still returns false.
bool TDomainTreatments::TreatmentsChanged() const
{
    for (const auto &t : FFeedback)
        if (!t->IsSaved())
            return true;
    for (const auto &r : FRules)
        if (!r->IsSaved())
            return true;
    return false;
}

// ---- TDomainTreatmentList -----------------------------------------------------------------------------

TDomainTreatmentList::TDomainTreatmentList(TTreatmentManager *Manager) : FManager(Manager)
{
    // Keeps the order in which LoadAll adds the configurations, which is that of the queues and
    // also the order of saving.
    SetSorted(false);
    SetOwnsObjects(true);
    SetOwner(Manager);
}

TDomainTreatmentList::~TDomainTreatmentList()
{
    FreeObjects();
}

TDomainTreatments *TDomainTreatmentList::FindByDomain(const QString &DomainName) const
{
    // Exact comparison of database names; the first match wins and an unknown queue gives null.
    // The search is linear, which ReadRows softens by looking up once per run of rows.
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->DBName() == DomainName)
            return GetItem(i);
    return nullptr;
}

// ---- TTreatmentManager --------------------------------------------------------------------------------

TTreatmentManager::TTreatmentManager() : TRQObject(QString(), QStringLiteral("treatments"), nullptr, QString(), false)
{
}

TTreatmentManager::~TTreatmentManager()
{
    FreeLoaded();
}

TOrgArea *TTreatmentManager::Area() const
{
    // An unchecked cast: whatever is given to SetOrgArea has to be a TOrgArea or null.
    return static_cast<TOrgArea *>(OrgArea());
}

void TTreatmentManager::FreeLoaded()
{
    // The configurations go before the queues because each holds a plain pointer to its TDomain,
    // which FQueues keeps.
    FExceptions.reset();
    FAreaTreatments.reset();
    if (FQueues)
        FQueues->FreeObjects();
    FQueues.reset();
}

void TTreatmentManager::SetOrgArea(TRQObject *Area)
{
    // Setting the same area again keeps what is loaded, including edits not yet saved.
    if (Area == OrgArea())
        return;
    // Done while the old area is still set, since the loaded objects belong to it.
    FreeLoaded();
    for (TTreatmentKinds &k : FAllowed)
        k.Clear();
    TRQObject::SetOrgArea(Area);
    SetSaved();
}

TDomainList *TTreatmentManager::GetQueues()
{
    // Loaded once per area and kept until FreeLoaded, so the TDomain pointers in the
    // configurations stay valid.
    if (FQueues)
        return FQueues.get();
    TOrgArea *area = Area();
    FQueues.reset(TDomainList::CreateForMedia(area, QStringLiteral("outgoing"), QStringLiteral("call")));
    if (area && !area->AllSubAreas()) {
        // Only the queues of the user's own sub areas.
        FQueues->LoadSubAreas(area);
        // Runs backwards because extracting an entry shifts those after it. Taking out index 3 of
        // 5 moves entry 4 to 3, which has already been checked; a forward loop would skip it.
        for (int i = FQueues->Count() - 1; i >= 0; --i) {
            TDomain *d = FQueues->GetItem(i);
            bool shared = false;
            // One common sub area is enough to keep the queue. If the area lists no sub areas,
            // shared stays false and every queue is removed.
            for (TRQObject *s : area->SubAreas())
                shared = shared || d->HasSubArea(static_cast<TSubArea *>(s));
            if (!shared) {
                // Taken out of the list before the delete, so the list never holds a pointer to a
                // deleted queue.
                FQueues->ExtractByIndex(i);
                delete d;
            }
        }
    }
    FQueues->SetAllSaved();
    return FQueues.get();
}

TDomainTreatments *TTreatmentManager::GetAreaTreatments()
{
    // The area's configuration and those of the queues load together, so whichever getter comes
    // first fills both. After a failed load both are null again and the next call starts over.
    if (!FAreaTreatments)
        LoadAll();
    return FAreaTreatments.get();
}

TDomainTreatmentList *TTreatmentManager::GetExceptions()
{
    if (!FExceptions)
        LoadAll();
    return FExceptions.get();
}

TDomainTreatments *TTreatmentManager::ConfigurationOf(const QString &DomainName) const
{
    // An empty name stands for the area, as in the server's rows. FExceptions is used without a
    // null check, so this may be called only once LoadAll has created both objects.
    if (DomainName.isEmpty())
        return FAreaTreatments.get();
    return FExceptions->FindByDomain(DomainName);
}

void TTreatmentManager::LoadAll()
{
    // Loaded only when every read succeeded: a failed one leaves nothing loaded (nor half-read kinds).
    TLoadScope scope([this] {
        // Queues already read are kept, so another attempt reuses them.
        FExceptions.reset();
        FAreaTreatments.reset();
        for (TTreatmentKinds &k : FAllowed)
            k.Clear();
    });
    // Created before any row is read, because ReadRows looks its targets up in these two objects.
    FAreaTreatments = std::make_unique<TDomainTreatments>(this, nullptr);
    FExceptions = std::make_unique<TDomainTreatmentList>(this);
    TDomainList *queues = GetQueues();
    // Each queue gets a configuration even if the server has no row for it; it then simply goes on
    // following the area.
    for (int i = 0; i < queues->Count(); ++i)
        FExceptions->Add(new TDomainTreatments(this, queues->GetItem(i)));
    // Without an area nothing is read, and the configurations keep their defaults: close, delay 0,
    // thresholds 0.
    if (Area()) {
        ReadFeedbackRows();
        ReadRuleRows();
    }
    FAreaTreatments->SetSaved();
    for (int i = 0; i < FExceptions->Count(); ++i)
        FExceptions->GetItem(i)->SetSaved();
    FExceptions->SetAllSaved();
    SetSaved();
    // Ends the cleanup armed above. It has to come last, as an exception from any earlier step
    // must still discard the partial load.
    scope.Done();
}

void TTreatmentManager::ReadRows(const QString &DataSet, bool MarksStored, const TTreatmentRowReader &Row)
{
    IProviderDataSet &ds = ModelSession().DataSet(DataSet);
    OpenCds(ds, TCdsCaller(CbTreatModule), QStringLiteral("LoadAll"), QStringLiteral("domain_name"),
            {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("orgarea_name"),
             Area()->DBName(), QStringLiteral("subarea_name"), QString(), QStringLiteral("area_filter"),
             QStringLiteral("filterByOrgAndAccess")});
    QString previous;
    // Needed because the area's rows have an empty domain name, equal to the initial value of
    // previous. Without it, area rows at the start would count as a continued run and get no
    // configuration.
    bool first = true;
    TDomainTreatments *config = nullptr;
    for (; !ds.Eof(); ds.Next()) {
        const QString domain = FieldStrDef(ds, QStringLiteral("domain_name"), QString());
        if (first || domain != previous) {
            // A run of rows of one queue (or of the area): that configuration is its own.
            first = false;
            previous = domain;
            // Looked up once per run: for the names "", "", "q1" the area is found at the first
            // row, kept for the second, and "q1" is looked up at the third. Rows that aren't
            // grouped give the same result with more lookups.
            config = ConfigurationOf(domain);
            // Keeping the earlier Stored() matters for the rule rows, which pass MarksStored as
            // false: they must not undo what the feedback rows established.
            if (config)
                config->SetLoadedState(false, MarksStored || config->Stored());
            else
                qWarning().noquote() << CbTreatModule << DataSet << "rows of a queue that is not loaded:" << domain;
        }
        // Called with a null config too, so each reader has to check it.
        Row(ds, domain, config);
    }
    ds.Close();
}

void TTreatmentManager::ReadFeedbackRows()
{
    ReadRows(QStringLiteral("cdsCallbackFeedbackTreatmentGet"), true,
             [this](const IProviderDataSet &ds, const QString &domain, TDomainTreatments *config) {
                 const QString feedback = FieldStrDef(ds, QStringLiteral("feedback"), QString());
                 const int type = FeedbackTypeFromDBName(feedback);
                 const int kind = TreatmentKindOf(FieldStrDef(ds, QStringLiteral("treatment"), QString()),
                                                  FieldIntDef(ds, QStringLiteral("use_delay"), 0));
                 if (type < 0 || kind < 0) {
                     qWarning().noquote() << CbTreatModule << "unknown feedback row:" << domain << feedback;
                     return;
                 }
                 // Done before the check of active, because inactive area rows also say which
                 // kinds are offered. For busy, an inactive close row and an active reschedule row
                 // with use_delay 1 and delay 15 give the kinds 0 and 2, and the area's treatment
                 // becomes reschedule after 15 minutes.
                 if (domain.isEmpty())
                     FAllowed[std::size_t(type)].Add(kind);
                 if (!config || FieldIntDef(ds, QStringLiteral("active"), 0) == 0)
                     return;
                 // Kinds 1 and 2 both become TreatmentReschedule; what is left of their difference
                 // is the delay. If several rows of one feedback are active, the last one read
                 // stays.
                 config->GetFTreatment(TFeedbackType(type))
                     ->LoadValues(kind == 0 ? TreatmentClose : TreatmentReschedule,
                                  FieldIntDef(ds, QStringLiteral("delay"), 0));
             });
}

void TTreatmentManager::ReadRuleRows()
{
    // Passes false, so a queue with rule rows alone gets its own configuration but is not stored,
    // and its next save adds it first.
    ReadRows(QStringLiteral("cdsCallbackRuleTreatmentGet"), false,
             [](const IProviderDataSet &ds, const QString &domain, TDomainTreatments *config) {
                 const QString rule = FieldStrDef(ds, QStringLiteral("rule_name"), QString());
                 const int type = RuleTypeFromDBName(rule);
                 if (type < 0) {
                     qWarning().noquote() << CbTreatModule << "unknown rule row:" << domain << rule;
                     return;
                 }
                 if (config)
                     config->GetRTreatment(TTreatmentRuleType(type))
                         ->LoadThreshold(FieldIntDef(ds, QStringLiteral("rule_threshold"), 0));
             });
}

void TTreatmentManager::ChangeInDB()
{
    // Uses the members and not the getters, which would load everything just to find nothing to
    // save.
    if (FAreaTreatments)
        FAreaTreatments->SaveToDB(true);
    if (FExceptions)
        for (int i = 0; i < FExceptions->Count(); ++i)
            FExceptions->GetItem(i)->SaveToDB(true);
}
