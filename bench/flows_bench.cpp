// Flow model: reading 1,000 flows, then one flow of 5,000 objects and their 15,000 outlets, from the
// test server's IVR database. Anchor: the same calls, their replies read as result rows alone (every
// cell once) in the same run; the figures are the model's time, the anchor's and their ratio.
#include "batchcalls.h"
#include "benchmain.h"
#include "vqconnection.h"

#include "benchtools.h"
#include "dialogflow.h"
#include "gatewaytestbed.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <memory>

namespace flows_bench {

namespace {

QString IvrCatalogue()
{
    // Built from the path this source was compiled with, so the source tree must still be in place
    // when the bench runs.
    return QFileInfo(QStringLiteral(__FILE__))
        .dir()
        .filePath(QStringLiteral("../testserver/catalogue/ivr.json"));
}

} // namespace

// Fills the test database first, then times three pairs through BenchAlternate, the model's side
// given first and the bare read second. Timings are printed only when the model's row counts match
// the data; otherwise the counts are printed and the exit code is 1.
int Main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Text that is not a number gives 0 here, not the default of 5.
    const int rounds = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 5;
    QTextStream out(stdout);
    TGatewayTestBed bed;
    QString error;
    // The checks stop at the first failure: when the server is not listening, no catalogue is
    // loaded and error stays empty in the message.
    if (!bed.IsListening() || !bed.Host().LoadCatalogue(IvrCatalogue(), &error)) {
        out << "test server not ready: " << error << "\n";
        return 1;
    }
    auto conn = bed.Connect();
    // CreateFromDB and the flows are handed no connection, so this must come before any model
    // read. conn keeps ownership and has to outlive that use.
    SetVQConnection(conn.get());
    TSpHost &host = bed.Host();
    // Ids run from 100 to 1093 inclusive, which makes 994 rows and stays clear of the large flow's
    // id 2000.
    host.Exec(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 1093) "
                       "INSERT INTO dialog_flow (dialog_flow_id, dialog_flow_name, description, "
                       "dialog_flow_type_id, dialog_template_id) SELECT i, 'Flow ' || i, 'Bench flow', 2, 3 "
                       "FROM n"));
    host.Exec(
        QStringLiteral("INSERT INTO dialog_flow (dialog_flow_id, dialog_flow_name, dialog_flow_type_id, "
                       "dialog_template_id) VALUES (2000, 'Large flow', 2, 3)"));
    // Object ids run from 1 to 5000 without gaps; the bare outlet read below counts on this when
    // it asks for i + 1.
    host.Exec(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                       "INSERT INTO dialog_object (dialog_flow_id, dialog_object_id, dialog_object_name, "
                       "description, dialog_object_type_id, ivr_statistics) SELECT 2000, i, 'Input ' || i, "
                       "'Bench object', 10, 1 FROM n"));
    // Each object is joined with the three names in k, giving 5,000 x 3 = 15,000 outlets. Targets
    // form a ring, so each one exists: object 1 leads to 2, 4999 to 5000, and 5000 back to 1.
    host.Exec(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                       "INSERT INTO object_outlet (dialog_flow_id, dialog_object_id, object_outlet_id, "
                       "object_outlet_name, next_flow_id, next_object_id) SELECT 2000, i, k.id, k.name, "
                       "2000, (i % 5000) + 1 FROM n, (SELECT 1 AS id, 'Invalid' AS name UNION ALL SELECT 2, "
                       "'Timeout' UNION ALL SELECT 3, 'Next outlet') k"));
    // Counted in the database, so the check at the end still holds if the fixture gains or loses
    // flows.
    const int flowCount =
        host.Query(QStringLiteral("SELECT COUNT(*) FROM dialog_flow")).first().first().toInt();
    const QVariantList key = {QStringLiteral("DialogFlowId"), 2000, QStringLiteral("DialogObjectId"), 0};

    // Flows: the fixture's five, 994 more and the large one.
    int flowsRead = 0;
    // Collects what the bare reads return and is printed at the end, so the compiler cannot drop
    // those reads as unused work.
    qint64 sink = 0;
    const auto flows = BenchAlternate(
        rounds,
        [&] {
            // The list is made and destroyed inside the round, so its destruction is part of the
            // measured time.
            std::unique_ptr<TDialogFlowList> list(TDialogFlowList::CreateFromDB(false));
            flowsRead = list->Count();
        },
        [&] {
            TBatchCallList batch;
            batch.AddCall(QStringLiteral("RQGetDialogFlows_4"),
                          {QStringLiteral("DialogFlowTypeId"), 0, QStringLiteral("DialogFlowId"), 0,
                           QStringLiteral("HiddenFlows"), 0},
                          QString(), 0,
                          [&](IBatchCall &Call) { sink += BenchReadCells(TRowSet::FromCall(Call), 8); },
                          nullptr, {}, {DBParam::FaultMessage});
            batch.ExecuteOn(*conn, bmBatch, false);
        });

    // The large flow's objects.
    std::unique_ptr<TDialogFlowList> list(TDialogFlowList::CreateFromDB(false));
    TDialogFlow *large = list->FindFlow(2000);
    int objectsRead = 0;
    const auto objects = BenchAlternate(
        rounds,
        [&] {
            // A new flow each round, so no round starts with objects that an earlier one read.
            TDialogFlow flow(2000, list.get(), QString(), QStringLiteral("Large flow"));
            objectsRead = flow.GetObjects()->Count();
        },
        [&] {
            TJSONHandle reply;
            conn->CallSPRows(QStringLiteral("RQGetDialogObjects_4"), key, QString(), 0, reply, {},
                             {DBParam::FaultMessage});
            sink += BenchReadCells(TRowSet(reply.HasData, reply.Columns, reply.Rows), 10);
        });

    // Their outlets: one batch of 5,000 outlet reads.
    TFlowObjectList *all = large->GetObjects();
    int outletsRead = 0;
    const auto outlets = BenchAlternate(
        rounds,
        [&] {
            TBatchCallList batch;
            // The calls are only gathered here; ExecuteOn sends them, so outlets are counted after
            // it.
            for (int i = 0; i < all->Count(); ++i)
                all->GetItem(i)->LoadOutlets(&batch);
            batch.ExecuteOn(*conn, bmBatch, false);
            // Reset each round, or the total would grow past the 15,000 checked below.
            outletsRead = 0;
            for (int i = 0; i < all->Count(); ++i)
                outletsRead += all->GetItem(i)->Outlets()->Count();
        },
        [&] {
            TBatchCallList batch;
            for (int i = 0; i < all->Count(); ++i)
                batch.AddCall(QStringLiteral("RQGetObjectOutlets_2"),
                              {QStringLiteral("DialogFlowId"), 2000, QStringLiteral("DialogObjectId"), i + 1},
                              QString(), 0,
                              [&](IBatchCall &Call) { sink += BenchReadCells(TRowSet::FromCall(Call), 5); },
                              nullptr, {}, {DBParam::FaultMessage});
            batch.ExecuteOn(*conn, bmBatch, false);
        });
    // Cleared once the last model read is done and before conn is destroyed on return.
    SetVQConnection(nullptr);

    if (flowsRead != flowCount || objectsRead != 5000 || outletsRead != 15000) {
        out << "read " << flowsRead << " flows, " << objectsRead << " objects, " << outletsRead
            << " outlets\n";
        return 1;
    }
    // Shows at least five: an argument of 3 prints 5, one of 8 prints 8.
    out << "medians of " << std::max(rounds, 5)
        << " alternating rounds a side: the model against the same rows read alone\n";
    auto line = [&](const char *what, const std::pair<TBenchStat, TBenchStat> &Times) {
        out << what << ": " << BenchVersusText(Times.first, Times.second) << "\n";
    };
    line("1,000 flows          ", flows);
    line("5,000 objects        ", objects);
    line("15,000 outlets       ", outlets);
    out << "(checksum " << (sink % 1000) << ")\n";
    return 0;
}

} // namespace flows_bench

QUOR_BENCH_MAIN(flows_bench)
