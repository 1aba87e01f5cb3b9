// The interaction view of the agent clients, per organisation area and contact type: which contact-data
// key fills each interaction key (its source key) and in which format type; and, per contact type, the
// automatic search (the interaction key searched in, the contact-data key whose value is searched for,
// and a format type). The two configurations have classes of the same names in two namespaces of their
// own (model/udatafields.h holds the agent contact-data window's set).
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"
#include "model/contactsourcetype.h"

#include <QString>

namespace InteractionViewU {

// A named item (a contact-data key, a format type): "name (key name)", empty when both are empty.
class TIVUdata : public TRQObject
{
public:
    TIVUdata(const QString &Key = QString(), const QString &Name = QString(), TRQObject *OrgArea = nullptr);
    QString ClassName() const override { return QStringLiteral("TIVUdata"); }
    QString GetDisplayText() const override;
};

// A contact-data key a contact type offers as source: "name (key name)".
class TUdataUdata : public TRQObject
{
public:
    TUdataUdata(const QString &Key = QString(), const QString &Name = QString(), TRQObject *OrgArea = nullptr,
                const QString &ContactSourceType = QString());
    QString ClassName() const override { return QStringLiteral("TUdataUdata"); }
    QString GetDisplayText() const override;
    QString ContactSourceType() const { return FContactSourceType; }

private:
    QString FContactSourceType;
};

// One interaction key of a contact type.
class TIVUdataUdata : public TRQObject
{
public:
    TIVUdataUdata(const QString &Key, const QString &Name, TRQObject *OrgArea, const QString &ContactSourceType,
                  const QString &Source, bool SourceReadOnly, const QString &FormatType);
    QString ClassName() const override { return QStringLiteral("TIVUdataUdata"); }
    QString ContactSourceType() const { return FContactSourceType; }
    QString Source() const { return FSource; }
    bool SourceChangeable() const { return !FSourceReadOnly; }
    QString FormatType() const { return FFormatType; }
    // Marks it changed when the text differs.
    void SetSource(const QString &Key);
    void SetFormatType(const QString &FormatType);
    // Without a source key the format type goes first; then AIVUdataConfigSet (no active user).
    void ChangeInDB() override;
    void AddToDB() override { ChangeInDB(); }

private:
    QString FContactSourceType;
    QString FSource;
    bool FSourceReadOnly = false;
    QString FFormatType;
};

// The interaction keys of one contact type: unsorted, duplicates refused.
class TIVUdataList : public TRQObjectList
{
public:
    TIVUdataList();
    TIVUdataUdata *GetItem(int Index) const { return static_cast<TIVUdataUdata *>(GetRQObject(Index)); }
};

class TUdataContactType : public TContactSourceType
{
public:
    TUdataContactType(const QString &Key = QString(), const QString &DisplayText = QString());
    ~TUdataContactType() override;
    QString ClassName() const override { return QStringLiteral("TUdataContactType"); }
    // The keys offered as source, an empty entry first; owned.
    TRQObjectList &Available() { return FAvailable; }
    TIVUdataList &Keys() { return FKeys; }
    // Marks the type changed when one of its keys has changes (before a save question).
    void CheckModified();
    // Every key with changes saves itself.
    void ChangeInDB() override;
    void AddToDB() override { ChangeInDB(); }
    // The keys' statuses too.
    void SetSaved() override;

private:
    friend class TUdataFieldList;
    TRQObjectList FAvailable;
    TIVUdataList FKeys;
};

// One area's interaction keys: an entry per contact type, the format types (an empty first entry, then by
// name) and all contact-data keys.
class TUdataFieldList : public TRQObjectList
{
public:
    TUdataFieldList();
    ~TUdataFieldList() override;
    QString ClassName() const override { return QStringLiteral("TUdataFieldList"); }
    TUdataContactType *GetItem(int Index) const { return static_cast<TUdataContactType *>(GetRQObject(Index)); }
    TUdataContactType *FindType(const QString &Key) const;
    TRQObject *OrgArea() const { return FOrgArea; }
    const TRQObjectList &FormatTypes() const { return FFormatTypes; }
    const TRQObjectList &AllKeys() const { return FAllKeys; }
    // The four steps: format types, the area's interaction keys, all keys, then per type its available
    // keys and its interaction keys (named from all keys); every type saved.
    void RefreshFromDB(TRQObject *OrgArea);

private:
    TRQObject *FOrgArea = nullptr;
    TRQObjectList FFormatTypes;
    TRQObjectList FAllKeys;
};

} // namespace InteractionViewU

namespace IVAutomaticSearchU {

class TIVUdata : public TRQObject
{
public:
    TIVUdata(const QString &Key = QString(), const QString &Name = QString(), TRQObject *OrgArea = nullptr);
    QString ClassName() const override { return QStringLiteral("TIVUdata"); }
    QString GetDisplayText() const override;
};

// One contact type's automatic search in the area.
class TUdataContactType : public TRQObject
{
public:
    TUdataContactType(const QString &Key = QString(), const QString &DisplayText = QString());
    ~TUdataContactType() override;
    QString ClassName() const override { return QStringLiteral("TUdataContactType"); }
    TRQObjectList &ValueKeys() { return FValueKeys; }
    QString Target() const { return FTarget; }
    QString ValueKey() const { return FValue; }
    QString FormatType() const { return FFormatType; }
    bool Editable() const { return FEditable; }
    // Marks it changed when the text differs.
    void SetTarget(const QString &Key);
    void SetValueKey(const QString &Key);
    void SetFormatType(const QString &FormatType);
    // Exactly one of target and value set.
    bool Incomplete() const { return FTarget.isEmpty() != FValue.isEmpty(); }
    // With target or value empty all three are cleared first; then AIVAutoSearchConfigSet (no active user).
    void ChangeInDB() override;
    void AddToDB() override { ChangeInDB(); }

private:
    friend class TUdataFieldList;
    TRQObjectList FValueKeys;
    QString FTarget;
    QString FValue;
    QString FFormatType;
    bool FEditable = false;
};

// One area's automatic search: an entry per contact type, all keys, the searchable keys and the format
// types (by name).
class TUdataFieldList : public TRQObjectList
{
public:
    TUdataFieldList();
    ~TUdataFieldList() override;
    QString ClassName() const override { return QStringLiteral("TUdataFieldList"); }
    TUdataContactType *GetItem(int Index) const { return static_cast<TUdataContactType *>(GetRQObject(Index)); }
    TUdataContactType *FindType(const QString &Key) const;
    TRQObject *OrgArea() const { return FOrgArea; }
    const TRQObjectList &AllKeys() const { return FAllKeys; }
    const TRQObjectList &SearchableKeys() const { return FSearchable; }
    const TRQObjectList &FormatTypes() const { return FFormatTypes; }
    // The four steps: format types, all and searchable keys, the area's rows (target, value, format type
    // and the editable flag), then per type its value keys; every type saved.
    void RefreshFromDB(TRQObject *OrgArea);

private:
    TRQObject *FOrgArea = nullptr;
    TRQObjectList FAllKeys;
    TRQObjectList FSearchable;
    TRQObjectList FFormatTypes;
};

} // namespace IVAutomaticSearchU
