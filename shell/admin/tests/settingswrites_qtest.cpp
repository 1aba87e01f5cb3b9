// Admin's own writes to the user's settings while another program (Kelvane) saves the same hive: each of
// Admin's writes goes onto what the file holds at that moment, so the other program's saved changes stay.
#include "settings/registry.h"
#include "settings/rqregistry.h"
#include "shell/admin/tests/adminstart_helper.h"

#include <QTest>

class TSettingsWritesTest : public QObject
{
    Q_OBJECT
    TAdminStartBed Bed;

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void cleanup() { Bed.End(); }

    void anotherProgramsSaveDuringTheSessionStays()
    {
        QVERIFY(Bed.Begin());
        QVERIFY(Bed.Start());
        const QString connection = TRQRegistry().DefaultConnection();
        QVERIFY(!connection.isEmpty());
        // Saved by the other program while Admin runs: a connection, a log level, a port of Admin's
        // connection.
        {
            TRQRegistry other;
            other.AddConnection(QStringLiteral("Other"));
            other.AddConnectionEndPoint(QStringLiteral("Other"), QStringLiteral("quor9.example.com"), 14719);
            other.SetLogLevel(QStringLiteral("Debug"));
            other.AddConnectionEndPoint(connection, QStringLiteral("spare.example.com"), 14720);
        }
        Bed.Main->move(40, 50);
        const int x = Bed.Main->x();
        Bed.End(); // Admin closes and writes its window's place

        TRQRegistry after;
        QVERIFY(after.ConnectionNames().contains(QStringLiteral("Other")));
        QCOMPARE(
            after.GetConnectionEndPointPort(QStringLiteral("Other"), QStringLiteral("quor9.example.com")),
            14719);
        QCOMPARE(after.GetConnectionEndPointPort(connection, QStringLiteral("spare.example.com")), 14720);
        QCOMPARE(after.LogLevel(), QStringLiteral("Debug"));
        QCOMPARE(after.DefaultConnection(), connection);
        // Admin's own values are there as well: the last user of its log-in, the window's place.
        QCOMPARE(after.GetLastUserId(QStringLiteral("Admin")), TestAdmin().Name);
        TRegistry reg(KEY_READ);
        QVERIFY(reg.OpenKeyReadOnly(QString::fromLatin1(TMainFrm::PositionKey)));
        QCOMPARE(reg.ReadInteger(QStringLiteral("AdminXPosition")), x);
    }
};

QTEST_MAIN(TSettingsWritesTest)
#include "settingswrites_qtest.moc"
