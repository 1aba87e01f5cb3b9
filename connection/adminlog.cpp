/*
 * Writes administration-log entries and reads them back, along with the known operations and
 * object classes. TAdminLogWriter takes the texts from an object and passes them to the
 * connection, while TAdminLogQueue holds complete entries and sends them in one bundle once no
 * transaction level is open. TLogList queries the log and turns each row into an item linked to an
 * entry of its class list. The writer and the lists find their connection through
 * ConnectionOrFail; the queue keeps a reference to the one it was built with.
 */
#include "adminlog.h"

#include "batchcalls.h"
#include "vqconnection.h"

#include "base/exceptions.h"
#include "base/logger.h"

namespace {

TVQConnection &ConnectionOrFail(TVQConnection *connection, const QString &procName)
{
    // A connection passed in wins over the global one. Callers get a reference and need no null
    // check, because having neither raises an exception under the caller's procName.
    TVQConnection *conn = connection ? connection : VQConnection();
    if (!conn)
        throw ERQException(QStringLiteral("TAdminLog"), procName,
                           QStringLiteral("There is no REST connection."));
    return *conn;
}

// Texts for the error log, so that an entry the server did not take can still be read there. They
// include the source class, which AdminLogParams does not send.
QStringList EntryTexts(const TAdminLogEntry &entry)
{
    return {QStringLiteral("orgarea_name=") + entry.OrgAreaName,
            QStringLiteral("object_class_name=") + entry.ObjectClassName,
            QStringLiteral("object_category=") + entry.ObjectCategory,
            QStringLiteral("operation=") + entry.Operation,
            QStringLiteral("object_gui_description=") + entry.ObjectGuiDescription,
            QStringLiteral("object_name=") + entry.ObjectName,
            QStringLiteral("required_ticket=") + QString::number(entry.RequiredTicket ? 1 : 0),
            QStringLiteral("class=") + entry.SourceClass};
}

} // namespace

QString AdminLogOperationText(int index)
{
    // Only 0 and 2 are special; 1 and any other index, such as 7 or -1, give "modify".
    switch (index) {
    case 0:
        return QStringLiteral("new");
    case 2:
        return QStringLiteral("delete");
    default:
        return QStringLiteral("modify");
    }
}

QString AdminLogOperationOf(const TRQObject &obj)
{
    // New is tested before deleted, so an object that is both is logged as "new".
    if (obj.IsNew())
        return AdminLogOperationText(0);
    if (obj.IsDeleted())
        return AdminLogOperationText(2);
    return AdminLogOperationText(1);
}

// Takes the operation from the object's state at this moment, so call it before that state is
// reset: an object no longer new or deleted is logged as "modify". Without an object only the
// ticket flag is filled in.
TAdminLogEntry AdminLogEntryOf(const TRQObject *obj, bool requiredTicket)
{
    TAdminLogEntry entry;
    entry.RequiredTicket = requiredTicket;
    if (!obj)
        return entry;
    entry.OrgAreaName = obj->OrgName();
    entry.ObjectClassName = obj->GetLogClassName();
    entry.ObjectCategory = obj->GetCategory();
    entry.Operation = AdminLogOperationOf(*obj);
    entry.ObjectGuiDescription = obj->GetLogGuiDescription();
    entry.ObjectName = obj->GetLogName();
    entry.SourceClass = obj->ClassName();
    return entry;
}

// Names and values alternate in one flat list, so a parameter must be added or removed as a pair
// or all later ones shift.
QVariantList AdminLogParams(const TAdminLogEntry &entry, const QString &workPlaceId)
{
    return {QStringLiteral("orgarea_name"),
            entry.OrgAreaName,
            QStringLiteral("object_class_name"),
            entry.ObjectClassName,
            QStringLiteral("object_category"),
            entry.ObjectCategory,
            QStringLiteral("operation"),
            entry.Operation,
            QStringLiteral("object_gui_description"),
            entry.ObjectGuiDescription,
            QStringLiteral("object_name"),
            entry.ObjectName,
            QStringLiteral("work_place_id"),
            workPlaceId,
            QStringLiteral("required_ticket"),
            entry.RequiredTicket ? 1 : 0};
}

// ---- Queue ------------------------------------------------------------------------------------------

TAdminLogQueue::TAdminLogQueue(TVQConnection &connection) : FConnection(connection)
{
}

void TAdminLogQueue::Add(const TAdminLogEntry &entry)
{
    FEntries.append(entry);
    // Outside a transaction the entry goes out at once, and an exception from Flush reaches the
    // caller of Add. At level 1 or higher it waits for the outermost commit.
    if (FLevel <= 0)
        Flush();
}

void TAdminLogQueue::Flush()
{
    QList<TAdminLogEntry> entries;
    // The swap also means a failed send is not repeated by the next Flush; the entries then
    // survive only as texts in the error log.
    entries.swap(FEntries); // emptied whatever happens below
    if (entries.isEmpty())
        return;
    TBatchCallList batch;
    for (const TAdminLogEntry &entry : entries) {
        // The handler keeps its own copy of the entry. A call that fails by itself is logged with
        // its error code and does not stop the handlers of the others.
        batch.AddCall(
            QStringLiteral("AdminLogAdd2"), AdminLogParams(entry, FWorkPlaceId), QString(), 0,
            [entry](IBatchCall &call) {
                if (!call.Succeeded())
                    LogError(QStringLiteral("TAdminLogQueue"), QStringLiteral("FlushAdminLog"),
                             QStringLiteral("Administration-log entry not written: error %1 (%2)")
                                 .arg(QString::number(call.ResultCode()), call.ErrorText()),
                             EntryTexts(entry));
            },
            nullptr);
    }
    // Here the execution as a whole failed, so every entry is logged before the exception goes on
    // to the caller of Add or CommitTransaction.
    try {
        batch.ExecuteOn(FConnection, bmBundle, false);
    } catch (const ERQException &e) {
        for (const TAdminLogEntry &entry : entries)
            LogError(QStringLiteral("TAdminLogQueue"), QStringLiteral("FlushAdminLog"),
                     QStringLiteral("Administration-log entry not written: ") + e.Message(),
                     EntryTexts(entry));
        throw;
    }
}

void TAdminLogQueue::BeginTransaction()
{
    // Levels nest: after two begins the first commit lowers the level from 2 to 1 and sends
    // nothing, and the second reaches 0 and flushes.
    ++FLevel;
}

void TAdminLogQueue::CommitTransaction()
{
    // A commit with no open level is ignored, which keeps the counter from going negative and also
    // covers outer commits that follow a rollback.
    if (FLevel <= 0)
        return;
    if (--FLevel == 0)
        Flush();
}

void TAdminLogQueue::RollbackTransaction()
{
    // A rollback ends all nested levels at once and drops the entries of the outer ones too.
    // Entries added afterwards are sent immediately.
    FLevel = 0;
    FEntries.clear();
}

// ---- Writer -----------------------------------------------------------------------------------------

TVQConnection &TAdminLogWriter::Connection() const
{
    // Resolved on each use, so a writer without its own connection takes the global one current at
    // that time.
    return ConnectionOrFail(FConnection, QStringLiteral("LogAdminAction"));
}

void TAdminLogWriter::LogAdminAction(TRQObject *obj, const QString &logClassName, bool requiredTicket,
                                     const QString &operation, const QString &category)
{
    // Without an object the area, name and description are empty. The class name comes last here
    // but second in this method's own parameters; all are strings, so a mix-up would compile.
    Connection().AddAdminLog(
        obj, obj ? obj->OrgName() : QString(), requiredTicket, obj ? obj->GetLogName() : QString(),
        obj ? obj->GetLogGuiDescription() : QString(), operation, category, logClassName);
}

void TAdminLogWriter::LogAdminOperation(TRQObject *obj, int operationIndex,
                                        const std::optional<QString> &category)
{
    // An absent category means the object's own, whereas an empty string that was passed in is
    // kept as empty.
    const QString cat = category ? *category : (obj ? obj->GetCategory() : QString());
    LogAdminAction(obj, obj ? obj->GetLogClassName() : QString(), false,
                   AdminLogOperationText(operationIndex), cat);
}

void TAdminLogWriter::LogObjectChange(TRQObject *obj, const std::optional<QString> &category)
{
    // Follows the same order as AdminLogOperationOf, new before deleted; a missing object counts
    // as a modification.
    const int index = !obj ? 1 : obj->IsNew() ? 0 : obj->IsDeleted() ? 2 : 1;
    LogAdminOperation(obj, index, category);
}

void TAdminLogWriter::LogObjectChangeTicket(TRQObject *obj, bool requiredTicket)
{
    LogAdminAction(obj, obj ? obj->GetLogClassName() : QString(), requiredTicket,
                   obj ? AdminLogOperationOf(*obj) : AdminLogOperationText(1),
                   obj ? obj->GetCategory() : QString());
}

// ---- Reader -----------------------------------------------------------------------------------------

TLogClass::TLogClass(const QString &className, const QString &guiDescription)
    : TRQObject(QString(), className, nullptr, guiDescription, true)
{
}

TLogClassList::TLogClassList(TVQConnection *connection)
{
    // The list owns the classes created below, so Clear releases them.
    SetOwnsObjects(true);
    TVQConnection &conn = ConnectionOrFail(connection, QStringLiteral("TLogClassList"));
    int colName = -1, colGui = -1;
    TJSONHandle handle;
    // The call fills colName and colGui with the column positions, found by name, before the rows
    // are read.
    conn.CallSPRows(
        QStringLiteral("ObjectTypeGet"), {}, QString(), 0, handle,
        {{QStringLiteral("object_class_name"), &colName}, {QStringLiteral("gui_description"), &colGui}});
    for (const QJsonValue &rowValue : handle.Rows) {
        const QJsonArray row = rowValue.toArray();
        Add(new TLogClass(JSONValueToStr(row.at(colName)), JSONValueToStr(row.at(colGui))));
    }
}

TLogClassList::~TLogClassList()
{
    Clear();
}

TLogOpList::TLogOpList(TVQConnection *connection)
{
    TVQConnection &conn = ConnectionOrFail(connection, QStringLiteral("TLogOpList"));
    int colOp = -1;
    TJSONHandle handle;
    conn.CallSPRows(QStringLiteral("AdminLogOperationGet"), {}, QString(), 0, handle,
                    {{QStringLiteral("operation"), &colOp}});
    for (const QJsonValue &rowValue : handle.Rows)
        FItems << JSONValueToStr(rowValue.toArray().at(colOp));
}

// Building the list already loads the operations and classes, so it runs two queries and throws if
// there is no connection. Log rows arrive only with Load.
TLogList::TLogList(TVQConnection *connection)
    : FConnection(connection), FOpList(connection), FClassList(connection)
{
    SetOwnsObjects(true);
}

TLogList::~TLogList()
{
    // Runs before the members are destroyed, so the items go while the classes they point to in
    // FClassList still exist.
    Clear();
}

void TLogList::Load(const TRQObject *orgArea, const TRQObject *objectClass, const QString &startDate,
                    const QString &stopDate, const QString &operationList)
{
    // Done before anything can throw, so a failed load leaves an empty list and not the previous
    // result. Pointers to earlier items are invalid from here on.
    Clear();
    TVQConnection &conn = ConnectionOrFail(FConnection, QStringLiteral("Load"));
    int cTime = -1, cAgent = -1, cName = -1, cGui = -1, cArea = -1, cOp = -1, cCat = -1, cWork = -1,
        cClass = -1, cTicket = -1, cClassGui = -1;
    TJSONHandle handle;
    conn.CallSPRows(QStringLiteral("AdminLogGet2"),
                    {QStringLiteral("orgarea_name"), TRQObject::SafeDBName(orgArea),
                     QStringLiteral("start_date"), startDate, QStringLiteral("stop_date"), stopDate,
                     QStringLiteral("object_class_name"), TRQObject::SafeDBName(objectClass),
                     QStringLiteral("operation_list"), operationList},
                    QString(), 0, handle,
                    {{QStringLiteral("change_time"), &cTime},
                     {QStringLiteral("agent_name"), &cAgent},
                     {QStringLiteral("object_name"), &cName},
                     {QStringLiteral("object_gui_description"), &cGui},
                     {QStringLiteral("orgarea_name"), &cArea},
                     {QStringLiteral("operation"), &cOp},
                     {QStringLiteral("object_category"), &cCat},
                     {QStringLiteral("work_place_id"), &cWork},
                     {QStringLiteral("object_class_name"), &cClass},
                     {QStringLiteral("required_ticket"), &cTicket},
                     {QStringLiteral("object_class_gui_description"), &cClassGui}});
    for (const QJsonValue &rowValue : handle.Rows) {
        const QJsonArray row = rowValue.toArray();
        // A column whose position is still -1 yields a null value instead of an array access.
        auto cell = [&row](int col) { return col >= 0 ? row.at(col) : QJsonValue(); };
        auto *item = new TLogItem();
        item->SetDBName(JSONValueToStr(cell(cName)));
        item->SetGuiName(JSONValueToStr(cell(cGui)));
        // The time of the change is kept as the item's value, next to the object's name and
        // description.
        item->SetValue(JSONValueToStr(cell(cTime)));
        item->WorkPlaceId = JSONValueToStr(cell(cWork));
        item->OrgAreaName = JSONValueToStr(cell(cArea));
        item->ObjectCategory = JSONValueToStr(cell(cCat));
        item->Operation = JSONValueToStr(cell(cOp));
        item->AgentName = JSONValueToStr(cell(cAgent));
        item->RequiredTicket = JSONValueToInt(cell(cTicket)) == 1;
        item->List = this;
        const QString className = JSONValueToStr(cell(cClass));
        // The cast relies on FClassList holding only TLogClass objects, as its constructor and the
        // code below add them.
        auto *cls = static_cast<TLogClass *>(FClassList.GetByDBName(className));
        // A class missing from the list is created from the row and added, so three rows naming it
        // share one object. FClassList owns it, and it stays there for later loads.
        if (!cls) {
            cls = new TLogClass(className, JSONValueToStr(cell(cClassGui)));
            FClassList.Add(cls);
        }
        item->LogClass = cls;
        // Comes after the setters, so that a freshly read item does not count as new or changed.
        item->SetSaved();
        Add(item);
    }
}
