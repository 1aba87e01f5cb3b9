// The service node's accounts window opened on 5,000 IVR accounts and 200 application-server accounts:
// the read, both grids filled and every password decrypted (application servers) or read (IVR) for its
// row; alternating with a bare QTableView over a vector model showing the same texts (bareview.h). The
// ratio shows what the read, the account model and the window add to showing the rows.
#include "bareview.h"
#include "benchmain.h"
#include "benchtools.h"

#include "gatewaytestbed.h"

#include "model/textprotect.h"
#include "shell/kit/gridframe.h"
#include "telephony/gui/snaccountform.h"
#include "telephony/servicenodeaccount.h"
#include "vqconnection.h"

#include <QApplication>
#include <QTextStream>

#include <algorithm>

namespace snaccounts_bench {

namespace {

void SnAccountsFill(TSpHost &Host, int Ivr, int AppSrv)
{
    Host.Exec(QStringLiteral("BEGIN"));
    for (int i = 0; i < AppSrv; ++i) {
        const QString name = QStringLiteral("appsrv%1").arg(i, 4, 10, QLatin1Char('0'));
        Host.Exec(
            QStringLiteral("INSERT INTO sn_login (client_application_id, user_name, password, last_name, "
                           "last_login_time, last_logout_time, last_work_station_name) VALUES "
                           "(12, :n, :p, :s, '20261217 08:00:00', '20261216 17:00:00', 'WS')"),
            {{QStringLiteral("n"), name},
             {QStringLiteral("p"), XorToHex(QStringLiteral("Secret-%1").arg(i), name)},
             {QStringLiteral("s"), QStringLiteral("Server %1").arg(i)}});
    }
    for (int i = 0; i < Ivr; ++i)
        Host.Exec(
            QStringLiteral("INSERT INTO sn_login (client_application_id, user_name, password, first_name, "
                           "last_name) VALUES (11, :n, :p, 'First', 'Last')"),
            {{QStringLiteral("n"), QString::number(100000 + i)},
             {QStringLiteral("p"), QString::number(900000 + i)}});
    Host.Exec(QStringLiteral("COMMIT"));
}

} // namespace

int Main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int ivr = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 5000;
    const int appSrv = argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 200;
    const int rounds = std::max(5, argc > 3 ? QString::fromLatin1(argv[3]).toInt() : 5);
    QTextStream out(stdout);

    TGatewayTestBed bed;
    if (!bed.IsListening()) {
        out << "gateway did not start\n";
        return 1;
    }
    SnAccountsFill(bed.Host(), ivr, appSrv);
    auto vq = bed.Connect();
    SetVQConnection(vq.get());

    // The window opened: read, both grids filled and painted, every password decrypted or read.
    QStringList cells;
    int shown = 0;
    const auto openWindow = [&](QStringList *Texts) {
        TSNAccountForm form;
        form.show();
        for (int i = 0; i < form.Accounts()->Count(); ++i) {
            TSnAccount *a = form.Accounts()->GetItem(i);
            const QString plain = a->GetPassword();
            if (Texts)
                *Texts << a->GuiName() << (plain.isEmpty() ? QString() : QStringLiteral("*******"))
                       << a->FirstName() << a->LastName() << QString() << QString();
        }
        QApplication::processEvents();
        shown = form.rqgAppSrv->RowCount() + form.rqgIVR->RowCount() - 4;
    };
    openWindow(&cells);
    const int rows = int(cells.size() / 6);
    const auto [form, bare] = BenchAlternate(
        rounds, [&] { openWindow(nullptr); }, [&] { BenchBareView(cells, rows, 6, 700, 600); });
    out << "accounts: " << ivr << " IVR and " << appSrv << " application-server accounts, " << shown
        << " rows shown, medians of alternating rounds\n";
    out << "window opened (read, filled, painted, passwords decrypted) against a bare view with the same "
           "texts "
           "filled, fitted and painted (no read on that side: the read has no floor here): "
        << BenchVersusText(form, bare) << "\n";
    SetVQConnection(nullptr);
    return 0;
}

} // namespace snaccounts_bench

QUOR_BENCH_MAIN(snaccounts_bench)
