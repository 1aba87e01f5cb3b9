/*
 * Adds a map from outlet to call parameter to the exits grid and consults it before editing,
 * hinting and painting. A bound outlet's row is closed to editing, and its destination cell, when
 * it has text, gets its own hint and drawing; other cases go to TDlgExitsFrame. SetParam asks for
 * the repaint itself.
 */
#include "prmexitsframe.h"

#include "base/textutils.h"
#include "flows/callparam.h"
#include "flows/flowobject.h"
#include "shell/core/colour.h"
#include "shell/kit/accessiblegrid.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyleOptionViewItem>

TDlgPrmExitsFrame::TDlgPrmExitsFrame(QWidget *Parent) : TDlgExitsFrame(Parent, 3, 2)
{
    setObjectName(QStringLiteral("DlgPrmExitsFrame"));
}

void TDlgPrmExitsFrame::SetParam(TOutlet *Outlet, TCallParameter *Param)
{
    // An unbound outlet reads as null, so unbinding it again is no change and is not counted.
    if (!Outlet || FParams.value(Outlet, nullptr) == Param)
        return;
    if (Param)
        FParams.insert(Outlet, Param);
    else
        FParams.remove(Outlet);
    ++FChanges;
    Grid()->viewport()->update();
}

bool TDlgPrmExitsFrame::CanEditCell(int ACol, int ARow)
{
    const TOutlet *outlet = RowOutlet(ARow);
    // The whole row is locked, not just the destination column.
    if (outlet && FParams.contains(outlet))
        return false;
    return TDlgExitsFrame::CanEditCell(ACol, ARow);
}

bool TDlgPrmExitsFrame::GridHintShow(int ACol, int ARow, const QPoint &Pos, TGridHintInfo &HintInfo)
{
    const TOutlet *outlet = RowOutlet(ARow);
    const TCallParameter *param = outlet ? BoundParam(outlet) : nullptr;
    if (ACol == NextCol() && param && !Cells(ACol, ARow).isEmpty()) {
        HintInfo.HintStr = QStringLiteral("The outlet destination is controlled by call parameter \"%1\"").arg(param->GuiName());
        HintInfo.HintPos = CellScreenRect(ACol, ARow).topLeft();
        return true;
    }
    return TDlgExitsFrame::GridHintShow(ACol, ARow, Pos, HintInfo);
}

void TDlgPrmExitsFrame::GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow)
{
    // Fixed rows are not looked up as outlets; the base class draws them.
    const TOutlet *outlet = ARow >= FixedRows() ? RowOutlet(ARow) : nullptr;
    const QString text = outlet ? Cells(ACol, ARow) : QString();
    if (ACol != NextCol() || !outlet || !FParams.contains(outlet) || text.isEmpty()) {
        TDlgExitsFrame::GridDrawCell(Painter, Option, ACol, ARow);
        return;
    }
    TColor bg = 0, fg = 0;
    CalcCellColors(ACol, ARow, bg, fg);
    // The painter is shared with other cells, so font and pen must be restored.
    Painter->save();
    Painter->fillRect(Option.rect, ColorToQColor(bg));
    QFont font = Option.font;
    font.setItalic(true);
    font.setUnderline(true);
    Painter->setFont(font);
    Painter->setPen(ColorToQColor(BlendColors(fg, bg, 196)));
    // Three pixels stay free on each side: a cell 100 wide leaves 94 for text. The limit of 0
    // below covers cells narrower than 6.
    const QRect textRect = Option.rect.adjusted(3, 0, -3, 0);
    Painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(0, textRect.width())));
    Painter->restore();
}
