// The window "Opening hours" inside Admin, logged in against the three test servers and opened by its
// action: week spans set open and closed, the area change question, the exception dates that call
// flows protect, duplicate dates, holidays, failed saves, rights and the opening on one item.
#include "schedules/gui/openhourform.h"

#include "base/gui/messagedialogs.h"
#include "model/entrance.h"
#include "model/modelsession.h"
#include "model/openhours.h"
#include "model/orgarea.h"
#include "schedules/gui/daygrid.h"
#include "schedules/gui/holidayfetchsettingsform.h"
#include "schedules/gui/openhoursettimeform.h"
#include "schedules/gui/tests/hourruler_test_helper.h"
#include "schedules/holidays.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/findbar.h"
#include "shell/kit/hmedit.h"
#include "shell/kit/msgdlgex.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <functional>

using namespace OpenHours;

namespace {

QStringList OpenHourSpans(TOpenHourDay *Day)
{
    QStringList out;
    for (int i = 0; i + 1 < Day->EventCount(); i += 2)
        out << QStringLiteral("%1-%2").arg(Day->GetEvent(i)).arg(Day->GetEvent(i + 1));
    return out;
}

// Thursday 17 December 2026, 10:00.
const QDateTime OpenHourTestNow(QDate(2026, 12, 17), QTime(10, 0));

} // namespace

class TOpenHourFormAdminTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TOpenHourForm> FBed{QStringLiteral("actOpenHours")};

    // The user with the rights named (modify) on the whole of North and South, logged in.
    bool StartWith(const QStringList &Rights)
    {
        for (const QString &r : Rights)
            FBed.Host().Exec(QStringLiteral("INSERT INTO appsrv_user_function (agent_name, right_name, "
                                            "right_gui_description, object_class_name, "
                                            "object_class_gui_description) VALUES ('admin', 'modify', "
                                            "'Modify', '%1', '%1')")
                                 .arg(r));
        FBed.Host().Exec(
            "INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, subarea_name, "
            "subarea_gui_description) VALUES ('admin', 'nor', 'North', '', ''), ('admin', 'sou', 'South', "
            "'', '')");
        return FBed.Start();
    }
    bool StartWithBoth()
    {
        return StartWith({QStringLiteral("scheduleEntrance"), QStringLiteral("scheduleMenu")});
    }

    // Triggers the action and runs Inside on the modal window; false when none opened. A window left
    // open is closed dropping its changes.
    bool InWindow(const std::function<void(TOpenHourForm &)> &Inside)
    {
        return FBed.InWindow(Inside, [] { MessageBoxHook::SetNextAnswers({QMessageBox::No}); });
    }
    // Selects the item of the current tab by name.
    static TOpenHourItem *SelectItem(TOpenHourForm &Form, const QString &Name)
    {
        for (int r = 1; r < Form.rqgItems->RowCount(); ++r)
            if (Form.rqgItems->RQObjects(r) && Form.rqgItems->RQObjects(r)->DBName() == Name) {
                Form.rqgItems->SelectRow(r);
                return Form.CurrentItem();
            }
        return nullptr;
    }
    // The window made active (its date editor takes the focus) and the item of that name selected.
    static TOpenHourItem *ActiveOnItem(TOpenHourForm &Form, const QString &Name)
    {
        Form.activateWindow();
        return QTest::qWaitForWindowActive(&Form) ? SelectItem(Form, Name) : nullptr;
    }
    static void SelectTab(TOpenHourForm &Form, int Tab) { Form.tcTabs->setCurrentIndex(Tab); }
    static int RowOfDate(TOpenHourForm &Form, TDateTime Date)
    {
        for (int r = 1; r < Form.rqgXDays->RowCount(); ++r)
            if (auto *x = dynamic_cast<TOpenHourXDay *>(Form.rqgXDays->RQObjects(r)); x && int(x->Date()) == int(Date))
                return r;
        return -1;
    }
    QStringList Stored(const QString &Sql) { return FBed.Column(Sql); }

    // Holidays clicked and its settings answered (the fourth country, this year): whether they were asked.
    static bool FetchHolidaysOfThisYear(TOpenHourForm &form)
    {
        bool shown = false;
        QTimer::singleShot(0, &form, [&] {
            auto *dialog = qobject_cast<THolidayFetchSettingsForm *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            shown = true;
            dialog->cbCountry->setCurrentIndex(3);
            dialog->rbCurrent->setChecked(true);
            dialog->btnOK->click();
        });
        form.bbnHolidays->click();
        return shown;
    }

    // The exception dates of the grid, shown and hidden by the find bar, sorted.
    static QStringList GridDates(TOpenHourForm &form)
    {
        QStringList out;
        for (int r = 1; r < form.rqgXDays->RowCount(); ++r)
            if (form.rqgXDays->RQObjects(r))
                out << form.rqgXDays->Cells(0, r);
        for (const TGridRow &hidden : form.rqgXDays->HiddenRows())
            out << hidden.Cells.value(0);
        out.sort();
        return out;
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        SetDateTimeClock([] { return OpenHourTestNow; });
        FreeHolidayCache();
        FreeHolidayFetchSettings();
    }
    void cleanup()
    {
        FBed.EndChecked();
        MessageDlgExHook::Reset();
        SetDateTimeClock(nullptr);
        QLocale::setDefault(QLocale::c());
        FreeHolidayCache();
        FreeHolidayFetchSettings();
    }

    // Rows 0 to 47 set open: one span over the whole day, hinted 00:00- / 00:00; saved with OK.
    void wholeDayOpen()
    {
        QVERIFY(StartWithBoth());
        QString title;
        QVERIFY(InWindow([&](TOpenHourForm &form) {
            title = form.windowTitle();
            QCOMPARE(form.tcTabs->count(), 2);
            QCOMPARE(form.tcTabs->tabText(0), QStringLiteral("Entrances"));
            QCOMPARE(form.rqgItems->Captions(1), QStringLiteral("Entrances"));
            TOpenHourItem *web = SelectItem(form, QStringLiteral("Web entrance"));
            QVERIFY(web);
            QVERIFY(form.dgWeek->isEnabled());
            form.dgWeek->SetSelection(0, 0, 0, 47);
            form.SetSelectionOpen(form.dgWeek, true);
            QCOMPARE(OpenHourSpans(web->GetDay(wdMonday)), QStringList{"0-1440"});
            const QRect cell = form.dgWeek->CellRect(0, 20);
            QCOMPARE(form.DayGridHint(form.dgWeek, cell.center()), QStringLiteral("00:00-\n00:00"));
            QCOMPARE(form.DayGridHint(form.dgWeek, form.dgWeek->CellRect(1, 20).center()), QString());
            // The status through its in-place list.
            form.rqgItems->Edit(0, form.rqgItems->Row());
            QCOMPARE(form.rqgItems->CurrentEditor(), static_cast<QWidget *>(form.cbMode));
            form.cbMode->setCurrentIndex(isSchedule);
            form.rqgItems->CommitEditor();
            QCOMPARE(web->Status(), isSchedule);
            QCOMPARE(form.rqgItems->Cells(0, form.rqgItems->Row()), QStringLiteral("According to schedule"));
            form.done(ModalResultOk);
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(title, QStringLiteral("Opening hours"));
        QCOMPARE(Stored("SELECT weekday || ' ' || open_time || '+' || duration_time FROM hours_weekday WHERE "
                        "item_key = 'Web entrance'"),
                 QStringList{"monday 0+1440"});
        QCOMPARE(Stored("SELECT status FROM entrance WHERE entrance_desc = 'Web entrance'"), QStringList{"schedule"});
    }

    // 08:00-09:00 closed on Monday to Friday cuts each of the five days; opened again it merges back. The
    // span dialog on the week grid closes the lunch hour.
    void closedHourCutsFiveDays()
    {
        QVERIFY(StartWithBoth());
        QVERIFY(InWindow([&](TOpenHourForm &form) {
            SelectTab(form, form.FMenuTab);
            QCOMPARE(form.rqgItems->Captions(1), QStringLiteral("Menu choices"));
            TOpenHourItem *sales = SelectItem(form, QStringLiteral("Sales menu"));
            QVERIFY(sales);
            form.dgWeek->SetSelection(0, 16, 4, 17);
            form.SetSelectionOpen(form.dgWeek, false);
            for (int d = wdMonday; d <= wdFriday; ++d)
                QCOMPARE(OpenHourSpans(sales->GetDay(TWeekDay(d))), QStringList{"540-960"});
            QCOMPARE(OpenHourSpans(sales->GetDay(wdSaturday)), QStringList{"600-840"});
            form.SetSelectionOpen(form.dgWeek, true);
            QCOMPARE(OpenHourSpans(sales->GetDay(wdWednesday)), QStringList{"480-960"});

            // The span dialog: 12:00 to 13:00 closed on the selected days.
            form.dgWeek->SetSelection(0, 24, 4, 25);
            bool shown = false;
            QTimer::singleShot(0, &form, [&] {
                auto *dialog = qobject_cast<TOpenHourSetTimeForm *>(QApplication::activeModalWidget());
                if (!dialog)
                    return;
                shown = true;
                QCOMPARE(dialog->FStartEdit->Text(), QStringLiteral("12:00"));
                QCOMPARE(dialog->FStopEdit->Text(), QStringLiteral("13:00"));
                QCOMPARE(dialog->CheckedWeekDays(), (QList<int>{0, 1, 2, 3, 4}));
                dialog->rbClosed->setChecked(true);
                dialog->btnOK->click();
            });
            form.EditSelection(form.dgWeek);
            QVERIFY(shown);
            QCOMPARE(OpenHourSpans(sales->GetDay(wdFriday)), (QStringList{"480-720", "780-960"}));
            form.done(ModalResultOk);
        }));
        QCOMPARE(Stored("SELECT open_time || '+' || duration_time FROM hours_weekday WHERE item_key = 'Sales menu' "
                        "AND weekday = 'tuesday' ORDER BY open_time"),
                 (QStringList{"480+240", "780+180"}));
    }

    // Another area with unsaved changes: Cancel keeps the old area without reloading, No drops them.
    void areaChangeWithUnsavedChanges()
    {
        QVERIFY(StartWithBoth());
        QVERIFY(InWindow([&](TOpenHourForm &form) {
            TOpenHourItem *web = SelectItem(form, QStringLiteral("Web entrance"));
            QVERIFY(web);
            web->SetStatus(isOpen);
            TRQObject *north = form.AreaFilter->OrgArea();
            const int south = form.AreaFilter->cbOrgArea->findText(QStringLiteral("South"));
            QVERIFY(south >= 0);
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            form.AreaFilter->ChooseOrgIndex(south);
            QCOMPARE(MessageBoxHook::ShownTexts(),
                     QStringList{"There are unsaved changes,\r\nwould you like to save them now?"});
            QCOMPARE(static_cast<TRQObject *>(form.AreaFilter->OrgArea()), north);
            QCOMPARE(form.AreaFilter->cbOrgArea->currentText(), QStringLiteral("North"));
            QCOMPARE(form.FOpenHours->OrgArea(), north);
            QCOMPARE(form.CurrentItem(), web); // not reloaded
            QVERIFY(!web->IsSaved());

            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            form.AreaFilter->ChooseOrgIndex(south);
            QCOMPARE(form.FOpenHours->OrgArea(), static_cast<TRQObject *>(form.AreaFilter->OrgArea()));
            QCOMPARE(form.rqgItems->Cells(1, 1), QStringLiteral("South entrance"));
        }));
        QCOMPARE(Stored("SELECT status FROM entrance WHERE entrance_desc = 'Web entrance'"), QStringList{"closed"});
    }

    // Sales entrance is used by a call flow: its stored date cannot be deleted, a new one can.
    void flowUsedDatesAreProtected()
    {
        QVERIFY(StartWithBoth());
        QVERIFY(InWindow([&](TOpenHourForm &form) {
            TOpenHourItem *sales = SelectItem(form, QStringLiteral("Sales entrance"));
            QVERIFY(sales && sales->UsedInCallFlow());
            const int stored = RowOfDate(form, EncodeDate(2026, 12, 24));
            QVERIFY(stored > 0);
            QCOMPARE(form.rqgXDays->Cells(0, stored), QStringLiteral("2026-12-24"));
            form.rqgXDays->SelectRow(stored);
            QVERIFY(!form.btnDelXDay->isEnabled());
            QVERIFY(form.imgInfo->isVisibleTo(&form));
            form.rqgXDays->StdDel();
            QVERIFY(!form.CurrentXDay()->IsDeleted());
            // The comment keeps only the characters it may hold.
            form.memComment->setPlainText(QString::fromUtf8("Christmas \u20ac Eve\u00e9"));
            QCOMPARE(form.CurrentXDay()->Comment(), QString::fromUtf8("Christmas  Eve\u00e9"));
            QCOMPARE(form.memComment->toPlainText(), form.CurrentXDay()->Comment());

            form.AddExceptionDate();
            TOpenHourXDay *added = form.CurrentXDay();
            QVERIFY(added && added->IsNew());
            form.rqgXDays->HideEditor();
            QCoreApplication::processEvents();
            QVERIFY(form.btnDelXDay->isEnabled());
            QVERIFY(!form.imgInfo->isVisibleTo(&form));
            const int before = sales->GetExceptionDates()->Count();
            form.btnDelXDay->click();
            QCoreApplication::processEvents();
            QCOMPARE(sales->GetExceptionDates()->Count(), before - 1);
            QCOMPARE(RowOfDate(form, EncodeDate(2026, 12, 17)), -1);
        }));
    }

    // A date's comment typed before the date's hours are first read (the day grid paints them a moment
    // later) is stored by OK: reading the hours does not take the change back.
    void commentTypedBeforeTheHoursAreRead()
    {
        QVERIFY(StartWithBoth());
        QVERIFY(InWindow([&](TOpenHourForm &form) {
            QVERIFY(SelectItem(form, QStringLiteral("Sales entrance")));
            const int stored = RowOfDate(form, EncodeDate(2026, 12, 24));
            QVERIFY(stored > 0);
            form.rqgXDays->SelectRow(stored);
            form.memComment->setPlainText(QStringLiteral("Closes at noon"));
            form.CurrentXDay()->GetHours();
            QVERIFY(!form.CurrentXDay()->IsSaved());
            form.done(ModalResultOk);
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(Stored("SELECT comment FROM hours_exception_date WHERE item_key = 'Sales entrance' AND date = "
                        "'20261224'"),
                 QStringList{"Closes at noon"});
    }

    // A stored date deleted before its entrance became flow-used is restored at save and named; also
    // when the flows' entrance names could not be read when the window opened.
    void deletedDateOfNewlyFlowUsedEntranceIsRestored_data()
    {
        QTest::addColumn<bool>("namesFail");
        QTest::newRow("names read") << false;
        QTest::newRow("names failed") << true;
    }
    void deletedDateOfNewlyFlowUsedEntranceIsRestored()
    {
        QFETCH(bool, namesFail);
        FBed.Host().Exec("INSERT INTO hours_exception_date (kind, item_key, date, comment) VALUES "
                         "('entrance', 'Web entrance', '20270101', 'New Year')");
        QVERIFY(StartWithBoth());
        if (namesFail) {
            TSpFault fault;
            fault.ResultCode = 2000;
            fault.Times = 1;
            FBed.Host().InjectFault(QStringLiteral("RQGetCallFlowEntrances_2"), fault);
        }
        QString shown;
        QVERIFY(InWindow([&](TOpenHourForm &form) {
            QCOMPARE(bool(form.FFlowEntrances), !namesFail);
            TOpenHourItem *web = SelectItem(form, QStringLiteral("Web entrance"));
            QVERIFY(web && !web->UsedInCallFlow());
            form.rqgXDays->SelectRow(RowOfDate(form, EncodeDate(2027, 1, 1)));
            QVERIFY(form.btnDelXDay->isEnabled());
            form.btnDelXDay->click();
            QVERIFY(form.CurrentXDay()->IsDeleted());
            FBed.Host().Exec("INSERT INTO flow_entrance (dialog_flow_id, dialog_object_id, entrance_desc) "
                             "VALUES (1, 12, 'Web "
                             "entrance')");
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            QVERIFY(form.SaveOpenHours());
            shown = MessageBoxHook::ShownTexts().join(QLatin1Char('|'));
            const int row = RowOfDate(form, EncodeDate(2027, 1, 1));
            QVERIFY(row > 0);
            QVERIFY(!form.rqgXDays->RQObjects(row)->IsDeleted());
        }));
        QCOMPARE(shown, QStringLiteral("The save operation was successful,\r\nexcept for the following 1 exception "
                                       "dates that could not be deleted: \r\n2027-01-01.\r\nIt/they can only be "
                                       "deleted in Quor Harnel."));
        QCOMPARE(Stored("SELECT date FROM hours_exception_date WHERE item_key = 'Web entrance'"),
                 QStringList{"20270101"});
    }

    // A date that a stored row holds already is found; new rows and the picker show their dates as stored
    // rows do whatever the locale, so the window opened again shows the rows as they were shown at OK.
    void duplicateDateInAnotherForm()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QVERIFY(StartWithBoth());
        const auto shownDates = [](TOpenHourForm &form) {
            QStringList out;
            for (int r = 1; r < form.rqgXDays->RowCount(); ++r)
                if (form.rqgXDays->RQObjects(r))
                    out << form.rqgXDays->Cells(0, r);
            return out;
        };
        QStringList shownAtOk;
        QVERIFY(InWindow([&](TOpenHourForm &form) {
            TOpenHourItem *sales = SelectItem(form, QStringLiteral("Sales entrance"));
            QVERIFY(sales);
            form.AddExceptionDate();
            TOpenHourXDay *added = form.CurrentXDay();
            QVERIFY(added);
            const int row = form.rqgXDays->Row();
            QCOMPARE(form.rqgXDays->Cells(0, row), QStringLiteral("2026-12-17"));
            QCOMPARE(form.rqgXDays->CurrentEditor(), static_cast<QWidget *>(form.dtpXDate));
            QCOMPARE(form.dtpXDate->text(), QStringLiteral("2026-12-17"));
            form.dtpXDate->setDate(QDate(2026, 12, 24));
            MessageDlgExHook::SetNextAnswers({{MsgDlgBtnModalResult(mbCancel), false}});
            form.rqgXDays->CommitEditor();
            QCoreApplication::processEvents();
            const QList<MessageDlgExHook::TAsked> asked = MessageDlgExHook::Asked();
            QCOMPARE(asked.size(), 1);
            QCOMPARE(asked.first().Message, QStringLiteral("The exception day already exists"));
            QCOMPARE(asked.first().Type, mtError);
            QCOMPARE(form.rqgXDays->Cells(0, row), QStringLiteral("2026-12-17"));
            QCOMPARE(added->Date(), EncodeDate(2026, 12, 17));

            // Another date is taken.
            form.rqgXDays->Edit(0, row);
            form.dtpXDate->setDate(QDate(2026, 12, 28));
            form.rqgXDays->CommitEditor();
            QCoreApplication::processEvents();
            QCOMPARE(added->Date(), EncodeDate(2026, 12, 28));
            QCOMPARE(form.rqgXDays->Cells(0, row), QStringLiteral("2026-12-28"));

            // Left without another date, the row shows its date as before.
            form.rqgXDays->Edit(0, row);
            form.rqgXDays->CommitEditor();
            QCoreApplication::processEvents();
            QCOMPARE(form.rqgXDays->Cells(0, row), QStringLiteral("2026-12-28"));
            QCOMPARE(added->Date(), EncodeDate(2026, 12, 28));

            // A date typed on the blank row makes a new exception date, and a new blank row follows.
            const int blank = form.rqgXDays->RowCount() - 1;
            QVERIFY(form.rqgXDays->RowIsBlank(blank));
            form.rqgXDays->Edit(0, blank);
            QCOMPARE(form.rqgXDays->CurrentEditor(), static_cast<QWidget *>(form.dtpXDate));
            form.dtpXDate->setDate(QDate(2027, 2, 3));
            form.rqgXDays->CommitEditor();
            QCoreApplication::processEvents();
            QVERIFY(RowOfDate(form, EncodeDate(2027, 2, 3)) > 0);
            QVERIFY(form.rqgXDays->RowIsBlank(form.rqgXDays->RowCount() - 1));
            shownAtOk = shownDates(form);
            form.done(ModalResultOk);
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(Stored("SELECT date FROM hours_exception_date WHERE item_key = 'Sales entrance' ORDER BY date"),
                 (QStringList{"20261224", "20261228", "20270203"}));
        QCOMPARE(shownAtOk, (QStringList{"2026-12-24", "2026-12-28", "2027-02-03"}));
        QVERIFY(InWindow([&](TOpenHourForm &form) {
            QVERIFY(SelectItem(form, QStringLiteral("Sales entrance")));
            QCOMPARE(shownDates(form), shownAtOk);
        }));
    }

    // Add twice on one day: the second date, left at the question with Cancel, is taken out again; with
    // Retry another date is picked; left by a refill of the grid (another tab shown), which asks nothing,
    // it is taken out as with Cancel. Left after Retry by a click on another date, it is asked of again;
    // added while the find bar hides the first, it is asked of as well; hidden by the find bar while
    // its editor is open, it is taken out as by a refill. The rows shown before the save
    // (those the find bar hides with them) are those stored and shown again.
    void addedTwiceOnOneDay()
    {
        enum TLeft { lCancel, lRetry, lRefill, lOtherRow, lUnderFind, lHiddenByFind };
        struct TCase
        {
            const char *Name;
            TLeft Left;
            QStringList Rows; // the dates shown and stored after the save
        };
        const QList<TCase> cases = {
            {"cancel", lCancel, {"2026-12-17", "2026-12-24"}},
            {"retry", lRetry, {"2026-12-17", "2026-12-24", "2026-12-29"}},
            {"refill", lRefill, {"2026-12-17", "2026-12-24"}},
            {"another row after retry", lOtherRow, {"2026-12-17", "2026-12-24"}},
            {"under the find bar", lUnderFind, {"2026-12-17", "2026-12-24"}},
            {"hidden by the find bar", lHiddenByFind, {"2026-12-17", "2026-12-24"}},
        };
        const auto shownDates = [](TOpenHourForm &form) {
            QStringList out;
            for (int r = 1; r < form.rqgXDays->RowCount(); ++r)
                if (form.rqgXDays->RQObjects(r))
                    out << form.rqgXDays->Cells(0, r);
            for (const TGridRow &hidden : form.rqgXDays->HiddenRows())
                out << hidden.Cells.value(0);
            out.sort();
            return out;
        };
        for (const TCase &c : cases) {
            if (FBed.Main) {
                FBed.End();
                QVERIFY(FBed.Begin());
                MessageDlgExHook::Reset();
            }
            QVERIFY(StartWithBoth());
            QVERIFY2(InWindow([&](TOpenHourForm &form) {
                TOpenHourItem *sales = SelectItem(form, QStringLiteral("Sales entrance"));
                QVERIFY(sales);
                const int before = sales->GetExceptionDates()->Count();
                form.AddExceptionDate();
                form.rqgXDays->CommitEditor();
                QCoreApplication::processEvents();
                if (c.Left == lUnderFind) {
                    // The find bar shows the stored date alone.
                    form.rqgXDays->ShowFind(true, false);
                    form.rqgXDays->FindBar()->SetCriterion(0, QStringLiteral("24"));
                    for (int i = 0; i < 3; ++i)
                        QCoreApplication::processEvents();
                    QCOMPARE(form.rqgXDays->HiddenRows().size(), 1);
                }
                form.AddExceptionDate();
                if (c.Left == lHiddenByFind) {
                    // The find bar hides the new date's row while its editor is open: the editor ends
                    // without a value and the date is taken out unasked.
                    form.rqgXDays->ShowFind(true, false);
                    form.rqgXDays->FindBar()->SetCriterion(0, QStringLiteral("24"));
                    for (int i = 0; i < 3; ++i)
                        QCoreApplication::processEvents();
                    QCOMPARE(MessageDlgExHook::Asked().size(), 0);
                } else if (c.Left == lOtherRow) {
                    MessageDlgExHook::SetNextAnswers(
                        {{MsgDlgBtnModalResult(mbRetry), false}, {MsgDlgBtnModalResult(mbCancel), false}});
                    form.rqgXDays->CommitEditor();
                    QCoreApplication::processEvents();
                    QCOMPARE(form.rqgXDays->CurrentEditor(), static_cast<QWidget *>(form.dtpXDate));
                    form.rqgXDays->SelectRow(RowOfDate(form, QDateToDateTime(QDate(2026, 12, 24))));
                    QCoreApplication::processEvents();
                    QCOMPARE(MessageDlgExHook::Asked().size(), 2);
                } else if (c.Left == lRefill) {
                    SelectTab(form, form.FMenuTab);
                    QCoreApplication::processEvents();
                    SelectTab(form, form.FEntranceTab);
                    QVERIFY(SelectItem(form, QStringLiteral("Sales entrance")) == sales);
                    QCOMPARE(sales->GetExceptionDates()->Count(), before + 1);
                    QCOMPARE(shownDates(form), c.Rows);
                } else if (c.Left != lOtherRow && c.Left != lHiddenByFind) {
                    MessageDlgExHook::SetNextAnswers(
                        {{MsgDlgBtnModalResult(c.Left == lRetry ? mbRetry : mbCancel), false}});
                    form.rqgXDays->CommitEditor();
                    QCoreApplication::processEvents();
                    QCOMPARE(MessageDlgExHook::Asked().size(), 1);
                }
                if (c.Left == lRetry) {
                    QCOMPARE(form.rqgXDays->CurrentEditor(), static_cast<QWidget *>(form.dtpXDate));
                    form.dtpXDate->setDate(QDate(2026, 12, 29));
                    form.rqgXDays->CommitEditor();
                    QCoreApplication::processEvents();
                }
                QCOMPARE(shownDates(form), c.Rows);
                QVERIFY(form.SaveOpenHours());
                QCOMPARE(sales->GetExceptionDates()->Count(), before + (c.Left == lRetry ? 2 : 1));
                QCOMPARE(shownDates(form), c.Rows);
                form.done(ModalResultOk);
            }), c.Name);
            QStringList stored;
            for (const QString &d :
                 Stored("SELECT date FROM hours_exception_date WHERE item_key = 'Sales entrance' ORDER BY date"))
                stored << d.left(4) + u'-' + d.mid(4, 2) + u'-' + d.mid(6);
            QCOMPARE(stored, c.Rows);
            QVERIFY2(InWindow([&](TOpenHourForm &form) {
                QVERIFY(SelectItem(form, QStringLiteral("Sales entrance")));
                QCOMPARE(shownDates(form), c.Rows);
            }), c.Name);
        }
    }

    // A date picked on the blank row, then OK or Cancel clicked at once: the click that takes the focus
    // from the date editor takes the date in there and then, so OK stores it and Cancel asks about it
    // (Cancel at the question keeps the window open, the date shown) instead of dropping it unasked.
    void datePickedThenOkOrCancel_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    void datePickedThenOkOrCancel()
    {
        QFETCH(bool, ok);
        QVERIFY(StartWithBoth());
        QVERIFY(InWindow([&](TOpenHourForm &form) {
            TOpenHourItem *web = ActiveOnItem(form, QStringLiteral("Web entrance"));
            QVERIFY(web);
            const int dates = web->GetExceptionDates()->Count();
            const int blank = form.rqgXDays->RowCount() - 1;
            QVERIFY(!form.rqgXDays->RQObjects(blank));
            form.rqgXDays->Edit(0, blank);
            QCOMPARE(form.rqgXDays->CurrentEditor(), static_cast<QWidget *>(form.dtpXDate));
            QTRY_VERIFY(form.dtpXDate->hasFocus());
            form.dtpXDate->setDate(QDate(2027, 1, 5));
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            QTest::mouseClick(ok ? form.btnOK : form.btnCancel, Qt::LeftButton);
            if (ok) {
                QTRY_VERIFY(!form.isVisible());
                return;
            }
            QCOMPARE(MessageBoxHook::ShownTexts(),
                     QStringList{"There are unsaved changes,\r\nwould you like to save them now?"});
            QVERIFY(form.isVisible());
            QCOMPARE(web->GetExceptionDates()->Count(), dates + 1);
            QVERIFY(RowOfDate(form, QDateToDateTime(QDate(2027, 1, 5))) > 0);
        }));
        QCOMPARE(Stored("SELECT date FROM hours_exception_date WHERE item_key = 'Web entrance' AND "
                        "date = '20270105'"),
                 ok ? QStringList{"20270105"} : QStringList());
    }

    // Add, then Escape in the date editor it opened: the date Add made goes with its row, and OK stores nothing
    // (the date of today stayed listed and OK stored it).
    void addThenEscapeThenOk()
    {
        QVERIFY(StartWithBoth());
        const QString sql = QStringLiteral("SELECT date FROM hours_exception_date WHERE item_key = 'Web entrance' "
                                           "ORDER BY date");
        const QStringList before = Stored(sql);
        QVERIFY(InWindow([&](TOpenHourForm &form) {
            TOpenHourItem *web = ActiveOnItem(form, QStringLiteral("Web entrance"));
            QVERIFY(web);
            const int dates = web->GetExceptionDates()->Count();
            const int rows = form.rqgXDays->RowCount();
            QTest::mouseClick(form.btnAddXDay, Qt::LeftButton);
            QCOMPARE(form.rqgXDays->CurrentEditor(), static_cast<QWidget *>(form.dtpXDate));
            QTRY_VERIFY(form.dtpXDate->hasFocus());
            QCOMPARE(form.rqgXDays->RowCount(), rows + 1);
            QTest::keyClick(form.dtpXDate, Qt::Key_Escape);
            QTRY_COMPARE(form.rqgXDays->RowCount(), rows);
            QCOMPARE(web->GetExceptionDates()->Count(), dates);
            QTest::mouseClick(form.btnOK, Qt::LeftButton);
            QTRY_VERIFY(!form.isVisible());
        }));
        QCOMPARE(Stored(sql), before);
    }

    // Holidays with the settings preserving existing dates: the first fetch adds what is missing, the
    // second adds nothing and asks to change the settings.
    void holidaysTwiceWithPreserve()
    {
        QVERIFY(StartWithBoth());
        QVERIFY(InWindow([&](TOpenHourForm &form) {
            SelectTab(form, form.FMenuTab);
            TOpenHourItem *sales = SelectItem(form, QStringLiteral("Sales menu"));
            QVERIFY(sales);
            QCOMPARE(form.bbnHolidays->toolTip(),
                     QStringLiteral("Open settings to select the country to fetch holidays for."));
            // No country yet: the button opens the settings.
            bool shown = false;
            QTimer::singleShot(0, &form, [&] {
                auto *dialog = qobject_cast<THolidayFetchSettingsForm *>(QApplication::activeModalWidget());
                if (!dialog)
                    return;
                shown = true;
                QVERIFY(!dialog->cbTemplate->isVisibleTo(dialog));
                dialog->cbCountry->setCurrentIndex(3);
                dialog->rbCurrent->setChecked(true);
                dialog->btnOK->click();
            });
            form.bbnHolidays->click();
            QVERIFY(shown);
            QCOMPARE(form.bbnHolidays->toolTip(), QStringLiteral("Add Swedish holidays for the current year, "
                                                                 "preserving existing dates.\r\nRight-click for "
                                                                 "other options."));
            QStringList dates;
            for (int r = 1; r < form.rqgXDays->RowCount(); ++r)
                if (auto *x = dynamic_cast<TOpenHourXDay *>(form.rqgXDays->RQObjects(r)))
                    dates << DateToIsoStr(x->Date()) + QLatin1Char(' ') + x->Comment();
            QCOMPARE(dates, (QStringList{"2026-12-24 Julafton", "2026-12-25 Juldagen", "2026-12-26 Annandag jul",
                                         "2026-12-31 New Year's Eve"}));
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            form.miHolidaysClick();
            QCOMPARE(MessageBoxHook::ShownTexts(),
                     QStringList{"No holidays were added or changed with the current setings.\r\nWould you like to "
                                 "change the settings and try again?"});
            QCOMPARE(sales->GetExceptionDates()->Count(), 4);
            form.done(ModalResultOk);
        }));
        QCOMPARE(Stored("SELECT date || ' ' || comment FROM hours_exception_date WHERE item_key = 'Sales menu' "
                        "ORDER BY date"),
                 (QStringList{"20261224 Julafton", "20261225 Juldagen", "20261226 Annandag jul",
                              "20261231 New Year's Eve"}));
        QCOMPARE(Stored("SELECT country_code FROM national_holiday_request"), (QStringList{"SE", "SE"}));
    }

    // Holidays added while the find bar hides some dates: every date stays the grid's (shown or hidden),
    // sorted, and the window opened again shows them as stored.
    void holidaysUnderTheFindBar()
    {
        QVERIFY(StartWithBoth());
        QStringList atOk;
        QVERIFY(InWindow([&](TOpenHourForm &form) {
            SelectTab(form, form.FMenuTab);
            TOpenHourItem *sales = SelectItem(form, QStringLiteral("Sales menu"));
            QVERIFY(sales);
            form.rqgXDays->ShowFind(true, false);
            form.rqgXDays->FindBar()->SetCriterion(0, QStringLiteral("2027"));
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
            QVERIFY(FetchHolidaysOfThisYear(form));
            QCOMPARE(sales->GetExceptionDates()->Count(), 4);
            atOk = GridDates(form);
            QCOMPARE(atOk, (QStringList{"2026-12-24", "2026-12-25", "2026-12-26", "2026-12-31"}));
            form.done(ModalResultOk);
        }));
        QVERIFY(InWindow([&](TOpenHourForm &form) {
            SelectTab(form, form.FMenuTab);
            QVERIFY(SelectItem(form, QStringLiteral("Sales menu")));
            QCOMPARE(GridDates(form), atOk);
        }));
    }

    // Holidays fetched again (no settings dialog) while the date editor is open on a new date under the
    // find bar: the date picked is taken in before the grid is sorted and filtered again, so it is not
    // lost with a row the find bar would hide.
    void holidaysWithTheDateEditorOpen()
    {
        QVERIFY(StartWithBoth());
        const QStringList expected{"2026-12-24", "2026-12-25", "2026-12-26", "2026-12-31", "2027-02-02"};
        QVERIFY(InWindow([&](TOpenHourForm &form) {
            SelectTab(form, form.FMenuTab);
            TOpenHourItem *sales = SelectItem(form, QStringLiteral("Sales menu"));
            QVERIFY(sales);
            QVERIFY(FetchHolidaysOfThisYear(form));
            form.rqgXDays->ShowFind(true, false);
            form.rqgXDays->FindBar()->SetCriterion(0, QStringLiteral("2027"));
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
            form.AddExceptionDate();
            QCOMPARE(form.rqgXDays->CurrentEditor(), static_cast<QWidget *>(form.dtpXDate));
            form.dtpXDate->setDate(QDate(2027, 2, 2));
            MessageBoxHook::SetNextAnswers({QMessageBox::No}); // nothing added: no other settings
            form.bbnHolidays->click();
            QCoreApplication::processEvents();
            QCOMPARE(GridDates(form), expected);
            form.done(ModalResultOk);
        }));
        QCOMPARE(Stored("SELECT date FROM hours_exception_date WHERE item_key = 'Sales menu' ORDER BY date"),
                 (QStringList{"20261224", "20261225", "20261226", "20261231", "20270202"}));
    }

    // The connection lost just after Add on a day the item holds, the date editor open: the program's
    // box that it ends comes first, the date's question is not asked behind it, and the program ends.
    void lostConnectionWithRepeatedDateOpen()
    {
        bool asked = false;
        QVERIFY(StartWithBoth());
        QVERIFY(InWindow([&](TOpenHourForm &form) {
            form.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&form));
            QVERIFY(SelectItem(form, QStringLiteral("Sales entrance")));
            form.AddExceptionDate();
            form.rqgXDays->CommitEditor();
            QCoreApplication::processEvents();
            form.AddExceptionDate();
            QTRY_VERIFY(form.dtpXDate->hasFocus());
            // The boxes are shown for real: the program's box is read and closed as a user would, a
            // date's question over it is noted and left.
            MessageBoxHook::Reset();
            QTimer closer;
            connect(&closer, &QTimer::timeout, &form, [&] {
                QWidget *modal = QApplication::activeModalWidget();
                if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                    box->accept();
                } else if (modal && modal != &form && !qobject_cast<TOpenHourForm *>(modal)) {
                    if (auto *dialog = qobject_cast<QDialog *>(modal)) {
                        asked = true;
                        dialog->reject();
                    }
                }
            });
            closer.start(20);
            FBed.Servers->Central().CloseClients();
            QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 10000);
        }));
        QTRY_VERIFY_WITH_TIMEOUT(FBed.Main->IsClosing() && !FBed.Main->isVisible(), 10000);
        QVERIFY(!asked);
    }

    // A refused save shows the error and keeps every unsaved change; the window stays open.
    void failedSaveKeepsChanges()
    {
        QVERIFY(StartWithBoth());
        QVERIFY(InWindow([&](TOpenHourForm &form) {
            TOpenHourItem *web = SelectItem(form, QStringLiteral("Web entrance"));
            QVERIFY(web);
            web->SetStatus(isSchedule);
            form.dgWeek->SetSelection(2, 10, 2, 11);
            form.SetSelectionOpen(form.dgWeek, true);
            TSpFault fault;
            fault.ResultCode = 2000;
            FBed.Host().InjectFault(QStringLiteral("AAddWeekdayEntrance"), fault);
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            form.done(ModalResultOk);
            QVERIFY(form.isVisible());
            QVERIFY(MessageBoxHook::ShownTexts().value(0).startsWith(
                QStringLiteral("The change could not be saved because: ")));
            QVERIFY(!web->IsSaved());
            QCOMPARE(web->Status(), isSchedule);
            QCOMPARE(OpenHourSpans(web->GetDay(wdWednesday)), QStringList{"300-360"});
            FBed.Host().ClearFaults();
            form.done(ModalResultOk);
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(Stored("SELECT status FROM entrance WHERE entrance_desc = 'Web entrance'"), QStringList{"schedule"});
        QCOMPARE(Stored("SELECT open_time FROM hours_weekday WHERE item_key = 'Web entrance'"), QStringList{"300"});
    }

    // The hour ruler is drawn to the grids' height: made taller and back, the window takes its size again
    // (the ruler's picture held it at the taller size), and the next opening has the first one's size.
    void rulerDoesNotHoldTheWindowTaller()
    {
        QVERIFY(StartWithBoth());
        QSize first;
        QVERIFY(InWindow([&](TOpenHourForm &form) {
            first = form.size();
            form.resize(first + QSize(0, 60));
            QApplication::processEvents();
            QCOMPARE(form.size(), first + QSize(0, 60));
            form.resize(first);
            QApplication::processEvents();
            QCOMPARE(form.size(), first);
            QCOMPARE(form.imgHrs1->pixmap().height(), form.dgWeek->height());
            form.done(ModalResultOk);
            QVERIFY(!form.isVisible());
        }));
        QVERIFY(InWindow([&](TOpenHourForm &form) { QCOMPARE(form.size(), first); }));
    }

    // Both hour rulers, the week grid's and the exception date's, draw every hour's line on the grid line above
    // the hour's rows at every size the window takes (the exception date's grid stood higher and taller than
    // the week grid whose ruler it shows: its hours drifted up to most of a row off).
    void rulersLineUpWithTheRows()
    {
        QVERIFY(StartWithBoth());
        QVERIFY(InWindow([&](TOpenHourForm &form) {
            const QSize first = form.size();
            const QList<QPair<const char *, std::function<void()>>> sizes{
                {"first", [] {}},
                {"smallest", [&] { form.resize(form.minimumSizeHint()); }},
                {"taller", [&] { form.resize(first + QSize(40, 250)); }},
                {"maximised", [&] { form.showMaximized(); }},
            };
            for (const auto &[name, size] : sizes) {
                size();
                QApplication::processEvents();
                QVERIFY2(HourRulerMisfits(form.imgHrs1, form.dgWeek).isEmpty(),
                         qPrintable(QStringLiteral("%1, week: %2").arg(QLatin1String(name), HourRulerMisfits(form.imgHrs1, form.dgWeek))));
                QVERIFY2(HourRulerMisfits(form.imgHrs2, form.dgXDay).isEmpty(),
                         qPrintable(QStringLiteral("%1, exception date: %2").arg(QLatin1String(name), HourRulerMisfits(form.imgHrs2, form.dgXDay))));
            }
            form.done(ModalResultCancel);
        }));
    }

    // A boundary inside a pixel row is drawn in the blend of the colours on its two sides.
    void boundaryRowIsBlended()
    {
        QVERIFY(StartWithBoth());
        QVERIFY(InWindow([&](TOpenHourForm &form) {
            TOpenHourItem *sales = SelectItem(form, QStringLiteral("Sales entrance"));
            QVERIFY(sales);
            form.rqgXDays->SelectRow(RowOfDate(form, EncodeDate(2026, 12, 24)));
            TOpenHourXDay *x = form.CurrentXDay();
            QVERIFY(x && form.dgXDay->isEnabled());
            const int h = form.dgXDay->height();
            int minute = 600;
            while (std::fmod(minute * h / 1440.0, 1.0) < 0.2 || std::fmod(minute * h / 1440.0, 1.0) > 0.8)
                ++minute;
            x->GetHours()->ClearSpans();
            x->GetHours()->SetInterval(true, false, minute / 1440.0, 1300 / 1440.0);
            const double y = minute * h / 1440.0;
            const QImage image = form.dgXDay->grab().toImage();
            const QColor closed = form.dgXDay->palette().color(QPalette::Base);
            const QColor expected =
                ColorToQColor(BlendColors(QColorToColor(closed), 0, int(std::lround((y - std::floor(y)) * 255))));
            const QColor drawn = image.pixelColor(image.width() / 2, int(std::floor(y)));
            QVERIFY2(std::abs(drawn.red() - expected.red()) <= 1 && std::abs(drawn.green() - expected.green()) <= 1,
                     qPrintable(drawn.name() + QLatin1Char(' ') + expected.name()));
            QVERIFY(drawn != closed && drawn != QColor(Qt::black));
        }));
    }

    // A user with neither right: no tab, an empty item grid, disabled day grids.
    void noTabWithoutRights()
    {
        QVERIFY(StartWith({}));
        TOpenHourForm form(FBed.Main.get());
        QCOMPARE(form.tcTabs->count(), 0);
        QCOMPARE(form.FEntranceTab, -1);
        QCOMPARE(form.FMenuTab, -1);
        QVERIFY(!form.CurrentItem());
        QVERIFY(!form.dgWeek->isEnabled());
        QVERIFY(!form.btnAddXDay->isEnabled());
    }

    // One entrance: its tab and row; an unknown one gives 3 without showing anything.
    void showForItem()
    {
        QVERIFY(StartWith({QStringLiteral("scheduleEntrance")}));
        TOrgArea *north = ModelSession().FindArea(QStringLiteral("nor"));
        TEntranceList entrances(north);
        TRQObject *support = entrances.GetByDBName(QStringLiteral("Support entrance"));
        QVERIFY(support);
        TOpenHourForm form(FBed.Main.get());
        QCOMPARE(form.FMenuTab, -1);
        QString selected;
        QTimer::singleShot(0, &form, [&] {
            selected = form.CurrentItem() ? form.CurrentItem()->DBName() : QString();
            form.reject();
        });
        QCOMPARE(form.ShowForItem(support), int(ModalResultEscape));
        QCOMPARE(selected, QStringLiteral("Support entrance"));
        TEntrance unknown(north, QStringLiteral("Nobody's entrance"), QString());
        QCOMPARE(form.ShowForItem(&unknown), 3);
        TMenuList menus(north);
        QCOMPARE(form.ShowForItem(menus.GetRQObject(0)), 3); // no menu tab
    }
};

QTEST_MAIN(TOpenHourFormAdminTest)
#include "openhourform_admin_qtest.moc"
