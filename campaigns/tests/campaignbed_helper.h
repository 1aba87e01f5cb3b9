// The campaign test bed: the test server's REST gateway and application
// server on one host (the campaign catalogue loaded with every other), a
// session fake whose REST calls, late-bound calls and datasets go to them,
// the areas "nor" (sub areas north_team1 and north_team2) and "sou"
// (south_team) as the session holds them, and the system's contact-data keys
// read from the server. The campaign tests of the model and of the windows
// that open a campaign without the main window reuse it.
#pragma once

#include "campaigns/campaign.h"
#include "modeltestbed_helper.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class TCampaignBed
{
public:
    TCampaignBed();
    ~TCampaignBed();
    bool Ready() const { return Server.Ready() && FError.isEmpty(); }
    QString Error() const { return FError.isEmpty() ? Server.Error() : FError; }
    TSpHost &Host() { return Server.Host(); }
    TOrgArea *North() const { return Session.FindArea(QStringLiteral("nor")); }
    TOrgArea *South() const { return Session.FindArea(QStringLiteral("sou")); }
    TSubArea *SubArea(const QString &Name) const;
    // Every contact-data key of the system (AUdataGetProvider).
    TUdataList *Keys() const { return FKeys.get(); }

    // The campaigns of an area as the campaign windows load them (own batch); freed with the bed.
    TCampaignList &Load(TOrgArea *Area);
    // Frees a list Load made, with its campaigns.
    void Free(TCampaignList *List);

    // Runs statements on the server's database; the first column of every row of a query, as text; one
    // value (empty without a row).
    void Exec(const QString &Sql, const QVariantMap &Params = {});
    QStringList Column(const QString &Sql, const QVariantMap &Params = {});
    QString Value(const QString &Sql, const QVariantMap &Params = {});
    // The procedures called since the last ClearCalls, in order.
    QStringList Calls() const;
    // Each request since the last ClearCalls as "<mode>: proc, proc".
    QStringList Requests();
    void ClearCalls();
    // The calls the host refused for not fitting their procedure, "procedure: parameter problem".
    QStringList MalformedCalls();
    // The stored campaign's connections ("north_team1 north_team2") and keys, in name order.
    QString StoredSubAreas(const QString &Campaign);
    QString StoredKeys(const QString &Campaign);

    TFakeSession Session;
    TSessionScope Scope{Session};
    TModelServer Server;

private:
    QString FError;
    std::unique_ptr<TUdataList> FKeys;
    QList<TCampaignList *> FLists;
};
