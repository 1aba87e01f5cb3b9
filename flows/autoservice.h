// Automatic services and side exits, targets of the service node's routing
// strategies. An automatic service is an IVR service the service node starts
// for a call, with a pool of ports and two call-parameter lists (handed to the
// service and set by it), each the parameter list of a server event that the
// insert creates. A side exit spreads calls over external numbers by
// percentage.
#pragma once

#include "namedobject.h"
#include "routingsupport.h"

#include "model/xkqobject.h"

#include <QString>

#include <memory>

class TAutoServiceList;
class TCallParamList;
class TCallParamStore;
class TSideExitExtList;

// --- Pools of automatic-service ports (read only) ---

class TASPool : public TNamedObject
{
public:
    TASPool(int Id = 0, const QString &Name = QString(), const QString &Description = QString())
        : TNamedObject(Id, Name, 0), FDescription(Description)
    {
    }
    QString Description() const { return FDescription; }

private:
    QString FDescription;
};

class TASPoolList : public TNamedObjectList
{
public:
    TASPoolList() = default;
    // Adds the read of every pool; without a batch one of its own runs at once as "v1/batch".
    void Load(IBatchCallList *Batch) override;
    TASPool *GetById(int Id) const { return static_cast<TASPool *>(FindById(Id)); }
    TASPool *GetItem(int Index) const { return static_cast<TASPool *>(Get(Index)); }

private:
    void ReadRows(IBatchCall &Call);
};

// --- Automatic services ---

class TAutoService : public TXKQObject
{
public:
    explicit TAutoService(TAutoServiceList *List = nullptr, int Id = 0, const QString &Name = QString());
    ~TAutoService() override;
    QString ClassName() const override { return QStringLiteral("TAutoService"); }

    TAutoServiceList *List() const { return FList; }
    QString Description() const { return FDescription; }
    void SetDescription(const QString &Text) { SetChangedField(*this, Text, FDescription); }
    int EstCallTime() const { return FEstCallTime; }
    void SetEstCallTime(int Value) { SetChangedField(*this, Value, FEstCallTime); }
    int MaxQueueTime() const { return FMaxQueueTime; }
    void SetMaxQueueTime(int Value) { SetChangedField(*this, Value, FMaxQueueTime); }
    QString StartString() const { return FStartString; }
    void SetStartString(const QString &Text) { SetChangedField(*this, Text, FStartString); }
    TASPool *Pool() const { return FPool; }
    void SetPool(TASPool *Pool) { SetChangedField(*this, Pool, FPool); }
    int CPEventIdIn() const { return FCPEventIdIn; }
    QString CPEventNameIn() const { return FCPEventNameIn; }
    int CPEventIdOut() const { return FCPEventIdOut; }
    QString CPEventNameOut() const { return FCPEventNameOut; }

    // The parameters handed to the service and those it sets, built on first use (see TCallParamList).
    TCallParamList *GetInParams();
    TCallParamList *GetOutParams();
    bool InParamsChanged() const { return FInChanged; }
    bool OutParamsChanged() const { return FOutChanged; }
    // The changed lists in one bundle of their own, each as the order of its event; true when every sent
    // list was accepted (a refused one keeps its mark, its failure is kept for the save to raise).
    bool SaveParamLists();

    bool RequiresTicket() const override { return true; }
    QString GetCategory() const override { return QStringLiteral("Automatic service"); }

    // The base's save; then a failure of a list save made in a completion is raised.
    using TXKQObject::SaveToDB;
    void SaveToDB(bool Reset) override;
    void BatchAdd(IBatchCallList *Batch) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;

    // A row of RQGetAutomaticServices_2 (columns as mapped by the list's reader).
    void ReadRow(const TRowSet &Rows, int Row, const QList<int> &Cols);

private:
    void AddDone(IBatchCall &Call);
    void ModDone(IBatchCall &Call);
    void DelDone(IBatchCall &Call);
    void ListSaved(IBatchCall &Call, bool &Changed);
    // After the service's own call was accepted: the lists, then the standard completion.
    void SaveListsAndSettle(IBatchCall &Call, bool Added);
    QVariantList FieldParams() const;

    TAutoServiceList *FList;
    QString FDescription;
    int FEstCallTime = 0;
    int FMaxQueueTime = 0;
    QString FStartString;
    TASPool *FPool = nullptr;
    int FCPEventIdIn = 0;
    QString FCPEventNameIn;
    int FCPEventIdOut = 0;
    QString FCPEventNameOut;
    TParamListWatch FInWatch;
    TParamListWatch FOutWatch;
    std::unique_ptr<TCallParamList> FInParams;
    std::unique_ptr<TCallParamList> FOutParams;
    bool FInChanged = false;
    bool FOutChanged = false;
    bool FSaving = false;
    TPendingFailure FFailure;
};

// The services (owning them); knows the call-parameter store and the pools.
class TAutoServiceList : public TXKQObjectList
{
public:
    TAutoServiceList();
    ~TAutoServiceList() override;
    TCallParamStore *Store() const { return FStore; }
    void SetStore(TCallParamStore *Store) { FStore = Store; }
    TASPoolList *Pools() const { return FPools; }
    void SetPools(TASPoolList *Pools) { FPools = Pools; }
    TAutoService *GetItem(int Index) const { return static_cast<TAutoService *>(GetRQObject(Index)); }
    TAutoService *GetById(int Id) const { return static_cast<TAutoService *>(TXKQObjectList::GetById(Id)); }

    // Adds the read of every service; without a batch one of its own runs at once as "v2/bundle".
    void Load(IBatchCallList *Batch);
    // Frees the present services and makes a saved one of each row of a successful call.
    void ReadRows(IBatchCall &Call);

private:
    TCallParamStore *FStore = nullptr;
    TASPoolList *FPools = nullptr;
};

// --- Side exits ---

class TSideExit : public TXKQObject
{
public:
    explicit TSideExit(int Id = 0, const QString &Name = QString());
    ~TSideExit() override;
    QString ClassName() const override { return QStringLiteral("TSideExit"); }

    QString Description() const { return FDescription; }
    void SetDescription(const QString &Text) { SetChangedField(*this, Text, FDescription); }
    // Built on first use: empty for a new side exit, else read at once.
    TSideExitExtList *GetExtensions();
    TSideExitExtList *Extensions() const { return FExtensions.get(); }
    // The sum of the extensions' percentages (a complete side exit has 100).
    int GetPercentSum();

    bool RequiresTicket() const override { return true; }
    QString GetCategory() const override { return QStringLiteral("Side exit"); }

    using TXKQObject::SaveToDB;
    void SaveToDB(bool Reset) override;
    void BatchAdd(IBatchCallList *Batch) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;

private:
    void AddDone(IBatchCall &Call);
    // An extension not saved (those deleted on the server do not count).
    bool ExtensionsPending();

    QString FDescription;
    std::unique_ptr<TSideExitExtList> FExtensions;
    TPendingFailure FFailure;
};

// One external number of a side exit (the side exit is its owner).
class TSideExitExt : public TXKQObject
{
public:
    TSideExitExt(TSideExit *SideExit = nullptr, int Id = 0, const QString &Number = QString());
    QString ClassName() const override { return QStringLiteral("TSideExitExt"); }

    TSideExit *SideExit() const;
    // The number is the value and the display name.
    QString Number() const { return Value(); }
    void SetNumber(const QString &Number);
    QString Description() const { return FDescription; }
    void SetDescription(const QString &Text) { SetChangedField(*this, Text, FDescription); }
    int Percentage() const { return FPercentage; }
    void SetPercentage(int Value) { SetChangedField(*this, Value, FPercentage); }
    void ReadFields(const QString &Description, int Percentage);

    // A canonical telephone number: "+", more than five digits, the first not 0.
    static bool ValidValue(const QString &Value);
    static bool ValidValue(const QString &Value, QString &Err);
    static bool ValidValue(const QString &Value, TSyntaxErrorInfo &Err);
    bool CheckValue(const QString &Value, QString &Err) const override { return ValidValue(Value, Err); }

    QString GetCategory() const override { return QStringLiteral("Side exit extension"); }
    void BatchAdd(IBatchCallList *Batch) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;
    void BatchAddDone(IBatchCall &Call) override;

private:
    QVariantList FieldParams() const;
    QString FDescription;
    int FPercentage = 0;
};

// The side exits (owning them), read at once.
class TSideExitList : public TXKQObjectList
{
public:
    // Reads every side exit (one direct call); a refused read gives an empty list.
    TSideExitList();
    ~TSideExitList() override;
    TSideExit *GetItem(int Index) const { return static_cast<TSideExit *>(GetRQObject(Index)); }
    TSideExit *GetById(int Id) const { return static_cast<TSideExit *>(TXKQObjectList::GetById(Id)); }
};

// The extensions of one side exit (owning them; the side exit is the list's owner).
class TSideExitExtList : public TXKQObjectList
{
public:
    // An empty list; with Read, the side exit's extensions read at once (one direct call).
    TSideExitExtList(TSideExit *SideExit, bool Read);
    ~TSideExitExtList() override;
    TSideExitExt *GetItem(int Index) const { return static_cast<TSideExitExt *>(GetRQObject(Index)); }
};
