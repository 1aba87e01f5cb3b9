/*
 * Keeps connection points as editable objects, checks their names and exchanges them with the
 * server through batch calls. TConnectionList::Create queues the read, and ReadRows turns the
 * answer into TConnection objects that start out saved. The number setters mark an object as
 * changed only when the value differs. The Batch methods of TConnection just add a call to the
 * batch they are given; executing it is left to the caller.
 */
#include "connectionpoint.h"
#include "base/textutils.h"
#include "model/callrows.h"

namespace {

// Put after each error text of ValidateName, on a line of its own; ValidateDnsName does not use
// it.
const QString CpSample = QStringLiteral("\n") + QStringLiteral("Sample value") + QStringLiteral(": \"server@domain\"");
const QString CpNotAllowed = QStringLiteral("Character \"%1\" at position %2 is not allowed.");

} // namespace

TConnection::TConnection() : TRQObject(QString(), QString(), nullptr, QString(), true) {}

TConnection *TConnection::FromRow(const QString &Node, const QString &Dns, int Port, int AppSrvPort, int MaxClients,
                                  const QString &User, const QString &Password)
{
    auto *c = new TConnection();
    c->SetDBName(Node);
    c->SetGuiName(Dns);
    c->FPort = Port;
    c->FAppSrvPort = AppSrvPort;
    c->FMaxClients = MaxClients;
    c->FSnUserName = User;
    c->FSnPassword = Password;
    // Has to come last: the constructor creates the object as new, yet a row just read has nothing
    // to send. The caller owns the result.
    c->SetSaved();
    return c;
}

void TConnection::SetPort(int Value)
{
    // Setting the same value again is no change, so writing back an unedited number leaves the
    // object unmarked.
    if (Value != FPort) {
        FPort = Value;
        SetChanged();
    }
}

void TConnection::SetAppSrvPort(int Value)
{
    if (Value != FAppSrvPort) {
        FAppSrvPort = Value;
        SetChanged();
    }
}

void TConnection::SetMaxClients(int Value)
{
    if (Value != FMaxClients) {
        FMaxClients = Value;
        SetChanged();
    }
}

void TConnection::SetSnUserName(const QString &Value)
{
    SetStringField(Value, FSnUserName);
}

void TConnection::SetSnPassword(const QString &Value)
{
    SetStringField(Value, FSnPassword);
}

bool TConnection::IsNameChar(QChar C)
{
    // Only ASCII ranges are tested, so "é" is refused, which QChar::isLetter would accept.
    // NameCharsText spells out this set and has to change with it.
    const char16_t c = C.unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'/' ||
           c == u'_' || c == u'.' || c == u'-' || c == u'@';
}

QString TConnection::NameCharsText()
{
    return QStringLiteral("\"a\"..\"z\",\"A\"..\"Z\",\"0\"..\"9\",\"/\",\"_\",\".\",\"-\",\"@\"");
}

bool TConnection::ValidateName(const QString &Name, QString &Err)
{
    Err.clear();
    int at = -1;
    for (int i = 0; i < Name.size() && Err.isEmpty(); ++i) {
        const QChar c = Name.at(i);
        if (!IsNameChar(c))
            Err = CpNotAllowed.arg(c).arg(i + 1);
        else if (c == u'@') {
            // An "@" is wrong at either end or when one came before: "a@b@c" fails at position 4,
            // counted from 1. Setting Err also ends the loop, so only the first error is reported.
            if (i == 0 || i == Name.size() - 1 || at >= 0)
                Err = CpNotAllowed.arg(c).arg(i + 1);
            at = i;
        }
    }
    // An empty name ends up here too, as the loop does not run and at stays -1.
    if (Err.isEmpty() && at < 0)
        Err = QStringLiteral("Missing \"%1\" in %2.").arg(QStringLiteral("@"), QStringLiteral("Node name").toLower());
    if (Err.isEmpty())
        return true;
    Err += CpSample;
    return false;
}

bool TConnection::ValidateDnsName(const QString &Name, QString &Err)
{
    Err.clear();
    QByteArray ansi;
    int pos = 0;
    FirstNonAnsiChar(Name, pos, ansi);
    // pos is compared as a position counted from 1, with 0 for none. An empty name passes, and "@"
    // may stand anywhere, unlike in ValidateName.
    for (int i = 0; i < Name.size(); ++i)
        if (!IsNameChar(Name.at(i)) || (pos > 0 && i + 1 == pos)) {
            Err = CpNotAllowed.arg(Name.at(i)).arg(i + 1);
            return false;
        }
    return true;
}

void TConnection::BatchAdd(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("ConnectionPointAdd2"),
                   {QStringLiteral("dns_name"), DnsName(), QStringLiteral("node_name"), NodeName(),
                    QStringLiteral("port"), FPort, QStringLiteral("appsrv_port"), FAppSrvPort,
                    QStringLiteral("max_clients"), FMaxClients, QStringLiteral("sn_username"), FSnUserName,
                    QStringLiteral("sn_password"), FSnPassword},
                   QStringLiteral("sn_password"), 0, nullptr, this);
}

void TConnection::BatchMod(IBatchCallList *Batch)
{
    // Neither dns_name nor the two ports are part of this call; BatchAdd is where they are sent.
    Batch->AddCall(QStringLiteral("ConnectionPointChange2"),
                   {QStringLiteral("node_name"), NodeName(), QStringLiteral("max_clients"), FMaxClients,
                    QStringLiteral("sn_username"), FSnUserName, QStringLiteral("sn_password"), FSnPassword},
                   QStringLiteral("sn_password"), 0, nullptr, this);
}

void TConnection::BatchDel(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("ConnectionPointDel"), {QStringLiteral("node_name"), NodeName()}, QString(), 0,
                   nullptr, this, {2});
}

TConnectionList::TConnectionList()
{
    SetSorted(false);
}

TConnectionList::~TConnectionList()
{
    FreeObjects();
}

TConnectionList *TConnectionList::Create(IBatchCallList *Batch)
{
    auto list = std::make_unique<TConnectionList>();
    std::unique_ptr<IBatchCallList> own;
    if (!Batch) {
        own = NewOwnBatch(QStringLiteral("TConnectionList"), QStringLiteral("Create"));
        Batch = own.get();
    }
    TConnectionList *raw = list.get();
    // The callback holds a raw pointer, so with a caller's batch the list must live until that
    // batch has run, and it is empty until then. Without one, the own batch runs before the
    // return.
    Batch->AddCall(QStringLiteral("ConnectionPointGet"), {}, QString(), 0,
                   [raw](IBatchCall &Call) { raw->ReadRows(Call); }, nullptr);
    if (own)
        own->Execute(bmBatch, true);
    return list.release();
}

void TConnectionList::ReadRows(const IBatchCall &Call)
{
    // A failed call, like columns that cannot be mapped below, leaves the list empty without an
    // exception from here.
    if (!Call.IsOk())
        return;
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> c;
    if (!rows.MapColumns({QStringLiteral("node_name"), QStringLiteral("dns_name"), QStringLiteral("port"),
                          QStringLiteral("appsrv_port"), QStringLiteral("max_clients"), QStringLiteral("sn_username"),
                          QStringLiteral("sn_password")},
                         c))
        return;
    // The indexes in c follow the order of the names above: c[0] is node_name, c[6] sn_password. A
    // change to that list has to be repeated here.
    for (int r = 0; r < rows.RowCount(); ++r)
        Add(TConnection::FromRow(rows.Str(r, c[0]), rows.Str(r, c[1]), int(rows.Int(r, c[2])), int(rows.Int(r, c[3])),
                                 int(rows.Int(r, c[4])), rows.Str(r, c[5]), rows.Str(r, c[6])));
}
