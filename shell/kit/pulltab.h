#pragma once

// A small tab that sticks out of a one-pixel line and shows or hides another
// control, its buddy, like a drawer handle.
//
// The tab and its line live in the buddy's parent. When the buddy sits in a
// QBoxLayout the line is put into that layout beside it (below a top buddy,
// above a bottom one, right of a left one, left of a right one), so it stays
// at the buddy's free side whether the buddy is shown or not; the tab floats
// above its siblings, centred on the line.

#include "shell/core/colour.h"

#include <QPointer>
#include <QWidget>

class QTimer;
class TCustomPullTab;

// The side of the line on which the tab sticks out.
enum TTabDirection { tdUp, tdRight, tdDown, tdLeft };

// The side of its parent a buddy keeps to (what the line takes over).
enum TBuddyAlign { baNone, baTop, baBottom, baLeft, baRight };

// The one-pixel line of a pull tab.
class TPullTabBar : public QWidget
{
    Q_OBJECT
public:
    explicit TPullTabBar(TCustomPullTab *tab, QWidget *parent = nullptr);

    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    TBuddyAlign Align() const { return FAlign; }
    // Aligned to the top or bottom the line is 1 pixel high, left or right 1 pixel wide.
    void SetAlign(TBuddyAlign align);

protected:
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void BoundsChanged();

    TCustomPullTab *FTab = nullptr;
    TColor FColor;
    TBuddyAlign FAlign = baNone;
};

class TCustomPullTab : public QWidget
{
    Q_OBJECT
public:
    static constexpr int MaxSize = 12;   // fully out
    static constexpr int BevelDepth = 6; // the tab's depth at rest, and its bevelled end

    explicit TCustomPullTab(QWidget *parent = nullptr);
    ~TCustomPullTab() override;

    // The buddy exists and is not hidden.
    bool Open() const;
    // Shows or hides the buddy; without a buddy nothing happens.
    void SetOpen(bool open);
    // Toggles Open, then emits OnClick (also for Enter or Space on the focused tab).
    void Click();

    QWidget *Buddy() const { return FBuddy; }
    // The line takes the buddy's place in its parent's box layout (the last item of
    // a vertical layout keeps to the bottom, any other to the top; likewise right
    // and left for a horizontal one; no box layout: no alignment).
    void SetBuddy(QWidget *buddy);
    void SetBuddy(QWidget *buddy, TBuddyAlign align);

    bool Animated() const { return FAnimator != nullptr; }
    void SetAnimated(bool animated);
    TColor ArrowColor() const { return FArrowColor; }
    void SetArrowColor(TColor color);
    bool AutoColor() const { return FAutoColor; }
    void SetAutoColor(bool autoColor);
    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    TColor EdgeColor() const { return FEdgeColor; }
    void SetEdgeColor(TColor color);
    TTabDirection Direction() const { return FDirection; }
    void SetDirection(TTabDirection direction);
    bool FwdOnClose() const { return FFocusNext; }
    void SetFwdOnClose(bool forward) { FFocusNext = forward; }
    bool TabStop() const;
    void SetTabStop(bool tabStop);
    int TabWidth() const { return FWidth; }
    void SetTabWidth(int width);

    // How far the tab is out: 0 (rest) to MaxSize; the depth is TabSize() + BevelDepth.
    int TabSize() const { return FSize; }
    int Depth() const { return FSize + BevelDepth; }
    TPullTabBar *Bar() const { return FBar; }

    // Places the tab; the size follows the direction. An aligned line replaces the
    // position (centred on the line); an unaligned line is moved to the tab instead.
    void SetBounds(int left, int top, int width, int height);

    // The arrow the tab shows: the direction it points to.
    TTabDirection ArrowDirection() const;

    // Colour a control shows: its own, or its parent's while it paints with the parent's background.
    static TColor EffectiveColor(const QWidget *control);

signals:
    void OnClick();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class TPullTabBar;

    void PlaceOnBar();
    void ShowLevelUp();
    void ShowLevelDown();
    void AnimateStep();
    void UpdateRegion();
    QPolygon Outline() const;
    void TakeAutoColor();
    void MoveBarToParent();
    void MoveFocusOn();
    void PlaceBarBesideBuddy();
    void BuddyGone();

    bool FAutoColor = true;
    QTimer *FAnimator = nullptr;
    QPointer<TPullTabBar> FBar;
    bool FBarInLayout = false;
    QPointer<QWidget> FBuddy;
    TColor FColor;
    TColor FEdgeColor;
    TTabDirection FDirection = tdDown;
    int FSize = 0;
    int FStep = 0;
    int FWidth = 46;
    int FShowLevel = 0;
    TColor FArrowColor;
    bool FFocusNext = true;
    bool FPressed = false;
    bool FPlacing = false;
    QSize FRegionSize;
};

class TPullTab : public TCustomPullTab
{
    Q_OBJECT
public:
    using TCustomPullTab::TCustomPullTab;
};
