/*
 * Reads the proactive offer rules of one organisation area from provider data sets, holds them for
 * editing and writes a rule back through app server calls. A rule is made of a URL list, one offer
 * form per combination and one destination per contact type, created and freed with it.
 * TProactiveRuleList::LoadFromDB fills queues, entrances and task types before the rules, because
 * a rule row is resolved into pointers to those objects. Loading writes the fields directly and
 * then marks the rules saved, while editing goes through the setters. Adding and changing share
 * Send, which turns a rule into positional arguments.
 */
#include "proactiveweb.h"

#include "base/exceptions.h"
#include "base/provider.h"
#include "base/providerdataset.h"
#include "base/textutils.h"
#include "connection/appsrvroad.h"
#include "model/appsrvwrite.h"
#include "model/domain.h"
#include "model/entrance.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "model/services.h"
#include "model/task.h"

#include <QUrl>

namespace {

const QString RuleModule = QStringLiteral("TProactiveRuleList");

// An unset reference travels to the server as an empty key, so callers need no null check of their
// own.
QString PwKeyOf(const TRQObject *Obj)
{
    return Obj ? Obj->DBName() : QString();
}

// Counterpart of the "== 1" tests in CreateFromRow: flags go out as 1 or 0 and are read back the
// same way.
int PwFlag(bool Value)
{
    return Value ? 1 : 0;
}

} // namespace

// The prefix is part of the data set columns read by CreateFromRow and of the argument names built
// in Send: otCallback gives "offer_cb" and "cb_errand_id", otChat gives "offer_chat" and
// "chat_errand_id". It is also the key name of a TOfferDestination.
QString DestinationPrefix(TDestinationType Type)
{
    return Type == otChat ? QStringLiteral("chat") : QStringLiteral("cb");
}

QString DestinationName(TDestinationType Type)
{
    return Type == otChat ? QStringLiteral("Chat") : QStringLiteral("Callback");
}

QString OfferComboServerName(TOfferComboType Combo)
{
    // Indexed by the enum value, so the order must stay that of TOfferComboType, and Combo must
    // lie between 0 and OfferComboCount - 1. These texts are also matched against
    // offer_combination_name when forms are loaded, so they have to agree with the server's
    // spelling.
    static const char *const names[OfferComboCount] = {"customNoEntrance", "customEntrance", "cb", "chat",
                                                       "chatAndCb"};
    return QString::fromLatin1(names[Combo]);
}

// Inverse of OfferComboServerName by linear search, case-sensitive. An unknown name gives -1,
// which must be tested before casting to TOfferComboType, as LoadOfferForms does.
int OfferComboOf(const QString &ServerName)
{
    for (int c = 0; c < OfferComboCount; ++c) {
        if (OfferComboServerName(TOfferComboType(c)) == ServerName)
            return c;
    }
    return -1;
}

QString OfferComboDisplayName(TOfferComboType Combo)
{
    // Same index order as in OfferComboServerName; a new combination needs an entry at the same
    // place in both tables.
    static const char *const names[OfferComboCount] = {"Custom, without entrance", "Custom, with entrance",
                                                       "Callback", "Chat", "Callback and chat"};
    return QString::fromLatin1(names[Combo]);
}

// Gives the combination that offers this one contact type alone. The combined ocChatCb is never
// returned, so a caller asking whether a type is offered has to look at it separately, as
// GetHasOffer does.
TOfferComboType OfferKindOf(TDestinationType Type)
{
    return Type == otChat ? ocChat : ocCb;
}

// ---- Catalogues --------------------------------------------------------------------------------------

TQualificationType::TQualificationType(const QString &Name, const QString &GuiName, const QString &Info,
                                       bool UsesPageViews, bool UsesTime)
    : TRQObject(Info, Name, nullptr, GuiName, false), FUsesPageViews(UsesPageViews), FUsesTime(UsesTime)
{
}

// The catalogue is read completely during construction, so making the list already needs a working
// data provider. Missing columns fall back to an empty text or 0.
TQualificationTypeList::TQualificationTypeList()
{
    SetSorted(false);
    SetOwnsObjects(true);
    ReadProviderRows(QStringLiteral("cdsProActiveQualificationTypeGet"), TCdsCaller("TQualificationTypeList"),
                     QStringLiteral("CreateFromDB"), QString(), {}, [this](IProviderDataSet &Row) {
                         auto *type = new TQualificationType(
                             FieldStrDef(Row, QStringLiteral("qualification_type"), QString()),
                             FieldStrDef(Row, QStringLiteral("gui_description"), QString()),
                             FieldStrDef(Row, QStringLiteral("info_text"), QString()),
                             FieldIntDef(Row, QStringLiteral("uses_page_views"), 0) == 1,
                             FieldIntDef(Row, QStringLiteral("uses_time"), 0) == 1);
                         Add(type);
                         // FDirectType points to an entry that the list owns. With several types
                         // that are not behavioural, the last row wins.
                         if (!type->IsBehavioural())
                             FDirectType = type;
                     });
    SetAllSaved();
}

// Exact match on the key name; null for an unknown name, which leaves a loaded rule without a
// qualification type.
TQualificationType *TQualificationTypeList::ByName(const QString &Name) const
{
    for (TRQObject *obj : *this) {
        if (obj->DBName() == Name)
            return static_cast<TQualificationType *>(obj);
    }
    return nullptr;
}

TEvalConstraint::TEvalConstraint(const QString &Name, const QString &GuiName, const QString &Info,
                                 const QString &Param1, const QString &Param2)
    : TRQObject(Info, Name, nullptr, GuiName, false), FParams{Param1, Param2}
{
}

// Index counts from 1, like the param1 and param2 columns, while the array counts from 0. Any
// other index gives an empty text.
QString TEvalConstraint::GetParam(int Index) const
{
    return Index == 1 || Index == 2 ? FParams[Index - 1] : QString();
}

// A parameter counts as present when its description is not empty: descriptions "Minimum" and ""
// give 1.
int TEvalConstraint::ParamCount() const
{
    return (FParams[0].isEmpty() ? 0 : 1) + (FParams[1].isEmpty() ? 0 : 1);
}

TEvalConstraintList::TEvalConstraintList()
{
    SetSorted(false);
    SetOwnsObjects(true);
    ReadProviderRows(QStringLiteral("cdsProActiveEvaluationConstraintGet"), TCdsCaller("TEvalConstraintList"),
                     QStringLiteral("CreateFromDB"), QString(), {}, [this](IProviderDataSet &Row) {
                         // Both texts start empty and are filled just where has_param1 or
                         // has_param2 is 1, so a description sent for an unused parameter is
                         // dropped and ParamCount does not count it.
                         QString params[2];
                         for (int i = 1; i <= 2; ++i) {
                             if (FieldIntDef(Row, QStringLiteral("has_param%1").arg(i), 0) == 1)
                                 params[i - 1] =
                                     FieldStrDef(Row, QStringLiteral("param%1_gui_description").arg(i), QString());
                         }
                         Add(new TEvalConstraint(FieldStrDef(Row, QStringLiteral("constraint_name"), QString()),
                                                 FieldStrDef(Row, QStringLiteral("gui_description"), QString()),
                                                 FieldStrDef(Row, QStringLiteral("info_text"), QString()),
                                                 params[0], params[1]));
                     });
    SetAllSaved();
}

TEvalConstraint *TEvalConstraintList::ByName(const QString &Name) const
{
    for (TRQObject *obj : *this) {
        if (obj->DBName() == Name)
            return static_cast<TEvalConstraint *>(obj);
    }
    return nullptr;
}

// ---- URLs ---------------------------------------------------------------------------------------------

TWebID::TWebID(TRQObject *Rule, const QString &Text, int Position)
    : TRQObject(Text, QString(), Rule ? Rule->OrgArea() : nullptr, QString(), false),
      FIsPattern(IsPatternText(Text)), FPosition(Position), FFirstPosition(Position)
{
    TRQObject::SetOwner(Rule);
}

// FIsPattern is derived from the text and cached, so it has to be recomputed with each new value.
// An equal text returns early and leaves the object's state alone.
void TWebID::SetValue(const QString &Value)
{
    if (Value == TRQObject::GetValue())
        return;
    TRQObject::SetValue(Value);
    FIsPattern = IsPatternText(Value);
}

// FFirstPosition is deliberately left as constructed: it keeps the position the URL started with,
// which MaxPosition still takes into account after a move.
void TWebID::SetPosition(int Value)
{
    if (Value != FPosition) {
        FPosition = Value;
        SetChanged();
    }
}

// A text is a plain URL when it starts with "http" in any letter case and has no "*"; everything
// else is a pattern. So "HTTPshop" is not a pattern, while "shop/cart", "http*" and the empty text
// are. This is a cheap test of the text, not a check of URL syntax.
bool TWebID::IsPatternText(const QString &Text)
{
    return !(Text.startsWith(QLatin1String("http"), Qt::CaseInsensitive) && !Text.contains(u'*'));
}

// Stricter than not being a pattern: "httpshop" passes the first test but has no http or https
// scheme and is refused. Strict mode makes QUrl reject malformed text instead of repairing it, and
// a URL without a host is refused too.
bool TWebID::IsOpenableUrl(const QString &Text)
{
    if (IsPatternText(Text))
        return false;
    const QUrl url(Text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

bool TWebID::ValidValue(const QString &NewValue)
{
    TSyntaxErrorInfo err;
    return ValidValue(NewValue, err);
}

bool TWebID::ValidValue(const QString &NewValue, QString &Err)
{
    TSyntaxErrorInfo err;
    const bool ok = ValidValue(NewValue, err);
    // Err is assigned on success as well, so a message left from an earlier check does not
    // survive.
    Err = err.Msg;
    return ok;
}

bool TWebID::ValidValue(const QString &NewValue, TSyntaxErrorInfo &Err)
{
    return ValidateText(NewValue, Err, 1, CodePageDefault, ::ValueChars(), false, 0);
}

// Sort order of the URLs. The casts are unchecked, so both objects must be TWebID. Equal positions
// compare as neither less, which leaves their relative order to the sort.
bool WebIDLess(const TRQObject *A, const TRQObject *B)
{
    return static_cast<const TWebID *>(A)->Position() < static_cast<const TWebID *>(B)->Position();
}

TWebIDList::TWebIDList(TRQObject *Rule)
{
    Init(Rule, true);
}

QString TWebIDList::ItemText(const TRQObject *Item) const
{
    return static_cast<const TWebID *>(Item)->ToString();
}

// Replaces the whole list by the parsed text. Write S for the separator and E for the escape
// character: "aSbEScSS" gives "a" at position 0 and "bSc" at position 1. Empty parts between
// separators are skipped and use up no position, and an escape character at the very end is
// dropped.
void TWebIDList::SetAsString(const QString &Text)
{
    Clear();
    QString token;
    auto flush = [&] {
        if (!token.isEmpty())
            AddUrl(token, Count());
        token.clear();
    };
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (c == Escape()) {
            // The character after an escape is taken literally and skipped by the increment, so an
            // escaped separator does not end the token and an escaped escape character stands for
            // itself.
            if (i + 1 < Text.size())
                token += Text.at(++i);
        } else if (c == Separator()) {
            flush();
        } else {
            token += c;
        }
    }
    // The last token has no separator after it, so it is stored here; after a trailing separator
    // the token is empty and nothing is added.
    flush();
}

// The new URL's owner is the rule, not this list. That is why the rule's destructor has to detach
// the URLs one by one. Duplicate texts are not looked for here.
TWebID *TWebIDList::AddUrl(const QString &Text, int Position)
{
    auto *url = new TWebID(Owner(), Text, Position);
    Add(url);
    return url;
}

// Looks at current and first positions alike, so a URL that began at 7 and was moved to 2 still
// yields 7. An empty list gives 0, the same as a list whose highest position is 0.
int TWebIDList::MaxPosition() const
{
    int result = 0;
    for (int i = 0; i < Count(); ++i)
        result = std::max({result, Url(i)->Position(), Url(i)->FirstPosition()});
    return result;
}

// ---- Offers ------------------------------------------------------------------------------------------------

TOfferForm::TOfferForm(TRQObject *Rule, TOfferComboType Combo)
    : TRQObject(QString(), OfferComboServerName(Combo), Rule ? Rule->OrgArea() : nullptr,
                OfferComboDisplayName(Combo), false),
      FCombo(Combo)
{
    TRQObject::SetOwner(Rule);
}

void TOfferForm::SetOfferId(const QString &Value)
{
    SetStringField(Value, FOfferId);
}

void TOfferForm::SetLifetime(int Value)
{
    // 0 is ignored rather than stored: with a lifetime of 30, setting 0 keeps 30 and the saved
    // state, while 45 is stored and marks the form changed.
    if (Value != 0 && Value != FLifetime) {
        FLifetime = Value;
        SetChanged();
    }
}

// Used while loading: writes both fields directly, without marking the form changed, and takes the
// lifetime as it comes, 0 included.
void TOfferForm::ReadForm(const QString &OfferId, int Lifetime)
{
    FOfferId = OfferId;
    FLifetime = Lifetime;
}

void TOfferForm::Clear()
{
    FOfferId.clear();
    // The same default that LoadOfferForms uses for a missing offer_lifetime. Neither field reset
    // here marks the form changed.
    FLifetime = 30;
}

// One entry of the offer_form_list argument: server name, offer id and lifetime, for example
// "chat;spring;30" for an id "spring".
QString TOfferForm::ToString() const
{
    return QStringLiteral("%1;%2;%3").arg(OfferComboServerName(FCombo), FOfferId).arg(FLifetime);
}

bool TOfferForm::ValidValue(const QString &NewValue)
{
    TSyntaxErrorInfo err;
    return ValidValue(NewValue, err);
}

bool TOfferForm::ValidValue(const QString &NewValue, QString &Err)
{
    TSyntaxErrorInfo err;
    const bool ok = ValidValue(NewValue, err);
    Err = err.Msg;
    return ok;
}

bool TOfferForm::ValidValue(const QString &NewValue, TSyntaxErrorInfo &Err)
{
    // The allowed set is a copy of the key name characters extended by "-" and ".", built once on
    // first use; the shared set itself stays as it was.
    static const TCharSet chars = TCharSet(KeyNameChars()).AddChars(u"-.");
    return ValidateText(NewValue, Err, 0, CodePageNone, chars, false, 0);
}

// Creates a form for each combination, used or not, with the combination's value as index. Code
// can therefore ask for a form without a null check; an empty offer id is what says that nothing
// is offered.
TOfferForms::TOfferForms(TRQObject *Rule)
{
    for (int c = 0; c < OfferComboCount; ++c)
        FForms[size_t(c)] = std::make_unique<TOfferForm>(Rule, TOfferComboType(c));
}

// The forms are detached before they are freed, so that none of them reports to a rule that is
// itself being destroyed.
TOfferForms::~TOfferForms()
{
    for (auto &form : FForms)
        form->SetOwner(nullptr);
}

// Copies through the setters instead of assigning the fields, so a form whose lifetime already
// matches is not marked changed for it.
void TOfferForms::Assign(const TOfferForms &Source)
{
    for (int c = 0; c < OfferComboCount; ++c) {
        FForms[size_t(c)]->SetOfferId(Source.FForms[size_t(c)]->OfferId());
        FForms[size_t(c)]->SetLifetime(Source.FForms[size_t(c)]->Lifetime());
    }
}

// Forms without an offer id are left out, so the server learns of a withdrawn offer by its
// absence. With ids for callback and chat the result is "cb;a1;30~chat;b2;45"; without any id it
// is empty.
QString TOfferForms::ToString() const
{
    QStringList items;
    for (const auto &form : FForms) {
        if (!form->OfferId().isEmpty())
            items << form->ToString();
    }
    return items.join(u'~');
}

void TOfferForms::Reset()
{
    for (auto &form : FForms)
        form->Clear();
}

void TOfferForms::SetAllSaved()
{
    for (auto &form : FForms)
        form->SetSaved();
}

// One unsaved form is enough to make the whole set unsaved.
bool TOfferForms::IsSaved() const
{
    for (const auto &form : FForms) {
        if (!form->IsSaved())
            return false;
    }
    return true;
}

TOfferDestination::TOfferDestination(TRQObject *Rule, TDestinationType Type)
    : TRQObject(QString(), DestinationPrefix(Type), Rule ? Rule->OrgArea() : nullptr, DestinationName(Type),
                false),
      FType(Type)
{
    TRQObject::SetOwner(Rule);
}

void TOfferDestination::SetTaskType(TTask *Value)
{
    SetObjectField(Value, FTaskType);
}

void TOfferDestination::SetQueue(TRQObject *Value)
{
    SetObjectField(Value, FQueue);
}

void TOfferDestination::SetEntrance(TEntrance *Value)
{
    SetObjectField(Value, FEntrance);
}

void TOfferDestination::SetConstraint(TEvalConstraint *Value)
{
    SetObjectField(Value, FConstraint);
}

// Index is 1 or 2, matching the constraint_value1 and constraint_value2 names; anything else reads
// as 0 and is ignored by SetConstrVal.
int TOfferDestination::GetConstrVal(int Index) const
{
    return Index == 1 || Index == 2 ? FValues[Index - 1] : 0;
}

void TOfferDestination::SetConstrVal(int Index, int Value)
{
    if ((Index == 1 || Index == 2) && FValues[Index - 1] != Value) {
        FValues[Index - 1] = Value;
        SetChanged();
    }
}

// The references are dropped without freeing anything: tasks, queues, entrances and constraints
// belong to the lists of TProactiveRuleList. The values go back to 1, the default CreateFromRow
// also uses for a missing column.
void TOfferDestination::Clear()
{
    FTaskType = nullptr;
    FQueue = nullptr;
    FEntrance = nullptr;
    FConstraint = nullptr;
    FValues[0] = FValues[1] = 1;
}

// An object of another class is silently ignored. The contact type is not copied, so source and
// target should be destinations of the same type, as TProactiveRule::Assign ensures by pairing
// equal indexes.
void TOfferDestination::Assign(const TRQObject &Template)
{
    const auto *other = dynamic_cast<const TOfferDestination *>(&Template);
    if (!other)
        return;
    SetTaskType(other->FTaskType);
    SetQueue(other->FQueue);
    SetEntrance(other->FEntrance);
    SetConstraint(other->FConstraint);
    SetConstrVal(1, other->FValues[0]);
    SetConstrVal(2, other->FValues[1]);
}

// ---- Rules ------------------------------------------------------------------------------------------------

TProactiveRule::TProactiveRule(const QString &Name, TRQObject *OrgArea, const QString &GuiName)
    : TRQObject(QString(), Name, OrgArea, GuiName, true)
{
    // The parts take the organisation area and their owner from this rule, which works here
    // because the TRQObject base is already built. They exist for the rule's whole life, so other
    // methods use them without null checks.
    for (int t = 0; t < DestinationTypeCount; ++t)
        FDestinations[size_t(t)] = std::make_unique<TOfferDestination>(this, TDestinationType(t));
    FForms = std::make_unique<TOfferForms>(this);
    FUrls = std::make_unique<TWebIDList>(this);
}

TProactiveRule::~TProactiveRule()
{
    // The parts must not tell a rule that is going.
    FUrls->Init(nullptr, true);
    // Detaching the list above is not enough, since each URL holds the rule itself as owner. The
    // forms need no such loop here: the TOfferForms destructor detaches them.
    for (int i = 0; i < FUrls->Count(); ++i)
        FUrls->Item(i)->SetOwner(nullptr);
    FUrls.reset();
    FForms.reset();
    for (auto &dst : FDestinations) {
        dst->SetOwner(nullptr);
        dst.reset();
    }
}

// Builds a rule from a row of cdsProActiveRuleGet. Keys are looked up in List, so its queues,
// entrances, task types and catalogues must be filled before. The fields are written directly and
// not through setters, and the rule is marked saved at the end. URLs and offer forms come from
// data sets of their own and are still empty here. The caller takes over the returned object.
TProactiveRule *TProactiveRule::CreateFromRow(const IProviderDataSet &Row, TRQObject *OrgArea,
                                              const TProactiveRuleList &List)
{
    auto str = [&Row](const QString &Name) { return FieldStrDef(Row, Name, QString()); };
    auto num = [&Row](const QString &Name, int Def) { return FieldIntDef(Row, Name, Def); };
    auto *rule = new TProactiveRule(str(QStringLiteral("rule_name")), OrgArea, str(QStringLiteral("rule_gui_description")));
    rule->FActive = num(QStringLiteral("is_active"), 0) == 1;
    rule->FChatFirst = num(QStringLiteral("offer_chat_before_cb"), 0) == 1;
    rule->FComment = str(QStringLiteral("comment"));
    // The entrance key is read just when the flag is set; otherwise the rule keeps no custom
    // entrance.
    if (num(QStringLiteral("offer_custom_entrance"), 0) == 1)
        rule->FCustomEntrance =
            static_cast<TEntrance *>(List.Entrances().GetByDBName(str(QStringLiteral("custom_entrance_desc"))));
    rule->FCustomNoEntranceRead = num(QStringLiteral("offer_custom_noentrance"), 0) == 1;
    rule->FLoadedPosition = rule->FPosition = num(QStringLiteral("position_within_group"), 0);
    rule->FPause = num(QStringLiteral("pause_before_offer"), 0);
    rule->FPageViews = num(QStringLiteral("qualification_page_views"), 1);
    rule->FTime = num(QStringLiteral("qualification_time"), 0);
    rule->FQualificationType = List.QualificationTypes().ByName(str(QStringLiteral("qualification_type")));
    // Just the low byte is kept, because the field is a quint8: 100 stays 100 and 300 becomes 44.
    // SetThrottleRate reduces its argument in the same way.
    rule->FThrottleRate = quint8(num(QStringLiteral("throttle_rate"), 100) & 0xFF);
    for (TDestinationType type : {otCallback, otChat}) {
        const QString p = DestinationPrefix(type);
        TOfferDestination *dst = rule->GetDst(type);
        // Puts the destination into its empty state with both constraint values at 1. If the type
        // is not offered, it stays like that and the remaining columns are not read.
        dst->Clear();
        if (num(QStringLiteral("offer_") + p, 0) != 0) {
            dst->FTaskType = static_cast<TTask *>(List.TaskTypes().GetByDBName(str(p + QStringLiteral("_errand_id"))));
            dst->FQueue = List.Queues().GetByDBName(str(p + QStringLiteral("_domain_name")));
            dst->FEntrance =
                static_cast<TEntrance *>(List.Entrances().GetByDBName(str(p + QStringLiteral("_entrance_desc"))));
            dst->FConstraint = List.Constraints().ByName(str(p + QStringLiteral("_constraint")));
            for (int i = 1; i <= 2; ++i)
                dst->FValues[i - 1] = num(QStringLiteral("%1_constraint_value%2").arg(p).arg(i), 1);
        }
        dst->SetSaved();
    }
    rule->SetSaved();
    return rule;
}

// The combined form counts for both types: an id in ocChatCb alone makes chat and callback
// offered, an id in ocCb alone just callback.
bool TProactiveRule::GetHasOffer(TDestinationType Type) const
{
    return !Form(OfferKindOf(Type))->OfferId().isEmpty() || !Form(ocChatCb)->OfferId().isEmpty();
}

bool TProactiveRule::HasCustomEntranceOffer() const
{
    return !Form(ocEntr)->OfferId().isEmpty();
}

bool TProactiveRule::HasCustomNoEntranceOffer() const
{
    return !Form(ocNoEntr)->OfferId().isEmpty();
}

void TProactiveRule::SetActive(bool Value)
{
    if (Value != FActive) {
        FActive = Value;
        SetChanged();
    }
}

void TProactiveRule::SetChatFirst(bool Value)
{
    if (Value != FChatFirst) {
        FChatFirst = Value;
        SetChanged();
    }
}

void TProactiveRule::SetComment(const QString &Value)
{
    SetStringField(Value, FComment);
}

void TProactiveRule::SetCustomEntrance(TEntrance *Value)
{
    SetObjectField(Value, FCustomEntrance);
}

void TProactiveRule::SetPosition(int Value)
{
    if (Value != FPosition) {
        FPosition = Value;
        SetChanged();
    }
}

void TProactiveRule::SetPause(int Value)
{
    if (Value != FPause) {
        FPause = Value;
        SetChanged();
    }
}

void TProactiveRule::SetQualificationType(TQualificationType *Value)
{
    SetObjectField(Value, FQualificationType);
}

void TProactiveRule::SetPageViews(int Value)
{
    if (Value != FPageViews) {
        FPageViews = Value;
        SetChanged();
    }
}

void TProactiveRule::SetTime(int Value)
{
    if (Value != FTime) {
        FTime = Value;
        SetChanged();
    }
}

void TProactiveRule::SetThrottleRate(int Value)
{
    // Reduced before the comparison, so that the stored and the new value are compared in the same
    // range: with a rate of 100, setting 356 also yields 100 and changes nothing.
    const auto rate = quint8(Value & 0xFF);
    if (rate != FThrottleRate) {
        FThrottleRate = rate;
        SetChanged();
    }
}

// Copies the content of another rule but not its key name, display name or area, which stay those
// of this rule. Queues, entrances and the like are shared by pointer, not cloned. An object of
// another class leaves the rule untouched.
void TProactiveRule::Assign(const TRQObject &Template)
{
    const auto *other = dynamic_cast<const TProactiveRule *>(&Template);
    if (!other)
        return;
    // The URLs are copied through their text form, so this rule gets URL objects of its own. They
    // are numbered anew from 0 in list order: source positions 5 and 9 become 0 and 1.
    FUrls->SetAsString(other->FUrls->GetAsString());
    FForms->Assign(*other->FForms);
    SetActive(other->FActive);
    SetChatFirst(other->FChatFirst);
    SetComment(other->FComment);
    SetCustomEntrance(other->FCustomEntrance);
    // This field and FLoadedPosition record what was read, so they are copied without marking the
    // rule changed.
    FCustomNoEntranceRead = other->FCustomNoEntranceRead;
    FLoadedPosition = other->FLoadedPosition;
    SetPosition(other->FPosition);
    SetPause(other->FPause);
    SetQualificationType(other->FQualificationType);
    SetPageViews(other->FPageViews);
    SetTime(other->FTime);
    SetThrottleRate(other->FThrottleRate);
    for (int t = 0; t < DestinationTypeCount; ++t)
        FDestinations[size_t(t)]->Assign(*other->FDestinations[size_t(t)]);
}

// Extends the saved state to the forms and the URLs. LoadFromDB relies on this when it calls
// SetSaved after adding a rule's URLs.
void TProactiveRule::SetSaved()
{
    TRQObject::SetSaved();
    FForms->SetAllSaved();
    FUrls->ClearItemFlags();
}

bool TProactiveRule::ValidValue(const QString &NewValue, TSyntaxErrorInfo &Err)
{
    return ValidateValueText(NewValue, Err, 256);
}

bool TProactiveRule::ValidValue(const QString &NewValue, QString &Err)
{
    TSyntaxErrorInfo err;
    const bool ok = ValidValue(NewValue, err);
    Err = err.Msg;
    return ok;
}

// Common path of AddToDB and ChangeInDB. The server method takes its arguments by position, so the
// order of the pairs below is the contract: 11 rule values, 7 for each of the two destinations and
// 5 closing ones make 30, or 31 with the area in front.
void TProactiveRule::Send(const QString &Method, const QString &Operation, bool WithArea)
{
    // The URLs go out as one text in list order, so they must be sorted by position before that
    // text is built.
    FUrls->SortByPosition();
    const QString urls = FUrls->GetAsString();
    const QString forms = FForms->ToString();
    QVariantList pairs;
    if (WithArea)
        pairs << QStringLiteral("orgarea_name") << OrgName();
    pairs << QStringLiteral("rule_name") << DBName() << QStringLiteral("rule_gui_description") << GuiName()
          << QStringLiteral("comment") << FComment << QStringLiteral("is_active") << PwFlag(FActive)
          << QStringLiteral("qualification_type") << PwKeyOf(FQualificationType)
          << QStringLiteral("qualification_page_views") << FPageViews << QStringLiteral("qualification_time")
          << FTime << QStringLiteral("throttle_rate") << int(FThrottleRate)
          << QStringLiteral("position_within_group") << FPosition << QStringLiteral("pause_before_offer")
          << FPause << QStringLiteral("offer_chat_before_cb") << PwFlag(FChatFirst);
    // Chat comes before callback because the arguments are positional. The loop in CreateFromRow
    // may run the other way round, as it reads columns by name.
    for (TDestinationType type : {otChat, otCallback}) {
        const QString p = DestinationPrefix(type);
        const TOfferDestination *dst = GetDst(type);
        pairs << QStringLiteral("offer_") + p << PwFlag(HasOffer(type)) << p + QStringLiteral("_errand_id")
              << PwKeyOf(dst->TaskType()) << p + QStringLiteral("_domain_name") << PwKeyOf(dst->Queue())
              << p + QStringLiteral("_entrance_desc") << PwKeyOf(dst->Entrance()) << p + QStringLiteral("_constraint")
              << PwKeyOf(dst->Constraint()) << p + QStringLiteral("_constraint_value1") << dst->ConstrVal(1)
              << p + QStringLiteral("_constraint_value2") << dst->ConstrVal(2);
    }
    pairs << QStringLiteral("offer_custom_entrance") << PwFlag(HasCustomEntranceOffer())
          << QStringLiteral("custom_entrance_desc") << PwKeyOf(FCustomEntrance)
          << QStringLiteral("offer_custom_noentrance") << PwFlag(HasCustomNoEntranceOffer())
          << QStringLiteral("url_pattern_list") << urls << QStringLiteral("offer_form_list") << forms;
    TAppSrvArgs args;
    // pairs alternates name and value, so the odd indexes are the values: "rule_name", "r1",
    // "comment", "c" sends "r1" and "c". The names serve just the error text. A name added without
    // a value would shift all arguments after it.
    for (qsizetype i = 1; i < pairs.size(); i += 2)
        args << pairs.at(i);
    const QString paramText = ArgsToText(pairs);
    int code = 0;
    try {
        code = ModelSession().AppServerInvokeWithoutUser(Method, args);
    } catch (const ERQDatabaseException &) {
        // A database exception passes through unchanged; other standard exceptions are wrapped
        // with the method and its arguments, so that callers deal with one type.
        throw;
    } catch (const std::exception &e) {
        throw ERQDatabaseException::CreateFromException(e, ClassName(), Operation, Method, paramText, this);
    }
    // Raising here skips the steps below: after a refused call nothing is logged, and deleted URLs
    // and their flags stay pending for another attempt.
    if (code != 0)
        throw ERQDatabaseException::CreateByCode(code, ClassName(), Operation, Method, paramText, this);
    ModelSession().LogObjectChange(this, QString());
    // URLs marked deleted are kept until the server has accepted the new list, then removed; the
    // flags of the remaining ones are cleared.
    FUrls->PurgeDeleted();
    FUrls->ClearItemFlags();
}

void TProactiveRule::AddToDB()
{
    Send(QStringLiteral("AProActiveRuleAdd"), QStringLiteral("AddToDB"), true);
}

void TProactiveRule::ChangeInDB()
{
    Send(QStringLiteral("AProActiveRuleChange"), QStringLiteral("ChangeInDB"), false);
    // Send clears the flags of the URLs but not those of the forms, so this is done here, and just
    // after success because Send throws otherwise.
    FForms->SetAllSaved();
}

// Identifies the rule by its key name alone. The rule object is not freed or taken out of its list
// here.
void TProactiveRule::DelInDB()
{
    const QString method = QStringLiteral("AProActiveRuleDel");
    const QString paramText = ArgsToText({QStringLiteral("rule_name"), DBName()});
    TAppSrvArgs args{DBName()};
    int code = 0;
    try {
        code = ModelSession().AppServerInvokeWithoutUser(method, args);
    } catch (const ERQDatabaseException &) {
        throw;
    } catch (const std::exception &e) {
        throw ERQDatabaseException::CreateFromException(e, ClassName(), QStringLiteral("DelInDB"), method,
                                                        paramText, this);
    }
    // Code 2 is accepted like 0, so the deletion is logged in both cases; any other code raises an
    // exception.
    if (code != 0 && code != 2)
        throw ERQDatabaseException::CreateByCode(code, ClassName(), QStringLiteral("DelInDB"), method, paramText,
                                                 this);
    ModelSession().LogObjectChange(this, QString());
}

// ---- The rule list ------------------------------------------------------------------------------------------

TProactiveRuleList::TProactiveRuleList()
    : FTaskTypes(std::make_unique<TTaskList>()), FQueues(std::make_unique<TDomainList>())
{
    SetSorted(false);
    auto *services = new TServicesList();
    // Three media and direction pairs times two distributions give the six services that are
    // handed to the queue list. This happens before LoadFromDB first reloads the queues.
    for (const auto &[media, direction] : {std::pair{"call", "outgoing"}, {"chat", "outgoing"}, {"chat", "incoming"}}) {
        for (const char *distribution : {"push", "pull"})
            services->Add(TService::CreateFromNames(QString::fromLatin1(media), QString::fromLatin1(direction),
                                                    QString::fromLatin1(distribution), QString()));
    }
    FQueues->SetServices(services);
    // The two catalogues are read once here and not again by LoadFromDB, so pointers to their
    // entries remain valid while rules are reloaded.
    FQualificationTypes = std::make_unique<TQualificationTypeList>();
    FConstraints = std::make_unique<TEvalConstraintList>();
}

TProactiveRuleList::~TProactiveRuleList()
{
    // The split lists point to objects of FQueues and FEntrances, so they go first, while those
    // objects still exist.
    DropSplitLists();
    if (FQueues)
        FQueues->FreeObjects();
}

// Exact match on the key name, first hit wins; null when there is no such rule. The URL and form
// loaders then skip the rows of that name.
TProactiveRule *TProactiveRuleList::ByName(const QString &Name) const
{
    for (TRQObject *obj : *this) {
        if (obj->DBName() == Name)
            return static_cast<TProactiveRule *>(obj);
    }
    return nullptr;
}

// Also resets the sign that the lists are built. Call it whenever the contents of FQueues or
// FEntrances change, or GetDomainsFor and GetEntrancesFor would hand out pointers to freed
// objects.
void TProactiveRuleList::DropSplitLists() const
{
    for (auto &list : FDomainsFor)
        list.reset();
    for (auto &list : FEntrancesFor)
        list.reset();
}

void TProactiveRuleList::BuildSplitLists() const
{
    // The four lists are created together, so the first one stands for all: if it exists, nothing
    // is rebuilt. DropSplitLists is what makes the next call build them again.
    if (FDomainsFor[0])
        return;
    for (int t = 0; t < DestinationTypeCount; ++t) {
        FDomainsFor[size_t(t)] = std::make_unique<TRQObjectList>();
        FEntrancesFor[size_t(t)] = std::make_unique<TRQObjectList>();
    }
    const int callback = DomainContactSourceTypeFromName(QStringLiteral("callback"));
    const int chat = DomainContactSourceTypeFromName(QStringLiteral("chat"));
    for (TRQObject *obj : *FQueues) {
        const auto *queue = dynamic_cast<const TBasicDomain *>(obj);
        if (!queue)
            continue;
        if (queue->ContactSourceType() == callback)
            FDomainsFor[otCallback]->Add(obj);
        else if (queue->ContactSourceType() == chat)
            FDomainsFor[otChat]->Add(obj);
    }
    // FEntrances is not created before the first LoadFromDB; until then the entrance lists are
    // empty.
    if (FEntrances) {
        for (TRQObject *obj : *FEntrances) {
            const auto *entrance = static_cast<const TEntrance *>(obj);
            // Anything that is not a chat entrance counts as a callback one, which relies on
            // LoadFromDB having removed the e-mail entrances.
            FEntrancesFor[entrance->ChatEntrance() ? otChat : otCallback]->Add(obj);
        }
    }
}

const TRQObjectList &TProactiveRuleList::GetDomainsFor(TDestinationType Type) const
{
    BuildSplitLists();
    return *FDomainsFor[size_t(Type)];
}

const TRQObjectList &TProactiveRuleList::GetEntrancesFor(TDestinationType Type) const
{
    BuildSplitLists();
    return *FEntrancesFor[size_t(Type)];
}

void TProactiveRuleList::LoadFromDB(TOrgArea *OrgArea)
{
    // 1. The former rules and the lists split from the former queues and entrances.
    FreeObjects();
    // The former rules go before the queues and entrances they point to are reloaded, and the
    // split lists for the same reason. A reference returned earlier by GetDomainsFor or
    // GetEntrancesFor is invalid from here on.
    DropSplitLists();
    // 2. The queues of callbacks and chats.
    FQueues->Reload(OrgArea);
    const int callback = DomainContactSourceTypeFromName(QStringLiteral("callback"));
    const int chat = DomainContactSourceTypeFromName(QStringLiteral("chat"));
    // Runs backwards because taking out an entry moves the later ones down: with entries 0 to 3,
    // removing 2 leaves 0 and 1 still to be visited at their old places.
    for (int i = FQueues->Count() - 1; i >= 0; --i) {
        const auto *queue = dynamic_cast<const TBasicDomain *>(FQueues->GetRQObject(i));
        if (!queue || (queue->ContactSourceType() != callback && queue->ContactSourceType() != chat)) {
            TRQObject *obj = FQueues->ExtractByIndex(i);
            delete obj;
        }
    }
    // 3. The entrances without the e-mail ones.
    if (!FEntrances)
        FEntrances = std::make_unique<TEntranceList>(OrgArea);
    else
        FEntrances->LoadFromDB(OrgArea);
    // Backwards for the same reason as with the queues. It must come before the rules, whose
    // entrance keys are looked up in this reduced list.
    for (int i = FEntrances->Count() - 1; i >= 0; --i) {
        if (static_cast<TEntrance *>(FEntrances->GetRQObject(i))->EmailEntrance())
            FEntrances->DeleteIndex(i);
    }
    // 4. The task types.
    FTaskTypes->LoadFromDB(OrgArea);
    // 5. The rules.
    const QString area = OrgArea ? OrgArea->DBName() : QString();
    ReadProviderRows(QStringLiteral("cdsProActiveRuleGet"), TCdsCaller(RuleModule), QStringLiteral("LoadFromDB"),
                     QString(), {QStringLiteral("orgarea_name"), area},
                     [&](IProviderDataSet &Row) { Add(TProactiveRule::CreateFromRow(Row, OrgArea, *this)); });
    // 6. The URLs, grouped by rule.
    QString previous;
    // Tells the first row apart from a repeated name: previous starts empty, so a first row with
    // an empty rule_name would otherwise look like a continuation and skip the lookup.
    bool first = true;
    TProactiveRule *rule = nullptr;
    ReadProviderRows(QStringLiteral("cdsProActiveRuleGetUrl"), TCdsCaller(RuleModule), QStringLiteral("LoadFromDB"),
                     QString(), {QStringLiteral("orgarea_name"), area}, [&](IProviderDataSet &Row) {
                         const QString name = FieldStrDef(Row, QStringLiteral("rule_name"), QString());
                         // The rule is looked up when the name changes, not per row: rows for A,
                         // A, B need two lookups. Rows of an unknown rule are skipped.
                         if (first || name != previous) {
                             // The former rule has received its URLs, so their item flags and the
                             // rule's own state are reset before moving on.
                             if (rule)
                                 rule->SetSaved();
                             rule = ByName(name);
                             previous = name;
                             first = false;
                         }
                         if (rule)
                             rule->Urls().AddUrl(FieldStrDef(Row, QStringLiteral("url_pattern"), QString()),
                                                 FieldIntDef(Row, QStringLiteral("position"), 0));
                     });
    // The last group has no following row to close it. With no rows, or an unknown last name, rule
    // is null.
    if (rule)
        rule->SetSaved();
    // 7. The offer forms.
    LoadOfferForms(OrgArea);
    // 8.
    SetAllSaved();
}

void TProactiveRuleList::LoadOfferForms(TOrgArea *OrgArea)
{
    // Rows fill just the forms they name, so all forms are emptied first; a form without a row
    // would otherwise keep its former offer id.
    for (TRQObject *obj : *this)
        static_cast<TProactiveRule *>(obj)->OfferForms().Reset();
    QString previous;
    bool first = true;
    TProactiveRule *rule = nullptr;
    ReadProviderRows(QStringLiteral("cdsProActiveRuleGetOfferForm"), TCdsCaller(RuleModule),
                     QStringLiteral("LoadOfferForms"), QString(),
                     {QStringLiteral("orgarea_name"), OrgArea ? OrgArea->DBName() : QString()},
                     [&](IProviderDataSet &Row) {
                         const QString name = FieldStrDef(Row, QStringLiteral("rule_name"), QString());
                         if (first || name != previous) {
                             rule = ByName(name);
                             previous = name;
                             first = false;
                         }
                         const int combo =
                             OfferComboOf(FieldStrDef(Row, QStringLiteral("offer_combination_name"), QString()));
                         // A row with an unknown rule or combination name is skipped; the return
                         // leaves the row callback, not the method.
                         if (!rule || combo < 0)
                             return;
                         rule->Form(TOfferComboType(combo))
                             ->ReadForm(FieldStrDef(Row, QStringLiteral("offer_id"), QString()),
                                        FieldIntDef(Row, QStringLiteral("offer_lifetime"), 30));
                     });
}
