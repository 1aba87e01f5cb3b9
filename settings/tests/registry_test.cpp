// The registry layer on its own: key and value semantics, permissions, damaged files, file modes.
#include "hive_helper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class RegistryTest : public THiveTest
{
protected:
    // As built it works on the user's hive with write access; tests for the machine-wide hive
    // switch the root key first. GoogleTest makes a new fixture, and so a new accessor, for each
    // test.
    TRegistry FReg;
};

mode_t ModeOf(const QString &path)
{
    struct stat st
    {
    };
    // A missing file gives 0, which equals none of the expected modes, so its check fails.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    // Keeps the nine permission bits and drops the file type, which st_mode carries as well.
    return st.st_mode & 0777;
}

} // namespace

TEST_F(RegistryTest, KeyNamesIgnoreCaseKeepTheirCaseAndListInCaseInsensitiveOrder)
{
    // Creating "BETA" after "beta" succeeds but adds nothing: five calls leave four keys, and the
    // first spelling stays.
    for (const char *name : {"beta", "Alpha", "gamma", "BETA", "delta"})
        ASSERT_TRUE(FReg.CreateKey(QStringLiteral("Software\\Quor\\Connections\\") + QLatin1String(name)));
    // One backslash at the start and one at the end of a path are accepted and ignored.
    ASSERT_TRUE(FReg.OpenKey(QStringLiteral("\\SOFTWARE\\quor\\connections\\"), false));
    EXPECT_EQ(FReg.GetKeyNames(), QStringList({"Alpha", "beta", "delta", "gamma"}));
    // The path counts from the root of the hive even though a key further down is open.
    EXPECT_TRUE(FReg.KeyExists(QStringLiteral("software\\QUOR\\Connections\\Beta")));
    EXPECT_FALSE(FReg.KeyExists(QStringLiteral("Software\\Quor\\Connections\\epsilon")));
    EXPECT_TRUE(FReg.HasSubKeys());
}

TEST_F(RegistryTest, ValuesAreTypedAndNamedWithoutRegardToCase)
{
    ASSERT_TRUE(FReg.OpenKey(QStringLiteral("Software\\Quor\\Test"), true));
    FReg.WriteString(QStringLiteral("Text"), QStringLiteral("héllo"));
    // Written as a subtraction because 2147483648 does not fit an int, so the smallest number
    // cannot be written as one int literal.
    FReg.WriteInteger(QStringLiteral("Port"), -2147483647 - 1);
    FReg.WriteBool(QStringLiteral("Flag"), true);
    FReg.WriteInteger(QStringLiteral("Seven"), 7);
    FReg.WriteInteger(QStringLiteral("PORT"), 2147483647); // same value, the first name stays

    // Values are listed in the order they were first written, unlike subkeys, which are sorted.
    // Rewriting Port as "PORT" changes neither its place nor its spelling.
    EXPECT_EQ(FReg.GetValueNames(), QStringList({"Text", "Port", "Flag", "Seven"}));
    EXPECT_EQ(FReg.GetDataType(QStringLiteral("text")), TRegDataType::rdString);
    EXPECT_EQ(FReg.GetDataType(QStringLiteral("port")), TRegDataType::rdInteger);
    EXPECT_EQ(FReg.GetDataType(QStringLiteral("Missing")), TRegDataType::rdUnknown);
    EXPECT_EQ(FReg.ReadString(QStringLiteral("TEXT")), QStringLiteral("héllo"));
    EXPECT_EQ(FReg.ReadInteger(QStringLiteral("Port")), 2147483647);
    EXPECT_TRUE(FReg.ReadBool(QStringLiteral("Flag")));
    EXPECT_TRUE(FReg.ReadBool(QStringLiteral("Seven"))); // any non-zero integer is true
    // An absent text reads as empty, so only ValueExists or GetDataType can tell it from a stored
    // empty one; an absent integer raises instead.
    EXPECT_EQ(FReg.ReadString(QStringLiteral("Missing")), QString());

    // Wrong types and absent integers raise; the Try readers do not.
    EXPECT_THROW(FReg.ReadString(QStringLiteral("Port")), ERegistryException);
    EXPECT_THROW(FReg.ReadInteger(QStringLiteral("Text")), ERegistryException);
    EXPECT_THROW(FReg.ReadInteger(QStringLiteral("Missing")), ERegistryException);
    EXPECT_THROW(FReg.ReadBool(QStringLiteral("Text")), ERegistryException);
    // Both variables are filled beforehand to show that a failed Try reader leaves the caller's
    // default alone.
    qint32 number = 42;
    QString text = QStringLiteral("x");
    EXPECT_FALSE(FReg.TryReadInteger(QStringLiteral("Text"), number));
    EXPECT_FALSE(FReg.TryReadString(QStringLiteral("Port"), text));
    EXPECT_EQ(number, 42);
    EXPECT_EQ(text, QStringLiteral("x"));

    // A value may change its type.
    FReg.WriteString(QStringLiteral("Seven"), QStringLiteral("7"));
    // The new type replaces the old one under the same name, so one DeleteValue is enough to make
    // the name disappear.
    EXPECT_EQ(FReg.GetDataType(QStringLiteral("Seven")), TRegDataType::rdString);
    EXPECT_TRUE(FReg.DeleteValue(QStringLiteral("SEVEN")));
    EXPECT_FALSE(FReg.ValueExists(QStringLiteral("Seven")));
    EXPECT_FALSE(FReg.DeleteValue(QStringLiteral("Seven")));
}

TEST_F(RegistryTest, InvalidKeyNamesAreRefused)
{
    // The limit holds for each name in a path, not for the path: this name is accepted below
    // "Software", and one character more is refused.
    const QString longest(MaxKeyNameLength, QLatin1Char('k'));
    // Refused are a name that is too long, an empty name between two backslashes or before a final
    // one, and control characters, 0x85 included. Slashes, colons and spaces are ordinary
    // characters.
    const struct
    {
        QString Path;
        bool Valid;
    } cases[] = {
        {QStringLiteral("Software\\") + longest, true},
        {QStringLiteral("Software\\") + longest + QLatin1Char('k'), false},
        {QStringLiteral("Software\\\\Quor"), false},
        {QStringLiteral("Software\\Qu\x01or"), false},
        {QStringLiteral("Software\\Qu\tor"), false},
        {QStringLiteral("Software\\Qu") + QChar(0x85) + QStringLiteral("or"), false},
        {QStringLiteral("Software\\Quor\\\\"), false},
        {QStringLiteral("Software\\Quor / Linux: ok"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Path.toStdString());
        // Opening with true creates what is missing, so the KeyExists that follows also shows that
        // a refused path was not stored.
        EXPECT_EQ(FReg.OpenKey(c.Path, true), c.Valid);
        EXPECT_EQ(FReg.KeyExists(c.Path), c.Valid);
    }
    FReg.CloseKey();
    ASSERT_TRUE(FReg.OpenKey(QStringLiteral("Software"), false));
    // The refused "Software\Quor\\" has left no "Quor" behind: a path is checked as a whole before
    // its first key is made. The order ignores case, as "k" would otherwise come after "Q".
    EXPECT_EQ(FReg.GetKeyNames(), QStringList({longest, QStringLiteral("Quor / Linux: ok")}));
    EXPECT_FALSE(IsValidKeyName(QString()));
    // IsValidKeyName judges a single name, so the backslash that separates names in a path is
    // itself refused here.
    EXPECT_FALSE(IsValidKeyName(QStringLiteral("a\\b")));
}

TEST_F(RegistryTest, DeleteKeyRemovesTheWholeTree)
{
    ASSERT_TRUE(FReg.CreateKey(QStringLiteral("Software\\Quor\\Connections\\Main\\host1")));
    ASSERT_TRUE(FReg.CreateKey(QStringLiteral("Software\\Quor\\Logging")));
    // The key goes with everything below it, without the subkeys being deleted first, while its
    // neighbour "Logging" stays.
    EXPECT_TRUE(FReg.DeleteKey(QStringLiteral("software\\quor\\CONNECTIONS")));
    EXPECT_FALSE(FReg.KeyExists(QStringLiteral("Software\\Quor\\Connections\\Main\\host1")));
    EXPECT_FALSE(FReg.KeyExists(QStringLiteral("Software\\Quor\\Connections")));
    EXPECT_TRUE(FReg.KeyExists(QStringLiteral("Software\\Quor\\Logging")));
    EXPECT_FALSE(FReg.DeleteKey(QStringLiteral("Software\\Quor\\Connections")));
    // An empty path means the root of the hive. It exists even when nothing is stored, and it
    // cannot be deleted.
    EXPECT_FALSE(FReg.DeleteKey(QString())); // the root stays
    EXPECT_TRUE(FReg.KeyExists(QString()));
}

TEST_F(RegistryTest, CopyKeyCopiesATreeAndDoesNothingWhenTheDestinationExists)
{
    // All three levels are created by the one call, so "Old" exists for the next open, which does
    // not create.
    ASSERT_TRUE(FReg.OpenKey(QStringLiteral("Old\\Sub\\Deep"), true));
    FReg.WriteInteger(QStringLiteral("Port"), 3000);
    ASSERT_TRUE(FReg.OpenKey(QStringLiteral("Old"), false));
    FReg.WriteString(QStringLiteral("Top"), QStringLiteral("t"));
    ASSERT_TRUE(FReg.OpenKey(QStringLiteral("Taken"), true));
    FReg.WriteString(QStringLiteral("Mine"), QStringLiteral("m"));
    FReg.CloseKey();

    // The parent "New" does not exist yet and is created on the way.
    EXPECT_TRUE(FReg.CopyKey(QStringLiteral("Old"), QStringLiteral("New\\Copy")));
    ASSERT_TRUE(FReg.OpenKey(QStringLiteral("New\\Copy\\Sub\\Deep"), false));
    EXPECT_EQ(FReg.ReadInteger(QStringLiteral("Port")), 3000);
    ASSERT_TRUE(FReg.OpenKey(QStringLiteral("New\\Copy"), false));
    EXPECT_EQ(FReg.ReadString(QStringLiteral("Top")), QStringLiteral("t"));
    EXPECT_TRUE(FReg.KeyExists(QStringLiteral("Old\\Sub\\Deep"))); // a copy, not a move

    // The destination is found without regard to case, and nothing is merged into it: "Taken"
    // keeps its one value and gains no subkey.
    EXPECT_FALSE(FReg.CopyKey(QStringLiteral("Old"), QStringLiteral("TAKEN")));
    ASSERT_TRUE(FReg.OpenKey(QStringLiteral("Taken"), false));
    EXPECT_EQ(FReg.GetValueNames(), QStringList({"Mine"}));
    EXPECT_FALSE(FReg.HasSubKeys());
    // A destination inside the source is refused, again without regard to case; the tree would
    // otherwise be copied into itself.
    EXPECT_FALSE(FReg.CopyKey(QStringLiteral("Old"), QStringLiteral("old\\Sub\\Inside")));
    // A missing source must not leave an empty destination behind, hence the check after it.
    EXPECT_FALSE(FReg.CopyKey(QStringLiteral("Nowhere"), QStringLiteral("Elsewhere")));
    EXPECT_FALSE(FReg.KeyExists(QStringLiteral("Elsewhere")));
}

TEST_F(RegistryTest, EveryReadSeesWhatAnotherAccessorWrote)
{
    TRegistry other;
    ASSERT_TRUE(FReg.OpenKey(QStringLiteral("Software\\Quor"), true));
    // Both accessors have the key open before the value is written, so the read that follows
    // passes only if FReg looks at the current hive and not at a state kept from its open.
    ASSERT_TRUE(other.OpenKey(QStringLiteral("Software\\Quor"), false));
    other.WriteString(QStringLiteral("Seen"), QStringLiteral("yes"));
    EXPECT_EQ(FReg.ReadString(QStringLiteral("Seen")), QStringLiteral("yes"));

    // A key deleted behind an open accessor: its writes fail, its reads find nothing.
    ASSERT_TRUE(other.DeleteKey(QStringLiteral("Software\\Quor")));
    EXPECT_FALSE(FReg.ValueExists(QStringLiteral("Seen")));
    // The write does not bring the deleted key back; it raises, and the last check confirms that
    // the key is still gone.
    EXPECT_THROW(FReg.WriteString(QStringLiteral("Late"), QStringLiteral("x")), ERegistryException);
    EXPECT_FALSE(other.KeyExists(QStringLiteral("Software\\Quor")));
}

TEST_F(RegistryTest, ReadAccessDoesNotWriteAndTheHivesAreSeparate)
{
    ASSERT_TRUE(FReg.CreateKey(QStringLiteral("Software\\Quor")));
    ASSERT_TRUE(FReg.OpenKeyReadOnly(QStringLiteral("Software\\Quor")));
    // Under a read-only open a write raises, whereas DeleteValue reports the refusal by its
    // result, the same false it gives for a missing value.
    EXPECT_THROW(FReg.WriteInteger(QStringLiteral("X"), 1), ERegistryException);
    EXPECT_FALSE(FReg.DeleteValue(QStringLiteral("X")));
    EXPECT_FALSE(FReg.OpenKey(QStringLiteral("Software\\Quor\\NotThere"), false));

    FReg.SetRootKey(HKEY_LOCAL_MACHINE);
    // The key created above is in the user's hive only.
    EXPECT_FALSE(FReg.KeyExists(QStringLiteral("Software\\Quor")));
    // Zero names no hive. Even the empty path, which exists in a real hive, is then missing, and
    // nothing can be created.
    FReg.SetRootKey(0);
    EXPECT_FALSE(FReg.KeyExists(QString()));
    EXPECT_FALSE(FReg.CreateKey(QStringLiteral("Software")));
    // Looking for a key in the machine-wide hive has not created its file.
    EXPECT_FALSE(QFileInfo::exists(MachineHive()));
    EXPECT_EQ(HiveFilePath(HKEY_CURRENT_USER), UserHive());
    EXPECT_EQ(HiveFilePath(HKEY_LOCAL_MACHINE), MachineHive());
}

TEST_F(RegistryTest, AMachineHiveThatCannotBeReplacedRefusesWriteOpensButReads)
{
    FReg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(FReg.OpenKey(QStringLiteral("Software\\Quor"), true));
    FReg.WriteString(QStringLiteral("LatestUpdate"), QStringLiteral("20240101 00:00:00"));
    FReg.CloseKey();
    const QByteArray before = ReadFile(MachineHive());
    MakeMachineHiveReadOnly();

    FReg.SetAccess(KEY_WRITE);
    // The refusal comes at the open, even for a key that exists, so a caller with write access
    // learns of it before its first write.
    EXPECT_FALSE(FReg.OpenKey(QStringLiteral("Software\\Quor"), false));
    EXPECT_FALSE(FReg.OpenKey(QStringLiteral("Software\\Quor\\New"), true));
    EXPECT_FALSE(FReg.HiveWritable());
    EXPECT_FALSE(FReg.CreateKey(QStringLiteral("Software\\Other")));
    EXPECT_FALSE(FReg.DeleteKey(QStringLiteral("Software\\Quor")));
    EXPECT_FALSE(FReg.CopyKey(QStringLiteral("Software\\Quor"), QStringLiteral("Software\\Copy")));
    ASSERT_TRUE(FReg.OpenKeyReadOnly(QStringLiteral("Software\\Quor")));
    EXPECT_EQ(FReg.ReadString(QStringLiteral("LatestUpdate")), QStringLiteral("20240101 00:00:00"));
    EXPECT_EQ(ReadFile(MachineHive()), before);
    // A hive that may not be written is not a damaged one, and must not be reported as such.
    EXPECT_TRUE(FDamageReports.isEmpty());
}

TEST_F(RegistryTest, AFolderWithoutWriteRightsRefusesWriteOpens)
{
    if (::geteuid() == 0)
        GTEST_SKIP()
            << "root may write every folder; the hive-writer helper test covers this as another user";
    FReg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(FReg.CreateKey(QStringLiteral("Software\\Quor")));
    const QString folder = QFileInfo(MachineHive()).path();
    ::unlink(QFile::encodeName(MachineHive() + QStringLiteral(".lock")).constData());
    // The lock file was removed first, so a writer would have to create it anew, which mode 0555
    // forbids. With the file still there, opening it would not need any right to write the folder.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    // These are EXPECT checks, so after a failure the test still reaches the chmod that gives the
    // folder its rights back.
    EXPECT_FALSE(FReg.OpenKey(QStringLiteral("Software\\Quor"), false));
    // A read-only open succeeds although no lock file can be created in the folder.
    EXPECT_TRUE(FReg.OpenKeyReadOnly(QStringLiteral("Software\\Quor")));
    ::chmod(QFile::encodeName(folder).constData(), 0755);
}

TEST_F(RegistryTest, AHiveFileCutInTheMiddleIsReportedOnceAndNeverReplaced)
{
    ASSERT_TRUE(FReg.OpenKey(QStringLiteral("Software\\Quor\\Connections\\Main"), true));
    FReg.WriteString(QStringLiteral("LocationName"), QStringLiteral("Stockholm"));
    FReg.WriteInteger(QStringLiteral("Port"), 3000);
    FReg.CloseKey();
    const QByteArray whole = ReadFile(UserHive());
    // Half of the text cannot be complete JSON, as the closing brackets are missing.
    const QByteArray cut = whole.left(whole.size() / 2);
    WriteFile(UserHive(), cut);

    // Reads see an empty hive; the damage is reported once, naming the file.
    EXPECT_FALSE(FReg.KeyExists(QStringLiteral("Software\\Quor")));
    // Has to stop the test on failure, since the next lines take the first element of the list.
    ASSERT_EQ(FDamageReports.size(), 1);
    EXPECT_TRUE(FDamageReports.first().contains(UserHive())) << FDamageReports.first().toStdString();
    EXPECT_TRUE(FDamageReports.first().contains(QStringLiteral("damaged")));
    EXPECT_FALSE(FReg.OpenKeyReadOnly(QStringLiteral("Software\\Quor")));

    // Nothing writes over it.
    FReg.SetAccess(KEY_ALL_ACCESS);
    EXPECT_FALSE(FReg.OpenKey(QStringLiteral("Software\\Quor"), true));
    EXPECT_FALSE(FReg.CreateKey(QStringLiteral("Software\\Quor\\Other")));
    EXPECT_FALSE(FReg.DeleteKey(QStringLiteral("Software")));
    EXPECT_FALSE(FReg.HiveWritable());
    // The damaged bytes are kept exactly, so whatever can still be recovered from them is not lost
    // to a later save.
    EXPECT_EQ(ReadFile(UserHive()), cut);
    // Several opens and writes have met the same damage since the first report, and none of them
    // has added another.
    EXPECT_EQ(FDamageReports.size(), 1);
    EXPECT_TRUE(FWriteReports.isEmpty());

    // Repaired, the hive works again; damaged anew, it is reported anew.
    WriteFile(UserHive(), whole);
    // No reset is needed after the repair: the same accessor reads the file afresh and finds the
    // old content.
    ASSERT_TRUE(FReg.OpenKey(QStringLiteral("Software\\Quor\\Connections\\Main"), false));
    EXPECT_EQ(FReg.ReadInteger(QStringLiteral("Port")), 3000);
    // Three bytes less are enough to break the JSON again. As the hive was whole in between, this
    // counts as new damage and brings the second report.
    WriteFile(UserHive(), whole.left(whole.size() - 3));
    EXPECT_FALSE(FReg.KeyExists(QStringLiteral("Software")));
    EXPECT_EQ(FDamageReports.size(), 2);
}

TEST_F(RegistryTest, FilesThatAreNotHivesAreReportedAsDamaged)
{
    // Some rows are not hives at all, others break one rule each: another format name, version 2,
    // 4294967296 as a number beyond 32 bits, a fraction, an unknown type, two keys that differ
    // only in case, and a backslash in a name.
    const QByteArray cases[] = {
        "",
        "[]",
        R"({"format":"something else","version":1,"root":{"name":""}})",
        R"({"format":"Quor registry hive","version":2,"root":{"name":""}})",
        R"({"format":"Quor registry hive","version":1,"root":{"name":"","values":[{"name":"P","type":"integer","data":4294967296}]}})",
        R"({"format":"Quor registry hive","version":1,"root":{"name":"","values":[{"name":"P","type":"integer","data":1.5}]}})",
        R"({"format":"Quor registry hive","version":1,"root":{"name":"","values":[{"name":"P","type":"binary","data":"00"}]}})",
        R"({"format":"Quor registry hive","version":1,"root":{"name":"","keys":[{"name":"A"},{"name":"a"}]}})",
        R"({"format":"Quor registry hive","version":1,"root":{"name":"","keys":[{"name":"a\\b"}]}})",
    };
    int expected = 0;
    for (const QByteArray &data : cases) {
        SCOPED_TRACE(data.toStdString());
        WriteFile(UserHive(), data);
        EXPECT_FALSE(FReg.KeyExists(QStringLiteral("A")));
        // Exactly one more report per row, although no good file comes in between: other damaged
        // content counts as new damage. A second report from the CreateKey below would upset the
        // count of the next row.
        EXPECT_EQ(FDamageReports.size(), ++expected);
        EXPECT_FALSE(FReg.CreateKey(QStringLiteral("B")));
        // The refused CreateKey must leave the bytes alone and not start a new hive in their
        // place.
        EXPECT_EQ(ReadFile(UserHive()), data);
    }
}

TEST_F(RegistryTest, HiveFilesGetNarrowModesAndNeverWiderOnes)
{
    ASSERT_TRUE(FReg.CreateKey(QStringLiteral("Software\\Quor")));
    // The user's hive and its folder are closed to everyone else, while the machine-wide ones
    // below can be read by all and written by their owner only.
    EXPECT_EQ(ModeOf(UserHive()), mode_t(0600));
    EXPECT_EQ(ModeOf(QFileInfo(UserHive()).path()), mode_t(0700));

    FReg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(FReg.CreateKey(QStringLiteral("Software\\Quor")));
    EXPECT_EQ(ModeOf(MachineHive()), mode_t(0644));
    EXPECT_EQ(ModeOf(QFileInfo(MachineHive()).path()), mode_t(0755));
    EXPECT_EQ(ModeOf(MachineHive() + QStringLiteral(".lock")), mode_t(0644));

    // A machine-wide file opened up by hand loses its group and other write rights at the next save;
    // a narrower one stays as narrow.
    ASSERT_EQ(::chmod(QFile::encodeName(MachineHive()).constData(), 0666), 0);
    ASSERT_TRUE(FReg.CreateKey(QStringLiteral("Software\\Quor\\A")));
    // Taking the write bits of group and others (022) away from 0666 leaves 0644. The 0640 set
    // next has none of these bits, so it passes through unchanged and is not widened to 0644.
    EXPECT_EQ(ModeOf(MachineHive()), mode_t(0644));
    ASSERT_EQ(::chmod(QFile::encodeName(MachineHive()).constData(), 0640), 0);
    ASSERT_TRUE(FReg.CreateKey(QStringLiteral("Software\\Quor\\B")));
    EXPECT_EQ(ModeOf(MachineHive()), mode_t(0640));
    // No temporary files are left behind.
    EXPECT_EQ(QDir(QFileInfo(MachineHive()).path()).entryList(QDir::Files),
              QStringList({"registry-machine.json", "registry-machine.json.lock"}));
}

TEST_F(RegistryTest, RootWritingAnotherAccountsHiveLeavesItToThatAccount)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give files to another account";
    // The user's config folder belongs to the account; its hive folder does not exist yet.
    const QString home = Folder() + QStringLiteral("/home");
    ASSERT_TRUE(QDir().mkpath(home));
    // 65534 stands for the other account; the folder's owner is the only sign of whom the new hive
    // should belong to.
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), 65534, 65534), 0);
    const QString hive = home + QStringLiteral("/Quor/registry-user.json");
    // FReg was built before this line, so the path is looked up when the hive is used, not when
    // the accessor is made.
    qputenv(UserHiveEnvVar, hive.toLocal8Bit());
    auto ownerOf = [](const QString &path) {
        struct stat st
        {
        };
        // A failed stat gives uid -1, which differs from 65534, so a missing file cannot pass as
        // one with the right owner.
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_uid : uid_t(-1);
    };
    // One call makes the hive folder, the lock file and the hive. Left to root, they would keep
    // the account from saving its own settings later.
    ASSERT_TRUE(FReg.CreateKey(QStringLiteral("Software\\Quor")));
    EXPECT_EQ(ownerOf(home + QStringLiteral("/Quor")), uid_t(65534));
    EXPECT_EQ(ownerOf(hive), uid_t(65534));
    EXPECT_EQ(ownerOf(hive + QStringLiteral(".lock")), uid_t(65534));
    // A second save puts a new file, made by root, in place of the first, so the owner has to be
    // carried over each time.
    ASSERT_TRUE(FReg.CreateKey(QStringLiteral("Software\\Quor\\Again")));
    EXPECT_EQ(ownerOf(hive), uid_t(65534));
}

TEST_F(RegistryTest, AnIndependentJsonReaderFindsTheWrittenValues)
{
    ASSERT_TRUE(FReg.OpenKey(QStringLiteral("Software\\Quor\\Connections\\Main\\host-1"), true));
    FReg.WriteInteger(QStringLiteral("Port"), 3000);
    ASSERT_TRUE(FReg.OpenKey(QStringLiteral("Software\\Quor\\Connections\\Main"), false));
    // The umlaut and the quotes show that the text is stored as UTF-8 and escaped as JSON asks;
    // the script reads both with a parser of its own.
    FReg.WriteString(QStringLiteral("LocationName"), QStringLiteral("Göteborg \"west\""));

    // The script walks down "root" by the lists called "keys" and compares names in lower case. A
    // missing key or a wrong format raises, which gives a non-zero exit code.
    const QString script =
        QStringLiteral("import json, sys\n"
                       "doc = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                       "assert doc['format'] == 'Quor registry hive' and doc['version'] == 1\n"
                       "def key(node, path):\n"
                       "    for part in path:\n"
                       "        node = next(k for k in node['keys'] if k['name'].lower() == part.lower())\n"
                       "    return node\n"
                       "main = key(doc['root'], ['Software', 'Quor', 'Connections', 'Main'])\n"
                       "values = {v['name']: (v['type'], v['data']) for v in main['values']}\n"
                       "ep = key(main, ['host-1'])\n"
                       "print(values['LocationName'][0], values['LocationName'][1], ep['values'][0]['type'], "
                       "ep['values'][0]['data'])\n");
    QProcess python;
    // With -c the first argument, sys.argv[0], is "-c" itself, so the hive's path arrives as
    // sys.argv[1].
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, UserHive()});
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // The script prints the type and data of LocationName, then those of the first value of
    // host-1, which is Port.
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
              QStringLiteral("string Göteborg \"west\" integer 3000"));
}
