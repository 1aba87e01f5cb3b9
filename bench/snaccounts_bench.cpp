// The service node's accounts window opened on 5,000 IVR accounts and 200 application-server accounts:
// the read, both grids filled and every password decrypted (application servers) or read (IVR) for its
// row; beside a bare grid frame filled with the same texts in the same run. The ratio shows what the
// account model and the window add to showing the rows.
#include "benchmain.h"

#include "gatewaytestbed.h"

#include "model/textprotect.h"
#include "shell/kit/gridframe.h"
#include "telephony/gui/snaccountform.h"
#include "telephony/servicenodeaccount.h"
#include "vqconnection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>

namespace snaccounts_bench {

namespace {

void SnAccountsFill(TSpHost &Host, int Ivr, int AppSrv)
{
    Host.Exec(QStringLiteral("BEGIN"));
    for (int i = 0; i < AppSrv; ++i) {
        const QString name = QStringLiteral("appsrv%1").arg(i, 4, 10, QLatin1Char('0'));
        Host.Exec(QStringLiteral("INSERT INTO sn_login (client_application_id, user_name, password, last_name, "
                                 "last_login_time, last_logout_time, last_work_station_name) VALUES "
                                 "(12, :n, :p, :s, '20261217 08:00:00', '20261216 17:00:00', 'WS')"),
                  {{QStringLiteral("n"), name},
                   {QStringLiteral("p"), XorToHex(QStringLiteral("Secret-%1").arg(i), name)},
                   {QStringLiteral("s"), QStringLiteral("Server %1").arg(i)}});
    }
    for (int i = 0; i < Ivr; ++i)
        Host.Exec(QStringLiteral("INSERT INTO sn_login (client_application_id, user_name, password, first_name, "
                                 "last_name) VALUES (11, :n, :p, 'First', 'Last')"),
                  {{QStringLiteral("n"), QString::number(100000 + i)},
                   {QStringLiteral("p"), QString::number(900000 + i)}});
    Host.Exec(QStringLiteral("COMMIT"));
}

double SnAccountsMs(QElapsedTimer &Clock)
{
    const double ms = Clock.nsecsElapsed() / 1e6;
    Clock.restart();
    return ms;
}

} // namespace

int Main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int ivr = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 5000;
    const int appSrv = argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 200;
    const int rounds = argc > 3 ? QString::fromLatin1(argv[3]).toInt() : 3;
    QTextStream out(stdout);

    TGatewayTestBed bed;
    if (!bed.IsListening()) {
        out << "gateway did not start\n";
        return 1;
    }
    SnAccountsFill(bed.Host(), ivr, appSrv);
    auto vq = bed.Connect();
    SetVQConnection(vq.get());

    QList<double> forms, bares;
    int shown = 0;
    for (int round = 0; round <= rounds; ++round) { // round 0 warms up
        QElapsedTimer clock;
        clock.start();
        QList<QStringList> texts;
        {
            TSNAccountForm form;
            form.show();
            for (int i = 0; i < form.Accounts()->Count(); ++i) {
                TSnAccount *a = form.Accounts()->GetItem(i);
                const QString plain = a->GetPassword();
                texts << QStringList{a->GuiName(), plain.isEmpty() ? QString() : QStringLiteral("*******"),
                                     a->FirstName(), a->LastName(), QString(), QString()};
            }
            QApplication::processEvents();
            shown = form.rqgAppSrv->RowCount() + form.rqgIVR->RowCount() - 4;
        }
        const double formMs = SnAccountsMs(clock);
        {
            TRQGridFrame grid;
            grid.SetColCount(6);
            grid.resize(700, 600);
            grid.show();
            grid.ReserveRows(int(texts.size()));
            for (const QStringList &row : texts)
                grid.AddRow(nullptr, row);
            QApplication::processEvents();
            grid.Clear();
        }
        const double bareMs = SnAccountsMs(clock);
        if (round > 0) {
            forms << formMs;
            bares << bareMs;
        }
    }
    std::sort(forms.begin(), forms.end());
    std::sort(bares.begin(), bares.end());
    const double form = forms.isEmpty() ? 0 : forms[forms.size() / 2];
    const double bare = bares.isEmpty() ? 0 : bares[bares.size() / 2];
    out << "accounts: " << ivr << " IVR and " << appSrv << " application-server accounts, " << shown
        << " rows shown, " << rounds << " rounds (median)\n";
    out << QStringLiteral("window opened (read, filled, passwords decrypted) %1 ms; bare grid frame with the same "
                          "texts %2 ms; ratio %3\n")
               .arg(form, 0, 'f', 1)
               .arg(bare, 0, 'f', 1)
               .arg(bare > 0 ? form / bare : 0, 0, 'f', 2);
    SetVQConnection(nullptr);
    return 0;
}

} // namespace snaccounts_bench

QUOR_BENCH_MAIN(snaccounts_bench)
