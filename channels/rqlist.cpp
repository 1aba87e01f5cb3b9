/*
 * Keeps an ordered list of object pointers and turns it into one escaped text. Adding, deleting
 * and extracting change the list first and then go through Notify, which informs the owner and
 * frees a deleted item if the list owns it. Items marked deleted stay in the list, left out of the
 * text, until PurgeDeleted removes them.
 */
#include "rqlist.h"

#include "base/exceptions.h"

#include <algorithm>

TRQList::~TRQList()
{
    // Frees the items without Notify, so the owner gets no call during destruction.
    if (FOwnsObjects) {
        for (int i = Count() - 1; i >= 0; --i)
            delete FItems.at(i);
    }
    FItems.clear();
}

void TRQList::Init(TRQObject *Owner, bool OwnsObjects)
{
    FOwner = Owner;
    FOwnsObjects = OwnsObjects;
    FSeparator = QLatin1Char('~');
    FEscape = QLatin1Char('\\');
}

int TRQList::IndexOf(const TRQObject *Item) const
{
    return int(FItems.indexOf(const_cast<TRQObject *>(Item)));
}

int TRQList::Add(TRQObject *Item)
{
    FItems.append(Item);
    Notify(Item, lnAdded);
    return Count() - 1;
}

void TRQList::Insert(int Index, TRQObject *Item)
{
    // An index out of range is clamped: with 3 items, 9 appends and -2 inserts at the front.
    FItems.insert(std::clamp(Index, 0, Count()), Item);
    Notify(Item, lnAdded);
}

void TRQList::Move(int CurIndex, int NewIndex)
{
    if (CurIndex == NewIndex || CurIndex < 0 || CurIndex >= Count() || NewIndex < 0 || NewIndex >= Count())
        return;
    FItems.move(CurIndex, NewIndex);
}

void TRQList::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        throw ERQException(QStringLiteral("TRQList"), QStringLiteral("Delete"),
                           QStringLiteral("List index out of bounds (%1)").arg(Index));
    TRQObject *item = FItems.takeAt(Index);
    Notify(item, lnDeleted);
}

TRQObject *TRQList::Extract(TRQObject *Item)
{
    const int index = IndexOf(Item);
    if (index < 0)
        return nullptr;
    FItems.removeAt(index);
    Notify(Item, lnExtracted);
    return Item;
}

void TRQList::Clear()
{
    // Going backwards keeps the remaining indices valid, and each removal notifies the owner.
    for (int i = Count() - 1; i >= 0; --i)
        Delete(i);
}

void TRQList::Sort(const std::function<bool(const TRQObject *, const TRQObject *)> &Less)
{
    std::stable_sort(FItems.begin(), FItems.end(), Less);
}

QString TRQList::ItemText(const TRQObject *Item) const
{
    return Item->DBItemString();
}

QString TRQList::GetAsString() const
{
    QStringList parts;
    for (const TRQObject *item : FItems) {
        if (item->IsDeleted())
            continue;
        const QString text = ItemText(item);
        QString escaped;
        escaped.reserve(text.size());
        for (QChar c : text) {
            // Items "a~b" and "c\d" give "a\~b~c\\d" with the default characters, so a bare
            // separator always marks an item boundary.
            if (c == FSeparator || c == FEscape)
                escaped += FEscape;
            escaped += c;
        }
        parts << escaped;
    }
    return parts.join(FSeparator);
}

void TRQList::SetAsString(const QString &)
{
    throw ERQException(QStringLiteral("TRQList"), QStringLiteral("SetAsString"),
                       QStringLiteral("SetAsString not implemented for this list class!"));
}

void TRQList::ClearItemFlags()
{
    for (TRQObject *item : FItems)
        item->SetSaved();
}

void TRQList::PurgeDeleted()
{
    for (int i = Count() - 1; i >= 0; --i) {
        if (FItems.at(i)->IsDeleted())
            Delete(i);
    }
}

void TRQList::Notify(TRQObject *Item, TNotification Action)
{
    // The owner is told before the delete below, while the pointer is still valid.
    if (FOwner)
        FOwner->SetChildChanged(Item);
    if (Action == lnDeleted && FOwnsObjects)
        delete Item;
}
