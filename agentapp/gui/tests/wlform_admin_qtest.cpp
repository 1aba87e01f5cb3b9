// The window "Waiting lists in Quor Agent" inside Admin against the three test servers: choosing keys,
// dragging widths and moving columns stored in that order and width, the one-column rule, a stored
// layout out of order, the domain view with queues switched to a layout of their own and back, Cancel
// and OK there, a refused column that rolls the type's layout back, and the save question.
#include "agentapp/gui/wlform.h"

#include "agentapp/waitinglists.h"
#include "connection/tests/logcapture_helper.h"
#include "model/orgarea.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/gridframe.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

// Reads row 0 by logical column, so a list that follows a moved column shows that the form rebuilt
// its columns in the new order, not just the header's view. A cell without an item gives an empty
// string, which keeps the list as long as the column count. The trailing empty string in the
// expected lists is the extra column that appends a key.
QStringList WlCells(const TWLFrm &Form)
{
    QStringList cells;
    for (int c = 0; c < Form.sgUdata->columnCount(); ++c)
        cells << (Form.sgUdata->item(0, c) ? Form.sgUdata->item(0, c)->text() : QString());
    return cells;
}

// Opens the key editor on a column and chooses an entry by its text; the entries it offered.
QStringList WlChoose(TWLFrm &Form, int Col, const QString &Text)
{
    Form.OpenKeyEditor(Col);
    if (!Form.cbUdata->isVisible())
        return {QStringLiteral("no editor")};
    // The entries are read while the editor is still open, before the choice can change the layout
    // they depend on.
    const QStringList items = ComboItems(Form.cbUdata);
    // findText returns -1 for a text that was not offered, which leaves the box without a current
    // entry, and nothing here reports it. A test that needs to be sure of the offer compares the
    // returned list.
    Form.cbUdata->setCurrentIndex(Form.cbUdata->findText(Text));
    Form.CloseKeyEditor(true);
    return items;
}

// Starts at row 1 because row 0 holds no queue. Rows without an object are passed over, and an
// unknown key gives -1, so callers that depend on the row check it with > 0 first.
int WlRowOfDomain(TRQGridFrame *Grid, const QString &Key)
{
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (TRQObject *o = Grid->RQObjects(r); o && o->DBName() == Key)
            return r;
    return -1;
}

} // namespace

// The test bed is a member, so the test functions share it; init and cleanup bracket each one and
// every data row of it. The tests follow one pattern: start the bed, drive the form inside
// InWindow, then read the tables back with Stored or StoredQueue to see what was really written.
class TWLFrmTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TWLFrm> FBed{QStringLiteral("actAWL"), true};

    TSpHost &Host() { return FBed.Host(); }
    // A failing QVERIFY or QCOMPARE inside the passed lambda returns from the lambda, not from the
    // test function. That is why each call is itself wrapped in QVERIFY.
    bool InWindow(const std::function<void(TWLFrm &)> &Inside) { return FBed.InWindow(Inside); }
    QStringList Stored(const QString &Area = QStringLiteral("nor"), const QString &Type = QStringLiteral("ivr"))
    {
        // One string per column of the layout, in stored order: the seeded row with pos 1, key ani
        // and width 100 reads "1:ani:100". Key, order and width can so be compared in one step.
        return FBed.Column(QStringLiteral("SELECT pos || ':' || udata_key || ':' || width FROM rqa_wl WHERE orgarea_name = '%1' "
                                          "AND contact_source_type = '%2' ORDER BY pos").arg(Area, Type));
    }
    // The layout of a single queue is found by its domain name alone, without area or type. An
    // empty list means that the queue has no layout of its own.
    QStringList StoredQueue(const QString &Domain)
    {
        return FBed.Column(QStringLiteral("SELECT pos || ':' || udata_key || ':' || width FROM rqa_wl_exception WHERE "
                                          "domain_name = '%1' ORDER BY pos").arg(Domain));
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    // Qt Test runs this before every test function and every data row, so each one starts from the
    // same rows and may change them freely.
    void init()
    {
        QVERIFY(FBed.Begin());
        Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES "
                    "('admin', 'nor', 'North'), ('admin', 'sou', 'South')");
        // The right to modify clientGUI is what saving needs;
        // aUserWithoutTheRightIsRefusedAtEachWrite deletes this row again to provoke the refusal.
        Host().Exec("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
                    "object_class_gui_description) VALUES ('admin', 'modify', 'Modify', 'clientGUI', 'Agent client')");
        // The keys already there are removed first, since the tests compare the offered entries
        // exactly and any additional key would show up in them.
        Host().Exec("DELETE FROM udata");
        Host().Exec("DELETE FROM udata_subset");
        Host().Exec("INSERT INTO udata (udata_key, gui_description, type, stat_mode, is_permanent) VALUES "
                    "('ani', 'Caller number', 'read', 'store', 0), ('comment', 'Comment', 'write', 'throw', 0), "
                    "('segment', 'Segment', 'write', 'store', 0)");
        // All three keys belong to ivr, so a two-column layout there leaves one key free to add.
        // Chat gets only comment and has no stored layout.
        Host().Exec("INSERT INTO udata_subset (contact_source_type, udata_key) VALUES ('ivr', 'ani'), ('ivr', 'comment'), "
                    "('ivr', 'segment'), ('chat', 'comment')");
        // North has two columns and South one, which gives the tests both sides of the rule that
        // the last column cannot be emptied.
        Host().Exec("INSERT INTO rqa_wl (orgarea_name, contact_source_type, pos, udata_key, width) VALUES "
                    "('nor', 'ivr', 1, 'ani', 100), ('nor', 'ivr', 2, 'comment', 80), ('sou', 'ivr', 1, 'ani', 90)");
        // Of the queues the tests look at, nin_pull starts with a layout of its own and nin_sales
        // without one.
        Host().Exec("INSERT INTO rqa_wl_exception (domain_name, pos, udata_key, width) VALUES ('nin_pull', 1, 'segment', 70)");
    }
    // Also runs after a failed test, so a fault that was injected but not used up cannot reach the
    // next one.
    void cleanup()
    {
        Host().ClearFaults();
        FBed.EndChecked();
    }

    void keysWidthsAndMovesAreStoredInThatOrder()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TWLFrm &form) {
            form.show();
            QCOMPARE(form.windowTitle(), QStringLiteral("Waiting lists in Quor Agent"));
            QCOMPARE(form.cbContactSourceType->currentText(), QStringLiteral("IVR calls"));
            QStringList types = ComboItems(form.cbContactSourceType);
            QCOMPARE(types, (QStringList{"Callback", "Campaign", "Chat", "Email", "IVR calls"}));
            QVERIFY(form.cggDomains->isHidden());
            QCOMPARE(WlCells(form), (QStringList{"Caller number", "Comment", ""}));
            QCOMPARE(form.sgUdata->columnWidth(0), 100);
            // The cell's key first, then the empty entry (more than one column), then the others by name.
            QCOMPARE(WlChoose(form, 0, QStringLiteral("Segment")), (QStringList{"Caller number", "", "Segment"}));
            // Choosing another key replaces the key in place and leaves the width alone: Segment
            // takes over the 100 of Caller number, as the stored rows show at the end.
            QCOMPARE(WlCells(form), (QStringList{"Segment", "Comment", ""}));
            // The extra column appends; the empty entry there changes nothing.
            QCOMPARE(WlChoose(form, 2, QString()), (QStringList{"", "Caller number"}));
            QCOMPARE(WlCells(form), (QStringList{"Segment", "Comment", ""}));
            // The width is set on Comment while it is still the second column. After the move it
            // must be found at column 0, which proves that key and width travel together.
            form.sgUdata->setColumnWidth(1, 150);
            form.sgUdata->horizontalHeader()->moveSection(0, 1);
            QCOMPARE(WlCells(form), (QStringList{"Comment", "Segment", ""}));
            QCOMPARE(form.sgUdata->columnWidth(0), 150);
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // Comment comes first with its dragged 150, and Segment second with the 100 it took over.
        // Positions are numbered anew from 1.
        QCOMPARE(Stored(), (QStringList{"1:comment:150", "2:segment:100"}));
    }

    void aOneColumnLayoutKeepsItsColumn()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TWLFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            QCOMPARE(WlCells(form), (QStringList{"Caller number", ""}));
            // With a single column the empty entry is not offered, because choosing it would leave
            // the layout with no column at all.
            QCOMPARE(WlChoose(form, 0, QStringLiteral("Comment")), (QStringList{"Caller number", "Comment", "Segment"}));
            // The extra column of a one-column layout offers the empty entry first.
            QCOMPARE(WlChoose(form, 1, QString()), (QStringList{"", "Caller number", "Segment"}));
            QCOMPARE(WlCells(form), (QStringList{"Comment", ""}));
            form.btnOK->click();
        }));
        // The width 90 of the replaced key stays with the column.
        QCOMPARE(Stored(QStringLiteral("sou")), (QStringList{"1:comment:90"}));
    }

    void aLayoutOutOfOrderStillLoads()
    {
        // The positions are now 1 and 3. The gap must not drop or shift a column; it is only
        // reported in the log.
        Host().Exec("UPDATE rqa_wl SET pos = 3 WHERE orgarea_name = 'nor' AND udata_key = 'comment'");
        QVERIFY(FBed.Start());
        // The capture has to exist before the window does, since the message is written while the
        // form loads the layouts.
        TLogCapture log;
        QVERIFY(InWindow([&](TWLFrm &form) { QCOMPARE(WlCells(form), (QStringList{"Caller number", "Comment", ""})); }));
        QCOMPARE(log.Count(QStringLiteral("CreateFromCDS"), QStringLiteral("Keys not in order!")), 1);
    }

    void queuesWithALayoutOfTheirOwn()
    {
        QVERIFY(FBed.Start());
        TLogCapture log;
        QVERIFY(InWindow([&](TWLFrm &form) {
            form.show();
            form.btnExceptions->click();
            // Nothing has been changed yet, so entering the domain view must not ask whether to
            // save.
            QVERIFY(MessageBoxHook::ShownTexts().isEmpty());
            QVERIFY(form.DomainView());
            QVERIFY(!form.btnExceptions->isEnabled());
            QVERIFY(form.minimumHeight() >= TWLFrm::DomainViewMinHeight);
            TRQGridFrame *grid = form.cggDomains;
            QCOMPARE(grid->GetCaptions(), (QStringList{"Waiting list", "Short name", "Exception"}));
            const int pull = WlRowOfDomain(grid, QStringLiteral("nin_pull"));
            const int sales = WlRowOfDomain(grid, QStringLiteral("nin_sales"));
            QVERIFY(pull > 0 && sales > 0);
            // A domain that does not belong in this list has no row.
            QCOMPARE(WlRowOfDomain(grid, QStringLiteral("nmail")), -1);
            // Column 2 is "Exception": an "x" marks a queue with its own layout, an empty cell one
            // that follows the type.
            QCOMPARE(grid->Cells(2, pull), QStringLiteral("x"));
            QCOMPARE(grid->Cells(2, sales), QString());
            // A queue of its own layout shows it to edit; the others show the type's, disabled.
            grid->GoToCell(0, pull);
            // QTRY_COMPARE keeps the event loop running until the cells match or it times out, so
            // the test does not rely on the row change reaching the form at once.
            QTRY_COMPARE(WlCells(form), (QStringList{"Segment", ""}));
            QVERIFY(form.sgUdata->isEnabled());
            grid->GoToCell(0, sales);
            QTRY_COMPARE(WlCells(form), (QStringList{"Caller number", "Comment", ""}));
            QVERIFY(!form.sgUdata->isEnabled());
            // Switched on, the queue takes a copy of the type's current layout, unsaved widths included.
            form.CurrentType()->Layout().SetWidth(0, 222);
            grid->ToggleCheckState(2, sales);
            QCOMPARE(grid->Cells(2, sales), QStringLiteral("x"));
            QTRY_VERIFY(form.sgUdata->isEnabled());
            QCOMPARE(form.sgUdata->columnWidth(0), 222);
            // Changes only the copy: nin_sales ends with segment in second place, while the type
            // must keep comment there. This shows that the two layouts no longer share their
            // columns.
            WlChoose(form, 1, QStringLiteral("Segment"));
            // The pull line, shown, goes back to the type's layout; its own is gone.
            grid->GoToCell(0, pull);
            QTRY_COMPARE(WlCells(form), (QStringList{"Segment", ""}));
            grid->ToggleCheckState(2, pull);
            QCOMPARE(grid->Cells(2, pull), QString());
            QTRY_VERIFY(!form.sgUdata->isEnabled());
            QCOMPARE(WlCells(form), (QStringList{"Caller number", "Comment", ""}));
            // OK saves and returns to the default view.
            form.btnOK->click();
            QVERIFY(form.isVisible());
            QVERIFY(!form.DomainView());
            QVERIFY(form.cggDomains->isHidden());
            QVERIFY(form.btnExceptions->isEnabled());
            // The first OK only left the domain view; the second, in the default view, closes the
            // window.
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // The copy took ani with 222 and comment with 80; replacing comment by segment kept the
        // 80.
        QCOMPARE(StoredQueue(QStringLiteral("nin_sales")), (QStringList{"1:ani:222", "2:segment:80"}));
        QVERIFY(StoredQueue(QStringLiteral("nin_pull")).isEmpty());
        // The capture spans both OK clicks, so the message may appear once in total, not once per
        // save.
        QCOMPARE(log.Count(QStringLiteral("SaveCols"), QStringLiteral("WL should use default!")), 1);
        // The type's unsaved width of 222 was written too, since OK in the domain view saves the
        // type's layout along with those of its queues.
        QCOMPARE(Stored(), (QStringList{"1:ani:222", "2:comment:80"}));
    }

    void cancelInTheDomainViewDiscardsTheTypesChanges()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TWLFrm &form) {
            form.show();
            form.btnExceptions->click();
            TRQGridFrame *grid = form.cggDomains;
            grid->ToggleCheckState(2, WlRowOfDomain(grid, QStringLiteral("nin_pull")));
            // Switching a queue's layout off counts as a change of the contact source type, so one
            // check on the type covers its queues as well.
            QVERIFY(form.CurrentType()->HoldsChanges());
            form.btnCancel->click();
            QVERIFY(form.isVisible());
            QVERIFY(!form.DomainView());
            QVERIFY(!form.CurrentType()->HoldsChanges());
            // Entering the view again shows whether the discarded switch is really gone from the
            // form's data, not just from the screen. The row is looked up afresh rather than
            // assumed to be the same.
            form.btnExceptions->click();
            QCOMPARE(grid->Cells(2, WlRowOfDomain(grid, QStringLiteral("nin_pull"))), QStringLiteral("x"));
            // Two clicks are needed: the first leaves the domain view, the second closes the
            // window.
            form.btnCancel->click();
            form.btnCancel->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(StoredQueue(QStringLiteral("nin_pull")), (QStringList{"1:segment:70"}));
    }

    // Back from the domain view, by OK or by Cancel, the default view has its fitted, fixed height again with
    // its controls where they were; the key list opens dropped down.
    void theDefaultViewKeepsItsHeight_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    void theDefaultViewKeepsItsHeight()
    {
        QFETCH(bool, ok);
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TWLFrm &form) {
            form.show();
            // Sizes and positions are final only once the window is on screen and its pending
            // layout events have run, so both are waited for before measuring.
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            SettleEvents();
            const int height = form.height();
            // Equal minimum and maximum make the height fixed. The same three checks are repeated
            // after the return, because a limit left over from the domain view would not show in
            // the height alone.
            QCOMPARE(form.minimumHeight(), height);
            QCOMPARE(form.maximumHeight(), height);
            // Positions are taken relative to the form, so moving the window on the screen does
            // not affect the comparison.
            const QPoint grid = form.sgUdata->mapTo(&form, QPoint(0, 0));
            const QPoint button = form.btnOK->mapTo(&form, QPoint(0, 0));
            form.btnExceptions->click();
            SettleEvents();
            QVERIFY(form.height() > height);
            (ok ? form.btnOK : form.btnCancel)->click();
            SettleEvents();
            QVERIFY(!form.DomainView());
            QCOMPARE(form.height(), height);
            QCOMPARE(form.minimumHeight(), height);
            QCOMPARE(form.maximumHeight(), height);
            QCOMPARE(form.sgUdata->mapTo(&form, QPoint(0, 0)), grid);
            QCOMPARE(form.btnOK->mapTo(&form, QPoint(0, 0)), button);
            form.OpenKeyEditor(0);
            QVERIFY(form.cbUdata->isVisible());
            // The list popup is a separate widget from the combo box, so its visibility is checked
            // on the view; closing the editor must take it down too.
            QVERIFY(form.cbUdata->view()->isVisible());
            form.CloseKeyEditor(false);
            QVERIFY(!form.cbUdata->view()->isVisible());
        }));
    }

    void aRefusedColumnRollsTheLayoutBack()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TWLFrm &form) {
            // Choosing a key in the extra column makes a third column, so saving now adds three
            // rows: ani, comment and segment.
            WlChoose(form, 2, QStringLiteral("Segment"));
            TSpFault fault;
            fault.ResultCode = 3;
            // Skip lets the first call through and Times limits the fault to one call. The row for
            // ani is thus accepted, the one for comment gets result code 3, and the next attempt
            // runs undisturbed.
            fault.Skip = 1;
            fault.Times = 1;
            Host().InjectFault(QStringLiteral("AUdataAddRQAWL"), fault);
            // The answer must be queued before the click, because the message box opens inside it.
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            form.btnOK->click();
            QVERIFY(form.isVisible());
            const QString shown = MessageBoxHook::ShownTexts().last();
            QVERIFY2(shown.startsWith(QStringLiteral("The change could not be saved because: The contact data key does not exist.")),
                     qPrintable(shown));
            QVERIFY2(shown.contains(QStringLiteral("DBName=\"ivr\", udata_key=\"comment\", KeyWidth=80")), qPrintable(shown));
            // Read while the window is still open: the old rows are back, although ani had already
            // been written again when comment was refused.
            QCOMPARE(Stored(), (QStringList{"1:ani:100", "2:comment:80"}));
            // The form kept the edited layout after the failure, so a second OK saves it without
            // any new input.
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // The added column was never resized and is stored with a width of 100.
        QCOMPARE(Stored(), (QStringList{"1:ani:100", "2:comment:80", "3:segment:100"}));
    }

    void aUserWithoutTheRightIsRefusedAtEachWrite()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TWLFrm &form) {
            WlChoose(form, 2, QStringLiteral("Segment"));
            // The right is taken away only after the window is open and edited, so the refusal
            // must come from the write itself and not from a check at opening.
            Host().Exec("DELETE FROM appsrv_user_function WHERE agent_name = 'admin' AND object_class_name = 'clientGUI'");
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            form.btnOK->click();
            QVERIFY(form.isVisible());
            QVERIFY2(MessageBoxHook::ShownTexts().last().startsWith(
                         QStringLiteral("The change could not be saved because: User is not authorized for this operation.")),
                     qPrintable(MessageBoxHook::ShownTexts().last()));
            form.reject();
        }));
        QCOMPARE(Stored(), (QStringList{"1:ani:100", "2:comment:80"}));
    }

    void theSaveQuestion_data()
    {
        QTest::addColumn<int>("answer");
        // Says what triggers the question: switching the type, opening the exceptions, or
        // switching the type while nin_pull's own layout is being edited.
        QTest::addColumn<QString>("where");
        QTest::newRow("Yes saves and goes on") << int(QMessageBox::Yes) << "type";
        QTest::newRow("No reverts and goes on") << int(QMessageBox::No) << "type";
        QTest::newRow("Cancel keeps the type") << int(QMessageBox::Cancel) << "type";
        QTest::newRow("No before the exceptions") << int(QMessageBox::No) << "exceptions";
        QTest::newRow("No with a queue's own layout shown") << int(QMessageBox::No) << "queue";
    }
    void theSaveQuestion()
    {
        QFETCH(int, answer);
        QFETCH(QString, where);
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TWLFrm &form) {
            if (where == QLatin1String("queue")) {
                form.btnExceptions->click();
                form.cggDomains->GoToCell(0, WlRowOfDomain(form.cggDomains, QStringLiteral("nin_pull")));
                QTRY_COMPARE(WlCells(form), (QStringList{"Segment", ""}));
            }
            WlChoose(form, 0, QStringLiteral("Comment"));
            // The edit covers key and width together, so a saved result is recognisable as
            // "1:comment:55".
            form.sgUdata->setColumnWidth(0, 55);
            MessageBoxHook::SetNextAnswers({QMessageBox::StandardButton(answer)});
            if (where == QLatin1String("exceptions"))
                form.btnExceptions->click();
            else
                form.cbContactSourceType->setCurrentIndex(form.cbContactSourceType->findData(QStringLiteral("chat")));
            QCOMPARE(MessageBoxHook::ShownTexts().last(), QStringLiteral("Do you want to save changes?"));
            // The type stays ivr after Cancel, and also when the exceptions are opened, since that
            // step does not switch the type.
            const bool stays = answer == QMessageBox::Cancel || where == QLatin1String("exceptions");
            QCOMPARE(form.CurrentType()->DBName(), stays ? QStringLiteral("ivr") : QStringLiteral("chat"));
            // On Cancel the combo box has already moved to chat and must be set back, or it would
            // name a different type from the one being edited.
            QCOMPARE(form.cbContactSourceType->currentData().toString(), form.CurrentType()->DBName());
            // Yes has saved the changes and No has reverted them; only Cancel may leave some
            // behind.
            QVERIFY(!form.CurrentType()->HoldsChanges() || answer == QMessageBox::Cancel);
            // Goes back to ivr to look at what the answer left there; its first column is checked
            // below.
            if (!stays)
                form.cbContactSourceType->setCurrentIndex(form.cbContactSourceType->findData(QStringLiteral("ivr")));
            if (where == QLatin1String("exceptions"))
                QVERIFY(form.DomainView());
            // In the queue case nin_pull must show its own Segment again. In the exceptions case
            // nin_sales, which has no layout of its own, shows the type's reverted one.
            if (where != QLatin1String("type"))
                form.cggDomains->GoToCell(0, WlRowOfDomain(form.cggDomains, where == QLatin1String("queue")
                                                                                ? QStringLiteral("nin_pull")
                                                                                : QStringLiteral("nin_sales")));
            if (where == QLatin1String("type"))
                QCOMPARE(WlCells(form).first(), answer == QMessageBox::No ? QStringLiteral("Caller number")
                                                                          : QStringLiteral("Comment"));
            else
                QTRY_COMPARE(WlCells(form).first(), where == QLatin1String("queue") ? QStringLiteral("Segment")
                                                                                    : QStringLiteral("Caller number"));
            // After Cancel the changes are still held, so closing asks again; No drops them and
            // keeps the stored rows as they were.
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            form.reject();
        }));
        // Only Yes may reach the table; the other answers leave the seeded first row.
        QCOMPARE(Stored().first(), answer == QMessageBox::Yes ? QStringLiteral("1:comment:55") : QStringLiteral("1:ani:100"));
        // Holds in every row of the data, including the one where this queue's layout was edited
        // and the answer was No.
        QCOMPARE(StoredQueue(QStringLiteral("nin_pull")), (QStringList{"1:segment:70"}));
    }

    // Produces pictures rather than checking behaviour, and is skipped unless the environment
    // variable names a directory.
    void screenshot()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        InstallPaletteColorResolver();
        BuildGridColourTables();
        // The rows inserted by init are cleared so that the pictures show the demo data alone.
        Host().Exec("DELETE FROM udata");
        Host().Exec("DELETE FROM udata_subset");
        Host().Exec("DELETE FROM rqa_wl");
        Host().Exec("DELETE FROM rqa_wl_exception");
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TWLFrm &form) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            QCoreApplication::processEvents();
            // Saving fails if the directory does not exist, since nothing here creates it.
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("waiting-lists.png"), "PNG"));
            form.btnExceptions->click();
            const int sales = WlRowOfDomain(form.cggDomains, QStringLiteral("nin_sales"));
            QVERIFY(sales > 0);
            form.cggDomains->GoToCell(0, sales);
            // The grid is enabled only for a queue with its own layout, so the demo data has to
            // give nin_sales one.
            QTRY_VERIFY(form.sgUdata->isEnabled());
            // Lets pending repaints run, so that the picture shows the selected queue.
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("waiting-list-exceptions.png"), "PNG"));
            form.btnCancel->click();
        }));
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it for the test to link.
QTEST_MAIN(TWLFrmTest)
#include "wlform_admin_qtest.moc"
