// The service node's routing catalogues a flow list holds, each made on
// first use by its getter of TDialogFlowList.
#pragma once

#include <memory>

class TASPoolList;
class TAutoServiceList;
class TQuorQueueList;
class TQuorRoutingList;
class TRoutingStrategyList;
class TSideExitList;

struct TRoutingCatalogues
{
    TRoutingCatalogues();
    // The strategies first (they point at the others), the pools last.
    ~TRoutingCatalogues();

    std::unique_ptr<TRoutingStrategyList> Strategies;
    std::unique_ptr<TQuorQueueList> Queues;
    std::unique_ptr<TQuorRoutingList> RouteRequests;
    std::unique_ptr<TAutoServiceList> AutoServices;
    std::unique_ptr<TSideExitList> SideExits;
    std::unique_ptr<TASPoolList> Pools;
};
