// The cells, rows and sheets a workbook is read into.

#include "workbook.h"

#include "base/datetime.h"

#include <QList>

#include <algorithm>
#include <charconv>
#include <cmath>

// --- Cells and sheets -------------------------------------------------------------------------------

namespace {

QString NumberText(double value)
{
    if (!std::isfinite(value)) {
        return QString::number(value);
    }
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        return QString::number(static_cast<qint64>(value));
    }
    // Fifteen significant digits, a last digit of 5 rounded away from zero as QString::number rounds it
    // (which takes the slow road of big numbers for most values). Where the shortest text that reads back
    // as the value has at most 15 digits, the value is on no halfway point, and std::to_chars (halves to
    // even) gives the same text, several times faster.
    char shortest[32];
    const auto s = std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::scientific);
    int digits = 0;
    for (const char *p = shortest; p < s.ptr && *p != 'e'; ++p) {
        digits += *p >= '0' && *p <= '9';
    }
    if (s.ec == std::errc() && digits <= 15) {
        char text[32];
        const auto g = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
        if (g.ec == std::errc()) {
            return QString::fromLatin1(text, g.ptr - text);
        }
    }
    return QString::number(value, 'g', 15);
}

QString DateText(double value, TWorkbookDateText dates)
{
    if (!IsValidDateTime(value)) {
        return NumberText(value);
    }
    // The texts show whole seconds: round to the nearest one, as a sheet shows them.
    const double rounded = std::round(value * 86400.0) / 86400.0;
    const double day = std::floor(rounded);
    const double time = rounded - day;
    if (day == 0 && time >= 0.5 / 86400.0) {
        return FormatDateTime(QStringLiteral("hh:nn:ss"), rounded);
    }
    if (dates == wdServer) {
        return DateTimeToDBStr(rounded);
    }
    if (time < 0.5 / 86400.0) {
        return DateToIsoStr(day);
    }
    return DateTimeToIsoStr(rounded);
}

} // namespace

QString TWorkbookCell::DisplayText(TWorkbookDateText dates) const
{
    switch (Type) {
    case wcEmpty:
        return QString();
    case wcText:
    case wcError:
        return Text;
    case wcNumber:
        return NumberText(Value);
    case wcDate:
        return DateText(Value, dates);
    case wcBoolean:
        return Value != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    }
    return QString();
}

const TWorkbookCell &TWorkbookRow::operator[](qsizetype col) const
{
    static const TWorkbookCell empty;
    const auto it = std::lower_bound(FColumns.cbegin(), FColumns.cend(), col);
    if (it == FColumns.cend() || *it != col) {
        return empty;
    }
    return FCells[it - FColumns.cbegin()];
}

void TWorkbookRow::Put(int col, const TWorkbookCell &cell)
{
    if (!FColumns.isEmpty() && col <= FColumns.last()) {
        FOrdered = false;
    }
    FColumns.append(col);
    FCells.append(cell);
}

void TWorkbookRow::Normalize()
{
    if (FOrdered) {
        return;
    }
    FOrdered = true;
    // Stable order by column; of cells of one column the last one stays.
    QList<qsizetype> order(FColumns.size());
    for (qsizetype i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(),
                     [this](qsizetype a, qsizetype b) { return FColumns[a] < FColumns[b]; });
    QList<int> columns;
    QList<TWorkbookCell> cells;
    columns.reserve(order.size());
    cells.reserve(order.size());
    for (const qsizetype i : order) {
        if (!columns.isEmpty() && columns.last() == FColumns[i]) {
            cells.last() = FCells[i];
        } else {
            columns.append(FColumns[i]);
            cells.append(FCells[i]);
        }
    }
    FColumns = std::move(columns);
    FCells = std::move(cells);
}

int TWorkbookSheet::ColumnCount() const
{
    qsizetype count = 0;
    for (const auto &row : Rows) {
        count = std::max(count, row.size());
    }
    return int(count);
}

QStringList TWorkbookSheet::RowTexts(int row) const
{
    QStringList texts;
    if (row >= 0 && row < Rows.size()) {
        const TWorkbookRow &cells = Rows[row];
        texts.reserve(cells.size());
        for (qsizetype i = 0; i < cells.FilledCount(); ++i) {
            while (texts.size() < cells.ColumnAt(i)) {
                texts.append(QString());
            }
            texts.append(cells.CellAt(i).DisplayText());
        }
    }
    return texts;
}
