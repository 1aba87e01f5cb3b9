/*
 * Reads the service node's servers into objects and writes each one back through stored
 * procedures. The list requests every server when it is made and fills itself from the reply
 * callback. The setters mark a server changed just when the value differs, and insert and update
 * send the same set of fields. Run carries each write, either in the caller's batch or in one of
 * its own. The id that an insert returns is stored in the object, because update and delete name
 * the row by it.
 */
#include "servicenodeserver.h"

#include "connection/vqconnection.h"
#include "model/callrows.h"
#include "shell/core/ipaddress.h"

namespace {

// The same name is the input parameter of read, update and delete and the output parameter of the
// insert.
const QString ServerId = QStringLiteral("RQServerId");

} // namespace

TQuorServer::TQuorServer(const QString &Name) : TXKQObject(QString(), QString(), Name)
{
    SetNew();
}

void TQuorServer::SetActive(bool Value)
{
    if (Value != FActive) {
        FActive = Value;
        SetChanged();
    }
}

void TQuorServer::SetIvrStatistics(bool Value)
{
    if (Value != FIvrStatistics) {
        FIvrStatistics = Value;
        SetChanged();
    }
}

void TQuorServer::SetLocationId(int Value)
{
    if (Value != FLocationId) {
        FLocationId = Value;
        SetChanged();
    }
}

void TQuorServer::SetMaster(bool Value)
{
    if (Value != FMaster) {
        FMaster = Value;
        SetChanged();
    }
}

void TQuorServer::SetPortNumber(int Value)
{
    if (Value != FPortNumber) {
        FPortNumber = Value;
        SetChanged();
    }
}

// Names and values alternate in one flat list, flags going as 1 or 0. A field added here reaches
// both insert and update.
QVariantList TQuorServer::WriteParams() const
{
    return {QStringLiteral("RQServerName"), GuiName(),
            QStringLiteral("Description"), FDescription,
            QStringLiteral("IPAddress"), FIPAddress,
            QStringLiteral("PortNumber"), FPortNumber,
            QStringLiteral("RQLocationId"), FLocationId,
            QStringLiteral("ProtocolVersion"), FProtocolVersion,
            QStringLiteral("IsMaster"), FMaster ? 1 : 0,
            QStringLiteral("IsActivated"), FActive ? 1 : 0,
            QStringLiteral("IvrStatistics"), FIvrStatistics ? 1 : 0};
}

// The call goes into the caller's batch; without one into a "v1/batch" of its own, run at once.
void TQuorServer::Run(IBatchCallList *Batch, const QString &Procedure, const QVariantList &Params,
                      const QList<TDBParamDef> &Out)
{
    // Declared outside the if because Batch points into it until the call has run.
    std::unique_ptr<IBatchCallList> own;
    if (!Batch) {
        own = NewOwnBatch(ClassName(), Procedure);
        Batch = own.get();
    }
    Batch->AddCall(Procedure, Params, QString(), 0, nullptr, this, {}, Out);
    // A caller's batch is not executed here; that stays with the caller.
    if (own)
        own->Execute(bmBatch, true);
}

void TQuorServer::BatchAdd(IBatchCallList *Batch)
{
    Run(Batch, QStringLiteral("RQInsServers_2"), WriteParams(),
        {TDBParamDef{ServerId, QStringLiteral("INT")}, DBParam::FaultMessage});
}

void TQuorServer::BatchAddDone(IBatchCall &Call)
{
    qint64 id = 0;
    // After a failed insert, or one without the output value, the object keeps its former id. The
    // base class is told in either case.
    if (Call.Succeeded() && Call.GetOutParamInt(ServerId, id))
        SetId(int(id));
    TXKQObject::BatchAddDone(Call);
}

void TQuorServer::BatchMod(IBatchCallList *Batch)
{
    Run(Batch, QStringLiteral("RQUpdServers_2"), QVariantList{ServerId, Id()} + WriteParams(),
        {DBParam::FaultMessage});
}

void TQuorServer::BatchDel(IBatchCallList *Batch)
{
    Run(Batch, QStringLiteral("RQDelServers_2"), {ServerId, Id()}, {DBParam::FaultMessage});
}

QString TQuorServer::GetCategory() const
{
    return QStringLiteral("Quor server");
}

bool TQuorServer::ValidValue(const QString &Address, QString &Err)
{
    TIPv4Address address;
    TSyntaxErrorInfo info;
    const bool ok = CheckIPAddress(Address, true, address, info);
    Err = ok ? QString() : info.Msg;
    return ok;
}

// --- TQuorServerList ---

TQuorServerList::TQuorServerList(IBatchCallList *Batch)
{
    SetSorted(false);
    TCallerOrOwnBatch batch(Batch, QStringLiteral("TQuorServerList"), QStringLiteral("Create"));
    // Id 0 asks for all servers. The callback holds this list, so the list must live until the
    // batch has run.
    batch->AddCall(QStringLiteral("RQGetServers_2"), {ServerId, 0}, QString(), 0,
                   [this](IBatchCall &Call) { ReadRows(Call); }, nullptr, {}, {DBParam::FaultMessage});
    if (batch.Owned())
        batch->Execute(bmBatch, true);
}

void TQuorServerList::ReadRows(IBatchCall &Call)
{
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> c;
    // Checked before the old objects are freed, so a failed call or a missing column leaves the
    // list as it was. The indexes in c follow the order of the names given here, not the order of
    // the reply's columns.
    if (!Call.Succeeded() ||
        !rows.MapColumns({QStringLiteral("rq_server_id"), QStringLiteral("rq_server_name"),
                          QStringLiteral("is_activated"), QStringLiteral("description"), QStringLiteral("is_master"),
                          QStringLiteral("ip_address"), QStringLiteral("ivr_statistics"),
                          QStringLiteral("rq_location_id"), QStringLiteral("port_number"),
                          QStringLiteral("protocol_version"), QStringLiteral("xkq_time_diff")},
                         c))
        return;
    FreeObjects();
    for (int r = 0; r < rows.RowCount(); ++r) {
        auto *s = new TQuorServer(rows.Str(r, c[1]));
        s->SetId(int(rows.Int(r, c[0])));
        s->FActive = JSONValueToBool(rows.Cell(r, c[2]));
        s->FDescription = rows.Str(r, c[3]);
        s->FMaster = JSONValueToBool(rows.Cell(r, c[4]));
        s->FIPAddress = rows.Str(r, c[5]);
        s->FIvrStatistics = JSONValueToBool(rows.Cell(r, c[6]));
        s->FLocationId = int(rows.Int(r, c[7]));
        s->FPortNumber = int(rows.Int(r, c[8]));
        s->FProtocolVersion = rows.Str(r, c[9]);
        s->FTimeOffset = int(rows.Int(r, c[10]));
        // The constructor marks a server as new, so this must follow the filling of the fields;
        // otherwise a row just read would count as one to insert.
        s->SetSaved();
        Add(s);
    }
}

void TQuorServerList::SetMaster(TQuorServer *Server)
{
    // With A as master and B given, A and B change and a third server C stays unchanged.
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->SetMaster(GetItem(i) == Server);
}

bool TQuorServerList::IsAddressUnique(const TQuorServer *Server, const QString &Address, int Port) const
{
    // An empty address with port 5060 tests the server's present address against the new port.
    // Without a server both arguments are compared as given.
    const QString address = Address.isEmpty() && Server ? Server->IPAddress() : Address;
    const int port = Port < 0 && Server ? Server->PortNumber() : Port;
    for (int i = 0; i < Count(); ++i) {
        const TQuorServer *s = GetItem(i);
        if (s != Server && s->IPAddress() == address && s->PortNumber() == port)
            return false;
    }
    return true;
}
