// The address-book window's commands on books, folders and entries: new folder and book, rename,
// delete, and the marks of Cut and Copy with Paste and the drag of entries and folders onto the tree.
#include "phonebookadminfrm.h"

#include "phonebook/gui/phonebookadminparts.h"
#include "phonebook/gui/phonebookentryfrm.h"
#include "phonebook/gui/phonebookmarks.h"
#include "phonebook/gui/phonebooknamefrm.h"
#include "phonebook/gui/phonebooksearchfrm.h"

#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "model/orgarea.h"
#include "shell/kit/msgdlgex.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>

using namespace PhonebookAdmin;

namespace {

// Carries red, green and blue alone: any transparency is lost, and the way back through FromTColor
// gives an opaque colour.
TColor ToTColor(const QColor &C)
{
    return MakeColor(C.red(), C.green(), C.blue());
}

QColor FromTColor(TColor C)
{
    return QColor(ColorRed(C), ColorGreen(C), ColorBlue(C));
}

// Goes through TColor because BlendColors works on that type. Weight is passed on unchanged; the
// callers here use 128 for list items and 200 for tree nodes.
QColor Blend(const QColor &A, const QColor &B, int Weight)
{
    return FromTColor(BlendColors(ToTColor(A), ToTColor(B), Weight));
}

// The looks a node or a list item shows.
constexpr int LookRole = Qt::UserRole + 10;
// The value is stored under LookRole, and the element's own icon under LookRole + 1. lkNone has to
// stay 0: an element that was never marked has no data there, and toInt() on an empty variant
// gives 0, so it counts as having no look.
enum TLook { lkNone = 0, lkCut = 1, lkCopy = 2 };

// The drag cursors: one sheet for one item, a stack for several.
QCursor DragCursor(bool Several)
{
    // The two strokes of the pointer start at the pixmap's corner, which is also the hot spot
    // given to QCursor, so the drop position is the tip of the pointer.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(Qt::black);
    p.drawLine(0, 0, 0, 12);
    p.drawLine(0, 0, 8, 8);
    p.setBrush(Qt::white);
    // The rear sheet is drawn first, 4 pixels right and 4 up from the front one. The white fill of
    // the front sheet then covers the overlap, which makes the two look stacked.
    if (Several)
        p.drawRect(14, 10, 12, 10);
    p.drawRect(10, 14, 12, 10);
    p.end();
    return QCursor(pixmap, 0, 0);
}

} // namespace

// ---- New folder and book -------------------------------------------------------------------------------

void TPhonebookAdminFrm::NewFolder()
{
    QTreeWidgetItem *node = TargetNode();
    if (!node) {
        ShowMessage(PbFmt("Select a folder/phonebook where the new folder should be placed."));
        return;
    }
    // Kept for CreateFolder, which hangs the new node here if this node is still live and still
    // stands for the same folder.
    FFolderNode = node;
    // Built on first use and then shown again for later calls; the window is its parent and so
    // frees it.
    if (!FNewFolderDialog)
        FNewFolderDialog = new TPhonebookNewFolderFrm(this);
    FNewFolderDialog->ShowFor(NodeFolder(node));
}

// Creates the folder in the database first and adds the node after that, so a failed creation
// leaves no node behind. Failures are reported here, and the result is true on each path, unlike
// CreateBook, which can answer false.
bool TPhonebookAdminFrm::CreateFolder(const QString &Name, TRQPhonebookFolder *Folder)
{
    // IsLive is asked before NodeFolder so that a node freed since NewFolder is not read. If the
    // remembered node is gone or now stands for another folder, the node is looked up from the
    // folder itself.
    QTreeWidgetItem *parent = IsLive(FFolderNode) && NodeFolder(FFolderNode) == Folder ? FFolderNode : NodeOf(Folder);
    if (!parent)
        return true;
    FFolderNode = parent;
    try {
        TRQPhonebookFolder *folder = TRQPhonebookFolder::CreateInDB(Name, Folder);
        QTreeWidgetItem *node = AddNode(parent, folder);
        ShowFolderItems();
        tvBooks->sortItems(0, Qt::AscendingOrder);
        parent->setExpanded(true);
        // The list refresh, the sorting and the expanding lie between adding the node and this
        // point, so it is checked again before it becomes current.
        if (IsLive(node))
            tvBooks->setCurrentItem(node);
    } catch (const ERQDatabaseException &e) {
        ShowMessage(PbFmt("Could not create folder because: %s", {e.Message()}));
        // Either code means the tree no longer matches the database: 2 rereads the parent, 4 takes
        // it out of the tree. Other codes leave the tree as it is.
        if (e.ErrorCode() == 2)
            ReloadNode(parent);
        else if (e.ErrorCode() == 4)
            RemoveNode(parent);
    } catch (const std::exception &e) {
        ShowMessage(PbFmt("Could not create folder because: %s", {ErrorText(e)}));
    }
    return true;
}

// Does nothing without the right to manage books or while the search tab is in front. The dialog
// gets an area name only in the pbOrgArea scope with an area selected; otherwise the name stays
// empty.
void TPhonebookAdminFrm::NewBook()
{
    if (!FCanManageBooks || pgcTreeSearch->currentWidget() != tbsTree)
        return;
    QString area;
    if (SelectedScope() == pbOrgArea)
        if (auto *a = GetSelectedOrgArea())
            area = a->DBName();
    if (!FNewBookDialog)
        FNewBookDialog = new TPhonebookNewPhonebookFrm(this);
    FNewBookDialog->ShowFor(QString(), area, SelectedScope());
}

// Answers false only for database error 8. Other failures are reported and then answer true just
// as a success does, so the result does not tell whether a book was created.
bool TPhonebookAdminFrm::CreateBook(const QString &Name, const QString &OrgAreaName, int Scope)
{
    if (!FBooks)
        return true;
    try {
        auto *book = TRQPhonebookRootFolder::CreateInDB(OrgAreaName, true, TPhoneBookType(Scope), Name);
        // The book joins FBooks before the search page is refilled, because FillBooks works from
        // that collection and would otherwise miss the new book.
        FBooks->AddBook(book);
        QTreeWidgetItem *node = AddNode(nullptr, book);
        tvBooks->sortItems(0, Qt::AscendingOrder);
        PhonebookSearch->FillBooks(*FBooks);
        tvBooks->setCurrentItem(node);
    } catch (const ERQDatabaseException &e) {
        ShowMessage(PbFmt("Could not create address book because: %s", {e.Message()}));
        // Another try with the typed name.
        return e.ErrorCode() != 8;
    } catch (const std::exception &e) {
        ShowMessage(PbFmt("Could not create address book because: %s", {ErrorText(e)}));
    }
    return true;
}

// ---- Rename --------------------------------------------------------------------------------------------

void TPhonebookAdminFrm::StartRename()
{
    QTreeWidgetItem *node = tvBooks->currentItem();
    if (FFocusedPane != fpTree || !node)
        return;
    // Scrolling comes first because visualItemRect gives the node's place in the viewport as it is
    // now scrolled; measured earlier, the edit could land in the wrong spot.
    tvBooks->scrollToItem(node);
    const QRect text = tvBooks->visualItemRect(node);
    const int left = text.left() + tvBooks->iconSize().width() + 6;
    // The edit starts behind the icon and is at least 80 pixels wide. With the rectangle from 20
    // to 100 and 16-pixel icons, left is 42; the remaining 58 pixels are too few, so the width
    // becomes 80.
    edtName->setGeometry(left, text.top() - 1, std::max(80, text.right() - left), text.height() + 2);
    edtName->setText(node->text(0));
    edtName->selectAll();
    FRenameNode = node;
    FRenameCancelled = false;
    // While this is set, DragEvent starts no drag, so the node under the edit cannot be dragged
    // away during the rename.
    FSuspended = true;
    // A dialog's default button answers Enter, so the close button gives up that role while a name
    // is being typed. FinishRename hands it back.
    btnClose->setDefault(false);
    edtName->show();
    edtName->setFocus();
}

// Ends the rename for both outcomes. The edit, the suspension and the default button are put right
// before the checks, so each early return leaves the window in its normal state. An unchanged name
// never reaches the database.
void TPhonebookAdminFrm::FinishRename()
{
    edtName->hide();
    FSuspended = false;
    btnClose->setDefault(true);
    QTreeWidgetItem *node = FRenameNode;
    FRenameNode = nullptr;
    // The node may have been freed while the edit was open, so it is tested before its text or
    // folder is read.
    if (FRenameCancelled || !IsLive(node))
        return;
    const QString name = edtName->text();
    if (name == node->text(0))
        return;
    if (name.isEmpty()) {
        ShowMessage(PbFmt("The name must not be empty."));
        return;
    }
    if (RenameFolder(NodeFolder(node), name) && IsLive(node)) {
        // The text comes from the folder and not from the edit, so the tree shows the name as the
        // folder itself reports it after the rename.
        node->setText(0, NodeFolder(node)->GuiName());
        tvBooks->sortItems(0, Qt::AscendingOrder);
        if (node == tvBooks->currentItem())
            PhonebookSearch->FillBooks(*FBooks);
    }
}

// Answers true only when Rename came back without an exception; each failure has already been
// reported when false is returned. The former name is read first because the messages need it.
bool TPhonebookAdminFrm::RenameFolder(TRQPhonebookFolder *Folder, const QString &Name)
{
    const QString old = Folder->GuiName();
    try {
        Folder->Rename(Name);
        return true;
    } catch (const ERQDatabaseException &e) {
        if (e.ErrorCode() == 3) {
            ShowMessage(PbFmt("The folder %s already exists.", {Name}));
        } else if (e.ErrorCode() == 4) {
            ShowMessage(PbFmt("The folder %s does not exist.", {old}));
            // The folder is gone from the database, so the current node is reread to bring the
            // tree in line.
            ReloadNode(tvBooks->currentItem());
        } else {
            ShowMessage(PbFmt("The name of folder %s could not be changed because: %s", {old, e.Message()}));
        }
    } catch (const std::exception &e) {
        ShowMessage(PbFmt("The name of folder %s could not be changed because: %s", {old, ErrorText(e)}));
    }
    return false;
}

// ---- Delete --------------------------------------------------------------------------------------------

void TPhonebookAdminFrm::DeleteCmd()
{
    if (FFocusedPane == fpTree)
        DeleteNode(TargetNode());
    else if (!SelectedRows().isEmpty())
        DeleteSelectedEntries();
}

// Asks, then deletes. False means the user declined; true means the object is gone and Obj must
// not be used again. Database errors are not caught here but go to DeleteNode or
// DeleteSelectedEntries, which word the message.
bool TPhonebookAdminFrm::ConfirmAndDelete(TRQPhonebookObject *Obj)
{
    QString question;
    // A book is asked for first because it also passes the folder test; in the other order it
    // would be called a folder in the question.
    if (dynamic_cast<TRQPhonebookRootFolder *>(Obj))
        question = PbFmt("Do you want to delete the address book %s?", {Obj->DisplayText()});
    else if (dynamic_cast<TRQPhonebookFolder *>(Obj))
        question = PbFmt("Do you want to delete the folder %s?", {Obj->DisplayText()});
    else
        question = PbFmt("Do you want to delete entry %s?", {Obj->DisplayText()});
    // After Yes to All, the rest of the batch is deleted without a question. The flag outlives
    // this call, so both callers reset it before they begin.
    if (!FYesToAll) {
        bool checked = false;
        const TMsgDlgButtons buttons = FMultiple ? MsgDlgButtons({mbYes, mbNo, mbNoToAll, mbYesToAll})
                                                 : MsgDlgButtons({mbYes, mbNo});
        const int answer = MessageDlgEx(question, mtConfirmation, buttons, mbYes, 0, checked, QString(), QString());
        if (answer == MsgDlgBtnModalResult(mbYesToAll)) {
            FYesToAll = true;
        } else if (answer == MsgDlgBtnModalResult(mbNoToAll)) {
            // No to All refuses this object and also ends the loop in DeleteSelectedEntries, which
            // tests FStop before each entry.
            FStop = true;
            return false;
        } else if (answer != MsgDlgBtnModalResult(mbYes)) {
            return false;
        }
    }
    // The dialogs working on it or below it close first.
    ReleaseBelow(Obj, true, false);
    // The search results must let go of the object while it still exists; DeleteFromBook frees an
    // entry or folder, and the results would then hold a dangling pointer.
    if (TRQPhonebookSearchEntries *results = PhonebookSearch->Results())
        results->Remove(Obj);
    // The type is found out before the deletion, since Obj may be freed afterwards. Only a book
    // survives DeleteFromBook, and the block below then has to take it apart.
    auto *book = dynamic_cast<TRQPhonebookRootFolder *>(Obj);
    Obj->DeleteFromBook(); // an entry or a folder is freed with its call
    if (book) {
        QTreeWidgetItem *node = NodeOf(book);
        ReleaseBelow(book, true, true);
        if (node)
            FreeNode(node);
        // Order matters: the search page drops its books, the collection gives up this one, and
        // only then is it deleted. The page is refilled last, from the books that remain.
        PhonebookSearch->ClearBooks();
        FBooks->Remove(book);
        delete book;
        PhonebookSearch->FillBooks(*FBooks);
    }
    return true;
}

// A node without a parent is a book and needs the right to manage books; one with a parent is a
// folder. What a database error code means differs between the two, so the handler treats them
// separately.
void TPhonebookAdminFrm::DeleteNode(QTreeWidgetItem *Node)
{
    if (!IsLive(Node))
        return;
    // A Yes to All left from an earlier batch would otherwise skip the question. FMultiple is off
    // because a single node needs no buttons for all.
    FYesToAll = false;
    FMultiple = false;
    TRQPhonebookFolder *folder = NodeFolder(Node);
    const bool book = !Node->parent();
    if (book && !FCanManageBooks) {
        ShowMessage(PbFmt("Not authorised to delete the address book."));
        return;
    }
    // Copied now because a successful deletion frees the folder, and the messages in the handlers
    // still need its name.
    const QString name = folder->GuiName();
    try {
        if (!book) {
            QTreeWidgetItem *parent = Node->parent();
            if (ConfirmAndDelete(folder)) {
                // The folder and everything below it are freed: its rows and nodes go, its parent is shown.
                ClearItems();
                FreeNode(Node);
                // If Qt has already made the parent current when the node went, setting it again
                // would count as no change. Going through null makes the selection of the parent a
                // real change.
                tvBooks->setCurrentItem(nullptr);
                tvBooks->setCurrentItem(parent);
            }
        } else if (ConfirmAndDelete(folder)) {
            // ConfirmAndDelete has already freed the book's node, so Node must not be touched on
            // this path; only the list and the actions are brought up to date.
            ShowFolderItems();
            UpdateTreeActions(tvBooks->currentItem());
        }
    } catch (const ERQDatabaseException &e) {
        // The error may arrive after the node has gone, and the branches below pass it on to be
        // dropped, reloaded or removed.
        if (!IsLive(Node))
            return;
        if (book) {
            // Here code 2 takes the book out of the tree without a message. For a folder the same
            // code reports the failure and rereads the node, and code 3 is the one that removes
            // it.
            if (e.ErrorCode() == 2)
                DropBook(Node);
            else
                ShowMessage(PbFmt("Could not delete the address book %s because: %s", {name, e.Message()}));
            return;
        }
        if (e.ErrorCode() == 2) {
            ShowMessage(PbFmt("Could not delete the folder %s because: %s", {name, e.Message()}));
            ReloadNode(Node);
        } else if (e.ErrorCode() == 3) {
            ShowMessage(PbFmt("The folder %s does not exist.", {name}));
            RemoveNode(Node);
        } else {
            ShowMessage(PbFmt("Could not delete the folder %s because: %s", {name, e.Message()}));
        }
    } catch (const std::exception &e) {
        if (book)
            ShowMessage(PbFmt("Could not delete the address book %s because: %s", {name, ErrorText(e)}));
        else
            ShowMessage(PbFmt("Could not delete the folder %s because: %s", {name, ErrorText(e)}));
    }
}

// Yes is the default button, so Enter carries on with the batch.
bool TPhonebookAdminFrm::AskContinue(const QString &Text)
{
    return RunMessageBox(QMessageBox::Information, Text + PbFmt("\n\rContinue?"),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

// Gathers the entries before deleting, because row numbers shift as rows go. With rows 2 and 5
// selected, removing row 2 moves the second entry to row 4, so each row is looked up again by its
// entry.
void TPhonebookAdminFrm::DeleteSelectedEntries()
{
    FYesToAll = false;
    FStop = false;
    const QList<int> rows = SelectedRows();
    FMultiple = rows.size() > 1;
    QList<TRQPhonebookEntry *> entries;
    for (int r : rows)
        if (TRQPhonebookEntry *e = ItemEntry(r))
            entries << e;
    bool reload = false;
    for (int i = 0; i < entries.size() && !FStop; ++i) {
        TRQPhonebookEntry *entry = entries[i];
        const bool further = i + 1 < entries.size();
        // Both texts are read before the deletion frees the entry, so a failure message never has
        // to reach into it.
        const QString text = entry->DisplayText();
        const QString folder = entry->Parent() ? entry->Parent()->GuiName() : QString();
        QString failure;
        try {
            // The row must be found before ConfirmAndDelete, as the entry is freed by it. It stays
            // -1 if the entry is no longer in the list, and then no row is removed.
            int row = -1;
            for (int r = 0; r < ItemCount(); ++r)
                if (ItemEntry(r) == entry)
                    row = r;
            if (ConfirmAndDelete(entry) && row >= 0) {
                // The mark is dropped while the index still points at the row; after removeRow the
                // same number belongs to the next entry.
                FMarks->ForgetItem(FItemModel->index(row, 0), false);
                FItemModel->removeRow(row);
            }
        } catch (const ERQDatabaseException &e) {
            if (e.ErrorCode() == 2) {
                failure = PbFmt("Entry %s does not exist.\n\rUpdates the contents in %s.", {text, folder});
                reload = true;
            } else {
                failure = PbFmt("Could not delete entry %s because: %s", {text, e.Message()});
            }
        } catch (const std::exception &e) {
            failure = PbFmt("Could not delete entry %s because: %s", {text, ErrorText(e)});
        }
        // Empty both after a deletion and after a plain No, so declining one entry moves on to the
        // next.
        if (failure.isEmpty())
            continue;
        // With nothing left to delete there is nothing to continue, so the last failure is shown
        // as a plain message.
        if (!further) {
            ShowMessage(failure);
            break;
        }
        if (!AskContinue(failure))
            break;
    }
    // Put off until the loop is over, since a reread may replace entries whose pointers are still
    // waiting in the list. However many entries were missing, one reread is enough.
    if (reload && pgcTreeSearch->currentWidget() == tbsTree)
        ReloadNode(tvBooks->currentItem());
    UpdateListActions();
}

// ---- Marks ---------------------------------------------------------------------------------------------

QPair<QColor, QColor> TPhonebookAdminFrm::CopyItemColors() const
{
    const QPalette pal = lvItems->palette();
    return {Blend(pal.color(QPalette::WindowText), pal.color(QPalette::HighlightedText), 128),
            Blend(pal.color(QPalette::Base), pal.color(QPalette::Highlight), 128)};
}

// Foreground first, background second, as in CopyItemColors, but with the weight 200 in place of
// 128 and with the palette's Text in place of WindowText.
QPair<QColor, QColor> TPhonebookAdminFrm::CopyNodeColors() const
{
    const QPalette pal = tvBooks->palette();
    return {Blend(pal.color(QPalette::Text), pal.color(QPalette::HighlightedText), 200),
            Blend(pal.color(QPalette::Base), pal.color(QPalette::Highlight), 200)};
}

// Works the look out afresh from all marks instead of being told it. A cut mark affects its own
// node only, while a copy mark also colours the nodes below. Cut wins: once found, no copy mark
// replaces it, and a later cut mark overrides a copy look.
void TPhonebookAdminFrm::NodeLook(QTreeWidgetItem *Node)
{
    // Cut: ghosted; copied (this node or one above): the copy colours.
    int look = lkNone;
    if (FMarks) {
        for (int i = 0; i < FMarks->Count(); ++i) {
            const TPBRef *m = FMarks->GetItem(i);
            if (!m->Node)
                continue;
            if (m->Node == Node && m->Cut)
                look = lkCut;
            if (!m->Cut && look != lkCut)
                for (const QTreeWidgetItem *up = Node; up; up = up->parent())
                    if (up == m->Node)
                        look = lkCopy;
        }
    }
    // An unchanged look ends here, which spares the icon and colour work when a whole subtree is
    // gone through.
    if (Node->data(0, LookRole).toInt() == look)
        return;
    Node->setData(0, LookRole, look);
    const QPalette pal = tvBooks->palette();
    // The node's own picture, kept while it shows another.
    if (Node->data(0, LookRole + 1).isNull())
        Node->setData(0, LookRole + 1, Node->icon(0));
    const QIcon normal = Node->data(0, LookRole + 1).value<QIcon>();
    switch (look) {
    case lkCut: {
        Node->setForeground(0, pal.color(QPalette::Disabled, QPalette::Text));
        Node->setBackground(0, QBrush());
        QIcon ghost;
        // The disabled picture is set for the selected state too, so the node stays ghosted while
        // it is the current one.
        ghost.addPixmap(normal.pixmap(16, 16, QIcon::Disabled), QIcon::Normal);
        ghost.addPixmap(normal.pixmap(16, 16, QIcon::Disabled), QIcon::Selected);
        Node->setIcon(0, ghost);
        break;
    }
    case lkCopy: {
        const auto colours = CopyNodeColors();
        Node->setForeground(0, colours.first);
        Node->setBackground(0, colours.second);
        Node->setIcon(0, normal);
        break;
    }
    default:
        // Empty variants remove the colours instead of setting fixed ones, so the node follows the
        // view's palette again.
        Node->setData(0, Qt::ForegroundRole, QVariant());
        Node->setData(0, Qt::BackgroundRole, QVariant());
        Node->setIcon(0, normal);
        break;
    }
}

// The list counterpart of NodeLook. A row has no parents to inherit from, so its own mark alone
// decides, and the look is applied to each column so that the whole row changes.
void TPhonebookAdminFrm::ItemLook(int Row)
{
    int look = lkNone;
    const int index = FMarks->IndexOfItem(FItemModel->index(Row, 0));
    if (index >= 0)
        look = FMarks->GetItem(index)->Cut ? lkCut : lkCopy;
    const QPalette pal = lvItems->palette();
    const auto colours = CopyItemColors();
    for (int c = 0; c < FItemModel->columnCount(); ++c) {
        QStandardItem *item = FItemModel->item(Row, c);
        item->setData(look, LookRole);
        switch (look) {
        case lkCut:
            item->setForeground(pal.color(QPalette::Disabled, QPalette::Text));
            item->setData(QVariant(), Qt::BackgroundRole);
            break;
        case lkCopy:
            item->setForeground(colours.first);
            item->setBackground(colours.second);
            break;
        default:
            item->setData(QVariant(), Qt::ForegroundRole);
            item->setData(QVariant(), Qt::BackgroundRole);
            break;
        }
        // The first two columns share one picture, stored on the item in column 0. The ghost is
        // built from that stored picture and not from the icon on show, so repeated cuts do not
        // ghost a ghost.
        if (c <= 1) {
            // The row's own picture, kept while it shows the ghosted one.
            QIcon icon = FItemModel->item(Row, 0)->data(LookRole + 1).value<QIcon>();
            if (icon.isNull()) {
                icon = item->icon();
                FItemModel->item(Row, 0)->setData(icon, LookRole + 1);
            }
            if (look == lkCut) {
                QIcon ghost;
                ghost.addPixmap(icon.pixmap(16, 16, QIcon::Disabled));
                item->setIcon(ghost);
            } else {
                item->setIcon(icon);
            }
        }
    }
}

// Refreshes whatever the mark names: a node with its whole subtree, a list row, or both.
void TPhonebookAdminFrm::ApplyLook(const TPBRef &Mark, bool On)
{
    Q_UNUSED(On);
    // The look follows the marks that still name the element (this one added, or already gone).
    if (Mark.Node && IsLive(Mark.Node)) {
        // The list grows while it is walked, level by level, hence the index loop: appending would
        // invalidate iterators. For A with children B and C, and D under B, it becomes A, B, C, D.
        QList<QTreeWidgetItem *> all{Mark.Node};
        for (int i = 0; i < all.size(); ++i)
            for (int c = 0; c < all[i]->childCount(); ++c)
                all << all[i]->child(c);
        for (QTreeWidgetItem *n : all)
            NodeLook(n);
    }
    if (Mark.Item.isValid())
        ItemLook(Mark.Item.row());
}

// Cut and Copy both start by discarding the former marks, so the two kinds are never mixed by this
// call. The tree gives at most one mark; the list gives one for each selected row that holds an
// entry.
void TPhonebookAdminFrm::MarkSelected(bool Cut)
{
    FMarks->Clear();
    if (FFocusedPane == fpTree) {
        if (QTreeWidgetItem *node = tvBooks->currentItem())
            FMarks->AddNode(node, NodeFolder(node), Cut);
    } else if (FFocusedPane == fpList) {
        for (int r : SelectedRows())
            if (TRQPhonebookEntry *e = ItemEntry(r))
                FMarks->AddItem(FItemModel->index(r, 0), e, Cut);
    }
    UpdateTreeActions(tvBooks->currentItem());
    if (FFocusedPane == fpList)
        UpdateListActions();
}

// Handles cut marks and skips copied ones. A null Control means both views; the two list views
// count as one, because they show the same items.
void TPhonebookAdminFrm::ClearCutLook(QWidget *Control)
{
    const bool tree = !Control || Control == tvBooks;
    const bool list = !Control || Control == lvItems || Control == lvItemsIcons;
    for (int i = 0; i < FMarks->Count(); ++i) {
        TPBRef *m = FMarks->GetItem(i);
        if (!m->Cut)
            continue;
        if (tree && m->Node)
            FMarks->ForgetNode(m->Node, true);
        if (list && m->Item.isValid())
            FMarks->ForgetItem(m->Item, true);
    }
}

void TPhonebookAdminFrm::CancelCut()
{
    ClearCutLook(nullptr);
}

// True for a cut mark of either kind, or for a copied entry from another address book than the
// target's. A copied folder alone does not count here, though PasteOfferedInMenu may accept it.
bool TPhonebookAdminFrm::PasteEnabledForNode() const
{
    QTreeWidgetItem *node = tvBooks->currentItem();
    TRQPhonebookFolder *target = NodeFolder(node);
    if (!target || !FMarks)
        return false;
    for (int i = 0; i < FMarks->Count(); ++i) {
        const TPBRef *m = FMarks->GetItem(i);
        if (m->Cut)
            return true;
        if (dynamic_cast<const TRQPhonebookEntry *>(m->Obj) && m->Obj->PhonebookId() != target->PhonebookId())
            return true;
    }
    return false;
}

bool TPhonebookAdminFrm::PasteOfferedInMenu() const
{
    QTreeWidgetItem *node = tvBooks->currentItem();
    TRQPhonebookFolder *target = NodeFolder(node);
    if (!target)
        return false;
    for (int i = FMarks->Count() - 1; i >= 0; --i) {
        const TPBRef *m = FMarks->GetItem(i);
        if (m->Cut)
            return true;
        if (dynamic_cast<const TRQPhonebookEntry *>(m->Obj)) {
            if (m->Obj->PhonebookId() != target->PhonebookId())
                return true;
            continue;
        }
        // A copied folder or book: not onto itself or anything above it.
        const auto *marked = static_cast<const TRQPhonebookFolder *>(m->Obj);
        bool above = false;
        // Despite its name, the variable climbs from the marked folder to its root. With B inside
        // A inside a book, a copied B is not offered onto B, A or the book, but it is onto a
        // folder beside or below B.
        for (const TRQPhonebookFolder *down = marked; down; down = down->Parent())
            if (down == target)
                above = true;
        if (!above)
            return true;
    }
    return false;
}

void TPhonebookAdminFrm::Paste()
{
    QTreeWidgetItem *targetNode = TargetNode();
    // Expanding may reread the tree and free the node, so it is tested again before its folder is
    // taken.
    if (!targetNode || !ExpandNode(targetNode) || !IsLive(targetNode))
        return;
    TRQPhonebookFolder *target = NodeFolder(targetNode);
    QList<QTreeWidgetItem *> reload;
    // Gathers the nodes to reread after the loop, leaving out null and duplicates. Rereading at
    // once could free folders and entries that the remaining marks still name.
    auto note = [&reload](QTreeWidgetItem *Node) {
        if (Node && !reload.contains(Node))
            reload << Node;
    };
    QTreeWidgetItem *selected = tvBooks->currentItem();
    // Runs from the last mark to the first because Delete(i) shortens the list: removing mark 2 of
    // 0 to 2 leaves 0 and 1 where they were.
    for (int i = FMarks->Count() - 1; i >= 0; --i) {
        TPBRef *m = FMarks->GetItem(i);
        auto *entry = dynamic_cast<TRQPhonebookEntry *>(m->Obj);
        auto *folder = dynamic_cast<TRQPhonebookFolder *>(m->Obj);
        // Read before the operation, so the messages do not depend on the object afterwards.
        const QString markText = m->Obj->DisplayText();
        QString failure;
        bool stop = false;
        try {
            if (entry && m->Cut) {
                entry->MoveTo(target);
                if (m->Item.isValid()) {
                    // The row is saved before the mark is deleted, because m is no longer usable
                    // after Delete(i).
                    const int row = m->Item.row();
                    FMarks->Delete(i);
                    FItemModel->removeRow(row);
                } else {
                    FMarks->Delete(i);
                }
            } else if (entry) {
                entry->CopyTo(target);
            } else if (folder && m->Cut) {
                folder->MoveTo(target);
                // The node goes along whenever it is still in the tree (a move from the keys too), so no
                // node is left under the former parent pointing at a folder the reloads free.
                if (IsLive(m->Node) && IsLive(targetNode)) {
                    QTreeWidgetItem *moved = m->Node;
                    // Taking the current node out makes Qt choose another current one. FQuiet is
                    // raised for just this stretch; it is a counter, so each increase needs its
                    // decrease.
                    ++FQuiet;
                    if (moved->parent())
                        moved->parent()->removeChild(moved);
                    targetNode->addChild(moved);
                    --FQuiet;
                }
            } else if (folder) {
                TRQPhonebookObject *copy = folder->CopyTo(target);
                // A copy that is itself a book gets a top-level node here and goes into the search
                // page. Other copies appear when the target is reread after the loop.
                if (auto *book = dynamic_cast<TRQPhonebookRootFolder *>(copy)) {
                    AddNode(nullptr, book);
                    PhonebookSearch->FillBooks(*FBooks);
                }
            }
        } catch (const ERQDatabaseException &e) {
            // The codes depend on the operation. A missing target is 3 for entries and for moved
            // folders but 4 for copied folders, where 2 means that the name is taken. A missing
            // target sets stop, since the remaining marks would fail in the same way.
            const int code = e.ErrorCode();
            const QString targetText = target->DisplayText();
            if (entry) {
                if (code == 2) {
                    failure = PbFmt("Entry %s does not exist.\n\rUpdates the contents in %s.",
                                    {markText, targetText});
                } else if (code == 3) {
                    failure = PbFmt("The folder %s does not exist.", {targetText});
                    note(selected ? selected->parent() : nullptr);
                    stop = true;
                } else {
                    failure = m->Cut ? PbFmt("An attempt to transfer %s to %s failed because: \n\r%s",
                                             {markText, targetText, e.Message()})
                                     : PbFmt("An attempt to copy %s to %s failed because: \n\r%s",
                                             {markText, targetText, e.Message()});
                }
            } else if (m->Cut) {
                if (code == 2) {
                    failure = PbFmt("The folder %s does not exist.", {markText});
                    note(IsLive(m->Node) ? m->Node->parent() : nullptr);
                } else if (code == 3) {
                    failure = PbFmt("The folder %s does not exist.", {targetText});
                    note(selected ? selected->parent() : nullptr);
                    stop = true;
                } else {
                    failure = PbFmt("An attempt to transfer %s to %s failed because: \n\r%s",
                                    {markText, targetText, e.Message()});
                }
            } else {
                if (code == 2) {
                    failure = PbFmt("A copy of folder %s already exists in %s.", {markText, targetText});
                    note(IsLive(m->Node) ? m->Node->parent() : nullptr);
                } else if (code == 4) {
                    failure = PbFmt("The folder %s does not exist.", {targetText});
                    note(selected ? selected->parent() : nullptr);
                    stop = true;
                } else {
                    failure = PbFmt("An attempt to copy %s to %s failed because: \n\r%s",
                                    {markText, targetText, e.Message()});
                }
            }
        }
        if (failure.isEmpty())
            continue;
        // As the loop runs downwards, i == 0 is the last mark; then, or when the target is gone,
        // the message comes without the question.
        if (stop || i == 0) {
            ShowMessage(failure);
            break;
        }
        if (!AskContinue(failure))
            break;
    }
    note(IsLive(selected) ? selected : tvBooks->currentItem());
    if (IsLive(targetNode) && !reload.contains(targetNode) && targetNode != selected)
        note(targetNode);
    // Rereading one node can free others further along in the list, for instance those below it,
    // so each is tested just before its turn.
    for (QTreeWidgetItem *node : reload)
        if (IsLive(node))
            ReloadNode(node);
    FMenuNode = nullptr;
    UpdateTreeActions(tvBooks->currentItem());
}

// ---- Moves of the drop ---------------------------------------------------------------------------------

void TPhonebookAdminFrm::MoveSelectedEntries(QTreeWidgetItem *Node)
{
    // The target is read first: what arrives joins the items it already knows.
    if (!IsLive(Node) || !ExpandNode(Node) || !IsLive(Node))
        return;
    TRQPhonebookFolder *target = NodeFolder(Node);
    // Taken from the back so that removing a row leaves the waiting ones in place, which relies on
    // SelectedRows giving ascending numbers. With rows 2 and 5, removing 5 first leaves 2 correct.
    QList<int> rows = SelectedRows();
    bool removeTarget = false, reloadSelected = false;
    for (int i = rows.size() - 1; i >= 0; --i) {
        const int row = rows[i];
        TRQPhonebookEntry *entry = ItemEntry(row);
        if (!entry)
            continue;
        const QString caption = FItemModel->item(row, 0)->text();
        QString failure;
        try {
            entry->MoveTo(target);
            // The database move has succeeded by now; an exception from MoveTo skips both lines
            // and the row stays. The mark goes first, while the index still means this entry.
            FMarks->ForgetItem(FItemModel->index(row, 0), false);
            FItemModel->removeRow(row);
        } catch (const ERQDatabaseException &e) {
            failure = PbFmt("An attempt to transfer %s to %s failed because: \n\r%s",
                            {caption, target->GuiName(), e.Message()});
            // Only noted here: removing the target or rereading the source at once would pull the
            // folder and the rows from under the running loop.
            if (e.ErrorCode() == 3)
                removeTarget = true;
            else if (e.ErrorCode() == 2)
                reloadSelected = true;
        }
        if (failure.isEmpty())
            continue;
        if (i == 0) {
            ShowMessage(failure);
            break;
        }
        if (!AskContinue(failure))
            break;
    }
    if (reloadSelected)
        ReloadNode(tvBooks->currentItem());
    if (removeTarget)
        RemoveNode(Node);
    FMenuNode = nullptr;
    UpdateListActions();
}

void TPhonebookAdminFrm::MoveNode(QTreeWidgetItem *Source, QTreeWidgetItem *Target)
{
    // ExpandNode may reread part of the tree, and that can free either node, so both are tested
    // again afterwards.
    if (!IsLive(Source) || !IsLive(Target) || !ExpandNode(Target) || !IsLive(Target) || !IsLive(Source))
        return;
    TRQPhonebookFolder *folder = NodeFolder(Source);
    TRQPhonebookFolder *target = NodeFolder(Target);
    try {
        // The folder is moved before its node, so a refusal by the database leaves the tree
        // untouched.
        folder->MoveTo(target);
        ++FQuiet;
        // Asked before the node is taken out, because Qt then makes another node current. The
        // selection is put back once the node hangs under its new parent.
        const bool current = tvBooks->currentItem() == Source;
        if (Source->parent())
            Source->parent()->removeChild(Source);
        Target->addChild(Source);
        if (current)
            tvBooks->setCurrentItem(Source);
        --FQuiet;
        Target->setExpanded(true);
    } catch (const ERQDatabaseException &e) {
        // Code 2 says that the moved folder is gone and 3 that the target is; the node of the
        // missing one is removed from the tree.
        if (e.ErrorCode() == 2) {
            ShowMessage(PbFmt("The folder %s does not exist.", {folder->GuiName()}));
            RemoveNode(Source);
        } else if (e.ErrorCode() == 3) {
            ShowMessage(PbFmt("The folder %s does not exist.", {target->GuiName()}));
            RemoveNode(Target);
        } else {
            ShowMessage(PbFmt("An attempt to transfer %s to %s failed because: \n\r%s",
                              {folder->GuiName(), target->GuiName(), e.Message()}));
        }
    }
    FMenuNode = nullptr;
}

void TPhonebookAdminFrm::CopyNode(QTreeWidgetItem *Source, QTreeWidgetItem *Target)
{
    // The target is read first, so the copy's name is free among its items and it joins them once.
    if (!IsLive(Source) || !IsLive(Target) || !ExpandNode(Target) || !IsLive(Target) || !IsLive(Source))
        return;
    TRQPhonebookFolder *folder = NodeFolder(Source);
    TRQPhonebookFolder *target = NodeFolder(Target);
    try {
        auto *copy = static_cast<TRQPhonebookFolder *>(folder->CopyTo(target));
        // Unlike Paste, which rereads the target, this adds the single new node itself. That works
        // because the target was expanded before the copy was made.
        AddNode(Target, copy);
        Target->setExpanded(true);
    } catch (const ERQDatabaseException &e) {
        // The folder copy's codes, as the paste reads them: 2 the name is taken in the target, 3 the
        // copied folder is gone, 4 the target is gone.
        if (e.ErrorCode() == 2) {
            ShowMessage(
                PbFmt("A copy of folder %s already exists in %s.", {folder->GuiName(), target->GuiName()}));
            ReloadNode(Target);
        } else if (e.ErrorCode() == 3) {
            ShowMessage(PbFmt("The folder %s does not exist.", {folder->GuiName()}));
            RemoveNode(Source);
        } else if (e.ErrorCode() == 4) {
            ShowMessage(PbFmt("The folder %s does not exist.", {target->GuiName()}));
            RemoveNode(Target);
        } else {
            ShowMessage(PbFmt("An attempt to copy %s to %s failed because: \n\r%s",
                              {folder->GuiName(), target->GuiName(), e.Message()}));
        }
    }
    FMenuNode = nullptr;
}

// ---- Drag ----------------------------------------------------------------------------------------------

bool TPhonebookAdminFrm::DropAccepted(QTreeWidgetItem *Node) const
{
    TRQPhonebookFolder *target = NodeFolder(Node);
    if (!target || !FDragging)
        return false;
    // A drag from the list is all or nothing: one selected row without an entry, or with an entry
    // that may not move to the target, refuses the whole drop.
    if (FDragFromList) {
        const QList<int> rows = SelectedRows();
        if (rows.isEmpty())
            return false;
        for (int r : rows)
            if (TRQPhonebookEntry *e = ItemEntry(r); !e || !e->CanMoveTo(target))
                return false;
        return true;
    }
    // If the dragged node was freed during the drag, the current one stands in for it; Drop
    // chooses its source by the same rule.
    QTreeWidgetItem *source = IsLive(FDragSource) ? FDragSource : tvBooks->currentItem();
    TRQPhonebookFolder *folder = NodeFolder(source);
    return folder && folder->CanMoveTo(target);
}

void TPhonebookAdminFrm::StartDrag(bool FromList, QTreeWidgetItem *Source, bool Right)
{
    FDragging = true;
    FDragFromList = FromList;
    FDragSource = Source;
    FRightDrag = Right;
    FMenuNode = nullptr;
    // Puts a cursor on the application's override stack. DragEvent changes that one during the
    // drag, and EndDrag has to take it off exactly once.
    QApplication::setOverrideCursor(DragCursor(FromList && SelectedRows().size() >= 2));
}

void TPhonebookAdminFrm::EndDrag()
{
    // Tested so that a call without a running drag does not take away an override cursor set by
    // someone else.
    if (FDragging)
        QApplication::restoreOverrideCursor();
    FDragging = false;
    FPressed = false;
}

void TPhonebookAdminFrm::Drop(const QPoint &GlobalPos)
{
    const bool right = FRightDrag;
    FRightDrag = false;
    const QPoint local = tvBooks->viewport()->mapFromGlobal(GlobalPos);
    QTreeWidgetItem *node = tvBooks->viewport()->rect().contains(local) ? tvBooks->itemAt(local) : nullptr;
    // DropAccepted has to be asked before EndDrag, because it answers false once FDragging is
    // cleared.
    if (!node || !DropAccepted(node)) {
        EndDrag();
        return;
    }
    const bool fromList = FDragFromList;
    QTreeWidgetItem *source = IsLive(FDragSource) ? FDragSource : tvBooks->currentItem();
    // Ends the drag before anything is moved or shown, so message boxes and the drop menu appear
    // with the normal cursor.
    EndDrag();
    if (!right) {
        if (fromList)
            MoveSelectedEntries(node);
        else
            MoveNode(source, node);
        return;
    }
    // The drop menu for the node, drawn as the drop target while it is open.
    FMenuNode = node;
    FDropHighlight = node;
    node->setSelected(true);
    TRQPhonebookFolder *from = fromList ? nullptr : NodeFolder(source);
    // Copy is offered only for a folder going to another address book. Entries from the list leave
    // from null, so their menu shows no copy action.
    actDropCopy->setEnabled(from && from->PhonebookId() != NodeFolder(node)->PhonebookId());
    actDropCopy->setVisible(actDropCopy->isEnabled());
    QAction *chosen = pumDrop->exec(GlobalPos);
    // The tree can change while the menu is open, so the node is tested before it is touched. The
    // current node keeps its selection, which was not made by the highlight.
    if (IsLive(FDropHighlight) && FDropHighlight != tvBooks->currentItem())
        FDropHighlight->setSelected(false);
    FDropHighlight = nullptr;
    actDropCopy->setVisible(true);
    // Fetched again after the menu because the node may be gone by now; without a target, neither
    // action runs.
    QTreeWidgetItem *target = TargetNode();
    if (chosen == actDropCopy && target)
        CopyNode(source, target);
    else if (chosen == actDropMove && target) {
        if (fromList)
            MoveSelectedEntries(target);
        else
            MoveNode(source, target);
    }
    FMenuNode = nullptr;
}

// Sees the mouse events of the three viewports. True consumes the event, false lets the view have
// it. A press is remembered, a long enough move turns it into a drag, and the release either drops
// or opens the context menu.
bool TPhonebookAdminFrm::DragEvent(QObject *Watched, QEvent *Event)
{
    const bool treeView = Watched == tvBooks->viewport();
    const bool listView = Watched == lvItems->viewport() || Watched == lvItemsIcons->viewport();
    if (!treeView && !listView)
        return false;
    switch (Event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(Event);
        if (mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton) {
            FDragStart = mouse->position().toPoint();
            FPressView = Watched;
            FPressed = true;
        }
        // The press is recorded but still passed on, so the view selects the item as usual before
        // a drag begins.
        return false;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(Event);
        const Qt::MouseButtons held = mouse->buttons() & (Qt::LeftButton | Qt::RightButton);
        if (FDragging) {
            // During a drag the events still go to the view where the button was pressed, so the
            // position is converted through the screen to the tree's own coordinates.
            const QPoint local = tvBooks->viewport()->mapFromGlobal(mouse->globalPosition().toPoint());
            QTreeWidgetItem *over = tvBooks->viewport()->rect().contains(local) ? tvBooks->itemAt(local) : nullptr;
            QApplication::changeOverrideCursor(over && DropAccepted(over)
                                                   ? DragCursor(FDragFromList && SelectedRows().size() >= 2)
                                                   : QCursor(Qt::ForbiddenCursor));
            return true;
        }
        if (!FPressed || !held || Watched != FPressView || FSuspended)
            return false;
        const QPoint d = mouse->position().toPoint() - FDragStart;
        // The pointer must travel at least 5 pixels in one direction: an offset of 4 and 4 is
        // still a click, 5 and 0 starts the drag.
        if (std::abs(d.x()) < 5 && std::abs(d.y()) < 5)
            return false;
        const bool right = held & Qt::RightButton;
        if (listView) {
            auto *view = static_cast<QAbstractItemView *>(static_cast<QWidget *>(Watched)->parentWidget());
            // Tests where the button went down, not where the pointer is now; a press on empty
            // space starts no drag.
            if (!view->indexAt(FDragStart).isValid())
                return false;
            StartDrag(true, nullptr, right);
            return true;
        }
        QTreeWidgetItem *node = tvBooks->itemAt(FDragStart);
        // A node without a parent is a book, and books are not dragged.
        if (!node || !node->parent())
            return false;
        StartDrag(false, node, right);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(Event);
        if (FDragging) {
            Drop(mouse->globalPosition().toPoint());
            return true;
        }
        const bool wasPressed = FPressed;
        FPressed = false;
        if (wasPressed && mouse->button() == Qt::RightButton && Watched == FPressView) {
            // The context menu opens on the release, so a right drag can start from the press.
            auto *view = static_cast<QWidget *>(Watched)->parentWidget();
            // Queued so that the menu opens after this release has been fully handled. The
            // position is copied into the lambda because the event no longer exists when it runs.
            QMetaObject::invokeMethod(
                this,
                [this, view, pos = mouse->position().toPoint()] {
                    PopupAt(view, pos, view == tvBooks);
                },
                Qt::QueuedConnection);
            return true;
        }
        return false;
    }
    case QEvent::ContextMenu:
        // From the mouse: opened on the release above.
        return static_cast<QContextMenuEvent *>(Event)->reason() == QContextMenuEvent::Mouse;
    default:
        return false;
    }
}
