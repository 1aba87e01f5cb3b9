// The administration log on the server: the writer that records every saved
// change (AdminLogAdd2, sent through the REST client) and the reader of the
// log window (AdminLogGet2 with the object classes and operations it knows).
//
// Entries made while an application-server transaction is open wait in the
// connection's queue until the outermost commit and are dropped on rollback;
// outside a transaction each entry is sent at once.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

class TVQConnection;

// The operation texts of the log, indexed 0 "new", 1 "modify", 2 "delete".
QString AdminLogOperationText(int index);
// "new" for a new object (also when it is deleted as well), else "delete" for a deleted one, else "modify".
QString AdminLogOperationOf(const TRQObject &obj);

// One entry: the parameters of AdminLogAdd2 (the workplace id comes from the queue) and the class of
// the object it describes (kept for the log, not sent).
struct TAdminLogEntry
{
    QString OrgAreaName;
    QString ObjectClassName;
    QString ObjectCategory;
    QString Operation;
    QString ObjectGuiDescription;
    QString ObjectName;
    bool RequiredTicket = false;
    QString SourceClass;
};

// The entry of an object: its texts, its area and the operation of its status.
TAdminLogEntry AdminLogEntryOf(const TRQObject *obj, bool requiredTicket);
// orgarea_name, object_class_name, object_category, operation, object_gui_description, object_name,
// work_place_id, required_ticket (1 or 0), in this order.
QVariantList AdminLogParams(const TAdminLogEntry &entry, const QString &workPlaceId);

// The connection's queue of entries with the transaction hooks the application-server connection
// calls at its BeginTransaction, CommitTransaction (after the server's commit succeeded) and
// RollbackTransaction (also when the server's commit failed):
//     VQConnection()->AdminLogQueue().BeginTransaction();
class TAdminLogQueue
{
public:
    explicit TAdminLogQueue(TVQConnection &connection);

    QString WorkPlaceId() const { return FWorkPlaceId; }
    void SetWorkPlaceId(const QString &value) { FWorkPlaceId = value; }

    // Queues the entry; outside a transaction the queue is sent at once.
    void Add(const TAdminLogEntry &entry);
    // Sends the queued entries in one "v2/bundle" batch without the busy cursor. The queue is empty
    // afterwards, also when the request raises; a failed entry is logged as an error with its values.
    void Flush();

    void BeginTransaction();
    // The outermost commit sends the queue; a commit without a transaction does nothing.
    void CommitTransaction();
    // Ends every level and drops the queued entries.
    void RollbackTransaction();

    int TransactionLevel() const { return FLevel; }
    int Count() const { return int(FEntries.size()); }
    const QList<TAdminLogEntry> &Entries() const { return FEntries; }

private:
    TVQConnection &FConnection;
    QString FWorkPlaceId;
    QList<TAdminLogEntry> FEntries;
    int FLevel = 0;
};

// The writer of the session; a null connection means the session's (VQConnection()).
class TAdminLogWriter
{
public:
    explicit TAdminLogWriter(TVQConnection *connection = nullptr) : FConnection(connection) {}

    // One entry with the object's log name, log display text and area name.
    void LogAdminAction(TRQObject *obj, const QString &logClassName, bool requiredTicket,
                        const QString &operation, const QString &category);
    // Without a category the object's own; the object's log class; no ticket.
    void LogAdminOperation(TRQObject *obj, int operationIndex,
                           const std::optional<QString> &category = std::nullopt);
    // The operation of the object's status.
    void LogObjectChange(TRQObject *obj, const std::optional<QString> &category = std::nullopt);
    void LogObjectChangeTicket(TRQObject *obj, bool requiredTicket);

private:
    TVQConnection &Connection() const;
    TVQConnection *FConnection;
};

// ---- Reader -----------------------------------------------------------------------------------------

// An object class the log knows: key name object_class_name, display name gui_description.
class TLogClass : public TRQObject
{
public:
    TLogClass(const QString &className = QString(), const QString &guiDescription = QString());
};

// All log classes (owning), loaded with ObjectTypeGet when the list is created.
class TLogClassList : public TRQObjectList
{
public:
    explicit TLogClassList(TVQConnection *connection = nullptr);
    ~TLogClassList() override;
};

// The operation texts the log knows, loaded with AdminLogOperationGet, in row order.
class TLogOpList
{
public:
    explicit TLogOpList(TVQConnection *connection = nullptr);
    const QStringList &Items() const { return FItems; }
    int Count() const { return int(FItems.size()); }
    QString operator[](int index) const { return FItems.value(index); }

private:
    QStringList FItems;
};

class TLogList;

// One row of the log: key name object_name, display name object_gui_description, value change_time.
class TLogItem : public TRQObject
{
public:
    TLogItem() = default;

    QString WorkPlaceId;
    QString OrgAreaName;
    QString ObjectCategory;
    TLogClass *LogClass = nullptr; // not owned
    QString Operation;
    TLogList *List = nullptr;
    QString AgentName;
    bool RequiredTicket = false;
};

// The rows of the last load (owning), with the operation and class lists.
class TLogList : public TRQObjectList
{
public:
    explicit TLogList(TVQConnection *connection = nullptr);
    ~TLogList() override;

    // Replaces the rows with those of AdminLogGet2. Null area or class send empty names.
    void Load(const TRQObject *orgArea, const TRQObject *objectClass, const QString &startDate,
              const QString &stopDate, const QString &operationList);

    TLogOpList &OpList() { return FOpList; }
    TLogClassList &ClassList() { return FClassList; }

private:
    TVQConnection *FConnection;
    TLogOpList FOpList;
    TLogClassList FClassList;
};
