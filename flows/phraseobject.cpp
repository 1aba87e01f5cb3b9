/*
 * Loads, edits and saves a flow object built around a single phrase slot. A detail row becomes a
 * fresh slot, a call parameter and an output format; the setters mark the object changed, and
 * BatchMod writes object and slot fields back in one update call, followed by outlets and timers.
 * The slot keeps a saved state of its own, so both it and the object have to be settled after a
 * save. The object owns the slot but only points at the phrase item and the call parameter.
 */
#include "phraseobject.h"

#include "callparam.h"
#include "dialogflow.h"
#include "phrase.h"

#include "connection/vqconnection.h"

namespace {

// The order matters: position 3 is the entry at index 2, "d1". A list shorter than the count would
// still compile and leave null entries at the end.
const char *const PoFormatCodes[PhraseOutputFormatCount] = {"m1", "M1", "d1", "e1", "f1", "g1",
                                                             "k1", "a1", "n1", "s1", "s2", "t1"};

} // namespace

QString PhraseOutputFormatCode(int Index)
{
    if (Index < 1 || Index > PhraseOutputFormatCount)
        return QString();
    return QString::fromLatin1(PoFormatCodes[Index - 1]);
}

int PhraseOutputFormatIndex(const QString &Code)
{
    for (int i = 0; i < PhraseOutputFormatCount; ++i) {
        if (Code == QLatin1String(PoFormatCodes[i]))
            return i + 1;
    }
    return 0;
}

TPhraseObject::TPhraseObject(int Id, TDialogFlow *Flow, const QString &TypeName)
    : TFlowObject(Id, Flow, TypeName, fotPhrase)
{
    // The slot exists from here on; ChildrenSaved and BatchMod use it without a null check.
    NewSlot();
}

TPhraseObject::~TPhraseObject()
{
    delete FPhrase;
}

// Deletes the former slot, so a pointer got from Phrase() earlier must not be used after a detail
// read. The new slot is marked saved, since an empty slot is no change to send.
void TPhraseObject::NewSlot()
{
    delete FPhrase;
    FPhrase = new TPhrase(0, this);
    FPhrase->SetSaved();
}

void TPhraseObject::SetCallParameter(TCallParameter *Param)
{
    if (Param == FCallParameter)
        return;
    FCallParameter = Param;
    SetChanged();
}

void TPhraseObject::SetPhraseObjectType(int Value)
{
    if (Value == FKind)
        return;
    FKind = Value;
    SetChanged();
}

void TPhraseObject::SetOutputFormat(int Index)
{
    if (Index == FOutputFormatIndex)
        return;
    FOutputFormatIndex = Index;
    SetChanged();
}

// A code missing from the table is kept as text with position 0, and BatchMod then sends that text
// unaltered; "f1" gives position 5.
void TPhraseObject::SetOutputFormatText(const QString &Code)
{
    if (Code == FOutputFormat)
        return;
    FOutputFormat = Code;
    FOutputFormatIndex = PhraseOutputFormatIndex(Code);
    SetChanged();
}

bool TPhraseObject::HasTimers() const
{
    if (TFlowObject::HasTimers())
        return true;
    TCronList *timers = FPhrase ? FPhrase->GetTimers() : nullptr;
    for (int i = 0; timers && i < timers->Count(); ++i) {
        if (!timers->GetRQObject(i)->IsDeleted())
            return true;
    }
    return false;
}

bool TPhraseObject::IsFullyLoaded() const
{
    return Outlets() && FPhrase;
}

// Timers() is used here instead of GetTimers(), so asking for the state does not fetch a timer
// list; without one there is nothing pending.
bool TPhraseObject::ChildrenSaved() const
{
    return TFlowObject::ChildrenSaved() && FPhrase->IsSaved() && (!FPhrase->Timers() || FPhrase->Timers()->AllSaved());
}

void TPhraseObject::SetSaved()
{
    TFlowObject::SetSaved();
    if (FPhrase && !FPhrase->IsSaved())
        SetState(TStatus(ssChildChanged));
}

bool TPhraseObject::ReadDetails(const TRowSet &Reply, int Row)
{
    const QStringList names = {QStringLiteral("description"), QStringLiteral("phrase_object_type"),
                               QStringLiteral("phrase_enabled"), QStringLiteral("phrase_id"),
                               QStringLiteral("call_parameter_id"), QStringLiteral("output_format")};
    QList<int> c;
    for (const QString &n : names)
        c << Reply.Column(n);
    // Checked before anything is replaced: a reply lacking one of the columns, or a row outside
    // it, leaves the object as it was.
    if (c.contains(-1) || !Reply.HasRows() || Row < 0 || Row >= Reply.RowCount())
        return false;
    // A new slot first: the base's read marks the object saved, which looks at the slot.
    NewSlot();
    if (!TFlowObject::ReadDetails(Reply, Row))
        return false;
    FOutputFormat = Reply.Str(Row, c[5]);
    FOutputFormatIndex = PhraseOutputFormatIndex(FOutputFormat);
    FKind = int(Reply.Int(Row, c[1]));
    TDialogFlowList *flows = FlowList();
    // The whole store, not only the parameters offered to the type.
    const int paramId = int(Reply.Int(Row, c[4]));
    FCallParameter = paramId > 0 && flows ? flows->CallParams().FindById(paramId) : nullptr;
    const int phraseId = int(Reply.Int(Row, c[3]));
    TIvrItem *item = phraseId > 0 && flows ? flows->GetPhraseDirectory().FindItem(phraseId) : nullptr;
    FPhrase->SetRead(QString(), Reply.Int(Row, c[2]) != 0, false, item);
    // The slot is settled before the object, whose SetSaved would end as child-changed if the slot
    // were not saved.
    FPhrase->SetSaved();
    SetSaved();
    return true;
}

// A slot change alone also sends the object's call, because that call carries the slot's enabled
// flag and phrase id. With neither object nor slot changed, the base does the whole job.
void TPhraseObject::BatchMod(IBatchCallList *Batch)
{
    const bool slotChanged = !FPhrase->IsSaved();
    if (!IsNew() && !IsSelfChanged() && !slotChanged) {
        TFlowObject::BatchMod(Batch);
        return;
    }
    TIvrItem *item = FPhrase->IvrItem();
    if (item && item->IsNew())
        item->SaveToDB(); // its id must be known for the object's row
    if (FOutputFormatIndex != 0)
        FOutputFormat = PhraseOutputFormatCode(FOutputFormatIndex);
    Batch->AddCall(QStringLiteral("RQUpdPhraseObjects_4"),
                   {QStringLiteral("DialogFlowId"), FlowId(), QStringLiteral("DialogObjectId"), Id(),
                    QStringLiteral("DialogObjectName"), GuiName(), QStringLiteral("Description"), Description(),
                    QStringLiteral("PhraseEnabled"), FPhrase->Enabled() ? 1 : 0, QStringLiteral("PhraseId"),
                    GetIdOrZero(item), QStringLiteral("SourcePhraseFile"),
                    item ? item->SourcePhraseFile() : QString(), QStringLiteral("PhraseObjectType"), FKind,
                    QStringLiteral("OutputFormat"), FOutputFormat, QStringLiteral("CallParameterId"),
                    GetIdOrZero(FCallParameter), QStringLiteral("IvrStatistics"), GetIvrStatistics() ? 1 : 0},
                   QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
    BatchModOutlets(Batch);
    BatchModTimers(Batch);
    if (slotChanged) {
        // The slot's fields went with the object's call: it is saved when that call and its timers are.
        TPhrase *slot = FPhrase;
        if (slot->Timers())
            slot->Timers()->BatchSaveToDB(Batch);
        Batch->AddCall(
            QString(), {}, QString(), 0,
            [this, slot](IBatchCall &Call) {
                // The pointer comparison comes first: a detail read may have deleted the captured
                // slot meanwhile, and nothing may touch it then.
                if (slot != FPhrase || HasFailedOwnCall(Call.Batch(), this) || HasFailedOwnCall(Call.Batch(), slot))
                    return;
                if (slot->IvrItem())
                    slot->IvrItem()->ClearReferences();
                // A slot with an unsaved timer stays pending, which keeps the object from counting
                // its children as saved.
                if (!slot->Timers() || slot->Timers()->AllSaved())
                    slot->SetSaved();
            },
            this);
    } else if (item) {
        item->ClearReferences(); // read again: the object's row may have changed what they show
    }
    AddSettleMarker(Batch);
}

void RegisterPhraseObjectClass()
{
    if (FlowObjectClass(fotPhrase))
        return;
    RegisterFlowObjectClass(fotPhrase, [](int Id, TDialogFlow *Flow, const QString &TypeName) {
        return new TPhraseObject(Id, Flow, TypeName);
    });
}
