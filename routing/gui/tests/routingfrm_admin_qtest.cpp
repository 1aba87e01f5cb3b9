// The windows "Routing search order", "Escalation points" and "Escalation constraints" inside Admin,
// logged in against the three test servers with the demo's rows: each opened by its main-window action,
// edited as the administrator edits, and what the server holds afterwards. With QUOR_SCREENSHOT_DIR set
// the screenshots slot writes the pictures of the three windows.
#include "routing/gui/escconstrfrm.h"
#include "routing/gui/escpointfrm.h"
#include "routing/gui/searchorderfrm.h"

#include "base/gui/messagedialogs.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "routing/escconstr.h"
#include "routing/escpoint.h"
#include "routing/searchorder.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/gridrowmoveframe.h"
#include "shell/kit/spinedit.h"
#include "testserver/fixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>

// Opens the three routing windows through their main-window actions, edits them from code and
// compares both the window and the server's tables with what is expected. Each test starts from
// init, which brings up the servers with the demo rows and then the program, and ends in cleanup.
// InWindow runs a lambda while the window is open; checks inside it read the form, and checks
// after it mostly read the database with SQL through FBed. Answers to message boxes are queued
// before the click that raises the box, because the box is modal and the click does not return
// until it is answered.
class TRoutingFrmAdminTest : public QObject
{
    Q_OBJECT

    TWindowTestBed<TRoutSearchOrderFrm> FBed{QStringLiteral("actRoutSearchOrder")};

    TSpHost &Host() { return FBed.Servers->Host(); }

    // Triggers the action and runs Inside on the modal window it opens; false when none opened.
    template <class TForm> bool InWindow(const char *ActionName, const std::function<void(TForm &)> &Inside)
    {
        // A QVERIFY or QCOMPARE that fails inside Inside returns from that lambda only. The
        // failure is recorded, but the test goes on with the lines after the window, so a later
        // mismatch may just be a consequence of the first one.
        return FBed.InOtherWindow<TForm>(QString::fromLatin1(ActionName), Inside);
    }
    // The keys of nor's IVR order on the server, top to bottom, each row as its keys joined by "+".
    QStringList ServerIvrOrder()
    {
        // The innermost select sorts a row's keys by key_no before they are joined, and the outer
        // one sorts the rows by position, so both directions of the grid can be compared. A row
        // with the keys prio and language comes out as "prio+language".
        return FBed.Column(
            "SELECT (SELECT group_concat(udata_key, '+') FROM (SELECT udata_key FROM routing_search_order_key k "
            "WHERE k.search_order_id = o.search_order_id ORDER BY key_no)) FROM routing_search_order o "
            "WHERE orgarea_name = 'nor' AND media = 'call' AND direction = 'incoming' ORDER BY position");
    }
    // Row 0 is the header, so reading starts at 1. Rows without an object are left out, which
    // drops the blank input row at the bottom: the order grid with three rows has a RowCount of 5
    // and gives three texts.
    static QStringList GridColumn(TRQGridFrame *Grid, int Col)
    {
        QStringList texts;
        for (int r = 1; r < Grid->RowCount(); ++r) {
            if (Grid->RQObjects(r))
                texts << Grid->Cells(Col, r);
        }
        return texts;
    }
        // Chooses the key (by its text, empty for none) in a cell of the search-order grid.
    static void ChooseKey(TRoutSearchOrderFrm &Form, int Col, int Row, const QString &Text)
    {
        // The cell is made current and its editor opened before the key is looked up, and
        // CommitEditor then carries the choice into the order. A text the list does not offer
        // gives index -1 and fails with that text in the message; an empty text picks the empty
        // entry and so clears the cell.
        Form.rqgOrder->GoToCell(Col, Row);
        Form.rqgOrder->Edit(Col, Row);
        const int index = Form.cbUdata->findText(Text);
        QVERIFY2(index >= 0, qPrintable(Text));
        Form.cbUdata->setCurrentIndex(index);
        Form.rqgOrder->CommitEditor();
    }
    static void SaveShot(QWidget &Window, const char *Name)
    {
        // The width is raised to at least 760 but a wider window keeps its own; the height becomes
        // 460 in either case.
        Window.resize(Window.width() < 760 ? 760 : Window.width(), 460);
        QVERIFY(QTest::qWaitForWindowExposed(&Window));
        // Lets the layout and painting caused by the resize happen before the window is grabbed.
        QCoreApplication::processEvents();
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        // The suffix of Name decides the picture format. The directory has to exist already, since
        // saving does not create it and would fail here.
        QVERIFY(Window.grab().save(QDir(dir).filePath(QString::fromLatin1(Name))));
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    // The demo rows go in before Start, so the program finds them when it comes up. The order of
    // these calls matters: LoadDemoData needs the servers that Begin prepares.
    void init()
    {
        QVERIFY(FBed.Begin());
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        // Drops the calls made while starting up, so that a later CallCount covers only what the
        // test itself caused.
        Host().ClearCallLog();
    }
    void cleanup()
    {
        // The prompt is static and outlives the test, while the lambda set in
        // constraintsAndBasesEdited refers to local variables of that test. Left in place, it
        // would be called with references to variables that are gone.
        TEscConstrForm::SetNamePrompt(nullptr);
        // Applies to every test: a malformed call fails it even when its own comparisons all
        // passed.
        QVERIFY(Host().MalformedCalls().isEmpty());
        FBed.End();
    }

    void searchOrderEditedInTheGrid()
    {
        // Title and tab texts are copied out of the form so that they can be compared after the
        // window has closed.
        QString title;
        QStringList tabs;
        QVERIFY(InWindow<TRoutSearchOrderFrm>("actRoutSearchOrder", [&](TRoutSearchOrderFrm &form) {
            title = form.windowTitle();
            for (int i = 0; i < form.tcTabs->count(); ++i)
                tabs << form.tcTabs->tabText(i);
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            // Column 0 shows the row number; the keys start in column 1.
            QCOMPARE(GridColumn(form.rqgOrder, 0), (QStringList{"1", "2", "3"}));
            QCOMPARE(form.rqgOrder->Captions(3), QStringLiteral("key 3"));
            QVERIFY(!form.rqgOrder->ColumnClick());
            // Column 0 and a cell right of an empty one take no editor.
            QVERIFY(!form.rqgOrder->IsCellEditable(0, 1));
            // Row 2 holds one key, language. Column 2 is its next free cell and can be edited,
            // while a key in column 3 would leave a gap between the keys of the row.
            QVERIFY(!form.rqgOrder->IsCellEditable(3, 2));
            QVERIFY(form.rqgOrder->IsCellEditable(2, 2));
            // A key chosen in the blank row makes a new row; the cell's list offers the type's keys.
            const int blank = form.rqgOrder->RowCount() - 1;
            // With the header, three rows and the blank row RowCount is 5, so blank is 4. After
            // the commit that same grid row is the order's fourth row and is numbered 4.
            ChooseKey(form, 1, blank, QStringLiteral("Customer name"));
            QCOMPARE(form.CurrentOrder()->RowCount(), 4);
            QCOMPARE(form.rqgOrder->Cells(0, blank), QStringLiteral("4"));
            // Moving it up moves the order's row too.
            form.rqgOrder->GoToCell(1, blank);
            form.rmfUpDown->btnUp->click();
            // Grid rows count from 1 and the order's rows from 0. The new row moved from grid row
            // 4 to 3, which is GetRow(2).
            QCOMPARE(form.CurrentOrder()->GetRow(2)->GetKeys(0)->DBName(), QStringLiteral("customerName"));
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(title, QStringLiteral("Routing search order"));
        QCOMPARE(tabs, (QStringList{"IVR calls", "Chat", "Email", "Callback"}));
        // The new single-key row stands third, ahead of the three-key row it was moved past, so
        // the server has the order as shown after the move and not as entered.
        QCOMPARE(ServerIvrOrder(), (QStringList{"prio+language", "language", "customerName", "customerName+prio+language"}));
    }

    void aFailedSaveKeepsTheGridAndTheOrderTogether()
    {
        QVERIFY(InWindow<TRoutSearchOrderFrm>("actRoutSearchOrder", [&](TRoutSearchOrderFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            ChooseKey(form, 1, 2, QString()); // row 2 loses its only key
            // Grid row 2 is GetRow(1). Clearing its last key only marks the row as deleted; the
            // object stays in the order until a save succeeds, which is what lets a failed save be
            // repeated.
            QVERIFY(form.CurrentOrder()->GetRow(1)->IsDeleted());
            TSpFault fault;
            // The fault lets two calls through and returns code 2 for the next one, once. The save
            // therefore breaks off after part of the order has been sent, which is a harder case
            // than a refusal of the first call.
            fault.ResultCode = 2;
            fault.Skip = 2;
            fault.Times = 1;
            Host().InjectFault(QStringLiteral("ARoutingSearchOrderAddKey"), fault);
            // Cancel at the error box keeps the window open with the edit still pending.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            form.btnOK->click();
            QVERIFY(form.isVisible());
            QCOMPARE(MessageBoxHook::ShownTexts().last(),
                     QStringLiteral("The change could not be saved because: The routing order was not found in the "
                                    "database"));
            QCOMPARE(form.rqgOrder->RowCount(), 5); // header, three rows, blank row: as before
            // Grid row and order row must still be the same object. If the failed save had dropped
            // the deleted row on one side only, the next edit or save would act on a neighbouring
            // row.
            QCOMPARE(form.RowAt(2), form.CurrentOrder()->GetRow(1));
            // The keys sent before the refusal have left no trace: the server still has the three
            // old rows, including the one deleted in the window.
            QCOMPARE(ServerIvrOrder(), (QStringList{"prio+language", "language", "customerName+prio+language"}));
            Host().ClearFaults();
            // The second OK saves without any new edit, so the deletion must have survived the
            // failure.
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(ServerIvrOrder(), (QStringList{"prio+language", "customerName+prio+language"}));
    }

    void leavingAChangedTabAsks()
    {
        QVERIFY(InWindow<TRoutSearchOrderFrm>("actRoutSearchOrder", [&](TRoutSearchOrderFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            // Row 2 becomes language plus prio in the window only; nothing is stored yet, so
            // leaving the tab has something to ask about.
            ChooseKey(form, 2, 2, QStringLiteral("Priority"));
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            form.tcTabs->setCurrentIndex(1);
            // The tab bar has to go back to index 0 together with the order. Otherwise the
            // selected tab would name one order while the grid shows another.
            QCOMPARE(form.tcTabs->currentIndex(), 0);
            QCOMPARE(form.CurrentOrder()->DBName(), QStringLiteral("ivr"));
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            form.tcTabs->setCurrentIndex(1);
            QCOMPARE(form.CurrentOrder()->DBName(), QStringLiteral("chat"));
            QCOMPARE(GridColumn(form.rqgOrder, 1), QStringList{"Language"});
            form.tcTabs->setCurrentIndex(0); // saved: no question
            // The second keys of the three stored rows: prio+language gives "Language", the
            // single-key row gives an empty text, and customerName+prio+language gives "Priority".
            // The empty text in the middle shows that No dropped the Priority chosen above.
            QCOMPARE(GridColumn(form.rqgOrder, 2), (QStringList{"Language", "", "Priority"}));
            // Ctrl+Tab and Ctrl+Shift+Tab go round the tabs.
            auto keyTarget = [&form]() -> QWidget * {
                // Keys go to the focused widget if it belongs to this form and to the form itself
                // otherwise. It is asked again before each key press because changing tabs can
                // move the focus.
                QWidget *focus = QApplication::focusWidget();
                return focus && focus->window() == &form ? focus : &form;
            };
            QTest::keyClick(keyTarget(), Qt::Key_Tab, Qt::ControlModifier);
            QCOMPARE(form.CurrentOrder()->DBName(), QStringLiteral("chat"));
            // From chat at index 1 the first press goes to index 0 and the second wraps round to
            // the last tab, callback at index 3.
            QTest::keyClick(keyTarget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
            QTest::keyClick(keyTarget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
            QCOMPARE(form.CurrentOrder()->DBName(), QStringLiteral("callback"));
        }));
        // One question for the Cancel and one for the No. The later tab changes start from an
        // unchanged order and add none.
        QCOMPARE(MessageBoxHook::ShownTexts(),
                 (QStringList{"Do you want to save changes?", "Do you want to save changes?"}));
        QCOMPARE(ServerIvrOrder(), (QStringList{"prio+language", "language", "customerName+prio+language"}));
    }

    // A key chosen in the open drop-down is the administrator's choice when another tab is clicked: it is
    // in the order the question asks about, stays in its cell on Cancel, is stored on Yes, dropped on No.
    void aKeyChosenAsATabIsClickedIsKept_data()
    {
        // The answer is carried as an int and turned back into a StandardButton where it is
        // queued.
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("order");       // the order shown after the answer
        QTest::addColumn<QString>("cell");        // row 2's first key shown then ("" on another tab)
        QTest::addColumn<QStringList>("stored");  // nor's IVR order on the server then
        const QStringList before{"prio+language", "language", "customerName+prio+language"};
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << "ivr" << "Customer name" << before;
        // Yes stores the choice, which replaces language as the only key of the second row, and
        // then goes on to the chat tab.
        QTest::newRow("Yes") << int(QMessageBox::Yes) << "chat" << ""
                             << QStringList{"prio+language", "customerName", "customerName+prio+language"};
        QTest::newRow("No") << int(QMessageBox::No) << "chat" << "" << before;
    }
    void aKeyChosenAsATabIsClickedIsKept()
    {
        QFETCH(int, answer);
        QFETCH(QString, order);
        QFETCH(QString, cell);
        QFETCH(QStringList, stored);
        QVERIFY(InWindow<TRoutSearchOrderFrm>("actRoutSearchOrder", [&](TRoutSearchOrderFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            form.rqgOrder->GoToCell(1, 2);
            form.rqgOrder->Edit(1, 2);
            QVERIFY(form.cbUdata->isVisible());
            const int index = form.cbUdata->findText(QStringLiteral("Customer name"));
            QVERIFY(index >= 0);
            // Unlike ChooseKey, this leaves the editor open without a commit. The choice exists
            // only in the drop-down when the tab is clicked, and the form has to take it over
            // before it decides whether anything changed.
            form.cbUdata->setCurrentIndex(index);
            MessageBoxHook::SetNextAnswers({QMessageBox::StandardButton(answer)});
            // A real mouse click on the second tab is used instead of setCurrentIndex, so that the
            // press, the focus change and the tab change happen as they do for a user.
            QTest::mouseClick(form.tcTabs, Qt::LeftButton, {}, form.tcTabs->tabRect(1).center());
            QCOMPARE(form.CurrentOrder()->DBName(), order);
            // After Yes or No the grid shows the chat order, so the cell is compared only for
            // Cancel, where the IVR order stays.
            if (!cell.isEmpty())
                QCOMPARE(form.rqgOrder->Cells(1, 2), cell);
        }));
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{"Do you want to save changes?"});
        // For Cancel and No the server must be unchanged; only Yes may have written the new key.
        QCOMPARE(ServerIvrOrder(), stored);
    }

    void escalationPointsAddedAndDeleted()
    {
        // The point for fax exists on the server but is absent from every list expected below, so
        // the window must leave it out.
        Host().Exec("INSERT INTO routing_esc_point VALUES ('faxPoint', 'nor', 'sou', 'fax', 'incoming')");
        // Makes NorthToSouthChat the destination of a route, which is why the server refuses to
        // delete it at the end of the test.
        Host().Exec("INSERT INTO routing_route_dest VALUES (903, 1, 'escPoint', 'NorthToSouthChat', '')");
        QVERIFY(InWindow<TEscPointFrm>("actEscalationPoints", [&](TEscPointFrm &form) {
            QCOMPARE(form.windowTitle(), QStringLiteral("Escalation points"));
            QCOMPARE(GridColumn(form.rqgPoints, 0), (QStringList{"NorthToSouthCalls", "NorthToSouthChat", "SouthOverflow"}));
            QCOMPARE(form.rqgPoints->Cells(1, 1), QStringLiteral("North"));
            QCOMPARE(form.rqgPoints->Cells(3, 2), QStringLiteral("Chat"));
            form.edtEscalationPoint->setFocus();
            // Types 31 characters, one more than the field takes, and 30 remain.
            QTest::keyClicks(form.edtEscalationPoint, QString(31, u'a'));
            QCOMPARE(form.edtEscalationPoint->text().size(), 30);
            for (const QString &bad : {QStringLiteral("with space"), QStringLiteral("with-hyphen")}) {
                form.edtEscalationPoint->setText(bad);
                form.btnAdd->click();
                QVERIFY(MessageBoxHook::ShownTexts().last().startsWith(
                    QStringLiteral("Value for Escalation point is not valid: ")));
            }
            // An underscore is allowed: the name passes its check and the next refusal is about
            // the area, which shows that the name is checked first.
            form.edtEscalationPoint->setText(QStringLiteral("ok_name"));
            form.btnAdd->click();
            QCOMPARE(MessageBoxHook::ShownTexts().last(), QStringLiteral("You must choose an organisation area"));
            // None of the three refusals so far has reached the server.
            QCOMPARE(Host().CallCount(QStringLiteral("ARoutingEscPointSet")), 0);
            form.cbFromOrgArea->setCurrentIndex(form.cbFromOrgArea->findText(QStringLiteral("South")));
            form.cbToOrgArea->setCurrentIndex(form.cbToOrgArea->findText(QStringLiteral("North")));
            form.cbServices->setCurrentIndex(form.cbServices->findText(QStringLiteral("Email")));
            // The Ok answers the notice that a routing row will be created; the point is added
            // after it.
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            form.btnAdd->click();
            QCOMPARE(MessageBoxHook::ShownTexts().last(),
                     QStringLiteral("Please note that a new row is created automatically in the routing table "));
            QCOMPARE(GridColumn(form.rqgPoints, 0).last(), QStringLiteral("ok_name"));
            QVERIFY(form.edtEscalationPoint->text().isEmpty());

            // Cancel at the question: the row keeps its place.
            form.rqgPoints->GoToCell(0, 2);
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            form.btnDeleteClick();
            QCOMPARE(MessageBoxHook::ShownTexts().last(), QStringLiteral("Do you want to delete escalation point NorthToSouthChat?"));
            QCOMPARE(GridColumn(form.rqgPoints, 0), (QStringList{"NorthToSouthCalls", "NorthToSouthChat", "SouthOverflow", "ok_name"}));
            // Gone on the server already (code 2): the row stays out; used in a routing (code 3): it stays
            // where it was.
            Host().Exec("DELETE FROM routing_esc_point WHERE esc_point_name = 'NorthToSouthCalls'");
            // The row was deleted directly in the table, so the grid does not know and still shows
            // NorthToSouthCalls as row 1.
            form.rqgPoints->GoToCell(0, 1);
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            form.btnDeleteClick();
            QCOMPARE(MessageBoxHook::ShownTexts().last(),
                     QStringLiteral("Could not be deleted because: The escalation point does not exist."));
            QCOMPARE(GridColumn(form.rqgPoints, 0), (QStringList{"NorthToSouthChat", "SouthOverflow", "ok_name"}));
            // With the first point gone, row 1 is now NorthToSouthChat, the one used as a route's
            // destination.
            form.rqgPoints->GoToCell(0, 1);
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            form.btnDeleteClick();
            QCOMPARE(MessageBoxHook::ShownTexts().last(),
                     QStringLiteral("Could not be deleted because: The escalation point is used in a routing."));
            QCOMPARE(GridColumn(form.rqgPoints, 0), (QStringList{"NorthToSouthChat", "SouthOverflow", "ok_name"}));
        }));
        // The point leads from South to North for email, and the routing row created for it
        // belongs to the receiving area: nor with medium email, holding the point's name as the
        // value of sourceEscPoint.
        QCOMPARE(FBed.Column("SELECT r.orgarea_name || ' ' || r.media FROM routing_route r JOIN routing_route_key k "
                             "ON k.route_id = r.route_id WHERE k.udata_key = 'sourceEscPoint' AND k.udata_value = 'ok_name'"),
                 QStringList{"nor email"});
    }

    // A point already in the list and one from an area to itself are refused before the question about
    // the routing row, with the server's texts; nothing is sent and no log entry is written.
    void escalationPointsRefusedBeforeTheQuestion()
    {
        // Counted before the window opens, so that the comparison at the end shows whether the
        // refused attempts were logged.
        const int logBefore = FBed.Value("SELECT count(*) FROM admin_log").toInt();
        QStringList shown;
        QVERIFY(InWindow<TEscPointFrm>("actEscalationPoints", [&](TEscPointFrm &form) {
            // Fills in all fields, clicks Add and collects only the boxes this click raised. An Ok
            // is queued in case the routing question comes after all; its text would then be an
            // extra entry in shown and fail the comparison.
            const auto add = [&](const char *Name, const char *From, const char *To) {
                form.edtEscalationPoint->setText(QString::fromLatin1(Name));
                form.cbFromOrgArea->setCurrentIndex(form.cbFromOrgArea->findText(QString::fromLatin1(From)));
                form.cbToOrgArea->setCurrentIndex(form.cbToOrgArea->findText(QString::fromLatin1(To)));
                form.cbServices->setCurrentIndex(form.cbServices->findText(QStringLiteral("Chat")));
                MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
                const qsizetype before = MessageBoxHook::ShownTexts().size();
                form.btnAdd->click();
                shown << MessageBoxHook::ShownTexts().mid(before);
            };
            add("NorthToSouthChat", "North", "South");
            // Differs from the listed name only in case and still counts as the same point.
            add("northtosouthchat", "North", "South");
            // The name is new, so only the equal areas can cause this refusal.
            add("NorthToNorth", "North", "North");
            QCOMPARE(GridColumn(form.rqgPoints, 0), (QStringList{"NorthToSouthCalls", "NorthToSouthChat", "SouthOverflow"}));
        }));
        QCOMPARE(shown, (QStringList{"The escalation point already exists.", "The escalation point already exists.",
                                     "The receiving organisation area must not be the same  as the original "
                                     "organisation area"}));
        QCOMPARE(Host().CallCount(QStringLiteral("ARoutingEscPointSet")), 0);
        QCOMPARE(FBed.Value("SELECT count(*) FROM admin_log").toInt(), logBefore);
    }

    void constraintsAndBasesEdited()
    {
        int step = 0;
        // What each box opens on: empty first, the refused name after Retry.
        QStringList offered;
        // Takes the place of the name dialog. The first call returns "bad name" and the later ones
        // "teamLunch", so one click on add passes through the refusal and the retry. With another
        // caption it returns false and no base is added.
        TEscConstrForm::SetNamePrompt([&step, &offered](const QString &Caption, const QString &, QString &Name) {
            offered << Name;
            Name = ++step == 1 ? QStringLiteral("bad name") : QStringLiteral("teamLunch");
            return Caption == QStringLiteral("Add base constraint");
        });
        QVERIFY(InWindow<TEscConstrForm>("actEscalationConstraints", [&](TEscConstrForm &form) {
            QCOMPARE(form.windowTitle(), QStringLiteral("Escalation constraints"));
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            QCOMPARE(GridColumn(form.rqgConstr, 0),
                     (QStringList{"lunch", "noEscalation", "queue10", "stayHere", "wait120", "wait30"}));
            // The end constraint: neither deleted nor given another base; another on its base can be.
            TEscConstr *end = form.List()->FindConstr(QStringLiteral("noEscalation"));
            // SelectConstr also makes the constraint's row current, so Row() in the checks below
            // is the row of this constraint, and column 1 is its base.
            form.SelectConstr(end);
            QCOMPARE(form.CurrentConstr(), end);
            QVERIFY(!form.btnDelConstr->isEnabled());
            QVERIFY(!form.rqgConstr->IsCellEditable(1, form.rqgConstr->Row()));
            form.SelectConstr(form.List()->FindConstr(QStringLiteral("stayHere")));
            QVERIFY(form.btnDelConstr->isEnabled());
            QVERIFY(form.rqgConstr->IsCellEditable(1, form.rqgConstr->Row()));

            // The same base again changes nothing.
            TEscConstr *wait = form.List()->FindConstr(QStringLiteral("wait30"));
            form.SelectConstr(wait);
            QCOMPARE(GridColumn(form.rqgValues, 1), QStringList{"30"});
            // Picks the base that wait30 already has and then calls the exit handler. If that
            // counted as a change, merely passing through the field would cause a save.
            form.cbConstrType->setCurrentIndex(form.cbConstrType->findText(QStringLiteral("maxWaitTime")));
            form.cbConstrTypeExit();
            QVERIFY(form.CurrentConstr()->IsSaved());

            // A refused save asks; OK goes on with the constraint unsaved, and it is saved when next left.
            form.rqgValues->GoToCell(1, 1);
            form.rqgValues->Edit(1, 1);
            form.sedValue->setText(QStringLiteral("45"));
            form.rqgValues->CommitEditor();
            QVERIFY(wait->IsChanged());
            TSpFault fault;
            fault.ResultCode = 3;
            Host().InjectFault(QStringLiteral("ARoutingEscConChange"), fault);
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            // Selecting another constraint is what saves the one being left. The server refuses
            // with code 3 here, and the Ok queued above lets the selection go on.
            form.SelectConstr(form.List()->FindConstr(QStringLiteral("queue10")));
            QCOMPARE(MessageBoxHook::ShownTexts().last(),
                     QStringLiteral("The change could not be saved because: The escalation constraint was not found "
                                    "in the database"));
            QCOMPARE(form.CurrentConstr()->DBName(), QStringLiteral("queue10"));
            // The value 45 is still held in the constraint and not lost with the refused save.
            QVERIFY(wait->IsChanged());
            Host().ClearFaults();
            // Returning to wait30 and leaving it again starts the second attempt, which succeeds
            // now that the fault is cleared.
            form.SelectConstr(wait);
            form.SelectConstr(form.List()->FindConstr(QStringLiteral("queue10")));
            QVERIFY(wait->IsSaved());

            // The base page: a predefined base is read-only, a new one takes parameters.
            form.pcTabs->setCurrentIndex(1);
            TEscConstrType *predefined = form.List()->Bases().FindBase(QStringLiteral("maxWaitTime"));
            form.SelectBase(predefined);
            QVERIFY(!form.btnDelBase->isEnabled());
            QVERIFY(form.memBaseTypeDesc->isReadOnly());
            QVERIFY(!form.btnAddParam->isEnabled());
            QVERIFY(!form.rqgParams->IsCellEditable(0, 1));
            // Retry answers the box about the invalid name and brings the prompt up again.
            MessageBoxHook::SetNextAnswers({QMessageBox::Retry});
            form.btnAddBaseClick();
            QVERIFY(MessageBoxHook::ShownTexts().last().startsWith(QStringLiteral("Invalid name.\r\nValid format is 1 to 16 characters")));
            QCOMPARE(offered, (QStringList{QString(), QStringLiteral("bad name")}));
            TEscConstrType *lunch = form.CurrentBase();
            QCOMPARE(lunch->DBName(), QStringLiteral("teamLunch"));
            // The new base is in the list but not yet stored; that happens when another base is
            // selected.
            QVERIFY(lunch->IsNew());
            QVERIFY(!form.memBaseTypeDesc->isReadOnly());
            QCOMPARE(form.memBaseTypeDesc->toPlainText(),
                     QStringLiteral("[Enter a description of base constraint 'teamLunch' here...]"));
            form.memBaseTypeDesc->setPlainText(QStringLiteral("Lunch of the team."));
            // Text set from code does not count as typed by the user, so the document is marked as
            // modified by hand before the exit handler runs.
            form.memBaseTypeDesc->document()->setModified(true);
            form.memBaseTypeDescExit();
            form.btnAddParamClick();
            form.edtParamName->setText(QStringLiteral("minutes"));
            form.rqgParams->CommitEditor();
            SettleEvents(1);
            // The name cell is closed before the type cell of the same parameter row is opened:
            // column 0 holds the name and column 1 the type.
            form.rqgParams->HideEditor();
            form.rqgParams->GoToCell(1, 1);
            form.rqgParams->Edit(1, 1);
            form.cbParamType->setCurrentIndex(form.cbParamType->findText(QStringLiteral("integer")));
            form.rqgParams->CommitEditor();
            QCOMPARE(lunch->Params().Count(), 1);
            // Column 1 of the base grid shows the number of parameters and has to follow at once,
            // before the base is stored.
            QCOMPARE(form.rqgBase->Cells(1, form.rqgBase->RowOf(lunch)), QStringLiteral("1"));
            form.SelectBase(predefined); // leaving the new base stores it
            QVERIFY(lunch->IsSaved());

            // Back on the constraint page the new base is offered.
            form.pcTabs->setCurrentIndex(0);
            QVERIFY(form.cbConstrType->findText(QStringLiteral("teamLunch")) >= 0);
        }));
        QCOMPARE(FBed.Column("SELECT param_value FROM routing_esc_con_value WHERE esc_con_name = 'wait30'"),
                 QStringList{"45"});
        // The stored description ends in a line break that the entered text did not have.
        QCOMPARE(FBed.Column("SELECT info_text FROM routing_esc_con_base WHERE esc_con_base_name = 'teamLunch'"),
                 QStringList{"Lunch of the team.\n"});
        QCOMPARE(FBed.Column("SELECT param_name || ':' || param_type FROM routing_esc_con_base_param "
                             "WHERE esc_con_base_name = 'teamLunch'"),
                 QStringList{"minutes:integer"});
    }

    void screenshots()
    {
        // Ordinary runs skip this slot; it writes pictures and compares no contents.
        if (qEnvironmentVariableIsEmpty("QUOR_SCREENSHOT_DIR"))
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        // The program's start-up does the same: system colours from the palette, then the grid tables.
        InstallPaletteColorResolver();
        BuildGridColourTables();
        QVERIFY(InWindow<TRoutSearchOrderFrm>("actRoutSearchOrder", [&](TRoutSearchOrderFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            // Selects a row so that the picture also shows the selection colour.
            form.rqgOrder->SelectRow(2);
            SaveShot(form, "routing-search-order.png");
        }));
        QVERIFY(InWindow<TEscPointFrm>("actEscalationPoints", [&](TEscPointFrm &form) {
            SaveShot(form, "escalation-points.png");
        }));
        QVERIFY(InWindow<TEscConstrForm>("actEscalationConstraints", [&](TEscConstrForm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            form.SelectConstr(form.List()->FindConstr(QStringLiteral("lunch")));
            SaveShot(form, "escalation-constraints.png");
            // The same window gives a second picture, this time of the base page, so the page is
            // changed before a base is selected there.
            form.pcTabs->setCurrentIndex(1);
            form.SelectBase(form.List()->Bases().FindBase(QStringLiteral("lunchBreak")));
            SaveShot(form, "escalation-base-constraints.png");
        }));
    }
};

// Provides main with a QApplication, which the windows need. The moc file is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TRoutingFrmAdminTest)
#include "routingfrm_admin_qtest.moc"
