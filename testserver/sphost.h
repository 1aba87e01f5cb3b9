// The stored-procedure host of the test server: the procedures the client
// programs call on the REST gateway (and, later, through the application
// server), each a named, parameterised statement or a few over one SQLite
// database. Every subsystem brings a catalogue file of its own with its
// tables, seed rows and procedures (see catalogue/base.json for the format);
// values are always bound by parameter name, never spliced into SQL text.
//
// The host may be used from several threads: each thread gets its own
// connection to the same database, and calls are serialised. The database is
// in memory (gone with the host) unless a database file is named: then it is
// kept there, and a catalogue's tables and seed rows go into the file once,
// so that the rows written by the calls survive the next start.
//
// Adding a subsystem's catalogue: write testserver/catalogue/<name>.json. The
// build puts every file of that folder under :/catalogue and every host loads
// them all at its start (base.json first, then by name; one that needs the
// tables of a later one is tried again after it), except those marked
// "autoload": false, which their caller loads with LoadCatalogue. See
// docs/testserver.md.
//
// Besides SQLite's own, every connection has two SQL functions of the host:
// constraint_match(constraint, fields_json) (constraintmatch.h) and
// escaped_list_json(list [, separator]) (escapedlist.h), which splits an
// escaped "~" list as the client sends it (the character after a backslash
// taken as it is) into a JSON array for json_each:
//   SELECT key, value FROM json_each(escaped_list_json(:param_list))
#pragma once

#include "base/batchcall.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>

class QThread;

// Result codes the host itself gives.
constexpr int SpCodeUnknownProcedure = -404;
constexpr int SpCodeBadParameter = -400;
constexpr int SpCodeStatementFailed = -500;

// One call as the client asked it.
struct TSpCall
{
    QString Name;
    QJsonObject InParams;
    QStringList OutNames; // the output parameters asked for, in order
    QList<int> OkCodes;   // codes that count as success besides 0
};

// What a call gave.
struct TSpResult
{
    int Code = 0;
    bool Ok = true; // 0 or an ok code (or a fault that forces status ok)
    bool HasOutParams = false;
    QJsonObject OutParams; // the names asked for (null where not produced) and FaultMessage when set
    bool HasData = false;
    QJsonArray Columns;
    QJsonArray Rows;
    QString Error; // the host's own text for its codes
};

// The outcome of a batch: each executed call's result in order; for "v1/batch" and "v2/transaction"
// the batch code, the index of the failed call and its name.
struct TSpBatchResult
{
    QList<TSpResult> Results;
    int Code = 0;
    int ErrorIndex = -1;
    QString FailedProcedure;
};

// A call the host refused because it did not fit the procedure: a required input left out, an
// undeclared input, an input of the wrong JSON type, or an output the procedure does not give.
struct TSpMalformedCall
{
    QString Procedure;
    QString Parameter;
    QString Problem;
};

// A procedure as its catalogue defines it (for tools that check catalogues).
struct TSpProcedureInfo
{
    QString Name;
    QString Catalogue;
    QString ErrorTexts;                   // the operation whose error texts the client shows
    QList<int> Accepted;                  // codes every caller accepts as success (never shown)
    QList<int> ReadByCaller;              // codes the caller reads by number and answers itself
    QMap<QString, QString> ParamTypes;    // declared inputs and their types
    QList<QPair<QString, QString>> Steps; // kind ("exec", "check", "rows", "out", "when") and statement
};

// Who calls (the gateway knows it from the request).
struct TSpSession
{
    QString UserName;
    QString Company;
};

// A chosen procedure answers with a chosen result instead of running.
struct TSpFault
{
    int ResultCode = 0;    // given as is (bundle codes may carry 100000 and above)
    bool StatusOk = false; // the bundle element says "ok" whatever the code
    QString FaultMessage;  // sent as the output parameter FaultMessage
    int Skip = 0;          // calls of the procedure that pass before the fault applies
    int Times = -1;        // how many calls it applies to; -1 always
};

class TSpHost
{
public:
    // Creates the database (in memory, or the SQLite file DatabaseFile, opened as it is when it
    // exists) and loads every catalogue under :/catalogue (base.json first, then by name).
    // BuiltInCatalogues false: none at all, for tools that load the catalogues they check.
    explicit TSpHost(const QString &DatabaseFile = QString(), bool BuiltInCatalogues = true);
    ~TSpHost();
    TSpHost(const TSpHost &) = delete;
    TSpHost &operator=(const TSpHost &) = delete;

    // The database file; empty for the in-memory database.
    QString DatabaseFile() const { return FFile; }

    // Loads one more catalogue (a file or resource path); false with the reason on failure. Each
    // statement of its tables and seed runs once in the life of the database: statements a kept
    // database has seen before are skipped, new ones are run.
    bool LoadCatalogue(const QString &path, QString *error = nullptr);
    // Loading a catalogue that is loaded already (the same subsystem with the same content, from its
    // resource or its source file) does nothing and succeeds.
    // Loads the catalogues under :/catalogue that are not loaded yet (but those marked "autoload":
    // false); the number loaded.
    int LoadNewCatalogues();
    // Loads these catalogues in order, trying those that fail again after the others as long as one
    // more loads; the number loaded. The reasons of those that could not be loaded go to LoadErrors.
    // Those marked "autoload": false are left out unless OnRequestToo.
    int LoadCatalogues(const QStringList &paths, bool OnRequestToo = false);
    // LoadCatalogue of each of these in turn, up to the first that fails (false with its reason): the
    // demo's rows. An in-memory database that ran the same statements since its built-in catalogues as
    // one that loaded them before in the process, in the same minute, gets a copy of the tables and
    // rows that load left instead.
    bool LoadCataloguesOnce(const QStringList &paths, QString *error = nullptr);
    QStringList Catalogues() const;
    // Why catalogues could not be loaded, one text each, in the order they failed.
    QStringList LoadErrors() const;
    QStringList Procedures() const;
    bool HasProcedure(const QString &name) const;
    // A procedure that may be called without the session's Authorization.
    bool IsAnonymous(const QString &name) const;
    // The application server's view of a procedure (the "appserver" section of its catalogue): its
    // positional arguments ("name" input, "&name" output, "=name" both), and the access function and
    // right it needs (empty when none).
    QStringList AppServerSignature(const QString &name) const;
    // Whether a catalogue gives the method or provider a signature at all (one without arguments
    // has an empty one).
    bool HasAppServerSignature(const QString &name) const;
    QStringList AppServerRight(const QString &name) const;

    TSpResult Call(const TSpCall &call, const TSpSession &session);
    TSpBatchResult CallBatch(const QList<TSpCall> &calls, TBatchMode mode, const TSpSession &session);

    void InjectFault(const QString &procedure, const TSpFault &fault);
    void ClearFaults();
    // Calls of a procedure so far (also those answered by a fault).
    int CallCount(const QString &procedure) const;
    // The names of the calls so far, in the order they came (as the caller spelt them); ClearCallLog
    // forgets them.
    QStringList CallLog() const;
    // The input parameters of each call of a procedure (its name in any case) since the last
    // ClearCallLog, in the order they came, as the caller sent them.
    QList<QJsonObject> CallParams(const QString &procedure) const;
    void ClearCallLog();
    // The calls refused so far for not fitting their procedure, in order (answered with
    // SpCodeBadParameter and a FaultMessage naming the parameter).
    QList<TSpMalformedCall> MalformedCalls() const;
    void ClearMalformedCalls();
    // Notes a call that a front end refused for not fitting (a wrong active_user).
    void NoteMalformedCall(const TSpMalformedCall &call);

    // The procedures as their catalogues define them, by name.
    QList<TSpProcedureInfo> ProcedureInfos() const;
    // Whether a statement prepares on the database (tables and columns exist); the reason when not.
    bool Prepares(const QString &sql, QString *error);
    // The columns a query gives, run with every parameter null and undone after.
    QStringList ColumnsOf(const QString &sql, QString *error);

    // Direct access for tests and tools, with named parameters (":name" -> value).
    QList<QVariantList> Query(const QString &sql, const QVariantMap &params = {});
    void Exec(const QString &sql, const QVariantMap &params = {});

    // The clock behind the :now parameter ("yyyymmdd hh:nn:ss").
    void SetClock(std::function<QDateTime()> clock);

private:
    struct TStep
    {
        enum TKind { skExec, skCheck, skRows, skOut } Kind = skExec;
        QString Sql;
        QString When; // run only when this statement's first value is not 0 (empty: always)
        // A rows step's further columns: the names Columns gives (first column, in order; a name the
        // rows have already is skipped), filled from the (row, column, value) triples of Cells, the row
        // matched by the text of the result's first column; a cell not given is null.
        QString Columns;
        QString Cells;
    };
    struct TParam
    {
        QString Type; // "string" | "INT" | "float" | "any"
        bool Optional = false;
        bool HasDefault = false;
        QJsonValue Default;
    };
    struct TProcedure
    {
        QString Name;
        QString Catalogue;
        QMap<QString, TParam> Params;
        bool Anonymous = false;
        QString ErrorTexts; // the operation whose error texts the client shows for its codes
        QList<int> Accepted; // codes every caller accepts as success: no text is shown for them
        QList<int> ReadByCaller; // codes the caller reads by number and answers with its own reaction
        QList<TStep> Steps;
    };
    struct TFaultState
    {
        TSpFault Fault;
        int Seen = 0;
        int Applied = 0;
    };

    enum TLoadOutcome { loLoaded, loSkipped, loFailed };

    static TParam ParamOf(const QJsonValue &declaration, QString *problem);
    // What loading the built-in catalogues leaves behind, kept once per process for the in-memory
    // databases that follow: their tables and rows are copied instead of built anew.
    struct TBuiltIns;
    static TBuiltIns &BuiltIns();
    // What the catalogues loaded so far left in the host besides its database.
    struct TLoadedState;
    TLoadedState LoadedState() const;
    void TakeLoadedState(const TLoadedState &state);
    struct TParsedCatalogue;
    static std::shared_ptr<const TParsedCatalogue> ParseCatalogue(const QString &path, const QByteArray &content,
                                                                  QString *error);
    bool CopyBuiltIns();
    void KeepBuiltIns();
    // The built-in catalogues' database kept as a file of the build's, for the test programs that follow
    // (in the folder QUOR_TEST_BINARY_DIR names; none without it): the first program that builds it writes
    // it, the later ones copy it and read only the catalogues' procedures. Named by what every built-in
    // catalogue holds, so a changed catalogue is built anew.
    static QString BuiltInsFile();
    bool ReadBuiltInsFile();
    void WriteBuiltInsFile();
    // What a loaded catalogue brings besides its tables and rows: its procedures, signatures and rights.
    void NoteLoaded(const TParsedCatalogue &parsed, const QString &path);
    QSqlDatabase Db();
    // What LoadCataloguesOnce keeps for the databases that follow, by what ran before it.
    struct TKeptLoad;
    static std::mutex &KeptLoadsLock();
    static QHash<QString, std::shared_ptr<const TKeptLoad>> &KeptLoads();
    // Notes a statement, or a catalogue's load, in the history of the database while it is known.
    void Record(const QString &sql, const QVariantMap &params);
    TLoadOutcome LoadCatalogueLocked(const QString &path, QString *error, bool automatic);
    TSpResult Run(const TSpCall &call, const TSpSession &session);
    TSpResult RunInSavepoint(const TSpCall &call, const TSpSession &session, int depth);
    bool ExecSql(const QString &sql, const QVariantMap &params, QList<QVariantList> *rows,
                 QStringList *columns, QString *error);

    mutable std::recursive_mutex FLock;
    int FId;
    QString FFile;
    QString FUri;
    QSqlDatabase FAnchor;
    QHash<QThread *, QSqlDatabase> FConnections;
    QMap<QString, TProcedure> FProcedures; // by lower-case name
    QStringList FCatalogues;
    QStringList FLoadedPaths;
    QStringList FLoadErrors;
    QMap<QString, QJsonObject> FCatalogueContent; // by subsystem
    QMap<QString, QStringList> FSignatures;       // by lower-case name
    QMap<QString, QStringList> FRightOf;          // by lower-case name: class, right
    QMap<QString, TFaultState> FFaults;           // by lower-case name
    QMap<QString, int> FCallCounts;
    QStringList FCallLog;
    QList<TSpCall> FCallsMade; // beside FCallLog, with their parameters
    QList<TSpMalformedCall> FMalformed;
    std::function<QDateTime()> FClock;
    // What the in-memory database ran since its built-in catalogues, in order, while it stays short; not
    // known (and FHistoryKnown false) for a database file, while the built-ins load and once it grew long.
    QString FHistory;
    bool FHistoryKnown = false;
};
