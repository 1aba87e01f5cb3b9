// The session of the logged-in administrator: connection choice, the socket
// connection to the central server (initRequest, connectClient), the log-in
// (single sign-on, command line or the log-in dialog) with registerClient on
// the central server and ARegister4 on the application server, the REST
// client, the password handling, and the messages of the socket thread.
//
// TRQUser is the part the client programs share; TAdminUser is Admin's
// session with the socket thread, the application-server connection and the
// REST client. Everything runs on the GUI thread; the socket thread is
// reached only through messages.
//
//     TSessionEnvironment env;
//     env.UI = &loginUi;                      // dialogs and message boxes
//     env.Arguments = app.arguments().mid(1); // the command line
//     env.Terminate = [] { qApp->quit(); };
//     TAdminUser user(env);
//     user.Create();                          // raises on failure
//     ...
//     user.UnregisterClient();                // at exit
#pragma once

#include "cmdline.h"
#include "rights.h"
#include "sso.h"

#include "connection/gui/loginui.h"
#include "connection/rqqueue.h"

#include "base/exceptions.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TRQRegistry;
class TAdminPort;
class TAppSrvConn;
class TVQConnection;
class TRQMsgHandlerGUI;
class TUserSettingsCache;

// The silent abort: the log-in ends without an error message (the user cancelled, or the program was
// asked to terminate after its own message).
class ESessionAbort : public ERQException
{
public:
    using ERQException::ERQException;
};

// What the session needs from the program around it.
struct TSessionEnvironment
{
    // Dialogs and message boxes; required.
    ILoginUI *UI = nullptr;
    // The command line without the program name.
    QStringList Arguments;
    // The single-sign-on client; null: a TLoopbackSingleSignOn is made when it is needed.
    ISingleSignOn *SingleSignOn = nullptr;
    // Asks the application to terminate.
    std::function<void()> Terminate;
    // The connection to the central server is lost (the main window's lost-connection handler).
    std::function<void()> ConnectionLost;
    // A text prompt (title, prompt, value in and out); false on Cancel. Unset: Cancel.
    std::function<bool(const QString &Title, const QString &Prompt, QString &Value)> AskText;
    // Called after each successful registerClient: the session key is in use from then on (test
    // back ends hand it to their REST gateway).
    std::function<void(const QString &TimeStamp, const QByteArray &SessionKey)> Registered;
    // The product name and version sent to the servers.
    QString ProductName = QStringLiteral("Quor Admin");
    QString Version;
    // Ping interval of the application server when the server gives none.
    int DefaultPingInterval = 60;
};

class TRQUser : public TSessionRights, public IPasswordChanger
{
public:
    explicit TRQUser(const TSessionEnvironment &Env);
    ~TRQUser() override;

    // ---- Command line ----
    TCommandLine CommandLine() const { return TCommandLine(FEnv.Arguments); }

    // ---- Connection choice and central-server connect ----
    // True when a connection is chosen (command line, default connection, or the chooser).
    virtual bool CheckConnection();
    // True when an endpoint answered initRequest with "ok".
    bool OpenServerConnection();
    // Success and the application server's port.
    bool ConnectClient(int &AppSrvPort);
    // The initRequest; Status receives its result ("none" without a reply). The endpoint list of the
    // reply (host, port, host, port...).
    QStringList InitRequest(const QString &WorkPlaceId, QString &Status);
    // Replaces the connection's endpoints by the list; an empty list keeps them, and an entry whose
    // port is not 1-65535 is skipped.
    void SetConnectionEndpointsInRegistry(const QStringList &EndPoints);
    void SetWorkPlaceId();

    // ---- Log-in ----
    void LoginLoop();
    bool UseSingleSignOn() const;
    bool Register(const QString &UserName, const QString &Password);
    bool RegisterClient(QString &UserName, const QString &Password);

    // ---- Password ----
    // The kept password (never held in plain text between uses).
    void SetPassword(const QString &Password);
    QString GetPassword() const override;
    int ChangePassword(const QString &OldPassword, const QString &NewPassword) override;
    bool IsPasswordChangeForced() const override { return FPasswordChangeForced; }
    int GetPwdValidDays() const { return FPwdValidDays; }
    bool ChangePasswordDialog();
    bool ForcePasswordChange();

    // ---- Client parameters and user data ----
    void RefreshConfigSettings(const QString &Application);
    QString GetConfig(const QString &Name) const;
    QString ClientParameter(const QString &Name) const override { return GetConfig(Name); }
    void GetDataFromDb();
    QString GetCompanyName();

    // ---- Requests to the socket thread ----
    std::unique_ptr<TRQMessage> SendSync(std::unique_ptr<TSyncMsg> Msg) override = 0;
    virtual void SetEncryptionKey(const QByteArray &Key) = 0;
    virtual QByteArray GetEncryptionKey() const = 0;

    // ---- State ----
    TRQRegistry &Registry() const { return *FRegistry; }
    QString ConnectionName() const { return FConnectionName; }
    bool DefaultConnectionUsed() const { return FDefaultConnection; }
    QString ServerHost() const { return FServerHost; }
    int ServerPort() const { return FServerPort; }
    QString WorkPlaceId() const override { return FWorkPlaceId; }
    QString UserIdText() const { return FUserIdText; }
    QString LoginString() const { return FLoginStr; }
    QString TimeStamp() const { return FTimeStamp; }
    bool HasElevatedAccess() const override { return FElevatedAccess; }
    int PingInterval() const { return FPingInterval; }
    QString RestBaseAddress() const { return FRestBaseAddress; }
    QString OrgArea() const { return FOrgArea; }
    QString ClientType() const { return FClientType; }
    QString FirstName() const { return FFirstName; }
    QString LastName() const { return FLastName; }
    QString OnlineHelpBaseUrl() const { return FOnlineHelpBaseUrl; }
    bool SsoEnabled() const { return FSsoEnabled; }
    bool SsoEnforced() const { return FSsoEnforced; }
    bool EncryptedTCPAgent() const { return FEncryptedTCPAgent; }
    // Whether the central server is connected.
    bool Connected() const { return FConnected; }
    bool Registered() const { return FRegistered; }
    int RoleId() const { return FRoleId; }
    bool IsSystemAdministrator() const { return FIsSA; }
    QString RoleDescription() const { return FRoleDescription; }
    QString EmailAccount() const { return FEmailAccount; }
    // The kept password's inner form (for checks that it is not plain text).
    QByteArray KeptPasswordBytes() const { return FKeptPassword; }

    // Failure ranks of OpenServerConnection and their messages.
    static int InitStatusRank(const QString &Status);
    static QString InitFailureText(int Rank);

protected:
    // The settings store the session owns.
    virtual std::unique_ptr<TRQRegistry> CreateRegistry() = 0;
    // The application server's connection, or null.
    virtual TAppSrvConn *AppServer() const = 0;
    // Ends the program after a message: asks the application to terminate and abandons the operation.
    [[noreturn]] void EndProgram(const QString &Reason);
    void ShowInfo(const QString &Text);
    // The next single-sign-on code (removed from the list); empty when none is left.
    QString NextSsoCode();
    bool LoadOpenIdDll();
    bool GetOpenIdData();

    TSessionEnvironment FEnv;
    std::unique_ptr<TRQRegistry> FRegistry;
    QString FConnectionName;
    bool FDefaultConnection = true;
    bool FConnected = false;
    // A registerClient succeeded: the central server holds a registration to end (unregisterClient).
    bool FRegistered = false;
    QString FServerHost;
    int FServerPort = 0;
    QString FWorkPlaceId;
    QString FClientType = QStringLiteral("unknown");
    QString FProductName;
    QString FVersion;
    QString FSystemText;
    QString FCompanyName;

    // initRequest
    bool FEncryptedTCPAgent = false;
    bool FSsoEnabled = false;
    bool FSsoEnforced = false;
    QString FSsoAdfsEndpoint;
    QString FSsoCodeChallenge;
    int FSsoLoopbackPort = 0;
    int FSsoLoopbackPortSpan = 0;
    int FSsoLoginTimeout = 0;
    QString FOnlineHelpBaseUrl;

    // connectClient
    QString FTimeStamp;
    bool FElevatedAccess = false;
    int FPingInterval = 60;

    // registerClient
    QString FUserIdText;
    QString FLoginStr;
    QString FOrgArea;
    QString FRestBaseAddress;
    int FPwdValidDays = 0;
    bool FPasswordChangeForced = false;
    bool FSsoUsed = false;
    QStringList FSsoCodes;
    QString FSsoLandingPage;
    std::unique_ptr<ISingleSignOn> FOwnSso;
    ISingleSignOn *FSso = nullptr;

    // GetDataFromDb
    QString FFirstName;
    QString FLastName;
    QString FRoleDescription;
    int FRoleId = 0;
    bool FIsSA = false;
    QString FEmailAccount;

    QStringList FClientParams;

private:
    QByteArray FKeptPassword;
    quint64 FPasswordFactor = 0;
};

class TAdminUser : public TRQUser, public IRQMsgHandler
{
public:
    explicit TAdminUser(const TSessionEnvironment &Env);
    ~TAdminUser() override;

    // The whole start-up and log-in sequence; raises on failure (ESessionAbort when it ends silently).
    void Create();

    // To the socket thread; dropped (logged) while not connected.
    void Send(std::unique_ptr<TRQMessage> Msg);
    std::unique_ptr<TRQMessage> SendSync(std::unique_ptr<TSyncMsg> Msg) override;
    void SetEncryptionKey(const QByteArray &Key) override;
    QByteArray GetEncryptionKey() const override;

    // IRQMsgHandler: into the GUI handler's queue.
    void Post(std::unique_ptr<TRQMessage> Item) override;
    // Handles every message waiting in the GUI queue.
    void HandleMessages();
    // Whether a message is being handled (its box may be open): the session must outlive it.
    bool HandlingMessages() const { return FHandlingMessages > 0; }
    // At exit: unregisterClient through the socket thread.
    void UnregisterClient();

    void ConnectToAppSrv(const QString &Host, int Port);
    void WriteLogHeaders();
    void CreateVQConnection();
    int ChangePassword(const QString &OldPassword, const QString &NewPassword) override;
    bool AgentFlag();
    bool SecondDatabaseConfigured() const { return XKQConfigured(); }

    TAdminPort *Port() const { return FPort.get(); }
    TAppSrvConn *AppServer() const override { return FAppSrv.get(); }
    TVQConnection *Rest() const { return FRest.get(); }
    // The per-user settings cache (after log-in).
    TUserSettingsCache *UserSettings() const { return FUserSettings.get(); }
    TRQMsgHandlerGUI *GuiHandler() const { return FGuiHandler.get(); }

    // The longest wait for a reply of the socket thread.
    static constexpr int SendSyncWaitMs = 10000;

protected:
    std::unique_ptr<TRQRegistry> CreateRegistry() override;
    void AccessibleAreasChanged() override;

private:
    class TGuiTarget;
    void ConnectServer(int &AppSrvPort);
    void HandleOneMsg(std::unique_ptr<TRQMessage> Msg);

    std::unique_ptr<TGuiTarget> FGuiTarget;
    std::unique_ptr<TRQMsgHandlerGUI> FGuiHandler;
    std::unique_ptr<TAdminPort> FPort;
    std::unique_ptr<TAppSrvConn> FAppSrv;
    std::unique_ptr<TVQConnection> FRest;
    std::unique_ptr<TUserSettingsCache> FUserSettings;
    int FHandlingMessages = 0;
};

// The process's session (null until the main window creates it). The caller keeps ownership.
TAdminUser *CurrentUser();
void SetCurrentUser(TAdminUser *User);
