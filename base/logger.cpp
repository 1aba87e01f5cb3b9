#include "logger.h"

#include <unistd.h>

struct TRQLogger::Private
{
    QString Module;
};

TLogThreadId CurrentThreadId()
{
    return TLogThreadId(gettid());
}

TRQLogger::TRQLogger(const QString &moduleName, TRQMasterLogger *, const QString &) : d(new Private)
{
    d->Module = moduleName;
}

TRQLogger::~TRQLogger() = default;

void TRQLogger::Log(int, const QString &, const QString &, const QString &, const QStringList &, int, int) {}
void TRQLogger::LogAgent(int, const QString &, const QString &, const QString &, const QString &,
                         const QString &, const QStringList &, int, int)
{
}
void TRQLogger::Debug(const QString &) {}
void TRQLogger::SetHeader(const QString &, const QString &) {}
bool TRQLogger::InitLogToFile(const QString &, int, qint64, const QString &)
{
    return false;
}
QString TRQLogger::NameOfLogFile(const QString &)
{
    return QString();
}
void TRQLogger::AddThreadToLog(TLogThreadId) {}
void TRQLogger::RemoveThreadFromLog(TLogThreadId) {}
bool TRQLogger::IsUsedByThread(TLogThreadId) const
{
    return false;
}
bool TRQLogger::LogToBuffer() const
{
    return true;
}
int TRQLogger::ThreadCount() const
{
    return 0;
}
QString TRQLogger::Module() const
{
    return d->Module;
}
QString TRQLogger::FileName() const
{
    return QString();
}
QString TRQLogger::CrashDumpFileName() const
{
    return QString();
}
QString TRQLogger::LogBuffer() const
{
    return QString();
}
QList<TLogThreadId> TRQLogger::Threads() const
{
    return {};
}
QList<QPair<QString, QString>> TRQLogger::Header() const
{
    return {};
}
void TRQLogger::SetClock(std::function<QDateTime()>) {}

TRQLogger *MyLog()
{
    return nullptr;
}

void LogTo(TRQLogger *log, int level, const QString &module, const QString &functionName,
           const QString &description, const QStringList &params, int maxLength, int shownLength)
{
    if (log)
        log->Log(level, module, functionName, description, params, maxLength, shownLength);
}

void LogAgentTo(TRQLogger *log, int level, const QString &module, const QString &functionName,
                const QString &contactId1, const QString &contactId2, const QString &description,
                const QStringList &params, int maxLength, int shownLength)
{
    if (log)
        log->LogAgent(level, module, functionName, contactId1, contactId2, description, params, maxLength,
                      shownLength);
}

void LogError(const QString &module, const QString &function, const QString &description,
              const QStringList &params)
{
    LogTo(MyLog(), LogEntryError, module, function, description, params);
}

void LogDebug(const QString &module, const QString &function, const QString &description,
              const QStringList &params)
{
    LogTo(MyLog(), LogEntryDebug, module, function, description, params);
}

QStringList SensitiveProtocolKeys()
{
    return {QStringLiteral("userName"), QStringLiteral("password"), QStringLiteral("encryptionKey"),
            QStringLiteral("ssoCodeChallenge"), QStringLiteral("ssoCode")};
}

bool IsSensitiveName(const QString &)
{
    return false;
}

QString MaskProtocolFields(const QString &text, const QStringList &)
{
    return text;
}

QString MaskJsonPasswords(const QString &json, const QStringList &)
{
    return json;
}

QString MaskParamPasswords(const QString &text)
{
    return text;
}

QString MaskSecrets(const QString &text)
{
    return text;
}
