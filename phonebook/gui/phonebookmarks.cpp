/*
 * Keeps the list of marked objects and has their look drawn through the OnLook callback. The list
 * owns its marks but not the nodes, items or objects they point to, so whoever deletes one of
 * those must call a Forget method or DeleteWhere first.
 */
#include "phonebookmarks.h"

TMarkList::~TMarkList()
{
    qDeleteAll(FItems);
}

PPBRef TMarkList::AddNode(QTreeWidgetItem *Node, TRQPhonebookObject *Obj, bool Cut)
{
    auto *mark = new TPBRef;
    mark->Cut = Cut;
    mark->Node = Node;
    mark->Obj = Obj;
    FItems.append(mark);
    Look(*mark, true);
    return mark;
}

PPBRef TMarkList::AddItem(const QModelIndex &Item, TRQPhonebookObject *Obj, bool Cut)
{
    auto *mark = new TPBRef;
    mark->Cut = Cut;
    mark->IsListItem = true;
    // Any cell of a row stands for the whole row, so column 0 is stored; IndexOfItem and
    // ForgetItem reduce their argument likewise.
    mark->Item = QPersistentModelIndex(Item.siblingAtColumn(0));
    mark->Obj = Obj;
    FItems.append(mark);
    Look(*mark, true);
    return mark;
}

int TMarkList::IndexOf(const TRQPhonebookObject *Obj) const
{
    for (int i = Count() - 1; i >= 0; --i)
        if (FItems[i]->Obj == Obj)
            return i;
    return -1;
}

int TMarkList::IndexOfNode(const QTreeWidgetItem *Node) const
{
    // Marks on list items have no node, and the first test keeps a null argument from matching
    // them.
    for (int i = Count() - 1; i >= 0; --i)
        if (FItems[i]->Node && FItems[i]->Node == Node)
            return i;
    return -1;
}

int TMarkList::IndexOfItem(const QModelIndex &Item) const
{
    const QModelIndex first = Item.siblingAtColumn(0);
    for (int i = Count() - 1; i >= 0; --i)
        if (FItems[i]->Item.isValid() && FItems[i]->Item == first)
            return i;
    return -1;
}

void TMarkList::Delete(int Index)
{
    // Out of the list first: the look is worked out from the marks that remain.
    PPBRef mark = FItems.takeAt(Index);
    Look(*mark, false);
    delete mark;
}

void TMarkList::Clear()
{
    for (int i = Count() - 1; i >= 0; --i)
        Delete(i);
}

void TMarkList::ForgetNode(const QTreeWidgetItem *Node, bool Redraw)
{
    for (PPBRef mark : FItems)
        if (mark->Node && mark->Node == Node) {
            // Look skips a mark without an element, so a copy taken before the reference is
            // cleared carries it to the callback.
            const TPBRef was = *mark;
            mark->Node = nullptr;
            if (Redraw)
                Look(was, false);
        }
}

void TMarkList::ForgetItem(const QModelIndex &Item, bool Redraw)
{
    const QModelIndex first = Item.siblingAtColumn(0);
    for (PPBRef mark : FItems)
        if (mark->Item.isValid() && mark->Item == first) {
            const TPBRef was = *mark;
            mark->Item = QPersistentModelIndex();
            if (Redraw)
                Look(was, false);
        }
}

void TMarkList::DeleteWhere(const std::function<bool(const TRQPhonebookObject *)> &Doomed)
{
    // Going backwards, a removal shifts only marks already checked.
    for (int i = Count() - 1; i >= 0; --i)
        if (Doomed(FItems[i]->Obj))
            Delete(i);
}
