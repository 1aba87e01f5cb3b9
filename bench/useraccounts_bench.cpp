// The user-accounts window with an area of 10,000 users from the test server, five rounds (more when
// asked): opening it through its action (the users' load and the grid's fill timed apart), an area switch
// away and back, a role filter change and a find filter. The fill is measured against a bare QTableView
// over a vector model filled with the same cell texts, fitted and painted; the find against the same view
// showing the rows whose user name contains the text found (not fitted again), painted; the floor and the
// window's work alternate which goes first. The load, the area switch and the role filter have no floor:
// their medians are printed without a ratio.
#include "bareview.h"
#include "benchmain.h"
#include "benchtools.h"
#include "shell/kit/accessiblegrid.h"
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
    const int rounds = std::max(5, argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 5);
    TAdminStartBed bed;
    bed.UseTemporaryHives();
    if (!bed.Begin())
        return 1;
    QString error;
    if (!bed.Servers->LoadDemoData(&error))
        return 1;
    // The administrator sees the whole of North.
    bed.Servers->Host().Exec(
        "INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, "
        "subarea_name, subarea_gui_description) VALUES ('admin', 'nor', 'North', '', '')");
    TSpCall generate;
    generate.Name = QStringLiteral("TestUserGenerate");
    generate.InParams = {{QStringLiteral("orgarea_name"), QStringLiteral("nor")},
                         {QStringLiteral("user_count"), users}};
    bed.Servers->Host().Call(generate, {QStringLiteral("admin"), QString()});
    if (!bed.Start())
        return 1;

    QList<TUsersBenchRound> results;
    QStringList texts;
    int cols = 0, nameCol = 0;
    const QString found = QStringLiteral("gen0001");
    const auto bareFill = [&] {
        BenchBareView(texts, int(texts.size() / std::max(1, cols)), cols, 1000, 600);
    };
    const auto bareFind = [&] {
        QStringList kept;
        for (qsizetype at = 0; at + cols <= texts.size(); at += cols)
            if (texts.at(at + nameCol).contains(found, Qt::CaseInsensitive))
                kept << texts.mid(at, cols);
        BenchBareView(kept, int(kept.size() / std::max(1, cols)), cols, 1000, 600, false);
    };
    for (int round = 0; round <= rounds; ++round) { // round 0 warms up
        TUsersBenchRound r;
        // The floors go first in every other round.
        const bool floorsFirst = round % 2 == 1;
        const auto floors = [&] {
            QElapsedTimer floorClock;
            floorClock.start();
            bareFill();
            r.BareFill = UsersBenchMs(floorClock);
            bareFind();
            r.BareFind = UsersBenchMs(floorClock);
        };
        if (floorsFirst && !texts.isEmpty())
            floors();
        QElapsedTimer clock;
        clock.start();
        // The load alone, as the window makes it.
        std::unique_ptr<TAgentList> list(
            TAgentList::Create(ModelSession().FindArea(QStringLiteral("nor")), 1));
        r.Load = UsersBenchMs(clock);
        TRQObjectList::FreeAll(list.release());
        const bool opened =
            RunInActionWindow<TAgentFrm>(*bed.Main, QStringLiteral("actUserAccounts"), [&](TAgentFrm &form) {
                UsersBenchArea(form.AreaFilter, QStringLiteral("North"));
                clock.restart();
                form.FillGrid();
                form.RQGrid->Grid()->viewport()->repaint();
                QApplication::processEvents();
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
                form.RQGrid->FindBar()->SetCriterion(form.ColumnOf(AgentForm::diUsrName), found);
                form.RQGrid->Grid()->viewport()->repaint();
                QApplication::processEvents();
                r.Find = UsersBenchMs(clock);
                r.Found = form.RQGrid->RowCount() - 2;
                form.RQGrid->ShowFind(false, false);

                if (texts.isEmpty()) {
                    // The floor's cells, from the warm-up round: the rows the fill showed.
                    cols = form.RQGrid->ColCount();
                    nameCol = form.ColumnOf(AgentForm::diUsrName);
                    UsersBenchArea(form.AreaFilter, QStringLiteral("North"));
                    for (int row = 1; row < form.RQGrid->RowCount() - 1; ++row)
                        for (int c = 0; c < cols; ++c)
                            texts << form.RQGrid->Cells(c, row);
                }
            });
        if (!opened)
            return 1;
        if (!floorsFirst)
            floors();
        if (round > 0)
            results << r;
    }
    const auto stat = [&results](double TUsersBenchRound::*Field) {
        QList<double> v;
        for (const TUsersBenchRound &r : std::as_const(results))
            v << r.*Field;
        return BenchStatOf(v);
    };
    out << "user accounts window, " << results.value(0).Rows << " rows, " << rounds << " rounds\n";
    out << "  load (TAgentList::Create), no floor: " << BenchStatText(stat(&TUsersBenchRound::Load)) << '\n';
    out << "  FillGrid, shown and painted: "
        << BenchVersusText(stat(&TUsersBenchRound::Fill), stat(&TUsersBenchRound::BareFill)) << '\n';
    out << "  area switch away and back, no floor: " << BenchStatText(stat(&TUsersBenchRound::Switch))
        << '\n';
    out << "  role filter change, no floor: " << BenchStatText(stat(&TUsersBenchRound::Role)) << '\n';
    out << "  find filter (" << results.value(0).Found << " rows found), painted: "
        << BenchVersusText(stat(&TUsersBenchRound::Find), stat(&TUsersBenchRound::BareFind)) << '\n';
    bed.End();
    return 0;
}

} // namespace useraccounts_bench

QUOR_BENCH_MAIN(useraccounts_bench)
