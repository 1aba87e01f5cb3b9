/*
 * Stores connection, endpoint, last-session and logging settings in the registry, and brings the
 * user's copy up to date from the machine-wide one when a store is created. The methods share one
 * registry object, FReg: they lock FCS, set root and access afresh for each open, and a TKeyCloser
 * closes the key at scope end. They call each other while holding FCS, so it must be recursive,
 * and a nested call may leave FReg closed, so callers open their own key after it. TRootsSaver
 * splits read root from write root, turning a getter and its setter into a copy.
 */
#include "rqregistry.h"

#include "base/datetime.h"
#include "base/logger.h"

#include <QMutex>
#include <QRegularExpression>
#include <QStandardPaths>

#include <mutex>
#include <optional>
#include <vector>

namespace {

// Names this store as the module in its exceptions and in the log.
const QString StoreModule = QStringLiteral("TRQRegistry");
// The tail of the default log folder under APPDATA.
const QString DefaultLogTail = QStringLiteral("/Quor");

// Function-local statics are built on first use, so a call made during static initialisation still
// finds the mutex and the clock ready.
QMutex &ClockMutex()
{
    static QMutex mutex;
    return mutex;
}

std::function<QDateTime()> &ClockFunction()
{
    static std::function<QDateTime()> clock;
    return clock;
}

QDateTime StoreNow()
{
    // The clock is copied under the mutex and called after its release, so a clock that itself
    // calls SetClock does not block on the non-recursive QMutex. With no clock set, the system
    // time is used.
    std::function<QDateTime()> clock;
    {
        QMutexLocker lock(&ClockMutex());
        clock = ClockFunction();
    }
    return clock ? clock() : QDateTime::currentDateTime();
}

// An empty list is valid, so the open helpers can open the base key itself by passing no names.
bool NamesValid(const QStringList &names)
{
    for (const QString &n : names)
        if (!IsValidKeyName(n))
            return false;
    return true;
}

// base followed by the names, each one key name component.
QString KeyPath(const QString &base, const QStringList &names)
{
    // base may or may not end in a backslash: "A\" and "A" with the names B and C both give
    // "A\B\C". An empty base gets no leading separator. The names are joined unchecked; the
    // methods that open or delete by a caller's name test it first.
    QString path = base;
    for (const QString &n : names) {
        if (!path.isEmpty() && !path.endsWith(QLatin1Char('\\')))
            path += QLatin1Char('\\');
        path += n;
    }
    return path;
}

// Each program has its own last-session key, so the user of one program does not show up in
// another.
QStringList LastSessionNames(const QString &program)
{
    return {program, QStringLiteral("GUI"), QStringLiteral("LastSession")};
}

// "%VAR%tail": the raw text begins with a percent sign and holds a second one.
bool IsVariableForm(const QString &raw)
{
    // The search starts at index 1 so that the opening percent sign cannot match itself: "%A"
    // gives -1 and is refused, "%A%/x" gives 2 and passes. "%%" passes too, with an empty variable
    // name.
    return raw.startsWith(QLatin1Char('%')) && raw.indexOf(QLatin1Char('%'), 1) > 0;
}

// The end time of sensitive logging: "yyyy-mm-dd", optionally followed by "hh:nn" or "hh:nn:ss".
std::optional<QDateTime> ParseSensitiveEndTime(const QString &text)
{
    // Each part but the year may have one or two digits, and blanks around the text are ignored.
    // Hours need minutes with them: "9:05" is a time, while "9" alone makes the whole text fail.
    static const QRegularExpression form(QStringLiteral(
        "^\\s*(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:\\s+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // A date alone means midnight at the start of that day. When the seconds are left out,
    // captured(6) is empty and toInt gives 0, so "9:05" becomes 09:05:00.
    const QTime time = m.captured(4).isEmpty()
                           ? QTime(0, 0)
                           : QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // The pattern lets through numbers that form no date or time, such as month 2 with day 30, or
    // hour 25; they are refused here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // This is local time, as is QDateTime::currentDateTime, so LogSensitive can compare the two.
    return QDateTime(date, time);
}

// Turns a stored stamp into a value that can be compared. Blank text, text that does not convert
// and a std::exception from the conversion all count as no stamp. A result strictly between -1 and
// 0 is refused as well: -0.5 fails while 0.25 passes.
bool StampConverts(const QString &text, TDateTime &value)
{
    if (text.trimmed().isEmpty())
        return false;
    try {
        return TryDBStrToDateTime(text, value) && !(value > -1.0 && value < 0.0);
    } catch (const std::exception &) {
        return false;
    }
}

// Closes the registry key when the scope ends, by return or by exception. It is declared after the
// QMutexLocker so that it is destroyed first and the key closes while FCS is still held. It also
// runs when the open failed.
class TKeyCloser
{
public:
    explicit TKeyCloser(TRegistry &reg) : FReg(reg) {}
    ~TKeyCloser() { FReg.CloseKey(); }

private:
    TRegistry &FReg;
};

} // namespace

// Sets both roots for the copies from the machine-wide settings and restores them, also when an
// exception passes.
class TRQRegistry::TRootsSaver
{
public:
    // Needs FCS held for as long as it lives: the roots are members that other methods read under
    // that lock, and a call from another thread in between would use the wrong hive.
    TRootsSaver(TRQRegistry &store, TRootKey read, TRootKey write)
        : FStore(store), FRead(store.FRootKeyRead), FWrite(store.FRootKeyWrite)
    {
        store.FRootKeyRead = read;
        store.FRootKeyWrite = write;
    }
    ~TRootsSaver()
    {
        FStore.FRootKeyRead = FRead;
        FStore.FRootKeyWrite = FWrite;
    }

private:
    TRQRegistry &FStore;
    TRootKey FRead;
    TRootKey FWrite;
};

EOpenKeyFailure::EOpenKeyFailure(const QString &procName, const QString &msg)
    : ERQException(StoreModule, procName, msg)
{
}

TRQRegistry::TRQRegistry()
{
    static std::once_flag migrated;
    // call_once runs the migration for the first store of the process, and other threads creating
    // a store meanwhile wait for it. It has to precede SynchroniseAtCreation, which reads the keys
    // that the migration may fill in.
    std::call_once(migrated, [] { MigrateFormerProductKeys(); });
    SynchroniseAtCreation();
}

TRQRegistry::~TRQRegistry() = default;

// The clock is shared by all stores in the process. An empty function brings back the system time.
void TRQRegistry::SetClock(std::function<QDateTime()> clock)
{
    QMutexLocker lock(&ClockMutex());
    ClockFunction() = std::move(clock);
}

// ---- Common frame ---------------------------------------------------------------------------------

bool TRQRegistry::OpenRead(const QString &base, const QStringList &names)
{
    // Root and access are set at every open because FReg is shared: the previous call may have
    // left the write root and KEY_WRITE behind. A false result covers both an invalid name and a
    // key that does not open.
    FReg.SetRootKey(FRootKeyRead);
    FReg.SetAccess(KEY_READ);
    return NamesValid(names) && FReg.OpenKey(KeyPath(base, names), false);
}

// create decides whether a missing key is made or reported as false. WriteConnString and
// WriteConnBool go through OpenWriteOrFail, which passes false, so they cannot bring a connection
// into being.
bool TRQRegistry::OpenWrite(const QString &base, const QStringList &names, bool create)
{
    FReg.SetRootKey(FRootKeyWrite);
    FReg.SetAccess(KEY_WRITE);
    return NamesValid(names) && FReg.OpenKey(KeyPath(base, names), create);
}

// Turns a failed open into an exception carrying the caller's name and the full path, for methods
// where a missing connection is an error and not an empty setting.
void TRQRegistry::OpenReadOrFail(const QString &procName, const QString &base, const QStringList &names)
{
    if (!OpenRead(base, names))
        throw EOpenKeyFailure(procName, QStringLiteral("Error opening key: %1").arg(KeyPath(base, names)));
}

void TRQRegistry::OpenWriteOrFail(const QString &procName, const QString &base, const QStringList &names)
{
    if (!OpenWrite(base, names, false))
        throw EOpenKeyFailure(procName, QStringLiteral("Error opening key: %1").arg(KeyPath(base, names)));
}

// Reports a refused write and then returns normally, so a sync goes on with the next value and the
// caller does not learn of the failure. Only ERegistryException is caught; other exceptions pass
// through.
void TRQRegistry::CheckedWriteString(const QString &name, const QString &value)
{
    try {
        FReg.WriteString(name, value);
    } catch (const ERegistryException &e) {
        // The four pieces go into one arg call, which fills the markers in a single pass, so a
        // "%1" inside the name or the value stays as it is.
        ReportRegistryProblem(TRegistryReportKind::WriteFailure,
                              QStringLiteral("%1:%2. (%3=\"%4\")")
                                  .arg(QStringLiteral("ERegistryException"), e.Message(), name, value));
    }
}

void TRQRegistry::CheckedWriteInteger(const QString &name, qint32 value)
{
    try {
        FReg.WriteInteger(name, value);
    } catch (const ERegistryException &e) {
        ReportRegistryProblem(
            TRegistryReportKind::WriteFailure,
            QStringLiteral("%1:%2. (%3=%4)")
                .arg(QStringLiteral("ERegistryException"), e.Message(), name, QString::number(value)));
    }
}

void TRQRegistry::CheckedWriteBool(const QString &name, bool value)
{
    try {
        FReg.WriteBool(name, value);
    } catch (const ERegistryException &e) {
        ReportRegistryProblem(TRegistryReportKind::WriteFailure,
                              QStringLiteral("%1:%2. (%3=%4)")
                                  .arg(QStringLiteral("ERegistryException"), e.Message(), name,
                                       value ? QStringLiteral("True") : QStringLiteral("False")));
    }
}

// ---- Connections and endpoints --------------------------------------------------------------------

QStringList TRQRegistry::ConnectionNames()
{
    QMutexLocker lock(&FCS);
    TKeyCloser closer(FReg);
    if (!OpenRead(RQRegKeyConnections))
        return {};
    return FReg.GetKeyNames();
}

// Returns the stored default only while a connection of that name exists, so a removed one is not
// handed out. The comparison ignores case and the stored spelling is returned: "Main" matches the
// key "main" and comes back as "Main".
QString TRQRegistry::DefaultConnection()
{
    QMutexLocker lock(&FCS);
    QString name;
    {
        // This inner scope closes the key before ConnectionNames opens one on the same FReg.
        TKeyCloser closer(FReg);
        if (!OpenRead(RQRegKeyConnections))
            return {};
        name = FReg.ReadString(RQRegValDefaultConnection);
    }
    if (name.isEmpty())
        return {};
    const QStringList names = ConnectionNames();
    for (const QString &n : names)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return name;
    return {};
}

void TRQRegistry::SetDefaultConnection(const QString &name)
{
    QMutexLocker lock(&FCS);
    TKeyCloser closer(FReg);
    // The key is created if missing, so a default can be stored before there are connections. The
    // name is not checked against the existing ones here; DefaultConnection does that on reading.
    if (!OpenWrite(RQRegKeyConnections, {}, true))
        throw EOpenKeyFailure(QStringLiteral("SetDefaultConnection"),
                              QStringLiteral("Error opening key: %1").arg(RQRegKeyConnections));
    CheckedWriteString(RQRegValDefaultConnection, name);
}

bool TRQRegistry::ConnectionExists(const QString &name)
{
    if (name.isEmpty())
        return false;
    QMutexLocker lock(&FCS);
    FReg.SetRootKey(FRootKeyRead);
    // KeyExists takes the full path, so no key is opened and no closer is needed.
    return IsValidKeyName(name) && FReg.KeyExists(KeyPath(RQRegKeyConnections, {name}));
}

void TRQRegistry::AddConnection(const QString &name)
{
    QMutexLocker lock(&FCS);
    TKeyCloser closer(FReg);
    if (!OpenWrite(RQRegKeyConnections, {name}, true))
        throw EOpenKeyFailure(
            QStringLiteral("AddConnection"),
            QStringLiteral("Error creating key: %1").arg(KeyPath(RQRegKeyConnections, {name})));
}

void TRQRegistry::RemoveConnection(const QString &name)
{
    QMutexLocker lock(&FCS);
    FReg.SetRootKey(FRootKeyWrite);
    const QString path = KeyPath(RQRegKeyConnections, {name});
    // The name is tested first, so an invalid one throws without reaching DeleteKey. The path is
    // built before the test because the message needs it.
    if (!IsValidKeyName(name) || !FReg.DeleteKey(path))
        throw EOpenKeyFailure(QStringLiteral("RemoveConnection"),
                              QStringLiteral("Error deleting key: %1").arg(path));
}

void TRQRegistry::ClearConnections()
{
    QMutexLocker lock(&FCS);
    // The list is taken beforehand, since the loop deletes the very keys it names. The names come
    // from the read root and the deletes go to the write root, so both must be the same hive when
    // this is called.
    const QStringList names = ConnectionNames();
    for (const QString &name : names)
        RemoveConnection(name);
}

QStringList TRQRegistry::GetConnectionEndPoints(const QString &connection)
{
    QMutexLocker lock(&FCS);
    TKeyCloser closer(FReg);
    OpenReadOrFail(QStringLiteral("GetConnectionEndPoints"), RQRegKeyConnections, {connection});
    return FReg.GetKeyNames();
}

qint32 TRQRegistry::GetConnectionEndPointPort(const QString &connection, const QString &endPoint)
{
    QMutexLocker lock(&FCS);
    TKeyCloser closer(FReg);
    qint32 port = 0;
    // 0 means no port: an invalid name, a missing key and an absent value all give it, without an
    // exception.
    if (!OpenRead(RQRegKeyConnections, {connection, endPoint}) || !FReg.TryReadInteger(RQRegValPort, port))
        return 0;
    return port;
}

void TRQRegistry::SetConnectionEndPointPort(const QString &connection, const QString &endPoint, qint32 port)
{
    QMutexLocker lock(&FCS);
    TKeyCloser closer(FReg);
    OpenWriteOrFail(QStringLiteral("SetConnectionEndPointPort"), RQRegKeyConnections, {connection, endPoint});
    CheckedWriteInteger(RQRegValPort, port);
}

void TRQRegistry::AddConnectionEndPoint(const QString &connection, const QString &endPoint, qint32 port)
{
    QMutexLocker lock(&FCS);
    TKeyCloser closer(FReg);
    FReg.SetRootKey(FRootKeyWrite);
    const QString connPath = KeyPath(RQRegKeyConnections, {connection});
    // The endpoint key is opened with create set, so the connection is checked first: an endpoint
    // for an unknown connection throws instead of being stored.
    if (!IsValidKeyName(connection) || !FReg.KeyExists(connPath))
        throw EOpenKeyFailure(QStringLiteral("AddConnectionEndPoint"),
                              QStringLiteral("Error opening key: %1").arg(connPath));
    if (!OpenWrite(RQRegKeyConnections, {connection, endPoint}, true))
        throw EOpenKeyFailure(QStringLiteral("AddConnectionEndPoint"),
                              QStringLiteral("Error creating key: %1")
                                  .arg(KeyPath(RQRegKeyConnections, {connection, endPoint})));
    CheckedWriteInteger(RQRegValPort, port);
}

void TRQRegistry::RemoveConnectionEndPoint(const QString &connection, const QString &endPoint)
{
    QMutexLocker lock(&FCS);
    FReg.SetRootKey(FRootKeyWrite);
    const QString path = KeyPath(RQRegKeyConnections, {connection, endPoint});
    if (!NamesValid({connection, endPoint}) || !FReg.DeleteKey(path))
        throw EOpenKeyFailure(QStringLiteral("RemoveConnectionEndPoint"),
                              QStringLiteral("Error deleting key: %1").arg(path));
}

void TRQRegistry::ClearConnectionEndPoints(const QString &connection)
{
    QMutexLocker lock(&FCS);
    // Throws for an unknown connection before anything is removed. As in ClearConnections, the
    // read root and the write root must be the same hive.
    const QStringList endPoints = GetConnectionEndPoints(connection);
    for (const QString &endPoint : endPoints)
        RemoveConnectionEndPoint(connection, endPoint);
}

// ---- Per-connection values ------------------------------------------------------------------------

QString TRQRegistry::ReadConnString(const QString &procName, const QString &connection,
                                    const QString &valueName, bool orFail)
{
    QMutexLocker lock(&FCS);
    TKeyCloser closer(FReg);
    // orFail picks what a missing connection means: an EOpenKeyFailure under procName, or an empty
    // string. GetLocationName asks for the empty string.
    if (orFail)
        OpenReadOrFail(procName, RQRegKeyConnections, {connection});
    else if (!OpenRead(RQRegKeyConnections, {connection}))
        return {};
    return FReg.ReadString(valueName);
}

void TRQRegistry::WriteConnString(const QString &procName, const QString &connection,
                                  const QString &valueName, const QString &value)
{
    QMutexLocker lock(&FCS);
    TKeyCloser closer(FReg);
    OpenWriteOrFail(procName, RQRegKeyConnections, {connection});
    CheckedWriteString(valueName, value);
}

void TRQRegistry::WriteConnBool(const QString &procName, const QString &connection, const QString &valueName,
                                bool value)
{
    QMutexLocker lock(&FCS);
    TKeyCloser closer(FReg);
    OpenWriteOrFail(procName, RQRegKeyConnections, {connection});
    CheckedWriteBool(valueName, value);
}

QString TRQRegistry::GetLocationName(const QString &connection)
{
    return ReadConnString(QStringLiteral("GetLocationName"), connection, RQRegValLocationName, false);
}

void TRQRegistry::SetLocationName(const QString &connection, const QString &value)
{
    WriteConnString(QStringLiteral("SetLocationName"), connection, RQRegValLocationName, value);
}

QString TRQRegistry::GetTAPIDriver(const QString &connection)
{
    return ReadConnString(QStringLiteral("GetTAPIDriver"), connection, RQRegValTAPIDriver, true);
}

void TRQRegistry::SetTAPIDriver(const QString &connection, const QString &value)
{
    WriteConnString(QStringLiteral("SetTAPIDriver"), connection, RQRegValTAPIDriver, value);
}

QString TRQRegistry::GetTAPIProvider(const QString &connection)
{
    return ReadConnString(QStringLiteral("GetTAPIProvider"), connection, RQRegValTAPIProvider, true);
}

void TRQRegistry::SetTAPIProvider(const QString &connection, const QString &value)
{
    WriteConnString(QStringLiteral("SetTAPIProvider"), connection, RQRegValTAPIProvider, value);
}

// Three cases differ: a connection that does not open gives "current_user", one without the value
// gives an empty string, and a value that TryReadString refuses gives "current_user" again.
// StringToDNStorage maps the empty string to current_user as well.
QString TRQRegistry::GetDnStorage(const QString &connection)
{
    QMutexLocker lock(&FCS);
    TKeyCloser closer(FReg);
    const QString fallback = DNStorageToString(TDNStorage::current_user);
    if (!OpenRead(RQRegKeyConnections, {connection}))
        return fallback;
    if (!FReg.ValueExists(RQRegValDnStorage))
        return {};
    QString value;
    return FReg.TryReadString(RQRegValDnStorage, value) ? value : fallback;
}

void TRQRegistry::SetDnStorage(const QString &connection, const QString &value)
{
    QMutexLocker lock(&FCS);
    TKeyCloser closer(FReg);
    // Creates the connection's key when it is missing, unlike the setters built on
    // WriteConnString.
    if (!OpenWrite(RQRegKeyConnections, {connection}, true))
        throw EOpenKeyFailure(QStringLiteral("SetDnStorage"),
                              QStringLiteral("Error opening key. Does connection %1 exist?").arg(connection));
    CheckedWriteString(RQRegValDnStorage, value);
}

bool TRQRegistry::GetUpdateConnectionEndpoints(const QString &connection)
{
    QMutexLocker lock(&FCS);
    TKeyCloser closer(FReg);
    OpenReadOrFail(QStringLiteral("GetUpdateConnectionEndpoints"), RQRegKeyConnections, {connection});
    qint32 value = 0;
    // Updating is on unless a 0 is stored: when no integer can be read the answer is true. A
    // missing connection has already thrown above.
    return FReg.TryReadInteger(RQRegValAutoUpdateEndpoints, value) ? value != 0 : true;
}

void TRQRegistry::SetUpdateConnectionEndpoints(const QString &connection, bool value)
{
    WriteConnBool(QStringLiteral("SetUpdateConnectionEndpoints"), connection, RQRegValAutoUpdateEndpoints,
                  value);
}

QString TRQRegistry::GetScreenPopConfigFile(const QString &connection)
{
    return ReadConnString(QStringLiteral("GetScreenPopConfigFile"), connection, RQRegValScreenPopConfigFile,
                          true);
}

void TRQRegistry::SetScreenPopConfigFile(const QString &connection, const QString &value)
{
    WriteConnString(QStringLiteral("SetScreenPopConfigFile"), connection, RQRegValScreenPopConfigFile, value);
}

bool TRQRegistry::GetBypassProxy(const QString &connection)
{
    QMutexLocker lock(&FCS);
    TKeyCloser closer(FReg);
    qint32 value = 0;
    // Off is the default here, and a missing connection also reads as off instead of throwing,
    // unlike in GetUpdateConnectionEndpoints.
    return OpenRead(RQRegKeyConnections, {connection}) && FReg.TryReadInteger(RQRegValBypassProxy, value) &&
           value != 0;
}

void TRQRegistry::SetBypassProxy(const QString &connection, bool value)
{
    WriteConnBool(QStringLiteral("SetBypassProxy"), connection, RQRegValBypassProxy, value);
}

QString TRQRegistry::GetCompanyName(const QString &connection)
{
    return ReadConnString(QStringLiteral("GetCompanyName"), connection, RQRegValCompanyName, true);
}

void TRQRegistry::SetCompanyName(const QString &connection, const QString &value)
{
    WriteConnString(QStringLiteral("SetCompanyName"), connection, RQRegValCompanyName, value);
}

QString TRQRegistry::GetCWBaseURL(const QString &connection)
{
    return ReadConnString(QStringLiteral("GetCWBaseURL"), connection, RQRegValCWBaseURL, true);
}

void TRQRegistry::SetCWBaseURL(const QString &connection, const QString &value)
{
    WriteConnString(QStringLiteral("SetCWBaseURL"), connection, RQRegValCWBaseURL, value);
}

// ---- Last session ---------------------------------------------------------------------------------

QString TRQRegistry::GetLastUserId(const QString &program)
{
    QMutexLocker lock(&FCS);
    TKeyCloser closer(FReg);
    if (!OpenRead(RQRegKeyQuor, LastSessionNames(program)))
        return {};
    return FReg.ReadString(RQRegValUserId);
}

QString TRQRegistry::GetLastLoginStr(const QString &program)
{
    QMutexLocker lock(&FCS);
    QString loginStr;
    {
        TKeyCloser closer(FReg);
        if (OpenRead(RQRegKeyQuor, LastSessionNames(program)))
            loginStr = FReg.ReadString(RQRegValLoginStr);
    }
    // An absent login string means that it equals the user ID, because SetLastLoginStr deletes the
    // value in that case.
    return loginStr.isEmpty() ? GetLastUserId(program) : loginStr;
}

void TRQRegistry::SetLastUserId(const QString &program, const QString &userId)
{
    QMutexLocker lock(&FCS);
    TKeyCloser closer(FReg);
    if (OpenWrite(RQRegKeyQuor, LastSessionNames(program), true))
        CheckedWriteString(RQRegValUserId, userId);
}

void TRQRegistry::SetLastLoginStr(const QString &program, const QString &loginStr)
{
    QMutexLocker lock(&FCS);
    // Fetched before the write open, because GetLastUserId opens and closes a key on the same
    // FReg.
    const QString userId = GetLastUserId(program);
    TKeyCloser closer(FReg);
    if (!OpenWrite(RQRegKeyQuor, LastSessionNames(program), true))
        return;
    // Only a login string that differs from the stored user ID is kept. With the user ID "u1", the
    // login "u1" deletes the value and GetLastLoginStr falls back to "u1", while "u1@x" is stored.
    // SetLastUserId therefore has to run first, or the comparison is made with the previous user's
    // ID.
    if (!loginStr.isEmpty() && loginStr != userId)
        CheckedWriteString(RQRegValLoginStr, loginStr);
    else
        FReg.DeleteValue(RQRegValLoginStr);
}

// ---- Logging --------------------------------------------------------------------------------------

qint32 TRQRegistry::ReadLogInteger(const QString &name)
{
    QMutexLocker lock(&FCS);
    TKeyCloser closer(FReg);
    qint32 value = 0;
    // 0 stands for a setting that is not stored as well as for a stored 0; SynchroniseAtCreation
    // uses it to find the settings to fill in.
    if (!OpenRead(RQRegKeyLogging) || !FReg.TryReadInteger(name, value))
        return 0;
    return value;
}

void TRQRegistry::WriteLogString(const QString &name, const QString &value)
{
    QMutexLocker lock(&FCS);
    TKeyCloser closer(FReg);
    // A key that cannot be opened drops the write without an exception, unlike in the connection
    // setters.
    if (OpenWrite(RQRegKeyLogging, {}, true))
        CheckedWriteString(name, value);
}

void TRQRegistry::WriteLogInteger(const QString &name, qint32 value)
{
    QMutexLocker lock(&FCS);
    TKeyCloser closer(FReg);
    if (OpenWrite(RQRegKeyLogging, {}, true))
        CheckedWriteInteger(name, value);
}

QString TRQRegistry::LogLevel()
{
    QMutexLocker lock(&FCS);
    TKeyCloser closer(FReg);
    if (!OpenRead(RQRegKeyLogging))
        return {};
    return FReg.ReadString(RQRegValLogLevel);
}

void TRQRegistry::SetLogLevel(const QString &value)
{
    WriteLogString(RQRegValLogLevel, value);
}

qint32 TRQRegistry::LogSize()
{
    return ReadLogInteger(RQRegValLogSize);
}

void TRQRegistry::SetLogSize(qint32 value)
{
    WriteLogInteger(RQRegValLogSize, value);
}

qint32 TRQRegistry::NoOfLogFiles()
{
    return ReadLogInteger(RQRegValNoOfLogFiles);
}

void TRQRegistry::SetNoOfLogFiles(qint32 value)
{
    WriteLogInteger(RQRegValNoOfLogFiles, value);
}

QString TRQRegistry::RawLogFilePath()
{
    QMutexLocker lock(&FCS);
    TKeyCloser closer(FReg);
    if (!OpenRead(RQRegKeyLogging))
        return {};
    return FReg.ReadString(RQRegValLogFilePath);
}

// Names the environment variable that the log folder starts with. "%APPDATA%/Quor" has its last
// percent sign at index 8, so mid(1, 7) gives "APPDATA". A plain path has no variable; with
// nothing stored the default is APPDATA, provided it is set and not empty.
QString TRQRegistry::LogFilePathVariable()
{
    QMutexLocker lock(&FCS);
    const QString raw = RawLogFilePath();
    if (IsVariableForm(raw))
        return raw.mid(1, raw.lastIndexOf(QLatin1Char('%')) - 1);
    if (!raw.isEmpty())
        return {};
    return qEnvironmentVariableIsEmpty("APPDATA") ? QString() : QStringLiteral("APPDATA");
}

bool TRQRegistry::UseEnvVariable()
{
    return !LogFilePathVariable().isEmpty();
}

QString TRQRegistry::LogFilePathTail()
{
    QMutexLocker lock(&FCS);
    if (!UseEnvVariable())
        return {};
    // The tail is what follows the last percent sign, "/Quor" for "%APPDATA%/Quor". An empty raw
    // text at this point means that the APPDATA default applies, whose tail is fixed.
    const QString raw = RawLogFilePath();
    if (raw.isEmpty())
        return DefaultLogTail;
    return raw.mid(raw.lastIndexOf(QLatin1Char('%')) + 1);
}

QString TRQRegistry::LogFilePath()
{
    // The helpers below read the raw text again; holding the lock across them keeps another thread
    // from changing it through this store between the variable and the tail.
    QMutexLocker lock(&FCS);
    const QString raw = RawLogFilePath();
    if (IsVariableForm(raw)) {
        const QString variable = LogFilePathVariable();
        const QString value =
            variable.isEmpty() ? QString() : qEnvironmentVariable(variable.toLocal8Bit().constData());
        // A variable that is not set reads as empty: the tail alone is still a stored folder, so the
        // start copies nothing over it.
        return value + LogFilePathTail();
    }
    if (!raw.isEmpty())
        return raw;
    // With nothing stored, the default folder is worked out at each call and not written back from
    // here.
    const QString appData = qEnvironmentVariable("APPDATA");
    if (!appData.isEmpty())
        return appData + DefaultLogTail;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + DefaultLogTail;
}

void TRQRegistry::SetLogFilePath(const QString &value)
{
    WriteLogString(RQRegValLogFilePath, value);
}

QString TRQRegistry::LogSensitiveEndTime()
{
    QMutexLocker lock(&FCS);
    TKeyCloser closer(FReg);
    if (!OpenRead(RQRegKeyLogging))
        return {};
    return FReg.ReadString(RQRegValLogSensitive);
}

void TRQRegistry::SetLogSensitiveEndTime(const QString &value)
{
    WriteLogString(RQRegValLogSensitive, value);
}

bool TRQRegistry::LogSensitive()
{
    QString text;
    {
        QMutexLocker lock(&FCS);
        TKeyCloser closer(FReg);
        // A value of another type is as good as a text that does not convert: off.
        if (!OpenRead(RQRegKeyLogging) || !FReg.TryReadString(RQRegValLogSensitive, text))
            return false;
    }
    if (text.isEmpty())
        return false;
    const std::optional<QDateTime> end = ParseSensitiveEndTime(text);
    if (!end)
        return false;
    // The end must lie ahead, but by no more than 24 hours; a later one leaves logging off until
    // it comes within a day. At noon, an end at 11:00 tomorrow is on and one at 13:00 tomorrow is
    // off. The time is read once so that both tests use the same moment.
    const QDateTime now = StoreNow();
    return now < *end && *end <= now.addSecs(24 * 60 * 60);
}

// ---- Time stamps ----------------------------------------------------------------------------------

QString TRQRegistry::ReadStamp(TRootKey root, const QString &name)
{
    QMutexLocker lock(&FCS);
    TKeyCloser closer(FReg);
    // The root comes from the caller and not from FRootKeyRead, so a stamp is read from its own
    // hive even while a TRootsSaver has changed the roots.
    FReg.SetRootKey(root);
    FReg.SetAccess(KEY_READ);
    if (!FReg.OpenKey(RQRegKeyQuor, false))
        return {};
    return FReg.ReadString(name);
}

void TRQRegistry::WriteStamp(const QString &procName, TRootKey root, const QString &name,
                             const QString &value)
{
    QMutexLocker lock(&FCS);
    TKeyCloser closer(FReg);
    FReg.SetRootKey(root);
    FReg.SetAccess(KEY_WRITE);
    if (!FReg.OpenKey(RQRegKeyQuor, true))
        throw EOpenKeyFailure(procName, RQRegKeyQuor);
    try {
        FReg.WriteString(name, value);
    } catch (const ERegistryException &) {
        // Unlike in CheckedWriteString, a failed write throws here: without the stamp, the next
        // start cannot tell that the copy was made.
        throw EOpenKeyFailure(procName, RQRegKeyQuor);
    }
}

QString TRQRegistry::HkeyLocalMachineUpdated()
{
    return ReadStamp(HKEY_LOCAL_MACHINE, RQRegValLatestUpdate);
}

void TRQRegistry::SetHkeyLocalMachineUpdated(const QString &value)
{
    WriteStamp(QStringLiteral("SetHkeyLocalMachineUpdated"), HKEY_LOCAL_MACHINE, RQRegValLatestUpdate, value);
}

QString TRQRegistry::CurrentUserLatestSyncToLocalMachine()
{
    return ReadStamp(HKEY_CURRENT_USER, RQRegValLatestSync);
}

void TRQRegistry::SetCurrentUserLatestSyncToLocalMachine(const QString &value)
{
    WriteStamp(QStringLiteral("SetCurrentUserLatestSyncToLocalMachine"), HKEY_CURRENT_USER,
               RQRegValLatestSync, value);
}

// Decides between the full copy and the filling of gaps. Without a usable machine stamp the answer
// is false; with one, but no usable user stamp, it is true. Equal stamps give false, which is the
// state a full copy leaves behind by storing the machine stamp as the user's.
bool TRQRegistry::LocalMachineNewerThanCurrentUserSettings()
{
    QMutexLocker lock(&FCS);
    TDateTime machine = DateTimeNotSet;
    TDateTime user = DateTimeNotSet;
    if (!StampConverts(HkeyLocalMachineUpdated(), machine))
        return false;
    if (!StampConverts(CurrentUserLatestSyncToLocalMachine(), user))
        return true;
    return machine > user;
}

// ---- Copies from the machine-wide settings --------------------------------------------------------

void TRQRegistry::SyncFromLocalMachine()
{
    QMutexLocker lock(&FCS);
    // Until the scope ends, the getters called here read HKEY_LOCAL_MACHINE and the setters write
    // HKEY_CURRENT_USER. A getter in an argument finishes before its setter opens a key, so one
    // FReg serves both.
    TRootsSaver roots(*this, HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER);
    const QStringList names = ConnectionNames();
    // Without machine-wide connections nothing is written, not even the default connection.
    if (names.isEmpty())
        return;
    for (const QString &name : names) {
        // Must come first: SetTAPIDriver opens the user's key without creating it and would throw.
        // The bypass-proxy choice and the web-client address are not copied in this loop, so a new
        // user connection starts without them.
        AddConnection(name);
        SetTAPIDriver(name, GetTAPIDriver(name));
        SetTAPIProvider(name, GetTAPIProvider(name));
        SetLocationName(name, GetLocationName(name));
        SetDnStorage(name, GetDnStorage(name));
        SetUpdateConnectionEndpoints(name, GetUpdateConnectionEndpoints(name));
        SetScreenPopConfigFile(name, GetScreenPopConfigFile(name));
        SetCompanyName(name, GetCompanyName(name));
        const QStringList endPoints = GetConnectionEndPoints(name);
        for (const QString &endPoint : endPoints)
            AddConnectionEndPoint(name, endPoint, GetConnectionEndPointPort(name, endPoint));
    }
    // DefaultConnection checks the name against the machine-wide list; when it matches none, an
    // empty string is stored for the user.
    SetDefaultConnection(DefaultConnection());
}

void TRQRegistry::CopyLogValueFromLocalMachine(const QString &valueName)
{
    QMutexLocker lock(&FCS);
    TRootsSaver roots(*this, HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER);
    if (valueName == RQRegValLogFilePath) {
        const QString raw = RawLogFilePath();
        if (!raw.isEmpty()) {
            SetLogFilePath(raw);
        } else {
            // Nothing stored machine-wide: the user gets the default folder in its variable form,
            // or nothing when there is no variable to name.
            const QString variable = LogFilePathVariable();
            // With APPDATA set this stores "%APPDATA%/Quor", so the folder follows the variable
            // and not the value it has today.
            if (!variable.isEmpty())
                SetLogFilePath(QLatin1Char('%') + variable + QLatin1Char('%') + LogFilePathTail());
        }
    } else if (valueName == RQRegValLogSize) {
        const qint32 size = LogSize();
        // 0 means not stored machine-wide. The user then gets 500, which SynchroniseAtCreation
        // does not take for missing at the next start; the defaults for the file count and the
        // level work in the same way.
        SetLogSize(size != 0 ? size : 500);
    } else if (valueName == RQRegValNoOfLogFiles) {
        const qint32 count = NoOfLogFiles();
        SetNoOfLogFiles(count != 0 ? count : 2);
    } else if (valueName == RQRegValLogLevel) {
        const QString level = LogLevel();
        SetLogLevel(level.isEmpty() ? QStringLiteral("Debug") : level);
    } else if (valueName == RQRegValLogSensitive) {
        QString endTime;
        {
            TKeyCloser closer(FReg);
            if (OpenRead(RQRegKeyLogging))
                FReg.TryReadString(RQRegValLogSensitive, endTime);
        }
        // endTime stays empty when the machine-wide value cannot be read, and the empty text is
        // still written, replacing what the user had.
        SetLogSensitiveEndTime(endTime);
    }
}

void TRQRegistry::SynchroniseAtCreation()
{
    QMutexLocker lock(&FCS);
    {
        // The user's own end time of sensitive logging must convert: a malformed one stops the start
        // before anything is written, and stays as it is for the user to see.
        TKeyCloser closer(FReg);
        QString text;
        if (OpenRead(RQRegKeyLogging) && FReg.TryReadString(RQRegValLogSensitive, text) && !text.isEmpty() &&
            !ParseSensitiveEndTime(text))
        {
            // The store's message for a value it cannot take, naming the value, the file it is kept in and
            // the form it must have to be mended there.
            const QString why = QStringLiteral("'%1' is not a valid date and time").arg(text);
            // This passes out of the constructor, so no store comes into being until the value is
            // mended or removed.
            throw EConvertError(QStringLiteral("EConvertError:%1. (%2=\"%3\")\n%4\n%5")
                                    .arg(why, RQRegKeyLogging + RQRegValLogSensitive, text,
                                         HiveFilePath(HKEY_CURRENT_USER),
                                         QStringLiteral("The value is the end time of sensitive-data logging, "
                                                        "\"yyyy-mm-dd hh:nn:ss\", or empty for off.")));
        }
    }
    // The test below is for the user's hive, because the copies write there.
    FReg.SetRootKey(HKEY_CURRENT_USER);
    if (!FReg.HiveWritable()) {
        // A damaged hive has been reported by the registry itself; the store still reads.
        LogError(StoreModule, QStringLiteral("Create"),
                 QStringLiteral("The user's settings cannot be written; they are not brought up to date from "
                                "the machine-wide settings."));
        return;
    }
    if (LocalMachineNewerThanCurrentUserSettings()) {
        // The user's own proxy choice and web-client address outlive the full copy.
        struct TKept
        {
            QString Name;
            // An empty optional means not stored, which differs from a stored 0 or an empty text:
            // those are written back as well.
            std::optional<qint32> BypassProxy;
            std::optional<QString> CWBaseURL;
        };
        std::vector<TKept> kept;
        for (const QString &name : ConnectionNames()) {
            TKeyCloser closer(FReg);
            if (!OpenRead(RQRegKeyConnections, {name}))
                continue;
            TKept k{name, std::nullopt, std::nullopt};
            qint32 bypass = 0;
            QString url;
            if (FReg.TryReadInteger(RQRegValBypassProxy, bypass))
                k.BypassProxy = bypass;
            if (FReg.TryReadString(RQRegValCWBaseURL, url))
                k.CWBaseURL = url;
            if (k.BypassProxy || k.CWBaseURL)
                kept.push_back(k);
        }
        // Clearing first keeps connections and endpoints that were dropped from the machine-wide
        // settings from lingering with the user; kept already holds what has to survive this.
        ClearConnections();
        SyncFromLocalMachine();
        for (const QString &name : {RQRegValLogFilePath, RQRegValLogSize, RQRegValLogLevel,
                                    RQRegValLogSensitive, RQRegValNoOfLogFiles})
            CopyLogValueFromLocalMachine(name);
        for (const TKept &k : kept) {
            TKeyCloser closer(FReg);
            if (!OpenWrite(RQRegKeyConnections, {k.Name}, false))
                continue; // the machine-wide settings no longer have this connection
            if (k.BypassProxy)
                CheckedWriteInteger(RQRegValBypassProxy, *k.BypassProxy);
            if (k.CWBaseURL)
                CheckedWriteString(RQRegValCWBaseURL, *k.CWBaseURL);
        }
        // Stamped last: an exception during the copy leaves the old stamp in place, and the next
        // start does the full copy again.
        SetCurrentUserLatestSyncToLocalMachine(HkeyLocalMachineUpdated());
        return;
    }
    // No full copy is due, so only what the user lacks is filled in. The machine stamp is read
    // once and stored after each copy, so a later failure does not undo the record of an earlier
    // one.
    const QString machineStamp = HkeyLocalMachineUpdated();
    auto stamp = [&] { SetCurrentUserLatestSyncToLocalMachine(machineStamp); };
    if (ConnectionNames().isEmpty()) {
        SyncFromLocalMachine();
        stamp();
    }
    // LogFilePath falls back to a default folder when nothing is stored, so it is empty only for a
    // variable form that yields nothing, such as "%X%" with X not set.
    if (LogFilePath().isEmpty()) {
        CopyLogValueFromLocalMachine(RQRegValLogFilePath);
        stamp();
    }
    if (LogSize() == 0) {
        CopyLogValueFromLocalMachine(RQRegValLogSize);
        stamp();
    }
    if (NoOfLogFiles() == 0) {
        CopyLogValueFromLocalMachine(RQRegValNoOfLogFiles);
        stamp();
    }
    if (LogLevel().isEmpty()) {
        CopyLogValueFromLocalMachine(RQRegValLogLevel);
        stamp();
    }
    // Off also covers an end time that has passed or lies more than 24 hours ahead, so such a user
    // value gives way to the machine-wide one, or to an empty text.
    if (!LogSensitive()) {
        CopyLogValueFromLocalMachine(RQRegValLogSensitive);
        stamp();
    }
}

// ---- Helpers --------------------------------------------------------------------------------------

TDNStorage TRQRegistry::StringToDNStorage(const QString &text)
{
    if (text == QLatin1String("local_machine"))
        return TDNStorage::local_machine;
    if (text == QLatin1String("none"))
        return TDNStorage::none;
    // Other texts, including an empty or differently cased one, count as current_user.
    return TDNStorage::current_user;
}

QString TRQRegistry::DNStorageToString(TDNStorage storage)
{
    switch (storage) {
    case TDNStorage::local_machine:
        return QStringLiteral("local_machine");
    case TDNStorage::none:
        return QStringLiteral("none");
    case TDNStorage::current_user:
        break;
    }
    return QStringLiteral("current_user");
}

TRootKey TRQRegistry::DnStorageToRootKey(TDNStorage storage)
{
    switch (storage) {
    case TDNStorage::local_machine:
        return HKEY_LOCAL_MACHINE;
    case TDNStorage::none:
        // 0 is no root key, so a caller has to test for it before opening anything.
        return 0;
    case TDNStorage::current_user:
        break;
    }
    return HKEY_CURRENT_USER;
}

// Checks the form only, not whether the file exists: the path must start with a slash and hold no
// control characters. "/var/log" passes; an empty path, "log" and a path with a newline fail.
bool TRQRegistry::ValidFileName(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    for (const QChar c : path)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

void TRQRegistry::MigrateFormerProductKeys()
{
    // The former tree is not removed here, so the comparison is made anew in each process that
    // creates a store.
    for (const TRootKey root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        // The try lies inside the loop, so a failure in the machine-wide hive does not keep the
        // user's own from being handled.
        try {
            TRegistry reg(KEY_ALL_ACCESS);
            reg.SetRootKey(root);
            if (!reg.KeyExists(RQRegKeyFormer))
                continue;
            if (!reg.KeyExists(RQRegKeyQuor)) {
                // With no current tree there is nothing to overwrite, so the former one is copied
                // whole.
                reg.CopyKey(RQRegKeyFormer, RQRegKeyQuor);
                continue;
            }
            if (!reg.OpenKeyReadOnly(RQRegKeyFormer))
                continue;
            // Both trees exist: only subkeys directly under the former key that the current one
            // lacks are copied, and nothing is merged into those already there, so current
            // settings win. The names are collected and the key closed before CopyKey uses the
            // same object.
            const QStringList names = reg.GetKeyNames();
            reg.CloseKey();
            for (const QString &name : names) {
                const QString target = KeyPath(RQRegKeyQuor, {name});
                if (!reg.KeyExists(target))
                    reg.CopyKey(KeyPath(RQRegKeyFormer, {name}), target);
            }
        } catch (...) {
            // Start-up continues without the copy.
        }
    }
}
