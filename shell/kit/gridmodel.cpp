#include "gridmodel.h"

#include <QSize>

#include <algorithm>

bool TGridRow::IsBlank() const
{
    if (Obj)
        return false;
    return std::all_of(Cells.cbegin(), Cells.cend(), [](const QString &s) { return s.isEmpty(); });
}

TRQGridModel::TRQGridModel(QObject *parent) : QAbstractTableModel(parent)
{
    FCaptions.resize(FColCount);
    FAlign.resize(static_cast<std::size_t>(FColCount), Qt::AlignLeft);
}

int TRQGridModel::rowCount(const QModelIndex &parent) const
{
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
        return FRows[static_cast<std::size_t>(r)].Cell(c);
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
        if (role == Qt::DisplayRole)
            return Caption(section);
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(FAlign[static_cast<std::size_t>(section)] | Qt::AlignVCenter);
        if (role == Qt::SizeHintRole && FHeaderHeight > 0)
            return QSize(0, FHeaderHeight);
        return QVariant();
    }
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

void TRQGridModel::SetColCount(int Count)
{
    Count = std::max(1, Count);
    if (Count == FColCount)
        return;
    FColCount = Count;
    FCaptions.resize(Count);
    FAlign.resize(static_cast<std::size_t>(Count), Qt::AlignLeft);
    for (TGridRow &row : FRows)
        if (row.Cells.size() > Count)
            row.Cells.resize(Count);
    Changed();
}

void TRQGridModel::InsertCol(int ACol)
{
    ACol = std::clamp(ACol, 0, FColCount);
    ++FColCount;
    FCaptions.insert(ACol, QString());
    FAlign.insert(FAlign.begin() + ACol, Qt::AlignLeft);
    for (TGridRow &row : FRows)
        if (row.Cells.size() > ACol)
            row.Cells.insert(ACol, QString());
    Changed();
}

void TRQGridModel::DeleteCol(int ACol)
{
    if (ACol < 0 || ACol >= FColCount || FColCount <= 1)
        return;
    --FColCount;
    FCaptions.removeAt(ACol);
    FAlign.erase(FAlign.begin() + ACol);
    for (TGridRow &row : FRows)
        if (row.Cells.size() > ACol)
            row.Cells.removeAt(ACol);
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
    const int need = std::max(FromIndex, ToIndex) + 1;
    for (TGridRow &row : FRows) {
        if (row.Cells.isEmpty())
            continue;
        if (row.Cells.size() < need)
            row.Cells.resize(need);
        row.Cells.move(FromIndex, ToIndex);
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
    if (!FRows.empty())
        emit dataChanged(index(0, ACol), index(Count() - 1, ACol), {Qt::TextAlignmentRole});
}

QString TRQGridModel::Cell(int ACol, int ARow) const
{
    if (ARow < 0 || ARow >= Count())
        return QString();
    return FRows[static_cast<std::size_t>(ARow)].Cell(ACol);
}

namespace {

// Count cells in a block of exactly that size (a list grown by resize keeps room for more).
void SizeCells(QStringList &Cells, int Count)
{
    if (Cells.size() == Count && Cells.capacity() == Count)
        return;
    if (Cells.isEmpty()) {
        // A row's first cell (a list of that size is one block of exactly that size).
        Cells = QStringList(Count);
        return;
    }
    QStringList exact;
    exact.reserve(Count);
    for (qsizetype i = 0; i < Count && i < Cells.size(); ++i)
        exact.append(std::move(Cells[i]));
    exact.resize(Count);
    Cells.swap(exact);
}

} // namespace

bool TRQGridModel::SetCell(int ACol, int ARow, const QString &Text)
{
    if (ARow < 0 || ARow >= Count() || ACol < 0 || ACol >= FColCount)
        return false;
    QStringList &cells = FRows[static_cast<std::size_t>(ARow)].Cells;
    if (ACol < cells.size()) {
        if (cells.at(ACol) == Text)
            return false;
    } else {
        if (Text.isEmpty())
            return false;
        SizeCells(cells, FColCount);
    }
    cells[ACol] = Text;
    if (FBulk > 0)
        FDirty = true;
    else
        CellChanged(ACol, ARow);
    return true;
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
    if (FBulk > 0) {
        if (Count == 1 && ARow == this->Count())
            FRows.emplace_back();
        else
            FRows.insert(FRows.begin() + ARow, static_cast<std::size_t>(Count), TGridRow());
        FDirty = true;
        return;
    }
    beginInsertRows(QModelIndex(), ARow, ARow + Count - 1);
    FRows.insert(FRows.begin() + ARow, static_cast<std::size_t>(Count), TGridRow());
    endInsertRows();
}

void TRQGridModel::RemoveRows(int ARow, int Count)
{
    if (ARow < 0 || ARow >= this->Count() || Count <= 0)
        return;
    Count = std::min(Count, this->Count() - ARow);
    if (FBulk > 0) {
        FRows.erase(FRows.begin() + ARow, FRows.begin() + ARow + Count);
        FDirty = true;
        return;
    }
    beginRemoveRows(QModelIndex(), ARow, ARow + Count - 1);
    FRows.erase(FRows.begin() + ARow, FRows.begin() + ARow + Count);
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

void TRQGridModel::MoveRow(int FromIndex, int ToIndex)
{
    const int n = Count();
    if (FromIndex == ToIndex || FromIndex < 0 || ToIndex < 0 || FromIndex >= n || ToIndex >= n)
        return;
    auto move = [&] {
        TGridRow row = std::move(FRows[static_cast<std::size_t>(FromIndex)]);
        FRows.erase(FRows.begin() + FromIndex);
        FRows.insert(FRows.begin() + ToIndex, std::move(row));
    };
    if (FBulk > 0) {
        move();
        FDirty = true;
        return;
    }
    // Qt names the destination as the row before which the moved row lands.
    const int dest = ToIndex > FromIndex ? ToIndex + 1 : ToIndex;
    beginMoveRows(QModelIndex(), FromIndex, FromIndex, QModelIndex(), dest);
    move();
    endMoveRows();
}

void TRQGridModel::SetRow(int ARow, TGridRow Row)
{
    if (ARow < 0 || ARow >= Count())
        return;
    if (Row.Cells.size() > FColCount)
        Row.Cells.resize(FColCount);
    FRows[static_cast<std::size_t>(ARow)] = std::move(Row);
    TouchRows(ARow, ARow);
}

void TRQGridModel::ClearRow(int ARow)
{
    if (ARow < 0 || ARow >= Count())
        return;
    TGridRow &row = FRows[static_cast<std::size_t>(ARow)];
    row.Obj = nullptr;
    if (row.Cells.isEmpty())
        return;
    row.Cells.clear();
    TouchRows(ARow, ARow);
}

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
