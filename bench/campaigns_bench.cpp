// The campaign list with 1,000 campaigns of one area: read from the test server into the window, shown
// in the timeline and the table view (one sample each, no floor), and 200 pan-drag steps repainting the
// timeline column, alternating with a bare QTableView over a vector model (bareview.h) with the same texts
// and widths repainting the same band as often: medians of at least five rounds a side with the spread.
#include "bareview.h"
#include "benchmain.h"
#include "benchtools.h"

#include "campaigns/gui/campaignsfrm.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/areafilterframe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextStream>

#include <memory>

namespace campaigns_bench {

namespace {

// Returns the milliseconds since the clock was last started or restarted and restarts it, so that
// successive calls cut the run into adjoining laps. Whatever runs between two calls counts towards
// the second one's result.
double CampBenchMs(QElapsedTimer &Clock)
{
    const double ms = Clock.nsecsElapsed() / 1e6;
    Clock.restart();
    return ms;
}

} // namespace

int Main(int argc, char **argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to be set before
    // that. It replaces any value the caller's environment holds.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const int campaigns = 1000;
    const int steps = 200;
    // Both hive variables point into this directory, which removes itself with its contents when
    // Main returns. They are set before the bed begins.
    QTemporaryDir hives;
    qputenv("QUOR_USER_HIVE", hives.filePath(QStringLiteral("user.json")).toLocal8Bit());
    qputenv("QUOR_MACHINE_HIVE", hives.filePath(QStringLiteral("machine.json")).toLocal8Bit());
    TAdminStartBed bed;
    if (!bed.Begin())
        return 1;
    // The rows go in between Begin and Start. The area row's label 'North' is the text looked up
    // in the area filter further down, so the two must stay the same.
    bed.Servers->Host().Exec(
        "INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
        "object_class_gui_description) VALUES ('admin', 'own', 'Own', 'campaign', 'Campaign')");
    bed.Servers->Host().Exec(
        "INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, "
        "subarea_name, subarea_gui_description) VALUES ('admin', 'nor', 'North', '', '')");
    // The recursive query counts i from 1 to the number put in for %1; one arg call fills only the
    // lowest marker, so the printf and strftime formats pass through it untouched. For i = 47 the
    // row is bench0047, terminated (47 % 4 = 3), dialer (47 % 3 = 2), begun 47 days ago, ended 7
    // days ago, with status changes due in 47 and 147 days. The end never precedes the start, as i
    // % 20 is at most i % 200.
    bed.Servers->Host().Exec(
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO campaign (campaign_name, orgarea_name, gui_description, campaign_status, "
            "distribution, "
            "initial_start_time, termination_time, new_status_time1, wanted_status1, new_status_time2, "
            "wanted_status2) "
            "SELECT printf('bench%04d', i), 'nor', printf('Bench campaign %04d', i), "
            "CASE i % 4 WHEN 0 THEN 'started' WHEN 1 THEN 'limited' WHEN 2 THEN 'stopped' ELSE 'terminated' "
            "END, "
            "CASE i % 3 WHEN 0 THEN 'push' WHEN 1 THEN 'pull' ELSE 'dialer' END, "
            "strftime('%Y%m%d %H:%M:%S', 'now', printf('-%d days', i % 200)), "
            "CASE i % 4 WHEN 3 THEN strftime('%Y%m%d %H:%M:%S', 'now', printf('-%d days', i % 20)) ELSE '' "
            "END, "
            "strftime('%Y%m%d %H:%M:%S', 'now', printf('+%d days', i % 90)), 'stopped', "
            "strftime('%Y%m%d %H:%M:%S', 'now', printf('+%d days', 100 + i % 90)), 'started' FROM n")
            .arg(campaigns));
    if (!bed.Start())
        return 1;

    // Started before the form is made, so the load lap covers its construction, the choice of the
    // area, the showing and the first round of events.
    QElapsedTimer clock;
    clock.start();
    auto owned = std::make_unique<TfrmCampaigns>(nullptr);
    TfrmCampaigns &form = *owned;
    form.resize(1200, 800);
    const int north = form.AreaFilter->cbOrgArea->findText(QStringLiteral("North"));
    form.AreaFilter->cbOrgArea->setCurrentIndex(north);
    form.AreaFilter->ChooseOrgIndex(north);
    form.show();
    QCoreApplication::processEvents();
    const double load = CampBenchMs(clock);
    form.rbTable->click();
    // repaint() paints at once, where update() would only queue the painting and let it slip into
    // a later lap.
    form.rqg->Grid()->viewport()->repaint();
    const double table = CampBenchMs(clock);
    form.rbTimeline->click();
    form.rqg->Grid()->viewport()->repaint();
    const double timeline = CampBenchMs(clock);
    // Row 0 is not a campaign and is left out here, just as the copying loop below starts at row
    // 1.
    const int rows = form.rqg->RowCount() - 1;

    auto *grid = form.rqg->Grid();
    // Column 3 over the full height of the viewport, measured while the timeline view is the one
    // chosen last.
    const QRect band(grid->columnViewportPosition(3), 0, grid->columnWidth(3), grid->viewport()->height());
    CampaignTimeline::TRange range = form.Range();

    // The floor: a bare view with the same texts and widths, the same band repainted as often.
    QStringList cells;
    // Cells are collected row by row, so column c of row r lands at (r - 1) * cols + c; with 5
    // columns, column 3 of row 2 is entry 8.
    const int cols = form.rqg->ColCount();
    for (int r = 1; r <= rows; ++r)
        for (int c = 0; c < cols; ++c)
            cells << form.rqg->Cells(c, r);
    TBenchVectorModel model;
    model.Fill(cells, rows, cols);
    QTableView bare;
    bare.resize(1200, 800);
    bare.setModel(&model);
    // The widths can only be set once the model is in place, since a view without a model has no
    // columns to size.
    for (int c = 0; c < cols; ++c)
        bare.setColumnWidth(c, form.rqg->ColWidth(c));
    bare.show();
    QCoreApplication::processEvents();
    // Measured after the widths are set and the view is shown, because both the position and the
    // viewport height depend on them.
    const QRect bareBand(bare.columnViewportPosition(3), 0, bare.columnWidth(3), bare.viewport()->height());
    const auto [drag, bareDrag] = BenchAlternate(
        5,
        [&] {
            // One run moves the range by 200 * 0.25 = 50 units. It is not moved back, so the next
            // run carries on from where this one stopped.
            for (int i = 0; i < steps; ++i) {
                range.Start += 0.25;
                range.End += 0.25;
                form.SetRange(range);
                // An immediate repaint for each step; queued updates would be merged and 200 steps
                // could end up as a single painting.
                grid->viewport()->repaint(band);
            }
        },
        [&] {
            for (int i = 0; i < steps; ++i)
                bare.viewport()->repaint(bareBand);
        });
    out << "campaign list, " << rows << " campaigns of one area\n";
    out << QStringLiteral("  load and fill (timeline)  %1 ms (one sample, no floor)\n").arg(load, 0, 'f', 1);
    out << QStringLiteral("  table view               %1 ms (one sample, no floor)\n").arg(table, 0, 'f', 1);
    out << QStringLiteral("  timeline view            %1 ms (one sample, no floor)\n")
               .arg(timeline, 0, 'f', 1);
    out << "  " << steps << " pan steps against the bare view's band: " << BenchVersusText(drag, bareDrag)
        << "\n";
    // The form is destroyed while the bed is still up, and only then is the bed ended.
    form.hide();
    owned.reset();
    bed.End();
    return 0;
}

} // namespace campaigns_bench

QUOR_BENCH_MAIN(campaigns_bench)
