// REST road: a 1000-call bundle built, posted to the test gateway over HTTPS on loopback and read
// back, several rounds. Prints the client's time per call against the gateway's own time (parsing,
// checks, the stored procedures and the reply) for the same request.
#include "adminlog.h"
#include "batchcalls.h"
#include "benchmain.h"
#include "benchtools.h"
#include "vqconnection.h"

#include "gatewaytestbed.h"

#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>

namespace rest_bench {

int Main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The first argument is the number of calls in a bundle, the second the number of rounds that
    // count.
    const int calls = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 1000;
    const int rounds = argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 7;
    QTextStream out(stdout);

    TGatewayTestBed bed;
    if (!bed.IsListening()) {
        out << "gateway did not start\n";
        return 1;
    }
    auto conn = bed.Connect();
    // The same work place id as the AdminLogAdd2 calls below send.
    conn->AdminLogQueue().SetWorkPlaceId(QStringLiteral("bench"));

    struct Round
    {
        // All in milliseconds. Server is not a fourth stretch beside the others but a part of
        // Execute.
        double Build, Execute, Read, Server;
    };
    QList<Round> results;
    // Makes one pass more than rounds, so 7 rounds send 8 bundles.
    for (int round = 0; round <= rounds; ++round) { // round 0 warms the connection up
        QElapsedTimer clock;
        clock.start();
        // A new list each round, so that building it is timed anew and no results of the round
        // before remain.
        TBatchCallList list;
        for (int i = 0; i < calls; ++i) {
            // Reads and writes alternate, 500 of each in 1,000 calls. The reads ask for two output
            // values; the log entries ask for none but carry more inputs, with a numbered text
            // that holds a letter outside ASCII.
            if (i % 2 == 0)
                list.AddCall(QStringLiteral("ParamGetByName"),
                             {QStringLiteral("orgarea_name"), QString(), QStringLiteral("param_name"),
                              QStringLiteral("MaxSessions")},
                             QString(), 0, nullptr, nullptr, {}, {DBParam::param_value, DBParam::max_value});
            else
                list.AddCall(QStringLiteral("AdminLogAdd2"),
                             {QStringLiteral("orgarea_name"), QStringLiteral("Sales"),
                              QStringLiteral("object_class_name"), QStringLiteral("TAgent"),
                              QStringLiteral("object_category"), QStringLiteral("Users"),
                              QStringLiteral("operation"), QStringLiteral("modify"),
                              QStringLiteral("object_gui_description"),
                              QStringLiteral("Agent \u00e4 %1").arg(i), QStringLiteral("object_name"),
                              QStringLiteral("agent%1").arg(i), QStringLiteral("work_place_id"),
                              QStringLiteral("bench"), QStringLiteral("required_ticket"), 0},
                             QString(), 0, nullptr, nullptr);
        }
        // The clock is read and restarted between the stages, so build, execute and read do not
        // overlap.
        const double build = clock.nsecsElapsed() / 1e6;
        clock.restart();
        // Covers all from the request's encoding to the parsed reply, with the gateway's work in
        // between.
        const int code = list.ExecuteOn(*conn, bmBundle, false);
        const double execute = clock.nsecsElapsed() / 1e6;
        clock.restart();
        int ok = 0;
        qint64 sum = 0;
        for (int i = 0; i < list.Count(); ++i) {
            const TBatchCall *call = list.Call(i);
            // Each call of the bundle is checked by itself, since the code for the whole bundle
            // and the success of its calls are tested separately below.
            ok += call->Succeeded() ? 1 : 0;
            qint64 max = 0;
            // Adds only where the call has a max_value, which just the ParamGetByName calls ask
            // for.
            if (call->GetOutParamInt(QStringLiteral("max_value"), max))
                sum += max;
        }
        (void)sum; // read for the time it takes
        const double read = clock.nsecsElapsed() / 1e6;
        // A single failed call ends the run, the warm-up round included, as a bundle with failures
        // would not be the work being measured.
        if (code != 0 || ok != calls) {
            out << "round " << round << ": code " << code << ", " << ok << " of " << calls << " succeeded\n";
            return 1;
        }
        // The gateway keeps this for its last request, so it is read before the next bundle is
        // sent. It comes in microseconds: 2,500 become 2.5 ms.
        const double server = bed.Gateway().LastRequest().ServerMicros / 1e3;
        if (round > 0)
            results << Round{build, execute, read, server};
    }

    // Takes a pointer to a member of Round, so one function gathers any of the four times over the
    // rounds.
    auto stat = [&results](double Round::*field) {
        QList<double> v;
        for (const Round &r : results)
            v << r.*field;
        return BenchStatOf(v);
    };
    // The client's share is worked out round by round and only then reduced to a median, because
    // medians of the parts taken from different rounds would not add up. Build 2, execute 30,
    // server 25 and read 1 give 2 + 5 + 1 = 8 ms.
    QList<double> clients;
    for (const Round &r : results)
        clients << r.Build + (r.Execute - r.Server) + r.Read;
    const TBenchStat client = BenchStatOf(clients), server = stat(&Round::Server);
    out << QStringLiteral(
               "REST bundle of %1 calls, medians of %2 rounds with their spread; the gateway's own time "
               "in the same request is the floor\n")
               .arg(calls)
               .arg(results.size());
    out << "  build            " << BenchStatText(stat(&Round::Build)) << "\n";
    out << "  post and parse   " << BenchStatText(stat(&Round::Execute)) << "\n";
    out << "    of which the gateway " << BenchStatText(server) << "\n";
    out << "  read results     " << BenchStatText(stat(&Round::Read)) << "\n";
    out << "  client (build, post and parse less the gateway, read) " << BenchStatText(client) << "\n";
    // Milliseconds times 1,000, divided by the calls, gives microseconds per call: 8 ms over 1,000
    // calls is 8.0 us. A gateway median of 0 prints a ratio of 0.00 instead of dividing by it.
    out << QStringLiteral("  client per call  %1 us, gateway per call %2 us, client/gateway %3\n")
               .arg(client.Median * 1000 / calls, 0, 'f', 1)
               .arg(server.Median * 1000 / calls, 0, 'f', 1)
               .arg(server.Median > 0 ? client.Median / server.Median : 0.0, 0, 'f', 2);
    return 0;
}

} // namespace rest_bench

QUOR_BENCH_MAIN(rest_bench)
