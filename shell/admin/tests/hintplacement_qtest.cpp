// Where a grid's hints are placed and what they say, as a table over every grid of every window of the
// main window (found in the windows, so a window added later joins by itself), in Admin against the test
// servers with the demo's rows: the hint the pointer resting in a header cell or in a cell of the first
// rows would bring is placed at the pointer or over that cell, never elsewhere on the screen, and says
// none of its lines twice.
#include "shell/admin/mainfrm.h"

#include "base/gui/messagedialogs.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/gridframe.h"

#include <QDialog>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

namespace {

// The faults of one hint: placed away from its cell (CellOnScreen), or a line said twice.
QStringList HintFaults(const TGridHintInfo &Hint, const QRect &CellOnScreen)
{
    QStringList faults;
    const QRect near = CellOnScreen.adjusted(-8, -12, 8, 12);
    if (!near.contains(Hint.HintPos))
        faults << QStringLiteral("placed at %1,%2, the cell at %3,%4 %5x%6")
                      .arg(Hint.HintPos.x())
                      .arg(Hint.HintPos.y())
                      .arg(CellOnScreen.x())
                      .arg(CellOnScreen.y())
                      .arg(CellOnScreen.width())
                      .arg(CellOnScreen.height());
    QStringList said;
    for (const QString &line : Hint.HintStr.split(QRegularExpression(QStringLiteral("[\r\n]+")))) {
        const QString l = line.trimmed();
        if (l.isEmpty())
            continue;
        if (said.contains(l))
            faults << QStringLiteral("says \"%1\" twice").arg(l);
        said << l;
    }
    return faults;
}

// Every shown grid of the window: its header cells and the cells of its first three rows.
QStringList GridHintFaults(QDialog &W)
{
    QStringList faults;
    for (TRQGridFrame *grid : W.findChildren<TRQGridFrame *>()) {
        if (!grid->isVisibleTo(&W) || !grid->Grid()->isVisible())
            continue;
        QHeaderView *hh = grid->Grid()->horizontalHeader();
        for (int col = 0; col < grid->ColCount(); ++col) {
            if (hh->isSectionHidden(col) || hh->sectionSize(col) <= 0)
                continue;
            const auto check = [&](int Row, QWidget *Area, const QRect &Cell) {
                if (Cell.isEmpty() || !Area->rect().intersects(Cell))
                    return;
                TGridHintInfo hint;
                if (!grid->GridHintShow(col, Row, Cell.center(), hint) || hint.HintStr.isEmpty())
                    return;
                for (const QString &f : HintFaults(hint, QRect(Area->mapToGlobal(Cell.topLeft()), Cell.size())))
                    faults << QStringLiteral("%1 %2,%3: %4").arg(grid->objectName()).arg(col).arg(Row).arg(f);
            };
            if (hh->isVisible())
                check(0, hh->viewport(),
                      QRect(hh->sectionViewportPosition(col), 0, hh->sectionSize(col), hh->height()));
            for (int row = TRQGridFrame::FixedRows(); row < std::min(grid->RowCount(), 4); ++row)
                check(row, grid->Grid()->viewport(),
                      grid->Grid()->visualRect(grid->Grid()->model()->index(row - TRQGridFrame::FixedRows(), col)));
        }
    }
    return faults;
}

} // namespace

class THintPlacementTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        FBed.ExtraArguments = {QStringLiteral("-t"), QStringLiteral("T-4711")};
        QVERIFY(FBed.Start());
    }
    void cleanup() { FBed.End(); }

    void everyGridsHintsArePlacedAtTheirCells()
    {
        QStringList faults;
        int windows = 0;
        for (const QString &action : WindowActionNames(*FBed.Main, true)) {
            RunInOpenedWindow(*FBed.Main, action, [&](QDialog &w) {
                if (!QTest::qWaitForWindowExposed(&w))
                    return;
                SettleEvents();
                ++windows;
                for (const QString &f : GridHintFaults(w))
                    faults << action + QLatin1Char(' ') + f;
                MessageBoxHook::SetNextAnswers({QMessageBox::No, QMessageBox::No});
            });
            SettleEvents();
            MessageBoxHook::Reset();
        }
        QVERIFY(windows > 20);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(THintPlacementTest)
#include "hintplacement_qtest.moc"
