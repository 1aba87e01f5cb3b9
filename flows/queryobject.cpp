/*
 * Implements a flow's query object with its query call, its query data table and its parameter
 * bindings, plus the catalogues the flow list shares among such objects. An object refers to a
 * call or table by pointer, or by a remembered id while the pointer is not resolved. The flow list
 * loads a catalogue on first use and lets loaded objects turn ids into pointers; before it drops
 * one, they go back to ids. Bindings are read when first asked for and belong to the object.
 * Saving adds the changed bindings and the object's row to a batch, after saving a changed query
 * call whose id the row needs.
 */
#include "queryobject.h"

#include "callparam.h"
#include "dialogflow.h"
#include "flows/queryexturl.h"
#include "querydata.h"

#include "connection/vqconnection.h"
#include "model/modelsession.h"

namespace {

struct TQoReceiverText
{
    int Receiver;
    const char *Text;
};

// QueryReceiverOrder lists the same eight receivers; a new one has to go into both, or it shows up
// without a text or not at all.
const TQoReceiverText QoReceiverTexts[] = {
    {qrLocalDatabase, "Local database"}, {qrExternalDatabase, "External database"},
    {qrQdmAc, "QDM/AC"},                 {qrProcessFunction, "Process function"},
    {qrQuor, "Quor"},                    {qrIvr, "IVR"},
    {qrLocalQueryData, "Local query data"}, {qrExternalUrl, "External URL"},
};

// Alternating names and values that start the argument list of the object's server calls. A null
// object gives 0 for both ids.
QVariantList QoObjectKey(const TFlowObject *Object)
{
    return {QStringLiteral("DialogFlowId"), Object ? Object->FlowId() : 0, QStringLiteral("DialogObjectId"),
            Object ? Object->Id() : 0};
}

} // namespace

// A receiver that is not in the table gives a null string.
QString QueryReceiverText(int Receiver)
{
    for (const TQoReceiverText &t : QoReceiverTexts) {
        if (t.Receiver == Receiver)
            return QString::fromLatin1(t.Text);
    }
    return QString();
}

QList<int> QueryReceiverOrder()
{
    return {qrLocalDatabase, qrLocalQueryData, qrExternalDatabase, qrQdmAc,
            qrProcessFunction, qrQuor, qrIvr, qrExternalUrl};
}

// --- TQueryCall ---

TQueryCall::TQueryCall(const QString &Name, int Receiver)
    : TXKQObject(QString(), QStringLiteral("0"), Name), FReceiver(Receiver)
{
}

// A call "Orders" with the description "Open" gives "Orders - Open"; without a description it is
// just "Orders".
QString TQueryCall::GetDisplayText() const
{
    if (FDescription.isEmpty())
        return GuiName();
    return GuiName() + QStringLiteral(" - ") + FDescription;
}

QString TQueryCall::GetCategory() const
{
    return QStringLiteral("Query call");
}

// The receiver is sent with the insert only. BatchMod does not pass it, so a stored call keeps the
// receiver it was created with.
void TQueryCall::BatchAdd(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQInsQueryCalls_3"),
                   {QStringLiteral("QueryCallName"), GuiName(), QStringLiteral("Description"), FDescription,
                    QStringLiteral("LongDescription"), FLongDescription, QStringLiteral("QueryReceiver"), FReceiver},
                   QString(), 0, nullptr, this, {},
                   {DBParam::FaultMessage, TDBParamDef{QStringLiteral("QueryCallId"), QStringLiteral("INT")}});
}

void TQueryCall::BatchAddDone(IBatchCall &Call)
{
    qint64 id = 0;
    // The id is taken over only from a successful reply with a positive value; otherwise the call
    // stays as it was before the insert.
    if (!Call.Succeeded() || !Call.GetOutParamInt(QStringLiteral("QueryCallId"), id) || id <= 0)
        return;
    SetId(int(id));
    TXKQObject::BatchAddDone(Call);
}

void TQueryCall::BatchMod(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQUpdQueryCalls_2"),
                   {QStringLiteral("QueryCallId"), Id(), QStringLiteral("QueryCallName"), GuiName(),
                    QStringLiteral("Description"), FDescription, QStringLiteral("LongDescription"),
                    FLongDescription},
                   QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
}

void TQueryCall::BatchDel(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQDelQueryCalls_2"), {QStringLiteral("QueryCallId"), Id()}, QString(), 0,
                   nullptr, this, {140601}, {DBParam::FaultMessage});
}

// --- TQueryCallList ---

TQueryCallList::TQueryCallList()
{
    SetSorted(false);
}

TQueryCallList::~TQueryCallList()
{
    FreeObjects();
}

// With a caller's batch the rows arrive only when that batch runs, and this list must still exist
// then. ReadRows appends without clearing, so Load is meant for a fresh list, as in GetQueryCalls.
void TQueryCallList::Load(IBatchCallList *Batch)
{
    TCallerOrOwnBatch batch(Batch, QStringLiteral("TQueryCallList"), QStringLiteral("Load"));
    batch->AddCall(QStringLiteral("RQGetQueryCalls_2"), {QStringLiteral("QueryReceiver"), 0}, QString(), 0,
                   [this](IBatchCall &Call) { ReadRows(Call); }, nullptr, {}, {DBParam::FaultMessage});
    if (batch.Owned())
        batch->Execute(bmBatch, true);
}

void TQueryCallList::ReadRows(IBatchCall &Call)
{
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> c;
    if (!Call.Succeeded() ||
        !rows.MapColumns({QStringLiteral("query_call_id"), QStringLiteral("query_call_name"),
                          QStringLiteral("query_receiver"), QStringLiteral("description"),
                          QStringLiteral("long_description")},
                         c))
        return;
    for (int r = 0; r < rows.RowCount(); ++r) {
        auto *call = new TQueryCall(rows.Str(r, c[1]), int(rows.Int(r, c[2])));
        call->SetId(int(rows.Int(r, c[0])));
        // The texts go straight into the fields and the call is marked saved before it joins the
        // list, so a loaded call does not count as changed.
        call->FDescription = rows.Str(r, c[3]);
        call->FLongDescription = rows.Str(r, c[4]);
        call->SetSaved();
        Add(call);
    }
}

// --- TQueryParameter ---

TQueryParameter::TQueryParameter(int Position, int Direction)
    : TXKQObject(QString(), QString()), FPosition(Position), FDirection(Direction)
{
}

// Takes over the parameter's id text and display name; null clears both. Setting the same
// parameter again is no change.
void TQueryParameter::SetCallParameter(TCallParameter *Parameter)
{
    if (Parameter == FCallParameter)
        return;
    FCallParameter = Parameter;
    TXKQObject::SetDBName(Parameter ? Parameter->DBName() : QString());
    SetGuiName(Parameter ? Parameter->GuiName() : QString());
    // Two parameters may share a display name: the new reference is a change all the same.
    SetChanged();
}

// The counterpart of SetCallParameter for loading: it ends in the saved state and leaves the id
// text alone, which ReadRows sets beforehand.
void TQueryParameter::SetStored(TCallParameter *Parameter, const QString &DisplayDefault)
{
    FCallParameter = Parameter;
    SetGuiName(Parameter ? Parameter->GuiName() : QString());
    SetValue(DisplayDefault);
    SetSaved();
}

QString TQueryParameter::GetCategory() const
{
    return QStringLiteral("Query parameter");
}

// --- TQueryParams ---

TQueryParams::~TQueryParams()
{
    // The set owns the parameters of both directions; the call parameters they refer to are not
    // freed here.
    for (int i = 0; i < QueryParamCount; ++i) {
        delete FIn[i];
        delete FOut[i];
    }
}

// Fills every slot, so GetParam finds an object for each valid position even when the server has
// no binding for it. Index 0 holds position 1.
TQueryParams *TQueryParams::CreateEmpty(TRQObject *Owner)
{
    auto *params = new TQueryParams();
    for (int i = 0; i < QueryParamCount; ++i) {
        params->FIn[i] = new TQueryInParam(i + 1);
        params->FOut[i] = new TQueryOutParam(i + 1);
        params->FIn[i]->SetOwner(params);
        params->FOut[i]->SetOwner(params);
        params->FIn[i]->SetSaved();
        params->FOut[i]->SetSaved();
    }
    params->SetSaved();
    params->SetOwner(Owner);
    return params;
}

// Reads the bindings at once, outside any batch. When the owner is not a flow object, or the call
// returns a code other than 0, the result is a set of empty bindings that counts as saved.
TQueryParams *TQueryParams::Create(TCallParamStore *Store, TRQObject *Owner)
{
    TQueryParams *params = CreateEmpty(nullptr);
    if (auto *object = dynamic_cast<TFlowObject *>(Owner)) {
        TJSONHandle reply;
        const int code = ModelSession().CallSPOut(QStringLiteral("RQGetQueryParameters_2"), QoObjectKey(object),
                                                  {DBParam::FaultMessage}, reply);
        if (code == 0)
            params->ReadRows(Store, TRowSet(reply.HasData, reply.Columns, reply.Rows));
    }
    params->SetSaved();
    params->SetOwner(Owner);
    return params;
}

void TQueryParams::ReadRows(TCallParamStore *Store, const TRowSet &Rows)
{
    // All positions are emptied first, because the reply may lack some of them; those must not
    // keep an earlier binding. A reply without the needed columns leaves the whole set empty.
    for (int i = 0; i < QueryParamCount; ++i) {
        for (TQueryParameter *p : {FIn[i], FOut[i]}) {
            p->TXKQObject::SetDBName(QString());
            p->SetStored(nullptr, QString());
        }
    }
    QList<int> c;
    if (!Rows.MapColumns({QStringLiteral("pos_id"), QStringLiteral("parameter_type"),
                          QStringLiteral("call_parameter_id"), QStringLiteral("default_value")},
                         c))
        return;
    // Without a store there is nothing to match ids against, and every binding keeps a null call
    // parameter.
    TCallParamList *offered = Store ? Store->GetList(fotQuery) : nullptr;
    for (int r = 0; r < Rows.RowCount(); ++r) {
        TQueryParameter *p = GetParam(int(Rows.Int(r, c[0])), int(Rows.Int(r, c[1])));
        if (!p)
            continue; // a position or direction the binding does not have
        const int id = int(Rows.Int(r, c[2]));
        TCallParameter *param = offered && id > 0 ? offered->GetById(id) : nullptr;
        // The id is kept even when no offered parameter matches it, so a later save of this
        // position sends the stored id back instead of 0.
        p->TXKQObject::SetDBName(id > 0 ? QString::number(id) : QString());
        const QString stored = Rows.Str(r, c[3]);
        // The default value belongs to the output direction; an input parameter gets an empty text
        // whatever the row holds.
        p->SetStored(param, p->Direction() == qdOut ? CallParamDisplayValue(param, stored) : QString());
    }
}

// Positions count from 1, so position 3 is index 2. Null for a position out of range or an unknown
// direction; ReadRows relies on this to skip such rows.
TQueryParameter *TQueryParams::GetParam(int Position, int Direction) const
{
    if (Position < 1 || Position > QueryParamCount)
        return nullptr;
    if (Direction == qdIn)
        return FIn[Position - 1];
    if (Direction == qdOut)
        return FOut[Position - 1];
    return nullptr;
}

QString TQueryParams::GetCategory() const
{
    return QStringLiteral("Query key");
}

// Null when the owner is not a flow object; QoObjectKey then sends zeros.
TFlowObject *TQueryParams::FlowObject() const
{
    return dynamic_cast<TFlowObject *>(Owner());
}

void TQueryParams::BatchMod(IBatchCallList *Batch)
{
    for (int pos = 1; pos <= QueryParamCount; ++pos) {
        // One server call carries both directions of a position, so a change to either sends the
        // pair, and unchanged positions cost no call.
        if (!FIn[pos - 1]->IsSaved() || !FOut[pos - 1]->IsSaved())
            SaveParam(pos, Batch);
    }
}

void TQueryParams::SaveParam(int Position, IBatchCallList *Batch)
{
    TQueryParameter *in = GetParam(Position, qdIn);
    TQueryParameter *out = GetParam(Position, qdOut);
    if (!in || !out)
        return;
    // An unbound direction is sent as 0, since qMax lifts negative ids. The default value comes
    // from the output parameter alone, converted back from its display form. The callback holds
    // this set, which must therefore exist until the batch has run.
    Batch->AddCall(QStringLiteral("RQUpdQueryParameters_2"),
                   QoObjectKey(FlowObject()) +
                           QVariantList{QStringLiteral("PosId"), Position, QStringLiteral("CallParameterIn"),
                                        qMax(0, in->Id()), QStringLiteral("CallParameterOut"), qMax(0, out->Id()),
                                        QStringLiteral("DefaultValue"),
                                        CallParamServerValue(out->CallParameter(), out->Value())},
                   QString(), 0, [this, Position](IBatchCall &Call) { ParamSaved(Call, Position); }, this, {},
                   {DBParam::FaultMessage});
}

void TQueryParams::ParamSaved(IBatchCall &Call, int Position)
{
    // A failed call leaves the position marked as changed, so the next save sends it again.
    if (!Call.Succeeded())
        return;
    TQueryParameter *in = GetParam(Position, qdIn);
    TQueryParameter *out = GetParam(Position, qdOut);
    in->SetSaved();
    out->SetSaved();
    AddAdminLog(QStringLiteral("modify"), QString(), QString(), QString(), QString());
    // The set itself becomes saved only with its last open position. If 2 and 5 were changed, the
    // reply for 2 stops here because 5 is still open, and the reply for 5 goes on to SetSaved.
    for (int i = 0; i < QueryParamCount; ++i) {
        if (!FIn[i]->IsSaved() || !FOut[i]->IsSaved())
            return;
    }
    SetSaved();
}

// --- TQueryObject ---

TQueryObject::TQueryObject(int Id, TDialogFlow *Flow, const QString &TypeName)
    : TFlowObject(Id, Flow, TypeName, fotQuery)
{
}

// A query call is freed only if this object is its owner; calls from the catalogue belong to the
// flow list's TQueryCallList. The bindings always belong to the object.
TQueryObject::~TQueryObject()
{
    delete FParams;
    if (FQueryCall && FQueryCall->Owner() == this)
        delete FQueryCall;
}

void TQueryObject::SetObjectEnabled(bool Value)
{
    if (Value == FObjectEnabled)
        return;
    FObjectEnabled = Value;
    SetChanged();
}

// Resolves a remembered id on demand, which may load the whole catalogue from the server. Null
// when no call is set or its id is not in the catalogue.
TQueryCall *TQueryObject::QueryCall()
{
    if (!FQueryCall && FQueryCallId > 0 && FlowList()) {
        FlowList()->GetQueryCalls(); // a new catalogue points every loaded query object at its calls
        // Still needed after the line above: GetQueryCalls rebinds only when it has just created
        // the catalogue, and then only objects it reaches through loaded flows.
        Rebind();
    }
    return FQueryCall;
}

void TQueryObject::SetQueryCall(TQueryCall *Call)
{
    // Cleared before the comparison, so that a call deliberately set to null is not brought back
    // by the next QueryCall.
    FQueryCallId = 0;
    if (Call == FQueryCall)
        return;
    // A call owned by this object has no other place that frees it, so it goes when it is
    // replaced. A pointer to it held elsewhere is invalid afterwards.
    if (FQueryCall && FQueryCall->Owner() == this)
        delete FQueryCall;
    FQueryCall = Call;
    SetChanged();
}

TQueryDataTable *TQueryObject::QueryDataKey()
{
    if (!FQueryDataKey && FQueryDataKeyId > 0 && FlowList()) {
        FlowList()->GetQueryDataTables();
        Rebind();
    }
    return FQueryDataKey;
}

void TQueryObject::SetQueryDataKey(TQueryDataTable *Table)
{
    // As in SetQueryCall, a pending id must not override the table chosen now.
    FQueryDataKeyId = 0;
    SetObjectField(Table, FQueryDataKey);
}

// Swaps the pointer for the call's id before the catalogue is freed. With call 7, the pointer
// becomes null and the id 7, and the next QueryCall finds 7 in the new catalogue. A call owned by
// this object does not go with the catalogue and stays. The object is not marked as changed.
void TQueryObject::ForgetQueryCall()
{
    if (!FQueryCall || FQueryCall->Owner() == this)
        return;
    FQueryCallId = FQueryCall->Id();
    FQueryCall = nullptr;
}

// Needs no owner test, unlike ForgetQueryCall, because tables belong to the flow list's table
// catalogue.
void TQueryObject::ForgetQueryDataKey()
{
    if (!FQueryDataKey)
        return;
    FQueryDataKeyId = FQueryDataKey->Id();
    FQueryDataKey = nullptr;
}

// Works only with catalogues that exist already, so it never starts a load itself and can be
// called from within GetQueryCalls and GetQueryDataTables.
void TQueryObject::Rebind()
{
    TDialogFlowList *flows = FlowList();
    if (!flows)
        return;
    if (!FQueryCall && FQueryCallId > 0 && flows->HasQueryCalls()) {
        FQueryCall = flows->GetQueryCalls().FindCall(FQueryCallId);
        // The id is used up even when nothing was found, so an entry missing from the catalogue
        // leaves the object without a call and is not looked up again.
        FQueryCallId = 0;
    }
    if (!FQueryDataKey && FQueryDataKeyId > 0 && flows->HasQueryDataTables()) {
        FQueryDataKey = flows->GetQueryDataTables().FindTable(FQueryDataKeyId);
        FQueryDataKeyId = 0;
    }
}

// The first call reads from the server; later ones return the same set, which stays owned by the
// object.
TQueryParams *TQueryObject::GetParams()
{
    if (!FParams) {
        TDialogFlowList *flows = FlowList();
        FParams = TQueryParams::Create(flows ? &flows->CallParams() : nullptr, this);
    }
    return FParams;
}

bool TQueryObject::ChildrenSaved() const
{
    // Bindings that were never read cannot have been changed, so they count as saved and are not
    // loaded just to answer this.
    return TFlowObject::ChildrenSaved() && (!FParams || FParams->IsSaved());
}

bool TQueryObject::ReadDetails(const TRowSet &Reply, int Row)
{
    QList<int> c;
    // Columns and row are checked before anything is taken over, so a reply that does not fit
    // leaves the object's fields as they were.
    if (!Reply.MapColumns({QStringLiteral("object_enabled"), QStringLiteral("db_name"),
                           QStringLiteral("db_password"), QStringLiteral("db_server_name"),
                           QStringLiteral("db_user"), QStringLiteral("query_data_key_id"),
                           QStringLiteral("query_call_id")},
                          c) ||
        Row < 0 || Row >= Reply.RowCount())
        return false;
    if (!TFlowObject::ReadDetails(Reply, Row))
        return false;
    FObjectEnabled = Reply.Int(Row, c[0]) != 0;
    FDbName = Reply.Str(Row, c[1]).trimmed();
    FDbPassword = Reply.Str(Row, c[2]).trimmed();
    FDbServerName = Reply.Str(Row, c[3]).trimmed();
    FDbUser = Reply.Str(Row, c[4]).trimmed();
    TDialogFlowList *flows = FlowList();
    const int tableId = int(Reply.Int(Row, c[5]));
    // A table id above 0 loads the table catalogue if it is not there yet. An id that is not found
    // gives null, and the remembered id is cleared because the lookup is done.
    FQueryDataKey = tableId > 0 && flows ? flows->GetQueryDataTables().FindTable(tableId) : nullptr;
    FQueryDataKeyId = 0;
    const int callId = int(Reply.Int(Row, c[6]));
    // An owned call would be lost once the pointer is overwritten with one from the catalogue.
    if (FQueryCall && FQueryCall->Owner() == this)
        delete FQueryCall;
    FQueryCall = callId > 0 && flows ? flows->GetQueryCalls().FindCall(callId) : nullptr;
    FQueryCallId = 0;
    SetSaved();
    return true;
}

void TQueryObject::BatchMod(IBatchCallList *Batch)
{
    BatchModOutlets(Batch);
    BatchModTimers(Batch);
    // Decided once, so that saving the query call and sending the object's row follow the same
    // answer.
    const bool selfChanged = IsNew() || IsSelfChanged();
    TQueryCall *call = QueryCall();
    if (call && !call->IsSaved() && selfChanged)
        call->SaveToDB(); // its id must be known for the object's row
    // Only bindings that were read can hold changes; GetParams is avoided here because it would
    // read them from the server.
    if (FParams)
        FParams->BatchSaveToDB(Batch);
    // Changes limited to bindings, outlets or timers do not send the object's own row.
    if (selfChanged) {
        TQueryDataTable *table = QueryDataKey();
        Batch->AddCall(QStringLiteral("RQUpdQueryObjects_3"),
                       QoObjectKey(this) +
                               QVariantList{QStringLiteral("DialogObjectName"), GuiName(),
                                            QStringLiteral("Description"), Description(),
                                            QStringLiteral("ObjectEnabled"), FObjectEnabled ? 1 : 0,
                                            QStringLiteral("QueryReceiver"), call ? call->QueryReceiver() : 0,
                                            QStringLiteral("QueryCallId"), call ? qMax(0, call->Id()) : 0,
                                            QStringLiteral("DbServerName"), FDbServerName,
                                            QStringLiteral("DbName"), FDbName, QStringLiteral("DbUser"), FDbUser,
                                            QStringLiteral("DbPassword"), FDbPassword,
                                            QStringLiteral("QueryDataKeyId"), table ? qMax(0, table->Id()) : 0,
                                            QStringLiteral("IvrStatistics"), GetIvrStatistics() ? 1 : 0},
                       QStringLiteral("DbPassword"), 0, nullptr, this, {}, {DBParam::FaultMessage});
    }
    AddSettleMarker(Batch);
}

void RegisterQueryObjectClass()
{
    // Makes repeated registration harmless: the class is registered once and later calls return
    // here.
    if (FlowObjectClass(fotQuery))
        return;
    RegisterFlowObjectClass(fotQuery, [](int Id, TDialogFlow *Flow, const QString &TypeName) {
        return new TQueryObject(Id, Flow, TypeName);
    });
}

// Flows whose objects are not loaded are left out; their query objects look up calls and tables
// themselves in ReadDetails. The pointers in the result are not owned by the caller.
QList<TQueryObject *> LoadedQueryObjects(const TDialogFlowList &Flows)
{
    QList<TQueryObject *> objects;
    for (int i = 0; i < Flows.Count(); ++i) {
        TDialogFlow *flow = Flows.GetItem(i);
        if (!flow || !flow->ObjectsLoaded())
            continue;
        TFlowObjectList *list = flow->GetObjects();
        for (int k = 0; k < list->Count(); ++k) {
            if (auto *q = dynamic_cast<TQueryObject *>(list->GetItem(k)))
                objects << q;
        }
    }
    return objects;
}

// --- The flow list's query catalogues ---

TQueryCallList &TDialogFlowList::GetQueryCalls()
{
    if (!FQueryCalls) {
        FQueryCalls = std::make_unique<TQueryCallList>();
        FQueryCalls->Load(nullptr);
        // The catalogue is already stored in the member at this point, so Rebind's own call of
        // GetQueryCalls returns it instead of loading again.
        for (TQueryObject *object : LoadedQueryObjects(*this))
            object->Rebind();
    }
    return *FQueryCalls;
}

TQueryCallExtUrlList &TDialogFlowList::GetQueryCallExtUrls()
{
    // The list reads its entries in its constructor. Query objects hold no pointers into it, so
    // there is nothing to rebind.
    if (!FQueryCallExtUrls)
        FQueryCallExtUrls = std::make_unique<TQueryCallExtUrlList>(nullptr);
    return *FQueryCallExtUrls;
}

TQueryDataTableList &TDialogFlowList::GetQueryDataTables()
{
    if (!FQueryDataTables) {
        FQueryDataTables = std::make_unique<TQueryDataTableList>(this);
        FQueryDataTables->Load(nullptr);
        // Objects that remembered a table id, for example after DropQueryDataTables, get their
        // pointer back here.
        for (TQueryObject *object : LoadedQueryObjects(*this))
            object->Rebind();
    }
    return *FQueryDataTables;
}

TQueryDataList &TDialogFlowList::GetQueryData()
{
    if (!FQueryData) {
        // The tables must exist before the rows are read, because each row is linked to its table
        // while loading.
        TQueryDataTableList &tables = GetQueryDataTables();
        FQueryData = std::make_unique<TQueryDataList>();
        if (ModelSession().XKQIsSQLServer()) {
            std::unique_ptr<IBatchCallList> batch = NewOwnBatch(QStringLiteral("TDialogFlowList"),
                                                                QStringLiteral("GetQueryData"));
            FQueryData->Load(&tables, batch.get());
            // Load leaves a batch it was given to the caller, so it has to be run here. On both
            // paths the rows are there when the function returns.
            batch->Execute(bmBatch, true);
        } else {
            FQueryData->Load(&tables, nullptr);
        }
    }
    return *FQueryData;
}

void TDialogFlowList::DropQueryCalls()
{
    if (!FQueryCalls)
        return;
    // Must come before the reset: the ids are read from the calls, and the pointers would
    // otherwise refer to freed calls.
    for (TQueryObject *object : LoadedQueryObjects(*this))
        object->ForgetQueryCall();
    FQueryCalls.reset();
}

void TDialogFlowList::DropQueryData()
{
    // The tables can stay, since each row leaves its table's list as it is freed.
    FQueryData.reset();
}

void TDialogFlowList::DropQueryDataTables()
{
    // Without tables there are no rows to drop either, because GetQueryData creates the tables
    // first.
    if (!FQueryDataTables)
        return;
    FQueryData.reset(); // the rows point at the tables
    // The ids are taken while the tables still exist; the next QueryDataKey loads a new catalogue
    // and finds the table again by id.
    for (TQueryObject *object : LoadedQueryObjects(*this))
        object->ForgetQueryDataKey();
    FQueryDataTables.reset();
}
