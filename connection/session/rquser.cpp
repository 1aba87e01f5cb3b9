/*
 * Runs an administrator's session from start to end. TAdminUser::Create leads: it starts the
 * socket thread, picks a connection, tries its endpoints in turn, connects the application server,
 * logs the user in, opens the REST connection and loads the roles. Each step leaves data for later
 * ones: the init reply brings the sign-on options, the connect reply the time stamp and server
 * key, and registration the user id and REST address. Requests go through SendSync, which refuses
 * to work unless FConnected is set, while messages nobody waits for arrive by Post and
 * HandleMessages. A start that cannot go on ends with an exception.
 */
#include "rquser.h"

#include "connection/adminlog.h"
#include "connection/adminport.h"
#include "connection/appsrvconn.h"
#include "connection/appsrvdm.h"
#include "connection/framecipher.h"
#include "connection/rsamd5.h"
#include "connection/sessionmsgs.h"
#include "connection/usersettings.h"
#include "connection/vqconnection.h"

#include "settings/rqregistry.h"

#include "base/logger.h"
#include "base/masterlogger.h"
#include "base/osinfo.h"
#include "base/provider.h"

#include "model/modelsession.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QHostAddress>
#include <QHostInfo>
#include <QRandomGenerator>

#include <cstring>

namespace {

const QString UserModule = QStringLiteral("TRQUser");
const QString AdminModule = QStringLiteral("TAdminUser");
const QString ProgramKey = QStringLiteral("Admin");

void LogInfo(const QString &Module, const QString &Function, const QString &Text,
             const QStringList &Params = {})
{
    LogTo(MyLog(), LOG_LVL_INFO, Module, Function, Text, Params);
}

// Base-256 numbers, most significant byte first, for the kept password.
QByteArray MulSmall(const QByteArray &Number, quint64 Factor)
{
    // The factor has at most 64 bits, so eight extra bytes hold the largest product. Example:
    // bytes 01 02 (258) times 3 give 774, which is 03 06 behind leading zero bytes.
    QByteArray out(Number.size() + 8, '\0');
    // A byte times a 64-bit factor plus the carry needs up to 72 bits and would overflow a 64-bit
    // number.
    unsigned __int128 carry = 0;
    // The output is longer than the input: once i drops below 0 the digit counts as 0 and only the
    // carry is written out.
    for (qsizetype i = Number.size() - 1, o = out.size() - 1; o >= 0; --i, --o) {
        const unsigned __int128 digit = i >= 0 ? quint8(Number.at(i)) : 0;
        const unsigned __int128 value = digit * Factor + carry;
        out[o] = char(quint8(value & 0xff));
        carry = value >> 8;
    }
    return out;
}

// Long division from the most significant byte on. The rest stays below Divisor, so each quotient
// digit fits into one byte; Divisor must not be 0. Example: 03 06 divided by 3 gives 01 02.
QByteArray DivSmall(const QByteArray &Number, quint64 Divisor)
{
    QByteArray out(Number.size(), '\0');
    unsigned __int128 rest = 0;
    for (qsizetype i = 0; i < Number.size(); ++i) {
        rest = (rest << 8) | quint8(Number.at(i));
        out[i] = char(quint8(rest / Divisor));
        rest %= Divisor;
    }
    // The product from MulSmall is eight bytes longer than the text it came from, so the quotient
    // starts with zero bytes; cutting them off restores the text's length.
    qsizetype lead = 0;
    while (lead < out.size() && out.at(lead) == '\0') {
        ++lead;
    }
    return out.mid(lead);
}

// Ownership moves only when the type matches. Otherwise Msg keeps the message, so a caller can
// still log the class of the unexpected answer.
template <class T> std::unique_ptr<T> As(std::unique_ptr<TRQMessage> &Msg)
{
    if (auto *typed = dynamic_cast<T *>(Msg.get())) {
        Msg.release();
        return std::unique_ptr<T>(typed);
    }
    return nullptr;
}

QString ClassNameOf(const TRQMessage *Msg)
{
    // Gives log lines a text even when no answer came at all.
    return Msg ? Msg->ClassName() : QStringLiteral("nil");
}

// Not owned. Whoever sets it keeps the user alive; the TAdminUser destructor clears it when it
// still points at that user.
TAdminUser *GCurrentUser = nullptr;

} // namespace

TAdminUser *CurrentUser()
{
    return GCurrentUser;
}

void SetCurrentUser(TAdminUser *User)
{
    GCurrentUser = User;
}

// ============================================================================================ TRQUser

TRQUser::TRQUser(const TSessionEnvironment &Env) : FEnv(Env)
{
    FProductName = Env.ProductName;
    // A version given by the environment wins; the file version of the program is only the
    // fallback.
    FVersion = Env.Version.isEmpty() ? GetExeFileVersion() : Env.Version;
    FSystemText = GetOSVersionText();
    FPingInterval = Env.DefaultPingInterval;
    // Setting bit 62 keeps the factor at 2^62 or more, so it can be neither 0, by which DivSmall
    // cannot divide, nor 1, which would leave the password bytes unchanged. It is drawn once per
    // object, so SetPassword and GetPassword use the same one.
    do {
        FPasswordFactor = QRandomGenerator::system()->generate64() | (quint64(1) << 62);
    } while (FPasswordFactor < 2);
}

TRQUser::~TRQUser() = default;

void TRQUser::ShowInfo(const QString &Text)
{
    if (FEnv.UI) {
        FEnv.UI->ShowInfo(Text);
    }
}

void TRQUser::EndProgram(const QString &Reason)
{
    // Terminate is optional and may return, so the exception is what really stops the caller. Code
    // after a call to EndProgram relies on never being reached, for instance where a reply pointer
    // would be null.
    if (FEnv.Terminate) {
        FEnv.Terminate();
    }
    throw ESessionAbort(UserModule, QStringLiteral("EndProgram"), Reason);
}

// ---- Connection choice ----------------------------------------------------------------------------------

bool TRQUser::CheckConnection()
{
    // A connection named on the command line is binding: when it does not exist the start fails,
    // without falling back to the default one. FDefaultConnection is cleared so that a later
    // message about missing endpoints names this connection.
    const QString fromCommandLine = CommandLine().GetCommandLineConnection();
    if (!fromCommandLine.isEmpty()) {
        if (FRegistry->ConnectionExists(fromCommandLine)) {
            FConnectionName = fromCommandLine;
            FDefaultConnection = false;
            return true;
        }
        LogInfo(UserModule, QStringLiteral("CheckConnection"),
                QStringLiteral("Incorrect connection on command line"));
        ShowInfo(QStringLiteral(
            "The entered connection is incorrect. Change the connection name and try again. [14001]"));
        return false;
    }
    const QString defaultConnection = FRegistry->DefaultConnection();
    if (!defaultConnection.isEmpty()) {
        FConnectionName = defaultConnection;
        return true;
    }
    const QStringList names = FRegistry->ConnectionNames();
    if (!names.isEmpty()) {
        QString chosen;
        // No UI, a cancelled dialog and an empty choice all count as cancelled and throw, whereas
        // false is kept for a connection that is wrong or not configured at all.
        if (!FEnv.UI || !FEnv.UI->ChooseConnection(names, chosen) || chosen.isEmpty()) {
            throw ERQException(UserModule, QStringLiteral("CheckConnection"),
                               QStringLiteral("Choose Connection canceled by user"));
        }
        // The choice becomes the default, so the next start does not ask again.
        FRegistry->SetDefaultConnection(chosen);
        FConnectionName = chosen;
        return true;
    }
    ShowInfo(QStringLiteral(
        "No connections are configured. Configure a connection and try again.\r\n"
        "If the problem remains please contact your system administrator and report error code [14000]"));
    LogInfo(UserModule, QStringLiteral("CheckConnection"), QStringLiteral("No connections configured"));
    return false;
}

void TRQUser::SetWorkPlaceId()
{
    const QString function = QStringLiteral("SetWorkPlaceId");
    // In a remote desktop session CLIENTNAME holds the name of the user's own machine, while the
    // local host name would be that of the server. An empty value or "console" means the user sits
    // at this machine.
    QString name = qEnvironmentVariable("CLIENTNAME");
    if (name.isEmpty() || name.compare(QLatin1String("console"), Qt::CaseInsensitive) == 0) {
        name = QHostInfo::localHostName();
        LogInfo(UserModule, function, QStringLiteral("Hostname from call to GetHostName: ") + name);
    } else {
        LogInfo(UserModule, function,
                QStringLiteral("Hostname from environment variable CLIENTNAME: ") + name);
    }
    QString address;
    QHostAddress literal;
    // A name that already is an IPv4 address is taken as it stands, which spares a name lookup.
    if (literal.setAddress(name) && literal.protocol() == QAbstractSocket::IPv4Protocol) {
        address = literal.toString();
    } else {
        const QHostInfo info = QHostInfo::fromName(name);
        // The first IPv4 address wins; IPv6 results are passed over.
        for (const QHostAddress &a : info.addresses()) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                address = a.toString();
                break;
            }
        }
    }
    // An unresolved name is used alone as the id, without the machine id behind it.
    if (address.isEmpty()) {
        LogInfo(UserModule, function, QStringLiteral("IP-Address could not be resolved for: ") + name);
        FWorkPlaceId = name;
        return;
    }
    const QString machine = GetMachineGuid();
    // The two parts are joined by a bar, and the bar is left out when there is no machine id.
    FWorkPlaceId = machine.isEmpty() ? address : address + QLatin1Char('|') + machine;
}

// A lower rank is a more telling reason. OpenServerConnection keeps the lowest one over all its
// endpoints; a status not in the table gets 5, the value it starts with.
int TRQUser::InitStatusRank(const QString &Status)
{
    static const char *const ranked[] = {"maxConcurrentConn", "connectionRefused",
                                         "protocolVersionNotSupported", "unknownClient", "error"};
    for (int i = 0; i < 5; ++i) {
        if (Status == QLatin1String(ranked[i])) {
            return i;
        }
    }
    return 5;
}

QString TRQUser::InitFailureText(int Rank)
{
    // Ranks 4 and 5 share the default text, so a plain "error" reads the same as an endpoint that
    // never answered.
    switch (Rank) {
    case 0:
        return QStringLiteral(
            "The system is busy - login is not possible.\r\nPlease wait a while and try again.\r\n"
            "If the problem remains please contact your system administrator and report error code [14027]");
    case 1:
        return QStringLiteral(
            "All connection endpoints are busy at the moment, login is not possible. Please, wait a while "
            "and try again.\r\nIf the problem remains please contact your system administrator and "
            "report error code [14002]");
    case 2:
        return QStringLiteral(
            "The client failed to connect to Quor Server due to an unsupported protocol version.\r\n"
            "Please contact your system administrator. [14028]");
    case 3:
        return QStringLiteral("Quor Server does not recognize this application as a supported client\r\n"
                              "Please contact your system administrator. [14029]");
    default:
        return QStringLiteral(
            "No Connection Endpoint in the Connection is responding. Reason:\r\n"
            "1. The Connection is incorrectly configured\r\n2. The system is not running\r\n"
            "3. The network is not working\r\nIf the problem remains please contact your system "
            "administrator and report error code [14003]");
    }
}

bool TRQUser::OpenServerConnection()
{
    const QString function = QStringLiteral("OpenServerConnection");
    QStringList endPoints;
    try {
        // A connection whose endpoints cannot be read is treated like one without endpoints and
        // gets the same message.
        endPoints = FRegistry->GetConnectionEndPoints(FConnectionName);
    } catch (const ERQException &) {
        endPoints.clear();
    }
    if (endPoints.isEmpty()) {
        const QString text =
            FDefaultConnection
                ? QStringLiteral(
                      "No connection endpoints are configured for the default connection. Configure the "
                      "connection and try again. [14019]")
                : QStringLiteral(
                      "No connection endpoints are configured for the connection %1. Configure the "
                      "connection and try again. [14020]")
                      .arg(FConnectionName);
        ShowInfo(text);
        LogInfo(UserModule, function, text);
        return false;
    }
    // Has to run before the loop, because InitRequest sends the id to each endpoint.
    SetWorkPlaceId();
    // The ports are read in advance. SetConnectionEndpointsInRegistry may rewrite the stored
    // endpoints while the loop runs, and the loop must go on with the list it started with.
    QList<int> ports;
    for (const QString &endPoint : endPoints) {
        ports.append(FRegistry->GetConnectionEndPointPort(FConnectionName, endPoint));
    }
    const int count = int(endPoints.size());
    // A random start spreads the clients over the endpoints, and the modulo then visits each one
    // once. Example: with 3 endpoints and start 2 the order is 2, 0, 1.
    const int start = int(QRandomGenerator::global()->bounded(quint32(count)));
    int lowestRank = 5;
    for (int step = 0; step < count; ++step) {
        const int index = (start + step) % count;
        const QString host = endPoints.at(index);
        const int port = ports.at(index);
        std::unique_ptr<TRQMessage> answer = SendSync(std::make_unique<TOpenSocketMsg>(host, port));
        auto opened = As<TOpenSocketReply>(answer);
        bool failed = false;
        // A socket that does not open leaves lowestRank alone, since no server gave a reason.
        if (!opened || opened->Text() != QLatin1String("ok")) {
            LogInfo(UserModule, function, QStringLiteral("OpenSocketConnection failed"),
                    {host, QString::number(port),
                     opened ? QString::number(opened->Code()) : QStringLiteral("nil")});
            failed = true;
        } else {
            QString status;
            const QStringList newEndPoints = InitRequest(FWorkPlaceId, status);
            // The status "none" means no usable reply came, so there are no endpoints to store.
            // Any other status, even a refusal, may bring a new list.
            if (status != QLatin1String("none")) {
                bool autoUpdate = true;
                try {
                    // A setting that cannot be read counts as "do not update", so the stored
                    // endpoints stay.
                    autoUpdate = FRegistry->GetUpdateConnectionEndpoints(FConnectionName);
                } catch (const ERQException &) {
                    autoUpdate = false;
                }
                if (autoUpdate) {
                    SetConnectionEndpointsInRegistry(newEndPoints);
                }
            }
            if (status == QLatin1String("ok")) {
                // The host is kept because the application server is later contacted on the same
                // one.
                FServerHost = host;
                FServerPort = port;
                return true;
            }
            LogError(UserModule, function, QStringLiteral("InitRequest failed"),
                     {host, QString::number(port), status});
            // Example: one endpoint answers "error" (4) and another "connectionRefused" (1); the
            // user sees the text for 1, because it says more about the cause.
            lowestRank = qMin(lowestRank, InitStatusRank(status));
            failed = true;
        }
        if (failed) {
            // Sent after either kind of failure, so the socket is closed before the next endpoint
            // is opened. A failed close is only logged and does not stop the loop.
            std::unique_ptr<TRQMessage> closeAnswer = SendSync(std::make_unique<TCloseSocketMsg>());
            auto closed = As<TCloseSocketReply>(closeAnswer);
            if (!closed || closed->Text() != QLatin1String("ok")) {
                LogInfo(UserModule, function, QStringLiteral("CloseSocketConnection failed"));
            }
        }
    }
    const QString text = InitFailureText(lowestRank);
    ShowInfo(text);
    LogInfo(UserModule, function, text);
    return false;
}

QStringList TRQUser::InitRequest(const QString &WorkPlaceId, QString &Status)
{
    std::unique_ptr<TRQMessage> answer = SendSync(
        std::make_unique<MInitRequest>(WorkPlaceId, FClientType, FProductName, FVersion, FCompanyName));
    auto reply = As<MInitRequestReply>(answer);
    if (!reply) {
        LogError(UserModule, QStringLiteral("InitRequest"), QStringLiteral("Got invalid or no reply message"),
                 {ClassNameOf(answer.get())});
        // OpenServerConnection relies on this word to tell a missing reply from a refusal by the
        // server.
        Status = QStringLiteral("none");
        return {};
    }
    // The reply's options are stored whatever its result is, so after several endpoints the fields
    // hold those of the last one that replied. On success that is the endpoint in use.
    Status = reply->Result();
    FEncryptedTCPAgent = reply->EncryptedTCPAgent();
    FSsoEnabled = reply->SsoEnabled();
    FSsoEnforced = reply->SsoEnforced();
    FSsoAdfsEndpoint = reply->SsoAdfsEndpoint();
    FSsoCodeChallenge = reply->SsoCodeChallenge();
    FSsoLoopbackPort = reply->SsoLoopbackPort();
    FSsoLoopbackPortSpan = reply->SsoLoopbackPortSpan();
    FSsoLoginTimeout = reply->SsoLoginTimeout();
    FOnlineHelpBaseUrl = reply->OnlineHelpBaseUrl();
    // A company name that is already known wins over the one in the reply.
    if (FCompanyName.isEmpty()) {
        FCompanyName = reply->PellorUrlCompanyName();
    }
    return reply->EndPoints();
}

void TRQUser::SetConnectionEndpointsInRegistry(const QStringList &EndPoints)
{
    const QString function = QStringLiteral("SetConnectionEndpointsInRegistry");
    QList<QPair<QString, int>> entries;
    // The list is flat, with host and port in turn, and a last host without a port is dropped.
    // Example: {"a", "2000", "b"} gives one entry, a with port 2000.
    for (int i = 0; i + 1 < EndPoints.size(); i += 2) {
        const QString host = EndPoints.at(i);
        bool ok = false;
        const int port = EndPoints.at(i + 1).toInt(&ok);
        if (!ok) {
            LogError(UserModule, function,
                     QStringLiteral("Could not get Port for ConnectionEndPoint: ") + host);
            continue;
        }
        // A single bad entry is skipped without giving up the rest of the list.
        if (host.isEmpty() || port < 1 || port > 65535) {
            LogError(UserModule, function, QStringLiteral("Endpoint skipped: ") + host,
                     {QString::number(port)});
            continue;
        }
        entries.append({host, port});
    }
    if (entries.isEmpty()) {
        // Never leave the connection without endpoints.
        LogInfo(UserModule, function,
                QStringLiteral("No usable endpoints in the reply; the stored ones are kept"));
        return;
    }
    // The old endpoints are cleared only now, when at least one valid replacement is in hand.
    FRegistry->ClearConnectionEndPoints(FConnectionName);
    for (const auto &entry : entries) {
        FRegistry->AddConnectionEndPoint(FConnectionName, entry.first, entry.second);
    }
}

bool TRQUser::ConnectClient(int &AppSrvPort)
{
    const QString title = QStringLiteral("One-time ticket for elevated access");
    QString ticket;
    // Asks only when "-t" came without a value. If the user cancels this first question, the
    // log-in goes on without a ticket.
    if (CommandLine().GetTicket(ticket) && ticket.isEmpty()) {
        QString value;
        if (FEnv.AskText && FEnv.AskText(title, QStringLiteral("Enter ticket"), value)) {
            ticket = value;
        }
    }
    // Repeats only while the server answers "ticketInvalid" and the user enters another ticket;
    // the other outcomes leave the loop.
    for (;;) {
        std::unique_ptr<TRQMessage> answer = SendSync(std::make_unique<MConnectClient>(ticket));
        auto reply = As<MConnectClientReply>(answer);
        if (!reply) {
            ShowInfo(QStringLiteral("Undefined error, please try again"));
            LogError(UserModule, QStringLiteral("ConnectClient"),
                     QStringLiteral("Undexpected result from ConnectClient"), {ClassNameOf(answer.get())});
            return false;
        }
        if (reply->Result() == QLatin1String("ok")) {
            // Registration depends on these two: the time stamp goes into the password hash, and
            // the public key encrypts the session key.
            FTimeStamp = reply->TimeStamp();
            SetServerPublicKey(reply->PublicKey());
            // Without a value in the reply the interval from the environment stays in force.
            if (reply->HasAppSrvPingTime()) {
                FPingInterval = reply->AppSrvPingTime();
            }
            AppSrvPort = reply->AppSrvPortNumber();
            // Judged by the ticket that was accepted, so an empty entry at the repeated question
            // leaves elevated access off.
            FElevatedAccess = !ticket.isEmpty();
            return true;
        }
        if (reply->Result() != QLatin1String("ticketInvalid")) {
            return false;
        }
        QString value;
        // Unlike the first question, cancelling here ends the log-in, and so does having no way to
        // ask.
        if (!FEnv.AskText ||
            !FEnv.AskText(
                title,
                QStringLiteral("The ticket is invalid.\r\nPlease enter a valid ticket and click OK,\r\n"
                               "or Cancel to cancel login."),
                value)) {
            return false;
        }
        ticket = value;
    }
}

// ---- Log-in
// -------------------------------------------------------------------------------------------------

bool TRQUser::UseSingleSignOn() const
{
    if (!FSsoEnabled) {
        return false;
    }
    const TCommandLine line = CommandLine();
    // When enforced, single sign-on is used unless the command line refuses it; when merely
    // enabled, only if the command line asks for it.
    return FSsoEnforced ? !line.SsoRefusedOnCommandLine() : line.SsoRequestedOnCommandLine();
}

bool TRQUser::LoadOpenIdDll()
{
    try {
        // FSso only points: either at the object from the environment, which is not owned, or at
        // the loopback one held by FOwnSso. A second call uses the object already chosen.
        if (!FSso) {
            if (FEnv.SingleSignOn) {
                FSso = FEnv.SingleSignOn;
            } else {
                FOwnSso = std::make_unique<TLoopbackSingleSignOn>();
                FSso = FOwnSso.get();
            }
        }
        FSso->Load();
        return true;
    } catch (const std::exception &e) {
        const QString text = dynamic_cast<const ERQException *>(&e)
                                 ? static_cast<const ERQException &>(e).Message()
                                 : QString::fromUtf8(e.what());
        LogError(UserModule, QStringLiteral("LoadOpenIdDll"), QStringLiteral("Exception: ") + text);
        // The pointer is cleared along with its owner, so it cannot dangle and a later call
        // chooses afresh.
        FSso = nullptr;
        FOwnSso.reset();
        return false;
    }
}

bool TRQUser::GetOpenIdData()
{
    TSsoRequest request;
    request.AdfsEndpoint = FSsoAdfsEndpoint;
    request.CompanyName = GetCompanyName();
    request.CodeChallenge = FSsoCodeChallenge;
    // The server gives seconds and the request wants milliseconds: 60 becomes 60000.
    request.TimeoutMs = FSsoLoginTimeout * 1000;
    request.LoopbackPort = FSsoLoopbackPort;
    request.LoopbackPortSpan = FSsoLoopbackPortSpan;
    request.Mode = 3;
    try {
        const TSsoResult result = FSso->GetOpenIdData(request);
        FSsoCodes = result.Codes;
        FSsoLandingPage = result.LandingPage;
    } catch (const std::exception &e) {
        // Codes from an earlier attempt must not survive a failure, because the return value is
        // judged by whether there are codes.
        FSsoCodes.clear();
        FSsoLandingPage.clear();
        const QString text = dynamic_cast<const ERQException *>(&e)
                                 ? static_cast<const ERQException &>(e).Message()
                                 : QString::fromUtf8(e.what());
        LogError(UserModule, QStringLiteral("GetOpenIdData"), QStringLiteral("Exception: ") + text);
    }
    return !FSsoCodes.isEmpty();
}

QString TRQUser::NextSsoCode()
{
    // Each code is handed out once. RegisterClient takes one per request, and the application
    // server's log-in takes the next. Example: with codes A, B and C, an area question uses A and
    // B for registration and leaves C. An empty list gives an empty string.
    return FSsoCodes.isEmpty() ? QString() : FSsoCodes.takeFirst();
}

void TRQUser::LoginLoop()
{
    // Create can get here without a central server, since ConnectServer then still supplies an
    // address for the application server. This is where such a start ends.
    if (!FConnected) {
        throw ERQException(UserModule, QStringLiteral("LoginLoop"),
                           QStringLiteral("Login canceled by user because server not connected"));
    }
    const QString failedSso =
        QStringLiteral("Login, via Single Sign On, with your windows account failed. [%1]");
    if (UseSingleSignOn()) {
        // A failed single sign-on ends the start: the program never runs without a log-in.
        FSsoUsed = true;
        if (!LoadOpenIdDll()) {
            ShowInfo(failedSso.arg(QStringLiteral("10004")));
            EndProgram(QStringLiteral("Single sign-on client missing"));
        }
        if (!GetOpenIdData()) {
            ShowInfo(failedSso.arg(QStringLiteral("10003")));
            EndProgram(QStringLiteral("No single sign-on codes"));
        }
        // Name and password stay empty because the user is identified by the sign-on codes; the
        // server's reply supplies the name.
        if (!Register(QString(), QString())) {
            EndProgram(QStringLiteral("Single sign-on log-in refused"));
        }
        return;
    }
    QString userName;
    QString password;
    // When these credentials are refused, the dialog below opens with the same name filled in.
    // Without them it offers the last login used.
    if (CommandLine().GetAutoRegisterCredentials(userName, password)) {
        if (Register(userName, password)) {
            return;
        }
    } else {
        userName = FRegistry->GetLastLoginStr(ProgramKey);
    }
    const QString status = QStringLiteral("Connection") + QStringLiteral(": ") + FConnectionName +
                           QStringLiteral(" (") + FServerHost + QStringLiteral(")");
    // The dialog gets Register as a callback, so it can try several entries and show failures
    // while it stays open. Having no UI counts as an aborted log-in.
    const bool registered =
        FEnv.UI && FEnv.UI->Login(userName, status, [this](const QString &name, const QString &pwd) {
            return Register(name, pwd);
        });
    if (!registered) {
        throw ESessionAbort(UserModule, QStringLiteral("LoginLoop"), QStringLiteral("Login aborted by user"));
    }
}

bool TRQUser::Register(const QString &UserName, const QString &Password)
{
    QString userName = UserName;
    // The central server comes first. It may replace userName with the name it knows, and the
    // application server then gets that one.
    if (FConnected && !RegisterClient(userName, Password)) {
        return false;
    }
    if (TAppSrvConn *appSrv = AppServer()) {
        bool expired = false;
        // When this fails after the central server has accepted, FRegistered stays set, so
        // UnregisterClient will still end that registration.
        if (!appSrv->RegisterSession(userName, Password, expired, FConnected, FOrgArea, FSsoLandingPage,
                                     NextSsoCode(), GetCompanyName())) {
            return false;
        }
        // Either server can demand a new password, and an "expired" from the first is not undone
        // by the second.
        FPasswordChangeForced = FPasswordChangeForced || expired;
    }
    // Kept so that ChangePassword can compare the old password the user enters.
    SetPassword(Password);
    // Without a name from the server, the user id is the name that was entered.
    if (FUserIdText.isEmpty()) {
        FUserIdText = userName;
    }
    SetActiveUser(FUserIdText);
    SetUserId(FUserIdText);
    // A sign-on log-in has no typed name worth offering in the next dialog.
    if (!FSsoUsed) {
        FRegistry->SetLastUserId(ProgramKey, FUserIdText);
        FRegistry->SetLastLoginStr(ProgramKey, FLoginStr);
    }
    return true;
}

bool TRQUser::RegisterClient(QString &UserName, const QString &Password)
{
    const QString function = QStringLiteral("RegisterClient");
    // The time stamp comes from the connect reply, so the same password gives a different hash
    // once the stamp changes. The text is hashed as Latin-1 bytes.
    const QString passwordText = TMD5::HashText((Password + FTimeStamp).toLatin1());
    // The key is made once per call and stays the same when the request is repeated after an area
    // choice. The port holds the plain key; the server gets it encrypted with its public key.
    const QByteArray key = GenerateSessionKey();
    SetEncryptionKey(key);
    const QString encryptedKey = TRSACrypto(ServerPublicKey()).EncryptBytes(key);
    for (;;) {
        std::unique_ptr<TRQMessage> answer = SendSync(std::make_unique<MRegisterClient>(
            UserName, passwordText, encryptedKey, NextSsoCode(), FSsoLandingPage, FOrgArea));
        auto reply = As<MRegisterClientReply>(answer);
        if (!reply) {
            ShowInfo(QStringLiteral("Undefined error, please try again"));
            if (answer) {
                LogError(UserModule, function, QStringLiteral("Undefined answer from RegisterClient"),
                         {answer->ClassName()});
            } else {
                LogError(UserModule, function, QStringLiteral("No answer from RegisterClient"));
            }
            // Throws, so the code below never sees the null reply.
            EndProgram(QStringLiteral("Undefined answer from RegisterClient"));
        }
        const QString result = reply->Result();
        // An expired password still logs the user in; the change is demanded later, in Create.
        if (result == QLatin1String("ok") || result == QLatin1String("passwordExpired")) {
            FPwdValidDays = reply->PwdValidDays();
            // Stored before UserName may be replaced below: this is what the user typed, and it is
            // offered at the next log-in.
            FLoginStr = UserName;
            FRestBaseAddress = reply->CwUrl();
            if (FCompanyName.isEmpty()) {
                FCompanyName = reply->Company();
            }
            if (result == QLatin1String("passwordExpired")) {
                FPasswordChangeForced = true;
            }
            if (!reply->UserName().isEmpty()) {
                UserName = reply->UserName();
                FUserIdText = UserName;
            }
            FRegistered = true;
            // Passes the time stamp and plain session key on as soon as the registration stands,
            // before the application server has been asked.
            if (FEnv.Registered) {
                FEnv.Registered(FTimeStamp, key);
            }
            return true;
        }
        if (result == QLatin1String("samlValidateFailed")) {
            ShowInfo(QStringLiteral("Login, via Single Sign On, with your windows account failed. [10002]"));
        } else if (result == QLatin1String("ssoLoginRequired")) {
            ShowInfo(QStringLiteral("The client is required to login with your windows account using SSO "
                                    "(Single Sign On) [10001]"));
        } else if (result == QLatin1String("notConnected")) {
            ShowInfo(QStringLiteral("You have waited too long with logging in. Application is terminated. "
                                    "Please, try again. [12018]"));
            // Ends the program, as with a locked account; after most other refusals false is
            // returned and the dialog can try again.
            EndProgram(result);
        } else if (result == QLatin1String("accessFunMissing")) {
            ShowInfo(QStringLiteral("Your access role does not permit login"));
        } else if (result == QLatin1String("agentDoesNotExist") ||
                   result == QLatin1String("passwordNotAccepted")) {
            ShowInfo(QStringLiteral("The username or password is incorrect."));
        } else if (result == QLatin1String("accountLocked")) {
            ShowInfo(QStringLiteral(
                "Your account has been locked. Please contact your system administrator. [14026]"));
            EndProgram(result);
        } else if (result == QLatin1String("ssoMultipleAgents")) {
            // TakeList hands the list over to this method, which therefore frees it on both the
            // normal and the exception path.
            TRQObjectList *areas = reply->TakeList();
            // The dialog works on a copy, so a cancelled choice leaves FOrgArea untouched.
            QString orgArea = FOrgArea;
            bool chosen = false;
            try {
                chosen = areas && FEnv.UI && FEnv.UI->ChooseArea(orgArea, *areas);
            } catch (...) {
                TRQObjectList::FreeAll(areas);
                throw;
            }
            TRQObjectList::FreeAll(areas);
            if (chosen) {
                FOrgArea = orgArea;
            }
            // An aborted choice would only send the same request again.
            if (!chosen || FOrgArea.isEmpty()) {
                EndProgram(QStringLiteral("No organisation area chosen"));
            }
            // Sends the request again with the chosen area and the next sign-on code.
            continue;
        }
        return false;
    }
}

// ---- Password ---------------------------------------------------------------------------------------------

void TRQUser::SetPassword(const QString &Password)
{
    // An empty password is kept as an empty array, which GetPassword turns back into an empty
    // string.
    if (Password.isEmpty()) {
        FKeptPassword.clear();
        return;
    }
    // The UTF-8 bytes, read as one large number, are multiplied by the factor. The added "_" is
    // cut off again by GetPassword. Example: "a" becomes the bytes 61 5F, or 24927, before the
    // multiplication.
    FKeptPassword = MulSmall((Password + QLatin1Char('_')).toUtf8(), FPasswordFactor);
}

QString TRQUser::GetPassword() const
{
    if (FKeptPassword.isEmpty()) {
        return QString();
    }
    const QByteArray plain = DivSmall(FKeptPassword, FPasswordFactor);
    // Drops the "_" that SetPassword added.
    return QString::fromUtf8(plain.left(plain.size() - 1));
}

int TRQUser::ChangePassword(const QString &OldPassword, const QString &NewPassword)
{
    // The old password is checked here against the kept one, so with a wrong entry nothing is
    // sent; 6 is the code for that case.
    if (OldPassword != GetPassword()) {
        return 6;
    }
    const QString encrypted = EncryptWithServerKey(NewPassword);
    TAppSrvConn *appSrv = AppServer();
    if (!appSrv) {
        throw ERQException(UserModule, QStringLiteral("ChangePassword"),
                           QStringLiteral("No application server"));
    }
    const int result = appSrv->AgentPasswordChange(FUserIdText, FUserIdText, encrypted, false);
    // The kept copy follows only a change that the server accepted; otherwise the next comparison
    // would use a password that is not in force.
    if (result == 0) {
        SetPassword(NewPassword);
    }
    return result;
}

bool TRQUser::ChangePasswordDialog()
{
    // The dialog gets this object to carry out the change itself; without a UI nothing is changed
    // and false is returned.
    if (!FEnv.UI || !FEnv.UI->ChangePassword(*this)) {
        return false;
    }
    ShowInfo(QStringLiteral("The password has been changed"));
    return true;
}

bool TRQUser::ForcePasswordChange()
{
    if (!FEnv.UI || !FEnv.UI->ForcePasswordChange(QStringLiteral("Your password must be changed."), *this)) {
        return false;
    }
    ShowInfo(QStringLiteral("The password has been changed"));
    return true;
}

// ---- Client parameters and user data --------------------------------------------------------------------

void TRQUser::RefreshConfigSettings(const QString &Application)
{
    LogInfo(UserModule, QStringLiteral("RefreshConfigSettings"),
            QStringLiteral("Calling ParamGetByAppCurrent"));
    // Cleared before the call, so a failed refresh leaves no parameters instead of outdated ones.
    FClientParams.clear();
    TAppSrvConn *appSrv = AppServer();
    if (!appSrv) {
        throw ERQException(UserModule, QStringLiteral("RefreshConfigSettings"),
                           QStringLiteral("No application server"));
    }
    TAppSrvDataSet dataSet(QStringLiteral("ParamGetByAppCurrent"),
                           QStringLiteral("AParamGetByAppCurrentProvider"), appSrv->GetAppServer());
    // The parameter list alternates names and values. FUserIdText has to be set by then, so this
    // runs after the log-in.
    OpenCds(dataSet, TCdsCaller(UserModule), QStringLiteral("RefreshConfigSettings"), QString(),
            {QStringLiteral("@application"), Application, QStringLiteral("@active_user"), FUserIdText});
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
        FClientParams.append(FieldStrDef(dataSet, QStringLiteral("param_name"), QString()) +
                             QLatin1Char('=') +
                             FieldStrDef(dataSet, QStringLiteral("param_value"), QString()));
    }
    dataSet.Close();
}

QString TRQUser::GetConfig(const QString &Name) const
{
    // The "=" belongs to the search text, so "Time" does not match "Timeout=30". Case is ignored,
    // the first match wins, and a value that itself contains "=" comes back whole.
    const QString prefix = Name + QLatin1Char('=');
    for (const QString &entry : FClientParams) {
        if (entry.startsWith(prefix, Qt::CaseInsensitive)) {
            return entry.mid(prefix.size());
        }
    }
    return QString();
}

void TRQUser::GetDataFromDb()
{
    TAppSrvConn *appSrv = AppServer();
    if (!appSrv) {
        throw ERQException(UserModule, QStringLiteral("GetDataFromDb"),
                           QStringLiteral("No application server"));
    }
    // The first argument goes in and the seven references come back; the positions read below must
    // match this order.
    TAppSrvArgs args{FUserIdText,
                     TAppSrvArg::Ref(QString()),
                     TAppSrvArg::Ref(QString()),
                     TAppSrvArg::Ref(QString()),
                     TAppSrvArg::Ref(QString()),
                     TAppSrvArg::Ref(0),
                     TAppSrvArg::Ref(0),
                     TAppSrvArg::Ref(QString())};
    AppSrvCallChecked(appSrv->GetAppServer(), QStringLiteral("AAgentGetByCurrent2"), args, UserModule,
                      QStringLiteral("GetDataFromDb"), QStringLiteral("active_user"));
    FOrgArea = args.at(1).Value.toString();
    FLastName = args.at(2).Value.toString();
    FFirstName = args.at(3).Value.toString();
    FRoleDescription = args.at(4).Value.toString();
    FRoleId = args.at(5).Value.toInt();
    FIsSA = args.at(6).Value.toInt() == 1;
    FEmailAccount = args.at(7).Value.toString();
}

QString TRQUser::GetCompanyName()
{
    // Asked of the registry only while no name is known. A name found by an earlier reply or read
    // stays for the rest of the session.
    if (FCompanyName.isEmpty() && !FConnectionName.isEmpty()) {
        try {
            FCompanyName = FRegistry->GetCompanyName(FConnectionName);
        } catch (const std::exception &) {
            // Unreadable: none known.
        }
    }
    return FCompanyName;
}

// ========================================================================================== TAdminUser

class TAdminUser::TGuiTarget : public QObject
{
public:
    explicit TGuiTarget(TAdminUser &User) : FUser(User) {}
    bool event(QEvent *Event) override
    {
        // Qt delivers events in the thread the target object belongs to, so the messages are
        // handled there and not in the socket thread.
        if (Event->type() == GuiQueueEventType) {
            FUser.HandleMessages();
            return true;
        }
        return QObject::event(Event);
    }

private:
    TAdminUser &FUser;
};

TAdminUser::TAdminUser(const TSessionEnvironment &Env) : TRQUser(Env)
{
    // The registry must exist before Create, which reads the connections from it. The call runs in
    // the constructor, so an override of CreateRegistry in a further derived class is not used.
    FRegistry = CreateRegistry();
    FClientType = QStringLiteral("admin");
}

TAdminUser::~TAdminUser()
{
    // The port goes first: it was built with this object, and Post passes incoming items to
    // FGuiHandler, which is freed further down.
    if (FPort) {
        FPort->Stop();
        FPort.reset();
    }
    // Done here as well as in the base destructor, so the organisation model no longer finds this
    // session while its connections are being taken down.
    if (&ModelSession() == static_cast<TModelSession *>(this)) {
        SetModelSession(nullptr);
    }
    // The cache was built on the REST connection, so it goes before it.
    FUserSettings.reset();
    // The global pointers are taken back before the objects behind them are freed, and only if
    // they still refer to this session's own.
    if (VQConnection() == FRest.get()) {
        SetVQConnection(nullptr);
    }
    FRest.reset();
    if (FAppSrv) {
        if (AppSrvConn() == FAppSrv.get()) {
            SetAppSrvConn(nullptr);
        }
        FAppSrv->Disconnect();
        FAppSrv.reset();
    }
    // The handler was made with a pointer to the target, so it is freed before it.
    FGuiHandler.reset();
    FGuiTarget.reset();
    if (GCurrentUser == this) {
        GCurrentUser = nullptr;
    }
}

std::unique_ptr<TRQRegistry> TAdminUser::CreateRegistry()
{
    return std::make_unique<TRQRegistry>();
}

void TAdminUser::AccessibleAreasChanged()
{
}

void TAdminUser::Create()
{
    // 1. The GUI handler and the socket thread.
    FGuiTarget = std::make_unique<TGuiTarget>(*this);
    FGuiHandler = std::make_unique<TRQMsgHandlerGUI>(FGuiTarget.get());
    // Port and handler must both stand before ConnectServer, whose requests go through SendSync
    // and are refused without them.
    FPort = std::make_unique<TAdminPort>(this);
    FPort->SetLogSensitiveSource([this] { return FRegistry->LogSensitive(); });
    FPort->start();
    // The default is set before connecting, because the connect reply may replace it; StartPing
    // below uses whichever is left.
    FPingInterval = FEnv.DefaultPingInterval;
    FRestBaseAddress.clear();

    // 2. The central server.
    int appSrvPort = 0;
    ConnectServer(appSrvPort);

    // 4. The application server.
    ConnectToAppSrv(FServerHost, appSrvPort);
    FAppSrv->StartPing(FPingInterval);

    // 5. - 8.
    LoginLoop();
    // From here on the steps need a finished log-in: the parameters and log headers use the user
    // id, and the REST connection uses the address, session key and time stamp it brought.
    RefreshConfigSettings(QStringLiteral("admin"));
    WriteLogHeaders();
    try {
        CreateVQConnection();
    } catch (const ERQException &e) {
        ShowInfo(e.Message());
        throw;
    }

    // 9. Password.
    if (FPasswordChangeForced) {
        // A demanded change cannot be declined; refusing it ends the start.
        if (!ForcePasswordChange()) {
            throw ERQException(AdminModule, QStringLiteral("Create"), QStringLiteral("Password not changed"));
        }
        FPasswordChangeForced = false;
    } else if (FPwdValidDays > 0) {
        // Only a hint: the start goes on whether the user says no or breaks off the dialog. With 0
        // days or fewer no question is asked.
        if (FEnv.UI && FEnv.UI->AskYesNo(
                           QStringLiteral("Your password expires in %1 days. Do you want to change it now?")
                               .arg(FPwdValidDays))) {
            ChangePasswordDialog();
        }
    }

    // 10. Roles and the second database.
    LoadRoles();
    CheckXKQConfigured();
    // The organisation model asks this session from now on.
    SetModelSession(this);
}

void TAdminUser::ConnectServer(int &AppSrvPort)
{
    // Set before there is a connection, because SendSync refuses requests while it is false and
    // the endpoints could not even be tried. The result of OpenServerConnection then replaces it.
    FConnected = true;
    if (!CheckConnection()) {
        FConnected = false;
        throw ERQException(AdminModule, QStringLiteral("ConnectServer"), QStringLiteral("No connection"));
    }
    FConnected = OpenServerConnection();
    if (FConnected) {
        if (!ConnectClient(AppSrvPort)) {
            throw ERQException(AdminModule, QStringLiteral("ConnectServer"),
                               QStringLiteral("Server not connected"));
        }
        return;
    }
    QStringList endPoints;
    try {
        endPoints = FRegistry->GetConnectionEndPoints(FConnectionName);
    } catch (const ERQException &) {
    }
    // Without a central server the first configured endpoint and a fixed port are used for the
    // application server. value(0) gives an empty host when the list is empty. FConnected stays
    // false, so LoginLoop stops the start later.
    FServerHost = endPoints.value(0);
    AppSrvPort = 211;
}

void TAdminUser::ConnectToAppSrv(const QString &Host, int Port)
{
    FAppSrv = std::make_unique<TAppSrvConn>();
    // The connection is made known to the process and to the rights part of this session before it
    // is opened; the destructor takes the process-wide pointer back.
    SetAppSrvConn(FAppSrv.get());
    SetAppSrvConnection(FAppSrv.get());
    // Has to be set before connecting; whether it is wanted came with the init reply.
    if (FEncryptedTCPAgent) {
        FAppSrv->SetInterceptGUID(EncryptedInterceptGuid);
    }
    // FGuiTarget is the context object, so Qt runs the lambda in that object's thread and drops
    // the link when the target is destroyed.
    QObject::connect(FAppSrv.get(), &TAppSrvConn::ConnectionLost, FGuiTarget.get(), [this] {
        if (FEnv.ConnectionLost) {
            FEnv.ConnectionLost();
        }
    });
    try {
        // An ERQException is passed on as it is after a short message; other exceptions are
        // wrapped with host and port, so the callers of Create get one family of errors.
        FAppSrv->ConnectToAppSrv(Host, quint16(Port), FVersion);
    } catch (const ERQException &) {
        ShowInfo(QStringLiteral("Connection to Quor Application Server failed."));
        throw;
    } catch (const std::exception &e) {
        ShowInfo(
            QStringLiteral(
                "Could not connect to Application Server \"%1\" at port \"%2\". %3 is terminated. [14017]")
                .arg(Host, QString::number(Port), FProductName));
        throw ERQException(AdminModule, QStringLiteral("ConnectToAppSrv"),
                           QStringLiteral("Connect to application server failed at ") + Host +
                               QLatin1Char(':') + QString::number(Port) + QStringLiteral("\r\nException: ") +
                               QString::fromUtf8(e.what()));
    }
}

void TAdminUser::WriteLogHeaders()
{
    // Waits for the log-in, since the headers carry the user id; the log file is set up after its
    // headers are in place.
    MasterLogger().SetAgent(FUserIdText);
    if (TRQLogger *log = MyLog()) {
        log->SetHeader(QStringLiteral("Admin"), FUserIdText);
        log->SetHeader(QStringLiteral("Product"), FProductName);
        log->SetHeader(QStringLiteral("Version"), FVersion);
        log->InitLogToFile(FRegistry->LogLevel(), FRegistry->NoOfLogFiles(), FRegistry->LogSize(),
                           FRegistry->LogFilePath());
    }
}

void TAdminUser::CreateVQConnection()
{
    // Takes the session key from the port and the rest from the connect and register replies, so
    // it cannot be built before the log-in.
    FRest = std::make_unique<TVQConnection>(
        FRestBaseAddress, FRegistry->GetBypassProxy(FConnectionName), GetEncryptionKey(), FTimeStamp,
        FUserIdText, QStringLiteral("quorAdmin"), GetCompanyName(), ReadVQClientSettings(FConnectionName));
    FRest->AdminLogQueue().SetWorkPlaceId(FWorkPlaceId);
    SetVQConnection(FRest.get());
    // Holds a plain pointer to FRest, so it must not outlive it.
    FUserSettings = std::make_unique<TUserSettingsCache>(FRest.get());
}

int TAdminUser::ChangePassword(const QString &OldPassword, const QString &NewPassword)
{
    if (OldPassword != GetPassword()) {
        return 6;
    }
    if (!FRest) {
        throw ERQException(AdminModule, QStringLiteral("ChangePassword"),
                           QStringLiteral("No REST connection"));
    }
    // Same order as in the base class, but over the REST connection: compare, encrypt, send, and
    // keep the new password only when the result is 0.
    const QString encrypted = EncryptWithServerKey(NewPassword);
    const int result = FRest->AgentPasswordChange(FUserIdText, NewPassword, 0, encrypted);
    if (result == 0) {
        SetPassword(NewPassword);
    }
    return result;
}

bool TAdminUser::AgentFlag()
{
    // The role id doubles as the sign that the user data has been read. The first call fetches it,
    // and later ones use the stored flag once the id is above 0.
    if (FRoleId <= 0) {
        GetDataFromDb();
    }
    return FIsSA;
}

void TAdminUser::Send(std::unique_ptr<TRQMessage> Msg)
{
    // The message is dropped and freed with its pointer; the caller learns of it only through the
    // log.
    if (!FConnected || !FPort) {
        LogError(AdminModule, QStringLiteral("Send"), QStringLiteral("Cannot send while not connected"));
        return;
    }
    FPort->Post(std::move(Msg));
}

std::unique_ptr<TRQMessage> TAdminUser::SendSync(std::unique_ptr<TSyncMsg> Msg)
{
    // The reply is cancelled because none will come. An empty message is returned instead of null,
    // so the callers' type checks fail in the ordinary way and the log can still name its class.
    if (!FConnected || !FPort || !FGuiHandler) {
        LogError(AdminModule, QStringLiteral("SendSync"), QStringLiteral("Cannot send while not connected"));
        Msg->CancelReply();
        return std::make_unique<TAsyncMsg>();
    }
    return FGuiHandler->SendSync(std::move(Msg), FPort.get(), SendSyncWaitMs);
}

void TAdminUser::SetEncryptionKey(const QByteArray &Key)
{
    // The key is held by the port alone; without a port it is dropped, and GetEncryptionKey then
    // returns an empty one.
    if (FPort) {
        FPort->SetEncryptionKey(Key);
    }
}

QByteArray TAdminUser::GetEncryptionKey() const
{
    return FPort ? FPort->GetEncryptionKey() : QByteArray();
}

void TAdminUser::Post(std::unique_ptr<TRQMessage> Item)
{
    if (FGuiHandler) {
        FGuiHandler->Post(std::move(Item));
    }
}

void TAdminUser::HandleMessages()
{
    // Counts the nesting, since a handler that shows a dialog may let further events in. TDone
    // lowers the count again even when a handler throws.
    ++FHandlingMessages;
    struct TDone
    {
        int &Depth;
        ~TDone() { --Depth; }
    } done{FHandlingMessages};
    // The handler is tested on each turn and not only once, as handling a message can change the
    // session's state.
    while (FGuiHandler && FGuiHandler->HasMessages()) {
        HandleOneMsg(FGuiHandler->GetMessage());
    }
}

void TAdminUser::HandleOneMsg(std::unique_ptr<TRQMessage> Msg)
{
    const QString function = QStringLiteral("HandleOneMsg");
    // A null message is logged as a timeout and otherwise ignored.
    if (!Msg) {
        LogInfo(AdminModule, function, QStringLiteral("Message timeout"));
        return;
    }
    if (auto *unregister = dynamic_cast<MUnregisterClient *>(Msg.get())) {
        // The application server is dropped and FConnected cleared before any message is shown, so
        // nothing more is sent while the user reads it. UnregisterClient then has nothing left to
        // do.
        if (FAppSrv) {
            FAppSrv->Disconnect();
        }
        FConnected = false;
        // Only a forced log-out is explained to the user; for other reasons the program ends
        // without a text.
        if (unregister->Reason() == QLatin1String("forceUnregister")) {
            const QString text = QStringLiteral(
                "You have been logged out by your system administrator.\r\nThis event should have been "
                "preceded by "
                "instructions and may be due to planned work on the system.\r\nIf this is an unexpected "
                "recurrent "
                "problem please contact your system administrator and report error code [14009]");
            LogInfo(AdminModule, function, text);
            ShowInfo(text);
        }
        if (FEnv.Terminate) {
            FEnv.Terminate();
        }
        return;
    }
    if (auto *broken = dynamic_cast<TConnectionBrokenMsg *>(Msg.get())) {
        // The program is not ended here: the environment is told through ConnectionLost and
        // decides what follows.
        if (FAppSrv) {
            FAppSrv->Disconnect();
        }
        FConnected = false;
        if (FEnv.ConnectionLost) {
            FEnv.ConnectionLost();
        }
        LogError(AdminModule, function, QStringLiteral("Connection broken"),
                 {broken->Text(), QString::number(broken->Code())});
        return;
    }
    LogError(AdminModule, function, QStringLiteral("Unknown message"), {Msg->ClassName()});
}

void TAdminUser::UnregisterClient()
{
    // Only a registration is ended: a start that failed before registerClient has none.
    if (!FConnected || !FRegistered) {
        return;
    }
    // Sent while FConnected is still true, because SendSync would refuse it otherwise.
    std::unique_ptr<TRQMessage> answer = SendSync(std::make_unique<MUnregisterAndTerminate>());
    const bool ok = dynamic_cast<MUnregisterAndTerminateReply *>(answer.get()) != nullptr;
    LogInfo(AdminModule, QStringLiteral("UnregisterClient"),
            ok ? QStringLiteral("Succeeded") : QStringLiteral("Failed"));
    // Cleared whatever the answer was, so a second call does nothing.
    FConnected = false;
    FRegistered = false;
}
