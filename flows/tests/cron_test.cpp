// Timers: text form, server text, reading, the check while typing, firing times and the list.
#include "cron.h"

#include "modeltestbed_helper.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <memory>

namespace {

// Builds a moment with zero seconds, which is why expected texts in the tables end in ":00".
TDateTime At(int Year, int Month, int Day, int Hour, int Minute)
{
    return ComposeDateTime(EncodeDate(Year, Month, Day), EncodeTime(Hour, Minute, 0));
}

// Turns an invalid moment into "none", so the tables can hold "no firing" as a plain string beside
// real times and compare both the same way.
QString Text(TDateTime Value)
{
    return IsValidDateTime(Value) ? DateTimeToIsoStr(Value) : QStringLiteral("none");
}

// A timer with the given field texts (an empty text leaves the field unset).
std::unique_ptr<TCron> Timer(const QString &Year, const QString &Month, const QString &Day,
                             const QString &WDay, const QString &Hour, const QString &Minute, int Action = 1)
{
    // A new timer already holds hour 0 and minute 0, so Clear has to come first. Without it the
    // timer would not start from empty fields, which the cases with an unset hour depend on.
    auto cron = std::make_unique<TCron>();
    cron->Clear();
    cron->SetFieldText(cfYear, Year);
    cron->SetFieldText(cfMonth, Month);
    cron->SetFieldText(cfDay, Day);
    cron->SetFieldText(cfWDay, WDay);
    cron->SetFieldText(cfHour, Hour);
    cron->SetFieldText(cfMinute, Minute);
    // The default action is 1, unlike the 0 of a new timer, so the list tests can set two timers
    // at the same hour against each other just by passing 0 for one of them.
    cron->SetAction(Action);
    return cron;
}

} // namespace

// The text is rebuilt from the stored values, not remembered. A run of two stays a list, as in
// "8,9", while three neighbours become "1-3". Minutes 0, 1, 2, 3, 5, 7 give "0-3,5,7", because 5
// and 7 are not neighbours.
TEST(CronText, RunsOfThreeOrMoreAreWrittenAsRanges)
{
    struct Case
    {
        TCronField Field;
        QList<int> Values;
        QString Text;
    };
    const QList<Case> cases = {
        {cfMinute, {0, 1, 2, 3, 5, 7}, QStringLiteral("0-3,5,7")},
        {cfHour, {8, 9}, QStringLiteral("8,9")},
        {cfDay, {1, 2, 3}, QStringLiteral("1-3")},
        {cfMonth, {10, 12}, QStringLiteral("10,12")},
        {cfWDay, {}, QString()},
        {cfYear, {2030, 2031, 2032, 2040}, QStringLiteral("2030-2032,2040")},
    };
    for (const Case &c : cases) {
        TCron cron;
        cron.Clear();
        // Values go in one by one through SetHasVal, so this checks the writer without relying on
        // the reader of field texts.
        for (int v : c.Values)
            cron.SetHasVal(c.Field, v, true);
        EXPECT_EQ(cron.GetFieldText(c.Field), c.Text) << c.Text.toStdString();
        // A field counts as set exactly when it holds a value; the weekday case with no values
        // must be unset and give an empty text.
        EXPECT_EQ(cron.IsSet(c.Field), !c.Values.isEmpty());
    }
}

// A malformed item ends the reading, but a well-formed value out of range is merely skipped. So
// "3,x,7" keeps 3 and loses the 7, while "0,13,2" for months drops 0 and 13 and still reaches 2. A
// range is clipped to the field: minutes "58-62" leave 58 and 59, written as a list since they are
// only two. Reversed bounds are swapped, so "9-5" becomes "5-9", and a half-finished range such as
// "4-" keeps its first number.
TEST(CronText, ReadingCutsAtTheFirstBadItemAndIgnoresValuesOutOfRange)
{
    struct Case
    {
        TCronField Field;
        QString Input;
        QString Stored;
    };
    const QList<Case> cases = {
        {cfHour, QStringLiteral("9-5"), QStringLiteral("5-9")},
        {cfMinute, QStringLiteral("3,x,7"), QStringLiteral("3")},
        {cfMinute, QStringLiteral("4-"), QStringLiteral("4")},
        {cfMinute, QStringLiteral("4-y"), QStringLiteral("4")},
        {cfMinute, QStringLiteral("58-62"), QStringLiteral("58,59")},
        {cfMonth, QStringLiteral("0,13,2"), QStringLiteral("2")},
        {cfDay, QStringLiteral(",5"), QString()},
        {cfYear, QStringLiteral("2031-2029"), QStringLiteral("2029-2031")},
    };
    for (const Case &c : cases) {
        TCron cron;
        cron.Clear();
        cron.SetFieldText(c.Field, c.Input);
        // Compares the text written back from the stored values, so the expectation is the
        // normalised form and not the input.
        EXPECT_EQ(cron.GetFieldText(c.Field), c.Stored) << c.Input.toStdString();
    }
}

TEST(CronText, SettingTheSameTextChangesNothingAndANewOneMarksTheTimerChanged)
{
    TCron cron;
    // A fresh timer is new, not saved. Marking it saved first gives a clean state in which a later
    // change can be seen.
    cron.SetSaved();
    // Hour 0 is already the default, so this text stores the same set and must leave the saved
    // state alone.
    cron.SetFieldText(cfHour, QStringLiteral("0"));
    EXPECT_TRUE(cron.IsSaved());
    cron.SetFieldText(cfHour, QStringLiteral("0,1"));
    EXPECT_TRUE(cron.IsSelfChanged());
    // Resets the state again, so that the next check sees only the effect of adding a value that
    // is already there.
    cron.SetSaved();
    cron.SetHasVal(cfHour, 1, true);
    EXPECT_TRUE(cron.IsSaved());
    // Taking out the last value unsets the field. It does not fall back to the default hour 0, and
    // the timer counts as changed.
    cron.SetHasVal(cfHour, 0, false);
    cron.SetHasVal(cfHour, 1, false);
    EXPECT_FALSE(cron.IsSet(cfHour));
    EXPECT_TRUE(cron.IsSelfChanged());
}

TEST(CronText, ANewTimerFiresEveryDayAtMidnightWithActionZero)
{
    TCron cron;
    EXPECT_TRUE(cron.IsNew());
    EXPECT_EQ(cron.Id(), 0);
    EXPECT_EQ(cron.Action(), 0);
    EXPECT_EQ(cron.GetFieldText(cfHour), QStringLiteral("0"));
    EXPECT_EQ(cron.GetFieldText(cfMinute), QStringLiteral("0"));
    // Day, weekday and month are unset and therefore do not restrict the search. From 10:15 on the
    // 17th, today's midnight has passed, so the next one is the 18th.
    EXPECT_EQ(Text(cron.NextTime(At(2026, 12, 17, 10, 15))), QStringLiteral("2026-12-18 00:00:00"));
}

// When both day fields are unset, both are sent as full ranges. Once one is set, the other stays
// empty: in NextTime a match in either day field is enough, and under that rule a full range
// beside "1-5" would let every day through. An unset month is sent as "1-12", an unset year as an
// empty text.
TEST(CronText, TheServerGetsTheFullRangeOfAnUnsetFieldExceptYearAndTheOtherDayField)
{
    struct Case
    {
        QString Day, WDay;
        QString DayText, WDayText;
    };
    const QList<Case> cases = {
        {QString(), QString(), QStringLiteral("1-31"), QStringLiteral("1-7")},
        {QString(), QStringLiteral("1-5"), QString(), QStringLiteral("1-5")},
        {QStringLiteral("1,15"), QString(), QStringLiteral("1,15"), QString()},
        {QStringLiteral("1"), QStringLiteral("7"), QStringLiteral("1"), QStringLiteral("7")},
    };
    for (const Case &c : cases) {
        auto cron = Timer(QString(), QString(), c.Day, c.WDay, QStringLiteral("8"), QStringLiteral("30"));
        EXPECT_EQ(cron->GetDBFieldText(cfYear), QString());
        EXPECT_EQ(cron->GetDBFieldText(cfMonth), QStringLiteral("1-12"));
        EXPECT_EQ(cron->GetDBFieldText(cfDay), c.DayText);
        EXPECT_EQ(cron->GetDBFieldText(cfWDay), c.WDayText);
        EXPECT_EQ(cron->GetDBFieldText(cfHour), QStringLiteral("8"));
        EXPECT_EQ(cron->GetDBFieldText(cfMinute), QStringLiteral("30"));
    }
}

// Position counts characters from 1 and is 0 when the text is good. A value too high is reported
// at the digit that exceeds the limit, so minute "60" gives 2, and the stray letter in "5x" is
// reported the same way. A value too low shows only once the number ends: "0,3" for months points
// at the comma, position 2. A reversed range is accepted while it is the last item, since "5-3"
// may still grow into "5-30", but "5-3,7" fails at the comma, position 4. Hour and minute may not
// be empty; month and year may.
TEST(CronCheck, KindAndPositionOfWhatIsWrong)
{
    struct Case
    {
        QString Text;
        TCronField Field;
        TCronTextKind Kind;
        int Position;
    };
    const QList<Case> cases = {
        {QString(), cfMonth, ctGood, 0},
        {QString(), cfYear, ctGood, 0},
        {QString(), cfHour, ctMissing, 0},
        {QString(), cfMinute, ctMissing, 0},
        {QStringLiteral("0-3,5,7"), cfMinute, ctGood, 0},
        {QStringLiteral("1,"), cfHour, ctMissing, 2},
        {QStringLiteral(",1"), cfMinute, ctMissing, 1},
        {QStringLiteral("1--2"), cfMinute, ctMissing, 3},
        {QStringLiteral("1,,2"), cfDay, ctMissing, 3},
        {QStringLiteral("60"), cfMinute, ctTooHigh, 2},
        {QStringLiteral("24"), cfHour, ctTooHigh, 2},
        {QStringLiteral("5x"), cfMinute, ctTooHigh, 2},
        {QStringLiteral("8"), cfWDay, ctTooHigh, 1},
        {QStringLiteral("0"), cfMonth, ctTooLow, 1},
        {QStringLiteral("0,3"), cfMonth, ctTooLow, 2},
        {QStringLiteral("5-3,7"), cfMinute, ctTooLow, 4},
        {QStringLiteral("5-5,7"), cfMinute, ctTooLow, 4},
        {QStringLiteral("5-3"), cfMinute, ctGood, 0},
        {QStringLiteral("2-4,10-12"), cfMonth, ctGood, 0},
    };
    for (const Case &c : cases) {
        const TCronTextCheck check = CheckCronFieldText(c.Text, c.Field);
        EXPECT_EQ(check.Kind, c.Kind) << c.Text.toStdString();
        EXPECT_EQ(check.Position, c.Position) << c.Text.toStdString();
    }
    // The year limits are taken from the field's own range instead of being fixed here, so the
    // checks hold whatever its first year is. That year is good, the one before is too low, and
    // six years later is too high.
    const int year = CronFieldRange(cfYear).First;
    EXPECT_EQ(CheckCronFieldText(QString::number(year), cfYear).Kind, ctGood);
    EXPECT_EQ(CheckCronFieldText(QString::number(year - 1), cfYear).Kind, ctTooLow);
    EXPECT_EQ(CheckCronFieldText(QString::number(year + 6), cfYear).Kind, ctTooHigh);
}

// Both directions include the starting moment: at 08:30 a timer for 08:30 gives that instant as
// next and as previous. Weekdays count from Monday as 1, so "1-5" asked on Saturday the 19th gives
// Monday the 21st and Friday the 18th. Day 25 with weekday 6 fires on whichever comes first, here
// Saturday the 19th. An unset hour means the timer does not fire at all.
TEST(CronFiring, NearestFiringAtOrAfterAndAtOrBefore)
{
    struct Case
    {
        QString Day, WDay, Hour, Minute;
        TDateTime From;
        QString Next, Prev;
    };
    // 17 December 2026 is a Thursday.
    const QList<Case> cases = {
        {QString(), QString(), QStringLiteral("10"), QStringLiteral("0,30"), At(2026, 12, 17, 10, 15),
         QStringLiteral("2026-12-17 10:30:00"), QStringLiteral("2026-12-17 10:00:00")},
        {QString(), QString(), QStringLiteral("8"), QStringLiteral("0,30"), At(2026, 12, 17, 7, 15),
         QStringLiteral("2026-12-17 08:00:00"), QStringLiteral("2026-12-16 08:30:00")},
        {QString(), QString(), QStringLiteral("8"), QStringLiteral("0,30"), At(2026, 12, 17, 10, 15),
         QStringLiteral("2026-12-18 08:00:00"), QStringLiteral("2026-12-17 08:30:00")},
        {QString(), QString(), QStringLiteral("8"), QStringLiteral("30"), At(2026, 12, 17, 8, 30),
         QStringLiteral("2026-12-17 08:30:00"), QStringLiteral("2026-12-17 08:30:00")},
        {QString(), QStringLiteral("1-5"), QStringLiteral("8"), QStringLiteral("0"), At(2026, 12, 19, 9, 0),
         QStringLiteral("2026-12-21 08:00:00"), QStringLiteral("2026-12-18 08:00:00")},
        {QStringLiteral("1"), QString(), QStringLiteral("0"), QStringLiteral("0"), At(2026, 12, 17, 9, 0),
         QStringLiteral("2027-01-01 00:00:00"), QStringLiteral("2026-12-01 00:00:00")},
        {QStringLiteral("25"), QStringLiteral("6"), QStringLiteral("12"), QStringLiteral("0"),
         At(2026, 12, 17, 9, 0), QStringLiteral("2026-12-19 12:00:00"),
         QStringLiteral("2026-12-12 12:00:00")},
        {QString(), QString(), QString(), QStringLiteral("0"), At(2026, 12, 17, 9, 0), QStringLiteral("none"),
         QStringLiteral("none")},
    };
    for (const Case &c : cases) {
        auto cron = Timer(QString(), QString(), c.Day, c.WDay, c.Hour, c.Minute);
        EXPECT_EQ(Text(cron->NextTime(c.From)), c.Next)
            << c.Hour.toStdString() << ':' << c.Minute.toStdString();
        EXPECT_EQ(Text(cron->PrevTime(c.From)), c.Prev)
            << c.Hour.toStdString() << ':' << c.Minute.toStdString();
    }
}

TEST(CronFiring, MonthAndYearLimitTheSearch)
{
    // A date that does not exist must end the search with an invalid moment instead of keeping it
    // running.
    auto february30 = Timer(QString(), QStringLiteral("2"), QStringLiteral("30"), QString(),
                            QStringLiteral("0"), QStringLiteral("0"));
    EXPECT_EQ(Text(february30->NextTime(At(2026, 1, 1, 0, 0))), QStringLiteral("none"));
    const int year = CronFieldRange(cfYear).First;
    // The search has to cross whole years: from June of the first year forward to March two years
    // on, and from January of year + 4 back to the same firing. Looking back from before that
    // firing finds nothing.
    auto later = Timer(QString::number(year + 2), QStringLiteral("3"), QStringLiteral("1"), QString(),
                       QStringLiteral("6"), QStringLiteral("0"));
    EXPECT_EQ(Text(later->NextTime(At(year, 6, 1, 0, 0))), QStringLiteral("%1-03-01 06:00:00").arg(year + 2));
    EXPECT_EQ(Text(later->PrevTime(At(year, 6, 1, 0, 0))), QStringLiteral("none"));
    EXPECT_EQ(Text(later->PrevTime(At(year + 4, 1, 1, 0, 0))),
              QStringLiteral("%1-03-01 06:00:00").arg(year + 2));
    // An unset starting moment is passed through as "no firing".
    EXPECT_EQ(Text(later->NextTime(DateTimeNotSet)), QStringLiteral("none"));
}

// A conflict needs two timers at the same earliest instant with different actions. Two timers at 8
// with actions 1 and 0 conflict, two with action 1 do not, and a clash at 9 does not count when
// another timer fires at 8.
TEST(CronList, NextFiringFindsTheEarliestAndTellsAConflictAtTheSameInstant)
{
    struct Case
    {
        QList<QPair<QString, int>> Timers; // hour, action
        QString Next;
        bool Conflict;
    };
    const QList<Case> cases = {
        {{{QStringLiteral("9"), 1}, {QStringLiteral("8"), 0}}, QStringLiteral("2026-12-18 08:00:00"), false},
        {{{QStringLiteral("8"), 1}, {QStringLiteral("8"), 0}}, QStringLiteral("2026-12-18 08:00:00"), true},
        {{{QStringLiteral("8"), 1}, {QStringLiteral("8"), 1}}, QStringLiteral("2026-12-18 08:00:00"), false},
        {{{QStringLiteral("9"), 1}, {QStringLiteral("9"), 0}, {QStringLiteral("8"), 0}},
         QStringLiteral("2026-12-18 08:00:00"),
         false},
        {{}, QStringLiteral("none"), false},
    };
    for (const Case &c : cases) {
        TCronList list;
        // release gives up the unique_ptr's hold, so from here the timers are reached through the
        // list and are disposed of by FreeObjects at the end of the round.
        for (const auto &t : c.Timers)
            list.Add(Timer(QString(), QString(), QString(), QString(), t.first, QStringLiteral("0"), t.second)
                         .release());
        // The moment goes in as the starting point and comes back as the firing found. With an
        // empty list it comes back invalid, together with a null timer.
        TDateTime moment = At(2026, 12, 17, 22, 0);
        // Starts as true so that the cases without a conflict prove the call writes false; the
        // PrevFiring check below starts from false for the opposite reason.
        bool conflict = true;
        TCron *found = list.NextFiring(moment, conflict);
        EXPECT_EQ(Text(moment), c.Next);
        EXPECT_EQ(conflict, c.Conflict) << c.Next.toStdString();
        EXPECT_EQ(found == nullptr, c.Timers.isEmpty());
        list.FreeObjects();
    }
    TCronList list;
    list.Add(Timer(QString(), QString(), QString(), QString(), QStringLiteral("6"), QStringLiteral("0"), 1)
                 .release());
    list.Add(Timer(QString(), QString(), QString(), QString(), QStringLiteral("6"), QStringLiteral("0"), 0)
                 .release());
    TDateTime moment = At(2026, 12, 17, 22, 0);
    bool conflict = false;
    // Both timers fire at 06:00, and the one at index 1, with action 0, is the one returned.
    EXPECT_EQ(list.PrevFiring(moment, conflict), list.GetItem(1));
    EXPECT_EQ(Text(moment), QStringLiteral("2026-12-17 06:00:00"));
    EXPECT_TRUE(conflict);
    list.FreeObjects();
}

// A timer belongs to an owner only if both the kind and the owner id match. For menu outlet 1 that
// leaves 11 and 14: timer 12 has owner id 2, and 13 has the right id but another kind.
TEST(CronList, ExtractForHandsEachOwnerItsTimersInOrder)
{
    TCronList all;
    all.Add(TCron::CreateFromRow(11, catMenuOutlet, 1, nullptr));
    all.Add(TCron::CreateFromRow(12, catMenuOutlet, 2, nullptr));
    all.Add(TCron::CreateFromRow(13, catMenuPhraseSlot, 1, nullptr));
    all.Add(TCron::CreateFromRow(14, catMenuOutlet, 1, nullptr));
    TXKQObject owner(QString(), QStringLiteral("1"));
    TCronList mine;
    // Each call takes one match out of the list and returns null when none is left. The loop ends
    // only because the timers are really removed.
    while (TCron *cron = all.ExtractFor(&owner, catMenuOutlet))
        mine.Add(cron);
    ASSERT_EQ(mine.Count(), 2);
    EXPECT_EQ(mine.GetItem(0)->Id(), 11);
    EXPECT_EQ(mine.GetItem(1)->Id(), 14);
    EXPECT_EQ(mine.GetItem(0)->Owner(), &owner);
    EXPECT_EQ(all.Count(), 2);
    // The same owner under a kind that no timer has gets nothing, and the list is left as it is.
    EXPECT_EQ(all.ExtractFor(&owner, catPhraseSlot), nullptr);
    // The extracted timers point to the owner on the stack, so they are freed while it still
    // exists. The two lists share no timer, so nothing is freed twice.
    mine.FreeObjects();
    all.FreeObjects();
}
