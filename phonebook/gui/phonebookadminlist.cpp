// The address-book window's list: the entries of the selected folder or of a search, their sorting,
// view styles and tips, and the entry dialog for new, changed and duplicated entries.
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

// ---- The list ------------------------------------------------------------------------------------------

void TPhonebookAdminFrm::ClearItems()
{
    // The marks refer to rows through persistent indexes, which become invalid when the rows are
    // removed. They must therefore be told while the indexes can still be matched.
    for (int r = 0; r < FItemModel->rowCount(); ++r)
        FMarks->ForgetItem(FItemModel->index(r, 0), false);
    FItemModel->removeRows(0, FItemModel->rowCount());
}

int TPhonebookAdminFrm::ItemCount() const
{
    return FItemModel->rowCount();
}

TRQPhonebookEntry *TPhonebookAdminFrm::ItemEntry(int Row) const
{
    // Any row outside the list, such as the -1 of an invalid index, gives null rather than an
    // error.
    if (Row < 0 || Row >= FItemModel->rowCount())
        return nullptr;
    // The row carries a bare pointer in its first cell and does not own the entry. Rows must
    // therefore be cleared before their entries are freed.
    return static_cast<TRQPhonebookEntry *>(FItemModel->item(Row, 0)->data(EntryRole).value<void *>());
}

QList<int> TPhonebookAdminFrm::SelectedRows() const
{
    QList<int> rows;
    // Only rows selected across all their columns are reported, and Qt promises no order. The sort
    // below is what makes the first element the topmost row, as OpenEntry relies on.
    for (const QModelIndex &i : lvItems->selectionModel()->selectedRows())
        rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TPhonebookAdminFrm::WriteItemRow(int Row, TRQPhonebookEntry *Entry)
{
    // The order of the texts is the order of the columns; sorting and fitting address the columns
    // by these positions.
    const QStringList texts{Entry->GetCommonName(), Entry->Texts().givenName, Entry->Texts().sn,
                            Entry->Texts().uid};
    for (int c = 0; c < 4; ++c)
        FItemModel->item(Row, c)->setText(texts[c]);
}

void TPhonebookAdminFrm::AddItemRow(TRQPhonebookEntry *Entry)
{
    QList<QStandardItem *> cells;
    for (int c = 0; c < 4; ++c)
        cells << new QStandardItem;
    // Only column 0 carries the entry, and ItemEntry reads it from there.
    cells[0]->setData(QVariant::fromValue<void *>(Entry), EntryRole);
    cells[0]->setIcon(Picture(picEntry));
    // Column 0 can be hidden in the detailed list, so the first name gets the picture as well.
    cells[1]->setIcon(Picture(picEntry));
    // The model takes ownership of the cells here. The row has to be in the model before
    // WriteItemRow, which finds the cells by their row number.
    FItemModel->appendRow(cells);
    WriteItemRow(FItemModel->rowCount() - 1, Entry);
}

void TPhonebookAdminFrm::ShowFolderItems()
{
    // On the search page the list belongs to the results and is left as it is, so callers need not
    // check the page themselves.
    if (pgcTreeSearch->currentWidget() == tbsSearch)
        return;
    FListFromSearch = false;
    ClearItems();
    // With no current node the list simply stays empty.
    if (QTreeWidgetItem *node = tvBooks->currentItem())
        FillItemList(NodeFolder(node)->Items());
    UpdateListActions();
}

void TPhonebookAdminFrm::FillItemList(const TRQObjectList &Items)
{
    // Objects that are not entries, such as subfolders, are passed over: a folder holding 3
    // folders and 10 entries adds 10 rows. Rows are appended, so the caller clears the list first.
    for (TRQObject *o : Items)
        if (auto *entry = dynamic_cast<TRQPhonebookEntry *>(o))
            AddItemRow(entry);
    SortItems();
    if (!FWidthsSet)
        FitItemColumns();
}

void TPhonebookAdminFrm::FitItemColumns()
{
    // Every row is measured: the view's own fitting looks only at the rows it shows.
    QStyleOptionViewItem option;
    // The delegate is asked for its size with the same font, picture size and features that the
    // view draws with; otherwise the widths would come out too small for the text beside its icon.
    option.initFrom(lvItems->viewport());
    option.font = lvItems->font();
    option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    const int icon = lvItems->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, lvItems);
    option.decorationSize = lvItems->iconSize().isValid() ? lvItems->iconSize() : QSize(icon, icon);
    QAbstractItemDelegate *delegate = lvItems->itemDelegate();
    QHeaderView *header = lvItems->header();
    // Indexed by column; only 1 and 2, the two names, are used.
    int widths[3] = {0, 0, 0}, captions[3] = {0, 0, 0};
    for (int c = 1; c <= 2; ++c) {
        captions[c] = header->sectionSizeHint(c);
        widths[c] = captions[c];
        for (int r = 0; r < FItemModel->rowCount(); ++r)
            widths[c] = std::max(widths[c], delegate->sizeHint(option, FItemModel->index(r, c)).width());
    }
    // A name longer than the list has room for leaves the user name's caption in view: the wider of the two
    // names gives way first, then both, neither below its caption.
    const int room = lvItems->viewport()->width() - (lvItems->isColumnHidden(0) ? 0 : lvItems->columnWidth(0)) -
                     header->sectionSizeHint(3);
    // A positive excess is what the two names need beyond the room left by a visible column 0 and
    // the caption of column 3. Before the list has any room there is nothing to share out, and the
    // measured widths stand.
    int excess = widths[1] + widths[2] - room;
    if (room > 0 && excess > 0) {
        const auto give = [&](int Col, int Least, int By) {
            // Takes at most By from a column and never brings it below Least. The inner max()
            // keeps the upper bound from falling below the lower one, which std::clamp requires.
            const int given = std::clamp(widths[Col] - Least, 0, std::max(0, By));
            widths[Col] -= given;
            excess -= given;
        };
        // Example: names of 300 and 200, captions of 80 and room for 300 give an excess of 200.
        // The first call takes the wider name down to 200, the second takes half of the remaining
        // 100, and the third takes the other 50 from the second name. Both end at 150 and the last
        // call finds nothing to do.
        const int wider = widths[1] >= widths[2] ? 1 : 2, other = 3 - wider;
        give(wider, std::max(captions[wider], widths[other]), excess);
        give(wider, captions[wider], excess / 2);
        give(other, captions[other], excess);
        // Takes what the other name could not give because it had reached its caption. If both
        // names are at their captions, the rest of the excess remains.
        give(wider, captions[wider], excess);
    }
    // eventFilter does not fit the columns while this is set, so a resize of the viewport caused
    // by the new widths cannot start the fitting again.
    FFitting = true;
    for (int c = 1; c <= 2; ++c)
        lvItems->setColumnWidth(c, widths[c]);
    FFitting = false;
}

void TPhonebookAdminFrm::SortBy(int Column)
{
    // The sign of FSortColumn holds the direction. From 1, choosing column 1 again gives -1,
    // descending; choosing column 2 then gives 2, ascending.
    if (Column == std::abs(FSortColumn))
        FSortColumn = -FSortColumn;
    else
        FSortColumn = Column;
    SortItems();
}

void TPhonebookAdminFrm::SortItems()
{
    // The header's arrow is set even when there is nothing to sort, so it is right for an empty
    // list too. Column 0 has no sorting and leaves the rows in their present order.
    const int column = std::abs(FSortColumn);
    if (column > 0)
        lvItems->header()->setSortIndicator(column,
                                            FSortColumn < 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
    if (column < 1 || column > 3 || FItemModel->rowCount() < 2)
        return;
    // Names are compared by the rules of the user's language and without regard to case, not by
    // character codes.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    struct TRow
    {
        TRQPhonebookEntry *Entry;
        bool Selected;
        bool Current;
    };
    std::vector<TRow> rows;
    // Without a current row this is -1, which matches no row below. Selection and current row are
    // noted with the entries because the row numbers change.
    const int current = lvItems->selectionModel()->currentIndex().row();
    const QList<int> selected = SelectedRows();
    for (int r = 0; r < FItemModel->rowCount(); ++r)
        rows.push_back({ItemEntry(r), selected.contains(r), r == current});
    // The sort is stable, so entries with equal texts keep their present order in either
    // direction.
    std::stable_sort(rows.begin(), rows.end(), [&](const TRow &A, const TRow &B) {
        const QString &a = A.Entry->Texts().Attr(column == 1 ? 2 : column == 2 ? 1 : 17);
        const QString &b = B.Entry->Texts().Attr(column == 1 ? 2 : column == 2 ? 1 : 17);
        const int cmp = collator.compare(a, b);
        return FSortColumn < 0 ? cmp > 0 : cmp < 0;
    });
    // The marks of the rows follow their entries.
    QList<QPair<TPBRef *, TRQPhonebookObject *>> marked;
    // A mark's index dies with its row, so each mark is paired with its entry before the list is
    // cleared and pointed at the entry's new row afterwards.
    for (int i = 0; i < FMarks->Count(); ++i)
        if (TPBRef *m = FMarks->GetItem(i); m->Item.isValid())
            marked << qMakePair(m, static_cast<TRQPhonebookObject *>(ItemEntry(m->Item.row())));
    // Holds until the method returns. The same entries are selected afterwards as before, so no
    // selection handler needs to run for the rows that vanish and come back.
    const QSignalBlocker block(lvItems->selectionModel());
    ClearItems();
    QItemSelection selection;
    QModelIndex currentIndex;
    for (const TRow &row : rows) {
        AddItemRow(row.Entry);
        const int r = FItemModel->rowCount() - 1;
        // The whole width of the row is selected, since SelectedRows finds only rows that are
        // selected in all columns.
        if (row.Selected)
            selection.select(FItemModel->index(r, 0), FItemModel->index(r, 3));
        if (row.Current)
            currentIndex = FItemModel->index(r, 0);
    }
    for (const auto &m : marked)
        for (int r = 0; r < FItemModel->rowCount(); ++r)
            if (ItemEntry(r) == m.second) {
                m.first->Item = QPersistentModelIndex(FItemModel->index(r, 0));
                // The cells are new and have lost the look of a cut or copied entry, so it is
                // applied again.
                ItemLook(r);
            }
    // The current row is set without touching the selection, which the next step replaces as a
    // whole.
    if (currentIndex.isValid())
        lvItems->selectionModel()->setCurrentIndex(currentIndex, QItemSelectionModel::NoUpdate);
    lvItems->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void TPhonebookAdminFrm::SetViewStyle(TViewStyle Style)
{
    FViewStyle = Style;
    (Style == vsIcons ? actViewIcons : Style == vsList ? actViewList : actViewDetails)->setChecked(true);
    // Asked before the page changes, because the view that gets hidden loses the focus; the new
    // view then takes it over. A focus elsewhere in the window is left alone.
    const bool hadFocus = pnlItems->currentWidget()->hasFocus();
    if (Style == vsDetails) {
        pnlItems->setCurrentWidget(lvItems);
    } else {
        lvItemsIcons->setViewMode(Style == vsIcons ? QListView::IconMode : QListView::ListMode);
        lvItemsIcons->setFlow(Style == vsIcons ? QListView::LeftToRight : QListView::TopToBottom);
        lvItemsIcons->setWrapping(true);
        lvItemsIcons->setIconSize(Style == vsIcons ? QSize(32, 32) : QSize(16, 16));
        // An empty QSize turns the grid off, so in the list style the items take their natural
        // size.
        lvItemsIcons->setGridSize(Style == vsIcons ? QSize(96, 64) : QSize());
        pnlItems->setCurrentWidget(lvItemsIcons);
    }
    if (hadFocus)
        pnlItems->currentWidget()->setFocus();
}

QString TPhonebookAdminFrm::EntryTip(TRQPhonebookEntry *Entry)
{
    try {
        Entry->LoadDetails();
    } catch (const std::exception &) {
        // A tip is only a hover, so a failed load shows no message; the empty text makes
        // eventFilter hide the tip.
        return QString();
    }
    const TPhonebookEntryTexts &t = Entry->Texts();
    // Lines without a value are left out, so a section with no values at all becomes an empty
    // string and is dropped below.
    auto section = [](const QList<QPair<QString, QString>> &Lines) {
        QStringList out;
        for (const auto &l : Lines)
            if (!l.second.isEmpty())
                out << l.first + QStringLiteral(": ") + l.second;
        return out.join(QLatin1Char('\n'));
    };
    // The common name is shown only when it says more than the two names. With the names Ann and
    // Berg, "Ann Berg" is left out, while "Berg, Ann" gets a line.
    const QString cn = t.cn != t.givenName + QLatin1Char(' ') + t.sn ? t.cn : QString();
    const QStringList sections{
        section({{PbTr("First name"), t.givenName}, {PbTr("Surname"), t.sn}, {PbTr("Common Name"), cn}}),
        section({{PbTr("Home"), t.homePhone},
                 {PbTr("Work"), t.telephoneNumber},
                 {PbTr("Exchange"), t.exchange},
                 {PbTr("Fax"), t.facsimilePhoneNumber},
                 {PbTr("Pager"), t.pager}}),
        section({{PbTr("Email"), t.mail},
                 {PbTr("Title"), t.title},
                 {PbTr("Company/Organisation"), t.o},
                 {PbTr("Department"), t.ou},
                 {PbTr("Address"), t.street},
                 {PbTr("PO Box"), t.postOfficeBox},
                 {PbTr("Postal code"), t.postalCode},
                 {PbTr("Town"), t.postalAddress},
                 {PbTr("Country"), t.c}}),
        section({{PbTr("Notes"), t.notes}})};
    QStringList shown;
    for (const QString &s : sections)
        if (!s.isEmpty())
            shown << s;
    // The line of dashes stands only between sections that are shown, never at the start or the
    // end.
    return shown.join(QStringLiteral("\n") + QString(12, QChar(0x2014)) + QStringLiteral("\n"));
}

void TPhonebookAdminFrm::LayoutItemButtons()
{
    const QList<QPushButton *> buttons{btnNewItem, btnDupItem, btnEditItem, btnDelItem};
    const int margin = 4;
    const int w = pnlItemButtons->width();
    const int h = pnlItemButtons->height() - 2 * margin;
    const int count = int(buttons.size());
    // The space is shared after taking off a margin before, between and after the buttons. At a
    // width of 427 with 4 buttons this is (427 - 20) / 4 = 101.
    const int each = std::max(0, (w - margin * (count + 1)) / count);
    int x = margin;
    for (int i = 0; i < buttons.size(); ++i) {
        // The last button takes what the division left over: at 427 it starts at 319 and gets 104,
        // so the row always ends at the margin.
        const int bw = i + 1 == buttons.size() ? std::max(0, w - x - margin) : each;
        buttons[i]->setGeometry(x, margin, bw, h);
        // A button too narrow for its caption shows none rather than a cut one. The caption is
        // kept in a property, because the button's text is lost once it is cleared.
        buttons[i]->setText(bw >= FButtonWidths[i] ? buttons[i]->property("Caption").toString() : QString());
        x += bw + margin;
    }
}

void TPhonebookAdminFrm::ReleaseResults()
{
    // An entry without a parent folder comes from a search and goes with its results. A dialog
    // editing an entry of an open book stays open.
    if (FEntryDialog && FEntryDialog->isVisible() && FDialogEntry && !FDialogEntry->Parent()) {
        FEntryDialog->hide();
        FDialogEntry = nullptr;
    }
    // Tested apart from the dialog, since the edited entry stays remembered after the dialog has
    // closed.
    if (FEditedItem && !FEditedItem->Parent())
        FEditedItem = nullptr;
    if (FListFromSearch)
        ClearItems();
}

void TPhonebookAdminFrm::SearchClick()
{
    // The old results are freed by the search: their rows and the dialog let go of them first.
    ReleaseResults();
    // ReleaseResults clears the list only when it shows results; here the rows of a folder have to
    // go too.
    ClearItems();
    PhonebookSearch->btnSearchClick();
    FListFromSearch = true;
    // No results leaves the list empty, with the actions updated below all the same.
    if (PhonebookSearch->Results())
        FillItemList(*PhonebookSearch->Results());
    UpdateListActions();
}

// ---- Entries -------------------------------------------------------------------------------------------

TPhonebookEntryFrm *TPhonebookAdminFrm::Dialog()
{
    // Made on first use and then kept; as a child of the window it is deleted with it. Being
    // non-modal, it leaves the tree and list usable while an entry is open, so whatever frees
    // entries has to release it first.
    if (!FEntryDialog) {
        FEntryDialog = new TPhonebookEntryFrm(this);
        FEntryDialog->setWindowModality(Qt::NonModal);
    }
    return FEntryDialog;
}

bool TPhonebookAdminFrm::DialogBusy()
{
    // One dialog serves new, changed and duplicated entries, so nothing else is opened until it is
    // closed. Hidden counts as free.
    if (FEntryDialog && FEntryDialog->isVisible()) {
        // Brought forward after the message too: the box hands the keyboard back to this window.
        FEntryDialog->raise();
        FEntryDialog->activateWindow();
        ShowMessage(PbFmt("Complete current entry."));
        FEntryDialog->raise();
        FEntryDialog->activateWindow();
        return true;
    }
    return false;
}

void TPhonebookAdminFrm::NewEntry()
{
    if (DialogBusy())
        return;
    QTreeWidgetItem *node = TargetNode();
    if (!node) {
        ShowMessage(PbFmt("Select a folder for the new entry."));
        return;
    }
    // The node is remembered for the dialog's answer, which comes later through EntryCreated; by
    // then another node may be selected.
    FEntryNode = node;
    FDialogEntry = nullptr;
    FDialogFolder = NodeFolder(node);
    Dialog()->ShowNew(FDialogFolder);
}

void TPhonebookAdminFrm::EditEntry()
{
    OpenEntry(false);
}

void TPhonebookAdminFrm::DuplicateEntry()
{
    OpenEntry(true);
}

void TPhonebookAdminFrm::OpenEntry(bool Duplicate)
{
    if (DialogBusy())
        return;
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty()) {
        ShowMessage(PbFmt("No entry is selected."));
        return;
    }
    // With several entries selected only the topmost is opened.
    const int row = rows.first();
    TRQPhonebookEntry *entry = ItemEntry(row);
    if (!entry) {
        ShowMessage(PbFmt("%s is not an entry.", {FItemModel->item(row, 0)->text()}));
        return;
    }
    FEditedItem = entry;
    FEntryNode = TargetNode();
    try {
        // The details are loaded before the dialog opens, so an entry that cannot be read never
        // gets that far.
        entry->LoadDetails();
    } catch (const ERQDatabaseException &e) {
        // Code 2 is taken to mean that the entry is gone and the list out of date. Any other code
        // is only reported, and the row stays.
        if (e.ErrorCode() != 2) {
            ShowMessage(PbFmt("Could not open entry information because: %s", {e.Message()}));
            return;
        }
        ShowMessage(PbFmt("Entry %s does not exist.\n\rUpdates the contents in %s.",
                          {entry->DisplayText(), entry->Parent() ? entry->Parent()->GuiName() : QString()}));
        // Let go of before the contents are read again, since the entry may be freed with the old
        // ones.
        FEditedItem = nullptr;
        // On the tree page the folder is read again. A search result has no folder to reload here,
        // so only its row goes, after its mark.
        if (pgcTreeSearch->currentWidget() == tbsTree)
            ReloadNode(Duplicate ? FEntryNode : tvBooks->currentItem());
        else {
            FMarks->ForgetItem(FItemModel->index(row, 0), false);
            FItemModel->removeRow(row);
        }
        return;
    } catch (const std::exception &e) {
        ShowMessage(PbFmt("Could not open entry information because: %s", {ErrorText(e)}));
        return;
    }
    if (Duplicate) {
        FDialogEntry = nullptr;
        // The copy belongs to the folder of its original, not to the node selected in the tree. A
        // duplicate is a new entry, so no edited entry is set for the dialog.
        FDialogFolder = entry->Parent();
        Dialog()->ShowDuplicate(entry);
    } else {
        FDialogEntry = entry;
        FDialogFolder = nullptr;
        Dialog()->ShowEdit(entry);
    }
}

void TPhonebookAdminFrm::EntryCreated(int Code)
{
    // Code 0 fills the list again, which does nothing on the search page. Code 3 takes the
    // remembered node out of the tree. Other codes change nothing here.
    if (Code == 0)
        ShowFolderItems();
    else if (Code == 3)
        RemoveNode(FEntryNode);
}

void TPhonebookAdminFrm::EntryChanged(int Code)
{
    if (Code == 0) {
        // The row is found by its entry, because sorting may have moved it since the dialog
        // opened. Only its texts are rewritten; it keeps its place until the next sort.
        if (FEditedItem)
            for (int r = 0; r < ItemCount(); ++r)
                if (ItemEntry(r) == FEditedItem)
                    WriteItemRow(r, FEditedItem);
        // The columns fit the names as they are now (a long name renamed gives its width back).
        if (!FWidthsSet)
            FitItemColumns();
    } else if (Code == 2) {
        // Code 2 reads the folder remembered when the entry was opened, even if another one is
        // selected now.
        ReloadNode(FEntryNode);
    }
}

void TPhonebookAdminFrm::CloseDialogs()
{
    if (FEntryDialog)
        FEntryDialog->hide();
    // The dialogs are only hidden and can be used again, so what they worked on has to be
    // forgotten here.
    FDialogEntry = nullptr;
    FDialogFolder = nullptr;
    if (FNewFolderDialog)
        FNewFolderDialog->hide();
    if (FNewBookDialog)
        FNewBookDialog->hide();
}

void TPhonebookAdminFrm::ShowMessage(const QString &Text)
{
    ShowPhonebookMessage(Text);
}

void TPhonebookAdminFrm::NoNumberAnalysisClick(bool Checked)
{
    QTreeWidgetItem *node = TargetNode();
    // The setting belongs to a book as a whole; on a folder below it the command does nothing.
    auto *book = node && !node->parent() ? dynamic_cast<TRQPhonebookRootFolder *>(NodeFolder(node)) : nullptr;
    if (!book)
        return;
    try {
        book->SetAnalyzePhoneNumber(!Checked);
    } catch (const std::exception &e) {
        ShowMessage(
            PbFmt("Could not change the address book %s because: %s", {book->GuiName(), ErrorText(e)}));
    }
    // The check is set from the book, not from the click. After a failed change it thus goes back
    // to the value the book really has.
    actNoNumberAnalysis->setChecked(!book->AnalyzePhoneNumber());
}

void TPhonebookAdminFrm::ReloadSelected()
{
    // Without a current node, or on the search page, there is no folder to read again and F5 has
    // no effect.
    if (pgcTreeSearch->currentWidget() == tbsTree && tvBooks->currentItem())
        ReloadNode(tvBooks->currentItem());
}
