/*
 * Keeps a list of allowed origins and one flag, for an organisation area or for the system, and
 * moves them to and from the server in batch calls. LoadFromDB queues two reads, answered in
 * OriginsLoaded and OrgAreaParamLoaded. A save sends the list as a whole and the flag on its own,
 * either on a caller's batch through the Batch methods or at once through ChangeInDB. The list
 * does not free its items, so TOrigins deletes them itself, and FOriginsLoadFailed keeps a list
 * that was never read from being sent.
 */
#include "origins.h"

#include "connection/vqconnection.h"
#include "model/callrows.h"
#include "model/modelsession.h"

#include <QJsonArray>

namespace {

const QString OriginsModule = QStringLiteral("TOrigins");

} // namespace

// Both ends of a range belong to it. The gaps leave out the space (32), the semicolon (59) and 127
// to 160. The tilde (126) is allowed, which is why GetOriginsText has to escape it.
const TCharSet &OriginChars()
{
    static const TCharSet chars({{33, 58}, {60, 126}, {161, 255}});
    return chars;
}

// ---- TOrigin -----------------------------------------------------------------------------------------

TOrigin::TOrigin(const QString &Text, TOrigins *Origins)
    : TRQObject(Text, QString(), Origins ? Origins->OrgArea() : nullptr, QString(), true)
{
    // The owner is how IsDuplicate finds the list to search; without one an origin is never a
    // duplicate.
    TRQObject::SetOwner(Origins);
}

TOrigin *TOrigin::FromRow(const QJsonValue &Cell, TOrigins *Origins)
{
    auto *origin = new TOrigin(JSONValueToStr(Cell), Origins);
    // The constructor makes a new object, and an origin read from the server must not count as a
    // change.
    origin->SetSaved();
    return origin;
}

bool TOrigin::ValidValue(const QString &NewValue)
{
    TSyntaxErrorInfo err;
    return ValidValue(NewValue, err);
}

bool TOrigin::ValidValue(const QString &NewValue, QString &Err)
{
    TSyntaxErrorInfo err;
    const bool ok = ValidValue(NewValue, err);
    Err = err.Msg;
    return ok;
}

// The other two forms end up here, so the editor and the hints follow the same rule.
bool TOrigin::ValidValue(const QString &NewValue, TSyntaxErrorInfo &Err)
{
    return ValidateText(NewValue, Err, 1, CodePageDefault, OriginChars(), false, 0);
}

bool TOrigin::IsDuplicate() const
{
    const auto *origins = dynamic_cast<const TOrigins *>(Owner());
    return origins && origins->IndexOfOrigin(Value(), this) >= 0;
}

// ---- TOrigins ----------------------------------------------------------------------------------------

TOrigins::TOrigins(TRQObject *Area, TRQObject *Owner)
    // Made new with the area attached at once: attaching it later would mark the settings changed and
    // send the flag of an untouched area.
    : TRQObject(QString(), SafeDBName(Area), Area, SafeGuiName(Area), true),
      FOrigins(std::make_unique<TRQObjectList>())
{
    FOrigins->SetSorted(false);
    TRQObject::SetOwner(Owner);
}

TOrigins::~TOrigins()
{
    FreeOrigins();
}

void TOrigins::FreeOrigins()
{
    // The objects are deleted first and Clear then drops the pointers, so nothing may use the list
    // in between.
    for (int i = FOrigins->Count() - 1; i >= 0; --i)
        delete FOrigins->GetRQObject(i);
    FOrigins->Clear();
}

void TOrigins::FreeDeletedOrigins()
{
    // Going backwards keeps the indexes still to come valid: removing item 2 does not move items 1
    // and 0.
    for (int i = FOrigins->Count() - 1; i >= 0; --i) {
        TRQObject *origin = FOrigins->GetRQObject(i);
        if (origin->IsDeleted()) {
            FOrigins->DeleteIndex(i);
            delete origin;
        }
    }
}

int TOrigins::AddOrigin(const QString &Text)
{
    // The newest origin stands first, so the index returned is 0 and the indexes of the others go
    // up by one.
    FOrigins->Insert(0, new TOrigin(Text, this));
    SetChildChanged(nullptr);
    return 0;
}

// Joins the live origins with "~" in list order. A tilde inside a value is escaped first, or it
// would be taken for a separator: the values "a~b" and "c" give "a\~b~c".
QString TOrigins::GetOriginsText() const
{
    static const TCharSet tilde({{'~', '~'}});
    QStringList items;
    for (int i = 0; i < Count(); ++i) {
        const TOrigin *origin = GetItem(i);
        if (!origin->IsDeleted())
            items << EscapeChars(origin->Value(), tilde, QLatin1Char('\\'));
    }
    return items.join(QLatin1Char('~'));
}

// The caller gets the object and has to free it, or null for an index outside the list. Taking an
// origin out counts as a change of the settings.
TOrigin *TOrigins::ExtractOrigin(int Index)
{
    if (Index < 0 || Index >= Count())
        return nullptr;
    auto *origin = static_cast<TOrigin *>(FOrigins->ExtractByIndex(Index));
    SetChildChanged(nullptr);
    return origin;
}

bool TOrigins::RemoveOrigin(TOrigin *Origin)
{
    return FOrigins->Remove(Origin);
}

// Compares the exact text, upper and lower case included. Skip leaves out the origin being
// checked, which would otherwise always find itself.
int TOrigins::IndexOfOrigin(const QString &Text, const TOrigin *Skip) const
{
    for (int i = 0; i < Count(); ++i) {
        const TOrigin *origin = GetItem(i);
        if (origin != Skip && origin->Value() == Text)
            return i;
    }
    return -1;
}

bool TOrigins::HasPendingChanges() const
{
    return IsChanged() || IsDeleted() || !OriginsSaved();
}

void TOrigins::SetAcceptNoOriginHeader(bool Value)
{
    if (Value == FAcceptNoOriginHeader)
        return;
    FAcceptNoOriginHeader = Value;
    SetChanged();
}

void TOrigins::LoadFromDB(IBatchCallList *Batch)
{
    // Pointers to the old origins are invalid from here on, even when the method returns early for
    // a new owner.
    FreeOrigins();
    FOriginsLoadFailed = false;
    if (Owner() && Owner()->IsNew())
        return; // nothing on the server yet; stays new
    std::unique_ptr<IBatchCallList> own;
    if (!Batch) {
        own = NewOwnBatch(ClassName(), QStringLiteral("LoadFromDB"));
        Batch = own.get();
    }
    AddGetOriginsCall(Batch);
    AddGetOrgAreaParamCall(Batch);
    // Only an own batch runs here. With a caller's batch the list stays empty until the caller
    // executes it.
    if (own)
        own->Execute(bmBatch, false);
}

void TOrigins::OriginsLoaded(IBatchCall &Call)
{
    if (!Call.Succeeded()) {
        // The flag tells a failed read from a successful one without rows; both leave the list
        // empty.
        FOriginsLoadFailed = true;
        return;
    }
    const TRowSet rows = TRowSet::FromCall(Call);
    if (!rows.HasRows())
        return;
    const int col = rows.Column(QStringLiteral("allowed_origin"));
    if (col < 0)
        return;
    // Newest first, as AddOrigin puts them.
    for (int r = 0; r < rows.RowCount(); ++r)
        FOrigins->Insert(0, TOrigin::FromRow(rows.Cell(r, col), this));
}

void TOrigins::OrgAreaParamLoaded(IBatchCall &Call)
{
    if (Call.Succeeded()) {
        qint64 flag = 0;
        FAcceptNoOriginHeader = Call.GetOutParamInt(QStringLiteral("accept_no_origin_header"), flag) && flag != 0;
    }
    SetSaved();
}

// With a batch the calls are only queued and the caller runs them. Without one they are sent at
// once on a batch made here.
void TOrigins::QueueOn(IBatchCallList *Batch, const std::function<void(IBatchCallList &)> &Queue)
{
    if (Batch) {
        Queue(*Batch);
        return;
    }
    std::unique_ptr<IBatchCallList> own = NewOwnBatch(ClassName(), QStringLiteral("QueueOn"));
    Queue(*own);
    if (FCollectFailures)
        own->SetFailureRaisedByCaller(true);
    const int code = own->Execute(bmBatch, true);
    // While ChangeInDB collects failures, the first one is turned into an exception and kept, not
    // thrown, so that its next call can still be made.
    if (FCollectFailures && !FOwnFailure) {
        try {
            RaiseFailedCall(*own, code, ClassName(), QStringLiteral("ChangeInDB"), this);
        } catch (const ERQDatabaseException &e) {
            FOwnFailure = std::make_unique<ERQDatabaseException>(e);
        }
    }
}

void TOrigins::QueueChangeOrigins(IBatchCallList *Batch)
{
    // The batch may already hold calls of other objects. With 4 of them, the first call added here
    // is item 4; if none was added, the pointer stays as it was.
    const int before = Batch->Count();
    AddChangeOriginsCall(Batch);
    if (Batch->Count() > before)
        FChangeOriginsCall = Batch->GetItem(before);
}

void TOrigins::AddToDB()
{
    ChangeInDB();
}

void TOrigins::BatchAdd(IBatchCallList *Batch)
{
    BatchMod(Batch);
}

// The list and the flag are judged separately, so a change of one does not send the other.
void TOrigins::BatchMod(IBatchCallList *Batch)
{
    FChangeOriginsCall = nullptr;
    // A list that could not be read is not the server's: sending it would replace the stored origins.
    if (!OriginsSaved() && !FOriginsLoadFailed)
        QueueChangeOrigins(Batch);
    if (IsSelfChanged())
        AddChangeOrgAreaParamCall(Batch);
}

void TOrigins::BatchDel(IBatchCallList *Batch)
{
    FChangeOriginsCall = nullptr;
    FreeOrigins();
    // Deleting the settings empties the server's list: the emptied list counts as saved, so the call
    // goes whatever the list's state.
    QueueChangeOrigins(Batch);
    if (IsSelfChanged())
        AddChangeOrgAreaParamCall(Batch);
}

void TOrigins::AfterSave(IBatchCall &Call)
{
    // Deleted origins are gone from the server once the list was replaced; freed before the object is
    // marked saved, which would otherwise make them live origins again.
    if (FChangeOriginsCall && FChangeOriginsCall->Succeeded())
        FreeDeletedOrigins();
    FChangeOriginsCall = nullptr;
    // If a call of this object failed, it stays marked as changed and can be saved again.
    if (!Call.Batch() || !OwnsFailedCall(*Call.Batch()))
        SetSaved();
}

void TOrigins::BatchAddDone(IBatchCall &Call)
{
    AfterSave(Call);
}

void TOrigins::BatchModDone(IBatchCall &Call)
{
    AfterSave(Call);
}

void TOrigins::ChangeInDB()
{
    FOwnFailure.reset();
    FCollectFailures = true;
    bool originsSent = false;
    try {
        if (IsDeleted() || (!OriginsSaved() && !FOriginsLoadFailed)) {
            // Without a batch the call is sent at once, so the result is known on the next line.
            AddChangeOriginsCall(nullptr);
            originsSent = !FOwnFailure;
        }
        if (IsSelfChanged())
            AddChangeOrgAreaParamCall(nullptr);
    } catch (...) {
        // Left on, the flag would make a later call outside this method keep its failure instead
        // of reporting it.
        FCollectFailures = false;
        throw;
    }
    FCollectFailures = false;
    if (originsSent)
        FreeDeletedOrigins();
    if (FOwnFailure) {
        // Copied, because the reset destroys the stored exception before the throw.
        const ERQDatabaseException failure = *FOwnFailure;
        FOwnFailure.reset();
        throw failure;
    }
    // Has to be worked out before SetSaved below, which ends the new or deleted state.
    QString operation = QStringLiteral("modify");
    if (IsNew())
        operation = QStringLiteral("new");
    else if (IsDeleted())
        operation = QStringLiteral("delete");
    ModelSession().AddAdminLog(this, OrgName(), true, GetLogName(), GetLogGuiDescription(), operation,
                               GetCategory(), GetLogClassName());
    SetSaved();
}

// The list is emptied first, so for a deleted object ChangeInDB sends an empty list to the server.
void TOrigins::DelInDB()
{
    FreeOrigins();
    ChangeInDB();
}

void TOrigins::SetOrgArea(TRQObject *Area)
{
    // The same area is not read again, so unsaved edits survive. Another area drops them, and the
    // names are set before the load so that it works with the new area.
    if (Area == OrgArea())
        return;
    TRQObject::SetOrgArea(Area);
    TRQObject::SetDBName(SafeDBName(Area));
    TRQObject::SetGuiName(SafeGuiName(Area));
    LoadFromDB(nullptr);
}

void TOrigins::SetSaved()
{
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->SetSaved();
    TRQObject::SetSaved();
}

// ---- TOriginList -------------------------------------------------------------------------------------

TOriginList::TOriginList(TRQObject *Owner)
{
    SetSorted(false);
    SetOwner(Owner);
}

TOriginList::~TOriginList() = default;

// Compares pointers, so another object for the same area is not found. Null finds the entry
// without an area.
int TOriginList::IndexOfOrgArea(const TRQObject *Area) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->OrgArea() == Area)
            return i;
    return -1;
}

TOrigins *TOriginList::GetForOrgArea(TRQObject *Area)
{
    const int index = IndexOfOrgArea(Area);
    return index >= 0 ? GetItem(index) : CreateOrigins(Area);
}
