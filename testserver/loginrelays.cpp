/*
 * Puts a relay in front of each server of a log-in and adds up the turns and connections they saw.
 * Start creates the relays and then gives their ports to FServers in place of the servers' own.
 * The counts are read from the relays at each call, so they are zero before Start and begin anew
 * after Reset.
 */
#include "loginrelays.h"

#include "fixture.h"

#include <QStringList>

namespace {

TRoadCount CountOf(const TTurnRelay &Relay)
{
    return {Relay.Turns(), Relay.Connections()};
}

QString RoadText(const char *Name, const TRoadCount &Count)
{
    // Both numbers and the name are filled in by one call, so a percent sign in one is not taken
    // for a placeholder.
    return QStringLiteral("%1 %2 turns on %3 connections")
        .arg(QLatin1String(Name), QString::number(Count.Turns), QString::number(Count.Connections));
}

} // namespace

TLoginRelays::TLoginRelays(TQuorTestServers &Servers) : FServers(Servers)
{
}

TLoginRelays::~TLoginRelays() = default;

bool TLoginRelays::Start()
{
    const QString loopback = QStringLiteral("127.0.0.1");
    QList<quint16> centralPorts;
    for (int i = 0; i < FServers.EndpointCount(); ++i) {
        // The server's port is read here, so it must be known already; the relay listens on a port
        // of its own, collected below in endpoint order.
        FCentral.push_back(std::make_unique<TTurnRelay>(loopback, FServers.Central(i).Port()));
        if (!FCentral.back()->Start())
            return false;
        centralPorts << FCentral.back()->Port();
    }
    FAppServer = std::make_unique<TTurnRelay>(loopback, FServers.AppServer().Port());
    FGateway = std::make_unique<TTurnRelay>(loopback, FServers.Gateway().Port());
    if (!FAppServer->Start() || !FGateway->Start())
        return false;
    // The gateway's certificate names 127.0.0.1: the relay's address on the same host keeps it valid.
    FServers.SetClientAddresses(
        centralPorts, FAppServer->Port(),
        QStringLiteral("https://%1:%2").arg(loopback, QString::number(FGateway->Port())));
    return true;
}

TRoadCount TLoginRelays::Central() const
{
    // Sums over the endpoints: 3 turns on 1 connection and 2 on 1 give 5 on 2.
    TRoadCount count;
    for (const auto &relay : FCentral) {
        count.Turns += relay->Turns();
        count.Connections += relay->Connections();
    }
    return count;
}

TRoadCount TLoginRelays::AppServer() const
{
    return FAppServer ? CountOf(*FAppServer) : TRoadCount{};
}

TRoadCount TLoginRelays::Gateway() const
{
    return FGateway ? CountOf(*FGateway) : TRoadCount{};
}

TRoadCount TLoginRelays::Total() const
{
    const TRoadCount c = Central(), a = AppServer(), g = Gateway();
    return {c.Turns + a.Turns + g.Turns, c.Connections + a.Connections + g.Connections};
}

QString TLoginRelays::Text() const
{
    // Total reads the relays again, so while traffic is still running it can exceed the sum of the
    // parts before it.
    return QStringList{RoadText("central", Central()), RoadText("application server", AppServer()),
                       RoadText("REST", Gateway()), RoadText("total", Total())}
        .join(QStringLiteral(", "));
}

void TLoginRelays::Reset()
{
    for (const auto &relay : FCentral)
        relay->Reset();
    if (FAppServer)
        FAppServer->Reset();
    if (FGateway)
        FGateway->Reset();
}
