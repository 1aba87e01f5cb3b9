#include "spinedit.h"

#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFocusRect>

#include <algorithm>

namespace {

// Built-in arrows: one triangle for the standard look, two for the fast one.
QPixmap ArrowGlyph(bool up, bool fast)
{
    const int w = 7, tri = 4;
    const int h = fast ? 2 * tri : tri;
    QPixmap pm(w, h);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::NoPen);
    p.setBrush(QApplication::palette().color(QPalette::ButtonText));
    for (int k = 0; k < (fast ? 2 : 1); ++k) {
        const int y = k * tri;
        QPolygon t;
        if (up)
            t << QPoint(3, y) << QPoint(-1, y + tri) << QPoint(7, y + tri);
        else
            t << QPoint(-1, y) << QPoint(7, y) << QPoint(3, y + tri);
        p.drawPolygon(t);
    }
    return pm;
}

int ScaledInverse(int pixels)
{
    // pixels x 96 / D, as the buttons are sized.
    const int d = std::max(1, ScreenDPI());
    return pixels * 96 / d;
}

} // namespace

// --- TTimerSpeedButton ---------------------------------------------------------------------------------

TTimerSpeedButton::TTimerSpeedButton(QWidget *parent) : QToolButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAutoRepeat(false);
}

void TTimerSpeedButton::SetTimeBtnState(int state)
{
    FTimeBtnState = state;
    setAutoRepeat(state & tbAllowTimer);
    update();
}

void TTimerSpeedButton::SetRepeatDelays(int initial, int repeat)
{
    setAutoRepeatDelay(initial);
    setAutoRepeatInterval(repeat);
}

void TTimerSpeedButton::SetFocusMarked(bool marked)
{
    if (FFocusMarked != marked) {
        FFocusMarked = marked;
        update();
    }
}

void TTimerSpeedButton::paintEvent(QPaintEvent *event)
{
    QToolButton::paintEvent(event);
    if (!(FTimeBtnState & tbFocusRect) || !FFocusMarked)
        return;
    QPainter p(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = rect().adjusted(3, 3, -3, -3);
    if (isDown())
        option.rect.translate(1, 1);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
}

// --- TSpinButton ---------------------------------------------------------------------------------------

TSpinButton::TSpinButton(QWidget *parent)
    : QWidget(parent), FUpButton(new TTimerSpeedButton(this)), FDownButton(new TTimerSpeedButton(this))
{
    setFocusPolicy(Qt::NoFocus);
    FFocusedButton = FUpButton;
    for (TTimerSpeedButton *b : {FUpButton, FDownButton}) {
        b->SetTimeBtnState(tbAllowTimer);
        b->installEventFilter(this);
    }
    connect(FUpButton, &QAbstractButton::clicked, this, &TSpinButton::OnUpClick);
    connect(FDownButton, &QAbstractButton::clicked, this, &TSpinButton::OnDownClick);
    LoadBuiltInGlyphs();
    resize(ScaledInverse(17), ScaledInverse(25));
    setMinimumWidth(ScaledInverse(15));
}

void TSpinButton::LoadBuiltInGlyphs()
{
    const bool fast = FGlyphType == sgFast;
    FUpGlyph = ArrowGlyph(true, fast);
    FDownGlyph = ArrowGlyph(false, fast);
    FUpButton->setIcon(QIcon(FUpGlyph));
    FUpButton->setIconSize(FUpGlyph.size());
    FDownButton->setIcon(QIcon(FDownGlyph));
    FDownButton->setIconSize(FDownGlyph.size());
}

void TSpinButton::SetGlyphType(TSpinGlyphType type)
{
    FGlyphType = type;
    if (type != sgCustom)
        LoadBuiltInGlyphs();
}

void TSpinButton::SetUpGlyph(const QPixmap &glyph)
{
    if (glyph.isNull()) {
        if (FGlyphType == sgCustom)
            FGlyphType = sgStandard;
        LoadBuiltInGlyphs();
        return;
    }
    FGlyphType = sgCustom;
    FUpGlyph = glyph;
    FUpButton->setIcon(QIcon(glyph));
    FUpButton->setIconSize(glyph.size());
}

void TSpinButton::SetDownGlyph(const QPixmap &glyph)
{
    if (glyph.isNull()) {
        if (FGlyphType == sgCustom)
            FGlyphType = sgStandard;
        LoadBuiltInGlyphs();
        return;
    }
    FGlyphType = sgCustom;
    FDownGlyph = glyph;
    FDownButton->setIcon(QIcon(glyph));
    FDownButton->setIconSize(glyph.size());
}

void TSpinButton::LayoutButtons()
{
    const int w = width(), h = height();
    const int upHeight = (h + 1) / 2;
    FUpButton->setGeometry(0, 0, w, upHeight);
    FDownButton->setGeometry(0, upHeight - 1, w, h - upHeight + 1);
}

void TSpinButton::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LayoutButtons();
}

void TSpinButton::SetFocusedButton(TTimerSpeedButton *button)
{
    FFocusedButton = button;
    FUpButton->SetFocusMarked(hasFocus() && button == FUpButton);
    FDownButton->SetFocusMarked(hasFocus() && button == FDownButton);
}

void TSpinButton::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        FFocusedButton->click();
        break;
    case Qt::Key_Up:
        SetFocusedButton(FUpButton);
        FUpButton->click();
        break;
    case Qt::Key_Down:
        SetFocusedButton(FDownButton);
        FDownButton->click();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TSpinButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        // Disabled buttons are drawn flat.
        FUpButton->setAutoRaise(!isEnabled());
        FDownButton->setAutoRaise(!isEnabled());
    }
    QWidget::changeEvent(event);
}

bool TSpinButton::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && (watched == FUpButton || watched == FDownButton)) {
        auto *button = static_cast<TTimerSpeedButton *>(watched);
        if (focusPolicy() != Qt::NoFocus) {
            setFocus(Qt::MouseFocusReason);
            SetFocusedButton(button);
        } else if (FFocusControl && FFocusControl->isEnabled() &&
                   FFocusControl->focusPolicy() != Qt::NoFocus) {
            FFocusControl->setFocus(Qt::MouseFocusReason);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- TSpinEdit -----------------------------------------------------------------------------------------

TSpinEdit::TSpinEdit(QWidget *parent) : QLineEdit(parent), FButton(new TSpinButton(this))
{
    FButton->SetFocusControl(this);
    connect(FButton, &TSpinButton::OnUpClick, this, &TSpinEdit::UpClick);
    connect(FButton, &TSpinButton::OnDownClick, this, &TSpinEdit::DownClick);
    connect(this, &QLineEdit::textChanged, this, &TSpinEdit::TextChanged);
    setAlignment(FAlignment);
    setText(QStringLiteral("0"));

    const int rate = QGuiApplication::styleHints()->keyboardAutoRepeatRate();
    SetKeyboardRepeat(1, KeyboardSpeedOfRate(rate > 0 ? rate : 30));

    const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int fontHeight = std::min(QFontMetrics(QApplication::font()).height(), fontMetrics().height());
    setMinimumHeight(fontHeight + 2 * border + 4);
    PlaceButton();
}

TSpinEdit::~TSpinEdit() = default;

void TSpinEdit::SetKeyboardRepeat(int keyboardDelay, int keyboardSpeed)
{
    for (TTimerSpeedButton *b : {FButton->UpButton(), FButton->DownButton()})
        b->SetRepeatDelays(SpinInitRepeatDelay(keyboardDelay), SpinRepeatDelay(keyboardSpeed));
}

int TSpinEdit::Value() const
{
    // Only a number the edit takes is its value: a text past a limit, empty or no number leaves the
    // value accepted before.
    const QString t = text();
    if (!t.trimmed().isEmpty() && RangeRefusal().isEmpty()) {
        qint64 v = 0;
        if (ParseSpinInt64(t.trimmed(), v) && v >= SpinDefaultMinValue && v <= SpinDefaultMaxValue)
            return int(v);
    }
    return FAccepted;
}

void TSpinEdit::ReportChange()
{
    const int v = Value();
    if (v == FReported)
        return;
    FReported = v;
    emit OnChange();
    if (!FTypingStarted)
        TakeValue();
}

void TSpinEdit::TakeValue()
{
    const int v = Value();
    if (v == FTaken)
        return;
    FTaken = v;
    emit OnValueTaken();
}

void TSpinEdit::SetValue(qint64 value)
{
    FStandIn = false;
    const int checked = SpinValueToInt(CheckValue(true, value));
    FAccepted = checked;
    FTypingStarted = false;
    const QString newText = QString::number(checked);
    if (newText == text()) {
        FReported = checked;
        FTaken = checked;
        return;
    }
    FChangeDetached = true;
    setText(newText);
    FChangeDetached = false;
    if (hasFocus())
        setModified(true);
    ReportChange();
}

void TSpinEdit::ShowStoredValue(qint64 value)
{
    const bool past = CheckSpinValue(true, value, FMinValue, FMaxValue).Clamped;
    SetValue(value);
    FStandIn = past;
    ShowStandIn();
}

void TSpinEdit::ShowStandIn()
{
    if (!FStandIn)
        return;
    const QString shown = isEnabled() ? QString::number(FAccepted) : QString();
    if (shown == text())
        return;
    FChangeDetached = true;
    setText(shown);
    FChangeDetached = false;
}

void TSpinEdit::SetStyleOption(Qt::Alignment alignment)
{
    FAlignment = alignment;
    setAlignment(alignment);
}

qint64 TSpinEdit::CheckValue(bool strict, qint64 value)
{
    const TSpinCheck check = CheckSpinValue(strict, value, FMinValue, FMaxValue);
    if (check.Clamped && hasFocus())
        Beep();
    return check.Value;
}

QString TSpinEdit::RangeRefusal() const
{
    return SpinRangeRefusal(text(), FMinValue, FMaxValue);
}

void TSpinEdit::ShowRefusal(const QString &refusal)
{
    RunMessageBox(QMessageBox::Warning, refusal, QMessageBox::Ok, QMessageBox::Ok);
}

void TSpinEdit::TakeInserted(int old, qint64 value)
{
    const QString refusal = SpinRangeRefusal(QString::number(value), FMinValue, FMaxValue);
    if (refusal.isEmpty()) {
        SetValue(value);
        return;
    }
    SetValue(old);
    Refuse();
    ShowRefusal(refusal);
}

qint64 TSpinEdit::Step(Qt::KeyboardModifiers modifiers) const
{
    return SpinStep(FIncrement, FShiftMult, modifiers & Qt::ShiftModifier);
}

void TSpinEdit::StepBy(qint64 delta)
{
    SetValue(CheckValue(true, qint64(Value()) + delta));
}

void TSpinEdit::UpClick()
{
    if (isReadOnly()) {
        Refuse();
        return;
    }
    const Qt::KeyboardModifiers mods =
        FHasEventModifiers ? FEventModifiers : QGuiApplication::queryKeyboardModifiers();
    StepBy(Step(mods));
}

void TSpinEdit::DownClick()
{
    if (isReadOnly()) {
        Refuse();
        return;
    }
    const Qt::KeyboardModifiers mods =
        FHasEventModifiers ? FEventModifiers : QGuiApplication::queryKeyboardModifiers();
    StepBy(-Step(mods));
}

void TSpinEdit::Refuse()
{
    if (hasFocus())
        Beep();
}

bool TSpinEdit::IsValidChar(QChar key)
{
    return IsValidSpinChar(key, FEditing, locale().decimalPoint().at(0));
}

void TSpinEdit::Cut()
{
    if (!FEditing || isReadOnly())
        return;
    QLineEdit::cut();
    setText(QString::number(SpinCutValue(FMinValue, FMaxValue)));
    selectAll();
}

// An entry of the context menu: done as its key would do it; opened from the buttons the edit never had
// the focus, so nothing leaves it: its editing is finished at once.
void TSpinEdit::MenuEdit(void (TSpinEdit::*Edit)())
{
    const QString before = text();
    (this->*Edit)();
    if (!hasFocus() && text() != before)
        emit editingFinished();
}

// The menu's Delete: the selection goes, and a text left without a number shows the number a cut
// leaves, as the edit is not being left (opened from the buttons it never had the focus).
void TSpinEdit::DeleteSelection()
{
    if (!FEditing || isReadOnly())
        return;
    QLineEdit::del();
    qint64 v = 0;
    if (!ParseSpinInt64(text(), v)) {
        setText(QString::number(SpinCutValue(FMinValue, FMaxValue)));
        selectAll();
    }
}

void TSpinEdit::Paste()
{
    if (!FEditing || isReadOnly())
        return;
    const int old = Value();
    QLineEdit::paste();
    qint64 v = old;
    if (!ParseSpinInt64(text(), v))
        v = old;
    // A pasted text that is no number gives the old value back.
    TakeInserted(old, v);
}

void TSpinEdit::dropEvent(QDropEvent *event)
{
    // A dropped text counts as a pasted one: a number within the limits, else the old value back.
    if (!FEditing || isReadOnly() || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    const int old = Value();
    qint64 v = old;
    if (!ParseSpinInt64(event->mimeData()->text().trimmed(), v)) {
        v = old;
        Refuse();
    }
    TakeInserted(old, v);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TSpinEdit::inputMethodEvent(QInputMethodEvent *event)
{
    // Text an input method composes passes the check of typed keys, one character after the other.
    const QString commit = event->commitString();
    if (commit.isEmpty()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    for (const QChar ch : commit) {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        keyPressEvent(&key);
    }
    event->accept();
}

void TSpinEdit::keyPressEvent(QKeyEvent *event)
{
    if (!FTypingStarted) {
        FTypingStarted = true;
        FTypingValue = FAccepted;
        FTypingModified = isModified();
    }
    const int key = event->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        TTimerSpeedButton *button = key == Qt::Key_Up ? FButton->UpButton() : FButton->DownButton();
        button->setDown(true);
        FEventModifiers = event->modifiers();
        FHasEventModifiers = true;
        if (key == Qt::Key_Up)
            UpClick();
        else
            DownClick();
        FHasEventModifiers = false;
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        Cut();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        Paste();
        event->accept();
        return;
    }
    if (!FEditing && (key == Qt::Key_Delete || event->matches(QKeySequence::DeleteEndOfWord) ||
                      event->matches(QKeySequence::DeleteStartOfWord))) {
        Refuse();
        event->accept();
        return;
    }
    const QString typed = event->text();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Not a character of the value: it goes on to the window, whose default button takes it.
        event->ignore();
        return;
    }
    if (typed.isEmpty()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QChar ch = typed.at(0);
    if (!IsValidChar(ch)) {
        Refuse();
        event->accept();
        return;
    }
    if (ch.unicode() >= 32) {
        // The edit holds digits only; "-" and "+" come by stepping or pasting.
        if (ch < u'0' || ch > u'9') {
            Refuse();
            event->accept();
            return;
        }
        const int start = hasSelectedText() ? selectionStart() : cursorPosition();
        const int length = hasSelectedText() ? int(selectedText().size()) : 0;
        const QString t = text();
        const QString produced = t.left(start) + ch + t.mid(start + length);
        if (!SpinTypedTextAllowed(produced)) {
            Refuse();
            event->accept();
            return;
        }
        // A digit past the edit's length would be dropped and leave another number: one that passes a
        // limit is refused with its message and the value from before comes back.
        if (produced.size() > maxLength()) {
            Refuse();
            if (const QString refusal = SpinRangeRefusal(produced, FMinValue, FMaxValue);
                !refusal.isEmpty()) {
                SetValue(FAccepted);
                ShowRefusal(refusal);
            }
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TSpinEdit::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        FButton->UpButton()->setDown(false);
        FButton->DownButton()->setDown(false);
        event->accept();
        return;
    }
    QLineEdit::keyReleaseEvent(event);
}

void TSpinEdit::focusInEvent(QFocusEvent *event)
{
    // A button of the window clicked by its shortcut (Alt and its letter) leaves the focus here: the
    // typing is ended first, as the button's click by the mouse ends it.
    qApp->installEventFilter(this);
    QLineEdit::focusInEvent(event);
    FAccepted = SpinValueToInt(CheckSpinValue(true, Value(), FMinValue, FMaxValue).Value);
    FReported = Value();
    if (FAutoSelect && !(QGuiApplication::mouseButtons() & Qt::LeftButton) &&
        event->reason() != Qt::MouseFocusReason)
        selectAll();
}

// A number past a limit is refused, never kept as another one: the value from before comes back before
// the edit reports that it was left, so that no one takes the refused text, and the edit counts as
// unchanged when that value is the one it had. An emptied edit gets that value back too: a value nobody
// typed is never taken. Gives the refusal's text, empty when the text was taken.
QString TSpinEdit::EndTyping()
{
    const QString refusal = RangeRefusal();
    if (!refusal.isEmpty() || text().trimmed().isEmpty()) {
        // As it was before the typing: still changed after a step of the buttons before it.
        const bool wasModified = isModified();
        const bool typed = FTypingStarted;
        const bool changedBefore = FTypingModified || FAccepted != FTypingValue;
        SetValue(FAccepted);
        setModified(wasModified && typed && changedBefore);
    } else {
        const int v = Value();
        const qint64 checked = CheckValue(true, v);
        if (checked != v)
            SetValue(checked);
        FAccepted = Value();
        FTypingStarted = false;
        TakeValue();
    }
    return refusal;
}

bool TSpinEdit::FinishTyping()
{
    const QString refusal = EndTyping();
    if (refusal.isEmpty())
        return true;
    ShowRefusal(refusal);
    return false;
}

void TSpinEdit::focusOutEvent(QFocusEvent *event)
{
    // Another window or a menu taking the focus for a while leaves the typing as it is.
    const bool away = event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason ||
                      !isVisible();
    if (!away)
        qApp->removeEventFilter(this);
    const QString refusal = away ? QString() : EndTyping();
    QLineEdit::focusOutEvent(event);
    if (!refusal.isEmpty())
        ShowRefusal(refusal);
}

bool TSpinEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Shortcut && hasFocus()) {
        auto *button = qobject_cast<QAbstractButton *>(watched);
        // A refused number stops the click: its message shows, the value from before is back.
        if (button && button->window() == window() && !FinishTyping())
            return true;
    }
    return QLineEdit::eventFilter(watched, event);
}

void TSpinEdit::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        FMousePos = event->position().toPoint();
        FMouseSpin = false;
    }
    QLineEdit::mousePressEvent(event);
}

void TSpinEdit::mouseMoveEvent(QMouseEvent *event)
{
    if ((event->buttons() & Qt::LeftButton) && !hasSelectedText()) {
        const QPoint pos = event->position().toPoint();
        const int dx = pos.x() - FMousePos.x();
        const int dy = pos.y() - FMousePos.y();
        if (SpinDragSpins(dx, dy, FMouseSpin)) {
            SetValue(CheckValue(true, qint64(Value()) - qint64(dy) * Step(event->modifiers())));
            FMousePos = pos;
            FMouseSpin = true;
        }
    }
    if (FMouseSpin) {
        event->accept();
        return;
    }
    QLineEdit::mouseMoveEvent(event);
}

void TSpinEdit::wheelEvent(QWheelEvent *event)
{
    // Without the focus the wheel scrolls the page the edit is on, as it passes.
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    if (FEditing && !isReadOnly()) {
        const int steps = SpinWheelSteps(event->angleDelta().y());
        if (steps != 0)
            SetValue(CheckValue(true, qint64(Value()) + Step(event->modifiers()) * steps));
    }
    QLineEdit::wheelEvent(event);
}

void TSpinEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    PlaceButton();
}

void TSpinEdit::PlaceButton()
{
    const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int w = std::max(FButton->minimumWidth(), ScaledInverse(17));
    FButton->setGeometry(width() - w - border, border, w, std::max(0, height() - 2 * border));
    setTextMargins(0, 0, w, 0);
}

void TSpinEdit::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    // The line edit's own entries, known by their object names where Qt gives them, else by their texts.
    const auto is = [](const QAction *action, const char *objectName, const char *text) {
        return action->objectName() == QLatin1String(objectName) ||
               action->text().section(QLatin1Char('\t'), 0, 0) == QCoreApplication::translate("QLineEdit", text);
    };
    for (QAction *action : menu->actions()) {
        if (is(action, "edit-cut", "Cu&t")) {
            disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this, [this] { MenuEdit(&TSpinEdit::Cut); });
            action->setEnabled(action->isEnabled() && FEditing);
        } else if (is(action, "edit-paste", "&Paste")) {
            disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this, [this] { MenuEdit(&TSpinEdit::Paste); });
            action->setEnabled(action->isEnabled() && FEditing);
        } else if (is(action, "edit-delete", "Delete")) {
            disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this, [this] { MenuEdit(&TSpinEdit::DeleteSelection); });
            action->setEnabled(action->isEnabled() && FEditing);
        }
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TSpinEdit::TextChanged(const QString &)
{
    if (FChangeDetached)
        return;
    FStandIn = false;
    ReportChange();
}

void TSpinEdit::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        ShowStandIn();
}
