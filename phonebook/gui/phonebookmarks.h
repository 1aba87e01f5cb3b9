// The marks of the address-book window's Cut and Copy: what was marked, by which command, and the
// tree node or list item that shows it.
#pragma once

#include <QList>
#include <QPersistentModelIndex>

#include <functional>

class QTreeWidgetItem;
class TRQPhonebookObject;

// One mark. Ref is the node or the list item that was marked; it is cleared when that element is deleted
// or its cut look is cancelled, while Obj and Cut stay.
struct TPBRef
{
    bool Cut = false;
    bool IsListItem = false;
    QTreeWidgetItem *Node = nullptr;
    QPersistentModelIndex Item;
    TRQPhonebookObject *Obj = nullptr;

    bool HasRef() const { return Node || Item.isValid(); }
};
using PPBRef = TPBRef *;

class TMarkList
{
public:
    // Shows (On) or takes off the look of a mark on its element.
    std::function<void(const TPBRef &Mark, bool On)> OnLook;

    TMarkList() = default;
    TMarkList(const TMarkList &) = delete;
    TMarkList &operator=(const TMarkList &) = delete;
    ~TMarkList();

    PPBRef GetItem(int Index) const { return FItems.at(Index); }
    int Count() const { return int(FItems.size()); }
    // A new mark at the end; the element shows its look.
    PPBRef AddNode(QTreeWidgetItem *Node, TRQPhonebookObject *Obj, bool Cut);
    PPBRef AddItem(const QModelIndex &Item, TRQPhonebookObject *Obj, bool Cut);
    // The last mark of that object, node or item; -1 when none.
    int IndexOf(const TRQPhonebookObject *Obj) const;
    int IndexOfNode(const QTreeWidgetItem *Node) const;
    int IndexOfItem(const QModelIndex &Item) const;
    // The look taken off its element, the mark removed.
    void Delete(int Index);
    // Every mark deleted, from the last to the first.
    void Clear();
    // The element's mark keeps Obj and Cut but loses its element; Redraw takes its look off.
    void ForgetNode(const QTreeWidgetItem *Node, bool Redraw);
    void ForgetItem(const QModelIndex &Item, bool Redraw);
    // Deletes the marks whose object Doomed answers for (objects about to be freed).
    void DeleteWhere(const std::function<bool(const TRQPhonebookObject *)> &Doomed);

private:
    void Look(const TPBRef &Mark, bool On) const
    {
        if (OnLook && Mark.HasRef())
            OnLook(Mark, On);
    }

    QList<PPBRef> FItems;
};
