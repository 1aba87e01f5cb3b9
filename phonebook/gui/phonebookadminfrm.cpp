/*
 * Builds the address book administration window and moves it between the personal,
 * organisation-area and system scopes. The constructor creates the widgets, then the actions, then
 * the connections, and enters the personal scope last, when all that the scope code touches
 * exists. Entering a scope closes open dialogs, sets whether books may be managed, loads the books
 * with LoadBooks and, on success, hands the current tree node to tvBooksChange. The handlers share
 * some state: FQuiet silences tree signals while code changes the tree, and FSuspended holds back
 * commands once the focus is in the search page. Tree nodes can be freed by a read, so code that
 * keeps a node across one asks IsLive before using it again. The destructor takes things down in
 * an order that lets go of rows and nodes before the books behind them.
 */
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
#include <QButtonGroup>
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

// ---- Creation ------------------------------------------------------------------------------------------

TPhonebookAdminFrm::TPhonebookAdminFrm(QWidget *Owner) : QDialog(Owner)
{
    // 1. The phonebook window: the dialogs report here.
    RegisterPhonebookWindow(this);
    // Set up before any scope is entered: OrgAreaChanged calls Clear() on the mark list without
    // testing it.
    FMarks = std::make_unique<TMarkList>();
    FMarks->OnLook = [this](const TPBRef &Mark, bool On) { ApplyLook(Mark, On); };
    setObjectName(QStringLiteral("PhonebookAdminFrm"));
    setWindowTitle(PbTr("Administrate address book"));
    SetHelpKeyword(this, QStringLiteral("AdminPhoneBook"));
    setSizeGripEnabled(true);
    resize(820, 560);

    // Top panel.
    auto *top = new QHBoxLayout;
    rbPersonal = new QRadioButton(PbTr("Personal"), this);
    rbPersonal->setObjectName(QStringLiteral("rbPersonal"));
    rbOrgArea = new QRadioButton(PbTr("Organisation area"), this);
    rbOrgArea->setObjectName(QStringLiteral("rbOrgArea"));
    cbOrgAreas = new QComboBox(this);
    cbOrgAreas->setObjectName(QStringLiteral("cbOrgAreas"));
    cbOrgAreas->setAccessibleName(PbTr("Organisation area"));
    cbOrgAreas->setMinimumContentsLength(16);
    cbOrgAreas->setFocusPolicy(Qt::StrongFocus); // the wheel gives it no focus
    rbSystem = new QRadioButton(PbTr("System global"), this);
    rbSystem->setObjectName(QStringLiteral("rbSystem"));
    // One group of their own: left to the window's other radio buttons (the search page's), a click on
    // the scope already chosen took its choice away and left no scope chosen.
    auto *scopes = new QButtonGroup(this);
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{rbPersonal, rbOrgArea, rbSystem})
        scopes->addButton(b);
    // Checked before the toggled connections are made, so EnterPersonal does not run here, while
    // the tree and the list are still missing. The constructor calls it itself at the end.
    rbPersonal->setChecked(true);
    // The other two scopes start hidden and disabled; only the rights tests near the end of the
    // constructor bring them out.
    for (QWidget *w : std::initializer_list<QWidget *>{rbOrgArea, cbOrgAreas, rbSystem}) {
        w->hide();
        w->setEnabled(false);
    }
    top->addWidget(rbPersonal);
    top->addSpacing(12);
    top->addWidget(rbOrgArea);
    top->addWidget(cbOrgAreas);
    top->addSpacing(12);
    top->addWidget(rbSystem);
    top->addStretch(1);

    // Left: tree and search pages.
    pgcTreeSearch = new QTabWidget(this);
    pgcTreeSearch->setObjectName(QStringLiteral("pgcTreeSearch"));
    tbsTree = new QWidget;
    tbsTree->setObjectName(QStringLiteral("tbsTree"));
    tbsSearch = new QWidget;
    tbsSearch->setObjectName(QStringLiteral("tbsSearch"));
    pgcTreeSearch->addTab(tbsTree, PbTr("&Tree"));
    pgcTreeSearch->addTab(tbsSearch, PbTr("&Search"));

    tvBooks = new QTreeWidget(tbsTree);
    tvBooks->setObjectName(QStringLiteral("tvBooks"));
    tvBooks->setAccessibleName(PbTr("Address books"));
    tvBooks->setHeaderHidden(true);
    tvBooks->setColumnCount(1);
    tvBooks->setSortingEnabled(true);
    tvBooks->sortByColumn(0, Qt::AscendingOrder);
    tvBooks->setContextMenuPolicy(Qt::CustomContextMenu);
    tvBooks->setSelectionMode(QAbstractItemView::SingleSelection);
    tvBooks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    {
        // The selection stays visible without the focus.
        QPalette pal = tvBooks->palette();
        pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
        pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     pal.color(QPalette::Active, QPalette::HighlightedText));
        tvBooks->setPalette(pal);
    }
    // A child of the viewport, so its geometry uses the same coordinates as the tree's item
    // rectangles and it lies over the nodes. Qt's own item editing is switched off above, which
    // leaves renaming to this one editor.
    edtName = new QLineEdit(tvBooks->viewport());
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setMaxLength(30);
    edtName->hide();

    // These buttons show only a picture, so the hint also serves as the name that screen readers
    // announce.
    auto makeTool = [this](const char *Name, TPicture Pic, const char *Hint) {
        auto *b = new QToolButton(tbsTree);
        b->setObjectName(QString::fromLatin1(Name));
        b->setIcon(Picture(Pic));
        b->setToolTip(PbTr(Hint));
        b->setAccessibleName(PbTr(Hint));
        b->setAutoRaise(true);
        return b;
    };
    btnNewBook = makeTool("btnNewBook", picNewBook, "Create a new address book.");
    btnNewFolder = makeTool("btnNewFolder", picNewFolder, "Create a new folder.");
    btnDelBook = makeTool("btnDelBook", picDelete, "Delete the selected address book and all its contents.");
    btnDelFolder = makeTool("btnDelFolder", picDelete, "Delete the selected folder and all its contents.");
    auto *treeButtons = new QHBoxLayout;
    treeButtons->setContentsMargins(0, 0, 0, 0);
    for (QToolButton *b : {btnNewBook, btnNewFolder, btnDelBook, btnDelFolder})
        treeButtons->addWidget(b);
    treeButtons->addStretch(1);
    auto *treeLayout = new QVBoxLayout(tbsTree);
    treeLayout->setContentsMargins(4, 4, 4, 4);
    treeLayout->addWidget(tvBooks, 1);
    treeLayout->addLayout(treeButtons);

    PhonebookSearch = new TPhonebookSearchFrm(tbsSearch);
    PhonebookSearch->setObjectName(QStringLiteral("PhonebookSearch"));
    auto *searchLayout = new QVBoxLayout(tbsSearch);
    searchLayout->setContentsMargins(4, 4, 4, 4);
    searchLayout->addWidget(PhonebookSearch);
    // The window runs the search: it lets go of the old results' rows first.
    disconnect(PhonebookSearch->btnSearch, &QPushButton::clicked, PhonebookSearch, nullptr);
    connect(PhonebookSearch->btnSearch, &QPushButton::clicked, this, [this] { SearchClick(); });

    // Right: the entries.
    FItemModel = new QStandardItemModel(0, 4, this);
    FItemModel->setHorizontalHeaderLabels({QString(), PbTr("First name"), PbTr("Surname"), PbTr("Username")});
    pnlItems = new QStackedWidget(this);
    lvItems = new QTreeView(pnlItems);
    lvItems->setObjectName(QStringLiteral("lvItems"));
    lvItems->setAccessibleName(PbTr("Entries"));
    lvItems->setModel(FItemModel);
    lvItems->setRootIsDecorated(false);
    lvItems->setItemsExpandable(false);
    lvItems->setUniformRowHeights(true);
    lvItems->setAllColumnsShowFocus(true);
    lvItems->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvItems->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvItems->setContextMenuPolicy(Qt::CustomContextMenu);
    lvItems->header()->setSectionsClickable(true);
    lvItems->header()->setSortIndicatorShown(true);
    lvItems->header()->setSortIndicator(1, Qt::AscendingOrder);
    lvItems->header()->setStretchLastSection(true);
    lvItems->setColumnWidth(0, 1);
    // Column 0 belongs to the icon view and stays hidden here, which is why the sort indicator
    // starts on column 1.
    lvItems->setColumnHidden(0, true);
    lvItemsIcons = new QListView(pnlItems);
    lvItemsIcons->setObjectName(QStringLiteral("lvItemsIcons"));
    lvItemsIcons->setAccessibleName(PbTr("Entries"));
    lvItemsIcons->setModel(FItemModel);
    lvItemsIcons->setModelColumn(0);
    // Both views share one selection, so switching the view style keeps it and a single
    // selectionChanged connection is enough. The line must come after setModel on both views,
    // because setModel gives a view a new selection model of its own.
    lvItemsIcons->setSelectionModel(lvItems->selectionModel());
    lvItemsIcons->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvItemsIcons->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvItemsIcons->setContextMenuPolicy(Qt::CustomContextMenu);
    lvItemsIcons->setResizeMode(QListView::Adjust);
    lvItemsIcons->setWordWrap(true);
    pnlItems->addWidget(lvItems);
    pnlItems->addWidget(lvItemsIcons);
    pnlItems->setCurrentWidget(lvItems);

    pnlItemButtons = new TButtonPanel(this);
    pnlItemButtons->setObjectName(QStringLiteral("pnlItemButtons"));
    auto makeButton = [this](const char *Name, const char *Caption, TPicture Pic, const char *Hint) {
        auto *b = new QPushButton(pnlItemButtons);
        b->setObjectName(QString::fromLatin1(Name));
        b->setProperty("Caption", PbTr(Caption) + QStringLiteral("..."));
        b->setText(b->property("Caption").toString());
        b->setIcon(Picture(Pic));
        b->setToolTip(PbTr(Hint));
        b->setAccessibleName(NoHotKey(b->property("Caption").toString()));
        // Push buttons in a dialog are auto-default by nature: one with the focus would take over
        // the Enter key from btnClose.
        b->setAutoDefault(false);
        return b;
    };
    btnNewItem = makeButton("btnNewItem", "&New entry", picEntry, "Create a new empty entry.");
    btnDupItem = makeButton("btnDupItem", "D&uplicate", picDup, "Create a new entry, using the selected entry as a template.");
    btnEditItem = makeButton("btnEditItem", "&Edit entry", picEdit, "Edit the selected entry.");
    btnDelItem = makeButton("btnDelItem", "&Delete entry", picDelete, "Delete the selected entries.");
    // 2. Each list button's width for its caption: 12 pixels at the design resolution, the caption, a picture.
    const qreal scale = screen() ? screen()->logicalDotsPerInch() / 96.0 : 1.0;
    // The widths are stored in the order New, Duplicate, Edit, Delete, so an index into
    // FButtonWidths means the same button as in this list. At 144 dpi the scale is 1.5 and the
    // margin 18 pixels; with a caption 70 wide and a picture 16 wide the entry is 104.
    for (QPushButton *b : {btnNewItem, btnDupItem, btnEditItem, btnDelItem})
        FButtonWidths << qRound(12 * scale) + b->fontMetrics().horizontalAdvance(NoHotKey(b->text())) +
                             b->iconSize().width();
    // The cast relies on the panel having been created above as a TButtonPanel. The callback is
    // set only now, when the four buttons and their widths exist, so no earlier resize can ask for
    // a layout.
    static_cast<TButtonPanel *>(pnlItemButtons)->OnResize = [this] { LayoutItemButtons(); };

    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(pnlItems, 1);
    rightLayout->addWidget(pnlItemButtons);

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    split->addWidget(pgcTreeSearch);
    split->addWidget(right);
    // When the window grows, the extra width is shared 2 to 3 between the left and right parts.
    // The starting widths are separate: a search page with a size hint of 250 gives 274, which is
    // raised to 300, while a hint of 310 gives 334.
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    // Room for the search criteria beside the list.
    split->setSizes({std::max(300, PhonebookSearch->sizeHint().width() + 24), 480});

    btnClose = new QPushButton(PbTr("&OK"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(btnClose);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(split, 1);
    layout->addLayout(bottom);

    // The actions and the context menu.
    auto makeAction = [this](const char *Name, const QString &Caption, const QKeySequence &Key = {}) {
        auto *a = new QAction(Caption, this);
        a->setObjectName(QString::fromLatin1(Name));
        a->setShortcut(Key);
        // The keys are read by the tree and the list themselves.
        a->setShortcutContext(Qt::WidgetShortcut);
        return a;
    };
    const QString more = QStringLiteral("...");
    actNewBook = makeAction("actNewBook", PbTr("New &address book") + more);
    actNewFolder = makeAction("actNewFolder", PbTr("New &folder") + more);
    actNewEntry = makeAction("actNewEntry", PbTr("&New entry") + more, QKeySequence(Qt::Key_Insert));
    actCut = makeAction("actCut", PbTr("Cut"), QKeySequence(Qt::CTRL | Qt::Key_X));
    actCancelCut = makeAction("actCancelCut", PbTr("Cancel cut"), QKeySequence(Qt::Key_Escape));
    actCopy = makeAction("actCopy", PbTr("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C));
    actPaste = makeAction("actPaste", PbTr("Paste"), QKeySequence(Qt::CTRL | Qt::Key_V));
    actDelete = makeAction("actDelete", PbTr("&Delete"), QKeySequence(Qt::Key_Delete));
    actRename = makeAction("actRename", PbTr("Rename"), QKeySequence(Qt::Key_F2));
    actViewIcons = makeAction("actViewIcons", PbTr("Icons"));
    actViewList = makeAction("actViewList", PbTr("List"));
    actViewDetails = makeAction("actViewDetails", PbTr("Detailed list"));
    actExport = makeAction("actExport", PbTr("E&xport") + more);
    actProperties = makeAction("actProperties", PbTr("Properties") + more);
    actNoNumberAnalysis = makeAction("actNoNumberAnalysis", PbTr("No number analysis"));
    actNoNumberAnalysis->setCheckable(true);
    // The texts of these five actions are read from the buttons, so the buttons must have been
    // created first.
    actDelBook = makeAction("actDelBook", btnDelBook->toolTip());
    actDelFolder = makeAction("actDelFolder", btnDelFolder->toolTip());
    actDuplicate = makeAction("actDuplicate", btnDupItem->text());
    actEditEntry = makeAction("actEditEntry", btnEditItem->text());
    actDelEntry = makeAction("actDelEntry", btnDelItem->text());
    // An action group is exclusive unless told otherwise, so checking one view style unchecks the
    // other.
    FViewGroup = new QActionGroup(this);
    for (QAction *a : {actViewIcons, actViewList, actViewDetails}) {
        a->setCheckable(true);
        FViewGroup->addAction(a);
    }
    // Matches the page made current in pnlItems above. setChecked does not emit triggered, so it
    // never runs SetViewStyle by itself.
    actViewDetails->setChecked(true);

    pumMain = new QMenu(this);
    pumMain->setObjectName(QStringLiteral("pumMain"));
    mnuNew = pumMain->addMenu(PbTr("&New"));
    mnuNew->setObjectName(QStringLiteral("mnuNew"));
    mnuNew->addAction(actNewBook);
    mnuNew->addAction(actNewFolder);
    pumMain->addAction(actNewEntry);
    pumMain->addSeparator();
    pumMain->addAction(actCut);
    pumMain->addAction(actCancelCut);
    pumMain->addAction(actCopy);
    pumMain->addAction(actPaste);
    pumMain->addSeparator();
    pumMain->addAction(actDelete);
    pumMain->addAction(actRename);
    pumMain->addSeparator();
    mnuView = pumMain->addMenu(PbTr("View"));
    mnuView->setObjectName(QStringLiteral("mnuView"));
    mnuView->addAction(actViewIcons);
    mnuView->addAction(actViewList);
    mnuView->addAction(actViewDetails);
    pumMain->addAction(actExport);
    pumMain->addSeparator();
    pumMain->addAction(actProperties);
    pumMain->addAction(actNoNumberAnalysis);

    pumDrop = new QMenu(this);
    pumDrop->setObjectName(QStringLiteral("pumDrop"));
    actDropCopy = pumDrop->addAction(PbTr("Copy here"));
    actDropCopy->setObjectName(QStringLiteral("actDropCopy"));
    actDropMove = pumDrop->addAction(PbTr("Move here"));
    actDropMove->setObjectName(QStringLiteral("actDropMove"));
    pumDrop->setDefaultAction(actDropMove);
    pumDrop->addSeparator();
    actDropCancel = pumDrop->addAction(PbTr("Cancel"));
    actDropCancel->setObjectName(QStringLiteral("actDropCancel"));

    // What the actions do. The commands of books, folders and marks come with their own window code.
    auto run = [this](QAction *a, std::function<void()> f) {
        // FSuspended is read when the action fires, not when it is connected, so the commands
        // wired through here do nothing while the window is suspended. The view styles and the
        // number analysis are connected directly below and skip this test. The inner lambda holds
        // its own copy of f, because the parameter is gone when run returns.
        connect(a, &QAction::triggered, this, [this, f] {
            if (!FSuspended)
                f();
        });
    };
    run(actNewEntry, [this] { NewEntry(); });
    run(actProperties, [this] { EditEntry(); });
    run(actEditEntry, [this] { EditEntry(); });
    run(actDuplicate, [this] { DuplicateEntry(); });
    run(actExport, [this] { Export(); });
    run(actNewFolder, [this] { NewFolder(); });
    run(actNewBook, [this] { NewBook(); });
    run(actRename, [this] { StartRename(); });
    run(actDelete, [this] { DeleteCmd(); });
    run(actDelBook, [this] { DeleteNode(TargetNode()); });
    run(actDelFolder, [this] { DeleteNode(TargetNode()); });
    run(actDelEntry, [this] { DeleteSelectedEntries(); });
    run(actCut, [this] {
        // The look of an earlier cut is cleared in the pane that is active now, before the new
        // selection is marked. The cast gives both branches of the choice the common type QWidget.
        ClearCutLook(FFocusedPane == fpTree ? static_cast<QWidget *>(tvBooks) : pnlItems->currentWidget());
        MarkSelected(true);
    });
    run(actCopy, [this] { MarkSelected(false); });
    run(actCancelCut, [this] { CancelCut(); });
    run(actPaste, [this] { Paste(); });
    connect(actViewIcons, &QAction::triggered, this, [this] { SetViewStyle(vsIcons); });
    connect(actViewList, &QAction::triggered, this, [this] { SetViewStyle(vsList); });
    connect(actViewDetails, &QAction::triggered, this, [this] { SetViewStyle(vsDetails); });
    connect(actNoNumberAnalysis, &QAction::triggered, this, [this](bool Checked) { NoNumberAnalysisClick(Checked); });
    // The shared actions are shown again outside the menu (a hidden action is also a disabled one).
    connect(pumMain, &QMenu::aboutToHide, this, [this] { ShowMenuActions(); });
    // The buttons go through the actions instead of calling the commands, so a click and a menu
    // choice pass the same FSuspended test.
    connect(btnNewItem, &QPushButton::clicked, actNewEntry, &QAction::trigger);
    connect(btnDupItem, &QPushButton::clicked, actDuplicate, &QAction::trigger);
    connect(btnEditItem, &QPushButton::clicked, actEditEntry, &QAction::trigger);
    connect(btnDelItem, &QPushButton::clicked, actDelEntry, &QAction::trigger);
    connect(btnNewBook, &QToolButton::clicked, actNewBook, &QAction::trigger);
    connect(btnNewFolder, &QToolButton::clicked, actNewFolder, &QAction::trigger);
    connect(btnDelBook, &QToolButton::clicked, actDelBook, &QAction::trigger);
    connect(btnDelFolder, &QToolButton::clicked, actDelFolder, &QAction::trigger);
    // Any change to one of these actions refreshes the buttons, so code that enables or hides an
    // action need not touch the button that goes with it.
    for (QAction *a : {actNewBook, actNewFolder, actNewEntry, actCut, actCancelCut, actCopy, actPaste, actDelete,
                       actRename, actExport, actProperties, actNoNumberAnalysis, actDelBook, actDelFolder,
                       actDuplicate, actEditEntry, actDelEntry})
        connect(a, &QAction::changed, this, [this] { UpdateButtons(); });

    // The tree and the list.
    connect(tvBooks, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *Current) {
        // FQuiet is a counter, not a flag: any value above zero means that code is changing the
        // tree and the signal is to be ignored.
        if (!FQuiet)
            tvBooksChange(Current);
    });
    connect(tvBooks, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *Node) {
        if (FQuiet)
            return;
        // Read once the event that opened it is done: the tree opens the parents of a node being made
        // current, and a read that finds a folder gone frees nodes, that one perhaps. A node opened by its
        // arrow before it was read shows its folders too.
        QMetaObject::invokeMethod(
            this,
            [this, Node] {
                // The node may have been freed or closed again between the signal and this queued
                // call, so both are tested before it is read. ExpandNode may free it in turn,
                // hence the second IsLive before the level below is read. With this window as the
                // context object, Qt drops the call if the window is destroyed first.
                if (IsLive(Node) && Node->isExpanded() && ExpandNode(Node, false) && IsLive(Node))
                    ReadLevelBelow(Node);
            },
            Qt::QueuedConnection);
    });
    connect(tvBooks, &QTreeWidget::customContextMenuRequested, this,
            [this](const QPoint &Pos) { PopupAt(tvBooks, Pos, true); });
    for (QAbstractItemView *view : std::initializer_list<QAbstractItemView *>{lvItems, lvItemsIcons}) {
        connect(view, &QAbstractItemView::customContextMenuRequested, this,
                [this, view](const QPoint &Pos) { PopupAt(view, Pos, false); });
        connect(view, &QAbstractItemView::doubleClicked, this, [this] {
            // A double click still opens the entry when the search page is the focused pane,
            // although the commands wired through run are held back then.
            if (!FSuspended || FFocusedPane == fpSearch)
                EditEntry();
        });
        // Both objects are watched because Qt sends key events to the view but mouse and paint
        // events to its viewport.
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
    }
    connect(lvItems->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateListActions(); });
    // A click on a header only calls SortBy; the view's own sorting is not switched on.
    connect(lvItems->header(), &QHeaderView::sectionClicked, this, [this](int Column) { SortBy(Column); });
    // Widths the administrator sets are kept for the window's life; until then the columns fit.
    // (The stretched last column follows the window: only the fitted columns count.)
    connect(lvItems->header(), &QHeaderView::sectionResized, this, [this](int Column) {
        // FFitting marks a resize made by the code that fits the columns. Without that test the
        // first automatic fit would count as a width chosen by the administrator and stop later
        // ones.
        if (!FFitting && (Column == 1 || Column == 2))
            FWidthsSet = true;
    });
    tvBooks->installEventFilter(this);
    tvBooks->viewport()->installEventFilter(this);
    cbOrgAreas->installEventFilter(this);
    edtName->installEventFilter(this);
    connect(pgcTreeSearch, &QTabWidget::currentChanged, this, [this](int Index) { PageChanged(Index); });
    // Entering the search page suspends the window's actions.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *Now) {
        // Now is null when the application loses the focus, and then the state stays as it was.
        // This handler only sets the suspension; moving the focus out of the search page does not
        // lift it here.
        if (Now && tbsSearch->isAncestorOf(Now)) {
            FFocusedPane = fpSearch;
            FSuspended = true;
        }
    });

    // 3. The system scope for "modify" (or "own") on the system address books.
    TAdminUser *user = CurrentUser();
    // Either right is enough to reach the scope. Managing whole books needs "own", which
    // EnterSystem tests separately. Without a current user this scope and the organisation areas
    // stay hidden.
    if (user && (user->HasRight(QStringLiteral("modify"), QStringLiteral("phoneBookGlobal")) ||
                 user->HasRight(QStringLiteral("own"), QStringLiteral("phoneBookGlobal")))) {
        rbSystem->show();
        rbSystem->setEnabled(true);
    }
    // 4. The organisation areas by their shown names.
    if (user && user->HasRight(QStringLiteral("modify"), QStringLiteral("phoneBookOrgArea"))) {
        TRQObjectList &areas = user->GetAccessibleAreas();
        if (areas.Count() > 0) {
            int chosen = -1;
            for (TRQObject *o : areas) {
                // The count before the item is added is the index it will get: if the third area
                // is the current one, chosen becomes 2.
                if (o == user->CurrentArea())
                    chosen = cbOrgAreas->count();
                // The item keeps a bare pointer to the area, which GetSelectedOrgArea and
                // OrgAreaChanged read back. The combo box does not own it, so the area objects
                // have to live as long as the items do.
                cbOrgAreas->addItem(o->GuiName(), QVariant::fromValue<void *>(o));
            }
            rbOrgArea->show();
            rbOrgArea->setEnabled(true);
            cbOrgAreas->show();
            // With a single area there is nothing to choose, so the box shows its name but stays
            // disabled. From two areas on it can be used.
            cbOrgAreas->setEnabled(areas.Count() >= 2);
            // The width is that of the text plus the button's height plus 6: a text 120 wide on a
            // button 20 high gives 146.
            rbOrgArea->setFixedWidth(rbOrgArea->fontMetrics().horizontalAdvance(rbOrgArea->text()) +
                                     rbOrgArea->sizeHint().height() + 6);
            // If the user's current area is not among the accessible ones, chosen is still -1 and
            // the first area is taken. The index signal is not connected yet, so nothing is
            // loaded.
            cbOrgAreas->setCurrentIndex(chosen >= 0 ? chosen : 0);
            if (cbOrgAreas->isEnabled())
                rbOrgArea->setFocusPolicy(Qt::ClickFocus);
        }
    }
    // The scope signals are connected only after the controls are filled, so none of the setup
    // above loads books. A change of scope toggles two buttons, the old one off and the new one
    // on; the On test lets only the new one act.
    connect(rbPersonal, &QRadioButton::toggled, this, [this](bool On) {
        if (On)
            EnterPersonal();
    });
    connect(rbOrgArea, &QRadioButton::toggled, this, [this](bool On) {
        if (On)
            EnterOrgArea();
    });
    connect(rbSystem, &QRadioButton::toggled, this, [this](bool On) {
        if (On)
            EnterSystem();
    });
    connect(cbOrgAreas, &QComboBox::currentIndexChanged, this, [this] {
        // The box can change its index while another scope is chosen; the area is then loaded
        // later, when EnterOrgArea runs.
        if (rbOrgArea->isChecked())
            OrgAreaChanged();
    });

    // Puts the actions into their state for no node and no selection, so they are right even if
    // the first load fails.
    UpdateTreeActions(nullptr);
    UpdateListActions();
    // 5. The personal scope.
    EnterPersonal();
}

// The order runs from users to what they use: dialogs, list rows, tree nodes and the search page's
// books go before the book objects. Freeing FBooks any earlier would leave them pointing at
// deleted objects.
TPhonebookAdminFrm::~TPhonebookAdminFrm()
{
    CloseDialogs();
    RegisterPhonebookWindow(nullptr);
    ClearItems();
    // Never lowered again: clearing the tree can emit currentItemChanged, which would otherwise
    // start tvBooksChange in the middle of the teardown.
    ++FQuiet;
    // Emptied before the nodes are deleted, so no address of a deleted node remains listed as
    // live.
    FLiveNodes.clear();
    tvBooks->clear();
    PhonebookSearch->ClearBooks();
    if (FBooks) {
        FBooks->FreeObjects();
        delete FBooks;
        FBooks = nullptr;
    }
}

void TPhonebookAdminFrm::keyPressEvent(QKeyEvent *Event)
{
    // Escape cancels a cut; it does not close the window (OK does).
    if (Event->key() == Qt::Key_Escape && (Event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // The event ends here even when the window is suspended, because QDialog would answer a
        // plain Escape by rejecting the dialog. The keypad modifier is masked out in the test
        // above, while Escape with Shift or Ctrl goes on to QDialog.
        if (!FSuspended)
            CancelCut();
        return;
    }
    QDialog::keyPressEvent(Event);
}

// accept and reject both end in done, so the dependent dialogs are closed here whichever way the
// window is finished.
void TPhonebookAdminFrm::done(int Result)
{
    CloseDialogs();
    QDialog::done(Result);
}

// ---- Scopes --------------------------------------------------------------------------------------------

TOrgArea *TPhonebookAdminFrm::GetSelectedOrgArea() const
{
    // Null in the other two scopes, and also when the box is empty and its index is -1. Callers
    // have to allow for both.
    if (!rbOrgArea->isChecked() || cbOrgAreas->currentIndex() < 0)
        return nullptr;
    return static_cast<TOrgArea *>(cbOrgAreas->currentData().value<void *>());
}

QTreeWidgetItem *TPhonebookAdminFrm::TargetNode() const
{
    // The node a context menu was opened for goes before the current one, so a command can act on
    // a node that is not selected. Once that node is no longer live, the current item is used,
    // which may be null; Export, for one, tests for that.
    if (IsLive(FMenuNode))
        return FMenuNode;
    return tvBooks->currentItem();
}

TPhoneBookType TPhonebookAdminFrm::SelectedScope() const
{
    if (rbSystem->isChecked())
        return pbSystem;
    if (rbPersonal->isChecked())
        return pbUser;
    // The organisation area is the remaining case: it is reported whenever neither of the other
    // two buttons is checked.
    return pbOrgArea;
}

void TPhonebookAdminFrm::EnterScope(TPhoneBookType Scope)
{
    switch (Scope) {
    case pbSystem:
        EnterSystem();
        break;
    case pbOrgArea:
        EnterOrgArea();
        break;
    case pbUser:
        EnterPersonal();
        break;
    }
}

// The personal scope is the only one that creates a missing book: if loading succeeds but finds
// none, one is made in the database, shown in the tree and passed to the search page.
void TPhonebookAdminFrm::EnterPersonal()
{
    CloseDialogs();
    rbPersonal->setChecked(true);
    FCanManageBooks = false;
    // On failure the method leaves at once. FBooks is used below without a test, so it relies on
    // LoadBooks returning true only when the list exists.
    if (!LoadBooks(QString(), pbUser))
        return;
    if (FBooks->Count() == 0) {
        // The administrator's own book, named after the user id.
        try {
            auto *book = TRQPhonebookRootFolder::CreateInDB(QString(), true, pbUser, PhonebookActiveUser());
            // From here the list holds the book, and the destructor releases it together with the
            // others through FreeObjects.
            FBooks->AddBook(book);
            QTreeWidgetItem *node = AddNode(nullptr, book);
            ExpandNode(node);
            tvBooks->sortItems(0, Qt::AscendingOrder);
            PhonebookSearch->FillBooks(*FBooks);
            // ExpandNode above may have freed the node, so it is made current only if it is still
            // live.
            if (IsLive(node))
                tvBooks->setCurrentItem(node);
        } catch (const std::exception &e) {
            ShowMessage(PbFmt("Could not create personal address book because: %s", {ErrorText(e)}));
        }
    }
    // Called directly because currentItemChanged is silent when the current item stays the same,
    // or when there is none. After a failed creation this passes null.
    tvBooksChange(tvBooks->currentItem());
}

void TPhonebookAdminFrm::EnterOrgArea()
{
    CloseDialogs();
    rbOrgArea->setChecked(true);
    // Without a user the result is false. A user with only "modify" may enter the scope but not
    // manage its books.
    FCanManageBooks = CurrentUser() && CurrentUser()->HasRight(QStringLiteral("own"), QStringLiteral("phoneBookOrgArea"));
    // A new book can be made only with the "own" right and only while the tree page is in front.
    actNewBook->setEnabled(FCanManageBooks && pgcTreeSearch->currentWidget() == tbsTree);
    // The loading is shared with the combo box's index signal, so choosing the scope and choosing
    // another area follow the same path.
    OrgAreaChanged();
    if (cbOrgAreas->isEnabled())
        cbOrgAreas->setFocus();
}

void TPhonebookAdminFrm::OrgAreaChanged()
{
    // The marks go first, before the books of another area are loaded, and they go even if there
    // is no area to load.
    FMarks->Clear();
    CloseDialogs();
    if (cbOrgAreas->currentIndex() < 0)
        return;
    auto *area = static_cast<TOrgArea *>(cbOrgAreas->currentData().value<void *>());
    // The area's DBName tells LoadBooks whose books to read. If the load fails, tvBooksChange is
    // not called.
    if (area && LoadBooks(area->DBName(), pbOrgArea))
        tvBooksChange(tvBooks->currentItem());
}

void TPhonebookAdminFrm::EnterSystem()
{
    CloseDialogs();
    rbSystem->setChecked(true);
    // The same split as for organisation areas: "modify" opens the scope, while managing its books
    // takes "own", here on phoneBookGlobal.
    FCanManageBooks = CurrentUser() && CurrentUser()->HasRight(QStringLiteral("own"), QStringLiteral("phoneBookGlobal"));
    if (LoadBooks(QString(), pbSystem))
        tvBooksChange(tvBooks->currentItem());
    // Set after the load and tvBooksChange, so the state given here is the last one this method
    // leaves, and it is set even when the load fails.
    actNewBook->setEnabled(FCanManageBooks && pgcTreeSearch->currentWidget() == tbsTree);
}
