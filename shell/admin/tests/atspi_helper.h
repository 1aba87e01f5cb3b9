#pragma once

// What a Linux screen reader reads of this test program's windows: base/testing/atspi_reader.py,
// run against this process while the event loop goes on answering the reader over the bus. The
// test itself runs under base/testing/with-atspi-bus on a real X server; without that bus the
// readings are not available (HaveAtSpiBus).

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

inline bool HaveAtSpiBus()
{
    return qEnvironmentVariableIntValue("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") == 1 &&
           qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS") &&
           qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("xcb");
}

inline QString AtSpiReaderScript()
{
    return QStringLiteral(QUOR_SOURCE_ROOT "/base/testing/atspi_reader.py");
}

// The accessible tree of this program (tables with their first Rows rows); an empty object when
// the reader failed (its error output is printed). Skip: the title of a window whose objects are not
// read (the main window, read anew at each look at a window it opened, is most of the tree); only the
// window itself is in the tree then, without children.
inline QJsonObject ReadOwnAccessibleTree(int Rows = 3, const QString &Skip = QString())
{
    QProcess reader;
    reader.setProgram(QStringLiteral("/usr/bin/python3"));
    QStringList arguments{AtSpiReaderScript(), QStringLiteral("tree"),
                          QString::number(QCoreApplication::applicationPid()), QString::number(Rows)};
    if (!Skip.isEmpty())
        arguments << Skip;
    reader.setArguments(arguments);
    QEventLoop loop;
    QObject::connect(&reader, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&reader, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    reader.start();
    bound.start(60000);
    loop.exec();
    if (reader.state() != QProcess::NotRunning) {
        reader.kill();
        reader.waitForFinished();
        qWarning("the accessibility reader did not finish");
        return {};
    }
    const QByteArray err = reader.readAllStandardError();
    if (!err.isEmpty())
        qWarning("accessibility reader: %s", err.constData());
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
}

// The events a screen reader receives from this program while Act runs: the reader listens, Act
// runs once it is ready, and the events come back when Count were received or the bound passed.
inline QList<QJsonObject> ListenToOwnEvents(int Count, const std::function<void()> &Act, int BoundSeconds = 20)
{
    QList<QJsonObject> events;
    QProcess reader;
    reader.setProgram(QStringLiteral("/usr/bin/python3"));
    reader.setArguments({AtSpiReaderScript(), QStringLiteral("listen"),
                         QString::number(QCoreApplication::applicationPid()), QString::number(Count),
                         QString::number(BoundSeconds)});
    QEventLoop loop;
    bool acted = false;
    QByteArray pending;
    QObject::connect(&reader, &QProcess::readyReadStandardOutput, &loop, [&] {
        pending += reader.readAllStandardOutput();
        int nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(nl).trimmed();
            pending.remove(0, nl + 1);
            if (line == "ready" && !acted) {
                acted = true;
                // Act from the event loop, so the reader's calls are answered meanwhile.
                QTimer::singleShot(0, &loop, Act);
            } else if (line.startsWith('{')) {
                events << QJsonDocument::fromJson(line).object();
            }
        }
    });
    QObject::connect(&reader, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&reader, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    reader.start();
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    bound.start((BoundSeconds + 30) * 1000);
    loop.exec();
    if (reader.state() != QProcess::NotRunning) {
        reader.kill();
        reader.waitForFinished();
    }
    const QByteArray err = reader.readAllStandardError();
    if (!err.isEmpty())
        qWarning("accessibility reader: %s", err.constData());
    return events;
}

// Every object of the tree with this role (AT-SPI role names: "table", "push button"...).
inline void CollectAccessible(const QJsonObject &Node, const QString &Role, QList<QJsonObject> &Found)
{
    if (Node.value(QStringLiteral("role")).toString() == Role)
        Found << Node;
    for (const QJsonValue &c : Node.value(QStringLiteral("children")).toArray())
        CollectAccessible(c.toObject(), Role, Found);
}

inline QList<QJsonObject> AccessibleOfRole(const QJsonObject &Tree, const QString &Role)
{
    QList<QJsonObject> found;
    CollectAccessible(Tree, Role, found);
    return found;
}

// The cell (Row, Col) of a table read by the reader; empty when it was not read.
inline QJsonObject AccessibleCell(const QJsonObject &Table, int Row, int Col)
{
    for (const QJsonValue &v : Table.value(QStringLiteral("cells")).toArray()) {
        const QJsonObject c = v.toObject();
        if (c.value(QStringLiteral("row")).toInt() == Row && c.value(QStringLiteral("col")).toInt() == Col)
            return c;
    }
    return {};
}
