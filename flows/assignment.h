// Assignments: the values a call's parameters get when the call reaches a
// start, assignment or delay object, leaves a menu through one of its outlets,
// or arrives on an access number. Flow objects and outlets save each
// assignment through its own calls; an access number saves its list as one
// text.
#pragma once

#include "flowobject.h"

#include <QString>

class TCallParameter;

class TParamAssignment : public TXKQObject
{
public:
    // A copy of the parameter's key and names, owned by Owner, new; Value in its displayed form.
    TParamAssignment(TCallParameter *Param, const QString &Value, TRQObject *Owner);
    QString ClassName() const override { return QStringLiteral("TParamAssignment"); }

    TCallParameter *CallParameter() const { return FParam; }
    // Raises ERQException on a stored assignment: its update and delete are keyed by the parameter.
    void SetCallParameter(TCallParameter *Param);
    // The value as the administrator sees it.
    QString DisplayValue() const { return TRQObject::GetValue(); }
    // The value in its stored form.
    QString GetServerValue() const;
    // The flow object the assignment belongs to; null for an access number's.
    virtual TFlowObject *FlowObject() const;

    // The value set's text when the value is one of its keys; else the value.
    QString GetValue() const override;
    QString GetCategory() const override { return QStringLiteral("Assignment"); }
    QString GetLogName() const override;
    QString GetLogGuiDescription() const override;

    void BatchAdd(IBatchCallList *Batch) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;

protected:
    // DialogFlowId and DialogObjectId of the owning flow object; raises when there is none.
    QVariantList ObjectKey(const QString &Operation) const;
    QVariantList ValueParams() const;

private:
    TCallParameter *FParam = nullptr;
};

// An assignment of a menu outlet; its flow object is the outlet's.
class TOutletAssignment : public TParamAssignment
{
public:
    TOutletAssignment(TCallParameter *Param, const QString &Value, TOutlet *Outlet);
    QString ClassName() const override { return QStringLiteral("TOutletAssignment"); }
    TOutlet *Outlet() const;
    TFlowObject *FlowObject() const override;

    void BatchAdd(IBatchCallList *Batch) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;

private:
    QVariantList OutletKey(const QString &Operation) const;
};

// The assignments of one owner (a flow object, a menu outlet or an access number), which owns them.
class TAssignmentList : public TXKQObjectList
{
public:
    explicit TAssignmentList(TRQObject *Owner);
    ~TAssignmentList() override;
    QString ClassName() const override { return QStringLiteral("TAssignmentList"); }
    TParamAssignment *GetAssignment(int Index) const
    {
        return static_cast<TParamAssignment *>(GetRQObject(Index));
    }
    // A new assignment of the owner's kind; raises for an owner that cannot hold assignments.
    TParamAssignment *AddAssignment(TCallParameter *Param, const QString &Value);
    // Every assignment is saved (or gone on the server).
    bool Settled() const;
    // Frees the assignments whose delete succeeded.
    void PurgeRemoved();
    // "id~value~id~value..." of the assignments not deleted, "~" and "\" in values escaped by "\".
    using TXKQObjectList::AsDBString;
    QString AsDBString(bool IncludeDeleted) const override;
};

// A flow object with assignments: the start, assignment and delay objects.
class TAssignmentObjectBase : public TFlowObject
{
public:
    TAssignmentObjectBase(int Id, TDialogFlow *Flow, const QString &TypeName, int TypeId);
    ~TAssignmentObjectBase() override;

    TAssignmentList *Assignments() const { return FAssignments; }
    void LoadAssignments(IBatchCallList *Batch);
    void AssignmentsLoadOK(IBatchCall &Call);
    // The message of an unknown parameter met by the last read (kept so the batch runs to its end).
    QString LoadError() const { return FLoadError; }
    // Raises the last read's error as ERQException (and forgets it); nothing without one.
    void RaiseLoadError();

    void ReloadDetails(IBatchCallList *Batch) override;
    void BatchMod(IBatchCallList *Batch) override;
    void UpdateFlags() override;
    bool ChildrenSaved() const override;
    // Saved, but while an assignment is pending the object stays child-changed.
    void SetSaved() override;

private:
    TAssignmentList *FAssignments = nullptr;
    QString FLoadError;
};

// The Assignment object (type 15).
class TAssignmentObject : public TAssignmentObjectBase
{
public:
    TAssignmentObject(int Id = 0, TDialogFlow *Flow = nullptr, const QString &TypeName = QString(),
                      int TypeId = fotAssignment);
    QString ClassName() const override { return QStringLiteral("TAssignmentObject"); }
    void BatchMod(IBatchCallList *Batch) override;
};

// Makes type 15 a TAssignmentObject (unless a class is registered for it already).
void RegisterAssignmentObjectClass();
