// Call parameters: the named variables of a call that dialogue flows read and
// write, with their data types, flags and value sets. The store holds the
// whole catalogue (one per flow list, or one of its own for any editor that
// needs parameters), the lists of the parameters each object type may use, the
// contact-data keys and the value sets, read once.
#pragma once

#include "model/callrows.h"
#include "model/xkqobject.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>

class TCallParamStore;
class TUdata;
class TUdataList;

// Data types: the index of the code in "DT", "I", "P", "S".
enum TCallParamDataType : quint8 { cpdDateTime = 0, cpdInteger = 1, cpdPhone = 2, cpdString = 3 };
// The code of a data type ("S" for any other number).
QString CallParamDataTypeCode(int DataType);
// The trimmed code looked up without regard to case; "S" when unknown.
int CallParamDataTypeOf(const QString &Code);

// Where a parameter's values come from.
enum TValueSetSource : quint8 {
    stNone = 0,    // no value set
    stQDMEnum = 1, // a constant set of the configuration database
    stQDMObj = 2,  // objects of the configuration database
    stCustom = 3,  // values defined for the parameter
    stRQObj = 4    // the value set of its contact-data key
};
QString ValueSetSourceName(int Source);

class TCallParameter : public TXKQObject
{
public:
    TCallParameter(int Id = 0, const QString &Name = QString());
    ~TCallParameter() override;
    QString ClassName() const override { return QStringLiteral("TCallParameter"); }

    int DataType() const { return FDataType; }
    QString DataTypeCode() const { return CallParamDataTypeCode(FDataType); }
    // Raises ERQException on a stored parameter: its change call does not carry the type.
    void SetDataType(int Value);
    QString Description() const { return FDescription; }
    void SetDescription(const QString &Text);
    bool Hidden() const { return FHidden; }
    bool Protected() const { return FProtected; }
    bool ReadOnly() const { return FReadOnly; }
    bool Writeable() const { return !FReadOnly; }
    bool Readable() const { return FReadable; }
    bool CallFlowOnly() const { return FCallFlowOnly; }
    bool CallFlowTemporary() const { return FCallFlowTemporary; }
    int ValueSetSource() const { return FSource; }
    // The object types (1 to 17) the parameter is offered to.
    bool OfferedTo(int TypeId) const { return TypeId >= 1 && TypeId <= 17 && (FOfferedTo & (1u << TypeId)); }
    TCallParamStore *Store() const { return FStore; }

    QString ContactKeyShortName() const { return FKeyName; }
    // The key of the short name in the store's key list, looked up on first use; null.
    TUdata *GetContactKey();
    void SetContactKey(TUdata *Key);
    // The allowed values (see the store); null without.
    TRQObjectList *GetValSet();
    // The list as it is, nothing loaded.
    TRQObjectList *ValueList() const { return FValues; }
    bool OwnsValueList() const { return FValues && FValues->Owner() == this; }

    // Whether Text is acceptable as a condition value of Obj (usually a parameter object's outlet):
    // integer and phone parameters check each item of the comma list; others ask Obj's class.
    static bool CheckValue(const TRQObject *Obj, const QString &Text, TSyntaxErrorInfo &Err,
                           TCallParameter *Param);
    static bool ValidateValue(const TRQObject *Obj, const QString &Text, QString &Err, TCallParameter *Param);

    using TXKQObject::CheckValue;

    QString GetDisplayText() const override;
    QString GetCategory() const override { return QStringLiteral("Call parameter"); }
    void BatchAdd(IBatchCallList *Batch) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;
    void BatchAddDone(IBatchCall &Call) override;

private:
    friend class TCallParamStore;
    void FreeValues();
    QVariantList NameParams() const;

    int FDataType = cpdString;
    QString FDescription;
    bool FHidden = false;
    quint32 FOfferedTo = 0;
    bool FProtected = false;
    TCallParamStore *FStore = nullptr;
    bool FReadOnly = false;
    bool FReadable = true;
    TUdata *FKey = nullptr;
    QString FKeyName;
    TRQObjectList *FValues = nullptr;
    int FSource = stNone;
    bool FCallFlowOnly = false;
    bool FCallFlowTemporary = false;
};

// Call parameters that the list does not own.
class TCallParamList : public TXKQObjectList
{
public:
    TCallParamList();
    TCallParameter *GetItem(int Index) const { return static_cast<TCallParameter *>(GetRQObject(Index)); }
    TCallParameter *GetById(int Id) const
    {
        return static_cast<TCallParameter *>(TXKQObjectList::GetById(Id));
    }
    // The event's parameters in distribution order (one direct call); a failed call keeps the list.
    void GetByEventId(int EventId, TCallParamStore &Store);
    // The event's order from this list; without a batch one of its own runs at once.
    void SetDistOrder(int EventId, IBatchCallList *Batch, TBatchCallHandler Done = nullptr,
                      TRQObject *HandlerObject = nullptr);
};

class TCallParamStore
{
public:
    TCallParamStore();
    ~TCallParamStore();
    TCallParamStore(const TCallParamStore &) = delete;
    TCallParamStore &operator=(const TCallParamStore &) = delete;

    // New lists and the read of every parameter; without a batch one of its own runs at once.
    void LoadFromDB(IBatchCallList *Batch = nullptr);
    void ReadParameters(IBatchCall &Call);
    // -1 all, 0 the writeable ones, 1 to 17 those offered to the object type (null when none is);
    // null for any other. Reads the parameters when they were not read.
    TCallParamList *GetList(int TypeId);
    TCallParamList *GetAll() { return GetList(-1); }
    TCallParameter *FindById(int Id);
    // The contact-data keys with the value sets of the session's current area, read on first use.
    TUdataList *GetUdataList();
    // A list to use instead of reading one (not owned; its holder outlives the store).
    void SetUdataList(TUdataList *Keys);

    // The value sets of the sources 1 to 3; without a batch one of its own runs at once.
    void LoadValueSets(IBatchCallList *Batch = nullptr);
    bool ValueSetsLoaded() const { return FValueSetsLoaded; }
    void ReadPredefinedValues(IBatchCall &Call);
    void ReadObjectValues(IBatchCall &Call);
    // A value of Param's own list (made when it has none); a refused one is collected as an error.
    void AddValue(TCallParameter *Param, const QString &Key, const QString &Text);
    // Parameters of source 4 forget their values; the keys read the current area's value sets again.
    void ResetKeyValueSets();
    // Out of every list, not freed.
    void Remove(TCallParameter *Param);
    // A parameter an editor made: the store owns it and lists it among all (and the writeable ones).
    void AddNew(TCallParameter *Param);
    // The errors of the last value-set load (kept for the caller after the message was shown).
    QStringList LastValueSetErrors() const { return FLastErrors; }

private:
    friend class TCallParameter;
    void NewLists();
    void AddError(const QString &Text);
    void FreeLists();
    TRQObjectList *OwnValueList(TCallParameter *Param);
    void EndValueSetLoad();
    void LoadKeyValueSets();

    TCallParamList *FAll = nullptr;
    TCallParamList *FWriteable = nullptr;
    std::array<TCallParamList *, 18> FTypeLists{};
    QHash<int, TCallParameter *> FById;
    TUdataList *FUdata = nullptr;
    bool FOwnsUdata = false;
    bool FValueSetsLoaded = false;
    std::unique_ptr<QStringList> FErrors;
    QStringList FLastErrors;
    // Per parameter list: its values by key and the texts shown, for linear loads of large sets.
    struct TValueIndex
    {
        QHash<QString, TRQObject *> Keys;
        QHash<QString, int> Texts;
    };
    QHash<const TRQObjectList *, TValueIndex> FIndex;
};

// The displayed form of a stored value: the value set's text, the local date-time form, or the text.
QString CallParamDisplayValue(TCallParameter *Param, const QString &StoredText);
// The stored form of a displayed value: the value set's key, the point-and-colon date-time, or the text.
QString CallParamServerValue(TCallParameter *Param, const QString &DisplayText);
// A text in the local settings as "yyyy.MM.dd hh:mm:ss"; empty when it does not parse.
QString ServerDateTimeText(const QString &Text);
// A stored (or local) date-time in the local form "yyyy/MM/dd hh:mm:ss" with the local separators; empty.
QString DisplayDateTimeText(const QString &Text);
// The format of the local date-time form above (a date-time edit shows and reads values with it).
QString CallParamDateTimeFormat();
