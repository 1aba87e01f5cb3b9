// The application-server front end of the test server: speaks the
// length-prefixed JSON road (docs/appserver-transport.md) on loopback for the
// two remote modules, runs providers and late-bound methods as procedures of
// the stored-procedure host (signatures in the "appserver" section of every
// catalogue the host has loaded, catalogue/appserver.json first), keeps
// real transactions as SQLite savepoints, and answers the session's own calls
// (AConnect2 with a nonce, ARegister4, APing, the service-node token and
// connect). It runs on a thread of its own, so that a client may block on it.
#pragma once

#include "gatewaycert.h"

#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>

class TSpHost;
class QThread;
class TAppServerWorker;

class TAppServerFrontEnd
{
public:
    // The methods and providers are the procedures of host whose catalogue gives them a signature.
    explicit TAppServerFrontEnd(TSpHost &host);
    ~TAppServerFrontEnd();
    TAppServerFrontEnd(const TAppServerFrontEnd &) = delete;
    TAppServerFrontEnd &operator=(const TAppServerFrontEnd &) = delete;

    // Listens on 127.0.0.1 (port 0: any free one); with a certificate, every connection is TLS.
    bool Start(quint16 port = 0);
    bool Start(quint16 port, const TTestCertificate &tls);
    void Stop();
    quint16 Port() const;

    // ---- Behaviour -----------------------------------------------------------------------------------
    // An account ARegister4 accepts with md5(password + nonce). result: what a correct password gives
    // ("ok", "passwordExpired", "accountLocked"...).
    void SetAccount(const QString &user, const QString &password,
                    const QString &result = QStringLiteral("ok"));
    // The result of AConnect2 ("ok" by default).
    void SetConnectResult(const QString &result);
    void SetXKQConfigured(int code);    // AXKQIsConfigured, 0 by default
    void SetXKQIsSQLServer(int answer); // AXKQIsSQLServer, 1 by default
    // AConnectServiceNode answers this code (0, the default: the normal check): a second database that is
    // configured but cannot be reached.
    void SetServiceNodeConnectResult(int code);
    // Rights the server enforces for the methods and providers the catalogue names with a right: a call
    // the user's functions do not allow answers 1000. Without a grant for the class, the user's access
    // functions of the session (appsrv_user_function) decide; a user with neither is refused such calls.
    void GrantRight(const QString &user, const QString &objectClass, const QString &right);
    // Closes every client connection now (the next request of a client fails).
    void DropConnections();

    // The session user's access functions and areas on the REST road (AccessFunctionGetByCurrent,
    // AreaAccessGetByCurrent over the tables appsrv_user_function and appsrv_user_area).
    static bool LoadRightsCatalogue(TSpHost &host, QString *error = nullptr);

    // The methods the front end answers itself (the session's and the transactions').
    static QStringList OwnMethods();

    // ---- Observation ---------------------------------------------------------------------------------
    int CallCount(const QString &method) const;
    int ConnectionCount() const;

    struct TState;

private:
    TSpHost &FHost;
    std::shared_ptr<TState> FState;
    std::unique_ptr<QThread> FThread;
    TAppServerWorker *FWorker = nullptr;
};
