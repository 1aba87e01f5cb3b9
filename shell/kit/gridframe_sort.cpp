// Sorting of the grid frame's rows (by a column's texts, leading numbers as
// numbers, optionally by the row objects first) and the header clicks that
// sort, fit and settle columns.
#include "gridframe.h"

#include "accessiblegrid.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QMutexLocker>

#include <iterator>

// Orders the grid's rows and turns mouse events on the header into sorting and column fitting.
// Sort stores column and direction, updates the header and has SortModelRows permute the model;
// SortRowList applies the same order to a loose list of rows. Both take their index order from
// SortedOrder. FSortColumn and FSortForward outlive FSorted, so SetSorted can repeat a sort whose
// mark was cleared. HeaderMouseEvent follows a click from press to release in FDownCol before it
// calls Sort.
void TRQGridFrame::Sort(int Column, bool NewSortForward)
{
    // An Insert's row is no row to sort: its edit ends first (a value makes its object, none gives it up).
    if (FEditor && NewRow() >= 0)
        CommitEditor();
    // Must come before the assignments below, while FSortColumn still names the column that loses
    // the mark.
    if (Column != FSortColumn || NewSortForward != FSortForward)
        InvalidateCol(FSortColumn, true);
    FSortForward = NewSortForward;
    FSortColumn = Column;
    FSorted = Column >= 0 && Column < ColCount();
    ApplyHeaderState();
    if (FEmpty || !FSorted)
        return;

    TRQObject *current = RQObject();
    const int count = LastDataRow() - FixedRows() + 1; // without the blank last row
    // The earlier value is put back afterwards, so a nested sort does not clear the flag for the
    // outer one.
    const bool outer = FInSort;
    FInSort = true;
    BeginUpdate(true);
    SortModelRows(count);
    EndUpdate(FixedRows(), false);
    FInSort = outer;
    FSortDirty = false;
    DoRowsReordered();
    if (current)
        GoToObject(current);
}

// Returns, for each target position, the index of the row that belongs there. A comparison
// registered for the sort column takes precedence over the general ObjCompare.
std::vector<int> TRQGridFrame::SortedOrder(std::size_t Count,
                                           const std::function<const QString &(std::size_t)> &Text,
                                           const std::function<TRQObject *(std::size_t)> &Obj)
{
    QMutexLocker lock(&GridSortLock());
    FCollator.setCaseSensitivity(SortIgnoreCase() ? Qt::CaseInsensitive : Qt::CaseSensitive);
    std::function<int(std::size_t, std::size_t)> first;
    if (const auto column = FColumnCompares.find(FSortColumn); column != FColumnCompares.end()) {
        // Rows without an object (the blank one) go by their texts.
        first = [&Obj, &compare = column->second](std::size_t x, std::size_t y) {
            const TRQObject *a = Obj(x), *b = Obj(y);
            return a && b ? compare(a, b) : 0;
        };
    } else if (const TCompareRQObj objCompare = ObjCompare) {
        // ObjCompare is handed whatever Obj returns, so it must cope with null for a row without
        // an object.
        first = [&Obj, objCompare](std::size_t x, std::size_t y) { return objCompare(Obj(x), Obj(y)); };
    }
    return SortedCellOrder(Count, Text, first, FCollator, FSortForward);
}

// Sorts the first Count rows and leaves those after them in place, which keeps the blank last row
// at the bottom.
void TRQGridFrame::SortModelRows(int Count)
{
    if (FEmpty || !FSorted || Count < 2)
        return;
    const int column = FSortColumn;
    static const QString none;
    const int cols = FModel->ColCount();
    FModel->PermuteRows(SortedOrder(
        static_cast<std::size_t>(Count),
        [&](std::size_t i) -> const QString & {
            return column < cols ? FModel->Row(static_cast<int>(i)).Cells.at(column) : none;
        },
        [&](std::size_t i) { return FModel->Obj(static_cast<int>(i)); }));
}

void TRQGridFrame::SortRowList(std::vector<TGridRow> &List)
{
    if (FEmpty || !FSorted || List.size() < 2)
        return;
    const int column = FSortColumn;
    static const QString none;
    const std::vector<int> order = SortedOrder(
        List.size(),
        [&](std::size_t i) -> const QString & {
            const QStringList &cells = List[i].Cells;
            return column < cells.size() ? cells.at(column) : none;
        },
        [&](std::size_t i) { return List[i].Obj; });
    // The order was completed first because its callbacks read List. Each index must occur in it
    // only once, as a row moved out twice would arrive empty.
    std::vector<TGridRow> sorted;
    sorted.reserve(List.size());
    for (int i : order)
        sorted.push_back(std::move(List[static_cast<std::size_t>(i)]));
    List.swap(sorted);
}

int TRQGridFrame::CompareCellTexts(const QString &S1, const QString &S2)
{
    FCollator.setCaseSensitivity(SortIgnoreCase() ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return ::CompareCellTexts(S1, S2, FCollator);
}

// An empty Compare removes the column's entry, so sorting falls back to ObjCompare or the texts.
// The rows are not sorted again here.
void TRQGridFrame::SetColumnCompare(int Col, std::function<int(const TRQObject *, const TRQObject *)> Compare)
{
    if (Compare)
        FColumnCompares[Col] = std::move(Compare);
    else
        FColumnCompares.erase(Col);
}

// Switching off only removes the mark and leaves the rows in their present order.
void TRQGridFrame::SetSorted(bool Value)
{
    if (Value)
        Sort(FSortColumn, FSortForward);
    else
        ClearSortMark();
}

void TRQGridFrame::ClearSortMark()
{
    if (!FSorted)
        return;
    FSorted = false;
    ApplyHeaderState();
    InvalidateCol(FSortColumn, true);
}

void TRQGridFrame::SetColumnClick(bool Value)
{
    FColumnClick = Value;
    ApplyHeaderState();
}

void TRQGridFrame::SetBlackSortArrow(bool Value)
{
    if (Value == FAutoSort)
        return;
    FAutoSort = Value;
    InvalidateCol(FSortColumn, true);
}

void TRQGridFrame::SetCaseSensitiveSort(bool Value)
{
    SetSortIgnoreCase(!Value);
    if (FSorted)
        Sort(FSortColumn, FSortForward);
}

void TRQGridFrame::ApplyHeaderState()
{
    QHeaderView *hh = FGrid->horizontalHeader();
    // The column count may have changed since Sort set FSorted, so the range is tested again.
    const bool shown = FSorted && FColumnClick && FSortColumn >= 0 && FSortColumn < ColCount();
    if (shown)
        hh->setSortIndicator(FSortColumn, FSortForward ? Qt::AscendingOrder : Qt::DescendingOrder);
    hh->setSortIndicatorShown(shown);
}

// Returns true only for a left double click outside a column's inner area; other events yield
// false, even a release that sorted.
bool TRQGridFrame::HeaderMouseEvent(QEvent *Event)
{
    const QEvent::Type type = Event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick && type != QEvent::MouseMove)
        return false;
    auto *me = static_cast<QMouseEvent *>(Event);
    QHeaderView *hh = FGrid->horizontalHeader();
    const QPoint pos = me->position().toPoint();
    const int col = hh->logicalIndexAt(pos.x());
    // Keeps a strip at each border out of the clickable area. With grid lines, a column at 100
    // that is 80 wide accepts x from 106 to 175.
    const int inner = (Gridlines() ? 1 : 0) + 3;
    auto innerArea = [&](int c, int x) {
        const int left = hh->sectionViewportPosition(c);
        const int right = left + hh->sectionSize(c);
        return x > left + 5 && x < right - inner;
    };

    switch (type) {
    case QEvent::MouseButtonPress:
        if (me->button() != Qt::LeftButton)
            return false;
        FColMoved = false;
        if (col < 0)
            return false;
        if (hh->sectionsMovable())
            FColMoving = true;
        if (FColumnClick && !FDoubleClick) {
            bool allow = true;
            DoHeaderClick(col, me->modifiers(), true, allow);
            if (allow) {
                FDownCol = col;
                InvalidateCol(col, true);
            }
        }
        return false;
    case QEvent::MouseMove:
        // Leaving the pressed column or the header's height cancels the click, and coming back
        // does not renew it because FDownCol is already -1.
        if (FDownCol >= 0 && (me->buttons() & Qt::LeftButton) &&
            (col != FDownCol || pos.y() < 0 || pos.y() >= hh->height())) {
            const int pressed = FDownCol;
            FDownCol = -1;
            InvalidateCol(pressed, true);
        }
        return false;
    case QEvent::MouseButtonRelease: {
        if (me->button() != Qt::LeftButton)
            return false;
        // A sizing drag ended: the first column whose width changed is the one the user sized.
        for (int c = 0; c < ColCount() && c < static_cast<int>(FOldWidth.size()); ++c) {
            if (ColWidth(c) != FOldWidth[static_cast<std::size_t>(c)]) {
                FOldWidth[static_cast<std::size_t>(c)] = ColWidth(c);
                DoColResized(c);
                SyncFindBarColumns();
                SettleColumnWidth(c);
                break;
            }
        }
        const int pressed = FDownCol;
        FDownCol = -1;
        // A press near a border also sets FDownCol, so the inner area test is what keeps a sizing
        // drag from sorting.
        if (!FColMoved && pressed >= 0 && col == pressed && FColumnClick && innerArea(col, pos.x())) {
            bool allow = true;
            DoHeaderClick(col, me->modifiers(), false, allow);
            // The sorted column turns its direction round, another column keeps the current one:
            // with FSortForward true, true != true sorts backward and false != true forward.
            if (allow)
                Sort(col, (col == FSortColumn) != FSortForward);
        }
        if (pressed >= 0)
            InvalidateCol(pressed, true);
        FColMoved = false;
        FColMoving = false;
        FDoubleClick = false;
        return false;
    }
    case QEvent::MouseButtonDblClick: {
        if (me->button() != Qt::LeftButton)
            return false;
        FDoubleClick = true;
        if (col < 0 || innerArea(col, pos.x()))
            return false;
        // On a border: the column to its left is fitted to header and content.
        const int left = hh->sectionViewportPosition(col);
        // For a column starting at 200, x = 203 is the border shared with the column before, so
        // that one is fitted. At the left edge of column 0 this gives -1 and nothing is fitted.
        const int fit = pos.x() <= left + 5 ? col - 1 : col;
        if (fit >= 0) {
            FitColumn(fit, true, true);
            SettleColumnWidth(fit);
        }
        return true;
    }
    default:
        return false;
    }
}
