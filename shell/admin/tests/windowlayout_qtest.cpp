// Every window the main window's actions open, laid out as an administrator sees it on a real X server
// (Xvfb with the fonts the package depends on; ctest runs it with and without a window manager), in one
// Admin started on the demo's rows with elevated access: at the first opening, at three reopenings, after
// an area change (and the search or other view it is shown in), with long values stored and after a restart
// of Admin on the same database,
// - no caption of a column in view is cut (at a size the administrator gave too);
// - the key columns (those that take the spare width, and the first two captioned ones) show their texts in
//   the rows in view, while the grid has the room for them and the captions of the other columns;
// - the selection lists show their texts whole while the window is narrower than the screen;
// - the window lies within the screen, and is never wider or taller at a reopening than at its first
//   opening when the administrator did not size it (an area's rows may widen it for their texts while it is
//   open, a width it does not keep);
// - splits nobody moved are where the first opening put them at each reopening;
// - a size and splits the administrator gave are there at the next opening.
// A failure names the window, the grid, the column and the width it lacked. Skipped elsewhere than on a
// real display (offscreen has no fonts an administrator has).
#include "shell/admin/mainfrm.h"

#include "schedules/holidays.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/sellistframe.h"
#include "shell/kit/spinedit.h"
#include "shell/kit/standardform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QList>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTest>

#include <algorithm>
#include <functional>
#include <utility>

namespace windowlayout {

bool LayoutOnRealDisplay()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

QRect ScreenAreaOf(const QWidget &W)
{
    const QScreen *s = W.screen() ? W.screen() : QGuiApplication::primaryScreen();
    return s->availableGeometry();
}

// The columns of a grid that must show their texts: those that take the spare width, and the first two
// captioned ones shown after the fixed ones (the keys a row is known by).
QList<int> KeyColumns(TRQGridFrame &Grid)
{
    QList<int> keys;
    int captioned = 0;
    for (int c = Grid.FixedCols(); c < Grid.ColCount(); ++c) {
        if (Grid.Grid()->isColumnHidden(c) || Grid.ColWidth(c) <= 0)
            continue;
        const bool key = captioned < 2 && Grid.FixedRows() > 0 && !Grid.Cells(c, 0).trimmed().isEmpty();
        captioned += key ? 1 : 0;
        if (key || Grid.Elastic(c) > 0)
            keys << c;
    }
    return keys;
}

// The data rows of the grid in view (grid rows, after the fixed ones).
QPair<int, int> RowsInView(TRQGridFrame &Grid)
{
    QTableView *view = Grid.Grid();
    const int top = std::max(0, view->rowAt(0));
    int bottom = view->rowAt(view->viewport()->height() - 1);
    if (bottom < 0)
        bottom = view->model() ? view->model()->rowCount() - 1 : -1;
    return {std::max(Grid.FixedRows(), top + Grid.FixedRows()),
            std::min(Grid.RowCount() - 1, bottom + Grid.FixedRows())};
}

int CaptionNeed(TRQGridFrame &Grid, int Col)
{
    int need = 0;
    for (int r = 0; r < Grid.FixedRows(); ++r)
        need = std::max(need, Grid.NeededColWidth(Col, r, r));
    return need;
}

QString ColumnName(TRQGridFrame &Grid, int Col)
{
    const QString caption = Grid.FixedRows() > 0 ? Grid.Cells(Col, 0) : QString();
    return caption.isEmpty() ? QStringLiteral("column %1").arg(Col)
                             : QLatin1Char('"') + caption + QLatin1Char('"');
}

// What a shown window lacks, each "grid column: what" (empty when nothing): see the file's head; without
// KeyTexts (at a size the administrator gave) the captions and the screen only.
QStringList LayoutLacks(QDialog &W, bool KeyTexts = true)
{
    QStringList lacks;
    const QRect area = ScreenAreaOf(W);
    const QRect frame = W.frameGeometry();
    if (frame.width() > area.width() || frame.height() > area.height())
        lacks << QStringLiteral("the window is %1x%2 (at least %5x%6), the screen %3x%4")
                     .arg(frame.width())
                     .arg(frame.height())
                     .arg(area.width())
                     .arg(area.height())
                     .arg(W.minimumSizeHint().width())
                     .arg(W.minimumSizeHint().height());
    else if (!area.contains(frame))
        lacks << QStringLiteral("the window at %1,%2 %3x%4 leaves the screen")
                     .arg(frame.x())
                     .arg(frame.y())
                     .arg(frame.width())
                     .arg(frame.height());
    // The selection lists' texts, while the window is narrower than the screen.
    for (TSelListFrame *lists : W.findChildren<TSelListFrame *>()) {
        if (!KeyTexts || !lists->isVisible() || lists->window() != &W || frame.width() >= area.width())
            continue;
        for (QListWidget *box : {lists->lbAvailable, lists->lbSelected}) {
            if (!box->isVisible())
                continue;
            const int room = box->viewport()->width() -
                             (box == lists->lbSelected && lists->ShowValues() ? lists->sedValue->width() : 0);
            for (int i = 0; i < box->count(); ++i)
                if (const int need = box->sizeHintForIndex(box->model()->index(i, 0)).width() + 1; need > room)
                    lacks << QStringLiteral("%1 %2: \"%3\" lacks %4 px (has %5)")
                                 .arg(lists->objectName(), box == lists->lbAvailable ? QStringLiteral("Available")
                                                                                     : QStringLiteral("Selected"),
                                      box->item(i)->text())
                                 .arg(need - room)
                                 .arg(room);
        }
    }
    for (TRQGridFrame *grid : W.findChildren<TRQGridFrame *>()) {
        if (!grid->isVisible() || grid->window() != &W || grid->ColCount() <= grid->FixedCols())
            continue;
        QTableView *view = grid->Grid();
        const int right = view->viewport()->width();
        if (right <= 0 || view->viewport()->height() <= 0)
            continue;
        const QString name = grid->objectName().isEmpty() ? QStringLiteral("grid") : grid->objectName();
        // The captions of the columns in view.
        for (int c = grid->FixedCols(); c < grid->ColCount(); ++c) {
            if (view->isColumnHidden(c) || grid->ColWidth(c) <= 0)
                continue;
            const int left = view->columnViewportPosition(c);
            if (left < 0 || left >= right)
                continue;
            if (const int need = CaptionNeed(*grid, c); need > grid->ColWidth(c))
                lacks << QStringLiteral("%1 %2: the caption lacks %3 px (has %4)")
                             .arg(name, ColumnName(*grid, c))
                             .arg(need - grid->ColWidth(c))
                             .arg(grid->ColWidth(c));
        }
        if (!KeyTexts)
            continue;
        // The key columns' texts in view, when the grid has room for their texts beside the other captions.
        const QList<int> keys = KeyColumns(*grid);
        const QPair<int, int> rows = RowsInView(*grid);
        int wanted = 0;
        QList<int> keyNeeds;
        for (int c = grid->FixedCols(); c < grid->ColCount(); ++c) {
            if (view->isColumnHidden(c) || grid->ColWidth(c) <= 0)
                continue;
            int need = CaptionNeed(*grid, c);
            if (keys.contains(c)) {
                const int text =
                    rows.first <= rows.second ? grid->NeededColWidth(c, rows.first, rows.second) : 0;
                // The room asked for: the key's texts in every row, as its column is fitted to them.
                need =
                    std::max({need, text, grid->NeededColWidth(c, grid->FixedRows(), grid->RowCount() - 1)});
                keyNeeds << text;
            }
            wanted += need;
        }
        for (int f = 0; f < grid->FixedCols(); ++f)
            if (!view->isColumnHidden(f))
                wanted += grid->ColWidth(f);
        if (wanted > right)
            continue;
        for (int i = 0; i < keys.size(); ++i) {
            const int c = keys.at(i);
            const int left = view->columnViewportPosition(c);
            if (left < 0 || left >= right) {
                QStringList before;
                for (int b = 0; b < c; ++b)
                    if (!view->isColumnHidden(b))
                        before << ColumnName(*grid, b) + QLatin1Char('=') +
                                      QString::number(grid->ColWidth(b));
                lacks << QStringLiteral("%1 %2: out of view (at %3 of %4 px, after %5) though there is room")
                             .arg(name, ColumnName(*grid, c))
                             .arg(left)
                             .arg(right)
                             .arg(before.join(QLatin1Char(' ')));
            } else if (keyNeeds.at(i) > grid->ColWidth(c)) {
                int row = rows.first;
                for (int r = rows.first; r <= rows.second; ++r)
                    if (grid->NeededColWidth(c, r, r) == keyNeeds.at(i))
                        row = r;
                lacks << QStringLiteral("%1 %2: \"%3\" lacks %4 px (has %5)")
                             .arg(name, ColumnName(*grid, c), grid->Cells(c, row))
                             .arg(keyNeeds.at(i) - grid->ColWidth(c))
                             .arg(grid->ColWidth(c));
            }
        }
    }
    return lacks;
}

// The buttons that show a window's rows for the area chosen (the log's search) or in another view (the
// campaigns' table beside their timeline).
const char *const OtherViews[] = {"btnSearch", "rbTable", "rbTimeline"};

// The splitters of a window in view with their panes' sizes, in the order found.
QList<QSplitter *> ShownSplitters(QDialog &W)
{
    QList<QSplitter *> shown;
    for (QSplitter *s : W.findChildren<QSplitter *>())
        if (s->isVisible() && s->window() == &W && s->count() >= 2)
            shown << s;
    return shown;
}

QString Sizes(const QList<int> &Sizes)
{
    QStringList texts;
    for (int size : Sizes)
        texts << QString::number(size);
    return texts.join(QLatin1Char('/'));
}

// Shows the window as the administrator meets it: exposed, framed by a window manager if one runs, and the
// work it queued when shown let run.
void ShowAndSettle(QDialog &W)
{
    if (!W.isVisible())
        W.show();
    if (!QTest::qWaitForWindowExposed(&W))
        qWarning("the window was not shown");
    // With a window manager (it framed the main window): the window framed, and what its framing asks
    // (kept within the screen) done.
    const QWidget *owner = W.parentWidget() ? W.parentWidget()->window() : nullptr;
    if (owner && owner->frameGeometry() != owner->geometry()) {
        QTest::qWaitFor([&W] { return W.frameGeometry() != W.geometry(); }, 3000);
        const QRect area = ScreenAreaOf(W);
        QTest::qWaitFor(
            [&] {
                return W.frameGeometry().width() <= area.width() &&
                       W.frameGeometry().height() <= area.height();
            },
            1000);
    }
    SettleEvents(8);
}

} // namespace windowlayout

using namespace windowlayout;

class TWindowLayoutTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;

    bool StartAgain()
    {
        // As a restart: the layouts the run kept and the holidays it read are gone, the database stays.
        if (FBed.Main)
            FBed.Main->close();
        FBed.Main.reset();
        ClearFormDataList();
        FreeHolidayCache();
        FreeHolidayFetchSettings();
        MessageBoxHook::Reset();
        MessageBoxHook::Activate();
        return FBed.Start();
    }

    // Opens the action's window, shows it and runs Inside on it; the window is closed with Escape after.
    bool InWindow(const QString &Action, const std::function<void(QDialog &)> &Inside)
    {
        return RunInOpenedWindow(*FBed.Main, Action, [&](QDialog &w) {
            ShowAndSettle(w);
            Inside(w);
        });
    }

    // Each lack on a line of its own (a failure's message is cut short), then the failure.
    static void Report(const QStringList &Lacks)
    {
        for (const QString &l : Lacks)
            qInfo().noquote() << l;
        QVERIFY2(Lacks.isEmpty(), qPrintable(QStringLiteral("%1 layout faults (above)").arg(Lacks.size())));
    }

    QString Title(QDialog &W, const QString &Action)
    {
        return Action + QStringLiteral(" (") + W.windowTitle() + QLatin1Char(')');
    }

private slots:
    void initTestCase()
    {
        if (!LayoutOnRealDisplay())
            QSKIP("needs a real X server");
        FBed.UseTemporaryHives();
        QVERIFY(FBed.Begin());
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        FBed.ExtraArguments = QStringList{QStringLiteral("-t"), QStringLiteral("T-4711")};
        QVERIFY(FBed.Start());
        QVERIFY(QTest::qWaitForWindowExposed(FBed.Main.get()));
    }
    void cleanupTestCase() { FBed.End(); }

    // Every window: its first opening, three reopenings (the second after an area change where it has an
    // area filter), then a size and splits given and the opening after.
    void everyWindowIsReadableAtEachOpening()
    {
        const QStringList actions = WindowActionNames(*FBed.Main, true);
        QVERIFY(actions.size() > 20);
        QStringList lacks;
        int opened = 0;
        for (const QString &name : actions) {
            QSize first;
            QList<QList<int>> firstSplits;
            bool shown = InWindow(name, [&](QDialog &w) {
                first = w.size();
                for (QSplitter *s : ShownSplitters(w))
                    firstSplits << s->sizes();
                for (const QString &l : LayoutLacks(w))
                    lacks << Title(w, name) + QStringLiteral(" at the first opening: ") + l;
            });
            if (!shown)
                continue;
            ++opened;
            for (int turn = 1; turn <= 3; ++turn) {
                InWindow(name, [&](QDialog &w) {
                    const QSize now = w.size();
                    if (now.width() > first.width() || now.height() > first.height())
                        lacks << Title(w, name) +
                                     QStringLiteral(" at reopening %1: %2x%3, at the first %4x%5")
                                         .arg(turn)
                                         .arg(now.width())
                                         .arg(now.height())
                                         .arg(first.width())
                                         .arg(first.height());
                    for (const QString &l : LayoutLacks(w))
                        lacks << Title(w, name) + QStringLiteral(" at reopening %1: ").arg(turn) + l;
                    // Splits nobody moved stay where the first opening put them.
                    const QList<QSplitter *> splitters = ShownSplitters(w);
                    for (int i = 0; i < splitters.size() && i < firstSplits.size(); ++i)
                        if (splitters.at(i)->sizes() != firstSplits.at(i))
                            lacks << Title(w, name) +
                                         QStringLiteral(" at reopening %1: splitter %2 at %3, at the first %4")
                                             .arg(turn)
                                             .arg(splitters.at(i)->objectName().isEmpty()
                                                      ? QString::number(i)
                                                      : splitters.at(i)->objectName(),
                                                  Sizes(splitters.at(i)->sizes()), Sizes(firstSplits.at(i)));
                    if (turn != 2)
                        return;
                    // Another organisation area.
                    for (TAreaFilterFrame *filter : w.findChildren<TAreaFilterFrame *>()) {
                        if (!filter->isVisible() || !filter->cbOrgArea->isEnabled() ||
                            filter->cbOrgArea->count() < 2)
                            continue;
                        const int index =
                            (filter->cbOrgArea->currentIndex() + 1) % filter->cbOrgArea->count();
                        const QString area = filter->cbOrgArea->itemText(index);
                        filter->cbOrgArea->setCurrentIndex(index);
                        filter->ChooseOrgIndex(index);
                        SettleEvents(8);
                        // Only widened, and only for the texts of the area's rows (a width the window does
                        // not keep: the next opening is measured against the first).
                        const QSize after = w.size();
                        const bool forTexts = after.width() > now.width() && after.height() == now.height() &&
                                              w.property(kGrownFromWidthProperty).isValid();
                        if (after != now && !forTexts)
                            lacks << Title(w, name) +
                                         QStringLiteral(" after the area %1: %2x%3, before %4x%5")
                                             .arg(area)
                                             .arg(after.width())
                                             .arg(after.height())
                                             .arg(now.width())
                                             .arg(now.height());
                        for (const QString &l : LayoutLacks(w))
                            lacks << Title(w, name) + QStringLiteral(" after the area %1: ").arg(area) + l;
                        break;
                    }
                });
            }
            // A size and splits given (narrower by a fifth, a side pane moved, a pane under a grid dragged
            // shut), then the next opening (of the windows that keep their layout for the run: those on the
            // kit's standard form).
            QSize given;
            QList<QList<int>> splits;
            bool keeps = false;
            InWindow(name, [&](QDialog &w) {
                keeps = qobject_cast<TStandardForm *>(&w) != nullptr;
                if (!keeps)
                    return;
                given = QSize(std::max(w.minimumWidth(), w.width() * 4 / 5),
                              std::max(w.minimumHeight(), w.height() - 16));
                w.resize(given);
                SettleEvents();
                const QSize reached = w.size();
                // Dragged larger and back: what was drawn for the larger size must not hold the window there.
                w.resize(reached + QSize(60, 60));
                SettleEvents();
                w.resize(given);
                SettleEvents();
                given = w.size();
                if (given != reached)
                    lacks << Title(w, name) + QStringLiteral(" made larger, then sized to %1x%2 again: %3x%4")
                                                  .arg(reached.width())
                                                  .arg(reached.height())
                                                  .arg(given.width())
                                                  .arg(given.height());
                for (const QString &l : LayoutLacks(w, false))
                    lacks << Title(w, name) +
                                 QStringLiteral(" sized %1x%2: ").arg(given.width()).arg(given.height()) + l;
                for (QSplitter *s : ShownSplitters(w)) {
                    QList<int> sizes = s->sizes();
                    const int last = sizes.size() - 1;
                    if (s->orientation() == Qt::Vertical && s->isCollapsible(last) && sizes.at(last) > 0) {
                        sizes[last - 1] += sizes.at(last);
                        sizes[last] = 0;
                        s->setSizes(sizes);
                    } else if (sizes.at(0) > 80 && sizes.at(1) > 0) {
                        sizes[0] -= 40;
                        sizes[1] += 40;
                        s->setSizes(sizes);
                    }
                    SettleEvents();
                    splits << s->sizes();
                }
            });
            if (!keeps)
                continue;
            InWindow(name, [&](QDialog &w) {
                if (w.size() != given)
                    lacks << Title(w, name) + QStringLiteral(" sized %1x%2, opened again %3x%4")
                                                  .arg(given.width())
                                                  .arg(given.height())
                                                  .arg(w.width())
                                                  .arg(w.height());
                const QList<QSplitter *> now = ShownSplitters(w);
                for (int i = 0; i < now.size() && i < splits.size(); ++i)
                    if (now.at(i)->sizes() != splits.at(i))
                        lacks << Title(w, name) +
                                     QStringLiteral(" splitter %1 left at %2, opened again at %3")
                                         .arg(now.at(i)->objectName().isEmpty() ? QString::number(i)
                                                                                : now.at(i)->objectName(),
                                              Sizes(splits.at(i)), Sizes(now.at(i)->sizes()));
            });
        }
        QCOMPARE(opened, int(actions.size()));
        Report(lacks);
    }

    // Long values stored (a campaign's name of 60 characters, a user's last name of 40, changes logged today
    // from work places with their ports), then Admin started again on the same database: every window at its
    // first opening as above, within the screen, and after each area and view opened again no wider or
    // taller than at that opening.
    void everyWindowIsReadableAfterLongValuesAndARestart()
    {
        const QString campaign = FBed.Value(QStringLiteral(
            "SELECT campaign_name FROM campaign WHERE orgarea_name = 'nor' ORDER BY campaign_name LIMIT 1"));
        QVERIFY(!campaign.isEmpty());
        FBed.Servers->Host().Exec(
            QStringLiteral("UPDATE campaign SET gui_description = '%1' WHERE campaign_name = '%2'")
                .arg(QStringLiteral("Autumn offer to the customers of the east coast, second run"),
                     campaign));
        FBed.Servers->Host().Exec(
            QStringLiteral("UPDATE agent SET last_name = 'Lindqvist-Vasquez de la Fuente Haraldsen' "
                           "WHERE agent_id = (SELECT min(agent_id) FROM agent WHERE agent_name <> 'admin')"));
        for (int i = 0; i < 30; ++i)
            FBed.Servers->Host().Exec(
                QStringLiteral("INSERT INTO admin_log (change_time, agent_name, orgarea_name, object_class_name, "
                               "operation, object_gui_description, object_name, work_place_id) VALUES "
                               "(strftime('%Y%m%d %H:%M:%S', 'now', 'localtime'), 'admin', 'nor', 'agent', "
                               "'modify', 'User %1', 'user%1', '127.0.0.1:%2')")
                    .arg(i)
                    .arg(50000 + i));
        QVERIFY(StartAgain());
        QVERIFY(QTest::qWaitForWindowExposed(FBed.Main.get()));
        const QStringList actions = WindowActionNames(*FBed.Main, true);
        QStringList lacks;
        int opened = 0;
        for (const QString &name : actions) {
            QSize first;
            opened += InWindow(name, [&](QDialog &w) {
                first = w.size();
                for (const QString &l : LayoutLacks(w))
                    lacks << Title(w, name) + QStringLiteral(" after the restart: ") + l;
                // Each organisation area in turn.
                for (TAreaFilterFrame *filter : w.findChildren<TAreaFilterFrame *>()) {
                    if (!filter->isVisible() || !filter->cbOrgArea->isEnabled())
                        continue;
                    for (int index = 0; index < filter->cbOrgArea->count(); ++index) {
                        if (index == filter->cbOrgArea->currentIndex())
                            continue;
                        const QString area = filter->cbOrgArea->itemText(index);
                        filter->cbOrgArea->setCurrentIndex(index);
                        filter->ChooseOrgIndex(index);
                        SettleEvents(8);
                        for (const QString &l : LayoutLacks(w))
                            lacks << Title(w, name) +
                                         QStringLiteral(" after the restart, area %1: ").arg(area) + l;
                        // The window's other views of the same rows.
                        for (const char *view : OtherViews)
                            if (auto *b = w.findChild<QAbstractButton *>(QLatin1String(view));
                                b && b->isVisible()) {
                                b->click();
                                SettleEvents(8);
                                for (const QString &l : LayoutLacks(w))
                                    lacks << Title(w, name) +
                                                 QStringLiteral(" after the restart, area %1, view %2: ")
                                                     .arg(area, b->text()) +
                                                 l;
                            }
                    }
                    break;
                }
            });
            // What the areas and views widened the window for is not kept for the next opening.
            InWindow(name, [&](QDialog &w) {
                if (w.width() > first.width() || w.height() > first.height())
                    lacks << Title(w, name) +
                                 QStringLiteral(
                                     " opened again after the restart's areas and views: %1x%2, at the "
                                     "first %3x%4")
                                     .arg(w.width())
                                     .arg(w.height())
                                     .arg(first.width())
                                     .arg(first.height());
            });
        }
        QCOMPARE(opened, int(actions.size()));
        Report(lacks);
    }

    // A campaign renamed in the table by a text of 60 characters (wide capitals; the editor takes the first
    // 30), saved by OK: the window widens by what the name lacks (the table scrolled before), shows the name
    // within the screen with its key columns readable, opens again no wider than at first, and so after a
    // restart of Admin on the same database.
    void campaignsRenamedLongAtOnceAtTheNextOpeningAndAfterARestart()
    {
        const QString action = QStringLiteral("actCampaigns");
        const QString typed = QStringLiteral("WINTER MEGA OFFER WMWMWMWMWMWM TO THE CUSTOMERS OF THE COAST");
        QCOMPARE(typed.size(), 60);
        QString longName;
        QStringList lacks;
        QSize first;
        QString key;
        const auto table = [](QDialog &W) {
            if (auto *b = W.findChild<QAbstractButton *>(QStringLiteral("rbTable")); b && !b->isChecked()) {
                b->click();
                SettleEvents(8);
            }
            return W.findChild<TRQGridFrame *>(QStringLiteral("rqg"));
        };
        QVERIFY(InWindow(action, [&](QDialog &w) {
            first = w.size();
            TRQGridFrame *grid = table(w);
            QVERIFY(grid);
            int row = -1;
            for (int r = grid->FixedRows(); r < grid->RowCount() && row < 0; ++r)
                if (grid->RQObjects(r) && grid->IsCellEditable(1, r))
                    row = r;
            QVERIFY(row > 0);
            key = grid->RQObjects(row)->DBName();
            grid->GoToCell(1, row);
            grid->Edit(1, row);
            auto *edit = qobject_cast<QLineEdit *>(grid->CurrentEditor());
            QVERIFY(edit);
            edit->setText(typed);
            longName = edit->text();
            const int before = w.width();
            QList<int> widths;
            for (int c = 0; c < grid->ColCount(); ++c)
                widths << grid->ColWidth(c);
            grid->CommitEditor();
            SettleEvents(8);
            // The window widens by what the row's texts lacked (and a scroll bar it then shows), not for the
            // columns the table already scrolled to before.
            int lacked = 0;
            for (int c = 0; c < std::min(grid->ColCount(), int(widths.size())); ++c)
                if (!grid->Grid()->isColumnHidden(c))
                    lacked += std::max(0, grid->NeededColWidth(c, row, row) - widths.at(c));
            const int bar = grid->Grid()->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid->Grid());
            if (w.width() - before > lacked + bar)
                lacks << Title(w, action) + QStringLiteral(" renamed: widened by %1 for a row that lacked %2")
                                                .arg(w.width() - before)
                                                .arg(lacked);
            for (const QString &l : LayoutLacks(w))
                lacks << Title(w, action) + QStringLiteral(" renamed: ") + l;
            auto *ok = w.findChild<QAbstractButton *>(QStringLiteral("btnOK"));
            QVERIFY(ok && ok->isEnabled());
            ok->click();
        }));
        QCOMPARE(FBed.Value(QStringLiteral("SELECT gui_description FROM campaign WHERE campaign_name = '%1'").arg(key)),
                 longName);
        for (int restart = 0; restart < 2; ++restart) {
            if (restart) {
                QVERIFY(StartAgain());
                QVERIFY(QTest::qWaitForWindowExposed(FBed.Main.get()));
            }
            const QString when = restart ? QStringLiteral(" after a restart: ") : QStringLiteral(" opened again: ");
            QVERIFY(InWindow(action, [&](QDialog &w) {
                if (restart)
                    first = w.size();
                else if (w.width() > first.width() || w.height() > first.height())
                    lacks << Title(w, action) + when +
                                 QStringLiteral("%1x%2, at the first %3x%4")
                                     .arg(w.width())
                                     .arg(w.height())
                                     .arg(first.width())
                                     .arg(first.height());
                for (const QString &l : LayoutLacks(w))
                    lacks << Title(w, action) + when + l;
                table(w);
                for (const QString &l : LayoutLacks(w))
                    lacks << Title(w, action) + when + QStringLiteral("in the table: ") + l;
            }));
            QVERIFY(InWindow(action, [&](QDialog &w) {
                if (w.width() > first.width() || w.height() > first.height())
                    lacks << Title(w, action) + when +
                                 QStringLiteral("then opened again %1x%2, at the first %3x%4")
                                     .arg(w.width())
                                     .arg(w.height())
                                     .arg(first.width())
                                     .arg(first.height());
            }));
        }
        Report(lacks);
    }

    // An area of ten thousand users (as an import makes them) whose names, numbers and team are longer than
    // the captions, then Admin started again (no kept widths): the user accounts of that area, wider than
    // the screen, show the user names and first names whole, as the columns that take the spare width, while
    // the grid has room for them and the other columns' captions.
    void userAccountsOfALargeAreaAfterARestart()
    {
        auto &host = FBed.Servers->Host();
        host.Exec(QStringLiteral("INSERT INTO subarea (subarea_name, orgarea_name, gui_description) VALUES "
                                 "('east_twin', 'est', 'East twin team')"));
        const QString numbers = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                               "WHERE i < 10000), u(a, i) AS (SELECT 'imported.user' || "
                                               "substr('0000' || i, -5), i FROM n) ");
        host.Exec(QStringLiteral("BEGIN"));
        host.Exec(numbers + QStringLiteral("INSERT INTO agent (agent_name, first_name, last_name) SELECT a, "
                                           "'Firstname' || substr(a, 14), 'Lastname of user ' || substr(a, 14) FROM u"));
        host.Exec(numbers + QStringLiteral("INSERT INTO agent_detail (agent_name, orgarea_name, email_account) "
                                           "SELECT a, 'est', '' FROM u"));
        host.Exec(numbers + QStringLiteral("INSERT INTO agent_setting (agent_name, primary_subarea_name, did_number, "
                                           "aap_number, mobile_identity) SELECT a, 'east_twin', '+4685550' || "
                                           "substr(a, 14), '+4685551' || substr(a, 14), 'mobile-' || a FROM u"));
        host.Exec(numbers + QStringLiteral("INSERT INTO subarea_object (subarea_name, object_class_name, "
                                           "object_name) SELECT 'east_twin', 'agent', a FROM u"));
        host.Exec(QStringLiteral("COMMIT"));
        QVERIFY(FBed.Value(QStringLiteral("SELECT count(*) FROM agent_detail WHERE orgarea_name = 'est'")).toInt() >=
                10000);
        QVERIFY(StartAgain());
        QVERIFY(QTest::qWaitForWindowExposed(FBed.Main.get()));
        QStringList lacks;
        QVERIFY(InWindow(QStringLiteral("actUserAccounts"), [&](QDialog &w) {
            TAreaFilterFrame *filter = w.findChild<TAreaFilterFrame *>();
            QVERIFY(filter);
            const int east = filter->cbOrgArea->findText(QStringLiteral("East"));
            QVERIFY(east >= 0);
            if (filter->cbOrgArea->currentIndex() != east) {
                filter->cbOrgArea->setCurrentIndex(east);
                filter->ChooseOrgIndex(east);
                SettleEvents(8);
            }
            for (const QString &l : LayoutLacks(w))
                lacks << Title(w, QStringLiteral("actUserAccounts")) + QStringLiteral(" in East: ") + l;
        }));
        Report(lacks);
    }
};

QTEST_MAIN(TWindowLayoutTest)
#include "windowlayout_qtest.moc"
