/*
 * Reads the UC settings from the server when they are first needed, keeps them as objects with
 * change marks, and writes the changes back in one transaction. TUcConfig holds the system type
 * and the catalogue of directory fields; its TUcSubConfig holds directories, entrances and field
 * lists, most of them for the area being edited. Changes travel as marks from an object to its
 * owner, so the loaders connect owners only after filling, or a read would look like an edit. Data
 * needed by a result handler is fetched before its batch runs, because handlers send no requests
 * themselves.
 */
#include "model/ucconfig.h"

#include "base/batchcall.h"
#include "base/constants.h"
#include "base/exceptions.h"
#include "base/logger.h"
#include "base/textutils.h"
#include "model/callrows.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "model/textprotect.h"

#include <algorithm>
#include <memory>

namespace {

const QString UcConfigModule = QStringLiteral("UcConfig");

// Runs an own batch of a reader at once in "v1/batch".
class TUcOwnBatch
{
public:
    // Given a batch, the reader only adds its calls to it and the results arrive when the caller
    // executes that batch. Given null, it creates its own.
    TUcOwnBatch(IBatchCallList *Batch, const QString &Function)
    {
        if (!Batch) {
            FOwn = NewOwnBatch(UcConfigModule, Function);
            Batch = FOwn.get();
        }
        FBatch = Batch;
    }
    IBatchCallList *operator->() const { return FBatch; }
    IBatchCallList *Get() const { return FBatch; }
    bool Owned() const { return bool(FOwn); }
    void Run()
    {
        // Does nothing for a batch passed in, so after Run the results are there only if the batch
        // is an own one.
        if (FOwn)
            FOwn->Execute(bmBatch, true);
    }

private:
    std::unique_ptr<IBatchCallList> FOwn;
    IBatchCallList *FBatch = nullptr;
};

// No area is sent to the server as an empty area name.
QString UcAreaKey(const TRQObject *Area)
{
    return Area ? Area->DBName() : QString();
}

const TCharSet &DirectoryNameChars()
{
    static const TCharSet set = TCharSet({{'0', '9'}, {'A', 'Z'}, {'a', 'z'}}).AddChars(u"._");
    return set;
}

} // namespace

// --- TCASType, TCASList ---

TCASType::TCASType(const QString &Key, const QString &DisplayName, int MultiDirectoryConfigType)
    : TRQObject(QString(), Key, nullptr, DisplayName), FMultiDirectoryConfigType(MultiDirectoryConfigType),
      FKnownIndex(KnownIndexOf(Key))
{
}

// Gives the position in the list, and 0 for an unknown key just as for none. The comparison is
// case-sensitive: Lync gives 6, lync gives 0. UseJQW tests for position 5, so entries must not be
// moved.
int TCASType::KnownIndexOf(const QString &Key)
{
    static const QStringList known{QStringLiteral("none"),   QStringLiteral("ad"),  QStringLiteral("ocs"),
                                   QStringLiteral("tolvik"), QStringLiteral("zqf"), QStringLiteral("vandro"),
                                   QStringLiteral("Lync")};
    const qsizetype i = known.indexOf(Key);
    return i < 0 ? 0 : int(i);
}

TCASList::TCASList()
{
    SetOwnsObjects(true);
}

TCASType *TCASList::FindType(const QString &Key) const
{
    return static_cast<TCASType *>(GetByDBName(Key));
}

// The handler keeps a pointer to this list, so with a batch passed in the list must live until
// that batch has run.
void TCASList::LoadFromDB(IBatchCallList *Batch)
{
    TUcOwnBatch batch(Batch, QStringLiteral("TCASList.Create"));
    batch->AddCall(
        QStringLiteral("CasTypeGetAll2"), {}, QString(), 0, [this](IBatchCall &Call) { ReadRows(Call); },
        nullptr);
    batch.Run();
}

void TCASList::ReadRows(IBatchCall &Call)
{
    const TRowSet rows = TRowSet::FromCall(Call);
    // Tested before anything is freed, so a refused call or an answer without the key column keeps
    // the types already held.
    if (!Call.Succeeded() || rows.Column(QStringLiteral("cas_type")) < 0)
        return;
    // Frees the earlier types: pointers obtained from FindType are invalid after a reload.
    FreeObjects();
    const int key = rows.Column(QStringLiteral("cas_type"));
    const int desc = rows.Column(QStringLiteral("gui_description"));
    const int multi = rows.Column(QStringLiteral("multi_directory_config_type"));
    for (int r = 0; r < rows.RowCount(); ++r) {
        auto *t = new TCASType(rows.Str(r, key), rows.Str(r, desc), int(rows.Int(r, multi)));
        t->SetSaved();
        Add(t);
    }
}

// --- TDirField, TDirFields ---

TDirField::TDirField(int Index, const QString &DisplayName)
    : TRQObject(QString(), DirAttributeNames().value(Index), nullptr, DisplayName, true), FIndex(Index)
{
}

// Owner set on the field list to hear of its changes. It passes them to Touched, which decides
// whether they count, instead of sending them straight to the configuration.
class TDirFields::TWatch : public TRQObject
{
public:
    explicit TWatch(TDirFields *List) : FList(List) {}
    void SetChildChanged(TRQObject *) override { FList->Touched(); }

private:
    TDirFields *FList;
};

TDirFields::TDirFields(bool Owning) : FWatch(std::make_unique<TWatch>(this))
{
    // The order of the fields is part of the data, being saved as it stands, so the list must not
    // sort. The catalogue owns its fields, while the searchable and visible lists borrow them from
    // it.
    SetSorted(false);
    SetOwnsObjects(Owning);
    SetOwner(FWatch.get());
}

TDirFields::~TDirFields()
{
    // FWatch is destroyed before the base list is. Without this the base destructor could still
    // report to a watcher that no longer exists.
    SetOwner(nullptr);
}

void TDirFields::SetWatcher(TRQObject *Owner)
{
    FNotify = Owner;
}

void TDirFields::Touched()
{
    // Changes made between BeginUpdate and EndUpdate are not reported one by one.
    if (FUpdating > 0)
        return;
    FSaved = false;
    if (FNotify)
        FNotify->SetChildChanged(nullptr);
}

QString TDirFields::FieldList() const
{
    QStringList names;
    for (TRQObject *o : *this)
        names << o->DBName();
    // The separator must match the one SaveFields sends along with the list. Two fields a and b
    // give a~b.
    return names.join(u'~');
}

void TDirFields::Replace(const TRQObjectList &Fields)
{
    // Compares the field pointers position by position, so a mere change of order counts as a
    // change, while the same fields in the same order leave the saved flag alone. Passing the list
    // to itself also ends here, before Clear could empty it.
    bool same = Count() == Fields.Count();
    for (int i = 0; same && i < Count(); ++i)
        same = GetRQObject(i) == Fields.GetRQObject(i);
    if (same)
        return;
    BeginUpdate();
    Clear();
    for (TRQObject *o : Fields)
        Add(o);
    EndUpdate();
    // Reports the whole replacement as one change.
    Touched();
}

// --- TDirectory ---

TDirectory::TDirectory(const QString &Key, const QString &DisplayName, const QString &AccessId,
                       bool LocalNumberPlan, TRQObject *OrgArea, TRQObject *Owner)
    : TRQObject(AccessId, Key, OrgArea, DisplayName, true), FLocalNumberPlan(LocalNumberPlan)
{
    SetOwner(Owner);
}

bool TDirectory::ValidDBName(const QString &Name)
{
    TSyntaxErrorInfo err;
    return ValidDBName(Name, err);
}

bool TDirectory::ValidDBName(const QString &Name, QString &Err)
{
    TSyntaxErrorInfo err;
    const bool ok = ValidDBName(Name, err);
    Err = err.Msg;
    return ok;
}

// The other two overloads end up here, so the rule for directory names is kept in one place.
bool TDirectory::ValidDBName(const QString &Name, TSyntaxErrorInfo &Err)
{
    return ValidateText(Name, Err, 1, CodePageNone, DirectoryNameChars(), false, 16);
}

// Answers through the owner, so a directory that does not belong to a sub-configuration gives
// false. The owner therefore has to be set before a password is.
bool TDirectory::ConfigUsesJQW() const
{
    const auto *sub = dynamic_cast<const TUcSubConfig *>(Owner());
    return sub && sub->Config() && sub->Config()->UseJQW();
}

// Keeps the password in encrypted form only. With JQW a new random key is drawn, the password is
// XORed with it and stored as Base64, and the key itself is encrypted with the server key.
// Otherwise the password is encrypted directly and the key stays empty. An empty text clears both.
// The directory is marked changed in each case, even for the same password.
void TDirectory::SetAccessPassword(const QString &Plain)
{
    FAccessPassword.clear();
    FAccessPasswordKey.clear();
    if (!Plain.isEmpty()) {
        if (ConfigUsesJQW()) {
            const QString key = MakeRandomKey();
            FAccessPassword = XorToBase64(Plain, key);
            FAccessPasswordKey = ModelSession().EncryptWithServerKey(key);
        } else {
            FAccessPassword = ModelSession().EncryptWithServerKey(Plain);
        }
    }
    SetChanged();
}

// Takes over values as the server sent them: nothing is encrypted and no change is marked.
void TDirectory::SetStoredPassword(const QString &Password, const QString &Key)
{
    FAccessPassword = Password;
    FAccessPasswordKey = Key;
}

void TDirectory::SetDirectoryId(const QString &Id)
{
    if (Id == FDirectoryId)
        return;
    FDirectoryId = Id;
    SetChanged();
}

void TDirectory::SetLocalNumberPlan(bool Flag)
{
    if (Flag == FLocalNumberPlan)
        return;
    FLocalNumberPlan = Flag;
    SetChanged();
}

// Names and values alternate. Add and change share this list, so a parameter added here goes into
// both calls.
QVariantList TDirectory::CredentialParams() const
{
    return {QStringLiteral("uc_directory_name"),
            DBName(),
            QStringLiteral("gui_description"),
            GuiName(),
            QStringLiteral("uc_directory_id"),
            FDirectoryId,
            QStringLiteral("uc_directory_access_id"),
            AccessId(),
            QStringLiteral("uc_directory_access_pwd"),
            FAccessPassword,
            QStringLiteral("uc_directory_access_pwd_key"),
            FAccessPasswordKey,
            QStringLiteral("local_number_plan"),
            FLocalNumberPlan ? 1 : 0};
}

void TDirectory::BatchAdd(IBatchCallList *Batch)
{
    // Adding sends the area in front of the shared parameters. Changing and deleting send no area
    // and find the directory by its name.
    Batch->AddCall(QStringLiteral("UcDirectoryAdd2"),
                   QVariantList{QStringLiteral("orgarea_name"), OrgName()} + CredentialParams(),
                   QStringLiteral("uc_directory_access_pwd,uc_directory_access_pwd_key"), 0, {}, this);
}

void TDirectory::BatchMod(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("UcDirectoryChange2"), CredentialParams(),
                   QStringLiteral("uc_directory_access_pwd,uc_directory_access_pwd_key"), 0, {}, this);
}

void TDirectory::BatchDel(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("UcDirectoryDel2"), {QStringLiteral("uc_directory_name"), DBName()},
                   QString(), 0, {}, this);
}

TDirectoryList::TDirectoryList(TRQObject *Owner)
{
    SetOwnsObjects(true);
    SetShowMode(smDB);
    SetOwner(Owner);
}

// --- TEntranceDir ---

TEntranceDir::TEntranceDir(const QString &EntranceDesc, TDirectory *Directory)
    : TRQObject(Directory ? Directory->DBName() : QString(), EntranceDesc, nullptr, EntranceDesc),
      FDirectory(Directory)
{
}

// The entrance keeps both the pointer and, as its value, the directory's name, which is what
// BatchMod sends. The two must change together.
void TEntranceDir::SetDirectory(TDirectory *Directory)
{
    if (Directory == FDirectory)
        return;
    FDirectory = Directory;
    TRQObject *owner = Owner();
    // The owner is detached while the value is set, so it hears of the change once, through
    // SetChanged below.
    SetOwner(nullptr);
    TRQObject::SetValue(Directory ? Directory->DBName() : QString());
    SetOwner(owner);
    SetChanged();
}

void TEntranceDir::BatchMod(IBatchCallList *Batch)
{
    if (!IsSelfChanged())
        return;
    Batch->AddCall(QStringLiteral("UcDirectoryEntranceChange2"),
                   {QStringLiteral("entrance_desc"), DBName(), QStringLiteral("uc_directory_name"), Value()},
                   QString(), 0, {}, this);
}

TEntranceDirList::TEntranceDirList()
{
    SetOwnsObjects(true);
    SetShowMode(smDB);
}

// --- TUcSubConfig ---

TUcSubConfig::TUcSubConfig(TUcConfig *Config) : TRQObject(), FConfig(Config)
{
    SetOwner(Config);
}

TUcSubConfig::~TUcSubConfig() = default;

// The returned directory belongs to the caller. A null area makes a directory without one.
TDirectory *TUcSubConfig::DirectoryFromRow(const TRowSet &Rows, int Row, TRQObject *Area)
{
    auto *d =
        new TDirectory(Rows.Str(Row, Rows.Column(QStringLiteral("uc_directory_name"))),
                       Rows.Str(Row, Rows.Column(QStringLiteral("gui_description"))),
                       Rows.Str(Row, Rows.Column(QStringLiteral("uc_directory_access_id"))),
                       Rows.Int(Row, Rows.Column(QStringLiteral("local_number_plan"))) != 0, Area, nullptr);
    // The row's password is already encrypted. SetAccessPassword would encrypt it once more and
    // draw a new key.
    d->SetStoredPassword(Rows.Str(Row, Rows.Column(QStringLiteral("uc_directory_access_pwd"))),
                         Rows.Str(Row, Rows.Column(QStringLiteral("uc_directory_access_pwd_key"))));
    d->SetDirectoryId(Rows.Str(Row, Rows.Column(QStringLiteral("uc_directory_id"))));
    // SetDirectoryId may have marked the directory as changed. The mark is cleared before the
    // owner is set, so the configuration does not take the loading for an edit.
    d->SetSaved();
    d->SetOwner(this);
    return d;
}

void TUcSubConfig::LoadMainDirectory()
{
    // Set before the request, so an answer without rows is not asked for again and a null FMain
    // then means that there is no main directory. SetOrgArea leaves it alone, because this
    // directory is read with an empty area name.
    FMainRead = true;
    TUcOwnBatch batch(nullptr, QStringLiteral("LoadMainDirectory"));
    batch->AddCall(
        QStringLiteral("UcDirectoryGet"), {QStringLiteral("orgarea_name"), QString()}, QString(), 0,
        [this](IBatchCall &Call) {
            const TRowSet rows = TRowSet::FromCall(Call);
            if (Call.Succeeded() && rows.HasRows())
                FMain.reset(DirectoryFromRow(rows, 0, nullptr));
        },
        nullptr);
    batch.Run();
}

TDirectory *TUcSubConfig::GetMainDirectory()
{
    if (!FMainRead)
        LoadMainDirectory();
    return FMain.get();
}

// Loaded on the first call and kept until the area changes. A multi-tenant system is asked once
// without an area, a chosen area is asked for itself, and with no area chosen one call for each
// accessible area goes into the same batch.
TDirectoryList *TUcSubConfig::GetDirectories()
{
    if (FDirectories)
        return FDirectories.get();
    // Created before the batch because the handlers add to it. An area without rows simply adds
    // nothing.
    FDirectories = std::make_unique<TDirectoryList>(this);
    QList<TRQObject *> areas;
    if (FConfig && FConfig->Multitenant())
        areas << nullptr;
    else if (OrgArea())
        areas << OrgArea();
    else
        for (TRQObject *a : ModelSession().GetAccessibleAreas())
            areas << a;
    TUcOwnBatch batch(nullptr, QStringLiteral("GetDirectories"));
    for (TRQObject *area : areas) {
        batch->AddCall(
            QStringLiteral("UcDirectoryGet"), {QStringLiteral("orgarea_name"), UcAreaKey(area)}, QString(), 0,
            [this, area](IBatchCall &Call) {
                const TRowSet rows = TRowSet::FromCall(Call);
                if (!Call.Succeeded() || !rows.HasRows())
                    return;
                TRQObject *listOwner = FDirectories->Owner();
                // Detached while the rows are added and put back afterwards, so that loading does
                // not mark the configuration as changed.
                FDirectories->SetOwner(nullptr);
                // A multi-tenant system answers every area's directories at once, each with its area.
                const int areaCol = rows.Column(QStringLiteral("orgarea_name"));
                // Only then does a row name its own area. In the other cases the area is the one
                // the call was made for.
                const bool perRow = FConfig && FConfig->Multitenant() && areaCol >= 0;
                for (int r = 0; r < rows.RowCount(); ++r) {
                    TRQObject *rowArea = area;
                    if (perRow) {
                        const QString name = rows.Str(r, areaCol);
                        rowArea = name.isEmpty() ? nullptr : ModelSession().FindArea(name);
                    }
                    FDirectories->Add(DirectoryFromRow(rows, r, rowArea));
                }
                FDirectories->SetOwner(listOwner);
            },
            nullptr);
    }
    batch.Run();
    return FDirectories.get();
}

TEntranceDirList *TUcSubConfig::GetEntranceDirs()
{
    if (FEntranceDirs)
        return FEntranceDirs.get();
    // Read before the entrances, since each entrance is linked to a directory object of this list
    // and the handler should not send a request to fetch it.
    TDirectoryList *dirs = GetDirectories();
    FEntranceDirs = std::make_unique<TEntranceDirList>();
    TUcOwnBatch batch(nullptr, QStringLiteral("GetEntranceDirs"));
    batch->AddCall(
        QStringLiteral("UcDirectoryEntranceGet2"), {QStringLiteral("orgarea_name"), OrgName()}, QString(), 0,
        [this, dirs](IBatchCall &Call) {
            const TRowSet rows = TRowSet::FromCall(Call);
            if (!Call.Succeeded() || rows.Column(QStringLiteral("entrance_desc")) < 0)
                return;
            FEntranceDirs->FreeObjects();
            const int dir = rows.Column(QStringLiteral("uc_directory_name"));
            const int desc = rows.Column(QStringLiteral("entrance_desc"));
            for (int r = 0; r < rows.RowCount(); ++r) {
                const QString name = rows.Str(r, dir);
                // An empty directory name means that the entrance has no directory.
                auto *e = new TEntranceDir(rows.Str(r, desc), name.isEmpty() ? nullptr : dirs->GetItem(name));
                e->SetSaved();
                FEntranceDirs->Add(e);
                e->SetOwner(this);
            }
        },
        nullptr);
    batch.Run();
    // Set last, after the entrances are saved and added, so filling the list does not count as a
    // change.
    FEntranceDirs->SetOwner(this);
    return FEntranceDirs.get();
}

QString TUcSubConfig::MainDirectoryName()
{
    TDirectory *main = GetMainDirectory();
    return main ? main->DBName() : QString();
}

// Builds the searchable or the visible list; the caller owns the result. A refused call gives an
// empty list.
TDirFields *TUcSubConfig::LoadFields(bool Visible)
{
    auto fields = std::make_unique<TDirFields>();
    TDirFields *catalogue = FConfig ? FConfig->GetDirFields() : nullptr;
    // Fetched here because it may need a request of its own, which has to be finished before this
    // batch is put together.
    const QString directory = MainDirectoryName();
    TUcOwnBatch batch(nullptr,
                      Visible ? QStringLiteral("LoadVisibleFields") : QStringLiteral("LoadSearchableFields"));
    TDirFields *list = fields.get();
    batch->AddCall(
        Visible ? QStringLiteral("UcDirectoryFieldsGetVisible")
                : QStringLiteral("UcDirectoryFieldsGetSearchable"),
        {QStringLiteral("orgarea_name"), OrgName(), QStringLiteral("directory_name"), directory}, QString(),
        0,
        [this, list, catalogue, Visible](IBatchCall &Call) {
            const TRowSet rows = TRowSet::FromCall(Call);
            if (!Call.Succeeded() || rows.Column(QStringLiteral("field_name")) < 0)
                return;
            const int name = rows.Column(QStringLiteral("field_name"));
            const int order = rows.Column(QStringLiteral("field_sortorder"));
            QList<QPair<qint64, TRQObject *>> found;
            for (int r = 0; r < rows.RowCount(); ++r) {
                const QString fieldName = rows.Str(r, name);
                // The lists hold the catalogue's own field objects, not copies, which is what lets
                // Replace compare pointers. A name the catalogue does not know is logged and left
                // out.
                TRQObject *field = catalogue ? catalogue->GetByDBName(fieldName) : nullptr;
                if (!field) {
                    LogError(ClassName(),
                             Visible ? QStringLiteral("LoadVisibleFields")
                                     : QStringLiteral("LoadSearchableFields"),
                             QStringLiteral("Unknown directory field %1").arg(fieldName));
                    continue;
                }
                // Visible fields are sorted by the server's sort order: a, b, c with the orders 2,
                // 1, 2 become b, a, c. Searchable fields get their row number instead and so keep
                // the order of the answer.
                found << qMakePair(Visible ? rows.Int(r, order) : qint64(r), field);
            }
            // Equal sort orders keep the server's order.
            std::stable_sort(found.begin(), found.end(),
                             [](const auto &a, const auto &b) { return a.first < b.first; });
            list->BeginUpdate();
            for (const auto &p : found)
                list->Add(p.second);
            list->EndUpdate();
        },
        nullptr);
    batch.Run();
    fields->SetSavedFlag(true);
    // Connected after the list is filled and flagged as saved, so that only later changes reach
    // the configuration.
    fields->SetWatcher(this);
    return fields.release();
}

TDirFields *TUcSubConfig::GetSearchableFields()
{
    // The field lists belong to an area. Without one nothing is requested and the result is null,
    // which callers have to expect.
    if (!FSearchable && OrgArea())
        FSearchable.reset(LoadFields(false));
    return FSearchable.get();
}

TDirFields *TUcSubConfig::GetVisibleFields()
{
    if (!FVisible && OrgArea())
        FVisible.reset(LoadFields(true));
    return FVisible.get();
}

void TUcSubConfig::SaveFields(IBatchCallList *Batch, TDirFields *Fields, const QString &ProcName)
{
    // A null list was not loaded, so it cannot have changed.
    if (!Fields || Fields->IsSaved())
        return;
    // MainDirectoryName needs no request at this point: LoadFields already asked for it when the
    // list was made. The handler keeps the list pointer, so the list must live until the batch has
    // run.
    Batch->AddCall(
        ProcName,
        {QStringLiteral("orgarea_name"), OrgName(), QStringLiteral("field_list"), Fields->FieldList(),
         QStringLiteral("separator"), QStringLiteral("~"), QStringLiteral("directory_name"),
         MainDirectoryName()},
        QString(), 0,
        [Fields](IBatchCall &Call) {
            // A refused call leaves the list unsaved, and the next save sends it again.
            if (Call.Succeeded())
                Fields->SetSavedFlag(true);
        },
        nullptr);
}

void TUcSubConfig::SaveSearchableFields(IBatchCallList *Batch)
{
    SaveFields(Batch, FSearchable.get(), QStringLiteral("UcDirectoryFieldsSetSearchable"));
}

void TUcSubConfig::SaveVisibleFields(IBatchCallList *Batch)
{
    SaveFields(Batch, FVisible.get(), QStringLiteral("UcDirectoryFieldsSetVisible"));
}

// Switches the area being edited. The lists read for the old area are dropped together with any
// unsaved changes in them, and pointers to their objects become invalid. The getters read them
// anew for the new area.
void TUcSubConfig::SetOrgArea(TRQObject *Area)
{
    if (Area == OrgArea())
        return;
    // The area being edited: no change of the configuration itself.
    const bool wasSaved = IsSaved();
    TRQObject *owner = Owner();
    TRQObject::SetOwner(nullptr);
    TRQObject::SetOrgArea(Area);
    // Changing the area may mark the object, so the earlier saved state is restored. If there was
    // a real change before, its mark stays.
    if (wasSaved)
        TRQObject::SetSaved();
    TRQObject::SetOwner(owner);
    FDirectories.reset();
    FEntranceDirs.reset();
    FSearchable.reset();
    FVisible.reset();
}

void TUcSubConfig::SetSaved()
{
    // The lists below are marked only if they were loaded; nothing is read just to be marked as
    // saved.
    TRQObject::SetSaved();
    if (FEntranceDirs)
        FEntranceDirs->SetAllSaved();
    if (FDirectories)
        FDirectories->SetAllSaved();
    if (FMain)
        FMain->SetSaved();
    if (FSearchable)
        FSearchable->SetSavedFlag(true);
    if (FVisible)
        FVisible->SetSavedFlag(true);
}

// Only queues the calls; their order matters. If an entrance moves from a deleted directory A to a
// new directory B, the server gets the add of B, the change of the entrance and the delete of A,
// in that order.
void TUcSubConfig::BatchMod(IBatchCallList *Batch)
{
    if (FMain && !FMain->IsSaved())
        FMain->BatchSaveToDB(Batch);
    // New and changed directories first, then the entrances (which may use a new one or leave one that
    // goes), then the deleted directories: the server refuses to delete a directory an entrance still uses.
    if (FDirectories)
        for (TRQObject *d : *FDirectories)
            if (!d->IsDeleted())
                d->BatchSaveToDB(Batch);
    if (FEntranceDirs) {
        for (TRQObject *e : *FEntranceDirs) {
            if (e->IsSelfChanged())
                e->BatchMod(Batch);
        }
    }
    if (FDirectories)
        for (TRQObject *d : *FDirectories)
            if (d->IsDeleted())
                d->BatchSaveToDB(Batch);
    SaveSearchableFields(Batch);
    SaveVisibleFields(Batch);
}

// Frees the directories whose delete was sent. It may run only after a successful save, since
// until then the marked objects are needed for sending the delete.
void TUcSubConfig::DropRemovedDirectories()
{
    if (!FDirectories)
        return;
    // Runs backwards, so removing an entry does not shift those still to be visited.
    for (int i = FDirectories->Count() - 1; i >= 0; --i) {
        TDirectory *d = FDirectories->GetItem(i);
        if (!d->IsDeleted())
            continue;
        // No entrance keeps a freed directory.
        if (FEntranceDirs)
            for (int e = 0; e < FEntranceDirs->Count(); ++e)
                if (FEntranceDirs->GetItem(e)->Directory() == d)
                    FEntranceDirs->GetItem(e)->SetDirectory(nullptr);
        FDirectories->DeleteIndex(i);
    }
}

// --- TUcConfig ---

TUcConfig::TUcConfig(bool Multitenant)
    : TRQObject(QString(), QString(), nullptr, QString(), true), FMultitenant(Multitenant)
{
}

TUcConfig::~TUcConfig()
{
    // The sub-configuration's lists refer to the catalogue's fields and types: it goes first.
    FSubConfig.reset();
}

// With a batch of its own, it raises a refusal and looks up the type at once. With a batch passed
// in it returns before there is an answer, and the type is looked up on its first use.
void TUcConfig::LoadFromDB(IBatchCallList *Batch)
{
    TUcOwnBatch batch(Batch, QStringLiteral("LoadFromDB"));
    // A read of its own that the server refuses is raised: no configuration read is not "no UC system".
    const auto failed = std::make_shared<int>(0);
    batch->AddCall(QStringLiteral("UcConfigGet2"), {}, QString(), 0,
                   [this, failed](IBatchCall &Call) {
                       // The code is shared with the handler because a passed batch may run after
                       // LoadFromDB has returned. A failure without a code becomes -1, so that it
                       // differs from success.
                       if (!Call.Succeeded())
                           *failed = Call.ResultCode() != 0 ? Call.ResultCode() : -1;
                       ReadConfig(Call);
                   },
                   nullptr, {},
                   {{QStringLiteral("uc_system_type"), QStringLiteral("string")},
                    {QStringLiteral("jqw"), QStringLiteral("INT")}});
    batch.Run();
    if (!batch.Owned())
        return;
    if (*failed != 0)
        throw ERQDatabaseException::CreateByCode(*failed, UcConfigModule, QStringLiteral("LoadFromDB"),
                                                 QStringLiteral("UcConfigGet2"), QString(), this);
    ResolveType();
}

void TUcConfig::ReadConfig(IBatchCall &Call)
{
    // A refused read leaves the present settings untouched.
    if (!Call.Succeeded())
        return;
    QString type;
    qint64 jqw = 0;
    Call.GetOutParamStr(QStringLiteral("uc_system_type"), type);
    Call.GetOutParamInt(QStringLiteral("jqw"), jqw);
    // The type is looked up once the batch ran: no request from inside a handler.
    FPendingType = type;
    FTypePending = true;
    FJQW = jqw != 0;
    // Calls the base method on purpose: the override would also mark the sub-configuration and the
    // field catalogue as saved, although they were not read here.
    TRQObject::SetSaved();
}

void TUcConfig::ResolveType()
{
    if (!FTypePending)
        return;
    // An empty type name stands for no UC system and gives null. The flag goes first, so the
    // lookup is done once for each read.
    FTypePending = false;
    FSystemType = FPendingType.isEmpty() ? nullptr : GetCASList()->FindType(FPendingType);
}

// The list of types is read on first use and kept, so the pointers in FSystemType remain valid.
TCASList *TUcConfig::GetCASList()
{
    if (!FCASList) {
        FCASList = std::make_unique<TCASList>();
        FCASList->LoadFromDB(nullptr);
    }
    return FCASList.get();
}

TCASType *TUcConfig::SystemType()
{
    ResolveType();
    return FSystemType;
}

bool TUcConfig::UseJQW()
{
    TCASType *type = SystemType();
    // The stored flag takes effect only with the type at position 5 of the known keys, vandro.
    // With other types the answer is false whatever FJQW holds.
    return FJQW && type && type->KnownIndex() == 5;
}

void TUcConfig::SetUseJQW(bool Value)
{
    if (Value == UseJQW())
        return;
    FJQW = Value;
    SetChanged();
    if (!FSubConfig)
        return;
    // Stored passwords are encrypted in the form of the old mode, so they are cleared and have to
    // be entered again. The getters load directories not read so far, so that their passwords are
    // cleared too.
    if (TDirectory *main = FSubConfig->GetMainDirectory())
        main->SetAccessPassword(QString());
    TDirectoryList *dirs = FSubConfig->GetDirectories();
    for (int i = 0; i < dirs->Count(); ++i)
        dirs->GetItem(i)->SetAccessPassword(QString());
}

void TUcConfig::SetSystemType(TCASType *Type)
{
    // A type still waiting from a read is settled first. Otherwise the later lookup would
    // overwrite the type set here.
    ResolveType();
    if (Type == FSystemType)
        return;
    FSystemType = Type;
    SetChanged();
}

// Null while no system type is set, so callers must check. Created on first use and marked saved,
// since it has nothing of its own to store yet.
TUcSubConfig *TUcConfig::GetSubConfig()
{
    if (!SystemType())
        return nullptr;
    if (!FSubConfig) {
        FSubConfig = std::make_unique<TUcSubConfig>(this);
        FSubConfig->SetSaved();
    }
    return FSubConfig.get();
}

// Built from the fixed attribute names and captions, without a request. The fields must outlive
// the searchable and visible lists that point to them.
TDirFields *TUcConfig::GetDirFields()
{
    if (!FDirFields) {
        FDirFields = std::make_unique<TDirFields>(true);
        FDirFields->BeginUpdate();
        const QStringList captions = DirAttributeCaptions();
        for (int i = 0; i < DirAttributeCount; ++i)
            FDirFields->Add(new TDirField(i, captions.value(i)));
        FDirFields->EndUpdate();
    }
    return FDirFields.get();
}

void TUcConfig::BatchMod(IBatchCallList *Batch)
{
    // The type and the flag are sent only when they changed themselves or were not stored before.
    // A change in the sub-configuration alone does not send them.
    if (IsSelfChanged() || IsNew()) {
        TCASType *type = SystemType();
        Batch->AddCall(
            QStringLiteral("UcConfigChange2"),
            {QStringLiteral("uc_system_type"), type ? type->DBName() : QStringLiteral("none"),
             QStringLiteral("jqw"), UseJQW() ? 1 : 0},
            QString(), 0, [](IBatchCall &) {}, this);
    }
    // Asked whether or not the configuration itself changed, as the sub-configuration finds out
    // what it has to send. Without a system type its changes are not sent.
    if (SystemType()) {
        TUcSubConfig *sub = GetSubConfig();
        sub->BatchMod(Batch);
    }
}

void TUcConfig::SaveToDB(bool Reset)
{
    auto batch = NewOwnBatch(ClassName(), QStringLiteral("SaveToDB"));
    BatchMod(batch.get());
    // All calls go in one transaction. If this raises, the steps below are skipped: the marks and
    // the deleted directories stay, and the save can be repeated.
    batch->Execute(bmTransaction, true);
    // Must come before SetSaved, which would otherwise also reach the directories marked deleted.
    // It also clears the change marks left on entrances that lost their directory here.
    if (FSubConfig)
        FSubConfig->DropRemovedDirectories();
    // With Reset false the change marks are kept after the save.
    if (Reset)
        SetSaved();
}

void TUcConfig::SetSaved()
{
    TRQObject::SetSaved();
    if (FSubConfig)
        FSubConfig->SetSaved();
    if (FDirFields)
        FDirFields->SetAllSaved();
}
