// The contact-data keys an interaction client passes to a screen pop, per organisation area and contact
// type. "createTime" and "contactId" are always passed.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QString>

#include <memory>

class TUdataList;

// One contact type in one area: key name the type's key, display name its text. Its keys are keys of
// the list's key list (not owned), kept sorted by display text.
class TScreenPopCST : public TRQObject
{
public:
    TScreenPopCST(const QString &Key = QString(), const QString &DisplayText = QString());
    QString ClassName() const override { return QStringLiteral("TScreenPopCST"); }
    TRQObjectList &Keys() { return FKeys; }
    const TRQObjectList &Keys() const { return FKeys; }
    // The key names joined with "~".
    QString KeyList() const;

    // UdataSetScreenpopKeys with the key list; the status is cleared afterwards.
    void AddToDB() override;
    void ChangeInDB() override;
    // The keys emptied, then saved as a change.
    void DelInDB() override;

private:
    TRQObjectList FKeys;
};

// One area's configuration: an entry per contact type (sorted by display text), all contact-data keys
// (owned) and the two fixed keys.
class TScreenPopCSTList : public TRQObjectList
{
public:
    TScreenPopCSTList();
    ~TScreenPopCSTList() override;
    QString ClassName() const override { return QStringLiteral("TScreenPopCSTList"); }
    TScreenPopCST *GetItem(int Index) const { return static_cast<TScreenPopCST *>(GetRQObject(Index)); }
    TScreenPopCST *FindType(const QString &Key) const;
    TUdataList *AllKeys() const { return FAllKeys.get(); }
    // "createTime" and "contactId", in that order, as far as they are keys of the system.
    const QList<TRQObject *> &FixedKeys() const { return FFixed; }
    bool IsFixed(const TRQObject *Key) const;
    TRQObject *OrgArea() const { return FOrgArea; }

    // Every entry emptied and given the area; the area's stored keys (UdataGetScreenpopKeys; rows of
    // unknown types or keys skipped); the fixed keys added where missing; everything saved.
    void LoadFromDB(TRQObject *OrgArea);
    // Every entry with changes saves itself and is marked saved; the first failure raises, the entries
    // before it saved.
    void SaveChanged();

private:
    std::unique_ptr<TUdataList> FAllKeys;
    QList<TRQObject *> FFixed;
    TRQObject *FOrgArea = nullptr;
};
