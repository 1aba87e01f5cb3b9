// The whole test back end in one object, for session tests and the demo: one
// or more central servers (the endpoints of a connection), the application
// server and the REST gateway over one stored-procedure host, with shared
// state: users and passwords on every server, the time stamp and key pair of
// the central servers, the application server's port and the gateway's
// address in the central servers' replies, and the session key handed to the
// gateway after log-in.
#pragma once

#include <functional>

#include "appserver.h"
#include "centralserver.h"
#include "gateway.h"
#include "gatewaycert.h"
#include "sphost.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// A user known to all three servers.
struct TFixtureUser
{
    QString Name;
    QString Password;
    // registerClient's result for the right password ("ok", "passwordExpired", "accountLocked",
    // "ssoMultipleAgents", "notConnected"...).
    QString CentralResult = QStringLiteral("ok");
    int PwdValidDays = 0;
    // Offered with "ssoMultipleAgents" (key name, display name).
    QList<QPair<QString, QString>> Areas;
    // ARegister4's result for the right password.
    QString AppServerResult = QStringLiteral("ok");
};

// The single-sign-on settings of an initRequest reply.
struct TFixtureSso
{
    bool Enabled = false;
    bool Enforced = false;
    QString AdfsEndpoint;
    QString CodeChallenge;
    int LoopbackPort = 0;
    int LoopbackPortSpan = 0;
    int LoginTimeout = 60;
};

class TQuorTestServers
{
public:
    static constexpr const char *ConnectionName = "Fixture";
    static constexpr const char *TimeStamp = "20261216 10:00:00";

    static constexpr int MaxEndpoints = 4;

    // Endpoints: 1 to MaxEndpoints central servers. DatabaseFile: the stored-procedure host's SQLite
    // file, kept between runs (empty: in memory).
    explicit TQuorTestServers(int Endpoints = 1, const QString &DatabaseFile = QString());
    ~TQuorTestServers();
    TQuorTestServers(const TQuorTestServers &) = delete;
    TQuorTestServers &operator=(const TQuorTestServers &) = delete;

    // The application server's port (0, the default: any free one); before Start.
    void SetAppServerPort(quint16 Port) { FAppServerPort = Port; }
    // How long the servers serve after Start (default 600 s), measured on Clock (milliseconds; the
    // steady clock when empty); before Start. The central servers stop by themselves then; the
    // program that runs the fixture ends when LifetimeOver says so.
    void SetLifetime(qint64 Seconds, std::function<qint64()> Clock = {});
    bool LifetimeOver() const;
    // Starts every server; false when one cannot listen.
    bool Start();
    void Stop();

    int EndpointCount() const { return int(FCentral.size()); }
    TCentralServer &Central(int Index = 0) { return *FCentral.at(size_t(Index)); }
    TSpHost &Host() { return FHost; }
    TAppServerFrontEnd &AppServer() { return *FAppServer; }
    TGateway &Gateway() { return FGateway->Gateway(); }
    QString GatewayAddress() const;

    void AddUser(const TFixtureUser &User);
    // The demo's rows (areas, sub-areas, users, roles, system parameters, the rights of admin); in a
    // kept database only once. False with the reason when they cannot be stored.
    bool LoadDemoData(QString *Error = nullptr);

    // initRequest of one endpoint: its result, the endpoint list it gives (host, port, ...; the
    // default: every endpoint of the fixture) and its single-sign-on settings.
    void SetInitReply(int Endpoint, const QString &Result, const QStringList &EndPoints,
                      const TFixtureSso &Sso = {});
    void SetInitResult(int Endpoint, const QString &Result)
    {
        SetInitReply(Endpoint, Result, EndPointList());
    }
    // connectClient of every endpoint answers this result (an "ok" restores the normal answer).
    void SetConnectResult(const QString &Result);
    // Single sign-on: every registerClient is answered "ok" for this user (whatever name and code it
    // carries), and the application server accepts the user without a password.
    void SetSsoLogin(const QString &UserName);
    // Sends unregisterClient with the reason on every open connection.
    void ForceUnregister(const QString &Reason = QStringLiteral("forceUnregister"));

    // What clients are told to connect to in place of the servers themselves (relays in front of them,
    // say): each central server's port in the endpoints (ConfigureConnection and initRequest's list), the
    // application server's port (connectClient) and the gateway's address (registerClient's cwUrl). A 0
    // or empty one: that server's own. After Start, before ConfigureConnection and SetSsoLogin.
    void SetClientAddresses(const QList<quint16> &CentralPorts, quint16 AppServerPort,
                            const QString &GatewayAddress);
    // The gateway's address as clients are told it.
    QString ClientGatewayAddress() const;

    // Host, port, host, port... of every endpoint, as clients are told them.
    QStringList EndPointList() const;
    // Writes the connection (every endpoint, the gateway's certificate accepted, the password
    // scrambling text) into the settings store of the calling user; makes it the default one.
    void ConfigureConnection(const QString &Name = QLatin1String(ConnectionName));
    // The session key and time stamp the gateway checks the Authorization with.
    void SetGatewaySession(const QString &TimeStampText, const QByteArray &SessionKey);

    // Connections accepted by all central servers together.
    int CentralConnections() const;

    // Reply texts.
    static QString InitReplyText(const QString &Result, const QStringList &EndPoints, const TFixtureSso &Sso);
    static QString ConnectReplyText(const QString &Result);
    static QString RegisterReplyText(const QString &Result, const QString &UserName, const QString &CwUrl);

    // The text the password change scrambles with on both sides.
    static QString ScrambleText();

private:
    TSpHost FHost;
    std::unique_ptr<TAppServerFrontEnd> FAppServer;
    TTestCertificate FCertificate;
    std::unique_ptr<TGatewayThread> FGateway;
    std::vector<std::unique_ptr<TCentralServer>> FCentral;
    QList<TFixtureUser> FUsers;
    quint16 FAppServerPort = 0;
    QList<quint16> FClientCentralPorts;
    QString FClientGateway;
    void AddCentralUser(const TFixtureUser &User);
    qint64 FLifetimeMs = 600 * 1000;
    std::function<qint64()> FClock;
    qint64 FStartedMs = -1;
    qint64 NowMs() const;
};

// The demo mode of the quor-testserver program ("--fixture"): all three servers, the connection
// "Fixture" written into the settings hive QUOR_USER_HIVE names (without it, into a hive of the run's
// own in a temporary folder, printed as "hive <file>" and removed at the end; never the user's own
// settings), then one line per server ("central <host> <port>", "appserver <port>", "gateway
// <address>") and "ready"; serves until the lifetime ends. The exit code. Options:
//   --user NAME:PASSWORD    a user (repeatable; the password is visible in the process list)
//   --central-result NAME:RESULT    registerClient's answer to the user's right password ("ok",
//                           "passwordExpired", "accountLocked"...)
//   --appserver-result NAME:RESULT  ARegister4's answer to the user's right password
//   --appserver-port PORT   the application server's port (default: any free one)
//   QUOR_FIXTURE_USER=NAME:PASSWORD in the environment: a user, read once and removed
//   with no user at all: admin with a password made for the run, printed ("user admin <password>")
//   --database FILE         keep the data in this SQLite file (created when missing); default in memory
//   --demo-data             add the demo's rows (once per database)
//   --endpoints N, --lifetime SECONDS (default 600)
bool IsFixtureMode(const QStringList &Arguments);
// The options of the demo mode as given (a user of QUOR_FIXTURE_USER comes first, as a --user).
struct TFixtureOptions
{
    int Endpoints = 1;
    int Lifetime = 600;
    quint16 AppServerPort = 0;
    QString Database;
    bool DemoData = false;
    QList<TFixtureUser> Users;
    QString Error; // why the options cannot be used; empty when they can
};
TFixtureOptions ParseFixtureOptions(const QStringList &Arguments);
// A password for one run: 16 characters of the URL-safe base64 alphabet from the system's random source.
QString NewFixturePassword();
int RunFixtureServer(const QStringList &Arguments);
