/*
 * Shows a popup month calendar for picking a span of days with a time and an action, and reports
 * the outcome through a callback. Popup resets the state and opens the form; selection changes
 * then recompute FFrom and FTo from the anchor day, and PaintDays rebuilds the day formats from
 * that span and from FBold. Key presses pass through eventFilter before the day view handles them,
 * so FStretch is up to date when a selection change follows. CloseWith and a close by Qt itself
 * both end in hideEvent, which calls OnClose once per opening.
 */
#include "calendardlgform.h"

#include "shell/core/colour.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTableView>
#include <QTextCharFormat>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The calendar's title background and the text colour of the days of the neighbouring months ($00BBGGRR).
constexpr TColor CalendarTitleColour = 6371651;
constexpr TColor CalendarTrailingColour = 11903398;

bool CalendarIsEnter(int Key)
{
    return Key == Qt::Key_Return || Key == Qt::Key_Enter;
}

} // namespace

// The form filters its own events and those of the day view, its viewport, the time edit and the
// action list, so Escape is caught whichever of them has the focus. The signals are connected
// last, after the controls have been set up.
TCalendarDlgForm::TCalendarDlgForm(QWidget *Parent) : QWidget(Parent, Qt::Popup)
{
    setObjectName(QStringLiteral("CalendarDlgForm"));
    setWindowTitle(QStringLiteral("Calendar"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(2);

    mcCal = new QCalendarWidget(this);
    mcCal->setObjectName(QStringLiteral("mcCal"));
    mcCal->setFirstDayOfWeek(Qt::Monday);
    mcCal->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
    mcCal->setGridVisible(false);
    QPalette pal = mcCal->palette();
    pal.setColor(QPalette::Base, Qt::white);
    // Days outside the range keep the grey of disabled text.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Text, Qt::black);
        pal.setColor(group, QPalette::WindowText, Qt::black);
    }
    mcCal->setPalette(pal);
    QTextCharFormat weekend;
    weekend.setForeground(QColor(Qt::black));
    mcCal->setWeekdayTextFormat(Qt::Saturday, weekend);
    mcCal->setWeekdayTextFormat(Qt::Sunday, weekend);
    // This bar and the day view further down are found by the object names Qt gives them
    // internally. Either lookup may yield null, so both results are checked before use.
    if (auto *nav = mcCal->findChild<QWidget *>(QStringLiteral("qt_calendar_navigationbar"))) {
        QPalette np = nav->palette();
        np.setColor(QPalette::Highlight, ColorToQColor(CalendarTitleColour));
        np.setColor(QPalette::HighlightedText, Qt::white);
        nav->setPalette(np);
    }
    layout->addWidget(mcCal);

    pnlCron = new QWidget(this);
    pnlCron->setObjectName(QStringLiteral("pnlCron"));
    auto *row = new QHBoxLayout(pnlCron);
    row->setContentsMargins(4, 2, 4, 2);
    lblAt = new QLabel(QStringLiteral("At"), pnlCron);
    lblAt->setObjectName(QStringLiteral("lblAt"));
    dtpTime = new QTimeEdit(pnlCron);
    dtpTime->setObjectName(QStringLiteral("dtpTime"));
    dtpTime->setDisplayFormat(QStringLiteral("HH:mm"));
    lblAt->setBuddy(dtpTime);
    cbCronAction = new QComboBox(pnlCron);
    cbCronAction->setObjectName(QStringLiteral("cbCronAction"));
    cbCronAction->addItems({QStringLiteral("Deactivate"), QStringLiteral("Activate")});
    cbCronAction->setCurrentIndex(1);
    row->addWidget(lblAt);
    row->addWidget(dtpTime);
    row->addWidget(cbCronAction, 1);
    layout->addWidget(pnlCron);

    FView = mcCal->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
    if (FView) {
        FView->installEventFilter(this);
        FView->viewport()->installEventFilter(this);
    }
    dtpTime->installEventFilter(this);
    cbCronAction->installEventFilter(this);
    installEventFilter(this);

    connect(mcCal, &QCalendarWidget::selectionChanged, this, &TCalendarDlgForm::mcCalSelectionChanged);
    connect(mcCal, &QCalendarWidget::currentPageChanged, this, &TCalendarDlgForm::mcCalGetMonthInfo);
    // Enter on the calendar and a double click on a day.
    connect(mcCal, &QCalendarWidget::activated, this, [this] { CloseWith(crOk); });
}

void TCalendarDlgForm::Popup(const QPoint &At, const QDate &First, const QDate &Last)
{
    FResult = crNone;
    mcCal->setDateRange(First, Last);
    // setDateRange may move the selected day into the new range and so fire mcCalSelectionChanged;
    // picking First afterwards overwrites what that set.
    SelectRange(First, First);
    // Asked directly, because currentPageChanged stays silent when the calendar already shows this
    // month.
    mcCalGetMonthInfo(mcCal->yearShown(), mcCal->monthShown());
    adjustSize();
    move(At);
    // Set before show(), since CloseWith and hideEvent ignore a form that is not marked open.
    FOpen = true;
    show();
    mcCal->setFocus();
}

void TCalendarDlgForm::CloseWith(int Result)
{
    if (!FOpen)
        return;
    // Stored before close(), which hides the form and so runs hideEvent with this value. A close
    // that Qt starts itself leaves the crNone set by Popup.
    FResult = Result;
    close();
}

void TCalendarDlgForm::hideEvent(QHideEvent *Event)
{
    QWidget::hideEvent(Event);
    if (!FOpen)
        return;
    // Cleared before the callback, so a CloseWith or a second hide from inside OnClose has no
    // effect.
    FOpen = false;
    if (OnClose)
        OnClose(this, FResult);
}

void TCalendarDlgForm::SelectRange(const QDate &From, const QDate &To)
{
    FAnchor = From;
    // Keeps the anchor while setSelectedDate fires mcCalSelectionChanged. The ends are computed
    // again below because no signal comes when To is already the selected day. From the 10th and
    // To the 5th give the span 5 to 10 with the anchor on the 10th.
    FStretch = true;
    mcCal->setSelectedDate(To);
    FStretch = false;
    FFrom = std::min(From, To);
    FTo = std::max(From, To);
    PaintDays();
}

void TCalendarDlgForm::mcCalSelectionChanged()
{
    const QDate day = mcCal->selectedDate();
    // Without stretching, the new day becomes the anchor and the span is that one day. With it the
    // anchor stays: anchor 10 and day 14 give 10 to 14, and day 7 after that gives 7 to 10.
    if (!FStretch || !FAnchor.isValid())
        FAnchor = day;
    FFrom = std::min(FAnchor, day);
    FTo = std::max(FAnchor, day);
    PaintDays();
}

void TCalendarDlgForm::RefreshBoldDays()
{
    mcCalGetMonthInfo(mcCal->yearShown(), mcCal->monthShown());
}

void TCalendarDlgForm::mcCalGetMonthInfo(int Year, int Month)
{
    // Emptied first, so no bold days of the previous month remain, even when no handler is set.
    FBold.clear();
    if (OnGetMonthInfo)
        OnGetMonthInfo(this, Year, Month, FBold);
    PaintDays();
}

void TCalendarDlgForm::PaintDays()
{
    // A null date makes Qt drop the formats of all days, which removes the former span and month
    // before new formats are set.
    mcCal->setDateTextFormat(QDate(), QTextCharFormat());
    const QDate first(mcCal->yearShown(), mcCal->monthShown(), 1);
    if (!first.isValid())
        return;
    const QColor trailing = ColorToQColor(CalendarTrailingColour);
    const QColor pickedBack = palette().color(QPalette::Highlight).lighter(170);
    // The shown page holds six weeks around the month; two more on either side do no harm.
    for (QDate d = first.addDays(-14); d < first.addDays(56); d = d.addDays(1)) {
        // The loop covers 70 days, too few to reach the same month of another year, so comparing
        // the month numbers is enough.
        const bool inMonth = d.month() == first.month();
        const bool picked = FFrom.isValid() && d >= FFrom && d <= FTo;
        const bool bold = inMonth && FBold.contains(d.day());
        // Plain days of the month need no format of their own after the clearing above.
        if (inMonth && !picked && !bold)
            continue;
        QTextCharFormat f;
        if (!inMonth)
            f.setForeground(trailing);
        if (bold)
            f.setFontWeight(QFont::Bold);
        if (picked)
            f.setBackground(pickedBack);
        mcCal->setDateTextFormat(d, f);
    }
}

bool TCalendarDlgForm::eventFilter(QObject *Watched, QEvent *Event)
{
    const bool view = FView && Watched == FView;
    switch (Event->type()) {
    case QEvent::KeyPress: {
        const auto *ke = static_cast<QKeyEvent *>(Event);
        if (ke->key() == Qt::Key_Escape) {
            CloseWith(crCancel);
            return true;
        }
        // Enter in the day view is not handled here: the calendar answers it with its activated
        // signal, which closes with crOk.
        if (CalendarIsEnter(ke->key()) && (Watched == dtpTime || Watched == cbCronAction)) {
            CloseWith(crOk);
            return true;
        }
        // Noted before the view handles the key, so that an arrow key with Shift extends the span
        // from the anchor.
        if (view)
            FStretch = ke->modifiers().testFlag(Qt::ShiftModifier);
        break;
    }
    case QEvent::KeyRelease:
        if (view)
            FStretch = false;
        break;
    case QEvent::MouseButtonPress:
        if (FView && Watched == FView->viewport()) {
            FStretch = static_cast<QMouseEvent *>(Event)->modifiers().testFlag(Qt::ShiftModifier);
            FDragging = true;
        }
        break;
    case QEvent::MouseMove:
        if (FDragging && FView && Watched == FView->viewport())
            FStretch = true;
        break;
    case QEvent::MouseButtonRelease:
        if (FView && Watched == FView->viewport()) {
            FDragging = false;
            FStretch = false;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(Watched, Event);
}
