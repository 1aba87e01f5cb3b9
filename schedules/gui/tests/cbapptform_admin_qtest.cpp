// The window "Callback appointment schedule" inside Admin, logged in against the three test servers and
// opened by its action: the schedules of the area, the missing task type, the sub-area filter, the state
// list, exception dates and the saves the server records.
#include "schedules/gui/cbapptform.h"

#include "base/datetime.h"
#include "base/gui/messagedialogs.h"
#include "flows/gui/tests/objecteditor_helper.h"
#include "model/orgarea.h"
#include "model/task.h"
#include "schedules/cbappt.h"
#include "schedules/gui/appttimeline.h"
#include "schedules/gui/cbapptframe.h"
#include "schedules/gui/cbapptsettimeform.h"
#include "shell/kit/spinedit.h"
#include "schedules/gui/holidayfetchsettingsform.h"
#include "schedules/holidays.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/hintwindow.h"
#include "shell/kit/richedit.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <functional>

namespace {

// Thursday 17 December 2026, 10:00.
const QDateTime CBApptFormTestNow(QDate(2026, 12, 17), QTime(10, 0));

} // namespace

// Each test slot gets its own server data from init(), opens the window through FBed and hands it
// a lambda which works on the form; what the server stored is then read with Stored(), mostly
// after the window has closed. QVERIFY and QCOMPARE inside such a lambda leave the lambda and not
// the slot, so values that are checked later are kept in variables declared outside it. The tests
// reach into the form's own members, so a renamed control or grid column shows up here at once.
class TCBApptFormAdminTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TCBApptForm> FBed{QStringLiteral("actApptSchedule")};

    // Runs Inside on the opened window. The second function queues one No for a message box; a
    // test which expects a certain box queues its own answer inside the lambda before it causes
    // the box.
    bool InWindow(const std::function<void(TCBApptForm &)> &Inside)
    {
        return FBed.InWindow(Inside, [] { MessageBoxHook::SetNextAnswers({QMessageBox::No}); });
    }
    // Row 0 holds the headings and the last row is a blank one for typing a new schedule, which
    // has no object; hence the start at 1 and the null check. Gives -1 for a name that is not
    // listed.
    static int RowOf(TCBApptForm &Form, const QString &Name)
    {
        for (int r = 1; r < Form.rqgItems->RowCount(); ++r)
            if (Form.rqgItems->RQObjects(r) && Form.rqgItems->RQObjects(r)->DBName() == Name)
                return r;
        return -1;
    }
    // Goes through the grid as a click on the row would, so that the other tabs follow the
    // selection; the schedule is then asked of the form and not of the row. Null means that the
    // name is not listed, so callers check the result before they use it.
    static TCBApptSchedule *Select(TCBApptForm &Form, const QString &Name)
    {
        const int row = RowOf(Form, Name);
        if (row < 0)
            return nullptr;
        Form.rqgItems->SelectRow(row);
        return Form.CurrentSchedule();
    }
    // Sorted, so that a comparison tests which schedules are listed and not the order of the grid.
    // The blank row is passed over.
    static QStringList Names(TCBApptForm &Form)
    {
        QStringList names;
        for (int r = 1; r < Form.rqgItems->RowCount(); ++r)
            if (Form.rqgItems->RQObjects(r))
                names << Form.rqgItems->RQObjects(r)->DBName();
        names.sort();
        return names;
    }
    // One string for each row of the result. Where a test wants several columns it joins them in
    // the SQL with ||, and an empty column then leaves its separator behind.
    QStringList Stored(const QString &Sql) { return FBed.Column(Sql); }
    // Gives "date description" for each exception date in the order of the grid, unsorted, so that
    // comparing the whole list also tests the order. A date without description ends in a space,
    // as in "2026-12-21 ". The cast gives null for the blank row and so leaves it out.
    static QStringList XDates(TCBApptForm &Form)
    {
        QStringList dates;
        for (int r = 1; r < Form.rqgXDays->RowCount(); ++r)
            if (auto *x = dynamic_cast<TCBApptXDay *>(Form.rqgXDays->RQObjects(r)))
                dates << DateToIsoStr(x->Date()) + QLatin1Char(' ') + x->Description();
        return dates;
    }
    // Counts rows with an object behind them and not RowCount(), because a grid without
    // appointments can still have a row below its headings.
    static int ApptRows(TCBApptForm &Form)
    {
        int rows = 0;
        for (int r = 1; r < Form.rqgAppts->RowCount(); ++r)
            rows += Form.rqgAppts->RQObjects(r) ? 1 : 0;
        return rows;
    }
    // Called before the window is opened by the tests that need appointments, so that the window
    // finds them when it first reads. OR IGNORE keeps a key that the test database already has.
    void AddCallbacks()
    {
        // The contact data keys of callbacks that the appointment list shows.
        FBed.Host().Exec("INSERT OR IGNORE INTO udata (udata_key, gui_description, type) VALUES "
                         "('dateTimeStart', 'Start time', 'read'), ('outgoingAddress', 'Phone number', "
                         "'write'), ('comment', 'Comment', 'write')");
        FBed.Host().Exec("INSERT OR IGNORE INTO udata_subset (contact_source_type, udata_key) VALUES "
                         "('callback', 'dateTimeStart'), ('callback', 'outgoingAddress'), ('callback', "
                         "'comment')");
        // The dates are chosen for the counts the tests expect. Mornings has two on Thursday 17,
        // one on Friday 18 and four on Monday 21 December, which is seven in the week from today;
        // Evenings has one, from 23:50 until 00:10 the next day. Another row here changes the
        // expected counts of currentViewCountsToday and appointmentsOfTheSelectedDays.
        FBed.Host().Exec(
            "INSERT INTO callback_record (orgarea_name, appointment_schedule_name, date_time_start, "
            "date_time_stop, record_status, outgoing_address) VALUES "
            "('nor', 'Mornings', '20261217 09:00:00', '20261217 09:20:00', 'open', '111'), "
            "('nor', 'Mornings', '20261217 10:00:00', '20261217 10:20:00', 'active', '222'), "
            "('nor', 'Mornings', '20261218 09:00:00', '20261218 09:20:00', 'open', '333'), "
            "('nor', 'Mornings', '20261221 08:15:00', '20261221 08:30:00', 'open', '555'), "
            "('nor', 'Mornings', '20261221 08:15:00', '20261221 08:30:00', 'open', '556'), "
            "('nor', 'Mornings', '20261221 08:15:00', '20261221 08:30:00', 'open', '557'), "
            "('nor', 'Mornings', '20261221 10:30:00', '20261221 10:45:00', 'open', '558'), "
            "('nor', 'Evenings', '20261217 23:50:00', '20261218 00:10:00', 'open', '444')");
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    // Runs before each test. The rows go in between Begin() and Start(), so that the data is in
    // place by the time the bed is started.
    void init()
    {
        QVERIFY(FBed.Begin());
        // The fixed clock is what makes "today", "tomorrow" and the past exception date come out
        // the same on whatever day the tests are run. A test that moves the clock does so after
        // this.
        SetDateTimeClock([] { return CBApptFormTestNow; });
        TSpHost &host = FBed.Host();
        host.Exec(
            "INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, subarea_name, "
            "subarea_gui_description) VALUES ('admin', 'nor', 'North', '', '')");
        host.Exec(
            "INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, "
            "object_class_name, object_class_gui_description) VALUES ('admin', 'own', 'Own', 'apptSchedule', "
            "'Callback appointment schedule')");
        // A span is written as slot length, start, end, concurrent appointments and booking
        // horizon in days. Mornings on Thursday, 20~09:00~11:00~3~14, has 120 / 20 = 6 slots of 3,
        // so 18 bookings; Evenings has 180 / 30 = 6 slots of 1. Evenings is disabled without a
        // last date, which the window shows as stopped until further notice, and the empty
        // errand_id leaves Untasked without a task type.
        host.Exec(
            "INSERT INTO appt_schedule (appt_schedule_name, orgarea_name, errand_id, schedule_weekday1, "
            "schedule_weekday4, booking_enabled, booking_disabled_last_date) VALUES "
            "('Mornings', 'nor', '5', '15~08:00~12:00~2~14', '20~09:00~11:00~3~14', 1, ''), "
            "('Evenings', 'nor', '7', '', '30~17:00~20:00~1~7', 0, ''), "
            "('Untasked', 'nor', '', '', '', 1, '')");
        // One exception date with a span of its own, one with an empty schedule, which means no
        // bookable time on that day, and one before today, which the window must not let anyone
        // edit.
        host.Exec(
            "INSERT INTO appt_exception (appt_schedule_name, exception_date, schedule, description) VALUES "
            "('Mornings', '20261224', '30~10:00~11:00~1~0', 'Christmas Eve'), "
            "('Mornings', '20261231', '', 'New Year''s Eve'), "
            "('Mornings', '20261201', '', 'Past day')");
        // Mornings is the one schedule given a sub area, so the choice without sub area has to
        // list the other two and leave it out.
        host.Exec("INSERT INTO subarea_object (subarea_name, object_class_name, object_name) VALUES "
                  "('north_team1', 'apptSchedule', 'Mornings')");
        QVERIFY(FBed.Start());
    }
    // QTest calls this after a failed test as well. The message box hook, the clock, the holiday
    // data and the form data live outside the test object and would otherwise carry over into the
    // next test, so whatever a test adds to such shared state has to be undone here.
    void cleanup()
    {
        FBed.EndChecked();
        MessageBoxHook::Reset();
        SetDateTimeClock(nullptr);
        FreeHolidayCache();
        FreeHolidayFetchSettings();
        ClearFormDataList();
    }

    // The area's schedules with their states; an edited schedule without a task type blocks OK and
    // Apply and its task cell is missing; a comment and the Christmas Eve span are saved with OK.
    void schedulesOfTheAreaAndTheMissingTaskType()
    {
        // Shows after the window has closed that the lambda was really entered; without it a
        // window that never opened could pass for a run without failures.
        bool ran = false;
        QVERIFY(InWindow([&](TCBApptForm &form) {
            ran = true;
            QCOMPARE(form.windowTitle(), QStringLiteral("Callback appointment schedule"));
            QCOMPARE(Names(form), (QStringList{"Evenings", "Mornings", "Untasked"}));
            QCOMPARE(form.rqgItems->Cells(TCBApptForm::colState, RowOf(form, "Evenings")),
                     QStringLiteral("Stopped until further notice; activate manually"));
            QCOMPARE(form.rqgItems->Cells(TCBApptForm::colState, RowOf(form, "Mornings")), QString());

            // The missing task type counts once the schedule is edited: the comment typed here
            // makes Untasked a changed schedule, and from then on it blocks both buttons. When it
            // is marked as saved further down, OK is enabled again although the task type is still
            // missing.
            TCBApptSchedule *untasked = Select(form, QStringLiteral("Untasked"));
            QVERIFY(untasked);
            form.memComment->setPlainText(QStringLiteral("edited"));
            QVERIFY(!form.btnOK->isEnabled());
            QVERIFY(!form.btnApply->isEnabled());
            // Starts as vsNormal so that vsMissing can come from nowhere but the handler. The
            // grid's handlers are called directly here, which tests the answer without having to
            // paint the cell or move the mouse over it.
            TValueState state = vsNormal;
            form.rqgItems->OnValueCheck(form.rqgItems, TCBApptForm::colTask, form.rqgItems->Row(), state);
            QCOMPARE(state, vsMissing);
            TGridHintInfo hint;
            form.rqgItems->OnCellHint(form.rqgItems, TCBApptForm::colTask, form.rqgItems->Row(), hint);
            QCOMPARE(hint.HintStr, QStringLiteral("You must assign a default task type to this schedule."));
            // Takes the edit back: the comment is emptied again and SetSaved() marks the schedule
            // as unchanged, so it neither blocks OK nor is written with the others. The query at
            // the end of the test finds its comment still empty.
            form.memComment->setPlainText(QString());
            untasked->SetSaved();
            form.UpdateButtons();
            QVERIFY(form.btnOK->isEnabled());

            TCBApptSchedule *mornings = Select(form, QStringLiteral("Mornings"));
            QVERIFY(mornings);
            // Compares pointers: the week frame must work on the very object that is selected in
            // the list and not on a copy, or edits made in the frame would not reach the schedule
            // that is saved.
            QCOMPARE(form.fmeWeek->FGrid->Schedule(), mornings);
            form.memComment->setPlainText(QStringLiteral("Mornings only"));
            QVERIFY(form.btnApply->isEnabled());
            form.pcTime->setCurrentWidget(form.tsSchedule);
            // The past date is read-only, its frame too; Christmas Eve is editable.
            QStringList dates;
            for (int r = 1; r < form.rqgXDays->RowCount(); ++r)
                if (form.rqgXDays->RQObjects(r))
                    dates << form.rqgXDays->Cells(0, r);
            QCOMPARE(dates, (QStringList{"2026-12-01", "2026-12-24", "2026-12-31"}));
            // The dates are listed in ascending order below the headings, so row 1 is 1 December,
            // which has passed, and row 2 is Christmas Eve.
            form.rqgXDays->SelectRow(1);
            QVERIFY(!form.fmeXDay->FGrid->IsActive());
            // Starts as true, so that a handler which leaves the value alone fails the test.
            bool canEdit = true;
            form.rqgXDays->OnEditQuery()(form.rqgXDays, 1, 1, canEdit);
            QVERIFY(!canEdit);
            form.rqgXDays->SelectRow(2);
            QVERIFY(form.fmeXDay->FGrid->IsActive());
            auto *eve = form.CurrentXDay();
            QVERIFY(eve);
            // Times are minutes after midnight: 600 to 720 is 10:00 to 12:00, followed by 2
            // concurrent appointments, horizon 0 and slots of 30 minutes. The new span covers the
            // stored one from 10:00 to 11:00 and takes its place, so a single span,
            // 30~10:00~12:00~2~0, is expected in the table.
            eve->Spans().AddSpan(600, 720, 2, 0, 30);
            // The span was added behind the frame's back, so the test itself does what follows an
            // edit in the frame: it marks the day as changed and then calls the frame's change
            // handler, which tells the form.
            eve->SetChanged();
            form.fmeXDay->FOnChange(form.fmeXDay);
            form.btnOK->click();
        }));
        QVERIFY(ran);
        QCOMPARE(Stored("SELECT comment FROM appt_schedule WHERE appt_schedule_name = 'Mornings'"),
                 QStringList{"Mornings only"});
        QCOMPARE(Stored("SELECT schedule FROM appt_exception WHERE appt_schedule_name = 'Mornings' AND "
                        "exception_date = '20261224'"),
                 QStringList{"30~10:00~12:00~2~0"});
        QCOMPARE(Stored("SELECT comment FROM appt_schedule WHERE appt_schedule_name = 'Untasked'"),
                 QStringList{""});
    }

    // The state list: its items, stop until tomorrow, and activate again; both saved with Apply.
    void stateListStopsAndActivates()
    {
        QVERIFY(InWindow([&](TCBApptForm &form) {
            TCBApptSchedule *mornings = Select(form, QStringLiteral("Mornings"));
            QVERIFY(mornings);
            // An output of StateItems(): the index of the item that matches the schedule's present
            // state. It starts at -1, which is no valid index, so the 0 expected below must have
            // been set by the call.
            int current = -1;
            const QStringList items = TCBApptForm::StateItems(mornings, current);
            QCOMPARE(current, 0);
            QCOMPARE(items.value(0), QStringLiteral("Active"));
            QCOMPARE(items.value(2), QStringLiteral("Stop until tomorrow"));
            QCOMPARE(items.value(3), QStringLiteral("Stop until 19 dec"));
            QCOMPARE(items.value(7), QStringLiteral("Other..."));
            const int row = form.rqgItems->Row();
            form.rqgItems->Edit(TCBApptForm::colState, row, nullptr);
            QVERIFY(form.cbState->isVisible());
            form.cbState->setCurrentIndex(2);
            form.rqgItems->CommitEditor();
            const TDateTime tomorrow = QDateToDateTime(QDate(2026, 12, 18));
            // A TDateTime is a double that counts days. Rounding both sides compares the day
            // numbers and keeps a tiny difference in the fraction from failing the test.
            QCOMPARE(std::lround(mornings->StopValue()), std::lround(tomorrow));
            QCOMPARE(
                form.rqgItems->Cells(TCBApptForm::colState, row),
                QStringLiteral("Stopped until %1").arg(FormatDateTime(QStringLiteral("ddddd"), tomorrow)));
            // "Other...": the date picker opens on the cell, from tomorrow on; its date is the stop date.
            form.rqgItems->Edit(TCBApptForm::colState, row, nullptr);
            // Item 7 is not a state in itself: committing it opens the date picker on the same
            // cell. The events are run before the picker is looked for, as it need not be there
            // when CommitEditor() returns. The earliest date is 18 December, because a stop has to
            // reach at least until tomorrow.
            form.cbState->setCurrentIndex(7);
            form.rqgItems->CommitEditor();
            QCoreApplication::processEvents();
            QVERIFY(form.dtpStopEnd->isVisible());
            QCOMPARE(form.dtpStopEnd->minimumDate(), QDate(2026, 12, 18));
            form.dtpStopEnd->setDate(QDate(2027, 1, 15));
            form.rqgItems->CommitEditor();
            QVERIFY(!form.dtpStopEnd->isVisible());
            QCOMPARE(std::lround(mornings->StopValue()), std::lround(QDateToDateTime(QDate(2027, 1, 15))));
            QCOMPARE(form.rqgItems->Cells(TCBApptForm::colState, row),
                     QStringLiteral("Stopped until %1")
                         .arg(FormatDateTime(QStringLiteral("ddddd"), QDateToDateTime(QDate(2027, 1, 15)))));
            // After the picker has been used, the cell must open with the list again. The editor
            // is first left without a commit and then opened once more, and the choice of item 2
            // replaces the stop date of 15 January with tomorrow.
            form.rqgItems->Edit(TCBApptForm::colState, row, nullptr);
            QVERIFY(form.cbState->isVisible());
            form.rqgItems->HideEditor();
            form.rqgItems->Edit(TCBApptForm::colState, row, nullptr);
            form.cbState->setCurrentIndex(2);
            form.rqgItems->CommitEditor();
            form.btnApply->click();
            // The table holds the last day without booking, while the window works with the first
            // day on which booking is open again. "Stop until tomorrow" on 17 December therefore
            // has the stop value 18 December and is stored as 20261217, with booking_enabled 0.
            QCOMPARE(
                Stored("SELECT booking_enabled || ' ' || booking_disabled_last_date FROM appt_schedule WHERE "
                       "appt_schedule_name = 'Mornings'"),
                QStringList{"0 20261217"});
            // The first item is named after the state: "Active" for a running schedule, "Activate"
            // for a stopped one. This call also sets current, which the next line checks, so the
            // two must stay in this order.
            QCOMPARE(TCBApptForm::StateItems(mornings, current).value(0), QStringLiteral("Activate"));
            QCOMPARE(current, 2);
            form.rqgItems->Edit(TCBApptForm::colState, row, nullptr);
            form.cbState->setCurrentIndex(0);
            form.rqgItems->CommitEditor();
            // A negative stop value stands for a schedule that is not stopped; the state cell is
            // then empty and the list stands at item 0.
            QVERIFY(mornings->StopValue() < 0);
            QCOMPARE(form.rqgItems->Cells(TCBApptForm::colState, row), QString());
            QCOMPARE(TCBApptForm::StateIndex(mornings), 0);
            form.btnApply->click();
        }));
        QCOMPARE(Stored("SELECT booking_enabled FROM appt_schedule WHERE appt_schedule_name = 'Mornings'"),
                 QStringList{"1"});
    }

    // A date moved onto a used one is refused and keeps its date; a new date is free and saved.
    void exceptionDatesAddedAndMoved()
    {
        QVERIFY(InWindow([&](TCBApptForm &form) {
            TCBApptSchedule *mornings = Select(form, QStringLiteral("Mornings"));
            QVERIFY(mornings);
            form.pcTime->setCurrentWidget(form.tsSchedule);
            form.AddExceptionDate();
            // The editor may open after AddExceptionDate() has returned, so the comparison is
            // repeated while events run. The picker offers 17 December, which is today and has no
            // exception date yet.
            QTRY_COMPARE(form.rqgXDays->CurrentEditor(), static_cast<QWidget *>(form.dtpXDate));
            QCOMPARE(form.dtpXDate->date(), QDate(2026, 12, 17));
            form.rqgXDays->CommitEditor();
            TCBApptXDay *added = form.CurrentXDay();
            QVERIFY(added);
            QCOMPARE(DateToIsoStr(added->Date()), QStringLiteral("2026-12-17"));
            // The answer is queued before the call because the message comes up inside
            // MoveExceptionDate(); it returns false and the day keeps its date. The text stays in
            // ShownTexts(), so the same single text after Apply shows that saving brought up no
            // further message.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            QVERIFY(!form.MoveExceptionDate(form.rqgXDays->Row(), QDateToDateTime(QDate(2026, 12, 24))));
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{"The exception day already exists"});
            QCOMPARE(DateToIsoStr(added->Date()), QStringLiteral("2026-12-17"));
            // The move changes the date of the same object: added is still valid afterwards and
            // takes the description. As it all happens before Apply, the table gets a row for 28
            // December and none for the 17th.
            QVERIFY(form.MoveExceptionDate(form.rqgXDays->Row(), QDateToDateTime(QDate(2026, 12, 28))));
            added->SetDescription(QStringLiteral("Inventory"));
            QVERIFY(form.btnApply->isEnabled());
            form.btnApply->click();
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{"The exception day already exists"});
        }));
        QCOMPARE(
            Stored("SELECT exception_date || ' ' || description FROM appt_exception WHERE appt_schedule_name "
                   "= 'Mornings' ORDER BY exception_date"),
            (QStringList{"20261201 Past day", "20261224 Christmas Eve", "20261228 Inventory",
                         "20261231 New Year's Eve"}));
    }

    // The exception dates edited from the keyboard as the window is shown: F2 on a description opens its
    // editor, Return keeps it; Insert opens the blank row's date editor on the first free day, Escape leaves no
    // date (and the window open), a date chosen there makes one; OK stores what was shown.
    void exceptionDatesEditedFromTheKeyboard()
    {
        QVERIFY(FBed.InShownWindow([&](TCBApptForm &form) {
            QVERIFY(Select(form, QStringLiteral("Mornings")));
            form.pcTime->setCurrentWidget(form.tsSchedule);
            TRQGridFrame *grid = form.rqgXDays;
            // The row is looked up by its date and not assumed. It starts at -1, and the check for
            // more than 0 rules out both a missing date and the heading row.
            int eve = -1;
            for (int r = 1; r < grid->RowCount(); ++r)
                if (grid->Cells(0, r) == QStringLiteral("2026-12-24"))
                    eve = r;
            QVERIFY(eve > 0);
            grid->GoToCell(1, eve);
            grid->Grid()->setFocus();
            QTest::keyClick(grid->Grid(), Qt::Key_F2);
            QTRY_COMPARE(grid->CurrentEditor(), static_cast<QWidget *>(form.edtXDayDescr));
            form.edtXDayDescr->selectAll();
            QTest::keyClicks(form.edtXDayDescr, QStringLiteral("Shop closed"));
            QTest::keyClick(form.edtXDayDescr, Qt::Key_Return);
            QCOMPARE(grid->Cells(1, eve), QStringLiteral("Shop closed"));
            // Counted with the blank row included. Escape must bring the grid back to this number,
            // and a chosen date must add exactly one, since a blank row remains for the next new
            // date.
            const int rows = grid->RowCount();
            grid->Grid()->setFocus();
            QTest::keyClick(grid->Grid(), Qt::Key_Insert);
            QTRY_COMPARE(grid->CurrentEditor(), static_cast<QWidget *>(form.dtpXDate));
            QCOMPARE(form.dtpXDate->date(), QDate(2026, 12, 17));
            // The key goes to the widget that has the focus, as it does for a user, and not
            // straight to the date editor. This also tests that the editor took the focus when it
            // opened.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QTRY_VERIFY(!grid->CurrentEditor());
            QVERIFY(form.isVisible());
            QCOMPARE(grid->RowCount(), rows);
            grid->Grid()->setFocus();
            QTest::keyClick(grid->Grid(), Qt::Key_Insert);
            QTRY_COMPARE(grid->CurrentEditor(), static_cast<QWidget *>(form.dtpXDate));
            form.dtpXDate->setDate(QDate(2027, 1, 5));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTRY_COMPARE(grid->RowCount(), rows + 1);
            QVERIFY(form.CurrentXDay());
            QCOMPARE(DateToIsoStr(form.CurrentXDay()->Date()), QStringLiteral("2027-01-05"));
            QVERIFY(form.btnOK->isEnabled());
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // The last entry ends in a space because the date chosen in the picker was given no
        // description. Dates are stored as year, month and day without separators, so ordering
        // them as text is ordering by date.
        QCOMPARE(Stored("SELECT exception_date || ' ' || description FROM appt_exception WHERE appt_schedule_name "
                        "= 'Mornings' ORDER BY exception_date"),
                 (QStringList{"20261201 Past day", "20261224 Shop closed", "20261231 New Year's Eve", "20270105 "}));
    }

    // A name another schedule has, typed in the blank row: refused with the message, and OK opens the name
    // editor again holding the typed name.
    void aTakenNameIsTypedAgain()
    {
        QVERIFY(FBed.InShownWindow([&](TCBApptForm &form) {
            TRQGridFrame *grid = form.rqgItems;
            const int blank = grid->RowCount() - 1;
            grid->GoToCell(TCBApptForm::colName, blank);
            grid->Edit(TCBApptForm::colName, blank);
            QTRY_COMPARE(grid->CurrentEditor(), static_cast<QWidget *>(form.edtName));
            // Written in lower case on purpose: "mornings" must collide with the stored
            // "Mornings", so names that differ only in case count as the same name.
            QTest::keyClicks(form.edtName, QStringLiteral("mornings"));
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            QTest::keyClick(form.edtName, Qt::Key_Return);
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{"The name already exists."});
            QTRY_COMPARE(grid->CurrentEditor(), static_cast<QWidget *>(form.edtName));
            QCOMPARE(form.edtName->text(), QStringLiteral("mornings"));
            QCOMPARE(grid->Row(), blank);
            // The editor still holds the refused name; it is closed without a commit, so that the
            // same message does not come up again while the window closes.
            grid->HideEditor();
        }));
    }

    // A date chosen on the blank row and taken by Return goes on to its description, which takes what is
    // typed next; the new row stands among the others at the place of its date, as they are read back; OK
    // stores both, for each new date.
    void aNewExceptionDateGoesOnToItsDescription()
    {
        QVERIFY(FBed.InShownWindow([&](TCBApptForm &form) {
            QVERIFY(Select(form, QStringLiteral("Mornings")));
            form.pcTime->setCurrentWidget(form.tsSchedule);
            TRQGridFrame *grid = form.rqgXDays;
            // The first date belongs after all the others, the second between 1 and 24 December.
            // The second case is the harder one, because the new row has to move away from the
            // bottom of the grid while its description is about to be edited.
            const struct {
                QDate date;
                const char *description;
            } cases[] = {{QDate(2027, 1, 5), "Stock count"}, {QDate(2026, 12, 20), "Fair"}};
            for (const auto &c : cases) {
                grid->Grid()->setFocus();
                QTest::keyClick(grid->Grid(), Qt::Key_Insert);
                QTRY_COMPARE(grid->CurrentEditor(), static_cast<QWidget *>(form.dtpXDate));
                form.dtpXDate->setDate(c.date);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                QTRY_COMPARE(grid->CurrentEditor(), static_cast<QWidget *>(form.edtXDayDescr));
                QVERIFY(form.CurrentXDay());
                QCOMPARE(form.CurrentXDay()->Date(), QDateToDateTime(c.date));
                // keyClicks() delivers to the widget it is given, focused or not. Waiting for the
                // focus is what proves that a user's next keystrokes would land in the
                // description.
                QTRY_VERIFY(form.edtXDayDescr->hasFocus());
                QTest::keyClicks(form.edtXDayDescr, QString::fromLatin1(c.description));
                QTest::keyClick(form.edtXDayDescr, Qt::Key_Return);
                // Asks the grid for its current row instead of using the one where typing began,
                // as the row may have moved to the place of its date.
                QCOMPARE(grid->Cells(1, grid->Row()), QString::fromLatin1(c.description));
                QStringList shown;
                for (int r = 1; r < grid->RowCount(); ++r)
                    if (grid->RQObjects(r))
                        shown << grid->Cells(0, r);
                // The cells show dates as year-month-day, so sorting them as text sorts them by
                // date; the grid is in order if the sorted copy is the same.
                QStringList sorted = shown;
                sorted.sort();
                QCOMPARE(shown, sorted);
            }
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(Stored("SELECT exception_date || ' ' || description FROM appt_exception WHERE appt_schedule_name "
                        "= 'Mornings' AND exception_date IN ('20261220', '20270105') ORDER BY exception_date"),
                 (QStringList{"20261220 Fair", "20270105 Stock count"}));
    }

    // A new schedule typed on the blank row; without a task type it cannot be saved, with one it is.
    void newScheduleNeedsATaskType()
    {
        QVERIFY(InWindow([&](TCBApptForm &form) {
            const int blank = form.rqgItems->RowCount() - 1;
            QVERIFY(!form.rqgItems->RQObjects(blank));
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            // Plays the end of an edit without opening an editor: the arguments are the grid, the
            // column, the row, the old text and the new one. After the refusal the same row takes
            // "Nights", so a refused name must leave the row blank.
            form.rqgItems->OnEditDone(form.rqgItems, TCBApptForm::colName, blank, QString(),
                                      QStringLiteral("mornings"));
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{"The name already exists."});
            form.rqgItems->OnEditDone(form.rqgItems, TCBApptForm::colName, blank, QString(),
                                      QStringLiteral("Nights"));
            QCoreApplication::processEvents();
            TCBApptSchedule *nights = form.CurrentSchedule();
            QVERIFY(nights);
            QCOMPARE(nights->DBName(), QStringLiteral("Nights"));
            QCOMPARE(nights->SubAreas().Count(), 0);
            // Naming the new schedule has brought the Schedule tab to the front. OK is then
            // blocked, because a new schedule counts as edited and has no task type yet.
            QCOMPARE(form.pcTime->currentWidget(), form.tsSchedule);
            QVERIFY(!form.btnOK->isEnabled());
            form.rqgItems->HideEditor();
            QVERIFY(form.cbTask->count() > 0);
            // Uses the text of the first task type on offer, whatever it is called, so the test
            // does not depend on the names in the test database. The handler has to find the task
            // that belongs to this text.
            form.rqgItems->OnEditDone(form.rqgItems, TCBApptForm::colTask, form.rqgItems->Row(), QString(),
                                      form.cbTask->itemText(0));
            QVERIFY(nights->Task());
            QVERIFY(form.btnOK->isEnabled());
            form.btnOK->click();
        }));
        QCOMPARE(Stored("SELECT orgarea_name FROM appt_schedule WHERE appt_schedule_name = 'Nights'"),
                 QStringList{"nor"});
    }

    // Today's count and capacity: "~" for an appointment running past midnight; none today is 0; an
    // appointment from before today still in the list is counted with "~".
    void currentViewCountsToday()
    {
        AddCallbacks();
        QVERIFY(InWindow([&](TCBApptForm &form) {
            form.pcTime->setCurrentWidget(form.tsCurrent);
            // Capacity is slots times concurrent appointments for Thursday: 6 times 3 is 18 for
            // Mornings and 6 times 1 is 6 for Evenings, even though Evenings is stopped. Untasked
            // has no spans and so gets 0. Rows is the length of the appointment list, which starts
            // out on today.
            struct TCase
            {
                const char *Schedule;
                const char *Today;
                const char *Hint;
                int Rows;
            } cases[] = {
                {"Mornings", "Today - 2/18", "2 bookings of 18 available bookings today.", 2},
                {"Evenings", "Today - ~1/6", "~1 bookings of 6 available bookings today.", 1},
                {"Untasked", "Today - 0/0", "0 bookings of 0 available bookings today.", 0},
            };
            for (const TCase &c : cases) {
                QVERIFY(Select(form, QString::fromLatin1(c.Schedule)));
                QCOMPARE(form.txtToday->text(), QString::fromLatin1(c.Today));
                QCOMPARE(form.txtToday->toolTip(), QString::fromLatin1(c.Hint));
                QCOMPARE(ApptRows(form), c.Rows);
                // The refresh timer belongs to the current view: it runs there for each schedule,
                // and leaving the tab must stop it, as is checked at the end of this test.
                QVERIFY(form.tmrCurrent->isActive());
            }
            // Past midnight, before the next refresh: Thursday's 10:00 is still in the list.
            QVERIFY(Select(form, QStringLiteral("Mornings")));
            // The clock is moved to Friday 00:05 and UpdateToday() called by hand, in place of
            // waiting for the timer. Mornings has no span on Fridays, hence the capacity of 0. The
            // clock is set back before the tab is changed.
            SetDateTimeClock([] { return QDateTime(QDate(2026, 12, 18), QTime(0, 5)); });
            form.UpdateToday();
            QCOMPARE(form.txtToday->text(), QStringLiteral("Today - ~2/0"));
            SetDateTimeClock([] { return CBApptFormTestNow; });
            form.pcTime->setCurrentWidget(form.tsSettings);
            QVERIFY(!form.tmrCurrent->isActive());
            QVERIFY(!form.rqgAppts->isEnabled());
        }));
    }

    // The list shows the appointments of the timeline's selected days under a caption of the range;
    // F5 reads them again.
    void appointmentsOfTheSelectedDays()
    {
        AddCallbacks();
        QVERIFY(InWindow([&](TCBApptForm &form) {
            form.pcTime->setCurrentWidget(form.tsCurrent);
            QVERIFY(Select(form, QStringLiteral("Mornings")));
            TApptTimeLine *line = form.fmeTimeLine->FTimeLine;
            const TDateTime today = QDateToDateTime(CBApptFormTestNow.date());
            const QString shortDate = QStringLiteral("ddddd");
            // From and To are days counted from today, and To is the end and not the last day: 1
            // to 5 covers 18 to 21 December, so the caption ends with today + 4 and the rows are 1
            // + 0 + 0 + 4 = 5. A range of one day has a caption with one date, and today is
            // written as a word.
            struct TCase
            {
                double From, To;
                QString Caption;
                int Rows;
            } cases[] = {
                {0, 1, QStringLiteral("Appointments: Today"), 2},
                {1, 2, QStringLiteral("Appointments: ") + FormatDateTime(shortDate, today + 1), 1},
                {1, 5,
                 QStringLiteral("Appointments: ") + FormatDateTime(shortDate, today + 1) +
                     QStringLiteral(" - ") + FormatDateTime(shortDate, today + 4),
                 5},
                {0, 7, QStringLiteral("Appointments: Today - ") + FormatDateTime(shortDate, today + 6), 7},
            };
            for (const TCase &c : cases) {
                line->SetSelectedDays(today + c.From, today + c.To);
                QCOMPARE(form.txtAppts->text(), c.Caption);
                QCOMPARE(ApptRows(form), c.Rows);
            }
            // The last case left all seven days selected, so row 1 is the earliest appointment of
            // the week. The headings are the descriptions of the contact data keys and not the
            // keys themselves.
            QStringList heads, cells;
            for (int c = 0; c < form.rqgAppts->ColCount(); ++c)
                heads << form.rqgAppts->Cells(c, 0), cells << form.rqgAppts->Cells(c, 1);
            QCOMPARE(heads, (QStringList{"Phone number", "Start time", "Comment"}));
            QCOMPARE(cells, (QStringList{"111", "20261217 09:00:00", ""}));
            // Put in the database while the window is open, on a day inside the selected range;
            // the window shows it once F5 has made it read again, as row number 8.
            FBed.Host().Exec("INSERT INTO callback_record (orgarea_name, appointment_schedule_name, "
                             "date_time_start, date_time_stop, record_status, outgoing_address) VALUES "
                             "('nor', 'Mornings', '20261220 11:00:00', '20261220 11:20:00', 'open', '9')");
            QTest::keyClick(&form, Qt::Key_F5);
            QCOMPARE(ApptRows(form), 8);
        }));
    }

    // "Edit block" on the timeline for Monday next week, while the view starts today, makes an
    // exception date of that Monday; the weekly pattern stays as it was.
    void timelineEditOfAFutureWeekday()
    {
        QVERIFY(InWindow([&](TCBApptForm &form) {
            form.pcTime->setCurrentWidget(form.tsCurrent);
            TCBApptSchedule *mornings = Select(form, QStringLiteral("Mornings"));
            QVERIFY(mornings);
            TApptTimeLine *line = form.fmeTimeLine->FTimeLine;
            const TDateTime monday = QDateToDateTime(QDate(2026, 12, 21));
            // Seven days from today put Monday 21 December inside the view, so that XOf() gives a
            // point on the timeline.
            line->SetView(QDateToDateTime(CBApptFormTestNow.date()) + 7,
                          QDateToDateTime(CBApptFormTestNow.date()));
            // With a fixed scale of 4 the height of 1 concurrent appointment lies inside the
            // block, which is 2 high. Autoscaling is turned off first, so that it does not choose
            // another height.
            line->SetAutoscale(false);
            line->SetYMax(4);
            // Dates count in days, so 10.0 / 24 is ten o'clock, in the middle of the block from
            // 08:00 to 12:00. PrepareMenu() sets up the menu for this point, and BlockItem() then
            // names the block under it.
            const TDateTime at = monday + 10.0 / 24;
            line->PrepareMenu(QPoint(int(line->XOf(at)), int(line->YOf(1))));
            QCOMPARE(line->BlockItem()->text(), QStringLiteral("Edit block 08:00 - 12:00"));
            // Day 0 is Monday. Its text is kept before the dialog opens and compared afterwards,
            // because an edit that went into the weekly pattern would change every Monday and not
            // just this one.
            const QString week = mornings->GetDay(0)->DBString();
            // The first function opens the dialog and the second works in it. The order matters
            // for tests like this one, as trigger() comes back only when the dialog has been
            // closed by the second function.
            QVERIFY(RunInEditor<TCBApptSetTimeForm>([&] { line->BlockItem()->trigger(); },
                                                    [](TCBApptSetTimeForm &d) {
                                                        QCOMPARE(d.windowTitle(),
                                                                 QStringLiteral("Edit bookable time"));
                                                        d.sedCapacity->SetValue(4);
                                                        d.btnOK->click();
                                                    }));
            QCOMPARE(mornings->GetDay(0)->DBString(), week);
            const int x = mornings->ExceptionDays().IndexOfDate(monday);
            QVERIFY(x >= 0);
            // The exception date starts from the weekly span of that Monday and differs in the
            // number changed in the dialog: 15~08:00~12:00~2~14 has become 15~08:00~12:00~4~14.
            QCOMPARE(mornings->ExceptionDays().GetItem(x)->DBString(), QStringLiteral("15~08:00~12:00~4~14"));
            QVERIFY(XDates(form).contains(QStringLiteral("2026-12-21 ")));
            QVERIFY(form.btnApply->isEnabled());
            form.done(ModalResultOk);
        }));
        QCOMPARE(Stored("SELECT schedule FROM appt_exception WHERE appt_schedule_name = 'Mornings' AND "
                        "exception_date = '20261221'"),
                 QStringList{"15~08:00~12:00~4~14"});
        QCOMPARE(Stored("SELECT schedule_weekday1 FROM appt_schedule WHERE appt_schedule_name = 'Mornings'"),
                 QStringList{"15~08:00~12:00~2~14"});
    }

    // The span dialog's numbers typed past their limits (the keys as the administrator types them, the
    // edit left by Tab): each refused with its limit, the number from before kept (never the typed one cut
    // to its leading digits), and OK stores the span as it was.
    void aSpanNumberPastItsLimitIsRefusedWithItsLimit_data()
    {
        // The edit is given by its object name, which also picks the spin box in the test itself.
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal");
        // Each typed number begins with digits that would be allowed on their own: 30 begins with
        // 3, 70000 with 7000 and 5000 with 500. An edit that merely stopped taking digits at its
        // limit would end up with one of these and fail the comparison with the old number.
        QTest::newRow("Booking horizon") << "sedHorizon" << "30" << "Integer is too large: it can be no larger than 28.";
        QTest::newRow("Concurrent appointments")
            << "sedCapacity" << "70000" << "Integer is too large: it can be no larger than 64000.";
        QTest::newRow("Slot length") << "sedLength" << "5000" << "Integer is too large: it can be no larger than 3600.";
    }
    void aSpanNumberPastItsLimitIsRefusedWithItsLimit()
    {
        QFETCH(QString, edit);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        // Filled in inside the dialog and compared after everything has closed, so that a mismatch
        // does not leave the dialog or the window halfway through its work.
        QStringList shown;
        QString before, after;
        QVERIFY(InWindow([&](TCBApptForm &form) {
            form.pcTime->setCurrentWidget(form.tsCurrent);
            TCBApptSchedule *mornings = Select(form, QStringLiteral("Mornings"));
            QVERIFY(mornings);
            TApptTimeLine *line = form.fmeTimeLine->FTimeLine;
            const TDateTime monday = QDateToDateTime(QDate(2026, 12, 21));
            line->SetView(QDateToDateTime(CBApptFormTestNow.date()) + 7, QDateToDateTime(CBApptFormTestNow.date()));
            line->SetAutoscale(false);
            line->SetYMax(4);
            line->PrepareMenu(QPoint(int(line->XOf(monday + 10.0 / 24)), int(line->YOf(1))));
            QVERIFY(RunInEditor<TCBApptSetTimeForm>([&] { line->BlockItem()->trigger(); }, [&](TCBApptSetTimeForm &d) {
                // A name other than the first two falls through to sedLength; the check of the
                // object name right after it catches a row in the data table with a misspelt name.
                TSpinEdit *spin = edit == QLatin1String("sedHorizon")    ? d.sedHorizon
                                  : edit == QLatin1String("sedCapacity") ? d.sedCapacity
                                                                         : d.sedLength;
                QCOMPARE(spin->objectName(), edit);
                // A widget gets the keyboard focus only in an active window, so without this wait
                // the focus check below could fail for reasons that have nothing to do with the
                // spin box.
                d.activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(&d));
                before = spin->text();
                spin->setFocus(Qt::TabFocusReason);
                QTRY_VERIFY(spin->hasFocus());
                spin->selectAll();
                // Clears earlier texts so that the refusal is the one text found later, and queues
                // the answer before the keys are sent, since the message box would otherwise wait
                // for somebody to close it.
                MessageBoxHook::Reset();
                MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
                QTest::keyClicks(spin, typed);
                QTest::keyClick(spin, Qt::Key_Tab);
                // The texts and the number are read once the focus has moved on, so a refusal
                // given on leaving the edit is among them and the old number is back.
                QTRY_VERIFY(!spin->hasFocus());
                shown = MessageBoxHook::ShownTexts();
                after = spin->text();
                MessageBoxHook::Reset();
                d.btnOK->click();
            }));
            form.done(ModalResultOk);
        }));
        QCOMPARE(shown, QStringList{refusal});
        QCOMPARE(after, before);
        // OK makes an exception date of that Monday even though no number changed; its span is
        // therefore the same as the weekly one, with 2 concurrent appointments and a horizon of 14
        // days.
        QCOMPARE(Stored("SELECT schedule FROM appt_exception WHERE appt_schedule_name = 'Mornings' AND "
                        "exception_date = '20261221'"),
                 QStringList{"15~08:00~12:00~2~14"});
    }

    // Holidays fetched twice with overwrite off: the first fetch adds the missing days without bookable
    // time, the second adds nothing and asks whether to change the settings.
    void holidaysTwiceWithoutOverwrite()
    {
        QVERIFY(InWindow([&](TCBApptForm &form) {
            QVERIFY(Select(form, QStringLiteral("Mornings")));
            form.pcTime->setCurrentWidget(form.tsSchedule);
            QVERIFY(form.txtHolidays->text().contains(QStringLiteral("<a ")));
            // Emits the label's signal instead of clicking, so the test need not know where in the
            // text the link is drawn. This first time the settings dialog opens; the second fetch
            // below goes through the menu handler and does not wait for a dialog.
            QVERIFY(RunInEditor<THolidayFetchSettingsForm>(
                [&] { emit form.txtHolidays->linkActivated(QStringLiteral("holidays")); },
                [](THolidayFetchSettingsForm &d) {
                    d.cbCountry->setCurrentIndex(3);
                    d.rbCurrent->setChecked(true);
                    d.btnOK->click();
                }));
            // Two days are added, both after today and in the current year. Christmas Eve keeps
            // its own description, and the new dates stand in their places between the old ones.
            QCOMPARE(XDates(form),
                     (QStringList{"2026-12-01 Past day", "2026-12-24 Christmas Eve", "2026-12-25 Juldagen",
                                  "2026-12-26 Annandag jul", "2026-12-31 New Year's Eve"}));
            TCBApptSchedule *mornings = form.CurrentSchedule();
            // A fetched holiday is a day without spans and so closes the day for booking.
            // Christmas Eve still has its span from 10:00 to 11:00, which shows that an existing
            // date was not overwritten.
            QCOMPARE(mornings->DayForDate(QDateToDateTime(QDate(2026, 12, 25)))->Spans().Count(), 0);
            QCOMPARE(mornings->DayForDate(QDateToDateTime(QDate(2026, 12, 24)))->DBString(),
                     QStringLiteral("30~10:00~11:00~1~0"));
            // No is the answer to the question whether to change the settings; Yes would lead on
            // to the settings dialog, which nothing here would operate.
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            form.miHolidaysClick();
            QCOMPARE(MessageBoxHook::ShownTexts(),
                     QStringList{
                         "No holidays were added or changed with the current setings.\r\nWould you like to "
                         "change the settings and try again?"});
            QCOMPARE(XDates(form).size(), 5);
            form.done(ModalResultOk);
        }));
        // The two spaces in the expected texts enclose the empty schedule column. The condition
        // leaves out Christmas Eve, whose schedule is not empty, and the dates before it.
        QCOMPARE(
            Stored("SELECT exception_date || ' ' || schedule || ' ' || description FROM appt_exception WHERE "
                   "appt_schedule_name = 'Mornings' AND exception_date > '20261224' ORDER BY exception_date"),
            (QStringList{"20261225  Juldagen", "20261226  Annandag jul", "20261231  New Year's Eve"}));
    }

    // One of three edited schedules refused by the server: its line is shown, the other two are saved
    // and the window stays open with it unsaved.
    void oneRefusedSaveAmongThree()
    {
        QVERIFY(InWindow([&](TCBApptForm &form) {
            form.pcTime->setCurrentWidget(form.tsSettings);
            for (const char *name : {"Mornings", "Evenings", "Untasked"}) {
                TCBApptSchedule *s = Select(form, QString::fromLatin1(name));
                QVERIFY(s);
                form.memComment->setPlainText(QStringLiteral("Checked"));
                // Untasked gets the first task type on offer, since a missing one would block
                // saving before the server is asked at all. It is set on the object directly, so
                // the buttons have to be updated by hand.
                if (!s->Task()) {
                    s->SetTask(form.FSchedules->Tasks()->GetItem(0));
                    form.UpdateButtons();
                }
            }
            // One call is let through and the next one refused, after which the fault is used up.
            // With three schedules to save, the refusal falls on the second, which also shows that
            // saving goes on after a failure.
            TSpFault fault;
            fault.ResultCode = 2000;
            fault.Skip = 1;
            fault.Times = 1;
            FBed.Host().InjectFault(QStringLiteral("ApptScheduleChange4"), fault);
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            // The window is asked to close as with OK but stays visible, because one schedule
            // could not be saved.
            form.done(ModalResultOk);
            QVERIFY(form.isVisible());
            const QStringList shown = MessageBoxHook::ShownTexts();
            QCOMPARE(shown.size(), 1);
            const QStringList lines = shown.value(0).split(QLatin1Char('\n'));
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.value(0).contains(QStringLiteral(" - The change could not be saved because: ")),
                     qPrintable(lines.value(0)));
            // The line begins with the name of the refused schedule, followed by " - ". The name
            // is taken from the message, so the test does not depend on the order in which the
            // window saves.
            const QString refused = lines.value(0).section(QStringLiteral(" - "), 0, 0);
            QCOMPARE(form.CurrentSchedule()->GuiName(), refused);
            QVERIFY(!form.CurrentSchedule()->IsSaved());
            // Counts on the objects in the window, while the queries that follow look at the
            // table; both must agree on which two schedules were saved.
            int saved = 0;
            for (int i = 0; i < form.FSchedules->Count(); ++i)
                saved += form.FSchedules->GetItem(i)->IsSaved() ? 1 : 0;
            QCOMPARE(saved, 2);
            QCOMPARE(Stored("SELECT appt_schedule_name FROM appt_schedule WHERE comment = 'Checked' AND "
                            "appt_schedule_name <> '" +
                            refused + "'")
                         .size(),
                     2);
            QCOMPARE(Stored("SELECT comment FROM appt_schedule WHERE appt_schedule_name = '" + refused + "'"),
                     QStringList{""});
            FBed.Host().ClearFaults();
        }));
    }

    // The report: the area, each listed schedule with its settings and days; no "Exceptions" heading
    // without exception dates; a span with trailing minutes ends with them in brackets.
    void theReport()
    {
        // Sixty minutes in slots of 25 give 2 slots and 10 minutes left over; 2 slots of 2 make
        // the 4 possible bookings in the report. Cancelling is allowed and rescheduling is not
        // set, so the report must tell Yes from No. The row is added before the window opens, so
        // that it is listed.
        FBed.Host().Exec(
            "INSERT INTO appt_schedule (appt_schedule_name, orgarea_name, errand_id, "
            "schedule_weekday1, booking_enabled, booking_disabled_last_date, "
            "cancelling_enabled) VALUES ('Trailing', 'nor', '5', '25~09:00~10:00~2~3', 1, '', 1)");
        QVERIFY(InWindow([&](TCBApptForm &form) {
            QVERIFY(Select(form, QStringLiteral("Trailing")));
            QString text;
            QVERIFY(RunInEditor<TRichTextForm>(
                [&] { form.btnReport->click(); },
                [&](TRichTextForm &r) {
                    QCOMPARE(r.windowTitle(), QStringLiteral("Callback appointment schedule"));
                    text = r.RichEdit()->toPlainText();
                    // The picture is taken only when the variable names a directory; an ordinary
                    // run checks the text alone.
                    const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
                    if (!dir.isEmpty()) {
                        r.resize(820, 640);
                        QVERIFY(r.grab().save(QDir(dir).filePath(QStringLiteral("appt-report.png"))));
                    }
                }));
            QVERIFY(text.startsWith(QStringLiteral("Organisation area: North\n")));
            // What stands before the first "Schedule: " is the heading with the area and is
            // dropped. Four sections remain, for the three schedules from init() and the one added
            // here.
            QStringList sections = text.split(QStringLiteral("Schedule: "));
            sections.removeFirst();
            QCOMPARE(sections.size(), 4);
            // The name must be followed by a line break, so a schedule whose name merely begins
            // the same way is not taken. An unknown name gives an empty text; the contains()
            // checks on Trailing make sure that its section was found, which the check for no
            // exceptions alone would not.
            const auto section = [&](const QString &Name) {
                for (const QString &s : sections)
                    if (s.startsWith(Name + QLatin1Char('\n')))
                        return s;
                return QString();
            };
            const QString trailing = section(QStringLiteral("Trailing"));
            QVERIFY(!trailing.contains(QStringLiteral("Exceptions")));
            QVERIFY(trailing.contains(
                QStringLiteral("Allow cancel appointment:\tYes\nAllow reschedule appointment:\tNo")));
            QVERIFY(trailing.contains(QStringLiteral("Monday, Possible bookings:\t4\n")));
            QVERIFY2(trailing.contains(QString::fromUtf8(
                         "  09:00\u201310:00  Concurrent appointments:\t2  Slot length:\t25 "
                         "minutes  Booking horizon:\t3 days  Slots:\t2 (10 trailing "
                         "minutes)\n")),
                     qPrintable(trailing));
            const QString mornings = section(QStringLiteral("Mornings"));
            QVERIFY(mornings.contains(QStringLiteral("\nExceptions\n")));
            QVERIFY(mornings.contains(QStringLiteral("Subareas:\t")));
            QVERIFY(
                section(QStringLiteral("Evenings")).contains(QStringLiteral("Stopped until further notice")));
        }));
    }

    // A span selected in Today, then the day it shows edited on the Schedule tab (the week frame for a
    // weekday, the exception-date frame for an exception date) so that the span is cut out: back on the
    // current view, Page Down and Page Up read no freed span (the sanitizers see any read).
    void todayLetsGoOfASpanTheScheduleTabFreed()
    {
        // Thursday 17 December uses the weekly pattern, Christmas Eve its exception date. Each is
        // run with both keys in a window of its own, so the four runs do not affect one another
        // through an already removed span.
        const struct
        {
            const char *What;
            QDate Today;
            bool Exception;
        } cases[] = {{"a weekday", QDate(2026, 12, 17), false}, {"an exception date", QDate(2026, 12, 24), true}};
        for (const auto &c : cases) {
            for (const Qt::Key key : {Qt::Key_PageDown, Qt::Key_PageUp}) {
                // The clock keeps its function after this pass of the loop has ended, so now is
                // copied into it and not referred to.
                const QDateTime now(c.Today, QTime(10, 0));
                SetDateTimeClock([now] { return now; });
                QVERIFY(InWindow([&](TCBApptForm &form) {
                    QVERIFY(Select(form, QStringLiteral("Mornings")));
                    form.pcTime->setCurrentWidget(form.tsCurrent);
                    TApptGrid *today = form.fmeToday->FGrid;
                    QVERIFY2(today->Day(), c.What);
                    // From no selection, Page Down goes to a span of the day. This gives Today the
                    // pointer that the edit on the other tab then makes invalid.
                    QTest::keyClick(today, Qt::Key_PageDown);
                    QVERIFY2(today->Span(), c.What);
                    form.pcTime->setCurrentWidget(form.tsSchedule);
                    TCBApptFrame *editor = form.fmeWeek;
                    if (c.Exception) {
                        for (int r = 1; r < form.rqgXDays->RowCount(); ++r)
                            if (form.rqgXDays->Cells(0, r) == c.Today.toString(Qt::ISODate))
                                form.rqgXDays->SelectRow(r);
                        // Both frames hold the same day object. That is why a span removed on the
                        // Schedule tab also disappears from under the grid in Today.
                        QCOMPARE(form.fmeXDay->FGrid->Day(), today->Day());
                        editor = form.fmeXDay;
                    }
                    // The week frame has a column for each weekday from Monday on, so Thursday,
                    // day 4, is column 3; the exception date frame shows its one day in column 0.
                    const int column = c.Exception ? 0 : c.Today.dayOfWeek() - 1;
                    // Start() is in minutes and a row is half an hour: 09:00 is 540 / 30 = row 18,
                    // and 10:00 is row 20. The comparison that follows makes sure that both grids
                    // have the same span selected before it is cut out.
                    editor->FGrid->SetCell(QPoint(column, today->Span()->Start() / 30));
                    QCOMPARE(editor->FGrid->Span(), today->Span());
                    const bool cut = RunInEditor<TCBApptSetTimeForm>([&] { editor->EditSpan(false); },
                                                                     [](TCBApptSetTimeForm &d) {
                                                                         d.rbClosed->setChecked(true);
                                                                         d.btnOK->click();
                                                                     });
                    QVERIFY2(cut, c.What);
                    form.pcTime->setCurrentWidget(form.tsCurrent);
                    QTest::keyClick(today, key);
                    // After the key Today may have no span selected, or one that its day still
                    // contains. Anything else would be a pointer left over from before the edit.
                    QVERIFY2(!today->Span() || today->Day()->Spans().IndexOfSpan(today->Span()) >= 0, c.What);
                }));
            }
        }
        SetDateTimeClock([] { return CBApptFormTestNow; });
    }

    // The help windows: "?" on the timeline and the schedule control's help each open one window, found
    // again by its name.
    void helpWindows()
    {
        QVERIFY(InWindow([&](TCBApptForm &form) {
            QVERIFY(Select(form, QStringLiteral("Mornings")));
            form.pcTime->setCurrentWidget(form.tsCurrent);
            QVERIFY(form.fmeTimeLine->btnHelp->isVisibleTo(form.fmeTimeLine));
            // Counts visible top-level windows with this object name, so a second help window
            // opened instead of finding the first again gives 2 and fails the test.
            const auto named = [](const QString &Name) {
                QList<QWidget *> found;
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (w->objectName() == Name && w->isVisible())
                        found << w;
                return found;
            };
            // The help is asked for twice, by key and by button, and one window is expected. The
            // week and Today grids share a help window in the same way further down.
            QTest::keyClick(form.fmeTimeLine->FTimeLine, Qt::Key_Question, Qt::NoModifier);
            form.fmeTimeLine->btnHelp->click();
            QCOMPARE(named(QStringLiteral("timelinehelp")).size(), 1);
            QCOMPARE(named(QStringLiteral("timelinehelp")).value(0)->windowTitle(),
                     QStringLiteral("Help for the timeline"));
            auto *help = qobject_cast<TToolHelpForm *>(named(QStringLiteral("timelinehelp")).value(0));
            QVERIFY(help && help->HelpText().startsWith(QStringLiteral("Using the mouse:")));
            form.fmeWeek->FGrid->OnHelp(form.fmeWeek->FGrid);
            form.fmeToday->FGrid->OnHelp(form.fmeToday->FGrid);
            QCOMPARE(named(QStringLiteral("apptframehelp")).size(), 1);
            QCOMPARE(named(QStringLiteral("apptframehelp")).value(0)->windowTitle(),
                     QStringLiteral("Help for the schedule control"));
            // The help windows are windows of their own and not part of the form, so they are
            // closed here to keep them from being counted or getting the focus in a later test.
            for (QWidget *w : named(QStringLiteral("apptframehelp")) + named(QStringLiteral("timelinehelp")))
                w->close();
        }));
    }

    // The timeline's view and scale come back at the next opening, the start never before today.
    void theTimelineRemembered()
    {
        const TDateTime today = QDateToDateTime(CBApptFormTestNow.date());
        QVERIFY(InWindow([&](TCBApptForm &form) {
            form.fmeTimeLine->SetViewStart(today + 3);
            form.fmeTimeLine->SetViewLength(7);
            form.fmeTimeLine->SetAutoscale(false);
            form.fmeTimeLine->SetYMax(6);
        }));
        // The start saved is 20 December. Opened again on the same day it comes back as it is;
        // five days later, on the 22nd, it has passed and the view starts on that day instead.
        // Length, autoscale and scale are the same in both cases.
        const struct
        {
            QDate Today;
            TDateTime Start;
        } cases[] = {{CBApptFormTestNow.date(), today + 3}, {CBApptFormTestNow.date().addDays(5), today + 5}};
        for (const auto &c : cases) {
            SetDateTimeClock([&] { return QDateTime(c.Today, QTime(9, 0)); });
            QVERIFY(InWindow([&](TCBApptForm &form) {
                QCOMPARE(form.fmeTimeLine->GetViewStart(), c.Start);
                // The length is a floating-point number of days that has been stored and read
                // back, so a tiny difference is allowed.
                QVERIFY(std::abs(form.fmeTimeLine->GetViewLength() - 7) < 1e-9);
                QVERIFY(!form.fmeTimeLine->GetAutoscale());
                QCOMPARE(form.fmeTimeLine->GetYMax(), 6);
            }));
        }
    }

    // "[Without subarea]" lists the schedules without sub areas; a new one made there gets none.
    void withoutSubareaListsAndCreatesWithoutSubAreas()
    {
        QVERIFY(InWindow([&](TCBApptForm &form) {
            const int none = form.AreaFilter->cbSubArea->findText(NoSubAreaText);
            QVERIFY(none >= 0);
            form.AreaFilter->ChooseSubIndex(none);
            // Mornings is missing because it belongs to a sub area. The new schedule must have
            // none either, or it would vanish from this list as soon as it was made, which the
            // last comparison checks.
            QCOMPARE(Names(form), (QStringList{"Evenings", "Untasked"}));
            const int blank = form.rqgItems->RowCount() - 1;
            form.rqgItems->OnEditDone(form.rqgItems, TCBApptForm::colName, blank, QString(),
                                      QStringLiteral("Late"));
            QCoreApplication::processEvents();
            TCBApptSchedule *late = form.CurrentSchedule();
            QVERIFY(late);
            QCOMPARE(late->DBName(), QStringLiteral("Late"));
            QCOMPARE(late->SubAreas().Count(), 0);
            QCOMPARE(Names(form), (QStringList{"Evenings", "Late", "Untasked"}));
        }));
    }

    // Makes pictures for people to look at and tests little by itself, so it is skipped unless the
    // variable names a directory.
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR not set");
        AddCallbacks();
        QVERIFY(InWindow([&](TCBApptForm &form) {
            // The starting size: every column shown whole.
            QVERIFY(Select(form, QStringLiteral("Mornings")));
            // Lets pending events finish after the change of tab, so that the picture shows the
            // page as it is laid out in the end.
            const auto shoot = [&](QWidget *Page, const QString &Name) {
                form.pcTime->setCurrentWidget(Page);
                SettleEvents();
                QVERIFY(form.grab().save(QDir(dir).filePath(Name)));
            };
            form.rqgXDays->SelectRow(2);
            form.pcTime->setCurrentWidget(form.tsCurrent);
            form.fmeTimeLine->SetViewLength(7);
            shoot(form.tsCurrent, QStringLiteral("appt-current-view.png"));
            shoot(form.tsSchedule, QStringLiteral("appt-schedule-page.png"));
            shoot(form.tsSettings, QStringLiteral("appt-settings.png"));
        }));
    }
};

// Supplies main() with an application object for the widgets. As the class with Q_OBJECT stands in
// this source file and not in a header, its generated code has to be included after it.
QTEST_MAIN(TCBApptFormAdminTest)
#include "cbapptform_admin_qtest.moc"
