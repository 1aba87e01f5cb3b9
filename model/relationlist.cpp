/*
 * Keeps one owner's relations as an ordered entry list, with a hash from object pointer to list
 * position for lookup by identity. Loading writes saved entries, edits move them between states
 * and tell the owner, and savers then settle or drop what they wrote. Whatever adds or removes an
 * entry must keep the hash in step with the positions.
 */
#include "relationlist.h"

#include "base/rqobject.h"

#include <QSet>

const TRelationEntry *TRelationList::Find(const TRQObject *Obj) const
{
    const auto it = FIndex.constFind(Obj);
    return it == FIndex.constEnd() ? nullptr : &FEntries.at(*it);
}

// The pointer leads into FEntries, so it must not be used after an append, Drop or SettleAll.
TRelationEntry *TRelationList::FindMutable(const TRQObject *Obj)
{
    const auto it = FIndex.constFind(Obj);
    return it == FIndex.constEnd() ? nullptr : &FEntries[*it];
}

bool TRelationList::Contains(const TRQObject *Obj) const
{
    const TRelationEntry *e = Find(Obj);
    return e && !e->IsDeleted();
}

QList<TRQObject *> TRelationList::Objects() const
{
    QList<TRQObject *> objects;
    objects.reserve(FEntries.size());
    for (const TRelationEntry &e : FEntries) {
        if (!e.IsDeleted())
            objects << e.Object;
    }
    return objects;
}

int TRelationList::ObjectCount() const
{
    int n = 0;
    for (const TRelationEntry &e : FEntries)
        n += e.IsDeleted() ? 0 : 1;
    return n;
}

// An empty list counts as saved; a deleted entry does not, since its disconnect is still to be
// written.
bool TRelationList::IsSaved() const
{
    for (const TRelationEntry &e : FEntries) {
        if (!e.IsSaved())
            return false;
    }
    return true;
}

void TRelationList::AddSaved(TRQObject *Obj, const QString &Value)
{
    if (!Obj)
        return;
    if (TRelationEntry *e = FindMutable(Obj)) {
        e->State = TRelationState::Saved;
        e->Value = Value;
        return;
    }
    FIndex.insert(Obj, FEntries.size());
    FEntries.append(TRelationEntry{Obj, TRelationState::Saved, Value});
}

void TRelationList::Put(TRQObject *Obj, TRelationState State, const QString &Value)
{
    AddSaved(Obj, Value);
    if (TRelationEntry *e = FindMutable(Obj))
        e->State = State;
}

void TRelationList::Add(TRQObject *Obj, const QString &Value)
{
    if (!Obj)
        return;
    if (TRelationEntry *e = FindMutable(Obj)) {
        if (e->IsDeleted()) {
            // The state is worked out before the value is overwritten: an entry deleted with value
            // 5 returns as saved when added with 5, but as changed when added with 7.
            e->State = e->Value == Value ? TRelationState::Saved : TRelationState::Changed;
            e->Value = Value;
            Notify();
            return;
        }
        if (e->Value != Value) {
            e->Value = Value;
            // A new entry stays new, because it has yet to be connected at all.
            if (e->IsSaved())
                e->State = TRelationState::Changed;
            Notify();
        }
        return;
    }
    FIndex.insert(Obj, FEntries.size());
    FEntries.append(TRelationEntry{Obj, TRelationState::New, Value});
    Notify();
}

void TRelationList::Remove(TRQObject *Obj)
{
    TRelationEntry *e = FindMutable(Obj);
    if (!e || e->IsDeleted())
        return;
    // A relation that was never connected needs no disconnect, so its entry goes at once; e is no
    // longer valid after Drop.
    if (e->IsNew())
        Drop(Obj);
    else
        e->State = TRelationState::Deleted;
    Notify();
}

bool TRelationList::SetValue(TRQObject *Obj, const QString &Value)
{
    TRelationEntry *e = FindMutable(Obj);
    if (!e || e->IsDeleted())
        return false;
    if (e->Value != Value) {
        e->Value = Value;
        if (e->IsSaved())
            e->State = TRelationState::Changed;
        Notify();
    }
    return true;
}

void TRelationList::SetObjects(const QList<TRQObject *> &Objects, const QString &Value)
{
    const QSet<TRQObject *> wanted(Objects.begin(), Objects.end());
    // Collected first because Remove may drop entries, which would disturb the loop over FEntries.
    QList<TRQObject *> gone;
    for (const TRelationEntry &e : FEntries) {
        if (!e.IsDeleted() && !wanted.contains(e.Object))
            gone << e.Object;
    }
    for (TRQObject *o : gone)
        Remove(o);
    for (TRQObject *o : Objects) {
        const TRelationEntry *e = Find(o);
        // Entries already present keep their value and state, also when Objects names an object
        // twice; a deleted one comes back with the value it held, not the default.
        if (!e || e->IsDeleted())
            Add(o, e ? e->Value : Value);
    }
}

void TRelationList::SetSaved(const TRQObject *Obj)
{
    if (TRelationEntry *e = FindMutable(Obj))
        e->State = TRelationState::Saved;
}

void TRelationList::Drop(const TRQObject *Obj)
{
    const auto it = FIndex.constFind(Obj);
    if (it == FIndex.constEnd())
        return;
    FEntries.removeAt(*it);
    // Removal moves the later entries down by one, so the positions in the hash must be worked out
    // again.
    Reindex();
}

void TRelationList::SettleAll()
{
    QList<TRelationEntry> kept;
    kept.reserve(FEntries.size());
    for (TRelationEntry &e : FEntries) {
        if (e.IsDeleted())
            continue;
        e.State = TRelationState::Saved;
        kept << e;
    }
    FEntries = std::move(kept);
    Reindex();
}

void TRelationList::Clear()
{
    FEntries.clear();
    FIndex.clear();
}

void TRelationList::Reindex()
{
    FIndex.clear();
    FIndex.reserve(FEntries.size());
    for (qsizetype i = 0; i < FEntries.size(); ++i)
        FIndex.insert(FEntries.at(i).Object, i);
}

void TRelationList::Notify()
{
    // A list without an owner is edited silently.
    if (FOwner)
        FOwner->SetChildChanged();
}
