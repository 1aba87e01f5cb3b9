// One late-bound method of the application server for an object of the routing
// model: the call, its parameters as name=value text for the exception, and
// the failure raised as ERQDatabaseException with the method, the operation and
// the object's class.
#pragma once

#include "connection/appsrvroad.h"

#include <QString>
#include <QStringList>

class TRQObject;

namespace RoutingCall {

// The active user goes first (the session adds it); Args follow, named by Names in the exception text
// (the active user first). A result other than 0 raises ERQDatabaseException by code; an exception of
// the road becomes one with code -1.
void Invoke(TRQObject *Obj, const QString &Method, const QString &Operation, TAppSrvArgs &Args,
            const QStringList &Names);
// The same with the parameters' text given as it stands.
void InvokeWithText(TRQObject *Obj, const QString &Method, const QString &Operation, TAppSrvArgs &Args,
                    const QString &ParamText);
// A method that takes no active user: exactly Args.
void InvokeWithoutUser(TRQObject *Obj, const QString &Method, const QString &Operation, TAppSrvArgs &Args,
                       const QString &ParamText);

} // namespace RoutingCall
