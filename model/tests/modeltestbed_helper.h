// Test fixtures of the organisation model: a session with chosen rights and
// areas, and the test server's REST gateway and application-server front end
// on one host (one SQLite state) with the model's catalogues loaded, a REST
// client installed as the session's connection and an application-server
// connection registered as the gateway's user, to which the session may
// forward its late-bound calls, transactions and datasets.
#pragma once

#include "connection/appsrvconn.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "testserver/appserver.h"
#include "testserver/gatewaytestbed.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

struct TLoggedChange
{
    QString Operation;
    QString ClassName;
    QString Name;
    QString OrgName;
    bool RequiredTicket = false;
};

class TFakeSession : public TModelSession
{
public:
    TFakeSession();
    ~TFakeSession() override;

    // Object classes on which the user holds "modify" (and so every lower right).
    QSet<QString> ModifyRights;
    bool Elevated = false;
    bool XKQ = false;
    bool XKQConnected = false;
    QList<TLoggedChange> Logged;
    // Areas the session holds (owned).
    TOrgAreaList Areas;
    std::unique_ptr<TOrgArea> All;

    bool HasAccess(int Level, const QString &FunctionName) const override;
    bool HasElevatedAccess() const override { return Elevated; }
    TOrgArea *AllArea() const override { return All.get(); }
    TOrgArea *FindArea(const QString &Name) const override { return Areas.FindArea(Name); }
    TRQObjectList &GetAccessibleAreas() override { return Areas; }
    // The session's current organisation area (not owned).
    TOrgArea *Current = nullptr;
    TOrgArea *CurrentOrgArea() const override { return Current; }
    QString ActiveUser() const override { return QStringLiteral("admin"); }
    QString WorkPlaceId() const override { return QStringLiteral("wp1"); }
    // A reversible stand-in for the RSA form: "rsa:" and the text reversed.
    QString EncryptWithServerKey(const QString &Text) const override;
    bool XKQConfigured() const override { return XKQ; }
    bool IsXKQConnected() override { return XKQConnected; }
    // Late-bound calls: recorded as "Method(arg,arg,...)" and answered by AppServerAnswer (0 without);
    // with AppSrv set, sent to the application server instead (the active user first).
    QStringList AppServerCalls;
    std::function<int(const QString &Method, QVariantList &Args)> AppServerAnswer;
    TAppSrvConn *AppSrv = nullptr;
    int AppServerCall(const QString &Method, QVariantList &Args) override;
    int AppServerInvoke(const QString &Method, TAppSrvArgs &Args) override;
    // With AppSrv set, exactly the given arguments (recorded as above); else the default.
    int AppServerInvokeWithoutUser(const QString &Method, TAppSrvArgs &Args) override;
    // With AppSrv set, to its service-node module; else the default.
    int ServiceNodeInvoke(const QString &Method, TAppSrvArgs &Args) override;
    // Recorded; with AppSrv set, also the server's.
    QStringList Transactions;
    void BeginTransaction() override;
    void CommitTransaction() override;
    void RollbackTransaction() override;
    // AppSrv's datasets; without it the default (ERQException).
    IProviderDataSet &DataSet(const QString &Name) override;
    void AddAdminLog(TRQObject *Obj, const QString &OrgName, bool RequiredTicket, const QString &Name,
                     const QString &GuiDescription, const QString &Operation, const QString &Category,
                     const QString &ClassName) override;
};

// Installs itself for the lifetime of the object.
class TSessionScope
{
public:
    explicit TSessionScope(TModelSession &session) { SetModelSession(&session); }
    ~TSessionScope() { SetModelSession(nullptr); }
};

// The gateway and the application-server front end with the model's catalogues; the REST client is the
// session's connection while it lives.
class TModelServer
{
public:
    TModelServer();
    ~TModelServer();
    bool Ready() const { return FReady; }
    QString Error() const { return FError; }
    TSpHost &Host() { return FBed.Host(); }
    TGateway &Gateway() { return FBed.Gateway(); }
    TVQConnection &Connection() { return *FConnection; }
    TAppServerFrontEnd &AppServer() { return *FAppServer; }
    // Connected and registered as the gateway's user; its log entries go to Connection()'s queue.
    TAppSrvConn &AppSrv() { return *FAppSrv; }
    // The session's late-bound calls, transactions and datasets go to AppSrv().
    void Attach(TFakeSession &Session) { Session.AppSrv = FAppSrv.get(); }
    // The first column of every row of a query, as text.
    QStringList Column(const QString &Sql, const QVariantMap &Params = {});

private:
    TGatewayTestBed FBed;
    std::unique_ptr<TVQConnection> FConnection;
    std::unique_ptr<TAppServerFrontEnd> FAppServer;
    std::unique_ptr<TAppSrvConn> FAppSrv;
    bool FReady = false;
    QString FError;
};

class TRQMasterLogger;
class TRQLogger;

// The log entries of the calling thread, kept in memory through a master logger of its own while the
// object lives (debug entries included).
class TModelLogCapture
{
public:
    TModelLogCapture();
    ~TModelLogCapture();
    TModelLogCapture(const TModelLogCapture &) = delete;
    TModelLogCapture &operator=(const TModelLogCapture &) = delete;
    QString Text() const;

private:
    QTemporaryDir FDir;
    std::unique_ptr<TRQMasterLogger> FMaster;
    TRQMasterLogger *FPrevious = nullptr;
    TRQLogger *FLog = nullptr;
};

// A catalogue of testserver/catalogue by file name (model.json by default).
QString ModelCataloguePath(const QString &FileName = QStringLiteral("model.json"));
