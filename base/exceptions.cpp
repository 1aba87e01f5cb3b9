/*
 * Builds the exception objects and sends their log entries to the master logger while they are
 * being constructed. The NoLog constructor only fills the fields; the class being created writes
 * the entry itself, once its own fields are set. The factories of the database exception lead to
 * one private constructor, which masks passwords before the parameter text is stored or logged.
 * The two functions at the end turn a std::exception into the message and the class name that make
 * up the cause text.
 */
#include "exceptions.h"

#include "errortexts.h"
#include "logger.h"
#include "masterlogger.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

ERQException::ERQException(const QString &module, const QString &procName, const QString &msg, TRQObject *obj)
    : ERQException(NoLog{}, module, procName, msg, obj)
{
    // During construction the virtual call reaches this class's LogText. A derived class that
    // started here would log once without its own fields and then again, so it starts from the
    // NoLog constructor.
    WriteToLog();
}

ERQException::ERQException(NoLog, const QString &module, const QString &procName, const QString &msg,
                           TRQObject *obj)
    : FMessage(msg), FWhat(msg.toUtf8()), FModule(module), FProcName(procName), FObjRef(obj)
{
}

const char *ERQException::what() const noexcept
{
    // Points into the FWhat member, so it stays valid while the exception lives; a temporary from
    // toUtf8() would be gone on return.
    return FWhat.constData();
}

QString ERQException::LogText() const
{
    return QStringLiteral("Error in %1: %2").arg(FProcName, FMessage);
}

void ERQException::WriteToLog() const
{
    MasterLogger().WriteToLog(FModule, LOG_LVL_WARNING, LogText());
}

ERQDatabaseException::ERQDatabaseException(int code, const QString &msg, const QString &module,
                                           const QString &procName, const QString &spName,
                                           const QString &paramText, TRQObject *obj)
    : ERQDatabaseException(code, QString(), msg, module, procName, spName, paramText, obj)
{
}

ERQDatabaseException::ERQDatabaseException(int code, const QString &causeText, const QString &msg,
                                           const QString &module, const QString &procName,
                                           const QString &spName, const QString &paramText, TRQObject *obj)
    : ERQException(NoLog{}, module, procName, msg, obj), FErrorCode(code), FCauseText(causeText),
      FSPName(spName), FParamText(MaskParamPasswords(MaskJsonPasswords(paramText)))
{
    WriteToLog();
}

ERQDatabaseException ERQDatabaseException::CreateByCode(int code, const QString &module,
                                                        const QString &procName, const QString &spName,
                                                        const QString &paramText, TRQObject *obj)
{
    return ERQDatabaseException(code, QString(), ErrorCodeText(spName, code), module, procName, spName,
                                paramText, obj);
}

ERQDatabaseException ERQDatabaseException::CreateWithText(int code, const QString &msg, const QString &module,
                                                          const QString &procName, const QString &spName,
                                                          const QString &paramText, TRQObject *obj)
{
    return ERQDatabaseException(code, QString(), msg, module, procName, spName, paramText, obj);
}

ERQDatabaseException ERQDatabaseException::CreateFromException(const std::exception &e, const QString &module,
                                                               const QString &procName, const QString &spName,
                                                               const QString &paramText, TRQObject *obj)
{
    const QString message = GetExceptionMessage(e);
    const QString cause = QStringLiteral("%1 (%2)").arg(message, ExceptionClassName(e));
    QString shown = message;
    // A time-out keeps its own wording. For other connection failures the technical message
    // remains only in the cause text, which goes to the log.
    if (dynamic_cast<const ESocketError *>(&e) && message != QLatin1String("Timeout expired"))
        shown = QStringLiteral("Connection with the database failed.");
    return ERQDatabaseException(-1, cause, shown, module, procName, spName, paramText, obj);
}

QString ERQDatabaseException::LogText() const
{
    // One arg call fills the three places together, so a "%1" inside the parameter text is not
    // taken for a place marker.
    QString text = QStringLiteral("%1 SP: %2(%3)Error: ").arg(ProcedureName(), FSPName, FParamText);
    if (FErrorCode != -1)
        text += QStringLiteral("[%1] ").arg(FErrorCode);
    return text + FCauseText;
}

ESocketError::ESocketError(const QString &msg) : std::runtime_error(msg.toStdString())
{
}

QString GetExceptionMessage(const std::exception &e)
{
    if (auto *rq = dynamic_cast<const ERQException *>(&e))
        return rq->Message();
    return QString::fromUtf8(e.what());
}

QString ExceptionClassName(const std::exception &e)
{
    // Given a reference to a polymorphic class, typeid yields the dynamic type. The demangled name
    // is allocated with malloc and must be released with free, which accepts the null of a failed
    // call.
    const char *mangled = typeid(e).name();
    int status = 0;
    char *demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromUtf8(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    return name;
}
