/*
 * Runs a set of test servers in one process: central servers, an application server and a gateway,
 * built around one shared host. A log-in at a central server hands its session to the gateway, and
 * record requests there become procedure calls on the host. The central servers' ports are read
 * after their start, so the initRequest replies and the client's stored connection are written
 * after it. RunFixtureServer wraps this as a program: it parses options, prepares a settings hive,
 * adds data and users, starts the servers, prints their addresses and runs the event loop until
 * the lifetime is over.
 */
#include "fixture.h"

#include "base/osinfo.h"
#include "connection/gravonmsg.h"
#include "connection/msgparser.h"
#include "connection/vqconnection.h"

#include "settings/registry.h"
#include "settings/rqregistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>
#include <utility>

namespace {

std::unique_ptr<TGravonMsg> NewReply(const QString &Name)
{
    return std::make_unique<TGravonMsg>(
        std::make_unique<TMetaList>(Name),
        std::make_unique<THeader>(QStringLiteral("reply"), QStringLiteral("ok")));
}

// The central server's own requests on callback records carried out on the host's records: the
// procedure's code in the reply (0: "ok", else "failed" with the code as dbError).
QString CallRecordReply(const QString &Name, const TSpResult &Result, bool WithCode)
{
    auto msg = NewReply(Name);
    auto kv = std::make_unique<TKeyValueList>();
    kv->SetAsIdentifier(QStringLiteral("result"), Result.Code == 0 ? QStringLiteral("ok") : QStringLiteral("failed"));
    if (WithCode)
        kv->SetAsInteger(QStringLiteral("dbError"), Result.Code);
    msg->Body()->SetAsKeyValueList(0, std::move(kv));
    return TParser::MsgToText(*msg);
}

// Gives null when the body is empty or does not start with a key-value list. The handlers use the
// pointer only while they hold the request and do not free it.
const TKeyValueList *RequestItems(const TGravonMsg &Request)
{
    const TMetaList *body = Request.Body();
    return body->Count() > 0 && body->GetItemType(0) == itKeyValueList ? body->GetAsKeyValueList(0) : nullptr;
}

// The handlers keep a reference to Host, which must outlive them, but a copy of the session, which
// is a local of this function. A request without items gets an empty text and makes no procedure
// call.
void WireCallRecords(TCentralServer &Central, TSpHost &Host)
{
    const TSpSession central{QStringLiteral("central"), QString()};
    Central.SetHandler(QStringLiteral("changeCallbackRecord"), [&Host, central](const TGravonMsg &Request) {
        const TKeyValueList *items = RequestItems(Request);
        if (!items)
            return QString();
        // Every field as "key~value", escaped as the host's lists are.
        QStringList pairs;
        // Backslashes are doubled before separators are escaped; the other way round, the
        // backslash added for a "~" would be doubled too and the separator would split the item.
        // The value a~b is sent as a\~b.
        auto escaped = [](QString text) {
            return text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('~'), QStringLiteral("\\~"));
        };
        // Names and values alternate, the form that SplitEscapedTuples cuts up with a width of 2.
        for (int i = 0; i < items->Count(); ++i)
            pairs << escaped(items->GetName(i)) << escaped(items->GetAsString(items->GetName(i)));
        TSpCall call;
        call.Name = QStringLiteral("CentralChangeCallbackRecord");
        call.InParams.insert(QStringLiteral("recordId"), items->GetAsString(QStringLiteral("recordId")));
        call.InParams.insert(QStringLiteral("key_value_list"), pairs.join(QLatin1Char('~')));
        return CallRecordReply(QStringLiteral("changeCallbackRecord"), Host.Call(call, central), true);
    });
    Central.SetHandler(QStringLiteral("deleteCallRecord"), [&Host, central](const TGravonMsg &Request) {
        const TKeyValueList *items = RequestItems(Request);
        if (!items)
            return QString();
        TSpCall call;
        call.Name = QStringLiteral("CentralCloseCallRecord");
        call.InParams.insert(QStringLiteral("recordId"), items->GetAsString(QStringLiteral("recordId")));
        return CallRecordReply(QStringLiteral("deleteCallRecord"), Host.Call(call, central), false);
    });
}

} // namespace

// The servers are given FHost, so the host is made first. The number of endpoints is clamped to
// 1..MaxEndpoints, and the record handlers of all central servers work on the same host.
TQuorTestServers::TQuorTestServers(int Endpoints, const QString &DatabaseFile) : FHost(DatabaseFile)
{
    FAppServer = std::make_unique<TAppServerFrontEnd>(FHost);
    // One certificate for every gateway of the process: making a key pair costs more than a start.
    static const TTestCertificate certificate = MakeSelfSignedCertificate(QStringLiteral("127.0.0.1"));
    FCertificate = certificate;
    FGateway = std::make_unique<TGatewayThread>(FHost, FCertificate);
    for (int i = 0; i < qBound(1, Endpoints, MaxEndpoints); ++i) {
        auto central = std::make_unique<TCentralServer>();
        central->SetTimeStamp(QLatin1String(TimeStamp));
        WireCallRecords(*central, FHost);
        FCentral.push_back(std::move(central));
    }
}

// Runs before the members are destroyed, so the servers are stopped while the host they use still
// exists.
TQuorTestServers::~TQuorTestServers()
{
    Stop();
}

// Belongs before Start, which takes the start time from the clock and passes clock and lifetime on
// to the central servers. Clock gives milliseconds, and an empty one selects the steady clock;
// less than one second counts as one.
void TQuorTestServers::SetLifetime(qint64 Seconds, std::function<qint64()> Clock)
{
    FLifetimeMs = std::max<qint64>(1, Seconds) * 1000;
    FClock = std::move(Clock);
}

qint64 TQuorTestServers::NowMs() const
{
    return FClock ? FClock()
                  : std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
}

bool TQuorTestServers::LifetimeOver() const
{
    // A negative FStartedMs means not started, so the lifetime cannot be over then.
    return FStartedMs >= 0 && NowMs() - FStartedMs >= FLifetimeMs;
}

// The order matters: the application server starts first because the central servers are given its
// port, and the initRequest replies come last because they list the ports of all central servers.
// After a failure the servers already started are left to Stop or the destructor.
bool TQuorTestServers::Start()
{
    FStartedMs = NowMs();
    if (!FGateway->IsListening() || !FAppServer->Start(FAppServerPort)) {
        return false;
    }
    for (auto &central : FCentral) {
        central->SetAppSrvPort(FAppServer->Port());
        // As in the system: a log-in at the central server is a session the gateway accepts.
        central->SetRegisteredHandler([this](const QString &timeStamp, const QByteArray &key) {
            Gateway().SetSession(timeStamp, key);
        });
        // The central server counts its lifetime in int milliseconds: a longer one is as good as
        // endless, and the program ends the fixture at its own.
        central->SetLifetime(int(std::min<qint64>(FLifetimeMs, std::numeric_limits<int>::max())));
        central->SetClock(FClock);
        if (!central->Start()) {
            return false;
        }
    }
    // The default initRequest answer names the one endpoint that answers; the fixture's names all.
    for (int i = 0; i < EndpointCount(); ++i) {
        SetInitReply(i, QStringLiteral("ok"), EndPointList());
    }
    return true;
}

void TQuorTestServers::Stop()
{
    for (auto &central : FCentral) {
        central->Stop();
    }
    if (FAppServer) {
        FAppServer->Stop();
    }
}

QString TQuorTestServers::GatewayAddress() const
{
    return FGateway->BaseAddress();
}

QString TQuorTestServers::ClientGatewayAddress() const
{
    return FClientGateway.isEmpty() ? GatewayAddress() : FClientGateway;
}

// For clients that reach the servers by other ports or another gateway address than the servers'
// own. What carries an address is written again: application server port, initRequest replies and
// each added user's cwUrl. Call it after Start, which would set the application server's own port
// again, and before SetSsoLogin, whose reply keeps the gateway address it was made with.
void TQuorTestServers::SetClientAddresses(const QList<quint16> &CentralPorts, quint16 AppServerPort,
                                          const QString &GatewayAddress)
{
    FClientCentralPorts = CentralPorts;
    FClientGateway = GatewayAddress;
    for (auto &central : FCentral) {
        central->SetAppSrvPort(AppServerPort != 0 ? AppServerPort : FAppServer->Port());
    }
    for (int i = 0; i < EndpointCount(); ++i) {
        SetInitReply(i, QStringLiteral("ok"), EndPointList());
    }
    for (const TFixtureUser &user : std::as_const(FUsers)) {
        AddCentralUser(user);
    }
}

// Kept apart from AddUser so that SetClientAddresses can register the known users again with a new
// address without adding them to FUsers twice.
void TQuorTestServers::AddCentralUser(const TFixtureUser &User)
{
    TCentralUser central;
    central.Password = User.Password;
    central.Result = User.CentralResult;
    central.PwdValidDays = User.PwdValidDays;
    central.Areas = User.Areas;
    central.CwUrl = ClientGatewayAddress();
    for (auto &server : FCentral) {
        server->AddUser(User.Name, central);
    }
}

// A user has to be known in three places: at each central server, at the application server and as
// an agent row in the host. OR IGNORE leaves a row that is already there, as in a kept database,
// unchanged.
void TQuorTestServers::AddUser(const TFixtureUser &User)
{
    FUsers.append(User);
    AddCentralUser(User);
    FAppServer->SetAccount(User.Name, User.Password, User.AppServerResult);
    FHost.Exec(
        QStringLiteral("INSERT OR IGNORE INTO agent (agent_name, first_name, last_name) VALUES (:n, :n, :n)"),
        {{QStringLiteral("n"), User.Name}});
}

bool TQuorTestServers::LoadDemoData(QString *Error)
{
    // demo.json first, then each subsystem's own demo rows (demo_<name>.json) by name.
    QStringList more = QDir(QStringLiteral(":/catalogue")).entryList({QStringLiteral("demo_*.json")}, QDir::Files);
    // demo.json has no underscore, so the pattern does not find it again; it is put at the head of
    // the list below.
    more.sort();
    QStringList paths{QStringLiteral(":/catalogue/demo.json")};
    for (const QString &name : std::as_const(more))
        paths << QStringLiteral(":/catalogue/") + name;
    return FHost.LoadCataloguesOnce(paths, Error);
}

// Item 0 of the body holds the settings and item 1 one flat list of hosts and ports in turn, as
// EndPointList returns it.
QString TQuorTestServers::InitReplyText(const QString &Result, const QStringList &EndPoints,
                                        const TFixtureSso &Sso)
{
    auto msg = NewReply(QStringLiteral("initRequest"));
    auto kv = std::make_unique<TKeyValueList>();
    kv->SetAsIdentifier("result", Result);
    kv->SetAsInteger("serverPingTime", 30);
    kv->SetAsInteger("timeoutRequestToServer", 10);
    kv->SetAsBool("encryptedTCPAgent", false);
    kv->SetAsBool("ssoEnabled", Sso.Enabled);
    kv->SetAsBool("ssoEnforced", Sso.Enforced);
    kv->SetAsLiteral("pellorUrlCompanyName", "Quor Test");
    kv->SetAsLiteral("ssoAdfsEndpoint", Sso.AdfsEndpoint);
    kv->SetAsLiteral("ssoCodeChallenge", Sso.CodeChallenge);
    kv->SetAsInteger("ssoLoopbackPort", Sso.LoopbackPort);
    kv->SetAsInteger("ssoLoopbackPortSpan", Sso.LoopbackPortSpan);
    kv->SetAsInteger("ssoLoginTimeout", Sso.LoginTimeout);
    kv->SetAsLiteral("onlineHelpBaseUrl", "https://help.quor.test/");
    msg->Body()->SetAsKeyValueList(0, std::move(kv));
    auto list = std::make_unique<TValueList>();
    // Steps by pairs; the test on i + 1 leaves out a last host that has no port.
    for (int i = 0; i + 1 < EndPoints.size(); i += 2) {
        list->SetAsLiteral(i, EndPoints.at(i));
        list->SetAsNum(i + 1, EndPoints.at(i + 1));
    }
    msg->Body()->SetAsValueList(1, std::move(list));
    return TParser::MsgToText(*msg);
}

QString TQuorTestServers::ConnectReplyText(const QString &Result)
{
    auto msg = NewReply(QStringLiteral("connectClient"));
    auto kv = std::make_unique<TKeyValueList>();
    kv->SetAsIdentifier("result", Result);
    kv->SetAsLiteral("timeStamp", QLatin1String(TimeStamp));
    kv->SetAsLiteral("publicKey", "");
    kv->SetAsInteger("appSrvPortNumber", 0);
    kv->SetAsInteger("appSrvPingTime", 0);
    msg->Body()->SetAsKeyValueList(0, std::move(kv));
    return TParser::MsgToText(*msg);
}

// Item 1, the areas, holds one empty key-value list: a log-in scripted this way brings no area
// data.
QString TQuorTestServers::RegisterReplyText(const QString &Result, const QString &UserName,
                                            const QString &CwUrl)
{
    auto msg = NewReply(QStringLiteral("registerClient"));
    auto kv = std::make_unique<TKeyValueList>();
    kv->SetAsIdentifier("result", Result);
    kv->SetAsInteger("pwdValidDays", 0);
    kv->SetAsLiteral("userName", UserName);
    kv->SetAsLiteral("company", "Quor Test");
    kv->SetAsLiteral("cwUrl", CwUrl);
    msg->Body()->SetAsKeyValueList(0, std::move(kv));
    auto areas = std::make_unique<TMetaList>();
    areas->SetAsKeyValueList(0, std::make_unique<TKeyValueList>());
    msg->Body()->SetAsMetaList(1, std::move(areas));
    return TParser::MsgToText(*msg);
}

// The rule is keyed by the message name alone, so the scripted reply names this user whoever
// registers. It holds the gateway address in force at the time of the call.
void TQuorTestServers::SetSsoLogin(const QString &UserName)
{
    TCentralRule rule;
    rule.ReplyText = RegisterReplyText(QStringLiteral("ok"), UserName, ClientGatewayAddress());
    for (auto &central : FCentral) {
        central->SetRule(QStringLiteral("registerClient"), rule);
    }
    FAppServer->SetAccount(UserName, QString());
    FHost.Exec(
        QStringLiteral("INSERT OR IGNORE INTO agent (agent_name, first_name, last_name) VALUES (:n, :n, :n)"),
        {{QStringLiteral("n"), UserName}});
}

void TQuorTestServers::SetInitReply(int Endpoint, const QString &Result, const QStringList &EndPoints,
                                    const TFixtureSso &Sso)
{
    TCentralRule rule;
    rule.ReplyText = InitReplyText(Result, EndPoints, Sso);
    Central(Endpoint).SetRule(QStringLiteral("initRequest"), rule);
}

void TQuorTestServers::SetConnectResult(const QString &Result)
{
    TCentralRule rule;
    if (Result != QLatin1String("ok")) {
        rule.ReplyText = ConnectReplyText(Result);
    }
    for (auto &central : FCentral) {
        central->SetRule(QStringLiteral("connectClient"), rule);
    }
}

void TQuorTestServers::ForceUnregister(const QString &Reason)
{
    for (auto &central : FCentral) {
        central->SendMessage(TCentralServer::UnregisterEvent(Reason));
    }
}

// Returns hosts and ports in turn, so callers step by two. hosts has four entries and is indexed
// by central server: a MaxEndpoints above four needs more of them. The servers' own ports are read
// here, so Start comes first.
QStringList TQuorTestServers::EndPointList() const
{
    // The settings store keys endpoints by host: each endpoint gets its own spelling of the
    // loopback address.
    static const char *const hosts[] = {"127.0.0.1", "127.1", "127.0.1", "2130706433"};
    QStringList list;
    for (size_t i = 0; i < FCentral.size(); ++i) {
        // value gives 0 past the end, so a short list of client ports falls back to the server's
        // own port for the rest.
        const quint16 client = FClientCentralPorts.value(qsizetype(i));
        list << QLatin1String(hosts[i]) << QString::number(client != 0 ? client : FCentral[i]->Port());
    }
    return list;
}

QString TQuorTestServers::ScrambleText()
{
    return QStringLiteral("Fixture-scramble-text-0123456789AB");
}

// Needs started servers for their ports, and writes to whatever user hive is in force, so
// RunFixtureServer picks the hive first. The old endpoints are cleared before the new ones are
// added, or a second run with other ports would leave dead ones behind.
void TQuorTestServers::ConfigureConnection(const QString &Name)
{
    TRQRegistry store;
    if (!store.ConnectionExists(Name)) {
        store.AddConnection(Name);
    }
    store.ClearConnectionEndPoints(Name);
    const QStringList endPoints = EndPointList();
    for (int i = 0; i + 1 < endPoints.size(); i += 2) {
        store.AddConnectionEndPoint(Name, endPoints.at(i), endPoints.at(i + 1).toInt());
    }
    store.SetDefaultConnection(Name);
    TRegistry reg(KEY_ALL_ACCESS);
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (reg.OpenKey(RQRegKeyConnections + Name, true)) {
        // The gateway's certificate is self-signed, so the client has to be told to accept it.
        reg.WriteString(RQRegValAcceptSelfSigned, QStringLiteral("true"));
        reg.WriteString(RQRegValPasswordScramble, ScrambleText());
        reg.CloseKey();
    }
}

void TQuorTestServers::SetGatewaySession(const QString &TimeStampText, const QByteArray &SessionKey)
{
    Gateway().SetSession(TimeStampText, SessionKey);
}

int TQuorTestServers::CentralConnections() const
{
    int count = 0;
    for (const auto &central : FCentral) {
        count += central->Connections();
    }
    return count;
}

QString NewFixturePassword()
{
    // Twelve random bytes fill exactly three 32-bit words; a length not divisible by 4 would leave
    // uninitialised bytes at the end. Base64 turns them into 16 characters without padding, and
    // its URL alphabet has neither a colon nor a blank, which separate names and passwords in the
    // options and in the printed line.
    QByteArray bytes(12, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool IsFixtureMode(const QStringList &Arguments)
{
    return Arguments.contains(QStringLiteral("--fixture"));
}

// Reads the arguments once from left to right and stops at the first error; unknown ones are
// passed over. The scripted results are collected and applied after the loop, so --central-result
// may stand before the --user it names.
TFixtureOptions ParseFixtureOptions(const QStringList &Arguments)
{
    TFixtureOptions options;
    auto addUser = [&options](const QString &nameAndPassword) {
        TFixtureUser user;
        // Only the first colon separates: "ann:a:b" is user ann with password a:b.
        user.Name = nameAndPassword.section(QLatin1Char(':'), 0, 0);
        user.Password = nameAndPassword.section(QLatin1Char(':'), 1);
        options.Users.append(user);
    };
    QList<QPair<QString, QString>> centralResults;
    QList<QPair<QString, QString>> appServerResults;
    for (int i = 0; i < Arguments.size() && options.Error.isEmpty(); ++i) {
        const QString arg = Arguments.at(i);
        // Past the end this is an empty text, so an option in last place needs no bounds check. A
        // branch that uses the value steps over it with ++i, so it is not read as an option
        // itself.
        const QString next = Arguments.value(i + 1);
        const qsizetype colon = next.indexOf(QLatin1Char(':'));
        if (arg == QLatin1String("--endpoints")) {
            // toInt gives 0 for text that is no number, which the lower bound turns into 1;
            // --lifetime does the same.
            options.Endpoints = qBound(1, next.toInt(), TQuorTestServers::MaxEndpoints);
            ++i;
        } else if (arg == QLatin1String("--lifetime")) {
            options.Lifetime = qMax(1, next.toInt());
            ++i;
        } else if (arg == QLatin1String("--appserver-port")) {
            bool ok = false;
            const uint port = next.toUInt(&ok);
            // Without the upper limit the cast to 16 bits would turn 65536 into 0.
            if (!ok || port > 65535)
                options.Error = QStringLiteral("invalid port for --appserver-port: ") + next;
            options.AppServerPort = quint16(port);
            ++i;
        } else if (arg == QLatin1String("--user") && colon > 0) {
            addUser(next);
            ++i;
        } else if (arg == QLatin1String("--central-result") || arg == QLatin1String("--appserver-result")) {
            if (colon <= 0 || colon + 1 >= next.size())
                options.Error = arg + QStringLiteral(" takes NAME:RESULT");
            (arg == QLatin1String("--central-result") ? centralResults : appServerResults)
                .append({next.left(colon), next.mid(colon + 1)});
            ++i;
        } else if (arg == QLatin1String("--database") && !next.isEmpty()) {
            options.Database = next;
            ++i;
        } else if (arg == QLatin1String("--demo-data")) {
            options.DemoData = true;
        }
    }
    // The scripted refusals of a user's log-in: registerClient on the central servers, ARegister4 on
    // the application server.
    auto script = [&options](const QList<QPair<QString, QString>> &results, const char *option,
                             QString TFixtureUser::*field) {
        // field selects which result is written, so one loop serves both options. A name that fits
        // no user is an error, and the first error is the one kept.
        for (const QPair<QString, QString> &entry : results) {
            const QString &name = entry.first;
            const QString &result = entry.second;
            auto it = std::find_if(options.Users.begin(), options.Users.end(),
                                   [&name](const TFixtureUser &u) { return u.Name == name; });
            if (it == options.Users.end()) {
                if (options.Error.isEmpty())
                    options.Error =
                        QStringLiteral("%1 names the unknown user %2").arg(QLatin1String(option), name);
                continue;
            }
            (*it).*field = result;
        }
    };
    script(centralResults, "--central-result", &TFixtureUser::CentralResult);
    script(appServerResults, "--appserver-result", &TFixtureUser::AppServerResult);
    return options;
}

// Reports on stdout, one line per fact, for whoever started it. Returns 2 for bad options, 1 when
// the start-up fails, and otherwise the event loop's exit code.
int RunFixtureServer(const QStringList &Arguments)
{
    QTextStream out(stdout);
    // A password handed over out of sight of the process list; overwritten in the environment block
    // and removed once read.
    const QString fromEnv = QString::fromUtf8(TakeSecretFromEnvironment("QUOR_FIXTURE_USER"));
    QStringList arguments = Arguments;
    // The value goes in first and the option before it, so the parser sees --user NAME:PASSWORD
    // ahead of the other arguments. Without a name before the colon the value is not used.
    if (fromEnv.indexOf(QLatin1Char(':')) > 0) {
        arguments.prepend(fromEnv);
        arguments.prepend(QStringLiteral("--user"));
    }
    TFixtureOptions options = ParseFixtureOptions(arguments);
    if (!options.Error.isEmpty()) {
        out << options.Error << '\n';
        return 2;
    }
    QList<TFixtureUser> &users = options.Users;
    const int endpoints = options.Endpoints;
    const int lifetime = options.Lifetime;
    const QString database = options.Database;
    const bool demoData = options.DemoData;
    if (users.isEmpty()) {
        // Never a built-in password: one made for this run.
        TFixtureUser user;
        user.Name = QStringLiteral("admin");
        user.Password = NewFixturePassword();
        users.append(user);
        // Printed because the caller has no other way to learn the password.
        out << "user " << user.Name << ' ' << user.Password << '\n';
    }
    // The connection goes into the hive the caller names, never into the user's own settings: without
    // one, into a hive of this run's own.
    std::optional<QTemporaryDir> ownHive;
    if (qEnvironmentVariable(UserHiveEnvVar).isEmpty()) {
        // ownHive is declared outside this block so that the folder stays until the function
        // returns; QTemporaryDir then deletes it. The Xs in the name are replaced to make it
        // unique.
        ownHive.emplace(QDir::temp().filePath(QStringLiteral("quor-fixture-XXXXXX")));
        if (!ownHive->isValid()) {
            out << "no QUOR_USER_HIVE and no temporary folder for one: " << ownHive->errorString() << '\n';
            return 1;
        }
        const QString path = ownHive->filePath(QStringLiteral("registry-user.json"));
        // Set before ConfigureConnection, so that the settings written there land in this hive.
        qputenv(UserHiveEnvVar, QFile::encodeName(path));
        out << "hive " << path << '\n';
    }
    TQuorTestServers servers(endpoints, database);
    servers.SetAppServerPort(options.AppServerPort);
    servers.SetLifetime(lifetime);
    if (!database.isEmpty() && !servers.Host().LoadErrors().isEmpty()) {
        // A database kept from catalogues that have changed since: the servers would lack procedures.
        out << "the database " << database
            << " does not fit the catalogues of this test server; start with a new one\n";
        for (const QString &e : servers.Host().LoadErrors()) {
            out << "  " << e << '\n';
        }
        return 1;
    }
    if (demoData) {
        QString error;
        // Loaded before the users are added: where both have a row for the same agent, that of the
        // demo data stays and AddUser's insert is ignored.
        if (!servers.LoadDemoData(&error)) {
            out << "failed to store the demo data: " << error << '\n';
            return 1;
        }
    }
    for (const TFixtureUser &user : users) {
        servers.AddUser(user);
    }
    if (!servers.Start()) {
        out << "failed to start\n";
        return 1;
    }
    servers.ConfigureConnection();
    const QStringList list = servers.EndPointList();
    for (int i = 0; i + 1 < list.size(); i += 2) {
        out << "central " << list.at(i) << ' ' << list.at(i + 1) << '\n';
    }
    out << "appserver " << servers.AppServer().Port() << '\n';
    out << "gateway " << servers.GatewayAddress() << '\n';
    if (!database.isEmpty()) {
        out << "database " << database << '\n';
    }
    // Comes after all the addresses, so a reader can wait for this line. The flush is needed
    // because exec blocks, and buffered lines would not reach a pipe until the end.
    out << "ready\n";
    out.flush();
    // The gateway's session follows the last log-in of the first endpoint.
    QTimer follow;
    QByteArray lastKey;
    // The captured locals live until exec returns. A key is passed on only when it differs from
    // the last one, so the gateway's session is not set again on each 20 ms tick.
    QObject::connect(&follow, &QTimer::timeout, [&] {
        if (servers.LifetimeOver()) {
            QCoreApplication::quit();
            return;
        }
        const QByteArray key = servers.Central().SessionKey();
        if (!key.isEmpty() && key != lastKey) {
            lastKey = key;
            servers.SetGatewaySession(servers.Central().TimeStamp(), key);
        }
    });
    follow.start(20);
    return QCoreApplication::exec();
}
