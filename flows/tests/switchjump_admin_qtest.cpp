// Switch, drop, jump and customer objects and the subroutines inside Admin, logged in against the three
// test servers: read and saved through the session's own roads, the rows and the administration log on the
// server.
#include "callparam.h"
#include "dialogflow.h"
#include "flows/flowcatalogues.h"
#include "jumpobjects.h"
#include "startobject.h"
#include "subroutine.h"
#include "switchobject.h"

#include "model/modelsession.h"
#include "schedules/schedule.h"
#include "shell/admin/tests/adminstart_helper.h"

#include <QTest>

#include <memory>

// Qt Test runs init and cleanup around each slot, so each test begins with its own bed. The tests
// call Start themselves, after adding the rows that must be there at login.
class TSwitchJumpAdminTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    // A failed check in init makes Qt Test skip the test function, so no test runs on a bed that
    // did not begin.
    void init() { QVERIFY(FBed.Begin()); }
    void cleanup() { FBed.End(); }

    void objectsThroughTheSession()
    {
        // The schedule is stored before the login and before the flow list is made, so the session
        // finds it by id 7 below.
        FBed.Servers->Host().Exec(QStringLiteral(
            "INSERT INTO schedule (schedule_id, schedule_name, organisation_area) VALUES (7, 'Late hours', 'nor')"));
        QVERIFY(FBed.Start());
        std::unique_ptr<TDialogFlowList> flows(TDialogFlowList::CreateFromDB(false));

        // An entrance-controlled switch put on a schedule.
        auto *sw = dynamic_cast<TSwitchObject *>(flows->FindObject(5, 23));
        QVERIFY(sw);
        // The lookup gives the object without its details; entrance, control and exit are valid
        // after this call.
        sw->LoadDetails(nullptr);
        QCOMPARE(TRQObject::SafeDBName(sw->Entrance()), QStringLiteral("Sales entrance"));
        QCOMPARE(sw->ActiveExit(), 3);
        // The control kind has to be set before the control object, because SetControlObject files
        // the object according to the current kind.
        sw->SetSwitchControl(swcSchedule);
        sw->SetControlObject(flows->GetSchedules().GetById(7));
        sw->SaveToDB();
        QVERIFY(sw->IsSaved());
        QVERIFY(sw->HasCron());
        // Control 2 with schedule 7. The last field is empty: the entrance that controlled the
        // switch before is not stored beside a schedule.
        QCOMPARE(FBed.Value(QStringLiteral("SELECT switch_control || '|' || schedule_id || '|' || entrance_name FROM "
                                      "switch_object WHERE dialog_flow_id = 5 AND dialog_object_id = 23")),
                 QStringLiteral("2|7|"));

        auto *drop = dynamic_cast<TDropObject *>(flows->FindObject(1, 2));
        QVERIFY(drop);
        drop->LoadDetails(nullptr);
        QCOMPARE(drop->DisconnectMethod()->Id(), 2);
        drop->SetDisconnectMethod(flows->GetDropMethods().GetById(1));
        drop->SaveToDB();
        QCOMPARE(FBed.Value(QStringLiteral("SELECT disconnect_method_id FROM drop_object WHERE dialog_flow_id = 1 AND "
                                      "dialog_object_id = 2")),
                 QStringLiteral("1"));

        auto *gosub = dynamic_cast<TGosubObject *>(flows->FindObject(5, 26));
        QVERIFY(gosub);
        gosub->LoadDetails(nullptr);
        QVERIFY(gosub->ByParameter());
        QCOMPARE(gosub->Category()->Id(), 10);
        // Category 9 is the one that limits a jump to its own flow, so LocalOnly follows from it
        // without a call of its own.
        gosub->SetCategory(flows->GetStartCategories().GetById(9));
        QVERIFY(gosub->LocalOnly());
        gosub->SaveToDB();
        QCOMPARE(FBed.Value(QStringLiteral("SELECT category_id FROM jump_object WHERE dialog_flow_id = 5 AND "
                                      "dialog_object_id = 26")),
                 QStringLiteral("9"));

        QCOMPARE(flows->GetCustomers().Count(), 3);
        auto *customer = dynamic_cast<TCustomerObject *>(flows->FindObject(1, 17));
        QVERIFY(customer);
        customer->LoadDetails(nullptr);
        QCOMPARE(customer->CustomerId(), 2);
        // The id is taken from the list, and the expected value further down is read from the same
        // item, so the check does not depend on which customer comes first.
        customer->SetCustomerId(flows->GetCustomers().GetItem(0)->Id());
        customer->SaveToDB();
        QCOMPARE(FBed.Value(QStringLiteral("SELECT customer_id FROM customer_object WHERE dialog_flow_id = 1 AND "
                                      "dialog_object_id = 17")),
                 QString::number(flows->GetCustomers().GetItem(0)->Id()));

        // Four saves leave four entries in the order they were made. Each names its object as
        // flow.object, so "modify 5.23" is the switch.
        QCOMPARE(FBed.Column(QStringLiteral("SELECT operation || ' ' || object_name FROM admin_log "
                                            "WHERE object_class_name = 'dialogueFlow' ORDER BY id")),
                 QStringList({"modify 5.23", "modify 1.2", "modify 5.26", "modify 1.17"}));
    }

    void subroutinesThroughTheSession()
    {
        // The administrator holds North and South as a whole.
        FBed.Servers->Host().Exec(QStringLiteral(
            "INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, subarea_name, "
            "subarea_gui_description) VALUES ('admin', 'nor', 'North', '', ''), ('admin', 'sou', 'South', '', '')"));
        // The area rows have to be in place before the login, which gives the session its areas.
        QVERIFY(FBed.Start());
        std::unique_ptr<TDialogFlowList> flows(TDialogFlowList::CreateFromDB(false));
        // Declared after the flow list it points to, and therefore destroyed before it.
        TFlowRoutines routines(flows.get());
        routines.Load();
        QCOMPARE(routines.Count(), 2);
        const int at = routines.IndexOfDBName(QStringLiteral("1"));
        QVERIFY(at >= 0);
        TFlowRoutine *lookup = routines.GetItem(at);
        TRQObject *nor = lookup->Areas().GetByDBName(QStringLiteral("nor"));
        QVERIFY(nor);
        // The cast gives both sides the same pointer type, which QCOMPARE requires. The comparison
        // is by address: the subroutine shares the session's area.
        QCOMPARE(nor, static_cast<TRQObject *>(ModelSession().FindArea(QStringLiteral("nor"))));
        QVERIFY(lookup->IsPlaceholder(lookup->Areas().GetByDBName(QStringLiteral("Ghost"))));
        // The entrances of the session's areas came through the application server.
        QVERIFY(lookup->EntranceAreas().Contains(nor));
        QCOMPARE(lookup->StartObject(), flows->GetStartObjects().GetStartObject(3, 1));

        auto *fresh = new TFlowRoutine(0, flows->GetStartObjects().GetStartObject(4, 1), QString(),
                                       QStringLiteral("Feedback"));
        fresh->SetNew();
        fresh->AddArea(nor);
        auto *param = new TRoutineParam(flows->CallParams().FindById(1));
        // Both stored subroutines use parameter 1 with different labels. On such a tie the first
        // by name wins, so the default label "Language" is replaced by "Caller language", which
        // the last check finds on the server.
        QVERIFY(routines.SuggestParam(flows->CallParams().FindById(1), param));
        fresh->AddParam(param);
        routines.Add(fresh);
        routines.Save();
        QVERIFY(routines.IsSaved());
        // "0" is the id of a subroutine not stored yet, so any other value shows that the insert
        // returned one.
        QVERIFY(fresh->DBName() != QStringLiteral("0"));
        QCOMPARE(FBed.Value(QStringLiteral("SELECT orgarea_name FROM subroutine_area WHERE subroutine_id = %1")
                           .arg(fresh->DBName())),
                 QStringLiteral("nor"));
        // The parameter arrives under the new id, so the set call was sent with the id from the
        // insert and not with 0.
        QCOMPARE(FBed.Value(QStringLiteral("SELECT call_parameter_id || '|' || gui_description FROM subroutine_parameter "
                                      "WHERE subroutine_id = %1")
                           .arg(fresh->DBName())),
                 QStringLiteral("1|Caller language"));
    }
};

// A class with Q_OBJECT in a .cpp file needs its generated moc code included after it, or its
// meta-object functions are missing when linking.
QTEST_MAIN(TSwitchJumpAdminTest)
#include "switchjump_admin_qtest.moc"
