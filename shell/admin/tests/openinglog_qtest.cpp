// Every window of the main window's actions opened on the demo's rows, in Admin against the three test
// servers, started with elevated access so that every window opens, once on each area the administrator
// can choose: nothing an administrator did not cause is logged as an error, neither at the start nor at
// any opening. The demo's rows are read by the program's own readers; a row they refuse would be logged
// at every opening.
#include "base/logger.h"
#include "base/masterlogger.h"
#include "base/rqobject.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/kit/areafilterframe.h"

#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The error entries of a log text: each entry's module, function, description and parameters on a line.
QStringList ErrorEntries(const QString &Text)
{
    QStringList errors;
    const QStringList entries = Text.split(QStringLiteral("<Loglevel>: "), Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        if (!entry.startsWith(QLatin1String("ERROR")))
            continue;
        QStringList fields;
        for (const QString &line : entry.split(QStringLiteral("\r\n"))) {
            static const QRegularExpression field(
                QStringLiteral("^<(Module|Function|Description|Parameters)>: ?(.*)$"));
            if (const QRegularExpressionMatch m = field.match(line); m.hasMatch())
                fields << m.captured(2);
        }
        errors << fields.join(QStringLiteral(" | "));
    }
    return errors;
}

// Where the program's log is: in its buffer until the log file is started at the log-in, then in the file;
// At: how much it holds there (characters of the buffer, bytes of the file).
struct TLogPlace
{
    bool Buffer = true;
    qint64 At = 0;
};

} // namespace

class TOpeningLogTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;
    QTemporaryDir FLogs;
    std::unique_ptr<TRQMasterLogger> FCapture;
    TRQMasterLogger *FPrevious = nullptr;

    // Where the program's log ends now.
    static TLogPlace LogEnd()
    {
        const TRQLogger *log = MyLog();
        if (!log)
            return {};
        if (log->LogToBuffer())
            return {true, log->LogBuffer().size()};
        return {false, QFileInfo(log->FileName()).size()};
    }
    // What the program logged since From (all of it when the log has moved or is shorter since).
    static QString LoggedSince(const TLogPlace &From = TLogPlace())
    {
        const TRQLogger *log = MyLog();
        if (!log)
            return {};
        if (log->LogToBuffer()) {
            const QString text = log->LogBuffer();
            return From.Buffer && From.At <= text.size() ? text.mid(From.At) : text;
        }
        QFile file(log->FileName());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        if (!From.Buffer && From.At <= file.size())
            file.seek(From.At);
        return QString::fromUtf8(file.readAll());
    }

private slots:
    void initTestCase()
    {
        FBed.UseTemporaryHives();
        FCapture = std::make_unique<TRQMasterLogger>(QStringLiteral("Admin"));
        FCapture->SetStartupFolder(FLogs.path());
        FCapture->SetWaitFunction([](int) {});
        FPrevious = InstallMasterLogger(FCapture.get());
        QVERIFY(FBed.Begin());
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        FBed.ExtraArguments = {QStringLiteral("-t"), QStringLiteral("T-4711")};
        QVERIFY(FBed.Start());
    }
    void cleanupTestCase()
    {
        FBed.EndChecked();
        FCapture->RemoveThreadFromLog();
        InstallMasterLogger(FPrevious);
        FCapture.reset();
    }

    void theStartLogsNoError()
    {
        const QStringList errors = ErrorEntries(LoggedSince());
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    }

    void noWindowLogsAnErrorAtItsOpening_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("area");
        QStringList areas;
        TRQObjectList &accessible = AreaFilterSession()->FilterAccessibleAreas();
        for (int i = 0; i < accessible.Count(); ++i)
            areas << accessible.GetRQObject(i)->DBName();
        for (const QString &action : WindowActionNames(*FBed.Main, true))
            for (const QString &area : areas)
                QTest::newRow(qPrintable(action + QLatin1Char(' ') + area)) << action << area;
    }
    void noWindowLogsAnErrorAtItsOpening()
    {
        QFETCH(QString, action);
        QFETCH(QString, area);
        TOrgArea *chosen = ModelSession().FindArea(area);
        QVERIFY(chosen);
        AreaFilterSession()->SetFilterCurrentArea(chosen);
        const TLogPlace before = LogEnd();
        RunInOpenedWindow(*FBed.Main, action, [](QDialog &) { SettleEvents(); });
        SettleEvents();
        const QStringList errors = ErrorEntries(LoggedSince(before));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TOpeningLogTest)
#include "openinglog_qtest.moc"
