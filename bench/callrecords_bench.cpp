// Call records of a large area inside Admin logged in against the test servers: 10,000 campaign records
// of 40 keys each read through TCallRecordList::SearchCampaignRecords, and 10,000 callback records read
// through SearchFromDB; each beside the same reply read alone (the result rows with every cell read as
// text, the data set walked reading every field), alternately in the same run, with the ratio. Then the
// campaign records window shown with its 10,000 records, in a stored format of four columns and in the
// area's counted columns: its search shown and painted against the same call read and its cells painted in
// a bare view, and the records shown again against the bare view alone.
//
//   callrecords_bench [records (10000)] [samples (5)]
#include "bareview.h"
#include "benchmain.h"
#include "benchtools.h"

#include "base/provider.h"
#include "base/providerdataset.h"
#include "campaigns/callrecord.h"
#include "campaigns/campaign.h"
#include "campaigns/gui/camprecform.h"
#include "model/callrows.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "model/tableformat.h"
#include "model/udata.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/spinedit.h"
#include "testserver/sphost.h"
#include "vqconnection.h"

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <memory>

namespace callrecords_bench {

namespace {

void CallRecBenchFill(TSpHost &Host, int Records, int Keys)
{
    Host.Exec(QStringLiteral("INSERT INTO campaign (campaign_name, orgarea_name, gui_description, distribution) "
                             "VALUES ('benchRecords', 'nor', 'Bench records', 'dialer')"));
    // The keys the window's format shows, valid for the campaign's records.
    Host.Exec(QStringLiteral("INSERT OR IGNORE INTO udata (udata_key, gui_description, type, stat_mode, is_permanent) "
                             "VALUES ('phoneNumber1', 'First phone number', 'write', 'store', 0), ('comment', "
                             "'Comment', 'write', 'throw', 0), ('dateTimeStart', 'Start time', 'write', 'store', 0)"));
    Host.Exec(QStringLiteral("INSERT OR IGNORE INTO campaign_udata (orgarea_name, udata_key, valid_for_call_rec) VALUES "
                             "('nor', 'phoneNumber1', 1), ('nor', 'comment', 1), ('nor', 'dateTimeStart', 1)"));
    Host.Exec(QStringLiteral("INSERT INTO campaign_udata_key (campaign_name, udata_key) VALUES ('benchRecords', "
                             "'phoneNumber1'), ('benchRecords', 'customerName'), ('benchRecords', 'comment'), "
                             "('benchRecords', 'dateTimeStart')"));
    Host.Exec(QStringLiteral("BEGIN"));
    Host.Exec(QStringLiteral(
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                  "INSERT INTO campaign_record (campaign_name, record_status, errand, prio, phone_number1, store_time) "
                  "SELECT 'benchRecords', CASE i % 3 WHEN 0 THEN 'open' WHEN 1 THEN 'paused' ELSE 'closed' END, "
                  "'sales', 1 + i % 9, printf('+4670%06d', i), '20261201 08:00:00' FROM n")
                  .arg(Records));
    // The search gives the fixed fields and one column per key of the campaign: the campaign gets as
    // many keys of its own as make the reply's columns Keys.
    const TSpResult probe = Host.Call(
        TSpCall{QStringLiteral("OutboundCampaignGetSearchResult"),
                {{QStringLiteral("campaign_name"), QStringLiteral("benchRecords")},
                 {QStringLiteral("record_status_constr"), QStringLiteral("open")},
                 {QStringLiteral("search_constraint"), QString()},
                 {QStringLiteral("logical_op"), QStringLiteral("AND")},
                 {QStringLiteral("max_rows"), 1}},
                {},
                {}},
        TSpSession{QStringLiteral("admin"), QString()});
    const int own = std::max(0, Keys - int(probe.Columns.size()));
    const QVariantMap count{{QStringLiteral("own"), own}};
    Host.Exec(QStringLiteral("WITH RECURSIVE k(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM k WHERE j < :own) "
                             "INSERT OR IGNORE INTO udata (udata_key, gui_description, type, stat_mode, is_permanent) "
                             "SELECT printf('benchKey%02d', j), printf('Bench key %d', j), 'write', 'store', 0 FROM k"),
              count);
    Host.Exec(QStringLiteral("WITH RECURSIVE k(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM k WHERE j < :own) "
                             "INSERT OR IGNORE INTO campaign_udata (orgarea_name, udata_key, valid_for_call_rec) "
                             "SELECT 'nor', printf('benchKey%02d', j), 1 FROM k"),
              count);
    Host.Exec(QStringLiteral("WITH RECURSIVE k(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM k WHERE j < :own) "
                             "INSERT INTO campaign_udata_key (campaign_name, udata_key) "
                             "SELECT 'benchRecords', printf('benchKey%02d', j) FROM k"),
              count);
    // The keys outside the record's own columns as rows of key and value: the comment, customer name and
    // start time, and the campaign's own keys.
    Host.Exec(QStringLiteral(
                  "WITH RECURSIVE k(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM k WHERE j < %1) "
                  "INSERT INTO campaign_record_value (record_id, udata_key, udata_value) "
                  "SELECT r.record_id, CASE k.j WHEN 1 THEN 'comment' WHEN 2 THEN 'customerName' WHEN 3 THEN "
                  "'dateTimeStart' ELSE printf('benchKey%02d', k.j - 3) END, CASE k.j WHEN 3 THEN '20261224 09:30:00' "
                  "ELSE printf('value %d of %d', k.j, r.record_id) END FROM campaign_record r, k "
                  "WHERE r.campaign_name = 'benchRecords'")
                  .arg(3 + own));
    Host.Exec(QStringLiteral(
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                  "INSERT INTO callback_record (orgarea_name, record_status, date_time_start, date_time_stop, "
                  "outgoing_address, errand, comment, customer_name) SELECT 'nor', CASE i % 2 WHEN 0 THEN 'open' "
                  "ELSE 'paused' END, '20261220 09:00:00', '20261221 17:00:00', printf('+4671%06d', i), 'support', "
                  "printf('call back %d', i), printf('Customer %d', i) FROM n")
                  .arg(Records));
    Host.Exec(QStringLiteral("COMMIT"));
}

// The cells of the window's grid as it shows them, row by row, and their column count.
QStringList ShownCells(TRQGridFrame &Grid, int &Cols)
{
    Cols = Grid.ColCount();
    QStringList cells;
    for (int r = 1; r < Grid.RowCount(); ++r)
        for (int c = 0; c < Cols; ++c)
            cells << Grid.Cells(c, r);
    return cells;
}

void PaintGrid(TRQGridFrame &Grid)
{
    Grid.Grid()->viewport()->repaint();
    QApplication::processEvents();
}

// The window shown at Width x Height: its search run, the records shown and painted (Fetch), and the
// records read shown again and painted (ShowResult); each against its floor, a bare QTableView over a
// vector model of the window's own cells, shown at the same size, fitted as the window fits (only the
// area's columns) and painted; the search's floor first makes the window's call through the REST client
// and reads every cell of its rows.
void WindowAgainstFloor(QTextStream &Out, TCampRecForm &Form, const QString &What, int Samples, int Width,
                        int Height, const std::function<int()> &Call)
{
    const bool fit = Form.rbAreaSearch->isChecked();
    Form.Fetch();
    PaintGrid(*Form.cggRecords);
    int cols = 0;
    const QStringList cells = ShownCells(*Form.cggRecords, cols);
    const int rows = Form.cggRecords->RowCount() - 1;
    int replyRows = 0;
    const auto [fetch, fetchFloor] = BenchAlternate(
        Samples,
        [&] {
            Form.Fetch();
            PaintGrid(*Form.cggRecords);
        },
        [&] {
            replyRows = Call();
            BenchBareView(cells, rows, cols, Width, Height, fit);
        });
    const auto [shown, shownFloor] = BenchAlternate(
        Samples,
        [&] {
            Form.ShowResult();
            PaintGrid(*Form.cggRecords);
        },
        [&] { BenchBareView(cells, rows, cols, Width, Height, fit); });
    Out << "campaign records window, " << What << ", " << rows << " records in " << cols << " columns ("
        << replyRows << " reply rows on the floor):\n  searched and shown (Fetch): "
        << BenchVersusText(fetch, fetchFloor) << " (the same call, its cells read, and a bare view"
        << (fit ? " fitted" : "") << ")\n  shown again (ShowResult): " << BenchVersusText(shown, shownFloor)
        << " (a bare view" << (fit ? " fitted" : "") << ")\n";
    Out.flush();
}

} // namespace

int Main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const int records = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 10000;
    const int samples = argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 5;
    const int keys = 40;
    QTemporaryDir hives;
    qputenv("QUOR_USER_HIVE", hives.filePath(QStringLiteral("user.json")).toLocal8Bit());
    qputenv("QUOR_MACHINE_HIVE", hives.filePath(QStringLiteral("machine.json")).toLocal8Bit());
    TAdminStartBed bed;
    if (!bed.Begin())
        return 1;
    bed.Servers->Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, "
                             "subarea_name, subarea_gui_description) VALUES ('admin', 'nor', 'North', '', '')");
    bed.Servers->Host().Exec(
        "INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
        "object_class_gui_description) VALUES ('admin', 'modify', 'Modify', 'callRecord', 'Callback records')");
    CallRecBenchFill(bed.Servers->Host(), records, keys);
    if (!bed.Start())
        return 1;

    TOrgArea *north = ModelSession().FindArea(QStringLiteral("nor"));
    TUdataList udata;
    TCampaignList campaigns(north, nullptr, &udata);
    TCampaign *campaign = campaigns.FindCampaign(QStringLiteral("benchRecords"));
    TVQConnection *rest = VQConnection();
    if (!north || !campaign || !rest) {
        out << "the bench campaign or the connection is missing\n";
        return 1;
    }
    TCallRecordList list(north, &udata);
    const QString statuses = QStringLiteral("open~paused~active~closed");
    qint64 sink = 0;

    int read = 0;
    int replyKeys = 0;
    const auto [model, rowsAlone] = BenchAlternate(
        samples,
        [&] {
            list.SearchCampaignRecords(campaign, statuses, QString(), QStringLiteral("AND"), records);
            read = list.Count();
        },
        [&] {
            TJSONHandle reply;
            rest->CallSPRows(QStringLiteral("OutboundCampaignGetSearchResult"),
                             {QStringLiteral("campaign_name"), campaign->DBName(), QStringLiteral("record_status_constr"),
                              statuses, QStringLiteral("search_constraint"), QString(), QStringLiteral("logical_op"),
                              QStringLiteral("AND"), QStringLiteral("max_rows"), records},
                             QString(), 0, reply, {}, {{QStringLiteral("total_rows"), QStringLiteral("INT")}});
            const TRowSet rows(reply.HasData, reply.Columns, reply.Rows);
            replyKeys = rows.ColumnCount();
            for (int r = 0; r < rows.RowCount(); ++r)
                for (int c = 0; c < rows.ColumnCount(); ++c)
                    sink += rows.Str(r, c).size();
        });
    out << "campaign records, " << read << " of " << replyKeys << " keys each (" << (list.Count() ? list.GetItem(0)->Fields().Count() : 0)
        << " fields a record): SearchCampaignRecords "
        << BenchVersusText(model, rowsAlone) << " (the rows read alone)\n";

    int callbacks = 0;
    const auto [search, walk] = BenchAlternate(
        samples, [&] { callbacks = list.SearchFromDB(QString(), records); },
        [&] {
            IProviderDataSet &ds = ModelSession().DataSet(QStringLiteral("cdsPreviewGetSearchResult"));
            OpenCds(ds, TCdsCaller(QStringLiteral("bench")), QStringLiteral("walk"), QString(),
                    {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("orgarea_name"),
                     north->DBName(), QStringLiteral("search_constraint"), QString(), QStringLiteral("max_rows"),
                     records});
            const QStringList fields = ds.FieldNames();
            for (ds.First(); !ds.Eof(); ds.Next())
                for (const QString &f : fields)
                    sink += ds.FieldValue(f).toString().size();
        });
    out << "callback records, " << callbacks << ": SearchFromDB " << BenchVersusText(search, walk)
        << " (the data set walked alone)\n";

    // The campaign records window: a campaign search shown in a stored format of four columns, and the
    // area's search shown in the columns its records hold values of.
    {
        auto *format = new TUdataTabFmt(campaign, -1, QStringLiteral("Bench view"), &campaign->GetUdataKeys());
        format->GetColumns();
        for (const char *key : {"phoneNumber1", "customerName", "comment", "dateTimeStart"}) {
            TUdata *k = campaign->GetUdataKeys().FindKey(QString::fromLatin1(key));
            auto *column = new TUdataTabCol(k ? k : udata.FindKey(QString::fromLatin1(key)), format);
            column->SetWidth(120);
            format->GetColumns().Add(column);
        }
        campaign->GetTableFormats().Insert(0, format);
        const int width = 1100, height = 700;
        TCampRecForm form;
        form.resize(width, height);
        form.Open(*campaign, udata, campaigns);
        for (QCheckBox *c : {form.chOpen, form.chActive, form.chPaused, form.chClosed})
            c->setChecked(true);
        form.sedFetchLimit->SetValue(records);
        form.show();
        QApplication::processEvents();
        const auto readRows = [&](const QString &Procedure, const QVariantList &Params) {
            TJSONHandle reply;
            rest->CallSPRows(Procedure, Params, QString(), 0, reply, {},
                             {{QStringLiteral("total_rows"), QStringLiteral("INT")}});
            const TRowSet rows(reply.HasData, reply.Columns, reply.Rows);
            sink += BenchReadCells(rows, rows.ColumnCount());
            return rows.RowCount();
        };
        WindowAgainstFloor(out, form, QStringLiteral("the campaign's search in a stored format"), samples, width,
                           height, [&] {
                               return readRows(QStringLiteral("OutboundCampaignGetSearchResult"),
                                               {QStringLiteral("campaign_name"), campaign->DBName(),
                                                QStringLiteral("record_status_constr"), form.StatusConstraint(),
                                                QStringLiteral("search_constraint"), form.CriteriaText(),
                                                QStringLiteral("logical_op"),
                                                form.rbAnd->isChecked() ? QStringLiteral("AND") : QStringLiteral("OR"),
                                                QStringLiteral("max_rows"), form.sedFetchLimit->Value()});
                           });
        form.rbAreaSearch->setChecked(true);
        WindowAgainstFloor(out, form, QStringLiteral("the area's search in its counted columns"), samples, width,
                           height, [&] {
                               return readRows(QStringLiteral("OutboundCampaignGetSearchResultByPhoneNumber"),
                                               {QStringLiteral("orgarea_name"), north->DBName(),
                                                QStringLiteral("record_status_constr"), form.StatusConstraint(),
                                                QStringLiteral("search_constraint"), form.CriteriaText(),
                                                QStringLiteral("max_rows"), form.sedFetchLimit->Value()});
                           });
        form.hide();
    }
    out << "(" << sink % 7 << ")\n";
    list.FreeObjects();
    bed.End();
    return 0;
}

} // namespace callrecords_bench

QUOR_BENCH_MAIN(callrecords_bench)
