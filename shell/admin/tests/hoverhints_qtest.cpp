// Cell hints as the pointer brings them, in Admin against the test servers with the demo's rows: the pointer
// moves over a grid (no click) and rests on a cell with a hint, in the window just opened and active, or in
// one another window covers as the active one: the hint shows with the cell's text. Moved on to another
// cell, the hint at once says that cell's text, or goes where the cell has none; never the last cell's.
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/hintwindow.h"
#include "telephony/gui/quorsvrform.h"
#include "users/gui/rolefrm.h"
#include "model/accessfunc.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QWidget>

#include <functional>

namespace {

// A place of a grid the pointer comes to: the cell, whether it rests near the cell's right end (over an
// image drawn there), and the hint it shows there (empty: none).
struct THoverSpot
{
    int Col = -1;
    int Row = -1;
    QString Hint;
    bool AtRight = false;
};

// One window: its action, whether it needs elevated access, the rows the servers get first, and what makes
// the grid's hints and the places the pointer visits in turn (the first with a hint).
struct THoverCase
{
    const char *Action;
    bool Elevated;
    const char *Seed;
    std::function<QList<THoverSpot>(QDialog &, TRQGridFrame *&)> Spots;
};

const QString kNotUnique = QStringLiteral("The combination of IP address and port number is not unique");

QList<THoverCase> HoverCases()
{
    return {
        // Two servers on one address and port, and a server named as another: their cells are marked.
        {"actSnServers", true,
         "UPDATE sn_server SET ip_address = '10.20.1.11' WHERE rq_server_id = 2; "
         "UPDATE sn_server SET rq_server_name = 'SN Stockholm A' WHERE rq_server_id = 3",
         [](QDialog &w, TRQGridFrame *&grid) -> QList<THoverSpot> {
             auto &form = dynamic_cast<TQuorSvrForm &>(w);
             grid = form.rqgSvr;
             const int twin = GridRowOfName(grid, QStringLiteral("SN Stockholm B"));
             int lab = -1;
             for (int r = TRQGridFrame::FixedRows(); r < grid->RowCount(); ++r)
                 if (grid->Cells(TQuorSvrForm::scAddress, r) == QLatin1String("10.20.9.5"))
                     lab = r;
             return {{TQuorSvrForm::scAddress, twin, kNotUnique},
                     {TQuorSvrForm::scName, lab, QStringLiteral("The name \"SN Stockholm A\" is already in use.")},
                     {TQuorSvrForm::scActive, lab, QString()},
                     {TQuorSvrForm::scPort, twin, kNotUnique}};
         }},
        // A system role's image at its name's right end, and a role of the administrators' own.
        {"actRoles", false, "",
         [](QDialog &w, TRQGridFrame *&grid) -> QList<THoverSpot> {
             auto &form = dynamic_cast<TRoleFrm &>(w);
             grid = form.rqgRoles;
             int system = -1, own = -1;
             for (int r = TRQGridFrame::FixedRows(); r < grid->RowCount(); ++r)
                 if (TRole *role = form.RowRole(r)) {
                     if (role->IsPredefined() && system < 0)
                         system = r;
                     else if (!role->IsPredefined() && own < 0)
                         own = r;
                 }
             const QString image = QStringLiteral("This is a system role, and it cannot be deleted or modified.");
             const QString clients = QStringLiteral("This role have functions that are relevant for:\r\nAll clients");
             return {{0, system, image, true}, {0, own, clients, true}, {0, system, image, true}};
         }},
    };
}

THintEx *HoverHintShown(TRQGridFrame *Grid)
{
    auto *hint = Grid->findChild<THintEx *>(QStringLiteral("GridHint"));
    return hint && hint->isVisible() ? hint : nullptr;
}

// The text of the hint the grid shows or is about to show; empty when none.
QString HoverHintComing(TRQGridFrame *Grid)
{
    auto *hint = Grid->findChild<THintEx *>(QStringLiteral("GridHint"));
    return hint && (hint->isVisible() || hint->IsDelayRunning()) ? hint->HintText() : QString();
}

// The viewport point the pointer rests on in the spot's cell.
QPoint HoverSpotPoint(TRQGridFrame *Grid, const THoverSpot &Spot)
{
    QTableView *view = Grid->Grid();
    const QRect cell = view->visualRect(view->model()->index(Spot.Row - TRQGridFrame::FixedRows(), Spot.Col));
    return QPoint(Spot.AtRight ? cell.right() - 6 : cell.left() + 8, cell.center().y());
}

} // namespace

class THoverHintsTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void cleanup() { FBed.EndForTheNextRow(); }

    void aHintFollowsThePointer_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("behind");
        const QList<THoverCase> cases = HoverCases();
        for (int i = 0; i < cases.size(); ++i) {
            QTest::newRow(qPrintable(QStringLiteral("%1 active").arg(QLatin1String(cases.at(i).Action)))) << i << false;
            QTest::newRow(qPrintable(QStringLiteral("%1 behind another").arg(QLatin1String(cases.at(i).Action))))
                << i << true;
        }
    }
    void aHintFollowsThePointer()
    {
        QFETCH(int, index);
        QFETCH(bool, behind);
        const THoverCase c = HoverCases().at(index);
        QVERIFY(FBed.Begin());
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        for (const QString &sql : QString::fromLatin1(c.Seed).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            FBed.Servers->Host().Exec(sql.trimmed());
        if (c.Elevated)
            FBed.ExtraArguments = {QStringLiteral("-t"), QStringLiteral("T-4711")};
        QVERIFY(FBed.Start());
        // What the hint said right after each move, and once it showed.
        QStringList atMove, shown, expected;
        bool opened = false, kept = false;
        QVERIFY(RunInOpenedWindow(*FBed.Main, QString::fromLatin1(c.Action), [&](QDialog &w) {
            TRQGridFrame *grid = nullptr;
            const QList<THoverSpot> spots = c.Spots(w, grid);
            if (!grid || spots.isEmpty())
                return;
            for (const THoverSpot &s : spots)
                if (s.Row < TRQGridFrame::FixedRows())
                    return;
            // The window stands where no other window of the program covers its grid.
            const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
            w.show();
            w.activateWindow();
            if (!QTest::qWaitForWindowActive(&w))
                return;
            // A window manager frames the window after it is shown, then moves it where it is asked to.
            if (FBed.Main->frameGeometry() != FBed.Main->geometry())
                (void)QTest::qWaitFor([&] { return w.frameGeometry() != w.geometry(); }, 3000);
            const QPoint place(screen.left() + 300, screen.top() + 120);
            w.move(place);
            if (!QTest::qWaitFor([&] { return w.pos() == place; }, 3000))
                return;
            // Another window over it takes the activation, away from the grid.
            QWidget other(&w, Qt::Window);
            if (behind) {
                other.setGeometry(screen.left(), screen.bottom() - 60, 120, 40);
                other.show();
                other.activateWindow();
                if (!QTest::qWaitForWindowActive(&other) || w.isActiveWindow()) {
                    // A window manager's focus rules may keep the activation where it is.
                    kept = true;
                    return;
                }
            }
            opened = true;
            SettleEvents();
            QWidget *viewport = grid->Grid()->viewport();
            // The pointer comes from outside the grid.
            QTest::mouseMove(viewport, QPoint(-20, -20));
            for (const THoverSpot &s : spots) {
                const QPoint at = HoverSpotPoint(grid, s);
                // As a hand moves it: a few pixels before the place, then the place.
                QTest::mouseMove(viewport, at - QPoint(2, 0));
                QTest::mouseMove(viewport, at);
                atMove << (HoverHintShown(grid) ? HoverHintShown(grid)->HintText() : HoverHintComing(grid));
                if (!s.Hint.isEmpty())
                    (void)QTest::qWaitFor([&] { return HoverHintShown(grid) != nullptr; }, 5000);
                shown << (HoverHintShown(grid) ? HoverHintShown(grid)->HintText() : QString());
                expected << s.Hint;
            }
            QTest::mouseMove(viewport, QPoint(-20, -20));
        }));
        if (kept)
            QSKIP("the window manager kept the window active");
        QVERIFY(opened);
        QCOMPARE(shown, expected);
        // A hint comes once the pointer rests; while one shows, the next cell's replaces it at the move.
        QStringList expectedAtMove;
        for (int i = 0; i < expected.size(); ++i)
            expectedAtMove << (i > 0 && !expected.at(i - 1).isEmpty() ? expected.at(i) : QString());
        QCOMPARE(atMove, expectedAtMove);
    }
};

QTEST_MAIN(THoverHintsTest)
#include "hoverhints_qtest.moc"
