// The agent-application test bed: the test server's REST gateway and application server on one
// host (every catalogue loaded), a session fake whose REST calls, late-bound calls, transactions,
// datasets and administration-log entries go to them, areas the session holds (made on both sides),
// the user's rights, the demo rows on request, fault injection and the call log. The model tests of
// the default settings, the guides, the portals and the login messages reuse it; the windows are
// tested through Admin's real start (shell/admin/tests/adminstart_helper.h).
#pragma once

#include "modeltestbed_helper.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

class TAgentAppBed
{
public:
    TAgentAppBed();
    ~TAgentAppBed();
    bool Ready() const { return Server.Ready() && FError.isEmpty(); }
    QString Error() const { return FError.isEmpty() ? Server.Error() : FError; }
    TSpHost &Host() { return Server.Host(); }

    // Whether the catalogue (file name without ".json") is loaded; otherwise the bed is not ready.
    bool Require(const QString &Catalogue);
    // demo.json and every demo_<name>.json, as the demo stores them; false with Error() set.
    bool LoadDemo();
    // An area on the server (when missing) and in the session; the session's area.
    TOrgArea *AddArea(const QString &Name, const QString &Text);
    TOrgArea *Area(const QString &Name) const { return Session.FindArea(Name); }

    // Runs statements on the server's database.
    void Exec(const QString &Sql, const QVariantMap &Params = {});
    // The first column of every row of a query, as text; one value (empty without a row); a count.
    QStringList Column(const QString &Sql, const QVariantMap &Params = {});
    QString Value(const QString &Sql, const QVariantMap &Params = {});
    int Count(const QString &Sql, const QVariantMap &Params = {});
    // The user's right on an access function ("own", "modify", "view"); an empty right takes it away.
    // The session fake's own check (ModifyRights) follows: modify and own grant it.
    void SetRight(const QString &Function, const QString &Right);

    // The procedure answers Code instead of running, after Skip calls pass, Times times (-1: always).
    void Fail(const QString &Procedure, int Code, int Skip = 0, int Times = -1);
    void ClearFaults();
    // The procedures called since the last ClearCalls, in order.
    QStringList Calls();
    // How often the procedure was called since the last ClearCalls.
    int CallCount(const QString &Procedure);
    void ClearCalls();
    // The server's administration-log rows so far, oldest first, "operation class name"
    // ("modify clientSetOrgArea p:sound_tl"); the session's queued entries are sent first.
    QStringList AdminLogRows();
    // The calls the host refused for not fitting their procedure, "procedure: parameter problem".
    QStringList MalformedCalls();

    TFakeSession Session;
    TSessionScope Scope{Session};
    TModelServer Server;

private:
    QString FError;
};
