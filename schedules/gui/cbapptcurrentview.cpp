// The callback appointment window's current view: today's bookable time and the booked appointments
// of the selected schedule on the time line.
#include "cbapptform.h"

#include "appttimeline.h"
#include "cbapptformparts.h"
#include "cbapptframe.h"
#include "cbapptsettimeform.h"
#include "holidayfetchsettingsform.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "campaigns/callrecord.h"
#include "model/orgarea.h"
#include "model/task.h"
#include "schedules/cbappt.h"
#include "schedules/holidays.h"
#include "shell/core/adminrights.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/hintwindow.h"
#include "shell/kit/richedit.h"
#include "shell/kit/sellistframe.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// Only builds widgets. The constructor calls it once pcTime exists and before it hooks up
// fmeToday, which is created here. It is also called before the other pages are added, so this
// page becomes the first tab.
void TCBApptForm::SetupCurrent()
{
    // Current view: today's bookable time beside the booked appointments, the timeline below.
    tsCurrent = new QWidget(pcTime);
    tsCurrent->setObjectName(QStringLiteral("tsCurrent"));
    auto *page = new QVBoxLayout(tsCurrent);
    auto *split = FSplitCurrent = new QSplitter(Qt::Vertical, tsCurrent);
    split->setObjectName(QStringLiteral("splCurrent"));
    page->addWidget(split);
    auto *top = FSplitToday = new QSplitter(Qt::Horizontal, split);
    auto *pnlToday = FTodayPanel = new QWidget(top);
    pnlToday->setObjectName(QStringLiteral("pnlToday"));
    auto *todayCol = new QVBoxLayout(pnlToday);
    todayCol->setContentsMargins(0, 0, 0, 0);
    fmeToday = CBApptCaptionedFrame(pnlToday, todayCol, txtToday, QStringLiteral("Today"),
                                    QStringLiteral("txtToday"), QStringLiteral("fmeToday"), true);
    fmeToday->setMinimumWidth(160);
    txtToday->setBuddy(fmeToday);
    top->addWidget(pnlToday);
    auto *pnlAppts = new QWidget(top);
    auto *apptCol = new QVBoxLayout(pnlAppts);
    apptCol->setContentsMargins(0, 0, 0, 0);
    txtAppts = new QLabel(QStringLiteral("Appointments"), pnlAppts);
    txtAppts->setObjectName(QStringLiteral("txtAppts"));
    rqgAppts = new TRQGridFrame(pnlAppts);
    rqgAppts->setObjectName(QStringLiteral("rqgAppts"));
    rqgAppts->SetReadOnly(true);
    rqgAppts->SetButtonsMode(gbmOpen);
    apptCol->addWidget(txtAppts);
    apptCol->addWidget(rqgAppts, 1);
    top->addWidget(pnlAppts);
    top->setSizes({200, 600});
    split->addWidget(top);
    fmeTimeLine = new TApptTimeLineFrame(split);
    fmeTimeLine->SetCaption(QStringLiteral("Overview / timeline"));
    // Choosing other days only refills the grid from the appointments already loaded; nothing is
    // fetched again.
    fmeTimeLine->SetOnSelectDays([this](QObject *) { FillAppointments(); });
    fmeTimeLine->SetOnHelp([this](QObject *) { ShowTimelineHelp(); });
    fmeTimeLine->SetOnEditBlock([this](QObject *, TCBApptDay *Day, bool Create, TDateTime At,
                                       TCBApptSpan *Span) { EditTimelineDay(Day, Create, At, Span); });
    split->addWidget(fmeTimeLine);
    split->setSizes({380, 220});
    pcTime->addTab(tsCurrent, QStringLiteral("Current view"));
}

// ---- Current view ------------------------------------------------------------------------------------

void TCBApptForm::RefreshCurrent()
{
    // Stopping first makes the next minute count from this refresh. It also leaves the timer off
    // when no schedule is selected or another tab is in front.
    tmrCurrent->stop();
    TCBApptSchedule *s = CurrentSchedule();
    if (s && pcTime->currentWidget() == tsCurrent) {
        rqgAppts->setEnabled(true);
        // Loading comes first because the timeline, UpdateToday and FillAppointments below all
        // work on the list it fills.
        s->LoadAppointments();
        fmeTimeLine->Refresh();
        UpdateToday();
        tmrCurrent->start();
    } else {
        rqgAppts->setEnabled(false);
        UpdateToday();
    }
    // Runs in both cases: when the page is hidden or no schedule is selected, it just empties the
    // grid.
    FillAppointments();
}

// Shows today's day of the selected schedule and writes booked/capacity in the heading. Without a
// schedule, or when the schedule has no day for today, the frame is disabled and the heading falls
// back to the plain word.
void TCBApptForm::UpdateToday()
{
    TCBApptSchedule *s = CurrentSchedule();
    const TDateTime today = CBApptToday();
    TCBApptDay *day = s ? s->DayForDate(today) : nullptr;
    fmeToday->FDate = today;
    fmeToday->SetDay(day);
    fmeToday->setEnabled(day != nullptr);
    if (!day) {
        txtToday->setText(QStringLiteral("Today"));
        txtToday->setToolTip(QString());
        return;
    }
    TCBApptList &appts = s->Appointments();
    // The lookups by time below go by start order. FillAppointments does no sorting of its own and
    // stops at the first start beyond its range, so it depends on this order too.
    appts.SortByStart();
    // first and last are the appointments at or before the day's first and last minute; -1 when none
    // starts that early, and then nothing is read there.
    const int first = appts.IndexOfTime(today);
    const int last = appts.IndexOfTime(today + 1 - 1.0 / 1440);
    // Both ends are included: first 2 and last 6 give 5. When nothing starts by midnight, first is
    // -1 and counting begins at item 0, so last 3 gives 4; with both at -1 the result is 0. An
    // appointment that began before today and sits at first is counted as well, which is why it
    // makes the figure approximate.
    const int count = last - std::max(first, 0) + 1;
    bool approx = first >= 0 && appts.GetItem(first)->Start() < today;
    // The count is also approximate when the last booking runs past midnight. Its length is taken
    // from the slot length of the day's last span: a start at 23:45 with 30 minute slots ends at
    // 00:15 tomorrow, so the mark is set. The check on Count() keeps GetSpan from being asked for
    // index -1.
    if (!approx && last >= 0 && day->Spans().Count() > 0) {
        const TCBApptSpan *lastSpan = day->Spans().GetSpan(day->Spans().Count() - 1);
        approx = appts.GetItem(last)->Start() + lastSpan->SlotLength() / 1440.0 > today + 1;
    }
    const QString mark = approx ? QStringLiteral("~") : QString();
    txtToday->setText(QStringLiteral("Today") +
                      QStringLiteral(" - %1%2/%3").arg(mark).arg(count).arg(day->Capacity()));
    txtToday->setToolTip(QStringLiteral("%1%2 bookings of %3 available bookings today.")
                             .arg(mark)
                             .arg(count)
                             .arg(day->Capacity()));
}

// Lists the appointments that start within the days selected on the timeline, from inclusive and
// to exclusive. The caption is set even when the page is hidden, but rows are added only when it
// is shown.
void TCBApptForm::FillAppointments()
{
    TCBApptSchedule *s = CurrentSchedule();
    rqgAppts->BeginUpdate();
    rqgAppts->Clear();
    const bool shown = s && pcTime->currentWidget() == tsCurrent;
    TDateTime from = 0, to = 0;
    fmeTimeLine->GetSelectedDays(from, to);
    QString caption = QStringLiteral("Appointments") + QStringLiteral(": ") +
                      (DateOf(from) == CBApptToday() ? QStringLiteral("Today")
                                                     : FormatDateTime(QStringLiteral("ddddd"), from));
    // Since to is exclusive, the last day is found one minute before it. A selection of one day
    // ends at the next midnight, and a minute earlier is still the same day, so no second date is
    // added.
    if (DateOf(to - 1.0 / 1440) > DateOf(from))
        caption += QStringLiteral(" - ") + FormatDateTime(QStringLiteral("ddddd"), DateOf(to - 1.0 / 1440));
    txtAppts->setText(caption);
    TRQObjectList *fields = shown ? FSchedules->AppointmentFields() : nullptr;
    if (fields) {
        rqgAppts->SetColCount(std::max(1, fields->Count()));
        for (int c = 0; c < fields->Count(); ++c)
            rqgAppts->SetCaptions(c, fields->GetRQObject(c)->GuiName());
        TCBApptList &appts = s->Appointments();
        for (int i = 0; i < appts.Count(); ++i) {
            TCBAppt *a = appts.GetItem(i);
            if (a->Start() < from)
                continue;
            if (a->Start() >= to)
                break;
            // The row refers to the appointment object itself, so this grid has to be cleared
            // before the schedule is freed, as ReleaseScheduleViews does. An appointment without a
            // call record still gets its row, with no cell texts set.
            const int row = rqgAppts->AddRow(a);
            if (a->Record())
                for (int c = 0; c < fields->Count(); ++c)
                    rqgAppts->SetCells(c, row, a->Record()->FieldValue(fields->GetRQObject(c)->DBName()));
        }
    }
    rqgAppts->EndUpdate(true);
    // Fitted until the user set widths; saved widths come back on the first fill.
    auto *data = dynamic_cast<TMyFormData *>(FormData());
    // Saved widths are used only if their number matches the columns, which follow the appointment
    // fields: six saved widths for five fields are ignored and the columns are fitted instead.
    // Once applied, the flag keeps later fills, including the one each minute, from touching the
    // widths.
    if (!FApptWidthsApplied && data && data->ApptWidths.size() == rqgAppts->ColCount() && fields) {
        for (int c = 0; c < rqgAppts->ColCount(); ++c)
            rqgAppts->SetColWidth(c, data->ApptWidths.at(c));
        FApptWidthsApplied = true;
    } else if (!FApptWidthsApplied) {
        rqgAppts->FitColumns(true, true);
    }
}

// Works out which minutes of the day to offer, lets the dialog edit them and then refreshes
// whatever shows the day. Start and stop are minutes from midnight and stay at -1 when the day has
// no spans at all.
void TCBApptForm::EditTimelineDay(TCBApptDay *Day, bool NewSlot, TDateTime DateTime, TCBApptSpan *Span)
{
    if (!Day)
        return;
    // The time is a fraction of a day, so 10:20 times 1440 may come out a hair under 620. The
    // small addition keeps floor from turning that into 619.
    const int minute = int(std::floor((DateTime - std::floor(DateTime)) * 1440 + 1e-6));
    int start = -1, stop = -1;
    TCBApptSpanList &spans = Day->Spans();
    // A new slot inside a span starts at the clicked minute and lasts one slot: minute 600 with 30
    // minute slots gives 600 to 630.
    if (Span && NewSlot) {
        start = minute;
        stop = start + Span->SlotLength();
    } else if (Span) {
        start = Span->Start();
        stop = Span->End();
    } else if (spans.Count() > 0) {
        // The gap around the minute.
        const TCBApptSpan *lastSpan = spans.GetSpan(spans.Count() - 1);
        if (minute >= lastSpan->End()) {
            start = lastSpan->End();
            stop = 1440;
        } else {
            int next = 0;
            // This ends on a real span because the minute lies before the last span's end. With
            // spans 480-720 and 780-1020, minute 750 stops at the second one and gives the gap 720
            // to 780; minute 60 stops at the first and gives 0 to 480.
            while (next < spans.Count() && spans.GetSpan(next)->End() <= minute)
                ++next;
            start = next > 0 ? spans.GetSpan(next - 1)->End() : 0;
            stop = spans.GetSpan(next)->Start();
        }
    }
    TCBApptSetTimeForm dialog(this);
    dialog.setWindowTitle(QStringLiteral("Edit bookable time"));
    const QSize size = dialog.sizeHint();
    dialog.move(mapToGlobal(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2)));
    dialog.EditDayAt(Day, start, stop, NewSlot ? nullptr : Span, DateOf(DateTime));
    TCBApptSpan *edited = dialog.FSpan;
    // Neighbours are joined only if the dialog left a span that is still a member of its list.
    if (edited && edited->SpanList() && edited->SpanList()->IndexOfSpan(edited) >= 0)
        edited->JoinNeighbours();
    // Read before the exception dates are refilled, because it comes from the selected row; the
    // selection is put back afterwards. These steps run whatever the user did in the dialog, as
    // its outcome is not checked.
    TCBApptXDay *x = CurrentXDay();
    FillExceptionDates();
    if (x)
        rqgXDays->GoToObject(x);
    XDaySelected();
    UpdateToday();
    ScheduleEdited();
}

// Follows an edit made directly in today's frame with the same closing steps as EditTimelineDay.
// UpdateToday is among them because the capacity in the heading comes from the day just edited.
void TCBApptForm::TodayChanged()
{
    TCBApptXDay *x = CurrentXDay();
    FillExceptionDates();
    if (x)
        rqgXDays->GoToObject(x);
    XDaySelected();
    UpdateToday();
    ScheduleEdited();
}
