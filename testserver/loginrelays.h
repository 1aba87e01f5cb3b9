// Counting relays in front of every server of a log-in: the central servers, the application server and
// the REST gateway, with the clients told the relays' addresses in place of the servers' own (the
// connection's endpoints, connectClient's port, registerClient's gateway address). They only forward bytes:
// the gateway's certificate is checked by the client as it would be without them.
#pragma once

#include "turnrelay.h"

#include <QString>

#include <memory>
#include <vector>

class TQuorTestServers;

// Turns and connections of one road, or of all together.
struct TRoadCount
{
    int Turns = 0;
    int Connections = 0;
};

class TLoginRelays
{
public:
    explicit TLoginRelays(TQuorTestServers &Servers);
    ~TLoginRelays();
    TLoginRelays(const TLoginRelays &) = delete;
    TLoginRelays &operator=(const TLoginRelays &) = delete;

    // After the servers' Start and before ConfigureConnection: the relays listen and the clients are
    // pointed at them. False when one cannot listen.
    bool Start();

    TRoadCount Central() const;
    TRoadCount AppServer() const;
    TRoadCount Gateway() const;
    TRoadCount Total() const;
    // "central 3 turns on 1 connections, ..., total 16 turns on 4 connections", for messages and benchmarks.
    QString Text() const;
    // Counting starts again on every relay.
    void Reset();

private:
    TQuorTestServers &FServers;
    std::vector<std::unique_ptr<TTurnRelay>> FCentral;
    std::unique_ptr<TTurnRelay> FAppServer;
    std::unique_ptr<TTurnRelay> FGateway;
};
