// The parameter hint's line breaking and the date-time picker of the value editor, without a server.
#include "flows/gui/callparameditor.h"

#include <QCalendarWidget>
#include <QTest>

class TCallParamHintTest : public QObject
{
    Q_OBJECT

private slots:
    void wrapping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        const QString a80 = QString(80, u'a');
        const QString b40 = QString(40, u'b');
        QTest::newRow("short lines stay") << QStringLiteral("one\r\ntwo") << QStringList{"one", "two"};
        QTest::newRow("120 characters stay") << QString(120, u'x') << QStringList{QString(120, u'x')};
        QTest::newRow("no break: cut once after 80")
            << QString(200, u'x') << QStringList{QString(80, u'x'), QString(120, u'x')};
        // A blank at 78 (not before white space, so no break) and a point at 83 before a blank.
        QTest::newRow("a point before a blank")
            << QString(77, u'a') + QStringLiteral(" bbbb. ") + b40 + b40
            << QStringList{QString(77, u'a') + QStringLiteral(" bbbb."), b40 + b40};
        // A comma and a point at the same distance: the point ranks higher.
        QTest::newRow("the higher rank wins")
            << QString(77, u'a') + QStringLiteral(", cc. ") + b40 + b40
            << QStringList{QString(77, u'a') + QStringLiteral(", cc."), b40 + b40};
        // Equal ranks at the same distance: the left one, so the line stays within the width.
        QTest::newRow("equal ranks take the left")
            << QString(77, u'a') + QStringLiteral(", cc, ") + b40 + b40
            << QStringList{QString(77, u'a') + QStringLiteral(","), QStringLiteral("cc, ") + b40 + b40};
        // The nearest break decides when the other side has none at that step.
        QTest::newRow("a comma after 80") << a80 + QStringLiteral("cc, ") + b40 + b40
                                          << QStringList{a80 + QStringLiteral("cc,"), b40 + b40};
        // A break character without white space after it does not count.
        QTest::newRow("no white space after the point")
            << QString(79, u'a') + QStringLiteral(".x") + QString(60, u'y')
            << QStringList{QString(79, u'a') + QStringLiteral("."), QStringLiteral("x") + QString(60, u'y')};
        QTest::newRow("beyond 40 steps the line is cut")
            << QString(30, u'a') + QStringLiteral(". ") + QString(120, u'b')
            << QStringList{QString(30, u'a') + QStringLiteral(". ") + QString(48, u'b'), QString(72, u'b')};
        QTest::newRow("the text is trimmed") << QStringLiteral("  hint  ") << QStringList{"hint"};
    }
    void wrapping()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(WrapHintText(text, 80).split(QStringLiteral("\r\n")), lines);
    }

    // 31 January, then February in the calendar: the last day of February; Delete unchecks.
    void thePickerKeepsTheDayWithinTheMonth()
    {
        QCOMPARE(ClampDayToMonth(QDate(2027, 1, 31), 2027, 2), QDate(2027, 2, 28));
        QCOMPARE(ClampDayToMonth(QDate(2028, 1, 31), 2028, 2), QDate(2028, 2, 29));
        QCOMPARE(ClampDayToMonth(QDate(2027, 1, 15), 2027, 4), QDate(2027, 4, 15));

        TDateTimePickerEx picker;
        picker.setDateTime(QDateTime(QDate(2027, 1, 31), QTime(9, 30)));
        picker.SetChecked(false);
        picker.calendarWidget()->setCurrentPage(2027, 2);
        QCOMPARE(picker.date(), QDate(2027, 2, 28));
        QCOMPARE(picker.time(), QTime(9, 30));
        QVERIFY(picker.Checked());
        QTest::keyClick(&picker, Qt::Key_Delete);
        QVERIFY(!picker.Checked());
    }
};

QTEST_MAIN(TCallParamHintTest)
#include "callparamhint_qtest.moc"
