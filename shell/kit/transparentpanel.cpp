/*
 * Keeps a picture of what the parent draws under a panel and paints it back blurred and tinted.
 * Moving, resizing or showing the panel leads through Recapture and a zero timer to
 * CaptureBackground, which fills FRaw; Reprocess turns FRaw into FBackground, and paintEvent draws
 * that. The setters join at Reprocess, so a new colour, opacity or radius needs no new capture.
 * FCapturing keeps the events a capture itself causes from starting another.
 */
#include "transparentpanel.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <vector>

namespace {

// One blur pass over rows (horizontal) or columns, reading the values from
// before the pass.
void BlurPass(const QImage &src, QImage &dst, int radius, bool horizontal, const std::vector<qint64> &weights)
{
    const int w = src.width();
    const int h = src.height();
    for (int y = 0; y < h; ++y) {
        QRgb *out = reinterpret_cast<QRgb *>(dst.scanLine(y));
        for (int x = 0; x < w; ++x) {
            qint64 sum[3] = {0, 0, 0};
            qint64 total = 0;
            for (int k = -radius; k <= radius; ++k) {
                const int nx = horizontal ? x + k : x;
                const int ny = horizontal ? y : y + k;
                // Neighbours outside the image are left out of both sum and total, so edge pixels
                // do not darken. The pixel itself (k = 0) is inside, so total is above zero.
                if (nx < 0 || nx >= w || ny < 0 || ny >= h)
                    continue;
                const QRgb v = reinterpret_cast<const QRgb *>(src.constScanLine(ny))[nx];
                const qint64 wk = weights[size_t(k + radius)];
                sum[0] += wk * qRed(v);
                sum[1] += wk * qGreen(v);
                sum[2] += wk * qBlue(v);
                total += wk;
            }
            out[x] = qRgb(int((sum[0] + total / 2) / total), int((sum[1] + total / 2) / total),
                          int((sum[2] + total / 2) / total));
        }
    }
}

} // namespace

QImage ProcessTransparentBackground(const QImage &background, const QColor &colour, int opacity,
                                    int blurRadius)
{
    if (background.isNull())
        return background;
    opacity = qBound(0, opacity, 255);
    // The result can share its pixels with background when the format already matches; the
    // scanLine calls on img detach it before writing, so the caller's picture stays unprocessed.
    QImage img = background.convertToFormat(QImage::Format_RGB32);
    if (blurRadius >= 1) {
        std::vector<qint64> weights;
        for (int k = -blurRadius; k <= blurRadius; ++k) {
            const qint64 d = blurRadius + 1 - qAbs(k);
            // Radius 2 gives 1, 4, 9, 4, 1 times a common factor, which cancels out in the
            // division by total.
            weights.push_back(d * d * 65025);
        }
        QImage rows(img.size(), QImage::Format_RGB32);
        BlurPass(img, rows, blurRadius, true, weights);
        BlurPass(rows, img, blurRadius, false, weights);
    }
    if (opacity == 0)
        return img;
    const QColor c = colour.toRgb();
    // Both divisions round down: a channel of 200 under a tint channel of 200 at opacity 128
    // becomes 99 + 100 = 199.
    const int tint[3] = {c.red() * opacity / 255, c.green() * opacity / 255, c.blue() * opacity / 255};
    // Look-up tables: v * (255 - opacity) / 255 for every value.
    int scaled[256];
    for (int v = 0; v < 256; ++v)
        scaled[v] = v * (255 - opacity) / 255;
    for (int y = 0; y < img.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb v = line[x];
            line[x] = qRgb(qMin(255, scaled[qRed(v)] + tint[0]), qMin(255, scaled[qGreen(v)] + tint[1]),
                           qMin(255, scaled[qBlue(v)] + tint[2]));
        }
    }
    return img;
}

TTransparentPanel::TTransparentPanel(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAutoFillBackground(false);
}

void TTransparentPanel::SetOpacity(int opacity)
{
    opacity = qBound(0, opacity, 255);
    if (opacity == FOpacity)
        return;
    FOpacity = opacity;
    Reprocess();
}

void TTransparentPanel::SetBlurRadius(int radius)
{
    radius = qMax(0, radius);
    if (radius == FBlurRadius)
        return;
    FBlurRadius = radius;
    Reprocess();
}

void TTransparentPanel::SetColor(const QColor &colour)
{
    if (colour == FColor)
        return;
    FColor = colour;
    Reprocess();
}

// Starts from FRaw each time, so repeated changes do not add up. A null FRaw gives a null
// FBackground.
void TTransparentPanel::Reprocess()
{
    FBackground = ProcessTransparentBackground(FRaw, FColor, FOpacity, FBlurRadius);
    update();
}

void TTransparentPanel::CaptureBackground()
{
    QWidget *parent = parentWidget();
    if (!parent || FCapturing || width() <= 0 || height() <= 0)
        return;
    FCapturing = true;
    // The parent's picture under the panel, with the panel itself left out.
    const bool wasVisible = isVisible();
    // grab would otherwise draw the panel into its own background.
    if (wasVisible)
        setVisible(false);
    FRaw = parent->grab(geometry()).toImage().convertToFormat(QImage::Format_RGB32);
    if (wasVisible)
        setVisible(true);
    // Cleared after the panel is shown again, because setVisible delivers showEvent at once and
    // that must still find the flag set.
    FCapturing = false;
    FCapturePending = false;
    Reprocess();
    emit BackgroundCaptured();
}

void TTransparentPanel::Recapture()
{
    FRaw = QImage();
    FBackground = QImage();
    if (FCapturePending || !isVisible())
        return;
    FCapturePending = true;
    // A burst of moves and resizes ends in one capture, once control is back in the event loop. If
    // the panel is hidden by then, nothing is captured and showEvent asks again.
    QTimer::singleShot(0, this, [this] {
        if (FCapturePending && isVisible())
            CaptureBackground();
        FCapturePending = false;
    });
}

void TTransparentPanel::paintEvent(QPaintEvent *)
{
    if (FCapturing)
        return;
    QPainter p(this);
    // The plain colour needs no captured picture, so it is painted even while FBackground is null.
    if (FOpacity >= 255) {
        p.fillRect(rect(), FColor);
        return;
    }
    if (!FBackground.isNull())
        p.drawImage(QPoint(0, 0), FBackground);
}

void TTransparentPanel::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (!FCapturing)
        Recapture();
}

void TTransparentPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!FCapturing)
        Recapture();
}

void TTransparentPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!FCapturing && FRaw.isNull())
        Recapture();
}
