/*
 * Checks a numeric line edit with spin buttons by driving it as a user would: keys, mouse, wheel,
 * clipboard, context menu and changes of focus, as well as direct calls. For each run init()
 * builds a window with the edit and a second plain edit, and cleanup() destroys it, so no value or
 * limit carries over to the next. A test sets limits first, then the value, then acts, and
 * compares the text, the value, the change signal, the beep count or the recorded messages. Moving
 * the focus to the second edit is how a test leaves the spin edit.
 */
#include "spinedit.h"

#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

// Qt Test calls the private slots by name: init() and cleanup() around each test function, and
// around each data row where a slot of the same name ending in _data supplies rows. Helpers must
// stay outside the slots section, or they would run as tests.
class TSpinEditTest : public QObject
{
    Q_OBJECT

    QWidget *FWindow = nullptr;
    // Owned by FWindow through the Qt parent, like FOther; both pointers are stale between
    // cleanup() and the next init().
    TSpinEdit *FEdit = nullptr;
    // Gives the focus somewhere to go within the same window, so the spin edit loses it for real
    // and editingFinished can follow.
    QLineEdit *FOther = nullptr;

    // Waits in the event loop until the focus has arrived. A failure here is recorded but returns
    // from this helper only, so the calling test runs on.
    void Focus()
    {
        FEdit->setFocus();
        QTRY_VERIFY(FEdit->hasFocus());
    }

    // Sends the event straight to the edit and returns once it is handled, so the result can be
    // checked on the next line. buttons is the state after the event: the left button for press
    // and drag, NoButton for the release.
    void SendMouse(QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
    {
        // In Qt a move event carries no causing button; the held one shows only in buttons.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(pos), QPointF(FEdit->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(FEdit, &e);
    }

    // delta is in Qt's angle units, where 120 is one notch of a common wheel and a positive number
    // turns away from the user. The pixel delta stays empty, so only the angle can drive a step.
    void SendWheel(int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPointF pos(5, 5);
        QWheelEvent e(pos, FEdit->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(FEdit, &e);
    }

private slots:
    void init()
    {
        FWindow = new QWidget;
        auto *layout = new QVBoxLayout(FWindow);
        FEdit = new TSpinEdit(FWindow);
        FOther = new QLineEdit(FWindow);
        layout->addWidget(FEdit);
        layout->addWidget(FOther);
        FWindow->show();
        // hasFocus() is true only in the active window, so every later wait for the focus depends
        // on this one.
        QVERIFY(QTest::qWaitForWindowActive(FWindow));
        // The tests compare the whole list from ShownTexts(), so it has to start empty for each
        // row.
        MessageBoxHook::Activate();
    }

    void cleanup()
    {
        // Deletes the layout and both edits along with the window, and with them the signal
        // connections made by the test.
        delete FWindow;
        FWindow = nullptr;
        MessageBoxHook::Reset();
    }

    void startValues()
    {
        QCOMPARE(FEdit->text(), QString("0"));
        // The lowest default is one above the smallest 32-bit integer, which makes the default
        // range symmetric around 0.
        QCOMPARE(FEdit->MinValue(), -2147483647);
        QCOMPARE(FEdit->MaxValue(), 2147483647);
        QCOMPARE(FEdit->Increment(), 1);
        QCOMPARE(FEdit->ShiftFactor(), 10);
        QVERIFY(FEdit->EditorEnabled());
        QCOMPARE(FEdit->Alignment(), Qt::AlignRight | Qt::AlignVCenter);
        QCOMPARE(FEdit->Button()->GlyphType(), sgStandard);
    }

    void valueFromCodeIsClamped_data()
    {
        QTest::addColumn<int>("minValue");
        QTest::addColumn<int>("maxValue");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("below") << 10 << 20 << qint64(5) << "10";
        QTest::newRow("above") << 10 << 20 << qint64(25) << "20";
        QTest::newRow("inside") << 10 << 20 << qint64(15) << "15";
        // A maximum below the minimum switches the limits off: with 10 and 0 the value 5 stays 5
        // and is not raised to 10.
        QTest::newRow("no limits") << 10 << 0 << qint64(5) << "5";
        // Even without limits the value must fit 32 bits: 2 to the power of 40 ends at 2147483647.
        QTest::newRow("no limits, beyond 32 bits") << 10 << 0 << (qint64(1) << 40) << "2147483647";
        QTest::newRow("default limits") << -2147483647 << 2147483647 << (qint64(1) << 40) << "2147483647";
    }

    void valueFromCodeIsClamped()
    {
        QFETCH(int, minValue);
        QFETCH(int, maxValue);
        QFETCH(qint64, value);
        QFETCH(QString, text);
        // The beep on clamping depends on the focus, so it is put elsewhere before the value is
        // set.
        FOther->setFocus();
        QTRY_VERIFY(FOther->hasFocus());
        FEdit->SetMinValue(minValue);
        FEdit->SetMaxValue(maxValue);
        // Created after the limits are set, so it counts only what SetValue causes.
        QSignalSpy changes(FEdit, &TSpinEdit::OnChange);
        const int beeps = BeepCount();
        FEdit->SetValue(value);
        QCOMPARE(FEdit->text(), text);
        QCOMPARE(FEdit->Value(), text.toInt());
        // Clamping must not signal twice: 25 with a maximum of 20 gives one change, to 20, and
        // none for 25. Each row ends at a number other than the starting 0, so one change is due
        // in each.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(BeepCount(), beeps); // not focused: no beep
        // The same value again changes nothing.
        FEdit->SetValue(text.toLongLong());
        QCOMPARE(changes.size(), 1);
    }

    void clampingBeepsOnlyWhenFocused()
    {
        FEdit->SetMinValue(10);
        FEdit->SetMaxValue(20);
        Focus();
        const int beeps = BeepCount();
        FEdit->SetValue(30);
        QCOMPARE(FEdit->text(), QString("20"));
        QCOMPARE(BeepCount(), beeps + 1);
        // QLineEdit::setText clears the modified flag, so a value set by code has to raise it
        // again. Tests that look at the flag later therefore clear it after SetValue.
        QVERIFY(FEdit->isModified());
    }

    // A text the edit does not take (no number, past a limit, empty) is no value: the value accepted
    // before stays, never the minimum nor the typed number.
    void textNotTakenLeavesTheAcceptedValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("no number") << "abc";
        QTest::newRow("past the maximum") << "99999";
        QTest::newRow("below the minimum") << "-9";
        QTest::newRow("empty") << "";
    }
    void textNotTakenLeavesTheAcceptedValue()
    {
        QFETCH(QString, text);
        // The limits are chosen around the rows: -9 is a readable number but below -4, and 99999
        // is above 65535.
        FEdit->SetMinValue(-4);
        FEdit->SetMaxValue(65535);
        FEdit->SetValue(110);
        QSignalSpy changes(FEdit, &TSpinEdit::OnChange);
        FEdit->setText(text);
        QCOMPARE(FEdit->Value(), 110);
        QCOMPARE(changes.size(), 0);
        // A taken number after a refused one must still signal, and only once; the refused text
        // leaves nothing behind that blocks or doubles it.
        FEdit->setText("111");
        QCOMPARE(FEdit->Value(), 111);
        QCOMPARE(changes.size(), 1);
    }

    void steps_data()
    {
        QTest::addColumn<int>("increment");
        QTest::addColumn<int>("shiftFactor");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("expected");
        QTest::newRow("up") << 1 << 10 << int(Qt::Key_Up) << int(Qt::NoModifier) << 101;
        QTest::newRow("down") << 1 << 10 << int(Qt::Key_Down) << int(Qt::NoModifier) << 99;
        // With Shift the step is the increment times the factor: 1 * 10 takes 100 to 110.
        QTest::newRow("shift up") << 1 << 10 << int(Qt::Key_Up) << int(Qt::ShiftModifier) << 110;
        // Tells the product from either number alone: 5 * 3 = 15, so 100 becomes 115, not 105 or
        // 103.
        QTest::newRow("shift up, increment 5") << 5 << 3 << int(Qt::Key_Up) << int(Qt::ShiftModifier) << 115;
        // A factor of 0 would make Shift step by nothing; taken as 1 it steps by the increment,
        // 100 + 5.
        QTest::newRow("factor 0 becomes 1") << 5 << 0 << int(Qt::Key_Up) << int(Qt::ShiftModifier) << 105;
        // 100 + 50 = 150 is cut to the maximum of 120; the step is shortened, not refused.
        QTest::newRow("clamped at the top") << 50 << 10 << int(Qt::Key_Up) << int(Qt::NoModifier) << 120;
        // 50 * 10 = 500 down from 100 would be -400, which stops at the minimum of 90.
        QTest::newRow("clamped at the bottom")
            << 50 << 10 << int(Qt::Key_Down) << int(Qt::ShiftModifier) << 90;
    }

    void steps()
    {
        QFETCH(int, increment);
        QFETCH(int, shiftFactor);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, expected);
        FEdit->SetMinValue(90);
        FEdit->SetMaxValue(120);
        FEdit->SetValue(100);
        FEdit->SetIncrement(increment);
        FEdit->SetShiftFactor(shiftFactor);
        Focus();
        // Press and release are sent separately because the pressed look of the button can only be
        // seen between them.
        QTest::keyPress(FEdit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(FEdit->Value(), expected);
        TTimerSpeedButton *button =
            key == Qt::Key_Up ? FEdit->Button()->UpButton() : FEdit->Button()->DownButton();
        QVERIFY(button->isDown()); // shown pressed until the key is released
        QTest::keyRelease(FEdit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(!button->isDown());
    }

    // A click on a button must both step and bring the focus into the edit, since keys and wheel
    // work on the edit that has it: 7 goes to 8, then two clicks down give 6.
    void buttonsStepAndTakeTheFocus()
    {
        FEdit->SetValue(7);
        FOther->setFocus();
        QTRY_VERIFY(FOther->hasFocus());
        QTest::mouseClick(FEdit->Button()->UpButton(), Qt::LeftButton);
        QCOMPARE(FEdit->Value(), 8);
        QVERIFY(FEdit->hasFocus());
        QTest::mouseClick(FEdit->Button()->DownButton(), Qt::LeftButton);
        QTest::mouseClick(FEdit->Button()->DownButton(), Qt::LeftButton);
        QCOMPARE(FEdit->Value(), 6);
    }

    // Read-only blocks stepping from the keyboard and from the wheel. The focus is needed for both
    // halves: without it the wheel would change nothing anyway and prove nothing.
    void readOnlyBeepsInsteadOfStepping()
    {
        FEdit->SetValue(7);
        FEdit->setReadOnly(true);
        Focus();
        const int beeps = BeepCount();
        QTest::keyClick(FEdit, Qt::Key_Up);
        QCOMPARE(FEdit->Value(), 7);
        QCOMPARE(BeepCount(), beeps + 1);
        SendWheel(120);
        QCOMPARE(FEdit->Value(), 7);
    }

    void typing_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("editorEnabled");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("beeps");
        // 1 is below the minimum of 10 but is the way to 10 or 15, so a limit must not be enforced
        // while digits are still coming.
        QTest::newRow("digit below the minimum on the way") << ""
                                                            << "1" << true << "1" << 0;
        QTest::newRow("two digits") << ""
                                    << "15" << true << "15" << 0;
        // Past the maximum the number stands as typed; leaving the edit refuses it.
        QTest::newRow("above the maximum") << ""
                                           << "25" << true << "25" << 0;
        QTest::newRow("letter") << "1"
                                << "a" << true << "1" << 1;
        QTest::newRow("minus") << "1"
                               << "-" << true << "1" << 1;
        QTest::newRow("space") << "1"
                               << " " << true << "1" << 1;
        QTest::newRow("editor disabled") << "12"
                                         << "3" << false << "12" << 1;
    }

    void typing()
    {
        QFETCH(QString, start);
        QFETCH(QString, typed);
        QFETCH(bool, editorEnabled);
        QFETCH(QString, text);
        QFETCH(int, beeps);
        FEdit->SetMinValue(10);
        FEdit->SetMaxValue(20);
        FEdit->SetEditorEnabled(editorEnabled);
        Focus();
        FEdit->setText(start);
        // Drops any selection and puts the cursor last, so typed characters are added to the start
        // text instead of replacing it.
        FEdit->end(false);
        // BeepCount() runs on, so the tests compare the difference from a count read just before
        // the action.
        const int before = BeepCount();
        QTest::keyClicks(FEdit, typed);
        QCOMPARE(FEdit->text(), text);
        QCOMPARE(BeepCount() - before, beeps);
    }

    // Leaving the edit with a number past a limit refuses it with the integer check's message: the
    // value from before the typing comes back, never the limit or another number.
    void leavingRefusesANumberPastTheLimits_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("below the minimum") << "1" << "12"
                                           << QStringList{"Integer is too small: it must be at least 10."};
        QTest::newRow("above the maximum") << "25" << "12"
                                           << QStringList{"Integer is too large: it can be no larger than 20."};
        // The number does not fit 32 bits, yet it must be recognised as too large and get the same
        // message as 25, not be treated as text that is no number.
        QTest::newRow("past 32 bits") << "99999999999" << "12"
                                      << QStringList{"Integer is too large: it can be no larger than 20."};
        QTest::newRow("within") << "17" << "17" << QStringList();
    }

    void leavingRefusesANumberPastTheLimits()
    {
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        FEdit->SetMinValue(10);
        FEdit->SetMaxValue(20);
        FEdit->SetValue(12);
        Focus();
        // The typed digits must replace the 12; otherwise they would join it and form another
        // number.
        FEdit->selectAll();
        QTest::keyClicks(FEdit, typed);
        // Until the focus goes, the number past the limit stands and no message appears; the
        // refusal belongs to leaving.
        QCOMPARE(FEdit->text(), typed);
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
        FOther->setFocus();
        QTRY_VERIFY(FOther->hasFocus());
        QCOMPARE(FEdit->text(), text);
        QCOMPARE(MessageBoxHook::ShownTexts(), shown);
    }

    // A digit past the edit's length: past a limit it is refused with its message and the value from
    // before comes back (never the shorter number that is left); within the limits it only beeps.
    void aDigitPastTheLengthIsRefused_data()
    {
        QTest::addColumn<int>("maxValue");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("past the maximum")
            << 99 << "250"
            << "12" << QStringList{"Integer is too large: it can be no larger than 99."};
        QTest::newRow("within the limits") << 500 << "250"
                                           << "25" << QStringList();
    }

    void aDigitPastTheLengthIsRefused()
    {
        QFETCH(int, maxValue);
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        FEdit->SetMinValue(10);
        FEdit->SetMaxValue(maxValue);
        // Room for two digits: of "250" the 2 and the 5 fit and the 0 does not. What decides is
        // the number it would make: 250 is past 99, so 12 returns with a message, while within 500
        // the text stays 25.
        FEdit->setMaxLength(2);
        FEdit->SetValue(12);
        Focus();
        FEdit->selectAll();
        const int before = BeepCount();
        QTest::keyClicks(FEdit, typed);
        QCOMPARE(FEdit->text(), text);
        QCOMPARE(BeepCount() - before, 1);
        FOther->setFocus();
        QTRY_VERIFY(FOther->hasFocus());
        // Leaving must bring nothing new: the refusal was already reported at the digit, so the
        // list still holds one message at most.
        QCOMPARE(FEdit->text(), text);
        QCOMPARE(MessageBoxHook::ShownTexts(), shown);
    }

    // Another window taking the focus for a while leaves the typing alone.
    void deactivationKeepsTheTypedNumber()
    {
        FEdit->SetMaxValue(20);
        Focus();
        FEdit->selectAll();
        QTest::keyClicks(FEdit, "25");
        // Only the focus reason differs from really leaving the edit. Sent by hand, the event
        // needs no second window and the edit keeps its actual focus.
        QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(FEdit, &away);
        QCOMPARE(FEdit->text(), QString("25"));
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
    }

    void backspaceRefusedWithTheEditorDisabled()
    {
        FEdit->SetValue(12);
        FEdit->SetEditorEnabled(false);
        Focus();
        FEdit->end(false);
        const int before = BeepCount();
        // Both keys must beep, even Delete, which has nothing to remove with the cursor at the
        // end.
        QTest::keyClick(FEdit, Qt::Key_Backspace);
        QTest::keyClick(FEdit, Qt::Key_Delete);
        QCOMPARE(FEdit->text(), QString("12"));
        QCOMPARE(BeepCount() - before, 2);
        QTest::keyClick(FEdit, Qt::Key_Up); // stepping still works
        QCOMPARE(FEdit->Value(), 13);
    }

    // Emptied, the edit stays empty while it is typed in (no value nobody typed appears), and gets the
    // value from before back when it is left, unchanged.
    void emptiedTextGetsTheValueBackWhenLeft()
    {
        // A minimum above 0 makes a wrongly filled-in number visible, as 3, 0 and the expected 12
        // all differ.
        FEdit->SetMinValue(3);
        FEdit->SetMaxValue(20);
        FEdit->SetValue(12);
        Focus();
        FEdit->setModified(false);
        FEdit->selectAll();
        QTest::keyClick(FEdit, Qt::Key_Backspace);
        // Lets queued work run, so a refill done with a delay would show up here.
        QCoreApplication::processEvents();
        QCOMPARE(FEdit->text(), QString());
        QCOMPARE(FEdit->Value(), 12);
        QString atLeaving;
        // Starts as the opposite of what is expected, so the test also fails if editingFinished
        // does not come.
        bool modifiedAtLeaving = true;
        // Reads the edit inside the signal, as its window would; a value put back only after the
        // signal would pass a check made later but fail this one.
        connect(FEdit, &QLineEdit::editingFinished, this, [&] {
            atLeaving = FEdit->text();
            modifiedAtLeaving = FEdit->isModified();
        });
        FOther->setFocus();
        QTRY_VERIFY(FOther->hasFocus());
        QCOMPARE(atLeaving, QString("12"));
        QVERIFY(!modifiedAtLeaving);
    }

    // A number past a limit is refused before the edit reports that it was left: who reads the edit
    // then reads the value from before, and the edit counts as unchanged.
    void refusedNumberIsGoneWhenTheEditIsLeft()
    {
        FEdit->SetMinValue(0);
        FEdit->SetMaxValue(65535);
        FEdit->SetValue(110);
        Focus();
        FEdit->setModified(false);
        FEdit->selectAll();
        MessageBoxHook::Activate();
        QSignalSpy changes(FEdit, &TSpinEdit::OnChange);
        QTest::keyClicks(FEdit, "99999");
        int atLeaving = -1;
        bool modifiedAtLeaving = true;
        connect(FEdit, &QLineEdit::editingFinished, this, [&] {
            atLeaving = FEdit->Value();
            modifiedAtLeaving = FEdit->isModified();
        });
        FOther->setFocus();
        QTRY_VERIFY(FOther->hasFocus());
        QCOMPARE(atLeaving, 110);
        QVERIFY(!modifiedAtLeaving);
        QCOMPARE(MessageBoxHook::ShownTexts(),
                 QStringList{"Integer is too large: it can be no larger than 65535."});
        MessageBoxHook::Reset();
        // "9", "99", "999", "9999" were numbers it takes, "99999" not; the value from before is back.
        QCOMPARE(FEdit->text(), QString("110"));
        // Four changes come from typing 9, 99, 999 and 9999, and the fifth from the return to 110.
        // The refused 99999 signals none.
        QCOMPARE(changes.size(), 5);
    }

    void mouseDrag()
    {
        FEdit->SetValue(0);
        const QPoint start(10, FEdit->height() / 2);
        SendMouse(QEvent::MouseButtonPress, start, Qt::LeftButton);
        // Up is negative in widget coordinates. Ten pixels up against two sideways starts the
        // spinning, and each pixel is one step, so 0 becomes 10.
        SendMouse(QEvent::MouseMove, start + QPoint(2, -10), Qt::LeftButton);
        QCOMPARE(FEdit->Value(), 10);
        // Once spinning, every move spins, also sideways ones.
        SendMouse(QEvent::MouseMove, start + QPoint(30, -7), Qt::LeftButton);
        // Three pixels back down from the last move take 10 to 7; the 28 pixels sideways do not
        // count.
        QCOMPARE(FEdit->Value(), 7);
        SendMouse(QEvent::MouseButtonRelease, start + QPoint(30, -7), Qt::NoButton);
        QVERIFY(!FEdit->hasSelectedText());
    }

    void horizontalDragSelectsText()
    {
        FEdit->SetValue(123456);
        SendMouse(QEvent::MouseButtonPress, QPoint(4, FEdit->height() / 2), Qt::LeftButton);
        // Far sideways and only two pixels up, so the drag must be left to the normal text
        // selection. The text is aligned right, hence the long way towards the right edge.
        SendMouse(QEvent::MouseMove, QPoint(FEdit->width() - 20, FEdit->height() / 2 - 2), Qt::LeftButton);
        SendMouse(QEvent::MouseButtonRelease, QPoint(FEdit->width() - 20, FEdit->height() / 2 - 2),
                  Qt::NoButton);
        QCOMPARE(FEdit->Value(), 123456);
        QVERIFY(FEdit->hasSelectedText());
    }

    void wheel_data()
    {
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("expected");
        QTest::newRow("one notch") << 120 << int(Qt::NoModifier) << 51;
        // Less than a full notch does not step yet, so 50 stays.
        QTest::newRow("half a notch") << 60 << int(Qt::NoModifier) << 50;
        QTest::newRow("two notches down") << -240 << int(Qt::NoModifier) << 48;
        // Shift multiplies the wheel step as it does for the keys: one notch is 1 * 10.
        QTest::newRow("shift") << 120 << int(Qt::ShiftModifier) << 60;
    }

    void wheel()
    {
        QFETCH(int, delta);
        QFETCH(int, modifiers);
        QFETCH(int, expected);
        FEdit->SetValue(50);
        Focus();
        SendWheel(delta, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(FEdit->Value(), expected);
    }

    // Without the focus the wheel passes: the page under it scrolls, the value stays.
    void wheelWithoutTheFocusChangesNothing()
    {
        FEdit->SetValue(50);
        FOther->setFocus();
        QTRY_VERIFY(FOther->hasFocus());
        SendWheel(120);
        QCOMPARE(FEdit->Value(), 50);
    }

    void pasteAndCut_data()
    {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("byMenu"); // Paste of the context menu (opened on the spin buttons), not Ctrl+V
        struct TRow
        {
            const char *Name, *Clipboard, *Text;
            QStringList Shown;
        };
        const TRow rows[] = {
            {"number", "15", "15", {}},
            {"above the maximum", "99", "12", {"Integer is too large: it can be no larger than 20."}},
            {"not a number", "abc", "12", {}},
            {"a number and a word", "1East", "12", {}},
            {"negative below a positive minimum", "-3", "12", {"Integer is too small: it must be at least 10."}},
        };
        // Each clipboard text is tried by both ways of pasting, which must agree, so five rows
        // give ten runs.
        for (const TRow &r : rows)
            for (const bool menu : {false, true})
                QTest::newRow(qPrintable(QString::fromLatin1(r.Name) + (menu ? QStringLiteral(", menu") : QString())))
                    << QString::fromLatin1(r.Clipboard) << QString::fromLatin1(r.Text) << r.Shown << menu;
    }

    void pasteAndCut()
    {
        QFETCH(QString, clipboard);
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        QFETCH(bool, byMenu);
        FEdit->SetMinValue(10);
        FEdit->SetMaxValue(20);
        FEdit->SetValue(12);
        Focus();
        // Selects all so the paste would replace the 12; joined to it, the clipboard text would
        // make another number.
        FEdit->selectAll();
        QApplication::clipboard()->setText(clipboard);
        if (byMenu) {
            QWidget *button = FEdit->Button()->UpButton();
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(button, &event);
            QMenu *menu = nullptr;
            // The menu may open only after the event returns, so the condition, assignment
            // included, is evaluated again until a popup is there.
            QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr);
            QAction *paste = nullptr;
            for (QAction *a : menu->actions())
                if (a->text().startsWith(QLatin1String("&Paste")))
                    paste = a;
            QVERIFY(paste && paste->isEnabled());
            paste->trigger();
            // Closed before the keys below, which an open popup would take for itself.
            menu->close();
        } else {
            QTest::keyClick(FEdit, Qt::Key_V, Qt::ControlModifier);
        }
        // Unlike typing, a paste is judged at once, with the focus still in the edit. A number
        // past a limit gets a message; text that is no number is dropped without one.
        QCOMPARE(FEdit->text(), text);
        QCOMPARE(MessageBoxHook::ShownTexts(), shown);
        FEdit->selectAll();
        QTest::keyClick(FEdit, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(FEdit->text(), QString("10")); // nearest to 0 within the limits
        // The number left by the cut is selected, so the next digit typed replaces it.
        QCOMPARE(FEdit->selectedText(), QString("10"));
    }

    // The context menu's Delete opened on the buttons (the edit never has the focus, so it is not left):
    // a selection deleted whole shows the number a cut leaves, and the value is that number.
    void menuDeleteLeavesANumber()
    {
        FEdit->SetMinValue(0);
        FEdit->SetMaxValue(23);
        FEdit->SetValue(7);
        FOther->setFocus();
        FEdit->selectAll();
        QWidget *button = FEdit->Button()->UpButton();
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(button, &event);
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr);
        // The action text may carry its shortcut after a tab, so only the part before the tab is
        // compared.
        QAction *del = nullptr;
        for (QAction *a : menu->actions())
            if (a->text().section(QLatin1Char('\t'), 0, 0) == QLatin1String("Delete"))
                del = a;
        QVERIFY(del && del->isEnabled());
        int finished = 0;
        connect(FEdit, &QLineEdit::editingFinished, this, [&] { ++finished; });
        del->trigger();
        menu->close();
        QCOMPARE(FEdit->text(), QString("0"));
        QCOMPARE(FEdit->Value(), 0);
        // Nothing leaves the edit: its window is told the editing is finished.
        QCOMPARE(finished, 1);
    }

    // A step of the buttons, then a typing refused as the edit is left: the step's value comes back and
    // the edit still counts as changed (its window stores what it shows).
    void aStepBeforeARefusedTypingStaysAChange()
    {
        FEdit->SetMinValue(0);
        FEdit->SetMaxValue(86400);
        FEdit->SetValue(180);
        Focus();
        // Clears the flag set by SetValue, so that only the step below can raise it.
        FEdit->setModified(false);
        QTest::mouseClick(FEdit->Button()->DownButton(), Qt::LeftButton);
        QCOMPARE(FEdit->text(), QString("179"));
        QTest::keyClick(FEdit, Qt::Key_Home);
        QTest::keyClicks(FEdit, QStringLiteral("123"));
        QCOMPARE(FEdit->text(), QString("123179"));
        bool modifiedAtLeaving = false;
        connect(FEdit, &QLineEdit::editingFinished, this, [&] { modifiedAtLeaving = FEdit->isModified(); });
        FOther->setFocus();
        QTRY_VERIFY(FOther->hasFocus());
        // On the way 1179 and 12179 were within the limits; only 123179 is past 86400. The edit
        // still returns to 179, the value from before the typing, not to the last number that
        // fitted.
        QCOMPARE(FEdit->text(), QString("179"));
        QCOMPARE(FEdit->Value(), 179);
        QVERIFY(modifiedAtLeaving);
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{"Integer is too large: it can be no larger than 86400."});
    }

    void repeatTimingAndButtonLayout()
    {
        // The arguments are settings, not times: 0 and 31 come out as a first delay of 250 and a
        // repeat delay of 33.
        FEdit->SetKeyboardRepeat(0, 31);
        QCOMPARE(FEdit->Button()->UpButton()->InitRepeatDelay(), 250);
        QCOMPARE(FEdit->Button()->UpButton()->RepeatDelay(), 33);
        QVERIFY(FEdit->Button()->UpButton()->autoRepeat());

        TSpinButton *b = FEdit->Button();
        b->resize(17, 25);
        // The buttons share one pixel row, so their heights add up to one more than the whole: 13
        // + 13 for 25. The lower one starts at 12, the last row of the upper.
        QCOMPARE(b->UpButton()->geometry(), QRect(0, 0, 17, 13));
        QCOMPARE(b->DownButton()->geometry(), QRect(0, 12, 17, 13));
        b->resize(17, 24);
        // With an even height the lower button gets the extra row: 12 + 13 for 24, starting at 11.
        QCOMPARE(b->UpButton()->geometry(), QRect(0, 0, 17, 12));
        QCOMPARE(b->DownButton()->geometry(), QRect(0, 11, 17, 13));
    }

    void glyphTypes()
    {
        TSpinButton *b = FEdit->Button();
        b->SetGlyphType(sgFast);
        QCOMPARE(b->GlyphType(), sgFast);
        const QSize fastSize = b->UpGlyph().size();
        QPixmap own(5, 5);
        own.fill(Qt::red);
        // Setting a pixmap of one's own switches the type to sgCustom by itself.
        b->SetUpGlyph(own);
        QCOMPARE(b->GlyphType(), sgCustom);
        b->SetGlyphType(sgCustom); // changes nothing
        QCOMPARE(b->UpGlyph().size(), QSize(5, 5));
        // An empty pixmap gives up the custom glyph and returns to sgStandard, not to the sgFast
        // chosen before; the size compared below tells the two apart.
        b->SetUpGlyph(QPixmap());
        QCOMPARE(b->GlyphType(), sgStandard);
        QVERIFY(b->UpGlyph().size() != fastSize);
    }

    void disabledEditDisablesItsButtons()
    {
        FEdit->setEnabled(false);
        QVERIFY(!FEdit->Button()->UpButton()->isEnabled());
        QVERIFY(FEdit->Button()->UpButton()->autoRaise()); // drawn flat
        FEdit->setEnabled(true);
        QVERIFY(FEdit->Button()->DownButton()->isEnabled());
        QVERIFY(!FEdit->Button()->DownButton()->autoRaise());
    }
};

// Creates the QApplication that widgets need and runs the slots. The moc include has to follow the
// class, because Q_OBJECT is used in a source file and the generated code needs the full
// definition.
QTEST_MAIN(TSpinEditTest)
#include "spinedit_qtest.moc"
