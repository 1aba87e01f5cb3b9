// The whole test back end: a client walks through the three servers and
// finds the state they share (endpoints, time stamp, application-server
// port, gateway address, users, session key), and the scripted answers.
#include "fixture.h"

#include "connection/adminport.h"
#include "connection/appsrvconn.h"
#include "connection/framecipher.h"
#include "connection/rsamd5.h"
#include "connection/sessionmsgs.h"
#include "connection/vqconnection.h"

#include <gtest/gtest.h>

#include <atomic>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

namespace {

// Reuses an existing application object and otherwise makes one on the first call, as a
// function-local static that lives until the process ends. Qt permits a single QCoreApplication at
// a time, so a second one must not be constructed beside it.
QCoreApplication &App()
{
    if (QCoreApplication *app = QCoreApplication::instance()) {
        return *app;
    }
    // QCoreApplication holds on to argc and argv by reference, so these have to live as long as
    // the static object made from them.
    static int argc = 1;
    static char name[] = "testserver_tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

class FixtureClient : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App();
        Servers = std::make_unique<TQuorTestServers>(2);
        TFixtureUser user;
        user.Name = QStringLiteral("admin");
        user.Password = QStringLiteral("secret");
        Servers->AddUser(user);
        // A fatal failure here makes GoogleTest skip the test body, so the tests can take running
        // servers for granted.
        ASSERT_TRUE(Servers->Start());
        Port.start();
    }
    // Runs after a failed test body too, so the port is stopped before the members are destroyed.
    void TearDown() override { Port.Stop(); }

    // Sends one request through Port and gives back the answer as a T, or null when there is no
    // answer or it is of another type. Callers check the result before they use it.
    template <class T> std::unique_ptr<T> Send(std::unique_ptr<TSyncMsg> Request)
    {
        std::unique_ptr<TRQMessage> answer = Owner.SendSync(std::move(Request), &Port, 5000);
        if (auto *typed = dynamic_cast<T *>(answer.get())) {
            // Ownership moves only once the cast has succeeded. After a failed cast answer still
            // owns the message and deletes it on return.
            answer.release();
            return std::unique_ptr<T>(typed);
        }
        return nullptr;
    }
    // The endpoint list is flat, with host and port in turn: endpoint 0 is items 0 and 1, endpoint
    // 1 is items 2 and 3. A missing reply counts as not opened.
    bool Open(int Endpoint)
    {
        const QStringList list = Servers->EndPointList();
        auto reply = Send<TOpenSocketReply>(
            std::make_unique<TOpenSocketMsg>(list.at(2 * Endpoint), list.at(2 * Endpoint + 1).toInt()));
        return reply && reply->Text() == "ok";
    }
    std::unique_ptr<MInitRequestReply> Init()
    {
        return Send<MInitRequestReply>(
            std::make_unique<MInitRequest>("WS", "admin", "Quor Admin", "1.0", ""));
    }

    // Made after the application object (the gateway's thread needs it).
    std::unique_ptr<TQuorTestServers> Servers;
    // Declared before Port, which is built with its address, so the handler exists first and is
    // destroyed last.
    TRQMsgHandler Owner;
    TAdminPort Port{&Owner};
};

} // namespace

// Follows one login in the order its data needs: the connect reply supplies the public key, time
// stamp and application-server port that the later steps use.
TEST_F(FixtureClient, ServersShareTheirState)
{
    // The session goes to endpoint 1, which is why its key is looked up on Central(1) further
    // down.
    ASSERT_TRUE(Open(1));
    auto init = Init();
    ASSERT_TRUE(init);
    EXPECT_EQ(init->Result(), "ok");
    EXPECT_EQ(init->EndPoints(), Servers->EndPointList());
    auto connect = Send<MConnectClientReply>(std::make_unique<MConnectClient>());
    ASSERT_TRUE(connect);
    EXPECT_EQ(connect->TimeStamp(), QLatin1String(TQuorTestServers::TimeStamp));
    EXPECT_EQ(connect->AppSrvPortNumber(), Servers->AppServer().Port());

    const QByteArray key = GenerateSessionKey();
    // The port gets the key in clear, while the server receives the same key inside the
    // registration message, encrypted with the public key it has just sent.
    Port.SetEncryptionKey(key);
    // The digest covers the password followed directly by the time stamp, so it matches only if
    // both sides hold the same two values.
    const QString digest = TMD5::HashText(QByteArray("secret") + TQuorTestServers::TimeStamp);
    auto reg = Send<MRegisterClientReply>(std::make_unique<MRegisterClient>(
        "admin", digest, TRSACrypto(connect->PublicKey()).EncryptBytes(key)));
    ASSERT_TRUE(reg);
    EXPECT_EQ(reg->Result(), "ok");
    EXPECT_EQ(reg->CwUrl(), Servers->GatewayAddress());
    EXPECT_EQ(Servers->Central(1).SessionKey(), key);

    // The same user on the application server.
    TAppSrvConn appSrv;
    appSrv.ConnectToAppSrv("127.0.0.1", quint16(connect->AppSrvPortNumber()), "1.0");
    bool forced = false;
    EXPECT_TRUE(
        appSrv.RegisterSession("admin", "secret", forced, true, QString(), QString(), QString(), "co"));
    // The first argument is the user name. The seven Ref arguments start out empty or 0 and can be
    // written by the call; index 3 is then read as text and index 6 as a number.
    TAppSrvArgs args{QStringLiteral("admin"),    TAppSrvArg::Ref(QString()), TAppSrvArg::Ref(QString()),
                     TAppSrvArg::Ref(QString()), TAppSrvArg::Ref(QString()), TAppSrvArg::Ref(0),
                     TAppSrvArg::Ref(0),         TAppSrvArg::Ref(QString())};
    EXPECT_EQ(appSrv.GetAppServer().Invoke("AAgentGetByCurrent2", args), 0);
    EXPECT_EQ(args.at(3).Value.toString(), "Ada");
    EXPECT_EQ(args.at(6).Value.toInt(), 1);
    appSrv.Disconnect();

    // The gateway takes the Authorization of this session.
    Servers->SetGatewaySession(connect->TimeStamp(), key);
    TVQClientSettings settings;
    settings.AcceptSelfSigned = true;
    // Built with the same key and time stamp that SetGatewaySession was given; the Authorization
    // value depends on both.
    TVQConnection rest(reg->CwUrl(), true, key, connect->TimeStamp(), "admin", "quorAdmin", "Quor Test",
                       settings);
    TJSONHandle handle;
    EXPECT_EQ(rest.CallSPRows("AdminLogOperationGet", {}, QString(), 0, handle, {}), 0);
    EXPECT_EQ(handle.Rows.size(), 3);
    // Asserted before LastRequest is read, so that the empty Rejection belongs to this very call.
    ASSERT_EQ(Servers->Gateway().RequestCount(), 1);
    EXPECT_TRUE(Servers->Gateway().LastRequest().Rejection.isEmpty());
}

TEST_F(FixtureClient, ScriptedAnswers)
{
    struct
    {
        const char *Name;
        std::function<void()> Script;
        QString InitResult;
        // An empty list stands for the servers' usual EndPointList. The single item "none" stands
        // for a reply without endpoints, because the empty list already has the other meaning.
        QStringList EndPoints;
        QString ConnectResult;
    } cases[] = {
        {"default", [] {}, "ok", {}, "ok"},
        {"busy endpoint",
         [this] { Servers->SetInitResult(0, "maxConcurrentConn"); },
         "maxConcurrentConn",
         {},
         "ok"},
        {"empty endpoint list", [this] { Servers->SetInitReply(0, "ok", {}); }, "ok", QStringList{"none"},
         "ok"},
        {"ticket refused", [this] { Servers->SetConnectResult("ticketInvalid"); }, "ok", {}, "ticketInvalid"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Scripted answers outlast a case, so both are set back before the next script runs. The
        // case after the empty endpoint list expects the full list again, so this call also has to
        // undo SetInitReply.
        Servers->SetInitResult(0, "ok");
        Servers->SetConnectResult("ok");
        c.Script();
        ASSERT_TRUE(Open(0));
        auto init = Init();
        ASSERT_TRUE(init);
        EXPECT_EQ(init->Result(), c.InitResult);
        EXPECT_EQ(init->EndPoints(),
                  c.EndPoints == QStringList{"none"} ? QStringList() : Servers->EndPointList());
        auto connect = Send<MConnectClientReply>(std::make_unique<MConnectClient>("t"));
        ASSERT_TRUE(connect);
        EXPECT_EQ(connect->Result(), c.ConnectResult);
        // All cases share one Port, so the socket is closed before the next case opens its own.
        Send<TCloseSocketReply>(std::make_unique<TCloseSocketMsg>());
    }
}

// ---- The program's demo mode ------------------------------------------------------------------------

TEST(FixtureOptions, UsersResultsAndPort)
{
    // Results are matched to users by name, not by position: bob's central result stands before
    // his --user and still applies, while eve keeps ok for both. A result for a user that was not
    // given is refused, and so is port 70000, which is above 65535.
    struct Case
    {
        QStringList Arguments;
        const char *Error; // a part of the reason; nullptr: accepted
        QStringList Users; // name:password:central:appserver
        quint16 Port;
    } cases[] = {
        {{"--fixture"}, nullptr, {}, 0},
        {{"--user", "bob:pa:ss", "--appserver-port", "4711"}, nullptr, {"bob:pa:ss:ok:ok"}, 4711},
        {{"--central-result", "bob:accountLocked", "--user", "bob:pw", "--appserver-result",
          "bob:passwordExpired", "--user", "eve:x"},
         nullptr,
         {"bob:pw:accountLocked:passwordExpired", "eve:x:ok:ok"},
         0},
        {{"--user", "bob:pw", "--central-result", "alice:accountLocked"}, "unknown user alice", {}, 0},
        {{"--user", "bob:pw", "--appserver-result", "bob"}, "takes NAME:RESULT", {}, 0},
        {{"--appserver-port", "70000"}, "invalid port", {}, 0},
    };
    for (const Case &c : cases) {
        const TFixtureOptions o = ParseFixtureOptions(c.Arguments);
        const std::string args = c.Arguments.join(' ').toStdString();
        if (c.Error) {
            EXPECT_TRUE(o.Error.contains(QLatin1String(c.Error))) << args << ": " << o.Error.toStdString();
            // For refused arguments only the reason is checked, not the users or the port.
            continue;
        }
        EXPECT_TRUE(o.Error.isEmpty()) << args << ": " << o.Error.toStdString();
        QStringList users;
        for (const TFixtureUser &u : o.Users)
            users << QStringList{u.Name, u.Password, u.CentralResult, u.AppServerResult}.join(':');
        EXPECT_EQ(users, c.Users) << args;
        EXPECT_EQ(o.AppServerPort, c.Port) << args;
    }
}

// Run as a person would, without QUOR_USER_HIVE: the connection goes into a hive of the run's own,
// printed and removed at the end; the user's own settings folder is never made.
TEST(FixtureProgram, WithoutAHiveLeavesTheUsersSettingsAlone)
{
    App();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Listening on port 0 lets the system choose a free port. The probe is closed again so that
    // the program can listen on that number.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    // These would lead the program away from the temporary home; XDG_CONFIG_HOME, for one, takes
    // the place of HOME/.config.
    for (const char *name : {"QUOR_USER_HIVE", "XDG_CONFIG_HOME", "QUOR_FIXTURE_USER"})
        env.remove(QLatin1String(name));
    // Temporary files go below the temporary home, so the hive's path can be checked and leftovers
    // vanish with the directory. The folder has to be made here, as a fresh home has none.
    env.insert(QStringLiteral("TMPDIR"), home.filePath(QStringLiteral("tmp")));
    QDir(home.path()).mkpath(QStringLiteral("tmp"));
    QProcess program;
    program.setProcessEnvironment(env);
    const QString binary =
        qEnvironmentVariable("QUOR_TEST_BINARY_DIR") + QStringLiteral("/bin/quor-testserver");
    // The short lifetime lets the program end by itself; the test sends no request to quit.
    program.start(binary, {QStringLiteral("--fixture"), QStringLiteral("--lifetime"), QStringLiteral("2"),
                           QStringLiteral("--appserver-port"), QString::number(port)});
    ASSERT_TRUE(program.waitForFinished(60000)) << binary.toStdString();
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    EXPECT_EQ(program.exitCode(), 0) << out.toStdString();
    // The line breaks on both sides demand a line of its own, not the word within other output.
    EXPECT_TRUE(out.contains(QStringLiteral("\nready\n"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("\nappserver %1\n").arg(port))) << out.toStdString();
    // With MultilineOption ^ and $ match at each line. Without a match captured(1) is empty, which
    // the assertion below catches.
    const QRegularExpression hiveLine(QStringLiteral("^hive (.+)$"), QRegularExpression::MultilineOption);
    const QString hive = hiveLine.match(out).captured(1);
    ASSERT_FALSE(hive.isEmpty()) << out.toStdString();
    EXPECT_TRUE(hive.startsWith(home.filePath(QStringLiteral("tmp/quor-fixture-")))) << hive.toStdString();
    EXPECT_FALSE(QFileInfo::exists(hive)) << "the run's own hive is removed at the end";
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral(".config/Quor"))));
}

// The servers serve as long as the lifetime says, measured on the fixture's clock: still answering
// well past ten minutes when the lifetime is longer, and stopped once it has passed.
TEST(FixtureLifetime, HoldsForAllServersPastTenMinutes)
{
    App();
    // The clock in milliseconds that the test moves by hand. It is atomic because servers may read
    // it from another thread, and declared before them because their clock function refers to it
    // until they are destroyed.
    std::atomic<qint64> now{1'000'000};
    TQuorTestServers servers;
    TFixtureUser user;
    user.Name = QStringLiteral("admin");
    user.Password = QStringLiteral("secret");
    servers.AddUser(user);
    // The lifetime is in seconds, the clock in milliseconds: 1800 seconds are 1,800,000 on the
    // clock.
    servers.SetLifetime(30 * 60, [&now] { return now.load(); });
    ASSERT_TRUE(servers.Start());
    const QStringList endpoint = servers.EndPointList();

    // Whether a client gets an initRequest answer from the central server.
    auto centralAnswers = [&endpoint] {
        TRQMsgHandler owner;
        TAdminPort port{&owner};
        port.start();
        bool answered = false;
        std::unique_ptr<TRQMessage> open = owner.SendSync(
            std::make_unique<TOpenSocketMsg>(endpoint.at(0), endpoint.at(1).toInt()), &port, 5000);
        auto *opened = dynamic_cast<TOpenSocketReply *>(open.get());
        if (opened && opened->Text() == "ok") {
            std::unique_ptr<TRQMessage> init = owner.SendSync(
                std::make_unique<MInitRequest>("WS", "admin", "Quor Admin", "1.0", ""), &port, 5000);
            answered = dynamic_cast<MInitRequestReply *>(init.get()) != nullptr;
        }
        port.Stop();
        return answered;
    };
    // The central server looks at the clock at least every tenth of a second: wait on the event loop
    // until it stopped, with a bound.
    auto stoppedWithin = [&servers](int ms) {
        // Measures real time, since the test's own clock stands still while this loop waits.
        QElapsedTimer t;
        t.start();
        while (servers.Central().Running() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return !servers.Central().Running();
    };

    now += 11 * 60 * 1000;
    EXPECT_FALSE(stoppedWithin(400)) << "the central server stopped at ten minutes";
    EXPECT_FALSE(servers.LifetimeOver());
    EXPECT_TRUE(centralAnswers());
    EXPECT_TRUE(servers.AppServer().Port() > 0);
    TVQClientSettings settings;
    settings.AcceptSelfSigned = true;
    TVQConnection rest(servers.GatewayAddress(), true, QByteArray(16, 'k'), QLatin1String(TQuorTestServers::TimeStamp),
                       "admin", "quorAdmin", "Quor Test", settings);
    TJSONHandle handle;
    // Without a session the gateway refuses the call, but it answers.
    try {
        rest.CallSPRows("AdminLogOperationGet", {}, QString(), 0, handle, {});
    } catch (const std::exception &) {
    }
    // The call may end in an exception, so the counted request is the proof that the gateway was
    // still serving.
    EXPECT_EQ(servers.Gateway().RequestCount(), 1);

    // 11 and 19 minutes together reach the 30 minutes of the lifetime exactly, so being equal
    // already counts as over.
    now += 19 * 60 * 1000;
    EXPECT_TRUE(stoppedWithin(5000));
    EXPECT_TRUE(servers.LifetimeOver());
}
