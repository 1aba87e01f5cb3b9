// The telephony test bed: the test server's REST gateway and application
// server on one host (the telephony catalogue loaded with every other), a
// session fake whose REST calls, datasets and administration-log entries go to
// them, the areas "east" and "west" on both sides (and the demo rows' "est" and "wst"), and the rights the
// telephony windows check granted to the user. Later telephony tests reuse it.
#pragma once

#include "modeltestbed_helper.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

class TTelephonyBed
{
public:
    TTelephonyBed();
    ~TTelephonyBed();
    bool Ready() const { return Server.Ready() && FError.isEmpty(); }
    QString Error() const { return FError.isEmpty() ? Server.Error() : FError; }
    TSpHost &Host() { return Server.Host(); }
    TOrgArea *East() const { return Session.FindArea(QStringLiteral("east")); }
    TOrgArea *West() const { return Session.FindArea(QStringLiteral("west")); }
    // The same two areas under the keys the demo rows use.
    TOrgArea *DemoEast() const { return Session.FindArea(QStringLiteral("est")); }
    TOrgArea *DemoWest() const { return Session.FindArea(QStringLiteral("wst")); }

    // Runs statements on the server's database.
    void Exec(const QString &Sql, const QVariantMap &Params = {});
    // The first column of every row of a query, as text; one value (empty without a row); a count.
    QStringList Column(const QString &Sql, const QVariantMap &Params = {});
    QString Value(const QString &Sql, const QVariantMap &Params = {});
    int Count(const QString &Sql, const QVariantMap &Params = {});
    // The user's right on an access function ("own", "modify", ...); an empty right takes it away.
    void SetRight(const QString &Function, const QString &Right);
    // The server's administration-log rows so far, oldest first, "operation class name ticket"
    // ("new locationDns 1001 1"); the session's queued entries are sent first.
    QStringList AdminLogRows();
    // The calls the host refused for not fitting their procedure, "procedure: parameter problem".
    QStringList MalformedCalls();

    TFakeSession Session;
    TSessionScope Scope{Session};
    TModelServer Server;

private:
    QString FError;
};
