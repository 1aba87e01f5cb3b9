// The client-type counters of a role's hint: the order of the lines and the width of the numbers.
#include "users/gui/stringcounters.h"

#include <gtest/gtest.h>

TEST(StringCounters, TextOrderAndWidth)
{
    struct Case
    {
        QList<std::tuple<QString, int, int>> Entries; // name, total, dedicated
        int Indent;
        QString Text;
    } cases[] = {
        {{}, 2, QString()},
        {{{"Administration", 1, 1}}, 2, "  1 (1 dedicated) Administration"},
        // Total descending, then dedicated descending, then the name (case-sensitive).
        {{{"b", 3, 0}, {"a", 3, 1}, {"C", 3, 1}, {"z", 12, 0}}, 0,
         "12 ( 0 dedicated) z\r\n 3 ( 1 dedicated) C\r\n 3 ( 1 dedicated) a\r\n 3 ( 0 dedicated) b"},
        // Nine still takes one digit, ten two.
        {{{"x", 9, 9}, {"y", 1, 0}}, 1, " 9 (9 dedicated) x\r\n 1 (0 dedicated) y"},
    };
    for (const Case &c : cases) {
        TStringCounters counters;
        for (const auto &[name, total, dedicated] : c.Entries) {
            TStringCounters::TCounters &n = counters.GetCounters(name);
            n.Total = total;
            n.Dedicated = dedicated;
        }
        EXPECT_EQ(counters.AsText(c.Indent), c.Text);
    }
    TStringCounters counters;
    ++counters.GetCounters(QStringLiteral("b")).Total;
    ++counters.GetCounters(QStringLiteral("a")).Total;
    ++counters.GetCounters(QStringLiteral("b")).Total;
    EXPECT_EQ(counters.Names(), (QList<QString>{"a", "b"})) << "one entry per name, by name";
    EXPECT_EQ(counters.GetCounters(QStringLiteral("b")).Total, 2);
}
