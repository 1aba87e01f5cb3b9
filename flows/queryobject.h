// The query object: runs a query call (a named procedure of one of eight
// kinds of receiver) while a call is in the IVR, hands it the values of up to
// twenty call parameters and stores up to twenty results in call parameters.
// The query calls are a catalogue of the flow list; the binding of one object
// is a TQueryParams with twenty input and twenty output positions.
#pragma once

#include "flowobject.h"

#include <QList>
#include <QString>

class TCallParamStore;
class TQueryDataTable;

// Where a query call is sent.
enum TQueryReceiver {
    qrLocalDatabase = 1,
    qrExternalDatabase = 2,
    qrQdmAc = 3,
    qrProcessFunction = 4,
    qrQuor = 5,
    qrIvr = 6,
    qrLocalQueryData = 7,
    qrExternalUrl = 8
};
// The text of a receiver; empty for any other number.
QString QueryReceiverText(int Receiver);
// The receivers in the order the editor lists them.
QList<int> QueryReceiverOrder();

// Parameter directions of a binding.
enum TQueryDirection { qdIn = 1, qdOut = 2 };
constexpr int QueryParamCount = 20;

class TQueryCall : public TXKQObject
{
public:
    explicit TQueryCall(const QString &Name = QString(), int Receiver = 0);
    QString ClassName() const override { return QStringLiteral("TQueryCall"); }

    int QueryReceiver() const { return FReceiver; }
    QString Description() const { return FDescription; }
    void SetDescription(const QString &Text) { SetStringField(Text, FDescription); }
    QString LongDescription() const { return FLongDescription; }
    void SetLongDescription(const QString &Text) { SetStringField(Text, FLongDescription); }

    // "name - description", or the name alone without a description.
    QString GetDisplayText() const override;
    QString GetCategory() const override;

    void BatchAdd(IBatchCallList *Batch) override;
    void BatchAddDone(IBatchCall &Call) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;

private:
    friend class TQueryCallList;
    int FReceiver = 0;
    QString FDescription;
    QString FLongDescription;
};

// The catalogue of query calls; it owns them.
class TQueryCallList : public TXKQObjectList
{
public:
    TQueryCallList();
    ~TQueryCallList() override;
    // Adds the read of every call; without a batch one of its own runs at once as "v1/batch".
    void Load(IBatchCallList *Batch);
    void ReadRows(IBatchCall &Call);
    TQueryCall *GetByIndex(int Index) const { return static_cast<TQueryCall *>(GetRQObject(Index)); }
    TQueryCall *FindCall(int Id) const { return dynamic_cast<TQueryCall *>(GetById(Id)); }
};

// One position of a binding: the call parameter it is bound to (key and display name mirror it) and,
// for an output, the default value in display form as the value.
class TQueryParameter : public TXKQObject
{
public:
    TQueryParameter(int Position = 0, int Direction = qdIn);
    QString ClassName() const override { return QStringLiteral("TQueryParameter"); }
    int Position() const { return FPosition; }
    int Direction() const { return FDirection; }
    TCallParameter *CallParameter() const { return FCallParameter; }
    // When different: stored, key name copied, display name set (which marks the position changed).
    void SetCallParameter(TCallParameter *Parameter);
    QString GetCategory() const override;

private:
    friend class TQueryParams;
    // The position as the server holds it: no change mark.
    void SetStored(TCallParameter *Parameter, const QString &DisplayDefault);
    int FPosition;
    int FDirection;
    TCallParameter *FCallParameter = nullptr;
};

class TQueryInParam : public TQueryParameter
{
public:
    explicit TQueryInParam(int Position = 0) : TQueryParameter(Position, qdIn) {}
    QString ClassName() const override { return QStringLiteral("TQueryInParam"); }
};

class TQueryOutParam : public TQueryParameter
{
public:
    explicit TQueryOutParam(int Position = 0) : TQueryParameter(Position, qdOut) {}
    QString ClassName() const override { return QStringLiteral("TQueryOutParam"); }
};

// The forty positions of a query object's binding; owns them.
class TQueryParams : public TXKQObject
{
public:
    ~TQueryParams() override;
    QString ClassName() const override { return QStringLiteral("TQueryParams"); }
    // The binding of a flow object read at once (RQGetQueryParameters_2); others stay unbound.
    static TQueryParams *Create(TCallParamStore *Store, TRQObject *Owner);
    // Forty unbound positions, all saved.
    static TQueryParams *CreateEmpty(TRQObject *Owner);
    // Position 1-20 of direction 1 (in) or 2 (out); null for any other.
    TQueryParameter *GetParam(int Position, int Direction) const;
    QString GetCategory() const override;

    void BatchMod(IBatchCallList *Batch) override;
    // The update of one position (both directions).
    void SaveParam(int Position, IBatchCallList *Batch);
    // A position's update completed: both its parameters saved when it succeeded.
    void ParamSaved(IBatchCall &Call, int Position);

private:
    TQueryParams() = default;
    void ReadRows(TCallParamStore *Store, const TRowSet &Rows);
    TFlowObject *FlowObject() const;
    TQueryParameter *FIn[QueryParamCount] = {};
    TQueryParameter *FOut[QueryParamCount] = {};
};

class TQueryObject : public TFlowObject
{
public:
    TQueryObject(int Id = 0, TDialogFlow *Flow = nullptr, const QString &TypeName = QString());
    // Frees the binding and a query call the object owns.
    ~TQueryObject() override;
    QString ClassName() const override { return QStringLiteral("TQueryObject"); }

    bool ObjectEnabled() const { return FObjectEnabled; }
    void SetObjectEnabled(bool Value);
    QString DbName() const { return FDbName; }
    void SetDbName(const QString &Value) { SetStringField(Value, FDbName); }
    QString DbPassword() const { return FDbPassword; }
    void SetDbPassword(const QString &Value) { SetStringField(Value, FDbPassword); }
    QString DbServerName() const { return FDbServerName; }
    void SetDbServerName(const QString &Value) { SetStringField(Value, FDbServerName); }
    QString DbUser() const { return FDbUser; }
    void SetDbUser(const QString &Value) { SetStringField(Value, FDbUser); }
    // The call to run; after the catalogue was dropped, the call of the same id of the new catalogue.
    TQueryCall *QueryCall();
    void SetQueryCall(TQueryCall *Call);
    // The table of receiver 7; after the tables were dropped, the table of the same id.
    TQueryDataTable *QueryDataKey();
    void SetQueryDataKey(TQueryDataTable *Table);
    // The binding, read on first use.
    TQueryParams *GetParams();
    TQueryParams *Params() const { return FParams; }

    // The catalogue goes away: the object keeps the id and finds the call again on next use.
    void ForgetQueryCall();
    void ForgetQueryDataKey();
    // Points the object at the entries of the same ids of the flow list's catalogues.
    void Rebind();

    bool ChildrenSaved() const override;
    QString GetDetailsProcName() const override { return QStringLiteral("RQGetQueryObjects_3"); }
    bool ReadDetails(const TRowSet &Reply, int Row) override;
    void BatchMod(IBatchCallList *Batch) override;

private:
    bool FObjectEnabled = false;
    QString FDbName;
    QString FDbPassword;
    QString FDbServerName;
    QString FDbUser;
    TQueryCall *FQueryCall = nullptr;
    int FQueryCallId = 0; // the id to find again while FQueryCall is null
    TQueryDataTable *FQueryDataKey = nullptr;
    int FQueryDataKeyId = 0;
    TQueryParams *FParams = nullptr;
};

// Makes type 13 a TQueryObject (unless a class is registered for it already).
void RegisterQueryObjectClass();
// Every query object of the flows whose objects are loaded.
QList<TQueryObject *> LoadedQueryObjects(const TDialogFlowList &Flows);
