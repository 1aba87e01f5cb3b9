// The REST gateway of the test server: HTTPS on 127.0.0.1 that answers the
// stored-procedure road as the real gateway does. It checks each request
// (route, Authorization, Content-Type, User-Agent, query and body), runs the
// procedures on the stored-procedure host, records every request, and can be
// told to misbehave (see TReplyFault and TSpFault).
#pragma once

#include "gatewaycert.h"
#include "sphost.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

class QSslServer;
class QSslSocket;
class QThread;

// One request as it arrived, with how it was answered.
struct TGatewayRequest
{
    QByteArray Method;
    QString Target; // path and query as sent
    QString Path;
    QMap<QString, QString> Query;         // decoded (bytes read as ISO-8859-1)
    QMap<QByteArray, QByteArray> Headers; // names in lower case
    QByteArray Body;
    QString Mode; // "v2/spName" for a single call, else the batch mode text
    QStringList Procedures;
    int Status = 0;          // HTTP status answered
    QString Rejection;       // why it was refused; empty when it was served
    qint64 ServerMicros = 0; // the gateway's own time for it
};

// Faults of the whole reply, for the next Times requests (-1: all).
struct TReplyFault
{
    bool OmitResultCode = false; // no result.resultCode (nor in bundle elements)
    bool NonJsonBody = false;    // HTTP 200 with a body that is not JSON
    int HttpStatus = 0;          // e.g. 500, answered before any procedure runs
    int DelayMs = 0;             // answer late
    bool Hold = false;           // answer only on ReleaseHeld (or never)
    int ErrorIndex = -2;         // errorData.SpCallListIndex: -2 as computed, -3 left out, else this value
    int Times = 1;
    QString Procedure;           // only a request that calls this procedure (empty: any request)
};

class TGateway : public QObject
{
public:
    explicit TGateway(TSpHost &host, QObject *parent = nullptr);
    ~TGateway() override;

    // Listens on 127.0.0.1 (port 0: any free one) with the certificate; chain: further certificates sent.
    bool Listen(const TTestCertificate &server, quint16 port = 0, const QList<QSslCertificate> &chain = {});
    quint16 Port() const;
    // "https://127.0.0.1:<port>", or with another host name for the same port.
    QString BaseAddress(const QString &host = QStringLiteral("127.0.0.1")) const;

    TSpHost &Host() { return FHost; }

    // The following may be called from any thread.
    // The time stamp and session key the Authorization is built from.
    void SetSession(const QString &timeStamp, const QByteArray &sessionKey);
    void SetAppName(const QString &appName);
    void InjectReplyFault(const TReplyFault &fault);
    void ClearFaults();
    QList<TGatewayRequest> Requests() const;
    TGatewayRequest LastRequest() const;
    int RequestCount() const;
    void ClearRequests();
    // TLS handshakes that failed (the client refused the certificate, or the reverse).
    int TlsFailures() const;
    // Answers the held requests.
    void ReleaseHeld();

private:
    struct TConnection;
    struct THeld;
    void OnReadyRead(TConnection *conn);
    void Handle(TConnection *conn, const QByteArray &head, const QByteArray &body);
    void Answer(QSslSocket *socket, int status, const QByteArray &body, const QByteArray &contentType);
    bool CheckBody(const QByteArray &raw, bool batch, QString &why) const;
    QByteArray Serve(TGatewayRequest &request, bool batch, const QString &spName, const QString &mode,
                     const TSpSession &session, const TReplyFault *fault);

    TSpHost &FHost;
    QSslServer *FServer = nullptr;
    QList<TConnection *> FConnections;
    QList<THeld *> FHeld;

    mutable std::mutex FLock;
    QString FTimeStamp;
    QByteArray FSessionKey;
    QString FAppName = QStringLiteral("quorAdmin");
    QList<TReplyFault> FFaults;
    QList<TGatewayRequest> FRequests;
    int FTlsFailures = 0;
};

// A gateway on a thread of its own, for clients that block the calling thread while they wait.
class TGatewayThread
{
public:
    TGatewayThread(TSpHost &host, const TTestCertificate &server, const QList<QSslCertificate> &chain = {});
    ~TGatewayThread();
    TGatewayThread(const TGatewayThread &) = delete;
    TGatewayThread &operator=(const TGatewayThread &) = delete;

    bool IsListening() const { return FListening; }
    TGateway &Gateway() { return *FGateway; }
    QString BaseAddress(const QString &host = QStringLiteral("127.0.0.1")) const;

private:
    std::unique_ptr<QThread> FThread;
    QObject *FContext = nullptr;
    TGateway *FGateway = nullptr;
    bool FListening = false;
};
