// One late-bound write of an administered object on the application server.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

class TRQObject;

// Pairs are name, value pairs; the values are the method's arguments in order (the session puts the active
// user first), those named in ByRef passed by reference. A failure of the call, or a result other than 0,
// raises ERQDatabaseException with the method, the operation, the object and the arguments as name=value
// text (the active user first).
void AppServerWrite(TRQObject *Obj, const QString &Method, const QString &Operation, const QVariantList &Pairs,
                    const QStringList &ByRef = {});
