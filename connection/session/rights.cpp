/*
 * Loads what the logged-in user may do and carries the editors' calls to the application server
 * and the service node. LoadAccess queues two calls in one batch; their handlers fill
 * FAccessFunctions and FAreas, and the checks then answer from those lists. FAreas owns the areas,
 * while FAccessibleAreas and FCurrentArea only point into it, so code that empties FAreas has to
 * drop those two first. Server calls mostly get their connection from ConnectedAppSrv, which
 * throws without a live one; methods that must cope without a connection use AppSrv and test for
 * null. CheckXKQConfigured has to run before IsXKQConnected will try to connect.
 */
#include "rights.h"

#include "model/callrows.h"

#include "appsrvconn.h"
#include "rquser.h"
#include "rsamd5.h"
#include "vqconnection.h"

#include "base/exceptions.h"
#include "base/logger.h"

namespace {

const QString RightsModule = QStringLiteral("TSessionRights");

// Built on first use, so a hook set while other static objects are still being constructed finds
// it ready.
TRightsErrorBox &ErrorBox()
{
    static TRightsErrorBox box;
    return box;
}

// Turns a missing gateway into an exception, so callers can use the batch without a null check.
// The function argument is the caller's name and ends up in the error.
std::unique_ptr<IBatchCallList> MakeBatch(const QString &function)
{
    std::unique_ptr<IBatchCallList> batch = NewBatchCallList();
    if (!batch)
        throw ERQException(RightsModule, function, QStringLiteral("No connection to the REST gateway"));
    return batch;
}

} // namespace

// An empty function switches the hook off again, because ReportLoadError tests it before the call.
void SetRightsErrorBox(TRightsErrorBox box)
{
    ErrorBox() = std::move(box);
}

// The two placeholder areas are owned by the session itself and are not put into FAreas here, so a
// reload that frees the loaded areas leaves them valid.
TSessionRights::TSessionRights()
    : FNoneArea(std::make_unique<TOrgArea>(QString(), QStringLiteral("[None]"))),
      FAllArea(std::make_unique<TOrgArea>(QString(), QStringLiteral("[All]")))
{
    // These three lists free their objects. FAccessibleAreas gets no such setting: its entries
    // also stand in FAreas, and a second owner would free them twice.
    FAccessFunctions.SetShowMode(smDB);
    FAccessFunctions.SetOwnsObjects(true);
    FAreas.SetOwnsObjects(true);
    FRoles.SetOwnsObjects(true);
}

TSessionRights::~TSessionRights()
{
    // Takes the global session back only when it is this one; a session set later stays in place.
    if (&ModelSession() == this)
        SetModelSession(nullptr);
    // Both only point at areas that FAreas owns, so they are emptied while those areas still
    // exist.
    FCurrentArea = nullptr;
    FAccessibleAreas.Clear();
}

void TSessionRights::ReportLoadError(const QString &function, const QString &what, const QString &detail)
{
    // The log entry is written with or without a GUI hook; the hook only adds the message for the
    // user.
    LogError(RightsModule, function, what, {detail});
    if (ErrorBox())
        ErrorBox()(what + QStringLiteral(": ") + detail);
}

// ---- Rights ---------------------------------------------------------------------------------------------

TAccessFunction *TSessionRights::FindAccessFunction(const QString &name) const
{
    // The cast gives null for an entry of another class as well as for an unknown name, so callers
    // have a single case to test.
    return dynamic_cast<TAccessFunction *>(FAccessFunctions.GetByDBName(name));
}

bool TSessionRights::HasAccess(int level, const QString &functionName) const
{
    // A missing function refuses access whatever level is asked, even 0 or a negative one.
    const TAccessFunction *f = FindAccessFunction(functionName);
    return f && f->HasLevel(level);
}

int TSessionRights::AccessLevel(const QString &functionName) const
{
    const TAccessFunction *f = FindAccessFunction(functionName);
    return f ? f->Level() : -1;
}

bool TSessionRights::HasRight(const QString &right, const QString &functionName) const
{
    const TAccessFunction *f = FindAccessFunction(functionName);
    return f && f->Allows(right);
}

void TSessionRights::AddAccessFunctionCall(IBatchCallList *batch)
{
    // A batch made here is executed at the end of this method and freed with it. A batch passed in
    // stays the caller's: the call is only queued, and the caller has to execute it while this
    // session still exists, since the handler uses it.
    std::unique_ptr<IBatchCallList> own;
    if (!batch) {
        own = MakeBatch(QStringLiteral("AddAccessFunctionCall"));
        batch = own.get();
    }
    batch->AddCall(
        QStringLiteral("AccessFunctionGetByCurrent"), {}, QString(), BatchCallOptionOwnFailure,
        [this](IBatchCall &call) {
            // Returning before the merge keeps the rights loaded earlier when the call fails.
            if (!call.IsOk()) {
                ReportLoadError(
                    QStringLiteral("AccessFunctionsLoaded"),
                    QStringLiteral("The access rights could not be loaded"),
                    QStringLiteral("%1 (%2)").arg(call.ErrorText(), QString::number(call.ResultCode())));
                return;
            }
            AccessFunctionsLoaded(TRowSet::FromCall(call));
        },
        nullptr);
    if (own)
        own->Execute(bmBatch, false);
}

void TSessionRights::AccessFunctionsLoaded(const TRowSet &rows)
{
    if (!rows.HasRows())
        return;
    const int right = rows.Column(QStringLiteral("right_name"));
    const int rightText = rows.Column(QStringLiteral("right_gui_description"));
    const int cls = rows.Column(QStringLiteral("object_class_name"));
    const int clsText = rows.Column(QStringLiteral("object_class_gui_description"));
    // Column gives a negative index for a name the reply lacks. Leaving before the first row means
    // no cell is read with such an index.
    if (right < 0 || rightText < 0 || cls < 0 || clsText < 0) {
        LogError(RightsModule, QStringLiteral("AccessFunctionsLoaded"), QStringLiteral("Missing columns"));
        return;
    }
    // A class may come in several rows, one for each right; merging folds them into the one entry
    // of that class.
    for (int r = 0; r < rows.RowCount(); ++r)
        MergeAccessFunction(FAccessFunctions, rows.Str(r, right), rows.Str(r, rightText), rows.Str(r, cls),
                            rows.Str(r, clsText));
    // The entries now match the server, so they must not count as changes still to be stored.
    FAccessFunctions.SetAllSaved();
}

// ---- Areas ----------------------------------------------------------------------------------------------

TRQObjectList &TSessionRights::GetAccessibleAreas()
{
    // The list is rebuilt on each call, which also runs AccessibleAreasChanged. The returned
    // reference is to the member itself, so its contents change with the next refresh, reload or
    // removal.
    RefreshAccessibleAreas();
    return FAccessibleAreas;
}

void TSessionRights::RefreshAccessibleAreas()
{
    // Only areas held with all their sub-areas qualify. An area granted for single sub-areas stays
    // in FAreas but does not appear here.
    FAccessibleAreas.Clear();
    for (TRQObject *o : FAreas) {
        auto *area = static_cast<TOrgArea *>(o);
        if (area->AllSubAreas())
            FAccessibleAreas.Add(area);
    }
    AccessibleAreasChanged();
}

void TSessionRights::AddArea(TOrgArea *area)
{
    if (!area)
        return;
    // FAreas takes ownership. The accessible list is kept in step by the same rule as in
    // RefreshAccessibleAreas, but without calling AccessibleAreasChanged.
    FAreas.Add(area);
    if (area->AllSubAreas())
        FAccessibleAreas.Add(area);
}

void TSessionRights::RemoveArea(TOrgArea *area)
{
    // The borrowed pointers go first, so neither the accessible list nor the current area still
    // refers to an area that the caller may free right afterwards.
    FAccessibleAreas.Remove(area);
    if (FCurrentArea == area)
        FCurrentArea = nullptr;
    const int index = FAreas.IndexOfObject(area);
    if (index >= 0)
        FAreas.ExtractByIndex(index); // the caller takes the area back
}

TOrgArea *TSessionRights::FindArea(const QString &name) const
{
    return FAreas.FindArea(name);
}

void TSessionRights::LoadAccess()
{
    // Both handlers belong to calls in this one batch; a missing gateway throws here, before
    // either list has been touched.
    std::unique_ptr<IBatchCallList> batch = MakeBatch(QStringLiteral("LoadAccess"));
    AddAreaAccessCall(batch.get());
    AddAccessFunctionCall(batch.get());
    batch->Execute(bmBundle, false);
}

void TSessionRights::ReloadAreas()
{
    AddAreaAccessCall(nullptr);
}

void TSessionRights::AddAreaAccessCall(IBatchCallList *batch)
{
    // Ownership works as in AddAccessFunctionCall: only a batch made here is executed here.
    std::unique_ptr<IBatchCallList> own;
    if (!batch) {
        own = MakeBatch(QStringLiteral("AddAreaAccessCall"));
        batch = own.get();
    }
    batch->AddCall(
        QStringLiteral("AreaAccessGetByCurrent"), {}, QString(), BatchCallOptionOwnFailure,
        [this](IBatchCall &call) {
            // Unlike the access functions, a failed call is still handed on after the report.
            // AreaAccessLoaded then empties the lists, so areas from an earlier load do not
            // outlive a failed reload.
            if (!call.IsOk())
                ReportLoadError(
                    QStringLiteral("AreaAccessLoaded"),
                    QStringLiteral("The organisation areas could not be loaded"),
                    QStringLiteral("%1 (%2)").arg(call.ErrorText(), QString::number(call.ResultCode())));
            AreaAccessLoaded(call.IsOk() ? 0 : call.ResultCode(), TRowSet::FromCall(call));
        },
        nullptr);
    if (own)
        own->Execute(bmBatch, false);
}

void TSessionRights::ClearAreas(QString &areaKey, QString &subKey)
{
    // The keys are copied out before anything is freed, because the current area and its sub-area
    // are about to be destroyed. RestoreCurrent looks up their successors by these keys.
    areaKey.clear();
    subKey.clear();
    if (FCurrentArea) {
        areaKey = FCurrentArea->DBName();
        if (FCurrentArea->CurrentSubArea())
            subKey = FCurrentArea->CurrentSubArea()->DBName();
    }
    // The borrowers are cleared before FreeObjects destroys the areas; the other order would leave
    // them dangling for a moment.
    FCurrentArea = nullptr;
    FAccessibleAreas.Clear();
    FAreas.FreeObjects();
}

void TSessionRights::RestoreCurrent(const QString &areaKey, const QString &subKey)
{
    // The current area stays null when there was none before or when the reload no longer grants
    // it.
    FCurrentArea = areaKey.isEmpty() ? nullptr : FAreas.FindArea(areaKey);
    if (!FCurrentArea)
        return;
    // The "all" and "none" sub-areas come from accessors of their own and not from a row, so their
    // names are matched before the ordinary search.
    if (subKey == AllSubAreaName)
        FCurrentArea->SetCurrentSubArea(FCurrentArea->AllSubArea());
    else if (subKey == NoSubAreaName)
        FCurrentArea->SetCurrentSubArea(FCurrentArea->NoSubArea());
    else
        FCurrentArea->SetCurrentSubArea(subKey.isEmpty() ? nullptr : FCurrentArea->FindSubArea(subKey));
}

void TSessionRights::AreaAccessLoaded(int resultCode, const TRowSet &rows)
{
    QString areaKey, subKey;
    ClearAreas(areaKey, subKey);
    if (resultCode == 0 && rows.HasRows()) {
        const int area = rows.Column(QStringLiteral("orgarea_name"));
        const int areaText = rows.Column(QStringLiteral("org_gui_description"));
        const int sub = rows.Column(QStringLiteral("subarea_name"));
        const int subText = rows.Column(QStringLiteral("subarea_gui_description"));
        if (area < 0 || areaText < 0 || sub < 0 || subText < 0) {
            LogError(RightsModule, QStringLiteral("AreaAccessLoaded"), QStringLiteral("Missing columns"));
        } else {
            // Several rows may name the same area. Example: rows (Sales, empty), (Support, East)
            // and (Support, West) give two areas: Sales with all sub-areas, and Support with two.
            // Only Sales then enters the accessible list.
            for (int r = 0; r < rows.RowCount(); ++r) {
                const QString name = rows.Str(r, area);
                TOrgArea *a = FAreas.FindArea(name);
                if (!a) {
                    a = new TOrgArea(name, rows.Str(r, areaText));
                    FAreas.Add(a);
                }
                const QString subName = rows.Str(r, sub);
                if (!subName.isEmpty()) {
                    // A repeated row must not add the same sub-area twice.
                    if (!a->FindSubArea(subName)) {
                        auto *s = new TSubArea(subName, a, rows.Str(r, subText));
                        a->AddSubArea(s);
                        s->SetSaved();
                    }
                } else {
                    // An empty sub-area name grants the whole area; single sub-areas from other
                    // rows are kept beside it.
                    a->SetAllSubAreas(true);
                }
                a->SetSaved();
            }
            RefreshAccessibleAreas();
        }
    }
    // Runs on the failure paths too: with FAreas empty, the search finds nothing and the current
    // area stays null.
    RestoreCurrent(areaKey, subKey);
}

// ---- Roles ----------------------------------------------------------------------------------------------

TRole *TSessionRights::FindRoleByGuiName(const QString &guiName) const
{
    return dynamic_cast<TRole *>(FRoles.GetByGuiName(guiName));
}

void TSessionRights::LoadRoles()
{
    TJSONHandle reply;
    int code = -1;
    // A call that throws never reaches RolesLoaded, so the roles held so far stay, just as with a
    // non-zero result code.
    try {
        code = CallSPOut(QStringLiteral("RoleTreeGetByCurrent"), {}, {}, reply);
    } catch (const std::exception &e) {
        ReportLoadError(QStringLiteral("LoadRoles"), QStringLiteral("The roles could not be loaded"),
                        GetExceptionMessage(e));
        return;
    }
    RolesLoaded(code, TRowSet(reply.HasData, reply.Columns, reply.Rows));
}

void TSessionRights::RolesLoaded(int resultCode, const TRowSet &rows)
{
    if (resultCode != 0) {
        // The roles the user had stay: an empty list would forbid every role change.
        ReportLoadError(QStringLiteral("LoadRoles"), QStringLiteral("The roles could not be loaded"),
                        QStringLiteral("RoleTreeGetByCurrent = %1").arg(resultCode));
        return;
    }
    // A role made here and never stored is not given either: it goes with the others no longer given
    // (marking a new object deleted would only settle it).
    for (int i = FRoles.Count() - 1; i >= 0; --i) {
        // Counting down matters: deleting index i shifts only the entries behind it, which have
        // already been visited.
        TRQObject *o = FRoles.GetRQObject(i);
        if (o->IsNew())
            FRoles.DeleteIndex(i); // the list owns its roles
    }
    // Mark and sweep: each role is marked deleted, reading the rows brings back those still given,
    // and the rest are removed. Example: with roles A and B held and rows for B and C, the list
    // ends with B and C.
    for (TRQObject *o : FRoles)
        o->SetDeleted();
    FRoles.ReadManagedRoles(rows);
    FRoles.RemoveDeleted(true);
    FRoles.SetAllSaved();
}

// ---- Agents ---------------------------------------------------------------------------------------------

bool TSessionRights::CanAdministerAgent(const TAgent *agent) const
{
    // Three conditions must all hold; the right comes first because it needs no look at the
    // agent's data.
    if (!agent || !HasRight(QStringLiteral("own"), QStringLiteral("agent")))
        return false;
    if (!FAreas.Covers(agent->AccessAreas()))
        return false;
    // An agent without a role is refused explicitly, so an empty name is never looked up among the
    // roles.
    return !agent->RoleName().isEmpty() && FRoles.GetByGuiName(agent->RoleName()) != nullptr;
}

QString TSessionRights::EncryptWithServerKey(const QString &text) const
{
    if (FPublicKey.isEmpty())
        throw ERQException(RightsModule, QStringLiteral("EncryptWithServerKey"),
                           QStringLiteral("The server's public key is not known"));
    const TRSACrypto rsa(FPublicKey);
    return rsa.EncryptText(text);
}

bool TSessionRights::ServerKeyTakes(const QString &text) const
{
    // Before the key is known, only the general test that needs no key can be made.
    if (FPublicKey.isEmpty())
        return TRSACrypto::CanEncryptText(text);
    try {
        return TRSACrypto(FPublicKey).CanEncrypt(text);
    } catch (const std::exception &) {
        return false; // a key text the encryption cannot read takes nothing
    }
}

int TSessionRights::ServerKeyTextLimit() const
{
    // 0 stands for "no limit known" here and also for a key text that cannot be read.
    if (FPublicKey.isEmpty())
        return 0;
    try {
        return TRSACrypto(FPublicKey).TextLimit();
    } catch (const std::exception &) {
        return 0;
    }
}

// ---- Service node ---------------------------------------------------------------------------------------

TAppSrvConn *TSessionRights::AppSrv() const
{
    // A connection set on this session wins over the process-wide one. The result can still be
    // null.
    return FAppSrv ? FAppSrv : AppSrvConn();
}

TAppSrvConn &TSessionRights::ConnectedAppSrv(const QString &function, const QString &what) const
{
    // Tests for a live connection and not just for an object, so callers can use the reference at
    // once. The what argument opens the error text and names the method or dataset that was
    // wanted.
    TAppSrvConn *conn = AppSrv();
    if (!conn || !conn->IsConnected())
        throw ERQException(RightsModule, function,
                           QStringLiteral("%1: No application server connection.").arg(what));
    return *conn;
}

int TSessionRights::AppServerCall(const QString &method, QVariantList &args)
{
    // The values are copied, so results never travel back into args; a caller that needs output
    // values has to use AppServerInvoke with by-reference arguments.
    TAppSrvArgs values;
    values.reserve(args.size());
    for (const QVariant &v : args)
        values << TAppSrvArg(v);
    return AppServerInvoke(method, values);
}

int TSessionRights::AppServerInvoke(const QString &method, TAppSrvArgs &args)
{
    TAppSrvConn &conn = ConnectedAppSrv(QStringLiteral("AppServerInvoke"), method);
    // The active user goes in front, which shifts each argument by one. Example: args {A, ref B}
    // are sent as {user, A, B}, and the answer for B is read from sent[2] back into args[1].
    TAppSrvArgs sent;
    sent.reserve(args.size() + 1);
    sent << TAppSrvArg(FActiveUser);
    sent << args;
    const int code = conn.GetAppServer().Invoke(method, sent);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i].ByRef)
            args[i].Value = sent[i + 1].Value;
    }
    return code;
}

int TSessionRights::AppServerInvokeWithoutUser(const QString &method, TAppSrvArgs &args)
{
    TAppSrvConn &conn = ConnectedAppSrv(QStringLiteral("AppServerInvokeWithoutUser"), method);
    return conn.GetAppServer().Invoke(method, args);
}

std::unique_ptr<TRQMessage> TSessionRights::SendSync(std::unique_ptr<TSyncMsg> Msg)
{
    // TAdminUser overrides this method, so the forwarded call ends in its own message handler and
    // does not come back here.
    if (TAdminUser *user = CurrentUser())
        return user->SendSync(std::move(Msg));
    return TModelSession::SendSync(std::move(Msg));
}

int TSessionRights::ServiceNodeInvoke(const QString &method, TAppSrvArgs &args)
{
    // The administration connection must be live as well, since the service-node road is reached
    // through it. No user name is put in front here.
    TAppSrvConn &conn = ConnectedAppSrv(QStringLiteral("ServiceNodeInvoke"), method);
    return conn.GetXKQAppServer().Invoke(method, args);
}

void TSessionRights::BeginTransaction()
{
    ConnectedAppSrv(QStringLiteral("BeginTransaction"), QStringLiteral("ABeginTransaction"))
        .BeginTransaction();
}

void TSessionRights::CommitTransaction()
{
    ConnectedAppSrv(QStringLiteral("CommitTransaction"), QStringLiteral("ACommitTransaction"))
        .CommitTransaction();
}

void TSessionRights::RollbackTransaction()
{
    // Uses AppSrv and not ConnectedAppSrv, so a rollback after an error does not raise a second
    // exception merely because the connection is gone.
    if (TAppSrvConn *conn = AppSrv())
        conn->RollbackTransaction();
}

IProviderDataSet &TSessionRights::DataSet(const QString &name)
{
    return ConnectedAppSrv(QStringLiteral("DataSet"), name).AdminDM().Cds(name);
}

void TSessionRights::CheckXKQConfigured()
{
    // Set to false first, so a missing connection or a failed call leaves the second database
    // switched off instead of keeping an old answer.
    FXKQConfigured = false;
    TAppSrvConn *conn = AppSrv();
    if (!conn)
        return;
    try {
        TAppSrvArgs none;
        FXKQConfigured = conn->GetAppServer().Invoke(QStringLiteral("AXKQIsConfigured"), none) == 0;
    } catch (const std::exception &e) {
        LogDebug(RightsModule, QStringLiteral("CheckXKQConfigured"), GetExceptionMessage(e));
    }
}

void TSessionRights::ConnectXKQ()
{
    TAppSrvConn *conn = AppSrv();
    if (!conn)
        throw ERQException(RightsModule, QStringLiteral("ConnectXKQ"),
                           QStringLiteral("No application-server connection"));
    TSN_DM &sn = conn->SNDM();
    // The module closes after a while without use; its next use connects it again the same way.
    sn.SetReconnectHandler([this, alive = std::weak_ptr<int>(FAlive)] {
        if (!alive.expired())
            ConnectXKQ();
    });
    // Tested only after the handler is set, so a module that is already connected gets the handler
    // too.
    if (sn.IsConnected())
        return;
    const QString method = QStringLiteral("AConnectXKQ");
    const QString proc = QStringLiteral("ConnectXKQ");
    try {
        // The administration server issues the token through a by-reference argument, and the
        // service node gets it together with the user id. The module has to be connected before
        // its road can take that second call.
        IAppSrvRoad &admin = conn->GetAppServer();
        sn.Connect(admin.Host(), admin.Port());
        TAppSrvArgs token{TAppSrvArg::Ref(QString())};
        admin.Invoke(QStringLiteral("ACreateServiceNodeToken"), token);
        TAppSrvArgs args{TAppSrvArg(FUserId), token[0].Value};
        const int result = sn.Road().Invoke(QStringLiteral("AConnectServiceNode"), args);
        if (result != 0)
            throw ERQDatabaseException::CreateByCode(result, RightsModule, proc, method, QString());
    } catch (const ERQDatabaseException &) {
        // Disconnecting after a failure matters: IsConnected would otherwise report a module that
        // never completed its log-in, and the next call would return early instead of trying
        // again.
        sn.Disconnect();
        throw;
    } catch (const std::exception &e) {
        sn.Disconnect();
        // Other exceptions are wrapped, so callers see a single exception type for a failed
        // service-node log-in.
        throw ERQDatabaseException::CreateFromException(e, RightsModule, proc, method, QString());
    }
}

bool TSessionRights::IsXKQConnected()
{
    TAppSrvConn *conn = AppSrv();
    if (!conn)
        return false;
    // Asking may itself connect. The answer is then taken from the module's state, so a failed
    // attempt simply gives false.
    if (FXKQConfigured) {
        try {
            ConnectXKQ();
        } catch (const std::exception &) {
            // reported by the exception's own log entry
        }
    }
    return conn->SNDM().IsConnected();
}

bool TSessionRights::XKQIsSQLServer()
{
    return FXKQConfigured && IsXKQConnected() && AppSrv()->IsXKQSQLServer();
}

bool TSessionRights::XKQIsNotSQLServer()
{
    // Not the plain opposite of XKQIsSQLServer: both are false when the second database is not
    // configured or cannot be reached.
    return FXKQConfigured && IsXKQConnected() && !AppSrv()->IsXKQSQLServer();
}
