// The state of each relation between one object and the objects it is
// connected to (a group's members and sub-areas, an agent's groups and
// skills, a queue's sub-areas...). Each entry keeps its own state: new is to
// be connected, changed to be written again (a skill member's level), deleted
// to be disconnected, saved unchanged; a value (a skill level) lives in the
// entry too. The related objects are shared and their own status is never
// touched: a relation's edit belongs to the relation alone.
//
// Loading makes saved entries; the editors take the current objects as a plain
// list and give a new set back (SetObjects), from which new and deleted
// entries are worked out by identity; the savers settle only the entries they
// wrote. Every edit tells the owner (SetChildChanged). Not owning: an object
// that is freed must be taken out first (Forget).
#pragma once

#include <QHash>
#include <QList>
#include <QString>

class TRQObject;

enum class TRelationState { Saved, New, Changed, Deleted };

struct TRelationEntry
{
    TRQObject *Object = nullptr;
    TRelationState State = TRelationState::Saved;
    QString Value;

    bool IsSaved() const { return State == TRelationState::Saved; }
    bool IsNew() const { return State == TRelationState::New; }
    bool IsChanged() const { return State == TRelationState::Changed; }
    bool IsDeleted() const { return State == TRelationState::Deleted; }
};

class TRelationList
{
public:
    explicit TRelationList(TRQObject *Owner = nullptr) : FOwner(Owner) {}

    TRQObject *Owner() const { return FOwner; }
    void SetOwner(TRQObject *Owner) { FOwner = Owner; }

    // --- Reading ---
    // Every entry, the deleted ones included, in the order they were made.
    int Count() const { return int(FEntries.size()); }
    const TRelationEntry &At(int Index) const { return FEntries.at(Index); }
    const QList<TRelationEntry> &Entries() const { return FEntries; }
    // The entry of the object (any state); null when there is none.
    const TRelationEntry *Find(const TRQObject *Obj) const;
    // The object has an entry that is not deleted.
    bool Contains(const TRQObject *Obj) const;
    // The objects of the entries that are not deleted, in order.
    QList<TRQObject *> Objects() const;
    int ObjectCount() const;
    // Every entry is saved.
    bool IsSaved() const;

    // --- Loading (saved entries; nobody is told) ---
    // A saved entry; an entry of the object that is there already takes the value and becomes saved.
    void AddSaved(TRQObject *Obj, const QString &Value = QString());

    // An entry in the given state (a copy of another list's entry); nobody is told.
    void Put(TRQObject *Obj, TRelationState State, const QString &Value = QString());

    // --- Editing (the owner is told of every change) ---
    // A new entry; a deleted one comes back (saved again, or changed when the value differs); a present
    // one takes the value (changed when it differs).
    void Add(TRQObject *Obj, const QString &Value = QString());
    // A new entry is dropped; any other is marked deleted.
    void Remove(TRQObject *Obj);
    // The entry's value; a saved entry whose value changes becomes changed. False when the object has
    // no entry that is not deleted.
    bool SetValue(TRQObject *Obj, const QString &Value);
    // The new set: objects without an entry are added as new (with Value), entries whose object is not
    // in the set are removed as by Remove. Order of the set is kept for the new entries.
    void SetObjects(const QList<TRQObject *> &Objects, const QString &Value = QString());

    // --- Settling (by the savers; nobody is told) ---
    // The entry is saved (its object stays).
    void SetSaved(const TRQObject *Obj);
    // The entry is taken out (a disconnect done, or a connect the server refuses for good).
    void Drop(const TRQObject *Obj);
    // Deleted entries are taken out, the rest marked saved.
    void SettleAll();

    // Takes the object's entry out without telling anyone (the object is going away).
    void Forget(const TRQObject *Obj) { Drop(Obj); }
    // No entries; nobody is told.
    void Clear();

private:
    TRelationEntry *FindMutable(const TRQObject *Obj);
    void Reindex();
    void Notify();

    TRQObject *FOwner = nullptr;
    QList<TRelationEntry> FEntries;
    QHash<const TRQObject *, qsizetype> FIndex;
};
