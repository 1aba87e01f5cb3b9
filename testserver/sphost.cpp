/*
 * Emulates stored procedures on SQLite: JSON catalogues supply tables, seed rows and procedures,
 * and a call runs its procedure's steps as SQL statements. Construction fills the database from a
 * process-wide image, a cached file or the catalogues themselves, and later loads add to it. Call
 * and CallBatch go through RunInSavepoint to Run, so a call that does not end Ok is undone. One
 * recursive lock guards a host's own state, while static locks guard what the hosts of the process
 * share. A textual history of the statements run tells when two hosts hold the same database, so
 * that a copy can replace a load.
 */
#include "sphost.h"

#include "catalogueformat.h"
#include "constraintmatch.h"
#include "escapedlist.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

// The number goes into the names of the in-memory database and of the connections, which keeps two
// hosts of one process apart. It is atomic because hosts may be made on different threads.
std::atomic<int> NextHostId{1};

// Gives the value to bind for a JSON parameter. Null and undefined fall through to the invalid
// QVariant, which is bound as NULL.
QVariant JsonToSql(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // JSON has one number type, so a whole number is turned back into an integer here: 5.0 is
        // bound as 5, while 2.5 stays a double.
        if (d == double(qint64(d)))
            return qlonglong(d);
        return d;
    }
    case QJsonValue::Bool:
        return v.toBool() ? 1 : 0;
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: {
        // A byte string of the application-server road is a blob in the database.
        const QJsonObject o = v.toObject();
        // Just an object whose single key is $bytes counts as a blob; with a second key beside it
        // the object is stored as JSON text.
        if (o.size() == 1 && o.contains(QStringLiteral("$bytes")))
            return QByteArray::fromBase64(o.value(QStringLiteral("$bytes")).toString().toLatin1());
        return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    }
    default:
        return QVariant();
    }
}

// The way back from JsonToSql, for result cells and output parameters. Whole numbers stay 64-bit
// integers, a Bool becomes 1 or 0, and a type not listed goes back as text.
QJsonValue SqlToJson(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QJsonValue(QJsonValue::Null);
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return QJsonValue(v.toLongLong());
    case QMetaType::Double:
        return QJsonValue(v.toDouble());
    case QMetaType::QByteArray: {
        // A blob goes back as the road's byte string.
        QJsonObject o;
        o.insert(QStringLiteral("$bytes"), QString::fromLatin1(v.toByteArray().toBase64()));
        return o;
    }
    default:
        return QJsonValue(v.toString());
    }
}

// What a value of a declared type must be; empty when it is one.
QString TypeProblem(const QString &type, const QJsonValue &v)
{
    // Null passes for every type, so even a required parameter may be sent as null; Run refuses it
    // only when it is absent.
    if (v.isNull())
        return QString();
    if (type.compare(QLatin1String("INT"), Qt::CaseInsensitive) == 0) {
        // The number counts by value and not by how it was written: 3.0 passes as an integer, 3.5
        // does not.
        if (v.isDouble() && v.toDouble() == double(qint64(v.toDouble())))
            return QString();
        return QStringLiteral("must be an integer");
    }
    if (type.compare(QLatin1String("string"), Qt::CaseInsensitive) == 0)
        return v.isString() ? QString() : QStringLiteral("must be a text");
    if (type.compare(QLatin1String("float"), Qt::CaseInsensitive) == 0)
        return v.isDouble() ? QString() : QStringLiteral("must be a number");
    // Reached for "any", since ParamOf lets no other type name through.
    return QString();
}

} // namespace

// The statements of the catalogues' tables and seed a database has run, so that a kept database
// runs each only once.
static const char *const AppliedTable = "quor_catalogue_statement";

TSpHost::TSpHost(const QString &DatabaseFile, bool BuiltInCatalogues) : FId(NextHostId++), FFile(DatabaseFile)
{
    // Each thread opens its own connection, and the shared cache lets those with the same URI see
    // one in-memory database. The id in the name keeps other hosts out of it.
    if (FFile.isEmpty())
        FUri = QStringLiteral("file:quorsphost%1?mode=memory&cache=shared").arg(FId);
    else
        FUri = FFile;
    // An in-memory database with a shared cache is gone once its last connection closes, so the
    // first connection is held for as long as the host lives.
    FAnchor = Db();
    QString error;
    if (!ExecSql(
            QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (catalogue TEXT NOT NULL, statement TEXT NOT NULL, "
                           "PRIMARY KEY (catalogue, statement))")
                .arg(QLatin1String(AppliedTable)),
            {}, nullptr, nullptr, &error))
        qWarning("sphost: database %s not usable: %s", qPrintable(FUri), qPrintable(error));
    if (BuiltInCatalogues) {
        // Every in-memory database starts alike: the first one in the process is built from the
        // catalogues, the later ones are copies of it.
        if (!FFile.isEmpty()) {
            // A file may already hold rows of earlier runs, so it is not overwritten with a copy;
            // the load skips the statements noted there as run.
            LoadNewCatalogues();
        } else if (!CopyBuiltIns()) {
            const bool read = ReadBuiltInsFile();
            if (!read)
                LoadNewCatalogues();
            // Kept even when some catalogues failed: FLoadErrors is part of the kept state, so
            // later hosts report the same errors as this one.
            KeepBuiltIns();
            // The file holds no load errors, just the paths that loaded. Writing it after a failed
            // load would make the next run start without the failed catalogue and without a word
            // about it.
            if (!read && FLoadErrors.isEmpty())
                WriteBuiltInsFile();
        }
    }
    // A file's contents may come from earlier runs, so its history cannot be known. Both fields
    // are set last, which leaves out the statements the constructor itself ran; the opening text
    // tells hosts with built-in catalogues from those without.
    FHistoryKnown = FFile.isEmpty();
    FHistory = BuiltInCatalogues ? QStringLiteral("-- built-in catalogues\x1e") : QStringLiteral("-- none\x1e");
}

// What a host knows of its catalogues outside the database. It has to travel with every copy of
// the database, or procedures and tables would no longer fit each other.
struct TSpHost::TLoadedState
{
    QMap<QString, TProcedure> Procedures;
    QStringList Catalogues;
    QStringList LoadedPaths;
    QStringList LoadErrors;
    QMap<QString, QJsonObject> CatalogueContent;
    QMap<QString, QStringList> Signatures;
    QMap<QString, QStringList> RightOf;
};

// The values are given by position, in the order of the struct's fields. A new field needs its
// place here and a line in TakeLoadedState. The caller holds FLock.
TSpHost::TLoadedState TSpHost::LoadedState() const
{
    return {FProcedures, FCatalogues, FLoadedPaths, FLoadErrors, FCatalogueContent, FSignatures, FRightOf};
}

// Replaces the host's state and merges nothing, to match a database copy that overwrites
// everything. The caller holds FLock.
void TSpHost::TakeLoadedState(const TLoadedState &state)
{
    FProcedures = state.Procedures;
    FCatalogues = state.Catalogues;
    FLoadedPaths = state.LoadedPaths;
    FLoadErrors = state.LoadErrors;
    FCatalogueContent = state.CatalogueContent;
    FSignatures = state.Signatures;
    FRightOf = state.RightOf;
}

// The image of a freshly built database that CopyBuiltIns reads and KeepBuiltIns fills once. Lock
// guards the other two fields and is taken before a host's FLock; the opposite order could
// deadlock two hosts.
struct TSpHost::TBuiltIns
{
    std::mutex Lock;
    sqlite3 *Db = nullptr; // a private in-memory database, kept for the life of the process
    TLoadedState State;
};

TSpHost::TBuiltIns &TSpHost::BuiltIns()
{
    // A function's static is made at the first call, and the language makes that safe when several
    // threads arrive at once.
    static TBuiltIns kept;
    return kept;
}

namespace {

// Gives the raw SQLite handle behind a Qt connection, or null when there is no driver or its
// handle is of another type. The handle stays the connection's own, so the caller must not close
// it.
sqlite3 *SqliteHandleOf(const QSqlDatabase &Db)
{
    const QVariant handle = Db.driver() ? Db.driver()->handle() : QVariant();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    // The variant holds the pointer itself, so its data is the address of a pointer and is read
    // through once.
    return *static_cast<sqlite3 *const *>(handle.data());
}

// Copies every page of From's main database into To's.
bool CopySqliteDatabase(sqlite3 *From, sqlite3 *To)
{
    // SQLite's backup call takes the destination first. What To held before is replaced.
    sqlite3_backup *backup = sqlite3_backup_init(To, "main", From, "main");
    if (!backup)
        return false;
    // The step count of -1 copies all pages in one go, and success is then SQLITE_DONE rather than
    // SQLITE_OK.
    const int step = sqlite3_backup_step(backup, -1);
    // The finish call comes first in the condition because it frees the backup object, which has
    // to happen after a failed step too.
    return sqlite3_backup_finish(backup) == SQLITE_OK && step == SQLITE_DONE;
}

} // namespace

// Fills this host from the process's image. False means that there is none yet or that the copy
// failed, and the constructor then builds the database another way.
bool TSpHost::CopyBuiltIns()
{
    TBuiltIns &kept = BuiltIns();
    std::lock_guard<std::mutex> keptGuard(kept.Lock);
    if (!kept.Db)
        return false;
    std::lock_guard<std::recursive_mutex> guard(FLock);
    sqlite3 *own = SqliteHandleOf(Db());
    if (!own || !CopySqliteDatabase(kept.Db, own))
        return false;
    // Taken after the copy has succeeded, so that a failure leaves the host without procedures
    // whose tables are missing.
    TakeLoadedState(kept.State);
    return true;
}

// Stores a private copy of this host's database and state for the hosts that come later. If that
// fails nothing is kept, and the next host builds and tries again.
void TSpHost::KeepBuiltIns()
{
    TBuiltIns &kept = BuiltIns();
    std::lock_guard<std::mutex> keptGuard(kept.Lock);
    // Two hosts may have built at the same time, since CopyBuiltIns gave up the lock in between.
    // The first to get here is kept and the second drops out.
    if (kept.Db)
        return;
    std::lock_guard<std::recursive_mutex> guard(FLock);
    sqlite3 *own = SqliteHandleOf(Db());
    sqlite3 *copy = nullptr;
    if (!own || sqlite3_open_v2(":memory:", &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK ||
        !CopySqliteDatabase(own, copy)) {
        // A failed open can still leave a handle that must be closed, and closing null does
        // nothing, so one call serves each way into this branch.
        sqlite3_close(copy);
        return;
    }
    kept.Db = copy;
    kept.State = LoadedState();
}

// The outcome of one LoadCataloguesOnce, held by shared pointer: a host can go on copying from it
// while another clears the table, and the database closes with the last holder.
struct TSpHost::TKeptLoad
{
    ~TKeptLoad() { sqlite3_close(Db); }
    sqlite3 *Db = nullptr; // a private in-memory database
    // The history after the load. A host that takes the copy takes this over too, so that its next
    // key matches that of a host that really loaded.
    QString History;
    TLoadedState State;
};

// Guards the table of KeptLoads, not the entries, which are constant once they are in it.
std::mutex &TSpHost::KeptLoadsLock()
{
    static std::mutex lock;
    return lock;
}

// The key, made in LoadCataloguesOnce, joins the minute, the time zone, the paths and the host's
// history before the load.
QHash<QString, std::shared_ptr<const TSpHost::TKeptLoad>> &TSpHost::KeptLoads()
{
    static QHash<QString, std::shared_ptr<const TKeptLoad>> kept;
    return kept;
}

// Adds a statement and its parameters to the history. A statement S with id bound to the 64-bit
// integer 5 becomes S, \x1f, id=4:5 and \x1e, where 4 is Qt's number for that type.
void TSpHost::Record(const QString &sql, const QVariantMap &params)
{
    // The longest history kept: a test's own rows before the demo's, not a session's work.
    constexpr qsizetype longest = 64 * 1024;
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (!FHistoryKnown)
        return;
    FHistory += sql;
    // A QVariantMap runs in key order, so equal parameters give equal text. The type number tells
    // the text 5 from the number 5, and hex keeps apart byte strings that are not valid text.
    for (auto it = params.begin(); it != params.end(); ++it) {
        const QVariant &v = it.value();
        FHistory += QLatin1Char('\x1f') + it.key() + QLatin1Char('=') + QString::number(v.typeId()) +
                    QLatin1Char(':') +
                    (v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex()) : v.toString());
    }
    FHistory += QLatin1Char('\x1e');
    if (FHistory.size() > longest) {
        // Given up for the rest of the host's life: nothing turns it on again, and
        // LoadCataloguesOnce then loads without looking for a copy or keeping one.
        FHistoryKnown = false;
        FHistory.clear();
    }
}

// Loads the paths in order and stops at the first failure. When a host of this process with the
// same history did the same load in the same minute, its result is copied instead.
bool TSpHost::LoadCataloguesOnce(const QStringList &paths, QString *error)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    // The demo's rows hold times made from the clock when they are stored: a copy is as good as a load
    // only within the same minute (and time zone).
    const QString key = FHistoryKnown ? QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmm")) +
                                            QLatin1Char(' ') + qEnvironmentVariable("TZ") + QLatin1Char('\x1d') +
                                            paths.join(QLatin1Char('\x1f')) + QLatin1Char('\x1d') + FHistory
                                      : QString();
    std::shared_ptr<const TKeptLoad> kept;
    if (!key.isEmpty()) {
        std::lock_guard<std::mutex> keptGuard(KeptLoadsLock());
        kept = KeptLoads().value(key);
    }
    sqlite3 *own = SqliteHandleOf(Db());
    // The copy overwrites the whole database, rows made before this call included. That loses
    // nothing, because an equal key means that the same statements made those rows.
    if (kept && own && CopySqliteDatabase(kept->Db, own)) {
        TakeLoadedState(kept->State);
        FHistory = kept->History;
        return true;
    }
    // The load is noted as one step: what it ran follows from the catalogues.
    const bool known = FHistoryKnown;
    // With recording off, the catalogues' many statements do not use up the length the history may
    // have; the one entry written below stands for them.
    FHistoryKnown = false;
    bool loaded = true;
    for (const QString &path : paths)
        if (!LoadCatalogue(path, error)) {
            // Catalogues loaded before the failing one stay loaded, since each has been committed
            // by itself.
            loaded = false;
            break;
        }
    FHistoryKnown = known;
    // A failed load is recorded as well, because the catalogues before the failure have changed
    // the database.
    Record(QStringLiteral("-- catalogues once ") + paths.join(QLatin1Char(' ')) +
               (loaded ? QString() : QStringLiteral(" failed")),
           {});
    if (!loaded)
        return false;
    // Asked again because the entry just recorded may have pushed the history over its limit and
    // cleared it.
    if (key.isEmpty() || !FHistoryKnown || !own)
        return true;
    auto load = std::make_shared<TKeptLoad>();
    // Failing to keep a copy is no failure of the load, so the answer is still true; the
    // destructor of load closes what was opened.
    if (sqlite3_open_v2(":memory:", &load->Db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK ||
        !CopySqliteDatabase(own, load->Db))
        return true;
    // Read after Record, so it already contains the entry for this load.
    load->History = FHistory;
    load->State = LoadedState();
    std::lock_guard<std::mutex> keptGuard(KeptLoadsLock());
    // Those of an earlier minute are of no more use.
    if (KeptLoads().size() >= 8)
        KeptLoads().clear();
    KeptLoads().insert(key, std::move(load));
    return true;
}

// Loads the built-in catalogues that this host does not have yet and returns how many were loaded.
// Calling it again tries just those that failed or were skipped.
int TSpHost::LoadNewCatalogues()
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    QStringList files =
        QDir(QStringLiteral(":/catalogue")).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    // Moved to the front whatever its place by name, so that the others can use its tables in the
    // first round.
    if (files.removeAll(QStringLiteral("base.json")) > 0)
        files.prepend(QStringLiteral("base.json"));
    QStringList pending;
    for (const QString &file : files) {
        const QString path = QStringLiteral(":/catalogue/") + file;
        if (!FLoadedPaths.contains(path))
            pending << path;
    }
    return LoadCatalogues(pending);
}

// Returns the number loaded. If A needs a table of B, the list A, B goes like this: round one
// fails on A and loads B, round two loads A, and the result is 2. A round that loads nothing ends
// the loop.
int TSpHost::LoadCatalogues(const QStringList &paths, bool OnRequestToo)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    QStringList pending = paths;
    // A catalogue may build on the tables of one that comes later by name: those that fail are tried
    // again after the others, as long as a round loads one more.
    int loaded = 0;
    QMap<QString, QString> errors;
    for (bool progress = true; progress && !pending.isEmpty();) {
        progress = false;
        QStringList again;
        for (const QString &path : std::as_const(pending)) {
            QString error;
            // A skipped catalogue is neither counted nor tried again. Without OnRequestToo, those
            // that set autoload to false are among the skipped.
            const TLoadOutcome outcome = LoadCatalogueLocked(path, &error, !OnRequestToo);
            if (outcome == loLoaded) {
                ++loaded;
                progress = true;
                // The error of an earlier round is dropped, so what is reported below are the
                // catalogues that still failed at the end.
                errors.remove(path);
            } else if (outcome == loFailed) {
                again << path;
                errors.insert(path, error);
            }
        }
        pending = again;
    }
    for (auto it = errors.begin(); it != errors.end(); ++it) {
        FLoadErrors << it.key() + QStringLiteral(": ") + it.value();
        qWarning("sphost: catalogue %s not loaded: %s", qPrintable(it.key()), qPrintable(it.value()));
    }
    return loaded;
}

// Reports malformed calls first, then takes the connections down in the order Qt asks for.
TSpHost::~TSpHost()
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    // The tests run with QUOR_SPHOST_STRICT: a malformed call that no test looked at and cleared is a
    // client fault, and fails the test program.
    if (!FMalformed.isEmpty()) {
        QStringList calls;
        for (const TSpMalformedCall &c : std::as_const(FMalformed))
            calls << QStringLiteral("%1 (%2 %3)").arg(c.Procedure, c.Parameter, c.Problem);
        const QString text = QStringLiteral("sphost: %1 malformed call(s): %2")
                                 .arg(QString::number(calls.size()), calls.join(QStringLiteral(", ")));
        // qFatal ends the program here, so in strict mode the connections below are not closed.
        if (qEnvironmentVariableIsSet("QUOR_SPHOST_STRICT"))
            qFatal("%s", qPrintable(text));
        qWarning("%s", qPrintable(text));
    }
    // Qt wants no QSqlDatabase object left for a connection when it is removed. The names are
    // therefore collected first, and the table and FAnchor are emptied before removeDatabase is
    // called.
    QStringList names;
    for (QSqlDatabase &db : FConnections) {
        names << db.connectionName();
        db.close();
    }
    FConnections.clear();
    FAnchor = QSqlDatabase();
    for (const QString &name : names)
        QSqlDatabase::removeDatabase(name);
}

// Gives the calling thread's connection and opens it at the first call, because Qt ties a
// connection to the thread that made it. The connections stay until the host is destroyed.
QSqlDatabase TSpHost::Db()
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    QThread *thread = QThread::currentThread();
    auto it = FConnections.find(thread);
    if (it != FConnections.end())
        return *it;
    // Connection names are shared by the whole process, so the name needs both the host and the
    // thread.
    const QString name =
        QStringLiteral("quorsphost-%1-%2").arg(QString::number(FId), QString::number(quintptr(thread)));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(FUri);
    // A file is named as it stands (no URI parsing of its name); the connections of the threads
    // wait for each other's writes.
    db.setConnectOptions(FFile.isEmpty() ? QStringLiteral("QSQLITE_OPEN_URI")
                                         : QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    // SQL functions belong to a connection in SQLite, so each new one registers them again. A
    // connection that failed to open is still kept and returned; statements on it then fail with
    // errors of their own.
    if (!db.open())
        qWarning("sphost: database not opened: %s", qPrintable(db.lastError().text()));
    else if (const QVariant handle = db.driver()->handle();
             qstrcmp(handle.typeName(), "sqlite3*") != 0 ||
             !RegisterConstraintMatch(*static_cast<void *const *>(handle.data())) ||
             !RegisterEscapedListJson(*static_cast<void *const *>(handle.data())))
        qWarning("sphost: the host's SQL functions not registered");
    FConnections.insert(thread, db);
    return db;
}

// An empty function brings back the system clock, which Run uses when none is set.
void TSpHost::SetClock(std::function<QDateTime()> clock)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    FClock = std::move(clock);
}

// Prepares, binds and runs one statement. Rows are appended to what the list already holds, while
// columns are replaced; rows, columns and error may be null. Results are read only from a
// statement that gives a result set.
bool TSpHost::ExecSql(const QString &sql, const QVariantMap &params, QList<QVariantList> *rows,
                      QStringList *columns, QString *error)
{
    // Noted before it runs, so a statement that fails is part of the history too.
    Record(sql, params);
    QSqlQuery query(Db());
    if (!query.prepare(sql)) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    // The names come from the statement, so the map may hold more than it uses, which lets a
    // procedure's steps share one map. A name missing from the map is bound as NULL.
    for (const QString &name : SqlPlaceholders(sql))
        query.bindValue(QLatin1Char(':') + name, params.value(name));
    if (!query.exec()) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    if (query.isSelect()) {
        const QSqlRecord record = query.record();
        if (columns) {
            columns->clear();
            for (int i = 0; i < record.count(); ++i)
                *columns << record.fieldName(i);
        }
        // The rows are read to the end even when the caller passed no list for them, so the
        // statement finishes its work.
        while (query.next()) {
            QVariantList row;
            for (int i = 0; i < record.count(); ++i)
                row << query.value(i);
            if (rows)
                rows->append(row);
        }
    }
    query.finish();
    return true;
}

// Loads one catalogue on request, including one that sets autoload to false. One that is already
// there counts as success, and error is emptied when nothing went wrong.
bool TSpHost::LoadCatalogue(const QString &path, QString *error)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    QString text;
    const TLoadOutcome outcome = LoadCatalogueLocked(path, &text, false);
    if (outcome == loFailed)
        FLoadErrors << path + QStringLiteral(": ") + text;
    if (error)
        *error = text;
    return outcome != loFailed;
}

// A catalogue file as read: the same content is read once per process, whichever host loads it.
struct TSpHost::TParsedCatalogue
{
    // Kept whole so that LoadCatalogueLocked can tell the same catalogue from another one with the
    // same name.
    QJsonObject Root;
    QString Catalogue;
    bool Autoload = true;
    // The procedures that could be read, in the file's order, by lower-case name; the reason the
    // next one could not (empty when all could).
    QList<QPair<QString, QString>> Order; // lower-case name, name as written
    QMap<QString, TProcedure> Procedures;
    QString ProcedureError;
    // The statements of "tables" and then "seed", each with its section.
    QList<QPair<QString, QString>> Statements;
    // The keys of both maps are in lower case, because the lookups by name ignore case.
    QMap<QString, QStringList> Signatures;
    QMap<QString, QStringList> RightOf;
};

// Returns null when the content is not a JSON object; error must not be null. A fault in a
// procedure still gives a result, with ProcedureError set, so the caller can make its other checks
// first.
std::shared_ptr<const TSpHost::TParsedCatalogue> TSpHost::ParseCatalogue(const QString &path,
                                                                        const QByteArray &content,
                                                                        QString *error)
{
    struct TKeptParse
    {
        QByteArray Content;
        std::shared_ptr<const TParsedCatalogue> Parsed;
    };
    static std::mutex lock;
    static QHash<QString, TKeptParse> kept;
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto it = kept.constFind(path);
        // The content is compared as well as the path, so a file changed during the run is parsed
        // anew and replaces the old entry.
        if (it != kept.constEnd() && it->Content == content)
            return it->Parsed;
    }
    // The lock is not held while parsing. Two threads may thus parse the same file; the later
    // one's entry stays, and the shared pointers keep both results valid.
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(content, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = QStringLiteral("not a JSON object: ") + parseError.errorString();
        return nullptr;
    }
    auto parsed = std::make_shared<TParsedCatalogue>();
    parsed->Root = doc.object();
    const QJsonObject &root = parsed->Root;
    // Without a subsystem the file's name serves: demo.json becomes the catalogue demo.
    parsed->Catalogue = root.value(QStringLiteral("subsystem")).toString(QFileInfo(path).baseName());
    parsed->Autoload = root.value(QStringLiteral("autoload")).toBool(true);
    const QString &catalogue = parsed->Catalogue;

    // Returns the first problem found, or an empty text. The procedures read before it stay in
    // parsed.
    auto readProcedures = [&]() -> QString {
        QJsonArray plain;
        QString formError;
        if (!ExpandCatalogueProcedures(root.value(QStringLiteral("procedures")).toArray(), &plain, &formError))
            return formError;
        for (const QJsonValue &pv : std::as_const(plain)) {
            const QJsonObject po = pv.toObject();
            TProcedure proc;
            proc.Name = po.value(QStringLiteral("name")).toString();
            proc.Catalogue = catalogue;
            proc.Anonymous = po.value(QStringLiteral("anonymous")).toBool();
            // A procedure without error_texts uses its own name for them.
            proc.ErrorTexts = po.value(QStringLiteral("error_texts")).toString(proc.Name);
            for (const QJsonValue &code : po.value(QStringLiteral("accepted")).toArray())
                proc.Accepted << code.toInt();
            for (const QJsonValue &code : po.value(QStringLiteral("read_by_caller")).toArray())
                proc.ReadByCaller << code.toInt();
            if (proc.Name.isEmpty())
                return QStringLiteral("a procedure without a name");
            const QString lower = proc.Name.toLower();
            // Added before the checks that follow, so that a name already taken by a loaded
            // catalogue is reported ahead of the file's own faults.
            parsed->Order.append({lower, proc.Name});
            if (parsed->Procedures.contains(lower))
                return QStringLiteral("procedure %1 defined twice").arg(proc.Name);
            const QJsonObject params = po.value(QStringLiteral("params")).toObject();
            for (auto it = params.begin(); it != params.end(); ++it) {
                QString problem;
                const TParam param = ParamOf(it.value(), &problem);
                if (!problem.isEmpty())
                    return QStringLiteral("procedure %1, parameter %2: %3").arg(proc.Name, it.key(), problem);
                proc.Params.insert(it.key(), param);
            }
            for (const QJsonValue &sv : po.value(QStringLiteral("steps")).toArray()) {
                const QJsonObject so = sv.toObject();
                TStep step;
                // The first key present decides the kind, in the order exec, check, rows, out; a
                // second one of these in the same step is not looked at.
                if (so.contains(QStringLiteral("exec"))) {
                    step.Kind = TStep::skExec;
                    step.Sql = so.value(QStringLiteral("exec")).toString();
                } else if (so.contains(QStringLiteral("check"))) {
                    step.Kind = TStep::skCheck;
                    step.Sql = so.value(QStringLiteral("check")).toString();
                } else if (so.contains(QStringLiteral("rows"))) {
                    step.Kind = TStep::skRows;
                    step.Sql = so.value(QStringLiteral("rows")).toString();
                } else if (so.contains(QStringLiteral("out"))) {
                    step.Kind = TStep::skOut;
                    step.Sql = so.value(QStringLiteral("out")).toString();
                } else {
                    return QStringLiteral("procedure %1: a step without exec, check, rows or out").arg(proc.Name);
                }
                step.When = so.value(QStringLiteral("when")).toString();
                step.Columns = so.value(QStringLiteral("columns")).toString();
                step.Cells = so.value(QStringLiteral("cells")).toString();
                if (step.Kind != TStep::skRows && !(step.Columns.isEmpty() && step.Cells.isEmpty()))
                    return QStringLiteral("procedure %1: columns and cells belong to a rows step").arg(proc.Name);
                // Columns without cells, or cells without columns, are refused here; Run relies on
                // this and asks just for Columns before it runs both.
                if (step.Columns.isEmpty() != step.Cells.isEmpty())
                    return QStringLiteral("procedure %1: a rows step's columns come with their cells").arg(proc.Name);
                proc.Steps << step;
            }
            // Put in once it has been read completely, so the map never holds half a procedure.
            parsed->Procedures.insert(lower, proc);
        }
        return QString();
    };
    parsed->ProcedureError = readProcedures();

    // Tables go before seed, whatever their order in the file, because the seed rows need the
    // tables.
    for (const char *section : {"tables", "seed"})
        for (const QJsonValue &v : root.value(QLatin1String(section)).toArray())
            parsed->Statements.append({QLatin1String(section), CatalogueSql(v).toString()});
    const QJsonObject appserver = root.value(QStringLiteral("appserver")).toObject();
    const QJsonObject sigs = appserver.value(QStringLiteral("signatures")).toObject();
    for (auto it = sigs.begin(); it != sigs.end(); ++it) {
        QStringList names;
        for (const QJsonValue &v : it.value().toArray())
            names << v.toString();
        parsed->Signatures.insert(it.key().toLower(), names);
    }
    const QJsonObject rights = appserver.value(QStringLiteral("rights")).toObject();
    for (auto it = rights.begin(); it != rights.end(); ++it) {
        const QJsonArray a = it.value().toArray();
        // Reading past the end of a JSON array gives an undefined value and so an empty text: the
        // entry has two texts even when the file gives fewer.
        parsed->RightOf.insert(it.key().toLower(), {a.at(0).toString(), a.at(1).toString()});
    }
    std::lock_guard<std::mutex> guard(lock);
    kept.insert(path, TKeptParse{content, parsed});
    return parsed;
}

// Loads one file under the caller's FLock. The checks come before the first statement, the
// statements run in one transaction and the host's maps change after the commit, so a failure
// leaves neither rows nor procedures behind.
TSpHost::TLoadOutcome TSpHost::LoadCatalogueLocked(const QString &path, QString *error, bool automatic)
{
    Record(QStringLiteral("-- catalogue %1 %2").arg(path, automatic ? QStringLiteral("automatic") : QString()), {});
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return loFailed;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot open ") + path);
    QString parseError;
    const std::shared_ptr<const TParsedCatalogue> parsed = ParseCatalogue(path, file.readAll(), &parseError);
    if (!parsed)
        return fail(parseError);
    const QString &catalogue = parsed->Catalogue;
    // Catalogues loaded on request only (the demo's rows) are left to their caller.
    if (automatic && !parsed->Autoload)
        return loSkipped;
    // The same catalogue again (from its resource or its source file) is already there.
    const auto loadedIt = FCatalogueContent.constFind(catalogue);
    if (loadedIt != FCatalogueContent.constEnd()) {
        // Content decides here and not the path, so the same catalogue may arrive from two places.
        // The same name with other content is an error.
        if (*loadedIt == parsed->Root)
            return loSkipped;
        return fail(QStringLiteral("another catalogue %1 is already loaded").arg(catalogue));
    }
    // Compared with the procedures of the catalogues loaded earlier; doubles within the file were
    // found while parsing. Without this check NoteLoaded would replace the older procedure
    // silently.
    for (const auto &[lower, name] : parsed->Order)
        if (FProcedures.contains(lower))
            return fail(QStringLiteral("procedure %1 defined twice").arg(name));
    if (!parsed->ProcedureError.isEmpty())
        return fail(parsed->ProcedureError);

    // A kept database file runs each statement once in its life; an in-memory database lives as long
    // as this host, which loads each catalogue once.
    const bool keptFile = !FFile.isEmpty();
    const QVariantMap none;
    const QString seen =
        QStringLiteral("SELECT 1 FROM %1 WHERE catalogue = :catalogue AND statement = :statement")
            .arg(QLatin1String(AppliedTable));
    const QString note =
        QStringLiteral("INSERT INTO %1 (catalogue, statement) VALUES (:catalogue, :statement)")
            .arg(QLatin1String(AppliedTable));
    QSqlDatabase db = Db();
    // The statements and the notes about them are stored together. Otherwise a file could hold a
    // table without its note and fail at the next start by creating it again.
    db.transaction();
    // A statement the catalogue writes more than once (an id taken for each of several rows) runs each
    // time, its repeats noted by their count; a file whose first one ran at an earlier start (before
    // repeats were noted) runs none of them now.
    QHash<QString, int> times;
    QSet<QString> ranBefore;
    for (const auto &[section, statement] : parsed->Statements) {
        const int time = ++times[statement];
        // A statement S written three times is noted as S, "S -- 2" and "S -- 3". The suffix goes
        // into the note alone; what runs is the statement as written.
        const QString noted = time == 1 ? statement : statement + QStringLiteral(" -- %1").arg(time);
        const QVariantMap key{{QStringLiteral("catalogue"), catalogue}, {QStringLiteral("statement"), noted}};
        QString sqlError;
        bool ok = true;
        bool skip = false;
        if (keptFile) {
            QList<QVariantList> rows;
            ok = ExecSql(seen, key, &rows, nullptr, &sqlError);
            skip = ok && !rows.isEmpty();
            if (skip && time == 1)
                ranBefore.insert(statement);
            // Take a file that has a note for S but none for its repeat. S is skipped and
            // remembered in ranBefore, and the repeat is noted without running, so the next start
            // finds both. In a new file S runs, is not in ranBefore, and the repeat runs as well.
            if (!skip && ok && time > 1 && ranBefore.contains(statement)) {
                ok = ExecSql(note, key, nullptr, nullptr, &sqlError);
                skip = ok;
            }
        }
        if (skip)
            continue;
        // The note is written after the statement has succeeded. An in-memory database gets none,
        // since nothing will ask for it.
        ok = ok && ExecSql(statement, none, nullptr, nullptr, &sqlError) &&
             (!keptFile || ExecSql(note, key, nullptr, nullptr, &sqlError));
        if (!ok) {
            db.rollback();
            // A kept database made from another version of the catalogue cannot take it.
            const QString where = keptFile ? QStringLiteral(" in ") + FFile : QString();
            return fail(QStringLiteral("%1%2: %3 (%4)").arg(section, where, sqlError, statement));
        }
    }
    if (!db.commit())
        return fail(QStringLiteral("not stored: ") + db.lastError().text());
    // After the commit, so the host never offers procedures whose tables were not stored.
    NoteLoaded(*parsed, path);
    return loLoaded;
}

// Adds a catalogue's contents to the host's maps; the caller holds FLock and has dealt with
// clashes. A signature or right of the same name from an earlier catalogue is replaced.
// FLoadedPaths keeps the order of loading, which WriteBuiltInsFile saves.
void TSpHost::NoteLoaded(const TParsedCatalogue &parsed, const QString &path)
{
    for (auto it = parsed.Procedures.begin(); it != parsed.Procedures.end(); ++it)
        FProcedures.insert(it.key(), it.value());
    for (auto it = parsed.Signatures.begin(); it != parsed.Signatures.end(); ++it)
        FSignatures.insert(it.key(), it.value());
    for (auto it = parsed.RightOf.begin(); it != parsed.RightOf.end(); ++it)
        FRightOf.insert(it.key(), it.value());
    FCatalogues << parsed.Catalogue;
    FCatalogueContent.insert(parsed.Catalogue, parsed.Root);
    FLoadedPaths << path;
}

// Names the cached database by a hash of everything it is built from, so a changed catalogue leads
// to another file and an old one is not picked up. Empty, which means no caching, when the folder
// is not set or a catalogue cannot be read.
QString TSpHost::BuiltInsFile()
{
    const QString folder = qEnvironmentVariable("QUOR_TEST_BINARY_DIR");
    if (folder.isEmpty())
        return QString();
    QCryptographicHash key(QCryptographicHash::Sha256);
    // A file made with another SQLite library is thereby not reused.
    key.addData(QByteArrayView(sqlite3_libversion()));
    const QStringList files =
        QDir(QStringLiteral(":/catalogue")).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        QFile f(QStringLiteral(":/catalogue/") + file);
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        const QByteArray content = f.readAll();
        key.addData(file.toUtf8());
        // The size says where the content ends, so bytes moved from the end of one file to the
        // start of the next change the hash.
        key.addData(QByteArray::number(content.size()));
        key.addData(content);
    }
    // The first 32 of the hash's 64 hex digits are enough for a name.
    return QDir(folder).filePath(QStringLiteral("sphost-builtins/%1.sqlite")
                                     .arg(QString::fromLatin1(key.result().toHex().left(32))));
}

// Fills the host from the cached file. The database holds tables and rows but no procedures, so
// these are parsed from the catalogues again. On false no catalogue has been noted, and the
// constructor goes on to load them the long way.
bool TSpHost::ReadBuiltInsFile()
{
    const QString file = BuiltInsFile();
    if (file.isEmpty())
        return false;
    // The catalogues in the order they were loaded in, beside the database.
    QFile order(file + QStringLiteral(".order"));
    if (!order.open(QIODevice::ReadOnly))
        return false;
    const QStringList paths = QString::fromUtf8(order.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    std::lock_guard<std::recursive_mutex> guard(FLock);
    QList<std::shared_ptr<const TParsedCatalogue>> parsed;
    for (const QString &path : paths) {
        QFile f(path);
        QString error;
        std::shared_ptr<const TParsedCatalogue> one =
            f.open(QIODevice::ReadOnly) ? ParseCatalogue(path, f.readAll(), &error) : nullptr;
        // Anything unreadable turns down the whole file, before the host's database is touched.
        if (!one || !one->ProcedureError.isEmpty())
            return false;
        parsed << one;
    }
    sqlite3 *kept = nullptr;
    sqlite3 *own = SqliteHandleOf(Db());
    // Opened read-only, so that a missing file is an error instead of a new empty database copied
    // over this one.
    const bool copied = own &&
                        sqlite3_open_v2(QFile::encodeName(file).constData(), &kept, SQLITE_OPEN_READONLY, nullptr) ==
                            SQLITE_OK &&
                        CopySqliteDatabase(kept, own);
    sqlite3_close(kept);
    if (!copied)
        return false;
    // Noted after the copy and in the saved order, which gives FLoadedPaths and FCatalogues the
    // order they had in the host that wrote the file.
    for (int i = 0; i < paths.size(); ++i)
        NoteLoaded(*parsed.at(i), paths.at(i));
    return true;
}

// Saves this host's database for later runs. A failure is silent, because the file just saves time
// and the next run can build again.
void TSpHost::WriteBuiltInsFile()
{
    const QString file = BuiltInsFile();
    if (file.isEmpty() || !QDir().mkpath(QFileInfo(file).absolutePath()))
        return;
    std::lock_guard<std::recursive_mutex> guard(FLock);
    // Each written beside under a name of this process's own, then renamed: programs that run at the same
    // time each find a whole file or none.
    const QString own = QStringLiteral(".%1.part").arg(QCoreApplication::applicationPid());
    QFile order(file + QStringLiteral(".order") + own);
    if (!order.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        order.write(FLoadedPaths.join(QLatin1Char('\n')).toUtf8()) < 0 || !order.flush())
        return;
    order.close();
    // QFile::rename does not replace an existing file, so the old one has to go first.
    QFile::remove(file + QStringLiteral(".order"));
    if (!order.rename(file + QStringLiteral(".order")))
        return;
    // The database follows its order file. A reader that comes in between finds the order but no
    // database, fails to open it and builds its own.
    sqlite3 *copy = nullptr;
    sqlite3 *from = SqliteHandleOf(Db());
    // Process numbers come round again, so a part file left by an earlier process may bear this
    // name.
    QFile::remove(file + own);
    const bool written =
        from &&
        sqlite3_open_v2(QFile::encodeName(file + own).constData(), &copy,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK &&
        CopySqliteDatabase(from, copy);
    // Closed before the rename, so that the file is complete and no longer in use when it gets its
    // final name.
    sqlite3_close(copy);
    // On POSIX systems std::rename replaces an existing file in one step, so a reader sees the old
    // file or the new one. If it fails, the part file is removed.
    if (!written || std::rename(QFile::encodeName(file + own).constData(), QFile::encodeName(file).constData()) != 0)
        QFile::remove(file + own);
}

// The list is empty both for an unknown name and for a signature without names;
// HasAppServerSignature tells the two apart.
QStringList TSpHost::AppServerSignature(const QString &name) const
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return FSignatures.value(name.toLower());
}

bool TSpHost::HasAppServerSignature(const QString &name) const
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return FSignatures.contains(name.toLower());
}

// Two texts for a known name and an empty list for an unknown one, so check the size before taking
// an element.
QStringList TSpHost::AppServerRight(const QString &name) const
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return FRightOf.value(name.toLower());
}

// Reads either form of a declaration: "int?" gives type int and optional, and an object with type
// int and default 0 gives type int with a default. The caller passes an empty problem, because the
// type is checked only while it is still empty.
TSpHost::TParam TSpHost::ParamOf(const QJsonValue &declaration, QString *problem)
{
    static const QStringList types{QStringLiteral("string"), QStringLiteral("int"), QStringLiteral("float"),
                                   QStringLiteral("any")};
    TParam param;
    if (declaration.isObject()) {
        const QJsonObject o = declaration.toObject();
        param.Type = o.value(QStringLiteral("type")).toString(QStringLiteral("any"));
        param.Optional = o.value(QStringLiteral("optional")).toBool();
        // Kept beside the value so that a default of null differs from no default at all.
        param.HasDefault = o.contains(QStringLiteral("default"));
        param.Default = o.value(QStringLiteral("default"));
        // A misspelt key is reported rather than ignored, since a lost "optional" would turn up
        // later as a missing parameter.
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (it.key() != QLatin1String("type") && it.key() != QLatin1String("optional") &&
                it.key() != QLatin1String("default"))
                *problem = QStringLiteral("unknown key %1").arg(it.key());
        }
    } else if (declaration.isString()) {
        param.Type = declaration.toString();
        if (param.Type.endsWith(u'?')) {
            param.Optional = true;
            param.Type.chop(1);
        }
    } else {
        *problem = QStringLiteral("a type name or an object with type, optional and default");
    }
    if (problem->isEmpty() && !types.contains(param.Type.toLower()))
        *problem = QStringLiteral("unknown type %1").arg(param.Type);
    return param;
}

// Describes the procedures for inspection, with the steps flattened into pairs of key and SQL
// text.
QList<TSpProcedureInfo> TSpHost::ProcedureInfos() const
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    // Indexed by TStep's kind, so the order here must follow that of the enumeration.
    static const char *const kinds[] = {"exec", "check", "rows", "out"};
    QList<TSpProcedureInfo> infos;
    for (const TProcedure &p : FProcedures) {
        TSpProcedureInfo info;
        info.Name = p.Name;
        info.Catalogue = p.Catalogue;
        info.ErrorTexts = p.ErrorTexts;
        info.Accepted = p.Accepted;
        info.ReadByCaller = p.ReadByCaller;
        for (auto it = p.Params.begin(); it != p.Params.end(); ++it)
            info.ParamTypes.insert(it.key(), it->Type);
        for (const TStep &step : p.Steps) {
            // Placed just before the statement it guards, so a reader of the list can match the
            // two.
            if (!step.When.isEmpty())
                info.Steps.append({QStringLiteral("when"), step.When});
            info.Steps.append({QLatin1String(kinds[step.Kind]), step.Sql});
            if (!step.Columns.isEmpty()) {
                info.Steps.append({QStringLiteral("columns"), step.Columns});
                info.Steps.append({QStringLiteral("cells"), step.Cells});
            }
        }
        infos << info;
    }
    return infos;
}

// Has SQLite compile the statement without running it, which finds syntax errors and unknown
// tables or columns. It goes past ExecSql and so leaves no trace in the history.
bool TSpHost::Prepares(const QString &sql, QString *error)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    QSqlQuery query(Db());
    const bool ok = query.prepare(sql);
    if (!ok && error)
        *error = query.lastError().text();
    return ok;
}

// Finds the column names by really running the statement, with its placeholders bound as NULL. The
// savepoint takes back whatever it wrote. On failure the list is empty.
QStringList TSpHost::ColumnsOf(const QString &sql, QString *error)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    const QVariantMap none;
    QStringList columns;
    ExecSql(QStringLiteral("SAVEPOINT quorcolumns"), none, nullptr, nullptr, nullptr);
    if (!ExecSql(sql, none, nullptr, &columns, error))
        columns.clear();
    // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE then closes it.
    ExecSql(QStringLiteral("ROLLBACK TO quorcolumns"), none, nullptr, nullptr, nullptr);
    ExecSql(QStringLiteral("RELEASE quorcolumns"), none, nullptr, nullptr, nullptr);
    return columns;
}

QList<TSpMalformedCall> TSpHost::MalformedCalls() const
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return FMalformed;
}

// Lets a caller outside Run report a malformed call. It joins the same list and so counts in the
// destructor's check.
void TSpHost::NoteMalformedCall(const TSpMalformedCall &call)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    qWarning("sphost: malformed call of %s: %s %s", qPrintable(call.Procedure), qPrintable(call.Parameter),
             qPrintable(call.Problem));
    FMalformed.append(call);
}

// A test that sends a malformed call on purpose has to clear the list before the host goes, or
// strict mode ends the program.
void TSpHost::ClearMalformedCalls()
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    FMalformed.clear();
}

QStringList TSpHost::LoadErrors() const
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return FLoadErrors;
}

QStringList TSpHost::Catalogues() const
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return FCatalogues;
}

// The names are as written in the catalogue, in the order of their lower-case forms.
QStringList TSpHost::Procedures() const
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    QStringList names;
    for (const TProcedure &p : FProcedures)
        names << p.Name;
    return names;
}

bool TSpHost::HasProcedure(const QString &name) const
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return FProcedures.contains(name.toLower());
}

// An unknown procedure is answered with false, the same as one that is not anonymous.
bool TSpHost::IsAnonymous(const QString &name) const
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    const auto it = FProcedures.constFind(name.toLower());
    return it != FProcedures.constEnd() && it->Anonymous;
}

// Replaces an earlier fault of the same procedure and starts its counters at zero. With Skip 1 and
// Times 2, the first call runs, the second and third get the fault, and the fourth runs again.
void TSpHost::InjectFault(const QString &procedure, const TSpFault &fault)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    FFaults.insert(procedure.toLower(), TFaultState{fault, 0, 0});
}

void TSpHost::ClearFaults()
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    FFaults.clear();
}

// Counts each call that reached Run, refused and faulted ones included. ClearCallLog does not
// reset it.
int TSpHost::CallCount(const QString &procedure) const
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return FCallCounts.value(procedure.toLower());
}

QStringList TSpHost::CallLog() const
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return FCallLog;
}

void TSpHost::ClearCallLog()
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    FCallLog.clear();
    FCallsMade.clear();
}

// The parameters as the client sent them, before defaults are added, and also for calls that were
// refused.
QList<QJsonObject> TSpHost::CallParams(const QString &procedure) const
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    QList<QJsonObject> params;
    for (const TSpCall &call : FCallsMade) {
        if (call.Name.compare(procedure, Qt::CaseInsensitive) == 0)
            params << call.InParams;
    }
    return params;
}

// A failure is logged and gives an empty list, so the caller cannot tell it from a query without
// rows.
QList<QVariantList> TSpHost::Query(const QString &sql, const QVariantMap &params)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    QList<QVariantList> rows;
    QString error;
    if (!ExecSql(sql, params, &rows, nullptr, &error))
        qWarning("sphost: query failed: %s", qPrintable(error));
    return rows;
}

// The statement enters the history, so rows a test stores this way are part of the key in
// LoadCataloguesOnce. A failure is just logged.
void TSpHost::Exec(const QString &sql, const QVariantMap &params)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    QString error;
    if (!ExecSql(sql, params, nullptr, nullptr, &error))
        qWarning("sphost: statement failed: %s", qPrintable(error));
}

// Runs one call: log it, apply an injected fault, check the parameters, run the steps, check the
// outputs. It undoes nothing itself, so it must be called through RunInSavepoint with FLock held.
TSpResult TSpHost::Run(const TSpCall &call, const TSpSession &session)
{
    const QString key = call.Name.toLower();
    // Counted and logged ahead of the checks, so a test also sees calls that were refused.
    ++FCallCounts[key];
    FCallLog << call.Name;
    FCallsMade << call;
    TSpResult result;
    // Every way out of Run passes through here, which settles the outputs and Ok in one place.
    auto finish = [&call](TSpResult &r, const QMap<QString, QJsonValue> &out, const QString &fault) {
        if (!call.OutNames.isEmpty() || !fault.isEmpty()) {
            r.HasOutParams = true;
            // Each output asked for is present in the answer, as null when the call ended before a
            // step produced it.
            for (const QString &name : call.OutNames)
                r.OutParams.insert(name, out.value(name, QJsonValue(QJsonValue::Null)));
            if (!fault.isEmpty())
                r.OutParams.insert(QStringLiteral("FaultMessage"), fault);
        }
        // A code other than 0 is Ok if the caller lists it in OkCodes, and then the changes made
        // before that code are kept. An Ok set by an injected fault stays. A result that is not Ok
        // therefore has a non-zero code.
        if (!r.Ok)
            r.Ok = r.Code == 0 || call.OkCodes.contains(r.Code);
        return r;
    };

    auto faultIt = FFaults.find(key);
    if (faultIt != FFaults.end()) {
        TFaultState &state = *faultIt;
        // Seen grows with every call, whether or not the fault applies. A negative Times means
        // that the fault applies to each call after the skipped ones.
        if (state.Seen++ >= state.Fault.Skip &&
            (state.Fault.Times < 0 || state.Applied < state.Fault.Times)) {
            ++state.Applied;
            result.Code = state.Fault.ResultCode;
            result.Ok = state.Fault.StatusOk;
            // The procedure does not run and its parameters are not checked. As this comes before
            // the lookup, a fault also works for a name that no catalogue defines.
            return finish(result, {}, state.Fault.FaultMessage);
        }
    }

    result.Ok = false;
    const auto procIt = FProcedures.constFind(key);
    if (procIt == FProcedures.constEnd()) {
        result.Code = SpCodeUnknownProcedure;
        result.Error = QStringLiteral("Unknown stored procedure %1").arg(call.Name);
        return finish(result, {}, result.Error);
    }
    const TProcedure &proc = *procIt;
    // Records the call for the destructor's check and ends it with an error that the client gets
    // as FaultMessage too.
    auto malformed = [&](const QString &param, const QString &problem) {
        FMalformed.append(TSpMalformedCall{call.Name, param, problem});
        qWarning("sphost: malformed call of %s: %s %s", qPrintable(call.Name), qPrintable(param),
                 qPrintable(problem));
        result.Code = SpCodeBadParameter;
        result.Error = QStringLiteral("%1: parameter %2 %3").arg(call.Name, param, problem);
        return finish(result, {}, result.Error);
    };
    QVariantMap params;
    for (auto it = call.InParams.begin(); it != call.InParams.end(); ++it) {
        // Parameter names must match in case, unlike the procedure's name.
        const auto declared = proc.Params.constFind(it.key());
        if (declared == proc.Params.constEnd())
            return malformed(it.key(), QStringLiteral("is not a parameter of the procedure"));
        const QString problem = TypeProblem(declared->Type, it.value());
        if (!problem.isEmpty())
            return malformed(it.key(), problem);
        params.insert(it.key(), JsonToSql(it.value()));
    }
    // Fills in what the call left out: the default first, else null for an optional parameter. One
    // sent as null counts as given and does not get the default.
    for (auto it = proc.Params.begin(); it != proc.Params.end(); ++it) {
        if (call.InParams.contains(it.key()))
            continue;
        if (it->HasDefault)
            params.insert(it.key(), JsonToSql(it->Default));
        else if (it->Optional)
            params.insert(it.key(), QVariant());
        else
            return malformed(it.key(), QStringLiteral("is missing"));
    }
    // Added after the call's own parameters, so one declared under the same name cannot replace
    // the session's value.
    params.insert(QStringLiteral("session_user"), session.UserName);
    params.insert(QStringLiteral("session_company"), session.Company);
    // Read once per call, so its steps agree on the time. The text runs from year to second and
    // therefore sorts in order of time.
    const QDateTime now = FClock ? FClock() : QDateTime::currentDateTime();
    params.insert(QStringLiteral("now"), now.toString(QStringLiteral("yyyyMMdd HH:mm:ss")));

    QMap<QString, QJsonValue> out;
    QString fault;
    for (const TStep &step : proc.Steps) {
        QList<QVariantList> rows;
        QStringList columns;
        QString error;
        // The step runs when the first cell of the first row is a number other than 0. No row,
        // NULL or 0 skips the step, not the rest of the procedure.
        if (!step.When.isEmpty()) {
            if (!ExecSql(step.When, params, &rows, &columns, &error)) {
                result.Code = SpCodeStatementFailed;
                result.Error = error;
                return finish(result, out, error);
            }
            if (rows.isEmpty() || rows.first().isEmpty() || rows.first().first().toInt() == 0)
                continue;
            // ExecSql appends to the list, so without this the condition's row would come first in
            // the step's own result.
            rows.clear();
            columns.clear();
        }
        if (!ExecSql(step.Sql, params, &rows, &columns, &error)) {
            result.Code = SpCodeStatementFailed;
            result.Error = error;
            return finish(result, out, error);
        }
        switch (step.Kind) {
        case TStep::skExec:
            break;
        case TStep::skCheck:
            // No row, NULL or 0 lets the procedure go on. A row with 5 and a text ends it with
            // code 5 and the text as FaultMessage, and the earlier steps are undone unless OkCodes
            // holds 5.
            if (!rows.isEmpty() && !rows.first().isEmpty() && rows.first().first().toInt() != 0) {
                result.Code = rows.first().first().toInt();
                if (rows.first().size() > 1)
                    fault = rows.first().at(1).toString();
                return finish(result, out, fault);
            }
            break;
        case TStep::skRows: {
            // A later rows step replaces the data of an earlier one, so the client gets the last
            // result set.
            result.HasData = true;
            result.Columns = QJsonArray();
            result.Rows = QJsonArray();
            for (const QString &c : columns)
                result.Columns.append(c);
            // Further columns named by data (one per key of a campaign, say), spread from their cells.
            QStringList further;
            // Say the rows are (1, A) and (2, B), the further columns K1 and K2, and the one cell
            // (1, K2, 9). The result is then (1, A, null, 9) and (2, B, null, null). Keys are
            // compared as text, so an integer 1 and the text 1 name the same row.
            QHash<QString, QHash<QString, QVariant>> cells; // row, column, value
            if (!step.Columns.isEmpty()) {
                QList<QVariantList> named;
                QList<QVariantList> triples;
                if (!ExecSql(step.Columns, params, &named, nullptr, &error) ||
                    !ExecSql(step.Cells, params, &triples, nullptr, &error)) {
                    result.Code = SpCodeStatementFailed;
                    result.Error = error;
                    return finish(result, out, error);
                }
                for (const QVariantList &n : std::as_const(named)) {
                    const QString name = n.value(0).toString();
                    // Left out are empty names, repeats and names the statement itself already
                    // gives, so a column does not appear twice.
                    if (!name.isEmpty() && !columns.contains(name) && !further.contains(name))
                        further << name;
                }
                for (const QVariantList &t : std::as_const(triples))
                    cells[t.value(0).toString()].insert(t.value(1).toString(), t.value(2));
            }
            for (const QString &c : std::as_const(further))
                result.Columns.append(c);
            for (const QVariantList &row : rows) {
                QJsonArray r;
                for (const QVariant &v : row)
                    r.append(SqlToJson(v));
                if (!further.isEmpty()) {
                    // Cells belong to a row by its first column, so the step's statement must
                    // select the row's key first.
                    const auto rowCells = cells.constFind(row.value(0).toString());
                    for (const QString &c : std::as_const(further))
                        r.append(rowCells == cells.constEnd() ? QJsonValue(QJsonValue::Null)
                                                              : SqlToJson(rowCells->value(c)));
                }
                result.Rows.append(r);
            }
            break;
        }
        case TStep::skOut:
            // Without a row the step still gives its columns, as nulls.
            for (int i = 0; i < columns.size(); ++i) {
                // Just the first row counts. Several out steps add up, and a later one replaces a
                // value of the same name.
                const QVariant value = rows.isEmpty() ? QVariant() : rows.first().value(i);
                // Kept apart from the other outputs, because finish sends it even when the call
                // did not ask for it, provided it is not empty.
                if (columns[i] == QLatin1String("FaultMessage"))
                    fault = value.toString();
                else
                    out.insert(columns[i], SqlToJson(value));
            }
            break;
        }
    }
    // An output the call asks for must be one the procedure gives.
    for (const QString &name : call.OutNames) {
        // Asked after the last step, so an output whose step was skipped by its condition counts
        // as not produced. FaultMessage may always be asked for.
        if (name != QLatin1String("FaultMessage") && !out.contains(name)) {
            FMalformed.append(
                TSpMalformedCall{call.Name, name, QStringLiteral("is not an output of the procedure")});
            qWarning("sphost: malformed call of %s: output %s not produced", qPrintable(call.Name),
                     qPrintable(name));
            result.Code = SpCodeBadParameter;
            result.Error = QStringLiteral("%1: output parameter %2 is not an output of the procedure")
                               .arg(call.Name, name);
            return finish(result, out, result.Error);
        }
    }
    result.Code = 0;
    return finish(result, out, fault);
}

// Gives a call its own savepoint. The depth goes into the name: 0 for a single call and 1 for one
// in a batch, which may lie inside the batch's savepoint.
TSpResult TSpHost::RunInSavepoint(const TSpCall &call, const TSpSession &session, int depth)
{
    const QString name = QStringLiteral("quorcall%1").arg(depth);
    const QVariantMap none;
    ExecSql(QStringLiteral("SAVEPOINT ") + name, none, nullptr, nullptr, nullptr);
    TSpResult result = Run(call, session);
    // ROLLBACK TO leaves the savepoint in place, so the RELEASE below is needed on both ways. When
    // no other savepoint or transaction is open, that release also commits the call.
    if (!result.Ok)
        ExecSql(QStringLiteral("ROLLBACK TO ") + name, none, nullptr, nullptr, nullptr);
    ExecSql(QStringLiteral("RELEASE ") + name, none, nullptr, nullptr, nullptr);
    return result;
}

// The lock is held for the whole call, so calls from several threads run one after another and do
// not mix their savepoints.
TSpResult TSpHost::Call(const TSpCall &call, const TSpSession &session)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return RunInSavepoint(call, session, 0);
}

// bmTransaction keeps all the calls' changes or none, and bmBundle runs every call whatever the
// others gave. Any other mode stops at the first failure and keeps the calls before it.
TSpBatchResult TSpHost::CallBatch(const QList<TSpCall> &calls, TBatchMode mode, const TSpSession &session)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    TSpBatchResult batch;
    const QVariantMap none;
    if (mode == bmTransaction)
        ExecSql(QStringLiteral("SAVEPOINT quorbatch"), none, nullptr, nullptr, nullptr);
    for (qsizetype i = 0; i < calls.size(); ++i) {
        TSpResult r = RunInSavepoint(calls[i], session, 1);
        // If the second of three calls fails, Results holds two entries, ErrorIndex is 1 and the
        // third call does not run. In a bundle none of these fields is set, so the caller has to
        // look at each result.
        if (mode != bmBundle && !r.Ok) {
            batch.Code = r.Code;
            batch.ErrorIndex = int(i);
            batch.FailedProcedure = calls[i].Name;
            batch.Results.append(r);
            break;
        }
        batch.Results.append(r);
    }
    if (mode == bmTransaction) {
        // Code tells whether a call failed, which works because finish makes a result with code 0
        // Ok. The calls before the failure were released into this savepoint and are undone with
        // it.
        if (batch.Code != 0)
            ExecSql(QStringLiteral("ROLLBACK TO quorbatch"), none, nullptr, nullptr, nullptr);
        ExecSql(QStringLiteral("RELEASE quorbatch"), none, nullptr, nullptr, nullptr);
    }
    return batch;
}
