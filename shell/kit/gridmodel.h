// The table behind a grid frame: one record per data row (its cell texts and
// the administered object it shows), the column captions and alignments.
//
// Model rows are the frame's data rows less one (the frame's row 0 is the
// header, its captions are the horizontal header of the model). Outside a
// bulk block every change is reported with the fine-grained signals; inside
// one (BeginBulk/EndBulk, nested) changes are silent and the outermost EndBulk
// resets the model once.
//
// Storage: the texts of all rows lie in one flat block, ColCount cells for each
// row; a row names its place in the block (its slot), so sorting and moving
// rows reorder objects and slots, never the texts. Slots of removed rows are
// reused (the block is packed again when they outnumber the rows). A row is
// read through a light view (TGridRowView) whose Cells reads like the row's
// QStringList; TGridRow is a row apart from the model (the rows the filter
// hides, rows handed in and out).
#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

class TRQObject;

// A data row apart from the model: its texts (possibly fewer than the column
// count: missing cells are empty) and its object (not owned; nil for
// placeholder and blank rows).
struct TGridRow
{
    TRQObject *Obj = nullptr;
    QStringList Cells;
    // A row the find bar hides: its place among the shown rows, the model row it comes before (the
    // number of shown rows when it comes after them all).
    int Place = 0;

    QString Cell(int ACol) const { return ACol >= 0 && ACol < Cells.size() ? Cells.at(ACol) : QString(); }
    // No object and every cell empty.
    bool IsBlank() const;
};

// The texts of one model row, read like a QStringList (valid until the model changes).
class TGridCellsView
{
public:
    TGridCellsView() = default;
    TGridCellsView(const QString *First, qsizetype Count) : FFirst(First), FCount(Count) {}

    qsizetype size() const { return FCount; }
    qsizetype count() const { return FCount; }
    qsizetype length() const { return FCount; }
    bool isEmpty() const { return FCount == 0; }
    const QString &at(qsizetype I) const { return FFirst[I]; }
    const QString &operator[](qsizetype I) const { return FFirst[I]; }
    QString value(qsizetype I) const { return I >= 0 && I < FCount ? FFirst[I] : QString(); }
    const QString &first() const { return FFirst[0]; }
    const QString &last() const { return FFirst[FCount - 1]; }
    const QString *begin() const { return FFirst; }
    const QString *end() const { return FFirst + FCount; }
    const QString *cbegin() const { return begin(); }
    const QString *cend() const { return end(); }
    bool contains(const QString &Text) const { return std::find(begin(), end(), Text) != end(); }
    QString join(const QString &Separator) const { return toList().join(Separator); }
    QStringList toList() const { return FCount > 0 ? QStringList(begin(), end()) : QStringList(); }
    operator QStringList() const { return toList(); }

private:
    const QString *FFirst = nullptr;
    qsizetype FCount = 0;
};

// The cell texts of a model in one flat block. QString is relocatable, so the
// block moves and grows by realloc (a large block is remapped, not copied).
class TGridCellStore
{
    static_assert(QTypeInfo<QString>::isRelocatable);
    static_assert(sizeof(QString) == sizeof(QString::DataPointer));

public:
    TGridCellStore() = default;
    TGridCellStore(const TGridCellStore &) = delete;
    TGridCellStore &operator=(const TGridCellStore &) = delete;
    ~TGridCellStore();

    qsizetype size() const { return FSize; }
    QString *data() { return FData; }
    const QString *constData() const { return FData; }
    const QString &at(qsizetype I) const { return FData[I]; }
    // Grows with empty texts or drops the last ones.
    void resize(qsizetype Size)
    {
        if (Size > FCapacity)
            Grow(Size);
        for (qsizetype i = FSize; i < Size; ++i)
            new (FData + i) QString();
        for (qsizetype i = Size; i < FSize; ++i)
            FData[i].~QString();
        FSize = Size;
    }
    // Appends Count texts: copies of the first ones of Texts (as many as it has, at most Count), then
    // empty ones.
    void append(const QString *Texts, qsizetype TextCount, qsizetype Count)
    {
        if (FSize + Count > FCapacity)
            Grow(FSize + Count);
        QString *to = FData + FSize;
        FSize += Count;
        const qsizetype copies = std::clamp(TextCount, qsizetype(0), Count);
        CopyTexts(Texts, copies, to);
        if (copies < Count)
            std::uninitialized_value_construct_n(to + copies, Count - copies);
    }
    // Room for Size texts in all (a fill that knows its size grows the block once).
    void reserve(qsizetype Size)
    {
        if (Size > FCapacity)
            Reallocate(Size);
    }
    void swap(TGridCellStore &Other) noexcept
    {
        std::swap(FData, Other.FData);
        std::swap(FSize, Other.FSize);
        std::swap(FCapacity, Other.FCapacity);
    }

private:
    // Copies Count texts into raw storage: what QString's copy does (its three words, then one more
    // reference to the shared text), the words copied in one go and the references taken after.
    static void CopyTexts(const QString *From, qsizetype Count, QString *To)
    {
        if (Count <= 0)
            return;
        std::memcpy(static_cast<void *>(To), static_cast<const void *>(From), std::size_t(Count) * sizeof(QString));
        for (qsizetype i = 0; i < Count; ++i)
            if (QArrayData *d = const_cast<QString &>(From[i]).data_ptr().d_ptr())
                d->ref();
    }
    // Room for at least Size texts (doubling).
    void Grow(qsizetype Size);
    void Reallocate(qsizetype Capacity);

    QString *FData = nullptr;
    qsizetype FSize = 0;
    qsizetype FCapacity = 0;
};

// One model row as it is read: its object and its texts.
struct TGridRowView
{
    TRQObject *Obj = nullptr;
    TGridCellsView Cells;

    QString Cell(int ACol) const { return Cells.value(ACol); }
    // No object and every cell empty.
    bool IsBlank() const
    {
        return !Obj && std::all_of(Cells.begin(), Cells.end(), [](const QString &s) { return s.isEmpty(); });
    }
    operator TGridRow() const { return TGridRow{Obj, Cells.toList()}; }
};

class TRQGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TRQGridModel(QObject *parent = nullptr);

    // Qt model interface.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Bulk blocks.
    void BeginBulk();
    void EndBulk();
    bool InBulk() const { return FBulk > 0; }

    // Columns. Column changes always reset the model (at once outside a bulk
    // block, at its end inside one).
    int ColCount() const { return FColCount; }
    void SetColCount(int Count);
    void InsertCol(int ACol);
    void DeleteCol(int ACol);
    void MoveCol(int FromIndex, int ToIndex);
    QString Caption(int ACol) const
    {
        return ACol >= 0 && ACol < FCaptions.size() ? FCaptions.at(ACol) : QString();
    }
    void SetCaption(int ACol, const QString &Text);
    // A picture shown in the column's header in place of its caption (the caption stays its name, for
    // the accessible grid and the hint); a null icon shows the caption again. Kept by column index.
    void SetHeaderIcon(int ACol, const QIcon &Icon);
    // Height of the header row (0: as the style gives it).
    void SetHeaderHeight(int Height);
    int HeaderHeight() const { return FHeaderHeight; }
    Qt::Alignment ColAlignment(int ACol) const;
    void SetColAlignment(int ACol, Qt::Alignment Align);

    // Rows (model row numbers, 0-based).
    int Count() const { return static_cast<int>(FObjs.size()); }
    TGridRowView Row(int ARow) const
    {
        return TGridRowView{FObjs[static_cast<std::size_t>(ARow)],
                            TGridCellsView(FCells.constData() + CellIndex(0, ARow), FColCount)};
    }
    QString Cell(int ACol, int ARow) const
    {
        return ARow >= 0 && ARow < Count() && ACol >= 0 && ACol < FColCount ? FCells.at(CellIndex(ACol, ARow))
                                                                           : QString();
    }
    // True when the text changed.
    bool SetCell(int ACol, int ARow, const QString &Text)
    {
        if (ARow < 0 || ARow >= Count() || ACol < 0 || ACol >= FColCount)
            return false;
        QString &cell = FCells.data()[CellIndex(ACol, ARow)];
        if (cell == Text)
            return false;
        QString copy(Text);
        cell.swap(copy);
        if (FBulk > 0)
            FDirty = true;
        else
            CellChanged(ACol, ARow);
        return true;
    }
    // A row's texts from the first column on, as many as Texts has (at most the column count); the
    // changed ones are reported as one range. True when a text changed; SortCol (-1: none) tells
    // whether that column's text changed.
    bool SetRowCells(int ARow, const QString *Texts, qsizetype Count, int SortCol = -1, bool *SortColChanged = nullptr);
    TRQObject *Obj(int ARow) const { return FObjs[static_cast<std::size_t>(ARow)]; }
    void SetObj(int ARow, TRQObject *Obj) { FObjs[static_cast<std::size_t>(ARow)] = Obj; }
    // The objects of all rows, in row order.
    const std::vector<TRQObject *> &Objects() const { return FObjs; }
    void InsertRows(int ARow, int Count);
    // One empty row after the last.
    void AppendRow()
    {
        if (FBulk == 0) {
            InsertRows(Count(), 1);
            return;
        }
        FObjs.push_back(nullptr);
        FSlots.push_back(NewSlot());
        FDirty = true;
    }
    // A row after the last with its object and texts (as many as Texts has, at most the column count;
    // the other cells empty).
    void AppendRow(TRQObject *Obj, const QString *Texts, qsizetype Count)
    {
        if (FBulk == 0 || !FFree.empty()) {
            InsertRowWithTexts(Obj, Texts, Count);
            return;
        }
        FObjs.push_back(Obj);
        FSlots.push_back(FSlotCount++);
        FCells.append(Texts, Count, FColCount);
        FDirty = true;
    }
    // Room for Count rows in all.
    void ReserveRows(int Count);
    void RemoveRows(int ARow, int Count);
    void SetRowCount(int Count);
    void MoveRow(int FromIndex, int ToIndex);
    // Replaces a row's texts and object (the texts are padded or cut to the column count).
    void SetRow(int ARow, TGridRow Row);
    void ClearRow(int ARow);
    // The first Order.size() rows in a new order: row i becomes the row that was Order[i].
    void PermuteRows(const std::vector<int> &Order);
    // Every row anew: the rows Keep names (in that order), then Extra (padded or cut to the
    // column count), then an empty row when BlankEnd.
    void ReplaceRows(const std::vector<int> &Keep, std::vector<TGridRow> Extra, bool BlankEnd);
    // Repaint of a range without a change of data.
    void TouchRows(int FirstRow, int LastRow);
    void TouchHeader(int FirstCol, int LastCol);

private:
    qsizetype CellIndex(int ACol, int ARow) const
    {
        return qsizetype(FSlots[static_cast<std::size_t>(ARow)]) * FColCount + ACol;
    }
    // A slot with empty texts: a free one, else one more at the block's end.
    int NewSlot()
    {
        if (!FFree.empty()) {
            const int slot = FFree.back();
            FFree.pop_back();
            return slot;
        }
        FCells.resize(FCells.size() + FColCount);
        return FSlotCount++;
    }
    // AppendRow outside a bulk block or into a free slot.
    void InsertRowWithTexts(TRQObject *Obj, const QString *Texts, qsizetype Count);
    // Packs the block: row r's texts into slot r, no free slots.
    void Pack(int NewColCount);
    // Reports one changed cell to the views (outside bulk blocks).
    void CellChanged(int ACol, int ARow);
    void Changed();
    // Packs the block with NewCount columns: new column c takes old column Source(c), -1 for an empty one.
    template <typename SourceCol> void Restride(int NewCount, SourceCol Source);

    std::vector<TRQObject *> FObjs;
    // The slot of each row: its texts are FColCount cells from slot * FColCount on.
    std::vector<int> FSlots;
    // Slots of removed rows, their texts empty.
    std::vector<int> FFree;
    // FSlotCount * FColCount texts.
    TGridCellStore FCells;
    int FSlotCount = 0;
    QStringList FCaptions;
    QHash<int, QIcon> FHeaderIcons;
    std::vector<Qt::Alignment> FAlign;
    int FColCount = 1;
    int FHeaderHeight = 0;
    int FBulk = 0;
    bool FDirty = false;
};
