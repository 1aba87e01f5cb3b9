/*
 * Loads, edits and saves the contact-data fields of an organisation area, separately for each
 * contact source type. A TUdataFieldList holds one TUdataContactType per type, and each of these
 * moves TUdataUdata objects between its selected and its available list. A field carries its own
 * TErrandModeObj exceptions, one per task type. Edits only change values and state marks (new,
 * changed, deleted); TUdataContactType::ChangeInDB turns the marks into server calls inside one
 * transaction. The marks are cleared only after the commit, so a failed save leaves them for
 * another attempt.
 */
#include "model/udatafields.h"

#include "base/exceptions.h"
#include "base/logger.h"
#include "base/provider.h"
#include "base/providerdataset.h"
#include "base/textutils.h"
#include "model/appsrvwrite.h"
#include "model/modelsession.h"
#include "model/udata.h"

namespace {

const QString UdataFieldsModule = QStringLiteral("UdataFields");

// Indexed by TErrandValueMode in both directions, so the order here must stay that of the enum:
// entry 2, "optional", is vmNormal.
const char *const ModeTexts[] = {"-", "locked", "optional", "mandatory"};

// Takes the field out of an owning list without freeing it.
void TakeOutField(TRQObjectList &List, TRQObject *Field)
{
    const int i = List.IndexOfObject(Field);
    if (i >= 0)
        List.ExtractByIndex(i);
}

QString FieldAreaKey(const TRQObject *Area)
{
    return Area ? Area->DBName() : QString();
}

} // namespace

QString ErrandValueModeText(TErrandValueMode Mode)
{
    // A value beyond the enum must not index past the table, so it is written as vmInherited: 3
    // gives "mandatory", 4 gives "-".
    return QString::fromLatin1(ModeTexts[Mode <= vmRecommended ? Mode : vmInherited]);
}

bool ErrandValueModeFromText(const QString &Text, TErrandValueMode &Mode)
{
    // The index of the matching text is the mode, so "optional" stops at i = 2 and gives vmNormal.
    // Mode is left untouched when nothing matches.
    for (int i = 0; i <= vmRecommended; ++i) {
        if (Text == QLatin1String(ModeTexts[i])) {
            Mode = TErrandValueMode(i);
            return true;
        }
    }
    return false;
}

// --- TErrandModeObj ---

TErrandModeObj::TErrandModeObj(const QString &ErrandId, TErrandValueMode Mode, TUdataUdata *Field)
    : TRQObject(QString(), ErrandId, Field ? Field->OrgArea() : nullptr, ErrandValueModeText(Mode), true),
      FMode(Mode)
{
    SetOwner(Field);
}

TUdataUdata *TErrandModeObj::Field() const
{
    // Null while there is no owner or the owner is not a field; the two getters below then return
    // an empty string, which Write would send as it is.
    return dynamic_cast<TUdataUdata *>(Owner());
}

void TErrandModeObj::SetMode(TErrandValueMode Mode)
{
    if (Mode == FMode)
        return;
    FMode = Mode;
    TRQObject *owner = Owner();
    // The owner is detached while the display name changes and is told once, at the end, when the
    // state mark is right as well.
    SetOwner(nullptr);
    SetGuiName(ErrandValueModeText(Mode));
    SetOwner(owner);
    if (IsNew()) {
        // Nothing on the server yet: it stays to be added with the mode it has now.
    } else if (Mode == vmInherited) {
        // SetSaved first clears whatever mark the exception had, so the deletion, or the change in
        // the other branch, is the only one left. Example: a stored "locked" exception set to
        // vmInherited is marked deleted; set to vmNormal before the save, it is marked changed and
        // sends "optional".
        SetSaved();
        SetDeleted();
    } else {
        // The last mode chosen is the one saved: a deletion is taken back.
        SetSaved();
        SetChanged();
    }
    if (owner)
        owner->SetChildChanged(this);
}

QString TErrandModeObj::GetContactSourceType() const
{
    return Field() ? Field()->ContactSourceType() : QString();
}

QString TErrandModeObj::GetUdataKey() const
{
    return Field() ? Field()->DBName() : QString();
}

void TErrandModeObj::Write(const QString &Method, const QString &Operation, bool WithMode)
{
    // Names and values alternate. These four identify the exception on the server; the principle
    // is added only for the add and change calls, as a deletion needs no value.
    QVariantList pairs{QStringLiteral("orgarea_name"),        OrgName(),
                       QStringLiteral("contact_source_type"), GetContactSourceType(),
                       QStringLiteral("errand_id"),           DBName(),
                       QStringLiteral("udata_key"),           GetUdataKey()};
    if (WithMode)
        pairs << QStringLiteral("data_entry_principle") << ErrandValueModeText(FMode);
    AppServerWrite(this, Method, Operation, pairs);
}

void TErrandModeObj::AddToDB()
{
    Write(QStringLiteral("AUdataAddRQAUdataEntryException"), QStringLiteral("AddToDB"), true);
}

void TErrandModeObj::ChangeInDB()
{
    Write(QStringLiteral("AUdataChangeRQAUdataEntryException"), QStringLiteral("ChangeInDB"), true);
}

void TErrandModeObj::DelInDB()
{
    Write(QStringLiteral("AUdataDelRQAUdataEntryException"), QStringLiteral("DelInDB"), false);
}

// --- TUdataUdata ---

TUdataUdata::TUdataUdata(const QString &Key, const QString &DisplayName, TRQObject *OrgArea,
                         const QString &ContactSourceType)
    : TRQObject(QString(), Key, OrgArea, DisplayName, true), FContactSourceType(ContactSourceType)
{
    // Unsorted, so the exceptions keep the order in which they were added.
    FExceptions.SetSorted(false);
    FExceptions.SetOwnsObjects(true);
}

TUdataUdata::~TUdataUdata() = default;

TUdataUdata *TUdataUdata::CreateFromDataSet(TRQObject *OrgArea, const IProviderDataSet &Row)
{
    auto *f = new TUdataUdata(FieldStrDef(Row, QStringLiteral("udata_key"), QString()),
                              FieldStrDef(Row, QStringLiteral("gui_description"), QString()), OrgArea,
                              FieldStrDef(Row, QStringLiteral("contact_source_type"), QString()));
    f->FEditable = FieldStrDef(Row, QStringLiteral("type"), QString()) == QLatin1String("write");
    f->FPos = Row.HasField(QStringLiteral("pos")) ? FieldIntDef(Row, QStringLiteral("pos"), 0) : 0;
    // Both positions start equal. They part when the field is renumbered, and ChangeInDB of the
    // contact type compares them to find positions the server must be told about.
    f->FStoredPos = f->FPos;
    f->FLines = Row.HasField(QStringLiteral("lines")) ? FieldIntDef(Row, QStringLiteral("lines"), 1) : 1;
    f->FPrinciple = f->FEditable ? vmNormal : vmLocked;
    // The default set just above stays when the column is absent or its text is unknown. A "-" is
    // a known text, so it does replace the default, with vmInherited.
    if (Row.HasField(QStringLiteral("data_entry_principle"))) {
        const QString text = FieldStrDef(Row, QStringLiteral("data_entry_principle"), QString());
        TErrandValueMode mode = vmInherited;
        if (ErrandValueModeFromText(text, mode))
            f->FPrinciple = mode;
        else
            LogError(f->ClassName(), QStringLiteral("CreateFromDataSet"),
                     QStringLiteral("Unknown data entry principle"), {f->DBName(), text});
    }
    f->SetSaved();
    return f;
}

void TUdataUdata::SetPos(int N)
{
    if (N == FPos)
        return;
    FPos = N;
    SetChanged();
}

void TUdataUdata::SetLines(int N)
{
    if (N == FLines)
        return;
    FLines = N;
    SetChanged();
}

void TUdataUdata::SetDataEntryPrinciple(TErrandValueMode Mode)
{
    if (Mode == FPrinciple)
        return;
    FPrinciple = Mode;
    SetChanged();
}

TErrandModeObj *TUdataUdata::FindException(const QString &ErrandId) const
{
    // A linear search that also finds exceptions marked deleted; SetErrandVMode needs this to
    // revive one instead of adding a second for the same task type.
    for (TRQObject *o : FExceptions) {
        if (o->DBName() == ErrandId)
            return static_cast<TErrandModeObj *>(o);
    }
    return nullptr;
}

TErrandValueMode TUdataUdata::GetErrandVMode(const QString &ErrandId) const
{
    const TErrandModeObj *e = FindException(ErrandId);
    return e ? e->Mode() : vmInherited;
}

void TUdataUdata::SetErrandVMode(const QString &ErrandId, TErrandValueMode Mode)
{
    // A task type without an exception already counts as vmInherited, so asking for that mode ends
    // here and the last branch below never creates an exception that says nothing. A stored
    // exception marked deleted reads as vmInherited too, so any other mode passes on to SetMode,
    // which takes the deletion back.
    if (Mode == GetErrandVMode(ErrandId))
        return;
    TErrandModeObj *e = FindException(ErrandId);
    if (e && e->IsNew() && Mode == vmInherited) {
        // Nothing exists on the server: the exception simply goes.
        FExceptions.Remove(e);
    } else if (e) {
        e->SetMode(Mode);
    } else {
        // The list has no owner during the insertion; the field reports the change itself at the
        // end of the method.
        FExceptions.SetOwner(nullptr);
        FExceptions.Add(new TErrandModeObj(ErrandId, Mode, this));
        FExceptions.SetOwner(this);
    }
    // Marks a change below the field, not in its own values, so ChangeInDB can send the exceptions
    // without rewriting the field.
    SetChildChanged(nullptr);
}

void TUdataUdata::AddLoadedException(const QString &ErrandId, TErrandValueMode Mode)
{
    // A second row for the same task type updates the first one's exception, so the last row read
    // wins.
    TErrandModeObj *e = FindException(ErrandId);
    if (!e) {
        // Built without an owner, so the area has to be set by hand; the owner follows once the
        // exception is in the list.
        e = new TErrandModeObj(ErrandId, Mode, nullptr);
        e->SetOrgArea(OrgArea());
        FExceptions.Add(e);
        e->SetOwner(this);
    }
    e->SetMode(Mode);
    // Must come after SetMode, which can mark an exception changed or deleted; a mode just read
    // from the server must not be sent back.
    e->SetSaved();
}

QString TUdataUdata::GetDisplayText() const
{
    return UdataGuiText(this);
}

void TUdataUdata::Write(const QString &Method, const QString &Operation, bool WithValues)
{
    QVariantList pairs{QStringLiteral("orgarea_name"),        OrgName(),
                       QStringLiteral("contact_source_type"), FContactSourceType,
                       QStringLiteral("udata_key"),           DBName()};
    if (WithValues)
        pairs << QStringLiteral("data_entry_principle") << ErrandValueModeText(FPrinciple)
              << QStringLiteral("lines") << FLines << QStringLiteral("pos") << FPos;
    AppServerWrite(this, Method, Operation, pairs);
}

void TUdataUdata::SaveExceptions()
{
    // Only sent here: the type's transaction may still roll back (ExceptionsCommitted marks them).
    FExceptions.SaveAll2DB(false);
}

void TUdataUdata::ExceptionsCommitted(bool FieldDeleted)
{
    // Runs backwards because deleting an entry shifts the later ones down: with three entries,
    // removing index 1 moves the last one from 2 to 1, and it has already been handled.
    for (int i = FExceptions.Count() - 1; i >= 0; --i) {
        TRQObject *e = FExceptions.GetRQObject(i);
        if (FieldDeleted || e->IsDeleted())
            FExceptions.DeleteIndex(i);
        else
            e->SetSaved();
    }
}

void TUdataUdata::AddToDB()
{
    Write(QStringLiteral("AUdataAddRQAUdata"), QStringLiteral("AddToDB"), true);
    // The field goes first and its exceptions after it, since their calls name the field by its
    // udata_key.
    SaveExceptions();
}

void TUdataUdata::ChangeInDB()
{
    // A field can be marked changed only because of an exception; its own values are then not sent
    // again.
    if (IsSelfChanged())
        Write(QStringLiteral("AUdataChangeRQAUdata"), QStringLiteral("ChangeInDB"), true);
    SaveExceptions();
}

void TUdataUdata::DelInDB()
{
    Write(QStringLiteral("AUdataDelRQAUdata"), QStringLiteral("DelInDB"), false);
}

void TUdataUdata::SetSaved()
{
    // This also wipes the marks of the exceptions, including deletions. After a save,
    // ExceptionsCommitted therefore has to run first, or a deleted exception would stay in the
    // list as a saved one.
    TRQObject::SetSaved();
    FExceptions.SetAllSaved();
}

// --- TUdataContactType ---

TUdataContactType::TUdataContactType(const QString &Key, const QString &DisplayText)
    : TContactSourceType(Key, DisplayText)
{
    // The order of this list is the display order and the source of the positions, so it must not
    // be sorted. Both lists own their fields, which is why a field is extracted from one before it
    // is added to the other.
    FSelected.SetSorted(false);
    FSelected.SetOwnsObjects(true);
    FAvailable.SetShowMode(smGui);
    FAvailable.SetOwnsObjects(true);
}

TUdataContactType::~TUdataContactType() = default;

void TUdataContactType::FreeFields()
{
    FSelected.FreeObjects();
    FAvailable.FreeObjects();
}

TUdataUdata *TUdataContactType::FindAvailable(const QString &Key) const
{
    return static_cast<TUdataUdata *>(FAvailable.GetByDBName(Key));
}

void TUdataContactType::LoadForOrgArea(TRQObject *OrgArea)
{
    SetOrgArea(OrgArea);
    FreeFields();
    if (OrgArea) {
        // The order of the three reads matters. The other two look fields up in FAvailable, and
        // the last one moves the selected fields out of it, so modes read after that would miss
        // every selected field.
        GetAvailableFromDB();
        GetModeExceptionsFromDB();
        GetSelectedFromDB();
    }
    // Loading goes through methods that can set marks; clearing them all at the end makes a
    // freshly loaded type count as unmodified.
    for (TRQObject *o : FAvailable)
        o->SetSaved();
    for (TRQObject *o : FSelected)
        o->SetSaved();
    SetSaved();
}

void TUdataContactType::GetAvailableFromDB()
{
    ReadProviderRows(QStringLiteral("cdsUdataGetSubsetByOrg"), TCdsCaller(UdataFieldsModule),
                     QStringLiteral("GetAvailableFromDB"), QString(),
                     {QStringLiteral("active_user"), ModelSession().ActiveUser(),
                      QStringLiteral("orgarea_name"), FieldAreaKey(OrgArea()),
                      QStringLiteral("contact_source_type"), DBName(), QStringLiteral("type"), QString()},
                     [&](IProviderDataSet &ds) {
                         TUdataUdata *f = TUdataUdata::CreateFromDataSet(OrgArea(), ds);
                         // The field sends this key with each of its server calls, so a row
                         // without a contact type takes that of the type being loaded.
                         if (f->FContactSourceType.isEmpty())
                             f->FContactSourceType = DBName();
                         FAvailable.Add(f);
                         f->SetOwner(this);
                     });
}

void TUdataContactType::GetModeExceptionsFromDB()
{
    ReadProviderRows(
        QStringLiteral("cdsUdataGetRQAUdataEntryException"), TCdsCaller(UdataFieldsModule),
        QStringLiteral("GetModeExceptionsFromDB"), QString(),
        {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("orgarea_name"),
         FieldAreaKey(OrgArea()), QStringLiteral("contact_source_type"), DBName()},
        [&](IProviderDataSet &ds) {
            // Exceptions for a field that is not available in this area are skipped without a log
            // entry.
            TUdataUdata *f = FindAvailable(FieldStrDef(ds, QStringLiteral("udata_key"), QString()));
            if (!f)
                return;
            const QString errand = FieldStrDef(ds, QStringLiteral("errand_id"), QString());
            const QString text = FieldStrDef(ds, QStringLiteral("data_entry_principle"), QString());
            TErrandValueMode mode = vmInherited;
            if (!ErrandValueModeFromText(text, mode)) {
                LogError(ClassName(), QStringLiteral("GetModeExceptionsFromDB"),
                         QStringLiteral("Unknown data entry principle"), {f->DBName(), errand, text});
                // The row is dropped, so the task type keeps following the field's own principle.
                return;
            }
            f->AddLoadedException(errand, mode);
        });
}

void TUdataContactType::GetSelectedFromDB()
{
    int counter = 1;
    ReadProviderRows(
        QStringLiteral("cdsUdataGetRQAUdata"), TCdsCaller(UdataFieldsModule),
        QStringLiteral("GetSelectedFromDB"), QStringLiteral("pos"),
        {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("orgarea_name"),
         FieldAreaKey(OrgArea()), QStringLiteral("contact_source_type"), DBName()},
        [&](IProviderDataSet &ds) {
            // A key that is not available is skipped and uses up no position. The same goes for a
            // key that comes twice, because its first row has already taken the field out of
            // FAvailable.
            TUdataUdata *f = FindAvailable(FieldStrDef(ds, QStringLiteral("udata_key"), QString()));
            if (!f)
                return;
            TakeOutField(FAvailable, f);
            // The server's position is kept next to a gapless one counted in the order the rows
            // arrive. Stored positions 1, 3 and 7 become 1, 2 and 3 here; the next ChangeInDB sees
            // that 3 and 7 differ and writes 2 and 3 back.
            f->FStoredPos = FieldIntDef(ds, QStringLiteral("pos"), 0);
            f->FPos = counter++;
            const QString text = FieldStrDef(ds, QStringLiteral("data_entry_principle"), QString());
            TErrandValueMode mode = vmInherited;
            // With an unknown text the field keeps the principle it got when it was read as an
            // available one.
            if (ErrandValueModeFromText(text, mode))
                f->FPrinciple = mode;
            else
                LogError(ClassName(), QStringLiteral("GetSelectedFromDB"),
                         QStringLiteral("Unknown data entry principle"), {f->DBName(), text});
            f->FLines = FieldIntDef(ds, QStringLiteral("lines"), 1);
            FSelected.Add(f);
        });
}

void TUdataContactType::MoveField(int Index, int Delta)
{
    const int other = Index + Delta;
    // A move past either end does nothing: with three fields, Index 2 and Delta 1 give 3, which is
    // outside the list.
    if (Delta == 0 || Index < 0 || other < 0 || Index >= FSelected.Count() || other >= FSelected.Count())
        return;
    TRQObject *a = FSelected.GetRQObject(Index);
    TRQObject *b = FSelected.GetRQObject(other);
    // Only the places in the list change. Pos() of both fields keeps its old value until
    // ChangeInDB numbers the list again.
    FSelected.PutRQObject(Index, b);
    FSelected.PutRQObject(other, a);
    a->SetChanged();
    b->SetChanged();
    SetChanged();
}

void TUdataContactType::SetFieldAt(int Position, TUdataUdata *Field)
{
    // With three selected fields, Position 3 gives index 2 and replaces the last one. Positions 0
    // and 4 fall outside the list, so a field given with them is appended.
    const int index = Position - 1;
    const bool within = index >= 0 && index < FSelected.Count();
    if (Field) {
        if (FAvailable.Contains(Field)) {
            TakeOutField(FAvailable, Field);
            // New; a field marked deleted only loses the mark.
            Field->SetNew();
        }
        if (within) {
            auto *old = static_cast<TUdataUdata *>(FSelected.GetRQObject(index));
            // The new field takes the slot before the old one joins the available list, so the
            // other fields keep their places. The old one is marked deleted, which is how
            // ChangeInDB finds it there.
            FSelected.PutRQObject(index, Field);
            Field->SetPos(Position);
            FAvailable.Add(old);
            old->SetDeleted();
        } else {
            // An appended field has no position of its own yet; ChangeInDB assigns it.
            FSelected.Add(Field);
        }
        Field->SetOwner(this);
        SetChanged();
        return;
    }
    if (!within)
        return;
    auto *old = static_cast<TUdataUdata *>(FSelected.GetRQObject(index));
    // The fields behind it move up by one, and their new numbers are given by ChangeInDB.
    TakeOutField(FSelected, old);
    FAvailable.Add(old);
    old->SetDeleted();
    SetChanged();
}

void TUdataContactType::CheckModified()
{
    // A type that is already new, changed or deleted keeps that mark.
    if (!IsSaved())
        return;
    for (TRQObject *o : FSelected) {
        if (!o->IsSaved()) {
            SetChanged();
            return;
        }
    }
}

void TUdataContactType::ChangeInDB()
{
    // Fields marked deleted get no number: of A, B (deleted) and C, A becomes 1 and C becomes 2.
    // SetPos marks a field changed when its number differs, so it is sent below.
    int n = 1;
    for (TRQObject *o : FSelected) {
        auto *f = static_cast<TUdataUdata *>(o);
        if (f->IsDeleted())
            continue;
        f->SetPos(n);
        // A stored position with gaps is written back without them.
        if (!f->IsNew() && f->FStoredPos != n)
            f->SetChanged();
        ++n;
    }
    // The fields this save deletes on the server (their exceptions go with them there).
    QList<TUdataUdata *> deleted;
    for (const TRQObjectList *list : {&FAvailable, &FSelected})
        for (TRQObject *o : *list)
            if (o->IsDeleted() && !o->IsNew())
                deleted << static_cast<TUdataUdata *>(o);
    ModelSession().BeginTransaction();
    try {
        // Deletions are sent before the selected fields are written. The argument false leaves the
        // marks in place while the transaction can still roll back.
        FAvailable.SaveAllDeleted(false);
        FSelected.SaveAll2DB(false);
        ModelSession().CommitTransaction();
    } catch (...) {
        ModelSession().RollbackTransaction();
        // Nothing below runs after a failure, so the marks and the stored positions still describe
        // what the server holds.
        throw;
    }
    // Committed: only now are the fields and their exceptions marked saved.
    for (TUdataUdata *f : deleted)
        f->ExceptionsCommitted(true);
    // Must come before the SetSaved loops below, which would wipe the marks that tell which
    // exceptions to remove.
    for (TRQObject *o : FSelected)
        if (!o->IsDeleted())
            static_cast<TUdataUdata *>(o)->ExceptionsCommitted(false);
    // The deleted selected fields are gone from the server: they are available again.
    for (int i = FSelected.Count() - 1; i >= 0; --i) {
        if (FSelected.GetRQObject(i)->IsDeleted())
            FAvailable.Add(FSelected.ExtractByIndex(i));
    }
    for (TRQObject *o : FAvailable)
        o->SetSaved();
    for (TRQObject *o : FSelected) {
        // The server now holds the new numbering, so later saves compare against it.
        static_cast<TUdataUdata *>(o)->FStoredPos = static_cast<TUdataUdata *>(o)->FPos;
        o->SetSaved();
    }
}

// --- TUdataFieldList ---

TUdataFieldList::TUdataFieldList()
{
    SetOwnsObjects(true);
    // The list of types is local to this constructor, so each entry is copied into an object that
    // can hold the fields of one area.
    const TContactTypeList types;
    for (int i = 0; i < types.Count(); ++i) {
        const TContactSourceType *t = types.GetItem(i);
        auto *copy = new TUdataContactType(t->DBName(), t->GuiName());
        copy->SetSaved();
        Add(copy);
    }
}

TUdataFieldList::~TUdataFieldList() = default;

TUdataFieldList *TUdataFieldList::CreateForOrgArea(TRQObject *OrgArea)
{
    // If a read throws, the unique_ptr frees the half-loaded list. On success the caller owns the
    // result.
    auto list = std::make_unique<TUdataFieldList>();
    list->LoadForOrgArea(OrgArea);
    return list.release();
}

TUdataContactType *TUdataFieldList::FindType(const QString &Key) const
{
    return static_cast<TUdataContactType *>(GetByDBName(Key));
}

void TUdataFieldList::LoadForOrgArea(TRQObject *OrgArea)
{
    // Replaces the fields of every type, dropping unsaved edits. With a null area the types stay
    // in the list but are left without fields.
    FOrgArea = OrgArea;
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->LoadForOrgArea(OrgArea);
}
