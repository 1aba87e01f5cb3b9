/*
 * Passes application-server calls to the model session and turns a nonzero result or a standard
 * exception into ERQDatabaseException; the public functions differ in how the parameter text is
 * made and whether the active user is sent, and they meet in RoutingCallRun.
 */
#include "routingcall.h"

#include "base/exceptions.h"
#include "base/rqobject.h"
#include "model/modelsession.h"

namespace RoutingCall {

namespace {

void RoutingCallRun(TRQObject *Obj, const QString &Method, const QString &Operation, TAppSrvArgs &Args,
                    const QString &ParamText, bool WithUser)
{
    const QString module = Obj ? Obj->ClassName() : QStringLiteral("RoutingCall");
    int code = 0;
    try {
        code = WithUser ? ModelSession().AppServerInvoke(Method, Args)
                        : ModelSession().AppServerInvokeWithoutUser(Method, Args);
    } catch (const ERQDatabaseException &) {
        // Caught ahead of std::exception so that an error which already carries its code and
        // context passes through unwrapped.
        throw;
    } catch (const std::exception &e) {
        throw ERQDatabaseException::CreateFromException(e, module, Operation, Method, ParamText, Obj);
    }
    if (code != 0)
        throw ERQDatabaseException::CreateByCode(code, module, Operation, Method, ParamText, Obj);
}

} // namespace

void InvokeWithText(TRQObject *Obj, const QString &Method, const QString &Operation, TAppSrvArgs &Args,
                    const QString &ParamText)
{
    RoutingCallRun(Obj, Method, Operation, Args, ParamText, true);
}

void InvokeWithoutUser(TRQObject *Obj, const QString &Method, const QString &Operation, TAppSrvArgs &Args,
                       const QString &ParamText)
{
    RoutingCallRun(Obj, Method, Operation, Args, ParamText, false);
}

void Invoke(TRQObject *Obj, const QString &Method, const QString &Operation, TAppSrvArgs &Args,
            const QStringList &Names)
{
    QStringList parts;
    if (!Names.isEmpty())
        parts << Names.first() + u'=' + ModelSession().ActiveUser();
    // Names is one ahead of Args because of the active user: Args[0] pairs with Names[1].
    // Arguments beyond the names are left out of the text, such as a trailing Ref that receives a
    // new id.
    for (qsizetype i = 0; i < Args.size() && i + 1 < Names.size(); ++i)
        parts << Names.at(i + 1) + u'=' + Args.at(i).Value.toString();
    InvokeWithText(Obj, Method, Operation, Args, parts.join(QStringLiteral(", ")));
}

} // namespace RoutingCall
