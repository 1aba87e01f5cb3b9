// Escalation constraints. A base constraint is a named kind of constraint with
// a description and typed parameters (some predefined by the system); an
// escalation constraint of an organisation area uses one base and gives its
// parameters values. A destination whose constraint uses the base
// "noEscalation" is the last one of its routing row.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QStringList>

#include <memory>

class IProviderDataSet;

// An object whose display name is its key name.
class TNoGuiRQObject : public TRQObject
{
public:
    TNoGuiRQObject() = default;
    // Key and display name Name, marked new.
    TNoGuiRQObject(const QString &Value, const QString &Name, TRQObject *OrgArea);
    void SetDBName(const QString &Value) override;
    void SetGuiName(const QString &Value) override;
    // The display name follows the key-name rule.
    static bool ValidGuiName(const QString &Name) { return TRQObject::ValidDBName(Name); }
    static bool ValidGuiName(const QString &Name, QString &Err) { return TRQObject::ValidDBName(Name, Err); }
    static bool ValidGuiName(const QString &Name, TSyntaxErrorInfo &Err) { return TRQObject::ValidDBName(Name, Err); }
    bool CheckGuiName(const QString &Name, QString &Err) const override { return ValidGuiName(Name, Err); }
    static QString GuiNameChars() { return TRQObject::DBNameChars(); }
};

enum TEscParamType : quint8 { eptUnknown = 0, eptInteger = 1, eptString = 2 };

class TEscConstrType;

class TEscConstrParam : public TNoGuiRQObject
{
public:
    TEscConstrParam() = default;
    // No value; the type from TypeText ("integer", "string", anything else unknown); OwnerType's area.
    TEscConstrParam(const QString &Name, const QString &TypeText, TEscConstrType *OwnerType);
    QString ClassName() const override { return QStringLiteral("TEscConstrParam"); }

    static TEscParamType TypeOfText(const QString &TypeText);
    TEscParamType Type() const { return FType; }
    // A value that does not fit the new type becomes "0" (integer) or empty (string).
    void SetType(TEscParamType Type);
    void SetTypeByGuiText(const QString &Text);
    // "integer", "string" or empty.
    QString GetTypeGuiText() const;
    // "integer" or "string"; an unknown type gives "integer" and a log line.
    QString GetPDBType() const;
    // The parameter's own check of a value by its type.
    bool IsValidForType(const QString &Value, QString &Err) const;
    bool CheckValue(const QString &NewValue, QString &Err) const override { return IsValidForType(NewValue, Err); }
    TEscConstrType *OwnerType() const;

    // Name, " = ", value.
    QString GetDisplayText() const override;
    // Of a base: ARoutingEscConBaseAddParam (changing adds it too). Of a constraint's copy:
    // ARoutingEscConChangeParamValue (a new one is logged first).
    void AddToDB() override;
    void ChangeInDB() override;
    void Assign(const TRQObject &Template) override;

private:
    TEscParamType FType = eptUnknown;
};

class TEscConstrType : public TNoGuiRQObject
{
public:
    TEscConstrType() = default;
    // A new base constraint, not predefined, without description and parameters.
    explicit TEscConstrType(const QString &Name);
    ~TEscConstrType() override;
    // A saved one from the current row (esc_con_base_name, info_text, is_predefined).
    static TEscConstrType *CreateFromDataSet(const IProviderDataSet &Row);
    QString ClassName() const override { return QStringLiteral("TEscConstrType"); }

    bool Predefined() const { return FPredefined; }
    QStringList Description() const { return FDescription; }
    // The description as one text, a line break after each line.
    QString InfoText() const;
    // The description becomes Lines; marked changed.
    void SetInfo(const QStringList &Lines);
    TRQObjectList &Params() { return FParams; }
    const TRQObjectList &Params() const { return FParams; }
    TEscConstrParam *Param(int Index) const { return static_cast<TEscConstrParam *>(FParams.GetRQObject(Index)); }
    TEscConstrParam *FindParam(const QString &Name) const;
    // A new parameter; the base is marked changed.
    TEscConstrParam *AddParam(const QString &Name, const QString &TypeText);
    // Takes the parameter out and frees it.
    void RemoveParam(TEscConstrParam *Param);
    // A base constraint itself (not a constraint's copy).
    bool IsBase() const { return Owner() == nullptr; }

    // In a transaction: ARoutingEscConBaseAdd and every new parameter.
    void AddToDB() override;
    // In a transaction: ARoutingEscConBaseChange; with changed parameters the parameters are cleaned and
    // every parameter is added again.
    void ChangeInDB() override;
    void Assign(const TRQObject &Template) override;
    void DelInDB() override;
    void SetSaved() override;
    void ChangeInfoInDB();
    void CleanParamsInDB();

private:
    void RemoveDeletedParams();

    bool FPredefined = false;
    QStringList FDescription;
    TRQObjectList FParams;
};

class TEscConstr : public TNoGuiRQObject
{
public:
    TEscConstr() = default;
    // A new constraint on a copy of Base.
    TEscConstr(const QString &Name, const TEscConstrType &Base, TRQObject *OrgArea);
    ~TEscConstr() override;
    QString ClassName() const override { return QStringLiteral("TEscConstr"); }
    QString GetLogClassName() const override { return QStringLiteral("escConstraint"); }

    // The constraint's copy of its base (its parameters carry the values).
    TEscConstrType *Base() const { return FBase; }
    TRQObjectList &Params() const { return FBase->Params(); }
    // Only a base of another name replaces the copy; the constraint is marked changed then.
    void SetBase(const TEscConstrType &Base);
    bool IsNoEscalation() const;
    static bool IsNoEscalation(const TEscConstr *Constr) { return Constr && Constr->IsNoEscalation(); }
    // The system's end constraint: named as its base, and the base is "noEscalation".
    bool IsEndConstraint() const;

    void AddToDB() override;
    void ChangeInDB() override;
    void DelInDB() override;
    void SetSaved() override;
    void Assign(const TRQObject &Template) override;

private:
    void Save(const QString &Method, const QString &Operation);

    TEscConstrType *FBase = nullptr;
};

inline const QString NoEscalationName = QStringLiteral("noEscalation");

// Every base constraint; owns them.
class TEscConstrTypeList : public TRQObjectList
{
public:
    TEscConstrTypeList();
    ~TEscConstrTypeList() override;
    TEscConstrTypeList(const TEscConstrTypeList &) = delete;
    TEscConstrTypeList &operator=(const TEscConstrTypeList &) = delete;
    QString ClassName() const override { return QStringLiteral("TEscConstrTypeList"); }
    TEscConstrType *GetItem(int Index) const { return static_cast<TEscConstrType *>(GetRQObject(Index)); }
    TEscConstrType *FindBase(const QString &Name) const;
    void ConstrFromDB();
    void ParamsFromDB();
};

// The constraints of one organisation area, with the base constraints; owns both.
class TEscConstrList : public TRQObjectList
{
public:
    TEscConstrList();
    explicit TEscConstrList(TRQObject *OrgArea);
    ~TEscConstrList() override;
    TEscConstrList(const TEscConstrList &) = delete;
    TEscConstrList &operator=(const TEscConstrList &) = delete;
    QString ClassName() const override { return QStringLiteral("TEscConstrList"); }

    TEscConstr *GetItem(int Index) const { return static_cast<TEscConstr *>(GetRQObject(Index)); }
    TEscConstr *FindConstr(const QString &Name) const;
    TEscConstrTypeList &Bases() const { return *FBases; }
    TRQObject *Area() const { return FArea; }
    // The base constraints again and, with an area, its constraints and their values; all saved.
    void Load(TRQObject *OrgArea);
    // The last constraint whose base is "noEscalation"; null.
    TEscConstr *DefaultConstraint() const;

private:
    void ConstrFromDB(TRQObject *OrgArea);
    void ParamsFromDB(TRQObject *OrgArea);

    std::unique_ptr<TEscConstrTypeList> FBases;
    TRQObject *FArea = nullptr;
};
