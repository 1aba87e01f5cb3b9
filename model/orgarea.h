// Organisation areas, their sub-areas and lists of areas. An area is the
// top-level partition of the configuration; a sub-area is a named part of an
// area to which agents, groups, skills, queues, quick texts, task types and
// appointment schedules are connected.
#pragma once

#include "base/constants.h"
#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>

class TOrgArea;
class TAgentBase;
class TADSyncItem;
class TURLOverride;
class TOTokOverride;

// Pseudo sub-areas every area owns.
inline const QString AllSubAreaName = QStringLiteral("*AllSubs*");
inline const QString AllSubAreaText = QStringLiteral("[All]");
inline const QString NoSubAreaName = QStringLiteral("*NoSubs*");
inline const QString NoSubAreaText = QStringLiteral("[Without subarea]");
// The pseudo areas of area choices.
inline const QString NoneAreaText = QStringLiteral("[None]");
inline const QString AllAreaText = QStringLiteral("[All]");

constexpr int SubAreaObjectTypes = 7;

class TSubArea : public TRQObject
{
public:
    TSubArea(const QString &DBName = QString(), TOrgArea *OrgArea = nullptr,
             const QString &GuiName = QString(), bool AsNew = false);
    ~TSubArea() override;
    // Same key, display name, area and status; each object list receives the template's entries.
    static TSubArea *CreateCopy(const TSubArea &Template);

    TOrgArea *Area() const;
    // The connected objects of one class (references; duplicates ignored).
    TRQObjectList &Objects(TRQObjectType Type) { return *FObjects[size_t(Type)]; }
    const TRQObjectList &Objects(TRQObjectType Type) const { return *FObjects[size_t(Type)]; }
    bool NotMember() const { return FNotMember; }
    void SetNotMember(bool Value) { FNotMember = Value; }

    // "<name>   ( <area name> )".
    QString GetDisplayText() const override;
    QString GetLogClassName() const override;

    void BatchAdd(IBatchCallList *Batch) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;
    void BatchModDone(IBatchCall &Call) override;
    void BatchAddDone(IBatchCall &Call) override;
    void BatchDelDone(IBatchCall &Call) override;
    // The second database's delete (CheckOnly: only ask whether it is allowed). True at once without a
    // second database. Raises ERQDatabaseException on a failed call.
    bool DelInXKQDB(bool CheckOnly);
    // As for areas: the failure of the second database's delete after the batch delete.
    QString XKQDeleteError() const { return FXKQDeleteError; }

    // --- Connected objects ---
    TRQObjectList &GetObjects(TRQObjectType Type) { return Objects(Type); }
    // Empties the seven lists and frees the plain objects LoadObjects made.
    void ClearObjects();
    // Connects (disconnects) the object to the sub-area: with a batch, SubareaObjectConnect (ok 5) or
    // SubareaObjectDisconnect (ok 2, 3, 5) whose success changes the list; without, the late-bound
    // ASubAreaObjectConnect (ASubAreaObjectDisconnect), raising ERQDatabaseException on any non-zero
    // result. ClassName: one of the seven server class names, else ERQException "Unknown object class".
    static void ConnectObject(TSubArea *SubArea, TRQObject *Object, TRQObjectType Type,
                              IBatchCallList *Batch);
    static void DisconnectObject(TSubArea *SubArea, TRQObject *Object, TRQObjectType Type,
                                 IBatchCallList *Batch);
    static void ConnectObjectOfClass(TSubArea *SubArea, TRQObject *Object, const QString &ClassName,
                                     IBatchCallList *Batch);
    static void DisconnectObjectOfClass(TSubArea *SubArea, TRQObject *Object, const QString &ClassName,
                                        IBatchCallList *Batch);
    static void ConnectGroup(TSubArea *SubArea, TRQObject *Group, IBatchCallList *Batch);
    static void ConnectSkill(TSubArea *SubArea, TRQObject *Skill, IBatchCallList *Batch);
    static void DisconnectGroup(TSubArea *SubArea, TRQObject *Group, IBatchCallList *Batch);
    static void DisconnectSkill(TSubArea *SubArea, TRQObject *Skill, IBatchCallList *Batch);
    // The objects of the classes in Types connected to this sub-area, as plain objects the sub-area owns
    // (SubareaObjectGet per class; an own bundle without Batch).
    void LoadObjects(const QList<TRQObjectType> &Types, IBatchCallList *Batch = nullptr);

    // Agent access to this sub-area (late-bound application-server calls).
    static void GrantAccess(TSubArea *SubArea, TRQObject *Agent);
    static void RevokeAccess(TSubArea *SubArea, TRQObject *Agent);

    // 4 to 16 characters of 0-9, A-Z, _, a-z.
    static bool ValidDBName(const QString &Name);
    static bool ValidDBName(const QString &Name, QString &Err);
    static bool ValidDBName(const QString &Name, TSyntaxErrorInfo &Err);
    bool CheckDBName(const QString &Name, QString &Err) const override { return ValidDBName(Name, Err); }

private:
    std::array<std::unique_ptr<TRQObjectList>, SubAreaObjectTypes> FObjects;
    TRQObjectList FPlainObjects; // owned: what LoadObjects made
    bool FNotMember = false;
    QString FXKQDeleteError;
};

class TOrgArea : public TRQObject
{
public:
    TOrgArea(const QString &DBName = QString(), const QString &GuiName = QString(), bool AsNew = false);
    ~TOrgArea() override;
    // Same key, display name and status, the whole-area flag, a copy of each member sub-area.
    static TOrgArea *CreateCopy(const TOrgArea &Template);

    // --- Sub-areas ---
    bool AllSubAreas() const { return FAllSubAreas; }
    // Marks the area changed when the flag changes.
    void SetAllSubAreas(bool Value);
    TRQObjectList &SubAreas() { return FSubAreas; }
    const TRQObjectList &SubAreas() const { return FSubAreas; }
    TRQObjectList &ExtraSubAreas() { return FExtraSubAreas; }
    TSubArea *AllSubArea() const { return FAllSubArea.get(); }
    TSubArea *NoSubArea() const { return FNoSubArea.get(); }
    TSubArea *CurrentSubArea() const { return FCurrentSubArea; }
    void SetCurrentSubArea(TSubArea *SubArea) { FCurrentSubArea = SubArea; }
    TSubArea *GetSubArea(int Index) const;

    TSubArea *FindSubArea(const QString &Name) const;
    // A member with that key that is not deleted.
    bool HasSubArea(const QString &Name) const;
    // Null: sets the whole-area flag. Otherwise the area takes the sub-area (it becomes the owner) and
    // marks it new (a deleted one loses its delete mark).
    void AddSubArea(TSubArea *SubArea);
    // A member, else an extra sub-area, else a new extra sub-area (not a member).
    TSubArea *FindOrAddSubArea(const QString &Name, const QString &GuiName);
    // Empties the object lists of every member and extra sub-area; the pseudo sub-areas are left alone.
    // The extra sub-areas stay while the area lives, as lists may refer to them (DropExtra is kept for
    // the callers that mean to drop them).
    void ClearSubAreaObjects(bool DropExtra);

    // --- Connections of objects to sub-areas ---
    // Called per row with the object and the sub-area it is connected to.
    using TSubAreaObjectHandler = std::function<void(TRQObject *Object, TSubArea *SubArea)>;
    // Which objects of Objects (found by key) are connected to which sub-areas of the area
    // (SubareaObjectGet); Objects must live until the batch completed. An own bundle without Batch.
    void LoadSubAreaObjects(TRQObjectList *Objects, TRQObjectType Type, TSubAreaObjectHandler Handler,
                            IBatchCallList *Batch = nullptr);
    // The handler of those rows, also for rows that come another way.
    void SubAreaObjectsLoaded(TRQObjectType Type, const IBatchCall &Call);
    // The agents of the area with their sub-areas (AAgentSubareaGet): the area owns the references it
    // makes (in AllSubArea's agent list).
    void LoadAgents();

    // --- Property items (not owned) ---
    TADSyncItem *ADSyncItem() const { return FADSyncItem; }
    TURLOverride *URLOverride() const { return FURLOverride; }
    TOTokOverride *OTokOverride() const { return FOTokOverride; }
    // Marks the area child-changed when it differs.
    void SetADSyncItem(TADSyncItem *Item);
    // Mark the area changed when they differ (the area then sends its own change too).
    void SetURLOverride(TURLOverride *Item);
    void SetOTokOverride(TOTokOverride *Item);
    // Adds the change call of each attached item that is not saved.
    void BatchSaveProperties(IBatchCallList *Batch);

    QString GetLogClassName() const override;

    // --- Saving: the batch road ---
    void BatchAdd(IBatchCallList *Batch) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;
    // Saved only when its own call and every call of its property items in the batch succeeded.
    void BatchAddDone(IBatchCall &Call) override;
    void BatchModDone(IBatchCall &Call) override;
    void BatchDelDone(IBatchCall &Call) override;
    // Whether every call of the batch owned by this area or one of its items succeeded.
    bool AllOwnCallsSucceeded(const IBatchCallList &Batch) const;
    // --- Saving: the application-server road ---
    void AddToDB() override;
    void ChangeInDB() override;
    void DelInDB() override;
    // The second database's delete of this area; nothing without a second database. Raises
    // ERQDatabaseException on failure.
    void DelInXKQDB();
    // The failure of the second database's delete after a successful batch delete (empty when none):
    // the area is deleted on the server all the same, so this is reported on its own.
    QString XKQDeleteError() const { return FXKQDeleteError; }

    // Agent access to a whole area (late-bound application-server calls; a revoke answered 6 is done).
    static void GrantAccess(TOrgArea *Area, TRQObject *Agent);
    static void RevokeAccess(TOrgArea *Area, TRQObject *Agent);

    // Exactly three characters a-z.
    static bool ValidDBName(const QString &Name);
    static bool ValidDBName(const QString &Name, QString &Err);
    static bool ValidDBName(const QString &Name, TSyntaxErrorInfo &Err);
    bool CheckDBName(const QString &Name, QString &Err) const override { return ValidDBName(Name, Err); }
    static QString DBNameChars();

private:
    void CheckXKQForDelete(const QString &What) const;
    bool HasUnsavedProperties(bool OnlyADSync) const;
    void SavePropertiesDirect();

    struct TLoadingSlot
    {
        TRQObjectList *Objects = nullptr;
        TSubAreaObjectHandler Handler;
    };
    std::array<TLoadingSlot, SubAreaObjectTypes> FLoading;
    TRQObjectList FLoadedAgents; // owned: the references LoadAgents made

    bool FAllSubAreas = false;
    TRQObjectList FSubAreas;
    TRQObjectList FExtraSubAreas;
    std::unique_ptr<TSubArea> FAllSubArea;
    std::unique_ptr<TSubArea> FNoSubArea;
    TSubArea *FCurrentSubArea = nullptr;
    TADSyncItem *FADSyncItem = nullptr;
    TURLOverride *FURLOverride = nullptr;
    TOTokOverride *FOTokOverride = nullptr;
    QString FXKQDeleteError;
};

// A pseudo area of the session ("[None]" for system-wide objects, "[All]"): empty key name, covering
// all its sub-areas, saved. The caller owns it.
TOrgArea *CreatePseudoArea(const QString &Text);

class TOrgAreaList : public TRQObjectList
{
public:
    TOrgAreaList() = default;

    TOrgArea *GetItem(int Index) const;
    TOrgArea *FindArea(const QString &Name) const;
    // Every area of Other is here by key and either whole-area here, or limited in Other with all its
    // sub-area keys among this copy's sub-areas. An empty Other is covered.
    bool Covers(const TOrgAreaList &Other) const;

    // Another area's directory-sync item than Item holds Name (exact).
    bool ADSyncNameInUse(const QString &Name, const TADSyncItem *Item) const;
    bool ADSyncNameInUse(const TADSyncItem *Item) const;
    // Another area than Area has a URL item holding Name (exact).
    bool URLCompanyNameInUse(const QString &Name, const TOrgArea *Area) const;
    bool URLCompanyNameInUse(const TURLOverride *Item) const;
};
