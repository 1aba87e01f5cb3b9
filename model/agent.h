// User accounts: the light reference with which groups and skills are
// connected, and the account with its role and access areas.
#pragma once

#include "base/datetime.h"
#include "base/rqobject.h"
#include "base/rqobjectlist.h"
#include "orgarea.h"
#include "skillcombuser.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <memory>

class TAgent;
class TAgentList;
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

    // A first or last name: at least one character of 32-126 or 161-255 in ISO-8859-1, not trimmed.
    static bool ValidatePersonName(const QString &Name, QString &Err);
    static QString NameChars();
    // 1 to 30 digits.
    static bool ValidNumber(const QString &Text);
    static bool ValidNumber(const QString &Text, QString &Err);
    static bool ValidNumber(const QString &Text, TSyntaxErrorInfo &Err);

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

// One alias of an agent in a UC system: key and display name are the system's type (cas_type), the
// value is the alias (cas_user_id); the agent is its owner.
class TAgentExtId : public TRQObject
{
public:
    TAgentExtId() = default;
    // Loaded: the server holds it (saved); else new.
    TAgentExtId(TAgent *Agent, const QString &Alias, const QString &Type, const QString &GuiName,
                bool Loaded);

    TAgent *Agent() const;
    QString CasType() const { return DBName(); }
    // A different value is stored and marks the alias changed; an empty one marks it deleted.
    void SetValue(const QString &Value) override;

    QString GetCategory() const override;
    QString GetLogClassName() const override;
    QString GetLogName() const override;
    QString GetLogGuiDescription() const override;
};

// The aliases of one agent (owned by the agent).
class TAgentExtIdList : public TRQObjectList
{
public:
    explicit TAgentExtIdList(TAgent *Agent = nullptr);
    ~TAgentExtIdList() override;

    TAgent *Agent() const { return FAgent; }
    TAgentExtId *GetItem(int Index) const { return static_cast<TAgentExtId *>(GetRQObject(Index)); }
    using TRQObjectList::Find;
    TAgentExtId *Find(const QString &Type) const;
    // The alias of that UC system type; empty when none.
    QString GetID(const QString &Type) const;
    // Sets the value of the type's alias, or adds a new alias.
    void SetID(const QString &Type, const QString &Alias);

    // With a batch the calls are only added. Without, an own bundle runs: each alias whose call
    // succeeded is settled (a deleted one removed and freed, the others saved); a refused one keeps its
    // state, and the first refusal raises ERQDatabaseException afterwards.
    void SaveToDB(IBatchCallList *Batch);

private:
    TAgent *FAgent = nullptr;
};

// Which parts a bulk change sets on every agent; a null list stands for the template's own.
struct TAgentBulkParts
{
    bool SetRole = false;
    bool SetSkill = false;
    const TRQObjectList *Skills = nullptr;
    bool SetGroup = false;
    const TRQObjectList *Groups = nullptr;
    bool SetSubArea = false;
    const TRQObjectList *SubAreas = nullptr;
    bool SetPrimaryDomain = false;
    bool SetPrimarySubArea = false;
};

class TAgent : public TAgentBase
{
public:
    TAgent(const QString &AgentName = QString(), const QString &FirstName = QString(),
           const QString &LastName = QString(), TOrgArea *OrgArea = nullptr, bool AsNew = false);
    ~TAgent() override;

    // A new agent (no key, no names) in the template's area with the template's role, queue, delays,
    // factors and primary sub-area, a copy of its combination, access areas and sub-areas, all new.
    static TAgent *CreateCopy(const TAgent &Template);

    // agent_id; given at creation or by the server when the agent is added.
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

    // --- Settings (each setter stores a different value and marks the agent changed) ---
    QString EmailAccount() const { return FEmailAccount; }
    void SetEmailAccount(const QString &Value);
    bool UseExternalEmailClient() const { return FUseExternalEmailClient; }
    void SetUseExternalEmailClient(bool Value);
    // The flag as sent: only with an e-mail account.
    bool GetUseExternalEmailClient() const { return FUseExternalEmailClient && !FEmailAccount.isEmpty(); }
    QString DidCode() const { return FDidCode; }
    void SetDidCode(const QString &Value);
    QString DidNumber() const { return FDidNumber; }
    void SetDidNumber(const QString &Value);
    QString DidTag() const { return FDidTag; }
    void SetDidTag(const QString &Value);
    // Key of the primary queue.
    QString PrimaryDomain() const { return FPrimaryDomain; }
    void SetPrimaryDomain(const QString &Value);
    QString AapNumber() const { return FAapNumber; }
    void SetAapNumber(const QString &Value);
    QString AapPollNumber() const { return FAapPollNumber; }
    void SetAapPollNumber(const QString &Value);
    QString AapLoginDTMF() const { return FAapLoginDTMF; }
    void SetAapLoginDTMF(const QString &Value);
    // Milliseconds.
    int AapLoginDTMFDelay() const { return FAapLoginDTMFDelay; }
    void SetAapLoginDTMFDelay(int Value);
    bool AapNotifyOn() const { return FAapNotifyOn; }
    void SetAapNotifyOn(bool Value);
    QString MobileIdentity() const { return FMobileIdentity; }
    void SetMobileIdentity(const QString &Value);
    QString MobilePincode() const { return FMobilePincode; }
    void SetMobilePincode(const QString &Value);
    int ParallelChats() const { return FParallelChats; }
    void SetParallelChats(int Value);
    int WrapupFactor() const { return FWrapupFactor; }
    void SetWrapupFactor(int Value);
    // A change of either also needs the elevated-access ticket.
    QString SsoAuthId() const { return FSsoAuthId; }
    void SetSsoAuthId(const QString &Value);
    bool SsoOverrideAllowed() const { return FSsoOverrideAllowed; }
    void SetSsoOverrideAllowed(bool Value);
    // Also sets the lock-change flag, which saving and a password change clear.
    bool AccountLocked() const { return FAccountLocked; }
    void SetAccountLocked(bool Value);
    bool LockChanged() const { return FLockChanged; }

    // --- Read only ---
    TDateTime LastLoginTime() const { return FLastLoginTime; }
    TDateTime LastLoginAttempt() const { return FLastLoginAttempt; }
    TDateTime LastPwdChangeTime() const { return FLastPwdChangeTime; }
    int AttemptedLogins() const { return FAttemptedLogins; }
    bool RoleFunctionViewStatistics() const { return FRoleFunctionViewStatistics; }
    bool Locked() const { return FLocked; }
    bool LockedAd() const { return FLockedAd; }
    bool LockedDeletedAd() const { return FLockedDeletedAd; }

    // The primary sub-area (not owned); the key text is kept while loading until it is resolved.
    TSubArea *PrimarySubArea() const { return FPrimarySubArea; }
    void SetPrimarySubArea(TSubArea *SubArea);
    QString PendingPrimarySubArea() const { return FPendingPrimarySubArea; }
    // The key sent: the sub-area's, else the pending text.
    QString PrimarySubAreaName() const;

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
    // Takes the sub-area out of the current ones (saved by SaveSubAreas).
    void RemoveSubArea(TSubArea *SubArea);
    bool IsInSubArea(const TSubArea *SubArea) const;

    // The aliases in UC systems (owned).
    TAgentExtIdList &ExtIds() { return *FExtIds; }

    void Assign(const TRQObject &Template) override;
    // Also clears the lock-change flag.
    void SetSaved() override;

    // The agent's own skill combination in its organisation area, made on first use; the agent is its
    // owner.
    TGroupSkillList &SkillComb();
    // The group (by key and display name) or the skill (with the level read from its value, 1 when that
    // is not a number) as a saved term of the combination: what the server holds already.
    void AddGroup(const TRQObject *Group);
    void AddSkill(const TRQObject *Skill);

    // --- Validation ---
    // Saved and deleted agents pass; else key and person names, and with a role found the number fields.
    bool IsValid();
    bool IsValid(QString &Err);
    // Only - . / 0-9 @ A-Z _ a-z; a non-empty text must also be a valid address.
    static bool ValidateEmail(const QString &Text, QString &Msg);
    static QString EmailChars();

    // --- Saving ---
    void AddToDB() override;
    void ChangeInDB() override;
    void DelInDB() override;
    // The lines the last add collected from its access, combination and sub-area saves.
    QString AddMessages() const { return FAddMessages; }
    // Each in one application-server transaction; the tolerated failures come back as lines.
    QString SaveAccessToDB(bool Log);
    QString SaveSkillCombToDB(bool Log);
    QString SaveSubAreasToDB(bool Log);
    QString SaveAccess() { return SaveAccessToDB(true); }
    QString SaveSkillComb() { return SaveSkillCombToDB(true); }
    QString SaveSubAreas() { return SaveSubAreasToDB(true); }
    void SaveExtIds();

    // Sets the chosen parts of Template on every agent of Agents (AgentBulkChange), then locally.
    static void BulkChange(TAgent &Template, const QList<TAgent *> &Agents, const TAgentBulkParts &Parts);
    // AgentPasswordChange on the REST road; on success the lock and the attempt count are cleared.
    static void ChangePasswordInDB(TAgent *Agent, const QString &NewPassword, bool ForceChange);

private:
    friend class TAgentList;
    QString AccessLine(const TRQObject *Obj, const QString &Message) const;
    // The parameters AgentAdd2 and AgentChange2 share: did_code to aap_notify_on, did_tag to
    // primary_subarea_name.
    QVariantList DialParams() const;
    QVariantList SettingParams() const;
    void RunPendingAddSaves();
    void ReplaceSubAreas(const TRQObjectList &SubAreas);
    void SetStringSetting(const QString &Value, QString &Field) { SetStringField(Value, Field); }
    template <class T> void SetSetting(T Value, T &Field)
    {
        if (Value == Field)
            return;
        Field = Value;
        SetChanged();
    }

    int FAgentId = 0;
    std::unique_ptr<TGroupSkillList> FSkillComb;
    QString FRoleName;
    TOrgAreaList FAccessAreas;
    TRQObjectList FSubAreas;
    TRQObjectList FLoadedSubAreas;
    std::unique_ptr<TAgentExtIdList> FExtIds;

    QString FEmailAccount;
    bool FUseExternalEmailClient = false;
    QString FDidCode;
    QString FDidNumber;
    QString FDidTag;
    QString FPrimaryDomain;
    QString FAapNumber;
    QString FAapPollNumber;
    QString FAapLoginDTMF;
    int FAapLoginDTMFDelay = 1000;
    bool FAapNotifyOn = false;
    QString FMobileIdentity;
    QString FMobilePincode;
    int FParallelChats = 1;
    int FWrapupFactor = 100;
    QString FSsoAuthId;
    bool FSsoOverrideAllowed = false;
    bool FAccountLocked = false;
    bool FLockChanged = false;
    TDateTime FLastLoginTime = 0;
    TDateTime FLastLoginAttempt = 0;
    TDateTime FLastPwdChangeTime = 0;
    int FAttemptedLogins = 0;
    bool FRoleFunctionViewStatistics = false;
    bool FLocked = false;
    bool FLockedAd = false;
    bool FLockedDeletedAd = false;
    TSubArea *FPrimarySubArea = nullptr;
    QString FPendingPrimarySubArea;
    // Added on the server; the access, combination, sub-area and alias saves of the add still to
    // complete.
    bool FAddPending = false;
    QString FAddMessages;
};
