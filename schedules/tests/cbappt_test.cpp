// The callback appointment model without servers: span texts, adding and cutting spans, the stop
// encoding, moving a new exception date, the free-date search, the span in force and the
// appointment look-up.
#include "cbappt.h"

#include "base/datetime.h"
#include "campaigns/callrecord.h"

#include <gtest/gtest.h>

namespace {

// Start and Stop are minutes since midnight. The fields stand in the order of AddSpan's
// parameters, not in that of the stored text, which begins with the length.
struct TCBApptSpanRow
{
    int Start, Stop, Parallel, Horizon, Length;
};

QString CBApptSpansText(const TCBApptSpanList &List)
{
    // A space separates the spans here, while the day's own text joins them with the same "~" that
    // separates the numbers. The span borders therefore stay visible in the comparisons.
    QStringList parts;
    for (int i = 0; i < List.Count(); ++i)
        parts << List.GetSpan(i)->DBString();
    return parts.join(u' ');
}

void CBApptFill(TCBApptSpanList &List, std::initializer_list<TCBApptSpanRow> Rows)
{
    // The rows go through AddSpan and follow its merging rules, so touching rows with equal
    // numbers would not stay separate.
    for (const TCBApptSpanRow &r : Rows)
        List.AddSpan(r.Start, r.Stop, r.Parallel, r.Horizon, r.Length);
}

TDateTime CBApptDate(const char *Text)
{
    return DBStrToDate(QString::fromLatin1(Text));
}

} // namespace

TEST(CBApptSpan, DayTexts)
{
    TCBApptDay day;
    EXPECT_EQ(day.DBString(), QString());
    day.Spans().AddSpan(480, 720, 2, 14, 15);
    EXPECT_EQ(day.DBString(), QStringLiteral("15~08:00~12:00~2~14"));
    day.Spans().AddSpan(780, 1440, 1, 7, 30);
    EXPECT_EQ(day.DBString(), QStringLiteral("15~08:00~12:00~2~14~30~13:00~24:00~1~7"));
    // 08:00 to 12:00 holds 16 slots of 15 minutes, two in parallel, and 13:00 to 24:00 holds 22
    // slots of 30 minutes, which makes 54.
    EXPECT_EQ(day.Capacity(), 2 * 16 + 1 * 22);
    // 1440 is the last valid minute, and -1 reports a text that is no time of day.
    EXPECT_EQ(CBAppt::MinuteOfText(QStringLiteral("24:00")), 1440);
    EXPECT_EQ(CBAppt::MinuteOfText(QStringLiteral("24:01")), -1);
    EXPECT_EQ(CBAppt::MinuteOfText(QStringLiteral("9")), -1);
}

// The span added last wins: 10:00 to 12:00 with other numbers cuts 09:00 to 11:00 back to 10:00,
// while equal numbers give one span. In "swallows several", 560 to 710 reaches into the first and
// last span, so the result runs from 540 to 760, which is 12:40.
TEST(CBApptSpan, AddAndClear)
{
    struct TCase
    {
        const char *What;
        std::initializer_list<TCBApptSpanRow> Before;
        bool Clear;
        TCBApptSpanRow Op;
        const char *After;
    } cases[] = {
        {"other numbers cut", {{540, 660, 1, 0, 30}}, false, {600, 720, 2, 0, 30},
         "30~09:00~10:00~1~0 30~10:00~12:00~2~0"},
        {"same numbers merge", {{540, 660, 1, 0, 30}}, false, {600, 720, 1, 0, 30}, "30~09:00~12:00~1~0"},
        {"touching equal before", {{540, 600, 1, 0, 30}}, false, {600, 660, 1, 0, 30}, "30~09:00~11:00~1~0"},
        {"touching equal after", {{660, 720, 1, 0, 30}}, false, {600, 660, 1, 0, 30}, "30~10:00~12:00~1~0"},
        {"swallows several", {{540, 570, 1, 0, 20}, {600, 630, 1, 0, 20}, {700, 760, 1, 0, 20}}, false,
         {560, 710, 1, 0, 20}, "20~09:00~12:40~1~0"},
        {"reversed bounds", {}, false, {720, 600, 1, 0, 30}, "30~10:00~12:00~1~0"},
        {"empty span", {{540, 600, 1, 0, 30}}, false, {630, 630, 1, 0, 30}, "30~09:00~10:00~1~0"},
        {"clear the middle", {{540, 720, 2, 7, 15}}, true, {600, 660, 0, 0, 0},
         "15~09:00~10:00~2~7 15~11:00~12:00~2~7"},
        {"clear over two", {{540, 600, 1, 0, 30}, {630, 720, 2, 0, 30}}, true, {570, 660, 0, 0, 0},
         "30~09:00~09:30~1~0 30~11:00~12:00~2~0"},
        {"clear all", {{540, 600, 1, 0, 30}, {630, 720, 2, 0, 30}}, true, {0, 1440, 0, 0, 0}, ""},
    };
    for (const TCase &c : cases) {
        TCBApptDay day;
        CBApptFill(day.Spans(), c.Before);
        day.SetSaved();
        // Clearing uses just the bounds of Op, so its other numbers are zero in the table.
        if (c.Clear)
            day.Spans().ClearRange(c.Op.Start, c.Op.Stop);
        else
            day.Spans().AddSpan(c.Op.Start, c.Op.Stop, c.Op.Parallel, c.Op.Horizon, c.Op.Length);
        EXPECT_EQ(CBApptSpansText(day.Spans()), QString::fromLatin1(c.After)) << c.What;
    }
}

TEST(CBApptSpan, SettersAndJoinMarkTheDay)
{
    TCBApptSchedule schedule;
    TCBApptDay *day = schedule.GetDay(0);
    // The middle span differs in its parallel slots, which keeps the three touching spans from
    // merging while they are added.
    CBApptFill(day->Spans(), {{540, 600, 1, 0, 30}, {600, 660, 2, 0, 30}, {660, 720, 1, 0, 30}});
    schedule.SetSaved();
    TCBApptSpan *middle = day->Spans().GetSpan(1);
    middle->SetSlotsInParallel(2);
    EXPECT_TRUE(day->IsSaved()) << "an equal value changes nothing";
    // Now the three spans have equal numbers. The change has to show on the day and on the
    // schedule above it, and JoinNeighbours then makes them one span.
    middle->SetSlotsInParallel(1);
    EXPECT_TRUE(day->IsChildChanged());
    EXPECT_TRUE(schedule.IsChildChanged());
    EXPECT_TRUE(schedule.DaysChanged());
    middle->JoinNeighbours();
    EXPECT_EQ(CBApptSpansText(day->Spans()), QStringLiteral("30~09:00~12:00~1~0"));
    EXPECT_EQ(day->Spans().GetSpan(0)->SlotCount(), 6);
    // 540 to 710 is 170 minutes: eight slots of 20 minutes take 160 and leave 10 over.
    TCBApptSpan span(nullptr, 540, 710, 3, 10, 20);
    EXPECT_EQ(span.SlotCount(), 8);
    EXPECT_EQ(span.TrailingMinutes(), 10);
}

TEST(CBApptSchedule, StopValues)
{
    TCBApptSchedule s;
    // A negative value stands for an active schedule, 0.5 for one stopped without a date, and a
    // date for one stopped until that day.
    EXPECT_LT(s.StopValue(), 0);
    EXPECT_EQ(s.StopDateText(), QString());
    s.SetStopped(true);
    EXPECT_DOUBLE_EQ(s.StopValue(), 0.5);
    EXPECT_EQ(s.StopDateText(), QString()) << "stopped until further notice";
    // The value is the first day that is open again, the text the last day that is stopped, hence
    // the 14th for the 15th.
    s.SetStopDate(CBApptDate("20270315"));
    EXPECT_EQ(s.StopDateText(), QStringLiteral("20270314"));
    s.SetStopped(false);
    EXPECT_LT(s.StopValue(), 0);
    s.SetStopDate(CBApptDate("20270401"));
    EXPECT_LT(s.StopValue(), 0) << "an active schedule takes no stop date";
    for (int i = 0; i < CBAppt::ChangeOptionCount; ++i) {
        s.SetChangeOption(i);
        EXPECT_EQ(s.PresentTime(), i == 5);
    }
    // The loop leaves the last option set, and this is its text.
    EXPECT_EQ(s.ChangeOptionText(), QStringLiteral("all"));
}

TEST(CBApptXDay, MovedBeforeTouchedTakesTheNewWeekday)
{
    TCBApptSchedule s;
    // 2027-05-03 is a Monday.
    s.GetDay(0)->Spans().AddSpan(480, 600, 1, 0, 30);
    s.GetDay(1)->Spans().AddSpan(720, 780, 2, 0, 20);
    // A new exception date starts with the spans of its weekday, here Monday's.
    TCBApptXDay *x = TCBApptXDay::Create(&s, QStringLiteral("Moved"), CBApptDate("20270503"));
    s.ExceptionDays().Add(x);
    EXPECT_EQ(x->DBString(), QStringLiteral("30~08:00~10:00~1~0"));
    x->SetDate(CBApptDate("20270504"));
    EXPECT_EQ(x->DBString(), QStringLiteral("20~12:00~13:00~2~0"));
    EXPECT_EQ(x->GuiName(), QStringLiteral("2027-05-04"));
    EXPECT_EQ(x->DBName(), QStringLiteral("20270503")) << "the key keeps the stored date";
    // From this edit on the spans belong to the exception date, and moving it no longer fetches
    // those of the new weekday.
    x->Spans().AddSpan(900, 960, 1, 0, 30);
    x->SetDate(CBApptDate("20270503"));
    EXPECT_EQ(x->DBString(), QStringLiteral("20~12:00~13:00~2~0~30~15:00~16:00~1~0")) << "touched spans stay";
    // An exception date takes precedence over the weekday. The following Monday has none and gets
    // the weekday itself.
    EXPECT_EQ(s.DayForDate(CBApptDate("20270503")), x);
    EXPECT_EQ(s.DayForDate(CBApptDate("20270510")), s.GetDay(0));
}

TEST(CBApptXDay, FirstFreeDate)
{
    TCBApptSchedule s;
    TCBApptXDay *skip = nullptr;
    for (const char *d : {"20270505", "20270503", "20270504", "20270510"}) {
        TCBApptXDay *x = TCBApptXDay::Create(&s, QString(), CBApptDate(d));
        s.ExceptionDays().Add(x);
        // The 4 May entry is remembered so that the search can treat its own date as free.
        if (QByteArray(d) == "20270504")
            skip = x;
    }
    struct TCase
    {
        const char *From;
        bool Skip;
        const char *Expected;
    } cases[] = {
        {"20270503", false, "20270506"}, {"20270503", true, "20270504"}, {"20270502", false, "20270502"},
        {"20270507", false, "20270507"}, {"20270510", false, "20270511"},
    };
    // From 3 May the 3rd, 4th and 5th are taken, which gives the 6th. With the 4 May entry skipped
    // the 4th is the answer, and a start date that is free is returned unchanged.
    for (const TCase &c : cases)
        EXPECT_EQ(DateToDBStr(s.ExceptionDays().FirstFreeDate(c.Skip ? skip : nullptr, CBApptDate(c.From))),
                  QString::fromLatin1(c.Expected))
            << c.From << " skip " << c.Skip;
    // Noon of the day finds the entry as well, so the time of day does not matter.
    EXPECT_EQ(s.ExceptionDays().IndexOfDate(CBApptDate("20270510") + 0.5), 3);
    EXPECT_EQ(s.ExceptionDays().IndexOfDate(CBApptDate("20270511")), -1);
}

TEST(CBApptSchedule, FindBookableSpan)
{
    TCBApptSchedule s;
    // Monday 09:00-10:00, Wednesday 14:00-15:00; an exception on Monday 2027-05-10 with 11:00-12:00.
    s.GetDay(0)->Spans().AddSpan(540, 600, 1, 0, 30);
    s.GetDay(2)->Spans().AddSpan(840, 900, 1, 0, 30);
    TCBApptXDay *x = TCBApptXDay::Create(&s, QString(), CBApptDate("20270510"));
    // Create has filled in Monday's 09:00 to 10:00, which would otherwise remain beside the new
    // span.
    x->Spans().Clear();
    x->Spans().AddSpan(660, 720, 1, 0, 30);
    s.ExceptionDays().Add(x);
    // The end of a span is outside it: at minute 600 on Monday the search goes on to Wednesday,
    // two days ahead. On 10 May minute 550 finds nothing, because the exception replaces Monday's
    // span, and from Thursday 6 May that exception is the next hit, four days ahead.
    struct TCase
    {
        const char *Day;
        int Minute;
        bool Ahead;
        int Start;   // -1: none
        bool IsException;
        int DaysAhead;
    } cases[] = {
        {"20270503", 550, false, 540, false, 0}, {"20270503", 500, false, -1, false, 0},
        {"20270503", 500, true, 540, false, 0},  {"20270503", 600, true, 840, false, 2},
        {"20270503", 610, false, -1, false, 0},  {"20270510", 670, false, 660, true, 0},
        {"20270510", 550, false, -1, false, 0},  {"20270506", 0, true, 660, true, 4},
    };
    for (const TCase &c : cases) {
        bool isException = false;
        // Starts at -1 so that the expected 0 must come from the call, also when no span is found.
        int days = -1;
        TCBApptSpan *span = s.FindBookableSpan(CBApptDate(c.Day) + c.Minute / 1440.0, c.Ahead, isException, days);
        EXPECT_EQ(span ? span->Start() : -1, c.Start) << c.Day << " " << c.Minute;
        EXPECT_EQ(isException, c.IsException) << c.Day << " " << c.Minute;
        EXPECT_EQ(days, c.DaysAhead) << c.Day << " " << c.Minute;
    }
    TCBApptSchedule empty;
    bool isException = true;
    int days = 0;
    EXPECT_EQ(empty.FindBookableSpan(CBApptDate("20270503"), true, isException, days), nullptr);
    // Without any span the search gives up with a count of 7 days.
    EXPECT_EQ(days, 7);
}

TEST(CBApptList, IndexOfTime)
{
    TCBApptList list;
    const TDateTime day = CBApptDate("20270503");
    EXPECT_EQ(list.IndexOfTime(day), -1);
    // The starts are added out of order, so the indexes expected below hold only after
    // SortByStart.
    for (const char *start : {"20270503 10:00:00", "20270503 09:00:00", "20270503 09:30:00"}) {
        auto *record = new TCallbackRecord();
        record->SetFieldValue(QStringLiteral("dateTimeStart"), QString::fromLatin1(start));
        record->SetFieldValue(QStringLiteral("dateTimeStop"), QStringLiteral("20270503 10:20:00"));
        list.Add(new TCBAppt(record));
    }
    list.SortByStart();
    // The first one now runs from 09:00 to 10:20, which is 80 minutes.
    EXPECT_EQ(list.GetItem(0)->Duration(), 80);
    // The three appointments overlap, since they share the stop 10:20. The one that started last
    // is found: minute 570 gives index 1 although the first is still running, and 539 lies before
    // them all.
    struct TCase
    {
        int Minute;
        int Index;
    } cases[] = {{540, 0}, {570, 1}, {600, 2}, {539, -1}, {555, 0}, {601, 2}};
    for (const TCase &c : cases)
        EXPECT_EQ(list.IndexOfTime(day + c.Minute / 1440.0), c.Index) << c.Minute;
}
