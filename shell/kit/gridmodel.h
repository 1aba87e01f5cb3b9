// The table behind a grid frame: one record per data row (its cell texts and
// the administered object it shows), the column captions and alignments.
//
// Model rows are the frame's data rows less one (the frame's row 0 is the
// header, its captions are the horizontal header of the model). Outside a
// bulk block every change is reported with the fine-grained signals; inside
// one (BeginBulk/EndBulk, nested) changes are silent and the outermost EndBulk
// resets the model once.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

class TRQObject;

// A data row: its texts (possibly fewer than the column count: missing cells
// are empty) and its object (not owned; nil for placeholder and blank rows).
struct TGridRow
{
    TRQObject *Obj = nullptr;
    QStringList Cells;

    QString Cell(int ACol) const { return ACol >= 0 && ACol < Cells.size() ? Cells.at(ACol) : QString(); }
    // No object and every cell empty.
    bool IsBlank() const;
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
    // Height of the header row (0: as the style gives it).
    void SetHeaderHeight(int Height);
    int HeaderHeight() const { return FHeaderHeight; }
    Qt::Alignment ColAlignment(int ACol) const;
    void SetColAlignment(int ACol, Qt::Alignment Align);

    // Rows (model row numbers, 0-based).
    int Count() const { return static_cast<int>(FRows.size()); }
    const TGridRow &Row(int ARow) const { return FRows[static_cast<std::size_t>(ARow)]; }
    QString Cell(int ACol, int ARow) const;
    // True when the text changed.
    bool SetCell(int ACol, int ARow, const QString &Text);
    TRQObject *Obj(int ARow) const { return FRows[static_cast<std::size_t>(ARow)].Obj; }
    void SetObj(int ARow, TRQObject *Obj) { FRows[static_cast<std::size_t>(ARow)].Obj = Obj; }
    void InsertRows(int ARow, int Count);
    void RemoveRows(int ARow, int Count);
    void SetRowCount(int Count);
    void MoveRow(int FromIndex, int ToIndex);
    // Replaces a row's texts and object (the texts are padded or cut to the column count).
    void SetRow(int ARow, TGridRow Row);
    void ClearRow(int ARow);
    // Direct access for reordering (sort, filter); call inside a bulk block.
    std::vector<TGridRow> &Rows() { return FRows; }
    // Repaint of a range without a change of data.
    void TouchRows(int FirstRow, int LastRow);
    void TouchHeader(int FirstCol, int LastCol);

private:
    // Reports one changed cell to the views (outside bulk blocks).
    void CellChanged(int ACol, int ARow);
    void Changed();

    std::vector<TGridRow> FRows;
    QStringList FCaptions;
    std::vector<Qt::Alignment> FAlign;
    int FColCount = 1;
    int FHeaderHeight = 0;
    int FBulk = 0;
    bool FDirty = false;
};
