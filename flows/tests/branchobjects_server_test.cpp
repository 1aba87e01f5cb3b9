// Percentage, counter, parameter and delay objects against the test server's IVR database: their details
// and typed outlets read from the fixture, and what each kind of change sends and leaves on the server.
#include "branchobjects.h"
#include "callparam.h"
#include "flowtestbed_helper.h"

#include "base/exceptions.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Drives branching flow objects through reading, changing and saving, and judges a save by three
// things: the calls in the host's log, the rows SQL returns afterwards, and the saved or new state
// of the object. Objects come from the bed by flow and object number; Get() checks their type,
// Read() also loads their details, and BranchOutletTexts() turns outlets into comparable strings.
// The bed is a fixture member, so a test starts with a newly built one, while steps inside one
// test build on each other's changes. The call log has to be cleared between a change and its
// save, because reading sends calls too.
class BranchObjectTest : public ::testing::Test
{
protected:
    // A failed ASSERT in SetUp() makes gtest skip the test body, so no test runs against a server
    // that did not start.
    void SetUp() override { ASSERT_TRUE(Bed.Ready()) << Bed.Server.Error().toStdString(); }
    template <class T> T *Get(int FlowId, int ObjectId)
    {
        // Casting the address gives null for an object of another type, where casting the
        // reference would throw. The mismatch is recorded with flow and object number, and the
        // null still goes back to the caller.
        auto *o = dynamic_cast<T *>(&Bed.Object(FlowId, ObjectId));
        EXPECT_NE(o, nullptr) << FlowId << "." << ObjectId;
        return o;
    }
    QString Value(const QString &Sql) { return Bed.Server.Value(Sql); }
    // The calls sent since the log was cleared, without the administration-log entries.
    QStringList Sent()
    {
        // A list of its own, so dropping the log entries leaves the host's log as it is. The order
        // of the remaining calls is kept, and the save test compares that order.
        QStringList calls = Bed.Server.Host().CallLog();
        calls.removeAll(QStringLiteral("AdminLogAdd2"));
        return calls;
    }
    // An object as an editor gets it: its details read.
    template <class T> T *Read(int FlowId, int ObjectId)
    {
        // A null from Get() is passed on without loading. After LoadDetails(nullptr) the details
        // are in place at once: the tests look at InitialValue() and Delay() right away.
        T *o = Get<T>(FlowId, ObjectId);
        if (o)
            o->LoadDetails(nullptr);
        return o;
    }
    TFlowTestBed Bed;
};

// "key|name|value>flow.object" of every outlet; value is the type's own.
QStringList BranchOutletTexts(TFlowObject *Object)
{
    QStringList texts;
    // GetOutlets() reads the outlets where needed; Outlets() just returns what the object holds,
    // which can be null, as the Goto test shows.
    TOutletList *outlets = Object->GetOutlets();
    for (int i = 0; i < outlets->Count(); ++i) {
        TOutlet *o = outlets->GetItem(i);
        // Stays empty when none of the casts below fits or the condition has no text, so a default
        // exit reads "-|Default|>1.2", with nothing between the last bar and the arrow.
        QString value;
        if (auto *p = dynamic_cast<TPercentOutlet *>(o))
            value = QString::number(p->Percentage());
        else if (auto *c = dynamic_cast<TCounterOutlet *>(o))
            value = QString::number(c->MaxNoOfPasses());
        else if (auto *q = dynamic_cast<TParameterOutlet *>(o))
            value = q->ConditionDescription();
        // An outlet without a target prints as -1.-1, so it shows up as a plain difference in the
        // comparison.
        TFlowObject *t = o->Target();
        texts << QStringLiteral("%1|%2|%3>%4.%5")
                     .arg(o->DBName(), o->GuiName(), value)
                     .arg(t ? t->FlowId() : -1)
                     .arg(t ? t->Id() : -1);
        // Fails for an outlet that is new or changed, so the helper suits freshly read objects and
        // not ones a test has edited.
        EXPECT_TRUE(o->IsSaved()) << o->DBName().toStdString();
    }
    return texts;
}

} // namespace

TEST_F(BranchObjectTest, EachTypeReadsItsDetailsAndTypedOutlets)
{
    auto *counter = Read<TCounterObject>(1, 6);
    auto *parameter = Read<TParameterObject>(1, 7);
    auto *empty = Read<TParameterObject>(5, 3);
    auto *delay = Read<TDelayObject>(1, 12);
    // Fetched without LoadDetails(): its percentages belong to the outlets, which
    // BranchOutletTexts() reads through GetOutlets().
    auto *percent = Get<TPercentObject>(1, 16);
    ASSERT_TRUE(counter && parameter && empty && delay && percent);
    struct Case
    {
        TFlowObject *Object;
        QStringList Outlets;
    };
    // Example: "1||3>1.7" is outlet 1 without a name, allowing 3 passes and leading to object 7 of
    // flow 1.
    const QList<Case> cases = {
        {counter, {"1||3>1.7", "2||5>1.4"}},
        {parameter, {"1|Next outlet|= 1>1.8", "-|Default|>1.2"}},
        // No outlet rows: the default exit alone.
        {empty, {"-|Default|>5.2"}},
        {percent, {"1|Next outlet|30>1.17", "2|Second|30>1.2", "3|Third|40>1.11"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(BranchOutletTexts(c.Object), c.Outlets) << c.Object->ClassName().toStdString();
        // Checked after the outlets were read, since reading them must not mark the object as
        // changed.
        EXPECT_TRUE(c.Object->IsSaved()) << c.Object->ClassName().toStdString();
    }
    EXPECT_EQ(counter->InitialValue(), 2);
    EXPECT_TRUE(counter->ResetFlag());
    ASSERT_NE(parameter->GetCallParameter(), nullptr);
    EXPECT_EQ(parameter->GetCallParameter()->Id(), 1);
    // Parameter 7 is not offered to parameter objects, yet the object keeps it.
    ASSERT_NE(empty->GetCallParameter(), nullptr);
    EXPECT_EQ(empty->GetCallParameter()->Id(), 7);
    EXPECT_EQ(delay->Delay(), 15);
    // 30 + 30 + 40 from the three outlets compared above.
    EXPECT_EQ(percent->GetPercentSum(), 100);
}

TEST_F(BranchObjectTest, ACounterOutletIntoAGotoReadsTheGotosJump)
{
    // A reference to the bed's own object, so what the counter's reading does to it is visible
    // here. The null check comes first to prove that the outlets found later were brought by that
    // reading.
    TFlowObject &jump = Bed.Object(1, 4);
    EXPECT_EQ(jump.Outlets(), nullptr);
    Bed.Object(1, 6).GetOutlets();
    // Read while the counter's outlets were read: the Goto knows where it leads (1.99 is missing).
    ASSERT_NE(jump.Outlets(), nullptr);
    ASSERT_EQ(jump.Outlets()->Count(), 1);
    // A target that does not exist is replaced by the flow list's shared placeholder, so the
    // pointer is not null.
    EXPECT_EQ(jump.Outlets()->GetItem(0)->Target(), Bed.Flows().Placeholder());
}

TEST_F(BranchObjectTest, APercentObjectWithoutOutletsSumsToZero)
{
    // Built outside the bed's flows, with number 0 and no flow, so no stored percentages can enter
    // the sum.
    TPercentObject fresh(0, nullptr, QString());
    fresh.CreateDefaultOutlets(false);
    EXPECT_EQ(fresh.GetPercentSum(), 0);
}

TEST_F(BranchObjectTest, SavesSendTheTypesCallsAndLeaveTheServersRows)
{
    struct Case
    {
        const char *What;
        // A function, so the change is made when the loop reaches the case. Cases on the same
        // object, such as the two for counter 1.6, therefore see what the earlier save left.
        std::function<TFlowObject *()> Change;
        QStringList Calls; // the named calls of the save, in order
        // The query gives one value; where several columns matter they are joined with blanks, as
        // in "4 0".
        QString Sql, Expected;
    };
    const QList<Case> cases = {
        {"a counter limit",
         [&] {
             auto *c = Get<TCounterObject>(1, 6);
             // Item 1 is the outlet numbered 2, whose limit goes from 5 to 9. Just the outlet
             // procedure may be called, as the counter's own fields did not change.
             static_cast<TCounterOutlet *>(c->GetOutlets()->GetItem(1))->SetMaxNoOfPasses(9);
             return c;
         },
         {"RQUpdCounterOutlets_2"},
         "SELECT max_no_of_passes FROM outlet_value WHERE dialog_flow_id = 1 AND dialog_object_id = 6 AND "
         "object_outlet_id = 2",
         "9"},
        {"the counter's own fields",
         [&] {
             // The details are read first, so the setters really change something: 2 becomes 4 and
             // true becomes false, stored as 0.
             auto *c = Read<TCounterObject>(1, 6);
             c->SetInitialValue(4);
             c->SetResetFlag(false);
             return c;
         },
         {"RQUpdCounterObjects_2"},
         "SELECT initial_value || ' ' || reset_flag FROM counter_object WHERE dialog_flow_id = 1 AND "
         "dialog_object_id = 6",
         "4 0"},
        {"a parameter outlet's condition",
         [&] {
             auto *p = Get<TParameterObject>(1, 7);
             // Item 0 is the outlet with the condition "= 1"; the default exit comes after it.
             static_cast<TParameterOutlet *>(p->GetOutlets()->GetItem(0))->SetConditionDescription("= 46");
             return p;
         },
         {"RQUpdParameterOutlets_2"},
         "SELECT condition_description FROM outlet_value WHERE dialog_flow_id = 1 AND dialog_object_id = 7 AND "
         "object_outlet_id = 1",
         "= 46"},
        {"a parameter outside the type's list kept",
         [&] {
             // The one expected call stores the new description, and parameter 7 must still be in
             // the row afterwards although the type's list does not offer it.
             auto *p = Read<TParameterObject>(5, 3);
             p->SetDescription("Night branch by menu path");
             return p;
         },
         {"RQUpdParameterObjects_2"},
         "SELECT p.call_parameter_id || ' ' || o.description FROM parameter_object p JOIN dialog_object o ON "
         "o.dialog_flow_id = p.dialog_flow_id AND o.dialog_object_id = p.dialog_object_id WHERE "
         "p.dialog_flow_id = 5 AND p.dialog_object_id = 3",
         "7 Night branch by menu path"},
        {"a delay whose only change is an outlet target",
         [&] {
             // The object's own procedure goes out before the outlet's although the delay was not
             // touched, so the delay must have been read: the stored 15 has to survive.
             auto *d = Read<TDelayObject>(1, 12);
             d->GetOutlets()->GetItem(0)->SetTarget(&Bed.Object(1, 2));
             return d;
         },
         {"RQUpdDelayObjects_3", "RQUpdDialogOutlets"},
         "SELECT d.delay || ' ' || x.next_object_id FROM delay_object d JOIN object_outlet x ON x.dialog_flow_id "
         "= 1 AND x.dialog_object_id = 12 AND x.object_outlet_id = 1 WHERE d.dialog_flow_id = 1 AND "
         "d.dialog_object_id = 12",
         "15 2"},
        {"a new percentage outlet",
         [&] {
             auto *p = Get<TPercentObject>(1, 16);
             auto *o = new TPercentOutlet(4, QStringLiteral("Fourth"));
             o->SetOwner(p);
             o->SetStoredTarget(&Bed.Object(1, 2));
             o->SetPercentage(25);
             p->GetOutlets()->Add(o);
             // Called after the setters and Add(), so whatever state those leave, the save sees a
             // new outlet. The insert makes the row and the second call fills in the percentage.
             // The sum is now 30 + 30 + 40 + 25 = 125, which does not stop the save.
             o->SetNew();
             return p;
         },
         {"RQInsDialogOutlets", "RQUpdPercentageOutlets_2"},
         "SELECT x.object_outlet_name || ' ' || v.percentage || ' ' || x.next_object_id FROM object_outlet x "
         "JOIN outlet_value v USING (dialog_flow_id, dialog_object_id, object_outlet_id) WHERE "
         "x.dialog_flow_id = 1 AND x.dialog_object_id = 16 AND x.object_outlet_id = 4",
         "Fourth 25 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        TFlowObject *o = c.Change();
        // The change may have read details or outlets; clearing here leaves the calls of the save
        // alone in the log.
        Bed.Server.Host().ClearCallLog();
        ASSERT_NO_THROW(o->SaveToDB());
        EXPECT_EQ(Sent(), c.Calls);
        EXPECT_EQ(Value(c.Sql), c.Expected);
        EXPECT_TRUE(o->IsSaved());
    }
}

TEST_F(BranchObjectTest, ANewOutletWhoseInsertFailedStaysNewAndIsInsertedNextTime)
{
    auto *p = Get<TPercentObject>(1, 16);
    auto *o = new TPercentOutlet(4, QStringLiteral("Fourth"));
    o->SetOwner(p);
    o->SetStoredTarget(Bed.Flows().Placeholder());
    o->SetPercentage(10);
    p->GetOutlets()->Add(o);
    o->SetNew();
    TSpFault fault;
    fault.ResultCode = 140015;
    fault.FaultMessage = QStringLiteral("The outlet exists");
    // The fault hits one call, so the first save fails and the second one gets through.
    fault.Times = 1;
    Bed.Server.Host().InjectFault(QStringLiteral("RQInsDialogOutlets"), fault);
    EXPECT_THROW(p->SaveToDB(), ERQDatabaseException);
    // The refused insert must leave the outlet new. Were it marked saved, the next save would send
    // no insert and the outlet would never reach the server.
    EXPECT_TRUE(o->IsNew());
    EXPECT_FALSE(p->IsSaved());
    // Drops the failed attempt's calls, so the list below belongs to the second save.
    Bed.Server.Host().ClearCallLog();
    ASSERT_NO_THROW(p->SaveToDB());
    EXPECT_EQ(Sent(), QStringList({"RQInsDialogOutlets", "RQUpdPercentageOutlets_2"}));
    EXPECT_TRUE(o->IsSaved());
    EXPECT_EQ(Value("SELECT percentage FROM outlet_value WHERE dialog_flow_id = 1 AND dialog_object_id = 16 AND "
                    "object_outlet_id = 4"),
              QStringLiteral("10"));
    // One entry for two attempts: the failed insert must not be logged as a change. The name is
    // flow, object and outlet number.
    EXPECT_EQ(Bed.LoggedChanges().count(QStringLiteral("new dialogueFlow 1.16.4")), 1)
        << Bed.LoggedChanges().join(", ").toStdString();
}
