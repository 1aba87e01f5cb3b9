// The application server of a gateway test bed for the benchmarks that go through it: the server started,
// a connection registered on it for the bed's user and, when asked, the model's session on that
// connection, installed while this lives.
#pragma once

#include "connection/session/rights.h"
#include "model/modelsession.h"

#include "appserver.h"
#include "appsrvconn.h"
#include "gatewaytestbed.h"

#include <QString>

class TBenchAppServer
{
public:
    explicit TBenchAppServer(TGatewayTestBed &Bed) : FFront(Bed.Host())
    {
        FFront.SetAccount(TestBedUser, QStringLiteral("bench"));
        FStarted = Bed.IsListening() && FFront.Start();
        if (!FStarted)
            return;
        FConn.ConnectToAppSrv(QStringLiteral("127.0.0.1"), FFront.Port(), QStringLiteral("1.0"));
        bool forced = false;
        FConn.RegisterSession(TestBedUser, QStringLiteral("bench"), forced, true, QString(), QString(), QString(),
                              TestBedCompany);
    }
    ~TBenchAppServer()
    {
        if (FSessionInstalled)
            SetModelSession(nullptr);
    }
    TBenchAppServer(const TBenchAppServer &) = delete;
    TBenchAppServer &operator=(const TBenchAppServer &) = delete;

    // Whether the bed listens and the application server started.
    bool Started() const { return FStarted; }
    TAppSrvConn &Connection() { return FConn; }
    // The model's session of the bed's user on the connection, installed until this ends.
    TSessionRights &InstallModelSession()
    {
        FSession.SetActiveUser(TestBedUser);
        FSession.SetAppSrvConnection(&FConn);
        SetModelSession(&FSession);
        FSessionInstalled = true;
        return FSession;
    }

private:
    TAppServerFrontEnd FFront;
    TAppSrvConn FConn;
    TSessionRights FSession;
    bool FStarted = false;
    bool FSessionInstalled = false;
};
