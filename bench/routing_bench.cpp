// The routing grid with 5,000 rows of one area. Loading them from the test server and filling the grid,
// and checking every row, have no floor measured in the same run: their medians are printed without a
// ratio. A sort by the first key column and a scroll through all rows, a page at a time, painted in the
// shown window with its events processed, is measured against the same on a bare QTableView over a vector
// model holding the grid's cell texts, alternating the two.
#include "bareview.h"
#include "benchmain.h"
#include "benchtools.h"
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

// Sorts by the first key column and scrolls from the top to the bottom, a page at a time, each page
// painted and the events processed.
void RoutBenchSortAndScroll(QAbstractScrollArea &View, const std::function<void()> &Sort)
{
    Sort();
    QApplication::processEvents();
    QScrollBar *bar = View.verticalScrollBar();
    for (int v = bar->minimum(); v <= bar->maximum(); v += std::max(1, bar->pageStep())) {
        bar->setValue(v);
        View.viewport()->repaint();
        QApplication::processEvents();
    }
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
    bed.Servers->Host().Exec(
        "INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, "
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

    const int samples = std::max(5, argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 5);
    int shown = 0;
    const TBenchStat load = BenchSamples(samples, [&] {
        TRoutingGridFrame grid;
        grid.resize(1200, 800);
        grid.show();
        // The grid reads the escalation points, which reads the session's areas again.
        grid.Load(ModelSession().FindArea(QStringLiteral("nor")), &ivr);
        QApplication::processEvents();
        shown = grid.RowCount() - 2;
        grid.HideEditor();
    });

    {
        // The grid goes before the session that holds its areas.
        TRoutingGridFrame grid;
        grid.resize(1200, 800);
        grid.show();
        grid.Load(ModelSession().FindArea(QStringLiteral("nor")), &ivr);
        QApplication::processEvents();
        // Every row checked (the save checks them all, not only the changed ones).
        const TBenchStat check = BenchSamples(samples, [&] {
            QString msg;
            for (int r = 1; r < grid.RowCount(); ++r)
                msg += grid.GetRowError(r);
        });

        // The same texts in a bare view of the same size.
        QStringList texts;
        const int bareRows = grid.RowCount() - 2;
        for (int r = 1; r < grid.RowCount() - 1; ++r)
            for (int c = 0; c < grid.ColCount(); ++c)
                texts << grid.Cells(c, r);
        TBenchVectorModel model;
        QTableView bare;
        bare.resize(grid.Grid()->size());
        bare.setModel(&model);
        bare.show();
        model.Fill(texts, bareRows, grid.ColCount());
        bare.resizeColumnsToContents();
        QApplication::processEvents();
        bool gridForward = false, bareForward = false;
        const auto [sortScroll, bareSortScroll] = BenchAlternate(
            samples,
            [&] {
                gridForward = !gridForward;
                RoutBenchSortAndScroll(*grid.Grid(), [&] { grid.Sort(1, gridForward); });
            },
            [&] {
                bareForward = !bareForward;
                RoutBenchSortAndScroll(bare, [&] { model.Sort(1, bareForward); });
            });
        grid.HideEditor();

        out << "routing grid, " << shown << " rows\n";
        out << "  load and fill (no floor): " << BenchStatText(load) << '\n';
        out << "  check all rows (no floor): " << BenchStatText(check) << '\n';
        out << "  sort and scroll, shown and painted: " << BenchVersusText(sortScroll, bareSortScroll)
            << " (the bare view's sort compares texts)\n";
    }
    bed.End();
    return 0;
}

} // namespace routing_bench

QUOR_BENCH_MAIN(routing_bench)
