/*
 * Relays TCP between clients on a local port and one target host, passing bytes on unchanged while
 * counting connections and turns, a turn being client bytes followed by an answer from the server.
 * A worker object on its own thread holds the sockets, and the outer class starts and ends that
 * thread and reads the worker's atomic counters. The relay has to be started before its port means
 * anything. The TLS helpers read just enough of the records to tell when client bytes ask for no
 * answer.
 */
#include "turnrelay.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

// TLS records on the wire: a type, the version and the length in five bytes, then the content.
constexpr int TlsHeader = 5;
constexpr char TlsChangeCipherSpec = 20;
constexpr char TlsHandshake = 22;
constexpr char TlsApplicationData = 23;

// Reads a big-endian number, so 01 2C gives 300. The caller makes sure that At + 1 is inside Data.
// Without the quint8 casts a signed char of 0x80 or more would spread its sign bits over the
// result.
quint16 Be16(const QByteArray &Data, qsizetype At)
{
    return quint16((quint8(Data.at(At)) << 8) | quint8(Data.at(At + 1)));
}

// Whether Data begins with a TLS 1.3 ServerHello: a handshake record whose hello names version 3.4 in its
// supported_versions extension.
bool IsTls13ServerHello(const QByteArray &Data)
{
    if (Data.size() < TlsHeader + 4 || Data.at(0) != TlsHandshake || Data.at(TlsHeader) != 2)
        return false;
    // Parsing stops at the end of the record or of the bytes received, whichever comes first; a
    // hello cut off before its version extension gives false.
    const qsizetype end = std::min<qsizetype>(Data.size(), TlsHeader + Be16(Data, 3));
    // Message type and length, version, random; then the session id, the cipher and the compression.
    qsizetype at = TlsHeader + 4 + 2 + 32;
    if (at >= end)
        return false;
    // Steps over the session id with its length byte, the two cipher bytes and the compression
    // byte: from 43, a 32-byte id leads to 79, where the length of the extensions stands.
    at += 1 + quint8(Data.at(at)) + 2 + 1;
    if (at + 2 > end)
        return false;
    const qsizetype extensionsEnd = std::min(end, at + 2 + Be16(Data, at));
    at += 2;
    while (at + 4 <= extensionsEnd) {
        const quint16 type = Be16(Data, at);
        const quint16 length = Be16(Data, at + 2);
        at += 4;
        // A ServerHello names a single chosen version here, hence the length of exactly 2.
        if (type == 0x002b && length == 2 && at + 2 <= extensionsEnd)
            return Be16(Data, at) == 0x0304;
        at += length;
    }
    return false;
}

// What the client's first flight after a TLS 1.3 ServerHello holds: its Finished (an encrypted record,
// maybe after a change-cipher-spec record) and whether anything follows it (the first request, say).
struct TFinishedFlight
{
    bool Finished = false;
    bool More = false;
};

// Walks the records by their headers alone, since the contents are encrypted. FinishedSeen carries
// over what an earlier read found.
TFinishedFlight ReadFinishedFlight(const QByteArray &Data, bool FinishedSeen)
{
    TFinishedFlight flight{FinishedSeen, false};
    qsizetype at = 0;
    while (at < Data.size()) {
        if (at + TlsHeader > Data.size()) {
            flight.More = true;
            break;
        }
        const char type = Data.at(at);
        at += TlsHeader + Be16(Data, at + 3);
        if (type == TlsChangeCipherSpec && !flight.Finished)
            continue;
        // The position is already past this record, so the comparison with the size asks for the
        // whole record to be there.
        if (type == TlsApplicationData && !flight.Finished && at <= Data.size()) {
            flight.Finished = true;
            continue;
        }
        flight.More = true;
        break;
    }
    return flight;
}

} // namespace

// One per connection, shared by the handlers of its two sockets; both run on the worker's thread,
// so it needs no lock.
struct TTlsWatch
{
    bool ServerSpoke = false;
    bool FinishedPending = false;
    bool FinishedSeen = false;
};

class TTurnRelayWorker : public QObject
{
public:
    TTurnRelayWorker(const QString &Host, quint16 Port) : FHost(Host), FPort(Port) {}

    // Has to run on the worker's thread, because the server is created here as a child of the
    // worker. Port 0 lets the system pick a free one.
    bool Listen()
    {
        FServer = new QTcpServer(this);
        QObject::connect(FServer, &QTcpServer::newConnection, this, [this] { Accept(); });
        if (!FServer->listen(QHostAddress::LocalHost, 0))
            return false;
        FListenPort = FServer->serverPort();
        return true;
    }

    // Atomic because the worker's thread writes them while the relay's owner reads them from
    // another.
    std::atomic<int> Connections{0};
    std::atomic<int> Turns{0};
    std::atomic<quint16> FListenPort{0};

private:
    void Accept()
    {
        while (QTcpSocket *client = FServer->nextPendingConnection()) {
            ++Connections;
            // As a child of the client socket, the server socket is destroyed with it, which is
            // why the client's handlers reach it through a QPointer.
            auto *server = new QTcpSocket(client);
            // Whether the client has sent since the server last spoke: the server's next bytes end a turn.
            auto clientWaits = std::make_shared<bool>(false);
            // Holds what the client sends before the connection to the target is up; the connected
            // handler writes it out in order.
            auto pending = std::make_shared<QByteArray>();
            // TLS 1.3: the client's Finished waits for nothing (its request may follow at once), so the
            // session tickets the server sends for it answer nothing and end no turn.
            auto tls = std::make_shared<TTlsWatch>();
            QPointer<QTcpSocket> up(server);
            QObject::connect(client, &QTcpSocket::readyRead, client, [client, up, clientWaits, pending, tls] {
                const QByteArray data = client->readAll();
                if (data.isEmpty())
                    return;
                if (tls->FinishedPending) {
                    const TFinishedFlight flight = ReadFinishedFlight(data, tls->FinishedSeen);
                    tls->FinishedSeen = flight.Finished;
                    tls->FinishedPending = !flight.Finished;
                    if (flight.More)
                        *clientWaits = true;
                } else {
                    *clientWaits = true;
                }
                if (up && up->state() == QAbstractSocket::ConnectedState)
                    up->write(data);
                else
                    *pending += data;
            });
            QObject::connect(server, &QTcpSocket::connected, server, [server, pending] {
                if (!pending->isEmpty()) {
                    server->write(*pending);
                    pending->clear();
                }
            });
            QObject::connect(server, &QTcpSocket::readyRead, server,
                             [this, client, server, clientWaits, tls] {
                                 const QByteArray data = server->readAll();
                                 if (data.isEmpty())
                                     return;
                                 if (!tls->ServerSpoke) {
                                     tls->ServerSpoke = true;
                                     tls->FinishedPending = IsTls13ServerHello(data);
                                 }
                                 // Clearing the flag makes an answer in three chunks count once.
                                 // With TLS 1.3, the hello exchange is one turn, tickets after a
                                 // lone Finished add none, and the first request with its answer
                                 // makes two.
                                 if (*clientWaits) {
                                     ++Turns;
                                     *clientWaits = false;
                                 }
                                 client->write(data);
                             });
            QObject::connect(server, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
            QObject::connect(client, &QTcpSocket::disconnected, client, [client, up] {
                if (up)
                    up->disconnectFromHost();
                client->deleteLater();
            });
            server->connectToHost(FHost, FPort);
        }
    }

    QString FHost;
    quint16 FPort;
    QTcpServer *FServer = nullptr;
};

TTurnRelay::TTurnRelay(const QString &TargetHost, quint16 TargetPort)
    : FThread(std::make_unique<QThread>()), FWorker(new TTurnRelayWorker(TargetHost, TargetPort))
{
    // An object with a parent can't be moved to another thread, so the worker has none and is
    // deleted when the thread finishes.
    FWorker->moveToThread(FThread.get());
    QObject::connect(FThread.get(), &QThread::finished, FWorker, &QObject::deleteLater);
}

TTurnRelay::~TTurnRelay()
{
    FThread->quit();
    FThread->wait();
}

bool TTurnRelay::Start()
{
    FThread->start();
    bool ok = false;
    // The blocking call keeps ok alive while the worker writes to it, and the port is set by the
    // time Start returns true. Calling this from the worker's own thread would deadlock.
    QMetaObject::invokeMethod(FWorker, [this, &ok] { ok = FWorker->Listen(); }, Qt::BlockingQueuedConnection);
    return ok;
}

quint16 TTurnRelay::Port() const
{
    return FWorker->FListenPort;
}

int TTurnRelay::Connections() const
{
    return FWorker->Connections;
}

int TTurnRelay::Turns() const
{
    return FWorker->Turns;
}

// Open connections keep their state, so the answer to a request sent before the reset still counts
// as a turn after it.
void TTurnRelay::Reset()
{
    FWorker->Connections = 0;
    FWorker->Turns = 0;
}
