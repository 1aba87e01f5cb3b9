// How long the interaction view keeps the interactions of an organisation area: which kinds of
// interaction are stored at all, for how many days their data and their media stay, and the exceptions
// of task types and storage classes with storage times of their own.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TNamedParamList;
class TOrgArea;
class TSystemParam;
class TTask;
class TTaskList;
class TIVStorageClassList;

// The area's rules: seven "store" switches, the data and media days, and the area's task types with
// their storage days (-1: the area's rule applies).
class TIVStorageRules : public TRQObject
{
public:
    // The seven store switches by index, then the data days and the media days.
    static const QStringList &ParamNames();
    static constexpr int StoreCount = 7;

    explicit TIVStorageRules(TOrgArea *Area);
    ~TIVStorageRules() override;

    QString ClassName() const override { return QStringLiteral("TIVStorageRules"); }
    QString GetCategory() const override { return QStringLiteral("Storage rules"); }
    QString GetLogClassName() const override { return QStringLiteral("interactionView"); }
    QString GetLogName() const override { return OrgName(); }

    // Another area: the parameters move to it (to be read again) and the task types are freed.
    void SetOrgArea(TRQObject *Area) override;
    // The reads of the parameters not yet read and of the area's task types, added to Batch.
    void LoadInto(IBatchCallList *Batch);
    // After the reads ran: parameters the server does not have count as read (empty), and the rules
    // are saved.
    void LoadDone();

    TTaskList &Tasks() const { return *FTasks; }
    TSystemParam *Param(int Index) const;
    bool Store(int Index) const;
    void SetStore(int Index, bool On);
    // The time parameters as whole days (a text that is not a number reads 0).
    int DataDays() const;
    int MediaDays() const;
    int StoredDataDays() const { return FStoredDataDays; }
    int StoredMediaDays() const { return FStoredMediaDays; }
    void SetDataDays(int Days);
    void SetMediaDays(int Days);
    // A parameter or a task type is not saved.
    bool HasChanges() const;

    // Prepares the unsaved task types (a deleted one gets -1 for both days; each is written as a
    // change), then adds the changed parameters (ParamSet), the changed task types (ErrandChange) and
    // the administration-log entry. Without a batch: SaveAllToDB without classes.
    void BatchSaveToDB(IBatchCallList *Batch) override;
    // One transaction: the rules' calls, then those of every unsaved class of Classes (may be null).
    // A failure puts the prepared task types back as they were and raises; every object keeps its state.
    void SaveAllToDB(TIVStorageClassList *Classes);
    void SetSaved() override;

private:
    struct TPrepared;
    std::vector<TPrepared> PrepareTasks();
    static void RestoreTasks(const std::vector<TPrepared> &Prepared);
    void AddSaveCalls(IBatchCallList *Batch);
    void SetDaysParam(int Index, int Days);
    int ParamDays(int Index) const;
    void MarkStored();

    std::unique_ptr<TNamedParamList> FParams;
    std::unique_ptr<TTaskList> FTasks;
    int FStoredDataDays = 0;
    int FStoredMediaDays = 0;
};

// A storage class of an area with its own data and media days.
class TIVStorageClass : public TRQObject
{
public:
    TIVStorageClass(const QString &Name = QString(), TOrgArea *Area = nullptr, const QString &GuiName = QString(),
                    int DataDays = 0, int MediaDays = 0, bool AsNew = true);

    QString ClassName() const override { return QStringLiteral("TIVStorageClass"); }
    QString GetCategory() const override { return QStringLiteral("Storage class"); }
    QString GetLogClassName() const override { return QStringLiteral("interactionView"); }

    int DataDays() const { return FDataDays; }
    int MediaDays() const { return FMediaDays; }
    int StoredDataDays() const { return FStoredDataDays; }
    int StoredMediaDays() const { return FStoredMediaDays; }
    void SetDataDays(int Days);
    void SetMediaDays(int Days);

    // Short name: 1 to 30 characters of 0-9, A-Z, _, a-z.
    static bool ValidDBName(const QString &Name);
    static bool ValidDBName(const QString &Name, QString &Err);
    static bool ValidDBName(const QString &Name, TSyntaxErrorInfo &Err);
    bool CheckDBName(const QString &Name, QString &Err) const override { return ValidDBName(Name, Err); }

    void BatchAdd(IBatchCallList *Batch) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;
    void BatchAddDone(IBatchCall &Call) override;
    void BatchModDone(IBatchCall &Call) override;
    void BatchDelDone(IBatchCall &Call) override;

private:
    void AddWriteCall(IBatchCallList *Batch, const QString &Proc);
    void Stored(IBatchCall &Call);

    int FDataDays = 0;
    int FMediaDays = 0;
    int FStoredDataDays = 0;
    int FStoredMediaDays = 0;
};

class TIVStorageClassList : public TRQObjectList
{
public:
    TIVStorageClassList();
    ~TIVStorageClassList() override;
    TIVStorageClassList(const TIVStorageClassList &) = delete;
    TIVStorageClassList &operator=(const TIVStorageClassList &) = delete;

    TOrgArea *OrgArea() const { return FOrgArea; }
    TIVStorageClass *GetItem(int Index) const { return static_cast<TIVStorageClass *>(GetRQObject(Index)); }
    // Frees the classes, then IVStorageClassGet of the area in Batch, or in a bundle of its own run at
    // once (raising on failure).
    void LoadFromDB(TOrgArea *Area, IBatchCallList *Batch = nullptr);
    // The class (other than Except) with this short name, or with this display name.
    TIVStorageClass *FindName(const QString &Name, const TRQObject *Except) const;
    TIVStorageClass *FindGuiName(const QString &GuiName, const TRQObject *Except) const;

private:
    void ReadClasses(IBatchCall &Call);
    TOrgArea *FOrgArea = nullptr;
};
