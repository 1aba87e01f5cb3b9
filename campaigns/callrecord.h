// Call records: the work items of the outgoing traffic (callbacks to be made,
// records of outbound campaigns), each a set of contact-data values with a
// record status. This unit holds the read side: records found by a search
// on the application server are copies of the list's callback template
// filled from the result rows.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QString>
#include <QStringList>

#include <memory>

class IProviderDataSet;
class TOrgArea;
class TUdata;
class TUdataList;

// The record statuses by index: "open", "closed", "closing", "active", "paused".
const QStringList &RecordStatusNames();

class TCallRecord : public TRQObject
{
public:
    TCallRecord(TUdataList *UdataList = nullptr, TRQObject *OrgArea = nullptr);
    ~TCallRecord() override;
    QString ClassName() const override { return QStringLiteral("TCallRecord"); }

    // The record's fields (unsorted, owned): one key per contact-data key it carries.
    TRQObjectList &Fields() { return *FFields; }
    const TRQObjectList &Fields() const { return *FFields; }
    TUdata *Field(const QString &Key) const;
    QString FieldValue(const QString &Key) const;
    TUdataList *UdataList() const { return FUdataList; }
    bool Erased() const { return FErased; }
    bool NeedsRefresh() const { return FNeedsRefresh; }

    virtual QString GetIdKey() const { return QString(); }
    virtual QString GetStatusKey() const { return QString(); }
    int GetId() const override;

    QString GetStatusText() const;
    // Position in RecordStatusNames, -1.
    int GetStatusIndex() const;
    // Sets the status field and marks the record changed when it differs.
    void SetStatusText(const QString &Status);

    // The field of the key takes the value; a key the record lacks is added (a copy of the key list's
    // key, else a plain field when the value is not empty), not editable and new. The id key's value
    // is also the record's key name.
    void SetFieldValue(const QString &Key, const QString &Value);
    // Replaces the field of the key by a copy of Key; returns the copy.
    TUdata *AddField(const TUdata &Key);
    void SetFieldEditable(const QString &Key, bool Editable);
    void SetFieldRequired(const QString &Key);

    // Fills the record from the current row: each column's name is its key (a few keys take their
    // fixed capitalisation). With KeyValueCells every cell holds "key~value" instead.
    void LoadFromDataSet(const IProviderDataSet &DataSet, bool KeyValueCells = false);

    // Copies the template's fields (saved), empties the id and marks the copy new.
    void Assign(const TRQObject &Template) override;
    // Also marks every field saved and the status field not editable.
    void SetSaved() override;

protected:
    std::unique_ptr<TRQObjectList> FFields;
    TUdataList *FUdataList = nullptr;
    bool FErased = false;
    bool FNeedsRefresh = false;
};

// A callback record of the application server: id "recordId", status "recordStatus". Every one is a
// copy of a list's callback template.
class TCallbackRecord : public TCallRecord
{
public:
    explicit TCallbackRecord(TUdataList *UdataList = nullptr, TRQObject *OrgArea = nullptr)
        : TCallRecord(UdataList, OrgArea)
    {
    }
    QString ClassName() const override { return QStringLiteral("TCallbackRecord"); }
    QString GetIdKey() const override { return QStringLiteral("recordId"); }
    QString GetStatusKey() const override { return QStringLiteral("recordStatus"); }
};

// The records of one search (kept in the reverse order of adding), the keys a callback record shows
// and the callback template.
class TCallRecordList : public TRQObjectList
{
public:
    // Loads the value sets of the key list for the area and builds the field list and template.
    TCallRecordList(TOrgArea *OrgArea, TUdataList *UdataList);
    ~TCallRecordList() override;
    QString ClassName() const override { return QStringLiteral("TCallRecordList"); }

    TCallRecord *GetItem(int Index) const { return static_cast<TCallRecord *>(GetRQObject(Index)); }
    TCallbackRecord *CallbackTemplate() const { return FCallbackTemplate.get(); }
    // The keys a callback record shows, in their fixed order (the key list's own objects).
    TRQObjectList &FieldList() { return FFieldList; }
    TOrgArea *OrgArea() const { return FOrgArea; }
    TUdataList *UdataList() const { return FUdataList; }

    // Builds the field list and a new callback template.
    void BuildFieldList();
    // A different area: frees the records, reloads the value sets and rebuilds the field list.
    void SetOrgArea(TOrgArea *Area);
    // The callback records matching Constraint (parsed by the server), at most MaxRows; replaces the
    // records and returns the number read. A constraint of 2000 characters or more raises ERQException
    // and sends nothing; a failed request raises the request's database exception.
    int SearchFromDB(const QString &Constraint, int MaxRows);

    static constexpr int MaxConstraintLength = 2000;

private:
    void AddTemplateField(const QString &Key, bool Editable);
    void LoadStatusValueSet();

    TOrgArea *FOrgArea = nullptr;
    TUdataList *FUdataList = nullptr;
    std::unique_ptr<TCallbackRecord> FCallbackTemplate;
    TRQObjectList FFieldList;
};
