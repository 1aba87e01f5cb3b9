/*
 * Keeps the storage rules of an organisation area: a fixed set of system parameters holding on/off
 * switches and two day counts, the day counts of its task types, and a separate list of named
 * storage classes. Loading goes through a batch: LoadInto adds the reads, and LoadDone has to
 * follow once they have run, so that the result counts as unchanged. Setters change only the
 * objects in memory and mark them. SaveAllToDB then writes parameters, task types and optionally
 * the classes in one transaction, and puts the task types back if that throws.
 */
#include "ivstorage.h"

#include "base/exceptions.h"
#include "connection/batchcalls.h"
#include "model/callrows.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "model/sysparams.h"
#include "model/task.h"

namespace {

constexpr int IvsDataIndex = TIVStorageRules::StoreCount;
constexpr int IvsMediaIndex = TIVStorageRules::StoreCount + 1;

} // namespace

// A prepared task type as it was, to put back when the save fails.
struct TIVStorageRules::TPrepared
{
    // Not owned. The task must stay alive until RestoreTasks has run.
    TTask *Task;
    TStatus Status;
    int DataDays;
    int MediaDays;
};

// ---- TIVStorageRules -----------------------------------------------------------------------------------

const QStringList &TIVStorageRules::ParamNames()
{
    // The position is the index used by Param, Store and SetStore. The switches come first and the
    // two day counts last, data before media, matching IvsDataIndex and IvsMediaIndex, so a new
    // switch goes before the day counts and StoreCount must grow with it.
    static const QStringList names{
        QStringLiteral("ivStoreIvr"),         QStringLiteral("ivStoreCallback"),
        QStringLiteral("ivStoreCampaign"),    QStringLiteral("ivStoreInboundOutbound"),
        QStringLiteral("ivStoreChat"),        QStringLiteral("ivStoreEmailserver"),
        QStringLiteral("ivStoreSms"),         QStringLiteral("ivStorageTimeInteraction"),
        QStringLiteral("ivStorageTimeMedia")};
    return names;
}

TIVStorageRules::TIVStorageRules(TOrgArea *Area)
    : TRQObject(QString(), QStringLiteral("interactionView"), Area, QString(), true),
      FParams(std::make_unique<TNamedParamList>()), FTasks(std::make_unique<TTaskList>())
{
    FParams->SetOwner(this);
    FParams->SetOwnsObjects(true);
    FTasks->SetOwner(this);
    // Added in the order of ParamNames, since Param looks entries up by position and not by name.
    for (const QString &name : ParamNames())
        FParams->Add(name, Area);
}

TIVStorageRules::~TIVStorageRules()
{
    FTasks->FreeObjects();
    FParams->FreeObjects();
}

void TIVStorageRules::SetOrgArea(TRQObject *Area)
{
    // Setting the same area again keeps loaded and edited values.
    if (Area == OrgArea())
        return;
    TRQObject::SetOrgArea(Area);
    for (int i = 0; i < FParams->Count(); ++i) {
        TSystemParam *p = FParams->GetItem(i);
        p->SetOrgArea(Area);
        p->SetValue(QString());
        p->SetNew(); // read again for the new area
    }
    // The task types belong to the previous area; LoadInto reads those of the new one.
    FTasks->FreeObjects();
}

void TIVStorageRules::LoadInto(IBatchCallList *Batch)
{
    FParams->LoadFromDB(Batch);
    // The cast is unchecked, so the area given to SetOrgArea must be a TOrgArea or null.
    FTasks->LoadFromDB(static_cast<TOrgArea *>(OrgArea()), Batch);
}

void TIVStorageRules::LoadDone()
{
    // A parameter the load did not fill is still new. Without this step HasChanges would report a
    // change directly after loading.
    for (int i = 0; i < FParams->Count(); ++i)
        if (FParams->GetItem(i)->IsNew())
            FParams->GetItem(i)->SetSaved();
    SetSaved();
}

TSystemParam *TIVStorageRules::Param(int Index) const
{
    return FParams->GetItem(Index);
}

bool TIVStorageRules::Store(int Index) const
{
    // Any text other than exactly 1 counts as off, including an empty value.
    return Param(Index)->Value() == QLatin1String("1");
}

void TIVStorageRules::SetStore(int Index, bool On)
{
    TSystemParam *p = Param(Index);
    const QString text = On ? QStringLiteral("1") : QStringLiteral("0");
    // The texts are compared, not the on/off meaning: switching off a parameter whose value is
    // empty stores 0 and counts as a change, although Store returned false before as well.
    if (p->Value() == text)
        return;
    p->SetValue(text);
    SetChanged();
}

int TIVStorageRules::ParamDays(int Index) const
{
    bool ok = false;
    // Read as a decimal number and cut to whole days: " 30.9 " gives 30, while an empty or
    // unreadable value gives 0.
    const double days = Param(Index)->Value().trimmed().toDouble(&ok);
    return ok ? int(days) : 0;
}

int TIVStorageRules::DataDays() const
{
    return ParamDays(IvsDataIndex);
}

int TIVStorageRules::MediaDays() const
{
    return ParamDays(IvsMediaIndex);
}

void TIVStorageRules::SetDaysParam(int Index, int Days)
{
    TSystemParam *p = Param(Index);
    const QString text = QString::number(Days);
    // Compares text like SetStore, so setting 30 over a stored "30.0" is a change even though
    // ParamDays gives 30 for both.
    if (p->Value() == text)
        return;
    p->SetValue(text);
    SetChanged();
}

void TIVStorageRules::SetDataDays(int Days)
{
    SetDaysParam(IvsDataIndex, Days);
}

void TIVStorageRules::SetMediaDays(int Days)
{
    SetDaysParam(IvsMediaIndex, Days);
}

bool TIVStorageRules::HasChanges() const
{
    // Looks at the parameters and task types themselves, not at the status of this object. Storage
    // classes are not covered, as they live in their own list.
    for (int i = 0; i < FParams->Count(); ++i)
        if (!FParams->GetItem(i)->IsSaved())
            return true;
    for (int i = 0; i < FTasks->Count(); ++i)
        if (!FTasks->GetItem(i)->IsSaved())
            return true;
    return false;
}

void TIVStorageRules::MarkStored()
{
    FStoredDataDays = DataDays();
    FStoredMediaDays = MediaDays();
}

void TIVStorageRules::SetSaved()
{
    // Also renews the stored day counts, so they match the current ones after each load or save
    // that ends here.
    TRQObject::SetSaved();
    MarkStored();
}

// Turns each unsaved task type into a plain change and returns what it was before. One marked
// deleted with 30 and 60 days is noted that way, then gets -1 for both counts and is written as a
// change, so the task type itself is not deleted.
std::vector<TIVStorageRules::TPrepared> TIVStorageRules::PrepareTasks()
{
    std::vector<TPrepared> prepared;
    for (int i = 0; i < FTasks->Count(); ++i) {
        TTask *task = FTasks->GetItem(i);
        if (task->IsSaved())
            continue;
        prepared.push_back({task, task->Status(), task->DataStorageDays(), task->MediaStorageDays()});
        if (task->IsDeleted()) {
            task->SetDataStorageDays(-1);
            task->SetMediaStorageDays(-1);
        }
        // Clears the new or deleted mark first, so that only the change remains.
        task->SetSaved();
        task->SetChanged();
    }
    return prepared;
}

void TIVStorageRules::RestoreTasks(const std::vector<TPrepared> &Prepared)
{
    for (const TPrepared &p : Prepared) {
        p.Task->SetDataStorageDays(p.DataDays);
        p.Task->SetMediaStorageDays(p.MediaDays);
        // The status comes after the day counts because setting those may mark the task as
        // changed. Deleted is tested before new, so a task with both marks comes back as deleted.
        p.Task->SetSaved();
        if (p.Status.testFlag(ssDeleted))
            p.Task->SetDeleted();
        else if (p.Status.testFlag(ssNew))
            p.Task->SetNew();
        else
            p.Task->SetChanged();
    }
}

void TIVStorageRules::BatchSaveToDB(IBatchCallList *Batch)
{
    if (!Batch) {
        // Without a batch to join, the save runs in a transaction of its own.
        SaveAllToDB(nullptr);
        return;
    }
    PrepareTasks();
    AddSaveCalls(Batch);
}

void TIVStorageRules::AddSaveCalls(IBatchCallList *Batch)
{
    // The batch may already hold calls of others, so only growth from here counts. If it enters
    // with 3 calls and nothing here is unsaved, it still has 3 and no admin log call is added.
    const int start = Batch->Count();
    for (int i = 0; i < FParams->Count(); ++i)
        FParams->GetItem(i)->BatchSaveToDB(Batch);
    for (int i = 0; i < FTasks->Count(); ++i)
        FTasks->GetItem(i)->BatchSaveToDB(Batch);
    if (Batch->Count() > start)
        if (auto *rest = dynamic_cast<TBatchCallList *>(Batch))
            rest->AddAdminLogCall(this, false);
}

void TIVStorageRules::SaveAllToDB(TIVStorageClassList *Classes)
{
    // Taken before the try block so that the handler can reach it.
    const std::vector<TPrepared> prepared = PrepareTasks();
    try {
        std::unique_ptr<IBatchCallList> batch = NewOwnBatch(ClassName(), QStringLiteral("SaveAllToDB"));
        AddSaveCalls(batch.get());
        // Added after the admin log call, so changed classes alone do not trigger that call.
        if (Classes)
            for (int i = 0; i < Classes->Count(); ++i)
                Classes->GetItem(i)->BatchSaveToDB(batch.get());
        batch->Execute(bmTransaction, true);
    } catch (...) {
        // Only the task types need this, as PrepareTasks altered them for the save. The exception
        // goes on to the caller, and SetSaved is not reached.
        RestoreTasks(prepared);
        throw;
    }
    SetSaved();
}

// ---- TIVStorageClass -----------------------------------------------------------------------------------

TIVStorageClass::TIVStorageClass(const QString &Name, TOrgArea *Area, const QString &GuiName, int DataDays,
                                 int MediaDays, bool AsNew)
    : TRQObject(QString(), Name, Area, GuiName, AsNew), FDataDays(DataDays), FMediaDays(MediaDays),
      FStoredDataDays(DataDays), FStoredMediaDays(MediaDays)
{
}

void TIVStorageClass::SetDataDays(int Days)
{
    // An equal value leaves the status alone. Going from 30 to 40 and back to 30 still leaves the
    // class changed, since each step differs from the value before it.
    if (Days == FDataDays)
        return;
    FDataDays = Days;
    SetChanged();
}

void TIVStorageClass::SetMediaDays(int Days)
{
    if (Days == FMediaDays)
        return;
    FMediaDays = Days;
    SetChanged();
}

bool TIVStorageClass::ValidDBName(const QString &Name)
{
    TSyntaxErrorInfo err;
    return ValidDBName(Name, err);
}

bool TIVStorageClass::ValidDBName(const QString &Name, QString &Err)
{
    TSyntaxErrorInfo err;
    const bool ok = ValidDBName(Name, err);
    // Filled from the check whether or not the name is valid; the return value decides.
    Err = err.Msg;
    return ok;
}

bool TIVStorageClass::ValidDBName(const QString &Name, TSyntaxErrorInfo &Err)
{
    // The other two overloads end here, so the naming rule is kept in one place.
    return ValidateText(Name, Err, 1, CodePageLatin1, KeyNameChars(), false, 30);
}

void TIVStorageClass::AddWriteCall(IBatchCallList *Batch, const QString &Proc)
{
    // Adding and changing send the same parameters and differ only in the procedure.
    Batch->AddCall(Proc,
                   {QStringLiteral("orgarea_name"), OrgName(), QStringLiteral("storage_value"), DBName(),
                    QStringLiteral("storage_value_gui_desc"), GuiName(), QStringLiteral("vdr_data_storage_days"),
                    FDataDays, QStringLiteral("vdr_media_storage_days"), FMediaDays},
                   QString(), 0, {}, this);
}

void TIVStorageClass::BatchAdd(IBatchCallList *Batch)
{
    AddWriteCall(Batch, QStringLiteral("IVStorageClassAddValue"));
}

void TIVStorageClass::BatchMod(IBatchCallList *Batch)
{
    AddWriteCall(Batch, QStringLiteral("IVStorageClassChangeValue"));
}

void TIVStorageClass::BatchDel(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("IVStorageClassDelValue"),
                   {QStringLiteral("orgarea_name"), OrgName(), QStringLiteral("storage_value"), DBName()}, QString(),
                   0, {}, this);
}

void TIVStorageClass::Stored(IBatchCall &Call)
{
    // After a failed call the stored day counts keep their former values, so they still show what
    // was last written or loaded.
    if (!Call.Succeeded())
        return;
    ModelSession().LogObjectChange(this, QString());
    FStoredDataDays = FDataDays;
    FStoredMediaDays = FMediaDays;
}

void TIVStorageClass::BatchAddDone(IBatchCall &Call)
{
    Stored(Call);
    TRQObject::BatchAddDone(Call);
}

void TIVStorageClass::BatchModDone(IBatchCall &Call)
{
    Stored(Call);
    TRQObject::BatchModDone(Call);
}

void TIVStorageClass::BatchDelDone(IBatchCall &Call)
{
    if (Call.Succeeded())
        ModelSession().LogObjectChange(this, QString());
    TRQObject::BatchDelDone(Call);
}

// ---- TIVStorageClassList -------------------------------------------------------------------------------

TIVStorageClassList::TIVStorageClassList()
{
    // Classes stay in the order in which the rows arrive.
    SetSorted(false);
}

TIVStorageClassList::~TIVStorageClassList()
{
    FreeObjects();
}

void TIVStorageClassList::LoadFromDB(TOrgArea *Area, IBatchCallList *Batch)
{
    // Frees the present classes, so pointers taken from the list earlier are invalid after this
    // call.
    FreeObjects();
    Clear();
    // Set before the batch runs, because ReadClasses gives this area to each class it creates. The
    // callback holds a pointer to this list, which must therefore outlive the batch.
    FOrgArea = Area;
    TCallerOrOwnBatch batch(Batch, QStringLiteral("TIVStorageClassList"), QStringLiteral("LoadFromDB"));
    batch->AddCall(QStringLiteral("IVStorageClassGet"),
                   {QStringLiteral("orgarea_name"), Area ? Area->DBName() : QString()}, QString(), 0,
                   [this](IBatchCall &Call) { ReadClasses(Call); }, nullptr);
    batch.Run();
}

void TIVStorageClassList::ReadClasses(IBatchCall &Call)
{
    // A failed call or a missing column leaves the list empty, as LoadFromDB has cleared it.
    if (!Call.IsOk())
        return;
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> cols;
    if (!rows.MapColumns({QStringLiteral("storage_value"), QStringLiteral("storage_value_gui_desc"),
                          QStringLiteral("vdr_data_storage_days"), QStringLiteral("vdr_media_storage_days")},
                         cols))
        return;
    for (int r = 0; r < rows.RowCount(); ++r) {
        auto *c = new TIVStorageClass(rows.Str(r, cols[0]), FOrgArea, rows.Str(r, cols[1]), int(rows.Int(r, cols[2])),
                                      int(rows.Int(r, cols[3])), false);
        // Marks the class as unchanged, so that a later save does not write it back.
        c->SetSaved();
        Add(c);
    }
}

TIVStorageClass *TIVStorageClassList::FindName(const QString &Name, const TRQObject *Except) const
{
    // Exact, case-sensitive match; the first hit wins. Except lets a class being edited ignore
    // itself in a check for duplicates. Status is not looked at, so a class marked deleted still
    // occupies its name.
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i) != Except && GetItem(i)->DBName() == Name)
            return GetItem(i);
    return nullptr;
}

TIVStorageClass *TIVStorageClassList::FindGuiName(const QString &GuiName, const TRQObject *Except) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i) != Except && GetItem(i)->GuiName() == GuiName)
            return GetItem(i);
    return nullptr;
}
