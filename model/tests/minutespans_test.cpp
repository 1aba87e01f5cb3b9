// The minute-span list: cutting, merging and the minute searches, and the
// owner told of every change.
#include "base/rqobject.h"
#include "model/minutespans.h"

#include <gtest/gtest.h>

using namespace MinuteSpans;

namespace {

// Counts the reports and still hands each one to the base class, which the IsChildChanged check in
// the owner test relies on. Told only grows, so the tests remember its value before a step and
// compare afterwards.
class TCountingOwner : public TRQObject
{
public:
    int Told = 0;
    void SetChildChanged(TRQObject *Child) override
    {
        ++Told;
        TRQObject::SetChildChanged(Child);
    }
};

// Two distinct objects whose addresses alone matter: spans are compared by pointer, never by
// content. At namespace scope they outlive every list in the tests and can be named in the
// parameter table.
TRQObject X, Y;

struct TSpanRow
{
    int Start, End;
    TRQObject *Object;
    bool operator==(const TSpanRow &o) const
    {
        return Start == o.Start && End == o.End && Object == o.Object;
    }
};

// Lets a failed comparison print readable rows, such as "540-720 X". An object other than X or Y,
// null included, prints as "-".
void PrintTo(const TSpanRow &r, std::ostream *os)
{
    *os << r.Start << "-" << r.End << (r.Object == &X ? " X" : r.Object == &Y ? " Y" : " -");
}

// Copies the list into plain values in list order, so one == on two vectors checks bounds, objects
// and sequence together.
std::vector<TSpanRow> Spans(const TSpanList &List)
{
    std::vector<TSpanRow> rows;
    for (int i = 0; i < List.Count(); ++i)
        rows.push_back({List.GetSpan(i)->Start(), List.GetSpan(i)->End(), List.GetSpan(i)->Object()});
    return rows;
}

struct TAddCase
{
    const char *Label;
    std::vector<TSpanRow> Before;
    TSpanRow Added;
    std::vector<TSpanRow> After;
};

class MinuteSpanAdd : public ::testing::TestWithParam<TAddCase>
{
};

TEST_P(MinuteSpanAdd, AddSpanCutsAndMerges)
{
    const TAddCase &c = GetParam();
    TCountingOwner owner;
    TSpanList list(&owner);
    for (const TSpanRow &r : c.Before)
        list.AddSpan(r.Start, r.End, r.Object);
    // Taken after the starting spans are in, because adding those may already have told the owner.
    const int told = owner.Told;
    list.AddSpan(c.Added.Start, c.Added.End, c.Added.Object);
    EXPECT_EQ(Spans(list), c.After) << c.Label;
    // The table has no flag for "unchanged"; it follows from After being equal to Before, which
    // holds for the row "empty" alone. Otherwise only an increase is required, since one AddSpan
    // may cut or merge several spans and tell the owner more than once.
    if (c.Before.size() == c.After.size() && Spans(list) == c.Before)
        EXPECT_EQ(owner.Told, told) << "nothing changed, nobody told";
    else
        EXPECT_GT(owner.Told, told) << "the owner is told of the change";
}

// In over_several_same, 590-730 overlaps 540-600 and 720-780 and swallows 660-700, so one span
// 540-780 remains. In inside_other, 500-800 cuts 400-900 into 400-500 and 800-900. A span without
// an object neither cuts nor merges: 600-660 stays beside the 540-720 that contains it.
INSTANTIATE_TEST_SUITE_P(
    Spans, MinuteSpanAdd,
    ::testing::Values(
        TAddCase{"x_over_y", {{600, 660, &Y}}, {540, 720, &X}, {{540, 720, &X}}},
        TAddCase{"touching_same", {{600, 720, &X}}, {540, 600, &X}, {{540, 720, &X}}},
        TAddCase{"touching_after_same", {{540, 600, &X}}, {600, 720, &X}, {{540, 720, &X}}},
        TAddCase{"touching_different", {{600, 720, &Y}}, {540, 600, &X}, {{540, 600, &X}, {600, 720, &Y}}},
        TAddCase{"reversed", {}, {720, 540, &X}, {{540, 720, &X}}},
        TAddCase{"empty", {{540, 720, &X}}, {600, 600, &Y}, {{540, 720, &X}}},
        TAddCase{"inside_other",
                 {{400, 900, &Y}},
                 {500, 800, &X},
                 {{400, 500, &Y}, {500, 800, &X}, {800, 900, &Y}}},
        TAddCase{"over_several_same",
                 {{540, 600, &X}, {660, 700, &X}, {720, 780, &X}},
                 {590, 730, &X},
                 {{540, 780, &X}}},
        TAddCase{"no_object_overlaps",
                 {{540, 720, &X}},
                 {600, 660, nullptr},
                 {{540, 720, &X}, {600, 660, nullptr}}}),
    [](const auto &info) { return std::string(info.param.Label); });

TEST(MinuteSpanAdd, BothPiecesOfACutSpanCarryTheSameObject)
{
    TSpanList list;
    list.AddSpan(400, 900, &Y);
    list.AddSpan(500, 800, &X);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.GetSpan(0)->Object(), list.GetSpan(2)->Object());
}

TEST(MinuteSpanSearch, IndexOfMinuteAndFindSpan)
{
    TSpanList list;
    // Starts at a value no search here returns, so the -1 below proves that a failed search on an
    // empty list writes the index.
    int index = 5;
    EXPECT_EQ(list.IndexOfMinute(720), -1);
    EXPECT_FALSE(list.FindSpan(720, index));
    EXPECT_EQ(index, -1);
    list.AddSpan(540, 720, &X);
    list.AddSpan(800, 900, &Y);
    // The end minute belongs to the span: 720 is found in 540-720. A minute in a gap gives the
    // index of the next span (750 gives 1) but is not found, and one past the last end gives -1.
    const struct
    {
        int Minute, Index;
        bool Found;
    } cases[] = {{720, 0, true}, {750, 1, false}, {950, -1, false}, {100, 0, false}, {800, 1, true}};
    for (const auto &c : cases) {
        EXPECT_EQ(list.IndexOfMinute(c.Minute), c.Index) << c.Minute;
        EXPECT_EQ(list.FindSpan(c.Minute, index), c.Found) << c.Minute;
        // The index FindSpan leaves after a miss in a filled list is not checked, only the one
        // after a hit.
        if (c.Found) {
            EXPECT_EQ(index, c.Index) << c.Minute;
        }
    }
}

TEST(MinuteSpanOwner, SpanChangesAndClearTellTheOwner)
{
    TCountingOwner owner;
    TSpanList list(&owner);
    list.AddSpan(540, 720, &X);
    int told = owner.Told;
    list.GetSpan(0)->SetStart(540);
    EXPECT_EQ(owner.Told, told) << "the same start changes nothing";
    list.GetSpan(0)->SetStart(500);
    EXPECT_EQ(owner.Told, told + 1);
    list.GetSpan(0)->SetEnd(700);
    EXPECT_EQ(owner.Told, told + 2);
    EXPECT_TRUE(owner.IsChildChanged());
    list.Clear();
    EXPECT_EQ(owner.Told, told + 3);
    EXPECT_EQ(list.Count(), 0);
}

// A derived list makes its own spans through the virtual creation.
class TTaggedSpan : public TMinuteSpan
{
public:
    using TMinuteSpan::TMinuteSpan;
};

// The base class calls CreateSpan wherever it needs a span, so this override decides the type of
// added spans and of pieces left by a cut.
class TTaggedList : public TSpanList
{
protected:
    TMinuteSpan *CreateSpan(int Start, int End, TRQObject *Object) override
    {
        return new TTaggedSpan(this, Start, End, Object);
    }
};

TEST(MinuteSpanOwner, DerivedListsMakeTheirOwnSpansAlsoWhenCutting)
{
    TTaggedList list;
    list.AddSpan(400, 900, &Y);
    list.AddSpan(500, 800, &X);
    // Covers 400-500, 500-800 and 800-900, so the extra piece made by the cut is checked as well
    // as the two added spans.
    for (int i = 0; i < list.Count(); ++i)
        EXPECT_NE(dynamic_cast<TTaggedSpan *>(list.GetSpan(i)), nullptr) << i;
    // Checked at compile time: first and last weekday must span seven consecutive values.
    static_assert(LastWeekDay - FirstWeekDay == 6);
}

} // namespace
