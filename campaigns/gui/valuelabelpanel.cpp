/*
 * Shows a caption beside a value that is either plain text or the state of a linked import file,
 * and draws the rounded step marker. Setting a plain value drops the link, while linking a file
 * runs Refresh, which picks between a red error and a blue, underlined name. The linked flag set
 * there decides whether the event filter on the value label reacts to clicks and context menus.
 * Changes of the value end in recolouring the caption, since its grey depends on whether the value
 * label is empty.
 */
#include "campaigns/gui/valuelabelpanel.h"

#include "campaigns/importfiles.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

TValueLabelPanel::TValueLabelPanel(const QString &Caption, QWidget *Parent)
    : QFrame(Parent), FCaptionLabel(new QLabel(this)), FValueLabel(new QLabel(this))
{
    setFrameShape(QFrame::NoFrame);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FCaptionLabel);
    layout->addWidget(FValueLabel, 1);
    // Plain text keeps a value or file name with angle brackets from being read as markup.
    FValueLabel->setTextFormat(Qt::PlainText);
    FCaptionLabel->setTextFormat(Qt::PlainText);
    // The mouse events arrive at the label, not at this frame, so the link is handled in
    // eventFilter.
    FValueLabel->installEventFilter(this);
    SetCaption(Caption);
}

void TValueLabelPanel::SetCaption(const QString &Text)
{
    FCaption = Text;
    FCaptionLabel->setText(Text + QStringLiteral(": "));
    setAccessibleName(Text);
    UpdateCaptionColour();
}

QString TValueLabelPanel::Value() const
{
    return FValueLabel->text();
}

void TValueLabelPanel::SetValue(const QString &Text)
{
    // Without the handler a later Refresh returns at once and leaves this plain value alone.
    FHandler = nullptr;
    FLinked = false;
    // Only what changes is set: a run sets its panels after every record, and each font, cursor or
    // palette set polishes the label again.
    if (FValueLabel->font().underline()) {
        QFont f = FValueLabel->font();
        f.setUnderline(false);
        FValueLabel->setFont(f);
    }
    if (FValueLabel->cursor().shape() != Qt::ArrowCursor)
        FValueLabel->setCursor(Qt::ArrowCursor);
    if (FValueLabel->text() != Text)
        FValueLabel->setText(Text);
    if (!toolTip().isEmpty())
        setToolTip(QString());
    // An invalid colour stands for the panel's normal text colour.
    SetValueColour(QColor());
    UpdateCaptionColour();
}

// FColour keeps the colour as given, even an invalid one, so ValueColour can tell "no own colour"
// from an explicit one. The label gets the resolved colour.
void TValueLabelPanel::SetValueColour(const QColor &Colour)
{
    FColour = Colour;
    const QColor shown = Colour.isValid() ? Colour : palette().color(QPalette::WindowText);
    // A matching colour alone is not enough to skip: it may only be inherited, so the first call
    // still gives the label its own palette.
    if (FValueLabel->palette().color(QPalette::WindowText) == shown && FValueLabel->testAttribute(Qt::WA_SetPalette))
        return;
    QPalette p = FValueLabel->palette();
    p.setColor(QPalette::WindowText, shown);
    FValueLabel->setPalette(p);
}

QColor TValueLabelPanel::ValueColour() const
{
    return FColour;
}

void TValueLabelPanel::SetFileHandler(TFileHandler *Handler)
{
    if (!Handler) {
        SetValue(QString());
        return;
    }
    // Only the pointer is kept, and each Refresh reads through it, so the handler must live until
    // another handler or a plain value replaces it.
    FHandler = Handler;
    Refresh();
}

void TValueLabelPanel::Refresh()
{
    if (!FHandler)
        return;
    // The error is asked for anew on each call, so a panel can turn from link to error and back.
    // Both branches set the flag, font, cursor and colour, leaving nothing of the other state.
    const QString error = FileErrorText(*FHandler);
    QFont f = FValueLabel->font();
    if (!error.isEmpty()) {
        FLinked = false;
        f.setUnderline(false);
        FValueLabel->setFont(f);
        FValueLabel->setText(error);
        FValueLabel->setCursor(Qt::ArrowCursor);
        SetValueColour(Qt::red);
        setToolTip(FCaption + QStringLiteral(": ") + error);
    } else {
        FLinked = true;
        f.setUnderline(true);
        FValueLabel->setFont(f);
        FValueLabel->setText(FHandler->DisplayText());
        FValueLabel->setCursor(Qt::PointingHandCursor);
        SetValueColour(Qt::blue);
        setToolTip(FCaption + QStringLiteral(": ") + FHandler->DBName());
    }
    UpdateCaptionColour();
}

void TValueLabelPanel::SetPopupMenu(QMenu *Menu)
{
    // FMenu is a QPointer: if the menu is destroyed elsewhere it turns null, and eventFilter then
    // offers none.
    FMenu = Menu;
}

void TValueLabelPanel::Clear()
{
    SetValue(QString());
}

int TValueLabelPanel::NeededWidth() const
{
    return FCaptionLabel->sizeHint().width() + FValueLabel->sizeHint().width();
}

void TValueLabelPanel::UpdateCaptionColour()
{
    // The label's text decides, so this must run after the text is set.
    const QColor shown = FValueLabel->text().isEmpty() ? palette().color(QPalette::Disabled, QPalette::WindowText)
                                                        : palette().color(QPalette::Active, QPalette::WindowText);
    if (FCaptionLabel->testAttribute(Qt::WA_SetPalette) && FCaptionLabel->palette().color(QPalette::WindowText) == shown)
        return;
    QPalette p = FCaptionLabel->palette();
    p.setColor(QPalette::WindowText, shown);
    FCaptionLabel->setPalette(p);
}

bool TValueLabelPanel::eventFilter(QObject *Watched, QEvent *Event)
{
    // Events are taken only while the value is a link. An error or a plain value leaves them to
    // the base class.
    if (Watched == FValueLabel && FLinked) {
        if (Event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent *>(Event)->button() == Qt::LeftButton) {
            emit FileClicked(this);
            return true;
        }
        if (Event->type() == QEvent::ContextMenu && FMenu) {
            FMenu->popup(static_cast<QContextMenuEvent *>(Event)->globalPos());
            return true;
        }
    }
    return QFrame::eventFilter(Watched, Event);
}

// --- TStepShape ---

TStepShape::TStepShape(QWidget *Parent) : QFrame(Parent)
{
    setFrameShape(QFrame::NoFrame);
    FFill = palette().color(QPalette::Light);
    FPen = palette().color(QPalette::ButtonText);
}

void TStepShape::SetRadius(int Value)
{
    // Values below -100 are capped, as -100 already means the whole smaller side.
    FRadius = std::max(-100, Value);
    update();
}

void TStepShape::SetColours(const QColor &Fill, const QColor &Pen)
{
    FFill = Fill;
    FPen = Pen;
    update();
}

// Radius is the full width of the corner ellipse, so half of it is returned. With -50, a size of
// 21 by 31 and a pen of 1, the side is 20, the ellipse 10 and the result 5.
double TStepShape::CornerRadius(int Radius, const QSize &Size, int PenWidth)
{
    const int side = std::max(0, std::min(Size.width(), Size.height()) - PenWidth);
    const double ellipse = Radius >= 0 ? Radius : side * double(-std::max(-100, Radius)) / 100.0;
    return ellipse / 2.0;
}

void TStepShape::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int pen = 1;
    // The rectangle is inset by half a pen on each side, so the outline runs through pixel centres
    // and is not clipped: a 20 pixel wide control gives 0.5 to 19.5.
    const QRectF r = QRectF(rect()).adjusted(pen / 2.0, pen / 2.0, -pen / 2.0 - pen + 1, -pen / 2.0 - pen + 1);
    const double radius = CornerRadius(FRadius, size(), pen);
    p.setPen(QPen(FPen, pen));
    p.setBrush(FFill);
    p.drawRoundedRect(r, radius, radius);
}
