// The schedule details dialog and the usage window inside Admin against the test servers: sub-area
// membership, sub areas that template days need, names in use, the areas a template day may move to,
// a refused insert, and the flow objects that use a schedule.
#include "schedules/gui/ivrscheduledetails.h"

#include "base/gui/messagedialogs.h"
#include "ivrschedule_test_helper.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "schedules/gui/ivrscheduleform.h"
#include "schedules/schedule.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/kit/sellistframe.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

class TScheduleDetailsAdminTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TScheduleFrm> FBed{QStringLiteral("actIVRSchedule")};

    void Grant(const QString &Function, const QString &Level) { IvrGrantRight(FBed, Function, Level); }
    // Whole: all of North with its teams, else only its two teams; South whole in both cases. Teams
    // false: the whole of North without the team rows (the user's copy of North holds no sub area).
    bool StartWith(bool Whole, const QString &GlobalLevel = QString(), bool Teams = true)
    {
        TSpHost &host = FBed.Host();
        Grant(QStringLiteral("scheduleIvr"), QStringLiteral("own"));
        if (!GlobalLevel.isEmpty())
            Grant(QStringLiteral("scheduleIvrGlob"), GlobalLevel);
        const QString teams = Teams ? QStringLiteral("('admin', 'nor', 'North', 'north_team1', 'North team 1'), "
                                                     "('admin', 'nor', 'North', 'north_team2', 'North team 2'), ")
                                    : QString();
        host.Exec(QStringLiteral("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, "
                                 "subarea_name, subarea_gui_description) VALUES %1%2('admin', 'sou', 'South', '', "
                                 "'')")
                      .arg(Whole ? QStringLiteral("('admin', 'nor', 'North', '', ''), ") : QString(), teams));
        host.Exec("INSERT INTO schedule (schedule_id, schedule_name, organisation_area) VALUES (2, 'North day', "
                  "'nor'), (3, 'North team', 'nor')");
        host.Exec("INSERT INTO schedule_object_sub_area (object_type, object_id, sub_area) VALUES (1, 3, "
                  "'north_team1'), (2, 5, 'north_team1')");
        host.Exec("INSERT INTO template_day (template_day_id, template_day_name, organisation_area) VALUES "
                  "(1, 'Closed', ''), (5, 'Team one day', 'nor')");
        host.Exec("INSERT INTO exception_date (schedule_id, exception_date, template_day_id, description) VALUES "
                  "(3, '2027-02-01', 5, ''), (2, '2027-02-02', 1, '')");
        host.Exec("INSERT INTO schedule_reference (dialog_flow_id, dialog_object_id, dialog_object_name, "
                  "schedule_id) VALUES (7, 71, 'Open?', 3), (8, 81, 'Night?', 3)");
        return FBed.Start();
    }
    // Runs Inside on the details dialog that the button of the schedule window opens.
    bool InDetails(const QString &Schedule, const std::function<void(TScheduleDetailsFrm &)> &Inside)
    {
        bool opened = false;
        const bool window = FBed.InWindow([&](TScheduleFrm &form) {
            QVERIFY(form.AreaFilter->SelectAreaByName(QStringLiteral("nor")));
            const int i = form.cbSchedule->findText(Schedule);
            QVERIFY(i >= 0);
            form.cbSchedule->setCurrentIndex(i);
            form.ScheduleSelected();
            QTimer::singleShot(0, &form, [&] {
                if (auto *d = qobject_cast<TScheduleDetailsFrm *>(QApplication::activeModalWidget())) {
                    opened = true;
                    Inside(*d);
                    if (d->isVisible())
                        d->reject();
                }
            });
            form.btnDetailsSched->click();
        });
        return window && opened;
    }
    static QListWidgetItem *Item(QListWidget *List, const QString &Text)
    {
        const auto found = List->findItems(Text, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }
    static void Move(TSelListFrame *Frame, QListWidget *From, const QString &Text, bool Select)
    {
        From->clearSelection();
        QListWidgetItem *item = Item(From, Text);
        QVERIFY2(item, qPrintable(Text));
        item->setSelected(true);
        From->setCurrentItem(item);
        if (Select)
            Frame->SelectClick();
        else
            Frame->UnselectClick();
    }
    QStringList Stored(const QString &Sql) { return FBed.Column(Sql); }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init() { QVERIFY(FBed.Begin()); }
    void cleanup() { FBed.EndChecked(); }

    // Limited to North's teams: a schedule without any sub area cannot be stored.
    void restrictedUserMustKeepASubArea()
    {
        QVERIFY(StartWith(false));
        QVERIFY(InDetails(QStringLiteral("North team"), [&](TScheduleDetailsFrm &d) {
            QVERIFY(d.cbOrgArea->isEnabled());
            QCOMPARE(d.slfSubs->SelectedObjects().Count(), 1);
            Move(d.slfSubs, d.slfSubs->lbSelected, QStringLiteral("North team 1"), false);
            QCOMPARE(d.slfSubs->SelectedObjects().Count(), 0);
            // Without sub areas the schedule still suits the template day of its date.
            QVERIFY(d.btnOK->isEnabled());
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            d.btnOK->click();
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{"Choose subarea membership"});
            QVERIFY(d.isVisible());
        }));
        QCOMPARE(Stored("SELECT sub_area FROM schedule_object_sub_area WHERE object_type = 1 AND object_id = 3"),
                 QStringList{"north_team1"});
    }

    // Team 2 in place of team 1: the template day of the schedule's date needs team 1, shown in red
    // with the error; OK comes back with team 1.
    void requiredSubAreaBlocksOk()
    {
        QVERIFY(StartWith(true));
        QVERIFY(InDetails(QStringLiteral("North team"), [&](TScheduleDetailsFrm &d) {
            QVERIFY(d.btnOK->isEnabled());
            Move(d.slfSubs, d.slfSubs->lbAvailable, QStringLiteral("North team 2"), true);
            Move(d.slfSubs, d.slfSubs->lbSelected, QStringLiteral("North team 1"), false);
            QVERIFY(!d.btnOK->isEnabled());
            QCOMPARE(d.FErrors, QStringList{"One or more of the following subareas must be selected: North team 1"});
            QVERIFY(d.imgError->isVisibleTo(&d));
            QCOMPARE(d.slfSubs->lbSelected->palette().color(QPalette::Base), QColor(255, 213, 215));
            Move(d.slfSubs, d.slfSubs->lbAvailable, QStringLiteral("North team 1"), true);
            QVERIFY(d.btnOK->isEnabled());
            QVERIFY(d.FErrors.isEmpty());
            d.btnOK->click();
            QVERIFY(!d.isVisible());
        }));
        QCOMPARE(Stored("SELECT sub_area FROM schedule_object_sub_area WHERE object_type = 1 AND object_id = 3 "
                        "ORDER BY sub_area"),
                 (QStringList{"north_team1", "north_team2"}));
    }

    // Sub areas of the schedule that the user's copy of North does not hold are not offered, and a
    // rename keeps them.
    void renameKeepsSubAreasNotOffered()
    {
        QVERIFY(StartWith(true, QString(), false));
        QVERIFY(InDetails(QStringLiteral("North team"), [&](TScheduleDetailsFrm &d) {
            QCOMPARE(d.slfSubs->SelectedObjects().Count(), 0);
            d.edtName->setText(QStringLiteral("North team A"));
            d.btnOK->click();
            QVERIFY(!d.isVisible());
        }));
        QCOMPARE(Stored("SELECT schedule_name FROM schedule WHERE schedule_id = 3"), QStringList{"North team A"});
        QCOMPARE(Stored("SELECT sub_area FROM schedule_object_sub_area WHERE object_type = 1 AND object_id = 3"),
                 QStringList{"north_team1"});
    }

    // Cancel on the name question: nothing stored, no schedule given back. A refused insert keeps
    // the dialog open with what was typed.
    void nameInUseAndRefusedInsert()
    {
        QVERIFY(StartWith(true));
        TScheduleManager manager;
        TOrgArea *north = ModelSession().FindArea(QStringLiteral("nor"));
        QVERIFY(north);
        TScheduleDetailsFrm dialog(FBed.Main.get());
        QTimer::singleShot(0, &dialog, [&] {
            dialog.edtName->setText(QStringLiteral("North day"));
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            dialog.btnOK->click();
        });
        QVERIFY(!dialog.NewSchedule(&manager, north));
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{"The name \"North day\" is already in use."});
        QCOMPARE(Stored("SELECT count(*) FROM schedule"), QStringList{"2"});

        MessageBoxHook::Reset();
        MessageBoxHook::Activate();
        TSpFault fault;
        fault.ResultCode = 5;
        fault.FaultMessage = QStringLiteral("Refused");
        fault.Times = 1;
        FBed.Host().InjectFault(QStringLiteral("RQInsSchedules_3"), fault);
        bool stayed = false;
        QTimer::singleShot(0, &dialog, [&] {
            dialog.edtName->setText(QStringLiteral("North evening"));
            dialog.btnOK->click();
            stayed = dialog.isVisible() && dialog.edtName->text() == QStringLiteral("North evening") &&
                     dialog.SelectedArea() == north;
            // The second OK stores it.
            dialog.btnOK->click();
        });
        TSchedule *made = dialog.NewSchedule(&manager, north);
        QVERIFY(stayed);
        QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
        QVERIFY(MessageBoxHook::ShownTexts().value(0).startsWith(QStringLiteral("The change could not be saved")));
        QVERIFY(made);
        QVERIFY(made->IsSaved());
        QCOMPARE(Stored("SELECT organisation_area FROM schedule WHERE schedule_name = 'North evening'"),
                 QStringList{"nor"});
        manager.AddSchedule(made);
    }

    // A global template day whose dates all belong to North's schedules may stay in "[None]" or move
    // to North, nowhere else.
    void globalTemplateDayMovesOnlyToItsUsersArea()
    {
        QVERIFY(StartWith(true, QStringLiteral("own")));
        TScheduleManager manager;
        manager.GetSchedules();
        manager.LoadExceptionDates();
        auto *closed = dynamic_cast<TTemplateDay *>(manager.GetTemplateDays().GetByGuiName(QStringLiteral("Closed")));
        QVERIFY(closed);
        QVERIFY(closed->IsGlobal());
        QCOMPARE(closed->FUsers.Count(), 1);
        TScheduleDetailsFrm dialog(FBed.Main.get());
        QStringList areas;
        QTimer::singleShot(0, &dialog, [&] {
            for (int i = 0; i < dialog.cbOrgArea->count(); ++i)
                areas << dialog.cbOrgArea->itemText(i);
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Template day details"));
            QCOMPARE(dialog.lblName->text(), QStringLiteral("Template day name"));
            dialog.reject();
        });
        QVERIFY(!dialog.Edit(&manager, closed));
        QCOMPARE(areas, (QStringList{"[None]", "North"}));
    }

    // The usage window lists the flow objects of the selected schedule.
    void usageWindowListsTheFlowObjects()
    {
        QVERIFY(StartWith(true));
        QVERIFY(FBed.InWindow([&](TScheduleFrm &form) {
            QVERIFY(form.AreaFilter->SelectAreaByName(QStringLiteral("nor")));
            form.cbSchedule->setCurrentIndex(form.cbSchedule->findText(QStringLiteral("North team")));
            form.ScheduleSelected();
            QVERIFY(form.btnUsage->isEnabled());
            form.btnUsage->click();
            QVERIFY(form.FUsageForm);
            QVERIFY(form.FUsageForm->isVisible());
            QCOMPARE(form.FUsageForm->windowTitle(), QStringLiteral("Objects using schedule \"North team\""));
            QStringList rows;
            for (int r = 1; r < form.FUsageForm->rqgItems->RowCount(); ++r)
                rows << form.FUsageForm->rqgItems->Cells(0, r) + QLatin1Char(' ') +
                            form.FUsageForm->rqgItems->Cells(1, r) + QLatin1Char(' ') +
                            form.FUsageForm->rqgItems->Cells(2, r);
            rows.removeAll(QStringLiteral("  "));
            QCOMPARE(rows, (QStringList{"7 71 Open?", "8 81 Night?"}));
            // Another schedule selected refreshes the open window.
            form.cbSchedule->setCurrentIndex(form.cbSchedule->findText(QStringLiteral("North day")));
            form.ScheduleSelected();
            QCOMPARE(form.FUsageForm->windowTitle(), QStringLiteral("Objects using schedule \"North day\""));
            form.FUsageForm->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!form.FUsageForm);
        }));
    }
};

QTEST_MAIN(TScheduleDetailsAdminTest)
#include "ivrscheduledetails_admin_qtest.moc"
