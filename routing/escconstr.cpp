/*
 * Loads, edits and saves the named kinds of escalation constraint and an area's constraints,
 * through provider datasets for reading and RoutingCall for writing. Each constraint holds its own
 * deep copy of a base, and the values sit in that copy's parameters, so ownership decides what a
 * save does: a type without an owner is a base and its parameters are sent as definitions, while a
 * type owned by a constraint has them sent as values. Loading runs from bases to their parameters,
 * then to constraints and their values, because each step looks up what the step before created.
 * Saves of a whole base or constraint run in one transaction together with their parameters.
 */
#include "escconstr.h"

#include "routingcall.h"

#include "base/exceptions.h"
#include "base/logger.h"
#include "base/provider.h"
#include "base/providerdataset.h"
#include "model/modelsession.h"
#include "model/textchecks.h"

#include <QRegularExpression>

namespace {

// These texts are matched when a type is read, returned as the display text and sent to the server
// as param_type, so changing one affects all three uses.
const QString EscTypeInteger = QStringLiteral("integer");
const QString EscTypeString = QStringLiteral("string");

// Runs Work inside an application-server transaction: committed when it ends, rolled back (and the
// exception passed on) when it raises.
template <class TWork> void InEscTransaction(TWork Work)
{
    // Begun outside the try block: if the begin itself raises, no rollback is attempted. A commit
    // that raises does lead to a rollback.
    ModelSession().BeginTransaction();
    try {
        Work();
        ModelSession().CommitTransaction();
    } catch (...) {
        ModelSession().RollbackTransaction();
        throw;
    }
}

// Gives the parameter text passed to InvokeWithText, active user first: user u1 and base cap
// become "u1,cap". Commas inside a part are not escaped, so the text cannot be split back
// reliably.
QString EscJoined(std::initializer_list<QString> Parts)
{
    return QStringList(Parts).join(u',');
}

} // namespace

// ---- TNoGuiRQObject --------------------------------------------------------------------------------

TNoGuiRQObject::TNoGuiRQObject(const QString &Value, const QString &Name, TRQObject *OrgArea)
    : TRQObject(Value, Name, OrgArea, Name, true)
{
}

// The base class setter is called by its qualified name because the SetGuiName of this class calls
// SetDBName again; an unqualified call would recurse without end.
void TNoGuiRQObject::SetDBName(const QString &Value)
{
    TRQObject::SetDBName(Value);
    TRQObject::SetGuiName(Value);
}

void TNoGuiRQObject::SetGuiName(const QString &Value)
{
    SetDBName(Value);
}

// ---- TEscConstrParam -------------------------------------------------------------------------------

TEscConstrParam::TEscConstrParam(const QString &Name, const QString &TypeText, TEscConstrType *OwnerType)
    : TNoGuiRQObject(QString(), Name, OwnerType ? OwnerType->OrgArea() : nullptr), FType(TypeOfText(TypeText))
{
    // OwnerType() reads this owner, and through it AddToDB and ChangeInDB choose between sending a
    // definition and sending a value.
    SetOwner(OwnerType);
}

// The match is exact and case-sensitive: "integer" gives eptInteger, but "Integer" gives
// eptUnknown.
TEscParamType TEscConstrParam::TypeOfText(const QString &TypeText)
{
    if (TypeText == EscTypeInteger)
        return eptInteger;
    if (TypeText == EscTypeString)
        return eptString;
    return eptUnknown;
}

// Null when there is no owner or the owner is not a constraint type; the save methods here check
// for that.
TEscConstrType *TEscConstrParam::OwnerType() const
{
    return dynamic_cast<TEscConstrType *>(Owner());
}

// The new type has to be stored before the check, since IsValidForType tests against FType. With
// the value "abc", a switch to integer fails the check and leaves "0". Unknown accepts no value,
// yet neither branch applies to it, so the old value stays. The check also runs when the type is
// unchanged.
void TEscConstrParam::SetType(TEscParamType Type)
{
    if (Type != FType)
        SetChanged();
    FType = Type;
    QString err;
    if (!IsValidForType(Value(), err)) {
        if (FType == eptInteger)
            SetValue(QStringLiteral("0"));
        else if (FType == eptString)
            SetValue(QString());
    }
}

void TEscConstrParam::SetTypeByGuiText(const QString &Text)
{
    SetType(TypeOfText(Text));
}

QString TEscConstrParam::GetTypeGuiText() const
{
    switch (FType) {
    case eptInteger:
        return EscTypeInteger;
    case eptString:
        return EscTypeString;
    default:
        return QString();
    }
}

QString TEscConstrParam::GetPDBType() const
{
    if (FType == eptString)
        return EscTypeString;
    if (FType != eptInteger)
        LogError(ClassName(), QStringLiteral("GetPDBType"), QStringLiteral("Unknown escalation constraint param type"),
                 {DBName(), QString::number(int(FType))});
    return EscTypeInteger;
}

// Judges the given value, not the stored one, against the current type, and CheckValue forwards to
// it. Err is emptied first, so text from an earlier check does not survive a success.
bool TEscConstrParam::IsValidForType(const QString &Value, QString &Err) const
{
    Err.clear();
    switch (FType) {
    case eptInteger: {
        TIntCheckInfo info;
        if (CheckInteger(Value, info))
            return true;
        // Position counts from 1, hence the pos - 1. For "12a4" with position 3 reported, the
        // message quotes "a". The range test must come before Value.at, which needs an index
        // inside the text; a position outside it, or one holding a digit, gives the general
        // message.
        const int pos = info.Position;
        if (info.Kind == ickInvalidChar && pos >= 1 && pos <= Value.size() && !Value.at(pos - 1).isDigit())
            Err = QStringLiteral("Character \"%1\" at position %2 is not a valid integer digit.")
                      .arg(Value.mid(pos - 1, 1))
                      .arg(pos);
        else
            Err = QStringLiteral("Invalid integer.");
        return false;
    }
    case eptString:
        return TRQObject::ValidValue(Value, Err);
    default:
        Err = QStringLiteral("Invalid value") + u'.';
        return false;
    }
}

QString TEscConstrParam::GetDisplayText() const
{
    return GuiName() + QStringLiteral(" = ") + Value();
}

// AddToDB and ChangeInDB call each other but cannot loop: both test IsBase() on the same owner, so
// a base's parameter ends here with its type and a constraint's parameter ends in ChangeInDB with
// its value.
void TEscConstrParam::AddToDB()
{
    TEscConstrType *type = OwnerType();
    if (type && type->IsBase()) {
        TAppSrvArgs args{type->DBName(), DBName(), GetPDBType()};
        RoutingCall::Invoke(this, QStringLiteral("ARoutingEscConBaseAddParam"), QStringLiteral("AddToDB"), args,
                            {QStringLiteral("active_user"), QStringLiteral("esc_con_base_name"),
                             QStringLiteral("param_name"), QStringLiteral("param_type")});
        return;
    }
    LogDebug(ClassName(), QStringLiteral("AddToDB"), QStringLiteral("Escalation constraint parameter is marked as new"),
             {type ? SafeDBName(type->Owner()) : QString(), DBName()});
    ChangeInDB();
}

void TEscConstrParam::ChangeInDB()
{
    TEscConstrType *type = OwnerType();
    if (type && type->IsBase()) {
        AddToDB();
        return;
    }
    // The parameter belongs to the constraint's copy of the base, and that copy belongs to the
    // constraint, so the constraint's name is found two owners up. Without an owning type the name
    // is sent empty.
    TAppSrvArgs args{OrgName(), type ? SafeDBName(type->Owner()) : QString(), DBName(), Value()};
    RoutingCall::Invoke(this, QStringLiteral("ARoutingEscConChangeParamValue"), QStringLiteral("ChangeInDB"), args,
                        {QStringLiteral("active_user"), QStringLiteral("orgarea_name"), QStringLiteral("esc_con_name"),
                         QStringLiteral("param_name"), QStringLiteral("param_value")});
}

// The type is set directly rather than through SetType, so copying neither resets a value that
// does not fit nor adds a change mark here. A template of another class leaves the type alone.
void TEscConstrParam::Assign(const TRQObject &Template)
{
    TNoGuiRQObject::Assign(Template);
    if (const auto *p = dynamic_cast<const TEscConstrParam *>(&Template))
        FType = p->FType;
}

// ---- TEscConstrType --------------------------------------------------------------------------------

TEscConstrType::TEscConstrType(const QString &Name) : TNoGuiRQObject(QString(), Name, nullptr)
{
    FParams.SetOwnsObjects(true);
}

TEscConstrType::~TEscConstrType()
{
    FParams.Clear();
}

TEscConstrType *TEscConstrType::CreateFromDataSet(const IProviderDataSet &Row)
{
    auto *t = new TEscConstrType(FieldStrDef(Row, QStringLiteral("esc_con_base_name"), QString()));
    const QString info = FieldStrDef(Row, QStringLiteral("info_text"), QString());
    // InfoText ends every line with a break, so its text splits into one empty piece too many:
    // "a\nb\n" gives "a", "b" and "". Dropping that piece keeps the description from growing a
    // blank line with each save and load. Only one is dropped, so a real blank last line survives,
    // and an empty text becomes no lines.
    QStringList lines = info.split(QRegularExpression(QStringLiteral("\r?\n")));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    t->FDescription = lines;
    t->FPredefined = FieldIntDef(Row, QStringLiteral("is_predefined"), 0) > 0;
    // The constructor marks the object new; a row that came from the server must not be added
    // again.
    t->SetSaved();
    return t;
}

QString TEscConstrType::InfoText() const
{
    QString text;
    for (const QString &line : FDescription)
        text += line + u'\n';
    return text;
}

// Marks the base changed even when the lines are the same as before.
void TEscConstrType::SetInfo(const QStringList &Lines)
{
    FDescription = Lines;
    SetChanged();
}

TEscConstrParam *TEscConstrType::FindParam(const QString &Name) const
{
    for (int i = 0; i < FParams.Count(); ++i) {
        if (Param(i)->DBName() == Name)
            return Param(i);
    }
    return nullptr;
}

// Does not look for an existing parameter of that name; FindParam returns the first match. It
// marks the base changed during loading too, which is why Load ends by marking everything saved.
TEscConstrParam *TEscConstrType::AddParam(const QString &Name, const QString &TypeText)
{
    auto *p = new TEscConstrParam(Name, TypeText, this);
    FParams.Add(p);
    SetChanged();
    return p;
}

void TEscConstrType::RemoveParam(TEscConstrParam *Param)
{
    FParams.Delete(Param);
}

void TEscConstrType::RemoveDeletedParams()
{
    FParams.RemoveDeleted(true);
}

// The base goes first because each parameter call names it. Parameters marked deleted are dropped
// before the loop so they are not sent. If a parameter fails, the rollback takes the new base back
// as well.
void TEscConstrType::AddToDB()
{
    InEscTransaction([this] {
        TAppSrvArgs args{DBName(), InfoText()};
        RoutingCall::InvokeWithText(this, QStringLiteral("ARoutingEscConBaseAdd"), QStringLiteral("AddToDB"), args,
                                    EscJoined({ModelSession().ActiveUser(), DBName(), InfoText()}));
        RemoveDeletedParams();
        for (int i = 0; i < FParams.Count(); ++i)
            Param(i)->SaveToDB(false);
    });
}

void TEscConstrType::ChangeInfoInDB()
{
    TAppSrvArgs args{DBName(), InfoText()};
    RoutingCall::InvokeWithText(this, QStringLiteral("ARoutingEscConBaseChange"), QStringLiteral("ChangeInfoInDB"),
                                args, EscJoined({ModelSession().ActiveUser(), DBName(), InfoText()}));
}

void TEscConstrType::CleanParamsInDB()
{
    TAppSrvArgs args{DBName()};
    RoutingCall::InvokeWithText(this, QStringLiteral("ARoutingEscConBaseBaseCleanParams"),
                                QStringLiteral("CleanParamsInDB"), args,
                                EscJoined({ModelSession().ActiveUser(), DBName()}));
}

// Deleted parameters need no call of their own: the clean removes them on the server, and dropping
// them from the list keeps the loop from adding them back. With three parameters and one changed,
// one clean and three adds are sent. The transaction keeps a failed add from leaving the base
// without its parameters.
void TEscConstrType::ChangeInDB()
{
    InEscTransaction([this] {
        ChangeInfoInDB();
        if (!FParams.IsSaved()) {
            CleanParamsInDB();
            RemoveDeletedParams();
            // The clean dropped every parameter on the server: all of them go back, changed or not.
            for (int i = 0; i < FParams.Count(); ++i)
                Param(i)->AddToDB();
        }
    });
}

void TEscConstrType::Assign(const TRQObject &Template)
{
    TNoGuiRQObject::Assign(Template);
    const auto *t = dynamic_cast<const TEscConstrType *>(&Template);
    if (!t)
        return;
    FPredefined = t->FPredefined;
    FDescription = t->FDescription;
    FParams.Clear();
    // A type made by the default constructor does not own its parameters yet, so ownership is set
    // here before copies are added.
    FParams.SetOwnsObjects(true);
    // Each parameter is copied with this type as owner, so the copies resolve OwnerType() to the
    // new type and not to the template's.
    for (int i = 0; i < t->FParams.Count(); ++i)
        FParams.Add(TRQObject::CreateCopy(*t->Param(i), this));
}

void TEscConstrType::DelInDB()
{
    TAppSrvArgs args{DBName()};
    RoutingCall::InvokeWithText(this, QStringLiteral("ARoutingEscConBaseDel"), QStringLiteral("DelInDB"), args,
                                EscJoined({ModelSession().ActiveUser(), DBName()}));
}

// Passes the mark on to the parameters, because ChangeInDB asks FParams.IsSaved() whether they
// must be cleaned and sent again.
void TEscConstrType::SetSaved()
{
    TNoGuiRQObject::SetSaved();
    for (int i = 0; i < FParams.Count(); ++i)
        Param(i)->SetSaved();
}

// ---- TEscConstr ------------------------------------------------------------------------------------

TEscConstr::TEscConstr(const QString &Name, const TEscConstrType &Base, TRQObject *OrgArea)
    : TNoGuiRQObject(QString(), Name, OrgArea), FBase(TRQObject::CreateCopy(Base, this))
{
}

TEscConstr::~TEscConstr()
{
    delete FBase;
}

// A base of the same name is ignored even if its parameters differ. Otherwise the values held in
// the old copy are lost, and pointers taken earlier from Base() or Params() become invalid.
void TEscConstr::SetBase(const TEscConstrType &Base)
{
    if (FBase && FBase->DBName() == Base.DBName())
        return;
    SetChanged();
    TEscConstrType *old = FBase;
    // The copy is made before the old one is freed, so if copying raises, FBase still points to a
    // live object.
    FBase = TRQObject::CreateCopy(Base, this);
    delete old;
}

bool TEscConstr::IsNoEscalation() const
{
    return FBase && FBase->DBName() == NoEscalationName;
}

// A constraint "last" on the base "noEscalation" stops escalation but is not the end constraint;
// only one itself named "noEscalation" is. The first test also guarantees that FBase is not null
// for the second.
bool TEscConstr::IsEndConstraint() const
{
    return IsNoEscalation() && DBName() == FBase->DBName();
}

// Adding and changing differ only in the server method. The constraint is sent before its
// parameters because each value is stored under the constraint's name; those parameters belong to
// a copy, so they go out as values.
void TEscConstr::Save(const QString &Method, const QString &Operation)
{
    InEscTransaction([&] {
        TAppSrvArgs args{OrgName(), DBName(), SafeDBName(FBase)};
        RoutingCall::Invoke(this, Method, Operation, args,
                            {QStringLiteral("active_user"), QStringLiteral("orgarea_name"),
                             QStringLiteral("esc_con_name"), QStringLiteral("esc_con_base_name")});
        for (int i = 0; FBase && i < FBase->Params().Count(); ++i)
            FBase->Param(i)->SaveToDB(false);
        // Sent when the transaction commits.
        ModelSession().LogObjectChange(this, QString());
    });
}

void TEscConstr::AddToDB()
{
    Save(QStringLiteral("ARoutingEscConAdd"), QStringLiteral("AddToDB"));
}

void TEscConstr::ChangeInDB()
{
    Save(QStringLiteral("ARoutingEscConChange"), QStringLiteral("ChangeInDB"));
}

void TEscConstr::DelInDB()
{
    TAppSrvArgs args{OrgName(), DBName()};
    RoutingCall::Invoke(this, QStringLiteral("ARoutingEscConDel"), QStringLiteral("DelInDB"), args,
                        {QStringLiteral("active_user"), QStringLiteral("orgarea_name"), QStringLiteral("esc_con_name")});
    // Reached only if the server call did not raise, so a failed deletion logs no change.
    ModelSession().LogObjectChange(this, QString());
}

// The mark travels from the constraint to its copy of the base, and from there to the parameters
// holding the values.
void TEscConstr::SetSaved()
{
    TNoGuiRQObject::SetSaved();
    if (FBase)
        FBase->SetSaved();
}

// The values come along because they live in the copied base. A template without a base leaves the
// present one in place.
void TEscConstr::Assign(const TRQObject &Template)
{
    TNoGuiRQObject::Assign(Template);
    if (const auto *c = dynamic_cast<const TEscConstr *>(&Template); c && c->FBase) {
        delete FBase;
        FBase = TRQObject::CreateCopy(*c->FBase, this);
    }
}

// ---- TEscConstrTypeList ----------------------------------------------------------------------------

TEscConstrTypeList::TEscConstrTypeList()
{
    SetOwnsObjects(true);
}

TEscConstrTypeList::~TEscConstrTypeList()
{
    Clear();
}

TEscConstrType *TEscConstrTypeList::FindBase(const QString &Name) const
{
    for (int i = 0; i < Count(); ++i) {
        if (GetItem(i)->DBName() == Name)
            return GetItem(i);
    }
    return nullptr;
}

// Clearing frees the old bases, so pointers from an earlier FindBase must not be kept across a
// reload. ParamsFromDB has to follow, since it only fills bases already in the list.
void TEscConstrTypeList::ConstrFromDB()
{
    Clear();
    IProviderDataSet &ds = ModelSession().DataSet(QStringLiteral("cdsRoutingEscConBaseGetAll"));
    OpenCds(ds, TCdsCaller(ClassName()), QStringLiteral("ConstrFromDB"), QString(),
            {QStringLiteral("active_user"), ModelSession().ActiveUser()});
    for (; !ds.Eof(); ds.Next())
        Add(TEscConstrType::CreateFromDataSet(ds));
}

void TEscConstrTypeList::ParamsFromDB()
{
    IProviderDataSet &ds = ModelSession().DataSet(QStringLiteral("cdsRoutingEscConBaseGetAllParams"));
    OpenCds(ds, TCdsCaller(ClassName()), QStringLiteral("ParamsFromDB"), QString(),
            {QStringLiteral("active_user"), ModelSession().ActiveUser()});
    QString last;
    TEscConstrType *base = nullptr;
    // Needed because last starts empty: a first row with an empty name would otherwise look like a
    // repeat and skip the lookup. The lookup is made once per run of equal names, so rows A, A, B
    // cost two; unsorted rows still work, with more lookups. Rows of a base not in the list are
    // passed over.
    bool first = true;
    for (; !ds.Eof(); ds.Next()) {
        const QString name = FieldStrDef(ds, QStringLiteral("esc_con_base_name"), QString());
        if (first || name != last) {
            first = false;
            last = name;
            base = FindBase(name);
        }
        if (base)
            base->AddParam(FieldStrDef(ds, QStringLiteral("param_name"), QString()),
                           FieldStrDef(ds, QStringLiteral("param_type"), QString()));
    }
}

// ---- TEscConstrList --------------------------------------------------------------------------------

TEscConstrList::TEscConstrList() : FBases(std::make_unique<TEscConstrTypeList>())
{
    SetOwnsObjects(true);
}

// The delegated constructor has finished by the time Load runs, so if Load raises, the destructor
// still runs and frees what was read.
TEscConstrList::TEscConstrList(TRQObject *OrgArea) : TEscConstrList()
{
    Load(OrgArea);
}

TEscConstrList::~TEscConstrList()
{
    Clear();
}

TEscConstr *TEscConstrList::FindConstr(const QString &Name) const
{
    for (int i = 0; i < Count(); ++i) {
        if (GetItem(i)->DBName() == Name)
            return GetItem(i);
    }
    return nullptr;
}

// Base parameters must be in place before ConstrFromDB, which copies each base with its
// parameters. Without an area the constraint list stays empty, but the bases are still loaded.
// Marking all saved comes last because building the objects marks them new or changed.
void TEscConstrList::Load(TRQObject *OrgArea)
{
    Clear();
    FArea = OrgArea;
    FBases->ConstrFromDB();
    FBases->ParamsFromDB();
    FBases->SetAllSaved();
    if (OrgArea) {
        ConstrFromDB(OrgArea);
        ParamsFromDB(OrgArea);
    }
    SetAllSaved();
}

void TEscConstrList::ConstrFromDB(TRQObject *OrgArea)
{
    IProviderDataSet &ds = ModelSession().DataSet(QStringLiteral("cdsRoutingEscConGetAll"));
    OpenCds(ds, TCdsCaller(ClassName()), QStringLiteral("ConstrFromDB"), QString(),
            {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("orgarea_name"),
             OrgArea->DBName()});
    for (; !ds.Eof(); ds.Next()) {
        const QString baseName = FieldStrDef(ds, QStringLiteral("esc_con_base_name"), QString());
        const QString name = FieldStrDef(ds, QStringLiteral("esc_con_name"), QString());
        TEscConstrType *base = FBases->FindBase(baseName);
        if (!base) {
            LogError(ClassName(), QStringLiteral("ConstrFromDB"), QStringLiteral("Escalation constraint type not found."),
                     {name, baseName});
            // The constraint is left out, so its value rows are later logged by ParamsFromDB as
            // having an unknown constraint name.
            continue;
        }
        Add(new TEscConstr(name, *base, OrgArea));
    }
}

void TEscConstrList::ParamsFromDB(TRQObject *OrgArea)
{
    IProviderDataSet &ds = ModelSession().DataSet(QStringLiteral("cdsRoutingEscConGetAllParamValues"));
    const QVariantList params{QStringLiteral("active_user"), ModelSession().ActiveUser(),
                              QStringLiteral("orgarea_name"), OrgArea->DBName(), QStringLiteral("esc_con_name"),
                              QString()};
    TCdsResult result;
    OpenCdsEx(ds, TCdsCaller(ClassName()), QStringLiteral("ParamsFromDB"), &result, QString(), params);
    // Return values 0 and 1 are both accepted. For -1 with a fault message the exception carries
    // that text; -1 without one, and other values, raise by code.
    if (result.ReturnValue != 0 && result.ReturnValue != 1) {
        if (result.ReturnValue == -1 && !result.FaultMessage.isEmpty())
            throw ERQDatabaseException::CreateWithText(-1, result.FaultMessage, ClassName(),
                                                       QStringLiteral("ParamsFromDB"), ds.Name(),
                                                       CdsParamText(params));
        throw ERQDatabaseException::CreateByCode(result.ReturnValue, ClassName(), QStringLiteral("ParamsFromDB"),
                                                 ds.Name(), CdsParamText(params));
    }
    QString last;
    TEscConstr *constr = nullptr;
    bool first = true;
    // An accepted result may still leave the dataset closed, so IsOpen is tested before Eof.
    for (; ds.IsOpen() && !ds.Eof(); ds.Next()) {
        const QString name = FieldStrDef(ds, QStringLiteral("esc_con_name"), QString());
        const QString paramName = FieldStrDef(ds, QStringLiteral("param_name"), QString());
        const QString value = FieldStrDef(ds, QStringLiteral("param_value"), QString());
        if (first || name != last) {
            first = false;
            last = name;
            constr = FindConstr(name);
        }
        if (!constr) {
            LogError(ClassName(), QStringLiteral("ParamsFromDB"), QStringLiteral("Unknown constraint name."),
                     {name, paramName, value});
            continue;
        }
        TEscConstrParam *param = constr->Base()->FindParam(paramName);
        if (!param) {
            LogError(ClassName(), QStringLiteral("ParamsFromDB"), QStringLiteral("Unknown param."),
                     {name, paramName, value});
            // Keeps a value whose parameter the base does not define. The text is no known type
            // name, so the type becomes eptUnknown. The parameter is added only to this
            // constraint's copy; the shared base stays as it was.
            param = constr->Base()->AddParam(paramName, QStringLiteral("Unknown param"));
        }
        param->SetValue(value);
    }
}

// Searches from the end, so with matches at positions 0 and 2 the one at 2 is returned.
TEscConstr *TEscConstrList::DefaultConstraint() const
{
    for (int i = Count() - 1; i >= 0; --i) {
        if (GetItem(i)->IsNoEscalation())
            return GetItem(i);
    }
    return nullptr;
}
