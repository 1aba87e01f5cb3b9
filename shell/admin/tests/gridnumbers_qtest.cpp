// Every number column of every grid of the windows the main window's actions open, in Admin against the
// three test servers with the demo's rows, started with elevated access so the windows only that access
// opens are there too. In the first saved row where the column's editor is a spin edit:
// - the number emptied and the editor left (by Return, or by Tab) is refused with the text that names
//   the value missing, and the cell keeps its number (never 0, the editor's least value or another
//   number nobody typed);
// - a number one past the editor's largest value, left the same ways, is refused with a message that
//   names the limit, in a box with the warning icon, and the cell keeps its number.
// The windows and their grids are those the editor registry opens: a window added later is checked too.
#include "shell/admin/mainfrm.h"

#include "base/gui/messagedialogs.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/admin/tests/keptservers_helper.h"
#include "shell/admin/tests/windowpages_helper.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/spinedit.h"

#include <QApplication>
#include <QSet>
#include <QTest>

#include <functional>
#include <limits>

namespace {

// How the administrator leaves a cell's editor.
enum TLeaving { lvReturn, lvTab };

// Leaves the editor as the administrator does and gives what the boxes shown meanwhile said (each box
// answered with Cancel: the cell keeps its value); Warnings, when given, gets whether each box showed the
// warning icon.
QStringList Leave(TSpinEdit *Spin, TLeaving How, QList<bool> *Warnings = nullptr)
{
    MessageBoxHook::Reset();
    MessageBoxHook::SetNextAnswers({QMessageBox::Cancel, QMessageBox::Cancel, QMessageBox::Cancel});
    QTest::keyClick(Spin, How == lvReturn ? Qt::Key_Return : Qt::Key_Tab);
    SettleEvents();
    const QStringList shown = MessageBoxHook::ShownTexts();
    if (Warnings)
        for (const MessageBoxHook::TShownBox &box : MessageBoxHook::Shown())
            *Warnings << (box.Icon == QMessageBox::Warning);
    MessageBoxHook::Reset();
    return shown;
}

// Opens the cell's editor: the spin edit it shows, typeable, or none.
TSpinEdit *OpenNumberCell(TRQGridFrame *Grid, int Col, int Row)
{
    Grid->GoToCell(Col, Row);
    if (Grid->Col() != Col || Grid->Row() != Row)
        return nullptr;
    Grid->Edit(Col, Row);
    SettleEvents(2);
    auto *spin = qobject_cast<TSpinEdit *>(Grid->CurrentEditor());
    if (!spin || !spin->isVisible() || spin->isReadOnly() || !spin->EditorEnabled() ||
        spin->property(kNumberMayBeEmptyProperty).toBool()) {
        Grid->HideEditor();
        return nullptr;
    }
    spin->setFocus();
    if (!QTest::qWaitFor([spin] { return spin->hasFocus(); }, 1000)) {
        Grid->HideEditor();
        return nullptr;
    }
    return spin;
}

// The faults of one number cell, as "what was done: what happened"; empty when there are none.
QStringList CheckNumberCell(TRQGridFrame *Grid, int Col, int Row, TLeaving How)
{
    QStringList faults;
    const QString caption = Grid->Captions(Col);
    const QString before = Grid->Cells(Col, Row);
    const TRQObject *object = Grid->RQObjects(Row);
    TSpinEdit *spin = OpenNumberCell(Grid, Col, Row);
    if (!spin)
        return faults;
    const int max = spin->MaxValue();
    spin->selectAll();
    QTest::keyClick(spin, Qt::Key_Delete);
    const QStringList emptied = Leave(spin, How);
    const int row = Grid->RowOf(object);
    const QString after = row > 0 ? Grid->Cells(Col, row) : QStringLiteral("(row gone)");
    // Where the window takes an empty number as none (a threshold not set), the cell stays empty.
    const bool optional = row > 0 && Grid->OnNumberMayBeEmpty && Grid->OnNumberMayBeEmpty(Col, row);
    const bool named = emptied.size() == 1 && (emptied.first() == QStringLiteral("Missing value for %1").arg(caption) ||
                                              emptied.first() == QLatin1String("Invalid integer."));
    if (optional ? !emptied.isEmpty() || !after.isEmpty() : !named || after != before)
        faults << QStringLiteral("\"%1\" emptied: cell %2 of %3, asked [%4]")
                      .arg(caption, after, before, emptied.join(QLatin1Char('|')));
    const QString past = QString::number(qint64(max) + 1);
    // A column whose window's own rule judges a number past the edit's limits (the escalation's days, cut
    // to the most the delay holds) is not the edit's to refuse.
    if (row <= 0 || max == std::numeric_limits<int>::max() ||
        (Grid->OnOwnNumberRule && Grid->OnOwnNumberRule(Col, row, past)))
        return faults;
    const QString held = Grid->Cells(Col, row);
    spin = OpenNumberCell(Grid, Col, row);
    if (!spin)
        return faults << QStringLiteral("\"%1\": not opened again").arg(caption);
    spin->selectAll();
    QTest::keyClicks(spin, past);
    QList<bool> warnings;
    const QStringList refused = Leave(spin, How, &warnings);
    const int again = Grid->RowOf(object);
    const QString kept = again > 0 ? Grid->Cells(Col, again) : QStringLiteral("(row gone)");
    if (refused.size() != 1 || !refused.first().contains(QString::number(max)) || kept != held)
        faults << QStringLiteral("\"%1\" %2 typed: cell %3 of %4, asked [%5]")
                      .arg(caption, past, kept, held, refused.join(QLatin1Char('|')));
    // The limit is a warning, as the frames' number fields give it, not a question.
    else if (warnings != QList<bool>{true})
        faults << QStringLiteral("\"%1\" %2 typed: the limit's box shows no warning icon").arg(caption, past);
    return faults;
}

// Checks the number columns of the window's shown grids not checked yet (Seen: grid and column).
void CheckShownGrids(QDialog &W, TLeaving How, QSet<QString> &Seen, QStringList &Faults, int &Cells)
{
    for (TRQGridFrame *grid : W.findChildren<TRQGridFrame *>()) {
        if (!grid->isVisibleTo(&W) || !grid->isEnabled() || grid->ReadOnly())
            continue;
        for (int col = 0; col < grid->ColCount(); ++col) {
            const QString key = grid->objectName() + QLatin1Char('/') + grid->Captions(col);
            if (Seen.contains(key))
                continue;
            for (int r = TRQGridFrame::FixedRows(); r < grid->RowCount(); ++r) {
                const TRQObject *o = grid->RQObjects(r);
                if (!o || !o->IsSaved() || o->IsDeleted() || !grid->IsCellEditable(col, r) || grid->IsCheckCell(col, r) ||
                    grid->Cells(col, r).trimmed().isEmpty())
                    continue;
                grid->GoToCell(col, r);
                // Only a cell whose editor (as the window gives it for the cell) is a spin edit is opened.
                QWidget *editor = nullptr;
                if (grid->Col() != col || grid->Row() != r || !grid->GetCellControl(col, r, editor) ||
                    !qobject_cast<TSpinEdit *>(editor))
                    continue;
                grid->Edit(col, r);
                SettleEvents(2);
                const bool number = qobject_cast<TSpinEdit *>(grid->CurrentEditor()) != nullptr;
                grid->HideEditor();
                if (!number)
                    continue;
                Seen.insert(key);
                ++Cells;
                for (const QString &f : CheckNumberCell(grid, col, r, How))
                    Faults << grid->objectName() + QLatin1Char(' ') + f;
                break;
            }
        }
    }
}

// Every page and the first areas of the window (see OnEveryPageAndArea), each number column once.
void CheckWindow(QDialog &W, TLeaving How, QStringList &Faults, int &Cells)
{
    QSet<QString> seen;
    OnEveryPageAndArea(W, [&] { CheckShownGrids(W, How, seen, Faults, Cells); });
}

} // namespace

class TGridNumbersTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;
    // Admin starts anew for every row; the servers are kept while no row changes their database.
    TKeptServersBed FRows{FBed};
    static constexpr int kShares = 8;
    // The number cells checked, per way of leaving.
    int FCells[2] = {0, 0};

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FRows.BeginRow());
        FBed.ExtraArguments = QStringList{QStringLiteral("-t"), QStringLiteral("T-4711")};
        QVERIFY(FBed.Start());
    }
    void cleanup() { FRows.EndRow(); }
    void cleanupTestCase() { FRows.End(); }

    // The registered windows in eight shares (a window's share: its place in the list), each way of
    // leaving the editor.
    void everyGridNumberIsMissingWhenEmptiedAndRefusedPastItsLimit_data()
    {
        QTest::addColumn<int>("leaving");
        QTest::addColumn<int>("share");
        for (int share = 0; share < kShares; ++share) {
            QTest::addRow("Return, windows %d of %d", share + 1, kShares) << int(lvReturn) << share;
            QTest::addRow("Tab, windows %d of %d", share + 1, kShares) << int(lvTab) << share;
        }
    }
    void everyGridNumberIsMissingWhenEmptiedAndRefusedPastItsLimit()
    {
        QFETCH(int, leaving);
        QFETCH(int, share);
        const QStringList actions = WindowActionNames(*FBed.Main, true);
        QVERIFY(actions.size() > 20);
        QStringList faults;
        int cells = 0, opened = 0, asked = 0;
        for (int i = share; i < actions.size(); i += kShares) {
            const QString &name = actions.at(i);
            ++asked;
            const bool shown = RunInOpenedWindow(*FBed.Main, name, [&](QDialog &w) {
                SettleEvents();
                QStringList found;
                CheckWindow(w, TLeaving(leaving), found, cells);
                for (const QString &f : found)
                    faults << name + QLatin1Char(' ') + f;
                MessageBoxHook::Reset();
                MessageBoxHook::SetNextAnswers({QMessageBox::No, QMessageBox::No, QMessageBox::No});
            });
            MessageBoxHook::Reset();
            opened += shown ? 1 : 0;
        }
        QCOMPARE(opened, asked);
        FCells[leaving] += cells;
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // The demo's rows hold numbers in many grids: the shares above found them.
    void theWindowsHoldNumberCells()
    {
        QVERIFY2(FCells[lvReturn] > 10, qPrintable(QString::number(FCells[lvReturn])));
        QCOMPARE(FCells[lvTab], FCells[lvReturn]);
    }
};

QTEST_MAIN(TGridNumbersTest)
#include "gridnumbers_qtest.moc"
