// The session's application-server road: late-bound calls with the active
// user first and by-reference arguments, transactions that hold back the
// administration log until their commit, and the datasets of the
// administration module, against the test server's front end and gateway on
// one host.
#include "rights.h"

#include "appserver.h"
#include "gatewaytestbed.h"

#include "appsrvconn.h"
#include "vqconnection.h"

#include "base/exceptions.h"
#include "base/provider.h"
#include "base/rqobject.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

namespace {

// The environment variable wins. Without it the root is found from this source file: three steps
// up from connection/session/tests. A relative __FILE__ is resolved against the working directory,
// so a build that passes relative paths needs the variable.
QString CataloguePath(const QString &name)
{
    QString root = qEnvironmentVariable("QUOR_TEST_SOURCE_DIR");
    if (root.isEmpty())
        root = QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath("../../..");
    return root + "/testserver/catalogue/" + name;
}

// Wires a session to the test server by both roads. The members depend on each other in
// declaration order: Front works on Bed's host, and Rights is given a pointer to Conn. As C++
// destroys them in reverse, Bed goes last; keep that order when adding members.
class SessionRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp makes the framework skip the test body, while TearDown still
        // runs, possibly on a connection that was never made.
        ASSERT_TRUE(Bed.IsListening());
        QString error;
        for (const QString &name : {QStringLiteral("model.json"), QStringLiteral("groups.json")})
            ASSERT_TRUE(Bed.Host().LoadCatalogue(CataloguePath(name), &error)) << error.toStdString();
        Vq = Bed.Connect();
        // The global connection is a plain pointer; Vq stays the owner.
        SetVQConnection(Vq.get());
        Front.SetAccount(TestBedUser, "pw");
        // The front end has to be started before its port is asked for and connected to. The
        // account set above must match the name and password that RegisterSession sends.
        ASSERT_TRUE(Front.Start());
        Conn.ConnectToAppSrv("127.0.0.1", Front.Port(), "1.0");
        bool forced = false;
        ASSERT_TRUE(Conn.RegisterSession(TestBedUser, "pw", forced, true, QString(), QString(), QString(),
                                         TestBedCompany));
        Rights.SetActiveUser(TestBedUser);
        Rights.SetAppSrvConnection(&Conn);
    }
    // Members are destroyed after TearDown, so the disconnect still finds Front alive and the
    // global pointer is cleared before Vq deletes its object.
    void TearDown() override
    {
        Conn.Disconnect();
        SetVQConnection(nullptr);
    }
    // Counts result rows and does not read a value, hence the "SELECT 1 ..." queries: one row per
    // match.
    int Rows(const QString &sql) { return int(Bed.Host().Query(sql).size()); }
    // The arguments leave out the active user, which Rights puts in front. The description is
    // derived from the name, so "g_one" gets "g_one text", which the tests can look up.
    int AddGroup(const QString &name)
    {
        TAppSrvArgs args{TAppSrvArg(QStringLiteral("nor")), TAppSrvArg(name), TAppSrvArg(name + " text")};
        return Rights.AppServerInvoke("AGroupAdd", args);
    }

    TGatewayTestBed Bed;
    std::unique_ptr<TVQConnection> Vq;
    TAppServerFrontEnd Front{Bed.Host()};
    TAppSrvConn Conn;
    TSessionRights Rights;
};

TEST_F(SessionRoad, LateBoundCallsGoWithTheActiveUserFirst)
{
    EXPECT_EQ(AddGroup("g_one"), 0);
    EXPECT_EQ(Rows("SELECT 1 FROM grp_group WHERE group_name = 'g_one' AND gui_description = 'g_one text'"),
              1);
    EXPECT_EQ(AddGroup("g_one"), 4) << "the server's own code comes back, not raised";
    QVariantList plain{QStringLiteral("g_one"), QStringLiteral("renamed")};
    // The other entry point takes plain values with no by-reference marks, and the active user is
    // again left out by the caller.
    EXPECT_EQ(Rights.AppServerCall("AGroupChange", plain), 0);
    EXPECT_EQ(Rows("SELECT 1 FROM grp_group WHERE gui_description = 'renamed'"), 1);
}

TEST_F(SessionRoad, ByReferenceArgumentsReceiveTheServersValues)
{
    TAppSrvArgs args{TAppSrvArg(QStringLiteral("nor")), TAppSrvArg(QStringLiteral("Book")),
                     TAppSrvArg(QStringLiteral("user")),
                     TAppSrvArg::Ref(0), TAppSrvArg::Ref(0)};
    ASSERT_EQ(Rights.AppServerInvoke("APhonebookAdd2", args), 0);
    // The book just added has the highest numbers, so the maxima are the values the call should
    // have returned. An aggregate query gives one row even on an empty table.
    const QList<QVariantList> row =
        Bed.Host().Query("SELECT MAX(phonebook_id), MAX(folder_id) FROM appsrv_pb_folder");
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(args[3].Value.toInt(), row[0][0].toInt());
    EXPECT_EQ(args[4].Value.toInt(), row[0][1].toInt());
    // Needed beside the comparisons: with an empty table MAX is NULL, which reads as 0 and would
    // equal an argument nobody filled.
    EXPECT_GT(args[4].Value.toInt(), 0);
    EXPECT_EQ(args[1].Value.toString(), QStringLiteral("Book")) << "a value argument stays as it was";
}

TEST_F(SessionRoad, LogEntriesOfATransactionWaitForItsCommit)
{
    // Covers both object names, so the count of 1 after the second transaction shows that g_kept
    // stayed and g_gone never arrived.
    const QString logged = "SELECT 1 FROM admin_log WHERE object_name IN ('g_kept', 'g_gone')";
    TRQObject kept(QString(), "g_kept", nullptr, "Kept", true);
    Rights.BeginTransaction();
    ASSERT_EQ(AddGroup("g_kept"), 0);
    Rights.LogObjectChange(&kept, "Groups");
    EXPECT_EQ(Rows(logged), 0) << "held back until the commit";
    Rights.CommitTransaction();
    EXPECT_EQ(Rows(logged), 1);
    EXPECT_EQ(Rows("SELECT 1 FROM grp_group WHERE group_name = 'g_kept'"), 1);

    TRQObject gone(QString(), "g_gone", nullptr, "Gone", true);
    Rights.BeginTransaction();
    ASSERT_EQ(AddGroup("g_gone"), 0);
    Rights.LogObjectChange(&gone, "Groups");
    // One rollback has to undo two things: the group row on the server and the log entry still
    // waiting in the client.
    Rights.RollbackTransaction();
    EXPECT_EQ(Rows("SELECT 1 FROM grp_group WHERE group_name = 'g_gone'"), 0);
    EXPECT_EQ(Rows(logged), 1) << "the rolled-back entry is dropped";
    EXPECT_FALSE(Conn.InTransaction());
}

TEST_F(SessionRoad, DataSetsOfTheAdministrationModule)
{
    IProviderDataSet &ds = Rights.DataSet("cdsAgentGroupGet");
    // The parameters alternate name and value. An empty subarea_name is passed as an item of its
    // own, as dropping it would shift the pairs.
    OpenCds(ds, "Test", "GetAgentsInGroups", "agent_name",
            {"active_user", TestBedUser, "orgarea_name", QStringLiteral("nor"), "subarea_name", QString(),
             "area_filter", QStringLiteral("filterByOrg")});
    QStringList pairs;
    for (; !ds.Eof(); ds.Next())
        pairs << ds.FieldValue("agent_name").toString() + "/" + ds.FieldValue("group_name").toString();
    ds.Close();
    // One row per membership and not per agent: agent1 is in two groups and appears twice.
    EXPECT_EQ(pairs, QStringList({"admin/nsales", "agent1/nsales", "agent1/nservice"}));
    EXPECT_THROW(Rights.DataSet("cdsNoSuchThing"), ERQException);
}

TEST(SessionRoadUnconnected, CallsRaiseAndARollbackHasNothingToUndo)
{
    TSessionRights rights;
    TAppSrvConn unconnected;
    // The cast gives both list items the same type; a bare nullptr beside &unconnected would not
    // let the compiler deduce the list.
    for (TAppSrvConn *conn : {static_cast<TAppSrvConn *>(nullptr), &unconnected}) {
        SCOPED_TRACE(conn ? "unconnected" : "none");
        rights.SetAppSrvConnection(conn);
        QVariantList args;
        if (!conn) {
            ASSERT_EQ(AppSrvConn(), nullptr);
        }
        EXPECT_THROW(rights.AppServerCall("AGroupDel", args), ERQException);
        EXPECT_THROW(rights.BeginTransaction(), ERQException);
        EXPECT_THROW(rights.DataSet("cdsAgentGroupGet"), ERQException);
        // Unlike the calls above, a rollback without a connection stays silent, so cleanup code
        // can call it after a begin that raised.
        EXPECT_NO_THROW(rights.RollbackTransaction());
    }
}

} // namespace
