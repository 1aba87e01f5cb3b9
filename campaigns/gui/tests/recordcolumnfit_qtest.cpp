// The records grid's fitting measured once per fill gives every column at least the width the grid
// frame's own measure of every cell asks for (so nothing is cut), and at most a few pixels more: a table
// of columns where the widest text hides among many alike, behind kerning, beyond Latin-1 or in the
// caption.
#include "campaigns/gui/recordcolumnfit.h"

#include "shell/kit/gridframe.h"

#include <QTest>

#include <functional>

namespace {

// One column of the test table. Cell makes the text from the row number, so ten thousand rows need
// no stored data, and Name only serves the failure message.
struct TFitColumn
{
    const char *Name;
    QString Caption;
    std::function<QString(int)> Cell;
};

} // namespace

class TRecordColumnFitTest : public QObject
{
    Q_OBJECT

private slots:
    void everyColumnGetsWhatEachCellNeeds()
    {
        const int rows = 10000;
        const QList<TFitColumn> columns{
            {"phone numbers of one pattern", QStringLiteral("Phone"),
             [](int r) { return QStringLiteral("+4670%1").arg(r, 6, 10, QLatin1Char('0')); }},
            {"one long text among short ones", QStringLiteral("Comment"),
             [](int r) {
                 // Only row 7777 is wide, so a fit that looked at just the first or last rows
                 // would come out too narrow.
                 return r == 7777 ? QStringLiteral("a comment far longer than the others")
                                  : QStringLiteral("ok");
             }},
            {"words of one length, some wider than others", QStringLiteral("Name"),
             [](int r) {
                 static const char *const names[] = {"iiiiii", "WWWWWW", "llllll",
                                                     "MMMMMM", "AVAVAV", "ToTyTo"};
                 // The texts all have six characters but differ in pixel width, so the character
                 // count alone cannot tell which is widest.
                 return QString::fromLatin1(names[r % 6]);
             }},
            {"texts beyond Latin-1", QStringLiteral("Greek"),
             [](int r) {
                 return r % 100 == 3 ? QStringLiteral("Δημήτρης Παπαδόπουλος") : QStringLiteral("Anna");
             }},
            {"a caption wider than every cell", QStringLiteral("A caption wider than its cells"),
             [](int r) { return QString::number(r % 10); }},
            {"empty cells", QString(), [](int) { return QString(); }},
            {"times", QStringLiteral("Start"),
             [](int r) {
                 // Row 59 gives day 1 + 59 % 28 = 4 and minute 59, so "2026-12-04 09:59:00".
                 return QStringLiteral("2026-12-%1 09:%2:00")
                     .arg(1 + r % 28, 2, 10, QLatin1Char('0'))
                     .arg(r % 60, 2, 10, QLatin1Char('0'));
             }},
        };
        TRQGridFrame grid;
        grid.resize(900, 500);
        grid.SetColCount(int(columns.size()));
        for (int c = 0; c < columns.size(); ++c)
            grid.SetCaptions(c, columns.at(c).Caption);
        grid.BeginUpdate();
        for (int r = 0; r < rows; ++r) {
            QStringList cells;
            for (const TFitColumn &column : columns)
                cells << column.Cell(r);
            grid.AddRow(nullptr, cells);
        }
        grid.EndUpdate(true);
        grid.show();
        QList<int> needed;
        for (int c = 0; c < columns.size(); ++c) {
            // Each column starts at 5 pixels, so a width that passes below comes from the fit and
            // not from the grid's default.
            grid.SetColWidth(c, 5);
            // The reference is the frame's own measure over every row, taken before the fit
            // changes the widths.
            needed << grid.NeededColWidth(c, 0, grid.RowCount() - 1);
        }
        FitRecordColumns(grid);
        for (int c = 0; c < columns.size(); ++c) {
            const int width = grid.ColWidth(c);
            // A column that asks for nothing, such as the empty one without a caption, is expected
            // to stay near the 5 pixels set above.
            const int expected = needed.at(c) > 0 ? needed.at(c) : 5;
            // The tolerance is one-sided: for a need of 120, widths from 120 to 123 pass, while
            // 119 would cut a text and fails.
            QVERIFY2(width >= expected && width <= expected + 3,
                     qPrintable(QStringLiteral("%1: %2 against %3")
                                    .arg(QLatin1String(columns.at(c).Name))
                                    .arg(width)
                                    .arg(expected)));
        }
    }
};

QTEST_MAIN(TRecordColumnFitTest)
#include "recordcolumnfit_qtest.moc"
