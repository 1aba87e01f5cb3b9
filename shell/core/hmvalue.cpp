/*
 * Converts between texts and minutes, and applies the editing rules to one number of minutes.
 * Hours, minutes, texts and typed keys are worked into a new number that goes through SetValue,
 * which clamps it, while Step and the two limit setters write the value themselves. Between calls
 * the value lies within the limits and MinValue stays below MaxValue. Typing also depends on
 * remembered state: the active part, whether a first digit waits for its second, and a refused
 * text.
 */
#include "hmvalue.h"

#include <QtGlobal>

#include <cmath>

namespace {

// Four digits are enough for 1440 and too few to overflow an int. value is written on success
// only, so a caller's number survives a bad text.
bool ParseDigits(const QString &text, int maxValue, int &value)
{
    if (text.isEmpty() || text.size() > 4)
        return false;
    int v = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        v = v * 10 + (c.unicode() - '0');
    }
    if (v > maxValue)
        return false;
    value = v;
    return true;
}

} // namespace

bool ParseHMText(const QString &text, QChar separator, int &minutes)
{
    const QString t = text.trimmed();
    const int sep = t.indexOf(separator);
    int h = 0;
    int m = 0;
    if (sep < 0) {
        if (!ParseDigits(t, HMMaxMinutes, m))
            return false;
        minutes = m;
        return true;
    }
    // "1:30" gives 90. An empty part, as in "9:", fails, and so does a second separator, which
    // ends up among the minutes as a non-digit.
    if (!ParseDigits(t.left(sep).trimmed(), 24, h) || !ParseDigits(t.mid(sep + 1).trimmed(), 59, m))
        return false;
    if (h == 24 && m != 0)
        return false;
    minutes = h * 60 + m;
    return true;
}

QString FormatHMText(int minutes, QChar separator)
{
    return QStringLiteral("%1%2%3").arg(QString::number(minutes / 60).rightJustified(2, QLatin1Char('0')),
                                        QString(separator),
                                        QString::number(minutes % 60).rightJustified(2, QLatin1Char('0')));
}

void THMValue::SetPart(THMPart part)
{
    FPart = part;
    FDigitPending = false;
    FAdvanced = false;
}

void THMValue::TogglePart()
{
    SetPart(FPart == THMPart::Hours ? THMPart::Minutes : THMPart::Hours);
}

THMResult THMValue::SetValue(int value)
{
    FRefusedText.clear();
    THMResult r;
    if (value > FMaxValue) {
        value = FMaxValue;
        r.Beep = true;
    } else if (value < FMinValue) {
        value = FMinValue;
        r.Beep = true;
    }
    // The clamped value is compared, so asking for more than MaxValue when already there beeps but
    // reports no change.
    if (value != FValue) {
        FValue = value;
        r.Changed = true;
    }
    return r;
}

THMResult THMValue::SetHour(int hour)
{
    return SetValue(hour * 60 + Minute());
}

THMResult THMValue::SetMinute(int minute)
{
    return SetValue(Hour() * 60 + minute);
}

THMResult THMValue::SetTime(double fraction)
{
    if (!std::isfinite(fraction))
        return {false, true};
    // Far-off numbers are cut to just outside 0..1440 before the conversion to int, which is
    // undefined for huge ones; SetValue then clamps them with a beep.
    const double minutes = std::round(fraction * HMMaxMinutes);
    if (minutes > HMMaxMinutes * 2.0)
        return SetValue(HMMaxMinutes * 2);
    if (minutes < -1.0)
        return SetValue(-1);
    return SetValue(int(minutes));
}

THMResult THMValue::SetText(const QString &text)
{
    int v = 0;
    if (!ParseHMText(text, FSeparator, v) || !IsValid(v))
        return {false, true};
    return SetValue(v);
}

THMResult THMValue::SetMinValue(int value)
{
    if (value < 0)
        return {};
    // Leaves a minute of room for MaxValue. With MaxValue 600 and value 500, a minimum of 700
    // moves MaxValue to 701 and the value to 700.
    value = qMin(value, HMMaxMinutes - 1);
    if (value == FMinValue)
        return {};
    FMinValue = value;
    if (FMinValue >= FMaxValue)
        FMaxValue = FMinValue + 1;
    THMResult r;
    if (FValue < FMinValue) {
        FValue = FMinValue;
        r.Changed = true;
        r.Beep = true;
    }
    return r;
}

THMResult THMValue::SetMaxValue(int value)
{
    if (value <= 0)
        return {};
    value = qMin(value, HMMaxMinutes);
    if (value == FMaxValue)
        return {};
    FMaxValue = value;
    // FMaxValue is at least 1 here, so MinValue cannot become negative. With MinValue 600 and
    // value 700, a maximum of 500 gives MinValue 499 and value 500.
    if (FMinValue >= FMaxValue)
        FMinValue = FMaxValue - 1;
    THMResult r;
    if (FValue > FMaxValue) {
        FValue = FMaxValue;
        r.Changed = true;
        r.Beep = true;
    } else if (FValue < FMinValue) {
        FValue = FMinValue;
        r.Changed = true;
        r.Beep = true;
    }
    return r;
}

void THMValue::SetStepSize(int step)
{
    FStepSize = qMax(1, step);
}

bool THMValue::IsValid(int value) const
{
    if (value < FMinValue || value > FMaxValue)
        return false;
    // Steps count from MinValue, not from midnight: with MinValue 10 and step 15, 25 is valid and
    // 30 is not.
    return FStepSize == 1 || (value - FMinValue) % FStepSize == 0;
}

THMResult THMValue::Step(int delta)
{
    FRefusedText.clear();
    qint64 change = 0;
    if (FPart == THMPart::Minutes) {
        change = qint64(delta) * FStepSize;
    } else {
        // An hour is rounded to the nearest number of steps: with step 25, 60 / 25 = 2.4 becomes 2
        // steps, 50 minutes. The 64-bit type keeps a large delta from overflowing.
        change = qint64(delta) * 60;
        if (FStepSize != 1)
            change = qint64(std::llround(double(change) / FStepSize)) * FStepSize;
    }
    qint64 sum = FValue + change;
    if (sum < FMinValue)
        sum = FMinValue;
    if (sum > FMaxValue)
        sum = FMaxValue;
    THMResult r;
    if (int(sum) != FValue) {
        FValue = int(sum);
        r.Changed = true;
    }
    return r;
}

THMResult THMValue::TypeChar(QChar ch)
{
    if (ch == QLatin1Char('-') || ch == QLatin1Char('/') || ch == QLatin1Char(':') || ch == FSeparator) {
        FRefusedText.clear();
        // Right after the hours moved on by themselves the separator is the one typed between them.
        if (FAdvanced)
            FAdvanced = false;
        else
            TogglePart();
        return {};
    }
    FAdvanced = false;
    if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
        return {};
    // The refused text stays as typed: the digits after it are refused with it.
    if (!FRefusedText.isEmpty())
        return {false, true, false};
    const int d = ch.unicode() - '0';
    // Typing a digit sets the step back to 1, so IsValid below tests the limits only.
    FStepSize = 1;
    int h = Hour();
    int m = Minute();
    if (FPart == THMPart::Hours)
        h = FDigitPending ? (h % 10) * 10 + d : d;
    else
        m = FDigitPending ? (m % 10) * 10 + d : d;
    // The first digit replaces the part and the second shifts it left: 1 then 4 gives 01, then 14.
    FDigitPending = !FDigitPending;
    const int v = h * 60 + m;
    // A minutes part of 60 or more would show other digits than those typed.
    if (m > 59 || !IsValid(v)) {
        FRefusedText = QStringLiteral("%1%2%3").arg(QString::number(h).rightJustified(2, QLatin1Char('0')),
                                                    QString(FSeparator),
                                                    QString::number(m).rightJustified(2, QLatin1Char('0')));
        return {false, true, true};
    }
    const THMResult r = SetValue(v);
    // Both hour digits typed: the minutes come next, so that "0900" is typed as 09:00.
    if (FPart == THMPart::Hours && !FDigitPending) {
        // SetPart clears FAdvanced, so the flag can only be set after it.
        SetPart(THMPart::Minutes);
        FAdvanced = true;
    }
    return r;
}

THMResult THMValue::Home()
{
    return SetValue(FPart == THMPart::Hours ? Minute() : Hour() * 60);
}

THMResult THMValue::End()
{
    if (FPart == THMPart::Minutes) {
        int v = Hour() * 60 + 59;
        bool beep = false;
        if (v > FMaxValue) {
            v = FMaxValue;
            beep = true;
        }
        THMResult r = SetValue(v);
        // v was lowered before the call, so SetValue saw nothing to clamp and the beep is added
        // here.
        r.Beep = r.Beep || beep;
        return r;
    }
    int h = FMaxValue / 60;
    int v = h * 60 + Minute();
    bool beep = false;
    if (v > FMaxValue) {
        beep = true;
        // One hour less is enough, as minutes never exceed 59: at 09:30 with MaxValue 24:00, 24:30
        // is too late and 23:30 is taken.
        v = (h - 1) * 60 + Minute();
        if (v < FMinValue)
            return {false, true};
    }
    THMResult r = SetValue(v);
    r.Beep = r.Beep || beep;
    return r;
}

THMResult THMValue::Clear()
{
    SetPart(THMPart::Hours);
    return SetValue(FMinValue);
}
