// Queues and the queue list of an area.
#include "domain.h"
#include "base/exceptions.h"
#include "base/provider.h"
#include "base/textutils.h"
#include "callrows.h"
#include "displaynumber.h"
#include "modelsession.h"
#include "orgarea.h"
#include "services.h"

#include <QJsonArray>

#include <QDebug>

namespace {

// Reads the queues of an area from the database, lets them be edited and paired, and writes them
// back through batched calls. A list loads the services first, then turns each reply row that
// matches a service by media, direction and distribution into a queue; sub-areas and partners are
// linked afterwards, because a partner may sit in a later row. On saving, the queues share one set
// of already appended queues, so that a partner pulled in early is not written twice. Callbacks of
// the calls settle a queue's state once the server has answered. Dynamic queues follow a shorter
// path, with fewer columns read and fixed values written for the rest.
const QString DomainModule = QStringLiteral("TDomainList");
constexpr int EmailMedia = 3;

// The search is case-sensitive and an unlisted name gives -1, which the text getters below take as
// the sign to return the stored text instead.
int IndexOrMinus(const QStringList &Table, const QString &Name)
{
    return int(Table.indexOf(Name));
}

// Both bounds are checked, so -1 for an unknown name gives an empty string instead of an access
// outside the table.
QString NameOrEmpty(const QStringList &Table, int Number)
{
    return Number >= 0 && Number < Table.size() ? Table.at(Number) : QString();
}

// Accepts the flag as a boolean, a text or a number. Text counts through its integer value: "1" is
// true, while "0", an empty text and the word "true" are false, because a failed conversion gives
// 0. A null or missing value ends at the last line and is false too.
bool JsonFlag(const QJsonValue &V)
{
    if (V.isBool())
        return V.toBool();
    if (V.isString())
        return V.toString().toInt() != 0;
    return V.toDouble() != 0;
}

} // namespace

// The position in the table is the type's number, and GetPrio and SetPrio test for 1 and 2
// directly, so the order must stay as it is.
const QStringList &AnnounceTypeNames()
{
    static const QStringList names{QStringLiteral("none"), QStringLiteral("flash"),
                                   QStringLiteral("dialogue")};
    return names;
}

// As above, the position is the number: "ivr" is 0 and "outboundSms" is 10. A new name belongs at
// the end, or the numbers of the existing ones shift.
const QStringList &DomainContactSourceTypeNames()
{
    static const QStringList names{
        QStringLiteral("ivr"),          QStringLiteral("inbound"),      QStringLiteral("outbound"),
        QStringLiteral("agentToAgent"), QStringLiteral("consultAgent"), QStringLiteral("consultOutbound"),
        QStringLiteral("emailserver"),  QStringLiteral("callback"),     QStringLiteral("campaign"),
        QStringLiteral("chat"),         QStringLiteral("outboundSms")};
    return names;
}

int AnnounceTypeFromName(const QString &Name)
{
    return IndexOrMinus(AnnounceTypeNames(), Name);
}

int DomainContactSourceTypeFromName(const QString &Name)
{
    return IndexOrMinus(DomainContactSourceTypeNames(), Name);
}

QString AnnounceTypeName(int Number)
{
    return NameOrEmpty(AnnounceTypeNames(), Number);
}

QString DomainContactSourceTypeName(int Number)
{
    return NameOrEmpty(DomainContactSourceTypeNames(), Number);
}

// ---- TBasicDomain -------------------------------------------------------------------------------------

TBasicDomain::TBasicDomain(const QString &Key, TOrgArea *OrgArea, const QString &GuiName, bool AsNew)
    : TRQObject(QString(), Key, OrgArea, GuiName, AsNew)
{
}

// The category is the database name of the service, so a queue without a service, such as one from
// CreateFromAgent, has an empty category.
QString TBasicDomain::GetCategory() const
{
    return FService ? FService->DBName() : QString();
}

// Both type names are kept as text beside their numbers. An announce type missing from the table
// becomes -1, yet its text survives and AnnounceTypeText hands it back unchanged on the next save.
// Thresholds are taken over in the stored unit, without the email conversion.
void TBasicDomain::ReadBaseFields(const TRowSet &Rows, int Row)
{
    FAnnounceText = Rows.Str(Row, Rows.Column(QStringLiteral("announce_type")));
    FAnnounceType = AnnounceTypeFromName(FAnnounceText);
    FContactSourceText = Rows.Str(Row, Rows.Column(QStringLiteral("contact_source_type")));
    FContactSourceType = DomainContactSourceTypeFromName(FContactSourceText);
    FPrio = int(Rows.Int(Row, Rows.Column(QStringLiteral("prio"))));
    FSortAlg = Rows.Str(Row, Rows.Column(QStringLiteral("sort_alg")));
    FThreshold1 = int(Rows.Int(Row, Rows.Column(QStringLiteral("threshold1"))));
    FThreshold2 = int(Rows.Int(Row, Rows.Column(QStringLiteral("threshold2"))));
    FWeightFactor = int(Rows.Int(Row, Rows.Column(QStringLiteral("weight_factor"))));
}

// With announce type 1 or 2 the priority reads as 1 whatever is stored. The field itself is left
// alone: a stored 5 reads as 1 under type 1 and as 5 again once the type goes back to 0.
int TBasicDomain::GetPrio() const
{
    return FAnnounceType == 1 || FAnnounceType == 2 ? 1 : FPrio;
}

void TBasicDomain::SetAnnounceType(int Type)
{
    if (Type == FAnnounceType)
        return;
    FAnnounceType = Type;
    // The text belonged to the former type. It must go, or a later type of -1 would show and save
    // the old name.
    FAnnounceText.clear();
    SetChanged();
}

// Ignored under announce types 1 and 2, where GetPrio answers 1 anyway; the stored priority stays
// as it was before the type was chosen.
void TBasicDomain::SetPrio(int Prio)
{
    if (FAnnounceType == 1 || FAnnounceType == 2 || Prio == FPrio)
        return;
    FPrio = Prio;
    SetChanged();
}

void TBasicDomain::SetWeightFactor(int Factor)
{
    if (Factor == FWeightFactor)
        return;
    FWeightFactor = Factor;
    SetChanged();
}

// An unknown type, below 0, gives the text as it was read, so that saving the queue does not
// replace a name this table lacks.
QString TBasicDomain::AnnounceTypeText() const
{
    return FAnnounceType < 0 ? FAnnounceText : AnnounceTypeName(FAnnounceType);
}

QString TBasicDomain::ContactSourceTypeText() const
{
    return FContactSourceType < 0 ? FContactSourceText : DomainContactSourceTypeName(FContactSourceType);
}

bool TBasicDomain::IsEmail() const
{
    return FService && FService->Media() == EmailMedia;
}

// An email queue stores its thresholds 60 times larger than it shows them: a stored 7200 reads as
// 120. The division drops the remainder, so a stored 90 reads as 1. WriteParams sends the stored
// field, not this value.
int TBasicDomain::GetThreshold1() const
{
    return IsEmail() ? FThreshold1 / 60 : FThreshold1;
}

int TBasicDomain::GetThreshold2() const
{
    return IsEmail() ? FThreshold2 / 60 : FThreshold2;
}

// Takes the value in the unit GetThreshold1 returns: 120 is stored as 7200 for an email queue and
// as 120 for others. The service must be set before this call, because IsEmail picks the unit.
// Unlike the other setters it marks the queue changed even when the value is the same.
void TBasicDomain::SetThreshold1(int Value)
{
    FThreshold1 = IsEmail() ? Value * 60 : Value;
    SetChanged();
}

void TBasicDomain::SetThreshold2(int Value)
{
    FThreshold2 = IsEmail() ? Value * 60 : Value;
    SetChanged();
}

// The limit is in the unit of the getters, not the stored one: 365 * 1440 = 525600 for email,
// which is 31536000 when stored, and 86400 otherwise.
int TBasicDomain::MaxThreshold() const
{
    return IsEmail() ? 365 * 1440 : 86400;
}

// Pull queues have no agent algorithm to report; GetAgentAlg relies on this test.
bool TBasicDomain::IsPull() const
{
    return FService && FService->Distribution() == 2;
}

int TBasicDomain::GetIcon() const
{
    return FService ? FService->Icon() : -1;
}

// ---- TDomainBase --------------------------------------------------------------------------------------

bool TDomainBase::ValidPrio(const QString &Text)
{
    // Blanks around the number are accepted, so " 5 " passes. Text that is no integer counts as 0
    // and falls outside 1 to 9.
    bool ok = false;
    int v = Text.trimmed().toInt(&ok);
    if (!ok)
        v = 0;
    return v >= 1 && v <= 9;
}

bool TDomainBase::ValidThreshold(const QString &Text)
{
    // A failed conversion counts as -1, so text that is no integer is refused together with 0 and
    // negative numbers. The upper limit depends on the service and is given by MaxThreshold.
    bool ok = false;
    int v = Text.trimmed().toInt(&ok);
    if (!ok)
        v = -1;
    return v > 0;
}

// ---- TDomain ------------------------------------------------------------------------------------------

TDomain::TDomain(const QString &Key, TOrgArea *OrgArea, const QString &GuiName, bool AsNew)
    : TDomainBase(Key, OrgArea, GuiName, AsNew), FSkillComb(std::make_unique<TGroupSkillList>(OrgArea)),
      FSubAreas(this)
{
    // From here on the skill combination is never null: the constructor creates one and
    // SetSkillComb replaces a null by an empty one. Other methods dereference it without a check.
    FSkillComb->SetOwner(this);
}

TDomain::~TDomain()
{
    // Sub-areas hold plain pointers back to the queue, so it takes itself out of their lists.
    // Entries() is walked as well because it also carries links marked as deleted, as WalkSubAreas
    // relies on.
    for (TRQObject *s : FSubAreas.Objects())
        static_cast<TSubArea *>(s)->Objects(otDomain).Remove(this);
    for (const TRelationEntry &e : FSubAreas.Entries())
        static_cast<TSubArea *>(e.Object)->Objects(otDomain).Remove(this);
    // Partners point at each other without ownership, and the current and the stored pairing may
    // be different queues, hence four checks. A partner's pointer is cleared only when it points
    // at this very object: Assign copies the partner pointers, and destroying such a copy must not
    // break the pairing of the original.
    if (FCollaboratingDomain && FCollaboratingDomain->FCollaboratingDomain == this)
        FCollaboratingDomain->FCollaboratingDomain = nullptr;
    if (FCollaboratingDomain && FCollaboratingDomain->FPairedDomain == this)
        FCollaboratingDomain->FPairedDomain = nullptr;
    if (FPairedDomain && FPairedDomain->FPairedDomain == this)
        FPairedDomain->FPairedDomain = nullptr;
    if (FPairedDomain && FPairedDomain->FCollaboratingDomain == this)
        FPairedDomain->FCollaboratingDomain = nullptr;
}

bool TDomain::ValidDBName(const QString &Name)
{
    TSyntaxErrorInfo err;
    return ValidDBName(Name, err);
}

bool TDomain::ValidDBName(const QString &Name, QString &Err)
{
    TSyntaxErrorInfo err;
    const bool ok = ValidDBName(Name, err);
    Err = err.Msg;
    return ok;
}

bool TDomain::ValidDBName(const QString &Name, TSyntaxErrorInfo &Err)
{
    // Names of three characters or fewer are refused here, so "abc" fails and "abcd" goes on to
    // the general check. Nothing is trimmed, which means blanks count towards the length.
    if (Name.size() <= 3) {
        Err.Msg = QStringLiteral("Value is too short; it must be at least %1 valid characters.").arg(4);
        Err.Index = 0;
        Err.Count = 0;
        return false;
    }
    return TRQObject::ValidDBName(Name, Err);
}

// Takes ownership of the given combination and frees the former one. It also forgets a remembered
// parser error, so code that wants to record an error or an unread text must do so after this
// call, as ReadFullFields and Assign do.
void TDomain::SetSkillComb(TGroupSkillList *Comb)
{
    FSkillComb.reset(Comb ? Comb : new TGroupSkillList(static_cast<TOrgArea *>(OrgArea())));
    FSkillComb->SetOwner(this);
    ForgetUnreadSkillComb();
}

void TDomain::ForgetUnreadSkillComb()
{
    FSkillCombError.clear();
    FUnreadSkillComb.clear();
}

QString TDomain::GetSkillCombText() const
{
    return FSkillCombError.isEmpty() ? FSkillComb->GetSkillCombText() : FUnreadSkillComb;
}

void TDomain::SetSkillCombType(int Logic)
{
    if (Logic == FSkillComb->Logic())
        return;
    FSkillComb->SetLogic(Logic);
    SetChanged();
}

// Compares by database name and not by pointer, so two objects for the same sub-area count as one
// link.
bool TDomain::HasSubArea(const TSubArea *SubArea) const
{
    for (TRQObject *s : FSubAreas.Objects())
        if (s->DBName() == SubArea->DBName())
            return true;
    return false;
}

// The link is kept on both sides: here as new, to be connected on the next save, and in the
// sub-area's own queue list. The destructor undoes the second half.
void TDomain::AddSubArea(TSubArea *SubArea)
{
    if (HasSubArea(SubArea))
        return;
    FSubAreas.Add(SubArea);
    SubArea->Objects(otDomain).Add(this);
}

// Differs from AddSubArea in recording the link as already saved, so that loading does not cause a
// connect on the next save.
void TDomain::AddLoadedSubArea(TSubArea *SubArea)
{
    if (HasSubArea(SubArea))
        return;
    FSubAreas.AddSaved(SubArea);
    SubArea->Objects(otDomain).Add(this);
}

// Sends the pending connects and disconnects one by one and adds a line for each one refused. It
// opens no transaction itself; SaveSubAreasToDB wraps it in one.
void TDomain::WalkSubAreas(QStringList &Lines)
{
    // Works on a copy, because Remove changes the relation inside the loop.
    const QList<TRelationEntry> entries = FSubAreas.Entries();
    for (const TRelationEntry &e : entries) {
        if (!e.IsNew() && !e.IsDeleted())
            continue;
        auto *sub = static_cast<TSubArea *>(e.Object);
        try {
            if (e.IsNew())
                TSubArea::ConnectObjectOfClass(sub, this, QStringLiteral("domain"), nullptr);
            else
                TSubArea::DisconnectObjectOfClass(sub, this, QStringLiteral("domain"), nullptr);
        } catch (const ERQDatabaseException &ex) {
            Lines << QStringLiteral("Could not connect %1 because: %2").arg(sub->GuiName(), ex.Message());
            // A refusal with code 2 takes the sub-area out of the queue's links, and code 5 leaves
            // the link as it is; in both cases the walk goes on. With another code the exception
            // leaves the method and the caller rolls everything back.
            if (ex.ErrorCode() == 2)
                FSubAreas.Remove(sub);
            else if (ex.ErrorCode() != 5)
                throw;
        }
    }
}

// Saves the sub-area links alone, in a transaction of their own, and returns the refusals as lines
// parted by CR LF. An empty result means that nothing was pending or nothing was refused.
QString TDomain::SaveSubAreasToDB()
{
    QStringList lines;
    if (FSubAreas.IsSaved())
        return QString();
    ModelSession().BeginTransaction();
    try {
        WalkSubAreas(lines);
        ModelSession().CommitTransaction();
    } catch (...) {
        // The links keep their pending states, since SettleAll has not run yet, so the same save
        // can be tried again.
        ModelSession().RollbackTransaction();
        throw;
    }
    ModelSession().AddAdminLog(this, OrgName(), false, GetLogName(), GetLogGuiDescription(),
                               QStringLiteral("modify"), GetCategory(), QStringLiteral("domain"));
    // Links are settled only after the commit; doing so earlier would lose the pending work if the
    // transaction failed. Messages left by an earlier BatchAddDone are out of date by now.
    FSubAreas.SettleAll();
    FConnectMessages.clear();
    return lines.join(QStringLiteral("\r\n"));
}

// Asks the server whether the name is taken. The last argument is passed by reference and comes
// back with the answer, which is read at index 4; adding an argument before it means changing that
// index.
bool TDomain::NameIsInDB()
{
    TAppSrvArgs args{static_cast<TOrgArea *>(OrgArea()) ? OrgArea()->DBName() : QString(),
                     TAppSrvArg::Ref(DBName()), TAppSrvArg::Ref(GuiName()), QStringLiteral("domain"),
                     TAppSrvArg::Ref(0)};
    int code = 0;
    try {
        code = ModelSession().AppServerInvoke(QStringLiteral("AObjectCheckExistance"), args);
    } catch (const ERQException &ex) {
        // Failures of the invocation itself are turned into a database exception with code -1, so
        // callers have one exception type to handle for both this case and a nonzero result code.
        throw ERQDatabaseException(-1, ex.Message(), ClassName(), QStringLiteral("NameIsInDB"),
                                   QStringLiteral("AObjectCheckExistance"), DBName(), this);
    }
    if (code != 0)
        throw ERQDatabaseException(code, QStringLiteral("AObjectCheckExistance failed"), ClassName(),
                                   QStringLiteral("NameIsInDB"), QStringLiteral("AObjectCheckExistance"),
                                   DBName(), this);
    return args.at(4).Value.toInt() > 0;
}

bool TDomain::IsIncomingCall() const
{
    return FService && FService->Media() == 1 && FService->Direction() == 1;
}

bool TDomain::IsOutgoingCall() const
{
    return FService && FService->Media() == 1 && FService->Direction() == 2;
}

// In a pair the outgoing queue reads priority, weight factor and display number from its partner.
// The getters below go through this test; the outgoing queue's own fields are not consulted while
// it holds.
bool TDomain::UsesCollaboratingDomain() const
{
    return FCollaboratingDomain && IsOutgoingCall();
}

int TDomain::GetPrio() const
{
    return UsesCollaboratingDomain() ? FCollaboratingDomain->GetPrio() : TDomainBase::GetPrio();
}

int TDomain::GetWeightFactor() const
{
    return UsesCollaboratingDomain() ? FCollaboratingDomain->GetWeightFactor()
                                     : TDomainBase::GetWeightFactor();
}

// The value is stored here first and then passed on to the partner, unless this queue is the
// outgoing one. An outgoing partner does not pass it back, which ends the exchange after one step.
void TDomain::SetPrio(int Prio)
{
    TDomainBase::SetPrio(Prio);
    if (FCollaboratingDomain && !IsOutgoingCall())
        FCollaboratingDomain->SetPrio(Prio);
}

void TDomain::SetWeightFactor(int Factor)
{
    TDomainBase::SetWeightFactor(Factor);
    if (FCollaboratingDomain && !IsOutgoingCall())
        FCollaboratingDomain->SetWeightFactor(Factor);
}

int TDomain::GetDisplayNumber() const
{
    return UsesCollaboratingDomain() ? FCollaboratingDomain->GetDisplayNumber() : FDisplayNumber;
}

// The partner is set even when the own value is equal, so a partner that differs is brought into
// line. The value is the packed form: -2 for type 2, 17 for the stored number with identifier 17.
void TDomain::SetDisplayNumber(int Value)
{
    if (Value != FDisplayNumber) {
        FDisplayNumber = Value;
        SetChanged();
    }
    if (FCollaboratingDomain && !IsOutgoingCall())
        FCollaboratingDomain->SetDisplayNumber(Value);
}

// The stored algorithm stays in the field, but a pull queue shows and saves an empty one.
QString TDomain::GetAgentAlg() const
{
    return IsPull() ? QString() : FAgentAlg;
}

// An equal value leaves the queue unmarked, so BatchMod has nothing to send for it. The setters
// that follow work the same way.
void TDomain::SetMaxQueued(int Value)
{
    if (Value != FMaxQueued) {
        FMaxQueued = Value;
        SetChanged();
    }
}

void TDomain::SetDialerBorrowThreshold(int Value)
{
    if (Value != FDialerBorrowThreshold) {
        FDialerBorrowThreshold = Value;
        SetChanged();
    }
}

void TDomain::SetDialerReturnThreshold(int Value)
{
    if (Value != FDialerReturnThreshold) {
        FDialerReturnThreshold = Value;
        SetChanged();
    }
}

void TDomain::SetInquiryShow(bool Flag)
{
    if (Flag != FInquiryShow) {
        FInquiryShow = Flag;
        SetChanged();
    }
}

void TDomain::SetService(TService *Service)
{
    SetObjectField(Service, FService);
}

// A borrow threshold of 0 switches the check off, and a deleted queue passes with any values.
// Otherwise the return threshold must lie from 0 to one below the borrow threshold: with 5, the
// values 0 to 4 are valid. A negative borrow threshold leaves no valid return value.
bool TDomain::DialerThresholdsValid() const
{
    if (IsDeleted() || FDialerBorrowThreshold == 0)
        return true;
    return FDialerReturnThreshold >= 0 && FDialerReturnThreshold < FDialerBorrowThreshold;
}

// Changes the pairing on both sides and calls itself on the former and the new partner. The own
// pointer is set before those calls, so when they look back at this queue they find the new state
// and the recursion stops. Null dissolves the pair.
void TDomain::SetCollaboratingDomain(TDomain *Partner)
{
    if (Partner == FCollaboratingDomain)
        return;
    TDomain *former = FCollaboratingDomain;
    FCollaboratingDomain = Partner;
    FCollaboratingDomainName = Partner ? Partner->DBName() : QString();
    // Kept apart from the general change mark, because the list save writes pairing changes of
    // stored queues before other work and BatchMod sends them even when nothing else differs.
    FCollaborationChanged = true;
    // The former partner is released only if it still points here; it may have been paired with
    // another queue already.
    if (former && former->FCollaboratingDomain == this)
        former->SetCollaboratingDomain(nullptr);
    if (Partner) {
        // The incoming queue's priority and weight win. If this is the incoming one they are
        // pushed to the partner, otherwise they are taken from it. The TDomainBase getters are
        // named explicitly because the overridden ones could answer with the partner's values, and
        // the pair is already half linked here. The display number is not copied, as the outgoing
        // queue reads it through its getter.
        if (IsIncomingCall()) {
            Partner->SetPrio(TDomainBase::GetPrio());
            Partner->SetWeightFactor(TDomainBase::GetWeightFactor());
        } else {
            FPrio = Partner->TDomainBase::GetPrio();
            FWeightFactor = Partner->TDomainBase::GetWeightFactor();
        }
        // Sets the back link and, through the same method, frees the new partner from any queue it
        // was paired with before. Without the test the two queues would keep calling each other.
        if (Partner->FCollaboratingDomain != this)
            Partner->SetCollaboratingDomain(this);
    }
    SetChanged();
}

// For loading: sets the current and the stored pairing alike and marks nothing as changed. From
// then on SetCollaboratingDomain moves only the current one, so BatchDel can still find the queue
// that the database holds as partner.
void TDomain::LinkPartner(TDomain *Partner)
{
    FCollaboratingDomain = Partner;
    FPairedDomain = Partner;
}

// Needs a row with the full set of columns, which ReadDomains checks beforehand. Partner pointers
// and sub-areas are only reset here; they are filled in after the rows have become queues.
void TDomain::ReadFullFields(const TRowSet &Rows, int Row, TService *Service)
{
    auto str = [&](const char *Name) { return Rows.Str(Row, Rows.Column(QString::fromLatin1(Name))); };
    auto num = [&](const char *Name) { return int(Rows.Int(Row, Rows.Column(QString::fromLatin1(Name)))); };
    FCollaboratingDomain = nullptr;
    FPairedDomain = nullptr;
    FCollaborationChanged = false;
    FService = Service;
    FSubAreas.Clear();
    FAgentAlg = str("agent_alg");
    FMaxQueued = num("max_queued");
    FCollaboratingDomainName = str("collaborating_domain_name");
    FInquiryShow = JsonFlag(Rows.Cell(Row, Rows.Column(QStringLiteral("inquiry_show"))));
    FInquiryInfoText = str("inquiry_info_text");
    FDialerBorrowThreshold = num("dialer_borrow_threshold");
    FDialerReturnThreshold = num("dialer_return_threshold");
    FErrandId = str("errand_id");
    // Type and identifier are packed into one number: type 4 with identifier 17 gives 17, type 2
    // gives -2 whatever the identifier.
    FDisplayNumber = DisplayNumberSetting(num("display_number_type"), num("display_number_id"));
    const QString comb = str("skill_comb");
    try {
        SetSkillComb(TGroupSkillList::CreateFromText(static_cast<TOrgArea *>(OrgArea()), comb));
    } catch (const ERQException &ex) {
        // Listed all the same, with its stored text and the parser's message, so it can be repaired.
        qWarning().noquote() << DomainModule << DBName() << ex.Message();
        // The empty combination has to be set first, since SetSkillComb clears the two fields that
        // are filled next.
        SetSkillComb(nullptr);
        FSkillCombError = ex.Message();
        FUnreadSkillComb = comb;
    }
}

// Copies the links and the pairing of another queue as they stand, pointers included, without
// telling the partner or the sub-areas. A template of another class passes on only what the base
// classes copy.
void TDomain::Assign(const TRQObject &Template)
{
    TDomainBase::Assign(Template);
    const auto *src = dynamic_cast<const TDomain *>(&Template);
    if (!src)
        return;
    FAgentAlg = src->FAgentAlg;
    FAnnounceType = src->FAnnounceType;
    FAnnounceText = src->FAnnounceText;
    FPrio = src->FPrio;
    FService = src->FService;
    FSortAlg = src->FSortAlg;
    FThreshold1 = src->FThreshold1;
    FThreshold2 = src->FThreshold2;
    FWeightFactor = src->FWeightFactor;
    FMaxQueued = src->FMaxQueued;
    FCollaboratingDomainName = src->FCollaboratingDomainName;
    FCollaboratingDomain = src->FCollaboratingDomain;
    FPairedDomain = src->FPairedDomain;
    FCollaborationChanged = src->FCollaborationChanged;
    FDialerBorrowThreshold = src->FDialerBorrowThreshold;
    FDialerReturnThreshold = src->FDialerReturnThreshold;
    // The combination is copied deeply, so each queue owns its own. The error and the unread text
    // follow after it because SetSkillComb erases them.
    SetSkillComb(TGroupSkillList::CreateCopy(*src->FSkillComb));
    FSkillCombError = src->FSkillCombError;
    FUnreadSkillComb = src->FUnreadSkillComb;
    FSubAreas.Clear();
    // Each link keeps its state, so a connect or disconnect pending in the template is pending in
    // the copy too.
    for (const TRelationEntry &e : src->FSubAreas.Entries())
        FSubAreas.Put(e.Object, e.State, e.Value);
}

// Builds the list of alternating names and values that adding and changing a queue share.
// Priority, weight and display number come from the getters, so the outgoing queue of a pair sends
// its partner's values. Thresholds are sent in the stored unit, so an email queue showing 120
// sends 7200.
QVariantList TDomain::WriteParams() const
{
    int numberType = 0;
    int numberId = 0;
    // Undoes the packing: 17 becomes type 4 with identifier 17, -2 becomes type 2 with identifier
    // 0.
    SplitDisplayNumberSetting(GetDisplayNumber(), numberType, numberId);
    return {QStringLiteral("skill_comb"),
            GetSkillCombText(),
            QStringLiteral("sort_alg"),
            FSortAlg,
            QStringLiteral("agent_alg"),
            GetAgentAlg(),
            QStringLiteral("gui_description"),
            GuiName(),
            QStringLiteral("prio"),
            GetPrio(),
            QStringLiteral("threshold1"),
            FThreshold1,
            QStringLiteral("threshold2"),
            FThreshold2,
            QStringLiteral("announce_type"),
            AnnounceTypeText(),
            QStringLiteral("weight_factor"),
            GetWeightFactor(),
            QStringLiteral("inquiry_info_text"),
            FInquiryInfoText,
            QStringLiteral("inquiry_show"),
            FInquiryShow ? 1 : 0,
            QStringLiteral("collaborating_domain_name"),
            FCollaboratingDomain ? FCollaboratingDomain->DBName() : QString(),
            QStringLiteral("max_queued"),
            FMaxQueued,
            QStringLiteral("dialer_borrow_threshold"),
            FDialerBorrowThreshold,
            QStringLiteral("dialer_return_threshold"),
            FDialerReturnThreshold,
            QStringLiteral("errand_id"),
            FErrandId,
            QStringLiteral("display_number_type"),
            numberType,
            QStringLiteral("display_number_id"),
            numberId};
}

// Puts another queue into the running save ahead of its turn, once at most. It is marked before
// its own save starts, so two new partners that refer to each other do not recurse without end.
// The base method is called by name because the override below would see the mark and return at
// once.
void TDomain::AppendSave(TDomain *Other, IBatchCallList *Batch)
{
    if (Appended(Other))
        return;
    MarkAppended(Other);
    Other->SetAppendedSet(FAppended);
    Other->TRQObject::BatchSaveToDB(Batch);
}

// A queue already appended by its partner during this save is skipped here.
void TDomain::BatchSaveToDB(IBatchCallList *Batch)
{
    if (!Appended(this))
        TRQObject::BatchSaveToDB(Batch);
}

void TDomain::BatchAdd(IBatchCallList *Batch)
{
    MarkAppended(this);
    QString partner;
    // Only an outgoing queue names its partner when it is added. If that partner is new as well,
    // its call is put into the batch first, so that it exists by the time this one refers to it.
    // An incoming queue is added with an empty partner name, as its outgoing partner may not exist
    // yet.
    if (IsOutgoingCall() && FCollaboratingDomain) {
        partner = FCollaboratingDomain->DBName();
        if (FCollaboratingDomain->IsNew())
            AppendSave(FCollaboratingDomain, Batch);
    }
    QVariantList params{
        QStringLiteral("domain_name"),  DBName(),
        QStringLiteral("orgarea_name"), OrgName(),
        QStringLiteral("media"),        FService ? FService->GetMediaName() : QString(),
        QStringLiteral("direction"),    FService ? FService->GetDirectionName() : QString(),
        QStringLiteral("distribution"), FService ? FService->GetDistributionName() : QString()};
    QVariantList rest = WriteParams();
    // The value sits right behind its name in the list, hence the + 1. It is replaced by the name
    // chosen above, because WriteParams fills in the partner for incoming queues too.
    const int partnerIndex = int(rest.indexOf(QStringLiteral("collaborating_domain_name")));
    rest[partnerIndex + 1] = partner;
    params += rest;
    Batch->AddCall(
        QStringLiteral("DomainAdd"), params, QString(), 0, [this](IBatchCall &Call) { BatchAddDone(Call); },
        this);
}

void TDomain::BatchAddDone(IBatchCall &Call)
{
    if (!Call.IsOk()) {
        // A refused add leaves the queue new, so the next save tries to add it again; its
        // sub-areas are not touched, as there is no queue to connect them to.
        SetNew();
        return;
    }
    // Sub-areas taken out before the queue existed need no disconnect.
    for (const TRelationEntry &e : FSubAreas.Entries())
        if (e.IsDeleted())
            FSubAreas.Drop(e.Object);
    // Each connect on its own: a refused one stays to be connected and its line is kept for the editor.
    QStringList lines;
    // A copy again, since SetSaved changes the states while the loop runs.
    const QList<TRelationEntry> entries = FSubAreas.Entries();
    for (const TRelationEntry &e : entries) {
        if (!e.IsNew())
            continue;
        auto *sub = static_cast<TSubArea *>(e.Object);
        try {
            TSubArea::ConnectObjectOfClass(sub, this, QStringLiteral("domain"), nullptr);
            FSubAreas.SetSaved(sub);
        } catch (const ERQException &ex) {
            lines << QStringLiteral("Could not connect %1 because: %2").arg(sub->GuiName(), ex.Message());
            const auto *db = dynamic_cast<const ERQDatabaseException *>(&ex);
            // Code 5 settles the link although its message is still reported. After other failures
            // the link stays new and is tried again by SaveSubAreasToDB.
            if (db && db->ErrorCode() == 5)
                FSubAreas.SetSaved(sub);
        }
    }
    FConnectMessages = lines.join(QStringLiteral("\r\n"));
    ModelSession().LogObjectChange(this, QString()); // still new: logged as added
    SetSaved();
}

// Sends the full set of fields even when just one has changed. A changed pairing is reason enough
// to write, and a new partner is added before it so that its name is known to the server.
void TDomain::BatchMod(IBatchCallList *Batch)
{
    if (!IsChanged() && !FCollaborationChanged)
        return;
    MarkAppended(this);
    if (FCollaboratingDomain && FCollaboratingDomain->IsNew())
        AppendSave(FCollaboratingDomain, Batch);
    QVariantList params{QStringLiteral("domain_name"), DBName()};
    params += WriteParams();
    Batch->AddCall(
        QStringLiteral("DomainChange"), params, QString(), 0,
        [this](IBatchCall &Call) {
            // After a failure both change marks stay, so the next save sends the queue again.
            if (Call.IsOk()) {
                FCollaborationChanged = false;
                // BatchDel may send this call ahead of the delete. For a deleted queue the state
                // and the log entry are then left to the callback of the delete.
                if (!IsDeleted()) {
                    ModelSession().LogObjectChange(this, QString());
                    SetSaved();
                }
            }
        },
        this);
}

void TDomain::BatchDel(IBatchCallList *Batch)
{
    MarkAppended(this);
    // The stored pairing is dissolved before the delete call goes into the batch. Pending changes
    // of this queue are sent first, then the former partner forgets it and is written too if that
    // leaves it changed. The order of the calls in the batch is therefore change, change, delete.
    if (FPairedDomain) {
        TDomain *paired = FPairedDomain;
        if (IsChanged() || FCollaborationChanged)
            BatchMod(Batch);
        paired->ForgetPaired();
        if (paired->IsChanged() || paired->CollaborationChanged()) {
            // The partner gets this queue's set, so that its BatchMod marks it as appended there
            // and the list save does not write it a second time.
            paired->SetAppendedSet(FAppended);
            paired->BatchMod(Batch);
        }
        FPairedDomain = nullptr;
    }
    Batch->AddCall(QStringLiteral("DomainMarkAsDeletedHarnel"),
                   {QStringLiteral("work_place_id"), ModelSession().WorkPlaceId(),
                    QStringLiteral("domain_name"), DBName()},
                   QString(), 0,
                   [this](IBatchCall &Call) {
                       if (Call.IsOk()) {
                           ModelSession().LogObjectChange(this, QString());
                           MarkRemoved();
                       }
                   },
                   this, {3});
}

// ---- TDomainList --------------------------------------------------------------------------------------

TDomainList::TDomainList() : FServices(std::make_unique<TServicesList>())
{
    // Keeps the order of the rows, and NewFirst can move queues only in an unsorted list.
    SetSorted(false);
}

TDomainList::~TDomainList()
{
    // LoadForOrgArea put groups and skills owned by FSkillComb into these shared lists of the
    // area. They must be emptied before the combination is freed, or the area would keep pointers
    // to dead objects. A list without a combination never filled them and leaves them alone. The
    // area has to outlive this list.
    if (FOrgArea && FSkillComb) {
        FOrgArea->AllSubArea()->Objects(otGroup).Clear();
        FOrgArea->AllSubArea()->Objects(otSkill).Clear();
        FOrgArea->NoSubArea()->Objects(otGroup).Clear();
        FOrgArea->NoSubArea()->Objects(otSkill).Clear();
    }
    if (FServices)
        FServices->FreeObjects();
}

// Searches from the front and returns the first match, or null; the name is compared exactly.
TDomain *TDomainList::FindDomain(const QString &Key) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetRQObject(i)->DBName() == Key)
            return GetItem(i);
    return nullptr;
}

// Loads the services on first use and again whenever the list is empty, so ReadDomains has a table
// to match rows against.
TServicesList &TDomainList::GetServices()
{
    if (!FServices || FServices->IsEmpty()) {
        if (FServices)
            FServices->FreeObjects();
        FServices.reset(
            TServicesList::CreateFromDB(ModelSession().DataSet(QStringLiteral("cdsServiceGetAll")), false));
    }
    return *FServices;
}

// Takes ownership and frees the services held so far. Queues of this list point at those services,
// so free the queues first, as LoadForOrgArea does.
void TDomainList::SetServices(TServicesList *Services)
{
    if (FServices)
        FServices->FreeObjects();
    FServices.reset(Services);
}

void TDomainList::FreeDomains()
{
    FreeObjects();
    Clear();
}

TDomainList *TDomainList::CreateForOrgArea(TOrgArea *OrgArea)
{
    // The list is held by a smart pointer during loading, so an exception does not leak it;
    // afterwards the caller owns it. The other factory methods work the same way.
    auto list = std::make_unique<TDomainList>();
    list->LoadForOrgArea(OrgArea);
    return list.release();
}

TDomainList *TDomainList::CreateForMedia(TOrgArea *OrgArea, const QString &DirectionName,
                                         const QString &MediaName)
{
    auto list = std::make_unique<TDomainList>();
    if (OrgArea) {
        list->FOrgArea = OrgArea;
        auto *services = new TServicesList();
        // These two services replace the full table and so act as a filter: ReadDomains skips a
        // row whose service is not found, which leaves the pull and push queues of this media and
        // direction. Sub-areas and partners are not linked on this path.
        services->Add(TService::CreateFromNames(MediaName, DirectionName, QStringLiteral("pull"), QString()));
        services->Add(TService::CreateFromNames(MediaName, DirectionName, QStringLiteral("push"), QString()));
        list->SetServices(services);
        list->LoadFromDB();
    }
    return list.release();
}

TDomainList *TDomainList::CreateForOrgAreas(const QList<TOrgArea *> &Areas)
{
    auto list = std::make_unique<TDomainList>();
    // The services are loaded once, before the loop, and serve all the areas.
    list->GetServices();
    for (TOrgArea *area : Areas) {
        // LoadFromDB adds to what is already in the list, and ReadDomains gives new queues the
        // current FOrgArea. It therefore has to be switched before each load, and is null at the
        // end because the list covers no single area.
        list->FOrgArea = area;
        list->LoadFromDB();
    }
    list->FOrgArea = nullptr;
    list->SetAllSaved();
    return list.release();
}

TDomainList *TDomainList::CreateFromAgent(TRQObject *Agent)
{
    auto list = std::make_unique<TDomainList>();
    if (!Agent)
        return list.release();
    list->FOrgArea = static_cast<TOrgArea *>(Agent->OrgArea());
    IProviderDataSet &ds = ModelSession().DataSet(QStringLiteral("cdsDomainGetByAgent"));
    OpenCds(ds, TCdsCaller(DomainModule), QStringLiteral("CreateFromAgent"), QString(),
            {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("agent_name"),
             Agent->DBName()});
    for (; !ds.Eof(); ds.Next()) {
        const QString key = FieldStrDef(ds, QStringLiteral("domain_name"), QString());
        // The agent may reach a queue by more than one row; the first one counts. These queues
        // carry name and description only, without service or partner.
        if (list->FindDomain(key))
            continue;
        list->Add(new TDomain(key, list->FOrgArea,
                              FieldStrDef(ds, QStringLiteral("gui_description"), QString()), false));
    }
    ds.Close();
    list->SetAllSaved();
    return list.release();
}

// The old content goes in the order of dependence, queues before the services they point at. After
// that each step needs the one before it: services to match the rows, queues to attach the
// sub-areas, and the complete list to find partners by name. A null area leaves the services
// loaded and the list empty.
void TDomainList::LoadForOrgArea(TOrgArea *OrgArea)
{
    FreeDomains();
    FSkillComb.reset();
    SetServices(nullptr);
    FOrgArea = OrgArea;
    FServices.reset(
        TServicesList::CreateFromDB(ModelSession().DataSet(QStringLiteral("cdsServiceGetAll")), false));
    if (!FOrgArea)
        return;
    FSkillComb.reset(TGroupSkillList::CreateFromDB(FOrgArea));
    for (TRQObject *g : FSkillComb->Groups()) {
        FOrgArea->AllSubArea()->Objects(otGroup).Add(g);
        // Groups without a sub-area are listed a second time under the area's "no sub-area" entry;
        // skills are treated likewise below.
        if (static_cast<TGroupSkill *>(g)->SubAreas().ObjectCount() == 0)
            FOrgArea->NoSubArea()->Objects(otGroup).Add(g);
    }
    for (TRQObject *s : FSkillComb->Skills()) {
        FOrgArea->AllSubArea()->Objects(otSkill).Add(s);
        if (static_cast<TGroupSkill *>(s)->SubAreas().ObjectCount() == 0)
            FOrgArea->NoSubArea()->Objects(otSkill).Add(s);
    }
    LoadFromDB();
    LoadSubAreas(FOrgArea);
    LinkCollaboratingDomains();
    SetAllSaved();
}

// Keeps the services as they are, including a reduced set from CreateForMedia, so the same filter
// applies again. Without services nothing is read and the list stays empty.
void TDomainList::Reload(TOrgArea *OrgArea)
{
    FreeDomains();
    FOrgArea = OrgArea;
    if (FServices && !FServices->IsEmpty())
        LoadFromDB();
}

void TDomainList::LoadFromDB(IBatchCallList *Batch)
{
    std::unique_ptr<IBatchCallList> own;
    // With a batch from the caller the queues appear only when that batch runs, and the list must
    // live until then because the callback refers to it. Without one, an own batch is run before
    // the method returns.
    if (!Batch) {
        own = NewOwnBatch(DomainModule, QStringLiteral("LoadFromDB"));
        Batch = own.get();
    }
    Batch->AddCall(
        QStringLiteral("DomainGet"),
        {QStringLiteral("orgarea_name"), FOrgArea ? FOrgArea->DBName() : QString(),
         QStringLiteral("subarea_name"), QString(), QStringLiteral("area_filter"),
         QStringLiteral("filterByOrgAndAccess"), QStringLiteral("get_deleted"), QStringLiteral("0")},
        QString(), 0, [this](IBatchCall &Call) { ReadDomains(Call); }, FOrgArea);
    if (own)
        own->Execute(bmBatch, true);
    SetAllSaved();
}

// Adds the queues of a successful reply and leaves the present ones alone. The column check covers
// the whole reply, so a single absent column means that no row is read and FReadError names what
// is lacking.
void TDomainList::ReadDomains(const IBatchCall &Call)
{
    if (!Call.IsOk())
        return;
    const TRowSet rows = TRowSet::FromCall(Call);
    if (!rows.HasRows())
        return;
    static const QStringList base{QStringLiteral("domain_name"),        QStringLiteral("gui_description"),
                                  QStringLiteral("announce_type"),      QStringLiteral("prio"),
                                  QStringLiteral("sort_alg"),           QStringLiteral("threshold1"),
                                  QStringLiteral("threshold2"),         QStringLiteral("weight_factor"),
                                  QStringLiteral("contact_source_type")};
    static const QStringList full{QStringLiteral("media"),
                                  QStringLiteral("direction"),
                                  QStringLiteral("distribution"),
                                  QStringLiteral("agent_alg"),
                                  QStringLiteral("skill_comb"),
                                  QStringLiteral("max_queued"),
                                  QStringLiteral("collaborating_domain_name"),
                                  QStringLiteral("inquiry_show"),
                                  QStringLiteral("inquiry_info_text"),
                                  QStringLiteral("dialer_borrow_threshold"),
                                  QStringLiteral("dialer_return_threshold"),
                                  QStringLiteral("errand_id"),
                                  QStringLiteral("display_number_type"),
                                  QStringLiteral("display_number_id")};
    QStringList missing;
    for (const QString &c : base + full)
        if (rows.Column(c) < 0)
            missing << c;
    if (!missing.isEmpty()) {
        // Only full queues belong in the list: a reply without their columns reads nothing.
        FReadError =
            QStringLiteral("%1: the reply lacks the columns %2").arg(Call.Name(), missing.join(u','));
        qWarning().noquote() << DomainModule << FReadError;
        return;
    }
    FReadError.clear();
    TServicesList &services = GetServices();
    const int key = rows.Column(QStringLiteral("domain_name"));
    const int gui = rows.Column(QStringLiteral("gui_description"));
    for (int r = 0; r < rows.RowCount(); ++r) {
        TService *service = services.FindByNames(rows.Str(r, rows.Column(QStringLiteral("media"))),
                                                 rows.Str(r, rows.Column(QStringLiteral("direction"))),
                                                 rows.Str(r, rows.Column(QStringLiteral("distribution"))));
        // Rows whose media, direction and distribution match no loaded service are left out, so a
        // queue from this method has a service.
        if (!service)
            continue;
        auto domain = std::make_unique<TDomain>(rows.Str(r, key), FOrgArea, rows.Str(r, gui), false);
        domain->ReadBaseFields(rows, r);
        try {
            domain->ReadFullFields(rows, r, service);
        } catch (const ERQException &ex) {
            // A skill combination that cannot be parsed is handled inside ReadFullFields and does
            // not end up here. Other failures cost just this row, whose half-read queue is freed
            // by its smart pointer.
            qWarning().noquote() << DomainModule << domain->DBName() << ex.Message();
            continue;
        }
        domain->SetSaved();
        Add(domain.release());
    }
}

void TDomainList::LoadSubAreas(TOrgArea *OrgArea)
{
    if (!OrgArea)
        return;
    // Links arriving here exist in the database, hence AddLoadedSubArea, which records them as
    // saved.
    OrgArea->LoadSubAreaObjects(this, otDomain, [](TRQObject *Object, TSubArea *SubArea) {
        if (auto *d = dynamic_cast<TDomain *>(Object))
            d->AddLoadedSubArea(SubArea);
    });
}

// Runs after the rows are read, since a partner may come later than the queue that names it. A
// name not found in this list gives no partner.
void TDomainList::LinkCollaboratingDomains()
{
    for (int i = 0; i < Count(); ++i) {
        TDomain *d = GetItem(i);
        d->LinkPartner(d->CollaboratingDomainName().isEmpty() ? nullptr
                                                              : FindDomain(d->CollaboratingDomainName()));
    }
}

void TDomainList::CollectWithoutSubArea(TRQObjectList &List) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->SubAreas().ObjectCount() == 0)
            List.Add(GetItem(i));
}

void TDomainList::RemoveCampaignDomains()
{
    // Runs backwards, because taking out an element shifts those behind it. The queue leaves the
    // list before it is deleted, and its destructor clears the pointers of its partner.
    for (int i = Count() - 1; i >= 0; --i) {
        TDomain *d = GetItem(i);
        if (d->Service() && d->Service()->IsCampaign()) {
            ExtractByIndex(i);
            delete d;
        }
    }
}

void TDomainList::NewFirst()
{
    if (Sorted())
        return;
    int next = 0;
    // Each new queue moves to the next front place, which keeps the order within both kinds: a,
    // N1, b, N2 becomes N1, N2, a, b.
    for (int i = 0; i < Count(); ++i)
        if (GetRQObject(i)->IsNew())
            Move(i, next++);
}

void TDomainList::BatchSaveToDB(IBatchCallList *Batch)
{
    std::unique_ptr<IBatchCallList> own;
    if (!Batch) {
        own = NewOwnBatch(DomainModule, QStringLiteral("BatchSaveToDB"));
        Batch = own.get();
    }
    // One set for the whole save tells every queue what is already in the batch. It is needed
    // because adding or deleting a queue can append its partner out of turn.
    QSet<TRQObject *> appended;
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->SetAppendedSet(&appended);
    // Pairing changes of stored queues first; a deleted queue goes through its delete.
    for (int i = 0; i < Count(); ++i) {
        TDomain *d = GetItem(i);
        // The set is asked again for each queue, because writing an earlier one may have brought
        // this one along.
        if (!d->IsNew() && !d->IsDeleted() && d->CollaborationChanged() && !appended.contains(d))
            d->TRQObject::BatchSaveToDB(Batch);
    }
    NewFirst();
    for (int i = 0; i < Count(); ++i) {
        TDomain *d = GetItem(i);
        if (appended.contains(d))
            continue;
        // The base method is called directly, as the test for the set has just been made.
        d->TRQObject::BatchSaveToDB(Batch);
    }
    // A batch given by the caller is not run here; its callbacks come later, and they do not use
    // the set.
    if (own)
        own->Execute(bmBundle, true);
    // The set is a local variable, so the queues must not keep their pointers to it.
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->SetAppendedSet(nullptr);
}

// The data set belongs to the session and is handed over open. Opening it again under the same
// name replaces what an earlier caller was reading, and a null area sends an empty name.
IProviderDataSet &GetDomainCDS(TOrgArea *OrgArea)
{
    IProviderDataSet &ds = ModelSession().DataSet(QStringLiteral("cdsDomainGet"));
    OpenCds(ds, TCdsCaller(DomainModule), QStringLiteral("GetDomainCDS"), QString(),
            {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("orgarea_name"),
             OrgArea ? OrgArea->DBName() : QString(), QStringLiteral("subarea_name"), QVariant(),
             QStringLiteral("area_filter"), QStringLiteral("filterByOrgAndAccess"),
             QStringLiteral("get_deleted"), QStringLiteral("0")});
    return ds;
}

// ---- Dynamic queues -----------------------------------------------------------------------------------

TDynamicDomain *TDynamicDomain::CreateFromDataSet(const TRowSet &Rows, int Row, TService *Service)
{
    // Dynamic queues are created without an area, so code handling them must expect a null
    // OrgArea. The row has no agent algorithm, which is why a fixed "none" is set.
    auto *d = new TDynamicDomain(Rows.Str(Row, Rows.Column(QStringLiteral("domain_name"))), nullptr,
                                 Rows.Str(Row, Rows.Column(QStringLiteral("gui_description"))), false);
    d->ReadBaseFields(Rows, Row);
    d->FService = Service;
    d->FAgentAlg = QStringLiteral("none");
    d->FDynamicDomain = Rows.Str(Row, Rows.Column(QStringLiteral("dynamic_domain")));
    d->SetSaved();
    return d;
}

// Uses the same call as a stored queue but fills the fields that were never read with constants,
// such as -1 for the borrow threshold and empty texts for partner and errand. Thresholds go out in
// the stored unit.
void TDynamicDomain::BatchMod(IBatchCallList *Batch)
{
    if (!IsChanged())
        return;
    Batch->AddCall(
        QStringLiteral("DomainChange"),
        {QStringLiteral("domain_name"),
         DBName(),
         QStringLiteral("skill_comb"),
         GetSkillCombText(),
         QStringLiteral("sort_alg"),
         FSortAlg,
         QStringLiteral("agent_alg"),
         FAgentAlg,
         QStringLiteral("gui_description"),
         GuiName(),
         QStringLiteral("prio"),
         GetPrio(),
         QStringLiteral("threshold1"),
         FThreshold1,
         QStringLiteral("threshold2"),
         FThreshold2,
         QStringLiteral("announce_type"),
         AnnounceTypeText(),
         QStringLiteral("weight_factor"),
         FWeightFactor,
         QStringLiteral("inquiry_info_text"),
         QString(),
         QStringLiteral("inquiry_show"),
         1,
         QStringLiteral("collaborating_domain_name"),
         QString(),
         QStringLiteral("max_queued"),
         0,
         QStringLiteral("dialer_borrow_threshold"),
         -1,
         QStringLiteral("dialer_return_threshold"),
         0,
         QStringLiteral("errand_id"),
         QString(),
         QStringLiteral("display_number_type"),
         0,
         QStringLiteral("display_number_id"),
         0},
        QString(), 0,
        [this](IBatchCall &Call) {
            // The log entry comes before BatchModDone, while the queue still counts as changed.
            if (Call.Succeeded() && IsChanged())
                ModelSession().LogObjectChange(this, QString());
            BatchModDone(Call);
        },
        this);
}

void TDynamicDomain::ChangeInDB()
{
    TRQObject::BatchSaveToDB(nullptr);
}

TDynamicDomainList::TDynamicDomainList()
    : FServices(
          TServicesList::CreateFromDB(ModelSession().DataSet(QStringLiteral("cdsServiceGetAll")), false))
{
    // The constructor reads the queues at once, so FServices must be ready by then; it is set in
    // the initializer list.
    SetSorted(false);
    SetOwnsObjects(true);
    CreateFromDB();
}

TDynamicDomainList::~TDynamicDomainList()
{
    // The queues go first because they point at the services freed next.
    FreeObjects();
    if (FServices)
        FServices->FreeObjects();
}

void TDynamicDomainList::CreateFromDB()
{
    FreeObjects();
    Clear();
    IProviderDataSet &ds = ModelSession().DataSet(QStringLiteral("cdsDomainGetDynamic"));
    OpenCds(ds, TCdsCaller("TDynamicDomainList"), QStringLiteral("CreateFromDB"), QString(),
            {QStringLiteral("active_user"), ModelSession().ActiveUser()});
    static const QStringList names{QStringLiteral("domain_name"),
                                   QStringLiteral("gui_description"),
                                   QStringLiteral("announce_type"),
                                   QStringLiteral("prio"),
                                   QStringLiteral("sort_alg"),
                                   QStringLiteral("threshold1"),
                                   QStringLiteral("threshold2"),
                                   QStringLiteral("weight_factor"),
                                   QStringLiteral("contact_source_type"),
                                   QStringLiteral("media"),
                                   QStringLiteral("direction"),
                                   QStringLiteral("distribution"),
                                   QStringLiteral("dynamic_domain")};
    // The data set is copied into the row format of a batch reply, so that ReadBaseFields can
    // serve both sources.
    QJsonArray columns;
    for (const QString &n : names)
        columns.append(n);
    QJsonArray rows;
    for (; !ds.Eof(); ds.Next()) {
        QJsonArray row;
        // A field the data set lacks becomes a null value instead of being skipped, which keeps
        // the cells in step with the column names.
        for (const QString &n : names)
            row.append(ds.HasField(n) ? QJsonValue::fromVariant(ds.FieldValue(n)) : QJsonValue());
        rows.append(row);
    }
    ds.Close();
    const TRowSet set(true, columns, rows);
    for (int r = 0; r < set.RowCount(); ++r) {
        TService *service = FServices->FindByNames(set.Str(r, set.Column(QStringLiteral("media"))),
                                                   set.Str(r, set.Column(QStringLiteral("direction"))),
                                                   set.Str(r, set.Column(QStringLiteral("distribution"))));
        // As in ReadDomains, a row without a matching service is left out.
        if (service)
            Add(TDynamicDomain::CreateFromDataSet(set, r, service));
    }
    SetAllSaved();
}

namespace {

// Reads one column of a data set opened without parameters; a row without a value gives an empty
// name, so the list has one entry for each row.
QStringList AlgNames(const QString &DataSet, const QString &Column)
{
    IProviderDataSet &ds = ModelSession().DataSet(DataSet);
    OpenCds(ds, TCdsCaller(DataSet), QStringLiteral("CreateFromDB"), QString(), {});
    QStringList names;
    for (; !ds.Eof(); ds.Next())
        names << FieldStrDef(ds, Column, QString());
    ds.Close();
    return names;
}

} // namespace

TDomainSortAlgList TDomainSortAlgList::CreateFromDB()
{
    TDomainSortAlgList list;
    // The assignment of the QStringList base is named explicitly, because the class's own
    // assignment operator hides it and expects an object of the class.
    list.QStringList::operator=(AlgNames(QStringLiteral("cdsGetAllTypeSortAlg"), QStringLiteral("sort_alg")));
    return list;
}

TDomainAgentAlgList TDomainAgentAlgList::CreateFromDB()
{
    TDomainAgentAlgList list;
    list.QStringList::operator=(AlgNames(QStringLiteral("cdsGetAllTypeAgentAlg"), QStringLiteral("agent_alg")));
    return list;
}
