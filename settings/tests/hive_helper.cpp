/*
 * Isolates the settings tests from the real registry files and lets them arrange and inspect keys
 * directly. Set-up points the hive variables into the temporary folder and sorts registry reports
 * into two lists; tear-down undoes this and restores APPDATA. The key and value helpers open a
 * registry object of their own per call, so no key stays open between calls.
 */
#include "hive_helper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void THiveTest::SetUp()
{
    ASSERT_TRUE(FDir.isValid());
    qputenv(UserHiveEnvVar, UserHive().toLocal8Bit());
    qputenv(MachineHiveEnvVar, MachineHive().toLocal8Bit());
    // Kept apart from the text so that tear-down can tell an unset variable from an empty one.
    FHadAppData = qEnvironmentVariableIsSet("APPDATA");
    FOldAppData = qgetenv("APPDATA");
    SetRegistryReporter([this](TRegistryReportKind kind, const QString &message) {
        (kind == TRegistryReportKind::DamagedHive ? FDamageReports : FWriteReports).append(message);
    });
}

void THiveTest::TearDown()
{
    // The reporter holds a pointer to this fixture and must not outlive it.
    SetRegistryReporter({});
    qunsetenv(UserHiveEnvVar);
    qunsetenv(MachineHiveEnvVar);
    if (FHadAppData)
        qputenv("APPDATA", FOldAppData);
    else
        qunsetenv("APPDATA");
}

void THiveTest::MakeReadOnly(const QString &hive)
{
    const QString lock = hive + QStringLiteral(".lock");
    // A lock file left by an earlier write would keep the folder from being created.
    QFile::remove(lock);
    ASSERT_TRUE(QDir().mkpath(lock));
}

void THiveTest::MakeWritable(const QString &hive)
{
    ASSERT_TRUE(QDir().rmdir(hive + QStringLiteral(".lock")));
}

// A failed assertion leaves only this helper; the calling test runs on.
void THiveTest::PutString(TRootKey root, const QString &key, const QString &name, const QString &value)
{
    TRegistry reg;
    reg.SetRootKey(root);
    ASSERT_TRUE(reg.OpenKey(key, true)) << key.toStdString();
    reg.WriteString(name, value);
}

void THiveTest::PutInteger(TRootKey root, const QString &key, const QString &name, qint32 value)
{
    TRegistry reg;
    reg.SetRootKey(root);
    ASSERT_TRUE(reg.OpenKey(key, true)) << key.toStdString();
    reg.WriteInteger(name, value);
}

bool THiveTest::HasKey(TRootKey root, const QString &key)
{
    TRegistry reg(KEY_READ);
    reg.SetRootKey(root);
    return reg.KeyExists(key);
}

bool THiveTest::HasValue(TRootKey root, const QString &key, const QString &name)
{
    TRegistry reg(KEY_READ);
    reg.SetRootKey(root);
    return reg.OpenKey(key, false) && reg.ValueExists(name);
}

QString THiveTest::GetString(TRootKey root, const QString &key, const QString &name)
{
    TRegistry reg(KEY_READ);
    reg.SetRootKey(root);
    QString value;
    if (!reg.OpenKey(key, false) || !reg.TryReadString(name, value))
        return QStringLiteral("<absent>");
    return value;
}

qint32 THiveTest::GetInteger(TRootKey root, const QString &key, const QString &name)
{
    TRegistry reg(KEY_READ);
    reg.SetRootKey(root);
    qint32 value = 0;
    // Not 0, so that a stored 0 differs from a missing value.
    if (!reg.OpenKey(key, false) || !reg.TryReadInteger(name, value))
        return -999999;
    return value;
}

QByteArray THiveTest::ReadFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void THiveTest::WriteFile(const QString &path, const QByteArray &data)
{
    // Opening a file for writing does not create its folder.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}
