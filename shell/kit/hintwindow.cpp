/*
 * Lays out, times and paints hint windows, and parses and paints help texts. DisplayHint stores
 * the text and starts the delay timer; DelayExpired then measures the text, has LayoutHint compute
 * window, text rectangle and outline, shows the window and starts the pause timer, which ends in
 * HideHint. ShowBalloonAt drives one shared THintEx, GBalloon, through the same steps without
 * waiting, and an event filter hides it together with its control. TToolHelpForm is separate:
 * SetHelpText parses and measures the lines, and pbxTextPaint walks them again with the same
 * heights.
 */
#include "hintwindow.h"

#include "standardform.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QPolygon>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace {

constexpr int HintTextWidth = 400;
constexpr int HelpGap = 8;

QPainterPath Triangle(QPointF a, QPointF b, QPointF c)
{
    QPainterPath p;
    p.moveTo(a);
    p.lineTo(b);
    p.lineTo(c);
    p.closeSubpath();
    return p;
}

} // namespace

QColor HintWarningColor()
{
    return QColor(0xFF, 0xD5, 0xD7);
}

// Runs in two passes: the first sizes and places the window and shifts the text inside it, the
// second builds the outline from the final width and height. Both must agree on the offsets, or
// the tip of the tail misses the anchor.
THintLayout LayoutHint(THintShape shape, const QSize &textSize, const QPoint &anchor, const QRect &screen)
{
    THintLayout l;
    QRect text(4, 2, textSize.width(), textSize.height());
    QRect window(0, 0, textSize.width() + 8, textSize.height() + 4);
    QPoint topLeft = anchor;
    switch (shape) {
    case hsPoint:
        // The window's top left stays on the anchor and the text moves down 15 pixels, leaving
        // room for a tail whose tip is the window's (0, 0).
        window.setHeight(window.height() + 30);
        text.translate(0, 15);
        break;
    case hsRounded:
        text.translate(3, 3);
        window.setWidth(window.width() + 6);
        window.setHeight(window.height() + 21);
        // The tail's tip is 10 pixels from the left on the bottom edge, so this puts it on the
        // anchor. A 100 by 20 text gives a window of 114 by 45, placed 10 left of and 45 above the
        // anchor.
        topLeft = QPoint(anchor.x() - 10, anchor.y() - window.height());
        break;
    case hsBubble: {
        // An ellipse around a rectangle of the same proportions has axes √2 times its sides, so
        // the window grows by 0.414 of the text size and the text moves by half of that. A 100 by
        // 20 text adds 41 and 8.
        const int c = int(std::lround(textSize.width() * 0.41421356));
        const int d = int(std::lround(textSize.height() * 0.41421356));
        text.translate(c / 2, d / 2);
        window.setWidth(window.width() + c);
        window.setHeight(window.height() + d);
        topLeft = QPoint(anchor.x(), anchor.y() - window.height());
        break;
    }
    case hsRegular:
        break;
    }
    window.moveTo(topLeft);
    // Text and outline are relative to the window, so moving it needs no change to them. An
    // invalid rectangle, as when there is no screen, skips this step.
    if (screen.isValid()) {
        if (window.right() > screen.right())
            window.moveRight(screen.right());
        if (window.bottom() > screen.bottom())
            window.moveBottom(screen.bottom());
    }
    l.Window = window;
    l.Text = text;

    const int w = window.width();
    const int h = window.height();
    QPainterPath outline;
    switch (shape) {
    case hsRegular:
        outline.addRect(QRectF(text.adjusted(-4, -2, 4, 2)));
        break;
    case hsPoint: {
        const QRect body = text.adjusted(-4, -2, 4, 2);
        outline.addRect(QRectF(body));
        outline = outline.united(Triangle(QPointF(body.left() + 5, body.top()),
                                          QPointF(body.left() + 15, body.top()), QPointF(0, 0)));
        break;
    }
    case hsRounded: {
        outline.addRoundedRect(QRectF(0, 0, w, h - 12), 10, 10);
        const int baseLeft = 5;
        // The tail's base ends at 15 but stays 5 pixels inside the right edge of a narrow window.
        // The base lies at h - 15, 3 pixels inside the body that ends at h - 12, so the union is
        // one shape.
        const int baseRight = qMin(15, w - 5);
        outline = outline.united(Triangle(QPointF(baseLeft, h - 15), QPointF(baseRight, h - 15),
                                          QPointF((baseLeft + baseRight) / 2.0, h)));
        break;
    }
    case hsBubble:
        outline.addEllipse(QRectF(0, 0, w, h));
        // The tip is the window's bottom left corner, which the first pass put on the anchor; the
        // base lies on the ellipse's middle line, hidden inside the body.
        outline = outline.united(
            Triangle(QPointF(0, h), QPointF(w / 2.0 - w / 3.0, h / 2.0), QPointF(w / 2.0, h / 2.0)));
        break;
    }
    l.Outline = outline;
    return l;
}

THintEx::THintEx(QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    FDelayTimer = new QTimer(this);
    FDelayTimer->setSingleShot(true);
    FDelayTimer->setInterval(50);
    FPauseTimer = new QTimer(this);
    FPauseTimer->setSingleShot(true);
    // The application's pause is read once here; a later change reaches an existing hint through
    // SetPause.
    FPauseTimer->setInterval(qMax(1, TStandardForm::HintHidePause()));
    connect(FDelayTimer, &QTimer::timeout, this, &THintEx::DelayExpired);
    connect(FPauseTimer, &QTimer::timeout, this, &THintEx::HideHint);
}

int THintEx::Delay() const
{
    return FDelayTimer->interval();
}

void THintEx::SetDelay(int ms)
{
    FDelayTimer->setInterval(qMax(0, ms));
}

int THintEx::Pause() const
{
    return FPauseTimer->interval();
}

void THintEx::SetPause(int ms)
{
    FPauseTimer->setInterval(qMax(0, ms));
}

bool THintEx::IsDelayRunning() const
{
    return FDelayTimer->isActive();
}

bool THintEx::IsPauseRunning() const
{
    return FPauseTimer->isActive();
}

void THintEx::DisplayHint(const QString &text, const QPoint &anchor, bool warning)
{
    FDelayTimer->stop();
    FPauseTimer->stop();
    FAnchor = anchor;
    // Plain hide, not HideHint: replacing a hint doesn't emit OnHide.
    hide();
    // Stored before the empty check, so that an empty text also makes a later direct call of
    // DelayExpired return without showing anything.
    FText = text;
    if (text.isEmpty())
        return;
    FWarning = warning;
    FDelayTimer->start();
}

void THintEx::HideHint()
{
    FDelayTimer->stop();
    FPauseTimer->stop();
    hide();
    // Emitted even when the window was not visible, for instance when the delay was still running.
    emit OnHide();
}

void THintEx::DelayExpired()
{
    // Needed for direct calls: ShowBalloonAt comes here while the delay is still running, and the
    // timer would otherwise show the hint a second time.
    FDelayTimer->stop();
    if (FText.isEmpty())
        return;
    const QFontMetrics fm(font());
    const QRect measured = fm.boundingRect(QRect(0, 0, HintTextWidth, 0), Qt::TextWordWrap, FText);
    const QScreen *screen = QGuiApplication::screenAt(FAnchor);
    // An anchor outside all screens falls back to the primary one; with no screen at all
    // LayoutHint gets an invalid rectangle and doesn't clamp.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    FLayout = LayoutHint(FShape, measured.size(), FAnchor, screen ? screen->geometry() : QRect());
    setGeometry(FLayout.Window);
    // Cuts the window to the outline, so the corners and the space beside the tail are not part of
    // it.
    setMask(QRegion(FLayout.Outline.toFillPolygon().toPolygon()));
    show();
    FPauseTimer->start();
}

void THintEx::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(FLayout.Outline, FWarning ? HintWarningColor() : palette().color(QPalette::ToolTipBase));
    p.setPen(QPen(palette().color(QPalette::ToolTipText), 1));
    // The half-pixel shift centres the one-pixel pen on whole pixels, which keeps straight edges
    // sharp under antialiasing.
    p.drawPath(FLayout.Outline.translated(0.5, 0.5));
    p.drawText(FLayout.Text, Qt::TextWordWrap, FText);
}

namespace {

// The balloon shown, a window of the control's window (it goes with that window).
QPointer<THintEx> GBalloon;

// The balloon goes with the control it points at when that is hidden (an editor closed by Escape).
class TBalloonControlWatch : public QObject
{
public:
    void Watch(QWidget *Control)
    {
        if (FControl == Control)
            return;
        // Just one control is watched at a time, so the filter leaves the old one before moving
        // on.
        if (FControl)
            FControl->removeEventFilter(this);
        FControl = Control;
        if (FControl)
            FControl->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Watched == FControl && Event->type() == QEvent::Hide && GBalloon)
            GBalloon->HideHint();
        // The event is observed, not consumed; the control still handles its own hiding.
        return false;
    }

private:
    // Becomes null when the control is destroyed, so Watch doesn't touch a dead object.
    QPointer<QWidget> FControl;
};

TBalloonControlWatch &BalloonControlWatch()
{
    static TBalloonControlWatch watch;
    return watch;
}

} // namespace

QRect ShowBalloonAt(const TBalloonHint &balloon, QWidget *control, int x, int y)
{
    if (!control)
        return QRect();
    const QRect area(control->mapToGlobal(QPoint(x - 1, y - 1)), control->size());
    // A hint window of its own rather than a tool tip: a tool tip goes with the next key (the release of
    // the Enter that was refused) or mouse move, before the reason could be read.
    QWidget *window = control->window();
    // The balloon is a child of the control's window and is deleted with it, which clears
    // GBalloon. A control in another window needs a new balloon with that window as parent.
    if (!GBalloon || GBalloon->parentWidget() != window) {
        delete GBalloon;
        GBalloon = new THintEx(window);
        GBalloon->setObjectName(QStringLiteral("BalloonHint"));
        GBalloon->SetShape(hsRounded);
    }
    QString text = balloon.Title;
    if (!balloon.Description.isEmpty())
        text += QLatin1Char('\n') + balloon.Description;
    // Above the control, pointing at it.
    GBalloon->DisplayHint(text, control->mapToGlobal(QPoint(x, 0)), false);
    // Shows the balloon at once instead of after the delay; the pause timer started there still
    // hides it later.
    GBalloon->DelayExpired();
    BalloonControlWatch().Watch(control);
    return area;
}

void HideBalloon()
{
    if (GBalloon)
        GBalloon->HideHint();
}

const THintEx *ShownBalloon()
{
    return GBalloon && GBalloon->isVisible() ? GBalloon.data() : nullptr;
}

// The order of the tests matters: "* " is checked before the final ":", so a plain line may end
// with a colon. ":Keys:||* Esc:" gives a right-aligned heading "Keys", a gap and the plain line
// "Esc:". An empty text gives one gap.
QList<THelpLine> ParseHelpText(const QString &text)
{
    QList<THelpLine> lines;
    for (const QString &part : text.split(QLatin1Char('|'))) {
        THelpLine line;
        if (part.isEmpty()) {
            line.Gap = true;
        } else if (part.startsWith(QLatin1String("* "))) {
            line.Text = part.mid(2);
        } else if (part.endsWith(QLatin1Char(':'))) {
            line.Heading = true;
            line.Text = part.left(part.size() - 1);
            if (line.Text.startsWith(QLatin1Char(':'))) {
                line.RightAlign = true;
                line.Text.remove(0, 1);
            }
        } else {
            line.Text = part;
        }
        lines.append(line);
    }
    return lines;
}

TToolHelpForm::TToolHelpForm(QWidget *parent) : QWidget(parent, Qt::Tool | Qt::WindowCloseButtonHint)
{
    pbxText = new QWidget(this);
    pbxText->setObjectName(QStringLiteral("pbxText"));
    pbxText->installEventFilter(this);
}

int TToolHelpForm::LineHeight() const
{
    return QFontMetrics(pbxText->font()).boundingRect(QStringLiteral("8y")).height() + 2;
}

void TToolHelpForm::SetHelpText(const QString &text)
{
    FText = text;
    FLines = ParseHelpText(text);
    QFont bold = pbxText->font();
    bold.setBold(true);
    bold.setUnderline(true);
    const QFontMetrics plain(pbxText->font());
    // Headings are measured in the bold font they are painted with, or the widest one could be
    // elided.
    const QFontMetrics heading(bold);
    int width = 0;
    int height = 0;
    for (const THelpLine &line : FLines) {
        if (line.Gap) {
            height += HelpGap;
            continue;
        }
        width = qMax(width, (line.Heading ? heading : plain).horizontalAdvance(line.Text));
        height += LineHeight();
    }
    FTextSize = QSize(width, height);
    // Set directly as well, because a hidden window gets its resizeEvent only when it is shown.
    // The 6 extra pixels below match the 3-pixel margins there.
    pbxText->setGeometry(3, 3, width, height);
    resize(width + 6, height + 6);
    pbxText->update();
}

void TToolHelpForm::pbxTextPaint(QPainter &painter)
{
    QFont plain = pbxText->font();
    QFont bold = plain;
    bold.setBold(true);
    bold.setUnderline(true);
    const int lineHeight = LineHeight();
    const int width = pbxText->width();
    int y = 0;
    for (const THelpLine &line : FLines) {
        if (line.Gap) {
            y += HelpGap;
            continue;
        }
        painter.setFont(line.Heading ? bold : plain);
        const QFontMetrics fm(painter.font());
        // The user can make the window narrower than the text; lines that no longer fit end in an
        // ellipsis.
        const QString shown = fm.elidedText(line.Text, Qt::ElideRight, width);
        painter.drawText(
            QRect(0, y, width, lineHeight),
            (line.RightAlign ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop | Qt::TextSingleLine, shown);
        y += lineHeight;
    }
}

bool TToolHelpForm::eventFilter(QObject *watched, QEvent *event)
{
    // Painting on pbxText is allowed here because the filter runs during its own paint event;
    // returning true keeps the plain widget from handling it too.
    if (watched == pbxText && event->type() == QEvent::Paint) {
        QPainter painter(pbxText);
        pbxTextPaint(painter);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TToolHelpForm::resizeEvent(QResizeEvent *event)
{
    // The paint box fills the window with a 3-pixel margin.
    pbxText->setGeometry(rect().adjusted(3, 3, -3, -3));
    QWidget::resizeEvent(event);
}
