#include "gridheader.h"

#include "accessiblegrid.h"
#include "gridcolors.h"
#include "gridframe.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPolygon>
#include <QStyleOptionViewItem>

#include <algorithm>

namespace {

// Shortens Text to Area and places it by the column's alignment: 3 pixels in
// from the left, ending 3 pixels before the right side, or centred (never left
// of the area); vertically centred.
QRect PlaceText(const QFontMetrics &Metrics, const QRect &Area, QString &Text, Qt::Alignment Align)
{
    QRect r = Area;
    TRQGridFrame::FitCellText(Metrics, r, Text, false);
    if (Align & Qt::AlignRight)
        r.moveRight(Area.right() - 3);
    else if (Align & Qt::AlignHCenter)
        r.moveLeft(Area.left() + std::max(0, (Area.width() - r.width()) / 2));
    return r;
}

// Single-line text in one colour, or embossed (a light copy one pixel lower right under a shadow copy).
void DrawCaption(QPainter *Painter, const QRect &Rect, const QString &Text, const QColor &Colour,
                 bool Embossed)
{
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    if (Embossed) {
        Painter->setPen(ColorToQColor(clBtnHighlight));
        Painter->drawText(Rect.translated(1, 1), flags, Text);
        Painter->setPen(ColorToQColor(clBtnShadow));
    } else {
        Painter->setPen(Colour);
    }
    Painter->drawText(Rect, flags, Text);
}

} // namespace

TRQGridHeader::TRQGridHeader(TRQGridFrame *Frame, QWidget *Parent)
    : QHeaderView(Qt::Horizontal, Parent), FFrame(Frame)
{
    setObjectName(QStringLiteral("GridHeader"));
}

void TRQGridHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!FFrame || !rect.isValid())
        return;
    QStyleOptionViewItem option;
    option.initFrom(this);
    option.rect = rect;
    FFrame->GridDrawCell(painter, option, logicalIndex, 0);
}

QRect TRQGridHeader::GroupCaptionRect(int ACol) const
{
    QString caption;
    int first = -1, last = -1;
    if (!FFrame || !FFrame->HasSuperCaption(ACol, caption, first, last) || count() == 0)
        return QRect();
    first = std::clamp(first, 0, count() - 1);
    last = std::clamp(last, first, count() - 1);
    const int left = sectionViewportPosition(first);
    const int right = sectionViewportPosition(last) + sectionSize(last);
    const QRect whole(0, 0, 1, height());
    return QRect(left, 0, right - left, SplitLine(whole));
}

void TRQGridHeader::DrawHeaderCell(QPainter *Painter, const QRect &Rect, int ACol) const
{
    if (!FFrame || Rect.width() <= 0 || Rect.height() <= 0)
        return;
    TRQGridFrame *f = FFrame;
    Painter->save();
    Painter->setClipRect(Rect);
    Painter->setRenderHint(QPainter::Antialiasing, false);

    TColor bg = 0, fg = 0;
    f->CalcCellColors(ACol, 0, bg, fg);
    const bool disabled = f->ReadOnly() || !f->Grid()->isEnabled() || !f->isEnabled();
    QString group;
    int first = -1, last = -1;
    const bool grouped = f->HasSuperCaption(ACol, group, first, last);
    const int split = SplitLine(Rect);
    const QRect upper(Rect.left(), Rect.top(), Rect.width(), split - Rect.top());
    const QRect caption = grouped ? QRect(Rect.left(), split, Rect.width(), Rect.bottom() + 1 - split) : Rect;
    const bool sorted = f->Sorted() && f->ColumnClick() && ACol == f->SortColumn();
    const QColor face = ColorToQColor(clBtnFace);

    // Background: the sorted column's gradient (only the lower half with a group), else the cell colour.
    if (sorted) {
        if (grouped)
            Painter->fillRect(upper, face);
        QColor top = face, bottom = ColorToQColor(GetCellBackColour(gcsReadOnly, 128));
        if (!f->SortForward())
            std::swap(top, bottom);
        QLinearGradient grad(0, caption.top(), 0, caption.bottom());
        grad.setColorAt(0, top);
        grad.setColorAt(1, bottom);
        Painter->fillRect(caption, grad);
    } else {
        Painter->fillRect(Rect, ColorToQColor(bg));
    }

    const QFont font = this->font();
    // The group caption across the group's columns, each cell drawing its own part of it.
    if (grouped) {
        QFont bold = font;
        bold.setBold(true);
        const QRect area = GroupCaptionRect(ACol);
        QString text = group;
        const QRect r = PlaceText(QFontMetrics(bold), area, text, f->Alignment(first));
        Painter->setFont(bold);
        DrawCaption(Painter, r, text, ColorToQColor(BlendColors(fg, bg, 196)), disabled);
    }

    // The cell's own caption.
    QString text = f->Cells(ACol, 0);
    f->DoGetDisplayText(ACol, 0, Rect, gdFixed, text);
    const QRect r = PlaceText(QFontMetrics(font), caption, text, f->Alignment(ACol));
    Painter->setFont(font);
    DrawCaption(Painter, r, text, ColorToQColor(fg), disabled);

    // The etched line under the group caption, 3 pixels short of the group's outer ends.
    if (grouped) {
        const QRect area = GroupCaptionRect(ACol);
        Painter->setPen(ColorToQColor(clBtnShadow));
        Painter->drawLine(area.left() + 3, split - 1, area.right() - 3, split - 1);
        Painter->setPen(ColorToQColor(clBtnHighlight));
        Painter->drawLine(area.left() + 3, split, area.right() - 3, split);
    }

    // Raised border, sunken for the pressed column. The top and bottom lines only where the grid has no
    // border of its own, and no top line where a group caption covers it; in a group's upper half the
    // side lines only at the group's outer ends.
    const bool pressed = f->DownCol() == ACol;
    const QColor light = ColorToQColor(pressed ? cl3DDkShadow : clBtnHighlight);
    const QColor dark = ColorToQColor(pressed ? cl3DLight : clBtnShadow);
    const bool ends = f->Grid()->frameShape() == QFrame::NoFrame;
    const int left = Rect.left(), right = Rect.right(), top = Rect.top(), bottom = Rect.bottom();
    Painter->setPen(light);
    Painter->drawLine(left, grouped && ACol != first ? split : top, left, bottom);
    if (ends && !grouped)
        Painter->drawLine(left, top, right, top);
    Painter->setPen(dark);
    Painter->drawLine(right, grouped && ACol != last ? split : top, right, bottom);
    if (ends)
        Painter->drawLine(left, bottom, right, bottom);

    // The sort arrow, 5 by 3 pixels, centred at the top of the caption area.
    if (sorted && Rect.width() > 4) {
        const int cx = Rect.left() + Rect.width() / 2;
        const int y = caption.top() + 1;
        QPolygon arrow;
        if (f->SortForward())
            arrow << QPoint(cx, y) << QPoint(cx + 2, y + 2) << QPoint(cx - 2, y + 2);
        else
            arrow << QPoint(cx - 2, y) << QPoint(cx + 2, y) << QPoint(cx, y + 2);
        const QColor outline = ColorToQColor(clBtnText);
        Painter->setPen(outline);
        Painter->setBrush(f->BlackSortArrow() ? outline : face);
        Painter->drawPolygon(arrow);
    }
    Painter->restore();
}
