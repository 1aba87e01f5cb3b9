// A grid frame whose rows are queues (or template queues): one column shows each queue's service as
// its icon, centred, instead of the service's name (the name stays the cell's text for sorting, finding
// and export).
#pragma once

#include "shell/kit/gridframe.h"

class TBasicDomain;

class TDomainIconGrid : public TRQGridFrame
{
    Q_OBJECT
public:
    explicit TDomainIconGrid(QWidget *Owner = nullptr, int IconColumn = 0);
    int IconColumn() const { return FIconColumn; }
    // The queue of a row; null for a row without one.
    TBasicDomain *DomainAt(int ARow) const;

    void GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow) override;
    void DoGetDisplayText(int ACol, int ARow, const QRect &Rect, TGridDrawState State, QString &Text) override;
    void DoMeasureCell(int ACol, int ARow, QSize &Size) override;

private:
    const QIcon *IconOf(int ARow) const;
    int FIconColumn;
};
