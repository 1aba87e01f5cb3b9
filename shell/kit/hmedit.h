#pragma once

// THMEdit: a small drawn control that edits a time of day (or a span within a
// day) as hours and minutes, "hh:mm", from 00:00 to 24:00. One part, the
// hours or the minutes, is active at a time; it is edited with digits, the
// arrow keys, the wheel or a vertical drag on a digit. Refused input beeps
// only while the control has the focus; values set from code are clamped to
// the limits.

#include "shell/core/hmvalue.h"

#include <QWidget>

class THMEdit : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int Value READ Value WRITE SetValue NOTIFY OnChange)
    Q_PROPERTY(int Hour READ Hour WRITE SetHour)
    Q_PROPERTY(int Minute READ Minute WRITE SetMinute)
    Q_PROPERTY(int MinValue READ MinValue WRITE SetMinValue)
    Q_PROPERTY(int MaxValue READ MaxValue WRITE SetMaxValue)
    Q_PROPERTY(int StepSize READ StepSize WRITE SetStepSize)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(double Time READ Time WRITE SetTime)

public:
    explicit THMEdit(QWidget *parent = nullptr);

    int Value() const { return FValue.Value(); }
    void SetValue(int value);
    int Hour() const { return FValue.Hour(); }
    void SetHour(int hour);
    int Minute() const { return FValue.Minute(); }
    void SetMinute(int minute);
    int MinValue() const { return FValue.MinValue(); }
    void SetMinValue(int value);
    int MaxValue() const { return FValue.MaxValue(); }
    void SetMaxValue(int value);
    int StepSize() const { return FValue.StepSize(); }
    void SetStepSize(int step);
    QString Text() const { return FValue.Text(); }
    // The text as typed when a digit was refused (shown until another key, a click or a new value), else
    // empty; OnRefused tells of it with that text.
    QString RefusedText() const { return FValue.RefusedText(); }
    void SetText(const QString &text);
    double Time() const { return FValue.Time(); }
    void SetTime(double fraction);

    THMPart ActivePart() const { return FValue.Part(); }
    bool DigitPending() const { return FValue.DigitPending(); }

    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();
    void ClearValue();

    // The character cell under a client point: 0, 1 hour digits, 2 the
    // separator, 3, 4 minute digits; -1 outside.
    int CharAt(const QPoint &pos) const;

    QSize sizeHint() const override;

signals:
    void OnChange();
    void OnRefused(const QString &Text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    // Repaints, fires OnChange on a change and beeps (when focused) as told.
    void Apply(const THMResult &result);
    void MeasureFont();

    THMValue FValue;
    int FDigitWidth = 0;
    int FSeparatorWidth = 0;
    bool FDragging = false;
    int FLastY = 0;
    int FWheelRest = 0;
};
