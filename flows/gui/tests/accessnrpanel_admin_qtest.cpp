// The access-number panel of the flow editor in Admin against the test servers: the grid's columns by the
// second database's kind, typing numbers, the cases where numbers cannot be added, edited or removed, the
// A-number rows, and the save of new numbers with their parts through the window's Apply and OK.
#include "flowwindow_helper.h"

#include "base/gui/messagedialogs.h"
#include "flows/accessnumber.h"
#include "flows/assignment.h"
#include "flows/callparam.h"
#include "flows/dialogflow.h"
#include "flows/ivrpool.h"
#include "shell/kit/accessiblegrid.h"
#include "flows/gui/accessnrareasform.h"
#include "flows/gui/accessnrpanel.h"
#include "flows/gui/assignmentframe.h"
#include "flows/gui/startobjectsform.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "shell/kit/findbar.h"
#include "shell/kit/hintwindow.h"
#include "shell/kit/sellistframe.h"

#include <QAction>
#include <QComboBox>
#include "shell/kit/spinedit.h"

#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <utility>

class TAccessNrPanelAdminTest : public QObject
{
    Q_OBJECT
    TDialogueBed Bed;

    bool StartAs(const QString &Right, bool Elevated = true)
    {
        GrantDialogueFlows(Bed, Right);
        Bed.ExtraArguments = Elevated ? QStringList{QStringLiteral("-t"), QStringLiteral("T-4711")} : QStringList();
        return Bed.Start();
    }
    int Calls(const char *Proc) { return Bed.Servers->Host().CallCount(QString::fromLatin1(Proc)); }
    static int Row(TAccessNrPanel &P, const QString &Number)
    {
        return GridRowOf(*P.Grid(), TAccessNrPanel::anNumber, Number);
    }
    // Types Text into the editor of the cell and leaves it.
    static void Type(TAccessNrPanel &P, int Col, int Row, const QString &Text)
    {
        P.Grid()->GoToCell(Col, Row);
        P.Grid()->Edit(Col, Row);
        auto *edit = qobject_cast<QLineEdit *>(P.Grid()->CurrentEditor());
        QVERIFY(edit);
        edit->selectAll();
        QTest::keyClicks(edit, Text);
        P.Grid()->CommitEditor();
        QCoreApplication::processEvents();
    }
    // A B-number of the agent tool's flow (type 3), with an "Entrance" assignment and two areas.
    void AddDedicatedNumber()
    {
        auto &host = Bed.Servers->Host();
        host.Exec(QStringLiteral("INSERT INTO call_parameter (call_parameter_id, call_parameter_name, description, "
                                 "contact_key_short_name, data_type) VALUES (4501, 'Entrance', 'The entrance', "
                                 "'Entrance', 'S')"));
        host.Exec(QStringLiteral("INSERT INTO b_number (b_no_id, b_no, description, activated, start_flow_id, "
                                 "start_object_id, ivr_pool_id) VALUES (4501, '+46855545', 'Harnel desk', 1, 2, 1, 1)"));
        host.Exec(QStringLiteral("INSERT INTO number_area VALUES (0, 4501, 1, 'nor'), (0, 4501, 2, 'sou')"));
        host.Exec(QStringLiteral("INSERT INTO number_assignment VALUES (0, 4501, 1, 4501, 'South entrance')"));
    }

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init() { QVERIFY(Bed.Begin()); }
    void cleanup() { Bed.EndChecked(); }

    // The columns by the second database: 13 with the ring times when it is a ready SQL server, else 11 with
    // the description as 10 (Admin refuses to start on a second database of another kind and offers no flow
    // editor without one, so the case without it is a configured second database that cannot be reached).
    void columnsByTheDatabaseKind_data()
    {
        QTest::addColumn<bool>("SqlServer");
        QTest::addColumn<int>("Columns");
        QTest::newRow("SQL server") << true << 13;
        QTest::newRow("none") << false << 11;
    }
    void columnsByTheDatabaseKind()
    {
        QFETCH(bool, SqlServer);
        QFETCH(int, Columns);
        Bed.Servers->AppServer().SetServiceNodeConnectResult(SqlServer ? 0 : 1000);
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            TAccessNrPanel &p = *Form.AccessPanel();
            TRQGridFrame &g = *p.Grid();
            QCOMPARE(g.ColCount(), Columns);
            QCOMPARE(p.DescrCol(), Columns - 1);
            QCOMPARE(g.Captions(p.DescrCol()), QStringLiteral("Description"));
            QCOMPARE(g.Elastic(p.DescrCol()), qint8(1));
            QCOMPARE(g.GetFullCaption(TAccessNrPanel::anNumber).contains(QStringLiteral("Access number")), true);
            if (SqlServer)
                QCOMPARE(g.Captions(TAccessNrPanel::anRingTime), QStringLiteral("Internal"));
            // Every B-number is listed; the main number's cells as read.
            const int main = Row(p, QStringLiteral("+468555100"));
            QVERIFY2(main > 0, qPrintable(GridColumnTexts(g, TAccessNrPanel::anNumber).join(QLatin1Char('|'))));
            QVERIFY(Row(p, QStringLiteral("+46855520")) > 0);
            QCOMPARE(g.Cells(TAccessNrPanel::anAlias, main), QStringLiteral("100"));
            QCOMPARE(g.Cells(TAccessNrPanel::anFlow, main), QStringLiteral("Main line"));
            QVERIFY(!g.Cells(TAccessNrPanel::anObject, main).isEmpty());
            QCOMPARE(g.Cells(p.DescrCol(), main), QStringLiteral("Main number"));
            QVERIFY(g.IsChecked(TAccessNrPanel::anActive, main));
            QCOMPARE(Form.btnAssignments->isEnabled(), true);
            // Without the second database nothing of the numbers can be edited.
            QCOMPARE(g.ReadOnly(), !SqlServer);
            QCOMPARE(Form.XkqReady(), SqlServer);
        }));
    }

    // Typing in the number field keeps "+" and digits; the balloons of a bad and of a taken number.
    void typingANumber()
    {
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            TAccessNrPanel &p = *Form.AccessPanel();
            TRQGridFrame &g = *p.Grid();
            QVERIFY(g.EmptyEnding());
            const int blank = g.RowCount() - 1;
            QVERIFY(g.RowIsBlank(blank));
            g.Edit(TAccessNrPanel::anNumber, blank);
            QCOMPARE(g.CurrentEditor(), p.edtAccessNr);
            QTest::keyClicks(p.edtAccessNr, QStringLiteral("0812"));
            QCOMPARE(p.edtAccessNr->text(), QStringLiteral("+0812"));
            QCOMPARE(p.BalloonTitle, QStringLiteral("Invalid phone number"));
            p.edtAccessNr->clear();
            QTest::keyClicks(p.edtAccessNr, QStringLiteral("46a855520"));
            QCOMPARE(p.edtAccessNr->text(), QStringLiteral("+46855520"));
            QCOMPARE(p.BalloonTitle, QStringLiteral("The number already exists."));
            // Leaving with the taken number opens the edit again.
            g.CommitEditor();
            QCOMPARE(g.CurrentEditor(), p.edtAccessNr);
            QCOMPARE(p.BalloonTitle, QStringLiteral("The number already exists."));
            p.edtAccessNr->setText(QStringLiteral("+46855591"));
            g.CommitEditor();
            QCoreApplication::processEvents();
            auto *b = p.RowBNumber(Row(p, QStringLiteral("+46855591")));
            QVERIFY(b);
            QVERIFY(b->IsNew());
            QVERIFY(Form.btnApply->isEnabled());
            // An existing number changed to another's is refused the same way.
            const int main = Row(p, QStringLiteral("+468555100"));
            g.Edit(TAccessNrPanel::anNumber, main);
            p.edtAccessNr->setText(QStringLiteral("+46855591"));
            g.CommitEditor();
            QCOMPARE(p.BalloonTitle, QStringLiteral("The number already exists."));
            QCOMPARE(p.RowBNumber(main)->Number(), QStringLiteral("+468555100"));
            g.HideEditor();
            // A bad alias's balloon goes with its editor closed by Escape.
            g.Edit(TAccessNrPanel::anAlias, main);
            QCOMPARE(g.CurrentEditor(), p.edtAliasNr);
            p.edtAliasNr->clear();
            QTest::keyClicks(p.edtAliasNr, QStringLiteral("12"));
            QCOMPARE(p.BalloonTitle, QStringLiteral("Invalid phone number"));
            QVERIFY(ShownBalloon());
            QTest::keyClick(p.edtAliasNr, Qt::Key_Escape);
            QVERIFY(!g.CurrentEditor());
            QVERIFY(!ShownBalloon());
        }));
    }

    // A number cell of the main number typed past its limit, or emptied, and left by Return or Tab: refused
    // with the limit named (or the value missing), the cell keeps its number and nothing is changed.
    void aRefusedNumberCellNamesWhy_data()
    {
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("refusal");
        const QString past180 = QStringLiteral("Integer is too large: it can be no larger than 180.");
        const QString pastLines = QStringLiteral("Integer is too large: it can be no larger than 2147483647.");
        for (const auto &[key, name] : {std::pair{int(Qt::Key_Return), "Return"}, std::pair{int(Qt::Key_Tab), "Tab"}}) {
            QTest::addRow("Internal ring time 500, %s", name) << int(TAccessNrPanel::anRingTime) << "500" << key << past180;
            QTest::addRow("Lines 99999999999, %s", name)
                << int(TAccessNrPanel::anLines) << "99999999999" << key << pastLines;
            QTest::addRow("Internal ring time emptied, %s", name)
                << int(TAccessNrPanel::anRingTime) << "" << key << "Missing value for Internal";
        }
    }
    void aRefusedNumberCellNamesWhy()
    {
        QFETCH(int, col);
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(QString, refusal);
        QVERIFY(StartAs(QStringLiteral("own")));
        QStringList shown;
        QString before, after;
        bool applied = true;
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            Form.show();
            QVERIFY(QTest::qWaitForWindowActive(&Form));
            TAccessNrPanel &p = *Form.AccessPanel();
            TRQGridFrame &g = *p.Grid();
            const int main = Row(p, QStringLiteral("+468555100"));
            QVERIFY(main > 0);
            before = g.Cells(col, main);
            g.GoToCell(col, main);
            g.Edit(col, main);
            auto *spin = qobject_cast<TSpinEdit *>(g.CurrentEditor());
            QVERIFY(spin);
            spin->setFocus();
            QTRY_VERIFY(spin->hasFocus());
            spin->selectAll();
            QTest::keyClick(spin, Qt::Key_Delete);
            QTest::keyClicks(spin, typed);
            MessageBoxHook::Reset();
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel, QMessageBox::Cancel});
            QTest::keyClick(spin, Qt::Key(key));
            SettleEvents();
            shown = MessageBoxHook::ShownTexts();
            MessageBoxHook::Reset();
            after = g.Cells(col, main);
            applied = Form.btnApply->isEnabled();
        }));
        QCOMPARE(shown, QStringList{refusal});
        QCOMPARE(after, before);
        QVERIFY(!applied);
    }

    // Without a start object of the category BNoStart nothing can be added, and the Object header tells why.
    void withoutBNoStartNothingIsAdded()
    {
        Bed.Servers->Host().Exec(QStringLiteral("DELETE FROM start_object_category WHERE category_id = 11"));
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            TAccessNrPanel &p = *Form.AccessPanel();
            TRQGridFrame &g = *p.Grid();
            QCOMPARE(p.BNoStartObjects().Count(), 0);
            QVERIFY(!g.EmptyEnding());
            QVERIFY(!p.pmiAddANum->isVisible());
            QCOMPARE(g.ProposeAdd(), aaNone);
            const int main = Row(p, QStringLiteral("+468555100"));
            QVERIFY(!p.CanEditCell(TAccessNrPanel::anNumber, main));
            QVERIFY(!p.CanEditCell(TAccessNrPanel::anObject, main));
            QVERIFY(p.HeaderHint(TAccessNrPanel::anObject, true)
                        .startsWith(QStringLiteral("There are no start objects with the category BNoStart.\r\nAdd the "
                                                   "category BNoStart")));
            QVERIFY(p.CellHint(TAccessNrPanel::anIndirect, Row(p, QStringLiteral("+46855530")), true)
                        .contains(QStringLiteral("You cannot add any new access numbers")));
        }));
    }

    // The A-number rows: shown under the current B-number; clearing "Indirect access" and answering Cancel
    // keeps them; a new A-number left empty disappears; Show all reads every B-number's A-numbers once.
    void theANumberRows()
    {
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            TAccessNrPanel &p = *Form.AccessPanel();
            TRQGridFrame &g = *p.Grid();
            const int sales = Row(p, QStringLiteral("+46855520"));
            QVERIFY(g.IsChecked(TAccessNrPanel::anIndirect, sales));
            QCOMPARE(Calls("RQGetANumbers_2"), 0);
            g.GoToCell(TAccessNrPanel::anNumber, sales);
            QCOMPARE(Calls("RQGetANumbers_2"), 1);
            const int first = Row(p, QStringLiteral("+4670111"));
            QCOMPARE(first, sales + 1);
            QVERIFY(dynamic_cast<TANumber *>(p.RowNumber(first)));
            QVERIFY(p.CellHint(TAccessNrPanel::anNumber, first, false)
                        .contains(QStringLiteral("The A-number belongs to B-Number +46855520")));
            QStringList items = {QString(), QString()};
            g.OnExportRow()(&g, first, items);
            QCOMPARE(items.at(1), QStringLiteral("The A-number belongs to B-Number +46855520"));

            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            g.ToggleCheckState(TAccessNrPanel::anIndirect, sales);
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{"Really remove all A-numbers from this B-number?"});
            QVERIFY(g.IsChecked(TAccessNrPanel::anIndirect, sales));
            auto *b = p.RowBNumber(sales);
            QCOMPARE(b->ANumbers()->Count(), 2);
            QVERIFY(b->ANumbers()->GetItem(0)->IsSaved());

            // Moving to the main number hides the sales number's A-numbers.
            const int main = Row(p, QStringLiteral("+468555100"));
            g.GoToCell(TAccessNrPanel::anNumber, main);
            QVERIFY(g.Grid()->isRowHidden(first - 1));
            // A new A-number under the main number, left empty, goes again.
            p.pmiAddANumClick();
            QCOMPARE(g.CurrentEditor(), p.edtAccessNr);
            QVERIFY(g.IsChecked(TAccessNrPanel::anIndirect, main));
            QVERIFY(dynamic_cast<TANumber *>(p.RowNumber(main + 1)));
            g.CommitEditor();
            g.HideEditor();
            QCoreApplication::processEvents();
            QVERIFY(!dynamic_cast<TANumber *>(p.RowNumber(main + 1)));
            QVERIFY(!g.IsChecked(TAccessNrPanel::anIndirect, main));
            QCOMPARE(p.RowBNumber(main)->ANumbers()->Count(), 0);

            // Every B-number's A-numbers were read by now: Show all reads nothing more.
            const int reads = Calls("RQGetANumbers_2");
            p.pmiShowANrs->setChecked(true);
            p.pmiShowANrsClick();
            QVERIFY(!g.Grid()->isRowHidden(Row(p, QStringLiteral("+4670111")) - 1));
            QCOMPARE(Calls("RQGetANumbers_2"), reads);
        }));
    }

    // A number starting in the agent tool's flow can neither be deleted nor have its number edited; its
    // flow cell shows the dedicated-flow hint.
    void aDedicatedNumberStays()
    {
        AddDedicatedNumber();
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            TAccessNrPanel &p = *Form.AccessPanel();
            TRQGridFrame &g = *p.Grid();
            const int row = Row(p, QStringLiteral("+46855545"));
            QVERIFY(row > 0);
            QVERIFY(TAccessNrPanel::Dedicated(p.RowNumber(row)));
            QVERIFY(!p.CanEditCell(TAccessNrPanel::anNumber, row));
            QCOMPARE(p.CellHint(TAccessNrPanel::anFlow, row, true), QStringLiteral("This flow is dedicated to Quor Harnel"));
            g.GoToCell(TAccessNrPanel::anNumber, row);
            QCOMPARE(g.ProposeDelete(false, true), daNone);
            g.StdDel();
            QVERIFY(!p.RowNumber(row)->IsDeleted());
            QVERIFY(!Form.btnApply->isEnabled());
            // Another one can be deleted: marked, kept in its row.
            const int spare = Row(p, QStringLiteral("+46855530"));
            g.GoToCell(TAccessNrPanel::anNumber, spare);
            g.StdDel();
            QVERIFY(p.RowNumber(spare)->IsDeleted());
            QVERIFY(Form.btnApply->isEnabled());
        }));
    }

    // A number deleted, then hidden by the find bar, then Apply: it is gone from the server and from the
    // rows that come back when the find bar closes (they held the freed number).
    void aDeletedNumberHiddenByTheFindBarIsGone()
    {
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            TAccessNrPanel &p = *Form.AccessPanel();
            TRQGridFrame &g = *p.Grid();
            g.GoToCell(TAccessNrPanel::anNumber, Row(p, QStringLiteral("+46855530")));
            g.StdDel();
            g.ShowFind(true, false);
            g.FindBar()->SetCriterion(TAccessNrPanel::anNumber, QStringLiteral("0000000"));
            QTRY_VERIFY(g.HiddenCount() > 0);
            Form.btnApply->click();
            QVERIFY(!Form.btnApply->isEnabled());
            g.ShowFind(false, false);
            QCOMPARE(Row(p, QStringLiteral("+46855530")), -1);
            QVERIFY(Row(p, QStringLiteral("+46855520")) > 0);
        }));
        QCOMPARE(Bed.Column(QStringLiteral("SELECT b_no FROM b_number WHERE b_no_id = 3")), QStringList());
    }

    // A new B-number with an A-number, two areas and an assignment, stored by Apply; the next window reads
    // all of it from the server.
    // A long number and its alias typed: their columns widen to show them whole.
    void typedTextsAreNotCut()
    {
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            TAccessNrPanel &p = *Form.AccessPanel();
            TRQGridFrame &g = *p.Grid();
            Type(p, TAccessNrPanel::anNumber, g.RowCount() - 1, QStringLiteral("468555912345678"));
            const int row = Row(p, QStringLiteral("+468555912345678"));
            QVERIFY(row > 0);
            Type(p, TAccessNrPanel::anAlias, row, QStringLiteral("468555998765432"));
            for (const int col : {int(TAccessNrPanel::anNumber), int(TAccessNrPanel::anAlias)})
                QVERIFY2(g.ColWidth(col) >= g.NeededColWidth(col, row, row),
                         qPrintable(QStringLiteral("%1: %2 < %3").arg(col).arg(g.ColWidth(col)).arg(g.NeededColWidth(col, row, row))));
            QVERIFY(!g.Cells(TAccessNrPanel::anAlias, row).isEmpty());
        }));
    }

    void aNewNumberWithItsPartsIsSaved()
    {
        GrantWholeAreas(Bed, {QStringLiteral("nor"), QStringLiteral("sou")});
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            TAccessNrPanel &p = *Form.AccessPanel();
            TRQGridFrame &g = *p.Grid();
            Type(p, TAccessNrPanel::anNumber, g.RowCount() - 1, QStringLiteral("46855592"));
            const int row = Row(p, QStringLiteral("+46855592"));
            QVERIFY(row > 0);
            TBNumber *b = p.RowBNumber(row);
            QVERIFY(b);
            // The start object through the chooser, the pool through its list.
            QVERIFY(RunInModal<TStartObjectsForm>([&] { g.Edit(TAccessNrPanel::anObject, row); },
                                                  [&](TStartObjectsForm &Dlg) {
                                                      const int sales = GridRowOf(*Dlg.rqgItems, TStartObjectsForm::scFlowName,
                                                                                  QStringLiteral("Sales line"));
                                                      QVERIFY(sales > 0);
                                                      Dlg.rqgItems->GoToCell(TStartObjectsForm::scFlowName, sales);
                                                      Dlg.btnOK->click();
                                                  }));
            QCOMPARE(b->StartFlowId(), 4);
            QCOMPARE(g.Cells(TAccessNrPanel::anFlow, row), QStringLiteral("Sales line"));
            g.Edit(TAccessNrPanel::anPool, row);
            QCOMPARE(g.CurrentEditor(), p.cbIvrPool);
            QVERIFY(p.cbIvrPool->count() > 0);
            p.cbIvrPool->setCurrentIndex(0);
            g.CommitEditor();
            QVERIFY(b->IvrPool());
            // The A-number.
            g.GoToCell(TAccessNrPanel::anNumber, row);
            p.pmiAddANumClick();
            QTest::keyClicks(p.edtAccessNr, QStringLiteral("4670999"));
            g.CommitEditor();
            QCoreApplication::processEvents();
            QCOMPARE(b->ANumbers()->Count(), 1);
            TANumber *a = b->ANumbers()->GetItem(0);
            QCOMPARE(a->Number(), QStringLiteral("+4670999"));
            a->SetStartObject(b->GetStartObject());
            p.FillAccessRow(g.RowOf(a), a);
            // Two areas: the dialog keeps them for the insert and sends nothing.
            g.GoToCell(TAccessNrPanel::anNumber, row);
            QVERIFY(p.btnNrAreas->isEnabled());
            QCOMPARE(p.RowBNumber(row), b);
            QVERIFY(g.RowIsBlank(g.RowCount() - 1));
            // The start object's flow is read before the dialog opens.
            QVERIFY(!TAccessNrPanel::Dedicated(b));
            const bool opened = RunInModal<TAccessNrAreasForm>([&] { p.btnNrAreas->click(); }, [&](TAccessNrAreasForm &Dlg) {
                TRQObjectList pick;
                pick.Add(ModelSession().FindArea(QStringLiteral("nor")));
                pick.Add(ModelSession().FindArea(QStringLiteral("sou")));
                Dlg.slfAreas->SelectList(pick);
                Dlg.btnOK->click();
            });
            QVERIFY(opened);
            QCOMPARE(Calls("RQSetNumberAreas_2"), 0);
            QCOMPARE(b->GetAreas()->Count(), 2);
            // The assignment through the frame.
            TDlgAssignmentFrame &f = *p.fraAssignments;
            TRQGridFrame &ag = *f.rqgAssignments;
            QVERIFY(!ag.ReadOnly());
            ag.Edit(TDlgAssignmentFrame::acParameter, ag.RowCount() - 1);
            f.cbParameter->setCurrentIndex(f.cbParameter->findText(QStringLiteral("Language (Caller language)")));
            QStringList names;
            for (int i = 0; i < f.cbParameter->count(); ++i)
                names << f.cbParameter->itemText(i);
            QVERIFY2(f.cbParameter->currentIndex() >= 0, qPrintable(names.join(QLatin1Char('|'))));
            ag.CommitEditor();
            QCOMPARE(b->GetAssignments()->Count(), 1);
            b->GetAssignments()->GetAssignment(0)->SetValue(QStringLiteral("sv"));

            QVERIFY(Form.btnApply->isEnabled());
            Form.btnApply->click();
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
            QVERIFY(b->IsSaved());
            QVERIFY(!Form.btnApply->isEnabled());
        }));
        const QString id = Bed.Value(QStringLiteral("SELECT b_no_id FROM b_number WHERE b_no = '+46855592'"));
        QVERIFY(!id.isEmpty());
        QCOMPARE(Bed.Column(QStringLiteral("SELECT orgarea_name FROM number_area WHERE number_type = 0 AND number_id = ") +
                            id + QStringLiteral(" ORDER BY position")),
                 QStringList({"nor", "sou"}));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            TAccessNrPanel &p = *Form.AccessPanel();
            TRQGridFrame &g = *p.Grid();
            const int row = Row(p, QStringLiteral("+46855592"));
            QVERIFY(row > 0);
            g.GoToCell(TAccessNrPanel::anNumber, row);
            TBNumber *b = p.RowBNumber(row);
            QCOMPARE(b->StartFlowId(), 4);
            QVERIFY(b->IvrPool());
            QCOMPARE(b->AreasText(), QStringLiteral("nor~sou"));
            QCOMPARE(p.fraAssignments->rqgAssignments->Cells(TDlgAssignmentFrame::acValue, 1), QStringLiteral("Swedish"));
            QCOMPARE(g.Cells(TAccessNrPanel::anNumber, row + 1), QStringLiteral("+4670999"));
        }));
    }

    // Two rows with the same number: "Duplicate" on Apply and nothing sent. A refused insert: the server's
    // text under "Error saving B-number", and OK keeps the window open.
    // Two B-numbers stored with the same alias: the second's alias cell is marked, and the mouse resting
    // on it shows why.
    void aDuplicateAliasShowsItsReason()
    {
        Bed.Servers->Host().Exec(QStringLiteral("INSERT INTO b_number (b_no, alias_no, description, activated, "
                                                "start_flow_id, start_object_id, ivr_pool_id) VALUES ('+46855594', "
                                                "'+46855199', 'Second desk', 0, 0, 0, 1), ('+46855595', "
                                                "'+46855199', 'Third desk', 0, 0, 0, 1)"));
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(RunInDialogueFrm(Bed, [&](TDialogueFrm &Form) {
            Form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&Form));
            TAccessNrPanel &p = *Form.AccessPanel();
            TRQGridFrame &g = *p.Grid();
            const int row = Row(p, QStringLiteral("+46855594"));
            QVERIFY(row > 0);
            TValueState state = vsNormal;
            g.DoValidateCell(TAccessNrPanel::anAlias, row, state);
            QCOMPARE(state, vsDuplicate);
            g.Grid()->scrollTo(g.Model()->index(row - TRQGridFrame::FixedRows(), TAccessNrPanel::anAlias));
            QTableView *view = g.Grid();
            const QPoint at = view->visualRect(view->model()->index(row - TRQGridFrame::FixedRows(), TAccessNrPanel::anAlias)).center();
            QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
            QApplication::sendEvent(view->viewport(), &help);
            auto *hint = g.findChild<THintEx *>(QStringLiteral("GridHint"));
            QVERIFY(hint);
            QTRY_VERIFY(hint->isVisible());
            QCOMPARE(hint->HintText(), QStringLiteral("The alias already exists"));
            hint->HideHint();
        }));
    }

    void duplicatesAndRefusedInserts()
    {
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            TAccessNrPanel &p = *Form.AccessPanel();
            TRQGridFrame &g = *p.Grid();
            // The server holds a number this window does not know.
            // Reading the numbers, the start objects and the shown flow's objects changes no flow.
            QVERIFY(!Form.HasUnsavedFlows());
            QVERIFY(!Form.btnApply->isEnabled());
            Bed.Servers->Host().Exec(QStringLiteral("INSERT INTO b_number (b_no) VALUES ('+46855593')"));
            Type(p, TAccessNrPanel::anNumber, g.RowCount() - 1, QStringLiteral("46855593"));
            QVERIFY(!Form.HasUnsavedFlows());
            const int row = Row(p, QStringLiteral("+46855593"));
            QVERIFY(row > 0);
            TBNumber *b = p.RowBNumber(row);
            g.Edit(TAccessNrPanel::anPool, row);
            p.cbIvrPool->setCurrentIndex(0);
            g.CommitEditor();
            QVERIFY(b->IvrPool());
            QVERIFY(!Form.HasUnsavedFlows());
            QVERIFY(p.ValidateAccessNumbers());
            QVERIFY(!Form.HasUnsavedFlows());
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            Form.btnOK->click();
            QVERIFY(Form.isVisible());
            const QStringList shown = MessageBoxHook::ShownTexts();
            QVERIFY2(shown.size() == 1, qPrintable(shown.join(QLatin1Char('|'))));
            QVERIFY2(shown.at(0).startsWith(QStringLiteral("Error saving B-number +46855593: ")), qPrintable(shown.at(0)));
            QVERIFY(shown.at(0).contains(QStringLiteral("The number is in use by another B-number")));
            QVERIFY(b->IsNew());
            QVERIFY(Form.btnApply->isEnabled());

            // The same row now with another row's number: "Duplicate" and nothing sent.
            b->SetNumber(QStringLiteral("+46855520"));
            p.FillAccessRow(row, b);
            QCOMPARE(p.CellState(TAccessNrPanel::anNumber, row), int(vsDuplicate));
            const int before = int(Bed.Servers->Gateway().Requests().size());
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            Form.btnApply->click();
            QCOMPARE(MessageBoxHook::ShownTexts().mid(1), QStringList{"Duplicate A/B"});
            QCOMPARE(int(Bed.Servers->Gateway().Requests().size()), before);
            QVERIFY(Form.btnApply->isEnabled());
        }));
    }
};

QTEST_MAIN(TAccessNrPanelAdminTest)
#include "accessnrpanel_admin_qtest.moc"
