// Call records: the work items of the outgoing traffic (callbacks to be made,
// records of outbound campaigns), each a set of contact-data values with a
// record status. This unit holds the read side: records found by a search
// on the application server are copies of the list's callback template
// filled from the result rows.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"
#include "connection/appsrvroad.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TTaskList;

class IBatchCall;
class IBatchCallList;
class IProviderDataSet;
class TCampaign;
class TCampaignList;
class TOrgArea;
class TRowSet;
class TUdata;
class TUdataList;
class TCallRecordLayout;

// The record statuses by index: "open", "closed", "closing", "active", "paused".
const QStringList &RecordStatusNames();

// What an editor does to the selected records, in this order.
enum TCallRecOperation { croPause, croUnpause, croDelete, croEdit, croClose };
// "Pause", "Unpause", "Delete", "Edit", "Close".
const QStringList &CallRecOperationNames();

// The escaping of a value in a "key~value" list: every backslash doubled, every "~" after a backslash.
QString EscapeCallRecordValue(const QString &Value);

class TCallRecord : public TRQObject
{
public:
    TCallRecord(TUdataList *UdataList = nullptr, TRQObject *OrgArea = nullptr);
    ~TCallRecord() override;
    QString ClassName() const override { return QStringLiteral("TCallRecord"); }

    // The record's fields (unsorted, owned): one key per contact-data key it carries. A record a search
    // read keeps its values apart from its keys (shared with the other records of the search) until its
    // fields are asked for here: then each field becomes an object of its own.
    TRQObjectList &Fields();
    const TRQObjectList &Fields() const;
    TUdata *Field(const QString &Key) const;
    QString FieldValue(const QString &Key) const;
    // The fields by place, read without making objects of them: their number, the key of one (its data
    // type, value list and display name; its value and editing are not the record's), the record's value,
    // whether it has one (without reading it) and that value as shown (the display name of its item in
    // the key's value list, else the value itself).
    int FieldCount() const;
    const TUdata &FieldKey(int Index) const;
    QString FieldValueAt(int Index) const;
    bool FieldHasValueAt(int Index) const;
    QString FieldValueTextAt(int Index) const;
    // The fields' values kept apart from their keys from now on: the copies of this record share its
    // keys (a search makes its records from such a copy of its template).
    void KeepFieldsApart();
    TUdataList *UdataList() const { return FUdataList; }
    bool Erased() const { return FErased; }
    bool NeedsRefresh() const { return FNeedsRefresh; }

    // Whether the operation is allowed in the record's present status.
    virtual bool GetMayDo(TCallRecOperation Operation) const;
    virtual QString GetIdKey() const { return QString(); }
    virtual QString GetStatusKey() const { return QString(); }
    // Closes the record on the server at once, or through the batch.
    virtual void CloseRecInDB() {}
    virtual void BatchClose(IBatchCallList *Batch) { (void)Batch; }
    // Reads the record again (through the batch when one is given).
    virtual void UpdateFromDB(IBatchCallList *Batch) { (void)Batch; }
    int GetId() const override;

    // Pause and unpause store the status, delete marks the record deleted, and each is saved with the
    // edits (through the batch when one is given); close asks the server to close the record.
    static void ApplyOperation(TCallRecord &Record, TCallRecOperation Operation, IBatchCallList *Batch);

    QString GetStatusText() const;
    // Position in RecordStatusNames, -1.
    int GetStatusIndex() const;
    // Sets the status field and marks the record changed when it differs.
    void SetStatusText(const QString &Status);
    // The status of that index (0 to 4) of RecordStatusNames.
    void SetStatusIndex(int Index);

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
    // The same from row Row of a stored-procedure result; ClearFirst empties every value first. Clears
    // NeedsRefresh.
    void LoadFromJSON(const TRowSet &Result, int Row, bool ClearFirst, bool KeyValueCells = false);

    // Copies the template's fields (saved), empties the id and marks the copy new.
    void Assign(const TRQObject &Template) override;
    // Also marks every field saved and the status field not editable.
    void SetSaved() override;

protected:
    // One cell of a row: named by its column, or a "key~value" cell at its position.
    void LoadCell(int Position, const QString &Column, const QString &Text, bool KeyValueCells);
    void EndLoad();

    // A field's own part while its key is shared: the value, the status and whether it may be edited.
    struct TKeptField
    {
        QString Value;
        TStatus Status;
        bool Editable = true;
    };
    // The place of the key among the kept fields, -1 (also when the fields are objects).
    int KeptIndex(const QString &Key) const;
    // The field of the key among the field objects, without making objects of kept fields.
    TUdata *FieldObject(const QString &Key) const;
    void SetKeptValue(int Index, const QString &Value);
    // A key the kept fields lack, added as SetFieldValue adds it.
    void AddKeptField(const QString &Key, const QString &Value);
    // Makes an object of each kept field.
    void MakeFieldObjects() const;

    std::unique_ptr<TRQObjectList> FFields;
    // The shared keys and the record's own parts of them, while the fields are kept apart.
    mutable std::shared_ptr<const TCallRecordLayout> FLayout;
    mutable std::vector<TKeptField> FKept;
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

    // The application server's APreview methods (without the active user); a record the central
    // server is routing is changed or closed through the socket.
    void AddToDB() override;
    void ChangeInDB() override;
    void DelInDB() override;
    void CloseRecInDB() override;
    void BatchClose(IBatchCallList *Batch) override { (void)Batch; }
    // A failed or empty read keeps the values, is logged and leaves NeedsRefresh set.
    void UpdateFromDB(IBatchCallList *Batch) override;
    // The change sent to the central server; the reply's code (0 success).
    int ChangeInServer();

private:
    int Invoke(const QString &Method, const QString &Operation, TAppSrvArgs &Args, const QString &ParamText);
};

// A record of an outbound campaign: id "outboundRecordId", status "outboundRecordStatus", kept by the
// Outbound stored procedures; its own add, change and erase raise a refused call and stay unsaved.
class TCampaignRecord : public TCallRecord
{
public:
    explicit TCampaignRecord(TUdataList *UdataList = nullptr, TRQObject *OrgArea = nullptr)
        : TCallRecord(UdataList, OrgArea)
    {
    }
    // The template of the campaign's new records: a field per key of the campaign that call records
    // may carry, with the campaign's defaults.
    TCampaignRecord(TCampaign *Campaign, TUdataList *UdataList, TRQObject *OrgArea);
    QString ClassName() const override { return QStringLiteral("TCampaignRecord"); }
    QString GetIdKey() const override { return QStringLiteral("outboundRecordId"); }
    QString GetStatusKey() const override { return QStringLiteral("outboundRecordStatus"); }
    bool GetMayDo(TCallRecOperation Operation) const override;
    TCampaign *Campaign() const { return FCampaign; }

    // Also the template's campaign; the status "open" unless "open" or "paused", and editable.
    void Assign(const TRQObject &Template) override;

    void AddToDB() override;
    void ChangeInDB() override;
    void DelInDB() override;
    void BatchAdd(IBatchCallList *Batch) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;
    void BatchAddDone(IBatchCall &Call) override;
    void BatchModDone(IBatchCall &Call) override;
    void BatchDelDone(IBatchCall &Call) override;
    void CloseRecInDB() override;
    void BatchClose(IBatchCallList *Batch) override;
    void UpdateFromDB(IBatchCallList *Batch) override;

    // The most "key~value" items one change call carries.
    static constexpr int MaxChangeItems = 20;

private:
    QString CampaignName() const;
    int AllowDuplicates() const;

    TCampaign *FCampaign = nullptr;
};

// The records of one search (kept in the reverse order of adding), the keys a callback record shows
// and the callback template.
class TCallRecordList : public TRQObjectList
{
public:
    // Loads the value sets of the key list for the area and builds the field list and template. Without
    // LoadValueSets the key list's value sets stay as they are: a second list over the same keys (copies,
    // a selection) must not replace the value lists the records of the first one point to.
    TCallRecordList(TOrgArea *OrgArea, TUdataList *UdataList, bool LoadValueSets = true);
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

    // The template of the campaign's new records; one of another campaign is built anew. Its Errand
    // offers the task types of the campaign's area, the errands the import and the server take.
    TCampaignRecord *GetCampTemplate(TCampaign *Campaign);
    // The campaign's records matching the constraints (replacing the records); the server's total.
    int SearchCampaignRecords(TCampaign *Campaign, const QString &StatusConstraint, const QString &Constraint,
                              const QString &LogicalOp, int MaxRows);
    // Records of the list's campaigns with a phone number matching (added to the records); the total.
    int SearchByPhoneNumber(TCampaignList &Campaigns, const QString &StatusConstraint,
                            const QString &Constraint, int MaxRows);
    // Reads again, in one batch, every record that needs it.
    void RefreshRecords();
    // Adds a new copy of each record of Source.
    void CopyRecords(const TCallRecordList &Source);

    static constexpr int MaxConstraintLength = 2000;
    // Every search refuses a constraint the servers do not take, before anything is sent (ERQException
    // naming Function).
    static void CheckConstraintLength(const QString &Constraint, const QString &Function);

private:
    void AddTemplateField(const QString &Key, bool Editable);
    void LoadStatusValueSet();

    TOrgArea *FOrgArea = nullptr;
    TUdataList *FUdataList = nullptr;
    std::unique_ptr<TCallbackRecord> FCallbackTemplate;
    std::unique_ptr<TCampaignRecord> FCampTemplate;
    TRQObjectList FFieldList;
    // The task types of each area a campaign template was built for (the value lists its records' Errand
    // point to, kept until the list goes).
    std::vector<std::unique_ptr<TTaskList>> FCampErrands;
};
