#pragma once

#include <QComboBox>
#include <QVariant>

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
