/*
 * Holds, edits and stores the values permitted per contact-data key in one organisation area, as a
 * tree of list, set, value and limitation. Loading has a fixed order: UpdateFromDB fills the sets
 * and remembers the area, then UpdateExceptionsFromDB attaches limitations to the values it finds.
 * Edits stay in memory until a save walks from set to values to limitations, with
 * TValueSetValue::Invoke making the server calls for the last two. Lists are detached from their
 * owner while being loaded or tidied, so that this work does not mark the owner changed.
 */
#include "model/valueset.h"

#include "base/exceptions.h"
#include "base/logger.h"
#include "base/provider.h"
#include "base/textutils.h"
#include "model/modelsession.h"

namespace {

const QString ValueSetModule = QStringLiteral("ValueSet");

QString OrgNameOf(const TRQObject *Obj)
{
    return Obj ? Obj->OrgName() : QString();
}

} // namespace

// --- TSubsetLimitation ---

TSubsetLimitation::TSubsetLimitation(const QString &ErrandId, TValueSetValue *Value)
    : TRQObject(QString(), ErrandId, Value ? Value->OrgArea() : nullptr, QString(), true), FValue(Value)
{
    SetOwner(Value);
}

QString TSubsetLimitation::GetUdataKey() const
{
    return FValue && FValue->ValueSet() ? FValue->ValueSet()->DBName() : QString();
}

QString TSubsetLimitation::GetValue() const
{
    return FValue ? FValue->DBName() : QString();
}

// Set name and area are read through the value at the time of the call, so the limitation stores
// no copies of them. The text in params serves error reports only; the server gets the argument
// list, whose order matters.
void TSubsetLimitation::Write(const QString &Method, const QString &Operation, bool ToleratesHeld)
{
    const QString set = GetUdataKey();
    const QString area = OrgNameOf(FValue ? FValue->ValueSet() : nullptr);
    const QString params = QStringLiteral("set_name=%1, orgarea_name=%2, errand_id=%3, set_value=%4")
                               .arg(set, area, GetErrandId(), GetValue());
    TValueSetValue::Invoke(this, Method, Operation, {set, area, GetErrandId(), GetValue()}, params,
                           ToleratesHeld ? 6 : 0);
}

void TSubsetLimitation::AddToDB()
{
    Write(QStringLiteral("AValueSetAddLimitationValue"), QStringLiteral("AddToDB"), true);
}

void TSubsetLimitation::DelInDB()
{
    Write(QStringLiteral("AValueSetDelLimitationValue"), QStringLiteral("DelInDB"), false);
}

// --- TSubsetLimitationList ---

TSubsetLimitationList::TSubsetLimitationList(TValueSetValue *Value) : FValue(Value)
{
    SetOwnsObjects(true);
    SetOwner(Value);
}

TSubsetLimitationList::~TSubsetLimitationList() = default;

TSubsetLimitation *TSubsetLimitationList::Find(const QString &ErrandId) const
{
    for (int i = 0; i < Count(); ++i) {
        if (GetItem(i)->DBName() == ErrandId)
            return GetItem(i);
    }
    return nullptr;
}

// Both links to the value are cut while the entry is added: the list's owner and the owner that
// the constructor gave the limitation. With either in place, loading could make the value look
// edited.
void TSubsetLimitationList::AddLoaded(const QString &ErrandId)
{
    if (TSubsetLimitation *l = Find(ErrandId)) {
        l->SetSaved();
        return;
    }
    TRQObject *owner = Owner();
    SetOwner(nullptr);
    auto *l = new TSubsetLimitation(ErrandId, FValue);
    l->SetOwner(nullptr);
    Add(l);
    l->SetOwner(FValue);
    l->SetSaved();
    SetOwner(owner);
}

void TSubsetLimitationList::AddErrand(const QString &ErrandId)
{
    if (TSubsetLimitation *l = Find(ErrandId)) {
        // A limitation marked deleted is still stored on the server, so returning it to saved is
        // enough and no add call follows. One that is new or saved already stays as it is.
        if (l->IsDeleted()) {
            l->SetSaved();
            if (FValue)
                FValue->SetChildChanged(l);
        }
        return;
    }
    Add(new TSubsetLimitation(ErrandId, FValue));
}

void TSubsetLimitationList::RemoveErrand(const QString &ErrandId)
{
    TSubsetLimitation *l = Find(ErrandId);
    if (!l)
        return;
    // A new limitation was never sent, so it just leaves the list, which frees it. A saved one
    // must stay until its delete has been sent; one already marked deleted is left alone.
    if (l->IsNew())
        Remove(l);
    else if (l->IsSaved())
        l->SetDeleted();
}

bool TSubsetLimitationList::GetExcluded(const QString &ErrandId) const
{
    const TSubsetLimitation *l = Find(ErrandId);
    // An entry waiting for its delete already counts as not excluded, so callers see the edited
    // state and not the stored one.
    return l && !l->IsDeleted();
}

void TSubsetLimitationList::SetExcluded(const QString &ErrandId, bool Flag)
{
    if (Flag)
        AddErrand(ErrandId);
    else
        RemoveErrand(ErrandId);
}

int TSubsetLimitationList::ActiveCount() const
{
    int n = 0;
    for (int i = 0; i < Count(); ++i) {
        if (!GetItem(i)->IsDeleted())
            ++n;
    }
    return n;
}

void TSubsetLimitationList::Settle()
{
    // Runs backwards because Remove shifts the later entries down. Call it only after pending
    // deletes were sent: the entries it removes are the sole record of them.
    for (int i = Count() - 1; i >= 0; --i) {
        TSubsetLimitation *l = GetItem(i);
        if (l->IsDeleted()) {
            TRQObject *owner = Owner();
            SetOwner(nullptr);
            Remove(l);
            SetOwner(owner);
        } else {
            l->SetSaved();
        }
    }
}

// --- TValueSetValue ---

TValueSetValue::TValueSetValue(const QString &Key, bool AllErrands, TValueSet *ValueSet,
                               const QString &DisplayText)
    : TRQObject(QString(), Key, ValueSet ? ValueSet->OrgArea() : nullptr, DisplayText, true), FSet(ValueSet),
      FAllErrands(AllErrands), FLimitations(new TSubsetLimitationList(this))
{
    SetOwner(ValueSet);
}

TValueSetValue::~TValueSetValue()
{
    delete FLimitations;
}

bool TValueSetValue::ValidDBName(const QString &Name)
{
    TSyntaxErrorInfo err;
    return ValidDBName(Name, err);
}

bool TValueSetValue::ValidDBName(const QString &Name, QString &Err)
{
    TSyntaxErrorInfo err;
    const bool ok = ValidDBName(Name, err);
    Err = err.Msg;
    return ok;
}

bool TValueSetValue::ValidDBName(const QString &Name, TSyntaxErrorInfo &Err)
{
    return ValidateText(Name, Err, 1, CodePageNone, KeyNameChars(), false, 30);
}

// Setting the flag to its present value leaves the state alone, so no needless change call is sent
// at the next save.
void TValueSetValue::SetAllErrands(bool Flag)
{
    if (Flag == FAllErrands)
        return;
    FAllErrands = Flag;
    SetChanged();
}

// Settles the limitations together with the value. The save methods below therefore call
// TRQObject::SetSaved directly while limitations still wait to be sent.
void TValueSetValue::SetSaved()
{
    TRQObject::SetSaved();
    FLimitations->Settle();
}

void TValueSetValue::Invoke(TRQObject *Obj, const QString &Method, const QString &Operation,
                            const QVariantList &Args, const QString &ParamText, int Tolerated)
{
    QVariantList args = Args;
    int code = 0;
    try {
        code = ModelSession().AppServerCall(Method, args);
    } catch (const ERQDatabaseException &) {
        // A database exception passes through unchanged, so it keeps its own details instead of
        // being wrapped a second time below.
        throw;
    } catch (const std::exception &e) {
        throw ERQDatabaseException::CreateFromException(e, Obj->ClassName(), Operation, Method, ParamText,
                                                        Obj);
    }
    // Tolerated names one extra code that counts as success; its default 0 adds none. With
    // Tolerated 6, code 6 returns quietly, while code 5 raises.
    if (code != 0 && code != Tolerated)
        throw ERQDatabaseException::CreateByCode(code, Obj->ClassName(), Operation, Method, ParamText, Obj);
}

void TValueSetValue::Write(const QString &Method, const QString &Operation, bool WithTexts)
{
    const QString set = FSet ? FSet->DBName() : QString();
    const QString area = OrgNameOf(FSet);
    if (WithTexts) {
        const int all = FAllErrands ? 1 : 0;
        Invoke(this, Method, Operation, {set, area, DBName(), GuiName(), all},
               QStringLiteral("set_name=%1, orgarea_name=%2, set_value=%3, set_value_gui_desc=%4, "
                              "set_value_all_errands=%5")
                   .arg(set, area, DBName(), GuiName())
                   .arg(all));
    } else {
        Invoke(this, Method, Operation, {set, area, DBName()},
               QStringLiteral("set_name=%1, orgarea_name=%2, set_value=%3").arg(set, area, DBName()));
    }
}

void TValueSetValue::SaveLimitations(bool Reset)
{
    try {
        for (int i = 0; i < FLimitations->Count(); ++i)
            FLimitations->GetItem(i)->SaveToDB(Reset);
    } catch (...) {
        // The value itself was marked saved before this loop. If the second of three limitations
        // fails, the third is never tried, so the value is marked child-changed again to show that
        // work is left, and the error goes on to the caller.
        SetChildChanged(nullptr);
        throw;
    }
}

void TValueSetValue::AddToDB()
{
    Write(QStringLiteral("AValueSetAddValue"), QStringLiteral("AddToDB"), true);
    // The value is on the server now: its own state is settled, its limitations follow.
    TRQObject::SetSaved();
    SaveLimitations(true);
}

void TValueSetValue::ChangeInDB()
{
    // A value changed only through its limitations needs no call of its own; the limitations are
    // still saved below.
    if (IsSelfChanged())
        Write(QStringLiteral("AValueSetChangeValue"), QStringLiteral("ChangeInDB"), true);
    // The base method is called on purpose: this class's SetSaved would run Settle and drop the
    // deleted limitations before SaveLimitations could send their deletes.
    TRQObject::SetSaved();
    SaveLimitations(false);
    FLimitations->Settle();
}

void TValueSetValue::DelInDB()
{
    Write(QStringLiteral("AValueSetDelValue"), QStringLiteral("DelInDB"), false);
}

// --- TValueSet ---

TValueSet::TValueSet(const QString &Key, TRQObject *OrgArea, const QString &DisplayName)
    : TRQObject(QString(), Key, OrgArea, DisplayName, true)
{
    // Kept by name (display text), as object lists keep their objects.
    FValues.SetOwnsObjects(true);
    FValues.SetOwner(this);
}

TValueSet::~TValueSet()
{
    // The member list is destroyed after this body has run. Without an owner, it cannot report the
    // freeing of its values to a set that is already being torn down.
    FValues.SetOwner(nullptr);
}

TValueSetValue *TValueSet::FindValue(const QString &Key) const
{
    for (int i = 0; i < FValues.Count(); ++i) {
        if (GetItem(i)->DBName() == Key)
            return GetItem(i);
    }
    return nullptr;
}

TValueSetValue *TValueSet::AddValue(const QString &Key, const QString &DisplayText, bool AllErrands)
{
    // FindValue also sees values marked deleted, so a key removed from a stored value stays taken
    // until the set is saved or settled.
    if (FindValue(Key))
        return nullptr;
    auto *v = new TValueSetValue(Key, AllErrands, this, DisplayText);
    FValues.Add(v);
    SetChanged();
    return v;
}

// A new value is freed here, so the caller must not use the pointer afterwards. The set is marked
// changed in both cases, but not when the value is null or foreign.
void TValueSet::RemoveValue(TValueSetValue *Value)
{
    if (!Value)
        return;
    if (!FValues.Contains(Value)) {
        LogError(ClassName(), QStringLiteral("DeleteValue"), QStringLiteral("Value does not exist"),
                 {DBName(), Value->DBName()});
        return;
    }
    if (Value->IsNew())
        FValues.Remove(Value);
    else
        Value->SetDeleted();
    SetChanged();
}

void TValueSet::ClearValues()
{
    // Emptying the list is not an edit, so the set is detached meanwhile. Pointers to its values
    // held elsewhere are invalid after this.
    FValues.SetOwner(nullptr);
    FValues.FreeObjects();
    FValues.Clear();
    FValues.SetOwner(this);
}

// The set has no server call of its own; saving it means saving its values. If one of them throws,
// SetSaved is skipped and the deleted values stay in the list.
void TValueSet::ChangeInDB()
{
    FValues.SaveAll2DB(false);
    SetSaved();
}

// Drops values marked deleted and settles the rest, each with its limitations. Called without a
// save before it, it forgets the pending deletes. The loop runs backwards because Remove shifts
// later indexes.
void TValueSet::SetSaved()
{
    TRQObject::SetSaved();
    FValues.SetOwner(nullptr);
    for (int i = FValues.Count() - 1; i >= 0; --i) {
        TValueSetValue *v = GetItem(i);
        if (v->IsDeleted())
            FValues.Remove(v);
        else
            v->SetSaved();
    }
    FValues.SetOwner(this);
}

// --- TValueSetList ---

TValueSetList::TValueSetList(const TRQObjectList *Keys)
{
    SetOwnsObjects(true);
    // Unsorted, so the sets keep the order of Keys.
    SetSorted(false);
    if (Keys) {
        for (TRQObject *k : *Keys)
            Add(new TValueSet(k->DBName(), nullptr, k->GuiName()));
    }
}

TValueSetList::~TValueSetList() = default;

TValueSet *TValueSetList::FindSet(const QString &Key) const
{
    for (int i = 0; i < Count(); ++i) {
        if (GetItem(i)->DBName() == Key)
            return GetItem(i);
    }
    return nullptr;
}

// A null area is valid: it leaves all sets empty and settled, and UpdateExceptionsFromDB then
// reads nothing.
void TValueSetList::UpdateFromDB(TRQObject *OrgArea)
{
    FOrgArea = OrgArea;
    for (int i = 0; i < Count(); ++i) {
        GetItem(i)->ClearValues();
        GetItem(i)->SetOrgArea(OrgArea);
    }
    if (OrgArea) {
        IProviderDataSet &ds = ModelSession().DataSet(QStringLiteral("cdsValueSetGetForUdata"));
        OpenCds(ds, TCdsCaller(ValueSetModule), QStringLiteral("UpdateFromDB"), QString(),
                {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("orgarea_name"),
                 OrgArea->DBName()});
        QString previous;
        bool first = true;
        TValueSet *set = nullptr;
        for (; !ds.Eof(); ds.Next()) {
            const QString key = FieldStrDef(ds, QStringLiteral("udata_key"), QString());
            // Looks a set up once per run of equal keys: rows A, A, B cost two searches. Unsorted
            // rows still work, just with more searches. The first flag forces a search for the
            // first row whatever its key.
            if (first || key != previous) {
                first = false;
                previous = key;
                set = FindSet(key);
            }
            if (!set)
                continue;
            // If a key occurs twice in a set, AddValue refuses the second row and the first one
            // stands. Only 1 turns the all-errands flag on, and 1 is also the default passed for
            // the field.
            set->AddValue(FieldStrDef(ds, QStringLiteral("set_value"), QString()),
                          FieldStrDef(ds, QStringLiteral("set_value_gui_desc"), QString()),
                          FieldIntDef(ds, QStringLiteral("set_value_all_errands"), 1) == 1);
        }
        ds.Close();
    }
    // AddValue left the sets changed and their values new; this makes them count as stored.
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->SetSaved();
}

// Run it straight after UpdateFromDB. The final loop settles whole sets, so unsaved edits would
// pass for stored ones without having been sent.
void TValueSetList::UpdateExceptionsFromDB()
{
    for (int i = 0; i < Count(); ++i) {
        TValueSet *set = GetItem(i);
        for (int j = 0; j < set->Count(); ++j) {
            TSubsetLimitationList &l = set->GetItem(j)->Limitations();
            l.SetOwner(nullptr);
            l.FreeObjects();
            l.Clear();
            l.SetOwner(set->GetItem(j));
        }
    }
    if (FOrgArea) {
        IProviderDataSet &ds = ModelSession().DataSet(QStringLiteral("cdsValueSetGetLimitationForUdata"));
        OpenCds(ds, TCdsCaller(ValueSetModule), QStringLiteral("UpdateExceptionsFromDB"), QString(),
                {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("orgarea_name"),
                 FOrgArea->DBName()});
        for (; !ds.Eof(); ds.Next()) {
            TValueSet *set = FindSet(FieldStrDef(ds, QStringLiteral("udata_key"), QString()));
            TValueSetValue *v =
                set ? set->FindValue(FieldStrDef(ds, QStringLiteral("set_value"), QString())) : nullptr;
            // A row whose key or value is not loaded is skipped.
            if (v)
                v->Limitations().AddLoaded(FieldStrDef(ds, QStringLiteral("errand_id"), QString()));
        }
        ds.Close();
    }
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->SetSaved();
}

// The result is the set's own list, not a copy: the set keeps ownership, and values marked deleted
// are still in it.
TRQObjectList *TValueSetList::GetValueList(const QString &Key)
{
    TValueSet *set = FindSet(Key);
    if (!set || set->Count() == 0)
        return nullptr;
    return &set->Values();
}

// --- Free routines ---

int CountStoredObjects(const TRQObjectList &List)
{
    int n = 0;
    for (TRQObject *o : List) {
        // Objects marked deleted count too, as they are stored until the save.
        if (o && !o->IsNew())
            ++n;
    }
    return n;
}

// Undoes additions and deletions only; an object that was merely edited keeps its edits and its
// state.
void RevertObjectList(TRQObjectList &List)
{
    for (int i = List.Count() - 1; i >= 0; --i) {
        TRQObject *o = List.GetRQObject(i);
        if (!o)
            continue;
        if (o->IsNew()) {
            List.DeleteIndex(i);
            // An owning list has freed the object in DeleteIndex already; deleting it here as well
            // would free it twice.
            if (!List.OwnsObjects())
                delete o;
        } else if (o->IsDeleted()) {
            o->SetSaved();
        }
    }
}
