// The flow model's test bed: the test server's REST gateway with the IVR
// catalogue (and its fixture rows) loaded, a client installed as the
// session's connection, and a fake session for rights and the
// administration log. Later flow-model tests build on it.
#pragma once

#include "dialogflow.h"
#include "modeltestbed_helper.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

// A catalogue file of the test server.
QString CataloguePath(const QString &Name);
QString IvrCataloguePath();

class TFlowServer
{
public:
    TFlowServer();
    ~TFlowServer();
    bool Ready() const { return FReady; }
    QString Error() const { return FError; }
    TSpHost &Host() { return FBed.Host(); }
    TVQConnection &Connection() { return *FConnection; }
    // The requests as they reached the gateway (mode and procedures of each).
    TGateway &Gateway() { return FBed.Gateway(); }
    // The first column of every row of a query, as text.
    QStringList Column(const QString &Sql, const QVariantMap &Params = {});
    // One value of a query, as text (empty when there is no row).
    QString Value(const QString &Sql, const QVariantMap &Params = {});
    int Count(const QString &Sql, const QVariantMap &Params = {});

private:
    TGatewayTestBed FBed;
    std::unique_ptr<TVQConnection> FConnection;
    bool FReady = false;
    QString FError;
};

// A session, the server and, on demand, the flow list read from it.
class TFlowTestBed
{
public:
    TFlowTestBed();
    ~TFlowTestBed();
    bool Ready() const { return Server.Ready(); }
    // The flow list read from the server (lazily, once).
    TDialogFlowList &Flows();
    TDialogFlow &Flow(int Id);
    TFlowObject &Object(int FlowId, int ObjectId);
    // Administration-log entries of the session so far, "operation class name".
    QStringList LoggedChanges() const;

    TFakeSession Session;
    TSessionScope Scope{Session};
    TFlowServer Server;

private:
    std::unique_ptr<TDialogFlowList> FFlows;
};
