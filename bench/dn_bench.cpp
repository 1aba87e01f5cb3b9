// Extensions of a large area: 20,000 extensions in 40 locations read through TDnList, grouped into runs,
// ungrouped again and shown in a grid frame; beside the same GetAllDns reply read alone (every cell as text)
// in the same run. The ratio shows what the extension model, its grouping and the grid add to the transfer.
#include "benchmain.h"
#include "benchtools.h"

#include "gatewaytestbed.h"

#include "batchcalls.h"
#include "model/callrows.h"
#include "model/orgarea.h"
#include "shell/kit/gridframe.h"
#include "telephony/ctisystem.h"
#include "telephony/dn.h"
#include "telephony/location.h"
#include "vqconnection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>

namespace dn_bench {

namespace {

void DnBenchFill(TSpHost &Host, int Locations, int PerLocation)
{
    // One transaction around all the inserts; otherwise each row would be committed by itself and
    // filling the tables would take far longer.
    Host.Exec(QStringLiteral("BEGIN"));
    for (int l = 0; l < Locations; ++l) {
        Host.Exec(
            QStringLiteral("INSERT INTO location (location_id, location_name, orgarea_name, location_type) "
                           "VALUES (:id, :name, 'nor', 'dn')"),
            {{QStringLiteral("id"), 100 + l},
             {QStringLiteral("name"), QStringLiteral("Site %1").arg(l, 2, 10, QLatin1Char('0'))}});
        // Runs of nine numbers with a gap after each, some with leading zeros.
        for (int n = 0; n < PerLocation; ++n) {
            // n / 9 adds one after every ninth number: n = 8 gives 1008 and n = 9 gives 1010, so
            // 1009 stays free and a run ends there.
            const int number = 1000 + n + n / 9;
            // Every fourth location, beginning with the first, pads to six digits (001000 instead
            // of 1000). The same number values recur in each location, so only the location tells
            // them apart.
            const QString text = l % 4 == 0 ? QStringLiteral("%1").arg(number, 6, 10, QLatin1Char('0'))
                                            : QString::number(number);
            Host.Exec(QStringLiteral("INSERT INTO dn (dn_number, location_id) VALUES (:n, :l)"),
                      {{QStringLiteral("n"), text}, {QStringLiteral("l"), 100 + l}});
        }
    }
    Host.Exec(QStringLiteral("COMMIT"));
}

// Gives the time of the lap just ended and begins the next one, which lets the steps of a round be
// timed back to back.
double DnBenchMs(QElapsedTimer &Clock)
{
    const double ms = Clock.nsecsElapsed() / 1e6;
    Clock.restart();
    return ms;
}

// GetAllDns with every cell of its rows read as text.
qint64 DnBenchRaw(TVQConnection &Conn)
{
    TBatchCallList list;
    // Parameters are passed as a flat list in which each name is followed by its value.
    list.AddCall(QStringLiteral("GetAllDns"), {QStringLiteral("orgarea_name"), QStringLiteral("nor")},
                 QString(), 0, nullptr, nullptr);
    list.ExecuteOn(Conn, bmBundle, false);
    qint64 cells = 0;
    const TRowSet rows = TRowSet::FromCall(*list.Call(0));
    // Reading each cell through Str puts the access to the texts into the floor as well, and not
    // just the transfer of the reply.
    for (int r = 0; r < rows.RowCount(); ++r)
        for (int c = 0; c < 3; ++c)
            cells += rows.Str(r, c).size();
    return cells;
}

} // namespace

int Main(int argc, char *argv[])
{
    // Only a default: a platform named in the environment wins. It must come before the
    // QApplication, which reads it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Text that is not a number becomes 0, which still leaves one extension per location through
    // the max below.
    const int total = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 20000;
    // A smaller count is raised to five, so an argument of 3 still gives five measured rounds.
    const int rounds = std::max(5, argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 5);
    const int locations = 40;
    QTextStream out(stdout);

    TGatewayTestBed bed;
    if (!bed.IsListening()) {
        out << "gateway did not start\n";
        return 1;
    }
    // The division drops the remainder: 20,000 gives 500 per location and so does 20,010. The
    // report prints the count that was read, not the one asked for.
    DnBenchFill(bed.Host(), locations, std::max(1, total / locations));
    auto vq = bed.Connect();
    // Only the plain pointer is registered; vq goes on owning the connection and has to outlive
    // its use.
    SetVQConnection(vq.get());

    struct TRound
    {
        double Read, Group, Ungroup, Grid, Raw;
    };
    QList<TRound> results;
    int rows = 0, groups = 0;
    TOrgArea area(QStringLiteral("nor"), QStringLiteral("North"), false);
    TCTISystem system;
    system.LoadAll(false);
    // Takes the switches by address from system, so system is loaded first and declared before the
    // list.
    TLocationList sites(&area, nullptr, nullptr, ltExtension, &system.GetSwitches());
    // Runs rounds + 1 times. With five rounds the kept ones are 1 to 5: the bare read comes last
    // in 1, 3 and 5 and first in 2 and 4.
    for (int round = 0; round <= rounds; ++round) { // round 0 warms up
        // Which side goes first alternates: the bare read before the list in even rounds, after it in odd.
        QElapsedTimer clock;
        double raw = 0;
        const auto readBare = [&] {
            clock.start();
            DnBenchRaw(*vq);
            raw = DnBenchMs(clock);
        };
        if (round % 2 == 0)
            readBare();
        // Starts afresh so that a bare read made just before is not charged to the list.
        clock.start();
        TDnList list(&area, nullptr, &sites, ltExtension);
        const double read = DnBenchMs(clock);
        rows = list.Count();
        // Grouping changes the list in place, so its count is taken before and after. By the way
        // the table was filled, 500 numbers of a location form 56 runs: 55 of nine and one of
        // five.
        GroupDns(list);
        groups = list.Count();
        const double grouped = DnBenchMs(clock);
        UngroupDns(list);
        const double ungrouped = DnBenchMs(clock);
        {
            // The inner block destroys the grid before the lap is read, so the grid time covers
            // making, filling, painting, clearing and destroying it. The list outlives the block,
            // which keeps the extensions handed to AddRow alive as long as the grid.
            TRQGridFrame grid;
            grid.SetColCount(2);
            grid.SetCaptions({QStringLiteral("Extension location"), QStringLiteral("Extension")});
            grid.resize(400, 600);
            grid.show();
            grid.ReserveRows(list.Count());
            for (int i = 0; i < list.Count(); ++i) {
                TDn *dn = list.GetItem(i);
                grid.AddRow(dn, QStringList{dn->LocationName(), dn->DisplayText()});
            }
            QApplication::processEvents();
            grid.Clear();
        }
        const double shown = DnBenchMs(clock);
        if (round % 2 == 1)
            readBare();
        if (round > 0)
            results << TRound{read, grouped, ungrouped, shown, raw};
    }
    // Takes a pointer to a member, so that one lambda can gather any column of the rounds.
    auto stat = [&results](double TRound::*Field) {
        QList<double> v;
        for (const TRound &r : results)
            v << r.*Field;
        return BenchStatOf(v);
    };
    QList<double> all;
    // The four steps are summed within each round and the median is taken of the sums; adding up
    // four separate medians would mix different rounds.
    for (const TRound &r : results)
        all << r.Read + r.Group + r.Ungroup + r.Grid;
    out << "extensions: " << rows << " in " << locations << " locations, " << groups << " rows grouped, "
        << "medians of alternating rounds\n";
    out << "TDnList read " << BenchStatText(stat(&TRound::Read)) << ", grouped "
        << BenchStatText(stat(&TRound::Group)) << ", ungrouped " << BenchStatText(stat(&TRound::Ungroup))
        << ", grid " << BenchStatText(stat(&TRound::Grid)) << "\n";
    out << "all four against the reply read alone: " << BenchVersusText(BenchStatOf(all), stat(&TRound::Raw))
        << "\n";
    // Unregistered while vq still exists, so that the registered pointer never outlasts the
    // connection.
    SetVQConnection(nullptr);
    return 0;
}

} // namespace dn_bench

QUOR_BENCH_MAIN(dn_bench)
