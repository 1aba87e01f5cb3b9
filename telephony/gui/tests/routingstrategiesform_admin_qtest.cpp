// "Routing strategies" inside Admin, logged in with elevated access, against the test servers' routing
// fixture (side exits, automatic services, route requests, six strategies of every type): guided entry of a
// new strategy, a type switched, the name rule, the OK button and the closing questions, the values each
// type stores, a strategy gone on the server, a refused save and the hints over the target cells.
#include "telephony/gui/routingstrategiesform.h"

#include "base/gui/messagedialogs.h"
#include "flows/routingstrategy.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/spinedit.h"
#include "telephony/gui/tests/servicenodetest_helper.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

namespace {

using RsForm = TRoutingStrategiesForm;

} // namespace

// Each slot opens the window through Run and works on it inside the lambda, copying what must be
// compared later into locals declared outside. A failed QVERIFY or QCOMPARE in the lambda returns
// from the lambda alone, so the checks after Run still execute. The numbers 1 to 6 passed to
// GridRowOfKey are the strategy ids of the fixture.
class TRoutingStrategiesFormTest : public TServiceNodeWindowTest<RsForm>
{
    Q_OBJECT

public:
    TRoutingStrategiesFormTest() : TServiceNodeWindowTest(QStringLiteral("actSnStrategies")) {}

private slots:
    // Each strategy is flattened to one string in column order, so an empty field shows that the
    // type leaves that cell blank. Strategy 3 reads "Automatic service|Survey
    // service|||3||Survey|10|120|||": 12 fields, with 3 as its iteration limit, Survey as its
    // service, 10 and 120 as its queue limits, and nothing in the side exit, route request,
    // sub-type and parameter fields. Adding or moving a column changes all six strings.
    void showsEveryTypeWithOnlyItsOwnCells()
    {
        QStringList rows;
        QVERIFY(Run([&](RsForm &Form) {
            QCOMPARE(Form.windowTitle(), QStringLiteral("Routing strategies"));
            TRQGridFrame *g = Form.rqgStrategies;
            for (int id = 1; id <= 6; ++id) {
                QStringList cells;
                // Rows are found by key, so the expected order follows the ids and not the order
                // in which the grid happens to list them.
                for (int c = 0; c < RsForm::rcCount; ++c)
                    cells << g->Cells(c, GridRowOfKey(g, QString::number(id)));
                rows << cells.join(QLatin1Char('|'));
            }
            // Nothing changed: OK stays disabled; the check cell shows no box for an automatic service.
            QVERIFY(!Form.btnOK->isEnabled());
            QVERIFY(g->IsCheckCell(RsForm::rcRelease, GridRowOfKey(g, QString::number(1))));
            QVERIFY(!g->IsCheckCell(RsForm::rcRelease, GridRowOfKey(g, QString::number(3))));
        }));
        QCOMPARE(rows, (QStringList{
                           "Side exit (ext. pickup point)|To overflow|Partner centres||2|Overflow||||||",
                           "Call parameter (ext. pickup point)|By target queue||x|1|||||||Target queue",
                           "Automatic service|Survey service|||3||Survey|10|120|||",
                           "Quor|Sales request|Sales agents|||||||Sales agents|Normal|",
                           "Quor|Sales by language||||||||Sales agents|Queue|Language",
                           "Quor|Support by segment||||||||Support agents|External|Customer segment",
                       }));
    }

    // A new automatic-service strategy asks for its name, description and service in turn; its limits
    // come with their defaults.
    void aNewStrategyIsGuidedAlongItsRow()
    {
        QStringList shown;
        QVERIFY(Run([&](RsForm &Form) {
            TRQGridFrame *g = Form.rqgStrategies;
            // The last grid row is the empty one in which a new strategy is typed. Once it is used
            // another blank row follows it, so this index keeps pointing at the new strategy while
            // RowCount() - 1 moves on.
            const int blank = g->RowCount() - 1;
            TypeIntoCell(g, RsForm::rcType, blank, QStringLiteral("Automatic service"));
            // The editor opens by itself on the next required or useful cell. The cast is needed
            // because QCOMPARE wants both sides to have the same type and CurrentEditor() yields a
            // plain QWidget pointer.
            QCOMPARE(g->CurrentEditor(), static_cast<QWidget *>(Form.edtName));
            TypeIntoCell(g, RsForm::rcName, blank, QStringLiteral("Hours"));
            QCOMPARE(g->CurrentEditor(), static_cast<QWidget *>(Form.edtDescr));
            TypeIntoCell(g, RsForm::rcDescr, blank, QStringLiteral("Opening hours"));
            QCOMPARE(g->CurrentEditor(), static_cast<QWidget *>(Form.cbServices));
            // Type, name and description are not enough: without a service the row is incomplete
            // and OK stays disabled. The service typed next ends the guidance, leaves no editor
            // open and enables OK.
            QVERIFY(!Form.btnOK->isEnabled());
            TypeIntoCell(g, RsForm::rcService, blank, QStringLiteral("Balance"));
            QVERIFY(!g->CurrentEditor());
            QVERIFY(Form.btnOK->isEnabled());
            for (int c : {int(RsForm::rcMaxIter), int(RsForm::rcMaxInQ), int(RsForm::rcMaxWait)})
                shown << g->Cells(c, blank);
            QVERIFY(!g->RQObjects(g->RowCount() - 1)); // a fresh blank row
            Form.btnOK->click();
            QVERIFY(!Form.isVisible());
        }));
        QCOMPARE(shown, (QStringList{"1", "0", "300"}));
        // Read back as type 8, target 2 (Balance), 1 iteration, queue length 0 and 300 seconds.
        // The last three were not typed, which proves that the defaults shown in the cells are
        // also what gets stored.
        QCOMPARE(FBed.Value(QStringLiteral(
                     "SELECT description || '|' || strategy_type_id || '|' || target_id || '|' || "
                     "max_iterations || '|' || max_in_queue || '|' || max_wait_time FROM "
                     "routing_strategy WHERE strategy_name = 'Hours'")),
                 QStringLiteral("Opening hours|8|2|1|0|300"));
    }

    // Changing the type must drop the values that belonged to the old one. Strategy 4 starts as
    // Quor with Sales agents and Normal; after the switch both cells are empty and the call
    // parameter is missing, so the row can't be saved until one is chosen.
    void aQuorStrategySwitchedToCallParameterNeedsAPhoneNumber()
    {
        QStringList offered;
        QVERIFY(Run([&](RsForm &Form) {
            TRQGridFrame *g = Form.rqgStrategies;
            const int row = GridRowOfKey(g, QString::number(4));
            TypeIntoCell(g, RsForm::rcType, row, QStringLiteral("Call parameter (ext. pickup point)"));
            QCOMPARE(g->Cells(RsForm::rcQuorRouting, row), QString());
            QCOMPARE(g->Cells(RsForm::rcSubType, row), QString());
            QCOMPARE(Form.ValidateCell(RsForm::rcCallParam, row), int(vsMissing));
            QVERIFY(!Form.btnOK->isEnabled());
            // The missing parameter is asked for next, among the phone-number parameters only.
            QCOMPARE(g->CurrentEditor(), static_cast<QWidget *>(Form.cbCallParam));
            // The list is read while the editor is open on this row. Other parameters of the
            // fixture, such as Language and Target queue, must not appear in it.
            offered = ComboItems(Form.cbCallParam);
            TypeIntoCell(g, RsForm::rcCallParam, row, QStringLiteral("Caller number"));
            QVERIFY(Form.btnOK->isEnabled());
            Form.btnOK->click();
        }));
        QCOMPARE(offered, QStringList{"Caller number"});
        // Type 5 has no target object, so target_id is reset to 0 and the choice goes to
        // call_parameter_id: "5|2|0|4" is type 5, target type 2, no target, parameter 4 (Caller
        // number).
        QCOMPARE(FBed.Value(QStringLiteral(
                     "SELECT strategy_type_id || '|' || target_type || '|' || target_id || '|' || "
                     "call_parameter_id FROM routing_strategy WHERE strategy_id = 4")),
                 QStringLiteral("5|2|0|4"));
    }

    // Uniqueness is case-sensitive. Strategy 1 is "To overflow": renaming strategy 2 to "to
    // overflow" passes without a question, while the exact "To overflow" for strategy 3 is turned
    // down and, after Cancel, its old name comes back.
    void namesDifferingInCaseAreBothAccepted()
    {
        QStringList asked;
        QString kept;
        QVERIFY(Run([&](RsForm &Form) {
            TRQGridFrame *g = Form.rqgStrategies;
            TypeIntoCell(g, RsForm::rcName, GridRowOfKey(g, QString::number(2)), QStringLiteral("to overflow"));
            g->HideEditor();
            // The answer has to be queued before the typing, because the message appears while
            // TypeIntoCell is still running.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            TypeIntoCell(g, RsForm::rcName, GridRowOfKey(g, QString::number(3)), QStringLiteral("To overflow"));
            kept = g->Cells(RsForm::rcName, GridRowOfKey(g, QString::number(3)));
            // The texts of the whole run so far are collected here, so a list with one entry also
            // proves that the rename of strategy 2 raised no message.
            asked = MessageBoxHook::ShownTexts();
            g->HideEditor();
            Form.btnOK->click();
        }));
        QCOMPARE(asked, QStringList{"The name already exists."});
        QCOMPARE(kept, QStringLiteral("Survey service"));
        QCOMPARE(FBed.Column(QStringLiteral(
                     "SELECT strategy_name FROM routing_strategy WHERE strategy_id IN (1, 2, 3) "
                     "ORDER BY strategy_id")),
                 (QStringList{"To overflow", "to overflow", "Survey service"}));
    }

    // Cancel: only invalid changes close at once; beside a valid change the question comes, Yes shows the
    // invalid cell and keeps the window, No closes without sending anything.
    void cancelAsksOnlyWhenSomethingCanBeSaved()
    {
        QStringList asked;
        QVERIFY(Run([&](RsForm &Form) {
            TRQGridFrame *g = Form.rqgStrategies;
            // A type alone makes the new row a change, but its name and side exit are missing.
            // With nothing else changed there is nothing that could be saved, so reject() closes
            // without asking.
            TypeIntoCell(g, RsForm::rcType, g->RowCount() - 1, QStringLiteral("Side exit (ext. pickup point)"));
            g->HideEditor();
            Form.reject();
            QVERIFY(!Form.isVisible());
            asked = MessageBoxHook::ShownTexts();
        }));
        QCOMPARE(asked, QStringList());

        bool keptOpen = false;
        QString opened;
        int openedRow = -1, newRow = -1;
        QVERIFY(Run([&](RsForm &Form) {
            TRQGridFrame *g = Form.rqgStrategies;
            TypeIntoCell(g, RsForm::rcDescr, GridRowOfKey(g, QString::number(1)), QStringLiteral("Partner centres abroad"));
            // The index is taken before the type is typed, since that entry appends another blank
            // row and the last row would then be a different one.
            newRow = g->RowCount() - 1;
            TypeIntoCell(g, RsForm::rcType, newRow, QStringLiteral("Side exit (ext. pickup point)"));
            TypeIntoCell(g, RsForm::rcName, newRow, QStringLiteral("Unfinished"));
            g->HideEditor();
            // One unfinished row blocks OK for the whole window, although the new description of
            // strategy 1 is valid by itself.
            QVERIFY(!Form.btnOK->isEnabled());
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            Form.reject();
            keptOpen = Form.isVisible();
            // The side exit is the first cell still missing, as the name has been filled in and a
            // description is optional. The object name is copied into a string because the editor
            // can't be relied on once the window is gone.
            opened = g->CurrentEditor() ? g->CurrentEditor()->objectName() : QString();
            openedRow = g->Row();
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            Form.reject();
            QVERIFY(!Form.isVisible());
            asked = MessageBoxHook::ShownTexts();
        }));
        QVERIFY(keptOpen);
        QCOMPARE(opened, QStringLiteral("cbSideExit"));
        QCOMPARE(openedRow, newRow);
        QCOMPARE(asked, (QStringList{"Do you want to save changes?", "Do you want to save changes?"}));
        // After No, neither the unfinished strategy nor the valid description of strategy 1 may
        // reach the server.
        QCOMPARE(Calls("RQInsRoutingStrategies_2") + Calls("RQUpdRoutingStrategies_2"), 0);
    }

    // What each type stores: the target id only for a target object, the call parameter only where the
    // type uses one, no iteration limit for a route request.
    void eachTypeStoresItsOwnValues()
    {
        struct TCase
        {
            const char *Name, *Type, *TargetCol, *Target, *SubType, *Param, *Stored;
        };
        // Stored lists type, target type, target id, call parameter id, iteration limit and
        // sub-type, as the query below joins them. S9q, "9|1|2|1|0|12", is a route request to
        // Support agents (2) with Language (1), no iteration limit and sub-type Queue (12). S5 has
        // no target object, so it stores target type 2 and id 0. An empty string in a case means
        // that the cell is not typed.
        const TCase cases[] = {
            {"S3", "Side exit (ext. pickup point)", "Side exit", "Overflow", "", "", "3|1|1|0|1|0"},
            {"S5", "Call parameter (ext. pickup point)", "", "", "", "Caller number", "5|2|0|4|1|0"},
            {"S8", "Automatic service", "Automatic service", "Survey", "", "", "8|1|1|0|1|0"},
            {"S9n", "Quor", "Quor-routing", "Sales agents", "Normal", "", "9|1|1|0|0|11"},
            {"S9q", "Quor", "Quor-routing", "Support agents", "Queue", "Language", "9|1|2|1|0|12"},
            {"S9a", "Quor", "Quor-routing", "Support agents", "Agent", "", "9|1|2|0|0|13"},
            {"S9e", "Quor", "Quor-routing", "Sales agents", "External", "Caller number", "9|1|1|4|0|14"},
        };
        QVERIFY(Run([&](RsForm &Form) {
            TRQGridFrame *g = Form.rqgStrategies;
            // Target columns are found by the caption in header row 0, which lets the table above
            // name them in plain text. A caption that doesn't exist gives -1.
            const auto col = [g](const char *Caption) {
                for (int c = 0; c < g->ColCount(); ++c)
                    if (g->Cells(c, 0) == QLatin1String(Caption))
                        return c;
                return -1;
            };
            for (const TCase &c : cases) {
                // Read anew in each pass: the strategy entered before took the previous blank row
                // and a new one was added after it.
                const int row = g->RowCount() - 1;
                // The type comes first because the cells a row uses depend on it, and a change of
                // type empties those of the old one.
                TypeIntoCell(g, RsForm::rcType, row, QLatin1String(c.Type));
                TypeIntoCell(g, RsForm::rcName, row, QLatin1String(c.Name));
                if (*c.Target)
                    TypeIntoCell(g, col(c.TargetCol), row, QLatin1String(c.Target));
                if (*c.SubType)
                    TypeIntoCell(g, RsForm::rcSubType, row, QLatin1String(c.SubType));
                if (*c.Param)
                    TypeIntoCell(g, RsForm::rcCallParam, row, QLatin1String(c.Param));
                g->HideEditor();
                // OK must be enabled after every single strategy, not just at the end, and the
                // case name in the message tells which one was incomplete.
                QVERIFY2(Form.btnOK->isEnabled(), c.Name);
            }
            Form.btnOK->click();
            QVERIFY(!Form.isVisible());
        }));
        // The new rows are looked up by name, as their ids are not known here. The CASE turns
        // sub_type into 0 for types other than 9, so its stored value is compared for route
        // requests alone.
        for (const TCase &c : cases)
            QCOMPARE(FBed.Value(QStringLiteral(
                                    "SELECT strategy_type_id || '|' || target_type || '|' || target_id || "
                                    "'|' || call_parameter_id || '|' || max_iterations || '|' || "
                                    "CASE WHEN strategy_type_id = 9 THEN sub_type ELSE 0 END FROM "
                                    "routing_strategy WHERE strategy_name = '%1'")
                                    .arg(QLatin1String(c.Name))),
                     QLatin1String(c.Stored));
    }

    void aStrategyGoneOnTheServerCountsAsDeleted()
    {
        QStringList asked;
        QVERIFY(Run([&](RsForm &Form) {
            TRQGridFrame *g = Form.rqgStrategies;
            g->GoToCell(RsForm::rcName, GridRowOfKey(g, QString::number(6)));
            g->StdDelete();
            // A stored strategy stays in the grid, marked as deleted, until the save; that is why
            // its row can still be found by key.
            QVERIFY(g->RQObjects(GridRowOfKey(g, QString::number(6)))->IsDeleted());
            SettleEvents();
            QVERIFY(Form.btnOK->isEnabled());
            // The row is removed behind the window's back, after the window read it and before it
            // saves, so the delete sent by OK finds nothing to remove.
            FBed.Servers->Host().Exec("DELETE FROM routing_strategy WHERE strategy_id = 6");
            Form.btnOK->click();
            QVERIFY(!Form.isVisible());
            asked = MessageBoxHook::ShownTexts();
        }));
        // Saved without a question: the delete the server no longer needed counts as done.
        QCOMPARE(asked, QStringList());
        // The window didn't know that the row was gone, so the call was still made once.
        QCOMPARE(Calls("RQDelRoutingStrategies_2"), 1);
    }

    void aRefusedSaveIsShownInTheDiscardQuestion()
    {
        TSpFault fault;
        fault.ResultCode = 50001;
        fault.FaultMessage = QStringLiteral("The routing server is busy");
        // The fault is set before the window opens, so that the update sent by OK meets it.
        FBed.Servers->Host().InjectFault(QStringLiteral("RQUpdRoutingStrategies_2"), fault);
        QStringList asked;
        bool open = false, changed = false;
        // The refused description is still unsaved when the body ends, so the second function
        // queues a No for the question that closing the window then raises.
        QVERIFY(Run(
            [&](RsForm &Form) {
                TRQGridFrame *g = Form.rqgStrategies;
                TypeIntoCell(g, RsForm::rcDescr, GridRowOfKey(g, QString::number(3)), QStringLiteral("busy"));
                // Retry answers the question raised by the refused save: the window stays open and
                // the row keeps its change for another attempt.
                MessageBoxHook::SetNextAnswers({QMessageBox::Retry});
                Form.btnOK->click();
                open = Form.isVisible();
                changed = g->RQObjects(GridRowOfKey(g, QString::number(3)))->IsChanged();
                asked = MessageBoxHook::ShownTexts();
                FBed.Servers->Host().ClearFaults();
            },
            [] { MessageBoxHook::SetNextAnswers({QMessageBox::No}); }));
        QVERIFY(open);
        QVERIFY(changed);
        // A single message carries both parts: the text that saving failed and the server's own
        // reason.
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().startsWith(QStringLiteral("Failed to ")), qPrintable(asked.first()));
        QVERIFY2(asked.first().contains(QStringLiteral("The routing server is busy")),
                 qPrintable(asked.first()));
        QCOMPARE(FBed.Value(QStringLiteral("SELECT description FROM routing_strategy WHERE strategy_id = 3")),
                 QString());
    }

    void theTargetCellsDescribeTheirTargets()
    {
        QStringList hints, header;
        QVERIFY(Run([&](RsForm &Form) {
            TRQGridFrame *g = Form.rqgStrategies;
            // Each hint is taken from the column that the strategy's type uses for its target or
            // parameter. For strategy 5 just the first three lines are kept, because the contact
            // data key that follows is checked further down by its label, without fixing its
            // value.
            hints << Form.CellHint(RsForm::rcSideExit, GridRowOfKey(g, QString::number(1)))
                  << Form.CellHint(RsForm::rcService, GridRowOfKey(g, QString::number(3)))
                  << Form.CellHint(RsForm::rcQuorRouting, GridRowOfKey(g, QString::number(4)))
                  << Form.CellHint(RsForm::rcCallParam, GridRowOfKey(g, QString::number(2)))
                  << Form.CellHint(RsForm::rcCallParam, GridRowOfKey(g, QString::number(5))).section(QLatin1Char('\n'), 0, 2);
            // No target of another kind is described.
            hints << Form.CellHint(RsForm::rcSideExit, GridRowOfKey(g, QString::number(3)));
            // Row 0 is the header, where the hint explains the column itself instead of a target.
            for (int c : {int(RsForm::rcMaxIter), int(RsForm::rcMaxInQ), int(RsForm::rcMaxWait),
                          int(RsForm::rcQuorRouting)})
                header << Form.CellHint(c, 0);
            QVERIFY(Form.CellHint(RsForm::rcCallParam, GridRowOfKey(g, QString::number(5)))
                        .contains(QStringLiteral("\nContact data key: ")));
        }));
        QCOMPARE(hints,
                 (QStringList{
                     "Name: Overflow\nDescription: Partner centres",
                     "Name: Survey\nDescription: After-call survey\nEstimated call time: 60\nMax queue time: "
                     "120\nIVR service name: survey_svc\nAS-pool: Speech ports\nInput parameters: Caller "
                     "number,Language\nOutput parameters: Priority",
                     "Name: Sales agents\nDescription: Ask the router for sales\nInterval: 30\n\"No answer\" "
                     "prio: 5\nInput parameters: Language,Customer segment",
                     "Name: Target queue\nDescription: Queue to route to\nData type: Integer",
                     "Name: Language\nDescription: The caller's language\nData type: String",
                     "",
                 }));
        QCOMPARE(header,
                 (QStringList{"Maximum allowed iterations", "Maximum allowed queue length",
                              "Maximum allowed waiting time (in seconds)", "Quor route request object"}));
    }

    // An unsaved strategy is dropped from the list at once when deleted, unlike a stored one,
    // which stays marked until the save. The count goes up by one as soon as the type is typed and
    // back down after the delete, the row becomes the blank one again, and with no change left OK
    // is disabled and closing succeeds.
    void aNewStrategyDeletedSendsNothing()
    {
        QVERIFY(Run([&](RsForm &Form) {
            TRQGridFrame *g = Form.rqgStrategies;
            const int count = Form.Strategies()->Count();
            const int row = g->RowCount() - 1;
            TypeIntoCell(g, RsForm::rcType, row, QStringLiteral("Quor"));
            g->HideEditor();
            QCOMPARE(Form.Strategies()->Count(), count + 1);
            g->GoToCell(RsForm::rcType, row);
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            g->StdDelete();
            QCOMPARE(Form.Strategies()->Count(), count);
            QVERIFY(!g->RQObjects(row));
            SettleEvents();
            QVERIFY(!Form.btnOK->isEnabled());
            Form.reject();
            QVERIFY(!Form.isVisible());
        }));
        QCOMPARE(Calls("RQInsRoutingStrategies_2"), 0);
    }

    // The demo's strategies read as the window reads them: every type, every cell valid.
    void theDemoStrategiesAreValid()
    {
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        // The strategies are picked by name and sorted by id, and the expected kinds below follow
        // that same order. The size check stops the test early if one of the six names is absent
        // from the demo data.
        const QStringList ids =
            FBed.Column(QStringLiteral("SELECT strategy_id FROM routing_strategy WHERE strategy_name IN "
                                       "('Weekend overflow', 'Call back the "
                                       "caller', 'Hours announcement', 'Complaints routing', 'Complaints by "
                                       "contract', 'Callback external') "
                                       "ORDER BY strategy_id"));
        QCOMPARE(ids.size(), 6);
        QStringList kinds, failing;
        QVERIFY(Run([&](RsForm &Form) {
            TRQGridFrame *g = Form.rqgStrategies;
            for (const QString &id : ids) {
                const int row = GridRowOfKey(g, QString::number(id.toInt()));
                // Row 0 is the header, so a usable strategy row must lie above 0.
                QVERIFY(row > 0);
                kinds << (g->Cells(RsForm::rcType, row) + QLatin1Char('/') +
                          g->Cells(RsForm::rcSubType, row));
                // All columns are checked, also those the type doesn't use, which must count as
                // normal when empty. Failures are gathered as "id:column", so one run reports
                // every bad cell and not just the first.
                for (int c = 0; c < RsForm::rcCount; ++c)
                    if (Form.ValidateCell(c, row) != vsNormal)
                        failing << QStringLiteral("%1:%2").arg(id).arg(c);
            }
        }));
        QCOMPARE(failing, QStringList());
        QCOMPARE(kinds, (QStringList{"Side exit (ext. pickup point)/", "Call parameter (ext. pickup point)/",
                                     "Automatic service/", "Quor/Normal", "Quor/Queue", "Quor/External"}));
    }

    void screenshot()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        // Without a target directory the picture has nowhere to go, so the slot is skipped rather
        // than failed.
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR not set");
        FBed.Servers->LoadDemoData();
        QVERIFY(Run([&](RsForm &Form) {
            SettleEvents();
            // The cell is mapped to screen coordinates below, which needs a window that is really
            // on screen.
            QVERIFY(QTest::qWaitForWindowExposed(&Form));
            TRQGridFrame *g = Form.rqgStrategies;
            const int row = GridRowOfKey(g, QString::number(3));
            QAbstractItemView *view = g->Grid();
            // Grid rows count the header, model rows don't: with one fixed row, grid row 3 is
            // model row 2.
            const QRect cell =
                view->visualRect(view->model()->index(row - TRQGridFrame::FixedRows(), RsForm::rcService));
            QToolTip::showText(view->viewport()->mapToGlobal(cell.center()),
                               Form.CellHint(RsForm::rcService, row), view->viewport());
            // The hint is a window of its own: it is drawn into the picture where it shows.
            QWidget *tip = nullptr;
            // QTipLabel is a private class of Qt, so the tooltip can be recognised only by its
            // class name among the top-level widgets. The wait polls for up to 5 seconds, as the
            // tooltip may not be visible right after showText.
            QVERIFY(QTest::qWaitFor(
                [&tip] {
                    for (QWidget *w : QApplication::topLevelWidgets())
                        if (w->inherits("QTipLabel") && w->isVisible())
                            tip = w;
                    return tip != nullptr;
                },
                5000));
            QPixmap shot = Form.grab();
            {
                // The inner block ends the painter before the pixmap is saved; the tooltip is
                // placed by turning its screen position into form coordinates.
                QPainter painter(&shot);
                painter.drawPixmap(Form.mapFromGlobal(tip->mapToGlobal(QPoint(0, 0))), tip->grab());
            }
            QVERIFY(shot.save(QDir(dir).filePath(QStringLiteral("sn-strategies.png"))));
        }));
    }
};

// The Q_OBJECT class is defined in this source, so the moc output must be included after it;
// without that include its meta-object code would be missing at link time.
QTEST_MAIN(TRoutingStrategiesFormTest)
#include "routingstrategiesform_admin_qtest.moc"
