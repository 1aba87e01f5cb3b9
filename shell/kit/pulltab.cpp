/*
 * Draws a small tab on a one-pixel line at the edge of another widget, the buddy, and shows or
 * hides the buddy on a click. The line is a TPullTabBar, a sibling of the tab, placed by the
 * buddy's box layout or else by PlaceBarBesideBuddy. Buddy events move the line, and the line's
 * own move and resize events call PlaceOnBar, which puts the tab on it. FPlacing keeps these steps
 * from calling each other in a circle. Hover and focus share one level that decides whether FSize
 * runs towards MaxSize or 0.
 */
#include "pulltab.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>

namespace {

// The box layout under root that holds the widget directly, with its index.
QBoxLayout *FindBoxLayout(QLayout *root, QWidget *widget, int &index)
{
    if (!root)
        return nullptr;
    // indexOf sees only this layout's own items, so nested layouts need the search below. A holder
    // that is not a box layout, such as a grid, gives null although index is set; callers must
    // test the pointer.
    const int i = root->indexOf(widget);
    if (i >= 0) {
        index = i;
        return qobject_cast<QBoxLayout *>(root);
    }
    for (int k = 0; k < root->count(); ++k) {
        if (QLayout *sub = root->itemAt(k)->layout()) {
            if (QBoxLayout *found = FindBoxLayout(sub, widget, index))
                return found;
        }
    }
    return nullptr;
}

bool IsVertical(const QBoxLayout *layout)
{
    return layout->direction() == QBoxLayout::TopToBottom || layout->direction() == QBoxLayout::BottomToTop;
}

// Darkens each channel to four fifths: 240 becomes 240 * 204 / 255 = 192.
TColor ScaleColor204(TColor color)
{
    const TColor c = ColorToRGB(color);
    return MakeColor(ColorRed(c) * 204 / 255, ColorGreen(c) * 204 / 255, ColorBlue(c) * 204 / 255);
}

TTabDirection Opposite(TTabDirection d)
{
    switch (d) {
    case tdUp:
        return tdDown;
    case tdDown:
        return tdUp;
    case tdLeft:
        return tdRight;
    case tdRight:
        return tdLeft;
    }
    return d;
}

bool AlongHorizontalLine(TTabDirection d)
{
    return d == tdUp || d == tdDown;
}

} // namespace

// --- TPullTabBar ---------------------------------------------------------------------------------------

TPullTabBar::TPullTabBar(TCustomPullTab *tab, QWidget *parent) : QWidget(parent), FTab(tab), FColor(cl3DLight)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(1, 75);
}

void TPullTabBar::SetColor(TColor color)
{
    if (FColor != color) {
        FColor = color;
        update();
    }
}

void TPullTabBar::SetAlign(TBuddyAlign align)
{
    FAlign = align;
    // setFixedHeight and setFixedWidth set minimum and maximum alike. Without this reset a line
    // turned from baTop to baLeft would stay one pixel high.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    switch (align) {
    case baTop:
    case baBottom:
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        break;
    case baLeft:
    case baRight:
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        break;
    case baNone:
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        break;
    }
    BoundsChanged();
}

void TPullTabBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ColorToQColor(FColor));
}

void TPullTabBar::moveEvent(QMoveEvent *)
{
    BoundsChanged();
}

void TPullTabBar::resizeEvent(QResizeEvent *)
{
    BoundsChanged();
}

void TPullTabBar::BoundsChanged()
{
    if (FTab && !FTab->FPlacing)
        FTab->PlaceOnBar();
}

// --- TCustomPullTab ------------------------------------------------------------------------------------

TCustomPullTab::TCustomPullTab(QWidget *parent)
    : QWidget(parent), FColor(clWindow), FEdgeColor(cl3DLight), FArrowColor(clWindowText)
{
    InstallPaletteColorResolver();
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    FBar = new TPullTabBar(this, parent);
    FBar->SetColor(FEdgeColor);
    SetAnimated(true);
    resize(FWidth, Depth());
    UpdateRegion();
}

TCustomPullTab::~TCustomPullTab()
{
    if (FBuddy)
        FBuddy->removeEventFilter(this);
    // The line is a child of the tab's parent, not of the tab, and would otherwise stay behind.
    delete FBar.data();
}

bool TCustomPullTab::Open() const
{
    if (!FBuddy)
        return false;
    QWidget *parent = FBuddy->parentWidget();
    // isVisibleTo does not ask whether the parent is on screen, so a buddy in a window not yet
    // shown can already count as open.
    return parent ? FBuddy->isVisibleTo(parent) : FBuddy->isVisible();
}

void TCustomPullTab::SetOpen(bool open)
{
    if (!FBuddy)
        return;
    bool moveFocus = false;
    if (!open && parentWidget()) {
        // Looked up before the buddy is hidden, because Qt takes the focus away from a widget that
        // disappears and the answer would be lost.
        QWidget *focused = QApplication::focusWidget();
        moveFocus = focused && (focused == FBuddy || FBuddy->isAncestorOf(focused));
    }
    FBuddy->setVisible(open);
    if (moveFocus)
        MoveFocusOn();
    update();
}

void TCustomPullTab::Click()
{
    SetOpen(!Open());
    emit OnClick();
}

// Works out the side from the buddy's place in its box layout: the last item of a column gives
// baBottom, another one baTop; a row gives baRight or baLeft. Reversed layouts swap the two.
// Without a box layout the side is baNone.
void TCustomPullTab::SetBuddy(QWidget *buddy)
{
    TBuddyAlign align = baNone;
    if (buddy && buddy->parentWidget()) {
        int index = -1;
        if (QBoxLayout *box = FindBoxLayout(buddy->parentWidget()->layout(), buddy, index)) {
            // The line, when already there, does not count as the buddy's neighbour.
            int count = box->count();
            if (FBar && box->indexOf(FBar) >= 0)
                --count;
            // In the order editor, line, buddy, the count without the line is 2 and the buddy's
            // index is also 2, as the line has shifted it by one; the second test allows for that.
            const bool last =
                box->indexOf(buddy) == count - 1 ||
                (FBar && box->indexOf(FBar) >= 0 && box->indexOf(FBar) < index && index == count);
            if (IsVertical(box))
                align = last ? baBottom : baTop;
            else
                align = last ? baRight : baLeft;
            if (box->direction() == QBoxLayout::BottomToTop)
                align = align == baTop ? baBottom : baTop;
            if (box->direction() == QBoxLayout::RightToLeft)
                align = align == baLeft ? baRight : baLeft;
        }
    }
    SetBuddy(buddy, align);
}

// Moves the tab to another buddy: unhook the old one, take the line out of its layout, join the
// new parent, then place line and tab. Passing the current buddy again does nothing, even with
// another align.
void TCustomPullTab::SetBuddy(QWidget *buddy, TBuddyAlign align)
{
    if (buddy == this || buddy == FBar.data() || buddy == FBuddy.data())
        return;
    // Without the disconnect, the old buddy's later destruction would call BuddyGone and drop the
    // new one.
    if (FBuddy) {
        FBuddy->removeEventFilter(this);
        disconnect(FBuddy, &QObject::destroyed, this, nullptr);
    }
    if (FBar && FBarInLayout && FBar->parentWidget() && FBar->parentWidget()->layout()) {
        int index = -1;
        if (QBoxLayout *box = FindBoxLayout(FBar->parentWidget()->layout(), FBar, index))
            box->removeWidget(FBar);
    }
    FBarInLayout = false;
    FBuddy = buddy;
    if (!buddy) {
        FBar->SetAlign(baNone);
        update();
        return;
    }
    connect(buddy, &QObject::destroyed, this, [this] { BuddyGone(); });
    if (buddy->parentWidget() != parentWidget()) {
        // setParent hides a widget, so an explicit hide has to be read before it; otherwise the
        // tab is shown again. The parents must match because tab, line and buddy are placed in the
        // same coordinates.
        const bool hidden = testAttribute(Qt::WA_WState_ExplicitShowHide) && isHidden();
        setParent(buddy->parentWidget());
        if (!hidden)
            show();
    }
    if (FAutoColor)
        TakeAutoColor();

    switch (align) {
    case baBottom:
        FDirection = tdUp;
        break;
    case baLeft:
        FDirection = tdRight;
        break;
    case baRight:
        FDirection = tdLeft;
        break;
    default:
        FDirection = tdDown;
        break;
    }

    int index = -1;
    QBoxLayout *box =
        buddy->parentWidget() ? FindBoxLayout(buddy->parentWidget()->layout(), buddy, index) : nullptr;
    const bool verticalAlign = align == baTop || align == baBottom;
    // The layout takes the line only when it stacks its items across it, such as a column for a
    // top or bottom buddy. In other cases PlaceBarBesideBuddy positions the line.
    if (box && align != baNone && IsVertical(box) == verticalAlign) {
        const bool reversed =
            box->direction() == QBoxLayout::BottomToTop || box->direction() == QBoxLayout::RightToLeft;
        // The line goes on the buddy's inner side. For baTop in a normal column with the buddy at
        // 0 it is inserted at 1; in a bottom-to-top column with the buddy at 2 it is inserted at 2
        // and pushes the buddy to 3.
        const bool after = (align == baTop || align == baLeft) != reversed;
        box->insertWidget(after ? index + 1 : index, FBar);
        FBarInLayout = true;
    }
    FBar->SetAlign(align);
    FBar->show();
    buddy->installEventFilter(this);
    PlaceBarBesideBuddy();
    UpdateRegion();
    PlaceOnBar();
    update();
}

void TCustomPullTab::BuddyGone()
{
    FBuddy = nullptr;
    if (FBar)
        FBar->SetAlign(baNone);
    update();
}

// Stands in for the layout when the line is not in one. For a baTop buddy at y 0 with height 100,
// the line lies at y 100 while the buddy is shown (bottom() is 99) and at y 0 while it is hidden.
void TCustomPullTab::PlaceBarBesideBuddy()
{
    if (!FBuddy || !FBar || FBarInLayout || FBar->Align() == baNone ||
        FBar->parentWidget() != FBuddy->parentWidget())
        return;
    const QRect g = FBuddy->geometry();
    const bool shown = Open();
    switch (FBar->Align()) {
    case baTop:
        FBar->setGeometry(g.left(), shown ? g.bottom() + 1 : g.top(), g.width(), 1);
        break;
    case baBottom:
        FBar->setGeometry(g.left(), shown ? g.top() - 1 : g.bottom(), g.width(), 1);
        break;
    case baLeft:
        FBar->setGeometry(shown ? g.right() + 1 : g.left(), g.top(), 1, g.height());
        break;
    case baRight:
        FBar->setGeometry(shown ? g.left() - 1 : g.right(), g.top(), 1, g.height());
        break;
    case baNone:
        break;
    }
}

void TCustomPullTab::SetAnimated(bool animated)
{
    if (animated == Animated())
        return;
    if (animated) {
        FAnimator = new QTimer(this);
        FAnimator->setInterval(10);
        connect(FAnimator, &QTimer::timeout, this, &TCustomPullTab::AnimateStep);
    } else {
        delete FAnimator;
        FAnimator = nullptr;
        // A movement under way ends where it was going.
        const int target = FShowLevel > 0 ? MaxSize : 0;
        if (FSize != target) {
            FSize = target;
            PlaceOnBar();
        }
    }
}

void TCustomPullTab::SetArrowColor(TColor color)
{
    FArrowColor = color;
    update();
}

void TCustomPullTab::SetAutoColor(bool autoColor)
{
    FAutoColor = autoColor;
    if (autoColor)
        TakeAutoColor();
}

void TCustomPullTab::TakeAutoColor()
{
    const QWidget *source = FBuddy ? FBuddy.data() : parentWidget();
    const TColor c = source ? EffectiveColor(source) : ColorToRGB(clWindow);
    FColor = c;
    FEdgeColor = ScaleColor204(c);
    if (FBar)
        FBar->SetColor(FEdgeColor);
    update();
}

// With automatic colours on, the edge follows this colour one last time. Then they are switched
// off, and further calls leave the edge alone until SetAutoColor(true).
void TCustomPullTab::SetColor(TColor color)
{
    FColor = color;
    if (FAutoColor) {
        FEdgeColor = ScaleColor204(color);
        if (FBar)
            FBar->SetColor(FEdgeColor);
    }
    FAutoColor = false;
    update();
}

void TCustomPullTab::SetEdgeColor(TColor color)
{
    FEdgeColor = color;
    if (FBar)
        FBar->SetColor(color);
    FAutoColor = false;
    update();
}

void TCustomPullTab::SetDirection(TTabDirection direction)
{
    if (FDirection == direction)
        return;
    FDirection = direction;
    UpdateRegion();
    PlaceOnBar();
    update();
}

bool TCustomPullTab::TabStop() const
{
    return focusPolicy() & Qt::TabFocus;
}

void TCustomPullTab::SetTabStop(bool tabStop)
{
    setFocusPolicy(tabStop ? Qt::TabFocus : Qt::NoFocus);
}

void TCustomPullTab::SetTabWidth(int width)
{
    if (width == FWidth || width < 0)
        return;
    FWidth = width;
    PlaceOnBar();
}

// FDirection points away from the buddy. While closed, the arrow shows which way the buddy will
// open; while open, it points back at it.
TTabDirection TCustomPullTab::ArrowDirection() const
{
    return Open() ? Opposite(FDirection) : FDirection;
}

TColor TCustomPullTab::EffectiveColor(const QWidget *control)
{
    // A widget that does not fill its own background shows its parent's, so the walk stops at the
    // first one that fills, or at the topmost.
    for (const QWidget *w = control; w; w = w->parentWidget()) {
        if (w->autoFillBackground() || !w->parentWidget())
            return QColorToColor(w->palette().color(w->backgroundRole()));
    }
    return ColorToRGB(clWindow);
}

// Centres the tab on the line. For a line at x 0 with width 300 and an FWidth of 75, left is (300
// - 75) / 2 = 112. An aligned line only 40 wide cuts the tab to 40; an unaligned one does not, and
// there the max makes a wider tab begin where the line begins.
void TCustomPullTab::PlaceOnBar()
{
    if (!FBar || FPlacing)
        return;
    FPlacing = true;
    const QRect line = FBar->geometry();
    const bool aligned = FBar->Align() != baNone;
    const int d = Depth();
    QRect r;
    if (AlongHorizontalLine(FDirection)) {
        const int w = aligned ? std::min(FWidth, line.width()) : FWidth;
        const int left = std::max(line.left(), line.left() + (line.width() - w) / 2);
        const int top = FDirection == tdDown ? line.top() : line.top() - d;
        r = QRect(left, top, w, d);
    } else {
        const int h = aligned ? std::min(FWidth, line.height()) : FWidth;
        const int top = std::max(line.top(), line.top() + (line.height() - h) / 2);
        const int left = FDirection == tdRight ? line.left() : line.left() - d;
        r = QRect(left, top, d, h);
    }
    setGeometry(r);
    raise();
    UpdateRegion();
    FPlacing = false;
}

// The size arguments are ignored: FWidth and Depth() decide. With an aligned line the position is
// ignored too, and the tab goes back onto the line.
void TCustomPullTab::SetBounds(int left, int top, int, int)
{
    if (!FBar)
        return;
    if (FBar->Align() != baNone) {
        PlaceOnBar();
        return;
    }
    // An unaligned line follows the tab.
    const int d = Depth();
    // Held until the line has moved; its move event would otherwise call PlaceOnBar in the middle
    // of this.
    FPlacing = true;
    QRect line = FBar->geometry();
    if (AlongHorizontalLine(FDirection)) {
        setGeometry(left, top, FWidth, d);
        line.moveTo(left + (FWidth - line.width()) / 2, FDirection == tdDown ? top : top + d);
    } else {
        setGeometry(left, top, d, FWidth);
        line.moveTo(FDirection == tdRight ? left : left + d, top + (FWidth - line.height()) / 2);
    }
    FBar->setGeometry(line);
    FPlacing = false;
    UpdateRegion();
}

// The side on the line keeps its full length, and the two outer corners are cut by BevelDepth. The
// same polygon serves as mask and as painted shape, so the two stay in step.
QPolygon TCustomPullTab::Outline() const
{
    const int w = width(), h = height(), b = BevelDepth;
    switch (FDirection) {
    case tdDown:
        return QPolygon(
            {QPoint(0, 0), QPoint(w, 0), QPoint(w, h - b), QPoint(w - b, h), QPoint(b, h), QPoint(0, h - b)});
    case tdUp:
        return QPolygon(
            {QPoint(b, 0), QPoint(w - b, 0), QPoint(w, b), QPoint(w, h), QPoint(0, h), QPoint(0, b)});
    case tdRight:
        return QPolygon(
            {QPoint(0, 0), QPoint(w - b, 0), QPoint(w, b), QPoint(w, h - b), QPoint(w - b, h), QPoint(0, h)});
    case tdLeft:
        return QPolygon(
            {QPoint(b, 0), QPoint(w, 0), QPoint(w, h), QPoint(b, h), QPoint(0, h - b), QPoint(0, b)});
    }
    return QPolygon(rect());
}

void TCustomPullTab::UpdateRegion()
{
    setMask(QRegion(Outline()));
    FRegionSize = size();
}

// Counts the reasons to be extended, hover and focus. Enter gives 1 and starts the slide, focus
// gives 2, leave gives 1 and changes nothing, focus out gives 0 and slides the tab back.
void TCustomPullTab::ShowLevelUp()
{
    if (++FShowLevel != 1)
        return;
    if (FAnimator) {
        FStep = 1;
        FAnimator->start();
    } else {
        FSize = MaxSize;
        PlaceOnBar();
    }
}

void TCustomPullTab::ShowLevelDown()
{
    // The test for 0 keeps a leave without an enter from taking the level below zero.
    if (FShowLevel == 0 || --FShowLevel != 0)
        return;
    if (FAnimator) {
        FStep = -1;
        FAnimator->start();
    } else {
        FSize = 0;
        PlaceOnBar();
    }
}

void TCustomPullTab::AnimateStep()
{
    // The timer ends one tick after the limit is reached: at MaxSize the next value is out of
    // range, so FSize stays and the timer stops.
    const int next = FSize + FStep;
    if (next < 0 || next > MaxSize) {
        if (FAnimator)
            FAnimator->stop();
        return;
    }
    FSize = next;
    PlaceOnBar();
}

void TCustomPullTab::MoveFocusOn()
{
    QWidget *w = this;
    // The focus chain is a ring, so the walk ends at the latest when it is back at the tab, and
    // then the focus is left as it is. Widgets inside the buddy are passed over, as are those that
    // Tab could not reach.
    for (;;) {
        w = FFocusNext ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == this)
            return;
        const bool inBuddy = FBuddy && (w == FBuddy || FBuddy->isAncestorOf(w));
        if (!inBuddy && w->window() == window() && w->isVisible() && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()) {
            w->setFocus(FFocusNext ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

void TCustomPullTab::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPolygon outline = Outline();
    QPainterPath path;
    path.addPolygon(QPolygonF(outline));
    path.closeSubpath();
    const bool focused = hasFocus();
    const QColor tabColor = ColorToQColor(FColor);
    if (focused) {
        QPointF inner, outer;
        switch (FDirection) {
        case tdDown:
            inner = QPointF(0, 0);
            outer = QPointF(0, height());
            break;
        case tdUp:
            inner = QPointF(0, height());
            outer = QPointF(0, 0);
            break;
        case tdRight:
            inner = QPointF(0, 0);
            outer = QPointF(width(), 0);
            break;
        case tdLeft:
            inner = QPointF(width(), 0);
            outer = QPointF(0, 0);
            break;
        }
        QLinearGradient gradient(inner, outer);
        gradient.setColorAt(0, tabColor);
        gradient.setColorAt(1, ColorToQColor(clHighlight));
        p.fillPath(path, gradient);
    } else {
        p.fillPath(path, tabColor);
    }
    p.setPen(QPen(ColorToQColor(FEdgeColor), 1));
    p.drawPolygon(outline.translated(0, 0));

    // The arrow at the outer end.
    const int cw = width(), ch = height();
    // Top left corner of the arrow, 7 by 4 pixels when it points up or down. At width 75, x is 36
    // - 2 = 34, so the arrow covers 34 to 40 with its tip at 37, the middle column.
    QPoint at;
    switch (FDirection) {
    case tdUp:
        at = QPoint((cw - 3) / 2 - 2, 1);
        break;
    case tdDown:
        at = QPoint((cw - 3) / 2 - 2, ch - 5);
        break;
    case tdRight:
        at = QPoint(cw - 5, (ch - 3) / 2 - 2);
        break;
    case tdLeft:
        at = QPoint(1, (ch - 3) / 2 - 2);
        break;
    }
    const int s = 3;
    QPolygon arrow;
    switch (ArrowDirection()) {
    case tdDown:
        arrow << QPoint(0, 0) << QPoint(2 * s, 0) << QPoint(s, s);
        break;
    case tdUp:
        arrow << QPoint(s, 0) << QPoint(0, s) << QPoint(2 * s, s);
        break;
    case tdRight:
        arrow << QPoint(0, 0) << QPoint(0, 2 * s) << QPoint(s, s);
        break;
    case tdLeft:
        arrow << QPoint(s, 0) << QPoint(s, 2 * s) << QPoint(0, s);
        break;
    }
    const TColor arrowColor = focused ? clHighlightText : (isEnabled() ? FArrowColor : clGrayText);
    p.setPen(ColorToQColor(arrowColor));
    p.setBrush(ColorToQColor(arrowColor));
    p.drawPolygon(arrow.translated(at));

    if (focused && FSize == MaxSize) {
        const bool horizontal = AlongHorizontalLine(FDirection);
        const int along = 11, across = 9;
        const QSize sz = horizontal ? QSize(along, across) : QSize(across, along);
        QRect focusRect(QPoint(0, 0), sz);
        focusRect.moveCenter(rect().center());
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ColorToQColor(clHighlightText), 1, Qt::DotLine));
        p.drawRect(focusRect.adjusted(0, 0, -1, -1));
    }
}

void TCustomPullTab::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    ShowLevelUp();
}

void TCustomPullTab::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    ShowLevelDown();
}

void TCustomPullTab::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    ShowLevelUp();
    update();
}

void TCustomPullTab::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    ShowLevelDown();
    update();
}

void TCustomPullTab::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        Click();
        // Accepted so that Enter does not travel on to the parent, where a dialog would press its
        // default button.
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TCustomPullTab::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        FPressed = true;
    event->accept();
}

void TCustomPullTab::mouseReleaseEvent(QMouseEvent *event)
{
    // A click needs press and release of the left button on the tab; letting go outside cancels
    // it. FPressed is cleared before Click, so slots run with the press already finished.
    const bool click =
        FPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    FPressed = false;
    event->accept();
    if (click)
        Click();
}

bool TCustomPullTab::event(QEvent *event)
{
    const bool result = QWidget::event(event);
    if (event->type() == QEvent::ParentChange)
        MoveBarToParent();
    return result;
}

// A new parent for the tab does not take the line along, since the two are siblings. Without a
// parent the line is not shown, as it would open as a window of its own.
void TCustomPullTab::MoveBarToParent()
{
    if (!FBar || FBar->parentWidget() == parentWidget())
        return;
    FBarInLayout = false;
    FBar->setParent(parentWidget());
    if (parentWidget())
        FBar->show();
    if (FAutoColor)
        TakeAutoColor();
    PlaceOnBar();
}

bool TCustomPullTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FBuddy.data()) {
        // Show and Hide count as well as Move and Resize, because the line's place depends on
        // Open(). The event is passed on to the base class afterwards, so the buddy is not cut off
        // from it here.
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
            PlaceBarBesideBuddy();
            update();
            break;
        case QEvent::PaletteChange:
            if (FAutoColor)
                TakeAutoColor();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
