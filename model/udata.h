// Contact-data keys: the data fields that travel with a contact, each with a
// display name, a data type with limits, an editable flag, a statistics mode,
// a permanent flag and, per organisation area, an optional value set.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"
#include "model/relationlist.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

class IBatchCall;
class IBatchCallList;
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
    // The item of the value list whose key name is Value, null.
    TRQObject *ValueSetValueOf(const QString &Value) const;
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

    // AUdataAddKey, AUdataChangeKey, AUdataDelKey; each accepted write is logged.
    void AddToDB() override;
    void ChangeInDB() override;
    void DelInDB() override;
    // AUdataAddSubset, AUdataDelSubset (no log entry; the key's status is not touched).
    void AddToSubSetInDB(const QString &ContactSourceType);
    void DelFromSubSetInDB(const QString &ContactSourceType);
    QString StatModeText() const { return FStoreStat ? QStringLiteral("store") : QStringLiteral("throw"); }

    // 1 to 30 characters of 0-9, A-Z, _, a-z, not beginning with a digit.
    static bool ValidDBName(const QString &Name);
    static bool ValidDBName(const QString &Name, QString &Err);
    static bool ValidDBName(const QString &Name, TSyntaxErrorInfo &Err);

protected:
    void ApplyKeyRules();
    void Write(const QString &Method, const QString &Operation, const QVariantList &ArgPairs, bool Log);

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

// The keys of one contact source type, as the key list caches them: the keys the subset holds (sorted by
// display name, not owned) and the state of each membership (new: to be added to the subset on the server,
// deleted: to be taken out, saved: unchanged). A membership's edit belongs to it alone: the keys' own
// statuses are never touched.
class TUdataSubset : public TRQObjectList
{
public:
    explicit TUdataSubset(const QString &ContactSourceType);
    QString ClassName() const override { return QStringLiteral("TUdataSubset"); }
    QString ContactSourceType() const { return FContactSourceType; }
    TUdata *GetItem(int Index) const { return static_cast<TUdata *>(GetRQObject(Index)); }
    // The memberships, the deleted ones included.
    const TRelationList &Entries() const { return FEntries; }
    TRelationList &Entries() { return FEntries; }
    // A stored membership (reading).
    void AddLoaded(TUdata *Key);
    // The key joins the subset (a membership marked deleted comes back as saved).
    void AddKey(TUdata *Key);
    // The key leaves it (a new membership is dropped, a stored one marked deleted).
    void RemoveKey(TUdata *Key);
    // Every membership is saved.
    bool EntriesSaved() const { return FEntries.IsSaved(); }
    // Forgets the memberships and the keys (not freed).
    void ClearKeys();
    // The key is going away: its membership is forgotten.
    void ForgetKey(TUdata *Key);

private:
    QString FContactSourceType;
    TRelationList FEntries;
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

    // The cached subset of a contact source type, read first when absent.
    TUdataSubset *GetSubset(const QString &ContactSourceType);
    // Empties (or makes) the cached subset and reads it (AUdataGetSubsetProvider); keys this list lacks are
    // made (saved) and added to it.
    TUdataSubset *ReadSubsetFromDB(const QString &ContactSourceType);
    // Frees and forgets the cached subset.
    void DropSubset(const QString &ContactSourceType);
    // The subset's new memberships added, its deleted ones taken out, in one application-server
    // transaction; 2 for one membership settles it and the loop goes on, any other failure rolls back and
    // raises with every state kept. After the commit the memberships are saved.
    void SaveSubsetToDB(const QString &ContactSourceType);

protected:
    std::unique_ptr<TValueSetList> FValueSets;
    QHash<QString, TUdataSubset *> FSubsets;
};

// A key of the campaigns of one area, with whether call records may carry it.
class TCampaignUdata : public TUdata
{
public:
    TCampaignUdata(const QString &Key = QString(), const QString &DisplayName = QString());
    QString ClassName() const override { return QStringLiteral("TCampaignUdata"); }
    bool ValidForCallRec() const { return FValidForCallRec; }
    void SetValidForCallRec(bool Flag) { FValidForCallRec = Flag; }
    bool IsPermanentAndValid() const { return Permanent() && FValidForCallRec; }
    // UdataGuiText, in parentheses when call records may not carry the key.
    QString GetDisplayText() const override;
    void Assign(const TRQObject &Source) override;

private:
    bool FValidForCallRec = true;
};

// The keys valid for the campaigns of one area (owned: the reader frees the old ones).
class TCampaignUdataList : public TUdataList
{
public:
    // Reads at once (an own batch) or adds its call to Batch, which the caller executes.
    explicit TCampaignUdataList(TRQObject *OrgArea, IBatchCallList *Batch = nullptr);
    QString ClassName() const override { return QStringLiteral("TCampaignUdataList"); }
    TCampaignUdata *GetItem(int Index) const { return static_cast<TCampaignUdata *>(GetRQObject(Index)); }
    TRQObject *OrgArea() const { return FOrgArea; }
    // CampaignValidUdataGet2 with ReadRows as its handler; without a batch one of its own in "v1/batch".
    void LoadFromDB(IBatchCallList *Batch);
    // The old keys freed; one key per row, then the area's value sets; every key saved.
    void ReadRows(IBatchCall &Call);

private:
    TRQObject *FOrgArea;
};

// The text converts to a 32-bit integer.
bool IsInteger(const QString &Text);
