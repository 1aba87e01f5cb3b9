/*
 * Reads the disconnect methods from the server into a list and turns hexadecimal text into
 * strings. Load queues one call on the caller's batch, or on a batch of its own that it runs at
 * once. ReadRows is that call's callback and fills the list, so with a caller's batch the list
 * must live until the batch has run.
 */
#include "flowcatalogues.h"

#include "model/callrows.h"

#include "connection/vqconnection.h"

namespace {

int FlowCatalogueHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return 0;
}

} // namespace

QString HexToText(const QString &Hex)
{
    QByteArray bytes;
    bytes.reserve(Hex.size() / 2);
    for (qsizetype i = 0; i + 1 < Hex.size(); i += 2)
        bytes.append(char((FlowCatalogueHexDigit(Hex[i]) << 4) | FlowCatalogueHexDigit(Hex[i + 1])));
    QString text;
    text.reserve(bytes.size() / 2);
    // Low byte first: "4100" gives the bytes 41 and 00, hence U+0041. The quint8 casts keep a byte
    // of 80 or above from sign-extending, and a lone last byte is dropped.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(char16_t(quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8))));
    return text;
}

TDropMethodList::TDropMethodList(IBatchCallList *Batch)
{
    Load(Batch);
}

void TDropMethodList::Load(IBatchCallList *Batch)
{
    TCallerOrOwnBatch batch(Batch, QStringLiteral("TDropMethodList"), QStringLiteral("Load"));
    batch->AddCall(QStringLiteral("RQGetDisconnectMethods_2"), {QStringLiteral("DisconnectMethodId"), 0}, QString(),
                   0, [this](IBatchCall &Call) { ReadRows(Call); }, nullptr, {}, {DBParam::FaultMessage});
    if (batch.Owned())
        batch->Execute(bmBatch, true);
}

void TDropMethodList::ReadRows(IBatchCall &Call)
{
    // Clearing comes before the checks, so a failed reply leaves the list empty, not stale.
    Clear();
    const TRowSet rows = TRowSet::FromCall(Call);
    const int id = rows.Column(QStringLiteral("disconnect_method_id"));
    const int name = rows.Column(QStringLiteral("disconnect_method_name"));
    if (!Call.Succeeded() || id < 0 || name < 0)
        return;
    for (int r = 0; r < rows.RowCount(); ++r)
        Add(new TDropMethod(int(rows.Int(r, id)), rows.Str(r, name)));
}
