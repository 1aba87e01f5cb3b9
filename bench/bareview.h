// The floor of a grid benchmark: a bare QTableView over a model that holds its rows in a std::vector of
// texts, filled, its columns fitted to their contents and painted in a shown window, the same work a
// window's grid does when it shows rows.
#pragma once

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QStringList>
#include <QTableView>

#include <algorithm>
#include <vector>

class TBenchVectorModel : public QAbstractTableModel
{
public:
    int rowCount(const QModelIndex &Parent = QModelIndex()) const override
    {
        return Parent.isValid() ? 0 : int(FRows.size());
    }
    int columnCount(const QModelIndex &Parent = QModelIndex()) const override
    {
        return Parent.isValid() ? 0 : FCols;
    }
    QVariant data(const QModelIndex &Index, int Role) const override
    {
        if (Role != Qt::DisplayRole || !Index.isValid())
            return {};
        return FRows[size_t(Index.row())][size_t(Index.column())];
    }
    // Rows x Cols texts, row by row.
    void Fill(const QStringList &Cells, int Rows, int Cols)
    {
        beginResetModel();
        FCols = Cols;
        FRows.assign(size_t(Rows), std::vector<QString>(size_t(Cols)));
        for (int r = 0; r < Rows; ++r)
            for (int c = 0; c < Cols; ++c)
                FRows[size_t(r)][size_t(c)] = Cells.at(r * Cols + c);
        endResetModel();
    }

    // Rows ordered by the texts of one column, the other rows' order kept among equals.
    void Sort(int Column, bool Forward)
    {
        beginResetModel();
        std::stable_sort(FRows.begin(), FRows.end(), [Column, Forward](const auto &a, const auto &b) {
            const int c = a[size_t(Column)].compare(b[size_t(Column)]);
            return Forward ? c < 0 : c > 0;
        });
        endResetModel();
    }

private:
    int FCols = 0;
    std::vector<std::vector<QString>> FRows;
};

// One round of the floor: a new view of Width x Height shown, filled with the cells, fitted (unless Fit
// is false) and painted.
inline void BenchBareView(const QStringList &Cells, int Rows, int Cols, int Width = 900, int Height = 600,
                          bool Fit = true)
{
    TBenchVectorModel model;
    QTableView view;
    view.resize(Width, Height);
    view.setModel(&model);
    view.show();
    model.Fill(Cells, Rows, Cols);
    if (Fit)
        view.resizeColumnsToContents();
    view.repaint();
    QApplication::processEvents();
}
