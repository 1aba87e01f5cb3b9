/*
 * Makes each routing catalogue of a flow list the first time it is asked for and keeps it until
 * the holder goes. The getters share one holder, which Routing() creates on demand, and each fills
 * its own slot there. Asking for the strategies pulls in the side exits, route requests, automatic
 * services and pools.
 */
#include "routingcatalogues.h"

#include "autoservice.h"
#include "dialogflow.h"
#include "quorqueue.h"
#include "routingstrategy.h"

#include "model/modelsession.h"

TRoutingCatalogues::TRoutingCatalogues() = default;

// Spelled out because members would otherwise be destroyed in reverse order of declaration, the
// pools first.
TRoutingCatalogues::~TRoutingCatalogues()
{
    Strategies.reset();
    Queues.reset();
    RouteRequests.reset();
    AutoServices.reset();
    SideExits.reset();
    Pools.reset();
}

TRoutingCatalogues &TDialogFlowList::Routing()
{
    if (!FRouting)
        FRouting = std::make_unique<TRoutingCatalogues>();
    return *FRouting;
}

TASPoolList &TDialogFlowList::GetASPools()
{
    TRoutingCatalogues &r = Routing();
    if (!r.Pools) {
        // Stored with or without the load, so without elevated access the empty list is what later
        // calls get too.
        r.Pools = std::make_unique<TASPoolList>();
        // The pools are shown only to a login with elevated access.
        if (ModelSession().HasElevatedAccess())
            r.Pools->Load(nullptr);
    }
    return *r.Pools;
}

TAutoServiceList &TDialogFlowList::GetAutoServices()
{
    TRoutingCatalogues &r = Routing();
    if (!r.AutoServices) {
        auto list = std::make_unique<TAutoServiceList>();
        list->SetStore(&CallParams());
        list->SetPools(&GetASPools());
        list->Load(nullptr);
        // Stored only after Load returned; if that throws, the slot stays null and the next call
        // starts afresh.
        r.AutoServices = std::move(list);
    }
    return *r.AutoServices;
}

TSideExitList &TDialogFlowList::GetSideExits()
{
    TRoutingCatalogues &r = Routing();
    if (!r.SideExits)
        r.SideExits = std::make_unique<TSideExitList>();
    return *r.SideExits;
}

TQuorRoutingList &TDialogFlowList::GetQuorRoutings()
{
    TRoutingCatalogues &r = Routing();
    if (!r.RouteRequests)
        r.RouteRequests = std::make_unique<TQuorRoutingList>(nullptr, &CallParams());
    return *r.RouteRequests;
}

TRoutingStrategyList &TDialogFlowList::GetRoutingStrategies()
{
    TRoutingCatalogues &r = Routing();
    if (!r.Strategies) {
        auto list = std::make_unique<TRoutingStrategyList>();
        list->SetStore(&CallParams());
        list->SetSideExits(&GetSideExits());
        list->SetRouteRequests(&GetQuorRoutings());
        list->SetAutoServices(&GetAutoServices());
        list->SetFlowList(this);
        // Load comes after the setters because reading a row looks up its call parameter in the
        // store.
        list->Load(nullptr);
        r.Strategies = std::move(list);
    }
    return *r.Strategies;
}

TQuorQueueList &TDialogFlowList::GetQuorQueues(TDomainList *Domains)
{
    TRoutingCatalogues &r = Routing();
    // Domains counts only for the call that makes the list; later calls ignore it until
    // DropQuorQueues empties the slot.
    if (!r.Queues)
        r.Queues = std::make_unique<TQuorQueueList>(this, Domains);
    return *r.Queues;
}

void TDialogFlowList::DropQuorQueues()
{
    if (FRouting)
        FRouting->Queues.reset();
}
