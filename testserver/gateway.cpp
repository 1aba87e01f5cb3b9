/*
 * Answers stored-procedure calls over HTTPS on the loopback address, refusing every request that
 * departs from the expected form. Bytes are gathered per connection in OnReadyRead, which cuts
 * them into requests for Handle; Handle checks route, session, headers, query and body
 * (CheckBody), lets Serve run the calls on the procedure host, then sends, delays or holds the
 * reply. The session, application name, faults, request log and TLS failure count are guarded by
 * FLock, because other threads set and read them. Connections and held answers have no lock and
 * belong to the gateway's thread, which TGatewayThread provides. The session must be set before
 * calls that need Authorization can succeed.
 */
#include "gateway.h"

#include "connection/vqconnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QThread>
#include <QTimer>

#include <optional>

#include <openssl/crypto.h>

// Receive state of one client connection, created in Listen and freed when the socket disconnects
// or the gateway is destroyed. The QPointer turns null when the socket is destroyed elsewhere.
struct TGateway::TConnection
{
    QPointer<QSslSocket> Socket;
    // Bytes received but not yet handled: part of a request, or several requests sent back to
    // back.
    QByteArray Buffer;
};

// A finished answer that a fault with Hold keeps back until ReleaseHeld. Everything needed for
// sending is copied here, since the request is over by then; the QPointer tells whether the client
// is still there.
struct TGateway::THeld
{
    QPointer<QSslSocket> Socket;
    int Status = 200;
    QByteArray Body;
    QByteArray ContentType;
};

namespace {

const QByteArray JsonType = "application/json";

// Covers the statuses Handle gives by itself and 500; a fault may inject another status, which
// gets the neutral phrase "Status".
QByteArray ReasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 415:
        return "Unsupported Media Type";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Splits first and decodes afterwards, so an encoded separator stays in its value:
// "company=A%26B&userName=x" gives company "A&B". Only the first '=' of a pair separates, a name
// without '=' gets an empty value, and a repeated name keeps its last value. A '+' stays a plus
// sign.
QMap<QString, QString> DecodeQuery(const QString &query)
{
    QMap<QString, QString> out;
    for (const QString &pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? pair : pair.left(eq);
        const QString value = eq < 0 ? QString() : pair.mid(eq + 1);
        out.insert(QString::fromLatin1(QByteArray::fromPercentEncoding(name.toLatin1())),
                   QString::fromLatin1(QByteArray::fromPercentEncoding(value.toLatin1())));
    }
    return out;
}

// Works for the body of a single call and for an element of spCallList alike, because both use the
// same member names. Missing members give empty parameters.
TSpCall CallOf(const QString &name, const QJsonObject &request)
{
    TSpCall call;
    call.Name = name;
    call.InParams = request.value(QStringLiteral("inParams")).toObject();
    const QJsonObject out = request.value(QStringLiteral("outParams")).toObject();
    // Output parameters in the order the request names them.
    call.OutNames = out.keys();
    // Only elements of a batch bring these: CheckBody refuses the member in the body of a single
    // call.
    for (const QJsonValue &v : request.value(QStringLiteral("okResultCodes")).toArray())
        call.OkCodes << v.toInt();
    return call;
}

// Single calls and bundles nest this under resultSet.data; batches and transactions put it
// straight into the element's data.
QJsonObject DataOf(const TSpResult &r)
{
    return QJsonObject{{QStringLiteral("columns"), r.Columns}, {QStringLiteral("rows"), r.Rows}};
}

// The status text follows ok and not the code, so a non-zero code can still be reported as a
// success.
QJsonObject ResultOf(int code, bool ok)
{
    return QJsonObject{{QStringLiteral("resultCode"), code},
                       {QStringLiteral("status"), ok ? QStringLiteral("ok") : QStringLiteral("error")}};
}

// A client has to leave out a member that has nothing in it: {} fails here, and so do null and an
// array.
bool NonEmptyObjectOrAbsent(const QJsonObject &obj, const QString &name)
{
    return !obj.contains(name) || (obj.value(name).isObject() && !obj.value(name).toObject().isEmpty());
}

} // namespace

TGateway::TGateway(TSpHost &host, QObject *parent) : QObject(parent), FHost(host)
{
}

// Held answers are dropped unsent. Only the records are freed here; the sockets are children of
// the server, which is itself a child of this object.
TGateway::~TGateway()
{
    qDeleteAll(FHeld);
    qDeleteAll(FConnections);
}

// Port 0 lets the system choose a free one, which Port then reports. A repeated call replaces the
// earlier server. False when the port cannot be opened.
bool TGateway::Listen(const TTestCertificate &server, quint16 port, const QList<QSslCertificate> &chain)
{
    delete FServer;
    FServer = new QSslServer(this);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(server.Certificate);
    tls.setPrivateKey(server.Key);
    // The server's own certificate has to come first in a TLS chain, followed by its issuers, so
    // it is put in front of the given ones.
    if (!chain.isEmpty())
        tls.setLocalCertificateChain(QList<QSslCertificate>{server.Certificate} + chain);
    // Clients are not asked for a certificate; they identify themselves with the Authorization
    // header instead.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    FServer->setSslConfiguration(tls);
    // Both error signals add to one counter, under the lock because TlsFailures may be called from
    // another thread.
    QObject::connect(FServer, &QSslServer::errorOccurred, this,
                     [this](QSslSocket *, QAbstractSocket::SocketError) {
                         std::lock_guard<std::mutex> guard(FLock);
                         ++FTlsFailures;
                     });
    QObject::connect(FServer, &QSslServer::handshakeInterruptedOnError, this,
                     [this](QSslSocket *, const QSslError &) {
                         std::lock_guard<std::mutex> guard(FLock);
                         ++FTlsFailures;
                     });
    // A socket becomes pending only after its TLS handshake. The loop empties the queue, as one
    // signal may stand for several connections.
    QObject::connect(FServer, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (FServer->hasPendingConnections()) {
            auto *socket = qobject_cast<QSslSocket *>(FServer->nextPendingConnection());
            if (!socket)
                continue;
            auto *conn = new TConnection{socket, {}};
            FConnections << conn;
            QObject::connect(socket, &QSslSocket::readyRead, this, [this, conn] { OnReadyRead(conn); });
            // The record leaves the list before it is freed, otherwise the destructor would free
            // it again. The socket is still emitting this signal, hence deleteLater and not
            // delete.
            QObject::connect(socket, &QSslSocket::disconnected, this, [this, conn] {
                FConnections.removeAll(conn);
                if (conn->Socket)
                    conn->Socket->deleteLater();
                delete conn;
            });
            // Data that arrived before readyRead was connected raises no further signal, so
            // without this a request sent right after the handshake could wait forever.
            if (socket->bytesAvailable() > 0)
                OnReadyRead(conn);
        }
    });
    return FServer->listen(QHostAddress::LocalHost, port);
}

// 0 before Listen; afterwards the real port, also when Listen was asked for port 0.
quint16 TGateway::Port() const
{
    return FServer ? FServer->serverPort() : 0;
}

QString TGateway::BaseAddress(const QString &host) const
{
    return QStringLiteral("https://%1:%2").arg(host, QString::number(Port()));
}

// Both values change under one lock and Handle copies them under one lock, so no request is
// checked against a new time stamp with an old key.
void TGateway::SetSession(const QString &timeStamp, const QByteArray &sessionKey)
{
    std::lock_guard<std::mutex> guard(FLock);
    FTimeStamp = timeStamp;
    FSessionKey = sessionKey;
}

// The name is part of the route; requests under another name get 404 from then on.
void TGateway::SetAppName(const QString &appName)
{
    std::lock_guard<std::mutex> guard(FLock);
    FAppName = appName;
}

// Faults queue up in the order added, and each accepted request uses at most one. With Times 2 a
// fault serves two requests and is then removed; with Times 0 or less it stays until ClearFaults.
void TGateway::InjectReplyFault(const TReplyFault &fault)
{
    std::lock_guard<std::mutex> guard(FLock);
    FFaults << fault;
}

// Stops faults for later requests only; answers already held stay held until ReleaseHeld.
void TGateway::ClearFaults()
{
    std::lock_guard<std::mutex> guard(FLock);
    FFaults.clear();
}

// Returns a copy, so the caller can read it while the gateway goes on logging. Refused requests
// are in it too, with their Rejection text.
QList<TGatewayRequest> TGateway::Requests() const
{
    std::lock_guard<std::mutex> guard(FLock);
    return FRequests;
}

TGatewayRequest TGateway::LastRequest() const
{
    std::lock_guard<std::mutex> guard(FLock);
    return FRequests.isEmpty() ? TGatewayRequest() : FRequests.last();
}

int TGateway::RequestCount() const
{
    std::lock_guard<std::mutex> guard(FLock);
    return int(FRequests.size());
}

void TGateway::ClearRequests()
{
    std::lock_guard<std::mutex> guard(FLock);
    FRequests.clear();
}

int TGateway::TlsFailures() const
{
    std::lock_guard<std::mutex> guard(FLock);
    return FTlsFailures;
}

// Runs in the gateway's thread, where the sockets live: at once when called from there, otherwise
// queued, so the call may return before the answers are written. Answers go out in the order they
// were held, and those whose client has gone are just freed.
void TGateway::ReleaseHeld()
{
    QMetaObject::invokeMethod(this, [this] {
        const QList<THeld *> held = FHeld;
        FHeld.clear();
        for (THeld *h : held) {
            if (h->Socket)
                Answer(h->Socket, h->Status, h->Body, h->ContentType);
            delete h;
        }
    });
}

// Cuts the byte stream into requests. With a head of 100 bytes and Content-Length 20, the request
// is complete at 124 bytes: head, the four bytes of the blank line, body. A head without
// Content-Length counts as having no body.
void TGateway::OnReadyRead(TConnection *conn)
{
    if (!conn->Socket)
        return;
    conn->Buffer += conn->Socket->readAll();
    for (;;) {
        const qsizetype headEnd = conn->Buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QByteArray head = conn->Buffer.left(headEnd);
        qsizetype length = 0;
        for (const QByteArray &line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
                length = line.mid(colon + 1).trimmed().toLongLong();
        }
        // The rest of the body is still on its way. The buffer stays untouched, and the next
        // readyRead parses the head again.
        if (conn->Buffer.size() < headEnd + 4 + length)
            return;
        const QByteArray body = conn->Buffer.mid(headEnd + 4, length);
        // Taken out before Handle runs, so the buffer already starts at the next request, which
        // the loop then looks at.
        conn->Buffer.remove(0, headEnd + 4 + length);
        Handle(conn, head, body);
        if (!conn->Socket)
            return;
    }
}

// The connection stays open after the answer, so Content-Length is what tells the client where the
// body ends.
void TGateway::Answer(QSslSocket *socket, int status, const QByteArray &body, const QByteArray &contentType)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + ReasonPhrase(status) + "\r\n";
    out += "Content-Type: " + contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Connection: keep-alive\r\n\r\n";
    out += body;
    socket->write(out);
}

// Checks the exact text a client must produce, not only its meaning, and stops at the first broken
// rule, which goes into why. Serve relies on this having passed.
bool TGateway::CheckBody(const QByteArray &raw, bool batch, QString &why) const
{
    for (char c : raw) {
        if (uchar(c) > 127) {
            why = QStringLiteral("body is not pure ASCII");
            return false;
        }
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(raw, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        why = QStringLiteral("body is not a JSON object");
        return false;
    }
    // Compared on the raw bytes because QJsonObject does not keep the order of members. It also
    // demands compact JSON without spaces. The second form is the whole body of a single call
    // without parameters.
    if (!raw.endsWith(",\"resultFormat\":\"flatList\"}") && raw != "{\"resultFormat\":\"flatList\"}") {
        why = QStringLiteral("resultFormat \"flatList\" is not the last member");
        return false;
    }
    const QJsonObject body = doc.object();
    if (!batch) {
        for (const QString &key : body.keys()) {
            if (key != QLatin1String("inParams") && key != QLatin1String("outParams") &&
                key != QLatin1String("resultFormat")) {
                why = QStringLiteral("unexpected member ") + key;
                return false;
            }
        }
        if (!NonEmptyObjectOrAbsent(body, QStringLiteral("inParams")) ||
            !NonEmptyObjectOrAbsent(body, QStringLiteral("outParams"))) {
            why = QStringLiteral("empty inParams or outParams");
            return false;
        }
        return true;
    }
    // Two members in all: spCallList at the start and resultFormat, already checked, at the end.
    // The count therefore rules out anything between them.
    if (!raw.startsWith("{\"spCallList\":[") || body.size() != 2) {
        why = QStringLiteral("spCallList is not the first member");
        return false;
    }
    const QJsonArray list = body.value(QStringLiteral("spCallList")).toArray();
    if (list.isEmpty()) {
        why = QStringLiteral("empty spCallList");
        return false;
    }
    for (const QJsonValue &v : list) {
        const QJsonObject e = v.toObject();
        if (!e.value(QStringLiteral("spName")).isString() ||
            e.value(QStringLiteral("spName")).toString().isEmpty()) {
            why = QStringLiteral("an element without spName");
            return false;
        }
        if (!NonEmptyObjectOrAbsent(e, QStringLiteral("inParams")) ||
            !NonEmptyObjectOrAbsent(e, QStringLiteral("outParams"))) {
            why = QStringLiteral("empty inParams or outParams in ") +
                  e.value(QStringLiteral("spName")).toString();
            return false;
        }
        if (e.contains(QStringLiteral("okResultCodes"))) {
            const QJsonArray codes = e.value(QStringLiteral("okResultCodes")).toArray();
            // The default of -1 makes a last entry that is not a number fail instead of passing as
            // 0. [5,0] passes; [0,5] and [] do not.
            if (codes.isEmpty() || codes.last().toInt(-1) != 0) {
                why = QStringLiteral("okResultCodes does not end with 0");
                return false;
            }
        }
    }
    return true;
}

// Runs the calls and builds the reply in the shape of the mode: resultSet is an object for a
// single call and an array for the others. Also notes the procedure names in the request for the
// log. The fault, null when there is none, alters only the reply and not what the host does.
QByteArray TGateway::Serve(TGatewayRequest &request, bool batch, const QString &spName, const QString &mode,
                           const TSpSession &session, const TReplyFault *fault)
{
    const QJsonObject body = QJsonDocument::fromJson(request.Body).object();
    QJsonObject reply;
    if (!batch) {
        request.Procedures << spName;
        const TSpResult r = FHost.Call(CallOf(spName, body), session);
        QJsonObject result = ResultOf(r.Code, r.Ok);
        if (fault && fault->OmitResultCode)
            result.remove(QStringLiteral("resultCode"));
        reply.insert(QStringLiteral("result"), result);
        if (r.HasOutParams)
            reply.insert(QStringLiteral("outParams"), r.OutParams);
        if (r.HasData)
            reply.insert(QStringLiteral("resultSet"), QJsonObject{{QStringLiteral("data"), DataOf(r)}});
    } else {
        QList<TSpCall> calls;
        for (const QJsonValue &v : body.value(QStringLiteral("spCallList")).toArray()) {
            const QJsonObject e = v.toObject();
            calls << CallOf(e.value(QStringLiteral("spName")).toString(), e);
            request.Procedures << calls.last().Name;
        }
        // Handle passes three batch modes, so whatever is neither of the first two is the bundle.
        const TBatchMode batchMode = mode == QLatin1String("v1/batch")         ? bmBatch
                                     : mode == QLatin1String("v2/transaction") ? bmTransaction
                                                                               : bmBundle;
        const TSpBatchResult br = FHost.CallBatch(calls, batchMode, session);
        QJsonArray elements;
        // In a bundle each element carries its own result, and the outer result stays 0 and "ok"
        // even when an element failed.
        if (batchMode == bmBundle) {
            for (const TSpResult &r : br.Results) {
                QJsonObject e;
                QJsonObject result = ResultOf(r.Code, r.Ok);
                if (fault && fault->OmitResultCode)
                    result.remove(QStringLiteral("resultCode"));
                e.insert(QStringLiteral("result"), result);
                if (r.HasOutParams)
                    e.insert(QStringLiteral("outParams"), r.OutParams);
                if (r.HasData)
                    e.insert(QStringLiteral("resultSet"), QJsonObject{{QStringLiteral("data"), DataOf(r)}});
                elements.append(e);
            }
            QJsonObject result = ResultOf(0, true);
            if (fault && fault->OmitResultCode)
                result.remove(QStringLiteral("resultCode"));
            reply.insert(QStringLiteral("result"), result);
        } else {
            const bool failed = br.Code != 0;
            // After a failure the last entry of Results belongs to the failed call and is not
            // listed as served: with two entries, served is 1 and only the first is listed.
            const qsizetype served = failed ? br.Results.size() - 1 : br.Results.size();
            // A failed transaction answers with an empty resultSet, leaving out even the calls
            // that came before the failing one.
            if (!(failed && batchMode == bmTransaction)) {
                for (qsizetype i = 0; i < served; ++i) {
                    const TSpResult &r = br.Results[i];
                    QJsonObject e;
                    if (r.HasOutParams)
                        e.insert(QStringLiteral("outParams"), r.OutParams);
                    if (r.HasData)
                        e.insert(QStringLiteral("data"), DataOf(r));
                    elements.append(e);
                }
            }
            QJsonObject result = ResultOf(br.Code, !failed);
            if (failed) {
                result.insert(QStringLiteral("storedProcedure"), br.FailedProcedure);
                // A fault's ErrorIndex of -1 or more replaces the host's index, -3 leaves
                // errorData out altogether, and -2 keeps the host's index.
                int index = br.ErrorIndex;
                if (fault && fault->ErrorIndex >= -1)
                    index = fault->ErrorIndex;
                if (!fault || fault->ErrorIndex != -3)
                    result.insert(QStringLiteral("errorData"),
                                  QJsonObject{{QStringLiteral("SpCallListIndex"), index}});
                // The failed call has no element of its own, so its output parameters go to the
                // top level of the reply, in a transaction as well.
                const TSpResult &r = br.Results.last();
                if (r.HasOutParams)
                    reply.insert(QStringLiteral("outParams"), r.OutParams);
            }
            if (fault && fault->OmitResultCode)
                result.remove(QStringLiteral("resultCode"));
            reply.insert(QStringLiteral("result"), result);
        }
        reply.insert(QStringLiteral("resultSet"), elements);
    }
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

// Takes one complete request from check to answer. The first failed check decides the status; a
// refused request uses up no fault and never reaches the procedure host, but it is logged like the
// others.
void TGateway::Handle(TConnection *conn, const QByteArray &head, const QByteArray &body)
{
    QElapsedTimer clock;
    clock.start();
    TGatewayRequest request;
    // Lines end in CR LF; splitting at LF leaves the CR, which trimmed() removes from each part.
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.Method = requestLine.value(0);
    request.Target = QString::fromLatin1(requestLine.value(1));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.Headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
    }
    request.Body = body;
    const qsizetype q = request.Target.indexOf(QLatin1Char('?'));
    request.Path = q < 0 ? request.Target : request.Target.left(q);
    request.Query = DecodeQuery(q < 0 ? QString() : request.Target.mid(q + 1));

    QString timeStamp, appName;
    QByteArray sessionKey;
    std::optional<TReplyFault> fault;
    {
        // Copied and released at once, so that a slow procedure does not block threads that set
        // the session or read the log.
        std::lock_guard<std::mutex> guard(FLock);
        timeStamp = FTimeStamp;
        sessionKey = FSessionKey;
        appName = FAppName;
    }

    int status = 200;
    QByteArray reply;
    auto reject = [&](int code, const QString &why) {
        status = code;
        request.Rejection = why;
        reply = why.toUtf8();
    };
    const QString prefix = QStringLiteral("/vqClient/") + appName + QStringLiteral("/api/callSP/");
    const QString single = QStringLiteral("v2/spName/");
    QString spName, mode;
    bool batch = false;
    if (request.Method != "POST") {
        reject(405, QStringLiteral("method is not POST"));
    } else if (!request.Path.startsWith(prefix)) {
        reject(404, QStringLiteral("unknown route"));
    } else {
        // The procedure name must be one path segment. The slash is looked for before decoding, so
        // an encoded %2F gets through as part of the name.
        const QString rest = request.Path.mid(prefix.size());
        if (rest.startsWith(single) && rest.size() > single.size() &&
            !rest.mid(single.size()).contains(u'/')) {
            spName = QString::fromLatin1(QByteArray::fromPercentEncoding(rest.mid(single.size()).toLatin1()));
            mode = QStringLiteral("v2/spName");
        } else if (rest == QLatin1String("v2/bundle/") || rest == QLatin1String("v1/batch/") ||
                   rest == QLatin1String("v2/transaction/")) {
            // Drops the final slash, as Serve compares the mode without it: "v1/batch/" becomes
            // "v1/batch".
            mode = rest.chopped(1);
            batch = true;
        } else {
            reject(404, QStringLiteral("unknown route"));
        }
    }
    request.Mode = mode;
    if (status == 200) {
        const QByteArray auth = request.Headers.value("authorization");
        const QString expected = BuildAuthorizationValue(timeStamp, sessionKey);
        // Only a single call that sends no Authorization at all can pass as anonymous. A wrong
        // header gets 401 even for a procedure open to anonymous callers.
        const bool anonymous = !batch && auth.isEmpty() && FHost.IsAnonymous(spName);
        QString why;
        if (!anonymous && QString::fromLatin1(auth) != expected)
            reject(401, QStringLiteral("Authorization does not match the session"));
        else if (request.Headers.value("content-type") != JsonType)
            reject(415, QStringLiteral("Content-Type is not application/json"));
        else if (request.Headers.value("user-agent") != "Quor Admin")
            reject(400, QStringLiteral("User-Agent is not Quor Admin"));
        else if (!request.Query.contains(QStringLiteral("company")) ||
                 request.Query.value(QStringLiteral("userName")).isEmpty() ||
                 !request.Target.mid(q).startsWith(QLatin1String("?company=")))
            reject(400, QStringLiteral("query lacks company or userName"));
        else if (!CheckBody(body, batch, why))
            reject(400, why);
    }
    if (status == 200) {
        {
            std::lock_guard<std::mutex> guard(FLock);
            // The first fault meant for this request: any request, or one that calls its procedure.
            for (qsizetype i = 0; i < FFaults.size(); ++i) {
                TReplyFault &f = FFaults[i];
                // The quotes keep a name from matching inside a longer one.
                if (!f.Procedure.isEmpty() && !body.contains("\"" + f.Procedure.toUtf8() + '"'))
                    continue;
                // Copied before the count goes down, because the entry may be removed on the next
                // line while the copy is needed until the answer is sent.
                fault = f;
                if (f.Times > 0 && --f.Times == 0)
                    FFaults.removeAt(i);
                break;
            }
        }
        const TSpSession session{request.Query.value(QStringLiteral("userName")),
                                 request.Query.value(QStringLiteral("company"))};
        if (fault && fault->HttpStatus != 0) {
            // The gateway fails before any procedure runs.
            status = fault->HttpStatus;
            reply = "Gateway failure";
        } else {
            reply = Serve(request, batch, spName, mode, session, fault ? &*fault : nullptr);
            // The procedures have already run here and their effects remain; only the body is
            // replaced, and the status stays 200.
            if (fault && fault->NonJsonBody)
                reply = "<html><body>Gateway error</body></html>";
        }
    }
    request.Status = status;
    // Taken before any hold or delay, so the logged time covers only the work itself.
    request.ServerMicros = clock.nsecsElapsed() / 1000;
    {
        // Logged before the answer is written, so a client that has its reply will find its
        // request in Requests().
        std::lock_guard<std::mutex> guard(FLock);
        FRequests << request;
    }
    const QByteArray type =
        (status == 200 && !(fault && fault->NonJsonBody)) ? JsonType : QByteArray("text/plain");
    // Hold takes precedence over DelayMs when a fault sets both.
    if (fault && fault->Hold) {
        FHeld << new THeld{conn->Socket, status, reply, type};
    } else if (fault && fault->DelayMs > 0) {
        // The timer keeps a guarded pointer to the socket and not conn, which is freed if the
        // client disconnects during the delay.
        QPointer<QSslSocket> socket = conn->Socket;
        QTimer::singleShot(fault->DelayMs, this, [this, socket, status, reply, type] {
            if (socket)
                Answer(socket, status, reply, type);
        });
    } else {
        Answer(conn->Socket, status, reply, type);
    }
}

// ---- TGatewayThread ---------------------------------------------------------------------------------

TGatewayThread::TGatewayThread(TSpHost &host, const TTestCertificate &server,
                               const QList<QSslCertificate> &chain)
    : FThread(std::make_unique<QThread>())
{
    // The gateway is created inside its own thread, so that its server, sockets and timers belong
    // to that thread's event loop.
    FThread->setObjectName(QStringLiteral("Gateway"));
    // An object living in the new thread, needed as the target that makes invokeMethod run its
    // function there.
    FContext = new QObject;
    FContext->moveToThread(FThread.get());
    FThread->start();
    // Blocks until the gateway listens: the function uses the constructor's arguments by
    // reference, and the port is known once the constructor returns.
    QMetaObject::invokeMethod(
        FContext,
        [&] {
            FGateway = new TGateway(host);
            FListening = FGateway->Listen(server, 0, chain);
        },
        Qt::BlockingQueuedConnection);
}

TGatewayThread::~TGatewayThread()
{
    // The gateway has to be destroyed in the thread its sockets live in. Since this waits for that
    // thread, the destructor must run in another one, or it would wait for itself.
    QMetaObject::invokeMethod(
        FContext,
        [this] {
            delete FGateway;
            // Destroys the sockets handed to deleteLater now, while the thread can still do it and
            // before its TLS state is released.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            OPENSSL_thread_stop(); // this thread's TLS library state, before the thread is waited for
        },
        Qt::BlockingQueuedConnection);
    // The context goes last: it may be deleted from here only once its thread has ended.
    FThread->quit();
    FThread->wait();
    delete FContext;
}

QString TGatewayThread::BaseAddress(const QString &host) const
{
    return FGateway->BaseAddress(host);
}
