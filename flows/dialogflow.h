// The IVR dialogue flows and the flow list, the root of the flow model: the
// list owns every flow, each flow owns its flow objects, and the list owns the
// catalogues the objects refer to, each made on first use.
#pragma once

#include "flowobject.h"
#include "model/xkqobject.h"

#include <QString>

#include <functional>
#include <memory>

class TASPoolList;
class TAutoServiceList;
class TBNumberList;
class TCustomerList;
class TCallParamStore;
class TDialogFlowList;
class TDomainList;
class TDropMethodList;
class TIvrItemList;
class TIvrPoolList;
class TQueryCallExtUrlList;
class TQueryCallList;
class TQueryDataList;
class TQueryDataTableList;
class TQuorQueueList;
class TQuorRoutingList;
class TRoutingStrategyList;
class TSideExitList;
class TStartCategoryList;
class TStartObjectList;
class TScheduleBase;
class TScheduleList;
class TScheduleManager;
struct TRoutingCatalogues;

// The schedule has an area that the user holds as a whole, and no sub areas of its own.
bool IsOwnAreaWide(const TScheduleBase &Schedule);

// Flow types (dialog_flow_type_id).
enum TDialogFlowType { dftTemplate = 1, dftOrdinary = 2, dftAgentTool = 3 };

class TDialogFlow : public TXKQObject
{
public:
    TDialogFlow(int Id = 0, TDialogFlowList *List = nullptr, const QString &Description = QString(),
                const QString &Name = QString());
    ~TDialogFlow() override;

    TDialogFlowList *List() const { return FList; }
    QString Description() const { return FDescription; }
    void SetDescription(const QString &Text);
    int FlowType() const { return FFlowType; }
    void SetFlowType(int Value) { FFlowType = Value; }
    bool HasAccessNumbers() const { return FHasAccessNumbers; }
    void SetHasAccessNumbers(bool Value) { FHasAccessNumbers = Value; }
    bool IsHidden() const { return FIsHidden; }
    void SetHidden(bool Value);
    // The template flow, a stand-in with the template's id and name owned by this flow, or null.
    TXKQObject *Template() const { return FTemplate; }
    bool OwnsTemplate() const { return FOwnsTemplate; }
    void SetTemplate(TXKQObject *Template, bool Owned);

    bool ObjectsLoaded() const { return FObjects != nullptr; }
    // After a read of an object's parts (which tells the flow of them being set): a flow that is only marked
    // for its objects and none of whose objects holds a change is saved again.
    void SettleAfterRead();
    // Some object of the flow is not saved.
    bool ObjectsPending() const;
    // Reads the outlets of the flow's stored objects that have not read them, in one batch (the tree
    // window's first build); a failed read is left to the object's next use.
    void LoadObjectOutlets();
    TFlowObjectList *GetObjects();
    void LoadObjects();
    // Objects of this flow from rows of RQGetDialogObjects_4 (only rows of this flow when a
    // dialog_flow_id column is present; only the rows RowsOfFlow names when given); creates the list.
    void ReadObjects(const TRowSet &Rows, const QList<int> *RowsOfFlow = nullptr);
    TFlowObject *CreateFlowObject(int Id, int TypeId, const QString &TypeName);
    // The first id above After's (above 0 without After) that no object of the flow has.
    int NextFreeObjectId(const TFlowObject *After);

    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;

private:
    friend class TDialogFlowList;
    void FreeObjects();

    TDialogFlowList *FList = nullptr;
    QString FDescription;
    int FFlowType = dftOrdinary;
    bool FHasAccessNumbers = false;
    bool FIsHidden = false;
    TXKQObject *FTemplate = nullptr;
    bool FOwnsTemplate = false;
    TFlowObjectList *FObjects = nullptr;
};

class TDialogFlowList : public TXKQObjectList
{
public:
    TDialogFlowList();
    // Frees the flows, then the catalogues and the placeholder object.
    ~TDialogFlowList() override;

    static TDialogFlowList *CreateFromDB(bool WithObjects);
    void LoadFlows(bool WithObjects);
    void ReadFlows(IBatchCall &Call);
    // Hands the rows of an all-flows RQGetDialogObjects_4 to the flows whose objects are not loaded.
    void ReadAllObjects(IBatchCall &Call);
    TDialogFlow *RefreshFlow(int Id);

    TDialogFlow *GetItem(int Index) const { return static_cast<TDialogFlow *>(GetRQObject(Index)); }
    TDialogFlow *FindFlow(int Id) const;
    TFlowObject *FindObject(int FlowId, int ObjectId) const;
    TFlowObject *FindObjectByKey(const QString &FlowKey, const QString &ObjectKey) const;
    // The stand-in for every missing target: id 0, no flow, type -1, empty display text.
    TFlowObject *Placeholder() const { return FPlaceholder.get(); }
    // Before Flow is freed: the outlets of the other loaded flows that lead to one of its objects lead to
    // the placeholder (the objects go with the flow).
    void ForgetTargetsIn(const TDialogFlow *Flow);

    // --- IVR schedules ---
    // The schedule manager (no owner form), made on first use.
    TScheduleManager &GetScheduleManager();
    TScheduleList &GetSchedules();
    // The schedules that have an area, those of the user's own area as a whole only with "modify" on
    // "scheduleIvrGlob"; made on first use, not owning them.
    TScheduleList &GetIvrSchedules();
    // A new manager when there is one: switch objects of loaded flows are pointed at its schedules.
    void ReloadSchedules();
    bool HasScheduleManager() const { return bool(FScheduleManager); }

    // --- Call parameters ---
    // The store of the list's call parameters (made with the list, read on first use).
    TCallParamStore &CallParams() const { return *FCallParams; }
    // The contact-data keys read their value sets again for the session's current area.
    void ReloadCallParams();
    // --- IVR pools (read on first use) ---
    TIvrPoolList &GetIvrPools();

    // --- Start categories and the start-object index (each read on first use) ---
    TStartCategoryList &GetStartCategories();
    // The index of the start objects of every flow; rebuilt on the next use after FreeStartObjects.
    TStartObjectList &GetStartObjects();
    bool HasStartObjects() const { return bool(FStartObjects); }
    void FreeStartObjects();
    // Told just before the index and its start objects go: whoever keeps some of them lets go.
    std::function<void()> OnStartObjectsFreeing;

    // --- Access numbers (read on first use) ---
    TBNumberList &GetBNumbers();
    // Adds the read of every B-number; without a batch one of its own runs at once as "v1/batch".
    void LoadBNumbers(IBatchCallList *Batch);
    void ReadBNumbers(IBatchCall &Call);

    // --- Phrase directory (read on first use) ---
    TIvrItemList &GetPhraseDirectory();
    void LoadPhraseDirectory(IBatchCallList *Batch);
    void ReadPhraseDirectory(IBatchCall &Call);

    // --- Drop methods (read on first use) ---
    TDropMethodList &GetDropMethods();

    // --- Query calls, their external URLs, query data tables and rows (each read on first use) ---
    // A new call catalogue points the loaded query objects at its calls of their calls' ids.
    TQueryCallList &GetQueryCalls();
    bool HasQueryCalls() const { return bool(FQueryCalls); }
    TQueryCallExtUrlList &GetQueryCallExtUrls();
    TQueryDataTableList &GetQueryDataTables();
    bool HasQueryDataTables() const { return bool(FQueryDataTables); }
    // The tables first; the rows in a "v1/batch" of their own.
    TQueryDataList &GetQueryData();
    bool HasQueryData() const { return bool(FQueryData); }
    // Each frees its catalogue so that the next getter reads it again; the tables take their rows.
    void DropQueryCalls();
    void DropQueryData();
    void DropQueryDataTables();
    // --- Routing targets of the service node (each made and read on first use) ---
    // Read only with elevated access; empty otherwise.
    TASPoolList &GetASPools();
    TAutoServiceList &GetAutoServices();
    TSideExitList &GetSideExits();
    TQuorRoutingList &GetQuorRoutings();
    // Linked to the call parameters, side exits, route requests and automatic services.
    TRoutingStrategyList &GetRoutingStrategies();
    // Domains: where the queues' domains are looked up (the first call's list stays).
    TQuorQueueList &GetQuorQueues(TDomainList *Domains);
    // The next GetQuorQueues reads them again.
    void DropQuorQueues();

    TDialogFlow *DuplFlowInDB(TDialogFlow *Source, const QString &NewName, const QString &Description,
                              bool IsHidden, bool KeepParameterReferences, bool KeepPhrases,
                              bool KeepExternalGoToSub, bool KeepTimeControl, bool KeepStrategies);

    // --- Customers (read on first use) ---
    TCustomerList &GetCustomers();

private:
    void ReadFlowRow(TDialogFlow *Flow, const TRowSet &Rows, int Row, const QList<int> &Cols);

    std::unique_ptr<TFlowObject> FPlaceholder;
    std::unique_ptr<TCallParamStore> FCallParams;
    std::unique_ptr<TScheduleManager> FScheduleManager;
    std::unique_ptr<TScheduleList> FIvrSchedules;
    std::unique_ptr<TIvrPoolList> FIvrPools;
    std::unique_ptr<TStartCategoryList> FStartCategories;
    std::unique_ptr<TStartObjectList> FStartObjects;
    std::unique_ptr<TBNumberList> FBNumbers;
    std::unique_ptr<TIvrItemList> FPhraseDirectory;
    std::unique_ptr<TDropMethodList> FDropMethods;
    std::unique_ptr<TCustomerList> FCustomers;
    std::unique_ptr<TQueryCallList> FQueryCalls;
    std::unique_ptr<TQueryCallExtUrlList> FQueryCallExtUrls;
    std::unique_ptr<TQueryDataList> FQueryData;
    std::unique_ptr<TQueryDataTableList> FQueryDataTables;
    TRoutingCatalogues &Routing();
    std::unique_ptr<TRoutingCatalogues> FRouting;
};
