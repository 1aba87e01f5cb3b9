/*
 * Runs the client's session with the application server over two data modules: the admin module
 * carries login, transactions and phonebook calls, the service node module is opened on demand and
 * closed when idle. ConnectToAppSrv has to come before RegisterSession, because it fetches the
 * nonce that goes into the password digest. Calls pass a positional argument list to a road, and
 * results come back in the Ref slots of that same list. Checked calls turn exceptions and nonzero
 * results into ERQDatabaseException. Transactions are counted here and mirrored in the
 * administration log queue, so that log entries share the fate of the changes they describe.
 */
#include "appsrvconn.h"

#include "adminlog.h"
#include "rsamd5.h"
#include "vqconnection.h"

#include "base/exceptions.h"
#include "base/logger.h"
#include "base/provider.h"

#include <QMetaObject>

namespace {

const QString AppSrvConnModule = QStringLiteral("TAppSrvConn");

// A static inside a function is built on first use, so the hook can be set or read during static
// initialization of another source file.
TAppSrvMessageBox &MessageBox()
{
    static TAppSrvMessageBox box;
    return box;
}

TAppSrvTerminate &Terminate()
{
    static TAppSrvTerminate terminate;
    return terminate;
}

// Without an installed box the text is dropped silently, so callers must not rely on the user
// having seen it.
void ShowMessage(const QString &text)
{
    if (MessageBox())
        MessageBox()(text);
}

// Returns a reference to the pointer, so that the getter, the setter and the destructor of
// TAppSrvConn work on the same variable. The pointer does not own the connection.
TAppSrvConn *&TheConnection()
{
    static TAppSrvConn *conn = nullptr;
    return conn;
}

// Text for error reports only, for example "CN=Smith, SN=...". It covers 15 fields; postal
// address, photo, uid, o, ou and c are left out.
QString EntryParamText(const TPhonebookEntryAttrs &e)
{
    // Names and values are paired by index and the loop runs over the names, so both lists must
    // keep the same length and order.
    const QStringList names{QStringLiteral("CN"),     QStringLiteral("SN"),    QStringLiteral("GivenName"),
                            QStringLiteral("Phone"),  QStringLiteral("Cell"),  QStringLiteral("Home"),
                            QStringLiteral("Switch"), QStringLiteral("Fax"),   QStringLiteral("e-mail"),
                            QStringLiteral("Notes"),  QStringLiteral("Pager"), QStringLiteral("Title"),
                            QStringLiteral("Street"), QStringLiteral("Box"),   QStringLiteral("PostalCode")};
    const QStringList values{e.cn,        e.sn,
                             e.givenName, e.telephoneNumber,
                             e.mobile,    e.homePhone,
                             e.exchange,  e.facsimilePhoneNumber,
                             e.mail,      e.notes,
                             e.pager,     e.title,
                             e.street,    e.postOfficeBox,
                             e.postalCode};
    QStringList parts;
    for (qsizetype i = 0; i < names.size(); ++i)
        parts << QStringLiteral("%1=%2").arg(names[i], values[i]);
    return parts.join(QStringLiteral(", "));
}

// Unlike EntryParamText this gives bare values for all 21 fields, in the order of AppendEntry. The
// word "Image" stands in for the photo bytes. Values are not quoted, so a comma inside a field
// looks like a separator.
QString EntryChangeText(const TPhonebookEntryAttrs &e)
{
    return QStringList{e.cn,
                       e.sn,
                       e.givenName,
                       e.telephoneNumber,
                       e.mobile,
                       e.homePhone,
                       e.exchange,
                       e.facsimilePhoneNumber,
                       e.mail,
                       e.notes,
                       e.pager,
                       e.title,
                       e.street,
                       e.postOfficeBox,
                       e.postalCode,
                       e.postalAddress,
                       QStringLiteral("Image"),
                       e.uid,
                       e.o,
                       e.ou,
                       e.c}
        .join(u',');
}

// Appends 21 positional arguments: 16 texts, the photo, then 4 texts. The server methods take them
// by position, so the order here is part of the call and must not change on its own.
void AppendEntry(TAppSrvArgs &args, const TPhonebookEntryAttrs &e)
{
    for (const QString *s : {&e.cn, &e.sn, &e.givenName, &e.telephoneNumber, &e.mobile, &e.homePhone,
                             &e.exchange, &e.facsimilePhoneNumber, &e.mail, &e.notes, &e.pager, &e.title,
                             &e.street, &e.postOfficeBox, &e.postalCode, &e.postalAddress})
        args << TAppSrvArg(*s);
    // The photo is passed as it is in the entry and has its fixed place between postalAddress and
    // uid, which is why the texts are split into two loops.
    args << TAppSrvArg(e.jpegPhoto);
    for (const QString *s : {&e.uid, &e.o, &e.ou, &e.c})
        args << TAppSrvArg(*s);
}

} // namespace

void SetAppSrvMessageBox(TAppSrvMessageBox box)
{
    MessageBox() = std::move(box);
}

void SetAppSrvTerminate(TAppSrvTerminate terminate)
{
    Terminate() = std::move(terminate);
}

TAppSrvConn *AppSrvConn()
{
    return TheConnection();
}

// Ownership stays with the caller. A connection that is destroyed while registered here clears the
// pointer itself.
void SetAppSrvConn(TAppSrvConn *conn)
{
    TheConnection() = conn;
}

// Gives a call one failure path: an exception from the road and a nonzero result both end as
// ERQDatabaseException with the module, procedure, method and parameter text. When it returns, the
// result is therefore 0 and the Ref slots of args can be read.
int AppSrvCallChecked(IAppSrvRoad &road, const QString &method, TAppSrvArgs &args, const QString &module,
                      const QString &procName, const QString &paramText, TRQObject *obj)
{
    int result = 0;
    try {
        result = road.Invoke(method, args);
    } catch (const std::exception &e) {
        // Any std::exception is converted, so callers of checked calls do not see the road's own
        // exception types.
        throw ERQDatabaseException::CreateFromException(e, module, procName, method, paramText, obj);
    }
    if (result != 0)
        throw ERQDatabaseException::CreateByCode(result, module, procName, method, paramText, obj);
    return result;
}

// Without a timer source the Qt timers are used. No connection is opened here; that is the work of
// ConnectToAppSrv and, for the service node, GetXKQDataModule.
TAppSrvConn::TAppSrvConn(std::unique_ptr<IAppSrvRoad> adminRoad, std::unique_ptr<IAppSrvRoad> snRoad,
                         std::shared_ptr<IAppSrvTimerSource> timers, QObject *parent)
    : QObject(parent), FAdminDM(std::make_unique<TAdminDM>(std::move(adminRoad))),
      FSNDM(std::make_unique<TSN_DM>(std::move(snRoad))),
      FTimers(timers ? std::move(timers) : std::make_shared<TQtTimerSource>())
{
    // A loss can show up as a dropped admin road or as a failed ping of either module. All three
    // lead to ReportLost, which lets only the first one through.
    FAdminDM->Road().SetDropHandler([this] { ReportLost(); });
    connect(FAdminDM.get(), &TAppSrvDataModule::PingFailed, this, &TAppSrvConn::ReportLost);
    connect(FSNDM.get(), &TAppSrvDataModule::PingFailed, this, &TAppSrvConn::ReportLost);
}

TAppSrvConn::~TAppSrvConn()
{
    // Only the registered connection clears the pointer; destroying another instance leaves the
    // registered one in place.
    if (TheConnection() == this)
        TheConnection() = nullptr;
    // The timer callbacks and the drop handler capture this, so they are removed before the
    // members they use are destroyed.
    FPingTimer.reset();
    FIdleTimer.reset();
    FAdminDM->Road().SetDropHandler({});
}

// Several sources can report the same loss, and the flag keeps it to one log entry and one signal.
// The ping timer stops, since more pings would only fail again.
void TAppSrvConn::ReportLost()
{
    if (FLostReported)
        return;
    FLostReported = true;
    LogError(AppSrvConnModule, QStringLiteral("ReportLost"),
             QStringLiteral("Connection to the Quor Application Server lost"));
    if (FPingTimer)
        FPingTimer->Stop();
    // The signal is queued because this can run in the middle of a road call or a ping. The
    // receivers run later from the event loop, after that call has unwound, and the queued call is
    // discarded if this object is destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { emit ConnectionLost(); }, Qt::QueuedConnection);
}

// Connects the admin module and announces the client version. AConnect2 fills slot 1 with the
// nonce and slot 2 with the result text; anything but "ok" disconnects both modules and raises
// with host, port and result.
void TAppSrvConn::ConnectToAppSrv(const QString &host, quint16 port, const QString &version)
{
    FAdminDM->Connect(host, port);
    TAppSrvArgs args{TAppSrvArg(version), TAppSrvArg::Ref(QString()),
                     TAppSrvArg::Ref(QStringLiteral("unknown"))};
    // Stays "unknown" unless the server fills in a result, so an unanswered slot counts as a
    // failure.
    QString result = QStringLiteral("unknown");
    try {
        FAdminDM->Road().Invoke(QStringLiteral("AConnect2"), args);
        FNonce = args[1].Value.toString();
        result = args[2].Value.toString();
    } catch (const EAppSrvCallError &e) {
        // The text of a failed call takes the place of the result, so it ends up in the exception
        // raised below.
        result = e.Message();
    }
    if (result != QLatin1String("ok")) {
        FSNDM->Disconnect();
        FAdminDM->Disconnect();
        throw ERQException(AppSrvConnModule, QStringLiteral("ConnectToAppSrv"),
                           QStringLiteral("Connect to application server failed at ") + host +
                               QLatin1Char(':') + QString::number(port) + QStringLiteral("\r\n") +
                               QStringLiteral("Connect Result: ") + result);
    }
}

// Logs the user in and sorts the result text. "ok" and "passwordExpired" return true, a wrong
// password or unknown agent can return false, and everything else raises. passwordChangeForced is
// only ever set to true here, so the caller must initialize it to false.
bool TAppSrvConn::RegisterSession(const QString &userName, const QString &password,
                                  bool &passwordChangeForced, bool socketConnected, const QString &orgArea,
                                  const QString &ssoLandingPage, const QString &ssoCode,
                                  const QString &companyName)
{
    // The digest covers the password followed by the nonce of ConnectToAppSrv, so a new connection
    // with a new nonce gives a different digest. Both are converted to Latin-1 first, and the
    // server has to hash the same bytes.
    const QString digest = TMD5::HashText((password + FNonce).toLatin1());
    TAppSrvArgs args{TAppSrvArg(userName),
                     TAppSrvArg(digest),
                     TAppSrvArg(companyName),
                     TAppSrvArg(ssoCode),
                     TAppSrvArg(ssoLandingPage),
                     TAppSrvArg(orgArea),
                     TAppSrvArg::Ref(QStringLiteral("unknown"))};
    FAdminDM->Road().Invoke(QStringLiteral("ARegister4"), args);
    const QString result = args[6].Value.toString();
    if (result == QLatin1String("ok"))
        return true;
    // An expired password still registers the session; the caller has to make the user change it.
    if (result == QLatin1String("passwordExpired")) {
        passwordChangeForced = true;
        return true;
    }
    // The digest and the SSO code are replaced by stars in the log line.
    const QString stars = QStringLiteral("*******");
    LogDebug(AppSrvConnModule, QStringLiteral("RegisterSession"),
             QStringLiteral("AppSrc.ARegister4(%1, %2, %3, %4, %5) = %6")
                 .arg(userName, stars, companyName, stars, ssoLandingPage, result));
    if (result == QLatin1String("accountLocked")) {
        LogError(AppSrvConnModule, QStringLiteral("RegisterSession"), QStringLiteral("Account locked"),
                 {QStringLiteral("registerResult = ") + result});
        ShowMessage(QStringLiteral(
            "Your account has been locked. Please contact your system administrator. [14026]"));
        // The terminate hook may return or may not be set at all, so the exception below still has
        // to stop the login.
        if (Terminate())
            Terminate()();
        throw ERQException(AppSrvConnModule, QStringLiteral("RegisterSession"),
                           QStringLiteral("Register failed: ") + result);
    }
    // Only without a socket connection is a bad login an ordinary outcome: the user gets a message
    // and the caller can ask again. With a connected socket the same two results raise.
    if (!socketConnected &&
        (result == QLatin1String("passwordNotAccepted") || result == QLatin1String("agentDoesNotExist"))) {
        ShowMessage(QStringLiteral("You have entered an invalid password. [12019]"));
        return false;
    }
    throw ERQException(AppSrvConnModule, QStringLiteral("RegisterSession"),
                       QStringLiteral("Register failed: ") + result);
}

// Sets the interval of the keep-alive ping, or stops it when seconds is 0 or negative. Does
// nothing while the admin module is disconnected. It can be called again to change the interval,
// since the timer is created once and then reused.
void TAppSrvConn::StartPing(int seconds)
{
    if (!FAdminDM->IsConnected())
        return;
    if (seconds <= 0) {
        if (FPingTimer)
            FPingTimer->Stop();
        LogDebug(AppSrvConnModule, QStringLiteral("StartPing"), QStringLiteral("Ping disabled."));
        return;
    }
    try {
        if (!FPingTimer) {
            FPingTimer = FTimers->CreateTimer();
            FPingTimer->SetOnTimeout([this] { PingNow(); });
        }
        // The timer counts in milliseconds: 30 seconds become 30000.
        FPingTimer->SetInterval(seconds * 1000);
        FPingTimer->Start();
        LogDebug(AppSrvConnModule, QStringLiteral("StartPing"),
                 QStringLiteral("The ping function was started with interval \"%1\" min").arg(seconds));
    } catch (const std::exception &e) {
        LogError(AppSrvConnModule, QStringLiteral("StartPing"), QStringLiteral("Ping not started!"),
                 {GetExceptionMessage(e)});
        ShowMessage(
            QStringLiteral("The ping function did not start properly. The program's connection to the Quor "
                           "Application Server can therefore be terminated without warning."));
    }
}

bool TAppSrvConn::PingActive() const
{
    return FPingTimer && FPingTimer->IsActive();
}

// A failed ping comes back through the PingFailed signal of the module and ends in ReportLost.
void TAppSrvConn::PingNow()
{
    FAdminDM->Ping();
    FSNDM->Ping();
}

bool TAppSrvConn::IsConnected() const
{
    return FAdminDM->IsConnected();
}

// Hands out the service node module and reconnects it if needed. Every call restarts the idle
// period, so callers should fetch the module anew for each use instead of keeping the reference.
// It can still be disconnected when Reconnect did not succeed.
TSN_DM &TAppSrvConn::GetXKQDataModule()
{
    if (!FIdleTimer) {
        FIdleTimer = FTimers->CreateTimer();
        FIdleTimer->SetInterval(ServiceNodeIdleMs);
        FIdleTimer->SetOnTimeout([this] { OnIdle(); });
    }
    // Stopped before the reconnect, so that the idle period is counted from the end of this call
    // and cannot run out during it.
    FIdleTimer->Stop();
    if (!FSNDM->IsConnected())
        FSNDM->Reconnect();
    // Without a connection there is nothing to close, so the timer stays off until a later call
    // succeeds.
    if (FSNDM->IsConnected())
        FIdleTimer->Start();
    return *FSNDM;
}

// Stopping the timer makes it fire once per idle period; the next GetXKQDataModule starts it
// again.
void TAppSrvConn::OnIdle()
{
    FIdleTimer->Stop();
    if (FSNDM->IsConnected()) {
        LogDebug(AppSrvConnModule, QStringLiteral("OnIdle"),
                 QStringLiteral("Disconnecting SN-data module due to inactivity"));
        FSNDM->Disconnect();
    }
}

// FSNKind caches the answer: 0 not known yet, 1 no, 2 yes. The server is asked only while the
// service node is connected, and this method does not connect it.
bool TAppSrvConn::IsXKQSQLServer()
{
    if (FSNKind == 0 && FSNDM->IsConnected()) {
        try {
            TAppSrvArgs none;
            // Only a result of 1 means yes. An exception leaves the kind at 0, so the next call
            // asks again.
            FSNKind = FSNDM->Road().Invoke(QStringLiteral("AXKQIsSQLServer"), none) == 1 ? 2 : 1;
        } catch (const std::exception &e) {
            LogDebug(AppSrvConnModule, QStringLiteral("IsXKQSQLServer"), GetExceptionMessage(e));
        }
    }
    // An unknown kind counts as SQL Server: 0 and 2 give true, only 1 gives false.
    return FSNKind != 1;
}

// Passes the server's result back unchanged instead of raising on nonzero. Exceptions are logged
// and become -1, so the caller has to check the return value.
int TAppSrvConn::AgentPasswordChange(const QString &activeUser, const QString &userName,
                                     const QString &encryptedPassword, bool force)
{
    try {
        TAppSrvArgs args{TAppSrvArg(activeUser), TAppSrvArg(userName), TAppSrvArg(encryptedPassword),
                         TAppSrvArg(force ? 1 : 0)};
        return FAdminDM->Road().Invoke(QStringLiteral("AAgentPasswordChange"), args);
    } catch (const std::exception &e) {
        LogError(AppSrvConnModule, QStringLiteral("AgentPasswordChange"), GetExceptionMessage(e));
        return -1;
    }
}

// A queue set on this object takes precedence over the one of the session. The result is null when
// there is neither, and transactions then run without log entries.
TAdminLogQueue *TAppSrvConn::LogQueue() const
{
    if (FAdminLog)
        return FAdminLog;
    TVQConnection *vq = VQConnection();
    return vq ? &vq->AdminLogQueue() : nullptr;
}

// Only the outermost level reaches the server; nested calls just count. If the server call raises,
// neither the level nor the queue has changed.
void TAppSrvConn::BeginTransaction()
{
    if (FTransactionLevel == 0) {
        TAppSrvArgs none;
        AppSrvCallChecked(FAdminDM->Road(), QStringLiteral("ABeginTransaction"), none, AppSrvConnModule,
                          QStringLiteral("BeginTransaction"));
    }
    // The queue is told about every level, not just the first, so that both counters stay in step.
    ++FTransactionLevel;
    if (TAdminLogQueue *queue = LogQueue())
        queue->BeginTransaction();
}

// Each call closes one level. With two levels open, the first commit only goes from 2 to 1 and the
// second one sends ACommitTransaction. A call without an open transaction returns at once.
void TAppSrvConn::CommitTransaction()
{
    if (FTransactionLevel <= 0)
        return;
    // Lowered before the server call, so a failed commit leaves the level at 0 and the next
    // BeginTransaction opens a new server transaction.
    --FTransactionLevel;
    TAdminLogQueue *queue = LogQueue();
    if (FTransactionLevel == 0) {
        try {
            TAppSrvArgs none;
            AppSrvCallChecked(FAdminDM->Road(), QStringLiteral("ACommitTransaction"), none, AppSrvConnModule,
                              QStringLiteral("CommitTransaction"));
        } catch (...) {
            // The changes did not reach the database: neither do their log entries.
            if (queue)
                queue->RollbackTransaction();
            // The caller still gets the original exception after the queue has been emptied.
            throw;
        }
    }
    // Reached after the server's commit or for an inner level. The queue lowers its own level and
    // sends its entries at the outermost one.
    if (queue)
        queue->CommitTransaction();
}

// Ends all levels at once, however deep the nesting; commits still pending in outer callers then
// find level 0 and do nothing.
void TAppSrvConn::RollbackTransaction()
{
    const bool open = FTransactionLevel > 0;
    // Local level and queue are reset before the server call, so they are consistent even when
    // that call raises.
    FTransactionLevel = 0;
    if (TAdminLogQueue *queue = LogQueue())
        queue->RollbackTransaction();
    // The server is called only if a transaction was open, while the queue is rolled back in
    // either case.
    if (open) {
        TAppSrvArgs none;
        AppSrvCallChecked(FAdminDM->Road(), QStringLiteral("ARollbackTransaction"), none, AppSrvConnModule,
                          QStringLiteral("RollbackTransaction"));
    }
}

// The timers stop first so that no ping or idle check runs against a closed module. They are kept
// and can be started again.
void TAppSrvConn::Disconnect()
{
    if (FIdleTimer)
        FIdleTimer->Stop();
    if (FPingTimer)
        FPingTimer->Stop();
    FSNDM->Disconnect();
    FAdminDM->Disconnect();
}

// Both roads get the value, so calls through either module carry the same one.
void TAppSrvConn::SetInterceptGUID(const QString &guid)
{
    FAdminDM->Road().SetInterceptGUID(guid);
    FSNDM->Road().SetInterceptGUID(guid);
}

// Phonebook changes go through here: always the admin road, with failures raised under the
// procedure name given. paramText is used for the error report only.
int TAppSrvConn::Call(const QString &method, TAppSrvArgs &args, const QString &procName,
                      const QString &paramText)
{
    return AppSrvCallChecked(FAdminDM->Road(), method, args, AppSrvConnModule, procName, paramText);
}

// ---- Phonebook ----------------------------------------------------------------------------------------

void TAppSrvConn::PhonebookAdd(const QString &activeUser, const QString &orgArea,
                               const QString &guiDescription, const QString &scope, int &phonebookId,
                               int &rootFolderId)
{
    TAppSrvArgs args{TAppSrvArg(activeUser), TAppSrvArg(orgArea), TAppSrvArg(guiDescription),
                     TAppSrvArg(scope),      TAppSrvArg::Ref(0),  TAppSrvArg::Ref(0)};
    // The texts go into one arg call, which replaces all markers in a single pass, so a "%2" typed
    // into a description is not taken for a marker.
    Call(QStringLiteral("APhonebookAdd2"), args, QStringLiteral("PhonebookAdd"),
         QStringLiteral("orgarea_name=%1, gui_description=%2, phonebook_scope=%3")
             .arg(orgArea, guiDescription, scope));
    phonebookId = args[4].Value.toInt();
    rootFolderId = args[5].Value.toInt();
}

// Same slot layout as PhonebookAdd, with the source phonebook id in place of the area.
void TAppSrvConn::PhonebookCopy(const QString &activeUser, int phonebookId, const QString &guiDescription,
                                const QString &scope, int &newPhonebookId, int &rootFolderId)
{
    TAppSrvArgs args{TAppSrvArg(activeUser), TAppSrvArg(phonebookId), TAppSrvArg(guiDescription),
                     TAppSrvArg(scope),      TAppSrvArg::Ref(0),      TAppSrvArg::Ref(0)};
    Call(QStringLiteral("APhonebookCopy"), args, QStringLiteral("PhonebookCopy"),
         QStringLiteral("phonebook_id=%1, gui_description=%2, phonebook_scope=%3")
             .arg(QString::number(phonebookId), guiDescription, scope));
    newPhonebookId = args[4].Value.toInt();
    rootFolderId = args[5].Value.toInt();
}

void TAppSrvConn::PhonebookDel(const QString &activeUser, int phonebookId)
{
    TAppSrvArgs args{TAppSrvArg(activeUser), TAppSrvArg(phonebookId)};
    Call(QStringLiteral("APhonebookDel"), args, QStringLiteral("PhonebookDel"),
         QStringLiteral("phonebook_id=%1").arg(phonebookId));
}

void TAppSrvConn::PhonebookChange(const QString &activeUser, int phonebookId, int analyzePhoneNumber)
{
    TAppSrvArgs args{TAppSrvArg(activeUser), TAppSrvArg(phonebookId), TAppSrvArg(analyzePhoneNumber)};
    Call(QStringLiteral("APhonebookChange"), args, QStringLiteral("PhonebookChange"),
         QStringLiteral("phonebook_id=%1, analyze_phone_number=%2")
             .arg(QString::number(phonebookId), QString::number(analyzePhoneNumber)));
}

// The four readers that follow work alike: they open a named data set of the admin module with
// alternating parameter names and values. The reference points to the module's data set, not to a
// copy, so it must not outlive this connection.
TAppSrvDataSet &TAppSrvConn::PhonebookGetByScope(const QString &activeUser, const QString &scope,
                                                 const QString &orgArea)
{
    TAppSrvDataSet &ds = FAdminDM->Cds(QStringLiteral("cdsPhonebookGetByScope"));
    OpenCds(ds, AppSrvConnModule, QStringLiteral("PhonebookGetByScope"), QString(),
            {QStringLiteral("@active_user"), activeUser, QStringLiteral("@phonebook_scope"), scope,
             QStringLiteral("@orgarea_name"), orgArea});
    return ds;
}

// PhonebookMaxRows caps the rows, so a large folder can come back incomplete; the search below has
// the same limit.
TAppSrvDataSet &TAppSrvConn::PhonebookGetFolderContent(const QString &activeUser, int folderId)
{
    TAppSrvDataSet &ds = FAdminDM->Cds(QStringLiteral("cdsPhonebookGetFolderContent"));
    OpenCds(ds, AppSrvConnModule, QStringLiteral("PhonebookGetFolderContent"), QString(),
            {QStringLiteral("@active_user"), activeUser, QStringLiteral("@folder_id"), folderId,
             QStringLiteral("@max_rows"), PhonebookMaxRows});
    return ds;
}

TAppSrvDataSet &TAppSrvConn::PhonebookSearchEntries(const QString &activeUser, int phonebookId,
                                                    const QString &search)
{
    TAppSrvDataSet &ds = FAdminDM->Cds(QStringLiteral("cdsPhonebookSearchEntries"));
    OpenCds(ds, AppSrvConnModule, QStringLiteral("PhonebookSearchEntries"), QString(),
            {QStringLiteral("@active_user"), activeUser, QStringLiteral("@phonebook_id"), phonebookId,
             QStringLiteral("@search_string"), search, QStringLiteral("@max_rows"), PhonebookMaxRows});
    return ds;
}

TAppSrvDataSet &TAppSrvConn::PhonebookGetEntry(const QString &activeUser, int entryId)
{
    TAppSrvDataSet &ds = FAdminDM->Cds(QStringLiteral("cdsPhonebookGetEntry"));
    OpenCds(ds, AppSrvConnModule, QStringLiteral("PhonebookGetEntry"), QString(),
            {QStringLiteral("@active_user"), activeUser, QStringLiteral("@entry_id"), entryId});
    return ds;
}

// Returns the id of the new folder, which the server writes into slot 3.
int TAppSrvConn::PhonebookAddFolder(const QString &activeUser, int parentFolderId,
                                    const QString &guiDescription)
{
    TAppSrvArgs args{TAppSrvArg(activeUser), TAppSrvArg(parentFolderId), TAppSrvArg(guiDescription),
                     TAppSrvArg::Ref(0)};
    Call(QStringLiteral("APhonebookAddFolder"), args, QStringLiteral("PhonebookAddFolder"),
         QStringLiteral("folder_id=%1, gui_description=%2")
             .arg(QString::number(parentFolderId), guiDescription));
    return args[3].Value.toInt();
}

void TAppSrvConn::PhonebookChangeFolder(const QString &activeUser, int folderId,
                                        const QString &guiDescription)
{
    TAppSrvArgs args{TAppSrvArg(activeUser), TAppSrvArg(folderId), TAppSrvArg(guiDescription)};
    Call(QStringLiteral("APhonebookChangeFolder"), args, QStringLiteral("PhonebookChangeFolder"),
         QStringLiteral("folder_id=%1, gui_description=%2").arg(QString::number(folderId), guiDescription));
}

void TAppSrvConn::PhonebookDelFolder(const QString &activeUser, int folderId)
{
    TAppSrvArgs args{TAppSrvArg(activeUser), TAppSrvArg(folderId)};
    Call(QStringLiteral("APhonebookDelFolder"), args, QStringLiteral("PhonebookDelFolder"),
         QStringLiteral("folder_id=%1").arg(folderId));
}

// The new folder's id comes back in slot 4, behind the four inputs.
int TAppSrvConn::PhonebookCopyFolder(const QString &activeUser, int sourceId, int targetId,
                                     const QString &guiDescription)
{
    TAppSrvArgs args{TAppSrvArg(activeUser), TAppSrvArg(sourceId), TAppSrvArg(targetId),
                     TAppSrvArg(guiDescription), TAppSrvArg::Ref(0)};
    Call(QStringLiteral("APhonebookCopyFolder"), args, QStringLiteral("PhonebookCopyFolder"),
         QStringLiteral("source_id=%1, target_id=%2, gui_description=%3")
             .arg(QString::number(sourceId), QString::number(targetId), guiDescription));
    return args[4].Value.toInt();
}

void TAppSrvConn::PhonebookMoveFolder(const QString &activeUser, int folderId, int destFolderId)
{
    TAppSrvArgs args{TAppSrvArg(activeUser), TAppSrvArg(folderId), TAppSrvArg(destFolderId)};
    Call(QStringLiteral("APhonebookMoveFolder"), args, QStringLiteral("PhonebookMoveFolder"),
         QStringLiteral("folder_id=%1, dest_folder_id=%2")
             .arg(QString::number(folderId), QString::number(destFolderId)));
}

// The list has 24 slots: user, folder, the 21 of AppendEntry and the Ref slot for the new id.
int TAppSrvConn::PhonebookAddEntry(const QString &activeUser, int folderId, const TPhonebookEntryAttrs &entry)
{
    TAppSrvArgs args{TAppSrvArg(activeUser), TAppSrvArg(folderId)};
    AppendEntry(args, entry);
    args << TAppSrvArg::Ref(0);
    Call(QStringLiteral("APhonebookAddEntry"), args, QStringLiteral("PhonebookAddEntry"),
         QStringLiteral("folder_id=%1, ").arg(folderId) + EntryParamText(entry));
    // Read with last() because the Ref slot is appended after the entry fields, so the index does
    // not depend on their number.
    return args.last().Value.toInt();
}

// Sends all fields of the entry, not only the changed ones, so the caller has to fill in the whole
// structure. There is no Ref slot, as the id is already known.
void TAppSrvConn::PhonebookChangeEntry(const QString &activeUser, int entryId,
                                       const TPhonebookEntryAttrs &entry)
{
    TAppSrvArgs args{TAppSrvArg(activeUser), TAppSrvArg(entryId)};
    AppendEntry(args, entry);
    Call(QStringLiteral("APhonebookChangeEntry"), args, QStringLiteral("PhonebookChangeEntry"),
         QString::number(entryId) + QLatin1Char(',') + EntryChangeText(entry));
}

void TAppSrvConn::PhonebookDelEntry(const QString &activeUser, int entryId)
{
    TAppSrvArgs args{TAppSrvArg(activeUser), TAppSrvArg(entryId)};
    Call(QStringLiteral("APhonebookDelEntry"), args, QStringLiteral("PhonebookDelEntry"),
         QStringLiteral("entry_id=%1").arg(entryId));
}

// targetId goes to the server after the source entry, and the id of the copy comes back in slot 3.
int TAppSrvConn::PhonebookCopyEntry(const QString &activeUser, int sourceId, int targetId)
{
    TAppSrvArgs args{TAppSrvArg(activeUser), TAppSrvArg(sourceId), TAppSrvArg(targetId), TAppSrvArg::Ref(0)};
    Call(QStringLiteral("APhonebookCopyEntry"), args, QStringLiteral("PhonebookCopyEntry"),
         QStringLiteral("source_id=%1, target_id=%2")
             .arg(QString::number(sourceId), QString::number(targetId)));
    return args[3].Value.toInt();
}

void TAppSrvConn::PhonebookMoveEntry(const QString &activeUser, int entryId, int folderId)
{
    TAppSrvArgs args{TAppSrvArg(activeUser), TAppSrvArg(entryId), TAppSrvArg(folderId)};
    Call(
        QStringLiteral("APhonebookMoveEntry"), args, QStringLiteral("PhonebookMoveEntry"),
        QStringLiteral("entry_id=%1, folder_id=%2").arg(QString::number(entryId), QString::number(folderId)));
}
