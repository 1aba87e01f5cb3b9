// The service node's routing targets inside Admin, logged in with elevated access against the three test
// servers: every catalogue of the flow list is read through the session's own REST road, and each kind of
// object is changed there once, with its administration-log entry on the server.
#include "autoservice.h"
#include "callparam.h"
#include "dialogflow.h"
#include "quorqueue.h"
#include "routingstrategy.h"
#include "startobject.h"

#include "model/domain.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "shell/admin/tests/adminstart_helper.h"

#include <QTest>

#include <memory>

// Runs each test function on one shared test bed, which init begins before it and cleanup ends
// after it. The tests start Admin themselves, because the command line has to be settled before
// the start.
class TRoutingTargetsAdminTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;

    bool StartElevated()
    {
        // The arguments must be in place before Start. A test that calls FBed.Start directly
        // instead runs without elevated access, since init has cleared them.
        FBed.ExtraArguments = {QStringLiteral("-t"), QStringLiteral("T-4711")};
        return FBed.Start();
    }
    QStringList Log(const QString &Category) const
    {
        // Gives one string per log row, oldest first. "modify 1 1" reads as operation modify,
        // object name 1, required ticket 1.
        return FBed.Column(QStringLiteral("SELECT operation || ' ' || object_name || ' ' || required_ticket FROM admin_log "
                                          "WHERE object_category = '%1' ORDER BY id")
                               .arg(Category));
    }

private slots:
    // Qt Test calls this once, before the first init.
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        // The bed outlives each test function, so arguments set by an elevated test would
        // otherwise reach the next one.
        FBed.ExtraArguments.clear();
        QVERIFY(FBed.Begin());
    }
    void cleanup() { FBed.End(); }

    // Pools, automatic services with their lists, side exits with an extension.
    void servicesAndSideExitsThroughTheSession()
    {
        QVERIFY(StartElevated());
        std::unique_ptr<TDialogFlowList> flows(TDialogFlowList::CreateFromDB(false));
        QCOMPARE(flows->GetASPools().Count(), 2);
        TAutoServiceList &services = flows->GetAutoServices();
        QCOMPARE(services.Count(), 2);
        TAutoService *survey = services.GetById(1);
        // Compares pointers: the service has to refer to the catalogue's own pool instance, not to
        // an equal copy.
        QCOMPARE(survey->Pool(), flows->GetASPools().GetById(1));
        survey->SetEstCallTime(75);
        // Parameter 9 goes behind the two already listed. The server's order by position is
        // therefore 4, 1, 9 and not the order of the ids.
        survey->GetInParams()->Add(flows->CallParams().FindById(9));
        survey->SaveToDB();
        QVERIFY(survey->IsSaved());
        QCOMPARE(FBed.Value(QStringLiteral("SELECT est_call_time FROM automatic_service WHERE automatic_service_id = 1")),
                 QStringLiteral("75"));
        QCOMPARE(FBed.Column(QStringLiteral("SELECT call_parameter_id FROM server_event_param WHERE event_id = 3801 "
                                            "ORDER BY position")),
                 QStringList({"4", "1", "9"}));
        // The call time and the parameter list changed in the same save, which leaves a single log
        // row for the service.
        QCOMPARE(Log(QStringLiteral("Automatic service")), QStringList({"modify 1 1"}));

        TSideExit *overflow = flows->GetSideExits().GetById(1);
        QCOMPARE(overflow->GetPercentSum(), 100);
        auto *ext = new TSideExitExt(overflow, 0, QStringLiteral("+4618555000"));
        overflow->GetExtensions()->Add(ext);
        // The new extension's share is taken from the first one, so the sum stays at 100: 40 + 40
        // + 20.
        overflow->GetExtensions()->GetItem(0)->SetPercentage(40);
        ext->SetPercentage(20);
        overflow->SaveToDB();
        QVERIFY(overflow->IsSaved());
        QCOMPARE(FBed.Column(QStringLiteral("SELECT c_no || ' ' || percentage FROM side_exit_extension WHERE "
                                            "side_exit_id = 1 ORDER BY extension_id")),
                 QStringList({"+4681234567 40", "+4631765432 40", "+4618555000 20"}));
        // Two rows for three extensions: one was changed and one added, while the middle one kept
        // its 40 percent.
        QCOMPARE(Log(QStringLiteral("Side exit extension")).size(), 2);
    }

    // The strategies, a routing object's details and its save, a route request's list.
    void strategiesAndRoutingObjectsThroughTheSession()
    {
        QVERIFY(FBed.Start());
        std::unique_ptr<TDialogFlowList> flows(TDialogFlowList::CreateFromDB(false));
        QCOMPARE(flows->GetASPools().Count(), 0); // no elevated access
        TRoutingStrategyList &strategies = flows->GetRoutingStrategies();
        QCOMPARE(strategies.Count(), 6);
        // The cast gives both sides the same pointer type, which QCOMPARE needs. The target must
        // be the very instance in the quor routing list.
        QCOMPARE(strategies.GetById(4)->GetTarget(), static_cast<TRQObject *>(flows->GetQuorRoutings().GetById(1)));
        auto *routing = dynamic_cast<TRoutingObject *>(flows->FindObject(1, 11));
        QVERIFY(routing);
        // The strategy is compared only after the details have been read.
        routing->LoadDetails(nullptr);
        QCOMPARE(routing->Strategy(), strategies.GetById(4));
        routing->SetStrategy(strategies.GetById(3));
        routing->SaveToDB();
        QVERIFY(routing->IsSaved());
        QCOMPARE(FBed.Value(QStringLiteral("SELECT strategy_id FROM routing_object WHERE dialog_flow_id = 1 AND "
                                      "dialog_object_id = 11")),
                 QStringLiteral("3"));

        auto *strategy = new TRoutingStrategy(&strategies, 0, QStringLiteral("Overflow by segment"));
        strategies.Add(strategy);
        // Type and target are set together before the save: the server row must then hold type 3
        // for rstSideExit and target 1, the id of the side exit.
        strategy->SetStrategyType(rstSideExit);
        strategy->SetTarget(flows->GetSideExits().GetById(1));
        strategy->SaveToDB();
        QCOMPARE(FBed.Value(QStringLiteral("SELECT strategy_type_id || ' ' || target_id FROM routing_strategy WHERE "
                                      "strategy_name = 'Overflow by segment'")),
                 QStringLiteral("3 1"));
        // The id is taken after the save, so the log row must name the new strategy by the id it
        // holds then. The closing 0 is the required ticket of a session without elevated access.
        QCOMPARE(Log(QStringLiteral("Routing strategies")), QStringList({QStringLiteral("new %1 0").arg(strategy->Id())}));

        TQuorRouting *sales = flows->GetQuorRoutings().GetById(1);
        sales->GetCallParams()->Add(flows->CallParams().FindById(4));
        sales->SaveToDB();
        QCOMPARE(FBed.Column(QStringLiteral("SELECT call_parameter_id FROM server_event_param WHERE event_id = 3805 "
                                            "ORDER BY position")),
                 QStringList({"1", "5", "4"}));
        QCOMPARE(Log(QStringLiteral("Quor routing")), QStringList({"modify 1 0"}));
    }

    // Queues on the organisation's own domains.
    void queuesThroughTheSession()
    {
        // The area has to be on the server before Admin starts, so that the session can find "nor"
        // below.
        FBed.Servers->Host().Exec(
            "INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES ('admin', 'nor', "
            "'North')");
        QVERIFY(FBed.Start());
        TOrgArea *north = ModelSession().FindArea(QStringLiteral("nor"));
        QVERIFY(north);
        std::unique_ptr<TDomainList> domains(TDomainList::CreateForOrgArea(north));
        std::unique_ptr<TDialogFlowList> flows(TDialogFlowList::CreateFromDB(false));
        TQuorQueueList &queues = flows->GetQuorQueues(domains.get());
        QCOMPARE(queues.Count(), 3);
        TDomain *sales = domains->FindDomain(QStringLiteral("nin_sales"));
        const int index = queues.IndexOfDomain(sales);
        // GetItem needs a valid index, so a domain without a queue must stop the test here.
        QVERIFY(index >= 0);
        TQuorQueue *q = queues.GetItem(index);
        QCOMPARE(q->DisplayText(), sales->GuiName());
        QCOMPARE(q->StartObject(), dynamic_cast<TStartObject *>(flows->FindObject(1, 1)));
        // Flow 4, object 1 becomes "4.1" in the query below, which joins the two stored columns.
        q->SetStartObject(dynamic_cast<TStartObject *>(flows->FindObject(4, 1)));
        q->SaveToDB();
        QCOMPARE(FBed.Value(QStringLiteral("SELECT start_flow_id || '.' || start_object_id FROM quor_queue WHERE queue_name = "
                                      "'nin_sales'")),
                 QStringLiteral("4.1"));
        QCOMPARE(Log(QStringLiteral("Quor queue")).size(), 1);
        // The queues were made for these domains, so they are dropped before the domains are
        // freed.
        flows->DropQuorQueues();
        domains->FreeObjects();
    }
};

// Supplies main. The moc file is included after it because the Q_OBJECT class is declared in this
// source file and not in a header.
QTEST_MAIN(TRoutingTargetsAdminTest)
#include "routingtargets_admin_qtest.moc"
