// The session's connection to the application server: the administration
// module with its connect and register steps and its ping, the service-node
// module opened on demand and closed after 10 s without use, the nested
// transactions with the administration-log queue, and the phonebook calls.
#pragma once

#include "appsrvdm.h"
#include "appsrvtimer.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

class TAdminLogQueue;
class TRQObject;

// Hooks of the GUI: a message box with an OK button, and the end of the program.
using TAppSrvMessageBox = std::function<void(const QString &message)>;
using TAppSrvTerminate = std::function<void()>;
void SetAppSrvMessageBox(TAppSrvMessageBox box);
void SetAppSrvTerminate(TAppSrvTerminate terminate);

// The convention of late-bound calls: the method's integer result; a non-zero result raises
// ERQDatabaseException with that code, the method name and procName; an exception of the call itself
// is turned into ERQDatabaseException from it. paramText describes the call for the log and message.
int AppSrvCallChecked(IAppSrvRoad &road, const QString &method, TAppSrvArgs &args, const QString &module,
                      const QString &procName, const QString &paramText = QString(),
                      TRQObject *obj = nullptr);

// The attributes of a phonebook entry, in the order the server takes them.
struct TPhonebookEntryAttrs
{
    QString cn, sn, givenName, telephoneNumber, mobile, homePhone, exchange, facsimilePhoneNumber, mail,
        notes, pager, title, street, postOfficeBox, postalCode, postalAddress;
    QByteArray jpegPhoto;
    QString uid, o, ou, c;
};

class TAppSrvConn : public QObject
{
    Q_OBJECT
public:
    static constexpr int ServiceNodeIdleMs = 10000;

    // Null roads give the TCP transport; null timers the event loop's.
    explicit TAppSrvConn(std::unique_ptr<IAppSrvRoad> adminRoad = {},
                         std::unique_ptr<IAppSrvRoad> snRoad = {},
                         std::shared_ptr<IAppSrvTimerSource> timers = {}, QObject *parent = nullptr);
    ~TAppSrvConn() override;

    // Connects and calls AConnect2; raises ESocketError when the server cannot be reached and
    // ERQException when it refuses.
    void ConnectToAppSrv(const QString &host, quint16 port, const QString &version);
    // ARegister4 with md5(password + nonce); true for "ok" and "passwordExpired" (which sets
    // passwordChangeForced).
    bool RegisterSession(const QString &userName, const QString &password, bool &passwordChangeForced,
                         bool socketConnected, const QString &orgArea, const QString &ssoLandingPage,
                         const QString &ssoCode, const QString &companyName);
    QString Nonce() const { return FNonce; }

    // Seconds; 0 or less disables the ping.
    void StartPing(int seconds);
    bool PingActive() const;
    // One ping of both modules (what each tick does).
    void PingNow();

    bool IsConnected() const;
    IAppSrvRoad &GetAppServer() const { return FAdminDM->Road(); }
    // The service-node module, connected on demand; closed after ServiceNodeIdleMs without use.
    TSN_DM &GetXKQDataModule();
    IAppSrvRoad &GetXKQAppServer() { return GetXKQDataModule().Road(); }
    bool IsXKQSQLServer();
    // The kind of the service-node database: 0 unknown, 1 not SQL server, 2 SQL server.
    int XKQDatabaseKind() const { return FSNKind; }

    int AgentPasswordChange(const QString &activeUser, const QString &userName,
                            const QString &encryptedPassword, bool force);

    bool InTransaction() const { return FTransactionLevel > 0; }
    int TransactionLevel() const { return FTransactionLevel; }
    void BeginTransaction();
    void CommitTransaction();
    void RollbackTransaction();
    // The administration-log queue the transactions drive; null: the session client's, when there is one.
    void SetAdminLogQueue(TAdminLogQueue *queue) { FAdminLog = queue; }

    void Disconnect();
    void SetInterceptGUID(const QString &guid);

    TAdminDM &AdminDM() const { return *FAdminDM; }
    TSN_DM &SNDM() const { return *FSNDM; }

    // Phonebook calls; a scope travels as its wire text ("system", "orgArea", "user").
    void PhonebookAdd(const QString &activeUser, const QString &orgArea, const QString &guiDescription,
                      const QString &scope, int &phonebookId, int &rootFolderId);
    void PhonebookCopy(const QString &activeUser, int phonebookId, const QString &guiDescription,
                       const QString &scope, int &newPhonebookId, int &rootFolderId);
    void PhonebookDel(const QString &activeUser, int phonebookId);
    void PhonebookChange(const QString &activeUser, int phonebookId, int analyzePhoneNumber);
    TAppSrvDataSet &PhonebookGetByScope(const QString &activeUser, const QString &scope, const QString &orgArea);
    TAppSrvDataSet &PhonebookGetFolderContent(const QString &activeUser, int folderId);
    TAppSrvDataSet &PhonebookSearchEntries(const QString &activeUser, int phonebookId, const QString &search);
    TAppSrvDataSet &PhonebookGetEntry(const QString &activeUser, int entryId);
    int PhonebookAddFolder(const QString &activeUser, int parentFolderId, const QString &guiDescription);
    void PhonebookChangeFolder(const QString &activeUser, int folderId, const QString &guiDescription);
    void PhonebookDelFolder(const QString &activeUser, int folderId);
    int PhonebookCopyFolder(const QString &activeUser, int sourceId, int targetId,
                            const QString &guiDescription);
    void PhonebookMoveFolder(const QString &activeUser, int folderId, int destFolderId);
    int PhonebookAddEntry(const QString &activeUser, int folderId, const TPhonebookEntryAttrs &entry);
    void PhonebookChangeEntry(const QString &activeUser, int entryId, const TPhonebookEntryAttrs &entry);
    void PhonebookDelEntry(const QString &activeUser, int entryId);
    int PhonebookCopyEntry(const QString &activeUser, int sourceId, int targetId);
    void PhonebookMoveEntry(const QString &activeUser, int entryId, int folderId);

    // A folder or search read asks for this many rows, so that more than 200 can be told.
    static constexpr int PhonebookMaxRows = 201;

signals:
    // The administration connection is lost (a failed ping of either module, or the connection broke).
    // Posted through the event loop, once per connection object.
    void ConnectionLost();

private:
    void ReportLost();
    void OnIdle();
    TAdminLogQueue *LogQueue() const;
    int Call(const QString &method, TAppSrvArgs &args, const QString &procName, const QString &paramText);

    std::unique_ptr<TAdminDM> FAdminDM;
    std::unique_ptr<TSN_DM> FSNDM;
    std::shared_ptr<IAppSrvTimerSource> FTimers;
    std::unique_ptr<IAppSrvTimer> FIdleTimer;
    QString FNonce;
    int FTransactionLevel = 0;
    std::unique_ptr<IAppSrvTimer> FPingTimer;
    TAdminLogQueue *FAdminLog = nullptr;
    int FSNKind = 0;
    bool FLostReported = false;
};

// The process's one connection (null until the session creates it). The caller keeps ownership.
TAppSrvConn *AppSrvConn();
void SetAppSrvConn(TAppSrvConn *conn);
