/*
 * Reads and saves the flow objects that end a call, jump elsewhere, return or hand over to a
 * customer's flow, and loads the list of customers. Details come from one reply row, with ids
 * resolved through the flow list's catalogues, and a save queues the outlets and an update call
 * that begins with a shared head of key, name and description. The jump types differ from the
 * rest: their first outlet is not saved on its own, since its target travels in the object's
 * update.
 */
#include "jumpobjects.h"

#include "callparam.h"
#include "dialogflow.h"
#include "flowcatalogues.h"
#include "startobject.h"

#include "connection/vqconnection.h"
#include "model/modelsession.h"

namespace {

// Names and values alternate in one flat list, so each update can append its own pairs.
QVariantList JumpObjKey(const TFlowObject &Obj)
{
    return {QStringLiteral("DialogFlowId"), Obj.FlowId(), QStringLiteral("DialogObjectId"), Obj.Id()};
}

// The object's name, description and the key before them, as every update of these types begins.
QVariantList JumpObjHead(const TFlowObject &Obj)
{
    return JumpObjKey(Obj) + QVariantList{QStringLiteral("DialogObjectName"), Obj.GuiName(),
                                          QStringLiteral("Description"), Obj.Description()};
}

// Every named column is in the reply.
bool JumpObjColumns(const TRowSet &Reply, const QStringList &Names, QList<int> &Columns)
{
    // Positions come back in the order of the names, which is how callers index them. On a missing
    // name the result may be partly filled and must not be used.
    Columns.clear();
    for (const QString &n : Names) {
        const int c = Reply.Column(n);
        if (c < 0)
            return false;
        Columns << c;
    }
    return true;
}

// Null without a flow list, for id 0 and for an unknown id.
TStartCategory *JumpObjFindCategory(const TFlowObject &Obj, int Id)
{
    TDialogFlowList *list = Obj.FlowList();
    return list && Id > 0 ? list->GetStartCategories().GetById(Id) : nullptr;
}

// The flow and object id of the first outlet's target (0, 0 without one).
void JumpObjFirstTarget(TFlowObject &Obj, int &FlowId, int &ObjectId)
{
    // Both results are cleared first, so a missing outlet sends 0 and 0 and not leftover values.
    // The type text is demanded by GetTargetParams and dropped here.
    FlowId = 0;
    ObjectId = 0;
    TOutletList *outlets = Obj.GetOutlets();
    if (outlets && outlets->Count() > 0) {
        QString type;
        outlets->GetItem(0)->GetTargetParams(FlowId, ObjectId, type);
    }
}

} // namespace

// --- TDropObject ---

TDropObject::TDropObject(int Id, TDialogFlow *Flow, const QString &TypeName)
    : TFlowObject(Id, Flow, TypeName, fotDrop)
{
}

// A new object gets method 1 as its default when first asked, without a change mark. Without a
// flow list the choice stays open and is tried again at the next call.
TDropMethod *TDropObject::DisconnectMethod()
{
    if (!FMethodChosen && IsNew() && FlowList()) {
        FMethod = FlowList()->GetDropMethods().GetById(1);
        FMethodChosen = true;
    }
    return FMethod;
}

void TDropObject::SetDisconnectMethod(TDropMethod *Method)
{
    // Set before the comparison on purpose: choosing no method on a new object equals the current
    // null, yet it must stop the default from being filled in later.
    FMethodChosen = true;
    if (Method == FMethod)
        return;
    FMethod = Method;
    SetChanged();
}

bool TDropObject::ReadDetails(const TRowSet &Reply, int Row)
{
    QList<int> c;
    if (!JumpObjColumns(Reply, {QStringLiteral("disconnect_method_id")}, c) || !TFlowObject::ReadDetails(Reply, Row))
        return false;
    // An id the catalogue does not know leaves no method. The flag still counts as chosen, so the
    // default never replaces what was read.
    const int id = int(Reply.Int(Row, c[0]));
    FMethod = FlowList() ? FlowList()->GetDropMethods().GetById(id) : nullptr;
    FMethodChosen = true;
    FDetailsRead = true;
    return true;
}

void TDropObject::BatchMod(IBatchCallList *Batch)
{
    BatchModOutlets(Batch);
    // Sent at every save, not only after a change to the object itself. The method is taken
    // through its getter, so a new object sends the default even if nobody asked for it before.
    Batch->AddCall(QStringLiteral("RQUpdDropObjects_2"),
                   JumpObjHead(*this) + QVariantList{QStringLiteral("DisconnectMethodId"),
                                                     TNamedObject::GetId(DisconnectMethod()),
                                                     QStringLiteral("IvrStatistics"), GetIvrStatistics() ? 1 : 0},
                   QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
    AddSettleMarker(Batch);
}

// --- TJumpObjectBase ---

TJumpObjectBase::TJumpObjectBase(int Id, TDialogFlow *Flow, const QString &TypeName, int TypeId)
    : TFlowObject(Id, Flow, TypeName, TypeId)
{
}

void TJumpObjectBase::SetCategory(TStartCategory *Category)
{
    if (Category == FCategory)
        return;
    FCategory = Category;
    // Derived from the category, so the category should be changed through this setter; assigning
    // the field directly would leave the flag out of date.
    FLocalOnly = Category && IsLocalOnlyJumpCategory(Category->Id());
    SetChanged();
}

void TJumpObjectBase::SetByParameter(bool Value)
{
    if (Value == FByParameter)
        return;
    FByParameter = Value;
    SetChanged();
}

// Just swaps the reference: the former parameter is not freed here.
void TJumpObjectBase::SetCallParameter(TCallParameter *Param)
{
    if (Param == FCallParameter)
        return;
    FCallParameter = Param;
    SetChanged();
}

// Where the jump leads is decided by the first outlet alone; null without outlets.
TFlowObject *TJumpObjectBase::Destination() const
{
    TOutletList *outlets = Outlets();
    return outlets && outlets->Count() > 0 ? outlets->GetItem(0)->Target() : nullptr;
}

bool TJumpObjectBase::ReadDetails(const TRowSet &Reply, int Row)
{
    if (!TFlowObject::ReadDetails(Reply, Row))
        return false;
    const int category = Reply.Column(QStringLiteral("category_id"));
    // Goes through the setter so that the local-only flag follows the category. The change mark
    // this leaves is cleared by SetSaved at the end.
    if (category >= 0)
        SetCategory(JumpObjFindCategory(*this, int(Reply.Int(Row, category))));
    // The column names depend on the type: the prefix gosub gives gosub_control and
    // gosub_call_parameter_id. A column missing from the reply leaves its field as it was.
    const int control = Reply.Column(ColumnPrefix() + QStringLiteral("_control"));
    // 2 means the target comes from the call parameter, any other value that it does not. The save
    // writes the same coding back as 2 or 1.
    if (control >= 0)
        FByParameter = Reply.Int(Row, control) == 2;
    const int param = Reply.Column(ColumnPrefix() + QStringLiteral("_call_parameter_id"));
    if (param >= 0) {
        const int id = int(Reply.Int(Row, param));
        FCallParameter = FlowList() && id > 0 ? FlowList()->CallParams().FindById(id) : nullptr;
    }
    SetSaved();
    return true;
}

void TJumpObjectBase::BatchMod(IBatchCallList *Batch)
{
    TOutletList *outlets = GetOutlets();
    if (ModelSession().HasElevatedAccess()) {
        // Starts at 1 because outlet 0 is stored by the object's own update. The further outlets
        // are saved only with elevated access, and only when they have changes.
        for (int i = 1; outlets && i < outlets->Count(); ++i) {
            if (!outlets->GetItem(i)->IsSaved())
                outlets->GetItem(i)->BatchSaveToDB(Batch);
        }
    }
    int nextFlow = 0;
    int nextObject = 0;
    JumpObjFirstTarget(*this, nextFlow, nextObject);
    // The parameter names carry the prefix with a capital, as in GosubControl; any prefix other
    // than gosub is sent as Goto.
    const QString prefix = ColumnPrefix() == QLatin1String("gosub") ? QStringLiteral("Gosub") : QStringLiteral("Goto");
    Batch->AddCall(
        UpdateProcName(),
        JumpObjHead(*this) +
            QVariantList{QStringLiteral("IvrStatistics"), GetIvrStatistics() ? 1 : 0, prefix + QStringLiteral("Control"),
                         FByParameter ? 2 : 1, prefix + QStringLiteral("CallParameterId"),
                         FCallParameter ? FCallParameter->Id() : 0, QStringLiteral("CategoryId"),
                         FCategory ? FCategory->Id() : 0, NextFlowParam(), nextFlow, NextObjectParam(), nextObject},
        QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
    // The update carries the first outlet's target: that outlet is saved with it.
    Batch->AddCall(
        QString(), {}, QString(), 0,
        [this](IBatchCall &Call) {
            // The first outlet counts as saved only if none of this object's calls in the batch
            // failed; otherwise it keeps its state and its new target is not lost. The outlets are
            // fetched again because they may be gone by then.
            if (!HasFailedOwnCall(Call.Batch(), this) && Outlets() && Outlets()->Count() > 0)
                Outlets()->GetItem(0)->SetSaved();
        },
        this);
    AddSettleMarker(Batch);
}

// --- TGosubObject, TGotoObject ---

TGosubObject::TGosubObject(int Id, TDialogFlow *Flow, const QString &TypeName)
    : TJumpObjectBase(Id, Flow, TypeName, fotGosub)
{
}

TGotoObject::TGotoObject(int Id, TDialogFlow *Flow, const QString &TypeName)
    : TJumpObjectBase(Id, Flow, TypeName, fotGoto)
{
}

// --- TReturnObject ---

TReturnObject::TReturnObject(int Id, TDialogFlow *Flow, const QString &TypeName)
    : TFlowObject(Id, Flow, TypeName, fotReturn)
{
}

void TReturnObject::BatchMod(IBatchCallList *Batch)
{
    BatchModOutlets(Batch);
    BatchModTimers(Batch);
    // Unlike the other types here, this one sends its update only when its own fields changed;
    // edits to outlets or timers alone go out with the two calls above.
    if (IsSelfChanged())
        Batch->AddCall(QStringLiteral("RQUpdReturnObjects"),
                       JumpObjHead(*this) + QVariantList{QStringLiteral("IvrStatistics"), GetIvrStatistics() ? 1 : 0},
                       QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
    AddSettleMarker(Batch);
}

// --- TCustomerObject ---

TCustomerObject::TCustomerObject(int Id, TDialogFlow *Flow, const QString &TypeName)
    : TFlowObject(Id, Flow, TypeName, fotCustomer)
{
}

void TCustomerObject::SetCustomerId(int Value)
{
    if (Value == FCustomerId)
        return;
    FCustomerId = Value;
    SetChanged();
}

// Compares by address, so picking the same flow and object again is no change.
void TCustomerObject::SetNextTarget(const TObjectAddress &Address)
{
    if (SameObjectAddress(Address, FNextTarget))
        return;
    FNextTarget = Address;
    SetChanged();
}

// Splits a text of the form flow.object: 12.34 gives flow 12 and object 34. On failure both
// results keep their former values.
bool TCustomerObject::ParseTarget(const QString &Text, int &FlowId, int &ObjectId)
{
    const qsizetype dot = Text.indexOf(QLatin1Char('.'));
    // Refuses a text without a dot (-1) and one that starts with it (0), as both lack a flow id.
    if (dot <= 0)
        return false;
    bool okFlow = false;
    bool okObject = false;
    const int flow = Text.left(dot).toInt(&okFlow);
    const int object = Text.mid(dot + 1).toInt(&okObject);
    // Both parts must be whole positive numbers. The text 12.3.4 fails because everything after
    // the first dot, 3.4, is not an integer.
    if (!okFlow || !okObject || flow <= 0 || object <= 0)
        return false;
    FlowId = flow;
    ObjectId = object;
    return true;
}

bool TCustomerObject::ReadDetails(const TRowSet &Reply, int Row)
{
    QList<int> c;
    // The columns are checked before the base class reads, so an incomplete reply is refused with
    // nothing changed.
    if (!JumpObjColumns(Reply,
                        {QStringLiteral("customer_id"), QStringLiteral("category_id"), QStringLiteral("next_flow_id"),
                         QStringLiteral("next_object_id")},
                        c) ||
        !TFlowObject::ReadDetails(Reply, Row))
        return false;
    FCustomerId = int(Reply.Int(Row, c[0]));
    FCategory = JumpObjFindCategory(*this, int(Reply.Int(Row, c[1])));
    FNextTarget = MakeObjectAddress(int(Reply.Int(Row, c[2])), int(Reply.Int(Row, c[3])));
    FDetailsRead = true;
    return true;
}

// The target sent is the stored address and not the first outlet's, unlike in the jump objects.
// The update goes out at every save, with category 0 for none.
void TCustomerObject::BatchMod(IBatchCallList *Batch)
{
    BatchModOutlets(Batch);
    Batch->AddCall(QStringLiteral("RQUpdCustomerObjects_2"),
                   JumpObjHead(*this) + QVariantList{QStringLiteral("CustomerId"), FCustomerId,
                                                     QStringLiteral("CategoryId"), FCategory ? FCategory->Id() : 0,
                                                     QStringLiteral("NextFlowId"), FNextTarget.FlowId,
                                                     QStringLiteral("NextObjectId"), FNextTarget.ObjectId,
                                                     QStringLiteral("IvrStatistics"), GetIvrStatistics() ? 1 : 0},
                   QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
    AddSettleMarker(Batch);
}

// --- TCustomerList ---

TCustomerList::TCustomerList(IBatchCallList *Batch)
{
    Load(Batch);
}

// Can be called again to refresh the list. With a caller's batch the rows arrive when that batch
// runs, so the list must still exist then.
void TCustomerList::Load(IBatchCallList *Batch)
{
    TCallerOrOwnBatch batch(Batch, QStringLiteral("TCustomerList"), QStringLiteral("Load"));
    batch->AddCall(QStringLiteral("RQGetCustomers_2"), {}, QString(), 0,
                   [this](IBatchCall &Call) { ReadRows(Call); }, nullptr, {}, {DBParam::FaultMessage});
    if (batch.Owned())
        batch->Execute(bmBatch, true);
}

void TCustomerList::ReadRows(IBatchCall &Call)
{
    // Emptied before the reply is checked, so a failed read or a missing column leaves an empty
    // list and not the old customers.
    Clear();
    const TRowSet rows = TRowSet::FromCall(Call);
    const int id = rows.Column(QStringLiteral("customer_id"));
    const int name = rows.Column(QStringLiteral("customer_name"));
    if (!Call.Succeeded() || id < 0 || name < 0)
        return;
    for (int r = 0; r < rows.RowCount(); ++r)
        Add(new TCustomer(int(rows.Int(r, id)), rows.Str(r, name)));
}

// Pairs each type id with the class whose constructor passes that same id to its base; a new type
// in this group needs its own line here.
void RegisterJumpObjectClasses()
{
    RegisterFlowObjectClassOnce<TDropObject>(fotDrop);
    RegisterFlowObjectClassOnce<TGosubObject>(fotGosub);
    RegisterFlowObjectClassOnce<TGotoObject>(fotGoto);
    RegisterFlowObjectClassOnce<TReturnObject>(fotReturn);
    RegisterFlowObjectClassOnce<TCustomerObject>(fotCustomer);
}
