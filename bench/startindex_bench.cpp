// Start-object index: 10,000 start objects in 1,000 flows with 20,000 category links, read by the flow
// list's index in one batch of two reads from the test server's IVR database. Anchor: the same batch,
// its two replies read as result rows alone (every cell once) in the same run; the figures are the
// model's time, the anchor's and their ratio.
#include "batchcalls.h"
#include "benchmain.h"
#include "vqconnection.h"

#include "benchtools.h"
#include "dialogflow.h"
#include "gatewaytestbed.h"
#include "startobject.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <memory>

namespace startindex_bench {

namespace {

// The path starts from this source file's location as the compiler recorded it, so the source tree
// must still be there at run time; a relative __FILE__ is resolved against the working directory.
QString StartIndexCatalogue(const char *Name)
{
    return QFileInfo(QStringLiteral(__FILE__))
        .dir()
        .filePath(QStringLiteral("../testserver/catalogue/") + QString::fromLatin1(Name));
}

} // namespace

int Main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 5;
    QTextStream out(stdout);
    TGatewayTestBed bed;
    QString error;
    // The tests stop at the first failure, so error is still empty when the gateway is not
    // listening.
    if (!bed.IsListening() || !bed.Host().LoadCatalogue(StartIndexCatalogue("ivr.json"), &error) ||
        !bed.Host().LoadCatalogue(StartIndexCatalogue("flows_start.json"), &error)) {
        out << "test server not ready: " << error << "\n";
        return 1;
    }
    auto conn = bed.Connect();
    SetVQConnection(conn.get());
    TSpHost &host = bed.Host();
    // Clearing the links and the type 1 objects first makes the totals exact; the check for 10,000
    // and 20,000 after the rounds relies on it.
    host.Exec(QStringLiteral("DELETE FROM start_object_category"));
    host.Exec(QStringLiteral("DELETE FROM dialog_object WHERE dialog_object_type_id = 1"));
    host.Exec(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 1099) "
                       "INSERT INTO dialog_flow (dialog_flow_id, dialog_flow_name, description, "
                       "dialog_flow_type_id, dialog_template_id) SELECT i, 'Flow ' || i, 'Bench flow', 2, 3 "
                       "FROM n"));
    // The join of f and n has no condition between them, so each flow from 100 to 1099 gets ten
    // objects: 1,000 x 10 = 10,000, numbered 1 to 10 within their flow.
    host.Exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10) "
        "INSERT INTO dialog_object (dialog_flow_id, dialog_object_id, dialog_object_name, "
        "description, dialog_object_type_id, ivr_statistics) SELECT f.dialog_flow_id, n.i, "
        "'Start ' || n.i, 'Bench start', 1, 1 FROM dialog_flow f, n WHERE f.dialog_flow_id >= 100"));
    // Each type 1 object is paired with both 11 and 20, hence two links an object.
    host.Exec(
        QStringLiteral("INSERT INTO start_object_category (dialog_flow_id, dialog_object_id, category_id) "
                       "SELECT dialog_flow_id, dialog_object_id, k.id FROM dialog_object, (SELECT 11 AS id "
                       "UNION ALL SELECT 20) k WHERE dialog_object_type_id = 1"));
    const QVariantList key = {QStringLiteral("DialogFlowId"), 0, QStringLiteral("DialogObjectId"), 0};

    std::unique_ptr<TDialogFlowList> list(TDialogFlowList::CreateFromDB(false));
    // Called once ahead of the rounds with its result dropped, so whatever the first call costs
    // stays out of the samples.
    list->GetStartCategories();
    int objectsRead = 0;
    int linksRead = 0;
    qint64 sink = 0;
    const auto index = BenchAlternate(
        rounds,
        [&] {
            // The list is built and destroyed inside the sample, so its teardown is timed too.
            // linksRead starts again at 0 each round; otherwise it would add up over the rounds
            // and fail the final check.
            TStartObjectList built(list.get());
            objectsRead = built.Count();
            linksRead = 0;
            for (TStartObject *so : built.Items())
                linksRead += so->Categories()->Count();
        },
        [&] {
            TBatchCallList batch;
            batch.AddCall(QStringLiteral("RQGetStartObjects_3"), key, QString(), 0,
                          [&](IBatchCall &Call) { sink += BenchReadCells(TRowSet::FromCall(Call), 5); },
                          nullptr, {}, {DBParam::FaultMessage});
            batch.AddCall(QStringLiteral("RQGetStartCategories_2"),
                          key + QVariantList{QStringLiteral("CategoryId"), 0}, QString(), 0,
                          [&](IBatchCall &Call) { sink += BenchReadCells(TRowSet::FromCall(Call), 3); },
                          nullptr, {}, {DBParam::FaultMessage});
            // Both replies add to sink through their callbacks, over the same connection that was
            // set for the model.
            batch.ExecuteOn(*conn, bmBatch, false);
        });
    // The flow list goes while its connection is still set; the shared pointer is then cleared
    // before conn is destroyed.
    list.reset();
    SetVQConnection(nullptr);

    // Checks the last round's counts, so no ratio is printed for an incomplete read.
    if (objectsRead != 10000 || linksRead != 20000) {
        out << "read " << objectsRead << " start objects, " << linksRead << " links\n";
        return 1;
    }
    out << "medians of " << std::max(rounds, 5)
        << " alternating rounds a side: the model against the same rows read alone\n";
    out << "10,000 start objects, 20,000 links: " << BenchVersusText(index.first, index.second) << "\n";
    // Printing the sum gives the anchor's cell reads a visible use, so they can't be optimised
    // away.
    out << "(checksum " << (sink % 1000) << ")\n";
    return 0;
}

} // namespace startindex_bench

QUOR_BENCH_MAIN(startindex_bench)
