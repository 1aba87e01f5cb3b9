/*
 * Tests the arithmetic and the text rules behind a spin edit as plain functions, without a widget.
 * The tables cover clamping to limits, step sizes, reading typed text, refusing a value out of
 * range, and the timing of drags, wheel turns and key repeat. Limits are passed in with every
 * call, and a maximum below the minimum means that there are none.
 */
#include "shell/core/spinvalue.h"

#include "qtprint_helper.h"

#include <gtest/gtest.h>

TEST(SpinValueTest, CheckValueClampsToTheLimits)
{
    struct Case
    {
        // Strict applies both limits in full. Otherwise a minimum holds only when negative and a
        // maximum only when positive, so -1 against a minimum of 0 is left alone.
        bool strict;
        // The value is wider than the limits, so that a number one past the largest default limit
        // can be passed in and seen to be clamped instead of wrapping round.
        qint64 value;
        int min, max;
        qint64 expected;
        bool clamped;
    } cases[] = {
        {true, 5, 10, 20, 10, true},
        {true, 25, 10, 20, 20, true},
        {true, 15, 10, 20, 15, false},
        {true, 10, 10, 20, 10, false},
        {true, 5, 10, 0, 5, false}, // MaxValue < MinValue: no limits
        {true, 1LL << 40, 10, 0, 1LL << 40, false},
        {false, 1, 10, 20, 1, false},  // on the way to a valid value
        {false, -5, -3, 20, -3, true}, // a negative minimum always holds
        {false, 25, 10, 20, 20, true}, // a positive maximum always holds
        {false, 5, -10, 0, 5, false},  // a maximum of 0 holds only when strict
        {true, 5, -10, 0, 0, true},
        {false, -1, 0, 20, -1, false},
        {true, qint64(SpinDefaultMaxValue) + 1, SpinDefaultMinValue, SpinDefaultMaxValue, SpinDefaultMaxValue,
         true},
        {true, qint64(SpinDefaultMinValue) - 1, SpinDefaultMinValue, SpinDefaultMaxValue, SpinDefaultMinValue,
         true},
    };
    for (const Case &c : cases) {
        const TSpinCheck r = CheckSpinValue(c.strict, c.value, c.min, c.max);
        EXPECT_EQ(r.Value, c.expected)
            << c.value << " in " << c.min << ".." << c.max << " strict " << c.strict;
        EXPECT_EQ(r.Clamped, c.clamped) << c.value << " in " << c.min << ".." << c.max;
    }
}

TEST(SpinValueTest, StepsWithTheShiftFactor)
{
    struct Case
    {
        // Factors below 1 are raised to 1 by NormalShiftFactor, so holding Shift can neither stop
        // the stepping nor turn it round.
        int increment, factor;
        bool shift;
        qint64 step;
    } cases[] = {
        {1, 10, false, 1},
        {1, 10, true, 10},
        {5, NormalShiftFactor(0), true, 5}, // a factor of 0 becomes 1
        {5, NormalShiftFactor(-3), true, 5},
        {7, NormalShiftFactor(3), true, 21},
        {2000000000, 10, true, 20000000000LL}, // computed in 64 bits
    };
    for (const Case &c : cases)
        EXPECT_EQ(SpinStep(c.increment, c.factor, c.shift), c.step) << c.increment << " x " << c.factor;
}

TEST(SpinValueTest, TextValueAndCut)
{
    // The second argument is the fallback, returned for a text that is not a 32-bit integer.
    EXPECT_EQ(SpinTextValue("42", 10), 42);
    EXPECT_EQ(SpinTextValue("-7", 10), -7);
    EXPECT_EQ(SpinTextValue("", 10), 10);
    EXPECT_EQ(SpinTextValue("4x", 10), 10);
    EXPECT_EQ(SpinTextValue("2147483648", -5), -5); // beyond 32 bits is not an integer
    // Values outside 32 bits are cut to the nearest end of the range; a plain cast of 1 shifted
    // left by 40 would give 0.
    EXPECT_EQ(SpinValueToInt(1LL << 40), 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int, so negating it would not
    // give an int constant.
    EXPECT_EQ(SpinValueToInt(-(1LL << 40)), -2147483647 - 1);

    // The result is the value within the limits that lies nearest to 0: the lower limit for
    // 10..20, the upper one for -20..-10, and 0 itself when the range spans it.
    EXPECT_EQ(SpinCutValue(10, 20), 10);
    EXPECT_EQ(SpinCutValue(-20, -10), -10);
    EXPECT_EQ(SpinCutValue(-5, 5), 0);
    EXPECT_EQ(SpinCutValue(10, 0), 0); // no limits: 0 itself
}

TEST(SpinValueTest, TypedCharacters)
{
    const QChar sep = u'.';
    struct Case
    {
        // Of the control characters, 3 passes even with the editor disabled, 8 needs it enabled,
        // and 13 is refused although it is enabled.
        char16_t key;
        bool editorEnabled;
        bool valid;
    } cases[] = {
        {u'5', true, true},  {u'-', true, true},   {u'+', true, true}, {u'.', true, true},
        {u'a', true, false}, {u' ', true, false},  {8, true, true},    {13, true, false},
        {3, true, true},     {u'5', false, false}, {8, false, false},  {3, false, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsValidSpinChar(QChar(c.key), c.editorEnabled, sep), c.valid)
            << int(c.key) << c.editorEnabled;

    // A number stands as typed, past a limit too (leaving the edit refuses it); what is no number does not.
    EXPECT_TRUE(SpinTypedTextAllowed("1"));
    EXPECT_TRUE(SpinTypedTextAllowed("21"));
    EXPECT_TRUE(SpinTypedTextAllowed("-4"));
    EXPECT_FALSE(SpinTypedTextAllowed("-"));
    EXPECT_FALSE(SpinTypedTextAllowed("99999999999999999999")); // past 64 bits
}

TEST(SpinValueTest, RangeRefusal)
{
    struct TCase
    {
        const char *text;
        int min, max;
        // Empty means no refusal. That includes texts that are no number at all, since there is
        // nothing to compare with the limits.
        const char *refusal;
    };
    const TCase cases[] = {
        {"70000", 0, 65535, "Integer is too large: it can be no larger than 65535."},
        {"65535", 0, 65535, ""},
        {"150", 0, 100, "Integer is too large: it can be no larger than 100."},
        {"1", 10, 20, "Integer is too small: it must be at least 10."},
        {"-4", -3, 20, "Integer is too small: it must be at least -3."},
        {"99999999999", 1, 9999, "Integer is too large: it can be no larger than 9999."},
        // Without limits the value must still be a 32-bit one.
        {"99999999999", 10, 0, "Integer is too large: it can be no larger than 2147483647."},
        {"5", 10, 0, ""},
        {"", 10, 20, ""},
        {"abc", 10, 20, ""},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(SpinRangeRefusal(QString::fromLatin1(c.text), c.min, c.max), QString::fromLatin1(c.refusal))
            << c.text;
}

TEST(SpinValueTest, DragWheelAndRepeat)
{
    EXPECT_TRUE(SpinDragSpins(0, -10, false));
    EXPECT_TRUE(SpinDragSpins(4, -10, false));
    EXPECT_FALSE(SpinDragSpins(5, -10, false)); // |dx| must be below |dy div 2|
    EXPECT_FALSE(SpinDragSpins(0, 1, false));   // 1 div 2 = 0
    EXPECT_FALSE(SpinDragSpins(0, 0, false));
    EXPECT_TRUE(SpinDragSpins(30, 0, true)); // once spinning, any move spins

    // A step is 120 units, and the division cuts toward zero, so -119 gives no step rather than
    // one step back.
    EXPECT_EQ(SpinWheelSteps(120), 1);
    EXPECT_EQ(SpinWheelSteps(60), 0);
    EXPECT_EQ(SpinWheelSteps(-240), -2);
    EXPECT_EQ(SpinWheelSteps(-119), 0);

    // Each setting adds 250 ms to the first delay: 0 gives 250 and 3 gives (3 + 1) * 250 = 1000.
    EXPECT_EQ(SpinInitRepeatDelay(0), 250);
    EXPECT_EQ(SpinInitRepeatDelay(3), 1000);
    EXPECT_EQ(SpinRepeatDelay(0), 400); // 2.5 a second
    EXPECT_EQ(SpinRepeatDelay(31), 33); // 30 a second
    // The way back from a rate to a setting has to agree with the two ends above: 30 a second is
    // 31, and 2.5 a second is 0.
    EXPECT_EQ(KeyboardSpeedOfRate(30), 31);
    EXPECT_EQ(KeyboardSpeedOfRate(2.5), 0);
}
