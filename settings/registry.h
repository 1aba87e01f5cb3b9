// The settings registry of the client programs: two hives, one machine-wide and one per user, each
// kept in one file. Keys are "\"-separated paths from the hive root; key and value names compare
// without regard to case and keep the case they were created with. Values are texts or 32-bit
// integers (booleans are integers, non-zero meaning true).
//
// Every operation reads the hive file afresh, so a reader always sees what another process wrote.
// A write takes the hive's inter-process lock, reads the file, changes it and replaces it atomically
// (temporary file, fsync, rename), so a crash leaves the old or the new file, never a broken one.
// A damaged file is reported once (see SetRegistryReporter), reads as empty and is never written
// over: write opens on its hive fail until it is repaired or removed.
//
// Hive files:
//   per user      $QUOR_USER_HIVE, else <XDG config folder>/Quor/registry-user.json
//   machine-wide  $QUOR_MACHINE_HIVE, else /etc/xdg/Quor/registry-machine.json
// The machine-wide hive can be written only by a process that may replace its file (root on an
// installed system); everywhere else write opens fail, as they do for a user without
// administrator rights.
#pragma once

#include "base/exceptions.h"

#include <QString>
#include <QStringList>

#include <functional>

// Predefined root keys. 0 is "no root".
using TRootKey = quint32;
inline constexpr TRootKey HKEY_CURRENT_USER = 0x80000001u;
inline constexpr TRootKey HKEY_LOCAL_MACHINE = 0x80000002u;

// Access masks. A key opened with a mask that holds KEY_SET_VALUE or KEY_CREATE_SUB_KEY is a write
// key; every open key can be read.
inline constexpr quint32 KEY_QUERY_VALUE = 0x0001u;
inline constexpr quint32 KEY_SET_VALUE = 0x0002u;
inline constexpr quint32 KEY_CREATE_SUB_KEY = 0x0004u;
inline constexpr quint32 KEY_READ = 0x20019u;
inline constexpr quint32 KEY_WRITE = 0x20006u;
inline constexpr quint32 KEY_ALL_ACCESS = 0xF003Fu;

// Environment variables that name the hive files (full file paths).
inline constexpr char UserHiveEnvVar[] = "QUOR_USER_HIVE";
inline constexpr char MachineHiveEnvVar[] = "QUOR_MACHINE_HIVE";

// The file of a root's hive; empty for an unknown root.
QString HiveFilePath(TRootKey root);

// Longest key name component.
inline constexpr int MaxKeyNameLength = 255;

// A key name component is 1 to 255 characters without control characters and without "\".
bool IsValidKeyName(const QString &name);

enum class TRegDataType { rdUnknown, rdString, rdInteger };

// Problems the registry reports to the user: a damaged or unreadable hive file (once per file), and
// failed single-value writes of the settings store. The GUI installs a reporter that shows a message
// box; without one the problem goes to the log.
enum class TRegistryReportKind { DamagedHive, WriteFailure };
using TRegistryReporter = std::function<void(TRegistryReportKind kind, const QString &message)>;
// Installs reporter (an empty one restores logging) and returns the previous one.
TRegistryReporter SetRegistryReporter(TRegistryReporter reporter);
void ReportRegistryProblem(TRegistryReportKind kind, const QString &message);

// Called by a hive write once its temporary copy is written and synced, just before the copy is renamed
// over the hive (the copy's path as argument). For the test helpers that stop a writer there; none is
// set in the programs. Returns the previous one.
using TBeforeHiveRename = std::function<void(const QString &temporary)>;
TBeforeHiveRename SetBeforeHiveRename(TBeforeHiveRename hook);

// A value could not be read as the type asked for, or a write failed.
class ERegistryException : public ERQException
{
public:
    ERegistryException(const QString &procName, const QString &msg);
};

// Accessor of one root with one current key, like a registry handle: not shared between threads
// (the settings store guards its own with a lock). Paths are always taken from the root; a leading
// or trailing "\" is ignored, the empty path is the root itself.
class TRegistry
{
public:
    explicit TRegistry(quint32 access = KEY_ALL_ACCESS);

    TRootKey RootKey() const { return FRootKey; }
    // Closes the current key.
    void SetRootKey(TRootKey root);
    quint32 Access() const { return FAccess; }
    void SetAccess(quint32 access) { FAccess = access; }

    // Opens key as the current key with the access mask. A write open fails when the hive cannot be
    // written. canCreate creates the missing keys of the path. False (never an exception) when the
    // key does not exist or cannot be created, the path is invalid or the hive is not writable.
    bool OpenKey(const QString &key, bool canCreate);
    // Sets the access mask to KEY_READ and opens without creating.
    bool OpenKeyReadOnly(const QString &key);
    void CloseKey();
    bool HasCurrentKey() const { return FOpen; }
    // The current key's path as given to OpenKey, without leading or trailing "\".
    QString CurrentPath() const;
    // Whether the hive of the current root can be written now.
    bool HiveWritable() const;
    // Whether the hive's lock can be taken now, waiting a bounded time for a writer that holds it; false with
    // the reason (another program holding it) otherwise. The lock is given back at once.
    bool HiveLockFree(QString &why) const;

    bool KeyExists(const QString &key) const;
    // Creates the key (and the missing keys of its path) without opening it.
    bool CreateKey(const QString &key);
    // Deletes the key with all its subkeys; false when it does not exist or cannot be deleted. The
    // root itself cannot be deleted.
    bool DeleteKey(const QString &key);
    // Copies source with its values and subkeys to dest in one write. Does nothing and gives false
    // when dest exists, source does not, dest lies inside source, or the hive is not writable.
    bool CopyKey(const QString &source, const QString &dest);

    // Of the current key (empty without one). Subkeys in case-insensitive name order, values in the
    // order they were first written.
    QStringList GetKeyNames() const;
    QStringList GetValueNames() const;
    bool HasSubKeys() const;
    bool ValueExists(const QString &name) const;
    TRegDataType GetDataType(const QString &name) const;

    // An absent value reads as empty; a value that is not a text raises ERegistryException.
    QString ReadString(const QString &name) const;
    // An absent value or one that is not an integer raises ERegistryException.
    qint32 ReadInteger(const QString &name) const;
    bool ReadBool(const QString &name) const;
    // Without an exception: false when the value is absent or of another type.
    bool TryReadString(const QString &name, QString &value) const;
    bool TryReadInteger(const QString &name, qint32 &value) const;

    // Raise ERegistryException when there is no current write key, the key was deleted meanwhile,
    // or the hive file cannot be replaced.
    void WriteString(const QString &name, const QString &value);
    void WriteInteger(const QString &name, qint32 value);
    void WriteBool(const QString &name, bool value);
    // False when the value does not exist or cannot be deleted.
    bool DeleteValue(const QString &name);

private:
    bool CanWrite() const;
    void WriteValue(const QString &procName, const QString &name, TRegDataType type, const QString &text,
                    qint32 number);

    TRootKey FRootKey = HKEY_CURRENT_USER;
    quint32 FAccess = KEY_ALL_ACCESS;
    bool FOpen = false;
    bool FOpenForWrite = false;
    QStringList FCurrentKey;
};
