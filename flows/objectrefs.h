// Two small lists of the flow model: the call parameters each server event
// distributes, in their order, and the objects that refer to one flow object.
#pragma once

#include "callparam.h"
#include "flowobject.h"

#include "model/xkqobject.h"

#include <QSet>
#include <QString>

class TCallParamStore;

// One event with its call parameters in distribution order (the store's parameters, not owned).
class TEventParams : public TRQObject
{
public:
    TEventParams(int EventId, TRQObject *Owner, const QString &EventName);
    QString ClassName() const override { return QStringLiteral("TEventParams"); }
    int EventId() const { return DBName().toInt(); }
    TCallParamList &Params() { return FParams; }
    const TCallParamList &Params() const { return FParams; }

    // The parameters marked deleted leave the list (not freed); the order is sent without them.
    void BatchMod(IBatchCallList *Batch) override;
    // The change alone in a "v1/batch"; a failed call raises ERQDatabaseException.
    using TRQObject::SaveToDB;
    void SaveToDB(bool Reset) override;

private:
    TCallParamList FParams;
};

// The events in the order read (owning them).
class TEventParamsList : public TRQObjectList
{
public:
    // Adds the read of every event's order; without a batch one of its own runs at once as "v1/batch".
    TEventParamsList(TCallParamStore &Store, bool OnlyProtected, IBatchCallList *Batch);
    ~TEventParamsList() override;
    TEventParams *GetItem(int Index) const { return static_cast<TEventParams *>(GetRQObject(Index)); }
    // Rows grouped by runs of one event id; unknown parameters skipped.
    void LoadOK(IBatchCall &Call, TCallParamStore &Store);
    void FreeItems();
};

// The objects referring to one flow object: the flows' own objects (not owned) and, for flows whose
// objects are not loaded, reference rows the list creates and frees.
class TObjectRefList : public TXKQObjectList
{
public:
    explicit TObjectRefList(TFlowObject *Object);
    ~TObjectRefList() override;
    TFlowObject *Object() const { return FObject; }
    // Reads the references (one direct call); a failure is raised to the caller.
    void Load();
    // The reference rows the list created are freed, then the list is emptied.
    void ClearRefs();
    // Takes one entry out; a reference row is freed.
    void DeleteRef(int Index);
    bool IsReferenceRow(const TRQObject *Entry) const { return FRows.contains(Entry); }

private:
    TFlowObject *FObject;
    QSet<const TRQObject *> FRows;
};
