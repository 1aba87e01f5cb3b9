/*
 * Checks FilterPhoneEdit, which cuts a line edit's text down to a plus and digits in place and
 * moves the cursor or selection along. One test runs it from textChanged after each key, the other
 * calls it directly. As it rewrites the text inside that signal, its own writes must not fire the
 * signal again.
 */
#include "phoneedit.h"

#include <QLineEdit>
#include <QtTest>

class TPhoneEditTest : public QObject
{
    Q_OBJECT

private slots:
    void typing_data()
    {
        QTest::addColumn<bool>("addPlus");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor");
        // Without a leading plus a digit is dropped, unless addPlus puts the plus in front; the
        // cursor then stands after both characters.
        QTest::newRow("4 without plus") << false << "4"
                                        << "" << 0;
        QTest::newRow("4 with plus") << true << "4"
                                     << "+4" << 2;
        // Zeros right after the plus are dropped: "+0" falls back to "+", then 4 and 6 follow.
        QTest::newRow("plus, 046") << false << "+046"
                                   << "+46" << 3;
        QTest::newRow("plus, 00 46") << false << "+00 46"
                                     << "+46" << 3;
        QTest::newRow("digits with plus") << true << "4681"
                                          << "+4681" << 5;
        QTest::newRow("letters dropped") << true << "46a8"
                                         << "+468" << 4;
    }

    void typing()
    {
        QFETCH(bool, addPlus);
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(int, cursor);
        QLineEdit edit;
        int changes = 0;
        QObject::connect(&edit, &QLineEdit::textChanged, &edit, [&] {
            ++changes;
            FilterPhoneEdit(&edit, addPlus);
        });
        QTest::keyClicks(&edit, typed);
        QCOMPARE(edit.text(), text);
        QCOMPARE(edit.cursorPosition(), cursor);
        QCOMPARE(changes, typed.size()); // the filter's own writes fire no change
    }

    void selectionMovesWithTheText()
    {
        QLineEdit edit;
        edit.setText("+46 8 12");
        // One space before the selection moves its start from 4 to 3, and one inside shortens it
        // from 4 to 3 characters.
        edit.setSelection(4, 4); // "8 12"
        FilterPhoneEdit(&edit, false);
        QCOMPARE(edit.text(), QString("+46812"));
        QCOMPARE(edit.selectedText(), QString("812"));
        // setText() clears the modified flag, so the filter must have set it.
        QVERIFY(edit.isModified());
    }
};

QTEST_MAIN(TPhoneEditTest)
#include "phoneedit_qtest.moc"
