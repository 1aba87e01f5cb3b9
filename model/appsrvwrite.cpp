/*
 * Runs application-server writes and provider reads through the model session. A write that fails,
 * by exception or by non-zero result, reaches the caller as ERQDatabaseException.
 */
#include "model/appsrvwrite.h"

#include "base/exceptions.h"
#include "base/provider.h"
#include "base/providerdataset.h"
#include "base/rqobject.h"
#include "base/textutils.h"
#include "connection/appsrvroad.h"
#include "model/modelsession.h"

void AppServerWrite(TRQObject *Obj, const QString &Method, const QString &Operation,
                    const QVariantList &Pairs, const QStringList &ByRef)
{
    TAppSrvArgs args;
    // Arguments go by position; names serve to pick the by-reference ones and to describe the call
    // in errors. A trailing name without a value is left out.
    for (qsizetype i = 0; i + 1 < Pairs.size(); i += 2) {
        if (ByRef.contains(Pairs.at(i).toString()))
            args << TAppSrvArg::Ref(Pairs.at(i + 1));
        else
            args << TAppSrvArg(Pairs.at(i + 1));
    }
    const QString params =
        ArgsToText(QVariantList{QStringLiteral("active_user"), ModelSession().ActiveUser()} + Pairs);
    const QString module = Obj ? Obj->ClassName() : QString();
    int code = 0;
    try {
        code = ModelSession().AppServerInvoke(Method, args);
    } catch (const ERQDatabaseException &) {
        // Passed on unchanged, so that the handler below does not wrap it a second time.
        throw;
    } catch (const std::exception &e) {
        throw ERQDatabaseException::CreateFromException(e, module, Operation, Method, params, Obj);
    }
    if (code != 0)
        throw ERQDatabaseException::CreateByCode(code, module, Operation, Method, params, Obj);
}

void ReadProviderRows(const QString &DataSetName, const TCdsCaller &Caller, const QString &FuncName,
                      const QString &IndexFields, const QVariantList &Params,
                      const std::function<void(IProviderDataSet &Row)> &Row)
{
    IProviderDataSet &ds = ModelSession().DataSet(DataSetName);
    OpenCds(ds, Caller, FuncName, IndexFields, Params);
    try {
        // The loop moves the data set on, so the callback must only read the current row.
        for (; !ds.Eof(); ds.Next())
            Row(ds);
    } catch (...) {
        // Closed here too, so a throwing callback does not leave it open.
        ds.Close();
        throw;
    }
    ds.Close();
}
