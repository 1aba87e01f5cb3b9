// The one road for reading data through a named request of the application
// server: fills the request's "@" parameters from name, value pairs, opens
// the dataset, reads RETURN_VALUE and "@FaultMessage", and turns every
// failure into an ERQDatabaseException naming the caller, the request, the
// parameters and the object concerned.
#pragma once

#include "providerdataset.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <exception>
#include <stdexcept>

class TRQObject;

// A request parameter name that the dataset does not know.
class EProviderParamError : public std::runtime_error
{
public:
    explicit EProviderParamError(const QString &msg) : std::runtime_error(msg.toStdString()) {}
};

// The outcome of a request when the caller asks for it instead of an exception.
struct TCdsResult
{
    QString FaultMessage; // "@FaultMessage" trimmed, empty when the request has none
    qint32 ReturnValue = 0;
};

// On whose behalf a request runs: the module of the exception (a class name) and, for an administered
// object, the object concerned.
struct TCdsCaller
{
    TCdsCaller(TRQObject *Obj);
    TCdsCaller(const TRQObject *Obj) : TCdsCaller(const_cast<TRQObject *>(Obj)) {}
    TCdsCaller(const QObject *Obj);
    TCdsCaller(const QString &ModuleName) : Module(ModuleName) {}
    TCdsCaller(const char *ModuleName) : Module(QString::fromUtf8(ModuleName)) {}

    QString Module;
    TRQObject *Object = nullptr;
};

// Request parameters are alternating names and values: {"@orgarea_name", area, "max_rows", 201}. A name
// without "@" gets one. Values: integers, booleans, a single character (QChar or char), texts (QString,
// QByteArray; an empty text is sent as null); any other kind is not set. A pair whose name is not a
// text is skipped; an odd last element is ignored.

// The request itself. Result null: every failure raises; else Result receives the code and fault text
// and nothing raises (a request that never ran gives -1 and the failure's text).
void OpenCdsEx(IProviderDataSet &DataSet, const TCdsCaller &Caller, const QString &FuncName,
               TCdsResult *Result, const QString &IndexFieldNames, const QVariantList &Params);
void OpenCds(IProviderDataSet &DataSet, const TCdsCaller &Caller, const QString &FuncName,
             const QString &IndexFieldNames, const QVariantList &Params);
void OpenCdsSorted(IProviderDataSet &DataSet, const TCdsCaller &Caller, const QString &FuncName,
                   const QStringList &IndexFields, const QVariantList &Params);
// Returns RETURN_VALUE and gives "@FaultMessage" in Fault; raises nothing.
int OpenCdsResult(IProviderDataSet &DataSet, const TCdsCaller &Caller, const QString &FuncName,
                  const QString &IndexFieldNames, QString &Fault, const QVariantList &Params);

// Raises the fitting ERQDatabaseException: the fault text when there is one; else, for a caught
// exception E with code 0 or -1, one made from E; else the registered text of SPName and Code.
[[noreturn]] void RaiseDBException(const std::exception *E, int Code, const QString &Fault, TRQObject *Obj,
                                   const QString &ParamText, const QString &SPName, const QString &ProcName,
                                   const QString &Module);

// The parameters as text for the log and the exception: @name=12, @flag=True, @text="abc", pairs
// separated by ", "; the values of passwords and keys show as *****.
QString CdsParamText(const QVariantList &Params);

QString JoinWithChar(const QStringList &Values, QChar Separator);

// A field's value, or Default when the dataset has no field of that name.
QString FieldStrDef(const IProviderDataSet &DataSet, const QString &FieldName, const QString &Default);
int FieldIntDef(const IProviderDataSet &DataSet, const QString &FieldName, int Default);
// True when the field's integer value is 1.
bool FieldBoolDef(const IProviderDataSet &DataSet, const QString &FieldName, bool Default);
