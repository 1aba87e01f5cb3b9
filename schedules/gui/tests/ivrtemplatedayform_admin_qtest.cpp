// The template-day editor inside Admin against the test servers, reached from the schedule window:
// the five-minute rule of its span dialog, spans saved with OK, deleting a template day whose
// exception dates are deleted or moved to another one, and template days the user may not change.
#include "schedules/gui/ivrtemplatedayform.h"

#include "base/datetime.h"
#include "base/gui/messagedialogs.h"
#include "ivrschedule_test_helper.h"
#include "schedules/gui/daygrid.h"
#include "schedules/gui/ivrscheduledetails.h"
#include "schedules/gui/ivrscheduleform.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/kit/hmedit.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>

// Each test body works on real windows, so data flows from rows seeded in StartWith, through the
// schedule window that InEditor opens, into the modal editor and back to the database, which
// Stored reads. A modal dialog holds up the click that opens it; the code for the dialog is
// therefore queued with a zero-delay timer before that click and runs inside the dialog's own
// event loop. What the dialog showed is mostly copied into locals and compared once it has closed.
// fiveMinuteRule is the exception: it drives the span dialog alone, without StartWith or a window.
class TScheduleAddTDayAdminTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TScheduleFrm> FBed{QStringLiteral("actIVRSchedule")};

    void Grant(const QString &Function, const QString &Level) { IvrGrantRight(FBed, Function, Level); }
    // Areas: the whole of North, or only its team 2. Extra: "North long" (a second template day of
    // North), "Team one only" (one of North's team 1).
    bool StartWith(bool Whole, const QStringList &Extra = {})
    {
        // The seeding is finished before FBed.Start() at the end. A test that needs more rows,
        // such as aDeletedDateIsNeitherListedNorMoved, inserts them before it calls StartWith.
        TSpHost &host = FBed.Host();
        Grant(QStringLiteral("scheduleIvr"), QStringLiteral("own"));
        // The whole of North takes a row with an empty subarea_name besides the rows of its two
        // teams; the limited user gets the single row of team 2 and no area-wide one.
        host.Exec(QStringLiteral("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, "
                                 "subarea_name, subarea_gui_description) VALUES %1")
                      .arg(Whole ? QStringLiteral("('admin', 'nor', 'North', '', ''), ('admin', 'nor', 'North', "
                                                  "'north_team1', 'North team 1'), ('admin', 'nor', 'North', "
                                                  "'north_team2', 'North team 2')")
                                 : QStringLiteral("('admin', 'nor', 'North', 'north_team2', 'North team 2')")));
        host.Exec("INSERT INTO schedule (schedule_id, schedule_name, organisation_area) VALUES (2, 'North day', "
                  "'nor')");
        // Day 2 is there in every test that calls StartWith; days 3 and 6 are further value tuples
        // that bring their own leading comma, so a name left out of Extra adds an empty string and
        // the statement stays valid. The ids are fixed because tests compare them, for example the
        // "3" expected after a replace.
        host.Exec(QStringLiteral("INSERT INTO template_day (template_day_id, template_day_name, organisation_area) "
                                 "VALUES (2, 'North short', 'nor')%1%2")
                      .arg(Extra.contains(QStringLiteral("North long")) ? QStringLiteral(", (3, 'North long', 'nor')")
                                                                        : QString(),
                           Extra.contains(QStringLiteral("Team one only"))
                               ? QStringLiteral(", (6, 'Team one only', 'nor')")
                               : QString()));
        // This row ties day 6 to team 1 and is inserted even when Extra leaves that day out. Days
        // 2 and 3 get no such row, so they belong to North without a sub area.
        host.Exec("INSERT INTO schedule_object_sub_area (object_type, object_id, sub_area) VALUES (2, 6, "
                  "'north_team1')");
        host.Exec("INSERT INTO td_opening_time (template_day_id, opening_time, closing_time) VALUES (2, '09:00', "
                  "'12:00')");
        // Two dates of the same schedule use day 2, so the delete dialog has to join them on one
        // line and a replace has to move more than one row.
        host.Exec("INSERT INTO exception_date (schedule_id, exception_date, template_day_id, description) VALUES "
                  "(2, '2027-03-01', 2, ''), (2, '2027-03-08', 2, '')");
        return FBed.Start();
    }
    // Opens the schedule window on North's "North day" and, from its button, the template-day editor.
    bool InEditor(const std::function<void(TScheduleAddTDayFrm &)> &Inside)
    {
        // Stays false when no template-day editor became the active modal window, so a body that
        // never ran makes InEditor return false instead of passing unnoticed. A QVERIFY that fails
        // inside these lambdas leaves only the lambda, though Qt Test still records the failure.
        bool opened = false;
        const bool window = FBed.InWindow([&](TScheduleFrm &form) {
            QVERIFY(form.AreaFilter->SelectAreaByName(QStringLiteral("nor")));
            // Must be queued before the click below: click() returns only after the editor has
            // closed, so code placed after it would find no editor to work on.
            QTimer::singleShot(0, &form, [&] {
                if (auto *d = qobject_cast<TScheduleAddTDayFrm *>(QApplication::activeModalWidget())) {
                    opened = true;
                    Inside(*d);
                    // A body may leave the editor open, and then it is cancelled here so that the
                    // click can return. A body that closed it with OK is left alone.
                    if (d->isVisible())
                        d->reject();
                }
            });
            form.btnTemplateDays->click();
        });
        return window && opened;
    }
    // Picks the day by its exact, case-sensitive name and then calls the change handler itself, so
    // the editor's state follows the new index. When the name is not listed it returns false and
    // the selection stays as it was.
    static bool SelectDay(TScheduleAddTDayFrm &Form, const QString &Name)
    {
        const int i = Form.cbTDay->findText(Name);
        if (i < 0)
            return false;
        Form.cbTDay->setCurrentIndex(i);
        Form.cbTDayChange();
        return true;
    }
    // Gives one string per row of the query, so tests join several fields with || in the SQL to
    // compare them as one value.
    QStringList Stored(const QString &Sql) { return FBed.Column(Sql); }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    // Qt Test calls this before every test function and again before each row of a data-driven
    // one; if it fails, the test body is skipped.
    void init() { QVERIFY(FBed.Begin()); }
    void cleanup() { FBed.EndChecked(); }

    // The dialog opened again from the schedule window has the size the administrator gave it (each opening
    // sized it to its contents again).
    void keepsTheSizeGivenWhenOpenedAgain()
    {
        QVERIFY(StartWith(true));
        QSize first, given, again;
        int opened = 0;
        QVERIFY(FBed.InWindow([&](TScheduleFrm &form) {
            QVERIFY(form.AreaFilter->SelectAreaByName(QStringLiteral("nor")));
            // Both openings happen inside one schedule window. Inside is captured by value, as the
            // parameter is a reference to a temporary that lives only as long as the call to
            // openOnce.
            const auto openOnce = [&](const std::function<void(TScheduleAddTDayFrm &)> &Inside) {
                QTimer::singleShot(0, &form, [&, Inside] {
                    if (auto *d = qobject_cast<TScheduleAddTDayFrm *>(QApplication::activeModalWidget())) {
                        ++opened;
                        Inside(*d);
                        d->reject();
                    }
                });
                form.btnTemplateDays->click();
            };
            openOnce([&](TScheduleAddTDayFrm &d) {
                first = d.size();
                d.resize(first + QSize(80, 60));
                // Lets the resize and the layout settle before the size is read, so that given is
                // what the dialog really took and not merely what was asked for.
                QApplication::processEvents();
                given = d.size();
            });
            openOnce([&](TScheduleAddTDayFrm &d) { again = d.size(); });
        }));
        QCOMPARE(opened, 2);
        // Shows that the resize had an effect; a dialog that kept its first size would otherwise
        // satisfy the last comparison as well.
        QVERIFY(given != first);
        QCOMPARE(again, given);
    }

    // Start and stop stay five minutes apart, whichever is set.
    void fiveMinuteRule_data()
    {
        // All times are minutes since midnight: 600 is 10:00 and 1440 is 24:00. The column setStop
        // tells which of the two editors receives value.
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("stop");
        QTest::addColumn<bool>("setStop");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("wantStart");
        QTest::addColumn<int>("wantStop");
        // The other end moves, not the one just set: 603 lies only 3 minutes after 600, so the
        // start goes back to 603 - 5 = 598.
        QTest::newRow("stop 10:03 pushes the start to 09:58") << 600 << 720 << true << 603 << 598 << 603;
        // The latest start that still leaves room for the gap: 1435 + 5 = 1440, the end of the
        // day.
        QTest::newRow("start 23:55 pushes the stop to 24:00") << 600 << 1438 << false << 1435 << 1435 << 1440;
        // The limit itself is allowed: 605 - 600 is exactly 5, so neither end moves.
        QTest::newRow("five minutes apart stays") << 600 << 720 << true << 605 << 600 << 605;
        QTest::newRow("start before the stop stays") << 600 << 720 << false << 700 << 700 << 720;
    }
    void fiveMinuteRule()
    {
        QFETCH(int, start);
        QFETCH(int, stop);
        QFETCH(bool, setStop);
        QFETCH(int, value);
        QFETCH(int, wantStart);
        QFETCH(int, wantStop);
        TScheduleSetTimeFrm dialog;
        TScheduleDay day;
        // Values no time editor should show, so a timer body that never ran cannot match the
        // expected minutes.
        int shownStart = -1, shownStop = -1;
        bool openChecked = false;
        QTimer::singleShot(0, &dialog, [&] {
            openChecked = dialog.rbOpen->isChecked();
            (setStop ? dialog.FStopEdit : dialog.FStartEdit)->SetValue(value);
            // Both ends are read before OK is clicked, which shows that the correction happens on
            // setting a value and not only on closing.
            shownStart = dialog.FStartEdit->Value();
            shownStop = dialog.FStopEdit->Value();
            dialog.btnOK->click();
        });
        // EditDay takes times as fractions of a day, hence the division by 1440: 600 minutes
        // become 0.4167. The call is modal and returns after the OK click queued above.
        QVERIFY(IsOkResult(dialog.EditDay(&day, start / 1440.0, stop / 1440.0)));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit opening hours"));
        QVERIFY(openChecked);
        QCOMPARE(shownStart, wantStart);
        QCOMPARE(shownStop, wantStop);
        // The day started empty, so the span accounts for both events: the opening first, then the
        // closing.
        QCOMPARE(day.Count(), 2);
        QCOMPARE(day.GetEvent(0)->TimeText() + QLatin1Char('-') + day.GetEvent(1)->TimeText(),
                 ScheduleTimeText(wantStart / 1440.0) + QLatin1Char('-') + ScheduleTimeText(wantStop / 1440.0));
    }

    // A span drawn on the half-hour grid is stored when the editor closes with OK; the warning names
    // the schedule that uses the template day; a day the user may not change is not listed.
    void spanSavedWithOk()
    {
        QVERIFY(StartWith(true));
        QVERIFY(InEditor([&](TScheduleAddTDayFrm &d) {
            QCOMPARE(d.windowTitle(), QStringLiteral("Edit template day"));
            QVERIFY(SelectDay(d, QStringLiteral("North short")));
            QVERIFY(d.memWarning->toPlainText().endsWith(QStringLiteral("Template is used by:\nNorth day")));
            // Column 0, rows 28 to 31, both included. A row is 30 minutes, so the span starts at
            // 28 * 30 = 840 minutes (14:00) and ends after row 31, at 32 * 30 = 960 (16:00).
            d.dgTemplDay->SetSelection(0, 28, 0, 31);
            bool opened = false;
            int shownStart = -1, shownStop = -1;
            QTimer::singleShot(0, &d, [&] {
                if (auto *t = qobject_cast<TScheduleSetTimeFrm *>(QApplication::activeModalWidget())) {
                    opened = true;
                    shownStart = t->FStartEdit->Value();
                    shownStop = t->FStopEdit->Value();
                    t->btnOK->click();
                }
            });
            // Emitting the grid's signal takes the place of the user's gesture. The span dialog
            // runs within this call, so its values can be checked on the next lines.
            emit d.dgTemplDay->EditRequested();
            QVERIFY(opened);
            QCOMPARE(shownStart, 14 * 60);
            QCOMPARE(shownStop, 16 * 60);
            d.btnOK->click();
            QVERIFY(!d.isVisible());
        }));
        // The seeded span has to survive beside the new one. Ordering by text gives the order of
        // time because the hours are padded with zeros.
        QCOMPARE(Stored("SELECT opening_time || '-' || closing_time FROM td_opening_time WHERE template_day_id = 2 "
                        "ORDER BY opening_time"),
                 (QStringList{"09:00-12:00", "14:00-16:00"}));
    }

    // Deleting a template day that two dates of one schedule use: one line with both dates; with
    // the only template day the replace choice is off; "Delete them." and OK take the dates along.
    void deleteTakesTheDatesAlong()
    {
        QVERIFY(StartWith(true));
        QVERIFY(InEditor([&](TScheduleAddTDayFrm &d) {
            QVERIFY(SelectDay(d, QStringLiteral("North short")));
            // Each flag starts as the opposite of what is expected, so a dialog that does not
            // appear cannot pass the checks below.
            bool opened = false, replaceEnabled = true, comboShown = true, deleteChecked = false;
            QString title, intro, referees;
            QTimer::singleShot(0, &d, [&] {
                auto *h = qobject_cast<THandleReferenceForm *>(QApplication::activeModalWidget());
                if (!h)
                    return;
                opened = true;
                title = h->windowTitle();
                intro = h->lblIntro->text();
                referees = h->memReferees->toPlainText();
                replaceEnabled = h->rbReplace->isEnabled();
                comboShown = h->cbTemplates->isVisibleTo(h);
                deleteChecked = h->rbDelete->isChecked();
                h->btnOK->click();
            });
            TTemplateDay *day = d.Selected();
            // The users are copied before the delete, so the later checks do not depend on what
            // deleting does to FUsers. The cast holds because the seed lets only exception dates
            // use this day.
            QList<TExceptionDay *> dates;
            for (TRQObject *o : day->FUsers)
                dates << static_cast<TExceptionDay *>(o);
            d.btnDel->click();
            QVERIFY(opened);
            QCOMPARE(title, QStringLiteral("Delete template day"));
            QCOMPARE(intro, QStringLiteral("\"North short\" is currently in use. Deleting it will affect the "
                                           "following exception date(s):"));
            QCOMPARE(dates.size(), 2);
            // The expected text is built from the dates' own GuiName, in the order of FUsers, so
            // it does not depend on how a date is written.
            QCOMPARE(referees, QStringLiteral("North day: %1 %2").arg(dates.value(0)->GuiName(), dates.value(1)->GuiName()));
            QVERIFY(!replaceEnabled);
            QVERIFY(!comboShown);
            QVERIFY(deleteChecked);
            // After the dialog the day and its dates are only marked as deleted and the objects
            // can still be read; the rows are counted as gone after the editor's OK.
            QVERIFY(day->IsDeleted());
            QCOMPARE(dates.size(), 2);
            QVERIFY(dates[0]->IsDeleted() && dates[1]->IsDeleted());
            d.btnOK->click();
            QVERIFY(!d.isVisible());
            QCOMPARE(d.cbTDay->findText(QStringLiteral("North short")), -1);
        }));
        QCOMPARE(Stored("SELECT count(*) FROM exception_date"), QStringList{"0"});
        QCOMPARE(Stored("SELECT count(*) FROM template_day WHERE template_day_id = 2"), QStringList{"0"});
    }

    // "Use another template" moves every date to it on the server at once.
    void replaceRepointsEveryDate()
    {
        QVERIFY(StartWith(true, {QStringLiteral("North long")}));
        QVERIFY(InEditor([&](TScheduleAddTDayFrm &d) {
            QVERIFY(SelectDay(d, QStringLiteral("North short")));
            bool replaceEnabled = false;
            QTimer::singleShot(0, &d, [&] {
                auto *h = qobject_cast<THandleReferenceForm *>(QApplication::activeModalWidget());
                if (!h)
                    return;
                replaceEnabled = h->rbReplace->isEnabled();
                h->rbReplace->setChecked(true);
                h->cbTemplates->setCurrentIndex(h->cbTemplates->findText(QStringLiteral("North long")));
                h->btnOK->click();
            });
            d.btnDel->click();
            QVERIFY(replaceEnabled);
            // Read while the editor is still open and without its OK, which is what shows that the
            // move does not wait for it.
            QCOMPARE(Stored("SELECT template_day_id FROM exception_date ORDER BY exception_date"),
                     (QStringList{"3", "3"}));
        }));
        // Cancelled: the template day itself was not deleted.
        QCOMPARE(Stored("SELECT count(*) FROM template_day WHERE template_day_id = 2"), QStringList{"1"});
    }

    // A date deleted in another schedule and not yet applied no longer uses the template day: it is not listed,
    // "Use another template" neither sends nor revives it, and that schedule's Apply removes it.
    void aDeletedDateIsNeitherListedNorMoved()
    {
        // Schedule 3 gives template day 2 a user outside the schedule shown when the editor opens.
        // These rows go in before StartWith inserts that template day.
        FBed.Host().Exec("INSERT INTO schedule (schedule_id, schedule_name, organisation_area) VALUES (3, 'North night', "
                         "'nor')");
        FBed.Host().Exec("INSERT INTO exception_date (schedule_id, exception_date, template_day_id, description) "
                         "VALUES (3, '2027-04-01', 2, '')");
        QVERIFY(StartWith(true, {QStringLiteral("North long")}));
        QString referees;
        QStringList storedAfterMove, shownAgain;
        const auto showSchedule = [](TScheduleFrm &Form, const QString &Key) {
            Form.cbSchedule->setCurrentIndex(Form.cbSchedule->IndexOfKey(Key));
            Form.ScheduleSelected();
        };
        // Lists the dates of the schedule shown, from row 1 because row 0 is the header. Rows that
        // hold no exception date, such as a blank one, fail the cast and are skipped; a date
        // marked as deleted keeps its row and gets a suffix.
        const auto dates = [](TScheduleFrm &Form) {
            QStringList out;
            for (int r = 1; r < Form.rqgXDays->RowCount(); ++r)
                if (auto *x = dynamic_cast<TExceptionDay *>(Form.rqgXDays->RQObjects(r)))
                    out << DateToIsoStr(x->Date()) + (x->IsDeleted() ? QStringLiteral(" deleted") : QString());
            return out;
        };
        QVERIFY(FBed.InWindow([&](TScheduleFrm &form) {
            QVERIFY(form.AreaFilter->SelectAreaByName(QStringLiteral("nor")));
            showSchedule(form, QStringLiteral("3"));
            QCOMPARE(dates(form), QStringList{"2027-04-01"});
            form.rqgXDays->SelectCell(0, 1);
            form.btnDelXdayClick();
            // Moving to schedule 2 without Apply leaves the deletion pending, the state this test
            // is about.
            showSchedule(form, QStringLiteral("2"));
            QTimer::singleShot(0, &form, [&] {
                auto *d = qobject_cast<TScheduleAddTDayFrm *>(QApplication::activeModalWidget());
                if (!d)
                    return;
                QVERIFY(SelectDay(*d, QStringLiteral("North short")));
                // A second level of the same pattern: this timer is queued inside the editor's
                // loop and runs in that of the reference dialog, which the click on btnDel opens.
                QTimer::singleShot(0, d, [&] {
                    auto *h = qobject_cast<THandleReferenceForm *>(QApplication::activeModalWidget());
                    if (!h)
                        return;
                    referees = h->memReferees->toPlainText();
                    h->rbReplace->setChecked(true);
                    h->cbTemplates->setCurrentIndex(h->cbTemplates->findText(QStringLiteral("North long")));
                    h->btnOK->click();
                });
                d->btnDel->click();
                // Taken before the editor is cancelled and before Apply, so the deleted date must
                // still be stored with its old template day 2 while the other two already have 3.
                storedAfterMove = Stored("SELECT exception_date || ' ' || template_day_id FROM exception_date "
                                         "ORDER BY exception_date");
                d->reject();
            });
            form.btnTemplateDays->click();
            showSchedule(form, QStringLiteral("3"));
            shownAgain = dates(form);
            form.btnApply->click();
        }));
        // An empty text would pass here too; the moved rows in the next comparison show that the
        // dialog was really answered.
        QVERIFY2(!referees.contains(QStringLiteral("North night")), qPrintable(referees));
        QCOMPARE(storedAfterMove, (QStringList{"2027-03-01 3", "2027-03-08 3", "2027-04-01 2"}));
        QCOMPARE(shownAgain, QStringList{"2027-04-01 deleted"});
        QCOMPARE(Stored("SELECT count(*) FROM exception_date WHERE schedule_id = 3"), QStringList{"0"});
    }

    // A template day renamed under a sub area's filter, nothing else changed: the list holds every template day
    // and the renamed one stays chosen.
    void aRenameListsEveryTemplateDay()
    {
        QVERIFY(StartWith(true, {QStringLiteral("Team one only")}));
        QStringList items;
        QString chosen;
        int all = -1;
        QVERIFY(InEditor([&](TScheduleAddTDayFrm &d) {
            QVERIFY(d.AreaFilter->SelectSubAreaByName(QStringLiteral("north_team1")));
            QVERIFY(SelectDay(d, QStringLiteral("Team one only")));
            QTimer::singleShot(0, &d, [&] {
                if (auto *details = qobject_cast<TScheduleDetailsFrm *>(QApplication::activeModalWidget())) {
                    details->edtName->setText(QStringLiteral("Team one renamed"));
                    details->btnOK->click();
                }
            });
            d.btnDetails->click();
            // The list is read while the editor is open, after the details dialog has closed and
            // the rename has been taken in.
            for (int i = 0; i < d.cbTDay->count(); ++i)
                items << d.cbTDay->itemText(i);
            all = d.FTemplateDays.Count();
            chosen = d.Selected() ? d.Selected()->GuiName() : QString();
        }));
        QCOMPARE(items.size(), all);
        // This day has no sub area row, so finding it shows that the list is no longer narrowed to
        // team 1.
        QVERIFY2(items.contains(QStringLiteral("North short")), qPrintable(items.join(u',')));
        QCOMPARE(chosen, QStringLiteral("Team one renamed"));
        // InEditor cancels the editor afterwards, so the new name must have been stored by the OK
        // of the details dialog alone.
        QCOMPARE(Stored("SELECT template_day_name FROM template_day WHERE template_day_id = 6"),
                 QStringList{"Team one renamed"});
    }

    // Limited to team 2: the template day of team 1 is not listed.
    void notEditableDaysAreNotListed()
    {
        QVERIFY(StartWith(true, {QStringLiteral("Team one only")}));
        // The control run: with the whole of North the day is listed, so its absence below comes
        // from the user's area and not from the seed.
        QVERIFY(InEditor([&](TScheduleAddTDayFrm &d) { QVERIFY(d.cbTDay->findText(QStringLiteral("Team one only")) >= 0); }));
        // The bed is ended and begun again by hand within one test, so that StartWith can seed the
        // same ids for a user with other areas.
        FBed.End();
        QVERIFY(FBed.Begin());
        QVERIFY(StartWith(false, {QStringLiteral("Team one only")}));
        QVERIFY(InEditor([&](TScheduleAddTDayFrm &d) {
            QCOMPARE(d.cbTDay->findText(QStringLiteral("Team one only")), -1);
            // The day is missing from the editor's own list of template days as well, not just
            // left out of the combo box.
            QVERIFY(!d.FTemplateDays.GetByGuiName(QStringLiteral("Team one only")));
        }));
    }
};

// Supplies main() with the application object the widgets need. The moc file is included after it
// because a class with Q_OBJECT declared in a .cpp file needs its generated code in the same unit.
QTEST_MAIN(TScheduleAddTDayAdminTest)
#include "ivrtemplatedayform_admin_qtest.moc"
