#pragma once

// The rules of the hour-minute edit that need no widget: a number of minutes
// from 0 to 1440 (24:00 included) within limits and a step, edited one part
// (hours or minutes) at a time by digits, steps and the clipboard.
//
// Every operation reports whether the value changed (the edit repaints and
// fires its change event) and whether the input was refused or clamped (the
// edit beeps when it has the focus).

#include <QChar>
#include <QString>

inline constexpr int HMMaxMinutes = 1440;

enum class THMPart { Hours, Minutes };

struct THMResult
{
    bool Changed = false;
    bool Beep = false;
    // A typed digit that would give no valid time: the text as typed stays on show (RefusedText).
    bool Refused = false;
};

// The value of a text: "h:m" with hours 0..24 and minutes 0..59 (24 only with
// 0 minutes), or a bare number of minutes 0..1440. Blanks round the text are
// ignored; anything else makes it invalid.
bool ParseHMText(const QString &text, QChar separator, int &minutes);
// "hh:mm" with two digits for each part.
QString FormatHMText(int minutes, QChar separator);

class THMValue
{
public:
    int Value() const { return FValue; }
    int MinValue() const { return FMinValue; }
    int MaxValue() const { return FMaxValue; }
    int StepSize() const { return FStepSize; }
    int Hour() const { return FValue / 60; }
    int Minute() const { return FValue % 60; }
    THMPart Part() const { return FPart; }
    bool DigitPending() const { return FDigitPending; }
    QChar Separator() const { return FSeparator; }
    QString Text() const { return FormatHMText(FValue, FSeparator); }
    // The text as typed when a digit was refused, shown instead of the value until another key, a step, a
    // part chosen or a new value ends it; empty otherwise. While it stands further digits are refused too.
    QString RefusedText() const { return FRefusedText; }
    void ClearRefused() { FRefusedText.clear(); }
    // The value as a fraction of a day.
    double Time() const { return FValue / double(HMMaxMinutes); }

    void SetSeparator(QChar separator) { FSeparator = separator; }
    // Selecting a part (or losing the focus) forgets a half-typed part.
    void SetPart(THMPart part);
    void TogglePart();
    void ClearPending() { FDigitPending = false; }

    // Clamped to the limits; Beep when it had to be clamped.
    THMResult SetValue(int value);
    THMResult SetHour(int hour);
    THMResult SetMinute(int minute);
    THMResult SetTime(double fraction);
    // Taken when it parses and IsValid, ignored otherwise (Beep then).
    THMResult SetText(const QString &text);

    // Limits are 0..1440, MinValue at most 1439; a negative limit is refused.
    // MinValue reaching MaxValue pushes MaxValue to MinValue + 1; MaxValue
    // reaching MinValue (0 is refused) pulls MinValue to MaxValue - 1. The
    // value is brought inside.
    THMResult SetMinValue(int value);
    THMResult SetMaxValue(int value);
    // A step below 1 is taken as 1.
    void SetStepSize(int step);

    // Within the limits and, with a step other than 1, a whole number of steps
    // above MinValue.
    bool IsValid(int value) const;

    // Up (+1) and Down (-1), wheel and drag: the minutes part moves by steps,
    // the hours part by hours (rounded to steps); clamped without a beep.
    THMResult Step(int delta);
    // A typed character: "-", "/" and the separator switch parts, a digit
    // replaces the active part (see the edit); others are ignored. The second
    // hour digit moves on to the minutes, and a separator typed right after it
    // stays there.
    THMResult TypeChar(QChar ch);
    // Home: the active part becomes 0.
    THMResult Home();
    // End: minutes 59, or hours MaxValue div 60, lowered (with a beep) to stay
    // within MaxValue.
    THMResult End();
    // Delete and Clear: the hours part, value MinValue.
    THMResult Clear();
    // Paste: the parsed text when valid, else a beep.
    THMResult Paste(const QString &text) { return SetText(text); }

private:
    int FValue = 0;
    int FMinValue = 0;
    int FMaxValue = HMMaxMinutes;
    int FStepSize = 1;
    THMPart FPart = THMPart::Hours;
    bool FDigitPending = false;
    // The hours part moved on to the minutes after its second digit.
    bool FAdvanced = false;
    QChar FSeparator = QLatin1Char(':');
    QString FRefusedText;
};
