// The subroutines window, opened with the flow editor's Routines button in Admin (elevated access) against
// the test servers: subroutines in use, start objects shared, Duplicate's names, the min and max rules, the
// entrance areas, the label check, and saving with and without a refusal.
#include "objecteditor_helper.h"

#include "base/gui/messagedialogs.h"
#include "flows/callparam.h"
#include "flows/dialogflow.h"
#include "flows/startobject.h"
#include "flows/subroutine.h"
#include "flows/gui/subroutinesform.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/hintwindow.h"
#include "shell/kit/sellistframe.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QSize>
#include <QSplitter>
#include <QStringList>
#include <QTest>

namespace {
// Used for the failure text of the layout test: {120, 80} becomes "120/80", an empty list an empty
// string.
QString Sizes(const QList<int> &List)
{
    QStringList texts;
    for (int v : List)
        texts << QString::number(v);
    return texts.join(QLatin1Char('/'));
}
} // namespace

// Each test calls Start() itself, gets the flow editor from Bed.InWindow() and opens the
// subroutines window inside it with InRoutines(). Checks on a window belong in its lambda, while
// it is open; what reached the database is read with Bed.Value() or Bed.Column(). A failed QVERIFY
// or QCOMPARE returns from the lambda it stands in, not from the whole test.
class TSubroutinesFormAdminTest : public QObject
{
    Q_OBJECT
    TDialogueBed Bed;

    // Rights, catalogue, areas and arguments are all set before Bed.Start(). A catalogue that does
    // not load gives false, which ends the test at its QVERIFY(Start()).
    bool Start()
    {
        GrantDialogueFlows(Bed, QStringLiteral("own"));
        QString error;
        if (!Bed.Servers->Host().LoadCatalogue(QStringLiteral(":/catalogue/demo_ivr_exits.json"), &error))
            return false;
        // The areas the fixture's subroutines are offered in.
        Bed.Servers->Host().Exec(QStringLiteral("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, "
                                                "subarea_name, subarea_gui_description) VALUES ('admin', 'nor', 'North', '', ''), "
                                                "('admin', 'sou', 'South', '', '')"));
        Bed.ExtraArguments = {QStringLiteral("-t"), QStringLiteral("T-4711")};
        return Bed.Start();
    }
    // A hidden or disabled Routines button gives false before any click, so the test fails at the
    // caller's QVERIFY instead of expecting a window that cannot open.
    static bool InRoutines(TDialogueFrm &Form, const std::function<void(TSubroutinesForm &)> &Inside)
    {
        if (!Form.btnRoutines->isVisible() || !Form.btnRoutines->isEnabled())
            return false;
        return RunInModal<TSubroutinesForm>([&] { Form.btnRoutines->click(); }, Inside);
    }
    // The row is found by the text in the name column, so it has to be looked up under the current
    // name after a rename. The tests take a row above 0 as found.
    static int RoutineRow(TSubroutinesForm &Dlg, const QString &Name)
    {
        return GridRowOf(*Dlg.rqgRoutines, TSubroutinesForm::rcName, Name);
    }
    // More than a lookup: it moves the grid's cursor, and the parameter grid then shows this
    // subroutine. ProposeDelete(), ProposeDuplicate() and DuplicateRoutine() are given no
    // subroutine and work from the current one, so Select() has to come before them.
    static TFlowRoutine *Select(TSubroutinesForm &Dlg, const QString &Name)
    {
        Dlg.rqgRoutines->GoToCell(TSubroutinesForm::rcName, RoutineRow(Dlg, Name));
        return Dlg.CurrentRoutine();
    }

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init() { QVERIFY(Bed.Begin()); }
    // Qt Test runs this after a failed test too, so queued answers, recorded message texts and
    // injected faults do not leak into the next test.
    void cleanup()
    {
        MessageBoxHook::Reset();
        Bed.Servers->Host().ClearFaults();
        Bed.EndChecked();
    }

    // Opened again in the same run, the window is as it was left: its size, the detail pane's split and the
    // columns of both grids (nothing fitted or split anew at each opening).
    void reopeningsKeepTheLayout()
    {
        QVERIFY(Start());
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            // The defaulted comparison goes field by field, so a single column width that differs
            // makes two layouts unequal.
            struct TLayout
            {
                QSize Size;
                QList<int> Split, Routines, Params;
                bool operator==(const TLayout &) const = default;
            };
            const auto widths = [](TRQGridFrame *Grid) {
                QList<int> list;
                for (int c = 0; c < Grid->ColCount(); ++c)
                    list << Grid->ColWidth(c);
                return list;
            };
            const auto text = [](const TLayout &L) {
                return QStringLiteral("%1x%2 split %3 routines %4 params %5")
                    .arg(L.Size.width())
                    .arg(L.Size.height())
                    .arg(Sizes(L.Split), Sizes(L.Routines), Sizes(L.Params));
            };
            // Holds plain values rather than pointers into the window, as the comparison runs
            // after the windows have closed.
            QList<TLayout> seen;
            for (int turn = 0; turn < 4; ++turn)
                QVERIFY(InRoutines(Form, [&](TSubroutinesForm &Dlg) {
                    // Sizes are read only once the window is on screen and pending events are
                    // handled; before that, layouts may not have settled.
                    QVERIFY(QTest::qWaitForWindowExposed(&Dlg));
                    QCoreApplication::processEvents();
                    seen << TLayout{Dlg.size(), Dlg.sptDetails->sizes(), widths(Dlg.rqgRoutines), widths(Dlg.rqgParams)};
                }));
            // Each later opening is compared with the first, not with the one before it, so small
            // shifts cannot go unnoticed by adding up slowly. The index counts from 0, hence turn
            // + 1: index 1 is reported as "opening 2".
            for (int turn = 1; turn < seen.size(); ++turn)
                QVERIFY2(seen.at(turn) == seen.first(),
                         qPrintable(QStringLiteral("opening %1: %2, first: %3").arg(turn + 1).arg(text(seen.at(turn)), text(seen.first()))));
        }));
    }

    // The rules of the grids: in use, shared start objects, Duplicate, the limits, entrance areas, labels.
    void editingRules()
    {
        QVERIFY(Start());
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InRoutines(Form, [&](TSubroutinesForm &Dlg) {
                QCOMPARE(Dlg.windowTitle(), QStringLiteral("Functions and external services for Quor Harnel"));
                // Only the start objects of categories 14 and 15.
                QCOMPARE(Dlg.StartObjects().Count(), 2);
                // Offered: neither read-only, hidden nor call-flow-only, and I or S.
                QVERIFY(Dlg.OfferedParams()->GetById(41));
                QVERIFY(Dlg.OfferedParams()->GetById(42));
                QVERIFY(!Dlg.OfferedParams()->GetById(8));
                QVERIFY(!Dlg.OfferedParams()->GetById(7));

                // In use: neither deleted nor its parameters edited; its entrance areas stay.
                TFlowRoutine *lookup = Select(Dlg, QStringLiteral("Customer lookup"));
                QVERIFY(lookup && lookup->InUse());
                QCOMPARE(Dlg.rqgRoutines->Cells(TSubroutinesForm::rcInUse, Dlg.rqgRoutines->Row()), QStringLiteral("x"));
                // daNone means that no deletion is offered; the unused Balance below gets daMark
                // instead, which marks the subroutine and leaves the deleting to the save.
                QCOMPARE(Dlg.rqgRoutines->ProposeDelete(false, false), daNone);
                QVERIFY(Dlg.rqgParams->ReadOnly());
                QVERIFY(!Dlg.rqgParams->CanEditCell(TSubroutinesForm::pcLabel, 1));
                QVERIFY(lookup->EntranceAreas().Count() > 0);
                QVERIFY(!Dlg.CanDeselectArea(lookup->EntranceAreas().GetRQObject(0)));

                // A second subroutine on the same start object.
                TFlowRoutine *balance = Select(Dlg, QStringLiteral("Balance"));
                QVERIFY(balance && !balance->InUse());
                QCOMPARE(Dlg.rqgRoutines->ProposeDelete(false, false), daMark);
                QVERIFY(Dlg.CanDeselectArea(balance->Areas().GetRQObject(0)));
                // Looked up by its key, not by the name shown in the grid.
                auto *booking = static_cast<TFlowRoutine *>(Dlg.Routines()->GetByDBName(QStringLiteral("2")));
                QVERIFY(booking);
                // The start object is set on the subroutine itself, past the grid's editor, so its
                // row is shown anew before the cell errors are checked.
                balance->SetStartObject(booking->StartObject());
                // This row number is used again for the refused name further down, after two
                // duplicates were added, so it relies on new rows not moving Balance.
                const int row = RoutineRow(Dlg, QStringLiteral("Balance"));
                Dlg.ShowRoutineRow(row);
                QCOMPARE(Dlg.RoutineCellError(TSubroutinesForm::rcFlowName, row),
                         QStringLiteral("\"Harnel desk\" already exists for Start object"));
                // The clash is reported on the start object's cell alone; the name cell of the
                // same row stays without an error.
                QCOMPARE(Dlg.RoutineCellError(TSubroutinesForm::rcName, row), QString());

                // Duplicate: Balance_Copy, then Balance_Copy(1).
                Select(Dlg, QStringLiteral("Balance"));
                QCOMPARE(Dlg.rqgRoutines->ProposeDuplicate(false), aaAdd);
                // The first copy goes through the grid's own action, the second through
                // DuplicateRoutine() directly. The latter must return the new subroutine and also
                // make it the current one, with Balance's one parameter copied.
                Dlg.rqgRoutines->StdDuplicate(aaAdd);
                QVERIFY(RoutineRow(Dlg, QStringLiteral("Balance_Copy")) > 0);
                Select(Dlg, QStringLiteral("Balance"));
                QCOMPARE(Dlg.DuplicateRoutine()->GuiName(), QStringLiteral("Balance_Copy(1)"));
                QVERIFY(Dlg.CurrentRoutine()->IsNew());
                QCOMPARE(Dlg.CurrentRoutine()->Params().Count(), 1);

                // A taken name is refused.
                Select(Dlg, QStringLiteral("Balance"));
                // The answer is queued first because the message box opens inside the
                // OnEditChecked() call below.
                MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
                // The edit is played by hand: the new text is put into the cell, then the handler
                // is called with the old and the new text. After the refusal the subroutine must
                // still carry its old name.
                Dlg.rqgRoutines->SetCells(TSubroutinesForm::rcName, row, QStringLiteral("Customer lookup"));
                Dlg.rqgRoutines->OnEditChecked(Dlg.rqgRoutines, TSubroutinesForm::rcName, row, QStringLiteral("Balance"),
                                               QStringLiteral("Customer lookup"), vsNormal);
                QCOMPARE(MessageBoxHook::ShownTexts(), QStringList({"ID Customer lookup already exists!"}));
                QCOMPARE(balance->GuiName(), QStringLiteral("Balance"));
                MessageBoxHook::Reset();

                // Max 5 under min 10: asked, OK leaves both at 5.
                Select(Dlg, QStringLiteral("Balance"));
                QCOMPARE(GridColumnTexts(*Dlg.rqgParams, TSubroutinesForm::pcLabel), QStringList({"Account"}));
                TRoutineParam *account = balance->Params().GetItem(0);
                MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
                // Max goes from 20 to 5 while Min is 10. The OK queued above accepts lowering Min,
                // so both limits end at 5, and the Min cell must follow although the edit was made
                // in the Max column.
                Dlg.rqgParams->OnEditChecked(Dlg.rqgParams, TSubroutinesForm::pcMax, 1, QStringLiteral("20"), QStringLiteral("5"),
                                             vsNormal);
                QCOMPARE(MessageBoxHook::ShownTexts(),
                         QStringList({"The min value exceeds configured max value! Lower the min automatically?"}));
                QCOMPARE(account->MinLimit(), 5);
                QCOMPARE(account->MaxLimit(), 5);
                QCOMPARE(Dlg.rqgParams->Cells(TSubroutinesForm::pcMin, 1), QStringLiteral("5"));
                // A mandatory text parameter: Min from 1, Max up to 255.
                Dlg.rqgParams->Edit(TSubroutinesForm::pcMin, 1);
                const auto *range = static_cast<const QIntValidator *>(Dlg.sedMin->validator());
                QCOMPARE(range->bottom(), 1);
                QCOMPARE(range->top(), 255);
                // 300 is set on the parameter directly to get a value above 255 past the editor;
                // it is put back to 20 so that the following steps work on a valid parameter.
                account->SetMaxLimit(300);
                QCOMPARE(Dlg.ParamCellError(TSubroutinesForm::pcMax, 1), QStringLiteral("Invalid value for Max"));
                account->SetMaxLimit(20);
                // A "~" in a label is refused; Cancel restores the cell.
                MessageBoxHook::Reset();
                MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
                Dlg.rqgParams->OnEditChecked(Dlg.rqgParams, TSubroutinesForm::pcLabel, 1, QStringLiteral("Account"),
                                             QStringLiteral("Acc~ount"), vsNormal);
                QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
                QCOMPARE(account->GuiName(), QStringLiteral("Account"));
                QCOMPARE(Dlg.rqgParams->Cells(TSubroutinesForm::pcLabel, 1), QStringLiteral("Account"));
                // Leaving without saving.
                MessageBoxHook::SetNextAnswers({QMessageBox::No});
                Dlg.reject();
                QVERIFY(!Dlg.isVisible());
            }));
        }));
        // The two copies of Balance existed in the window only, so the table still has its 3 rows.
        QCOMPARE(Bed.Value(QStringLiteral("SELECT COUNT(*) FROM subroutine")), QStringLiteral("3"));
    }

    // OK saves: a renamed subroutine and a new parameter reach the server and show after a reload; a refused
    // save keeps the window open with the reason.
    void saving()
    {
        QVERIFY(Start());
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InRoutines(Form, [&](TSubroutinesForm &Dlg) {
                TFlowRoutine *balance = Select(Dlg, QStringLiteral("Balance"));
                QVERIFY(balance);
                balance->SetGuiName(QStringLiteral("Balance check"));
                // Built on parameter 42, one of those the window offers. AddParam() hands it to
                // the subroutine, and the test does not delete it.
                auto *amount = new TRoutineParam(Dlg.OfferedParams()->GetById(42));
                amount->SetLabel(QStringLiteral("Amount"));
                balance->AddParam(amount);
                // The name and the parameter were changed on the object instead of in the grids,
                // so the change is flagged by hand.
                balance->SetChanged();
                Bed.Servers->Host().InjectFault(QStringLiteral("RQUpdSubroutines"), TSpFault{141399, false, QStringLiteral("The subroutine is locked")});
                Dlg.btnOK->click();
                QVERIFY(Dlg.isVisible());
                // value(0) gives an empty text when no message was shown, so the check fails
                // cleanly instead of reading past the end of the list.
                QVERIFY(MessageBoxHook::ShownTexts().value(0).startsWith(QStringLiteral("The change could not be saved because: ")));
                QVERIFY(MessageBoxHook::ShownTexts().value(0).endsWith(QStringLiteral("The subroutine is locked")));
                Bed.Servers->Host().ClearFaults();
                // Nothing is entered again before this second click: the refused save must have
                // kept the new name and the parameter pending.
                Dlg.btnOK->click();
                QVERIFY(!Dlg.isVisible());
            }));
            QCOMPARE(Bed.Value(QStringLiteral("SELECT subroutine_name FROM subroutine WHERE subroutine_id = 41")),
                     QStringLiteral("Balance check"));
            QCOMPARE(Bed.Value(QStringLiteral("SELECT COUNT(*) FROM subroutine_parameter WHERE subroutine_id = 41")), QStringLiteral("2"));
            // Opened anew from the same flow editor; Select() finds the row under the new name
            // only if the window shows what was saved.
            QVERIFY(InRoutines(Form, [&](TSubroutinesForm &Dlg) {
                TFlowRoutine *balance = Select(Dlg, QStringLiteral("Balance check"));
                QVERIFY(balance);
                QCOMPARE(GridColumnTexts(*Dlg.rqgParams, TSubroutinesForm::pcLabel), QStringList({"Account", "Amount"}));
            }));
        }));
    }

    // A save that is refused stores nothing of itself: a new subroutine on a start object another one uses is
    // refused naming that cell; a refusal by the server after the insert deletes the inserted one again and
    // names the server's reason; once accepted, the new subroutine (without parameters) and the deletion
    // beside it are stored together.
    void aRefusedSaveStoresNothing()
    {
        QVERIFY(Start());
        const QString count = QStringLiteral("SELECT COUNT(*) FROM subroutine");
        QCOMPARE(Bed.Value(count), QStringLiteral("3"));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InRoutines(Form, [&](TSubroutinesForm &Dlg) {
                TFlowRoutine *balance = Select(Dlg, QStringLiteral("Balance"));
                QVERIFY(balance && balance->StartObject());
                // The last row is the empty one for new entries. An edit there with an empty old
                // text creates the subroutine, which is why it is IsNew() afterwards.
                const int blank = Dlg.rqgRoutines->RowCount() - 1;
                QVERIFY(Dlg.rqgRoutines->RowIsBlank(blank));
                Dlg.rqgRoutines->OnEditChecked(Dlg.rqgRoutines, TSubroutinesForm::rcName, blank, QString(),
                                               QStringLiteral("Invoice check"), vsNormal);
                TFlowRoutine *invoice = Select(Dlg, QStringLiteral("Invoice check"));
                QVERIFY(invoice && invoice->IsNew());
                // Shares Balance's start object on purpose, to give the cell the error that the
                // first save must be refused for.
                invoice->SetStartObject(balance->StartObject());
                const int row = RoutineRow(Dlg, QStringLiteral("Invoice check"));
                Dlg.ShowRoutineRow(row);
                // Kept to be compared with the hint and with the save's message: all three have to
                // give the same reason, whatever its wording.
                const QString shared = Dlg.RoutineCellError(TSubroutinesForm::rcFlowName, row);
                QVERIFY(!shared.isEmpty());
                // The mouse resting on the marked cell shows the reason.
                QTableView *view = Dlg.rqgRoutines->Grid();
                // The grid's row numbers include the fixed rows, the view's model does not, so
                // they are subtracted: with one fixed row, grid row 4 is model row 3. The column
                // needs no shift.
                const QPoint at =
                    view->visualRect(view->model()->index(row - TRQGridFrame::FixedRows(), TSubroutinesForm::rcFlowName)).center();
                // A tooltip event made by hand stands for the resting mouse, so the real pointer
                // need not move. It goes to the viewport, as visualRect() gives viewport
                // coordinates.
                QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
                QApplication::sendEvent(view->viewport(), &help);
                auto *hint = Dlg.rqgRoutines->findChild<THintEx *>(QStringLiteral("GridHint"));
                QVERIFY(hint);
                // Retried for a while, since the hint need not be visible as soon as the event
                // returns.
                QTRY_VERIFY(hint->isVisible());
                QCOMPARE(hint->HintText(), shared);
                hint->HideHint();
                Dlg.btnOK->click();
                QVERIFY(Dlg.isVisible());
                // The whole list is compared, so exactly one message may have appeared.
                QCOMPARE(MessageBoxHook::ShownTexts(),
                         QStringList({QStringLiteral("The change could not be saved because: %1").arg(shared)}));
                QCOMPARE(Bed.Value(count), QStringLiteral("3"));
                QCOMPARE(Dlg.rqgRoutines->Row(), row);

                // Balance goes: its start object is free for the new one. The server refuses the areas.
                MessageBoxHook::Reset();
                MessageBoxHook::Activate();
                Select(Dlg, QStringLiteral("Balance"));
                // Balance is only marked here, so the pointer stays usable and the table is
                // unchanged until a save succeeds. A marked subroutine no longer counts as a user
                // of its start object, which clears the new one's error.
                Dlg.rqgRoutines->StdDelete();
                QVERIFY(balance->IsDeleted());
                QCOMPARE(Dlg.RoutineCellError(TSubroutinesForm::rcFlowName, RoutineRow(Dlg, QStringLiteral("Invoice check"))),
                         QString());
                Bed.Servers->Host().InjectFault(QStringLiteral("RQSetSubroutineAreas"),
                                                TSpFault{141399, false, QStringLiteral("The area list is locked")});
                Dlg.btnOK->click();
                QVERIFY(Dlg.isVisible());
                QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
                QVERIFY2(MessageBoxHook::ShownTexts().first().endsWith(QStringLiteral("The area list is locked")),
                         qPrintable(MessageBoxHook::ShownTexts().first()));
                QCOMPARE(Bed.Value(count), QStringLiteral("3"));
                // The count alone would prove nothing here: deleting Balance and keeping the new
                // row would also give 3. So the new name is looked up as well.
                QVERIFY(Bed.Column(QStringLiteral("SELECT 1 FROM subroutine WHERE subroutine_name = 'Invoice check'")).isEmpty());
                // Both must keep their state after the refusal, or the next OK would not insert
                // the one and delete the other.
                QVERIFY(invoice->IsNew());
                QVERIFY(balance->IsDeleted());

                Bed.Servers->Host().ClearFaults();
                MessageBoxHook::Reset();
                MessageBoxHook::Activate();
                Dlg.btnOK->click();
                QVERIFY2(!Dlg.isVisible(), qPrintable(MessageBoxHook::ShownTexts().join('|')));
            }));
        }));
        // One row for the two names shows that Balance is gone and that the new subroutine took
        // over its start object, object 1 of flow 13.
        QCOMPARE(Bed.Column(QStringLiteral("SELECT subroutine_name || '|' || start_flow_id || '.' || start_object_id FROM "
                                           "subroutine WHERE subroutine_name IN ('Balance', 'Invoice check')")),
                 QStringList({"Invoice check|13.1"}));
        // 3 rows, less Balance, plus the new one, is 3 again.
        QCOMPARE(Bed.Value(count), QStringLiteral("3"));
    }
};

// The .moc include below is needed because the Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_MAIN(TSubroutinesFormAdminTest)
#include "subroutinesform_admin_qtest.moc"
