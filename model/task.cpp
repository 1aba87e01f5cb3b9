#include "task.h"

#include "base/batchcall.h"
#include "base/constants.h"
#include "base/exceptions.h"
#include "callrows.h"
#include "modelsession.h"
#include "orgarea.h"

namespace {

const TCharSet &DescChars()
{
    static const TCharSet set({{32, 126}, {161, 255}});
    return set;
}

QString TaskText(const TTask *Task)
{
    return QStringLiteral("%1 (%2)").arg(Task->GuiName(), Task->DBName());
}

} // namespace

// ---- TTask -----------------------------------------------------------------------------------------

TTask::TTask(const QString &ErrandId, const QString &ErrandDesc, TOrgArea *OrgArea, TTaskList *TaskList,
             int DataStorageDays, int MediaStorageDays, bool AsNew)
    : TRQObject(QString(), ErrandId, OrgArea, ErrandDesc, AsNew), FTaskList(TaskList),
      FDataStorageDays(DataStorageDays), FMediaStorageDays(MediaStorageDays),
      FLoadedDataStorageDays(DataStorageDays), FLoadedMediaStorageDays(MediaStorageDays)
{
}

TTask::~TTask()
{
    for (TRQObject *o : FSubAreas.Objects())
        static_cast<TSubArea *>(o)->Objects(otTask).Remove(this);
    FSubAreas.Clear();
}

TTask *TTask::CreateTask(const QString &ErrandId, const QString &ErrandDesc, TOrgArea *OrgArea,
                         TTaskList *TaskList, int DataStorageDays, int MediaStorageDays, bool AsNew) const
{
    return new TTask(ErrandId, ErrandDesc, OrgArea, TaskList, DataStorageDays, MediaStorageDays, AsNew);
}

TOrgArea *TTask::Area() const
{
    return static_cast<TOrgArea *>(OrgArea());
}

void TTask::SetDataStorageDays(int Days)
{
    if (Days == FDataStorageDays)
        return;
    FDataStorageDays = Days;
    SetChanged();
}

void TTask::SetMediaStorageDays(int Days)
{
    if (Days == FMediaStorageDays)
        return;
    FMediaStorageDays = Days;
    SetChanged();
}

QList<TRQObject *> TTask::LoadedSubAreas() const
{
    QList<TRQObject *> loaded;
    for (const TRelationEntry &e : FSubAreas.Entries())
        if (!e.IsNew())
            loaded << e.Object;
    return loaded;
}

void TTask::AddLoadedSubArea(TSubArea *SubArea)
{
    if (SubArea)
        FSubAreas.AddSaved(SubArea);
}

void TTask::SetSubAreas(const QList<TRQObject *> &NewSubAreas)
{
    const QList<TRQObject *> current = FSubAreas.Objects();
    QList<TRQObject *> added, removed;
    for (TRQObject *o : NewSubAreas)
        if (!current.contains(o) && !added.contains(o))
            added << o;
    for (TRQObject *o : current)
        if (!NewSubAreas.contains(o))
            removed << o;
    if (added.isEmpty() && removed.isEmpty())
        return;
    FSubAreas.SetObjects(NewSubAreas);
    SetChildChanged(nullptr);
    for (TRQObject *o : removed)
        static_cast<TSubArea *>(o)->Objects(otTask).Remove(this);
    for (TRQObject *o : added)
        static_cast<TSubArea *>(o)->Objects(otTask).Add(this);
}

void TTask::SaveSubAreasToDB()
{
    if (FSubAreas.IsSaved())
        return;
    bool changed = false;
    QList<const TRQObject *> dropped;
    ModelSession().BeginTransaction();
    try {
        const QList<TRelationEntry> entries = FSubAreas.Entries();
        for (const TRelationEntry &e : entries) {
            if (!e.IsNew() && !e.IsDeleted())
                continue;
            auto *sub = static_cast<TSubArea *>(e.Object);
            try {
                if (e.IsNew())
                    TSubArea::ConnectObject(sub, this, otTask, nullptr);
                else
                    TSubArea::DisconnectObject(sub, this, otTask, nullptr);
                changed = true;
            } catch (const ERQDatabaseException &ex) {
                if (ex.ErrorCode() == 2)
                    dropped << sub; // the connection is gone; the shared sub-area stays as it is
                else if (ex.ErrorCode() != 5)
                    throw;
            }
        }
        ModelSession().CommitTransaction();
    } catch (...) {
        ModelSession().RollbackTransaction();
        throw;
    }
    if (changed)
        ModelSession().AddAdminLog(this, OrgName(), false, GetLogName(), GetLogGuiDescription(),
                                   QStringLiteral("modify"), QStringLiteral("Sub area list"),
                                   GetLogClassName());
    for (const TRQObject *o : dropped) {
        if (const TRelationEntry *e = FSubAreas.Find(o); e && e->IsNew())
            static_cast<TSubArea *>(const_cast<TRQObject *>(o))->Objects(otTask).Remove(this);
        FSubAreas.Drop(o);
    }
    FSubAreas.SettleAll();
}

void TTask::AddCall(IBatchCallList *Batch, const QString &Proc, bool Full)
{
    QVariantList params{QStringLiteral("orgarea_name"), OrgName(), QStringLiteral("errand_id"), DBName()};
    if (Full)
        params << QStringLiteral("errand_desc") << GuiName() << QStringLiteral("vdr_data_storage_days")
               << FDataStorageDays << QStringLiteral("vdr_media_storage_days") << FMediaStorageDays;
    Batch->AddCall(Proc, params, QString(), 0, {}, this);
}

void TTask::BatchAdd(IBatchCallList *Batch)
{
    AddCall(Batch, QStringLiteral("ErrandAdd"), true);
}

void TTask::BatchMod(IBatchCallList *Batch)
{
    AddCall(Batch, QStringLiteral("ErrandChange"), true);
}

void TTask::BatchDel(IBatchCallList *Batch)
{
    AddCall(Batch, QStringLiteral("RemoveErrand"), false);
}

void TTask::SaveDone(IBatchCall &Call)
{
    if (!Call.Succeeded())
        return; // status unchanged, no log, no sub-area touched
    ModelSession().LogObjectChange(this, QString());
    FLoadedDataStorageDays = FDataStorageDays;
    FLoadedMediaStorageDays = FMediaStorageDays;
    QString failure;
    try {
        SaveSubAreasToDB();
    } catch (const std::exception &e) {
        failure = GetExceptionMessage(e);
    }
    TRQObject::BatchModDone(Call);
    if (!failure.isEmpty()) {
        SetChildChanged(nullptr); // the next save sends the sub-areas again
        if (FTaskList)
            FTaskList->AddSubAreaFailure(this, failure);
    }
}

void TTask::BatchAddDone(IBatchCall &Call)
{
    SaveDone(Call);
}

void TTask::BatchModDone(IBatchCall &Call)
{
    SaveDone(Call);
}

void TTask::BatchDelDone(IBatchCall &Call)
{
    if (Call.Succeeded())
        ModelSession().LogObjectChange(this, QString());
    TRQObject::BatchDelDone(Call);
}

bool TTask::ValidDBName(const QString &Name, TSyntaxErrorInfo &Err)
{
    return ValidateText(Name, Err, 1, CodePageLatin1, KeyNameChars(), false, 3);
}

bool TTask::ValidGuiName(const QString &Name, TSyntaxErrorInfo &Err)
{
    if (!ValidateText(Name, Err, 1, CodePageLatin1, DescChars(), false, 16))
        return false;
    if (!Name.isEmpty() && Name.at(0).isSpace()) {
        qsizetype run = 0;
        while (run < Name.size() && Name.at(run).isSpace())
            ++run;
        Err.Msg = QStringLiteral("Initial spaces are not allowed");
        Err.Index = 1;
        Err.Count = qint32(run);
        return false;
    }
    return true;
}

// ---- TTaskList -------------------------------------------------------------------------------------

TTaskList::TTaskList()
{
    SetOwnsObjects(true);
}

void TTaskList::LoadFromDB(TOrgArea *OrgArea, IBatchCallList *Batch)
{
    FEntranceList = nullptr;
    FOrgArea = OrgArea;
    FreeObjects();
    TCallerOrOwnBatch batch(Batch, QStringLiteral("TTaskList"), QStringLiteral("LoadFromDB"));
    batch->AddCall(
        QStringLiteral("GetAllErrands"),
        {QStringLiteral("orgarea_name"), OrgArea ? OrgArea->DBName() : QString()}, QString(),
        BatchCallOptionOwnFailure, [this](IBatchCall &Call) { ReadErrands(Call); }, nullptr);
    if (OrgArea)
        OrgArea->LoadSubAreaObjects(
            this, otTask, [this](TRQObject *Task, TSubArea *SubArea) { AddLoadedSubArea(Task, SubArea); },
            batch.Get());
    batch.Run();
}

void TTaskList::ReadErrands(IBatchCall &Call)
{
    if (Call.ResultCode() != 0)
        return;
    const TRowSet rows = TRowSet::FromCall(Call);
    if (!rows.HasRows())
        return;
    const int id = rows.Column(QStringLiteral("errand_id"));
    const int desc = rows.Column(QStringLiteral("errand_desc"));
    const int data = rows.Column(QStringLiteral("vdr_data_storage_days"));
    const int media = rows.Column(QStringLiteral("vdr_media_storage_days"));
    for (int r = 0; r < rows.RowCount(); ++r)
        Add(new TTask(rows.Str(r, id), rows.Str(r, desc), FOrgArea, this, int(rows.Int(r, data)),
                      int(rows.Int(r, media)), false));
    SetAllSaved();
    SetAllOwner(Owner());
}

void TTaskList::AddLoadedSubArea(TRQObject *Task, TSubArea *SubArea)
{
    if (auto *task = dynamic_cast<TTask *>(Task))
        task->AddLoadedSubArea(SubArea);
}

void TTaskList::LinkSubAreas()
{
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->SetSubAreas();
}

void TTaskList::AddSubAreaFailure(TTask *Task, const QString &Text)
{
    if (FCollecting) {
        FCollecting->append({Text, Task});
        return;
    }
    FSubAreaFailures << QStringLiteral("%1 - %2").arg(TaskText(Task), Text);
}

void TTaskList::SaveAllCollecting(TSaveFailures &Failures)
{
    TSaveFailures subAreas;
    FCollecting = &subAreas;
    try {
        SaveAllInBatch(false, &Failures);
    } catch (...) {
        FCollecting = nullptr;
        throw;
    }
    FCollecting = nullptr;
    Failures += subAreas;
}

void TTaskList::SaveAll2DB(bool MarkAsSaved)
{
    Q_UNUSED(MarkAsSaved);
    FSubAreaFailures.clear();
    SaveAllChecked(false);
    if (!FSubAreaFailures.isEmpty()) {
        const QString message = FSubAreaFailures.join(QStringLiteral("\r\n"));
        FSubAreaFailures.clear();
        throw ERQException(QStringLiteral("TTaskList"), QStringLiteral("SaveAll2DB"), message);
    }
}
