// E-mail accounts of a large area: TAccountList::UpdateFromDB for 2,000 accounts of one area with 10
// server nodes (20,000 relation rows) against the same two requests with their rows read bare. The ratio
// shows what making the accounts with their relations and setting the flags adds to the transfer.
#include "benchmain.h"
#include "benchtools.h"
#include "benchappserver.h"
#include "channels/emailaccount.h"
#include "connection/session/rights.h"
#include "model/orgarea.h"

#include "appserver.h"
#include "gatewaytestbed.h"

#include "appsrvconn.h"
#include "base/provider.h"
#include "vqconnection.h"

#include <QTextStream>

#include <algorithm>

namespace emailaccounts_bench {

namespace {

void Fill(TSpHost &host, int accounts, int nodes)
{
    // A single transaction for all rows; with 2,000 accounts and 10 nodes there are more than
    // 22,000 inserts, each of which would otherwise be committed alone.
    host.Exec(QStringLiteral("BEGIN"));
    for (int n = 0; n < nodes; ++n)
        host.Exec(
            QStringLiteral("INSERT INTO email_server_node VALUES (:n, 'email')"),
            {{QStringLiteral("n"), QStringLiteral("node%1@bench.example").arg(n, 2, 10, QLatin1Char('0'))}});
    for (int a = 0; a < accounts; ++a) {
        const QString name = QStringLiteral("box%1@pop.bench.example").arg(a, 5, 10, QLatin1Char('0'));
        host.Exec(QStringLiteral(
                      "INSERT INTO email_account (account, orgarea_name, account_type) VALUES (:a, 'nor', "
                      "'email')"),
                  {{QStringLiteral("a"), name}});
        // Each account gets a row for every node, and the flag is set where a + n divides by 3:
        // account 0 has nodes 0, 3, 6 and 9 set, account 1 has 2, 5 and 8. For 2,000 accounts that
        // makes 6,667 flags of 20,000. The node name must be formatted exactly as in the insert
        // above.
        for (int n = 0; n < nodes; ++n)
            host.Exec(QStringLiteral("INSERT INTO email_account_relation VALUES (:a, :n, :f)"),
                      {{QStringLiteral("a"), name},
                       {QStringLiteral("n"),
                        QStringLiteral("node%1@bench.example").arg(n, 2, 10, QLatin1Char('0'))},
                       {QStringLiteral("f"), (a + n) % 3 == 0 ? 1 : 0}});
    }
    host.Exec(QStringLiteral("COMMIT"));
}

// The two requests of UpdateFromDB with each row's fields read.
int RawRows(TSessionRights &session)
{
    int cells = 0;
    // Both requests take the same parameters and go through the same four field reads, so one loop
    // serves them.
    for (const char *name : {"cdsEmailGetAllAccountNames", "cdsEmailGetSrvAccountRelations"}) {
        IProviderDataSet &ds = session.DataSet(QString::fromLatin1(name));
        OpenCds(ds, "Bench", "Raw", QString(),
                {QStringLiteral("active_user"), session.ActiveUser(), QStringLiteral("orgarea_name"),
                 QStringLiteral("nor")});
        for (; !ds.Eof(); ds.Next()) {
            cells += FieldStrDef(ds, QStringLiteral("account"), QString()).size();
            cells += FieldStrDef(ds, QStringLiteral("account_type"), QString()).size();
            cells += FieldStrDef(ds, QStringLiteral("email_server_node_name"), QString()).size();
            cells += FieldIntDef(ds, QStringLiteral("relation_exists"), 0);
        }
        // The data set is obtained from the session by reference and opened again in the next
        // round, so it is closed after each pass.
        ds.Close();
    }
    return cells;
}

} // namespace

int Main(int argc, char *argv[])
{
    // No window is made here, so the core application is enough and no display platform has to be
    // set.
    QCoreApplication app(argc, argv);
    const int accounts = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 2000;
    // At least five rounds, whatever the argument says.
    const int rounds = std::max(5, argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 5);
    const int nodeCount = 10;
    QTextStream out(stdout);

    TGatewayTestBed bed;
    QString error;
    for (const char *cat : {":/catalogue/model.json", ":/catalogue/email_accounts.json"}) {
        // The catalogue's name is cut out of its path: ":/catalogue/email_accounts.json" becomes
        // "email_accounts.json" and then "email_accounts". A catalogue the host already has is
        // skipped, as the && stops before LoadCatalogue.
        if (!bed.Host().Catalogues().contains(
                QString::fromLatin1(cat).section(u'/', -1).section(u'.', 0, 0)) &&
            !bed.Host().LoadCatalogue(QString::fromLatin1(cat), &error)) {
            out << "catalogue not loaded: " << error << '\n';
            return 1;
        }
    }
    Fill(bed.Host(), accounts, nodeCount);
    auto vq = bed.Connect();
    SetVQConnection(vq.get());
    TBenchAppServer appServer(bed);
    if (!appServer.Started()) {
        out << "servers did not start\n";
        return 1;
    }
    // The returned session serves the bare reads below. It is withdrawn again with
    // SetModelSession(nullptr) once the rounds are over.
    TSessionRights &session = appServer.InstallModelSession();

    TOrgArea area(QStringLiteral("nor"), QStringLiteral("North"), false);
    // Read once and outside the timing; every round's account list is given this same node list,
    // so it has to stay alive until the last round is done.
    std::unique_ptr<TEmailServerList> nodes(new TEmailServerList);
    nodes->UpdateFromDB(seEmail);
    int relations = 0;
    // The accounts read into their list (and freed), alternating with the same two requests read bare.
    const auto [load, raw] = BenchAlternate(
        rounds,
        [&] {
            std::unique_ptr<TAccountList> list(new TAccountList);
            list->UpdateFromDB(seEmail, &area, nodes.get());
            // Set back in each round, so that the report shows the flags of one load and not the
            // sum of all rounds. The counting loop is inside the timed part and adds a little to
            // our side.
            relations = 0;
            for (int i = 0; i < list->Count(); ++i)
                for (TRQObject *r : list->Account(i)->Relations())
                    relations += static_cast<TAccountSrvRel *>(r)->RelationExists() ? 1 : 0;
            // Frees the accounts within the timed part, so the ratio covers making them and also
            // disposing of them.
            list->FreeObjects();
        },
        [&] { RawRows(session); });
    // Comes after the rounds, when no account list that was given these nodes is left.
    nodes->FreeObjects();
    SetModelSession(nullptr);
    out << "e-mail accounts: " << accounts << " accounts of one area, " << nodeCount << " nodes, "
        << accounts * nodeCount << " relation rows (" << relations
        << " set), medians of alternating rounds\n";
    out << "UpdateFromDB against the same two requests read bare: " << BenchVersusText(load, raw) << "\n";
    // The application server's connection is closed first, then the gateway connection is
    // unregistered while vq still holds it.
    appServer.Connection().Disconnect();
    SetVQConnection(nullptr);
    return 0;
}

} // namespace emailaccounts_bench

QUOR_BENCH_MAIN(emailaccounts_bench)
