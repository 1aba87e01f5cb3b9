/*
 * Reads call-parameter assignments through two procedures and shows their values as the user knows
 * them. A list queues its read, and when the reply arrives one shared template builds a row per
 * record, stores the raw value, resolves the parameter and so swaps a value-set key for its
 * display name. Changing the parameter later swaps the value back with the old value set before
 * the new one is used. The store is borrowed and has to outlive the rows, while the lists free
 * their assignments.
 */
#include "paramassign.h"

#include "callparam.h"

#include "base/batchcall.h"
#include "connection/vqconnection.h"
#include "model/callrows.h"

#include <functional>

// --- TAssignBase ---

TAssignBase::TAssignBase(TCallParamStore *Store, int CallParameterId)
    : FStore(Store), FCallParameterId(CallParameterId)
{
}

TCallParameter *TAssignBase::GetCallParameter()
{
    if (!FResolved && FStore) {
        // Set before the search, so an id the store does not know is looked for once and stays
        // null; without a store the flag stays false.
        FResolved = true;
        TCallParamList *all = FStore->GetAll();
        for (int i = 0; all && i < all->Count(); ++i) {
            if (all->GetItem(i)->Id() == FCallParameterId) {
                FParam = all->GetItem(i);
                ValueToDisplay();
                break;
            }
        }
    }
    return FParam;
}

namespace {

// The value-set entry whose text From reads the assignment's value gives the value its text To.
void ParamAssignSwapValueText(TAssignBase &Assignment, TCallParameter *Param,
                              const std::function<QString(const TRQObject *)> &From,
                              const std::function<QString(const TRQObject *)> &To)
{
    // Without a parameter, or for one without a value set, stored and display form are the same
    // and the value stays untouched.
    if (!Param || Param->ValueSetSource() == stNone)
        return;
    TRQObjectList *values = Param->GetValSet();
    const QString current = Assignment.TRQObject::GetValue();
    for (int i = 0; values && i < values->Count(); ++i) {
        const TRQObject *v = values->GetRQObject(i);
        // The first match wins and no match keeps the value. With an entry of key "1" and shown
        // name "Yes", ValueToDisplay turns "1" into "Yes" and ValueToStored turns it back.
        if (From(v) == current) {
            Assignment.TRQObject::SetValue(To(v));
            return;
        }
    }
}

QString ParamAssignKeyName(const TRQObject *Value)
{
    return Value->DBName();
}

QString ParamAssignShownName(const TRQObject *Value)
{
    return Value->GuiName();
}

} // namespace

void TAssignBase::ValueToDisplay()
{
    // Nothing records which form the value is in, so this must run once per resolved parameter; a
    // second run would look for a shown name among the keys.
    ParamAssignSwapValueText(*this, FParam, ParamAssignKeyName, ParamAssignShownName);
}

void TAssignBase::ValueToStored()
{
    ParamAssignSwapValueText(*this, FParam, ParamAssignShownName, ParamAssignKeyName);
}

void TAssignBase::SetCallParameter(TCallParameter *Param)
{
    // Resolves the old parameter first. Otherwise FParam could still be null, a null Param would
    // count as no change, and the value would not yet be in display form.
    GetCallParameter();
    if (Param == FParam)
        return;
    // Has to run while FParam is still the old parameter, because its value set is what leads back
    // to the key.
    ValueToStored();
    FParam = Param;
    // Keeps GetCallParameter from searching the store again and replacing the parameter given
    // here.
    FResolved = true;
    FCallParameterId = Param ? Param->Id() : 0;
    ValueToDisplay();
    SetChanged();
}

QString TAssignBase::ParameterText(const QString &Name)
{
    if (TCallParameter *p = GetCallParameter())
        return p->GetDisplayText();
    return QStringLiteral("*** %1 (#%2)").arg(Name).arg(FCallParameterId);
}

// --- TAssignListBase ---

TAssignListBase::TAssignListBase()
{
    SetSorted(false);
}

TAssignListBase::~TAssignListBase()
{
    FreeItems();
}

void TAssignListBase::FreeItems()
{
    for (int i = Count() - 1; i >= 0; --i)
        delete ExtractByIndex(i);
}

void TAssignListBase::LoadFromDB(TCallParamStore *Store, int BNoId, IBatchCallList *Batch)
{
    // Kept for ReadRows, which runs only when the batch executes, for a caller's batch after this
    // method has returned.
    FStore = Store;
    std::unique_ptr<IBatchCallList> own;
    if (!Batch) {
        own = NewOwnBatch(QStringLiteral("TAssignListBase"), QStringLiteral("LoadFromDB"));
        Batch = own.get();
    }
    Batch->AddCall(ProcName(), {QStringLiteral("BNoId"), BNoId}, QString(), 0, [this](IBatchCall &Call) { ReadRows(Call); },
                   nullptr, {}, {DBParam::FaultMessage});
    if (own)
        own->Execute(bmBatch, true);
}

namespace {

template <class TRow, class TFill>
void ParamAssignReadRows(TAssignListBase &List, TCallParamStore *Store, IBatchCall &Call, const QStringList &Names,
                         const TFill &Fill)
{
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> c;
    // The old rows are freed only past this check, so a failed reply leaves the list as it was.
    if (!Call.Succeeded() || !rows.MapColumns(Names, c))
        return;
    List.FreeItems();
    for (int r = 0; r < rows.RowCount(); ++r) {
        // The first two names passed in must be the parameter id and the value, since c[0] and
        // c[1] are read here for both lists.
        auto *a = new TRow(Store, int(rows.Int(r, c[0])));
        a->TRQObject::SetValue(rows.Str(r, c[1]));
        Fill(*a, rows, r, c);
        // Needs the raw value set above, because resolving turns it into display form; SetSaved
        // follows so that a freshly read row does not count as edited.
        a->GetCallParameter();
        a->SetSaved();
        List.Add(a);
    }
}

} // namespace

TDialogAssignList::TDialogAssignList(TCallParamStore *Store, IBatchCallList *Batch, int BNoId)
{
    // Called here and not in the base constructor because LoadFromDB uses the virtual ProcName,
    // which is pure until this class's constructor body runs.
    LoadFromDB(Store, BNoId, Batch);
}

void TDialogAssignList::ReadRows(IBatchCall &Call)
{
    ParamAssignReadRows<TDialogAssignObject>(
        *this, FStore, Call,
        {"call_parameter_id", "call_parameter_value", "call_parameter_name", "data_type", "dialog_flow_id",
         "dialog_flow_name", "is_hidden", "dialog_object_id", "dialog_object_name", "object_sub_id",
         "dialog_object_type_id"},
        [](TDialogAssignObject &a, const TRowSet &rows, int r, const QList<int> &c) {
            // The indexes follow the order of the names above: c[2] is call_parameter_name, the
            // third. A name added in the middle shifts those after it.
            a.CallParameterName = rows.Str(r, c[2]);
            a.DataType = rows.Str(r, c[3]);
            a.FlowId = int(rows.Int(r, c[4]));
            a.FlowName = rows.Str(r, c[5]);
            a.IsHidden = rows.Int(r, c[6]) != 0;
            a.ObjectId = int(rows.Int(r, c[7]));
            a.ObjectName = rows.Str(r, c[8]);
            a.ObjectSubId = int(rows.Int(r, c[9]));
            a.ObjectTypeId = int(rows.Int(r, c[10]));
        });
}

TAccessAssignList::TAccessAssignList(TCallParamStore *Store, IBatchCallList *Batch, int BNoId)
{
    LoadFromDB(Store, BNoId, Batch);
}

void TAccessAssignList::ReadRows(IBatchCall &Call)
{
    ParamAssignReadRows<TAccessAssignObject>(
        *this, FStore, Call,
        {"call_parameter_id", "call_parameter_value", "call_parameter_name", "data_type", "b_no_id", "b_no",
         "a_no_id", "a_no", "contact_key_short_name"},
        [](TAccessAssignObject &a, const TRowSet &rows, int r, const QList<int> &c) {
            a.CallParameterName = rows.Str(r, c[2]);
            a.DataType = rows.Str(r, c[3]);
            a.BNoId = int(rows.Int(r, c[4]));
            a.BNo = rows.Str(r, c[5]).trimmed();
            a.ANoId = int(rows.Int(r, c[6]));
            a.ANo = rows.Str(r, c[7]).trimmed();
            a.ContactKeyShortName = rows.Str(r, c[8]);
        });
}

bool LoadAssignments(TCallParamStore *Store, int BNoId, TAccessAssignList *&AccessList,
                     TDialogAssignList *&DialogList)
{
    std::unique_ptr<IBatchCallList> batch = NewOwnBatch(QStringLiteral("ParamAssign"), QStringLiteral("LoadAssignments"));
    // Both pointers are overwritten with new lists before the run and stay set when it fails, so
    // the caller has to free them either way.
    AccessList = new TAccessAssignList(Store, batch.get(), BNoId);
    DialogList = new TDialogAssignList(Store, batch.get(), BNoId);
    return batch->Execute(bmBundle, true) == 0;
}
