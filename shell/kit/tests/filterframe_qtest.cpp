/*
 * Drives the filter frame as a user would, by keys, menu items and its button, and through its
 * setters, and counts the OnFilterChange signals that follow. Most tests set the delay to 0 first,
 * so a change is reported within the call and can be counted at once; the others check the timer
 * itself. Each test gets a new window and frame from init(), so every one begins from the state
 * that startState() describes.
 */
#include "filterframe.h"

#include "base/exceptions.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

class TFilterFrameTest : public QObject
{
    Q_OBJECT

    QWidget *FWindow = nullptr;
    // A child of FWindow, which deletes it; cleanup() therefore deletes the window alone.
    TFilterFrame *FFrame = nullptr;

private slots:
    void init()
    {
        FWindow = new QWidget;
        FWindow->resize(400, 100);
        FFrame = new TFilterFrame(FWindow);
        FFrame->setGeometry(100, 10, 200, 21); // placed by hand, no layout
        FWindow->show();
        // The focus tests need an active window, as a widget in an inactive one doesn't report
        // hasFocus().
        QVERIFY(QTest::qWaitForWindowActive(FWindow));
    }

    void cleanup()
    {
        delete FWindow;
        FWindow = nullptr;
    }

    void startState()
    {
        QVERIFY(FFrame->Active());
        QCOMPARE(FFrame->height(), 21);
        QCOMPARE(FFrame->Delay(), 300);
        QCOMPARE(FFrame->Mode(), mmStartsText);
        QVERIFY(!FFrame->ShowBtn());
        QVERIFY(FFrame->imgFilter->isVisible());
        QVERIFY(FFrame->miBegins->isChecked());
        QCOMPARE(FFrame->miUndo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
        QCOMPARE(FFrame->miUndo->toolTip(), QString("Undo"));
        QCOMPARE(FFrame->miUndo->statusTip(), QString("Reverts the last action"));
        QCOMPARE(FFrame->miSelAll->text(), QString("Select &All"));
    }

    void zeroDelayReportsEveryKey()
    {
        FFrame->SetDelay(0);
        QSignalSpy changes(FFrame, &TFilterFrame::OnFilterChange);
        QTest::keyClicks(FFrame->edtFilter, "abc");
        QCOMPARE(changes.size(), 3);
    }

    // Keys typed within the delay are gathered: three of them give one signal, sent when the timer
    // runs out.
    void typingIsReportedAfterTheDelay()
    {
        FFrame->SetDelay(50);
        QSignalSpy changes(FFrame, &TFilterFrame::OnFilterChange);
        QTest::keyClicks(FFrame->edtFilter, "abc");
        QCOMPARE(changes.size(), 0);
        QVERIFY(FFrame->tmrDelay->isActive());
        QVERIFY(changes.wait(5000));
        QCOMPARE(changes.size(), 1);
        QVERIFY(!FFrame->tmrDelay->isActive());
    }

    // A new delay takes effect on a timer that is already running: a longer one replaces its
    // interval, and 0 reports the waiting change at once. With no change waiting, writing the
    // delay starts nothing.
    void delayWrittenWhileRunning()
    {
        FFrame->SetDelay(10000);
        QSignalSpy changes(FFrame, &TFilterFrame::OnFilterChange);
        FFrame->SetText("x");
        QVERIFY(FFrame->tmrDelay->isActive());
        FFrame->SetDelay(20000);
        QVERIFY(FFrame->tmrDelay->isActive());
        QCOMPARE(FFrame->tmrDelay->interval(), 20000);
        FFrame->SetDelay(0); // reported at once
        QCOMPARE(changes.size(), 1);
        QVERIFY(!FFrame->tmrDelay->isActive());
        FFrame->SetDelay(40); // not running: nothing happens
        QVERIFY(!FFrame->tmrDelay->isActive());
        QCOMPARE(changes.size(), 1);
    }

    // The modes come in pairs. Half the number, rounded down, picks equals, begins or contains,
    // and an odd number makes the match case sensitive: 5 gives 2, contains, with case, so "UE 1"
    // isn't found in "Queue 1".
    void modeSetsTheChecksAndTheMatch_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("caseChecked");
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("match"); // against "Queue 1"
        QTest::newRow("0") << 0 << false << "Equals"
                           << "queue 1" << true;
        QTest::newRow("1") << 1 << true << "Equals"
                           << "queue 1" << false;
        QTest::newRow("2") << 2 << false << "Begins with"
                           << "QUE" << true;
        QTest::newRow("3") << 3 << true << "Begins with"
                           << "QUE" << false;
        QTest::newRow("4") << 4 << false << "Contains"
                           << "UE 1" << true;
        QTest::newRow("5") << 5 << true << "Contains"
                           << "UE 1" << false;
    }

    void modeSetsTheChecksAndTheMatch()
    {
        QFETCH(int, mode);
        QFETCH(bool, caseChecked);
        QFETCH(QString, radio);
        QFETCH(QString, filter);
        QFETCH(bool, match);
        FFrame->SetDelay(0);
        QSignalSpy changes(FFrame, &TFilterFrame::OnFilterChange);
        FFrame->SetMode(mode);
        QCOMPARE(int(FFrame->Mode()), mode);
        QCOMPARE(FFrame->miCase->isChecked(), caseChecked);
        QCOMPARE(FFrame->CaseSens(), caseChecked);
        // Exactly one of the three may be checked, so the other two are tested for being off.
        for (QAction *a : {FFrame->miEquals, FFrame->miBegins, FFrame->miContains})
            QCOMPARE(a->isChecked(), a->text() == radio);
        QCOMPARE(FFrame->Match(filter, "Queue 1"), match);
        QCOMPARE(changes.size(), 0); // writing Mode reports nothing
    }

    void caseSensChoosesTheMatchAgain()
    {
        FFrame->SetDelay(0);
        FFrame->SetMode(mmSubStr);
        // mmSubStr heeds case: "EUE" isn't in "Queue", though "eue" is.
        QVERIFY(!FFrame->Match("EUE", "Queue"));
        QSignalSpy changes(FFrame, &TFilterFrame::OnFilterChange);
        FFrame->SetCaseSens(false);
        QCOMPARE(FFrame->Mode(), mmSubText);
        QVERIFY(FFrame->Match("EUE", "Queue"));
        QCOMPARE(changes.size(), 1); // a new value restarts the delay
        // Writing the value it already has reports nothing, so the count stays at 1.
        FFrame->SetCaseSens(false);
        QCOMPARE(changes.size(), 1);
    }

    void pickingAMenuItem()
    {
        FFrame->SetDelay(0);
        QSignalSpy changes(FFrame, &TFilterFrame::OnFilterChange);
        // The frame starts out ignoring case, and choosing another kind of match keeps that: the
        // result is mmSubText, not mmSubStr.
        FFrame->miContains->trigger();
        QCOMPARE(FFrame->Mode(), mmSubText);
        QVERIFY(FFrame->Match("ue", "Queue"));
        QCOMPARE(changes.size(), 1);
        FFrame->miCase->trigger();
        QCOMPARE(FFrame->Mode(), mmSubStr);
        QVERIFY(!FFrame->Match("QUE", "Queue"));
        QCOMPARE(changes.size(), 2);
    }

    void invalidModeRaises()
    {
        FFrame->SetMode(mmSubStr);
        try {
            // One past the highest mode, 5. The exception must leave both the mode and the match
            // in use as they were.
            FFrame->SetMode(6);
            QFAIL("no exception");
        } catch (const ERQException &e) {
            QCOMPARE(e.Message(), QString("Invalid filter mode"));
        }
        QCOMPARE(FFrame->Mode(), mmSubStr);
        QVERIFY(FFrame->Match("eue", "Queue"));
    }

    void inactiveFrameReadsEmpty()
    {
        FFrame->SetText("abc");
        QCOMPARE(FFrame->Text(), QString("abc"));
        QSignalSpy changes(FFrame, &TFilterFrame::OnFilterChange);
        // The signal is expected within this call although the delay is still 300: switching off
        // doesn't wait for the timer.
        FFrame->SetActive(false);
        QVERIFY(!FFrame->Active());
        QVERIFY(FFrame->ShowBtn()); // shown first, so the frame can be switched on again
        // The text reads as empty while the frame is off but isn't lost: "abc" is back once the
        // button switches it on.
        QCOMPARE(FFrame->Text(), QString());
        QCOMPARE(changes.size(), 1);
        // Unaligned: the frame keeps to its right end at the image's width.
        QCOMPARE(FFrame->geometry(), QRect(279, 10, 21, 21));
        // Takes the focus away first, so the last check shows that the button's click brought it
        // to the edit.
        auto *other = new QLineEdit(FWindow);
        other->show();
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        FFrame->btnFilter->click();
        QVERIFY(FFrame->Active());
        QCOMPARE(FFrame->geometry(), QRect(100, 10, 200, 21));
        QCOMPARE(FFrame->Text(), QString("abc"));
        QCOMPARE(changes.size(), 2);
        QTRY_VERIFY(FFrame->edtFilter->hasFocus());
    }

    void escapeSwitchesOff()
    {
        FFrame->SetShowBtn(true);
        FFrame->edtFilter->setFocus();
        QTRY_VERIFY(FFrame->edtFilter->hasFocus());
        // Escape with Ctrl held is not the key that switches off.
        QTest::keyClick(FFrame->edtFilter, Qt::Key_Escape, Qt::ControlModifier);
        QVERIFY(FFrame->Active());
        QTest::keyClick(FFrame->edtFilter, Qt::Key_Escape);
        QVERIFY(!FFrame->Active());
    }

    // Without the button Escape leaves the frame on; the user would have nothing to click to get
    // it back.
    void escapeWithoutButtonKeepsTheEdit()
    {
        FFrame->edtFilter->setFocus();
        QTRY_VERIFY(FFrame->edtFilter->hasFocus());
        QTest::keyClick(FFrame->edtFilter, Qt::Key_Escape);
        QVERIFY(FFrame->Active());
    }

    void hints()
    {
        FFrame->SetTextHint("Filter");
        QCOMPARE(FFrame->edtFilter->placeholderText(), QString("Filter"));
        FFrame->SetEditHint("Type to filter the list");
        QCOMPARE(FFrame->EditHint(), QString("Type to filter the list"));
        // The button takes the image's place, so one of the two is visible at a time.
        FFrame->SetShowBtn(true);
        QVERIFY(FFrame->btnFilter->isVisible());
        QVERIFY(!FFrame->imgFilter->isVisible());
    }
};

QTEST_MAIN(TFilterFrameTest)
#include "filterframe_qtest.moc"
