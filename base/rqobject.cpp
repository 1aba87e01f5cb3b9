/*
 * Keeps one object's texts and status bits, and turns those bits into the right save step. Setting
 * a text or the area ends in SetState, which stores the new bits, marks the owner as
 * child-changed, calls the handlers and posts events to the listeners. Saving reads the same bits
 * to pick add, delete or change, either at once through SaveToDB or as calls of a batch, whose
 * completions clear the bits or set ssRemoved. SetSaved goes round SetState, so a finished save
 * marks no owner.
 */
#include "rqobject.h"

#include "exceptions.h"

#include <QCoreApplication>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

// The demangled text is allocated with malloc, so std::free must release it, not delete. When
// demangling fails, the raw type name is returned instead.
QString DemangledClassName(const std::type_info &type)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                 std::free);
    if (status == 0 && name)
        return QString::fromUtf8(name.get());
    return QString::fromUtf8(type.name());
}

void RaiseFailedCall(const IBatchCallList &Batch, int BatchCode, const QString &Module,
                     const QString &ProcName, TRQObject *Obj)
{
    // A failed call with a code of its own wins over one that carries BatchCallCodeNotRun. With
    // three failed calls whose codes are not run, 7 and 9, the loop first remembers call 0, then
    // takes call 1 and stops. Calls without a name are passed over.
    const IBatchCall *failed = nullptr;
    for (int i = 0; i < Batch.Count(); ++i) {
        const IBatchCall *call = Batch.GetItem(i);
        if (!call || call->Name().isEmpty() || call->Succeeded())
            continue;
        if (!failed)
            failed = call; // the batch may not say which call stopped it
        if (call->ResultCode() != BatchCallCodeNotRun) {
            failed = call;
            break;
        }
    }
    if (!failed)
        return;
    // A code of 0 or not-run on a failed call does not tell the cause, so the batch's own result
    // takes its place.
    int code = failed->ResultCode();
    if (code == BatchCallCodeNotRun || code == 0)
        code = BatchCode;
    const QString text = failed->ErrorText();
    if (text.isEmpty())
        throw ERQDatabaseException::CreateByCode(code, Module, ProcName, failed->Name(), failed->Name(),
                                                 failed->OwnerObject() ? failed->OwnerObject() : Obj);
    throw ERQDatabaseException::CreateWithText(code, text, Module, ProcName, failed->Name(), failed->Name(),
                                               failed->OwnerObject() ? failed->OwnerObject() : Obj);
}

TRQObject::TRQObject(const QString &Value, const QString &DBName, TRQObject *OrgArea, const QString &GuiName,
                     bool AsNew)
    : FDBName(DBName), FGuiName(GuiName), FOrgArea(OrgArea), FValue(Value)
{
    if (AsNew)
        FStatus = ssNew;
}

// Listeners are told by a posted event; handlers are not called, because the derived part of the
// object is already gone. A receiver that was destroyed reads as null in its QPointer and is
// skipped.
TRQObject::~TRQObject()
{
    if (!FObservers)
        return;
    const QList<TListenerEntry> listeners = FObservers->Listeners;
    for (const TListenerEntry &l : listeners) {
        if (l.Receiver)
            QCoreApplication::postEvent(l.Receiver, new TRQObjectEvent(QEvent::Type(l.EventType), this, 0));
    }
}

TRQObject::TObservers &TRQObject::Observers()
{
    if (!FObservers)
        FObservers = std::make_unique<TObservers>();
    return *FObservers;
}

// Writes the fields directly, so neither the copy nor its new owner is marked changed, and
// Template's handlers and listeners are not carried over. The value comes from the virtual
// GetValue, so a subclass that computes its value hands over the computed text.
void TRQObject::InitCopy(const TRQObject &Template, TRQObject *NewOwner)
{
    FValue = Template.GetValue();
    FDBName = Template.FDBName;
    FGuiName = Template.FGuiName;
    FOrgArea = (NewOwner && NewOwner->OrgArea()) ? NewOwner->OrgArea() : Template.FOrgArea;
    FStatus = Template.FStatus;
    FOwner = NewOwner;
    FElevatedMod = false;
}

QString TRQObject::ClassName() const
{
    return DemangledClassName(typeid(*this));
}

// --- Texts and references ---

bool TRQObject::SetStringField(const QString &NewValue, QString &Field)
{
    // An equal text returns before SetChanged, so writing back an unedited value leaves the status
    // alone.
    if (NewValue == Field)
        return false;
    Field = NewValue;
    SetChanged();
    return true;
}

void TRQObject::SetDBName(const QString &Value)
{
    SetStringField(Value, FDBName);
}

void TRQObject::SetGuiName(const QString &Value)
{
    SetStringField(Value, FGuiName);
}

QString TRQObject::GetDisplayText() const
{
    return FGuiName;
}

QString TRQObject::GetValue() const
{
    return FValue;
}

void TRQObject::SetValue(const QString &Value)
{
    SetStringField(Value, FValue);
}

int TRQObject::GetId() const
{
    // Strictly decimal: an optional sign and digits only.
    const QString &s = FDBName;
    int start = (s.startsWith(QLatin1Char('-')) || s.startsWith(QLatin1Char('+'))) ? 1 : 0;
    if (s.size() <= start)
        return -1;
    for (int i = start; i < s.size(); ++i) {
        if (s.at(i) < QLatin1Char('0') || s.at(i) > QLatin1Char('9'))
            return -1;
    }
    bool ok = false;
    // Digits alone can still overflow: 2147483647 is returned, 2147483648 makes ok false and gives
    // -1. A stored -1 looks the same as a text that is no number.
    const int id = s.toInt(&ok, 10);
    return ok ? id : -1;
}

// Writes the plain decimal form to FDBName without calling the virtual SetDBName. Since texts are
// compared, SetId(7) on 007 counts as a change.
void TRQObject::SetId(int Value)
{
    SetStringField(QString::number(Value), FDBName);
}

void TRQObject::SetOrgArea(TRQObject *Value)
{
    SetObjectField(Value, FOrgArea);
}

QString TRQObject::OrgName() const
{
    return FOrgArea ? FOrgArea->DBName() : QString();
}

void TRQObject::SetOwner(TRQObject *Value)
{
    FOwner = Value;
}

QString TRQObject::SafeDBName(const TRQObject *Obj)
{
    return Obj ? Obj->DBName() : QString();
}

QString TRQObject::SafeGuiName(const TRQObject *Obj)
{
    return Obj ? Obj->GuiName() : QString();
}

QString TRQObject::SafeValue(const TRQObject *Obj)
{
    return Obj ? Obj->GetValue() : QString();
}

// Empty because InitCopy, which CreateCopy runs first, has already copied the fields of this
// class.
void TRQObject::Assign(const TRQObject &)
{
}

// --- Status ---

bool TRQObject::SameStateAs(const TRQObject *AnObject) const
{
    return AnObject && AnObject->FStatus == FStatus;
}

void TRQObject::SetState(TStatus New)
{
    // ssChildChanged is left out of the comparison so that a repeated child change still travels
    // up. With status 0x02 a second SetChildChanged compares 0x02 with 0x00 and goes on, while
    // SetChanged on 0x04 compares equal and stops.
    TStatus current = FStatus;
    current.setFlag(ssChildChanged, false);
    if (New == current)
        return;
    // Taken before FStatus is overwritten. Marking a changed object deleted turns 0x04 into 0x14,
    // so common is 0x04.
    const int common = (current & New).toInt();
    // Stored first, because the owner and the handlers may read it. The owner is told before this
    // object's own handlers, and with the default SetChildChanged the notice climbs the whole
    // owner chain, so owners must not form a ring.
    FStatus = New;
    if (FOwner)
        FOwner->SetChildChanged(this);
    if (!FObservers)
        return;
    // Copies: a handler may register or unregister while it is called (the block stays: it is never
    // freed before the object).
    const QList<THandlerEntry> handlers = FObservers->Handlers;
    for (const THandlerEntry &h : handlers) {
        if (h.Handler)
            h.Handler(this);
    }
    // Copied after the handlers ran, so a listener registered by one of them gets this change too.
    // A handler must not destroy the object, as FObservers is read again here.
    const QList<TListenerEntry> listeners = FObservers->Listeners;
    for (const TListenerEntry &l : listeners) {
        if (l.Receiver)
            QCoreApplication::postEvent(l.Receiver,
                                        new TRQObjectEvent(QEvent::Type(l.EventType), this, common));
    }
}

void TRQObject::SetChanged()
{
    SetState(FStatus | ssSelfChanged);
}

void TRQObject::SetChildChanged(TRQObject *)
{
    SetState(FStatus | ssChildChanged);
}

void TRQObject::SetDeleted()
{
    if (IsNew())
        SetState(TStatus());
    else
        SetState(FStatus | ssDeleted);
}

// Replaces the whole status, so IsNew and IsChanged turn false and both ways of saving skip the
// object, while IsDeleted stays true for the lists that look for it.
void TRQObject::MarkRemoved()
{
    SetState(ssRemoved);
}

void TRQObject::SetSaved()
{
    // Written directly, since SetState would mark the owner ssChildChanged and a finished save
    // would leave the owner unsaved.
    FStatus = TStatus();
    FElevatedMod = false;
}

void TRQObject::SetNew()
{
    if (IsDeleted()) {
        // Only the deletion marks go: 0x14 returns to 0x04, so the earlier edit still waits to be
        // saved.
        TStatus s = FStatus;
        s.setFlag(ssDeleted, false);
        s.setFlag(ssRemoved, false);
        SetState(s);
    } else {
        SetState(FStatus | ssNew);
    }
    FElevatedMod = false;
}

void TRQObject::SetElevatedChanged()
{
    FElevatedMod = true;
}

void TRQObject::RegisterHandler(const void *Key, TRQObjectHandler Handler)
{
    // The first handler of a key stays; to replace it, unregister the key first.
    QList<THandlerEntry> &handlers = Observers().Handlers;
    for (const THandlerEntry &h : std::as_const(handlers)) {
        if (h.Key == Key)
            return;
    }
    handlers.append({Key, std::move(Handler)});
}

void TRQObject::UnregisterHandler(const void *Key)
{
    if (FObservers)
        FObservers->Handlers.removeIf([Key](const THandlerEntry &h) { return h.Key == Key; });
}

void TRQObject::RegisterListener(QObject *Receiver, int EventType)
{
    QList<TListenerEntry> &listeners = Observers().Listeners;
    for (const TListenerEntry &l : std::as_const(listeners)) {
        if (l.Receiver == Receiver && l.EventType == EventType)
            return;
    }
    listeners.append({QPointer<QObject>(Receiver), EventType});
}

void TRQObject::UnregisterListener(QObject *Receiver, int EventType)
{
    if (!FObservers)
        return;
    FObservers->Listeners.removeIf([Receiver, EventType](const TListenerEntry &l) {
        return l.Receiver == Receiver && l.EventType == EventType;
    });
}

// --- Saving ---

void TRQObject::SaveToDB(bool Reset)
{
    // Already deleted on the server: nothing to do, and the mark stays until the list drops it.
    if (IsRemoved())
        return;
    // ssNew is tested before the change bits, so a new object that was edited, 0x0C, is only
    // added. SetDeleted and SetNew do not combine ssNew with ssDeleted, so both together are
    // treated as an error.
    if (IsNew()) {
        if (IsDeleted())
            throw ERQException(QStringLiteral("TRQObject"), QStringLiteral("SaveToDB"),
                               FDBName + QStringLiteral(": Object both new and deleted!"), this);
        AddToDB();
    } else if (IsDeleted()) {
        DelInDB();
    } else if (IsChanged()) {
        ChangeInDB();
    }
    // An exception from the step above skips this, so a failed object keeps its marks. With Reset
    // false they stay after success too, and a list can still find its deleted objects by them.
    if (Reset)
        SetSaved();
}

void TRQObject::HookCompletion(IBatchCallList &Batch, int Start, TBatchCallHandler Done)
{
    // Only the object's first call from Start on gets the handler; BatchAddDone and its siblings
    // check the object's other calls themselves. A handler already set is kept, and Done is
    // dropped.
    for (int i = Start; i < Batch.Count(); ++i) {
        IBatchCall *call = Batch.GetItem(i);
        if (call && call->OwnerObject() == this) {
            if (!call->HasCompletionHandler())
                call->SetCompletionHandler(std::move(Done));
            return;
        }
    }
}

void TRQObject::BatchSaveToDB(IBatchCallList *Batch)
{
    const bool nothingToAdd = IsRemoved() || !(IsNew() || IsDeleted() || IsChanged());
    // Without a batch, one of its own first, whatever the status (it is freed again at the end).
    std::unique_ptr<IBatchCallList> own;
    if (!Batch) {
        own = NewBatchCallList();
        // A missing connection matters only when there is a call to add. Otherwise Batch stays
        // null, and the nothingToAdd branch returns before it is used.
        if (!own && !nothingToAdd)
            throw ERQException(ClassName(), QStringLiteral("BatchSaveToDB"),
                               FDBName + QStringLiteral(": No server connection for batch calls!"), this);
        Batch = own.get();
    }
    if (nothingToAdd) {
        if (own)
            own->Execute(bmBundle, true); // holds no call: sends nothing
        return;
    }
    if (IsNew() && IsDeleted())
        throw ERQException(QStringLiteral("TRQObject"), QStringLiteral("SaveToDB"),
                           FDBName + QStringLiteral(": Object both new and deleted!"), this);

    // In a shared batch that already holds 3 calls, start is 3, so HookCompletion does not touch
    // calls added earlier.
    const int start = Batch->Count();
    if (IsNew()) {
        BatchAdd(Batch);
        // The handler captures this, so the object must live until the batch has run its
        // completions.
        HookCompletion(*Batch, start, [this](IBatchCall &call) { BatchAddDone(call); });
    } else if (IsDeleted()) {
        BatchDel(Batch);
        HookCompletion(*Batch, start, [this](IBatchCall &call) { BatchDelDone(call); });
    } else {
        BatchMod(Batch);
        HookCompletion(*Batch, start, [this](IBatchCall &call) { BatchModDone(call); });
    }
    if (own) {
        own->SetFailureRaisedByCaller(true);
        const int code = own->Execute(bmBundle, true);
        RaiseFailedCall(*own, code, ClassName(), QStringLiteral("BatchSaveToDB"), this);
    }
}

void TRQObject::AfterBatchSave(IBatchCall &Call)
{
    // A call with its own handler is settled by that handler. If an object has two calls without
    // one, the first completion empties the status or sets ssRemoved, and the second then does
    // nothing.
    if (Call.HasCompletionHandler() || IsRemoved())
        return;
    if (IsNew())
        BatchAddDone(Call);
    else if (IsDeleted())
        BatchDelDone(Call);
    else if (IsChanged())
        BatchModDone(Call);
}

bool TRQObject::OwnsFailedCall(const IBatchCallList &Batch) const
{
    for (int i = 0; i < Batch.Count(); ++i) {
        const IBatchCall *call = Batch.GetItem(i);
        if (call && call->OwnerObject() == this && !call->Succeeded())
            return true;
    }
    return false;
}

namespace {

// The call succeeded and so did every other call of its batch for the same object.
bool AllCallsSucceeded(const TRQObject *obj, const IBatchCall &call)
{
    if (!call.Succeeded())
        return false;
    const IBatchCallList *batch = call.Batch();
    return !batch || !obj->OwnsFailedCall(*batch);
}

} // namespace

// After a failure the status stays, so ssNew makes the next save try the add again.
void TRQObject::BatchAddDone(IBatchCall &Call)
{
    if (AllCallsSucceeded(this, Call))
        SetSaved();
}

void TRQObject::BatchModDone(IBatchCall &Call)
{
    if (AllCallsSucceeded(this, Call))
        SetSaved();
}

// Uses MarkRemoved rather than SetSaved, so the object is still recognised as deleted until a list
// drops it. MarkRemoved goes through SetState, so the owner and the observers hear of it.
void TRQObject::BatchDelDone(IBatchCall &Call)
{
    if (AllCallsSucceeded(this, Call))
        MarkRemoved();
}

// A subclass overrides the steps it supports. A save that reaches a missing one raises before
// SetSaved, so the marks stay.
void TRQObject::AddToDB()
{
    throw ERQException(ClassName(), QStringLiteral("AddToDB"),
                       FDBName + QStringLiteral(": This object has no Add procedure!"), this);
}

void TRQObject::ChangeInDB()
{
    throw ERQException(ClassName(), QStringLiteral("ChangeInDB"),
                       FDBName + QStringLiteral(": This object has no Change procedure!"), this);
}

void TRQObject::DelInDB()
{
    throw ERQException(ClassName(), QStringLiteral("DelInDB"),
                       FDBName + QStringLiteral(": This object has no Delete procedure!"), this);
}

void TRQObject::BatchAdd(IBatchCallList *)
{
    throw ERQException(ClassName(), QStringLiteral("BatchAdd"),
                       FDBName + QStringLiteral(": This object has no BatchAdd procedure!"), this);
}

void TRQObject::BatchMod(IBatchCallList *)
{
    throw ERQException(ClassName(), QStringLiteral("BatchMod"),
                       FDBName + QStringLiteral(": This object has no BatchMod procedure!"), this);
}

void TRQObject::BatchDel(IBatchCallList *)
{
    throw ERQException(ClassName(), QStringLiteral("BatchDel"),
                       FDBName + QStringLiteral(": This object has no BatchDel procedure!"), this);
}

// --- Texts of the server list and the administration log ---

QString TRQObject::DBItemString() const
{
    return FDBName;
}

QString TRQObject::GetCategory() const
{
    return QString();
}

QString TRQObject::GetLogClassName() const
{
    return ClassName();
}

QString TRQObject::GetLogName() const
{
    return FDBName;
}

QString TRQObject::GetLogGuiDescription() const
{
    return FGuiName;
}

// --- Validation ---

bool TRQObject::ValidDBName(const QString &Name)
{
    // Static calls bind to this class, not to a subclass. If a subclass declared only the last
    // form, the two shorter ones would still apply the rule of this class.
    TSyntaxErrorInfo err;
    return ValidDBName(Name, err);
}

bool TRQObject::ValidDBName(const QString &Name, QString &Err)
{
    TSyntaxErrorInfo err;
    const bool ok = ValidDBName(Name, err);
    Err = err.Msg;
    return ok;
}

bool TRQObject::ValidDBName(const QString &Name, TSyntaxErrorInfo &Err)
{
    return ValidateKeyName(Name, Err);
}

bool TRQObject::ValidGuiName(const QString &Name)
{
    TSyntaxErrorInfo err;
    return ValidGuiName(Name, err);
}

bool TRQObject::ValidGuiName(const QString &Name, QString &Err)
{
    TSyntaxErrorInfo err;
    const bool ok = ValidGuiName(Name, err);
    Err = err.Msg;
    return ok;
}

bool TRQObject::ValidGuiName(const QString &Name, TSyntaxErrorInfo &Err)
{
    return ValidateDisplayName(Name, Err);
}

bool TRQObject::ValidValue(const QString &NewValue)
{
    TSyntaxErrorInfo err;
    return ValidValue(NewValue, err);
}

bool TRQObject::ValidValue(const QString &NewValue, QString &Err)
{
    TSyntaxErrorInfo err;
    const bool ok = ValidValue(NewValue, err);
    Err = err.Msg;
    return ok;
}

bool TRQObject::ValidValue(const QString &NewValue, TSyntaxErrorInfo &Err)
{
    return ValidateValueText(NewValue, Err, 0);
}

bool TRQObject::CheckSpaces(const QString &Name, TSyntaxErrorInfo &Err)
{
    return CheckLeadingTrailingSpaces(Name, Err);
}

QString TRQObject::DBNameChars()
{
    // Text for display only; it is not derived from ValidateKeyName, so a changed rule needs a
    // change here too.
    return QStringLiteral("\"a\"..\"z\",\"A\"..\"Z\",\"0\"..\"9\",\"_\"");
}

QString TRQObject::GuiNameChars()
{
    return QStringLiteral("\" \":\"\u00FF\" - <NBSP>,<SHY>");
}

QString TRQObject::ValueChars()
{
    return QStringLiteral("ISO 8859-1 (Latin1)");
}
