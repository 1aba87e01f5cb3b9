/*
 * Keeps the wrap-up setting of each task type of an area, plus a default for the area itself.
 * Loading creates the task types first and then hands each settings row to its task, a row with an
 * empty id going to the default. Edits go through the TWrapup setters, which keep the new, changed
 * and deleted marks. Saving sends what is marked in one transaction, each task passing the save on
 * to its wrap-up, and the marks are cleared only after the commit.
 */
#include "wrapup.h"

#include "base/exceptions.h"
#include "base/provider.h"
#include "model/appsrvwrite.h"
#include "model/callrows.h"
#include "model/modelsession.h"
#include "model/orgarea.h"

#include <QRegularExpression>

namespace {

const QString WrapupModule = QStringLiteral("TErrandWrapupList");

int WrpAtLeastOne(int Value)
{
    return Value < 1 ? 1 : Value;
}

// Sets Field and marks Obj changed when the value differs.
void WrpSetQuantity(TRQObject &Obj, int &Field, int Value)
{
    // Raised before the comparison: setting 0 on a field that holds 1 counts as 1 and leaves the
    // object unmarked.
    Value = WrpAtLeastOne(Value);
    if (Field == Value)
        return;
    Field = Value;
    Obj.SetChanged();
}

} // namespace

// ---- TWrapup ----------------------------------------------------------------------------------------

TWrapup::TWrapup(TRQObject *Task, bool IsDefault)
    : TRQObject(QString(), Task->DBName(), Task->OrgArea(), Task->GuiName(), Task->IsNew()), FIsDefault(IsDefault)
{
    SetOwner(Task);
}

QString TWrapup::GetCategory() const
{
    return FIsDefault ? QString() : QStringLiteral("Task type");
}

QString TWrapup::GetLogName() const
{
    if (!FIsDefault)
        return DBName();
    // The default's own name is empty, so the log names the area instead.
    return OrgArea() ? OrgArea()->DBName() : QString();
}

QString TWrapup::GetLogGuiDescription() const
{
    if (!FIsDefault)
        return GuiName();
    return OrgArea() ? OrgArea()->GuiName() : QString();
}

void TWrapup::SetKind(int Kind)
{
    // The same kind or one out of range changes neither the setting nor its marks.
    if (Kind == FKind || Kind < wkNotSet || Kind > wkUnlimitedExtensions)
        return;
    const int old = FKind;
    FKind = Kind;
    if (old == wkNotSet) {
        // A deletion not yet saved is being taken back: a stored setting switched to wkNotSet and
        // then to wkNone must end as a change, not as an add.
        if (IsDeleted()) {
            // The stored setting stays; what it holds now is sent as a change.
            SetNew();
            SetChanged();
        } else {
            SetNew();
        }
    } else if (Kind == wkNotSet) {
        SetDeleted(); // a new one simply becomes saved
    } else {
        SetChanged();
    }
}

void TWrapup::SetWrapupTime(int Seconds)
{
    // Relies on the order of the kinds: the limited one and both with extensions must stay at or
    // above wkLimited, the others below it.
    if (FKind >= wkLimited)
        WrpSetQuantity(*this, FWrapupTime, Seconds);
}

void TWrapup::SetExtensionTime(int Seconds)
{
    if (FKind == wkCountedExtensions || FKind == wkUnlimitedExtensions)
        WrpSetQuantity(*this, FExtensionTime, Seconds);
}

void TWrapup::SetExtensions(int Count)
{
    if (FKind == wkCountedExtensions)
        WrpSetQuantity(*this, FExtensions, Count);
}

// Turns the three server numbers into a kind: {0, ..} is wkNone, a negative time wkUnlimited, {30,
// 0, 0} wkLimited, {30, 2, 10} two extensions of 10, and {30, -1, 10} extensions without a limit.
// An extension time below 1 becomes 1.
void TWrapup::ReadValues(const TWrapupValues &Values)
{
    if (Values.WrapupTime == 0) {
        FKind = wkNone;
    } else if (Values.WrapupTime < 0) {
        FKind = wkUnlimited;
    } else {
        FWrapupTime = Values.WrapupTime;
        FExtensionTime = WrpAtLeastOne(Values.ExtensionTime);
        if (Values.Extensions > 0) {
            FKind = wkCountedExtensions;
            FExtensions = Values.Extensions;
        } else {
            FKind = Values.Extensions < 0 ? wkUnlimitedExtensions : wkLimited;
        }
    }
    // Loaded values are not an edit, so no mark may remain.
    SetSaved();
}

// The reverse of ReadValues(). Numbers the kind doesn't use go out as 0, so an extension count
// left over from an earlier kind is not sent with wkLimited.
TWrapupValues TWrapup::ServerValues() const
{
    switch (FKind) {
    case wkUnlimited:
        return {-1, 0, 0};
    case wkLimited:
        return {WrpAtLeastOne(FWrapupTime), 0, 0};
    case wkCountedExtensions:
        return {WrpAtLeastOne(FWrapupTime), WrpAtLeastOne(FExtensions), WrpAtLeastOne(FExtensionTime)};
    case wkUnlimitedExtensions:
        return {WrpAtLeastOne(FWrapupTime), -1, WrpAtLeastOne(FExtensionTime)};
    default:
        return {0, 0, 0};
    }
}

void TWrapup::Send(const QString &Method, const QString &Operation)
{
    const QString area = OrgArea() ? OrgArea()->DBName() : QString();
    // The area's default travels with an empty errand_id, the same form CreateFromDB() recognises
    // it by.
    const QString id = FIsDefault ? QString() : DBName();
    if (Method == QLatin1String("AClientConfigWrapupDel")) {
        AppServerWrite(this, Method, Operation,
                       {QStringLiteral("orgarea_name"), area, QStringLiteral("errand_id"), id});
    } else {
        const TWrapupValues v = ServerValues();
        AppServerWrite(this, Method, Operation,
                       {QStringLiteral("orgarea_name"), area, QStringLiteral("errand_id"), id,
                        QStringLiteral("wrapup_time"), v.WrapupTime, QStringLiteral("wrapup_extensions"),
                        v.Extensions, QStringLiteral("extension_time"), v.ExtensionTime});
    }
    ModelSession().LogObjectChange(this, QString());
}

void TWrapup::AddToDB()
{
    // Without this check wkNotSet would be sent as {0, 0, 0}, which reads back as wkNone.
    if (FKind != wkNotSet)
        Send(QStringLiteral("AClientConfigWrapupAdd"), QStringLiteral("AddToDB"));
}

void TWrapup::ChangeInDB()
{
    if (FKind != wkNotSet)
        Send(QStringLiteral("AClientConfigWrapupChange"), QStringLiteral("ChangeInDB"));
}

void TWrapup::DelInDB()
{
    // Only wkNotSet, the kind for which SetKind() marks a deletion, may remove the stored setting.
    if (FKind == wkNotSet)
        Send(QStringLiteral("AClientConfigWrapupDel"), QStringLiteral("DelInDB"));
}

// ---- TWrapupTask ------------------------------------------------------------------------------------

TWrapupTask::TWrapupTask(const QString &ErrandId, const QString &ErrandDesc, TOrgArea *OrgArea, int DataStorageDays,
                         int MediaStorageDays, bool AsNew, bool IsDefault)
    : TTask(ErrandId, ErrandDesc, OrgArea, nullptr, DataStorageDays, MediaStorageDays, AsNew)
{
    // The wrap-up copies name, area and new mark from this task, so the TTask part must be
    // complete by now.
    FWrapup = std::make_unique<TWrapup>(this, IsDefault);
}

TWrapupTask::~TWrapupTask()
{
    // FWrapup is destroyed after this body, when the task is already being taken apart; by then it
    // must no longer point to it as its owner.
    FWrapup->SetOwner(nullptr);
}

void TWrapupTask::ChangeInDB()
{
    // Nothing of its own to send: only its wrap-up.
    if (!FWrapup->IsSaved())
        FWrapup->SaveToDB(false); // marked saved after the transaction's commit
}

bool TWrapupTask::ValidDBName(const QString &Name, TSyntaxErrorInfo &Err)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (digits.match(Name).hasMatch())
        return true;
    // An empty name fails the pattern too, but gets a message of its own.
    Err.Msg = Name.isEmpty() ? QStringLiteral("Missing value") : QStringLiteral("Allowed characters: \"0\"..\"9\"");
    return false;
}

bool TWrapupTask::ValidGuiName(const QString &Name, TSyntaxErrorInfo &Err)
{
    // Blanks around the name don't count in the check; the caller's text stays untrimmed.
    return TTask::ValidGuiName(Name.trimmed(), Err);
}

bool TWrapupTask::CheckDBName(const QString &Name, QString &Err) const
{
    TSyntaxErrorInfo info;
    const bool ok = ValidDBName(Name, info);
    Err = info.Msg;
    return ok;
}

bool TWrapupTask::CheckGuiName(const QString &Name, QString &Err) const
{
    TSyntaxErrorInfo info;
    const bool ok = ValidGuiName(Name, info);
    Err = info.Msg;
    return ok;
}

// ---- Lists ------------------------------------------------------------------------------------------

TWrapupErrandList::TWrapupErrandList()
{
    SetOwnsObjects(true);
}

void TWrapupErrandList::LoadErrands(TOrgArea *OrgArea)
{
    FOrgArea = OrgArea;
    // Emptied before the call, so a failed or empty answer leaves no tasks of the previous area
    // behind.
    FreeObjects();
    TCallerOrOwnBatch batch(nullptr, WrapupModule, QStringLiteral("CreateFromDB"));
    batch->AddCall(
        QStringLiteral("GetAllErrands"), {QStringLiteral("orgarea_name"), OrgArea ? OrgArea->DBName() : QString()},
        QString(), 0,
        [this, OrgArea](IBatchCall &Call) {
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
                Add(new TWrapupTask(rows.Str(r, id), rows.Str(r, desc), OrgArea, int(rows.Int(r, data)),
                                    int(rows.Int(r, media)), false));
        },
        nullptr);
    // The callback fills the list from the answer, so the marks can be cleared only after this.
    batch.Run();
    SetAllSaved();
}

TErrandWrapupList::TErrandWrapupList()
    : FDefault(std::make_unique<TWrapupTask>(QString(), QString(), nullptr, 0, 0, false, true))
{
}

TErrandWrapupList::~TErrandWrapupList()
{
    FreeObjects();
}

std::unique_ptr<TErrandWrapupList> TErrandWrapupList::CreateFromDB(TOrgArea *OrgArea)
{
    auto list = std::make_unique<TErrandWrapupList>();
    list->LoadErrands(OrgArea);
    // Must be in place before the settings are read, because the row callback writes into it.
    list->FDefault = std::make_unique<TWrapupTask>(QString(), OrgArea ? OrgArea->GuiName() : QString(), OrgArea, 0, 0,
                                                   false, true);
    ReadProviderRows(QStringLiteral("cdsClientConfigWrapupGet"), TCdsCaller(WrapupModule),
                     QStringLiteral("CreateFromDB"), QString(),
                     {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("orgarea_name"),
                      OrgArea ? OrgArea->DBName() : QString()},
                     [&list](IProviderDataSet &Row) {
                         const QString id = FieldStrDef(Row, QStringLiteral("errand_id"), QString());
                         // The tasks must be loaded already, as rows find theirs by id. The cast
                         // holds because LoadErrands() adds nothing but TWrapupTask objects.
                         TWrapupTask *task = id.isEmpty() ? list->FDefault.get()
                                                          : static_cast<TWrapupTask *>(list->GetByDBName(id));
                         if (!task)
                             return; // a task type that is gone
                         task->Wrapup()->ReadValues({FieldIntDef(Row, QStringLiteral("wrapup_time"), 0),
                                                     FieldIntDef(Row, QStringLiteral("wrapup_extensions"), 0),
                                                     FieldIntDef(Row, QStringLiteral("extension_time"), 0)});
                     });
    list->FDefault->SetSaved();
    list->SetAllSaved();
    return list;
}

bool TErrandWrapupList::Modified() const
{
    // The default is not an item of the list, so it and its wrap-up are asked separately.
    return !FDefault->IsSaved() || !FDefault->Wrapup()->IsSaved() || !IsSaved();
}

void TErrandWrapupList::SaveAll()
{
    // The marks stay until the commit: after a rollback the next save sends everything again.
    QList<TWrapupTask *> tasks;
    // For the default only the wrap-up decides; the task has no data of its own to send.
    if (!FDefault->Wrapup()->IsSaved())
        tasks << FDefault.get();
    for (int i = 0; i < Count(); ++i)
        if (!GetItem(i)->IsSaved())
            tasks << GetItem(i);
    ModelSession().BeginTransaction();
    try {
        for (TWrapupTask *t : tasks)
            t->SaveToDB(false);
        // Inside the try, so a commit that throws is rolled back as well.
        ModelSession().CommitTransaction();
    } catch (...) {
        ModelSession().RollbackTransaction();
        // The caller gets the error, and since no mark was cleared, Modified() still reports the
        // edits.
        throw;
    }
    for (TWrapupTask *t : tasks) {
        t->Wrapup()->SetSaved();
        t->SetSaved();
    }
}
