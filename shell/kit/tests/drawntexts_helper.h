// What a grid's painting shows of its cells' texts, read from a paint device that keeps what is drawn on
// it (nothing is drawn): a text the drawing shortened ends in an ellipsis, a text under a picture is
// covered by it.
#pragma once

#include "shell/kit/accessiblegrid.h"
#include "shell/kit/gridframe.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QStringList>
#include <QTextItem>
#include <QWidget>

// The texts and pictures drawn, each with the area it covers on the device.
class TDrawnTextsEngine : public QPaintEngine
{
public:
    struct TText
    {
        QString Text;
        QRectF Rect;
    };

    TDrawnTextsEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &Rect, const QPixmap &, const QRectF &) override
    {
        Pictures << painter()->combinedTransform().mapRect(Rect);
    }
    void drawImage(const QRectF &Rect, const QImage &, const QRectF &, Qt::ImageConversionFlags) override
    {
        Pictures << painter()->combinedTransform().mapRect(Rect);
    }
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF &At, const QTextItem &Item) override
    {
        const QFontMetricsF fm(Item.font());
        const QRectF rect(At.x(), At.y() - fm.ascent(), fm.horizontalAdvance(Item.text()), fm.height());
        Texts << TText{Item.text(), painter()->combinedTransform().mapRect(rect)};
    }
    Type type() const override { return QPaintEngine::User; }

    QList<TText> Texts;
    QList<QRectF> Pictures;
};

class TDrawnTextsDevice : public QPaintDevice
{
public:
    explicit TDrawnTextsDevice(const QSize &Size) : FSize(Size) {}
    QPaintEngine *paintEngine() const override { return &FEngine; }
    const TDrawnTextsEngine &Drawn() const { return FEngine; }

protected:
    int metric(PaintDeviceMetric Metric) const override
    {
        switch (Metric) {
        case PdmWidth:
            return FSize.width();
        case PdmHeight:
            return FSize.height();
        case PdmWidthMM:
            return FSize.width() * 254 / 960;
        case PdmHeightMM:
            return FSize.height() * 254 / 960;
        case PdmNumColors:
            return 1 << 24;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize FSize;
    mutable TDrawnTextsEngine FEngine;
};

// The data cells of Grid in view whose text is not shown whole: drawn shortened (ended with an
// ellipsis) or under a picture drawn over it, as "column row: text drawn as shown"; each cell is drawn
// alone so that its texts and pictures are told apart from the others'.
inline QStringList CellsNotShownWhole(TRQGridFrame &Grid)
{
    QStringList hidden;
    QWidget *view = Grid.Grid()->viewport();
    const int top = std::max(0, Grid.Grid()->rowAt(0));
    int bottom = Grid.Grid()->rowAt(view->height() - 1);
    if (bottom < 0)
        bottom = Grid.Grid()->model()->rowCount() - 1;
    for (int r = top; r <= bottom; ++r)
        for (int c = 0; c < Grid.ColCount(); ++c) {
            if (Grid.Grid()->isColumnHidden(c))
                continue;
            const QRect cell = Grid.Grid()->visualRect(Grid.Grid()->model()->index(r, c));
            const QString text = Grid.Cells(c, r + TRQGridFrame::FixedRows());
            if (!cell.intersects(view->rect()) || text.isEmpty())
                continue;
            TDrawnTextsDevice device(view->size());
            view->render(&device, QPoint(), QRegion(cell), QWidget::DrawChildren);
            const QString where =
                QStringLiteral("%1 %2: \"%3\"")
                    .arg(QString::number(c), QString::number(r + TRQGridFrame::FixedRows()), text);
            for (const TDrawnTextsEngine::TText &drawn : device.Drawn().Texts) {
                if (drawn.Text != text && drawn.Text.endsWith(QChar(0x2026)))
                    hidden << where + QStringLiteral(" drawn as \"%1\"").arg(drawn.Text);
                for (const QRectF &picture : device.Drawn().Pictures)
                    if (picture.left() < drawn.Rect.right() && picture.right() > drawn.Rect.left())
                        hidden << where + QStringLiteral(" drawn under a picture at %1").arg(picture.left());
            }
        }
    return hidden;
}
