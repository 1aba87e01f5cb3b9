#include "osinfo.h"

#include "appinfo.h"

#include <QSysInfo>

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
