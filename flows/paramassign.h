// The call-parameter assignments of the whole IVR database, as the overview window lists them: those made
// by flow objects (optionally only in the flows reached from one access number) and those made by access
// numbers on arrival. Read only; each row keeps its parameter resolved against the flow list's store and
// its value in display form.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QString>

class IBatchCall;
class IBatchCallList;
class TCallParamStore;
class TCallParameter;

class TAssignBase : public TRQObject
{
public:
    TAssignBase(TCallParamStore *Store = nullptr, int CallParameterId = 0);
    QString ClassName() const override { return QStringLiteral("TAssignBase"); }

    TCallParamStore *Store() const { return FStore; }
    int CallParameterId() const { return FCallParameterId; }
    // The store's parameter of the id, looked up on first use (the value then turns to display form); null.
    TCallParameter *GetCallParameter();
    // A value-set parameter's key name to its display name, and back.
    void ValueToDisplay();
    void ValueToStored();
    // Another parameter: the value goes back to stored form with the old one and to display form with
    // the new one; the assignment is marked changed.
    void SetCallParameter(TCallParameter *Param);
    // The parameter's display name, or "*** name (#id)" when the store does not know the id.
    QString ParameterText(const QString &Name);

private:
    TCallParamStore *FStore;
    int FCallParameterId;
    TCallParameter *FParam = nullptr;
    bool FResolved = false;
};

class TDialogAssignObject : public TAssignBase
{
public:
    using TAssignBase::TAssignBase;
    QString ClassName() const override { return QStringLiteral("TDialogAssignObject"); }
    QString CallParameterName;
    QString DataType;
    int FlowId = 0;
    QString FlowName;
    bool IsHidden = false;
    int ObjectId = 0;
    QString ObjectName;
    int ObjectSubId = 0;
    int ObjectTypeId = 0;
};

class TAccessAssignObject : public TAssignBase
{
public:
    using TAssignBase::TAssignBase;
    QString ClassName() const override { return QStringLiteral("TAccessAssignObject"); }
    QString CallParameterName;
    QString DataType;
    int BNoId = 0;
    QString BNo;
    int ANoId = 0;
    QString ANo;
    QString ContactKeyShortName;
};

// The rows of one procedure; owns its assignments.
class TAssignListBase : public TRQObjectList
{
public:
    ~TAssignListBase() override;
    TAssignBase *GetItem(int Index) const { return static_cast<TAssignBase *>(GetRQObject(Index)); }

    // The reply: when it succeeded with all the class's columns, the list is refilled from its rows.
    virtual void ReadRows(IBatchCall &Call) = 0;
    // Adds the read (BNoId 0: every access number); without a batch one of its own runs at once ("v1/batch").
    void LoadFromDB(TCallParamStore *Store, int BNoId, IBatchCallList *Batch);
    virtual QString ProcName() const = 0;
    void FreeItems();

protected:
    TAssignListBase();
    TCallParamStore *FStore = nullptr;
};

class TDialogAssignList : public TAssignListBase
{
public:
    TDialogAssignList(TCallParamStore *Store, IBatchCallList *Batch, int BNoId);
    TDialogAssignObject *Row(int Index) const { return static_cast<TDialogAssignObject *>(GetItem(Index)); }
    void ReadRows(IBatchCall &Call) override;
    QString ProcName() const override { return QStringLiteral("RQGetDialogAssignments_3"); }
};

class TAccessAssignList : public TAssignListBase
{
public:
    TAccessAssignList(TCallParamStore *Store, IBatchCallList *Batch, int BNoId);
    TAccessAssignObject *Row(int Index) const { return static_cast<TAccessAssignObject *>(GetItem(Index)); }
    void ReadRows(IBatchCall &Call) override;
    QString ProcName() const override { return QStringLiteral("RQGetNumberAssignments_4"); }
};

// Both lists in one "v2/bundle" (the access numbers' first); true when the bundle returned 0.
bool LoadAssignments(TCallParamStore *Store, int BNoId, TAccessAssignList *&AccessList,
                     TDialogAssignList *&DialogList);
