#include "recordcolumnfit.h"

#include "shell/kit/accessiblegrid.h"
#include "shell/kit/gridframe.h"

#include <QFontMetricsF>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// The widths of one column's texts, measured where they may matter.
class TColumnWidths
{
public:
    explicit TColumnWidths(const QFontMetricsF &Metrics) : FMetrics(Metrics)
    {
        for (std::size_t c = 0; c < FAdvance.size(); ++c)
            FAdvance[c] = Metrics.horizontalAdvance(QChar(char16_t(c)));
    }
    // The widest text, rounded up as drawing needs it.
    int Widest(const std::vector<QString> &Texts)
    {
        // Each text's estimate: the sum of its characters' advances (a text beyond Latin-1 is always
        // measured). Texts of one length and one estimate (numbers, dates, codes of one pattern) differ
        // by their kerning alone: a few of them are measured, and the group counts as wide as its widest
        // measured one and the spread they showed, a pixel more. The groups are taken from the largest
        // estimate down, until none comes near the widest: kerning changes a width by far less than the
        // margin.
        struct TGroup
        {
            qreal Estimate;
            qsizetype Length;
            int Text;
        };
        std::vector<TGroup> groups;
        groups.reserve(Texts.size());
        for (std::size_t i = 0; i < Texts.size(); ++i)
            if (!Texts[i].isEmpty())
                groups.push_back(TGroup{Estimate(Texts[i]), Texts[i].size(), int(i)});
        std::sort(groups.begin(), groups.end(), [](const TGroup &a, const TGroup &b) {
            if (a.Estimate != b.Estimate)
                return a.Estimate > b.Estimate;
            return a.Length < b.Length;
        });
        constexpr int kMeasured = 8;
        qreal widest = 0;
        for (std::size_t g = 0; g < groups.size();) {
            const TGroup &first = groups[g];
            if (first.Estimate + Margin(first.Estimate) < widest)
                break;
            std::size_t end = g;
            qreal low = std::numeric_limits<qreal>::max(), high = 0;
            for (; end < groups.size() && groups[end].Estimate == first.Estimate &&
                   groups[end].Length == first.Length;
                 ++end) {
                if (end - g < kMeasured) {
                    const qreal w = FMetrics.horizontalAdvance(Texts[std::size_t(groups[end].Text)]);
                    low = std::min(low, w);
                    high = std::max(high, w);
                }
            }
            widest = std::max(widest, end - g > kMeasured ? high + (high - low) + 1 : high);
            g = end;
        }
        return static_cast<int>(std::ceil(widest));
    }

private:
    static qreal Margin(qreal Estimate) { return 4 + Estimate / 8; }
    qreal Estimate(const QString &Text) const
    {
        qreal sum = 0;
        for (const QChar c : Text) {
            if (c.unicode() >= FAdvance.size())
                return std::numeric_limits<qreal>::max();
            sum += FAdvance[c.unicode()];
        }
        return sum;
    }

    const QFontMetricsF &FMetrics;
    std::array<qreal, 256> FAdvance{};
};

} // namespace

void FitRecordColumns(TRQGridFrame &Grid)
{
    const QFontMetricsF metrics(Grid.Grid()->font(), Grid.Grid());
    TColumnWidths widths(metrics);
    const int padding = ((Grid.Gridlines() ? 1 : 0) + 3) * 2;
    Grid.BeginUpdate();
    std::vector<QString> texts;
    for (int c = TRQGridFrame::FixedCols(); c < Grid.ColCount(); ++c) {
        texts.clear();
        texts.reserve(std::size_t(Grid.RowCount()));
        // The caption row, then the cells.
        for (int r = 0; r < Grid.RowCount(); ++r)
            texts.push_back(Grid.Cells(c, r));
        const int width = widths.Widest(texts);
        if (width > 0)
            Grid.SetColWidth(c, width + padding);
        Grid.ResizeElasticColumns(c);
    }
    Grid.WidenGroupsToCaptions();
    Grid.EndUpdate();
}
