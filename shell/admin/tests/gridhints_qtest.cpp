// Cell hints as a display server shows them: the real pointer rests on a cell whose text is cut or whose
// value is marked, the hint window shows over that cell with the whole text or the mark's reason, and goes
// when the pointer moves on to a cell without a hint. Offscreen no pointer moves, so these run only on a
// real X server (ctest runs them under Xvfb, with and without a window manager).
#include "routing/gui/domainfrm.h"
#include "routing/gui/domainicongrid.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/hintwindow.h"
#include "model/accessfunc.h"
#include "users/gui/rolefrm.h"
#include "users/gui/subareafrm.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHeaderView>
#include <QTableView>
#include <QTest>

#include <functional>

namespace {

// One hint case: the window's action, what makes the hint's cell (its grid and cell set), and the hint.
struct TGridHintCase
{
    const char *Action;
    std::function<void(QDialog &, TRQGridFrame *&, int &, int &)> Prepare;
    // The whole hint; empty: the cell's own text (a cut text unfolds in place).
    const char *Hint;
    // The pointer rests at the cell's right end (over an image drawn there), else at its left.
    bool AtRight = false;
};

QList<TGridHintCase> GridHintCases()
{
    return {
        {"actDomains",
         [](QDialog &w, TRQGridFrame *&grid, int &col, int &row) {
             auto &form = dynamic_cast<TDomainFrm &>(w);
             ChooseArea(form.AreaFilter, QStringLiteral("North"));
             grid = form.RQGrid;
             col = form.ColumnOf(DomainForm::diSkill);
             row = GridRowOfKey(grid, QStringLiteral("nin_support"));
             // The column narrower than the support line's skills constraint.
             grid->Grid()->horizontalHeader()->resizeSection(col, 60);
         },
         ""},
        {"actSubAreas",
         [](QDialog &w, TRQGridFrame *&grid, int &col, int &row) {
             auto &form = dynamic_cast<TSubAreaFrm &>(w);
             grid = form.rqgSub;
             // A new sub area of North without its name.
             TypeIntoCell(grid, 0, grid->RowCount() - 1, QStringLiteral("North"));
             grid->HideEditor();
             TypeIntoCell(grid, 1, grid->RowCount() - 2, QStringLiteral("temp"));
             row = GridRowOfKey(grid, QStringLiteral("nortemp"));
             col = 2;
             // No editor over the cell: the pointer rests on the cell itself.
             grid->HideEditor();
         },
         "Missing value for Subarea"},
        {"actRoles",
         [](QDialog &w, TRQGridFrame *&grid, int &col, int &row) {
             auto &form = dynamic_cast<TRoleFrm &>(w);
             grid = form.rqgRoles;
             col = 0;
             for (int r = TRQGridFrame::FixedRows(); r < grid->RowCount() && row < 0; ++r)
                 if (TRole *role = form.RowRole(r); role && role->IsPredefined())
                     row = r;
         },
         "This is a system role, and it cannot be deleted or modified.", true},
    };
}

THintEx *ShownHint(TRQGridFrame *Grid)
{
    auto *hint = Grid->findChild<THintEx *>(QStringLiteral("GridHint"));
    return hint && hint->isVisible() ? hint : nullptr;
}

} // namespace

class TGridHintsTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("the pointer moves only on a display server");
        FBed.UseTemporaryHives();
    }
    void init()
    {
        QVERIFY(FBed.Begin());
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
    }
    void cleanup() { FBed.End(); }

    void aHintShowsOverItsCell_data()
    {
        QTest::addColumn<int>("index");
        const QList<TGridHintCase> cases = GridHintCases();
        for (int i = 0; i < cases.size(); ++i)
            QTest::newRow(cases.at(i).Action) << i;
    }
    void aHintShowsOverItsCell()
    {
        QFETCH(int, index);
        const TGridHintCase c = GridHintCases().at(index);
        bool opened = false;
        QString text, expected;
        QRect cell, shownAt;
        bool gone = false;
        QVERIFY(RunInOpenedWindow(*FBed.Main, QString::fromLatin1(c.Action), [&](QDialog &w) {
            w.show();
            w.activateWindow();
            if (!QTest::qWaitForWindowActive(&w))
                return;
            // A window manager (the main window has a frame) frames and moves the window after it is
            // shown: the pointer comes once it stands there.
            if (FBed.Main->frameGeometry() != FBed.Main->geometry())
                QTest::qWaitFor([&] { return w.frameGeometry() != w.geometry(); }, 3000);
            opened = true;
            TRQGridFrame *grid = nullptr;
            int col = -1, row = -1;
            c.Prepare(w, grid, col, row);
            if (!grid || row < TRQGridFrame::FixedRows())
                return;
            SettleEvents();
            expected = *c.Hint ? QString::fromLatin1(c.Hint) : grid->Cells(col, row);
            RestPointerOn([&] { return grid->CellScreenRect(col, row); }, c.AtRight);
            // On a loaded machine under a window manager the first rest now and then brings no tool-tip
            // event at all (the hint is then never asked for): the hand moves a pixel on in the cell.
            if (!QTest::qWaitFor([&] { return ShownHint(grid) != nullptr; }, 2000)) {
                QCursor::setPos(QCursor::pos() + QPoint(c.AtRight ? -1 : 1, 0));
                if (!QTest::qWaitFor([&] { return ShownHint(grid) != nullptr; }, 5000))
                    return;
            }
            // The hint stays while the pointer rests there.
            SettleEvents();
            if (THintEx *hint = ShownHint(grid)) {
                text = hint->HintText();
                shownAt = hint->geometry();
                cell = grid->CellScreenRect(col, row);
            }
            // On to a cell of the grid's first column in another row: the hint goes.
            const QRect other = grid->CellScreenRect(0, row == TRQGridFrame::FixedRows() ? row + 1 : row - 1);
            QCursor::setPos(other.center());
            gone = QTest::qWaitFor([&] { return ShownHint(grid) == nullptr; }, 5000);
        }));
        QVERIFY(opened);
        QCOMPARE(text, expected);
        // Over the cell: it starts on the cell's row, within the cell's width.
        QVERIFY2(shownAt.intersects(cell) && cell.contains(QPoint(shownAt.left(), cell.center().y())),
                 qPrintable(QStringLiteral("hint at %1,%2 %3x%4, cell at %5,%6 %7x%8")
                                .arg(shownAt.x())
                                .arg(shownAt.y())
                                .arg(shownAt.width())
                                .arg(shownAt.height())
                                .arg(cell.x())
                                .arg(cell.y())
                                .arg(cell.width())
                                .arg(cell.height())));
        QVERIFY(gone);
    }
};

QTEST_MAIN(TGridHintsTest)
#include "gridhints_qtest.moc"
