// The service node's queues window opened on 1,000 flows, each with a start object of the queue category
// 8: the flows, the queues, the domains of the areas and the start categories of every start object read,
// the grid filled. Anchor: the same 1,000 category reads (one RQGetStartCategories_2 per start object) as
// one bare batch in the same run, the samples alternating; the ratio shows what the window's other reads
// and its model add.
#include "benchmain.h"
#include "benchtools.h"

#include "base/batchcall.h"
#include "connection/vqconnection.h"
#include "flows/startobject.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "telephony/gui/quorqueueform.h"
#include "testserver/fixture.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTextStream>

namespace snqueues_bench {

int Main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const int flows = 1000;
    const int samples = std::max(3, argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 5);
    QTemporaryDir hives;
    qputenv("QUOR_USER_HIVE", hives.filePath(QStringLiteral("user.json")).toLocal8Bit());
    qputenv("QUOR_MACHINE_HIVE", hives.filePath(QStringLiteral("machine.json")).toLocal8Bit());
    TAdminStartBed bed;
    if (!bed.Begin())
        return 1;
    TSpHost &host = bed.Servers->Host();
    host.Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES "
              "('admin', 'nor', 'North')");
    host.Exec("INSERT INTO start_category (category_id, category_name, description, protected) VALUES "
              "(8, 'Queue', 'Queues start here', 1)");
    host.Exec("WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 1099) "
              "INSERT INTO dialog_flow (dialog_flow_id, dialog_flow_name, description, dialog_flow_type_id, "
              "dialog_template_id) SELECT i, 'Flow ' || i, 'Bench flow', 2, 3 FROM n");
    host.Exec("INSERT INTO dialog_object (dialog_flow_id, dialog_object_id, dialog_object_name, description, "
              "dialog_object_type_id) SELECT dialog_flow_id, 1, 'Start ' || dialog_flow_id, '', 1 FROM dialog_flow "
              "WHERE dialog_flow_id >= 100");
    host.Exec("INSERT INTO start_object_category (dialog_flow_id, dialog_object_id, category_id) "
              "SELECT dialog_flow_id, 1, 8 FROM dialog_flow WHERE dialog_flow_id >= 100");
    bed.ExtraArguments = {QStringLiteral("-t"), QStringLiteral("T-1")};
    if (!bed.Start())
        return 1;

    int offered = 0, rows = 0;
    const auto [window, anchor] = BenchAlternate(
        samples,
        [&] {
            TQuorQueueForm form;
            form.show();
            QApplication::processEvents();
            offered = form.QueueStartObjects->Count();
            rows = form.rqgQueues->RowCount() - 2;
        },
        [&] {
            std::unique_ptr<IBatchCallList> batch = NewBatchCallList();
            for (int f = 100; f < 100 + flows; ++f)
                batch->AddCall(QStringLiteral("RQGetStartCategories_2"),
                               {QStringLiteral("DialogFlowId"), f, QStringLiteral("DialogObjectId"), 1,
                                QStringLiteral("CategoryId"), 0},
                               QString(), 0, nullptr, nullptr, {}, {DBParam::FaultMessage});
            batch->Execute(bmBatch, true);
        });
    out << "queues window, " << flows << " flows, " << offered << " start objects of category 8 offered, " << rows
        << " queue rows\n";
    out << "  opened (read, filled, shown): " << BenchVersusText(window, anchor)
        << " (anchor: the 1,000 category reads as one bare batch)\n";
    bed.End();
    return 0;
}

} // namespace snqueues_bench

QUOR_BENCH_MAIN(snqueues_bench)
