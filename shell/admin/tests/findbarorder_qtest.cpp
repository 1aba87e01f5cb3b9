// The find bar of every grid of every window the main window opens, as a table over the windows in
// Admin (elevated) against the test servers with the demo's rows: a criterion typed that hides some rows
// and shows others, then emptied, and once more typed and the bar closed with Escape: each time the rows
// are back in the order they were in before. A row per menu, each on a start of its own.
#include "shell/admin/mainfrm.h"

#include "base/gui/messagedialogs.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/admin/tests/findbar_helper.h"
#include "shell/core/adminrights.h"
#include "shell/kit/findbar.h"
#include "shell/kit/gridframe.h"

#include <QDialog>
#include <QTest>

#include <algorithm>

namespace {

// A criterion for the grid: the text of its last row with an object in a column where its first row
// with one does not hold that text (so that the first row goes and the last stays). Col is its column.
bool ChooseCriterion(const TRQGridFrame &Grid, int &Col, QString &Text)
{
    int first = -1, last = -1;
    for (int r = TRQGridFrame::FixedRows(); r < Grid.RowCount(); ++r)
        if (Grid.RQObjects(r)) {
            if (first < 0)
                first = r;
            last = r;
        }
    if (first < 0 || last <= first)
        return false;
    for (int c = 0; c < Grid.ColCount(); ++c) {
        const QString text = Grid.Cells(c, last);
        const bool plain = !text.isEmpty() && text.size() <= 30 && text.trimmed() == text &&
                           std::all_of(text.cbegin(), text.cend(), [](QChar ch) {
                               return ch.isLetterOrNumber() && ch.unicode() < 128;
                           });
        if (!plain || Grid.IsCheckBox(c) || Grid.ColWidth(c) <= 0 ||
            Grid.Cells(c, first).contains(text, Qt::CaseInsensitive))
            continue;
        Col = c;
        Text = text;
        return true;
    }
    return false;
}

} // namespace

class TFindBarOrderTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;
    int FGridsFiltered = 0;
    int FMenusRead = 0;

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        FBed.ExtraArguments = {QStringLiteral("-t"), QStringLiteral("T-4711")};
        QVERIFY(FBed.Start());
        MessageBoxHook::Activate();
    }
    void cleanup()
    {
        MessageBoxHook::Reset();
        FBed.EndForTheNextRow();
    }

    void clearingTheFindBarKeepsTheRowsOrder_data()
    {
        QTest::addColumn<QString>("menu");
        QStringList menus;
        for (const TAdminActionDef &d : AdminActions())
            if (!menus.contains(QString::fromLatin1(d.Menu)))
                menus << QString::fromLatin1(d.Menu);
        for (const QString &m : menus)
            QTest::newRow(qPrintable(QString(m).remove(QLatin1Char('&')))) << m;
    }
    void clearingTheFindBarKeepsTheRowsOrder()
    {
        QFETCH(QString, menu);
        QStringList faults;
        const QStringList actions = WindowActionNames(*FBed.Main, true);
        for (const TAdminActionDef &d : AdminActions()) {
            const QString action = QString::fromLatin1(d.Name);
            if (QString::fromLatin1(d.Menu) != menu || !actions.contains(action))
                continue;
            RunInOpenedWindow(*FBed.Main, action, [&](QDialog &w) {
                w.show();
                if (!QTest::qWaitForWindowExposed(&w))
                    qWarning("the window was not shown");
                SettleEvents();
                for (TRQGridFrame *grid : w.findChildren<TRQGridFrame *>()) {
                    int col = -1;
                    QString text;
                    if (!grid->isVisibleTo(&w) || !grid->isEnabled() || grid->window() != &w ||
                        !grid->EnableFind() || !grid->FastFind() || grid->Filter() ||
                        !ChooseCriterion(*grid, col, text))
                        continue;
                    const QString where =
                        QStringLiteral("%1 %2 \"%3\"").arg(action).arg(grid->objectName()).arg(text);
                    const auto before = GridRowOrder(*grid);
                    const QString shown = GridColumnTexts(*grid, col);
                    if (!TypeFindCriterion(*grid, col, text) || grid->HiddenCount() == 0) {
                        CloseFindBar(*grid);
                        continue;
                    }
                    ++FGridsFiltered;
                    // Escape in the criterion closes the bar.
                    if (!CloseFindBar(*grid) || GridRowOrder(*grid) != before)
                        faults << QStringLiteral("%1 closed: %2, before %3")
                                      .arg(where)
                                      .arg(GridColumnTexts(*grid, col))
                                      .arg(shown);
                    // The criterion typed again, then emptied.
                    if (!TypeFindCriterion(*grid, col, text) || !EmptyFindCriterion(*grid) ||
                        GridRowOrder(*grid) != before)
                        faults << QStringLiteral("%1 emptied: %2, before %3")
                                      .arg(where)
                                      .arg(GridColumnTexts(*grid, col))
                                      .arg(shown);
                    CloseFindBar(*grid);
                }
            });
            SettleEvents();
        }
        const QByteArray message = faults.join(QLatin1Char('\n')).toUtf8();
        QVERIFY2(faults.isEmpty(), message.constData());
        ++FMenusRead;
    }
    // The rows filtered above were many windows' grids (not a walk that filtered nothing).
    void manyGridsWereFiltered()
    {
        if (FMenusRead == 0)
            QSKIP("runs after clearingTheFindBarKeepsTheRowsOrder");
        qInfo("%d grids filtered", FGridsFiltered);
        QVERIFY2(FGridsFiltered >= 10, qPrintable(QString::number(FGridsFiltered)));
    }
};

QTEST_MAIN(TFindBarOrderTest)
#include "findbarorder_qtest.moc"
