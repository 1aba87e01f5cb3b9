// Objects that route a call by a rule of their own: the percentage object
// spreads calls over its outlets, the counter object counts passes per
// outlet, the parameter object branches on a call parameter's value, and the
// delay object waits before it goes on. The first three carry typed outlets
// whose own value (percentage, pass limit, condition) is written by the
// outlet's own change call.
#pragma once

#include "assignment.h"
#include "flowobject.h"

#include <QString>

#include <functional>

class TCallParameter;

// Reads typed outlet rows into the object's outlet list: Columns name the id, the type's value columns,
// then next_flow_id and next_object_id (all must be present); Make builds an outlet from one row (C holds
// the column indexes). Each outlet gets its stored target (placeholder when missing), the object as owner,
// and is saved.
void ReadTypedOutlets(TFlowObject *Object, const TRowSet &Rows, const QStringList &Columns,
                      const std::function<TOutlet *(int Row, const QList<int> &C)> &Make,
                      const std::function<TFlowObject *(int NextFlowId, int NextObjectId, int OutletId)> &Target);
// A new object's default outlets replaced by outlets of its type (the parameter object's fixed exit stays).
void MakeTypedDefaultOutlets(TFlowObject *Object, const std::function<TOutlet *(int Id, const QString &Name)> &Make);

// An outlet with a value of its type: a new one is inserted and, in the same batch, written by its
// type's change call; it stays new until the insert succeeded.
class TValueOutlet : public TOutlet
{
public:
    TValueOutlet(const QString &IdText, const QString &Name);
    void BatchAdd(IBatchCallList *Batch) override;
    void BatchMod(IBatchCallList *Batch) override;

protected:
    // The type's change call of the outlet's own value.
    virtual void AddValueCall(IBatchCallList *Batch) = 0;
    QVariantList OutletObjectKey() const;
};

class TPercentOutlet : public TValueOutlet
{
public:
    TPercentOutlet(int Id, const QString &Name);
    QString ClassName() const override { return QStringLiteral("TPercentOutlet"); }
    int Percentage() const { return FPercentage; }
    void SetPercentage(int Value);
    bool CanBeDeleted() const override { return false; }

protected:
    void AddValueCall(IBatchCallList *Batch) override;

private:
    int FPercentage = 0;
};

class TCounterOutlet : public TValueOutlet
{
public:
    // Stored counter outlets have no name; a new object's default outlet has one.
    explicit TCounterOutlet(int Id, const QString &Name = QString());
    QString ClassName() const override { return QStringLiteral("TCounterOutlet"); }
    int MaxNoOfPasses() const { return FMaxNoOfPasses; }
    void SetMaxNoOfPasses(int Value);

protected:
    void AddValueCall(IBatchCallList *Batch) override;

private:
    int FMaxNoOfPasses = 0;
};

class TParameterOutlet : public TValueOutlet
{
public:
    TParameterOutlet(int Id, const QString &Name);
    QString ClassName() const override { return QStringLiteral("TParameterOutlet"); }
    QString ConditionDescription() const { return FCondition; }
    void SetConditionDescription(const QString &Text);

protected:
    void AddValueCall(IBatchCallList *Batch) override;

private:
    QString FCondition;
};

class TPercentObject : public TFlowObject
{
public:
    TPercentObject(int Id = 0, TDialogFlow *Flow = nullptr, const QString &TypeName = QString());
    QString ClassName() const override { return QStringLiteral("TPercentObject"); }
    // The percentages of all outlets added up (the outlets read on first use).
    int GetPercentSum();

    void CreateDefaultOutlets(bool WithDefaults) override;
    QString GetOutletsProcName() const override { return QStringLiteral("RQGetPercentageOutlets_2"); }
    void LoadOutletsOK(IBatchCall &Call) override;
    void BatchMod(IBatchCallList *Batch) override;
};

class TCounterObject : public TFlowObject
{
public:
    TCounterObject(int Id = 0, TDialogFlow *Flow = nullptr, const QString &TypeName = QString());
    QString ClassName() const override { return QStringLiteral("TCounterObject"); }
    int InitialValue() const { return FInitialValue; }
    void SetInitialValue(int Value);
    bool ResetFlag() const { return FResetFlag; }
    void SetResetFlag(bool Value);

    void CreateDefaultOutlets(bool WithDefaults) override;
    QString GetDetailsProcName() const override { return QStringLiteral("RQGetCounterObjects_2"); }
    QString GetOutletsProcName() const override { return QStringLiteral("RQGetCounterOutlets_2"); }
    bool ReadDetails(const TRowSet &Reply, int Row) override;
    void LoadOutletsOK(IBatchCall &Call) override;
    void BatchMod(IBatchCallList *Batch) override;

private:
    int FInitialValue = 0;
    bool FResetFlag = false;
};

class TParameterObject : public TFlowObject
{
public:
    TParameterObject(int Id = 0, TDialogFlow *Flow = nullptr, const QString &TypeName = QString());
    ~TParameterObject() override;
    QString ClassName() const override { return QStringLiteral("TParameterObject"); }
    TCallParameter *GetCallParameter() const override { return FCallParameter; }
    void SetCallParameter(TCallParameter *Param);
    // The fixed outlet "Default" (key "-") made by the last detail read; null before one.
    TOutlet *DefaultOutlet() const { return FDefaultOutlet; }

    void CreateDefaultOutlets(bool WithDefaults) override;
    QString GetDetailsProcName() const override { return QStringLiteral("RQGetParameterObjects_2"); }
    QString GetOutletsProcName() const override { return QStringLiteral("RQGetParameterOutlets_2"); }
    bool ReadDetails(const TRowSet &Reply, int Row) override;
    void LoadOutlets(IBatchCallList *Batch) override;
    void LoadOutletsOK(IBatchCall &Call) override;
    void BatchMod(IBatchCallList *Batch) override;

private:
    // The default outlet while it is not in the outlet list (the list owns it once it joined).
    void DropPendingDefault();
    TCallParameter *FCallParameter = nullptr;
    TOutlet *FDefaultOutlet = nullptr;
    bool FDefaultJoined = false;
};

class TDelayObject : public TAssignmentObject
{
public:
    TDelayObject(int Id = 0, TDialogFlow *Flow = nullptr, const QString &TypeName = QString());
    QString ClassName() const override { return QStringLiteral("TDelayObject"); }
    int Delay() const { return FDelay; }
    void SetDelay(int Value);

    QString GetDetailsProcName() const override { return QStringLiteral("RQGetDelayObjects_3"); }
    bool ReadDetails(const TRowSet &Reply, int Row) override;
    void BatchMod(IBatchCallList *Batch) override;

private:
    int FDelay = 0;
};

// Makes types 6, 7, 12 and 16 their classes (unless a class is registered for a type already).
void RegisterBranchObjectClasses();
