// The information guides of an organisation area: a guide with up to five search keys (categories),
// and the area's guide list.
#pragma once

#include "base/rqobjectlist.h"
#include "connection/appsrvroad.h"
#include "model/udata.h"

#include <functional>
#include <memory>

class IProviderDataSet;

// One search key of a guide: a copy of the contact-data key of that name (its display name and its
// value set in the guide's area), or a plain key of that name without value set. Never saved.
class TCategory : public TUdata
{
public:
    TCategory() = default;
    // A copy of Key, of the guide's area.
    TCategory(const TUdata &Key, TRQObject *OrgArea);
    // A plain key: the name as key and display name.
    TCategory(const QString &Name, TRQObject *OrgArea);
    QString ClassName() const override { return QStringLiteral("TCategory"); }
};

class TGuideRecordList;

// A record's state: 0 no pending change, 1 new, 2 updated, 3 deployed, 4 deleted, 5 destroyed; 255 a text
// outside the list.
enum TGuideRecordState : quint8 {
    grsNone = 0,
    grsNew = 1,
    grsUpdated = 2,
    grsDeployed = 3,
    grsDeleted = 4,
    grsDestroyed = 5,
    grsUnknown = 255
};
// The operation of the next change save: 1 update, 2 confirm, 3 roll back.
enum TGuideRecordAction : quint8 { graNone = 0, graUpdate = 1, graCommit = 2, graRollback = 3 };
QString GuideStateText(int State);
// From a result set: trimmed, without regard to case; 255 outside the list.
int GuideStateFromRow(const QString &Text);
// From a change call: exact; 0 outside the list.
int GuideStateFromCall(const QString &Text);

// One search value of a record.
class TGuideRecordKey : public TRQObject
{
public:
    TGuideRecordKey(const QString &Key, const QString &DisplayKey, const QString &Value, const QString &DisplayValue,
                    int State);
    QString ClassName() const override { return QStringLiteral("TGuideRecordKey"); }
    QString Key() const { return FKey; }
    QString DisplayKey() const { return FDisplayKey; }
    QString KeyValue() const { return FValue; }
    QString DisplayValue() const { return FDisplayValue; }
    int State() const { return FState; }

private:
    QString FKey;
    QString FDisplayKey;
    QString FValue;
    QString FDisplayValue;
    int FState = grsNone;
};

// The search values of a record (owned).
class TGuideRecordKeyList : public TRQObjectList
{
public:
    TGuideRecordKeyList();
    ~TGuideRecordKeyList() override;
    QString ClassName() const override { return QStringLiteral("TGuideRecordKeyList"); }
    TGuideRecordKey *GetItem(int Index) const { return static_cast<TGuideRecordKey *>(GetRQObject(Index)); }
    // GuideRecordCategorisationGetProvider: udata_key, udata_value, status.
    void FillFromDB(TRQObject *OrgArea, int RecordId);
};

class TGuideRecord : public TRQObject
{
public:
    TGuideRecord(int Id, int GuideId, const QString &Title, const QString &Text, int State, TRQObject *OrgArea);
    QString ClassName() const override { return QStringLiteral("TGuideRecord"); }
    QString GetLogClassName() const override { return QStringLiteral("guide"); }
    int GuideId() const { return FGuideId; }
    QString Title() const { return GuiName(); }
    QString Text() const { return FText; }
    void SetText(const QString &Value) { SetStringField(Value, FText); }
    int State() const { return FState; }
    void SetState(int Value) { FState = Value; }
    int Action() const { return FAction; }
    void SetAction(int Value) { FAction = Value; }
    TGuideRecordKeyList &Keys() { return FKeys; }

    // In a transaction: AGuideRecordAdd, then SaveKeys.
    void AddToDB() override;
    // In a transaction, by the action: update (and SaveKeys), confirm or roll back.
    void ChangeInDB() override;
    // AGuideRecordDel: new becomes destroyed, deployed deleted; code 3 leaves it updated.
    void DelInDB() override;
    void UpdateInDB();
    void CommitInDB();
    void RollbackInDB();
    void SaveKeys();
    void DelKeys();
    void AddKeys(const QString &Key, const QString &Value);

private:
    int FGuideId = 0;
    QString FText;
    int FState = grsNone;
    int FAction = graNone;
    TGuideRecordKeyList FKeys;
};

// Records (not owned: whoever loads the list frees them); the versions of one record when loaded by id.
class TGuideRecordList : public TRQObjectList
{
public:
    TGuideRecordList(int GuideId = 0, int RecordId = 0);
    ~TGuideRecordList() override;
    QString ClassName() const override { return QStringLiteral("TGuideRecordList"); }
    TGuideRecord *GetItem(int Index) const { return static_cast<TGuideRecord *>(GetRQObject(Index)); }
    int GuideId() const { return FGuideId; }
    int RecordId() const { return FRecordId; }
    // The versions of the record: status, title, full text.
    void FillFromDB(TRQObject *OrgArea);

private:
    int FGuideId;
    int FRecordId;
};

class TGuide : public TRQObject
{
public:
    // Key name the id as decimal text.
    TGuide(int Id, const QString &Name, TRQObject *OrgArea, bool Enabled);
    ~TGuide() override;
    QString ClassName() const override { return QStringLiteral("TGuide"); }
    QString GetLogClassName() const override { return QStringLiteral("guide"); }

    bool Enabled() const { return FEnabled; }
    // Marks the guide changed when it differs.
    void SetEnabled(bool Value);
    // The categories in server order (owned).
    TRQObjectList &Categories() { return FCategories; }
    const TRQObjectList &Categories() const { return FCategories; }
    TCategory *Category(int Index) const { return static_cast<TCategory *>(FCategories.GetRQObject(Index)); }
    // Appends a copy of the key; nothing beyond five.
    void AddCategory(const TUdata &Key);
    void AddCategory(TCategory *Category);
    // The last search's records (freed with the guide and before each search).
    TGuideRecordList &Records() { return *FRecords; }
    // Mode "agent", "all" or "modified"; Values in category order.
    void FillRecordsFromDB(int Maximum, const QString &Mode, const QString &FreeText, const QStringList &Values);

    // AGuideAdd (the id returned), AGuideChange, AGuideDel, AGuideRecordCommitAll.
    void AddToDB() override;
    void ChangeInDB() override;
    void DelInDB() override;
    void CommitAll();

private:
    bool FEnabled = true;
    TRQObjectList FCategories;
    std::unique_ptr<TGuideRecordList> FRecords;
};

// An area's guides, sorted by name; owns the contact-data keys it reads at its creation (their shared
// objects are never marked: the guides hold copies).
class TGuideList : public TRQObjectList
{
public:
    TGuideList();
    ~TGuideList() override;
    QString ClassName() const override { return QStringLiteral("TGuideList"); }
    TGuide *GetItem(int Index) const { return static_cast<TGuide *>(GetRQObject(Index)); }
    TGuide *FindId(const QString &Id) const;
    TUdataList *Keys() const { return FKeys; }

    // Frees the guides, loads the area's value sets, reads the area's guides (AGuideGetProvider) and
    // keeps the disabled ones only when All.
    void FillFromDB(TRQObject *OrgArea, bool All);

private:
    TUdataList *FKeys = nullptr;
};
