/*
 * Loads and stores the script API settings of one area through four server calls, two that read
 * and two that write. Each Add method only queues its call, which runs when the batch is executed.
 * Results of the reads arrive in completion callbacks, while the writes have none and depend on
 * the transaction to report a failure.
 */
#include "jsapiorigins.h"
#include "model/callrows.h"

namespace {
const QString JsArea = QStringLiteral("orgarea_name");
const QString JsNoOrigin = QStringLiteral("accept_no_origin_header");
const QString JsScript = QStringLiteral("script_url");
} // namespace

void TJSAPIOrigins::SetScriptUrl(const QString &Value)
{
    if (Value == FScriptUrl)
        return;
    FScriptUrl = Value;
    SetChanged();
}

bool TJSAPIOrigins::ValidOrigin(const QString &Text, QString &Err)
{
    if (Text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        Text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return true;
    Err = QStringLiteral("Origin must begin with \"http://\" or \"https://\"");
    return false;
}

void TJSAPIOrigins::AddGetOriginsCall(IBatchCallList *Batch)
{
    if (Owner() && Owner()->IsNew())
        return;
    QueueOn(Batch, [this](IBatchCallList &b) {
        b.AddCall(QStringLiteral("JSApiGetAllowedOrigin2"), {JsArea, OrgName()}, QString(), 0,
                  [this](IBatchCall &Call) { OriginsLoaded(Call); }, this);
    });
}

void TJSAPIOrigins::AddGetOrgAreaParamCall(IBatchCallList *Batch)
{
    QueueOn(Batch, [this](IBatchCallList &b) {
        // The two trailing definitions declare the output parameters. OrgAreaParamLoaded fetches
        // the address under the same JsScript name, so both must stay in step.
        b.AddCall(QStringLiteral("JSApiGetOrgAreaParam3"), {JsArea, OrgName()}, QString(), 0,
                  [this](IBatchCall &Call) { OrgAreaParamLoaded(Call); }, this, {},
                  {TDBParamDef{JsNoOrigin, QStringLiteral("INT")}, TDBParamDef{JsScript, QStringLiteral("string")}});
    });
}

void TJSAPIOrigins::AddChangeOriginsCall(IBatchCallList *Batch)
{
    QueueOn(Batch, [this](IBatchCallList &b) {
        b.AddCall(QStringLiteral("JSApiChangeAllowedOrigin2"),
                  {JsArea, OrgName(), QStringLiteral("allowed_origin_list"), GetOriginsText()}, QString(), 0, nullptr,
                  this);
    });
}

void TJSAPIOrigins::AddChangeOrgAreaParamCall(IBatchCallList *Batch)
{
    QueueOn(Batch, [this](IBatchCallList &b) {
        b.AddCall(QStringLiteral("JSApiChangeOrgAreaParam3"),
                  {JsArea, OrgName(), JsNoOrigin, AcceptNoOriginHeader() ? 1 : 0, JsScript, FScriptUrl}, QString(), 0,
                  nullptr, this);
    });
}

void TJSAPIOrigins::OrgAreaParamLoaded(IBatchCall &Call)
{
    TOrigins::OrgAreaParamLoaded(Call);
    QString text;
    // When the call fails or yields no address, the current one stays. The direct assignment adds
    // no changed mark.
    if (Call.Succeeded() && Call.GetOutParamStr(JsScript, text))
        FScriptUrl = text;
}

void TJSAPIOrigins::ChangeInDB()
{
    std::unique_ptr<IBatchCallList> batch = NewOwnBatch(ClassName(), QStringLiteral("ChangeInDB"));
    // A refused call of the transaction raises before any completion runs: nothing is freed or marked.
    BatchSaveToDB(batch.get());
    // With nothing queued there is no transaction to run, yet the status is still cleared here.
    if (!batch->HasCalls()) {
        SetSaved();
        return;
    }
    batch->Execute(bmTransaction, true);
}
