// The base class of every administered object: key name, display name, value,
// organisation area, containing object and change status, and how pending
// changes are saved (directly, or by adding calls to a batch).
#pragma once

#include "batchcall.h"
#include "textutils.h"

#include <QEvent>
#include <QFlags>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <typeinfo>

// The bits of the change status.
enum SaveStatus : quint8 {
    ssSaved = 0x01,        // never stored; stands for the empty status where a status selects objects
    ssChildChanged = 0x02, // a contained object (or the list of contained objects) changed
    ssSelfChanged = 0x04,  // the object's own data changed
    ssNew = 0x08,          // created in the editor, not yet on the server
    ssDeleted = 0x10,      // marked for deletion, not yet deleted on the server
    ssRemoved = 0x20       // deleted on the server by a batch call; stored alone
};
Q_DECLARE_FLAGS(TStatus, SaveStatus)
Q_DECLARE_OPERATORS_FOR_FLAGS(TStatus)

class TRQObject;

// After a batch of the caller's own was executed (its completions ran): raises ERQDatabaseException
// for the first call that failed, with its procedure, result code and fault text (BatchCode, the
// batch's result, when the failed call has no code of its own); nothing when every call succeeded.
// Module and ProcName name the operation that made the batch.
void RaiseFailedCall(const IBatchCallList &Batch, int BatchCode, const QString &Module,
                     const QString &ProcName, TRQObject *Obj);

// The readable name of a C++ type ("TRQObject" for the class of that name).
QString DemangledClassName(const std::type_info &type);

// Called after every status change of an object.
using TRQObjectHandler = std::function<void(TRQObject *)>;

// Posted to a listener after every status change (Common: the bits the old status, without
// ssChildChanged, shares with the new one) and when the object is destroyed (Common 0). The object
// pointer identifies the sender only; it may be gone when the event arrives.
class TRQObjectEvent : public QEvent
{
public:
    TRQObjectEvent(QEvent::Type type, TRQObject *object, int common)
        : QEvent(type), FObject(object), FCommon(common)
    {
    }
    TRQObject *Object() const { return FObject; }
    int Common() const { return FCommon; }

private:
    TRQObject *FObject;
    int FCommon;
};

class TRQObject
{
public:
    explicit TRQObject(const QString &Value = QString(), const QString &DBName = QString(),
                       TRQObject *OrgArea = nullptr, const QString &GuiName = QString(), bool AsNew = false);
    virtual ~TRQObject();
    TRQObject(const TRQObject &) = delete;
    TRQObject &operator=(const TRQObject &) = delete;

    // A copy of Template of the same class: texts, area and status, then Assign. With NewOwner the copy
    // belongs to it and takes its area when it has one. T must be default-constructible.
    template <class T> static T *CreateCopy(const T &Template, TRQObject *NewOwner = nullptr)
    {
        T *copy = new T();
        copy->InitCopy(Template, NewOwner);
        copy->Assign(Template);
        return copy;
    }

    // The class name of the object (the most derived class), for messages and the log.
    virtual QString ClassName() const;

    // --- Texts and references ---
    QString DBName() const { return FDBName; }
    virtual void SetDBName(const QString &Value);
    QString GuiName() const { return FGuiName; }
    virtual void SetGuiName(const QString &Value);
    QString DisplayText() const { return GetDisplayText(); }
    virtual QString GetDisplayText() const;
    QString Value() const { return GetValue(); }
    virtual QString GetValue() const;
    virtual void SetValue(const QString &Value);
    // DBName read as a decimal integer; -1 when it is not one.
    int Id() const { return GetId(); }
    virtual int GetId() const;
    virtual void SetId(int Value);
    TRQObject *OrgArea() const { return FOrgArea; }
    virtual void SetOrgArea(TRQObject *Value);
    // The key name of the area, empty when there is none.
    QString OrgName() const;
    TRQObject *Owner() const { return FOwner; }
    virtual void SetOwner(TRQObject *Value);

    // Readers that accept a null object (empty text then).
    static QString SafeDBName(const TRQObject *Obj);
    static QString SafeGuiName(const TRQObject *Obj);
    static QString SafeValue(const TRQObject *Obj);

    // Copies the subclass's own data from another object of its class.
    virtual void Assign(const TRQObject &Template);

    // --- Status ---
    TStatus Status() const { return FStatus; }
    bool IsSaved() const { return FStatus == TStatus(); }
    bool IsNew() const { return FStatus.testFlag(ssNew); }
    bool IsDeleted() const { return FStatus.testFlag(ssDeleted) || FStatus.testFlag(ssRemoved); }
    bool IsRemoved() const { return FStatus.testFlag(ssRemoved); }
    bool IsChanged() const { return FStatus.testFlag(ssChildChanged) || FStatus.testFlag(ssSelfChanged); }
    bool IsChildChanged() const { return FStatus.testFlag(ssChildChanged); }
    bool IsSelfChanged() const { return FStatus.testFlag(ssSelfChanged); }
    bool SameStateAs(const TRQObject *AnObject) const;
    bool ElevatedMod() const { return FElevatedMod; }

    virtual void SetChanged();
    // Child is not used; lists pass null.
    virtual void SetChildChanged(TRQObject *Child = nullptr);
    // A new object becomes saved (nothing to do on the server); any other is marked deleted.
    virtual void SetDeleted();
    // Deleted on the server by a batch call.
    virtual void MarkRemoved();
    // Empty status, without telling the owner, handlers or listeners.
    virtual void SetSaved();
    // A deleted object is undeleted (keeping its other marks); any other becomes new.
    void SetNew();
    // A change was made that needs the elevated-access ticket.
    void SetElevatedChanged();

    // Handlers and listeners that follow the status. Registering a present entry (same key; same
    // receiver and event type) changes nothing.
    void RegisterHandler(const void *Key, TRQObjectHandler Handler);
    void UnregisterHandler(const void *Key);
    void RegisterListener(QObject *Receiver, int EventType);
    void UnregisterListener(QObject *Receiver, int EventType);

    // --- Saving ---
    void SaveToDB() { SaveToDB(true); }
    virtual void SaveToDB(bool Reset);
    // With a null batch a batch is made for this object alone and executed at once in the bundle mode;
    // a failed call of it then raises ERQDatabaseException (RaiseFailedCall) after the completions
    // ran, the object keeping its state. A given batch is only filled: its creator reads the results.
    virtual void BatchSaveToDB(IBatchCallList *Batch);
    // Completion of a call without a handler, after a successful batch.
    virtual void AfterBatchSave(IBatchCall &Call);

    virtual void AddToDB();
    virtual void ChangeInDB();
    virtual void DelInDB();
    virtual void BatchAdd(IBatchCallList *Batch);
    virtual void BatchMod(IBatchCallList *Batch);
    virtual void BatchDel(IBatchCallList *Batch);
    virtual void BatchAddDone(IBatchCall &Call);
    virtual void BatchModDone(IBatchCall &Call);
    virtual void BatchDelDone(IBatchCall &Call);

    // Whether a call of the batch that this object owns failed.
    bool OwnsFailedCall(const IBatchCallList &Batch) const;

    // --- Texts of the server list and the administration log ---
    // The object's item in a "~"-joined server list.
    virtual QString DBItemString() const;
    virtual QString GetCategory() const;
    virtual QString GetLogClassName() const;
    virtual QString GetLogName() const;
    virtual QString GetLogGuiDescription() const;

    // --- Validation (never raises) ---
    // A subclass with rules of its own declares all three forms of a rule.
    static bool ValidDBName(const QString &Name);
    static bool ValidDBName(const QString &Name, QString &Err);
    static bool ValidDBName(const QString &Name, TSyntaxErrorInfo &Err);
    static bool ValidGuiName(const QString &Name);
    static bool ValidGuiName(const QString &Name, QString &Err);
    static bool ValidGuiName(const QString &Name, TSyntaxErrorInfo &Err);
    static bool ValidValue(const QString &NewValue);
    static bool ValidValue(const QString &NewValue, QString &Err);
    static bool ValidValue(const QString &NewValue, TSyntaxErrorInfo &Err);
    static bool CheckSpaces(const QString &Name, TSyntaxErrorInfo &Err);
    // The rules of the object's own class, reached through the object: every class that declares rules of
    // its own overrides the matching form (calling its static rule), so a caller holding any object gets
    // its class's rule without knowing the class. Err receives the message of a refused text.
    virtual bool CheckDBName(const QString &Name, QString &Err) const { return ValidDBName(Name, Err); }
    virtual bool CheckGuiName(const QString &Name, QString &Err) const { return ValidGuiName(Name, Err); }
    virtual bool CheckValue(const QString &NewValue, QString &Err) const { return ValidValue(NewValue, Err); }
    // The allowed characters, as shown beside a rejected name.
    static QString DBNameChars();
    static QString GuiNameChars();
    static QString ValueChars();

protected:
    // The copy part of CreateCopy: texts, area, status and owner of Template, nobody told.
    void InitCopy(const TRQObject &Template, TRQObject *NewOwner);

    // Field := NewValue and SetChanged when they differ (exact comparison); true when it changed.
    bool SetStringField(const QString &NewValue, QString &Field);
    template <class T> bool SetObjectField(T *NewValue, T *&Field)
    {
        if (NewValue == Field)
            return false;
        Field = NewValue;
        SetChanged();
        return true;
    }

    // The status change behind every status operation except SetSaved.
    void SetState(TStatus New);

private:
    struct THandlerEntry
    {
        const void *Key;
        TRQObjectHandler Handler;
    };
    struct TListenerEntry
    {
        QPointer<QObject> Receiver;
        int EventType;
    };
    // Who follows the status; made on the first registration (most objects have nobody).
    struct TObservers
    {
        QList<THandlerEntry> Handlers;
        QList<TListenerEntry> Listeners;
    };
    void HookCompletion(IBatchCallList &Batch, int Start, TBatchCallHandler Done);
    TObservers &Observers();

    TRQObject *FOwner = nullptr;
    std::unique_ptr<TObservers> FObservers;
    QString FDBName;
    QString FGuiName;
    TRQObject *FOrgArea = nullptr;
    QString FValue;
    TStatus FStatus;
    bool FElevatedMod = false;
};
