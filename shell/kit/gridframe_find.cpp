// The grid frame's find bar: the filter that takes rows out and brings them
// back, find next and previous, and opening and closing the bar.
#include "gridframe.h"

#include "accessiblegrid.h"
#include "findbar.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/rqobject.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// The tests of one filtering or search: per bar column its criterion, inverted bit and match
// function (nil: the column does not test).
struct TFindTests
{
    // Wide means one criterion for the whole row, so Criteria, Inverted and Match then hold a
    // single entry. WideFind says that this one field only searches, and filtering then lets each
    // row through.
    bool Wide = false;
    bool WideFind = false;
    QStringList Criteria;
    std::vector<bool> Inverted;
    std::vector<TMatchFunction> Match;
};

// An absent or hidden bar gives an empty Match, which RowPassesTests reads as "every row passes"
// and FindNext as "nothing to search for". Filtering passes allColumns as false, so columns with
// the fbFind bit get a null function and take out no rows; a search passes true and tests them as
// well.
TFindTests MakeFindTests(const TFindBar *bar, bool allColumns)
{
    TFindTests t;
    if (!bar || bar->isHidden())
        return t;
    t.Wide = bar->Wide();
    const int count = t.Wide ? 1 : bar->ColumnCount();
    for (int c = 0; c < count; ++c) {
        const int bits = bar->Bits(c);
        t.Criteria << bar->Criterion(c);
        t.Inverted.push_back((bits & fbInverted) != 0);
        const bool tests = allColumns || (bits & fbFind) == 0;
        t.Match.push_back(tests ? FindMatchFunction(bits) : nullptr);
    }
    t.WideFind = t.Wide && !allColumns && (bar->Bits(0) & fbFind) != 0;
    return t;
}

// One cell against a column's test; an invalid expression drops the column's test and fails.
bool CellPasses(TFindTests &t, int testCol, const QString &cell, bool &raised)
{
    const auto i = static_cast<std::size_t>(testCol);
    try {
        // Comparing with the inverted bit flips the result when it is set: a match of true with
        // Inverted true gives false, and a mismatch then passes.
        return t.Match[i](t.Criteria.at(testCol), cell) != t.Inverted[i];
    } catch (const ERQException &) {
        // The exception has logged itself; the column stops testing.
        t.Match[i] = nullptr;
        // Tells the caller that the false below comes from a failed expression and not from a
        // mismatch. The null function stays in the caller's tests, so the rows that follow skip
        // this column and the exception is not thrown again for each of them.
        raised = true;
        return false;
    }
}

// The row's texts (a TGridRow or a TGridRowView) against the tests.
template <typename Row> bool RowPassesTests(TFindTests &t, const Row &row, int colCount, bool &raised)
{
    if (t.Match.empty())
        return true;
    if (t.Wide) {
        if (t.WideFind || !t.Match[0])
            return true;
        // With one field, a single passing cell is enough for the row; with a field per column,
        // the loop further down needs each testing column to pass.
        for (int c = 0; c < colCount; ++c) {
            const bool pass = CellPasses(t, 0, row.Cell(c), raised);
            if (raised)
                return false;
            if (pass)
                return true;
        }
        return false;
    }
    for (int c = static_cast<int>(t.Match.size()) - 1; c >= 0; --c) {
        if (!t.Match[static_cast<std::size_t>(c)])
            continue;
        if (!CellPasses(t, c, row.Cell(c), raised))
            return false;
    }
    return true;
}

// ClearFilter uses this to recognise a row that has no object after its index has changed.
bool SameTexts(const TGridRowView &a, const TGridRow &b, int colCount)
{
    for (int c = 0; c < colCount; ++c)
        if (a.Cell(c) != b.Cell(c))
            return false;
    return true;
}

} // namespace

void TRQGridFrame::InitFind()
{
    // Later calls keep the bar that exists, so ShowFind can call this each time. The bar starts
    // hidden and watches the grid's events as an event filter.
    if (FFindBar)
        return;
    FFindBar = new TFindBar(this);
    FBottomLayout->insertWidget(0, FFindBar);
    FFindBar->hide();
    FGrid->installEventFilter(FFindBar);
}

bool TRQGridFrame::Filter() const
{
    // isHidden and not isVisible: the answer stays true while a parent or the window itself is not
    // on screen, so the filter does not seem to end when the frame's page is hidden.
    return FFindBar && !FFindBar->isHidden();
}

void TRQGridFrame::SetFilter(bool Value)
{
    if (FEnableFind)
        ShowFind(Value, false);
}

void TRQGridFrame::SetEnableFind(bool Value)
{
    // ShowFind returns at once while FEnableFind is false. The flag is therefore raised until the
    // bar is closed and its hidden rows are back, and takes the new value only afterwards.
    if (!Value && Filter()) {
        FEnableFind = true;
        ShowFind(false, false);
    }
    FEnableFind = Value;
    if (FGridMenu)
        for (const char *name : {"pmiStdFind", "pmiWideFind"})
            GridMenuItem(QString::fromLatin1(name))->setVisible(Value);
}

bool TRQGridFrame::HiddenRowsChanged() const
{
    if (!Filter())
        return false;
    // Hidden rows are not in the model, so they are asked here separately; a row without an object
    // cannot count as changed.
    for (const TGridRow &row : FHiddenRows)
        if (row.Obj && !row.Obj->IsSaved())
            return true;
    return false;
}

void TRQGridFrame::StopKeyStrokeTimer()
{
    if (FFindBar)
        FFindBar->KeyStrokeTimer()->stop();
}

void TRQGridFrame::SyncFindBarColumns()
{
    if (!Filter() || FFindBar->Wide())
        return;
    QTableWidget *t = FFindBar->Table();
    FFindBar->SetColumnCount(ColCount());
    for (int c = 0; c < ColCount(); ++c)
        t->setColumnWidth(c, ColWidth(c));
    // The scroll position is copied after the columns have their number and widths, because a
    // scroll bar clamps a value to its current range.
    t->horizontalScrollBar()->setValue(FGrid->horizontalScrollBar()->value());
}

void TRQGridFrame::ShowFind(bool Show, bool Wide)
{
    if (!FEnableFind)
        return;
    InitFind();
    QTableWidget *t = FFindBar->Table();
    if (Show) {
        FFindBar->SetWide(Wide);
        t->horizontalHeader()->setStretchLastSection(Wide);
        FFindBar->show();
        if (Wide) {
            FFindBar->SetColumnCount(1);
            t->setColumnWidth(0, t->viewport()->width());
            t->horizontalScrollBar()->setValue(0);
            FFindBar->SetCurrentColumn(0);
        } else {
            SyncFindBarColumns();
            FFindBar->SetCurrentColumn(Col());
        }
        t->setFocus();
        t->viewport()->update();
        ApplyFilter();
        return;
    }
    // Read before the bar is hidden, since Qt moves the focus away from a widget that hides;
    // afterwards it could not be told whether the focus has to go back to the grid.
    QWidget *focus = QApplication::focusWidget();
    const bool hadFocus = focus && (focus == FFindBar || FFindBar->isAncestorOf(focus));
    if (FFindBar->CellEditor())
        t->setCurrentItem(nullptr); // ends the editing
    // Hidden first, so that Filter() is already false when ClearFilter brings the rows back and
    // reports the change.
    FFindBar->hide();
    ClearFilter();
    FFindBar->Reset();
    if (hadFocus && FGrid->isEnabled())
        FGrid->setFocus();
}

void TRQGridFrame::ApplyFilter()
{
    StopKeyStrokeTimer();
    TFindTests tests = MakeFindTests(FFindBar, false);
    const int cols = ColCount();
    auto passes = [&](const auto &row) {
        bool raised = false;
        if (!RowPassesTests(tests, row, cols, raised))
            return false;
        // The handler is asked only about rows whose texts have passed and which have an object.
        // accept starts as true, so a handler that leaves it alone keeps the row.
        if (FOnFilterRQObject && row.Obj) {
            bool accept = true;
            FOnFilterRQObject(this, row.Obj, accept);
            return accept;
        }
        return true;
    };

    // The rows move or leave the view under an open editor: it ends first, so that what it shows goes into
    // its own row instead of standing over the row that takes its place (and being dropped when it is left).
    if (FEditor && FUpdate == 0)
        CommitEditor();

    // The list in its order: each hidden row before the model row it was hidden before. What passes is
    // shown in that order, what does not is hidden, each with its place among the rows shown.
    const int modelRows = FEmpty ? 0 : LastDataRow() - FixedRows() + 1;
    // The old list is swapped out, so FHiddenRows is empty and hide can rebuild it while the old
    // entries are being read.
    std::vector<TGridRow> wereHidden;
    wereHidden.swap(FHiddenRows);
    std::vector<int> kept;
    std::vector<TGridRow> shown;
    // The rows shown in the list's order: a kept model row as its index in kept, a row shown again
    // as -1 - its index in shown.
    std::vector<int> listOrder;
    // Place is the number of rows shown before this one. With A shown, B hidden and C shown, B
    // gets Place 1, and so does any row hidden between B and C; their order in FHiddenRows then
    // keeps them apart.
    auto hide = [&](TGridRow Row) {
        Row.Place = static_cast<int>(listOrder.size());
        FHiddenRows.push_back(std::move(Row));
    };
    std::size_t next = 0;
    for (int m = 0; m <= modelRows; ++m) {
        // Merges the hidden rows with the model rows. For A and C in the model and B hidden at
        // Place 1, m = 0 takes A, and m = 1 takes B before C. If all pass, kept is 0, 1 and
        // listOrder is 0, -1, 1. The extra turn at m == modelRows takes the hidden rows that stand
        // after the last model row.
        for (; next < wereHidden.size() && (m == modelRows || wereHidden[next].Place <= m); ++next) {
            if (passes(wereHidden[next])) {
                listOrder.push_back(-1 - static_cast<int>(shown.size()));
                shown.push_back(std::move(wereHidden[next]));
            } else {
                hide(std::move(wereHidden[next]));
            }
        }
        if (m == modelRows)
            break;
        const TGridRowView row = FModel->Row(m);
        // Blank rows are neither kept nor hidden; ReplaceRows is told below whether to have one at
        // the end.
        if (row.IsBlank())
            continue;
        if (passes(row)) {
            listOrder.push_back(static_cast<int>(kept.size()));
            kept.push_back(m);
        } else {
            hide(row);
        }
    }

    BeginUpdate(true);
    // Counted before shown is moved into the model.
    const int count = static_cast<int>(kept.size() + shown.size());
    // The blank last row, or the one empty row of a grid that shows nothing.
    const int keptCount = static_cast<int>(kept.size());
    FModel->ReplaceRows(kept, std::move(shown), HasBlankRow() || count == 0);
    PutInListOrder(listOrder, keptCount);
    // Rows that pass again make a grid that showed none hold rows again (an emptied criterion).
    SetEmptyFlag(count == 0 && !HasBlankRow());
    SortModelRows(count);
    // The grid may have fewer rows now, so the current row is brought back into range before the
    // update ends.
    FCurRow = std::clamp(FCurRow, FixedRows(), RowCount() - 1);
    EndUpdate(0, false);
    if (!RQObject())
        SelectRow(FixedRows());
    DoRowsReordered();
    DoFilterChanged();
}

void TRQGridFrame::ClearFilter()
{
    StopKeyStrokeTimer();
    if (!FHiddenRows.empty()) {
        const int cols = ColCount();
        // Row indexes change when the hidden rows return, so the current row is remembered by its
        // object or, when it has none, by a copy of its texts.
        TRQObject *current = RQObject();
        TGridRow currentCopy;
        const bool hadRow = !FEmpty && Row() >= FixedRows() && Row() < RowCount();
        if (!current && hadRow)
            currentCopy = FModel->Row(Row() - FixedRows());

        BeginUpdate(false);
        const bool blankEnd = HasBlankRow();
        const int rows = FModel->Count();
        bool allBlank = true;
        const int dataEnd = blankEnd && rows > 0 ? rows - 1 : rows;
        for (int i = 0; i < dataEnd; ++i)
            if (!FModel->Row(i).IsBlank())
                allBlank = false;
        std::vector<int> kept;
        // A grid with nothing but blank rows, and no blank last row of its own, keeps none of
        // them; otherwise the filler row would stay among the rows that return.
        if (!(allBlank && !blankEnd) && !FEmpty)
            for (int i = 0; i < dataEnd; ++i)
                kept.push_back(i);
        const int keptCount = static_cast<int>(kept.size());
        const int count = static_cast<int>(kept.size() + FHiddenRows.size());
        // Every hidden row back before the model row it was hidden before.
        std::vector<int> listOrder;
        listOrder.reserve(static_cast<std::size_t>(count));
        std::size_t next = 0;
        // Same merge as in ApplyFilter. With two kept rows and hidden rows at Places 0 and 2,
        // listOrder becomes -1, 0, 1, -2.
        for (int k = 0; k <= keptCount; ++k) {
            for (; next < FHiddenRows.size() && (k == keptCount || FHiddenRows[next].Place <= k); ++next)
                listOrder.push_back(-1 - static_cast<int>(next));
            if (k < keptCount)
                listOrder.push_back(k);
        }
        std::vector<TGridRow> hidden;
        hidden.swap(FHiddenRows);
        SetEmptyFlag(false);
        FModel->ReplaceRows(kept, std::move(hidden), blankEnd);
        PutInListOrder(listOrder, keptCount);
        if (Sorted())
            SortModelRows(count);
        FCurRow = std::clamp(FCurRow, FixedRows(), RowCount() - 1);
        EndUpdate(0, false);

        int target = current ? RowOf(current) : -1;
        if (!current && hadRow) {
            // Where several rows without an object have the same texts, the first one is taken. If
            // none is found, target stays -1 and no row is selected here.
            for (int r = FixedRows(); r < RowCount(); ++r) {
                const TGridRowView row = FModel->Row(r - FixedRows());
                if (!row.Obj && SameTexts(row, currentCopy, cols)) {
                    target = r;
                    break;
                }
            }
        }
        if (target >= FixedRows())
            SelectRow(target);
    }
    DoRowsReordered();
    DoFilterChanged();
}

// Expects the model as ReplaceRows leaves it: the kept rows first, then the rows shown again.
// Entry e >= 0 is therefore index e, and a negative one is KeptCount - 1 - e. With KeptCount 2,
// the list 0, -1, 1 gives the order 0, 2, 1. An order that moves nothing is not sent to the model.
void TRQGridFrame::PutInListOrder(const std::vector<int> &ListOrder, int KeptCount)
{
    std::vector<int> order;
    order.reserve(ListOrder.size());
    bool moves = false;
    for (const int entry : ListOrder) {
        order.push_back(entry >= 0 ? entry : KeptCount - 1 - entry);
        moves = moves || order.back() != static_cast<int>(order.size()) - 1;
    }
    if (moves)
        FModel->PermuteRows(order);
}

// Keeps the places right when model rows come or go. A row with Place equal to ModelRow stands
// before that row and stays: for ModelRow 2 and By 1, Places 2 and 3 become 2 and 4.
void TRQGridFrame::ShiftHiddenPlaces(int ModelRow, int By)
{
    for (TGridRow &row : FHiddenRows)
        if (row.Place > ModelRow)
            row.Place = std::max(0, row.Place + By);
}

// FromCurrent 0 starts one row past the current one, other values start at the current row, and
// only 1 wraps round the ends. With one field the search goes by cells and starts at the next cell
// in each case.
bool TRQGridFrame::FindNext(bool Backward, int FromCurrent)
{
    TFindTests tests = MakeFindTests(FFindBar, true);
    const int first = FixedRows();
    const int last = LastDataRow();
    const int cols = ColCount();
    const bool wrap = FromCurrent == 1;
    const int dir = Backward ? -1 : 1;
    if (tests.Match.empty() || FEmpty || last < first) {
        Beep();
        return false;
    }
    const int rowCount = last - first + 1;
    if (!tests.Wide) {
        int start = Row();
        if (FromCurrent == 0)
            start += dir;
        for (int k = 0; k < rowCount; ++k) {
            int r = start + k * dir;
            if (r < first || r > last) {
                if (!wrap)
                    break;
                // The second addition keeps the remainder from being negative when going backward.
                // With first 1 and rowCount 5, r = 0 gives (-1 + 5) % 5 = 4, which is row 5, the
                // last one.
                r = first + ((r - first) % rowCount + rowCount) % rowCount;
            }
            bool raised = false;
            const bool pass = RowPassesTests(tests, FModel->Row(r - first), cols, raised);
            if (raised)
                break;
            if (!pass)
                continue;
            bool can = true;
            if (OnSelectCell)
                OnSelectCell(this, Col(), r, can);
            if (can)
                SelectRow(r);
            return true;
        }
        Beep();
        return false;
    }
    // One field: cell by cell along the rows.
    const TMatchFunction match = tests.Match[0];
    const int total = rowCount * cols;
    // Cells are numbered along the rows: with 4 columns, column 2 of the second data row is 1 * 4
    // + 2 = 6. The division and remainder by cols below turn 6 back into that row and column.
    const int current = std::clamp(Row() - first, 0, rowCount - 1) * cols + std::clamp(Col(), 0, cols - 1);
    // k runs up to and including total, so a wrapping search tests the current cell last and can
    // find it again.
    for (int k = 1; match && k <= total; ++k) {
        int index = current + k * dir;
        if (index < 0 || index >= total) {
            if (!wrap)
                break;
            index = (index % total + total) % total;
        }
        const int r = first + index / cols;
        const int c = index % cols;
        bool found = false;
        try {
            found = match(tests.Criteria.at(0), FModel->Row(r - first).Cell(c));
        } catch (const ERQException &) {
            break;
        }
        if (found) {
            GoToCell(c, r);
            return true;
        }
    }
    Beep();
    return false;
}

void TRQGridFrame::SetObjectCell(const TRQObject *Obj, int ACol, const QString &Text)
{
    if (!Obj || ACol < 0)
        return;
    const int row = RowOf(Obj);
    if (row >= FixedRows()) {
        SetCells(ACol, row, Text);
        return;
    }
    // A row the filter took out has no grid row to write to, so its stored copy is changed and
    // shows the new text when it returns. Missing cells up to ACol are filled with empty strings
    // first.
    for (TGridRow &hidden : FHiddenRows)
        if (hidden.Obj == Obj) {
            while (hidden.Cells.size() <= ACol)
                hidden.Cells << QString();
            hidden.Cells[ACol] = Text;
        }
}
