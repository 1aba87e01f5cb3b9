/*
 * Turns command line options into settings of a TCentralServer and runs it until its lifetime
 * ends. The settings are made before Start, and the port is printed after it, when the real number
 * is known. The exit code is 2 for a bad option value, 1 when the port cannot be opened and 0
 * otherwise.
 */
#include "centralmain.h"

#include "centralserver.h"

#include <QTextStream>

bool IsCentralServerMode(const QStringList &Arguments)
{
    return Arguments.contains(QStringLiteral("--central"));
}

int RunCentralServer(const QStringList &Arguments)
{
    QTextStream err(stderr);
    TCentralServer server;
    quint16 port = 0;
    int lifetime = 300;
    for (int i = 0; i < Arguments.size(); ++i) {
        const QString &arg = Arguments.at(i);
        // An option at the very end gets an empty value, which fails its conversion and is
        // reported as invalid.
        const QString next = i + 1 < Arguments.size() ? Arguments.at(i + 1) : QString();
        bool ok = true;
        if (arg == QLatin1String("--port")) {
            port = quint16(next.toUInt(&ok));
            ++i;
        } else if (arg == QLatin1String("--lifetime")) {
            lifetime = next.toInt(&ok);
            ok = ok && lifetime > 0;
            ++i;
        } else if (arg == QLatin1String("--ping")) {
            server.SetServerPingTime(next.toInt(&ok));
            ++i;
        } else if (arg == QLatin1String("--codepage")) {
            server.SetCodePage(next.toInt(&ok));
            ++i;
        } else if (arg == QLatin1String("--appsrv-port")) {
            server.SetAppSrvPort(next.toInt(&ok));
            ++i;
        } else if (arg == QLatin1String("--user")) {
            // The first colon splits the pair, so u1:a:b is user u1 with password a:b; an empty
            // name is refused.
            const qsizetype colon = next.indexOf(u':');
            ok = colon > 0;
            if (ok) {
                TCentralUser user;
                user.Password = next.mid(colon + 1);
                server.AddUser(next.left(colon), user);
            }
            ++i;
        } else if (arg == QLatin1String("--silent-keepalive")) {
            server.SetAnswerKeepAlive(false);
        } else if (arg == QLatin1String("--plain")) {
            server.SetEncryptAfterRegister(false);
        }
        if (!ok) {
            err << "Invalid value for " << arg << "\n";
            return 2;
        }
    }
    server.SetLifetime(lifetime * 1000);
    if (!server.Start(port)) {
        err << "Cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    // Qt::endl flushes, so a program reading the output through a pipe gets the port at once.
    QTextStream(stdout) << "central " << server.Port() << Qt::endl;
    // The extra second lets the server thread reach the end of its lifetime by itself before Stop
    // joins it.
    server.WaitStopped(lifetime * 1000 + 1000);
    server.Stop();
    return 0;
}
