// A list of administered objects that the server receives as one text: the
// items joined by a separator, every separator and escape character inside an
// item written with the escape character before it. The list tells its owner
// of every added, removed or extracted item.
#pragma once

#include "base/rqobject.h"

#include <QList>
#include <QString>

#include <functional>

class TRQList
{
public:
    TRQList() = default;
    virtual ~TRQList();
    TRQList(const TRQList &) = delete;
    TRQList &operator=(const TRQList &) = delete;

    // The object told of changes, and whether removed items are freed.
    void Init(TRQObject *Owner, bool OwnsObjects);
    TRQObject *Owner() const { return FOwner; }
    bool OwnsObjects() const { return FOwnsObjects; }
    QChar Separator() const { return FSeparator; }
    QChar Escape() const { return FEscape; }

    int Count() const { return int(FItems.size()); }
    TRQObject *Item(int Index) const { return FItems.at(Index); }
    int IndexOf(const TRQObject *Item) const;

    int Add(TRQObject *Item);
    void Insert(int Index, TRQObject *Item);
    void Move(int CurIndex, int NewIndex);
    // Removes the item at Index (freed when the list owns its objects).
    void Delete(int Index);
    // Removes the item without ever freeing it; null when it is not in the list.
    TRQObject *Extract(TRQObject *Item);
    // Removes every item (freed when owned).
    void Clear();
    // Stable order by Less.
    void Sort(const std::function<bool(const TRQObject *, const TRQObject *)> &Less);

    // The items not marked deleted, in list order, escaped and joined by the separator.
    virtual QString GetAsString() const;
    // The base list cannot be read from a text: raises.
    virtual void SetAsString(const QString &Text);

    // Clears the change state of every item.
    void ClearItemFlags();
    // Deletes every item marked deleted, from the last to the first.
    void PurgeDeleted();

protected:
    // The text of one item in the joined form.
    virtual QString ItemText(const TRQObject *Item) const;

private:
    enum TNotification { lnAdded, lnDeleted, lnExtracted };
    void Notify(TRQObject *Item, TNotification Action);

    TRQObject *FOwner = nullptr;
    bool FOwnsObjects = false;
    QChar FSeparator = QLatin1Char('~');
    QChar FEscape = QLatin1Char('\\');
    QList<TRQObject *> FItems;
};
