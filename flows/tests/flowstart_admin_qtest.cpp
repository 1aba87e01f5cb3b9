// Start objects, access numbers and the flow list's catalogues inside Admin, logged in against the three
// test servers: every road of these classes reads and writes through the session's own REST road, with
// the administration-log entries on the server.
#include "accessnumber.h"
#include "assignment.h"
#include "callparam.h"
#include "dialogflow.h"
#include "flowcatalogues.h"
#include "objectrefs.h"
#include "phrase.h"
#include "startobject.h"

#include "model/modelsession.h"
#include "model/orgarea.h"
#include "shell/admin/tests/adminstart_helper.h"

#include <QTest>

#include <memory>

class TFlowStartAdminTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init() { QVERIFY(FBed.Begin()); }
    void cleanup() { FBed.End(); }

    // The index, a shared start object whose links and own fields are saved, and its references.
    void startObjectsThroughTheSession()
    {
        QVERIFY(FBed.Start());
        std::unique_ptr<TDialogFlowList> flows(TDialogFlowList::CreateFromDB(false));
        TStartObjectList &index = flows->GetStartObjects();
        QCOMPARE(index.Count(), 5);
        TStartObject *sales = index.GetStartObject(4, 1);
        QVERIFY(sales);
        QCOMPARE(sales->CategoryIds(), QList<int>({9, 11}));
        sales->AddCategory(flows->GetStartCategories().GetById(20));
        sales->RemoveCategory(9);
        sales->SetDescription(QStringLiteral("Sales calls enter here"));
        TFlowObject *inFlow = flows->FindObject(4, 1);
        QCOMPARE(inFlow, static_cast<TFlowObject *>(sales));
        sales->SaveToDB();
        QVERIFY(sales->IsSaved());
        QCOMPARE(FBed.Column(QStringLiteral("SELECT category_id FROM start_object_category WHERE dialog_flow_id = 4 "
                                            "AND dialog_object_id = 1 ORDER BY category_id")),
                 QStringList({"11", "20", "77"}));
        QCOMPARE(FBed.Value(QStringLiteral("SELECT description FROM dialog_object WHERE dialog_flow_id = 4 AND "
                                      "dialog_object_id = 1")),
                 QStringLiteral("Sales calls enter here"));
        QCOMPARE(FBed.Column(QStringLiteral("SELECT agent_name || ' ' || operation || ' ' || object_name FROM admin_log "
                                            "WHERE object_class_name = 'dialogueFlow' ORDER BY id")),
                 QStringList({"admin delete 4.1:9", "admin new 4.1:20", "admin modify 4.1"}));
        // The menu 1.9 refers to it from a flow that is not open.
        TObjectRefList *refs = sales->GetReferences();
        QCOMPARE(refs->Count(), 1);
        QVERIFY(refs->IsReferenceRow(refs->GetRQObject(0)));
    }

    // A new B-number with an A-number, assignments and areas stored by one save, then read back.
    void accessNumbersThroughTheSession()
    {
        FBed.GrantNorthTeams();
        QVERIFY(FBed.Start());
        std::unique_ptr<TDialogFlowList> flows(TDialogFlowList::CreateFromDB(false));
        TBNumberList &numbers = flows->GetBNumbers();
        QCOMPARE(numbers.Count(), 3);
        auto *b = new TBNumber(QStringLiteral("+46855577"), 0, flows.get());
        numbers.Add(b);
        b->SetStartObject(flows->FindObject(1, 1));
        b->GetAssignments()->AddAssignment(flows->CallParams().FindById(8), QStringLiteral("k~1"));
        TOrgArea *north = ModelSession().FindArea(QStringLiteral("nor"));
        QVERIFY(north);
        b->GetAreas()->Add(north);
        auto *a = new TANumber(QStringLiteral("+4670777"), 0, flows.get());
        a->SetOwner(b);
        b->GetANumbers()->Add(a);
        b->SaveToDB();
        QVERIFY(b->IsSaved());
        QVERIFY(a->IsSaved());
        const QString id = QString::number(b->GetId());
        QCOMPARE(FBed.Value(QStringLiteral("SELECT call_parameter_value FROM number_assignment WHERE number_type = 0 AND "
                                      "number_id = ") +
                       id),
                 QStringLiteral("k~1"));
        QCOMPARE(FBed.Value(QStringLiteral("SELECT orgarea_name FROM number_area WHERE number_type = 0 AND number_id = ") + id),
                 QStringLiteral("nor"));
        QCOMPARE(FBed.Value(QStringLiteral("SELECT a_no FROM a_number WHERE b_no_id = ") + id), QStringLiteral("+4670777"));
        QCOMPARE(FBed.Column(QStringLiteral("SELECT operation || ' ' || object_name FROM admin_log WHERE "
                                            "object_class_name = 'dialogueFlow' ORDER BY id")),
                 QStringList({"new +4670777", "new +46855577"}));
        // The unknown area of the fixture's main number is a placeholder.
        TBNumber *main = static_cast<TBNumber *>(numbers.GetById(1));
        QCOMPARE(main->GetAreas()->Count(), 3);
        QVERIFY(main->GetAreas()->GetRQObject(1)->IsNew());
        QCOMPARE(main->GetAssignments()->Count(), 2);
        QCOMPARE(static_cast<TBNumber *>(numbers.GetById(2))->GetANumbers()->Count(), 2);
        QCOMPARE(flows->FindObject(1, 1)->GetAccessNumbers()->Count(), 3);
    }

    // The catalogue readers on the session's road.
    void cataloguesThroughTheSession()
    {
        QVERIFY(FBed.Start());
        std::unique_ptr<TDialogFlowList> flows(TDialogFlowList::CreateFromDB(false));
        QCOMPARE(flows->GetDropMethods().GetById(2)->Name(), QStringLiteral("Busy tone"));
        QCOMPARE(flows->GetPhraseDirectory().FindItem(3)->Manuscript(), QStringLiteral("We are closed."));
        QCOMPARE(flows->GetStartCategories().Count(), 7);
        TEventParamsList events(flows->CallParams(), false, nullptr);
        QCOMPARE(events.Count(), 8); // two call events, four of automatic services, two of route requests
        TEventParams *ended = events.GetItem(1);
        ended->Params().Add(flows->CallParams().FindById(1));
        ended->SetChanged();
        ended->SaveToDB();
        QCOMPARE(FBed.Column(QStringLiteral("SELECT call_parameter_id FROM server_event_param WHERE event_id = 3124 "
                                            "ORDER BY position")),
                 QStringList({"4", "1"}));
    }
};

QTEST_MAIN(TFlowStartAdminTest)
#include "flowstart_admin_qtest.moc"
