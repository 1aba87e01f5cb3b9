/*
 * Checks a time of day held as minutes from 0 to 1440 and edited as two digits of hours and two of
 * minutes. Parsing and formatting are tested alone, then the editor object is driven with typed
 * characters, pastes, steps, limits, Home and End, and its value, text and result flags are read.
 * A pending digit, a refused text, the active part and the step size carry over from one call to
 * the next, so the order of calls inside a test matters.
 */
#include "shell/core/hmvalue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ParseCase
{
    const char *Text;
    bool Valid;
    // Minutes since midnight; compared only when Valid is true.
    int Minutes;
};

class ParseHMTextTest : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(ParseHMTextTest, ReadsHoursAndMinutes)
{
    const ParseCase &c = GetParam();
    // No valid text gives -7, so finding it afterwards proves that a failed parse leaves the
    // caller's variable alone.
    int v = -7;
    EXPECT_EQ(ParseHMText(QString::fromUtf8(c.Text), QLatin1Char(':'), v), c.Valid) << c.Text;
    if (c.Valid)
        EXPECT_EQ(v, c.Minutes) << c.Text;
    else
        EXPECT_EQ(v, -7) << c.Text;
}

// With a separator the text is hours and minutes, 7:59 = 7 * 60 + 59 = 479, and the minutes must
// stay below 60. Without one the whole number is minutes, so 90 is 01:30 and 1441 is already past
// the day. Blanks around the text are accepted.
INSTANTIATE_TEST_SUITE_P(Texts, ParseHMTextTest,
                         ::testing::Values(ParseCase{"24:00", true, 1440}, ParseCase{"24:01", false, 0},
                                           ParseCase{"7:60", false, 0}, ParseCase{"7:59", true, 479},
                                           ParseCase{"90", true, 90}, ParseCase{"1440", true, 1440},
                                           ParseCase{"1441", false, 0}, ParseCase{"25:00", false, 0},
                                           ParseCase{" 08:30 ", true, 510}, ParseCase{"", false, 0},
                                           ParseCase{":", false, 0}, ParseCase{"-5", false, 0},
                                           ParseCase{"8:3x", false, 0}, ParseCase{"00:00", true, 0}));

TEST(HMValue, FormatsTwoDigitsEachSide)
{
    EXPECT_EQ(FormatHMText(0, QLatin1Char(':')), QStringLiteral("00:00"));
    EXPECT_EQ(FormatHMText(90, QLatin1Char('.')), QStringLiteral("01.30"));
    // The end of the day keeps its own text and does not wrap round to 00:00.
    EXPECT_EQ(FormatHMText(1440, QLatin1Char(':')), QStringLiteral("24:00"));
}

// Gives a value with the default limits and no digit typed yet. The result of SetValue is dropped,
// so a start above 1440 would be lowered without the test noticing.
THMValue At(int value, THMPart part = THMPart::Hours)
{
    THMValue v;
    v.SetValue(value);
    v.SetPart(part);
    return v;
}

TEST(HMValue, TypingReplacesTheActivePartDigitByDigit)
{
    THMValue v = At(8 * 60 + 30);
    // The first digit replaces the whole part, 08 becoming 01. The second joins it, 1 * 10 + 3 =
    // 13, and the minutes stay at 30 throughout.
    THMResult r = v.TypeChar(QLatin1Char('1'));
    EXPECT_TRUE(r.Changed);
    EXPECT_EQ(v.Text(), QStringLiteral("01:30"));
    EXPECT_TRUE(v.DigitPending());
    v.TypeChar(QLatin1Char('3'));
    EXPECT_EQ(v.Text(), QStringLiteral("13:30"));
    EXPECT_FALSE(v.DigitPending());
    EXPECT_EQ(v.Part(), THMPart::Minutes); // both hour digits typed: the minutes come next

    v.TypeChar(QLatin1Char(':')); // the separator typed between them stays in the minutes
    EXPECT_EQ(v.Part(), THMPart::Minutes);
    v.TypeChar(QLatin1Char('4'));
    v.TypeChar(QLatin1Char('5'));
    EXPECT_EQ(v.Text(), QStringLiteral("13:45"));
}

TEST(HMValue, FourDigitsTypeHoursThenMinutes)
{
    struct TCase
    {
        const char *typed;
        const char *text;
    };
    // In "08::15" the two hour digits already lead to the minutes. The first separator stays
    // there, the second goes back to the hours, and so 1 and 5 replace the 08: 15:00.
    const TCase cases[] = {{"0900", "09:00"}, {"09:00", "09:00"}, {"1745", "17:45"}, {"17:4", "17:04"},
                           {"08::15", "15:00"}, {"2400", "24:00"}};
    for (const TCase &c : cases) {
        THMValue v = At(8 * 60);
        for (const char ch : std::string(c.typed))
            v.TypeChar(QLatin1Char(ch));
        EXPECT_EQ(v.Text(), QString::fromLatin1(c.text)) << c.typed;
    }
}

TEST(HMValue, TypedValuesOutsideTheLimitsBeepAndStay)
{
    THMValue v = At(8 * 60 + 30);
    v.TypeChar(QLatin1Char('2'));
    EXPECT_EQ(v.Value(), 2 * 60 + 30);
    // 25:30 is past 24:00
    THMResult r = v.TypeChar(QLatin1Char('5'));
    EXPECT_TRUE(r.Beep);
    EXPECT_FALSE(r.Changed);
    EXPECT_EQ(v.Value(), 2 * 60 + 30);
    EXPECT_FALSE(v.DigitPending()); // the flag toggles after every digit

    // minutes 7 then 9 would give 79
    THMValue m = At(7, THMPart::Minutes);
    m.TypeChar(QLatin1Char('7'));
    EXPECT_TRUE(m.TypeChar(QLatin1Char('9')).Beep);
    EXPECT_EQ(m.Value(), 7);
}

TEST(HMValue, ARefusedDigitKeepsTheTextAsTypedUntilAnotherKey)
{
    struct TCase
    {
        const char *typed;
        const char *refused;
        int value; // what the value holds under the refused text
    };
    // In "2599" the 2 gives 02:30 and the 5 would give 25:30, which is refused; the value stays at
    // 150 and both nines only beep. In "0960" the 6 is taken as 09:06 = 546 before the 0 would
    // make 60 minutes. "0830" is the counter-case without a refusal.
    const TCase cases[] = {{"2599", "25:30", 2 * 60 + 30}, {"0960", "09:60", 9 * 60 + 6}, {"2401", "24:30", 2 * 60 + 30},
                           {"0830", "", 8 * 60 + 30}};
    for (const TCase &c : cases) {
        THMValue v = At(8 * 60 + 30);
        int refusals = 0;
        for (const char ch : std::string(c.typed))
            refusals += v.TypeChar(QLatin1Char(ch)).Refused ? 1 : 0;
        EXPECT_EQ(v.RefusedText(), QString::fromLatin1(c.refused)) << c.typed;
        EXPECT_EQ(refusals, *c.refused ? 1 : 0) << c.typed; // the digits after it beep without telling again
        EXPECT_EQ(v.Value(), c.value) << c.typed;
        v.Step(1);
        EXPECT_TRUE(v.RefusedText().isEmpty()) << c.typed;
    }
}

TEST(HMValue, TypingADigitMakesTheStepOne)
{
    THMValue v;
    v.SetStepSize(15);
    v.TypeChar(QLatin1Char('1'));
    EXPECT_EQ(v.StepSize(), 1);
    EXPECT_EQ(v.Value(), 60);
    // The digit has just lowered the step to 1, so it is raised again to show that a character
    // other than a digit leaves it alone.
    v.SetStepSize(15);
    v.TypeChar(QLatin1Char('x'));
    EXPECT_EQ(v.StepSize(), 15);
}

TEST(HMValue, PasteTakesValidTextsOnly)
{
    struct
    {
        const char *Text;
        int Expected;
        // A refused paste beeps and leaves the starting 600 in place.
        bool Beep;
    } cases[] = {{"24:00", 1440, false}, {"24:01", 600, true}, {"7:60", 600, true}, {"90", 90, false}};
    for (const auto &c : cases) {
        THMValue v = At(600);
        THMResult r = v.Paste(QString::fromUtf8(c.Text));
        EXPECT_EQ(v.Value(), c.Expected) << c.Text;
        EXPECT_EQ(r.Beep, c.Beep) << c.Text;
    }
    THMValue stepped;
    // Paste also checks the step: 20 is no multiple of 15 and is refused, 45 = 3 * 15 is taken.
    stepped.SetStepSize(15);
    EXPECT_TRUE(stepped.Paste(QStringLiteral("00:20")).Beep);
    EXPECT_FALSE(stepped.Paste(QStringLiteral("00:45")).Beep);
    EXPECT_EQ(stepped.Value(), 45);
}

TEST(HMValue, StepsClampSilently)
{
    struct
    {
        int Start;
        THMPart Part;
        int Step;
        int Delta;
        int Expected;
    } cases[] = {
        {1440, THMPart::Hours, 1, 1, 1440}, {1440, THMPart::Minutes, 1, 1, 1440},
        {30, THMPart::Hours, 1, -1, 0},     {30, THMPart::Minutes, 15, 1, 45},
        {30, THMPart::Hours, 1, 2, 150},    {10, THMPart::Hours, 25, 1, 60}, // 60 rounded to 2 steps of 25
        {10, THMPart::Minutes, 15, -3, 0},
    };
    // An hour step with a step size of 25 moves by 2 * 25 = 50, so 10 becomes 60. Results past the
    // day are cut to 0 or 1440, as 10 - 3 * 15 = -35 is to 0, and Changed is set only if the value
    // really moved.
    for (const auto &c : cases) {
        THMValue v = At(c.Start, c.Part);
        v.SetStepSize(c.Step);
        THMResult r = v.Step(c.Delta);
        EXPECT_EQ(v.Value(), c.Expected) << c.Start << " " << c.Delta;
        EXPECT_FALSE(r.Beep);
        EXPECT_EQ(r.Changed, c.Start != c.Expected);
    }
}

TEST(HMValue, ValueIsClampedWithABeep)
{
    THMValue v;
    THMResult r = v.SetValue(1500);
    EXPECT_EQ(v.Value(), 1440);
    EXPECT_TRUE(r.Beep);
    EXPECT_TRUE(r.Changed);
    // The value is already there and within the limits, so neither flag is set.
    r = v.SetValue(1440);
    EXPECT_FALSE(r.Beep);
    EXPECT_FALSE(r.Changed);
    v.SetMinValue(60);
    r = v.SetValue(5);
    EXPECT_EQ(v.Value(), 60);
    EXPECT_TRUE(r.Beep);
}

TEST(HMValue, LimitsStayInsideTheDay)
{
    THMValue v;
    // The minimum stops at 1439 to keep it below the maximum of 1440, and the value, 0 until now,
    // is pulled up to it.
    v.SetMinValue(1440);
    EXPECT_EQ(v.MinValue(), 1439);
    EXPECT_EQ(v.MaxValue(), 1440);
    EXPECT_EQ(v.Value(), 1439);

    THMValue n;
    n.SetMinValue(-5);
    n.SetMaxValue(-5);
    n.SetMaxValue(0);
    EXPECT_EQ(n.MinValue(), 0);
    EXPECT_EQ(n.MaxValue(), 1440);
    n.SetMaxValue(5000);
    EXPECT_EQ(n.MaxValue(), 1440);

    THMValue p;
    // The limit set last wins and pushes the other one minute beyond it: a maximum of 300 moves
    // the minimum from 600 to 299, and a minimum of 400 then moves the maximum to 401. The value
    // follows into the new range.
    p.SetMinValue(600);
    p.SetMaxValue(300);
    EXPECT_EQ(p.MaxValue(), 300);
    EXPECT_EQ(p.MinValue(), 299);
    EXPECT_EQ(p.Value(), 300);
    p.SetMinValue(400);
    EXPECT_EQ(p.MaxValue(), 401);
}

TEST(HMValue, HomeEndAndClear)
{
    THMValue v = At(8 * 60 + 30);
    v.Home();
    EXPECT_EQ(v.Value(), 30);
    v = At(8 * 60 + 30, THMPart::Minutes);
    // Home sets only the active part to 0, and End raises minutes to 59: 08:30 becomes 08:00 =
    // 480, then 08:59 = 539.
    v.Home();
    EXPECT_EQ(v.Value(), 480);
    v.End();
    EXPECT_EQ(v.Value(), 539);

    THMValue e = At(30);
    EXPECT_TRUE(e.End().Beep); // 24:30 is past the day: lowered to 23:30
    EXPECT_EQ(e.Value(), 23 * 60 + 30);

    THMValue lim = At(100, THMPart::Minutes);
    lim.SetMaxValue(110);
    // 100 is 01:40, so End aims at 01:59 = 119 and is cut to the maximum of 110 with a beep.
    THMResult r = lim.End();
    EXPECT_TRUE(r.Beep);
    EXPECT_EQ(lim.Value(), 110);

    THMValue c = At(500, THMPart::Minutes);
    c.SetMinValue(15);
    // Clear goes to the minimum, not to 0, and makes the hours the active part again.
    c.Clear();
    EXPECT_EQ(c.Value(), 15);
    EXPECT_EQ(c.Part(), THMPart::Hours);
}

TEST(HMValue, HourMinuteTimeAndText)
{
    THMValue v;
    v.SetHour(7);
    v.SetMinute(45);
    EXPECT_EQ(v.Value(), 465);
    // Time is a fraction of a day: 0.5 * 1440 = 720 minutes.
    v.SetTime(0.5);
    EXPECT_EQ(v.Value(), 720);
    EXPECT_DOUBLE_EQ(v.Time(), 0.5);
    EXPECT_TRUE(v.SetText(QStringLiteral("7:60")).Beep);
    EXPECT_EQ(v.Value(), 720);
    v.SetText(QStringLiteral("23:15"));
    EXPECT_EQ(v.Text(), QStringLiteral("23:15"));
}

} // namespace
