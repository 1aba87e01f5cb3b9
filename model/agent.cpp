#include "agent.h"

#include "accessfunc.h"
#include "base/exceptions.h"
#include "base/textutils.h"
#include "groupskill.h"
#include "modelsession.h"

namespace {

void AgentCall(const QString &Method, const QVariantList &Args, const QString &Operation,
               const QVariantList &ParamPairs)
{
    const QString params = ArgsToText(ParamPairs);
    QVariantList args = Args;
    int code = 0;
    try {
        code = ModelSession().AppServerCall(Method, args);
    } catch (const ERQDatabaseException &) {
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
    RebuildGuiName();
    if (!AsNew)
        SetSaved();
}

void TAgentBase::RebuildGuiName()
{
    const TStatus before = Status();
    SetGuiName(QStringLiteral("%1 %2").arg(FFirstName, FLastName));
    SetState(before);
}

void TAgentBase::SetFirstName(const QString &Text)
{
    if (Text == FFirstName)
        return;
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

void TAgentBase::Assign(const TRQObject &Template)
{
    TRQObject::Assign(Template);
    if (const auto *a = dynamic_cast<const TAgentBase *>(&Template)) {
        FFirstName = a->FFirstName;
        FLastName = a->FLastName;
        RebuildGuiName();
    }
}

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

bool TAgentBase::ValidDBName(const QString &Name, QString &Err)
{
    TSyntaxErrorInfo err;
    const bool ok = ValidDBName(Name, err);
    Err = err.Msg;
    return ok;
}

bool TAgentBase::ValidDBName(const QString &Name, TSyntaxErrorInfo &Err)
{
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

QString TAgentBase::DBNameChars()
{
    return QStringLiteral(
        "\"a\"..\"z\",\"\u00E5\",\"\u00E4\",\"\u00F6\",\"A\"..\"Z\",\"\u00C5\",\"\u00C4\",\"\u00D6\","
        "\"0\"..\"9\",\"_\",\"-\"");
}

// --- TAgent ---

TAgent::TAgent(const QString &AgentName, const QString &FirstName, const QString &LastName, TOrgArea *OrgArea,
               bool AsNew)
    : TAgentBase(AgentName, FirstName, LastName, OrgArea, AsNew)
{
    FSubAreas.SetShowMode(smGui);
    FLoadedSubAreas.SetShowMode(smGui);
    FAccessAreas.SetOwner(this);
}

TAgent::~TAgent()
{
    for (TRQObject *s : FSubAreas)
        static_cast<TSubArea *>(s)->Objects(otAgent).Remove(this);
    FAccessAreas.SetOwner(nullptr);
    FAccessAreas.FreeObjects();
}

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
    if (FRole && FRole->GuiName() != Name)
        FRole = nullptr;
    SetChanged();
}

TRole *TAgent::GetRole()
{
    if (!FRole)
        FRole = ModelSession().FindRoleByGuiName(FRoleName);
    return FRole;
}

QString TAgent::RoleKeyName()
{
    return SafeDBName(GetRole());
}

bool TAgent::GetOrgAccess(const TOrgArea *Area) const
{
    const TOrgArea *mine = Area ? FAccessAreas.FindArea(Area->DBName()) : nullptr;
    return mine && mine->AllSubAreas();
}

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
            s->SetDeleted();
        } else if (s->IsDeleted())
            mine->AddSubArea(s);
    } else if (Value) {
        mine->AddSubArea(new TSubArea(SubArea->DBName(), mine, SubArea->GuiName(), true));
    }
}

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

void TAgent::AddSubArea(TSubArea *SubArea, bool Loaded)
{
    if (!SubArea || FSubAreas.GetByDBName(SubArea->DBName()))
        return;
    FSubAreas.Add(SubArea);
    if (Loaded)
        FLoadedSubAreas.Add(SubArea);
    SubArea->Objects(otAgent).Add(this);
}

bool TAgent::IsInSubArea(const TSubArea *SubArea) const
{
    return SubArea && FSubAreas.GetByDBName(SubArea->DBName());
}

void TAgent::Assign(const TRQObject &Template)
{
    TAgentBase::Assign(Template);
    if (const auto *a = dynamic_cast<const TAgent *>(&Template)) {
        FAgentId = a->FAgentId;
        FRoleName = a->FRoleName;
        FRole = a->FRole;
    }
}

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

void TAgent::AddSkill(const TRQObject *Skill)
{
    if (!Skill)
        return;
    bool ok = false;
    const int level = Skill->Value().toInt(&ok);
    SkillComb().AddSkillSaved(Skill->DBName(), Skill->GuiName(), ok ? level : 1);
}
