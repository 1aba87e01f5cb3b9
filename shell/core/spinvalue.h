#pragma once

// The rules of the spin edit that need no widget: limits and clamping, the
// step, the typed-character check, the drag and wheel rules and the repeat
// timing of its buttons.

#include <QChar>
#include <QString>
#include <QtGlobal>

inline constexpr int SpinDefaultMinValue = -2147483647;
inline constexpr int SpinDefaultMaxValue = 2147483647;

// The outcome of a limit check: the value to use, and whether it was clamped
// (the edit beeps then when it has the focus).
struct TSpinCheck
{
    qint64 Value = 0;
    bool Clamped = false;
};

// MaxValue < MinValue means no limits. Below MinValue: MinValue when strict or
// when MinValue is negative, else the value itself (so typing may pass through
// values below a non-negative minimum); above MaxValue likewise with a positive
// MaxValue.
TSpinCheck CheckSpinValue(bool strict, qint64 value, int minValue, int maxValue);

// A checked value brought into the range of the edit's 32-bit Value.
int SpinValueToInt(qint64 value);

// ShiftFactor as stored: 1 for a value of 0 or less.
int NormalShiftFactor(int factor);

// Increment, times ShiftFactor while Shift is down, in 64 bits.
qint64 SpinStep(int increment, int shiftFactor, bool shiftDown);

// The text of the edit as its Value: MinValue when it is not a 32-bit integer.
int SpinTextValue(const QString &text, int minValue);

// The text as a 64-bit integer; false when it is none.
bool ParseSpinInt64(const QString &text, qint64 &value);

// The value after a cut: the one nearest to 0 within the limits (0 without limits).
int SpinCutValue(int minValue, int maxValue);

// First check of a typed character: "+", "-", digits, the decimal separator and
// control characters other than Enter pass; with the editor disabled Backspace
// and every printable character are refused.
bool IsValidSpinChar(QChar key, bool editorEnabled, QChar decimalSeparator);

// Whether the text a typed "-" or digit would produce may stand: it parses as an
// integer. A number past a limit stands as typed, so that leaving the edit can
// refuse it (see SpinRangeRefusal) instead of keeping another number.
bool SpinTypedTextAllowed(const QString &newText);

// Why a text may not leave the edit as its value: a number below the minimum or
// above the maximum (without limits: outside the 32-bit range of Value) gives
// the integer check's message; any other text (no number, or within the
// limits) gives an empty text.
QString SpinRangeRefusal(const QString &text, int minValue, int maxValue);

// Mouse drag: whether a move by (dx, dy) spins, once spinning or when the move is
// mostly vertical (|dx| < |dy div 2|). The spin is -dy steps.
bool SpinDragSpins(int dx, int dy, bool spinning);

// Wheel notches of a wheel delta (120 a notch, towards zero).
int SpinWheelSteps(int delta);

// Repeat timing from the keyboard settings: delay 0..3 gives (delay + 1) * 250 ms;
// speed 0..31 gives 2.5 to 30 repeats a second.
int SpinInitRepeatDelay(int keyboardDelay);
int SpinRepeatDelay(int keyboardSpeed);
// The keyboard speed (0..31) nearest to a repeat rate in repeats a second.
int KeyboardSpeedOfRate(double repeatsPerSecond);
