/*
 * Reads and writes an area's allowed web origins and its web API switch through batch calls, with
 * the area's name sent in each call. The read calls hand their results to OriginsLoaded and
 * OrgAreaParamLoaded, while the change calls carry no handler of their own. ChangeInDB gathers the
 * pending changes in its own batch and runs them as one transaction.
 */
#include "websdk.h"
#include "model/callrows.h"

namespace
{
const QString WsAreaParam = QStringLiteral("orgarea_name");
// Names both the input parameter of the change call and the output parameter of the read call.
const QString WsEnableParam = QStringLiteral("enable_webapi");
} // namespace

void TWebSDKOrigins::SetEnableWebApi(bool Value)
{
    // Setting the same value again leaves the state untouched, so it causes no needless save.
    if (Value == FEnableWebApi)
        return;
    FEnableWebApi = Value;
    SetChanged();
}

void TWebSDKOrigins::AddGetOriginsCall(IBatchCallList *Batch)
{
    QueueOn(Batch, [this](IBatchCallList &b) {
        b.AddCall(QStringLiteral("WebSDKGetAllowedOrigin2"), {WsAreaParam, OrgName()}, QString(), 0,
                  [this](IBatchCall &Call) { OriginsLoaded(Call); }, this);
    });
}

void TWebSDKOrigins::AddGetOrgAreaParamCall(IBatchCallList *Batch)
{
    QueueOn(Batch, [this](IBatchCallList &b) {
        b.AddCall(QStringLiteral("WebSDKGetOrgAreaParam2"), {WsAreaParam, OrgName()}, QString(), 0,
                  [this](IBatchCall &Call) { OrgAreaParamLoaded(Call); }, this, {},
                  {TDBParamDef{WsEnableParam, QStringLiteral("INT")}});
    });
}

void TWebSDKOrigins::AddChangeOriginsCall(IBatchCallList *Batch)
{
    QueueOn(Batch, [this](IBatchCallList &b) {
        b.AddCall(QStringLiteral("WebSDKChangeAllowedOrigin2"),
                  {WsAreaParam, OrgName(), QStringLiteral("allowed_origin_list"), GetOriginsText()}, QString(), 0,
                  nullptr, this);
    });
}

void TWebSDKOrigins::AddChangeOrgAreaParamCall(IBatchCallList *Batch)
{
    QueueOn(Batch, [this](IBatchCallList &b) {
        b.AddCall(QStringLiteral("WebSDKChangeOrgAreaParam2"),
                  {WsAreaParam, OrgName(), WsEnableParam, FEnableWebApi ? 1 : 0}, QString(), 0, nullptr, this);
    });
}

void TWebSDKOrigins::OrgAreaParamLoaded(IBatchCall &Call)
{
    if (!Call.Succeeded())
        return; // stays new: the switch shown is not the server's
    qint64 number = 0;
    QString text;
    // A number is tried first, then text: "TRUE" and "1" switch it on, while "0" and "abc" give
    // off, because toLongLong returns 0 for text it cannot parse.
    if (Call.GetOutParamInt(WsEnableParam, number))
        FEnableWebApi = number != 0;
    else if (Call.GetOutParamStr(WsEnableParam, text))
        FEnableWebApi = text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text.toLongLong() != 0;
    else
        FEnableWebApi = false;
    // The field was assigned directly, since SetEnableWebApi would have marked the loaded value as
    // a change.
    SetSaved();
}

void TWebSDKOrigins::BatchAdd(IBatchCallList *Batch)
{
    SetChanged();
    TOrigins::BatchAdd(Batch);
}

void TWebSDKOrigins::ChangeInDB()
{
    std::unique_ptr<IBatchCallList> batch = NewOwnBatch(ClassName(), QStringLiteral("ChangeInDB"));
    // BatchSaveToDB queues BatchMod (BatchAdd for settings never read) with the done handler that frees
    // the deleted origins and marks the settings saved; a refused call of the transaction raises before
    // any handler runs, so nothing is freed or marked.
    BatchSaveToDB(batch.get());
    // An empty batch is never executed, so no done handler could mark the settings saved.
    if (!batch->HasCalls()) {
        SetSaved();
        return;
    }
    batch->Execute(bmTransaction, true);
}
