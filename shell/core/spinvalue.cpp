/*
 * Holds the arithmetic and text rules of a spin edit as functions without shared state. Values are
 * checked in 64 bits, so that a step or a typed number beyond the 32-bit range can still be
 * compared with the limits, and SpinValueToInt narrows them afterwards. The remaining functions
 * turn mouse, wheel and keyboard settings into steps and delays.
 */
#include "spinvalue.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

TSpinCheck CheckSpinValue(bool strict, qint64 value, int minValue, int maxValue)
{
    if (maxValue < minValue)
        return {value, false};
    if (value < minValue) {
        // With a minimum of 10, a typed 1 may still become 15 and is left alone. Below a negative
        // minimum more digits only lead further away, so -7 with a minimum of -5 becomes -5 at
        // once.
        if (strict || minValue < 0)
            return {minValue, true};
        return {value, false};
    }
    if (value > maxValue) {
        // The mirror case: with a maximum of -10, a typed -1 may still become -15.
        if (strict || maxValue > 0)
            return {maxValue, true};
        return {value, false};
    }
    return {value, false};
}

int SpinValueToInt(qint64 value)
{
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int NormalShiftFactor(int factor)
{
    return factor <= 0 ? 1 : factor;
}

qint64 SpinStep(int increment, int shiftFactor, bool shiftDown)
{
    // Both factors are widened before multiplying, as an int product could overflow.
    return shiftDown ? qint64(increment) * qint64(shiftFactor) : qint64(increment);
}

bool ParseSpinInt64(const QString &text, qint64 &value)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (ok)
        value = v;
    return ok;
}

int SpinTextValue(const QString &text, int minValue)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : minValue;
}

int SpinCutValue(int minValue, int maxValue)
{
    if (maxValue < minValue)
        return 0;
    // Limits 5..10 give 5, -10..-5 give -5 and -3..7 give 0.
    return std::max(minValue, std::min(maxValue, 0));
}

bool IsValidSpinChar(QChar key, bool editorEnabled, QChar decimalSeparator)
{
    const char16_t c = key.unicode();
    // Code 8 is Backspace, which would change the text just as a printable character does.
    if (!editorEnabled && (c == 8 || c >= 32))
        return false;
    if (c == u'+' || c == u'-' || (c >= u'0' && c <= u'9') || key == decimalSeparator)
        return true;
    return c < 32 && c != 13;
}

bool SpinTypedTextAllowed(const QString &newText)
{
    qint64 v = 0;
    return ParseSpinInt64(newText, v);
}

QString SpinRangeRefusal(const QString &text, int minValue, int maxValue)
{
    qint64 v = 0;
    if (!ParseSpinInt64(text, v))
        return {};
    const bool limited = maxValue >= minValue;
    const qint64 low = limited ? minValue : qint64(std::numeric_limits<int>::min());
    const qint64 high = limited ? maxValue : qint64(std::numeric_limits<int>::max());
    if (v < low)
        return QStringLiteral("Integer is too small: it must be at least %1.").arg(low);
    if (v > high)
        return QStringLiteral("Integer is too large: it can be no larger than %1.").arg(high);
    return {};
}

bool SpinDragSpins(int dx, int dy, bool spinning)
{
    // dy / 2 drops the fraction, so a drag starts at two pixels: (0, 1) compares 0 < 0, (0, 2)
    // compares 0 < 1.
    return spinning || std::abs(dx) < std::abs(dy / 2);
}

int SpinWheelSteps(int delta)
{
    return delta / 120;
}

int SpinInitRepeatDelay(int keyboardDelay)
{
    return (std::clamp(keyboardDelay, 0, 3) + 1) * 250;
}

int SpinRepeatDelay(int keyboardSpeed)
{
    const double speed = std::clamp(keyboardSpeed, 0, 31);
    // Speed 0 gives 1000 / 2.5 = 400 ms, speed 31 gives 1000 / 30, rounded to 33 ms.
    return int(std::lround(1000.0 / (speed / 31.0 * 27.5 + 2.5)));
}

int KeyboardSpeedOfRate(double repeatsPerSecond)
{
    // The inverse of the rate formula in SpinRepeatDelay; the constants of both must change
    // together.
    const double speed = (repeatsPerSecond - 2.5) / 27.5 * 31.0;
    return std::clamp(int(std::lround(speed)), 0, 31);
}
