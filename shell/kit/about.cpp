#include "about.h"

#include "base/appinfo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace {

constexpr int LabelLeft = 20;
constexpr int LabelFontPixels = 13;

QLabel *MakeLabel(QWidget *parent, const char *name, int top)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    // Plain text keeps markup characters in the version data from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(LabelFontPixels);
    label->setFont(f);
    label->move(LabelLeft, top);
    return label;
}

} // namespace

TAboutFrm::TAboutFrm(QWidget *parent) : TSplashBaseFrm(parent)
{
    setObjectName(QStringLiteral("AboutFrm"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_Hover);
    // Without tracking, move events come only while a button is held, and the close button could
    // never turn hot.
    setMouseTracking(true);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);
    lblVersion = MakeLabel(this, "lblVersion", 310);
    lblCopyright = MakeLabel(this, "lblCopyright", 332);
    lblBuildInfo = MakeLabel(this, "lblBuildInfo", 354);
    // The translated caption carries a mnemonic mark that a tooltip would show literally, so
    // "&Close" becomes "Close".
    FXHint = tr("&Close").remove(QLatin1Char('&'));
    setToolTip(QString());
    PlaceCloseButton();
    SetTexts();
}

TAboutFrm::~TAboutFrm() = default;

// Each flag that is set adds a comma, a space and its name, and the first two characters are cut
// at the end: ", Debug, Private" becomes "Debug, Private". With no flag set the result is a long
// dash, so the build line is never left blank.
QString TAboutFrm::BuildFlagsText(const TAppVersionInfo &info)
{
    QString flags;
    if (info.AppIsDebug)
        flags += QStringLiteral(", Debug");
    if (info.AppIsPrivateBuild)
        flags += QStringLiteral(", Private");
    if (info.AppIsPreRelease)
        flags += QStringLiteral(", Pre-release");
    if (info.AppIsPatched)
        flags += QStringLiteral(", Patched");
    if (info.AppIsSpecialBuild)
        flags += QStringLiteral(", Special");
    if (flags.isEmpty())
        return QString(QChar(0x2014));
    return flags.mid(2);
}

QStringList TAboutFrm::CommentLines(const QString &comments)
{
    if (comments.trimmed().isEmpty())
        return {};
    // The separator is a backslash followed by the letter n, two characters in the text, not a
    // real line break.
    return comments.split(QStringLiteral("\\n"));
}

void TAboutFrm::SetTexts()
{
    TSplashBaseFrm::SetTexts();
    const TAppVersionInfo info = AppVersionInfo();
    lblVersion->setText(info.AppProductName + QStringLiteral(" ") + info.AppFileVersion);
    lblCopyright->setText(info.AppLegalCopyright);
    lblBuildInfo->setText(tr("Build Info: ") + BuildFlagsText(info));
    for (QLabel *label : {lblVersion, lblCopyright, lblBuildInfo})
        label->adjustSize();

    // Labels from an earlier call are deleted first, or they would remain under the new ones.
    qDeleteAll(FCommentLabels);
    FCommentLabels.clear();
    const QStringList lines = CommentLines(info.AppComments);
    if (lines.isEmpty())
        return;
    const int gap = lblCopyright->y() - (lblVersion->y() + lblVersion->height());
    QFont small = lblCopyright->font();
    // A font set in points reports a pixel size of -1, so its point size is reduced instead. The
    // labels' 13 pixels become 11.
    if (small.pixelSize() > 0)
        small.setPixelSize(std::max(1, small.pixelSize() - 2));
    else
        small.setPointSizeF(std::max(1.0, small.pointSizeF() - 2));
    // The same margin is kept on the right as on the left.
    const int width = this->width() - 2 * lblCopyright->x();
    int top = lblBuildInfo->y();
    int total = 0;
    for (const QString &line : lines) {
        auto *label = new QLabel(this);
        label->setObjectName(QStringLiteral("lblComment%1").arg(FCommentLabels.size() + 1));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setFont(small);
        label->setText(line);
        label->setFixedWidth(width);
        // The wrapped height depends on the width, so the width is fixed first; a label that gives
        // no height for it falls back to its size hint.
        label->setFixedHeight(label->heightForWidth(width) > 0 ? label->heightForWidth(width)
                                                               : label->sizeHint().height());
        label->move(lblCopyright->x(), top);
        // A child added to a window that is already visible stays hidden until it is shown.
        label->show();
        const int taken = label->height() + gap;
        top += taken;
        total += taken;
        FCommentLabels.append(label);
    }
    // The build line stays at the bottom; everything above it moves up by what the comments took.
    for (QLabel *label : {lblVersion, lblCopyright})
        label->move(label->x(), label->y() - total);
    // With a gap of 6, one comment 14 high takes 20: placed at 354, it moves to 334 and ends at
    // 348, 6 above the build line.
    for (QLabel *label : FCommentLabels)
        label->move(label->x(), label->y() - total);
}

void TAboutFrm::PlaceCloseButton()
{
    // The button is a square, at least 8 pixels wide, set 8 from the top and right edges. A style
    // metric of 30 in a window 500 wide gives a side of 26 and a left edge of 466.
    const int side = std::max(8, style()->pixelMetric(QStyle::PM_TitleBarButtonSize) - 4);
    FXRect = QRect(width() - 8 - side, 8, side, side);
}

// Builds the four images from the background under the button, so FBase and FXRect must be
// current. The loop index is cast to TBtnState and is also the index into FXBtnBM.
void TAboutFrm::PaintButtonBitmaps()
{
    const QIcon icon = style()->standardIcon(QStyle::SP_TitleBarCloseButton);
    const QImage under = FBase.copy(FXRect);
    for (int i = 0; i < 4; ++i) {
        QImage bm = under.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter p(&bm);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(bm.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        switch (TBtnState(i)) {
        case TBtnState::bsGray:
            p.setPen(QColor(160, 160, 160, 200));
            p.setBrush(Qt::NoBrush);
            break;
        case TBtnState::bsNormal:
            p.setPen(QColor(255, 255, 255, 220));
            p.setBrush(Qt::NoBrush);
            break;
        case TBtnState::bsHot:
            p.setPen(QColor(232, 17, 35));
            p.setBrush(QColor(232, 17, 35));
            break;
        case TBtnState::bsDown:
            p.setPen(QColor(139, 10, 20));
            p.setBrush(QColor(139, 10, 20));
            break;
        }
        p.drawRoundedRect(box, 2, 2);
        const QIcon::Mode mode = TBtnState(i) == TBtnState::bsGray  ? QIcon::Disabled
                                 : TBtnState(i) == TBtnState::bsHot ? QIcon::Active
                                                                    : QIcon::Normal;
        icon.paint(&p, bm.rect().adjusted(2, 2, -2, -2), Qt::AlignCenter, mode);
        p.end();
        // The button keeps the picture's transparency: alpha pixel by pixel, channels premultiplied.
        QImage argb = bm.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < argb.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(argb.scanLine(y));
            const auto *src = reinterpret_cast<const QRgb *>(under.constScanLine(y));
            for (int x = 0; x < argb.width(); ++x) {
                const int alpha = qAlpha(src[x]);
                const QRgb c = line[x];
                line[x] =
                    qRgba(qRed(c) * alpha / 255, qGreen(c) * alpha / 255, qBlue(c) * alpha / 255, alpha);
            }
        }
        // The channels were multiplied by hand above, so only the format label changes; a
        // conversion would multiply them a second time.
        argb.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
        FXBtnBM[std::size_t(i)] = argb;
    }
}

// The order matters: the base class draws the picture, the button is placed, the picture is saved
// without the button, the state images are cut from it, and only then is the current state drawn.
void TAboutFrm::Render()
{
    TSplashBaseFrm::Render();
    PlaceCloseButton();
    FBase = FOffscreen.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    PaintButtonBitmaps();
    SetState(FXState);
}

void TAboutFrm::SetState(TBtnState state)
{
    // The state is kept even before the first Render, which then draws it.
    FXState = state;
    if (FBase.isNull())
        return;
    // Starting from the button-free picture removes the previous state's image.
    FOffscreen = FBase;
    QPainter p(&FOffscreen);
    // The image already contains the background, so it replaces the pixels; blending would apply
    // translucent parts twice.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(FXRect.topLeft(), FXBtnBM[std::size_t(state)]);
    p.end();
    UpdateLayered();
}

void TAboutFrm::ShowModal()
{
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    FModalLoop = &loop;
    show();
    activateWindow();
    // If the window was closed while being shown, closeEvent has already run and nothing would end
    // the loop, so it is not entered.
    if (isVisible())
        loop.exec();
    // The loop lives on this stack frame, so a later close must not find the pointer.
    FModalLoop = nullptr;
}

void TAboutFrm::closeEvent(QCloseEvent *event)
{
    TSplashBaseFrm::closeEvent(event);
    if (FModalLoop)
        FModalLoop->quit();
}

void TAboutFrm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    TSplashBaseFrm::keyPressEvent(event);
}

void TAboutFrm::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        TSplashBaseFrm::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    if (FXRect.contains(pos)) {
        // Only a hot button can be pressed. In other states a click on it does nothing, and it
        // does not start a drag either.
        if (FXState == TBtnState::bsHot)
            SetState(TBtnState::bsDown);
        return;
    }
    // Everywhere else the window is dragged.
    FDragging = true;
    // The grab point relative to the window's corner: pressing at (500, 300) with the window at
    // (400, 200) keeps (100, 100), so moving to (520, 310) puts the window at (420, 210).
    FDragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void TAboutFrm::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // While dragging, the button's state is left alone.
    if (FDragging) {
        move(event->globalPosition().toPoint() - FDragOffset);
        return;
    }
    if (FXRect.contains(pos)) {
        // A pressed button stays pressed while the mouse moves within it, and a hot one is not
        // redrawn.
        if (FXState != TBtnState::bsHot && FXState != TBtnState::bsDown) {
            SetState(TBtnState::bsHot);
            setToolTip(FXHint);
        }
    } else {
        // Also a pressed button: leaving it lets go of it, and coming back makes it hot, not pressed.
        SetState(isActiveWindow() ? TBtnState::bsNormal : TBtnState::bsGray);
        setToolTip(QString());
    }
}

void TAboutFrm::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        TSplashBaseFrm::mouseReleaseEvent(event);
        return;
    }
    FDragging = false;
    // The window closes only when both press and release fall on the button; a move off it has
    // already ended the pressed state.
    if (FXState == TBtnState::bsDown) {
        if (FXRect.contains(event->position().toPoint())) {
            close();
            return;
        }
        SetState(isActiveWindow() ? TBtnState::bsNormal : TBtnState::bsGray);
    }
}

void TAboutFrm::leaveEvent(QEvent *event)
{
    TSplashBaseFrm::leaveEvent(event);
    // A pressed button is left to the move and release handlers.
    if (FXState == TBtnState::bsHot)
        SetState(isActiveWindow() ? TBtnState::bsNormal : TBtnState::bsGray);
}

void TAboutFrm::changeEvent(QEvent *event)
{
    TSplashBaseFrm::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        if (!isActiveWindow())
            SetState(TBtnState::bsGray);
        else if (FXState == TBtnState::bsGray)
            SetState(TBtnState::bsNormal);
    }
}
