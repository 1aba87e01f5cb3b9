// The address-book window: the books of one scope (personal, organisation area or system global) as a
// tree of folders beside the list of the selected folder's entries, a search page behind the tree,
// the entry dialog for new, changed and duplicated entries, and the export of a book or folder.
// Every change goes to the application server at once; the window holds its books only while open.
#pragma once

#include "phonebook/gui/phonebookgui.h"
#include "phonebook/phonebook.h"

#include <QColor>
#include <QDialog>
#include <QPair>
#include <QPoint>
#include <QSet>

#include <functional>
#include <memory>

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
class TMarkList;
class TPhonebookEntryFrm;
class TPhonebookNewFolderFrm;
class TPhonebookNewPhonebookFrm;
struct TPBRef;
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
    // The menu of a right drag.
    QMenu *pumDrop;
    QAction *actDropCopy, *actDropMove, *actDropCancel;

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
    TMarkList *Marks() const { return FMarks.get(); }
    // Null until first used.
    TPhonebookNewFolderFrm *NewFolderDialog() const { return FNewFolderDialog; }
    TPhonebookNewPhonebookFrm *NewBookDialog() const { return FNewBookDialog; }
    QTreeWidgetItem *FolderNode() const { return FFolderNode; }
    QTreeWidgetItem *RenameNode() const { return FRenameNode; }
    bool Dragging() const { return FDragging; }

    TOrgArea *GetSelectedOrgArea() const;
    QTreeWidgetItem *TargetNode() const;
    TPhoneBookType SelectedScope() const;

    bool LoadBooks(const QString &OrgAreaName, TPhoneBookType Scope);
    // ShowCap: the message of a folder holding more than 200 items is shown (a folder opened, not one
    // read as the level below a shown node).
    bool EnsureLoaded(QTreeWidgetItem *Node, bool ShowCap = true);
    bool ExpandNode(QTreeWidgetItem *Node, bool ShowCap = true);
    // The level below a shown node is read, so that its nodes show whether they hold folders.
    void ReadLevelBelow(QTreeWidgetItem *Node);
    // The rows and the entry dialog let go of the entries of the last search, which are to be freed.
    void ReleaseResults();
    void ReloadNode(QTreeWidgetItem *Node);
    void RemoveNode(QTreeWidgetItem *Node);
    void ShowFolderItems();
    void FitItemColumns();
    void FillItemList(const TRQObjectList &Items);
    void CloseDialogs();
    void EntryCreated(int Code) override;
    void EntryChanged(int Code) override;
    bool CreateFolder(const QString &Name, TRQPhonebookFolder *Folder) override;
    bool CreateBook(const QString &Name, const QString &OrgAreaName, int Scope) override;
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

    // Books, folders and entries.
    void NewFolder();
    void NewBook();
    void StartRename();
    bool RenameFolder(TRQPhonebookFolder *Folder, const QString &Name);
    bool ConfirmAndDelete(TRQPhonebookObject *Obj);
    void DeleteNode(QTreeWidgetItem *Node);
    void DeleteSelectedEntries();
    // Marks, paste and drops.
    void MarkSelected(bool Cut);
    void ClearCutLook(QWidget *Control);
    void CancelCut();
    void Paste();
    void MoveSelectedEntries(QTreeWidgetItem *Node);
    void MoveNode(QTreeWidgetItem *Source, QTreeWidgetItem *Target);
    void CopyNode(QTreeWidgetItem *Source, QTreeWidgetItem *Target);
    // Whatever is being dragged may be dropped on the node.
    bool DropAccepted(QTreeWidgetItem *Node) const;
    // Paste as the context menu offers it (the marks scanned from the last).
    bool PasteOfferedInMenu() const;
    // The two copy looks: text and background of a copied list item and of a copied node.
    QPair<QColor, QColor> CopyItemColors() const;
    QPair<QColor, QColor> CopyNodeColors() const;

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
    // Ctrl with C, V or X (copy, paste where it may, cut), the same in the tree and the list; false for
    // another key.
    bool ClipboardKey(int Key);
    void PopupAt(QWidget *View, const QPoint &Pos, bool ForTree);
    void NoNumberAnalysisClick(bool Checked);
    void LayoutItemButtons();
    void ReloadSelected();

    QTreeWidgetItem *AddNode(QTreeWidgetItem *Parent, TRQPhonebookFolder *Folder);
    void DeleteCmd();
    void ApplyLook(const TPBRef &Mark, bool On);
    void NodeLook(QTreeWidgetItem *Node);
    void ItemLook(int Row);
    bool PasteEnabledForNode() const;
    void FinishRename();
    bool DragEvent(QObject *Watched, QEvent *Event);
    void StartDrag(bool FromList, QTreeWidgetItem *Source, bool Right);
    void Drop(const QPoint &GlobalPos);
    void EndDrag();
    bool AskContinue(const QString &Text);
    // Deletes the node and every node below it (no selection handler runs meanwhile).
    void FreeNode(QTreeWidgetItem *Node);
    void DeleteChildNodes(QTreeWidgetItem *Node);
    // The book leaves Books and is freed, its node deleted.
    void DropBook(QTreeWidgetItem *Node);
    void FreeBooks();
    // Before objects below Folder are freed (Inclusive: Folder too): the dialogs working on them close
    // and the list lets go of their entries.
    void ReleaseBelow(TRQPhonebookObject *Obj, bool Inclusive, bool ClearList = true);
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
    bool FInMenu = false; // the context menu is open
    int FQuiet = 0;
    bool FListFromSearch = false;
    bool FFitting = false;
    std::unique_ptr<TMarkList> FMarks;
    TPhonebookNewFolderFrm *FNewFolderDialog = nullptr;
    TPhonebookNewPhonebookFrm *FNewBookDialog = nullptr;
    QTreeWidgetItem *FFolderNode = nullptr;
    QTreeWidgetItem *FRenameNode = nullptr;
    bool FRenameCancelled = false;
    bool FYesToAll = false, FStop = false, FMultiple = false;
    // Drag state.
    QPoint FDragStart;
    QObject *FPressView = nullptr;
    bool FPressed = false;
    bool FRightDrag = false;
    bool FDragging = false;
    bool FDragFromList = false;
    QTreeWidgetItem *FDragSource = nullptr;
    QTreeWidgetItem *FDropHighlight = nullptr;
    bool FWidthsSet = false;
    // The width each list button needs to show its caption.
    QList<int> FButtonWidths;
};
