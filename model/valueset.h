// Value sets: the values allowed for one contact-data key in one
// organisation area, each with a display text, a flag that it is offered for
// every task type (errand) and the task types for which it is excluded.
//
// A set owns its values, a value owns its limitations. Values and limitations
// read from the server are saved; a new one removed before saving is freed at
// once, a stored one is marked deleted until the set is saved.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QString>

class TValueSetValue;
class TValueSet;

// One task type for which a value is excluded; key name = the task type's id.
class TSubsetLimitation : public TRQObject
{
public:
    TSubsetLimitation(const QString &ErrandId, TValueSetValue *Value);
    QString ClassName() const override { return QStringLiteral("TSubsetLimitation"); }
    // The key name of the value's set.
    QString GetUdataKey() const;
    QString GetErrandId() const { return DBName(); }
    // The value's key name.
    QString GetValue() const override;
    // Codes 0 and 6 (held already) are success.
    void AddToDB() override;
    void DelInDB() override;

private:
    void Write(const QString &Method, const QString &Operation, bool ToleratesHeld);
    TValueSetValue *FValue;
};

// The limitations of one value; owned by the value and owning its entries.
class TSubsetLimitationList : public TRQObjectList
{
public:
    explicit TSubsetLimitationList(TValueSetValue *Value);
    ~TSubsetLimitationList() override;
    QString ClassName() const override { return QStringLiteral("TSubsetLimitationList"); }
    TSubsetLimitation *GetItem(int Index) const
    {
        return static_cast<TSubsetLimitation *>(GetRQObject(Index));
    }
    // A stored limitation, the value not told; one present is just marked saved.
    void AddLoaded(const QString &ErrandId);
    // A new limitation (the value becomes child-changed); a deleted one is taken back.
    void AddErrand(const QString &ErrandId);
    // A new limitation is freed; a stored one is marked deleted.
    void RemoveErrand(const QString &ErrandId);
    using TRQObjectList::Find;
    TSubsetLimitation *Find(const QString &ErrandId) const;
    bool GetExcluded(const QString &ErrandId) const;
    void SetExcluded(const QString &ErrandId, bool Flag);
    // Limitations not marked deleted.
    int ActiveCount() const;
    // Deleted ones removed and freed, the rest saved.
    void Settle();

private:
    TValueSetValue *FValue;
};

class TValueSetValue : public TRQObject
{
public:
    TValueSetValue(const QString &Key, bool AllErrands, TValueSet *ValueSet, const QString &DisplayText);
    ~TValueSetValue() override;
    QString ClassName() const override { return QStringLiteral("TValueSetValue"); }
    // 1 to 30 characters of 0-9, A-Z, _, a-z (no trimming, no code-page check).
    static bool ValidDBName(const QString &Name);
    static bool ValidDBName(const QString &Name, QString &Err);
    static bool ValidDBName(const QString &Name, TSyntaxErrorInfo &Err);
    TValueSet *ValueSet() const { return FSet; }
    bool AllErrands() const { return FAllErrands; }
    void SetAllErrands(bool Flag);
    bool GetExcluded(const QString &Errand) const { return FLimitations->GetExcluded(Errand); }
    void SetExcluded(const QString &Errand, bool Flag) { FLimitations->SetExcluded(Errand, Flag); }
    TSubsetLimitationList &Limitations() const { return *FLimitations; }
    void SetSaved() override;

    void AddToDB() override;
    void ChangeInDB() override;
    void DelInDB() override;

    // Raises ERQDatabaseException for a code other than 0 (and Tolerated); a failure of the call itself
    // becomes one carrying it.
    static void Invoke(TRQObject *Obj, const QString &Method, const QString &Operation,
                       const QVariantList &Args, const QString &ParamText, int Tolerated = 0);

private:
    void Write(const QString &Method, const QString &Operation, bool WithTexts);
    void SaveLimitations(bool Reset);

    TValueSet *FSet;
    bool FAllErrands;
    TSubsetLimitationList *FLimitations;
};

class TValueSet : public TRQObject
{
public:
    TValueSet(const QString &Key, TRQObject *OrgArea, const QString &DisplayName);
    ~TValueSet() override;
    QString ClassName() const override { return QStringLiteral("TValueSet"); }
    // Null when the set holds that key already; else the new value, the set changed.
    TValueSetValue *AddValue(const QString &Key, const QString &DisplayText, bool AllErrands);
    // A new value is removed and freed; a stored one is marked deleted (the save sends its delete); one
    // not in the set is logged and left alone.
    void RemoveValue(TValueSetValue *Value);
    TValueSetValue *GetItem(int Index) const
    {
        return static_cast<TValueSetValue *>(FValues.GetRQObject(Index));
    }
    TValueSetValue *FindValue(const QString &Key) const;
    TRQObjectList &Values() { return FValues; }
    const TRQObjectList &Values() const { return FValues; }
    int Count() const { return FValues.Count(); }
    // Frees every value.
    void ClearValues();
    void ChangeInDB() override;
    void AddToDB() override { ChangeInDB(); }
    void SetSaved() override;

private:
    TRQObjectList FValues;
};

// One set per key of a contact-data key list; owns its sets.
class TValueSetList : public TRQObjectList
{
public:
    // One set per object of Keys (its key and display name, no area).
    explicit TValueSetList(const TRQObjectList *Keys = nullptr);
    ~TValueSetList() override;
    QString ClassName() const override { return QStringLiteral("TValueSetList"); }
    TValueSet *GetItem(int Index) const { return static_cast<TValueSet *>(GetRQObject(Index)); }
    TValueSet *FindSet(const QString &Key) const;
    // Reads the values of the area (empties every set first).
    void UpdateFromDB(TRQObject *OrgArea);
    // Reads the limitations of the remembered area.
    void UpdateExceptionsFromDB();
    // The values of the key's set; null when it has no set or the set is empty.
    TRQObjectList *GetValueList(const QString &Key);
    TRQObject *OrgAreaRead() const { return FOrgArea; }

private:
    TRQObject *FOrgArea = nullptr;
};

// Objects of the list that are not new.
int CountStoredObjects(const TRQObjectList &List);
// From the last object to the first: a new one is removed and freed, a deleted one saved again.
void RevertObjectList(TRQObjectList &List);
