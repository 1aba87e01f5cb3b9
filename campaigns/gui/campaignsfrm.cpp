/*
 * Builds and runs the campaign window: a grid with one row per campaign, shown either as a
 * timeline or as a table of settings, with buttons that open the other campaign windows. Load
 * creates the campaign list for the chosen organisation area, Fill puts the campaigns of the
 * chosen subarea into rows through Binding, and SaveAll writes the changed ones back row by row.
 * The grid class paints icons and the timeline by asking the form for its range and campaigns,
 * while GridMouse and TimelineKey change that range and have it repainted. Grid and Binding hold
 * plain pointers to campaigns, so both must be emptied before the list is freed.
 */
#include "campaignsfrm.h"

#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "campaigns/campaign.h"
#include "connection/session/rquser.h"
#include "connection/usersettings.h"
#include "model/displaynumber.h"
#include "model/orgarea.h"
#include "model/udata.h"
#include "shell/core/colour.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridmodel.h"
#include "shell/kit/imagelists.h"
#include "shell/kit/listeditor.h"
#include "telephony/location.h"
#include "users/gui/areasubareas.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

using namespace CampaignTimeline;

namespace {

const char *const kSettingsCategory = "Campaigns";
const char *const kTableViewSetting = "CampTblView";
// In the table view the same index is the Prio column, so code that means the timeline has to test
// TableView() as well.
constexpr int kTimelineCol = 3;
// Must equal the number of columns SetColumnsForView builds for the table: 3 shared ones plus 12
// of its own. ApplyView recognises the table by this count when it keeps the widths.
constexpr int kTableCols = 15;
constexpr int kTimelineCols = 4;
// Least widths for table columns 3 to 13, indexed by column minus 3: column 5, the overdial ratio,
// starts at 70.
const int kDefaultWidths[] = {23, 39, 70, 23, 25, 82, 19, 40, 41, 89, 40};

// Carries the table view's column widths from one opening of the window to the next. The last
// column is left out because it is elastic, and an empty list means that no widths are known yet.
class TCampaignsFormData : public TFormData
{
public:
    QList<int> ColWidths;
};

QString TimeText(TDateTime Time)
{
    // In this format nn stands for minutes, since mm is already the month.
    return FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn"), Time);
}

QString Dash(int Value)
{
    // Zero and negative values both become a dash, so 0 shows "-" and 15 shows "15".
    return Value > 0 ? QString::number(Value) : QStringLiteral("-");
}

QPixmap DrawTypeIcon(int Distribution)
{
    // The pixmap starts fully transparent, so the picture sits on whatever cell colour is below
    // it. A kind without a case returns an empty but valid pixmap, which is why TypeIcon sorts
    // those out before calling.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    switch (Distribution) {
    case 1: // queue: three people in a row
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 90, 170));
        for (int i = 0; i < 3; ++i) {
            p.drawEllipse(QRectF(1 + i * 5, 4, 4, 4));
            p.drawRoundedRect(QRectF(0.5 + i * 5, 9, 5, 5), 1.5, 1.5);
        }
        break;
    case 2: // waiting list: lines of a list
        p.setPen(QPen(QColor(60, 120, 60), 1.6));
        for (int i = 0; i < 4; ++i)
            p.drawLine(QPointF(2, 3.5 + i * 3), QPointF(14, 3.5 + i * 3));
        break;
    case 4: { // dialer: a handset
        QPainterPath handset;
        handset.moveTo(3, 2);
        handset.lineTo(6, 2);
        handset.lineTo(7, 5);
        handset.lineTo(5.5, 6.5);
        handset.cubicTo(6.5, 8.5, 7.5, 9.5, 9.5, 10.5);
        handset.lineTo(11, 9);
        handset.lineTo(14, 10);
        handset.lineTo(14, 13);
        handset.cubicTo(8, 14, 2, 8, 3, 2);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(150, 60, 30));
        p.drawPath(handset);
        break;
    }
    default:
        break;
    }
    return pm;
}

QPixmap DrawStateIcon(int Status)
{
    // Drawn once per state and then kept by StateIcon. The shapes differ as well as the colours,
    // so a state can still be told apart in the greyed version used for deleted campaigns.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    switch (Status) {
    case csStarted: {
        QPainterPath play;
        play.moveTo(4, 2);
        play.lineTo(14, 8);
        play.lineTo(4, 14);
        play.closeSubpath();
        p.fillPath(play, QColor(0, 150, 40));
        break;
    }
    case csLimited: {
        QPainterPath play;
        play.moveTo(2, 3);
        play.lineTo(9, 8);
        play.lineTo(2, 13);
        play.closeSubpath();
        p.fillPath(play, QColor(230, 150, 0));
        p.fillRect(QRectF(10, 3, 2.5, 10), QColor(230, 150, 0));
        break;
    }
    case csStopped:
        p.fillRect(QRectF(3, 3, 10, 10), QColor(200, 30, 30));
        break;
    case csTerminated:
        p.setPen(QPen(QColor(70, 70, 70), 1.2));
        p.setBrush(QColor(170, 170, 170));
        p.drawRect(QRectF(2.5, 2.5, 11, 11));
        p.setPen(QPen(QColor(60, 60, 60), 1.8));
        p.drawLine(QPointF(5, 8.5), QPointF(7, 10.5));
        p.drawLine(QPointF(7, 10.5), QPointF(11.5, 5));
        break;
    default:
        break;
    }
    return pm;
}

QPixmap DisabledOf(const QPixmap &Pixmap)
{
    // Lets QIcon derive the greyed version, so no second set of pictures has to be drawn.
    // GridDrawCell uses it for campaigns marked as deleted.
    return QIcon(Pixmap).pixmap(Pixmap.size(), QIcon::Disabled);
}

// The drop-down list of the state box: the icon and the text 20 pixels in.
class TStateItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Paints the whole item itself. The status comes from the item's user data, where SetItemsFor
    // puts it, and the text from initStyleOption. The icon is 16 pixels wide and starts at 1, so
    // text at 20 leaves a gap of 3.
    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        QStyleOptionViewItem opt(Option);
        initStyleOption(&opt, Index);
        const bool selected = opt.state & QStyle::State_Selected;
        Painter->fillRect(opt.rect, selected ? opt.palette.highlight() : opt.palette.base());
        const int status = Index.data(Qt::UserRole).toInt();
        const QPixmap icon = CampaignTexts::StateIcon(status);
        Painter->drawPixmap(opt.rect.left() + 1, opt.rect.top() + (opt.rect.height() - icon.height()) / 2, icon);
        Painter->setPen(selected ? opt.palette.highlightedText().color() : opt.palette.text().color());
        Painter->drawText(opt.rect.adjusted(20, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, opt.text);
    }
    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(Option, Index);
        // At least 18 pixels, so the 16 pixel icon keeps a pixel free above and below even with a
        // small font.
        s.setHeight(std::max(s.height(), 18));
        return s;
    }
};

} // namespace

// --- Texts and pictures -----------------------------------------------------------------------------

QString CampaignTexts::TypeText(int Distribution)
{
    // An unknown value gives an empty text. Extension (5) has a text here but no picture in
    // TypeIcon, so its type cell stays blank in the grid and the word appears only where the text
    // itself is used, as in the export.
    switch (Distribution) {
    case 1:
        return QStringLiteral("Queue");
    case 2:
        return QStringLiteral("Waiting list");
    case 4:
        return QStringLiteral("Dialer");
    case 5:
        return QStringLiteral("Extension");
    default:
        return {};
    }
}

QString CampaignTexts::StateText(int Status)
{
    switch (Status) {
    case csStarted:
        return QStringLiteral("Started");
    case csLimited:
        return QStringLiteral("Limited");
    case csStopped:
        return QStringLiteral("Stopped");
    case csTerminated:
        return QStringLiteral("Ended");
    default:
        return {};
    }
}

QString CampaignTexts::ChangeText(int WantedStatus)
{
    // Names the step to be taken, where StateText names the state reached: "Stop" against
    // "Stopped". Ending has no text here, and the timeline summary leaves out a change whose text
    // is empty.
    switch (WantedStatus) {
    case csStarted:
        return QStringLiteral("Start");
    case csLimited:
        return QStringLiteral("Limit");
    case csStopped:
        return QStringLiteral("Stop");
    default:
        return {};
    }
}

QPixmap CampaignTexts::TypeIcon(int Distribution)
{
    // The cache is local to the function because a QPixmap must not be constructed before the
    // application object exists. Each picture is drawn on its first request.
    static QPixmap icons[3];
    // Maps the values 1, 2 and 4 to the slots 0, 1 and 2. Anything else gives -1 and a null
    // pixmap, which callers test before they draw.
    const int i = Distribution == 1 ? 0 : Distribution == 2 ? 1 : Distribution == 4 ? 2 : -1;
    if (i < 0)
        return {};
    if (icons[i].isNull())
        icons[i] = DrawTypeIcon(Distribution);
    return icons[i];
}

QPixmap CampaignTexts::StateIcon(int Status)
{
    static QPixmap icons[4];
    // The slot is the status minus 1, so this range check also protects the array. ChosenStatus
    // returns 0 for an empty box and so ends here with a null pixmap.
    if (Status < 1 || Status > 4)
        return {};
    if (icons[Status - 1].isNull())
        icons[Status - 1] = DrawStateIcon(Status);
    return icons[Status - 1];
}

QString CampaignTexts::DurationText(int Value, bool Seconds)
{
    // Below 60 the plain number in the cell says enough, so nothing is returned and the hint gets
    // no extra line.
    if (Value < 60)
        return {};
    int days = 0, hours = 0, minutes = 0, seconds = 0;
    // Splits the value from the smallest unit upwards. 3725 seconds leave 5 seconds and 62
    // minutes, then 2 minutes and 1 hour, giving "1 hours, 2 minutes, 5 seconds". With Seconds
    // false the value is in minutes, so 90 gives "1 hours, 30 minutes". Units that are zero are
    // left out.
    int rest = Value;
    if (Seconds) {
        seconds = rest % 60;
        rest /= 60;
    }
    minutes = rest % 60;
    rest /= 60;
    hours = rest % 24;
    days = rest / 24;
    QStringList parts;
    auto part = [&parts](int N, const char *Word) {
        if (N > 0)
            parts << QStringLiteral("%1 %2").arg(N).arg(QLatin1String(Word));
    };
    part(days, "days");
    part(hours, "hours");
    part(minutes, "minutes");
    part(seconds, "seconds");
    return parts.join(QStringLiteral(", "));
}

// --- The state box ----------------------------------------------------------------------------------

TCampaignStateBox::TCampaignStateBox(QWidget *Parent) : QComboBox(Parent)
{
    setItemDelegate(new TStateItemDelegate(this));
}

// Refills the box for one campaign. The box is shared by all rows, so this has to run before each
// edit; it also clears the Escape mark left by an earlier one.
void TCampaignStateBox::SetItemsFor(const TCampaign &Campaign)
{
    clear();
    QList<int> statuses{csStarted, csLimited, csStopped};
    // Ending is offered only when the stopped state is already saved. After choosing Stopped in
    // the grid the campaign must therefore be saved before Ended appears.
    if (Campaign.IsSaved() && Campaign.Status() == csStopped)
        statuses << csTerminated;
    for (int s : statuses)
        addItem(CampaignTexts::StateText(s), s);
    // findData returns -1 for a status that is not among the items, and the first item is then
    // chosen.
    setCurrentIndex(std::max(0, findData(Campaign.Status())));
    FCancelled = false;
}

int TCampaignStateBox::ChosenStatus() const
{
    // 0 means that nothing is chosen; the state column's Write ignores it.
    return currentIndex() >= 0 ? currentData().toInt() : 0;
}

void TCampaignStateBox::paintEvent(QPaintEvent *)
{
    // The closed box shows the icon only.
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    // Text and icon are taken out of the option so that the style draws just the frame and the
    // arrow. The picture is then placed by hand in the edit field's area.
    opt.currentText.clear();
    opt.currentIcon = QIcon();
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    const QRect edit = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    const QPixmap icon = CampaignTexts::StateIcon(ChosenStatus());
    if (!icon.isNull())
        p.drawPixmap(edit.left() + 1, edit.top() + (edit.height() - icon.height()) / 2, icon);
}

void TCampaignStateBox::keyPressEvent(QKeyEvent *Event)
{
    // Notes the Escape before the base class handles the key, so that the mark is already set if
    // this key ends the edit. The state column's Write then leaves the campaign's status as it
    // was.
    if (Event->modifiers() == Qt::NoModifier && Event->key() == Qt::Key_Escape)
        FCancelled = true;
    QComboBox::keyPressEvent(Event);
}

void TCampaignStateBox::showPopup()
{
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, fontMetrics().horizontalAdvance(itemText(i)));
    // The closed box may be only 38 pixels wide, too narrow for the texts. The list gets the
    // widest text plus 25: 20 for the icon's part and 5 to spare.
    view()->setMinimumWidth(widest + 25);
    QComboBox::showPopup();
}

// --- The grid ---------------------------------------------------------------------------------------

TCampaignGrid::TCampaignGrid(TfrmCampaigns *Form, QWidget *Parent) : TRQGridFrame(Parent), FForm(Form)
{
}

// Blanks the displayed text of the type and state cells, because GridDrawCell paints an icon there
// and, for the state, the text further to the right. Without this the text would be drawn twice.
// The header row and rows without a campaign keep theirs.
void TCampaignGrid::DoGetDisplayText(int ACol, int ARow, const QRect &Rect, TGridDrawState State, QString &Text)
{
    TRQGridFrame::DoGetDisplayText(ACol, ARow, Rect, State, Text);
    if (ARow > 0 && (ACol == 0 || ACol == 2) && FForm->CampaignOfRow(ARow))
        Text.clear();
}

// Paints timeline cells, including their header, entirely by itself and returns before the base
// class draws. For other cells the base class goes first and the icons are laid on top; the
// reverse order would let the cell's background cover them.
void TCampaignGrid::GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow)
{
    const bool timeline = !FForm->TableView() && ACol == kTimelineCol;
    TCampaign *campaign = ARow > 0 ? FForm->CampaignOfRow(ARow) : nullptr;
    if (timeline && (ARow == 0 || campaign)) {
        TColor back = 0, fore = 0;
        CalcCellColors(ACol, ARow, back, fore);
        // Header and rows are drawn with the same range and the same moment for now, both taken
        // from the form, so the marks of the header stay in line with the bars below.
        TCellColours colours;
        colours.Brush = ARow == 0 ? palette().color(QPalette::Button) : ColorToQColor(back);
        colours.Font = ARow == 0 ? palette().color(QPalette::ButtonText) : ColorToQColor(fore);
        colours.Window = ColorToQColor(clWindow);
        colours.WindowText = ColorToQColor(clWindowText);
        colours.ButtonFace = ColorToQColor(clBtnFace);
        if (ARow == 0)
            DrawHeaderCell(*Painter, Option.rect, FForm->Range(), FForm->TimelineNow(), colours,
                           FForm->YearLabelWidthRef());
        else
            DrawDataCell(*Painter, Option.rect, *campaign, FForm->Range(), FForm->TimelineNow(), colours);
        return;
    }
    TRQGridFrame::GridDrawCell(Painter, Option, ACol, ARow);
    if (!campaign)
        return;
    const bool deleted = campaign->IsDeleted();
    const QRect r = Option.rect;
    if (ACol == 0) {
        QPixmap icon = CampaignTexts::TypeIcon(campaign->Distribution());
        if (!icon.isNull())
            Painter->drawPixmap(r.left(), r.top() + 2, deleted ? DisabledOf(icon) : icon);
    } else if (ACol == 2) {
        QPixmap icon = CampaignTexts::StateIcon(campaign->Status());
        if (!icon.isNull())
            Painter->drawPixmap(r.left() + 1, r.top() + 2, deleted ? DisabledOf(icon) : icon);
        // The text was blanked for the base class, so the cell's font colour has to be asked for
        // again here. Save and restore keep this pen from leaking into cells painted later.
        TColor back = 0, fore = 0;
        CalcCellColors(ACol, ARow, back, fore);
        Painter->save();
        Painter->setPen(ColorToQColor(fore));
        Painter->drawText(r.adjusted(18, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                          CampaignTexts::StateText(campaign->Status()));
        Painter->restore();
    }
}

// --- The window -------------------------------------------------------------------------------------

std::function<TCampaign *(QWidget *, TCampaign *, TCampaignList &)> TfrmCampaigns::NewCampaignWindow;
// These hooks are shared by all windows of this class and may be empty. Code that uses one tests
// it first and falls back to NotAvailable. A true result from this one makes Details refresh or
// remove the campaign's row.
std::function<bool(QWidget *, TCampaign &, TCampaignList &)> TfrmCampaigns::DetailsWindow;
// Returns the DBName of a campaign; PrioSchedule moves the grid there if it differs from the one
// the window was opened with.
std::function<QString(QWidget *, TCampaign &, TCampaignList &)> TfrmCampaigns::PrioScheduleWindow;
std::function<void(QWidget *, TCampaign &, TCampaignList &, TUdataList &)> TfrmCampaigns::CampaignRecordsWindow;
std::function<void(QWidget *, TCampaign &)> TfrmCampaigns::TreatmentsWindow;
std::function<void(QWidget *, TCampaign &)> TfrmCampaigns::ReasonsWindow;
std::function<void(QWidget *, TCampaign &)> TfrmCampaigns::ContactDataWindow;

// Builds the window in an order the later steps depend on: the time range, then the grid and its
// two editors, then the binding and its columns, then the handlers, and at last the data. The
// saved choice of view is not applied here but on the first show.
TfrmCampaigns::TfrmCampaigns(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("frmCampaigns"));
    setWindowTitle(QStringLiteral("Campaigns"));
    setMinimumSize(550, 250);
    // Set before the grid exists, because measuring and painting the timeline read both values.
    // FitTimeline replaces them as soon as rows are loaded.
    FRange = InitialRange(Now());
    FNow = Now();
    if (TAdminUser *user = CurrentUser())
        LoadAreaSubAreas(user->GetAccessibleAreas());

    auto *layout = new QVBoxLayout(pnlMain);
    auto *top = new QHBoxLayout;
    AreaFilter = new TAreaFilterFrame(pnlMain, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetShowAllSubs(true);
    AreaFilter->SetShowNoSub(true);
    top->addWidget(AreaFilter, 1);
    rbTimeline = new QRadioButton(QStringLiteral("Timeline view"), pnlMain);
    rbTimeline->setObjectName(QStringLiteral("rbTimeline"));
    rbTimeline->setChecked(true);
    rbTable = new QRadioButton(QStringLiteral("Table view"), pnlMain);
    rbTable->setObjectName(QStringLiteral("rbTable"));
    top->addWidget(rbTimeline);
    top->addWidget(rbTable);
    layout->addLayout(top);

    auto *middle = new QHBoxLayout;
    rqg = new TCampaignGrid(this, pnlMain);
    rqg->setObjectName(QStringLiteral("rqg"));
    middle->addWidget(rqg, 1);
    auto *buttons = new QVBoxLayout;
    auto button = [this, buttons](const char *Name, const QString &Caption, const QString &Hint) {
        auto *b = new QPushButton(Caption, pnlMain);
        b->setObjectName(QString::fromLatin1(Name));
        b->setToolTip(Hint);
        buttons->addWidget(b);
        return b;
    };
    btnAdd = button("btnAdd", QStringLiteral("New..."), QStringLiteral("Create a completely new campaign."));
    btnCopy = button("btnCopy", QStringLiteral("Copy..."), QStringLiteral("Create and modify a copy of selected campaign."));
    btnDel = button("btnDel", QStringLiteral("Delete"), QStringLiteral("Erase selected and terminated campaign."));
    btnDetails = button("btnDetails", QStringLiteral("Details"), QStringLiteral("View and edit details for selected campaign."));
    buttons->addSpacing(8);
    btnCallRecs = button("btnCallRecs", QStringLiteral("Campaign records"),
                         QStringLiteral("Manage campaign records for selected campaign."));
    btnTreatments = button("btnTreatments", QStringLiteral("Treatments"), QStringLiteral("Manage treatments for selected campaign."));
    btnReasons = button("btnReasons", QStringLiteral("Reasons"), QStringLiteral("Manage feedback reasons for selected campaign."));
    btnCDWindows = button("btnCDWindows", QStringLiteral("Contact data"),
                          QStringLiteral("Set up contact data window 1 and 2 for Agent."));
    btnPrioSched = button("btnPrioSched", QStringLiteral("Prio schedule"),
                          QStringLiteral("Scheduling of temporary campaign record priority changes."));
    buttons->addStretch(1);
    btnExport = new QToolButton(pnlMain);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnExport->setToolTip(QStringLiteral("Export"));
    btnExport->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    buttons->addWidget(btnExport, 0, Qt::AlignLeft);
    btnSave = button("btnSave", QStringLiteral("Save"), QStringLiteral("Save changes without closing the form."));
    // The enabled state of this button doubles as the window's record of unsaved changes: the
    // binding switches it on, SaveAll sets it by its outcome, and OK reads it to decide whether to
    // save.
    btnSave->setEnabled(false);
    middle->addLayout(buttons);
    layout->addLayout(middle, 1);

    // The two editors are children of the grid and stay hidden until a cell is edited. They must
    // exist before SetColumnsForView runs, because the columns store pointers to them.
    edtCampaign = new QLineEdit(rqg);
    edtCampaign->setObjectName(QStringLiteral("edtCampaign"));
    edtCampaign->setMaxLength(30);
    edtCampaign->hide();
    cbState = new TCampaignStateBox(rqg);
    cbState->setObjectName(QStringLiteral("cbState"));
    cbState->hide();

    // The timeline menu.
    pmGrid = new QMenu(this);
    pmGrid->setObjectName(QStringLiteral("pmGrid"));
    // Adds one menu entry. The shortcut has widget context, so it does not act across the whole
    // window and is mainly there to be read in the menu; keys pressed in the grid are handled by
    // TimelineKey.
    auto item = [this](const char *Name, const QString &Text, const QKeySequence &Key, auto Slot) {
        auto *a = pmGrid->addAction(Text);
        a->setObjectName(QString::fromLatin1(Name));
        a->setShortcut(Key);
        a->setShortcutContext(Qt::WidgetShortcut);
        connect(a, &QAction::triggered, this, Slot);
        return a;
    };
    pmiPanLeft = item("pmiPanLeft", QStringLiteral("Pan left"), QKeySequence(Qt::CTRL | Qt::Key_Left), [this] { PanLeft(); });
    pmiPanRight = item("pmiPanRight", QStringLiteral("Pan right"), QKeySequence(Qt::CTRL | Qt::Key_Right), [this] { PanRight(); });
    pmiShowToday = item("pmiShowToday", QStringLiteral("Show Today"), QKeySequence(Qt::CTRL | Qt::Key_D), [this] { ShowToday(); });
    pmGrid->addSeparator()->setObjectName(QStringLiteral("pmiSep1"));
    pmiZoomIn = item("pmiZoomIn", QStringLiteral("Zoom in"), QKeySequence(Qt::CTRL | Qt::Key_Plus), [this] { ZoomIn(); });
    pmiZoomOut = item("pmiZoomOut", QStringLiteral("Zoom out"), QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Slash)),
                      [this] { ZoomOut(); });
    pmiResetZoom = item("pmiResetZoom", QStringLiteral("Reset zoom"), QKeySequence(Qt::CTRL | Qt::Key_0), [this] { FitTimeline(); });
    pmGrid->addSeparator()->setObjectName(QStringLiteral("pmiSep2"));
    pmiExport = item("pmiExport", QStringLiteral("Export"), QKeySequence(), [this] { Export(); });

    // The binding: names and states typed in the grid, deletions marked.
    Binding = new TListEditor(rqg);
    Binding->UseBatch = false;
    // Decides which objects of the list become rows. A campaign that is only marked as deleted
    // stays visible until SaveAll has removed it.
    Binding->Shows = [this](const TRQObject &Obj) {
        auto *c = dynamic_cast<const TCampaign *>(&Obj);
        return c && !c->IsRemoved() && ShownBySubArea(*c);
    };
    // The same condition enables the Delete button in UpdateButtons; change both together.
    Binding->CanDelete = [](const TRQObject &Obj) {
        auto *c = dynamic_cast<const TCampaign *>(&Obj);
        return c && c->IsSaved() && c->Status() == csTerminated;
    };
    // Refills the state box for the campaign about to be edited, since its items depend on that
    // campaign. Null is returned for every column because the columns already name their editors.
    Binding->EditorFor = [this](const TRQObject &Obj, int ACol) -> QWidget * {
        if (ACol == 2) {
            cbState->SetItemsFor(static_cast<const TCampaign &>(Obj));
            cbState->setMinimumWidth(38);
        }
        return nullptr;
    };
    // Only ever switches Save on. Switching it off is left to SaveAll, which knows whether all
    // changes went through.
    Binding->OnChanged = [this] {
        if (Binding->Modified())
            btnSave->setEnabled(true);
        UpdateButtons();
    };
    SetColumnsForView();
    rqg->SetOnExport([this](TRQGridFrame *) { Export(); });
    rqg->OnSelChanged = [this](TRQGridFrame *) { UpdateButtons(); };
    rqg->OnGridKeyDown = [this](TRQGridFrame *, int &Key, Qt::KeyboardModifiers Shift) { TimelineKey(Key, Shift); };
    // Gives the width a cell needs where the drawn content differs from the text. The state cell
    // gets 18 pixels for the icon, the text, and 6 to spare, which matches the offset GridDrawCell
    // uses.
    rqg->OnCellMeasure = [this](TRQGridFrame *, int ACol, int ARow, QSize &Size) {
        const int line = rqg->Gridlines() ? 1 : 0;
        if (ACol == 0 && ARow > 0)
            Size.setWidth(16 - 2 * line - 2 + 4);
        else if (ACol == 2 && ARow > 0) {
            const TCampaign *c = CampaignOfRow(ARow);
            const QString text = c ? CampaignTexts::StateText(c->Status()) : rqg->Cells(ACol, ARow);
            Size.setWidth(18 + rqg->fontMetrics().horizontalAdvance(text) + 6);
        }
        else if (ACol == kTimelineCol && !TableView()) {
            // The timeline needs room for its first time; being elastic it takes whatever else is left.
            Size.setWidth(rqg->fontMetrics().horizontalAdvance(TimeText(FRange.Start)) + 4);
        }
    };
    // Adds hints in the table view only. The column numbers follow the order in which
    // SetColumnsForView adds the columns, so moving a column there means changing them here.
    rqg->OnCellHint = [this](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Info) {
        if (!TableView())
            return;
        if (ARow == 0) {
            if (ACol == 5)
                Info.HintStr = QStringLiteral("Approximate overdialing ratio the system will\r\ntry to maintain.");
            else if (ACol == 6)
                Info.HintStr = QStringLiteral("The percentage of unhandled dialer calls at which\r\nthe system "
                                              "(temporarily) will detain overdialing.");
            return;
        }
        TCampaign *c = CampaignOfRow(ARow);
        if (!c)
            return;
        QString extra;
        if (ACol == 7)
            extra = CampaignTexts::DurationText(c->NoAnswerDelay(), true);
        else if (ACol == 10 && c->PCREscalationEnabled())
            extra = CampaignTexts::DurationText(c->PCREscalationDelay(), false);
        else if (ACol == 11)
            extra = CampaignTexts::DurationText(c->ReestablishLaterMinutes(), false);
        else if (ACol == 14 && c->CallerId())
            Info.HintStr = c->CallerId()->Comment();
        // Puts the readable duration on a second line below the cell's own text: a no answer delay
        // of 90 gives "90" and then "1 minutes, 30 seconds". A hint that is already set is kept as
        // the first line.
        if (!extra.isEmpty())
            Info.HintStr = Info.HintStr.isEmpty() ? rqg->Cells(ACol, ARow) + QLatin1Char('\n') + extra
                                                  : Info.HintStr + QLatin1Char('\n') + extra;
    };

    // The view follows its radio button however it is checked: a click, a key, or a screen reader's toggle
    // (which checks the button without a click). The opening's own choice is applied by the show.
    for (QRadioButton *view : {rbTimeline, rbTable})
        connect(view, &QRadioButton::toggled, this, [this](bool Checked) {
            // One switch fires this signal on both buttons, once for the button going off and once
            // for the one going on. Acting only on the latter applies and stores the view a single
            // time.
            if (!Checked || FChoosingStoredView)
                return;
            ApplyView();
            StoreView();
        });
    connect(btnAdd, &QPushButton::clicked, this, [this] { NewCampaign(false); });
    connect(btnCopy, &QPushButton::clicked, this, [this] { NewCampaign(true); });
    connect(btnDel, &QPushButton::clicked, this, [this] { DeleteSelected(); });
    connect(btnDetails, &QPushButton::clicked, this, [this] { Details(); });
    connect(btnPrioSched, &QPushButton::clicked, this, [this] { PrioSchedule(); });
    connect(btnCallRecs, &QPushButton::clicked, this, [this] {
        if (TCampaign *c = Selected(); c && CampaignRecordsWindow)
            CampaignRecordsWindow(this, *c, *FCampaigns, *FKeys);
        else
            NotAvailable(btnCallRecs);
    });
    // Takes the address of the hook, not a copy, so a window that is registered after this form
    // was built is still found at the click.
    auto simple = [this](QPushButton *Button, const std::function<void(QWidget *, TCampaign &)> *Window) {
        connect(Button, &QPushButton::clicked, this, [this, Button, Window] {
            if (TCampaign *c = Selected(); c && *Window)
                (*Window)(this, *c);
            else
                NotAvailable(Button);
        });
    };
    simple(btnTreatments, &TreatmentsWindow);
    simple(btnReasons, &ReasonsWindow);
    simple(btnCDWindows, &ContactDataWindow);
    connect(btnExport, &QToolButton::clicked, this, [this] { Export(); });
    // After a successful save the list is read anew. After a failure it is kept, because a reload
    // would free the campaigns that still hold the unsaved changes.
    connect(btnSave, &QPushButton::clicked, this, [this] {
        if (SaveAll())
            Load();
    });
    // Saves only if there is something to save. When that fails the modal result is set back to 0,
    // so the window stays open and the changes are not lost.
    SetClickHandler(btnOK, [this] {
        if (btnSave->isEnabled() && !SaveAll())
            SetModalResult(0);
    });
    // Another organisation area needs a new list, while another subarea only selects other
    // campaigns from the list already loaded.
    AreaFilter->OnAreaChange = [this](QObject *, bool IsOrg) {
        if (IsOrg)
            Load();
        else
            Fill();
    };

    // Mouse events reach the viewports of the grid and its header, not the widgets themselves, so
    // the filter is installed there. Mouse tracking is needed for the cursor to change while no
    // button is pressed.
    for (QWidget *w : {static_cast<QWidget *>(rqg->Grid()->viewport()),
                       static_cast<QWidget *>(rqg->Grid()->horizontalHeader()->viewport())}) {
        w->installEventFilter(this);
        w->setMouseTracking(true);
    }

    // Must come before Load, which hands these keys to each new campaign list. They are kept
    // across reloads and freed after the last list.
    FKeys.reset(TUdataList::CreateFromDB());
    Load();
    UpdateButtons();
}

// Takes things down in the reverse order of use: first the editor, the rows and the binding, which
// point at campaigns, then the campaigns, and last the keys that the campaign list was given.
TfrmCampaigns::~TfrmCampaigns()
{
    rqg->HideEditor();
    rqg->Clear();
    Binding->SetList(nullptr);
    if (FCampaigns)
        TRQObjectList::FreeAll(FCampaigns);
    if (FKeys)
        TRQObjectList::FreeAll(FKeys.release());
}

TOrgArea *TfrmCampaigns::OrgArea() const
{
    return AreaFilter->OrgArea();
}

bool TfrmCampaigns::TableView() const
{
    return rbTable->isChecked();
}

TCampaign *TfrmCampaigns::CampaignOfRow(int ARow) const
{
    // Row 0 is the header, so campaigns start at row 1. The result is null for the header, for a
    // row number out of range, and for a row that holds something other than a campaign.
    if (ARow < 1 || ARow >= rqg->RowCount())
        return nullptr;
    return dynamic_cast<TCampaign *>(rqg->RQObjects(ARow));
}

TCampaign *TfrmCampaigns::Selected() const
{
    return CampaignOfRow(rqg->Row());
}

// The filter behind the binding's rows, also asked after a campaign was created or edited. No
// chosen subarea, or the entry for all, lets every campaign of the area through; the entry for
// none lets through those without subareas.
bool TfrmCampaigns::ShownBySubArea(const TCampaign &Campaign) const
{
    // Only the list's own campaigns (not the placeholders of other areas).
    if (!FCampaigns || Campaign.Area() != FCampaigns->OrgArea())
        return false;
    const TOrgArea *area = OrgArea();
    const TSubArea *sub = AreaFilter->SubArea();
    if (!sub || !area || sub == area->AllSubArea())
        return true;
    const QList<TSubArea *> subs = Campaign.SubAreas();
    if (sub == area->NoSubArea())
        return subs.isEmpty();
    // Subareas are compared by DBName without regard to case, not by pointer, so two objects that
    // stand for the same subarea match.
    return std::any_of(subs.begin(), subs.end(),
                       [sub](const TSubArea *s) { return s->DBName().compare(sub->DBName(), Qt::CaseInsensitive) == 0; });
}

// Builds the columns for the view chosen by the radio buttons. Type, name and state come first in
// both views, so indexes 0 to 2 mean the same everywhere; after them comes either the single
// timeline column or the table's twelve.
void TfrmCampaigns::SetColumnsForView()
{
    std::vector<TEditorColumn> cols;
    cols.push_back(ReadOnlyColumn(QString(), [](const TRQObject &o) {
        return CampaignTexts::TypeText(static_cast<const TCampaign &>(o).Distribution());
    }));
    TEditorColumn name = GuiNameColumn(QStringLiteral("Campaign"));
    name.Editor = edtCampaign;
    // An ended campaign can no longer be renamed, nor can its state be changed below.
    name.CanEdit = [](const TRQObject &o) { return static_cast<const TCampaign &>(o).Status() != csTerminated; };
    cols.push_back(name);
    TEditorColumn state;
    state.Text = [](const TRQObject &o) { return CampaignTexts::StateText(static_cast<const TCampaign &>(o).Status()); };
    state.Editor = cbState;
    state.CanEdit = [](const TRQObject &o) {
        const auto &c = static_cast<const TCampaign &>(o);
        return !c.IsDeleted() && c.Status() != csTerminated;
    };
    // Ignores the text handed in and reads the status from the box, because the status is kept as
    // the item's data. An edit left with Escape, or an empty box, leaves the campaign unchanged.
    state.Write = [this](TRQObject &o, const QString &) {
        if (cbState->Cancelled())
            return;
        const int status = cbState->ChosenStatus();
        if (status > 0)
            static_cast<TCampaign &>(o).SetStatus(status);
    };
    cols.push_back(state);
    auto c = [](const TRQObject &o) -> const TCampaign & { return static_cast<const TCampaign &>(o); };
    if (!TableView()) {
        // Gives the timeline cell a text of its own: start, end and up to two planned changes, one
        // per line. On screen GridDrawCell paints the timeline instead, so this text is not drawn
        // for campaign rows.
        TEditorColumn summary = ReadOnlyColumn(QString(), [c](const TRQObject &o) {
            const TCampaign &k = c(o);
            QStringList lines;
            if (IsValidDateTime(k.InitialStartTime()))
                lines << QStringLiteral("Started at ") + TimeText(k.InitialStartTime());
            if (IsValidDateTime(k.TerminationTime()))
                lines << QStringLiteral("Ended at ") + TimeText(k.TerminationTime());
            for (int i = 0; i < std::min(2, k.Changes().Count()); ++i) {
                const TCSChange *ch = k.Changes().GetChange(i);
                const QString text = CampaignTexts::ChangeText(ch->GetWantedStatus());
                // A change without a time, or one that ChangeText has no word for, gets no line.
                if (!text.isEmpty() && ch->TimeSet())
                    lines << text + QStringLiteral(" at ") + TimeText(ch->Time());
            }
            return lines.join(QLatin1Char('\n'));
        });
        summary.Elastic = 1;
        cols.push_back(summary);
    } else {
        auto col = [&cols](const QString &Caption, std::function<QString(const TRQObject &)> Text) {
            TEditorColumn e = ReadOnlyColumn(Caption, std::move(Text));
            cols.push_back(e);
        };
        // Priority and weight are shown only for campaigns of the queue kind; for the others a
        // dash tells that the value does not apply.
        col(QStringLiteral("Prio"), [c](const TRQObject &o) {
            return c(o).Distribution() == 1 ? QString::number(c(o).Prio()) : QStringLiteral("-");
        });
        col(QStringLiteral("Weight"), [c](const TRQObject &o) {
            return c(o).Distribution() == 1 ? QString::number(c(o).WeightFactor()) : QStringLiteral("-");
        });
        col(QStringLiteral("Overdial ratio"), [c](const TRQObject &o) { return Dash(c(o).OverDialingRate()); });
        col(QStringLiteral("Silent call limit"), [c](const TRQObject &o) { return Dash(c(o).MaxSilentCallRate()); });
        col(QStringLiteral("No answer"), [c](const TRQObject &o) { return Dash(c(o).NoAnswerDelay()); });
        // Shows the pause as start and stop joined by a long dash, for example 11:30 to 13:00,
        // with an asterisk at the end if IntermissionPCR is set.
        col(QStringLiteral("Dial intermission"), [c](const TRQObject &o) {
            const TCampaign &k = c(o);
            if (!k.IntermissionEnabled())
                return QStringLiteral("-");
            return FormatDateTime(QStringLiteral("hh:nn"), k.IntermissionStart()) + QChar(0x2014) +
                   FormatDateTime(QStringLiteral("hh:nn"), k.IntermissionStop()) +
                   (k.IntermissionPCR() ? QStringLiteral("*") : QString());
        });
        // A check box for display only: editing is refused for all rows and there is no Write, so
        // a click cannot change the campaign.
        TEditorColumn foreign = CheckBoxColumn(
            QStringLiteral("Allow foreign personal records"),
            [c](const TRQObject &o) { return c(o).PCROtherCampaignsAllowed(); }, nullptr);
        foreign.CanEdit = [](const TRQObject &) { return false; };
        foreign.Write = nullptr;
        cols.push_back(foreign);
        col(QStringLiteral("Escalate personal records"), [c](const TRQObject &o) {
            return c(o).PCREscalationEnabled() ? Dash(c(o).PCREscalationDelay()) : QStringLiteral("-");
        });
        col(QStringLiteral("Default delay for \"Reestablish later\""),
            [c](const TRQObject &o) { return Dash(c(o).ReestablishLaterMinutes()); });
        // The stored id is first looked up as a DBName and, if that finds nothing and the text is
        // a number, by numeric id. An id of "12" is thus tried both ways; one that matches neither
        // shows a dash.
        col(QStringLiteral("IVR location"), [this, c](const TRQObject &o) {
            const QString id = c(o).DialerLocationId();
            if (id.isEmpty() || !FCampaigns)
                return QStringLiteral("-");
            TLocationBaseList &locations = FCampaigns->GetLocations();
            TRQObject *loc = locations.GetByDBName(id);
            bool ok = false;
            const int n = id.toInt(&ok);
            if (!loc && ok)
                loc = locations.GetById(n);
            return loc ? loc->GuiName() : QStringLiteral("-");
        });
        col(QStringLiteral("Short name"), [](const TRQObject &o) { return o.DBName(); });
        TEditorColumn caller = ReadOnlyColumn(QStringLiteral("Caller ID"), [c](const TRQObject &o) {
            return c(o).CallerId() ? c(o).CallerId()->GuiName() : QString();
        });
        caller.Elastic = 1;
        cols.push_back(caller);
    }
    Binding->SetColumns(cols);
}

// Replaces the campaign list by a new one for the chosen area. The editor, the rows and the
// binding let go of the old campaigns before these are freed; otherwise they would point at
// deleted objects. Without an area the list stays null and the grid empty.
void TfrmCampaigns::Load()
{
    rqg->HideEditor();
    rqg->BeginUpdate();
    rqg->Clear();
    Binding->SetList(nullptr);
    if (FCampaigns)
        TRQObjectList::FreeAll(FCampaigns);
    FCampaigns = nullptr;
    if (TOrgArea *area = OrgArea()) {
        area->ClearSubAreaObjects(false);
        FCampaigns = new TCampaignList(area, nullptr, FKeys.get());
    }
    Binding->SetList(FCampaigns);
    rqg->EndUpdate();
    Fill();
}

// Rebuilds the rows from the list already in memory, without reading it again. Because the rows
// may now be others, the buttons and the time range are worked out afresh.
void TfrmCampaigns::Fill()
{
    rqg->BeginUpdate();
    Binding->Fill();
    rqg->EndUpdate();
    UpdateButtons();
    FitTimeline();
}

void TfrmCampaigns::FillRow(int ARow)
{
    Binding->RefreshRow(ARow);
    rqg->InvalidateRow(ARow);
}

// Switches the grid to the view its radio button shows. The widths of the old columns have to be
// read before SetColumnsForView replaces them. Called once by the first show and then for each
// switch.
void TfrmCampaigns::ApplyView()
{
    rqg->HideEditor();
    auto *data = dynamic_cast<TCampaignsFormData *>(FormData());
    const bool table = TableView();
    // The radio button already shows the new view while the grid still has the old columns. 15
    // columns therefore mean that the table is being left; on the first show there are only four
    // and nothing is kept.
    if (!table && rqg->ColCount() == kTableCols) {
        // The table's widths are kept for the next switch.
        FStoredWidths.clear();
        for (int c = 0; c < rqg->ColCount() - 1; ++c)
            FStoredWidths << rqg->ColWidth(c);
        if (data)
            data->ColWidths = FStoredWidths;
    }
    rqg->BeginUpdate();
    SetColumnsForView();
    Binding->Fill();
    // Widths from the form data win over those kept by this window, which serve when there is no
    // form data or it holds none.
    const QList<int> stored = data && !data->ColWidths.isEmpty() ? data->ColWidths : FStoredWidths;
    // Without stored widths the columns start fitted (the table's at least their default widths).
    if (stored.isEmpty())
        rqg->FitColumns(true, true);
    if (table) {
        for (int c = 3; c <= 13; ++c) {
            // A stored width is used as it is. Without one the larger of default and fitted width
            // counts: for column 5 the default is 70, so a fitted 55 becomes 70 and a fitted 90
            // stays.
            const int w = c < stored.size() && stored.at(c) > 0 ? stored.at(c)
                                                                 : std::max(kDefaultWidths[c - 3], rqg->ColWidth(c));
            rqg->SetColWidth(c, w);
        }
        rqg->SetElastic(kTimelineCol, 0);
        rqg->SetElastic(14, 1);
    } else {
        // Only the first three stored widths apply here, as the fourth belongs to the table's Prio
        // column. The timeline itself is elastic and takes the space that is left.
        for (int c = 0; c < std::min<int>(kTimelineCol, int(stored.size())); ++c)
            if (stored.at(c) > 0)
                rqg->SetColWidth(c, stored.at(c));
        rqg->SetElastic(kTimelineCol, 1);
    }
    rqg->EndUpdate();
    rqg->Grid()->viewport()->update();
}

void TfrmCampaigns::StoreView()
{
    // The table is stored as "1" and the timeline as an empty value; showEvent takes any value
    // that is not empty as the table.
    if (TAdminUser *user = CurrentUser(); user && user->UserSettings())
        user->UserSettings()->SetSetting(QString::fromLatin1(kSettingsCategory), QString::fromLatin1(kTableViewSetting),
                                         TableView() ? QStringLiteral("1") : QString());
}

void TfrmCampaigns::showEvent(QShowEvent *Event)
{
    TStandardForm::showEvent(Event);
    // The stored view is applied on the first show only. A later show keeps the view the user has
    // chosen meanwhile.
    if (FShown)
        return;
    FShown = true;
    QString stored;
    if (TAdminUser *user = CurrentUser(); user && user->UserSettings())
        stored = user->UserSettings()->GetSetting(QString::fromLatin1(kSettingsCategory),
                                                  QString::fromLatin1(kTableViewSetting));
    // While this is set the toggle handler does nothing, so the stored choice is not written back
    // and the view not applied twice. ApplyView is called directly afterwards, because checking a
    // button that is already checked sends no signal.
    FChoosingStoredView = true;
    (stored.isEmpty() ? rbTimeline : rbTable)->setChecked(true);
    FChoosingStoredView = false;
    ApplyView();
}

// Sets the buttons by the selected campaign. The conditions build on each other: copyable needs a
// selection and open needs copyable, so the campaign is not touched when it is null. New depends
// on the area instead, which must have at least one subarea.
void TfrmCampaigns::UpdateButtons()
{
    TCampaign *c = Selected();
    const bool selected = c != nullptr;
    const bool copyable = selected && !c->IsDeleted();
    const bool open = copyable && c->Status() != csTerminated;
    btnDetails->setEnabled(selected);
    btnCallRecs->setEnabled(selected);
    btnExport->setEnabled(selected);
    btnCopy->setEnabled(copyable);
    for (QPushButton *b : {btnTreatments, btnReasons, btnCDWindows, btnPrioSched})
        b->setEnabled(open);
    btnDel->setEnabled(selected && c->IsSaved() && c->Status() == csTerminated);
    btnAdd->setEnabled(FCampaigns && OrgArea() && OrgArea()->SubAreas().Count() > 0);
}

// Serves both the button and the Delete key. The key does not pass through the button's enabled
// state, so the conditions are checked here again. The campaign is only marked; SaveAll carries
// out the deletion.
void TfrmCampaigns::DeleteSelected()
{
    TCampaign *c = Selected();
    if (!c || c->IsChanged() || c->IsDeleted() || c->Status() != csTerminated)
        return;
    rqg->StdDel();
}

// Throws away the unsaved changes of the selected campaign, or its deletion mark, by reading it
// again. The editor is hidden first so that it does not stay open over a value that is being
// replaced. If reading fails, the message is shown and the row is still refreshed.
void TfrmCampaigns::Undo()
{
    TCampaign *c = Selected();
    if (!c || !(c->IsChanged() || c->IsDeleted()))
        return;
    rqg->HideEditor();
    try {
        c->Reload(nullptr, true);
        c->SetSaved();
    } catch (const ERQException &e) {
        ShowInfo(e.Message());
    }
    FillRow(rqg->Row());
    UpdateButtons();
}

// Saves every changed campaign that has a row, each on its own, so one failure does not hold up
// the others. Returns true when none failed, also when there was nothing to save; otherwise it
// lists the failures and returns false.
bool TfrmCampaigns::SaveAll()
{
    // Takes over what is still being typed in the open editor; without this the last edit would be
    // missing from the save.
    rqg->CommitEditor();
    // A change in a row the find bar hides is saved too: the bar is closed, and the row is a row again.
    if (rqg->HiddenRowsChanged())
        rqg->SetFilter(false);
    struct TFailure
    {
        TCampaign *Campaign;
        QString Message;
    };
    QList<TFailure> failures;
    bool anySaved = false;
    rqg->BeginUpdate(true);
    // Goes from the bottom up because rows are deleted on the way. Deleting row 5 moves row 6 to
    // 5, but the rows still to be visited keep their numbers.
    for (int row = rqg->RowCount() - 1; row >= 1; --row) {
        TCampaign *c = CampaignOfRow(row);
        if (!c || c->IsSaved())
            continue;
        // Read before saving, because the branch below needs to know what was asked for, not the
        // state the save leaves behind.
        const bool deleting = c->IsDeleted();
        try {
            c->SaveToDB(!deleting);
            anySaved = true;
            if (deleting && c->IsRemoved()) {
                // Gone from the server: the row, the list entry and the object go.
                rqg->DelRow(row);
                // The row goes first, then the list entry, then the object, so that neither the
                // grid nor the list is left with a pointer to freed memory.
                FCampaigns->Remove(c);
                delete c;
            } else {
                FillRow(row);
            }
        } catch (const ERQException &e) {
            failures.append({c, e.Message()});
        }
    }
    rqg->EndUpdate();
    // Save stays available as long as a change could not be written, so the user can correct it
    // and try again.
    btnSave->setEnabled(!failures.isEmpty());
    if (anySaved)
        UpdateButtons();
    if (failures.isEmpty())
        return true;
    QString lines;
    for (const TFailure &f : failures) {
        // Going to the campaign gives its row number as it is now. A failure met in row 6 is in
        // row 5 if row 2 was deleted afterwards. As failures were collected from the bottom up,
        // the topmost one is selected at the end.
        rqg->GoToObject(f.Campaign);
        // Gives lines such as: Row 5 (campaign "Name"): reason. The last three texts are filled in
        // by a single call, so a percent sign with a digit in a campaign's name is not mistaken
        // for a placeholder.
        lines += QStringLiteral("\n%1 %2 (%3 \"%4\"): %5")
                     .arg(QStringLiteral("Row"))
                     .arg(rqg->Row())
                     .arg(QStringLiteral("Campaign").toLower(), f.Campaign->GuiName(), f.Message);
    }
    ShowInfo(QStringLiteral("The change could not be saved because: %1").arg(lines));
    UpdateButtons();
    return false;
}

void TfrmCampaigns::done(int Result)
{
    rqg->HideEditor();
    TStandardForm::done(Result);
}

// Hands out the widths to remember. In the table view they are read from the grid without the
// elastic last column; in the timeline view those kept from the table are used, if there are any.
// The data object is created before the base class is asked, so that it is of the type that can
// hold them.
TFormData *TfrmCampaigns::GetFormData()
{
    if (!FormData())
        NewFormData(new TCampaignsFormData);
    TFormData *d = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TCampaignsFormData *>(d)) {
        if (TableView()) {
            my->ColWidths.clear();
            for (int c = 0; c < rqg->ColCount() - 1; ++c)
                my->ColWidths << rqg->ColWidth(c);
        } else if (!FStoredWidths.isEmpty()) {
            my->ColWidths = FStoredWidths;
        }
    }
    return d;
}

void TfrmCampaigns::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    if (auto *my = dynamic_cast<TCampaignsFormData *>(Data)) {
        // Kept whole even while the timeline is shown, because ApplyView needs the widths when the
        // table comes up.
        FStoredWidths = my->ColWidths;
        // Limited by the columns the grid has now. With 14 stored widths and the four columns of
        // the timeline view only the first three are set.
        for (int c = 0; c < std::min<int>(int(my->ColWidths.size()), rqg->ColCount() - 1); ++c)
            if (my->ColWidths.at(c) > 0)
                rqg->SetColWidth(c, my->ColWidths.at(c));
    }
}

void TfrmCampaigns::NotAvailable(QPushButton *Button)
{
    // Takes the name from the button's caption without the accelerator mark and the dots, so
    // "Copy..." is reported as "Copy".
    ShowInfoFmt(QStringLiteral("%1 is not available in this version."), QString(Button->text()).remove(QLatin1Char('&')).remove(QStringLiteral("...")));
}

// Creates a campaign in the separate window, empty or from the selected one as its source, and
// adds it to the list. From then on the list owns it. It is not shown if the chosen subarea
// filters it out, though it is in the list all the same.
void TfrmCampaigns::NewCampaign(bool Copy)
{
    if (!FCampaigns || !NewCampaignWindow) {
        NotAvailable(Copy ? btnCopy : btnAdd);
        return;
    }
    TCampaign *source = Copy ? Selected() : nullptr;
    if (Copy && !source)
        return;
    const bool wasEmpty = FCampaigns->IsEmpty();
    // Null means that no campaign was created, and everything stays as it was.
    TCampaign *c = NewCampaignWindow(this, source, *FCampaigns);
    if (!c)
        return;
    FCampaigns->Add(c);
    if (ShownBySubArea(*c)) {
        // The new campaign takes its place in the list's order, its name shown whole.
        Fill();
        // The row has to be searched for, since Fill has rebuilt all rows in the list's order and
        // the new campaign may stand anywhere among them.
        for (int r = 1; r < rqg->RowCount(); ++r)
            if (rqg->RQObjects(r) == c)
                rqg->GoToCell(std::max(0, rqg->Col()), r);
        rqg->WidenColumnsToFit();
    }
    if (wasEmpty || true)
        UpdateButtons();
}

void TfrmCampaigns::Details()
{
    TCampaign *c = Selected();
    if (!c || !FCampaigns || !DetailsWindow) {
        NotAvailable(btnDetails);
        return;
    }
    const int row = rqg->Row();
    if (DetailsWindow(this, *c, *FCampaigns)) {
        // An edit can change the campaign's subareas so that the current filter no longer shows
        // it. In that case only its row is removed; the campaign stays in the list and comes back
        // with another filter.
        if (ShownBySubArea(*c))
            FillRow(row);
        else
            rqg->DelRow(row);
    }
    UpdateButtons();
}

void TfrmCampaigns::PrioSchedule()
{
    TCampaign *c = Selected();
    if (!c || !FCampaigns || !PrioScheduleWindow) {
        NotAvailable(btnPrioSched);
        return;
    }
    const QString current = PrioScheduleWindow(this, *c, *FCampaigns);
    // The window may return a campaign other than the one it was opened with, and the selection
    // then follows it. An empty name, the same name, or one that is not in the list leaves the
    // selection alone.
    if (!current.isEmpty() && current.compare(c->DBName(), Qt::CaseInsensitive) != 0)
        if (TRQObject *other = FCampaigns->GetByDBName(current))
            rqg->GoToObject(other);
}

// Writes the grid to a file named after the area. The table is exported as it stands; for the
// timeline, whose main column is a drawing, a callback supplies the items of each row.
void TfrmCampaigns::Export()
{
    if (!FCampaigns || FCampaigns->IsEmpty() || !OrgArea())
        return;
    const QString name = QStringLiteral("Campaigns") + QLatin1Char('_') + OrgArea()->DBName() +
                         QStringLiteral(".xls");
    const QStringList header{QStringLiteral("Organisation area: ") + OrgArea()->GuiName()};
    try {
        if (TableView())
            rqg->FileExport(name, header);
        else
            rqg->FileExport(name, header, {}, [this](TRQGridFrame *, int ARow, QStringList &Items) {
                TimelineExportRow(ARow, Items);
            });
    } catch (const ERQException &e) {
        ShowInfo(e.Message());
    }
}

// Supplies one exported row of the timeline view; row 0 is the heading. Each campaign gives nine
// items like the heading: five fixed ones and two for each of the two planned changes.
void TfrmCampaigns::TimelineExportRow(int ARow, QStringList &Items)
{
    if (ARow == 0) {
        Items = {QStringLiteral("Campaign"), QStringLiteral("Type"),    QStringLiteral("Status"),
                 QStringLiteral("Started at"), QStringLiteral("Ended at"), QStringLiteral("Status1"),
                 QStringLiteral("Time1"),    QStringLiteral("Status2"), QStringLiteral("Time2")};
        return;
    }
    TCampaign *c = CampaignOfRow(ARow);
    if (!c)
        return;
    const TFormatSettings &fs = DefaultFormatSettings();
    const QString format = fs.ShortDateFormat + QLatin1Char(' ') + fs.LongTimeFormat;
    Items = {c->GuiName(), CampaignTexts::TypeText(c->Distribution()), CampaignTexts::StateText(c->Status()),
             c->GetStartTimeText(), c->GetEndTimeText()};
    for (int slot = 1; slot <= 2; ++slot) {
        // Looked up by slot and not by position, so a change in slot 2 alone lands under Status2
        // and Time2. Empty items fill an unused slot; without them later columns would move to the
        // left.
        const TCSChange *ch = c->Changes().FindBySlot(slot);
        if (ch && ch->TimeSet()) {
            Items << CampaignTexts::ChangeText(ch->GetWantedStatus()) << FormatDateTime(format, ch->Time());
        } else {
            Items << QString() << QString();
        }
    }
}

// --- The timeline -----------------------------------------------------------------------------------

void TfrmCampaigns::SetRange(const TRange &Range)
{
    FRange = Range;
    // A new range alters nothing outside the timeline column, so only that band is redrawn while
    // panning and zooming.
    RepaintTimelineBand();
}

// Starts from a range around the present and widens it until the start, the end and the set change
// times of all campaigns in the grid fit. Since it goes by rows, campaigns hidden by the subarea
// filter have no influence.
void TfrmCampaigns::FitTimeline()
{
    FNow = Now();
    TRange r = Fit(FNow);
    for (int row = 1; row < rqg->RowCount(); ++row) {
        const TCampaign *c = CampaignOfRow(row);
        if (!c)
            continue;
        Widen(r, c->InitialStartTime());
        Widen(r, c->TerminationTime());
        for (int i = 0; i < c->Changes().Count(); ++i)
            if (c->Changes().GetChange(i)->TimeSet())
                Widen(r, c->Changes().GetChange(i)->Time());
    }
    FRange = r;
    rqg->Grid()->viewport()->update();
    rqg->Grid()->horizontalHeader()->viewport()->update();
}

void TfrmCampaigns::ShowToday()
{
    // The namespace has to be named here, because the method of the same name would hide the
    // function. ZoomOut does the same.
    SetRange(CampaignTimeline::ShowToday(FRange, Now()));
}

void TfrmCampaigns::ZoomOut()
{
    // Works on a copy, so the shown range stays untouched and nothing is redrawn when the function
    // reports false.
    TRange r = FRange;
    if (CampaignTimeline::ZoomOut(r))
        SetRange(r);
}

// To be called just before the menu opens. Entries that move the range are shown only over the
// timeline column, and going to today is enabled only while the present lies outside the range.
void TfrmCampaigns::PrepareTimelineMenu(int ACol)
{
    const bool moving = !TableView() && ACol == kTimelineCol;
    for (QAction *a : {pmiPanLeft, pmiPanRight, pmiShowToday, pmiZoomIn, pmiZoomOut, pmiResetZoom})
        a->setVisible(moving);
    pmiShowToday->setEnabled(NowOutside(FRange, Now()));
    pmiExport->setEnabled(FCampaigns && !FCampaigns->IsEmpty());
}

// In viewport coordinates and over the full height. It follows scrolling and resizing because it
// is worked out anew on each call.
QRect TfrmCampaigns::TimelineColumnRect() const
{
    auto *grid = rqg->Grid();
    return QRect(grid->columnViewportPosition(kTimelineCol), 0, grid->columnWidth(kTimelineCol),
                 grid->viewport()->height());
}

// The header draws the same range as the rows, so both parts must be redrawn together or their
// marks would no longer agree.
void TfrmCampaigns::RepaintTimelineBand()
{
    auto *grid = rqg->Grid();
    grid->viewport()->update(TimelineColumnRect());
    QHeaderView *header = grid->horizontalHeader();
    header->viewport()->update(QRect(header->sectionViewportPosition(kTimelineCol), 0,
                                     header->sectionSize(kTimelineCol), header->height()));
}

// Tells what a drag from this point does: 1 pans, in the middle third of the column, 0 zooms, in
// the outer thirds, and -1 is outside. With a column from 100 to 399 a third is 100, so 200 to 298
// pans and the rest zooms.
int TfrmCampaigns::DragModeAt(int X) const
{
    const QRect band = TimelineColumnRect();
    if (band.width() <= 0 || X < band.left() || X > band.right())
        return -1;
    const int third = band.width() / 3;
    return X < band.left() + third || X >= band.right() - third ? 0 : 1;
}

// Handles the grid's keys in the timeline view. Setting Key to 0 marks a key as used, so each
// handled case must do it; other keys are left as they came.
void TfrmCampaigns::TimelineKey(int &Key, Qt::KeyboardModifiers Shift)
{
    if (TableView())
        return;
    // The keypad mark is removed so that Ctrl with the keypad's plus, minus or 0 works like the
    // same keys on the main block.
    const Qt::KeyboardModifiers mods = Shift & ~Qt::KeypadModifier;
    if (mods == Qt::ControlModifier) {
        switch (Key) {
        case Qt::Key_Left:
            PanLeft();
            Key = 0;
            return;
        case Qt::Key_Right:
            PanRight();
            Key = 0;
            return;
        case Qt::Key_0:
            FitTimeline();
            Key = 0;
            return;
        case Qt::Key_Plus:
        // On keyboards where plus is typed as Shift and equals, this lets Ctrl with that key zoom
        // in without Shift.
        case Qt::Key_Equal:
            ZoomIn();
            Key = 0;
            return;
        case Qt::Key_Minus:
            ZoomOut();
            Key = 0;
            return;
        case Qt::Key_Z:
            Undo();
            Key = 0;
            return;
        case Qt::Key_D:
            ShowToday();
            Key = 0;
            return;
        default:
            return;
        }
    }
    if (mods != Qt::NoModifier)
        return;
    switch (Key) {
    case Qt::Key_Insert:
        // A click by code does nothing on a disabled button, so the key obeys the same conditions
        // as the mouse.
        btnAdd->click();
        Key = 0;
        return;
    case Qt::Key_Delete:
        DeleteSelected();
        Key = 0;
        return;
    case Qt::Key_Menu:
        if (FCampaigns && !FCampaigns->IsEmpty()) {
            auto *grid = rqg->Grid();
            // Grid rows count the header as 0 while the model's rows start with the first
            // campaign, hence the minus 1: grid row 3 is model row 2.
            const QRect cell = grid->visualRect(rqg->Model()->index(std::max(0, rqg->Row() - 1), rqg->Col()));
            if (rqg->Col() == kTimelineCol) {
                PrepareTimelineMenu(kTimelineCol);
                pmGrid->popup(grid->viewport()->mapToGlobal(cell.center()));
            } else {
                rqg->PopupGridMenu(grid->viewport()->mapTo(grid, cell.center()));
            }
        }
        Key = 0;
        return;
    default:
        return;
    }
}

bool TfrmCampaigns::eventFilter(QObject *Watched, QEvent *Event)
{
    // True ends the event here; otherwise the base class gets its turn.
    if (GridMouse(Watched, Event))
        return true;
    return TStandardForm::eventFilter(Watched, Event);
}

// Handles the mouse over the timeline column for both the rows and the header. Returns true when
// the event is used up and the grid must not see it. Events of other widgets, and all events in
// the table view, pass through.
bool TfrmCampaigns::GridMouse(QObject *Watched, QEvent *Event)
{
    if (!rqg || !rbTable || !Binding)
        return false;
    auto *grid = rqg->Grid();
    const bool viewport = Watched == grid->viewport();
    const bool header = Watched == grid->horizontalHeader()->viewport();
    if ((!viewport && !header) || TableView())
        return false;
    const bool hasCampaigns = FCampaigns && !FCampaigns->IsEmpty();
    // The position is relative to the viewport that got the event, so it is mapped to the grid
    // before the cell is looked up. Rows and header can thus share the code below.
    auto cellAt = [&](const QPoint &Pos, int &Col, int &Row) {
        return grid->MouseCoord(static_cast<QWidget *>(Watched)->mapTo(grid, Pos), Col, Row);
    };
    // Header x is the viewport x as well (both start at the first column).
    switch (Event->type()) {
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(Event);
        const int x = me->position().toPoint().x();
        if (me->buttons() & Qt::LeftButton) {
            // The left button was not pressed on the timeline with campaigns present, so this is
            // not a drag of ours and the grid may use it.
            if (FDragMode < 0)
                return false;
            const QRect band = TimelineColumnRect();
            const double P = PixelsPerDay(band.width(), FRange);
            // The mode was fixed at the press, so a drag goes on panning or zooming even when the
            // pointer reaches another third or leaves the column.
            const bool moved = FDragMode == 1 ? PanDrag(FRange, P, FLastX, x) : ZoomDrag(FRange, band.left(), FLastX, x);
            if (moved)
                RepaintTimelineBand();
            return true;
        }
        int col = -1, row = -1;
        if (hasCampaigns && cellAt(me->position().toPoint(), col, row) && col == kTimelineCol) {
            // The cursor announces what a press at this point would start, using the same thirds
            // as the press itself.
            static_cast<QWidget *>(Watched)->setCursor(DragModeAt(x) == 0 ? ZoomCursor() : QCursor(Qt::SizeHorCursor));
            return true;
        }
        static_cast<QWidget *>(Watched)->unsetCursor();
        return false;
    }
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(Event);
        int col = -1, row = -1;
        // Only a left press on the timeline is taken over. It is kept from the grid in any case,
        // even when there are no campaigns and no drag begins.
        if (me->button() != Qt::LeftButton || !cellAt(me->position().toPoint(), col, row) || col != kTimelineCol)
            return false;
        const QPoint pos = me->position().toPoint();
        FLastX = pos.x();
        FLastY = pos.y();
        FDragMode = hasCampaigns ? DragModeAt(pos.x()) : -1;
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *me = static_cast<QMouseEvent *>(Event);
        // Ends a drag wherever the button is released. A release without a drag goes on to the
        // grid.
        if (me->button() == Qt::LeftButton && FDragMode >= 0) {
            FDragMode = -1;
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonDblClick: {
        auto *me = static_cast<QMouseEvent *>(Event);
        int col = -1, row = -1;
        if (cellAt(me->position().toPoint(), col, row) && col == kTimelineCol) {
            // On the header a double click fits the range to the campaigns again. On a row it is
            // swallowed without effect, so the grid does not react to it.
            if (header)
                FitTimeline();
            return true;
        }
        return false;
    }
    case QEvent::ContextMenu: {
        auto *ce = static_cast<QContextMenuEvent *>(Event);
        int col = -1, row = -1;
        if (!hasCampaigns || !cellAt(ce->pos(), col, row) || col != kTimelineCol)
            return false;
        PrepareTimelineMenu(kTimelineCol);
        pmGrid->popup(ce->globalPos());
        return true;
    }
    case QEvent::Wheel: {
        auto *we = static_cast<QWheelEvent *>(Event);
        // Only Ctrl alone zooms; the plain wheel and other combinations still scroll the grid.
        // Turning down zooms in and turning up zooms out, while a purely sideways turn with Ctrl
        // is used up without effect.
        if (we->modifiers() != Qt::ControlModifier)
            return false;
        if (we->angleDelta().y() < 0)
            ZoomIn();
        else if (we->angleDelta().y() > 0)
            ZoomOut();
        return true;
    }
    default:
        return false;
    }
}
