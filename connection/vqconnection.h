// The REST road to the contact centre's database: named stored procedures
// posted as JSON over HTTPS to the gateway, singly or in batches.
//
// The client is used from the GUI thread. A request blocks its caller: the
// HTTP exchange runs on the client's own network thread while the calling
// thread waits, so no input is taken and nothing is painted until the reply
// has been read, while the request's own network events are served.
#pragma once

#include "base/batchcall.h"
#include "base/datetime.h"
#include "base/exceptions.h"
#include "jsonwriter.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <memory>
#include <mutex>

class TRQObject;
class TBatchCallList;
class TAdminLogQueue;

// The reply of a single call. Columns and rows refer into the reply.
struct TJSONHandle
{
    QJsonDocument Reply;
    bool HasOutParams = false;
    QJsonObject OutParams;
    bool HasData = false; // resultSet.data was present
    QJsonArray Columns;
    QJsonArray Rows;
    // Free for the caller's use; the client leaves them untouched.
    qint32 Tag1 = 0;
    qint32 Tag2 = 0;
    QString TagText;
};

// A column map: each named column's index is stored in *Index (-1 when absent).
struct TColumnRef
{
    QString Name;
    int *Index = nullptr;
};
using TColumnMap = QList<TColumnRef>;

// Shared output-parameter definitions.
namespace DBParam {
const TDBParamDef active_user{QStringLiteral("active_user"), QStringLiteral("string")};
const TDBParamDef orgarea_name{QStringLiteral("orgarea_name"), QStringLiteral("string")};
const TDBParamDef subarea_name{QStringLiteral("subarea_name"), QStringLiteral("string")};
const TDBParamDef area_filter{QStringLiteral("area_filter"), QStringLiteral("string")};
const TDBParamDef object_class_name{QStringLiteral("object_class_name"), QStringLiteral("string")};
const TDBParamDef agent_id{QStringLiteral("agent_id"), QStringLiteral("INT")};
const TDBParamDef last_name{QStringLiteral("last_name"), QStringLiteral("string")};
const TDBParamDef first_name{QStringLiteral("first_name"), QStringLiteral("string")};
const TDBParamDef role_gui_description{QStringLiteral("role_gui_description"), QStringLiteral("string")};
const TDBParamDef role_id{QStringLiteral("role_id"), QStringLiteral("INT")};
const TDBParamDef is_sa{QStringLiteral("is_sa"), QStringLiteral("INT")};
const TDBParamDef email_account{QStringLiteral("email_account"), QStringLiteral("string")};
const TDBParamDef function_number_id{QStringLiteral("function_number_id"), QStringLiteral("INT")};
const TDBParamDef quicktext_name{QStringLiteral("quicktext_name"), QStringLiteral("string")};
const TDBParamDef param_name{QStringLiteral("param_name"), QStringLiteral("string")};
const TDBParamDef param_value{QStringLiteral("param_value"), QStringLiteral("string")};
const TDBParamDef param_type{QStringLiteral("param_type"), QStringLiteral("string")};
const TDBParamDef min_value{QStringLiteral("min_value"), QStringLiteral("INT")};
const TDBParamDef max_value{QStringLiteral("max_value"), QStringLiteral("INT")};
const TDBParamDef cti_engine_id{QStringLiteral("cti_engine_id"), QStringLiteral("INT")};
const TDBParamDef switch_id{QStringLiteral("switch_id"), QStringLiteral("INT")};
const TDBParamDef cti_link_id{QStringLiteral("cti_link_id"), QStringLiteral("INT")};
const TDBParamDef FaultMessage{QStringLiteral("FaultMessage"), QStringLiteral("string")};
} // namespace DBParam

// Client settings that come from the configuration (ReadVQClientSettings) or, in tests, directly.
struct TVQClientSettings
{
    // Accept a server certificate that is self-signed (the host name is still checked; no other
    // certificate fault is ever accepted). Off by default.
    bool AcceptSelfSigned = false;
    // The 34-character text shared with the server that scrambles the plain password of
    // AgentPasswordChange. Empty: not configured (the call is refused).
    QString ScrambleText;
    // Roots trusted besides the system's (test and site tooling).
    QList<QSslCertificate> ExtraCaCertificates;
    // Time-out of one request.
    int TimeoutMs = 60000;
    // How long a request waits for a busy client before it fails.
    int BusyWaitMs = 60000;
};

// Registry values under Software\Quor\Connections\<connection>.
inline const QString RQRegValAcceptSelfSigned = QStringLiteral("AcceptSelfSignedCertificate");
inline const QString RQRegValPasswordScramble = QStringLiteral("PasswordScrambleText");
// The client settings of a named connection, defaults where a value is absent.
TVQClientSettings ReadVQClientSettings(const QString &connection);

// Hooks of the GUI: the compound-error box of "v1/batch" (OK button) and the busy cursor.
using TRestErrorBox = std::function<void(const QString &message)>;
using TRestBusyCursor = std::function<void(bool busy)>;
// A REST request refused because of the gateway's certificate; Reason names why (not trusted, host
// name mismatch, expired...). The message is the transport failure's, with the reason.
class ERestCertificateRefused : public ERQException
{
public:
    ERestCertificateRefused(const QString &module, const QString &procName, const QString &msg,
                            const QString &reason)
        : ERQException(module, procName, msg), FReason(reason)
    {
    }
    QString Reason() const { return FReason; }
    // The line the user is told.
    QString UserText() const
    {
        return QStringLiteral("The certificate of the REST gateway was refused: %1.").arg(FReason);
    }

private:
    QString FReason;
};

void SetRestErrorBox(TRestErrorBox box);
void SetRestBusyCursor(TRestBusyCursor cursor);

class TVQConnection
{
public:
    TVQConnection(const QString &baseAddress, bool bypassProxy, const QByteArray &sessionKey,
                  const QString &timeStamp, const QString &userName, const QString &appName,
                  const QString &companyName, const TVQClientSettings &settings = {});
    ~TVQConnection();
    TVQConnection(const TVQConnection &) = delete;
    TVQConnection &operator=(const TVQConnection &) = delete;

    QString BaseAddress() const { return FBaseAddress; }
    QString AppName() const { return FAppName; }
    QString PathPrefix() const { return FPathPrefix; }
    QString QueryText() const { return FQueryText; }
    QNetworkProxy Proxy() const { return FProxy; }
    const TVQClientSettings &Settings() const { return FSettings; }

    // One call; the result code. Raises ERQException on a transport failure and ERQDatabaseException
    // on a code that is neither 0, nor an ok code, nor allowed by options 4 (BatchCallOptionOwnFailure).
    int CallSP(const QString &spName, const QVariantList &inParams, const QString &maskKeys, quint8 options,
               const QList<qint32> &okCodes, TJSONHandle &handle, const TColumnMap &columns = {},
               const QList<TDBParamDef> &outParams = {});
    int CallSPRows(const QString &spName, const QVariantList &inParams, const QString &maskKeys,
                   quint8 options, TJSONHandle &handle, const TColumnMap &columns,
                   const QList<TDBParamDef> &outParams = {});
    int CallSPOut(const QString &spName, const QVariantList &inParams, const QString &maskKeys,
                  quint8 options, TJSONHandle &handle, const QList<TDBParamDef> &outParams);

    // Posts the batch, fills every call, runs the handlers; the batch result code.
    int Execute(TBatchCallList &list, TBatchMode mode, bool busyCursor);

    static QString GetFaultMessage(const TJSONHandle &handle);

    // The result code of AgentPasswordChange; 0, 5 and the codes 3, 4 and 2000 are returned to
    // the caller, any other raises.
    int AgentPasswordChange(const QString &userName, const QString &newPassword, int force,
                            const QString &encryptedPassword);
    // Empty message when candidate reaches the same system as the current base address.
    void VerifySameSystem(const QString &candidate, const QString &paramName, QString &message);

    // The administration-log queue (see adminlog.h).
    TAdminLogQueue &AdminLogQueue() { return *FAdminLog; }
    void AddAdminLog(TRQObject *obj, const QString &orgName, bool requiredTicket, const QString &logName,
                     const QString &logGuiDescription, const QString &operation, const QString &category,
                     const QString &className);
    void FlushAdminLog();

private:
    friend class TBatchCallList;
    struct TResponse;
    class TTransport;

    void BuildBaseUrl();
    TResponse Post(const QString &url, const QByteArray &body, bool withAuthorization, bool strictTls,
                   const QString &procName);
    [[noreturn]] void RaiseTransportFailure(const TResponse &response, const QString &url,
                                            const QString &maskedBody, const QString &procName);

    QString FBaseAddress;
    QString FAppName;
    QString FPathPrefix;
    QString FAuthorization;
    QString FQueryText;
    QNetworkProxy FProxy;
    TVQClientSettings FSettings;
    std::unique_ptr<TTransport> FTransport;
    std::timed_mutex FBusy;
    bool FProbe = false; // VerifySameSystem: strict TLS, no Authorization
    std::unique_ptr<TAdminLogQueue> FAdminLog;
};

// The session's client (null until log-in). Setting it installs the batch maker of base/batchcall.h
// (a null client removes it). The caller keeps ownership.
TVQConnection *VQConnection();
void SetVQConnection(TVQConnection *connection);

// The Authorization value: lower-hex SHA-256 of the time stamp followed by the session key's bytes in
// lower-case hexadecimal, in the ANSI code page.
QString BuildAuthorizationValue(const QString &timeStamp, const QByteArray &sessionKey);

// Percent-encoding of one query value.
QString EncodeQueryValue(const QString &text);

// The inParams object of name, value pairs. Raises ERQException for a value of a kind JSON cannot
// carry or a name that is not text.
TJsonOut NameValPairsToJSON(const QVariantList &args);

// The JSON text with the string value of every member named in maskKeys (comma-separated) replaced
// by "*******"; unchanged without keys.
QString MaskPasswords(const QString &json, const QString &maskKeys);
QString MaskPasswords(const QString &json, const QStringList &maskKeys);

bool MapColumns(const TColumnMap &map, const TJSONHandle &handle, bool log);
bool MapColumns(const TColumnMap &map, const QJsonArray &columns, bool hasData, bool log);

QString JSONValueToStr(const QJsonValue &value);
qint64 JSONValueToInt(const QJsonValue &value);
bool JSONValueToBool(const QJsonValue &value);
TDateTime JSONValueToDate(const QJsonValue &value);
TDateTime JSONValueToDateTime(const QJsonValue &value);

// Proxy choice: environment settings only (https_proxy, HTTPS_PROXY, http_proxy, all_proxy, with
// no_proxy as the bypass list); no automatic-configuration script is ever run.
struct TProxyEnvironment
{
    QString Proxy;  // "host:port" or "scheme://host:port"
    QString ByPass; // items separated by ";", "," or spaces
};
TProxyEnvironment ProxyEnvironment();
// Whether a proxy was set (*proxy filled) or the bypass list applies (*proxy = no proxy).
bool DetectProxy(const QString &agent, const QString &address, QNetworkProxy &proxy,
                 const TProxyEnvironment &env = ProxyEnvironment());
bool IsProxyBypassed(const QString &byPassList, const QString &address);
