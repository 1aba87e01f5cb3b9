// The counted value list of several records: texts counted without regard to case, runs of equal lines,
// and the order by count.
#include "campaigns/stringfreqlist.h"

#include "base/rqobject.h"

#include <gtest/gtest.h>

namespace {

QStringList Entries(const TStringFreqList &List)
{
    QStringList out;
    for (int i = 0; i < List.Count(); ++i)
        out << QStringLiteral("%1:%2").arg(List.Strings(i)).arg(List.GetFreq(i));
    return out;
}

TEST(StringFreqList, CountsTextsWithoutRegardToCase)
{
    TStringFreqList list;
    TRQObject first, second;
    list.AddObject(QStringLiteral("Gold"), &first);
    list.Add(QStringLiteral("basic"));
    list.AddObject(QStringLiteral("GOLD"), &second);
    EXPECT_EQ(Entries(list), (QStringList{"basic:1", "Gold:2"}));
    EXPECT_EQ(list.Objects(list.IndexOf(QStringLiteral("gold"))), &second); // the last object given
    EXPECT_EQ(list.IndexOf(QStringLiteral("silver")), -1);
    list.Delete(0);
    EXPECT_EQ(Entries(list), (QStringList{"Gold:2"}));
}

TEST(StringFreqList, RunsOfLinesAndTheOrderByCount)
{
    TStringFreqList list;
    list.SetTextStr(QStringLiteral("7\n5\nb\n5\na\nB\n"));
    // Equal lines counted exactly: "b" and "B" stay apart.
    EXPECT_EQ(Entries(list), (QStringList{"5:2", "7:1", "a:1", "b:1", "B:1"}));
    list.SortByFreq();
    EXPECT_EQ(Entries(list), (QStringList{"5:2", "7:1", "B:1", "a:1", "b:1"}));
    // Added after the order by count: found all the same, a new text at the end.
    list.Add(QStringLiteral("A"));
    list.Add(QStringLiteral("z"));
    EXPECT_EQ(Entries(list), (QStringList{"5:2", "7:1", "B:1", "a:2", "b:1", "z:1"}));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

} // namespace
