/*
 * Gathers facts about the system and the program as text, with fixed fallbacks for an empty system
 * name, file version or product name, and takes secrets out of the environment.
 */
#include "osinfo.h"

#include "appinfo.h"

#include <QSysInfo>

#include <cstdlib>
#include <cstring>

QString GetOSVersionText()
{
    QString name = QSysInfo::prettyProductName();
    if (name.isEmpty())
        name = QStringLiteral("Unknown OS");
    return QStringLiteral("%1 (%2 %3, %4)")
        .arg(name, QSysInfo::kernelType(), QSysInfo::kernelVersion(), QSysInfo::currentCpuArchitecture());
}

QString GetExeFileVersion()
{
    const QString v = ProgramVersionResource().FileVersionText;
    return v.isEmpty() ? QStringLiteral("0.0.0.0") : v;
}

QString GetExeProductName()
{
    const QString v = ProgramVersionResource().ProductName;
    return v.isEmpty() ? QStringLiteral("ProductName") : v;
}

QString GetMachineGuid()
{
    return QString::fromLatin1(QSysInfo::machineUniqueId());
}

QByteArray TakeSecretFromEnvironment(const char *name)
{
    char *value = std::getenv(name);
    if (!value)
        return {};
    // Copies the bytes, so it must precede the overwriting. A second call with the same name finds
    // no variable and returns an empty array.
    const QByteArray secret(value);
    // In place: the block /proc/<pid>/environ reads is the one getenv points into.
    std::memset(value, 0, std::strlen(value));
    ::unsetenv(name);
    return secret;
}
