// Wrap-up after an e-mail or an incoming call with a task type: the area's default and, per task type,
// the default or a setting of its own. Read through a named request of the application server, written
// through its late-bound methods in one application-server transaction.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"
#include "model/task.h"

#include <memory>

class TOrgArea;

// The kinds of wrap-up.
enum TWrapupKind : quint8 {
    wkNotSet = 0,        // a task type uses the default; the default: none stored
    wkNone = 1,          // no wrap-up
    wkUnlimited = 2,     // unlimited wrap-up
    wkLimited = 3,       // limited, no extensions
    wkCountedExtensions = 4, // limited, a fixed number of extensions
    wkUnlimitedExtensions = 5 // limited, unlimited extensions
};

// The server's three numbers of a wrap-up.
struct TWrapupValues
{
    int WrapupTime = 0;
    int Extensions = 0;
    int ExtensionTime = 0;
};

class TWrapup : public TRQObject
{
public:
    // A copy of its task type (key, display name, area, state), owned by it. IsDefault: the area's default.
    TWrapup(TRQObject *Task, bool IsDefault);

    QString ClassName() const override { return QStringLiteral("TWrapup"); }
    QString GetLogClassName() const override { return QStringLiteral("wrapupTime"); }
    QString GetCategory() const override;
    QString GetLogName() const override;
    QString GetLogGuiDescription() const override;

    int Kind() const { return FKind; }
    int WrapupTime() const { return FWrapupTime; }
    int Extensions() const { return FExtensions; }
    int ExtensionTime() const { return FExtensionTime; }
    bool IsDefault() const { return FIsDefault; }
    // Each marks the wrap-up changed only when the value differs (see the kind's state rules); the three
    // quantities store values below 1 as 1 and are taken only where the kind uses them.
    void SetKind(int Kind);
    void SetWrapupTime(int Seconds);
    void SetExtensionTime(int Seconds);
    void SetExtensions(int Count);

    // A server row: the kind and the values it encodes; the wrap-up is saved afterwards.
    void ReadValues(const TWrapupValues &Values);
    // What the server is sent for the current kind, each positive quantity at least 1.
    TWrapupValues ServerValues() const;

    // AClientConfigWrapupAdd / Change (kinds 1 to 5) and Del (kind 0).
    void AddToDB() override;
    void ChangeInDB() override;
    void DelInDB() override;

private:
    void Send(const QString &Method, const QString &Operation);

    bool FIsDefault = false;
    int FKind = wkNotSet;
    int FWrapupTime = 1;
    int FExtensions = 1;
    int FExtensionTime = 1;
};

// A task type with its wrap-up.
class TWrapupTask : public TTask
{
public:
    TWrapupTask(const QString &ErrandId, const QString &ErrandDesc, TOrgArea *OrgArea, int DataStorageDays,
                int MediaStorageDays, bool AsNew, bool IsDefault = false);
    ~TWrapupTask() override;

    TWrapup *Wrapup() const { return FWrapup.get(); }
    bool UsesDefault() const { return FWrapup->Kind() == wkNotSet; }

    // Saving a changed task type saves its wrap-up; one whose wrap-up is already saved has nothing left to
    // send and is simply marked saved.
    void ChangeInDB() override;
    void AddToDB() override { ChangeInDB(); }
    void DelInDB() override {}

    // Key: one or more digits. Display name: 1 to 16 characters (trimmed) of codes 32-126 and 161-255,
    // not beginning with white space.
    static bool ValidDBName(const QString &Name, TSyntaxErrorInfo &Err);
    static bool ValidGuiName(const QString &Name, TSyntaxErrorInfo &Err);
    bool CheckDBName(const QString &Name, QString &Err) const override;
    bool CheckGuiName(const QString &Name, QString &Err) const override;

private:
    std::unique_ptr<TWrapup> FWrapup;
};

// Task types with wrap-up.
class TWrapupErrandList : public TRQObjectList
{
public:
    TWrapupErrandList();
    TWrapupTask *GetItem(int Index) const { return static_cast<TWrapupTask *>(GetRQObject(Index)); }
    TOrgArea *OrgArea() const { return FOrgArea; }

protected:
    // GetAllErrands once through the REST client: a saved task type per row.
    void LoadErrands(TOrgArea *OrgArea);
    TOrgArea *FOrgArea = nullptr;
};

class TErrandWrapupList : public TWrapupErrandList
{
public:
    // Empty, with a default without area.
    TErrandWrapupList();
    ~TErrandWrapupList() override;
    // The area's task types, their own settings and the default (AClientConfigWrapupGet).
    static std::unique_ptr<TErrandWrapupList> CreateFromDB(TOrgArea *OrgArea);

    TWrapupTask *Default() const { return FDefault.get(); }
    TWrapup *DefaultWrapup() const { return FDefault->Wrapup(); }
    // The default or any task type unsaved.
    bool Modified() const;
    // The default, then every task type in list order, in one application-server transaction (a failure
    // rolls back and raises again); all saved afterwards.
    void SaveAll();

private:
    std::unique_ptr<TWrapupTask> FDefault;
};
