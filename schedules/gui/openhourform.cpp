/*
 * Runs the window where opening hours are edited for the entrances and menu choices of one
 * organisation area: a status per item, a weekly schedule, and exception dates with their own
 * hours and comment. Control runs downwards: a new area reloads the lists, a tab fills the item
 * grid, the current item fills the date grid, and the current date sets the day grid, comment and
 * buttons. Edits go straight into the model objects and reach the server through SaveOpenHours.
 * FLoading holds the selection handlers back during a refill, so the code that refills calls the
 * next step itself. Ended date edits wait in FXDateExits and must be worked off by TakeXDateExits
 * before the window saves, closes or changes area.
 */
#include "openhourform.h"

#include "daygrid.h"
#include "holidayfetchsettingsform.h"
#include "openhoursettimeform.h"
#include "schedulepictures.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "flows/callflowitems.h"
#include "model/entrance.h"
#include "model/modelsession.h"
#include "model/openhours.h"
#include "model/orgarea.h"
#include "schedules/holidays.h"
#include "shell/core/adminrights.h"
#include "shell/core/colour.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/imagelists.h"
#include "shell/kit/msgdlgex.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QAbstractItemView>
#include <QStyleOptionViewItem>
#include <QStylePainter>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace OpenHours;

namespace {

const QString OpenHourUnsavedQuestion = QStringLiteral("There are unsaved changes,\r\nwould you like to save them now?");
const QString OpenHourHiddenPageHint = QStringLiteral("There are unsaved changes on this hidden page.");

// Column numbers of the item grid; SetupItemGrid sets its two columns and their captions in this
// order.
enum TOpenHourItemCol { ohcStatus = 0, ohcName = 1 };

// The kind a tab shows, kept as the tab's data.
constexpr int OpenHourEntranceKind = 1;
// TabList tests for the entrance kind alone, so a tab with any other data is treated as a menu
// tab.
constexpr int OpenHourMenuKind = 0;

// Resolves a system colour such as clHighlight to its RGB value, which DrawDayCell then blends
// with other colours.
TColor OpenHourSysColour(TColor Colour)
{
    return ColorToRGB(Colour);
}

} // namespace

// The text is also the key by which a status edit finds its way back: the constructor fills cbMode
// with these texts in the order 0, 1, 2, and StatusEdited turns the index of the found text into
// the status. Two equal texts would therefore make one status impossible to choose.
QString OpenHourModeText(int Status)
{
    switch (Status) {
    case isOpen:
        return QStringLiteral("Always open");
    case isSchedule:
        return QStringLiteral("According to schedule");
    default:
        return QStringLiteral("Always closed");
    }
}

// The status cell holds the status text, which the combo editor reads and writes, but shows an
// icon. The inherited drawing goes first, then the fill covers the text and the icon is put on
// top; drawn in another order the text would show through. Other columns and rows without an item
// keep the inherited drawing.
void TOpenHourItemGrid::GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow)
{
    TRQGridFrame::GridDrawCell(Painter, Option, ACol, ARow);
    auto *item = dynamic_cast<TOpenHourItem *>(RQObjects(ARow));
    if (ACol != ohcStatus || !item)
        return;
    TColor back = 0, fore = 0;
    CalcCellColors(ACol, ARow, back, fore);
    Painter->fillRect(Option.rect, ColorToQColor(back));
    const QPixmap icon = StatusPicture(item->Status());
    // The added 1 makes up for the centre being rounded down. In a cell covering x 0 to 23 the
    // centre is 11, so a 16 pixel icon starts at 11 - 8 + 1 = 4 and has 4 pixels free on both
    // sides.
    Painter->drawPixmap(Option.rect.center().x() - icon.width() / 2 + 1,
                        Option.rect.center().y() - icon.height() / 2 + 1, icon);
}

// Paints the closed combo with its icon alone, as the status column is too narrow for a text; the
// open list still shows the texts. The style draws frame and arrow, and the icon is then placed by
// hand in the edit field.
void TStatusCombo::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    opt.currentText.clear();
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    const QPixmap icon = opt.currentIcon.pixmap(iconSize(), isEnabled() ? QIcon::Normal : QIcon::Disabled);
    p.drawPixmap(field.left() + 2, field.center().y() - icon.height() / 2 + 1, icon);
}

// The widths are worked out again whenever the combo gets the focus, so they follow the items and
// the font in use at that moment.
void TStatusCombo::focusInEvent(QFocusEvent *Event)
{
    // At least as wide as the icons and a scroll bar; the list as wide as the widest text.
    setMinimumWidth(iconSize().width() + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8);
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, fontMetrics().horizontalAdvance(itemText(i)));
    // The width is set on the list's view and not on the combo, so the list can open wider than
    // the narrow column the combo sits in.
    view()->setMinimumWidth(widest + iconSize().width() + 16);
    QComboBox::focusInEvent(Event);
}

// ---- Creation ----------------------------------------------------------------------------------------

TOpenHourForm::TOpenHourForm(QWidget *Owner) : TStandardForm(Owner)
{
    // The order of the steps below matters: controls first, then handlers and grid setup, then the
    // tabs, and FOpenHours just before the first OrgAreaChanged, which uses it without a null
    // test.
    setObjectName(QStringLiteral("OpenHourForm"));
    setWindowTitle(StripHotKey(QStringLiteral("&Opening hours")));
    resize(980, 620);

    // The names of the entrances that call flows use; without them nothing counts as flow-used here.
    try {
        FFlowEntrances = std::make_unique<TCallFlowEntranceNameList>();
    } catch (const std::exception &) {
        // With no name list OrgAreaChanged leaves out MarkCallFlowUse; the window stays usable,
        // and SaveOpenHours still asks about deleted dates in use.
        FFlowEntrances.reset();
    }

    auto *main = new QVBoxLayout(pnlMain);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    auto *top = new QHBoxLayout;
    AreaFilter = new TAreaFilterFrame(pnlMain, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetOnlyOrg(true);
    top->addWidget(AreaFilter);
    top->addSpacing(4);
    tcTabs = new QTabBar(pnlMain);
    tcTabs->setObjectName(QStringLiteral("tcTabs"));
    tcTabs->setExpanding(true);
    tcTabs->setDrawBase(false);
    // The filter repaints the line below the tabs when the tab bar changes its size.
    tcTabs->installEventFilter(this);
    top->addWidget(tcTabs, 1, Qt::AlignBottom);
    main->addLayout(top);
    auto *topLine = new TPaintBox(pnlMain);
    topLine->setObjectName(QStringLiteral("pbxTopLine"));
    topLine->setFixedHeight(4);
    topLine->OnPaint = [topLine](QPainter &p) {
        QLinearGradient g(0, 0, 0, topLine->height());
        g.setColorAt(0, topLine->palette().color(QPalette::Base));
        g.setColorAt(1, topLine->palette().color(QPalette::Window));
        p.fillRect(topLine->rect(), g);
    };
    pbxTopLine = topLine;
    main->addWidget(pbxTopLine);

    pnlBody = new QWidget(pnlMain);
    pnlBody->setObjectName(QStringLiteral("pnlBody"));
    main->addWidget(pnlBody, 1);
    auto *body = new QHBoxLayout(pnlBody);

    rqgItems = new TOpenHourItemGrid(pnlBody);
    rqgItems->setObjectName(QStringLiteral("rqgItems"));
    // Child of the grid and hidden: it appears when the grid opens it as the editor of the status
    // column, set by SetControl further down.
    cbMode = new TStatusCombo(rqgItems);
    cbMode->setObjectName(QStringLiteral("cbMode"));
    cbMode->hide();
    body->addWidget(rqgItems, 3);

    // The general weekly schedule: day labels over the grid, the hour ruler beside it.
    const int headerHeight = fontMetrics().height() + 4;
    auto *week = new QVBoxLayout;
    txtDefaultSchedule = new QLabel(QStringLiteral("General weekly schedule"), pnlBody);
    txtDefaultSchedule->setFixedHeight(headerHeight);
    week->addWidget(txtDefaultSchedule);
    // This row has no layout. LayoutDayGrid places the labels over the grid's columns, and the
    // event filter calls it when the row is moved or resized.
    auto *dayRow = new QWidget(pnlBody);
    dayRow->setObjectName(QStringLiteral("pnlDays"));
    dayRow->setFixedHeight(headerHeight);
    dayRow->installEventFilter(this);
    week->addWidget(dayRow);
    dgWeek = new TDayGrid(7, pnlBody);
    dgWeek->setObjectName(QStringLiteral("dgWeek"));
    // Label i stands over column i, and DayOfCell casts the same column number to TWeekDay, so
    // this order has to agree with that enumeration.
    for (const char *d : {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"}) {
        auto *l = new QLabel(QString::fromLatin1(d), dayRow);
        l->setAlignment(Qt::AlignCenter);
        lblDays << l;
    }
    imgHrs1 = new QLabel(pnlBody);
    imgHrs1->setObjectName(QStringLiteral("imgHrs1"));
    // Room for two digits, plus 8 pixels in which the hour's line is drawn beside them.
    imgHrs1->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("00")) + 8);
    // The ruler is drawn to the week grid's height: its picture must not make the column (and the window)
    // any taller than the grids are, or every redraw could grow it.
    imgHrs1->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    imgHrs1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *weekGrid = new QHBoxLayout;
    weekGrid->setSpacing(0);
    weekGrid->addWidget(imgHrs1);
    weekGrid->addWidget(dgWeek, 1);
    week->addLayout(weekGrid, 1);
    body->addLayout(week, 4);

    // The hours of the exception date.
    auto *xday = new QVBoxLayout;
    txtException = new QLabel(QStringLiteral("Exception date"), pnlBody);
    txtException->setFixedHeight(headerHeight);
    xday->addWidget(txtException);
    // Stands where the day labels stand over the week grid, so that both grids share their top and height
    // and the one hour ruler drawn for the week grid lines up with the exception date's rows too (a spacer
    // gets no layout spacing around it: the exception grid stood higher and taller).
    auto *xdayHeader = new QWidget(pnlBody);
    xdayHeader->setFixedHeight(headerHeight);
    xday->addWidget(xdayHeader);
    dgXDay = new TDayGrid(1, pnlBody);
    dgXDay->setObjectName(QStringLiteral("dgXDay"));
    imgHrs2 = new QLabel(pnlBody);
    imgHrs2->setObjectName(QStringLiteral("imgHrs2"));
    // DrawHourRuler gives both labels one picture, made to the width of imgHrs1, so the second
    // must be equally wide.
    imgHrs2->setFixedWidth(imgHrs1->width());
    imgHrs2->setSizePolicy(imgHrs1->sizePolicy());
    imgHrs2->setAlignment(imgHrs1->alignment());
    auto *xdayGrid = new QHBoxLayout;
    xdayGrid->setSpacing(0);
    xdayGrid->addWidget(imgHrs2);
    xdayGrid->addWidget(dgXDay, 1);
    xday->addLayout(xdayGrid, 1);
    body->addLayout(xday, 1);

    // The exception dates with their buttons and the comment of the current one.
    auto *dates = new QVBoxLayout;
    rqgXDays = new TRQGridFrame(pnlBody);
    rqgXDays->setObjectName(QStringLiteral("rqgXDays"));
    dtpXDate = new TXDateEdit(rqgXDays);
    dtpXDate->setObjectName(QStringLiteral("dtpXDate"));
    dtpXDate->setDisplayFormat(XDateFormat());
    dtpXDate->setCalendarPopup(true);
    dtpXDate->hide();
    dates->addWidget(rqgXDays, 1);
    auto *buttons = new QHBoxLayout;
    btnAddXDay = new QPushButton(QStringLiteral("Add"), pnlBody);
    btnAddXDay->setObjectName(QStringLiteral("btnAddXDay"));
    btnAddXDay->setToolTip(QStringLiteral("Add day"));
    btnDelXDay = new QPushButton(QStringLiteral("Delete day"), pnlBody);
    btnDelXDay->setObjectName(QStringLiteral("btnDelXDay"));
    bbnHolidays = new QToolButton(pnlBody);
    bbnHolidays->setObjectName(QStringLiteral("bbnHolidays"));
    bbnHolidays->setText(QStringLiteral("Holidays"));
    bbnHolidays->setPopupMode(QToolButton::MenuButtonPopup);
    imgInfo = new QLabel(pnlBody);
    imgInfo->setObjectName(QStringLiteral("imgInfo"));
    imgInfo->setPixmap(WarningPicture());
    imgInfo->setToolTip(QStringLiteral("The entrance is used by a call flow, so exception dates cannot be deleted "
                                       "here.\r\nThis must be done in Quor Harnel."));
    imgInfo->hide();
    buttons->addWidget(btnAddXDay);
    buttons->addWidget(btnDelXDay);
    buttons->addWidget(imgInfo);
    buttons->addStretch(1);
    buttons->addWidget(bbnHolidays);
    dates->addLayout(buttons);
    txtComment = new QLabel(QStringLiteral("Comment"), pnlBody);
    dates->addWidget(txtComment);
    memComment = new QPlainTextEdit(pnlBody);
    memComment->setObjectName(QStringLiteral("memComment"));
    memComment->setFixedHeight(fontMetrics().height() * 4 + 8);
    dates->addWidget(memComment);
    body->addLayout(dates, 3);

    // The menu of both day grids.
    pumSchedule = new QMenu(this);
    pumSchedule->setObjectName(QStringLiteral("pumSchedule"));
    miSetOpen = pumSchedule->addAction(QStringLiteral("Set marked interval as \"open\""));
    miSetOpen->setShortcut(QKeySequence(Qt::Key_Insert));
    miSetClosed = pumSchedule->addAction(QStringLiteral("Set marked interval as \"closed\""));
    miSetClosed->setShortcut(QKeySequence(Qt::Key_Delete));
    miEditSelection = pumSchedule->addAction(QStringLiteral("Edit the marked interval"));
    miEditSelection->setShortcut(QKeySequence(Qt::Key_Return));
    // With the widget context a key works while the day grid that carries the action has the
    // focus. With a window-wide one, Delete, Insert and Return would be taken from the comment,
    // the date list and the editors.
    for (QAction *a : {miSetOpen, miSetClosed, miEditSelection})
        a->setShortcutContext(Qt::WidgetShortcut);
    // The grid is looked up when the action fires, since both day grids share the actions.
    // ActiveDayGrid can return null: SetSelectionOpen accepts that, while EditSelection does not
    // and is therefore guarded below.
    connect(miSetOpen, &QAction::triggered, this, [this] { SetSelectionOpen(ActiveDayGrid(), true); });
    connect(miSetClosed, &QAction::triggered, this, [this] { SetSelectionOpen(ActiveDayGrid(), false); });
    connect(miEditSelection, &QAction::triggered, this, [this] {
        if (TDayGrid *g = ActiveDayGrid())
            EditSelection(g);
    });
    SetupDayGrid(dgWeek);
    SetupDayGrid(dgXDay);

    pumHolidays = new QMenu(this);
    pumHolidays->setObjectName(QStringLiteral("pumHolidays"));
    miHolidays = pumHolidays->addAction(QStringLiteral("Add holidays"));
    pumHolidays->setDefaultAction(miHolidays);
    miHolidaySettings = pumHolidays->addAction(QStringLiteral("Holidays") + QStringLiteral("..."));
    bbnHolidays->setMenu(pumHolidays);
    connect(miHolidays, &QAction::triggered, this, [this] { miHolidaysClick(); });
    connect(miHolidaySettings, &QAction::triggered, this, [this] { miHolidaySettingsClick(); });
    connect(bbnHolidays, &QToolButton::clicked, this, [this] { miHolidaysClick(); });
    connect(btnAddXDay, &QPushButton::clicked, this, [this] { AddExceptionDate(); });
    connect(btnDelXDay, &QPushButton::clicked, this, [this] { rqgXDays->StdDel(); });
    connect(memComment, &QPlainTextEdit::textChanged, this, [this] { memCommentChange(); });
    // Ending an edit only records it here; the test, which may show a question, runs later from
    // the event loop, when the grid is done with its editor. If another caller has worked off the
    // record by then, the queued call finds an empty list and does nothing.
    connect(dtpXDate, &TXDateEdit::Hidden, this, [this] {
        // The edit that ended is taken as it was now: another may open on the editor (Add, Retry)
        // before the test runs.
        if (FEditedRow < 0)
            return;
        // After Escape the pointer is kept, because the queued DropEscapedXDay still needs it; any
        // other end means the added date stays.
        if (!FAddEscaped)
            FAddedXDay = nullptr;
        // FEditedRow at -1 marks that no edit is pending, so a second Hidden for the same edit
        // records nothing.
        FXDateExits << TXDateExit{FEditedXDay, FEditedRow, FEditedText, dtpXDate->date()};
        FEditedRow = -1;
        FEditedXDay = nullptr;
        QMetaObject::invokeMethod(this, [this] { TakeXDateExits(false); }, Qt::QueuedConnection);
    });

    SetupItemGrid();
    SetupXDayGrid();
    // The index of an entry must equal its status value, since StatusEdited casts the one to the
    // other.
    for (int i = 0; i < 3; ++i)
        cbMode->addItem(QIcon(StatusPicture(i)), OpenHourModeText(i));
    rqgItems->SetControl(ohcStatus, cbMode);

    // The tabs the user's rights give.
    if (ModelSession().HasAccess(alModify, QStringLiteral("scheduleEntrance"))) {
        // The tab index is remembered because it depends on the rights: with the menu right alone,
        // the menu tab is number 0. The kind is stored as tab data for the same reason.
        FEntranceTab = tcTabs->addTab(QStringLiteral("Entrances"));
        tcTabs->setTabData(FEntranceTab, OpenHourEntranceKind);
    }
    if (ModelSession().HasAccess(alModify, QStringLiteral("scheduleMenu"))) {
        FMenuTab = tcTabs->addTab(QStringLiteral("Menu choices"));
        tcTabs->setTabData(FMenuTab, OpenHourMenuKind);
    }
    // The filter asks before it changes the area; a refusal from MayLeaveArea leaves the present
    // area and its edits in place.
    AreaFilter->OnAreaChanging = [this](QObject *, bool IsOrg, bool &Allow, TRQObject *New) {
        if (IsOrg)
            Allow = MayLeaveArea(New);
    };
    AreaFilter->OnAreaChange = [this](QObject *, bool IsOrg) {
        if (IsOrg)
            OrgAreaChanged();
    };
    AssignAccelerators(this);

    tcTabs->setCurrentIndex(0);
    // Connected after the index is set, so setting up the tabs does not fill the grids; the first
    // fill comes from OrgAreaChanged below.
    connect(tcTabs, &QTabBar::currentChanged, this, [this] { ItemTypeClick(); });
    FOpenHours = new TOpenHours(AreaFilter->OrgArea());
    UpdateHolidayHint();
    OrgAreaChanged();
}

// The rows point at items and dates obtained from FOpenHours, so the editors are closed and both
// grids emptied before it is deleted.
TOpenHourForm::~TOpenHourForm()
{
    rqgItems->HideEditor();
    rqgXDays->HideEditor();
    rqgXDays->Clear();
    rqgItems->Clear();
    delete FOpenHours;
}

// Sets up the item grid: the name is read-only and takes the spare width, the status is edited
// through cbMode.
void TOpenHourForm::SetupItemGrid()
{
    rqgItems->SetButtonsMode(gbmNone);
    rqgItems->SetColCount(2);
    rqgItems->SetCaptions({QString(), QStringLiteral("Entrances")});
    rqgItems->SetNoEdit(ohcName, true);
    rqgItems->SetElastic(ohcName, 1);
    rqgItems->OnSelChanged = [this](TRQGridFrame *) {
        if (!FLoading)
            ItemSelected();
    };
    // Keeps the status column at 24 pixels or more: a 16 pixel icon and 8 pixels of space. Its
    // cells hold long texts that are never seen.
    rqgItems->OnCellMeasure = [](TRQGridFrame *, int ACol, int, QSize &Size) {
        if (ACol == ohcStatus)
            Size.setWidth(std::max(Size.width(), 16 + 8));
    };
    // A row without an item, or with a deleted one, gives the combo nothing to write to.
    rqgItems->SetOnEditQuery([this](TRQGridFrame *, int, int ARow, bool &CanEdit) {
        TRQObject *o = rqgItems->RQObjects(ARow);
        CanEdit = o && !o->IsDeleted();
    });
    rqgItems->OnEditDone = [this](TRQGridFrame *, int ACol, int ARow, const QString &, const QString &NewVal) {
        if (ACol == ohcStatus)
            StatusEdited(ARow, NewVal);
    };
}

// Sets up the date grid and the hooks through which the course of a date edit is followed: what
// was being edited is noted at the start, and the result is tested at the end.
void TOpenHourForm::SetupXDayGrid()
{
    rqgXDays->SetButtonsMode(gbmNone);
    rqgXDays->SetColCount(1);
    rqgXDays->SetCaptions({QStringLiteral("Date")});
    rqgXDays->SetElastic(0, 1);
    // Keeps a blank row at the end; a date picked there becomes a new exception date in
    // dtpXDateExit.
    rqgXDays->SetEmptyEnding(true);
    rqgXDays->SetControl(0, dtpXDate);
    dtpXDate->installEventFilter(this);
    rqgXDays->OnSelChanged = [this](TRQGridFrame *) {
        if (!FLoading)
            ExceptionDateSelected();
    };
    rqgXDays->SetOnEditQuery([this](TRQGridFrame *, int, int ARow, bool &CanEdit) {
        TRQObject *o = rqgXDays->RQObjects(ARow);
        // Only dates entered here can be re-dated; the blank row takes a new one.
        CanEdit = CurrentItem() && (o ? o->IsNew() && !o->IsDeleted() : true);
    });
    // Notes the date object, row and text before the edit can change them. dtpXDateExit needs the
    // old text to see whether a blank row was filled in and to restore the cell after a repeated
    // date.
    rqgXDays->SetOnEditCell([this](TRQGridFrame *, int, int ARow, QWidget *&) {
        FEditedXDay = rqgXDays->RQObjects(ARow);
        FEditedRow = ARow;
        FEditedText = rqgXDays->Cells(0, ARow);
    });
    // The grid asks first (Query) and then acts. AddExceptionDate makes both the date and its row,
    // so aaNone is answered afterwards to keep the grid from adding a second row.
    rqgXDays->SetOnAdd([this](TRQGridFrame *, int, bool Query, TAddAction &Action) {
        if (!CurrentItem()) {
            Action = aaNone;
            return;
        }
        if (!Query) {
            AddExceptionDate();
            Action = aaNone;
        }
    });
    rqgXDays->SetOnDel([this](TRQGridFrame *, int ARow, bool Query, TDelAction &Action) {
        XDaysDelete(ARow, Query, Action);
    });
    // The date editor left with its value (a click elsewhere, Enter, Tab): the date is taken in as the
    // grid hands it over, before what the click goes on to do (a question it asks sees the row so).
    rqgXDays->OnEditDone = [this](TRQGridFrame *, int, int, const QString &, const QString &) {
        TakeXDateExits(true);
    };
    // An edit that changed nothing is tested too: Add presets today's date, and leaving it as it
    // is can still repeat a date the item holds.
    rqgXDays->OnEditUnchanged = [this](TRQGridFrame *, int, int, const QString &) { TakeXDateExits(true); };
}

// Gives both day grids the same drawing, hints, menu and keys; the grid is captured in the
// handlers so that each acts on its own.
void TOpenHourForm::SetupDayGrid(TDayGrid *Grid)
{
    Grid->OnDrawCell = [this, Grid](QPainter &p, int c, int r, const QRect &rect, bool sel, bool foc) {
        DrawDayCell(Grid, p, c, r, rect, sel, foc);
    };
    Grid->OnHover = [this, Grid](const QPoint &Pos) {
        const QString hint = DayGridHint(Grid, Pos);
        // The tip is replaced when its text changes, so moving the mouse inside one span does not
        // make it flicker.
        if (hint != Grid->toolTip()) {
            QToolTip::hideText();
            Grid->setToolTip(hint);
            if (!hint.isEmpty())
                QToolTip::showText(Grid->mapToGlobal(Pos), hint, Grid);
        }
    };
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Grid, &QWidget::customContextMenuRequested, this, [this, Grid](const QPoint &Pos) {
        // The menu takes the focus while it is open, so the grid is remembered here for
        // ActiveDayGrid.
        FLastGrid = Grid;
        pumSchedule->popup(Grid->mapToGlobal(Pos));
    });
    // Adding the actions to the grid itself is what makes their keys work there without the menu.
    for (QAction *a : {miSetOpen, miSetClosed, miEditSelection})
        Grid->addAction(a);
    connect(Grid, &TDayGrid::EditRequested, this, [this, Grid] { EditSelection(Grid); });
    // The ruler follows the week grid alone, because it is drawn from that grid's height and row
    // heights.
    connect(Grid, &TDayGrid::Resized, this, [this, Grid] {
        LayoutDayGrid(Grid);
        if (Grid == dgWeek)
            DrawHourRuler();
    });
    Grid->installEventFilter(this);
}

// ---- Layout and drawing ------------------------------------------------------------------------------

void TOpenHourForm::LayoutDayGrid(TDayGrid *Grid)
{
    Grid->LayoutCells();
    // The exception date's grid has a single column and no day labels, so it is finished here.
    if (Grid->ColCount() != 7)
        return;
    QWidget *row = lblDays.first()->parentWidget();
    // Grid and label row have different origins, so both are mapped to the window first. With the
    // grid at x 140 and the row at x 110 the shift is 30, and a cell starting at 0 gets its label
    // at 30.
    const int left = Grid->mapTo(this, QPoint(0, 0)).x() - row->mapTo(this, QPoint(0, 0)).x();
    for (int i = 0; i < 7; ++i) {
        const QRect cell = Grid->CellRect(i, 0);
        lblDays[i]->setGeometry(left + cell.left(), 0, cell.width(), lblDays[i]->parentWidget()->height());
    }
}

// Draws the 24 hour marks once, from the week grid's real row heights, and shows the picture
// beside both grids. It has to be redrawn when those heights change.
void TOpenHourForm::DrawHourRuler()
{
    const QSize size(imgHrs1->width(), std::max(1, dgWeek->height()));
    // A height of at least 1 keeps the pixmap paintable while the grid has no height yet.
    QPixmap pm(size);
    pm.fill(pnlBody->palette().color(QPalette::Window));
    QPainter p(&pm);
    p.setFont(font());
    p.setPen(QPen(palette().color(QPalette::WindowText), 1));
    const QFontMetrics fm(font());
    const int line = dgWeek->GridLineWidth();
    // Starts one line width above the grid, because the sum below counts a line for each row while
    // none lies above the first.
    int y = -line;
    for (int h = 0; h < 24; ++h) {
        const QString text = QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0'));
        const int w = fm.horizontalAdvance(text);
        const int ty = std::clamp(y, fm.ascent() / 2, size.height() - 1);
        p.drawText(0, ty + fm.ascent() / 2 - 1, text);
        p.drawLine(w + 1, std::max(y, 0), size.width(), std::max(y, 0));
        // An hour is two half-hour rows and their two lines. With rows of 10 pixels and lines of 1
        // the marks fall at -1 (drawn at 0), 21, 43 and so on.
        y += dgWeek->RowHeights().value(2 * h) + dgWeek->RowHeights().value(2 * h + 1) + 2 * line;
    }
    p.end();
    imgHrs1->setPixmap(pm);
    imgHrs2->setPixmap(pm);
}

// Finds the hours behind a cell: a weekday of the current item, or the current exception date,
// whatever the column. Null means there is nothing to show, as with no item, no date or a deleted
// date; DrawDayCell then paints the cell grey and DayGridHint stays empty.
TOpenHourDay *TOpenHourForm::DayOfCell(TDayGrid *Grid, int Col) const
{
    if (Grid == dgWeek) {
        TOpenHourItem *item = CurrentItem();
        return item && Col >= 0 && Col < 7 ? item->GetDay(TWeekDay(Col)) : nullptr;
    }
    TOpenHourXDay *x = CurrentXDay();
    return x && !x->IsDeleted() ? x->GetHours() : nullptr;
}

// Paints a cell as a slice of the whole day's height, so a span that begins inside a half hour
// shows at its real position. The parts between two boundaries are filled, then the pixel row a
// boundary cuts through gets a mixed colour.
void TOpenHourForm::DrawDayCell(TDayGrid *Grid, QPainter &P, int Col, int Row, const QRect &Rect, bool Selected,
                                bool Focused)
{
    TOpenHourDay *day = DayOfCell(Grid, Col);
    TColor closed = 0, open = 0;
    if (day && Grid->isEnabled()) {
        closed = QColorToColor(Grid->palette().color(QPalette::Base));
        open = clBlack;
        if (Selected) {
            const TColor highlight = OpenHourSysColour(clHighlight);
            closed = BlendColors(highlight, closed, 200);
            open = BlendColors(highlight, open, 200);
        }
    } else {
        // With no day, or a disabled grid, everything is derived from the button colour and the
        // selection is not shown.
        closed = OpenHourSysColour(clBtnFace);
        open = BlendColors(clBlack, closed, 200);
    }
    // The span boundaries as pixel positions of the whole client height.
    QList<QPair<double, bool>> bounds;
    // Events are minutes of the day, alternately opening (even index) and closing (odd index). In
    // a grid 480 pixels high, opening at 08:10 is minute 490 and lies at 163.33.
    if (day) {
        const double scale = Grid->height() / 1440.0;
        for (int i = 0; i < day->EventCount(); ++i)
            bounds << qMakePair(day->GetEvent(i) * scale, i % 2 == 0);
    }
    const int top = Rect.top();
    const int bottom = Rect.top() + Rect.height();
    bool state = false;
    // The last boundary at or above the cell's top decides whether the cell starts open. This
    // relies on the events being in ascending order.
    for (const auto &b : bounds)
        if (b.first <= top)
            state = b.second;
    QList<QPair<int, TColor>> blendRows;
    int cur = top;
    // For the boundary at 163.33 in a closed cell from 160 to 170: 160 up to 164 is filled closed,
    // row 163 is noted with a mix of 0.33 * 255 = 85, and the rest from 164 is filled open after
    // the loop.
    for (const auto &b : bounds) {
        if (b.first <= top || b.first >= bottom)
            continue;
        const int end = int(std::ceil(b.first));
        const TColor before = state ? open : closed;
        const TColor after = state ? closed : open;
        P.fillRect(QRect(Rect.left(), cur, Rect.width(), end - cur), ColorToQColor(before));
        const double f = b.first - std::floor(b.first);
        if (f > 0)
            blendRows << qMakePair(int(std::floor(b.first)), BlendColors(before, after, int(std::lround(f * 255))));
        state = !state;
        cur = end;
    }
    if (cur < bottom)
        P.fillRect(QRect(Rect.left(), cur, Rect.width(), bottom - cur), ColorToQColor(state ? open : closed));
    // Drawn after the fills, since a mixed row lies inside the area filled just before its
    // boundary.
    for (const auto &row : blendRows)
        P.fillRect(QRect(Rect.left(), row.first, Rect.width(), 1), ColorToQColor(row.second));
    if (Focused && Grid->isEnabled()) {
        P.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        P.drawRect(Rect.adjusted(0, 0, -1, -1));
    }
}

// Returns the span under the mouse as two times on two lines, or an empty text when there is
// nothing to tell, which makes the hover handler remove the tip.
QString TOpenHourForm::DayGridHint(TDayGrid *Grid, const QPoint &Pos)
{
    if (!Grid->isEnabled() || !CurrentItem())
        return QString();
    int col = 0, row = 0;
    if (!Grid->CellAt(Pos, col, row) || col > 6)
        return QString();
    TOpenHourDay *day = DayOfCell(Grid, col);
    if (!day)
        return QString();
    TDateTime from = 0, to = 0;
    // The vertical position is turned into a fraction of the day: y 240 in a grid 480 high is 0.5,
    // that is 12:00. The lower limit of 1 avoids a division by zero.
    if (!day->GetIntervalAt(double(Pos.y()) / std::max(1, Grid->height()), from, to))
        return QString();
    return FormatDateTime(QStringLiteral("hh:nn"), from) + QStringLiteral("-\n") +
           FormatDateTime(QStringLiteral("hh:nn"), to);
}

// ---- Items -------------------------------------------------------------------------------------------

TOpenHourItem *TOpenHourForm::CurrentItem() const
{
    // Null when the grid is empty or its current row holds no item; callers have to test for it.
    return dynamic_cast<TOpenHourItem *>(rqgItems->RQObject());
}

// Null on the blank last row. The date returned may be marked as deleted, so callers that show or
// change its hours test that as well.
TOpenHourXDay *TOpenHourForm::CurrentXDay() const
{
    return dynamic_cast<TOpenHourXDay *>(rqgXDays->RQObject());
}

// Null for an index outside the tabs, such as the -1 a tab bar without tabs reports, so a user
// with neither right gets an empty window.
TRQObjectList *TOpenHourForm::TabList(int Tab) const
{
    if (!FOpenHours || Tab < 0 || Tab >= tcTabs->count())
        return nullptr;
    if (tcTabs->tabData(Tab).toInt() == OpenHourEntranceKind)
        return FOpenHours->GetEntranceItems();
    return FOpenHours->GetMenuItems();
}

// Looks through the items of every tab, the hidden one included, because saving and leaving
// concern both.
bool TOpenHourForm::ItemListsSaved() const
{
    for (int t = 0; t < tcTabs->count(); ++t) {
        if (TRQObjectList *list = TabList(t))
            for (TRQObject *o : *list)
                if (!o->IsSaved())
                    return false;
    }
    return true;
}

// True means the caller may go on: after Yes only if the save succeeded, after No with the changes
// left unsaved. Cancel, or closing the box, returns false.
bool TOpenHourForm::AskSaveChanges()
{
    switch (RunMessageBox(QMessageBox::Question, OpenHourUnsavedQuestion,
                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
    case QMessageBox::Yes:
        return SaveOpenHours();
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

// Asks nothing when the area stays the same. For another area it is enough that all is saved or
// that the question is answered with Yes or No, unless the date editor was reopened by Retry.
bool TOpenHourForm::MayLeaveArea(const TRQObject *New)
{
    // A date left in the editor on the way here is tested first; Retry at its question stays.
    const bool retried = TakeXDateExits(false) && rqgXDays->CurrentEditor();
    return !FOpenHours || FOpenHours->OrgArea() == New ||
           (!retried && (ItemListsSaved() || AskSaveChanges()));
}

void TOpenHourForm::OrgAreaChanged()
{
    auto *area = static_cast<TRQObject *>(AreaFilter->OrgArea());
    // Editors and rows go first, as they refer to items of the old area, which SetOrgArea
    // replaces. FLoading keeps the emptied grids from starting selection handling meanwhile.
    rqgItems->HideEditor();
    rqgXDays->HideEditor();
    FLoading = true;
    rqgXDays->Clear();
    rqgItems->Clear();
    FLoading = false;
    FOpenHours->SetOrgArea(area);
    if (FEntranceTab >= 0) {
        // The two kinds are read in separate try blocks, so a failure with the entrances is shown
        // and the menu choices are still read.
        try {
            FOpenHours->GetEntranceItems();
            if (FFlowEntrances)
                FOpenHours->MarkCallFlowUse(*FFlowEntrances);
        } catch (const std::exception &e) {
            ShowInfo(GetExceptionMessage(e));
        }
    }
    if (FMenuTab >= 0) {
        try {
            FOpenHours->GetMenuItems();
        } catch (const std::exception &e) {
            ShowInfo(GetExceptionMessage(e));
        }
    }
    ItemTypeClick();
}

// Refills the item grid from the current tab's list. Also called directly after an area change and
// by ShowForItem, where the tab index may not have changed and no signal would come.
void TOpenHourForm::ItemTypeClick()
{
    rqgItems->HideEditor();
    TRQObjectList *list = TabList(tcTabs->currentIndex());
    FLoading = true;
    rqgItems->BeginUpdate();
    // The dates go before the items they belong to, so the date grid never shows dates of an item
    // that has left the grid.
    rqgXDays->Clear();
    rqgItems->Clear();
    rqgItems->SetCaptions(ohcName, tcTabs->currentIndex() >= 0 ? tcTabs->tabText(tcTabs->currentIndex())
                                                              : QStringLiteral("Entrances"));
    if (list) {
        for (TRQObject *o : *list) {
            auto *item = static_cast<TOpenHourItem *>(o);
            const int row = rqgItems->AddRow(item);
            rqgItems->SetCells(ohcName, row, item->DBName());
            rqgItems->SetCells(ohcStatus, row, OpenHourModeText(item->Status()));
        }
    }
    rqgItems->EndUpdate(true);
    FLoading = false;
    // Called by hand, because FLoading held back the selection event of the refill.
    ItemSelected();
    RefreshTabImages();
    pbxTopLine->update();
}

void TOpenHourForm::RefreshTabImages()
{
    const QIcon unsaved(IconList()->ilMisc16x16.Image(1));
    for (int t = 0; t < tcTabs->count(); ++t) {
        bool changed = false;
        // The tab in front is left unmarked; the mark is for changes the user cannot see at
        // present.
        if (t != tcTabs->currentIndex())
            if (TRQObjectList *list = TabList(t))
                for (TRQObject *o : *list)
                    changed = changed || !o->IsSaved();
        tcTabs->setTabIcon(t, changed ? unsaved : QIcon());
        tcTabs->setTabToolTip(t, changed ? OpenHourHiddenPageHint : QString());
    }
}

// Refills the date grid for the current item and sets what depends on it. Also used as a plain
// refresh after saving and after repeated dates are dropped.
void TOpenHourForm::ItemSelected()
{
    // Has to come before the dates are read into rows, since it frees date objects and may empty
    // the date grid.
    DropRepeatedNewDates();
    TOpenHourItem *item = CurrentItem();
    FLoading = true;
    rqgXDays->HideEditor();
    rqgXDays->BeginUpdate();
    rqgXDays->Clear();
    if (item) {
        // If the dates cannot be read, the user is told and the item stays usable with the rows
        // read so far.
        try {
            for (TRQObject *o : *item->GetExceptionDates()) {
                auto *x = static_cast<TOpenHourXDay *>(o);
                const int row = rqgXDays->AddRow(x);
                rqgXDays->SetCells(0, row, x->GuiName());
            }
        } catch (const std::exception &e) {
            ShowInfo(GetExceptionMessage(e));
        }
    }
    rqgXDays->EndUpdate(true);
    FLoading = false;
    SortXDayRows();
    dgWeek->setEnabled(item != nullptr);
    rqgXDays->setEnabled(dgWeek->isEnabled());
    btnAddXDay->setEnabled(dgWeek->isEnabled());
    bbnHolidays->setEnabled(dgWeek->isEnabled());
    // Needed after the refill because the selection handler was held back; it also covers an item
    // with no dates, where the date controls are switched off.
    ExceptionDateSelected();
    dgWeek->update();
}

// Turns the chosen text back into a status through its position in cbMode. A text not found there
// leaves the status alone, and redrawing the row then shows the icon of the unchanged status.
void TOpenHourForm::StatusEdited(int Row, const QString &Text)
{
    auto *item = dynamic_cast<TOpenHourItem *>(rqgItems->RQObjects(Row));
    const int index = cbMode->findText(Text);
    if (item && index >= 0)
        item->SetStatus(TItemStatus(index));
    rqgItems->InvalidateRow(Row);
}

// ---- Exception dates ---------------------------------------------------------------------------------

QString TOpenHourForm::XDateFormat()
{
    // The form of the dates' display text, which every row shows: the grid reads and writes the cell
    // with the picker's format, so a date picked reads back as the row shows it.
    return QStringLiteral("yyyy-MM-dd");
}

QString TOpenHourForm::XDayText(const TOpenHourXDay *Day) const
{
    // Every row, new or stored, shows the date's display text: what the window shows before a save is
    // what it shows when it is opened again.
    return Day ? Day->GuiName() : QString();
}

// Adds the row only; the callers put the date into the item's list first, and the row merely
// points at it.
int TOpenHourForm::AddXDayRow(TOpenHourXDay *Day)
{
    const int row = rqgXDays->AddRow(Day, true);
    rqgXDays->SetCells(0, row, XDayText(Day));
    return row;
}

void TOpenHourForm::SortXDayRows()
{
    // By date.
    QList<TRQObject *> objects;
    // The order is built from the rows' own objects, and the blank row has none. Only dates that
    // have a row survive this, so it belongs right after a full refill as in ItemSelected.
    for (int r = TRQGridFrame::FixedRows(); r < rqgXDays->RowCount(); ++r)
        if (TRQObject *o = rqgXDays->RQObjects(r))
            objects << o;
    // A stable sort keeps dates on the same day in the order they had.
    std::stable_sort(objects.begin(), objects.end(), [](TRQObject *a, TRQObject *b) {
        return static_cast<TOpenHourXDay *>(a)->Date() < static_cast<TOpenHourXDay *>(b)->Date();
    });
    // Clearing loses the current row, so its object is remembered and looked up again in the new
    // order.
    TRQObject *current = rqgXDays->RQObject();
    // The former value is put back instead of false, so a caller that is itself loading stays so.
    const bool was = FLoading;
    FLoading = true;
    rqgXDays->BeginUpdate();
    rqgXDays->Clear();
    for (TRQObject *o : objects) {
        const int row = rqgXDays->AddRow(o);
        rqgXDays->SetCells(0, row, XDayText(static_cast<TOpenHourXDay *>(o)));
    }
    rqgXDays->EndUpdate(true);
    if (current)
        rqgXDays->GoToObject(current);
    FLoading = was;
}

// Sets day grid, comment and delete button to the current date. It must be called after each
// change of the current date that the grid does not report, as after a refill.
void TOpenHourForm::ExceptionDateSelected()
{
    TOpenHourXDay *x = CurrentXDay();
    TOpenHourItem *item = CurrentItem();
    // Filling the comment would otherwise reach memCommentChange, which writes the text back into
    // the current date.
    const QSignalBlocker block(memComment);
    if (!x || x->IsDeleted() || !item) {
        imgInfo->hide();
        btnDelXDay->setEnabled(false);
        dgXDay->setEnabled(false);
        memComment->setEnabled(false);
        QPalette pal = memComment->palette();
        pal.setColor(QPalette::Base, palette().color(QPalette::Button));
        memComment->setPalette(pal);
        memComment->clear();
    } else {
        // For an entrance used by a call flow a stored date cannot be deleted, but one entered
        // here and not yet saved can. The warning picture shows in exactly the cases where the
        // button is off.
        const bool canDelete = x->IsNew() || !item->UsedInCallFlow();
        btnDelXDay->setEnabled(canDelete);
        imgInfo->setVisible(!canDelete);
        dgXDay->setEnabled(true);
        memComment->setEnabled(true);
        memComment->setPalette(QPalette());
        // Setting an equal text again would move the cursor to the start while the user is typing.
        if (memComment->toPlainText() != x->Comment())
            memComment->setPlainText(x->Comment());
    }
    dgXDay->update();
}

// Creates a date for today, gives it a row and opens the editor on it, so the user overwrites a
// valid date. If today is already taken, the test at the end of the edit finds it.
void TOpenHourForm::AddExceptionDate()
{
    TOpenHourItem *item = CurrentItem();
    if (!item)
        return;
    auto *x = TOpenHourXDay::CreateForDate(DateOf(Now()), QString(), item);
    item->GetExceptionDates()->Add(x);
    AddXDayRow(x);
    ExceptionDateSelected();
    rqgXDays->Edit(0, rqgXDays->Row());
    // Remembered only if the date editor really opened; Escape in it then takes the whole date
    // back, not just the edit.
    FAddedXDay = rqgXDays->CurrentEditor() == dtpXDate ? x : nullptr;
    FAddEscaped = false;
    rqgItems->InvalidateRow(rqgItems->Row());
}

// Takes out the date that Add made when its edit ended with Escape. It runs from the event loop,
// after the grid has closed the editor.
void TOpenHourForm::DropEscapedXDay()
{
    if (!FAddedXDay || !FAddEscaped)
        return;
    FAddEscaped = false;
    TRQObject *added = std::exchange(FAddedXDay, nullptr);
    TOpenHourItem *item = CurrentItem();
    TRQObjectList *dates = item ? item->GetExceptionDates() : nullptr;
    const int at = rqgXDays->RowOf(added);
    // The date may have gone in the meantime, or the item may have changed, so the pointer is
    // searched for and not read before this test has passed.
    if (!dates || !dates->Contains(added) || at < 0)
        return;
    // First out of the item's list, then out of the grid, and freed last, so nothing still refers
    // to it at that moment.
    dates->Remove(added);
    rqgXDays->DelRow(at);
    delete added;
    ExceptionDateSelected();
    rqgItems->InvalidateRow(rqgItems->Row());
}

// Works off the recorded edits and tells whether there were any. Callers combine that with
// CurrentEditor to recognise Retry: an edit was tested and an editor is open again.
bool TOpenHourForm::TakeXDateExits(bool LastNow)
{
    if (FXDateExits.isEmpty())
        return false;
    if (LastNow) {
        const TXDateExit exit = FXDateExits.takeLast();
        // With LastNow no question may be asked. An edit that would need one goes back into the
        // list and is tested by the call already queued in the Hidden handler.
        if (!dtpXDateExit(exit, true))
            FXDateExits << exit;
        return true;
    }
    // Each record is taken out before it is tested: the question runs an event loop of its own,
    // from which this method can be entered again.
    while (!FXDateExits.isEmpty())
        dtpXDateExit(FXDateExits.takeFirst());
    return true;
}

// Tests one ended edit and applies it: a new day for a date, a new date from the blank row, or a
// question when the day is taken. False is returned only with Now set and a repeated day, where
// nothing has been touched yet.
bool TOpenHourForm::dtpXDateExit(const TXDateExit &Exit, bool Now)
{
    TOpenHourItem *item = CurrentItem();
    if (!item)
        return true;
    TRQObjectList *dates = item->GetExceptionDates();
    // The row the editor was on, wherever it stands now (the current row may have moved on): a date's
    // row while the date is still the item's (it may have been freed since: it is looked for, not
    // read), or the blank row it was opened on.
    TOpenHourXDay *x = nullptr;
    int row = -1;
    if (Exit.XDay) {
        // This is also where the record of an edit ended by Escape stops, once DropEscapedXDay has
        // removed the date.
        if (!dates->Contains(Exit.XDay))
            return true;
        x = static_cast<TOpenHourXDay *>(Exit.XDay);
        row = rqgXDays->RowOf(x);
    } else if (Exit.Row >= TRQGridFrame::FixedRows() && Exit.Row < rqgXDays->RowCount() &&
               !rqgXDays->RQObjects(Exit.Row)) {
        row = Exit.Row;
    }
    if (row < 0) {
        // Its row hidden by the find bar meanwhile: a new date on a day the item holds is taken out
        // unasked, as a refill of the grid takes it out.
        if (x)
            DropHiddenRepeatedXDay(x);
        return true;
    }
    const QString oldText = Exit.Text;
    const TDateTime picked = QDateToDateTime(Exit.Picked);
    // A date's row changed when its day did.
    const bool changed = x ? int(picked) != int(x->Date()) : rqgXDays->Cells(0, row) != oldText;
    // The date the row would hold: the picked one when it was changed, else its own.
    const bool hasDate = changed || x;
    const TDateTime date = changed || !x ? picked : x->Date();
    // Every date of the item counts, the rows the find bar hides as well.
    bool repeated = false;
    // A blank row left unchanged holds no date, and the loop is skipped for it.
    for (int i = 0; hasDate && i < dates->Count() && !repeated; ++i) {
        auto *other = static_cast<TOpenHourXDay *>(dates->GetRQObject(i));
        repeated = other != x && int(other->Date()) == int(date);
    }
    if (repeated && Now)
        return false;
    if (repeated) {
        // The model still has its old date at this point, so restoring the text brings cell and
        // model together again.
        rqgXDays->SetCells(0, row, oldText);
        bool checked = false;
        // Another box over the window (the program telling it ends): nothing is asked, and the date
        // goes as with Cancel.
        const bool onTop = QApplication::activeModalWidget() == this;
        const int answer = !onTop ? MsgDlgBtnModalResult(mbCancel)
                                  : MessageDlgEx(QStringLiteral("The exception day already exists"), mtError,
                                                 MsgDlgButtons({mbRetry, mbCancel}), mbRetry, 0, checked, QString(),
                                                 QString());
        if (answer == MsgDlgBtnModalResult(mbRetry)) {
            // Another date for the same row: its editor opens again, on that row.
            const int again = x ? rqgXDays->RowOf(x) : row;
            if (CurrentItem() == item && again >= TRQGridFrame::FixedRows() && again < rqgXDays->RowCount() &&
                (!x || dates->Contains(x)))
                rqgXDays->Edit(0, again);
            else if (x && CurrentItem() == item && dates->Contains(x))
                DropHiddenRepeatedXDay(x);
            return true;
        }
        // Cancel: a date entered here that another date of the item holds already (Add gives today's
        // date) is taken out again, as its Delete would: the server keeps one date once, and so does
        // the grid.
        if (!x || CurrentItem() != item || !dates->Contains(x) || !x->IsNew())
            return true;
        // Tests the date the object still has, not the one picked. A new date on 3 May moved to
        // the taken 5 May goes back to 3 May and stays; one that Add put on today, with today
        // already held, is removed.
        bool twice = false;
        for (int i = 0; i < dates->Count() && !twice; ++i) {
            auto *other = static_cast<TOpenHourXDay *>(dates->GetRQObject(i));
            twice = other != x && int(other->Date()) == int(x->Date());
        }
        const int at = rqgXDays->RowOf(x);
        if (twice && at < 0)
            DropHiddenRepeatedXDay(x);
        if (!twice || at < 0)
            return true;
        dates->Remove(x);
        rqgXDays->DelRow(at);
        delete x;
        ExceptionDateSelected();
        rqgItems->InvalidateRow(rqgItems->Row());
        return true;
    }
    if (changed) {
        if (x) {
            // The day is free: a date that has a row is moved to it, keeping its hours and
            // comment, while a pick in the blank row creates a new object.
            x->SetDate(picked);
            rqgXDays->SetCells(0, row, XDayText(x));
        } else {
            auto *created = TOpenHourXDay::CreateForDate(picked, QString(), item);
            dates->Add(created);
            // The blank row stays blank; the new date gets a row of its own.
            rqgXDays->SetCells(0, row, QString());
            AddXDayRow(created);
            rqgItems->InvalidateRow(rqgItems->Row());
        }
    } else if (x) {
        // Nothing changed, so only the text is written again in the form the other rows have.
        rqgXDays->SetCells(0, row, XDayText(x));
    }
    ExceptionDateSelected();
    return true;
}

void TOpenHourForm::DropHiddenRepeatedXDay(TOpenHourXDay *Day)
{
    // Acts only on a date the grid holds without showing it; a date with a visible row is dealt
    // with by the caller.
    if (rqgXDays->HoldsObject(Day) && rqgXDays->RowOf(Day) < 0)
        ItemSelected(); // the refill takes out the new dates on days the item holds
}

// Called by the grid to ask whether a row may be deleted (Query) and again to do it. Refused for
// the blank row, without an item, and for stored dates of an entrance that a call flow uses.
void TOpenHourForm::XDaysDelete(int Row, bool Query, TDelAction &Action)
{
    auto *x = dynamic_cast<TOpenHourXDay *>(rqgXDays->RQObjects(Row));
    TOpenHourItem *item = CurrentItem();
    if (!x || !item || (item->UsedInCallFlow() && !x->IsNew())) {
        Action = daNone;
        return;
    }
    if (Query || Action != daDelete)
        return;
    // A date entered here leaves the item's list and is freed with its row.
    item->GetExceptionDates()->Remove(x);
    // Leaves the freeing to the grid, which still needs the object while it removes the row; the
    // controls are therefore updated from the event loop afterwards.
    Action = daFree;
    QMetaObject::invokeMethod(this, [this] { ExceptionDateSelected(); }, Qt::QueuedConnection);
}

// Keeps tab, line breaks and the printable characters of Latin-1 and drops the rest, pasted text
// included: an e with an acute accent (233) stays, the euro sign (8364) goes.
void TOpenHourForm::memCommentChange()
{
    QString text = memComment->toPlainText();
    QString kept;
    kept.reserve(text.size());
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (u == 9 || u == 10 || u == 13 || (u >= 32 && u <= 126) || (u >= 160 && u <= 255))
            kept += c;
    }
    if (kept != text) {
        // Moves the cursor back by the number of characters dropped. If a euro sign is typed as
        // the third character with the cursor at 3, one is dropped and the cursor lands at 2,
        // where typing goes on.
        const int pos = memComment->textCursor().position() - int(text.size() - kept.size());
        // Without the block, setting the filtered text would start this method again.
        const QSignalBlocker block(memComment);
        memComment->setPlainText(kept);
        QTextCursor cursor = memComment->textCursor();
        cursor.setPosition(std::clamp(pos, 0, int(kept.size())));
        memComment->setTextCursor(cursor);
        Beep();
    }
    if (TOpenHourXDay *x = CurrentXDay())
        x->SetComment(kept);
}

// ---- Day grids ---------------------------------------------------------------------------------------

TDayGrid *TOpenHourForm::ActiveDayGrid() const
{
    // The focused grid wins. An open menu holds the focus itself, and then the grid it was opened
    // on counts; with neither the result is null.
    QWidget *focused = QApplication::focusWidget();
    if (focused == dgWeek || focused == dgXDay)
        return static_cast<TDayGrid *>(focused);
    // The grid whose menu is open.
    return pumSchedule->isVisible() ? FLastGrid : nullptr;
}

void TOpenHourForm::SetSelectionOpen(TDayGrid *Grid, bool Open)
{
    TOpenHourItem *item = CurrentItem();
    // The enabled test also covers a missing or deleted exception date, as ExceptionDateSelected
    // disables its grid then.
    if (!Grid || !item || !Grid->isEnabled())
        return;
    const TDaySelection s = Grid->Selection();
    // A row is half an hour, so 48 make a day, and the last row is included by adding 1. Rows 16
    // to 33 give 16/48 = 08:00 to 34/48 = 17:00.
    const TDateTime from = s.Top / 48.0;
    const TDateTime to = (s.Bottom + 1) / 48.0;
    if (Grid == dgWeek) {
        // A selection across several columns sets the same interval on each of these weekdays.
        for (int d = s.Left; d <= s.Right; ++d)
            item->GetDay(TWeekDay(d))->SetInterval(Open, false, from, to);
    } else if (TOpenHourXDay *x = CurrentXDay()) {
        x->GetHours()->SetInterval(Open, false, from, to);
    }
    Grid->update();
    rqgItems->InvalidateRow(rqgItems->Row());
}

void TOpenHourForm::EditSelection(TDayGrid *Grid)
{
    TOpenHourItem *item = CurrentItem();
    if (!item || !Grid->isEnabled())
        return;
    TOpenHourXDay *x = Grid == dgXDay ? CurrentXDay() : nullptr;
    if (Grid == dgXDay && (!x || x->IsDeleted()))
        return;
    // Created at first use and then kept; the window is its parent and frees it.
    if (!FSpanDialog)
        FSpanDialog = new TOpenHourSetTimeForm(this);
    const TDaySelection s = Grid->Selection();
    // The dialog opens at the middle of the selection: columns 1 to 3 and rows 16 to 20 give the
    // cell in column 2, row 18.
    const QRect a = Grid->CellRect((s.Left + s.Right) / 2, (s.Top + s.Bottom) / 2);
    QPoint at = Grid->mapToGlobal(a.center());
    // Its size must be settled before width and height are used to keep it on the screen.
    FSpanDialog->adjustSize();
    if (QScreen *screen = Grid->screen()) {
        const QRect area = screen->availableGeometry();
        at.setX(std::min(at.x(), area.right() - FSpanDialog->width()));
        at.setY(std::min(at.y(), area.bottom() - FSpanDialog->height()));
    }
    FSpanDialog->move(at);
    const TDateTime from = s.Top / 48.0;
    const TDateTime to = (s.Bottom + 1) / 48.0;
    if (Grid == dgWeek)
        FSpanDialog->EditWeekdaysFractions(item, s.Left, s.Right, to, from);
    else
        FSpanDialog->EditDayFractions(x->GetHours(), to, from);
    Grid->update();
    rqgItems->InvalidateRow(rqgItems->Row());
}

// ---- Holidays ----------------------------------------------------------------------------------------

void TOpenHourForm::UpdateHolidayHint()
{
    bbnHolidays->setToolTip(THolidayFetchSettingsForm::Summary());
}

void TOpenHourForm::miHolidaysClick()
{
    THolidayFetchSettings &settings = GetHolidayFetchSettings();
    // With FCountry at -1 there is nothing to fetch yet, so the settings are shown first; their OK
    // then does the fetching.
    if (settings.FCountry == -1)
        miHolidaySettingsClick();
    else
        FetchHolidays(settings);
}

void TOpenHourForm::miHolidaySettingsClick()
{
    THolidayFetchSettings *settings = nullptr;
    // The pointer is used only after OK; with any other result neither the hint nor the dates
    // change.
    if (THolidayFetchSettingsForm::Execute(settings, nullptr, this) == ModalResultOk) {
        UpdateHolidayHint();
        FetchHolidays(*settings);
    }
}

void TOpenHourForm::FetchHolidays(const THolidayFetchSettings &Settings)
{
    // A date left in the editor is tested before the grid is sorted and filtered again (a row the find
    // bar then hides would keep its editor); Retry at its question stays on it.
    rqgXDays->CommitEditor();
    if (TakeXDateExits(false) && rqgXDays->CurrentEditor())
        return;
    TOpenHourItem *item = CurrentItem();
    if (!item)
        return;
    QList<TNamedDay> holidays;
    if (!THolidayFetchSettingsForm::HolidaysInRange(Settings, holidays))
        return;
    int done = 0;
    TRQObjectList *dates = item->GetExceptionDates();
    rqgXDays->BeginUpdate(true);
    for (const TNamedDay &h : holidays) {
        // Looks for the holiday's day among all dates of the item. A day already held gets no
        // second date; it is left alone or, with FOverwrite, has its spans cleared and takes the
        // holiday's name as comment.
        TOpenHourXDay *existing = nullptr;
        for (int j = dates->Count() - 1; j >= 0 && !existing; --j) {
            auto *x = static_cast<TOpenHourXDay *>(dates->GetRQObject(j));
            if (int(x->Date()) == int(h.FDate))
                existing = x;
        }
        if (!existing) {
            auto *x = TOpenHourXDay::CreateForDate(DateOf(h.FDate), h.FName, item);
            dates->Add(x);
            AddXDayRow(x);
            ++done;
        } else if (Settings.FOverwrite) {
            existing->GetHours()->ClearSpans();
            existing->SetComment(h.FName);
            existing->SetChanged();
            ++done;
        }
    }
    // The grid's own sort and filter: rows the find bar hides stay the grid's (a fill of the shown rows
    // alone would drop them).
    rqgXDays->Sort(0, true);
    rqgXDays->EndUpdate(false, true);
    ExceptionDateSelected();
    rqgItems->InvalidateRow(rqgItems->Row());
    // Nothing was added or overwritten, for example because ten holidays were found and all ten
    // are there already with FOverwrite off. Changed settings lead back into this method, for as
    // long as the user agrees.
    if (done == 0 && THolidayFetchSettingsForm::AskToChangeSettings())
        miHolidaySettingsClick();
}

// ---- Saving and closing ------------------------------------------------------------------------------

bool TOpenHourForm::DropRepeatedNewDates()
{
    // A date entered here on a day its item holds already (Add gives today's date, and a refill of the
    // grid leaves the date editor without its test) would be sent for a day the server stores once:
    // it is not kept, as Cancel at the test does. A stored date comes first, then the first new one.
    bool current = false;
    // Goes through the items of both tabs, as a save sends both. The result tells whether the date
    // grid was emptied on the way; the caller then has to refill it.
    for (int t = 0; t < tcTabs->count(); ++t) {
        TRQObjectList *list = TabList(t);
        if (!list)
            continue;
        for (TRQObject *o : *list) {
            auto *item = static_cast<TOpenHourItem *>(o);
            // Items whose dates were not loaded are passed over, so this check does not make them
            // load.
            if (!item->ExceptionDatesLoaded())
                continue;
            TRQObjectList *dates = item->GetExceptionDates();
            // Runs backwards so that a removal does not shift the entries still to be looked at.
            for (int i = dates->Count() - 1; i >= 0; --i) {
                auto *x = static_cast<TOpenHourXDay *>(dates->GetRQObject(i));
                if (!x->IsNew())
                    continue;
                bool repeated = false;
                for (int j = 0; j < dates->Count() && !repeated; ++j) {
                    auto *other = static_cast<TOpenHourXDay *>(dates->GetRQObject(j));
                    // With a stored 5 May, a new 5 May and two new 6 May, the last 6 May and the
                    // new 5 May are dropped, the first 6 May stays. A date marked as deleted does
                    // not count, so its day may be entered anew.
                    repeated = j != i && int(other->Date()) == int(x->Date()) && !other->IsDeleted() &&
                               (!other->IsNew() || j < i);
                }
                if (!repeated)
                    continue;
                // Clears the pending edit before the editor is hidden, or the Hidden handler would
                // record a date that is about to be freed.
                if (FEditedXDay == x) {
                    FEditedXDay = nullptr;
                    FEditedRow = -1;
                }
                if (rqgXDays->HoldsObject(x)) {
                    // Its row (shown or hidden by the find bar) goes before the date.
                    rqgXDays->HideEditor();
                    rqgXDays->Clear();
                    current = true;
                }
                dates->Remove(x);
                delete x;
            }
        }
    }
    return current;
}

// Saves the lists of both tabs and returns false if that failed, which keeps the window open or
// the area unchanged. The grids are refreshed in either case.
bool TOpenHourForm::SaveOpenHours()
{
    // Values still in an editor have to reach the model before repeated dates are looked for and
    // anything is sent.
    rqgItems->CommitEditor();
    rqgXDays->CommitEditor();
    if (DropRepeatedNewDates())
        ItemSelected();
    bool ok = true;
    try {
        // Deleted dates of entrances that a call flow uses are taken back. The question is asked of
        // the server even when the flows' entrance names could not be read.
        std::unique_ptr<TRQObjectList> kept;
        bool entrancesChanged = false;
        if (FOpenHours->EntrancesLoaded())
            for (TRQObject *o : *FOpenHours->GetEntranceItems())
                entrancesChanged = entrancesChanged || !o->IsSaved();
        // Asked before saving, while the deletions are still marked, and only if an entrance
        // changed. The names are kept for the message after the save.
        if (entrancesChanged)
            kept = FOpenHours->DeletedExceptionDatesInUse();
        FOpenHours->SaveToDB(true);
        if (kept && kept->Count() > 0) {
            QStringList names;
            for (TRQObject *x : *kept)
                names << x->GuiName();
            ShowInfo(QStringLiteral("The save operation was successful,\r\nexcept for the following %1 exception dates "
                                    "that could not be deleted: \r\n%2.\r\nIt/they can only be deleted in Quor Harnel.")
                         .arg(kept->Count())
                         .arg(names.join(QLatin1Char(','))));
        }
    } catch (const std::exception &e) {
        ShowInfo(QStringLiteral("The change could not be saved because: %1").arg(GetExceptionMessage(e)));
        ok = false;
    }
    // Saved deletions freed their dates: the rows are read again.
    TRQObject *current = rqgItems->RQObject();
    ItemSelected();
    if (current)
        rqgItems->GoToObject(current);
    rqgItems->Invalidate();
    RefreshTabImages();
    return ok;
}

// Every way of closing comes through here. Returning without the inherited call leaves the window
// open, as after a failed save, Cancel at the question, or Retry at a repeated date.
void TOpenHourForm::done(int Result)
{
    rqgItems->CommitEditor();
    rqgXDays->CommitEditor();
    // The date left in the editor is tested before anything is saved or asked; Retry at its question
    // keeps the window open on it.
    if (TakeXDateExits(false) && rqgXDays->CurrentEditor())
        return;
    // OK saves without asking; any other result asks first, and only if something is unsaved.
    if (IsOkResult(Result)) {
        if (!SaveOpenHours())
            return;
    } else if (!ItemListsSaved() && !AskSaveChanges()) {
        return;
    }
    TStandardForm::done(Result);
}

// Opens the window on the given entrance or menu. The type picks the tab, and the matching item is
// found by name in this window's own list. Without the right, or with no such item, the window is
// not shown and the abort result comes back.
int TOpenHourForm::ShowForItem(TRQObject *Item)
{
    int tab = -1;
    if (dynamic_cast<TEntrance *>(Item))
        tab = FEntranceTab;
    else if (dynamic_cast<TMenu *>(Item))
        tab = FMenuTab;
    TRQObjectList *list = tab >= 0 ? TabList(tab) : nullptr;
    TRQObject *found = list ? list->GetByDBName(Item->DBName()) : nullptr;
    if (!found)
        return ModalResultEscape; // the abort result
    tcTabs->setCurrentIndex(tab);
    // Setting the index sends no signal if the tab was current already, so the fill is called
    // directly before the row is looked for.
    ItemTypeClick();
    rqgItems->GoToObject(found);
    return exec();
}

// The inherited handling has first claim on a key; what it leaves is tested for the tab change.
bool TOpenHourForm::FormKeyDown(QKeyEvent *Event)
{
    if (TStandardForm::FormKeyDown(Event))
        return true;
    // Ctrl+Tab goes to the next tab and from the last to the first: with two tabs, (1 + 1) % 2 =
    // 0. It works from the tabs and the body; with the focus in the area filter the key is left
    // alone.
    if (Event->key() == Qt::Key_Tab && (Event->modifiers() & Qt::ControlModifier) && tcTabs->count() > 0) {
        QWidget *f = QApplication::focusWidget();
        if (f == tcTabs || (f && pnlBody->isAncestorOf(f))) {
            tcTabs->setCurrentIndex((tcTabs->currentIndex() + 1) % tcTabs->count());
            return true;
        }
    }
    return false;
}

// Only watches: each event is passed on to the inherited filter, so the controls still get it.
bool TOpenHourForm::eventFilter(QObject *Watched, QEvent *Event)
{
    // Escape in the date editor of the date Add made: the date goes once the grid has ended the edit.
    if (Watched == dtpXDate && Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Escape && FAddedXDay &&
        rqgXDays->RQObjects(rqgXDays->Row()) == FAddedXDay) {
        // The key has not reached the editor yet and the grid still uses the row, so the date is
        // only marked here and removed from the event loop.
        FAddEscaped = true;
        QMetaObject::invokeMethod(this, [this] { DropEscapedXDay(); }, Qt::QueuedConnection);
    }
    if (Watched == dgWeek || Watched == dgXDay) {
        if (Event->type() == QEvent::FocusIn || Event->type() == QEvent::MouseButtonPress)
            FLastGrid = static_cast<TDayGrid *>(Watched);
        // A move shifts the columns against the labels without a resize, which would have come
        // through the Resized signal.
        if (Watched == dgWeek && Event->type() == QEvent::Move)
            LayoutDayGrid(dgWeek);
    } else if (!lblDays.isEmpty() && Watched == lblDays.first()->parentWidget() &&
               (Event->type() == QEvent::Resize || Event->type() == QEvent::Move)) {
        LayoutDayGrid(dgWeek);
    } else if (Watched == tcTabs && Event->type() == QEvent::Resize) {
        pbxTopLine->update();
    }
    return TStandardForm::eventFilter(Watched, Event);
}
