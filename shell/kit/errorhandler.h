#pragma once

// The last stop of an exception that no editor caught. TExceptionApplication
// catches what escapes an event handler (a slot, a timer, a paint) and hands it
// to the main window's handler, AdminEventsException: the exception is logged
// with its stack trace and the user is told. InstallFatalErrorHandlers adds
// std::set_terminate and handlers of the fatal signals, which log the trace
// before the process ends.

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>

// The text of the box for exceptions that are not a database refusal.
inline constexpr const char *UnexpectedEventText =
    "Quor Admin event: %1 \r\nIn module: %2 \r\nNB! This is recorded in the log";

// Logs the exception (module: ownerClassName, function "AdminEventsException")
// with its trace, then shows either the database message in a warning box
// (ERQDatabaseException with a code below 1000 and a real message) or the
// event box. trace "n/a" means none was recorded.
void AdminEventsException(const std::exception &e, const QString &trace,
                          const QString &ownerClassName = QStringLiteral("TAdminMainForm"));
// The same for an exception that is not a std::exception.
void AdminEventsUnknownException(const QString &trace,
                                 const QString &ownerClassName = QStringLiteral("TAdminMainForm"));

class TExceptionApplication : public QApplication
{
    Q_OBJECT
public:
    TExceptionApplication(int &argc, char **argv);

    // The handler of an escaped exception: the exception (nullptr when it was
    // not a std::exception) and its trace. By default AdminEventsException with
    // OwnerClassName.
    using THandler = std::function<void(const std::exception *e, const QString &trace)>;
    void SetHandler(THandler handler) { FHandler = std::move(handler); }
    QString OwnerClassName() const { return FOwnerClassName; }
    void SetOwnerClassName(const QString &name) { FOwnerClassName = name; }

    bool notify(QObject *receiver, QEvent *event) override;

private:
    void Handle(const std::exception *e, const QString &trace);

    THandler FHandler;
    QString FOwnerClassName = QStringLiteral("TAdminMainForm");
    bool FHandling = false;
};

// std::set_terminate and SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT: the
// error and its trace go to the log and to standard error, then the process
// ends as it would have without the handler.
void InstallFatalErrorHandlers();
// The text the terminate and signal handlers write (tests).
QString FatalErrorText(const QString &what, const QString &trace);
