// The application-server connection's own logic over a scripted road: the
// transactions, the ping, the service-node connection on demand, log-in
// results, the provider datasets, the wire format.
#include "appsrv_helper.h"
#include "logcapture_helper.h"

#include "adminlog.h"
#include "appsrvconn.h"
#include "rsamd5.h"
#include "vqconnection.h"

#include "base/exceptions.h"
#include "base/provider.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

// A connection that is already connected to its admin road. Conn owns both roads through the
// unique pointers, so Admin and SN are plain views that are valid only while Conn lives. They and
// Timers must be declared before Conn, whose initializer uses them. The service-node road starts
// unconnected, and tests that need it open set its flag or a reconnect handler.
struct TConnFixture
{
    TFakeRoad *Admin = new TFakeRoad(AdminRDMName);
    TFakeRoad *SN = new TFakeRoad(ServiceNodeRDMName);
    std::shared_ptr<TManualTimers> Timers = std::make_shared<TManualTimers>();
    TAppSrvConn Conn{std::unique_ptr<IAppSrvRoad>(Admin), std::unique_ptr<IAppSrvRoad>(SN), Timers};

    TConnFixture()
    {
        // Must be scripted before the connect call below. Without a handler the road returns 0 and
        // leaves the out arguments untouched, so there would be no "ok" to read. The text in
        // argument 1 returns in the register test, as the part hashed after the password.
        Admin->Methods.insert(QStringLiteral("AConnect2"), [](TAppSrvArgs &a) {
            a[1].Value = QStringLiteral("n0nce");
            a[2].Value = QStringLiteral("ok");
            return 0;
        });
        Conn.ConnectToAppSrv(QStringLiteral("127.0.0.1"), 211, QStringLiteral("1.0"));
    }
};

// ---- Transactions ---------------------------------------------------------------------------------------

struct TTxCase
{
    const char *Steps; // B begin, C commit, R rollback
    int Begins, Commits, Rollbacks, Level;
};

class AppSrvTransactionTest : public testing::TestWithParam<TTxCase>
{
};

// Plays the steps on a fresh connection, then compares the calls the server saw with the level
// left at the end.
TEST_P(AppSrvTransactionTest, OnlyTheOutermostLevelReachesTheServer)
{
    const TTxCase c = GetParam();
    TConnFixture f;
    for (const char *s = c.Steps; *s; ++s) {
        if (*s == 'B')
            f.Conn.BeginTransaction();
        else if (*s == 'C')
            f.Conn.CommitTransaction();
        else if (*s == 'R')
            f.Conn.RollbackTransaction();
    }
    EXPECT_EQ(f.Admin->Count("ABeginTransaction"), c.Begins) << c.Steps;
    EXPECT_EQ(f.Admin->Count("ACommitTransaction"), c.Commits) << c.Steps;
    EXPECT_EQ(f.Admin->Count("ARollbackTransaction"), c.Rollbacks) << c.Steps;
    EXPECT_EQ(f.Conn.TransactionLevel(), c.Level) << c.Steps;
    EXPECT_EQ(f.Conn.InTransaction(), c.Level > 0) << c.Steps;
}

// Take "BBRC": the first B sends a begin, the second only raises the level to 2, R sends one
// rollback and drops to 0, and C then finds nothing open and sends nothing. "CBC" shows that a
// stray commit does not push the level below zero, and "BBC" that one commit for two begins leaves
// level 1 with nothing committed.
INSTANTIATE_TEST_SUITE_P(Steps, AppSrvTransactionTest,
                         testing::Values(TTxCase{"BBCC", 1, 1, 0, 0}, TTxCase{"C", 0, 0, 0, 0},
                                         TTxCase{"CBC", 1, 1, 0, 0}, TTxCase{"BR", 1, 0, 1, 0},
                                         TTxCase{"BBRC", 1, 0, 1, 0}, TTxCase{"R", 0, 0, 0, 0},
                                         TTxCase{"BBC", 1, 0, 0, 1}, TTxCase{"BCBC", 2, 2, 0, 0}));

TEST(AppSrvTransaction, FailedBeginLeavesNoLevel)
{
    TConnFixture f;
    // A result other than 0 makes the begin throw. The level must stay 0, or the commit below
    // would be sent for a transaction the server never opened.
    f.Admin->Methods.insert(QStringLiteral("ABeginTransaction"), [](TAppSrvArgs &) { return 2000; });
    EXPECT_THROW(f.Conn.BeginTransaction(), ERQDatabaseException);
    EXPECT_EQ(f.Conn.TransactionLevel(), 0);
    f.Conn.CommitTransaction();
    EXPECT_EQ(f.Admin->Count("ACommitTransaction"), 0);
}

TEST(AppSrvTransaction, RollbackDropsQueuedLogEntriesAndFailedCommitToo)
{
    TConnFixture f;
    TVQConnection vq(QStringLiteral("https://127.0.0.1:1"), true, QByteArray("key"), QStringLiteral("ts"),
                     QStringLiteral("admin"), QStringLiteral("Admin"), QStringLiteral("company"));
    // Ties the queue to the connection's transactions, so its level rises with each
    // BeginTransaction, including the nested one the server does not see.
    f.Conn.SetAdminLogQueue(&vq.AdminLogQueue());
    TAdminLogEntry entry;
    entry.ObjectClassName = QStringLiteral("TGroup");
    entry.Operation = QStringLiteral("new");

    f.Conn.BeginTransaction();
    f.Conn.BeginTransaction();
    vq.AdminLogQueue().Add(entry);
    EXPECT_EQ(vq.AdminLogQueue().Count(), 1);
    EXPECT_EQ(vq.AdminLogQueue().TransactionLevel(), 2);
    // One rollback ends both levels at once, here from 2 to 0, and takes the queued entry with it.
    f.Conn.RollbackTransaction();
    EXPECT_EQ(vq.AdminLogQueue().Count(), 0);
    EXPECT_EQ(vq.AdminLogQueue().TransactionLevel(), 0);

    // A commit the server refuses: the changes are gone, so are their entries (nothing is sent).
    f.Admin->Methods.insert(QStringLiteral("ACommitTransaction"), [](TAppSrvArgs &) { return 5; });
    f.Conn.BeginTransaction();
    vq.AdminLogQueue().Add(entry);
    EXPECT_THROW(f.Conn.CommitTransaction(), ERQDatabaseException);
    EXPECT_EQ(vq.AdminLogQueue().Count(), 0);
    EXPECT_EQ(vq.AdminLogQueue().TransactionLevel(), 0);
    // The level is back at 0 although the commit threw, so the caller has no rollback left to do.
    EXPECT_EQ(f.Conn.TransactionLevel(), 0);
}

// ---- Ping -------------------------------------------------------------------------------------------------

TEST(AppSrvPing, ZeroDisablesAndAPositiveIntervalPingsBothModules)
{
    TLogCapture log;
    TConnFixture f;
    f.Conn.StartPing(0);
    EXPECT_FALSE(f.Conn.PingActive());
    EXPECT_EQ(log.Count("StartPing", "Ping disabled."), 1);
    // A whole hour passes on the test clock without a ping.
    f.Timers->Advance(3600 * 1000);
    EXPECT_EQ(f.Admin->Count("APing"), 0);

    // Set by hand, because the fixture connects only the admin road and the ping is expected on
    // both.
    f.SN->Connected = true;
    f.Conn.StartPing(60);
    EXPECT_TRUE(f.Conn.PingActive());
    // The interval is given in seconds and the clock runs in milliseconds: 60 means 60000, so
    // nothing is sent at 59999 and the first ping comes one millisecond later.
    f.Timers->Advance(59999);
    EXPECT_EQ(f.Admin->Count("APing"), 0);
    f.Timers->Advance(1);
    EXPECT_EQ(f.Admin->Count("APing"), 1);
    EXPECT_EQ(f.SN->Count("APing"), 1);
    // Two more periods of 60000 ms, so the count goes from 1 to 3.
    f.Timers->Advance(120000);
    EXPECT_EQ(f.Admin->Count("APing"), 3);

    // A negative interval stops the ping that is running: two more minutes leave the count at 3.
    f.Conn.StartPing(-5);
    f.Timers->Advance(120000);
    EXPECT_EQ(f.Admin->Count("APing"), 3);
}

TEST(AppSrvPing, NotStartedWithoutConnection)
{
    TConnFixture f;
    f.Conn.Disconnect();
    // A valid interval alone is not enough, as the ping is not armed once the connection is
    // closed.
    f.Conn.StartPing(60);
    EXPECT_FALSE(f.Conn.PingActive());
}

// ---- Service node on demand ------------------------------------------------------------------------------

TEST(AppSrvServiceNode, StaysOpenWhileUsedAndClosesAfterTenSecondsIdle)
{
    TLogCapture log;
    TConnFixture f;
    // Stands in for the real log-in to the service node. The first use below calls it because the
    // road is not connected yet.
    f.Conn.SNDM().SetReconnectHandler([&f] { f.SN->Connect(QStringLiteral("127.0.0.1"), 211); });

    f.Conn.GetXKQDataModule();
    EXPECT_EQ(f.SN->Connects, 1);
    // Uses fall at 0, 5, 10 and 15 seconds. If a use did not restart the ten seconds, the road
    // would close in the second round. Both getters count as use.
    for (int i = 0; i < 3; ++i) {
        f.Timers->Advance(5000);
        EXPECT_TRUE(f.SN->Connected) << i;
        f.Conn.GetXKQAppServer();
    }
    EXPECT_EQ(f.SN->Connects, 1);
    // Counted from the last use at 15 seconds: still open after 9999 ms, closed at exactly 10000.
    f.Timers->Advance(9999);
    EXPECT_TRUE(f.SN->Connected);
    f.Timers->Advance(1);
    EXPECT_FALSE(f.SN->Connected);
    EXPECT_EQ(log.Count("OnIdle", "Disconnecting SN-data module due to inactivity"), 1);

    // The next use after an idle close opens the road again, which makes the second connect.
    f.Conn.GetXKQDataModule();
    EXPECT_TRUE(f.SN->Connected);
    EXPECT_EQ(f.SN->Connects, 2);
}

TEST(AppSrvServiceNode, FailedReconnectLeavesNoIdleTimerRunning)
{
    TConnFixture f;
    f.SN->FailConnect = true;
    f.Conn.SNDM().SetReconnectHandler([&f] { f.SN->Connect(QStringLiteral("127.0.0.1"), 211); });
    // The refused connect must not reach the caller as an exception.
    EXPECT_NO_THROW(f.Conn.GetXKQDataModule());
    EXPECT_FALSE(f.SN->Connected);
    // Twice the idle time. The fake counts failed attempts too, so a count of 1 shows that nothing
    // tried again.
    f.Timers->Advance(20000);
    EXPECT_EQ(f.SN->Connects, 1);
}

TEST(AppSrvServiceNode, SqlServerKindAskedOnceAndUnknownCountsAsSqlServer)
{
    struct TCase
    {
        int Answer;
        bool Expected;
        // The answer 1 counts as yes and gives kind 2, while both 0 and 7 count as no and give
        // kind 1.
        int Kind;
    } cases[] = {{1, true, 2}, {0, false, 1}, {7, false, 1}};
    for (const TCase &c : cases) {
        TConnFixture f;
        f.SN->Methods.insert(QStringLiteral("AXKQIsSQLServer"), [&c](TAppSrvArgs &) { return c.Answer; });
        // While the node is not connected the result is true without a call. This guess is not
        // kept: after connecting, an answer of 0 gives false.
        EXPECT_TRUE(f.Conn.IsXKQSQLServer()) << "not connected: unknown";
        EXPECT_EQ(f.SN->Count("AXKQIsSQLServer"), 0);
        f.SN->Connected = true;
        EXPECT_EQ(f.Conn.IsXKQSQLServer(), c.Expected) << c.Answer;
        // Asked a second time on purpose. The first answer is remembered, so the call count below
        // stays at 1.
        EXPECT_EQ(f.Conn.IsXKQSQLServer(), c.Expected) << c.Answer;
        EXPECT_EQ(f.SN->Count("AXKQIsSQLServer"), 1);
        EXPECT_EQ(f.Conn.XKQDatabaseKind(), c.Kind);
    }
}

// ---- Connect and register ---------------------------------------------------------------------------------

TEST(AppSrvConnect, RefusedConnectRaisesWithTheResultAndDisconnects)
{
    TFakeRoad *admin = new TFakeRoad;
    // The call itself succeeds with 0, and the refusal is carried only by out argument 2. The
    // connection therefore has to look at that text and not just at the return value.
    admin->Methods.insert(QStringLiteral("AConnect2"), [](TAppSrvArgs &a) {
        a[2].Value = QStringLiteral("versionNotSupported");
        return 0;
    });
    TAppSrvConn conn(std::unique_ptr<IAppSrvRoad>(admin), std::make_unique<TFakeRoad>(ServiceNodeRDMName),
                     std::make_shared<TManualTimers>());
    try {
        conn.ConnectToAppSrv(QStringLiteral("srv"), 4711, QStringLiteral("9.9"));
        FAIL() << "no exception";
    } catch (const ERQException &e) {
        // The message names host and port and puts the server's result on a line of its own.
        EXPECT_EQ(e.Message(), QStringLiteral("Connect to application server failed at srv:4711\r\n"
                                              "Connect Result: versionNotSupported"));
        EXPECT_EQ(e.ProcedureName(), QStringLiteral("ConnectToAppSrv"));
    }
    // The road had been opened before the server refused, so the connection must close it again
    // before throwing.
    EXPECT_FALSE(conn.IsConnected());
}

// One log-in result and what should follow from it. SocketConnected is an input, handed to
// RegisterSession. The fields after it are expectations: the return value, the forced flag, an
// exception, the text shown and a call to terminate.
struct TRegisterCase
{
    const char *Result;
    bool SocketConnected;
    bool Returns;
    bool Forced;
    bool Raises;
    const char *Message; // shown to the user, or null
    bool Terminates;
};

class AppSrvRegisterTest : public testing::TestWithParam<TRegisterCase>
{
};

TEST_P(AppSrvRegisterTest, Result)
{
    const TRegisterCase c = GetParam();
    TConnFixture f;
    QString digest;
    QStringList shown;
    bool terminated = false;
    // Both hooks are global and capture locals of this test by reference, so they have to be
    // cleared again before the test ends.
    SetAppSrvMessageBox([&shown](const QString &m) { shown << m; });
    SetAppSrvTerminate([&terminated] { terminated = true; });
    // Argument 1 carries the password digest to the server and argument 6 brings the result back.
    f.Admin->Methods.insert(QStringLiteral("ARegister4"), [&](TAppSrvArgs &a) {
        digest = a[1].Value.toString();
        a[6].Value = QString::fromLatin1(c.Result);
        return 0;
    });
    bool forced = false;
    bool ok = false;
    bool raised = false;
    try {
        ok = f.Conn.RegisterSession(QStringLiteral("admin"), QStringLiteral("s\u00e9cret"), forced,
                                    c.SocketConnected, QStringLiteral("Sales"), QString(), QString(),
                                    QStringLiteral("co"));
    } catch (const ERQException &e) {
        raised = true;
        EXPECT_EQ(e.Message(), QStringLiteral("Register failed: ") + QString::fromLatin1(c.Result));
    }
    SetAppSrvMessageBox({});
    SetAppSrvTerminate({});
    // The digest is MD5 over the password followed by the server's text from the connect, as
    // Latin-1. The accented letter makes the encoding matter: it is one byte in Latin-1 and two in
    // UTF-8, which would give another digest.
    EXPECT_EQ(digest, TMD5::HashText(QStringLiteral("s\u00e9cretn0nce").toLatin1()));
    EXPECT_EQ(raised, c.Raises) << c.Result;
    EXPECT_EQ(ok, c.Returns) << c.Result;
    EXPECT_EQ(forced, c.Forced) << c.Result;
    EXPECT_EQ(terminated, c.Terminates) << c.Result;
    if (c.Message)
        EXPECT_EQ(shown, QStringList{QString::fromUtf8(c.Message)}) << c.Result;
    else
        EXPECT_TRUE(shown.isEmpty()) << c.Result;
}

// The same result can end in two ways: "passwordNotAccepted" shows a message and returns false
// while the socket is not connected, but raises when it is. An unknown agent gets the same text as
// a wrong password. "passwordExpired" still logs in, with the forced flag set, and "accountLocked"
// shows its message, raises and terminates.
INSTANTIATE_TEST_SUITE_P(
    Results, AppSrvRegisterTest,
    testing::Values(TRegisterCase{"ok", true, true, false, false, nullptr, false},
                    TRegisterCase{"passwordExpired", true, true, true, false, nullptr, false},
                    TRegisterCase{"passwordNotAccepted", false, false, false, false,
                                  "You have entered an invalid password. [12019]", false},
                    TRegisterCase{"agentDoesNotExist", false, false, false, false,
                                  "You have entered an invalid password. [12019]", false},
                    TRegisterCase{"passwordNotAccepted", true, false, false, true, nullptr, false},
                    TRegisterCase{"unknown", false, false, false, true, nullptr, false},
                    TRegisterCase{
                        "accountLocked", true, false, false, true,
                        "Your account has been locked. Please contact your system administrator. [14026]",
                        true}));

TEST(AppSrvConnect, PasswordChangeGivesMinusOneOnAnyException)
{
    TConnFixture f;
    // Argument 3 carries the last parameter of the call, so true is answered with 0 and false with
    // 3. Both come back unchanged, which means a refusal by the server is a return value and not
    // an exception.
    f.Admin->Methods.insert(QStringLiteral("AAgentPasswordChange"),
                            [](TAppSrvArgs &a) { return a[3].Value.toInt() == 1 ? 0 : 3; });
    EXPECT_EQ(f.Conn.AgentPasswordChange("admin", "agent1", "123", true), 0);
    EXPECT_EQ(f.Conn.AgentPasswordChange("admin", "agent1", "123", false), 3);
    // Now the fake throws a socket error, which is turned into -1.
    f.Admin->Connected = false;
    EXPECT_EQ(f.Conn.AgentPasswordChange("admin", "agent1", "123", true), -1);
}

TEST(AppSrvConnect, LateBoundCallConvention)
{
    TFakeRoad road;
    road.Connected = true;
    // A result other than 0 becomes a database exception that keeps the code and the method name.
    // For 1000 the message is a fixed text about authorization.
    road.Methods.insert(QStringLiteral("AGroupAdd"), [](TAppSrvArgs &) { return 1000; });
    TAppSrvArgs args{TAppSrvArg(QStringLiteral("admin"))};
    try {
        AppSrvCallChecked(road, QStringLiteral("AGroupAdd"), args, QStringLiteral("TGroup"),
                          QStringLiteral("AddToDB"), QStringLiteral("name=g1"));
        FAIL() << "no exception";
    } catch (const ERQDatabaseException &e) {
        EXPECT_EQ(e.ErrorCode(), 1000);
        EXPECT_EQ(e.SPName(), QStringLiteral("AGroupAdd"));
        EXPECT_EQ(e.Message(), QStringLiteral("User is not authorized for this operation."));
    }
    // A socket error arrives as the same exception type with code -1, so callers need to catch
    // only one type.
    road.Connected = false;
    try {
        AppSrvCallChecked(road, QStringLiteral("AGroupAdd"), args, QStringLiteral("TGroup"),
                          QStringLiteral("AddToDB"));
        FAIL() << "no exception";
    } catch (const ERQDatabaseException &e) {
        EXPECT_EQ(e.ErrorCode(), -1);
    }
}

// ---- Providers --------------------------------------------------------------------------------------------

TEST(AppSrvProviders, CatalogueNamesEveryDataSetOnce)
{
    TAdminDM dm(std::make_unique<TFakeRoad>());
    const QStringList names = dm.DataSetNames();
    EXPECT_EQ(TAdminDM::ProviderNames().size(), 126);
    // One more data set than providers, because cdsUdataGetRQAUdata and cdsUdataGetRQAUdata2 read
    // from the same one.
    EXPECT_EQ(names.size(), 127);
    // A set drops duplicates, so equal sizes prove that no name occurs twice.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size());
    // The usual pattern turns cdsX into AXProvider. The samples pick names that break it, such as
    // a plural ending, a missing leading A and the shared provider, so they cannot be derived by
    // rule.
    struct
    {
        const char *DataSet, *Provider;
    } samples[] = {{"cdsSkillGet", "ASkillGetProvider"},
                   {"cdsEmailGetAllAutoAnswer", "AEmailGetAllAutoAnswerProviders"},
                   {"cdsGuideRecordGetRecordAdmin", "GuideRecordGetRecordAdminProvider"},
                   {"cdsUdataGetRQAUdata", "AUdataGetRQAUdataProvider"},
                   {"cdsUdataGetRQAUdata2", "AUdataGetRQAUdataProvider"},
                   {"cdsADSyncNameGetByCurrent", "AADSyncNameGetByCurrentProvider"}};
    for (const auto &s : samples) {
        ASSERT_TRUE(dm.HasCds(s.DataSet)) << s.DataSet;
        EXPECT_EQ(dm.Cds(s.DataSet).Provider(), QString::fromLatin1(s.Provider));
    }
    // An unknown name raises instead of giving an empty data set.
    EXPECT_THROW(dm.Cds("cdsNoSuch"), ERQException);
}

TEST(AppSrvProviders, OpenSendsKnownParamsSortsRowsAndReadsOutputs)
{
    auto *road = new TFakeRoad;
    road->Connected = true;
    const QString provider = QStringLiteral("ASkillGetProvider");
    // This list decides what may be sent. RETURN_VALUE and @FaultMessage are in it but get no
    // value from the caller, so they must not appear among the parameters sent.
    road->Params.insert(provider, {QStringLiteral("RETURN_VALUE"), QStringLiteral("@active_user"),
                                   QStringLiteral("@orgarea_name"), QStringLiteral("@FaultMessage")});
    TAppSrvRows rows;
    rows.OutParams.insert(QStringLiteral("RETURN_VALUE"), 0);
    rows.Columns = QStringList{QStringLiteral("skill_name"), QStringLiteral("sort")};
    rows.Rows = {{QStringLiteral("b"), 2}, {QStringLiteral("a"), 3}, {QStringLiteral("c"), 1}};
    road->Rows.insert(provider, rows);
    TAdminDM dm{std::unique_ptr<IAppSrvRoad>(road)};
    TAppSrvDataSet &ds = dm.Cds(QStringLiteral("cdsSkillGet"));

    // Parameters are given as pairs of name and value. The second name lacks its @ on purpose and
    // must still be matched to @orgarea_name.
    OpenCds(
        ds, "Test", "Load", QStringLiteral("sort"),
        {QStringLiteral("@active_user"), QStringLiteral("admin"), QStringLiteral("orgarea_name"), QString()});
    ASSERT_EQ(road->ProviderCalls.size(), 1);
    const QVariantMap sent = road->ProviderCalls.first();
    // QVariantMap returns its keys in ascending order, so this comparison does not depend on the
    // order of the pairs above.
    EXPECT_EQ(sent.keys(), (QStringList{QStringLiteral("@active_user"), QStringLiteral("@orgarea_name")}));
    EXPECT_EQ(sent.value("@active_user").toString(), QStringLiteral("admin"));
    EXPECT_TRUE(sent.value("@orgarea_name").isNull()) << "an empty text goes as null";
    QStringList order;
    // The sort values 2, 3 and 1 belong to b, a and c, so ascending order gives c, b, a. The field
    // is asked for in capitals although the column is in lower case.
    for (ds.First(); !ds.Eof(); ds.Next())
        order << ds.FieldValue(QStringLiteral("SKILL_NAME")).toString();
    EXPECT_EQ(order, (QStringList{"c", "b", "a"}));
    EXPECT_EQ(ds.ParamValue(QStringLiteral("RETURN_VALUE")).toInt(), 0);

    rows.OutParams.insert(QStringLiteral("RETURN_VALUE"), 7);
    rows.OutParams.insert(QStringLiteral("@FaultMessage"), QStringLiteral("  Skill is in use "));
    // The road holds a copy of the rows, so the changed answer has to be stored again.
    road->Rows.insert(provider, rows);
    try {
        OpenCds(ds, "Test", "Load", QString(), {QStringLiteral("@active_user"), QStringLiteral("admin")});
        FAIL() << "no exception";
    } catch (const ERQDatabaseException &e) {
        // The return value 7 makes the open fail, and the fault text is used as the message with
        // its outer spaces removed.
        EXPECT_EQ(e.Message(), QStringLiteral("Skill is in use"));
    }
}

// ---- Wire
// ---------------------------------------------------------------------------------------------------

TEST(AppSrvWireFormat, FramesArriveInPiecesAndBadOnesAreRefused)
{
    QJsonObject m;
    m.insert(QStringLiteral("op"), QStringLiteral("invoke"));
    // Both characters take more than one byte in UTF-8, so a length counted in characters would
    // cut the frame short.
    m.insert(QStringLiteral("text"), QStringLiteral("\u00e4\u20ac"));
    const QByteArray frame = AppSrvWire::EncodeFrame(m) + AppSrvWire::EncodeFrame(m);
    QByteArray buffer;
    QList<QJsonObject> got;
    // Feeds two equal frames one byte at a time. An incomplete frame must give false without an
    // error, and taking the first must leave the buffer ready for the second.
    for (char ch : frame) {
        buffer += ch;
        QJsonObject out;
        QString error;
        while (AppSrvWire::TakeFrame(buffer, out, &error))
            got << out;
        ASSERT_TRUE(error.isEmpty());
    }
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[1], m);

    // A frame is four length bytes, highest first, followed by a JSON object. Refused are a length
    // of zero, a huge length, and a complete body that is an array instead of an object. The last
    // row announces 5 bytes but holds 4, so it is merely unfinished and gives no error. The sizes
    // are passed explicitly because the bytes contain zeros.
    struct
    {
        QByteArray Bytes;
        bool Fails;
    } bad[] = {{QByteArray("\x00\x00\x00\x00", 4), true},
               {QByteArray("\x7f\xff\xff\xff", 4), true},
               {QByteArray("\x00\x00\x00\x03[1]", 7), true},
               {QByteArray("\x00\x00\x00\x05{\"a\"", 8), false}};
    for (const auto &b : bad) {
        QByteArray buf = b.Bytes;
        QJsonObject out;
        QString error;
        EXPECT_FALSE(AppSrvWire::TakeFrame(buf, out, &error));
        EXPECT_EQ(!error.isEmpty(), b.Fails) << b.Bytes.toHex().constData();
    }
}

TEST(AppSrvWireFormat, ValuesKeepTheirKind)
{
    // 1 shifted by 40 does not fit into 32 bits and must come back as a long integer, while 42
    // must stay an int. The byte array contains a zero and a byte that is not valid text.
    const QVariantList values{
        QVariant(), true, 42, qlonglong(1) << 40, 2.5, QStringLiteral("x"), QByteArray("\x00\xff\x10", 3)};
    for (const QVariant &v : values) {
        const QVariant back = AppSrvWire::FromWire(AppSrvWire::ToWire(v));
        EXPECT_EQ(back.isNull(), v.isNull());
        if (!v.isNull()) {
            EXPECT_EQ(back, v) << v.typeName();
            // QVariant can compare equal across numeric types, so the type is checked separately.
            EXPECT_EQ(back.typeId(), v.typeId()) << v.typeName();
        }
    }
}

} // namespace

namespace {

TEST(AppSrvPhonebook, EntryArgumentsInOrderAndTheirErrorTexts)
{
    TConnFixture f;
    TAppSrvArgs seen;
    int answer = 0;
    // The handler keeps a copy of the arguments and writes the new entry's id into the last one.
    // It captures answer by reference, so changing that variable later switches both methods to
    // failure.
    f.Admin->Methods.insert(QStringLiteral("APhonebookAddEntry"), [&](TAppSrvArgs &a) {
        seen = a;
        a.last().Value = 77;
        return answer;
    });
    f.Admin->Methods.insert(QStringLiteral("APhonebookChangeEntry"), [&](TAppSrvArgs &a) {
        seen = a;
        return answer;
    });
    TPhonebookEntryAttrs e;
    e.cn = "Ada Admin";
    e.sn = "Admin";
    e.telephoneNumber = "+46 8 123";
    e.postalAddress = "Box 1";
    e.jpegPhoto = QByteArray("\xff\xd8", 2);
    e.c = "SE";
    // The return value is the id from the out argument, not the result code 0.
    EXPECT_EQ(f.Conn.PhonebookAddEntry("admin", 5, e), 77);
    // User and number come first, then 21 attributes, then the out argument. The attributes
    // therefore occupy 2 to 22, and the country, as the last of them, is at 22. The order is part
    // of the call, so a moved attribute would land in the wrong field.
    ASSERT_EQ(seen.size(), 2 + 21 + 1);
    EXPECT_EQ(seen[0].Value.toString(), QStringLiteral("admin"));
    EXPECT_EQ(seen[1].Value.toInt(), 5);
    EXPECT_EQ(seen[2].Value.toString(), QStringLiteral("Ada Admin"));
    EXPECT_EQ(seen[5].Value.toString(), QStringLiteral("+46 8 123"));
    EXPECT_EQ(seen[17].Value.toString(), QStringLiteral("Box 1"));
    EXPECT_EQ(seen[18].Value.toByteArray(), e.jpegPhoto);
    EXPECT_EQ(seen[22].Value.toString(), QStringLiteral("SE"));
    EXPECT_TRUE(seen.last().ByRef);

    answer = 4;
    try {
        f.Conn.PhonebookAddEntry("admin", 5, e);
        FAIL() << "no exception";
    } catch (const ERQDatabaseException &x) {
        EXPECT_EQ(x.SPName(), QStringLiteral("APhonebookAddEntry"));
        // The error text of an add labels each field and also lists empty ones, as GivenName
        // shows.
        EXPECT_TRUE(
            x.ParamText().contains(QStringLiteral("CN=Ada Admin, SN=Admin, GivenName=, Phone=+46 8 123")))
            << x.ParamText().toStdString();
        EXPECT_TRUE(x.ParamText().contains(QStringLiteral("PostalCode=")));
    }
    try {
        f.Conn.PhonebookChangeEntry("admin", 9, e);
        FAIL() << "no exception";
    } catch (const ERQDatabaseException &x) {
        EXPECT_EQ(x.ProcedureName(), QStringLiteral("PhonebookChangeEntry"));
        // The change lists bare values separated by commas, so the empty given name shows as two
        // commas in a row. The photo appears as the word Image instead of its bytes.
        EXPECT_TRUE(x.ParamText().contains(QStringLiteral("Ada Admin,Admin,,+46 8 123")));
        EXPECT_TRUE(x.ParamText().contains(QStringLiteral(",Box 1,Image,,,,SE")));
    }
}

} // namespace

namespace {

TEST(AppSrvArgs, PlainValuesMakeArguments)
{
    const QString text = QStringLiteral("admin");
    // Plain values convert to arguments within the braces. Only Ref marks one as by reference, and
    // an empty QVariant stays null instead of becoming an empty text.
    TAppSrvArgs args{text, 5, QByteArray("b"), TAppSrvArg::Ref(0), QVariant()};
    ASSERT_EQ(args.size(), 5);
    EXPECT_EQ(args[0].Value.toString(), text);
    EXPECT_EQ(args[1].Value.toInt(), 5);
    EXPECT_EQ(args[2].Value.toByteArray(), QByteArray("b"));
    EXPECT_TRUE(args[3].ByRef);
    EXPECT_FALSE(args[0].ByRef);
    EXPECT_TRUE(args[4].Value.isNull());
}

} // namespace
