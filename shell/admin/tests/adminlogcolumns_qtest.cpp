// The log window opened from Admin's main window on the demo's rows and a longer entry: at its starting
// size a search's rows show every cell uncut, for one area and for all areas.
#include "shell/admin/adminlogfrm.h"
#include "shell/admin/mainfrm.h"

#include "base/gui/messagedialogs.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"

#include <QScreen>
#include <QTest>

// Opens the log window through the main window's action and measures its grid after real searches.
// Each test starts from fresh servers holding the demo data plus one long entry, and clears the
// stored layouts first so that the window opens at its starting size. The tests then go through
// the areas, search, let pending events run and compare the column widths with what the rows need.
// The last test opens the window twice to check widths kept from an earlier opening.
class TAdminLogColumnsTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;

private slots:
    // Runs once before the first init, so the settings are redirected before a main window starts.
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        // Begin comes first because the lines below already use FBed.Servers.
        QVERIFY(FBed.Begin());
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        // The long user name, description and work place make this entry a hard case for the
        // column widths. It belongs to the area "est", so a search of another single area does not
        // show it.
        FBed.Servers->Host().Exec(
            "INSERT INTO admin_log (change_time, agent_name, orgarea_name, object_class_name, "
            "object_category, "
            "operation, object_gui_description, object_name, work_place_id, required_ticket) VALUES "
            "('20261218 "
            "08:30:00', 'administrator.long', 'est', 'apptSchedule', 'appointment schedule', 'modify', "
            "'Weekday "
            "callbacks of the sales team', 'weekday_callbacks_sales', 'workstation-0042.example.com', 0)");
        // The main window starts only after the rows are in place.
        QVERIFY(FBed.Start());
    }
    void cleanup() { FBed.End(); }

    void foundRowsFitTheirColumns()
    {
        ClearFormDataList(); // no stored layout
        // Guards against an empty pass: with no rows found, only the captions would be measured.
        bool searched = false;
        // A QVERIFY that fails inside the callback leaves only the callback, but the failure still
        // counts for the test.
        QVERIFY(RunInActionWindow<TAdminLogFrm>(
            *FBed.Main, QStringLiteral("actAdminLog"), [&](TAdminLogFrm &log) {
                QVERIFY(QTest::qWaitForWindowExposed(&log));
                // Counts down, so three entries are searched as 2, 1, 0.
                for (int area = log.AreaFilter->cbOrgArea->count() - 1; area >= 0; --area) {
                    log.AreaFilter->ChooseOrgIndex(area);
                    log.btnSearchClick();
                    // Lets layout work queued by the search finish before the widths are read.
                    QCoreApplication::processEvents();
                    QStringList cut;
                    for (int c = 0; c < log.cggLog->GetColCount(); ++c) {
                        // A width of 0 marks a hidden column, which has nothing to cut.
                        if (log.cggLog->GetColWidth(c) == 0)
                            continue;
                        // The range starts at row 0, so the caption must fit as well as the cells;
                        // with five rows it is 0 to 4.
                        const int needed = log.cggLog->NeededColWidth(c, 0, log.cggLog->RowCount() - 1);
                        // A column 80 wide that needs 95 is noted with its caption as "80 < 95".
                        if (log.cggLog->GetColWidth(c) < needed)
                            cut << QStringLiteral("%1: %2 < %3")
                                       .arg(log.cggLog->Cells(c, 0))
                                       .arg(log.cggLog->GetColWidth(c))
                                       .arg(needed);
                    }
                    // Checked per area, so the message names the first area with a cut column.
                    QVERIFY2(cut.isEmpty(),
                             qPrintable(log.AreaFilter->cbOrgArea->currentText() + QStringLiteral(": ") +
                                        cut.join(QStringLiteral(", "))));
                    // One area with rows below the fixed ones is enough; later empty areas do not
                    // reset it.
                    searched = searched || log.cggLog->RowCount() > TRQGridFrame::FixedRows();
                }
            }));
        QVERIFY(searched);
    }

    // At the starting size, every area's rows show all columns, the work place among them, without scrolling
    // (or the window is as wide as the screen).
    void foundColumnsInViewWithoutScrolling()
    {
        ClearFormDataList();
        // Collected over all areas and checked after the window is done, so one run reports every
        // area that fails.
        QStringList hidden;
        QVERIFY(RunInActionWindow<TAdminLogFrm>(
            *FBed.Main, QStringLiteral("actAdminLog"), [&](TAdminLogFrm &log) {
                QVERIFY(QTest::qWaitForWindowExposed(&log));
                const int screen = log.screen()->availableGeometry().width();
                for (int area = log.AreaFilter->cbOrgArea->count() - 1; area >= 0; --area) {
                    log.AreaFilter->ChooseOrgIndex(area);
                    log.btnSearchClick();
                    QCoreApplication::processEvents();
                    // A missing width counts only while the window could still grow: 40 px missing
                    // in a 1200 px frame on a 1920 px screen fails, but not once the frame fills
                    // the screen.
                    if (log.cggLog->MissingWidth() > 0 && log.frameGeometry().width() < screen)
                        hidden << QStringLiteral("%1: %2 px beyond a window of %3")
                                      .arg(log.AreaFilter->cbOrgArea->currentText())
                                      .arg(log.cggLog->MissingWidth())
                                      .arg(log.width());
                }
            }));
        QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(QStringLiteral(", "))));
    }

    // Opened again after a search of another area, with the widths the last opening kept: the rows found still
    // show every cell uncut.
    void keptWidthsStillFitTheRowsFound()
    {
        // Cleared once before the loop and not between the openings, because the second opening
        // must find the widths left by the first.
        ClearFormDataList();
        QStringList areas, cut;
        for (int opening = 0; opening < 2; ++opening) {
            QVERIFY(RunInActionWindow<TAdminLogFrm>(
                *FBed.Main, QStringLiteral("actAdminLog"), [&](TAdminLogFrm &log) {
                    QVERIFY(QTest::qWaitForWindowExposed(&log));
                    // First the area of the shortest rows, then the one of the long entry.
                    log.AreaFilter->ChooseOrgIndex(log.AreaFilter->cbOrgArea->findText(
                        opening == 0 ? QStringLiteral("North") : QStringLiteral("East")));
                    log.btnSearchClick();
                    QCoreApplication::processEvents();
                    for (int c = 0; c < log.cggLog->GetColCount(); ++c) {
                        if (log.cggLog->GetColWidth(c) == 0)
                            continue;
                        const int needed = log.cggLog->NeededColWidth(c, 0, log.cggLog->RowCount() - 1);
                        // Shortfalls of both openings go into the same list, which is checked
                        // after the loop.
                        if (log.cggLog->GetColWidth(c) < needed)
                            cut << QStringLiteral("%1: %2 < %3")
                                       .arg(log.cggLog->Cells(c, 0))
                                       .arg(log.cggLog->GetColWidth(c))
                                       .arg(needed);
                    }
                }));
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
    }
};

// Supplies the program's main function, which creates the application object and runs the test
// slots.
QTEST_MAIN(TAdminLogColumnsTest)
#include "adminlogcolumns_qtest.moc"
