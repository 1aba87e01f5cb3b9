// The campaign list with 1,000 campaigns of one area: read from the test server into the window, shown
// in the timeline and the table view, and 200 pan-drag steps repainting the timeline column; beside a
// bare grid frame with the same texts repainting the same band as often, in the same run.
#include "benchmain.h"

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

double CampBenchMs(QElapsedTimer &Clock)
{
    const double ms = Clock.nsecsElapsed() / 1e6;
    Clock.restart();
    return ms;
}

} // namespace

int Main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const int campaigns = 1000;
    const int steps = 200;
    QTemporaryDir hives;
    qputenv("QUOR_USER_HIVE", hives.filePath(QStringLiteral("user.json")).toLocal8Bit());
    qputenv("QUOR_MACHINE_HIVE", hives.filePath(QStringLiteral("machine.json")).toLocal8Bit());
    TAdminStartBed bed;
    if (!bed.Begin())
        return 1;
    bed.Servers->Host().Exec(
        "INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
        "object_class_gui_description) VALUES ('admin', 'own', 'Own', 'campaign', 'Campaign')");
    bed.Servers->Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, "
                             "subarea_name, subarea_gui_description) VALUES ('admin', 'nor', 'North', '', '')");
    bed.Servers->Host().Exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        "INSERT INTO campaign (campaign_name, orgarea_name, gui_description, campaign_status, distribution, "
        "initial_start_time, termination_time, new_status_time1, wanted_status1, new_status_time2, wanted_status2) "
        "SELECT printf('bench%04d', i), 'nor', printf('Bench campaign %04d', i), "
        "CASE i % 4 WHEN 0 THEN 'started' WHEN 1 THEN 'limited' WHEN 2 THEN 'stopped' ELSE 'terminated' END, "
        "CASE i % 3 WHEN 0 THEN 'push' WHEN 1 THEN 'pull' ELSE 'dialer' END, "
        "strftime('%Y%m%d %H:%M:%S', 'now', printf('-%d days', i % 200)), "
        "CASE i % 4 WHEN 3 THEN strftime('%Y%m%d %H:%M:%S', 'now', printf('-%d days', i % 20)) ELSE '' END, "
        "strftime('%Y%m%d %H:%M:%S', 'now', printf('+%d days', i % 90)), 'stopped', "
        "strftime('%Y%m%d %H:%M:%S', 'now', printf('+%d days', 100 + i % 90)), 'started' FROM n")
                                 .arg(campaigns));
    if (!bed.Start())
        return 1;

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
    form.rqg->Grid()->viewport()->repaint();
    const double table = CampBenchMs(clock);
    form.rbTimeline->click();
    form.rqg->Grid()->viewport()->repaint();
    const double timeline = CampBenchMs(clock);
    const int rows = form.rqg->RowCount() - 1;

    auto *grid = form.rqg->Grid();
    const QRect band(grid->columnViewportPosition(3), 0, grid->columnWidth(3), grid->viewport()->height());
    CampaignTimeline::TRange range = form.Range();
    clock.restart();
    for (int i = 0; i < steps; ++i) {
        range.Start += 0.25;
        range.End += 0.25;
        form.SetRange(range);
        grid->viewport()->repaint(band);
    }
    const double drag = CampBenchMs(clock);

    // The anchor: a bare frame with the same texts, the same band repainted as often.
    TRQGridFrame bare;
    bare.resize(1200, 800);
    bare.BeginUpdate();
    bare.SetColCount(form.rqg->ColCount());
    bare.ReserveRows(rows);
    for (int r = 1; r <= rows; ++r) {
        QStringList cells;
        for (int c = 0; c < form.rqg->ColCount(); ++c)
            cells << form.rqg->Cells(c, r);
        bare.AddRow(form.rqg->RQObjects(r), cells);
    }
    bare.EndUpdate(true);
    for (int c = 0; c < form.rqg->ColCount(); ++c)
        bare.SetColWidth(c, form.rqg->ColWidth(c));
    bare.show();
    QCoreApplication::processEvents();
    auto *bareGrid = bare.Grid();
    const QRect bareBand(bareGrid->columnViewportPosition(3), 0, bareGrid->columnWidth(3), bareGrid->viewport()->height());
    clock.restart();
    for (int i = 0; i < steps; ++i)
        bareGrid->viewport()->repaint(bareBand);
    const double bareDrag = CampBenchMs(clock);
    bare.Clear();

    out << "campaign list, " << rows << " campaigns of one area\n";
    out << QStringLiteral("  load and fill (timeline)  %1 ms\n").arg(load, 0, 'f', 1);
    out << QStringLiteral("  table view               %1 ms\n").arg(table, 0, 'f', 1);
    out << QStringLiteral("  timeline view            %1 ms\n").arg(timeline, 0, 'f', 1);
    out << QStringLiteral("  %1 pan steps             %2 ms (bare band %3 ms, ratio %4)\n")
               .arg(steps)
               .arg(drag, 0, 'f', 1)
               .arg(bareDrag, 0, 'f', 1)
               .arg(drag / std::max(0.001, bareDrag), 0, 'f', 2);
    form.hide();
    owned.reset();
    bed.End();
    return 0;
}

} // namespace campaigns_bench

QUOR_BENCH_MAIN(campaigns_bench)
