// The type-ahead combo box as a table of keystroke cases, in both styles: completion from the first
// matching item without regard to case with the rest selected, the keys that turn completion off, and
// in list-only mode the swallowed deleting keys and a character that matches nothing undone with the
// list dropped down.
#include "agentapp/gui/fastcombobox.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QTest>

// Drives a shown box with synthetic key events, a fresh box for each table row, and compares where
// it ends up: text, selection, current index and whether the list is open. The two callbacks are
// watched too, so a row also tells which keys the box passed on and that it reported a change. The
// items are the same for all rows, and their order decides between Apple and apricot.
class TFastComboBoxTest : public QObject
{
    Q_OBJECT

private slots:
    void keystrokes_data()
    {
        QTest::addColumn<bool>("listOnly");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("dropped");
        // Keys: characters typed; '<' Backspace, '>' Delete, '^' Home.
        QTest::newRow("a prefix completes, the rest selected") << false << "ba" << "Banana" << "nana" << 1 << false;
        // A and P both complete to Apple; only R moves on to apricot, whose own spelling replaces
        // the capitals typed.
        QTest::newRow("without regard to case, the item's text") << false << "APR" << "apricot" << "icot" << 2 << false;
        QTest::newRow("the first item of the prefix") << false << "a" << "Apple" << "pple" << 0 << false;
        // Completion left "ple" selected, so Backspace removes just that; the index stays 0
        // although the text is no longer the item's.
        QTest::newRow("Backspace is not completed") << false << "ap<" << "Ap" << "" << 0 << false;
        QTest::newRow("Delete is not completed") << false << "b^>" << "anana" << "" << 1 << false;
        QTest::newRow("no item, the text stays") << false << "xy" << "xy" << "" << -1 << false;
        QTest::newRow("list-only completes") << true << "ch" << "Cherry" << "erry" << 3 << false;
        QTest::newRow("list-only undoes a character of no item") << true << "bq" << "Banana" << "anana" << 1 << true;
        QTest::newRow("list-only, nothing matches: the previous item") << true << "z" << "Apple" << "Apple" << 0 << true;
        QTest::newRow("list-only swallows Backspace") << true << "ch<<" << "Cherry" << "erry" << 3 << false;
        QTest::newRow("list-only swallows Delete") << true << "a^>" << "Apple" << "" << 0 << false;
    }
    void keystrokes()
    {
        QFETCH(bool, listOnly);
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QFETCH(QString, selected);
        QFETCH(int, index);
        QFETCH(bool, dropped);
        TFastComboBox box(nullptr, listOnly ? TFastComboBox::fcsDropDownList : TFastComboBox::fcsDropDown);
        box.addItems({"Apple", "Banana", "apricot", "Cherry"});
        // A list-only box needs an item to fall back to when a character is undone; the other
        // style starts at -1, which the "xy" row expects to keep.
        box.setCurrentIndex(listOnly ? 0 : -1);
        int changes = 0;
        QList<int> handed;
        box.OnChange = [&] { ++changes; };
        box.OnKeyDown = [&](int Key) { handed << Key; };
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // The first character must replace the starting text; in list-only mode it would otherwise
        // be added to "Apple".
        box.lineEdit()->selectAll();
        for (const QChar c : keys) {
            if (c == QLatin1Char('<'))
                QTest::keyClick(box.lineEdit(), Qt::Key_Backspace);
            else if (c == QLatin1Char('>'))
                QTest::keyClick(box.lineEdit(), Qt::Key_Delete);
            else if (c == QLatin1Char('^'))
                QTest::keyClick(box.lineEdit(), Qt::Key_Home);
            else
                QTest::keyClick(box.lineEdit(), c.toLatin1());
        }
        QCOMPARE(box.currentText(), text);
        QCOMPARE(box.lineEdit()->selectedText(), selected);
        QCOMPARE(box.currentIndex(), index);
        QCOMPARE(box.view()->isVisible(), dropped);
        QCOMPARE(handed.size(), keys.size());
        // Swallowed keys are in the count above as well: "ch<<" hands over four values, but none
        // of them is Backspace or Delete.
        QCOMPARE(handed.contains(Qt::Key_Backspace) || handed.contains(Qt::Key_Delete), !listOnly && keys.contains(QRegularExpression("[<>]")));
        QVERIFY(changes > 0);
        box.hidePopup();
    }
};

QTEST_MAIN(TFastComboBoxTest)
#include "fastcombobox_qtest.moc"
