// The bookable span dialog and the appointment grid in Admin's session, on schedules loaded from the
// test servers: the slot texts, the slot-length warning, the exception a weekday edit of today creates
// (saved back to the server), snapping, the first defaults, the span boxes, drags, span paging, the
// right-click menu and the read-only grid.
#include "schedules/gui/cbapptframe.h"
#include "schedules/gui/cbapptsettimeform.h"
#include "shell/kit/spinedit.h"

#include "base/gui/messagedialogs.h"
#include "flows/gui/tests/objecteditor_helper.h"
#include "model/modelsession.h"
#include "schedules/cbappt.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/core/colour.h"
#include "shell/kit/hmedit.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Gives a day's spans in stored form, so a test can compare a whole day with one QCOMPARE. The
// result keeps the day's own order, and an empty day gives an empty list. Exception days are
// passed here as well as weekdays.
QStringList CBApptDaySpans(const TCBApptDay *Day)
{
    QStringList out;
    // Each span is five fields joined by tildes: slot length, start, stop, parallel appointments,
    // days in advance. So 15~09:00~10:00~4~3 is 09:00 to 10:00 in 15-minute slots, 4 at a time,
    // bookable 3 days ahead.
    for (int i = 0; i < Day->Spans().Count(); ++i)
        out << Day->Spans().GetSpan(i)->DBString();
    return out;
}

// Brightness of one pixel, from 0 for black to 255 for white. X and Y are image pixels; the
// callers pass widget coordinates, which agree with them at a device pixel ratio of 1.
int CBApptGrey(const QImage &Image, int X, int Y)
{
    return qGray(Image.pixel(X, Y));
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with init and cleanup around each
// test. The schedule is therefore seeded and loaded anew for each one, and a test may change its
// days without undoing that.
class TCBApptAdminTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;
    std::unique_ptr<TCBApptScheduleList> FList;
    // A raw pointer that nothing here deletes. Each init looks it up again, so it must not be used
    // after cleanup has dropped FList.
    TCBApptSchedule *FWeek = nullptr;

    // Runs Inside on the modal span dialog Show opens, then closes it unless Inside did.
    static void WhileDialog(const std::function<void()> &Show, const std::function<void(TCBApptSetTimeForm &)> &Inside)
    {
        // A failing QVERIFY returns from the function or lambda it stands in and not from the
        // test, so checks after a failed dialog still run and may fail in turn.
        QVERIFY(RunInEditor<TCBApptSetTimeForm>(Show, Inside));
    }

    // Builds a shown, editable frame: the whole week, or with SingleDay only Thursday, which is
    // day 3 counted from Monday as 0. The caller owns it, and as a local it is gone before cleanup
    // drops the schedule.
    std::unique_ptr<TCBApptFrame> NewFrame(bool SingleDay)
    {
        auto frame = std::make_unique<TCBApptFrame>();
        frame->SetSingleDay(SingleDay);
        if (SingleDay)
            frame->SetDay(FWeek->GetDay(3));
        else
            frame->SetSchedule(FWeek);
        frame->SetEditable(true);
        frame->resize(SingleDay ? 200 : 760, 980);
        frame->show();
        // A day of 1440 minutes over 960 pixels makes a pixel 1.5 minutes and a half-hour row 20
        // pixels high. The tests still calculate from grid->height() and CellRect instead of
        // relying on these numbers.
        frame->FGrid->resize(frame->FGrid->width(), 960);
        return frame;
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        // The rows are inserted between Begin and Start, so they are on the server before the
        // session that FindArea searches is started.
        TSpHost &host = FBed.Servers->Host();
        host.Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, subarea_name, "
                  "subarea_gui_description) VALUES ('admin', 'nor', 'North', '', '')");
        // Days without a column here, 5 and 6, leave Friday and Saturday empty; tests that need a
        // day without spans use GetDay(4) and GetDay(5). Tuesday's string holds two spans, ten
        // fields in a row. The other tests' expected numbers come from these strings, so a change
        // here must be followed there.
        host.Exec("INSERT INTO appt_schedule (appt_schedule_name, orgarea_name, errand_id, schedule_weekday1, "
                  "schedule_weekday2, schedule_weekday3, schedule_weekday4, schedule_weekday7) VALUES ('Week', "
                  "'nor', '5', '20~09:00~11:50~3~10', '30~09:00~10:00~0~0~20~13:00~13:30~1~0', "
                  "'15~08:00~12:00~2~14', '20~09:00~10:00~1~0', '30~15:00~16:00~1~0')");
        QVERIFY(FBed.Start());
        FList = std::make_unique<TCBApptScheduleList>();
        FList->SetOrgArea(ModelSession().FindArea(QStringLiteral("nor")));
        FWeek = FList->FindSchedule(QStringLiteral("Week"));
        QVERIFY(FWeek);
    }
    void cleanup()
    {
        // The list is released while the bed it was loaded through is still up.
        FList.reset();
        FBed.End();
    }

    void slotTextsAndTheSlotLengthWarning()
    {
        TCBApptSetTimeForm dialog;
        TCBApptDay *friday = FWeek->GetDay(4);
        struct TCase
        {
            // Minutes since midnight: 600 is 10:00 and 660 is 11:00. The first case is 60 = 2 * 25
            // + 10, so two slots and ten minutes left over; in the last, 30 does not fit into 20
            // even once.
            int Start, Stop, Length;
            const char *Text;
            const char *Hint;
        } cases[] = {
            {600, 660, 25, "2 slots and 10 trailing minutes",
             "Selected time span (60 minutes) and slot length (25 minutes) results in 2 bookable slots and 10 "
             "unbookable minutes at the end of the span."},
            {600, 660, 20, "3 slots and 0 trailing minutes",
             "Selected time span (60 minutes) and slot length (20 minutes) results in 3 bookable slots."},
            {600, 620, 30, "No bookable slots!", "Increase the time span or shorten the slot length."},
        };
        WhileDialog([&] { dialog.EditDayAt(friday, 600, 660, nullptr, 0); },
                    [&](TCBApptSetTimeForm &d) {
                        QCOMPARE(d.windowTitle(), QStringLiteral("Edit bookable time"));
                        QCOMPARE(d.rbOpen->text(), QStringLiteral("Bookable"));
                        // The order of the cases matters: the last one leaves 600 to 620 with
                        // 30-minute slots in the dialog, and the OK clicks below depend on that
                        // state.
                        for (const TCase &c : cases) {
                            d.FStartEdit->SetValue(c.Start);
                            d.FStopEdit->SetValue(c.Stop);
                            d.sedLength->SetValue(c.Length);
                            QCOMPARE(d.lblSlots->text(), QString::fromLatin1(c.Text));
                            QCOMPARE(d.lblSlots->toolTip(), QString::fromLatin1(c.Hint));
                        }
                        // 20 minutes with 30-minute slots: OK asks; Retry keeps the dialog open.
                        MessageBoxHook::SetNextAnswers({QMessageBox::Retry});
                        d.btnOK->click();
                        QVERIFY(d.isVisible());
                        const auto shown = MessageBoxHook::Shown();
                        QCOMPARE(shown.size(), 1);
                        QCOMPARE(shown.at(0).Buttons, QMessageBox::Ok | QMessageBox::Retry);
                        QCOMPARE(shown.at(0).DefaultButton, QMessageBox::Retry);
                        QVERIFY(shown.at(0).Text.startsWith(
                            QStringLiteral("Slot length (30 minutes) exceeds the time span (20 minutes)")));
                        // The second click meets the same warning, and answering OK accepts the
                        // span although it holds no slot. That is why Friday ends up with
                        // 30~10:00~10:20~1~0.
                        MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
                        d.btnOK->click();
                        QVERIFY(!d.isVisible());
                    });
        QCOMPARE(CBApptDaySpans(friday), QStringList{"30~10:00~10:20~1~0"});
    }

    // The first dialog lives in its own block and is destroyed before the second is made, so the
    // values seen again must have been kept outside the dialog object. Saturday is empty and
    // cannot supply them either.
    void theFirstOpeningAndTheRememberedValues()
    {
        TCBApptDay *friday = FWeek->GetDay(4);
        {
            TCBApptSetTimeForm dialog;
            // A start and stop of -1 pass no time, so the dialog has to fill in its own.
            WhileDialog([&] { dialog.EditDayAt(friday, -1, -1, nullptr, 0); },
                        [&](TCBApptSetTimeForm &d) {
                            // 08:00 to 17:00. An earlier test confirms a dialog with other values
                            // in the same run, so these defaults hold only while remembered values
                            // do not carry over between tests.
                            QCOMPARE(d.FStartEdit->Value(), 480);
                            QCOMPARE(d.FStopEdit->Value(), 1020);
                            QCOMPARE(d.sedCapacity->Value(), 1);
                            QCOMPARE(d.sedLength->Value(), 5);
                            QCOMPARE(d.sedHorizon->Value(), 0);
                            QVERIFY(!d.lblEditing->isVisible());
                            d.FStartEdit->SetValue(540);
                            d.FStopEdit->SetValue(600);
                            d.sedCapacity->SetValue(4);
                            d.sedLength->SetValue(15);
                            d.sedHorizon->SetValue(3);
                            d.btnOK->click();
                        });
        }
        QCOMPARE(CBApptDaySpans(friday), QStringList{"15~09:00~10:00~4~3"});
        TCBApptSetTimeForm again;
        WhileDialog([&] { again.EditDayAt(FWeek->GetDay(5), -1, -1, nullptr, 0); },
                    [&](TCBApptSetTimeForm &d) {
                        QCOMPARE(d.FStartEdit->Value(), 540);
                        QCOMPARE(d.FStopEdit->Value(), 600);
                        QCOMPARE(d.sedCapacity->Value(), 4);
                        QCOMPARE(d.sedLength->Value(), 15);
                        QCOMPARE(d.sedHorizon->Value(), 3);
                    });
    }

    // With today's date as the last argument, confirming an edit of today's weekday must leave the
    // weekly day as it was and put the result into a new exception day.
    void todaysWeekdayEditCreatesTodaysException()
    {
        const TDateTime today = DateOf(Now());
        // Qt numbers Monday to Sunday 1 to 7, GetDay 0 to 6.
        const int weekday = DateTimeToQDate(today).dayOfWeek() - 1;
        TCBApptDay *day = FWeek->GetDay(weekday);
        const QStringList week = CBApptDaySpans(day);
        TCBApptSetTimeForm dialog;
        // 1200 to 1260 is 20:00 to 21:00, later than every seeded span. So on whichever weekday
        // the test runs, the new span overlaps nothing and comes last in the list.
        WhileDialog([&] { dialog.EditDayAt(day, 1200, 1260, nullptr, today); },
                    [&](TCBApptSetTimeForm &d) {
                        QCOMPARE(d.lblEditing->text(), QStringLiteral("Create exception for today"));
                        d.sedLength->SetValue(30);
                        d.btnOK->click();
                    });
        QCOMPARE(CBApptDaySpans(day), week);
        QCOMPARE(FWeek->ExceptionDays().Count(), 1);
        TCBApptXDay *x = FWeek->ExceptionDays().GetItem(0);
        QCOMPARE(DateOf(x->Date()), today);
        // The exception starts from a copy of the weekday's spans and adds the new one, so it
        // replaces the whole day and not just the edited hour.
        QCOMPARE(CBApptDaySpans(x), week + QStringList{"30~20:00~21:00~1~0"});
        FWeek->Save();
        QCOMPARE(FBed.Column("SELECT exception_date || ' ' || schedule FROM appt_exception"),
                 QStringList{DateToDBStr(today) + " " + x->DBString()});
        TCBApptSetTimeForm second;
        // This time the exception day itself is edited, so the label must say edit and no longer
        // create.
        WhileDialog([&] { second.EditDayAt(x, 1200, 1260, nullptr, today); },
                    [&](TCBApptSetTimeForm &d) {
                        QCOMPARE(d.lblEditing->text(), QStringLiteral("Edit exception for today"));
                    });
    }

    // Wednesday's span runs from 08:00 in 15-minute slots. 607 is 127 minutes in, which snaps to 8
    // slots, or 120 minutes: 600. 652 is 172 minutes in and snaps to 11 slots, or 165 minutes:
    // 645. Slot length, capacity and days in advance are taken over from that span too.
    void aNewSlotSnapsToTheSpansGrid()
    {
        TCBApptSetTimeForm dialog;
        WhileDialog([&] { dialog.EditDayAt(FWeek->GetDay(2), 607, 652, nullptr, 0); },
                    [&](TCBApptSetTimeForm &d) {
                        QCOMPARE(d.FStartEdit->Value(), 600);
                        QCOMPARE(d.FStopEdit->Value(), 645);
                        QCOMPARE(d.GetStepSize(), 15);
                        QCOMPARE(d.sedCapacity->Value(), 2);
                        QCOMPARE(d.sedHorizon->Value(), 14);
                        QCOMPARE(d.FStopEdit->StepSize(), 15);
                    });
    }

    void spanBoxesAndHints()
    {
        auto frame = NewFrame(false);
        TApptGrid *grid = frame->FGrid;
        // 09:00 to 11:50 is 170 minutes: 8 slots of 20 and 10 trailing minutes. Three in parallel
        // make 3 * 8 = 24 appointments.
        TCBApptSpan *monday = FWeek->GetDay(0)->Spans().GetSpan(0);
        QCOMPARE(TApptGrid::SpanHint(*monday),
                 QStringLiteral("09:00-11:50\r\n3 parallel appointments and 8 slots,\r\nallowing 24 appointments in "
                                "total\r\n(10 trailing minutes),\r\nbookable 10 days in advance."));
        const QImage image = grid->grab().toImage();
        const QRectF box = grid->SpanRect(0, *monday);
        // The middle of the box is the middle of the second of three lanes, clear of the lane
        // lines at the thirds.
        const int lane = int(box.left() + box.width() / 2);
        const int mainY = int(box.top() + box.height() * 0.3);
        // The last full slot ends at 540 + 8 * 20 = 700, or 11:40. Halfway between there and the
        // bottom of the box lies inside the trailing part, which must be clearly lighter than the
        // bookable part.
        const int trailingY = int((700 * grid->height() / 1440.0 + box.bottom()) / 2);
        QVERIFY(qAbs(CBApptGrey(image, lane, mainY) - 128) < 12);
        QVERIFY(CBApptGrey(image, lane, trailingY) > CBApptGrey(image, lane, mainY) + 40);
        // Two lane lines, lighter than the fill.
        int lighter = 0;
        // Two pixels at either side are left out so that the box's edge is not counted. The fill
        // was checked to be below 140, so a pixel above 150 belongs to something drawn over it.
        for (int x = int(box.left()) + 2; x < int(box.right()) - 2; ++x)
            if (CBApptGrey(image, x, mainY) > 150)
                ++lighter;
        QVERIFY(lighter >= 2);
        // 0 parallel appointments: white with dark text.
        TCBApptSpan *empty = FWeek->GetDay(1)->Spans().GetSpan(0);
        const QRectF white = grid->SpanRect(1, *empty);
        QVERIFY(CBApptGrey(image, int(white.left() + 4), int(white.top() + 4)) > 240);
        QRect rect;
        // Two pixels right of the ruler is the head of the first column, Monday.
        QVERIFY(frame->HeadHint(QPoint(frame->pbRuler->width() + 2, 5), rect).contains(
            QStringLiteral("Monday")));
        QVERIFY(frame->HeadHint(QPoint(frame->pbRuler->width() + 2, 5), rect).endsWith(
            QStringLiteral("24 possible appointments during the day.")));
    }

    void aDragOverThreeWeekdaysOpensTheDialogForThem()
    {
        auto frame = NewFrame(false);
        TApptGrid *grid = frame->FGrid;
        // Row 16 starts at 16 * 30 = 480 minutes. Row 19 covers 570 to 600, and the stop expected
        // is the end of that row, 600, not its start.
        const QPoint from = grid->CellRect(0, 16).center();
        const QPoint to = grid->CellRect(2, 19).center();
        bool changed = false;
        frame->FOnChange = [&](QObject *) { changed = true; };
        QTest::mousePress(grid, Qt::LeftButton, Qt::NoModifier, from);
        // The event is built by hand so that it reports the left button as held down, which makes
        // the move part of a drag.
        QMouseEvent move(QEvent::MouseMove, to, grid->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid, &move);
        // The release is what opens the modal dialog, so it has to be the call wrapped by
        // WhileDialog; outside it, the test would wait in the dialog.
        WhileDialog([&] { QTest::mouseRelease(grid, Qt::LeftButton, Qt::NoModifier, to); },
                    [&](TCBApptSetTimeForm &d) {
                        QCOMPARE(d.CheckedWeekDays(), (QList<int>{0, 1, 2}));
                        QCOMPARE(d.FStartEdit->Value(), 480);
                        QCOMPARE(d.FStopEdit->Value(), 600);
                    });
        QVERIFY(changed);
    }

    void pagingStopsAtTheEnds()
    {
        auto frame = NewFrame(false);
        TApptGrid *grid = frame->FGrid;
        grid->setFocus();
        // Row 30 is 15:00, the start of Sunday's only span, so setting the cell also makes that
        // span current. It is the last span of the week, and Page Down has nowhere to go.
        grid->SetCell(QPoint(6, 30));
        TCBApptSpan *sunday = FWeek->GetDay(6)->Spans().GetSpan(0);
        QCOMPARE(grid->Span(), sunday);
        QTest::keyClick(grid, Qt::Key_PageDown);
        QCOMPARE(grid->Span(), sunday);
        QCOMPARE(grid->Cell(), QPoint(6, 30));
        // Monday at midnight lies in no span and has none before it, so Page Up must leave both
        // cell and span as they are.
        grid->SetCell(QPoint(0, 0));
        QTest::keyClick(grid, Qt::Key_PageUp);
        QCOMPARE(grid->Cell(), QPoint(0, 0));
        QCOMPARE(grid->Span(), nullptr);
        // Page Down from Monday's start finds its span, then Tuesday's first.
        QTest::keyClick(grid, Qt::Key_PageDown);
        QCOMPARE(grid->Span(), FWeek->GetDay(0)->Spans().GetSpan(0));
        QTest::keyClick(grid, Qt::Key_PageDown);
        QCOMPARE(grid->Span(), FWeek->GetDay(1)->Spans().GetSpan(0));
        // Column 1 is Tuesday and row 18 is 09:00: the cell moves along to the start of the span
        // found.
        QCOMPARE(grid->Cell(), QPoint(1, 18));
    }

    void theCreateSlotItem()
    {
        auto frame = NewFrame(true);
        TApptGrid *grid = frame->FGrid;
        // Turns a minute of the day into a y position. The extra pixel keeps the point just past
        // the minute's line instead of on it.
        auto yOf = [grid](int Minute) { return int(std::lround(Minute * grid->height() / 1440.0)) + 1; };
        struct TCase
        {
            // The expected start is the slot boundary nearest to the click, not the one before it.
            // Thursday's slots are 20 minutes from 09:00: 09:31 is nearer to 09:40 than to 09:20.
            // 09:55 is nearest to 10:00, where no slot fits any more, so the last slot, 09:40, is
            // expected.
            int Day;
            int Minute;
            bool Offered;
            const char *Text;
        } cases[] = {
            {1, 13 * 60 + 10, false, ""},
            {3, 9 * 60 + 55, true, "Create slot at 09:40 - 10:00"},
            {3, 9 * 60 + 31, true, "Create slot at 09:40 - 10:00"},
            {3, 9 * 60 + 5, true, "Create slot at 09:00 - 09:20"},
        };
        for (const TCase &c : cases) {
            frame->SetDay(FWeek->GetDay(c.Day));
            // Sets up the menu for a point without popping it up, so the item's visibility and
            // text can be read directly.
            grid->PrepareMenu(QPoint(10, yOf(c.Minute)));
            QCOMPARE(grid->CreateSlotItem()->isVisible(), c.Offered);
            if (c.Offered)
                QCOMPARE(grid->CreateSlotItem()->text(), QString::fromLatin1(c.Text));
        }
        // The item opens the dialog for that slot of the day.
        frame->SetDay(FWeek->GetDay(3));
        // The loop last prepared the menu for 09:05, so it has to be prepared again before the
        // item is triggered; 580 to 600 is 09:40 to 10:00.
        grid->PrepareMenu(QPoint(10, yOf(9 * 60 + 55)));
        WhileDialog([&] { grid->CreateSlotItem()->trigger(); },
                    [&](TCBApptSetTimeForm &d) {
                        QCOMPARE(d.FStartEdit->Value(), 580);
                        QCOMPARE(d.FStopEdit->Value(), 600);
                        // Compares pointers: the dialog must be working on the schedule's own
                        // Thursday.
                        QCOMPARE(d.FCBDay, FWeek->GetDay(3));
                    });
    }

    void withoutEditingNothingReacts()
    {
        auto frame = NewFrame(false);
        // NewFrame hands over an editable frame, so this also covers switching editing off on a
        // grid already shown.
        frame->SetEditable(false);
        TApptGrid *grid = frame->FGrid;
        QVERIFY(!grid->IsActive());
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key_PageDown);
        // Row 20 on Wednesday is 10:00, inside a seeded span, so the click lands on a box and
        // still must select nothing.
        QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, grid->CellRect(2, 20).center());
        QCOMPARE(grid->Cell(), QPoint(0, 0));
        QCOMPARE(grid->Span(), nullptr);
        // The boxes in grey: no colour in the grid.
        const QImage image = grid->grab().toImage();
        // Samples every seventh pixel both ways; the channels may differ by up to 2 and still
        // count as grey.
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7) {
                const QColor c = image.pixelColor(x, y);
                QVERIFY(qAbs(c.red() - c.green()) < 3 && qAbs(c.green() - c.blue()) < 3);
            }
    }

    // Runs only when the variable names a directory. The directory must exist already, as saving
    // does not create it and a failed save fails the test.
    void screenshots()
    {
        const QByteArray dir = qgetenv("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        auto frame = NewFrame(false);
        frame->setWindowTitle(QStringLiteral("Week"));
        frame->resize(760, 720);
        QVERIFY(frame->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/appt-grid-week.png")));
        TCBApptSetTimeForm dialog;
        WhileDialog([&] { dialog.EditDayAt(FWeek->GetDay(2), 607, 700, nullptr, DateOf(Now()) + 1); },
                    [&](TCBApptSetTimeForm &d) {
                        QVERIFY(d.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/appt-bookable-span.png")));
                    });
    }
};

QTEST_MAIN(TCBApptAdminTest)
#include "cbappt_admin_qtest.moc"
