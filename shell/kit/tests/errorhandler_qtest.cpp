/*
 * Throws known exceptions out of Qt event handlers and checks what comes of them: one message box,
 * a log entry and a stack trace that begins at the throwing function. For each test init() sets up
 * a new master logger, the message box hook and a handler that keeps the trace before handing the
 * exception to AdminEventsException; cleanup() undoes this. The later tests call TStackTraceHlp
 * directly for the look-up, the line format and the reloading of symbols. The tests cast the
 * application instance to TExceptionApplication unchecked, so the program has to be started with
 * that class.
 */
#include "errorhandler.h"
#include "stacktrace.h"

#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "base/logger.h"
#include "base/masterlogger.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <dlfcn.h>
#include <sys/mman.h>

#include <memory>
#include <stdexcept>

namespace {

// One trace line: "module: symbol in file (Line n)", "module: symbol + 0xOFF"
// or "module: 0xADDRESS".
const QRegularExpression TraceLine(QStringLiteral(
    R"(^(?:[^:\s][^:]*: )?(?:(?:.+ in .+ \(Line [1-9][0-9]*\))|(?:.+ \+ 0x[0-9A-F]+)|(?:0x[0-9A-F]{8,})|(?:[^ ].*))$)"));
// The full form alone: module, symbol, file and a line number from 1 up. TraceLine accepts looser
// forms too, so the frame that must have its source position is matched against this one.
const QRegularExpression StrictTraceLine(QStringLiteral(R"(^[^:\s][^:]*: .+ in .+ \(Line [1-9][0-9]*\)$)"));

// Travels as int through the data rows and the lambdas, and is cast back where the exception is
// thrown.
enum TThrowKind { DbCode5, DbCode1000, DbMinusOne, DbUnknownText, DbEmpty, RQException, StdException };

// Kept out of line so that it has a frame of its own: the tests look for
// ThrowTheTestException(int) by name in the first line of the trace. A kind outside the enum would
// return without throwing.
[[gnu::noinline]] void ThrowTheTestException(int kind)
{
    switch (TThrowKind(kind)) {
    case DbCode5:
        // A database error with a text of its own: the box is expected to show just this text,
        // with the warning icon.
        throw ERQDatabaseException(5, QStringLiteral("The name is already in use."), QStringLiteral("TAgent"),
                                   QStringLiteral("Save"), QStringLiteral("agent_insert"), QString());
    case DbCode1000:
        // No text is passed here; the message the test expects is the one CreateByCode finds for
        // 1000.
        throw ERQDatabaseException::CreateByCode(1000, QStringLiteral("TAgent"), QStringLiteral("Save"),
                                                 QStringLiteral("agent_insert"), QString());
    case DbMinusOne:
        throw ERQDatabaseException(-1, QStringLiteral("Connection with the database failed."),
                                   QStringLiteral("TAgent"), QStringLiteral("Save"),
                                   QStringLiteral("agent_insert"), QString());
    case DbUnknownText:
        // The same code as DbCode5, yet the general box is expected: the text decides as well as
        // the code.
        throw ERQDatabaseException(5, QStringLiteral("Unknown error ("), QStringLiteral("TAgent"),
                                   QStringLiteral("Save"), QStringLiteral("agent_insert"), QString());
    case DbEmpty:
        // Code 5 again, now with nothing to show; the general box is expected around an empty
        // message.
        throw ERQDatabaseException(5, QString(), QStringLiteral("TAgent"), QStringLiteral("Save"),
                                   QStringLiteral("agent_insert"), QString());
    case RQException:
        throw ERQException(QStringLiteral("TAgent"), QStringLiteral("Load"),
                           QStringLiteral("List is broken"));
    case StdException:
        // Not one of the program's own classes: the handler has to get the class name from the
        // exception's type.
        throw std::runtime_error("plain failure");
    }
}

} // namespace

class ErrorHandlerTest : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;
    // Owns the logger for the length of one test. FLog is created by it and must not be used once
    // it is gone.
    std::unique_ptr<TRQMasterLogger> FMaster;
    TRQMasterLogger *FPrevious = nullptr;
    TRQLogger *FLog = nullptr;
    QString FLastTrace;

private slots:
    // Qt Test runs this before each test function and, for a test with data, before each row, so
    // no box or log text carries over from one row to the next.
    void init()
    {
        FMaster = std::make_unique<TRQMasterLogger>(QStringLiteral("Admin"));
        FMaster->SetStartupFolder(FDir.filePath(QStringLiteral("startup")));
        // Waiting is replaced by a function that returns at once, so a wait in the logger can't
        // hold up the tests.
        FMaster->SetWaitFunction([](int) {});
        FMaster->SetLoglevel(LOG_LVL_DEBUG);
        FPrevious = InstallMasterLogger(FMaster.get());
        FLog = FMaster->CreateLog(QStringLiteral("Admin"));
        // Boxes are recorded for MessageBoxHook::Shown() from here on; the tests have nobody to
        // press OK.
        MessageBoxHook::Activate();
        // The default handler, watched: what it was given goes on to
        // AdminEventsException.
        FLastTrace.clear();
        auto *app = static_cast<TExceptionApplication *>(QCoreApplication::instance());
        // The handler keeps a pointer to this test object, so cleanup() has to take it out again.
        app->SetHandler([this, app](const std::exception *e, const QString &trace) {
            FLastTrace = trace;
            // QVERIFY returns from the lambda only. On a null pointer the test is marked as failed
            // and the line that dereferences it is not reached.
            QVERIFY(e);
            AdminEventsException(*e, trace, app->OwnerClassName());
        });
    }

    void cleanup()
    {
        MessageBoxHook::Reset();
        auto *app = static_cast<TExceptionApplication *>(QCoreApplication::instance());
        // Drops the handler before what it refers to is used again. traceLinesHaveTheirFormat()
        // leaves one behind that holds a reference to a local variable, which has ended by now.
        app->SetHandler({});
        FLog = nullptr;
        FMaster.reset();
        InstallMasterLogger(FPrevious);
    }

    // Each row gives the exception, the way it is raised and the box and class name expected. The
    // rows fall into two groups: a usable database text is shown alone as a warning, anything else
    // goes into the general text as information.
    void slotExceptionReachesTheHandler_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("byTimer");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("className");
        const QString box = QString::fromUtf8(UnexpectedEventText);
        // Both place markers are filled in one arg() call, the second with nothing. A single call
        // doesn't look for markers inside the text it has just put in, as two chained calls would.
        const auto generic = [&box](const QString &msg) { return box.arg(msg, QString()); };
        const int warning = QMessageBox::Warning;
        const int info = QMessageBox::Information;
        QTest::newRow("code 5, click")
            << int(DbCode5) << false << warning << QStringLiteral("The name is already in use.")
            << QStringLiteral("ERQDatabaseException");
        // The same exception as the row above, raised from a timer instead of a click: both ways
        // must end in the same box.
        QTest::newRow("code 5, timer")
            << int(DbCode5) << true << warning << QStringLiteral("The name is already in use.")
            << QStringLiteral("ERQDatabaseException");
        QTest::newRow("code 1000") << int(DbCode1000) << false << info
                                   << generic(QStringLiteral("User is not authorized for this operation."))
                                   << QStringLiteral("ERQDatabaseException");
        QTest::newRow("code -1") << int(DbMinusOne) << false << warning
                                 << QStringLiteral("Connection with the database failed.")
                                 << QStringLiteral("ERQDatabaseException");
        QTest::newRow("unknown error text")
            << int(DbUnknownText) << false << info << generic(QStringLiteral("Unknown error ("))
            << QStringLiteral("ERQDatabaseException");
        QTest::newRow("empty message")
            << int(DbEmpty) << false << info << generic(QString()) << QStringLiteral("ERQDatabaseException");
        QTest::newRow("program fault")
            << int(RQException) << true << info << generic(QStringLiteral("List is broken"))
            << QStringLiteral("ERQException");
        // The name is expected in its readable form with the namespace, not as the mangled name
        // that typeid may give.
        QTest::newRow("std exception")
            << int(StdException) << false << info << generic(QStringLiteral("plain failure"))
            << QStringLiteral("std::runtime_error");
    }

    // Raises the exception inside an event handler, then checks the box, the log entry and the
    // trace in the log against the trace the handler was given.
    void slotExceptionReachesTheHandler()
    {
        QFETCH(int, kind);
        QFETCH(bool, byTimer);
        QFETCH(int, icon);
        QFETCH(QString, text);
        QFETCH(QString, className);

        QPushButton button(QStringLiteral("Save"));
        button.resize(80, 30);
        connect(&button, &QPushButton::clicked, this, [kind] { ThrowTheTestException(kind); });
        button.show();
        if (byTimer) {
            bool fired = false;
            QTimer::singleShot(0, this, [&fired, kind] {
                // Set before the throw, since nothing after the throw runs and the wait below
                // would time out.
                fired = true;
                ThrowTheTestException(kind);
            });
            QTRY_VERIFY_WITH_TIMEOUT(fired, 5000);
        } else {
            // The click is delivered before mouseClick returns, so no waiting is needed on this
            // path.
            QTest::mouseClick(&button, Qt::LeftButton);
        }

        const QList<MessageBoxHook::TShownBox> shown = MessageBoxHook::Shown();
        // Exactly one: a second box would mean the exception was reported twice, none that it was
        // lost. The check also guards the shown[0] below.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(int(shown[0].Icon), icon);
        QCOMPARE(shown[0].Text, text);
        QCOMPARE(shown[0].Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

        const QString log = FLog->LogBuffer();
        QVERIFY2(
            log.contains(QStringLiteral("<Module>: TAdminMainForm\r\n<Function>: AdminEventsException\r\n"
                                        "<Description>: Unhandled exception!")),
            qPrintable(log));
        QVERIFY2(log.contains(className), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("<Description>: Stack trace:")), qPrintable(log));
        // The trace starts at the throwing function, named with its file and
        // line, and every line of it is in the entry, in order.
        // Each frame is named with its module first: this program.
        const QString program = QCoreApplication::applicationFilePath().section(QLatin1Char('/'), -1);
        // The program's name is escaped because a file name may hold characters with a meaning in
        // a pattern, such as a dot. The namespace prefix is optional, and the source file may come
        // with or without its directory.
        const QRegularExpression thrower(
            QStringLiteral("Stack trace:") + QRegularExpression::escape(program) +
            QStringLiteral(
                R"(: (?:\(anonymous namespace\)::)?ThrowTheTestException\(int\) in \S*errorhandler_qtest\.cpp \(Line \d+\))"));
        QVERIFY2(thrower.match(log).hasMatch(), qPrintable(log));
        QVERIFY(!FLastTrace.isEmpty());
        // The search position. It can't be -1 here, as the text was found above, and it moves past
        // each line found. Two equal lines in the trace, as from a recursive call, therefore need
        // two places in the log.
        qsizetype at = log.indexOf(QStringLiteral("Stack trace:"));
        for (const QString &line : FLastTrace.split(QStringLiteral("\r\n"))) {
            QVERIFY2(TraceLine.match(line).hasMatch(), qPrintable(line));
            const qsizetype next = log.indexOf(line, at);
            // A missing line gives -1, which is below the position and fails.
            QVERIFY2(next >= at, qPrintable(line));
            at = next + line.size();
        }
    }

    void traceLinesHaveTheirFormat()
    {
        QString trace;
        auto *app = static_cast<TExceptionApplication *>(QCoreApplication::instance());
        // Replaces the handler from init(), so this test produces no box and no log entry, just
        // the trace.
        app->SetHandler([&trace](const std::exception *, const QString &t) { trace = t; });
        QTimer::singleShot(0, this, [] { ThrowTheTestException(StdException); });
        QTRY_VERIFY_WITH_TIMEOUT(!trace.isEmpty(), 5000);

        const QStringList lines = trace.split(QStringLiteral("\r\n"));
        // The throwing function, the lambda and the event loop's frames must all be there; a
        // shorter trace would mean the walk stopped early.
        QVERIFY(lines.size() > 3);
        QVERIFY(lines.size() <= StackTraceMaxFrames);
        // The line break separates lines and doesn't end them, otherwise the split above would
        // leave an empty last line.
        QVERIFY(!trace.endsWith(QStringLiteral("\r\n")));
        for (const QString &line : lines)
            QVERIFY2(TraceLine.match(line).hasMatch(), qPrintable(line));
        // Innermost first: the throwing function comes before the lambda and
        // the event machinery.
        QVERIFY2(StrictTraceLine.match(lines.first()).hasMatch(), qPrintable(trace));
        QVERIFY2(lines.first().contains(QStringLiteral("ThrowTheTestException(int)")), qPrintable(trace));
        QVERIFY(lines.first().startsWith(
            QCoreApplication::applicationFilePath().section(QLatin1Char('/'), -1) + QStringLiteral(": ")));
    }

    // Asking for the trace doesn't use it up: a second call in the same catch block gives the same
    // text.
    void sameExceptionGivesTheSameTrace()
    {

        try {
            ThrowTheTestException(RQException);
        } catch (const std::exception &e) {
            const QString first = TStackTraceHlp::ExceptionStackTrace(e);
            QVERIFY(first != QStringLiteral("n/a"));
            QCOMPARE(TStackTraceHlp::ExceptionStackTrace(e), first);
        }
        // Constructed but not thrown, so there is no trace to find and the fixed text "n/a" comes
        // back.
        const std::runtime_error neverThrown("x");
        QCOMPARE(TStackTraceHlp::ExceptionStackTrace(neverThrown), QStringLiteral("n/a"));
    }

    void addressWithoutSymbolIsBare()
    {
        // A fresh anonymous page belongs to no loaded module, so the look-up can find neither
        // module nor symbol for an address in it.
        void *page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        QVERIFY(page != MAP_FAILED);
        void *address = static_cast<char *>(page) + 0x10;
        const TStackTraceHlp::TFrameInfo info = TStackTraceHlp::GetFrameInfo(address);
        munmap(page, 4096);
        QCOMPARE(info.ModuleText, QString());
        // Upper-case digits, filled up with zeros to at least eight: 0x40A010 becomes 0x0040A010.
        // A longer address keeps all its digits. The prefix is added afterwards, so its x stays
        // small.
        QCOMPARE(info.SymbolText,
                 QStringLiteral("0x") +
                     QString::number(quintptr(address), 16).toUpper().rightJustified(8, QLatin1Char('0')));
        QCOMPARE(info.LineNumber, 0u);
        QCOMPARE(TStackTraceHlp::FrameLine(info), info.SymbolText);
    }

    void frameLineForms_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("file");
        QTest::addColumn<uint>("line");
        QTest::addColumn<QString>("expected");
        QTest::newRow("with line") << "admin: "
                                   << "Run()"
                                   << "main.cpp" << 12u << "admin: Run() in main.cpp (Line 12)";
        QTest::newRow("offset") << "libc.so.6: "
                                << "abort + 0x1F"
                                << "" << 0u << "libc.so.6: abort + 0x1F";
        QTest::newRow("bare") << ""
                              << "0x0040A000"
                              << "" << 0u << "0x0040A000";
    }

    void frameLineForms()
    {
        QFETCH(QString, module);
        QFETCH(QString, symbol);
        QFETCH(QString, file);
        QFETCH(uint, line);
        QFETCH(QString, expected);
        TStackTraceHlp::TFrameInfo info;
        info.ModuleText = module;
        info.SymbolText = symbol;
        info.FileName = file;
        info.LineNumber = line;
        QCOMPARE(TStackTraceHlp::FrameLine(info), expected);
        void *none = nullptr;
        // A count of 0 gives an empty string rather than a line for the null address.
        QCOMPARE(TStackTraceHlp::FormatStackTrace(&none, 0), QString());
    }

    // Symbols are loaded once and kept until a library is unloaded; the next trace then loads them
    // again, exactly once.
    void symbolsReloadAfterAnUnload()
    {
        (void)TStackTraceHlp::CurrentStackTrace();
        // Read after a first trace, so the initial load is already counted.
        const int before = TStackTraceHlp::SymbolLoadCount();
        (void)TStackTraceHlp::CurrentStackTrace();
        QCOMPARE(TStackTraceHlp::SymbolLoadCount(), before);
        void *lib = nullptr;
        for (const char *name : {"libBrokenLocale.so.1", "libanl.so.1", "libthread_db.so.1"}) {
            // RTLD_NOLOAD loads nothing and gives a handle only for a library that is already in
            // the process.
            if (dlopen(name, RTLD_NOW | RTLD_NOLOAD))
                continue; // already in the process: its unload would not be one
            if ((lib = dlopen(name, RTLD_NOW)))
                break;
        }
        if (!lib)
            QSKIP("no library to load and unload");
        // Drops the handle from the loop above, so the library can leave the process and the list
        // of modules changes.
        dlclose(lib);
        const QString trace = TStackTraceHlp::CurrentStackTrace();
        // With a count of 1 before, this trace makes it 2, and the one at the end leaves it at 2.
        QCOMPARE(TStackTraceHlp::SymbolLoadCount(), before + 1);
        QVERIFY2(trace.contains(QStringLiteral("symbolsReloadAfterAnUnload")), qPrintable(trace));
        (void)TStackTraceHlp::CurrentStackTrace();
        QCOMPARE(TStackTraceHlp::SymbolLoadCount(), before + 1);
    }
};

// The test's own application class, which reports what escapes an event handler.
QTEST_MAIN_WRAPPER(ErrorHandlerTest, TExceptionApplication app(argc, argv);)

#include "errorhandler_qtest.moc"
