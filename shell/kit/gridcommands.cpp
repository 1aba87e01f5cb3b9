// The standard commands of the grid frame, its button bar and grid menu, and
// the keys and mouse clicks of the grid that lead to them.
#include "gridcommands.h"

#include "accessiblegrid.h"
#include "findbar.h"
#include "gridcolors.h"
#include "gridframe.h"
#include "gridsort.h"
#include "rqobject.h"

#include <algorithm>
#include <functional>

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Turns a button flag into its place in FBtns. The order must match the arrays in
// UpdateButtonVisibility, which walks FBtns by plain index, or the wrong buttons would be shown
// and hidden.
int ButtonIndex(TGridButton Which)
{
    switch (Which) {
    case gbAdd:
        return 0;
    case gbDup:
        return 1;
    case gbEdit:
        return 2;
    case gbDel:
        return 3;
    case gbImport:
        return 4;
    case gbExport:
        return 5;
    }
    return 0;
}

// Lays the bar's buttons out again whenever the bar changes size.
class TBarResizeWatcher : public QObject
{
public:
    // The bar becomes the parent and deletes the watcher with itself, so the creator keeps no
    // pointer to it.
    TBarResizeWatcher(QWidget *Bar, std::function<void()> OnResize)
        : QObject(Bar), FOnResize(std::move(OnResize))
    {
        Bar->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::Resize && Watched == parent())
            FOnResize();
        // The event is only observed; returning false lets the bar handle its resize as usual.
        return false;
    }

private:
    std::function<void()> FOnResize;
};

} // namespace

// These names become the object names of the menu actions, and GridMenuItem finds an action by
// them. They must therefore stay unique within the menu.
const char *GridCommandName(TGridCommand Command)
{
    switch (Command) {
    case gcAdd:
        return "pmiStdAdd";
    case gcDuplicate:
        return "pmiStdDup";
    case gcCopyCell:
        return "pmiCopyCell";
    case gcEdit:
        return "pmiStdEdit";
    case gcDelete:
        return "pmiStdDel";
    case gcExport:
        return "pmiStdExport";
    case gcImport:
        return "pmiStdImport";
    case gcFind:
        return "pmiStdFind";
    case gcWideFind:
        return "pmiWideFind";
    case gcGridlines:
        return "pmiGrid";
    case gcFit:
        return "pmiFit";
    case gcFitHeader:
        return "pmiFitHeader";
    case gcFitData:
        return "pmiFitData";
    case gcFitAll:
        return "pmiFitAll";
    case gcSortAsc:
        return "pmiSortAsc";
    case gcSortDesc:
        return "pmiSortDesc";
    case gcCaseSort:
        return "pmiCaseSort";
    }
    return "";
}

// Supplies the key shown in tool tips and menu items. GridEvent tests the keys for adding,
// duplicating, copying, editing and deleting by itself, so a change to one of those here needs the
// same change there.
QKeySequence GridCommandShortcut(TGridCommand Command)
{
    switch (Command) {
    case gcAdd:
        return QKeySequence(Qt::Key_Insert);
    case gcDuplicate:
        return QKeySequence(Qt::SHIFT | Qt::Key_Insert);
    case gcCopyCell:
        return QKeySequence(Qt::CTRL | Qt::Key_C);
    case gcEdit:
        return QKeySequence(Qt::Key_F2);
    case gcDelete:
        return QKeySequence(Qt::Key_Delete);
    case gcFind:
        return QKeySequence(Qt::Key_F3);
    case gcWideFind:
        return QKeySequence(Qt::CTRL | Qt::Key_F3);
    default:
        return QKeySequence();
    }
}

// --- Proposals ----------------------------------------------------------------------------------------

TAddAction TRQGridFrame::ProposeAdd()
{
    // Asks what an add would do at the current row, without doing it: the true passed to DoAdd
    // marks the question, where StdAddAction passes false. The starting answer is aaAdd on the
    // empty ending row and aaInsert elsewhere. With RowCount() 11 and FixedRows() 1, that row is
    // 10.
    if (FReadOnly || !FOnAdd)
        return aaNone;
    TAddAction action = FEmptyEnding && Row() == RowCount() - FixedRows() ? aaAdd : aaInsert;
    DoAdd(Row(), true, action);
    return action;
}

TAddAction TRQGridFrame::ProposeDuplicate(bool MultiRow, bool FromMenu)
{
    const TRQObject *obj = RQObject();
    // The menu offers to duplicate a deleted object too; the button does not.
    if (FReadOnly || !FOnDup || !obj || (obj->IsDeleted() && !FromMenu))
        return aaNone;
    // A selection of several rows starts from aaNone, a single row from aaInsert; the answer
    // returned is what action holds after DoDuplicate has been asked.
    TAddAction action = MultiRow ? aaNone : aaInsert;
    DoDuplicate(Row(), true, action);
    return action;
}

TDelAction TRQGridFrame::ProposeDelete(bool MultiRow, bool FromMenu)
{
    const TRQObject *obj = RQObject();
    // The menu asks about a deleted object too (with nothing proposed); the button does not.
    if (FReadOnly || !FOnDel || !obj || (obj->IsDeleted() && !FromMenu))
        return daNone;
    TDelAction action = daNone;
    // Only the menu, on a single row that is not deleted, starts with a proposal: daDelete for an
    // object that is still new, daMark for another. The button starts from daNone.
    if (FromMenu && !MultiRow && !obj->IsDeleted())
        action = obj->IsNew() ? daDelete : daMark;
    DoDelete(Row(), true, action);
    return action;
}

// --- Commands -----------------------------------------------------------------------------------------

void TRQGridFrame::StdAdd()
{
    // Uses the answer of the last refresh of the bar or menu if there is one, and asks anew
    // otherwise.
    StdAddAction(FAddTag != aaNone ? FAddTag : ProposeAdd());
}

void TRQGridFrame::StdAddAction(TAddAction Action)
{
    // Nothing is tested here. The tests of FReadOnly and FOnAdd sit in ProposeAdd, from which the
    // callers get Action, directly or through FAddTag.
    DoAdd(Row(), false, Action);
}

void TRQGridFrame::StdDuplicate(TAddAction Action)
{
    if (FOnDup && RQObject())
        DoDuplicate(Row(), false, Action);
}

void TRQGridFrame::StdDel()
{
    TRQObject *obj = RQObject();
    if (!FOnDel || !obj || obj->IsDeleted())
        return;
    // The row is noted before the handler runs, so that the steps below act on the row that was
    // asked about even if the current row has moved meanwhile.
    const int row = Row();
    TDelAction action = obj->IsNew() ? daDelete : daMark;
    // The switch acts on what action holds after this call, not on the proposal. The daMark and
    // daFree branches still use obj, so a handler that frees the object itself has to leave
    // daDelete or daNone.
    DoDelete(row, false, action);
    switch (action) {
    case daMark:
        if (!obj->IsNew()) {
            obj->SetDeleted();
            InvalidateRow(row);
        } else {
            // The server never had it: it leaves the rows, and as removed it is
            // left out of every later save (never a delete call).
            obj->SetSaved();
            obj->MarkRemoved();
            DelRow(row);
        }
        break;
    // The row goes but the object is not freed here; it stays with whoever owns it. That is the
    // difference from daFree.
    case daDelete:
        DelRow(row);
        break;
    case daFree:
        // The row leaves first, so that the grid does not hold a row for an object that is already
        // freed.
        DelRow(row);
        delete obj;
        break;
    case daNone:
        break;
    }
    InvalidateBtns();
}

void TRQGridFrame::CopyCellText()
{
    QApplication::clipboard()->setText(SelectedCell());
}

void TRQGridFrame::StdExport()
{
    StdFileExport();
}

void TRQGridFrame::StdImport()
{
    StdFileImport();
}

// --- Buttons ------------------------------------------------------------------------------------------

void TRQGridFrame::BuildButtonBar()
{
    // The bar is built once, on the first mode other than gbmNone, and then kept; later mode
    // changes just show or hide it.
    if (FButtonBar)
        return;
    auto *holder = new QWidget(this);
    auto *outer = new QVBoxLayout(holder);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *tab = new QToolButton(holder);
    tab->setObjectName(QStringLiteral("ptbBtns"));
    tab->setArrowType(Qt::UpArrow);
    tab->setCheckable(true);
    tab->setCursor(Qt::PointingHandCursor);
    tab->setAutoRaise(true);
    tab->setFixedHeight(10);
    tab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    outer->addWidget(tab);
    auto *bar = new QWidget(holder);
    bar->setObjectName(QStringLiteral("pnlBtns"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(4);
    const struct
    {
        TGridButton Bit;
        const char *Name;
        const char *Caption;
        TGridCommand Command;
    } buttons[] = {{gbAdd, "btnAdd", "Add", gcAdd},
                   {gbDup, "btnDup", "Duplicate", gcDuplicate},
                   {gbEdit, "btnEdit", "Edit", gcEdit},
                   {gbDel, "btnDel", "Delete", gcDelete},
                   {gbImport, "btnImport", "Import", gcImport},
                   {gbExport, "btnExport", "Export", gcExport}};
    for (const auto &b : buttons) {
        auto *btn = new QPushButton(QString::fromUtf8(b.Caption), bar);
        btn->setObjectName(QString::fromLatin1(b.Name));
        // Without this a click would take the keyboard focus from the grid.
        btn->setFocusPolicy(Qt::NoFocus);
        btn->setToolTip(
            QStringLiteral("%1  (%2)")
                .arg(btn->text(), GridCommandShortcut(b.Command).toString(QKeySequence::NativeText)));
        FBtns[static_cast<std::size_t>(ButtonIndex(b.Bit))] = btn;
        row->addWidget(btn);
        // A copy for the lambda, since the table it comes from is gone when this method returns.
        const TGridButton bit = b.Bit;
        connect(btn, &QPushButton::clicked, this, [this, bit] {
            switch (bit) {
            case gbAdd:
                // A click runs the action that was last proposed, the one the button's caption was
                // set from. Add and Duplicate thus depend on RefreshButtons or PrepareGridMenu
                // having filled the tags.
                StdAddAction(FAddTag);
                break;
            case gbDup:
                StdDuplicate(FDupTag);
                break;
            case gbEdit:
                StdEdit();
                break;
            case gbDel:
                StdDel();
                break;
            case gbImport:
                StdImport();
                break;
            case gbExport:
                StdExport();
                break;
            }
        });
    }
    row->addStretch(1);
    outer->addWidget(bar);
    connect(tab, &QToolButton::toggled, this,
            [this](bool open) { SetButtonsMode(open ? gbmOpen : gbmClosed); });
    FButtonBar = bar;
    FPullTab = tab;
    new TBarResizeWatcher(bar, [this] { LayoutButtons(); });
    FBottomLayout->addWidget(holder);
    // Has to come last: it walks the whole of FBtns and lays out FButtonBar, so both must be
    // filled by now. It also applies a button set chosen before the bar existed.
    UpdateButtonVisibility();
}

QPushButton *TRQGridFrame::Button(TGridButton Which) const
{
    return FBtns[static_cast<std::size_t>(ButtonIndex(Which))];
}

void TRQGridFrame::SetButtons(TGridButtons Value)
{
    // The set is stored even while there is no bar; BuildButtonBar applies it later.
    FGridBtns = Value & gbAllButtons;
    UpdateButtonVisibility();
}

void TRQGridFrame::SetButtonsMode(TGridButtonsMode Value)
{
    if (Value != gbmNone)
        BuildButtonBar();
    FButtonsMode = Value;
    if (!FButtonBar)
        return;
    auto *tab = static_cast<QToolButton *>(FPullTab);
    {
        // The tab's toggled signal leads back to this method. Blocking it keeps a mode set from
        // code from being answered with a second call, which for gbmNone would turn the mode into
        // gbmClosed.
        const QSignalBlocker block(tab);
        tab->setChecked(Value == gbmOpen);
        tab->setArrowType(Value == gbmOpen ? Qt::DownArrow : Qt::UpArrow);
    }
    // A disabled frame keeps the mode and shows neither until it is enabled again.
    const bool enabled = isEnabled();
    // gbmNone shows nothing, gbmClosed the pull tab alone, gbmOpen the tab and the bar.
    tab->setVisible(enabled && Value != gbmNone);
    FButtonBar->setVisible(enabled && Value == gbmOpen);
    // InvalidateBtns ignores a hidden bar, so the button states may be out of date when it opens
    // and are refreshed at once.
    if (enabled && Value == gbmOpen)
        RefreshButtons();
}

void TRQGridFrame::changeEvent(QEvent *Event)
{
    QFrame::changeEvent(Event);
    if (Event->type() != QEvent::EnabledChange || !FGrid)
        return;
    // Setting the same mode again makes SetButtonsMode apply the new enabled state to the tab and
    // the bar.
    if (FButtonBar)
        SetButtonsMode(FButtonsMode);
    Invalidate();
    RepaintSplitter();
}

void TRQGridFrame::UpdateButtonVisibility()
{
    if (!FButtonBar)
        return;
    // A button needs both its flag in FGridBtns and a handler that can serve it. Export has no
    // handler to test, so its flag alone decides. Both arrays follow the order of ButtonIndex.
    const bool shown[] = {static_cast<bool>(FOnAdd),    static_cast<bool>(FOnDup),
                          FOnEditCell || FOnEditQuery,  static_cast<bool>(FOnDel),
                          FOnImportInit || OnImportRow, true};
    const TGridButton bits[] = {gbAdd, gbDup, gbEdit, gbDel, gbImport, gbExport};
    for (int i = 0; i < 6; ++i)
        FBtns[static_cast<std::size_t>(i)]->setVisible((FGridBtns & bits[i]) && shown[i]);
    LayoutButtons();
    InvalidateBtns();
}

void TRQGridFrame::LayoutButtons()
{
    if (!FButtonBar)
        return;
    auto *row = static_cast<QHBoxLayout *>(FButtonBar->layout());
    int n = 0, widths = 0;
    // isHidden is used because isVisible would be false for the buttons of a closed bar, and they
    // would not be counted.
    for (QPushButton *b : FBtns)
        if (!b->isHidden()) {
            ++n;
            widths += b->sizeHint().width();
        }
    // Each button has the same margin left and right, at most 2 pixels, less on a narrow bar.
    const int margin = n == 0 ? 0 : std::clamp((FButtonBar->width() - widths) / (2 * n), 0, 2);
    // Neighbouring buttons meet with a margin each, hence the doubled spacing. Five buttons with
    // 405 pixels of widths in a bar of 420 leave 15 / 10 = 1, so margin 1 and spacing 2. A bar
    // that is too narrow gives a negative quotient, clamped to 0. Leaving early when nothing
    // changes saves a new layout on every resize.
    if (row->spacing() == 2 * margin && row->contentsMargins().left() == margin)
        return;
    FButtonBar->setUpdatesEnabled(false);
    const QMargins m = row->contentsMargins();
    row->setContentsMargins(margin, m.top(), margin, m.bottom());
    row->setSpacing(2 * margin);
    FButtonBar->setUpdatesEnabled(true);
}

void TRQGridFrame::InvalidateBtns()
{
    if (FButtonsMode == gbmNone || !FButtonBar || FButtonBar->isHidden() || FBtnsPosted)
        return;
    // Several changes in a row lead to one refresh: the flag holds back further posts until
    // RefreshButtons clears it. The queued call has this frame as its context, so it is dropped if
    // the frame is destroyed first.
    FBtnsPosted = true;
    QMetaObject::invokeMethod(
        this, [this] { RefreshButtons(); }, Qt::QueuedConnection);
}

void TRQGridFrame::RefreshButtons()
{
    // Cleared before the handlers are asked, so that a change made during the refresh can post
    // another one.
    FBtnsPosted = false;
    if (!FButtonBar)
        return;
    const TGridRect sel = Selection();
    const bool multiRow = RangeSelect() && sel.Bottom > sel.Top;
    QPushButton *edit = Button(gbEdit);
    edit->setEnabled(!edit->isHidden() && !IsCheckBox(Col()) && IsCellEditable(Col(), Row()));
    QPushButton *add = Button(gbAdd);
    // A hidden button asks its handler nothing and gets aaNone. The tag is kept for the click, so
    // the click does what the caption says.
    FAddTag = add->isHidden() ? aaNone : ProposeAdd();
    add->setText(FAddTag == aaInsert ? QStringLiteral("Insert") : QStringLiteral("Add"));
    add->setToolTip(QStringLiteral("%1  (%2)")
                        .arg(add->text(), GridCommandShortcut(gcAdd).toString(QKeySequence::NativeText)));
    add->setEnabled(FAddTag != aaNone);
    QPushButton *dup = Button(gbDup);
    FDupTag = dup->isHidden() || multiRow ? aaNone : ProposeDuplicate(false, false);
    dup->setEnabled(FDupTag != aaNone);
    QPushButton *del = Button(gbDel);
    // This tag just enables the button; StdDel works out its own action when clicked.
    FDelTag = del->isHidden() || multiRow ? daNone : ProposeDelete(false, false);
    del->setEnabled(FDelTag != daNone);
    QPushButton *import = Button(gbImport);
    import->setVisible((FGridBtns & gbImport) && (FOnImportInit || OnImportRow));
    import->setEnabled(!FReadOnly && (FOnImportInit || OnImportRow));
    // The Add button's caption may have changed its width and Import may have come or gone, so the
    // margins are worked out again.
    LayoutButtons();
}

// --- The grid menu ------------------------------------------------------------------------------------

QMenu *TRQGridFrame::GridMenu()
{
    // Built on first use and kept. PrepareGridMenu sets texts, checks and visibility before it is
    // shown, so nothing here depends on the current cell.
    if (FGridMenu)
        return FGridMenu;
    FGridMenu = new QMenu(this);
    FGridMenu->setObjectName(QStringLiteral("pumGrid"));
    const auto run = [this](TGridCommand Command) {
        switch (Command) {
        case gcAdd:
            StdAddAction(FAddTag);
            break;
        case gcDuplicate:
            StdDuplicate(FDupTag);
            break;
        case gcCopyCell:
            CopyCellText();
            break;
        case gcEdit:
            StdEdit();
            break;
        case gcDelete:
            StdDel();
            break;
        case gcExport:
            StdExport();
            break;
        case gcImport:
            StdImport();
            break;
        case gcFind:
        case gcWideFind:
            ToggleFind(Command == gcWideFind);
            break;
        case gcGridlines:
            SetGridlines(!Gridlines());
            break;
        case gcFitHeader:
            FitColumns(true, false);
            break;
        case gcFitData:
            FitColumns(false, true);
            break;
        case gcFitAll:
            FitColumns(true, true);
            break;
        case gcSortAsc:
            SortByCurrentColumn(true);
            break;
        case gcSortDesc:
            SortByCurrentColumn(false);
            break;
        case gcCaseSort:
            // The item reads "Case sensitive": it takes the opposite of ignoring case.
            SetCaseSensitiveSort(SortIgnoreCase());
            break;
        // This command is the title of the submenu and has nothing to run.
        case gcFit:
            break;
        }
    };
    const auto add = [this, &run](QMenu *Menu, TGridCommand Command, const char *Caption) {
        QAction *a = Menu->addAction(QString::fromUtf8(Caption));
        a->setObjectName(QString::fromLatin1(GridCommandName(Command)));
        a->setShortcut(GridCommandShortcut(Command));
        a->setShortcutVisibleInContextMenu(true);
        // The lambda copies run, which is a local of this method and would be gone by the time an
        // item is chosen.
        connect(a, &QAction::triggered, this, [run, Command] { run(Command); });
        return a;
    };
    add(FGridMenu, gcAdd, "Add");
    add(FGridMenu, gcDuplicate, "Duplicate");
    add(FGridMenu, gcCopyCell, "Copy text");
    add(FGridMenu, gcEdit, "Edit");
    add(FGridMenu, gcDelete, "Delete");
    FGridMenu->addSeparator();
    add(FGridMenu, gcExport, "Export");
    add(FGridMenu, gcImport, "Import");
    FGridMenu->addSeparator();
    add(FGridMenu, gcFind, "Find");
    add(FGridMenu, gcWideFind, "Find in all columns");
    FGridMenu->addSeparator();
    add(FGridMenu, gcGridlines, "Gridlines")->setCheckable(true);
    QMenu *fit = FGridMenu->addMenu(QStringLiteral("Fit columns to..."));
    fit->setObjectName(QStringLiteral("pmiFitMenu"));
    // The name goes to the action that stands for the submenu in its parent menu, since
    // PrepareGridMenu hides the submenu through that action.
    fit->menuAction()->setObjectName(QString::fromLatin1(GridCommandName(gcFit)));
    add(fit, gcFitHeader, "Header width");
    add(fit, gcFitData, "Content width");
    fit->setDefaultAction(add(fit, gcFitAll, "Header and content width"));
    FGridMenu->addSeparator();
    auto *sortGroup = new QActionGroup(FGridMenu);
    // Optional exclusion lets both items be unchecked, which is needed when the current column is
    // not the sorted one.
    sortGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const TGridCommand c : {gcSortAsc, gcSortDesc}) {
        QAction *a = add(FGridMenu, c, c == gcSortAsc ? "Sort ascending" : "Sort descending");
        a->setCheckable(true);
        sortGroup->addAction(a);
    }
    add(FGridMenu, gcCaseSort, "Case sensitive")->setCheckable(true);
    return FGridMenu;
}

QAction *TRQGridFrame::GridMenuItem(const QString &Name)
{
    // The search includes nested children, so it also finds the items of the fit submenu. It
    // builds the menu if necessary and gives null for an unknown name.
    return GridMenu()->findChild<QAction *>(Name);
}

void TRQGridFrame::ToggleFind(bool Wide)
{
    if (!FEnableFind)
        return;
    // While the filter is on, either find command closes it, whichever way it was opened.
    if (Filter())
        SetFilter(false);
    else
        ShowFind(true, Wide);
}

void TRQGridFrame::PrepareGridMenu()
{
    PrepareGridMenu(false);
}

void TRQGridFrame::PrepareGridMenu(bool OverHeader)
{
    QMenu *menu = GridMenu();
    const auto item = [this](TGridCommand c) {
        return GridMenuItem(QString::fromLatin1(GridCommandName(c)));
    };
    bool canEdit = !IsCheckBox(Col()) && IsCellEditable(Col(), Row());
    DoCanEdit(Col(), Row(), canEdit);
    item(gcEdit)->setEnabled(canEdit);
    item(gcEdit)->setVisible(canEdit || FOnEditQuery || FOnEditCell);
    const TGridRect sel = Selection();
    const bool multiRow = RangeSelect() && sel.Bottom > sel.Top;
    // The tags are what the Add and Duplicate items run with when chosen, so they have to be set
    // before the menu opens. The bar's buttons read the same tags.
    FAddTag = ProposeAdd();
    FDelTag = ProposeDelete(multiRow, true);
    FDupTag = ProposeDuplicate(multiRow, true);
    item(gcAdd)->setText(FAddTag == aaInsert ? QStringLiteral("Insert") : QStringLiteral("Add"));
    item(gcAdd)->setEnabled(FAddTag != aaNone);
    item(gcAdd)->setVisible(static_cast<bool>(FOnAdd));
    item(gcDelete)->setEnabled(FDelTag != daNone);
    item(gcDelete)->setVisible(static_cast<bool>(FOnDel));
    item(gcDuplicate)->setEnabled(FDupTag != aaNone);
    item(gcDuplicate)->setVisible(static_cast<bool>(FOnDup));
    // Find and Find in all columns toggle the bar; the way it is open is the default item.
    item(gcFind)->setVisible(FEnableFind);
    item(gcWideFind)->setVisible(FEnableFind);
    // FFindBar is touched only while the filter is on; otherwise no item is the default.
    menu->setDefaultAction(Filter() ? item(FFindBar->Wide() ? gcWideFind : gcFind) : nullptr);
    const bool sortedHere = Sorted() && SortColumn() == Col();
    item(gcSortAsc)->setVisible(ColumnClick());
    item(gcSortDesc)->setVisible(ColumnClick());
    item(gcSortAsc)->setChecked(sortedHere && SortForward());
    item(gcSortDesc)->setChecked(sortedHere && !SortForward());
    // The direction in force is disabled, because choosing a checked item of this optional group
    // would uncheck it.
    item(gcSortAsc)->setEnabled(!item(gcSortAsc)->isChecked());
    item(gcSortDesc)->setEnabled(!item(gcSortDesc)->isChecked());
    const bool canImport = !FReadOnly && (FOnImportInit || OnImportRow);
    item(gcImport)->setVisible(FOnImportInit || OnImportRow);
    item(gcImport)->setEnabled(canImport);
    item(gcGridlines)->setChecked(Gridlines());
    // Fitting and the case of sorting belong to the header.
    item(gcFit)->setVisible(OverHeader);
    item(gcCaseSort)->setVisible(OverHeader && Sorted());
    item(gcCaseSort)->setChecked(!SortIgnoreCase());
    // Comes last, so that the hook receives the menu with its items already set for the current
    // cell.
    DoPopup(menu);
}

void TRQGridFrame::PopupGridMenu(const QPoint &GridPos)
{
    QMenu *menu = GridMenu();
    const QHeaderView *hh = FGrid->horizontalHeader();
    // GridPos is in the coordinates of FGrid, as is the header's geometry. Positions from a
    // viewport must be mapped before they get here.
    PrepareGridMenu(!hh->isHidden() && hh->geometry().contains(GridPos));
    menu->popup(FGrid->mapToGlobal(GridPos));
}

void TRQGridFrame::btnMenuClick()
{
    QMenu *menu = GridMenu();
    PrepareGridMenu(false);
    menu->popup(mapToGlobal(rect().center()));
}

// --- Keys and mouse of the grid -----------------------------------------------------------------------

bool TRQGridFrame::GridEvent(QObject *Watched, QEvent *Event)
{
    if (!FGrid)
        return false;
    // The filter sees events of the grid and of its viewports, so the branches first test which
    // widget sent the event. Returning true swallows the event, false lets the widget handle it.
    const bool viewport = Watched == FGrid->viewport();
    switch (Event->type()) {
    case QEvent::KeyPress: {
        if (Watched != FGrid)
            return false;
        auto *ke = static_cast<QKeyEvent *>(Event);
        // Other modifiers are masked out. Enter on the numeric keypad carries the keypad modifier,
        // and the comparison with Qt::NoModifier would otherwise fail for it.
        const Qt::KeyboardModifiers mods =
            ke->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        // The handler swallows the key by setting it to 0. Another value has no effect, as the
        // switch below reads the event's own key.
        if (OnGridKeyDown) {
            int key = ke->key();
            OnGridKeyDown(this, key, mods);
            if (key == 0)
                return true;
        }
        switch (ke->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter is consumed with or without modifiers, and the second argument tells
            // ActivateCell whether it came plain.
            ActivateCell(false, mods == Qt::NoModifier);
            Invalidate();
            return true;
        case Qt::Key_F2:
            if (mods == Qt::NoModifier) {
                StdEdit();
                return true;
            }
            return false;
        case Qt::Key_Insert:
            if (mods == Qt::NoModifier) {
                // The key asks for a fresh proposal instead of using FAddTag, which is not kept up
                // to date while the bar is hidden.
                StdAddAction(ProposeAdd());
                return true;
            }
            if (mods == Qt::ShiftModifier) {
                StdDuplicate(ProposeDuplicate(false, false));
                return true;
            }
            return false;
        case Qt::Key_Delete:
            if (mods == Qt::NoModifier) {
                StdDel();
                return true;
            }
            return false;
        case Qt::Key_C:
            if (mods == Qt::ControlModifier) {
                CopyCellText();
                return true;
            }
            return false;
        case Qt::Key_Menu:
            // Opens the menu at the middle of the current cell. Model rows do not count the fixed
            // rows, and visualRect is relative to the viewport, hence the subtraction and the
            // mapping.
            PopupGridMenu(FGrid->viewport()->mapTo(
                FGrid, FGrid->visualRect(FModel->index(Row() - FixedRows(), Col())).center()));
            return true;
        default:
            return false;
        }
    }
    case QEvent::MouseButtonPress: {
        const bool header = Watched == FGrid->horizontalHeader()->viewport();
        if (!viewport && !header)
            return false;
        ++FLinkClickTicket;
        auto *me = static_cast<QMouseEvent *>(Event);
        const QPoint gridPos = static_cast<QWidget *>(Watched)->mapTo(FGrid, me->position().toPoint());
        int col = -1, row = -1;
        if (viewport && me->button() == Qt::RightButton && FGrid->MouseCoord(gridPos, col, row) &&
            row >= FixedRows()) {
            // A right click outside the selection first moves to the clicked cell, so that the
            // menu acts on it. Inside the selection nothing moves, and a range of rows survives
            // for the menu.
            const TGridRect sel = Selection();
            if (col < sel.Left || col > sel.Right || row < sel.Top || row > sel.Bottom)
                GoToCell(col, row);
        }
        // The view handles the press first (current cell, selection; a Shift+click or a range drag
        // reports its selection from there), then the press is told with the cell it made current.
        const Qt::MouseButton button = me->button();
        const Qt::KeyboardModifiers mods = me->modifiers();
        // The lambda holds copies, since the event no longer exists when the queued call runs, and
        // it tests FGrid again because the grid may be gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, button, mods, gridPos] {
                if (FGrid)
                    DoGridMouseDown(button, mods, gridPos.x(), gridPos.y());
            },
            Qt::QueuedConnection);
        return false;
    }
    case QEvent::ContextMenu: {
        const bool header = Watched == FGrid->horizontalHeader()->viewport();
        if (!viewport && !header)
            return false;
        auto *ce = static_cast<QContextMenuEvent *>(Event);
        // The Menu key has its own branch under KeyPress, so the context event it causes does not
        // open the menu here as well.
        if (ce->reason() == QContextMenuEvent::Keyboard)
            return false;
        PopupGridMenu(static_cast<QWidget *>(Watched)->mapTo(FGrid, ce->pos()));
        return true;
    }
    case QEvent::MouseButtonDblClick:
        if (viewport) {
            // Qt sends a release after the double click too; that release reads this flag, clears
            // it and passes it to ActivateCell.
            FDoubleClick = true;
            ++FLinkClickTicket;
        }
        return false;
    case QEvent::MouseButtonRelease: {
        if (!viewport)
            return false;
        auto *me = static_cast<QMouseEvent *>(Event);
        const bool dbl = FDoubleClick;
        FDoubleClick = false;
        int col = -1, row = -1;
        // The release counts only on the current cell, or anywhere in the current row when whole
        // rows are selected.
        if (me->button() == Qt::LeftButton &&
            FGrid->MouseCoord(FGrid->viewport()->mapTo(FGrid, me->position().toPoint()), col, row) &&
            row == Row() && (col == Col() || RowSelect())) {
            // The view finishes its own release first (selection), then the cell is activated.
            const QPoint pos = me->position().toPoint();
            QMetaObject::invokeMethod(
                this, [this, dbl, pos] { ActivateCell(true, dbl, pos); }, Qt::QueuedConnection);
        }
        return false;
    }
    case QEvent::MouseMove:
        // AnyLink comes first, so a grid without links skips the work on mouse moves.
        if (viewport && AnyLink())
            UpdateLinkCursor(static_cast<QMouseEvent *>(Event)->position().toPoint());
        return false;
    case QEvent::ToolTip:
        return GridToolTip(Watched, Event);
    case QEvent::PaletteChange:
        if (Watched == FGrid) {
            // The tables have to be rebuilt before the repaint, or the cells would be drawn in the
            // old colours. Testing for FGrid leaves out the same event when it comes from another
            // watched widget.
            BuildGridColourTables();
            Invalidate();
        }
        return false;
    default:
        return false;
    }
}
