// "Extensions" inside Admin against the test servers, opened through its action: an area without
// locations, the in-use checks of typed runs, grouping, a stored and a new number kept apart, Cancel,
// the question on an area change, and a save with one refused number.
#include "telephony/gui/agentdnform.h"

#include "base/gui/messagedialogs.h"
#include "model/orgarea.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/kit/exportdialog.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/gridframe.h"
#include "telephony/dn.h"
#include "telephony/gui/tests/servicenodetest_helper.h"
#include "telephony/location.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTableView>
#include <QTimer>

namespace {

// The data the expected counts and texts rest on: area North with the locations Office and Depot
// and five numbers, area South with no location at all. A change here shifts the row counts, the
// run texts and the stored lists in the tests below.
void SeedExtensions(TSpHost &Host)
{
    Host.Exec("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
              "object_class_gui_description) VALUES ('admin', 'own', 'Own', 'locationDns', 'Extension locations')");
    Host.Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, subarea_name, "
              "subarea_gui_description) VALUES ('admin', 'nor', 'North', '', ''), ('admin', 'sou', 'South', '', '')");
    // OR IGNORE keeps an area that is already in the table instead of failing on it.
    Host.Exec("INSERT OR IGNORE INTO orgarea (orgarea_name, gui_description) VALUES ('nor', 'North'), "
              "('sou', 'South')");
    Host.Exec("INSERT INTO location (location_id, location_name, orgarea_name, location_type) VALUES "
              "(10, 'Office', 'nor', 'dn'), (11, 'Depot', 'nor', 'dn')");
    // 1147 to 1149 follow one another so that grouping can make a run of them; 1160 stays single
    // at the same location, and 2000 is the only number of the Depot.
    Host.Exec("INSERT INTO dn (dn_id, dn_number, location_id) VALUES (1, '1147', 10), (2, '1148', 10), "
              "(3, '1149', 10), (4, '1160', 10), (5, '2000', 11)");
}

// The grid's rows as "location/number" texts in the order shown. Row 0 holds the captions and is
// left out, and so is a row without an object, such as the blank one at the end for a new entry.
QStringList DnRows(const TRQGridFrame *Grid)
{
    QStringList rows;
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (Grid->RQObjects(r))
            rows << Grid->Cells(0, r) + QLatin1Char('/') + Grid->Cells(1, r);
    return rows;
}

// Finds the first row whose number cell is exactly Text, or -1. While grouping is on, 1147 is not
// found, because its row reads "1147-1149".
int DnRow(const TRQGridFrame *Grid, const QString &Text)
{
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (Grid->RQObjects(r) && Grid->Cells(1, r) == Text)
            return r;
    return -1;
}

} // namespace

// A test works on the open window through InWindow and compares the result with the grid, with the
// messages recorded by MessageBoxHook, or with the server's table through Stored. A failed check
// inside the lambda leaves only the lambda, so values needed after the window has closed are
// copied to variables outside. The counts take the five seeded numbers as the starting point.
class TAgentDnFormTest : public TServiceNodeWindowTest<TAgentDnForm>
{
    Q_OBJECT

public:
    TAgentDnFormTest() : TServiceNodeWindowTest(QStringLiteral("actExtentions"), true) { FElevated = false; }

protected:
    void Seed(TSpHost &Host) override { SeedExtensions(Host); }

private:
    // Besides the steps of the test, the test bed gets a second callback that queues the answer No
    // for a message box, for tests that end with unsaved rows.
    bool InWindow(const std::function<void(TAgentDnForm &)> &Inside)
    {
        return FBed.InWindow(Inside, [] { MessageBoxHook::SetNextAnswers({QMessageBox::No}); });
    }
    // Read straight from the server's table, so it shows what was really saved, whatever the grid
    // displays. Sorted by location and number, which lets a test compare the whole list at once.
    QStringList Stored()
    {
        QStringList rows;
        for (const QVariantList &r :
             FBed.Host().Query("SELECT l.location_name || '/' || d.dn_number FROM dn d JOIN location l ON "
                               "l.location_id = d.location_id ORDER BY l.location_name, d.dn_number"))
            rows << r.value(0).toString();
        return rows;
    }
    // Several passes, because a step run from the event queue may itself queue another one, for
    // example the opening of the next cell after a commit.
    static void Settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    // The window reacts to a change of the index, so choosing the area already shown does nothing.
    // An unknown name gives -1 and clears the choice.
    static void ChooseArea(TAgentDnForm &Form, const QString &Name)
    {
        Form.cbOrgArea->setCurrentIndex(Form.cbOrgArea->findText(Name));
    }
    // A new row: the location picked on the blank row, then the number typed.
    static int NewRow(TAgentDnForm &Form, const QString &Location, const QString &Number)
    {
        TRQGridFrame *grid = Form.sgDn;
        // The blank row is the last one. Once it is filled, a new blank row follows below it, so
        // this index still names the new entry and can be returned.
        const int blank = grid->RowCount() - 1;
        grid->GoToCell(0, blank);
        grid->Edit(0, blank);
        if (auto *cb = qobject_cast<QComboBox *>(grid->CurrentEditor()))
            cb->setCurrentIndex(cb->findText(Location));
        grid->CommitEditor();
        Settle();
        // After a location is chosen the number cell opens by itself. That editor is closed here,
        // so that the number is typed into one opened explicitly in the next step.
        grid->HideEditor();
        grid->GoToCell(1, blank);
        grid->Edit(1, blank);
        if (auto *ed = qobject_cast<QLineEdit *>(grid->CurrentEditor()))
            ed->setText(Number);
        // The number is checked on this commit and a refusal shows its message now. Answers for it
        // must therefore be queued before NewRow is called.
        grid->CommitEditor();
        Settle();
        return blank;
    }

private slots:

    void showsTheAreasExtensions()
    {
        QVERIFY(InWindow([&](TAgentDnForm &Form) {
            QCOMPARE(Form.windowTitle(), QStringLiteral("Extensions"));
            ChooseArea(Form, QStringLiteral("North"));
            Settle();
            QCOMPARE(Form.sgDn->Captions(0), QStringLiteral("Extension location"));
            QCOMPARE(Form.sgDn->Captions(1), QStringLiteral("Extension"));
            // Four numbers of the Office and one of the Depot; the blank row has no object and is
            // not counted.
            QCOMPARE(DnRows(Form.sgDn).size(), 5);
            QVERIFY(DnRows(Form.sgDn).contains(QStringLiteral("Depot/2000")));
            QVERIFY(!Form.pnlNote->isVisible());
            QVERIFY(Form.sgDn->isEnabled());
        }));
    }

    void anAreaWithoutLocationsShowsTheNote()
    {
        QVERIFY(InWindow([&](TAgentDnForm &Form) {
            ChooseArea(Form, QStringLiteral("South"));
            Settle();
            QCOMPARE(Form.OrgArea()->GuiName(), QStringLiteral("South"));
            QVERIFY(Form.pnlNote->isVisible());
            QVERIFY(Form.pnlNote->text().startsWith(QStringLiteral("This organisation area contains no locations.")));
            QVERIFY(!Form.sgDn->isEnabled());
            // With no location to choose from, the disabled grid must not propose a new row
            // either.
            QCOMPARE(Form.sgDn->ProposeAdd(), aaNone);
        }));
    }

    void aTypedRunOverAStoredNumberIsRefused()
    {
        QVERIFY(InWindow([&](TAgentDnForm &Form) {
            ChooseArea(Form, QStringLiteral("North"));
            Settle();
            // InUse returns the taken part of the run, not the whole of it: of 1147 to 1150 the
            // Office has 1147, 1148 and 1149, while 1150 is free.
            QCOMPARE(Form.InUse(QStringLiteral("1147-1150"),
                                static_cast<TLocation *>(Form.Locations()->GetByGuiName(QStringLiteral("Office"))),
                                nullptr),
                     QStringLiteral("1147-1149"));
            // Cancel gives up the typed text. The run 1149-1152 meets a stored number only at its
            // first one, so the message names 1149 alone.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            NewRow(Form, QStringLiteral("Office"), QStringLiteral("1149-1152"));
            QCOMPARE(MessageBoxHook::ShownTexts().value(0), QStringLiteral("The extensions 1149 are already in use."));
            // A free run on the other location is accepted and makes four numbers.
            MessageBoxHook::Reset();
            // Switched on again with no answers queued; the empty list of texts further down then
            // shows that the second attempt raised no message.
            MessageBoxHook::Activate();
            // The refused entry keeps its row with the location already chosen. It is the last but
            // one, above the blank row.
            const int row = Form.sgDn->RowCount() - 2;
            Form.sgDn->GoToCell(0, row);
            Form.sgDn->Edit(0, row);
            // A number has to be unique only within its location. Moved to the Depot, the same run
            // is free, although the Office still has 1149.
            if (auto *cb = qobject_cast<QComboBox *>(Form.sgDn->CurrentEditor()))
                cb->setCurrentIndex(cb->findText(QStringLiteral("Depot")));
            Form.sgDn->CommitEditor();
            Settle();
            Form.sgDn->HideEditor();
            Form.sgDn->GoToCell(1, row);
            Form.sgDn->Edit(1, row);
            if (auto *ed = qobject_cast<QLineEdit *>(Form.sgDn->CurrentEditor()))
                ed->setText(QStringLiteral("1149-1152"));
            Form.sgDn->CommitEditor();
            Settle();
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
            // A typed run is kept as one TDnGroup in its row, even with grouping off; 1149 to 1152
            // count as four numbers.
            auto *group = dynamic_cast<TDnGroup *>(Form.sgDn->RQObjects(row));
            QVERIFY(group);
            QCOMPARE(group->Count(), 4);
            QVERIFY(Form.SaveChanges(false));
            // Five seeded numbers and four new ones make nine, with 1149 now stored once for each
            // of the two locations.
            QCOMPARE(Stored(), (QStringList{"Depot/1149", "Depot/1150", "Depot/1151", "Depot/1152", "Depot/2000",
                                            "Office/1147", "Office/1148", "Office/1149", "Office/1160"}));
        }));
    }

    // The run typed over the new 1247 contains 1247 itself. The row's own number must not count as
    // taken, or the entry would be refused because of itself.
    void aNewSingleTurnedIntoAFreeRun()
    {
        QVERIFY(InWindow([&](TAgentDnForm &Form) {
            ChooseArea(Form, QStringLiteral("North"));
            Settle();
            MessageBoxHook::Activate();
            const int row = NewRow(Form, QStringLiteral("Office"), QStringLiteral("1247"));
            QCOMPARE(Form.sgDn->Cells(1, row), QStringLiteral("1247"));
            Form.sgDn->GoToCell(1, row);
            Form.sgDn->Edit(1, row);
            if (auto *ed = qobject_cast<QLineEdit *>(Form.sgDn->CurrentEditor()))
                ed->setText(QStringLiteral("1247-1250"));
            Form.sgDn->CommitEditor();
            Settle();
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
            QCOMPARE(Form.sgDn->Cells(1, row), QStringLiteral("1247-1250"));
        }));
    }

    void groupingShowsRunsAndKeepsStatesApart()
    {
        QVERIFY(InWindow([&](TAgentDnForm &Form) {
            ChooseArea(Form, QStringLiteral("North"));
            Settle();
            MessageBoxHook::Activate();
            // Chosen to follow directly on the stored 1149: by its value alone it would extend the
            // run to 1147-1150.
            NewRow(Form, QStringLiteral("Office"), QStringLiteral("1150"));
            Form.cbGrouping->click();
            Settle();
            const QStringList rows = DnRows(Form.sgDn);
            QVERIFY2(rows.contains(QStringLiteral("Office/1147-1149")), qPrintable(rows.join(QLatin1Char(' '))));
            QVERIFY(rows.contains(QStringLiteral("Office/1160")));
            // The new 1150 follows the stored run but is not grouped with it.
            QVERIFY(rows.contains(QStringLiteral("Office/1150")));
            const int run = DnRow(Form.sgDn, QStringLiteral("1147-1149"));
            QVERIFY(run > 0);
            // The text of a stored run cannot be typed over, while its location stays editable.
            QVERIFY(!Form.sgDn->IsCellEditable(1, run));
            QVERIFY(Form.sgDn->IsCellEditable(0, run));
            // Ungrouping gives the single rows back.
            Form.cbGrouping->click();
            Settle();
            // The five stored numbers and the new 1150, which has to survive the change to groups
            // and back without being saved.
            QCOMPARE(DnRows(Form.sgDn).size(), 6);
        }));
    }

    // Grouped, ungrouped and grouped again: the locations keep the order they were read in, the single rows
    // come back in the order the groups showed them.
    void ungroupingKeepsTheRowOrder()
    {
        // Filled inside the window and compared after it has closed, so that a difference in one
        // step does not keep the later steps from being recorded.
        QStringList read, grouped, ungrouped, regrouped;
        QVERIFY(InWindow([&](TAgentDnForm &Form) {
            ChooseArea(Form, QStringLiteral("North"));
            Settle();
            read = DnRows(Form.sgDn);
            Form.cbGrouping->click();
            Settle();
            grouped = DnRows(Form.sgDn);
            Form.cbGrouping->click();
            Settle();
            ungrouped = DnRows(Form.sgDn);
            Form.cbGrouping->click();
            Settle();
            regrouped = DnRows(Form.sgDn);
        }));
        QCOMPARE(read, (QStringList{"Depot/2000", "Office/1147", "Office/1148", "Office/1149", "Office/1160"}));
        QCOMPARE(grouped, (QStringList{"Depot/2000", "Office/1147-1149", "Office/1160"}));
        QCOMPARE(ungrouped, read);
        QCOMPARE(regrouped, grouped);
    }

    // Grouping on when the window closed (with Cancel or OK): the next opening shows the rows grouped, under
    // their captions, the columns as wide as they were, and turning grouping off shows the single rows.
    void reopenedWithGroupingShowsItsRows_data()
    {
        // "ok" chooses the button that closes the window, "restart" whether the main window is
        // built anew before the second opening.
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("restart");
        QTest::newRow("Cancel") << false << false;
        QTest::newRow("OK") << true << false;
        QTest::newRow("OK, restart") << true << true;
    }
    void reopenedWithGroupingShowsItsRows()
    {
        QFETCH(bool, ok);
        QFETCH(bool, restart);
        QList<int> widths, reopenedWidths;
        QVERIFY(InWindow([&](TAgentDnForm &Form) {
            Form.show();
            ChooseArea(Form, QStringLiteral("North"));
            Settle();
            Form.cbGrouping->click();
            Settle();
            // Measured with grouping on, just before the window closes; the second opening has to
            // bring back these widths whichever button is used.
            widths = {Form.sgDn->ColWidth(0), Form.sgDn->ColWidth(1)};
            (ok ? Form.btnOK : Form.btnCancel)->click();
        }));
        // Closing and destroying the main window and starting the bed again shows that the
        // grouping and the widths do not live only in the memory of the old window.
        if (restart) {
            FBed.Main->close();
            FBed.Main.reset();
            QVERIFY(FBed.Start());
        }
        QStringList grouped, ungrouped, captions;
        bool checked = false, inView = false;
        QVERIFY(InWindow([&](TAgentDnForm &Form) {
            Form.show();
            // Column positions and the width of the viewport mean something only when the window
            // is on the screen and laid out.
            QVERIFY(QTest::qWaitForWindowExposed(&Form));
            Settle();
            // No area is chosen this time. The window has to come up with the rows of North and
            // the grouping on by itself.
            checked = Form.cbGrouping->isChecked();
            captions = QStringList{Form.sgDn->Captions(0), Form.sgDn->Captions(1)};
            grouped = DnRows(Form.sgDn);
            reopenedWidths = {Form.sgDn->ColWidth(0), Form.sgDn->ColWidth(1)};
            // Shown from the location column on, both columns in the grid's width.
            const QTableView *view = Form.sgDn->Grid();
            // Position 0 means that the view is not scrolled sideways, and the right edge of the
            // second column must not pass the edge of the viewport.
            inView = view->columnViewportPosition(0) == 0 &&
                     view->columnViewportPosition(1) + view->columnWidth(1) <= view->viewport()->width();
            // The box is expected to be checked already, so this click turns grouping off.
            Form.cbGrouping->click();
            Settle();
            ungrouped = DnRows(Form.sgDn);
        }));
        QVERIFY(checked);
        QVERIFY(inView);
        QCOMPARE(captions, (QStringList{"Extension location", "Extension"}));
        QCOMPARE(grouped, (QStringList{"Depot/2000", "Office/1147-1149", "Office/1160"}));
        QCOMPARE(ungrouped, (QStringList{"Depot/2000", "Office/1147", "Office/1148", "Office/1149", "Office/1160"}));
        QCOMPARE(reopenedWidths, widths);
    }

    // 10,018 new numbers saved with OK: a busy cursor and the progress shown while the calls go, in
    // requests the server takes, every number stored once.
    void tenThousandNumbersAreSavedInBundlesWithProgress()
    {
        bool busy = false, progressShown = false;
        bool closed = false;
        QVERIFY(InWindow([&](TAgentDnForm &Form) {
            ChooseArea(Form, QStringLiteral("North"));
            Settle();
            MessageBoxHook::Activate();
            // Both ends count, which makes 10000 numbers, exactly the most a sequence can hold.
            NewRow(Form, QStringLiteral("Office"), QStringLiteral("40000-49999"));
            // The plus form gives a first number and how many follow it: 50000+17 runs from 50000
            // to 50017, that is 18 numbers and 10018 with the run above.
            NewRow(Form, QStringLiteral("Depot"), QStringLiteral("50000+17"));
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
            // Forgets the requests made while opening and filling the window, so that those
            // counted below belong to the save.
            FBed.Servers->Gateway().ClearRequests();
            // Runs inside the save, at its first look at the event queue.
            QTimer::singleShot(0, &Form, [&] {
                busy = QApplication::overrideCursor() &&
                       QApplication::overrideCursor()->shape() == Qt::WaitCursor;
                // Looked up by its object name. The maximum is the count of numbers, 10018, and
                // not the number of requests.
                auto *progress = Form.findChild<QProgressDialog *>(QStringLiteral("SaveProgress"));
                progressShown = progress && progress->isVisible() && progress->maximum() == 10018;
            });
            Form.btnOK->click();
            Settle();
            // Must be read here, while the form still exists.
            closed = !Form.isVisible();
        }));
        QVERIFY(busy);
        QVERIFY(progressShown);
        QVERIFY(closed);
        // The wait cursor has to be taken back after the save; an override left behind would stay
        // on the whole application.
        QVERIFY(!QApplication::overrideCursor());
        int sent = 0;
        for (const TGatewayRequest &r : FBed.Servers->Gateway().Requests()) {
            // The limit holds for a single request, so a save of this size has to be split over
            // several of them.
            QVERIFY2(r.Procedures.size() <= DnSaveBundleSize,
                     qPrintable(QString::number(r.Procedures.size())));
            sent += int(r.Procedures.count(QStringLiteral("AddDN")));
        }
        QCOMPARE(sent, 10018);
        // None of the new numbers equals a seeded one, so the five simply add up. Together with
        // the 10018 calls counted above, this many different numbers means that none was sent
        // twice.
        QCOMPARE(FBed.Host().Query("SELECT COUNT(DISTINCT dn_number) FROM dn").value(0).value(0).toInt(),
                 10018 + 5);
    }

    void cancelClosesAtOnceAndAnAreaChangeAsks()
    {
        bool closed = false;
        QVERIFY(InWindow([&](TAgentDnForm &Form) {
            ChooseArea(Form, QStringLiteral("North"));
            Settle();
            MessageBoxHook::Activate();
            // An unsaved row is what makes the change of area ask its question.
            NewRow(Form, QStringLiteral("Office"), QStringLiteral("1300"));
            MessageBoxHook::Reset();
            // Cancel on the question keeps the old area.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            ChooseArea(Form, QStringLiteral("South"));
            Settle();
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{"Do you want to save changes?"});
            // The combo box already stood on South when the question came. Cancel must set it back
            // as well, or it would name another area than the rows in the grid.
            QCOMPARE(Form.OrgArea()->GuiName(), QStringLiteral("North"));
            QCOMPARE(Form.cbOrgArea->currentText(), QStringLiteral("North"));
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            // The Cancel button drops the unsaved 1300 without a question, unlike the change of
            // area above.
            Form.btnCancel->click();
            closed = !Form.isVisible();
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
        }));
        QVERIFY(closed);
        QVERIFY(!Stored().contains(QStringLiteral("Office/1300")));
    }

    void aRefusedNumberIsReportedAndTheOthersSaved()
    {
        QVERIFY(InWindow([&](TAgentDnForm &Form) {
            ChooseArea(Form, QStringLiteral("North"));
            Settle();
            MessageBoxHook::Activate();
            // Both numbers are still free when they are typed, so the window's own check lets them
            // pass; only the save can find the conflict.
            NewRow(Form, QStringLiteral("Office"), QStringLiteral("1400"));
            NewRow(Form, QStringLiteral("Office"), QStringLiteral("1401"));
            // Someone else stores 1401 meanwhile: the server answers 3 for it.
            FBed.Host().Exec("INSERT INTO dn (dn_number, location_id) VALUES ('1401', 10)");
            MessageBoxHook::Reset();
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            // False as soon as one number is refused, although the others have been stored.
            QVERIFY(!Form.SaveChanges(false));
            const QStringList texts = MessageBoxHook::ShownTexts();
            QCOMPARE(texts.size(), 1);
            QVERIFY2(texts.first().startsWith(QStringLiteral("The changes to extension could not be saved: \"")),
                     qPrintable(texts.first()));
            // The grid is moved to the refused number, so the user lands on the row to correct.
            QCOMPARE(Form.sgDn->Cells(1, Form.sgDn->Row()), QStringLiteral("1401"));
            QVERIFY(Stored().contains(QStringLiteral("Office/1400")));
            // The saved new number has no id: read-only until the area is read again.
            const int saved = DnRow(Form.sgDn, QStringLiteral("1400"));
            QVERIFY(Form.sgDn->RQObjects(saved)->IsSaved());
            QVERIFY(!Form.sgDn->IsCellEditable(1, saved));
            Form.sgDn->GoToCell(0, saved);
            // What cannot be edited for want of an id cannot be proposed for deletion either.
            QCOMPARE(Form.sgDn->ProposeDelete(false, false), daNone);
        }));
    }

    // A run past the limit of a sequence: refused with its reason, the old text back, and OK then sends
    // nothing.
    void aRunOfTwentyThousandIsRefusedAndNothingSent()
    {
        QStringList shown;
        bool stillOpen = false;
        QString cell;
        QVERIFY(InWindow([&](TAgentDnForm &Form) {
            ChooseArea(Form, QStringLiteral("North"));
            Settle();
            // Two messages are expected in this order: Cancel answers the refusal of the run, Ok
            // the complaint about the missing number once the OK button is pressed.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel, QMessageBox::Ok});
            // From 40000 to 59999 there are 20000 numbers, twice the limit.
            const int row = NewRow(Form, QStringLiteral("Office"), QStringLiteral("40000-59999"));
            cell = Form.sgDn->Cells(1, row);
            // The row still has its location but no number after the refusal, so OK stops at the
            // missing value and the window stays open.
            Form.btnOK->click();
            Settle();
            stillOpen = Form.isVisible();
            shown = MessageBoxHook::ShownTexts();
            Form.sgDn->HideEditor();
        }));
        // The former text of a new row is empty, so that is what the cell goes back to.
        QCOMPARE(cell, QString());
        QVERIFY(stillOpen);
        QCOMPARE(shown, (QStringList{QStringLiteral("A sequence can hold no more than 10000 extensions."),
                                     QStringLiteral("Missing value for Extension")}));
        QCOMPARE(FBed.Host().CallCount(QStringLiteral("AddDN")), 0);
        QCOMPARE(Stored().size(), 5);
    }

    // A refused number answered with OK: the number editor opens again on the text typed, the cell keeps its
    // former text.
    void aRefusedNumberAnsweredOkReopensOnTheTypedText_data()
    {
        // Two different reasons for a refusal, the length of the run and a number already taken,
        // must lead to the same behaviour.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("past the limit") << QStringLiteral("40000-59999")
                                        << QStringLiteral("A sequence can hold no more than 10000 extensions.");
        QTest::newRow("in use") << QStringLiteral("1149-1152") << QStringLiteral("The extensions 1149 are already in use.");
    }
    void aRefusedNumberAnsweredOkReopensOnTheTypedText()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QString cell, editorText;
        QStringList shown;
        QVERIFY(InWindow([&](TAgentDnForm &Form) {
            ChooseArea(Form, QStringLiteral("North"));
            Settle();
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            const int row = NewRow(Form, QStringLiteral("Office"), typed);
            shown = MessageBoxHook::ShownTexts();
            cell = Form.sgDn->Cells(1, row);
            // An editor opened on another row would not do; the text counts only when the grid
            // still stands on the refused row.
            if (auto *ed = qobject_cast<QLineEdit *>(Form.sgDn->CurrentEditor()); ed && Form.sgDn->Row() == row)
                editorText = ed->text();
            Form.sgDn->HideEditor();
        }));
        QCOMPARE(shown, QStringList{message});
        // The typed text lives in the editor alone; the cell does not take it over before it has
        // been accepted.
        QCOMPARE(cell, QString());
        QCOMPARE(editorText, typed);
    }

    // Deleting a new number removes its row and its object at once, since the server knows nothing
    // of it. A stored one is only marked and stays in the grid until the save has deleted it on
    // the server.
    void deletingMarksStoredAndFreesNew()
    {
        QVERIFY(InWindow([&](TAgentDnForm &Form) {
            ChooseArea(Form, QStringLiteral("North"));
            Settle();
            MessageBoxHook::Activate();
            NewRow(Form, QStringLiteral("Office"), QStringLiteral("1500"));
            const int fresh = DnRow(Form.sgDn, QStringLiteral("1500"));
            Form.sgDn->GoToCell(0, fresh);
            Form.sgDn->StdDel();
            QCOMPARE(DnRow(Form.sgDn, QStringLiteral("1500")), -1);
            QCOMPARE(Form.Dns()->Count(), 5);
            // Looked up after the first deletion, because removing a row moves those below it.
            const int stored = DnRow(Form.sgDn, QStringLiteral("1160"));
            Form.sgDn->GoToCell(0, stored);
            Form.sgDn->StdDel();
            QVERIFY(Form.sgDn->RQObjects(stored)->IsDeleted());
            // No undelete.
            QCOMPARE(Form.sgDn->ProposeDelete(false, false), daNone);
            QVERIFY(Form.SaveChanges(false));
            QCOMPARE(DnRow(Form.sgDn, QStringLiteral("1160")), -1);
            QVERIFY(!Stored().contains(QStringLiteral("Office/1160")));
            // Nothing is left pending in the list after the save, neither the deletion nor the new
            // number dropped before.
            QVERIFY(Form.Dns()->IsSaved());
        }));
    }

    void theExportNamesTheArea()
    {
        QTemporaryDir dir;
        QString proposed;
        QStringList lines;
        QVERIFY(InWindow([&](TAgentDnForm &Form) {
            ChooseArea(Form, QStringLiteral("North"));
            Settle();
            // Stands in for the file dialog: it notes the proposed name, sets the target file, and
            // returns true as if the user had confirmed.
            SetExportDialogHook([&](TExportDialogRequest &Request) {
                proposed = Request.FileName;
                Request.ChosenFile = dir.filePath(QStringLiteral("extensions.txt"));
                return true;
            });
            Form.sgDn->StdExport();
            // The hook refers to local variables of this test and has to be removed before they go
            // out of scope.
            SetExportDialogHook(nullptr);
        }));
        QVERIFY2(proposed.startsWith(QStringLiteral("Extensions")), qPrintable(proposed));
        QFile file(dir.filePath(QStringLiteral("extensions.txt")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Accepts both kinds of line end and drops blank lines, so the positions used below count
        // only lines with text.
        lines = QString::fromUtf8(file.readAll()).split(QRegularExpression(QStringLiteral("\\r?\\n")), Qt::SkipEmptyParts);
        const int header = int(lines.indexOf(QStringLiteral("Organisation area: North")));
        // Greater than 0, because at least one line has to come before the area line; the captions
        // must follow directly after it.
        QVERIFY2(header > 0 && header + 1 < lines.size(), qPrintable(lines.join(QLatin1Char('|'))));
        QVERIFY(lines.at(header + 1).startsWith(QStringLiteral("Extension location\tExtension")));
        // Takes away the lines up to the area line and the captions. With the area line at index 1
        // and eight lines in all, 8 - 1 - 2 leaves the five numbers.
        QCOMPARE(lines.size() - header - 2, 5);
    }

    // The export read back by Python's csv module and by openpyxl: the header line, the captions, the rows.
    void theExportReadsBackInPython_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("csv") << QStringLiteral("csv");
        QTest::newRow("xlsx") << QStringLiteral("xlsx");
    }
    void theExportReadsBackInPython()
    {
        QFETCH(QString, suffix);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("extensions.") + suffix);
        QVERIFY(InWindow([&](TAgentDnForm &Form) {
            ChooseArea(Form, QStringLiteral("North"));
            Settle();
            SetExportDialogHook([&](TExportDialogRequest &Request) {
                Request.ChosenFile = file;
                // The filter is given as the position of the file type among those offered. A type
                // that is not offered gives -1, and the hook then returns false as if the dialog
                // had been cancelled.
                Request.ChosenFilter = int(Request.TypeMap.indexOf(suffix == QLatin1String("csv") ? ftCSV : ftXLSX));
                return Request.ChosenFilter >= 0;
            });
            Form.sgDn->StdExport();
            SetExportDialogHook(nullptr);
        }));
        // The scripts print a row as its cells joined by "|", which lets both formats share the
        // checks below. The csv one takes a semicolon as separator if the file contains one, else
        // a comma, and utf-8-sig skips a byte order mark; the xlsx one prints an empty cell as
        // empty text.
        const QString script = suffix == QLatin1String("csv")
            ? QStringLiteral("import csv,sys\nfor r in csv.reader(open(sys.argv[1],newline='',encoding='utf-8-sig'),"
                             "delimiter=';' if ';' in open(sys.argv[1],encoding='utf-8-sig').read() else ','):\n"
                             " print('|'.join(r))\n")
            : QStringLiteral("import openpyxl,sys\nfor r in openpyxl.load_workbook(sys.argv[1]).active.iter_rows("
                             "values_only=True):\n print('|'.join('' if v is None else str(v) for v in r))\n");
        QProcess python;
        // The arguments go to Python directly and not through a shell, so neither the script nor
        // the path needs quoting.
        python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, file});
        QVERIFY(python.waitForFinished(30000));
        // An error in the script, such as openpyxl not being installed, ends in a code other than
        // 0 and fails the test.
        QCOMPARE(python.exitCode(), 0);
        const QStringList lines =
            QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QStringList trimmed;
        // A line with fewer filled cells than the table has columns ends in separators:
        // "Organisation area: North|" becomes "Organisation area: North" and can then be found by
        // its exact text.
        for (QString l : lines) {
            while (l.endsWith(QLatin1Char('|')))
                l.chop(1);
            trimmed << l.trimmed();
        }
        const int header = int(trimmed.indexOf(QStringLiteral("Organisation area: North")));
        QVERIFY2(header >= 0 && header + 1 < trimmed.size(), qPrintable(trimmed.join(QLatin1Char('#'))));
        QCOMPARE(trimmed.at(header + 1), QStringLiteral("Extension location|Extension"));
        QVERIFY2(trimmed.contains(QStringLiteral("Office|1147")), qPrintable(trimmed.join(QLatin1Char('#'))));
        QVERIFY(trimmed.contains(QStringLiteral("Depot|2000")));
        QCOMPARE(trimmed.size() - header - 2, 5);
    }

    // Makes a picture for looking at and compares nothing. It runs only when the environment
    // variable names a directory, and is skipped otherwise.
    void screenshot()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR not set");
        QVERIFY(InWindow([&](TAgentDnForm &Form) {
            ChooseArea(Form, QStringLiteral("North"));
            Settle();
            MessageBoxHook::Activate();
            // Follows directly on the stored 2000, so the picture shows a new run beside a stored
            // number with grouping on.
            NewRow(Form, QStringLiteral("Depot"), QStringLiteral("2001-2005"));
            Form.cbGrouping->click();
            Settle();
            QVERIFY(Form.grab().save(QDir(dir).filePath(QStringLiteral("extensions.png"))));
        }));
    }

    void theNumberEditorsHintAndFilter()
    {
        QVERIFY(InWindow([&](TAgentDnForm &Form) {
            ChooseArea(Form, QStringLiteral("North"));
            Settle();
            MessageBoxHook::Activate();
            // A stored single: digits only, the hint of an existing extension.
            const int stored = DnRow(Form.sgDn, QStringLiteral("1160"));
            Form.sgDn->GoToCell(1, stored);
            Form.sgDn->Edit(1, stored);
            auto *ed = qobject_cast<QLineEdit *>(Form.sgDn->CurrentEditor());
            QVERIFY(ed);
            QVERIFY(ed->toolTip().startsWith(QStringLiteral("Edit the existing extension number (e.g. \"1147\").")));
            // The filter works on text set by code too. The minus and the plus are dropped and the
            // digits 1, 1, 6 and 1 remain, since a stored number cannot be turned into a sequence.
            ed->setText(QStringLiteral("11-6+1"));
            QCOMPARE(ed->text(), QStringLiteral("1161"));
            Form.sgDn->HideEditor();
            // A new row: sequences allowed, the hint of a new entry.
            const int blank = Form.sgDn->RowCount() - 1;
            Form.sgDn->GoToCell(0, blank);
            Form.sgDn->Edit(0, blank);
            if (auto *cb = qobject_cast<QComboBox *>(Form.sgDn->CurrentEditor()))
                cb->setCurrentIndex(cb->findText(QStringLiteral("Depot")));
            Form.sgDn->CommitEditor();
            Settle();
            // The number cell opened by itself.
            ed = qobject_cast<QLineEdit *>(Form.sgDn->CurrentEditor());
            QVERIFY(ed);
            QVERIFY(ed->toolTip().startsWith(QStringLiteral("Enter a single extension (e.g. \"1147\"),")));
            // In a new row minus, comma and blank may stay, as they build sequences and lists;
            // only the letter is removed.
            ed->setText(QStringLiteral("3000-3002, 3005x"));
            QCOMPARE(ed->text(), QStringLiteral("3000-3002, 3005"));
            Form.sgDn->HideEditor();
        }));
    }

    // Overlap is static and needs no window. It takes a single number or a from-to range on either
    // side, with both ends belonging to the range.
    void overlapOfTexts()
    {
        QVERIFY(TAgentDnForm::Overlap(QStringLiteral("1147"), QStringLiteral("1147")));
        QVERIFY(TAgentDnForm::Overlap(QStringLiteral("1147-1150"), QStringLiteral("1149")));
        QVERIFY(TAgentDnForm::Overlap(QStringLiteral("1149"), QStringLiteral("1147-1150")));
        QVERIFY(!TAgentDnForm::Overlap(QStringLiteral("1151"), QStringLiteral("1147-1150")));
        QVERIFY(!TAgentDnForm::Overlap(QStringLiteral("999"), QStringLiteral("1000-1005")));
        // The plus form is not resolved here: 1147+3 would reach 1150 as a sequence, yet it does
        // not count as overlapping 1148.
        QVERIFY(!TAgentDnForm::Overlap(QStringLiteral("1147+3"), QStringLiteral("1148")));
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the moc output
// has to be included at the end, after the class.
QTEST_MAIN(TAgentDnFormTest)
#include "agentdnform_admin_qtest.moc"
