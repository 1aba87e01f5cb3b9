#include "turnrelay.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>

class TTurnRelayWorker : public QObject
{
public:
    TTurnRelayWorker(const QString &Host, quint16 Port) : FHost(Host), FPort(Port) {}

    bool Listen()
    {
        FServer = new QTcpServer(this);
        QObject::connect(FServer, &QTcpServer::newConnection, this, [this] { Accept(); });
        if (!FServer->listen(QHostAddress::LocalHost, 0))
            return false;
        FListenPort = FServer->serverPort();
        return true;
    }

    std::atomic<int> Connections{0};
    std::atomic<int> Turns{0};
    std::atomic<quint16> FListenPort{0};

private:
    void Accept()
    {
        while (QTcpSocket *client = FServer->nextPendingConnection()) {
            ++Connections;
            auto *server = new QTcpSocket(client);
            // The server spoke last before the client's first bytes: they begin a turn.
            auto serverSpoke = std::make_shared<bool>(true);
            auto pending = std::make_shared<QByteArray>();
            QPointer<QTcpSocket> up(server);
            QObject::connect(client, &QTcpSocket::readyRead, client, [this, client, up, serverSpoke, pending] {
                const QByteArray data = client->readAll();
                if (data.isEmpty())
                    return;
                if (*serverSpoke) {
                    ++Turns;
                    *serverSpoke = false;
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
            QObject::connect(server, &QTcpSocket::readyRead, server, [client, server, serverSpoke] {
                const QByteArray data = server->readAll();
                if (data.isEmpty())
                    return;
                *serverSpoke = true;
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

void TTurnRelay::Reset()
{
    FWorker->Connections = 0;
    FWorker->Turns = 0;
}
