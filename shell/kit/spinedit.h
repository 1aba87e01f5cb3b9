#pragma once

// The integer edit with up and down buttons: limits with clamping of values
// set from code, a larger step while Shift is held, spinning by vertical mouse
// drags and by the wheel, and auto-repeating buttons timed from the keyboard
// settings. Invalid input is refused with a beep only while the edit has the
// focus. A number typed past a limit stays as typed until the edit is left; it
// is then refused with the integer check's message and the value from before
// the typing comes back, so that no other number than the one typed is kept.

#include "shell/core/spinvalue.h"

#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>

enum TSpinGlyphType { sgCustom, sgStandard, sgFast };

// States of a timer button.
enum TTimeBtnStateFlag { tbFocusRect = 1, tbAllowTimer = 2 };

// A button that repeats its click while held: first after InitRepeatDelay, then
// every RepeatDelay milliseconds.
class TTimerSpeedButton : public QToolButton
{
    Q_OBJECT
public:
    explicit TTimerSpeedButton(QWidget *parent = nullptr);

    int TimeBtnState() const { return FTimeBtnState; }
    void SetTimeBtnState(int state);
    int InitRepeatDelay() const { return autoRepeatDelay(); }
    int RepeatDelay() const { return autoRepeatInterval(); }
    void SetRepeatDelays(int initial, int repeat);

    // Drawn with a focus rectangle 3 pixels inside its border (tbFocusRect).
    void SetFocusMarked(bool marked);
    bool FocusMarked() const { return FFocusMarked; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int FTimeBtnState = 0;
    bool FFocusMarked = false;
};

// The pair of buttons at the right of a spin edit.
class TSpinButton : public QWidget
{
    Q_OBJECT
public:
    explicit TSpinButton(QWidget *parent = nullptr);

    TTimerSpeedButton *UpButton() const { return FUpButton; }
    TTimerSpeedButton *DownButton() const { return FDownButton; }
    TTimerSpeedButton *FocusedButton() const { return FFocusedButton; }

    QWidget *FocusControl() const { return FFocusControl; }
    void SetFocusControl(QWidget *control) { FFocusControl = control; }

    TSpinGlyphType GlyphType() const { return FGlyphType; }
    // Standard and fast load the built-in arrows; custom changes nothing.
    void SetGlyphType(TSpinGlyphType type);
    QPixmap UpGlyph() const { return FUpGlyph; }
    QPixmap DownGlyph() const { return FDownGlyph; }
    // A glyph of one's own switches to custom; a null pixmap brings back the
    // built-in arrow of the current type (standard after custom).
    void SetUpGlyph(const QPixmap &glyph);
    void SetDownGlyph(const QPixmap &glyph);
    int UpNumGlyphs() const { return FUpNumGlyphs; }
    void SetUpNumGlyphs(int n) { FUpNumGlyphs = n; }
    int DownNumGlyphs() const { return FDownNumGlyphs; }
    void SetDownNumGlyphs(int n) { FDownNumGlyphs = n; }

    // Lays out the two buttons: the up one takes the upper half (rounded up), the
    // down one the rest, overlapping by one pixel.
    void LayoutButtons();

signals:
    void OnUpClick();
    void OnDownClick();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SetFocusedButton(TTimerSpeedButton *button);
    void LoadBuiltInGlyphs();

    TTimerSpeedButton *FUpButton = nullptr;
    TTimerSpeedButton *FDownButton = nullptr;
    TTimerSpeedButton *FFocusedButton = nullptr;
    QPointer<QWidget> FFocusControl;
    TSpinGlyphType FGlyphType = sgStandard;
    QPixmap FUpGlyph;
    QPixmap FDownGlyph;
    int FUpNumGlyphs = 1;
    int FDownNumGlyphs = 1;
};

class TSpinEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TSpinEdit(QWidget *parent = nullptr);
    ~TSpinEdit() override;

    // The number the edit holds: the text when it is a number within the limits, else (a text past a
    // limit, an emptied edit) the value accepted before the typing (see AcceptedValue).
    int Value() const;
    // Sets the value clamped to the limits; OnChange fires once when the value changes.
    void SetValue(qint64 value);
    // A value as it is stored: set as SetValue does, but one the limits do not take is not shown while
    // the edit is disabled (it shows nothing rather than a number nobody set); enabled, it shows the
    // value it holds, the nearest limit.
    void ShowStoredValue(qint64 value);

    int MinValue() const { return FMinValue; }
    void SetMinValue(int value) { FMinValue = value; }
    int MaxValue() const { return FMaxValue; }
    void SetMaxValue(int value) { FMaxValue = value; }
    int Increment() const { return FIncrement; }
    void SetIncrement(int value) { FIncrement = value; }
    // The step multiplier while Shift is held; 0 or less is stored as 1.
    int ShiftFactor() const { return FShiftMult; }
    void SetShiftFactor(int value) { FShiftMult = NormalShiftFactor(value); }
    // With the editor disabled the text cannot be typed, only stepped.
    bool EditorEnabled() const { return FEditing; }
    void SetEditorEnabled(bool value) { FEditing = value; }
    bool AutoSelect() const { return FAutoSelect; }
    void SetAutoSelect(bool value) { FAutoSelect = value; }

    // Alignment of the text (right-justified at start).
    Qt::Alignment Alignment() const { return FAlignment; }
    void SetStyleOption(Qt::Alignment alignment);

    // The limit check: see CheckSpinValue; beeps when it clamps while the edit has the focus.
    qint64 CheckValue(bool strict, qint64 value);

    // Why the text may not be taken as the value (a number past a limit), empty when it may.
    QString RangeRefusal() const;
    // Ends the typing as leaving the edit does: a number past a limit is refused with its message and
    // the value from before comes back (false then), an emptied edit gets that value back.
    bool FinishTyping();
    // The value the edit held before the administrator typed (when it got the focus, or as last
    // set by code or a step).
    int AcceptedValue() const { return FAccepted; }

    // One step up or down (Shift taken from the keyboard state).
    virtual void UpClick();
    virtual void DownClick();
    // The step now: Increment, times ShiftFactor while Shift is held.
    qint64 Step(Qt::KeyboardModifiers modifiers) const;

    // Cut and paste keep the text a number.
    void Cut();
    void Paste();
    void DeleteSelection();
    void MenuEdit(void (TSpinEdit::*Edit)());

    TSpinButton *Button() const { return FButton; }

    // Repeat timing of the buttons from the keyboard settings (delay 0..3, speed 0..31).
    void SetKeyboardRepeat(int keyboardDelay, int keyboardSpeed);

signals:
    // The value (as Value gives it) changed: typing a number past a limit or emptying the edit changes
    // nothing until a number it takes is typed.
    void OnChange();
    // The value was taken: set by code or a step, or typed and the edit left (Return, Tab, a click) with the
    // typed number accepted. Not while a number is being typed, nor for a typing that was refused: a window
    // that marks itself changed on this is never marked by a refusal.
    void OnValueTaken();

protected:
    virtual bool IsValidChar(QChar key);

    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    void StepBy(qint64 delta);
    void TextChanged(const QString &text);
    void ReportChange();
    void PlaceButton();
    void Refuse();
    // A pasted or dropped number: taken when within the limits, else refused with its message and
    // the old value kept.
    void TakeInserted(int old, qint64 value);
    void ShowRefusal(const QString &refusal);
    QString EndTyping();

    TSpinButton *FButton = nullptr;
    bool FEditing = true;
    bool FAutoSelect = true;
    int FIncrement = 1;
    int FMaxValue = SpinDefaultMaxValue;
    int FMinValue = SpinDefaultMinValue;
    QPoint FMousePos;
    bool FMouseSpin = false;
    int FShiftMult = 10;
    Qt::Alignment FAlignment = Qt::AlignRight | Qt::AlignVCenter;
    bool FChangeDetached = false;
    // The value held is a limit standing in for a stored value past it (see ShowStoredValue).
    bool FStandIn = false;
    void ShowStandIn();
    int FAccepted = 0;
    // The value OnChange last reported, and the one OnValueTaken last reported.
    int FReported = 0;
    int FTaken = 0;
    void TakeValue();
    // The value and the modified flag as the typing began (its first key since the value was set): a
    // typing refused as the edit is left puts both back.
    bool FTypingStarted = false;
    int FTypingValue = 0;
    bool FTypingModified = false;
    // Modifiers of the key event that asked for a step (else the keyboard state).
    Qt::KeyboardModifiers FEventModifiers;
    bool FHasEventModifiers = false;
};
