// The client settings store: every value of the layout, the derived logging values, the
// synchronisation from the machine-wide settings and the copy of the former product key.
#include "hive_helper.h"
#include "rqregistry.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <csignal>
#include <sys/resource.h>

namespace {

// The trailing backslash lets a connection name be appended directly. The path is also used as it
// stands for the DefaultConnection value, which is why the backslash shows up in the error text
// expected when SetDefaultConnection fails.
const QString ConnKey = QStringLiteral("Software\\Quor\\Connections\\");
const QString MainKey = QStringLiteral("Software\\Quor\\Connections\\Main");
const QString LoggingKey = QStringLiteral("Software\\Quor\\Logging");
const QString QuorKey = QStringLiteral("Software\\Quor");
// The stamps in the LogSensitive cases are chosen around this noon. Moving it would shift both
// edges of the accepted window, which runs from just after 2024-05-10 12:00:00 up to and including
// 2024-05-11 12:00:00.
const QDateTime FixedNow(QDate(2024, 5, 10), QTime(12, 0, 0));

// Gives each test its own APPDATA folder and a stopped clock on top of what THiveTest provides.
// The tests drive the store through its methods and then check the stored values directly with the
// inherited Get, Put and Has helpers, so a getter and a setter that are wrong in the same way
// cannot hide each other.
class RQRegistryTest : public THiveTest
{
protected:
    // The base set-up runs first because AppData() is built from its Folder(). The clock is in
    // place before a test creates a store, so LogSensitive is judged against FixedNow from the
    // first call.
    void SetUp() override
    {
        THiveTest::SetUp();
        // The environment belongs to the process, not to the fixture. Setting the variable here
        // for each test also undoes a qunsetenv left behind by an earlier one.
        qputenv("APPDATA", AppData().toLocal8Bit());
        TRQRegistry::SetClock([] { return FixedNow; });
    }
    void TearDown() override
    {
        // The clock is static in TRQRegistry and would outlive the fixture, so it is replaced by
        // an empty function before the base tears down.
        TRQRegistry::SetClock({});
        THiveTest::TearDown();
    }

    QString AppData() const { return Folder() + QStringLiteral("/appdata"); }

    // A store whose creation has run, with the Logging key removed again so that every logging value
    // reads as absent.
    std::unique_ptr<TRQRegistry> StoreWithoutLogging()
    {
        // Creating a store writes logging defaults such as LogSize 500 and LogLevel "Debug". The
        // key therefore has to be deleted after the construction; deleting it before would leave
        // the defaults in place.
        auto store = std::make_unique<TRQRegistry>();
        TRegistry reg;
        reg.DeleteKey(LoggingKey);
        return store;
    }

    // Returns the message of the EOpenKeyFailure raised by the call. When nothing is raised the
    // marker text comes back, so the comparison in the test fails and shows the reason. An
    // exception of another type is not caught and fails the test by itself.
    template <typename F> static QString OpenKeyFailureOf(F call)
    {
        try {
            call();
        } catch (const EOpenKeyFailure &e) {
            return e.Message();
        }
        return QStringLiteral("<no EOpenKeyFailure>");
    }
};

// ---- Per-connection values --------------------------------------------------------------------

enum class TNoKey { Raises, Empty, CurrentUser };

// One row describes one text value of a connection. The member pointers let a single loop run the
// same checks for each getter and setter pair, and the last three fields hold where the pairs
// differ.
struct TConnStringCase
{
    const char *ValueName;
    QString (TRQRegistry::*Get)(const QString &);
    void (TRQRegistry::*Set)(const QString &, const QString &);
    // What the getter does when the connection has no key at all. A key that exists without the
    // value is another case and reads as an empty text in each row.
    TNoKey WhenNoKey;
    bool WrongTypeRaises;  // else reads "current_user"
    bool SetterCreatesKey; // else raises "Error opening key: ..."
};

// DnStorage is the odd row: it falls back to "current_user" where others raise, and its setter
// creates a missing connection. LocationName is the one row that reads empty for a missing
// connection. A new text value of a connection needs a row here to be covered by the loop.
const TConnStringCase ConnStringCases[] = {
    {"LocationName", &TRQRegistry::GetLocationName, &TRQRegistry::SetLocationName, TNoKey::Empty, true,
     false},
    {"TAPIDriver", &TRQRegistry::GetTAPIDriver, &TRQRegistry::SetTAPIDriver, TNoKey::Raises, true, false},
    {"TAPIProvider", &TRQRegistry::GetTAPIProvider, &TRQRegistry::SetTAPIProvider, TNoKey::Raises, true,
     false},
    {"DnStorage", &TRQRegistry::GetDnStorage, &TRQRegistry::SetDnStorage, TNoKey::CurrentUser, false, true},
    {"ScreenPopConfigFile", &TRQRegistry::GetScreenPopConfigFile, &TRQRegistry::SetScreenPopConfigFile,
     TNoKey::Raises, true, false},
    {"pellorUrlCompanyName", &TRQRegistry::GetCompanyName, &TRQRegistry::SetCompanyName, TNoKey::Raises, true,
     false},
    {"pellorUrl", &TRQRegistry::GetCWBaseURL, &TRQRegistry::SetCWBaseURL, TNoKey::Raises, true, false},
};

} // namespace

// The rows share one store and the Main key but do not disturb each other, because each one
// touches only its own value name and its own ghost connection.
TEST_F(RQRegistryTest, ConnectionTextValuesReadTheirDefaultsAndWhatWasWritten)
{
    TRQRegistry store;
    store.AddConnection(QStringLiteral("Main"));
    for (const TConnStringCase &c : ConnStringCases) {
        const QString name = QLatin1String(c.ValueName);
        SCOPED_TRACE(c.ValueName);
        auto get = [&](const QString &conn) { return (store.*c.Get)(conn); };
        auto set = [&](const QString &conn, const QString &v) { (store.*c.Set)(conn, v); };

        // Nothing has been written for this name yet. DnStorage reads empty here too: its
        // "current_user" fallback applies to a missing key or a wrong type, not to a missing
        // value.
        EXPECT_EQ(get(QStringLiteral("Main")), QString());
        set(QStringLiteral("main"), QStringLiteral("value of ") + name);
        // Written through "main" and read through "MAIN", while the key was added as "Main":
        // connection names are matched without regard to case.
        EXPECT_EQ(get(QStringLiteral("MAIN")), QStringLiteral("value of ") + name);
        EXPECT_EQ(GetString(HKEY_CURRENT_USER, MainKey, name), QStringLiteral("value of ") + name);

        // Replaces the text just written by an integer under the same name, so the getter finds a
        // value that is present but of the wrong type.
        PutInteger(HKEY_CURRENT_USER, MainKey, name, 5);
        if (c.WrongTypeRaises)
            EXPECT_THROW(get(QStringLiteral("Main")), ERegistryException);
        else
            EXPECT_EQ(get(QStringLiteral("Main")), QStringLiteral("current_user"));

        switch (c.WhenNoKey) {
        case TNoKey::Raises:
            EXPECT_EQ(OpenKeyFailureOf([&] { get(QStringLiteral("Nowhere")); }),
                      QStringLiteral("Error opening key: Software\\Quor\\Connections\\Nowhere"));
            break;
        case TNoKey::Empty:
            EXPECT_EQ(get(QStringLiteral("Nowhere")), QString());
            break;
        case TNoKey::CurrentUser:
            EXPECT_EQ(get(QStringLiteral("Nowhere")), QStringLiteral("current_user"));
            break;
        }

        // The value name is part of the ghost's name, so the connection that the DnStorage row
        // creates cannot make a later row's setter succeed.
        const QString ghost = QStringLiteral("Ghost") + name;
        if (c.SetterCreatesKey) {
            set(ghost, QStringLiteral("none"));
            EXPECT_EQ(get(ghost), QStringLiteral("none"));
        } else {
            EXPECT_EQ(OpenKeyFailureOf([&] { set(ghost, QStringLiteral("x")); }),
                      QStringLiteral("Error opening key: Software\\Quor\\Connections\\") + ghost);
            // A setter that raises must not leave a half-made connection behind, since that would
            // then appear in ConnectionNames.
            EXPECT_FALSE(store.ConnectionExists(ghost));
        }
    }
    // The failures in this test are raised to the caller or read as a fallback. The report channel
    // is for a value write that fails after its key has opened, which has not happened here.
    EXPECT_TRUE(FWriteReports.isEmpty());
}

TEST_F(RQRegistryTest, SetDnStorageOnAHiveThatCannotBeWrittenNamesTheConnection)
{
    // The store has to exist before the hive becomes read-only, because creation writes to it.
    // Main is never added, yet that alone would not fail: SetDnStorage creates the key when it
    // can, so the message comes from the refused creation. It names the connection instead of the
    // key path.
    TRQRegistry store;
    MakeReadOnly(UserHive());
    EXPECT_EQ(OpenKeyFailureOf([&] { store.SetDnStorage(QStringLiteral("Main"), QStringLiteral("none")); }),
              QStringLiteral("Error opening key. Does connection Main exist?"));
}

TEST_F(RQRegistryTest, ConnectionBooleansAreIntegersAndDefaultWhenUnreadable)
{
    const struct
    {
        const char *ValueName;
        bool (TRQRegistry::*Get)(const QString &);
        void (TRQRegistry::*Set)(const QString &, bool);
        // The two rows have opposite defaults, so a getter that returned a fixed value for
        // unreadable data would fail in one of them.
        bool Default;     // absent or not an integer
        bool NoKeyRaises; // else reads Default
    } cases[] = {
        {"AutoUpdateEndpoints", &TRQRegistry::GetUpdateConnectionEndpoints,
         &TRQRegistry::SetUpdateConnectionEndpoints, true, true},
        {"BypassProxy", &TRQRegistry::GetBypassProxy, &TRQRegistry::SetBypassProxy, false, false},
    };
    TRQRegistry store;
    store.AddConnection(QStringLiteral("Main"));
    // The order of the steps matters: each row starts with the value absent, then goes through 1,
    // 0, -7 and finally a text, each replacing the one before under the same name.
    for (const auto &c : cases) {
        const QString name = QLatin1String(c.ValueName);
        SCOPED_TRACE(c.ValueName);
        auto get = [&](const QString &conn) { return (store.*c.Get)(conn); };

        EXPECT_EQ(get(QStringLiteral("Main")), c.Default);
        (store.*c.Set)(QStringLiteral("Main"), true);
        EXPECT_TRUE(get(QStringLiteral("Main")));
        EXPECT_EQ(GetInteger(HKEY_CURRENT_USER, MainKey, name), 1);
        (store.*c.Set)(QStringLiteral("Main"), false);
        EXPECT_FALSE(get(QStringLiteral("Main")));
        EXPECT_EQ(GetInteger(HKEY_CURRENT_USER, MainKey, name), 0);
        // Any integer other than 0 counts as true, not just the 1 that the setter writes.
        PutInteger(HKEY_CURRENT_USER, MainKey, name, -7);
        EXPECT_TRUE(get(QStringLiteral("Main")));
        // The text "1" is not converted but treated as unreadable. BypassProxy is the row that
        // proves it, since its default is false while a converted "1" would read true.
        PutString(HKEY_CURRENT_USER, MainKey, name, QStringLiteral("1"));
        EXPECT_EQ(get(QStringLiteral("Main")), c.Default);

        if (c.NoKeyRaises)
            EXPECT_EQ(OpenKeyFailureOf([&] { get(QStringLiteral("Nowhere")); }),
                      QStringLiteral("Error opening key: Software\\Quor\\Connections\\Nowhere"));
        else
            EXPECT_EQ(get(QStringLiteral("Nowhere")), c.Default);
        // Both setters raise for an unknown connection, also BypassProxy, whose getter quietly
        // returns its default for the same name.
        EXPECT_EQ(OpenKeyFailureOf([&] { (store.*c.Set)(QStringLiteral("Nowhere"), true); }),
                  QStringLiteral("Error opening key: Software\\Quor\\Connections\\Nowhere"));
    }
}

TEST_F(RQRegistryTest, ConnectionsAndEndpoints)
{
    TRQRegistry store;
    EXPECT_TRUE(store.ConnectionNames().isEmpty());
    // Appending an empty name to the connections path gives the path of the parent key, which must
    // not pass for a connection.
    EXPECT_FALSE(store.ConnectionExists(QString()));
    store.AddConnection(QStringLiteral("Main"));
    store.AddConnection(QStringLiteral("backup"));
    store.AddConnection(QStringLiteral("MAIN")); // the same key
    // The second add of the same key keeps the first spelling, "Main". The list is sorted without
    // regard to case: by character code "Main" would come before "backup".
    EXPECT_EQ(store.ConnectionNames(), QStringList({"backup", "Main"}));
    EXPECT_TRUE(store.ConnectionExists(QStringLiteral("main")));

    EXPECT_EQ(OpenKeyFailureOf(
                  [&] { store.AddConnectionEndPoint(QStringLiteral("Nowhere"), QStringLiteral("h"), 1); }),
              QStringLiteral("Error opening key: Software\\Quor\\Connections\\Nowhere"));
    // Adding an endpoint must not create its connection as a side effect, although the endpoint's
    // key would lie below it.
    EXPECT_FALSE(store.ConnectionExists(QStringLiteral("Nowhere")));
    store.AddConnectionEndPoint(QStringLiteral("Main"), QStringLiteral("host1.example"), 3000);
    store.AddConnectionEndPoint(QStringLiteral("Main"), QStringLiteral("10.0.0.2"), 3001);
    // Sorted by name and not by the order of adding: host1.example was added first.
    EXPECT_EQ(store.GetConnectionEndPoints(QStringLiteral("Main")),
              QStringList({"10.0.0.2", "host1.example"}));
    EXPECT_EQ(store.GetConnectionEndPointPort(QStringLiteral("Main"), QStringLiteral("HOST1.example")), 3000);
    store.SetConnectionEndPointPort(QStringLiteral("Main"), QStringLiteral("10.0.0.2"), 4000);
    EXPECT_EQ(store.GetConnectionEndPointPort(QStringLiteral("Main"), QStringLiteral("10.0.0.2")), 4000);
    EXPECT_EQ(GetInteger(HKEY_CURRENT_USER, MainKey + QStringLiteral("\\10.0.0.2"), QStringLiteral("Port")),
              4000);

    // Port reads 0 when the endpoint or the value is missing or the value is a text.
    EXPECT_EQ(store.GetConnectionEndPointPort(QStringLiteral("Main"), QStringLiteral("nohost")), 0);
    PutString(HKEY_CURRENT_USER, MainKey + QStringLiteral("\\10.0.0.2"), QStringLiteral("Port"),
              QStringLiteral("80"));
    EXPECT_EQ(store.GetConnectionEndPointPort(QStringLiteral("Main"), QStringLiteral("10.0.0.2")), 0);
    // Writing a port is stricter than reading one. The getter answers 0 for an unknown endpoint,
    // whereas the setter raises and leaves it to AddConnectionEndPoint to create the key.
    EXPECT_EQ(OpenKeyFailureOf([&] {
                  store.SetConnectionEndPointPort(QStringLiteral("Main"), QStringLiteral("nohost"), 1);
              }),
              QStringLiteral("Error opening key: Software\\Quor\\Connections\\Main\\nohost"));
    EXPECT_EQ(OpenKeyFailureOf([&] { store.GetConnectionEndPoints(QStringLiteral("Nowhere")); }),
              QStringLiteral("Error opening key: Software\\Quor\\Connections\\Nowhere"));

    store.RemoveConnectionEndPoint(QStringLiteral("Main"), QStringLiteral("host1.example"));
    EXPECT_EQ(store.GetConnectionEndPoints(QStringLiteral("Main")), QStringList({"10.0.0.2"}));
    // Removing the same endpoint twice raises, so a caller that may repeat a removal has to expect
    // the failure.
    EXPECT_EQ(OpenKeyFailureOf([&] {
                  store.RemoveConnectionEndPoint(QStringLiteral("Main"), QStringLiteral("host1.example"));
              }),
              QStringLiteral("Error deleting key: Software\\Quor\\Connections\\Main\\host1.example"));
    store.ClearConnectionEndPoints(QStringLiteral("Main"));
    // An empty list also proves that the connection itself survived the clearing, because
    // GetConnectionEndPoints raises when the connection has no key.
    EXPECT_TRUE(store.GetConnectionEndPoints(QStringLiteral("Main")).isEmpty());

    // The connection gets an endpoint again so that RemoveConnection has a subkey to take along.
    // It is then removed as "main", although it was added as "Main".
    store.AddConnectionEndPoint(QStringLiteral("Main"), QStringLiteral("h"), 1);
    store.RemoveConnection(QStringLiteral("main"));
    EXPECT_FALSE(HasKey(HKEY_CURRENT_USER, MainKey));
    EXPECT_EQ(OpenKeyFailureOf([&] { store.RemoveConnection(QStringLiteral("Main")); }),
              QStringLiteral("Error deleting key: Software\\Quor\\Connections\\Main"));
    // Clearing an empty list is not an error, unlike removing a single connection that is gone.
    store.ClearConnections();
    EXPECT_TRUE(store.ConnectionNames().isEmpty());
}

TEST_F(RQRegistryTest, NamesThatAreNotOneKeyNameNeverReachAnotherKey)
{
    // Names are appended to a key path, so a backslash in a name would lead to another level of
    // the tree. The calls below try this with names for connections, endpoints and products.
    TRQRegistry store;
    store.AddConnection(QStringLiteral("Main"));
    // Accepted as a path, this name would create a key directly below Main, where it would count
    // as an endpoint. The endpoint list checked further down must stay empty.
    EXPECT_EQ(OpenKeyFailureOf([&] { store.AddConnection(QStringLiteral("Main\\Evil")); }),
              QStringLiteral("Error creating key: Software\\Quor\\Connections\\Main\\Evil"));
    EXPECT_EQ(OpenKeyFailureOf(
                  [&] { store.AddConnectionEndPoint(QStringLiteral("Main"), QStringLiteral("a\\b"), 1); }),
              QStringLiteral("Error creating key: Software\\Quor\\Connections\\Main\\a\\b"));
    // With the trailing backslash the path could resolve to Main itself and delete it. The final
    // list of connections shows that Main is still there.
    EXPECT_EQ(OpenKeyFailureOf([&] { store.RemoveConnection(QStringLiteral("Main\\")); }),
              QStringLiteral("Error deleting key: Software\\Quor\\Connections\\Main\\"));
    EXPECT_FALSE(store.ConnectionExists(QStringLiteral("Main\\")));
    EXPECT_TRUE(store.GetConnectionEndPoints(QStringLiteral("Main")).isEmpty());
    // The first argument becomes the part of the path between Software\Quor and GUI\LastSession.
    // This writer raises nothing when its key does not open, so the effect can only be checked
    // through the list of connections.
    store.SetLastUserId(QStringLiteral("..\\..\\Connections"), QStringLiteral("x"));
    EXPECT_EQ(store.ConnectionNames(), QStringList({"Main"}));
    // Reads as a connection without a key, for which GetLocationName returns an empty text instead
    // of raising.
    EXPECT_EQ(store.GetLocationName(QStringLiteral("Main\\..")), QString());
}

TEST_F(RQRegistryTest, DefaultConnectionReadsOnlyAnExistingConnection)
{
    TRQRegistry store;
    EXPECT_EQ(store.DefaultConnection(), QString());
    store.SetDefaultConnection(QStringLiteral("main"));
    EXPECT_EQ(GetString(HKEY_CURRENT_USER, ConnKey, QStringLiteral("DefaultConnection")),
              QStringLiteral("main"));
    // The name is stored but reads as empty as long as no such connection exists. The setter does
    // not check this, so a default may be chosen before its connection is added.
    EXPECT_EQ(store.DefaultConnection(), QString());
    store.AddConnection(QStringLiteral("Main"));
    // The check against the existing connections ignores case, but the result is the stored text
    // "main" and not the spelling of the key, "Main". Callers must compare it without regard to
    // case.
    EXPECT_EQ(store.DefaultConnection(), QStringLiteral("main"));
    store.RemoveConnection(QStringLiteral("Main"));
    EXPECT_EQ(store.DefaultConnection(), QString());

    // Main has been removed by now and the getter still raises, so a value of the wrong type is
    // noticed before the question whether the connection exists.
    PutInteger(HKEY_CURRENT_USER, ConnKey, QStringLiteral("DefaultConnection"), 1);
    EXPECT_THROW(store.DefaultConnection(), ERegistryException);

    MakeReadOnly(UserHive());
    EXPECT_EQ(OpenKeyFailureOf([&] { store.SetDefaultConnection(QStringLiteral("x")); }),
              QStringLiteral("Error opening key: Software\\Quor\\Connections\\"));
}

TEST_F(RQRegistryTest, LastSessionKeepsTheLoginTextOnlyWhenItDiffersFromTheUserId)
{
    // The product name, here Admin, is a level of its own in the path. That is why the user id
    // stored for Admin is not seen for Agent.
    const QString key = QStringLiteral("Software\\Quor\\Admin\\GUI\\LastSession");
    TRQRegistry store;
    EXPECT_EQ(store.GetLastUserId(QStringLiteral("Admin")), QString());
    EXPECT_EQ(store.GetLastLoginStr(QStringLiteral("Admin")), QString());
    // The user id has to be written before the login texts, as SetLastLoginStr compares against it
    // and GetLastLoginStr falls back to it.
    store.SetLastUserId(QStringLiteral("Admin"), QStringLiteral("jdoe"));
    EXPECT_EQ(GetString(HKEY_CURRENT_USER, key, QStringLiteral("UserId")), QStringLiteral("jdoe"));
    EXPECT_EQ(store.GetLastUserId(QStringLiteral("Admin")), QStringLiteral("jdoe"));
    EXPECT_EQ(store.GetLastUserId(QStringLiteral("Agent")), QString());

    // The rows build on each other. "jdoe" equals the user id and must remove the "JDoe@corp"
    // stored by the row before, not merely skip the write; the empty text must likewise remove
    // "Jdoe". After a removal the getter returns the user id.
    const struct
    {
        const char *Typed;
        bool Stored;
        const char *ReadsAs;
    } cases[] = {
        {"JDoe@corp", true, "JDoe@corp"},
        {"jdoe", false, "jdoe"}, // the same as UserId
        {"Jdoe", true, "Jdoe"},  // compared exactly
        {"", false, "jdoe"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Typed);
        store.SetLastLoginStr(QStringLiteral("Admin"), QLatin1String(c.Typed));
        EXPECT_EQ(HasValue(HKEY_CURRENT_USER, key, QStringLiteral("LoginStr")), c.Stored);
        EXPECT_EQ(store.GetLastLoginStr(QStringLiteral("Admin")), QLatin1String(c.ReadsAs));
    }
    PutInteger(HKEY_CURRENT_USER, key, QStringLiteral("UserId"), 3);
    EXPECT_THROW(store.GetLastUserId(QStringLiteral("Admin")), ERegistryException);

    // Writers whose key does not open write nothing and report nothing.
    MakeReadOnly(UserHive());
    // Agent is used because it has no key yet, so the HasKey check below can tell that nothing was
    // created. Admin already has its key from the steps above.
    store.SetLastUserId(QStringLiteral("Agent"), QStringLiteral("x"));
    store.SetLastLoginStr(QStringLiteral("Agent"), QStringLiteral("y"));
    EXPECT_FALSE(HasKey(HKEY_CURRENT_USER, QStringLiteral("Software\\Quor\\Agent")));
    EXPECT_TRUE(FWriteReports.isEmpty());
}

TEST_F(RQRegistryTest, LoggingValuesReadTheirDefaultsAndWhatWasWritten)
{
    // A normally created store would show the values written at creation, such as LogSize 500,
    // instead of the results for absent values checked first.
    auto store = StoreWithoutLogging();
    TRQRegistry &s = *store;

    EXPECT_EQ(s.LogLevel(), QString());
    EXPECT_EQ(s.LogSize(), 0);
    EXPECT_EQ(s.NoOfLogFiles(), 0);
    EXPECT_EQ(s.LogSensitiveEndTime(), QString());
    EXPECT_FALSE(s.LogSensitive());

    s.SetLogLevel(QStringLiteral("Error"));
    s.SetLogSize(750);
    s.SetNoOfLogFiles(4);
    s.SetLogSensitiveEndTime(QStringLiteral("2024-05-10 13:00:00"));
    s.SetLogFilePath(QStringLiteral("/var/log/quor"));
    EXPECT_EQ(s.LogLevel(), QStringLiteral("Error"));
    EXPECT_EQ(s.LogSize(), 750);
    EXPECT_EQ(s.NoOfLogFiles(), 4);
    EXPECT_EQ(s.LogSensitiveEndTime(), QStringLiteral("2024-05-10 13:00:00"));
    // The end time of 13:00 is one hour after FixedNow, so it lies within the accepted 24 hours.
    EXPECT_TRUE(s.LogSensitive());
    EXPECT_EQ(s.LogFilePath(), QStringLiteral("/var/log/quor"));
    EXPECT_EQ(GetString(HKEY_CURRENT_USER, LoggingKey, QStringLiteral("LogLevel")), QStringLiteral("Error"));
    EXPECT_EQ(GetInteger(HKEY_CURRENT_USER, LoggingKey, QStringLiteral("LogSize")), 750);
    EXPECT_EQ(GetInteger(HKEY_CURRENT_USER, LoggingKey, QStringLiteral("NoOfLogFiles")), 4);

    // Wrong types: integers read 0, texts raise, LogSensitive reads off.
    PutString(HKEY_CURRENT_USER, LoggingKey, QStringLiteral("LogSize"), QStringLiteral("750"));
    PutString(HKEY_CURRENT_USER, LoggingKey, QStringLiteral("NoOfLogFiles"), QStringLiteral("4"));
    PutInteger(HKEY_CURRENT_USER, LoggingKey, QStringLiteral("LogLevel"), 1);
    // The value named LogSensitive holds the end time as a text, not a flag. With an integer in
    // it, LogSensitiveEndTime raises but LogSensitive answers false, so a caller asking whether
    // sensitive data may be logged gets no exception and the cautious answer.
    PutInteger(HKEY_CURRENT_USER, LoggingKey, QStringLiteral("LogSensitive"), 1);
    PutInteger(HKEY_CURRENT_USER, LoggingKey, QStringLiteral("LogFilePath"), 1);
    EXPECT_EQ(s.LogSize(), 0);
    EXPECT_EQ(s.NoOfLogFiles(), 0);
    EXPECT_THROW(s.LogLevel(), ERegistryException);
    EXPECT_THROW(s.LogSensitiveEndTime(), ERegistryException);
    EXPECT_THROW(s.LogFilePath(), ERegistryException);
    EXPECT_FALSE(s.LogSensitive());

    // Writers whose key does not open write nothing and report nothing.
    TRegistry reg;
    // The key has to go while the hive can still be written. With it gone, its absence after the
    // three setters proves that they created nothing.
    reg.DeleteKey(LoggingKey);
    MakeReadOnly(UserHive());
    s.SetLogLevel(QStringLiteral("Debug"));
    s.SetLogSize(1);
    s.SetLogFilePath(QStringLiteral("/tmp"));
    EXPECT_FALSE(HasKey(HKEY_CURRENT_USER, LoggingKey));
    EXPECT_TRUE(FWriteReports.isEmpty());
}

TEST_F(RQRegistryTest, LogSensitiveIsOnOnlyUntilAnEndTimeAtMost24HoursAhead)
{
    // The window is open at its start and closed at its end: an end time equal to now is off, one
    // exactly 24 hours ahead is on. Seconds may be left out, as in "2024-05-10 18:30", and a date
    // alone means its midnight, which for 2024-05-11 is twelve hours ahead. A text that is no
    // valid time, such as month 13, reads as off and raises nothing.
    const struct
    {
        const char *Text;
        bool On;
    } cases[] = {
        {"", false},
        {"garbage", false},
        {"2024-13-01", false},
        {"2024-05-10 11:59:59", false}, // past
        {"2024-05-10 12:00:00", false}, // exactly now
        {"2024-05-10 12:00:01", true},
        {"2024-05-10 18:30", true},
        {"2024-05-11", true},           // midnight, the date alone
        {"2024-05-11 12:00:00", true},  // exactly 24 hours ahead
        {"2024-05-11 12:00:01", false}, // beyond a day: a hand edit, not a Kelvane choice
        {"2099-01-01", false},
    };
    auto store = StoreWithoutLogging();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        // The setter takes any text without checking it, so each row reaches the store and is
        // judged only when LogSensitive reads it.
        store->SetLogSensitiveEndTime(QLatin1String(c.Text));
        EXPECT_EQ(store->LogSensitive(), c.On);
    }
}

TEST_F(RQRegistryTest, LogFolderFormsAndTheirParts)
{
    // The folder used when nothing is stored and APPDATA is not set. It is taken from Qt at run
    // time because it depends on the account that runs the tests.
    const QString xdgDefault =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Quor");
    // A variable is recognised only at the very start of the text: "/var/%x%/y" and
    // "/var/log/50%off" are plain paths. For "%QUOR_TEST_LOGROOT%/logs" the variable is the name
    // between the percent signs and the tail is "/logs", giving "/srv/root/logs" when it is set
    // and just "/logs" when it is not.
    const struct
    {
        const char *Raw; // nullptr: nothing stored
        bool AppDataSet;
        bool VarSet; // QUOR_TEST_LOGROOT
        QString Path;
        // An empty name means that the folder does not depend on a variable. With nothing stored
        // and APPDATA set, the store answers as if "%APPDATA%/Quor" had been written.
        const char *Variable;
        const char *Tail;
    } cases[] = {
        {nullptr, true, false, AppData() + QStringLiteral("/Quor"), "APPDATA", "/Quor"},
        {nullptr, false, false, xdgDefault, "", ""},
        {"/var/log/quor", true, false, QStringLiteral("/var/log/quor"), "", ""},
        {"/var/log/50%off", true, false, QStringLiteral("/var/log/50%off"), "", ""},
        {"/var/%x%/y", true, false, QStringLiteral("/var/%x%/y"), "", ""},
        {"%QUOR_TEST_LOGROOT%/logs", true, true, QStringLiteral("/srv/root/logs"), "QUOR_TEST_LOGROOT",
         "/logs"},
        {"%QUOR_TEST_LOGROOT%/logs", true, false, QStringLiteral("/logs"), "QUOR_TEST_LOGROOT", "/logs"},
        {"%QUOR_TEST_LOGROOT%", true, true, QStringLiteral("/srv/root"), "QUOR_TEST_LOGROOT", ""},
        {"%APPDATA%/Quor", true, false, AppData() + QStringLiteral("/Quor"), "APPDATA", "/Quor"},
        // Variable names are case-sensitive: with APPDATA set, %appdata% is another variable, not set.
        {"%appdata%/Logs", true, false, QStringLiteral("/Logs"), "appdata", "/Logs"},
    };
    auto store = StoreWithoutLogging();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Raw ? c.Raw : "<nothing>");
        // Both variables are set or removed for each row, as the environment is shared and would
        // otherwise carry over from the row before.
        if (c.AppDataSet)
            qputenv("APPDATA", AppData().toLocal8Bit());
        else
            qunsetenv("APPDATA");
        if (c.VarSet)
            qputenv("QUOR_TEST_LOGROOT", "/srv/root");
        else
            qunsetenv("QUOR_TEST_LOGROOT");
        TRegistry reg;
        // Removes the folder stored by the row before. Without this a row with a nullptr would
        // read the old text instead of the default.
        reg.DeleteKey(LoggingKey);
        if (c.Raw)
            store->SetLogFilePath(QLatin1String(c.Raw));
        EXPECT_EQ(store->LogFilePath(), c.Path);
        EXPECT_EQ(store->LogFilePathVariable(), QLatin1String(c.Variable));
        EXPECT_EQ(store->LogFilePathTail(), QLatin1String(c.Tail));
        // True whenever the text names a variable, even one that is not set, as in the
        // "%appdata%/Logs" row.
        EXPECT_EQ(store->UseEnvVariable(), *c.Variable != 0);
        if (c.Raw) {
            // The text is kept as it was typed and expanded at each reading, so a later change of
            // the variable moves the folder without a new write.
            EXPECT_EQ(GetString(HKEY_CURRENT_USER, LoggingKey, QStringLiteral("LogFilePath")),
                      QLatin1String(c.Raw));
        }
    }
    qunsetenv("QUOR_TEST_LOGROOT");
}

TEST_F(RQRegistryTest, TimeStampsAndWhichIsNewer)
{
    TRQRegistry store;
    // This stamp goes to the machine-wide hive although the store's roots point to the user's. The
    // other stamp below likewise has a fixed place in the user's hive.
    store.SetHkeyLocalMachineUpdated(QStringLiteral("20240510 11:00:00"));
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, QuorKey, QStringLiteral("LatestUpdate")),
              QStringLiteral("20240510 11:00:00"));
    EXPECT_EQ(store.HkeyLocalMachineUpdated(), QStringLiteral("20240510 11:00:00"));
    store.SetCurrentUserLatestSyncToLocalMachine(QStringLiteral("20240509 10:00:00"));
    EXPECT_EQ(GetString(HKEY_CURRENT_USER, QuorKey, QStringLiteral("LatestSyncToLocalMachine")),
              QStringLiteral("20240509 10:00:00"));
    EXPECT_EQ(store.CurrentUserLatestSyncToLocalMachine(), QStringLiteral("20240509 10:00:00"));
    // The roots of the store play no part.
    EXPECT_EQ(store.RootKeyRead(), HKEY_CURRENT_USER);
    EXPECT_FALSE(HasValue(HKEY_CURRENT_USER, QuorKey, QStringLiteral("LatestUpdate")));

    // A machine stamp counts only in the form 20240510 11:00:00; in another form, even the valid
    // date with dashes, it is not newer than anything. A user stamp that cannot be read counts as
    // older than a readable machine stamp, so a first synchronisation is not held up by an empty
    // one. Equal stamps are not newer.
    const struct
    {
        const char *Machine;
        const char *User;
        bool Newer;
    } cases[] = {
        {"", "", false},
        {"not a time", "20240101 00:00:00", false},
        {"2024-05-10 11:00:00", "", false},
        {"20240510 11:00:00", "", true},
        {"20240510 11:00:00", "garbage", true},
        {"20240510 11:00:00", "20240510 11:00:00", false},
        {"20240510 11:00:01", "20240510 11:00:00", true},
        {"20240510 10:59:59", "20240510 11:00:00", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.Machine) + " / " + c.User);
        store.SetHkeyLocalMachineUpdated(QLatin1String(c.Machine));
        store.SetCurrentUserLatestSyncToLocalMachine(QLatin1String(c.User));
        EXPECT_EQ(store.LocalMachineNewerThanCurrentUserSettings(), c.Newer);
    }

    // Here the message is the bare key path, without the "Error opening key" text that the
    // per-connection setters use.
    MakeMachineHiveReadOnly();
    EXPECT_EQ(
        OpenKeyFailureOf([&] { store.SetHkeyLocalMachineUpdated(QStringLiteral("20240510 12:00:00")); }),
        QStringLiteral("Software\\Quor"));
}

TEST_F(RQRegistryTest, ConversionsAndTheFolderCheck)
{
    // Unknown texts, the empty one and other spellings such as "Local_Machine" become
    // current_user. The comparison respects case, unlike the lookup of key names.
    const struct
    {
        const char *Text;
        TDNStorage Storage;
    } storages[] = {
        {"local_machine", TDNStorage::local_machine}, {"none", TDNStorage::none},
        {"current_user", TDNStorage::current_user},   {"", TDNStorage::current_user},
        {"Local_Machine", TDNStorage::current_user},
    };
    for (const auto &c : storages)
        EXPECT_EQ(TRQRegistry::StringToDNStorage(QLatin1String(c.Text)), c.Storage) << c.Text;
    EXPECT_EQ(TRQRegistry::DNStorageToString(TDNStorage::local_machine), QStringLiteral("local_machine"));
    EXPECT_EQ(TRQRegistry::DNStorageToString(TDNStorage::current_user), QStringLiteral("current_user"));
    EXPECT_EQ(TRQRegistry::DNStorageToString(TDNStorage::none), QStringLiteral("none"));
    EXPECT_EQ(TRQRegistry::DnStorageToRootKey(TDNStorage::local_machine), HKEY_LOCAL_MACHINE);
    EXPECT_EQ(TRQRegistry::DnStorageToRootKey(TDNStorage::current_user), HKEY_CURRENT_USER);
    // Storage none belongs to neither hive and gives the root 0, so a caller has to check for it
    // before using the result as a root key.
    EXPECT_EQ(TRQRegistry::DnStorageToRootKey(TDNStorage::none), TRootKey(0));

    // A valid folder starts with a slash and has no control characters; the line feed and 0x7f are
    // both refused. Blanks and colons within the path are allowed. The check sees the text as it
    // is: "%APPDATA%/Quor" is refused because it does not start with a slash.
    const struct
    {
        QString Path;
        bool Valid;
    } folders[] = {
        {QStringLiteral("/var/log/quor"), true},   {QStringLiteral("/"), true},
        {QStringLiteral("/home/a b/Lo:gs"), true}, {QString(), false},
        {QStringLiteral("Logs"), false},           {QStringLiteral("./logs"), false},
        {QStringLiteral("%APPDATA%/Quor"), false}, {QStringLiteral("C:\\Logs"), false},
        {QStringLiteral("/var/lo\ng"), false},     {QStringLiteral("/var/log\x7f"), false},
    };
    for (const auto &c : folders)
        EXPECT_EQ(TRQRegistry::ValidFileName(c.Path), c.Valid) << c.Path.toStdString();
}

// ---- Synchronisation at creation --------------------------------------------------------------

TEST_F(RQRegistryTest, ANewUserWithoutMachineSettingsGetsTheLoggingDefaults)
{
    TRQRegistry store;
    EXPECT_TRUE(store.ConnectionNames().isEmpty());
    EXPECT_EQ(GetInteger(HKEY_CURRENT_USER, LoggingKey, QStringLiteral("LogSize")), 500);
    EXPECT_EQ(GetInteger(HKEY_CURRENT_USER, LoggingKey, QStringLiteral("NoOfLogFiles")), 2);
    EXPECT_EQ(GetString(HKEY_CURRENT_USER, LoggingKey, QStringLiteral("LogLevel")), QStringLiteral("Debug"));
    EXPECT_EQ(GetString(HKEY_CURRENT_USER, LoggingKey, QStringLiteral("LogSensitive")), QString());
    // The folder is not written along with the other defaults. It stays derived, so it follows
    // APPDATA instead of being frozen at the value it had at creation.
    EXPECT_FALSE(HasValue(HKEY_CURRENT_USER, LoggingKey, QStringLiteral("LogFilePath")));
    EXPECT_EQ(store.LogFilePath(), AppData() + QStringLiteral("/Quor"));
    EXPECT_EQ(GetString(HKEY_CURRENT_USER, QuorKey, QStringLiteral("LatestSyncToLocalMachine")), QString());
    // Creating a store only reads the machine-wide side. A user without rights there must not
    // cause its file to be made.
    EXPECT_FALSE(QFileInfo::exists(MachineHive()));
}

TEST_F(RQRegistryTest, AUserLogFolderWithAnUnsetVariableIsLeftAlone)
{
    // The variable reads as empty and the tail is still a folder: nothing is copied over it, whatever
    // the machine-wide settings hold.
    const struct
    {
        const char *MachineRaw; // nullptr: nothing
        bool AppDataSet;
    } cases[] = {
        {nullptr, true},
        {nullptr, false},
        {"/srv/log", false},
        {"%APPDATA%/Shared", false},
    };
    qunsetenv("QUOR_TEST_UNSET");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.MachineRaw ? c.MachineRaw : "<nothing>");
        // Each row starts without a machine-wide hive, so that the rows with nullptr really find
        // none. Removing a file that does not exist merely returns false.
        QFile::remove(MachineHive());
        if (c.AppDataSet)
            qputenv("APPDATA", AppData().toLocal8Bit());
        else
            qunsetenv("APPDATA");
        if (c.MachineRaw)
            PutString(HKEY_LOCAL_MACHINE, LoggingKey, QStringLiteral("LogFilePath"),
                      QLatin1String(c.MachineRaw));
        // Has to be in place before the store is created, since the decision whether to copy a log
        // folder is taken during creation.
        PutString(HKEY_CURRENT_USER, LoggingKey, QStringLiteral("LogFilePath"),
                  QStringLiteral("%QUOR_TEST_UNSET%/logs"));
        TRQRegistry store;
        EXPECT_EQ(GetString(HKEY_CURRENT_USER, LoggingKey, QStringLiteral("LogFilePath")),
                  QStringLiteral("%QUOR_TEST_UNSET%/logs"));
        // The unset variable contributes an empty text, which leaves the tail "/logs" as the
        // folder.
        EXPECT_EQ(store.LogFilePath(), QStringLiteral("/logs"));
    }
}

namespace {

// The machine-wide settings as Kelvane saves them: through a store with both roots machine-wide.
void SaveMachineSettings(TRQRegistry &store, const QString &stamp)
{
    // Both roots are redirected before the first write. With the write root left alone, the
    // settings below would land in the user's hive and the synchronisation would have nothing to
    // copy.
    store.SetRootKeyRead(HKEY_LOCAL_MACHINE);
    store.SetRootKeyWrite(HKEY_LOCAL_MACHINE);
    store.AddConnection(QStringLiteral("Main"));
    store.SetTAPIDriver(QStringLiteral("Main"), QStringLiteral("Cisco IP PBX Service Provider"));
    store.SetTAPIProvider(QStringLiteral("Main"), QStringLiteral("Cisco IP"));
    store.SetLocationName(QStringLiteral("Main"), QStringLiteral("Stockholm"));
    store.SetDnStorage(QStringLiteral("Main"), QStringLiteral("local_machine"));
    store.SetUpdateConnectionEndpoints(QStringLiteral("Main"), false);
    store.SetScreenPopConfigFile(QStringLiteral("Main"), QStringLiteral("/etc/quor/pop.xml"));
    store.SetCompanyName(QStringLiteral("Main"), QStringLiteral("Acme"));
    // This and the web address below are written so that a test can tell that they are not copied:
    // they differ from what the user has in the replacement test.
    store.SetBypassProxy(QStringLiteral("Main"), false);
    store.SetCWBaseURL(QStringLiteral("Main"), QStringLiteral("https://machine.example"));
    store.AddConnectionEndPoint(QStringLiteral("Main"), QStringLiteral("host1"), 3000);
    // The store's own method writes an endpoint together with its port, so the endpoint without
    // one has to be made directly.
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    reg.CreateKey(MainKey + QStringLiteral("\\host2")); // an endpoint without Port
    store.AddConnection(QStringLiteral("Backup"));
    // Written in lower case on purpose: the copy for the user must carry the text over unchanged
    // and still find the connection Main.
    store.SetDefaultConnection(QStringLiteral("main"));
    store.SetLogFilePath(QStringLiteral("/var/log/quor"));
    store.SetLogSize(800);
    store.SetNoOfLogFiles(5);
    store.SetLogLevel(QStringLiteral("Error"));
    store.SetLogSensitiveEndTime(QStringLiteral("2024-05-10 18:00:00"));
    store.SetHkeyLocalMachineUpdated(stamp);
    store.SetRootKeyRead(HKEY_CURRENT_USER);
    store.SetRootKeyWrite(HKEY_CURRENT_USER);
}

} // namespace

TEST_F(RQRegistryTest, ANewerMachineSaveReplacesTheUsersSettingsButKeepsProxyAndWebAddress)
{
    {
        // Creating this store also runs a synchronisation for the user. The block ends its life
        // before the user's hive is removed, so the user side below starts from nothing but the
        // values put there.
        TRQRegistry kelvane;
        SaveMachineSettings(kelvane, QStringLiteral("20240510 11:00:00"));
    }
    QFile::remove(UserHive());
    // The user has one connection unknown to the machine-wide settings and one that they share,
    // spelled "main" here and "Main" there.
    PutString(HKEY_CURRENT_USER, ConnKey + QStringLiteral("Old"), QStringLiteral("LocationName"),
              QStringLiteral("x"));
    PutString(HKEY_CURRENT_USER, ConnKey + QStringLiteral("main"), QStringLiteral("LocationName"),
              QStringLiteral("Göteborg"));
    PutInteger(HKEY_CURRENT_USER, ConnKey + QStringLiteral("main"), QStringLiteral("BypassProxy"), 1);
    PutString(HKEY_CURRENT_USER, ConnKey + QStringLiteral("main"), QStringLiteral("pellorUrl"),
              QStringLiteral("https://mine.example"));
    PutString(HKEY_CURRENT_USER, ConnKey + QStringLiteral("Old"), QStringLiteral("pellorUrl"),
              QStringLiteral("https://old.example"));
    PutInteger(HKEY_CURRENT_USER, LoggingKey, QStringLiteral("LogSize"), 100);
    // Older than the machine stamp of 20240510 11:00:00, which is what makes the creation below
    // replace the settings.
    PutString(HKEY_CURRENT_USER, QuorKey, QStringLiteral("LatestSyncToLocalMachine"),
              QStringLiteral("20240101 00:00:00"));

    TRQRegistry store;
    const QString main = QStringLiteral("Main");
    // The list is the machine's own: Old is gone, Backup is new, and the shared connection has
    // taken the machine's spelling.
    EXPECT_EQ(store.ConnectionNames(), QStringList({"Backup", "Main"}));
    EXPECT_EQ(store.GetTAPIDriver(main), QStringLiteral("Cisco IP PBX Service Provider"));
    EXPECT_EQ(store.GetTAPIProvider(main), QStringLiteral("Cisco IP"));
    EXPECT_EQ(store.GetLocationName(main), QStringLiteral("Stockholm"));
    EXPECT_EQ(store.GetDnStorage(main), QStringLiteral("local_machine"));
    EXPECT_FALSE(store.GetUpdateConnectionEndpoints(main));
    EXPECT_EQ(store.GetScreenPopConfigFile(main), QStringLiteral("/etc/quor/pop.xml"));
    EXPECT_EQ(store.GetCompanyName(main), QStringLiteral("Acme"));
    EXPECT_TRUE(store.GetBypassProxy(main));                                     // the user's own
    EXPECT_EQ(store.GetCWBaseURL(main), QStringLiteral("https://mine.example")); // the user's own
    EXPECT_EQ(store.GetConnectionEndPoints(main), QStringList({"host1", "host2"}));
    EXPECT_EQ(store.GetConnectionEndPointPort(main, QStringLiteral("host1")), 3000);
    // The missing Port is written as 0 in the copy, so the user's endpoint has a value where the
    // machine's has none.
    EXPECT_EQ(GetInteger(HKEY_CURRENT_USER, MainKey + QStringLiteral("\\host2"), QStringLiteral("Port")), 0);
    EXPECT_EQ(store.GetDnStorage(QStringLiteral("Backup")), QString()); // copied as an empty text
    // AutoUpdateEndpoints was never set for Backup, and the copy must keep its default of true
    // rather than turn an absent value into false.
    EXPECT_TRUE(store.GetUpdateConnectionEndpoints(QStringLiteral("Backup")));
    // Neither side has a proxy setting or an address for Backup, and the copy must not write empty
    // placeholders for them as it does for DnStorage.
    EXPECT_FALSE(
        HasValue(HKEY_CURRENT_USER, ConnKey + QStringLiteral("Backup"), QStringLiteral("BypassProxy")));
    EXPECT_FALSE(
        HasValue(HKEY_CURRENT_USER, ConnKey + QStringLiteral("Backup"), QStringLiteral("pellorUrl")));
    EXPECT_FALSE(HasKey(HKEY_CURRENT_USER, ConnKey + QStringLiteral("Old")));
    EXPECT_EQ(store.DefaultConnection(), QStringLiteral("main"));
    EXPECT_EQ(store.LogFilePath(), QStringLiteral("/var/log/quor"));
    EXPECT_EQ(store.LogSize(), 800);
    EXPECT_EQ(store.NoOfLogFiles(), 5);
    EXPECT_EQ(store.LogLevel(), QStringLiteral("Error"));
    EXPECT_EQ(store.LogSensitiveEndTime(), QStringLiteral("2024-05-10 18:00:00"));
    // The machine's stamp is taken over with the settings. Without it each later creation would
    // find the machine newer and replace the user's changes again.
    EXPECT_EQ(store.CurrentUserLatestSyncToLocalMachine(), QStringLiteral("20240510 11:00:00"));
}

TEST_F(RQRegistryTest, AMachineSaveWithANewerStampReachesTheUserAtTheNextCreation)
{
    TRQRegistry kelvane;
    // The store is created before the machine-wide settings exist, so its own creation copies none
    // of them. The next store is the first to see the stamp.
    SaveMachineSettings(kelvane, QStringLiteral("20240510 11:00:00"));
    TRQRegistry first; // takes the machine-wide settings
    EXPECT_EQ(first.ConnectionNames(), QStringList({"Backup", "Main"}));

    // The same stamp: the user's own additions stay.
    first.AddConnection(QStringLiteral("Mine"));
    first.SetLogLevel(QStringLiteral("None"));
    {
        // Only the creation matters here, as that is when the stamps are compared. They are equal
        // now, so nothing is replaced.
        TRQRegistry again;
    }
    // Asked of the older store on purpose: it reads the hive at each call and would show changes
    // made by the one created in between.
    EXPECT_EQ(first.ConnectionNames(), QStringList({"Backup", "Main", "Mine"}));
    EXPECT_EQ(first.LogLevel(), QStringLiteral("None"));

    // A machine-wide save with a newer stamp.
    kelvane.SetRootKeyRead(HKEY_LOCAL_MACHINE);
    // The helper had set both roots back to the user's hive, so they are redirected again. Without
    // this the additions would go straight to the user's list.
    kelvane.SetRootKeyWrite(HKEY_LOCAL_MACHINE);
    kelvane.AddConnection(QStringLiteral("Extra"));
    kelvane.AddConnectionEndPoint(QStringLiteral("Extra"), QStringLiteral("extra.example"), 3100);
    kelvane.SetLogLevel(QStringLiteral("Debug"));
    kelvane.SetHkeyLocalMachineUpdated(QStringLiteral("20240510 11:30:00"));
    // Saving machine-wide does not touch the user's hive, and a store that already exists does not
    // synchronise again.
    EXPECT_FALSE(first.ConnectionExists(QStringLiteral("Extra")));

    TRQRegistry next;
    // A replacement and not a merge: the user's own connection Mine is gone, and the log level
    // None has given way to Debug.
    EXPECT_EQ(next.ConnectionNames(), QStringList({"Backup", "Extra", "Main"}));
    EXPECT_EQ(next.GetConnectionEndPointPort(QStringLiteral("Extra"), QStringLiteral("extra.example")), 3100);
    EXPECT_EQ(next.LogLevel(), QStringLiteral("Debug"));
    EXPECT_EQ(next.CurrentUserLatestSyncToLocalMachine(), QStringLiteral("20240510 11:30:00"));
}

TEST_F(RQRegistryTest, ANewerMachineSaveWithoutConnectionsEmptiesTheUsersList)
{
    // The stamp is the only machine-wide value. It is newer than the user's 20240509 00:00:00, so
    // the missing list of connections is taken as an empty one.
    PutString(HKEY_LOCAL_MACHINE, QuorKey, QStringLiteral("LatestUpdate"),
              QStringLiteral("20240510 11:00:00"));
    PutString(HKEY_CURRENT_USER, ConnKey + QStringLiteral("Main"), QStringLiteral("LocationName"),
              QStringLiteral("x"));
    PutString(HKEY_CURRENT_USER, ConnKey, QStringLiteral("DefaultConnection"), QStringLiteral("Main"));
    PutString(HKEY_CURRENT_USER, QuorKey, QStringLiteral("LatestSyncToLocalMachine"),
              QStringLiteral("20240509 00:00:00"));
    TRQRegistry store;
    EXPECT_TRUE(store.ConnectionNames().isEmpty());
    // The machine has no default connection, and so the user's text stays stored.
    // DefaultConnection still reads empty because Main no longer exists.
    EXPECT_EQ(GetString(HKEY_CURRENT_USER, ConnKey, QStringLiteral("DefaultConnection")),
              QStringLiteral("Main"));
    EXPECT_EQ(store.DefaultConnection(), QString());
}

TEST_F(RQRegistryTest, AMachineStampInAnotherFormNeverReplacesTheUsersSettings)
{
    // The date is valid and the user has no stamp at all, but the dashes make it unreadable as a
    // stamp, so it cannot count as newer.
    PutString(HKEY_LOCAL_MACHINE, QuorKey, QStringLiteral("LatestUpdate"),
              QStringLiteral("2024-05-10 11:00:00"));
    PutString(HKEY_LOCAL_MACHINE, ConnKey + QStringLiteral("Machine"), QStringLiteral("LocationName"),
              QStringLiteral("m"));
    PutString(HKEY_CURRENT_USER, ConnKey + QStringLiteral("Mine"), QStringLiteral("LocationName"),
              QStringLiteral("u"));
    TRQRegistry store;
    EXPECT_EQ(store.ConnectionNames(), QStringList({"Mine"}));
    // The text is still recorded for the user exactly as found, although it did not lead to a
    // replacement.
    EXPECT_EQ(store.CurrentUserLatestSyncToLocalMachine(), QStringLiteral("2024-05-10 11:00:00"));
}

TEST_F(RQRegistryTest, ADamagedUserHiveDoesNotStopCreationAndIsLeftAsItIs)
{
    PutString(HKEY_CURRENT_USER, ConnKey + QStringLiteral("Main"), QStringLiteral("LocationName"),
              QStringLiteral("x"));
    PutString(HKEY_LOCAL_MACHINE, ConnKey + QStringLiteral("Machine"), QStringLiteral("LocationName"),
              QStringLiteral("m"));
    // The full content is kept in memory so that the file can be cut to half and later compared
    // byte for byte with that half.
    const QByteArray whole = ReadFile(UserHive());
    WriteFile(UserHive(), whole.left(whole.size() / 2));
    TRQRegistry store;
    // The machine-wide connection is not copied either. Writing it would replace the damaged file
    // and take away what might still be recovered from it.
    EXPECT_TRUE(store.ConnectionNames().isEmpty());
    EXPECT_EQ(FDamageReports.size(), 1);
    EXPECT_EQ(ReadFile(UserHive()), whole.left(whole.size() / 2));
}

TEST_F(RQRegistryTest, AFailedValueWriteIsReportedAndTheOperationCarriesOn)
{
    TRQRegistry store;
    // The key must exist before the limit is lowered, since otherwise SetLocationName would raise
    // about the missing connection instead of reaching the value write.
    store.AddConnection(QStringLiteral("Main"));
    // A file-size limit below the new file makes the replacement fail after the key has opened.
    const QString big(300000, QLatin1Char('x'));
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Exceeding the limit sends SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write call returns an error that the store can handle.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be
    // restored without special rights.
    small.rlim_cur = 100000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    store.SetLocationName(QStringLiteral("Main"), big);
    // This stores the number 300000, not the long text, so the file stays below the limit of
    // 100000 bytes.
    store.SetLogSize(big.size());
    ::setrlimit(RLIMIT_FSIZE, &old);
    // Limit and handler are both restored before the first check, because a failing ASSERT leaves
    // the function at once and would otherwise pass them on to the tests that follow.
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_EQ(FWriteReports.size(), 1);
    // The report starts with the exception's class and message and ends with the name and the
    // complete value that was lost. Only the first 200 characters are printed on failure, as the
    // value alone has 300000.
    EXPECT_TRUE(FWriteReports.first().startsWith(
        QStringLiteral("ERegistryException:Failed to set data for 'LocationName': ")))
        << FWriteReports.first().left(200).toStdString();
    EXPECT_TRUE(
        FWriteReports.first().endsWith(QStringLiteral(". (LocationName=\"") + big + QStringLiteral("\")")));
    // The value had not been set before and reads as empty, so the failed write left the previous
    // content in force and not a truncated text.
    EXPECT_EQ(store.GetLocationName(QStringLiteral("Main")), QString());
    EXPECT_EQ(store.LogSize(), 300000); // the next write went through
}

TEST_F(RQRegistryTest, OneStoreSharedByThreadsRunsItsOperationsOneAtATime)
{
    // The threads share this one object. Each call has to run as a whole, because two overlapping
    // changes to the hive could drop one another's endpoint.
    TRQRegistry store;
    store.AddConnection(QStringLiteral("Main"));
    constexpr int Threads = 4;
    constexpr int PerThread = 6;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&store, &failures, t] {
            for (int i = 0; i < PerThread; ++i) {
                // An exception that leaves a thread's function ends the whole process. It is
                // counted instead and checked after the threads have been joined.
                try {
                    // Name and port are both derived from thread and step, so an endpoint is
                    // unique and a mix-up is visible: step 5 of thread 3 writes h3-5 with port
                    // 305.
                    store.AddConnectionEndPoint(
                        QStringLiteral("Main"),
                        QStringLiteral("h%1-%2").arg(QString::number(t), QString::number(i)), t * 100 + i);
                } catch (...) {
                    ++failures;
                }
            }
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    const QStringList endPoints = store.GetConnectionEndPoints(QStringLiteral("Main"));
    // Four threads with six endpoints each must give 24. A lost update would show here as a
    // smaller number even if no call had failed.
    EXPECT_EQ(endPoints.size(), Threads * PerThread);
    for (int t = 0; t < Threads; ++t)
        for (int i = 0; i < PerThread; ++i)
            EXPECT_EQ(store.GetConnectionEndPointPort(
                          QStringLiteral("Main"),
                          QStringLiteral("h%1-%2").arg(QString::number(t), QString::number(i))),
                      t * 100 + i);
}

// ---- The former product key -------------------------------------------------------------------

namespace {

// Writes a small tree with a value at the top key, one in a connection, one in an endpoint below
// it and one in Logging, so a copy that misses values or stops at some depth is noticed. It is a
// free function and therefore calls the helpers through the class.
void PutFormerSettings(TRootKey root)
{
    THiveTest::PutString(root, QStringLiteral("Software\\Tallyra"), QStringLiteral("TopValue"),
                         QStringLiteral("top"));
    THiveTest::PutString(root, QStringLiteral("Software\\Tallyra\\Connections\\Old"),
                         QStringLiteral("LocationName"), QStringLiteral("former"));
    THiveTest::PutInteger(root, QStringLiteral("Software\\Tallyra\\Connections\\Old\\host"),
                          QStringLiteral("Port"), 2000);
    THiveTest::PutInteger(root, QStringLiteral("Software\\Tallyra\\Logging"), QStringLiteral("LogSize"), 900);
}

} // namespace

TEST_F(RQRegistryTest, FormerKeyOnlyIsCopiedWholeInBothHives)
{
    for (const TRootKey root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
        PutFormerSettings(root);
    // Called before any store is created. A creation writes its own Logging key, and the copy
    // would then no longer meet a hive that has only the former key.
    TRQRegistry::MigrateFormerProductKeys();
    for (const TRootKey root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        SCOPED_TRACE(root);
        EXPECT_EQ(GetString(root, QuorKey, QStringLiteral("TopValue")), QStringLiteral("top"));
        EXPECT_EQ(GetString(root, ConnKey + QStringLiteral("Old"), QStringLiteral("LocationName")),
                  QStringLiteral("former"));
        EXPECT_EQ(GetInteger(root, ConnKey + QStringLiteral("Old\\host"), QStringLiteral("Port")), 2000);
        EXPECT_EQ(GetInteger(root, LoggingKey, QStringLiteral("LogSize")), 900);
        // The former settings are copied and not moved: both the top value and the deepest key
        // must still be there.
        EXPECT_EQ(GetString(root, QStringLiteral("Software\\Tallyra"), QStringLiteral("TopValue")),
                  QStringLiteral("top"));
        EXPECT_TRUE(HasKey(root, QStringLiteral("Software\\Tallyra\\Connections\\Old\\host")));
    }
}

TEST_F(RQRegistryTest, WithBothKeysOnlyTheMissingSubkeysAreCopied)
{
    PutFormerSettings(HKEY_CURRENT_USER);
    // Creates the new product key with a Connections subkey but without Logging, so one direct
    // subkey is present and the other missing.
    PutString(HKEY_CURRENT_USER, ConnKey + QStringLiteral("New"), QStringLiteral("LocationName"),
              QStringLiteral("new"));
    TRQRegistry::MigrateFormerProductKeys();
    // The comparison stops at the direct subkeys. Connections exists, so it is left entirely
    // alone, and Old is not merged into it although it is missing there.
    EXPECT_FALSE(HasKey(HKEY_CURRENT_USER, ConnKey + QStringLiteral("Old")));
    EXPECT_TRUE(HasKey(HKEY_CURRENT_USER, ConnKey + QStringLiteral("New")));
    // Logging was missing as a whole and has been copied with its content.
    EXPECT_EQ(GetInteger(HKEY_CURRENT_USER, LoggingKey, QStringLiteral("LogSize")), 900);
    // Values that sit directly in the product key are copied only when that key did not exist at
    // all, as in the test before.
    EXPECT_FALSE(HasValue(HKEY_CURRENT_USER, QuorKey, QStringLiteral("TopValue")));
    EXPECT_TRUE(HasKey(HKEY_CURRENT_USER, QStringLiteral("Software\\Tallyra\\Connections\\Old\\host")));
    EXPECT_TRUE(HasValue(HKEY_CURRENT_USER, QStringLiteral("Software\\Tallyra"), QStringLiteral("TopValue")));
}

TEST_F(RQRegistryTest, AMachineHiveThatCannotBeWrittenIsSkippedSilently)
{
    // Both hives hold former settings, so the user's side can show that the refused machine-wide
    // copy does not stop the rest.
    PutFormerSettings(HKEY_LOCAL_MACHINE);
    PutFormerSettings(HKEY_CURRENT_USER);
    // Taken before the hive is locked. Comparing the bytes afterwards shows that even a failed
    // attempt left the file as it was.
    const QByteArray before = ReadFile(MachineHive());
    MakeMachineHiveReadOnly();
    TRQRegistry::MigrateFormerProductKeys();
    EXPECT_EQ(ReadFile(MachineHive()), before);
    EXPECT_FALSE(HasKey(HKEY_LOCAL_MACHINE, QuorKey));
    EXPECT_EQ(GetString(HKEY_CURRENT_USER, ConnKey + QStringLiteral("Old"), QStringLiteral("LocationName")),
              QStringLiteral("former"));
    // An ordinary user often has no right to write machine-wide settings, so this outcome is
    // expected and must not produce a report at each start.
    EXPECT_TRUE(FWriteReports.isEmpty());
    EXPECT_TRUE(FDamageReports.isEmpty());
}
