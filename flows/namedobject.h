// The small read-only catalogues of id, name and value records (drop methods,
// customers, automatic-service pools, gateway types): a record and the owning
// list that fills itself through one stored-procedure call.
#pragma once

#include "model/callrows.h"

#include <QString>

#include <memory>
#include <vector>

class TNamedObject
{
public:
    TNamedObject(int Id = 0, const QString &Name = QString(), int Value = 0)
        : FId(Id), FName(Name), FValue(Value)
    {
    }
    virtual ~TNamedObject() = default;

    int Id() const { return FId; }
    QString Name() const { return FName; }
    int Value() const { return FValue; }
    // Fills the record from one row (nothing in the base).
    virtual void ReadRow(const TRowSet &Rows, int Row, void *Argument);
    // Sets the value, then reads the row.
    void CreateFromRow(const TRowSet &Rows, int Row, int Value, void *Argument);

    // 0 and empty for no object, so that a reference that is not set reads as none.
    static int GetId(const TNamedObject *Object) { return Object ? Object->FId : 0; }
    static QString GetName(const TNamedObject *Object) { return Object ? Object->FName : QString(); }

protected:
    int FId;
    QString FName;
    int FValue;
};

class TNamedObjectList
{
public:
    // The context is kept for the subclass's reader; a subclass's constructor calls Load.
    explicit TNamedObjectList(void *Context = nullptr) : FContext(Context) {}
    virtual ~TNamedObjectList() = default;
    TNamedObjectList(const TNamedObjectList &) = delete;
    TNamedObjectList &operator=(const TNamedObjectList &) = delete;

    void *Context() const { return FContext; }
    // Adds the read call with its reader to the batch (an own one that runs at once when none is given).
    virtual void Load(IBatchCallList *Batch) = 0;

    int Count() const { return int(FItems.size()); }
    TNamedObject *Get(int Index) const { return FItems.at(size_t(Index)).get(); }
    void Add(TNamedObject *Item) { FItems.emplace_back(Item); }
    void Clear() { FItems.clear(); }
    // The first item with that id, in list order; null.
    TNamedObject *FindById(int Id) const;
    // The first item whose name equals exactly (case included); null.
    TNamedObject *FindByName(const QString &Name) const;

private:
    void *FContext;
    std::vector<std::unique_ptr<TNamedObject>> FItems;
};
