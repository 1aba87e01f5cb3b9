// The start of the session against the test back end: connection choice,
// endpoints, connectClient with tickets, the log-in and its answers, the
// password steps, the socket thread's messages and the unregister at exit.
#include "session_helper.h"
#include "turnrelay.h"

#include <cstdio>

#include "connection/adminlog.h"
#include "connection/appsrvconn.h"
#include "connection/vqconnection.h"

#include "model/modelsession.h"

#include "settings/rqregistry.h"

namespace {

// The tests look for this text as a whole entry of UI.Messages, so line breaks and error code must
// match the session's message exactly.
const QString ForcedLogout = QStringLiteral(
    "You have been logged out by your system administrator.\r\nThis event should have been preceded by "
    "instructions and may be due to planned work on the system.\r\nIf this is an unexpected recurrent "
    "problem please contact your system administrator and report error code [14009]");

} // namespace

// Follows one session from the stored user name through connect, log-in and REST access to the
// unregister, and checks after each stage what the servers saw against what the session holds.
TEST_F(SessionFixture, FullLogInThenCleanExitUnregisters)
{
    StartServers();
    UI.Logins = {{QString(), QStringLiteral("secret")}};
    // The user name comes from the last session.
    TRQRegistry().SetLastUserId(QStringLiteral("Admin"), QStringLiteral("admin"));
    ASSERT_EQ(CreateSession(), QString());
    TAdminUser &user = *User;

    EXPECT_TRUE(user.Connected());
    EXPECT_EQ(UI.LoginUserNames, QStringList{"admin"});
    EXPECT_EQ(UI.LoginStatusTexts, QStringList{QStringLiteral("Connection: Fixture (127.0.0.1)")});
    EXPECT_TRUE(UI.Messages.isEmpty()) << UI.Messages.join("|").toStdString();
    TCentralServer &central = Servers->Central();
    EXPECT_EQ(central.ReceivedCount("initRequest"), 1);
    EXPECT_EQ(central.ReceivedCount("connectClient"), 1);
    EXPECT_EQ(central.ReceivedCount("registerClient"), 1);
    EXPECT_TRUE(central.LastRegisterAccepted());
    // Both ends must hold the same key: the one the server received at registration and the one
    // the session goes on using.
    EXPECT_EQ(central.SessionKey(), user.GetEncryptionKey());
    EXPECT_EQ(user.TimeStamp(), QLatin1String(TQuorTestServers::TimeStamp));
    EXPECT_EQ(Servers->AppServer().CallCount("ARegister4"), 1);
    EXPECT_EQ(user.UserIdText(), "admin");
    EXPECT_EQ(user.RestBaseAddress(), Servers->GatewayAddress());
    ASSERT_NE(user.Rest(), nullptr);
    // The global accessors must lead to this session's own objects, here and in the two pointer
    // comparisons further down.
    EXPECT_EQ(VQConnection(), user.Rest());
    EXPECT_EQ(user.Rest()->AdminLogQueue().WorkPlaceId(), user.WorkPlaceId());
    EXPECT_TRUE(user.WorkPlaceId().startsWith("127.0.0.1"));
    EXPECT_NE(user.UserSettings(), nullptr);
    // The cast converts to the TModelSession base first, so that the two addresses are comparable.
    EXPECT_EQ(&ModelSession(), static_cast<TModelSession *>(&user));
    EXPECT_EQ(AppSrvConn(), user.AppServer());
    EXPECT_EQ(user.GetConfig("companyName"), "Quor Test");
    EXPECT_EQ(user.GetConfig("maxGridRows"), "5000");
    EXPECT_EQ(user.GetConfig("autoAnswer"), QString());
    EXPECT_EQ(user.OnlineHelpBaseUrl(), "https://help.quor.test/");
    EXPECT_FALSE(user.HasElevatedAccess());
    EXPECT_EQ(TRQRegistry().GetLastUserId("Admin"), "admin");
    // The REST road works with the session key of this log-in.
    user.LoadAccess();
    // Without this check the loop below would also pass when no request had reached the gateway.
    EXPECT_GT(Servers->Gateway().RequestCount(), 0);
    for (const TGatewayRequest &request : Servers->Gateway().Requests()) {
        EXPECT_TRUE(request.Rejection.isEmpty()) << request.Rejection.toStdString();
    }
    EXPECT_TRUE(user.AgentFlag());
    EXPECT_EQ(user.FirstName(), "Ada");

    user.UnregisterClient();
    // The message travels over a socket, so the server may see it only after UnregisterClient has
    // returned; the wait is bounded at 5 seconds.
    EXPECT_TRUE(central.WaitForReceived("unregisterClient", 1, 5000));
    EXPECT_FALSE(user.Connected());
    // An exit that the program starts itself must not come back as a request to terminate.
    EXPECT_EQ(Terminated, 0);
}

// The log-in in its fewest turns: the application server's two connections, through a relay that counts
// the turns each costs; the central server's and the gateway's requests. A change that adds a turn fails.
TEST_F(SessionFixture, TheLogInTakesItsFewestTurns)
{
    StartServers();
    TTurnRelay relay(QStringLiteral("127.0.0.1"), Servers->AppServer().Port());
    ASSERT_TRUE(relay.Start());
    // The session learns the application server's port from the central server, so announcing the
    // relay's port here leads its connections through the relay.
    Servers->Central().SetAppSrvPort(relay.Port());
    UI.Logins = {{QStringLiteral("admin"), QStringLiteral("secret")}};
    // Both counters are read before the log-in and subtracted afterwards, so earlier traffic does
    // not count.
    const int central0 = int(Servers->Central().Received().size());
    const int rest0 = Servers->Gateway().RequestCount();
    ASSERT_EQ(CreateSession(), QString());
    TAdminUser &user = *User;
    user.LoadAccess();
    // These calls come before the counters are read, so the turns they cost, including those on
    // the service node's connection, belong to the total of seven.
    user.XKQIsNotSQLServer();
    user.XKQIsSQLServer();
    const int central = int(Servers->Central().Received().size()) - central0;
    const int rest = Servers->Gateway().RequestCount() - rest0;
    std::printf("log-in: central %d, application server %d turns on %d connections, REST %d\n", central,
                relay.Turns(), relay.Connections(), rest);
    // The first connection carries five of the seven turns listed below, the service node's
    // connection the other two.
    EXPECT_EQ(relay.Connections(), 2);
    // One turn a call, the opens and the parameter names of the provider riding with them: connect,
    // register, the application's parameters, is the service node configured, its token; on the
    // service node's connection: connect, is it SQL Server.
    EXPECT_EQ(relay.Turns(), 7);
    user.UnregisterClient();
}

TEST_F(SessionFixture, ForcedUnregisterEndsTheSessionWithItsText)
{
    StartServers();
    UI.Logins = {{QStringLiteral("admin"), QStringLiteral("secret")}};
    ASSERT_EQ(CreateSession(), QString());
    Servers->ForceUnregister();
    // The server's message takes effect while events run, so the test has to keep the event loop
    // going until the Terminate callback has counted.
    ASSERT_TRUE(RunEventsUntil([&] { return Terminated > 0; }));
    EXPECT_TRUE(UI.Messages.contains(ForcedLogout));
    EXPECT_FALSE(User->AppServer()->IsConnected());
    EXPECT_FALSE(User->Connected());
    // Not connected any more: nothing is sent at exit.
    User->UnregisterClient();
    EXPECT_EQ(Servers->Central().ReceivedCount("unregisterClient"), 0);
}

TEST_F(SessionFixture, OtherUnregisterEndsWithoutMessage)
{
    StartServers();
    UI.Logins = {{QStringLiteral("admin"), QStringLiteral("secret")}};
    ASSERT_EQ(CreateSession(), QString());
    // With "unregister" in place of the default argument the session still ends through Terminate,
    // but the administrator's text must not appear.
    Servers->ForceUnregister(QStringLiteral("unregister"));
    ASSERT_TRUE(RunEventsUntil([&] { return Terminated > 0; }));
    EXPECT_FALSE(UI.Messages.contains(ForcedLogout));
}

TEST_F(SessionFixture, BrokenConnectionReportsLoss)
{
    StartServers();
    UI.Logins = {{QStringLiteral("admin"), QStringLiteral("secret")}};
    ASSERT_EQ(CreateSession(), QString());
    // The sockets close without an unregister message before them. The session reports that
    // through ConnectionLost, which the fixture counts in Lost.
    Servers->Central().CloseClients();
    ASSERT_TRUE(RunEventsUntil([&] { return Lost > 0; }));
    EXPECT_FALSE(User->Connected());
}

TEST_F(SessionFixture, RetryAfterRefusedPasswordKeepsTimeStampWithNewKey)
{
    StartServers();
    // Each attempt's session key as the server decrypted it.
    QList<QByteArray> keys;
    // Wraps the attempt callback that the session hands to the dialog, so the server's key can be
    // read right after each registration and before the next attempt replaces it.
    struct TRecordingUI : TScriptedLoginUI
    {
        std::function<void()> AfterAttempt;
        bool Login(const QString &userName, const QString &statusText, const TLoginAttempt &attempt) override
        {
            return TScriptedLoginUI::Login(userName, statusText, [&](const QString &n, const QString &p) {
                // The result is kept and passed on unchanged, so the scripted dialog goes on or
                // stops just as it would without the wrapper.
                const bool ok = attempt(n, p);
                AfterAttempt();
                return ok;
            });
        }
    };
    TRecordingUI recording;
    recording.Logins = {{QStringLiteral("admin"), QStringLiteral("wrong")},
                        {QStringLiteral("admin"), QStringLiteral("secret")}};
    recording.AfterAttempt = [&] { keys.append(Servers->Central().SessionKey()); };
    // Built by hand because NewSession always takes the fixture's own UI. The callbacks left out
    // here are not needed for a log-in by name and password.
    TSessionEnvironment env;
    env.UI = &recording;
    env.Terminate = [this] { ++Terminated; };
    env.Version = QStringLiteral("1.0.0");
    env.Registered = [this](const QString &TimeStamp, const QByteArray &Key) {
        Servers->SetGatewaySession(TimeStamp, Key);
    };
    // Declared after the UI it points to, so it is destroyed first; being local, it is also gone
    // before TearDown stops the servers.
    TAdminUser user(env);
    ASSERT_NO_THROW(user.Create());
    EXPECT_EQ(recording.Messages, QStringList{"The username or password is incorrect."});
    ASSERT_EQ(keys.size(), 2);
    // Each attempt brings a key of its own. The refused one is dropped, and the session must end
    // up with the key of the accepted attempt.
    EXPECT_NE(keys.at(0), keys.at(1));
    EXPECT_EQ(keys.at(1), user.GetEncryptionKey());
    // One socket, one connectClient: the second digest used the same time stamp and was accepted.
    EXPECT_EQ(Servers->CentralConnections(), 1);
    EXPECT_EQ(Servers->Central().ReceivedCount("connectClient"), 1);
    EXPECT_EQ(Servers->Central().ReceivedCount("registerClient"), 2);
    EXPECT_TRUE(Servers->Central().LastRegisterAccepted());
}

// The server accepts the password but calls it expired. No new password is scripted, so the forced
// dialog ends without a change and Create must leave by an exception.
TEST_F(SessionFixture, PasswordExpiredForcesTheDialog)
{
    TFixtureUser user = DefaultUser();
    user.CentralResult = QStringLiteral("passwordExpired");
    StartServers(user);
    UI.Logins = {{QStringLiteral("admin"), QStringLiteral("secret")}};
    bool forcedWhileShown = false;
    // Looks at the session at the moment the dialog opens: the change must already be marked as
    // forced, and the password just typed must be available as the old one.
    struct TForcedUI : TScriptedLoginUI
    {
        // A local class cannot use the local variables of the enclosing function, so the flag
        // comes in as a pointer.
        bool *Seen = nullptr;
        bool ForcePasswordChange(const QString &message, IPasswordChanger &session) override
        {
            *Seen = session.IsPasswordChangeForced() && session.GetPassword() == "secret";
            return TScriptedLoginUI::ForcePasswordChange(message, session);
        }
    };
    TForcedUI forced;
    forced.Seen = &forcedWhileShown;
    forced.Logins = UI.Logins;
    TSessionEnvironment env;
    env.UI = &forced;
    env.Version = QStringLiteral("1.0.0");
    env.Registered = [this](const QString &TimeStamp, const QByteArray &Key) {
        Servers->SetGatewaySession(TimeStamp, Key);
    };
    TAdminUser session(env);
    try {
        session.Create();
        // Reached only if Create returns normally, which would let a user with an expired password
        // in.
        FAIL() << "the start went on without a password change";
    } catch (const ERQException &e) {
        EXPECT_EQ(e.Message(), "Password not changed");
    }
    EXPECT_EQ(forced.ForcedMessages, QStringList{"Your password must be changed."});
    EXPECT_TRUE(forcedWhileShown);
}

TEST_F(SessionFixture, PasswordExpiryQuestionNamesTheDays)
{
    TFixtureUser user = DefaultUser();
    // Three remaining days are few enough for the session to ask, and the same number must appear
    // in the question.
    user.PwdValidDays = 3;
    StartServers(user);
    UI.Logins = {{QStringLiteral("admin"), QStringLiteral("secret")}};
    // Answering no continues the start: the log-in succeeds and the password dialog is never
    // opened.
    UI.YesNoAnswers = {false};
    ASSERT_EQ(CreateSession(), QString());
    EXPECT_EQ(UI.Messages, QStringList{"Your password expires in 3 days. Do you want to change it now?"});
    EXPECT_TRUE(UI.ForcedMessages.isEmpty());
}

TEST_F(SessionFixture, RegisterResultsThatEndTheProgram)
{
    struct
    {
        QString Result;
        QString Message;
    } cases[] = {
        {"accountLocked", "Your account has been locked. Please contact your system administrator. [14026]"},
        {"notConnected",
         "You have waited too long with logging in. Application is terminated. Please, try again. [12018]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Result.toStdString());
        // Each case needs servers with a different user. TearDown removes the old session while
        // its servers still exist, then SetUp builds new ones. Neither touches UI or Terminated,
        // so both are cleared by hand below.
        TearDown();
        SetUp();
        UI = TScriptedLoginUI();
        Terminated = 0;
        TFixtureUser user = DefaultUser();
        user.CentralResult = c.Result;
        StartServers(user);
        // Two answers are scripted for one expected dialog. If the log-in were offered again, the
        // second answer would be used up and the size checked at the end would be 0 instead of 1.
        UI.Logins = {{QStringLiteral("admin"), QStringLiteral("secret")},
                     {QStringLiteral("admin"), QStringLiteral("secret")}};
        EXPECT_NE(CreateSession(), QString());
        EXPECT_EQ(UI.Messages, QStringList{c.Message});
        EXPECT_EQ(Terminated, 1);
        // The dialog did not come back for the second answer.
        EXPECT_EQ(UI.Logins.size(), 1);
    }
}

// The server finds several agents for the log-in, so the session has to ask for an area before it
// could register again.
TEST_F(SessionFixture, MultipleAgentsAskForTheArea)
{
    TFixtureUser user = DefaultUser();
    user.CentralResult = QStringLiteral("ssoMultipleAgents");
    user.Areas = {{"north", "North"}, {"south", "South"}};
    StartServers(user);
    // No area is scripted, so the chooser comes back without a choice, as if the user had aborted
    // it.
    UI.Logins = {{QStringLiteral("admin"), QStringLiteral("secret")}};
    // Abort in the chooser ends the program instead of asking the server again.
    EXPECT_NE(CreateSession(), QString());
    EXPECT_EQ(UI.AreaLists.size(), 1);
    EXPECT_EQ(Terminated, 1);
    EXPECT_EQ(Servers->Central().ReceivedCount("registerClient"), 1);
}

TEST_F(SessionFixture, TicketInvalidThenCancelFailsTheStart)
{
    StartServers();
    Servers->SetConnectResult(QStringLiteral("ticketInvalid"));
    // One answer for two prompts: "first-ticket" is refused and the first prompt supplies
    // "second-ticket"; that is refused too and the second prompt finds no answer, which cancels.
    // This gives two connectClient messages and two prompts.
    TextAnswers = {QStringLiteral("second-ticket")};
    EXPECT_EQ(CreateSession({"-t", "first-ticket"}), "Server not connected");
    EXPECT_EQ(Servers->Central().ReceivedCount("connectClient"), 2);
    ASSERT_EQ(TextPrompts.size(), 2);
    EXPECT_TRUE(TextPrompts.at(0).startsWith("The ticket is invalid."));
    // The ticket is checked by connectClient, which comes before the log-in, so the dialog must
    // not have been shown.
    EXPECT_TRUE(UI.LoginUserNames.isEmpty());
}

TEST_F(SessionFixture, TicketWithoutValueIsAskedForAndGivesElevatedAccess)
{
    StartServers();
    UI.Logins = {{QStringLiteral("admin"), QStringLiteral("secret")}};
    TextAnswers = {QStringLiteral("t-1")};
    // "-sso" directly after "-t" is the next switch and not the ticket's value, so the ticket
    // counts as missing and is asked for.
    ASSERT_EQ(CreateSession({"-t", "-sso"}), QString());
    EXPECT_EQ(TextPrompts, QStringList{"Enter ticket"});
    EXPECT_TRUE(User->HasElevatedAccess());
    // value(0) gives an empty string when no connectClient arrived, so the check then fails
    // instead of reading past the end of the list.
    EXPECT_TRUE(Servers->Central().Received().filter("connectClient").value(0).contains("t-1"));
}

// Three starts share one settings store: a wrong name on the command line, a choice from the list,
// and a list closed without a choice. The later steps depend on what the earlier ones left in the
// store.
TEST_F(SessionFixture, ConnectionChoice)
{
    StartServers();
    // The command line names a connection that does not exist: [14001], no chooser.
    EXPECT_EQ(CreateSession({"-C", "Nowhere"}), "No connection");
    EXPECT_EQ(UI.Messages,
              QStringList{"The entered connection is incorrect. Change the connection name and try "
                          "again. [14001]"});
    EXPECT_TRUE(UI.ConnectionLists.isEmpty());

    // No default connection: the chooser, whose choice becomes the default.
    TRQRegistry store;
    // A second connection besides the fixture's own, so the chooser has two entries to offer.
    store.AddConnection(QStringLiteral("Second"));
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(RQRegKeyConnections, false));
    reg.DeleteValue(RQRegValDefaultConnection);
    reg.CloseKey();
    // Guards the preparation: with a default still stored, the next start would not open the
    // chooser.
    ASSERT_TRUE(store.DefaultConnection().isEmpty());
    // A new UI drops the messages and lists recorded so far, so the counts below belong to the
    // next start alone.
    UI = TScriptedLoginUI();
    UI.Connection = QStringLiteral("Fixture");
    UI.Logins = {{QStringLiteral("admin"), QStringLiteral("secret")}};
    EXPECT_EQ(CreateSession(), QString());
    ASSERT_EQ(UI.ConnectionLists.size(), 1);
    EXPECT_EQ(UI.ConnectionLists.at(0).size(), 2);
    EXPECT_EQ(store.DefaultConnection(), "Fixture");

    // Chooser closed without a choice.
    reg.OpenKey(RQRegKeyConnections, false);
    // The start above stored its choice as the default, so the value has to go again before the
    // chooser can return.
    reg.DeleteValue(RQRegValDefaultConnection);
    reg.CloseKey();
    User.reset();
    // The fresh UI names no connection, which the session takes as a cancelled choice.
    UI = TScriptedLoginUI();
    EXPECT_EQ(CreateSession(), "Choose Connection canceled by user");
}

class ThreeEndpoints : public SessionFixture
{
protected:
    // The number is stored by the constructor and used later in SetUp, where the servers are built
    // with three endpoints.
    ThreeEndpoints() : SessionFixture(3) {}
};

TEST_F(ThreeEndpoints, SecondAnsweringOkOpensAtMostThreeSockets)
{
    StartServers();
    // Endpoints 0 and 2 refuse, which leaves 1 as the only one that can succeed; the port
    // comparison below shows that the session ended up there.
    Servers->SetInitResult(0, QStringLiteral("connectionRefused"));
    Servers->SetInitResult(2, QStringLiteral("connectionRefused"));
    // Keep the stored endpoints as they are for the next check.
    TRQRegistry().SetUpdateConnectionEndpoints(TQuorTestServers::ConnectionName, false);
    UI.Logins = {{QStringLiteral("admin"), QStringLiteral("secret")}};
    ASSERT_EQ(CreateSession(), QString()) << UI.Messages.join("|").toStdString() << "\n"
                                          << Servers->Central(0).Received().join("|").toStdString() << "\n"
                                          << Servers->Central(1).Received().join("|").toStdString();
    EXPECT_EQ(User->ServerPort(), Servers->Central(1).Port());
    // An upper bound and not an exact number, as the session need not have opened every endpoint
    // by the time one answers ok.
    EXPECT_LE(Servers->CentralConnections(), 3);
    EXPECT_EQ(Servers->Central(1).Connections(), 1);
    // Failures before the success are logged, not shown.
    EXPECT_TRUE(UI.Messages.isEmpty());
}

TEST_F(ThreeEndpoints, LowestFailureRankIsShown)
{
    StartServers();
    Servers->SetInitResult(0, QStringLiteral("connectionRefused"));
    // Two kinds of failure are mixed, with the odd one in the middle, so the message cannot simply
    // be taken from whichever endpoint comes first or last without regard to rank.
    Servers->SetInitResult(1, QStringLiteral("maxConcurrentConn"));
    Servers->SetInitResult(2, QStringLiteral("connectionRefused"));
    EXPECT_NE(CreateSession(), QString());
    ASSERT_FALSE(UI.Messages.isEmpty());
    EXPECT_EQ(UI.Messages.at(0), TRQUser::InitFailureText(0));
    EXPECT_TRUE(UI.Messages.at(0).endsWith("[14027]"));
    // Exactly three sockets here, because without a success every endpoint has to be tried before
    // the failures can be compared.
    EXPECT_EQ(Servers->CentralConnections(), 3);
    EXPECT_TRUE(UI.LoginUserNames.isEmpty());
}

TEST_F(ThreeEndpoints, NoneOpeningShowsNoEndpointResponding)
{
    StartServers();
    // Stopped only after StartServers has configured the connection, so the settings name
    // endpoints at which nothing listens any more.
    Servers->Stop();
    EXPECT_NE(CreateSession(), QString());
    ASSERT_FALSE(UI.Messages.isEmpty());
    EXPECT_TRUE(UI.Messages.at(0).endsWith("[14003]"));
    EXPECT_TRUE(UI.LoginUserNames.isEmpty());
}

TEST_F(ThreeEndpoints, EndpointRefreshFromTheReply)
{
    StartServers();
    const QStringList all = Servers->EndPointList();
    struct
    {
        const char *Name;
        QStringList Reply;
        QStringList Expected; // stored endpoints afterwards (host, port...)
    } cases[] = {
        {"replaced", {"10.0.0.1", "4000", "10.0.0.2", "4001"}, {"10.0.0.1", "4000", "10.0.0.2", "4001"}},
        {"empty list keeps the stored ones", {}, all},
        {"bad ports skipped",
         {"10.0.0.1", "0", "10.0.0.2", "70000", "10.0.0.3", "x", "10.0.0.4", "4002"},
         {"10.0.0.4", "4002"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Puts the fixture's endpoints back, since the previous case may have replaced them; the
        // case with the empty reply expects exactly these.
        Servers->ConfigureConnection();
        NewSession();
        // No log-in is needed: once the connection is checked, the reply goes straight to the
        // method that stores it.
        ASSERT_TRUE(User->CheckConnection());
        User->SetConnectionEndpointsInRegistry(c.Reply);
        TRQRegistry store;
        QStringList stored;
        for (const QString &host : store.GetConnectionEndPoints(TQuorTestServers::ConnectionName)) {
            stored << host
                   << QString::number(
                          store.GetConnectionEndPointPort(TQuorTestServers::ConnectionName, host));
        }
        QStringList expected;
        for (int i = 0; i + 1 < c.Expected.size(); i += 2) {
            expected << c.Expected.at(i) << c.Expected.at(i + 1);
        }
        // The store lists endpoints in its own order: compare as pairs.
        QStringList a, b;
        // Each host is joined with its port before sorting, so sorting cannot pair a port with
        // another host.
        for (int i = 0; i + 1 < stored.size(); i += 2)
            a << stored.at(i) + ":" + stored.at(i + 1);
        for (int i = 0; i + 1 < expected.size(); i += 2)
            b << expected.at(i) + ":" + expected.at(i + 1);
        a.sort();
        b.sort();
        EXPECT_EQ(a, b);
    }
}

TEST_F(SessionFixture, FailedSingleSignOnEndsTheStart)
{
    struct
    {
        const char *Name;
        bool LoadFails;
        bool NoCodes;
        QString Message;
    } cases[] = {
        {"component missing", true, false,
         "Login, via Single Sign On, with your windows account failed. [10004]"},
        {"no codes", false, true, "Login, via Single Sign On, with your windows account failed. [10003]"},
    };
    StartServers();
    TFixtureSso sso;
    sso.Enabled = true;
    // Enforced makes the session use single sign-on without "-sso", which is why the cases below
    // start with no arguments.
    sso.Enforced = true;
    Servers->SetInitReply(0, QStringLiteral("ok"), Servers->EndPointList(), sso);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // The servers stay up for all cases. The old session goes first, because it holds pointers
        // to the UI and the fake that are reset next.
        User.reset();
        UI = TScriptedLoginUI();
        Terminated = 0;
        Sso = TFakeSingleSignOn();
        Sso.LoadFails = c.LoadFails;
        // The two cases differ in where sign-on fails: a component that does not load gives
        // [10004], one that runs but returns no codes gives [10003].
        Sso.Result.Codes = c.NoCodes ? QStringList() : QStringList{"code-1"};
        EXPECT_NE(CreateSession(), QString());
        EXPECT_EQ(UI.Messages, QStringList{c.Message});
        EXPECT_TRUE(UI.LoginUserNames.isEmpty());
        EXPECT_EQ(Terminated, 1);
    }
    // Enforced, but refused on the command line: the dialog.
    User.reset();
    UI = TScriptedLoginUI();
    Sso = TFakeSingleSignOn();
    // The fake would still fail to load, so the start can only succeed if "-NOSSO" really keeps
    // the session away from it.
    Sso.LoadFails = true;
    UI.Logins = {{QStringLiteral("admin"), QStringLiteral("secret")}};
    EXPECT_EQ(CreateSession({"-NOSSO"}), QString());
    EXPECT_EQ(UI.LoginUserNames.size(), 1);
}

TEST_F(SessionFixture, KeptPasswordIsNotPlainText)
{
    StartServers();
    TAdminUser &user = NewSession();
    // The last text has characters that take two bytes in UTF-8 and is much longer than the
    // others, so both encoding and length must survive the way in and out.
    const QString cases[] = {"", "a", "secret", "p\u00e4ss w\u00f6rd with spaces and a long tail 0123456789"};
    for (const QString &password : cases) {
        user.SetPassword(password);
        EXPECT_EQ(user.GetPassword(), password);
        // An empty password is kept as no bytes at all. It would equal its plain text, so it has a
        // check of its own.
        if (!password.isEmpty()) {
            const QByteArray plain = password.toUtf8();
            EXPECT_NE(user.KeptPasswordBytes(), plain);
            // A byte or two of the plain text turns up in random bytes by chance; four no longer do.
            if (plain.size() >= 4) {
                EXPECT_FALSE(user.KeptPasswordBytes().contains(plain));
            }
        } else {
            EXPECT_TRUE(user.KeptPasswordBytes().isEmpty());
        }
    }
}

TEST_F(SessionFixture, PasswordChangeThroughTheRestRoad)
{
    struct
    {
        const char *Name;
        QString CentralResult;
        int PwdValidDays;
        QString Forced; // message of the dialog
    } cases[] = {
        {"voluntary after the expiry question", "ok", 3, ""},
        {"forced after passwordExpired", "passwordExpired", 0, "Your password must be changed."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        // The two cases need different users, so the servers are built anew; the UI is not part of
        // SetUp and is replaced separately.
        SetUp();
        UI = TScriptedLoginUI();
        TFixtureUser user = DefaultUser();
        user.CentralResult = c.CentralResult;
        user.PwdValidDays = c.PwdValidDays;
        StartServers(user);
        UI.Logins = {{QStringLiteral("admin"), QStringLiteral("secret")}};
        // Used by the first case only, where 3 remaining days lead to the question; an expired
        // password opens the dialog without asking.
        UI.YesNoAnswers = {true};
        UI.NewPasswords = {QStringLiteral("n3w-secret")};
        ASSERT_EQ(CreateSession(), QString());
        // Both ways lead through the same dialog. An empty message marks the voluntary change, a
        // text the forced one.
        EXPECT_EQ(UI.ForcedMessages, QStringList{c.Forced});
        EXPECT_EQ(UI.PasswordResults, QList<int>{0});
        EXPECT_TRUE(UI.Messages.contains("The password has been changed"));
        EXPECT_EQ(User->GetPassword(), "n3w-secret");
        // The mark must be gone after the change, otherwise the session would still count as
        // waiting for a new password.
        EXPECT_FALSE(User->IsPasswordChangeForced());
        // Counts the procedure over all gateway requests, since other calls may share the list;
        // the change itself must have been sent once.
        int changes = 0;
        for (const TGatewayRequest &request : Servers->Gateway().Requests()) {
            changes += int(request.Procedures.count("AgentPasswordChange"));
            EXPECT_TRUE(request.Rejection.isEmpty()) << request.Rejection.toStdString();
        }
        EXPECT_EQ(changes, 1);
        // The old password must match the kept one; nothing is sent otherwise.
        const int before = Servers->Gateway().RequestCount();
        // The kept password is "n3w-secret" by now, so "secret" is the wrong old password: the
        // call returns 6, where the successful change gave 0, and the request count stays the
        // same.
        EXPECT_EQ(User->ChangePassword(QStringLiteral("secret"), QStringLiteral("other")), 6);
        EXPECT_EQ(Servers->Gateway().RequestCount(), before);
    }
}

TEST_F(SessionFixture, AutoRegisterFromTheCommandLine)
{
    StartServers();
    // The switch is written in capitals here and in small letters below; both forms must work.
    ASSERT_EQ(CreateSession({"-AUTOREGISTER", "-l", "admin", "-p", "secret"}), QString());
    EXPECT_TRUE(UI.LoginUserNames.isEmpty());
    EXPECT_EQ(User->UserIdText(), "admin");

    // A refused password falls back to the dialog with the name filled in.
    User.reset();
    UI = TScriptedLoginUI();
    // The empty name in the script accepts the name the dialog offers, which is the one given with
    // "-l".
    UI.Logins = {{QString(), QStringLiteral("secret")}};
    ASSERT_EQ(CreateSession({"-autoregister", "-l", "admin", "-p", "wrong"}), QString());
    EXPECT_EQ(UI.LoginUserNames, QStringList{"admin"});
    EXPECT_EQ(UI.Messages, QStringList{"The username or password is incorrect."});
}

TEST_F(SessionFixture, SingleSignOnLogsInWithTheServersUserName)
{
    StartServers();
    TFixtureSso sso;
    sso.Enabled = true;
    sso.AdfsEndpoint = QStringLiteral("https://sso.quor.test/authorize");
    sso.CodeChallenge = QStringLiteral("ch-1");
    sso.LoopbackPort = 50000;
    sso.LoopbackPortSpan = 5;
    sso.LoginTimeout = 30;
    Servers->SetInitReply(0, QStringLiteral("ok"), Servers->EndPointList(), sso);
    // The client has only codes and no user name, so the name the session ends up with must come
    // from the server.
    Servers->SetSsoLogin(QStringLiteral("sso.user"));
    Sso.Result.Codes = {QStringLiteral("code-1"), QStringLiteral("code-2")};
    Sso.Result.LandingPage = QStringLiteral("http://127.0.0.1:50000/quor-sso");
    // Enabled but not enforced: only "-sso" asks for it.
    ASSERT_EQ(CreateSession({"-sso"}), QString());
    EXPECT_TRUE(UI.LoginUserNames.isEmpty());
    EXPECT_EQ(User->UserIdText(), "sso.user");
    // One sign-on has to serve both registrations, which is why it returns more than one code.
    ASSERT_EQ(Sso.Requests.size(), 1);
    EXPECT_EQ(Sso.Requests.at(0).AdfsEndpoint, sso.AdfsEndpoint);
    EXPECT_EQ(Sso.Requests.at(0).CodeChallenge, "ch-1");
    // The server gives the timeout in seconds and the request carries milliseconds: 30 becomes
    // 30000.
    EXPECT_EQ(Sso.Requests.at(0).TimeoutMs, 30000);
    EXPECT_EQ(Sso.Requests.at(0).LoopbackPort, 50000);
    EXPECT_EQ(Sso.Requests.at(0).LoopbackPortSpan, 5);
    EXPECT_EQ(Sso.Requests.at(0).Mode, 3);
    // registerClient takes the first code, ARegister4 the next.
    const QString reg = Servers->Central().Received().filter("registerClient").value(0);
    EXPECT_TRUE(reg.contains("code-1"));
    EXPECT_FALSE(reg.contains("code-2"));
    // Without single sign-on the last session is stored; with it, not.
    EXPECT_TRUE(TRQRegistry().GetLastUserId("Admin").isEmpty());
}

TEST_F(SessionFixture, WorkPlaceIdFromClientNameOrHostName)
{
    StartServers();
    TAdminUser &user = NewSession();
    // Each case brings a predicate instead of a fixed text, because a resolved host name depends
    // on the machine. Names under "invalid" are reserved and do not resolve, so the last case can
    // expect an exact id.
    struct
    {
        const char *ClientName;
        std::function<bool(const QString &)> Check;
    } cases[] = {
        {"127.0.0.1", [](const QString &id) { return id == "127.0.0.1" || id.startsWith("127.0.0.1|"); }},
        // "Console" counts as not set: the host name is resolved instead.
        {"Console", [](const QString &id) { return !id.contains("Console") && !id.isEmpty(); }},
        {"", [](const QString &id) { return !id.isEmpty(); }},
        // A name that does not resolve is the workplace id itself.
        {"no-such-host.invalid", [](const QString &id) { return id == "no-such-host.invalid"; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ClientName);
        qputenv("CLIENTNAME", c.ClientName);
        // The variable is read again on each call, so one session that never logs in serves all
        // cases.
        user.SetWorkPlaceId();
        EXPECT_TRUE(c.Check(user.WorkPlaceId())) << user.WorkPlaceId().toStdString();
    }
}
