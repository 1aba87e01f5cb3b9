// The user-accounts window with an area of 10,000 users from the test server: opening it through its
// action (the users' load and the grid's fill timed apart), an area switch away and back, a role
// filter change and a find filter; beside a bare grid frame filled with the same rows and cell texts
// and filtered with the same find text in the same run. The ratios show what the window adds.
#include "benchmain.h"
#include "users/gui/agentfrm.h"

#include "model/agentlist.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/findbar.h"
#include "shell/kit/gridframe.h"
#include "testserver/fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTextStream>

namespace useraccounts_bench {

namespace {

double UsersBenchMs(QElapsedTimer &Clock)
{
    const double ms = Clock.nsecsElapsed() / 1e6;
    Clock.restart();
    return ms;
}

void UsersBenchArea(TAreaFilterFrame *Filter, const QString &Area)
{
    const int org = Filter->cbOrgArea->findText(Area);
    Filter->cbOrgArea->setCurrentIndex(org);
    Filter->ChooseOrgIndex(org);
}

struct TUsersBenchRound
{
    double Load = 0, Fill = 0, Switch = 0, Role = 0, Find = 0, BareFill = 0, BareFind = 0;
    int Rows = 0, Found = 0;
};

} // namespace

int Main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const int users = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 10000;
    const int rounds = 3;
    TAdminStartBed bed;
    bed.UseTemporaryHives();
    if (!bed.Begin())
        return 1;
    QString error;
    if (!bed.Servers->LoadDemoData(&error))
        return 1;
    // The administrator sees the whole of North.
    bed.Servers->Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, "
                             "subarea_name, subarea_gui_description) VALUES ('admin', 'nor', 'North', '', '')");
    TSpCall generate;
    generate.Name = QStringLiteral("TestUserGenerate");
    generate.InParams = {{QStringLiteral("orgarea_name"), QStringLiteral("nor")}, {QStringLiteral("user_count"), users}};
    bed.Servers->Host().Call(generate, {QStringLiteral("admin"), QString()});
    if (!bed.Start())
        return 1;

    QList<TUsersBenchRound> results;
    for (int round = 0; round <= rounds; ++round) { // round 0 warms up
        TUsersBenchRound r;
        QElapsedTimer clock;
        clock.start();
        // The load alone, as the window makes it.
        std::unique_ptr<TAgentList> list(TAgentList::Create(ModelSession().FindArea(QStringLiteral("nor")), 1));
        r.Load = UsersBenchMs(clock);
        TRQObjectList::FreeAll(list.release());
        const bool opened = RunInActionWindow<TAgentFrm>(*bed.Main, QStringLiteral("actUserAccounts"), [&](TAgentFrm &form) {
            UsersBenchArea(form.AreaFilter, QStringLiteral("North"));
            clock.restart();
            form.FillGrid();
            r.Fill = UsersBenchMs(clock);
            r.Rows = form.RQGrid->RowCount() - 2;
            UsersBenchArea(form.AreaFilter, QStringLiteral("South"));
            UsersBenchArea(form.AreaFilter, QStringLiteral("North"));
            r.Switch = UsersBenchMs(clock);
            const int role = form.cbFilterRole->findText(QStringLiteral("Agent"));
            form.cbFilterRole->setCurrentIndex(role);
            emit form.cbFilterRole->activated(role);
            form.cbFilterRole->setCurrentIndex(0);
            emit form.cbFilterRole->activated(0);
            r.Role = UsersBenchMs(clock) / 2;
            form.RQGrid->ShowFind(true, false);
            form.RQGrid->FindBar()->SetCriterion(form.ColumnOf(AgentForm::diUsrName), QStringLiteral("gen0001"));
            r.Find = UsersBenchMs(clock);
            r.Found = form.RQGrid->RowCount() - 2;
            form.RQGrid->ShowFind(false, false);

            // The same texts in a bare frame.
            QList<QStringList> texts;
            for (int row = 1; row < form.RQGrid->RowCount() - 1; ++row) {
                QStringList cells;
                for (int c = 0; c < form.RQGrid->ColCount(); ++c)
                    cells << form.RQGrid->Cells(c, row);
                texts << cells;
            }
            TRQObject *any = form.RQGrid->RQObjects(1);
            clock.restart();
            TRQGridFrame bare;
            bare.resize(1000, 600);
            bare.show();
            bare.BeginUpdate();
            bare.SetColCount(form.RQGrid->ColCount());
            bare.ReserveRows(texts.size());
            for (const QStringList &cells : std::as_const(texts))
                bare.AddRow(any, cells);
            bare.EndUpdate(true);
            r.BareFill = UsersBenchMs(clock);
            bare.ShowFind(true, false);
            bare.FindBar()->SetCriterion(form.ColumnOf(AgentForm::diUsrName), QStringLiteral("gen0001"));
            r.BareFind = UsersBenchMs(clock);
        });
        if (!opened)
            return 1;
        if (round > 0)
            results << r;
    }
    auto mean = [&results](double TUsersBenchRound::*Field) {
        double sum = 0;
        for (const TUsersBenchRound &r : std::as_const(results))
            sum += r.*Field;
        return results.isEmpty() ? 0.0 : sum / results.size();
    };
    auto ratio = [](double A, double B) { return A / std::max(0.001, B); };
    out << "user accounts window, " << results.value(0).Rows << " rows, mean of " << rounds << " rounds\n";
    out << QStringLiteral("  load (TAgentList::Create)   %1 ms\n").arg(mean(&TUsersBenchRound::Load), 0, 'f', 1);
    out << QStringLiteral("  FillGrid                    %1 ms (bare fill %2 ms, ratio %3)\n")
               .arg(mean(&TUsersBenchRound::Fill), 0, 'f', 1)
               .arg(mean(&TUsersBenchRound::BareFill), 0, 'f', 1)
               .arg(ratio(mean(&TUsersBenchRound::Fill), mean(&TUsersBenchRound::BareFill)), 0, 'f', 2);
    out << QStringLiteral("  area switch away and back   %1 ms\n").arg(mean(&TUsersBenchRound::Switch), 0, 'f', 1);
    out << QStringLiteral("  role filter change          %1 ms\n").arg(mean(&TUsersBenchRound::Role), 0, 'f', 1);
    out << QStringLiteral("  find filter (%1 rows found)  %2 ms (bare %3 ms, ratio %4)\n")
               .arg(results.value(0).Found)
               .arg(mean(&TUsersBenchRound::Find), 0, 'f', 1)
               .arg(mean(&TUsersBenchRound::BareFind), 0, 'f', 1)
               .arg(ratio(mean(&TUsersBenchRound::Find), mean(&TUsersBenchRound::BareFind)), 0, 'f', 2);
    bed.End();
    return 0;
}

} // namespace useraccounts_bench

QUOR_BENCH_MAIN(useraccounts_bench)
