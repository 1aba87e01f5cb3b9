/*
 * Puts service icons into a grid frame by extending three of its cell hooks. Each hook runs the
 * base version first and then alters the result only in the icon column, and only where IconOf
 * finds an icon, so heading rows and rows without a service keep what the base gave them.
 */
#include "domainicongrid.h"

#include "model/domain.h"
#include "model/services.h"
#include "shell/kit/imagelists.h"

#include <QIcon>
#include <QPainter>
#include <QStyleOptionViewItem>

TDomainIconGrid::TDomainIconGrid(QWidget *Owner, int IconColumn) : TRQGridFrame(Owner), FIconColumn(IconColumn)
{
}

TBasicDomain *TDomainIconGrid::DomainAt(int ARow) const
{
    if (ARow < FixedRows() || ARow >= RowCount())
        return nullptr;
    // Yields null both for an empty row and for an object that is no queue, so callers need a
    // single test.
    return dynamic_cast<TBasicDomain *>(RQObjects(ARow));
}

const QIcon *TDomainIconGrid::IconOf(int ARow) const
{
    const TBasicDomain *d = DomainAt(ARow);
    if (!d || !d->Service())
        return nullptr;
    const TService *s = d->Service();
    return IconList()->GetServiceIcon(s->Media(), s->Direction(), s->Distribution());
}

void TDomainIconGrid::GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow)
{
    TRQGridFrame::GridDrawCell(Painter, Option, ACol, ARow);
    if (ACol != FIconColumn)
        return;
    const QIcon *icon = IconOf(ARow);
    if (!icon)
        return;
    QRect r(QPoint(0, 0), IconList()->ilIcons.ImageSize());
    r.moveCenter(Option.rect.center());
    icon->paint(Painter, r, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

void TDomainIconGrid::DoGetDisplayText(int ACol, int ARow, const QRect &Rect, TGridDrawState State, QString &Text)
{
    TRQGridFrame::DoGetDisplayText(ACol, ARow, Rect, State, Text);
    if (ACol == FIconColumn && IconOf(ARow))
        Text.clear();
}

void TDomainIconGrid::DoMeasureCell(int ACol, int ARow, QSize &Size)
{
    TRQGridFrame::DoMeasureCell(ACol, ARow, Size);
    // Replaces the base's size instead of enlarging it, so a long hidden service name does not
    // count.
    if (ACol == FIconColumn && IconOf(ARow))
        Size = IconList()->ilIcons.ImageSize();
}
