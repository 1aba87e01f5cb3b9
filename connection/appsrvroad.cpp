/*
 * Talks to one server module over a TCP or TLS socket, exchanging JSON objects that each carry a
 * length prefix. Connect sets up the socket and prepares an open message. Invoke, ProviderParams
 * and the provider calls build a message and pass it to Request, which writes it, blocks until the
 * reply with the same id arrives and returns it for decoding, so Connect has to come first.
 * Failures on the socket go through Fail, which drops the connection, while a refusal by the
 * server leaves it up unless it concerns the open.
 */
#include "appsrvroad.h"

#include "base/exceptions.h"
#include "base/logger.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QtEndian>

namespace AppSrvWire {

// The prefix counts the UTF-8 bytes of the body, not characters and not itself: {"op":"open"} is
// 13 bytes, so the frame is 00 00 00 0D plus the text, 17 bytes in all.
QByteArray EncodeFrame(const QJsonObject &message)
{
    const QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);
    QByteArray frame(4, '\0');
    qToBigEndian<quint32>(quint32(body.size()), frame.data());
    frame += body;
    return frame;
}

// A false return has two meanings, told apart only by error: untouched, more bytes must come; set,
// the front frame is bad. The text is not cleared here, so the caller passes an empty one.
bool TakeFrame(QByteArray &buffer, QJsonObject &message, QString *error)
{
    if (buffer.size() < 4)
        return false;
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    // Checked before the body has arrived, so an excessive length is refused at once and not
    // buffered. The bytes stay in buffer, and a further call would refuse them again.
    if (length == 0 || length > MaxFrameSize) {
        if (error)
            *error = QStringLiteral("Frame of %1 bytes refused").arg(length);
        return false;
    }
    if (quint64(buffer.size()) < quint64(length) + 4)
        return false;
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(buffer.mid(4, qsizetype(length)), &parseError);
    // Removed before the parse result is judged, so a frame that is not an object is consumed too
    // and buffer starts at the next prefix.
    buffer.remove(0, qsizetype(length) + 4);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        if (error)
            *error = QStringLiteral("Frame is not a JSON object");
        return false;
    }
    message = doc.object();
    return true;
}

QJsonValue ToWire(const QVariant &value)
{
    // Tested before the type, because a typed null integer would otherwise convert to 0 and lose
    // the difference between no value and zero.
    if (!value.isValid() || value.isNull())
        return QJsonValue(QJsonValue::Null);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return QJsonValue(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QByteArray: {
        QJsonObject o;
        o.insert(QStringLiteral("$bytes"), QString::fromLatin1(value.toByteArray().toBase64()));
        return o;
    }
    default:
        return value.toString();
    }
}

QVariant FromWire(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double: {
        // JSON has one number type, so whole numbers are sorted by size: 5 gives an int,
        // 3000000000 a qlonglong, and 2.5 stays a double. A double of 5.0 therefore comes back as
        // an int.
        const double d = value.toDouble();
        if (d == double(qint64(d)) && d >= -2147483648.0 && d <= 2147483647.0)
            return int(d);
        if (d == double(qint64(d)))
            return qlonglong(d);
        return d;
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Object: {
        const QJsonObject o = value.toObject();
        if (o.contains(QStringLiteral("$bytes")))
            return QByteArray::fromBase64(o.value(QStringLiteral("$bytes")).toString().toLatin1());
        return QVariant();
    }
    default:
        return QVariant();
    }
}

} // namespace AppSrvWire

TAppSrvTcpRoad::TAppSrvTcpRoad(const QString &serverName, const QString &serverGuid,
                               const TAppSrvTransportSettings &settings, QObject *parent)
    : QObject(parent), FServerName(serverName), FServerGuid(serverGuid), FSettings(settings)
{
}

TAppSrvTcpRoad::~TAppSrvTcpRoad()
{
    FDisconnecting = true;
    if (FSocket) {
        // Detached first, since abort makes a connected socket emit disconnected, and a deliberate
        // close must not count as a lost connection.
        FSocket->disconnect(this);
        FSocket->abort();
    }
}

// Already true once Connect returns, although the module's open has not been answered yet. With
// encryption, a socket whose handshake is unfinished does not count.
bool TAppSrvTcpRoad::IsConnected() const
{
    return FSocket && FSocket->state() == QAbstractSocket::ConnectedState &&
           (!Encrypted() || FSocket->isEncrypted());
}

// Ends the connection and throws. The generation is raised so that a disconnected signal already
// queued is ignored, and the socket is gone before the drop is reported, so a handler sees
// IsConnected as false. While the open is unanswered FDropReported is still set, and only the
// exception tells the caller.
void TAppSrvTcpRoad::Fail(const QString &text)
{
    ++FGeneration;
    if (FSocket) {
        FSocket->disconnect(this);
        FSocket->abort();
        FSocket.reset();
    }
    FBuffer.clear();
    if (!FDisconnecting && !FDropReported) {
        FDropReported = true;
        ReportDrop();
    }
    throw ESocketError(text);
}

// Reached through the queued signal, so a break is noticed here even when no request is running.
// One that Fail has already reported is passed over.
void TAppSrvTcpRoad::OnSocketGone()
{
    if (FDisconnecting || FDropReported)
        return;
    FDropReported = true;
    ReportDrop();
}

void TAppSrvTcpRoad::ReportDrop()
{
    LogDebug(
        QStringLiteral("TAppSrvTcpRoad"), QStringLiteral("ReportDrop"),
        QStringLiteral("Connection to %1 at %2:%3 lost").arg(FServerName, FHost, QString::number(FPort)));
    emit Dropped();
    if (FDropHandler)
        FDropHandler();
}

void TAppSrvTcpRoad::Connect(const QString &host, quint16 port)
{
    // Runs before the intercept check, so a refused intercept also leaves the road closed.
    Disconnect();
    FHost = host;
    FPort = port;
    if (!FIntercept.isEmpty() && !Encrypted())
        throw ESocketError(QStringLiteral("Unknown transport intercept %1").arg(FIntercept));
    // Until the module is open a failure is the connect's own, not a lost connection.
    FDropReported = true;
    FDisconnecting = false;
    FBuffer.clear();
    FSocket = std::make_unique<QSslSocket>();
    const QDeadlineTimer deadline(FSettings.TimeoutMs);
    bool ok = false;
    if (Encrypted()) {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        // setCaCertificates replaces the list, so the extra roots are added to the default ones
        // first.
        QList<QSslCertificate> roots = config.caCertificates();
        roots += FSettings.ExtraCaCertificates;
        config.setCaCertificates(roots);
        config.setPeerVerifyMode(QSslSocket::VerifyPeer);
        FSocket->setSslConfiguration(config);
        FSocket->connectToHostEncrypted(host, port);
        // Succeeds only after the TLS handshake, so a certificate that VerifyPeer rejects ends in
        // the error branch below.
        ok = FSocket->waitForEncrypted(int(deadline.remainingTime()));
    } else {
        FSocket->connectToHost(host, port);
        ok = FSocket->waitForConnected(int(deadline.remainingTime()));
    }
    if (!ok) {
        const QString reason = FSocket->errorString();
        FSocket->abort();
        FSocket.reset();
        throw ESocketError(
            QStringLiteral("Could not connect to %1:%2 (%3)").arg(host, QString::number(port), reason));
    }
    // Queued: the signal may come from inside a wait of Request, which must not see its socket go.
    const quint64 generation = ++FGeneration;
    // The lambda keeps the number of its own connection. Disconnect, Fail and RefuseOpen raise
    // FGeneration, so a signal queued under number 4 and delivered when the counter stands at 5
    // does nothing.
    connect(
        FSocket.get(), &QAbstractSocket::disconnected, this,
        [this, generation] {
            if (generation == FGeneration)
                OnSocketGone();
        },
        Qt::QueuedConnection);
    // The module is opened with the first request: "open" goes in the same write, its reply is read
    // with the first request's (the server answers in order), so opening costs no turn of its own.
    QJsonObject open;
    open.insert(QStringLiteral("op"), QStringLiteral("open"));
    open.insert(QStringLiteral("server"), FServerName);
    open.insert(QStringLiteral("guid"), FServerGuid);
    FOpenId = FNextId++;
    open.insert(QStringLiteral("id"), FOpenId);
    FPendingOpen = AppSrvWire::EncodeFrame(open);
    // A failure before its reply is still the connect's own (FDropReported stays set until then).
}

// Called from Request when the open is answered without ok. The first request therefore gets this
// exception, although Connect itself had returned normally.
void TAppSrvTcpRoad::RefuseOpen(const QString &Reason)
{
    FOpenId = 0;
    FPendingOpen.clear();
    FDisconnecting = true;
    ++FGeneration;
    FSocket->disconnect(this);
    FSocket->abort();
    FSocket.reset();
    FBuffer.clear();
    throw ESocketError(QStringLiteral("The server refused module %1: %2").arg(FServerName, Reason));
}

void TAppSrvTcpRoad::Disconnect()
{
    FOpenId = 0;
    FPendingOpen.clear();
    if (!FSocket)
        return;
    FDisconnecting = true;
    ++FGeneration;
    FSocket->disconnect(this);
    FSocket->abort();
    FSocket.reset();
    FBuffer.clear();
}

// Sends one message and waits for the answer with its id. On a new road the first open has id 1
// and the first request id 2, and this loop reads both answers. TimeoutMs covers writing and
// waiting together, not each step.
QJsonObject TAppSrvTcpRoad::Request(QJsonObject message, QStringList *names)
{
    if (!FSocket || FSocket->state() != QAbstractSocket::ConnectedState)
        throw ESocketError(QStringLiteral("Not connected to %1").arg(FServerName));
    const qint64 id = FNextId++;
    message.insert(QStringLiteral("id"), id);
    const QDeadlineTimer deadline(FSettings.TimeoutMs);
    // After the first request FPendingOpen is empty and only the message goes out.
    FSocket->write(FPendingOpen + AppSrvWire::EncodeFrame(message));
    FPendingOpen.clear();
    while (FSocket->bytesToWrite() > 0) {
        if (!FSocket->waitForBytesWritten(int(deadline.remainingTime())))
            Fail(deadline.hasExpired() ? QStringLiteral("Timeout expired") : FSocket->errorString());
    }
    for (;;) {
        QJsonObject reply;
        QString error;
        // What has arrived is unpacked before the socket state is checked, so an answer sent just
        // before the server closed is still delivered.
        FBuffer += FSocket->readAll();
        while (AppSrvWire::TakeFrame(FBuffer, reply, &error)) {
            // A reply without an id gives -1. Ids start at 1, so it matches neither the open nor
            // this request and is skipped.
            const qint64 replyId = reply.value(QStringLiteral("id")).toInteger(-1);
            if (FOpenId != 0 && replyId == FOpenId) {
                FOpenId = 0;
                if (!reply.value(QStringLiteral("ok")).toBool())
                    RefuseOpen(reply.value(QStringLiteral("error")).toString());
                FDropReported = false; // the module is open: a break from now on is a lost connection
                continue;
            }
            if (replyId != id)
                continue; // an answer to a request that timed out before
            // Copied before the ok test, so the caller has the names even when the exception below
            // is thrown.
            if (names && reply.contains(QStringLiteral("names"))) {
                names->clear();
                for (const QJsonValue &v : reply.value(QStringLiteral("names")).toArray())
                    *names << v.toString();
            }
            // Thrown without touching the socket, so the connection can take the next request.
            if (!reply.value(QStringLiteral("ok")).toBool())
                throw EAppSrvCallError(reply.value(QStringLiteral("error")).toString());
            return reply;
        }
        if (!error.isEmpty())
            Fail(error);
        if (FSocket->state() != QAbstractSocket::ConnectedState)
            Fail(QStringLiteral("Connection to %1 closed").arg(FServerName));
        if (!FSocket->waitForReadyRead(int(deadline.remainingTime()))) {
            // The wait may fail while bytes are already there; they are read before the request is
            // given up.
            if (FSocket && FSocket->bytesAvailable() > 0)
                continue;
            Fail(deadline.hasExpired() ? QStringLiteral("Timeout expired") : FSocket->errorString());
        }
    }
}

// The reply lists one value per by-reference argument, in argument order. With args (7, Ref, "x",
// Ref) the message carries refs [1, 3], and the two returned values go to args 1 and 3. When
// Request throws, args is unchanged.
int TAppSrvTcpRoad::Invoke(const QString &method, TAppSrvArgs &args)
{
    QJsonObject message;
    message.insert(QStringLiteral("op"), QStringLiteral("invoke"));
    message.insert(QStringLiteral("method"), method);
    QJsonArray values;
    QJsonArray refs;
    for (qsizetype i = 0; i < args.size(); ++i) {
        values.append(AppSrvWire::ToWire(args[i].Value));
        if (args[i].ByRef)
            refs.append(qint64(i));
    }
    message.insert(QStringLiteral("args"), values);
    message.insert(QStringLiteral("refs"), refs);
    const QJsonObject reply = Request(message);
    const QJsonArray outs = reply.value(QStringLiteral("refs")).toArray();
    qsizetype k = 0;
    for (TAppSrvArg &arg : args) {
        if (!arg.ByRef)
            continue;
        // If the server returns fewer values, the remaining arguments keep what they were sent
        // with.
        if (k < outs.size())
            arg.Value = AppSrvWire::FromWire(outs.at(k));
        ++k;
    }
    return reply.value(QStringLiteral("result")).toInt(0);
}

QStringList TAppSrvTcpRoad::ProviderParams(const QString &provider)
{
    QJsonObject message;
    message.insert(QStringLiteral("op"), QStringLiteral("params"));
    message.insert(QStringLiteral("provider"), provider);
    const QJsonObject reply = Request(message);
    QStringList names;
    for (const QJsonValue &v : reply.value(QStringLiteral("params")).toArray())
        names << v.toString();
    return names;
}

TAppSrvRows IAppSrvRoad::OpenProviderNamed(const QString &provider, const QVariantMap &inputs, QStringList &names)
{
    names = ProviderParams(provider);
    QVariantMap params;
    for (const QString &name : names) {
        if (name.compare(QLatin1String("RETURN_VALUE"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("@FaultMessage"), Qt::CaseInsensitive) == 0)
            continue;
        // Inputs are looked up in lower case, so @SkillID takes the input stored as @skillid. A
        // parameter without an input gets an invalid QVariant, which ToWire turns into null.
        params.insert(name, inputs.value(name.toLower()));
    }
    // Checked before the provider runs, so a misspelt input raises an error and is not silently
    // left out.
    for (auto it = inputs.begin(); it != inputs.end(); ++it)
        if (!names.contains(it.key(), Qt::CaseInsensitive))
            throw EAppSrvCallError(QStringLiteral("Unknown parameter %1 of %2").arg(it.key(), provider));
    return OpenProvider(provider, params);
}

TAppSrvRows TAppSrvTcpRoad::OpenProviderNamed(const QString &provider, const QVariantMap &inputs, QStringList &names)
{
    // One turn: the server runs the provider with the inputs given and names its parameters in the reply.
    QJsonObject message;
    message.insert(QStringLiteral("op"), QStringLiteral("provider"));
    message.insert(QStringLiteral("provider"), provider);
    message.insert(QStringLiteral("names"), true);
    QJsonObject p;
    for (auto it = inputs.begin(); it != inputs.end(); ++it)
        p.insert(it.key(), AppSrvWire::ToWire(it.value()));
    message.insert(QStringLiteral("params"), p);
    // Emptied first, so names from an earlier call do not remain when the reply carries none.
    names.clear();
    return RowsOfReply(Request(message, &names));
}

TAppSrvRows TAppSrvTcpRoad::OpenProvider(const QString &provider, const QVariantMap &params)
{
    QJsonObject message;
    message.insert(QStringLiteral("op"), QStringLiteral("provider"));
    message.insert(QStringLiteral("provider"), provider);
    QJsonObject p;
    for (auto it = params.begin(); it != params.end(); ++it)
        p.insert(it.key(), AppSrvWire::ToWire(it.value()));
    message.insert(QStringLiteral("params"), p);
    return RowsOfReply(Request(message));
}

// A missing params, columns or rows section reads as an empty object or array, so a reply without
// them gives an empty result, not an error.
TAppSrvRows TAppSrvTcpRoad::RowsOfReply(const QJsonObject &reply)
{
    TAppSrvRows rows;
    const QJsonObject out = reply.value(QStringLiteral("params")).toObject();
    for (auto it = out.begin(); it != out.end(); ++it)
        rows.OutParams.insert(it.key(), AppSrvWire::FromWire(it.value()));
    for (const QJsonValue &c : reply.value(QStringLiteral("columns")).toArray())
        rows.Columns << c.toString();
    for (const QJsonValue &r : reply.value(QStringLiteral("rows")).toArray()) {
        QVariantList row;
        for (const QJsonValue &v : r.toArray())
            row << AppSrvWire::FromWire(v);
        rows.Rows << row;
    }
    return rows;
}
