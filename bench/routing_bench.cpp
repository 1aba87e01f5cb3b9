// The routing grid with 5,000 rows of one area: loading them from the test server and filling the grid,
// checking every row, a sort and a scroll through all rows; beside a bare grid frame filled with the same
// rows and cell texts in the same run. The ratio shows what the routing model and its grid add.
#include "benchmain.h"
#include "routing/gui/routinggrid.h"
#include "routing/routing.h"

#include "model/contactsourcetype.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/kit/accessiblegrid.h"
#include "testserver/fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextStream>

namespace routing_bench {

namespace {

double RoutBenchMs(QElapsedTimer &Clock)
{
    const double ms = Clock.nsecsElapsed() / 1e6;
    Clock.restart();
    return ms;
}

// Sorts by the first key column and scrolls from the top to the bottom, a page at a time.
double RoutBenchSortAndScroll(TRQGridFrame &Grid)
{
    QElapsedTimer clock;
    clock.start();
    Grid.Sort(1, true);
    QScrollBar *bar = Grid.Grid()->verticalScrollBar();
    for (int v = bar->minimum(); v <= bar->maximum(); v += std::max(1, bar->pageStep())) {
        bar->setValue(v);
        Grid.Grid()->viewport()->repaint();
    }
    return RoutBenchMs(clock);
}

} // namespace

int Main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const int rows = 5000;
    QTemporaryDir hives;
    qputenv("QUOR_USER_HIVE", hives.filePath(QStringLiteral("user.json")).toLocal8Bit());
    qputenv("QUOR_MACHINE_HIVE", hives.filePath(QStringLiteral("machine.json")).toLocal8Bit());
    TAdminStartBed bed;
    if (!bed.Begin())
        return 1;
    bed.Servers->Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, "
                             "subarea_name, subarea_gui_description) VALUES ('admin', 'nor', 'North', '', '')");
    TSpCall generate;
    generate.Name = QStringLiteral("TestRoutingGenerate");
    generate.InParams = {{QStringLiteral("orgarea_name"), QStringLiteral("nor")},
                         {QStringLiteral("media"), QStringLiteral("call")},
                         {QStringLiteral("direction"), QStringLiteral("incoming")},
                         {QStringLiteral("row_count"), rows}};
    bed.Servers->Host().Call(generate, {QStringLiteral("admin"), QString()});
    if (!bed.Start())
        return 1;
    TContactSourceType ivr(QStringLiteral("ivr"), QStringLiteral("IVR calls"));

    const int rounds = 3;
    double load = 0, check = 0, sortScroll = 0, bareFill = 0, bareSortScroll = 0;
    int shown = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        TRoutingGridFrame grid;
        grid.resize(1200, 800);
        grid.show();
        // The grid reads the escalation points, which reads the session's areas again.
        grid.Load(ModelSession().FindArea(QStringLiteral("nor")), &ivr);
        load += RoutBenchMs(clock);
        shown = grid.RowCount() - 2;
        // Every row checked (the save checks them all, not only the changed ones).
        QString msg;
        for (int r = 1; r < grid.RowCount(); ++r)
            msg += grid.GetRowError(r);
        check += RoutBenchMs(clock);
        sortScroll += RoutBenchSortAndScroll(grid);

        // The same texts in a bare frame.
        QList<QStringList> texts;
        for (int r = 1; r < grid.RowCount() - 1; ++r) {
            QStringList cells;
            for (int c = 0; c < grid.ColCount(); ++c)
                cells << grid.Cells(c, r);
            texts << cells;
        }
        clock.restart();
        TRQGridFrame bare;
        bare.resize(1200, 800);
        bare.show();
        bare.BeginUpdate();
        bare.SetColCount(grid.ColCount());
        bare.ReserveRows(texts.size());
        for (const QStringList &cells : std::as_const(texts))
            bare.AddRow(grid.RoutingAt(1), cells);
        bare.EndUpdate(true);
        bareFill += RoutBenchMs(clock);
        bareSortScroll += RoutBenchSortAndScroll(bare);
        grid.HideEditor();
    }
    out << "routing grid, " << shown << " rows, mean of " << rounds << " rounds\n";
    out << QStringLiteral("  load and fill      %1 ms (bare fill %2 ms, ratio %3)\n")
               .arg(load / rounds, 0, 'f', 1)
               .arg(bareFill / rounds, 0, 'f', 1)
               .arg(load / std::max(0.001, bareFill), 0, 'f', 2);
    out << QStringLiteral("  check all rows     %1 ms\n").arg(check / rounds, 0, 'f', 1);
    out << QStringLiteral("  sort and scroll    %1 ms (bare %2 ms, ratio %3)\n")
               .arg(sortScroll / rounds, 0, 'f', 1)
               .arg(bareSortScroll / rounds, 0, 'f', 1)
               .arg(sortScroll / std::max(0.001, bareSortScroll), 0, 'f', 2);
    bed.End();
    return 0;
}

} // namespace routing_bench

QUOR_BENCH_MAIN(routing_bench)
