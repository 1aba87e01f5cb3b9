/*
 * Keeps two lists that are filled from stored-procedure rows. The event list turns runs of rows
 * into events whose parameters are borrowed from the shared store, and an event's order goes back
 * through a caller's batch or one of its own. The reference list mixes objects that belong to
 * flows with rows it made itself; a set beside the list records which entries it has to free, and
 * both emptying and single removal go by that set.
 */
#include "objectrefs.h"

#include "dialogflow.h"
#include "phrase.h"

#include "base/exceptions.h"
#include "connection/vqconnection.h"
#include "model/callrows.h"
#include "model/modelsession.h"

// --- TEventParams ---

TEventParams::TEventParams(int EventId, TRQObject *Owner, const QString &EventName)
    : TRQObject(QString(), QString::number(EventId), nullptr, EventName)
{
    if (Owner)
        SetOwner(Owner);
    SetSaved();
}

void TEventParams::BatchMod(IBatchCallList *Batch)
{
    // Downwards, because taking an entry out shifts the later ones and an upward loop would skip
    // the next one.
    for (int i = FParams.Count() - 1; i >= 0; --i) {
        if (FParams.GetRQObject(i)->IsDeleted())
            FParams.ExtractByIndex(i);
    }
    FParams.SetDistOrder(EventId(), Batch, nullptr, this);
}

void TEventParams::SaveToDB(bool)
{
    std::unique_ptr<IBatchCallList> batch = NewOwnBatch(ClassName(), QStringLiteral("SaveToDB"));
    BatchSaveToDB(batch.get());
    batch->SetFailureRaisedByCaller(true);
    // The code is kept and handed to RaiseFailedCall, which turns a failure into the exception;
    // the flag for this has to be set before the run.
    const int code = batch->Execute(bmBatch, true);
    RaiseFailedCall(*batch, code, ClassName(), QStringLiteral("SaveToDB"), this);
}

// --- TEventParamsList ---

TEventParamsList::TEventParamsList(TCallParamStore &Store, bool OnlyProtected, IBatchCallList *Batch)
{
    SetSorted(false);
    TCallParamStore *store = &Store;
    TCallerOrOwnBatch batch(Batch, QStringLiteral("TEventParamsList"), QStringLiteral("Create"));
    // The handler holds plain pointers to this list and the store, so with a caller's batch both
    // must live until that batch has run; the list stays empty until then.
    batch->AddCall(QStringLiteral("RQGetCPDistOrder_3"),
                   {QStringLiteral("EventId"), 0, QStringLiteral("OnlyProtected"), OnlyProtected ? 1 : 0}, QString(),
                   0, [this, store](IBatchCall &Call) { LoadOK(Call, *store); }, nullptr, {},
                   {DBParam::FaultMessage});
    if (batch.Owned())
        batch->Execute(bmBatch, true);
}

TEventParamsList::~TEventParamsList()
{
    FreeItems();
}

void TEventParamsList::FreeItems()
{
    for (int i = Count() - 1; i >= 0; --i)
        delete ExtractByIndex(i);
}

void TEventParamsList::LoadOK(IBatchCall &Call, TCallParamStore &Store)
{
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> c;
    if (!Call.Succeeded() ||
        !rows.MapColumns({QStringLiteral("event_id"), QStringLiteral("event_name"), QStringLiteral("call_parameter_id")},
                         c))
        return;
    Store.GetAll();
    TEventParams *current = nullptr;
    for (int r = 0; r < rows.RowCount(); ++r) {
        const int eventId = int(rows.Int(r, c[0]));
        // Only the previous row's event is compared: rows for events 5, 5, 7, 5 give three
        // entries, 5, 7 and 5, so the procedure must return an event's rows together.
        if (!current || current->EventId() != eventId) {
            current = new TEventParams(eventId, nullptr, rows.Str(r, c[1]));
            Add(current);
        }
        // An event whose parameters are all unknown to the store still stays in the list, with no
        // parameters.
        if (TCallParameter *p = Store.FindById(int(rows.Int(r, c[2]))))
            current->Params().Add(p);
    }
}

// --- TObjectRefList ---

TObjectRefList::TObjectRefList(TFlowObject *Object) : FObject(Object)
{
    SetSorted(false);
}

TObjectRefList::~TObjectRefList()
{
    ClearRefs();
}

void TObjectRefList::ClearRefs()
{
    for (int i = Count() - 1; i >= 0; --i)
        DeleteRef(i);
}

void TObjectRefList::DeleteRef(int Index)
{
    // The entry leaves the list before it may be freed. FRows.remove is true only for a row made
    // by Load, so a flow's own object is merely dropped from the list.
    TRQObject *entry = ExtractByIndex(Index);
    if (FRows.remove(entry))
        delete entry;
}

void TObjectRefList::Load()
{
    // Emptied before the call, so a failed read or missing columns leave no references of an
    // earlier load behind.
    ClearRefs();
    if (!FObject || !FObject->Flow())
        return;
    TJSONHandle reply;
    const int code = ModelSession().CallSPOut(
        QStringLiteral("RQGetDialogObjectReferences"),
        {QStringLiteral("DialogFlowId"), FObject->FlowId(), QStringLiteral("DialogObjectId"), FObject->Id()},
        {DBParam::FaultMessage}, reply);
    if (code != 0) {
        // The server's own fault text is preferred; without one the message is the procedure name
        // and the code.
        QString message = TVQConnection::GetFaultMessage(reply);
        if (message.isEmpty())
            message = QStringLiteral("RQGetDialogObjectReferences: %1").arg(code);
        throw ERQException(QStringLiteral("TObjectRefList"), QStringLiteral("Load"), message, FObject);
    }
    const TRowSet rows(reply.HasData, reply.Columns, reply.Rows);
    QList<int> c;
    if (!rows.MapColumns({QStringLiteral("dialog_flow_id"), QStringLiteral("dialog_object_id"),
                          QStringLiteral("dialog_object_name"), QStringLiteral("dialog_object_type_id")},
                         c))
        return;
    TDialogFlowList *flows = FObject->FlowList();
    int lastFlow = -1;
    int lastObject = -1;
    for (int r = 0; r < rows.RowCount(); ++r) {
        const int flowId = int(rows.Int(r, c[0]));
        const int objectId = int(rows.Int(r, c[1]));
        // Compares with the row before only, so a referrer's rows must be adjacent: 3/10, 3/10,
        // 4/2 lists two objects, while 3/10, 4/2, 3/10 lists three.
        if (flowId == lastFlow && objectId == lastObject)
            continue; // one referrer through several outlets is listed once
        lastFlow = flowId;
        lastObject = objectId;
        TRQObject *found = nullptr;
        // Within the object's own flow the live object is listed, without asking the flow list.
        if (flowId == FObject->FlowId()) {
            found = FObject->Flow()->GetObjects()->GetById(objectId);
        } else if (TDialogFlow *flow = flows ? flows->FindFlow(flowId) : nullptr) {
            if (flow->ObjectsLoaded()) {
                found = flow->GetObjects()->GetById(objectId);
            } else {
                // The flow's objects are not loaded, so a row is built from the reply instead; a
                // type id missing from the type table leaves the type name empty.
                const int typeId = int(rows.Int(r, c[3]));
                const TFlowObjectTypeInfo *info = FlowObjectTypeInfo(typeId);
                auto *row = new TDFlowObject(objectId, 0, flow->GuiName(), flowId,
                                             info ? QString::fromLatin1(info->LongName) : QString(), typeId,
                                             rows.Str(r, c[2]));
                row->SetOwner(FObject);
                // Marks the row as made here; without this entry DeleteRef would never free it.
                FRows.insert(row);
                found = row;
            }
        }
        // A flow missing from the flow list, or an object missing from a loaded flow, is left out
        // without an error.
        if (found)
            Add(found);
    }
}
