// Flow objects, outlets and timers against the test server's IVR database: the fixture's objects of
// every type, lazy details and outlets, the missing target, saving a new object with its children in one
// "v1/batch" (also when a child's call fails), outlet updates, references and timers.
#include "flowtestbed_helper.h"

#include "base/exceptions.h"
#include "connection/batchcalls.h"
#include "logcapture_helper.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

namespace {

// The fixture gives each test its own Bed and adds a short way to ask how often a procedure was
// called. Many tests use these counts to show whether data came from memory or from the server.
class FlowObjectTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Bed.Ready()) << Bed.Server.Error().toStdString(); }
    // The count runs on through the test. Where earlier calls may have happened, a test stores the
    // value first and compares with it afterwards.
    int Calls(const char *Procedure) { return Bed.Server.Host().CallCount(QString::fromLatin1(Procedure)); }
    TFlowTestBed Bed;
};

QString OutletTexts(TOutletList *Outlets)
{
    QStringList texts;
    // A null list is allowed and gives an empty text, the same result as a list without outlets.
    for (int i = 0; Outlets && i < Outlets->Count(); ++i) {
        const TOutlet *o = Outlets->GetItem(i);
        // DBName() is shown instead of Id() because an outlet can have "-" as its name in the
        // database while its id is 0.
        texts << QStringLiteral("%1 %2%3").arg(o->DBName(), o->GuiName(),
                                               o->IsNew() ? QStringLiteral(" (new)") : QString());
    }
    return texts.join(QStringLiteral("; "));
}

// The names of the batch's calls, in order.
QStringList CallNames(const TBatchCallList &Batch)
{
    QStringList names;
    for (int i = 0; i < Batch.Count(); ++i) {
        // Entries without a name are left out, so the expected lists contain just the named
        // procedure calls.
        if (!Batch.Call(i)->Name().isEmpty())
            names << Batch.Call(i)->Name();
    }
    return names;
}

} // namespace

TEST_F(FlowObjectTest, EveryTypeWithItsNamesDefaultOutletsAndDetailsProcedure)
{
    struct Case
    {
        int Type;
        QString Short, Long, Details;
        bool IvrStatistics, CanAddOutlets;
        QString Defaults;
    };
    // The last column is in the form OutletTexts() gives. Default outlets without "(new)" count as
    // known to the server, which makes them along with the object; the parameter object's "-"
    // outlet is the one still marked as new.
    const QList<Case> cases = {
        {1, "Start", "Start object", "RQGetStartObjects_3", true, false, "1 Open; 2 Closed; 3 Error"},
        {2, "Drop", "Drop object", "RQGetDropObjects_2", true, false, ""},
        {3, "Gosub", "Gosub object", "RQGetGosubObjects_2", false, false, "1 Gosub outlet; 2 Next outlet"},
        {4, "Goto", "Goto object", "RQGetGotoObjects_2", false, false, "1 Next outlet"},
        {5, "Switch", "Switch object", "RQGetSwitchObjects_3", false, false, "1 Open; 2 Closed"},
        {6, "Counter", "Counter object", "RQGetCounterObjects_2", false, true, "1 Next outlet"},
        {7, "Parameter", "Parameter object", "RQGetParameterObjects_2", false, true,
         "1 Next outlet; - Default (new)"},
        {8, "Phrase", "Phrase object", "RQGetPhraseObjects_3", false, false, "1 Next outlet"},
        {9, "Menu", "Menu object", "RQGetMenuObjects_4", true, true,
         "1001 Invalid; 1002 Timeout; 1003 Disabled"},
        {10, "Input", "Input object", "RQGetInputObjects_3", true, false,
         "1 Invalid; 2 Timeout; 3 Next outlet"},
        {11, "Routing", "Routing object", "RQGetRoutingObjects_2", true, false,
         "1 Connect; 2 Wait; 3 Abort; 4 Error; 5 Failed; 6 Continue"},
        {12, "Delay", "Delay object", "RQGetDelayObjects_3", true, false, "1 Next outlet"},
        {13, "Query", "Query object", "RQGetQueryObjects_3", true, false, "1 OK; 2 Error"},
        {14, "Return", "Return object", "RQGetDialogObjects_4", false, false, "1 Next outlet"},
        {15, "Assignment", "Assignment object", "RQGetDialogObjects_4", false, false, "1 Next outlet"},
        {16, "Percentage", "Percentage object", "RQGetDialogObjects_4", false, true, "1 Next outlet"},
        {17, "Customer", "Customer object", "RQGetCustomerObjects_2", true, false, "1 Next outlet"},
        {18, "Voice check object", "Voice check object", "RQGetDialogObjects_4", false, false, ""},
    };
    TDialogFlow &flow = Bed.Flow(1);
    for (const Case &c : cases) {
        const TFlowObjectTypeInfo *info = FlowObjectTypeInfo(c.Type);
        // A type without an info entry is expected to use the general RQGetDialogObjects_4, the
        // procedure also listed for types 14, 15 and 16.
        EXPECT_EQ(info ? QString::fromLatin1(info->DetailsProc) : QStringLiteral("RQGetDialogObjects_4"),
                  c.Details);
        // The stored object of that type: what the server says, its outlets read on first use.
        TFlowObject *stored = flow.GetObjects()->GetById(c.Type);
        ASSERT_NE(stored, nullptr) << c.Type;
        EXPECT_EQ(stored->TypeId(), c.Type);
        EXPECT_EQ(stored->GetShortTypeName(), c.Short) << c.Type;
        EXPECT_EQ(stored->GetTypeName(), c.Long) << c.Type;
        EXPECT_EQ(stored->GetCategory(), c.Long);
        EXPECT_EQ(stored->SupportsIvrStatistics(), c.IvrStatistics) << c.Type;
        EXPECT_EQ(stored->GetIvrStatistics(), c.IvrStatistics) << c.Type;
        EXPECT_EQ(stored->CanAddOutlets(), c.CanAddOutlets) << c.Type;
        // This must come before anything calls GetOutlets() on the stored object, as that call
        // would load them.
        EXPECT_FALSE(stored->OutletsLoaded());
        // A new object of that type gets the type's default outlets, not a read.
        const int reads = Calls("RQGetObjectOutlets_2");
        // Adding 100 keeps the new ids clear of the stored objects 1 to 18. Type 18 gets its name
        // passed in; the others are given an empty one and still end up with their type's name.
        TFlowObject *made = flow.CreateFlowObject(100 + c.Type, c.Type, c.Type == 18 ? c.Long : QString());
        EXPECT_TRUE(made->IsNew());
        EXPECT_EQ(made->TypeName(), c.Long);
        EXPECT_EQ(OutletTexts(made->GetOutlets()), c.Defaults) << c.Type;
        // The defaults must come from the type alone, so making the object and listing its outlets
        // may not cost a read.
        EXPECT_EQ(Calls("RQGetObjectOutlets_2"), reads);
        for (int i = 0; i < made->GetOutlets()->Count(); ++i)
            EXPECT_EQ(made->GetOutlets()->GetItem(i)->Target(), Bed.Flows().Placeholder());
    }
    EXPECT_EQ(FlowObjectTypeInfo(0), nullptr);
    // Type 0 has no info entry, and an object of such a type is still created, just without
    // outlets.
    TFlowObject *odd = flow.CreateFlowObject(200, 0, QStringLiteral("Nothing"));
    EXPECT_EQ(OutletTexts(odd->GetOutlets()), QString());
}

TEST_F(FlowObjectTest, DetailsAndOutletsAreReadOnFirstUse)
{
    TDialogFlow &flow = Bed.Flow(1);
    // These are the types whose details come from the general procedure, so one counter serves
    // them all.
    for (int type : {14, 15, 16, 18}) {
        TFlowObject *o = flow.GetObjects()->GetById(type);
        // The row is changed past the loaded object. The new text can then appear only if
        // ReloadDetails() really asks the server.
        Bed.Server.Host().Exec(QStringLiteral("UPDATE dialog_object SET description = 'Read again' WHERE "
                                              "dialog_flow_id = 1 AND dialog_object_id = :id"),
                               {{QStringLiteral("id"), type}});
        const int details = Calls("RQGetDialogObjects_4");
        o->ReloadDetails(nullptr);
        EXPECT_EQ(Calls("RQGetDialogObjects_4"), details + 1) << type;
        EXPECT_EQ(o->Description(), QStringLiteral("Read again"));
        // The outlets come along with the reload. Taking over the server's values is no edit, so
        // the object still counts as saved.
        EXPECT_TRUE(o->OutletsLoaded());
        EXPECT_TRUE(o->IsSaved());
        EXPECT_NE(o->GetAccessNumbers(), nullptr);
    }
    TFlowObject *unknown = flow.GetObjects()->GetById(18);
    EXPECT_EQ(unknown->TypeId(), 18);
    EXPECT_EQ(unknown->TypeName(), QStringLiteral("Voice check object"));
    EXPECT_EQ(unknown->GetOutlets()->Count(), 0);
    // typeid on a dereferenced polymorphic object gives its dynamic type. A type the client
    // doesn't know is therefore held by the base class itself and not by a subclass.
    EXPECT_EQ(typeid(*unknown), typeid(TFlowObject));

    TFlowObject *start = flow.GetObjects()->GetById(1);
    EXPECT_EQ(OutletTexts(start->GetOutlets()), QStringLiteral("1 Open; 2 Closed; 3 Error"));
    // The target is the very object in the flow's list, not a second one with the same id.
    EXPECT_EQ(start->GetOutlets()->GetItem(0)->Target(), flow.GetObjects()->GetById(9));
    // A target in the same flow is shown without the flow's id and name, hence the leading dots.
    EXPECT_EQ(start->GetOutlets()->GetItem(0)->DisplayText(), QStringLiteral(".9 \".Main choice\""));
    TFlowObject *menu = flow.GetObjects()->GetById(9);
    TOutlet *sales = menu->GetOutlets()->GetItem(0);
    // A target in another flow is shown with that flow's id and name, and a menu outlet adds its
    // key, here 1.
    EXPECT_EQ(sales->DisplayText(), QStringLiteral("4.1 \"Sales line.Sales start\" - Key 1"));
    EXPECT_EQ(OutletTexts(menu->GetOutlets()),
              QStringLiteral("1 Sales; 2 Support; 1001 Invalid; 1002 Timeout; 1003 Disabled"));
    // Resolving the menu's target 4.1 has loaded the objects of flow 4 as well.
    EXPECT_TRUE(Bed.Flow(4).ObjectsLoaded());
    // The stored "-" outlet lacks the "(new)" of a freshly made parameter object, because it was
    // read from the server.
    EXPECT_EQ(OutletTexts(flow.GetObjects()->GetById(7)->GetOutlets()),
              QStringLiteral("1 Next outlet; - Default"));
    // A Goto shows where it leads.
    TOutlet *toGoto = flow.GetObjects()->GetById(3)->GetOutlets()->GetItem(0);
    // GetGotoTarget() looks one step further: when an outlet leads to a Goto, it gives the place
    // that Goto leads to, here the placeholder. For an outlet that leads to another type, such as
    // the start object's first, it gives null.
    EXPECT_EQ(toGoto->Target()->TypeId(), fotGoto);
    EXPECT_EQ(toGoto->GetGotoTarget(), Bed.Flows().Placeholder());
    EXPECT_EQ(start->GetOutlets()->GetItem(0)->GetGotoTarget(), nullptr);
}

TEST_F(FlowObjectTest, AMissingTargetIsLoggedAndPointsAtThePlaceholder)
{
    // The capture has to exist before the outlets are read, since the message is written during
    // that read.
    TLogCapture log;
    TFlowObject &jump = Bed.Object(1, 4);
    TOutlet *outlet = jump.GetOutlets()->GetItem(0);
    EXPECT_EQ(outlet->Target(), Bed.Flows().Placeholder());
    EXPECT_TRUE(outlet->IsDisconnected());
    EXPECT_TRUE(jump.HasDisconnectedExits());
    EXPECT_EQ(outlet->DisplayText(), QString());
    // Putting the placeholder in for the unknown target is not an edit, so the object has nothing
    // to save.
    EXPECT_TRUE(jump.IsSaved());
    // The stored target is object 99 of flow 1, which the list can't find. The message names it
    // along with the outlet that points there, and appears once.
    EXPECT_EQ(log.Count(QStringLiteral("LoadOutletsOK"),
                        QStringLiteral("Missing target (1.99). Outlet=1, Object=4, Flow=1")),
              1)
        << log.Text().toStdString();
    EXPECT_FALSE(TOutlet::IsDisconnected(Bed.Object(1, 5).GetOutlets()->GetItem(0)));
    // The static form accepts null and counts it as disconnected.
    EXPECT_TRUE(TOutlet::IsDisconnected(nullptr));
}

TEST_F(FlowObjectTest, ANewObjectIsStoredWithItsOutletsAndTimerInOneBatch)
{
    TDialogFlow &flow = Bed.Flow(1);
    // Flow 1 has the ids 1 to 18, so the first free one is 19.
    TFlowObject *menu = flow.CreateFlowObject(flow.NextFreeObjectId(nullptr), fotMenu, QString());
    ASSERT_EQ(menu->Id(), 19);
    menu->SetGuiName(QStringLiteral("Second choice"));
    menu->SetDescription(QStringLiteral("Made here"));
    TOutlet *choice = TOutlet::CreateById(1, QStringLiteral("Billing"));
    choice->SetOwner(menu);
    // Inserting at index 0 moves the menu's default outlets up by one, so index 1 below is 1001,
    // Invalid.
    menu->GetOutlets()->Insert(0, choice);
    choice->SetTarget(&Bed.Object(1, 11));
    menu->GetOutlets()->GetItem(1)->SetTarget(&Bed.Object(1, 2)); // Invalid
    // The timer is tied both to the menu and to the outlet. It is stored with the outlet's id as
    // its sub id, which the query further down uses to find it.
    auto *timer = new TCron(menu, catMenuOutlet, choice);
    timer->SetFieldText(cfWDay, QStringLiteral("6,7"));
    timer->SetAction(1);
    choice->GetTimers()->Add(timer);

    TBatchCallList batch;
    // This collects the calls in the batch; they are sent by Execute() below, which lets the test
    // look at their order first.
    menu->BatchSaveToDB(&batch);
    // The object goes first because its outlets belong to it, and the timer follows its outlet.
    // The new outlet's target travels in its insert, so the one outlet update is for 1001; 1002
    // and 1003 were not touched and cause no call.
    EXPECT_EQ(CallNames(batch),
              QStringList({QStringLiteral("RQInsDialogObjects"), QStringLiteral("RQInsDialogOutlets"),
                           QStringLiteral("RQInsCronJobs_2"), QStringLiteral("RQUpdDialogOutlets"),
                           QStringLiteral("RQUpdMenuObjects_5")}));
    batch.Execute(bmBatch, false);
    EXPECT_TRUE(menu->IsSaved());
    EXPECT_TRUE(choice->IsSaved());
    // The insert has carried the target, so no separate update may remain pending for it.
    EXPECT_FALSE(choice->TargetChanged());
    EXPECT_TRUE(timer->IsSaved());
    const QString cronId =
        Bed.Server.Value(QStringLiteral("SELECT cron_job_id FROM cron_job WHERE dialog_flow_id = 1 "
                                        "AND dialog_object_id = 19 AND object_sub_id = 1"));
    // The id is given by the server during the batch and written back into the timer.
    EXPECT_EQ(timer->DBName(), cronId);
    EXPECT_GT(timer->Id(), 3);
    // Only the weekday was set on the timer, so hour and minute are stored with their default 0.
    EXPECT_EQ(Bed.Server.Value(
                  QStringLiteral("SELECT weekday || ' ' || hour || ':' || minute || ' ' || action FROM "
                                 "cron_job WHERE cron_job_id = :id"),
                  {{QStringLiteral("id"), timer->Id()}}),
              QStringLiteral("6,7 0:0 1"));
    // The insert carries the first outlet's target; the server makes the type's outlets with the object.
    EXPECT_EQ(
        Bed.Server.Column(QStringLiteral("SELECT object_outlet_id || '>' || next_flow_id || '.' || "
                                         "next_object_id FROM object_outlet WHERE dialog_flow_id = 1 AND "
                                         "dialog_object_id = 19 ORDER BY object_outlet_id")),
        QStringList({QStringLiteral("1>1.11"), QStringLiteral("1001>1.2"), QStringLiteral("1002>0.0"),
                     QStringLiteral("1003>0.0")}));
    // Five calls give four entries, since the update of the menu's own details adds none. The
    // timer is logged under its own id, without the flow and object in front.
    EXPECT_EQ(Bed.LoggedChanges(),
              QStringList({QStringLiteral("new dialogueFlow 1.19"), QStringLiteral("new dialogueFlow 1.19.1"),
                           QStringLiteral("new dialogueFlow %1").arg(cronId),
                           QStringLiteral("modify dialogueFlow 1.19.1001")}));
    // Read back by a list of its own.
    std::unique_ptr<TDialogFlowList> again(TDialogFlowList::CreateFromDB(false));
    TFlowObject *read = again->FindObject(1, 19);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GuiName(), QStringLiteral("Second choice"));
    // HasCron() is asked before the timers are read, because it turns false once GetTimers() has
    // loaded them.
    EXPECT_TRUE(read->HasCron());
    EXPECT_EQ(read->GetOutlets()->GetItem(0)->GetTimers()->GetItem(0)->GetFieldText(cfWDay),
              QStringLiteral("6,7"));
}

TEST_F(FlowObjectTest, AFailedOutletCallKeepsTheObjectUnsavedAndTheNextSaveSendsTheRest)
{
    TDialogFlow &flow = Bed.Flow(1);
    // A type that stores its timers (the counter does not).
    TFlowObject *counter = flow.CreateFlowObject(30, fotPercent, QString());
    counter->SetGuiName(QStringLiteral("Tries"));
    // Id 1 belongs to the type's own "Next outlet", so the added one takes 2.
    TOutlet *extra = TOutlet::CreateById(2, QStringLiteral("Too many"));
    extra->SetOwner(counter);
    extra->SetTarget(&Bed.Object(1, 2));
    counter->GetOutlets()->Add(extra);
    TCron *timer = new TCron(counter, catPhraseSlot, nullptr);
    // The object's own timer list must exist before Timers() is dereferenced.
    counter->EnsureTimers();
    counter->Timers()->Add(timer);

    // The injected fault strikes one call and is then used up, so the second save below meets a
    // normal server.
    Bed.Server.Host().InjectFault(QStringLiteral("RQInsDialogOutlets"),
                                  {140015, false, QStringLiteral("Refused"), 0, 1});
    EXPECT_THROW(counter->SaveToDB(), ERQDatabaseException);
    // The object's insert comes before the refused outlet call and succeeds, which is why it is
    // counted and logged although the save as a whole raises.
    EXPECT_EQ(Calls("RQInsDialogObjects"), 1);
    EXPECT_FALSE(counter->IsSaved());
    EXPECT_TRUE(extra->IsNew());
    // The timer's insert comes after the refused call and is not carried out: the timer stays new
    // and has no row.
    EXPECT_TRUE(timer->IsNew());
    EXPECT_EQ(Bed.Server.Count(QStringLiteral("SELECT COUNT(*) FROM cron_job WHERE dialog_object_id = 30")),
              0);
    EXPECT_EQ(Bed.LoggedChanges(), QStringList({QStringLiteral("new dialogueFlow 1.30")}));

    counter->SaveToDB();
    // The second save doesn't insert the object again. It sends what was left over: the outlet,
    // whose count of two includes the refused call, and the timer.
    EXPECT_EQ(Calls("RQInsDialogObjects"), 1);
    EXPECT_EQ(Calls("RQInsDialogOutlets"), 2);
    EXPECT_EQ(Calls("RQInsCronJobs_2"), 1);
    EXPECT_TRUE(counter->IsSaved());
    EXPECT_TRUE(extra->IsSaved());
    EXPECT_TRUE(timer->IsSaved());
    // These are the "Next outlet" that the server made with the object and the added outlet 2.
    EXPECT_EQ(
        Bed.Server.Count(QStringLiteral("SELECT COUNT(*) FROM object_outlet WHERE dialog_flow_id = 1 AND "
                                        "dialog_object_id = 30")),
        2);
}

TEST_F(FlowObjectTest, AnOutletIsUpdatedOnlyAfterATargetChangeWithItsTypeText)
{
    struct Case
    {
        int Object;
        int Outlet; // index in the object's outlets
        QString DBName;
        QString Type;
    };
    // The type text depends on the kind of object and on the outlet. The second outlet of the
    // switch gives "Outlet2_next", that of the query "Error_next", while the menu's key 1 and its
    // 1001 both give "Next".
    const QList<Case> cases = {
        {5, 1, "2", "Outlet2_next"}, {7, 1, "-", "Default_next"}, {9, 0, "1", "Next"},
        {9, 2, "1001", "Next"},      {1, 0, "1", "Ok_next"},      {10, 1, "2", "Timeout_next"},
        {13, 1, "2", "Error_next"},  {17, 0, "1", "Next"},
    };
    for (const Case &c : cases) {
        TFlowObject &o = Bed.Object(1, c.Object);
        TOutlet *outlet = o.GetOutlets()->GetItem(c.Outlet);
        ASSERT_EQ(outlet->DBName(), c.DBName);
        // The outlet named "-" has id 0, and the query below finds its row under that number.
        if (c.DBName == QStringLiteral("-")) {
            EXPECT_EQ(outlet->Id(), 0);
        }
        const int updates = Calls("RQUpdDialogOutlets");
        // A changed description alone sends no outlet update, so the count must stay the same over
        // this save.
        outlet->SetDescription(QStringLiteral("Only a text"));
        o.SaveToDB();
        EXPECT_EQ(Calls("RQUpdDialogOutlets"), updates) << c.Object;
        // The new target lies in another flow, so the stored row shows that the flow's id is
        // written along with the object's.
        outlet->SetTarget(&Bed.Object(4, 3));
        EXPECT_TRUE(outlet->TargetChanged());
        o.SaveToDB();
        EXPECT_EQ(Calls("RQUpdDialogOutlets"), updates + 1) << c.Object;
        EXPECT_TRUE(o.IsSaved());
        EXPECT_FALSE(outlet->TargetChanged());
        EXPECT_EQ(Bed.Server.Value(
                      QStringLiteral("SELECT outlet_type || ' ' || next_flow_id || '.' || next_object_id "
                                     "FROM object_outlet WHERE dialog_flow_id = 1 AND dialog_object_id = "
                                     ":o AND object_outlet_id = :i"),
                      {{QStringLiteral("o"), c.Object}, {QStringLiteral("i"), outlet->Id()}}),
                  c.Type + QStringLiteral(" 4.3"));
    }
    EXPECT_FALSE(
        Bed.Object(1, 7).GetOutlets()->GetItem(1)->CanBeDeleted()); // the parameter object's fixed exit
    // The types that allow added outlets, here parameter and menu, also let them be deleted. The
    // switch has a fixed set, so its outlets stay.
    EXPECT_TRUE(Bed.Object(1, 7).GetOutlets()->GetItem(0)->CanBeDeleted());
    EXPECT_TRUE(Bed.Object(1, 9).GetOutlets()->GetItem(0)->CanBeDeleted());
    EXPECT_FALSE(Bed.Object(1, 5).GetOutlets()->GetItem(0)->CanBeDeleted());
}

TEST_F(FlowObjectTest, AnOutletTheServerNoLongerHasCountsAsDeleted)
{
    TFlowObject &menu = Bed.Object(1, 9);
    TOutlet *support = menu.GetOutlets()->GetItem(1);
    TOutlet *sales = menu.GetOutlets()->GetItem(0);
    // The outlets were read beforehand, so the list still holds outlet 2 when its row disappears.
    Bed.Server.Host().Exec(
        QStringLiteral("DELETE FROM object_outlet WHERE dialog_flow_id = 1 AND dialog_object_id = 9 "
                       "AND object_outlet_id = 2"));
    support->SetDeleted();
    sales->SetDeleted();
    // The delete of outlet 2 finds no row. The save must not raise over this, because the state
    // asked for is already reached.
    menu.SaveToDB();
    EXPECT_TRUE(support->IsRemoved());
    EXPECT_TRUE(sales->IsRemoved());
    EXPECT_TRUE(menu.IsSaved());
    // The server takes an outlet's timers with it.
    EXPECT_EQ(Bed.Server.Count(QStringLiteral(
                  "SELECT COUNT(*) FROM cron_job WHERE dialog_object_id = 9 AND object_sub_id = 1")),
              0);
    // The outlet whose row was already gone is logged like the other one. The expected order is by
    // id, although outlet 2 was marked first.
    EXPECT_EQ(Bed.LoggedChanges(), QStringList({QStringLiteral("delete dialogueFlow 1.9.1"),
                                                QStringLiteral("delete dialogueFlow 1.9.2")}));
}

TEST_F(FlowObjectTest, ReferencesCountFromAnyFlowAndAFailedQuestionCountsAsOne)
{
    struct Case
    {
        int Flow, Object;
        bool Referenced;
    };
    // Object 9 is referenced by the start object of its own flow, and object 1 of flow 4 by the
    // menu in flow 1, so references across flows count too.
    const QList<Case> cases = {{1, 9, true}, {1, 11, true}, {1, 1, false},
                               {4, 1, true}, {4, 2, true},  {2, 1, false}};
    for (const Case &c : cases)
        EXPECT_EQ(Bed.Object(c.Flow, c.Object).IsReferenced(), c.Referenced) << c.Flow << '.' << c.Object;
    Bed.Server.Host().InjectFault(QStringLiteral("RQGetDialogObjectReferences"),
                                  {-5, false, QStringLiteral("Busy"), 0, 1});
    // When the server can't answer, the object is taken as referenced, which keeps a failed
    // question from passing as proof that nothing points to it. The fault covers one call, so the
    // next line gets the real answer.
    EXPECT_TRUE(Bed.Object(1, 1).IsReferenced());
    EXPECT_FALSE(Bed.Object(1, 1).IsReferenced());
}

TEST_F(FlowObjectTest, TimersAreReadForTheirOutletAndStoredWithTheirOwnCalls)
{
    TFlowObject &menu = Bed.Object(1, 9);
    // Both questions are put before the timers are read. After GetTimers() HasCron() is false,
    // although the list holds two timers.
    EXPECT_TRUE(menu.HasCron());
    EXPECT_TRUE(menu.HasTimers());
    TOutlet *sales = menu.GetOutlets()->GetItem(0);
    TOutlet *support = menu.GetOutlets()->GetItem(1);
    TCronList *salesTimers = sales->GetTimers();
    ASSERT_EQ(salesTimers->Count(), 2);
    EXPECT_FALSE(menu.HasCron());
    // One call reads the timers for the whole menu; the count is still one after the second
    // outlet's timers are fetched below.
    EXPECT_EQ(Calls("RQGetCronJobs_2"), 1);
    EXPECT_EQ(salesTimers->GetItem(0)->GetFieldText(cfWDay), QStringLiteral("1-5"));
    EXPECT_EQ(salesTimers->GetItem(0)->GetFieldText(cfHour), QStringLiteral("8"));
    EXPECT_EQ(salesTimers->GetItem(0)->Action(), 1);
    EXPECT_EQ(salesTimers->GetItem(1)->GetFieldText(cfHour), QStringLiteral("18"));
    EXPECT_EQ(salesTimers->GetItem(0)->Owner(), sales);
    EXPECT_TRUE(salesTimers->GetItem(0)->IsSaved());
    TCronList *supportTimers = support->GetTimers();
    ASSERT_EQ(supportTimers->Count(), 1);
    EXPECT_EQ(supportTimers->GetItem(0)->GetFieldText(cfDay), QStringLiteral("24-26,31"));
    EXPECT_EQ(Calls("RQGetCronJobs_2"), 1);
    // A menu outlet without timers gives an empty list, not null.
    EXPECT_EQ(menu.GetOutlets()->GetItem(2)->GetTimers()->Count(), 0);

    // Only menu outlets have timers: the question raises once, then the empty list stays.
    TOutlet *open = Bed.Object(1, 1).GetOutlets()->GetItem(0);
    // The order matters: the first question raises, while the later ones return the empty list
    // that stays behind.
    EXPECT_THROW(open->GetTimers(), ERQException);
    ASSERT_NE(open->GetTimers(), nullptr);
    EXPECT_EQ(open->GetTimers()->Count(), 0);

    // A change, a new timer that gets the server's id, and a delete of a timer the server lost.
    salesTimers->GetItem(1)->SetFieldText(cfMinute, QStringLiteral("30"));
    auto *added = new TCron(&menu, catMenuOutlet, support);
    added->SetFieldText(cfHour, QStringLiteral("12"));
    supportTimers->Add(added);
    TCron *lost = salesTimers->GetItem(0);
    // The row is removed past the client, so the delete sent by the save finds nothing and must
    // still count as done.
    Bed.Server.Host().Exec(QStringLiteral("DELETE FROM cron_job WHERE cron_job_id = :id"),
                           {{QStringLiteral("id"), lost->Id()}});
    lost->SetDeleted();
    // Changes to timers two levels down, below the outlets, also mark the menu as changed, so
    // saving the menu sends them.
    EXPECT_TRUE(menu.IsChildChanged());
    menu.SaveToDB();
    EXPECT_TRUE(menu.IsSaved());
    EXPECT_TRUE(lost->IsRemoved());
    EXPECT_TRUE(added->IsSaved());
    EXPECT_EQ(QString::number(added->Id()),
              Bed.Server.Value(QStringLiteral("SELECT MAX(cron_job_id) FROM cron_job")));
    // Only the hour was set. The other fields are stored with their full ranges, months 1-12, days
    // 1-31 and weekdays 1-7, and with minute 0. The leading 2 is the id of the Support outlet.
    EXPECT_EQ(Bed.Server.Value(
                  QStringLiteral("SELECT object_sub_id || ' ' || action_type || ' ' || hour || ':' || "
                                 "minute || ' ' || month || '/' || day || '/' || weekday FROM cron_job "
                                 "WHERE cron_job_id = :id"),
                  {{QStringLiteral("id"), added->Id()}}),
              QStringLiteral("2 3 12:0 1-12/1-31/1-7"));
    // The deleted timer keeps its place at index 0 of the list, so the changed one is still found
    // at index 1.
    EXPECT_EQ(Bed.Server.Value(QStringLiteral("SELECT minute FROM cron_job WHERE cron_job_id = :id"),
                               {{QStringLiteral("id"), salesTimers->GetItem(1)->Id()}}),
              QStringLiteral("30"));
    // The update, the insert and the delete give one entry each, also for the timer whose row was
    // already gone.
    EXPECT_EQ(Bed.Session.Logged.size(), 3);
    for (const TLoggedChange &c : Bed.Session.Logged)
        EXPECT_EQ(c.ClassName, QStringLiteral("dialogueFlow"));
}

TEST_F(FlowObjectTest, ARefusedTimerKeepsItsChangeAndLogsNothing)
{
    TFlowObject &menu = Bed.Object(1, 9);
    TCron *timer = menu.GetOutlets()->GetItem(0)->GetTimers()->GetItem(0);
    timer->SetFieldText(cfHour, QStringLiteral("7"));
    // The fault hits the timer's update once, so the second save can go through without the hour
    // being set again.
    Bed.Server.Host().InjectFault(QStringLiteral("RQUpdCronJobs_2"),
                                  {140310, false, QStringLiteral("Gone"), 0, 1});
    EXPECT_THROW(menu.SaveToDB(), ERQDatabaseException);
    EXPECT_TRUE(timer->IsSelfChanged());
    // A timer that still has to be stored keeps the whole menu unsaved, which is what makes the
    // next save send it again.
    EXPECT_FALSE(menu.IsSaved());
    EXPECT_TRUE(Bed.Session.Logged.isEmpty());
    menu.SaveToDB();
    EXPECT_TRUE(menu.IsSaved());
    EXPECT_EQ(Bed.Server.Value(QStringLiteral("SELECT hour FROM cron_job WHERE cron_job_id = :id"),
                               {{QStringLiteral("id"), timer->Id()}}),
              QStringLiteral("7"));
}

TEST_F(FlowObjectTest, AReadOnFirstUseKeepsAChangeMadeBeforeIt)
{
    TFlowObject &query = Bed.Object(1, 13);
    // The edit is made while the outlets are still unread, so the read on the next line runs on an
    // object that already has a change.
    query.SetDescription(QStringLiteral("Edited first"));
    EXPECT_EQ(query.GetOutlets()->Count(), 2);
    // If reading the outlets reset the state to saved, the new description would be lost without
    // notice at the next save.
    EXPECT_TRUE(query.IsSelfChanged());

    TFlowObject &menu = Bed.Object(1, 9);
    TOutlet *added = TOutlet::CreateById(3, QStringLiteral("Billing"));
    added->SetOwner(&menu);
    menu.GetOutlets()->Add(added);
    EXPECT_TRUE(menu.IsChildChanged());
    // This reads the timers while an added outlet is pending. The read must not clear the menu's
    // mark for changed children, or the save below would leave the outlet out.
    EXPECT_EQ(menu.GetOutlets()->GetItem(0)->GetTimers()->Count(), 2);
    EXPECT_TRUE(menu.IsChildChanged());
    menu.SaveToDB();
    EXPECT_TRUE(menu.IsSaved());
    // The row with id 3 shows that the outlet added before the read did reach the server.
    EXPECT_EQ(
        Bed.Server.Count(QStringLiteral("SELECT COUNT(*) FROM object_outlet WHERE dialog_flow_id = 1 AND "
                                        "dialog_object_id = 9 AND object_outlet_id = 3")),
        1);
}
