// Route requests and the service node's queues against the test server's IVR database: defaults and
// parameter lists of route requests, how queue rows find their domains and start objects, and the saves
// a queue refuses before any call.
#include "callparam.h"
#include "quorqueue.h"
#include "routingtests_helper.h"
#include "startobject.h"

#include "base/exceptions.h"
#include "model/domain.h"

namespace {

// Adds the list of domains that queue rows are matched against by name. The fixture's third queue,
// nold_queue, has no entry in it, which gives the tests a queue without a domain.
class QuorQueueTest : public TRoutingTestBase
{
protected:
    void SetUp() override
    {
        // The base fixture has to be up first, as it does the common preparation that the tests
        // build on.
        TRoutingTestBase::SetUp();
        // The organisation's queues as the caller has them.
        Domains.Add(new TDomain(QStringLiteral("nin_sales"), nullptr, QStringLiteral("North sales line"), false));
        Domains.Add(new TDomain(QStringLiteral("nin_pull"), nullptr, QStringLiteral("North pull line"), false));
        Domains.Add(new TDomain(QStringLiteral("nout_sales"), nullptr, QStringLiteral("North sales callbacks"), false));
    }
    void TearDown() override
    {
        // The queues point into Domains, so they go before the domains are freed. Domains is also
        // a member of this class and is destroyed before the base class part, so queues left in
        // the bed would outlive what they point to.
        Bed.Flows().DropQuorQueues();
        Domains.FreeObjects();
        TRoutingTestBase::TearDown();
    }
    // Hides the function of the same name in the base class, which gives the requests sent to the
    // server. Tests that want those must write TRoutingTestBase::Requests().
    TQuorRoutingList &Requests() { return Bed.Flows().GetQuorRoutings(); }
    // Reads the queues on first use and again after a drop, matching them against this fixture's
    // domains.
    TQuorQueueList &Queues() { return Bed.Flows().GetQuorQueues(&Domains); }
    TCallParameter *Param(int Id) { return Bed.Flows().CallParams().FindById(Id); }
    // Null if the object is of another type, as for the menu 4.2.
    TStartObject *Start(int FlowId, int ObjectId) { return dynamic_cast<TStartObject *>(&Bed.Object(FlowId, ObjectId)); }
    TDomainList Domains;
};

} // namespace

TEST_F(QuorQueueTest, RouteRequestsReadTheirEventsAndParameters)
{
    ASSERT_EQ(Requests().Count(), 2);
    TQuorRouting *sales = Requests().GetById(1);
    ASSERT_TRUE(sales);
    EXPECT_EQ(sales->GuiName(), QStringLiteral("Sales agents"));
    EXPECT_EQ(sales->RequestInterval(), 30);
    EXPECT_EQ(sales->PrioNoAnswer(), 5);
    EXPECT_EQ(sales->CPEventName(), QStringLiteral("Sales agents request"));
    ASSERT_EQ(sales->GetCallParams()->Count(), 2);
    // Compares pointers: the list refers to the parameters of the shared catalogue and holds no
    // copies. Index 1 is the second entry.
    EXPECT_EQ(sales->GetCallParams()->GetItem(1), Param(5));
    EXPECT_TRUE(sales->IsSaved());
}

TEST_F(QuorQueueTest, ANewRouteRequestIsInsertedWithItsDefaults)
{
    struct Case
    {
        const char *Name;
        QList<int> Params;
        // The requests expected on the wire, in order, each with the calls it carries.
        QStringList Sent;
    };
    const Case cases[] = {
        {"Left alone", {}, {"v1/batch: RQInsRouteRequests_2"}},
        {"With parameters", {4, 2}, {"v1/batch: RQInsRouteRequests_2", "v2/bundle: RQSetCPDistOrder_2"}},
    };
    for (const Case &c : cases) {
        auto *request = new TQuorRouting(&Requests(), 0, QString::fromLatin1(c.Name));
        Requests().Add(request);
        for (int id : c.Params)
            request->GetCallParams()->Add(Param(id));
        // Set right before the save, so that the requests and log entries compared below are those
        // of the save alone.
        Mark();
        request->SaveToDB();
        // The parameter list is stored under the event id, which a new request gets only from its
        // insert, so the list follows in a second request. Without parameters there is no second
        // one.
        EXPECT_EQ(TRoutingTestBase::Requests(), c.Sent) << c.Name;
        EXPECT_TRUE(request->IsSaved()) << c.Name;
        // 3806 is the event of the fixture's request 2; a new route request has to get an event of
        // its own above it.
        EXPECT_GT(request->CPEventId(), 3806) << c.Name;
        EXPECT_EQ(Bed.Server.Value(QStringLiteral("SELECT request_interval || ' ' || prio_no_answer || ' ' || cp_event_id "
                                                  "FROM route_request WHERE rq_route_request_id = :r"),
                                   {{QStringLiteral("r"), request->Id()}}),
                  QStringLiteral("30 5 %1").arg(request->CPEventId()))
            << c.Name;
        QStringList ids;
        for (int id : c.Params)
            ids << QString::number(id);
        // The order counts: 4 and 2 must come back in the order they were added, not sorted.
        EXPECT_EQ(EventParams(request->CPEventId()), ids) << c.Name;
        // One entry for the new route request, even where two requests went to the server.
        EXPECT_EQ(Logged(), QStringList({QStringLiteral("new %1 0").arg(request->Id())})) << c.Name;
    }
}

TEST_F(QuorQueueTest, OnlyTheParameterListChangedSendsTheOrderAndOneModifyEntry)
{
    TQuorRouting *support = Requests().GetById(2);
    support->GetCallParams()->Add(Param(1));
    // The list keeps its own changed state apart from the fields, which is how the save knows to
    // send the order without an update.
    EXPECT_TRUE(support->ParamsChanged());
    Mark();
    support->SaveToDB();
    EXPECT_EQ(TRoutingTestBase::Requests(), QStringList({"v1/batch: RQSetCPDistOrder_2"}));
    // The fixture's list held parameter 4; the added one goes to the end.
    EXPECT_EQ(EventParams(3806), QStringList({"4", "1"}));
    EXPECT_EQ(Logged(), QStringList({"modify 2 0"}));
    EXPECT_TRUE(support->IsSaved());
    EXPECT_FALSE(support->ParamsChanged());
    // Its own fields and the list: the change, then the list, in one batch.
    support->SetRequestInterval(45);
    // Removed by pointer, which works because Param() returns the same catalogue object that the
    // list refers to. Parameter 1 remains.
    support->GetCallParams()->Remove(Param(4));
    Mark();
    support->SaveToDB();
    EXPECT_EQ(TRoutingTestBase::Requests(), QStringList({"v1/batch: RQUpdRouteRequests_2, RQSetCPDistOrder_2"}));
    EXPECT_EQ(EventParams(3806), QStringList({"1"}));
    // The update and the list together still make one modify entry.
    EXPECT_EQ(Logged(), QStringList({"modify 2 0"}));
    EXPECT_TRUE(support->IsSaved());
}

TEST_F(QuorQueueTest, QueueRowsFindTheirDomainsAndStartObjects)
{
    struct Case
    {
        int Id;
        const char *Domain; // empty: none
        // Only a start object counts. A row that names an object of another kind reads as having
        // none.
        const char *Start;  // "flow.object"; empty: none
        const char *Shown;
    };
    const Case cases[] = {{1, "nin_sales", "1.1", "North sales line"},
                          {2, "nin_pull", "", "North pull line"}, // its start is the menu 4.2
                          {3, "", "5.1", "nold_queue"}};        // no such domain
    TQuorQueueList &queues = Queues();
    ASSERT_EQ(queues.Count(), 3);
    for (const Case &c : cases) {
        TQuorQueue *q = static_cast<TQuorQueue *>(queues.GetById(c.Id));
        ASSERT_TRUE(q) << c.Id;
        // SafeDBName accepts the null domain of queue 3 and gives an empty text for it.
        EXPECT_EQ(TRQObject::SafeDBName(q->Domain()), QString::fromLatin1(c.Domain)) << c.Id;
        EXPECT_EQ(q->StartObject() ? q->StartObject()->DisplayText() : QString(), QString::fromLatin1(c.Start)) << c.Id;
        // The shown text is the description of the domain. Without a domain it falls back to the
        // stored queue name, as in "nold_queue".
        EXPECT_EQ(q->DisplayText(), QString::fromLatin1(c.Shown)) << c.Id;
        // References that could not be resolved do not mark the queue as changed.
        EXPECT_TRUE(q->IsSaved()) << c.Id;
    }
    EXPECT_EQ(queues.IndexOfDomain(Domains.FindDomain(QStringLiteral("nin_pull"))),
              queues.IndexOfObject(queues.GetById(2)));
    // The domain exists but no queue uses it, which gives -1.
    EXPECT_EQ(queues.IndexOfDomain(Domains.FindDomain(QStringLiteral("nout_sales"))), -1);
}

TEST_F(QuorQueueTest, ANewQueueIsStoredAndChanged)
{
    // With an empty name given, the queue takes its name from the domain.
    auto *q = new TQuorQueue(&Bed.Flows(), QString(), Domains.FindDomain(QStringLiteral("nout_sales")));
    Queues().Add(q);
    EXPECT_EQ(q->QueueName(), QStringLiteral("nout_sales"));
    EXPECT_EQ(q->DisplayText(), QStringLiteral("North sales callbacks"));
    q->SetStartObject(Start(4, 1));
    q->SetDescription(QStringLiteral("Callbacks"));
    q->SaveToDB();
    // The fixture's ids end at 3, so a higher one shows that the insert's id came back to the
    // object. The second save then goes out as a change of that same row.
    ASSERT_GT(q->Id(), 3);
    q->SetStartObject(Start(5, 1));
    q->SaveToDB();
    EXPECT_EQ(Bed.Server.Value(QStringLiteral("SELECT queue_name || ' ' || description || ' ' || start_flow_id || '.' || "
                                              "start_object_id FROM quor_queue WHERE queue_id = :q"),
                               {{QStringLiteral("q"), q->Id()}}),
              QStringLiteral("nout_sales Callbacks 5.1"));
    EXPECT_TRUE(q->IsSaved());
}

TEST_F(QuorQueueTest, AQueueWithoutDomainOrStartObjectIsRefusedBeforeAnyCall)
{
    TQuorQueue *parked = static_cast<TQuorQueue *>(Queues().GetById(2)); // no start object
    TQuorQueue *orphan = static_cast<TQuorQueue *>(Queues().GetById(3)); // no domain
    auto *fresh = new TQuorQueue(&Bed.Flows(), QStringLiteral("nothing"), nullptr);
    Queues().Add(fresh);
    // Loaded queues are saved at first; the changed description gives the save something to do, so
    // that it reaches the check.
    parked->SetDescription(QStringLiteral("x"));
    orphan->SetDescription(QStringLiteral("y"));
    for (TQuorQueue *q : {parked, orphan, fresh}) {
        Mark();
        try {
            q->SaveToDB();
            ADD_FAILURE() << q->DisplayText().toStdString();
        } catch (const ERQDatabaseException &) {
            ADD_FAILURE() << "a server call was made";
        } catch (const ERQException &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("A queue must have a domain and a start object."));
        }
        EXPECT_TRUE(TRoutingTestBase::Requests().isEmpty());
        // The refusal leaves the change pending.
        EXPECT_FALSE(q->IsSaved());
    }
}

TEST_F(QuorQueueTest, ADeleteOfAQueueThatIsGoneCountsAsDone)
{
    TQuorQueue *q = static_cast<TQuorQueue *>(Queues().GetById(1));
    // The queue was loaded above, so the program still holds it while its row is already gone.
    Bed.Server.Host().Exec(QStringLiteral("DELETE FROM quor_queue WHERE queue_id = 1"));
    q->SetDeleted();
    q->SaveToDB();
    EXPECT_TRUE(q->IsRemoved());
    // Dropped, the next use reads them again.
    Bed.Flows().DropQuorQueues();
    // Three rows in the fixture less the deleted one.
    EXPECT_EQ(Queues().Count(), 2);
}
