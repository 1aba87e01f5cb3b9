// Switch, drop, Gosub, Goto, return and customer objects against the test server's IVR database: their
// details read from the fixture, what each change leaves on the server, and the rules of their values.
#include "callparam.h"
#include "flowcatalogues.h"
#include "flowtestbed_helper.h"
#include "jumpobjects.h"
#include "objectrefs.h"
#include "startobject.h"
#include "switchobject.h"

#include "schedules/schedule.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Each test has its own bed, so changes to the stored objects do not reach the next test. The
// tests read an object, change it, save it and then look at the row or at the calls sent.
class SwitchJumpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Bed.Ready()) << Bed.Server.Error().toStdString();
        // Switch 5.21 refers to schedule 1. Schedule 2 is there so that a test can put another
        // switch on it.
        Bed.Server.Host().Exec(QStringLiteral(
            "INSERT INTO schedule (schedule_id, schedule_name, organisation_area) VALUES (1, 'Night hours', 'nor'), "
            "(2, 'Day hours', 'nor')"));
    }
    // Finds the object, checks its type and loads its details. It uses EXPECT because ASSERT
    // cannot be used in a function that returns a value; on a wrong type the caller gets null and
    // has to check it before use.
    template <class T> T *Read(int FlowId, int ObjectId)
    {
        auto *o = dynamic_cast<T *>(&Bed.Object(FlowId, ObjectId));
        EXPECT_NE(o, nullptr) << FlowId << "." << ObjectId;
        if (o)
            o->LoadDetails(nullptr);
        return o;
    }
    QString Row(const QString &Sql) { return Bed.Server.Value(Sql); }
    // The administration log calls are left out, so an expected list holds nothing but the calls
    // that store something.
    QStringList Sent()
    {
        QStringList calls = Bed.Server.Host().CallLog();
        calls.removeAll(QStringLiteral("AdminLogAdd2"));
        return calls;
    }
    TFlowTestBed Bed;
};

// The switch's row as "control|outlet|schedule|inverted|entrance|menu".
const char *SwitchRowSql = "SELECT switch_control || '|' || current_outlet || '|' || schedule_id || '|' || "
                           "schedule_inverted || '|' || entrance_name || '|' || menu_name FROM switch_object "
                           "WHERE dialog_flow_id = %1 AND dialog_object_id = %2";

} // namespace

// A switch with a control object derives its active exit; without one, or under manual control,
// the stored exit counts. The cases cover both sides, including controls whose object is absent.
TEST_F(SwitchJumpTest, SwitchesReadTheirControlAndDeriveTheActiveExit)
{
    struct Case
    {
        int Flow, Object;
        int Control, ActiveExit;
        QString Schedule, Entrance, Menu, ControlObject;
    };
    // Columns are flow, object, control, active exit, then the keys of schedule, entrance, menu
    // and control object. An empty text means that the switch holds no such object.
    const QList<Case> cases = {
        {1, 5, swcManual, 2, "", "", "", ""},
        // Schedule 1 is in the schedule manager: the schedule decides.
        {5, 21, swcSchedule, 3, "1", "", "", "1"},
        // No schedule: the stored exit.
        {5, 22, swcSchedule, 2, "", "", "", ""},
        {5, 23, swcEntrance, 3, "", "Sales entrance", "", "Sales entrance"},
        // An empty menu name gives no menu object: the stored exit.
        {5, 24, swcMenu, 2, "", "", "", ""},
        {5, 25, swcMenuCallback, 3, "", "", "Sales menu", "Sales menu"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Flow << "." << c.Object);
        auto *s = Read<TSwitchObject>(c.Flow, c.Object);
        ASSERT_NE(s, nullptr);
        // The load sets values on the switch, yet must leave it fully loaded and saved, or merely
        // opening it would cause a write.
        EXPECT_TRUE(s->IsFullyLoaded());
        EXPECT_TRUE(s->IsSaved());
        EXPECT_EQ(s->SwitchControl(), c.Control);
        EXPECT_EQ(s->ActiveExit(), c.ActiveExit);
        EXPECT_EQ(TRQObject::SafeDBName(s->Schedule()), c.Schedule);
        EXPECT_EQ(TRQObject::SafeDBName(s->Entrance()), c.Entrance);
        EXPECT_EQ(TRQObject::SafeDBName(s->Menu()), c.Menu);
        // The control object is whichever of schedule, entrance or menu fits the control, so its
        // key equals that one column.
        EXPECT_EQ(TRQObject::SafeDBName(s->GetControlObject()), c.ControlObject);
        EXPECT_EQ(s->GetControlName(), QString());
    }
    auto *scheduled = Read<TSwitchObject>(5, 21);
    EXPECT_TRUE(scheduled->ScheduleInverted());
    EXPECT_TRUE(scheduled->ScheduleControl());
    EXPECT_EQ(scheduled->Schedule()->GuiName(), "Night hours");
}

TEST_F(SwitchJumpTest, SwitchSavesFollowTheValueRules)
{
    // Plain objects with a key are enough here, as the save writes just the key of an entrance or
    // menu.
    TRQObject south(QString(), QStringLiteral("South entrance"), nullptr, QStringLiteral("South entrance"));
    TRQObject support(QString(), QStringLiteral("Support menu"), nullptr, QStringLiteral("Support menu"));
    struct Case
    {
        const char *What;
        int Flow, Object;
        // The changes are stored as functions and run in the loop, after the switch has been read,
        // so each works on loaded values.
        std::function<void(TSwitchObject &)> Change;
        QString Row;
        bool HasCron;
    };
    const QList<Case> cases = {
        {"a manual switch without active exit sends exit 1", 1, 5, [](TSwitchObject &s) { s.SetActiveExit(0); },
         "1|1|0|0||", false},
        {"a manual switch on exit 2", 5, 22,
         [](TSwitchObject &s) {
             // Switching to manual comes first, since the exit chosen by hand is what a manual
             // switch stores.
             s.SetSwitchControl(swcManual);
             s.SetActiveExit(2);
         },
         "1|2|0|0||", false},
        {"a schedule sends its id and no entrance though one is held", 5, 23,
         [this](TSwitchObject &s) {
             // The switch still holds "Sales entrance" from its load. The expected row "2|1|2|1||"
             // reads: control 2, outlet 1, schedule 2, inverted, no entrance, no menu.
             s.SetSwitchControl(swcSchedule);
             s.SetControlObject(Bed.Flows().GetSchedules().GetById(2));
             s.SetScheduleInverted(true);
         },
         "2|1|2|1||", true},
        {"an entrance sends its key and no schedule", 5, 21,
         [&](TSwitchObject &s) {
             // This switch was on schedule 1, inverted. The schedule id goes back to 0 in the row,
             // while the inverted flag stays 1.
             s.SetSwitchControl(swcEntrance);
             s.SetControlObject(&south);
         },
         "3|1|0|1|South entrance|", true},
        {"a menu choice sends its key", 5, 24,
         [&](TSwitchObject &s) {
             // The switch was read with exit 2, yet its row ends with outlet 1: under the
             // schedule, entrance and menu controls of these cases the save writes 1 there, not
             // the exit last shown.
             s.SetSwitchControl(swcMenuExtra);
             s.SetControlObject(&support);
         },
         "6|1|0|0||Support menu", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        auto *s = Read<TSwitchObject>(c.Flow, c.Object);
        ASSERT_NE(s, nullptr);
        c.Change(*s);
        // Makes sure that the change marked the switch; otherwise SaveToDB would have nothing to
        // send and the row check would prove little.
        ASSERT_FALSE(s->IsSaved());
        s->SaveToDB();
        EXPECT_TRUE(s->IsSaved());
        EXPECT_EQ(Row(QString::fromLatin1(SwitchRowSql).arg(c.Flow).arg(c.Object)), c.Row);
        // True in the cases with a control object and false for the two manual ones.
        EXPECT_EQ(s->HasCron(), c.HasCron);
    }
}

TEST_F(SwitchJumpTest, ARenamedSwitchExitReachesTheServer)
{
    auto *s = Read<TSwitchObject>(1, 5);
    // Outlets are found by their id, not by position; 2 is the exit whose name is changed.
    TOutlet *closed = static_cast<TOutlet *>(s->GetOutlets()->GetById(2));
    ASSERT_NE(closed, nullptr);
    closed->SetGuiName(QStringLiteral("Shut"));
    // The outlet itself is marked, not the switch, so this also checks that a save of the switch
    // looks at its outlets.
    closed->SetChanged();
    Bed.Server.Host().ClearCallLog();
    s->SaveToDB();
    EXPECT_TRUE(Sent().contains(QStringLiteral("RQUpdSwitchObjects_3"))) << Sent().join(' ').toStdString();
    EXPECT_TRUE(s->IsSaved());
    EXPECT_EQ(Row("SELECT object_outlet_name FROM object_outlet WHERE dialog_flow_id = 1 AND dialog_object_id = 5 "
                  "AND object_outlet_id = 2"),
              "Shut");
    // Saved once, the same names send nothing more.
    closed->SetChanged();
    Bed.Server.Host().ClearCallLog();
    // The changed mark alone is not enough to send the names again: they equal the ones sent
    // before, so the call is left out.
    s->SaveToDB();
    EXPECT_FALSE(Sent().contains(QStringLiteral("RQUpdSwitchObjects_3")));
}

TEST_F(SwitchJumpTest, ASwitchSavedBeforeItsDetailsWereReadKeepsItsControl)
{
    auto *s = dynamic_cast<TSwitchObject *>(&Bed.Object(5, 21));
    ASSERT_NE(s, nullptr);
    // The test depends on this state. If the details were already loaded, the save would have the
    // right values anyway and the case would go unchecked.
    ASSERT_FALSE(s->IsFullyLoaded());
    s->SetDescription(QStringLiteral("Renamed in the grid"));
    s->SaveToDB();
    EXPECT_TRUE(s->IsSaved());
    // Control 2, schedule 1 and the inverted flag survive. A save that wrote the unread fields as
    // they stood would replace them with defaults and take the switch off its schedule.
    EXPECT_EQ(Row(QString::fromLatin1(SwitchRowSql).arg(5).arg(21)), "2|1|1|1||");
    EXPECT_EQ(Row("SELECT description FROM dialog_object WHERE dialog_flow_id = 5 AND dialog_object_id = 21"),
              "Renamed in the grid");
}

TEST_F(SwitchJumpTest, ControlObjectsChangeOnlyByKeyAndNotByHand)
{
    auto *entranceSwitch = Read<TSwitchObject>(5, 23);
    TRQObject *held = entranceSwitch->Entrance();
    // Same key as the held entrance but another display name, to show that the key decides.
    TRQObject sameKey(QString(), QStringLiteral("Sales entrance"), nullptr, QStringLiteral("Sales"));
    entranceSwitch->SetControlObject(&sameKey);
    // With an equal key the switch keeps its old pointer and stays saved, so picking the same
    // entrance again causes no write.
    EXPECT_EQ(entranceSwitch->Entrance(), held);
    EXPECT_TRUE(entranceSwitch->IsSaved());
    entranceSwitch->SetControlObject(nullptr);
    // Null is a real change: it clears the entrance and marks the switch.
    EXPECT_EQ(entranceSwitch->Entrance(), nullptr);
    EXPECT_FALSE(entranceSwitch->IsSaved());

    auto *manual = Read<TSwitchObject>(1, 5);
    TRQObject other(QString(), QStringLiteral("Web entrance"), nullptr, QStringLiteral("Web entrance"));
    manual->SetControlObject(&other);
    // Under manual control no field exists for a control object, so the call is ignored and the
    // switch remains saved.
    EXPECT_EQ(manual->GetControlObject(), nullptr);
    EXPECT_EQ(manual->Entrance(), nullptr);
    EXPECT_TRUE(manual->IsSaved());
}

TEST_F(SwitchJumpTest, ReloadedSchedulesRepointLoadedSwitches)
{
    TDialogFlowList &flows = Bed.Flows();
    auto *s = Read<TSwitchObject>(5, 21);
    ASSERT_NE(s->Schedule(), nullptr);
    // Kept just to compare addresses: the reload fills the list with new schedule objects, and
    // this one should not be used after it.
    const TSchedule *old = s->Schedule();
    flows.ReloadSchedules();
    ASSERT_NE(s->Schedule(), nullptr);
    EXPECT_NE(s->Schedule(), old);
    EXPECT_EQ(s->Schedule()->DBName(), "1");
    // The switch must point into the current list. A pointer left on the old object would still
    // show key 1 at best and dangle at worst.
    EXPECT_TRUE(flows.GetSchedules().Contains(s->Schedule()));
    // Gone from the server: the switch holds none.
    Bed.Server.Host().Exec(QStringLiteral("DELETE FROM schedule WHERE schedule_id = 1"));
    flows.ReloadSchedules();
    // When the key is no longer found, the switch is set to null instead of keeping the previous
    // schedule.
    EXPECT_EQ(s->Schedule(), nullptr);
}

// Gosub and Goto objects are read through their common base, with the category, the local limit
// and the call parameter checked for each.
TEST_F(SwitchJumpTest, JumpsReadTheirCategoryAndControl)
{
    struct Case
    {
        int Flow, Object;
        int Category;
        bool LocalOnly, ByParameter;
        // 0 means that the jump has no call parameter, which the comparison below maps from a null
        // pointer.
        int CallParameter;
    };
    const QList<Case> cases = {
        {1, 3, 10, false, false, 0},
        {1, 4, 20, false, false, 0},
        {5, 26, 10, false, true, 2},
        {5, 27, 9, true, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Flow << "." << c.Object);
        auto *j = Read<TJumpObjectBase>(c.Flow, c.Object);
        ASSERT_NE(j, nullptr);
        EXPECT_TRUE(j->IsSaved());
        ASSERT_NE(j->Category(), nullptr);
        EXPECT_EQ(j->Category()->Id(), c.Category);
        // The free function gives the same category for a jump; for another kind of object, such
        // as the switch at the end of this test, it gives null.
        EXPECT_EQ(JumpCategoryOf(j), j->Category());
        EXPECT_EQ(j->LocalOnly(), c.LocalOnly);
        EXPECT_EQ(j->ByParameter(), c.ByParameter);
        EXPECT_EQ(j->GetCallParameter() ? j->GetCallParameter()->Id() : 0, c.CallParameter);
    }
    // Category 9 makes a jump local; another frees it again.
    auto *j = Read<TJumpObjectBase>(1, 4);
    TStartCategoryList &categories = Bed.Flows().GetStartCategories();
    j->SetCategory(categories.GetById(9));
    // LocalOnly follows the category in both directions: 9 turns it on, and 21 turns it off again
    // without a separate call.
    EXPECT_TRUE(j->LocalOnly());
    j->SetCategory(categories.GetById(21));
    EXPECT_FALSE(j->LocalOnly());
    EXPECT_FALSE(j->IsSaved());
    EXPECT_EQ(JumpCategoryOf(&Bed.Object(1, 5)), nullptr);
}

TEST_F(SwitchJumpTest, JumpSavesSendTheirUpdateWithTheFirstTarget)
{
    // A Gosub aimed at the template's start: the target travels with the update.
    auto *gosub = Read<TGosubObject>(1, 3);
    // Item 0 is the outlet with id 1, as the query below shows; its target in flow 3 is the one
    // carried by the update call.
    gosub->GetOutlets()->GetItem(0)->SetTarget(Bed.Flows().FindObject(3, 1));
    gosub->SetByParameter(true);
    gosub->SetCallParameter(Bed.Flows().CallParams().FindById(1));
    Bed.Server.Host().ClearCallLog();
    gosub->SaveToDB();
    // A single call for both the target and the object's own fields. A separate outlet update here
    // would write the same target twice.
    EXPECT_EQ(Sent(), QStringList{"RQUpdGosubObjects_3"});
    EXPECT_TRUE(gosub->IsSaved());
    EXPECT_EQ(Row("SELECT next_flow_id || '.' || next_object_id FROM object_outlet WHERE dialog_flow_id = 1 AND "
                  "dialog_object_id = 3 AND object_outlet_id = 1"),
              "3.1");
    // Jump control 2 is the control by parameter, 1 is the call parameter just set, and category
    // 10 is unchanged from the load.
    EXPECT_EQ(Row("SELECT jump_control || '|' || call_parameter_id || '|' || category_id FROM jump_object WHERE "
                  "dialog_flow_id = 1 AND dialog_object_id = 3"),
              "2|1|10");

    // Further outlets of a Goto are written only with elevated access.
    for (bool elevated : {false, true}) {
        SCOPED_TRACE(elevated ? "elevated" : "plain");
        // The plain round has to run first, because the elevated one leaves a second outlet on the
        // server and the count of 1 would no longer hold.
        Bed.Session.Elevated = elevated;
        auto *go = Read<TGotoObject>(5, 27);
        go->GetOutlets();
        TOutlet *extra = go->AddNextOutlet(QStringLiteral("Extra"));
        // Marked as new so that the save treats the outlet as one to insert.
        extra->SetNew();
        extra->SetTarget(Bed.Flows().FindObject(5, 1));
        go->SetDescription(QStringLiteral("Back"));
        Bed.Server.Host().ClearCallLog();
        go->SaveToDB();
        QStringList expected{"RQUpdGotoObjects_3"};
        // The outlet's insert goes ahead of the object's update.
        if (elevated)
            expected.prepend(QStringLiteral("RQInsDialogOutlets"));
        EXPECT_EQ(Sent(), expected);
        // Without elevated access the extra outlet was not written, so the object must go on
        // reporting unsaved work, even though its description was stored.
        EXPECT_EQ(go->IsSaved(), elevated);
        EXPECT_EQ(Row("SELECT COUNT(*) FROM object_outlet WHERE dialog_flow_id = 5 AND dialog_object_id = 27"),
                  elevated ? "2" : "1");
        // The next round starts from the server's state.
        go->ReloadDetails(nullptr);
        // The outlets are read again as well, which drops the extra one left unsent by the plain
        // round. Otherwise the elevated round would find two to insert.
        go->LoadOutlets(nullptr);
    }
}

TEST_F(SwitchJumpTest, DropObjectsSendTheirDisconnectMethod)
{
    auto *stored = Read<TDropObject>(1, 2);
    ASSERT_NE(stored->DisconnectMethod(), nullptr);
    EXPECT_EQ(stored->DisconnectMethod()->Name(), "Busy tone");
    // The method comes from the flow list's own catalogue, looked up by id; the row then holds
    // that id.
    stored->SetDisconnectMethod(Bed.Flows().GetDropMethods().GetById(3));
    stored->SaveToDB();
    EXPECT_EQ(Row("SELECT disconnect_method_id FROM drop_object WHERE dialog_flow_id = 1 AND dialog_object_id = 2"),
              "3");

    // A new drop object takes method 1.
    TDialogFlow &flow = Bed.Flow(4);
    // Object ids are unique within a flow, so a free one is requested before the object is
    // created, and the final query uses it to find the row.
    const int id = flow.NextFreeObjectId(nullptr);
    auto *fresh = dynamic_cast<TDropObject *>(flow.CreateFlowObject(id, fotDrop, QString()));
    ASSERT_NE(fresh, nullptr);
    fresh->SetGuiName(QStringLiteral("Goodbye"));
    fresh->SetNew();
    // The default is set at creation, before any save, so a new drop object has a method even if
    // the user picks none.
    ASSERT_NE(fresh->DisconnectMethod(), nullptr);
    EXPECT_EQ(fresh->DisconnectMethod()->Id(), 1);
    fresh->SaveToDB();
    EXPECT_EQ(Row(QStringLiteral("SELECT disconnect_method_id FROM drop_object WHERE dialog_flow_id = 4 AND "
                                 "dialog_object_id = %1")
                      .arg(id)),
              "1");
}

// An object's outlets and its own fields are saved by different calls, and each half is changed
// alone to see that the other call stays away.
TEST_F(SwitchJumpTest, ReturnObjectsSendTheirUpdateOnlyForTheirOwnFields)
{
    auto *back = dynamic_cast<TReturnObject *>(&Bed.Object(1, 14));
    ASSERT_NE(back, nullptr);
    back->GetOutlets()->GetItem(0)->SetTarget(Bed.Flows().FindObject(1, 2));
    Bed.Server.Host().ClearCallLog();
    back->SaveToDB();
    // A new target changes just the outlet, so the return object's own update is not sent.
    EXPECT_EQ(Sent(), QStringList{"RQUpdDialogOutlets"});
    EXPECT_TRUE(back->IsSaved());
    back->SetDescription(QStringLiteral("Ends the survey"));
    Bed.Server.Host().ClearCallLog();
    back->SaveToDB();
    // Now the reverse: the description is an own field, and the outlet was saved in the round
    // before.
    EXPECT_EQ(Sent(), QStringList{"RQUpdReturnObjects"});
    EXPECT_EQ(Row("SELECT description FROM dialog_object WHERE dialog_flow_id = 1 AND dialog_object_id = 14"),
              "Ends the survey");
}

TEST_F(SwitchJumpTest, CustomerObjectsAndTheirTargets)
{
    TCustomerList &customers = Bed.Flows().GetCustomers();
    QStringList names;
    for (int i = 0; i < customers.Count(); ++i)
        names << QStringLiteral("%1 %2").arg(customers.GetItem(i)->Id()).arg(customers.GetItem(i)->Name());
    // The ids run 3, 2, 1 because the list is sorted by name. Code that takes a customer by
    // position must not read the position as an id.
    EXPECT_EQ(names, QStringList({"3 City Clinic", "2 Harbour Bank", "1 Nordic Freight"}));

    auto *c = Read<TCustomerObject>(1, 17);
    EXPECT_EQ(c->CustomerId(), 2);
    ASSERT_NE(c->Category(), nullptr);
    EXPECT_EQ(c->Category()->Id(), 20);
    // The next target is one address value made from flow and object, so it is compared with the
    // helper for addresses.
    EXPECT_TRUE(SameObjectAddress(c->NextTarget(), MakeObjectAddress(3, 3)));

    // The customer's next target (no outlet leads there) refers back to the customer object.
    TFlowObject *target = Bed.Flows().FindObject(3, 3);
    ASSERT_NE(target, nullptr);
    // References are not limited to outlets: customer object 1.17 leads to 3.3 by its next target,
    // so 3.3 counts as referenced and should not be treated as free to delete.
    EXPECT_TRUE(target->IsReferenced());
    TObjectRefList refs(target);
    refs.Load();
    ASSERT_EQ(refs.Count(), 1);
    // The list shows the referring object, here the customer object as flow.object, and not the
    // target.
    EXPECT_EQ(refs.GetRQObject(0)->DisplayText(), "1.17");

    c->SetCustomerId(3);
    c->SetNextTarget(MakeObjectAddress(4, 2));
    EXPECT_TRUE(DifferentObjectAddress(c->NextTarget(), MakeObjectAddress(3, 3)));
    c->SaveToDB();
    EXPECT_TRUE(c->IsSaved());
    // The customer and the next target are the new ones, while category 20 is sent back as it was
    // loaded.
    EXPECT_EQ(Row("SELECT customer_id || '|' || category_id || '|' || next_flow_id || '.' || next_object_id FROM "
                  "customer_object WHERE dialog_flow_id = 1 AND dialog_object_id = 17"),
              "3|20|4.2");
}

TEST_F(SwitchJumpTest, AFlowCopyKeepsOrCutsJumpsIntoOtherFlows)
{
    TDialogFlowList &flows = Bed.Flows();
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "cut");
        // The flag "keep" is the one value besides the name that differs between the two rounds,
        // so the differing outlets come from it.
        TDialogFlow *copy = flows.DuplFlowInDB(flows.FindFlow(5), keep ? QStringLiteral("Night kept")
                                                                         : QStringLiteral("Night cut"),
                                               QString(), false, true, true, keep, true, true);
        ASSERT_NE(copy, nullptr);
        const QString sql = QStringLiteral("SELECT group_concat(object_outlet_id || '>' || next_flow_id || '.' || "
                                           "next_object_id, ' ') FROM (SELECT * FROM object_outlet WHERE "
                                           "dialog_flow_id = %1 AND dialog_object_id = 26 ORDER BY "
                                           "object_outlet_id)")
                                .arg(copy->Id());
        // The copy gets its own flow id, which the expected text needs for the outlet that stays
        // inside the flow.
        const QString own = QString::number(copy->Id());
        // Outlets 1 and 3 lead to other flows: kept they still point at 3.1 and 4.3, cut they
        // become 0.0, which is no target. Outlet 2 leads to object 2 of the flow itself and
        // follows the copy in both rounds.
        EXPECT_EQ(Row(sql), keep ? QStringLiteral("1>3.1 2>%1.2 3>4.3").arg(own)
                                 : QStringLiteral("1>0.0 2>%1.2 3>0.0").arg(own));
        // Cutting affects targets alone; category 10 and control 2 are copied either way.
        EXPECT_EQ(Row(QStringLiteral("SELECT category_id || '|' || jump_control FROM jump_object WHERE "
                                     "dialog_flow_id = %1 AND dialog_object_id = 26")
                          .arg(copy->Id())),
                  "10|2");
    }
}

TEST(SwitchJumpTexts, ObjectTypeTextsAndTargetTexts)
{
    const QStringList names = {"Start", "Drop",  "Gosub",  "Goto",   "Switch", "Counter",
                               "Parameter", "Phrase", "Menu", "Input", "Routing", "Delay",
                               "Query", "Return", "Assignment", "Percentage", "Customer"};
    // Types count from 1 and the list from 0, so type 14 is compared with names[13], "Return".
    for (int type = 1; type <= 17; ++type)
        EXPECT_EQ(FlowObjectTypeText(type), names[type - 1]) << type;
    // 0 and 18 lie just outside the range 1 to 17 and give an empty text.
    EXPECT_EQ(FlowObjectTypeText(0), QString());
    EXPECT_EQ(FlowObjectTypeText(18), QString());

    struct Case
    {
        const char *Text;
        bool Parses;
        int Flow, Object;
    };
    // A target is exactly two numbers above zero with one dot between them. "12.7" gives flow 12
    // and object 7; a missing part, a zero on either side, no dot or a second dot is refused.
    const QList<Case> cases = {
        {"12.7", true, 12, 7}, {".7", false, 0, 0}, {"12.", false, 0, 0}, {"0.7", false, 0, 0},
        {"127", false, 0, 0},  {"12.0", false, 0, 0}, {"3.4.5", false, 0, 0},
    };
    for (const Case &c : cases) {
        int flow = 0;
        int object = 0;
        EXPECT_EQ(TCustomerObject::ParseTarget(QString::fromLatin1(c.Text), flow, object), c.Parses) << c.Text;
        // The two numbers are checked for accepted texts alone, so callers should look at the
        // result before using them.
        if (c.Parses) {
            EXPECT_EQ(flow, c.Flow);
            EXPECT_EQ(object, c.Object);
        }
    }
}
