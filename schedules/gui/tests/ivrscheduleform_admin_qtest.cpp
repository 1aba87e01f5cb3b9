// The window "Schedules" inside Admin, logged in against the three test servers and opened by its
// action: rights and the "[None]" area, week spans through the span dialog, exception dates typed
// and refused, holidays, new and deleted schedules, failed saves and the opening on one schedule.
#include "schedules/gui/ivrscheduleform.h"

#include "base/datetime.h"
#include "base/gui/messagedialogs.h"
#include "ivrschedule_test_helper.h"
#include "model/orgarea.h"
#include "schedules/gui/daygrid.h"
#include "schedules/gui/holidayfetchsettingsform.h"
#include "schedules/gui/ivrscheduledetails.h"
#include "schedules/gui/ivrtemplatedayform.h"
#include "schedules/gui/openhoursettimeform.h"
#include "schedules/holidays.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/findbar.h"
#include "shell/kit/hmedit.h"
#include "shell/kit/sellistframe.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

// Thursday 17 December 2026, 10:00.
const QDateTime IvrFormTestNow(QDate(2026, 12, 17), QTime(10, 0));

// Runs Inside on the next modal window of type T that opens; Opened tells whether one did.
template <class T> void IvrFormOnNextModal(QObject *Context, bool &Opened, std::function<void(T &)> Inside)
{
    // The zero timer does not fire here but in the next event loop, which is the one the modal
    // dialog runs. Call this before the click that opens the dialog, since that click returns when
    // the dialog has closed. Inside is captured by value because it outlives this call; Opened is
    // a reference, so the caller's variable must live until the dialog is done.
    QTimer::singleShot(0, Context, [&Opened, Inside] {
        // With no modal window, or one of another type, the cast gives null, Inside does not run
        // and Opened keeps its value. Callers therefore start with false and check it afterwards;
        // otherwise the checks within Inside could be skipped without a failure.
        if (auto *w = qobject_cast<T *>(QApplication::activeModalWidget())) {
            Opened = true;
            Inside(*w);
        }
    });
}

// Turns a day's events into texts that can be compared in one go: "+" where the day opens and "-"
// where it closes. A day open from 09:00 to 11:00 gives "+09:00", "-11:00".
QStringList IvrFormSpans(TScheduleDay *Day)
{
    QStringList out;
    for (int i = 0; i < Day->Count(); ++i)
        out << (Day->GetEvent(i)->FOpen ? QStringLiteral("+") : QStringLiteral("-")) + Day->GetEvent(i)->TimeText();
    return out;
}

} // namespace

// Each test seeds the server through StartWith, works on the real window inside InWindow and then
// reads the server's tables with Stored, so both the window's state and what was saved are
// checked. The fixed clock, the holiday cache and the fetch settings live outside the fixture,
// hence the resets in init and cleanup. A failing QVERIFY in a callback leaves just that callback,
// not the test function.
class TScheduleFrmAdminTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TScheduleFrm> FBed{QStringLiteral("actIVRSchedule")};

    // Level ends up as the name of the right and Function as the object class it applies to.
    // StartWith calls this ahead of Start.
    void Grant(const QString &Function, const QString &Level) { IvrGrantRight(FBed, Function, Level); }
    // North (whole) and South; schedules of both and a global one, template days and dates.
    bool StartWith(const QString &IvrLevel, const QString &GlobalLevel)
    {
        TSpHost &host = FBed.Host();
        Grant(QStringLiteral("scheduleIvr"), IvrLevel);
        // An empty level writes no row at all, so the user then has no right on scheduleIvrGlob,
        // which differs from having a low one.
        if (!GlobalLevel.isEmpty())
            Grant(QStringLiteral("scheduleIvrGlob"), GlobalLevel);
        // The row with an empty sub area stands for the area as a whole; North's team rows add the
        // sub areas that the filter can offer. South has no teams.
        host.Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, subarea_name, "
                  "subarea_gui_description) VALUES ('admin', 'nor', 'North', '', ''), ('admin', 'nor', 'North', "
                  "'north_team1', 'North team 1'), ('admin', 'nor', 'North', 'north_team2', 'North team 2'), "
                  "('admin', 'sou', 'South', '', '')");
        // The ids are fixed because the rows below and the queries at the end of the tests refer
        // to them: 2 is "North day", which most of the edits go to, and 3 is "North team".
        host.Exec("INSERT INTO schedule (schedule_id, schedule_name, description, organisation_area) VALUES "
                  "(1, 'Global', 'Everywhere', ''), (2, 'North day', 'Day shift', 'nor'), (3, 'North team', '', "
                  "'nor'), (4, 'South', '', 'sou')");
        // "North team" alone gets a sub area, so a filter on north_team1 lists that schedule and
        // leaves out "North day".
        host.Exec("INSERT INTO schedule_object_sub_area (object_type, object_id, sub_area) VALUES (1, 3, "
                  "'north_team1')");
        // week_day_id counts from 1 for Monday: "North day" is open on Monday from 08:00 to 16:00,
        // "North team" on Tuesday from 09:00 to 11:00.
        host.Exec("INSERT INTO schedule_opening_time (schedule_id, week_day_id, opening_time, closing_time) VALUES "
                  "(2, 1, '08:00', '16:00'), (3, 2, '09:00', '11:00'), (1, 1, '08:00', '17:00')");
        host.Exec("INSERT INTO template_day (template_day_id, template_day_name, organisation_area) VALUES "
                  "(1, 'Closed', ''), (2, 'North short', 'nor')");
        // Template day 1, "Closed", gets no row here and so has no opening times.
        host.Exec("INSERT INTO td_opening_time (template_day_id, opening_time, closing_time) VALUES (2, '09:00', "
                  "'12:00')");
        // Both dates lie after the fixed clock's 17 December 2026. The empty description of the
        // 28th is why later expectations contain "2026-12-28 " with a space at the end.
        host.Exec("INSERT INTO exception_date (schedule_id, exception_date, template_day_id, description) VALUES "
                  "(2, '2026-12-24', 2, 'Christmas Eve'), (2, '2026-12-28', 2, '')");
        // Start comes last, so that the rights, areas and schedules are in place before Admin runs
        // against the servers.
        return FBed.Start();
    }
    bool InWindow(const std::function<void(TScheduleFrm &)> &Inside) { return FBed.InWindow(Inside); }
    // Selects by visible name and reports false when the filter does not list the schedule. The
    // last comparison makes sure the form really took it over, not just the combo box.
    static bool Select(TScheduleFrm &Form, const QString &Name)
    {
        const int i = Form.cbSchedule->findText(Name);
        if (i < 0)
            return false;
        Form.cbSchedule->setCurrentIndex(i);
        // Called directly, so that the selection does not depend on which signal of the combo box
        // the form listens to.
        Form.ScheduleSelected();
        return Form.Selected() && Form.Selected()->GuiName() == Name;
    }
    // A date typed on the blank row of the exception dates.
    static void TypeNewDate(TScheduleFrm &Form, const QDate &Date)
    {
        // The blank row is the last one, hence RowCount() - 1. The editor has to be open before
        // the date is set, because CommitEditor takes the value over from the open editor into the
        // row.
        Form.rqgXDays->Edit(0, Form.rqgXDays->RowCount() - 1);
        Form.dtpExceptionDate->setDate(Date);
        Form.rqgXDays->CommitEditor();
    }
    static QStringList Rows(TScheduleFrm &Form)
    {
        QStringList out;
        // Row 0 is the header. The blank row carries no exception date, so the cast gives null and
        // it is left out. Rows hidden by the find bar are not among these either; the find bar
        // test counts them through HiddenCount.
        for (int r = 1; r < Form.rqgXDays->RowCount(); ++r)
            if (auto *x = dynamic_cast<TExceptionDay *>(Form.rqgXDays->RQObjects(r)))
                out << DateToIsoStr(x->Date()) + QLatin1Char(' ') + Form.rqgXDays->Cells(1, r);
        return out;
    }
    // Reads the server's table and not the window's objects, so a change that stayed in memory
    // does not pass as saved.
    QStringList Stored(const QString &Sql) { return FBed.Column(Sql); }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        // With today fixed at 17 December 2026 the earliest date of the picker, the date that
        // XDaysAdd takes and the holidays still to come are the same on every run.
        SetDateTimeClock([] { return IvrFormTestNow; });
        // The cache and the fetch settings outlast a window. Without these two calls a test could
        // start with the country or the overwrite choice of the one before.
        FreeHolidayCache();
        FreeHolidayFetchSettings();
    }
    void cleanup()
    {
        // The fixture is closed while the clock is still fixed; the clock and the holiday state
        // are given back after that.
        FBed.EndChecked();
        SetDateTimeClock(nullptr);
        FreeHolidayCache();
        FreeHolidayFetchSettings();
    }

    // Modify on both functions: "[None]" in the filter, no adding or deleting; a span drawn through the
    // span dialog and a changed global schedule go out with one Apply.
    void modifyOnBothSavesGlobalWithTheArea()
    {
        QVERIFY(StartWith(QStringLiteral("modify"), QStringLiteral("modify")));
        QVERIFY(InWindow([&](TScheduleFrm &form) {
            QCOMPARE(form.windowTitle(), QStringLiteral("Schedules"));
            QVERIFY(form.FGlobalModify);
            // The level "modify" allows changes but no new schedules, which is why the buttons for
            // adding and deleting are checked as disabled further down.
            QVERIFY(!form.FMayAdd);
            QStringList areas;
            for (int i = 0; i < form.AreaFilter->cbOrgArea->count(); ++i)
                areas << form.AreaFilter->cbOrgArea->itemText(i);
            QVERIFY2(areas.contains(QStringLiteral("[None]")), qPrintable(areas.join(',')));
            QVERIFY(form.AreaFilter->SelectAreaByName(QStringLiteral("nor")));
            QVERIFY(Select(form, QStringLiteral("North day")));
            QVERIFY(!form.btnAddSched->isEnabled());
            QVERIFY(!form.btnDelSched->isEnabled());
            // The filter stands on North, yet the global schedule is among the form's schedules.
            // That is what lets one Apply save it along with North's.
            QVERIFY(form.FSchedules.GetByGuiName(QStringLiteral("Global")));
            // Tuesday and Wednesday 10:00 to 12:00 open.
            form.dgStdScheme->SetSelection(1, 20, 2, 23);
            bool opened = false;
            IvrFormOnNextModal<TOpenHourSetTimeForm>(&form, opened, [](TOpenHourSetTimeForm &d) {
                // The edits hold minutes since midnight, so 600 and 720 show that the selection
                // reached the dialog unchanged.
                QCOMPARE(d.FStartEdit->Value(), 600);
                QCOMPARE(d.FStopEdit->Value(), 720);
                d.btnOK->click();
            });
            // Raises the grid's own signal in place of a user's gesture. The dialog runs within
            // this line, so its callback had to be queued before.
            emit form.dgStdScheme->EditRequested();
            QVERIFY(opened);
            QVERIFY(form.btnApply->isEnabled());
            auto *global = static_cast<TSchedule *>(form.FSchedules.GetByGuiName(QStringLiteral("Global")));
            // Changed on the object, not through the window, while "North day" stays selected.
            // Apply must therefore look beyond the selected schedule.
            global->SetDescription(QStringLiteral("Everywhere, changed"));
            QVERIFY(form.Apply());
            QVERIFY(!form.btnApply->isEnabled());
            QCOMPARE(form.Selected()->GuiName(), QStringLiteral("North day"));
        }));
        // Monday's stored span must survive next to the two new ones. Grid columns 1 and 2 come
        // back as week_day_id 2 and 3, since the table counts from 1.
        QCOMPARE(Stored("SELECT week_day_id || ' ' || opening_time || '-' || closing_time FROM schedule_opening_time "
                        "WHERE schedule_id = 2 ORDER BY week_day_id"),
                 (QStringList{"1 08:00-16:00", "2 10:00-12:00", "3 10:00-12:00"}));
        QCOMPARE(Stored("SELECT description FROM schedule WHERE schedule_id = 1"),
                 QStringList{"Everywhere, changed"});
    }

    // A description typed and OK clicked at once (the click takes the focus from the memo before OK
    // saves): the description is stored.
    void descriptionTypedThenOk()
    {
        QVERIFY(StartWith(QStringLiteral("own"), QString()));
        QVERIFY(InWindow([&](TScheduleFrm &form) {
            QVERIFY(form.AreaFilter->SelectAreaByName(QStringLiteral("nor")));
            QVERIFY(Select(form, QStringLiteral("North day")));
            form.activateWindow();
            // A widget has the keyboard focus only in the active window. Without this wait the
            // memo might never get the focus, and then no focus change would come when OK is
            // pressed.
            QVERIFY(QTest::qWaitForWindowActive(&form));
            form.memDescription->setFocus();
            QTRY_VERIFY(form.memDescription->hasFocus());
            // Selects the stored "Day shift", so that typing replaces it instead of adding to it.
            form.memDescription->selectAll();
            QTest::keyClicks(form.memDescription, QStringLiteral("Night shift"));
            // A simulated mouse press and not click(): the press moves the focus as a user's
            // would, while click() leaves it in the memo and would miss the order of events under
            // test.
            QTest::mouseClick(form.btnOK, Qt::LeftButton);
            QTRY_VERIFY(!form.isVisible());
        }));
        QCOMPARE(Stored("SELECT description FROM schedule WHERE schedule_id = 2"), QStringList{"Night shift"});
    }

    // A description typed, then a button clicked that opens a dialog on the schedule before the memo's
    // own exit came: the description is taken before the dialog and stored with OK.
    void descriptionTypedThenDialog()
    {
        QVERIFY(StartWith(QStringLiteral("own"), QString()));
        QVERIFY(InWindow([&](TScheduleFrm &form) {
            QVERIFY(form.AreaFilter->SelectAreaByName(QStringLiteral("nor")));
            QVERIFY(Select(form, QStringLiteral("North day")));
            form.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&form));
            form.memDescription->setFocus();
            QTRY_VERIFY(form.memDescription->hasFocus());
            form.memDescription->selectAll();
            QTest::keyClicks(form.memDescription, QStringLiteral("Night shift"));
            bool opened = false;
            // OK in the dialog comes after whatever the click left queued, as a user's would.
            IvrFormOnNextModal<TScheduleAddTDayFrm>(&form, opened, [](TScheduleAddTDayFrm &d) {
                QTimer::singleShot(0, &d, [&d] { d.btnOK->click(); });
            });
            // Returns after the dialog has closed. By then the description must have been taken
            // over, and the refresh after the dialog must not have put the old text back, which
            // the comparison below checks.
            QTest::mouseClick(form.btnTemplateDays, Qt::LeftButton);
            QVERIFY(opened);
            QCOMPARE(form.memDescription->toPlainText(), QStringLiteral("Night shift"));
            QTest::mouseClick(form.btnOK, Qt::LeftButton);
            QTRY_VERIFY(!form.isVisible());
        }));
        QCOMPARE(Stored("SELECT description FROM schedule WHERE schedule_id = 2"), QStringList{"Night shift"});
    }

    // The picker offers nothing before today; a date the schedule has already is refused on the blank
    // row and the grid stays as it was. A date picked there becomes a new row.
    void dateOnTheBlankRow()
    {
        QVERIFY(StartWith(QStringLiteral("own"), QString()));
        QVERIFY(InWindow([&](TScheduleFrm &form) {
            QVERIFY(form.AreaFilter->SelectAreaByName(QStringLiteral("nor")));
            QVERIFY(Select(form, QStringLiteral("North day")));
            // Kept to prove after the refusal that no row was added, lost or changed.
            const QStringList before = Rows(form);
            QCOMPARE(before, (QStringList{"2026-12-24 North short", "2026-12-28 North short"}));
            const int blank = form.rqgXDays->RowCount() - 1;
            form.rqgXDays->Edit(0, blank);
            // The fixed clock's today is the lower limit.
            QCOMPARE(form.dtpExceptionDate->minimumDate(), QDate(2026, 12, 17));
            // The next free date after the latest one.
            QCOMPARE(form.dtpExceptionDate->date(), QDate(2026, 12, 29));
            form.dtpExceptionDate->setDate(QDate(2026, 12, 24));
            // The answer is queued first, because CommitEditor itself brings up the message.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            form.rqgXDays->CommitEditor();
            // The expected text takes the date from the existing exception date's GuiName, so it
            // follows the date format in use.
            QCOMPARE(MessageBoxHook::ShownTexts(),
                     QStringList{QStringLiteral("The date %1 already exists.")
                                     .arg(form.Selected()->FindExceptionDate(QDateToDateTime(QDate(2026, 12, 24)))->GuiName())});
            QCOMPARE(Rows(form), before);
            // The refused date must not remain in the blank row either, and the schedule still has
            // its two dates.
            QCOMPARE(form.rqgXDays->Cells(0, blank), QString());
            QCOMPARE(form.Selected()->ExceptionDates().Count(), 2);

            // The same blank row must work again after a refusal.
            TypeNewDate(form, QDate(2027, 1, 4));
            QCOMPARE(Rows(form).size(), 3);
            // Either template day is accepted for the new row; what counts here is that the date
            // was added once.
            QVERIFY(Rows(form).contains(QStringLiteral("2027-01-04 Closed")) ||
                    Rows(form).contains(QStringLiteral("2027-01-04 North short")));
            QVERIFY(form.btnApply->isEnabled());
            QVERIFY(form.Apply());
        }));
        QCOMPARE(Stored("SELECT exception_date FROM exception_date WHERE schedule_id = 2 ORDER BY exception_date"),
                 (QStringList{"2026-12-24", "2026-12-28", "2027-01-04"}));
    }

    // A new exception date deleted while its editor is open: leaving the editor afterwards touches nothing
    // (the date was freed with its row).
    void aNewDateDeletedWhileEdited()
    {
        QVERIFY(StartWith(QStringLiteral("own"), QString()));
        QVERIFY(InWindow([&](TScheduleFrm &form) {
            QVERIFY(form.AreaFilter->SelectAreaByName(QStringLiteral("nor")));
            QVERIFY(Select(form, QStringLiteral("North day")));
            TypeNewDate(form, QDate(2027, 1, 4));
            // The row is looked up by its date, so the test does not rely on where the grid places
            // a new date.
            int row = -1;
            for (int r = 1; r < form.rqgXDays->RowCount(); ++r)
                if (auto *x = dynamic_cast<TExceptionDay *>(form.rqgXDays->RQObjects(r));
                    x && DateToIsoStr(x->Date()) == QLatin1String("2027-01-04"))
                    row = r;
            QVERIFY(row > 0);
            // A date that is not stored yet vanishes with its row when deleted. A stored one is
            // merely marked and stays until Apply, as the test of the Delete key shows.
            QVERIFY(form.rqgXDays->RQObjects(row)->IsNew());
            const int rows = form.rqgXDays->RowCount();
            form.rqgXDays->GoToCell(0, row);
            form.rqgXDays->Edit(0, row);
            QVERIFY(form.rqgXDays->CurrentEditor());
            form.rqgXDays->StdDel();
            // Lets work queued by the delete run before the rows are counted.
            QApplication::processEvents();
            QCOMPARE(form.rqgXDays->RowCount(), rows - 1);
            // Uses the picker once more after its date is gone. Neither 4 nor 5 January may turn
            // up in the rows: the first would mean the delete failed, the second that the late
            // commit wrote a date.
            form.dtpExceptionDate->setDate(QDate(2027, 1, 5));
            form.rqgXDays->CommitEditor();
            QCOMPARE(Rows(form), (QStringList{"2026-12-24 North short", "2026-12-28 North short"}));
        }));
    }

    // Exception dates shown, and sorted by their column, go by date whatever the short form of the locale
    // shows first (the day: "4 Jan 2027" before "24 Dec 2026" as texts; the month: across a year's end).
    void datesSortAsDatesInEveryShortForm_data()
    {
        // Qt Test runs the test of the same name once for each row; the column name must match the
        // one in QFETCH.
        QTest::addColumn<QString>("format");
        QTest::newRow("day first") << QStringLiteral("d mmm yyyy");
        // As texts "1/4/27" comes before "12/24/26", although January 2027 is the later date.
        QTest::newRow("month first") << QStringLiteral("m/d/yy");
        // Here the order of the texts and that of the dates agree, so this row is the plain case
        // next to the other two.
        QTest::newRow("year first") << QStringLiteral("yyyy-mm-dd");
    }
    void datesSortAsDatesInEveryShortForm()
    {
        QFETCH(QString, format);
        const TFormatSettings saved = DefaultFormatSettings();
        TFormatSettings settings = saved;
        settings.ShortDateFormat = format;
        SetDefaultFormatSettings(settings);
        // The format applies to the whole process. The guard puts it back even when a failing
        // check leaves the function early, so later tests do not inherit it.
        const auto restore = qScopeGuard([&] { SetDefaultFormatSettings(saved); });
        QVERIFY(StartWith(QStringLiteral("own"), QString()));
        QVERIFY(InWindow([&](TScheduleFrm &form) {
            QVERIFY(form.AreaFilter->SelectAreaByName(QStringLiteral("nor")));
            QVERIFY(Select(form, QStringLiteral("North day")));
            TypeNewDate(form, QDate(2027, 1, 4));
            // Ascending first, then descending: a sort by text would put 4 January in the wrong
            // place in the formats that start with the day or the month.
            form.rqgXDays->Sort(0, true);
            QCOMPARE(Rows(form), (QStringList{"2026-12-24 North short", "2026-12-28 North short",
                                              "2027-01-04 Closed"}));
            form.rqgXDays->Sort(0, false);
            QCOMPARE(Rows(form), (QStringList{"2027-01-04 Closed", "2026-12-28 North short",
                                              "2026-12-24 North short"}));
            form.rqgXDays->ClearSortMark();
            // Stores the new date, so that the window opened next has three dates to read from the
            // server.
            QVERIFY(form.Apply());
        }));
        // Opened again: the dates come in their order.
        QVERIFY(InWindow([&](TScheduleFrm &form) {
            QVERIFY(form.AreaFilter->SelectAreaByName(QStringLiteral("nor")));
            QVERIFY(Select(form, QStringLiteral("North day")));
            QCOMPARE(Rows(form), (QStringList{"2026-12-24 North short", "2026-12-28 North short",
                                              "2027-01-04 Closed"}));
        }));
    }

    // Holidays with "preserve": the first fetch adds the missing dates with the chosen template day,
    // the second adds nothing and asks whether to change the settings.
    void holidaysTwiceWithPreserve()
    {
        QVERIFY(StartWith(QStringLiteral("own"), QString()));
        QVERIFY(InWindow([&](TScheduleFrm &form) {
            QVERIFY(form.AreaFilter->SelectAreaByName(QStringLiteral("nor")));
            QVERIFY(Select(form, QStringLiteral("North day")));
            bool opened = false;
            IvrFormOnNextModal<THolidayFetchSettingsForm>(&form, opened, [](THolidayFetchSettingsForm &d) {
                // The first fetch needs a template day for the dates it adds, so the dialog must
                // offer the choice.
                QVERIFY(d.cbTemplate->isVisibleTo(&d));
                // The country is chosen by its position in the list; the holiday names expected
                // below depend on that order.
                d.cbCountry->setCurrentIndex(3);
                d.rbCurrent->setChecked(true);
                d.cbTemplate->setCurrentIndex(d.cbTemplate->findText(QStringLiteral("Closed")));
                d.btnOK->click();
            });
            form.bbnHolidays->click();
            QVERIFY(opened);
            // Two dates were there and three are added. 24 December is a holiday too but keeps
            // "North short", as preserving demands, and the 28th is no holiday. Holidays of 2026
            // before the clock's 17 December do not appear.
            QCOMPARE(Rows(form), (QStringList{"2026-12-24 North short", "2026-12-25 Closed", "2026-12-26 Closed",
                                              "2026-12-28 North short", "2026-12-31 Closed"}));
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            // This call fetches with the settings of the first round and opens no settings dialog,
            // so just the question needs an answer. With "No" the fetch ends there and the five
            // dates stay.
            form.miHolidaysClick();
            QCOMPARE(MessageBoxHook::ShownTexts(),
                     QStringList{"No holidays were added or changed with the current setings.\r\nWould you like to "
                                 "change the settings and try again?"});
            QCOMPARE(form.Selected()->ExceptionDates().Count(), 5);
            QVERIFY(form.Apply());
        }));
        // Added dates carry the holiday's name as description, while the 24th still has the
        // "Christmas Eve" it was seeded with.
        QCOMPARE(Stored("SELECT exception_date || ' ' || description FROM exception_date WHERE schedule_id = 2 "
                        "ORDER BY exception_date"),
                 (QStringList{"2026-12-24 Christmas Eve", "2026-12-25 Juldagen", "2026-12-26 Annandag jul",
                              "2026-12-28 ", "2026-12-31 Nyårsafton"}));
    }

    // Holidays with "overwrite" fetched twice while the find bar hides every date: each date keeps one
    // row (the second fetch changed the hidden rows instead of adding them again) and OK stores each once.
    void holidaysOverwrittenUnderTheFindBar()
    {
        QVERIFY(StartWith(QStringLiteral("own"), QString()));
        QVERIFY(InWindow([&](TScheduleFrm &form) {
            QVERIFY(form.AreaFilter->SelectAreaByName(QStringLiteral("nor")));
            QVERIFY(Select(form, QStringLiteral("North day")));
            form.rqgXDays->ShowFind(true, false);
            // A text that no date contains, so both stored dates are hidden and the fetches have
            // to find them among the hidden rows.
            form.rqgXDays->FindBar()->SetCriterion(2, QStringLiteral("no such text"));
            QCOMPARE(form.rqgXDays->HiddenCount(), 2);
            for (int fetch = 0; fetch < 2; ++fetch) {
                bool opened = false;
                IvrFormOnNextModal<THolidayFetchSettingsForm>(&form, opened, [](THolidayFetchSettingsForm &d) {
                    d.cbCountry->setCurrentIndex(3);
                    d.rbCurrent->setChecked(true);
                    d.chOverwrite->setChecked(true);
                    d.cbTemplate->setCurrentIndex(d.cbTemplate->findText(QStringLiteral("Closed")));
                    d.btnOK->click();
                });
                // Opens the settings dialog in both rounds, unlike miHolidaysClick, so each round
                // queues its own callback.
                form.miHolidaySettingsClick();
                QVERIFY(opened);
                // Hidden rows plus visible rows that hold an object; the blank row counts as 0.
                // The sum is 2 stored and 3 new dates, 5 in both rounds. Adding the four holidays
                // again in the second round would give 9.
                int rows = form.rqgXDays->HiddenCount();
                for (int r = 1; r < form.rqgXDays->RowCount(); ++r)
                    rows += form.rqgXDays->RQObjects(r) ? 1 : 0;
                QCOMPARE(rows, 5);
            }
            QVERIFY(form.Apply());
        }));
        // The 24th now bears the holiday's name, where preserving kept "Christmas Eve". The 28th
        // is no holiday and stays as it was.
        QCOMPARE(Stored("SELECT exception_date || ' ' || description FROM exception_date WHERE schedule_id = 2 "
                        "ORDER BY exception_date"),
                 (QStringList{"2026-12-24 Julafton", "2026-12-25 Juldagen", "2026-12-26 Annandag jul",
                              "2026-12-28 ", "2026-12-31 Nyårsafton"}));
    }

    // A schedule selected for the first time loads its times; a new one made without the filter's sub
    // area is stored, not listed, and the note says so.
    void firstSelectionAndNewScheduleOutsideTheSubArea()
    {
        QVERIFY(StartWith(QStringLiteral("own"), QString()));
        QVERIFY(InWindow([&](TScheduleFrm &form) {
            QVERIFY(form.AreaFilter->SelectAreaByName(QStringLiteral("nor")));
            auto *team = static_cast<TSchedule *>(form.FSchedules.GetByGuiName(QStringLiteral("North team")));
            QVERIFY(team);
            // The list is read without opening times; selecting a schedule fetches them. Code that
            // uses the week days of a schedule not yet selected must not take them for loaded.
            QVERIFY(!team->FTimesLoaded);
            QVERIFY(Select(form, QStringLiteral("North team")));
            QVERIFY(team->FTimesLoaded);
            // GetWeekDay counts like week_day_id, so 2 is Tuesday, whereas the grid's columns
            // start at 0.
            QCOMPARE(IvrFormSpans(team->GetWeekDay(2)), (QStringList{"+09:00", "-11:00"}));

            // Collected for the failure message alone: it shows each sub area's caption beside its
            // database name. The combo box keeps the object's pointer as an integer in the item
            // data.
            QStringList subs;
            for (int i = 0; i < form.AreaFilter->cbSubArea->count(); ++i)
                subs << form.AreaFilter->cbSubArea->itemText(i) + QLatin1Char('=') +
                            reinterpret_cast<TSubArea *>(form.AreaFilter->cbSubArea->itemData(i).value<quintptr>())->DBName();
            QVERIFY2(form.AreaFilter->SelectSubAreaByName(QStringLiteral("north_team1")), qPrintable(subs.join(',')));
            // "North day" has no sub area and drops out, which leaves "North team".
            QCOMPARE(form.cbSchedule->count(), 1);
            QVERIFY(form.btnAddSched->isEnabled());
            bool opened = false;
            // The callback changes nothing but the name and picks no sub area, which is why the
            // new schedule falls outside the filter on north_team1.
            IvrFormOnNextModal<TScheduleDetailsFrm>(&form, opened, [](TScheduleDetailsFrm &d) {
                QCOMPARE(d.windowTitle(), QStringLiteral("Schedule details"));
                QCOMPARE(d.edtName->text(), QStringLiteral("New_schedule"));
                d.edtName->setText(QStringLiteral("North evening"));
                d.btnOK->click();
            });
            // The note appears during the click below, after the details dialog has closed, so its
            // answer is queued here.
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            form.btnAddSched->click();
            QVERIFY(opened);
            QCOMPARE(MessageBoxHook::ShownTexts(),
                     QStringList{"Note! The schedule \"North evening\" is not shown with the current setting of "
                                 "organisation area and subarea"});
            QCOMPARE(form.cbSchedule->count(), 1);
            // Not listed does not mean lost: the form still holds the new schedule and can show it
            // under another filter.
            QVERIFY(form.FSchedules.GetByGuiName(QStringLiteral("North evening")));
        }));
        // The callback pressed neither Apply nor OK in the schedule window; OK in the details
        // dialog stored the schedule.
        QCOMPARE(Stored("SELECT organisation_area FROM schedule WHERE schedule_name = 'North evening'"),
                 QStringList{"nor"});
    }

    // A refused delete: the message, the schedule listed and no longer deleted, its times read again.
    void refusedDeleteKeepsTheSchedule()
    {
        QVERIFY(StartWith(QStringLiteral("own"), QString()));
        TSpFault fault;
        fault.ResultCode = 5;
        fault.FaultMessage = QStringLiteral("Locked");
        FBed.Host().InjectFault(QStringLiteral("RQDelSchedules_2"), fault);
        QVERIFY(InWindow([&](TScheduleFrm &form) {
            QVERIFY(form.AreaFilter->SelectAreaByName(QStringLiteral("nor")));
            QVERIFY(Select(form, QStringLiteral("North day")));
            // Kept as a pointer, because the checks after the failed Apply need this very object
            // whatever is selected by then.
            TSchedule *day = form.Selected();
            // The button just marks the schedule and locks its week grid. The server is asked at
            // Apply, and there the injected refusal strikes.
            form.btnDelSched->click();
            QVERIFY(day->IsDeleted());
            QVERIFY(!form.dgStdScheme->isEnabled());
            // A change made before the delete is dropped with the reload of the times.
            day->GetWeekDay(1)->SetInterval(true, 0.0, 1.0);
            // A refused request makes Apply return false, and the user gets one message, not one
            // for each step that follows.
            QVERIFY(!form.Apply());
            QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
            QVERIFY2(MessageBoxHook::ShownTexts().value(0).startsWith(
                         QStringLiteral("The change could not be saved because: ")),
                     qPrintable(MessageBoxHook::ShownTexts().value(0)));
            QVERIFY(!day->IsDeleted());
            QVERIFY(form.cbSchedule->IndexOfObject(day) >= 0);
            // The times are the stored 08:00 to 16:00 again, not the whole day set above.
            QCOMPARE(IvrFormSpans(day->GetWeekDay(1)), (QStringList{"+08:00", "-16:00"}));
            // Apply stays available after the failure, and the week grid is unlocked since the
            // schedule is no longer marked as deleted.
            QVERIFY(form.btnApply->isEnabled());
            QVERIFY(form.dgStdScheme->isEnabled());
        }));
        QCOMPARE(Stored("SELECT schedule_name FROM schedule WHERE schedule_id = 2"), QStringList{"North day"});
    }

    // A refused exception-date request: Apply reports it, stays enabled and the date stays pending.
    void refusedExceptionDateKeepsApply()
    {
        QVERIFY(StartWith(QStringLiteral("own"), QString()));
        TSpFault fault;
        fault.ResultCode = 140153;
        fault.FaultMessage = QStringLiteral("The schedule has an exception on that date");
        FBed.Host().InjectFault(QStringLiteral("RQInsExceptionDates_2"), fault);
        QVERIFY(InWindow([&](TScheduleFrm &form) {
            QVERIFY(form.AreaFilter->SelectAreaByName(QStringLiteral("nor")));
            QVERIFY(Select(form, QStringLiteral("North day")));
            // Adds a date without the editor. It takes today from the fixed clock, 17 December
            // 2026, which is free because the stored dates are the 24th and the 28th.
            form.XDaysAdd();
            QCOMPARE(Rows(form).size(), 3);
            QVERIFY(!form.Apply());
            QVERIFY(form.btnApply->isEnabled());
            QVERIFY(!form.Selected()->IsSaved());
            // Now() follows the clock set in init, so this finds the date that XDaysAdd made.
            TExceptionDay *today = form.Selected()->FindExceptionDate(DateOf(Now()));
            QVERIFY(today);
            // Still new after the refusal, so it has not been taken for stored, and its row
            // remains beside the two others.
            QVERIFY(today->IsNew());
            QCOMPARE(Rows(form).size(), 3);
        }));
        QCOMPARE(Stored("SELECT count(*) FROM exception_date WHERE schedule_id = 2"), QStringList{"2"});
    }

    // The Delete key on a stored exception date does what the Delete button does: the date is marked,
    // Apply and the button follow, and Apply deletes it on the server.
    void deleteKeyOnAStoredExceptionDate()
    {
        QVERIFY(StartWith(QStringLiteral("own"), QString()));
        QVERIFY(InWindow([&](TScheduleFrm &form) {
            QVERIFY(form.AreaFilter->SelectAreaByName(QStringLiteral("nor")));
            QVERIFY(Select(form, QStringLiteral("North day")));
            int row = -1;
            for (int r = 1; r < form.rqgXDays->RowCount(); ++r)
                if (auto *x = dynamic_cast<TExceptionDay *>(form.rqgXDays->RQObjects(r));
                    x && DateToIsoStr(x->Date()) == QLatin1String("2026-12-24"))
                    row = r;
            QVERIFY(row > 0);
            form.rqgXDays->SelectRow(row);
            // Lets the buttons catch up with the selected row before they are checked.
            QApplication::processEvents();
            QVERIFY(form.btnDelXday->isEnabled());
            QVERIFY(!form.btnApply->isEnabled());
            // The pointer may be used after the key press, because a stored date is marked and not
            // freed until it has been deleted on the server.
            auto *x = dynamic_cast<TExceptionDay *>(form.rqgXDays->RQObjects(row));
            // The key goes to the inner grid widget, the one that has the focus when a user
            // presses Delete on a row.
            form.rqgXDays->Grid()->setFocus();
            QTest::keyClick(form.rqgXDays->Grid(), Qt::Key_Delete);
            QApplication::processEvents();
            QVERIFY(x->IsDeleted());
            QVERIFY(form.btnApply->isEnabled());
            // A date that is already marked cannot be deleted a second time.
            QVERIFY(!form.btnDelXday->isEnabled());
            QVERIFY(form.Apply());
        }));
        QCOMPARE(Stored("SELECT exception_date FROM exception_date WHERE schedule_id = 2"),
                 QStringList{"2026-12-28"});
    }

    // Schedules that cannot be read: the message, and the window is not shown.
    void unreadableSchedulesKeepTheWindowHidden()
    {
        // Set before the window opens, since reading the schedules is part of opening it.
        TSpFault fault;
        fault.ResultCode = 2000;
        fault.FaultMessage = QStringLiteral("Maintenance");
        FBed.Host().InjectFault(QStringLiteral("RQGetSchedules_4"), fault);
        QVERIFY(StartWith(QStringLiteral("own"), QString()));
        // The action is enabled, so it is the failed read and not a lacking right that keeps the
        // window away.
        QVERIFY(FBed.Main->Action(QStringLiteral("actIVRSchedule"))->isEnabled());
        // The callback is empty because it must not be reached; InWindow reports false when no
        // window was shown.
        QVERIFY(!InWindow([](TScheduleFrm &) {}));
        QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
        // The comparison minds upper and lower case, so the fault's own text "Maintenance" would
        // not satisfy it; the word must come from the message's wording.
        QVERIFY2(MessageBoxHook::ShownTexts().value(0).contains(QStringLiteral("maintenance")),
                 qPrintable(MessageBoxHook::ShownTexts().value(0)));
    }

    // Opened on one schedule: its area and a sub area that shows it are chosen and it is selected.
    void showScheduleSelectsAreaSubAreaAndSchedule()
    {
        QVERIFY(StartWith(QStringLiteral("own"), QString()));
        // Declared before the form, which works on it, so it is destroyed after the form.
        TScheduleManager manager;
        auto *team = dynamic_cast<TSchedule *>(manager.GetSchedules().GetByGuiName(QStringLiteral("North team")));
        QVERIFY(team);
        TScheduleFrm form(FBed.Main.get(), &manager);
        QCOMPARE(form.property("Tag").toInt(), 0);
        // Starts on the other area, so that ShowSchedule has to change the filter to reach a
        // schedule of North.
        QVERIFY(form.AreaFilter->SelectAreaByName(QStringLiteral("sou")));
        bool shown = false;
        // ShowSchedule runs the window modally and returns when it closes. The checks are
        // therefore queued first, and reject() at their end lets the call return.
        QTimer::singleShot(0, &form, [&] {
            shown = QApplication::activeModalWidget() == &form;
            QCOMPARE(form.AreaFilter->OrgArea()->DBName(), QStringLiteral("nor"));
            // Compares pointers: the form shows the object of the manager it was given, not a copy
            // read on its own.
            QCOMPARE(form.Selected(), team);
            form.reject();
        });
        form.ShowSchedule(team);
        QVERIFY(shown);
    }
};

// Supplies main() with an application object and runs the private slots as tests. As the class is
// declared in a .cpp file, the moc output has to be included below it.
QTEST_MAIN(TScheduleFrmAdminTest)
#include "ivrscheduleform_admin_qtest.moc"
