// A master logger of its own for each test, writing into a temporary folder.
#pragma once

#include "logger.h"
#include "masterlogger.h"
#include "textprint_helper.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Installs a fresh master logger for each test and gives back the earlier one afterwards, so free
// functions such as LogError() reach this test's logger.
class TLogTest : public ::testing::Test
{
protected:
    struct TEvent
    {
        QString App;
        quint32 Id;
        int Type;
        QStringList Info;
    };

    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Master = NewMaster();
        Previous = InstallMasterLogger(Master.get());
    }

    void TearDown() override
    {
        Master.reset();
        InstallMasterLogger(Previous);
    }

    // Builds a master without installing it, so a test can hold several. The wait function returns
    // at once, and events land in Events. The sink captures this, so the master must not outlive
    // the fixture.
    std::unique_ptr<TRQMasterLogger> NewMaster()
    {
        auto master = std::make_unique<TRQMasterLogger>(QStringLiteral("Admin"));
        master->SetStartupFolder(StartupFolder());
        master->SetAgent(QStringLiteral("bob"));
        master->SetWaitFunction([](int) {});
        master->SetEventLogSink([this](const QString &app, quint32 id, int type, const QStringList &info) {
            Events.append(TEvent{app, id, type, info});
        });
        return master;
    }

    QString StartupFolder() const { return Dir.filePath(QStringLiteral("startup")); }
    QString LogFolder() const { return Dir.filePath(QStringLiteral("logs")); }

    // A missing or unreadable file gives an empty text, just like an empty file; tests that care
    // check for existence themselves.
    static QString ReadAll(const QString &path)
    {
        QFile file(path);
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(file.readAll());
    }

    // The entries of a log text: blocks beginning with "<Loglevel>:".
    static QStringList Entries(const QString &text)
    {
        QStringList entries;
        // History lines written before an error entry share its block.
        for (const QString &block : text.split(QStringLiteral("\r\n\r\n"))) {
            // Header blocks have no such label and are dropped, as is the empty piece after the
            // last separator.
            const qsizetype start = block.indexOf(QLatin1String("<Loglevel>:"));
            if (start >= 0)
                entries.append(block.mid(start));
        }
        return entries;
    }

    // Returns the first matching line's value. Trimming makes "<Module>: TPort" and
    // "<Parameters>:a, b" work alike; an absent field and an empty one both give an empty text.
    static QString Field(const QString &entry, const QString &label)
    {
        for (const QString &line : entry.split(QStringLiteral("\r\n"))) {
            const QString head = QLatin1Char('<') + label + QStringLiteral(">:");
            if (line.startsWith(head))
                return line.mid(head.size()).trimmed();
        }
        return QString();
    }

    // Declared first and so destroyed last; its destructor deletes the folder with the log files
    // in it.
    QTemporaryDir Dir;
    std::unique_ptr<TRQMasterLogger> Master;
    TRQMasterLogger *Previous = nullptr;
    QList<TEvent> Events;
};
