/*
 * Gives each test a private settings directory, its own servers and a session whose callbacks
 * write into the fixture. SetUp points the settings hives at a fresh temporary directory and
 * builds the servers; StartServers must then add the user, start them and configure the connection
 * before a session can log in. The callbacks hold plain pointers to the fixture and the servers,
 * so TearDown destroys the session before the servers.
 */
#include "session_helper.h"

#include "connection/appsrvconn.h"
#include "connection/vqconnection.h"

#include "model/modelsession.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace {

QCoreApplication &App()
{
    if (QCoreApplication *app = QCoreApplication::instance()) {
        return *app;
    }
    // QCoreApplication keeps references to argc and argv, so they must live as long as the
    // application itself.
    static int argc = 1;
    static char name[] = "session_tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

} // namespace

bool RunEventsUntil(const std::function<bool()> &Done, int TimeoutMs)
{
    const QDeadlineTimer deadline(TimeoutMs);
    while (!Done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    // Done is asked once more, so a condition met by the last round of events counts even after
    // the deadline.
    return Done();
}

TFixtureUser SessionFixture::DefaultUser()
{
    TFixtureUser user;
    user.Name = QStringLiteral("admin");
    user.Password = QStringLiteral("secret");
    return user;
}

void SessionFixture::SetUp()
{
    App();
    Dir = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(Dir->isValid());
    qputenv("QUOR_USER_HIVE", Dir->filePath(QStringLiteral("user.json")).toLocal8Bit());
    qputenv("QUOR_MACHINE_HIVE", Dir->filePath(QStringLiteral("machine.json")).toLocal8Bit());
    qputenv("CLIENTNAME", "127.0.0.1");
    Servers = std::make_unique<TQuorTestServers>(FEndpoints);
}

void SessionFixture::TearDown()
{
    User.reset();
    Servers.reset();
    qunsetenv("CLIENTNAME");
}

void SessionFixture::StartServers(const TFixtureUser &User)
{
    Servers->AddUser(User);
    ASSERT_TRUE(Servers->Start());
    Servers->ConfigureConnection();
}

TAdminUser &SessionFixture::NewSession(const QStringList &Arguments)
{
    TSessionEnvironment env;
    env.UI = &UI;
    env.Arguments = Arguments;
    env.SingleSignOn = UseFakeSso ? &Sso : nullptr;
    env.Terminate = [this] { ++Terminated; };
    env.ConnectionLost = [this] { ++Lost; };
    env.AskText = [this](const QString &, const QString &Prompt, QString &Value) {
        // Recorded before the answer is looked up, so a cancelled question shows up in TextPrompts
        // too.
        TextPrompts.append(Prompt);
        if (TextAnswers.isEmpty()) {
            return false;
        }
        Value = TextAnswers.takeFirst();
        return true;
    };
    env.Version = QStringLiteral("1.0.0");
    TQuorTestServers *servers = Servers.get();
    env.Registered = [servers](const QString &TimeStamp, const QByteArray &Key) {
        servers->SetGatewaySession(TimeStamp, Key);
    };
    // The new session is built before the assignment destroys the old one; a test that must not
    // have both alive resets User first.
    User = std::make_unique<TAdminUser>(env);
    return *User;
}

QString SessionFixture::CreateSession(const QStringList &Arguments)
{
    TAdminUser &user = NewSession(Arguments);
    try {
        user.Create();
    } catch (const ERQException &e) {
        // An exception without text becomes "(empty)", because an empty result means that Create
        // succeeded.
        return e.Message().isEmpty() ? QStringLiteral("(empty)") : e.Message();
    }
    return QString();
}
