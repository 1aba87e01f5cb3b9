/*
 * Supplies the session that callers reach through ModelSession(): the installed one, or a built-in
 * default when none is set. The base behaviour grants no access and finds no area or role, while
 * calls that need a server key or an application server throw. Stored procedure calls and admin
 * log entries go to the REST connection when there is one. AppServerInvoke gets its result through
 * AppServerCall, and LogObjectChange writes through AddAdminLog.
 */
#include "modelsession.h"

#include "connection/rqqueue.h"

#include "base/exceptions.h"
#include "base/logger.h"
#include "base/rqobject.h"
#include "base/rqobjectlist.h"
#include "connection/rsamd5.h"
#include "connection/vqconnection.h"

namespace {

TModelSession &DefaultSession()
{
    static TModelSession session;
    return session;
}

// Returns a reference to the pointer itself, so SetModelSession can assign through it.
TModelSession *&Installed()
{
    static TModelSession *session = nullptr;
    return session;
}

const QString ModelSessionModule = QStringLiteral("TModelSession");

} // namespace

TModelSession &ModelSession()
{
    TModelSession *s = Installed();
    return s ? *s : DefaultSession();
}

// Only the pointer is kept, so the session must outlive its installation; null brings the default
// session back.
void SetModelSession(TModelSession *Session)
{
    Installed() = Session;
}

bool TModelSession::HasAccess(int, const QString &) const
{
    return false;
}

bool TModelSession::HasElevatedAccess() const
{
    return false;
}

TOrgArea *TModelSession::AllArea() const
{
    return nullptr;
}

TOrgArea *TModelSession::FindArea(const QString &) const
{
    return nullptr;
}

TOrgArea *TModelSession::NoneArea() const
{
    return nullptr;
}

int TModelSession::AccessLevel(const QString &) const
{
    return -1;
}

TRole *TModelSession::FindRoleByGuiName(const QString &) const
{
    return nullptr;
}

// The list is one per thread and emptied on each call, so entries a caller adds are gone the next
// time, and a reference held from an earlier call sees the same list.
TRQObjectList &TModelSession::GetAccessibleAreas()
{
    // Nobody's areas: every caller gets an empty list.
    thread_local TRQObjectList none;
    none.Clear();
    return none;
}

QString TModelSession::ActiveUser() const
{
    return QString();
}

QString TModelSession::WorkPlaceId() const
{
    return QString();
}

QString TModelSession::EncryptWithServerKey(const QString &) const
{
    throw ERQException(ModelSessionModule, QStringLiteral("EncryptWithServerKey"),
                       QStringLiteral("No server key to encrypt with."));
}

bool TModelSession::ServerKeyTakes(const QString &Text) const
{
    return TRSACrypto::CanEncryptText(Text);
}

int TModelSession::ServerKeyTextLimit() const
{
    return 0;
}

bool TModelSession::XKQConfigured() const
{
    return false;
}

bool TModelSession::IsXKQConnected()
{
    return false;
}

// A null object is ignored. IsNew is asked first, so an object that is both new and deleted is
// logged as new. An empty Category falls back to the object's own.
void TModelSession::LogObjectChange(TRQObject *Obj, const QString &Category)
{
    if (!Obj)
        return;
    QString operation = QStringLiteral("modify");
    if (Obj->IsNew())
        operation = QStringLiteral("new");
    else if (Obj->IsDeleted())
        operation = QStringLiteral("delete");
    AddAdminLog(Obj, Obj->OrgName(), false, Obj->GetLogName(), Obj->GetLogGuiDescription(), operation,
                Category.isEmpty() ? Obj->GetCategory() : Category, Obj->GetLogClassName());
}

// Without a connection the entry is lost and only an error is logged; nothing is thrown, so the
// caller's own work goes on.
void TModelSession::AddAdminLog(TRQObject *Obj, const QString &OrgName, bool RequiredTicket,
                                const QString &Name, const QString &GuiDescription, const QString &Operation,
                                const QString &Category, const QString &ClassName)
{
    if (TVQConnection *c = VQConnection())
        c->AddAdminLog(Obj, OrgName, RequiredTicket, Name, GuiDescription, Operation, Category, ClassName);
    else
        LogError(ModelSessionModule, QStringLiteral("AddAdminLog"), QStringLiteral("No REST connection; entry dropped."),
                 {Operation, ClassName, Name});
}

int TModelSession::CallSPOut(const QString &SPName, const QVariantList &InParams,
                             const QList<TDBParamDef> &OutParams, TJSONHandle &Reply)
{
    TVQConnection *c = VQConnection();
    // Throws before the call is made, so Reply is left as the caller passed it.
    if (!c)
        throw ERQException(ModelSessionModule, QStringLiteral("CallSPOut"),
                           QStringLiteral("%1: No REST connection.").arg(SPName));
    return c->CallSPOut(SPName, InParams, QString(), BatchCallOptionOwnFailure, Reply, OutParams);
}

int TModelSession::AppServerCall(const QString &Method, QVariantList &)
{
    throw ERQException(ModelSessionModule, QStringLiteral("AppServerCall"),
                       QStringLiteral("%1: No application server connection.").arg(Method));
}

// Takes ownership of the message, which is freed on return. The answer is an empty message rather
// than null, so the caller can dereference it.
std::unique_ptr<TRQMessage> TModelSession::SendSync(std::unique_ptr<TSyncMsg> Msg)
{
    (void)Msg;
    LogError(QStringLiteral("TModelSession"), QStringLiteral("SendSync"),
             QStringLiteral("Cannot send while not connected"));
    return std::make_unique<TAsyncMsg>();
}

int TModelSession::AppServerInvokeWithoutUser(const QString &Method, TAppSrvArgs &Args)
{
    return AppServerInvoke(Method, Args);
}

// Passes the bare values to AppServerCall and copies back only those marked ByRef: with three
// arguments and ByRef on the second, only Args[1] changes. If the call throws, Args stays
// untouched.
int TModelSession::AppServerInvoke(const QString &Method, TAppSrvArgs &Args)
{
    QVariantList values;
    values.reserve(Args.size());
    for (const TAppSrvArg &a : Args)
        values << a.Value;
    const int code = AppServerCall(Method, values);
    // The call may change the length of the list, so both sizes bound the loop; arguments without
    // a returned value keep their old one.
    for (qsizetype i = 0; i < Args.size() && i < values.size(); ++i) {
        if (Args[i].ByRef)
            Args[i].Value = values[i];
    }
    return code;
}

int TModelSession::ServiceNodeInvoke(const QString &Method, TAppSrvArgs &)
{
    throw ERQException(ModelSessionModule, QStringLiteral("ServiceNodeInvoke"),
                       QStringLiteral("%1: No service-node connection.").arg(Method));
}

IProviderDataSet &TModelSession::DataSet(const QString &Name)
{
    throw ERQException(ModelSessionModule, QStringLiteral("DataSet"),
                       QStringLiteral("%1: No application server connection.").arg(Name));
}

// The three transaction methods do nothing here, so code may bracket its work with them, but a
// rollback undoes nothing.
void TModelSession::BeginTransaction()
{
}

void TModelSession::CommitTransaction()
{
}

void TModelSession::RollbackTransaction()
{
}
