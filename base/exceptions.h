// Exceptions of the programs. Both classes write a log entry the moment they
// are created, so every failure is in the log even when a caller catches it.
#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <stdexcept>

class TRQObject;

// A program-level fault: names the module (class) and the operation in which
// it arose.
class ERQException : public std::exception
{
public:
    ERQException(const QString &module, const QString &procName, const QString &msg,
                 TRQObject *obj = nullptr);
    ~ERQException() override = default;
    ERQException(const ERQException &) = default;
    ERQException &operator=(const ERQException &) = default;

    const char *what() const noexcept override;
    QString Message() const { return FMessage; }
    QString Module() const { return FModule; }
    QString ProcedureName() const { return FProcName; }
    TRQObject *ObjRef() const { return FObjRef; }

    // The log entry (warning level, through the master logger).
    virtual void WriteToLog() const;
    // Text of that entry.
    virtual QString LogText() const;

protected:
    // For derived classes that write their own entry once fully built.
    struct NoLog
    {
    };
    ERQException(NoLog, const QString &module, const QString &procName, const QString &msg, TRQObject *obj);

private:
    QString FMessage;
    QByteArray FWhat;
    QString FModule;
    QString FProcName;
    TRQObject *FObjRef = nullptr;
};

// A failed server call: the server operation, its parameters as text, the
// result code (-1 when made from another exception) and the text of the
// underlying exception.
class ERQDatabaseException : public ERQException
{
public:
    // CreateWithText: the message is msg.
    ERQDatabaseException(int code, const QString &msg, const QString &module, const QString &procName,
                         const QString &spName, const QString &paramText, TRQObject *obj = nullptr);

    // The message is ErrorCodeText(spName, code).
    static ERQDatabaseException CreateByCode(int code, const QString &module, const QString &procName,
                                             const QString &spName, const QString &paramText,
                                             TRQObject *obj = nullptr);
    static ERQDatabaseException CreateWithText(int code, const QString &msg, const QString &module,
                                               const QString &procName, const QString &spName,
                                               const QString &paramText, TRQObject *obj = nullptr);
    // Code -1; CauseText = e's message + " (" + e's class name + ")". A
    // connection failure (ESocketError) reads "Connection with the database
    // failed." unless its message is exactly "Timeout expired".
    static ERQDatabaseException CreateFromException(const std::exception &e, const QString &module,
                                                    const QString &procName, const QString &spName,
                                                    const QString &paramText, TRQObject *obj = nullptr);

    int ErrorCode() const { return FErrorCode; }
    QString CauseText() const { return FCauseText; }
    QString SPName() const { return FSPName; }
    // The parameters as given, passwords masked ("@name=value" and JSON forms).
    QString ParamText() const { return FParamText; }

    QString LogText() const override;

private:
    ERQDatabaseException(int code, const QString &causeText, const QString &msg, const QString &module,
                         const QString &procName, const QString &spName, const QString &paramText,
                         TRQObject *obj);

    int FErrorCode = -1;
    QString FCauseText;
    QString FSPName;
    QString FParamText;
};

// A connection-level failure of a server road (socket error, broken or
// refused connection, time-out).
class ESocketError : public std::runtime_error
{
public:
    explicit ESocketError(const QString &msg);
    QString Message() const { return QString::fromUtf8(what()); }
};

// The message of any exception object.
QString GetExceptionMessage(const std::exception &e);
// The readable class name of an exception object (e.g. "ESocketError").
QString ExceptionClassName(const std::exception &e);
