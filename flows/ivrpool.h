// IVR pools of the IVR database: id, name and a pool type whose name the
// server supplies; a pool of type 2 holds a set of gateways, saved as a whole.
#pragma once

#include "gateway.h"

#include "model/xkqobject.h"

#include <QMap>
#include <QString>

#include <memory>

class TIvrPoolList;

using TIvrPoolType = quint8;
// The pool type whose pools hold gateways.
constexpr TIvrPoolType IvrPoolTypeWithGateways = 2;

class TIvrPool : public TXKQObject
{
public:
    TIvrPool(const QString &IdText = QStringLiteral("0"), const QString &Name = QString(),
             TIvrPoolList *List = nullptr, TIvrPoolType PoolType = 0);
    // Frees the gateway list, not the gateways, and leaves their pool lists.
    ~TIvrPool() override;

    TIvrPoolType PoolType() const { return FPoolType; }
    TIvrPoolList *List() const { return FList; }
    // The gateways of a type-2 pool (references); null for other types.
    TGatewayList *Gateways() const { return FGateways.get(); }

    // Links both sides (the pool is marked child-changed unless Loading); the gateway's index.
    int AddGateway(TMediaGateway *Gateway, bool Loading);
    // Unlinks both sides and marks the pool child-changed.
    void RemoveGateway(TMediaGateway *Gateway);
    // Unlinks both sides without a change mark (a gateway that goes away, a list that is replaced).
    void DropGateway(TMediaGateway *Gateway);
    void DropAllGateways();

    QString GetCategory() const override;
    void BatchMod(IBatchCallList *Batch) override;

private:
    friend class TIvrPoolList;
    TIvrPoolList *FList;
    TIvrPoolType FPoolType;
    std::unique_ptr<TGatewayList> FGateways;
};

class TIvrPoolList : public TXKQObjectList
{
public:
    // Reads all pools through the batch (an own "v1/batch" run at once when null).
    explicit TIvrPoolList(IBatchCallList *Batch = nullptr);
    // Frees the pools (they leave their gateways' pool lists).
    ~TIvrPoolList() override;
    TIvrPool *GetItem(int Index) const { return static_cast<TIvrPool *>(GetRQObject(Index)); }
    TIvrPool *FindPool(int Id) const { return dynamic_cast<TIvrPool *>(GetById(Id)); }

    // Pool type to the type's name as first read.
    const QMap<int, QString> &PoolTypeNames() const { return FPoolTypeNames; }
    TGatewayList *GatewayList() const { return FGatewayList; }
    // Another list: every pool's gateways are emptied, then read anew from the given list's gateways.
    void SetGatewayList(TGatewayList *List);
    // Adds the read of all pool links (when there are pools).
    void LoadGateways(IBatchCallList *Batch);

private:
    void ReadPools(IBatchCall &Call);
    void ReadGateways(IBatchCall &Call);

    QMap<int, QString> FPoolTypeNames;
    TGatewayList *FGatewayList = nullptr;
};
