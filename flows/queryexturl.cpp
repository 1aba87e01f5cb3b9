/*
 * Checks external URL entries, reads them from the server and turns their changes into server
 * calls. The list's constructor adds a read whose callback builds one saved entry per reply row.
 * Insert, update and delete each add one call to a batch that the caller runs. A new entry learns
 * its id only from the insert's reply, and update and delete then use that id to name the entry.
 */
#include "queryexturl.h"

#include "base/textutils.h"
#include "connection/vqconnection.h"
#include "model/callrows.h"

#include <QUrl>

namespace {

constexpr int QuCodePageAscii = 20127;

const TCharSet &QuAddressChars()
{
    static const TCharSet chars = [] {
        TCharSet set;
        // The percent sign, "#", "*" and "~" are not in the set, so an address with an escape such
        // as "%20" or with a fragment is refused.
        set.AddChars(u"!$&'()+,-./:;=?@_");
        set.AddRange('0', '9').AddRange('A', 'Z').AddRange('a', 'z');
        return set;
    }();
    return chars;
}

const TCharSet &QuDescriptionChars()
{
    static const TCharSet chars({{32, 126}, {161, 255}});
    return chars;
}

} // namespace

TQueryCallExtUrl::TQueryCallExtUrl(int Id, const QString &Description, const QString &Address)
    : TXKQObject(Address, QString::number(Id), Address), FDescription(Description)
{
}

void TQueryCallExtUrl::SetValue(const QString &Address)
{
    TXKQObject::SetValue(Address);
    SetGuiName(Address);
}

bool TQueryCallExtUrl::CheckDescription(const QString &Text, QString &Message)
{
    return ValidateTextMsg(Text, Message, 0, CodePageLatin1, QuDescriptionChars(), false, 512);
}

bool TQueryCallExtUrl::ValidValue(const QString &Text, TSyntaxErrorInfo &Err)
{
    // Runs first, so the URL parser below only sees text of permitted length and characters, and a
    // bad character gets its own error details.
    if (!ValidateText(Text, Err, 8, QuCodePageAscii, QuAddressChars(), false, 2038))
        return false;
    const QUrl url(Text, QUrl::StrictMode);
    // The checks below judge the address as a whole, so they all report index 1 and count 0.
    auto fail = [&Err](const char *Message) {
        Err.Msg = QString::fromLatin1(Message);
        Err.Index = 1;
        Err.Count = 0;
        return false;
    };
    // An address that strict parsing rejects gets the protocol message too.
    if (!url.isValid() || url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) != 0)
        return fail("Invalid protocol. Must be \"https\".");
    if (url.host().isEmpty())
        return fail("Missing or invalid host in URL.");
    if (url.path().isEmpty())
        return fail("Missing or invalid path in URL.");
    return true;
}

bool TQueryCallExtUrl::CheckValue(const QString &Value, QString &Err) const
{
    TSyntaxErrorInfo err;
    const bool ok = ValidValue(Value, err);
    Err = err.Msg;
    return ok;
}

QString TQueryCallExtUrl::GetCategory() const
{
    return QStringLiteral("External URL");
}

void TQueryCallExtUrl::BatchAdd(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQInsQueryCallsExternalUrls"),
                   {QStringLiteral("UrlAddress"), Address(), QStringLiteral("UrlDescription"), FDescription},
                   QString(), 0, nullptr, this, {},
                   {DBParam::FaultMessage, TDBParamDef{QStringLiteral("UrlId"), QStringLiteral("INT")}});
}

void TQueryCallExtUrl::BatchAddDone(IBatchCall &Call)
{
    qint64 id = 0;
    // Without a positive id from the server the entry keeps its old id and the base class is not
    // told of a completed insert.
    if (!Call.Succeeded() || !Call.GetOutParamInt(QStringLiteral("UrlId"), id) || id <= 0)
        return;
    SetId(int(id));
    TXKQObject::BatchAddDone(Call);
}

void TQueryCallExtUrl::BatchMod(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQUpdQueryCallsExternalUrls"),
                   {QStringLiteral("UrlId"), Id(), QStringLiteral("UrlAddress"), Address(),
                    QStringLiteral("UrlDescription"), FDescription},
                   QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
}

void TQueryCallExtUrl::BatchDel(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQDelQueryCallsExternalUrls"), {QStringLiteral("UrlId"), Id()}, QString(), 0,
                   nullptr, this, {}, {DBParam::FaultMessage});
}

// --- TQueryCallExtUrlList ---

TQueryCallExtUrlList::TQueryCallExtUrlList(IBatchCallList *Batch)
{
    SetSorted(false);
    TCallerOrOwnBatch batch(Batch, QStringLiteral("TQueryCallExtUrlList"), QStringLiteral("Create"));
    // The callback holds this list, so the list must outlive a caller's batch. Until that batch
    // has run, the list has no entries.
    batch->AddCall(QStringLiteral("RQGetQueryCallsExternalUrls"), {}, QString(), 0,
                   [this](IBatchCall &Call) { ReadRows(Call); }, nullptr, {}, {DBParam::FaultMessage});
    if (batch.Owned())
        batch->Execute(bmBatch, true);
}

TQueryCallExtUrlList::~TQueryCallExtUrlList()
{
    FreeObjects();
}

void TQueryCallExtUrlList::ReadRows(IBatchCall &Call)
{
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> c;
    if (!Call.Succeeded() ||
        !rows.MapColumns({QStringLiteral("url_id"), QStringLiteral("url_address"), QStringLiteral("url_description")},
                         c))
        return;
    for (int r = 0; r < rows.RowCount(); ++r) {
        // The constructor takes the description before the address, hence c[2] ahead of c[1].
        auto *url = new TQueryCallExtUrl(int(rows.Int(r, c[0])), rows.Str(r, c[2]), rows.Str(r, c[1]));
        url->SetSaved();
        Add(url);
    }
}
