/*
 * Checks a schedule day's opening and closing events: parsing times, changing intervals,
 * searching, packing, writing spans out and marking changes. Times are short texts turned into
 * fractions of a day, and the resulting events are read back as texts to compare. Put adds raw
 * events and so can build a redundant sequence, while Open goes through SetInterval, which merges
 * spans. The interval rules are checked both by named cases and by random edits compared with a
 * minute array.
 */
#include "logcapture_helper.h"
#include "scheduleday.h"

#include "base/exceptions.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QStringList>

#include <gtest/gtest.h>

#include <array>

namespace {

// "o08:00" opens at 08:00, "c12:00:30" closes at 12:00:30.
TDateTime TimeOfText(const QString &Text)
{
    const QStringList parts = Text.split(QLatin1Char(':'));
    // A missing part counts as 0, because value() gives an empty text there and toInt makes 0 of
    // it. "12:00:30" gives 43230 seconds, about 0.50035 of a day; "24:00" gives exactly 1.0.
    const int seconds = parts.value(0).toInt() * 3600 + parts.value(1).toInt() * 60 + parts.value(2).toInt();
    return seconds / 86400.0;
}

// The events as they stand ("o08:00" opens at 08:00, "c12:00:30" closes at 12:00:30).
void Put(TScheduleDay &Day, const QStringList &Events)
{
    for (const QString &e : Events)
        Day.AddEvent(new TScheduleTime(TimeOfText(e.mid(1)), e.startsWith(QLatin1Char('o'))));
}

QStringList Events(const TScheduleDay &Day)
{
    QStringList texts;
    for (int i = 0; i < Day.Count(); ++i) {
        const TScheduleTime *e = Day.GetEvent(i);
        // Seconds do not show: in the Pack cases a closing at 08:00:30 reads back as "c08:01".
        texts << QString(e->FOpen ? u'o' : u'c') + e->TimeText();
    }
    return texts;
}

// A day made of the spans given ("08:00-12:00"), each opened with SetInterval.
void Open(TScheduleDay &Day, const QStringList &Spans)
{
    for (const QString &s : Spans) {
        const QStringList ends = s.split(QLatin1Char('-'));
        Day.SetInterval(true, TimeOfText(ends[0]), TimeOfText(ends[1]));
    }
}

TEST(ScheduleTime, FromFractionOrText)
{
    struct Case
    {
        QString Text;
        TDateTime Value;
        QString Shown;
    } cases[] = {
        {QStringLiteral("00:00"), 0.0, QStringLiteral("00:00")},
        {QStringLiteral("08:30"), 510 / 1440.0, QStringLiteral("08:30")},
        {QStringLiteral("23:59"), 1439 / 1440.0, QStringLiteral("23:59")},
        {QStringLiteral("24:00"), 1.0, QStringLiteral("24:00")},
    };
    for (const Case &c : cases) {
        const TScheduleTime t(c.Text, true);
        EXPECT_DOUBLE_EQ(t.Time(), c.Value) << c.Text.toStdString();
        EXPECT_EQ(t.TimeText(), c.Shown);
        EXPECT_TRUE(t.FOpen);
    }
    EXPECT_DOUBLE_EQ(TScheduleTime(3.25, false).Time(), 0.25) << "above 1.0 only the fraction counts";
    EXPECT_DOUBLE_EQ(TScheduleTime(1.0, false).Time(), 1.0) << "1.0 stays the end of the day";
    for (const char *bad : {"8:00", "08.00", "24:01", "25:00", "08:60", "", "08:000"}) {
        // The message is checked as well as the type, so the exception is caught here; ADD_FAILURE
        // runs only when the constructor accepts the text.
        try {
            TScheduleTime t(QString::fromLatin1(bad), true);
            ADD_FAILURE() << bad;
        } catch (const EDateTimeError &e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Invalid time '")))
                << e.Message().toStdString();
        }
    }
}

// Bridging shows the rule: with 08:00-10:00 and 12:00-14:00 open, opening 09:00-13:00 drops the
// closing at 10:00 and the opening at 12:00. No event is added at 09:00 or 13:00, as the day is
// already open at both, so o08:00 and c14:00 remain.
TEST(ScheduleDay, SetIntervalCases)
{
    struct Case
    {
        const char *Name;
        QStringList Spans; // opened first
        bool Open;
        QString Start, Stop;
        QStringList Expected;
    } cases[] = {
        {"open joins the span that ends at its start",
         {"08:00-12:00"},
         true,
         "12:00",
         "13:00",
         {"o08:00", "c13:00"}},
        {"closed splits a span",
         {"08:00-17:00"},
         false,
         "09:00",
         "10:00",
         {"o08:00", "c09:00", "o10:00", "c17:00"}},
        {"to the end of the day on an empty day", {}, true, "08:00", "24:00", {"o08:00", "c24:00"}},
        {"open inside an open span changes nothing",
         {"08:00-17:00"},
         true,
         "09:00",
         "10:00",
         {"o08:00", "c17:00"}},
        {"open bridges two spans",
         {"08:00-10:00", "12:00-14:00"},
         true,
         "09:00",
         "13:00",
         {"o08:00", "c14:00"}},
        {"open ending where the next span starts",
         {"12:00-14:00"},
         true,
         "08:00",
         "12:00",
         {"o08:00", "c14:00"}},
        {"closed over a whole span removes it",
         {"08:00-10:00", "12:00-14:00"},
         false,
         "07:00",
         "11:00",
         {"o12:00", "c14:00"}},
        {"closed at the start of a span", {"08:00-12:00"}, false, "08:00", "09:00", {"o09:00", "c12:00"}},
        {"closed at the end of a span", {"08:00-12:00"}, false, "11:00", "12:00", {"o08:00", "c11:00"}},
        {"closed where nothing is open", {"08:00-12:00"}, false, "13:00", "14:00", {"o08:00", "c12:00"}},
        {"open from midnight", {}, true, "00:00", "06:00", {"o00:00", "c06:00"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TScheduleDay day(QStringLiteral("1"));
        Open(day, c.Spans);
        // Opening the first spans changes the day too, so the mark is cleared to make the last
        // check speak for the SetInterval under test alone.
        day.SetSaved();
        day.SetInterval(c.Open, TimeOfText(c.Start), TimeOfText(c.Stop));
        EXPECT_EQ(Events(day), c.Expected);
        // The mark is expected even where the events stay the same, as when 09:00-10:00 is opened
        // inside 08:00-17:00.
        EXPECT_TRUE(day.IsSelfChanged());
    }
}

TEST(ScheduleDay, SearchAndState)
{
    TScheduleDay day(QStringLiteral("1"));
    // Gives four events: 0 opens at 08:00, 1 closes at 12:00, 2 opens at 13:00, 3 closes at 17:00.
    // FindTime gives the first index not before the time, IndexAfter the first one later than it.
    // So 12:00 gives 1 and 2, 12:30 gives 2 for both, and 23:00 gives 4, the event count.
    Open(day, {QStringLiteral("08:00-12:00"), QStringLiteral("13:00-17:00")});
    struct Case
    {
        QString At;
        int Find;
        bool Exact;
        int After;
        bool Open;
    } cases[] = {
        {"07:00", 0, false, 0, false}, {"08:00", 0, true, 1, true},   {"10:00", 1, false, 1, true},
        {"12:00", 1, true, 2, false},  {"12:30", 2, false, 2, false}, {"13:00", 2, true, 3, true},
        {"17:00", 3, true, 4, false},  {"23:00", 4, false, 4, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.At.toStdString());
        const TDateTime t = TimeOfText(c.At);
        // Starts as the opposite of the expected value, so the check fails if FindTime leaves it
        // unset.
        bool exact = !c.Exact;
        EXPECT_EQ(day.FindTime(t, exact), c.Find);
        EXPECT_EQ(exact, c.Exact);
        EXPECT_EQ(day.IndexAfter(t), c.After);
        EXPECT_EQ(day.IsOpenAt(t), c.Open) << "open at an opening time, closed at a closing time";
        // At 07:00 this asks GetEvent for index -1, and at 23:00 the next check asks for index 4
        // of four events, so GetEvent has to accept indexes just outside the list.
        EXPECT_EQ(day.EventAtOrBefore(t), day.GetEvent(c.After - 1));
        EXPECT_EQ(day.NextEvent(t), day.GetEvent(c.After));
    }
    EXPECT_TRUE(day.IsOpenInSpan(TimeOfText("11:00"), TimeOfText("12:00")));
    // The opening at 13:00 sits on the end of the span and does not count, as the end is
    // exclusive.
    EXPECT_FALSE(day.IsOpenInSpan(TimeOfText("12:00"), TimeOfText("13:00")));
    EXPECT_EQ(day.FirstEvent(), day.GetEvent(0));
    day.ClearEvents();
    EXPECT_EQ(day.FirstEvent(), nullptr);
    EXPECT_FALSE(day.IsOpenAt(0.5));
    bool exact = true;
    EXPECT_EQ(day.FindTime(0.5, exact), 0);
    EXPECT_FALSE(exact);
}

TEST(ScheduleDay, SpansMatchAMinuteModel)
{
    // Many random changes, each checked minute by minute against a plain array of the day.
    QRandomGenerator random(4711);
    for (int round = 0; round < 40; ++round) {
        TScheduleDay day(QStringLiteral("1"));
        std::array<bool, 1440> model{};
        for (int step = 0; step < 30; ++step) {
            const int a = int(random.bounded(1440));
            // The end lies between a + 1 and 1440, so a span is never empty and can reach the end
            // of the day: with a = 1439, bounded(1) gives 0 and b is 1440, passed as 1.0.
            const int b = a + 1 + int(random.bounded(1440 - a));
            const bool open = random.bounded(3) != 0;
            day.SetInterval(open, a / 1440.0, b / 1440.0);
            for (int m = a; m < b; ++m)
                model[size_t(m)] = open;
            // The whole day is compared, not just a to b, so an edit that disturbs a distant span
            // is caught at the step that made it.
            for (int m = 0; m < 1440; ++m) {
                ASSERT_EQ(day.IsOpenAt(m / 1440.0), model[size_t(m)])
                    << "round " << round << " step " << step << " minute " << m;
            }
            // The minute check cannot see redundant events: o08:00, o09:00, c10:00 has the same
            // open minutes as o08:00, c10:00. Neighbours are therefore compared for order and
            // alternation as well; a day with fewer than two events passes.
            for (int i = 1; i < day.Count(); ++i) {
                ASSERT_LT(day.GetEvent(i - 1)->Time(), day.GetEvent(i)->Time()) << "sorted, no duplicates";
                ASSERT_NE(day.GetEvent(i - 1)->FOpen, day.GetEvent(i)->FOpen) << "alternating";
            }
        }
    }
}

// Pack drops an event that repeats the state before it, and both events of a span that is too
// short. In c07:00, o08:00, c08:00:30, o09:00, c10:00 the 30-second span goes, while the same span
// as the first two events stays.
TEST(ScheduleDay, PackCases)
{
    TLogCapture log;
    struct Case
    {
        const char *Name;
        QStringList Events;
        QStringList Expected;
        int Redundant;
        int TooShort;
    } cases[] = {
        {"a redundant opening", {"o08:00", "o09:00", "c10:00"}, {"o08:00", "c10:00"}, 1, 0},
        {"a too short span inside",
         {"c07:00", "o08:00", "c08:00:30", "o09:00", "c10:00"},
         {"c07:00", "o09:00", "c10:00"},
         0,
         1},
        {"a too short span of the first two events stays",
         {"o08:00", "c08:00:30"},
         {"o08:00", "c08:01"},
         0,
         0},
        {"the alternating form is kept",
         {"o08:00", "c12:00", "o13:00", "c17:00"},
         {"o08:00", "c12:00", "o13:00", "c17:00"},
         0,
         0},
        {"two redundant closings", {"o08:00", "c09:00", "c10:00", "c11:00"}, {"o08:00", "c09:00"}, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TScheduleDay day(QStringLiteral("42"));
        Put(day, c.Events);
        const QString redundant = QStringLiteral("Redundant index deleted by packRecursion");
        const QString tooShort = QStringLiteral("Time span too short. Both times deleted");
        // The capture runs across all cases, so the counts are taken before Pack and compared as
        // differences.
        const int redundantBefore = log.Count(QStringLiteral("Pack"), redundant);
        const int shortBefore = log.Count(QStringLiteral("Pack"), tooShort);
        const int errorsBefore = log.ErrorCount();
        day.Pack();
        EXPECT_EQ(Events(day), c.Expected);
        EXPECT_EQ(log.Count(QStringLiteral("Pack"), redundant) - redundantBefore, c.Redundant);
        EXPECT_EQ(log.ErrorCount() - errorsBefore, c.Redundant)
            << "redundant events are errors, short spans not";
        EXPECT_EQ(log.Count(QStringLiteral("Pack"), tooShort) - shortBefore, c.TooShort);
    }
    EXPECT_TRUE(log.Text().contains(QStringLiteral("TScheduleDay"))) << "the day's class is the module";
}

// Spans written as they are stored: one insert per open span after Pack, 1.0 as "24:00".
TEST(ScheduleDay, BatchInsertSpansWritesOpenSpans)
{
    struct Case
    {
        const char *Name;
        QStringList Events;
        QStringList Calls;
    } cases[] = {
        {"to the end of the day", {"o08:00", "c24:00"}, {"08:00-24:00"}},
        {"two spans", {"o08:00", "c12:00", "o13:00", "c17:00"}, {"08:00-12:00", "13:00-17:00"}},
        {"packed first", {"o08:00", "o09:00", "c10:00"}, {"08:00-10:00"}},
        {"one event only", {"o08:00"}, {}},
        {"empty", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // Records each span instead of writing it; the override ignores the list argument, so the
        // test can pass null.
        struct TSpans : TScheduleDay
        {
            using TScheduleDay::TScheduleDay;
            QStringList Calls;
            void BatchInsertSpan(IBatchCallList *, const QString &Open, const QString &Close) override
            {
                Calls << Open + u'-' + Close;
            }
        } day(QStringLiteral("7"));
        Put(day, c.Events);
        // This call packs by itself: o08:00, o09:00, c10:00 yields one span although the test
        // never calls Pack. A lone opening has no closing to pair with and yields none.
        day.BatchInsertSpans(nullptr);
        EXPECT_EQ(day.Calls, c.Calls);
    }
}

// A stored span marks neither the day nor its owner; a drawn one marks both.
TEST(ScheduleDay, LoadedSpanMarksNothing)
{
    TScheduleDay owner(QStringLiteral("9"));
    TScheduleDay day(QStringLiteral("9"), QString(), &owner);
    day.AddOpeningTime(QStringLiteral("08:00"), QStringLiteral("24:00"));
    EXPECT_EQ(Events(day), (QStringList{"o08:00", "c24:00"}));
    EXPECT_TRUE(day.IsSaved());
    EXPECT_TRUE(owner.IsSaved());
    EXPECT_EQ(day.Owner(), &owner);
    EXPECT_THROW(day.AddOpeningTime(QStringLiteral("8:00"), QStringLiteral("09:00")), EDateTimeError);
    EXPECT_EQ(day.Count(), 2) << "a malformed stored time changes nothing";
    // Closing an hour inside 08:00-24:00 is an edit, so the day is marked itself and its owner is
    // marked through the child.
    day.SetInterval(false, TimeOfText("12:00"), TimeOfText("13:00"));
    EXPECT_TRUE(day.IsSelfChanged());
    EXPECT_TRUE(owner.IsChildChanged());
}

} // namespace
