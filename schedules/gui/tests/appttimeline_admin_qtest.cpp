// The appointment timeline on a schedule and callbacks read from the test servers in Admin's session:
// the zoom and pan limits, the scale at several views, the colours of booking stacks, autoscale, the
// right-click menu (the slot clamped to the block's last whole slot, the block edited on the day that
// was clicked) and the hints.
#include "schedules/gui/appttimeline.h"

#include "model/modelsession.h"
#include "schedules/cbappt.h"
#include "shell/admin/tests/adminstart_helper.h"

#include <QAction>
#include <QKeyEvent>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// Thursday 17 December 2026, 10:00.
const QDateTime TimeLineTestNow(QDate(2026, 12, 17), QTime(10, 0));
// The date of the fixed clock as a day number. Adding 4 gives Monday the 21st, 5 Tuesday the 22nd,
// and 7 Thursday the 24th, the exception date.
const TDateTime TimeLineToday = QDateToDateTime(QDate(2026, 12, 17));
// Monday 21 December: 09:00-11:50, 20-minute slots, 3 in parallel.
const TDateTime TimeLineMonday = TimeLineToday + 4;

// A minute is 1/1440 of a day, so 13:10 adds 790/1440 to the day.
TDateTime TimeLineAt(TDateTime Day, int Hour, int Minute)
{
    return Day + (Hour * 60 + Minute) / 1440.0;
}

} // namespace

// Qt Test calls init before and cleanup after each test function, so each one works on freshly
// inserted rows and its own schedule, and none depends on what another left behind.
class TApptTimeLineAdminTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;
    std::unique_ptr<TCBApptScheduleList> FList;
    // A plain pointer found in FList; it is set again by each init and must not be used once the
    // list is gone.
    TCBApptSchedule *FWeek = nullptr;

    // The tests of scale and clicked points count on this width: the more pixels a day gets, the
    // finer the labels and grid lines. SetSchedule comes before show, so the first painting has
    // data.
    std::unique_ptr<TApptTimeLine> NewTimeLine(int Width = 700, int Height = 220)
    {
        auto line = std::make_unique<TApptTimeLine>();
        line->resize(Width, Height);
        line->SetSchedule(FWeek);
        line->show();
        return line;
    }
    // The event goes straight to the control, so the tests do not depend on the window having the
    // keyboard focus.
    static void Key(TApptTimeLine &Line, int Key, Qt::KeyboardModifiers Mods = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, Key, Mods);
        QCoreApplication::sendEvent(&Line, &press);
    }
    // Turns a time and a level on the capacity axis into a pixel, using the control's own scale.
    // Both are cut to whole pixels, so callers choose points well inside a slot or booking. It has
    // to be called after SetView, since the view decides the result.
    static QPoint PointAt(const TApptTimeLine &Line, TDateTime T, double Capacity)
    {
        return QPoint(int(Line.XOf(T)), int(Line.YOf(Capacity)));
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        // The clock is fixed before the start and the loading, so that whatever asks for the time
        // there already gets 17 December 2026.
        SetDateTimeClock([] { return TimeLineTestNow; });
        TSpHost &host = FBed.Servers->Host();
        // The rows are written before FBed.Start, so they are there when the session starts. This
        // one gives admin the area nor, which is looked up below.
        host.Exec(
            "INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, subarea_name, "
            "subarea_gui_description) VALUES ('admin', 'nor', 'North', '', '')");
        // Each weekday text holds the slot length, start, end, capacity and days of booking in
        // advance: Monday has 20-minute slots from 09:00 to 11:50, 3 in parallel, 10 days ahead.
        // The hints test reads these same values back. Tuesday has a single half hour, and
        // Thursday, the weekday of the fixed clock, one hour.
        host.Exec(
            "INSERT INTO appt_schedule (appt_schedule_name, orgarea_name, errand_id, schedule_weekday1, "
            "schedule_weekday2, schedule_weekday4) VALUES ('Week', 'nor', '5', '20~09:00~11:50~3~10', "
            "'20~13:00~13:30~1~0', '20~09:00~10:00~1~0')");
        // 24 December is a Thursday, so the exception falls on a weekday that has a block of its
        // own in the weekly schedule.
        host.Exec(
            "INSERT INTO appt_exception (appt_schedule_name, exception_date, schedule, description) VALUES "
            "('Week', '20261224', '', 'Christmas Eve')");
        // Four callbacks in Monday's 09:00 slot and one at 13:00, outside every block.
        host.Exec("INSERT INTO callback_record (orgarea_name, appointment_schedule_name, date_time_start, "
                  "date_time_stop, record_status, outgoing_address) VALUES "
                  "('nor', 'Week', '20261221 09:00:00', '20261221 09:20:00', 'open', '1'), "
                  "('nor', 'Week', '20261221 09:00:00', '20261221 09:20:00', 'open', '2'), "
                  "('nor', 'Week', '20261221 09:05:00', '20261221 09:25:00', 'open', '3'), "
                  "('nor', 'Week', '20261221 09:10:00', '20261221 09:30:00', 'open', '4'), "
                  "('nor', 'Week', '20261221 13:00:00', '20261221 13:20:00', 'open', '5')");
        QVERIFY(FBed.Start());
        FList = std::make_unique<TCBApptScheduleList>();
        FList->SetOrgArea(ModelSession().FindArea(QStringLiteral("nor")));
        FWeek = FList->FindSchedule(QStringLiteral("Week"));
        QVERIFY(FWeek);
        QVERIFY(FWeek->LoadAppointments());
        // Makes sure that all five callbacks were loaded, so a later failure points at the
        // timeline and not at the data.
        QCOMPARE(FWeek->Appointments().Count(), 5);
    }
    void cleanup()
    {
        // The list goes first, while the session it got its area from is still up. The clock is
        // put back last.
        FList.reset();
        FBed.End();
        SetDateTimeClock(nullptr);
    }

    // Zooming stays between one hour and 90 days; panning stops at the start of today and a year ahead.
    void zoomAndPanLimits()
    {
        auto line = NewTimeLine();
        // One year after the fixed today. The last view of 7 days can thus start 358 days from
        // today, which is what the case of scrolling 500 days expects.
        const TDateTime latest = QDateToDateTime(QDate(2027, 12, 17));
        struct TCase
        {
            const char *Name;
            // Start, Length and the wanted values are in days, the starts counted from today.
            // Zooming out from 60 days by 2 would give 120 and is held at 90. End expects 0 and 5,
            // because the last appointment is on day 4 and that day ends at 5.
            double Start, Length;
            std::function<void(TApptTimeLine &)> Act;
            double WantStart, WantLength;
        } cases[] = {
            {"zoom in below an hour", 0, 1.0 / 24, [](TApptTimeLine &l) { l.Zoom(0.5); }, 0, 1.0 / 24},
            {"zoom out past 90 days", 0, 60, [](TApptTimeLine &l) { l.Zoom(2); }, 0, 90},
            {"Ctrl+Left at 90 days", 0, 90,
             [](TApptTimeLine &l) { Key(l, Qt::Key_Left, Qt::ControlModifier); }, 0, 90},
            {"Ctrl++ at one hour", 0, 1.0 / 24,
             [](TApptTimeLine &l) { Key(l, Qt::Key_Plus, Qt::ControlModifier); }, 0, 1.0 / 24},
            {"zoom in halves", 0, 2, [](TApptTimeLine &l) { l.Zoom(0.5); }, 0, 1},
            {"scroll back before today", 2, 1, [](TApptTimeLine &l) { l.Scroll(-5); }, 0, 1},
            {"Page Up at today", 0, 7, [](TApptTimeLine &l) { Key(l, Qt::Key_PageUp); }, 0, 7},
            {"scroll past a year", 0, 7, [](TApptTimeLine &l) { l.Scroll(500); }, latest - 7 - TimeLineToday,
             7},
            {"End shows up to the last appointment", 30, 7, [](TApptTimeLine &l) { Key(l, Qt::Key_End); }, 0, 5},
            {"Home resets", 30, 7, [](TApptTimeLine &l) { Key(l, Qt::Key_Home); }, 0, 1},
            {"a start before today is raised", 0, 1,
             [](TApptTimeLine &l) { l.SetViewStart(TimeLineToday - 3); }, 0, 1},
        };
        for (const TCase &c : cases) {
            // SetView takes the end first, then the start. Setting the view anew for each case
            // keeps one case's result out of the next.
            line->SetView(TimeLineToday + c.Start + c.Length, TimeLineToday + c.Start);
            c.Act(*line);
            // The tolerance of 1e-6 day is under a tenth of a second; day fractions such as 1/24
            // are not exact in a double.
            QVERIFY2(std::abs(line->ViewStart() - (TimeLineToday + c.WantStart)) < 1e-6, c.Name);
            QVERIFY2(std::abs(line->ViewEnd() - line->ViewStart() - c.WantLength) < 1e-6, c.Name);
        }
        // Dragging to the right at today's start does not move the view.
        line->SetView(TimeLineToday + 1, TimeLineToday);
        QTest::mousePress(line.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        // A drag of 200 pixels to the right would bring earlier times into view, and the view
        // already starts at the limit.
        QTest::mouseMove(line.get(), QPoint(300, 100));
        QCOMPARE(line->ViewStart(), TimeLineToday);
    }

    // The labels, grid lines and steps at a few views of a 700-pixel control.
    void scaleAtSeveralViews()
    {
        auto line = NewTimeLine();
        struct TCase
        {
            double Length;
            const char *DayFormat;
            bool Weeks;
            // The alpha expected for the lines of each kind; -1 stands for no such lines, as for
            // the hours in the 90-day view.
            int DayAlpha, HourAlpha, WeekAlpha;
            // The steps in days: Right moves by the minor one and Page Down by the major one, as
            // the key presses at the end of this test show.
            double Minor, Major;
        } cases[] = {
            {7, "d", false, 255, 8, 255, 6.0 / 24, 7},
            {1, "d", false, 255, 68, 255, 1.0 / 24, 1},
            {1.0 / 24, "d mmm", false, 255, 255, 255, 5.0 / 1440, 1.0 / 24},
            {90, "", true, 23, -1, 202, 7, 90},
        };
        for (const TCase &c : cases) {
            line->SetView(TimeLineToday + c.Length, TimeLineToday);
            const QByteArray name = QByteArray::number(c.Length);
            QCOMPARE(ApptTimeLine::DayLabelFormat(line->PixelsPerDay()), QString::fromLatin1(c.DayFormat));
            QCOMPARE(ApptTimeLine::WeekLabels(line->PixelsPerDay()), c.Weeks);
            // Reset for each view, so a kind that GridLinesFor leaves out stays at -1 and can be
            // told from a faint line.
            int day = -1, hour = -1, week = -1;
            for (const ApptTimeLine::TGridLines &g : ApptTimeLine::GridLinesFor(line->PixelsPerDay())) {
                if (g.Kind == ApptTimeLine::gkDay)
                    day = g.Alpha;
                if (g.Kind == ApptTimeLine::gkHour)
                    hour = g.Alpha;
                if (g.Kind == ApptTimeLine::gkWeek)
                    week = g.Alpha;
            }
            QVERIFY2(day == c.DayAlpha && hour == c.HourAlpha && week == c.WeekAlpha, name);
            QVERIFY2(std::abs(line->MinorStep() - c.Minor) < 1e-9 &&
                         std::abs(line->MajorStep() - c.Major) < 1e-9,
                     name);
        }
        // Seven days: Right moves 6 hours, Page Down 7 days.
        line->SetView(TimeLineToday + 7, TimeLineToday);
        Key(*line, Qt::Key_Right);
        // Six hours are 0.25 day. Page Down then adds 7 to that, which gives 7.25.
        QVERIFY(std::abs(line->ViewStart() - (TimeLineToday + 0.25)) < 1e-9);
        Key(*line, Qt::Key_PageDown);
        QVERIFY(std::abs(line->ViewStart() - (TimeLineToday + 7.25)) < 1e-9);
        // The step between capacity marks for a given greatest value, tried from small scales up
        // to a very large one.
        QCOMPARE(ApptTimeLine::CapacityStep(10), 5);
        QCOMPARE(ApptTimeLine::CapacityStep(4), 2);
        QCOMPARE(ApptTimeLine::CapacityStep(2), 1);
        QCOMPARE(ApptTimeLine::CapacityStep(1000), 1000);
    }

    // Four bookings in a slot of capacity 3 are black to 3 and red above; the one outside every
    // block is red.
    void bookingStacksAndTheirColours()
    {
        auto line = NewTimeLine();
        // The fixed scale of 5 leaves room for the fourth booking, and keeps the painting in grab
        // from changing the scale PointAt relies on.
        line->SetAutoscale(false);
        line->SetYMax(5);
        line->SetView(TimeLineMonday + 1, TimeLineMonday);
        const QList<ApptTimeLine::TBookingGroup> groups = line->BookingGroups();
        // The callbacks at 09:00, 09:00, 09:05 and 09:10 overlap and count as one stack of 4 over
        // a capacity of 3. The one at 13:00 stands alone, and its capacity of -1 says that no
        // block covers it.
        QCOMPARE(groups.size(), 2);
        QCOMPARE(groups.at(0).Count, 4);
        QCOMPARE(groups.at(0).Capacity, 3);
        QCOMPARE(groups.at(1).Count, 1);
        QCOMPARE(groups.at(1).Capacity, -1);
        const QImage image = line->grab().toImage();
        const struct
        {
            int Hour, Minute;
            // Levels halfway between whole numbers hit the middle of a booking: 2.5 is in the
            // third, still within capacity, and 3.5 in the fourth, above it.
            double Level;
            bool Red;
        } cases[] = {{9, 5, 2.5, false}, {9, 5, 3.5, true}, {13, 5, 0.5, true}};
        for (const auto &c : cases) {
            const QPoint at = PointAt(*line, TimeLineAt(TimeLineMonday, c.Hour, c.Minute), c.Level);
            const QColor px = image.pixelColor(at);
            // Ranges rather than exact colours, so small differences in shade do not fail the
            // test: strong red with little green, or dark in both.
            QVERIFY2(
                c.Red ? (px.red() > 200 && px.green() < 80) : (px.red() < 80 && px.green() < 80),
                qPrintable(
                    QStringLiteral("%1:%2 at %3: %4").arg(c.Hour).arg(c.Minute).arg(c.Level).arg(px.name())));
        }
    }

    // Autoscale takes the greatest block capacity or booking stack in view, never below 2; Ctrl+Up and
    // Ctrl+Down turn it off.
    void autoscaleFollowsWhatIsShown()
    {
        auto line = NewTimeLine();
        // Monday's stack of 4 beats its capacity of 3. Today and Tuesday have blocks of capacity
        // 1, which the lower limit raises to 2.
        const struct
        {
            TDateTime Day;
            int Want;
        } cases[] = {{TimeLineMonday, 4}, {TimeLineToday, 2}, {TimeLineToday + 5, 2}};
        for (const auto &c : cases) {
            // Starts above all wanted values, so the scale has to come down by itself in each
            // case.
            line->SetYMax(10);
            line->SetView(c.Day + 1, c.Day);
            line->grab();
            // Painted a second time, so the value compared below is one that holds over a repeated
            // painting.
            line->grab();
            QCOMPARE(line->YMax(), c.Want);
            QVERIFY(line->Autoscale());
        }
        Key(*line, Qt::Key_Down, Qt::ControlModifier);
        QVERIFY(!line->Autoscale());
        // Ctrl+Down shows one more than the 2 that autoscale had left.
        QCOMPARE(line->YMax(), 3);
        // Turned on again so that Ctrl+Up can be seen to turn it off too; it then goes from 3 to
        // 2.
        line->SetAutoscale(true);
        line->SetYMax(3);
        Key(*line, Qt::Key_Up, Qt::ControlModifier);
        QVERIFY(!line->Autoscale());
        QCOMPARE(line->YMax(), 2);
        Key(*line, Qt::Key_Up, Qt::ControlModifier);
        // A second Ctrl+Up stays at 2, the lowest scale.
        QCOMPARE(line->YMax(), 2);
    }

    // The right-click menu: a 30-minute block of 20-minute slots offers only the block item; a slot near
    // the end of a block is clamped to its last whole slot; "Edit block" hands the block's start on the
    // clicked day, whatever day the view starts on.
    void theMenuAndTheDayClicked()
    {
        auto line = NewTimeLine();
        line->SetAutoscale(false);
        // With a scale of 5, the level 4 of the case above Monday's capacity is still a point on
        // the control.
        line->SetYMax(5);
        line->SetView(TimeLineToday + 7, TimeLineToday);
        TCBApptDay *day = nullptr;
        TDateTime at = 0;
        TCBApptSpan *span = nullptr;
        // Starts as true, so the check for false after Edit block also proves that the callback
        // ran.
        bool create = true;
        // Both menu items report through this one callback, and Create tells them apart.
        line->OnEditBlock = [&](QObject *, TCBApptDay *Day, bool Create, TDateTime DateTime,
                                TCBApptSpan *Span) {
            day = Day;
            create = Create;
            at = DateTime;
            span = Span;
        };
        struct TCase
        {
            const char *Name;
            TDateTime At;
            double Level;
            // The texts wanted on the two items; empty means the item is hidden. At 11:45 the slot
            // counted from 09:00 would be 11:40 to 12:00 and overrun the block's end at 11:50, so
            // the one offered is 11:20 to 11:40.
            const char *Block, *Slot;
        } cases[] = {
            {"Tuesday's half hour", TimeLineAt(TimeLineToday + 5, 13, 10), 0.5, "Edit block 13:00 - 13:30",
             ""},
            {"near Monday's end", TimeLineAt(TimeLineMonday, 11, 45), 0.5, "Edit block 09:00 - 11:50",
             "Create slot at 11:20 - 11:40"},
            {"Monday's second slot", TimeLineAt(TimeLineMonday, 9, 25), 2.5, "Edit block 09:00 - 11:50",
             "Create slot at 09:20 - 09:40"},
            {"above Monday's capacity", TimeLineAt(TimeLineMonday, 9, 25), 4, "", ""},
            {"outside every block", TimeLineAt(TimeLineMonday, 14, 0), 0.5, "", ""},
        };
        for (const TCase &c : cases) {
            // The view is narrowed to the day of the case, which makes a slot several pixels wide.
            line->SetView(DateOf(c.At) + 1, DateOf(c.At));
            line->PrepareMenu(PointAt(*line, c.At, c.Level));
            // A hidden item counts as empty text, so one comparison covers both visibility and
            // wording.
            QCOMPARE(line->BlockItem()->isVisible() ? line->BlockItem()->text() : QString(),
                     QString::fromLatin1(c.Block));
            QCOMPARE(line->CreateSlotItem()->isVisible() ? line->CreateSlotItem()->text() : QString(),
                     QString::fromLatin1(c.Slot));
        }
        // The view starts today; Monday's block is clicked.
        line->SetView(TimeLineToday + 7, TimeLineToday);
        line->PrepareMenu(PointAt(*line, TimeLineAt(TimeLineMonday, 10, 0), 1));
        line->BlockItem()->trigger();
        // Day 0 is Monday. A day taken from the start of the view would have been Thursday, four
        // days too early.
        QCOMPARE(day, FWeek->GetDay(0));
        QVERIFY(!create);
        QCOMPARE(span, FWeek->GetDay(0)->Spans().GetSpan(0));
        QVERIFY(std::abs(at - TimeLineAt(TimeLineMonday, 9, 0)) < 1e-6);
        line->SetView(TimeLineMonday + 1, TimeLineMonday);
        // 10:04 lies in the slot from 10:00 to 10:20, and the callback has to report the slot's
        // start, not the time clicked. The few minutes also keep the point inside the slot when it
        // is cut to whole pixels.
        line->PrepareMenu(PointAt(*line, TimeLineAt(TimeLineMonday, 10, 4), 1));
        line->CreateSlotItem()->trigger();
        QVERIFY(create);
        QVERIFY(std::abs(at - TimeLineAt(TimeLineMonday, 10, 0)) < 1e-6);
    }

    // The hints of a block, an exception date and the later appointments.
    void hints()
    {
        auto line = NewTimeLine();
        line->SetAutoscale(false);
        line->SetYMax(5);
        // Eight days, so that Monday's block and the exception on the 24th are both in view.
        line->SetView(TimeLineToday + 8, TimeLineToday);
        QRect rect;
        // The 170 minutes from 09:00 to 11:50 hold 8 whole slots of 20 minutes, and 3 agents make
        // that 24 calls. The first day of booking is 10 days before, 11 December; it is formatted
        // by the same function, since the short date depends on the settings.
        QCOMPARE(line->HintAt(PointAt(*line, TimeLineAt(TimeLineMonday, 10, 0), 1), rect),
                 QStringLiteral(
                     "09:00 - 11:50\nCapacity: 3 agents making calls.\nApproximate call length: 20 "
                     "minutes\n -> ~8 time slots and 24 potential calls.\nBookings were allowed 10 days in "
                     "advance, from ") +
                     FormatDateTime(QStringLiteral("ddddd"), TimeLineMonday - 10));
        QCOMPARE(line->HintAt(PointAt(*line, TimeLineAt(TimeLineToday + 7, 10, 0), 1), rect),
                 QStringLiteral("This is an exception from the weekly schedule (2026-12-24)."));
        // This view ends before Monday, so the appointments lie beyond its right edge. A point
        // near that edge gives the hint, while the same height near the left edge gives none.
        line->SetView(TimeLineToday + 2, TimeLineToday);
        QCOMPARE(line->HintAt(QPoint(line->width() - 5, 100), rect),
                 QStringLiteral("There are later appointments to the right"));
        QCOMPARE(line->HintAt(QPoint(5, 100), rect), QString());
    }
};

// QTEST_MAIN sets up the application object that the widgets need and runs the test functions.
QTEST_MAIN(TApptTimeLineAdminTest)
#include "appttimeline_admin_qtest.moc"
