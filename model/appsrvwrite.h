// Late-bound writes and named requests of the application server for the model objects.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

class TRQObject;

// Pairs are name, value pairs; the values are the method's arguments in order (the session puts the active
// user first), those named in ByRef passed by reference. A failure of the call, or a result other than 0,
// raises ERQDatabaseException with the method, the operation, the object and the arguments as name=value
// text (the active user first).
void AppServerWrite(TRQObject *Obj, const QString &Method, const QString &Operation,
                    const QVariantList &Pairs, const QStringList &ByRef = {});

class IProviderDataSet;
struct TCdsCaller;

// Opens the named request of the application server (OpenCds with Params, sorted by IndexFields), hands
// every row to Row and closes the dataset, also when the request or Row raises.
void ReadProviderRows(const QString &DataSetName, const TCdsCaller &Caller, const QString &FuncName,
                      const QString &IndexFields, const QVariantList &Params,
                      const std::function<void(IProviderDataSet &Row)> &Row);
