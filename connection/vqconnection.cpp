/*
 * Sends stored-procedure calls as JSON over HTTP POST and turns the replies into result codes,
 * rows and output parameters. CallSP (one procedure) and Execute (a batch) build the body, log a
 * masked copy and go through TVQConnection::Post, which admits one request at a time and blocks
 * the caller while a THttpExchange runs on the transport's network thread. Without a 2xx answer
 * they raise; otherwise the result codes decide. VerifySameSystem points the connection at another
 * address for one probe. The free helpers convert values, mask passwords and choose the proxy, and
 * the hooks and session connection are shared by the whole process.
 */
#include "vqconnection.h"

#include "adminlog.h"
#include "batchcalls.h"

#include "base/errortexts.h"
#include "base/exceptions.h"
#include "base/logger.h"
#include "base/textutils.h"
#include "settings/registry.h"
#include "settings/rqregistry.h"

#include <QCryptographicHash>
#include <QMetaObject>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <functional>
#include <mutex>

#include <openssl/crypto.h>

namespace {

const QString VqConnModule = QStringLiteral("VQConn");
const QString LogClass = QStringLiteral("TVQConnection");

// A function-local static is created on first use, so the hook can be set or read during static
// initialisation of other files. An empty function means that no box is installed.
TRestErrorBox &ErrorBox()
{
    static TRestErrorBox box;
    return box;
}

TRestBusyCursor &RestBusyCursor()
{
    static TRestBusyCursor cursor;
    return cursor;
}

// Returns a reference to the pointer, so the same function serves for reading and setting. The
// pointer does not own the connection; the connection's destructor clears it.
TVQConnection *&SessionConnection()
{
    static TVQConnection *connection = nullptr;
    return connection;
}

// The hour-glass while a batch runs, also when it fails.
class TBusyCursorScope
{
public:
    // FOn is decided once, so the destructor switches the cursor off only when this object
    // switched it on. Without an installed hook the scope does nothing.
    explicit TBusyCursorScope(bool on) : FOn(on && bool(RestBusyCursor()))
    {
        if (FOn)
            RestBusyCursor()(true);
    }
    ~TBusyCursorScope()
    {
        if (FOn)
            RestBusyCursor()(false);
    }
    TBusyCursorScope(const TBusyCursorScope &) = delete;
    TBusyCursorScope &operator=(const TBusyCursorScope &) = delete;

private:
    bool FOn;
};

// Writes one byte as a percent escape with lower-case digits: 0x2f gives the high digit 2 and the
// low digit f, so "%2f". Bits above the low eight are ignored.
QString Hex2(uint code)
{
    static const char hex[] = "0123456789abcdef";
    QString out(QLatin1Char('%'));
    out += QLatin1Char(hex[(code >> 4) & 0xF]);
    out += QLatin1Char(hex[code & 0xF]);
    return out;
}

// Supplies the type name for the error texts of NameValPairsToJSON; it has no influence on the
// conversion itself.
QString VariantKindName(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return QStringLiteral("vtExtended");
    case QMetaType::VoidStar:
    case QMetaType::Nullptr:
        return QStringLiteral("vtPointer");
    case QMetaType::QObjectStar:
        return QStringLiteral("vtObject");
    default:
        break;
    }
    return QStringLiteral("vtVariant");
}

// Accepts the two text types a parameter name may have; name is left untouched when the result is
// false.
bool IsTextName(const QVariant &v, QString &name)
{
    switch (v.typeId()) {
    case QMetaType::QString:
        name = v.toString();
        return true;
    case QMetaType::QByteArray:
        name = CodePageToText(v.toByteArray(), CodePageDefault);
        return true;
    default:
        return false;
    }
}

// Wildcard match, "*" any run and "?" any one character; both sides lower case.
bool WildMatch(const QString &pattern, const QString &text)
{
    // On a mismatch the last "*" takes one more character and matching restarts behind it. With
    // "*.local" and "a.b.local", star is 0; "a" fails against ".", so mark becomes 1; the first
    // "." matches but "b" fails against "l", so mark moves to 2 and then 3, from where ".local"
    // matches to the end. Only the last star is remembered, as an earlier one never needs to grow
    // again.
    qsizetype p = 0, t = 0, star = -1, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == QLatin1Char('?') || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            star = p++;
            mark = t;
        } else if (star >= 0) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

struct TAddressParts
{
    QString Scheme;
    QString Host;
    QString Port;
};

// "scheme://host:port/path", "scheme=host:port" or "host:port", lower case.
TAddressParts SplitAddress(const QString &text)
{
    TAddressParts parts;
    QString rest = text.trimmed().toLower();
    const qsizetype sep = rest.indexOf(QLatin1String("://"));
    if (sep >= 0) {
        parts.Scheme = rest.left(sep);
        rest = rest.mid(sep + 3);
    } else {
        const qsizetype eq = rest.indexOf(QLatin1Char('='));
        // The "=" must have something before it; a text starting with "=" gets no scheme.
        if (eq > 0) {
            parts.Scheme = rest.left(eq);
            rest = rest.mid(eq + 1);
        }
    }
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash >= 0)
        rest = rest.left(slash);
    const qsizetype at = rest.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        rest = rest.mid(at + 1);
    const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
    // A text ending in "]" is a bracketed IPv6 address without a port, whose last colon belongs to
    // the address. "[::1]:8080" ends in a digit and is split into "[::1]" and "8080".
    if (colon >= 0 && !rest.endsWith(QLatin1Char(']'))) {
        parts.Port = rest.mid(colon + 1);
        rest = rest.left(colon);
    }
    parts.Host = rest;
    return parts;
}

// Tells a missing or non-object member from an empty object; out keeps its old content when the
// result is false.
bool JsonObjectAt(const QJsonObject &obj, const QString &name, QJsonObject &out)
{
    const QJsonValue v = obj.value(name);
    if (!v.isObject())
        return false;
    out = v.toObject();
    return true;
}

// result.resultCode of a reply object; -1 when absent (a reply without a code never succeeds).
int ReplyResultCode(const QJsonObject &reply, bool *present = nullptr)
{
    QJsonObject result;
    // The code counts only as a JSON number: a resultCode sent as the text "0" is taken as absent
    // and gives -1, not success.
    const bool has = JsonObjectAt(reply, QStringLiteral("result"), result) &&
                     result.value(QStringLiteral("resultCode")).isDouble();
    if (present)
        *present = has;
    return has ? int(JSONValueToInt(result.value(QStringLiteral("resultCode")))) : -1;
}

// Leaves all three outputs alone when there is no "data" object, so callers must have cleared them
// before. hasData can be true with no rows at all, which is how an empty result differs from none.
void ReadData(const QJsonObject &resultSet, bool &hasData, QJsonArray &columns, QJsonArray &rows)
{
    QJsonObject data;
    if (!JsonObjectAt(resultSet, QStringLiteral("data"), data))
        return;
    hasData = true;
    columns = data.value(QStringLiteral("columns")).toArray();
    rows = data.value(QStringLiteral("rows")).toArray();
}

// An empty text stands for no message, whether the parameter is missing, null or not a string.
QString FaultMessageOf(const QJsonObject &outParams)
{
    const QJsonValue v = outParams.value(QStringLiteral("FaultMessage"));
    return v.isString() ? v.toString() : QString();
}

// A single error of another kind makes the result false: a self-signed certificate that also has
// the wrong host name yields two errors and is not accepted. The empty list is false as well, so
// the loop cannot approve something it never looked at.
bool AllSelfSigned(const QList<QSslError> &errors)
{
    if (errors.isEmpty())
        return false;
    for (const QSslError &e : errors) {
        if (e.error() != QSslError::SelfSignedCertificate || !e.certificate().isSelfSigned())
            return false;
    }
    return true;
}

// Why a certificate is refused, as the user is told: not trusted, host name mismatch, expired...
QString CertificateRefusalText(const QList<QSslError> &errors)
{
    QStringList reasons;
    for (const QSslError &e : errors) {
        QString reason;
        switch (e.error()) {
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::CertificateUntrusted:
        case QSslError::CertificateRejected:
        case QSslError::InvalidCaCertificate:
            reason = QStringLiteral("the certificate is not trusted");
            break;
        case QSslError::HostNameMismatch:
            reason = QStringLiteral("the certificate's host name does not match the address");
            break;
        case QSslError::CertificateExpired:
            reason = QStringLiteral("the certificate has expired");
            break;
        case QSslError::CertificateNotYetValid:
            reason = QStringLiteral("the certificate is not yet valid");
            break;
        case QSslError::CertificateRevoked:
            reason = QStringLiteral("the certificate has been revoked");
            break;
        default:
            reason = e.errorString();
            break;
        }
        // Qt often reports several errors for one cause, for example self-signed and untrusted;
        // they share one text, which is shown once. Different causes are joined, as in "the
        // certificate is not trusted; the certificate has expired".
        if (!reasons.contains(reason))
            reasons << reason;
    }
    return reasons.join(QStringLiteral("; "));
}

} // namespace

// ---- Transport ------------------------------------------------------------------------------------

struct TVQConnection::TResponse
{
    bool Received = false; // an HTTP status line arrived
    bool TimedOut = false;
    int Status = 0;
    QString Reason;
    QStringList Headers;
    QByteArray Body;
    QString Error;
    // Why the gateway's certificate was refused (empty: it was not).
    QString CertificateRefusal;
};

namespace {

// One HTTP/1.1 exchange on a connection of the network thread: the request line goes out with the
// address exactly as the client built it (Qt's network access would normalise the percent escapes of
// its query), the answer is read by its Content-Length, its chunks or up to the connection's end.
class THttpExchange : public QObject
{
public:
    struct TRequest
    {
        QString Url;
        QList<std::pair<QByteArray, QByteArray>> Headers;
        QSslConfiguration Tls;
        QByteArray Body;
        bool Strict = false;
        bool AcceptSelfSigned = false;
        int TimeoutMs = 0;
        QNetworkProxy Proxy;
    };
    // What the exchange hands over on the network thread. TTransport::Post copies the fields up to
    // CertificateRefusal into its TResponse; the last two serve the transport's decision about
    // reuse and retry.
    struct TOutcome
    {
        bool Received = false;
        bool TimedOut = false;
        int Status = 0;
        QString Reason;
        QStringList Headers;
        QByteArray Body;
        QString Error;
        QString CertificateRefusal;
        bool KeepConnection = false; // the connection may carry the next request
        bool NothingRead = false;    // the connection ended before any byte of an answer
    };

    // The address's parts: scheme, host, port and the request target as written (the path and query).
    static bool SplitUrl(const QString &Url, bool &Tls, QString &Host, quint16 &Port, QByteArray &HostHeader,
                         QByteArray &Target)
    {
        const qsizetype schemeEnd = Url.indexOf(QLatin1String("://"));
        if (schemeEnd <= 0)
            return false;
        const QString scheme = Url.left(schemeEnd).toLower();
        if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
            return false;
        Tls = scheme == QLatin1String("https");
        const qsizetype pathStart = Url.indexOf(QLatin1Char('/'), schemeEnd + 3);
        const QString authority = Url.mid(schemeEnd + 3, pathStart < 0 ? -1 : pathStart - schemeEnd - 3);
        const QUrl parsed(scheme + QStringLiteral("://") + authority);
        // A user name in the address is refused instead of being dropped silently, as HostHeader
        // is the authority as written.
        if (!parsed.isValid() || parsed.host().isEmpty() || !parsed.userInfo().isEmpty())
            return false;
        Host = parsed.host();
        // Without a port in the address, 443 is used for https and 80 for http.
        Port = quint16(parsed.port(Tls ? 443 : 80));
        HostHeader = authority.toUtf8();
        Target = pathStart < 0 ? QByteArray("/") : Url.mid(pathStart).toUtf8();
        return true;
    }

    // Runs on the network thread and wires the handlers before anything is sent. Done is called
    // once, through End, which also schedules the object's own deletion; the creator therefore
    // keeps no pointer. The socket belongs to the transport's channel and outlives the exchange
    // when the connection is kept.
    THttpExchange(QSslSocket *Socket, bool Reused, const TRequest &Request, std::function<void(TOutcome)> Done)
        : FSocket(Socket), FReused(Reused), FRequest(Request), FDone(std::move(Done))
    {
        connect(&FTimer, &QTimer::timeout, this, [this] {
            FOutcome.TimedOut = true;
            Fail(QStringLiteral("Timeout expired"));
        });
        FTimer.setSingleShot(true);
        // One timer covers connecting, the TLS handshake, sending and the whole answer. Arriving
        // data does not extend it, so a slow answer is cut off too. A value below 1 ms is raised
        // to 1.
        FTimer.start(qMax(1, Request.TimeoutMs));
        connect(FSocket, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
            // The errors have to be ignored inside this handler, or Qt ends the handshake with a
            // socket error. In that case the reasons are recorded here first, and Fail passes them
            // on with the outcome. Strict requests do not accept self-signed certificates,
            // whatever the setting says.
            if (FRequest.AcceptSelfSigned && !FRequest.Strict && AllSelfSigned(errors))
                FSocket->ignoreSslErrors(errors);
            else
                FOutcome.CertificateRefusal = CertificateRefusalText(errors);
        });
        connect(FSocket, &QSslSocket::readyRead, this, [this] { Read(); });
        connect(FSocket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            // With neither a length nor chunks, the closing of the connection is the normal end of
            // the body. In every other state it cuts the answer short or comes before it.
            if (error == QAbstractSocket::RemoteHostClosedError && FHeadDone && FLength < 0 && !FChunked) {
                Finish(); // an answer that ends with its connection
                return;
            }
            Fail(FSocket->errorString());
        });
        connect(FSocket, &QAbstractSocket::disconnected, this, [this] {
            // Same distinction as in the error handler. When that one has already ended the
            // exchange, this handler is no longer connected.
            if (FHeadDone && FLength < 0 && !FChunked)
                Finish();
            else
                Fail(QStringLiteral("The connection was closed before the answer was complete"));
        });
        bool tls = false;
        QString host;
        quint16 port = 0;
        if (!SplitUrl(Request.Url, tls, host, port, FHostHeader, FTarget)) {
            // Failing through the event loop lets the constructor return first, so Done does not
            // run while the object is still being built.
            QTimer::singleShot(0, this, [this] { Fail(QStringLiteral("Unsupported address")); });
            return;
        }
        // A kept connection needs no handshake. For https it must also be encrypted already, or
        // the request would go out in clear text.
        if (FSocket->state() == QAbstractSocket::ConnectedState && (!tls || FSocket->isEncrypted())) {
            QTimer::singleShot(0, this, [this] { Send(); });
            return;
        }
        // For https the request waits for encrypted, not connected, because connected comes before
        // the handshake and the certificate check.
        connect(FSocket, tls ? &QSslSocket::encrypted : &QAbstractSocket::connected, this, [this] { Send(); });
        // The proxy has to be set before connecting; a change has no effect on an open connection.
        FSocket->setProxy(Request.Proxy);
        if (tls) {
            FSocket->setSslConfiguration(Request.Tls);
            FSocket->connectToHostEncrypted(host, port);
        } else {
            FSocket->connectToHost(host, port);
        }
    }

private:
    void Send()
    {
        // The deferred call can still arrive after the timer has ended the exchange but before the
        // object is deleted.
        if (FFinished)
            return;
        QByteArray out = "POST " + FTarget + " HTTP/1.1\r\nHost: " + FHostHeader + "\r\n";
        for (const auto &[name, value] : FRequest.Headers)
            out += name + ": " + value + "\r\n";
        // The length is counted from the body's bytes, so the server knows where the request ends
        // although the connection stays open.
        out += "Content-Length: " + QByteArray::number(FRequest.Body.size()) + "\r\n";
        out += "Connection: keep-alive\r\n\r\n";
        out += FRequest.Body;
        FSocket->write(out);
    }

    // Called for each piece of data that arrives, however it is cut. Unfinished parts stay in
    // FBuffer and the method returns, to continue with the next piece. The head is parsed once;
    // afterwards the body is read by chunks, by length, or left to grow until the connection ends.
    void Read()
    {
        if (FFinished)
            return;
        FBuffer += FSocket->readAll();
        FAnyRead = FAnyRead || !FBuffer.isEmpty();
        while (!FHeadDone) {
            const qsizetype end = FBuffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> lines = FBuffer.left(end).split('\n');
            // From here the buffer starts with the body, or with the next head after an interim
            // answer.
            FBuffer.remove(0, end + 4);
            const QByteArray statusLine = lines.value(0).trimmed();
            const QList<QByteArray> parts = statusLine.split(' ');
            bool ok = false;
            const int status = parts.value(1).toInt(&ok);
            if (!statusLine.startsWith("HTTP/") || !ok) {
                Fail(QStringLiteral("The answer is not HTTP"));
                return;
            }
            if (status >= 100 && status < 200)
                continue; // an interim answer
            FOutcome.Received = true;
            FOutcome.Status = status;
            // The status code starts at position 9 of "HTTP/1.1 404 Not Found", so the next space
            // from there is the one at 12 and the rest is "Not Found". Without a reason there is
            // no such space, and the following check clears what would be the whole line.
            FOutcome.Reason = QString::fromLatin1(statusLine.mid(statusLine.indexOf(' ', 9) + 1)).trimmed();
            if (statusLine.indexOf(' ', 9) < 0)
                FOutcome.Reason.clear();
            // HTTP/1.0 closes by default and HTTP/1.1 keeps open; a Connection header overrides
            // either, and one with neither word changes nothing.
            bool close = statusLine.startsWith("HTTP/1.0");
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines.at(i).trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0)
                    continue;
                const QByteArray name = line.left(colon).trimmed().toLower();
                const QByteArray value = line.mid(colon + 1).trimmed();
                // Kept in the server's own spelling for the log, while the comparisons below use
                // the lower-case name.
                FOutcome.Headers << QString::fromLatin1(line.left(colon).trimmed() + ": " + value);
                if (name == "content-length")
                    FLength = value.toLongLong();
                else if (name == "transfer-encoding" && value.toLower().contains("chunked"))
                    FChunked = true;
                else if (name == "connection")
                    close = value.toLower().contains("close") ? true
                            : value.toLower().contains("keep-alive") ? false
                                                                     : close;
            }
            FKeep = !close;
            // These answers have no body, whatever their headers say. Without a length of 0 the
            // exchange would wait for data that does not come.
            if (status == 204 || status == 304)
                FLength = 0;
            FHeadDone = true;
        }
        // Chunks take precedence over a Content-Length: this branch leaves the method at each of
        // its ends, so the length check below is not reached. Complete chunks move from FBuffer to
        // the body one by one.
        if (FChunked) {
            for (;;) {
                const qsizetype lineEnd = FBuffer.indexOf("\r\n");
                if (lineEnd < 0)
                    return;
                bool ok = false;
                // The size is hexadecimal and may be followed by extensions after ";": "1a;x=1"
                // means 26 bytes.
                const qlonglong size = FBuffer.left(lineEnd).split(';').value(0).trimmed().toLongLong(&ok, 16);
                if (!ok || size < 0) {
                    Fail(QStringLiteral("The answer's chunks are not readable"));
                    return;
                }
                if (size == 0) {
                    // After the last chunk come optional trailer lines and an empty line. "0"
                    // followed directly by two line ends is complete at once; otherwise the method
                    // waits for the empty line after the trailers, which are not evaluated.
                    const qsizetype trailerEnd = FBuffer.indexOf("\r\n\r\n", lineEnd);
                    if (FBuffer.mid(lineEnd, 4) != "\r\n\r\n" && trailerEnd < 0)
                        return;
                    Finish();
                    return;
                }
                // The chunk counts as complete only with the line end behind its data. For size 5
                // after the line "5" (lineEnd is 1) the buffer must hold 1 + 2 + 5 + 2 = 10 bytes.
                if (FBuffer.size() < lineEnd + 2 + size + 2)
                    return;
                FOutcome.Body += FBuffer.mid(lineEnd + 2, size);
                FBuffer.remove(0, lineEnd + 2 + size + 2);
            }
        }
        // A length of 0 finishes right here without more data. With an unknown length of -1
        // nothing happens until the connection closes.
        if (FLength >= 0 && FBuffer.size() >= FLength) {
            FOutcome.Body = FBuffer.left(FLength);
            Finish();
        }
    }

    void Finish()
    {
        if (FFinished)
            return;
        if (FLength < 0 && !FChunked)
            FOutcome.Body = FBuffer;
        // Only a body with a known end leaves the connection at the start of the next answer, so
        // one that ran to the connection's end rules out reuse.
        FOutcome.KeepConnection = FKeep && (FLength >= 0 || FChunked);
        End();
    }

    void Fail(const QString &Error)
    {
        if (FFinished)
            return;
        FOutcome.Error = Error;
        // Set only for a kept connection that broke before any byte of an answer came. It is what
        // allows Start to send the request a second time, so a timeout and a new connection are
        // excluded.
        FOutcome.NothingRead = FReused && !FAnyRead && !FOutcome.TimedOut;
        FOutcome.KeepConnection = false;
        // When the head has arrived, Received and the status stay as they were, even though the
        // body is missing.
        if (!FOutcome.Received)
            FOutcome.Status = 0;
        End();
    }

    // The order matters. The handlers are disconnected before abort, which itself emits signals
    // that would come back into this object. The callback and the outcome are taken into locals,
    // and deletion is scheduled before the call, because done may start the next exchange on the
    // same channel.
    void End()
    {
        FFinished = true;
        FTimer.stop();
        disconnect(FSocket, nullptr, this, nullptr);
        if (!FOutcome.KeepConnection)
            FSocket->abort();
        auto done = std::move(FDone);
        TOutcome outcome = FOutcome;
        deleteLater();
        done(outcome);
    }

    QSslSocket *FSocket;
    bool FReused;
    TRequest FRequest;
    std::function<void(TOutcome)> FDone;
    QTimer FTimer;
    QByteArray FHostHeader, FTarget, FBuffer;
    TOutcome FOutcome;
    bool FHeadDone = false, FChunked = false, FKeep = false, FAnyRead = false, FFinished = false;
    // -1 means that no Content-Length was given; 0 is a real, empty body.
    qlonglong FLength = -1;
};

} // namespace

// The client's network thread with its two connections: one for the session's requests, one with strict
// certificate checks for probes (separate, so no connection accepted under the self-signed setting is
// ever reused by a probe). Each connection carries one request at a time and is kept for the next one
// while the gateway keeps it open.
class TVQConnection::TTransport
{
public:
    using TRequest = THttpExchange::TRequest;

    // FContext lives on the network thread and serves as the address for work posted to it:
    // whatever is invoked on it runs there, one piece after the other.
    TTransport()
    {
        FThread.setObjectName(QStringLiteral("VQConnNet"));
        FThread.start();
        FContext = new QObject;
        FContext->moveToThread(&FThread);
    }
    ~TTransport()
    {
        // The sockets belong to the network thread and must be deleted there, while its event loop
        // still runs. The blocking call waits for that, so the destructor must not itself run on
        // the network thread, where it would wait for itself.
        QMetaObject::invokeMethod(
            FContext,
            [this] {
                for (TChannel &c : FChannels)
                    delete c.Socket;
                // Free this thread's TLS library state now, not after the thread has been waited for.
                OPENSSL_thread_stop();
            },
            Qt::BlockingQueuedConnection);
        FThread.quit();
        FThread.wait();
        delete FContext;
    }
    TTransport(const TTransport &) = delete;
    TTransport &operator=(const TTransport &) = delete;

    // Turns the asynchronous exchange into a blocking call. The request is queued to the network
    // thread, the caller sleeps on the condition, and the callback fills the response under the
    // lock. It must not be called from the network thread, which could then never process the
    // request. The caller's own event loop stands still meanwhile.
    TResponse Post(const TRequest &request)
    {
        struct TState
        {
            std::mutex Lock;
            std::condition_variable Done;
            bool Finished = false;
            TResponse Response;
        };
        auto state = std::make_shared<TState>();
        QMetaObject::invokeMethod(
            FContext,
            [this, state, request] {
                Start(request, true, [state](const THttpExchange::TOutcome &o) {
                    std::lock_guard<std::mutex> guard(state->Lock);
                    state->Response.Received = o.Received;
                    state->Response.TimedOut = o.TimedOut;
                    state->Response.Status = o.Status;
                    state->Response.Reason = o.Reason;
                    state->Response.Headers = o.Headers;
                    state->Response.Body = o.Body;
                    state->Response.Error = o.Error;
                    state->Response.CertificateRefusal = o.CertificateRefusal;
                    state->Finished = true;
                    state->Done.notify_all();
                });
            },
            Qt::QueuedConnection);
        std::unique_lock<std::mutex> guard(state->Lock);
        // The wait has no limit of its own: it relies on each exchange ending at the latest with
        // its timer. The predicate covers an answer that arrives before the wait begins, as well
        // as spurious wake-ups.
        state->Done.wait(guard, [&] { return state->Finished; });
        return state->Response;
    }

private:
    struct TChannel
    {
        QSslSocket *Socket = nullptr;
        // Names the server and the proxy the socket was opened for; the socket is reused only for
        // a request with the same key.
        QString Key;
    };

    // On the network thread: the request on the mode's connection, made anew when it cannot be reused;
    // a kept connection the gateway closed meanwhile is tried once more on a new one.
    void Start(const TRequest &request, bool mayRetry, std::function<void(const THttpExchange::TOutcome &)> done)
    {
        TChannel &channel = FChannels[request.Strict ? 1 : 0];
        const QString key = request.Url.section(QLatin1Char('/'), 0, 2) + QLatin1Char('|') +
                            request.Proxy.hostName() + QLatin1Char(':') + QString::number(request.Proxy.port()) +
                            QLatin1Char('|') + QString::number(int(request.Proxy.type()));
        bool reused = channel.Socket && channel.Key == key &&
                      channel.Socket->state() == QAbstractSocket::ConnectedState;
        if (!reused) {
            if (channel.Socket)
                channel.Socket->deleteLater();
            // Created here and not in the constructor, because a socket belongs to the thread that
            // creates it. The old one goes through deleteLater, as this may run within a handler
            // called by that very socket.
            channel.Socket = new QSslSocket;
            channel.Key = key;
        }
        // Not stored: the exchange deletes itself after calling back.
        new THttpExchange(channel.Socket, reused, request,
                          [this, request, mayRetry, done](const THttpExchange::TOutcome &outcome) {
                              // The second attempt passes mayRetry as false, so a request is sent
                              // at most twice. End has aborted the old socket by then, which makes
                              // Start open a new one. The new exchange starts its own full
                              // timeout.
                              if (outcome.NothingRead && mayRetry) {
                                  Start(request, false, done);
                                  return;
                              }
                              done(outcome);
                          });
    }

    QThread FThread;
    QObject *FContext = nullptr;
    TChannel FChannels[2];
};

// ---- Hooks and the session's client -----------------------------------------------------------------

void SetRestErrorBox(TRestErrorBox box)
{
    ErrorBox() = std::move(box);
}

void SetRestBusyCursor(TRestBusyCursor cursor)
{
    RestBusyCursor() = std::move(cursor);
}

TVQConnection *VQConnection()
{
    return SessionConnection();
}

void SetVQConnection(TVQConnection *connection)
{
    // Stores the pointer without taking ownership; the caller keeps the connection alive while it
    // is set. The batch list factory follows it, so code that knows only the IBatchCallList
    // interface gets lists while a session connection exists.
    SessionConnection() = connection;
    if (connection)
        SetBatchCallListFactory([] { return std::unique_ptr<IBatchCallList>(new TBatchCallList()); });
    else
        SetBatchCallListFactory(nullptr);
}

// Each setting found in the user's registry key replaces its default; a missing connection name,
// key or value leaves the default in place and raises nothing here.
TVQClientSettings ReadVQClientSettings(const QString &connection)
{
    TVQClientSettings settings;
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (connection.isEmpty() || !reg.OpenKeyReadOnly(RQRegKeyConnections + connection))
        return settings;
    qint32 flag = 0;
    if (reg.TryReadInteger(RQRegValAcceptSelfSigned, flag))
        settings.AcceptSelfSigned = flag != 0;
    QString text;
    // The same value may be stored as text instead of a number. "true" in any case and "1" switch
    // the setting on, and any other text switches it off.
    if (reg.TryReadString(RQRegValAcceptSelfSigned, text))
        settings.AcceptSelfSigned =
            text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1");
    if (reg.TryReadString(RQRegValPasswordScramble, text))
        settings.ScrambleText = text;
    return settings;
}

// ---- Free helpers -----------------------------------------------------------------------------------

QString BuildAuthorizationValue(const QString &timeStamp, const QByteArray &sessionKey)
{
    // Joins the time stamp and the session key, written as lower-case hexadecimal digits, and
    // returns the SHA-256 hash of that text, again in hexadecimal: 64 characters, whatever the
    // length of the input. The order and the letter case are part of the hashed text, so changing
    // either gives a different value.
    const QString text = timeStamp + QString::fromLatin1(sessionKey.toHex());
    return QString::fromLatin1(
        QCryptographicHash::hash(TextToCodePage(text, CodePageDefault), QCryptographicHash::Sha256).toHex());
}

// Letters, digits and "-._~" stay as they are, and everything else becomes percent escapes of its
// bytes: "A&B c" gives "A%26B%20c". A percent sign is escaped too, so a text that is already
// encoded would be encoded twice.
QString EncodeQueryValue(const QString &text)
{
    static const QString reserved = QStringLiteral("!#$&'()*+,/:;=?@[]");
    QString out;
    out.reserve(text.size() * 3);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (u < 128 && reserved.contains(c)) {
            out += Hex2(u);
        } else if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                   u == u'-' || u == u'.' || u == u'_' || u == u'~') {
            out += c;
        } else {
            // One character, both halves of a surrogate pair together (UTF-8 gives it four bytes).
            const qsizetype n = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
            const QByteArray bytes = TextToCodePage(text.mid(i, n), CodePageDefault);
            // Skips the second half of a surrogate pair, which has been encoded together with the
            // first; the loop itself adds the other step.
            i += n - 1;
            for (char b : bytes)
                out += Hex2(uchar(b));
        }
    }
    return out;
}

// Reads the list as name, value, name, value and builds one JSON object from it. Integers become
// numbers and texts become strings; types outside the cases below, floating-point numbers and
// invalid variants among them, raise. A mistake in the arguments thus shows up before anything is
// sent.
TJsonOut NameValPairsToJSON(const QVariantList &args)
{
    TJsonOut obj = TJsonOut::Object();
    // The condition needs a complete pair, so a last name without a value is left out without an
    // error.
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        QString name;
        if (!IsTextName(args[i], name))
            throw ERQException(VqConnModule, QStringLiteral("NameValPairsToJSON"),
                               QStringLiteral("Invalid variant type (%1), string type expected")
                                   .arg(VariantKindName(args[i])));
        // Names may be given in the database's notation: "@agent_name" and "agent_name" give the
        // same member. Only one "@" is removed.
        if (name.startsWith(QLatin1Char('@')))
            name.remove(0, 1);
        const QVariant &v = args[i + 1];
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::SChar:
        case QMetaType::UChar:
            obj.Add(name, TJsonOut::Number(v.toLongLong()));
            break;
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            obj.Add(name, TJsonOut::Number(qint64(v.toULongLong())));
            break;
        case QMetaType::Bool:
            // Booleans travel as 1 and 0, not as JSON true and false.
            obj.Add(name, TJsonOut::Number(v.toBool() ? 1 : 0));
            break;
        case QMetaType::QString:
        case QMetaType::QChar:
        case QMetaType::Char:
        case QMetaType::Char16:
            obj.Add(name, TJsonOut::String(v.toString()));
            break;
        case QMetaType::QByteArray:
            obj.Add(name, TJsonOut::String(CodePageToText(v.toByteArray(), CodePageDefault)));
            break;
        default:
            // The number is the value's position in the list counted from 0: for the first pair it
            // is 1. The value itself is not put into the text.
            throw ERQException(VqConnModule, QStringLiteral("NameValPairsToJSON"),
                               QStringLiteral("Invalid variant type (%1) for argument %2 (value for \"%3\").")
                                   .arg(VariantKindName(v), QString::number(i + 1), name));
        }
    }
    return obj;
}

QString MaskPasswords(const QString &json, const QStringList &maskKeys)
{
    QStringList keys;
    for (const QString &k : maskKeys) {
        // Empty names come from an empty key list or a doubled comma; splitting "" gives one empty
        // entry. If no name is left, the text is returned unmasked.
        if (!k.isEmpty())
            keys << k;
    }
    if (keys.isEmpty())
        return json;
    return MaskJsonPasswords(json, keys);
}

QString MaskPasswords(const QString &json, const QString &maskKeys)
{
    return MaskPasswords(json, maskKeys.split(QLatin1Char(',')));
}

// Writes the position of each wanted column to the caller's variable, -1 when it is missing, and
// returns true only if all were found. Without data every position is set to -1, so no index of an
// earlier reply survives. A null Index only checks that the column is there.
bool MapColumns(const TColumnMap &map, const QJsonArray &columns, bool hasData, bool log)
{
    if (!hasData) {
        if (log)
            LogError(LogClass, QStringLiteral("MapColumns"), QStringLiteral("No JSON data to map!"));
        for (const TColumnRef &ref : map) {
            if (ref.Index)
                *ref.Index = -1;
        }
        return false;
    }
    QStringList missing;
    for (const TColumnRef &ref : map) {
        int found = -1;
        // Searches from the end, so of two columns with the same name the last one counts: "a" in
        // [a, b, a] gives 2. The comparison respects case.
        for (qsizetype i = columns.size() - 1; i >= 0; --i) {
            if (columns[i].isString() && columns[i].toString() == ref.Name) {
                found = int(i);
                break;
            }
        }
        if (ref.Index)
            *ref.Index = found;
        if (found < 0)
            missing << ref.Name;
    }
    if (log && !missing.isEmpty())
        LogDebug(LogClass, QStringLiteral("MapColumns"),
                 QStringLiteral("Missing columns: ") + missing.join(QLatin1Char(' ')));
    return missing.isEmpty();
}

bool MapColumns(const TColumnMap &map, const TJSONHandle &handle, bool log)
{
    return MapColumns(map, handle.Columns, handle.HasData, log);
}

// Numbers are cut to whole ones, so 12.7 gives "12". Null, missing values, arrays and objects give
// an empty text, which makes a database null look the same as an empty string.
QString JSONValueToStr(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Double:
        return QString::number(qint64(value.toDouble()));
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::String:
        return value.toString();
    default:
        return QString();
    }
}

// Gives 0 for anything that is not a whole number: null, 1.5 and the text "12" alike. Callers that
// must tell a real 0 from a missing value check the type first, as ReplyResultCode does.
qint64 JSONValueToInt(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    if (d != double(qint64(d)) || d > 9.2e18 || d < -9.2e18)
        return 0;
    return qint64(d);
}

// Accepts true and false as well as numbers, where any whole number but 0 is true. The text "true"
// is false, since texts count as 0.
bool JSONValueToBool(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    return JSONValueToInt(value) != 0;
}

TDateTime JSONValueToDate(const QJsonValue &value)
{
    if (!value.isString())
        return DateTimeNotSet;
    try {
        const QString text = value.toString().trimmed();
        // Only the eight-character form is passed on to the conversion; a longer text with a time
        // part gives "not set" and is not cut down to its date.
        if (text.size() != 8)
            return DateTimeNotSet;
        return DBStrToDate(text);
    } catch (const std::exception &) {
        return DateTimeNotSet;
    }
}

TDateTime JSONValueToDateTime(const QJsonValue &value)
{
    if (!value.isString())
        return DateTimeNotSet;
    TDateTime result = DateTimeNotSet;
    try {
        // A refused text and a conversion that throws are treated alike, so one bad cell does not
        // stop the reading of a reply.
        if (!TryDBStrToDateTime(value.toString(), result))
            return DateTimeNotSet;
    } catch (const std::exception &) {
        return DateTimeNotSet;
    }
    return result;
}

TProxyEnvironment ProxyEnvironment()
{
    TProxyEnvironment env;
    // The first variable that is not blank wins, in this order; the scheme of the gateway's
    // address plays no part in the choice.
    for (const char *name :
         {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
        const QString v = qEnvironmentVariable(name).trimmed();
        if (!v.isEmpty()) {
            env.Proxy = v;
            break;
        }
    }
    QString noProxy = qEnvironmentVariable("no_proxy");
    if (noProxy.isEmpty())
        noProxy = qEnvironmentVariable("NO_PROXY");
    // Environment lists name domains with a leading "."; the bypass list writes them "*.domain".
    QStringList items;
    // ".corp, localhost" becomes "*.corp" and "localhost", joined as "*.corp;localhost", the form
    // IsProxyBypassed reads.
    for (QString item : noProxy.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        item = item.trimmed();
        if (item.startsWith(QLatin1Char('.')))
            item.prepend(QLatin1Char('*'));
        if (!item.isEmpty())
            items << item;
    }
    env.ByPass = items.join(QLatin1Char(';'));
    return env;
}

bool IsProxyBypassed(const QString &byPassList, const QString &address)
{
    const TAddressParts addr = SplitAddress(address);
    QString list = byPassList;
    list.replace(QLatin1Char(','), QLatin1Char(';'));
    list.replace(QLatin1Char(' '), QLatin1Char(';'));
    for (const QString &raw : list.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString item = raw.trimmed();
        bool match = false;
        if (item.compare(QLatin1String("<local>"), Qt::CaseInsensitive) == 0) {
            // The item "<local>" stands for host names without a dot, such as "gw" but not
            // "gw.corp".
            match = !addr.Host.isEmpty() && !addr.Host.contains(QLatin1Char('.'));
        } else {
            const TAddressParts it = SplitAddress(item);
            match = WildMatch(it.Host, addr.Host) &&
                    (it.Scheme.isEmpty() || addr.Scheme.isEmpty() || it.Scheme == addr.Scheme) &&
                    (it.Port.isEmpty() || addr.Port.isEmpty() || it.Port == addr.Port);
        }
        if (match) {
            LogDebug(LogClass, QStringLiteral("IsProxyBypassed"),
                     QStringLiteral("URL matches proxy bypass item ") + item +
                         QStringLiteral(" - not using any proxy."));
            return true;
        }
    }
    return false;
}

bool DetectProxy(const QString &agent, const QString &address, QNetworkProxy &proxy,
                 const TProxyEnvironment &env)
{
    Q_UNUSED(agent);
    // The result tells whether a decision was found, not whether a proxy is used: a bypassed
    // address returns true with NoProxy. False means that no usable setting exists, and proxy is
    // NoProxy then as well, so it can be used either way.
    proxy = QNetworkProxy(QNetworkProxy::NoProxy);
    if (!env.ByPass.isEmpty() && IsProxyBypassed(env.ByPass, address))
        return true;
    QString text = env.Proxy.trimmed();
    // Of several entries only the first is used: "p1:8080;p2:8080" gives "p1:8080".
    const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[ ;]")));
    if (end >= 0)
        text = text.left(end);
    if (text.isEmpty())
        return false;
    const TAddressParts parts = SplitAddress(text);
    bool ok = false;
    const int port = parts.Port.toInt(&ok);
    // The port is required: "proxy" alone has an empty port text, which is not a number, and is
    // turned down instead of getting a default port.
    if (parts.Host.isEmpty() || !ok || port <= 0 || port > 65535)
        return false;
    proxy = QNetworkProxy(QNetworkProxy::HttpProxy, parts.Host, quint16(port));
    LogDebug(LogClass, QStringLiteral("DetectProxy"), QStringLiteral("Using proxy server ") + parts.Host);
    return true;
}

// ---- TVQConnection ----------------------------------------------------------------------------------

TVQConnection::TVQConnection(const QString &baseAddress, bool bypassProxy, const QByteArray &sessionKey,
                             const QString &timeStamp, const QString &userName, const QString &appName,
                             const QString &companyName, const TVQClientSettings &settings)
    : FBaseAddress(baseAddress), FAppName(appName), FProxy(QNetworkProxy::NoProxy), FSettings(settings)
{
    // Both values are encoded because they may hold "&", "=" or spaces, which would otherwise
    // break up the query. The finished text is appended to each request address as it is.
    FQueryText = QStringLiteral("?company=") + EncodeQueryValue(companyName) + QStringLiteral("&userName=") +
                 EncodeQueryValue(userName);
    BuildBaseUrl();
    FTransport = std::make_unique<TTransport>();
    LogDebug(LogClass, QStringLiteral("Create"),
             QStringLiteral("SSL security level available: ") + QSslSocket::sslLibraryVersionString());
    // Finding no proxy is only logged; FProxy is then NoProxy and requests go out directly.
    if (!bypassProxy && !DetectProxy(QStringLiteral("Quor"), FBaseAddress, FProxy))
        LogDebug(LogClass, QStringLiteral("Create"), QStringLiteral("Unable to detect proxy settings!"));
    FAuthorization = BuildAuthorizationValue(timeStamp, sessionKey);
    FAdminLog = std::make_unique<TAdminLogQueue>(*this);
}

TVQConnection::~TVQConnection()
{
    // Clears the session pointer only if it is this connection, so destroying another one does not
    // end the session's.
    if (SessionConnection() == this)
        SetVQConnection(nullptr);
}

void TVQConnection::BuildBaseUrl()
{
    // Has to be called again whenever FBaseAddress changes, since the call addresses are built
    // from FPathPrefix alone.
    FPathPrefix = FBaseAddress + QStringLiteral("/vqClient/") + FAppName + QStringLiteral("/api/");
}

TVQConnection::TResponse TVQConnection::Post(const QString &url, const QByteArray &body,
                                             bool withAuthorization, bool strictTls, const QString &procName)
{
    // Held until the answer is back, so requests from several threads go out one after the other.
    // A caller waits at most BusyWaitMs and then gets an exception; a negative setting means a
    // single try without waiting. The mutex is not recursive, so no second Post may start on the
    // same thread while one is running.
    std::unique_lock<std::timed_mutex> busy(FBusy, std::defer_lock);
    if (!busy.try_lock_for(std::chrono::milliseconds(qMax(0, FSettings.BusyWaitMs))))
        throw ERQException(
            VqConnModule, procName,
            QStringLiteral("The REST client stayed busy; the request to \"%1\" was not sent.").arg(url));
    TTransport::TRequest request;
    request.Url = url;
    request.Headers = {{"Content-Type", "application/json"},
                       {"Accept", "application/json, */*"},
                       {"User-Agent", "Quor Admin"}};
    // Probes go without it, so the session's authorization value does not reach an address that is
    // still being verified.
    if (withAuthorization)
        request.Headers.append({"Authorization", FAuthorization.toLatin1()});
    // Starts from Qt's default configuration and adds the extra certificates to it, so they widen
    // the set of accepted authorities for this request without changing the process-wide default.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!FSettings.ExtraCaCertificates.isEmpty())
        tls.addCaCertificates(FSettings.ExtraCaCertificates);
    request.Tls = tls;
    request.Body = body;
    // Also selects the connection: strict requests have a channel of their own in the transport.
    request.Strict = strictTls;
    request.AcceptSelfSigned = FSettings.AcceptSelfSigned;
    request.TimeoutMs = qMax(1, FSettings.TimeoutMs);
    request.Proxy = FProxy;
    return FTransport->Post(request);
}

void TVQConnection::RaiseTransportFailure(const TResponse &response, const QString &url,
                                          const QString &maskedBody, const QString &procName)
{
    LogDebug(LogClass, procName,
             QStringLiteral("HTTP error\r\n|-> Status code %1\r\n|-> Reason      %2\r\n\\-> Headers     %3")
                 .arg(QString::number(response.Status),
                      response.Reason.isEmpty() ? response.Error : response.Reason,
                      response.Headers.join(QStringLiteral("\r\n") + QString(16, QLatin1Char(' ')))));
    QString text =
        QStringLiteral("Unexpected error in REST call. URL: \"%1\"  Input: \"%2\"").arg(url, maskedBody);
    // The user is told why the connection was refused, not only the debug log.
    if (!response.CertificateRefusal.isEmpty()) {
        // Built only to get its user text; the exception that is thrown carries that text at the
        // end of its message.
        const ERestCertificateRefused refused(VqConnModule, procName, text, response.CertificateRefusal);
        throw ERestCertificateRefused(VqConnModule, procName, text + QStringLiteral("\r\n") + refused.UserText(),
                                      response.CertificateRefusal);
    }
    throw ERQException(VqConnModule, procName, text);
}

// Builds the body, posts it and fills handle from the reply. A transport failure raises before
// handle is touched. After an HTTP success the reply's own result code counts, and handle is
// filled before a failing code raises, so callers that accept the code can still read the output
// parameters and rows.
int TVQConnection::CallSP(const QString &spName, const QVariantList &inParams, const QString &maskKeys,
                          quint8 options, const QList<qint32> &okCodes, TJSONHandle &handle,
                          const TColumnMap &columns, const QList<TDBParamDef> &outParams)
{
    TJsonOut body = TJsonOut::Object();
    const TJsonOut in = NameValPairsToJSON(inParams);
    // An empty parameter list leaves the member out altogether, and so do empty output parameters
    // below.
    if (!in.IsEmpty())
        body.Add(QStringLiteral("inParams"), in);
    if (!outParams.isEmpty()) {
        TJsonOut out = TJsonOut::Object();
        for (const TDBParamDef &def : outParams)
            out.Add(def.Name, TJsonOut::String(def.Type));
        body.Add(QStringLiteral("outParams"), out);
    }
    body.Add(QStringLiteral("resultFormat"), TJsonOut::String(QStringLiteral("flatList")));
    const QByteArray bodyText = body.ToJson();
    const QString masked = MaskPasswords(QString::fromLatin1(bodyText), maskKeys);
    const QString url = FPathPrefix + QStringLiteral("callSP/v2/spName/") + spName + FQueryText;
    // Both texts go into a single arg call on purpose. The address holds escapes such as "%26",
    // which a second, separate arg call would take for a place marker and replace. Only the masked
    // body is logged.
    LogDebug(LogClass, QStringLiteral("CallSP"), QStringLiteral("POST %1 %2").arg(url, masked));

    const TResponse response = Post(url, bodyText, !FProbe, FProbe, QStringLiteral("CallSP"));
    if (!response.Received || response.Status / 100 != 2)
        RaiseTransportFailure(response, url, masked, QStringLiteral("CallSP"));

    // Emptied first, so a handle used for an earlier call shows none of its old rows or parameters
    // when this reply lacks them.
    handle.Reply = QJsonDocument();
    handle.HasOutParams = false;
    handle.OutParams = QJsonObject();
    handle.HasData = false;
    handle.Columns = QJsonArray();
    handle.Rows = QJsonArray();
    // Remains the code when the body is not a JSON object. With HTTP status 200 that gives 200,
    // which is not 0, so an unreadable reply does not pass for success.
    int code = response.Status;
    QJsonParseError error{};
    // A body without braces is not parsed at all; the empty document then fails the isObject test
    // below and ends in the same log entry.
    const QJsonDocument doc = response.Body.contains('{') && response.Body.contains('}')
                                  ? QJsonDocument::fromJson(response.Body, &error)
                                  : QJsonDocument();
    if (error.error == QJsonParseError::NoError && doc.isObject()) {
        handle.Reply = doc;
        const QJsonObject reply = doc.object();
        code = ReplyResultCode(reply);
        handle.HasOutParams = JsonObjectAt(reply, QStringLiteral("outParams"), handle.OutParams);
        QJsonObject resultSet;
        if (JsonObjectAt(reply, QStringLiteral("resultSet"), resultSet))
            ReadData(resultSet, handle.HasData, handle.Columns, handle.Rows);
        // Missing columns are not logged here; they show as -1 in the caller's variables. If the
        // reply is not JSON, the variables keep their former values, so callers set them
        // beforehand.
        if (!columns.isEmpty())
            MapColumns(columns, handle, false);
    } else {
        LogError(LogClass, QStringLiteral("CallSP"),
                 QStringLiteral("The reply of %1 is not JSON (HTTP status %2).")
                     .arg(spName, QString::number(code)));
    }
    // A nonzero code is returned only to callers who asked for it, through okCodes or the option.
    // The option is compared as a whole value, so combining it with other bits would not match.
    // Everything else becomes a database exception with the masked input.
    if (code == 0 || options == BatchCallOptionOwnFailure || okCodes.contains(code))
        return code;
    throw ERQDatabaseException::CreateByCode(code, VqConnModule, QStringLiteral("CallSP"), spName, masked);
}

// Passes no accepted codes, so any code but 0 raises unless options is BatchCallOptionOwnFailure.
// CallSPOut does the same without a column map.
int TVQConnection::CallSPRows(const QString &spName, const QVariantList &inParams, const QString &maskKeys,
                              quint8 options, TJSONHandle &handle, const TColumnMap &columns,
                              const QList<TDBParamDef> &outParams)
{
    return CallSP(spName, inParams, maskKeys, options, {}, handle, columns, outParams);
}

int TVQConnection::CallSPOut(const QString &spName, const QVariantList &inParams, const QString &maskKeys,
                             quint8 options, TJSONHandle &handle, const QList<TDBParamDef> &outParams)
{
    return CallSP(spName, inParams, maskKeys, options, {}, handle, {}, outParams);
}

QString TVQConnection::GetFaultMessage(const TJSONHandle &handle)
{
    if (!handle.HasOutParams)
        return QString();
    return FaultMessageOf(handle.OutParams);
}

// Sends the whole list as one request, shares the reply out to its calls and then runs their
// handlers and the list's listeners. In bmTransaction a failure raises and neither runs. In the
// other modes a failing result code is recorded in the calls and the list, reported, and the
// handlers still run, so they have to look at their call's result. An empty list returns 0 without
// a request and can still be filled.
int TVQConnection::Execute(TBatchCallList &list, TBatchMode mode, bool busyCursor)
{
    if (!list.HasCalls())
        return 0;
    if (list.FExecuted)
        throw ERQException(VqConnModule, QStringLiteral("Execute"),
                           QStringLiteral("The batch was executed already."));
    // Set before sending, so a list whose request failed cannot be sent a second time either.
    list.FExecuted = true;
    list.FResultCode = 0;
    list.FErrorIndex = -1;

    TJsonOut body = TJsonOut::Object();
    body.Add(QStringLiteral("spCallList"), list.FCallList);
    body.Add(QStringLiteral("resultFormat"), TJsonOut::String(QStringLiteral("flatList")));
    list.FCallList = TJsonOut::Array();
    const QByteArray bodyText = body.ToJson();
    const QString masked = MaskPasswords(QString::fromLatin1(bodyText), list.FMaskKeys);
    const QString url =
        FPathPrefix + QStringLiteral("callSP/") + BatchModeText(mode) + QStringLiteral("/") + FQueryText;
    LogDebug(LogClass, QStringLiteral("Execute"), QStringLiteral("POST %1 %2").arg(url, masked));

    TResponse response;
    {
        // The scope ends with the request, before any exception text or error box is produced, so
        // the user does not meet a message under a busy cursor.
        TBusyCursorScope cursor(busyCursor);
        response = Post(url, bodyText, !FProbe, FProbe, QStringLiteral("Execute"));
    }
    if (!response.Received || response.Status / 100 != 2)
        RaiseTransportFailure(response, url, masked, QStringLiteral("Execute"));

    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(response.Body, &error);
    const bool isJson = error.error == QJsonParseError::NoError && doc.isObject();
    const std::vector<std::unique_ptr<TBatchCall>> &calls = list.FCalls;
    int namedCount = 0;
    for (const auto &c : calls) {
        if (!c->FName.isEmpty())
            ++namedCount;
    }

    int batchCode = 0;
    QJsonObject result;
    QJsonObject reply;
    if (!isJson) {
        // As in CallSP, the HTTP status stands in for the missing code. Only the transaction
        // raises; in other modes the calls stay unfilled and the list returns this status.
        batchCode = response.Status;
        list.FResultCode = batchCode;
        LogError(LogClass, QStringLiteral("Execute"),
                 QStringLiteral("The reply of the batch is not JSON (HTTP status %1).")
                     .arg(QString::number(batchCode)));
        if (mode == bmTransaction)
            throw ERQDatabaseException::CreateByCode(batchCode, VqConnModule, QStringLiteral("Execute"),
                                                     QStringLiteral("unknown"), QStringLiteral("unknown"));
    } else {
        list.FReply = doc;
        list.FHasReply = true;
        reply = doc.object();
        JsonObjectAt(reply, QStringLiteral("result"), result);
        // A bundle has no common result: each element carries its own, so the failure handling
        // further down is skipped and the list's code stays 0 even if single calls failed.
        batchCode = mode == bmBundle ? 0 : ReplyResultCode(reply);
        const QJsonArray elements = reply.value(QStringLiteral("resultSet")).toArray();

        // Fill the calls, walking the named entries together with the reply's elements.
        qsizetype next = 0;
        for (const auto &c : calls) {
            TBatchCall &call = *c;
            // Entries without a name were not sent as procedures and have no element in the reply.
            // They succeed at once and must not advance next: for [A, unnamed, B], element 0 goes
            // to A and element 1 to B.
            if (call.FName.isEmpty()) {
                call.FResultCode = 0;
                call.FSucceeded = true;
                call.FErrorText.clear();
                continue;
            }
            // After a failure the reply may hold fewer elements than there are calls; the rest
            // stays as it was and is marked further down.
            if (next >= elements.size())
                break;
            const QJsonObject element = elements[next++].toObject();
            call.FHasOutParams = JsonObjectAt(element, QStringLiteral("outParams"), call.FOutParams);
            if (mode == bmBundle) {
                QJsonObject elResult;
                JsonObjectAt(element, QStringLiteral("result"), elResult);
                const QJsonValue codeValue = elResult.value(QStringLiteral("resultCode"));
                const int full = codeValue.isDouble() ? int(JSONValueToInt(codeValue)) : -1;
                // The call keeps only the last five digits, while the text lookup below gets the
                // full code: 200005 is stored as 5 and looked up as 200005. Without a numeric code
                // the result is -1.
                call.FResultCode = codeValue.isDouble() ? full % 100000 : -1;
                call.FSucceeded =
                    call.IsOk() || elResult.value(QStringLiteral("status")).toString() == QLatin1String("ok");
                QJsonObject resultSet;
                if (JsonObjectAt(element, QStringLiteral("resultSet"), resultSet))
                    ReadData(resultSet, call.FHasData, call.FColumns, call.FRows);
                if (call.FResultCode == 0) {
                    call.FErrorText.clear();
                } else {
                    const QString fault = FaultMessageOf(call.FOutParams);
                    // The message sent by the procedure is preferred to the general text for its
                    // code.
                    call.FErrorText = !fault.isEmpty() ? fault : ErrorCodeText(call.FName, full);
                }
            } else {
                // Outside a bundle the element itself holds the data and has no result of its own;
                // success is assumed here and taken back below if the batch failed.
                ReadData(element, call.FHasData, call.FColumns, call.FRows);
                call.FResultCode = 0;
                call.FSucceeded = true;
                call.FErrorText.clear();
            }
        }
    }

    if (isJson && batchCode != 0) {
        list.FResultCode = batchCode;
        QJsonObject errorData;
        const QJsonValue indexValue = JsonObjectAt(result, QStringLiteral("errorData"), errorData)
                                          ? errorData.value(QStringLiteral("SpCallListIndex"))
                                          : QJsonValue();
        // -1 means that the reply did not name the failing entry.
        list.FErrorIndex = indexValue.isDouble() ? int(JSONValueToInt(indexValue)) : -1;
        QString failedProc = result.value(QStringLiteral("storedProcedure")).toString();
        // The entry the index names; the index counts named entries only.
        TBatchCall *failed = nullptr;
        qsizetype failedPos = qsizetype(calls.size());
        // Translates the index of named entries into a position in the list. For [A, unnamed, B]
        // and index 1, A counts as 0, the unnamed entry is passed over and B is found at position
        // 2.
        if (list.FErrorIndex >= 0) {
            int named = 0;
            for (qsizetype i = 0; i < qsizetype(calls.size()); ++i) {
                if (calls[i]->FName.isEmpty())
                    continue;
                if (named++ == list.FErrorIndex) {
                    failed = calls[i].get();
                    failedPos = i;
                    break;
                }
            }
        }
        if (!failed)
            failedPos = 0; // unknown: no entry can be taken as succeeded
        if (failedProc.isEmpty())
            failedProc = failed ? failed->FName : QStringLiteral("unknown");
        // The failing call and all named ones behind it lose the success assumed above. The
        // failing one gets its real code afterwards, so BatchCallNotExecuted stays only on the
        // others.
        for (qsizetype i = failedPos; i < qsizetype(calls.size()); ++i) {
            TBatchCall &call = *calls[i];
            if (call.FName.isEmpty())
                continue;
            call.FSucceeded = false;
            call.FResultCode = BatchCallNotExecuted;
        }
        QJsonObject topOut;
        const bool hasTopOut = JsonObjectAt(reply, QStringLiteral("outParams"), topOut);
        if (mode == bmTransaction) {
            // A transaction succeeds or fails as a whole, so the calls before the failing one do
            // not count as succeeded either.
            for (const auto &c : calls) {
                if (!c->FName.isEmpty())
                    c->FSucceeded = false;
            }
            if (failed)
                failed->FResultCode = batchCode;
            // The server's own reason when it gave one.
            const QString fault = FaultMessageOf(failed && failed->FHasOutParams ? failed->FOutParams : topOut);
            if (failed && !fault.isEmpty())
                failed->FErrorText = fault;
            const QString param = failed ? MaskPasswords(failed->FName, list.FMaskKeys) : QStringLiteral("unknown");
            if (!fault.isEmpty())
                throw ERQDatabaseException::CreateWithText(batchCode, fault, VqConnModule, QStringLiteral("Execute"),
                                                           failedProc, param, failed ? failed->FOwner : nullptr);
            throw ERQDatabaseException::CreateByCode(batchCode, VqConnModule, QStringLiteral("Execute"), failedProc,
                                                     param, failed ? failed->FOwner : nullptr);
        }
        QString errorText;
        if (failed) {
            failed->FResultCode = batchCode;
            // The server may put the output parameters at the top of the reply instead of in the
            // call's element. They are copied to the call, so its handler finds them in the usual
            // place.
            if (!failed->FHasOutParams && hasTopOut) {
                failed->FHasOutParams = true;
                failed->FOutParams = topOut;
            }
            const QString fault = FaultMessageOf(failed->FOutParams);
            failed->FErrorText = !fault.isEmpty() ? fault : ErrorCodeText(failedProc, batchCode);
            errorText = failed->FErrorText;
        } else {
            const QString fault = FaultMessageOf(topOut);
            errorText = !fault.isEmpty() ? fault : ErrorCodeText(failedProc, batchCode);
        }
        // The index counted from 0 is also the number of calls before the failing one: index 2 of
        // 5 gives "2 of 5 operations succeeded, but the 3:th". If the entry is unknown, both
        // numbers are 0.
        const int shownIndex = failed ? list.FErrorIndex : 0;
        const QString message =
            QStringLiteral(
                "Error while executing compound database procedures. %1 of %2 operations succeeded, "
                "but the %3:th (%4) failed with error #%5 (\"%6\"). This is recorded in the log")
                .arg(QString::number(shownIndex), QString::number(namedCount),
                     QString::number(failed ? shownIndex + 1 : 0), failedProc, QString::number(batchCode),
                     errorText);
        LogError(LogClass, QStringLiteral("Execute"), message);
        // The log entry is written in any case; the box is left out when the caller reports the
        // failure itself, so the user does not see it twice.
        if (ErrorBox() && !list.FFailureRaisedByCaller)
            ErrorBox()(message);
    }

    // Runs only after the results of all calls are settled, so a handler can also look at other
    // calls of the list. The listeners come last and see the effects of all handlers.
    for (const auto &c : calls) {
        if (c->FHandler)
            c->FHandler(*c);
    }
    for (const TBatchListListener &listener : list.FListeners)
        listener(list);
    return list.FResultCode;
}

int TVQConnection::AgentPasswordChange(const QString &userName, const QString &newPassword, int force,
                                       const QString &encryptedPassword)
{
    const QString &key = FSettings.ScrambleText;
    // Checked before anything is sent; a missing text would also make the modulo below divide by
    // zero.
    if (key.size() != 34)
        throw ERQException(VqConnModule, QStringLiteral("AgentPasswordChange"),
                           QStringLiteral("The password scrambling text is not configured."));
    QString scrambled(newPassword.size(), QChar());
    // Each character is combined by XOR with the key character at the same position, and the key
    // starts over when it is used up: position 34 takes key character 0 again.
    for (qsizetype i = 0; i < newPassword.size(); ++i)
        scrambled[i] = QChar(char16_t(newPassword[i].unicode() ^ key[i % key.size()].unicode()));
    // The XOR can produce control characters, so the bytes are sent as Base64 text.
    const QString decrypted = QString::fromLatin1(scrambled.toLatin1().toBase64());
    TJSONHandle handle;
    // The new password's argument is named as a mask key, which keeps it out of the logged request
    // and error texts. The four listed codes are returned to the caller instead of raised.
    return CallSP(QStringLiteral("AgentPasswordChange"),
                  {QStringLiteral("agent_name"), userName, QStringLiteral("encrypted_password"),
                   encryptedPassword, QStringLiteral("decrypted_password"), decrypted,
                   QStringLiteral("force_pwd_change"), force != 0 ? 1 : 0},
                  QStringLiteral("decrypted_password"), 0, {5, 3, 4, 2000}, handle);
}

// Reports through message, where empty means verified. The candidate is asked for the parameter
// paramName, and its answer must equal the address used so far: both then belong to one system.
// Failures derived from std::exception end up in the message as well.
void TVQConnection::VerifySameSystem(const QString &candidate, const QString &paramName, QString &message)
{
    message.clear();
    // The address in use needs no check, so no request is made.
    if (candidate == FBaseAddress)
        return;
    message = QStringLiteral("Unknown error while verifying %1 value \"%2\"").arg(paramName, candidate);
    const QString formerBase = FBaseAddress;
    const QString formerPrefix = FPathPrefix;
    // Puts the old address back on every way out, exceptions included. Otherwise all later calls
    // of the session would go to the candidate. It is created before the address is changed.
    struct TRestore
    {
        TVQConnection &Conn;
        QString Base, Prefix;
        ~TRestore()
        {
            Conn.FBaseAddress = Base;
            Conn.FPathPrefix = Prefix;
            Conn.FProbe = false;
        }
    } restore{*this, formerBase, formerPrefix};
    try {
        const QUrl url(candidate);
        if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
            url.host().isEmpty())
            throw ERQException(VqConnModule, QStringLiteral("VerifySameSystem"),
                               QStringLiteral("Only https addresses can be verified."));
        FBaseAddress = candidate;
        BuildBaseUrl();
        // Makes CallSP leave out the authorization and use the strict connection; it has to be set
        // before the call.
        FProbe = true;
        TJSONHandle handle;
        const int code =
            CallSPRows(QStringLiteral("ParamGetByName"),
                       {QStringLiteral("orgarea_name"), QString(), QStringLiteral("param_name"), paramName},
                       QString(), BatchCallOptionOwnFailure, handle, {},
                       {DBParam::param_value, DBParam::param_type, DBParam::min_value, DBParam::max_value});
        if (code != 0) {
            message = QStringLiteral("Unable to verify %1 \"%2\", error code %3.")
                          .arg(paramName, candidate, QString::number(code));
        } else if (JSONValueToStr(handle.OutParams.value(QStringLiteral("param_value"))) != formerBase) {
            message = QStringLiteral("%1 \"%2\" is not on the same Quor system!").arg(paramName, candidate);
        } else {
            message.clear();
        }
    } catch (const ERQException &e) {
        message = QStringLiteral("Failed to use %1 as value for %2: \"%3\".")
                      .arg(candidate, paramName, e.Message());
    } catch (const std::exception &e) {
        message = QStringLiteral("Failed to use %1 as value for %2: \"%3\".")
                      .arg(candidate, paramName, GetExceptionMessage(e));
    }
}

// Only queues the entry; FlushAdminLog asks the queue to send. obj may be null, which leaves the
// source class empty, and it is not kept: only its class name goes into the entry.
void TVQConnection::AddAdminLog(TRQObject *obj, const QString &orgName, bool requiredTicket,
                                const QString &logName, const QString &logGuiDescription,
                                const QString &operation, const QString &category, const QString &className)
{
    TAdminLogEntry entry;
    entry.OrgAreaName = orgName;
    entry.ObjectClassName = className;
    entry.ObjectCategory = category;
    entry.Operation = operation;
    entry.ObjectGuiDescription = logGuiDescription;
    entry.ObjectName = logName;
    entry.RequiredTicket = requiredTicket;
    entry.SourceClass = obj ? obj->ClassName() : QString();
    FAdminLog->Add(entry);
}

void TVQConnection::FlushAdminLog()
{
    FAdminLog->Flush();
}
