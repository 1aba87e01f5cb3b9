/*
 * Fills id, name and value records from procedure rows and finds them by linear scan; the pointers
 * handed out still belong to the list and end with Clear.
 */
#include "namedobject.h"

void TNamedObject::ReadRow(const TRowSet &, int, void *)
{
}

void TNamedObject::CreateFromRow(const TRowSet &Rows, int Row, int Value, void *Argument)
{
    // Set first, so that an override of ReadRow can use or replace it.
    FValue = Value;
    ReadRow(Rows, Row, Argument);
}

TNamedObject *TNamedObjectList::FindById(int Id) const
{
    for (const auto &item : FItems) {
        if (item->Id() == Id)
            return item.get();
    }
    return nullptr;
}

TNamedObject *TNamedObjectList::FindByName(const QString &Name) const
{
    for (const auto &item : FItems) {
        if (item->Name() == Name)
            return item.get();
    }
    return nullptr;
}
