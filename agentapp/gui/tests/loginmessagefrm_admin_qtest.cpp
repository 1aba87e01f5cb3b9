// The window "Login message" inside Admin against the three test servers: the memo and check box rules
// of both tabs as stored rows read back after OK, the tabs each right shows, a refused save of one list,
// and the area question.
#include "agentapp/gui/loginmessagefrm.h"

#include "agentapp/loginmsg.h"
#include "model/orgarea.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/areafilterframe.h"

#include <QApplication>
#include <QDir>

#include <QCheckBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>

namespace {

// Chooses a sub area by the text the combo box shows. setCurrentIndex alone does not emit
// QComboBox's activated signal, which belongs to a user's choice, so the frame is told of the
// choice through ChooseSubIndex with the same index.
void LmChooseSub(TAreaFilterFrame *Filter, const QString &Text)
{
    const int index = Filter->cbSubArea->findText(Text);
    // findText answers -1 for a text that is not offered. The check then leaves only this helper:
    // the failure is recorded, but the calling test runs on with the old choice.
    QVERIFY2(index >= 0, qPrintable(Text));
    Filter->cbSubArea->setCurrentIndex(index);
    Filter->ChooseSubIndex(index);
}

} // namespace

// Each test follows one order: init opens the bed and grants the rights, the test inserts its
// login_message rows, calls Start, works in the window inside a callback, and compares the table
// once the callback is over. A check that fails inside a callback returns from that callback only,
// so values needed afterwards are kept in variables outside it.
class TLoginMessageFrmTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TLoginMessageFrm> FBed{QStringLiteral("actLoginMessage"), true};

    TSpHost &Host() { return FBed.Host(); }
    bool InWindow(const std::function<void(TLoginMessageFrm &)> &Inside) { return FBed.InWindow(Inside); }
    // The window shown and active (its focus moves are real ones), North chosen.
    bool InActiveWindow(const std::function<void(TLoginMessageFrm &)> &Inside)
    {
        // If the window does not become active, the check returns from this lambda before Inside
        // is called, so none of the caller's steps run.
        return FBed.InWindow([&](TLoginMessageFrm &form) {
            form.show();
            QApplication::setActiveWindow(&form);
            // Qt gives a widget the keyboard focus only in the active window. Without this wait
            // setFocus would not make a memo really entered or left, and the tests that rely on
            // leaving a memo would check nothing.
            QVERIFY(QTest::qWaitForWindowActive(&form));
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            Inside(form);
        });
    }
    QStringList Stored()
    {
        // One string for each row, area/sub area=message:box, so ('nor', '', 'Old', 0) reads
        // "nor/=Old:0" and the global message "/=Global:1". The message is not trimmed, which
        // keeps its blanks visible. Rows with an empty area sort first, and the expected lists
        // must keep that order.
        return FBed.Column(QStringLiteral("SELECT orgarea_name || '/' || subarea_name || '=' || login_message || ':' || "
                                          "enabled FROM login_message ORDER BY orgarea_name, subarea_name"));
    }
    // Deletes the right before it may insert it, so a repeated call leaves one row and On = false
    // takes the right away. tabsByRight depends on this, because init has already granted both
    // rights.
    void Grant(const QString &Function, bool On)
    {
        Host().Exec(QStringLiteral("DELETE FROM appsrv_user_function WHERE agent_name = 'admin' AND object_class_name = '%1'")
                        .arg(Function));
        if (On)
            Host().Exec(QStringLiteral("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, "
                                       "object_class_name, object_class_gui_description) VALUES ('admin', 'modify', "
                                       "'Modify', '%1', '%1')")
                            .arg(Function));
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    // Qt Test runs this before every test and every data row, so no row sees the messages of
    // another. If a check fails here, the test itself is not run.
    void init()
    {
        QVERIFY(FBed.Begin());
        // Two areas are needed because the area question comes only on a change from one to
        // another: the tests edit North and then choose South.
        Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES "
                    "('admin', 'nor', 'North'), ('admin', 'sou', 'South')");
        Grant(QStringLiteral("loginMsg"), true);
        Grant(QStringLiteral("loginMsgGlobal"), true);
    }
    void cleanup()
    {
        // cleanup also runs after a failed test, so a fault that was injected and not used up is
        // dropped here before the bed is closed.
        Host().ClearFaults();
        FBed.EndChecked();
    }

    void memoRules_data()
    {
        // The seed is the bracketed tuple after VALUES, or empty for no row at all. Each text in
        // typed means one leaving of the memo, so two texts show what a second leaving does to the
        // outcome of the first.
        QTest::addColumn<QString>("seed");
        QTest::addColumn<QStringList>("typed"); // the memo left with each text in turn
        QTest::addColumn<QStringList>("stored");
        // Leaving an empty memo is enough to create a message here: the area had no row and gets
        // one with an empty text and the box off.
        QTest::newRow("empty memo of an area without message")
            << QString() << QStringList{QString()} << QStringList{QStringLiteral("nor/=:0")};
        // This row and the next differ only in the box: an emptied message with box 0 is deleted,
        // one with box 1 is kept as an empty text.
        QTest::newRow("emptied memo deletes")
            << QStringLiteral("('nor', '', 'Old', 0)") << QStringList{QString()} << QStringList{};
        QTest::newRow("emptied memo still shown at login stays")
            << QStringLiteral("('nor', '', 'Old', 1)") << QStringList{QString()} << QStringList{QStringLiteral("nor/=:1")};
        QTest::newRow("stored text trimmed")
            << QStringLiteral("('nor', '', 'Old', 1)") << QStringList{QStringLiteral("  New  ")}
            << QStringList{QStringLiteral("nor/=New:1")};
        // Trimming depends on whether the area already had a message: the same typed text became
        // "New" over the stored "Old" above, but keeps its blanks here, where there was no row.
        QTest::newRow("new text kept as typed")
            << QString() << QStringList{QStringLiteral("  New  ")} << QStringList{QStringLiteral("nor/=  New  :0")};
        QTest::newRow("emptied, then a text again: kept")
            << QStringLiteral("('nor', '', 'Old', 1)") << QStringList{QString(), QStringLiteral("New")}
            << QStringList{QStringLiteral("nor/=New:1")};
        // Leaving the memo empty with box 0 would end in a delete, as the second row shows. The
        // text typed after it must cancel that delete, and the box keeps its stored 0.
        QTest::newRow("emptied and deleted, then a text again: kept")
            << QStringLiteral("('nor', '', 'Old', 0)") << QStringList{QString(), QStringLiteral("New")}
            << QStringList{QStringLiteral("nor/=New:0")};
    }
    void memoRules()
    {
        QFETCH(QString, seed);
        QFETCH(QStringList, typed);
        QFETCH(QStringList, stored);
        if (!seed.isEmpty())
            Host().Exec(QStringLiteral("INSERT INTO login_message (orgarea_name, subarea_name, login_message, enabled) "
                                       "VALUES ") + seed);
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TLoginMessageFrm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            QCOMPARE(form.SelectedKey(), QStringLiteral("nor"));
            for (const QString &text : typed) {
                // setPlainText changes the memo without any focus move, so MemoExit is called
                // directly to have the text taken. Its argument chooses the memo: false for
                // memOrg, true for memGlobal.
                form.memOrg->setPlainText(text);
                form.MemoExit(false);
            }
            form.btnOK->click();
            // OK closes the window only when the save went through; a refused save leaves it open,
            // as aRefusedListStillSavesTheOther checks.
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(Stored(), stored);
    }

    // Of the three seeded rows only two remain after OK, though the test edits nothing: the row of
    // north_team1, empty and with box 0, goes by itself. The empty global or area rows with box 1
    // in other tests stay.
    void disabledEmptyDeletedAndAllSubAreasShowTheArea()
    {
        Host().Exec("INSERT INTO login_message (orgarea_name, subarea_name, login_message, enabled) VALUES "
                    "('nor', '', 'North own', 1), ('', 'north_team1', '', 0), ('', '', 'Global', 1)");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TLoginMessageFrm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            // With all sub areas chosen there is no single sub area to show, so the memo and the
            // box must hold the area's own row, here "North own" with box 1.
            LmChooseSub(form.AreaFilter, AllSubAreaText);
            QCOMPARE(form.memOrg->toPlainText(), QStringLiteral("North own"));
            QVERIFY(form.chOrg->isChecked());
            QCOMPARE(form.memGlobal->toPlainText(), QStringLiteral("Global"));
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(Stored(), (QStringList{QStringLiteral("/=Global:1"), QStringLiteral("nor/=North own:1")}));
    }

    void tabsByRight_data()
    {
        QTest::addColumn<bool>("area");
        QTest::addColumn<bool>("global");
        QTest::newRow("only global") << false << true;
        QTest::newRow("only area") << true << false;
    }
    void tabsByRight()
    {
        QFETCH(bool, area);
        QFETCH(bool, global);
        Grant(QStringLiteral("loginMsg"), area);
        Grant(QStringLiteral("loginMsgGlobal"), global);
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TLoginMessageFrm &form) {
            // QTabWidget counts disabled and hidden pages too, so a count of 1 means that the page
            // without its right is really out of the widget. The next check tells which page is
            // left.
            QCOMPARE(form.pcTabs->count(), 1);
            QCOMPARE(form.pcTabs->widget(0), area ? form.tsOrgArea : form.tsGlobal);
        }));
    }

    // Changes both lists and lets the server refuse one call. The area question that follows shows
    // that North's change is the one still waiting, so the refused call was North's. The later Yes
    // saves it, and the table must then hold both new texts.
    void aRefusedListStillSavesTheOther()
    {
        Host().Exec("INSERT INTO login_message (orgarea_name, subarea_name, login_message, enabled) VALUES "
                    "('nor', '', 'North own', 1), ('', '', 'Global', 1)");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TLoginMessageFrm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            form.memOrg->setPlainText(QStringLiteral("North 2"));
            form.MemoExit(false);
            form.memGlobal->setPlainText(QStringLiteral("Global 2"));
            form.MemoExit(true);
            TSpFault fault;
            fault.ResultCode = 1;
            // The fault answers one call with result 1 and is then used up, so the save after Yes
            // reaches the server normally.
            fault.Times = 1;
            Host().InjectFault(QStringLiteral("LoginMessageChange"), fault);
            form.btnOK->click();
            QVERIFY(form.isVisible());
            QVERIFY(MessageBoxHook::ShownTexts().join(QLatin1Char('\n')).contains(
                QStringLiteral("The change could not be saved because:")));
            // The area question: Cancel keeps the area, Yes saves and changes it.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            // After Cancel the area must still be nor, and the change must still be waiting, since
            // the next choice of South relies on being asked again.
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            QCOMPARE(form.AreaFilter->OrgArea()->DBName(), QStringLiteral("nor"));
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            QCOMPARE(form.AreaFilter->OrgArea()->DBName(), QStringLiteral("sou"));
        }));
        QCOMPARE(Stored(), (QStringList{QStringLiteral("/=Global 2:1"), QStringLiteral("nor/=North 2:1")}));
    }

    // The global message emptied, its box clicked on and off: OK stores what the tab shows (an empty message
    // shown at login stays, one not shown goes), and the window opened again shows it so.
    void theGlobalBoxOverAnEmptiedMessageIsStored_data()
    {
        QTest::addColumn<bool>("enabled"); // the stored message's box
        QTest::addColumn<int>("clicks");   // on the box after the memo was emptied
        QTest::addColumn<QStringList>("stored");
        QTest::newRow("shown, left checked") << true << 0 << QStringList{QStringLiteral("/=:1")};
        QTest::newRow("shown, cleared") << true << 1 << QStringList{};
        // Emptied with box 0 the message would be deleted. The one click turns the box on
        // afterwards, so OK must store an empty message with box 1 instead.
        QTest::newRow("not shown, checked") << false << 1 << QStringList{QStringLiteral("/=:1")};
        QTest::newRow("not shown, checked and cleared") << false << 2 << QStringList{};
    }
    void theGlobalBoxOverAnEmptiedMessageIsStored()
    {
        QFETCH(bool, enabled);
        QFETCH(int, clicks);
        QFETCH(QStringList, stored);
        Host().Exec(QStringLiteral("INSERT INTO login_message (orgarea_name, subarea_name, login_message, enabled) "
                                   "VALUES ('', '', 'Global', %1)")
                        .arg(enabled ? 1 : 0));
        QVERIFY(FBed.Start());
        bool shown = false;
        QVERIFY(InActiveWindow([&](TLoginMessageFrm &form) {
            // A widget on a page that is not current cannot take the focus, so the global page
            // comes to the front before its memo is entered.
            form.pcTabs->setCurrentWidget(form.tsGlobal);
            QCOMPARE(form.memGlobal->toPlainText(), QStringLiteral("Global"));
            form.memGlobal->setFocus();
            form.memGlobal->selectAll();
            // The text is removed by a key press in the focused memo, and the memo is left by the
            // mouse clicks that follow, not by a direct call of MemoExit. With 0 clicks, the click
            // on OK comes straight after the typing.
            QTest::keyClick(form.memGlobal, Qt::Key_Delete);
            for (int i = 0; i < clicks; ++i)
                QTest::mouseClick(form.chGlobal, Qt::LeftButton);
            shown = form.chGlobal->isChecked();
            QTest::mouseClick(form.btnOK, Qt::LeftButton);
            QVERIFY(!form.isVisible());
        }));
        // For an emptied message the box alone decides: checked means a row is stored, unchecked
        // means none, so the two must agree in all four data rows.
        QCOMPARE(shown, !stored.isEmpty());
        QCOMPARE(Stored(), stored);
        // Start is not called again, so the window is opened a second time within the same run and
        // must show the state just saved.
        QVERIFY(InWindow([&](TLoginMessageFrm &form) {
            QCOMPARE(form.memGlobal->toPlainText(), QString());
            QCOMPARE(form.chGlobal->isChecked(), shown);
        }));
    }

    // A message deleted on the server meanwhile: the delete is answered 6 and counts as done.
    void aDeleteAnsweredSixCountsAsDone()
    {
        Host().Exec("INSERT INTO login_message (orgarea_name, subarea_name, login_message, enabled) VALUES "
                    "('nor', '', 'North own', 0)");
        QVERIFY(FBed.Start());
        // The count is taken after Start, so the comparison below covers only the calls made from
        // the window.
        const int calls = Host().CallCount(QStringLiteral("LoginMessageDel"));
        QVERIFY(InWindow([&](TLoginMessageFrm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            QCOMPARE(form.memOrg->toPlainText(), QStringLiteral("North own"));
            // The row goes after the window has read it, so the window still holds "North own" and
            // asks for a delete of a row that no longer exists.
            Host().Exec("DELETE FROM login_message");
            form.memOrg->setPlainText(QString());
            form.MemoExit(false);
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(Host().CallCount(QStringLiteral("LoginMessageDel")), calls + 1);
        // The delete was called once and its answer must not reach the user as an error.
        QVERIFY(MessageBoxHook::ShownTexts().isEmpty());
        QCOMPARE(Stored(), QStringList{});
    }

    // A text the code page cannot hold, then a click on the other tab: the question comes once, its OK keeps
    // the page with the caret in the text, and Cancel puts the stored text back and lets the tab change.
    void aRefusedTextKeepsItsTab()
    {
        Host().Exec("INSERT INTO login_message (orgarea_name, subarea_name, login_message, enabled) VALUES "
                    "('nor', '', 'North own', 1)");
        QVERIFY(FBed.Start());
        QVERIFY(InActiveWindow([&](TLoginMessageFrm &form) {
            form.memOrg->setFocus();
            form.memOrg->moveCursor(QTextCursor::End);
            form.memOrg->insertPlainText(QStringLiteral(" 5 \u20ac"));
            QTabBar *tabs = form.pcTabs->tabBar();
            // tabRect gives the place in the tab bar's own coordinates, which mouseClick expects
            // for that widget. The point is reused for the second click below.
            const QPoint global = tabs->tabRect(form.pcTabs->indexOf(form.tsGlobal)).center();
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            QTest::mouseClick(tabs, Qt::LeftButton, {}, global);
            SettleEvents();
            // ShownTexts gathers the texts over the whole test, so the counts run 1, 2, 3: one for
            // the first tab click, one for OK and one for the second tab click.
            QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
            QCOMPARE(form.pcTabs->currentWidget(), form.tsOrgArea);
            QVERIFY(form.memOrg->hasFocus());
            QCOMPARE(form.memOrg->toPlainText(), QStringLiteral("North own 5 \u20ac"));
            // OK with the refused text still there: the same question, the window stays.
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            form.btnOK->click();
            QVERIFY(form.isVisible());
            QCOMPARE(MessageBoxHook::ShownTexts().size(), 2);
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            QTest::mouseClick(tabs, Qt::LeftButton, {}, global);
            SettleEvents();
            QCOMPARE(MessageBoxHook::ShownTexts().size(), 3);
            QCOMPARE(form.pcTabs->currentWidget(), form.tsGlobal);
            QCOMPARE(form.memOrg->toPlainText(), QStringLiteral("North own"));
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QVERIFY(Stored().contains(QStringLiteral("nor/=North own:1")));
        // Cancel put the stored text back, so the last OK finds nothing changed and must not call
        // the server for a change.
        QCOMPARE(Host().CallCount(QStringLiteral("LoginMessageChange")), 0);
    }

    // A text the code page cannot hold, then Escape: the window closes at once without asking about the
    // text (a question while it closed stood in the way of the program's end), and stores nothing.
    void escapeWithARefusedTextAsksNothing()
    {
        Host().Exec("INSERT INTO login_message (orgarea_name, subarea_name, login_message, enabled) VALUES "
                    "('nor', '', 'North own', 1)");
        QVERIFY(FBed.Start());
        // Starts as true so that a callback that stops early, before the window's state is read,
        // makes the check below fail.
        bool open = true;
        QVERIFY(InActiveWindow([&](TLoginMessageFrm &form) {
            form.memOrg->setFocus();
            form.memOrg->moveCursor(QTextCursor::End);
            form.memOrg->insertPlainText(QStringLiteral(" \u65e5\u672c"));
            // The answer is queued although it should not be used; a question that does come is
            // caught by the comparison of the shown texts.
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            QTest::keyClick(form.memOrg, Qt::Key_Escape);
            SettleEvents();
            open = form.isVisible();
        }));
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
        QVERIFY(!open);
        QVERIFY(Stored().contains(QStringLiteral("nor/=North own:1")));
    }

    // A click on the check box while the memo's refused text is asked about: the question's OK takes the
    // focus back to the memo and the click still turns the box; OK, or Yes to the area question, stores
    // what the box shows, though the box was never left.
    void aClickDuringTheTextQuestionIsStored_data()
    {
        QTest::addColumn<bool>("byArea");
        QTest::newRow("OK") << false;
        QTest::newRow("Yes to the area question") << true;
    }
    void aClickDuringTheTextQuestionIsStored()
    {
        QFETCH(bool, byArea);
        Host().Exec("INSERT INTO login_message (orgarea_name, subarea_name, login_message, enabled) VALUES "
                    "('nor', '', 'North own', 1)");
        QVERIFY(FBed.Start());
        QVERIFY(InActiveWindow([&](TLoginMessageFrm &form) {
            QVERIFY(form.chOrg->isChecked());
            form.memOrg->setFocus();
            form.memOrg->moveCursor(QTextCursor::End);
            form.memOrg->insertPlainText(QStringLiteral(" 5 \u20ac"));
            // Two answers are queued because the test does not fix how often the question comes
            // during the click; it asks for at least one and counts further questions from there.
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok, QMessageBox::Ok});
            QTest::mouseClick(form.chOrg, Qt::LeftButton);
            SettleEvents();
            const int asked = int(MessageBoxHook::ShownTexts().size());
            QVERIFY(asked > 0);
            QVERIFY(form.memOrg->hasFocus());
            QVERIFY(!form.chOrg->isChecked());
            // Leaving the memo again: Cancel puts its stored text back.
            if (byArea) {
                // The answers are used in the order of the questions: Cancel puts the refused text
                // back, then Yes saves. The turned box is then the only change left, and it alone
                // must bring up the area question, hence asked + 2.
                MessageBoxHook::SetNextAnswers({QMessageBox::Cancel, QMessageBox::Yes});
                ChooseArea(form.AreaFilter, QStringLiteral("South"));
                QCOMPARE(MessageBoxHook::ShownTexts().size(), asked + 2);
                QCOMPARE(form.AreaFilter->OrgArea()->DBName(), QStringLiteral("sou"));
            } else {
                MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
                form.btnOK->click();
                QVERIFY(!form.isVisible());
            }
        }));
        // The text is the stored one and only the box differs, 1 before and 0 now.
        QCOMPARE(Stored(), QStringList{QStringLiteral("nor/=North own:0")});
    }

    // A memo's typing undone after the memo was left (its text taken then): OK stores the text it shows.
    void anUndoAfterLeavingTheMemoIsStored_data()
    {
        QTest::addColumn<bool>("global");
        QTest::newRow("organisation area") << false;
        QTest::newRow("global") << true;
    }
    void anUndoAfterLeavingTheMemoIsStored()
    {
        QFETCH(bool, global);
        Host().Exec("INSERT INTO login_message (orgarea_name, subarea_name, login_message, enabled) VALUES "
                    "('nor', '', 'North own', 1), ('', '', 'Global', 1)");
        QVERIFY(FBed.Start());
        QVERIFY(InActiveWindow([&](TLoginMessageFrm &form) {
            QPlainTextEdit *memo = global ? form.memGlobal : form.memOrg;
            const QString shown = memo->toPlainText();
            form.pcTabs->setCurrentWidget(global ? form.tsGlobal : form.tsOrgArea);
            memo->setFocus();
            memo->moveCursor(QTextCursor::End);
            // Typed by keys because setPlainText would clear the undo history and leave undo
            // nothing to take back.
            QTest::keyClicks(memo, QStringLiteral("X"));
            (global ? form.chGlobal : form.chOrg)->setFocus();
            // The focus is on the check box, so no leaving of the memo follows this undo. "North
            // ownX" was taken when the memo was left, and OK must read the memo again to store
            // "North own".
            memo->undo();
            QCOMPARE(memo->toPlainText(), shown);
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(Stored(), (QStringList{QStringLiteral("/=Global:1"), QStringLiteral("nor/=North own:1")}));
    }

    // A new message typed with blanks around it keeps them, however often its memo is left; every stored
    // change writes its administration-log entry with the login message's object type.
    void newMessageKeepsItsBlanksAndChangesAreLogged()
    {
        Host().Exec("INSERT INTO login_message (orgarea_name, subarea_name, login_message, enabled) VALUES "
                    "('', '', 'Global', 0)");
        QVERIFY(FBed.Start());
        QVERIFY(InActiveWindow([&](TLoginMessageFrm &form) {
            form.memOrg->setFocus();
            QTest::keyClicks(form.memOrg, QStringLiteral("  New  "));
            // Leaves the memo, enters it and leaves it once more. The second leaving must still
            // treat the message as new; the rule for stored messages would trim "  New  " to
            // "New".
            form.chOrg->setFocus();
            form.memOrg->setFocus();
            form.chOrg->setFocus();
            // The global message has box 0, so emptying it deletes it and gives the log its delete
            // entry.
            form.memGlobal->setPlainText(QString());
            form.MemoExit(true);
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(Stored(), QStringList{QStringLiteral("nor/=  New  :0")});
        // A second start over the rows just saved: North's message is now a stored one, so
        // changing it is logged as modify and not as new.
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TLoginMessageFrm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            form.memOrg->setPlainText(QStringLiteral("Changed"));
            form.MemoExit(false);
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // Ordered by id, the entries come in the order they were written. The pattern also matches
        // loginMsgGlobal, so a global delete logged under that name would fail here: the expected
        // entry has loginMsg, an empty area and globalMsg as its object.
        QCOMPARE(
            FBed.Column(QStringLiteral(
                "SELECT object_class_name || '|' || operation || '|' || orgarea_name || '|' || "
                "object_name FROM admin_log WHERE object_class_name LIKE 'loginMsg%' ORDER BY id")),
            (QStringList{QStringLiteral("loginMsg|new|nor|nor"), QStringLiteral("loginMsg|delete||globalMsg"),
                         QStringLiteral("loginMsg|modify|nor|nor")}));
    }

    // An administrator with the whole area reaches the messages of its sub areas through the sub-area choice.
    // At the first opening after the start, with no message in any sub area, every sub area of the
    // area held whole is offered.
    void everySubAreaAtTheFirstOpening()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TLoginMessageFrm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            const QStringList items = ComboItems(form.AreaFilter->cbSubArea);
            QVERIFY2(items.contains(QStringLiteral("North team 1")) && items.contains(QStringLiteral("North team 2")),
                     qPrintable(items.join(QStringLiteral(", "))));
            // The administrator holds South as well, so its sub area is left out because of the
            // chosen area and not for want of a right.
            QVERIFY(!items.contains(QStringLiteral("South team")));
        }));
    }

    void theWholeAreaOffersItsSubAreas()
    {
        // A sub area's message has an empty orgarea_name and its key in subarea_name, while the
        // area's own message is the other way round. SelectedKey follows the choice, north_team2
        // here instead of nor, and the save must leave North's own row as it was.
        Host().Exec("INSERT INTO login_message (orgarea_name, subarea_name, login_message, enabled) VALUES "
                    "('nor', '', 'North own', 1), ('', 'north_team2', 'Night shift', 1)");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TLoginMessageFrm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            QVERIFY2(ComboItems(form.AreaFilter->cbSubArea).contains(QStringLiteral("North team 2")),
                     qPrintable(ComboItems(form.AreaFilter->cbSubArea).join(QStringLiteral(", "))));
            LmChooseSub(form.AreaFilter, QStringLiteral("North team 2"));
            QCOMPARE(form.SelectedKey(), QStringLiteral("north_team2"));
            QCOMPARE(form.memOrg->toPlainText(), QStringLiteral("Night shift"));
            form.memOrg->setPlainText(QStringLiteral("Night shift, changed"));
            form.MemoExit(false);
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(Stored(), (QStringList{QStringLiteral("/north_team2=Night shift, changed:1"),
                                        QStringLiteral("nor/=North own:1")}));
    }

    // The area question's No: the area changes and its change is dropped.
    void theAreaQuestionsNoDropsTheChange()
    {
        Host().Exec("INSERT INTO login_message (orgarea_name, subarea_name, login_message, enabled) VALUES "
                    "('nor', '', 'North own', 1)");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TLoginMessageFrm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            form.memOrg->setPlainText(QStringLiteral("North 2"));
            form.MemoExit(false);
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
            QCOMPARE(form.AreaFilter->OrgArea()->DBName(), QStringLiteral("sou"));
            // South has no message, so an empty memo shows that North's dropped text was not
            // carried over.
            QCOMPARE(form.memOrg->toPlainText(), QString());
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            // Back in North the stored text appears, so No threw the typed text away and did not
            // just set it aside.
            QCOMPARE(form.memOrg->toPlainText(), QStringLiteral("North own"));
        }));
        QCOMPARE(Stored(), QStringList{QStringLiteral("nor/=North own:1")});
    }

    // The memos hold at most 256 characters: what typing or pasting adds beyond is left out, the text
    // around it kept, the caret after what was kept.
    void memoLimit()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TLoginMessageFrm &form) {
            for (QPlainTextEdit *memo : {form.memOrg, form.memGlobal}) {
                memo->setPlainText(QString(250, QLatin1Char('a')));
                QTextCursor c = memo->textCursor();
                c.setPosition(10);
                memo->setTextCursor(c);
                // 250 characters plus 20 would make 270, and only 256 - 250 = 6 of the new ones
                // fit. They stand at position 10 with the 240 old ones behind them, and the caret
                // ends at 10 + 6 = 16.
                memo->insertPlainText(QString(20, QLatin1Char('b')));
                QCOMPARE(memo->toPlainText(), QString(10, QLatin1Char('a')) + QString(6, QLatin1Char('b')) +
                                                  QString(240, QLatin1Char('a')));
                QCOMPARE(memo->textCursor().position(), 16);
                // The limit also holds for a text set from code: 300 characters are cut to the
                // first 256.
                memo->setPlainText(QString(300, QLatin1Char('c')));
                QCOMPARE(memo->toPlainText(), QString(256, QLatin1Char('c')));
            }
        }));
    }

    // Makes a picture of the window and runs only when QUOR_SCREENSHOT_DIR names a folder;
    // otherwise it is reported as skipped. Area East and its message come from the demo data,
    // since init gives only North and South.
    void screenshot()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        InstallPaletteColorResolver();
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TLoginMessageFrm &form) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.AreaFilter, QStringLiteral("East"));
            QCOMPARE(form.memOrg->toPlainText(), QStringLiteral("East: remember the new return rules for gold customers."));
            QCoreApplication::processEvents();
            // QImage creates no folders, so saving fails, and the test with it, when the named
            // folder does not exist.
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("login-message.png"), "PNG"));
        }));
    }
};

// Supplies main with a QApplication, which the widgets need. The class with Q_OBJECT stands in
// this source and not in a header, so its moc output has to be included below.
QTEST_MAIN(TLoginMessageFrmTest)
#include "loginmessagefrm_admin_qtest.moc"
