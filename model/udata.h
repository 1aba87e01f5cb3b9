// Contact-data keys: the data fields that travel with a contact, each with a
// display name, a data type with limits, an editable flag, a statistics mode,
// a permanent flag and, per organisation area, an optional value set.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>

class IProviderDataSet;
class TValueSetList;

enum TUdataType : quint8 {
    udString = 0,
    udInteger = 1,
    udBoolean = 2,
    udValueSet = 3, // never stored: reported while a value list is attached
    udDateTime = 4,
    udPhoneNumber = 5,
};

// Whether contact data shows its key names beside the display names (the main window's option "Show short
// names for all contact data" sets it).
bool ShowUdataKeyNames();
void SetShowUdataKeyNames(bool Flag);

// The key's display name; with key names shown: the key, a blank and the display name in double quotes.
QString UdataGuiText(const TRQObject *Key);

// Whether an IVR flow uses a contact-data key; the flows install the question (the model does not reach the
// flows itself). Without one installed, and when the question fails, the key counts as used.
using TUdataCallFlowQuestion = std::function<bool(const QString &UdataKey)>;
void SetUdataCallFlowQuestion(TUdataCallFlowQuestion Question);

// The process-wide list of "0" "No" and "1" "Yes".
TRQObjectList &YesNoList();

class TUdata : public TRQObject
{
public:
    TUdata(const QString &Value = QString(), const QString &Key = QString(),
           const QString &DisplayName = QString(), bool AsNew = false);
    // Key "udata_key", display name "gui_description", editable when "type" is "write", statistics stored
    // when "stat_mode" is "store", permanent from "is_permanent" (the key's rule when the column is missing).
    static TUdata *CreateFromDataSet(const IProviderDataSet &Row);
    QString ClassName() const override { return QStringLiteral("TUdata"); }

    // 3 while a value list with values is attached (a boolean key has the yes/no list); else the stored type.
    int GetDataType() const;
    int StoredType() const { return FDataType; }
    bool HasValueSet() const;
    TRQObjectList *ValueList() const { return FValueList; }
    // A list makes the key required (the minimum stays).
    void SetValueList(TRQObjectList *List);
    TRQObject *GetValueSetValue() const;
    QString GetValueText() const;
    bool IsValueOutsideSet() const;
    bool Optional() const { return FOptional; }
    void SetOptional(bool Flag);
    bool GetBoolValue() const;
    void SetBoolValue(bool Flag);
    // Raises ERQException when the value is not a number.
    int GetIntValue() const;
    void SetIntValue(int N);
    void SelectSetValue(const TRQObject *ValueObject);
    bool StoreStat() const { return FStoreStat; }
    void SetStoreStat(bool Flag);
    bool Editable() const { return FEditable; }
    void SetEditable(bool Flag) { FEditable = Flag; }
    bool Permanent() const { return FPermanent; }
    void SetPermanent(bool Flag) { FPermanent = Flag; }
    bool UsedByCallFlow() const { return FUsedByCallFlow; }
    void SetUsedByCallFlow(bool Flag) { FUsedByCallFlow = Flag; }
    // Asks whether a flow uses the key; stores and returns the answer.
    bool CheckCallFlowUse();
    int Minimum() const { return FMin; }
    int Maximum() const { return FMax; }

    // The text as a value of the key, by its effective data type; true when Err's message is empty.
    bool ValidateValue(const QString &Text, TSyntaxErrorInfo &Err) const;

    QString GetDisplayText() const override;
    QString GetLogClassName() const override { return QStringLiteral("udata"); }
    void Assign(const TRQObject &Source) override;

    // 1 to 30 characters of 0-9, A-Z, _, a-z, not beginning with a digit.
    static bool ValidDBName(const QString &Name);
    static bool ValidDBName(const QString &Name, QString &Err);
    static bool ValidDBName(const QString &Name, TSyntaxErrorInfo &Err);

protected:
    void ApplyKeyRules();

    bool FOptional = true;
    bool FStoreStat = false;
    bool FEditable = true;
    TRQObjectList *FValueList = nullptr;
    int FDataType = udString;
    int FMin = 0;
    int FMax = 256;
    bool FUsedByCallFlow = false;
    bool FPermanent = false;
};

// All keys of the system, keyed by display name; the keys are freed with the list (FreeAll) by its holder.
class TUdataList : public TRQObjectList
{
public:
    TUdataList();
    ~TUdataList() override;
    QString ClassName() const override { return QStringLiteral("TUdataList"); }
    // Every key of the system (AUdataGetProvider).
    [[nodiscard]] static TUdataList *CreateFromDB();
    TUdata *GetItem(int Index) const { return static_cast<TUdata *>(GetRQObject(Index)); }
    TUdata *FindKey(const QString &Key) const;
    // Frees the old value sets, reads the area's and gives every key its value list (null without values).
    void LoadValueSets(TRQObject *OrgArea);
    TValueSetList *ValueSets() const { return FValueSets.get(); }
    // The keys used by call flows (their key names): when the list is not empty, every key's flag becomes
    // whether the list holds its key name.
    void MarkCallFlowUse(const QStringList &CallFlowUdataKeys);
    // The keys of a contact source type (its key name), read on first use (AUdataGetSubsetProvider) and
    // kept: the keys are this list's own (a key the list lacks is added to it, saved). The subset holds
    // them without owning them, sorted by display name.
    TRQObjectList *GetSubset(const QString &ContactSourceType);
    // Reads the subset again (emptied first, the keys kept).
    void ReadSubsetFromDB(const QString &ContactSourceType);
    // Forgets the subset (its keys stay).
    void DropSubset(const QString &ContactSourceType);

protected:
    std::unique_ptr<TValueSetList> FValueSets;
    std::map<QString, std::unique_ptr<TRQObjectList>> FSubsets;
};

// The text converts to a 32-bit integer.
bool IsInteger(const QString &Text);
