// Flow editor: reading and showing 2,000 flows in the window "Dialogue flows" (its own load: the read, the
// flow list, the flows grid), against a bare grid frame filled with the same 2,000 rows in the same run.
// The test server's round trip (the same read, its reply not looked at) is reported apart, so that the
// client's time is the load less the round trip.
#include "batchcalls.h"
#include "vqconnection.h"

#include "dialogflow.h"
#include "flows/gui/dialoguefrm.h"
#include "flows/gui/flowimages.h"
#include "gatewaytestbed.h"
#include "shell/kit/gridframe.h"
#include "benchtools.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

QString FlowEditorCatalogue()
{
    return QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("../testserver/catalogue/ivr.json"));
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 5;
    QTextStream out(stdout);
    TGatewayTestBed bed;
    QString error;
    if (!bed.IsListening() || !bed.Host().LoadCatalogue(FlowEditorCatalogue(), &error)) {
        out << "test server not ready: " << error << "\n";
        return 1;
    }
    auto conn = bed.Connect();
    SetVQConnection(conn.get());
    // The fixture's five flows (a template and a hidden one among them) and 1,997 more: 2,000 flows shown.
    bed.Host().Exec(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 2096) "
                       "INSERT INTO dialog_flow (dialog_flow_id, dialog_flow_name, description, "
                       "dialog_flow_type_id, dialog_template_id, has_access_numbers) SELECT i, 'Flow ' || i, "
                       "'Bench flow', 2, 3, i % 7 = 0 FROM n"));
    const QVariantList query = {QStringLiteral("DialogFlowTypeId"), 0, QStringLiteral("DialogFlowId"), 0,
                                QStringLiteral("HiddenFlows"), 0};

    int shown = 0;
    const double window = BenchBestMs(rounds, [&] {
        TDialogueFrm form;
        form.LoadAll(false);
        shown = form.rqgFlowsGrid->RowCount() - 1;
    });

    const double roundTrip = BenchBestMs(rounds, [&] {
        TBatchCallList batch;
        batch.AddCall(QStringLiteral("RQGetDialogFlows_4"), query, QString(), 0, nullptr, nullptr, {},
                      {DBParam::FaultMessage});
        batch.ExecuteOn(*conn, bmBatch, false);
    });

    // The bare frame: the same rows, read once, put in two columns.
    TJSONHandle reply;
    conn->CallSPRows(QStringLiteral("RQGetDialogFlows_4"), query, QString(), 0, reply, {}, {DBParam::FaultMessage});
    const TRowSet rows(reply.HasData, reply.Columns, reply.Rows);
    int bareRows = 0;
    const double bare = BenchBestMs(rounds, [&] {
        TRQGridFrame grid;
        grid.SetColCount(2);
        grid.SetCaptions({QStringLiteral("ID"), QStringLiteral("Name")});
        grid.BeginUpdate();
        for (int r = 0; r < rows.RowCount(); ++r) {
            if (rows.Int(r, 5) == 1 || rows.Int(r, 4) != 0)
                continue;
            const int row = grid.AddRow(nullptr);
            grid.SetCells(0, row, rows.Str(r, 0));
            grid.SetCells(1, row, rows.Str(r, 1));
        }
        grid.EndUpdate(true);
        grid.FitColumns(true, true);
        bareRows = grid.RowCount() - 1;
    });
    SetVQConnection(nullptr);

    if (shown != 2000 || bareRows != 2000) {
        out << "shown " << shown << " flows, the bare frame " << bareRows << " rows\n";
        return 1;
    }
    const double client = window - roundTrip;
    out << "flow editor: 2000 flows read and shown " << window << " ms (server round trip " << roundTrip
        << " ms, client " << client << " ms)\n";
    out << "bare grid frame, the same 2000 rows: " << bare << " ms\n";
    out << "client time against the bare frame: " << (bare > 0 ? client / bare : 0) << "x\n";
    return 0;
}
