/*
 * Builds the window in which the weekly hours, description and exception dates of schedules are
 * edited, together with the helpers, combo, date editor and grid it needs. The chosen area fills
 * FSchedules, from which FillScheduleCombo lists those that pass the filter; the one selected
 * there supplies FTemplateDays, the week grid and the exception rows through ScheduleSelected.
 * Edits go straight into the schedule objects in memory and enable btnApply, and Apply then saves
 * them all and loads the area again. Combo items and grid rows hold plain addresses, so they have
 * to be emptied before the objects behind them go. Steps that open the details or template-day
 * dialog first take over the typed description and then save what is still unsaved.
 */
#include "ivrscheduleform.h"

#include "daygrid.h"
#include "holidayfetchsettingsform.h"
#include "ivrscheduledetails.h"
#include "ivrtemplatedayform.h"
#include "openhoursettimeform.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "schedules/holidays.h"
#include "shell/core/adminrights.h"
#include "shell/core/colour.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/editleft.h"
#include "shell/kit/gridcolors.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QString IvrSchedUnsavedQuestion = QStringLiteral("There are unsaved changes,\r\nwould you like to save them now?");
const QString IvrSchedSaveFirst = QStringLiteral("I have to save the schedules first, is that OK?");
const QString IvrSchedNotSaved = QStringLiteral("The change could not be saved because: %1");
const QString IvrSchedLockHint = QStringLiteral("You are not allowed to modify this template day.");

// The picker's format from the program's short date format ("dd/mm/yyyy" reads "dd/MM/yyyy").
QString IvrSchedDateFormat()
{
    // Qt reads a lower-case m as minutes, so each one becomes M for months; d and y have the same
    // meaning on both sides and stay.
    QString f = DefaultFormatSettings().ShortDateFormat;
    f.replace(QLatin1Char('m'), QLatin1Char('M'));
    return f;
}

TColor IvrSchedSys(TColor Colour)
{
    return ColorToRGB(Colour);
}

// Draws the items of a schedule combo: state colours, template-day images and the lock.
class TIvrSchedComboDelegate : public QStyledItemDelegate
{
public:
    // The combo is also the delegate's QObject parent, so the delegate is freed with it and FCombo
    // stays valid for as long as the delegate paints.
    TIvrSchedComboDelegate(TScheduleObjectCombo *Combo, bool Images)
        : QStyledItemDelegate(Combo), FCombo(Combo), FImages(Images)
    {
    }
    // Paints the whole item itself without the base class. The text rectangle shrinks as pictures
    // are placed: in an item 200 pixels wide from 0, the text starts at 2 + 16 + 4 = 22; with a
    // lock drawn at 199 - 16 - 2 = 181, it ends at 197 - 16 - 4 = 177 and cannot run under the
    // lock.
    void paint(QPainter *P, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        const bool selected = Option.state & QStyle::State_Selected;
        P->fillRect(Option.rect, Option.palette.color(selected ? QPalette::Highlight : QPalette::Base));
        TScheduleBase *o = FCombo->ObjectAt(Index.row());
        QRect r = Option.rect.adjusted(2, 0, -2, 0);
        if (FImages && o) {
            const QPixmap img = TemplateDayImage(TemplateDayImageIndex(o));
            P->drawPixmap(r.left(), r.center().y() - img.height() / 2 + 1, img);
            r.setLeft(r.left() + img.width() + 4);
            if (!o->FEditable) {
                const QPixmap lock = TemplateDayImage(0);
                P->drawPixmap(Option.rect.right() - lock.width() - 2, r.center().y() - lock.height() / 2 + 1, lock);
                r.setRight(r.right() - lock.width() - 4);
            }
        }
        // The text colour follows the state of the object, which is why the form calls update() on
        // the combo after changing a schedule. An item without an object falls back to the
        // palette.
        P->setPen(o ? ColorToQColor(GetObjectTextColour(o, selected))
                    : Option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        P->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, Index.data().toString());
    }
    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(Option, Index);
        // The 40 extra pixels are what paint() takes for its two pictures: 16 + 4 for the one on
        // the left and 16 + 4 for the lock.
        return QSize(s.width() + (FImages ? 40 : 0), std::max(s.height(), 18));
    }

private:
    TScheduleObjectCombo *FCombo;
    bool FImages;
};

} // namespace

// ---- Shared helpers ------------------------------------------------------------------------------------

bool IsScheduleNoneArea(const TRQObject *Area)
{
    // A null area and an area with an empty key count as the same thing, so callers need no null
    // test of their own before asking.
    return !Area || Area->DBName().isEmpty();
}

QString ScheduleNotShownText(const QString &What, const QString &Name)
{
    return QStringLiteral("Note! %1 \"%2\" is not shown with the current setting of organisation area and subarea")
        .arg(What, Name);
}

QString ScheduleFilterSubKey(const TAreaFilterFrame *Filter)
{
    return Filter && Filter->SubArea() ? Filter->SubArea()->DBName() : QString();
}

// Tells whether the sub-area filter lets an object through. An object without a real organisation
// area passes under each filter, and so does any object when no sub area or all of them are
// chosen. A named sub area asks for that key among the object's own. For NoSubAreaName the caller
// decides: with NoSubsNeedsNone true, objects without sub areas pass; with false, none do.
bool ScheduleVisibleUnderSubArea(TScheduleBase *Object, const TAreaFilterFrame *Filter, bool NoSubsNeedsNone)
{
    if (IsScheduleNoneArea(Object->OrgArea()))
        return true;
    const QString sub = ScheduleFilterSubKey(Filter);
    if (sub.isEmpty() || sub == AllSubAreaName)
        return true;
    if (sub == NoSubAreaName)
        return NoSubsNeedsNone && !Object->HasSubAreas();
    return Object->HasSubAreas() && Object->GetSubAreas().GetByDBName(sub) != nullptr;
}

// Gives the hint for the open span around T, a fraction of the day in which 0.5 is noon. A closed
// moment or a null day gives an empty text, which ShowScheduleGridHint takes as the order to hide
// the hint.
QString ScheduleSpanHint(const TScheduleDay *Day, double T)
{
    if (!Day || !Day->IsOpenAt(T))
        return QString();
    TScheduleTime *from = Day->EventAtOrBefore(T);
    TScheduleTime *to = Day->NextEvent(T);
    // A time such as 08:00 is 0.333..., which may be stored a hair too small and would then read
    // 07:59; one second (1/86400 of a day) on top lifts it over the minute. Without a later event
    // the span runs to 1.0, the end of the day.
    return FormatDateTime(QStringLiteral("hh:nn"), (from ? from->Time() : 0.0) + 1.0 / 86400) +
           QStringLiteral("-\n") + ScheduleTimeText(to ? to->Time() : 1.0);
}

// Called for each hover, so the grid's own tool tip serves as the memory of what is shown: while
// the text stays the same nothing happens and the hint neither flickers nor jumps. A new text
// hides the old hint first, and an empty one leaves it hidden.
void ShowScheduleGridHint(TDayGrid *Grid, const QPoint &Pos, const QString &Hint)
{
    if (Hint == Grid->toolTip())
        return;
    QToolTip::hideText();
    Grid->setToolTip(Hint);
    if (!Hint.isEmpty())
        QToolTip::showText(Grid->mapToGlobal(Pos), Hint, Grid);
}

// Paints the 24 hour marks into a pixmap as tall as the grid, so the ruler has to be drawn again
// whenever the grid's height or row heights change. Format is a printf pattern that takes one int,
// the hour.
void DrawScheduleHourRuler(QLabel *Ruler, TDayGrid *Grid, const char *Format)
{
    const QSize size(Ruler->width(), std::max(1, Grid->height()));
    QPixmap pm(size);
    pm.fill(Ruler->palette().color(QPalette::Window));
    QPainter p(&pm);
    p.setFont(Ruler->font());
    p.setPen(QPen(Ruler->palette().color(QPalette::WindowText), 1));
    const QFontMetrics fm(Ruler->font());
    int y = 0;
    for (int h = 0; h < 24; ++h) {
        const QString text = QString::asprintf(Format, h);
        const int ty = std::clamp(y + fm.ascent() / 2, fm.ascent(), size.height() - 1);
        p.drawText(0, ty - 1, text);
        p.drawLine(fm.horizontalAdvance(text) + 2, y, size.width(), y);
        // The position adds up the real row heights instead of dividing the height by 24, so the
        // marks stay on the grid's lines even when rows differ by a pixel. With rows of 10 and
        // lines of 1, hour 1 lies at 10 + 10 + 2 = 22 and hour 2 at 44.
        y += Grid->RowHeights().value(2 * h) + Grid->RowHeights().value(2 * h + 1) + 2 * Grid->GridLineWidth();
    }
    // The painter has to let go of the pixmap before the label takes it over.
    p.end();
    Ruler->setPixmap(pm);
}

QPushButton *ScheduleButton(const QString &Caption, const char *Name, QWidget *Parent)
{
    auto *b = new QPushButton(Caption, Parent);
    b->setObjectName(QString::fromLatin1(Name));
    return b;
}

// Paints the 16 by 16 picture afresh at each call. Index 0 is the lock; the other numbers come
// from TemplateDayImageIndex, and whatever is not 0, 1 or 2 gets the two figures.
QPixmap TemplateDayImage(int Index)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (Index) {
    case 0: // the lock
        p.setPen(QPen(QColor(90, 90, 90), 1.6));
        // Qt counts arc angles in sixteenths of a degree, so 180 * 16 starting from 0 is the upper
        // half of the ellipse: the shackle. The two short lines below carry it down to the body.
        p.drawArc(QRectF(4.5, 1.5, 7, 8), 0, 180 * 16);
        p.drawLine(QPointF(4.5, 5.5), QPointF(4.5, 7.5));
        p.drawLine(QPointF(11.5, 5.5), QPointF(11.5, 7.5));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 150, 30));
        p.drawRoundedRect(QRectF(3, 7, 10, 8), 1.5, 1.5);
        break;
    case 1: // global: a globe
        p.setPen(QPen(QColor(30, 90, 170), 1.2));
        p.setBrush(QColor(170, 210, 250));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.drawEllipse(QRectF(5, 1.5, 6, 13));
        p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
        break;
    case 2: // an organisation area: a building
        p.setPen(QPen(QColor(70, 70, 70), 1));
        p.setBrush(QColor(220, 200, 160));
        p.drawRect(QRectF(3.5, 3.5, 9, 11));
        for (int y = 5; y < 13; y += 3)
            for (int x = 5; x < 12; x += 4)
                p.fillRect(QRectF(x, y, 2, 2), QColor(70, 100, 150));
        break;
    default: // with sub areas: two figures
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 140, 60));
        p.drawEllipse(QRectF(2, 2, 5, 5));
        p.drawRoundedRect(QRectF(1, 8, 7, 7), 2, 2);
        p.setBrush(QColor(40, 100, 180));
        p.drawEllipse(QRectF(9, 2, 5, 5));
        p.drawRoundedRect(QRectF(8, 8, 7, 7), 2, 2);
        break;
    }
    return pm;
}

// Maps the area kind to a picture: 1 gives 2, 2 gives 3, and anything else gives the globe. A null
// day is turned into 255 and so ends at the globe too. The result is never 0, because that number
// is kept for the lock.
int TemplateDayImageIndex(const TScheduleBase *Day)
{
    switch (Day ? Day->AreaKind() : 255) {
    case 1:
        return 2;
    case 2:
        return 3;
    default:
        return 1;
    }
}

// ---- The area filter -----------------------------------------------------------------------------------

TScheduleAreaFilterFrame::TScheduleAreaFilterFrame(QWidget *Parent, TAreaFilterLayout Layout)
    : TScheduleAreaFilterFrame(Parent, Layout, AreaFilterSession() ? AreaFilterSession()->FilterCurrentArea() : nullptr)
{
}

TScheduleAreaFilterFrame::TScheduleAreaFilterFrame(QWidget *Parent, TAreaFilterLayout Layout, TOrgArea *Kept)
    : TAreaFilterFrame(Parent, nullptr, Layout)
{
    // The entry without an organisation area is offered from the modify level upwards. It is
    // switched on before the kept area is set.
    if (AccessLevel(1) >= alModify)
        SetShowNoOrg(true);
    if (Kept)
        SetOrgArea(Kept);
}

// Chooses the area with this key as if the user had done so. The search runs from the last item
// up, so with equal keys the lower item wins. False means that no item has the key or that the
// change did not take place.
bool TScheduleAreaFilterFrame::SelectAreaByName(const QString &Name)
{
    for (int i = cbOrgArea->count() - 1; i >= 0; --i) {
        auto *area = reinterpret_cast<TOrgArea *>(cbOrgArea->itemData(i).value<quintptr>());
        if (area && area->DBName() == Name) {
            if (area != OrgArea()) {
                // The index is moved silently because ChooseOrgIndex below carries out the change;
                // with signals on it could be handled twice.
                const QSignalBlocker block(cbOrgArea);
                cbOrgArea->setCurrentIndex(i);
            }
            ChooseOrgIndex(i);
            // The area is read back rather than assumed: the OnAreaChanging handler can refuse the
            // change, for instance when saving fails.
            return OrgArea() == area;
        }
    }
    return false;
}

// The counterpart of SelectAreaByName for sub areas, with the same silent index change followed by
// one explicit choice. This one searches from the top, so the first item with the key wins.
bool TScheduleAreaFilterFrame::SelectSubAreaByName(const QString &Name)
{
    for (int i = 0; i < cbSubArea->count(); ++i) {
        auto *sub = reinterpret_cast<TSubArea *>(cbSubArea->itemData(i).value<quintptr>());
        if (sub && sub->DBName() == Name) {
            {
                const QSignalBlocker block(cbSubArea);
                cbSubArea->setCurrentIndex(i);
            }
            ChooseSubIndex(i);
            return SubArea() == sub;
        }
    }
    return false;
}

// ---- Combo and picker ----------------------------------------------------------------------------------

TScheduleObjectCombo::TScheduleObjectCombo(bool TemplateImages, QWidget *Parent)
    : QComboBox(Parent), FTemplateImages(TemplateImages)
{
    setItemDelegate(new TIvrSchedComboDelegate(this, TemplateImages));
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(12);
}

// Turns the number kept in the item back into the object's address. An index outside the list,
// such as the -1 of an empty combo, gives null, so callers have to expect null.
TScheduleBase *TScheduleObjectCombo::ObjectAt(int Index) const
{
    if (Index < 0 || Index >= count())
        return nullptr;
    return reinterpret_cast<TScheduleBase *>(itemData(Index).value<quintptr>());
}

void TScheduleObjectCombo::AddObject(TScheduleBase *Object)
{
    // Only the address is stored, as a number. The combo neither owns the object nor notices when
    // it is freed, so it has to be cleared before that happens.
    addItem(Object->GuiName(), QVariant::fromValue(quintptr(Object)));
}

// Compares by address. A null object never enters the loop and gives -1, so it cannot match an
// item that carries no object.
int TScheduleObjectCombo::IndexOfObject(const TScheduleBase *Object) const
{
    for (int i = 0; Object && i < count(); ++i)
        if (ObjectAt(i) == Object)
            return i;
    return -1;
}

// Compares by key instead of address, for callers that hold a saved key or whose object may since
// have been loaded anew.
int TScheduleObjectCombo::IndexOfKey(const QString &Key) const
{
    for (int i = 0; i < count(); ++i)
        if (ObjectAt(i) && ObjectAt(i)->DBName() == Key)
            return i;
    return -1;
}

// The width is settled each time the list opens, since the items may have changed. A width set in
// FDropWidth, as the grid's edit handler does, takes precedence; otherwise it is worked out from
// the items, with 40 pixels more for the pictures.
void TScheduleObjectCombo::showPopup()
{
    if (FDropWidth > 0)
        view()->setMinimumWidth(FDropWidth);
    else
        SetComboDropWidth(this, FTemplateImages ? 40 : 0);
    QComboBox::showPopup();
}

void TScheduleDateEdit::showEvent(QShowEvent *Event)
{
    QDateEdit::showEvent(Event);
    // Sent after the base class has handled the event. The form uses the signal to put the next
    // free date into the editor when it opens on the blank row.
    emit Shown();
}

void TScheduleDateEdit::hideEvent(QHideEvent *Event)
{
    QDateEdit::hideEvent(Event);
    emit Hidden();
}

// Gives the place of the lock inside a template-day cell, for the hint. It has to agree with
// GridDrawCell, which draws at right - 16 - 1, that is right - 17, and at centre - 8 + 1, that is
// centre - 7. The model does not count the fixed rows, so they are taken off first; a cell that is
// not visible gives an empty rectangle.
QRect TScheduleXDayGrid::LockRect(int ARow) const
{
    const QRect cell = Grid()->visualRect(Model()->index(ARow - FixedRows(), ixcTemplate));
    if (cell.isEmpty())
        return QRect();
    return QRect(cell.right() - 17, cell.center().y() - 7, 16, 16);
}

// Lets the base class draw the cell and then lays the lock over it. Only the template column of a
// row whose template day may not be edited gets one.
void TScheduleXDayGrid::GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow)
{
    TRQGridFrame::GridDrawCell(Painter, Option, ACol, ARow);
    auto *x = dynamic_cast<TExceptionDay *>(RQObjects(ARow));
    if (ACol != ixcTemplate || !x || !x->TemplateDay() || x->TemplateDay()->FEditable)
        return;
    // The lock fades with its row: when the grid is disabled, or when the date or its whole
    // schedule is marked deleted.
    const bool disabled = !isEnabled() || x->IsDeleted() || (x->Schedule() && x->Schedule()->IsDeleted());
    const QPixmap lock = TemplateDayImage(0);
    Painter->save();
    if (disabled)
        Painter->setOpacity(0.4);
    Painter->drawPixmap(Option.rect.right() - lock.width() - 1, Option.rect.center().y() - lock.height() / 2 + 1, lock);
    Painter->restore();
}

// ---- Creation ------------------------------------------------------------------------------------------

TScheduleFrm::TScheduleFrm(QWidget *Owner, TScheduleManager *Manager) : TStandardForm(Owner), FManager(Manager)
{
    // A negative access level is treated as 0, no right. Above 1 the user may modify global
    // objects and above 2 owns them; owning the schedule function is enough by itself to add and
    // delete schedules.
    const int global = std::max(0, AccessLevel(1));
    FGlobalModify = global > 1;
    FGlobalOwn = global > 2;
    FMayAdd = global > 2 || ModelSession().HasAccess(alOwn, ScheduleIvrFunction);
    // Stays nonzero until the last line of the constructor sets it to 0. A load that fails leaves
    // early and keeps 110, which is how the outside can tell that the form is not usable.
    setProperty("Tag", 110);
    setObjectName(QStringLiteral("ScheduleFrm"));
    setWindowTitle(StripHotKey(QStringLiteral("&Schedules")));
    resize(900, 640);
    FSchedules.SetShowMode(smGui);
    FTemplateDays.SetShowMode(smGui);

    auto *main = new QVBoxLayout(pnlMain);
    AreaFilter = new TScheduleAreaFilterFrame(pnlMain, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    main->addWidget(AreaFilter);

    auto *top = new QHBoxLayout;
    lblSchedule = new QLabel(QStringLiteral("Schedule"), pnlMain);
    cbSchedule = new TScheduleObjectCombo(false, pnlMain);
    cbSchedule->setObjectName(QStringLiteral("cbSchedule"));
    lblSchedule->setBuddy(cbSchedule);
    btnAddSched = ScheduleButton(QStringLiteral("New..."), "btnAddSched", pnlMain);
    btnDelSched = ScheduleButton(QStringLiteral("Delete"), "btnDelSched", pnlMain);
    btnDetailsSched = ScheduleButton(QStringLiteral("Details"), "btnDetailsSched", pnlMain);
    btnTemplateDays = ScheduleButton(QStringLiteral("Tmpl. days"), "btnTemplateDays", pnlMain);
    btnUsage = ScheduleButton(QStringLiteral("Show usage"), "btnUsage", pnlMain);
    btnUsage->setToolTip(QStringLiteral("Show which dialog flow objects use the current schedule."));
    top->addWidget(lblSchedule);
    top->addWidget(cbSchedule, 1);
    for (QPushButton *b : {btnAddSched, btnDelSched, btnDetailsSched, btnTemplateDays, btnUsage})
        top->addWidget(b);
    main->addLayout(top);

    auto *body = new QHBoxLayout;
    main->addLayout(body, 1);

    // The week: day labels over the grid, the hour ruler beside it, the description below.
    auto *week = new QVBoxLayout;
    auto *dayRow = pnlDays = new QWidget(pnlMain);
    dayRow->setObjectName(QStringLiteral("pnlDays"));
    dayRow->setFixedHeight(fontMetrics().height() + 4);
    // The day labels are in no layout. The event filter and the grid's Resized signal call
    // LayoutWeekGrid, which puts each label over its column; without them the labels would stay
    // where they were created.
    dayRow->installEventFilter(this);
    for (const char *d : {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"}) {
        auto *l = new QLabel(QString::fromLatin1(d), dayRow);
        l->setAlignment(Qt::AlignCenter);
        lblDays << l;
    }
    week->addWidget(dayRow);
    dgStdScheme = new TDayGrid(7, pnlMain);
    dgStdScheme->setObjectName(QStringLiteral("dgStdScheme"));
    dgStdScheme->installEventFilter(this);
    imgHrs1 = new QLabel(pnlMain);
    imgHrs1->setObjectName(QStringLiteral("imgHrs1"));
    imgHrs1->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("00")) + 10);
    imgHrs1->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // Drawn to the grid's height: the picture must not hold the window taller than the grid is.
    imgHrs1->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    auto *weekGrid = new QHBoxLayout;
    weekGrid->setSpacing(0);
    weekGrid->addWidget(imgHrs1);
    weekGrid->addWidget(dgStdScheme, 1);
    week->addLayout(weekGrid, 1);
    lblDescription = new QLabel(QStringLiteral("Description"), pnlMain);
    memDescription = new QPlainTextEdit(pnlMain);
    memDescription->setObjectName(QStringLiteral("memDescription"));
    memDescription->setFixedHeight(fontMetrics().height() * 3 + 10);
    // The check is put off until the focus change is over, because it may ask a question and send
    // the focus back into the memo.
    OnEditLeft(memDescription, [this] { QTimer::singleShot(0, this, [this] { memDescriptionExit(); }); });
    lblDescription->setBuddy(memDescription);
    week->addWidget(lblDescription);
    week->addWidget(memDescription);
    body->addLayout(week, 3);

    // The exception dates.
    gbExceptions = new QGroupBox(QStringLiteral("Exception dates"), pnlMain);
    gbExceptions->setObjectName(QStringLiteral("gbExceptions"));
    auto *xl = new QVBoxLayout(gbExceptions);
    rqgXDays = new TScheduleXDayGrid(gbExceptions);
    rqgXDays->setObjectName(QStringLiteral("rqgXDays"));
    dtpExceptionDate = new TScheduleDateEdit(rqgXDays);
    dtpExceptionDate->setObjectName(QStringLiteral("dtpExceptionDate"));
    dtpExceptionDate->setDisplayFormat(IvrSchedDateFormat());
    dtpExceptionDate->setCalendarPopup(true);
    dtpExceptionDate->hide();
    cbTDays = new TScheduleObjectCombo(true, rqgXDays);
    cbTDays->setObjectName(QStringLiteral("cbTDays"));
    // The editors stay hidden until the grid opens them in a cell. ShownTemplateDay relies on
    // this: a visible cbTDays means that a template day is being chosen right now.
    cbTDays->hide();
    edtXDateDescr = new QLineEdit(rqgXDays);
    edtXDateDescr->setObjectName(QStringLiteral("edtXDateDescr"));
    edtXDateDescr->hide();
    xl->addWidget(rqgXDays, 1);
    auto *xb = new QHBoxLayout;
    btnAddXDay = ScheduleButton(QStringLiteral("Add..."), "btnAddXDay", gbExceptions);
    btnDelXday = ScheduleButton(QStringLiteral("Delete"), "btnDelXday", gbExceptions);
    bbnHolidays = new QToolButton(gbExceptions);
    bbnHolidays->setObjectName(QStringLiteral("bbnHolidays"));
    bbnHolidays->setText(QStringLiteral("Add holidays"));
    bbnHolidays->setPopupMode(QToolButton::MenuButtonPopup);
    xb->addWidget(btnAddXDay);
    xb->addWidget(btnDelXday);
    xb->addStretch(1);
    xb->addWidget(bbnHolidays);
    xl->addLayout(xb);
    lblTemplate = new QLabel(QStringLiteral("Template"), gbExceptions);
    imgTemplate = new QLabel(gbExceptions);
    imgTemplate->setObjectName(QStringLiteral("imgTemplate"));
    imgTemplate->setFixedSize(220, 150);
    imgTemplate->installEventFilter(this);
    imgTemplate->setFrameShape(QFrame::StyledPanel);
    xl->addWidget(lblTemplate);
    xl->addWidget(imgTemplate, 0, Qt::AlignLeft);
    body->addWidget(gbExceptions, 2);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    btnApply = ScheduleButton(QStringLiteral("Apply"), "btnApply", pnlMain);
    btnApply->setEnabled(false);
    bottom->addWidget(btnApply);
    main->addLayout(bottom);

    pumHolidays = new QMenu(this);
    pumHolidays->setObjectName(QStringLiteral("pumHolidays"));
    miHolidays = pumHolidays->addAction(QStringLiteral("Add holidays"));
    miHolidaySettings = pumHolidays->addAction(QStringLiteral("Holidays") + QStringLiteral("..."));
    bbnHolidays->setMenu(pumHolidays);

    btnAddSched->setEnabled(FMayAdd);
    btnDelSched->setEnabled(false);

    // Week grid.
    dgStdScheme->OnDrawCell = [this](QPainter &p, int c, int r, const QRect &rect, bool sel, bool) {
        DrawWeekCell(p, c, r, rect, sel);
    };
    dgStdScheme->OnHover = [this](const QPoint &Pos) { ShowScheduleGridHint(dgStdScheme, Pos, WeekGridHint(Pos)); };
    connect(dgStdScheme, &TDayGrid::EditRequested, this, [this] { EditWeekSelection(); });
    connect(dgStdScheme, &TDayGrid::Resized, this, [this] {
        // The order matters: LayoutWeekGrid lays out the cells first, and the ruler then reads the
        // row heights that result.
        LayoutWeekGrid();
        DrawHourRuler();
    });

    AreaFilter->OnAreaChanging = [this](QObject *, bool IsOrg, bool &Allow, TRQObject *) { AreaChanging(IsOrg, Allow); };
    AreaFilter->OnAreaChange = [this](QObject *, bool IsOrg) { AreaChanged(IsOrg); };

    // Exception dates.
    rqgXDays->SetButtonsMode(gbmNone);
    rqgXDays->SetColCount(3);
    rqgXDays->SetCaptions({QStringLiteral("Date"), QStringLiteral("Template day"), QStringLiteral("Description")});
    rqgXDays->SetElastic(ixcDescription, 1);
    rqgXDays->SetEmptyEnding(true);
    rqgXDays->SetControl(ixcDate, dtpExceptionDate);
    // Sorts by the date itself, as the cell text would mislead: "02/03/2025" comes before
    // "10/01/2025" as text although March follows January. A row without an exception date counts
    // as equal to any other.
    rqgXDays->SetColumnCompare(ixcDate, [](const TRQObject *A, const TRQObject *B) {
        const auto *a = dynamic_cast<const TExceptionDay *>(A), *b = dynamic_cast<const TExceptionDay *>(B);
        return !a || !b || a->Date() == b->Date() ? 0 : (a->Date() < b->Date() ? -1 : 1);
    });
    rqgXDays->SetControl(ixcTemplate, cbTDays);
    rqgXDays->SetControl(ixcDescription, edtXDateDescr);
    rqgXDays->SetOnEditCell([this](TRQGridFrame *, int ACol, int ARow, QWidget *&Editor) {
        // PrepareTDayEditor: the usable template days, and the row's own when it is not among them.
        FEditedXDay = rqgXDays->RQObjects(ARow);
        FEditedRow = ARow;
        if (ACol == ixcTemplate) {
            cbTDays->clear();
            for (int i = 0; i < FTemplateDays.Count(); ++i)
                cbTDays->AddObject(FTemplateDays.GetTemplate(i));
            if (auto *x = dynamic_cast<TExceptionDay *>(FEditedXDay); x && x->TemplateDay() &&
                                                                     cbTDays->IndexOfObject(x->TemplateDay()) < 0)
                cbTDays->AddObject(x->TemplateDay());
            // At least 80 pixels; the list as wide as the widest name with its images.
            cbTDays->setMinimumWidth(80);
            int widest = 0;
            for (int i = 0; i < cbTDays->count(); ++i)
                widest = std::max(widest, cbTDays->fontMetrics().horizontalAdvance(cbTDays->itemText(i)));
            // The 60 pixels over the widest text cover the 40 that the two pictures take and leave
            // 20 to spare.
            cbTDays->FDropWidth = widest + 60;
            Editor = cbTDays;
        } else if (ACol == ixcDate) {
            dtpExceptionDate->setMinimumDate(DateTimeToQDate(DateOf(Now())));
            Editor = dtpExceptionDate;
        } else {
            Editor = edtXDateDescr;
        }
    });
    rqgXDays->SetOnEditQuery([this](TRQGridFrame *, int ACol, int ARow, bool &CanEdit) {
        TSchedule *s = Selected();
        auto *x = dynamic_cast<TExceptionDay *>(rqgXDays->RQObjects(ARow));
        // The blank last row has no object. Date and template day may still be entered there,
        // since either one creates an exception date, but a description needs an existing date to
        // belong to. Without usable template days nothing can be edited, because an exception date
        // is always made with one.
        CanEdit = s && !s->IsDeleted() && ARow >= TRQGridFrame::FixedRows() && FTemplateDays.Count() > 0 &&
                  (!x || !x->IsDeleted()) && (ACol != ixcDescription || x);
    });
    rqgXDays->OnEditDone = [this](TRQGridFrame *, int ACol, int, const QString &OldVal, const QString &NewVal) {
        if (ACol == ixcDescription)
            edtXDateDescrExit(OldVal, NewVal);
        else
            ControlExit(ACol == ixcDate ? static_cast<QWidget *>(dtpExceptionDate) : cbTDays, OldVal, NewVal);
    };
    rqgXDays->OnCellHint = [this](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Info) {
        auto *x = dynamic_cast<TExceptionDay *>(rqgXDays->RQObjects(ARow));
        if (ACol == ixcTemplate && x && x->TemplateDay() && !x->TemplateDay()->FEditable) {
            Info.HintStr = IvrSchedLockHint;
            const QRect lock = rqgXDays->LockRect(ARow);
            if (!lock.isEmpty())
                Info.CursorRect = lock;
        }
    };
    rqgXDays->SetOnAdd([this](TRQGridFrame *, int, bool Query, TAddAction &Action) {
        if (!Selected() || FTemplateDays.Count() == 0) {
            Action = aaNone;
            return;
        }
        // A query only asks whether adding is possible. In the real call XDaysAdd creates the date
        // and its row itself, so aaNone tells the grid to add no row of its own.
        if (!Query) {
            XDaysAdd();
            Action = aaNone;
        }
    });
    rqgXDays->SetOnDel([this](TRQGridFrame *, int ARow, bool Query, TDelAction &Action) {
        auto *x = dynamic_cast<TExceptionDay *>(rqgXDays->RQObjects(ARow));
        TSchedule *s = Selected();
        if (!x || !s || x->IsDeleted()) {
            Action = daNone;
            return;
        }
        // On a query the action is left as the grid proposed it and nothing is changed yet.
        if (Query || Action == daNone)
            return;
        // A new date leaves the schedule and is freed; a stored one is marked deleted by the grid.
        if (x->IsNew()) {
            s->ExceptionDates().Remove(x);
            Action = daFree;
        } else {
            Action = daMark;
        }
        btnApply->setEnabled(true);
        // Queued because the grid carries out the deletion only after this handler returns.
        // Buttons and picture look at the current row, which at this moment is still the one being
        // deleted.
        QMetaObject::invokeMethod(this, [this] {
            UpdateXDayButtons();
            DrawTemplatePicture();
            cbSchedule->update();
        }, Qt::QueuedConnection);
    });
    rqgXDays->OnSelChanged = [this](TRQGridFrame *) {
        // While rows are cleared or filled the selection jumps about, and the objects behind it
        // may be on their way out. FillExceptionDates refreshes buttons and picture once itself
        // when it is done.
        if (FLoading)
            return;
        UpdateXDayButtons();
        // The picture once per burst of selection changes.
        if (!FPicturePosted) {
            FPicturePosted = true;
            QMetaObject::invokeMethod(this, [this] {
                FPicturePosted = false;
                DrawTemplatePicture();
            }, Qt::QueuedConnection);
        }
    };
    connect(dtpExceptionDate, &TScheduleDateEdit::Shown, this, [this] {
        // The blank row offers the next free date.
        if (TSchedule *s = Selected(); s && !rqgXDays->RQObjects(rqgXDays->Row()))
            dtpExceptionDate->setDate(DateTimeToQDate(s->NextFreeDate()));
    });
    connect(cbTDays, &QComboBox::currentIndexChanged, this, [this] { DrawTemplatePicture(); });
    connect(cbTDays, &QComboBox::activated, this, [this] { DrawTemplatePicture(); });

    connect(cbSchedule, &QComboBox::activated, this, [this] { ScheduleSelected(); });
    connect(btnAddSched, &QPushButton::clicked, this, [this] { btnAddSchedClick(); });
    connect(btnDelSched, &QPushButton::clicked, this, [this] { btnDelSchedClick(); });
    connect(btnDetailsSched, &QPushButton::clicked, this, [this] { btnDetailsSchedClick(); });
    connect(btnTemplateDays, &QPushButton::clicked, this, [this] { btnTemplateDaysClick(nullptr, btnTemplateDays); });
    connect(btnUsage, &QPushButton::clicked, this, [this] { btnUsageClick(); });
    connect(btnApply, &QPushButton::clicked, this, [this] {
        Apply();
        rqgXDays->Invalidate();
    });
    connect(btnAddXDay, &QPushButton::clicked, this, [this] {
        if (!Selected() || FTemplateDays.Count() == 0)
            return;
        // Opens the date editor on the blank last row that SetEmptyEnding keeps there. No
        // exception date exists until the editor closes and ControlExit creates it, so cancelling
        // leaves nothing behind.
        rqgXDays->Edit(ixcDate, rqgXDays->RowCount() - 1);
    });
    connect(btnDelXday, &QPushButton::clicked, this, [this] { btnDelXdayClick(); });
    connect(miHolidays, &QAction::triggered, this, [this] { miHolidaysClick(); });
    connect(bbnHolidays, &QToolButton::clicked, this, [this] { miHolidaysClick(); });
    connect(miHolidaySettings, &QAction::triggered, this, [this] { miHolidaySettingsClick(); });

    btnTemplateDays->setEnabled(AreaFilter->cbOrgArea->count() > 0);
    bbnHolidays->setToolTip(THolidayFetchSettingsForm::Summary());
    AssignAccelerators(this);

    if (!FManager) {
        // Made only when the caller passed no manager; FOwnsManager then lets the destructor
        // delete it, while a manager passed in stays with the caller.
        FManager = new TScheduleManager(this);
        FOwnsManager = true;
    }
    try {
        LoadArea(QString());
    } catch (const std::exception &e) {
        // The form is not shown: its "Tag" stays set.
        ShowInfo(GetExceptionMessage(e));
        return;
    }
    DrawTemplatePicture();
    setProperty("Tag", 0);
}

TScheduleFrm::~TScheduleFrm()
{
    // Rows and lists are emptied before the manager is deleted at the end, since they point at
    // objects that came from it. The editor goes first because it belongs to a row.
    rqgXDays->HideEditor();
    rqgXDays->Clear();
    // The usage window frees itself when the user closes it, so the pointer may already be empty;
    // one that is still open is closed together with this form.
    if (FUsageForm)
        delete FUsageForm.data();
    // The filter's real area becomes the user's current area.
    if (AreaFilter->OrgArea() && !IsScheduleNoneArea(AreaFilter->OrgArea()) && AreaFilterSession())
        AreaFilterSession()->SetFilterCurrentArea(AreaFilter->OrgArea());
    FSchedules.Clear();
    FTemplateDays.Clear();
    delete FTemplateDayDialog;
    delete FDetailsDialog;
    if (FOwnsManager)
        delete FManager;
}

// ---- Saved form data -----------------------------------------------------------------------------------

namespace {
class TIvrSchedFormData : public TFormData
{
public:
    QList<int> ColWidths;
    int ButtonsMode = 0;
    QString ScheduleKey;
};
} // namespace

TFormData *TScheduleFrm::GetFormData()
{
    // The form's own data class has to be in place before the base method runs: the fields below
    // are written only if the object it returns is of that class.
    if (!FormData())
        NewFormData(new TIvrSchedFormData);
    TFormData *d = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TIvrSchedFormData *>(d)) {
        my->ColWidths.clear();
        for (int c = 0; c < rqgXDays->ColCount(); ++c)
            my->ColWidths << rqgXDays->ColWidth(c);
        my->ButtonsMode = int(rqgXDays->ButtonsMode());
        my->ScheduleKey = Selected() ? Selected()->DBName() : QString();
    }
    return d;
}

void TScheduleFrm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    auto *my = dynamic_cast<TIvrSchedFormData *>(Data);
    if (!my)
        return;
    // Saved data may hold more or fewer widths than the grid has columns; only those present on
    // both sides are used.
    for (int c = 0; c < my->ColWidths.size() && c < rqgXDays->ColCount(); ++c)
        rqgXDays->SetColWidth(c, my->ColWidths[c]);
    rqgXDays->SetButtonsMode(TGridButtonsMode(my->ButtonsMode));
    const int index = cbSchedule->IndexOfKey(my->ScheduleKey);
    if (!my->ScheduleKey.isEmpty() && index >= 0 && index != cbSchedule->currentIndex()) {
        // Setting the index in code does not emit "activated", which Qt sends only for a choice by
        // the user. ScheduleSelected therefore has to be called by hand here, as after the other
        // index changes in this form.
        cbSchedule->setCurrentIndex(index);
        ScheduleSelected();
    }
}

// ---- Loading and selecting -----------------------------------------------------------------------------

TSchedule *TScheduleFrm::Selected() const
{
    // The cast holds because FillScheduleCombo is where the combo gets its items, and it adds
    // schedules only. An empty combo gives null.
    return static_cast<TSchedule *>(cbSchedule->Current());
}

TExceptionDay *TScheduleFrm::CurrentXDay() const
{
    return dynamic_cast<TExceptionDay *>(rqgXDays->RQObject());
}

// Collects the schedules of the filter's area, fills the combo and selects the schedule shown as
// Name; an empty or unknown name leaves the first one selected. It ends in ScheduleSelected, so
// after it the whole form is up to date.
void TScheduleFrm::LoadArea(const QString &Name)
{
    FSchedules.Clear();
    TRQObject *area = AreaFilter->OrgArea();
    if (area) {
        TScheduleList &own = FManager->SchedulesOfArea(area);
        for (int i = 0; i < own.Count(); ++i)
            FSchedules.Add(own.GetRQObject(i));
        // With the right to modify global objects, the schedules without an area join the list
        // too. FillScheduleCombo does not show them under a real area, but SchedulesSaved and
        // Apply go through them like the rest.
        if (FGlobalModify && !IsScheduleNoneArea(area) && FManager->NoneArea()) {
            TScheduleList &global = FManager->SchedulesOfArea(FManager->NoneArea());
            for (int i = 0; i < global.Count(); ++i)
                FSchedules.Add(global.GetRQObject(i));
        }
    }
    FillScheduleCombo();
    const int index = Name.isEmpty() ? -1 : cbSchedule->findText(Name);
    if (index >= 0)
        cbSchedule->setCurrentIndex(index);
    ScheduleSelected();
}

// Lists the schedules that belong exactly to the filter's area and pass its sub area. Signals are
// blocked and the first item becomes current, so the caller has to follow with ScheduleSelected;
// otherwise the form would go on showing the previous schedule.
void TScheduleFrm::FillScheduleCombo()
{
    const QSignalBlocker block(cbSchedule);
    cbSchedule->clear();
    TRQObject *area = AreaFilter->OrgArea();
    const QString sub = ScheduleFilterSubKey(AreaFilter);
    for (int i = 0; i < FSchedules.Count(); ++i) {
        TSchedule *s = FSchedules.GetSchedule(i);
        if (!s || s->OrgArea() != area)
            continue;
        bool shown = true;
        if (sub == NoSubAreaName)
            shown = !s->HasSubAreas();
        else if (!sub.isEmpty() && sub != AllSubAreaName)
            shown = s->HasSubAreas() && s->GetSubAreas().GetByDBName(sub);
        if (shown)
            cbSchedule->AddObject(s);
    }
    if (cbSchedule->count() > 0)
        cbSchedule->setCurrentIndex(0);
}

// A schedule marked deleted stays in the combo until it is saved, but nothing about it may be
// changed any more. Its usage can still be looked at.
void TScheduleFrm::SetSchedulesEnabled()
{
    TSchedule *s = Selected();
    const bool on = s && !s->IsDeleted();
    for (QWidget *w : std::initializer_list<QWidget *>{memDescription, lblDescription, dgStdScheme, rqgXDays,
                                                       btnDetailsSched, gbExceptions})
        w->setEnabled(on);
    btnDelSched->setEnabled(on && FMayAdd);
    btnUsage->setEnabled(s != nullptr);
}

// Brings everything that depends on the combo's choice up to date: enabled state, usable template
// days, description, week grid, exception dates and an open usage window. It also serves as a full
// refresh for the same schedule, for example after a failed save.
void TScheduleFrm::ScheduleSelected()
{
    TSchedule *s = Selected();
    SetSchedulesEnabled();
    FTemplateDays.Clear();
    // The template-day list holds the template days of the schedule shown: never another's.
    rqgXDays->HideEditor();
    {
        const QSignalBlocker block(cbTDays);
        cbTDays->clear();
    }
    {
        const QSignalBlocker block(memDescription);
        if (s) {
            try {
                // Times are read from the server only the first time a schedule is shown. If that
                // fails, a message appears and the form goes on with an incomplete or empty list
                // of template days, in which case no exception date can be added.
                if (!s->FTimesLoaded)
                    s->ReloadTimes();
                TTemplateDayList &usable = s->GetUsableTemplateDays();
                for (int i = 0; i < usable.Count(); ++i)
                    FTemplateDays.Add(usable.GetRQObject(i));
            } catch (const std::exception &e) {
                ShowInfo(GetExceptionMessage(e));
            }
            memDescription->setPlainText(s->Description());
        } else {
            memDescription->clear();
        }
    }
    dgStdScheme->update();
    FillExceptionDates();
    if (FUsageForm && FUsageForm->isVisible() && s) {
        try {
            FUsageForm->ShowFor(s);
        } catch (const std::exception &e) {
            ShowInfo(GetExceptionMessage(e));
        }
    }
}

void TScheduleFrm::SetXDayRow(TExceptionDay *Day, int Row)
{
    // The array is read with the column constants as index, so its order has to follow theirs:
    // date, template day, description. A negative Row finds the cells by the object instead of by
    // the row number.
    const QString texts[] = {Day->GuiName(), Day->TemplateDay() ? Day->TemplateDay()->GuiName() : QString(),
                             Day->Description()};
    for (int c : {ixcDate, ixcTemplate, ixcDescription}) {
        if (Row >= 0)
            rqgXDays->SetCells(c, Row, texts[c]);
        else
            rqgXDays->SetObjectCell(Day, c, texts[c]);
    }
}

int TScheduleFrm::AddXDayRow(TExceptionDay *Day)
{
    const int row = rqgXDays->AddRow(Day);
    SetXDayRow(Day, row);
    return row;
}

void TScheduleFrm::FillExceptionDates()
{
    rqgXDays->HideEditor();
    // Keeps OnSelChanged quiet while rows come and go; the picture and the buttons are then
    // refreshed once at the end.
    FLoading = true;
    rqgXDays->BeginUpdate();
    rqgXDays->Clear();
    if (TSchedule *s = Selected()) {
        try {
            // By date: the list is ordered by the dates' short texts, which need not sort so.
            TRQObjectList &dates = s->GetExceptionDates();
            std::vector<TExceptionDay *> shown;
            for (int i = 0; i < dates.Count(); ++i)
                if (auto *x = dynamic_cast<TExceptionDay *>(dates.GetRQObject(i)); x && x->TemplateDay())
                    shown.push_back(x);
            // Compares the dates themselves; stable, so dates that compare equal keep the order of
            // the list. Dates without a template day were left out above and get no row.
            std::stable_sort(shown.begin(), shown.end(),
                             [](const TExceptionDay *a, const TExceptionDay *b) { return a->Date() < b->Date(); });
            for (TExceptionDay *x : shown)
                AddXDayRow(x);
        } catch (const std::exception &e) {
            ShowInfo(GetExceptionMessage(e));
        }
    }
    rqgXDays->EndUpdate(true);
    FLoading = false;
    DrawTemplatePicture();
    UpdateXDayButtons();
}

void TScheduleFrm::UpdateXDayButtons()
{
    TSchedule *s = Selected();
    btnAddXDay->setEnabled(s && !s->IsDeleted() && FTemplateDays.Count() > 0);
    TExceptionDay *x = CurrentXDay();
    btnDelXday->setEnabled(x && !x->IsDeleted() && s && !s->IsDeleted());
}

// ---- Week grid -----------------------------------------------------------------------------------------

void TScheduleFrm::LayoutWeekGrid()
{
    dgStdScheme->LayoutCells();
    QWidget *row = pnlDays;
    // The grid starts to the right of the hour ruler while the label row starts at the left edge.
    // Mapping both to the form gives the shift: a ruler 24 pixels wide moves each label 24 to the
    // right.
    const int left = dgStdScheme->mapTo(this, QPoint(0, 0)).x() - row->mapTo(this, QPoint(0, 0)).x();
    for (int i = 0; i < 7; ++i) {
        const QRect cell = dgStdScheme->CellRect(i, 0);
        lblDays[i]->setGeometry(left + cell.left(), 0, cell.width(), row->height());
    }
}

void TScheduleFrm::DrawHourRuler()
{
    DrawScheduleHourRuler(imgHrs1, dgStdScheme, "%.2d");
}

// Paints one half-hour cell of the week. The bars are worked out in coordinates of the whole grid
// and clipped to the cell, so the pieces drawn by neighbouring cells fit together into one bar.
// Column 0 is weekday 1.
void TScheduleFrm::DrawWeekCell(QPainter &P, int Col, int Row, const QRect &Rect, bool Selected)
{
    TSchedule *s = this->Selected();
    if (!s || !dgStdScheme->isEnabled()) {
        P.fillRect(Rect, ColorToQColor(IvrSchedSys(clBtnFace)));
        return;
    }
    const TColor highlight = IvrSchedSys(clHighlight);
    const TColor cellColour = Selected ? highlight : QColorToColor(dgStdScheme->palette().color(QPalette::Base));
    P.fillRect(Rect, ColorToQColor(cellColour));
    ScheduleU::TWeekDay *day = s->GetWeekDay(Col + 1);
    if (!day || day->Count() == 0)
        return;
    const TColor fill = Selected ? BlendColors(highlight, clBlack, 200) : clBlack;
    const TColor outline = BlendColors(fill, cellColour, 128);
    const double height = dgStdScheme->height();
    const auto y = [height](double t) { return int(std::lround(height * t)); };
    P.save();
    P.setClipRect(Rect);
    P.setRenderHint(QPainter::Antialiasing, false);
    // Spans from the event at or just before the cell's top: openings in a row count as one span.
    const double top = Rect.top() / height;
    int i = 0;
    // Finds the last event at or before the cell's top, because a span that began higher up may
    // reach into this cell. If there is none, i stays 0 and the search begins with the first
    // event.
    for (int k = 0; k < day->Count(); ++k)
        if (day->GetEvent(k)->Time() <= top)
            i = k;
    while (i < day->Count()) {
        TScheduleTime *ev = day->GetEvent(i);
        if (!ev->FOpen) {
            ++i;
            continue;
        }
        const double start = ev->Time();
        // Joins openings that follow each other up to the next closing. For the cell at 09:00,
        // openings at 08:00 and 12:00 with a closing at 17:00 give one bar; in a grid 480 high it
        // runs from 160 to 340. Without a closing it ends at 1.0, midnight.
        int j = i + 1;
        while (j < day->Count() && day->GetEvent(j)->FOpen)
            ++j;
        const double end = j < day->Count() ? day->GetEvent(j)->Time() : 1.0;
        const int y0 = y(start), y1 = y(end);
        // Events come in order of time, so once a span starts below the cell the later ones do
        // too.
        if (y0 > Rect.bottom())
            break;
        if (y1 == y0) {
            // A span too short to reach the next pixel would vanish; it gets a single line
            // instead, as strong as its share of that pixel. One minute in a grid 480 high is 480
            // / 1440 = 0.33 pixels, which gives a weight of 85 out of 255.
            const int weight = int(std::lround(height * (end - start) * 255));
            P.fillRect(QRect(Rect.left(), y0, Rect.width(), 1), ColorToQColor(BlendColors(fill, cellColour, weight)));
        } else {
            P.setPen(ColorToQColor(outline));
            P.setBrush(ColorToQColor(fill));
            P.drawRoundedRect(QRect(Rect.left() + 1, y0, Rect.width() - 3, y1 - y0 - 1), 3, 3);
        }
        // Event j is the closing that ended the span, so the search goes on behind it.
        i = j + 1;
    }
    P.restore();
}

QString TScheduleFrm::WeekGridHint(const QPoint &Pos) const
{
    TSchedule *s = Selected();
    int col = 0, row = 0;
    if (!s || !dgStdScheme->isEnabled() || !dgStdScheme->CellAt(Pos, col, row))
        return QString();
    // The mouse height over the grid height is the time as a fraction of the day: 240 of 480 is
    // 0.5, noon. The hint is thus exact to the pixel and not tied to the half-hour row.
    return ScheduleSpanHint(s->GetWeekDay(col + 1), double(Pos.y()) / std::max(1, dgStdScheme->height()));
}

void TScheduleFrm::EditWeekSelection()
{
    TSchedule *s = Selected();
    if (!s || !dgStdScheme->isEnabled())
        return;
    if (!FSpanDialog) {
        FSpanDialog = new TOpenHourSetTimeForm(this);
        FSpanDialog->setObjectName(QStringLiteral("FSpanDialog"));
    }
    const TDaySelection sel = dgStdScheme->Selection();
    const QRect a = dgStdScheme->CellRect(sel.Left, sel.Top).united(dgStdScheme->CellRect(sel.Right, sel.Bottom));
    QPoint at = dgStdScheme->mapToGlobal(a.center());
    // The size has to be settled before the dialog is centred over the selected cells and kept
    // inside the screen, since both use its width and height.
    FSpanDialog->adjustSize();
    if (QScreen *screen = dgStdScheme->screen()) {
        const QRect area = screen->availableGeometry();
        at.setX(std::clamp(at.x() - FSpanDialog->width() / 2, area.left(), area.right() - FSpanDialog->width()));
        at.setY(std::clamp(at.y() - FSpanDialog->height() / 2, area.top(), area.bottom() - FSpanDialog->height()));
    }
    FSpanDialog->move(at);
    // The end is passed before the start. Rows are half hours, 48 to the day, and the end is the
    // lower edge of the last row: rows 16 to 33 give 34 / 48 = 17:00 and 16 / 48 = 08:00.
    FSpanDialog->EditWeekdaysFractions(s, sel.Left, sel.Right, (sel.Bottom + 1) / 48.0, sel.Top / 48.0);
    dgStdScheme->update();
    // Asks the schedule itself whether something changed, so a cancelled dialog does not enable
    // the button.
    if (!s->IsSaved())
        btnApply->setEnabled(true);
    cbSchedule->update();
}

// ---- Exception dates -----------------------------------------------------------------------------------

void TScheduleFrm::ControlExit(QWidget *Control, const QString &OldText, const QString &NewText)
{
    // Takes over a date or template day when its cell editor closes. On a row with an object that
    // object is changed; on the blank row a new exception date is created.
    TSchedule *s = Selected();
    const int row = FEditedRow;
    // The object edited may be gone (deleted while its editor was open): compared by address before use.
    const TRQObject *edited = FEditedXDay;
    // Cleared at once, so that a second exit for the same edit, perhaps caused by the message
    // below, finds row -1 and does nothing.
    FEditedRow = -1;
    FEditedXDay = nullptr;
    if (!s || row < 0 || rqgXDays->RQObjects(row) != edited)
        return;
    auto *x = dynamic_cast<TExceptionDay *>(rqgXDays->RQObjects(row));
    if (Control == dtpExceptionDate) {
        const TDateTime picked = QDateToDateTime(dtpExceptionDate->date());
        TExceptionDay *other = s->FindExceptionDate(picked);
        if (other && other != x) {
            // A schedule can hold a day only once, so the old text returns. On Retry the editor is
            // opened again through a timer, after the grid has finished closing the present one.
            rqgXDays->SetCells(ixcDate, row, OldText);
            if (RunMessageBox(QMessageBox::Critical, QStringLiteral("The date %1 already exists.").arg(NewText),
                              QMessageBox::Cancel | QMessageBox::Retry, QMessageBox::Cancel) == QMessageBox::Retry)
                QTimer::singleShot(0, this, [this, row] { rqgXDays->Edit(ixcDate, row); });
            return;
        }
        if (x) {
            // The whole part of a TDateTime is the day. Comparing only that keeps a date left as
            // it was from being set again because of a different time of day.
            if (int(x->Date()) != int(picked))
                x->SetDate(picked);
            SetXDayRow(x, row);
        } else {
            TTemplateDay *td = cbTDays->count() > 0 ? static_cast<TTemplateDay *>(cbTDays->ObjectAt(0))
                                                    : FTemplateDays.GetTemplate(0);
            if (!td) {
                rqgXDays->SetCells(ixcDate, row, QString());
                DrawTemplatePicture();
                return;
            }
            TExceptionDay *created = s->AddExceptionDate(td, QString(), picked);
            // The blank row is emptied again and the new date gets a row of its own, so there is
            // still a blank row for the next entry.
            rqgXDays->SetCells(ixcDate, row, QString());
            AddXDayRow(created);
        }
    } else {
        auto *td = static_cast<TTemplateDay *>(cbTDays->Current());
        // The choice counts only if the combo's current item is the one whose text the grid
        // reports; otherwise the cell gets its old text back and the schedule is not touched.
        if (!td || td->GuiName() != NewText) {
            rqgXDays->SetCells(ixcTemplate, row, OldText);
            return;
        }
        if (x) {
            x->SetTemplateDay(td);
            SetXDayRow(x, row);
        } else {
            // On the blank row only the template day was chosen, so the schedule supplies its next
            // free date, which cannot clash with one it already has.
            TExceptionDay *created = s->AddExceptionDate(td, QString(), s->NextFreeDate());
            rqgXDays->SetCells(ixcTemplate, row, QString());
            AddXDayRow(created);
        }
    }
    btnApply->setEnabled(true);
    rqgXDays->InvalidateRow(row);
    UpdateXDayButtons();
    DrawTemplatePicture();
    // The item is repainted because its text colour depends on the state of the schedule.
    cbSchedule->update();
}

void TScheduleFrm::edtXDateDescrExit(const QString &OldText, const QString &NewText)
{
    const int row = FEditedRow;
    const TRQObject *edited = FEditedXDay;
    FEditedRow = -1;
    FEditedXDay = nullptr;
    // Unlike in ControlExit, an empty object ends the matter here: a description alone does not
    // create an exception date. An unchanged text is dropped as well, so the date does not count
    // as changed.
    if (row < 0 || !edited || rqgXDays->RQObjects(row) != edited || OldText == NewText)
        return;
    auto *x = dynamic_cast<TExceptionDay *>(rqgXDays->RQObjects(row));
    if (!x)
        return;
    x->SetDescription(NewText);
    btnApply->setEnabled(true);
}

void TScheduleFrm::XDaysAdd()
{
    TSchedule *s = Selected();
    if (!s || FTemplateDays.Count() == 0)
        return;
    // The template day last chosen, while it is still one of this schedule's.
    TScheduleBase *chosen = cbTDays->Current();
    auto *td = chosen && FTemplateDays.IndexOfObject(chosen) >= 0 ? static_cast<TTemplateDay *>(chosen)
                                                                  : FTemplateDays.GetTemplate(0);
    // Today, unless the schedule has today already: two dates of one day cannot be stored.
    TDateTime date = DateOf(Now());
    if (s->FindExceptionDate(date))
        date = s->NextFreeDate();
    TExceptionDay *x = s->AddExceptionDate(td, QString(), date);
    const int row = AddXDayRow(x);
    rqgXDays->SelectRow(row);
    btnApply->setEnabled(true);
    UpdateXDayButtons();
}

void TScheduleFrm::btnDelXdayClick()
{
    TSchedule *s = Selected();
    TExceptionDay *x = CurrentXDay();
    if (!s || !x || x->IsDeleted())
        return;
    // The editor is closed before the row under it can go. The deletion then runs through the
    // grid, so the OnDel handler decides, as for the key, whether the date is freed or only
    // marked.
    rqgXDays->HideEditor();
    // The Delete key's path.
    rqgXDays->StdDel();
}

// ---- Template picture ----------------------------------------------------------------------------------

TTemplateDay *TScheduleFrm::ShownTemplateDay() const
{
    // While the combo is open as an editor, its choice is returned before it is stored, so the
    // picture follows as the user moves through the list. Otherwise the template day of the
    // current row counts, or null on the blank row.
    if (cbTDays->isVisible())
        return static_cast<TTemplateDay *>(cbTDays->Current());
    TExceptionDay *x = CurrentXDay();
    return x ? x->TemplateDay() : nullptr;
}

void TScheduleFrm::DrawTemplatePicture()
{
    TTemplateDay *td = ShownTemplateDay();
    TSchedule *s = Selected();
    TExceptionDay *x = CurrentXDay();
    lblTemplate->setEnabled(td && td->FEditable);
    // The label is enabled only when td is not null, and it is tested first; the later
    // td->IsDeleted() depends on that order.
    imgTemplate->setEnabled(lblTemplate->isEnabled() && s && !s->IsDeleted() && !td->IsDeleted());
    const QSize size = imgTemplate->contentsRect().size();
    // A painter cannot work on an empty pixmap, so at least one pixel is used.
    QPixmap pm(size.isEmpty() ? QSize(1, 1) : size);
    const bool enabled = imgTemplate->isEnabled();
    const TColor window = IvrSchedSys(clWindow);
    const TColor back = enabled ? window : BlendColors(IvrSchedSys(clBtnFace), window, 128);
    pm.fill(ColorToQColor(back));
    QPainter p(&pm);
    QFont small = font();
    small.setPointSizeF(std::max(6.0, font().pointSizeF() * 0.75));
    p.setFont(small);
    const int h = pm.height();
    const QColor grey(160, 160, 160);
    for (int i = 0; i <= 24; ++i) {
        // Dividing h - 1 keeps the 25th line inside the picture: with a height of 145, hour 12
        // lies at 72 and hour 24 at 144, the last row.
        const int y = int(std::lround(i * (h - 1) / 24.0));
        p.setPen(grey);
        p.drawLine(0, y, pm.width(), y);
    }
    // A date marked deleted shows an empty day, unless its template day is just being chosen in
    // the combo.
    if (td && (!x || !x->IsDeleted() || cbTDays->isVisible())) {
        try {
            TScheduleDay *day = td->GetDay(0);
            const QFontMetrics fm(small);
            const TColor span = BlendColors(IvrSchedSys(clHighlight), back, 160);
            for (int i = 0; day && i < day->Count(); ++i) {
                TScheduleTime *ev = day->GetEvent(i);
                if (!ev->FOpen)
                    continue;
                const double end = i + 1 < day->Count() ? day->GetEvent(i + 1)->Time() : 1.0;
                const int y0 = int(std::lround(ev->Time() * h)), y1 = int(std::lround(end * h));
                // Drawn line by line so that the grey hour lines stay visible through the span.
                // The test repeats the formula used for the lines above, and the two have to be
                // changed together.
                for (int y = y0; y < y1; ++y) {
                    const bool hourLine = [&] {
                        for (int k = 0; k <= 24; ++k)
                            if (int(std::lround(k * (h - 1) / 24.0)) == y)
                                return true;
                        return false;
                    }();
                    p.setPen(hourLine ? grey : ColorToQColor(span));
                    p.drawLine(0, y, pm.width(), y);
                }
                // The times are written only where a line of text fits: the start at the top left,
                // the end at the bottom right, so that in a span one line high they stand side by
                // side. Openings in a row are not joined here as in the week grid; each shows its
                // own times.
                if (y1 - y0 >= fm.height()) {
                    p.setPen(palette().color(QPalette::Text));
                    p.drawText(QRect(2, y0, pm.width() - 4, y1 - y0), Qt::AlignLeft | Qt::AlignTop,
                               ScheduleTimeText(ev->Time()));
                    p.drawText(QRect(2, y0, pm.width() - 4, y1 - y0), Qt::AlignRight | Qt::AlignBottom,
                               ScheduleTimeText(end));
                }
            }
        } catch (const std::exception &) {
            // The times could not be read: the picture stays empty.
        }
    }
    p.end();
    imgTemplate->setPixmap(pm);
}

// ---- Schedules -----------------------------------------------------------------------------------------

void TScheduleFrm::btnAddSchedClick()
{
    if (!FDetailsDialog)
        FDetailsDialog = new TScheduleDetailsFrm(this);
    TSchedule *s = FDetailsDialog->NewSchedule(FManager, AreaFilter->OrgArea());
    if (!s)
        return;
    // The manager gets the new schedule in any case. This form lists it only when it belongs to
    // the filter's area and passes the sub-area test; if not, a note explains why it does not
    // appear.
    FManager->AddSchedule(s);
    btnApply->setEnabled(true);
    if (s->OrgArea() == AreaFilter->OrgArea()) {
        FSchedules.Add(s);
        if (ScheduleVisibleUnderSubArea(s, AreaFilter, false)) {
            FillScheduleCombo();
            cbSchedule->setCurrentIndex(cbSchedule->IndexOfObject(s));
            ScheduleSelected();
            return;
        }
    }
    ShowInfo(ScheduleNotShownText(QStringLiteral("The schedule"), s->GuiName()));
}

void TScheduleFrm::btnDelSchedClick()
{
    TSchedule *s = Selected();
    if (!s || !FMayAdd)
        return;
    // Only a mark: the schedule stays in the combo with its controls disabled, and the deletion
    // itself happens when Apply saves.
    s->SetDeleted();
    cbSchedule->update();
    ScheduleSelected();
    btnApply->setEnabled(true);
}

// Looks at the whole of FSchedules, not just at what the combo shows, so unsaved schedules hidden
// by the sub-area filter count as well.
bool TScheduleFrm::SchedulesSaved() const
{
    for (int i = 0; i < FSchedules.Count(); ++i)
        if (!FSchedules.GetRQObject(i)->IsSaved())
            return false;
    return true;
}

// Returns true when the caller may go on: nothing was unsaved, or the user agreed and the save
// succeeded. Declining and a failed save both give false.
bool TScheduleFrm::SaveFirst(bool Dirty)
{
    if (!Dirty)
        return true;
    if (!AskOkCancel(IvrSchedSaveFirst))
        return false;
    return Apply();
}

void TScheduleFrm::btnDetailsSchedClick()
{
    // As for the template days: the description typed counts in the question whether to save first.
    if (!memDescriptionExit())
        return;
    TSchedule *s = Selected();
    if (!s || !SaveFirst(!SchedulesSaved()))
        return;
    // Saving loads the area again and fills the combo anew, and a schedule marked deleted is gone
    // after it, so the selection has to be read afresh.
    s = Selected();
    if (!s)
        return;
    if (!FDetailsDialog)
        FDetailsDialog = new TScheduleDetailsFrm(this);
    // The dialog changes the schedule object itself, so its old area and sub areas are noted
    // first; otherwise there would be nothing left to compare with.
    TRQObject *oldArea = s->OrgArea();
    const QStringList oldSubs = s->HasSubAreas() ? s->GetSubAreas().Texts() : QStringList();
    if (!FDetailsDialog->Edit(FManager, s))
        return;
    const QStringList newSubs = s->HasSubAreas() ? s->GetSubAreas().Texts() : QStringList();
    if (s->OrgArea() != oldArea || newSubs != oldSubs) {
        // A new organisation area changes which schedules belong to the list and needs a full
        // load. With only the sub areas changed the list still holds, and filtering it again is
        // enough.
        if (s->OrgArea() != oldArea)
            LoadArea(QString());
        else
            AreaChanged(false);
        const int index = cbSchedule->IndexOfObject(s);
        if (index < 0) {
            ShowInfo(ScheduleNotShownText(QStringLiteral("The schedule"), s->GuiName()));
            if (cbSchedule->count() > 0)
                cbSchedule->setCurrentIndex(0);
        } else {
            cbSchedule->setCurrentIndex(index);
        }
    } else {
        // Only the name can have changed as far as the filter is concerned: the list is put back
        // in order and the schedule is found by its key, since its text may be new.
        FSchedules.Sort();
        FillScheduleCombo();
        cbSchedule->setCurrentIndex(std::max(0, cbSchedule->IndexOfKey(s->DBName())));
    }
    ScheduleSelected();
}

// Takes the typed description into the schedule. False means the text was refused and the user
// wants to correct it, so the caller has to stop; true means it was stored, unchanged or given up.
// Calling it twice does no harm, as a text already stored ends at the first test.
bool TScheduleFrm::memDescriptionExit()
{
    TSchedule *s = Selected();
    const QString text = memDescription->toPlainText();
    if (!s || text == s->Description())
        return true;
    QString err;
    if (s->CheckValue(text, err)) {
        s->SetDescription(text);
        btnApply->setEnabled(true);
        cbSchedule->update();
        return true;
    }
    if (AskOkCancel(err)) {
        memDescription->setFocus();
        return false;
    }
    // The user gave up the refused text, so the stored description returns to the memo.
    const QSignalBlocker block(memDescription);
    memDescription->setPlainText(s->Description());
    return true;
}

void TScheduleFrm::btnTemplateDaysClick(TTemplateDay *Shown, QWidget *From)
{
    // The description typed is taken first: the memo's own exit would come only inside the dialog, after
    // the question whether to save, and the schedule counts as saved when the dialog closes.
    if (!memDescriptionExit())
        return;
    TSchedule *s = Selected();
    if (!SaveFirst(s && (s->IsNew() || s->IsChanged())))
        return;
    // Read again, because the save before may have rebuilt the combo. It may be null: the dialog
    // opens without a schedule too.
    s = Selected();
    if (!FTemplateDayDialog)
        FTemplateDayDialog = new TScheduleAddTDayFrm(this);
    if (From) {
        // Sized to its contents only before its first showing: later the size the administrator gave it stays.
        if (!FTemplateDayDialog->FormData())
            FTemplateDayDialog->adjustSize();
        // Puts the middle of the dialog over the middle of the control that opened it: a dialog of
        // 400 by 300 over a centre at 500, 400 is moved to 300, 250.
        const QPoint c = From->mapToGlobal(From->rect().center());
        FTemplateDayDialog->move(c - QPoint(FTemplateDayDialog->width() / 2, FTemplateDayDialog->height() / 2));
    }
    const int result = FTemplateDayDialog->Execute(FManager, s, Shown, AreaFilter->OrgArea());
    if (!IsCancelResult(result) && s)
        s->SetSaved();
    // Template days saved, moved or deleted in the dialog before it was cancelled are gone from this
    // schedule's lists too: they are read again either way (the schedule was saved before).
    ScheduleSelected();
}

void TScheduleFrm::btnUsageClick()
{
    TSchedule *s = Selected();
    if (!s)
        return;
    if (!FUsageForm) {
        FUsageForm = new TScheduleUsageForm(this);
        // The window frees itself when closed, so the next click finds FUsageForm empty and makes
        // a new one; while it is open the same window is filled again.
        FUsageForm->setAttribute(Qt::WA_DeleteOnClose);
    }
    try {
        FUsageForm->ShowFor(s);
    } catch (const std::exception &e) {
        ShowInfo(GetExceptionMessage(e));
    }
}

// ---- Area filter ---------------------------------------------------------------------------------------

void TScheduleFrm::AreaChanging(bool IsOrg, bool &Allow)
{
    // Only a change of organisation area replaces FSchedules. A change of sub area merely filters
    // the list differently, and unsaved schedules stay in it.
    if (!IsOrg || SchedulesSaved())
        return;
    // If the user agrees, the change goes ahead only when the save succeeds. If not, Allow stays
    // as it came in.
    if (AskOkCancel(IvrSchedUnsavedQuestion))
        Allow = Apply();
}

void TScheduleFrm::AreaChanged(bool IsOrg)
{
    if (IsOrg) {
        LoadArea(QString());
        return;
    }
    // The area remembers its sub area. The schedules are all in FSchedules already, so filling the
    // combo again is enough.
    if (auto *area = dynamic_cast<TOrgArea *>(AreaFilter->OrgArea()))
        area->SetCurrentSubArea(AreaFilter->SubArea());
    FillScheduleCombo();
    ScheduleSelected();
}

// ---- Saving --------------------------------------------------------------------------------------------

bool TScheduleFrm::Apply()
{
    rqgXDays->CommitEditor();
    // The description typed is taken now: the click on OK or Apply has already taken the focus from the
    // memo, and its own exit comes only after the save.
    memDescriptionExit();
    // Noted before the combo is emptied, because LoadArea finds the schedule again by its text. If
    // it was just deleted, the first one is selected instead.
    const QString name = Selected() ? Selected()->GuiName() : QString();
    btnApply->setEnabled(false);
    // The rows go before the save: a saved deletion frees its date, and no row may point at it.
    rqgXDays->HideEditor();
    FLoading = true;
    rqgXDays->Clear();
    FLoading = false;
    try {
        FSchedules.SaveAllChecked(true);
        // A schedule may keep back a failure from work that followed its save. It is thrown again
        // here, so that it is reported and handled like a failure of the save itself.
        for (int i = 0; i < FSchedules.Count(); ++i)
            if (std::exception_ptr failure = FSchedules.GetSchedule(i)->TakeFollowUpFailure())
                std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        ShowInfo(IvrSchedNotSaved.arg(GetExceptionMessage(e)));
        for (int i = 0; i < FSchedules.Count(); ++i) {
            TSchedule *s = FSchedules.GetSchedule(i);
            if (!s->IsDeleted() || s->IsRemoved())
                continue;
            // After a failed save the deletions that did not go through are taken back: the
            // schedule counts as saved again and its times are read anew. Other changes stay in
            // memory, and the button is enabled again for another try.
            s->SetSaved();
            try {
                s->ReloadTimes();
            } catch (const std::exception &) {
                // The times stay as they were.
            }
        }
        cbSchedule->update();
        ScheduleSelected();
        btnApply->setEnabled(true);
        return false;
    }
    // Runs backwards because each removal moves the later entries down by one: going forwards
    // after removing index 1, the old entry 2 would be skipped.
    for (int i = FSchedules.Count() - 1; i >= 0; --i)
        if (FSchedules.GetRQObject(i)->IsRemoved())
            FSchedules.DeleteIndex(i);
    {
        // The items are plain addresses, so they have to go before the manager drops the removed
        // schedules; otherwise Selected() could hand one of them out.
        const QSignalBlocker block(cbSchedule);
        cbSchedule->clear();
    }
    FManager->DropRemovedSchedules();
    FSchedules.SetAllSaved();
    LoadArea(name);
    return true;
}

void TScheduleFrm::done(int Result)
{
    // A failed save keeps the dialog open with the changes still in it. Any other result closes it
    // without saving.
    if (IsOkResult(Result) && !Apply())
        return;
    TStandardForm::done(Result);
}

// Opens the form on a given schedule and adjusts the filter first where it would hide it. Returns
// 0, the value of a rejected dialog, without opening when there is no schedule or it cannot be
// brought into the list.
int TScheduleFrm::ShowSchedule(TSchedule *Schedule)
{
    if (!Schedule)
        return 0;
    TRQObject *area = Schedule->OrgArea();
    if (AreaFilter->OrgArea() != area) {
        AreaFilter->SelectAreaByName(area ? area->DBName() : QString());
    } else {
        const QString sub = ScheduleFilterSubKey(AreaFilter);
        // The filter is widened only as far as needed. A named sub area that the schedule lacks
        // gives way to all sub areas; the filter for no sub areas gives way to the schedule's sub
        // area if it has exactly one, and to all if it has several.
        if (!sub.isEmpty() && sub != AllSubAreaName && sub != NoSubAreaName &&
            !(Schedule->HasSubAreas() && Schedule->GetSubAreas().GetByDBName(sub))) {
            AreaFilter->SelectSubAreaByName(AllSubAreaName);
        } else if (sub == NoSubAreaName && Schedule->HasSubAreas()) {
            if (Schedule->GetSubAreas().Count() == 1)
                AreaFilter->SelectSubAreaByName(Schedule->GetSubAreas().GetRQObject(0)->DBName());
            else
                AreaFilter->SelectSubAreaByName(AllSubAreaName);
        }
    }
    // Looked up by key, because the filter change may have filled the lists anew.
    const int index = cbSchedule->IndexOfKey(Schedule->DBName());
    if (!FSchedules.GetByDBName(Schedule->DBName()) || index < 0)
        return 0;
    cbSchedule->setCurrentIndex(index);
    ScheduleSelected();
    return exec();
}

bool TScheduleFrm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == imgTemplate && Event->type() == QEvent::MouseButtonDblClick) {
        if (imgTemplate->isEnabled()) {
            // Read before the editor is hidden: a choice still open in the combo counts only while
            // the combo is visible.
            TTemplateDay *shown = ShownTemplateDay();
            rqgXDays->HideEditor();
            btnTemplateDaysClick(shown, imgTemplate);
        }
        // The double click is used up even when the picture is disabled, so it goes no further.
        return true;
    } else if (Watched == dgStdScheme && Event->type() == QEvent::Move) {
        LayoutWeekGrid();
    } else if (Watched == pnlDays && (Event->type() == QEvent::Resize || Event->type() == QEvent::Move)) {
        LayoutWeekGrid();
    }
    return TStandardForm::eventFilter(Watched, Event);
}
