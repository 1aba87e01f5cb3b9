/*
 * Table model that holds the grid's texts, one object pointer per row, and the columns' captions,
 * icons and alignments. The texts lie in one block, FColCount strings to a slot, and FSlots tells
 * which slot a row uses; inserting, moving and sorting rows therefore shift slot numbers and
 * pointers, not strings. Slots of removed rows are emptied and wait in FFree until they are reused
 * or the store is packed. FObjs and FSlots must stay equally long and in the same order. Between
 * BeginBulk and the matching EndBulk, row and column changes mostly just set FDirty, and the
 * outermost EndBulk then sends one reset.
 */
#include "gridmodel.h"

#include <QSize>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// The pages of a range that a fill is about to write, faulted in with one call: a fill of many rows
// writes fresh memory, and taking its pages one fault at a time is most of a large fill's time. Only
// whole pages inside the range; nothing where the system lacks the call (the writes fault then).
void Prefault(const void *From, const void *To)
{
#ifdef MADV_POPULATE_WRITE
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // The start is rounded up and the end down. With pages of 4096 bytes, 5000 to 100000 becomes
    // 8192 to 98304, which is 22 pages.
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(From) + page - 1) / page * page;
    const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(To) / page * page;
    // Ranges of 16 pages or fewer are not worth a system call; the test also catches an end that
    // rounding put before the start. A failed call does no harm, as the pages then fault in when
    // written.
    if (to > from + 16 * page)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);
#else
    Q_UNUSED(From);
    Q_UNUSED(To);
#endif
}

} // namespace

TGridCellStore::~TGridCellStore()
{
    // The strings must be destroyed first, because free releases the memory without running
    // destructors.
    resize(0);
    std::free(FData);
}

// Doubling keeps the number of reallocations low when rows are appended one by one. From a
// capacity of 100, a need for 101 gives 200, and a need for 500 gives 500.
void TGridCellStore::Grow(qsizetype Size)
{
    Reallocate(std::max({Size, FCapacity * 2, qsizetype(16)}));
}

void TGridCellStore::Reallocate(qsizetype Capacity)
{
    // realloc may move the strings as plain bytes without calling constructors, which works only
    // because QString is a relocatable type. FData is replaced only after the call succeeded,
    // since a failed realloc leaves the old block valid.
    void *block = std::realloc(static_cast<void *>(FData), std::size_t(Capacity) * sizeof(QString));
    if (!block)
        qBadAlloc();
    FData = static_cast<QString *>(block);
    FCapacity = Capacity;
}

// An object makes a row count as filled even when its texts are empty; a row with no cells and no
// object is blank.
bool TGridRow::IsBlank() const
{
    if (Obj)
        return false;
    return std::all_of(Cells.cbegin(), Cells.cend(), [](const QString &s) { return s.isEmpty(); });
}

TRQGridModel::TRQGridModel(QObject *parent) : QAbstractTableModel(parent)
{
    // Captions and alignments are indexed by column without further checks elsewhere, so both
    // lists must keep the length FColCount.
    FCaptions.resize(FColCount);
    FAlign.resize(static_cast<std::size_t>(FColCount), Qt::AlignLeft);
}

int TRQGridModel::rowCount(const QModelIndex &parent) const
{
    // A table has no child rows, so a valid parent yields 0; columnCount follows the same rule.
    return parent.isValid() ? 0 : Count();
}

int TRQGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : FColCount;
}

QVariant TRQGridModel::data(const QModelIndex &index, int role) const
{
    const int r = index.row();
    const int c = index.column();
    if (r < 0 || r >= Count() || c < 0 || c >= FColCount)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return FCells.at(CellIndex(c, r));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(FAlign[static_cast<std::size_t>(c)] | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}

QVariant TRQGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= FColCount)
            return QVariant();
        // An icon takes the place of the caption: the display role then yields an empty text.
        const auto icon = FHeaderIcons.constFind(section);
        if (role == Qt::DisplayRole)
            return icon != FHeaderIcons.cend() ? QString() : Caption(section);
        if (role == Qt::DecorationRole)
            return icon != FHeaderIcons.cend() ? QVariant(*icon) : QVariant();
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(FAlign[static_cast<std::size_t>(section)] | Qt::AlignVCenter);
        if (role == Qt::SizeHintRole && FHeaderHeight > 0)
            return QSize(0, FHeaderHeight);
        return QVariant();
    }
    // Row headers number the positions from 1, so the numbers stay in place when the rows are
    // sorted.
    if (role == Qt::DisplayRole && section >= 0 && section < Count())
        return section + 1;
    return QVariant();
}

Qt::ItemFlags TRQGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void TRQGridModel::BeginBulk()
{
    ++FBulk;
}

// Calls may nest, and a surplus call is ignored. FDirty is cleared before the reset, so a bulk
// opened by a receiver of the signals starts with a fresh mark.
void TRQGridModel::EndBulk()
{
    if (FBulk == 0)
        return;
    if (--FBulk == 0 && FDirty) {
        FDirty = false;
        beginResetModel();
        endResetModel();
    }
}

void TRQGridModel::Changed()
{
    if (FBulk > 0) {
        FDirty = true;
        return;
    }
    beginResetModel();
    endResetModel();
}

// Rebuilds the store for NewCount columns. Source names the old column for each new one, and an
// index outside the old range leaves the new cell empty. Texts are swapped over rather than
// copied, so Source must not name an old column twice.
template <typename SourceCol> void TRQGridModel::Restride(int NewCount, SourceCol Source)
{
    TGridCellStore cells;
    cells.resize(qsizetype(Count()) * NewCount);
    QString *to = cells.data();
    for (int r = 0; r < Count(); ++r, to += NewCount) {
        QString *from = FCells.data() + CellIndex(0, r);
        for (int c = 0; c < NewCount; ++c)
            if (const int old = Source(c); old >= 0 && old < FColCount)
                to[c].swap(from[old]);
    }
    // FColCount may change only now, because CellIndex needed the old width during the loop. The
    // rows were written in visible order, so slot and row number coincide again and no free slots
    // remain.
    FCells.swap(cells);
    FColCount = NewCount;
    FSlotCount = Count();
    for (int r = 0; r < Count(); ++r)
        FSlots[static_cast<std::size_t>(r)] = r;
    FFree.clear();
}

void TRQGridModel::Pack(int NewColCount)
{
    // With the width unchanged this just drops the free slots; a smaller width loses the columns
    // on the right and a larger one adds empty ones.
    Restride(NewColCount, [](int c) { return c; });
}

void TRQGridModel::SetColCount(int Count)
{
    Count = std::max(1, Count);
    if (Count == FColCount)
        return;
    Pack(Count);
    FCaptions.resize(Count);
    FAlign.resize(static_cast<std::size_t>(Count), Qt::AlignLeft);
    Changed();
}

void TRQGridModel::InsertCol(int ACol)
{
    ACol = std::clamp(ACol, 0, FColCount);
    // Inserting at 1 into three columns gives the sources 0, -1, 1, 2, so the new column starts
    // out empty.
    Restride(FColCount + 1, [ACol](int c) { return c < ACol ? c : c == ACol ? -1 : c - 1; });
    FCaptions.insert(ACol, QString());
    FAlign.insert(FAlign.begin() + ACol, Qt::AlignLeft);
    Changed();
}

void TRQGridModel::DeleteCol(int ACol)
{
    if (ACol < 0 || ACol >= FColCount || FColCount <= 1)
        return;
    // Deleting column 1 of three gives the sources 0 and 2. The guard above keeps at least one
    // column.
    Restride(FColCount - 1, [ACol](int c) { return c < ACol ? c : c + 1; });
    FCaptions.removeAt(ACol);
    FAlign.erase(FAlign.begin() + ACol);
    Changed();
}

void TRQGridModel::MoveCol(int FromIndex, int ToIndex)
{
    if (FromIndex == ToIndex || FromIndex < 0 || ToIndex < 0 || FromIndex >= FColCount ||
        ToIndex >= FColCount)
        return;
    FCaptions.move(FromIndex, ToIndex);
    const Qt::Alignment a = FAlign[static_cast<std::size_t>(FromIndex)];
    FAlign.erase(FAlign.begin() + FromIndex);
    FAlign.insert(FAlign.begin() + ToIndex, a);
    // Only the slots of present rows need turning, since free slots hold nothing but empty
    // strings. Moving 1 to 3 turns A B C D into A C D B, moving 3 to 1 gives A D B C.
    for (int r = 0; r < Count(); ++r) {
        QString *row = FCells.data() + CellIndex(0, r);
        if (FromIndex < ToIndex)
            std::rotate(row + FromIndex, row + FromIndex + 1, row + ToIndex + 1);
        else
            std::rotate(row + ToIndex, row + FromIndex, row + FromIndex + 1);
    }
    Changed();
}

void TRQGridModel::SetCaption(int ACol, const QString &Text)
{
    if (ACol < 0 || ACol >= FColCount || FCaptions.at(ACol) == Text)
        return;
    FCaptions[ACol] = Text;
    if (FBulk > 0)
        FDirty = true;
    else
        emit headerDataChanged(Qt::Horizontal, ACol, ACol);
}

void TRQGridModel::SetHeaderHeight(int Height)
{
    if (Height == FHeaderHeight)
        return;
    FHeaderHeight = Height;
    if (FBulk > 0)
        FDirty = true;
    else
        emit headerDataChanged(Qt::Horizontal, 0, FColCount - 1);
}

Qt::Alignment TRQGridModel::ColAlignment(int ACol) const
{
    return ACol >= 0 && ACol < FColCount ? FAlign[static_cast<std::size_t>(ACol)] : Qt::AlignLeft;
}

void TRQGridModel::SetHeaderIcon(int ACol, const QIcon &Icon)
{
    if (ACol < 0 || ACol >= FColCount)
        return;
    if (Icon.isNull())
        FHeaderIcons.remove(ACol);
    else
        FHeaderIcons.insert(ACol, Icon);
    emit headerDataChanged(Qt::Horizontal, ACol, ACol);
}

void TRQGridModel::SetColAlignment(int ACol, Qt::Alignment Align)
{
    if (ACol < 0 || ACol >= FColCount || FAlign[static_cast<std::size_t>(ACol)] == Align)
        return;
    FAlign[static_cast<std::size_t>(ACol)] = Align;
    if (FBulk > 0) {
        FDirty = true;
        return;
    }
    emit headerDataChanged(Qt::Horizontal, ACol, ACol);
    // Without rows there is no valid index to report, so only the header is announced.
    if (Count() > 0)
        emit dataChanged(index(0, ACol), index(Count() - 1, ACol), {Qt::TextAlignmentRole});
}

void TRQGridModel::CellChanged(int ACol, int ARow)
{
    const QModelIndex i = index(ARow, ACol);
    emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
}

void TRQGridModel::InsertRows(int ARow, int Count)
{
    if (Count <= 0)
        return;
    ARow = std::clamp(ARow, 0, this->Count());
    // One lambda serves both paths, because outside a bulk the change has to happen between
    // beginInsertRows and endInsertRows. The new rows start without an object.
    const auto insert = [&] {
        std::vector<int> newSlots(static_cast<std::size_t>(Count));
        for (int &slot : newSlots)
            slot = NewSlot();
        FObjs.insert(FObjs.begin() + ARow, static_cast<std::size_t>(Count), nullptr);
        FSlots.insert(FSlots.begin() + ARow, newSlots.begin(), newSlots.end());
    };
    if (FBulk > 0) {
        insert();
        FDirty = true;
        return;
    }
    beginInsertRows(QModelIndex(), ARow, ARow + Count - 1);
    insert();
    endInsertRows();
}

// Count is the total number of rows, not the number to add. The room for texts is reckoned with
// the present column count, so the columns should be set first.
void TRQGridModel::ReserveRows(int Count)
{
    const auto rows = static_cast<std::size_t>(std::max(0, Count));
    FObjs.reserve(rows);
    FSlots.reserve(rows);
    const qsizetype cells = qsizetype(rows) * FColCount;
    FCells.reserve(cells);
    // The rows to come are written right after: their room is made resident at once.
    if (rows > FObjs.size()) {
        Prefault(FObjs.data() + FObjs.size(), FObjs.data() + rows);
        Prefault(FSlots.data() + FSlots.size(), FSlots.data() + rows);
    }
    if (cells > FCells.size())
        Prefault(FCells.constData() + FCells.size(), FCells.constData() + cells);
}

// Appends a row at the end. Texts beyond the column count are ignored when a free slot is reused,
// and missing ones stay empty there because RemoveRows cleared the slot.
void TRQGridModel::InsertRowWithTexts(TRQObject *Obj, const QString *Texts, qsizetype Count)
{
    const auto append = [&] {
        FObjs.push_back(Obj);
        if (!FFree.empty()) {
            const int slot = FFree.back();
            FFree.pop_back();
            FSlots.push_back(slot);
            QString *cells = FCells.data() + qsizetype(slot) * FColCount;
            for (qsizetype c = 0; c < FColCount && c < Count; ++c)
                cells[c] = Texts[c];
        } else {
            FCells.append(Texts, Count, FColCount);
            FSlots.push_back(FSlotCount++);
        }
    };
    if (FBulk > 0) {
        append();
        FDirty = true;
        return;
    }
    beginInsertRows(QModelIndex(), this->Count(), this->Count());
    append();
    endInsertRows();
}

// Writes only texts that differ and returns whether there were any; cells beyond Count keep their
// text. SortColChanged tells the caller whether the text in SortCol changed.
bool TRQGridModel::SetRowCells(int ARow, const QString *Texts, qsizetype Count, int SortCol,
                               bool *SortColChanged)
{
    if (SortColChanged)
        *SortColChanged = false;
    if (ARow < 0 || ARow >= this->Count())
        return false;
    QString *cells = FCells.data() + CellIndex(0, ARow);
    const int n = static_cast<int>(std::min<qsizetype>(Count, FColCount));
    int first = -1, last = -1;
    for (int c = 0; c < n; ++c) {
        if (cells[c] == Texts[c])
            continue;
        cells[c] = Texts[c];
        if (first < 0)
            first = c;
        last = c;
        if (c == SortCol && SortColChanged)
            *SortColChanged = true;
    }
    if (first < 0)
        return false;
    if (FBulk > 0) {
        FDirty = true;
    } else {
        // One signal spans the first to the last changed cell: changes in columns 1 and 4 report 1
        // to 4, including the unchanged ones between.
        emit dataChanged(index(ARow, first), index(ARow, last), {Qt::DisplayRole, Qt::EditRole});
    }
    return true;
}

void TRQGridModel::RemoveRows(int ARow, int Count)
{
    if (ARow < 0 || ARow >= this->Count() || Count <= 0)
        return;
    Count = std::min(Count, this->Count() - ARow);
    const auto remove = [&] {
        for (int r = ARow; r < ARow + Count; ++r) {
            // Emptying the cells releases the texts now and leaves the slot ready for reuse.
            QString *cells = FCells.data() + CellIndex(0, r);
            for (int c = 0; c < FColCount; ++c)
                cells[c] = QString();
            FFree.push_back(FSlots[static_cast<std::size_t>(r)]);
        }
        FObjs.erase(FObjs.begin() + ARow, FObjs.begin() + ARow + Count);
        FSlots.erase(FSlots.begin() + ARow, FSlots.begin() + ARow + Count);
        // Packs once free slots outnumber the remaining rows: taking 6 of 10 rows leaves 6 free
        // against 4 and packs, taking 5 does not. The rows must be erased already, as Pack copies
        // every row still listed.
        if (FFree.size() > FObjs.size())
            Pack(FColCount);
    };
    if (FBulk > 0) {
        remove();
        FDirty = true;
        return;
    }
    beginRemoveRows(QModelIndex(), ARow, ARow + Count - 1);
    remove();
    endRemoveRows();
}

void TRQGridModel::SetRowCount(int Count)
{
    Count = std::max(0, Count);
    if (Count > this->Count())
        InsertRows(this->Count(), Count - this->Count());
    else if (Count < this->Count())
        RemoveRows(Count, this->Count() - Count);
}

// ToIndex is the row's position after the move. Objects and slots rotate alike, so each object
// keeps its texts.
void TRQGridModel::MoveRow(int FromIndex, int ToIndex)
{
    const int n = Count();
    if (FromIndex == ToIndex || FromIndex < 0 || ToIndex < 0 || FromIndex >= n || ToIndex >= n)
        return;
    auto move = [&] {
        const int lo = std::min(FromIndex, ToIndex);
        const int hi = std::max(FromIndex, ToIndex);
        // Down: the row rotates to the end of the range; up: to its start.
        const auto rotate = [&](auto first) {
            std::rotate(first + lo, FromIndex < ToIndex ? first + lo + 1 : first + hi, first + hi + 1);
        };
        rotate(FObjs.begin());
        rotate(FSlots.begin());
    };
    if (FBulk > 0) {
        move();
        FDirty = true;
        return;
    }
    // Qt names the destination as the row before which the moved row lands.
    const int dest = ToIndex > FromIndex ? ToIndex + 1 : ToIndex;
    // Moving 1 to 3 passes 4 as the destination, moving 3 to 1 passes 1. Qt refuses a move onto
    // the same place, which the check at the top rules out.
    beginMoveRows(QModelIndex(), FromIndex, FromIndex, QModelIndex(), dest);
    move();
    endMoveRows();
}

// Replaces the whole row: cells missing from Row become empty and surplus ones are dropped.
void TRQGridModel::SetRow(int ARow, TGridRow Row)
{
    if (ARow < 0 || ARow >= Count())
        return;
    FObjs[static_cast<std::size_t>(ARow)] = Row.Obj;
    QString *cells = FCells.data() + CellIndex(0, ARow);
    for (int c = 0; c < FColCount; ++c)
        cells[c] = c < Row.Cells.size() ? std::move(Row.Cells[c]) : QString();
    TouchRows(ARow, ARow);
}

void TRQGridModel::ClearRow(int ARow)
{
    if (ARow < 0 || ARow >= Count())
        return;
    FObjs[static_cast<std::size_t>(ARow)] = nullptr;
    QString *cells = FCells.data() + CellIndex(0, ARow);
    bool had = false;
    for (int c = 0; c < FColCount; ++c) {
        if (cells[c].isEmpty())
            continue;
        cells[c] = QString();
        had = true;
    }
    // Views get only texts and alignments from data, so dropping the object alone needs no signal.
    if (had)
        TouchRows(ARow, ARow);
}

// Order[i] is the old row that goes to position i: 2, 0, 1 puts the old row 2 on top. Rows beyond
// the end of Order stay put. Order must hold each of its positions once, because a repeated row
// would leave two rows sharing one slot.
void TRQGridModel::PermuteRows(const std::vector<int> &Order)
{
    const std::size_t n = Order.size();
    if (n > FObjs.size())
        return;
    std::vector<TRQObject *> objs(FObjs);
    std::vector<int> newSlots(FSlots);
    for (std::size_t i = 0; i < n; ++i) {
        const auto r = static_cast<std::size_t>(Order[i]);
        objs[i] = FObjs[r];
        newSlots[i] = FSlots[r];
    }
    FObjs.swap(objs);
    FSlots.swap(newSlots);
    TouchRows(0, Count() - 1);
}

// Builds the new content from the old rows in Keep, in that order, then Extra, then an empty row
// if BlankEnd is set. Texts are swapped out of the old store, so Keep must not name a row twice.
void TRQGridModel::ReplaceRows(const std::vector<int> &Keep, std::vector<TGridRow> Extra, bool BlankEnd)
{
    const qsizetype rows = qsizetype(Keep.size() + Extra.size()) + (BlankEnd ? 1 : 0);
    std::vector<TRQObject *> objs;
    objs.reserve(static_cast<std::size_t>(rows));
    TGridCellStore cells;
    cells.resize(rows * FColCount);
    QString *to = cells.data();
    for (const int r : Keep) {
        objs.push_back(FObjs[static_cast<std::size_t>(r)]);
        QString *src = FCells.data() + CellIndex(0, r);
        for (int c = 0; c < FColCount; ++c)
            to[c].swap(src[c]);
        to += FColCount;
    }
    for (TGridRow &row : Extra) {
        objs.push_back(row.Obj);
        for (int c = 0; c < FColCount && c < row.Cells.size(); ++c)
            to[c].swap(row.Cells[c]);
        to += FColCount;
    }
    if (BlankEnd)
        objs.push_back(nullptr);
    const bool quiet = FBulk > 0;
    if (!quiet)
        beginResetModel();
    // After the swaps the local variables hold the old content, and the texts of rows not kept are
    // freed on return.
    FObjs.swap(objs);
    FCells.swap(cells);
    FSlotCount = static_cast<int>(FObjs.size());
    FSlots.resize(FObjs.size());
    for (int r = 0; r < FSlotCount; ++r)
        FSlots[static_cast<std::size_t>(r)] = r;
    FFree.clear();
    if (quiet)
        FDirty = true;
    else
        endResetModel();
}

// The range is clamped, so an empty model ends up with a last row of -1 and sends nothing.
void TRQGridModel::TouchRows(int FirstRow, int LastRow)
{
    FirstRow = std::max(0, FirstRow);
    LastRow = std::min(Count() - 1, LastRow);
    if (FirstRow > LastRow)
        return;
    if (FBulk > 0) {
        FDirty = true;
        return;
    }
    emit dataChanged(index(FirstRow, 0), index(LastRow, FColCount - 1));
}

void TRQGridModel::TouchHeader(int FirstCol, int LastCol)
{
    FirstCol = std::max(0, FirstCol);
    LastCol = std::min(FColCount - 1, LastCol);
    if (FirstCol > LastCol || FBulk > 0)
        return;
    emit headerDataChanged(Qt::Horizontal, FirstCol, LastCol);
}
