// The window "Routing of contacts" inside Admin, logged in against the three test servers with the demo's
// rows: opened by its main-window action, edited as the administrator edits, and what the server holds
// afterwards. With QUOR_SCREENSHOT_DIR set the screenshots slot writes the pictures of the window and of
// its column dialog.
#include "routing/gui/routingfrm.h"
#include "routing/gui/routinggrid.h"

#include "model/modelsession.h"
#include "model/orgarea.h"
#include "model/udata.h"
#include "routing/escconstr.h"
#include "routing/routing.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/exportdialog.h"
#include "shell/kit/findbar.h"
#include "shell/kit/gridcolors.h"
#include "testserver/fixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <functional>

// Drives the routing window against servers filled with demo rows and checks both the grid and
// what the database holds afterwards. Before a test function or data row runs, init resets the
// recorded texts, loads the rows and starts the test bed; cleanup checks the calls the host
// received and shuts it down. A test body is a lambda passed to InWindow, which installs recording
// hooks in place of message boxes, chooses the area North and then runs it. A failing QVERIFY or
// QCOMPARE in such a lambda returns from the lambda alone, not from the test slot. Tests that save
// read the tables only after InWindow has returned, through ServerRoute or FBed.Column.
class TRoutingContactsAdminTest : public QObject
{
    Q_OBJECT

    TWindowTestBed<TRoutingFrm> FBed{QStringLiteral("actRouting")};
    // Texts the form handed to ShowError since init. Tests compare the whole list, so an empty
    // list after Apply means that the save raised no message.
    QStringList FErrors;
    // Questions the grid asked through Confirm since init, in the order asked.
    QStringList FQuestions;
    // The reply given to the grid's questions. The hook reads it at the moment of asking, so a
    // test can refuse once, change it and then agree within the same window.
    bool FAnswer = true;

    TSpHost &Host() { return FBed.Servers->Host(); }
    // Opens the window, prepares it and runs Inside with it. A test may call it more than once;
    // columnWidthsPerTabAndCtrlTab does so to see what a second window takes over from the first.
    bool InWindow(const std::function<void(TRoutingFrm &)> &Inside)
    {
        // The hooks are set before the area is chosen, so a message or question raised by that
        // choice is recorded too.
        return FBed.InWindow([&](TRoutingFrm &Form) {
            Form.ShowError = [this](const QString &Text) { FErrors << Text; };
            Form.GridFrame->Confirm = [this](const QString &Text) {
                FQuestions << Text;
                return FAnswer;
            };
            ChooseNorth(Form);
            Inside(Form);
        });
    }
    // Selects the area by its visible name, not by a fixed index, so the tests do not depend on
    // the order of the areas in the list.
    static void ChooseNorth(TRoutingFrm &Form)
    {
        const int index = Form.AreaFilter->cbOrgArea->findText(QStringLiteral("North"));
        QVERIFY(index >= 0);
        Form.AreaFilter->cbOrgArea->setCurrentIndex(index);
        // Setting the index from code does not emit QComboBox's activated signal. The explicit
        // call makes the choice take effect without depending on that signal.
        Form.AreaFilter->ChooseOrgIndex(index);
    }
    // Finds the grid row that currently shows a stored route, or -1 if none does, for instance
    // while a filter hides it. Row numbers change with filtering, sorting, copying and inserting,
    // so look the row up again after such a step. A copied row has the same DBName as its source,
    // and then the upper of the two is returned.
    static int RowOfRoute(TRoutingGridFrame *Grid, const QString &Id)
    {
        // Row 0 holds the captions, so data starts at 1. Rows without a routing give null and are
        // skipped.
        for (int r = 1; r < Grid->RowCount(); ++r) {
            if (const TRouting *routing = Grid->RoutingAt(r); routing && routing->DBName() == Id)
                return r;
        }
        return -1;
    }
    static QStringList RowCells(TRoutingGridFrame *Grid, int Row)
    {
        QStringList cells;
        for (int c = 0; c < Grid->ColCount(); ++c)
            cells << Grid->Cells(c, Row);
        return cells;
    }
    // Chooses an item of the cell's combo-box editor by its text.
    static void Choose(TRoutingGridFrame *Grid, int Col, int Row, const QString &Text)
    {
        // The cell is made current before its editor is opened, because CurrentEditor and
        // CommitEditor take no cell and work on the open editor.
        Grid->GoToCell(Col, Row);
        Grid->Edit(Col, Row);
        // The cast also checks the kind of editor: a cell edited as plain text ends the helper
        // here. Such cells need their own steps, as the Priority value in
        // rowsEditedInTheGridIsSaved shows.
        auto *box = qobject_cast<QComboBox *>(Grid->CurrentEditor());
        QVERIFY2(box, qPrintable(QStringLiteral("no combo box in %1,%2").arg(Col).arg(Row)));
        const int index = box->findText(Text);
        QVERIFY2(index >= 0, qPrintable(Text));
        box->setCurrentIndex(index);
        Grid->CommitEditor();
    }
    // Describes a stored route in one line: the queueable flag, the keys joined by "+", then the
    // destinations as type:name:constraint. Route 1003 of the demo reads "0
    // customerName=ACME+prio=2+language=en -> agent:chen:noEscalation". A route that does not
    // exist gives an empty list, which is how deletion is checked.
    QStringList ServerRoute(int Id)
    {
        // group_concat over no rows yields NULL, and NULL joined with "||" would make the whole
        // line NULL, so COALESCE turns it into an empty text. The inner selects sort the keys by
        // rowid and the destinations by position before they are joined, which keeps the expected
        // strings stable.
        return FBed.Column(QStringLiteral("SELECT r.place_in_q_enabled || ' ' || COALESCE((SELECT group_concat("
                                          "udata_key || '=' || udata_value, '+') FROM (SELECT * FROM routing_route_key "
                                          "WHERE route_id = r.route_id ORDER BY rowid)), '') || ' -> ' || "
                                          "COALESCE((SELECT group_concat(dest_type || ':' || dest_name || ':' || "
                                          "esc_con_name, ' ') FROM (SELECT * FROM routing_route_dest WHERE route_id = "
                                          "r.route_id ORDER BY position)), '') FROM routing_route r WHERE route_id = %1")
                               .arg(Id));
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    // Runs before each test function and each data row. Loading the demo rows afresh lets a test
    // save or delete routes without affecting the next one.
    void init()
    {
        FErrors.clear();
        FQuestions.clear();
        FAnswer = true;
        QVERIFY(FBed.Begin());
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        // The right is lowered after the demo rows are loaded and before Start, so it already
        // stands when the window side starts. The test is recognised by its name: if the slot is
        // renamed, this string must change with it, or the window opens with the right to modify
        // and CanModify fails the test.
        if (QByteArray(QTest::currentTestFunction()) == "withoutModifyTheWindowOnlyShows")
            Host().Exec("UPDATE appsrv_user_function SET right_name = 'view' WHERE agent_name = 'admin' AND "
                        "object_class_name = 'routing'");
        QVERIFY(FBed.Start());
        // Drops the calls made while starting, so the log a test looks at begins with its own
        // window.
        Host().ClearCallLog();
    }
    void cleanup()
    {
        // Every test therefore also fails on a call the host could not accept as well formed. The
        // conditional keeps first() from being called on an empty list, as the message argument
        // may be evaluated even when the check passes.
        QVERIFY2(Host().MalformedCalls().isEmpty(),
                 qPrintable(Host().MalformedCalls().isEmpty() ? QString() : Host().MalformedCalls().first().Problem));
        // A fault that a test injected but did not use up must not hit the next test.
        Host().ClearFaults();
        FBed.End();
    }

    void eachTabShowsItsRowsAndColumns()
    {
        QVERIFY(InWindow([](TRoutingFrm &Form) {
            QCOMPARE(Form.windowTitle(), QStringLiteral("Routing of contacts"));
            QCOMPARE(Form.minimumSize(), QSize(430, 250));
            QCOMPARE(Form.tcService->tabText(0), QStringLiteral("IVR calls"));
            TRoutingGridFrame *grid = Form.GridFrame;
            // The sourceEscPoint row first, then by search order, the row outside it last, marked X.
            QCOMPARE(RowCells(grid, 1).mid(0, 2), (QStringList{"0", "sourceEscPoint"}));
            // The 14 cells are the order (1), three key and value pairs (6), the Queueable mark
            // (1) and two destinations of type, value and constraint (6). The third pair is empty
            // because this route has only two keys.
            QCOMPARE(RowCells(grid, RowOfRoute(grid, "1001")),
                     (QStringList{"1", "Priority", "1", "Language", "English", "", "", "x", "Queue", "North sales line",
                                  "wait30", "Waiting list", "North pull line", "noEscalation"}));
            QCOMPARE(grid->Cells(0, RowOfRoute(grid, "1004")), QStringLiteral("X"));
            // A destination takes three columns, so FirstDestCol() + 3 is the type cell of the
            // second one.
            QCOMPARE(grid->Cells(grid->FirstDestCol() + 3, RowOfRoute(grid, "1004")), QStringLiteral("End route"));
            // What a tab must offer: its number of columns, whether it has the Queueable column,
            // whether the type list contains "External" and "End route", and whether the limit of
            // queued callbacks is shown.
            struct Case
            {
                const char *Tab;
                int Columns;
                bool Queueable;
                bool External;
                bool EndRoute;
                bool Limit;
            };
            const QList<Case> cases{{"IVR calls", 14, true, true, true, false},
                                    {"Chat", 9, false, false, true, false},
                                    {"Email", 9, false, true, false, false},
                                    {"Callback", 6, false, false, false, true}};
            for (const Case &c : cases) {
                // Stays -1 if no tab has the label, so a renamed or missing tab fails below under
                // its own name.
                int tab = -1;
                for (int i = 0; i < Form.tcService->count(); ++i) {
                    if (Form.tcService->tabText(i) == QLatin1String(c.Tab))
                        tab = i;
                }
                QVERIFY2(tab >= 0, c.Tab);
                Form.tcService->setCurrentIndex(tab);
                QVERIFY2(grid->ColCount() == c.Columns, c.Tab);
                QVERIFY2(grid->HasQueueable() == c.Queueable, c.Tab);
                // findText returns -1 for a text that is not in the list, so a type that does not
                // apply must be absent here, not merely disabled.
                QVERIFY2((grid->cbType->findText("External") >= 0) == c.External, c.Tab);
                QVERIFY2((grid->cbType->findText("End route") >= 0) == c.EndRoute, c.Tab);
                // isVisibleTo answers for the panel relative to the form, whether or not the form
                // itself is on the screen at that moment.
                QVERIFY2(Form.pnlMaxAQueuedCallbacks->isVisibleTo(&Form) == c.Limit, c.Tab);
            }
            // nor's stored limit.
            QVERIFY(Form.chMaxQueuedCb->isChecked());
            // The loop ends on the Callback tab, the one that shows the limit, so the box is read
            // where the administrator would see it.
            QCOMPARE(Form.sedMaxQueuedCb->value(), 25);
        }));
    }

    void theSourceEscPointRowIsLocked()
    {
        QVERIFY(InWindow([](TRoutingFrm &Form) {
            TRoutingGridFrame *grid = Form.GridFrame;
            const int row = RowOfRoute(grid, "903");
            QVERIFY(grid->RoutingAt(row)->IsSourceEscPoint());
            QVERIFY(!grid->IsCellEditable(1, row));
            QVERIFY(!grid->IsCellEditable(2, row));
            // Even with a destination cell current, the row as a whole can be neither copied nor
            // deleted.
            grid->GoToCell(grid->FirstDestCol(), row);
            QVERIFY(!Form.btnCopy->isEnabled());
            QVERIFY(!Form.btnDel->isEnabled());
            // No escalation point as its first destination.
            QWidget *editor = nullptr;
            // Asking for the cell's control prepares the shared type box for exactly this cell.
            // The state of its items may only be read after this call, since another cell can
            // leave them different.
            QVERIFY(grid->GetCellControl(grid->FirstDestCol(), row, editor));
            const int esc = grid->cbType->findText(QStringLiteral("Escalation point"));
            QVERIFY(esc >= 0);
            // The type stays in the list but cannot be picked. QComboBox has no query for a single
            // item's state, so the flags are read from its model.
            QVERIFY(!(grid->cbType->model()->flags(grid->cbType->model()->index(esc, 0)) & Qt::ItemIsEnabled));
        }));
    }

    // Routes 1001 and 1002 both have nin_sales as their first destination, and only one row per
    // first destination may be queueable.
    void checkingASecondRowOfTheSameQueueMovesTheMark()
    {
        QVERIFY(InWindow([this](TRoutingFrm &Form) {
            TRoutingGridFrame *grid = Form.GridFrame;
            const int first = RowOfRoute(grid, "1001");
            const int second = RowOfRoute(grid, "1002");
            const int q = grid->QueueableCol();
            // The refusal is tried first: the mark stays on the first row, the second remains
            // empty and nothing counts as a change. Only then does the same click with Yes move
            // the mark.
            FAnswer = false;
            grid->ToggleCheckState(q, second);
            QCOMPARE(FQuestions, QStringList{QStringLiteral("Checking this box will \"move\" the check mark from the "
                                                            "currently checked row %1.")
                                                 .arg(first)});
            QCOMPARE(grid->Cells(q, first), QStringLiteral("x"));
            QCOMPARE(grid->Cells(q, second), QString());
            QVERIFY(!grid->HasUnsaved());
            FAnswer = true;
            grid->ToggleCheckState(q, second);
            QCOMPARE(grid->Cells(q, first), QString());
            QCOMPARE(grid->Cells(q, second), QStringLiteral("x"));
            QVERIFY(Form.btnApply->isEnabled());
            Form.btnApply->click();
            QCOMPARE(FErrors, QStringList());
        }));
        // Both routes were stored: the flag of 1001 went from 1 to 0 and that of 1002 from 0 to 1,
        // while their keys and destinations are unchanged.
        QCOMPARE(ServerRoute(1001), QStringList{"0 prio=1+language=en -> queue:nin_sales:wait30 queue:nin_pull:noEscalation"});
        QCOMPARE(ServerRoute(1002), QStringList{"1 language=de -> queue:nin_sales:noEscalation"});
    }

    void rowsEditedInTheGridAreSaved()
    {
        QVERIFY(InWindow([this](TRoutingFrm &Form) {
            TRoutingGridFrame *grid = Form.GridFrame;
            // A new row in the blank row: a key, a value, a queue.
            const int blank = grid->RowCount() - 1;
            Choose(grid, 1, blank, QStringLiteral("Priority"));
            const int row = blank;
            // Choosing a key turned the blank row into a data row in place, so its number stays
            // valid for the edits that follow. A new blank row appears beneath it, which the row
            // counts further down confirm.
            QVERIFY(grid->RoutingAt(row));
            grid->GoToCell(2, row);
            grid->Edit(2, row);
            // The value of Priority is typed into a line edit and not chosen from a list, so the
            // Choose helper cannot be used for this cell.
            auto *edit = qobject_cast<QLineEdit *>(grid->CurrentEditor());
            QVERIFY(edit);
            edit->setText(QStringLiteral("7"));
            grid->CommitEditor();
            Choose(grid, grid->FirstDestCol(), row, QStringLiteral("Queue"));
            Choose(grid, grid->FirstDestCol() + 1, row, QStringLiteral("North sales line"));
            // The area's default constraint: the last one on the base "noEscalation".
            QCOMPARE(grid->Cells(grid->FirstDestCol() + 2, row), QStringLiteral("stayHere"));
            // The fresh row has no place in the search order yet and is marked like the stored
            // route 1004.
            QCOMPARE(grid->Cells(0, row), QStringLiteral("X"));
            // A stored row emptied of keys and destinations is marked deleted and stays.
            const int gone = RowOfRoute(grid, "1004");
            // The row is emptied from the back, the second destination before the first, so that
            // no removal can move a cell that is still to be emptied.
            Choose(grid, grid->FirstDestCol() + 3, gone, QStringLiteral("-NONE-"));
            Choose(grid, grid->FirstDestCol(), gone, QStringLiteral("-NONE-"));
            Choose(grid, 1, gone, QStringLiteral("-NONE-"));
            QVERIFY(grid->RoutingAt(gone)->IsDeleted());
            // A new row emptied again disappears.
            const int rows = grid->RowCount();
            // The blank row has the index rows - 1. With 8 rows, the new routing takes row 7 and a
            // blank row 8 follows, making 9; emptying row 7 again brings the count back to 8.
            Choose(grid, 1, grid->RowCount() - 1, QStringLiteral("Language"));
            QCOMPARE(grid->RowCount(), rows + 1);
            Choose(grid, 1, rows - 1, QStringLiteral("-NONE-"));
            QCOMPARE(grid->RowCount(), rows);
            QVERIFY(Form.btnApply->isEnabled());
            Form.btnApply->click();
            QCOMPARE(FErrors, QStringList());
            QVERIFY(!grid->HasUnsaved());
        }));
        // The emptied row was only marked in the grid; its route is gone from the server after
        // Apply.
        QVERIFY(ServerRoute(1004).isEmpty());
        // Ids above 1301 select the route created here, so demo routes must stay at or below that
        // number. The join gives one line for each combination of key and destination, so the
        // single line also proves that the new route has exactly one of each.
        QCOMPARE(FBed.Column("SELECT r.place_in_q_enabled || ' ' || k.udata_key || '=' || k.udata_value || ' ' || "
                             "d.dest_name FROM routing_route r JOIN routing_route_key k ON k.route_id = r.route_id "
                             "JOIN routing_route_dest d ON d.route_id = r.route_id WHERE r.route_id > 1301"),
                 QStringList{"0 prio=7 nin_sales"});
    }

    // Calls the static row check directly on routings built by hand, without grid or server. It
    // fixes which message wins when a row has several faults.
    void theRowChecksInOrder()
    {
        QVERIFY(InWindow([](TRoutingFrm &Form) {
            TRoutingList *list = Form.GridFrame->RoutingList();
            TEscConstr *stay = list->Constraints()->FindConstr(QStringLiteral("noEscalation"));
            TEscConstr *wait = list->Constraints()->FindConstr(QStringLiteral("wait30"));
            TUdata *prio = list->UdataList()->FindKey(QStringLiteral("prio"));
            QVERIFY(stay && wait && prio);
            // One destination of a case. A null Constr stands for a destination whose constraint
            // was not entered.
            struct TDest
            {
                int Type;
                const char *Value;
                TEscConstr *Constr;
            };
            // An empty Error means that the row must pass the check.
            struct Case
            {
                const char *Name;
                bool Key;
                QList<TDest> Dests;
                const char *Error;
            };
            // The table pins the order of the checks: keys, then the presence of destinations,
            // then the constraint of the last one, then the single destinations. A lone end route
            // with wait30 therefore gets the end-of-row message, not the one about end route.
            // Among several bad destinations the last one found is reported: in "the later bad
            // destination" the first lacks a value and the second a constraint, and the second
            // one's text is expected.
            const QList<Case> cases{
                {"no keys", false, {{rdtPush, "nin_sales", stay}}, "Contact data keys for the routing are missing"},
                {"no destinations", true, {}, "Escalation for the routing is missing"},
                {"last not noEscalation", true, {{rdtPush, "nin_sales", wait}},
                 "The routing constraint \"noEscalation\" is missing at the end of a row."},
                {"last without constraint", true, {{rdtPush, "nin_sales", nullptr}},
                 "The routing constraint \"noEscalation\" is missing at the end of a row."},
                {"empty destination", true, {{rdtAgent, "", wait}, {rdtPush, "nin_sales", stay}},
                 "You have not entered a destination"},
                {"missing constraint", true, {{rdtAgent, "chen", nullptr}, {rdtPush, "nin_sales", stay}},
                 "You have not entered an escalation constraint"},
                {"end route not noEscalation", true, {{rdtEndRoute, "", wait}, {rdtPush, "nin_sales", stay}},
                 "Routing contraint must be \"noEscalation\" after \"end route\""},
                {"end route in the middle with noEscalation", true,
                 {{rdtEndRoute, "", stay}, {rdtPush, "nin_sales", stay}}, ""},
                {"end route last without noEscalation", true, {{rdtEndRoute, "", wait}},
                 "The routing constraint \"noEscalation\" is missing at the end of a row."},
                {"the later bad destination", true,
                 {{rdtAgent, "", wait}, {rdtAgent, "chen", nullptr}, {rdtPush, "nin_sales", stay}},
                 "You have not entered an escalation constraint"},
                {"one queue and one key", true, {{rdtPush, "nin_sales", stay}}, ""}};
            for (const Case &c : cases) {
                // Each case gets a fresh routing that the test owns and deletes at the end of the
                // pass.
                std::unique_ptr<TRouting> r(list->NewRouting());
                // Only the key is set, without a value. That is enough for the check, as the last
                // case passes with it.
                if (c.Key)
                    r->SetUdata(0, prio);
                for (const TDest &d : c.Dests) {
                    TRoutDest *dest = r->AddDest(d.Type);
                    dest->SetValue(QString::fromLatin1(d.Value));
                    dest->SetConstraint(d.Constr);
                }
                QVERIFY2(TRoutingGridFrame::GetRoutingError(r.get()) == QString::fromLatin1(c.Error), c.Name);
            }
        }));
    }

    // The rows must be checked in full before saving, not just those the filter lets through.
    void aFailingRowHiddenByTheFilterStopsTheSave()
    {
        QVERIFY(InWindow([this](TRoutingFrm &Form) {
            TRoutingGridFrame *grid = Form.GridFrame;
            const int row = RowOfRoute(grid, "1003");
            // Route 1003 has a single destination, so wait30 now stands at the end of the row,
            // where noEscalation is required.
            Choose(grid, grid->FirstDestCol() + 2, row, QStringLiteral("wait30"));
            grid->ShowFind(true, false);
            // The filter looks at the first key. For 1003 that is customerName, its language being
            // only the third key, so the row disappears.
            grid->FindBar()->SetCriterion(1, QStringLiteral("Language"));
            QCOMPARE(RowOfRoute(grid, "1003"), -1);
            // Cleared immediately before Apply, so the log shows only what the save itself sent.
            Host().ClearCallLog();
            Form.btnApply->click();
            QCOMPARE(FErrors, QStringList{"The change could not be saved because: The routing constraint "
                                          "\"noEscalation\" is missing at the end of a row."});
            // The check stops the save on the window's side: no change of a route was even sent.
            QVERIFY(!Host().CallLog().contains(QStringLiteral("ARoutingChange")));
            // The row is back and selected.
            QCOMPARE(grid->RoutingAt(grid->Row()), grid->RoutingAt(RowOfRoute(grid, "1003")));
        }));
        QCOMPARE(ServerRoute(1003), QStringList{"0 customerName=ACME+prio=2+language=en -> agent:chen:noEscalation"});
    }

    // Covers a refusal that comes from the server, after the grid's own check has let the row
    // through.
    void aRefusedDestinationSelectsItsRowAndShowsTheText()
    {
        QVERIFY(InWindow([this](TRoutingFrm &Form) {
            TRoutingGridFrame *grid = Form.GridFrame;
            // stayHere is based on noEscalation and so is allowed at the end of a row. The row is
            // changed but valid, which is what gets it as far as the server.
            Choose(grid, grid->FirstDestCol() + 2, RowOfRoute(grid, "1002"), QStringLiteral("stayHere"));
            // Moves the current cell away from 1002, so that finding this row selected later can
            // only come from the failed save.
            grid->GoToCell(0, 1);
            TSpFault fault;
            // The host answers the next ARoutingAddDest with this code, once. The window has to
            // turn it into the text about another queueable row.
            fault.ResultCode = 15;
            fault.Times = 1;
            Host().InjectFault(QStringLiteral("ARoutingAddDest"), fault);
            Form.btnApply->click();
            QCOMPARE(FErrors.size(), 1);
            // Only the beginning is compared, as the text goes on inside the bracket with details
            // this test does not fix.
            QVERIFY2(FErrors.first().startsWith("The change could not be saved because: Another routing row with the "
                                                "same first destination is already queueable ("),
                     qPrintable(FErrors.first()));
            QCOMPARE(grid->RoutingAt(grid->Row())->DBName(), QStringLiteral("1002"));
            // The edit stays pending after the refusal, so the administrator can correct it and
            // apply again.
            QVERIFY(grid->HasUnsaved());
        }));
        // The server still holds the old constraint, so the refused save left nothing half written
        // for this route.
        QCOMPARE(ServerRoute(1002), QStringList{"0 language=de -> queue:nin_sales:noEscalation"});
    }

    void theLimitOfQueuedCallbacks()
    {
        // Written before the window opens, so South's limit is already unreadable as a number when
        // its area is chosen.
        Host().Exec("UPDATE param SET param_value = 'many' WHERE orgarea_name = 'sou' AND param_name = "
                    "'maxQueuedCallbacks'");
        QVERIFY(InWindow([this](TRoutingFrm &Form) {
            Form.tcService->setCurrentIndex(3);
            QVERIFY(Form.chMaxQueuedCb->isChecked());
            // Unchecking the box means no limit, which is stored as -1; the query at the end of
            // the test sees it as nor=-1.
            Form.chMaxQueuedCb->click();
            QVERIFY(!Form.sedMaxQueuedCb->isEnabled());
            QVERIFY(Form.btnApply->isEnabled());
            Form.btnApply->click();
            QCOMPARE(FErrors, QStringList());
            QVERIFY(!Form.btnApply->isEnabled());
            // No integer: shown cleared with 1000.
            const int south = Form.AreaFilter->cbOrgArea->findText(QStringLiteral("South"));
            QVERIFY(south >= 0);
            Form.AreaFilter->cbOrgArea->setCurrentIndex(south);
            Form.AreaFilter->ChooseOrgIndex(south);
            QVERIFY(!Form.chMaxQueuedCb->isChecked());
            QCOMPARE(Form.sedMaxQueuedCb->value(), 1000);
            // No to the question also forgets a changed limit.
            Form.chMaxQueuedCb->click();
            Form.sedMaxQueuedCb->setValue(40);
            // The answer must be in place before the tab changes, because leaving the tab with an
            // unsaved limit asks the question.
            Form.AskSaveQuestion = [] { return QMessageBox::No; };
            Form.tcService->setCurrentIndex(0);
            QVERIFY(!Form.LimitChanged());
        }));
        // South still holds "many": neither showing it as 1000 nor the discarded 40 was written
        // back.
        QCOMPARE(FBed.Column("SELECT orgarea_name || '=' || param_value FROM param WHERE param_name = "
                             "'maxQueuedCallbacks' AND orgarea_name IN ('nor', 'sou') ORDER BY orgarea_name"),
                 (QStringList{"nor=-1", "sou=many"}));
    }

    void theColumnDialogOnlyGrows()
    {
        QVERIFY(InWindow([](TRoutingFrm &Form) {
            TRoutingGridFrame *grid = Form.GridFrame;
            QCOMPARE(grid->KeyPairs(), 3);
            const int columns = grid->ColCount();
            // The hook stands in for running the dialog: it sets the boxes and returns true as if
            // the dialog had been accepted. QSpinBox limits setValue to its own range, so a box
            // may end up with a higher number than the one passed.
            Form.RunColsDialog = [](TRoutingColsFrm &Dlg) {
                Dlg.sedtUdata->setValue(1);
                Dlg.sedtEsc->setValue(0);
                return true;
            };
            Form.btnColsClick();
            QCOMPARE(grid->ColCount(), columns);
            // Asking for two pairs when three are present must not remove one either.
            grid->EnsureKeyColumns(2);
            QCOMPARE(grid->ColCount(), columns);
            QString title;
            Form.RunColsDialog = [&title](TRoutingColsFrm &Dlg) {
                title = Dlg.windowTitle();
                Dlg.sedtUdata->setValue(4);
                Dlg.sedtEsc->setValue(3);
                return true;
            };
            Form.btnColsClick();
            QCOMPARE(title, QStringLiteral("No. of columns"));
            QCOMPARE(grid->KeyPairs(), 4);
            QCOMPARE(grid->DestTriples(), 3);
            // One order column, four pairs of 2, the Queueable column and three destinations of 3
            // make 19.
            QCOMPARE(grid->ColCount(), 1 + 8 + 1 + 9);
            // The added pair moves the Queueable column from index 7 to 9, as 1 + 2 * 4 = 9.
            // Caption and mark must move with it, so both are looked up through QueueableCol().
            QCOMPARE(grid->Captions(grid->QueueableCol()), QStringLiteral("Queueable"));
            QCOMPARE(grid->Cells(grid->QueueableCol(), RowOfRoute(grid, "1001")), QStringLiteral("x"));
        }));
    }

    // Depends on init, which lowers the user's right to "view" for this test before the window
    // side starts.
    void withoutModifyTheWindowOnlyShows()
    {
        QVERIFY(InWindow([](TRoutingFrm &Form) {
            QVERIFY(!Form.CanModify());
            TRoutingGridFrame *grid = Form.GridFrame;
            QVERIFY(grid->ReadOnly());
            const int row = RowOfRoute(grid, "1001");
            grid->GoToCell(1, row);
            // A cell can still be made current for reading, but not edited.
            QVERIFY(!grid->IsCellEditable(1, row));
            for (QPushButton *b : {Form.btnApply, Form.btnCopy, Form.btnDel, Form.btnCols})
                QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        }));
    }

    // The header hints; a warning's line only over the cell's hint icon (its top right corner), never
    // elsewhere in the cell; the constraint's values as comma text.
    void hintsAndWarnings()
    {
        QVERIFY(InWindow([](TRoutingFrm &Form) {
            TRoutingGridFrame *grid = Form.GridFrame;
            // Makes sure of the starting point: the value "de" of 1002 is outside the key's set of
            // valid values, without which the first warning below could not appear.
            QVERIFY(grid->RoutingAt(RowOfRoute(grid, "1002"))->GetUdata(0)->IsValueOutsideSet());
            TGridHintInfo hint;
            QVERIFY(grid->GridHintShow(0, 0, QPoint(), hint));
            QCOMPARE(hint.HintStr, QStringLiteral("Routing search order"));
            hint = {};
            QVERIFY(grid->GridHintShow(grid->QueueableCol(), 0, QPoint(), hint));
            QCOMPARE(hint.HintStr, QStringLiteral("Enables \"place in queue\" to a specific routing row"));
            // For each kind of warning, the cell that carries it and a part of its text: a value
            // cell, a destination cell and an order cell.
            const struct
            {
                int Col;
                const char *Route;
                const char *Line;
            } cases[] = {
                {2, "1002", "The contact data key \"Language\" has a value (de) that does not exist in the set of valid "
                            "values."},
                {grid->FirstDestCol() + 1, "1003", "This agent is the final destination of the routing,"},
                {0, "1004", "This row is not used in the routing search order!"},
            };
            for (const auto &c : cases) {
                const int row = RowOfRoute(grid, QString::fromLatin1(c.Route));
                // The icons are known once the cells are drawn.
                grid->Grid()->scrollTo(grid->Grid()->model()->index(row - 1, c.Col));
                grid->Grid()->viewport()->grab();
                QCOMPARE(grid->GetCellHintIcon(c.Col, row), 2);
                // The view's model has no caption row, so grid row r is model row r - 1.
                const QRect cell = grid->Grid()->visualRect(grid->Grid()->model()->index(row - 1, c.Col));
                hint = {};
                // The return value is ignored here: the cell may show some other hint away from
                // the icon, as long as it is not the warning.
                grid->GridHintShow(c.Col, row, cell.bottomLeft() + QPoint(1, -1), hint);
                QVERIFY2(!hint.HintStr.contains(QString::fromLatin1(c.Line)), c.Route);
                hint = {};
                // Three pixels in from the top right corner lies within the icon.
                QVERIFY(grid->GridHintShow(c.Col, row, cell.topRight() + QPoint(-3, 3), hint));
                QVERIFY2(hint.HintStr.contains(QString::fromLatin1(c.Line)), qPrintable(hint.HintStr));
            }
            hint = {};
            // This hint belongs to the whole cell and not to an icon, so an empty position is
            // enough.
            QVERIFY(grid->GridHintShow(grid->FirstDestCol() + 2, RowOfRoute(grid, "1001"), QPoint(), hint));
            QCOMPARE(hint.HintStr, QStringLiteral("\"seconds = 30\""));
            QCOMPARE(TRoutingGridFrame::WarningColour(QColor(255, 255, 255)), QColor(255, 234, 235));
        }));
    }

    // The rows are checked in the grid's order: after a copy (the copy's row above its source, last in the
    // list) or a sort, the upper of two failing rows is reported and selected.
    void rowsCheckedInTheGridsOrder_data()
    {
        QTest::addColumn<bool>("copy");
        QTest::newRow("after a copy") << true;
        QTest::newRow("after a sort") << false;
    }
    void rowsCheckedInTheGridsOrder()
    {
        QFETCH(bool, copy);
        QVERIFY(InWindow([&](TRoutingFrm &Form) {
            TRoutingGridFrame *grid = Form.GridFrame;
            // The last row before the blank one.
            auto lastDataRow = [grid] { return grid->RowIsBlank(grid->RowCount() - 1) ? grid->RowCount() - 2 : grid->RowCount() - 1; };
            if (copy) {
                grid->GoToCell(1, lastDataRow());
                grid->CopyRow();
            } else {
                grid->Sort(0, false);
            }
            // The upper row loses its last destination, the last row all of them.
            auto dropDests = [grid](int Row, bool All) {
                // Without All the body runs once and removes only the last destination; with All
                // it repeats until the row has none. The count is read again on each pass because
                // every deletion lowers it.
                do {
                    const int n = grid->RoutingAt(Row)->DestCount();
                    if (n == 0)
                        break;
                    // pmiDelDestClick works on the current cell, so the type cell of the last
                    // destination is made current first. With two destinations that is
                    // FirstDestCol() + 3.
                    grid->GoToCell(grid->FirstDestCol() + 3 * (n - 1), Row);
                    grid->pmiDelDestClick();
                } while (All);
            };
            // After a copy, the pair under test is the copy and its source directly below it;
            // after a sort, it is the first and the last data row.
            const int top = copy ? lastDataRow() - 1 : TRQGridFrame::FixedRows();
            const int bottom = lastDataRow();
            if (copy)
                QCOMPARE(grid->RoutingAt(top)->DBName(), grid->RoutingAt(bottom)->DBName());
            dropDests(top, false);
            dropDests(bottom, true);
            const QString upper = grid->GetRowError(top);
            const QString lower = grid->GetRowError(bottom);
            QVERIFY(!upper.isEmpty());
            QVERIFY(!lower.isEmpty());
            // The two texts must differ, otherwise the comparison below could not tell which row
            // was reported.
            QVERIFY2(upper != lower, qPrintable(upper));
            // The object is remembered, not its id, since a copy shares its DBName with the source
            // and the id would fit both rows.
            const TRouting *reported = grid->RoutingAt(top);
            QString msg;
            QVERIFY(!grid->CheckRows(msg));
            QCOMPARE(msg, upper);
            QCOMPARE(grid->RoutingAt(grid->Row()), reported);
        }));
    }

    void columnWidthsPerTabAndCtrlTab()
    {
        QVERIFY(InWindow([](TRoutingFrm &Form) {
            Form.GridFrame->SetColWidth(1, 123);
            QTest::keyClick(&Form, Qt::Key_Tab, Qt::ControlModifier);
            QCOMPARE(Form.tcService->currentIndex(), 1);
            QVERIFY(Form.GridFrame->ColWidth(1) != 123 || Form.GridFrame->ColCount() == 9);
            Form.GridFrame->SetColWidth(1, 77);
            // Qt delivers Shift+Tab as Key_Backtab, so the way back is sent with that key and not
            // with Key_Tab.
            QTest::keyClick(&Form, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
            QCOMPARE(Form.tcService->currentIndex(), 0);
            QCOMPARE(Form.GridFrame->ColWidth(1), 123);
        }));
        // Kept for the run: the next window starts with them.
        QVERIFY(InWindow([](TRoutingFrm &Form) {
            // Column 1 of tab 1 was set to 77 before that tab was left, and the second window
            // knows it without showing the tab.
            QCOMPARE(Form.StoredWidths(1).value(1), 77);
            QCOMPARE(Form.GridFrame->ColWidth(1), 123);
        }));
    }

    void theExportHasTwoHeaderLines()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("routing.xlsx"));
        QString proposed;
        // Answers the export dialog: keeps the proposed name for the check, then sets the target
        // file and the format. The filter is looked up by the type's position in TypeMap, so it
        // does not depend on the order of the formats.
        SetExportDialogHook([&](TExportDialogRequest &Request) {
            proposed = Request.FileName;
            Request.ChosenFile = file;
            Request.ChosenFilter = int(Request.TypeMap.indexOf(ftXLSX));
            return true;
        });
        QVERIFY(InWindow([](TRoutingFrm &Form) { Form.btnExport->click(); }));
        // The hook refers to local variables of this test and must be removed before they go out
        // of scope; it would also answer the dialogs of later tests.
        SetExportDialogHook(nullptr);
        // The window's caption as the name (the kit gives the extension of a format it writes).
        QVERIFY2(proposed.startsWith(QLatin1String("Routing of contacts.")), qPrintable(proposed));
        QProcess py;
        // The workbook is read back by an independent reader, so Python at this path with openpyxl
        // is required. It prints the first four cells of the first four rows, separated by "|",
        // and an empty cell as nothing.
        py.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import openpyxl,sys\nws=openpyxl.load_workbook(sys.argv[1]).active\n"
                                 "for r in ws.iter_rows(max_row=4, values_only=True): print('|'.join('' if v is None "
                                 "else str(v) for v in r[:4]))"),
                  file});
        QVERIFY(py.waitForFinished(60000));
        const QStringList lines = QString::fromUtf8(py.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        // If the script fails, for example because openpyxl is missing, its error output becomes
        // the message of the test.
        QVERIFY2(lines.size() >= 3, qPrintable(QString::fromUtf8(py.readAllStandardError())));
        // The workbook writer puts the header lines side by side in the first row.
        QCOMPARE(lines.at(0).section(u'|', 0, 1), QStringLiteral("Organisation area: North|IVR calls"));
        QCOMPARE(lines.at(1), QStringLiteral("Order|Key|Value|Key"));
        QCOMPARE(lines.at(2), QStringLiteral("0|sourceEscPoint|SouthOverflow|"));
    }

    void destinationsInsertedAndDeletedFromTheMenu()
    {
        QVERIFY(InWindow([](TRoutingFrm &Form) {
            TRoutingGridFrame *grid = Form.GridFrame;
            const int row = RowOfRoute(grid, "1001");
            TRouting *r = grid->RoutingAt(row);
            // The order cell belongs to no destination, so inserting must not be offered there.
            grid->GoToCell(0, row);
            // The state of the menu items is set for the current cell by this call, so it has to
            // be repeated after each move before the items are read.
            grid->PrepareGridMenu();
            QVERIFY(!grid->GridMenuItem(QStringLiteral("pmiInsDest"))->isEnabled());
            // Offset 4 is the value cell of the second destination; any cell of a destination will
            // do for the menu, not only its type.
            grid->GoToCell(grid->FirstDestCol() + 4, row);
            grid->PrepareGridMenu();
            QAction *ins = grid->GridMenuItem(QStringLiteral("pmiInsDest"));
            QVERIFY(ins->isEnabled());
            QVERIFY(grid->GridMenuItem(QStringLiteral("pmiDelDest"))->isEnabled());
            ins->trigger();
            grid->HideEditor();
            // Both triples of this row were in use, so the insertion had to add a third. The new
            // destination took index 1 and pushed the former second one from offset 4 to offset 7.
            QCOMPARE(grid->DestTriples(), 3);
            QCOMPARE(r->DestCount(), 3);
            QCOMPARE(r->GetDest(1)->DestType(), int(rdtNone));
            QCOMPARE(grid->Col(), grid->FirstDestCol() + 3);
            QCOMPARE(grid->Cells(grid->FirstDestCol() + 7, row), QStringLiteral("North pull line"));
            // The untyped destination fails the check; deleting it puts the row back.
            QCOMPARE(TRoutingGridFrame::GetRoutingError(r), QStringLiteral("You have not entered a destination"));
            grid->GoToCell(grid->FirstDestCol() + 3, row);
            grid->pmiDelDestClick();
            QCOMPARE(r->DestCount(), 2);
            QCOMPARE(grid->Cells(grid->FirstDestCol() + 4, row), QStringLiteral("North pull line"));
            QCOMPARE(grid->Cells(grid->FirstDestCol() + 7, row), QString());
        }));
    }

    // The first area's widths kept for the tab, then North chosen: every column as wide as North's texts need
    // (they were kept at the first area's, which cut North's values to "So…" and "En…").
    void anotherAreasRowsAreWholeInTheKeptWidths()
    {
        QVERIFY(InWindow([](TRoutingFrm &Form) {
            TRoutingGridFrame *grid = Form.GridFrame;
            QVERIFY(grid->RowCount() > 3);
            // Collects every column that is too narrow, so one run names them all with their
            // actual and needed widths. The needed width covers row 0 as well, so cut captions
            // count too.
            QStringList cut;
            for (int c = 0; c < grid->ColCount(); ++c)
                if (grid->ColWidth(c) < grid->NeededColWidth(c, 0, grid->RowCount() - 1))
                    cut << QStringLiteral("%1: %2 < %3")
                               .arg(c)
                               .arg(grid->ColWidth(c))
                               .arg(grid->NeededColWidth(c, 0, grid->RowCount() - 1));
            QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
        }));
    }

    void warningCellsCarryTheHintIcon()
    {
        QVERIFY(InWindow([](TRoutingFrm &Form) {
            Form.resize(1180, 460);
            // Drawing the form once fills in the icons, which are not known before the cells are
            // painted. The size set above gives the cells asked about room to be drawn.
            Form.grab();
            TRoutingGridFrame *grid = Form.GridFrame;
            QCOMPARE(grid->GetCellHintIcon(2, RowOfRoute(grid, "1002")), 2);
            QCOMPARE(grid->GetCellHintIcon(0, RowOfRoute(grid, "1004")), 2);
            QCOMPARE(grid->GetCellHintIcon(grid->FirstDestCol() + 1, RowOfRoute(grid, "1003")), 2);
            // The warning of 1003 belongs to the destination's value only; the constraint cell
            // beside it has no icon, which is reported as -1.
            QCOMPARE(grid->GetCellHintIcon(grid->FirstDestCol() + 2, RowOfRoute(grid, "1003")), -1);
            QCOMPARE(grid->GetCellHintIcon(0, RowOfRoute(grid, "1001")), -1);
            // Clearing a cell that never had an icon changes nothing.
            grid->SetCellHintIcon(12, RowOfRoute(grid, "1001"), -1);
            QCOMPARE(grid->GetCellHintIcon(12, RowOfRoute(grid, "1001")), -1);
        }));
    }

    // The focused warning cell, the focus given by a click as by a key: a focus rectangle along its edges,
    // and its text in a colour that reads on the blend (the selection's white on a pale blend did not).
    void theFocusedWarningCellShowsItsFocusAndText_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("clicked") << false;
        QTest::newRow("reached by a key") << true;
    }
    void theFocusedWarningCellShowsItsFocusAndText()
    {
        QFETCH(bool, byKey);
        QVERIFY(InWindow([&](TRoutingFrm &Form) {
            Form.resize(1180, 460);
            TRoutingGridFrame *grid = Form.GridFrame;
            const int row = RowOfRoute(grid, "1002");
            QVERIFY(grid->RoutingAt(row)->GetUdata(0)->IsValueOutsideSet());
            QTableView *view = grid->Grid();
            const QRect cell = view->visualRect(view->model()->index(row - 1, 2));
            // By key, the click goes to the neighbouring key cell and Right then moves into the
            // value cell. Both ways must end in the same cell with the same look.
            if (byKey) {
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                                  view->visualRect(view->model()->index(row - 1, 1)).center());
                QTest::keyClick(view, Qt::Key_Right);
            } else {
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
            }
            // Lets pending focus and paint events run before the state is checked and the picture
            // is taken.
            QApplication::processEvents();
            QVERIFY(view->hasFocus());
            QCOMPARE(grid->Col(), 2);
            QCOMPARE(grid->Row(), row);
            // The picture is of the viewport, whose coordinates visualRect also uses, so cell
            // positions can be used directly as pixel positions.
            const QImage shot = view->viewport()->grab().toImage();
            TColor bg = 0, fg = 0;
            // Gives the grid's own colours for the current cell. The warning blend is then
            // computed from the background, as it is the colour the cell is really filled with.
            grid->CalcCellColors(2, row, bg, fg);
            const QColor fill = TRoutingGridFrame::WarningColour(ColorToQColor(bg));
            // Each edge carries the rectangle's dots.
            const auto marked = [&](QPoint From, QPoint Step, int Count) {
                // A dot is a pixel that differs both from the fill and from the next pixel along
                // the edge. A plain grid line also differs from the fill but is the same along its
                // length, so it does not count.
                for (int i = 0; i < Count; ++i, From += Step)
                    if (QColor(shot.pixel(From)) != fill && QColor(shot.pixel(From)) != QColor(shot.pixel(From + Step)))
                        return true;
                return false;
            };
            // The horizontal scan starts 2 pixels in and stops well short of the right end, where
            // the hint icon is drawn and could be taken for dots.
            const int w = cell.width() - 24, h = cell.height() - 4;
            QVERIFY2(marked(cell.topLeft() + QPoint(2, 0), {1, 0}, w), "top edge");
            QVERIFY2(marked(cell.bottomLeft() + QPoint(2, 0), {1, 0}, w), "bottom edge");
            QVERIFY2(marked(cell.topLeft() + QPoint(0, 2), {0, 1}, h), "left edge");
            // The text's strongest pixel reads better on the blend than the selection's text colour would.
            const TLinearColour back = ColorToLinear(QColorToColor(fill));
            double best = 0;
            // Covers just the width of the text and stays inside the top and bottom edges, so the
            // dots of the focus rectangle do not count as text.
            for (int x = cell.left() + 3; x < cell.left() + 3 + view->fontMetrics().horizontalAdvance(grid->Cells(2, row)); ++x)
                for (int y = cell.top() + 2; y < cell.bottom() - 1; ++y)
                    best = std::max(best, ContrastScore(ColorToLinear(QColorToColor(QColor(shot.pixel(x, y)))), back));
            QVERIFY2(best > ContrastScore(ColorToLinear(fg), back),
                     qPrintable(QStringLiteral("text %1 on %2").arg(best).arg(fill.name())));
        }));
    }

    void screenshots()
    {
        // Writes pictures only on request; an ordinary run skips this slot.
        if (qEnvironmentVariableIsEmpty("QUOR_SCREENSHOT_DIR"))
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        // The program's start-up does the same: system colours from the palette, then the grid tables.
        InstallPaletteColorResolver();
        BuildGridColourTables();
        QVERIFY(InWindow([&dir](TRoutingFrm &Form) {
            // At the size it opens at, as the administrator first sees it.
            QVERIFY(QTest::qWaitForWindowExposed(&Form));
            // The warning cell current and focused: its focus rectangle and text on the blend.
            Form.GridFrame->GoToCell(2, RowOfRoute(Form.GridFrame, "1002"));
            Form.GridFrame->Grid()->setFocus();
            QCoreApplication::processEvents();
            QVERIFY(Form.grab().save(QDir(dir).filePath(QStringLiteral("routing.png"))));
            // Shows the dialog itself, takes the picture and returns false as if it had been
            // cancelled, so the columns remain as they are.
            Form.RunColsDialog = [&dir](TRoutingColsFrm &Dlg) {
                Dlg.show();
                // A plain return, as QVERIFY makes on failure, does not compile in a lambda that
                // returns bool, so a dialog that was not shown is only reported as a warning.
                if (!QTest::qWaitForWindowExposed(&Dlg))
                    qWarning("the columns dialog was not shown before its screenshot");
                QCoreApplication::processEvents();
                Dlg.grab().save(QDir(dir).filePath(QStringLiteral("routing-columns.png")));
                return false;
            };
            Form.btnColsClick();
        }));
    }
};

// The Q_OBJECT class is defined in this source file and not in a header, so the code moc generates
// for it has to be included after the class.
QTEST_MAIN(TRoutingContactsAdminTest)
#include "routingcontacts_admin_qtest.moc"
