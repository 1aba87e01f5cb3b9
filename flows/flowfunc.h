// Flow functions: the administrator procedures of the IVR configuration
// database, named server-side procedures with typed arguments whose result is
// a table. Protected ones are offered only with elevated access.
#pragma once

#include "model/xkqobject.h"

#include <QString>

class TFlowFuncArg : public TXKQObject
{
public:
    TFlowFuncArg(int Id = 0, const QString &Name = QString());
    QString ClassName() const override { return QStringLiteral("TFlowFuncArg"); }
    QString Description() const { return FDescription; }
    void SetDescription(const QString &Text) { FDescription = Text; }
    // A call parameter's data-type code number (0 "DT", 1 "I", 2 "P", 3 "S").
    int DataType() const { return FDataType; }
    void SetDataType(int Value) { FDataType = Value; }

private:
    QString FDescription;
    int FDataType = 3;
};

// The arguments of one procedure in server order; owns them.
class TFlowFuncArgList : public TXKQObjectList
{
public:
    TFlowFuncArgList();
    TFlowFuncArg *GetItem(int Index) const { return static_cast<TFlowFuncArg *>(GetRQObject(Index)); }
};

class TFlowFunc : public TXKQObject
{
public:
    TFlowFunc(int Id = 0, const QString &Name = QString());
    QString ClassName() const override { return QStringLiteral("TFlowFunc"); }
    QString Description() const { return FDescription; }
    void SetDescription(const QString &Text) { FDescription = Text; }
    bool Protected() const { return FProtected; }
    void SetProtected(bool Value) { FProtected = Value; }
    TFlowFuncArgList &Args() { return FArgs; }
    const TFlowFuncArgList &Args() const { return FArgs; }
    // The values of the arguments in order, joined by "~".
    QString ParamList() const { return FArgs.Values(QStringLiteral("~")); }

private:
    QString FDescription;
    bool FProtected = false;
    TFlowFuncArgList FArgs;
};

// The procedures the session may run; owns them.
class TFlowFuncList : public TXKQObjectList
{
public:
    TFlowFuncList();
    // A list read from the server (protected procedures only with the session's elevated access).
    [[nodiscard]] static TFlowFuncList *CreateFromDB();
    // The procedures and their arguments in one "v1/batch".
    void LoadFromDB();
    void ReadProcedures(IBatchCall &Call);
    void ReadParams(IBatchCall &Call);
    TFlowFunc *GetItem(int Index) const { return static_cast<TFlowFunc *>(GetRQObject(Index)); }
    TFlowFunc *GetById(int Id) const { return static_cast<TFlowFunc *>(TXKQObjectList::GetById(Id)); }
};

// The result code of an administrator procedure that gave more rows than it returned.
constexpr int FlowFuncTruncatedCode = 50000;

// Why Func may not run as it stands (a protected procedure without elevated access, a "~" in an argument,
// which would hand the procedure arguments of its own); empty when it may.
QString FlowFuncRefusal(const TFlowFunc &Func);
