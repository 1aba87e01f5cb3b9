#pragma once

// The find bar of a grid frame used as the administrator uses it: a criterion typed on the grid, then
// emptied or the bar closed with Escape; and the order of the grid's rows to compare before and after.

#include "shell/kit/accessiblegrid.h"
#include "shell/kit/findbar.h"
#include "shell/kit/gridframe.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <variant>
#include <vector>

// A grid's row as it is told apart from the others: its object, or its texts where it has none.
using TGridRowKey = std::variant<const TRQObject *, QStringList>;

// The grid's rows in their order, the blank row left out.
inline std::vector<TGridRowKey> GridRowOrder(const TRQGridFrame &Grid)
{
    std::vector<TGridRowKey> rows;
    for (int r = TRQGridFrame::FixedRows(); r < Grid.RowCount(); ++r) {
        if (const TRQObject *o = Grid.RQObjects(r)) {
            rows.emplace_back(o);
        } else if (!Grid.RowIsBlank(r)) {
            QStringList texts;
            for (int c = 0; c < Grid.ColCount(); ++c)
                texts << Grid.Cells(c, r);
            rows.emplace_back(texts);
        }
    }
    return rows;
}

// The text of the grid's rows in their order, column Col of each (for a failure's message).
inline QString GridColumnTexts(const TRQGridFrame &Grid, int Col)
{
    QStringList texts;
    for (int r = TRQGridFrame::FixedRows(); r < Grid.RowCount(); ++r)
        if (!Grid.RowIsBlank(r))
            texts << Grid.Cells(Col, r);
    return texts.join(QStringLiteral(", "));
}

// The criterion's pause cut short and waited for: the filter follows what was typed.
inline bool FindBarFilterDone(TRQGridFrame &Grid)
{
    TFindBar *bar = Grid.FindBar();
    if (!bar)
        return false;
    bar->KeyStrokeTimer()->setInterval(0);
    return QTest::qWaitFor([bar] { return !bar->KeyStrokeTimer()->isActive(); }, 5000);
}

// Types Text on the grid in column Col of its first row, as the administrator types to find: the first
// key opens the find bar, the others go into its criterion. False when the bar did not open its editor.
inline bool TypeFindCriterion(TRQGridFrame &Grid, int Col, const QString &Text)
{
    Grid.GoToCell(Col, TRQGridFrame::FixedRows());
    Grid.Grid()->setFocus();
    if (!QTest::qWaitFor([&Grid] { return Grid.Grid()->hasFocus(); }, 2000)) {
        return false;
    }
    QTest::keyClicks(Grid.Grid(), Text.left(1));
    TFindBar *bar = Grid.FindBar();
    if (!bar || !bar->isVisible() || !bar->CellEditor())
        return false;
    QTest::keyClicks(bar->CellEditor(), Text.mid(1));
    return bar->Criterion(bar->CurrentColumn()) == Text && FindBarFilterDone(Grid);
}

// Empties the criterion being typed as the administrator does (all of it selected, then BackSpace); the
// bar stays open with no criterion.
inline bool EmptyFindCriterion(TRQGridFrame &Grid)
{
    TFindBar *bar = Grid.FindBar();
    QLineEdit *editor = bar ? bar->CellEditor() : nullptr;
    if (!editor)
        return false;
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Backspace);
    return editor->text().isEmpty() && FindBarFilterDone(Grid);
}

// Closes the find bar with Escape in its criterion's editor (or in the bar, where none is open).
inline bool CloseFindBar(TRQGridFrame &Grid)
{
    TFindBar *bar = Grid.FindBar();
    if (!bar)
        return false;
    if (bar->isVisible()) {
        QWidget *target = bar->CellEditor() ? static_cast<QWidget *>(bar->CellEditor()) : bar->Table();
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape);
        if (!QTest::qWaitFor([bar] { return !bar->isVisible(); }, 2000))
            return false;
    }
    return !Grid.Filter();
}

