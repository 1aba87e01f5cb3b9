// Media gateways of the IVR database with their types: a gateway has a name,
// an IPv4 address, an activation flag, a type, a group number and a
// media-relay flag; IVR pools of type 2 hold sets of gateways.
#pragma once

#include "namedobject.h"

#include "model/xkqobject.h"

#include <QList>
#include <QString>

class TIvrPool;

class TGatewayType : public TNamedObject
{
public:
    using TNamedObject::TNamedObject;
    bool IsType2() const { return FId == 2; }
};

class TGatewayTypeList : public TNamedObjectList
{
public:
    // Loads at once (an own "v1/batch" without a batch, else when the caller runs its batch).
    explicit TGatewayTypeList(IBatchCallList *Batch = nullptr);
    void Load(IBatchCallList *Batch) override;
    TGatewayType *FindType(int Id) const { return static_cast<TGatewayType *>(FindById(Id)); }

private:
    void ReadRows(IBatchCall &Call);
};

class TMediaGateway : public TXKQObject
{
public:
    // Inactive, group 0, no type, in no pool, new.
    TMediaGateway(const QString &IpAddress = QString(), const QString &IdText = QStringLiteral("0"),
             const QString &Name = QString());
    // Leaves every pool that lists it.
    ~TMediaGateway() override;

    bool IsActivated() const { return FIsActivated; }
    void SetIsActivated(bool Value);
    int GatewayGroup() const { return FGatewayGroup; }
    void SetGatewayGroup(int Value);
    bool MediaRelay() const { return FMediaRelay; }
    void SetMediaRelay(bool Value);
    TGatewayType *GatewayType() const { return FGatewayType; }
    void SetGatewayType(TGatewayType *Value);

    // The pools the gateway belongs to (not owned); the pool side marks changes.
    const QList<TIvrPool *> &Pools() const { return FPools; }
    QString PoolNames() const;
    void AddPool(TIvrPool *Pool);
    void RemovePool(TIvrPool *Pool);

    static bool ValidValue(const QString &Value);
    static bool ValidValue(const QString &Value, QString &Err);
    static bool ValidValue(const QString &Value, TSyntaxErrorInfo &Err);
    bool CheckValue(const QString &Value, QString &Err) const override { return ValidValue(Value, Err); }

    QString GetCategory() const override;
    void BatchAdd(IBatchCallList *Batch) override;
    void BatchAddDone(IBatchCall &Call) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;

private:
    friend class TGatewayList;
    QVariantList Fields() const;

    bool FIsActivated = false;
    int FGatewayGroup = 0;
    bool FMediaRelay = false;
    TGatewayType *FGatewayType = nullptr;
    QList<TIvrPool *> FPools;
};

class TGatewayList : public TXKQObjectList
{
public:
    // A list of references (a pool's gateways): no types, nothing read.
    TGatewayList();
    // All gateways with their types, read through the batch (an own "v1/batch" run at once when null).
    explicit TGatewayList(IBatchCallList *Batch);
    // A list that read its gateways frees them (they leave their pools first) and its type list.
    ~TGatewayList() override;

    TMediaGateway *GetItem(int Index) const { return static_cast<TMediaGateway *>(GetRQObject(Index)); }
    TMediaGateway *FindGateway(int Id) const { return dynamic_cast<TMediaGateway *>(GetById(Id)); }
    TGatewayTypeList *Types() const { return FTypes.get(); }
    // The gateway ids joined with the separator.
    QString IdsText(const QString &Separator) const;
    // Adds the read of all gateways to the batch.
    void Load(IBatchCallList *Batch);

private:
    // Updates the gateways in place by id; a gateway no longer delivered leaves its pools and is freed.
    void ReadRows(IBatchCall &Call);

    std::unique_ptr<TGatewayTypeList> FTypes;
};
