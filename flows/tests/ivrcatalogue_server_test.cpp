// The IVR database of the test server: every call alone and in each batch mode, and the usage lists of
// call flows that other editors ask before they give up an entrance, task type or contact-data key.
#include "callflowitems.h"
#include "flowtestbed_helper.h"

#include "base/exceptions.h"
#include "connection/batchcalls.h"

#include <gtest/gtest.h>

#include <QJsonArray>

namespace {

// One stored-procedure call. Params alternates names and values, Out declares the parameters the
// server hands back, and OkCodes are result codes passed along with the call.
struct TCallCase
{
    QString Name;
    QVariantList Params;
    QList<TDBParamDef> Out = {};
    QList<qint32> OkCodes = {};
};

// The order is part of the test, as the calls build on each other. Object 1.50 is inserted, given
// outlet 5, has that outlet changed and removed, and is then deleted itself; flow 3 is copied
// before flow 5 is deleted. The batch test also picks the timer insert by its position, index 9,
// so a call added before it moves that index.
QList<TCallCase> EveryCall()
{
    const TDBParamDef fault = DBParam::FaultMessage;
    // The two parameters that address an object. Calls with more parameters append theirs to this
    // list.
    auto key = [](int flow, int object) {
        return QVariantList{QStringLiteral("DialogFlowId"), flow, QStringLiteral("DialogObjectId"), object};
    };
    return {
        {"RQGetDialogFlows_4", {"DialogFlowTypeId", 0, "DialogFlowId", 0, "HiddenFlows", 0}, {fault}},
        {"RQGetDialogObjects_4", key(0, 0), {fault}},
        {"RQUpdDialogFlows_3",
         {"DialogFlowId", "4", "DialogFlowName", "Sales", "Description", "", "IsHidden", true},
         {fault}},
        {"RQInsDialogObjects",
         key(1, 50) + QVariantList{"DialogObjectName", "New", "Description", "", "DialogObjectTypeId", 4,
                                   "NextFlowId", 1, "NextObjectId", 2},
         {fault}},
        {"RQGetObjectOutlets_2", key(1, 50), {fault}},
        {"RQInsDialogOutlets",
         key(1, 50) + QVariantList{"DialogObjectOutletId", 5, "NextFlowId", 0, "NextObjectId", 0},
         {fault}},
        {"RQUpdDialogOutlets",
         key(1, 50) + QVariantList{"DialogObjectOutletType", "Next", "DialogObjectOutletId", 5, "NextFlowId",
                                   1, "NextObjectId", 3},
         {fault}},
        {"RQGetDialogObjectReferences", key(1, 3), {fault}},
        {"RQGetCronJobs_2", key(1, 9), {fault}},
        {"RQInsCronJobs_2",
         {"Year",         "",  "Month",          "1-12", "Day",         "1-31", "Weekday", "",
          "Hour",         "8", "Minute",         "0",    "ActionType",  3,      "Action",  1,
          "DialogFlowId", 1,   "DialogObjectId", 9,      "ObjectSubId", 1},
         {fault, {"CronJobId", "INT"}}},
        {"RQUpdCronJobs_2",
         {"CronJobId", 1, "Year", "", "Month", "1-12", "Day", "", "Weekday", "1-5", "Hour", "9", "Minute",
          "0", "Action", 1},
         {fault}},
        {"RQDelCronJobs_2", {"CronJobId", 2}, {fault}, {140311}},
        {"RQDelDialogOutlets", key(1, 50) + QVariantList{"DialogObjectOutletId", 5}, {fault}, {140016}},
        {"RQDelDialogObjects", key(1, 50), {fault}},
        {"RQCreateDialogFlow_2",
         {"DialogFlowId", 3, "DialogFlowName", "Copy", "Description", "", "IsHidden", false,
          "KeepParameterReferences", 1, "KeepPhrases", 1, "KeepExternalGoToSub", 0, "KeepTimeControl", 1,
          "KeepStrategies", 0},
         {fault, {"NewDialogFlowId", "INT"}}},
        {"RQDelDialogFlows_2", {"DialogFlowId", "5"}, {fault}},
        {"RQGetCallFlowEntrances_2", {"EntranceDesc", ""}, {fault}},
        {"RQGetCallFlowErrands_3", {"ErrandId", ""}, {fault}},
        {"RQGetCallFlowUdata_2", {"UdataKey", ""}, {fault}},
    };
}

// What the calls leave on the server.
QString ServerState(TFlowServer &Server)
{
    // One text of counts for flows, objects, outlets and timers, then the name of flow 4.
    // "5/29/59/6/Sales" thus means 5 flows, 29 objects, 59 outlets, 6 timers and a successful
    // renaming. The counts catch lost or doubled rows, not changed contents.
    return Server
        .Column(QStringLiteral(
            "SELECT (SELECT COUNT(*) FROM dialog_flow) || '/' || (SELECT COUNT(*) FROM "
            "dialog_object) || '/' || (SELECT COUNT(*) FROM object_outlet) || '/' || (SELECT "
            "COUNT(*) FROM cron_job) || '/' || (SELECT dialog_flow_name FROM dialog_flow WHERE "
            "dialog_flow_id = 4)"))
        .join(QString());
}

} // namespace

// Sends the same list four times, once call by call and once in each batch mode, and compares what
// is left in the database. Equal states show that the way of sending does not alter the effect.
TEST(IvrCatalogue, EveryCallWorksAloneAndInEachBatchMode)
{
    QStringList states;
    {
        // The block ends this server before the next one is made. Each server installs itself as
        // the global connection and clears it when destroyed, so overlapping ones would take the
        // connection from each other.
        TFlowServer server;
        ASSERT_TRUE(server.Ready()) << server.Error().toStdString();
        for (const TCallCase &c : EveryCall()) {
            TJSONHandle reply;
            const int code = server.Connection().CallSP(
                c.Name, c.Params, QString(), BatchCallOptionOwnFailure, c.OkCodes, reply, {}, c.Out);
            EXPECT_EQ(code, 0) << c.Name.toStdString() << ' '
                               << TVQConnection::GetFaultMessage(reply).toStdString();
        }
        states << ServerState(server);
    }
    for (TBatchMode mode : {bmBatch, bmBundle, bmTransaction}) {
        // A fresh database for each mode, because the calls change rows: a second run would meet
        // the flow already deleted and the timer already gone.
        TFlowServer server;
        ASSERT_TRUE(server.Ready());
        TBatchCallList batch;
        for (const TCallCase &c : EveryCall())
            batch.AddCall(c.Name, c.Params, QString(), 0, nullptr, nullptr, c.OkCodes, c.Out);
        EXPECT_EQ(batch.ExecuteOn(server.Connection(), mode, false), 0) << BatchModeText(mode).toStdString();
        // Checked for each call besides the result of the whole batch, so a failure names the
        // procedure and the mode.
        for (int i = 0; i < batch.Count(); ++i)
            EXPECT_TRUE(batch.Call(i)->Succeeded())
                << batch.Call(i)->Name().toStdString() << ' ' << BatchModeText(mode).toStdString();
        qint64 cronId = 0;
        // Call 9 is RQInsCronJobs_2, counted from 0. Its new timer id must come back through the
        // batch as an out parameter, just as from a single call.
        EXPECT_TRUE(batch.Call(9)->GetOutParamInt(QStringLiteral("CronJobId"), cronId));
        EXPECT_GT(cronId, 3);
        states << ServerState(server);
    }
    // The same calls leave the same state, whichever way they were sent: the copy of the template with its
    // objects and outlets, the hidden flow gone with its rows, the new object gone, one timer more and one
    // less.
    EXPECT_EQ(states, QStringList(4, QStringLiteral("5/29/59/6/Sales")))
        << states.join(QLatin1Char(' ')).toStdString();
}

// DialogFlowId is sent as the number 4, where the working call in EveryCall sends the text "4".
// The call must fail, not be converted silently.
TEST(IvrCatalogue, AParameterOfTheWrongKindIsRefused)
{
    TFlowServer server;
    ASSERT_TRUE(server.Ready());
    TJSONHandle reply;
    EXPECT_NE(server.Connection().CallSP(QStringLiteral("RQUpdDialogFlows_3"),
                                         {QStringLiteral("DialogFlowId"), 4, QStringLiteral("DialogFlowName"),
                                          QStringLiteral("x"), QStringLiteral("Description"), QString(),
                                          QStringLiteral("IsHidden"), 0},
                                         QString(), BatchCallOptionOwnFailure, {}, reply),
              0);
    // The host notes the call as malformed, naming the parameter.
    const QList<TSpMalformedCall> malformed = server.Host().MalformedCalls();
    // Stops the test here if the list is empty, since first() needs an entry.
    ASSERT_EQ(malformed.size(), 1);
    EXPECT_EQ(malformed.first().Parameter, QStringLiteral("DialogFlowId"));
    // The entry was provoked on purpose, so it is taken off the host's list before the server
    // goes.
    server.Host().ClearMalformedCalls();
}

class UsageListTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Bed.Ready()) << Bed.Server.Error().toStdString(); }
    TFlowTestBed Bed;
};

// Needs no server, as the rows are handed to the list directly. A row joins the entry before it
// when the errand id is the same; otherwise it opens a new one. Ids 5, 5, 7 give two entries, but
// 5, 7, 5 give three, with 5 appearing twice. One entry for each task therefore depends on rows
// that arrive sorted by id.
TEST(UsageLists, TaskRowsGroupOnlyWhereTheyFollowEachOther)
{
    struct Case
    {
        QList<int> Ids;
        QStringList Entries; // id: entrance descriptions
    };
    const QList<Case> cases = {
        {{5, 5, 7}, {"5: A,B", "7: C"}},
        {{5, 7, 5}, {"5: A", "7: B", "5: C"}},
        {{}, {}},
    };
    for (const Case &c : cases) {
        QJsonArray rows;
        // Row i gets letter i as its entrance, so the expected texts show which row went where. A
        // case can have at most three rows.
        const QString names = QStringLiteral("ABC");
        for (int i = 0; i < c.Ids.size(); ++i)
            rows.append(QJsonArray{c.Ids[i], QString(names[i])});
        const TCallFlowTaskList list(TRowSet(true, QJsonArray{"errand_id", "entrance_desc"}, rows));
        QStringList entries;
        for (int i = 0; i < list.Count(); ++i)
            entries << list.Strings(i) + QStringLiteral(": ") + list.Objects(i)->join(QLatin1Char(','));
        EXPECT_EQ(entries, c.Entries);
    }
}

TEST_F(UsageListTest, TheListsHoldWhatTheFlowsUse)
{
    const TCallFlowEntranceNameList entrances;
    EXPECT_EQ(entrances.Texts(), QStringList({"Sales entrance", "Support entrance"}));
    // Entrances are plain texts with nothing attached, whereas each task below carries the list of
    // entrances that use it.
    EXPECT_EQ(entrances.Objects(0), nullptr);
    const TCallFlowTaskList tasks;
    // Stops the test on a wrong count, because the lines below index both entries and dereference
    // their lists.
    ASSERT_EQ(tasks.Count(), 2);
    EXPECT_EQ(tasks.Strings(0), QStringLiteral("5"));
    EXPECT_EQ(*tasks.Objects(0), QStringList({"Sales entrance", "Web entrance"}));
    EXPECT_EQ(tasks.Strings(1), QStringLiteral("7"));
    EXPECT_EQ(*tasks.Objects(1), QStringList({"Support entrance"}));
    const TCallFlowUdataList keys;
    EXPECT_EQ(keys.Texts(), QStringList({"customer_no", "language"}));
}

// Each class is asked about an item in use, one not in use, and the unused one again while its
// procedure fails. The last answer must be true: editors ask before they give up an item, so an
// unanswered question must not let them remove one that a flow may need.
TEST_F(UsageListTest, IsUsedInFlowAsksForOneItemAndAFailedQuestionCountsAsUsed)
{
    struct Case
    {
        std::function<bool(const QString &)> IsUsed;
        QString Procedure, Used, Unused;
    };
    const QList<Case> cases = {
        {TCallFlowEntranceNameList::IsUsedInFlow, TCallFlowEntranceNameList::ProcName(), "Support entrance",
         "Lobby"},
        {TCallFlowTaskList::IsUsedInFlow, TCallFlowTaskList::ProcName(), "7", "8"},
        {TCallFlowUdataList::IsUsedInFlow, TCallFlowUdataList::ProcName(), "language", "zip"},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(c.IsUsed(c.Used)) << c.Procedure.toStdString();
        EXPECT_FALSE(c.IsUsed(c.Unused)) << c.Procedure.toStdString();
        // Injected after the two plain questions, so those get real answers. The fault is bound to
        // this case's procedure name.
        Bed.Server.Host().InjectFault(c.Procedure, {-3, false, QStringLiteral("Busy"), 0, 1});
        EXPECT_TRUE(c.IsUsed(c.Unused)) << c.Procedure.toStdString();
    }
}

// Unlike IsUsedInFlow, a constructor has no cautious answer to fall back on. An empty list would
// look like "nothing is used", so it throws instead, for the negative code -3 as well as for
// 140001.
TEST_F(UsageListTest, AListWhoseQuestionFailsIsNotMade)
{
    Bed.Server.Host().InjectFault(TCallFlowEntranceNameList::ProcName(),
                                  {-3, false, QStringLiteral("Busy"), 0, 1});
    EXPECT_THROW(TCallFlowEntranceNameList(), ERQDatabaseException);
    Bed.Server.Host().InjectFault(TCallFlowTaskList::ProcName(),
                                  {140001, false, QStringLiteral("Busy"), 0, 1});
    // Written out instead of EXPECT_THROW, because the code and the message of the exception are
    // examined too. They must be the ones the server gave. ADD_FAILURE is reached only if the
    // constructor returns.
    try {
        TCallFlowTaskList tasks;
        ADD_FAILURE() << "made a list";
    } catch (const ERQDatabaseException &e) {
        EXPECT_EQ(e.ErrorCode(), 140001);
        EXPECT_EQ(e.Message(), QStringLiteral("Busy"));
    }
    // With no connection at all there is nobody to ask, and both rules still hold: the list
    // throws, and the single question answers "used" even for "zip", which no flow uses.
    SetVQConnection(nullptr);
    EXPECT_THROW(TCallFlowUdataList(), ERQDatabaseException);
    EXPECT_TRUE(TCallFlowUdataList::IsUsedInFlow(QStringLiteral("zip")));
}
