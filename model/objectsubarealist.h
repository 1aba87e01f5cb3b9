// The sub-areas of one object of any class, saved by connection calls on the
// application-server road: each entry keeps its own state (new: to be
// connected, deleted: to be disconnected).
#pragma once

#include "relationlist.h"

#include <QString>

class TRQObject;
class TService;

// An object that belongs to a service (a queue); the sub-area list takes the log category from it.
class IServiceOwner
{
public:
    virtual ~IServiceOwner() = default;
    virtual TService *Service() const = 0;
};

class TObjectSubAreaList
{
public:
    TObjectSubAreaList(TRQObject *Owner, const QString &ObjectClassName)
        : FOwner(Owner), FObjectClassName(ObjectClassName), FEntries(Owner)
    {
    }
    TRQObject *Owner() const { return FOwner; }
    QString ObjectClassName() const { return FObjectClassName; }
    TRelationList &Entries() { return FEntries; }
    const TRelationList &Entries() const { return FEntries; }

    // One transaction: connects the new, disconnects the deleted entries (code 2: the entry is taken out,
    // 5 tolerated, any other rolls back and raises). When something changed, one administration-log entry
    // for the owner ("modify", category the owner's service key text). Deleted entries are taken out and,
    // with MarkSaved, the rest marked saved.
    void SaveAll2DB(bool MarkSaved);

private:
    TRQObject *FOwner;
    QString FObjectClassName;
    TRelationList FEntries;
};
