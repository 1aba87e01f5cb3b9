// The road to the application server: one connection to one remote data
// module of the server, on which the client opens named providers (requests
// that give rows and output parameters) and calls late-bound methods with
// positional arguments. IAppSrvRoad is what the data modules use; the one
// transport under it is TAppSrvTcpRoad (length-prefixed JSON over TCP, TLS
// on request; the wire format is described in docs/appserver-transport.md).
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

class QSslSocket;

// The two remote data modules of the server.
inline const QString AdminRDMName = QStringLiteral("RQAppSrv.AdminRDM");
inline const QString AdminRDMGuid = QStringLiteral("{2273ACE7-32E0-11D3-8C88-00C04F844001}");
inline const QString ServiceNodeRDMName = QStringLiteral("RQAppSrv.AdminServiceNodeRDM");
inline const QString ServiceNodeRDMGuid = QStringLiteral("{54EC0DF7-98DD-44C6-BEAA-95CA599E5DC7}");
// The transport intercept that asks for an encrypted connection.
inline const QString EncryptedInterceptGuid = QStringLiteral("{DCED4111-4268-4726-87C0-C4FC45592286}");

// One positional argument of a late-bound call. A by-reference argument is sent with its value and
// receives the value the server gives back.
struct TAppSrvArg
{
    QVariant Value;
    bool ByRef = false;

    TAppSrvArg() = default;
    // Implicit from any value a QVariant takes (texts, integers, bytes...), so that argument lists read
    // as plain values.
    template <typename T, typename = std::enable_if_t<std::is_constructible_v<QVariant, T &&> &&
                                                      !std::is_same_v<std::decay_t<T>, TAppSrvArg>>>
    TAppSrvArg(T &&value) : Value(std::forward<T>(value)) // NOLINT: implicit on purpose
    {
    }
    static TAppSrvArg Ref(const QVariant &initial = QVariant())
    {
        TAppSrvArg a(initial);
        a.ByRef = true;
        return a;
    }
};
using TAppSrvArgs = QList<TAppSrvArg>;

// What a provider gave: its output parameters by full name ("RETURN_VALUE", "@FaultMessage", ...),
// its columns and rows.
struct TAppSrvRows
{
    QVariantMap OutParams;
    QStringList Columns;
    QList<QVariantList> Rows;
};

// A call the server refused as such (unknown method or provider, unknown parameter, a method the
// module does not have): not a connection failure.
class EAppSrvCallError : public std::runtime_error
{
public:
    explicit EAppSrvCallError(const QString &msg) : std::runtime_error(msg.toStdString()) {}
    QString Message() const { return QString::fromUtf8(what()); }
};

class IAppSrvRoad
{
public:
    virtual ~IAppSrvRoad() = default;

    // The module the road is bound to (AdminRDMName, ...).
    virtual QString ServerName() const = 0;
    // Asks for an encrypted connection from the next Connect on (the intercept's identifier, or empty
    // for none).
    virtual void SetInterceptGUID(const QString &guid) = 0;
    virtual QString InterceptGUID() const = 0;

    // Opens the connection and binds it to the module; raises ESocketError when that fails.
    virtual void Connect(const QString &host, quint16 port) = 0;
    // Closes the connection; never raises.
    virtual void Disconnect() = 0;
    virtual bool IsConnected() const = 0;
    virtual QString Host() const = 0;
    virtual quint16 Port() const = 0;

    // Calls a method; by-reference arguments receive the server's values. The method's integer result
    // (0 when it has none). Raises ESocketError on a connection failure, EAppSrvCallError on a refused
    // call.
    virtual int Invoke(const QString &method, TAppSrvArgs &args) = 0;
    // The parameter names of a provider, "RETURN_VALUE" first, the others with "@".
    virtual QStringList ProviderParams(const QString &provider) = 0;
    // Runs a provider with the given parameters (full names); raises as Invoke does.
    virtual TAppSrvRows OpenProvider(const QString &provider, const QVariantMap &params) = 0;
    // Runs a provider whose parameter names are not known yet with the inputs set (full names, any case;
    // the others null) and gives its names too. Names is filled also when the call is refused because an
    // input is not one of them. The base asks ProviderParams first; a transport that can does it in one
    // turn.
    virtual TAppSrvRows OpenProviderNamed(const QString &provider, const QVariantMap &inputs, QStringList &names);

    // Called once when the connection breaks without Disconnect.
    virtual void SetDropHandler(std::function<void()> handler) = 0;
};

// ---- Wire format ------------------------------------------------------------------------------------

namespace AppSrvWire {
// Largest frame either side accepts.
constexpr quint32 MaxFrameSize = 64u * 1024u * 1024u;

// Length prefix (4 bytes, big-endian) and the compact UTF-8 JSON text of the object.
QByteArray EncodeFrame(const QJsonObject &message);
// Takes one complete frame off the front of buffer. Returns false when more bytes are needed; sets
// error (and returns false) for a frame that is too long or not a JSON object.
bool TakeFrame(QByteArray &buffer, QJsonObject &message, QString *error);

// Values on the wire: null, booleans, numbers, texts, and bytes as {"$bytes": base64}. Date-time
// values travel as their day count (a number).
QJsonValue ToWire(const QVariant &value);
QVariant FromWire(const QJsonValue &value);
} // namespace AppSrvWire

// ---- The TCP transport --------------------------------------------------------------------------------

struct TAppSrvTransportSettings
{
    // How long one request waits for its reply (and the connect for the server).
    int TimeoutMs = 60000;
    // Roots trusted besides the system's for the encrypted connection (test and site tooling).
    QList<QSslCertificate> ExtraCaCertificates;
};

class TAppSrvTcpRoad : public QObject, public IAppSrvRoad
{
    Q_OBJECT
public:
    TAppSrvTcpRoad(const QString &serverName, const QString &serverGuid,
                   const TAppSrvTransportSettings &settings = {}, QObject *parent = nullptr);
    ~TAppSrvTcpRoad() override;

    void SetSettings(const TAppSrvTransportSettings &settings) { FSettings = settings; }
    const TAppSrvTransportSettings &Settings() const { return FSettings; }

    QString ServerName() const override { return FServerName; }
    void SetInterceptGUID(const QString &guid) override { FIntercept = guid; }
    QString InterceptGUID() const override { return FIntercept; }
    // The intercept asks for TLS; any other non-empty intercept is refused at Connect.
    bool Encrypted() const { return FIntercept.compare(EncryptedInterceptGuid, Qt::CaseInsensitive) == 0; }

    void Connect(const QString &host, quint16 port) override;
    void Disconnect() override;
    bool IsConnected() const override;
    QString Host() const override { return FHost; }
    quint16 Port() const override { return FPort; }

    int Invoke(const QString &method, TAppSrvArgs &args) override;
    QStringList ProviderParams(const QString &provider) override;
    TAppSrvRows OpenProvider(const QString &provider, const QVariantMap &params) override;
    TAppSrvRows OpenProviderNamed(const QString &provider, const QVariantMap &inputs, QStringList &names) override;
    void SetDropHandler(std::function<void()> handler) override { FDropHandler = std::move(handler); }

signals:
    // The connection broke without Disconnect (the server closed it, or a request failed on it).
    // Emitted once per connection.
    void Dropped();

private:
    // The server refused the module: the connection is closed, ESocketError raised.
    [[noreturn]] void RefuseOpen(const QString &Reason);
    // Names receives the "names" of the reply when it has them (refused or not).
    QJsonObject Request(QJsonObject message, QStringList *names = nullptr);
    static TAppSrvRows RowsOfReply(const QJsonObject &reply);
    [[noreturn]] void Fail(const QString &text);
    void OnSocketGone();
    void ReportDrop();

    QString FServerName;
    QString FServerGuid;
    TAppSrvTransportSettings FSettings;
    QString FIntercept;
    QString FHost;
    quint16 FPort = 0;
    std::unique_ptr<QSslSocket> FSocket;
    QByteArray FBuffer;
    qint64 FNextId = 1;
    // The id of the "open" sent with the connection, until its reply is read with the first request's.
    qint64 FOpenId = 0;
    // The "open" frame, written with the first request (one write, one turn).
    QByteArray FPendingOpen;
    quint64 FGeneration = 0;
    bool FDisconnecting = false;
    bool FDropReported = false;
    std::function<void()> FDropHandler;
};
