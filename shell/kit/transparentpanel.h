#pragma once

// TTransparentPanel: a panel that looks see-through. Instead of a background
// of its own it shows what its parent has under it, tinted with the panel's
// colour at an adjustable opacity and, optionally, blurred. The picture of
// the background is taken once and kept until the panel moves or changes
// size.

#include <QColor>
#include <QImage>
#include <QWidget>

// The tinting and blurring of a captured background (32-bit pixels):
// without blur each channel v becomes v * (255 - opacity) / 255 + tint, the
// tint being C * opacity / 255 for the panel colour's channel C; with a blur
// radius r >= 1 the value is first the weighted average of the neighbours
// within r (weights (r + 1 - |k|)^2, rows first, then columns).
QImage ProcessTransparentBackground(const QImage &background, const QColor &colour, int opacity,
                                    int blurRadius);

class TTransparentPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TTransparentPanel(QWidget *parent = nullptr);

    int Opacity() const { return FOpacity; }
    // 0 shows the background unchanged, 255 paints the plain colour.
    void SetOpacity(int opacity);
    int BlurRadius() const { return FBlurRadius; }
    void SetBlurRadius(int radius);
    QColor Color() const { return FColor; }
    void SetColor(const QColor &colour);

    // Whether a picture of the background is held, and that picture after
    // processing.
    bool HasBackground() const { return !FBackground.isNull(); }
    QImage Background() const { return FBackground; }
    // Takes the picture of what lies under the panel now.
    void CaptureBackground();

signals:
    // A new background was captured.
    void BackgroundCaptured();

protected:
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void Recapture();
    void Reprocess();

    int FOpacity = 0;
    int FBlurRadius = 0;
    QColor FColor = QColor(Qt::white);
    QImage FRaw;
    QImage FBackground;
    bool FCapturing = false;
    bool FCapturePending = false;
};
