/*
 * Draws small icons in code and paints them at the right end of grid cells. The two image lists
 * are built on first use and then shared by all callers; a type id is mapped to a position in the
 * first list. While painting a cell, the grid lets its base class draw first, then calls the
 * form's hook, which can call the icon drawing repeatedly on one shrinking rectangle. The width
 * reported for a cell has to match what that hook draws.
 */
#include "flowimages.h"

#include <QPainter>
#include <QFontMetrics>
#include "accessiblegrid.h"
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <QApplication>

namespace {

struct TFlowImageLook
{
    const char *Name;
    const char *Letter;
    // Alpha is the top byte, so an opaque colour starts with 0xff.
    QRgb Colour;
};

// Image index 0 to 18: a rounded tile of the colour with the letter.
const TFlowImageLook FlowImageLooks[] = {
    {"assignment", "A", 0xff2e7d32}, {"delay", "D", 0xff6d4c41},  {"drop", "X", 0xffc62828},
    {"menu", "M", 0xff5e35b1},       {"parameter", "=", 0xff00838f}, {"percentage", "%", 0xff7b1fa2},
    {"phrase", "P", 0xff2962ff},     {"start", "S", 0xff43a047},  {"switch", "W", 0xffef6c00},
    {"input", "I", 0xff00897b},      {"query", "Q", 0xff3949ab},  {"counter", "C", 0xff8d6e63},
    {"customer", "U", 0xffad1457},   {"goto", "J", 0xff0277bd},   {"gosub", "G", 0xff546e7a},
    {"loop", "L", 0xff9e9d24},       {"jump", "\u2192", 0xff0277bd}, {"unconnected", "?", 0xff9e9e9e},
    {"hidden", "!", 0xfff9a825},
};

QPixmap DrawFlowTile(const TFlowImageLook &Look)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(Look.Colour));
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    QFont f = QApplication::font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    // The jump arrow is not ASCII, so the letter has to be read as UTF-8.
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString::fromUtf8(Look.Letter));
    return pm;
}

QPixmap DrawAccessNumberIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A handset: two ear pieces joined by a curved grip.
    QPainterPath path;
    path.moveTo(3, 2);
    path.cubicTo(0, 6, 6, 14, 13, 13);
    p.setPen(QPen(QColor(0xff1b5e20), 3.2, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(path);
    return pm;
}

} // namespace

const TImageList &FlowTypeImages()
{
    // Built on the first call, not at program start, because pixmaps and the application font need
    // a running QApplication. A later font change does not redraw the tiles.
    static const TImageList images = [] {
        TImageList list(QSize(16, 16));
        // Table order becomes the image index, so inserting or moving an entry shifts the numbers
        // used by FlowTypeIconIndex and FlowHiddenImage.
        for (const TFlowImageLook &look : FlowImageLooks)
            list.Add(QString::fromLatin1(look.Name), DrawFlowTile(look));
        return list;
    }();
    return images;
}

const TImageList &FlowAccessImages()
{
    static const TImageList images = [] {
        TImageList list(QSize(16, 16));
        list.Add(QStringLiteral("accessNumber"), DrawAccessNumberIcon());
        return list;
    }();
    return images;
}

int FlowTypeIconIndex(int TypeId)
{
    // Slot 0 is filler, as ids start at 1. Types may share a picture: 4 and 14 both give 13, 9 and
    // 11 both give 3.
    static const int Index[] = {-1, 7, 2, 14, 13, 8, 11, 4, 6, 3, 9, 3, 1, 10, 13, 0, 5, 12};
    return TypeId >= 1 && TypeId <= 17 ? Index[TypeId] : -1;
}

void DrawFlowCellIcon(QPainter &Painter, QRect &Rect, bool Selected, bool Enabled, int Index,
                      const TImageList &Images)
{
    // Leaves Rect untouched, so a skipped icon takes no room.
    if (Index < 0 || Index >= Images.Count())
        return;
    const QSize size = Images.ImageSize();
    // QRect::right() is the last pixel inside. With right 99 and 16 pixel images, left is 84 and
    // Rect then ends at 82; the next icon covers 67 to 82, leaving pixel 83 as the gap.
    const int left = Rect.right() + 1 - size.width();
    QRect area(left, Rect.top(), size.width(), Rect.height());
    if (Selected)
        area.adjust(0, 1, 0, -1);
    Painter.fillRect(area, Painter.background());
    QPixmap image = Images.Image(Index);
    if (!Enabled) {
        QStyleOption option;
        option.palette = QApplication::palette();
        image = QApplication::style()->generatedIconPixmap(QIcon::Disabled, image, &option);
    }
    Painter.drawPixmap(left, Rect.top() + (Rect.height() - size.height()) / 2, image);
    Rect.setRight(Rect.right() - FlowCellIconWidth(Images));
}

int FlowCellIconWidth(const TImageList &Images)
{
    return Images.ImageSize().width() + 1;
}

void TFlowIconGrid::GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow)
{
    TRQGridFrame::GridDrawCell(Painter, Option, ACol, ARow);
    if (!DrawIcons || ARow < FixedRows())
        return;
    QRect r = Option.rect.adjusted(0, 0, -1, 0);
    Painter->save();
    // DrawFlowCellIcon clears its area with the painter's background brush, so this must be set
    // before the hook runs.
    Painter->setBackground(Option.palette.brush((Option.state & QStyle::State_Selected) ? QPalette::Highlight
                                                                                        : QPalette::Base));
    DrawIcons(*Painter, r, ACol, ARow, bool(Option.state & QStyle::State_Selected));
    Painter->restore();
}

int TFlowIconGrid::CellIconsWidth(int ACol, int ARow) const
{
    // A negative answer from the hook counts as no room.
    return IconsWidth && ARow >= FixedRows() ? std::max(0, IconsWidth(ACol, ARow)) : 0;
}
