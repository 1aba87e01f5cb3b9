// "Direct routing prefixes" inside Admin with elevated access against the test servers: the rows in
// their order, a row moved and stored in the new order, every row deleted, a refused save keeping the
// rows, the editors' refusals and a new row typed cell by cell.
#include "telephony/gui/directroutingform.h"

#include "base/gui/messagedialogs.h"
#include "shell/admin/tests/findbar_helper.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/gridrowmoveframe.h"
#include "telephony/directrouting.h"
#include "telephony/gui/tests/servicenodetest_helper.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// Runs the event loop three times, so that events posted while one pass is handled still get a
// turn before the test looks at the grid. It waits for no fixed time, so work that depends on a
// timer is not covered.
void DrSettle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// The three rows are the starting point that the tests' expectations count on. They show as grid
// rows 1 to 3 and are items 0 to 2 in the form's list, since grid row 0 is the heading. The
// prefixes A01, B02 and C03 differ, so the prefix column alone tells the order. The empty area of
// the first row is shown as "[All]".
void DrSeed(TSpHost &Host)
{
    Host.Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES "
              "('admin', 'nor', 'North'), ('admin', 'sou', 'South')");
    Host.Exec("INSERT INTO direct_routing (orgarea_name, description, number, prefix) VALUES "
              "('', 'everyone', '468555100', 'A01'), ('nor', 'north line', '468555200-468555299', 'B02'), "
              "('sou', 'south line', '468555300', 'C03')");
}

} // namespace

// Each test passes Run a lambda that works on the open form, and checks the database after Run has
// returned. A QVERIFY or QCOMPARE that fails inside a lambda leaves only the lambda, not the test
// function. What has to be compared afterwards is therefore copied into locals captured by
// reference.
class TDirectRoutingFormTest : public TServiceNodeWindowTest<TDirectRoutingForm>
{
    Q_OBJECT

public:
    TDirectRoutingFormTest() : TServiceNodeWindowTest(QStringLiteral("actDirectRouting")) {}

protected:
    void Seed(TSpHost &Host) override { DrSeed(Host); }

private:
    // One text for each stored row, in the order of sequence_number, so that a single comparison
    // covers both content and order. A row for the empty area starts with the bar, as in
    // "|468555100|A01".
    QStringList Stored() const
    {
        return FBed.Column(QStringLiteral("SELECT orgarea_name || '|' || number || '|' || prefix FROM direct_routing "
                                          "ORDER BY sequence_number"));
    }
    // Opens the cell's editor, types the text and leaves it.
    static void Type(TRQGridFrame *Grid, int Col, int Row, const QString &Text)
    {
        Grid->GoToCell(Col, Row);
        Grid->Edit(Col, Row);
        QWidget *ed = Grid->CurrentEditor();
        if (auto *cb = qobject_cast<QComboBox *>(ed)) {
            // An entry from the list is chosen by its index. A text that is not in the list gives
            // -1, which first clears the choice, and the text is then set as if typed by hand; the
            // refused save relies on this to enter "xyz".
            const int index = cb->findText(Text);
            cb->setCurrentIndex(index);
            if (index < 0)
                cb->setEditText(Text);
        } else if (auto *le = qobject_cast<QLineEdit *>(ed)) {
            // The old text goes first, then the new one arrives key by key, so the editor's own
            // filtering of keys takes part as it does for a user.
            le->clear();
            QTest::keyClicks(le, Text);
        }
        // Committing can open a message box or move on to the next cell's editor. A test that
        // expects a box has to queue its answer before calling Type.
        Grid->CommitEditor();
        DrSettle();
    }

private slots:
    void aRowMovedUpIsStoredInTheNewOrder()
    {
        QVERIFY(Run([&](TDirectRoutingForm &Form) {
            QCOMPARE(Form.windowTitle(), QStringLiteral("Direct routing prefixes"));
            TRQGridFrame *g = Form.rqgRows;
            QCOMPARE(g->Cells(0, 1), QStringLiteral("[All]"));
            QCOMPARE(g->Cells(0, 2), QStringLiteral("North"));
            // Just the first three entries are compared, so further areas in the list do not
            // disturb the test.
            QCOMPARE(ComboItems(Form.cbArea).mid(0, 3), (QStringList{"[All]", "North", "South"}));
            g->GoToCell(TDirectRoutingForm::drNumber, 3);
            Form.rmfMove->btnUp->click();
            DrSettle();
            QCOMPARE(g->Cells(TDirectRoutingForm::drPrefix, 2), QStringLiteral("C03"));
            // The move has to reach the form's list and not just the grid: grid row 2 is item 1.
            QCOMPARE(Form.List()->GetItem(1)->Prefix(), QStringLiteral("C03"));
            Form.accept();
            QVERIFY(!Form.isVisible());
        }));
        QCOMPARE(Stored(), (QStringList{"|468555100|A01", "sou|468555300|C03", "nor|468555200-468555299|B02"}));
    }

    // North's row chosen, a prefix typed in the find bar that hides the rows above it, the criterion
    // emptied: the rows stand in the list's order again, and what OK stores and the window opened again
    // shows is what was shown, a description changed on the way.
    void theFindBarClearedShowsTheListsOrder()
    {
        QStringList shown;
        QVERIFY(Run([&](TDirectRoutingForm &Form) {
            Form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&Form));
            TRQGridFrame *g = Form.rqgRows;
            g->GoToCell(TDirectRoutingForm::drPrefix, 2);
            QVERIFY(TypeFindCriterion(*g, TDirectRoutingForm::drPrefix, QStringLiteral("C0")));
            // Rows filtered out are missing from the column's text, so one prefix is left of
            // three.
            QCOMPARE(GridColumnTexts(*g, TDirectRoutingForm::drPrefix), QStringLiteral("C03"));
            QVERIFY(EmptyFindCriterion(*g));
            QCOMPARE(GridColumnTexts(*g, TDirectRoutingForm::drPrefix), QStringLiteral("A01, B02, C03"));
            QVERIFY(CloseFindBar(*g));
            // Row 2 is North's row again only because the filter has been cleared; the edit would
            // otherwise land on whatever row the filter left there.
            Type(g, TDirectRoutingForm::drDescr, 2, QStringLiteral("north lines"));
            for (int r = 1; r < g->RowCount(); ++r)
                if (g->RQObjects(r))
                    shown << g->Cells(TDirectRoutingForm::drPrefix, r);
            Form.accept();
            QVERIFY(!Form.isVisible());
        }));
        QCOMPARE(shown, (QStringList{"A01", "B02", "C03"}));
        QCOMPARE(Stored(), (QStringList{"|468555100|A01", "nor|468555200-468555299|B02", "sou|468555300|C03"}));
        // A second window reads the rows back from the database, which shows that the order and
        // the new description were both stored.
        QVERIFY(Run([&](TDirectRoutingForm &Form) {
            QCOMPARE(GridColumnTexts(*Form.rqgRows, TDirectRoutingForm::drPrefix), QStringLiteral("A01, B02, C03"));
            QCOMPARE(Form.rqgRows->Cells(TDirectRoutingForm::drDescr, 2), QStringLiteral("north lines"));
        }));
    }

    // A new row typed, then a criterion in the find bar that hides every row: Escape ends the filter and
    // leaves the window open with the new row, wherever the focus stands then (in the criterion, on
    // another control, nowhere once the control that had it went).
    void escapeWithEveryRowFoundAwayEndsTheFilter_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("criterion") << "criterion";
        QTest::newRow("another control") << "button";
        QTest::newRow("nowhere") << "none";
    }
    void escapeWithEveryRowFoundAwayEndsTheFilter()
    {
        QFETCH(QString, focus);
        QStringList open;
        int rows = 0;
        QVERIFY(Run([&](TDirectRoutingForm &Form) {
            Form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&Form));
            TRQGridFrame *g = Form.rqgRows;
            // With three rows the grid has five: the heading, the rows 1 to 3 and the blank row,
            // so blank is 4.
            const int blank = g->RowCount() - 1;
            Type(g, TDirectRoutingForm::drArea, blank, QStringLiteral("South"));
            // Leaving the area cell has already opened the number editor, and leaving the number
            // opens the prefix editor. The keys therefore go straight to the form's editors, and
            // the events must be settled before the next one is used.
            QTest::keyClicks(Form.edtNumber, QStringLiteral("468555400"));
            g->CommitEditor();
            DrSettle();
            QTest::keyClicks(Form.edtPrefix, QStringLiteral("D04"));
            g->CommitEditor();
            DrSettle();
            QVERIFY(g->RQObjects(blank) && g->RQObjects(blank)->IsNew());
            // The second round shows that a filter can be set and ended again after Escape has
            // ended the first.
            for (int i = 0; i < 2; ++i) {
                QVERIFY(TypeFindCriterion(*g, TDirectRoutingForm::drPrefix, QStringLiteral("ZZ")));
                QCOMPARE(GridColumnTexts(*g, TDirectRoutingForm::drPrefix), QString());
                if (focus == QLatin1String("button"))
                    Form.btnOK->setFocus();
                else if (focus == QLatin1String("none") && QApplication::focusWidget())
                    QApplication::focusWidget()->clearFocus();
                DrSettle();
                QWidget *target = QApplication::focusWidget();
                // With no focus widget the key goes to the form itself, which is the "nowhere"
                // case.
                QTest::keyClick(target ? target : static_cast<QWidget *>(&Form), Qt::Key_Escape);
                DrSettle();
                // "1 0" stands for a visible window and a filter that is off.
                open << QStringLiteral("%1 %2").arg(Form.isVisible()).arg(g->Filter());
                // If Escape closed the window, the lambda ends here; open is then one entry short
                // or holds a "0 ..." entry, and the comparison after Run fails.
                if (!Form.isVisible())
                    return;
            }
            // The blank row has no object behind it and is not counted, which leaves the three
            // seeded rows and the new one.
            for (int r = 1; r < g->RowCount(); ++r)
                if (g->RQObjects(r))
                    ++rows;
            // The form is left open with an unsaved row, so the answer No is queued for the next
            // message box.
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
        }));
        QCOMPARE(open, (QStringList{"1 0", "1 0"}));
        QCOMPARE(rows, 4);
    }

    void everyRowDeletedStoresAnEmptyList()
    {
        QVERIFY(Run([&](TDirectRoutingForm &Form) {
            TRQGridFrame *g = Form.rqgRows;
            // A deleted row stays in the grid, marked as deleted, until the save. The row numbers
            // do not shift, and the loop can count upwards.
            for (int r = 1; r <= 3; ++r) {
                g->GoToCell(0, r);
                g->StdDelete();
            }
            QVERIFY(Form.List()->GetItem(2)->IsDeleted());
            // Starts as true, so that a false afterwards can only come from the handler, which
            // refuses to edit a deleted row.
            bool can = true;
            g->OnEditQuery()(g, TDirectRoutingForm::drNumber, 1, can);
            QVERIFY(!can);
            Form.accept();
            QVERIFY(!Form.isVisible());
        }));
        QCOMPARE(Stored(), QStringList());
        // Three rows deleted in one save give one log entry, not three.
        QCOMPARE(FBed.Value(QStringLiteral("SELECT COUNT(*) FROM admin_log WHERE object_category = "
                                           "'Direct routing prefix'")),
                 QStringLiteral("1"));
    }

    void aRefusedSaveKeepsTheRowsAndTheWindow()
    {
        QStringList shown;
        QVERIFY(Run([&](TDirectRoutingForm &Form) {
            TRQGridFrame *g = Form.rqgRows;
            // A typed key name the system does not know: kept as typed, refused by the server.
            Type(g, TDirectRoutingForm::drArea, 3, QStringLiteral("xyz"));
            QCOMPARE(g->Cells(0, 3), QStringLiteral("xyz"));
            QVERIFY(Form.List()->GetItem(2)->IsChanged());
            Form.accept();
            QVERIFY(Form.isVisible());
            shown = MessageBoxHook::ShownTexts();
            // The edited row still counts as changed after the refusal, so the edit is not lost,
            // while the untouched first row still counts as saved.
            QVERIFY(Form.List()->GetItem(2)->IsChanged());
            QVERIFY(Form.List()->GetItem(0)->IsSaved());
        }));
        QCOMPARE(shown, QStringList{"The change could not be saved because: The organisation area is unknown [41302]"});
        QCOMPARE(Stored().size(), 3);
    }

    void theEditorsRefuseAndANewRowIsTyped()
    {
        QStringList asked;
        QVERIFY(Run([&](TDirectRoutingForm &Form) {
            TRQGridFrame *g = Form.rqgRows;
            // The number editor keeps the form of a number while typing.
            int caret = 11;
            // The leading 0, the letter and the second hyphen are dropped. With three characters
            // gone before it, the caret moves from 11 to 8, the end of the text.
            QCOMPARE(TDirectRoutingForm::KeepNumberChars(QStringLiteral("0468a55-1-2"), caret),
                     QStringLiteral("46855-12"));
            QCOMPARE(caret, 8);
            caret = 3;
            // Here the hyphen after two digits goes. It stood before the caret, which moves back
            // from 3 to 2 and so stays in front of the 8.
            QCOMPARE(TDirectRoutingForm::KeepNumberChars(QStringLiteral("46-8"), caret), QStringLiteral("468"));
            QCOMPARE(caret, 2);
            // "~" cannot be typed into a description.
            g->GoToCell(TDirectRoutingForm::drDescr, 1);
            g->Edit(TDirectRoutingForm::drDescr, 1);
            Form.edtDescr->clear();
            QTest::keyClicks(Form.edtDescr, QStringLiteral("a~b"));
            QCOMPARE(Form.edtDescr->text(), QStringLiteral("ab"));
            g->HideEditor();
            // A descending interval is refused with the ascending text; Cancel puts the old number back.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel, QMessageBox::Cancel});
            Type(g, TDirectRoutingForm::drNumber, 2, QStringLiteral("468555299-468555200"));
            QCOMPARE(g->Cells(TDirectRoutingForm::drNumber, 2), QStringLiteral("468555200-468555299"));
            Type(g, TDirectRoutingForm::drPrefix, 2, QStringLiteral("AB"));
            asked = MessageBoxHook::ShownTexts();

            // A new row on the blank row: the area, then the number, then the prefix.
            const int blank = g->RowCount() - 1;
            Type(g, TDirectRoutingForm::drArea, blank, QStringLiteral("South"));
            // The cast gives null both for a row without an object and for an object of another
            // type, so the next check covers both.
            auto *row = dynamic_cast<TDirectRouting *>(g->RQObjects(blank));
            QVERIFY(row && row->IsNew());
            // Typing in the blank row turns it into a real row, and a fresh blank row is added
            // below it: the count goes from 5 to 6.
            QCOMPARE(g->RowCount(), blank + 2);
            QVERIFY(!g->RQObjects(blank + 1));
            QCOMPARE(g->CurrentEditor(), static_cast<QWidget *>(Form.edtNumber));
            QCOMPARE(Form.CellHint(TDirectRoutingForm::drNumber, blank), QStringLiteral("Missing value"));
            QTest::keyClicks(Form.edtNumber, QStringLiteral("468555400"));
            g->CommitEditor();
            DrSettle();
            QCOMPARE(g->CurrentEditor(), static_cast<QWidget *>(Form.edtPrefix));
            QTest::keyClicks(Form.edtPrefix, QStringLiteral("d0g4"));
            // The g is dropped while typing and the d keeps its lower case, which is also how the
            // prefix is stored.
            QCOMPARE(Form.edtPrefix->text(), QStringLiteral("d04"));
            g->CommitEditor();
            Form.accept();
            QVERIFY(!Form.isVisible());
        }));
        QCOMPARE(asked, (QStringList{"The numbers in the interval need to be in ascending order",
                                     "Value is too short; it must be at least 3 valid characters."}));
        QCOMPARE(Stored().last(), QStringLiteral("sou|468555400|d04"));
    }

    void screenshot()
    {
        // The picture is made only on request; without the variable the test is skipped and does
        // not fail. The directory must already exist, since saving does not create it.
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR not set");
        QVERIFY(Run([&](TDirectRoutingForm &Form) {
            DrSettle();
            QVERIFY(Form.grab().save(QDir(dir).filePath(QStringLiteral("direct-routing.png"))));
        }));
    }
};

QTEST_MAIN(TDirectRoutingFormTest)
#include "directroutingform_admin_qtest.moc"
