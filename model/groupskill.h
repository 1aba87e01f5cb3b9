// Groups and skills of an organisation area, with their members (agents; a
// skill member with its level) and their sub-areas, and the skill
// combination: groups and skills with levels joined by AND or OR, which
// travels as a short text such as {AND,{Support,0},{Sales,5}}. The same list
// class also holds all groups and skills of an area for the editors.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"
#include "orgarea.h"
#include "relationlist.h"
#include "skillcombuser.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class TAgentBase;
class TRowSet;
class TService;

// ---- The combination text ---------------------------------------------------------------------------

// Fills List with the operator followed by name and priority pairs ("{}" gives nothing). A text that does
// not parse raises ERQException with the parse error text.
bool ParseSkillComb(const QString &Text, QStringList &List);
// "{" + operator, then ",{name,priority}" per pair, then "}"; an empty list gives "{}". A name holding
// ",", "{" or "}" cannot be written: ERQException "Could not interpret/translate the skills combination
// string." with the name.
QString SkillCombToText(const QStringList &List);

// ---- Groups and skills ------------------------------------------------------------------------------

class TGroupSkill : public TRQObject
{
public:
    // Leaves the object lists of its area's sub-areas.
    ~TGroupSkill() override;

    TOrgArea *Area() const;
    // The sub-area list class of the object (otGroup, otSkill).
    TRQObjectType ObjectType() const { return FType; }

    // Agents (TAgentBase, not owned); a skill member's level is the entry's value.
    TRelationList &Members() { return FMembers; }
    const TRelationList &Members() const { return FMembers; }
    // Sub-areas (TSubArea, not owned).
    TRelationList &SubAreas() { return FSubAreas; }
    const TRelationList &SubAreas() const { return FSubAreas; }

    QString GetLogClassName() const override;

    // Takes the object out of the group (skill) list of each of its sub-areas.
    virtual void RemoveFromSubAreas();
    // Writes the changed memberships in one transaction; the tolerated failures as message lines.
    virtual QString SaveMembers() = 0;
    // Writes the changed sub-area connections in one transaction; the tolerated failures as lines.
    virtual QString SaveSubAreas();

    // A display name typed for a group or skill must not hold ",", "{" or "}" (a combination could not
    // carry it); names read from the server are taken as they are.
    static bool ValidGuiName(const QString &Name);
    static bool ValidGuiName(const QString &Name, QString &Err);
    static bool ValidGuiName(const QString &Name, TSyntaxErrorInfo &Err);

protected:
    TGroupSkill(TRQObjectType Type, const QString &KeyName, TOrgArea *OrgArea, const QString &GuiName,
                bool AsNew);
    // The late-bound write of AddToDB, ChangeInDB, DelInDB: raises on failure, then logs.
    void Write(const QString &Method, const QVariantList &Args, const QString &Operation,
               const QString &ParamText);
    // When the object itself has nothing left to save but its relations, it is saved again.
    void SettleSelf();
    virtual QString SubAreaConnectText(bool Connect) const = 0;

private:
    TRQObjectType FType;
    TRelationList FMembers;
    TRelationList FSubAreas;
};

class TGroup : public TGroupSkill
{
public:
    explicit TGroup(const QString &KeyName = QString(), TOrgArea *OrgArea = nullptr,
                    const QString &GuiName = QString(), bool AsNew = false)
        : TGroupSkill(otGroup, KeyName, OrgArea, GuiName, AsNew)
    {
    }
    void AddToDB() override;
    void ChangeInDB() override;
    void DelInDB() override;
    QString SaveMembers() override;

protected:
    QString SubAreaConnectText(bool Connect) const override;
};

class TSkill : public TGroupSkill
{
public:
    explicit TSkill(const QString &KeyName = QString(), TOrgArea *OrgArea = nullptr,
                    const QString &GuiName = QString(), bool AsNew = false)
        : TGroupSkill(otSkill, KeyName, OrgArea, GuiName, AsNew)
    {
    }
    // key name "~" level.
    QString DBItemString() const override;
    // "Sales (3)"; without a level the display name alone.
    QString GetDisplayText() const override;
    void AddToDB() override;
    void ChangeInDB() override;
    void DelInDB() override;
    QString SaveMembers() override;

protected:
    QString SubAreaConnectText(bool Connect) const override;
};

class TGroupList : public TRQObjectList
{
public:
    TGroup *GetItem(int Index) const { return static_cast<TGroup *>(GetRQObject(Index)); }
};

class TSkillList : public TRQObjectList
{
public:
    TSkill *GetItem(int Index) const { return static_cast<TSkill *>(GetRQObject(Index)); }
};

// ---- The combination and the lists of an area --------------------------------------------------------

class TGroupSkillList
{
public:
    static constexpr int LogicAnd = 0;
    static constexpr int LogicOr = 1;

    // Empty, AND, owning its objects, with a private owner for the agents loading makes.
    explicit TGroupSkillList(TOrgArea *OrgArea);
    // Frees its groups and skills (when owning) and the agents loading made, after taking them out of
    // every agent list of the area's sub-areas.
    ~TGroupSkillList();
    TGroupSkillList(const TGroupSkillList &) = delete;
    TGroupSkillList &operator=(const TGroupSkillList &) = delete;

    // Same area and logic; a copy of every group and skill with its state and level.
    static TGroupSkillList *CreateCopy(const TGroupSkillList &Source);
    // All groups and skills of the area with their sub-areas (one bundle); Batch: the caller's.
    static TGroupSkillList *CreateFromDB(TOrgArea *OrgArea, IBatchCallList *Batch = nullptr,
                                         bool WithSubAreas = true);
    static TGroupSkillList *CreateFromText(TOrgArea *OrgArea, const QString &Text);

    TOrgArea *OrgArea() const { return FOrgArea; }
    TGroupList &Groups() { return FGroups; }
    TSkillList &Skills() { return FSkills; }
    const TGroupList &Groups() const { return FGroups; }
    const TSkillList &Skills() const { return FSkills; }
    bool OwnsObjects() const { return FOwnsObjects; }
    TRQObject *AgentOwner() const { return FAgentOwner.get(); }
    // Told of every change of the combination (SetChildChanged); may be null.
    TRQObject *Owner() const { return FOwner; }
    void SetOwner(TRQObject *Owner);

    // The terms of the combination: each group and skill with its own state and level (entry value).
    const TRelationList &GroupTerms() const { return FGroupTerms; }
    const TRelationList &SkillTerms() const { return FSkillTerms; }
    // The current (not deleted) groups and skills, for pickers and grids.
    QList<TRQObject *> CurrentGroups() const { return FGroupTerms.Objects(); }
    QList<TRQObject *> CurrentSkills() const { return FSkillTerms.Objects(); }
    // A skill's level in this combination; 0 when it is not a term.
    int LevelOf(const TRQObject *Skill) const;
    // The level of a present skill term (changed when it differs).
    void SetLevel(TRQObject *Skill, int Level);
    // Takes a term out (a new term is forgotten, a saved one marked to be disconnected).
    void RemoveGroup(TRQObject *Group);
    void RemoveSkill(TRQObject *Skill);
    bool IsSaved() const { return FGroupTerms.IsSaved() && FSkillTerms.IsSaved(); }

    int Logic() const { return FLogic; }
    void SetLogic(int Logic);
    static QString LogicName(int Logic);
    static int LogicFromName(const QString &Name, int Default);

    // Frees (owning) or forgets (shared) every group and skill; AND.
    void ClearAll();

    // --- Reading ---
    // Two SubareaObjectGet reads (groups, then skills) in one bundle; Batch: the caller's, else an own.
    void LoadFromDB(bool WithSubAreas, IBatchCallList *Batch = nullptr);
    void ReadGroups(const TRowSet &Rows, bool WithSubAreas);
    void ReadSkills(const TRowSet &Rows, bool WithSubAreas);
    // The members of the groups and skills (AAgentGroupGet, AAgentSkillGet).
    void LoadMembers();
    void LoadGroupMembers();
    void LoadSkillMembers();

    // --- The text ---
    // Replaces the combination by the text's (the combination owns its objects then). Unchecked: every
    // name is taken; else a name the area lacks makes the result false and is skipped. A text that does
    // not parse raises and leaves the combination as it was.
    bool SetFromText(const QString &Text, bool Unchecked = false);
    // The same with the objects of Master (shared; names Master lacks are skipped).
    void SetFromTextShared(const QString &Text, const TGroupSkillList &Master);
    // The text of the current terms ("{}" when none); deleted terms are skipped, nothing is changed.
    QString GetSkillCombText() const;

    // --- Terms ---
    // A new term; an empty key is the area's group (skill) of that display name, else the one whose key
    // is that name (with its own display name), else the name itself.
    TGroup *AddGroup(const QString &KeyName, const QString &GuiName);
    TSkill *AddSkill(const QString &KeyName, const QString &GuiName, int Level);
    // The same as terms the server holds already (loading).
    TGroup *AddGroupSaved(const QString &KeyName, const QString &GuiName);
    TSkill *AddSkillSaved(const QString &KeyName, const QString &GuiName, int Level);
    bool HasGroup(const QString &KeyName) const;
    bool HasSkill(const QString &KeyName) const;
    TGroup *FindGroup(const QString &KeyName) const;
    TSkill *FindSkill(const QString &KeyName) const;

    void CollectGroupsWithoutSubArea(TRQObjectList &List) const;
    void CollectSkillsWithoutSubArea(TRQObjectList &List) const;
    // Frees Dest's objects and adds a copy of each of Source's (Dest's owner as their owner).
    static void CopyGroups(TGroupSkillList &Dest, const TGroupSkillList &Source);
    static void CopySkills(TGroupSkillList &Dest, const TGroupSkillList &Source);
    // The server holds the groups (skills) as they are now: deleted terms leave, the rest are saved.
    void SettleGroups() { SettleTerms(kGroup, {}); }
    void SettleSkills() { SettleTerms(kSkill, {}); }

    // The number of agents matching the text for the service (AAgentCountGetBySkillComb).
    int AgentCountFromGrammar(const QString &SkillCombText, const TService &Service) const;

    // Writes the combination's changes through User in one transaction; the tolerated failures as lines.
    QString SaveForAgent(ISkillCombUser &User);

private:
    enum TKind { kGroup, kSkill };
    TGroupSkill *FindTerm(TKind Kind, const QString &KeyName) const;
    TGroupSkill *AddTerm(TKind Kind, QString KeyName, const QString &GuiName, const QString &Level,
                         bool Saved);
    void ReadObjects(TKind Kind, const TRowSet &Rows, bool WithSubAreas);
    void LoadMembersOf(TKind Kind);
    // Takes the object out of the list, its terms and its index; frees it when it was made here.
    void TakeItem(TKind Kind, TGroupSkill *Obj);
    // Deleted terms leave (freed when made here), the rest are saved but those in Keep.
    void SettleTerms(TKind Kind, const QSet<const TRQObject *> &Keep);
    void NotifyOwner();
    void Insert(TKind Kind, TGroupSkill *Obj, bool Owned);
    TRQObjectList &ListOf(TKind Kind);
    TRelationList &TermsOf(TKind Kind) { return Kind == kGroup ? FGroupTerms : FSkillTerms; }
    QHash<QString, TGroupSkill *> &IndexOf(TKind Kind) { return Kind == kGroup ? FGroupByKey : FSkillByKey; }

    TOrgArea *FOrgArea = nullptr;
    TGroupList FGroups;
    TSkillList FSkills;
    TRelationList FGroupTerms;
    TRelationList FSkillTerms;
    QHash<QString, TGroupSkill *> FGroupByKey;
    QHash<QString, TGroupSkill *> FSkillByKey;
    int FLogic = LogicAnd;
    bool FOwnsObjects = true;
    TRQObject *FOwner = nullptr;
    std::unique_ptr<TRQObject> FAgentOwner;
    QSet<const TGroupSkill *> FOwned; // made or copied here: freed here
};
