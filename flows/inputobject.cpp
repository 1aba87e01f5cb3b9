/*
 * Keeps the input settings of flow objects in step with the database: a detail row fills the
 * fields, setters mark edits, and a save queues calls on a batch. The shared base handles the
 * settings, the error phrases and the phrase slots, while derived types supply their columns and
 * their own update call. Slots live in a list that is read on first use and freed after inserts or
 * deletes, so that the next use reads them with the server's numbering. State flags steer
 * everything: readers assign fields directly and finish as saved, setters mark a change, and
 * unsaved slots keep the object child-changed.
 */
#include "inputobject.h"

#include "callparam.h"
#include "dialogflow.h"
#include "phrase.h"

#include "connection/vqconnection.h"

namespace {

// Parameters go as a flat list in which each name is followed by its value, so callers can append
// further pairs with a plus.
QVariantList InpKey(int FlowId, int ObjectId)
{
    return {QStringLiteral("DialogFlowId"), FlowId, QStringLiteral("DialogObjectId"), ObjectId};
}

// The order is a contract with ReadDetails, which picks the columns by position: index 0 is the
// limit for invalid input and index 3 the limit for timeouts. Insert or move a name only together
// with those indexes.
const QStringList &InpErrorColumns()
{
    static const QStringList names = {QStringLiteral("invalid_max_error"),       QStringLiteral("invalid_retry_phrase_id"),
                                      QStringLiteral("invalid_max_phrase_id"),   QStringLiteral("timeout_max_error"),
                                      QStringLiteral("timeout_retry_phrase_id"), QStringLiteral("timeout_max_phrase_id")};
    return names;
}

// Timers that were not created count as saved, so a slot without a timer list does not hold its
// object in the changed state.
bool InpAllSaved(const TCronList *Timers)
{
    return !Timers || Timers->AllSaved();
}

} // namespace

// --- TInputObjectBase ---

TInputObjectBase::TInputObjectBase(int Id, TDialogFlow *Flow, const QString &TypeName, int TypeId)
    : TFlowObject(Id, Flow, TypeName, TypeId)
{
}

TInputObjectBase::~TInputObjectBase()
{
    // The list is detached first, so that deleting it cannot report back to an object that is
    // already being destroyed.
    if (FPhrases)
        FPhrases->SetOwner(nullptr);
    delete FPhrases;
    // Only a parameter that names this object as its owner is freed; one that belongs elsewhere,
    // such as one found in the flow list's store, is just let go.
    if (FCallParameter && FCallParameter->Owner() == this)
        delete FCallParameter;
}

void TInputObjectBase::SetCallParameter(TCallParameter *Param)
{
    // This test must come before the delete: setting an owned parameter again would otherwise free
    // it and then keep the dangling pointer.
    if (Param == FCallParameter)
        return;
    if (FCallParameter && FCallParameter->Owner() == this)
        delete FCallParameter;
    FCallParameter = Param;
    SetChanged();
}

namespace {

// Common body of the plain setters. Assigning the value a field already has leaves the object's
// state alone, so a dialog that writes back all its values causes no needless update.
template <class T> void InpSet(TRQObject *Object, T &Field, const T &Value)
{
    if (Field == Value)
        return;
    Field = Value;
    Object->SetChanged();
}

} // namespace

void TInputObjectBase::SetEnabled(bool Value)
{
    InpSet(this, FEnabled, Value);
}

void TInputObjectBase::SetFlushDtmf(bool Value)
{
    InpSet(this, FFlushDtmf, Value);
}

void TInputObjectBase::SetMaxNoOfChars(int Value)
{
    InpSet(this, FMaxNoOfChars, Value);
}

void TInputObjectBase::SetMaxTimeBetweenChars(int Value)
{
    InpSet(this, FMaxTimeBetweenChars, Value);
}

void TInputObjectBase::SetMaxTimeFirstChar(int Value)
{
    InpSet(this, FMaxTimeFirstChar, Value);
}

void TInputObjectBase::SetInvalidMaxError(int Value)
{
    InpSet(this, FInvalidMaxError, Value);
}

void TInputObjectBase::SetTimeoutMaxError(int Value)
{
    InpSet(this, FTimeoutMaxError, Value);
}

void TInputObjectBase::SetRepetitionChar(const QString &Value)
{
    SetStringField(Value, FRepetitionChar);
}

void TInputObjectBase::SetStopChar(const QString &Value)
{
    SetStringField(Value, FStopChar);
}

// Resolves the id to an item when first asked and keeps the result. This is a lookup and not an
// edit, so no change is marked.
TIvrItem *TInputObjectBase::GetErrorPhrase(TErrorPhraseKind Kind)
{
    // Id 0 means no phrase and is not looked up. An id the directory does not find stays stored
    // with a null item, so the next call tries again and a save still sends that id.
    if (!FErrorPhrases[Kind] && FErrorPhraseIds[Kind] > 0 && FlowList())
        FErrorPhrases[Kind] = FlowList()->GetPhraseDirectory().FindItem(FErrorPhraseIds[Kind]);
    return FErrorPhrases[Kind];
}

void TInputObjectBase::SetErrorPhrase(TErrorPhraseKind Kind, TIvrItem *Item)
{
    const int id = GetIdOrZero(Item);
    // Both item and id are compared because the item may not be looked up yet. With id 12 read and
    // its item still null, setting null matches the item but not the id (0 against 12), so the
    // phrase is cleared as intended.
    if (Item == FErrorPhrases[Kind] && id == FErrorPhraseIds[Kind])
        return;
    FErrorPhrases[Kind] = Item;
    FErrorPhraseIds[Kind] = id;
    SetChanged();
}

// Name and value pairs of the error settings, ready to be appended to a type's update call. The
// ids are taken when this runs, so new items must have been saved before.
QVariantList TInputObjectBase::ErrorParams() const
{
    // The item's id where one is known (a new item gets it by its save), else the id as read.
    auto id = [this](TErrorPhraseKind Kind) {
        return FErrorPhrases[Kind] ? FErrorPhrases[Kind]->Id() : FErrorPhraseIds[Kind];
    };
    return {QStringLiteral("InvalidMaxError"),      FInvalidMaxError,
            QStringLiteral("InvalidRetryPhraseId"), id(epkInvalidRetry),
            QStringLiteral("InvalidMaxPhraseId"),   id(epkInvalidMax),
            QStringLiteral("TimeoutMaxError"),      FTimeoutMaxError,
            QStringLiteral("TimeoutRetryPhraseId"), id(epkTimeoutRetry),
            QStringLiteral("TimeoutMaxPhraseId"),   id(epkTimeoutMax)};
}

// Null for an id of 0 or less, for an object without a flow list and for an id the store does not
// know.
TCallParameter *TInputObjectBase::FindCallParameter(int Id) const
{
    // The whole store: a parameter outside the list offered to the type must not read as none.
    TDialogFlowList *flows = FlowList();
    return Id > 0 && flows ? flows->CallParams().FindById(Id) : nullptr;
}

// --- Phrase slots ---

TPhraseList *TInputObjectBase::GetPhrases()
{
    // The list pointer doubles as the loaded flag. A new object has no rows to read and starts
    // empty; for a stored one the list is built by LoadPhrasesOK when the reply arrives.
    if (!FPhrases) {
        if (IsNew()) {
            CreatePhraseList();
        } else {
            const TFlowReadScope reading(*this);
            LoadPhrases(nullptr);
        }
    }
    return FPhrases;
}

void TInputObjectBase::CreatePhraseList()
{
    // Frees an earlier list first, so repeated calls neither leak it nor leave two lists with the
    // same owner.
    FreePhrases();
    FPhrases = new TPhraseList(this);
}

void TInputObjectBase::FreePhrases()
{
    if (!FPhrases)
        return;
    // The slots go without a trace: the object is not told of them.
    FPhrases->SetOwner(nullptr);
    delete FPhrases;
    FPhrases = nullptr;
}

// With a caller's batch this only queues the read: the slots are there once that batch has run,
// and the object must live until then because the callback uses it.
void TInputObjectBase::LoadPhrases(IBatchCallList *Batch)
{
    TCallerOrOwnBatch batch(Batch, ClassName(), QStringLiteral("LoadPhrases"));
    batch->AddCall(GetPhrasesProcName(), InpKey(FlowId(), Id()), QString(), 0,
                   [this](IBatchCall &Call) { LoadPhrasesOK(Call); }, this, {}, {DBParam::FaultMessage});
    if (batch.Owned())
        batch->Execute(bmBatch, true);
}

// Replaces all slots with the rows of the reply. After a failed call or a missing column the list
// exists but is empty, so GetPhrases does not read again until FreePhrases is called.
void TInputObjectBase::LoadPhrasesOK(IBatchCall &Call)
{
    if (FPhrases) {
        // The list object itself is kept, so pointers to it stay valid, while the slots in it are
        // freed. The owner is taken away meanwhile, since emptying the list for a reload is not an
        // edit.
        FPhrases->SetOwner(nullptr);
        FPhrases->FreeObjects();
        FPhrases->SetOwner(this);
    } else {
        CreatePhraseList();
    }
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> c;
    TDialogFlowList *flows = FlowList();
    if (Call.Succeeded() &&
        rows.MapColumns({PhraseIdColumn(), PhraseNameColumn(), QStringLiteral("description"),
                         QStringLiteral("phrase_enabled"), QStringLiteral("phrase_id"), QStringLiteral("repeat_phrase")},
                        c)) {
        for (int r = 0; r < rows.RowCount(); ++r) {
            auto *slot = new TPhrase(int(rows.Int(r, c[0])), this, rows.Str(r, c[1]));
            const int phraseId = int(rows.Int(r, c[4]));
            // A slot may stand without a phrase: id 0, an unknown id or a missing flow list all
            // give a null item, and the slot is still added.
            TIvrItem *item = phraseId > 0 && flows ? flows->GetPhraseDirectory().FindItem(phraseId) : nullptr;
            slot->SetRead(rows.Str(r, c[2]), rows.Int(r, c[3]) != 0, rows.Int(r, c[5]) != 0, item);
            // The slot mirrors a stored row, so it must not be taken for a new one at the next
            // save.
            slot->SetSaved();
            FPhrases->Add(slot);
        }
    }
    SetSaved();
}

bool TInputObjectBase::SlotsSaved() const
{
    for (int i = 0; FPhrases && i < FPhrases->Count(); ++i) {
        const TPhrase *slot = FPhrases->GetItem(i);
        // A slot whose delete has already gone through counts as settled. The timers are asked
        // separately, so an edited timer is enough to make the slots count as unsaved.
        if (!(slot->IsSaved() || slot->IsRemoved()) || !InpAllSaved(slot->Timers()))
            return false;
    }
    return true;
}

void TInputObjectBase::SavePhrases(IBatchCallList *Batch)
{
    // Slots that were never loaded cannot have edits, so nothing is read just to be saved.
    if (!FPhrases || SlotsSaved())
        return;
    TCallerOrOwnBatch batch(Batch, ClassName(), QStringLiteral("SavePhrases"));
    TPhraseList *list = FPhrases;
    QList<TPhrase *> moved; // inserted or deleted: the server renumbers the later slots
    // Front to back, so that each new slot finds the ones before it already in place. Deleted
    // slots wait for the second loop.
    for (int i = 0; i < list->Count(); ++i) {
        TPhrase *slot = list->GetItem(i);
        if (slot->IsDeleted())
            continue;
        if (slot->IsNew())
            moved << slot;
        slot->BatchSaveToDB(batch.Get());
    }
    // Back to front because a delete renumbers the slots behind it. With slots 2 and 4 to delete,
    // 4 goes first and 2 still names the same slot; the other way round the old 4 would have
    // become 3.
    for (int i = list->Count() - 1; i >= 0; --i) {
        TPhrase *slot = list->GetItem(i);
        if (slot->IsDeleted() && !slot->IsRemoved()) {
            moved << slot;
            slot->BatchSaveToDB(batch.Get());
        }
    }
    if (!moved.isEmpty()) {
        // Read again with the server's numbering once an insert or delete went through; a save refused as a
        // whole keeps the list as edited.
        batch->AddCall(
            QString(), {}, QString(), 0,
            [this, list, moved](IBatchCall &) {
                // The list may have been freed or rebuilt before the batch ran. The slot pointers
                // in moved could then be dangling, so they must not be touched.
                if (list != FPhrases)
                    return;
                for (const TPhrase *slot : moved) {
                    // An insert that worked is seen by its slot no longer being new, a finished
                    // delete by its slot being removed. One such slot is enough, because the
                    // numbering of the rest is then out of date.
                    if (slot->IsRemoved() || !slot->IsNew()) {
                        FreePhrases();
                        return;
                    }
                }
            },
            nullptr); // not the object's: its update's completion must stay its first own call's
    }
    if (batch.Owned()) {
        // Only an own batch is run and its failure raised here; with a caller's batch both are
        // left to the caller.
        batch->SetFailureRaisedByCaller(true);
        const int code = batch->Execute(bmBatch, true);
        RaiseFailedCall(*batch.Get(), code, ClassName(), QStringLiteral("SavePhrases"), this);
    }
}

// --- Reading and saving ---

bool TInputObjectBase::HasTimers() const
{
    if (TFlowObject::HasTimers())
        return true;
    // Slot timers count for the object as well. Timers marked as deleted do not, so an object
    // whose timers are all deleted reports none.
    for (int i = 0; FPhrases && i < FPhrases->Count(); ++i) {
        TCronList *timers = FPhrases->GetItem(i)->GetTimers();
        for (int t = 0; timers && t < timers->Count(); ++t) {
            if (!timers->GetRQObject(t)->IsDeleted())
                return true;
        }
    }
    return false;
}

bool TInputObjectBase::ChildrenSaved() const
{
    return TFlowObject::ChildrenSaved() && SlotsSaved();
}

void TInputObjectBase::SetSaved()
{
    TFlowObject::SetSaved();
    // A detail read also ends in SetSaved, and slots may hold unsaved edits at that moment.
    // Without this step the object would look saved and the edits could be passed over.
    if (!SlotsSaved())
        SetState(TStatus(ssChildChanged));
}

bool TInputObjectBase::ReadDetails(const TRowSet &Reply, int Row)
{
    QList<int> c;
    // The columns are checked before the base class reads, so a reply that lacks one is refused
    // before anything has been changed.
    if (!Reply.MapColumns({QStringLiteral("call_parameter_id"), QStringLiteral("max_time_first_char"),
                           QStringLiteral("max_time_between_chars"), QStringLiteral("max_no_of_chars"),
                           QStringLiteral("stop_char"), QStringLiteral("flush_dtmf")},
                          c) ||
        !TFlowObject::ReadDetails(Reply, Row))
        return false;
    FMaxTimeFirstChar = int(Reply.Int(Row, c[1]));
    FMaxTimeBetweenChars = int(Reply.Int(Row, c[2]));
    FMaxNoOfChars = int(Reply.Int(Row, c[3]));
    FStopChar = Reply.Str(Row, c[4]);
    FFlushDtmf = Reply.Int(Row, c[5]) != 0;
    QList<int> e;
    // The error columns are optional as a group: if one is missing, all six values and the
    // looked-up items stay as they were.
    if (Reply.MapColumns(InpErrorColumns(), e)) {
        FInvalidMaxError = int(Reply.Int(Row, e[0]));
        FErrorPhraseIds[epkInvalidRetry] = int(Reply.Int(Row, e[1]));
        FErrorPhraseIds[epkInvalidMax] = int(Reply.Int(Row, e[2]));
        FTimeoutMaxError = int(Reply.Int(Row, e[3]));
        FErrorPhraseIds[epkTimeoutRetry] = int(Reply.Int(Row, e[4]));
        FErrorPhraseIds[epkTimeoutMax] = int(Reply.Int(Row, e[5]));
        for (TIvrItem *&item : FErrorPhrases)
            item = nullptr; // looked up again on first use
    }
    // A reply without this column reads as disabled; a type whose flag arrives another way can set
    // it through SetEnabledAsRead.
    const int enabled = Reply.Column(QStringLiteral("object_enabled"));
    FEnabled = enabled >= 0 && Reply.Int(Row, enabled) != 0;
    // Sent with every update: a value not read would blank the stored one.
    const int repetition = Reply.Column(QStringLiteral("repetition_char"));
    if (repetition >= 0)
        FRepetitionChar = Reply.Str(Row, repetition).trimmed();
    FCallParameter = FindCallParameter(int(Reply.Int(Row, c[0])));
    SetSaved();
    return true;
}

// Queues the children first and then the object's own row. The row is sent only for a new object
// or a change to its own fields, so editing just a slot costs no update of the object.
void TInputObjectBase::BatchMod(IBatchCallList *Batch)
{
    BatchModOutlets(Batch);
    BatchModTimers(Batch);
    SavePhrases(Batch);
    if (IsNew() || IsSelfChanged()) {
        // Only items already looked up or set can be new. They are saved outside the batch, at
        // once, because AddUpdateCall copies their ids into its parameters straight away.
        for (TIvrItem *item : FErrorPhrases) {
            if (item && item->IsNew())
                item->SaveToDB(); // its id must be known for the object's row
        }
        AddUpdateCall(Batch);
    }
    AddSettleMarker(Batch);
}

// --- TInputObject ---

TInputObject::TInputObject(int Id, TDialogFlow *Flow, const QString &TypeName)
    : TInputObjectBase(Id, Flow, TypeName, fotInput)
{
}

void TInputObject::SetInvalidDefaultValue(const QString &Value)
{
    SetStringField(Value, FInvalidDefaultValue);
}

void TInputObject::SetTimeoutDefaultValue(const QString &Value)
{
    SetStringField(Value, FTimeoutDefaultValue);
}

void TInputObject::SetPhraseDistribution(int Value)
{
    InpSet(this, FPhraseDistribution, Value);
}

void TInputObject::SetInputType(int Value)
{
    InpSet(this, FInputType, Value);
}

void TInputObject::SetConditionDescription(const QString &Value)
{
    SetStringField(Value, FConditionDescription);
}

bool TInputObject::ReadDetails(const TRowSet &Reply, int Row)
{
    QList<int> c;
    // All or nothing: a refused row leaves every field as it was.
    if (!Reply.MapColumns({QStringLiteral("input_type"), QStringLiteral("invalid_default_value"),
                           QStringLiteral("timeout_default_value"), QStringLiteral("condition_description"),
                           QStringLiteral("phrase_distribution"), QStringLiteral("encryption_standard"),
                           QStringLiteral("generate_crypto_string"), QStringLiteral("use_secret_crypto")},
                          c) ||
        !TInputObjectBase::ReadDetails(Reply, Row))
        return false;
    // The base read has already marked the object saved. Plain assignments keep it so, where the
    // setters would mark a change.
    FInputType = int(Reply.Int(Row, c[0]));
    FInvalidDefaultValue = Reply.Str(Row, c[1]);
    FTimeoutDefaultValue = Reply.Str(Row, c[2]);
    FConditionDescription = Reply.Str(Row, c[3]);
    FPhraseDistribution = int(Reply.Int(Row, c[4]));
    FGenerateCryptoString = Reply.Int(Row, c[6]) != 0;
    FUseSecretCrypto = Reply.Int(Row, c[7]) != 0;
    return true;
}

// Sends the whole row and not just the changed fields, so each field must hold its stored value
// before a save. Flags travel as 1 or 0, and a missing call parameter as id 0.
void TInputObject::AddUpdateCall(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQUpdInputObjects_4"),
                   InpKey(FlowId(), Id()) +
                       QVariantList{QStringLiteral("DialogObjectName"),
                                    GuiName(),
                                    QStringLiteral("Description"),
                                    Description(),
                                    QStringLiteral("ObjectEnabled"),
                                    Enabled() ? 1 : 0,
                                    QStringLiteral("InputType"),
                                    FInputType,
                                    QStringLiteral("MaxTimeFirstChar"),
                                    MaxTimeFirstChar(),
                                    QStringLiteral("MaxTimeBetweenChars"),
                                    MaxTimeBetweenChars(),
                                    QStringLiteral("MaxNoOfChars"),
                                    MaxNoOfChars(),
                                    QStringLiteral("StopChar"),
                                    StopChar(),
                                    QStringLiteral("FlushDtmf"),
                                    FlushDtmf() ? 1 : 0,
                                    QStringLiteral("CallParameterId"),
                                    GetIdOrZero(GetCallParameter()),
                                    QStringLiteral("ConditionDescription"),
                                    FConditionDescription,
                                    QStringLiteral("InvalidDefaultValue"),
                                    FInvalidDefaultValue,
                                    QStringLiteral("TimeoutDefaultValue"),
                                    FTimeoutDefaultValue,
                                    QStringLiteral("PhraseDistribution"),
                                    FPhraseDistribution,
                                    QStringLiteral("GenerateCryptoString"),
                                    FGenerateCryptoString ? 1 : 0,
                                    QStringLiteral("UseSecretCrypto"),
                                    FUseSecretCrypto ? 1 : 0,
                                    QStringLiteral("RepetitionChar"),
                                    RepetitionChar(),
                                    QStringLiteral("IvrStatistics"),
                                    GetIvrStatistics() ? 1 : 0} +
                       ErrorParams(),
                   QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
}

void RegisterInputObjectClass()
{
    // A class registered earlier for this type wins, and a second call changes nothing.
    if (FlowObjectClass(fotInput))
        return;
    RegisterFlowObjectClass(fotInput, [](int Id, TDialogFlow *Flow, const QString &TypeName) {
        return new TInputObject(Id, Flow, TypeName);
    });
}
