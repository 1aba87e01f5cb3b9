#pragma once

// Hints that explain things in place:
// - THintEx: a hint window in one of four shapes that shows after a delay,
//   hides after a pause, and can show the warning colour;
// - ShowBalloonAt: a balloon hint pointing at a spot of a control;
// - TToolHelpForm: a small tool window showing a help text of headings,
//   plain lines and gaps, sized to the text.

#include <QColor>
#include <QPainterPath>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

class QTimer;

enum THintShape { hsRegular, hsPoint, hsRounded, hsBubble };

// The geometry of a hint: the window in screen co-ordinates, the text
// rectangle and the outline, both relative to the window.
struct THintLayout
{
    QRect Window;
    QRect Text;
    QPainterPath Outline;
};
// textSize: the text measured word-wrapped into 400 pixels.
THintLayout LayoutHint(THintShape shape, const QSize &textSize, const QPoint &anchor, const QRect &screen);

// The field-error colour of warnings, $00D7D5FF as BGR.
QColor HintWarningColor();

class THintEx : public QWidget
{
    Q_OBJECT
public:
    explicit THintEx(QWidget *parent = nullptr);

    THintShape Shape() const { return FShape; }
    void SetShape(THintShape shape) { FShape = shape; }
    int Delay() const;
    void SetDelay(int ms);
    int Pause() const;
    void SetPause(int ms);

    // Schedules the hint: stops both timers, removes a shown hint; an empty
    // text ends there, any other shows after Delay.
    void DisplayHint(const QString &text, const QPoint &anchor, bool warning);
    // Stops both timers, removes the window and fires OnHide.
    void HideHint();

    QString HintText() const { return FText; }
    QPoint Anchor() const { return FAnchor; }
    bool IsWarning() const { return FWarning; }
    bool IsDelayRunning() const;
    bool IsPauseRunning() const;
    const THintLayout &Layout() const { return FLayout; }
    // What the show-delay timer does when it fires (tests call it directly).
    void DelayExpired();

signals:
    void OnHide();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    THintShape FShape = hsBubble;
    QTimer *FDelayTimer = nullptr;
    QTimer *FPauseTimer = nullptr;
    QString FText;
    QPoint FAnchor;
    bool FWarning = false;
    THintLayout FLayout;
};

// Title and description of a balloon hint.
struct TBalloonHint
{
    QString Title;
    QString Description;
};
// Shows the balloon for a rectangle of the control's size whose top-left is
// the control's client point (x - 1, y - 1); returns that rectangle in screen
// co-ordinates.
// The balloon stays until the next one, HideBalloon, its window's end or the hint pause.
QRect ShowBalloonAt(const TBalloonHint &balloon, QWidget *control, int x, int y);
void HideBalloon();
// The balloon on screen (its text: the title, then the description on a line of its own); null when none.
const THintEx *ShownBalloon();

// One laid-out line of a help text.
struct THelpLine
{
    QString Text;
    bool Gap = false;        // an empty line: 8 pixels
    bool Heading = false;    // bold and underlined
    bool RightAlign = false; // a heading that started with ":"
};
// Lines at each "|": an empty one is a gap; "* " starts a plain line; a line
// ending with ":" is a heading (the ":" removed; a further leading ":" makes
// it right-aligned and is removed too).
QList<THelpLine> ParseHelpText(const QString &text);

class TToolHelpForm : public QWidget
{
    Q_OBJECT
public:
    explicit TToolHelpForm(QWidget *parent = nullptr);

    QWidget *pbxText = nullptr;

    void SetHelpText(const QString &text);
    QString HelpText() const { return FText; }
    const QList<THelpLine> &Lines() const { return FLines; }
    int LineHeight() const;
    // Size of the paint box that the text needs.
    QSize TextSize() const { return FTextSize; }

    // Paints the help text on a painter of the paint box (its handler).
    void pbxTextPaint(QPainter &painter);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString FText;
    QList<THelpLine> FLines;
    QSize FTextSize;
};
