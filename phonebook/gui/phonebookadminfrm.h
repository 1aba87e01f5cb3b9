// The address-book window: the books of one scope (personal, organisation area or system global) as a
// tree of folders beside the list of the selected folder's entries, a search page behind the tree,
// the entry dialog for new, changed and duplicated entries, and the export of a book or folder.
// Every change goes to the application server at once; the window holds its books only while open.
#pragma once

#include "phonebook/gui/phonebookgui.h"
#include "phonebook/phonebook.h"

#include <QDialog>
#include <QSet>

#include <functional>

class QAction;
class QActionGroup;
class QComboBox;
class QKeyEvent;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QStandardItemModel;
class QTabWidget;
class QToolButton;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class TOrgArea;
class TPhonebookEntryFrm;
class TPhonebookSearchFrm;

class TPhonebookAdminFrm : public QDialog, public IPhonebookEntryReceiver
{
    Q_OBJECT
public:
    enum TPane { fpTree, fpList, fpSearch };
    enum TViewStyle { vsIcons, vsList, vsDetails };

    explicit TPhonebookAdminFrm(QWidget *Owner);
    ~TPhonebookAdminFrm() override;

    // Top panel.
    QRadioButton *rbPersonal, *rbOrgArea, *rbSystem;
    QComboBox *cbOrgAreas;
    // Left: the tree page and the search page.
    QTabWidget *pgcTreeSearch;
    QWidget *tbsTree, *tbsSearch;
    TPhonebookSearchFrm *PhonebookSearch;
    QTreeWidget *tvBooks;
    QLineEdit *edtName;
    QToolButton *btnNewBook, *btnNewFolder, *btnDelBook, *btnDelFolder;
    // Right: one model of entries shown as a detailed list (lvItems) or as icons or a list (lvItemsIcons),
    // both with one selection.
    QStackedWidget *pnlItems;
    QTreeView *lvItems;
    QListView *lvItemsIcons;
    QWidget *pnlItemButtons;
    QPushButton *btnNewItem, *btnDupItem, *btnEditItem, *btnDelItem;
    QPushButton *btnClose;
    // The context menu of the tree and the list.
    QMenu *pumMain, *mnuNew, *mnuView;
    QAction *actNewBook, *actNewFolder, *actNewEntry, *actCut, *actCancelCut, *actCopy, *actPaste, *actDelete,
        *actRename, *actViewIcons, *actViewList, *actViewDetails, *actExport, *actProperties, *actNoNumberAnalysis;
    // The commands of the buttons.
    QAction *actDelBook, *actDelFolder, *actDuplicate, *actEditEntry, *actDelEntry;

    // State.
    TRQPhonebookList *Books() const { return FBooks; }
    TPane FocusedPane() const { return FFocusedPane; }
    bool CanManageBooks() const { return FCanManageBooks; }
    int SortColumn() const { return FSortColumn; }
    QTreeWidgetItem *MenuNode() const { return FMenuNode; }
    QTreeWidgetItem *EntryNode() const { return FEntryNode; }
    // The entry the entry dialog edits (kept as the entry, not as a row of the list).
    TRQPhonebookEntry *EditedItem() const { return FEditedItem; }
    // Null until first used.
    TPhonebookEntryFrm *EntryDialog() const { return FEntryDialog; }
    bool ActionsSuspended() const { return FSuspended; }

    TOrgArea *GetSelectedOrgArea() const;
    QTreeWidgetItem *TargetNode() const;
    TPhoneBookType SelectedScope() const;

    bool LoadBooks(const QString &OrgAreaName, TPhoneBookType Scope);
    bool EnsureLoaded(QTreeWidgetItem *Node);
    bool ExpandNode(QTreeWidgetItem *Node);
    void ReloadNode(QTreeWidgetItem *Node);
    void RemoveNode(QTreeWidgetItem *Node);
    void ShowFolderItems();
    void FillItemList(const TRQObjectList &Items);
    void CloseDialogs();
    void EntryCreated(int Code) override;
    void EntryChanged(int Code) override;
    void ShowMessage(const QString &Text);

    // The node's book or folder; the item's entry (null when the row holds none).
    static TRQPhonebookFolder *NodeFolder(const QTreeWidgetItem *Node);
    TRQPhonebookEntry *ItemEntry(int Row) const;
    int ItemCount() const;
    // The rows selected, in list order.
    QList<int> SelectedRows() const;
    // The node of that book or folder; null when none shows it.
    QTreeWidgetItem *NodeOf(const TRQPhonebookFolder *Folder) const;
    // The node still stands in the tree.
    bool IsLive(const QTreeWidgetItem *Node) const { return Node && FLiveNodes.contains(Node); }

    // The commands.
    void NewEntry();
    void EditEntry();
    void DuplicateEntry();
    void Export();
    void SortBy(int Column);
    void SetViewStyle(TViewStyle Style);
    TViewStyle ViewStyle() const { return FViewStyle; }
    // The tool tip of an entry (its details loaded first).
    QString EntryTip(TRQPhonebookEntry *Entry);
    // Builds the context menu for the tree or the list as it would open (tests look at it).
    void PreparePopup(bool ForTree);
    // The menu's items visible again (after it closed).
    void ShowMenuActions();
    // The search button of the search page.
    void SearchClick();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void done(int Result) override;
    void keyPressEvent(QKeyEvent *Event) override;

private:
    void EnterPersonal();
    void EnterOrgArea();
    void EnterSystem();
    void OrgAreaChanged();
    void EnterScope(TPhoneBookType Scope);
    void tvBooksChange(QTreeWidgetItem *Node);
    void UpdateTreeActions(QTreeWidgetItem *Node);
    void UpdateListActions();
    void UpdateButtons();
    void EnterTree();
    void EnterList();
    void PageChanged(int Index);
    void ListKey(QKeyEvent *Key, bool &Handled);
    void TreeKey(QKeyEvent *Key, bool &Handled);
    void PopupAt(QWidget *View, const QPoint &Pos, bool ForTree);
    void NoNumberAnalysisClick(bool Checked);
    void LayoutItemButtons();
    void ReloadSelected();

    QTreeWidgetItem *AddNode(QTreeWidgetItem *Parent, TRQPhonebookFolder *Folder);
    // Deletes the node and every node below it (no selection handler runs meanwhile).
    void DeleteNode(QTreeWidgetItem *Node);
    void DeleteChildNodes(QTreeWidgetItem *Node);
    // The book leaves Books and is freed, its node deleted.
    void DropBook(QTreeWidgetItem *Node);
    void FreeBooks();
    // Before objects below Folder are freed (Inclusive: Folder too): the dialogs working on them close
    // and the list lets go of their entries.
    void ReleaseBelow(TRQPhonebookFolder *Folder, bool Inclusive);
    void ClearItems();
    void AddItemRow(TRQPhonebookEntry *Entry);
    void WriteItemRow(int Row, TRQPhonebookEntry *Entry);
    void SortItems();
    bool DialogBusy();
    TPhonebookEntryFrm *Dialog();
    void OpenEntry(bool Duplicate);
    void FocusList();
    QString ScopeHeader() const;
    bool ExportFolder(TRQPhonebookFolder *Folder, const QString &Path, QList<QStringList> &Rows);

    TRQPhonebookList *FBooks = nullptr;
    TPane FFocusedPane = fpTree;
    bool FCanManageBooks = false;
    int FSortColumn = 1;
    QTreeWidgetItem *FMenuNode = nullptr;
    QTreeWidgetItem *FEntryNode = nullptr;
    TRQPhonebookEntry *FEditedItem = nullptr;
    // What the entry dialog works on: the edited entry or the folder of a new or duplicated entry.
    TRQPhonebookEntry *FDialogEntry = nullptr;
    TRQPhonebookFolder *FDialogFolder = nullptr;
    TPhonebookEntryFrm *FEntryDialog = nullptr;
    QStandardItemModel *FItemModel = nullptr;
    QActionGroup *FViewGroup = nullptr;
    TViewStyle FViewStyle = vsDetails;
    QSet<const QTreeWidgetItem *> FLiveNodes;
    bool FSuspended = false;
    int FQuiet = 0;
    bool FListFromSearch = false;
    bool FFitting = false;
    bool FWidthsSet = false;
    // The width each list button needs to show its caption.
    QList<int> FButtonWidths;
};
