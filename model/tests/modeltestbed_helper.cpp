/*
 * Lets model tests run either against canned answers or against a real application-server front
 * end inside the test process. The switch is the session's AppSrv pointer: while it is null, calls
 * are recorded and answered locally or left to TModelSession, and once it is set they are
 * forwarded too. The server fixture builds gateway, catalogues, connection, front end and
 * registered user in that order and stops at the first failure, so a test must check Ready()
 * before it attaches a session. The log capture replaces the installed master logger for its
 * lifetime.
 */
#include "modeltestbed_helper.h"

#include "base/logger.h"
#include "base/masterlogger.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

TFakeSession::TFakeSession() : All(std::make_unique<TOrgArea>(QString(), AllAreaText, false))
{
    All->SetSaved();
}

TFakeSession::~TFakeSession()
{
    Areas.FreeObjects();
}

bool TFakeSession::HasAccess(int Level, const QString &FunctionName) const
{
    // Levels are ordered, so an entry in ModifyRights grants alModify and everything below it; a
    // higher level is refused even for a listed class.
    return Level <= alModify && ModifyRights.contains(FunctionName);
}

QString TFakeSession::EncryptWithServerKey(const QString &Text) const
{
    // "abc" becomes "rsa:cba", so a test can work out the expected text by hand.
    QString reversed = Text;
    std::reverse(reversed.begin(), reversed.end());
    return QStringLiteral("rsa:") + reversed;
}

void TFakeSession::AddAdminLog(TRQObject *Obj, const QString &OrgName, bool RequiredTicket,
                               const QString &Name, const QString &GuiDescription, const QString &Operation,
                               const QString &Category, const QString &ClassName)
{
    // The entry follows the field order of TLoggedChange, not the parameter order. The base is
    // still called, so its own logging runs as well.
    Logged.append({Operation, ClassName, Name, OrgName, RequiredTicket});
    TModelSession::AddAdminLog(Obj, OrgName, RequiredTicket, Name, GuiDescription, Operation, Category,
                               ClassName);
}

QString ModelCataloguePath(const QString &FileName)
{
    const QByteArray root = qgetenv("QUOR_TEST_SOURCE_DIR");
    if (!root.isEmpty())
        return QDir(QString::fromLocal8Bit(root)).filePath(QStringLiteral("testserver/catalogue/") + FileName);
    // Run outside ctest: the source tree the test was built from.
    return QDir(QStringLiteral(QUOR_SOURCE_ROOT)).filePath(QStringLiteral("testserver/catalogue/") + FileName);
}

TModelServer::TModelServer()
{
    // Failures do not leave the constructor as exceptions from here on; they set FError and return
    // with FReady false. The pointers behind the accessors may then still be null.
    if (!FBed.IsListening()) {
        FError = QStringLiteral("gateway not listening");
        return;
    }
    FAppServer = std::make_unique<TAppServerFrontEnd>(FBed.Host());
    for (const QString &name : {QStringLiteral("model.json"), QStringLiteral("groups.json")}) {
        if (!FBed.Host().LoadCatalogue(ModelCataloguePath(name), &FError))
            return;
    }
    FConnection = FBed.Connect();
    SetVQConnection(FConnection.get());
    if (!FAppServer->Start()) {
        FError = QStringLiteral("application server not listening");
        return;
    }
    const QString password = QStringLiteral("bed-password");
    // The account has to exist before RegisterSession below signs in with the same name and
    // password.
    FAppServer->SetAccount(TestBedUser, password);
    FAppSrv = std::make_unique<TAppSrvConn>();
    try {
        FAppSrv->ConnectToAppSrv(QStringLiteral("127.0.0.1"), FAppServer->Port(), QStringLiteral("1.0"));
        bool expired = false;
        if (!FAppSrv->RegisterSession(TestBedUser, password, expired, true, QString(), QString(), QString(),
                                      TestBedCompany)) {
            FError = QStringLiteral("application server refused the test bed's user");
            return;
        }
    } catch (const std::exception &e) {
        FError = QString::fromUtf8(e.what());
        return;
    }
    FReady = true;
}

TModelServer::~TModelServer()
{
    // Null when the constructor gave up early. The global connection is cleared while FConnection
    // still exists, because the members are destroyed only after this body.
    if (FAppSrv)
        FAppSrv->Disconnect();
    FAppSrv.reset();
    SetVQConnection(nullptr);
}

QStringList TModelServer::Column(const QString &Sql, const QVariantMap &Params)
{
    QStringList values;
    // A row without columns still yields an empty text, so the result has one entry per row.
    for (const QVariantList &row : FBed.Host().Query(Sql, Params))
        values << (row.isEmpty() ? QString() : row.first().toString());
    return values;
}

int TFakeSession::AppServerCall(const QString &Method, QVariantList &Args)
{
    // Returns through AppServerInvoke, which does the recording, so the call is not listed twice.
    // The values are copied and Args stays as it was; AppServerAnswer, by contrast, receives Args
    // itself and may change it.
    if (AppSrv) {
        TAppSrvArgs values;
        for (const QVariant &v : Args)
            values << TAppSrvArg(v);
        return AppServerInvoke(Method, values);
    }
    QStringList texts;
    for (const QVariant &a : Args)
        texts << a.toString();
    AppServerCalls << QStringLiteral("%1(%2)").arg(Method, texts.join(QLatin1Char(',')));
    return AppServerAnswer ? AppServerAnswer(Method, Args) : 0;
}

int TFakeSession::AppServerInvoke(const QString &Method, TAppSrvArgs &Args)
{
    if (!AppSrv)
        return TModelSession::AppServerInvoke(Method, Args);
    QStringList texts;
    // The active user goes first, which shifts the rest by one: Args[i] is sent[i + 1]. The
    // recorded text leaves the user out.
    TAppSrvArgs sent{TAppSrvArg(ActiveUser())};
    for (const TAppSrvArg &a : Args) {
        texts << a.Value.toString();
        sent << a;
    }
    AppServerCalls << QStringLiteral("%1(%2)").arg(Method, texts.join(QLatin1Char(',')));
    const int code = AppSrv->GetAppServer().Invoke(Method, sent);
    // The call worked on the copy, so values of by-reference arguments are brought back to the
    // caller here.
    for (qsizetype i = 0; i < Args.size(); ++i) {
        if (Args[i].ByRef)
            Args[i].Value = sent[i + 1].Value;
    }
    return code;
}

int TFakeSession::AppServerInvokeWithoutUser(const QString &Method, TAppSrvArgs &Args)
{
    if (!AppSrv)
        return TModelSession::AppServerInvokeWithoutUser(Method, Args);
    QStringList texts;
    for (const TAppSrvArg &a : Args)
        texts << a.Value.toString();
    AppServerCalls << QStringLiteral("%1(%2)").arg(Method, texts.join(QLatin1Char(',')));
    return AppSrv->GetAppServer().Invoke(Method, Args);
}

int TFakeSession::ServiceNodeInvoke(const QString &Method, TAppSrvArgs &Args)
{
    if (!AppSrv)
        return TModelSession::ServiceNodeInvoke(Method, Args);
    // Records the bare method name, without the argument list the other calls have.
    AppServerCalls << Method;
    TSN_DM &sn = AppSrv->SNDM();
    if (!sn.IsConnected()) {
        // As the session connects the service node: a one-time token of the administration module.
        IAppSrvRoad &admin = AppSrv->GetAppServer();
        sn.Connect(admin.Host(), admin.Port());
        // Passed by reference because the server returns the token in it; token[0] is read only
        // after the call and then presented to the service node.
        TAppSrvArgs token{TAppSrvArg::Ref(QString())};
        admin.Invoke(QStringLiteral("ACreateServiceNodeToken"), token);
        TAppSrvArgs args{TAppSrvArg(TestBedUser), token[0].Value};
        sn.Road().Invoke(QStringLiteral("AConnectServiceNode"), args);
    }
    return AppSrv->GetXKQAppServer().Invoke(Method, Args);
}

void TFakeSession::BeginTransaction()
{
    // Recorded even without a server, so the order of begin, commit and rollback can be checked
    // either way.
    Transactions << QStringLiteral("begin");
    if (AppSrv)
        AppSrv->BeginTransaction();
}

void TFakeSession::CommitTransaction()
{
    Transactions << QStringLiteral("commit");
    if (AppSrv)
        AppSrv->CommitTransaction();
}

void TFakeSession::RollbackTransaction()
{
    Transactions << QStringLiteral("rollback");
    if (AppSrv)
        AppSrv->RollbackTransaction();
}

IProviderDataSet &TFakeSession::DataSet(const QString &Name)
{
    if (!AppSrv)
        return TModelSession::DataSet(Name);
    return AppSrv->AdminDM().Cds(Name);
}

// --- TModelLogCapture ---

TModelLogCapture::TModelLogCapture() : FMaster(std::make_unique<TRQMasterLogger>("ModelTests"))
{
    // Log files, if any, go to the temporary folder, and the empty wait function keeps the logger
    // from delaying the tests.
    FMaster->SetStartupFolder(FDir.path());
    FMaster->SetWaitFunction([](int) {});
    FMaster->SetLoglevel(LOG_LVL_DEBUG);
    FPrevious = InstallMasterLogger(FMaster.get());
    FLog = FMaster->CreateLog("ModelTests");
}

TModelLogCapture::~TModelLogCapture()
{
    // The thread leaves the log before the former logger is put back and this one destroyed; FLog
    // belongs to FMaster's log and must not be used afterwards. Nested captures have to end in
    // reverse order, as each restores the logger it found.
    FMaster->RemoveThreadFromLog();
    InstallMasterLogger(FPrevious);
    FMaster.reset();
}

QString TModelLogCapture::Text() const
{
    return FLog ? FLog->LogBuffer() : QString();
}
