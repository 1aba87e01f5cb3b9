// What the pages of the locations editor share: the session's rights, the hidden in-place controls, the
// character filters and the grid that marks rows with the warning picture.
#pragma once

#include "base/gui/controlhelpers.h"
#include "connection/session/rquser.h"
#include "shell/core/colour.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/imagelists.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStyleOptionComboBox>
#include <QStyleOptionViewItem>
#include <QStylePainter>

#include <algorithm>
#include <functional>

namespace LocationAccess {

inline const TCharSet &LacDigits()
{
    static const TCharSet set({{'0', '9'}});
    return set;
}

inline TAdminUser *LacUser()
{
    return CurrentUser();
}

inline bool LacHas(int Level, const char *Function)
{
    return LacUser() && LacUser()->HasAccess(Level, QString::fromLatin1(Function));
}

inline QLineEdit *LacEdit(QWidget *Parent, const char *Name)
{
    auto *edit = new QLineEdit(Parent);
    edit->setObjectName(QString::fromLatin1(Name));
    edit->hide();
    return edit;
}

inline QComboBox *LacCombo(QWidget *Parent, const char *Name)
{
    auto *box = new QComboBox(Parent);
    box->setObjectName(QString::fromLatin1(Name));
    box->hide();
    return box;
}

inline void LacFilter(QLineEdit *Edit, const TCharSet &Set)
{
    QObject::connect(Edit, &QLineEdit::textChanged, Edit,
                     [Edit, &Set] { FilterEditText(Set, Edit, 0, 0, true, CodePageNone); });
}

// The object a combo's chosen item carries, or null.
template <class T> T *LacChosen(const QComboBox *Box)
{
    return Box->currentIndex() < 0 ? nullptr : static_cast<T *>(Box->currentData().value<void *>());
}

// The warning picture of the pages: an amber triangle with an exclamation mark (a plain disc would read as a
// radio button).
inline QPixmap LacWarningPicture()
{
    static const QImage picture = [] {
        QImage p(11, 11, QImage::Format_ARGB32_Premultiplied);
        p.fill(Qt::transparent);
        QPainter painter(&p);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(150, 95, 0), 1));
        painter.setBrush(QColor(245, 175, 0));
        painter.drawPolygon(QPolygonF({QPointF(5.5, 0.5), QPointF(10.5, 10.5), QPointF(0.5, 10.5)}));
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillRect(QRect(5, 3, 1, 4), Qt::black);
        painter.fillRect(QRect(5, 8, 1, 1), Qt::black);
        painter.end();
        return p;
    }();
    return QPixmap::fromImage(picture);
}

// The room the warning picture takes at the right of a drop-down's item or face: the picture and 2 pixels
// either side.
inline int LacWarningRoom()
{
    return LacWarningPicture().width() + 4;
}

// The items of a drop-down that carry the warning picture (their icon) show it at the right, their name cut
// with an ellipsis left of it; other items as text.
class TWarningItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        QStyleOptionViewItem opt(Option);
        initStyleOption(&opt, Index);
        if (opt.icon.isNull()) {
            QStyledItemDelegate::paint(Painter, Option, Index);
            return;
        }
        const QPixmap image = opt.icon.pixmap(LacWarningPicture().size());
        const QString text = opt.text;
        // The item's background and selection as the style draws them, without its icon and text.
        opt.icon = QIcon();
        opt.features &= ~QStyleOptionViewItem::HasDecoration;
        opt.text.clear();
        QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, Painter, opt.widget);
        const QRect area = Option.rect.adjusted(3, 0, -LacWarningRoom(), 0);
        Painter->save();
        Painter->setFont(opt.font);
        Painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                              : QPalette::Text));
        Painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          opt.fontMetrics.elidedText(text, Qt::ElideRight, std::max(0, area.width())));
        Painter->drawPixmap(Option.rect.right() - LacWarningRoom() + 3,
                            Option.rect.top() + (Option.rect.height() - image.height()) / 2, image);
        Painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        QStyleOptionViewItem opt(Option);
        initStyleOption(&opt, Index);
        QSize size = QStyledItemDelegate::sizeHint(Option, Index);
        if (!opt.icon.isNull())
            size.setWidth(std::max(size.width(), opt.fontMetrics.horizontalAdvance(opt.text) + 3 + LacWarningRoom()));
        return size;
    }
};

// A drop-down whose items may carry the warning picture: the list and the face show it at the right of the
// name (cut with an ellipsis left of it).
class TWarningComboBox : public QComboBox
{
public:
    explicit TWarningComboBox(QWidget *Parent) : QComboBox(Parent) { setItemDelegate(new TWarningItemDelegate(this)); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox opt;
        initStyleOption(&opt);
        const QIcon icon = opt.currentIcon;
        opt.currentIcon = QIcon();
        opt.iconSize = QSize();
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
        if (!icon.isNull())
            opt.currentText = fontMetrics().elidedText(opt.currentText, Qt::ElideRight,
                                                       std::max(0, field.width() - LacWarningRoom()));
        painter.drawComplexControl(QStyle::CC_ComboBox, opt);
        painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
        if (!icon.isNull()) {
            const QPixmap image = icon.pixmap(LacWarningPicture().size());
            painter.drawPixmap(field.right() - LacWarningRoom() + 3, field.top() + (field.height() - image.height()) / 2,
                               image);
        }
    }
};

// The error colour of a field (light red).
inline QColor LacErrorColour()
{
    return QColor(255, 213, 215);
}

// A list whose items may carry a background of their own: kept when highlighted, mixed half and half with
// the highlight colour.
class TTintedItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        const QVariant own = Index.data(Qt::BackgroundRole);
        if (!own.isValid() || !(Option.state & QStyle::State_Selected)) {
            QStyledItemDelegate::paint(Painter, Option, Index);
            return;
        }
        const QColor a = own.value<QBrush>().color(), h = Option.palette.color(QPalette::Highlight);
        QStyleOptionViewItem mixed(Option);
        mixed.palette.setColor(QPalette::Highlight,
                               QColor((a.red() + h.red()) / 2, (a.green() + h.green()) / 2, (a.blue() + h.blue()) / 2));
        QStyledItemDelegate::paint(Painter, mixed, Index);
    }
};

// A page's grid that marks rows with the warning picture in one column: in its header while Count is above
// 0, and at the right of every row Marked names (greyed when the row's object is deleted), its text cut
// left of the picture.
class TWarningGrid : public TRQGridFrame
{
public:
    TWarningGrid(QWidget *Parent, int Col, std::function<int()> Count)
        : TRQGridFrame(Parent), FCol(Col), FCount(std::move(Count))
    {
    }
    std::function<bool(const TRQObject *Obj, int ARow)> Marked;
    int WarningCol() const { return FCol; }
    bool Warns() const { return FCount && FCount() > 0; }
    // A hint's mouse is over the picture of its cell: the picture's width and 2 pixels from the cell's
    // right end.
    bool OverPicture(int ACol, int ARow, const TGridHintInfo &Info) const
    {
        const QPixmap image = LacWarningPicture();
        if (ACol != FCol || image.isNull() || !Warns())
            return false;
        QWidget *area = ARow < FixedRows() ? static_cast<QWidget *>(Grid()->horizontalHeader()->viewport())
                                           : Grid()->viewport();
        const int x = area->mapFromGlobal(Info.HintPos).x();
        return x >= Info.CursorRect.right() - image.width() - 2 && x <= Info.CursorRect.right();
    }

protected:
    void GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow) override
    {
        QPixmap image = LacWarningPicture();
        if (ACol != FCol || !Warns() || image.isNull()) {
            TRQGridFrame::GridDrawCell(Painter, Option, ACol, ARow);
            return;
        }
        const TRQObject *obj = ARow >= FixedRows() ? RQObjects(ARow) : nullptr;
        const bool marked = obj && Marked && Marked(obj, ARow);
        if (ARow >= FixedRows() && !marked) {
            TRQGridFrame::GridDrawCell(Painter, Option, ACol, ARow);
            return;
        }
        if (ARow < FixedRows()) {
            TRQGridFrame::GridDrawCell(Painter, Option, ACol, ARow);
        } else {
            // The background, then the text cut left of the picture.
            TColor bg = 0, fg = 0;
            CalcCellColors(ACol, ARow, bg, fg);
            Painter->fillRect(Option.rect, ColorToQColor(bg));
            QRect text = Option.rect.adjusted(3, 0, -image.width() - 4, 0);
            Painter->setPen(ColorToQColor(fg));
            Painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                              Painter->fontMetrics().elidedText(Cells(ACol, ARow), Qt::ElideRight,
                                                                std::max(0, text.width())));
            if (obj->IsDeleted())
                image = QIcon(image).pixmap(image.size(), QIcon::Disabled);
        }
        Painter->drawPixmap(Option.rect.right() - image.width() - 1,
                            Option.rect.top() + (Option.rect.height() - image.height()) / 2, image);
    }

private:
    int FCol;
    std::function<int()> FCount;
};

} // namespace LocationAccess
