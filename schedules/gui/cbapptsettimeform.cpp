/*
 * Runs the dialog that makes time bookable or unbookable in a callback schedule. EditDayAt and
 * EditWeek store the target in FSpan, FCBDay, FSchedule and FDate, let Prepare propose remembered
 * values, and hand over to the base dialog. As the dialog appears, showEvent replaces the
 * proposals with those of an existing span and limits the times to the gap between its neighbours.
 * On closing, FormCloseQuery checks the slot length, turns a weekday edited for a date into an
 * exception and remembers the input, while ApplyToOtherTarget writes it to the target.
 */
#include "cbapptsettimeform.h"

#include "base/gui/messagedialogs.h"
#include "schedules/cbappt.h"
#include "shell/kit/hmedit.h"
#include "shell/kit/spinedit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A number past a limit typed into it is refused with its limit as the edit is left, never cut.
TSpinEdit *CBApptSpin(QWidget *Parent, const QString &Name, int Min, int Max, int Value)
{
    auto *s = new TSpinEdit(Parent);
    s->setObjectName(Name);
    s->SetMinValue(Min);
    s->SetMaxValue(Max);
    s->SetValue(Value);
    return s;
}

QLabel *CBApptLabel(QWidget *Parent, const QString &Name, const QString &Text)
{
    auto *l = new QLabel(Text, Parent);
    l->setObjectName(Name);
    return l;
}

// The nearest point of the span's slot grid.
int CBApptSnap(int Minute, const TCBApptSpan &Span)
{
    // With a span from 480 and slots of 20 minutes, 485 snaps to 480 and 493 to 500. A minute
    // halfway, such as 490, goes away from the span's start, to 500. The result isn't held within
    // the span's end, so callers limit it themselves. A length of 0 or less has no grid and would
    // divide by zero.
    const int len = Span.SlotLength();
    if (len <= 0)
        return 0;
    return Span.Start() + len * int(std::lround(double(Minute - Span.Start()) / len));
}

} // namespace

// Extends the base dialog's panel: its radio buttons are renamed, the number fields are added, and
// the layout is rebuilt so that these fit below the times and weekdays.
TCBApptSetTimeForm::TCBApptSetTimeForm(QWidget *Owner) : TOpenHourSetTimeForm(Owner)
{
    setObjectName(QStringLiteral("CBApptSetTimeForm"));
    setWindowTitle(QStringLiteral("Edit bookable time"));
    rbOpen->setText(QStringLiteral("Bookable"));
    rbClosed->setText(QStringLiteral("Unbookable"));

    lblCapacity = CBApptLabel(pnlMain, QStringLiteral("lblCapacity"), QStringLiteral("Concurrent appointments"));
    sedCapacity = CBApptSpin(pnlMain, QStringLiteral("sedCapacity"), 0, 64000, 1);
    for (QWidget *w : {static_cast<QWidget *>(lblCapacity), static_cast<QWidget *>(sedCapacity)})
        w->setToolTip(QStringLiteral("The number of appointmets allowed per time slot"));
    lblMinutes = CBApptLabel(pnlMain, QStringLiteral("lblMinutes"), QStringLiteral("Slot length"));
    lblMins = CBApptLabel(pnlMain, QStringLiteral("lblMins"), QStringLiteral("(m)"));
    sedLength = CBApptSpin(pnlMain, QStringLiteral("sedLength"), 1, 3600, 5);
    for (QWidget *w : {static_cast<QWidget *>(lblMinutes), static_cast<QWidget *>(sedLength)})
        w->setToolTip(QStringLiteral("The approximate number of minutes each call will last"));
    // The text stays empty here because ShowSlotInfo fills it at the end of the constructor and
    // after later changes.
    lblSlots = CBApptLabel(pnlMain, QStringLiteral("lblSlots"), QString());
    lblHorizon = CBApptLabel(pnlMain, QStringLiteral("lblHorizon"), QStringLiteral("Booking horizon"));
    lblDays = CBApptLabel(pnlMain, QStringLiteral("lblDays"), QStringLiteral("(d)"));
    sedHorizon = CBApptSpin(pnlMain, QStringLiteral("sedHorizon"), 0, 28, 0);
    for (QWidget *w : {static_cast<QWidget *>(lblHorizon), static_cast<QWidget *>(sedHorizon)})
        w->setToolTip(QStringLiteral("How many days in advace booking should be allowed"));
    lblEditing = CBApptLabel(pnlMain, QStringLiteral("lblEditing"), QString());
    lblEditing->setAlignment(Qt::AlignCenter);
    lblEditing->setWordWrap(true);
    lblEditing->setVisible(false);
    lblCapacity->setBuddy(sedCapacity);
    lblMinutes->setBuddy(sedLength);
    lblHorizon->setBuddy(sedHorizon);

    // The numbers under the times and weekdays, the exception note at the bottom.
    auto *numbers = new QGridLayout;
    numbers->addWidget(lblCapacity, 0, 0);
    numbers->addWidget(sedCapacity, 0, 1);
    numbers->addWidget(lblMinutes, 1, 0);
    numbers->addWidget(sedLength, 1, 1);
    numbers->addWidget(lblMins, 1, 2);
    numbers->addWidget(lblSlots, 2, 0, 1, 3);
    numbers->addWidget(lblHorizon, 3, 0);
    numbers->addWidget(sedHorizon, 3, 1);
    numbers->addWidget(lblDays, 3, 2);
    // A widget takes no second layout while it still has one, so the old row is emptied into a new
    // one and deleted before setLayout is called below.
    auto *old = pnlMain->layout();
    auto *column = new QVBoxLayout;
    if (auto *row = qobject_cast<QHBoxLayout *>(old)) {
        auto *inner = new QHBoxLayout;
        // Each takeAt shortens the row, so index 0 is the next item until none is left.
        while (row->count() > 0) {
            QLayoutItem *item = row->takeAt(0);
            if (QLayout *l = item->layout()) {
                // The layout is the item: it moves, parent and all.
                l->setParent(nullptr);
                inner->addLayout(l);
                continue;
            }
            if (item->widget())
                inner->addWidget(item->widget());
            // takeAt passes ownership of the item to this loop. Its widget already has a new item
            // in the inner row, so only the old wrapper goes. A spacer is dropped with it, and the
            // stretch added after the loop takes up the free room.
            delete item;
        }
        delete old;
        inner->addStretch(1);
        column->addLayout(inner);
    }
    column->addLayout(numbers);
    column->addWidget(lblEditing);
    pnlMain->setLayout(column);

    // When the user changes the length, the step taken from an existing span's slots no longer
    // fits, so the times go back to steps of one minute. A length set by the program comes without
    // focus and keeps the step, as when showEvent sets a step of 20 and SetSpins then fills in 20.
    connect(sedLength, &TSpinEdit::OnChange, this, [this] {
        if (sedLength->hasFocus() && sedLength->Value() != GetStepSize())
            SetStepSize(1);
        ShowSlotInfo();
    });
    // An unbookable range is cleared by its times alone, so the slot numbers are disabled while
    // that choice is on.
    connect(rbOpen, &QRadioButton::toggled, this, [this](bool On) {
        for (QWidget *w : std::initializer_list<QWidget *>{lblCapacity, sedCapacity, lblMinutes, lblMins, sedLength,
                                                           lblSlots, lblHorizon, lblDays, sedHorizon})
            w->setEnabled(On);
    });
    setTabOrder(chlWeekDays, sedCapacity);
    setTabOrder(sedCapacity, sedLength);
    setTabOrder(sedLength, sedHorizon);
    ShowSlotInfo();
}

// The data object is created here with this dialog's own type while there is none, so that the
// cast in FormCloseQuery finds the fields for capacity, length and horizon.
TFormData *TCBApptSetTimeForm::GetFormData()
{
    if (!FormData())
        NewFormData(new TCBApptSetTimeFormData);
    return TOpenHourSetTimeForm::GetFormData();
}

void TCBApptSetTimeForm::SetFormData(TFormData *Data)
{
    TOpenHourSetTimeForm::SetFormData(Data);
}

// Looks the data up under the form's class name and returns a copy, so callers can't alter the
// stored values. With nothing stored the defaults apply: 480 to 1020, which is 08:00 to 17:00, one
// appointment at a time and slots of 5 minutes.
TCBApptSetTimeFormData TCBApptSetTimeForm::Remembered() const
{
    if (const auto *d = dynamic_cast<const TCBApptSetTimeFormData *>(FindFormData(FormClassName())))
        return *d;
    return {};
}

// Fills the gaps in the proposed range. A start and stop of -1 become the remembered ones, 480 and
// 1020 by default, while -1 and 600 become 480 and 600. The numbers set here are provisional, as
// showEvent overwrites them when it finds a span to take them from.
void TCBApptSetTimeForm::Prepare(int &Start, int &Stop)
{
    const TCBApptSetTimeFormData r = Remembered();
    if (Start < 0)
        Start = r.Start;
    if (Start >= Stop)
        Stop = r.Stop;
    sedCapacity->SetValue(r.Capacity);
    sedLength->SetValue(r.Length);
    sedHorizon->SetValue(r.Horizon);
}

// Sets all four target fields, so nothing from an earlier use of the dialog remains. The base's
// EditDay gets no day of its own, because the target is held in FCBDay and FSpan, where
// ApplyToOtherTarget finds it.
int TCBApptSetTimeForm::EditDayAt(TCBApptDay *Day, int Start, int Stop, TCBApptSpan *Span, TDateTime Date)
{
    FSpan = Span;
    FDate = Date;
    FCBDay = Day;
    FSchedule = nullptr;
    Prepare(Start, Stop);
    if (Date > 0) {
        // Only the date parts are compared, so the time in Now doesn't matter. The word is put in
        // lower case because it ends a sentence such as "Edit exception for today".
        const QString date = DateOf(Date) == DateOf(Now())
                                 ? QStringLiteral("Today").toLower()
                                 : FormatDateTime(DefaultFormatSettings().ShortDateFormat, Date);
        // A day that already is an exception is edited in place. For a plain weekday,
        // FormCloseQuery creates the exception, hence the other wording.
        const QString templ = dynamic_cast<TCBApptXDay *>(Day) ? QStringLiteral("Edit exception for %1")
                                                                : QStringLiteral("Create exception for %1");
        lblEditing->setText(templ.arg(date));
        lblEditing->setVisible(true);
    } else {
        lblEditing->setVisible(false);
    }
    return EditDay(nullptr, Start, Stop);
}

int TCBApptSetTimeForm::EditWeek(TCBApptSchedule *Schedule, int Start, int Stop, int FirstDay, int LastDay,
                                 TCBApptSpan *Span)
{
    // FCBDay is cleared because ApplyToOtherTarget tests it before the schedule, and a day left
    // there would receive the edit in place of the checked weekdays.
    FSpan = Span;
    FDate = 0;
    FCBDay = nullptr;
    FSchedule = Schedule;
    Prepare(Start, Stop);
    lblEditing->setVisible(false);
    return EditWeekdays(Schedule, Start, LastDay, FirstDay, Stop);
}

void TCBApptSetTimeForm::SetSpins(const TCBApptSpan *Span)
{
    sedCapacity->SetValue(Span->SlotsInParallel());
    // A span's length of 0 is shown as 1, the least that sedLength accepts.
    sedLength->SetValue(std::max(1, Span->SlotLength()));
    sedHorizon->SetValue(Span->BookingHorizon());
}

void TCBApptSetTimeForm::showEvent(QShowEvent *Event)
{
    TOpenHourSetTimeForm::showEvent(Event);
    const TCBApptSpan *snap = nullptr;
    int index = -1;
    // Without a span to edit, a start that falls inside one of the day's spans borrows that span's
    // grid and numbers. A week edit has no single day to search and is never snapped.
    if (!FSpan && FCBDay && FCBDay->Spans().FindSpan(FStartEdit->Value(), index))
        snap = FCBDay->Spans().GetSpan(index);
    if (snap && snap->SlotLength() > 0) {
        // On a span from 480 with slots of 20, a proposed 493 to 530 becomes 500 to 540, and the
        // step of 20 then moves the times by whole slots. The clamp keeps the stop at least a
        // minute after the start and within the day's 1440 minutes.
        const int start = CBApptSnap(FStartEdit->Value(), *snap);
        const int stop = CBApptSnap(FStopEdit->Value(), *snap);
        SetStepSize(snap->SlotLength());
        FStartEdit->SetValue(start);
        FStopEdit->SetValue(std::clamp(stop, start + 1, 1440));
    } else {
        SetStepSize(1);
    }
    // New time outside any span has nothing to borrow, so the remembered numbers from Prepare
    // stand.
    if (!FSpan && !snap) {
        UpdateControls();
        return;
    }
    // Where the edited span lies: its neighbours limit the times.
    const TCBApptSpanList *list = nullptr;
    int at = -1;
    if (FSpan) {
        // A day edit has one list to search. In a week edit the span may belong to any of the
        // seven weekdays, so all their lists are tried until one knows it.
        const QList<const TCBApptSpanList *> lists = [this] {
            QList<const TCBApptSpanList *> l;
            if (FCBDay)
                l << &FCBDay->Spans();
            else if (FSchedule)
                for (int d = 0; d < 7; ++d)
                    l << &FSchedule->GetDay(d)->Spans();
            return l;
        }();
        for (const TCBApptSpanList *l : lists) {
            at = l->IndexOfSpan(FSpan);
            if (at >= 0) {
                list = l;
                break;
            }
        }
    }
    if (list) {
        // With neighbours ending at 600 and starting at 720, the start may run from 600 to 719 and
        // the stop from 601 to 720. The first and last spans reach to the ends of the day, 0 and
        // 1440. The weekday list is disabled because the edit goes to this one span.
        const int prevStop = at > 0 ? list->GetSpan(at - 1)->End() : 0;
        const int nextStart = at + 1 < list->Count() ? list->GetSpan(at + 1)->Start() : 1440;
        FStartEdit->SetMinValue(prevStop);
        FStartEdit->SetMaxValue(nextStart - 1);
        FStopEdit->SetMinValue(prevStop + 1);
        FStopEdit->SetMaxValue(nextStart);
        chlWeekDays->setEnabled(false);
    } else {
        FStartEdit->SetMinValue(0);
        FStartEdit->SetMaxValue(1439);
        FStopEdit->SetMinValue(1);
        FStopEdit->SetMaxValue(1440);
        chlWeekDays->setEnabled(true);
    }
    // One of the two is set here, since the case with neither has returned above.
    SetSpins(FSpan ? FSpan : snap);
    UpdateControls();
}

void TCBApptSetTimeForm::ShowSlotInfo()
{
    if (!lblSlots)
        return;
    // From 480 to 590 with slots of 20 minutes the range is 110 minutes, giving 5 slots and 10
    // trailing minutes. A stop at or before the start gives zero or less and ends in the message
    // that there are no slots.
    const int span = FStopEdit->Value() - FStartEdit->Value();
    const int length = sedLength->Value();
    const int slotCount = length > 0 ? span / length : 0;
    const int trailing = length > 0 ? span % length : 0;
    if (slotCount < 1) {
        lblSlots->setText(QStringLiteral("No bookable slots!"));
        lblSlots->setToolTip(QStringLiteral("Increase the time span or shorten the slot length."));
        return;
    }
    lblSlots->setText(QStringLiteral("%1 slots and %2 trailing minutes").arg(slotCount).arg(trailing));
    QString hint = QStringLiteral("Selected time span (%1 minutes) and slot length (%2 minutes) results in "
                                  "%3 bookable slots")
                       .arg(span)
                       .arg(length)
                       .arg(slotCount);
    if (trailing > 0)
        hint += QStringLiteral(" ") +
                QStringLiteral("and %1 unbookable minutes at the end of the span").arg(trailing);
    lblSlots->setToolTip(hint + QStringLiteral("."));
}

void TCBApptSetTimeForm::UpdateControls()
{
    TOpenHourSetTimeForm::UpdateControls();
    ShowSlotInfo();
}

bool TCBApptSetTimeForm::FormCloseQuery()
{
    const int start = FStartEdit->Value();
    const int stop = FStopEdit->Value();
    // An empty or reversed range is left to the base's answer, before any exception is created or
    // any value remembered.
    if (start >= stop)
        return TOpenHourSetTimeForm::FormCloseQuery();
    const int length = sedLength->Value();
    // A range of 10 minutes with slots of 20 brings up the question, while one exactly as long as
    // a slot holds one and passes. Retry is the preset button and keeps the dialog open.
    if (stop - start < length) {
        const QString text =
            QStringLiteral("Slot length (%1 minutes) exceeds the time span (%2 minutes), which means no "
                           "appointment times can be offered.\r\nClick [%3] to accept the settings, or [%4] to go "
                           "back and adjust the slot length and/or time span.")
                .arg(length)
                .arg(stop - start)
                .arg(QStringLiteral("OK"), QStringLiteral("Retry"));
        if (RunMessageBox(QMessageBox::Information, text, QMessageBox::Ok | QMessageBox::Retry,
                          QMessageBox::Retry) != QMessageBox::Ok)
            return false;
    }
    // A weekday edited for a date becomes that date's exception, a copy of the weekday with the edit.
    if (FCBDay && !dynamic_cast<TCBApptXDay *>(FCBDay) && FDate > 0 && FCBDay->Schedule()) {
        // The edit must reach the new exception and leave the weekday as it is. FSpan belongs to
        // the weekday and ApplyToOtherTarget tests it first, so it has to be cleared along with
        // the switch of FCBDay. If the base then refuses to close, the next attempt finds FCBDay
        // to be an exception already and doesn't create another.
        TCBApptSchedule *schedule = FCBDay->Schedule();
        TCBApptXDay *x = TCBApptXDay::Create(schedule, QString(), FDate);
        schedule->ExceptionDays().Add(x);
        schedule->ExceptionDays().SortByDate();
        FCBDay = x;
        FSpan = nullptr;
    }
    if (!TOpenHourSetTimeForm::FormCloseQuery())
        return false;
    // Values are remembered only once the base has agreed to close, and Prepare proposes them at
    // the next opening.
    auto *data = dynamic_cast<TCBApptSetTimeFormData *>(GetFormData());
    if (data) {
        data->Start = start;
        data->Stop = stop;
        data->Capacity = sedCapacity->Value();
        data->Length = sedLength->Value();
        data->Horizon = sedHorizon->Value();
    }
    return true;
}

void TCBApptSetTimeForm::ApplyToDay(TCBApptDay *Day, bool Open, int Start, int Stop)
{
    // AddSpan takes the horizon before the slot length, unlike the order of the fields in the
    // dialog. Both are plain numbers, so a swap would compile unnoticed.
    if (Open)
        Day->Spans().AddSpan(Start, Stop, sedCapacity->Value(), sedHorizon->Value(), sedLength->Value());
    else
        Day->Spans().ClearRange(Start, Stop);
}

void TCBApptSetTimeForm::ApplyToOtherTarget(bool Open, int Start, int Stop)
{
    // The span comes first because it can be set together with its day or schedule, and the edit
    // is then meant for that span alone.
    if (FSpan) {
        if (!Open) {
            // The range is cleared through the list that owns the span, and FSpan isn't touched
            // again after that.
            FSpan->SpanList()->ClearRange(Start, Stop);
            return;
        }
        FSpan->SetStart(Start);
        FSpan->SetEnd(Stop);
        FSpan->SetSlotsInParallel(sedCapacity->Value());
        FSpan->SetBookingHorizon(sedHorizon->Value());
        FSpan->SetSlotLength(sedLength->Value());
        return;
    }
    if (FCBDay) {
        ApplyToDay(FCBDay, Open, Start, Stop);
        return;
    }
    if (FSchedule) {
        for (int d : CheckedWeekDays())
            ApplyToDay(FSchedule->GetDay(d), Open, Start, Stop);
    }
}
