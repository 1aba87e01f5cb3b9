// A TCP relay on loopback that counts what a protocol costs in waiting: the connections made through it
// and their turns. A turn is a burst of the client's bytes that the server answers: what the client sends
// one after another without hearing from the server, up to the server's next bytes, is one turn; bytes of
// the client that nothing answers (a farewell, say) and bytes the server sends unasked are none; so are a
// TLS 1.3 client's Finished, which waits for nothing, and the session tickets the server sends for it. It
// only forwards bytes, so an encrypted connection stays the client's and the server's own. It runs on a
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
