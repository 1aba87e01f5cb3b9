/*
 * Keeps registry-style keys and values in one JSON file per root key and builds TRegistry on top
 * of them. A read goes through LoadHive, which parses the file or takes the parsed tree from a
 * cache shared by the process, and then looks up the open key's path in it. A write goes through
 * UpdateHive: take the hive's lock, load the file, change a clone of the tree, replace the file by
 * a rename. TRegistry holds no tree, just the root key, the access mask and the open path, so a
 * key must be opened before its values are read or written.
 */
#include "registry.h"

#include "base/logger.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <utility>

namespace {

// HiveToJson writes this text and the version, and HiveFromJson insists on both. Changing either
// makes existing files read as damaged.
const char HiveFormatName[] = "Quor registry hive";
constexpr int HiveFormatVersion = 1;
// Deepest key path accepted; keeps the recursive reader and writer of the file bounded.
constexpr int MaxKeyDepth = 512;
// A hive file beyond this size is not a settings file.
constexpr qint64 MaxHiveFileSize = 64 * 1024 * 1024;

// Gives the form under which key and value names are indexed and compared, so "Quor" and "QUOR"
// are the same name. Every lookup and insertion in the maps must go through it; the spelling first
// written is kept in Name.
QString Fold(const QString &name)
{
    return name.toCaseFolded();
}

QString ErrnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// One value of a key. Type says which of Text and Number counts; the other stays at its default,
// which WriteValue relies on when it compares a stored value with a new one.
struct THiveValue
{
    QString Name;
    TRegDataType Type = TRegDataType::rdString;
    QString Text;
    qint32 Number = 0;
};

// A node of the tree, owning its subkeys. Values and ValueIndex must change together: each entry
// of the index is the position of that name in Values.
struct THiveKey
{
    QString Name;
    std::vector<THiveValue> Values;                    // in the order they were first written
    QHash<QString, size_t> ValueIndex;                 // case-folded name -> position in Values
    std::map<QString, std::unique_ptr<THiveKey>> Keys; // by case-folded name

    THiveKey *Child(const QString &name) const
    {
        auto it = Keys.find(Fold(name));
        return it == Keys.end() ? nullptr : it->second.get();
    }

    // Replaces a subkey of the same folded name together with everything below it, so EnsureKey
    // looks for the child first.
    THiveKey *AddChild(const QString &name)
    {
        auto key = std::make_unique<THiveKey>();
        key->Name = name;
        THiveKey *result = key.get();
        Keys[Fold(name)] = std::move(key);
        return result;
    }

    // The pointer leads into the Values vector, so it no longer holds after AddValue or
    // RemoveValue. Null when the name is missing.
    THiveValue *Value(const QString &name)
    {
        auto it = ValueIndex.constFind(Fold(name));
        return it == ValueIndex.constEnd() ? nullptr : &Values[*it];
    }

    // Does not look for an existing value of that name; callers check with Value first, since a
    // duplicate would leave the older entry in Values without an index.
    void AddValue(const THiveValue &value)
    {
        ValueIndex.insert(Fold(value.Name), Values.size());
        Values.push_back(value);
    }

    bool RemoveValue(const QString &name)
    {
        auto it = ValueIndex.find(Fold(name));
        if (it == ValueIndex.end())
            return false;
        const size_t pos = *it;
        Values.erase(Values.begin() + qsizetype(pos));
        ValueIndex.erase(it);
        // The values behind the removed one have moved down by one. With positions 0, 1 and 2,
        // removing position 1 turns index 2 into 1.
        for (auto &index : ValueIndex)
            if (index > pos)
                --index;
        return true;
    }

    // Makes a deep copy under a new name; the subkeys keep theirs. ValueIndex can be copied as it
    // is because the values keep their positions.
    std::unique_ptr<THiveKey> Clone(const QString &newName) const
    {
        auto copy = std::make_unique<THiveKey>();
        copy->Name = newName;
        copy->Values = Values;
        copy->ValueIndex = ValueIndex;
        for (const auto &[folded, child] : Keys)
            copy->Keys[folded] = child->Clone(child->Name);
        return copy;
    }
};

// Walks down one part at a time and gives null as soon as one is missing. An empty path gives the
// root itself.
THiveKey *FindKey(THiveKey *root, const QStringList &parts)
{
    THiveKey *key = root;
    for (const QString &part : parts) {
        if (!key)
            break;
        key = key->Child(part);
    }
    return key;
}

// Creates the missing keys of the path; created tells whether any was missing.
THiveKey *EnsureKey(THiveKey &root, const QStringList &parts, bool &created)
{
    // created is set but never cleared here, so the caller starts it at false.
    THiveKey *key = &root;
    for (const QString &part : parts) {
        THiveKey *child = key->Child(part);
        if (!child) {
            child = key->AddChild(part);
            created = true;
        }
        key = child;
    }
    return key;
}

// Splits a path given from the root key. One leading and one trailing backslash are dropped, so
// "\Software\Quor\" gives the two parts Software and Quor. An empty path or a single backslash
// means the root and succeeds with no parts; a doubled backslash inside the path gives an empty
// part and is refused.
bool SplitKeyPath(const QString &path, QStringList &parts)
{
    parts.clear();
    QString p = path;
    if (p.startsWith(QLatin1Char('\\')))
        p.remove(0, 1);
    if (p.endsWith(QLatin1Char('\\')))
        p.chop(1);
    if (p.isEmpty())
        return true;
    parts = p.split(QLatin1Char('\\'));
    if (parts.size() > MaxKeyDepth)
        return false;
    for (const QString &part : parts)
        if (!IsValidKeyName(part))
            return false;
    return true;
}

// Compares part by part, not as text: A is a prefix of A\B and of A itself, but not of AB.
bool SameKeyPrefix(const QStringList &prefix, const QStringList &path)
{
    if (prefix.size() > path.size())
        return false;
    for (int i = 0; i < prefix.size(); ++i)
        if (Fold(prefix.at(i)) != Fold(path.at(i)))
            return false;
    return true;
}

// ---- The file ---------------------------------------------------------------------------------

const char *TypeName(TRegDataType type)
{
    return type == TRegDataType::rdInteger ? "integer" : "string";
}

// Turns a key and everything below it into JSON. Empty lists are left out, and KeyFromJson takes a
// missing list as empty. Subkeys come out in the order of their folded names, values in the order
// they were added.
QJsonObject KeyToJson(const THiveKey &key)
{
    QJsonObject o;
    o.insert(QStringLiteral("name"), key.Name);
    if (!key.Values.empty()) {
        QJsonArray values;
        for (const THiveValue &v : key.Values) {
            QJsonObject jv;
            jv.insert(QStringLiteral("name"), v.Name);
            jv.insert(QStringLiteral("type"), QString::fromLatin1(TypeName(v.Type)));
            if (v.Type == TRegDataType::rdInteger)
                jv.insert(QStringLiteral("data"), v.Number);
            else
                jv.insert(QStringLiteral("data"), v.Text);
            values.append(jv);
        }
        o.insert(QStringLiteral("values"), values);
    }
    if (!key.Keys.empty()) {
        QJsonArray keys;
        for (const auto &[folded, child] : key.Keys)
            keys.append(KeyToJson(*child));
        o.insert(QStringLiteral("keys"), keys);
    }
    return o;
}

QByteArray HiveToJson(const THiveKey &root)
{
    QJsonObject doc;
    doc.insert(QStringLiteral("format"), QString::fromLatin1(HiveFormatName));
    doc.insert(QStringLiteral("version"), HiveFormatVersion);
    doc.insert(QStringLiteral("root"), KeyToJson(root));
    return QJsonDocument(doc).toJson(QJsonDocument::Indented);
}

// True when the object has no member besides the names given. An unknown member makes the file
// count as damaged; otherwise it would be silently lost at the next write, which knows these
// members only.
bool OnlyMembers(const QJsonObject &o, std::initializer_list<const char *> names)
{
    for (auto it = o.begin(); it != o.end(); ++it) {
        bool known = false;
        for (const char *n : names)
            known = known || it.key() == QLatin1String(n);
        if (!known)
            return false;
    }
    return true;
}

// Fills key from its JSON entry and calls itself for the subkeys. It stops at the first fault with
// the reason in err, leaving key half filled, so the caller must discard the tree on false.
bool KeyFromJson(const QJsonObject &o, THiveKey &key, int depth, QString &err)
{
    // The root has depth 0, so a key 512 parts down is accepted, which matches the longest path
    // SplitKeyPath lets through.
    if (depth > MaxKeyDepth) {
        err = QStringLiteral("keys nested too deeply");
        return false;
    }
    if (!OnlyMembers(o, {"name", "values", "keys"}) || !o.value(QStringLiteral("name")).isString()) {
        err = QStringLiteral("a key entry is malformed");
        return false;
    }
    key.Name = o.value(QStringLiteral("name")).toString();
    const QJsonValue values = o.value(QStringLiteral("values"));
    if (!values.isUndefined()) {
        if (!values.isArray()) {
            err = QStringLiteral("the values of a key are malformed");
            return false;
        }
        for (const QJsonValue &jv : values.toArray()) {
            const QJsonObject vo = jv.toObject();
            const QJsonValue name = vo.value(QStringLiteral("name"));
            const QJsonValue type = vo.value(QStringLiteral("type"));
            const QJsonValue data = vo.value(QStringLiteral("data"));
            THiveValue v;
            bool ok = jv.isObject() && OnlyMembers(vo, {"name", "type", "data"}) && name.isString();
            if (ok && type.toString() == QLatin1String("string") && data.isString()) {
                v.Type = TRegDataType::rdString;
                v.Text = data.toString();
            } else if (ok && type.toString() == QLatin1String("integer") && data.isDouble()) {
                const double d = data.toDouble();
                // JSON numbers are doubles, so the value must lie in the 32-bit range and be
                // whole: 4096 passes, 1.5 and 2147483648 do not. The range is tested first because
                // converting a double that is too large to qint64 is undefined.
                ok = d >= -2147483648.0 && d <= 2147483647.0 && d == double(qint64(d));
                v.Type = TRegDataType::rdInteger;
                v.Number = ok ? qint32(d) : 0;
            } else {
                ok = false;
            }
            if (!ok) {
                err = QStringLiteral("a value entry is malformed");
                return false;
            }
            v.Name = name.toString();
            // Compared case-folded, so "Port" and "PORT" in one key are a duplicate.
            if (key.Value(v.Name)) {
                err = QStringLiteral("a value name occurs twice in one key");
                return false;
            }
            key.AddValue(v);
        }
    }
    const QJsonValue keys = o.value(QStringLiteral("keys"));
    if (!keys.isUndefined()) {
        if (!keys.isArray()) {
            err = QStringLiteral("the subkeys of a key are malformed");
            return false;
        }
        for (const QJsonValue &jk : keys.toArray()) {
            if (!jk.isObject()) {
                err = QStringLiteral("a key entry is malformed");
                return false;
            }
            auto child = std::make_unique<THiveKey>();
            if (!KeyFromJson(jk.toObject(), *child, depth + 1, err))
                return false;
            // The name is checked here and not at the top of the function because the root goes
            // through the same code with its empty name.
            if (!IsValidKeyName(child->Name)) {
                err = QStringLiteral("a key name is not valid");
                return false;
            }
            if (key.Child(child->Name)) {
                err = QStringLiteral("a key name occurs twice under one key");
                return false;
            }
            const QString folded = Fold(child->Name);
            key.Keys[folded] = std::move(child);
        }
    }
    return true;
}

// Parses a whole hive file. An empty file is not valid JSON and so counts as damaged, unlike a
// file that does not exist.
bool HiveFromJson(const QByteArray &data, THiveKey &root, QString &err)
{
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
    if (doc.isNull()) {
        err = QStringLiteral("%1 at offset %2")
                  .arg(parseError.errorString(), QString::number(parseError.offset));
        return false;
    }
    const QJsonObject o = doc.object();
    if (!doc.isObject() || o.value(QStringLiteral("format")).toString() != QLatin1String(HiveFormatName) ||
        !o.value(QStringLiteral("version")).isDouble() ||
        o.value(QStringLiteral("version")).toInt() != HiveFormatVersion ||
        !o.value(QStringLiteral("root")).isObject()) {
        err = QStringLiteral("not a settings file of this format");
        return false;
    }
    if (!KeyFromJson(o.value(QStringLiteral("root")).toObject(), root, 0, err))
        return false;
    // Paths start below the root, so a name on it could never be addressed.
    if (!root.Name.isEmpty()) {
        err = QStringLiteral("the root key has a name");
        return false;
    }
    return true;
}

// ---- Reporting --------------------------------------------------------------------------------

QMutex &ReportMutex()
{
    static QMutex mutex;
    return mutex;
}

// Empty until SetRegistryReporter installs a function; access it under ReportMutex.
TRegistryReporter &Reporter()
{
    static TRegistryReporter reporter;
    return reporter;
}

// Files already reported, by path and file identity: a file is reported once, a new damaged file at
// the same place again.
QSet<QString> &ReportedFiles()
{
    static QSet<QString> files;
    return files;
}

// The lock ends with the inner block, because ReportRegistryProblem takes the same mutex and would
// otherwise deadlock.
void ReportBadHiveOnce(const QString &identity, const QString &message)
{
    {
        QMutexLocker lock(&ReportMutex());
        if (ReportedFiles().contains(identity))
            return;
        ReportedFiles().insert(identity);
    }
    ReportRegistryProblem(TRegistryReportKind::DamagedHive, message);
}

// ---- Reading and replacing hive files ---------------------------------------------------------

enum class THiveState { Missing, Ok, Damaged, Unreadable };

// A hive as read. Root may be shared with the cache of read hives and with other readers: change
// only a Clone of it.
struct THiveImage
{
    // Root is never null, whatever the state, so callers can search it without a check. For a
    // missing, damaged or unreadable file it is an empty key.
    THiveState State = THiveState::Missing;
    std::shared_ptr<THiveKey> Root = std::make_shared<THiveKey>();
};

// The hives read last, by path: a file whose identity (device, inode, size, modification time) has
// not changed since is not read and parsed again. Files are replaced by renaming, so every write
// gives a new identity.
struct THiveCacheEntry
{
    QString Identity;
    std::shared_ptr<THiveKey> Root;
};

// Held for the lookup and for the insertion but not while a file is read, so two threads may parse
// the same file at once; the later insertion then replaces the earlier one.
QMutex &HiveCacheMutex()
{
    static QMutex mutex;
    return mutex;
}

QHash<QString, THiveCacheEntry> &HiveCache()
{
    static QHash<QString, THiveCacheEntry> cache;
    return cache;
}

bool IsMachineHive(TRootKey root)
{
    return root == HKEY_LOCAL_MACHINE;
}

// "/a/b.json" gives "/a", "/b.json" gives "/", and a bare "b.json" gives ".".
QString FolderOf(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? (slash == 0 ? QStringLiteral("/") : QStringLiteral(".")) : path.left(slash);
}

// Reads the whole hive; a damaged or unreadable file reads as empty and is reported once.
THiveImage LoadHive(const QString &path)
{
    THiveImage image;
    const QByteArray native = QFile::encodeName(path);
    int fd = -1;
    do {
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int err = errno;
        // No file yet is an ordinary state: it reads as an empty hive without a report, and the
        // first write creates it.
        if (err == ENOENT || err == ENOTDIR)
            return image;
        image.State = THiveState::Unreadable;
        // Without an open file there is no inode to tell files apart, so the path and the error
        // number serve as the identity.
        ReportBadHiveOnce(
            QStringLiteral("%1|unreadable|%2").arg(path, QString::number(err)),
            QStringLiteral("The settings file %1 cannot be read (%2); its settings are ignored.")
                .arg(path, ErrnoText(err)));
        return image;
    }
    struct stat st
    {
    };
    QByteArray data;
    QString readError;
    const bool statted = ::fstat(fd, &st) == 0;
    // Built from the open descriptor, so it describes the file being read even if another writer
    // renames a new one into place meanwhile.
    const QString identity =
        QStringLiteral("%1|%2|%3|%4|%5.%6")
            .arg(path, QString::number(st.st_dev), QString::number(st.st_ino), QString::number(st.st_size),
                 QString::number(st.st_mtim.tv_sec), QString::number(st.st_mtim.tv_nsec));
    // Taking the tree from the cache saves the parsing, but the file is still opened and examined
    // at each call, which is how a change by another program is noticed.
    if (statted && S_ISREG(st.st_mode)) {
        QMutexLocker lock(&HiveCacheMutex());
        const auto cached = HiveCache().constFind(path);
        if (cached != HiveCache().constEnd() && cached->Identity == identity) {
            ::close(fd);
            image.State = THiveState::Ok;
            image.Root = cached->Root;
            return image;
        }
    }
    if (!statted || !S_ISREG(st.st_mode)) {
        readError = QStringLiteral("not a regular file");
    } else if (st.st_size > MaxHiveFileSize) {
        readError = QStringLiteral("too large");
    } else {
        data.resize(qsizetype(st.st_size));
        qsizetype done = 0;
        // Reads until the end of the file instead of trusting st_size. For 100 bytes the first
        // pass reads 100, the buffer grows to 4196, the next read returns 0, and the buffer is cut
        // back to 100.
        while (readError.isEmpty()) {
            if (done == data.size())
                data.resize(done + 4096); // the file may have grown since fstat
            const ssize_t n = ::read(fd, data.data() + done, size_t(data.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                readError = ErrnoText(errno);
            else if (n == 0)
                break;
            else
                done += n;
            // The size is tested again here because the file can grow past the limit after fstat.
            if (done > MaxHiveFileSize)
                readError = QStringLiteral("too large");
        }
        data.resize(done);
    }
    ::close(fd);
    if (!readError.isEmpty()) {
        image.State = THiveState::Unreadable;
        ReportBadHiveOnce(
            identity, QStringLiteral("The settings file %1 cannot be read (%2); its settings are ignored.")
                          .arg(path, readError));
        return image;
    }
    QString err;
    auto root = std::make_shared<THiveKey>();
    if (!HiveFromJson(data, *root, err)) {
        image.State = THiveState::Damaged;
        ReportBadHiveOnce(
            identity,
            QStringLiteral("The settings file %1 is damaged (%2). Its settings are ignored and it is "
                           "not written until it is repaired or removed.")
                .arg(path, err));
        return image;
    }
    image.State = THiveState::Ok;
    image.Root = root;
    // The file as it was when it was opened: one that grew while it was read is read again next time.
    if (data.size() == qsizetype(st.st_size)) {
        QMutexLocker lock(&HiveCacheMutex());
        HiveCache().insert(path, THiveCacheEntry{identity, std::move(root)});
    }
    return image;
}

// A file made by root in another account's folder (a settings program run with sudo) goes to that
// account, so that its owner can still read and replace it. Only root can give files away; for
// everybody else the owner is already right.
void GiveTo(int fd, uid_t uid, gid_t gid)
{
    // The result is ignored on purpose: when the owner cannot be changed, the file keeps the one
    // it has and the write goes on.
    if (uid != ::geteuid() || gid != ::getegid())
        (void)::fchown(fd, uid, gid);
}

void TakeFolderOwner(int fd, const QString &folder)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(folder).constData(), &st) == 0)
        GiveTo(fd, st.st_uid, st.st_gid);
}

// Creates the missing folders of path, each with mode and the owner of the folder it is made in.
bool EnsureFolder(const QString &folder, mode_t mode, QString &err)
{
    const QByteArray native = QFile::encodeName(folder);
    // Walks through the path, stopping at each slash and at the end: "/home/u/.config" is tested
    // as "/home", "/home/u" and then in full. Starting at 1 keeps a leading slash from giving an
    // empty part.
    for (qsizetype i = 1; i <= native.size(); ++i) {
        if (i < native.size() && native.at(i) != '/')
            continue;
        const QByteArray part = native.left(i);
        struct stat st
        {
        };
        if (::stat(part.constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                err = QStringLiteral("%1 is not a folder").arg(QFile::decodeName(part));
                return false;
            }
            continue;
        }
        if (::mkdir(part.constData(), mode) != 0) {
            // Another process created the folder between the stat and the mkdir, which is just as
            // good.
            if (errno == EEXIST)
                continue;
            err = QStringLiteral("cannot create the folder %1 (%2)")
                      .arg(QFile::decodeName(part), ErrnoText(errno));
            return false;
        }
        const int dirFd = ::open(part.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
            const qsizetype slash = part.lastIndexOf('/');
            TakeFolderOwner(dirFd, slash <= 0 ? QStringLiteral("/") : QFile::decodeName(part.left(slash)));
            ::close(dirFd);
        }
    }
    return true;
}

// The hive's inter-process lock: an exclusive flock on "<hive>.lock", held while the object lives.
// flock locks belong to the open file, so threads of one process exclude each other as well.
// How long a writer waits for the hive's lock before it gives up.
constexpr int HiveLockWaitMs = 3000;

// Owns the descriptor of the lock file. Each object is opened once, and the lock ends when it is
// destroyed. The lock file stays on disk afterwards: if it were deleted, one writer could hold a
// lock on the removed file while another locks a new one.
class THiveLock
{
public:
    ~THiveLock()
    {
        if (FFd >= 0)
            ::close(FFd); // releases the lock
    }

    // Opens (creating when needed) the lock file; with wait, also takes the lock.
    bool Open(const QString &hivePath, bool machine, bool wait, QString &err)
    {
        const QString folder = FolderOf(hivePath);
        if (!EnsureFolder(folder, machine ? 0755 : 0700, err))
            return false;
        if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0) {
            err = QStringLiteral("the folder %1 is not writable (%2)").arg(folder, ErrnoText(errno));
            return false;
        }
        // A writable folder would let the file be replaced; its own permissions say whether it may be.
        const QByteArray hive = QFile::encodeName(hivePath);
        // A hive that does not exist yet passes this test, since the first write is going to
        // create it.
        if (::access(hive.constData(), F_OK) == 0 && ::access(hive.constData(), W_OK) != 0) {
            err = QStringLiteral("the settings file %1 is not writable (%2)").arg(hivePath, ErrnoText(errno));
            return false;
        }
        const QByteArray lockPath = QFile::encodeName(hivePath + QStringLiteral(".lock"));
        // The lock file is empty and may be read by all: flock works on a descriptor opened for
        // reading too, so a lock file made by another account does not keep its owner out.
        FFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // O_EXCL tells a lock file made just now from one that was already there; only the new one
        // is given the folder's owner.
        if (FFd >= 0) {
            TakeFolderOwner(FFd, folder);
        } else if (errno == EEXIST) {
            FFd = ::open(lockPath.constData(), O_RDWR | O_CLOEXEC);
            if (FFd < 0 && errno == EACCES)
                FFd = ::open(lockPath.constData(), O_RDONLY | O_CLOEXEC);
        }
        if (FFd < 0) {
            err = QStringLiteral("cannot open the lock file %1 (%2)")
                      .arg(QFile::decodeName(lockPath), ErrnoText(errno));
            return false;
        }
        // Without wait the caller just learns whether a write has a chance. No lock is taken, so a
        // running writer is not disturbed.
        if (!wait)
            return true;
        // A holder that stopped (SIGSTOP, a debugger) must not stop every other writer with it: the lock is
        // waited for a bounded time, then the write is refused with its reason.
        QDeadlineTimer deadline(HiveLockWaitMs);
        // Tries without blocking, then sleeps 10 ms, which makes roughly 300 tries in the 3000 ms.
        // The deadline is tested after a try, so at least one is always made.
        for (;;) {
            if (::flock(FFd, LOCK_EX | LOCK_NB) == 0)
                return true;
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK) {
                err = QStringLiteral("cannot lock %1 (%2)").arg(QFile::decodeName(lockPath), ErrnoText(errno));
                return false;
            }
            if (deadline.hasExpired()) {
                err = QStringLiteral("the settings file %1 is locked by another program").arg(hivePath);
                return false;
            }
            const timespec pause{0, 10 * 1000 * 1000};
            ::nanosleep(&pause, nullptr);
        }
    }

private:
    // -1 while no lock file is open; the destructor closes any other value.
    int FFd = -1;
};

// write may take just part of the data, so it is repeated from where it stopped. A result of 0
// counts as a failure, because repeating it might never end.
bool WriteAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Removes the temporary copies that writers killed in the middle of ReplaceFile left beside the hive:
// files named "<hive>.XXXXXX" (six letters or digits, as mkostemp makes them) last changed before
// the write in progress began. Called under the hive's lock, so no live writer owns one.
void RemoveStaleTemporaries(const QString &path, const timespec &writeStart)
{
    const QString folder = FolderOf(path);
    const QByteArray prefix = QFile::encodeName(path.mid(path.lastIndexOf(u'/') + 1)) + '.';
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const size_t length = std::strlen(entry->d_name);
        // For registry-user.json the prefix with its dot has 19 characters, so just names of 25
        // are looked at. The lock file, with four letters after the dot, does not match and stays.
        if (length != size_t(prefix.size()) + 6 ||
            std::strncmp(entry->d_name, prefix.constData(), prefix.size()) != 0)
            continue;
        bool pattern = true;
        for (size_t i = size_t(prefix.size()); i < length; ++i) {
            const unsigned char c = static_cast<unsigned char>(entry->d_name[i]);
            pattern = pattern && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
        }
        struct stat st
        {
        };
        // Symbolic links are not followed, and what is not a regular file is left alone.
        if (!pattern || ::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode))
            continue;
        const bool older = st.st_mtim.tv_sec < writeStart.tv_sec || (st.st_mtim.tv_sec == writeStart.tv_sec &&
                                                                     st.st_mtim.tv_nsec < writeStart.tv_nsec);
        if (older)
            ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

// Called by ReplaceFile between writing the temporary file and the rename. No mutex guards it, so
// set it while no write is running.
TBeforeHiveRename &BeforeHiveRename()
{
    static TBeforeHiveRename hook;
    return hook;
}

// Replaces the file in one step: a temporary file beside it is written and synced, then renamed over
// it. A new file of the machine-wide hive is readable by all and writable by its owner only; an
// existing file keeps its mode, less any group or other write bit on the machine-wide hive.
bool ReplaceFile(const QString &path, const QByteArray &data, bool machine, QString &err)
{
    // Taken from the wall clock because it is compared with file modification times.
    timespec writeStart{};
    ::clock_gettime(CLOCK_REALTIME, &writeStart);
    RemoveStaleTemporaries(path, writeStart);
    const QByteArray target = QFile::encodeName(path);
    mode_t mode = machine ? 0644 : 0600;
    struct stat st
    {
    };
    const bool exists = ::stat(target.constData(), &st) == 0;
    if (exists) {
        // An existing mode 0664 becomes 0644 on the machine-wide hive and stays 0664 on the
        // user's.
        mode = st.st_mode & 07777 & ~mode_t(S_ISUID | S_ISGID | S_ISVTX);
        if (machine)
            mode &= ~mode_t(S_IWGRP | S_IWOTH);
    }
    // The temporary file must lie in the same folder: rename replaces a file in one step only
    // within one file system.
    QByteArray temp = target + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        err = QStringLiteral("cannot create a temporary file beside %1 (%2)").arg(path, ErrnoText(errno));
        return false;
    }
    // The new file keeps the owner of the file it replaces (a new one that of its folder).
    if (exists)
        GiveTo(fd, st.st_uid, st.st_gid);
    else
        TakeFolderOwner(fd, FolderOf(path));
    // mkostemp creates the file with mode 0600, so the wanted mode is set explicitly, and fchmod
    // is not subject to the umask. The chain stops at the first failure, leaving errno with its
    // reason. The data is synced before the rename so that a crash does not leave the new name on
    // incomplete contents.
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, data) && ::fsync(fd) == 0;
    // Kept aside because close and unlink below may overwrite errno.
    int saved = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    // At this point the new contents are complete in the temporary file and the hive still has its
    // old ones.
    if (ok && BeforeHiveRename())
        BeforeHiveRename()(QFile::decodeName(temp));
    if (ok && ::rename(temp.constData(), target.constData()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        ::unlink(temp.constData());
        err = QStringLiteral("cannot write %1 (%2)").arg(path, ErrnoText(saved));
        return false;
    }
    const int dirFd =
        ::open(QFile::encodeName(FolderOf(path)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failing to open the folder is not an error: the new file is already in place by now.
    if (dirFd >= 0) {
        ::fsync(dirFd); // makes the rename itself durable
        ::close(dirFd);
    }
    return true;
}

// What a mutator reports back to UpdateHive. Unchanged counts as success but leaves the file
// untouched; Failed drops the changes.
enum class TMutation { Unchanged, Changed, Failed };
using TMutator = std::function<TMutation(THiveKey &root, QString &err)>;

// Reads, changes and replaces the hive file under its lock. False with err when the hive cannot be
// written or mutate fails; nothing is written when mutate changes nothing.
bool UpdateHive(TRootKey rootKey, const TMutator &mutate, QString &err)
{
    const QString path = HiveFilePath(rootKey);
    if (path.isEmpty()) {
        err = QStringLiteral("no such root key");
        return false;
    }
    const bool machine = IsMachineHive(rootKey);
    THiveLock lock;
    // The lock must be held before the file is read. Otherwise two writers could start from the
    // same contents, and the second rename would undo the first one's change.
    if (!lock.Open(path, machine, true, err))
        return false;
    THiveImage image = LoadHive(path);
    // Replacing such a file would wipe out settings that may still be repaired. A missing file
    // goes on with an empty tree.
    if (image.State == THiveState::Damaged || image.State == THiveState::Unreadable) {
        err = QStringLiteral("the settings file %1 is damaged or unreadable").arg(path);
        return false;
    }
    // The loaded tree may be in use by other readers, so the change is made on a copy. A mutator
    // may therefore fail halfway: the copy is simply thrown away.
    const std::unique_ptr<THiveKey> root = image.Root->Clone(image.Root->Name);
    const TMutation result = mutate(*root, err);
    if (result == TMutation::Failed)
        return false;
    if (result == TMutation::Unchanged)
        return true;
    return ReplaceFile(path, HiveToJson(*root), machine, err);
}

// Whether a write could replace the hive file now: its lock file opens for writing, its folder is
// writable and the file is whole. state is the file's state when the caller has just read it.
bool HiveCanBeWritten(TRootKey rootKey, std::optional<THiveState> state = std::nullopt)
{
    // The answer holds for this moment only, so a later write can still fail. Even asking may
    // create the hive's folder and its lock file, though not the hive.
    const QString path = HiveFilePath(rootKey);
    if (path.isEmpty())
        return false;
    QString err;
    THiveLock lock;
    if (!lock.Open(path, IsMachineHive(rootKey), false, err))
        return false;
    if (!state)
        state = LoadHive(path).State;
    return *state == THiveState::Ok || *state == THiveState::Missing;
}

// Either of the two rights is enough to make OpenKey demand a writable hive.
bool IsWriteMask(quint32 access)
{
    return (access & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) != 0;
}

} // namespace

// ---- Public functions -----------------------------------------------------------------------------

QString HiveFilePath(TRootKey root)
{
    // An environment variable that is set and not empty wins over the standard place. An unknown
    // root key gives an empty path, which callers take as failure.
    const char *var = nullptr;
    if (root == HKEY_CURRENT_USER)
        var = UserHiveEnvVar;
    else if (root == HKEY_LOCAL_MACHINE)
        var = MachineHiveEnvVar;
    else
        return QString();
    const QString fromEnv = qEnvironmentVariable(var);
    if (!fromEnv.isEmpty())
        return fromEnv;
    if (root == HKEY_LOCAL_MACHINE)
        return QStringLiteral("/etc/xdg/Quor/registry-machine.json");
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Quor/registry-user.json");
}

// The backslash separates the parts of a path, so it cannot occur in a name; control characters,
// empty names and names beyond MaxKeyNameLength are refused too. Both paths given by callers and
// names read from a file are held to this.
bool IsValidKeyName(const QString &name)
{
    if (name.isEmpty() || name.size() > MaxKeyNameLength)
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    return true;
}

// Returns the previous hook so that the caller can put it back.
TBeforeHiveRename SetBeforeHiveRename(TBeforeHiveRename hook)
{
    return std::exchange(BeforeHiveRename(), std::move(hook));
}

// Returns the previous reporter for the caller to restore. An empty reporter brings back the log
// and the warning output.
TRegistryReporter SetRegistryReporter(TRegistryReporter reporter)
{
    QMutexLocker lock(&ReportMutex());
    TRegistryReporter previous = std::move(Reporter());
    Reporter() = std::move(reporter);
    return previous;
}

void ReportRegistryProblem(TRegistryReportKind kind, const QString &message)
{
    TRegistryReporter reporter;
    {
        // The reporter is copied under the lock and called outside it, so it may itself report a
        // problem or install another reporter without a deadlock.
        QMutexLocker lock(&ReportMutex());
        reporter = Reporter();
    }
    if (reporter) {
        reporter(kind, message);
        return;
    }
    LogError(QStringLiteral("TRegistry"), QStringLiteral("ReportRegistryProblem"), message);
    qWarning("%s", qPrintable(message));
}

ERegistryException::ERegistryException(const QString &procName, const QString &msg)
    : ERQException(QStringLiteral("TRegistry"), procName, msg)
{
}

// ---- TRegistry ------------------------------------------------------------------------------------

TRegistry::TRegistry(quint32 access) : FAccess(access)
{
}

// The open path belongs to the old root key, so it is dropped first.
void TRegistry::SetRootKey(TRootKey root)
{
    CloseKey();
    FRootKey = root;
}

// Opens a key by its path from the root key, not relative to the key open so far. That one is
// closed first, so after a failure no key is open.
bool TRegistry::OpenKey(const QString &key, bool canCreate)
{
    CloseKey();
    QStringList parts;
    const QString path = HiveFilePath(FRootKey);
    if (path.isEmpty() || !SplitKeyPath(key, parts))
        return false;
    const bool forWrite = IsWriteMask(FAccess);
    THiveImage image = LoadHive(path);
    // The state just read is passed on, which spares a second reading of the hive. Access for
    // writing is refused here already, not at the first write.
    if (forWrite && !HiveCanBeWritten(FRootKey, image.State))
        return false;
    if (!FindKey(image.Root.get(), parts)) {
        if (!canCreate)
            return false;
        QString err;
        // True also when another program created the key since the file was read: the mutator then
        // finds nothing missing and no file is written.
        const bool created = UpdateHive(
            FRootKey,
            [&parts](THiveKey &root, QString &) {
                bool changed = false;
                EnsureKey(root, parts, changed);
                return changed ? TMutation::Changed : TMutation::Unchanged;
            },
            err);
        if (!created)
            return false;
    }
    FOpen = true;
    FOpenForWrite = forWrite;
    // The path is kept, not a pointer into the tree. Later calls look it up in the hive as it is
    // then, so they see changes by other programs and notice when the key has been deleted.
    FCurrentKey = parts;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const QString &key)
{
    // The access mask stays changed: a later OpenKey on the same object opens for reading too,
    // even if it was constructed for writing.
    FAccess = KEY_READ;
    return OpenKey(key, false);
}

void TRegistry::CloseKey()
{
    FOpen = false;
    FOpenForWrite = false;
    FCurrentKey.clear();
}

QString TRegistry::CurrentPath() const
{
    // Has no backslash at either end. The result is empty both for the root itself and when
    // nothing is open.
    return FCurrentKey.join(QLatin1Char('\\'));
}

bool TRegistry::HiveWritable() const
{
    return HiveCanBeWritten(FRootKey);
}

// Takes the lock and releases it on return, so it can wait up to HiveLockWaitMs. why receives the
// reason when the answer is false.
bool TRegistry::HiveLockFree(QString &why) const
{
    const QString path = HiveFilePath(FRootKey);
    if (path.isEmpty()) {
        why = QStringLiteral("no such root key");
        return false;
    }
    THiveLock lock;
    return lock.Open(path, IsMachineHive(FRootKey), true, why);
}

// Needs no open key. A damaged or unreadable hive reads as empty, so every path but the root's is
// then missing.
bool TRegistry::KeyExists(const QString &key) const
{
    QStringList parts;
    const QString path = HiveFilePath(FRootKey);
    if (path.isEmpty() || !SplitKeyPath(key, parts))
        return false;
    THiveImage image = LoadHive(path);
    return FindKey(image.Root.get(), parts) != nullptr;
}

// Creates the missing keys along the path; a key that is already there counts as success. Neither
// an open key nor the access mask matters here.
bool TRegistry::CreateKey(const QString &key)
{
    QStringList parts;
    if (!SplitKeyPath(key, parts))
        return false;
    QString err;
    return UpdateHive(
        FRootKey,
        [&parts](THiveKey &root, QString &) {
            bool changed = false;
            EnsureKey(root, parts, changed);
            return changed ? TMutation::Changed : TMutation::Unchanged;
        },
        err);
}

// Removes the key with everything below it. The root cannot be deleted, and a missing key gives
// false.
bool TRegistry::DeleteKey(const QString &key)
{
    QStringList parts;
    if (!SplitKeyPath(key, parts) || parts.isEmpty())
        return false;
    QString err;
    return UpdateHive(
        FRootKey,
        [&parts](THiveKey &root, QString &) {
            // All parts but the last lead to the parent: A\B gives A, and a single part gives the
            // root.
            THiveKey *parent = FindKey(&root, parts.mid(0, parts.size() - 1));
            if (!parent || !parent->Keys.erase(Fold(parts.last())))
                return TMutation::Failed;
            return TMutation::Changed;
        },
        err);
}

// Copies a key with its values and subkeys, creating the missing parents of the target. It fails
// when the source is missing or the target exists, so nothing is merged or overwritten.
bool TRegistry::CopyKey(const QString &source, const QString &dest)
{
    QStringList from, to;
    // A target equal to the source or below it is refused: A to A\B fails, A to AB is allowed. As
    // the root is a prefix of every path, it cannot be copied.
    if (!SplitKeyPath(source, from) || !SplitKeyPath(dest, to) || to.isEmpty() || SameKeyPrefix(from, to))
        return false;
    QString err;
    return UpdateHive(
        FRootKey,
        [&from, &to](THiveKey &root, QString &) {
            const THiveKey *src = FindKey(&root, from);
            if (!src || FindKey(&root, to))
                return TMutation::Failed;
            std::unique_ptr<THiveKey> copy = src->Clone(to.last());
            bool created = false;
            THiveKey *parent = EnsureKey(root, to.mid(0, to.size() - 1), created);
            parent->Keys[Fold(to.last())] = std::move(copy);
            return TMutation::Changed;
        },
        err);
}

// The hive path needs no check here, since FOpen is set only after OpenKey found one and
// SetRootKey closes the key. Names come sorted by their folded form but in their own spelling.
QStringList TRegistry::GetKeyNames() const
{
    QStringList names;
    if (!FOpen)
        return names;
    THiveImage image = LoadHive(HiveFilePath(FRootKey));
    if (const THiveKey *key = FindKey(image.Root.get(), FCurrentKey))
        for (const auto &[folded, child] : key->Keys)
            names.append(child->Name);
    return names;
}

// Gives the names in the order the values were first written, not sorted.
QStringList TRegistry::GetValueNames() const
{
    QStringList names;
    if (!FOpen)
        return names;
    THiveImage image = LoadHive(HiveFilePath(FRootKey));
    if (const THiveKey *key = FindKey(image.Root.get(), FCurrentKey))
        for (const THiveValue &v : key->Values)
            names.append(v.Name);
    return names;
}

bool TRegistry::HasSubKeys() const
{
    return !GetKeyNames().isEmpty();
}

// rdUnknown covers a closed key, a key deleted since it was opened and a missing value. Stored
// values are strings or integers, so ValueExists can use it as the sign for absence.
TRegDataType TRegistry::GetDataType(const QString &name) const
{
    if (!FOpen)
        return TRegDataType::rdUnknown;
    THiveImage image = LoadHive(HiveFilePath(FRootKey));
    THiveKey *key = FindKey(image.Root.get(), FCurrentKey);
    const THiveValue *v = key ? key->Value(name) : nullptr;
    return v ? v->Type : TRegDataType::rdUnknown;
}

bool TRegistry::ValueExists(const QString &name) const
{
    return GetDataType(name) != TRegDataType::rdUnknown;
}

// False for a missing value and for an integer alike; value is then left as it was. Nothing is
// converted between the types.
bool TRegistry::TryReadString(const QString &name, QString &value) const
{
    if (!FOpen)
        return false;
    THiveImage image = LoadHive(HiveFilePath(FRootKey));
    THiveKey *key = FindKey(image.Root.get(), FCurrentKey);
    const THiveValue *v = key ? key->Value(name) : nullptr;
    if (!v || v->Type != TRegDataType::rdString)
        return false;
    value = v->Text;
    return true;
}

bool TRegistry::TryReadInteger(const QString &name, qint32 &value) const
{
    if (!FOpen)
        return false;
    THiveImage image = LoadHive(HiveFilePath(FRootKey));
    THiveKey *key = FindKey(image.Root.get(), FCurrentKey);
    const THiveValue *v = key ? key->Value(name) : nullptr;
    if (!v || v->Type != TRegDataType::rdInteger)
        return false;
    value = v->Number;
    return true;
}

QString TRegistry::ReadString(const QString &name) const
{
    QString value;
    if (TryReadString(name, value))
        return value;
    // A missing value reads as empty text; one of another type is an error and throws.
    if (GetDataType(name) == TRegDataType::rdUnknown)
        return QString();
    throw ERegistryException(QStringLiteral("ReadString"),
                             QStringLiteral("Invalid data type for '%1'").arg(name));
}

// Unlike ReadString this throws for a missing value too, as no number could stand for absence.
qint32 TRegistry::ReadInteger(const QString &name) const
{
    qint32 value = 0;
    if (!TryReadInteger(name, value))
        throw ERegistryException(QStringLiteral("ReadInteger"),
                                 QStringLiteral("Invalid data type for '%1'").arg(name));
    return value;
}

bool TRegistry::ReadBool(const QString &name) const
{
    // Any number but 0 is true, and a missing or non-integer value throws as in ReadInteger.
    return ReadInteger(name) != 0;
}

bool TRegistry::CanWrite() const
{
    return FOpen && FOpenForWrite;
}

// All value writes end here. procName names the public method in the exception thrown when the
// value could not be stored.
void TRegistry::WriteValue(const QString &procName, const QString &name, TRegDataType type,
                           const QString &text, qint32 number)
{
    QString err;
    if (!CanWrite()) {
        err = QStringLiteral("the key is not open for writing");
    } else {
        const QStringList keyPath = FCurrentKey;
        const bool written = UpdateHive(
            FRootKey,
            [&](THiveKey &root, QString &e) {
                // Looked up again under the lock, because another program may have deleted the key
                // since it was opened. It is not created anew.
                THiveKey *key = FindKey(&root, keyPath);
                if (!key) {
                    e = QStringLiteral("the key has been deleted");
                    return TMutation::Failed;
                }
                if (THiveValue *v = key->Value(name)) {
                    // Writing the same value again leaves the file alone, so its identity and the
                    // cached tree stay valid.
                    if (v->Type == type && v->Text == text && v->Number == number)
                        return TMutation::Unchanged;
                    // An existing value keeps its place and its spelling even when its type
                    // changes.
                    v->Type = type;
                    v->Text = text;
                    v->Number = number;
                } else {
                    key->AddValue(THiveValue{name, type, text, number});
                }
                return TMutation::Changed;
            },
            err);
        // Makes sure that a failed write always has a text, since the exception below depends on
        // err not being empty.
        if (!written && err.isEmpty())
            err = QStringLiteral("the settings file cannot be written");
        else if (written)
            err.clear();
    }
    if (!err.isEmpty())
        throw ERegistryException(procName, QStringLiteral("Failed to set data for '%1': %2").arg(name, err));
}

// Passes 0 for the unused number, as WriteInteger passes an empty text. A value loaded from the
// file has the same defaults, so the comparison in WriteValue works.
void TRegistry::WriteString(const QString &name, const QString &value)
{
    WriteValue(QStringLiteral("WriteString"), name, TRegDataType::rdString, value, 0);
}

void TRegistry::WriteInteger(const QString &name, qint32 value)
{
    WriteValue(QStringLiteral("WriteInteger"), name, TRegDataType::rdInteger, QString(), value);
}

// There is no boolean type in the hive: true is stored as the integer 1 and false as 0.
void TRegistry::WriteBool(const QString &name, bool value)
{
    WriteValue(QStringLiteral("WriteBool"), name, TRegDataType::rdInteger, QString(), value ? 1 : 0);
}

// Reports failure by its result instead of throwing. It is false as well when the value does not
// exist, so false does not always mean that the hive could not be written.
bool TRegistry::DeleteValue(const QString &name)
{
    if (!CanWrite())
        return false;
    QString err;
    const QStringList keyPath = FCurrentKey;
    return UpdateHive(
        FRootKey,
        [&](THiveKey &root, QString &) {
            THiveKey *key = FindKey(&root, keyPath);
            if (!key)
                return TMutation::Failed;
            return key->RemoveValue(name) ? TMutation::Changed : TMutation::Failed;
        },
        err);
}
