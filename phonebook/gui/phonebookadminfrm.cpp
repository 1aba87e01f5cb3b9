#include "phonebookadminfrm.h"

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

namespace {

constexpr int FolderRole = Qt::UserRole + 1;
constexpr int EntryRole = Qt::UserRole + 2;

enum TPicture { picBook, picFolder, picOpenFolder, picEntry, picNewBook, picNewFolder, picDelete, picEdit, picDup };

// The window's pictures, drawn once.
QIcon Picture(TPicture Kind)
{
    static QHash<int, QIcon> drawn;
    if (auto it = drawn.constFind(Kind); it != drawn.constEnd())
        return *it;
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor outline(60, 60, 60);
    auto folder = [&](bool open) {
        p.setPen(outline);
        p.setBrush(QColor(240, 200, 80));
        p.drawRect(QRectF(1.5, 4.5, 13, 9));
        p.drawRect(QRectF(1.5, 2.5, 5, 2));
        if (open) {
            p.setBrush(QColor(255, 225, 130));
            QPainterPath path;
            path.moveTo(3.5, 7.5);
            path.lineTo(15.5, 7.5);
            path.lineTo(13.5, 13.5);
            path.lineTo(1.5, 13.5);
            path.closeSubpath();
            p.drawPath(path);
        }
    };
    auto book = [&] {
        p.setPen(outline);
        p.setBrush(QColor(70, 110, 180));
        p.drawRect(QRectF(3.5, 1.5, 10, 13));
        p.setBrush(QColor(40, 70, 130));
        p.drawRect(QRectF(3.5, 1.5, 2, 13));
        p.setPen(Qt::white);
        p.drawLine(QPointF(7.5, 5.5), QPointF(11.5, 5.5));
    };
    auto person = [&] {
        p.setPen(outline);
        p.setBrush(QColor(120, 170, 220));
        p.drawEllipse(QRectF(5.5, 1.5, 5, 5));
        p.drawRoundedRect(QRectF(3.5, 8.5, 9, 6), 2, 2);
    };
    auto plus = [&] {
        p.setPen(QPen(QColor(0, 140, 0), 2));
        p.drawLine(QPointF(12, 9), QPointF(12, 15));
        p.drawLine(QPointF(9, 12), QPointF(15, 12));
    };
    switch (Kind) {
    case picBook:
        book();
        break;
    case picFolder:
        folder(false);
        break;
    case picOpenFolder:
        folder(true);
        break;
    case picEntry:
        person();
        break;
    case picNewBook:
        book();
        plus();
        break;
    case picNewFolder:
        folder(false);
        plus();
        break;
    case picDelete:
        p.setPen(QPen(QColor(200, 30, 30), 2.5));
        p.drawLine(QPointF(3, 3), QPointF(13, 13));
        p.drawLine(QPointF(13, 3), QPointF(3, 13));
        break;
    case picEdit:
        person();
        p.setPen(QPen(QColor(150, 90, 20), 2));
        p.drawLine(QPointF(9, 15), QPointF(15, 9));
        break;
    case picDup:
        p.setPen(outline);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 1.5, 9, 10));
        p.drawRect(QRectF(5.5, 4.5, 9, 10));
        break;
    }
    p.end();
    return drawn[Kind] = QIcon(pixmap);
}

QString PbTr(const char *Text)
{
    return QCoreApplication::translate("TPhonebookAdminFrm", Text);
}

// The text with each "%s" replaced by the next argument, and "\n\r" shown as one line break.
QString PbFmt(const char *Text, const QStringList &Args = {})
{
    QString in = PbTr(Text).replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    QString out;
    int arg = 0;
    for (int i = 0; i < in.size(); ++i) {
        if (in[i] == QLatin1Char('%') && i + 1 < in.size() && in[i + 1] == QLatin1Char('s')) {
            out += arg < Args.size() ? Args[arg] : QString();
            ++arg;
            ++i;
        } else {
            out += in[i];
        }
    }
    return out;
}

// A caption without its hotkey mark.
QString NoHotKey(const QString &Caption)
{
    QString s = Caption;
    s.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    s.remove(QLatin1Char('&'));
    s.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return s;
}

QString ErrorText(const std::exception &E)
{
    if (const auto *rq = dynamic_cast<const ERQException *>(&E))
        return rq->Message();
    return QString::fromUtf8(E.what());
}

// A node of the tree, sorted by text without regard to case.
class TPbNode : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem &Other) const override
    {
        static const QCollator collator = [] {
            QCollator c;
            c.setCaseSensitivity(Qt::CaseInsensitive);
            return c;
        }();
        return collator.compare(text(0), Other.text(0)) < 0;
    }
};

// The panel of the list buttons: lays them out itself.
class TButtonPanel : public QWidget
{
public:
    std::function<void()> OnResize;
    using QWidget::QWidget;
    QSize sizeHint() const override { return {320, fontMetrics().height() + 16}; }
    QSize minimumSizeHint() const override { return {80, fontMetrics().height() + 16}; }

protected:
    void resizeEvent(QResizeEvent *Event) override
    {
        QWidget::resizeEvent(Event);
        if (OnResize)
            OnResize();
    }
};

} // namespace

// ---- Creation ------------------------------------------------------------------------------------------

TPhonebookAdminFrm::TPhonebookAdminFrm(QWidget *Owner) : QDialog(Owner)
{
    // 1. The phonebook window: the dialogs report here.
    RegisterPhonebookWindow(this);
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
    rbPersonal->setChecked(true);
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
    edtName = new QLineEdit(tvBooks->viewport());
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setMaxLength(30);
    edtName->hide();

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
    lvItems->setColumnHidden(0, true);
    lvItemsIcons = new QListView(pnlItems);
    lvItemsIcons->setObjectName(QStringLiteral("lvItemsIcons"));
    lvItemsIcons->setAccessibleName(PbTr("Entries"));
    lvItemsIcons->setModel(FItemModel);
    lvItemsIcons->setModelColumn(0);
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
        b->setAutoDefault(false);
        return b;
    };
    btnNewItem = makeButton("btnNewItem", "&New entry", picEntry, "Create a new empty entry.");
    btnDupItem = makeButton("btnDupItem", "D&uplicate", picDup, "Create a new entry, using the selected entry as a template.");
    btnEditItem = makeButton("btnEditItem", "&Edit entry", picEdit, "Edit the selected entry.");
    btnDelItem = makeButton("btnDelItem", "&Delete entry", picDelete, "Delete the selected entries.");
    // 2. Each list button's width for its caption: 12 pixels at the design resolution, the caption, a picture.
    const qreal scale = screen() ? screen()->logicalDotsPerInch() / 96.0 : 1.0;
    for (QPushButton *b : {btnNewItem, btnDupItem, btnEditItem, btnDelItem})
        FButtonWidths << qRound(12 * scale) + b->fontMetrics().horizontalAdvance(NoHotKey(b->text())) +
                             b->iconSize().width();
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
    actDelBook = makeAction("actDelBook", btnDelBook->toolTip());
    actDelFolder = makeAction("actDelFolder", btnDelFolder->toolTip());
    actDuplicate = makeAction("actDuplicate", btnDupItem->text());
    actEditEntry = makeAction("actEditEntry", btnEditItem->text());
    actDelEntry = makeAction("actDelEntry", btnDelItem->text());
    FViewGroup = new QActionGroup(this);
    for (QAction *a : {actViewIcons, actViewList, actViewDetails}) {
        a->setCheckable(true);
        FViewGroup->addAction(a);
    }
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
    connect(btnNewItem, &QPushButton::clicked, actNewEntry, &QAction::trigger);
    connect(btnDupItem, &QPushButton::clicked, actDuplicate, &QAction::trigger);
    connect(btnEditItem, &QPushButton::clicked, actEditEntry, &QAction::trigger);
    connect(btnDelItem, &QPushButton::clicked, actDelEntry, &QAction::trigger);
    connect(btnNewBook, &QToolButton::clicked, actNewBook, &QAction::trigger);
    connect(btnNewFolder, &QToolButton::clicked, actNewFolder, &QAction::trigger);
    connect(btnDelBook, &QToolButton::clicked, actDelBook, &QAction::trigger);
    connect(btnDelFolder, &QToolButton::clicked, actDelFolder, &QAction::trigger);
    for (QAction *a : {actNewBook, actNewFolder, actNewEntry, actCut, actCancelCut, actCopy, actPaste, actDelete,
                       actRename, actExport, actProperties, actNoNumberAnalysis, actDelBook, actDelFolder,
                       actDuplicate, actEditEntry, actDelEntry})
        connect(a, &QAction::changed, this, [this] { UpdateButtons(); });

    // The tree and the list.
    connect(tvBooks, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *Current) {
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
            if (!FSuspended || FFocusedPane == fpSearch)
                EditEntry();
        });
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
    }
    connect(lvItems->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateListActions(); });
    connect(lvItems->header(), &QHeaderView::sectionClicked, this, [this](int Column) { SortBy(Column); });
    // Widths the administrator sets are kept for the window's life; until then the columns fit.
    // (The stretched last column follows the window: only the fitted columns count.)
    connect(lvItems->header(), &QHeaderView::sectionResized, this, [this](int Column) {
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
        if (Now && tbsSearch->isAncestorOf(Now)) {
            FFocusedPane = fpSearch;
            FSuspended = true;
        }
    });

    // 3. The system scope for "modify" (or "own") on the system address books.
    TAdminUser *user = CurrentUser();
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
                if (o == user->CurrentArea())
                    chosen = cbOrgAreas->count();
                cbOrgAreas->addItem(o->GuiName(), QVariant::fromValue<void *>(o));
            }
            rbOrgArea->show();
            rbOrgArea->setEnabled(true);
            cbOrgAreas->show();
            cbOrgAreas->setEnabled(areas.Count() >= 2);
            rbOrgArea->setFixedWidth(rbOrgArea->fontMetrics().horizontalAdvance(rbOrgArea->text()) +
                                     rbOrgArea->sizeHint().height() + 6);
            cbOrgAreas->setCurrentIndex(chosen >= 0 ? chosen : 0);
            if (cbOrgAreas->isEnabled())
                rbOrgArea->setFocusPolicy(Qt::ClickFocus);
        }
    }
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
        if (rbOrgArea->isChecked())
            OrgAreaChanged();
    });

    UpdateTreeActions(nullptr);
    UpdateListActions();
    // 5. The personal scope.
    EnterPersonal();
}

TPhonebookAdminFrm::~TPhonebookAdminFrm()
{
    CloseDialogs();
    RegisterPhonebookWindow(nullptr);
    ClearItems();
    ++FQuiet;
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
        if (!FSuspended)
            CancelCut();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TPhonebookAdminFrm::done(int Result)
{
    CloseDialogs();
    QDialog::done(Result);
}

// ---- Scopes --------------------------------------------------------------------------------------------

TOrgArea *TPhonebookAdminFrm::GetSelectedOrgArea() const
{
    if (!rbOrgArea->isChecked() || cbOrgAreas->currentIndex() < 0)
        return nullptr;
    return static_cast<TOrgArea *>(cbOrgAreas->currentData().value<void *>());
}

QTreeWidgetItem *TPhonebookAdminFrm::TargetNode() const
{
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

void TPhonebookAdminFrm::EnterPersonal()
{
    CloseDialogs();
    rbPersonal->setChecked(true);
    FCanManageBooks = false;
    if (!LoadBooks(QString(), pbUser))
        return;
    if (FBooks->Count() == 0) {
        // The administrator's own book, named after the user id.
        try {
            auto *book = TRQPhonebookRootFolder::CreateInDB(QString(), true, pbUser, PhonebookActiveUser());
            FBooks->AddBook(book);
            QTreeWidgetItem *node = AddNode(nullptr, book);
            ExpandNode(node);
            tvBooks->sortItems(0, Qt::AscendingOrder);
            PhonebookSearch->FillBooks(*FBooks);
            if (IsLive(node))
                tvBooks->setCurrentItem(node);
        } catch (const std::exception &e) {
            ShowMessage(PbFmt("Could not create personal address book because: %s", {ErrorText(e)}));
        }
    }
    tvBooksChange(tvBooks->currentItem());
}

void TPhonebookAdminFrm::EnterOrgArea()
{
    CloseDialogs();
    rbOrgArea->setChecked(true);
    FCanManageBooks = CurrentUser() && CurrentUser()->HasRight(QStringLiteral("own"), QStringLiteral("phoneBookOrgArea"));
    actNewBook->setEnabled(FCanManageBooks && pgcTreeSearch->currentWidget() == tbsTree);
    OrgAreaChanged();
    if (cbOrgAreas->isEnabled())
        cbOrgAreas->setFocus();
}

void TPhonebookAdminFrm::OrgAreaChanged()
{
    FMarks->Clear();
    CloseDialogs();
    if (cbOrgAreas->currentIndex() < 0)
        return;
    auto *area = static_cast<TOrgArea *>(cbOrgAreas->currentData().value<void *>());
    if (area && LoadBooks(area->DBName(), pbOrgArea))
        tvBooksChange(tvBooks->currentItem());
}

void TPhonebookAdminFrm::EnterSystem()
{
    CloseDialogs();
    rbSystem->setChecked(true);
    FCanManageBooks = CurrentUser() && CurrentUser()->HasRight(QStringLiteral("own"), QStringLiteral("phoneBookGlobal"));
    if (LoadBooks(QString(), pbSystem))
        tvBooksChange(tvBooks->currentItem());
    actNewBook->setEnabled(FCanManageBooks && pgcTreeSearch->currentWidget() == tbsTree);
}

// ---- Books and nodes -----------------------------------------------------------------------------------

void TPhonebookAdminFrm::FreeBooks()
{
    if (!FBooks)
        return;
    FMarks->Clear();
    ReleaseBelow(nullptr, true);
    ++FQuiet;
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

bool TPhonebookAdminFrm::LoadBooks(const QString &OrgAreaName, TPhoneBookType Scope)
{
    FMarks->Clear();
    FreeBooks();
    try {
        FBooks = new TRQPhonebookList(OrgAreaName, Scope);
    } catch (const std::exception &e) {
        FBooks = new TRQPhonebookList(Scope);
        if (Scope == pbOrgArea)
            ShowMessage(PbFmt("Could not download address books in %s because: %s", {OrgAreaName, ErrorText(e)}));
        else
            ShowMessage(PbFmt("Could not download %s because: %s",
                              {Scope == pbUser ? PbTr("Personal") : PbTr("System global"), ErrorText(e)}));
        return false;
    }
    QList<QTreeWidgetItem *> roots;
    for (TRQObject *o : *FBooks)
        roots << AddNode(nullptr, static_cast<TRQPhonebookFolder *>(o));
    for (QTreeWidgetItem *node : roots) {
        if (!IsLive(node) || !ExpandNode(node) || !IsLive(node))
            continue;
        ++FQuiet;
        node->setExpanded(true);
        --FQuiet;
        ReadLevelBelow(node);
    }
    tvBooks->sortItems(0, Qt::AscendingOrder);
    if (!tvBooks->currentItem() && tvBooks->topLevelItemCount() > 0) {
        ++FQuiet;
        tvBooks->setCurrentItem(tvBooks->topLevelItem(0));
        --FQuiet;
    }
    ShowFolderItems();
    PhonebookSearch->FillBooks(*FBooks);
    return true;
}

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
    node->setChildIndicatorPolicy(Folder->Loaded() ? QTreeWidgetItem::DontShowIndicatorWhenChildless
                                                   : QTreeWidgetItem::ShowIndicator);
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
    return Node ? static_cast<TRQPhonebookFolder *>(Node->data(0, FolderRole).value<void *>()) : nullptr;
}

QTreeWidgetItem *TPhonebookAdminFrm::NodeOf(const TRQPhonebookFolder *Folder) const
{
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
    if (tvBooks->currentItem() && all.contains(tvBooks->currentItem()))
        tvBooks->setCurrentItem(Node->parent());
    delete Node;
    --FQuiet;
}

void TPhonebookAdminFrm::DropBook(QTreeWidgetItem *Node)
{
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

void TPhonebookAdminFrm::ReleaseBelow(TRQPhonebookObject *Obj, bool Inclusive, bool ClearList)
{
    // Obj null: everything of the books.
    auto below = [Obj, Inclusive](const TRQPhonebookObject *O) {
        if (!O)
            return false;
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
    if (ClearList && !FListFromSearch)
        ClearItems();
}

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
    if (Node->childCount() == 0) {
        for (TRQObject *o : NodeFolder(Node)->Items())
            if (auto *sub = dynamic_cast<TRQPhonebookFolder *>(o))
                AddNode(Node, sub);
    }
    return true;
}

void TPhonebookAdminFrm::ReadLevelBelow(QTreeWidgetItem *Node)
{
    QList<QTreeWidgetItem *> children;
    for (int i = 0; i < Node->childCount(); ++i)
        children << Node->child(i);
    for (QTreeWidgetItem *c : children)
        if (IsLive(c))
            ExpandNode(c, false);
}

void TPhonebookAdminFrm::ReloadNode(QTreeWidgetItem *Node)
{
    if (!IsLive(Node))
        return;
    TRQPhonebookFolder *folder = NodeFolder(Node);
    const bool expanded = Node->isExpanded();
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
            ReloadNode(Node->parent());
            return;
        }
        ShowMessage(PbFmt("The contents in folder %s could not be updated because: %s",
                          {folder->GuiName(), e.Message()}));
    } catch (const std::exception &e) {
        ShowMessage(PbFmt("The contents in folder %s could not be updated because: %s",
                          {folder->GuiName(), ErrorText(e)}));
    }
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
        if (IsLive(Node) && tvBooks->currentItem() == Node)
            ShowFolderItems();
    } else if (IsLive(Node) && tvBooks->currentItem() == Node && pgcTreeSearch->currentWidget() == tbsTree) {
        // A folder that could not be read shows no entries, never those of the folder before.
        ClearItems();
        UpdateListActions();
    }
    UpdateTreeActions(tvBooks->currentItem());
}

void TPhonebookAdminFrm::UpdateTreeActions(QTreeWidgetItem *Node)
{
    const bool node = Node != nullptr;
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
    if (ItemCount() > 0 && SelectedRows().isEmpty()) {
        const QModelIndex first = FItemModel->index(0, 0);
        lvItems->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect |
                                                              QItemSelectionModel::Rows);
    }
    UpdateListActions();
}

void TPhonebookAdminFrm::PageChanged(int)
{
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
    ClearItems();
    FFocusedPane = fpTree;
    FSuspended = false;
    EnterScope(SelectedScope());
}

// ---- The list ------------------------------------------------------------------------------------------

void TPhonebookAdminFrm::ClearItems()
{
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
    if (Row < 0 || Row >= FItemModel->rowCount())
        return nullptr;
    return static_cast<TRQPhonebookEntry *>(FItemModel->item(Row, 0)->data(EntryRole).value<void *>());
}

QList<int> TPhonebookAdminFrm::SelectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &i : lvItems->selectionModel()->selectedRows())
        rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TPhonebookAdminFrm::WriteItemRow(int Row, TRQPhonebookEntry *Entry)
{
    const QStringList texts{Entry->GetCommonName(), Entry->Texts().givenName, Entry->Texts().sn, Entry->Texts().uid};
    for (int c = 0; c < 4; ++c)
        FItemModel->item(Row, c)->setText(texts[c]);
}

void TPhonebookAdminFrm::AddItemRow(TRQPhonebookEntry *Entry)
{
    QList<QStandardItem *> cells;
    for (int c = 0; c < 4; ++c)
        cells << new QStandardItem;
    cells[0]->setData(QVariant::fromValue<void *>(Entry), EntryRole);
    cells[0]->setIcon(Picture(picEntry));
    cells[1]->setIcon(Picture(picEntry));
    FItemModel->appendRow(cells);
    WriteItemRow(FItemModel->rowCount() - 1, Entry);
}

void TPhonebookAdminFrm::ShowFolderItems()
{
    if (pgcTreeSearch->currentWidget() == tbsSearch)
        return;
    FListFromSearch = false;
    ClearItems();
    if (QTreeWidgetItem *node = tvBooks->currentItem())
        FillItemList(NodeFolder(node)->Items());
    UpdateListActions();
}

void TPhonebookAdminFrm::FillItemList(const TRQObjectList &Items)
{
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
    option.initFrom(lvItems->viewport());
    option.font = lvItems->font();
    option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    const int icon = lvItems->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, lvItems);
    option.decorationSize = lvItems->iconSize().isValid() ? lvItems->iconSize() : QSize(icon, icon);
    QAbstractItemDelegate *delegate = lvItems->itemDelegate();
    FFitting = true;
    for (int c = 1; c <= 2; ++c) {
        int width = lvItems->header()->sectionSizeHint(c);
        for (int r = 0; r < FItemModel->rowCount(); ++r)
            width = std::max(width, delegate->sizeHint(option, FItemModel->index(r, c)).width());
        lvItems->setColumnWidth(c, width);
    }
    FFitting = false;
}

void TPhonebookAdminFrm::SortBy(int Column)
{
    if (Column == std::abs(FSortColumn))
        FSortColumn = -FSortColumn;
    else
        FSortColumn = Column;
    SortItems();
}

void TPhonebookAdminFrm::SortItems()
{
    const int column = std::abs(FSortColumn);
    if (column > 0)
        lvItems->header()->setSortIndicator(column, FSortColumn < 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
    if (column < 1 || column > 3 || FItemModel->rowCount() < 2)
        return;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    struct TRow
    {
        TRQPhonebookEntry *Entry;
        bool Selected;
        bool Current;
    };
    std::vector<TRow> rows;
    const int current = lvItems->selectionModel()->currentIndex().row();
    const QList<int> selected = SelectedRows();
    for (int r = 0; r < FItemModel->rowCount(); ++r)
        rows.push_back({ItemEntry(r), selected.contains(r), r == current});
    std::stable_sort(rows.begin(), rows.end(), [&](const TRow &A, const TRow &B) {
        const QString &a = A.Entry->Texts().Attr(column == 1 ? 2 : column == 2 ? 1 : 17);
        const QString &b = B.Entry->Texts().Attr(column == 1 ? 2 : column == 2 ? 1 : 17);
        const int cmp = collator.compare(a, b);
        return FSortColumn < 0 ? cmp > 0 : cmp < 0;
    });
    // The marks of the rows follow their entries.
    QList<QPair<TPBRef *, TRQPhonebookObject *>> marked;
    for (int i = 0; i < FMarks->Count(); ++i)
        if (TPBRef *m = FMarks->GetItem(i); m->Item.isValid())
            marked << qMakePair(m, static_cast<TRQPhonebookObject *>(ItemEntry(m->Item.row())));
    const QSignalBlocker block(lvItems->selectionModel());
    ClearItems();
    QItemSelection selection;
    QModelIndex currentIndex;
    for (const TRow &row : rows) {
        AddItemRow(row.Entry);
        const int r = FItemModel->rowCount() - 1;
        if (row.Selected)
            selection.select(FItemModel->index(r, 0), FItemModel->index(r, 3));
        if (row.Current)
            currentIndex = FItemModel->index(r, 0);
    }
    for (const auto &m : marked)
        for (int r = 0; r < FItemModel->rowCount(); ++r)
            if (ItemEntry(r) == m.second) {
                m.first->Item = QPersistentModelIndex(FItemModel->index(r, 0));
                ItemLook(r);
            }
    if (currentIndex.isValid())
        lvItems->selectionModel()->setCurrentIndex(currentIndex, QItemSelectionModel::NoUpdate);
    lvItems->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void TPhonebookAdminFrm::SetViewStyle(TViewStyle Style)
{
    FViewStyle = Style;
    (Style == vsIcons ? actViewIcons : Style == vsList ? actViewList : actViewDetails)->setChecked(true);
    const bool hadFocus = pnlItems->currentWidget()->hasFocus();
    if (Style == vsDetails) {
        pnlItems->setCurrentWidget(lvItems);
    } else {
        lvItemsIcons->setViewMode(Style == vsIcons ? QListView::IconMode : QListView::ListMode);
        lvItemsIcons->setFlow(Style == vsIcons ? QListView::LeftToRight : QListView::TopToBottom);
        lvItemsIcons->setWrapping(true);
        lvItemsIcons->setIconSize(Style == vsIcons ? QSize(32, 32) : QSize(16, 16));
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
        return QString();
    }
    const TPhonebookEntryTexts &t = Entry->Texts();
    auto section = [](const QList<QPair<QString, QString>> &Lines) {
        QStringList out;
        for (const auto &l : Lines)
            if (!l.second.isEmpty())
                out << l.first + QStringLiteral(": ") + l.second;
        return out.join(QLatin1Char('\n'));
    };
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
    return shown.join(QStringLiteral("\n") + QString(12, QChar(0x2014)) + QStringLiteral("\n"));
}

void TPhonebookAdminFrm::LayoutItemButtons()
{
    const QList<QPushButton *> buttons{btnNewItem, btnDupItem, btnEditItem, btnDelItem};
    const int margin = 4;
    const int w = pnlItemButtons->width();
    const int h = pnlItemButtons->height() - 2 * margin;
    const int count = int(buttons.size());
    const int each = std::max(0, (w - margin * (count + 1)) / count);
    int x = margin;
    for (int i = 0; i < buttons.size(); ++i) {
        const int bw = i + 1 == buttons.size() ? std::max(0, w - x - margin) : each;
        buttons[i]->setGeometry(x, margin, bw, h);
        buttons[i]->setText(bw >= FButtonWidths[i] ? buttons[i]->property("Caption").toString() : QString());
        x += bw + margin;
    }
}

void TPhonebookAdminFrm::ReleaseResults()
{
    if (FEntryDialog && FEntryDialog->isVisible() && FDialogEntry && !FDialogEntry->Parent()) {
        FEntryDialog->hide();
        FDialogEntry = nullptr;
    }
    if (FEditedItem && !FEditedItem->Parent())
        FEditedItem = nullptr;
    if (FListFromSearch)
        ClearItems();
}

void TPhonebookAdminFrm::SearchClick()
{
    // The old results are freed by the search: their rows and the dialog let go of them first.
    ReleaseResults();
    ClearItems();
    PhonebookSearch->btnSearchClick();
    FListFromSearch = true;
    if (PhonebookSearch->Results())
        FillItemList(*PhonebookSearch->Results());
    UpdateListActions();
}

// ---- Entries -------------------------------------------------------------------------------------------

TPhonebookEntryFrm *TPhonebookAdminFrm::Dialog()
{
    if (!FEntryDialog) {
        FEntryDialog = new TPhonebookEntryFrm(this);
        FEntryDialog->setWindowModality(Qt::NonModal);
    }
    return FEntryDialog;
}

bool TPhonebookAdminFrm::DialogBusy()
{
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
    const int row = rows.first();
    TRQPhonebookEntry *entry = ItemEntry(row);
    if (!entry) {
        ShowMessage(PbFmt("%s is not an entry.", {FItemModel->item(row, 0)->text()}));
        return;
    }
    FEditedItem = entry;
    FEntryNode = TargetNode();
    try {
        entry->LoadDetails();
    } catch (const ERQDatabaseException &e) {
        if (e.ErrorCode() != 2) {
            ShowMessage(PbFmt("Could not open entry information because: %s", {e.Message()}));
            return;
        }
        ShowMessage(PbFmt("Entry %s does not exist.\n\rUpdates the contents in %s.",
                          {entry->DisplayText(), entry->Parent() ? entry->Parent()->GuiName() : QString()}));
        FEditedItem = nullptr;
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
    if (Code == 0)
        ShowFolderItems();
    else if (Code == 3)
        RemoveNode(FEntryNode);
}

void TPhonebookAdminFrm::EntryChanged(int Code)
{
    if (Code == 0) {
        if (FEditedItem)
            for (int r = 0; r < ItemCount(); ++r)
                if (ItemEntry(r) == FEditedItem)
                    WriteItemRow(r, FEditedItem);
    } else if (Code == 2) {
        ReloadNode(FEntryNode);
    }
}

void TPhonebookAdminFrm::CloseDialogs()
{
    if (FEntryDialog)
        FEntryDialog->hide();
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
    auto *book = node && !node->parent() ? dynamic_cast<TRQPhonebookRootFolder *>(NodeFolder(node)) : nullptr;
    if (!book)
        return;
    try {
        book->SetAnalyzePhoneNumber(!Checked);
    } catch (const std::exception &e) {
        ShowMessage(PbFmt("Could not change the address book %s because: %s", {book->GuiName(), ErrorText(e)}));
    }
    actNoNumberAnalysis->setChecked(!book->AnalyzePhoneNumber());
}

void TPhonebookAdminFrm::ReloadSelected()
{
    if (pgcTreeSearch->currentWidget() == tbsTree && tvBooks->currentItem())
        ReloadNode(tvBooks->currentItem());
}

// ---- Menus and keys ------------------------------------------------------------------------------------

void TPhonebookAdminFrm::ShowMenuActions()
{
    for (QMenu *menu : {pumMain, mnuNew, mnuView})
        for (QAction *a : menu->actions())
            a->setVisible(true);
}

void TPhonebookAdminFrm::PreparePopup(bool ForTree)
{
    ShowMenuActions();
    FMenuNode = tvBooks->currentItem();
    QTreeWidgetItem *node = FMenuNode;
    actPaste->setEnabled(PasteOfferedInMenu());
    bool cutShown = false;
    for (int i = 0; i < FMarks->Count(); ++i) {
        const TPBRef *m = FMarks->GetItem(i);
        if (m->Cut && (ForTree ? m->Node != nullptr : m->Item.isValid()))
            cutShown = true;
    }
    actCancelCut->setEnabled(cutShown && !FRenameNode);
    if (ForTree) {
        const bool book = node && !node->parent();
        mnuNew->menuAction()->setEnabled(actNewBook->isEnabled() || actNewFolder->isEnabled());
        mnuView->menuAction()->setEnabled(false);
        actRename->setEnabled(node);
        actCut->setEnabled(node && !book);
        actNoNumberAnalysis->setEnabled(book);
        auto *b = book ? dynamic_cast<TRQPhonebookRootFolder *>(NodeFolder(node)) : nullptr;
        actNoNumberAnalysis->setChecked(b && !b->AnalyzePhoneNumber());
        actProperties->setEnabled(false);
    } else {
        const bool item = !SelectedRows().isEmpty();
        mnuNew->menuAction()->setEnabled(false);
        mnuView->menuAction()->setEnabled(true);
        actRename->setEnabled(false);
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
    if (FSuspended && FFocusedPane != fpSearch)
        return;
    if (ForTree) {
        if (QTreeWidgetItem *under = tvBooks->itemAt(Pos))
            tvBooks->setCurrentItem(under);
    }
    PreparePopup(ForTree);
    auto *view = qobject_cast<QAbstractItemView *>(View);
    // The focus coming back to the tree or the list as the menu closes leaves the menu's states for
    // the item chosen in it.
    FInMenu = true;
    pumMain->exec((view ? view->viewport() : View)->mapToGlobal(Pos));
    FInMenu = false;
    ShowMenuActions();
    // Restore the actions' states for the keys and buttons.
    if (ForTree)
        UpdateTreeActions(tvBooks->currentItem());
    else
        UpdateListActions();
}

void TPhonebookAdminFrm::FocusList()
{
    pnlItems->currentWidget()->setFocus();
}

void TPhonebookAdminFrm::ListKey(QKeyEvent *Key, bool &Handled)
{
    const bool treePage = pgcTreeSearch->currentWidget() == tbsTree;
    const Qt::KeyboardModifiers mods = Key->modifiers() & ~Qt::KeypadModifier;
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
            lvItems->selectAll();
            return;
        }
        if (ClipboardKey(Key->key()))
            return;
    }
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
    if (DragEvent(Watched, Event))
        return true;
    // The area list without the focus leaves its choice alone: the wheel is not for it.
    if (Watched == cbOrgAreas && Event->type() == QEvent::Wheel && !cbOrgAreas->hasFocus()) {
        Event->ignore();
        return true;
    }
    if (Watched == edtName) {
        if (Event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(Event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape) {
                FRenameCancelled = key->key() == Qt::Key_Escape;
                tvBooks->setFocus(Qt::OtherFocusReason);
                if (edtName->isVisible())
                    FinishRename();
                return true;
            }
        } else if (Event->type() == QEvent::FocusOut && edtName->isVisible()) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(Event)->reason();
            // The window losing the front is no end of the edit.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                FinishRename();
        }
        return QDialog::eventFilter(Watched, Event);
    }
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
        if (Watched == tvBooks->viewport() && static_cast<QMouseEvent *>(Event)->button() == Qt::RightButton) {
            // A right click selects the node under the mouse.
            if (QTreeWidgetItem *under = tvBooks->itemAt(static_cast<QMouseEvent *>(Event)->position().toPoint()))
                if (under != tvBooks->currentItem())
                    tvBooks->setCurrentItem(under);
        }
        break;
    case QEvent::ToolTip:
        if (list && (Watched == lvItems->viewport() || Watched == lvItemsIcons->viewport())) {
            auto *help = static_cast<QHelpEvent *>(Event);
            auto *view = Watched == lvItems->viewport() ? static_cast<QAbstractItemView *>(lvItems)
                                                        : static_cast<QAbstractItemView *>(lvItemsIcons);
            const QModelIndex index = view->indexAt(help->pos());
            TRQPhonebookEntry *entry = index.isValid() ? ItemEntry(index.row()) : nullptr;
            const QString tip = entry ? EntryTip(entry) : QString();
            if (tip.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), tip, view->viewport(), view->visualRect(index));
            return true;
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(Watched, Event);
}

// ---- Export --------------------------------------------------------------------------------------------

QString TPhonebookAdminFrm::ScopeHeader() const
{
    switch (SelectedScope()) {
    case pbSystem:
        return PbTr("System global");
    case pbOrgArea:
        return PbTr("Organisation area") + QStringLiteral(": ") + cbOrgAreas->currentText();
    case pbUser:
        break;
    }
    return PbTr("Personal") + QStringLiteral(": ") + PhonebookActiveUser();
}

bool TPhonebookAdminFrm::ExportFolder(TRQPhonebookFolder *Folder, const QString &Path, QList<QStringList> &Rows)
{
    for (TRQObject *o : Folder->Items()) {
        if (auto *sub = dynamic_cast<TRQPhonebookFolder *>(o)) {
            if (!ExportFolder(sub, Path + QLatin1Char('\\') + sub->GuiName(), Rows))
                return false;
            continue;
        }
        auto *entry = dynamic_cast<TRQPhonebookEntry *>(o);
        if (!entry)
            continue;
        try {
            entry->LoadDetails();
        } catch (const std::exception &e) {
            ShowMessage(PbFmt("Could not open entry information because: %s", {ErrorText(e)}));
            return false;
        }
        const TPhonebookEntryTexts &t = entry->Texts();
        const std::optional<QByteArray> &photo = entry->jpegPhoto();
        Rows << QStringList{Path,
                            t.givenName,
                            t.sn,
                            t.uid,
                            t.telephoneNumber,
                            t.exchange,
                            t.mobile,
                            t.homePhone,
                            t.pager,
                            t.facsimilePhoneNumber,
                            t.mail,
                            entry->GetCommonName(),
                            t.title,
                            t.notes,
                            t.o,
                            t.ou,
                            t.street,
                            t.postOfficeBox,
                            t.postalCode,
                            t.postalAddress,
                            t.c,
                            QString::number(photo ? photo->size() : 0)};
    }
    return true;
}

void TPhonebookAdminFrm::Export()
{
    QTreeWidgetItem *node = TargetNode();
    if (!node || !ExpandNode(node) || !IsLive(node))
        return;
    // Every folder below, depth first in tree order.
    std::function<bool(QTreeWidgetItem *)> load = [&](QTreeWidgetItem *Parent) {
        QList<QTreeWidgetItem *> children;
        for (int i = 0; i < Parent->childCount(); ++i)
            children << Parent->child(i);
        for (QTreeWidgetItem *child : children) {
            if (!IsLive(child) || !ExpandNode(child) || !IsLive(child) || !load(child))
                return false;
        }
        return true;
    };
    if (!load(node) || !IsLive(node)) {
        ShowMessage(PbFmt("It is not possible to view all the entries in the folder."));
        return;
    }
    QStringList path;
    for (QTreeWidgetItem *up = node; up; up = up->parent())
        path.prepend(NodeFolder(up)->GuiName());
    QList<QStringList> rows;
    if (!ExportFolder(NodeFolder(node), path.join(QLatin1Char('\\')), rows))
        return;
    // The rows in a grid frame of their own that is never shown, freed whatever the export's outcome.
    auto grid = std::make_unique<TRQGridFrame>(this);
    grid->hide();
    grid->SetColCount(22);
    grid->SetCaptions({PbTr("Path"), PbTr("First name"), PbTr("Surname"), PbTr("Username"), PbTr("Work"),
                       PbTr("Exchange"), PbTr("Mobile"), PbTr("Home"), PbTr("Pager"), PbTr("Fax"), PbTr("Email"),
                       PbTr("Common Name"), PbTr("Title"), PbTr("Notes"), PbTr("Company/Organisation"),
                       PbTr("Department"), PbTr("Address"), PbTr("PO Box"), PbTr("Postal code"), PbTr("Town"),
                       PbTr("Country"), PbTr("Picture bytes")});
    for (const QStringList &row : rows)
        grid->AddRow(nullptr, row);
    const QString name = NoHotKey(PbTr("&Address book"));
    grid->SetExportFileName(name);
    try {
        grid->FileExport(name, {ScopeHeader()});
    } catch (const std::exception &e) {
        ShowMessage(ErrorText(e));
    }
}
