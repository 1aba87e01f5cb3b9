/*
 * Tests a time edit whose value is a count of minutes, with 1440 (24:00) at the top, by sending it
 * keys, clipboard texts, wheel and mouse events. Focused builds a shown edit, and the test then
 * reads back its text, value, active part or change signals. The edit lives in FEdit until cleanup
 * destroys it after the test. BeepCount is a running total, so tests compare it before and after
 * an action.
 */
#include "hmedit.h"

#include "base/gui/controlhelpers.h"

#include <QClipboard>
#include <QSignalSpy>
#include <QtTest>

class HMEditTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<THMEdit> FEdit;

    // The returned pointer still belongs to FEdit: it is valid until cleanup or the next call, and
    // a test must not delete it. A missing focus gives just a warning here, because QVERIFY
    // returns without a value and cannot be used in a function that returns a pointer.
    THMEdit *Focused(int value)
    {
        FEdit = std::make_unique<THMEdit>();
        FEdit->SetValue(value);
        FEdit->show();
        FEdit->activateWindow();
        FEdit->setFocus();
        if (!QTest::qWaitForWindowActive(FEdit.get()) || !FEdit->hasFocus())
            qWarning("the edit did not get the focus");
        return FEdit.get();
    }

private slots:
    void cleanup() { FEdit.reset(); }

    void typingBuildsTheHoursDigitByDigit()
    {
        THMEdit *e = Focused(8 * 60 + 30);
        QVERIFY(e->hasFocus());
        QSignalSpy changes(e, &THMEdit::OnChange);
        // Digits are shifted in from the right: from 08:30 the 1 starts the hours anew as 01, and
        // the 3 then makes them 13. Each digit emits one change, hence the count of 2.
        QTest::keyClick(e, Qt::Key_1);
        QCOMPARE(e->Text(), QStringLiteral("01:30"));
        QTest::keyClick(e, Qt::Key_3);
        QCOMPARE(e->Text(), QStringLiteral("13:30"));
        QCOMPARE(changes.count(), 2);
        // Right selects the minutes; ":" switches back to the hours.
        QTest::keyClick(e, Qt::Key_Right);
        QCOMPARE(e->ActivePart(), THMPart::Minutes);
        QTest::keyClicks(e, QStringLiteral("45"));
        QCOMPARE(e->Value(), 13 * 60 + 45);
        QTest::keyClicks(e, QStringLiteral(":"));
        QCOMPARE(e->ActivePart(), THMPart::Hours);
    }

    void pasteTakesValidTexts_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("beeps");
        // 24:00 is 24 * 60 = 1440 and is taken; 24:01 would be 1441, so the old 600 stays and one
        // beep sounds.
        QTest::newRow("24:00") << "24:00" << 1440 << false;
        QTest::newRow("24:01") << "24:01" << 600 << true;
        QTest::newRow("7:60") << "7:60" << 600 << true;
        QTest::newRow("90 minutes") << "90" << 90 << false;
        QTest::newRow("words") << "noon" << 600 << true;
    }

    void pasteTakesValidTexts()
    {
        QFETCH(QString, clip);
        QFETCH(int, expected);
        QFETCH(bool, beeps);
        THMEdit *e = Focused(600);
        QVERIFY(e->hasFocus());
        QApplication::clipboard()->setText(clip);
        const int before = BeepCount();
        QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(e->Value(), expected);
        QCOMPARE(BeepCount() - before, beeps ? 1 : 0);
    }

    void copyAndCut()
    {
        THMEdit *e = Focused(7 * 60 + 5);
        // With a minimum of 60 the cut falls back to 60 and not to 0.
        e->SetMinValue(60);
        QTest::keyClick(e, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("07:05"));
        QTest::keyClick(e, Qt::Key_Right);
        QTest::keyClick(e, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(e->Value(), 60);
        QCOMPARE(e->ActivePart(), THMPart::Hours);
    }

    void upAtTheTopStaysWithoutABeep()
    {
        THMEdit *e = Focused(1440);
        QSignalSpy changes(e, &THMEdit::OnChange);
        const int before = BeepCount();
        QTest::keyClick(e, Qt::Key_Up);
        QTest::keyClick(e, Qt::Key_Right);
        QTest::keyClick(e, Qt::Key_Up);
        QCOMPARE(e->Value(), 1440);
        QCOMPARE(BeepCount(), before);
        QCOMPARE(changes.count(), 0);
        QTest::keyClick(e, Qt::Key_Down);
        QCOMPARE(e->Value(), 1439);
    }

    void valuesFromCodeAreClamped()
    {
        THMEdit unfocused;
        int before = BeepCount();
        unfocused.SetValue(1500);
        QCOMPARE(unfocused.Value(), 1440);
        QCOMPARE(BeepCount(), before); // no focus, no beep

        THMEdit *e = Focused(0);
        QVERIFY(e->hasFocus());
        before = BeepCount();
        e->SetValue(1500);
        QCOMPARE(e->Value(), 1440);
        QCOMPARE(BeepCount(), before + 1);

        // The minimum has to stay below the maximum, so 1440 becomes 1439.
        e->SetMinValue(1440);
        QCOMPARE(e->MinValue(), 1439);
        QCOMPARE(e->MaxValue(), 1440);
        e->SetMaxValue(-3);
        QCOMPARE(e->MaxValue(), 1440);
    }

    void stepAndDigits()
    {
        THMEdit *e = Focused(0);
        e->SetStepSize(15);
        QTest::keyClick(e, Qt::Key_Right);
        QTest::keyClick(e, Qt::Key_Up);
        QCOMPARE(e->Value(), 15);
        // The digit starts a new number, so 15 becomes 2, and it also puts the step size back to
        // 1.
        QTest::keyClick(e, Qt::Key_2);
        QCOMPARE(e->StepSize(), 1);
        QCOMPARE(e->Value(), 2);
    }

    void wheelAndDrag()
    {
        THMEdit *e = Focused(60);
        e->resize(80, 24);
        QWheelEvent up(QPointF(5, 5), e->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(e, &up);
        QCOMPARE(e->Value(), 120);

        // A press on the first minute digit, then 9 pixels up: three steps.
        int x = 2;
        // Characters count from 0, so index 3 of "02:00" is the first minute digit. Its x depends
        // on the font and is therefore searched for, up to the edit's width of 80.
        while (e->CharAt(QPoint(x, 10)) != 3 && x < 80)
            ++x;
        QCOMPARE(e->CharAt(QPoint(x, 10)), 3);
        QTest::mousePress(e, Qt::LeftButton, Qt::NoModifier, QPoint(x, 12));
        QCOMPARE(e->ActivePart(), THMPart::Minutes);
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 3), e->mapToGlobal(QPointF(x, 3)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(e, &move);
        QCOMPARE(e->Value(), 123);
        QTest::mouseRelease(e, Qt::LeftButton, Qt::NoModifier, QPoint(x, 3));
    }

    void homeEndDelete()
    {
        THMEdit *e = Focused(8 * 60 + 30);
        QTest::keyClick(e, Qt::Key_Home);
        QCOMPARE(e->Text(), QStringLiteral("00:30"));
        QTest::keyClick(e, Qt::Key_Right);
        // Home and End act on the active part alone, while Delete clears the whole value.
        QTest::keyClick(e, Qt::Key_End);
        QCOMPARE(e->Text(), QStringLiteral("00:59"));
        QTest::keyClick(e, Qt::Key_Delete);
        QCOMPARE(e->Value(), 0);
    }
};

QTEST_MAIN(HMEditTest)
#include "hmedit_qtest.moc"
