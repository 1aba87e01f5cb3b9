// The objects that end a branch of a flow or move the call elsewhere: the
// drop object disconnects by a chosen method, Gosub and Goto jump to a start
// object (Gosub coming back), the return object ends a subroutine, and the
// customer object goes on at another customer's flow object. Also the
// customers of the system, read for the customer object's editor.
#pragma once

#include "flowobject.h"
#include "flowobjtypes.h"
#include "namedobject.h"

#include <QString>

class TCallParameter;
class TDropMethod;
class TStartCategory;

class TDropObject : public TFlowObject
{
public:
    TDropObject(int Id = 0, TDialogFlow *Flow = nullptr, const QString &TypeName = QString());
    QString ClassName() const override { return QStringLiteral("TDropObject"); }
    // The method; a new object that was given none takes the flow list's method with id 1.
    TDropMethod *DisconnectMethod();
    void SetDisconnectMethod(TDropMethod *Method);

    bool IsFullyLoaded() const override { return FDetailsRead; }
    QString GetDetailsProcName() const override { return QStringLiteral("RQGetDropObjects_2"); }
    bool ReadDetails(const TRowSet &Reply, int Row) override;
    void BatchMod(IBatchCallList *Batch) override;

private:
    TDropMethod *FMethod = nullptr;
    bool FMethodChosen = false;
    bool FDetailsRead = false;
};

// What Gosub and Goto share: the start category of their targets, and whether a call parameter
// chooses the destination.
class TJumpObjectBase : public TFlowObject
{
public:
    TJumpObjectBase(int Id, TDialogFlow *Flow, const QString &TypeName, int TypeId);
    TStartCategory *Category() const { return FCategory; }
    // Stores a different category; the local-only flag follows its id.
    void SetCategory(TStartCategory *Category);
    // Only start objects of the jump's own flow may be targets.
    bool LocalOnly() const { return FLocalOnly; }
    bool ByParameter() const { return FByParameter; }
    void SetByParameter(bool Value);
    TCallParameter *GetCallParameter() const override { return FCallParameter; }
    void SetCallParameter(TCallParameter *Param);
    // The destination: the first outlet's target (null without outlets or target).
    TFlowObject *Destination() const;

    bool ReadDetails(const TRowSet &Reply, int Row) override;
    void BatchMod(IBatchCallList *Batch) override;

protected:
    // "gosub" or "goto": the prefix of the type's own column and parameter names.
    virtual QString ColumnPrefix() const = 0;
    virtual QString UpdateProcName() const = 0;
    // The names of the target's flow and object ids in the update.
    virtual QString NextFlowParam() const = 0;
    virtual QString NextObjectParam() const = 0;

private:
    TStartCategory *FCategory = nullptr;
    TCallParameter *FCallParameter = nullptr;
    bool FLocalOnly = false;
    bool FByParameter = false;
};

class TGosubObject : public TJumpObjectBase
{
public:
    TGosubObject(int Id = 0, TDialogFlow *Flow = nullptr, const QString &TypeName = QString());
    QString ClassName() const override { return QStringLiteral("TGosubObject"); }
    QString GetDetailsProcName() const override { return QStringLiteral("RQGetGosubObjects_2"); }

protected:
    QString ColumnPrefix() const override { return QStringLiteral("gosub"); }
    QString UpdateProcName() const override { return QStringLiteral("RQUpdGosubObjects_3"); }
    QString NextFlowParam() const override { return QStringLiteral("GosubNextFlowId"); }
    QString NextObjectParam() const override { return QStringLiteral("GosubNextObjectId"); }
};

class TGotoObject : public TJumpObjectBase
{
public:
    TGotoObject(int Id = 0, TDialogFlow *Flow = nullptr, const QString &TypeName = QString());
    QString ClassName() const override { return QStringLiteral("TGotoObject"); }
    QString GetDetailsProcName() const override { return QStringLiteral("RQGetGotoObjects_2"); }

protected:
    QString ColumnPrefix() const override { return QStringLiteral("goto"); }
    QString UpdateProcName() const override { return QStringLiteral("RQUpdGotoObjects_3"); }
    QString NextFlowParam() const override { return QStringLiteral("NextFlowId"); }
    QString NextObjectParam() const override { return QStringLiteral("NextObjectId"); }
};

class TReturnObject : public TFlowObject
{
public:
    TReturnObject(int Id = 0, TDialogFlow *Flow = nullptr, const QString &TypeName = QString());
    QString ClassName() const override { return QStringLiteral("TReturnObject"); }
    void BatchMod(IBatchCallList *Batch) override;
};

class TCustomerObject : public TFlowObject
{
public:
    TCustomerObject(int Id = 0, TDialogFlow *Flow = nullptr, const QString &TypeName = QString());
    QString ClassName() const override { return QStringLiteral("TCustomerObject"); }
    int CustomerId() const { return FCustomerId; }
    void SetCustomerId(int Value);
    TStartCategory *Category() const { return FCategory; }
    TObjectAddress NextTarget() const { return FNextTarget; }
    void SetNextTarget(const TObjectAddress &Address);
    // "FlowID.ObjectID", both integers above 0, the point not first: true with the two ids.
    static bool ParseTarget(const QString &Text, int &FlowId, int &ObjectId);

    bool IsFullyLoaded() const override { return FDetailsRead; }
    QString GetDetailsProcName() const override { return QStringLiteral("RQGetCustomerObjects_2"); }
    bool ReadDetails(const TRowSet &Reply, int Row) override;
    void BatchMod(IBatchCallList *Batch) override;

private:
    int FCustomerId = 0;
    TStartCategory *FCategory = nullptr;
    TObjectAddress FNextTarget;
    bool FDetailsRead = false;
};

class TCustomer : public TNamedObject
{
public:
    TCustomer(int Id = 0, const QString &Name = QString()) : TNamedObject(Id, Name, 0) {}
};

class TCustomerList : public TNamedObjectList
{
public:
    // Reads the customers through the batch (an own "v1/batch" run at once when null).
    explicit TCustomerList(IBatchCallList *Batch = nullptr);
    void Load(IBatchCallList *Batch) override;
    TCustomer *GetById(int Id) const { return static_cast<TCustomer *>(FindById(Id)); }
    TCustomer *GetItem(int Index) const { return static_cast<TCustomer *>(Get(Index)); }

private:
    void ReadRows(IBatchCall &Call);
};

// Makes types 2, 3, 4, 14 and 17 their classes (unless a class is registered for a type already).
void RegisterJumpObjectClasses();
