// The flow list against the test server's IVR database: the fixture's flows, the eager and the lazy
// object load, changes in one bundle, the server's cascade and copying a flow.
#include "flowtestbed_helper.h"

#include "base/exceptions.h"

#include <gtest/gtest.h>

#include <QSet>

#include <memory>

namespace {

// GoogleTest builds a new fixture object for each TEST_F, so the Bed member, its list and its
// session log belong to one test. Tests reach the list through Bed.Flows(), the database through
// Bed.Server and the change log through Bed.Session.
class FlowListTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp() makes GoogleTest skip the test body, so the tests use Bed without
    // asking again whether it is ready.
    void SetUp() override { ASSERT_TRUE(Bed.Ready()) << Bed.Server.Error().toStdString(); }
    TFlowTestBed Bed;
};

// What the list holds of a flow's objects, one text per object.
QStringList ObjectTexts(TDialogFlow &Flow)
{
    QStringList texts;
    // On a flow whose objects are not loaded yet this call reads them from the server, so building
    // the texts also changes the procedure's call count.
    TFlowObjectList *objects = Flow.GetObjects();
    for (int i = 0; i < objects->Count(); ++i) {
        const TFlowObject *o = objects->GetItem(i);
        // %5 to %8 stand side by side as four 0/1 digits: access numbers, assignments, cron and
        // IVR statistics. "1101" thus means all but cron.
        texts << QStringLiteral("%1 %2 %3 %4 %5%6%7%8 %9")
                     .arg(o->DisplayText(), o->GuiName(), o->Description())
                     .arg(o->TypeId())
                     .arg(int(o->HasAccessNumbers()))
                     .arg(int(o->HasAssignments()))
                     .arg(int(o->HasCron()))
                     .arg(int(o->GetIvrStatistics()))
                     .arg(o->TypeName());
        // A freshly read object must not count as changed. EXPECT is needed here because the
        // ASSERT macros return without a value and do not compile in a function that returns a
        // list.
        EXPECT_TRUE(o->IsSaved()) << o->DisplayText().toStdString();
    }
    return texts;
}

} // namespace

TEST_F(FlowListTest, TheFixtureFlowsWithTheirTypesTemplatesAndProxies)
{
    struct Case
    {
        int Id;
        QString Name;
        int Type;
        bool Hidden;
        int TemplateId;    // 0: none
        bool TemplateReal; // the template flow itself, else a stand-in the flow owns
    };
    // Both kinds of template link are covered. Flows 1 and 2 expect an object of their own with id
    // 3, although flow 3 is in the list too; flows 4 and 5 expect the list's flow 3 itself.
    const QList<Case> cases = {
        {1, QStringLiteral("Main line"), dftOrdinary, false, 3, false},
        {2, QStringLiteral("Harnel desk"), dftAgentTool, false, 3, false},
        {3, QStringLiteral("Standard template"), dftTemplate, false, 0, false},
        {4, QStringLiteral("Sales line"), dftOrdinary, false, 3, true},
        {5, QStringLiteral("Night service"), dftOrdinary, true, 3, true},
    };
    TDialogFlowList &flows = Bed.Flows();
    // With the count equal to the table's size and each id looked up below, a flow that the table
    // does not name cannot slip through.
    ASSERT_EQ(flows.Count(), cases.size());
    for (const Case &c : cases) {
        TDialogFlow *flow = flows.FindFlow(c.Id);
        ASSERT_NE(flow, nullptr) << c.Id;
        EXPECT_EQ(flow->GuiName(), c.Name);
        EXPECT_EQ(flow->FlowType(), c.Type) << c.Id;
        EXPECT_EQ(flow->IsHidden(), c.Hidden) << c.Id;
        EXPECT_TRUE(flow->IsSaved());
        EXPECT_FALSE(flow->ObjectsLoaded());
        // A flow without a template gives null, so the checks that dereference Template() have to
        // be skipped.
        if (c.TemplateId == 0) {
            EXPECT_EQ(flow->Template(), nullptr);
            continue;
        }
        ASSERT_NE(flow->Template(), nullptr) << c.Id;
        EXPECT_EQ(flow->Template()->Id(), c.TemplateId);
        EXPECT_EQ(flow->Template()->GuiName(), QStringLiteral("Standard template"));
        EXPECT_EQ(flow->Template() == flows.FindFlow(c.TemplateId), c.TemplateReal) << c.Id;
        EXPECT_EQ(flow->OwnsTemplate(), !c.TemplateReal);
        if (!c.TemplateReal) {
            EXPECT_EQ(flow->Template()->Owner(), flow);
        }
    }
    // Sorted by name, whatever the server's order.
    QStringList names;
    for (int i = 0; i < flows.Count(); ++i)
        names << flows.GetItem(i)->GuiName();
    EXPECT_EQ(names, QStringList({QStringLiteral("Harnel desk"), QStringLiteral("Main line"),
                                  QStringLiteral("Night service"), QStringLiteral("Sales line"),
                                  QStringLiteral("Standard template")}));
    // The key variant takes the flow's and the object's id as text, here object 2 of flow 4.
    EXPECT_EQ(flows.FindObjectByKey(QStringLiteral("4"), QStringLiteral("2"))->GuiName(),
              QStringLiteral("Sales menu"));
    EXPECT_EQ(flows.FindObject(42, 1), nullptr);
    // The placeholder is a real object with id 0, no flow and an empty display text. Outlets that
    // lead nowhere point at it, so code can compare Target() with it instead of testing for null.
    EXPECT_EQ(flows.Placeholder()->Id(), 0);
    EXPECT_EQ(flows.Placeholder()->TypeId(), fotPlaceholder);
    EXPECT_EQ(flows.Placeholder()->Flow(), nullptr);
    EXPECT_EQ(flows.Placeholder()->DisplayText(), QString());
}

TEST_F(FlowListTest, TheEagerLoadGivesWhatTheLazyLoadGives)
{
    // The host keeps a running count, so the test works with differences from this starting value.
    const int before = Bed.Server.Host().CallCount(QStringLiteral("RQGetDialogObjects_4"));
    std::unique_ptr<TDialogFlowList> eager(TDialogFlowList::CreateFromDB(true));
    // The eager load fetches the objects of all flows with a single call.
    EXPECT_EQ(Bed.Server.Host().CallCount(QStringLiteral("RQGetDialogObjects_4")), before + 1);
    TDialogFlowList &lazy = Bed.Flows();
    ASSERT_EQ(eager->Count(), lazy.Count());
    for (int i = 0; i < lazy.Count(); ++i) {
        TDialogFlow *l = lazy.GetItem(i);
        // The partner is looked up by id, so the comparison doesn't depend on both lists having
        // the same order.
        TDialogFlow *e = eager->FindFlow(l->Id());
        ASSERT_NE(e, nullptr);
        // This has to be asked before ObjectTexts(), whose GetObjects() would load the objects and
        // hide an eager load that left them out.
        EXPECT_TRUE(e->ObjectsLoaded()) << l->Id();
        const QStringList eagerTexts = ObjectTexts(*e);
        EXPECT_EQ(ObjectTexts(*l), eagerTexts) << l->Id();
        // Two empty lists would compare equal, so this makes sure that something was compared.
        EXPECT_FALSE(eagerTexts.isEmpty());
    }
    // One call for the eager list plus one per lazy flow: with the fixture's five flows, before +
    // 6. It also shows that reading the eager flows' objects caused no further call.
    EXPECT_EQ(Bed.Server.Host().CallCount(QStringLiteral("RQGetDialogObjects_4")), before + 1 + lazy.Count());
    // The text reads as flow 1, object 1, its name and description, type 1, then the digits 1101
    // and the type name.
    EXPECT_TRUE(
        ObjectTexts(*eager->FindFlow(1))
            .contains(QStringLiteral("1.1 Welcome Where the main number enters 1 1101 Start object")));
    // The two blanks before the 9 come from an empty description. The digits 0111 say no access
    // numbers, but assignments, cron and statistics.
    EXPECT_TRUE(
        ObjectTexts(*eager->FindFlow(1)).contains(QStringLiteral("1.9 Main choice  9 0111 Menu object")));
}

TEST_F(FlowListTest, RenameAndHideInOneBundleAreReadBack)
{
    TDialogFlowList &flows = Bed.Flows();
    flows.FindFlow(4)->SetGuiName(QStringLiteral("Sales hotline"));
    flows.FindFlow(4)->SetDescription(QStringLiteral("Calls to sales, all day"));
    flows.FindFlow(1)->SetHidden(true);
    // Setting the same value again must not add a call. Flow 4 has two changed fields and flow 1
    // two sets, yet the count below is two, one update per flow.
    flows.FindFlow(1)->SetHidden(true);
    EXPECT_TRUE(flows.FindFlow(2)->IsSaved());
    TSaveFailures failures;
    flows.SaveAllInBatch(false, &failures);
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_TRUE(flows.FindFlow(4)->IsSaved());
    EXPECT_TRUE(flows.FindFlow(1)->IsSaved());
    EXPECT_EQ(Bed.Server.Host().CallCount(QStringLiteral("RQUpdDialogFlows_3")), 2);
    // Flow 1 comes first although flow 4 was edited first, so the expected texts don't follow the
    // order of the edits.
    EXPECT_EQ(Bed.LoggedChanges(), QStringList({QStringLiteral("modify dialogueFlow 1"),
                                                QStringLiteral("modify dialogueFlow 4")}));

    // A second list built from the database shows what the server stored; the first list would
    // merely return the values set above.
    std::unique_ptr<TDialogFlowList> again(TDialogFlowList::CreateFromDB(false));
    EXPECT_EQ(again->FindFlow(4)->GuiName(), QStringLiteral("Sales hotline"));
    EXPECT_EQ(again->FindFlow(4)->Description(), QStringLiteral("Calls to sales, all day"));
    EXPECT_TRUE(again->FindFlow(1)->IsHidden());
    EXPECT_FALSE(again->FindFlow(4)->IsHidden());
}

TEST_F(FlowListTest, ARefusedChangeKeepsTheFlowChangedAndLogsNothing)
{
    TDialogFlow &flow = Bed.Flow(4);
    // A name of one blank is accepted by the setter and refused when it is saved.
    flow.SetGuiName(QStringLiteral(" "));
    TSaveFailures failures;
    Bed.Flows().SaveAllInBatch(false, &failures);
    // With a failure list passed in, the refusal arrives as an entry there and not as an
    // exception.
    ASSERT_EQ(failures.size(), 1);
    // The flow stays marked as changed after the refusal, so the edit remains pending and isn't
    // mistaken for stored data.
    EXPECT_TRUE(flow.IsSelfChanged());
    EXPECT_TRUE(Bed.Session.Logged.isEmpty());
    EXPECT_EQ(
        Bed.Server.Value(QStringLiteral("SELECT dialog_flow_name FROM dialog_flow WHERE dialog_flow_id = 4")),
        QStringLiteral("Sales line"));
}

TEST_F(FlowListTest, DeletingAFlowTakesItsObjectsOutletsAndTimersWithIt)
{
    TDialogFlow &flow = Bed.Flow(1);
    // SetDeleted() marks the flow, and the delete reaches the server with SaveToDB(). The flow
    // object is still used afterwards, to ask whether it is removed.
    flow.SetDeleted();
    flow.SaveToDB();
    EXPECT_TRUE(flow.IsRemoved());
    // The whole cascade is logged as one entry for the flow, with none for its objects, outlets or
    // timers.
    EXPECT_EQ(Bed.LoggedChanges(), QStringList({QStringLiteral("delete dialogueFlow 1")}));
    for (const QString &table : {QStringLiteral("dialog_object"), QStringLiteral("object_outlet"),
                                 QStringLiteral("cron_job"), QStringLiteral("dialog_flow")})
        EXPECT_EQ(
            Bed.Server.Count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE dialog_flow_id = 1").arg(table)),
            0)
            << table.toStdString();
    // Other flows keep their rows, also the outlet that pointed into the deleted flow.
    EXPECT_EQ(
        Bed.Server.Count(QStringLiteral("SELECT COUNT(*) FROM object_outlet WHERE dialog_flow_id = 4 AND "
                                        "next_flow_id = 1")),
        1);
    EXPECT_GT(Bed.Server.Count(QStringLiteral("SELECT COUNT(*) FROM dialog_object WHERE dialog_flow_id = 4")),
              0);
}

TEST_F(FlowListTest, AFlowHasNoAddOfItsOwn)
{
    // Id 0 marks a flow that has no row yet. Saving it raises, because new flows come into being
    // through DuplFlowInDB(), as in the next test.
    TDialogFlow flow(0, &Bed.Flows(), QString(), QStringLiteral("By hand"));
    EXPECT_THROW(flow.SaveToDB(), ERQException);
}

TEST_F(FlowListTest, CopyingAFlowKeepsWhatTheOptionsSay)
{
    struct Case
    {
        int Source;
        bool KeepTimeControl;
        bool Hidden;
        int Timers;
    };
    // Flow 1 has three outlet timers and three phrase-slot timers.
    const QList<Case> cases = {{1, true, false, 6}, {1, false, true, 0}, {3, true, false, 0}};
    // The counter gives each copy its own name, since the server refuses a name that is in use.
    int n = 0;
    for (const Case &c : cases) {
        TDialogFlowList &flows = Bed.Flows();
        const int count = flows.Count();
        const QString name = QStringLiteral("Copy %1").arg(++n);
        // Emptying the log first lets the check below expect exactly one entry, the one for this
        // copy.
        Bed.Session.Logged.clear();
        // Among the flags, the first is Hidden and the fifth KeepTimeControl; the others stay true
        // in all rows.
        TDialogFlow *copy = flows.DuplFlowInDB(flows.FindFlow(c.Source), name, QStringLiteral("Copied"),
                                               c.Hidden, true, true, true, c.KeepTimeControl, true);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(flows.Count(), count + 1);
        EXPECT_EQ(flows.FindFlow(copy->Id()), copy);
        EXPECT_EQ(copy->GuiName(), name);
        EXPECT_EQ(copy->Description(), QStringLiteral("Copied"));
        EXPECT_EQ(copy->IsHidden(), c.Hidden);
        // The copy is an ordinary flow even when the source is flow 3, a template.
        EXPECT_EQ(copy->FlowType(), dftOrdinary);
        EXPECT_TRUE(copy->IsSaved());
        ASSERT_NE(copy->Template(), nullptr);
        EXPECT_EQ(copy->Template(), flows.FindFlow(3));
        EXPECT_EQ(Bed.LoggedChanges(), QStringList({QStringLiteral("new dialogueFlow %1").arg(copy->Id())}));
        // One map serves all queries below, including those that name just one of the two keys.
        const QVariantMap key = {{QStringLiteral("f"), copy->Id()}, {QStringLiteral("s"), c.Source}};
        EXPECT_EQ(
            Bed.Server.Count(QStringLiteral("SELECT COUNT(*) FROM cron_job WHERE dialog_flow_id = :f"), key),
            c.Timers);
        EXPECT_EQ(Bed.Server.Count(
                      QStringLiteral("SELECT COUNT(*) FROM dialog_object WHERE dialog_flow_id = :f"), key),
                  Bed.Server.Count(
                      QStringLiteral("SELECT COUNT(*) FROM dialog_object WHERE dialog_flow_id = :s"), key));
        // Outlets within the source lead within the copy; the copy's objects read as the source's.
        EXPECT_EQ(Bed.Server.Count(
                      QStringLiteral("SELECT COUNT(*) FROM object_outlet WHERE dialog_flow_id = :f AND "
                                     "next_flow_id = :s"),
                      key),
                  0);
        EXPECT_EQ(copy->GetObjects()->Count(), flows.FindFlow(c.Source)->GetObjects()->Count());
    }
    // The copy's start object leads to the copy's own menu.
    TDialogFlow *first = Bed.Flows().FindFlow(6);
    ASSERT_NE(first, nullptr);
    TOutlet *open = first->GetObjects()->GetById(1)->GetOutlets()->GetItem(0);
    EXPECT_EQ(open->Target(), first->GetObjects()->GetById(9));
}

TEST_F(FlowListTest, ARefusedCopyRaisesWithTheReducedCodeAndLeavesTheListAsItWas)
{
    struct Case
    {
        int Code;
        QString Fault;
        int Expected;
        QString Message;
    };
    // The server's codes carry the 100000 of their range; only the rest is shown.
    const QList<Case> cases = {
        {140023, QStringLiteral("A dialogue flow of that name exists"), 40023,
         QStringLiteral("A dialogue flow of that name exists [40023]")},
        {5, QStringLiteral("Locked"), 5, QStringLiteral("Locked [5]")},
        {-7, QStringLiteral("Database gone"), -7, QStringLiteral("Database gone")},
    };
    TDialogFlowList &flows = Bed.Flows();
    const int count = flows.Count();
    for (const Case &c : cases) {
        Bed.Server.Host().InjectFault(QStringLiteral("RQCreateDialogFlow_2"), {c.Code, false, c.Fault, 0, 1});
        // A try block is used instead of EXPECT_THROW because the exception's fields are checked
        // too. ADD_FAILURE() reports a call that returns normally.
        try {
            flows.DuplFlowInDB(flows.FindFlow(1), QStringLiteral("Copy"), QString(), false, false, false,
                               false, false, false);
            ADD_FAILURE() << "no exception for " << c.Code;
        } catch (const ERQDatabaseException &e) {
            EXPECT_EQ(e.ErrorCode(), c.Expected);
            EXPECT_EQ(e.Message(), c.Message);
            EXPECT_EQ(e.SPName(), QStringLiteral("RQCreateDialogFlow_2"));
            EXPECT_EQ(e.ProcedureName(), QStringLiteral("DuplFlowInDB"));
            EXPECT_TRUE(e.ParamText().contains(QStringLiteral("KeepTimeControl")))
                << e.ParamText().toStdString();
        }
        EXPECT_EQ(flows.Count(), count);
    }
    // The server's own refusal of a name in use.
    EXPECT_THROW(flows.DuplFlowInDB(flows.FindFlow(1), QStringLiteral("Sales line"), QString(), false, false,
                                    false, false, false, false),
                 ERQDatabaseException);
    EXPECT_EQ(flows.Count(), count);
    EXPECT_TRUE(Bed.Session.Logged.isEmpty());
}

TEST_F(FlowListTest, RefreshFlowReadsAChangedRowAndGivesNullForAnUnknownId)
{
    TDialogFlowList &flows = Bed.Flows();
    // The row is changed past the list, so the new name can reach the flow only through
    // RefreshFlow().
    Bed.Server.Host().Exec(
        QStringLiteral("UPDATE dialog_flow SET dialog_flow_name = 'Aaa line' WHERE dialog_flow_id = 4"));
    TDialogFlow *flow = flows.RefreshFlow(4);
    ASSERT_EQ(flow, flows.FindFlow(4));
    EXPECT_EQ(flow->GuiName(), QStringLiteral("Aaa line"));
    // "Aaa line" now sorts before "Harnel desk", which moves the flow from index 3 to index 0.
    EXPECT_EQ(flows.GetItem(0), flow); // sorted again
    EXPECT_EQ(flows.RefreshFlow(77), nullptr);
}

TEST_F(FlowListTest, NextFreeObjectIdTestsEveryIdOfTheFlow)
{
    struct Case
    {
        QList<int> Ids;
        int After; // 0: none
        int Expected;
    };
    // The search starts at the id after After, or at 1 without it, and goes up to the first id not
    // taken, whatever the order of the objects. With 1, 2, 5, 4, 3 and After 2 it passes 3, 4 and
    // 5 and gives 6.
    const QList<Case> cases = {
        {{1, 2, 3, 5}, 1, 4}, {{2, 3}, 0, 1},          {{1, 2, 3, 5}, 0, 4}, {{1, 2, 3, 5}, 5, 6},
        {{1, 2, 5, 3}, 2, 4}, {{1, 2, 5, 4, 3}, 2, 6}, {{}, 0, 1},           {{10, 11, 12}, 10, 13},
    };
    int flowId = 100;
    for (const Case &c : cases) {
        // Ids from 101 on match none of the fixture's flows, so each flow starts empty. The
        // objects made below are not saved, yet their ids count as taken.
        TDialogFlow flow(++flowId, &Bed.Flows());
        flow.GetObjects(); // none on the server
        for (int id : c.Ids)
            flow.CreateFlowObject(id, fotPhrase, QString());
        const TFlowObject *after = c.After ? flow.GetObjects()->GetById(c.After) : nullptr;
        EXPECT_EQ(flow.NextFreeObjectId(after), c.Expected) << c.After;
    }
}
