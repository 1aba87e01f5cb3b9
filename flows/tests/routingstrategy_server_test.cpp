// Routing strategies and routing objects against the test server's IVR database: the values each kind of
// strategy sends, its targets, deletes that find it gone, reloads under loaded routing objects, and the
// strategies a flow copy keeps.
#include "autoservice.h"
#include "callparam.h"
#include "quorqueue.h"
#include "routingstrategy.h"
#include "routingtests_helper.h"

namespace {

class RoutingStrategyTest : public TRoutingTestBase
{
protected:
    TRoutingStrategyList &Strategies() { return Bed.Flows().GetRoutingStrategies(); }
    TCallParameter *Param(int Id) { return Bed.Flows().CallParams().FindById(Id); }
    // The stored columns the insert and change write, in their order.
    QString Row(int StrategyId)
    {
        // The values are joined with blanks, so one comparison covers the whole row. A new
        // strategy, for example, gives "9 11 1 0 0 0 300 0", ending in a wait time of 300 and a
        // queue limit of 0.
        return Bed.Server.Value(
            QStringLiteral("SELECT strategy_type_id || ' ' || sub_type || ' ' || target_type || ' ' || target_id || ' ' "
                           "|| call_parameter_id || ' ' || max_iterations || ' ' || max_wait_time || ' ' || "
                           "max_in_queue FROM routing_strategy WHERE strategy_id = :s"),
            {{QStringLiteral("s"), StrategyId}});
    }
    TRoutingObject *Routing(int FlowId, int ObjectId)
    {
        auto *o = dynamic_cast<TRoutingObject *>(&Bed.Object(FlowId, ObjectId));
        // Reported without stopping, as this function returns a value; callers must check the
        // result for null.
        EXPECT_NE(o, nullptr);
        if (o)
            o->LoadDetails(nullptr);
        return o;
    }
    int StoredStrategy(int FlowId, int ObjectId)
    {
        // Count gives the selected value, so this is the strategy id stored with the object, or 0
        // for none.
        return Bed.Server.Count(
            QStringLiteral("SELECT strategy_id FROM routing_object WHERE dialog_flow_id = :f AND dialog_object_id = :o"),
            {{QStringLiteral("f"), FlowId}, {QStringLiteral("o"), ObjectId}});
    }
};

} // namespace

TEST_F(RoutingStrategyTest, ReadsTheCatalogueWithTheTargetOfEachType)
{
    TRoutingStrategyList &strategies = Strategies();
    ASSERT_EQ(strategies.Count(), 6);
    struct Case
    {
        int Id;
        const char *TargetName; // empty: no target
    };
    const Case cases[] = {{1, "Overflow"}, {2, "Target queue"}, {3, "Survey"}, {4, "Sales agents"},
                          {5, "Sales agents"}};
    for (const Case &c : cases) {
        TRoutingStrategy *s = strategies.GetById(c.Id);
        ASSERT_TRUE(s) << c.Id;
        EXPECT_TRUE(s->IsSaved()) << c.Id;
        TRQObject *target = s->GetTarget();
        // SafeGuiName turns a missing target into an empty text, so the comparison needs no null
        // check.
        EXPECT_EQ(TRQObject::SafeGuiName(target), QString::fromLatin1(c.TargetName)) << c.Id;
    }
    EXPECT_EQ(strategies.GetById(5)->CallParameter(), Param(1));
    EXPECT_EQ(strategies.GetById(6)->MaxWaitTime(), 600);
    EXPECT_EQ(strategies.GetById(6)->ConnectMethod(), 2);
    // A type without a target.
    strategies.GetById(6)->SetStrategyType(4);
    // Changed in memory only and not saved: the target follows the current type at once.
    EXPECT_EQ(strategies.GetById(6)->GetTarget(), nullptr);
}

TEST_F(RoutingStrategyTest, ANewStrategySendsItsDefaults)
{
    auto *s = new TRoutingStrategy(&Strategies(), 0, QStringLiteral("Fresh"));
    Strategies().Add(s);
    Mark();
    s->SaveToDB();
    EXPECT_EQ(Requests(), QStringList({"v1/batch: RQInsRoutingStrategies_2"}));
    ASSERT_GT(s->Id(), 6);
    EXPECT_TRUE(s->IsSaved());
    // type 9, subtype 11, target type 1, target 0, no parameter, no iterations for type 9, 300 s, no limit
    EXPECT_EQ(Row(s->Id()), QStringLiteral("9 11 1 0 0 0 300 0"));
    // The object keeps its default of 1 although 0 was stored: the value is replaced for sending,
    // not in the object.
    EXPECT_EQ(s->MaxIterations(), 1);
    EXPECT_EQ(Logged(), QStringList({QStringLiteral("new %1 0").arg(s->Id())}));
}

// The cases run on the same strategy 4, one after the other, and each sets the four values again.
// In the first, type 9 with subtype 12 stores parameter 5 but 0 iterations. Subtype 11 drops the
// parameter too. Type 5 stores parameter 6, target 0 and 4 iterations. In the last case target 1
// is back, so the 0 sent for type 5 did not clear it.
TEST_F(RoutingStrategyTest, TheChangeSendsWhatTheTypeUses)
{
    struct Case
    {
        const char *What;
        int Type;
        int SubType;
        int Param;
        int Iterations;
        const char *Stored;
    };
    const Case cases[] = {
        {"route request by parameter", 9, 12, 5, 4, "9 12 1 1 5 0 300 20"},
        {"route request by segment", 9, 14, 5, 4, "9 14 1 1 5 0 300 20"},
        {"route request alone", 9, 11, 5, 4, "9 11 1 1 0 0 300 20"},
        {"call parameter", 5, 11, 6, 4, "5 11 2 0 6 4 300 20"},
        {"side exit", 3, 11, 6, 4, "3 11 1 1 0 4 300 20"},
    };
    for (const Case &c : cases) {
        TRoutingStrategy *s = Strategies().GetById(4);
        s->SetStrategyType(c.Type);
        s->SetSubType(c.SubType);
        s->SetCallParameter(Param(c.Param));
        s->SetMaxIterations(c.Iterations);
        s->SaveToDB();
        // Values that the type does not use and that were stored as 0 leave no change pending.
        EXPECT_TRUE(s->IsSaved()) << c.What;
        EXPECT_EQ(Row(4), QString::fromLatin1(c.Stored)) << c.What;
    }
}

TEST_F(RoutingStrategyTest, TheTypeDecidesTheTargetType)
{
    TRoutingStrategy *s = Strategies().GetById(3);
    // Set before the type changes: once the strategy is of the call parameter type, this parameter
    // is its target.
    s->SetCallParameter(Param(2));
    s->SetStrategyType(rstCallParameter);
    EXPECT_EQ(s->TargetType(), rttCallParameter);
    EXPECT_EQ(s->GetTarget(), Param(2));
    // For this type the target is the call parameter itself, so SetTarget has to change that
    // field.
    s->SetTarget(Param(6));
    EXPECT_EQ(s->CallParameter(), Param(6));
    s->SetStrategyType(rstSideExit);
    EXPECT_EQ(s->TargetType(), rttObject);
    TSideExit *night = Bed.Flows().GetSideExits().GetById(2);
    s->SetTarget(night);
    // For a side exit only the id is kept, and GetTarget finds the object by it.
    EXPECT_EQ(s->TargetId(), 2);
    EXPECT_EQ(s->GetTarget(), night);
    s->SetTarget(nullptr);
    EXPECT_EQ(s->TargetId(), 0);
}

TEST_F(RoutingStrategyTest, ADeleteOfAStrategyThatIsGoneCountsAsDone)
{
    TRoutingStrategy *s = Strategies().GetById(2);
    Bed.Server.Host().Exec(QStringLiteral("DELETE FROM routing_strategy WHERE strategy_id = 2"));
    s->SetDeleted();
    s->SaveToDB();
    EXPECT_TRUE(s->IsRemoved());
    // The delete was really sent; the program learns from the server's answer that the row is
    // gone.
    EXPECT_EQ(Bed.Server.Host().CallCount(QStringLiteral("RQDelRoutingStrategies_2")), 1);
}

TEST_F(RoutingStrategyTest, AReloadKeepsLoadedRoutingObjectsOnLiveStrategies)
{
    TRoutingObject *toAgents = Routing(1, 11);
    ASSERT_TRUE(toAgents && toAgents->Strategy());
    EXPECT_EQ(toAgents->Strategy()->Id(), 4);
    TRoutingObject *other = Routing(5, 31);
    ASSERT_TRUE(other);
    // Set in memory only, so that one routing object refers to the strategy that is about to
    // vanish.
    other->SetStrategy(Strategies().GetById(1));
    Bed.Server.Host().Exec(QStringLiteral("DELETE FROM routing_strategy WHERE strategy_id = 1"));
    // Loads the list again while both routing objects are in use. Their strategies have to be
    // matched anew by id, and pointers from before are not to be relied on.
    Strategies().Load(nullptr);
    EXPECT_EQ(Strategies().Count(), 5);
    EXPECT_EQ(toAgents->Strategy(), Strategies().GetById(4));
    EXPECT_EQ(other->Strategy(), nullptr); // its strategy is gone
    // Moving to the newly read strategy with the same id is not a change.
    EXPECT_TRUE(toAgents->IsSaved());
}

TEST_F(RoutingStrategyTest, ARoutingObjectOnAnUnknownStrategyReadsNoneAndSendsZero)
{
    TRoutingObject *night = Routing(5, 31);
    ASSERT_TRUE(night);
    EXPECT_EQ(night->Strategy(), nullptr);
    EXPECT_EQ(night->GuiName(), QStringLiteral("Night routing"));
    // The outlets are there even without a strategy.
    EXPECT_EQ(night->GetOutlets()->Count(), 6);
    night->SetDescription(QStringLiteral("No strategy"));
    Mark();
    night->SaveToDB();
    EXPECT_EQ(Requests(), QStringList({"v1/batch: RQUpdRoutingObjects_2"}));
    // Since no strategy was found for the stored id, saving an unrelated field replaces that id
    // with 0.
    EXPECT_EQ(StoredStrategy(5, 31), 0);
    EXPECT_TRUE(night->IsSaved());
    night->SetStrategy(Strategies().GetById(6));
    night->SaveToDB();
    EXPECT_EQ(StoredStrategy(5, 31), 6);
}

TEST_F(RoutingStrategyTest, AnOutletChangedAloneSendsNoObjectUpdate)
{
    TRoutingObject *toAgents = Routing(1, 11);
    toAgents->GetOutlets()->GetItem(0)->SetTarget(Bed.Flows().FindObject(1, 2));
    Mark();
    toAgents->SaveToDB();
    // Outlets have their own changed state: the object's row is not sent, and its strategy stays
    // as stored.
    EXPECT_EQ(Requests(), QStringList({"v1/batch: RQUpdDialogOutlets"}));
    EXPECT_TRUE(toAgents->IsSaved());
    EXPECT_EQ(StoredStrategy(1, 11), 4);
}

TEST_F(RoutingStrategyTest, AFlowCopyKeepsOrClearsTheStrategies)
{
    for (const bool keep : {true, false}) {
        // Here the last flag is the one under test. Both copies are made in the same bed, so the
        // names must differ: "Copy 1" and "Copy 0".
        TDialogFlow *copy = Bed.Flows().DuplFlowInDB(&Bed.Flow(1), QStringLiteral("Copy %1").arg(keep), QString(), false,
                                                     false, false, false, false, keep);
        ASSERT_TRUE(copy);
        // Object ids stay the same in a copy, so the routing object is 11 there as well.
        EXPECT_EQ(StoredStrategy(copy->Id(), 11), keep ? 4 : 0) << keep;
        auto *routing = dynamic_cast<TRoutingObject *>(copy->GetObjects()->GetById(11));
        ASSERT_TRUE(routing);
        routing->LoadDetails(nullptr);
        // The copy refers to the same catalogue entry as the original flow; strategies are shared
        // between flows and not duplicated.
        EXPECT_EQ(routing->Strategy(), keep ? Strategies().GetById(4) : nullptr) << keep;
    }
}
