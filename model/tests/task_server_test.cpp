// Task types against the test server: the REST batches of the task types
// and the application-server road of their sub-area connections.
#include "base/exceptions.h"
#include "model/orgarea.h"
#include "model/task.h"
#include "modeltestbed_helper.h"

#include <gtest/gtest.h>

namespace {

// One row of the name-rule table. Label doubles as the suffix of the generated test name, so
// within the table it has to be unique, non-empty and made of letters, digits and underscores, as
// googletest demands.
struct TTaskKeyCase
{
    const char *Label;
    QString Text;
    bool Key; // the key rule, else the description rule
    bool Valid;
};

class TaskNameRule : public ::testing::TestWithParam<TTaskKeyCase>
{
};

// Both validators fill the same error object, and its message is used solely in the failure
// output, so this test pins which names pass and not how a refusal is worded.
TEST_P(TaskNameRule, KeysAndDescriptions)
{
    const TTaskKeyCase &c = GetParam();
    TSyntaxErrorInfo err;
    const bool ok = c.Key ? TTask::ValidDBName(c.Text, err) : TTask::ValidGuiName(c.Text, err);
    EXPECT_EQ(ok, c.Valid) << c.Label << ": " << err.Msg.toStdString();
}

// The rows sit on both sides of each limit: a key passes with 3 characters and fails with 4, a
// description passes with 16 and fails with 17. Spaces are judged unevenly in a description: one
// in front is refused, one at the end is accepted.
INSTANTIATE_TEST_SUITE_P(
    Names, TaskNameRule,
    ::testing::Values(TTaskKeyCase{"key_of_3", QStringLiteral("A_9"), true, true},
                      TTaskKeyCase{"key_of_4", QStringLiteral("ABCD"), true, false},
                      TTaskKeyCase{"key_with_hyphen", QStringLiteral("A-1"), true, false},
                      TTaskKeyCase{"empty_key", QString(), true, false},
                      TTaskKeyCase{"desc_of_16", QString(16, u'x'), false, true},
                      TTaskKeyCase{"desc_of_17", QString(17, u'x'), false, false},
                      TTaskKeyCase{"desc_leading_space", QStringLiteral(" Order"), false, false},
                      TTaskKeyCase{"desc_trailing_space", QStringLiteral("Order "), false, true}),
    [](const auto &info) { return std::string(info.param.Label); });

// Checks the error details that the table above leaves out. Two spaces stand before the word, and
// Count is 2, so the error covers the whole run of spaces and not just the first one.
TEST(TaskNameRule, LeadingSpacesOfADescription)
{
    TSyntaxErrorInfo err;
    EXPECT_FALSE(TTask::ValidGuiName(QStringLiteral("  Order"), err));
    EXPECT_EQ(err.Msg, "Initial spaces are not allowed");
    EXPECT_EQ(err.Index, 1);
    EXPECT_EQ(err.Count, 2);
}

// Each test gets a fresh server, session and area. Scope takes Session by reference and is
// declared after it, so it is destroyed first; keep that order when adding members.
class TaskServer : public ::testing::Test
{
protected:
    // A failed ASSERT in here makes googletest skip the test body, but TearDown still runs,
    // possibly with North and Tasks unset.
    void SetUp() override
    {
        ASSERT_TRUE(Server.Ready()) << Server.Error().toStdString();
        QString error;
        ASSERT_TRUE(Server.Host().LoadCatalogue(ModelCataloguePath(QStringLiteral("entrances.json")), &error))
            << error.toStdString();
        // Error messages are swallowed, since the tests judge a refused call by object states,
        // server rows and exceptions.
        SetRestErrorBox([](const QString &) {});
        Server.Attach(Session);
        // The area and its sub-areas are built by hand and not read from the server. Their names
        // have to match the sub-area names in the catalogue, because loaded task types are
        // expected to link to them.
        North = std::make_unique<TOrgArea>(QStringLiteral("nor"), QStringLiteral("North"), false);
        for (const QString &s : {QStringLiteral("north_team1"), QStringLiteral("north_team2")})
            North->AddSubArea(new TSubArea(s, North.get(), s, false));
        // Marked saved so that the hand-made objects do not count as pending changes.
        North->SubAreas().SetAllSaved();
        North->SetSaved();
    }
    void TearDown() override
    {
        SetRestErrorBox({});
        // Task types and sub-areas refer to each other, so the list goes while the area and its
        // sub-areas still exist.
        Tasks.reset();
        North.reset();
    }
    // The index follows the order of adding in SetUp: 0 is north_team1, 1 is north_team2.
    TSubArea *Team(int i) { return North->GetSubArea(i); }
    QStringList Rows(const QString &Sql) { return Server.Column(Sql); }
    int Calls(const QString &Name) { return Server.Host().CallCount(Name); }
    // Gives nullptr for an unknown key; a caller that uses the result directly relies on the
    // catalogue holding that key.
    TTask *Find(const QString &Key)
    {
        for (int i = 0; i < Tasks->Count(); ++i)
            if (Tasks->GetItem(i)->DBName() == Key)
                return Tasks->GetItem(i);
        return nullptr;
    }
    // Sorted, so that comparisons do not depend on the order in which sub-areas were linked.
    static QStringList Names(const QList<TRQObject *> &List)
    {
        QStringList names;
        for (TRQObject *o : List)
            names << o->DBName();
        names.sort();
        return names;
    }
    // Not part of SetUp, because one test reads the list for a different area.
    void Load()
    {
        Tasks = std::make_unique<TTaskList>();
        Tasks->LoadFromDB(North.get());
    }

    TModelServer Server;
    TFakeSession Session;
    TSessionScope Scope{Session};
    std::unique_ptr<TOrgArea> North;
    std::unique_ptr<TTaskList> Tasks;
};

TEST_F(TaskServer, TaskTypesAreReadWithStorageDaysAndSubAreas)
{
    Load();
    ASSERT_EQ(Tasks->Count(), 2);
    TTask *order = Find(QStringLiteral("5"));
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->GuiName(), "Order");
    EXPECT_EQ(order->DataStorageDays(), 30);
    EXPECT_EQ(order->MediaStorageDays(), 10);
    // The Loaded values hold what the server is known to have, next to the current values that can
    // be edited. Right after reading, both agree.
    EXPECT_EQ(order->LoadedDataStorageDays(), 30);
    EXPECT_EQ(Names(order->SubAreas()), QStringList({"north_team1", "north_team2"}));
    EXPECT_EQ(Names(order->LoadedSubAreas()), QStringList({"north_team1", "north_team2"}));
    EXPECT_EQ(Names(Find(QStringLiteral("7"))->SubAreas()), QStringList({"north_team1"}));
    EXPECT_TRUE(order->IsSaved());
    EXPECT_EQ(order->TaskList(), Tasks.get());

    Tasks->LinkSubAreas();
    EXPECT_TRUE(order->IsSaved()) << "linking right after loading changes nothing";
    // Setting an equal value must not mark the object changed, or the next save would send
    // needless calls.
    order->SetSubAreas(order->SubAreas());
    EXPECT_TRUE(order->IsSaved()) << "the same sub-areas change nothing";
}

// The failure does not surface as an exception: the list ends up empty, yet it remembers the area
// it was asked for.
TEST_F(TaskServer, AFailedErrandReadLeavesTheListEmpty)
{
    TOrgArea nowhere(QStringLiteral("nowhere"), QStringLiteral("Nowhere"), false);
    Tasks = std::make_unique<TTaskList>();
    Tasks->LoadFromDB(&nowhere);
    EXPECT_EQ(Tasks->Count(), 0);
    EXPECT_EQ(Tasks->OrgArea(), &nowhere);
}

// Follows one task type through its life: add, a repeated save, change and delete. Each stage
// builds on the rows left by the one before.
TEST_F(TaskServer, AnAddWithTwoSubAreasAndASecondApplySendsNothing)
{
    Load();
    auto *task = new TTask(QStringLiteral("N1"), QStringLiteral("Night order"), North.get(), Tasks.get(), 60,
                           20, true);
    Tasks->Add(task);
    task->SetSubAreas({Team(0), Team(1)});
    // SetSubAreas updates both sides at once, so the sub-area lists the task type before anything
    // is saved.
    EXPECT_TRUE(Team(0)->Objects(otTask).Contains(task));
    Tasks->SaveAll2DB();
    EXPECT_TRUE(task->IsSaved());
    EXPECT_EQ(Rows("SELECT errand_desc || ':' || vdr_data_storage_days || ':' || vdr_media_storage_days FROM "
                   "errand WHERE errand_id = 'N1'"),
              QStringList{"Night order:60:20"});
    EXPECT_EQ(
        Rows("SELECT subarea_name FROM subarea_object WHERE object_class_name = 'errand' AND object_name "
             "= 'N1' ORDER BY subarea_name"),
        QStringList({"north_team1", "north_team2"}));
    EXPECT_EQ(Names(task->LoadedSubAreas()), QStringList({"north_team1", "north_team2"}));

    // The counters are taken after the first save, as they already include its calls; the second
    // save must leave all three where they are.
    const int adds = Calls(QStringLiteral("ErrandAdd")), changes = Calls(QStringLiteral("ErrandChange")),
              connects = Calls(QStringLiteral("ASubAreaObjectConnect"));
    Tasks->SaveAll2DB();
    EXPECT_EQ(Calls(QStringLiteral("ErrandAdd")), adds);
    EXPECT_EQ(Calls(QStringLiteral("ErrandChange")), changes);
    EXPECT_EQ(Calls(QStringLiteral("ASubAreaObjectConnect")), connects) << "the second apply sends nothing";

    task->SetMediaStorageDays(45);
    // Team 0 is dropped and team 1 stays, so this save has to remove one connection and keep the
    // other.
    task->SetSubAreas({Team(1)});
    EXPECT_FALSE(Team(0)->Objects(otTask).Contains(task));
    Tasks->SaveAll2DB();
    EXPECT_EQ(task->LoadedMediaStorageDays(), 45);
    EXPECT_EQ(
        Rows("SELECT subarea_name FROM subarea_object WHERE object_class_name = 'errand' AND object_name "
             "= 'N1'"),
        QStringList{"north_team2"});

    // SetDeleted just marks the object; the row goes with the next save. Afterwards the test looks
    // at the table alone and no longer touches the task pointer.
    task->SetDeleted();
    Tasks->SaveAll2DB();
    EXPECT_TRUE(Rows("SELECT errand_id FROM errand WHERE errand_id = 'N1'").isEmpty());
}

// Shows that one failing connection does not stop the rest of the batch: the error is kept back
// until the other task types are done, then raised.
TEST_F(TaskServer, ARefusedConnectInOneCompletionLeavesTheOthersSavedAndIsRaisedAfterTheBatch)
{
    Load();
    auto *first =
        new TTask(QStringLiteral("F1"), QStringLiteral("First"), North.get(), Tasks.get(), 1, 1, true);
    auto *second =
        new TTask(QStringLiteral("F2"), QStringLiteral("Second"), North.get(), Tasks.get(), 2, 2, true);
    Tasks->Add(first);
    Tasks->Add(second);
    first->SetSubAreas({Team(0)});
    second->SetSubAreas({Team(1)});
    TSpFault refuse;
    refuse.ResultCode = 7;
    refuse.FaultMessage = QStringLiteral("Refused by the test");
    // The fault hits a single call, the connection of the first task type; the connection of the
    // second one goes through.
    refuse.Times = 1;
    Server.Host().InjectFault(QStringLiteral("ASubAreaObjectConnect"), refuse);
    try {
        Tasks->SaveAll2DB();
        FAIL() << "the refused connect must be raised after the batch";
    } catch (const ERQException &e) {
        // The message names the culprit as description and key, here "First (F1)".
        EXPECT_NE(e.Message().indexOf(QStringLiteral("First (F1)")), -1) << e.Message().toStdString();
    }
    Server.Host().ClearFaults();
    EXPECT_TRUE(second->IsSaved());
    EXPECT_EQ(
        Rows("SELECT subarea_name FROM subarea_object WHERE object_class_name = 'errand' AND object_name "
             "= 'F2'"),
        QStringList{"north_team2"});
    EXPECT_FALSE(first->IsNew()) << "its own call succeeded";
    // The task type itself exists on the server, so it is no longer new, but its missing
    // connection keeps it marked as changed. That mark is what lets the next save repeat the
    // connection.
    EXPECT_TRUE(first->IsChildChanged());
    EXPECT_TRUE(Rows("SELECT subarea_name FROM subarea_object WHERE object_name = 'F1'").isEmpty());

    Tasks->SaveAll2DB();
    EXPECT_TRUE(first->IsSaved());
    EXPECT_EQ(
        Rows("SELECT subarea_name FROM subarea_object WHERE object_class_name = 'errand' AND object_name "
             "= 'F1'"),
        QStringList{"north_team1"});
}

} // namespace
