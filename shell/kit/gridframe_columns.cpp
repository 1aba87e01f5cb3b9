// Columns of the grid frame: count, insertion, deletion and moves with their
// properties and widths, column groups, and column sizing (widths, elastic
// columns that share the free width by weight, fitting to header or content).
#include "gridframe.h"

#include "accessiblegrid.h"
#include "exceptions.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QScrollBar>

#include <cmath>

namespace {

// Given to each column that is appended or inserted, and used to fill FOldWidth when that vector
// has to grow.
constexpr int kNewColumnWidth = 64;

// Out-of-range indices leave the vector as it is. To is the index the item has afterwards: [a, b,
// c, d] with From 0 and To 2 shrinks to [b, c, d], then becomes [b, c, a, d]. The item is taken
// out before the erase, which would otherwise destroy it; moving rather than copying is what lets
// this work for unique_ptr elements.
template <typename T> void MoveItem(std::vector<T> &v, int From, int To)
{
    if (From < 0 || To < 0 || From >= static_cast<int>(v.size()) || To >= static_cast<int>(v.size()))
        return;
    T item = std::move(v[static_cast<std::size_t>(From)]);
    v.erase(v.begin() + From);
    v.insert(v.begin() + To, std::move(item));
}

} // namespace

// --- Column count, insertion, deletion, moves ---------------------------------------------------------

void TRQGridFrame::SetColCount(int Value)
{
    // A grid keeps at least one column, so zero and negative counts become 1.
    Value = std::max(1, Value);
    if (Value == ColCount())
        return;
    HideEditor(); // the columns are laid out anew: its cell goes
    if (Value < ColCount()) {
        // FElastic is the sum of the positive weights. The weights of the dropped columns must
        // come off here, while their properties still exist; the resize further down destroys
        // them.
        for (int c = Value; c < ColCount(); ++c)
            if (const TColumnProp *p = ColumnProp(c); p && p->Elastic > 0)
                FElastic -= p->Elastic;
        // Groups are cut at the new last column. With Value 4, a group over 2..6 becomes 2..3, and
        // one over 5..6 becomes 5..3, which is empty and is erased.
        for (auto it = FSupCaptions.begin(); it != FSupCaptions.end();) {
            it->LastCol = std::min(it->LastCol, Value - 1);
            if (it->FirstCol > it->LastCol)
                it = FSupCaptions.erase(it);
            else
                ++it;
        }
        if (FSortColumn >= Value) {
            ClearSortMark();
            FSortColumn = -1;
        }
        // Hidden rows are cut but not extended: a row may hold fewer cells than the grid has
        // columns, and the other methods check its size before touching a cell.
        for (TGridRow &row : FHiddenRows)
            if (row.Cells.size() > Value)
                row.Cells.resize(Value);
    }
    FColProps.resize(static_cast<std::size_t>(Value));
    // The fill value reaches just the added columns; the existing ones keep their widths.
    FWidths.resize(static_cast<std::size_t>(Value), kNewColumnWidth);
    FOldWidth.resize(static_cast<std::size_t>(Value), kNewColumnWidth);
    FCurCol = std::min(FCurCol, Value - 1);
    FSyncing = true;
    FModel->SetColCount(Value);
    FSyncing = false;
    // Erasing a group shifts the list positions of those after it, so the numbers stored in the
    // column properties must be rebuilt.
    RenumberSuperCaptions();
    ApplyCurrentToGrid();
    SyncFindBarColumns();
    // -1 matches no column, so every elastic column in the pass may be resized.
    ResizeElasticColumns(-1);
}

// A negative index inserts at the front. An index at or past the end grows the grid until that
// column exists: with 3 columns, InsertCol(5) leaves 6. Otherwise everything stored by column
// number (groups, properties, widths, current and sort column, hidden rows) is shifted before the
// model gets its new column.
void TRQGridFrame::InsertCol(int ACol)
{
    ACol = std::max(0, ACol);
    if (ACol >= ColCount()) {
        SetColCount(ACol + 1);
        return;
    }
    // For a group over 2..4, inserting at 2 puts the new column in front of it and gives 3..5,
    // while inserting at 3 puts it inside and gives 2..5.
    for (TSuperCaption &g : FSupCaptions) {
        if (g.FirstCol >= ACol) {
            ++g.FirstCol;
            ++g.LastCol;
        } else if (g.LastCol >= ACol) {
            ++g.LastCol;
        }
    }
    // The new column starts without a properties object; CheckColumnProperty creates one when
    // needed, for instance in RenumberSuperCaptions if the column falls inside a group.
    FColProps.insert(FColProps.begin() + ACol, nullptr);
    FWidths.insert(FWidths.begin() + ACol, kNewColumnWidth);
    FOldWidth.insert(FOldWidth.begin() + ACol, kNewColumnWidth);
    if (FCurCol >= ACol)
        ++FCurCol;
    if (FSortColumn >= ACol)
        ++FSortColumn;
    for (TGridRow &row : FHiddenRows)
        if (row.Cells.size() > ACol)
            row.Cells.insert(ACol, QString());
    FSyncing = true;
    FModel->InsertCol(ACol);
    FSyncing = false;
    RenumberSuperCaptions();
    ApplyCurrentToGrid();
    // Taken again after the current cell is applied, since the column numbers remembered before
    // the insertion no longer fit.
    FOldSel = Selection();
    SyncFindBarColumns();
    ResizeElasticColumns(-1);
}

// -1 stands for the current column. Returns false, with nothing changed, for an index outside the
// grid or when just one column is left.
bool TRQGridFrame::DelCol(int ACol)
{
    if (ACol == -1)
        ACol = Col();
    if (ACol < 0 || ACol >= ColCount() || ColCount() <= 1)
        return false;
    // For a group over 2..4, deleting column 1 gives 1..3, and deleting 2, 3 or 4 gives 2..3. A
    // one-column group 3..3 that loses its column becomes 3..2 and is erased.
    for (auto it = FSupCaptions.begin(); it != FSupCaptions.end();) {
        if (it->FirstCol > ACol)
            --it->FirstCol;
        if (it->LastCol >= ACol)
            --it->LastCol;
        if (it->LastCol < it->FirstCol)
            it = FSupCaptions.erase(it);
        else
            ++it;
    }
    // The weight must leave the FElastic total before the properties that hold it are erased.
    if (const TColumnProp *p = ColumnProp(ACol); p && p->Elastic > 0)
        FElastic -= p->Elastic;
    FColProps.erase(FColProps.begin() + ACol);
    FWidths.erase(FWidths.begin() + ACol);
    FOldWidth.erase(FOldWidth.begin() + ACol);
    // If the current column itself is deleted, its number stays and the next column moves under
    // it; the clamp after the model change covers deletion of the last column.
    if (FCurCol > ACol)
        --FCurCol;
    if (FSortColumn == ACol) {
        ClearSortMark();
        FSortColumn = -1;
    } else if (FSortColumn > ACol) {
        --FSortColumn;
    }
    for (TGridRow &row : FHiddenRows)
        if (row.Cells.size() > ACol)
            row.Cells.removeAt(ACol);
    FSyncing = true;
    FModel->DeleteCol(ACol);
    FSyncing = false;
    FCurCol = std::min(FCurCol, ColCount() - 1);
    RenumberSuperCaptions();
    ApplyCurrentToGrid();
    FOldSel = Selection();
    SyncFindBarColumns();
    ResizeElasticColumns(-1);
    return true;
}

// Moves what is stored per column and the current column, but not the sort column, which
// GridColMoved handles. Both indices must be valid, as MoveCol ensures. Columns between the two
// ends shift by one towards the gap: moving 1 to 3 turns current column 2 into 1, and moving 3 to
// 1 turns it into 3.
void TRQGridFrame::MoveColumnData(int FromIndex, int ToIndex)
{
    MoveItem(FColProps, FromIndex, ToIndex);
    MoveItem(FWidths, FromIndex, ToIndex);
    MoveItem(FOldWidth, FromIndex, ToIndex);
    for (TGridRow &row : FHiddenRows) {
        if (row.Cells.isEmpty())
            continue;
        // QList::move needs both positions to exist, so a partly filled row is padded to full
        // length first. An empty row has nothing to move and is skipped above.
        if (row.Cells.size() < ColCount())
            row.Cells.resize(ColCount());
        row.Cells.move(FromIndex, ToIndex);
    }
    // The current column follows its contents.
    if (FCurCol == FromIndex)
        FCurCol = ToIndex;
    else if (FromIndex < ToIndex && FCurCol > FromIndex && FCurCol <= ToIndex)
        --FCurCol;
    else if (FromIndex > ToIndex && FCurCol >= ToIndex && FCurCol < FromIndex)
        ++FCurCol;
    FSyncing = true;
    FModel->MoveCol(FromIndex, ToIndex);
    FSyncing = false;
    ApplyCurrentToGrid();
    FOldSel = Selection();
    SyncFindBarColumns();
}

// A move to the same place or with an index outside the grid ends here without any notification.
// The data moves first, so that the code told about the move by GridColMoved finds the new order.
void TRQGridFrame::MoveCol(int FromIndex, int ToIndex)
{
    if (FromIndex == ToIndex || FromIndex < 0 || ToIndex < 0 || FromIndex >= ColCount() ||
        ToIndex >= ColCount())
        return;
    MoveColumnData(FromIndex, ToIndex);
    GridColMoved(FromIndex, ToIndex);
}

void TRQGridFrame::SetColMoving(bool Value)
{
    FGrid->horizontalHeader()->setSectionsMovable(Value);
}

bool TRQGridFrame::ColMoving() const
{
    return FGrid->horizontalHeader()->sectionsMovable();
}

// When the user drags section 0 to position 2, the header has already reordered its sections. The
// section is put back from 2 to 0, and then MoveCol(0, 2) moves the data, so visual and logical
// positions stay equal.
void TRQGridFrame::SectionMovedByUser(int, int OldVisual, int NewVisual)
{
    // Putting the section back makes the header report a move again; the flag stops that nested
    // call from moving the data a second time.
    if (FMovingSection)
        return;
    // The header shows the columns in model order; the data moves instead.
    FMovingSection = true;
    FGrid->horizontalHeader()->moveSection(NewVisual, OldVisual);
    FMovingSection = false;
    MoveCol(OldVisual, NewVisual);
}

// Second half of a move, run after the data is in place. The sort column shifts by the same rule
// as the current column; a value of -1, meaning no sort column, matches none of the branches. The
// header is refreshed before DoColMoved reports the move.
void TRQGridFrame::GridColMoved(int FromIndex, int ToIndex)
{
    FColMoved = true;
    // Row objects belong to their rows, not to column 0, so they stay where they are.
    if (FSortColumn == FromIndex)
        FSortColumn = ToIndex;
    else if (FromIndex < ToIndex && FSortColumn > FromIndex && FSortColumn <= ToIndex)
        --FSortColumn;
    else if (FromIndex > ToIndex && FSortColumn >= ToIndex && FSortColumn < FromIndex)
        ++FSortColumn;
    ApplyHeaderState();
    DoColMoved(FromIndex, ToIndex);
}

// --- Column groups ------------------------------------------------------------------------------------

void TRQGridFrame::RenumberSuperCaptions()
{
    // The group numbers are rebuilt from nothing: all are cleared to -1, then each column under a
    // group gets that group's position in FSupCaptions. Where groups overlap, the later one wins.
    // This must run after any change that shifts positions in the list or the columns the groups
    // cover.
    for (auto &p : FColProps)
        if (p)
            p->FSupCapt = -1;
    for (std::size_t i = 0; i < FSupCaptions.size(); ++i) {
        const TSuperCaption &g = FSupCaptions[i];
        for (int c = std::max(0, g.FirstCol); c <= g.LastCol && c < ColCount(); ++c)
            if (CheckColumnProperty(c, true))
                FColProps[static_cast<std::size_t>(c)]->FSupCapt = static_cast<int>(i);
    }
    if (FSupCaptions.empty())
        FModel->SetHeaderHeight(0);
}

// The group covers ColSpan columns from ACol on, so ACol 2 with ColSpan 3 is stored as 2..4. A
// column outside the grid raises ERQException. A column already in another group is taken over by
// the new one.
void TRQGridFrame::AddSuperCaption(const QString &ACaption, int ACol, int ColSpan)
{
    FSupCaptions.push_back({ACaption, ACol, ACol + ColSpan - 1});
    FModel->SetHeaderHeight(2 * DefaultRowHeight());
    const int index = static_cast<int>(FSupCaptions.size()) - 1;
    for (int c = ACol; c < ACol + ColSpan; ++c) {
        if (!CheckColumnProperty(c, true))
            throw ERQException(QString::fromLatin1(metaObject()->className()),
                               QStringLiteral("AddSuperCaption"),
                               QStringLiteral("Unable to add property for column %1").arg(c));
        FColProps[static_cast<std::size_t>(c)]->FSupCapt = index;
    }
    InvalidateRow(0);
}

// Caption is cleared in any case, but FirstCol and LastCol are written just on success, so callers
// must not read them after false.
bool TRQGridFrame::HasSuperCaption(int ACol, QString &Caption, int &FirstCol, int &LastCol) const
{
    Caption.clear();
    const TColumnProp *p = ColumnProp(ACol);
    if (!p || p->FSupCapt < 0 || p->FSupCapt >= static_cast<int>(FSupCaptions.size()))
        return false;
    const TSuperCaption &g = FSupCaptions[static_cast<std::size_t>(p->FSupCapt)];
    Caption = g.Caption;
    FirstCol = g.FirstCol;
    LastCol = g.LastCol;
    return true;
}

QString TRQGridFrame::GetFullCaption(int ACol) const
{
    QString group;
    int first = 0, last = 0;
    // Both texts are filled in by one arg call, so a caption that itself contains "%2" is not
    // taken for a placeholder.
    if (HasSuperCaption(ACol, group, first, last))
        return QStringLiteral("%1 (%2)").arg(Captions(ACol), group);
    return Captions(ACol);
}

// --- Column properties --------------------------------------------------------------------------------

TColumnProp *TRQGridFrame::ColumnProp(int ACol) const
{
    // Null means either an index out of range or a column that has no properties yet; callers then
    // use their defaults.
    if (ACol < 0 || ACol >= static_cast<int>(FColProps.size()))
        return nullptr;
    return FColProps[static_cast<std::size_t>(ACol)].get();
}

// Tells whether the column has properties when the call returns, creating them if Create is set.
// After true, ColumnProp for the same column is not null, which is why the setters use it without
// a further check.
bool TRQGridFrame::CheckColumnProperty(int ACol, bool Create)
{
    if (ACol < 0 || ACol >= ColCount())
        return false;
    std::unique_ptr<TColumnProp> &p = FColProps[static_cast<std::size_t>(ACol)];
    if (p)
        return true;
    if (!Create)
        return false;
    p = std::make_unique<TColumnProp>();
    return true;
}

void *TRQGridFrame::ColObject(int Col) const
{
    const TColumnProp *p = ColumnProp(Col);
    return p ? p->Data : nullptr;
}

void TRQGridFrame::SetColObject(int Col, void *Value)
{
    // Clearing the object of a column without properties would change nothing, so no properties
    // are created for it.
    if (!Value && !ColumnProp(Col))
        return;
    if (CheckColumnProperty(Col, true))
        ColumnProp(Col)->Data = Value;
}

Qt::Alignment TRQGridFrame::Alignment(int Column) const
{
    const TColumnProp *p = ColumnProp(Column);
    return p ? p->FAlign : Qt::AlignLeft;
}

void TRQGridFrame::SetAlignment(int Column, Qt::Alignment Value)
{
    if (!CheckColumnProperty(Column, true))
        return;
    ColumnProp(Column)->FAlign = Value;
    // The alignment is kept in the properties, where Alignment reads it, and is also handed to the
    // model; both must be set together.
    FModel->SetColAlignment(Column, Value);
    InvalidateCol(Column, true);
}

bool TRQGridFrame::NoEdit(int Column) const
{
    const TColumnProp *p = ColumnProp(Column);
    return p && p->NoEdit();
}

void TRQGridFrame::SetNoEdit(int Column, bool Value)
{
    if (CheckColumnProperty(Column, true))
        ColumnProp(Column)->SetNoEdit(Value);
}

// Short form: "x" is the checked value and an empty text the unchecked one.
void TRQGridFrame::AddCheckBox(int Column, bool Radio, TMixModeCheckEvent OnEditorCheck)
{
    AddCheckBox(Column, QStringLiteral("x"), QString(), Radio, std::move(OnEditorCheck));
}

void TRQGridFrame::AddCheckBox(int Column, const QString &TrueVal, const QString &FalseVal, bool Radio,
                               TMixModeCheckEvent OnEditorCheck)
{
    if (CheckColumnProperty(Column, true))
        ColumnProp(Column)->AddCheckBox(TrueVal, FalseVal, Radio, std::move(OnEditorCheck));
}

void TRQGridFrame::AddCheckBox(int Column, const QString &TrueVal, const QString &FalseVal,
                               const QString &UnknownVal, TMixModeCheckEvent OnEditorCheck)
{
    if (CheckColumnProperty(Column, true))
        ColumnProp(Column)->AddCheckBox(TrueVal, FalseVal, UnknownVal, std::move(OnEditorCheck));
}

void TRQGridFrame::DelCheckBox(int Column)
{
    if (TColumnProp *p = ColumnProp(Column))
        p->DelCheckBox();
}

bool TRQGridFrame::IsCheckBox(int Column) const
{
    const TColumnProp *p = ColumnProp(Column);
    return p && p->IsCheckBox();
}

// --- Widths -------------------------------------------------------------------------------------------

int TRQGridFrame::ColWidth(int ACol) const
{
    if (ACol < 0 || ACol >= static_cast<int>(FWidths.size()))
        return 0;
    return FWidths[static_cast<std::size_t>(ACol)];
}

// FWidths holds the width and the header follows it. A negative value becomes 0, and an unchanged
// width returns early without a DoColResized call, so setting the same width twice notifies once.
void TRQGridFrame::SetColWidth(int ACol, int Value)
{
    if (ACol < 0 || ACol >= ColCount())
        return;
    Value = std::max(0, Value);
    if (FWidths[static_cast<std::size_t>(ACol)] == Value)
        return;
    FOldWidth.resize(static_cast<std::size_t>(ColCount()), kNewColumnWidth);
    FWidths[static_cast<std::size_t>(ACol)] = Value;
    QHeaderView *hh = FGrid->horizontalHeader();
    // The header may have fewer sections than the grid has columns. FApplyingWidths makes
    // SectionResizedByUser ignore the resize signal this call causes.
    if (ACol < hh->count()) {
        FApplyingWidths = true;
        hh->resizeSection(ACol, Value);
        FApplyingWidths = false;
    }
    SyncFindBarColumns();
    FOldWidth[static_cast<std::size_t>(ACol)] = Value;
    DoColResized(ACol);
}

// Brings the header in line with FWidths and the elastic weights. Just the sections both sides
// know are visited, and the flag keeps these resizes from being recorded as the user's.
void TRQGridFrame::ApplyWidths()
{
    QHeaderView *hh = FGrid->horizontalHeader();
    FApplyingWidths = true;
    const int n = std::min(hh->count(), static_cast<int>(FWidths.size()));
    for (int c = 0; c < n; ++c) {
        if (hh->sectionSize(c) != FWidths[static_cast<std::size_t>(c)])
            hh->resizeSection(c, FWidths[static_cast<std::size_t>(c)]);
        // A column with a negative weight keeps its width against the user.
        const QHeaderView::ResizeMode mode = Elastic(c) < 0 ? QHeaderView::Fixed : QHeaderView::Interactive;
        if (hh->sectionResizeMode(c) != mode)
            hh->setSectionResizeMode(c, mode);
    }
    FApplyingWidths = false;
}

// Records the width the header already has. The elastic columns are not resized from here;
// SettleColumnWidth does that.
void TRQGridFrame::SectionResizedByUser(int Logical, int, int NewSize)
{
    if (FApplyingWidths || Logical < 0 || Logical >= static_cast<int>(FWidths.size()))
        return;
    FWidths[static_cast<std::size_t>(Logical)] = NewSize;
}

// Reads as (IsElastic() && p) ? p->Elastic : 0. While the grid is not elastic, every column
// reports 0, whatever weight its properties hold.
qint8 TRQGridFrame::Elastic(int Column) const
{
    const TColumnProp *p = ColumnProp(Column);
    return IsElastic() && p ? p->Elastic : 0;
}

// FElastic counts positive weights alone, so the old one is taken off before the new one is added:
// with weights 2 and 3 the total is 5, and changing the 3 to -1 leaves 2. ApplyWidths follows
// because the sign of the weight decides whether the user may resize the section. Zero and
// negative weights cause no new sharing.
void TRQGridFrame::SetElastic(int Column, qint8 Value)
{
    if (!CheckColumnProperty(Column, true))
        return;
    TColumnProp *p = ColumnProp(Column);
    if (p->Elastic > 0)
        FElastic -= p->Elastic;
    if (Value > 0)
        FElastic += Value;
    p->Elastic = Value;
    ApplyWidths();
    if (Value > 0)
        ResizeElasticColumns(-1);
}

// The width an elastic column has before spare room is added. A negative FRelWidth means not yet
// known, and the first call then stores the current width. Sharing starts from this stored value,
// so repeated passes do not build on widths that were already stretched.
int TRQGridFrame::RelaxedWidth(int Column)
{
    TColumnProp *p = ColumnProp(Column);
    if (!p)
        return ColWidth(Column);
    if (p->FRelWidth < 0)
        p->FRelWidth = ColWidth(Column);
    return p->FRelWidth;
}

// Takes the present width as the column's own. With weights 2 and 3, settling the first compares 2
// with the total 5 and sets its weight to 0; a sole elastic column equals the total and keeps its
// weight. The final pass leaves ACol alone and resizes the others around it.
void TRQGridFrame::SettleColumnWidth(int ACol)
{
    if (TColumnProp *p = ColumnProp(ACol)) {
        p->FRelWidth = ColWidth(ACol);
        // Among several elastic columns, the one the user sized keeps its width.
        if (Elastic(ACol) != FElastic && p->Elastic != 0)
            SetElastic(ACol, 0);
    }
    ResizeElasticColumns(ACol);
}

// Shares the viewport width among the elastic columns. KeepCol is treated as rigid for this pass;
// -1 keeps none. Nothing happens during an update block, while FHoldElastic is raised, or without
// a positive weight, so callers can make many width changes and share once at the end.
void TRQGridFrame::ResizeElasticColumns(int KeepCol)
{
    if (FUpdate > 0 || FHoldElastic > 0 || FElastic <= 0)
        return;
    int avail = FGrid->viewport()->width();
    // Starts at the column at the left edge of the view; those scrolled out to the left are
    // neither counted nor resized. columnAt gives -1 when no column is there, which the maximum
    // absorbs.
    const int first = std::max(FixedCols(), FGrid->columnAt(0));
    struct TElasticCol
    {
        int Col;
        qint64 Weight;
    };
    std::vector<TElasticCol> elastic;
    qint64 sum = 0;
    FOldWidth.resize(static_cast<std::size_t>(ColCount()), kNewColumnWidth);
    for (int c = first; c < ColCount(); ++c) {
        FOldWidth[static_cast<std::size_t>(c)] = ColWidth(c);
        if (c == KeepCol || Elastic(c) <= 0) {
            avail -= ColWidth(c);
        } else {
            // The share depends on the relaxed width times the weight, with at least 1 so that a
            // zero-width column still takes part. The 64-bit type keeps this product, and the one
            // with the spare width below, from overflowing.
            const qint64 w = std::max<qint64>(1, static_cast<qint64>(RelaxedWidth(c)) * Elastic(c));
            elastic.push_back({c, w});
            sum += w;
        }
    }
    if (sum <= 0 || elastic.empty())
        return;
    qint64 relaxed = 0;
    for (const TElasticCol &e : elastic)
        relaxed += RelaxedWidth(e.Col);
    // Example: relaxed widths 100 and 50 with weights 1 and 4 give shares 100 and 200, sum 300.
    // With 300 available, 150 is spare; the first column gets 100 + 150 * 100 / 300 = 150.
    if (avail >= relaxed) {
        // Room for every elastic column's own width: the rest is shared by weight.
        const qint64 extra = avail - relaxed;
        int given = 0;
        for (std::size_t i = 0; i + 1 < elastic.size(); ++i) {
            const int w = RelaxedWidth(elastic[i].Col) + static_cast<int>(extra * elastic[i].Weight / sum);
            SetColWidth(elastic[i].Col, w);
            given += w;
        }
        // The last column takes what is left instead of its computed share, so pixels lost to
        // integer division do not leave a gap at the right edge.
        SetColWidth(elastic.back().Col, avail - given);
    } else if (avail > 5 * static_cast<int>(elastic.size())) {
        // Less room than their own widths: the columns that take the spare width are the ones a row is read
        // by, so each keeps its own width and its caption whole, and the grid scrolls.
        for (const TElasticCol &e : elastic)
            SetColWidth(e.Col, std::max(RelaxedWidth(e.Col), NeededColWidth(e.Col, 0, FixedRows() - 1)));
    } else {
        // With 5 pixels or less per elastic column, the columns go back to their relaxed widths
        // without measuring captions. The position is read anew each time because widening one
        // column pushes the next to the right, possibly out of view.
        const int right = FGrid->viewport()->width();
        for (const TElasticCol &e : elastic)
            if (FGrid->columnViewportPosition(e.Col) < right)
                SetColWidth(e.Col, RelaxedWidth(e.Col));
    }
}

// --- Fitting ------------------------------------------------------------------------------------------

int TRQGridFrame::DefaultRowHeight() const
{
    return FGrid->verticalHeader()->defaultSectionSize();
}

int TRQGridFrame::TextWidth(const QString &Text) const
{
    // Rounded up: drawing shortens a text whose exact width exceeds the room by a fraction.
    return static_cast<int>(std::ceil(QFontMetricsF(FGrid->font(), FGrid).horizontalAdvance(Text)));
}

QSize TRQGridFrame::GetCellExtent(int ACol, int ARow) const
{
    QSize size;
    MeasureCell(ACol, ARow, size);
    return size;
}

void TRQGridFrame::MeasureCell(int ACol, int ARow, QSize &Size) const
{
    const QFontMetrics fm = FGrid->fontMetrics();
    Size = QSize(fm.horizontalAdvance(Cells(ACol, ARow)), fm.height());
}

// Tells whether a cell of a check box column is to be measured as a box. Without an OnMixCheck
// handler every cell is; with one, the handler decides per cell, starting from true.
bool TRQGridFrame::CheckCellForFit(int ACol, int ARow)
{
    const TColumnProp *p = ColumnProp(ACol);
    if (!p || !p->IsCheckBox())
        return false;
    if (!p->CheckBox()->OnMixCheck)
        return true;
    bool checkbox = true;
    p->CheckBox()->OnMixCheck(this, ACol, ARow, checkbox);
    return checkbox;
}

// Widest need among the rows FirstRow..LastRow, clamped to the grid, plus padding. An empty range
// or cells that need no width give 0 without padding, which FitColumn takes as nothing to fit. A
// 50-pixel text needs 58 with grid lines and 56 without.
int TRQGridFrame::NeededColWidth(int ACol, int FirstRow, int LastRow)
{
    if (ACol < 0 || ACol >= ColCount())
        return 0;
    const int padding = ((Gridlines() ? 1 : 0) + 3) * 2;
    const TColumnProp *p = ColumnProp(ACol);
    const bool checkBoxes = p && p->IsCheckBox();
    const bool mixed = checkBoxes && p->CheckBox()->OnMixCheck;
    const int boxWidth = DefaultRowHeight();
    int width = 0;
    for (int r = std::max(0, FirstRow); r <= LastRow && r < RowCount(); ++r) {
        int w;
        if (OnCellMeasure) {
            // A width still at -1 after DoMeasureCell means the cell was not measured, so its text
            // or check box decides; any other value is used as it is.
            QSize size(-1, -1);
            DoMeasureCell(ACol, r, size);
            if (size.width() == -1)
                w = r >= FixedRows() && CheckCellForFit(ACol, r) ? boxWidth : TextWidth(Cells(ACol, r));
            else
                w = size.width();
        } else if (!checkBoxes) {
            w = TextWidth(Cells(ACol, r));
        } else if (mixed) {
            w = CheckCellForFit(ACol, r) ? boxWidth : TextWidth(Cells(ACol, r));
        } else {
            w = r >= FixedRows() ? boxWidth : TextWidth(Cells(ACol, r));
        }
        // A text or check box beside icons needs their room too.
        if (r >= FixedRows())
            w += std::max(0, CellIconsWidth(ACol, r));
        width = std::max(width, w);
    }
    return width > 0 ? width + padding : 0;
}

// Must use the same padding as NeededColWidth, or a column set to this width would count as too
// narrow for the same text.
int TRQGridFrame::NeededTextWidth(const QString &Text) const
{
    return TextWidth(Text) + ((Gridlines() ? 1 : 0) + 3) * 2;
}

// With one fixed row and ten rows, header alone measures row 0, contents alone rows 1..9, both
// rows 0..9. With neither flag the range is empty and the width stays.
void TRQGridFrame::FitColumn(int ACol, bool FitHeader, bool FitContents)
{
    if (ACol < 0 || ACol >= ColCount())
        return;
    const int firstRow = FitHeader ? 0 : FixedRows();
    const int lastRow = FitContents ? RowCount() - 1 : FixedRows() - 1;
    const int width = NeededColWidth(ACol, firstRow, lastRow);
    if (width > 0) {
        SetColWidth(ACol, width);
        // An elastic column fitted relaxes to the width its texts need, not to the one it had before.
        if (TColumnProp *p = ColumnProp(ACol); p && p->Elastic > 0)
            p->FRelWidth = width;
    }
    ResizeElasticColumns(ACol);
}

// Pixels missing for the bold group caption over its shown columns: a caption needing 150 with
// padding over two columns of 60 lacks 30. An empty caption or a group whose columns are all
// hidden lacks nothing.
int TRQGridFrame::GroupCaptionLack(const TSuperCaption &Group)
{
    QFont bold = FGrid->horizontalHeader()->font();
    bold.setBold(true);
    const int padding = ((Gridlines() ? 1 : 0) + 3) * 2;
    const int needed =
        static_cast<int>(std::ceil(QFontMetricsF(bold, FGrid).horizontalAdvance(Group.Caption))) + padding;
    int have = 0;
    bool shown = false;
    for (int c = Group.FirstCol; c <= Group.LastCol && c < ColCount(); ++c)
        if (!FGrid->isColumnHidden(c)) {
            have += ColWidth(c);
            shown = true;
        }
    return shown && !Group.Caption.isEmpty() ? std::max(0, needed - have) : 0;
}

// Finds the first text that does not fit: group captions first, then column by column the caption
// and the data rows in view. ACol and ARow are set just when it returns true; a group is reported
// as row 0 of its first column, even if another of its columns is the one in view.
bool TRQGridFrame::FindCutCell(int &ACol, int &ARow)
{
    const QWidget *view = FGrid->viewport();
    // A group caption over columns in view.
    for (const TSuperCaption &g : FSupCaptions) {
        if (GroupCaptionLack(g) <= 0)
            continue;
        for (int c = g.FirstCol; c <= g.LastCol && c < ColCount(); ++c) {
            const int left = FGrid->isColumnHidden(c) ? -1 : FGrid->columnViewportPosition(c);
            if (left >= 0 && left < view->width()) {
                ACol = g.FirstCol;
                ARow = 0;
                return true;
            }
        }
    }
    const int top = std::max(0, FGrid->rowAt(0));
    int bottom = FGrid->rowAt(view->height() - 1);
    // rowAt gives -1 when the rows end above the bottom of the view; the last model row is used
    // then. A model without rows leaves the range empty.
    if (bottom < 0)
        bottom = FGrid->model() ? FGrid->model()->rowCount() - 1 : -1;
    for (int c = FixedCols(); c < ColCount(); ++c) {
        if (FGrid->isColumnHidden(c) || ColWidth(c) <= 0)
            continue;
        const int left = FGrid->columnViewportPosition(c);
        if (left < 0 || left >= view->width())
            continue;
        // The caption, then the data rows in view (the model's rows follow the fixed ones).
        const int rows[2][2] = {{0, FixedRows() - 1}, {top + FixedRows(), bottom + FixedRows()}};
        for (const auto &range : rows)
            for (int r = range[0]; r <= range[1] && r < RowCount(); ++r)
                if (NeededColWidth(c, r, r) > ColWidth(c)) {
                    ACol = c;
                    ARow = r;
                    return true;
                }
    }
    return false;
}

void TRQGridFrame::WidenColumnsToFit()
{
    // Widths only: no update block, whose end reports the selection to the window as if it had changed.
    ++FHoldElastic;
    for (int c = FixedCols(); c < ColCount(); ++c) {
        if (FGrid->isColumnHidden(c))
            continue;
        const int needed = NeededColWidth(c, 0, RowCount() - 1);
        // Compared with the relaxed width, not the current one: an elastic column may be wide
        // enough now just because of spare room it could lose. The new need is stored as relaxed
        // width so that the sharing pass starts from it.
        if (needed > RelaxedWidth(c)) {
            SetColWidth(c, needed);
            if (TColumnProp *p = ColumnProp(c))
                p->FRelWidth = needed;
        }
    }
    // Runs after the columns are widened, since that alone may make room for a group caption. The
    // hold is then released and the spare width shared once.
    WidenGroupsToCaptions();
    --FHoldElastic;
    ResizeElasticColumns(-1);
    PlaceEditor();
}

// Key columns are the elastic ones and the first two shown columns with a caption in row 0. With
// captions "", "No", "Name" and "Qty" and no elastic column, columns 1 and 2 qualify and 3 does
// not.
bool TRQGridFrame::IsKeyColumn(int ACol) const
{
    if (ACol < FixedCols() || ACol >= ColCount() || FGrid->isColumnHidden(ACol))
        return false;
    if (Elastic(ACol) > 0)
        return true;
    int captioned = 0;
    for (int c = FixedCols(); c < ColCount() && captioned < 2; ++c) {
        if (FGrid->isColumnHidden(c) || ColWidth(c) <= 0 || FixedRows() <= 0 || Cells(c, 0).trimmed().isEmpty())
            continue;
        if (c == ACol)
            return true;
        ++captioned;
    }
    return false;
}

void TRQGridFrame::WidenToCaptionsAndKeys()
{
    // Widths only, as above: the window's rows and selection are not touched.
    ++FHoldElastic;
    for (int c = FixedCols(); c < ColCount(); ++c) {
        if (FGrid->isColumnHidden(c) || ColWidth(c) <= 0)
            continue;
        // Key columns are measured over all rows, the others over their captions alone, so long
        // texts elsewhere do not widen the grid. Columns of width 0 were skipped above and stay
        // closed.
        const int needed = NeededColWidth(c, 0, IsKeyColumn(c) ? RowCount() - 1 : FixedRows() - 1);
        if (needed > (Elastic(c) > 0 ? RelaxedWidth(c) : ColWidth(c))) {
            SetColWidth(c, needed);
            if (TColumnProp *p = ColumnProp(c))
                p->FRelWidth = needed;
        }
    }
    WidenGroupsToCaptions();
    --FHoldElastic;
    ResizeElasticColumns(-1);
    PlaceEditor();
}

void TRQGridFrame::WidenGroupsToCaptions()
{
    // A group's caption wider than its columns: the last shown column takes the rest.
    for (const TSuperCaption &g : FSupCaptions) {
        const int lack = GroupCaptionLack(g);
        if (lack <= 0)
            continue;
        // Searches back from the group's end, within the grid, because its last columns may be
        // hidden. Storing the relaxed width keeps a later sharing pass from taking the added room
        // away.
        for (int c = std::min(g.LastCol, ColCount() - 1); c >= g.FirstCol; --c)
            if (!FGrid->isColumnHidden(c)) {
                const int width = ColWidth(c) + lack;
                SetColWidth(c, width);
                if (TColumnProp *p = ColumnProp(c))
                    p->FRelWidth = width;
                break;
            }
    }
}

// How far the shown columns exceed the viewport; elastic ones count with their relaxed width,
// since anything above it is spare. The const_cast is needed because RelaxedWidth may store a
// width on its first call.
int TRQGridFrame::MissingWidth() const
{
    int sum = 0;
    for (int c = 0; c < ColCount(); ++c)
        if (!FGrid->isColumnHidden(c))
            sum += Elastic(c) > 0 ? const_cast<TRQGridFrame *>(this)->RelaxedWidth(c) : FGrid->columnWidth(c);
    if (FGrid->verticalHeader()->isVisible())
        sum += FGrid->verticalHeader()->width();
    return std::max(0, sum - FGrid->viewport()->width());
}

void TRQGridFrame::FitColumns(bool FitHeader, bool FitContents)
{
    BeginUpdate();
    for (int c = FixedCols(); c < ColCount(); ++c)
        FitColumn(c, FitHeader, FitContents);
    // The groups come after the columns: their lack is measured against the fitted widths.
    if (FitHeader)
        WidenGroupsToCaptions();
    EndUpdate();
}

// Scales the columns in proportion, rounding each against what is still left. Widths 100, 50, 50
// into 301: the first gets (100 * 301 + 100) / 200 = 151, leaving 150 for a sum of 100; the second
// gets 75 and the last the remaining 75, so the total is exact.
void TRQGridFrame::FitColumnsToWidth()
{
    BeginUpdate();
    int avail = FGrid->viewport()->width();
    qint64 sum = 0;
    for (int c = FixedCols(); c < ColCount(); ++c)
        sum += ColWidth(c);
    const int last = ColCount() - 1;
    for (int c = FixedCols(); c < last; ++c) {
        const int width = ColWidth(c);
        int w;
        if (sum > 0)
            w = static_cast<int>((static_cast<qint64>(width) * avail + sum / 2) / sum);
        else
            w = avail / (last - c + 1); // no width to go by: equal shares
        avail -= w;
        sum -= width;
        SetColWidth(c, w);
        // Settling makes the new width the relaxed one and clears the weight of an elastic column
        // while others still have a positive weight.
        SettleColumnWidth(c);
    }
    SetColWidth(last, std::max(0, avail));
    SettleColumnWidth(last);
    EndUpdate();
}

bool TRQGridFrame::Gridlines() const
{
    return FGrid->showGrid();
}

void TRQGridFrame::SetGridlines(bool Value)
{
    if (Value == Gridlines())
        return;
    FGrid->setShowGrid(Value);
    RepaintSplitter();
    // Grid lines change the padding in NeededColWidth, which the elastic pass may use, so the
    // widths are worked out again.
    if (IsElastic())
        ResizeElasticColumns(-1);
    DoGridLinesChanged();
}
