// A TCP relay on loopback that counts what a protocol costs in waiting: the connections made through it
// and their turns. A turn begins each time the client sends after the server last spoke (or sends for the
// first time); requests the client sends one after another without waiting are one turn. It runs on a
// thread of its own, so that a client blocking on its socket does not stop it.
#pragma once

#include <QString>

#include <memory>

class TTurnRelayWorker;
class QThread;

class TTurnRelay
{
public:
    TTurnRelay(const QString &TargetHost, quint16 TargetPort);
    ~TTurnRelay();
    TTurnRelay(const TTurnRelay &) = delete;
    TTurnRelay &operator=(const TTurnRelay &) = delete;

    // Listens on a free loopback port; false when it cannot.
    bool Start();
    quint16 Port() const;
    int Connections() const;
    int Turns() const;
    // Counting starts again (open connections keep relaying).
    void Reset();

private:
    std::unique_ptr<QThread> FThread;
    TTurnRelayWorker *FWorker = nullptr;
};
