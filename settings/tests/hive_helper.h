// Test frame of the settings tests: every test gets its own pair of hive files in a temporary folder,
// and the registry's reports are collected instead of going to the log.
#pragma once

#include "registry.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

// Readable QStrings in test failures.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

class THiveTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    QString Folder() const { return FDir.path(); }
    QString UserHive() const { return FDir.filePath(QStringLiteral("user/registry-user.json")); }
    QString MachineHive() const { return FDir.filePath(QStringLiteral("machine/registry-machine.json")); }

    // Makes write opens on the machine-wide hive fail while its file stays readable: the lock file's
    // place is taken by a folder, which no process (root included) can open for writing.
    void MakeMachineHiveReadOnly() { MakeReadOnly(MachineHive()); }
    static void MakeReadOnly(const QString &hive);
    static void MakeWritable(const QString &hive);

public:
    // Direct access for arranging and checking: creates the key when needed.
    static void PutString(TRootKey root, const QString &key, const QString &name, const QString &value);
    static void PutInteger(TRootKey root, const QString &key, const QString &name, qint32 value);
    static bool HasKey(TRootKey root, const QString &key);
    static bool HasValue(TRootKey root, const QString &key, const QString &name);
    static QString GetString(TRootKey root, const QString &key, const QString &name);
    static qint32 GetInteger(TRootKey root, const QString &key, const QString &name);

    static QByteArray ReadFile(const QString &path);
    static void WriteFile(const QString &path, const QByteArray &data);

protected:
    QStringList FDamageReports;
    QStringList FWriteReports;

private:
    QTemporaryDir FDir;
    QByteArray FOldAppData;
    bool FHadAppData = false;
};
