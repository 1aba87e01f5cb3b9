// The address-book window's menus and keys: the pop-up menus of the tree and the list, their keys and
// the clipboard keys.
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
#include <QResizeEvent>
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

// ---- Menus and keys ------------------------------------------------------------------------------------

void TPhonebookAdminFrm::ShowMenuActions()
{
    // Undoes the hiding done by PreparePopup in the main menu and both submenus. It changes no
    // enabled state itself, so what may be used is still for the Update methods to settle.
    for (QMenu *menu : {pumMain, mnuNew, mnuView})
        for (QAction *a : menu->actions())
            a->setVisible(true);
}

void TPhonebookAdminFrm::PreparePopup(bool ForTree)
{
    // Qt treats a hidden action as disabled, so everything is shown again before any isEnabled()
    // is read below. Otherwise an item hidden for the last menu would count as unusable for this
    // one.
    ShowMenuActions();
    // The list's menu takes the current tree node as well: Export is offered by it in both menus.
    FMenuNode = tvBooks->currentItem();
    QTreeWidgetItem *node = FMenuNode;
    actPaste->setEnabled(PasteOfferedInMenu());
    // Cancelling a cut is offered only where the cut shows: a mark on a node counts for the tree,
    // a mark on a row for the list. With one entry cut and no node cut, the tree's menu leaves the
    // command out.
    bool cutShown = false;
    for (int i = 0; i < FMarks->Count(); ++i) {
        const TPBRef *m = FMarks->GetItem(i);
        if (m->Cut && (ForTree ? m->Node != nullptr : m->Item.isValid()))
            cutShown = true;
    }
    // While a node is being renamed the cut cannot be cancelled from the menu.
    actCancelCut->setEnabled(cutShown && !FRenameNode);
    if (ForTree) {
        // A node without a parent is a book. A book can be renamed, but only the folders below it
        // can be cut.
        const bool book = node && !node->parent();
        // The submenu is worth opening when at least one of its two commands can be used;
        // otherwise the loop at the end hides it as a whole.
        mnuNew->menuAction()->setEnabled(actNewBook->isEnabled() || actNewFolder->isEnabled());
        mnuView->menuAction()->setEnabled(false);
        actRename->setEnabled(node);
        actCut->setEnabled(node && !book);
        actNoNumberAnalysis->setEnabled(book);
        // The menu item states the opposite of the book's property: it is checked when numbers are
        // not analysed. For a folder, or with no node, b is null and the check is removed.
        auto *b = book ? dynamic_cast<TRQPhonebookRootFolder *>(NodeFolder(node)) : nullptr;
        actNoNumberAnalysis->setChecked(b && !b->AnalyzePhoneNumber());
        actProperties->setEnabled(false);
    } else {
        const bool item = !SelectedRows().isEmpty();
        mnuNew->menuAction()->setEnabled(false);
        mnuView->menuAction()->setEnabled(true);
        actRename->setEnabled(false);
        // Entries can be cut only on the tree page; in the list of a search the command stays
        // disabled and so hidden.
        actCut->setEnabled(item && pgcTreeSearch->currentWidget() == tbsTree);
        actProperties->setEnabled(item);
        actNoNumberAnalysis->setEnabled(false);
    }
    actExport->setEnabled(node);
    // Every item that is disabled is hidden, at every level.
    for (QMenu *menu : {pumMain, mnuNew, mnuView})
        for (QAction *a : menu->actions())
            if (!a->isSeparator())
                a->setVisible(a->isEnabled());
}

void TPhonebookAdminFrm::PopupAt(QWidget *View, const QPoint &Pos, bool ForTree)
{
    // While the actions are suspended no menu opens, except when the search page is the focused
    // pane.
    if (FSuspended && FFocusedPane != fpSearch)
        return;
    if (ForTree) {
        // The node under the mouse becomes current before PreparePopup runs, because that reads
        // currentItem(). A click on empty space keeps the node that was current.
        if (QTreeWidgetItem *under = tvBooks->itemAt(Pos))
            tvBooks->setCurrentItem(under);
    }
    PreparePopup(ForTree);
    // For a tree or list view Pos counts from the viewport, which lies inside the frame and below
    // the header, so the viewport has to do the mapping to the screen.
    auto *view = qobject_cast<QAbstractItemView *>(View);
    // The focus coming back to the tree or the list as the menu closes leaves the menu's states for
    // the item chosen in it.
    FInMenu = true;
    // exec() runs its own event loop until the menu closes, so focus events and the chosen command
    // can be handled while FInMenu is set.
    pumMain->exec((view ? view->viewport() : View)->mapToGlobal(Pos));
    FInMenu = false;
    // Neither the hidden items nor the states made for the menu may outlast it, since the keys and
    // buttons use the same actions. For example, F2 tests actRename, which the list's menu has
    // just disabled. The tree's node is read afresh below because the chosen command may have
    // changed it.
    ShowMenuActions();
    // Restore the actions' states for the keys and buttons.
    if (ForTree)
        UpdateTreeActions(tvBooks->currentItem());
    else
        UpdateListActions();
}

void TPhonebookAdminFrm::FocusList()
{
    // The focus goes to whichever of the two views is on top at the moment.
    pnlItems->currentWidget()->setFocus();
}

void TPhonebookAdminFrm::ListKey(QKeyEvent *Key, bool &Handled)
{
    const bool treePage = pgcTreeSearch->currentWidget() == tbsTree;
    // Keys of the numeric pad carry their own modifier. Without removing it, Enter or Delete on
    // the pad would fail the comparison with NoModifier.
    const Qt::KeyboardModifiers mods = Key->modifiers() & ~Qt::KeypadModifier;
    // A key with a case below counts as handled even when it does nothing. Insert, Delete and F5
    // on the search page are thus swallowed and do not reach the view.
    Handled = true;
    if (mods == Qt::NoModifier) {
        switch (Key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            EditEntry();
            return;
        case Qt::Key_Escape:
            CancelCut();
            return;
        case Qt::Key_Insert:
            if (treePage)
                NewEntry();
            return;
        case Qt::Key_Delete:
            if (treePage)
                actDelEntry->trigger();
            return;
        case Qt::Key_F5:
            if (treePage)
                ReloadSelected();
            return;
        default:
            break;
        }
    } else if (mods == Qt::ControlModifier) {
        if (Key->key() == Qt::Key_A) {
            // The two views share one selection, so selecting in the detailed list serves the icon
            // view too.
            lvItems->selectAll();
            return;
        }
        if (ClipboardKey(Key->key()))
            return;
    }
    // Anything else, such as the arrow keys or Shift with Delete, is left to the view's own
    // handling.
    Handled = false;
}

void TPhonebookAdminFrm::TreeKey(QKeyEvent *Key, bool &Handled)
{
    const Qt::KeyboardModifiers mods = Key->modifiers() & ~Qt::KeypadModifier;
    Handled = true;
    if (mods == Qt::NoModifier) {
        switch (Key->key()) {
        case Qt::Key_Escape:
            CancelCut();
            return;
        case Qt::Key_Delete:
            // No test is needed here: Qt ignores a trigger on a disabled action.
            actDelete->trigger();
            return;
        case Qt::Key_F2:
            if (actRename->isEnabled())
                actRename->trigger();
            return;
        case Qt::Key_F5:
            ReloadSelected();
            return;
        default:
            break;
        }
    } else if (mods == Qt::ControlModifier) {
        if (ClipboardKey(Key->key()))
            return;
    }
    Handled = false;
}

bool TPhonebookAdminFrm::ClipboardKey(int Key)
{
    // All three letters count as handled even when their command is disabled, so the view never
    // acts on them itself. The caller has already made sure that Ctrl is the only modifier.
    switch (Key) {
    case Qt::Key_C:
        actCopy->trigger();
        return true;
    case Qt::Key_V:
        if (actPaste->isEnabled())
            actPaste->trigger();
        return true;
    case Qt::Key_X:
        actCut->trigger();
        return true;
    default:
        return false;
    }
}

bool TPhonebookAdminFrm::eventFilter(QObject *Watched, QEvent *Event)
{
    // Dragging sees every watched event first; what it takes for itself gets no further handling
    // here.
    if (DragEvent(Watched, Event))
        return true;
    // The area list without the focus leaves its choice alone: the wheel is not for it.
    if (Watched == cbOrgAreas && Event->type() == QEvent::Wheel && !cbOrgAreas->hasFocus()) {
        // The event is ignored as well as filtered, so that Qt offers the wheel to the parent
        // widget instead of losing it.
        Event->ignore();
        return true;
    }
    if (Watched == edtName) {
        if (Event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(Event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape) {
                // This must be set before the focus moves. setFocus() sends the edit a FocusOut at
                // once, and the branch below then ends the rename, which has to know by that time
                // whether Escape was pressed.
                FRenameCancelled = key->key() == Qt::Key_Escape;
                tvBooks->setFocus(Qt::OtherFocusReason);
                // If the edit is still visible, the change of focus has not ended the rename, for
                // instance because the edit did not have the focus. The test keeps the rename from
                // being finished twice.
                if (edtName->isVisible())
                    FinishRename();
                return true;
            }
        } else if (Event->type() == QEvent::FocusOut && edtName->isVisible()) {
            // A pop-up, such as the edit's own context menu, takes the focus only for a while and
            // does not end the edit either.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(Event)->reason();
            // The window losing the front is no end of the edit.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                FinishRename();
        }
        return QDialog::eventFilter(Watched, Event);
    }
    // Until the administrator sizes them, the name columns fit the room the list has.
    if (Watched == lvItems->viewport() && Event->type() == QEvent::Resize && !FWidthsSet && !FFitting &&
        static_cast<QResizeEvent *>(Event)->oldSize().width() != lvItems->viewport()->width())
        FitItemColumns();
    // Keys and focus arrive at the view itself, mouse and tool-tip events at its viewport, so both
    // objects are recognised.
    const bool tree = Watched == tvBooks || Watched == tvBooks->viewport();
    const bool list = Watched == lvItems || Watched == lvItemsIcons || Watched == lvItems->viewport() ||
                      Watched == lvItemsIcons->viewport();
    switch (Event->type()) {
    case QEvent::FocusIn:
        if (Watched == tvBooks)
            EnterTree();
        else if (Watched == lvItems || Watched == lvItemsIcons)
            EnterList();
        else if (Watched == cbOrgAreas && !rbOrgArea->isChecked() && rbOrgArea->isEnabled() && isVisible() &&
                 static_cast<QFocusEvent *>(Event)->reason() != Qt::ActiveWindowFocusReason)
            // Entering the list chooses its scope (not the window coming back to the front).
            rbOrgArea->setChecked(true);
        break;
    case QEvent::KeyPress:
        if (Watched == tvBooks || Watched == lvItems || Watched == lvItemsIcons) {
            // A key that is not handled falls through to the base class, and the view then gets it
            // as usual.
            bool handled = false;
            if (tree)
                TreeKey(static_cast<QKeyEvent *>(Event), handled);
            else
                ListKey(static_cast<QKeyEvent *>(Event), handled);
            if (handled)
                return true;
        }
        break;
    case QEvent::MouseButtonPress:
        if (Watched == tvBooks->viewport() &&
            static_cast<QMouseEvent *>(Event)->button() == Qt::RightButton) {
            // A right click selects the node under the mouse.
            if (QTreeWidgetItem *under =
                    tvBooks->itemAt(static_cast<QMouseEvent *>(Event)->position().toPoint()))
                if (under != tvBooks->currentItem())
                    tvBooks->setCurrentItem(under);
        }
        // The press is not consumed, so the tree still receives it after the selection has
        // changed.
        break;
    case QEvent::ToolTip:
        if (list && (Watched == lvItems->viewport() || Watched == lvItemsIcons->viewport())) {
            auto *help = static_cast<QHelpEvent *>(Event);
            auto *view = Watched == lvItems->viewport() ? static_cast<QAbstractItemView *>(lvItems)
                                                        : static_cast<QAbstractItemView *>(lvItemsIcons);
            // The event comes from the viewport, so its position already fits indexAt(). Both
            // views show the same model, so the row means the same entry in either.
            const QModelIndex index = view->indexAt(help->pos());
            TRQPhonebookEntry *entry = index.isValid() ? ItemEntry(index.row()) : nullptr;
            // This may load the entry's details first. An empty text, from a failed load or an
            // entry with nothing to show, hides the tip. The row's rectangle passed to showText()
            // makes the tip vanish when the mouse leaves the row.
            const QString tip = entry ? EntryTip(entry) : QString();
            if (tip.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), tip, view->viewport(), view->visualRect(index));
            // Consumed in each case, so that the view does not show a tip of its own.
            return true;
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(Watched, Event);
}
