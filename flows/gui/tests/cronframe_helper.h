// A timer frame inside the flow editor of Admin started against the test servers, bound to a timer list of
// the test's, with the program's clock fixed while it runs when the test asks.
#pragma once

#include "flowwindow_helper.h"

#include "base/datetime.h"
#include "flows/cron.h"
#include "flows/gui/calendardlgform.h"
#include "flows/gui/cronframe.h"

#include <QCalendarWidget>
#include <QDateTime>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>

#include <functional>
#include <memory>

// The program's clock stands at a moment while the object lives.
class TFixedClock
{
public:
    explicit TFixedClock(const QDateTime &At)
    {
        SetDateTimeClock([At] { return At; });
    }
    ~TFixedClock() { SetDateTimeClock(nullptr); }
    TFixedClock(const TFixedClock &) = delete;
    TFixedClock &operator=(const TFixedClock &) = delete;
};

// Starts Admin with the right on the dialogue flows, opens the flow editor and runs Inside on a timer frame
// in it (500 by 200 pixels) bound to an empty list that owns its timers. With a valid Now the clock stands
// there from before the frame is made until it is gone.
inline void RunInCronFrame(TDialogueBed &Bed, const QString &Right,
                           const std::function<void(TDlgStdCronFrame &, TCronList &)> &Inside,
                           const QDateTime &Now = {})
{
    GrantDialogueFlows(Bed, Right);
    QVERIFY(Bed.Start());
    QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
        std::unique_ptr<TFixedClock> clock;
        if (Now.isValid())
            clock = std::make_unique<TFixedClock>(Now);
        TCronList list;
        list.SetOwnsObjects(true);
        auto *frame = new TDlgStdCronFrame(&Form);
        frame->SetActionType(catPhraseSlot);
        frame->resize(500, 200);
        frame->show();
        frame->SetTimers(&list);
        Inside(*frame, list);
        frame->SetTimers(nullptr);
        delete frame;
    }));
}

// The calendar's day view.
inline QTableView *CalendarView(TCalendarDlgForm &Calendar)
{
    return Calendar.mcCal->findChild<QTableView *>();
}

// Picks the days From to From + More in the open calendar as the administrator does (a click on From, then
// Shift with the right arrow) and the time At.
inline void PickCalendarDays(TCalendarDlgForm &Calendar, const QDate &From, int More, const QTime &At)
{
    QTableView *view = CalendarView(Calendar);
    QVERIFY(view);
    Calendar.mcCal->setSelectedDate(From);
    for (int i = 0; i < More; ++i)
        QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
    Calendar.dtpTime->setTime(At);
}

// A stored timer of the fields' texts (year, month, day, weekday, hour, minute) and the action.
inline TCron *StoredTimer(int Id, const QStringList &Fields, int Action)
{
    auto *t = TCron::CreateFromRow(Id, catPhraseSlot, 1, nullptr);
    for (int f = 0; f < CronFieldCount && f < Fields.size(); ++f)
        t->SetFieldText(TCronField(f), Fields.at(f));
    t->SetAction(Action);
    t->SetSaved();
    return t;
}
