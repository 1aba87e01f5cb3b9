// The address-book window's tree: the books of a scope loaded, their folders as nodes read level by level,
// released and reloaded, and the actions and pages that follow the selected node.
#include "phonebookadminfrm.h"

#include "phonebook/gui/phonebookadminparts.h"
#include "phonebook/gui/phonebookentryfrm.h"
#include "phonebook/gui/phonebookmarks.h"
#include "phonebook/gui/phonebooknamefrm.h"
#include "phonebook/gui/phonebooksearchfrm.h"

#include "base/exceptions.h"
#include "base/textutils.h"
#include "connection/session/rquser.h"
#include "model/orgarea.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/standardform.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCollator>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using namespace PhonebookAdmin;

// ---- Books and nodes -----------------------------------------------------------------------------------

void TPhonebookAdminFrm::FreeBooks()
{
    // Without a list there is nothing to release. Otherwise whatever points at a book object lets
    // go first and the objects are freed last, because ReleaseBelow still has to follow their
    // Parent links.
    if (!FBooks)
        return;
    FMarks->Clear();
    ReleaseBelow(nullptr, true);
    ++FQuiet;
    // clear() deletes the nodes without going through FreeNode, so the pointers to them are
    // dropped by hand here. FQuiet is a counter, which lets such stretches nest.
    FLiveNodes.clear();
    FMenuNode = nullptr;
    FEntryNode = nullptr;
    tvBooks->clear();
    --FQuiet;
    tvBooksChange(nullptr);
    // Found entries belong to a book of the scope left: neither the list nor the search keeps them.
    ReleaseResults();
    PhonebookSearch->FreeResults();
    UpdateListActions();
    PhonebookSearch->ClearBooks();
    FBooks->FreeObjects();
    delete FBooks;
    FBooks = nullptr;
}

// Replaces the loaded books with those of the given scope. Returns false if the list could not be
// read; FBooks is then a list built from the scope alone, so it is still not null for the methods
// that use it.
bool TPhonebookAdminFrm::LoadBooks(const QString &OrgAreaName, TPhoneBookType Scope)
{
    FMarks->Clear();
    FreeBooks();
    try {
        FBooks = new TRQPhonebookList(OrgAreaName, Scope);
    } catch (const std::exception &e) {
        FBooks = new TRQPhonebookList(Scope);
        if (Scope == pbOrgArea)
            ShowMessage(
                PbFmt("Could not download address books in %s because: %s", {OrgAreaName, ErrorText(e)}));
        else
            ShowMessage(PbFmt("Could not download %s because: %s",
                              {Scope == pbUser ? PbTr("Personal") : PbTr("System global"), ErrorText(e)}));
        return false;
    }
    // Every root gets its node before one is expanded: expanding can end in DropBook, which
    // removes a book from FBooks and would disturb the loop over that list.
    QList<QTreeWidgetItem *> roots;
    for (TRQObject *o : *FBooks)
        roots << AddNode(nullptr, static_cast<TRQPhonebookFolder *>(o));
    // Opens each book and reads one level further. For Book > A > B > C, ExpandNode adds A, then
    // ReadLevelBelow loads A and adds B; this loop does not go on to read B.
    for (QTreeWidgetItem *node : roots) {
        if (!IsLive(node) || !ExpandNode(node) || !IsLive(node))
            continue;
        ++FQuiet;
        node->setExpanded(true);
        --FQuiet;
        ReadLevelBelow(node);
    }
    tvBooks->sortItems(0, Qt::AscendingOrder);
    // The first book becomes current under FQuiet, so the list is filled by the explicit
    // ShowFolderItems call below.
    if (!tvBooks->currentItem() && tvBooks->topLevelItemCount() > 0) {
        ++FQuiet;
        tvBooks->setCurrentItem(tvBooks->topLevelItem(0));
        --FQuiet;
    }
    ShowFolderItems();
    PhonebookSearch->FillBooks(*FBooks);
    return true;
}

// Creates the node for a folder, or for a book when Parent is null. The node keeps a bare pointer
// and does not own the folder, so it must be freed before the folder is.
QTreeWidgetItem *TPhonebookAdminFrm::AddNode(QTreeWidgetItem *Parent, TRQPhonebookFolder *Folder)
{
    auto *node = new TPbNode(QStringList{Folder->GuiName()});
    node->setData(0, FolderRole, QVariant::fromValue<void *>(Folder));
    if (Parent) {
        // A folder shows itself open while selected.
        static const QIcon folder = [] {
            QIcon icon = Picture(picFolder);
            icon.addPixmap(Picture(picOpenFolder).pixmap(16, 16), QIcon::Selected);
            return icon;
        }();
        node->setIcon(0, folder);
    } else {
        node->setIcon(0, Picture(picBook));
    }
    // An unread folder shows the expander although it has no child nodes yet, since its subfolders
    // are still unknown. EnsureLoaded changes this policy after a successful read.
    node->setChildIndicatorPolicy(Folder->Loaded() ? QTreeWidgetItem::DontShowIndicatorWhenChildless
                                                   : QTreeWidgetItem::ShowIndicator);
    // Each node made here is registered as live, and FreeNode takes it out again. Code that may
    // have lost a node during a load asks IsLive before touching it.
    FLiveNodes.insert(node);
    ++FQuiet;
    if (Parent)
        Parent->addChild(node);
    else
        tvBooks->addTopLevelItem(node);
    --FQuiet;
    NodeLook(node);
    return node;
}

TRQPhonebookFolder *TPhonebookAdminFrm::NodeFolder(const QTreeWidgetItem *Node)
{
    // The cast back from void* is unchecked, so FolderRole must hold nothing but the
    // TRQPhonebookFolder pointer that AddNode stores.
    return Node ? static_cast<TRQPhonebookFolder *>(Node->data(0, FolderRole).value<void *>()) : nullptr;
}

QTreeWidgetItem *TPhonebookAdminFrm::NodeOf(const TRQPhonebookFolder *Folder) const
{
    // A linear search over the live nodes, comparing folder pointers. The result is null when no
    // node shows the folder.
    for (const QTreeWidgetItem *node : FLiveNodes)
        if (NodeFolder(node) == Folder)
            return const_cast<QTreeWidgetItem *>(node);
    return nullptr;
}

void TPhonebookAdminFrm::DeleteChildNodes(QTreeWidgetItem *Node)
{
    while (Node->childCount() > 0)
        FreeNode(Node->child(Node->childCount() - 1));
}

void TPhonebookAdminFrm::FreeNode(QTreeWidgetItem *Node)
{
    // The list grows while it is walked by index, so it ends up holding Node and its whole
    // subtree. Every pointer the window keeps to one of these nodes is then cleared before the
    // delete.
    QList<QTreeWidgetItem *> all{Node};
    for (int i = 0; i < all.size(); ++i)
        for (int c = 0; c < all[i]->childCount(); ++c)
            all << all[i]->child(c);
    for (QTreeWidgetItem *n : all) {
        FLiveNodes.remove(n);
        FMarks->ForgetNode(n, false);
        if (n == FDragSource)
            FDragSource = nullptr;
        if (n == FDropHighlight)
            FDropHighlight = nullptr;
        if (n == FRenameNode) {
            // A rename under way on a node that is going away is marked as cancelled.
            FRenameCancelled = true;
            FRenameNode = nullptr;
        }
        if (n == FFolderNode) {
            // The new-folder dialog works under that node's folder.
            if (FNewFolderDialog)
                FNewFolderDialog->hide();
            FFolderNode = nullptr;
        }
        if (n == FMenuNode)
            FMenuNode = nullptr;
        if (n == FEntryNode) {
            // The entry dialog works in that node's folder.
            if (FEntryDialog)
                FEntryDialog->hide();
            FEntryNode = nullptr;
        }
    }
    ++FQuiet;
    // The current item moves to the parent, or to none for a book, before the subtree is deleted.
    // This happens under FQuiet, so callers refresh the list and actions themselves.
    if (tvBooks->currentItem() && all.contains(tvBooks->currentItem()))
        tvBooks->setCurrentItem(Node->parent());
    delete Node;
    --FQuiet;
}

void TPhonebookAdminFrm::DropBook(QTreeWidgetItem *Node)
{
    // Only a book's node may be passed, as the cast to the root folder type is unchecked. The book
    // stays alive until the marks, dialogs, nodes and search list have let go of it, and it leaves
    // FBooks before it is deleted.
    auto *book = static_cast<TRQPhonebookRootFolder *>(NodeFolder(Node));
    ReleaseBelow(book, true);
    FreeNode(Node);
    PhonebookSearch->ClearBooks();
    FBooks->Remove(book);
    delete book;
    PhonebookSearch->FillBooks(*FBooks);
    ShowFolderItems();
    UpdateTreeActions(tvBooks->currentItem());
}

// Detaches dialogs, the edited item, marks and the list from objects about to disappear. It must
// run while they still exist, because the test climbs their Parent links. With Obj set to folder
// A, an entry in A > B matches by way of B and then A, while A itself matches only if Inclusive is
// true.
void TPhonebookAdminFrm::ReleaseBelow(TRQPhonebookObject *Obj, bool Inclusive, bool ClearList)
{
    // Obj null: everything of the books.
    auto below = [Obj, Inclusive](const TRQPhonebookObject *O) {
        if (!O)
            return false;
        // With Obj null, Inclusive plays no part: every folder matches, and so does every other
        // object that has a parent.
        if (!Obj)
            return O->Parent() != nullptr || dynamic_cast<const TRQPhonebookFolder *>(O) != nullptr;
        if (O == Obj)
            return Inclusive;
        for (const TRQPhonebookFolder *up = O->Parent(); up; up = up->Parent())
            if (up == Obj)
                return true;
        return false;
    };
    if (FEntryDialog && FEntryDialog->isVisible() && (below(FDialogEntry) || below(FDialogFolder))) {
        FEntryDialog->hide();
        FDialogEntry = nullptr;
        FDialogFolder = nullptr;
    }
    if (FNewFolderDialog && FNewFolderDialog->isVisible() && below(FNewFolderDialog->Folder()))
        FNewFolderDialog->hide();
    if (FEditedItem && below(FEditedItem))
        FEditedItem = nullptr;
    // No mark outlives its object.
    FMarks->DeleteWhere(below);
    // A list holding search results is left alone here.
    if (ClearList && !FListFromSearch)
        ClearItems();
}

// Reads the folder if needed and reports failures to the user. A partial read still counts as
// success and is mentioned only when ShowCap is set. After a false result the node may be gone, so
// callers must check IsLive.
bool TPhonebookAdminFrm::EnsureLoaded(QTreeWidgetItem *Node, bool ShowCap)
{
    TRQPhonebookFolder *folder = NodeFolder(Node);
    if (!folder)
        return false;
    try {
        if (!folder->LoadContents() && ShowCap)
            ShowMessage(PbFmt("It is not possible to view all the entries in the folder."));
        if (IsLive(Node))
            Node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
        return true;
    } catch (const ERQDatabaseException &e) {
        // Error code 2 is handled as "no longer exists": a book is dropped and a subfolder is
        // removed through its parent. The message comes first because it still needs the folder's
        // name.
        if (e.ErrorCode() == 2 && !Node->parent()) {
            ShowMessage(PbFmt("The address book %s does not exist.", {folder->GuiName()}));
            DropBook(Node);
        } else if (e.ErrorCode() == 2) {
            ShowMessage(PbFmt("The folder %s does not exist.", {folder->GuiName()}));
            RemoveNode(Node);
        } else {
            ShowMessage(PbFmt("The contents in folder %s could not be updated because: %s",
                              {folder->GuiName(), e.Message()}));
        }
    } catch (const std::exception &e) {
        ShowMessage(ErrorText(e));
    }
    return false;
}

bool TPhonebookAdminFrm::ExpandNode(QTreeWidgetItem *Node, bool ShowCap)
{
    if (!EnsureLoaded(Node, ShowCap))
        return false;
    if (!IsLive(Node))
        return false;
    // Child nodes are built only when there are none, so expanding a node again adds no
    // duplicates. Entries are skipped; only subfolders become nodes.
    if (Node->childCount() == 0) {
        for (TRQObject *o : NodeFolder(Node)->Items())
            if (auto *sub = dynamic_cast<TRQPhonebookFolder *>(o))
                AddNode(Node, sub);
    }
    return true;
}

void TPhonebookAdminFrm::ReadLevelBelow(QTreeWidgetItem *Node)
{
    // The children are copied first because a child that no longer exists makes RemoveNode reload
    // this node, which deletes all its children. The copied pointers are therefore checked with
    // IsLive one by one.
    QList<QTreeWidgetItem *> children;
    for (int i = 0; i < Node->childCount(); ++i)
        children << Node->child(i);
    for (QTreeWidgetItem *c : children)
        if (IsLive(c))
            ExpandNode(c, false);
}

// Rereads a folder and rebuilds its part of the tree, keeping it open if it was open. Node itself
// may be deleted on the way, so callers must not use it afterwards without checking.
void TPhonebookAdminFrm::ReloadNode(QTreeWidgetItem *Node)
{
    if (!IsLive(Node))
        return;
    TRQPhonebookFolder *folder = NodeFolder(Node);
    const bool expanded = Node->isExpanded();
    // Marks, dialogs and child nodes let go before ReloadContents, since they point at objects
    // under this folder. The folder itself stays, hence Inclusive is false.
    ReleaseBelow(folder, false);
    DeleteChildNodes(Node);
    try {
        folder->ReloadContents();
    } catch (const ERQDatabaseException &e) {
        if (e.ErrorCode() == 2 && !Node->parent()) {
            ShowMessage(PbFmt("The address book %s does not exist.", {folder->GuiName()}));
            DropBook(Node);
            return;
        }
        if (e.ErrorCode() == 2) {
            ShowMessage(PbFmt("The folder %s does not exist.", {folder->GuiName()}));
            // Climbs until a level can be read. In Book > A > B, a missing B reloads A, a missing
            // A reloads Book, and a missing Book is dropped. Reloading the parent deletes Node, so
            // nothing may follow but the return.
            ReloadNode(Node->parent());
            return;
        }
        ShowMessage(PbFmt("The contents in folder %s could not be updated because: %s",
                          {folder->GuiName(), e.Message()}));
    } catch (const std::exception &e) {
        ShowMessage(PbFmt("The contents in folder %s could not be updated because: %s",
                          {folder->GuiName(), ErrorText(e)}));
    }
    // Qt reports no change when the current item is set to itself, so it is cleared first to make
    // selecting Node count as a change.
    tvBooks->setCurrentItem(nullptr);
    if (!IsLive(Node))
        return;
    tvBooks->setCurrentItem(Node);
    if (expanded && IsLive(Node))
        Node->setExpanded(true);
}

void TPhonebookAdminFrm::RemoveNode(QTreeWidgetItem *Node)
{
    if (!IsLive(Node))
        return;
    // A subfolder is not taken out alone: its parent is reloaded, which deletes this node and
    // rebuilds its siblings. A book has no parent to reload and is dropped directly.
    if (Node->parent()) {
        ReloadNode(Node->parent());
        return;
    }
    DropBook(Node);
}

void TPhonebookAdminFrm::tvBooksChange(QTreeWidgetItem *Node)
{
    FMenuNode = nullptr;
    if (!Node) {
        ShowFolderItems();
    } else if (ExpandNode(Node)) {
        // Loading may have removed the node or moved the selection, so the list is filled only if
        // this node is still the current one.
        if (IsLive(Node) && tvBooks->currentItem() == Node)
            ShowFolderItems();
    } else if (IsLive(Node) && tvBooks->currentItem() == Node && pgcTreeSearch->currentWidget() == tbsTree) {
        // A folder that could not be read shows no entries, never those of the folder before.
        ClearItems();
        UpdateListActions();
    }
    // The current item is asked for again because Node may have been deleted during the load.
    UpdateTreeActions(tvBooks->currentItem());
}

void TPhonebookAdminFrm::UpdateTreeActions(QTreeWidgetItem *Node)
{
    const bool node = Node != nullptr;
    // A top-level node is a book. With a book selected, actDelFolder and actCopy are off and
    // actDelBook depends on FCanManageBooks; with a subfolder it is the other way round, and
    // actDelBook is off.
    const bool book = node && !Node->parent();
    const bool item = !SelectedRows().isEmpty();
    actCopy->setEnabled(node && !book);
    for (QAction *a : {actDelete, actCut, actNewEntry, actNewFolder, actExport})
        a->setEnabled(node);
    actPaste->setEnabled(PasteEnabledForNode());
    for (QAction *a : {actDelEntry, actDuplicate, actEditEntry})
        a->setEnabled(item);
    actNewBook->setEnabled(FCanManageBooks);
    actRename->setEnabled(node);
    actDelBook->setEnabled(FCanManageBooks && book);
    actDelFolder->setEnabled(actNewFolder->isEnabled() && !book);
    // This comes last so that it overrides what was enabled above: nothing can be created or
    // duplicated from the search page.
    if (pgcTreeSearch->currentWidget() == tbsSearch)
        for (QAction *a : {actNewBook, actNewFolder, actNewEntry, actDuplicate})
            a->setEnabled(false);
    UpdateButtons();
}

void TPhonebookAdminFrm::UpdateListActions()
{
    const QList<int> rows = SelectedRows();
    const bool treePage = pgcTreeSearch->currentWidget() == tbsTree;
    const bool one = rows.size() == 1;
    const bool any = !rows.isEmpty();
    actDuplicate->setEnabled(one && treePage);
    actEditEntry->setEnabled(one);
    actProperties->setEnabled(one);
    // Copy, cut, delete, paste and new entry serve both panes. While the tree has the focus they
    // keep the state UpdateTreeActions gave them, whatever is selected in the list.
    if (FFocusedPane != fpTree) {
        actCopy->setEnabled(treePage && any);
        actCut->setEnabled(treePage && any);
        actDelete->setEnabled(any);
        actPaste->setEnabled(treePage && FMarks->Count() > 0);
        actNewEntry->setEnabled(treePage && tvBooks->currentItem());
    }
    actDelEntry->setEnabled(any);
    UpdateButtons();
}

void TPhonebookAdminFrm::UpdateButtons()
{
    // The buttons mirror their actions, so this must run after the actions are set. New, duplicate
    // and delete also need the tree page; editing does not, so a found entry can be edited from
    // the search.
    const bool treePage = pgcTreeSearch->currentWidget() == tbsTree;
    btnNewBook->setEnabled(actNewBook->isEnabled());
    btnNewFolder->setEnabled(actNewFolder->isEnabled());
    btnDelBook->setEnabled(actDelBook->isEnabled());
    btnDelFolder->setEnabled(actDelFolder->isEnabled());
    btnNewItem->setEnabled(actNewEntry->isEnabled() && treePage);
    btnDupItem->setEnabled(actDuplicate->isEnabled() && treePage);
    btnEditItem->setEnabled(actEditEntry->isEnabled());
    btnDelItem->setEnabled(actDelEntry->isEnabled() && treePage);
}

void TPhonebookAdminFrm::EnterTree()
{
    // The focused pane is recorded even while a menu is open, but the actions are then left as
    // they are.
    FFocusedPane = fpTree;
    FSuspended = false;
    if (FInMenu)
        return;
    QTreeWidgetItem *node = tvBooks->currentItem();
    actNewBook->setEnabled(FCanManageBooks);
    actNewFolder->setEnabled(node);
    actNewEntry->setEnabled(node);
    actDelBook->setEnabled(node && !node->parent());
    actDelFolder->setEnabled(actNewFolder->isEnabled() && !actDelBook->isEnabled());
    UpdateTreeActions(node);
}

void TPhonebookAdminFrm::EnterList()
{
    FFocusedPane = fpList;
    FSuspended = false;
    if (FInMenu)
        return;
    // Entering a list without a selection selects its first row, so the entry actions have
    // something to work on. An empty list stays unselected.
    if (ItemCount() > 0 && SelectedRows().isEmpty()) {
        const QModelIndex first = FItemModel->index(0, 0);
        lvItems->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect |
                                                              QItemSelectionModel::Rows);
    }
    UpdateListActions();
}

void TPhonebookAdminFrm::PageChanged(int)
{
    // The search page starts with an empty list and with the creating actions switched off.
    if (pgcTreeSearch->currentWidget() == tbsSearch) {
        FFocusedPane = fpSearch;
        FSuspended = true;
        ClearItems();
        for (QAction *a : {actNewBook, actNewFolder, actNewEntry, actDuplicate})
            a->setEnabled(false);
        UpdateButtons();
        return;
    }
    // Back on the tree: the scope is entered again.
    FListFromSearch = false;
    // The search flag is lowered before the scope is entered, because ReleaseBelow does not clear
    // the list while that flag is set.
    ClearItems();
    FFocusedPane = fpTree;
    FSuspended = false;
    EnterScope(SelectedScope());
}
