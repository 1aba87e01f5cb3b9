/*
 * Draws an hours-and-minutes value as five character cells and turns keys, wheel, mouse drags and
 * clipboard text into operations on FValue, which holds the value and the active part. Operations
 * that give a THMResult end in Apply, which beeps, repaints and emits the signals; switching the
 * active part bypasses it and asks for the repaint itself. MeasureFont supplies the cell widths
 * that CharAt and paintEvent share, so a click finds the digit drawn under it.
 */
#include "hmedit.h"

#include "base/gui/controlhelpers.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace {

// The locale's time separator: the first character of the short time format
// that is not a letter, a digit or a blank.
QChar LocaleTimeSeparator()
{
    const QString format = QLocale().timeFormat(QLocale::ShortFormat);
    for (QChar c : format) {
        // Quotes are skipped because they only mark literal text in a Qt format. "HH.mm" gives
        // ".", while "HH'h'mm" has no other sign and falls back to ":".
        if (!c.isLetterOrNumber() && !c.isSpace() && c != QLatin1Char('\''))
            return c;
    }
    return QLatin1Char(':');
}

// partsOfA is a share of 255: with 196, a channel of 0 in a and 255 in b becomes 255 * 59 / 255 =
// 59.
QColor Blend(const QColor &a, const QColor &b, int partsOfA)
{
    const auto mix = [partsOfA](int x, int y) { return (x * partsOfA + y * (255 - partsOfA)) / 255; };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

} // namespace

THMEdit::THMEdit(QWidget *parent) : QWidget(parent)
{
    // Must come before MeasureFont, which measures this separator.
    FValue.SetSeparator(LocaleTimeSeparator());
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    resize(40, 21);
    MeasureFont();
}

QSize THMEdit::sizeHint() const
{
    // Four digits, the separator and 6 pixels of room: widths of 8 and 3 give 32 + 3 + 6 = 41. The
    // result is never below 40 by 21.
    return QSize(qMax(40, 4 * FDigitWidth + FSeparatorWidth + 6), qMax(21, fontMetrics().height() + 4));
}

void THMEdit::MeasureFont()
{
    const QFontMetrics fm(font());
    // One width serves for all digits, so the cells don't move as the value changes.
    FDigitWidth = fm.horizontalAdvance(QLatin1Char('8'));
    FSeparatorWidth = fm.horizontalAdvance(FValue.Separator());
}

// The repaint is requested before the signals go out, and the beep is kept to a focused control,
// so changes made from code elsewhere stay quiet.
void THMEdit::Apply(const THMResult &result)
{
    if (result.Beep && hasFocus())
        Beep();
    update();
    if (result.Changed)
        emit OnChange();
    if (result.Refused)
        emit OnRefused(FValue.RefusedText());
}

void THMEdit::SetValue(int value)
{
    Apply(FValue.SetValue(value));
}

void THMEdit::SetHour(int hour)
{
    Apply(FValue.SetHour(hour));
}

void THMEdit::SetMinute(int minute)
{
    Apply(FValue.SetMinute(minute));
}

void THMEdit::SetMinValue(int value)
{
    Apply(FValue.SetMinValue(value));
}

void THMEdit::SetMaxValue(int value)
{
    Apply(FValue.SetMaxValue(value));
}

void THMEdit::SetStepSize(int step)
{
    const bool wasOne = FValue.StepSize() == 1;
    FValue.SetStepSize(step);
    // A step above 1 underlines the text, so a repaint is needed only when the step changes to or
    // from 1.
    if (wasOne != (FValue.StepSize() == 1))
        update();
}

void THMEdit::SetText(const QString &text)
{
    THMResult r = FValue.SetText(text);
    r.Beep = false; // an invalid text from code is ignored silently
    Apply(r);
}

void THMEdit::SetTime(double fraction)
{
    Apply(FValue.SetTime(fraction));
}

void THMEdit::CopyToClipboard()
{
    QApplication::clipboard()->setText(Text());
}

void THMEdit::CutToClipboard()
{
    // Copy first: after ClearValue the old text is gone.
    CopyToClipboard();
    ClearValue();
}

void THMEdit::PasteFromClipboard()
{
    Apply(FValue.Paste(QApplication::clipboard()->text()));
}

void THMEdit::ClearValue()
{
    Apply(FValue.Clear());
}

// Returns the cell under a point: 0 and 1 for hours, 2 for the separator, 3 and 4 for minutes, -1
// outside them. With widths 8 and 3, a point at x = 20 becomes 18, then 10, then 2, which is
// inside the separator.
int THMEdit::CharAt(const QPoint &pos) const
{
    const QRect client = rect().adjusted(1, 1, -1, -1);
    if (!client.contains(pos))
        return -1;
    int x = pos.x() - 2;
    if (x < 0)
        return -1;
    for (int i = 0; i < 5; ++i) {
        const int w = i == 2 ? FSeparatorWidth : FDigitWidth;
        if (x < w)
            return i;
        x -= w;
    }
    return -1;
}

void THMEdit::keyPressEvent(QKeyEvent *event)
{
    // The keypad flag is dropped so that keys of the numeric pad act like the others.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_C:
            CopyToClipboard();
            return;
        case Qt::Key_X:
            CutToClipboard();
            return;
        case Qt::Key_V:
            PasteFromClipboard();
            return;
        default:
            break;
        }
    }
    // Catches the platform's other clipboard keys. This must precede the switch below, where
    // Shift+Delete, a cut key on Windows, would count as a plain Delete.
    if (event->matches(QKeySequence::Copy)) {
        CopyToClipboard();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        PasteFromClipboard();
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        CutToClipboard();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
        Apply(FValue.Step(1));
        return;
    case Qt::Key_Down:
        Apply(FValue.Step(-1));
        return;
    case Qt::Key_Left:
        // A refused text is painted in place of the value, so it is dropped before the part
        // changes.
        FValue.ClearRefused();
        FValue.SetPart(THMPart::Hours);
        update();
        return;
    case Qt::Key_Right:
        FValue.ClearRefused();
        FValue.SetPart(THMPart::Minutes);
        update();
        return;
    case Qt::Key_Home:
        Apply(FValue.Home());
        return;
    case Qt::Key_End:
        Apply(FValue.End());
        return;
    case Qt::Key_Delete:
    case Qt::Key_Clear:
        ClearValue();
        return;
    default:
        break;
    }
    const QString text = event->text();
    // Shift is allowed, but Ctrl and Alt combinations go to the base class, as do Tab, Enter and
    // Backspace, whose text is not printable. The base class ignores them, so the parent can act
    // on them.
    if (text.size() == 1 && text[0].isPrint() && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        Apply(FValue.TypeChar(text[0]));
        return;
    }
    QWidget::keyPressEvent(event);
}

// Accepting ShortcutOverride makes Qt deliver the key as a normal key press instead of triggering
// a shortcut of the window.
bool THMEdit::event(QEvent *event)
{
    // The control keeps the arrow keys and characters for itself.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Delete:
            event->accept();
            return true;
        default:
            if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut) ||
                key->matches(QKeySequence::Paste)) {
                event->accept();
                return true;
            }
            break;
        }
    }
    return QWidget::event(event);
}

void THMEdit::focusInEvent(QFocusEvent *event)
{
    FValue.SetPart(THMPart::Hours);
    update();
    QWidget::focusInEvent(event);
}

void THMEdit::focusOutEvent(QFocusEvent *event)
{
    // A half-typed entry and a running drag don't outlive the focus.
    FValue.ClearPending();
    FDragging = false;
    update();
    QWidget::focusOutEvent(event);
}

void THMEdit::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Focus comes first, because focusInEvent selects the hours and would otherwise undo the part
    // chosen by the click.
    setFocus(Qt::MouseFocusReason);
    const int c = CharAt(event->position().toPoint());
    // A click on the separator or beside the digits gives focus but starts no drag.
    if (c < 0 || c == 2)
        return;
    FValue.ClearRefused();
    FValue.SetPart(c < 2 ? THMPart::Hours : THMPart::Minutes);
    FDragging = true;
    FLastY = event->position().toPoint().y();
    update();
}

void THMEdit::mouseMoveEvent(QMouseEvent *event)
{
    if (!FDragging)
        return;
    const int y = event->position().toPoint().y();
    const int moved = FLastY - y; // upward positive
    // Smaller moves leave FLastY alone, so a slow drag adds up until it counts. Three pixels make
    // one step: 7 pixels up gives 2 steps, and the odd pixel is dropped.
    if (qAbs(moved) > 2) {
        FLastY = y;
        Apply(FValue.Step(moved / 3));
    }
}

void THMEdit::mouseReleaseEvent(QMouseEvent *event)
{
    if (FDragging && event->button() == Qt::LeftButton) {
        FDragging = false;
    }
}

void THMEdit::wheelEvent(QWheelEvent *event)
{
    // Without the focus the wheel scrolls the page the edit is on, as it passes.
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    const int delta = event->angleDelta().y();
    // One event is one step, however large its delta; a purely horizontal scroll changes nothing
    // but is still accepted.
    if (delta != 0)
        Apply(FValue.Step(delta > 0 ? 1 : -1));
    event->accept();
}

void THMEdit::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        // The cell widths depend on the font, so painting and hit testing need them measured
        // again.
        MeasureFont();
        update();
    }
    QWidget::changeEvent(event);
}

void THMEdit::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPalette &pal = palette();
    const bool enabled = isEnabled();
    const QColor frame =
        enabled ? pal.color(QPalette::WindowText) : pal.color(QPalette::Disabled, QPalette::Text);
    const QColor fill = enabled ? pal.color(QPalette::Base) : pal.color(QPalette::Button);
    const QColor text = enabled ? pal.color(QPalette::Text) : pal.color(QPalette::Disabled, QPalette::Text);
    p.fillRect(rect(), fill);
    p.setPen(frame);
    p.drawRect(rect().adjusted(0, 0, -1, -1));

    QFont f = font();
    f.setUnderline(FValue.StepSize() > 1);
    p.setFont(f);
    const QString shown = FValue.RefusedText().isEmpty() ? Text() : FValue.RefusedText();
    const bool focused = hasFocus();
    const QRect client = rect().adjusted(1, 1, -1, -1);
    // The same start and widths as in CharAt; change them together.
    int x = 2;
    for (int i = 0; i < shown.size() && i < 5; ++i) {
        const int w = i == 2 ? FSeparatorWidth : FDigitWidth;
        const QRect cell(x, client.top(), w, client.height());
        const bool active =
            focused && i != 2 &&
            ((i < 2 && FValue.Part() == THMPart::Hours) || (i > 2 && FValue.Part() == THMPart::Minutes));
        QColor fg = text;
        if (active) {
            const QColor bg = pal.color(QPalette::Highlight);
            fg = pal.color(QPalette::HighlightedText);
            p.fillRect(cell, bg);
            // While a digit is pending, the first digit of the active part is drawn mostly in the
            // highlight colour, so it looks faded.
            if (FValue.DigitPending() && (i == 0 || i == 3))
                fg = Blend(bg, fg, 196);
        }
        p.setPen(fg);
        p.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QString(shown[i]));
        x += w;
    }
    if (focused) {
        p.setPen(QPen(pal.color(QPalette::Highlight), 1, Qt::DotLine));
        p.drawRect(client.adjusted(0, 0, -1, -1));
    }
}
