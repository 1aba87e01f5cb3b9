#pragma once

#include <QComboBox>
#include <QString>
#include <QVariant>

class QModelIndex;

// The data of the item a value left the combo box on: the current item when its text is the value
// (items of equal texts stay apart), else the first item of that text; an invalid variant when no item
// has it (a text typed into an editable box).
inline QVariant ChosenItemData(const QComboBox *Box, const QString &Value)
{
    if (!Box || Value.isEmpty())
        return {};
    const int current = Box->currentIndex();
    const int index =
        current >= 0 && Box->itemText(current) == Value ? current : Box->findText(Value, Qt::MatchExactly);
    return index >= 0 ? Box->itemData(index) : QVariant();
}

// A box whose items hold administered objects (each item's data the object, as a void pointer; items
// without one are left alone): the lines of its drop-down list tell objects of one name apart. Beside
// the name stands, in parentheses, the object's organisation area when the objects of that name lie in
// different areas, else its key. The items' texts stay the names (the box and its cell show the name;
// the item chosen is known by its object). Kept up to date as the box is filled again.
void TellEqualItemsApart(QComboBox *Box);

// The line the drop-down list of such a box shows for an item: its text and what tells it apart.
QString ComboItemLine(const QComboBox *Box, int Index);
