// The span dialog "Edit opening hours" in Admin's session against the test servers, on each of its
// three targets: a day of an exception date, the weekdays of an opening-hours item, the weekdays of an
// IVR schedule. Each case sets the dialog's times and choice and closes it as the user would.
#include "schedules/gui/openhoursettimeform.h"

#include "base/gui/messagedialogs.h"
#include "model/modelsession.h"
#include "model/openhours.h"
#include "schedules/schedule.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/core/colour.h"
#include "shell/kit/hmedit.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

using namespace OpenHours;

namespace {

// Runs the span dialog modally against three kinds of target and compares the resulting open spans
// as text. The enum selects the target, and the SpanDialogSpans overloads bring both day models to
// the same "start-end" minutes, so one table of expectations serves them all. Every test starts
// from freshly inserted rows and new model objects made in init and deleted in cleanup. WhileShown
// does the modal part: one callback opens the dialog and blocks, the other works on it from a
// timer.
enum TSpanTarget { stDay, stItem, stSchedule };

// The open spans of a day of either model as "start-end" in minutes.
QStringList SpanDialogSpans(TOpenHourDay *Day)
{
    // Events alternate between opening and closing, so they are read in pairs: 480 and 720 give
    // "480-720". The bound i + 1 leaves out a last event without a partner.
    QStringList out;
    for (int i = 0; i + 1 < Day->EventCount(); i += 2)
        out << QStringLiteral("%1-%2").arg(Day->GetEvent(i)).arg(Day->GetEvent(i + 1));
    return out;
}

QStringList SpanDialogSpans(TScheduleDay *Day)
{
    QStringList out;
    // Pack works on the day itself, not on a copy, and has to come before the count is read by the
    // loop.
    Day->Pack();
    // Times here are fractions of a day. Rounding is needed because a product such as 1/3 * 1440
    // may land just beside 480, and a plain cast to int would cut it to 479.
    for (int i = 0; i + 1 < Day->Count(); i += 2)
        out << QStringLiteral("%1-%2")
                   .arg(int(std::lround(Day->GetEvent(i)->Time() * 1440)))
                   .arg(int(std::lround(Day->GetEvent(i + 1)->Time() * 1440)));
    return out;
}

} // namespace

class TOpenHourSetTimeFormAdminTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;
    // Both models are null outside a running case; init makes them after the session has started
    // and cleanup deletes them before the bed ends.
    TOpenHours *FHours = nullptr;
    TScheduleManager *FManager = nullptr;

    // The dialog shown by Show, with Inside run while it is modal.
    static void WhileShown(TOpenHourSetTimeForm &Dialog, const std::function<void()> &Show,
                           const std::function<void()> &Inside)
    {
        // Shows that the timer fired while this very dialog was the active modal widget. Without
        // it a dialog that did not open would let the checks in Inside go unnoticed.
        bool ran = false;
        // Queued before Show, so it fires in the modal loop that Show runs. Capturing by reference
        // is sound because Show returns only after the dialog has closed. A failed QVERIFY in
        // Inside leaves just that lambda, so the dialog may still be open; rejecting it lets Show
        // return instead of hanging the test.
        QTimer::singleShot(0, &Dialog, [&] {
            ran = QApplication::activeModalWidget() == &Dialog;
            Inside();
            if (Dialog.isVisible())
                Dialog.reject();
        });
        Show();
        QVERIFY(ran);
    }

    // Monday of the target (its only day for an exception date).
    QStringList TargetSpans(TSpanTarget Target, TOpenHourDay *XDayHours, TOpenHourItem *Item, TSchedule *Schedule,
                            int Day = 0)
    {
        // Day counts from 0 for Monday. The item takes it as it is, while the schedule counts its
        // weekdays from 1, hence Day + 1. For stDay it is ignored. Only the pointer of the chosen
        // target is used, so callers may pass null for the others.
        switch (Target) {
        case stDay:
            return SpanDialogSpans(XDayHours);
        case stItem:
            return SpanDialogSpans(Item->GetDay(TWeekDay(Day)));
        case stSchedule:
            break;
        }
        return SpanDialogSpans(Schedule->GetWeekDay(Day + 1));
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        // The rows go in between Begin, which makes the servers available, and Start, so that
        // Admin finds them when it comes up.
        QVERIFY(FBed.Begin());
        FBed.Servers->Host().Exec(
            "INSERT INTO schedule (schedule_id, schedule_name, organisation_area) VALUES (1, 'Shop', 'nor')");
        FBed.Servers->Host().Exec("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, "
                                  "object_class_name, object_class_gui_description) VALUES ('admin', 'modify', "
                                  "'Modify', 'scheduleIvr', 'Schedules')");
        // Opening at 480 for 240 minutes ends at 720, the same 08:00-12:00 that the schedule gets
        // below as clock times. Equal starting spans let the item and the schedule share their
        // expected results. Tuesday is filled as well, to show later that an unchecked day is left
        // alone.
        FBed.Servers->Host().Exec("INSERT INTO hours_weekday (kind, item_key, weekday, open_time, duration_time) "
                                  "VALUES ('entrance', 'Web entrance', 'monday', 480, 240), ('entrance', 'Web "
                                  "entrance', 'tuesday', 480, 240)");
        FBed.Servers->Host().Exec("INSERT INTO schedule_opening_time (schedule_id, week_day_id, opening_time, "
                                  "closing_time) VALUES (1, 1, '08:00', '12:00'), (1, 2, '08:00', '12:00')");
        FBed.Servers->Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, "
                                  "subarea_name, subarea_gui_description) VALUES ('admin', 'nor', 'North', '', '')");
        QVERIFY(FBed.Start());
        // The area is looked up in the session, so this has to follow a successful Start.
        FHours = new TOpenHours(ModelSession().FindArea(QStringLiteral("nor")));
        FManager = new TScheduleManager;
    }
    void cleanup()
    {
        // Deleting null does nothing, so this also holds when init stopped before making the
        // models. Setting the pointers back to null keeps a later cleanup from deleting them
        // twice.
        delete FHours;
        delete FManager;
        FHours = nullptr;
        FManager = nullptr;
        FBed.End();
    }

    void spansOnEachTarget_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("stop");
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("anyDay"); // a weekday checked
        QTest::addColumn<QStringList>("spans");
        // The item's and the schedule's Monday: 08:00-12:00; the exception date: 10:00-11:00.
        for (int t : {stDay, stItem, stSchedule}) {
            const char *name = t == stDay ? "day" : t == stItem ? "item" : "schedule";
            // The spans before the edit, used as the expected result where the edit adds to them
            // or changes nothing.
            const QStringList before = t == stDay ? QStringList{"600-660"} : QStringList{"480-720"};
            // The new span 660-900 overlaps the end of the old one, so the two become one: 480-720
            // turns into 480-900, and 600-660 into 600-900.
            QTest::addRow("%s: open merges", name)
                << t << 660 << 900 << true << true << (t == stDay ? QStringList{"600-900"} : QStringList{"480-900"});
            // Closing 630-640 inside an open span splits it in two, for example 480-720 into
            // 480-630 and 640-720.
            QTest::addRow("%s: closed cuts", name)
                << t << 630 << 640 << false << true
                << (t == stDay ? QStringList{"600-630", "640-660"} : QStringList{"480-630", "640-720"});
            // A stop of 0 stands for the end of the day: 1380 to 0 is stored as 1380-1440, next to
            // the untouched earlier span.
            QTest::addRow("%s: up to 24:00", name)
                << t << 1380 << 0 << true << true << (before + QStringList{"1380-1440"});
            // The exception date has no weekday list to uncheck, so this row is left out for it.
            if (t != stDay)
                QTest::addRow("%s: no weekday changes nothing", name)
                    << t << 0 << 1440 << true << false << before;
        }
    }
    void spansOnEachTarget()
    {
        QFETCH(int, target);
        QFETCH(int, start);
        QFETCH(int, stop);
        QFETCH(bool, open);
        QFETCH(bool, anyDay);
        QFETCH(QStringList, spans);

        auto *item = static_cast<TOpenHourItem *>(FHours->GetEntranceItems()->GetByDBName("Web entrance"));
        QVERIFY(item);
        auto *xday = TOpenHourXDay::CreateForDate(EncodeDate(2027, 1, 4), QString(), item);
        item->GetExceptionDates()->Add(xday);
        // Times are passed as fractions of a day. The divisor must be 1440.0, since 600 / 1440 in
        // integers would be 0.
        xday->GetHours()->SetInterval(true, false, 600 / 1440.0, 660 / 1440.0);
        auto *schedule = dynamic_cast<TSchedule *>(FManager->GetSchedules().GetByGuiName("Shop"));
        QVERIFY(schedule);
        schedule->GetDay(0);

        TOpenHourSetTimeForm dialog;
        WhileShown(
            dialog,
            [&] {
                // The first 0 after start is the weekday checked at the beginning, Monday. The
                // cast gives both branches of the conditional the common base type TRQObject,
                // which the compiler would not find by itself.
                if (target == stDay)
                    dialog.EditDay(xday->GetHours(), start, stop);
                else
                    dialog.EditWeekdays(target == stItem ? static_cast<TRQObject *>(item) : schedule, start, 0, 0,
                                        stop);
            },
            [&] {
                // The weekday list is shown only where there are weekdays to choose from.
                // isVisibleTo asks about the widget relative to the dialog.
                QCOMPARE(dialog.chlWeekDays->isVisibleTo(&dialog), target != stDay);
                if (stop == 0)
                    QCOMPARE(dialog.FStopEdit->Text(), QStringLiteral("24:00"));
                // Monday is the one day checked, so unchecking it leaves none. OK stays enabled
                // and closes the dialog, but no day is changed.
                if (!anyDay)
                    dialog.chlWeekDays->item(0)->setCheckState(Qt::Unchecked);
                (open ? dialog.rbOpen : dialog.rbClosed)->setChecked(true);
                QVERIFY(dialog.btnOK->isEnabled());
                dialog.btnOK->click();
                QVERIFY(!dialog.isVisible());
            });
        QCOMPARE(TargetSpans(TSpanTarget(target), xday->GetHours(), item, schedule), spans);
        // Tuesday was not checked.
        if (target != stDay)
            QCOMPARE(TargetSpans(TSpanTarget(target), nullptr, item, schedule, 1), QStringList{"480-720"});
    }

    // Start = stop: OK disabled, the warning, a red span; OK cannot close it.
    void equalTimesAreRefused_data()
    {
        QTest::addColumn<int>("target");
        QTest::newRow("day") << int(stDay);
        QTest::newRow("item") << int(stItem);
        QTest::newRow("schedule") << int(stSchedule);
    }
    void equalTimesAreRefused()
    {
        QFETCH(int, target);
        auto *item = static_cast<TOpenHourItem *>(FHours->GetEntranceItems()->GetByDBName("Web entrance"));
        auto *schedule = dynamic_cast<TSchedule *>(FManager->GetSchedules().GetByGuiName("Shop"));
        auto *xday = TOpenHourXDay::CreateForDate(EncodeDate(2027, 1, 4), QString(), item);
        item->GetExceptionDates()->Add(xday);
        TOpenHourSetTimeForm dialog;
        WhileShown(
            dialog,
            [&] {
                // Nothing is set on the new exception date, so its hours are empty and must still
                // be empty at the end.
                if (target == stDay)
                    dialog.EditDay(xday->GetHours(), 480, 480);
                else
                    dialog.EditWeekdays(target == stItem ? static_cast<TRQObject *>(item) : schedule, 480, 4, 0, 480);
            },
            [&] {
                QVERIFY(!dialog.btnOK->isEnabled());
                QVERIFY(dialog.imgWarning->isVisibleTo(&dialog));
                QCOMPARE(dialog.pbxSpan->toolTip(), QStringLiteral("Start time must be before stop time."));
                const QImage bar = dialog.pbxSpan->grab().toImage();
                // The bar spans the whole day from top to bottom, so a minute maps to its share of
                // the height: 480 lies at one third, row 100 of a bar 300 high. Taking the image's
                // own height keeps this right on scaled displays.
                const int y = 480 * bar.height() / 1440;
                QCOMPARE(QColor(bar.pixel(bar.width() / 2, y)), QColor(Qt::red));
                // A click on the disabled button would do nothing, so done is called directly. The
                // dialog must refuse by itself, stay open and give its reason, which the message
                // hook records.
                dialog.done(ModalResultOk);
                QVERIFY(dialog.isVisible());
                QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{"Start time must be before stop time."});
                // A stop of 540 after the start of 480 makes the span valid, and the button and
                // the warning follow at once. The dialog is not accepted: WhileShown rejects it,
                // which is why the spans below are the old ones.
                dialog.FStopEdit->SetValue(540);
                QVERIFY(dialog.btnOK->isEnabled());
                QVERIFY(!dialog.imgWarning->isVisibleTo(&dialog));
            });
        QCOMPARE(TargetSpans(TSpanTarget(target), xday->GetHours(), item, schedule),
                 target == stDay ? QStringList() : QStringList{"480-720"});
    }

    // A time typed that is none is refused at once with its reason and stays on show as typed; OK refuses it
    // again, and after Left and a time typed anew the span is taken.
    void typedTimesThatAreNoneAreRefused_data()
    {
        QTest::addColumn<bool>("stopEdit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // The hours are refused as soon as they read 25, so the 99 does not reach the minutes and
        // the edit shows 25:00, with one message.
        QTest::newRow("hours 25") << true << "2599" << "25:00";
        QTest::newRow("minutes 60") << true << "0960" << "09:60";
        // Hour 24 is accepted by itself, as 24:00 is a valid time; the minute after it is what
        // gets refused.
        QTest::newRow("past 24:00") << false << "2401" << "24:01";
    }
    void typedTimesThatAreNoneAreRefused()
    {
        QFETCH(bool, stopEdit);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        auto *item = static_cast<TOpenHourItem *>(FHours->GetEntranceItems()->GetByDBName("Web entrance"));
        // The message quotes the text on show, not the keys typed, so it is built from "25:00" and
        // not from "2599".
        const QString told = QStringLiteral("Invalid time '%1' (generic format error).").arg(shown);
        TOpenHourSetTimeForm dialog;
        WhileShown(
            dialog, [&] { dialog.EditWeekdays(item, 480, 0, 0, 720); },
            [&] {
                THMEdit *edit = stopEdit ? dialog.FStopEdit : dialog.FStartEdit;
                edit->setFocus();
                QTest::keyClicks(edit, typed);
                QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{told});
                QCOMPARE(edit->RefusedText(), shown);
                dialog.btnOK->click();
                QVERIFY(dialog.isVisible());
                // The hook's list grows, so the same text twice means that the click on OK brought
                // up a second message.
                QCOMPARE(MessageBoxHook::ShownTexts(), (QStringList{told, told}));
                QCOMPARE(edit->RefusedText(), shown);
                // Left ends the refused state, after which four digits set the time anew, hours
                // first.
                QTest::keyClick(edit, Qt::Key_Left);
                QVERIFY(edit->RefusedText().isEmpty());
                QTest::keyClicks(edit, stopEdit ? QStringLiteral("1700") : QStringLiteral("0700"));
                QVERIFY(dialog.btnOK->isEnabled());
                dialog.btnOK->click();
                QVERIFY(!dialog.isVisible());
            });
        // Monday held 480-720. A stop of 17:00 is 1020 and gives 480-1020; a start of 07:00 is 420
        // and gives 420-720.
        QCOMPARE(TargetSpans(stItem, nullptr, item, nullptr),
                 QStringList{stopEdit ? QStringLiteral("480-1020") : QStringLiteral("420-720")});
    }

    // Snapping: step 15 shows the mark and steps by 15; a typed digit ends it for both edits.
    void snapping()
    {
        auto *item = static_cast<TOpenHourItem *>(FHours->GetEntranceItems()->GetByDBName("Web entrance"));
        TOpenHourSetTimeForm dialog;
        dialog.SetStepSize(15);
        QCOMPARE(dialog.GetStepSize(), 15);
        WhileShown(
            dialog, [&] { dialog.EditWeekdays(item, 480, 0, 0, 600); },
            [&] {
                QVERIFY(dialog.imgSnap->isVisibleTo(&dialog));
                dialog.FStartEdit->setFocus();
                // The arrow buttons step the part of the time that holds the cursor, so it is
                // moved off the hours first.
                QTest::keyClick(dialog.FStartEdit, Qt::Key_Right); // the minutes
                dialog.udStartUp->click();
                // One step up takes 480 to 495, and two steps down take that to 465.
                QCOMPARE(dialog.FStartEdit->Value(), 495);
                dialog.udStartDown->click();
                dialog.udStartDown->click();
                QCOMPARE(dialog.FStartEdit->Value(), 465);
                QCOMPARE(dialog.FStopEdit->StepSize(), 15);
                dialog.FStopEdit->setFocus();
                // The digit goes into the stop edit, yet the step falls back to 1 in the start
                // edit too, and the mark disappears.
                QTest::keyClick(dialog.FStopEdit, Qt::Key_3);
                QCOMPARE(dialog.FStopEdit->StepSize(), 1);
                QCOMPARE(dialog.FStartEdit->StepSize(), 1);
                QVERIFY(!dialog.imgSnap->isVisibleTo(&dialog));
            });
    }

    // The bar's colours follow the palette.
    void coloursFollowThePalette()
    {
        TOpenHourSetTimeForm dialog;
        // Kept to show that the colour really changes, as the comparison with the expected blend
        // alone would not.
        const TColor before = dialog.FSpanColour;
        QPalette pal = dialog.palette();
        pal.setColor(QPalette::Window, QColor(10, 200, 10));
        // Qt delivers the palette change to the widget within this call, so the new colour can be
        // read without showing the dialog or running the event loop.
        dialog.setPalette(pal);
        QVERIFY(dialog.FSpanColour != before);
        QCOMPARE(dialog.FSpanColour, BlendColors(QColorToColor(QColor(10, 200, 10)), 0, 55));
    }
};

QTEST_MAIN(TOpenHourSetTimeFormAdminTest)
#include "openhoursettimeform_admin_qtest.moc"
