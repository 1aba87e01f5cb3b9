// The client settings store: named server connections with their endpoints and per-connection
// values, the default connection, the logging values and the last session of each program, kept
// under Software\Quor of the per-user hive with a machine-wide copy (registry.h).
//
// Every creation of a store brings the user's copy up to date from the machine-wide copy. Each
// operation opens and closes its key, so values are always read fresh. One re-entrant lock per
// store guards every operation, so a store may be shared between threads; set the roots before
// sharing it.
#pragma once

#include "registry.h"

#include <QDateTime>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>

#include <functional>

// Keys and values of the layout.
inline const QString RQRegKeyQuor = QStringLiteral("Software\\Quor");
inline const QString RQRegKeyFormer = QStringLiteral("Software\\Tallyra");
inline const QString RQRegKeyConnections = QStringLiteral("Software\\Quor\\Connections\\");
inline const QString RQRegKeyLogging = QStringLiteral("Software\\Quor\\Logging\\");
// %1: the program name ("Admin", "Agent").
inline const QString RQRegKeyLastSession = QStringLiteral("Software\\Quor\\%1\\GUI\\LastSession\\");

inline const QString RQRegValLatestUpdate = QStringLiteral("LatestUpdate");
inline const QString RQRegValLatestSync = QStringLiteral("LatestSyncToLocalMachine");
inline const QString RQRegValDefaultConnection = QStringLiteral("DefaultConnection");
inline const QString RQRegValLocationName = QStringLiteral("LocationName");
inline const QString RQRegValTAPIDriver = QStringLiteral("TAPIDriver");
inline const QString RQRegValTAPIProvider = QStringLiteral("TAPIProvider");
inline const QString RQRegValDnStorage = QStringLiteral("DnStorage");
inline const QString RQRegValAutoUpdateEndpoints = QStringLiteral("AutoUpdateEndpoints");
inline const QString RQRegValScreenPopConfigFile = QStringLiteral("ScreenPopConfigFile");
inline const QString RQRegValBypassProxy = QStringLiteral("BypassProxy");
inline const QString RQRegValCompanyName = QStringLiteral("pellorUrlCompanyName");
inline const QString RQRegValCWBaseURL = QStringLiteral("pellorUrl");
inline const QString RQRegValPort = QStringLiteral("Port");
inline const QString RQRegValLogFilePath = QStringLiteral("LogFilePath");
inline const QString RQRegValLogSize = QStringLiteral("LogSize");
inline const QString RQRegValNoOfLogFiles = QStringLiteral("NoOfLogFiles");
inline const QString RQRegValLogLevel = QStringLiteral("LogLevel");
inline const QString RQRegValLogSensitive = QStringLiteral("LogSensitive");
inline const QString RQRegValUserId = QStringLiteral("UserId");
inline const QString RQRegValLoginStr = QStringLiteral("LoginStr");

// Where the agent client keeps the latest extension it used. Text forms are the member names.
enum class TDNStorage { local_machine, current_user, none };

// A key could not be opened, created or deleted; the message names the key.
class EOpenKeyFailure : public ERQException
{
public:
    EOpenKeyFailure(const QString &procName, const QString &msg);
};

class TRQRegistry
{
public:
    // Both roots HKEY_CURRENT_USER; then the synchronisation from the machine-wide copy. The first
    // creation in a process first copies the settings of the former product key. Raises EConvertError
    // (base/datetime.h), having written nothing, when the user's LogSensitive text does not convert.
    TRQRegistry();
    ~TRQRegistry();
    TRQRegistry(const TRQRegistry &) = delete;
    TRQRegistry &operator=(const TRQRegistry &) = delete;

    // Plain fields, no lock.
    TRootKey RootKeyRead() const { return FRootKeyRead; }
    void SetRootKeyRead(TRootKey root) { FRootKeyRead = root; }
    TRootKey RootKeyWrite() const { return FRootKeyWrite; }
    void SetRootKeyWrite(TRootKey root) { FRootKeyWrite = root; }

    // ---- Connections and endpoints ----
    // Subkey names of Connections; empty when the key does not open.
    QStringList ConnectionNames();
    // Empty when the key does not open or the name is none of ConnectionNames (ignoring case).
    QString DefaultConnection();
    // Raises EOpenKeyFailure when the Connections key cannot be opened with creation.
    void SetDefaultConnection(const QString &name);
    // False for an empty name; else whether the connection's key exists under the read root.
    bool ConnectionExists(const QString &name);
    void AddConnection(const QString &name);    // create-or-fail
    void RemoveConnection(const QString &name); // delete-or-fail, with its endpoints
    void ClearConnections();
    QStringList GetConnectionEndPoints(const QString &connection); // open-or-fail
    // 0 when the endpoint key does not open or Port is unreadable.
    qint32 GetConnectionEndPointPort(const QString &connection, const QString &endPoint);
    void SetConnectionEndPointPort(const QString &connection, const QString &endPoint, qint32 port);
    void AddConnectionEndPoint(const QString &connection, const QString &endPoint, qint32 port);
    void RemoveConnectionEndPoint(const QString &connection, const QString &endPoint);
    void ClearConnectionEndPoints(const QString &connection);

    // ---- Per-connection values ----
    // "open-or-fail" raises EOpenKeyFailure "Error opening key: <key>" when the connection key does not
    // open; "plain" readers raise ERegistryException for a value of the wrong type.
    QString GetLocationName(const QString &connection); // empty when the key does not open; plain
    void SetLocationName(const QString &connection, const QString &value);
    QString GetTAPIDriver(const QString &connection); // open-or-fail, plain
    void SetTAPIDriver(const QString &connection, const QString &value);
    QString GetTAPIProvider(const QString &connection); // open-or-fail, plain
    void SetTAPIProvider(const QString &connection, const QString &value);
    // "current_user" when the key does not open or the value is not a text; empty when absent.
    QString GetDnStorage(const QString &connection);
    // Raises "Error opening key. Does connection <name> exist?" when the key cannot be opened.
    void SetDnStorage(const QString &connection, const QString &value);
    bool GetUpdateConnectionEndpoints(const QString &connection); // open-or-fail; true when unreadable
    void SetUpdateConnectionEndpoints(const QString &connection, bool value);
    QString GetScreenPopConfigFile(const QString &connection); // open-or-fail, plain
    void SetScreenPopConfigFile(const QString &connection, const QString &value);
    bool GetBypassProxy(const QString &connection); // true only when the key opens and the value reads true
    void SetBypassProxy(const QString &connection, bool value);
    QString GetCompanyName(const QString &connection); // open-or-fail, plain
    void SetCompanyName(const QString &connection, const QString &value);
    QString GetCWBaseURL(const QString &connection); // open-or-fail, plain
    void SetCWBaseURL(const QString &connection, const QString &value);

    // ---- Last session of a program ("Admin", "Agent") ----
    QString GetLastUserId(const QString &program);
    // LoginStr, or the UserId when LoginStr is empty.
    QString GetLastLoginStr(const QString &program);
    void SetLastUserId(const QString &program, const QString &userId);
    // Writes LoginStr when the text is not empty and differs from the stored UserId; else deletes it.
    void SetLastLoginStr(const QString &program, const QString &loginStr);

    // ---- Logging ----
    // The writers create the Logging key and write nothing when it does not open.
    QString LogLevel();
    void SetLogLevel(const QString &value);
    qint32 LogSize(); // in KB; 0 when absent
    void SetLogSize(qint32 value);
    qint32 NoOfLogFiles(); // 0 when absent
    void SetNoOfLogFiles(qint32 value);
    // The log folder: the stored folder, or for a stored "%VAR%tail" the variable's value followed by
    // the tail (the tail alone when the variable is not set); with nothing stored $APPDATA/Quor when APPDATA
    // is set, else the XDG data folder followed by /Quor.
    QString LogFilePath();
    // Stores the text unchanged.
    void SetLogFilePath(const QString &value);
    // The raw LogSensitive text, "yyyy-mm-dd hh:nn:ss" (the date alone at midnight); empty means off.
    QString LogSensitiveEndTime();
    void SetLogSensitiveEndTime(const QString &value);
    QString LogFilePathVariable();
    QString LogFilePathTail();
    bool UseEnvVariable();
    // True while now is before the stored end time. A text that does not convert, or an end time
    // more than 24 hours ahead, reads as off.
    bool LogSensitive();

    // ---- Time stamps ----
    // LatestUpdate under HKEY_LOCAL_MACHINE; the writer raises EOpenKeyFailure "Software\Quor".
    QString HkeyLocalMachineUpdated();
    void SetHkeyLocalMachineUpdated(const QString &value);
    // LatestSyncToLocalMachine under HKEY_CURRENT_USER; the writer raises like the one above.
    QString CurrentUserLatestSyncToLocalMachine();
    void SetCurrentUserLatestSyncToLocalMachine(const QString &value);
    // False when LatestUpdate does not convert; true when only LatestSyncToLocalMachine does not;
    // else whether LatestUpdate is strictly later.
    bool LocalMachineNewerThanCurrentUserSettings();

    // ---- Copies from the machine-wide settings to the user's ----
    // Every machine-wide connection with its values, endpoints and the default connection.
    // BypassProxy and pellorUrl are not copied.
    void SyncFromLocalMachine();
    // One Logging value by name (LogFilePath, LogSize, NoOfLogFiles, LogLevel, LogSensitive); an
    // empty or zero machine-wide value gives the user the default.
    void CopyLogValueFromLocalMachine(const QString &valueName);

    // ---- Helpers ----
    static TDNStorage StringToDNStorage(const QString &text); // "local_machine", "none", else current_user
    static QString DNStorageToString(TDNStorage storage);
    static TRootKey DnStorageToRootKey(TDNStorage storage); // none gives 0
    // A folder path usable for the log files: absolute, without control characters.
    static bool ValidFileName(const QString &path);

    // Copies the settings under Software\Tallyra to Software\Quor, machine-wide first, then for the
    // user: subkey by subkey where Software\Quor exists (only subkeys it lacks), the whole key
    // otherwise. Never deletes the former key; every failure is silent. The first store creation of
    // a process runs it once; it may also be called directly.
    static void MigrateFormerProductKeys();

    // The clock of LogSensitive (local time); an empty function restores the system clock.
    static void SetClock(std::function<QDateTime()> clock);

private:
    class TRootsSaver;
    friend class TRootsSaver;

    bool OpenRead(const QString &base, const QStringList &names = {});
    bool OpenWrite(const QString &base, const QStringList &names, bool create);
    void OpenReadOrFail(const QString &procName, const QString &base, const QStringList &names);
    void OpenWriteOrFail(const QString &procName, const QString &base, const QStringList &names);
    QString ReadConnString(const QString &procName, const QString &connection, const QString &valueName,
                           bool orFail);
    void WriteConnString(const QString &procName, const QString &connection, const QString &valueName,
                         const QString &value);
    void WriteConnBool(const QString &procName, const QString &connection, const QString &valueName,
                       bool value);
    void CheckedWriteString(const QString &name, const QString &value);
    void CheckedWriteInteger(const QString &name, qint32 value);
    void CheckedWriteBool(const QString &name, bool value);
    QString RawLogFilePath();
    qint32 ReadLogInteger(const QString &name);
    void WriteLogString(const QString &name, const QString &value);
    void WriteLogInteger(const QString &name, qint32 value);
    QString ReadStamp(TRootKey root, const QString &name);
    void WriteStamp(const QString &procName, TRootKey root, const QString &name, const QString &value);
    void SynchroniseAtCreation();

    TRegistry FReg;
    TRootKey FRootKeyRead = HKEY_CURRENT_USER;
    TRootKey FRootKeyWrite = HKEY_CURRENT_USER;
    QRecursiveMutex FCS;
};
