/*
 * Helpers for the routing targets: building a watched parameter list, holding a failure back until
 * the object's save returns, and reading rows by a direct call. ExecuteOwnBundle fills a
 * TPendingFailure, which Raise later empties.
 */
#include "routingsupport.h"

#include "callparam.h"

#include "base/exceptions.h"
#include "connection/vqconnection.h"
#include "model/modelsession.h"

std::unique_ptr<TCallParamList> MakeEventParamList(bool HasId, int EventId, TCallParamStore *Store,
                                                   TParamListWatch &Watch)
{
    auto list = std::make_unique<TCallParamList>();
    list->SetSorted(false);
    list->SetOwnsObjects(false);
    if (HasId && EventId > 0 && Store)
        list->GetByEventId(EventId, *Store);
    // Set after the filling, so the parameters read here do not reach Watch as changes. Watch must
    // outlive the list.
    list->SetOwner(&Watch);
    return list;
}

void TPendingFailure::KeepMessage(const QString &Module, const QString &ProcName, const QString &Message,
                                  TRQObject *Obj)
{
    FFailure = std::make_exception_ptr(ERQException(Module, ProcName, Message, Obj));
}

void TPendingFailure::Raise()
{
    if (!FFailure)
        return;
    std::exception_ptr failure = std::move(FFailure);
    // Forgotten before the throw, so a second Raise does nothing.
    FFailure = nullptr;
    std::rethrow_exception(failure);
}

bool ExecuteOwnBundle(IBatchCallList &Batch, const QString &Module, const QString &ProcName, TRQObject *Obj,
                      TPendingFailure &Failure)
{
    Batch.SetFailureRaisedByCaller(true);
    const int code = Batch.Execute(bmBundle, true);
    try {
        // Throws for a failed call; the handler turns that into a kept failure and false.
        RaiseFailedCall(Batch, code, Module, ProcName, Obj);
    } catch (const std::exception &) {
        Failure.Keep(std::current_exception());
        return false;
    }
    return true;
}

TRowSet DirectCallRows(const QString &Proc, const QVariantList &Params)
{
    TJSONHandle reply;
    const int code = ModelSession().CallSPOut(Proc, Params, {DBParam::FaultMessage}, reply);
    if (code != 0)
        return TRowSet();
    return TRowSet(reply.HasData, reply.Columns, reply.Rows);
}
