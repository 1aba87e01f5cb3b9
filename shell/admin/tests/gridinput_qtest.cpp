// What a grid does with the wheel and the keys when they do not go to a cell's value, as tables over the
// windows' grids in Admin against the test servers with the demo's rows:
// - the wheel over a cell's drop-down (open in the cell, focused or not) leaves its value alone;
// - typing on a grid with no editor open shows the find bar with what is typed as it filters, and
//   Escape clears the filter and brings every row back.
#include "shell/admin/mainfrm.h"

#include "base/gui/messagedialogs.h"
#include "schedules/holidays.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/admin/tests/keptservers_helper.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/findbar.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/gridsformdata.h"

#include <QApplication>
#include <QComboBox>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QWheelEvent>

#include <functional>

namespace gridinput {

// A grid of a window: the window's action and the grid's object name.
struct TGridInputCase
{
    const char *Action;
    const char *Grid;
    // What the window needs first (an area chosen).
    std::function<void(QDialog &)> Prepare = {};
    // Admin started with elevated access (the windows only a ticket opens).
    bool Elevated = false;
    // The column typed on to find (one holding text).
    int FindCol = 0;
};

// Chooses the area of the window's area filter.
std::function<void(QDialog &)> InArea(const char *Area)
{
    return [Area](QDialog &w) {
        auto *filter = w.findChild<TAreaFilterFrame *>();
        QVERIFY(filter);
        ChooseArea(filter, QString::fromLatin1(Area));
    };
}

// The grids with drop-downs in their cells (no name: every grid the window shows).
QList<TGridInputCase> DropDownCases()
{
    return {
        {"actACurrent", "cggCurrent"},
        {"actDomains", "RQGrid", InArea("North")},
        {"actUserAccounts", "RQGrid", InArea("North")},
        {"actIVAutomaticSearch", "cggIV", InArea("North")},
        {"actInteractionView", "cggIV", InArea("North")},
        {"actChatEntrances", "", InArea("North")},
        {"actAUdata", "", InArea("North")},
        {"actUdataExceptions", "cggExceptions", InArea("East")},
        {"actEscalationConstraints", "", InArea("North")},
        {"actDynamicDomains", ""},
        {"actUcConfig", ""},
        {"actKeysNSpecs", ""},
        {"actChatEngines", ""},
        {"actCampaigns", "", InArea("North")},
        {"actSnStrategies", "", {}, true},
        {"actSnGateways", "", {}, true},
        {"actSipTrunks", "", {}, true},
        {"actBorrowAgents", "", InArea("North")},
        {"actSubAreas", ""},
        {"actRoutSearchOrder", "", InArea("North")},
        {"actOpenHours", "", InArea("North")},
        {"actProactiveWeb", "", InArea("North")},
    };
}

// The grids an administrator types on to find rows.
QList<TGridInputCase> FindCases()
{
    return {
        {"actDomains", "RQGrid", InArea("North")},
        {"actUserAccounts", "RQGrid", InArea("North")},
        {"actSmsSenders", "rqgSenders", InArea("North"), true},
        {"actSnServers", "rqgSvr", {}, true, 1},
    };
}

// The grids of the case in the window: the shown grid frames of that name (none: every shown one).
QList<TRQGridFrame *> GridsOf(QDialog &W, const char *Name)
{
    QList<TRQGridFrame *> grids;
    for (TRQGridFrame *g : W.findChildren<TRQGridFrame *>())
        if (g->isVisibleTo(&W) && (!*Name || g->objectName() == QLatin1String(Name)))
            grids << g;
    return grids;
}

// The grid of the case in the window: the first shown grid frame of that name.
TRQGridFrame *GridOf(QDialog &W, const char *Name)
{
    const QList<TRQGridFrame *> grids = GridsOf(W, Name);
    return grids.isEmpty() ? nullptr : grids.first();
}

void Wheel(QWidget *Target, int Delta)
{
    const QPointF at = QPointF(Target->rect().center());
    QWheelEvent wheel(at, Target->mapToGlobal(at), QPoint(), QPoint(0, Delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(Target, &wheel);
}

// The number of rows the grid shows with an object.
int ObjectRows(TRQGridFrame *Grid)
{
    int n = 0;
    for (int r = TRQGridFrame::FixedRows(); r < Grid->RowCount(); ++r)
        if (Grid->RQObjects(r))
            ++n;
    return n;
}

} // namespace gridinput

using namespace gridinput;

class TGridInputTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;
    // Admin starts anew for every row; the servers are kept while no row changes their database.
    TKeptServersBed FRows{FBed};

    bool InWindow(const TGridInputCase &Case, const std::function<void(QDialog &)> &Inside)
    {
        if (Case.Elevated)
            FBed.ExtraArguments = {QStringLiteral("-t"), QStringLiteral("T-4711")};
        if (!FBed.Start())
            return false;
        MessageBoxHook::Activate();
        return RunInActionWindow<QDialog>(
            *FBed.Main, QString::fromLatin1(Case.Action),
            [&](QDialog &w) {
                w.show();
                if (!QTest::qWaitForWindowActive(&w))
                    qWarning("the window was not activated");
                SettleEvents();
                Inside(w);
            },
            true, [] { MessageBoxHook::SetNextAnswers({QMessageBox::No}); });
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init() { QVERIFY(FRows.BeginRow()); }
    void cleanup() { FRows.EndRow(); }
    void cleanupTestCase() { FRows.End(); }

    void theWheelLeavesACellsDropDownAlone_data()
    {
        AddCaseRows(DropDownCases(), &TGridInputCase::Grid);
    }
    void theWheelLeavesACellsDropDownAlone()
    {
        QFETCH(int, index);
        const TGridInputCase c = DropDownCases().at(index);
        bool tried = false;
        QVERIFY(InWindow(c, [&](QDialog &w) {
            if (c.Prepare)
                c.Prepare(w);
            SettleEvents();
            // The first cell of a saved row (or of the blank row, where only a new row chooses its key)
            // whose editor is a drop-down with somewhere to go.
            for (TRQGridFrame *grid : GridsOf(w, c.Grid))
            for (int r = TRQGridFrame::FixedRows(); r < grid->RowCount() && !tried; ++r) {
                if (!grid->RQObjects(r) && r != grid->RowCount() - 1)
                    continue;
                for (int col = 0; col < grid->ColCount() && !tried; ++col) {
                    if (!grid->IsCellEditable(col, r))
                        continue;
                    grid->GoToCell(col, r);
                    grid->Edit(col, r);
                    auto *box = qobject_cast<QComboBox *>(grid->CurrentEditor());
                    if (!box || box->count() < 3) {
                        grid->HideEditor();
                        continue;
                    }
                    tried = true;
                    const QString cell = grid->Cells(col, r);
                    const int shown = box->currentIndex();
                    // Focused, as the opened editor is, and then without the focus.
                    box->setFocus();
                    QTRY_VERIFY(box->hasFocus());
                    Wheel(box, shown > 0 ? 120 : -120);
                    QCOMPARE(box->currentIndex(), shown);
                    grid->SetFocus();
                    Wheel(box, shown > 0 ? 120 : -120);
                    QCOMPARE(box->currentIndex(), shown);
                    grid->CommitEditor();
                    SettleEvents();
                    QCOMPARE(grid->Cells(col, r), cell);
                }
            }
        }));
        QVERIFY2(tried, "no drop-down in the grid's cells");
    }

    void typingOnAGridFiltersInTheFindBarAndEscapeClearsIt_data()
    {
        AddCaseRows(FindCases(), &TGridInputCase::Grid);
    }
    void typingOnAGridFiltersInTheFindBarAndEscapeClearsIt()
    {
        QFETCH(int, index);
        const TGridInputCase c = FindCases().at(index);
        const bool opened = InWindow(c, [&](QDialog &w) {
            if (c.Prepare)
                c.Prepare(w);
            SettleEvents();
            TRQGridFrame *grid = GridOf(w, c.Grid);
            QVERIFY(grid);
            const int rows = ObjectRows(grid);
            QVERIFY(rows > 0);
            grid->GoToCell(c.FindCol, TRQGridFrame::FixedRows());
            grid->Grid()->setFocus();
            QTRY_VERIFY(grid->Grid()->hasFocus());
            // A text no row holds: every row goes, and the bar shows the text that took them.
            for (const QChar ch : QStringLiteral("qzx"))
                QTest::keyClicks(QApplication::focusWidget(), QString(ch));
            SettleEvents();
            auto *bar = grid->findChild<TFindBar *>();
            QVERIFY(bar);
            QVERIFY(bar->isVisible());
            QVERIFY(bar->height() > 0);

            QTableWidget *t = bar->Table();
            QTRY_COMPARE(ObjectRows(grid), 0);
            QString criterion;
            if (QWidget *editor = bar->CellEditor())
                if (auto *le = qobject_cast<QLineEdit *>(editor))
                    criterion = le->text();
            if (criterion.isEmpty() && t->currentItem())
                criterion = t->currentItem()->text();
            QCOMPARE(criterion, QStringLiteral("qzx"));
            QVERIFY(w.isVisible());
            // Escape: the criterion goes and every row comes back; the window stays.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            SettleEvents();
            QVERIFY(!bar->isVisible());
            QCOMPARE(ObjectRows(grid), rows);
            QVERIFY(w.isVisible());
        });
        QVERIFY2(opened, qPrintable(MessageBoxHook::ShownTexts().join(QLatin1Char('|'))));
    }
};

QTEST_MAIN(TGridInputTest)
#include "gridinput_qtest.moc"
