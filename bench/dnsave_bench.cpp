// The save of 10,018 new extensions typed as two runs: TDnList's bundled save (calls built by the extensions,
// sent in bundles, the replies read back into every extension) against the floor of the same AddDN calls made
// straight to the test server in the same bundles. Both sides start from an empty extension table.
#include "benchmain.h"
#include "benchtools.h"

#include "gatewaytestbed.h"

#include "batchcalls.h"
#include "model/orgarea.h"
#include "telephony/ctisystem.h"
#include "telephony/dn.h"
#include "telephony/location.h"
#include "vqconnection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>

namespace dnsave_bench {

namespace {

// Used for the inserted location row, for finding that location in the list and as the
// location_name of the floor's calls; all three have to agree.
const QString DnSaveBenchLocation = QStringLiteral("Bench site");

// The numbers of the two runs, as the extensions of the list expand them.
QStringList DnSaveBenchNumbers(const QStringList &Runs)
{
    // "40000-49999" stands for 10,000 numbers and "50000+17" for 18, the first one and 17 more,
    // which makes 10,018.
    QStringList numbers;
    for (const QString &run : Runs)
        numbers += TDnGroup::Expand(run, TDnGroup::MaxItems);
    return numbers;
}

// The same calls straight to the server: one AddDN per number, DnSaveBundleSize to a bundle.
void DnSaveBenchFloor(TVQConnection &Conn, const QStringList &Numbers)
{
    // The last bundle takes what is left. With a bundle size of 500, say, 10,018 numbers would
    // make 21 bundles, the last holding 18.
    for (qsizetype from = 0; from < Numbers.size(); from += DnSaveBundleSize) {
        // A new list for each bundle, so that calls already sent are not sent again.
        TBatchCallList list;
        for (qsizetype i = from; i < std::min(Numbers.size(), from + DnSaveBundleSize); ++i)
            list.AddCall(QStringLiteral("AddDN"),
                         {QStringLiteral("orgarea_name"), QStringLiteral("nor"),
                          QStringLiteral("location_name"), DnSaveBenchLocation, QStringLiteral("dn_number"),
                          Numbers.at(i)},
                         QString(), 0, nullptr, nullptr);
        list.ExecuteOn(Conn, bmBundle, false);
    }
}

} // namespace

int Main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = std::max(5, argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 5);
    const QStringList runs{QStringLiteral("40000-49999"), QStringLiteral("50000+17")};
    // Expanded once, ahead of the rounds, so the floor's time does not include the expansion.
    const QStringList numbers = DnSaveBenchNumbers(runs);
    QTextStream out(stdout);

    TGatewayTestBed bed;
    if (!bed.IsListening()) {
        out << "gateway did not start\n";
        return 1;
    }
    bed.Host().Exec(
        QStringLiteral("INSERT INTO location (location_id, location_name, orgarea_name, location_type) "
                       "VALUES (900, :name, 'nor', 'dn')"),
        {{QStringLiteral("name"), DnSaveBenchLocation}});
    // Gives the test user the 'own' right on the extension locations. The row is in place before
    // the connection is made and the locations are read.
    bed.Host().Exec(
        QStringLiteral("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, "
                       "object_class_name, object_class_gui_description) VALUES (:user, 'own', 'Own', "
                       "'locationDns', 'Extension locations')"),
        {{QStringLiteral("user"), TestBedUser}});
    auto vq = bed.Connect();
    SetVQConnection(vq.get());
    TOrgArea area(QStringLiteral("nor"), QStringLiteral("North"), false);
    TCTISystem system;
    system.LoadAll(false);
    TLocationList sites(&area, nullptr, nullptr, ltExtension, &system.GetSwitches());
    // Stays null when no location carries the bench name. The run then ends here, because every
    // group below is made for this site.
    TLocation *site = nullptr;
    for (int i = 0; i < sites.Count(); ++i)
        if (sites.GetItem(i)->GuiName() == DnSaveBenchLocation)
            site = sites.GetItem(i);
    if (!site) {
        out << "the bench location was not read\n";
        return 1;
    }

    // Called at the start of both sides and before their clocks start. Without it the second pass
    // would meet the numbers stored by the first.
    const auto emptyTable = [&bed] { bed.Host().Exec(QStringLiteral("DELETE FROM dn")); };
    // Overwritten by each save, so the report shows the figures of the last round and not a total.
    int calls = 0, failed = 0, stored = 0;
    QString firstFailure;
    const auto side = [&]() -> double {
        emptyTable();
        TDnList list(&area, nullptr, &sites, ltExtension);
        // The list is built anew for every round, since a save reads the replies back into the
        // extensions and a saved list would no longer be new. Each group gets its whole run as one
        // text, such as 50000+17.
        for (const QString &run : runs) {
            auto *group = new TDnGroup(&area, site, QString());
            group->SetGuiName(run);
            list.Add(group);
        }
        // The host's counter keeps running and also takes in the floor's calls, so the calls of
        // this save are the difference between two readings.
        const int before = bed.Host().CallCount(QStringLiteral("AddDN"));
        TSaveFailures failures;
        QElapsedTimer clock;
        // Only the save itself is timed; emptying the table, building the list and the count query
        // afterwards stay outside.
        clock.start();
        SaveDnsInBundles(list, &failures);
        const double ms = clock.nsecsElapsed() / 1e6;
        calls = bed.Host().CallCount(QStringLiteral("AddDN")) - before;
        failed = int(failures.size());
        firstFailure = failures.isEmpty() ? QString() : failures.first().FaultText;
        stored = bed.Host().Query(QStringLiteral("SELECT COUNT(*) FROM dn")).value(0).value(0).toInt();
        return ms;
    };
    // Works on the ready list of numbers, but making the batch calls is part of its time, as it is
    // for the save.
    const auto floor = [&]() -> double {
        emptyTable();
        QElapsedTimer clock;
        clock.start();
        DnSaveBenchFloor(*vq, numbers);
        return clock.nsecsElapsed() / 1e6;
    };
    // Both sides return their own milliseconds, which is how their untimed preparation is kept out
    // of the medians.
    const auto [saved, bare] = BenchAlternateTimed(rounds, side, floor);
    out << "extensions: " << numbers.size() << " new numbers in " << runs.size() << " runs, " << calls
        << " calls sent in bundles of at most " << DnSaveBundleSize << ", " << failed << " failed, " << stored
        << " stored; medians of alternating rounds\n";
    // Printed only when the last save reported a failure, with the fault text of the first one.
    if (!firstFailure.isEmpty())
        out << "first failure: " << firstFailure << "\n";
    out << "bundled save against the same calls made straight: " << BenchVersusText(saved, bare) << "\n";
    // Withdrawn before vq goes out of scope and closes over a pointer still registered.
    SetVQConnection(nullptr);
    return 0;
}

} // namespace dnsave_bench

QUOR_BENCH_MAIN(dnsave_bench)
