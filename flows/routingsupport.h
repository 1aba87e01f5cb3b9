// Small pieces the service node's routing targets share: the watch that turns
// a change of a call-parameter list into a mark of the object holding it, the
// failure of a save made from a completion handler that the object raises once
// its own save returns, and the setter that marks an object changed.
#pragma once

#include "base/rqobject.h"
#include "model/callrows.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>

class TCallParamList;
class TCallParamStore;

// Stores Value and marks Object changed when it differs from Field; true when it did.
template <class T> bool SetChangedField(TRQObject &Object, const T &Value, T &Field)
{
    if (Value == Field)
        return false;
    Field = Value;
    Object.SetChanged();
    return true;
}

// The owner of one parameter list: the list reports every change of its entries here.
class TParamListWatch : public TRQObject
{
public:
    explicit TParamListWatch(std::function<void()> Changed) : FChanged(std::move(Changed)) {}
    void SetChildChanged(TRQObject *) override
    {
        if (FChanged)
            FChanged();
    }

private:
    std::function<void()> FChanged;
};

// A parameter list of an object, built on first use: an unsorted list that does not own its parameters,
// filled with the event's parameters from Store when EventId is above 0 and the object exists (HasId).
// Changes afterwards go to Watch.
std::unique_ptr<TCallParamList> MakeEventParamList(bool HasId, int EventId, TCallParamStore *Store,
                                                   TParamListWatch &Watch);

// A failure kept until the object's own save returns.
class TPendingFailure
{
public:
    void Keep(std::exception_ptr Failure) { FFailure = std::move(Failure); }
    void KeepMessage(const QString &Module, const QString &ProcName, const QString &Message, TRQObject *Obj);
    void Clear() { FFailure = nullptr; }
    bool IsSet() const { return bool(FFailure); }
    // Rethrows the kept failure (and forgets it); nothing when there is none.
    void Raise();

private:
    std::exception_ptr FFailure;
};

// Executes an own batch in the bundle mode; a failed call is kept in Failure (the batch shows no box).
// True when every call succeeded.
bool ExecuteOwnBundle(IBatchCallList &Batch, const QString &Module, const QString &ProcName, TRQObject *Obj,
                      TPendingFailure &Failure);

// The rows of one direct call of the session's REST road; empty unless it succeeded.
TRowSet DirectCallRows(const QString &Proc, const QVariantList &Params);
