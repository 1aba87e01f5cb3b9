// The connection to a unified-communications (UC) system: which UC system
// type is used and whether the JQW option is on, the types the server knows,
// and per organisation area the directories with their access credentials,
// the main directory, the directory of each entrance and which directory
// fields are searchable and which are shown in which order.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QString>
#include <QStringList>

#include <memory>

class IBatchCall;
class IBatchCallList;
class TUcConfig;
class TUcSubConfig;

// A UC system type.
class TCASType : public TRQObject
{
public:
    TCASType(const QString &Key = QString(), const QString &DisplayName = QString(),
             int MultiDirectoryConfigType = 0);
    QString ClassName() const override { return QStringLiteral("TCASType"); }
    int MultiDirectoryConfigType() const { return FMultiDirectoryConfigType; }
    // The key's place among "none", "ad", "ocs", "tolvik", "zqf", "vandro", "Lync" (exact); 0 when absent.
    int KnownIndex() const { return FKnownIndex; }
    static int KnownIndexOf(const QString &Key);

private:
    int FMultiDirectoryConfigType;
    int FKnownIndex;
};

// Every UC system type (owned).
class TCASList : public TRQObjectList
{
public:
    TCASList();
    QString ClassName() const override { return QStringLiteral("TCASList"); }
    TCASType *GetItem(int Index) const { return static_cast<TCASType *>(GetRQObject(Index)); }
    TCASType *FindType(const QString &Key) const;
    // CasTypeGetAll2; without a batch one of its own in "v1/batch".
    void LoadFromDB(IBatchCallList *Batch = nullptr);
    void ReadRows(IBatchCall &Call);
};

// One directory field: key name the catalogue's name of its index.
class TDirField : public TRQObject
{
public:
    TDirField(int Index = 0, const QString &DisplayName = QString());
    QString ClassName() const override { return QStringLiteral("TDirField"); }
    int Index() const { return FIndex; }

private:
    int FIndex;
};

// An ordered list of fields (not owned: they belong to the catalogue) with a saved flag that every change
// of its entries outside an update bracket clears.
class TDirFields : public TRQObjectList
{
public:
    explicit TDirFields(bool Owning = false);
    ~TDirFields() override;
    QString ClassName() const override { return QStringLiteral("TDirFields"); }
    TDirField *GetItem(int Index) const { return static_cast<TDirField *>(GetRQObject(Index)); }
    bool IsSaved() const override { return FSaved; }
    void SetSavedFlag(bool Flag) { FSaved = Flag; }
    // Changes inside the bracket keep the flag.
    void BeginUpdate() { ++FUpdating; }
    void EndUpdate() { --FUpdating; }
    // The owner told of changes (besides the flag).
    void SetWatcher(TRQObject *Owner);
    // The field names joined with "~", in order.
    QString FieldList() const;
    // The list made these fields, in this order: a change (also to no field at all) marks it unsaved.
    void Replace(const TRQObjectList &Fields);

private:
    class TWatch;
    friend class TWatch;
    void Touched();
    std::unique_ptr<TWatch> FWatch;
    TRQObject *FNotify = nullptr;
    bool FSaved = true;
    int FUpdating = 0;
};

// A directory of the UC system. The plain password is never kept: the password field holds its stored form.
class TDirectory : public TRQObject
{
public:
    TDirectory(const QString &Key = QString(), const QString &DisplayName = QString(),
               const QString &AccessId = QString(), bool LocalNumberPlan = false,
               TRQObject *OrgArea = nullptr, TRQObject *Owner = nullptr);
    QString ClassName() const override { return QStringLiteral("TDirectory"); }
    // 1 to 16 characters of ".", 0-9, A-Z, _, a-z.
    static bool ValidDBName(const QString &Name);
    static bool ValidDBName(const QString &Name, QString &Err);
    static bool ValidDBName(const QString &Name, TSyntaxErrorInfo &Err);
    bool CheckDBName(const QString &Name, QString &Err) const override { return ValidDBName(Name, Err); }
    bool IsMain() const { return DBName() == QLatin1String("main"); }
    QString AccessId() const { return Value(); }
    QString AccessPassword() const { return FAccessPassword; }
    QString AccessPasswordKey() const { return FAccessPasswordKey; }
    QString DirectoryId() const { return FDirectoryId; }
    bool LocalNumberPlan() const { return FLocalNumberPlan; }
    // Stores the password's protected form (empty for an empty text) and marks the directory changed.
    void SetAccessPassword(const QString &Plain);
    // The stored forms as read from the server.
    void SetStoredPassword(const QString &Password, const QString &Key);
    void SetDirectoryId(const QString &Id);
    void SetLocalNumberPlan(bool Flag);
    // The configuration that owns the directory's sub-configuration uses JQW.
    bool ConfigUsesJQW() const;

    void BatchAdd(IBatchCallList *Batch) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;

private:
    QVariantList CredentialParams() const;
    QString FAccessPassword;
    QString FAccessPasswordKey;
    QString FDirectoryId;
    bool FLocalNumberPlan;
};

// The directories of a sub-configuration (owned).
class TDirectoryList : public TRQObjectList
{
public:
    explicit TDirectoryList(TRQObject *Owner = nullptr);
    QString ClassName() const override { return QStringLiteral("TDirectoryList"); }
    TDirectory *GetItem(int Index) const { return static_cast<TDirectory *>(GetRQObject(Index)); }
    TDirectory *GetItem(const QString &Key) const { return static_cast<TDirectory *>(GetByDBName(Key)); }
};

// The directory one entrance uses.
class TEntranceDir : public TRQObject
{
public:
    TEntranceDir(const QString &EntranceDesc = QString(), TDirectory *Directory = nullptr);
    QString ClassName() const override { return QStringLiteral("TEntranceDir"); }
    TDirectory *Directory() const { return FDirectory; }
    // When different: stores it, the value becomes its key name (empty for none), the entry changed.
    void SetDirectory(TDirectory *Directory);
    // Only a changed entry writes (UcDirectoryEntranceChange2).
    void BatchMod(IBatchCallList *Batch) override;

private:
    TDirectory *FDirectory;
};

class TEntranceDirList : public TRQObjectList
{
public:
    TEntranceDirList();
    QString ClassName() const override { return QStringLiteral("TEntranceDirList"); }
    TEntranceDir *GetItem(int Index) const { return static_cast<TEntranceDir *>(GetRQObject(Index)); }
};

// The directories, entrance assignments and field lists of the area being edited; each read on first use.
class TUcSubConfig : public TRQObject
{
public:
    explicit TUcSubConfig(TUcConfig *Config);
    ~TUcSubConfig() override;
    QString ClassName() const override { return QStringLiteral("TUcSubConfig"); }
    TUcConfig *Config() const { return FConfig; }
    // Null when the server has none.
    TDirectory *GetMainDirectory();
    TDirectoryList *GetDirectories();
    TEntranceDirList *GetEntranceDirs();
    // Null without an area.
    TDirFields *GetSearchableFields();
    TDirFields *GetVisibleFields();
    void SaveSearchableFields(IBatchCallList *Batch);
    void SaveVisibleFields(IBatchCallList *Batch);
    // A different area frees the directories, entrance assignments and field lists (the main directory
    // stays).
    void SetOrgArea(TRQObject *Area) override;
    void SetSaved() override;
    void BatchMod(IBatchCallList *Batch) override;
    // Deleted directories taken out and freed (after the save's batch ran).
    void DropRemovedDirectories();

private:
    void LoadMainDirectory();
    TDirectory *DirectoryFromRow(const class TRowSet &Rows, int Row, TRQObject *Area);
    TDirFields *LoadFields(bool Visible);
    void SaveFields(IBatchCallList *Batch, TDirFields *Fields, const QString &ProcName);
    QString MainDirectoryName();

    TUcConfig *FConfig;
    bool FMainRead = false;
    std::unique_ptr<TDirectory> FMain;
    std::unique_ptr<TDirectoryList> FDirectories;
    std::unique_ptr<TEntranceDirList> FEntranceDirs;
    std::unique_ptr<TDirFields> FSearchable;
    std::unique_ptr<TDirFields> FVisible;
};

// The UC configuration of the system.
class TUcConfig : public TRQObject
{
public:
    explicit TUcConfig(bool Multitenant = false);
    ~TUcConfig() override;
    QString ClassName() const override { return QStringLiteral("TUcConfig"); }
    bool Multitenant() const { return FMultitenant; }
    // UcConfigGet2; without a batch one of its own in "v1/batch". The type is looked up once the batch ran
    // (no request from inside the call's handler).
    void LoadFromDB(IBatchCallList *Batch = nullptr);
    void ReadConfig(IBatchCall &Call);
    TCASList *GetCASList();
    TCASType *SystemType();
    bool JQW() const { return FJQW; }
    // JQW on, a type set and its known index 5.
    bool UseJQW();
    // Nothing when the value is UseJQW's answer; else JQW takes it, the configuration is changed and every
    // directory's stored password is cleared.
    void SetUseJQW(bool Value);
    void SetSystemType(TCASType *Type);
    // Null without a system type.
    TUcSubConfig *GetSubConfig();
    TDirFields *GetDirFields();

    // One "v2/transaction" batch of the configuration's calls; then everything saved.
    void SaveToDB(bool Reset) override;
    void BatchMod(IBatchCallList *Batch) override;
    void SetSaved() override;

private:
    void ResolveType();
    bool FMultitenant;
    bool FJQW = false;
    TCASType *FSystemType = nullptr;
    QString FPendingType;
    bool FTypePending = false;
    std::unique_ptr<TCASList> FCASList;
    std::unique_ptr<TUcSubConfig> FSubConfig;
    std::unique_ptr<TDirFields> FDirFields;
};
