// Test fixtures of the organisation model: a session with chosen rights and
// areas, and the test server's REST gateway with the model's catalogue loaded
// and a client installed as the session's connection.
#pragma once

#include "model/modelsession.h"
#include "model/orgarea.h"
#include "testserver/gatewaytestbed.h"

#include <QSet>
#include <QString>
#include <QStringList>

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
    QString ActiveUser() const override { return QStringLiteral("admin"); }
    QString WorkPlaceId() const override { return QStringLiteral("wp1"); }
    // A reversible stand-in for the RSA form: "rsa:" and the text reversed.
    QString EncryptWithServerKey(const QString &Text) const override;
    bool XKQConfigured() const override { return XKQ; }
    bool IsXKQConnected() override { return XKQConnected; }
    // Late-bound calls: recorded as "Method(arg,arg,...)" and answered by AppServerAnswer (0 without).
    QStringList AppServerCalls;
    std::function<int(const QString &Method, QVariantList &Args)> AppServerAnswer;
    int AppServerCall(const QString &Method, QVariantList &Args) override;
    QStringList Transactions;
    void BeginTransaction() override { Transactions << QStringLiteral("begin"); }
    void CommitTransaction() override { Transactions << QStringLiteral("commit"); }
    void RollbackTransaction() override { Transactions << QStringLiteral("rollback"); }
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

// The gateway with the model's catalogue; the client is the session's connection while it lives.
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
    // The first column of every row of a query, as text.
    QStringList Column(const QString &Sql, const QVariantMap &Params = {});

private:
    TGatewayTestBed FBed;
    std::unique_ptr<TVQConnection> FConnection;
    bool FReady = false;
    QString FError;
};

QString ModelCataloguePath();
