/*
 * Loads, edits and saves the presence activities of one organisation area, their names in several
 * languages and the pause and logout rules around them. Reading goes through provider rows:
 * activities first, then their localised names, then the settings, since the later steps look up
 * activities by id. Setters only mark objects as changed. TPresenceSettings::ChangeInDB then
 * writes everything in one session transaction, where each object sends its own server call
 * through PresenceInvoke, and a failure puts the earlier statuses and keys back.
 */
#include "presence.h"

#include "base/exceptions.h"
#include "base/logger.h"
#include "base/provider.h"
#include "connection/appsrvroad.h"
#include "model/appsrvwrite.h"
#include "model/modelsession.h"

#include <QHash>

#include <algorithm>

namespace {

const QString PrModule = QStringLiteral("TPresenceSettings");
const QString PrArea = QStringLiteral("orgarea_name");
const QString PrId = QStringLiteral("presence_type_id");

// The method with the arguments of Pairs (name, value); a result outside 0 and Accepted raises with the
// parameters as name=value text. Arguments named in ByRef come back by reference.
TAppSrvArgs PresenceInvoke(TRQObject *Obj, const QString &Method, const QString &Operation, const QVariantList &Pairs,
                           const QList<int> &Accepted = {}, const QStringList &ByRef = {})
{
    // Only the values are sent, in the order of Pairs, so that order is the argument order of the
    // server method; the names serve ByRef and the failure text. Example: {PrId, 0} with PrId in
    // ByRef becomes a single reference argument that starts at 0.
    TAppSrvArgs args;
    for (qsizetype i = 0; i + 1 < Pairs.size(); i += 2) {
        if (ByRef.contains(Pairs.at(i).toString()))
            args << TAppSrvArg::Ref(Pairs.at(i + 1));
        else
            args << TAppSrvArg(Pairs.at(i + 1));
    }
    // The session puts the active user first; the failure text names it too.
    const QString params = ArgsToText(QVariantList{QStringLiteral("active_user"), ModelSession().ActiveUser()} + Pairs);
    int code = 0;
    try {
        code = ModelSession().AppServerInvoke(Method, args);
    } catch (const ERQDatabaseException &e) {
        // The error code and message are kept, and the class, operation, method and parameters are
        // added, so the caller learns which object failed.
        throw ERQDatabaseException::CreateWithText(e.ErrorCode(), e.Message(), Obj->ClassName(), Operation, Method,
                                                   params, Obj);
    } catch (const std::exception &e) {
        throw ERQDatabaseException::CreateFromException(e, Obj->ClassName(), Operation, Method, params, Obj);
    }
    // Accepted lists results that count as success for this call. With {3}, results 0 and 3 both
    // return the arguments, while 2 raises.
    if (code != 0 && !Accepted.contains(code))
        throw ERQDatabaseException::CreateByCode(code, Obj->ClassName(), Operation, Method, params, Obj);
    return args;
}

int BoolInt(bool Value)
{
    return Value ? 1 : 0;
}

// A status put back as it was (after a rolled-back save).
void RestoreStatus(TRQObject *Obj, TStatus Status)
{
    // Clearing comes first, because the flags below are only ever added: a mark gained during the
    // failed save would otherwise survive.
    Obj->SetSaved();
    if (Status.testFlag(ssNew))
        Obj->SetNew();
    if (Status.testFlag(ssDeleted))
        Obj->SetDeleted();
    if (Status.testFlag(ssSelfChanged))
        Obj->SetChanged();
    if (Status.testFlag(ssChildChanged))
        Obj->SetChildChanged();
}

} // namespace

// ---- Languages ---------------------------------------------------------------------------------------

TLanguage::TLanguage(const QString &Name, const QString &GuiName, const QString &Code)
    : TRQObject(Code, Name, nullptr, GuiName, false)
{
}

TLanguageList::TLanguageList() = default;

TLanguageList::~TLanguageList()
{
    FreeObjects();
}

TLanguageList *TLanguageList::CreateFromDB(const QString &ClientLangName)
{
    // The unique pointer frees a half-filled list if the read raises; on success the caller takes
    // ownership.
    auto list = std::make_unique<TLanguageList>();
    list->ClientLangName = ClientLangName;
    ReadProviderRows(QStringLiteral("cdsLanguageGet"), TCdsCaller(QStringLiteral("TLanguageList")),
                     QStringLiteral("CreateFromDB"), QString(),
                     {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("client_langname"),
                      ClientLangName},
                     [&list](IProviderDataSet &Row) {
                         // The constructor takes the name, the display name and the code in this
                         // order. The name becomes the key that FindLanguage compares, not the
                         // code.
                         auto *l = new TLanguage(FieldStrDef(Row, QStringLiteral("langname"), QString()),
                                                 FieldStrDef(Row, QStringLiteral("gui_description"), QString()),
                                                 FieldStrDef(Row, QStringLiteral("langcode"), QString()));
                         l->SetSaved();
                         list->Add(l);
                     });
    return list.release();
}

TLanguage *TLanguageList::FindLanguage(const QString &Name) const
{
    // The comparison is exact and case-sensitive, and an unknown name gives null.
    for (TRQObject *o : *this)
        if (o->DBName() == Name)
            return static_cast<TLanguage *>(o);
    return nullptr;
}

// ---- Localised names ---------------------------------------------------------------------------------

void TLocalisedName::SetLanguage(TLanguage *Language)
{
    SetObjectField(Language, FLanguage);
}

void TLocalisedName::SaveToDB(bool Reset)
{
    // Clearing the text of a stored name means removing it, so the save becomes a deletion. A new
    // name is not turned into one, since the server has no record of it.
    if (!IsNew() && !IsDeleted() && GuiName().isEmpty())
        SetDeleted();
    TRQObject::SaveToDB(Reset);
}

TLocalisedNames::TLocalisedNames(TRQObject *Owner, TItemFactory ItemClass) : FItemClass(std::move(ItemClass))
{
    SetOwner(Owner);
    SetSorted(false);
}

TLocalisedNames::~TLocalisedNames()
{
    FreeObjects();
}

int TLocalisedNames::IndexOfLanguage(const TLanguage *Language) const
{
    // Languages are compared by address, not by name, so the caller must pass an object from the
    // same TLanguageList that the names were built with.
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->Language() == Language)
            return i;
    return -1;
}

TLocalisedName *TLocalisedNames::NameOf(const TLanguage *Language) const
{
    const int i = IndexOfLanguage(Language);
    return i >= 0 ? GetItem(i) : nullptr;
}

void TLocalisedNames::SetName(TLanguage *Language, const QString &Text)
{
    // An existing entry is kept even when the text becomes empty; the save later decides whether
    // that means a deletion or nothing at all.
    if (TLocalisedName *name = NameOf(Language)) {
        name->SetGuiName(Text);
        return;
    }
    // An empty text for a language without an entry creates nothing.
    if (Text.isEmpty())
        return;
    // The factory decides the concrete class and with it the server calls used for saving; without
    // a factory a plain TLocalisedName is made.
    TLocalisedName *name = FItemClass ? FItemClass() : new TLocalisedName;
    name->SetGuiName(Text);
    name->SetLanguage(Language);
    // The two setters above may have left changed marks. SetSaved clears them before SetNew, so
    // the entry is simply new.
    name->SetSaved();
    name->SetNew();
    // During loading the entry stays without an owner; SetLoading(false) assigns it later together
    // with the others.
    name->SetOwner(FLoading ? nullptr : Owner());
    Add(name);
}

void TLocalisedNames::SetLoading(bool On)
{
    // A repeated call must do nothing: a second SetLoading(true) would store the already cleared
    // owner in FKeptOwner and lose the real one.
    if (On == FLoading)
        return;
    FLoading = On;
    if (On) {
        FKeptOwner = Owner();
        SetOwner(nullptr);
        for (TRQObject *n : *this)
            n->SetOwner(nullptr);
    } else {
        // The kept owner goes back to the list and to each name in it, including those that
        // SetName added while loading was on.
        SetOwner(FKeptOwner);
        for (TRQObject *n : *this)
            n->SetOwner(FKeptOwner);
        FKeptOwner = nullptr;
    }
}

void TLocalisedPresence::AddToDB()
{
    // The owner's key is sent as the presence id, so the activity must be stored first.
    // TPresenceType::AddToDB therefore takes over its new id before it saves the names.
    PresenceInvoke(this, QStringLiteral("APresenceTypeGuiDescAdd"), QStringLiteral("AddToDB"),
                   {PrId, TRQObject::SafeDBName(Owner()),
                    QStringLiteral("langname"), TRQObject::SafeDBName(Language()), QStringLiteral("gui_description"),
                    GuiName()});
}

void TLocalisedPresence::ChangeInDB()
{
    PresenceInvoke(this, QStringLiteral("APresenceTypeGuiDescChange"), QStringLiteral("ChangeInDB"),
                   {PrId, TRQObject::SafeDBName(Owner()),
                    QStringLiteral("langname"), TRQObject::SafeDBName(Language()), QStringLiteral("gui_description"),
                    GuiName()});
}

void TLocalisedPresence::DelInDB()
{
    // The name is identified by activity and language alone. Result 3 is accepted as well as 0, so
    // it does not roll back the whole save.
    PresenceInvoke(this, QStringLiteral("APresenceTypeGuiDescDel"), QStringLiteral("DelInDB"),
                   {PrId, TRQObject::SafeDBName(Owner()),
                    QStringLiteral("langname"), TRQObject::SafeDBName(Language())},
                   {3});
}

// ---- Text forms --------------------------------------------------------------------------------------

QString LimitText(bool Limited)
{
    return Limited ? QStringLiteral("limited") : QStringLiteral("unlimited");
}

bool LimitOfText(const QString &Text)
{
    // Anything but the exact text "limited" counts as unlimited, including an empty or missing
    // value.
    return Text == QLatin1String("limited");
}

QString DurationUnitText(TDurationUnit Unit)
{
    switch (Unit) {
    case duMinute:
        return QStringLiteral("minute");
    case duHour:
        return QStringLiteral("hour");
    case duDay:
        return QStringLiteral("day");
    case duNone:
        break;
    }
    // No unit is sent as an empty text, which DurationUnitIndex turns back into duNone.
    return QString();
}

TDurationUnit DurationUnitIndex(const QString &Text)
{
    // Searching through DurationUnitText keeps both directions in agreement. A unit added to the
    // enumeration must be added to this list too, or its text reads back as duNone.
    for (TDurationUnit u : {duMinute, duHour, duDay})
        if (Text == DurationUnitText(u))
            return u;
    return duNone;
}

// ---- TPresenceType -----------------------------------------------------------------------------------

TPresenceType::TPresenceType() = default;

TPresenceType::~TPresenceType() = default;

TPresenceType *TPresenceType::Create(const QString &Name, TPresenceSettings *Settings)
{
    auto *t = new TPresenceType;
    // "0" is a placeholder key until AddToDB receives the real id from the server.
    t->SetDBName(QStringLiteral("0"));
    t->SetGuiName(Name);
    t->SetOrgArea(Settings ? Settings->OrgArea() : nullptr);
    // Clearing the marks left by the setters and then marking the activity new happens before the
    // owner is set. The activity is not added to the settings' list here, so the caller has to do
    // that.
    t->SetSaved();
    t->SetNew();
    t->SetOwner(Settings);
    return t;
}

TPresenceSettings *TPresenceType::Settings() const
{
    // Gives null when there is no owner or the owner is of another class, so callers must check
    // the result, as IsLogoutActivity does.
    return dynamic_cast<TPresenceSettings *>(Owner());
}

bool TPresenceType::IsLogoutActivity() const
{
    return Settings() && Settings()->LogoutActivity() == this;
}

// Generates setters that mark the activity changed only when the value really differs, so
// assigning the same value causes no save. Setters with side effects on other fields are written
// out below instead.
#define PRESENCE_SETTER(Name, Field, Type)                                                                    \
    void TPresenceType::Set##Name(Type Value)                                                                 \
    {                                                                                                         \
        if (Field == Value)                                                                                   \
            return;                                                                                           \
        Field = Value;                                                                                        \
        SetChanged();                                                                                         \
    }
PRESENCE_SETTER(AllowedWhenQueue, FAllowedWhenQueue, bool)
PRESENCE_SETTER(AllowedWhenInquiry, FAllowedWhenInquiry, bool)
PRESENCE_SETTER(AllowedWhenPrivate, FAllowedWhenPrivate, bool)
PRESENCE_SETTER(AllowedWhenLogout, FAllowedWhenLogout, bool)
PRESENCE_SETTER(Duration, FDuration, int)
PRESENCE_SETTER(PauseLimited, FPauseLimited, bool)
PRESENCE_SETTER(PauseMax, FPauseMax, int)
PRESENCE_SETTER(DurationHard, FDurationHard, bool)
#undef PRESENCE_SETTER

void TPresenceType::SetUcPresenceTypeId(const QString &Value)
{
    SetStringField(Value, FUcPresenceTypeId);
}

void TPresenceType::SetDurationLimited(bool Value)
{
    if (FDurationLimited == Value)
        return;
    FDurationLimited = Value;
    // A limited duration needs a unit, so minutes are filled in if none was chosen. Switching the
    // limit off leaves unit and duration as they are.
    if (Value && FDurationUnit == duNone)
        FDurationUnit = duMinute;
    SetChanged();
}

void TPresenceType::SetDurationUnit(TDurationUnit Value)
{
    if (FDurationUnit == Value)
        return;
    FDurationUnit = Value;
    // A default is filled in only when no positive duration exists: 5 for minutes, 1 for hours or
    // days. Example: with duration 0, choosing hours gives 1; choosing minutes afterwards keeps
    // that 1, because it is already positive.
    if (FDuration <= 0) {
        const TDurationUnit effective = EffectiveDurationUnit();
        if (effective == duMinute)
            FDuration = 5;
        else if (effective == duHour || effective == duDay)
            FDuration = 1;
    }
    SetChanged();
}

void TPresenceType::Read(bool Queue, bool Inquiry, bool Private, bool Logout, bool DurationLimited, TDurationUnit Unit,
                         int Duration, bool PauseLimited, int PauseMax, const QString &UcId, bool Hard)
{
    // The fields are assigned directly, because the setters would mark a freshly read activity as
    // changed and could fill in a default unit or duration.
    FAllowedWhenQueue = Queue;
    FAllowedWhenInquiry = Inquiry;
    FAllowedWhenPrivate = Private;
    FAllowedWhenLogout = Logout;
    FDurationLimited = DurationLimited;
    FDurationUnit = Unit;
    FDuration = Duration;
    FPauseLimited = PauseLimited;
    FPauseMax = PauseMax;
    FUcPresenceTypeId = UcId;
    FDurationHard = Hard;
}

TLocalisedNames &TPresenceType::LocalisedNames()
{
    // The list is created on first use, and its factory makes TLocalisedPresence entries, so names
    // added through SetName are saved with the presence calls.
    if (!FNames)
        FNames = std::make_unique<TLocalisedNames>(this, [] { return new TLocalisedPresence; });
    return *FNames;
}

void TPresenceType::SaveLocalisedNames()
{
    // If the list was never created, there are no names to store.
    if (!FNames)
        return;
    // A name made and cleared again before the save is dropped, never sent empty.
    for (int i = FNames->Count() - 1; i >= 0; --i) {
        TLocalisedName *n = FNames->GetItem(i);
        // The entry is only skipped here. TPresenceSettings::ChangeInDB removes it from the list
        // once the transaction is committed.
        if (n->IsNew() && n->GuiName().isEmpty())
            continue;
        n->SaveToDB(false);
    }
}

QVariantList TPresenceType::Pairs(bool ForChange) const
{
    // The order is the argument order of both the add and the change method, since PresenceInvoke
    // sends values by position. The pause maximum is the one value that differs: a change sends
    // the effective maximum as text, an addition the raw number.
    return {QStringLiteral("gui_description"), GuiName(),
            QStringLiteral("allowed_when_queue"), BoolInt(FAllowedWhenQueue),
            QStringLiteral("allowed_when_inquiry"), BoolInt(FAllowedWhenInquiry),
            QStringLiteral("allowed_when_private"), BoolInt(FAllowedWhenPrivate),
            QStringLiteral("allowed_when_logout"), BoolInt(FAllowedWhenLogout),
            QStringLiteral("presence_duration_type"), LimitText(FDurationLimited),
            QStringLiteral("presence_duration_unit"), DurationUnitText(FDurationUnit),
            QStringLiteral("presence_duration"), FDuration,
            QStringLiteral("limited_pause_type"), LimitText(FPauseLimited),
            QStringLiteral("limited_pause_max"),
            ForChange ? QVariant(QString::number(EffectivePauseMax())) : QVariant(FPauseMax),
            QStringLiteral("uc_presence_type_id"), FUcPresenceTypeId,
            QStringLiteral("presence_duration_hard"), BoolInt(FDurationHard)};
}

void TPresenceType::AddToDB()
{
    // The id goes last and by reference, because the server's new id is read from the last
    // argument below.
    const QVariantList pairs = QVariantList{PrArea, OrgName()} + Pairs(false) + QVariantList{PrId, 0};
    const TAppSrvArgs out =
        PresenceInvoke(this, QStringLiteral("APresenceTypeAdd"), QStringLiteral("AddToDB"), pairs, {}, {PrId});
    // The id must be set before the names are saved, as each name sends its owner's key.
    SetId(out.last().Value.toInt());
    SaveLocalisedNames();
}

void TPresenceType::ChangeInDB()
{
    // An activity can be marked changed only because of a child. In that case its own call is left
    // out and just the names are saved.
    if (IsSelfChanged())
        PresenceInvoke(this, QStringLiteral("APresenceTypeChange"), QStringLiteral("ChangeInDB"),
                       QVariantList{PrId, GetId()} + Pairs(true));
    SaveLocalisedNames();
}

void TPresenceType::DelInDB()
{
    // Result 2 is accepted as well as 0, so it does not stop the transaction.
    PresenceInvoke(this, QStringLiteral("APresenceTypeDel"), QStringLiteral("DelInDB"), {PrId, GetId()}, {2});
}

TPresenceTypeList::TPresenceTypeList()
{
    // Entries that compare equal must all be kept; new activities, for example, share the key "0"
    // until they are stored.
    SetDuplicates(dupAccept);
}

// ---- TPresenceSettings -------------------------------------------------------------------------------

TPresenceSettings::TPresenceSettings(TRQObject *OrgArea, TLanguageList *Languages)
    : TRQObject(QString(), TRQObject::SafeDBName(OrgArea), OrgArea, TRQObject::SafeGuiName(OrgArea), false),
      FLanguages(Languages)
{
    FTypes.SetOwner(this);
}

TPresenceSettings::~TPresenceSettings()
{
    // The pointer refers to an activity in the list, so it is cleared before that activity is
    // freed. The list is detached first too, so that freeing cannot reach this object through it.
    FLogoutActivity = nullptr;
    FTypes.SetOwner(nullptr);
    FTypes.FreeObjects();
}

TPresenceSettings *TPresenceSettings::CreateFromDB(TRQObject *OrgArea, TLanguageList *Languages)
{
    // The order matters: names and the logout activity are both resolved with FindType, which
    // needs the activities to be loaded. If a step raises, the unique pointer frees what was
    // built; otherwise the caller owns the result.
    auto settings = std::make_unique<TPresenceSettings>(OrgArea, Languages);
    settings->TypesFromDB();
    if (Languages)
        settings->LoadLocalisedTypeNames();
    settings->SettingsFromDB();
    settings->SetSaved();
    return settings.release();
}

TPresenceType *TPresenceSettings::FindType(const QString &Id) const
{
    // Keys hold the id as decimal text, so numeric ids have to be converted with QString::number
    // before the search.
    for (TRQObject *o : FTypes)
        if (o->DBName() == Id)
            return static_cast<TPresenceType *>(o);
    return nullptr;
}

void TPresenceSettings::TypesFromDB()
{
    // A reload frees the old activities, so the default must be dropped first; SettingsFromDB
    // resolves it again by id.
    FLogoutActivity = nullptr;
    FTypes.SetOwner(nullptr);
    FTypes.FreeObjects();
    FTypes.SetOwner(this);
    ReadProviderRows(
        QStringLiteral("cdsPresenceTypeGet"), TCdsCaller(PrModule), QStringLiteral("TypesFromDB"), QString(),
        {PrArea, DBName()}, [this](IProviderDataSet &Row) {
            auto *t = new TPresenceType;
            t->SetDBName(QString::number(FieldIntDef(Row, PrId, 0)));
            t->SetGuiName(FieldStrDef(Row, QStringLiteral("gui_description"), QString()));
            t->SetOrgArea(OrgArea());
            // The server sends flags as integers: a value above 0 means true, and a missing one
            // defaults to 0, which is false.
            t->Read(FieldIntDef(Row, QStringLiteral("allowed_when_queue"), 0) > 0,
                    FieldIntDef(Row, QStringLiteral("allowed_when_inquiry"), 0) > 0,
                    FieldIntDef(Row, QStringLiteral("allowed_when_private"), 0) > 0,
                    FieldIntDef(Row, QStringLiteral("allowed_when_logout"), 0) > 0,
                    LimitOfText(FieldStrDef(Row, QStringLiteral("presence_duration_type"), QString())),
                    DurationUnitIndex(FieldStrDef(Row, QStringLiteral("presence_duration_unit"), QString())),
                    FieldIntDef(Row, QStringLiteral("presence_duration"), 0),
                    LimitOfText(FieldStrDef(Row, QStringLiteral("limited_pause_type"), QString())),
                    FieldIntDef(Row, QStringLiteral("limited_pause_max"), 0),
                    FieldStrDef(Row, QStringLiteral("uc_presence_type_id"), QString()),
                    FieldIntDef(Row, QStringLiteral("presence_duration_hard"), 0) > 0);
            // The setters' marks are cleared before the activity gets its owner and enters the
            // list.
            t->SetSaved();
            t->SetOwner(this);
            FTypes.Add(t);
        });
}

void TPresenceSettings::LoadLocalisedTypeNames()
{
    if (!FLanguages)
        return;
    // Loading mode detaches the names from their activities before the old ones are freed, and it
    // stays on until the new rows are in and marked saved.
    for (TRQObject *o : FTypes) {
        TLocalisedNames &names = static_cast<TPresenceType *>(o)->LocalisedNames();
        names.SetLoading(true);
        names.FreeObjects();
    }
    // Remembers the activity of the previous row, so that neighbouring rows of one activity need a
    // single search. Ids 4, 4, 7 cause two lookups; an unknown id is searched again on each of its
    // rows.
    TPresenceType *last = nullptr;
    ReadProviderRows(QStringLiteral("cdsPresenceTypeGuiDescGet"), TCdsCaller(PrModule),
                     QStringLiteral("LocalisedTypeNamesFromDB"), PrId,
                     {QStringLiteral("active_user"), ModelSession().ActiveUser(), PrArea, DBName()},
                     [this, &last](IProviderDataSet &Row) {
                         const QString id = QString::number(FieldIntDef(Row, PrId, 0));
                         if (!last || last->DBName() != id)
                             last = FindType(id);
                         const QString lang = FieldStrDef(Row, QStringLiteral("langname"), QString());
                         TLanguage *language = FLanguages->FindLanguage(lang);
                         // A row with an unknown language or activity is logged and skipped, and
                         // the remaining rows are still read.
                         if (!language) {
                             LogError(PrModule, QStringLiteral("LocalisedTypeNamesFromDB"),
                                      QStringLiteral("Unknown language: %1.").arg(lang));
                             return;
                         }
                         if (!last) {
                             LogError(PrModule, QStringLiteral("LocalisedTypeNamesFromDB"),
                                      QStringLiteral("Missing presence id: %1.").arg(id));
                             return;
                         }
                         last->LocalisedNames().SetName(language,
                                                        FieldStrDef(Row, QStringLiteral("gui_description"), QString()));
                     });
    for (TRQObject *o : FTypes) {
        TLocalisedNames &names = static_cast<TPresenceType *>(o)->LocalisedNames();
        // SetName marks each entry as new, so the marks must be cleared here, or the next save
        // would add the names again. This happens before the owners return.
        names.SetAllSaved();
        names.SetLoading(false);
    }
}

void TPresenceSettings::SettingsFromDB()
{
    bool found = false;
    ReadProviderRows(QStringLiteral("cdsPresenceConfigGet"), TCdsCaller(PrModule), QStringLiteral("SettingsFromDB"),
                     QString(), {PrArea, DBName()}, [this, &found](IProviderDataSet &Row) {
                         // Only the first row counts; later ones are ignored.
                         if (found)
                             return;
                         found = true;
                         // The stored flag has the opposite meaning: 0 or a missing value means
                         // logout without an activity is allowed, 1 means one is required.
                         FLogoutWithoutActivity = FieldIntDef(Row, QStringLiteral("require_logout_presence"), 0) <= 0;
                         FPauseDialog = FieldIntDef(Row, QStringLiteral("require_pause_presence"), 0) > 0;
                         // An id that matches no loaded activity, such as the default 0, leaves no
                         // logout activity.
                         FLogoutActivity = FindType(
                             QString::number(FieldIntDef(Row, QStringLiteral("logout_presence_type_id"), 0)));
                         FManualLimited = LimitOfText(FieldStrDef(Row, QStringLiteral("limited_manual_pause_type"), QString()));
                         FManualMax = FieldIntDef(Row, QStringLiteral("limited_manual_pause_max"), 0);
                         FNoAnswerLimited =
                             LimitOfText(FieldStrDef(Row, QStringLiteral("limited_noanswer_pause_type"), QString()));
                         FNoAnswerMax = FieldIntDef(Row, QStringLiteral("limited_noanswer_pause_max"), 0);
                         FOtherLimited =
                             LimitOfText(FieldStrDef(Row, QStringLiteral("limited_delfailed_pause_type"), QString()));
                         FOtherMax = FieldIntDef(Row, QStringLiteral("limited_delfailed_pause_max"), 0);
                     });
    // Without a row, the defaults below replace whatever an earlier read left: no activity
    // required, no dialog and no limits.
    if (!found) {
        LogError(PrModule, QStringLiteral("SettingsFromDB"), QStringLiteral("No presence settings from DB"),
                 {QStringLiteral("orgarea_name=") + DBName()});
        FLogoutWithoutActivity = true;
        FPauseDialog = false;
        FLogoutActivity = nullptr;
        FManualLimited = FNoAnswerLimited = FOtherLimited = false;
        FManualMax = FNoAnswerMax = FOtherMax = 0;
    }
}

bool TPresenceSettings::SetFlag(bool Value, bool &Field)
{
    // An equal value returns false and leaves the status alone, so it causes no save.
    if (Field == Value)
        return false;
    Field = Value;
    SetChanged();
    return true;
}

bool TPresenceSettings::SetInt(int Value, int &Field)
{
    if (Field == Value)
        return false;
    Field = Value;
    SetChanged();
    return true;
}

void TPresenceSettings::SetLogoutWithoutActivity(bool Value) { SetFlag(Value, FLogoutWithoutActivity); }
void TPresenceSettings::SetPauseDialog(bool Value) { SetFlag(Value, FPauseDialog); }
void TPresenceSettings::SetManualPauseLimited(bool Value) { SetFlag(Value, FManualLimited); }
void TPresenceSettings::SetManualPauseMax(int Value) { SetInt(Value, FManualMax); }
void TPresenceSettings::SetNoAnswerPauseLimited(bool Value) { SetFlag(Value, FNoAnswerLimited); }
void TPresenceSettings::SetNoAnswerPauseMax(int Value) { SetInt(Value, FNoAnswerMax); }
void TPresenceSettings::SetOtherPauseLimited(bool Value) { SetFlag(Value, FOtherLimited); }
void TPresenceSettings::SetOtherPauseMax(int Value) { SetInt(Value, FOtherMax); }

void TPresenceSettings::SetLogoutActivity(TPresenceType *Value)
{
    SetObjectField(Value, FLogoutActivity);
}

void TPresenceSettings::DeleteType(TPresenceType *Type)
{
    if (!Type)
        return;
    // The default must not outlive its activity.
    if (FLogoutActivity == Type)
        SetLogoutActivity(nullptr);
    // An activity that was never stored has nothing to delete on the server, so it is freed at
    // once and the caller's pointer is no longer valid.
    if (Type->IsNew()) {
        FTypes.Remove(Type);
        delete Type;
        return;
    }
    // A stored activity stays in the list, marked deleted, until ChangeInDB has committed its
    // deletion. A rollback can therefore leave it in place.
    Type->SetDeleted();
}

void TPresenceSettings::SaveSelfToDB()
{
    // The logout flag is inverted back to the stored meaning, and 0 stands for no logout activity.
    // ChangeInDB calls this after the activities are saved, so a newly added default already has
    // its real id.
    PresenceInvoke(this, QStringLiteral("APresenceConfigChange"), QStringLiteral("SaveSelfToDB"),
                   {PrArea, DBName(), QStringLiteral("require_pause_presence"), BoolInt(FPauseDialog),
                    QStringLiteral("require_logout_presence"), BoolInt(!FLogoutWithoutActivity),
                    QStringLiteral("logout_presence_type_id"), FLogoutActivity ? FLogoutActivity->GetId() : 0,
                    QStringLiteral("limited_manual_pause_type"), LimitText(FManualLimited),
                    QStringLiteral("limited_manual_pause_max"), ManualPauseMax(),
                    QStringLiteral("limited_noanswer_pause_type"), LimitText(FNoAnswerLimited),
                    QStringLiteral("limited_noanswer_pause_max"), NoAnswerPauseMax(),
                    QStringLiteral("limited_delfailed_pause_type"), LimitText(FOtherLimited),
                    QStringLiteral("limited_delfailed_pause_max"), OtherPauseMax()});
}

void TPresenceSettings::ChangeInDB()
{
    // Every status as it was, to be put back when the transaction is rolled back.
    struct TKept
    {
        TRQObject *Obj;
        TStatus Status;
        QString Key;
    };
    // Names get a null key and activities their current one, which later tells the rollback whose
    // key to restore. The snapshot is taken before the transaction begins, since saving alters
    // statuses and ids.
    QList<TKept> kept;
    for (TRQObject *o : FTypes) {
        auto *t = static_cast<TPresenceType *>(o);
        if (TLocalisedNames *names = t->LocalisedNamesIfAny())
            for (TRQObject *n : *names)
                kept.append({n, n->Status(), QString()});
        kept.append({t, t->Status(), t->DBName()});
    }
    const TStatus own = Status();
    ModelSession().BeginTransaction();
    try {
        // Deletions are sent before additions and changes, and the settings come last because they
        // refer to an activity by id.
        for (TRQObject *o : FTypes)
            if (o->IsDeleted())
                o->DelInDB();
        for (TRQObject *o : FTypes) {
            if (o->IsDeleted())
                continue;
            if (o->IsNew())
                o->AddToDB();
            else if (o->IsChanged())
                o->ChangeInDB();
        }
        // The status from before the save decides, so the settings' own call is sent only if their
        // own fields had changed, not merely an activity.
        if (own.testFlag(ssSelfChanged))
            SaveSelfToDB();
        ModelSession().CommitTransaction();
    } catch (...) {
        ModelSession().RollbackTransaction();
        // The settings' own marks first (their SetSaved would clear the activities'), then the rest.
        TRQObject::SetSaved();
        if (own.testFlag(ssSelfChanged))
            SetChanged();
        if (own.testFlag(ssChildChanged))
            SetChildChanged();
        for (const TKept &k : std::as_const(kept)) {
            // Example: a new activity with key "0" received id 17 before a later call failed. The
            // rollback removes that record, so the key returns to "0" and the next save adds it
            // again.
            if (!k.Key.isNull() && k.Obj->DBName() != k.Key)
                k.Obj->SetDBName(k.Key);
            RestoreStatus(k.Obj, k.Status);
        }
        // The caller still gets the original exception, once the objects are back in their state
        // from before the save.
        throw;
    }
    // Committed: the deleted activities and names go, everything else is saved.
    for (int i = FTypes.Count() - 1; i >= 0; --i) {
        TPresenceType *t = FTypes.GetItem(i);
        if (t->IsDeleted()) {
            // The default is cleared directly rather than through its setter, which could mark the
            // just committed settings as changed.
            if (FLogoutActivity == t)
                FLogoutActivity = nullptr;
            FTypes.Remove(t);
            delete t;
            continue;
        }
        if (TLocalisedNames *names = t->LocalisedNamesIfAny())
            for (int n = names->Count() - 1; n >= 0; --n)
                if (names->GetItem(n)->IsDeleted() || (names->GetItem(n)->IsNew() && names->GetItem(n)->GuiName().isEmpty())) {
                    // The pointer is fetched before the removal, because the index no longer leads
                    // to this entry afterwards. Besides deleted names, this drops the empty new
                    // ones that SaveLocalisedNames skipped.
                    TRQObject *gone = names->GetRQObject(n);
                    names->Remove(gone);
                    delete gone;
                }
    }
    SetSaved();
}

void TPresenceSettings::SetSaved()
{
    // Saved status is passed down to the localised names and activities first, and the settings'
    // own marks are cleared last. LocalisedNamesIfAny can return null, which means that activity
    // has no names to mark.
    for (TRQObject *o : FTypes) {
        if (TLocalisedNames *names = static_cast<TPresenceType *>(o)->LocalisedNamesIfAny())
            names->SetAllSaved();
        o->SetSaved();
    }
    TRQObject::SetSaved();
}
