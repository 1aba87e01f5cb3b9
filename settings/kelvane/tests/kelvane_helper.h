// Test frame of Kelvane's window tests: a pair of temporary hives per test, fixed system names, an
// injectable administrator check, message boxes answered by the hook, and a way to act on the next modal
// dialog once it is shown.
#pragma once

#include "settings/kelvane/systemnames.h"
#include "settings/registry.h"

#include "base/gui/messagedialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

class TKelvaneHives
{
public:
    TKelvaneHives()
    {
        qputenv(UserHiveEnvVar, UserHive().toLocal8Bit());
        qputenv(MachineHiveEnvVar, MachineHive().toLocal8Bit());
        QDir().mkpath(AppData());
        QDir().mkpath(LogFolder());
        qputenv("APPDATA", AppData().toLocal8Bit());
        // The log page finds its folder, so loading asks nothing.
        PutString(HKEY_CURRENT_USER, QStringLiteral("Software\\Quor\\Logging"), QStringLiteral("LogFilePath"),
                  LogFolder());
        PutString(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Quor\\Logging"),
                  QStringLiteral("LogFilePath"), LogFolder());
        SetSystemNames([] { return QStringLiteral("HOST1"); }, [] { return QStringLiteral("anna"); });
        MessageBoxHook::Activate();
    }
    ~TKelvaneHives()
    {
        MessageBoxHook::Reset();
        SetUserAdminCheck({});
        SetSystemNames({}, {});
        qunsetenv(UserHiveEnvVar);
        qunsetenv(MachineHiveEnvVar);
        qunsetenv("APPDATA");
    }

    QString Path(const QString &name) const { return FDir.filePath(name); }
    QString UserHive() const { return Path(QStringLiteral("user/registry-user.json")); }
    QString MachineHive() const { return Path(QStringLiteral("machine/registry-machine.json")); }
    QString AppData() const { return Path(QStringLiteral("appdata")); }
    QString LogFolder() const { return Path(QStringLiteral("logs")); }

    // Write opens on the hive fail while the file stays readable: a folder takes the lock file's place.
    static bool MakeReadOnly(const QString &hive)
    {
        QFile::remove(hive + QStringLiteral(".lock"));
        return QDir().mkpath(hive + QStringLiteral(".lock"));
    }
    static bool MakeWritable(const QString &hive) { return QDir().rmdir(hive + QStringLiteral(".lock")); }

    static QByteArray FileBytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static void PutString(TRootKey root, const QString &key, const QString &name, const QString &value)
    {
        TRegistry reg;
        reg.SetRootKey(root);
        if (reg.OpenKey(key, true))
            reg.WriteString(name, value);
    }
    static void PutInteger(TRootKey root, const QString &key, const QString &name, qint32 value)
    {
        TRegistry reg;
        reg.SetRootKey(root);
        if (reg.OpenKey(key, true))
            reg.WriteInteger(name, value);
    }
    static QString GetString(TRootKey root, const QString &key, const QString &name)
    {
        TRegistry reg(KEY_READ);
        reg.SetRootKey(root);
        QString value;
        if (reg.OpenKeyReadOnly(key))
            reg.TryReadString(name, value);
        return value;
    }
    static qint32 GetInteger(TRootKey root, const QString &key, const QString &name)
    {
        TRegistry reg(KEY_READ);
        reg.SetRootKey(root);
        qint32 value = -1;
        if (reg.OpenKeyReadOnly(key))
            reg.TryReadInteger(name, value);
        return value;
    }
    static QStringList SubKeys(TRootKey root, const QString &key)
    {
        TRegistry reg(KEY_READ);
        reg.SetRootKey(root);
        return reg.OpenKeyReadOnly(key) ? reg.GetKeyNames() : QStringList();
    }

private:
    QTemporaryDir FDir;
};

// Acts on the next modal dialog of class T as soon as it is the active modal widget. Each turn of the
// event loop looks once; the look stops after the action.
template <typename T> void WhenModal(std::function<void(T *)> action)
{
    auto *timer = new QTimer(qApp);
    timer->setObjectName(QStringLiteral("modalWatcher"));
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
        if (T *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            action(dialog);
        }
    });
    timer->start();
}

// Stops the watchers of WhenModal whose dialog never came (call at the end of each test).
inline void StopModalWatchers()
{
    for (QTimer *timer :
         qApp->findChildren<QTimer *>(QStringLiteral("modalWatcher"), Qt::FindDirectChildrenOnly))
        delete timer;
}
