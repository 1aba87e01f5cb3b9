// The administration log: entries written through the gateway and read back, the operation of an
// object's status, the transaction queue, and failed entries.
#include "logcapture_helper.h"

#include "adminlog.h"
#include "batchcalls.h"
#include "vqconnection.h"

#include "base/exceptions.h"
#include "gatewaytestbed.h"

#include <gtest/gtest.h>

namespace {

// An administered object with fixed log class and category, so the tests can predict the entry
// written for it. The names come from the constructor, and the area, if given, becomes the entry's
// organisation area.
class TLoggedThing : public TRQObject
{
public:
    TLoggedThing(const QString &dbName, const QString &guiName, TRQObject *area = nullptr)
        : TRQObject(QString(), dbName, area, guiName)
    {
    }
    QString GetCategory() const override { return QStringLiteral("Users"); }
    QString GetLogClassName() const override { return QStringLiteral("TAgent"); }
    QString GetLogName() const override { return DBName(); }
    QString GetLogGuiDescription() const override { return GuiName(); }
    // Sets any combination of states directly, including ones that the normal setters might not
    // produce.
    void Force(TStatus status) { SetState(status); }
};

TEST(AdminLog, OperationOfStatus)
{
    // No state, an own change and a changed child all log as "modify". New together with deleted
    // gives "new", so the new state takes precedence.
    struct Case
    {
        TStatus Status;
        const char *Operation;
    } cases[] = {
        {TStatus(), "modify"}, {ssSelfChanged, "modify"}, {ssChildChanged, "modify"}, {ssNew, "new"},
        {ssDeleted, "delete"}, {ssRemoved, "delete"},     {ssNew | ssDeleted, "new"},
    };
    for (const Case &c : cases) {
        TLoggedThing thing("t", "T");
        thing.Force(c.Status);
        EXPECT_EQ(AdminLogOperationOf(thing), QString(c.Operation)) << int(c.Status);
    }
    // These numbers are the operation codes a caller passes to LogAdminOperation, where 2 stands
    // for "delete".
    EXPECT_EQ(AdminLogOperationText(0), QStringLiteral("new"));
    EXPECT_EQ(AdminLogOperationText(1), QStringLiteral("modify"));
    EXPECT_EQ(AdminLogOperationText(2), QStringLiteral("delete"));
}

// Gives each test a fresh server and log table. Log is declared first and so destroyed last, which
// lets it capture what the other members write while they go.
class AdminLogGateway : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Bed = std::make_unique<TGatewayTestBed>();
        ASSERT_TRUE(Bed->IsListening());
        // A fixed clock makes the entries' time, 20240517 09:30:00, and the date filters
        // predictable.
        Bed->Host().SetClock([] { return QDateTime(QDate(2024, 5, 17), QTime(9, 30)); });
        Conn = Bed->Connect();
        // The work place belongs to the connection's queue, not to the writer, and goes into the
        // entries sent through it.
        Conn->AdminLogQueue().SetWorkPlaceId("WS-7");
        SetVQConnection(Conn.get());
    }
    void TearDown() override
    {
        // The connection goes before the server it talks to.
        Conn.reset();
        Bed.reset();
    }
    int LogRows()
    {
        // Asks the host directly, so counting rows does not raise the gateway's request count. An
        // empty result reads as 0.
        return int(Bed->Host().Query("SELECT COUNT(*) FROM admin_log").value(0).value(0).toInt());
    }

    TLogCapture Log;
    std::unique_ptr<TGatewayTestBed> Bed;
    std::unique_ptr<TVQConnection> Conn;
    TRQObject Sales{QString(), QStringLiteral("Sales")};
};

TEST_F(AdminLogGateway, WrittenAndReadBack)
{
    // Without an argument the writer uses the global connection set in SetUp.
    TAdminLogWriter writer;
    TLoggedThing bo("bo", "Bo Agent", &Sales);
    bo.SetChanged();
    writer.LogObjectChange(&bo);
    EXPECT_EQ(Bed->Gateway().RequestCount(), 1); // sent at once
    // Compared as a whole, so names, order and types are fixed: required_ticket goes out as the
    // number 0, and a single entry still travels in a call list.
    EXPECT_EQ(Bed->Gateway().LastRequest().Body,
              QByteArray(
                  "{\"spCallList\":[{\"spName\":\"AdminLogAdd2\",\"inParams\":{\"orgarea_name\":\"Sales\","
                  "\"object_class_name\":\"TAgent\",\"object_category\":\"Users\",\"operation\":\"modify\","
                  "\"object_gui_description\":\"Bo Agent\",\"object_name\":\"bo\",\"work_place_id\":\"WS-7\","
                  "\"required_ticket\":0}}],\"resultFormat\":\"flatList\"}"));

    TLoggedThing sys("sysparam", "System parameter");
    // This object has no area, so its entry is written with an empty organisation area, checked
    // further down.
    sys.SetNew();
    writer.LogObjectChangeTicket(&sys, true);
    // The explicit operation and category override the object: bo is marked as changed and belongs
    // to "Users", but the entry says "delete" and "Special".
    writer.LogAdminOperation(&bo, 2, QStringLiteral("Special"));
    EXPECT_EQ(LogRows(), 3);

    TLogList list(Conn.get());
    EXPECT_EQ(list.OpList().Items(), QStringList({"new", "modify", "delete"}));
    // Remembered to see whether loading adds classes: one already known must not, an unknown one
    // adds itself.
    const int classes = list.ClassList().Count();
    // Null objects and empty strings are sent as empty parameters, and an empty filter restricts
    // nothing.
    list.Load(nullptr, nullptr, QString(), QString(), QString());
    EXPECT_TRUE(
        Bed->Gateway().LastRequest().Body.startsWith("{\"inParams\":{\"orgarea_name\":\"\",\"start_date\":"
                                                     "\"\",\"stop_date\":\"\",\"object_class_name\":\"\","
                                                     "\"operation_list\":\"\"}"));
    ASSERT_EQ(list.Count(), 3);
    // The three rows have different operations, so the operation serves as key and the checks do
    // not rest on the order of rows with equal times.
    QMap<QString, TLogItem *> byOp;
    for (TRQObject *o : list) {
        auto *item = static_cast<TLogItem *>(o);
        byOp.insert(item->Operation, item);
        EXPECT_EQ(item->AgentName, QStringLiteral("admin"));
        EXPECT_EQ(item->WorkPlaceId, QStringLiteral("WS-7"));
        EXPECT_EQ(item->Value(), QStringLiteral("20240517 09:30:00"));
        EXPECT_TRUE(item->IsSaved());
        ASSERT_NE(item->LogClass, nullptr);
        EXPECT_EQ(item->LogClass->GuiName(), QStringLiteral("User account"));
    }
    ASSERT_EQ(byOp.size(), 3);
    EXPECT_EQ(byOp["modify"]->DBName(), QStringLiteral("bo"));
    EXPECT_EQ(byOp["modify"]->GuiName(), QStringLiteral("Bo Agent"));
    EXPECT_EQ(byOp["modify"]->OrgAreaName, QStringLiteral("Sales"));
    EXPECT_EQ(byOp["modify"]->ObjectCategory, QStringLiteral("Users"));
    EXPECT_FALSE(byOp["modify"]->RequiredTicket);
    EXPECT_EQ(byOp["new"]->OrgAreaName, QString());
    EXPECT_TRUE(byOp["new"]->RequiredTicket);
    EXPECT_EQ(byOp["delete"]->ObjectCategory, QStringLiteral("Special"));
    EXPECT_EQ(list.ClassList().Count(), classes);

    // Filters, and a class the class list does not know yet.
    Bed->Host().Exec(
        "INSERT INTO admin_log (change_time, agent_name, object_class_name, operation, required_ticket) "
        "VALUES ('20240518 10:00:00', 'agent1', 'TMystery', 'new', 7)");
    TRQObject agentClass(QString(), "TAgent");
    // Finds the "modify" and "delete" entries of bo. The "new" entry has no area, and the row
    // added above lies a day later. The same day as start and stop still includes 09:30, so both
    // ends count. Operations are joined with "~".
    list.Load(&Sales, &agentClass, "20240517", "20240517", "modify~delete");
    EXPECT_TRUE(Bed->Gateway().LastRequest().Body.contains("\"orgarea_name\":\"Sales\""));
    ASSERT_EQ(list.Count(), 2);
    // With a start date alone the range is open upwards, and the entries of the 17th drop out.
    list.Load(nullptr, nullptr, "20240518", QString(), QString());
    ASSERT_EQ(list.Count(), 1);
    auto *mystery = static_cast<TLogItem *>(list[0]);
    EXPECT_FALSE(mystery->RequiredTicket); // only the number 1 is true
    ASSERT_NE(mystery->LogClass, nullptr);
    EXPECT_EQ(mystery->LogClass->DBName(), QStringLiteral("TMystery"));
    // The unknown class was added to the list under its own name, and once.
    EXPECT_EQ(list.ClassList().Count(), classes + 1);
}

TEST_F(AdminLogGateway, TransactionQueue)
{
    TAdminLogWriter writer(Conn.get());
    TAdminLogQueue &queue = Conn->AdminLogQueue();
    TLoggedThing a("a", "A"), b("b", "B");

    queue.BeginTransaction();
    writer.LogObjectChange(&a);
    // Transactions nest by counting levels. The inner commit goes from 2 to 1 and sends nothing,
    // so both entries are still queued.
    queue.BeginTransaction();
    writer.LogObjectChange(&b);
    queue.CommitTransaction();
    EXPECT_EQ(queue.Count(), 2);
    EXPECT_EQ(Bed->Gateway().RequestCount(), 0);
    queue.CommitTransaction(); // the outermost commit sends the queue in one request
    EXPECT_EQ(queue.Count(), 0);
    ASSERT_EQ(Bed->Gateway().RequestCount(), 1);
    // Two entries travel as two calls of the procedure inside one request.
    EXPECT_EQ(Bed->Gateway().LastRequest().Procedures, QStringList({"AdminLogAdd2", "AdminLogAdd2"}));
    EXPECT_EQ(LogRows(), 2);

    // Entries of a rolled-back transaction never reach the log.
    queue.BeginTransaction();
    queue.BeginTransaction();
    writer.LogObjectChange(&a);
    // A single rollback ends both open levels and not just the inner one, so the level is 0 and
    // the queue empty.
    queue.RollbackTransaction();
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(queue.TransactionLevel(), 0);
    queue.CommitTransaction(); // nothing open: nothing happens
    EXPECT_EQ(Bed->Gateway().RequestCount(), 1);
    EXPECT_EQ(LogRows(), 2);

    // After the rollback entries go at once again.
    writer.LogObjectChange(&b);
    EXPECT_EQ(LogRows(), 3);
}

TEST_F(AdminLogGateway, FailedEntries)
{
    TAdminLogWriter writer;
    // The test server knows no such area and answers with error 3.
    TRQObject nowhere(QString(), "Nowhere");
    TLoggedThing lost("lost", "Lost", &nowhere);
    writer.LogObjectChange(&lost); // the server refuses the area: logged, not raised
    EXPECT_EQ(LogRows(), 0);
    // A refused entry is not kept for another try.
    EXPECT_EQ(Conn->AdminLogQueue().Count(), 0);
    EXPECT_TRUE(Log.Text().contains("Administration-log entry not written: error 3"));
    EXPECT_TRUE(Log.Text().contains("orgarea_name=Nowhere"));

    // A transport failure raises to the code that saved the change; the queue is empty all the same.
    Bed->Gateway().InjectReplyFault([] {
        // The function is called on the spot to build its value; the fault makes the gateway
        // answer with HTTP status 500.
        TReplyFault f;
        f.HttpStatus = 500;
        return f;
    }());
    TLoggedThing a("a", "A");
    // Inside the transaction the entries are only queued, so the failure shows at the commit and
    // not at the writer's calls.
    Conn->AdminLogQueue().BeginTransaction();
    writer.LogObjectChange(&a);
    writer.LogObjectChange(&a);
    EXPECT_THROW(Conn->AdminLogQueue().CommitTransaction(), ERQException);
    // If the entries stayed after the failure, the next commit would send them along with its own.
    EXPECT_EQ(Conn->AdminLogQueue().Count(), 0);
    EXPECT_EQ(LogRows(), 0);
}

TEST_F(AdminLogGateway, EntryInTheChangesBatch)
{
    TLoggedThing bo("bo", "Bo", &Sales);
    bo.SetDeleted();
    TBatchCallList batch;
    batch.AddCall("ParamSet", {"orgarea_name", "", "param_name", "Greeting", "param_value", "Hi"}, QString(),
                  0, nullptr, nullptr);
    // The entry joins the batch as one more call, and the returned index leads back to it. Its
    // owner is the object that was changed.
    const int index = batch.AddAdminLogCall(&bo, true);
    EXPECT_EQ(batch.Call(index)->OwnerObject(), &bo);
    // Bundled, the parameter change and its log entry share one request, in the order they were
    // added.
    EXPECT_EQ(batch.Execute(bmBundle, false), 0);
    EXPECT_EQ(Bed->Gateway().RequestCount(), 1);
    EXPECT_EQ(Bed->Gateway().LastRequest().Procedures, QStringList({"ParamSet", "AdminLogAdd2"}));
    const auto rows =
        Bed->Host().Query("SELECT operation, required_ticket, work_place_id, orgarea_name FROM admin_log");
    ASSERT_EQ(rows.size(), 1);
    // "delete" comes from the object's state, 1 from the ticket argument, WS-7 from the
    // connection's queue and Sales from the object's area.
    EXPECT_EQ(rows[0], QVariantList({"delete", 1, "WS-7", "Sales"}));
}

} // namespace
