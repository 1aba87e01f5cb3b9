// The campaign timeline's range: fitting to the campaigns' times, pan, show today, zoom, and the pan
// and zoom drags with their units and limits.
#include "campaigns/gui/campaigntimeline.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace CampaignTimeline;

namespace {

TDateTime At(int Y, int M, int D, int H = 0, int N = 0)
{
    return EncodeDate(Y, M, D) + EncodeTime(H, N, 0);
}

TEST(CampaignTimeline, FitsTheRangeToNowAndTheTimes)
{
    struct TCase
    {
        const char *Name;
        TDateTime Now;
        std::initializer_list<TDateTime> Times;
        TDateTime Start, End;
    } cases[] = {
        // No times: the last midnight at or before now - 12 hours, two days.
        {"morning", At(2026, 12, 17, 10), {}, At(2026, 12, 16), At(2026, 12, 18)},
        {"afternoon", At(2026, 12, 17, 13), {}, At(2026, 12, 17), At(2026, 12, 19)},
        {"noon", At(2026, 12, 17, 12), {}, At(2026, 12, 17), At(2026, 12, 19)},
        // A start a year ago widens to the whole day of that start - 12 hours.
        {"a year ago", At(2026, 12, 17, 10), {At(2025, 12, 17, 9)}, At(2025, 12, 16), At(2026, 12, 18)},
        {"evening start", At(2026, 12, 17, 10), {At(2025, 12, 17, 20)}, At(2025, 12, 17), At(2026, 12, 18)},
        // A change ahead widens the end to the whole day of it + 12 hours.
        {"ahead", At(2026, 12, 17, 10), {At(2027, 1, 2, 8)}, At(2026, 12, 16), At(2027, 1, 2)},
        {"ahead evening", At(2026, 12, 17, 10), {At(2027, 1, 2, 18)}, At(2026, 12, 16), At(2027, 1, 3)},
        // Times inside the range change nothing; a time not set is left out.
        {"inside", At(2026, 12, 17, 10), {At(2026, 12, 17, 9), DateTimeNotSet}, At(2026, 12, 16), At(2026, 12, 18)},
    };
    for (const TCase &c : cases) {
        const TRange r = Fit(c.Now, c.Times);
        EXPECT_EQ(r.Start, c.Start) << c.Name;
        EXPECT_EQ(r.End, c.End) << c.Name;
    }
    EXPECT_EQ(InitialRange(At(2026, 12, 17, 10)), (TRange{At(2026, 12, 16), At(2026, 12, 18)}));
}

TEST(CampaignTimeline, PansZoomsAndShowsToday)
{
    const TDateTime s = At(2026, 12, 1);
    struct TPan
    {
        double Span;
        int Direction;
        double Moved;
    } pans[] = {{2, 1, 1}, {2, -1, -1}, {40, 1, 10}, {40, -1, -10}, {7, 1, 1}, {9, 1, 2}, {0.5, 1, 1}};
    for (const TPan &p : pans) {
        const TRange r = Pan({s, s + p.Span}, p.Direction);
        EXPECT_EQ(r.Start, s + p.Moved) << p.Span;
        EXPECT_DOUBLE_EQ(r.Span(), p.Span) << p.Span;
    }
    struct TZoom
    {
        double Span;
        bool In;
        double After;
    } zooms[] = {{3, true, 2}, {2, true, 1}, {5, true, 3}, {2, false, 4}, {3, false, 6}, {300, false, 600},
                 // More than two whole years shown: zoom out refused.
                 {800, false, 800}, {731, false, 1462}};
    for (const TZoom &z : zooms) {
        TRange r{s, s + z.Span};
        if (z.In)
            r = ZoomIn(r);
        else
            ZoomOut(r);
        EXPECT_EQ(r.Start, s) << z.Span << (z.In ? " in" : " out");
        EXPECT_DOUBLE_EQ(r.Span(), z.After) << z.Span << (z.In ? " in" : " out");
    }
    const TDateTime now = At(2026, 12, 17, 10);
    const TRange today = ShowToday({s, s + 5}, now);
    EXPECT_DOUBLE_EQ(today.Start, now - 2);
    EXPECT_DOUBLE_EQ(today.Span(), 5);
    EXPECT_FALSE(NowOutside({now - 1, now + 1}, now));
    EXPECT_TRUE(NowOutside({now + 0.1, now + 1}, now));
    EXPECT_TRUE(NowOutside({now - 2, now - 1}, now));
}

TEST(CampaignTimeline, DragsPanByTheirUnitAndZoomWithinLimits)
{
    EXPECT_EQ(PanUnit(3), 1);
    EXPECT_EQ(PanUnit(1), 7);
    EXPECT_EQ(PanUnit(0.1), 30);
    EXPECT_EQ(PanUnit(0.006), 365);
    EXPECT_EQ(PanUnit(0.005), 0);
    const TDateTime s = At(2026, 12, 1);
    struct TPanDrag
    {
        const char *Name;
        double P;
        int FromX, ToX;
        double Moved;
    } pans[] = {
        // P = 1: the unit 7; 10 days move 10, 6.9 days do not move.
        {"10 days left", 1, 110, 100, 10},
        {"10 days right", 1, 100, 110, -10},
        {"6 days", 1, 106, 100, 0},
        {"7 days", 1, 107, 100, 7},
        // P = 3: whole days; 2 pixels are no whole day.
        {"one day", 3, 103, 100, 1},
        {"two pixels", 3, 102, 100, 0},
    };
    for (const TPanDrag &d : pans) {
        TRange r{s, s + 100};
        int last = d.FromX;
        const bool moved = PanDrag(r, d.P, last, d.ToX);
        EXPECT_EQ(moved, d.Moved != 0) << d.Name;
        EXPECT_DOUBLE_EQ(r.Start - s, d.Moved) << d.Name;
        EXPECT_DOUBLE_EQ(r.Span(), 100) << d.Name;
        EXPECT_EQ(last, moved ? d.ToX : d.FromX) << d.Name;
    }
    struct TZoomDrag
    {
        const char *Name;
        double Span;
        int FromX, ToX;
        double After;
    } zooms[] = {
        {"halved", 10, 200, 300, 5},   // left border 100: span x 100 / 200
        {"doubled", 10, 300, 200, 20},
        {"below two days", 3, 150, 300, 3},
        {"two days", 4, 150, 200, 2},
        {"2190 days", 1095, 300, 200, 1095},
        {"left of the border", 10, 300, 90, 10},
    };
    for (const TZoomDrag &z : zooms) {
        TRange r{s, s + z.Span};
        int last = z.FromX;
        ZoomDrag(r, 100, last, z.ToX);
        EXPECT_EQ(r.Start, s) << z.Name;
        EXPECT_DOUBLE_EQ(r.Span(), z.After) << z.Name;
    }
    // x(t) = Round((t - start) * P + L).
    const TRange r{s, s + 4};
    EXPECT_EQ(XOf(s + 1, r, 25, 10), 35);
    EXPECT_EQ(XOf(s + 0.5, r, 25, 10), 23);
}

} // namespace
