/*
 * Turns priority changes of -8 to +8 into texts, drawn arrows and a combo box that picks one. Two
 * numberings meet here: a change leaves out 0, while picture indices and box items run 0 to 15
 * without a gap, so the conversions shift by 8 below zero and by 7 above it. The delegate paints
 * the open list and paintEvent the closed box; both ask the box for the change of an item and
 * fetch the arrow by its index. The arrows are drawn once, on first use, and then shared.
 */
#include "priodelta.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QStylePainter>

#include <cstdlib>

namespace PrioDelta {

QString SignedText(int Delta)
{
    return Delta < 0 ? QString::number(Delta) : QStringLiteral("+") + QString::number(Delta);
}

// Negative changes raise the priority, so -3 gives "Raise by 3" and 3 gives "Lower by 3". Zero
// falls on the raising side; the delegate writes "Unchanged" for it instead of calling this.
QString ChangeText(int Delta)
{
    return (Delta < 1 ? QStringLiteral("Raise by %1") : QStringLiteral("Lower by %1")).arg(std::abs(Delta));
}

// Closes the gap at 0: -8 gives 0, -1 gives 7, +1 gives 8 and +8 gives 15.
int ImageIndex(int Delta)
{
    if (Delta < -8 || Delta > 8 || Delta == 0)
        return -1;
    return Delta < 0 ? Delta + 8 : Delta + 7;
}

// Inverse of ImageIndex: item 7 gives -1 and item 8 gives +1. An item out of range gives 0, which
// stands for no change.
int DeltaOfItem(int Item)
{
    if (Item < 0 || Item > 15)
        return 0;
    return Item < 8 ? Item - 8 : Item - 7;
}

int ItemOfDelta(int Delta)
{
    return ImageIndex(Delta);
}

namespace {

QPixmap DrawArrow(int Delta)
{
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pm(QSize(ImageSize, ImageSize) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const bool raise = Delta < 0;
    const int amount = std::abs(Delta);
    // Light to dark with the amount: green raises, red lowers.
    const QColor light = raise ? QColor(130, 200, 130) : QColor(235, 150, 140);
    const QColor dark = raise ? QColor(0, 110, 30) : QColor(170, 20, 10);
    // Maps the amounts 1 to 8 onto 0 to 1, so amount 1 takes the light colour and amount 8 the
    // dark one.
    const qreal t = (amount - 1) / 7.0;
    const QColor fill(int(light.red() + (dark.red() - light.red()) * t),
                      int(light.green() + (dark.green() - light.green()) * t),
                      int(light.blue() + (dark.blue() - light.blue()) * t));
    // The shaft grows with the amount (3 .. 10 pixels), the head stays.
    const qreal head = 5.0;
    const qreal shaft = 2.0 + amount;
    const qreal total = head + shaft;
    // Centres the arrow vertically. For amount 8 the shaft is 10 and the total 15, which leaves
    // half a pixel above and below within the 16.
    const qreal top = (ImageSize - total) / 2.0;
    const qreal cx = ImageSize / 2.0;
    QPainterPath path;
    if (raise) {
        path.moveTo(cx, top);
        path.lineTo(cx + 5.5, top + head);
        path.lineTo(cx + 2, top + head);
        path.lineTo(cx + 2, top + total);
        path.lineTo(cx - 2, top + total);
        path.lineTo(cx - 2, top + head);
        path.lineTo(cx - 5.5, top + head);
    } else {
        const qreal bottom = top + total;
        path.moveTo(cx, bottom);
        path.lineTo(cx + 5.5, bottom - head);
        path.lineTo(cx + 2, bottom - head);
        path.lineTo(cx + 2, top);
        path.lineTo(cx - 2, top);
        path.lineTo(cx - 2, bottom - head);
        path.lineTo(cx - 5.5, bottom - head);
    }
    path.closeSubpath();
    p.setPen(QPen(dark.darker(130), 1.0));
    p.setBrush(fill);
    p.drawPath(path);
    return pm;
}

} // namespace

QPixmap Image(int Index)
{
    // Filled on the first call, because a pixmap needs the running application. An index out of
    // range, such as the -1 for no change, gives a null pixmap.
    static QList<QPixmap> images;
    if (images.isEmpty())
        for (int i = 0; i < 16; ++i)
            images << DrawArrow(DeltaOfItem(i));
    return Index >= 0 && Index < images.size() ? images.at(Index) : QPixmap();
}

} // namespace PrioDelta

namespace {

// The list's items: the arrow, then "Raise by %d" or "Lower by %d".
class TPrioDeltaDelegate : public QStyledItemDelegate
{
public:
    TPrioDeltaDelegate(TPrioDeltaBox *Box) : QStyledItemDelegate(Box), FBox(Box) {}
    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        QStyleOptionViewItem opt(Option);
        initStyleOption(&opt, Index);
        // With text and icon emptied the style paints just the item's background and selection;
        // arrow and text follow by hand.
        opt.text.clear();
        opt.icon = QIcon();
        const QWidget *w = opt.widget;
        QStyle *style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, Painter, w);
        const QRect r = Option.rect;
        const int delta = FBox->DeltaOf(Index.row());
        if (delta != 0)
            Painter->drawPixmap(r.left() + 1, r.top() + (r.height() - PrioDelta::ImageSize) / 2,
                                PrioDelta::Image(PrioDelta::ImageIndex(delta)));
        Painter->save();
        Painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        Painter->drawText(r.adjusted(PrioDelta::ImageSize + 3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          delta == 0 ? QStringLiteral("Unchanged") : PrioDelta::ChangeText(delta));
        Painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(Option, Index);
        s.setHeight(std::max(s.height(), PrioDelta::ImageSize + 2));
        return s;
    }

private:
    TPrioDeltaBox *FBox;
};

} // namespace

TPrioDeltaBox::TPrioDeltaBox(QWidget *Parent, bool WithNone) : QComboBox(Parent), FWithNone(WithNone)
{
    const int n = WithNone ? 17 : 16;
    for (int i = 0; i < n; ++i)
        addItem(DeltaOf(i) == 0 ? QString() : PrioDelta::SignedText(DeltaOf(i)));
    // The view does not take ownership of a delegate; this one is freed as the box's child.
    setItemDelegate(new TPrioDeltaDelegate(this));
    setMaxVisibleItems(n);
}

// With the empty item the numbering has no gap: item 0 is -8, item 8 is 0 and item 16 is +8.
int TPrioDeltaBox::DeltaOf(int Item) const
{
    if (!FWithNone)
        return PrioDelta::DeltaOfItem(Item);
    if (Item < 0 || Item > 16 || Item == 8)
        return 0;
    return Item - 8;
}

// Without the empty item a change of 0 gives -1, so SetDelta(0) leaves the box with nothing
// selected.
int TPrioDeltaBox::ItemOf(int Delta) const
{
    if (!FWithNone)
        return PrioDelta::ItemOfDelta(Delta);
    if (Delta < -8 || Delta > 8)
        return -1;
    return Delta + 8;
}

int TPrioDeltaBox::DropDownWidth() const
{
    const QFontMetrics fm(font());
    int text = std::max(fm.horizontalAdvance(PrioDelta::ChangeText(-8)), fm.horizontalAdvance(PrioDelta::ChangeText(8)));
    if (FWithNone)
        text = std::max(text, fm.horizontalAdvance(QStringLiteral("Unchanged")));
    const int scroll = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return text + PrioDelta::ImageSize + scroll + 3;
}

void TPrioDeltaBox::showPopup()
{
    // Set before the base class opens the list, so that a narrow grid cell does not cut the texts.
    view()->setMinimumWidth(std::max(width(), DropDownWidth()));
    QComboBox::showPopup();
}

void TPrioDeltaBox::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    opt.currentText.clear();
    opt.currentIcon = QIcon();
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    const QRect edit = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    // Without a current item the frame stays empty; otherwise Delta() would give 0 and a "0" would
    // be drawn.
    if (currentIndex() < 0)
        return;
    if (Delta() != 0)
        p.drawPixmap(edit.left() + 1, edit.top() + (edit.height() - PrioDelta::ImageSize) / 2,
                     PrioDelta::Image(PrioDelta::ImageIndex(Delta())));
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    p.drawText(edit.adjusted(PrioDelta::ImageSize + 3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
               QString::number(std::abs(Delta())));
}
