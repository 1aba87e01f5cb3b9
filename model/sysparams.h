// System parameters, organisation-area parameters and the settings of the
// second database, grouped in tabs.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QString>

class TOrgArea;
class TRowSet;

enum TParamType : quint8 { ptNone = 0, ptInteger = 1, ptBoolean = 2, ptString = 3, ptPassword = 4 };
enum TDeploymentMethod : quint8 {
    dmAutomatic = 0,
    dmServerRestart = 1,
    dmLogin = 2,
    dmSpecial = 3,
    dmInstallation = 4
};

// The exact server texts; any other text is type none, respectively method special.
TParamType ParamTypeFromText(const QString &Text);
QString ParamTypeText(TParamType Type);
// The second database's letters "I", "B", "S" (trimmed first).
TParamType ParamTypeFromLetter(const QString &Letter);
TDeploymentMethod DeploymentMethodFromText(const QString &Text);
QString DeploymentMethodText(TDeploymentMethod Method);

inline const QString PasswordPlaceholder = QStringLiteral("*******");

class TSysParamBase : public TRQObject
{
public:
    TSysParamBase(const QString &Value = QString(), const QString &Name = QString(),
                  TRQObject *Area = nullptr, const QString &GuiName = QString(), bool AsNew = false);

    TParamType ParamType() const { return FType; }
    void SetParamType(TParamType Type) { FType = Type; }

    virtual TDeploymentMethod GetDeploymentMethod() const = 0;
    virtual qint32 GetMax() const = 0;
    virtual qint32 GetMin() const = 0;
    virtual bool IsReadOnly() const = 0;
    virtual bool RequiresTicket() const = 0;
    virtual TRQObjectList *GetValueList() const = 0;

    // Null-safe readers.
    static bool IsTrue(const TSysParamBase *Param);
    static qint64 AsInteger(const TSysParamBase *Param);
    static QString AsString(const TSysParamBase *Param);
    bool IsTrue() const { return IsTrue(this); }
    qint64 AsInteger() const { return AsInteger(this); }
    QString AsString() const { return AsString(this); }
    void SetBool(bool Flag);

    // One call through its own "v1/batch"; the call's own result is tested and a failure raises
    // ERQDatabaseException, leaving the value and the status as they were.
    void ChangeInDB() override;
    // "orgAreaParam" when the area has a key name, else "systemParam".
    QString GetLogClassName() const override;

private:
    TParamType FType = ptNone;
};

class TSystemParam : public TSysParamBase
{
public:
    TSystemParam(const QString &Value = QString(), const QString &Name = QString(), TRQObject *Area = nullptr,
                 const QString &GuiName = QString(), bool AsNew = false);
    ~TSystemParam() override;

    TDeploymentMethod GetDeploymentMethod() const override { return FDeploymentMethod; }
    void SetDeploymentMethod(TDeploymentMethod Method) { FDeploymentMethod = Method; }
    qint32 GetMax() const override { return FMax; }
    qint32 GetMin() const override { return FMin; }
    void SetLimits(qint32 Min, qint32 Max)
    {
        FMin = Min;
        FMax = Max;
    }
    bool IsReadOnly() const override { return FDeploymentMethod == dmInstallation; }
    bool RequiresTicket() const override { return FRequiresTicket; }
    void SetRequiresTicket(bool Value) { FRequiresTicket = Value; }
    TRQObjectList *GetValueList() const override { return FValueList; }
    // Shares another parameter's list (not owned).
    void ShareValueList(TRQObjectList *List);
    // The owned list, made on first need (unsorted, owning its entries).
    TRQObjectList &OwnValueList();
    bool OwnsValueList() const { return FOwnsValueList; }
    QString TypeText() const { return FTypeText; }
    void SetTypeText(const QString &Text);

    // A password: the administrator typed a new one (the placeholder is never sent as a password).
    void SetValue(const QString &Value) override;
    bool PasswordTyped() const { return FPasswordTyped; }

    // The value to store: with a value list the key of the entry chosen (the first entry shown by the
    // value when none was chosen, or another text was set since), else the value.
    QString GetValueKey() const;
    // A value-list parameter: the entry of that key is the chosen one, its text the value; entries of one
    // text stay apart. SetValueKey only notes the key (as read, or set back) without a change mark.
    void SetValueEntry(const TRQObject &Entry);
    void SetValueKey(const QString &Key) { FValueKey = Key; }
    // Empty Message: valid.
    virtual bool ValidateValue(const QString &Text, QString &Message) const;
    // A typed value: the value text rule unless a value list gives the choices, and for an integer
    // (and the web-client address, which is verified) the parameter's own limits as well.
    bool CheckValue(const QString &Value, QString &Err) const override;

    void AddGetByName(IBatchCallList *Batch);
    void ReadByNameResult(IBatchCall &Call);
    void LoadFromDB();

    void BatchMod(IBatchCallList *Batch) override;
    void BatchModDone(IBatchCall &Call) override;
    void SetSaved() override;

private:
    TDeploymentMethod FDeploymentMethod = dmSpecial;
    qint32 FMin = 0;
    qint32 FMax = 0;
    bool FRequiresTicket = false;
    TRQObjectList *FValueList = nullptr;
    bool FOwnsValueList = false;
    QString FTypeText;
    bool FPasswordTyped = false;
    QString FValueKey;
};

class TXkqSysParam : public TSysParamBase
{
public:
    TXkqSysParam(const QString &Value = QString(), const QString &Name = QString(), TRQObject *Area = nullptr,
                 const QString &GuiName = QString(), bool AsNew = false);

    qint32 ParameterId() const { return FParameterId; }
    void SetParameterId(qint32 Id) { FParameterId = Id; }
    QString LongDescription() const { return FLongDescription; }
    void SetLongDescription(const QString &Text) { FLongDescription = Text; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }
    QString TabCaption() const { return FTabCaption; }
    void SetTabCaption(const QString &Text) { FTabCaption = Text; }

    TDeploymentMethod GetDeploymentMethod() const override { return dmAutomatic; }
    qint32 GetMax() const override { return 2147483647; }
    qint32 GetMin() const override { return -2147483647; }
    bool IsReadOnly() const override { return FReadOnly; }
    bool RequiresTicket() const override { return true; }
    TRQObjectList *GetValueList() const override { return nullptr; }

    void BatchMod(IBatchCallList *Batch) override;
    void BatchModDone(IBatchCall &Call) override;

    // Trimmed, 0 to 255 characters of ' '..'~' and 161..255 in ISO-8859-1.
    static bool ValidValue(const QString &Value);
    static bool ValidValue(const QString &Value, QString &Err);
    static bool ValidValue(const QString &Value, TSyntaxErrorInfo &Err);
    bool CheckValue(const QString &Value, QString &Err) const override { return ValidValue(Value, Err); }

private:
    qint32 FParameterId = 0;
    QString FLongDescription;
    bool FReadOnly = false;
    QString FTabCaption;
};

class TSysParamTab : public TRQObject
{
public:
    TSysParamTab(const QString &Name = QString(), const QString &Caption = QString());
    ~TSysParamTab() override;

    TRQObjectList &Params() { return FParams; }
    const TRQObjectList &Params() const { return FParams; }
    TSysParamBase *GetParam(int Index) const;
    void AddParam(TSysParamBase *Param);
    bool Editable() const { return FEditable; }
    void SetEditable(bool Value) { FEditable = Value; }
    // Every parameter belongs to the all-areas area (has no area key name).
    bool IsSystemTab() const;

    // The tab "xkq" ("SN") read at once through RQGetSystemSettings_2.
    static TSysParamTab *CreateXKQTab();
    void ReadXKQSettings(const TRowSet &Rows);

private:
    TRQObjectList FParams;
    bool FEditable = false;
};

class TSystemParamList : public TRQObjectList
{
public:
    TSystemParamList();
    ~TSystemParamList() override;
    // Every system and area parameter in one batch (bundle); raises on no reply or a failed read.
    static TSystemParamList *CreateFromDB(bool WithXkqTab = false);

    TSysParamTab *GetTab(int Index) const;
    TSysParamTab *FindTab(const QString &Name) const;
    // The first parameter of any tab with that key name; null.
    TSysParamBase *GetByName(const QString &Name) const;
    // The parameter of one area (empty: the system's) with that name; null.
    TSysParamBase *GetByName(const QString &Name, const QString &AreaName) const;

    void ReadParams(const TRowSet &Rows);
    void ReadValueSets(const TRowSet &Rows);
    // Each tab's editable flag from the rights: a tab of system parameters needs the system right,
    // any other the area right, and the system right too when it holds a system parameter; "sec"
    // also needs the security right.
    void ApplyRights(bool SystemRight, bool AreaRight, bool SecurityRight);
    // Whether the user may change this parameter: a system parameter needs the system right wherever
    // it stands, an area parameter the area right, and any parameter of "sec" the security right.
    bool CanEdit(const TSysParamBase *Param) const;

private:
    bool FSystemRight = false;
    bool FAreaRight = false;
    bool FSecurityRight = false;
};

// Parameters asked for by name; their owner is the list's owner.
class TNamedParamList : public TRQObjectList
{
public:
    // In the order the parameters are asked for: GetItem(i) is the i-th one added (a sorted list puts
    // each new one before those of equal text, and a parameter not read yet has none).
    TNamedParamList() { SetSorted(false); }
    ~TNamedParamList() override;
    using TRQObjectList::Add;
    TSystemParam *Add(const QString &Name, TOrgArea *Area);
    TSystemParam *GetItem(int Index) const;
    // Adds a read of every parameter not read yet to the batch; without one executes its own (bundle).
    void LoadFromDB(IBatchCallList *Batch);
};
