// Subroutines: the functions and external services the agent tool offers.
// Each names the start object where it begins, the organisation areas in
// which it is offered and the call parameters the agent fills in, each with
// a label, a mandatory flag and limits.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QString>

#include <map>
#include <memory>

class TCallParameter;
class TDialogFlowList;
class TEntranceList;
class TStartObject;

class TRoutineParam : public TRQObject
{
public:
    // A new parameter of the call parameter: mandatory, limits 1 and 255 for text, else 0 and 100.
    explicit TRoutineParam(TCallParameter *Param = nullptr);
    QString ClassName() const override { return QStringLiteral("TRoutineParam"); }

    TCallParameter *CallParameter() const { return FCallParameter; }
    void SetCallParameter(TCallParameter *Param);
    bool Mandatory() const { return FMandatory; }
    void SetMandatory(bool Value);
    int MinLimit() const { return FMinLimit; }
    void SetMinLimit(int Value);
    int MaxLimit() const { return FMaxLimit; }
    void SetMaxLimit(int Value);
    // The label.
    void SetLabel(const QString &Text);

    void Assign(const TRQObject &Template) override;
    // "call parameter~label~1 or 0~min~max".
    QString DBItemString() const override;

    // A label may not hold "~": it would shift the fields of the server text.
    static bool ValidGuiName(const QString &Name);
    static bool ValidGuiName(const QString &Name, QString &Err);
    static bool ValidGuiName(const QString &Name, TSyntaxErrorInfo &Err);
    bool CheckGuiName(const QString &Name, QString &Err) const override { return ValidGuiName(Name, Err); }

private:
    TCallParameter *FCallParameter = nullptr;
    bool FMandatory = true;
    int FMaxLimit = 100;
    int FMinLimit = 0;
};

// The parameters of one subroutine, in their order.
class TRoutineParamList : public TRQObjectList
{
public:
    TRoutineParamList();
    TRoutineParam *GetItem(int Index) const { return static_cast<TRoutineParam *>(GetRQObject(Index)); }
};

class TFlowRoutine : public TRQObject
{
public:
    TFlowRoutine(int Id = 0, TStartObject *StartObject = nullptr, const QString &Description = QString(),
                 const QString &Name = QString());
    ~TFlowRoutine() override;
    QString ClassName() const override { return QStringLiteral("TFlowRoutine"); }
    // An empty key name stores "0" (a new subroutine).
    void SetDBName(const QString &Value) override;

    QString Description() const { return FDescription; }
    void SetDescription(const QString &Text);
    TStartObject *StartObject() const { return FStartObject; }
    void SetStartObject(TStartObject *Value);
    int GetStartFlowId() const;
    int GetStartObjectId() const;
    bool InUse() const { return FInUse; }
    void SetInUse(bool Value) { FInUse = Value; }

    // The areas in which the subroutine is offered (real areas and placeholders of unknown ones).
    TRQObjectList &Areas() { return FAreas; }
    const TRQObjectList &Areas() const { return FAreas; }
    bool IsPlaceholder(const TRQObject *Area) const;
    void AddArea(TRQObject *Area);
    // Takes the area out of the set (a placeholder is freed).
    void RemoveArea(TRQObject *Area);
    // An area unknown to the session, owned by the subroutine.
    TRQObject *AddPlaceholderArea(const QString &Name);
    // Those areas that hold an entrance using the subroutine (filled by loading).
    TRQObjectList &EntranceAreas() { return FEntranceAreas; }

    TRoutineParamList &Params() { return FParams; }
    const TRoutineParamList &Params() const { return FParams; }
    // Takes the parameter (the subroutine owns it).
    void AddParam(TRoutineParam *Param);

    // Copies, for a duplicate: the real areas, the parameters (copies), the description and the start
    // object; no entrance areas, not in use.
    void Assign(const TRQObject &Template) override;
    void SetSaved() override;

    // The insert (the new id comes back as an output).
    void AddInsertCall(IBatchCallList *Batch);
    void BatchAdd(IBatchCallList *Batch) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;

private:
    TRQObjectList FAreas;
    TRQObjectList FPlaceholders;
    QString FDescription;
    TRoutineParamList FParams;
    TStartObject *FStartObject = nullptr;
    bool FInUse = false;
    TRQObjectList FEntranceAreas;
};

class TFlowRoutines : public TRQObjectList
{
public:
    explicit TFlowRoutines(TDialogFlowList *FlowList);
    ~TFlowRoutines() override;
    QString ClassName() const override { return QStringLiteral("TFlowRoutines"); }
    TFlowRoutine *GetItem(int Index) const { return static_cast<TFlowRoutine *>(GetRQObject(Index)); }
    TDialogFlowList *FlowList() const { return FFlowList; }

    // Adds the four reads; without a batch one of its own runs at once as "v2/bundle" and every
    // subroutine is marked saved.
    void Load(IBatchCallList *Batch = nullptr);
    // Inserts the new subroutines, then saves the list in one transaction; raises ERQDatabaseException for
    // a refused insert and the list's failure for the rest, leaving nothing of the save stored.
    void Save();
    // No subroutine other than Routine begins at StartObject.
    bool StartObjectUnique(const TFlowRoutine *Routine, const TStartObject *StartObject) const;
    // Fills Param from the parameters of the same call parameter in all subroutines: the most frequent
    // label and limits (among equals the first met), mandatory when more than half are. False, Param
    // unchanged, when no subroutine has one.
    bool SuggestParam(const TCallParameter *CallParameter, TRoutineParam *Param) const;

    void RoutinesOK(IBatchCall &Call);
    void AreaLoadOK(IBatchCall &Call);
    void ParamsFromJSON(IBatchCall &Call);
    void EntrancesFromJSON(IBatchCall &Call);

private:
    TFlowRoutine *FindRoutine(const QString &Id) const;
    // Deletes subroutines a refused save had inserted; they become new again.
    void UndoInserts(const QList<TFlowRoutine *> &Inserted);
    TEntranceList &EntrancesOf(TRQObject *Area);

    TDialogFlowList *FFlowList;
    // The entrances of each area, read once during a load.
    std::map<TRQObject *, std::unique_ptr<TEntranceList>> FEntranceCache;
};
