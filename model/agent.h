// User accounts: the light reference with which groups and skills are
// connected, and the account with its role and access areas.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"
#include "orgarea.h"
#include "skillcombuser.h"

#include <QString>

#include <memory>

class TGroupSkillList;
class TRole;

class TAgentBase : public TRQObject, public ISkillCombUser
{
public:
    TAgentBase(const QString &AgentName = QString(), const QString &FirstName = QString(),
               const QString &LastName = QString(), TOrgArea *OrgArea = nullptr, bool AsNew = false);

    QString FirstName() const { return FFirstName; }
    QString LastName() const { return FLastName; }
    void SetFirstName(const QString &Text);
    void SetLastName(const QString &Text);

    // "<display name> (<key name>)".
    QString GetDisplayText() const override;
    QString GetLogClassName() const override;
    QString GetLogGuiDescription() const override;
    void Assign(const TRQObject &Template) override;

    // 1 to 17 characters of - 0-9 A-Z _ a-z and the Nordic letters, in ISO-8859-1.
    static bool ValidDBName(const QString &Name);
    static bool ValidDBName(const QString &Name, QString &Err);
    static bool ValidDBName(const QString &Name, TSyntaxErrorInfo &Err);
    bool CheckDBName(const QString &Name, QString &Err) const override { return ValidDBName(Name, Err); }
    static QString DBNameChars();

    // Group and skill connections of the agent (late-bound calls); ERQDatabaseException on a non-zero
    // result or a failed call.
    void ConnectGroup(TGroup *Group) override;
    void DisconnectGroup(TGroup *Group) override;
    void ConnectSkill(TSkill *Skill, int Level) override;
    void DisconnectSkill(TSkill *Skill) override;

private:
    void RebuildGuiName();
    QString FFirstName;
    QString FLastName;
};

class TAgent : public TAgentBase
{
public:
    TAgent(const QString &AgentName = QString(), const QString &FirstName = QString(),
           const QString &LastName = QString(), TOrgArea *OrgArea = nullptr, bool AsNew = false);
    ~TAgent() override;

    // agent_id; given at creation.
    int AgentId() const { return FAgentId; }
    void SetAgentId(int Id) { FAgentId = Id; }
    int GetId() const override { return FAgentId; }
    // Raises: the number is given at creation only.
    void SetId(int Value) override;

    // The role's display name; a changed name drops a cached role of another name.
    QString RoleName() const { return FRoleName; }
    void SetRoleName(const QString &Name);
    // The user's role of that display name, looked up on first use.
    TRole *GetRole();
    // The key name (role_id as text) of that role; empty when it is not found.
    QString RoleKeyName();

    // The areas the agent may access (owned copies with their own status).
    TOrgAreaList &AccessAreas() { return FAccessAreas; }
    const TOrgAreaList &AccessAreas() const { return FAccessAreas; }
    bool GetOrgAccess(const TOrgArea *Area) const;
    bool GetSubAccess(const TSubArea *SubArea) const;
    void SetOrgAccess(const TOrgArea *Area, bool Value);
    void SetSubAccess(const TSubArea *SubArea, bool Value);
    // The whole areas and the sub-areas of the limited ones (caller frees the list, not the objects).
    TRQObjectList *GetAccessObjects() const;

    // The sub-areas the agent belongs to (references, by display name).
    TRQObjectList &SubAreas() { return FSubAreas; }
    TRQObjectList &LoadedSubAreas() { return FLoadedSubAreas; }
    void AddSubArea(TSubArea *SubArea, bool Loaded);
    bool IsInSubArea(const TSubArea *SubArea) const;

    void Assign(const TRQObject &Template) override;

    // The agent's own skill combination in its organisation area, made on first use; the agent is its
    // owner.
    TGroupSkillList &SkillComb();
    // The group (by key and display name) or the skill (with the level read from its value, 1 when that
    // is not a number) as a saved term of the combination: what the server holds already.
    void AddGroup(const TRQObject *Group);
    void AddSkill(const TRQObject *Skill);

private:
    int FAgentId = 0;
    std::unique_ptr<TGroupSkillList> FSkillComb;
    QString FRoleName;
    TRole *FRole = nullptr;
    TOrgAreaList FAccessAreas;
    TRQObjectList FSubAreas;
    TRQObjectList FLoadedSubAreas;
};
