// The IPv4 mask edit: addresses shown in the mask's places and read back without its blanks, and what
// typing leaves.
#include "ipv4edit.h"

#include <QTest>

class TIPv4EditTest : public QObject
{
    Q_OBJECT
private slots:
    // The rows give the text put into the edit and the text expected back. An empty address reads
    // back as the three dots alone, because the mask's separators remain once its blanks are taken
    // out.
    void showsAndReadsAddresses_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("read");
        QTest::newRow("full") << "192.168.100.254" << "192.168.100.254";
        QTest::newRow("short parts") << "10.0.0.1" << "10.0.0.1";
        QTest::newRow("mixed") << "10.20.1.110" << "10.20.1.110";
        QTest::newRow("empty") << "" << "...";
    }
    void showsAndReadsAddresses()
    {
        QFETCH(QString, shown);
        QFETCH(QString, read);
        TIPv4Edit edit;
        edit.SetAddress(shown);
        QCOMPARE(edit.Address(), read);
        QCOMPARE(TIPv4Edit::MaskText(shown).size(), 15);
    }
    void typingFillsThePartsInTurn()
    {
        TIPv4Edit edit;
        edit.show();
        edit.setFocus();
        edit.setCursorPosition(0);
        // A typed dot ends a short part, so "10." moves on to the second part with one place
        // unused.
        QTest::keyClicks(&edit, QStringLiteral("10.1.20.3"));
        QCOMPARE(edit.Address(), QStringLiteral("10.1.20.3"));
        edit.selectAll();
        // The first key replaces the whole selection. The letter is refused and takes up no place,
        // so 1 and 2 end up side by side in the first part.
        QTest::keyClicks(&edit, QStringLiteral("1a2"));
        QCOMPARE(edit.Address(), QStringLiteral("12..."));
    }
};

QTEST_MAIN(TIPv4EditTest)
#include "ipv4edit_qtest.moc"
