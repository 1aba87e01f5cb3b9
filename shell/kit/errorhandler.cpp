/*
 * Logs exceptions that escape event handling, and fatal errors, and tells the user while that is
 * still possible. notify passes an escaped exception to Handle, which gives it to the installed
 * handler or, without one, to the functions that log it with its trace and show a box. FHandling
 * keeps an exception raised meanwhile from opening a second box. The terminate and signal handlers
 * are a separate path: they share FatalSeen, so that one report is written before the process
 * ends.
 */
#include "errorhandler.h"

#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "base/logger.h"
#include "stacktrace.h"

#include <QStringList>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

// Both kinds of escaped exception, and those met while a box is up, are logged under this one
// name.
const QString HandlerName = QStringLiteral("AdminEventsException");

// An empty trace is skipped; the text "n/a" is not empty and is logged as it stands.
void LogTrace(const QString &owner, const QString &trace)
{
    if (!trace.isEmpty())
        LogDebug(owner, HandlerName, QStringLiteral("Stack trace:\r\n") + trace + QStringLiteral("\r\n"));
}

void ShowEventBox(const QString &message, const QString &moduleText)
{
    ShowInfoFmt(QString::fromUtf8(UnexpectedEventText), message, moduleText);
}

} // namespace

void AdminEventsException(const std::exception &e, const QString &trace, const QString &ownerClassName)
{
    // The module text is left empty: the box reads "In module: " with
    // nothing after it.
    const QString moduleText;
    const QString message = GetExceptionMessage(e);
    LogError(ownerClassName, HandlerName, QStringLiteral("Unhandled exception!"),
             {ExceptionClassName(e), message, moduleText});
    LogTrace(ownerClassName, trace);
    if (const auto *db = dynamic_cast<const ERQDatabaseException *>(&e)) {
        // A database code of 999 with a usable message gets the warning box alone; code 1000, or
        // an empty message, goes on to the event box.
        if (db->ErrorCode() < 1000 && !message.isEmpty() && message != QLatin1String("Unknown error (")) {
            RunMessageBox(QMessageBox::Warning, message, QMessageBox::Ok, QMessageBox::Ok);
            return;
        }
    }
    ShowEventBox(message, moduleText);
}

void AdminEventsUnknownException(const QString &trace, const QString &ownerClassName)
{
    const QString moduleText;
    const QString message = QStringLiteral("Unknown exception");
    LogError(ownerClassName, HandlerName, QStringLiteral("Unhandled exception!"),
             {QStringLiteral("(unknown)"), message, moduleText});
    LogTrace(ownerClassName, trace);
    ShowEventBox(message, moduleText);
}

TExceptionApplication::TExceptionApplication(int &argc, char **argv) : QApplication(argc, argv)
{
}

void TExceptionApplication::Handle(const std::exception *e, const QString &trace)
{
    // An exception while a box of the handler is up is logged, not shown
    // again on top of it.
    if (FHandling) {
        LogError(FOwnerClassName, HandlerName, QStringLiteral("Unhandled exception!"),
                 {e ? ExceptionClassName(*e) : QStringLiteral("(unknown)"),
                  e ? GetExceptionMessage(*e) : QString(), QString()});
        LogTrace(FOwnerClassName, trace);
        return;
    }
    FHandling = true;
    // An exception of the handler itself is caught here: leaving this method, it would skip the
    // reset below, and with FHandling stuck at true later exceptions would be logged without a
    // box.
    try {
        if (FHandler)
            FHandler(e, trace);
        else if (e)
            AdminEventsException(*e, trace, FOwnerClassName);
        else
            AdminEventsUnknownException(trace, FOwnerClassName);
    } catch (...) {
        LogError(FOwnerClassName, HandlerName, QStringLiteral("The handler of an exception failed."));
    }
    FHandling = false;
}

bool TExceptionApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        Handle(&e, TStackTraceHlp::ExceptionStackTrace(e));
    } catch (...) {
        // Without a std::exception there is no object to look the trace up by, so that of the last
        // throw is taken.
        Handle(nullptr, TStackTraceHlp::LastThrowStackTrace());
    }
    return false;
}

// ---- Fatal errors --------------------------------------------------------

QString FatalErrorText(const QString &what, const QString &trace)
{
    return QStringLiteral("Fatal error: %1\r\nStack trace:\r\n%2\r\n").arg(what, trace);
}

namespace {

// exchange returns the old value, so the first fatal error alone gets past it. TerminateHandler
// needs this: its abort raises SIGABRT, which would otherwise bring a second report from
// SignalHandler.
std::atomic<bool> FatalSeen{false};
std::terminate_handler PreviousTerminate = nullptr;

void Report(const QString &what, const QString &trace)
{
    const QByteArray text = FatalErrorText(what, trace).toUtf8();
    // Standard error first: the logger may be what failed.
    ssize_t written = ::write(STDERR_FILENO, text.constData(), size_t(text.size()));
    (void)written;
    LogError(QStringLiteral("Admin"), QStringLiteral("FatalError"), what);
    LogDebug(QStringLiteral("Admin"), QStringLiteral("FatalError"),
             QStringLiteral("Stack trace:\r\n") + trace + QStringLiteral("\r\n"));
}

[[noreturn]] void TerminateHandler()
{
    if (!FatalSeen.exchange(true)) {
        QString what = QStringLiteral("terminate called");
        QString trace = TStackTraceHlp::CurrentStackTrace();
        // Null when terminate was called with no exception being handled; the text then stays
        // "terminate called". Rethrowing gives access to the type and message.
        if (std::exception_ptr current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (const std::exception &e) {
                what = QStringLiteral("Unhandled exception! %1: %2")
                           .arg(ExceptionClassName(e), GetExceptionMessage(e));
                const QString thrown = TStackTraceHlp::ExceptionStackTrace(e);
                // The trace of the throw replaces that of the terminate call, unless none was
                // recorded.
                if (thrown != QLatin1String("n/a"))
                    trace = thrown;
            } catch (...) {
                what = QStringLiteral("Unhandled exception!");
            }
        }
        Report(what, trace);
    }
    std::abort();
}

void SignalHandler(int sig)
{
    // Back to the default action first, so that a fault inside the report
    // ends the process instead of looping.
    std::signal(sig, SIG_DFL);
    if (!FatalSeen.exchange(true))
        Report(QStringLiteral("signal %1 (%2)").arg(QString::number(sig), QString::fromUtf8(strsignal(sig))),
               TStackTraceHlp::CurrentStackTrace());
    std::raise(sig);
}

} // namespace

void InstallFatalErrorHandlers()
{
    PreviousTerminate = std::set_terminate(TerminateHandler);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        struct sigaction action = {};
        action.sa_handler = SignalHandler;
        sigemptyset(&action.sa_mask);
        // SA_NODEFER leaves the signal unblocked while its handler runs, so the raise at the
        // handler's end acts at once, with the default action.
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigaction(sig, &action, nullptr);
    }
}
