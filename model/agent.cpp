/*
 * Holds an agent's record in memory together with its aliases, skills, sub areas and access
 * rights, and writes them to the server. Setters and list methods change local state and its
 * change marks; AddToDB sends the record and then the dependants, while ChangeInDB sends a changed
 * record and the aliases, leaving access, skills and sub areas to their own save methods. Those
 * for access and sub areas run in a transaction and settle the lists after the commit. An add
 * whose dependants failed stays flagged in FAddPending, and the next ChangeInDB completes it. The
 * save methods here do not call IsValid, so the caller must.
 */
#include "agent.h"

#include "accessfunc.h"
#include "base/errortexts.h"
#include "base/exceptions.h"
#include "base/textutils.h"
#include "callrows.h"
#include "connection/vqconnection.h"
#include "emailcheck.h"
#include "groupskill.h"
#include "modelsession.h"

#include <QSet>

namespace {

// Turns both ways a server method can fail, a raised exception and a non-zero return code, into an
// ERQDatabaseException. Args are positional and go to the server; ParamPairs alternate name and
// value and serve just as the exception's parameter text, so they can hold values that were not
// sent, such as the active user.
void AgentCall(const QString &Method, const QVariantList &Args, const QString &Operation,
               const QVariantList &ParamPairs)
{
    const QString params = ArgsToText(ParamPairs);
    QVariantList args = Args;
    int code = 0;
    try {
        code = ModelSession().AppServerCall(Method, args);
    } catch (const ERQDatabaseException &) {
        // Handlers are tried in order, so this one must stay first: the exception already carries
        // its error code, on which callers may branch, and the handler below would wrap it a
        // second time.
        throw;
    } catch (const std::exception &e) {
        throw ERQDatabaseException::CreateFromException(e, QStringLiteral("TAgentBase"), Operation, Method,
                                                        params);
    }
    if (code != 0)
        throw ERQDatabaseException::CreateByCode(code, QStringLiteral("TAgentBase"), Operation, Method,
                                                 params);
}

} // namespace

// --- TAgentBase ---

TAgentBase::TAgentBase(const QString &AgentName, const QString &FirstName, const QString &LastName,
                       TOrgArea *OrgArea, bool AsNew)
    : TRQObject(QString(), AgentName, OrgArea, QString(), AsNew), FFirstName(FirstName), FLastName(LastName)
{
    // Inside this constructor calls reach TAgentBase's own versions, not overrides in a derived
    // class, because the derived part does not exist yet.
    RebuildGuiName();
    if (!AsNew)
        SetSaved();
}

// Rebuilds the display name from the two name fields without touching the change state. A caller
// that really changes a name must therefore mark the object itself, as SetFirstName and
// SetLastName do; the constructor and Assign rely on getting no mark from here.
void TAgentBase::RebuildGuiName()
{
    const TStatus before = Status();
    // Both names go into one arg call, which fills the places in a single pass. With two chained
    // calls a first name containing "%2" would be replaced by the last name.
    SetGuiName(QStringLiteral("%1 %2").arg(FFirstName, FLastName));
    SetState(before);
}

void TAgentBase::SetFirstName(const QString &Text)
{
    if (Text == FFirstName)
        return;
    // The mark is set before RebuildGuiName reads the status, so it is part of what that method
    // puts back.
    SetChanged();
    FFirstName = Text;
    RebuildGuiName();
}

void TAgentBase::SetLastName(const QString &Text)
{
    if (Text == FLastName)
        return;
    SetChanged();
    FLastName = Text;
    RebuildGuiName();
}

QString TAgentBase::GetDisplayText() const
{
    return QStringLiteral("%1 (%2)").arg(GuiName(), DBName());
}

QString TAgentBase::GetLogClassName() const
{
    return QStringLiteral("agent");
}

QString TAgentBase::GetLogGuiDescription() const
{
    return QStringLiteral("%1 %2").arg(FFirstName, FLastName);
}

// A template that is not an agent supplies its base fields alone. The display name is rebuilt
// last, so it follows the names copied here.
void TAgentBase::Assign(const TRQObject &Template)
{
    TRQObject::Assign(Template);
    if (const auto *a = dynamic_cast<const TAgentBase *>(&Template)) {
        FFirstName = a->FFirstName;
        FLastName = a->FLastName;
        RebuildGuiName();
    }
}

// Sends the agent and group keys and raises on failure. Nothing in the local object changes, so
// the caller has to update any list that shows the membership.
void TAgentBase::ConnectGroup(TGroup *Group)
{
    const QString group = SafeDBName(Group);
    AgentCall(QStringLiteral("AAgentGroupConnect"), {DBName(), group}, QStringLiteral("ConnectToGroup"),
              {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("agent"), DBName(),
               QStringLiteral("group"), group});
}

void TAgentBase::DisconnectGroup(TGroup *Group)
{
    const QString group = SafeDBName(Group);
    AgentCall(QStringLiteral("AAgentGroupDisconnect"), {DBName(), group},
              QStringLiteral("DisconnectFromGroup"),
              {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("agent"), DBName(),
               QStringLiteral("group"), group});
}

// The level is sent as the third positional argument and repeated in the error text. As with the
// groups, the agent's own skill combination is left alone; SaveSkillCombToDB is the separate road
// for that.
void TAgentBase::ConnectSkill(TSkill *Skill, int Level)
{
    const QString skill = SafeDBName(Skill);
    AgentCall(QStringLiteral("AAgentSkillConnect"), {DBName(), skill, Level},
              QStringLiteral("ConnectToSkill"),
              {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("agent"), DBName(),
               QStringLiteral("skill_name"), skill, QStringLiteral("skill_level"), Level});
}

void TAgentBase::DisconnectSkill(TSkill *Skill)
{
    const QString skill = SafeDBName(Skill);
    AgentCall(QStringLiteral("AAgentSkillDisconnect"), {DBName(), skill},
              QStringLiteral("DisconnectFromSkill"),
              {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("agent"), DBName(),
               QStringLiteral("skill_name"), skill});
}

bool TAgentBase::ValidDBName(const QString &Name)
{
    TSyntaxErrorInfo err;
    return ValidDBName(Name, err);
}

// Err is overwritten in both cases, so a message left by an earlier check does not survive a
// successful one.
bool TAgentBase::ValidDBName(const QString &Name, QString &Err)
{
    TSyntaxErrorInfo err;
    const bool ok = ValidDBName(Name, err);
    Err = err.Msg;
    return ok;
}

bool TAgentBase::ValidDBName(const QString &Name, TSyntaxErrorInfo &Err)
{
    // The numbers are Latin-1 codes: 196 to 198 are Ä, Å and Æ, 214 is Ö, 216 is Ø, and 228 to
    // 230, 246 and 248 are their lower case forms. The set is static, so it is built once on the
    // first call.
    static const TCharSet chars({{'-', '-'},
                                 {'0', '9'},
                                 {'A', 'Z'},
                                 {'_', '_'},
                                 {'a', 'z'},
                                 {196, 198},
                                 {214, 214},
                                 {216, 216},
                                 {228, 230},
                                 {246, 246},
                                 {248, 248}});
    return ValidateText(Name, Err, 1, CodePageLatin1, chars, false, 17);
}

bool TAgentBase::ValidatePersonName(const QString &Name, QString &Err)
{
    return ValidateTextMsg(Name, Err, 1, CodePageLatin1, ::ValueChars(), false, 0);
}

QString TAgentBase::NameChars()
{
    return QStringLiteral("ISO 8859-1 (Latin1)");
}

bool TAgentBase::ValidNumber(const QString &Text)
{
    TSyntaxErrorInfo err;
    return ValidNumber(Text, err);
}

bool TAgentBase::ValidNumber(const QString &Text, QString &Err)
{
    TSyntaxErrorInfo err;
    const bool ok = ValidNumber(Text, err);
    Err = err.Msg;
    return ok;
}

bool TAgentBase::ValidNumber(const QString &Text, TSyntaxErrorInfo &Err)
{
    // Digits alone are in the set, so "0123" has no foreign character while "+123" and "01 23" do.
    // IsValid applies this check to the mobile and DID fields when they are not empty.
    static const TCharSet digits({{'0', '9'}});
    return ValidateText(Text, Err, 1, CodePageLatin1, digits, false, 30);
}

QString TAgentBase::DBNameChars()
{
    return QStringLiteral(
        "\"a\"..\"z\",\"\u00E5\",\"\u00E4\",\"\u00F6\",\"A\"..\"Z\",\"\u00C5\",\"\u00C4\",\"\u00D6\","
        "\"0\"..\"9\",\"_\",\"-\"");
}

// --- TAgentExtId, TAgentExtIdList ---

namespace {

// Takes a snapshot of the pointers, so a caller can go on walking it while the list itself is
// emptied or altered. The objects are not copied and must outlive the snapshot.
QList<TRQObject *> AgentListObjects(const TRQObjectList &List)
{
    QList<TRQObject *> objects;
    objects.reserve(List.Count());
    for (TRQObject *o : List)
        objects << o;
    return objects;
}

const QString AgentModule = QStringLiteral("TAgent");
const QString AgentAliasModule = QStringLiteral("TAgentExtIdList");

// Returns a reference and raises when there is no connection, so callers can chain the call
// without a null check. Function names the calling operation in that exception.
TVQConnection &AgentRest(const QString &Function)
{
    TVQConnection *c = VQConnection();
    if (!c)
        throw ERQException(AgentModule, Function, QStringLiteral("No REST connection."));
    return *c;
}

QString AgentFlagText(bool Value)
{
    return Value ? QStringLiteral("1") : QStringLiteral("0");
}

// "key~level" of each current skill term, "~"-joined; the current group keys likewise.
QString AgentSkillTermsText(const TGroupSkillList &Comb)
{
    // Key and level alternate in one flat list: skills "sales" at level 3 and "support" at level 1
    // give "sales~3~support~1". The group text below has keys alone.
    QStringList parts;
    for (TRQObject *s : Comb.CurrentSkills())
        parts << s->DBName() << QString::number(Comb.LevelOf(s));
    return parts.join(QLatin1Char('~'));
}

QString AgentGroupTermsText(const TGroupSkillList &Comb)
{
    QStringList parts;
    for (TRQObject *g : Comb.CurrentGroups())
        parts << g->DBName();
    return parts.join(QLatin1Char('~'));
}

} // namespace

// The alias is stored as the object's value and the type as its key, which is what lets
// TAgentExtIdList find an entry by type. An empty display name falls back to the type. Agent may
// be null, which leaves the object without an organisation area.
TAgentExtId::TAgentExtId(TAgent *Agent, const QString &Alias, const QString &Type, const QString &GuiName,
                         bool Loaded)
    : TRQObject(Alias, Type, Agent ? Agent->OrgArea() : nullptr, GuiName.isEmpty() ? Type : GuiName, !Loaded)
{
    SetOwner(Agent);
    if (Loaded)
        SetSaved();
}

TAgent *TAgentExtId::Agent() const
{
    return dynamic_cast<TAgent *>(Owner());
}

// An emptied alias counts as a removal and any other new text as a change, so SaveToDB can choose
// its call from the marks alone. Setting the same text again leaves the marks untouched.
void TAgentExtId::SetValue(const QString &Value)
{
    if (Value == TRQObject::GetValue())
        return;
    TRQObject::SetValue(Value);
    if (Value.isEmpty())
        SetDeleted();
    else
        SetChanged();
}

QString TAgentExtId::GetCategory() const
{
    return QStringLiteral("UC system alias");
}

QString TAgentExtId::GetLogClassName() const
{
    return QStringLiteral("agent");
}

QString TAgentExtId::GetLogName() const
{
    const TAgent *a = Agent();
    return a ? a->GetLogName() : QString();
}

QString TAgentExtId::GetLogGuiDescription() const
{
    return Value();
}

TAgentExtIdList::TAgentExtIdList(TAgent *Agent) : FAgent(Agent)
{
    SetShowMode(smDB);
    SetOwner(Agent);
}

TAgentExtIdList::~TAgentExtIdList()
{
    // The owner is detached before the aliases are freed, since the agent may itself be in its
    // destructor at this point.
    SetOwner(nullptr);
    FreeObjects();
}

TAgentExtId *TAgentExtIdList::Find(const QString &Type) const
{
    return static_cast<TAgentExtId *>(GetByDBName(Type));
}

// Gives an empty text both for a type without an entry and for one marked deleted, so callers see
// a removal before it has been saved.
QString TAgentExtIdList::GetID(const QString &Type) const
{
    const TAgentExtId *id = Find(Type);
    return id && !id->IsDeleted() ? id->Value() : QString();
}

// Creates, changes or removes the alias of one type. There is at most one entry per type made this
// way: an existing one is reused even when marked deleted, and an empty alias for an unknown type
// does nothing.
void TAgentExtIdList::SetID(const QString &Type, const QString &Alias)
{
    if (TAgentExtId *id = Find(Type)) {
        if (id->IsDeleted() && !Alias.isEmpty()) {
            id->SetNew(); // undeleted: a change of the alias the server holds
            id->SetChanged();
        }
        id->SetValue(Alias);
        return;
    }
    if (Alias.isEmpty())
        return;
    Add(new TAgentExtId(FAgent, Alias, Type, Type, false));
}

void TAgentExtIdList::SaveToDB(IBatchCallList *Batch)
{
    // New aliases emptied again never reached the server.
    for (int i = Count() - 1; i >= 0; --i) {
        // Marking a new object deleted makes it count as saved, so an entry that is saved yet has
        // no value was added and cleared locally. The loop runs from the end, so removing an entry
        // does not shift those still to be visited.
        TAgentExtId *id = GetItem(i);
        if (id->IsSaved() && id->Value().isEmpty()) {
            DeleteIndex(i);
            delete id;
        }
    }
    // With a caller's batch this method just appends calls, and the settling below is skipped
    // because the results do not exist yet. With its own batch it also executes the calls and
    // settles the aliases.
    TCallerOrOwnBatch batch(Batch, AgentAliasModule, QStringLiteral("SaveToDB"));
    const QString agent = FAgent ? FAgent->DBName() : QString();
    QList<QPair<int, TAgentExtId *>> sent;
    for (int i = 0; i < Count(); ++i) {
        TAgentExtId *id = GetItem(i);
        // Stays -1 for an entry with nothing to send, which keeps it out of the list to settle.
        // For the rest the index ties the alias to its call's result.
        int index = -1;
        if (id->IsNew() && !id->IsDeleted())
            index = batch->AddCall(QStringLiteral("AgentCasUserIdAdd2"),
                                   {QStringLiteral("agent_name"), agent, QStringLiteral("cas_type"),
                                    id->CasType(), QStringLiteral("cas_user_id"), id->Value()},
                                   QString(), 0, nullptr, id, {2, 3});
        else if (id->IsDeleted() && !id->IsNew())
            index = batch->AddCall(
                QStringLiteral("AgentCasUserIdDel2"),
                {QStringLiteral("agent_name"), agent, QStringLiteral("cas_type"), id->CasType()}, QString(),
                0, nullptr, id, {2, 3});
        else if (id->IsChanged())
            index = batch->AddCall(QStringLiteral("AgentCasUserIdChange2"),
                                   {QStringLiteral("agent_name"), agent, QStringLiteral("cas_type"),
                                    id->CasType(), QStringLiteral("cas_user_id"), id->Value()},
                                   QString(), 0, nullptr, id, {2, 3});
        if (index >= 0)
            sent.append({index, id});
    }
    if (!batch.Owned() || !batch->HasCalls())
        return;
    batch->SetFailureRaisedByCaller(true);
    const int code = batch->Execute(bmBundle, true);
    // Each call carries its own result: only the aliases the server took are settled.
    for (const auto &[index, id] : sent) {
        const IBatchCall *call = batch->GetItem(index);
        if (!call || !call->Succeeded())
            continue;
        if (id->IsDeleted()) {
            Remove(id);
            delete id;
        } else {
            id->SetSaved();
        }
    }
    // Raised after the loop so that aliases whose calls succeeded are already settled. A retry
    // then sends just those that failed.
    RaiseFailedCall(*batch.Get(), code, AgentAliasModule, QStringLiteral("SaveToDB"), FAgent);
}

// --- TAgent ---

TAgent::TAgent(const QString &AgentName, const QString &FirstName, const QString &LastName, TOrgArea *OrgArea,
               bool AsNew)
    : TAgentBase(AgentName, FirstName, LastName, OrgArea, AsNew),
      FExtIds(std::make_unique<TAgentExtIdList>(this))
{
    FSubAreas.SetShowMode(smGui);
    FLoadedSubAreas.SetShowMode(smGui);
    FAccessAreas.SetOwner(this);
}

TAgent::~TAgent()
{
    // Sub areas keep a back list of their agents. Taking this agent out of it, for current and
    // loaded sub areas alike, prevents a pointer to a destroyed agent from staying there. The sub
    // areas themselves are not freed here.
    for (TRQObjectList *list : {&FSubAreas, &FLoadedSubAreas}) {
        for (TRQObject *s : *list)
            static_cast<TSubArea *>(s)->Objects(otAgent).Remove(this);
    }
    // Unlike the sub areas, the access entries belong to the agent: they are its own copies and
    // are freed with it.
    FAccessAreas.SetOwner(nullptr);
    FAccessAreas.FreeObjects();
    FExtIds.reset();
    FSkillComb.reset();
}

// Makes a new agent from another one's profile: role, domain, wrap-up, chats, skills, access and
// sub areas. Names, login, email, dial and mobile numbers, single sign-on id and aliases stay
// unset because they belong to one person. The caller owns the result.
TAgent *TAgent::CreateCopy(const TAgent &Template)
{
    auto *copy =
        new TAgent(QString(), QString(), QString(), dynamic_cast<TOrgArea *>(Template.OrgArea()), true);
    copy->FLockChanged = Template.FLockChanged;
    copy->FRoleName = Template.FRoleName;
    copy->FAapLoginDTMFDelay = Template.FAapLoginDTMFDelay;
    copy->FPrimaryDomain = Template.FPrimaryDomain;
    copy->FWrapupFactor = Template.FWrapupFactor;
    copy->FParallelChats = Template.FParallelChats;
    copy->FPrimarySubArea = Template.FPrimarySubArea;
    copy->FPendingPrimarySubArea = Template.FPendingPrimarySubArea;
    // AddGroup and AddSkill are used here rather than the Saved variants that AddGroup and
    // AddSkill of this class call, because the copied terms are still unknown to the server for
    // this agent.
    if (Template.FSkillComb) {
        const TGroupSkillList &source = *Template.FSkillComb;
        TGroupSkillList &comb = copy->SkillComb();
        comb.SetLogic(source.Logic());
        for (TRQObject *g : source.CurrentGroups())
            comb.AddGroup(g->DBName(), g->GuiName());
        for (TRQObject *s : source.CurrentSkills())
            comb.AddSkill(s->DBName(), s->GuiName(), source.LevelOf(s));
    }
    // Access entries are duplicated as new objects, so saving the copy grants them and neither
    // agent can alter the other's. Sub areas whose right is marked for removal in the template are
    // left out.
    for (TRQObject *o : Template.FAccessAreas) {
        const auto *area = static_cast<const TOrgArea *>(o);
        auto *entry = new TOrgArea(area->DBName(), area->GuiName(), true);
        entry->SetOwner(copy);
        if (area->AllSubAreas())
            entry->SetAllSubAreas(true);
        for (TRQObject *s : area->SubAreas()) {
            if (!s->IsDeleted())
                entry->AddSubArea(new TSubArea(s->DBName(), entry, s->GuiName(), true));
        }
        copy->FAccessAreas.Add(entry);
    }
    // The sub area objects are shared, not duplicated. Passing false keeps them out of the loaded
    // list, and it is this difference that makes SaveSubAreasToDB connect them for the copy.
    for (TRQObject *s : Template.FSubAreas)
        copy->AddSubArea(static_cast<TSubArea *>(s), false);
    return copy;
}

// The id comes from the server's reply in AddToDB, so the inherited setter is refused outright.
void TAgent::SetId(int)
{
    throw ERQException(QStringLiteral("TAgent"), QStringLiteral("SetId"),
                       QStringLiteral("TAgent cannot set ID after creation!"), this);
}

void TAgent::SetRoleName(const QString &Name)
{
    if (Name == FRoleName)
        return;
    FRoleName = Name;
    SetChanged();
}

TRole *TAgent::GetRole()
{
    // Looked up by name each time: the session's roles are read again (the old ones freed) when the
    // roles window saves, and a kept pointer would outlive its role.
    return ModelSession().FindRoleByGuiName(FRoleName);
}

QString TAgent::RoleKeyName()
{
    return SafeDBName(GetRole());
}

void TAgent::SetEmailAccount(const QString &Value)
{
    SetStringSetting(Value, FEmailAccount);
}
void TAgent::SetUseExternalEmailClient(bool Value)
{
    SetSetting(Value, FUseExternalEmailClient);
}
void TAgent::SetDidCode(const QString &Value)
{
    SetStringSetting(Value, FDidCode);
}
void TAgent::SetDidNumber(const QString &Value)
{
    SetStringSetting(Value, FDidNumber);
}
void TAgent::SetDidTag(const QString &Value)
{
    SetStringSetting(Value, FDidTag);
}
void TAgent::SetPrimaryDomain(const QString &Value)
{
    SetStringSetting(Value, FPrimaryDomain);
}
void TAgent::SetAapNumber(const QString &Value)
{
    SetStringSetting(Value, FAapNumber);
}
void TAgent::SetAapPollNumber(const QString &Value)
{
    SetStringSetting(Value, FAapPollNumber);
}
void TAgent::SetAapLoginDTMF(const QString &Value)
{
    SetStringSetting(Value, FAapLoginDTMF);
}
void TAgent::SetAapLoginDTMFDelay(int Value)
{
    SetSetting(Value, FAapLoginDTMFDelay);
}
void TAgent::SetAapNotifyOn(bool Value)
{
    SetSetting(Value, FAapNotifyOn);
}
void TAgent::SetMobileIdentity(const QString &Value)
{
    SetStringSetting(Value, FMobileIdentity);
}
void TAgent::SetMobilePincode(const QString &Value)
{
    SetStringSetting(Value, FMobilePincode);
}
void TAgent::SetParallelChats(int Value)
{
    SetSetting(Value, FParallelChats);
}
void TAgent::SetWrapupFactor(int Value)
{
    SetSetting(Value, FWrapupFactor);
}

void TAgent::SetSsoAuthId(const QString &Value)
{
    // The elevated mark is set just when the helper reports a real change, so writing the same id
    // again does not ask for it.
    if (SetStringField(Value, FSsoAuthId))
        SetElevatedChanged();
}

void TAgent::SetSsoOverrideAllowed(bool Value)
{
    if (Value == FSsoOverrideAllowed)
        return;
    FSsoOverrideAllowed = Value;
    SetChanged();
    SetElevatedChanged();
}

void TAgent::SetAccountLocked(bool Value)
{
    // Set before the comparison and whatever the value, so an explicit lock or unlock is reported
    // to the server as intended even when it equals the local value. SetSaved clears it again.
    FLockChanged = true;
    SetSetting(Value, FAccountLocked);
}

void TAgent::SetPrimarySubArea(TSubArea *SubArea)
{
    // The pending name must go first, since PrimarySubAreaName falls back to it. With "north"
    // pending, setting a null sub area would otherwise still yield "north".
    FPendingPrimarySubArea.clear();
    SetObjectField(SubArea, FPrimarySubArea);
}

// The primary sub area may be known as an object or just by its name. The object wins when both
// are present.
QString TAgent::PrimarySubAreaName() const
{
    return FPrimarySubArea ? FPrimarySubArea->DBName() : FPendingPrimarySubArea;
}

// True just for a right to the whole area; an entry holding some of its sub areas does not count.
// The match is by key because the agent's entries are copies of the catalogue objects.
bool TAgent::GetOrgAccess(const TOrgArea *Area) const
{
    const TOrgArea *mine = Area ? FAccessAreas.FindArea(Area->DBName()) : nullptr;
    return mine && mine->AllSubAreas();
}

// A right to the whole area covers each of its sub areas, listed or not. Otherwise the sub area
// needs its own entry, and one marked deleted no longer grants access.
bool TAgent::GetSubAccess(const TSubArea *SubArea) const
{
    if (!SubArea)
        return false;
    const TOrgArea *mine = FAccessAreas.FindArea(SubArea->OrgName());
    if (!mine)
        return false;
    if (mine->AllSubAreas())
        return true;
    const TSubArea *s = mine->FindSubArea(SubArea->DBName());
    return s && !s->IsDeleted();
}

// Sets or clears the right to a whole area locally; SaveAccessToDB sends it. Clearing keeps the
// entry, because the save needs it to revoke the right and drops it afterwards if it has no sub
// areas left.
void TAgent::SetOrgAccess(const TOrgArea *Area, bool Value)
{
    if (!Area)
        return;
    if (TOrgArea *mine = FAccessAreas.FindArea(Area->DBName())) {
        mine->SetAllSubAreas(Value);
        return;
    }
    if (!Value)
        return;
    auto *copy = new TOrgArea(Area->DBName(), Area->GuiName(), true);
    copy->SetAllSubAreas(true);
    copy->SetOwner(this);
    FAccessAreas.Add(copy);
}

// Grants or withdraws one sub area locally. The area entry needed to hold it is made on demand
// without the whole-area right, and withdrawing from an area the agent has no entry for does
// nothing.
void TAgent::SetSubAccess(const TSubArea *SubArea, bool Value)
{
    if (!SubArea)
        return;
    TOrgArea *mine = FAccessAreas.FindArea(SubArea->OrgName());
    if (!mine) {
        if (!Value)
            return;
        const TOrgArea *source = SubArea->Area();
        mine = new TOrgArea(SubArea->OrgName(), source ? source->GuiName() : QString(), true);
        mine->SetOwner(this);
        FAccessAreas.Add(mine);
    }
    if (TSubArea *s = mine->FindSubArea(SubArea->DBName())) {
        if (!Value && s->IsNew()) {
            // Never on the server: drop it (a new object marked deleted would count as saved).
            mine->SubAreas().Remove(s);
            delete s;
        } else if (!Value) {
            // This sub area is known to the server, so it stays in the list as a mark for
            // SaveAccessToDB to revoke and then delete.
            s->SetDeleted();
        } else if (s->IsDeleted())
            mine->AddSubArea(s);
    } else if (Value) {
        mine->AddSubArea(new TSubArea(SubArea->DBName(), mine, SubArea->GuiName(), true));
    }
}

// Returns a new list which the caller must free; the objects in it are the agent's own entries. An
// area with the whole right stands for its sub areas: with all of A and just b1 of B, the list
// holds A and b1.
TRQObjectList *TAgent::GetAccessObjects() const
{
    auto *list = new TRQObjectList();
    for (TRQObject *o : FAccessAreas) {
        auto *area = static_cast<TOrgArea *>(o);
        if (area->AllSubAreas()) {
            list->Add(area);
            continue;
        }
        for (TRQObject *s : area->SubAreas())
            list->Add(s);
    }
    return list;
}

// Adds to the current list and, for data read from the server, to the loaded list as well.
// SaveSubAreasToDB compares the two, so passing true for a local change would keep it from being
// sent. A null or a key already present is ignored.
void TAgent::AddSubArea(TSubArea *SubArea, bool Loaded)
{
    if (!SubArea || FSubAreas.GetByDBName(SubArea->DBName()))
        return;
    FSubAreas.Add(SubArea);
    if (Loaded && !FLoadedSubAreas.Contains(SubArea))
        FLoadedSubAreas.Add(SubArea);
    SubArea->Objects(otAgent).Add(this);
}

void TAgent::RemoveSubArea(TSubArea *SubArea)
{
    if (!SubArea || !FSubAreas.Remove(SubArea))
        return;
    // While the loaded list still holds the sub area, the back link is kept; SaveSubAreasToDB
    // removes it once the server has taken the disconnection.
    if (!FLoadedSubAreas.Contains(SubArea))
        SubArea->Objects(otAgent).Remove(this);
    SetChildChanged();
}

bool TAgent::IsInSubArea(const TSubArea *SubArea) const
{
    return SubArea && FSubAreas.GetByDBName(SubArea->DBName());
}

// Copies the agent's plain fields, but not its access entries or sub area lists, which keep their
// own objects and back links. Aliases and skills are filled in just where this agent has none yet.
void TAgent::Assign(const TRQObject &Template)
{
    TAgentBase::Assign(Template);
    const auto *a = dynamic_cast<const TAgent *>(&Template);
    if (!a)
        return;
    FAttemptedLogins = a->FAttemptedLogins;
    FLockChanged = a->FLockChanged;
    FEmailAccount = a->FEmailAccount;
    FUseExternalEmailClient = a->FUseExternalEmailClient;
    FAgentId = a->FAgentId;
    FAccountLocked = a->FAccountLocked;
    FLastLoginTime = a->FLastLoginTime;
    FLastLoginAttempt = a->FLastLoginAttempt;
    FLastPwdChangeTime = a->FLastPwdChangeTime;
    FMobileIdentity = a->FMobileIdentity;
    FMobilePincode = a->FMobilePincode;
    FRoleName = a->FRoleName;
    FAapPollNumber = a->FAapPollNumber;
    FAapNumber = a->FAapNumber;
    FAapLoginDTMFDelay = a->FAapLoginDTMFDelay;
    FDidCode = a->FDidCode;
    FDidNumber = a->FDidNumber;
    FDidTag = a->FDidTag;
    FAapLoginDTMF = a->FAapLoginDTMF;
    FAapNotifyOn = a->FAapNotifyOn;
    FPrimaryDomain = a->FPrimaryDomain;
    FWrapupFactor = a->FWrapupFactor;
    FSsoOverrideAllowed = a->FSsoOverrideAllowed;
    FSsoAuthId = a->FSsoAuthId;
    FParallelChats = a->FParallelChats;
    FPrimarySubArea = a->FPrimarySubArea;
    FPendingPrimarySubArea = a->FPendingPrimarySubArea;
    if (FExtIds->IsEmpty()) {
        for (TRQObject *o : *a->FExtIds)
            FExtIds->Add(TRQObject::CreateCopy(*static_cast<const TAgentExtId *>(o), this));
    }
    // A deep copy, since both agents own and later free their combination. An existing one is
    // kept, even if the template's differs.
    if (!FSkillComb && a->FSkillComb) {
        FSkillComb.reset(TGroupSkillList::CreateCopy(*a->FSkillComb));
        FSkillComb->SetOwner(this);
    }
}

// Also ends the reporting of a lock change, so the next ChangeInDB does not apply an old lock
// decision again.
void TAgent::SetSaved()
{
    TAgentBase::SetSaved();
    FLockChanged = false;
}

// Made on first use, so a mere read through this method leaves an empty combination behind. Code
// that must tell "none" from "empty" tests FSkillComb instead, as SaveSkillCombToDB does.
TGroupSkillList &TAgent::SkillComb()
{
    if (!FSkillComb) {
        FSkillComb = std::make_unique<TGroupSkillList>(dynamic_cast<TOrgArea *>(OrgArea()));
        FSkillComb->SetOwner(this);
    }
    return *FSkillComb;
}

void TAgent::AddGroup(const TRQObject *Group)
{
    if (Group)
        SkillComb().AddGroupSaved(Group->DBName(), Group->GuiName());
}

// The level travels as the text value of the skill: "4" gives level 4, and text that is not a
// number gives 1. The term is entered as saved because it comes from loaded data.
void TAgent::AddSkill(const TRQObject *Skill)
{
    if (!Skill)
        return;
    bool ok = false;
    const int level = Skill->Value().toInt(&ok);
    SkillComb().AddSkillSaved(Skill->DBName(), Skill->GuiName(), ok ? level : 1);
}

// --- Validation ---

bool TAgent::IsValid()
{
    QString err;
    return IsValid(err);
}

// Stops at the first failure, whose message is left in Err. A saved or deleted agent passes
// unchecked, since its fields are not about to be written.
bool TAgent::IsValid(QString &Err)
{
    Err.clear();
    if (IsSaved() || IsDeleted())
        return true;
    if (!ValidDBName(DBName(), Err) || !ValidatePersonName(FirstName(), Err) ||
        !ValidatePersonName(LastName(), Err))
        return false;
    // Without a role that can be found in the session the number fields are not checked. With one,
    // an empty number is still accepted.
    if (!GetRole())
        return true;
    for (const QString *number : {&FMobileIdentity, &FMobilePincode, &FDidNumber, &FDidCode}) {
        if (!number->isEmpty() && !ValidNumber(*number, Err))
            return false;
    }
    return true;
}

// Checks the characters first, then the address form. An empty text skips the form check, because
// an agent need not have an address.
bool TAgent::ValidateEmail(const QString &Text, QString &Msg)
{
    static const TCharSet chars(
        {{'-', '-'}, {'.', '.'}, {'/', '/'}, {'0', '9'}, {'@', '@'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}});
    if (!ValidateTextMsg(Text, Msg, 0, CodePageLatin1, chars, false, 0))
        return false;
    if (!Text.isEmpty() && !IsValidEmailAddress(Text)) {
        Msg = QStringLiteral("Invalid email address syntax.");
        return false;
    }
    Msg.clear();
    return true;
}

QString TAgent::EmailChars()
{
    return QStringLiteral("\"a\"..\"z\",\"A\"..\"Z\",\"0\"..\"9\",\"/\",\"_\",\".\",\"-\",\"@\"");
}

// --- Saving ---

QVariantList TAgent::DialParams() const
{
    // Alternating names and values, shared by AgentAdd2 and AgentChange2. A field added here or in
    // SettingParams goes to both procedures, so both must know it.
    return {QStringLiteral("did_code"),
            FDidCode,
            QStringLiteral("did_number"),
            FDidNumber,
            QStringLiteral("primary_domain_call_inc"),
            FPrimaryDomain,
            QStringLiteral("aap_number"),
            FAapNumber,
            QStringLiteral("aap_poll_number"),
            FAapPollNumber,
            QStringLiteral("aap_login_DTMF"),
            FAapLoginDTMF,
            QStringLiteral("aap_login_DTMF_delay"),
            FAapLoginDTMFDelay,
            QStringLiteral("aap_notify_on"),
            FAapNotifyOn};
}

QVariantList TAgent::SettingParams() const
{
    return {QStringLiteral("did_tag"),
            FDidTag,
            QStringLiteral("mobile_identity"),
            FMobileIdentity,
            QStringLiteral("mobile_pincode"),
            FMobilePincode,
            QStringLiteral("wrapup_factor"),
            FWrapupFactor,
            QStringLiteral("sso_override_allowed"),
            FSsoOverrideAllowed,
            QStringLiteral("parallel_chats"),
            FParallelChats,
            QStringLiteral("sso_auth_id"),
            FSsoAuthId,
            QStringLiteral("primary_subarea_name"),
            PrimarySubAreaName()};
}

// Adds the agent record and then its dependants, which can be saved just when the server knows the
// agent.
void TAgent::AddToDB()
{
    QVariantList params{QStringLiteral("orgarea_name"),
                        OrgName(),
                        QStringLiteral("agent_name"),
                        DBName(),
                        QStringLiteral("last_name"),
                        LastName(),
                        QStringLiteral("first_name"),
                        FirstName(),
                        QStringLiteral("role_gui_description"),
                        FRoleName,
                        QStringLiteral("email_account"),
                        FEmailAccount,
                        QStringLiteral("use_external_email_client"),
                        GetUseExternalEmailClient(),
                        QStringLiteral("is_account_locked"),
                        FAccountLocked,
                        QStringLiteral("password"),
                        ModelSession().EncryptWithServerKey(QString())};
    params << DialParams() << SettingParams();
    TJSONHandle reply;
    AgentRest(QStringLiteral("AddToDB"))
        .CallSPRows(QStringLiteral("AgentAdd2"), params, QStringLiteral("password,mobile_pincode"), 0, reply,
                    {}, {DBParam::agent_id});
    // A single output parameter was asked for, the agent id, so the first one is taken without
    // looking at its name. Without it the id keeps its old value.
    if (reply.HasOutParams && !reply.OutParams.isEmpty())
        FAgentId = int(JSONValueToInt(reply.OutParams.begin().value()));
    // The agent is on the server now: what is left are its dependants, which a retry completes.
    FAddPending = true;
    SetState(TStatus(ssChildChanged));
    RunPendingAddSaves();
}

// Saves the dependants of a freshly added agent and writes one "new" log entry; the parts get
// false so that they add no "modify" entries of their own. Refusals the parts tolerate come back
// as text and are collected in FAddMessages.
void TAgent::RunPendingAddSaves()
{
    QStringList lines;
    // The braced list is evaluated from left to right before the loop starts. If one part raises,
    // the ones before it are already settled, so a retry finds little or nothing to send for them.
    for (const QString &text : {SaveAccessToDB(false), SaveSkillCombToDB(false), SaveSubAreasToDB(false)}) {
        if (!text.isEmpty())
            lines << text;
    }
    FAddMessages = lines.join(QLatin1Char('\n'));
    SaveExtIds();
    // Reached when nothing raised. After an exception above, the flag stays set and ChangeInDB
    // runs this method again.
    FAddPending = false;
    ModelSession().AddAdminLog(this, OrgName(), false, GetLogName(), GetLogGuiDescription(),
                               QStringLiteral("new"), GetCategory(), GetLogClassName());
}

// Sends the record when the agent's own fields changed, then the aliases. For an agent whose add
// was left half done it runs the whole set of dependants instead, aliases included.
void TAgent::ChangeInDB()
{
    if (IsSelfChanged()) {
        QVariantList params{QStringLiteral("agent_name"),
                            DBName(),
                            QStringLiteral("last_name"),
                            LastName(),
                            QStringLiteral("first_name"),
                            FirstName(),
                            QStringLiteral("role_gui_description"),
                            FRoleName,
                            QStringLiteral("email_account"),
                            FEmailAccount,
                            QStringLiteral("use_external_email_client"),
                            GetUseExternalEmailClient()};
        // The lock state is sent along with a flag telling whether it was set here, so the server
        // can tell a decision from a value that was merely loaded.
        params << DialParams()
               << QVariantList{QStringLiteral("is_account_locked"), FAccountLocked,
                               QStringLiteral("change_is_account_locked"), FLockChanged}
               << SettingParams();
        TJSONHandle reply;
        AgentRest(QStringLiteral("ChangeInDB"))
            .CallSPRows(QStringLiteral("AgentChange2"), params, QStringLiteral("mobile_pincode"), 0, reply,
                        {});
        ModelSession().LogObjectChange(this, QString());
    }
    if (FAddPending)
        RunPendingAddSaves();
    else
        SaveExtIds();
}

void TAgent::DelInDB()
{
    TJSONHandle reply;
    const int code = AgentRest(QStringLiteral("DelInDB"))
                         .CallSP(QStringLiteral("AgentDel"), {QStringLiteral("agent_name"), DBName()},
                                 QString(), 0, {2}, reply);
    // A non-zero code that CallSP returns instead of raising ends the method quietly, without a
    // log entry.
    if (code == 0)
        ModelSession().LogObjectChange(this, QString());
}

QString TAgent::AccessLine(const TRQObject *Obj, const QString &Message) const
{
    return QStringLiteral("Access to %1 not changed because %2").arg(Obj->DisplayText(), Message);
}

// Sends the pending grants and revocations in one transaction. Refusals with certain codes become
// lines of the returned text and the rest goes on; any other error rolls everything back and is
// raised. The entries are cleaned up after the commit.
QString TAgent::SaveAccessToDB(bool Log)
{
    QStringList lines;
    bool sent = false;
    QSet<TSubArea *> refused;
    TModelSession &session = ModelSession();
    session.BeginTransaction();
    try {
        const QList<TRQObject *> areas = AgentListObjects(FAccessAreas);
        for (TRQObject *o : areas) {
            auto *area = static_cast<TOrgArea *>(o);
            // The whole-area right changes with its own flag; a new entry of sub-areas alone has none to
            // revoke.
            if (area->IsSelfChanged() || (area->IsNew() && area->AllSubAreas())) {
                sent = true;
                try {
                    if (area->AllSubAreas())
                        TOrgArea::GrantAccess(area, this);
                    else
                        TOrgArea::RevokeAccess(area, this);
                } catch (const ERQDatabaseException &e) {
                    if (e.ErrorCode() != 3)
                        throw;
                    // The refused right is cleared locally, so the clean-up below keeps the entry
                    // just for its sub areas, or deletes it if it has none.
                    area->SetAllSubAreas(false);
                    lines << AccessLine(area, e.Message());
                }
            }
            const QList<TRQObject *> subs = AgentListObjects(area->SubAreas());
            for (TRQObject *so : subs) {
                auto *sub = static_cast<TSubArea *>(so);
                // An entry that is neither newly granted nor marked for removal needs no call. One
                // that is both is skipped too, as the server has not heard of it.
                const bool grant = sub->IsNew() && !sub->IsDeleted();
                const bool revoke = sub->IsDeleted() && !sub->IsNew();
                if (!grant && !revoke)
                    continue;
                sent = true;
                try {
                    if (grant)
                        TSubArea::GrantAccess(sub, this);
                    else
                        TSubArea::RevokeAccess(sub, this);
                } catch (const ERQDatabaseException &e) {
                    lines << AccessLine(sub, e.Message());
                    // Code 4 also remembers the sub area, so the clean-up drops it from the agent.
                    // Code 6 is reported but the entry is handled like a successful one.
                    if (e.ErrorCode() == 4)
                        refused.insert(sub);
                    else if (e.ErrorCode() != 6)
                        throw;
                }
            }
        }
        session.CommitTransaction();
    } catch (...) {
        session.RollbackTransaction();
        throw;
    }
    if (Log && sent)
        session.AddAdminLog(this, OrgName(), false, GetLogName(), GetLogGuiDescription(),
                            QStringLiteral("modify"), QStringLiteral("Access areas"),
                            QStringLiteral("agent"));
    // Runs after the commit, because the deleted marks are what a retry needs. Both loops go from
    // the end, so deleting an entry does not skip its neighbour.
    for (int i = FAccessAreas.Count() - 1; i >= 0; --i) {
        TOrgArea *area = FAccessAreas.GetItem(i);
        TRQObjectList &subs = area->SubAreas();
        for (int j = subs.Count() - 1; j >= 0; --j) {
            auto *sub = static_cast<TSubArea *>(subs.GetRQObject(j));
            if (sub->IsDeleted() || refused.contains(sub)) {
                subs.DeleteIndex(j);
                delete sub;
            } else {
                sub->SetSaved();
            }
        }
        // An entry without sub areas and without the whole right says nothing any more, so it is
        // removed and freed.
        if (subs.IsEmpty() && !area->AllSubAreas()) {
            FAccessAreas.DeleteIndex(i);
            delete area;
        } else {
            area->SetSaved();
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QString TAgent::SaveSkillCombToDB(bool Log)
{
    // Nothing is sent when no combination was made or it has no changes; an empty text therefore
    // means nothing to report, not that a save took place.
    if (!FSkillComb || FSkillComb->IsSaved())
        return QString();
    const QString messages = FSkillComb->SaveForAgent(*this);
    if (Log)
        ModelSession().AddAdminLog(this, OrgName(), false, GetLogName(), GetLogGuiDescription(),
                                   QStringLiteral("modify"), QStringLiteral("Skill comb"),
                                   QStringLiteral("agent"));
    return messages;
}

// Works out the changes by comparing current and loaded sub areas by key. With A and B loaded and
// B and C current, A is disconnected and C connected.
QString TAgent::SaveSubAreasToDB(bool Log)
{
    QList<TSubArea *> added;
    QList<TSubArea *> removed;
    for (TRQObject *s : FSubAreas) {
        if (!FLoadedSubAreas.GetByDBName(s->DBName()))
            added << static_cast<TSubArea *>(s);
    }
    for (TRQObject *s : FLoadedSubAreas) {
        if (!FSubAreas.GetByDBName(s->DBName()))
            removed << static_cast<TSubArea *>(s);
    }
    if (added.isEmpty() && removed.isEmpty())
        return QString();
    QStringList lines;
    TModelSession &session = ModelSession();
    const QString agentClass = QStringLiteral("agent");
    session.BeginTransaction();
    try {
        for (TSubArea *s : removed) {
            try {
                TSubArea::DisconnectObjectOfClass(s, this, agentClass, nullptr);
            } catch (const ERQDatabaseException &e) {
                lines << QStringLiteral("Could not connect %1 because: %2").arg(s->GuiName(), e.Message());
                // Code 2 here, and code 5 for the connections below, are reported without stopping
                // the save, and the sub area is then treated as settled. Other codes abort and
                // roll back.
                if (e.ErrorCode() != 2)
                    throw;
            }
        }
        for (TSubArea *s : added) {
            try {
                TSubArea::ConnectObjectOfClass(s, this, agentClass, nullptr);
            } catch (const ERQDatabaseException &e) {
                lines << QStringLiteral("Could not connect %1 because: %2").arg(s->GuiName(), e.Message());
                if (e.ErrorCode() != 5)
                    throw;
            }
        }
        session.CommitTransaction();
    } catch (...) {
        session.RollbackTransaction();
        throw;
    }
    if (Log)
        session.AddAdminLog(this, OrgName(), false, GetLogName(), GetLogGuiDescription(),
                            QStringLiteral("modify"), QStringLiteral("Sub area list"), agentClass);
    // Both lists were left alone until now, so a failed transaction keeps the same difference for
    // the next save.
    for (TSubArea *s : removed) {
        FLoadedSubAreas.Remove(s);
        if (!FSubAreas.Contains(s))
            s->Objects(otAgent).Remove(this);
    }
    for (TSubArea *s : added) {
        if (!FLoadedSubAreas.Contains(s))
            FLoadedSubAreas.Add(s);
    }
    ReplaceSubAreas(FLoadedSubAreas);
    return lines.join(QLatin1Char('\n'));
}

// Makes both lists equal to the given one, so no difference remains to be saved. It is meant for a
// state the server already has.
void TAgent::ReplaceSubAreas(const TRQObjectList &SubAreas)
{
    // The snapshot is needed because the argument may be one of the lists cleared below:
    // SaveSubAreasToDB passes FLoadedSubAreas itself.
    const QList<TRQObject *> wanted = AgentListObjects(SubAreas);
    for (TRQObjectList *list : {&FSubAreas, &FLoadedSubAreas}) {
        for (TRQObject *s : *list) {
            // Sub areas about to be dropped lose their link to this agent while the old lists can
            // still tell which they are.
            if (!wanted.contains(s))
                static_cast<TSubArea *>(s)->Objects(otAgent).Remove(this);
        }
    }
    FSubAreas.Clear();
    FLoadedSubAreas.Clear();
    for (TRQObject *s : wanted)
        AddSubArea(static_cast<TSubArea *>(s), true);
}

void TAgent::SaveExtIds()
{
    FExtIds->SaveToDB(nullptr);
}

// Copies the chosen parts of one agent's profile to several agents with a single server call, then
// repeats the change locally. Parts says which parts apply, and may carry lists narrowing the
// skills, groups or sub areas.
void TAgent::BulkChange(TAgent &Template, const QList<TAgent *> &Agents, const TAgentBulkParts &Parts)
{
    QStringList names;
    for (const TAgent *a : Agents)
        names << a->DBName();
    TRole *role = Template.GetRole();
    TGroupSkillList &comb = Template.SkillComb();
    // A part that is not chosen is sent as an empty text with its flag "0". A chosen one uses the
    // given list if there is one, else what the template has; groups and sub areas below follow
    // the same rule.
    const QString skills = !Parts.SetSkill ? QString()
                           : Parts.Skills  ? Parts.Skills->AsDBString(false)
                                           : AgentSkillTermsText(comb);
    const QString groups = !Parts.SetGroup ? QString()
                           : Parts.Groups  ? Parts.Groups->AsDBString(false)
                                           : AgentGroupTermsText(comb);
    const QString subAreas = !Parts.SetSubArea ? QString()
                             : Parts.SubAreas  ? Parts.SubAreas->AsDBString(false)
                                               : Template.FSubAreas.AsDBString(false);
    const QVariantList params{QStringLiteral("work_place_id"),
                              ModelSession().WorkPlaceId(),
                              QStringLiteral("agent_name_list"),
                              names.join(QLatin1Char('~')),
                              QStringLiteral("set_role"),
                              AgentFlagText(Parts.SetRole),
                              QStringLiteral("role_gui_description"),
                              SafeGuiName(role),
                              QStringLiteral("set_skill"),
                              AgentFlagText(Parts.SetSkill),
                              QStringLiteral("skill_list"),
                              skills,
                              QStringLiteral("set_group"),
                              AgentFlagText(Parts.SetGroup),
                              QStringLiteral("group_list"),
                              groups,
                              QStringLiteral("set_subarea"),
                              AgentFlagText(Parts.SetSubArea),
                              QStringLiteral("subarea_list"),
                              subAreas,
                              QStringLiteral("set_primary_domain"),
                              AgentFlagText(Parts.SetPrimaryDomain),
                              QStringLiteral("primary_domain_call_inc"),
                              Template.FPrimaryDomain,
                              QStringLiteral("set_primary_subarea_name"),
                              AgentFlagText(Parts.SetPrimarySubArea),
                              QStringLiteral("primary_subarea_name"),
                              Template.PrimarySubAreaName()};
    TJSONHandle reply;
    const int code = ModelSession().CallSPOut(QStringLiteral("AgentBulkChange"), params, {}, reply);
    if (code != 0) {
        // The server's own fault text is preferred; the bare code is used when the reply has none.
        // Either way the method raises before any local agent is touched.
        const QString fault = TVQConnection::GetFaultMessage(reply);
        const QString text = ArgsToText(params);
        if (fault.isEmpty())
            throw ERQDatabaseException::CreateByCode(code, AgentModule, QStringLiteral("BulkChange"),
                                                     QStringLiteral("AgentBulkChange"), text);
        throw ERQDatabaseException::CreateWithText(code, fault, AgentModule, QStringLiteral("BulkChange"),
                                                   QStringLiteral("AgentBulkChange"), text);
    }
    for (TAgent *a : Agents) {
        if (a == &Template)
            continue;
        // One entry per user the profile was copied to.
        ModelSession().AddAdminLog(a, a->OrgName(), false, a->GetLogName(), a->GetLogGuiDescription(),
                                   QStringLiteral("modify"), QStringLiteral("Copy profile"), a->GetLogClassName());
        // The steps below may mark the agent changed although the server already has the result.
        // One that was saved before is put back to saved, while one with other unsaved edits keeps
        // its marks.
        const bool wasSaved = a->IsSaved();
        if (Parts.SetRole) {
            a->FRoleName = role ? role->GuiName() : Template.FRoleName;
        }
        // Locally the agent gets what was sent: a given list leaves out the template's other items.
        if (Parts.SetSkill) {
            TGroupSkillList::CopySkills(a->SkillComb(), comb);
            if (Parts.Skills)
                for (TRQObject *s : a->SkillComb().CurrentSkills())
                    if (Parts.Skills->IndexOfDBName(s->DBName()) < 0)
                        a->SkillComb().RemoveSkill(s);
            a->SkillComb().SettleSkills();
        }
        if (Parts.SetGroup) {
            TGroupSkillList::CopyGroups(a->SkillComb(), comb);
            if (Parts.Groups)
                for (TRQObject *g : a->SkillComb().CurrentGroups())
                    if (Parts.Groups->IndexOfDBName(g->DBName()) < 0)
                        a->SkillComb().RemoveGroup(g);
            a->SkillComb().SettleGroups();
        }
        if (Parts.SetSubArea) {
            a->ReplaceSubAreas(Parts.SubAreas ? *Parts.SubAreas : Template.FSubAreas);
            // An agent keeps its own team among its sub areas (the server adds it as well).
            if (!Parts.SetPrimarySubArea && a->FPrimarySubArea && !a->IsInSubArea(a->FPrimarySubArea))
                a->AddSubArea(a->FPrimarySubArea, true);
        }
        if (Parts.SetPrimaryDomain)
            a->FPrimaryDomain = Template.FPrimaryDomain;
        if (Parts.SetPrimarySubArea) {
            a->FPrimarySubArea = Template.FPrimarySubArea;
            a->FPendingPrimarySubArea = Template.FPendingPrimarySubArea;
            // With the sub area list left alone, the new primary one is added if it is not there.
            // It goes in as loaded, so it is not sent again.
            if (!Parts.SetSubArea && a->FPrimarySubArea && !a->IsInSubArea(a->FPrimarySubArea))
                a->AddSubArea(a->FPrimarySubArea, true);
        }
        if (wasSaved)
            a->SetSaved();
    }
}

// Changes the password on the server and then updates the local lock and login data. Agent may be
// null, in which case just the server call is made.
void TAgent::ChangePasswordInDB(TAgent *Agent, const QString &NewPassword, bool ForceChange)
{
    const QString name = SafeDBName(Agent);
    const QString method = QStringLiteral("AAgentPasswordChange");
    const QString operation = QStringLiteral("ChangePasswordInDB");
    // The parameter text shows "*" in place of the password, because it ends up in exceptions.
    const QString params =
        ArgsToText({QStringLiteral("agent"), name, QStringLiteral("password"), QStringLiteral("*"),
                    QStringLiteral("force_pwd_change"), ForceChange ? 1 : 0});
    int code = 0;
    try {
        const QString encrypted = ModelSession().EncryptWithServerKey(NewPassword);
        // Encryption happens inside the same try block, so its failure is reported as a failed
        // password change too. The check of the returned code stands outside, which keeps its
        // exception from being wrapped again.
        code = AgentRest(operation).AgentPasswordChange(name, NewPassword, ForceChange ? 1 : 0, encrypted);
    } catch (const std::exception &e) {
        throw ERQDatabaseException::CreateFromException(e, AgentModule, operation, method, params, Agent);
    }
    // 5: changed, as the REST road counts it.
    if (code != 0 && code != 5)
        throw ERQDatabaseException::CreateWithText(code,
                                                   ErrorCodeText(QStringLiteral("AgentPasswordChange"), code),
                                                   AgentModule, operation, method, params, Agent);
    if (!Agent)
        return;
    // The fields are set directly, without change marks, as this is what the server now holds.
    // Clearing FLockChanged stops the next ChangeInDB from sending an earlier lock decision.
    Agent->FLastPwdChangeTime = Now();
    Agent->FAccountLocked = false;
    Agent->FAttemptedLogins = 0;
    Agent->FLockChanged = false;
}
