#include "comboitem.h"

#include "base/gui/controlhelpers.h"
#include "base/rqobject.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QEvent>
#include <QFontMetrics>
#include <QMetaType>
#include <QModelIndex>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QWidget>

#include <algorithm>

namespace {

const char *const kApartProperty = "quorComboItemsApart";

// The object an item holds: stored as a void pointer, or as AddComboItem stores it.
const TRQObject *ItemRQObject(const QComboBox *Box, int Index)
{
    const QVariant data = Box->itemData(Index);
    if (data.metaType() == QMetaType::fromType<void *>())
        return static_cast<const TRQObject *>(data.value<void *>());
    return static_cast<const TRQObject *>(controlhelpers_detail::ItemObject(data));
}

// What tells the item apart from the other items of its text; empty for a name no other item bears.
QString ItemNote(const QComboBox *Box, int Index)
{
    const TRQObject *obj = ItemRQObject(Box, Index);
    if (!obj)
        return QString();
    const QString text = Box->itemText(Index);
    bool shared = false, areasDiffer = false;
    for (int i = 0; i < Box->count(); ++i) {
        const TRQObject *other = i == Index ? nullptr : ItemRQObject(Box, i);
        if (!other || other == obj || Box->itemText(i) != text)
            continue;
        shared = true;
        if (other->OrgArea() != obj->OrgArea())
            areasDiffer = true;
    }
    if (!shared)
        return QString();
    if (areasDiffer && obj->OrgArea())
        return obj->OrgArea()->GuiName().isEmpty() ? obj->OrgArea()->DBName() : obj->OrgArea()->GuiName();
    return obj->DBName();
}

QString LineOf(const QString &Text, const QString &Note)
{
    return Note.isEmpty() ? Text : QStringLiteral("%1 (%2)").arg(Text, Note);
}

// Draws each line of the list with its note.
class TApartDelegate : public QStyledItemDelegate
{
public:
    TApartDelegate(QComboBox *Box) : QStyledItemDelegate(Box), FBox(Box) {}

protected:
    void initStyleOption(QStyleOptionViewItem *Option, const QModelIndex &Index) const override
    {
        QStyledItemDelegate::initStyleOption(Option, Index);
        if (Index.row() >= 0 && Index.row() < FBox->count())
            Option->text = ComboItemLine(FBox, Index.row());
    }

private:
    QComboBox *FBox;
};

// The list, shown, is widened to its longest line.
class TApartWidener : public QObject
{
public:
    TApartWidener(QComboBox *Box) : QObject(Box), FBox(Box) {}

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::Show && Watched == FBox->view()) {
            QWidget *popup = FBox->view()->window();
            const QFontMetrics fm(FBox->view()->font());
            int widest = 0;
            for (int i = 0; i < FBox->count(); ++i)
                widest = std::max(widest, fm.horizontalAdvance(ComboItemLine(FBox, i)));
            const int needed = widest + popup->width() - FBox->view()->viewport()->width() + ScaleByDPI(8);
            if (popup && popup != FBox->window() && popup->width() < needed)
                popup->resize(needed, popup->height());
        }
        return false;
    }

private:
    QComboBox *FBox;
};

} // namespace

QString ComboItemLine(const QComboBox *Box, int Index)
{
    if (!Box || Index < 0 || Index >= Box->count())
        return QString();
    if (!Box->property(kApartProperty).toBool())
        return Box->itemText(Index);
    return LineOf(Box->itemText(Index), ItemNote(Box, Index));
}

void TellEqualItemsApart(QComboBox *Box)
{
    if (!Box || Box->property(kApartProperty).toBool())
        return;
    Box->setProperty(kApartProperty, true);
    // The list's delegate: the combo's own one (menu look) is replaced, so the lines are drawn as items.
    Box->view()->setItemDelegate(new TApartDelegate(Box));
    Box->view()->installEventFilter(new TApartWidener(Box));
}
