// The start object selector over the flow editor in Admin against the test servers, on the flow list's
// start-object index: the filter terms and modes, the restrictions of jump outlets, hidden flows, OK only
// on another start object, the filter timer, the edit items of the filter menu and the kept form state.
#include "flowwindow_helper.h"

#include "base/exceptions.h"
#include "flows/dialogflow.h"
#include "flows/startobject.h"
#include "flows/gui/startobjectsform.h"

#include <QAction>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Drives the start object selector through modal openings and reads the outcome off its grid, OK
// button and menu items. The window cases build a form on the flow editor, start Select or
// SelectForOutlet in RunInModal's first callback and check in the second, while the dialog is
// open. The choice is checked after the modal call: Select hands it back through its pointer
// argument, SelectForOutlet sets it on the outlet. The matching tests call the filter function
// directly and need no window, though init starts the bed for them too.
class TStartObjectsFormAdminTest : public QObject
{
    Q_OBJECT
    TDialogueBed Bed;

    // Flow 12 with the start objects 3 "Main" (a subroutine) and 13 "Side" (for access numbers).
    void AddFlow()
    {
        Bed.Servers->Host().Exec(
            "INSERT INTO dialog_flow (dialog_flow_id, dialog_flow_name, description, dialog_flow_type_id, "
            "is_hidden, dialog_template_id, has_access_numbers) VALUES (12, 'Twelve', '', 2, 0, 3, 0)");
        // The ids 3 and 13 share a digit on purpose of the filter "12,3": a comparison that looked
        // inside the id would return both rows, an exact one returns 12/3 alone.
        Bed.Servers->Host().Exec("INSERT INTO dialog_object (dialog_flow_id, dialog_object_id, dialog_object_name, "
                                 "dialog_object_type_id) VALUES (12, 3, 'Main', 1), (12, 13, 'Side', 1)");
        // Category 10 is shown as "Subroutine" and is what a Gosub outlet accepts; category 11 is
        // what the term "BNoStart" finds. With one each, a category term or an outlet can tell the
        // two rows apart.
        Bed.Servers->Host().Exec("INSERT INTO start_object_category (dialog_flow_id, dialog_object_id, "
                                 "category_id) VALUES (12, 3, 10), (12, 13, 11)");
    }
    // "flow/object" of every row.
    static QStringList Rows(TStartObjectsForm &Dlg)
    {
        // The two columns are read from the same grid and paired by position. Grid order is kept,
        // so the list comparisons below also check the sorting: 4/1 comes before 12/13, by number
        // and not as text.
        QStringList rows;
        const QStringList flows = GridColumnTexts(*Dlg.rqgItems, TStartObjectsForm::scFlowId);
        const QStringList objects = GridColumnTexts(*Dlg.rqgItems, TStartObjectsForm::scObjectId);
        for (int i = 0; i < flows.size(); ++i)
            rows << flows.at(i) + u'/' + objects.at(i);
        return rows;
    }
    static void Filter(TStartObjectsForm &Dlg, const QString &Text)
    {
        // Setting the text starts the filter timer. Calling its slot directly applies the filter
        // at once and stops the timer, so the tests need no waiting.
        Dlg.edtFilter->setText(Text);
        Dlg.tmrFilterTimer();
    }
    static TFlowObject *Object(TDialogueFrm &Form, int FlowId, int ObjectId)
    {
        // Neither lookup is checked for null, so both ids must exist in the bed's rows. The
        // details are loaded before the object is returned because the callers go straight on to
        // its outlets.
        TFlowObject *o = Form.FlowList()->FindFlow(FlowId)->GetObjects()->GetById(ObjectId);
        o->LoadDetails(nullptr);
        return o;
    }

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(Bed.Begin());
        GrantDialogueFlows(Bed, QStringLiteral("own"));
        // Has to stand between Begin and Start: the servers must be there to take the rows, and
        // the rows must be there before the editor's start-object index is used.
        AddFlow();
        QVERIFY(Bed.Start());
    }
    void cleanup() { Bed.EndChecked(); }

    void matching_data()
    {
        // The mode is a base, 0 for equals, 2 for begins and 4 for contains, plus 1 when case
        // counts. So 5 is contains with case, and "Line" is not found in "Sales line".
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("term");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("match");
        QTest::newRow("equals without case") << 0 << "main" << "Main" << true;
        QTest::newRow("equals with case") << 1 << "main" << "Main" << false;
        QTest::newRow("equals is whole") << 0 << "main" << "Main line" << false;
        QTest::newRow("begins without case") << 2 << "SAL" << "Sales line" << true;
        QTest::newRow("begins with case") << 3 << "sal" << "Sales line" << false;
        QTest::newRow("begins not inside") << 2 << "line" << "Sales line" << false;
        QTest::newRow("contains without case") << 4 << "LINE" << "Sales line" << true;
        QTest::newRow("contains with case") << 5 << "Line" << "Sales line" << false;
        // The letters differ in case outside ASCII, so folding A to Z alone would fail this row.
        QTest::newRow("locale case folding") << 0 << QString::fromUtf8("ÅTERUPPRINGNING")
                                             << QString::fromUtf8("återuppringning") << true;
    }
    void matching()
    {
        QFETCH(int, mode);
        QFETCH(QString, term);
        QFETCH(QString, text);
        QFETCH(bool, match);
        QCOMPARE(StartFilterMatch(mode, term, text), match);
    }
    void anUnknownModeIsRefused()
    {
        // The valid modes end at 5. Both texts are equal here, so a mode 6 that fell through to
        // some comparison would return true instead of throwing.
        QVERIFY_THROWS_EXCEPTION(ERQException, StartFilterMatch(6, QStringLiteral("a"), QStringLiteral("a")));
    }

    // The terms split at the first two commas, untrimmed; the modes from the menu.
    void theFilterTermsAndModes()
    {
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            TStartObjectsForm dlg(&Form);
            // Null means there is no current start object. It is a variable because Select writes
            // the choice back into it.
            TStartObject *none = nullptr;
            QVERIFY(RunInModal<TStartObjectsForm>(
                [&] { dlg.Select(&Form.FlowList()->GetStartObjects(), none); }, [&](TStartObjectsForm &Dlg) {
                    QCOMPARE(Dlg.windowTitle(), QStringLiteral("Start object selector"));
                    QCOMPARE(HelpKeyword(&Dlg), QStringLiteral("DlgStartSel"));
                    // Begins is the mode before another one has been kept by an earlier opening.
                    QCOMPARE(Dlg.FilterMode(), int(sfmBegins));
                    // Hidden and agent-tool flows are left out.
                    QStringList all = Rows(Dlg);
                    QVERIFY(all.contains(QStringLiteral("12/3")));
                    QVERIFY(!all.contains(QStringLiteral("5/1")));
                    QVERIFY(!all.contains(QStringLiteral("2/1")));
                    const int mainRow = GridRowOf(*Dlg.rqgItems, TStartObjectsForm::scObjectName, "Main");
                    // The grid shows the category's text, not the number 10 that was inserted.
                    QCOMPARE(Dlg.rqgItems->Cells(TStartObjectsForm::scCategories, mainRow), QStringLiteral("Subroutine"));

                    Dlg.miEquals->trigger();
                    QCOMPARE(Dlg.FilterMode(), 0);
                    // Splits into flow "12" and start object "3". In equals mode 12/13 drops out
                    // because "13" is not "3".
                    Filter(Dlg, QStringLiteral("12,3"));
                    QCOMPARE(Rows(Dlg), QStringList({"12/3"}));
                    // The second term is now " 3" with its blank, which equals no id, so the list
                    // is empty.
                    Filter(Dlg, QStringLiteral("12, 3"));
                    QCOMPARE(Rows(Dlg), QStringList());
                    // Two empty terms restrict nothing, which leaves the category term to decide.
                    // 12/3 is missing since its category is another one.
                    Filter(Dlg, QStringLiteral(",,BNoStart"));
                    QCOMPARE(Rows(Dlg), QStringList({"1/1", "4/1", "12/13"}));
                    Filter(Dlg, QStringLiteral("main"));
                    QCOMPARE(Rows(Dlg), QStringList({"12/3"}));
                    // Case is a flag on top of the base mode. Switching it filters again at once,
                    // without the timer: "main" no longer equals "Main". It is switched off again
                    // below so that the contains steps ignore case.
                    Dlg.miCase->trigger();
                    QCOMPARE(Dlg.FilterMode(), int(sfmCase));
                    QCOMPARE(Rows(Dlg), QStringList());
                    Dlg.miCase->trigger();
                    Dlg.miContains->trigger();
                    QCOMPARE(Dlg.FilterMode(), int(sfmContains));
                    // One term: flow or object name, or a category.
                    Filter(Dlg, QStringLiteral("sales"));
                    QCOMPARE(Rows(Dlg), QStringList({"4/1"}));
                    Filter(Dlg, QStringLiteral("camp"));
                    QCOMPARE(Rows(Dlg), QStringList({"1/1"}));
                    // The terms must all hold: "twelve" fits both rows of flow 12, and "bno" in
                    // the category keeps 12/13.
                    Filter(Dlg, QStringLiteral("twelve,,bno"));
                    QCOMPARE(Rows(Dlg), QStringList({"12/13"}));

                    // Typing waits for the timer.
                    Dlg.edtFilter->setText(QStringLiteral("zzz"));
                    QVERIFY(Dlg.tmrFilter->isActive());
                    // A timer fires from the event loop, which does not run between these lines,
                    // so the rows of the previous filter must still stand.
                    QCOMPARE(Rows(Dlg), QStringList({"12/13"}));
                    Dlg.tmrFilterTimer();
                    QVERIFY(!Dlg.tmrFilter->isActive());
                    QCOMPARE(Rows(Dlg), QStringList());
                }));
        }));
    }

    // Gosub outlet 1: category 10 only; a category-9 jump: its own (hidden) flow only, shown with
    // "Show hidden flows"; a Goto of category 20 is aimed at the chosen start object on OK.
    void jumpOutletsRestrictTheChoice()
    {
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            TStartObjectList *index = &Form.FlowList()->GetStartObjects();
            TOutlet *gosub = Object(Form, 1, 3)->GetOutlets()->GetItem(0);
            TStartObjectsForm dlg(&Form);
            QVERIFY(RunInModal<TStartObjectsForm>([&] { dlg.SelectForOutlet(index, gosub); },
                                                  [&](TStartObjectsForm &Dlg) {
                                                      const QStringList rows = Rows(Dlg);
                                                      // Checked before the loop, which would pass on an
                                                      // empty list without testing anything.
                                                      QVERIFY(rows.contains(QStringLiteral("12/3")));
                                                      for (const QString &c : GridColumnTexts(*Dlg.rqgItems, 4))
                                                          QVERIFY2(c.contains(QStringLiteral("Subroutine")), qPrintable(c));
                                                  }));

            TOutlet *local = Object(Form, 5, 27)->GetOutlets()->GetItem(0);
            TStartObjectsForm localDlg(&Form);
            QVERIFY(localDlg.pmiShowHidden);
            QVERIFY(!localDlg.pmiShowHidden->isChecked());
            QVERIFY(RunInModal<TStartObjectsForm>([&] { localDlg.SelectForOutlet(index, local); },
                                                  [&](TStartObjectsForm &Dlg) {
                                                      // The outlet allows its own flow 5 alone, and that
                                                      // flow is hidden, so nothing is left to choose.
                                                      // Showing hidden flows brings back 5/1 and no row of
                                                      // another flow.
                                                      QCOMPARE(Rows(Dlg), QStringList());
                                                      Dlg.pmiShowHidden->trigger();
                                                      QCOMPARE(Rows(Dlg), QStringList({"5/1"}));
                                                  }));
            // The flow editor's own setting is taken over.
            Form.pmiShowHidden->trigger();
            // The setting is read when the form is built; this one is never opened. The editor's
            // item is toggled once and ends up checked, so the switch made inside localDlg did not
            // reach the editor.
            TStartObjectsForm followDlg(&Form);
            QVERIFY(followDlg.pmiShowHidden->isChecked());

            TOutlet *jump = Object(Form, 1, 4)->GetOutlets()->GetItem(0);
            TStartObjectsForm jumpDlg(&Form);
            QVERIFY(RunInModal<TStartObjectsForm>([&] { jumpDlg.SelectForOutlet(index, jump); },
                                                  [&](TStartObjectsForm &Dlg) {
                                                      QCOMPARE(Rows(Dlg), QStringList({"1/1"}));
                                                      // Row 0 holds the headers, so row 1 is the single
                                                      // start object listed.
                                                      Dlg.rqgItems->GoToCell(1, 1);
                                                      QVERIFY(Dlg.btnOK->isEnabled());
                                                      Dlg.btnOK->click();
                                                  }));
            // The outlet must point at the very object the index holds, not at an equal one. The
            // cast gives both sides of the comparison the same pointer type.
            QCOMPARE(jump->Target(), static_cast<TFlowObject *>(index->GetStartObject(1, 1)));
            QVERIFY(jump->TargetChanged());
        }));
    }

    // Select with the current start object: OK waits for another row; that one is returned.
    void selectWantsAnotherStartObject()
    {
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            TStartObjectList *index = &Form.FlowList()->GetStartObjects();
            TStartObject *current = index->GetStartObject(4, 1);
            // Goes in as the current start object and comes out as the chosen one, so current
            // keeps the old value for the comparison inside the dialog.
            TStartObject *chosen = current;
            TStartObjectsForm dlg(&Form);
            int result = 0;
            QVERIFY(RunInModal<TStartObjectsForm>([&] { result = dlg.Select(index, chosen); },
                                                  [&](TStartObjectsForm &Dlg) {
                                                      QCOMPARE(Dlg.Chosen(), current);
                                                      // The dialog opens on the current start object, and
                                                      // confirming that would change nothing.
                                                      QVERIFY(!Dlg.btnOK->isEnabled());
                                                      const int row = GridRowOf(*Dlg.rqgItems, 3, "Main");
                                                      Dlg.rqgItems->GoToCell(1, row);
                                                      QVERIFY(Dlg.btnOK->isEnabled());
                                                      // Going back to the current row must disable OK
                                                      // again: the button follows the selected row, not
                                                      // the mere fact that the selection has moved.
                                                      Dlg.rqgItems->GoToCell(1, GridRowOf(*Dlg.rqgItems, 3, "Sales start"));
                                                      QVERIFY(!Dlg.btnOK->isEnabled());
                                                      Dlg.rqgItems->GoToCell(1, row);
                                                      Dlg.btnOK->click();
                                                  }));
            // 1 is the accepted result of a dialog. The index is asked again for 12/3, so the
            // returned pointer is compared by identity.
            QCOMPARE(result, 1);
            QCOMPARE(chosen, index->GetStartObject(12, 3));
        }));
    }

    // Widths kept from an opening that showed short names only (a Gosub outlet's subroutines): opened
    // again over every start object, and filtered, the flow and start object names longer than those
    // widths widen their columns instead of being cut.
    void longerNamesThanTheKeptWidthsAreNotCut()
    {
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            TStartObjectList *index = &Form.FlowList()->GetStartObjects();
            TOutlet *gosub = Object(Form, 1, 3)->GetOutlets()->GetItem(0);
            {
                // The inner block destroys this form before the next one is built, so the widths
                // it keeps are stored by then. Opening and closing it is all that is needed here.
                TStartObjectsForm dlg(&Form);
                QVERIFY(RunInModal<TStartObjectsForm>([&] { dlg.SelectForOutlet(index, gosub); },
                                                      [&](TStartObjectsForm &Dlg) { QVERIFY(Dlg.isVisible()); }));
            }
            // Each name column with the text it must show whole.
            const auto cut = [](TStartObjectsForm &Dlg) {
                // Collects the cells whose text needs more room than the column has; an empty list
                // means nothing is cut. A cell needing 120 px in a column of 90 px would be
                // reported as "90 of 120 px".
                QStringList cut;
                TRQGridFrame *g = Dlg.rqgItems;
                // Stops before the categories column, which may be cut. The rows start below the
                // fixed header rows, and passing r twice measures that one row instead of the
                // widest in the column.
                for (int c = TStartObjectsForm::scFlowId; c < TStartObjectsForm::scCategories; ++c)
                    for (int r = TRQGridFrame::FixedRows(); r < g->RowCount(); ++r)
                        if (g->NeededColWidth(c, r, r) > g->ColWidth(c))
                            cut << QStringLiteral("column %1 \"%2\" (%3 of %4 px)")
                                       .arg(c)
                                       .arg(g->Cells(c, r))
                                       .arg(g->ColWidth(c))
                                       .arg(g->NeededColWidth(c, r, r));
                return cut;
            };
            TStartObject *none = nullptr;
            TStartObjectsForm again(&Form);
            QVERIFY(RunInModal<TStartObjectsForm>([&] { again.Select(index, none); }, [&](TStartObjectsForm &Dlg) {
                // Makes sure a longer name is really listed, since the check for cut texts proves
                // nothing on short names.
                QVERIFY(GridRowOf(*Dlg.rqgItems, 3, "Sales start") > 0);
                QVERIFY2(cut(Dlg).isEmpty(), qPrintable(cut(Dlg).join(QStringLiteral("; "))));
                // Narrowing to "Main" and lifting the filter again refills the grid twice. The
                // columns must still fit the long names afterwards, not the short list in between.
                Filter(Dlg, QStringLiteral("Main"));
                Filter(Dlg, QString());
                QVERIFY2(cut(Dlg).isEmpty(), qPrintable(cut(Dlg).join(QStringLiteral("; "))));
            }));
        }));
    }

    // Copy and Cut need a selection, Paste clipboard text, Undo something to undo, Select all text not
    // all selected; the mode and the widths come back the next time, the columns then not fitted.
    void editItemsAndTheKeptState()
    {
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            TStartObjectList *index = &Form.FlowList()->GetStartObjects();
            TStartObject *none = nullptr;
            {
                TStartObjectsForm dlg(&Form);
                QVERIFY(RunInModal<TStartObjectsForm>([&] { dlg.Select(index, none); }, [&](TStartObjectsForm &Dlg) {
                    // The clipboard is shared by the whole application and may hold text from
                    // elsewhere, which would enable Paste.
                    QApplication::clipboard()->clear();
                    // The menu is not opened here, so its items are brought up to date by hand
                    // after each change of state.
                    Dlg.UpdateEditItems();
                    QVERIFY(!Dlg.miCopy->isEnabled());
                    QVERIFY(!Dlg.miCut->isEnabled());
                    QVERIFY(!Dlg.miPaste->isEnabled());
                    QVERIFY(!Dlg.miUndo->isEnabled());
                    // Typed as keys because QLineEdit::setText clears the undo history, and Undo
                    // is expected to be enabled below.
                    QTest::keyClicks(Dlg.edtFilter, QStringLiteral("Sal"));
                    // Selects "Sa" of "Sal": enough for Copy and Cut, yet not the whole text, so
                    // Select all stays enabled.
                    Dlg.edtFilter->setSelection(0, 2);
                    QApplication::clipboard()->setText(QStringLiteral("x"));
                    Dlg.UpdateEditItems();
                    QVERIFY(Dlg.miCopy->isEnabled());
                    QVERIFY(Dlg.miCut->isEnabled());
                    QVERIFY(Dlg.miPaste->isEnabled());
                    QVERIFY(Dlg.miUndo->isEnabled());
                    QVERIFY(Dlg.miSelAll->isEnabled());
                    // The selection and the clipboard text are still there, so it is the read-only
                    // state that turns Cut and Paste off.
                    Dlg.edtFilter->setReadOnly(true);
                    Dlg.UpdateEditItems();
                    QVERIFY(!Dlg.miCut->isEnabled());
                    QVERIFY(!Dlg.miPaste->isEnabled());
                    Dlg.edtFilter->selectAll();
                    Dlg.UpdateEditItems();
                    QVERIFY(!Dlg.miSelAll->isEnabled());

                    Dlg.miContains->trigger();
                    Dlg.miCase->trigger();
                    // A width set by hand, to be told apart from one the form works out from its
                    // texts.
                    Dlg.rqgItems->SetColWidth(TStartObjectsForm::scFlowName, 171);
                }));
            }
            TStartObjectsForm again(&Form);
            QVERIFY(RunInModal<TStartObjectsForm>([&] { again.Select(index, none); }, [&](TStartObjectsForm &Dlg) {
                // The base mode and the case flag are both kept, as one sum.
                QCOMPARE(Dlg.FilterMode(), sfmContains + sfmCase);
                // Exactly 171 shows that the kept width was used as it was, neither fitted to the
                // texts nor widened for a longer name.
                QCOMPARE(Dlg.rqgItems->ColWidth(TStartObjectsForm::scFlowName), 171);
            }));
        }));
    }
};

// Supplies the main function with the application object that the widgets and the clipboard need.
// The moc file is included after it because the Q_OBJECT class is declared in this source and not
// in a header.
QTEST_MAIN(TStartObjectsFormAdminTest)
#include "startobjectsform_admin_qtest.moc"
