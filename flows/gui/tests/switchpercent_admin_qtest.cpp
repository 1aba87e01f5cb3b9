// The switch and percentage editors, opened from the flow editor in Admin against the test servers (the
// billing line's fixture): the switch's controls by the server kind, the exit a schedule gives now and its
// inversion, the manual exit with the header radios, an entrance of another area, the schedule window on the
// switch's schedule, the view right; the percentages from weights, typed percentages and the pie; each save
// in one batch shown again on reopening.
#include "billingline_helper.h"

#include "base/datetime.h"
#include "flows/branchobjects.h"
#include "flows/gui/percentform.h"
#include "flows/gui/switchform.h"
#include "flows/switchobject.h"
#include "model/orgarea.h"
#include "schedules/gui/ivrscheduleform.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/spinedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>

namespace {

// The colour of the pie image at the angle (degrees clockwise from straight up) and the fraction of the radius.
QColor PieColourAt(const QImage &Image, double Degrees, double Radius)
{
    const double a = Degrees * M_PI / 180.0;
    const double r = Radius * Image.width() / 2.0;
    const int x = int(std::lround(Image.width() / 2.0 + r * std::sin(a)));
    const int y = int(std::lround(Image.height() / 2.0 - r * std::cos(a)));
    return Image.pixelColor(x, y);
}

// The rows of the exits frame whose outlets are there, in order.
QList<int> PercentOutletRows(TPercentExitsFrame &Frame)
{
    QList<int> rows;
    for (int row = TRQGridFrame::FixedRows(); row < Frame.RowCount(); ++row)
        if (Frame.RowOutlet(row))
            rows << row;
    return rows;
}

} // namespace

class TSwitchPercentAdminTest : public QObject, public TBillingLineBed
{
    Q_OBJECT

    // The administrator holds North and South as a whole and may change global schedules, entrances and
    // menu choices (before the start).
    void GrantAreasAndSchedules()
    {
        GrantWholeAreas(Bed, {QStringLiteral("nor"), QStringLiteral("sou")});
        for (const char *function : {"scheduleIvrGlob", "scheduleIvr", "entrance", "menu"})
            Bed.Servers->Host().Exec(QStringLiteral("INSERT INTO appsrv_user_function (agent_name, right_name, "
                                                    "right_gui_description, object_class_name, "
                                                    "object_class_gui_description) VALUES ('admin', 'modify', "
                                                    "'modify', '%1', '%1')")
                                         .arg(QLatin1String(function)));
    }
    QString SwitchRow(int Object) const
    {
        return Bed.Value(QStringLiteral("SELECT switch_control || '|' || current_outlet || '|' || schedule_id || '|' || "
                                        "schedule_inverted || '|' || entrance_name FROM switch_object WHERE "
                                        "dialog_flow_id = 49 AND dialog_object_id = %1")
                             .arg(Object));
    }
    QStringList Percentages() const
    {
        return Bed.Column(QStringLiteral("SELECT percentage FROM outlet_value WHERE dialog_flow_id = 49 AND "
                                         "dialog_object_id = 15 ORDER BY object_outlet_id"));
    }
    static QString CurrentAreaKey()
    {
        TAreaFilterSession *s = AreaFilterSession();
        return s && s->FilterCurrentArea() ? s->FilterCurrentArea()->DBName() : QString();
    }

private slots:
    void initTestCase() { InitCase(); }
    void init() { QVERIFY(Init()); }
    void cleanup()
    {
        SetDateTimeClock(nullptr);
        Cleanup();
    }

    // The controls offered: the opening-hours kinds only with a second database of the SQL-server kind (Admin
    // does not start on one of another kind; one that cannot be reached is of no kind).
    void switchControls_data()
    {
        QTest::addColumn<int>("ConnectResult");
        QTest::addColumn<QStringList>("Controls");
        QTest::newRow("second database not reached") << 1 << QStringList({"Manual", "Schedule"});
        QTest::newRow("SQL Server") << 0
                                    << QStringList({"Manual", "Schedule", "Entrance", "Menu choice", "Menu choice callback",
                                                    "Menu choice extra"});
    }
    void switchControls()
    {
        QFETCH(int, ConnectResult);
        QFETCH(QStringList, Controls);
        Bed.Servers->AppServer().SetServiceNodeConnectResult(ConnectResult);
        QVERIFY2(StartAs(QStringLiteral("own")), qPrintable(MessageBoxHook::ShownTexts().join(QLatin1Char('|'))));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InBilling<TfrmDlgSwitch>(Form, "Manual switch", [&](TfrmDlgSwitch &Dlg) {
                QCOMPARE(ComboItems(Dlg.cbControl), Controls);
                QCOMPARE(Dlg.cbControl->currentText(), QStringLiteral("Manual"));
            }));
        }));
    }

    // A schedule-controlled switch shows the exit its schedule gives now, inverted at once; the choice of the
    // exit is not open; the inversion is saved in one batch and read again. The edit button opens the
    // schedule window on the switch's schedule in its area and gives the user's area back afterwards.
    void scheduleSwitch()
    {
        SetDateTimeClock([] { return QDateTime(QDate(2026, 12, 16), QTime(10, 0)); });
        GrantAreasAndSchedules();
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InBilling<TfrmDlgSwitch>(Form, "Office switch", [&](TfrmDlgSwitch &Dlg) {
                QCoreApplication::sendPostedEvents();
                QCOMPARE(Dlg.windowTitle(), QStringLiteral("Switch object (%1)").arg(Dlg.Object()->GetDisplayText()));
                QCOMPARE(Dlg.cbControl->currentText(), QStringLiteral("Schedule"));
                QCOMPARE(Dlg.cbController->currentText(), QStringLiteral("Billing hours"));
                QCOMPARE(Dlg.btnEditSchedule->toolTip(), QStringLiteral("Edit schedule"));
                QVERIFY(Dlg.btnEditSchedule->isEnabled());
                QVERIFY(Dlg.rgActiveExit->isVisible());
                QVERIFY(!Dlg.rgActiveExit->isEnabled());
                QVERIFY(!Dlg.AreaFilter->isVisible());
                // Open now: the first exit, in the header too.
                QCOMPARE(Dlg.ActiveExitItem(), 0);
                QVERIFY(Dlg.rb1->isChecked() && !Dlg.rb2->isChecked());
                QVERIFY(!Dlg.rb1->isEnabled());
                QVERIFY(Dlg.chInvSchedCtrl->isVisible() && !Dlg.chInvSchedCtrl->isChecked());
                Dlg.chInvSchedCtrl->click();
                QCOMPARE(Dlg.ActiveExitItem(), 1);
                QVERIFY(Dlg.rb2->isChecked() && !Dlg.rb1->isChecked());
                // The schedule window on the switch's schedule, in South; the user's area comes back.
                const QString before = CurrentAreaKey();
                QVERIFY(before != QLatin1String("sou"));
                QString shownArea, shownSchedule, currentInside;
                QVERIFY(RunInEditor<TScheduleFrm>([&] { Dlg.btnEditSchedule->click(); },
                                                 [&](TScheduleFrm &Schedules) {
                                                     shownArea = TRQObject::SafeDBName(Schedules.AreaFilter->OrgArea());
                                                     shownSchedule = Schedules.cbSchedule->currentText();
                                                     currentInside = CurrentAreaKey();
                                                 }));
                QCOMPARE(shownArea, QStringLiteral("sou"));
                QCOMPARE(shownSchedule, QStringLiteral("Billing hours"));
                QCOMPARE(currentInside, QStringLiteral("sou"));
                QCOMPARE(CurrentAreaKey(), before);
                QCOMPARE(Dlg.cbController->currentText(), QStringLiteral("Billing hours"));
                QVERIFY(Dlg.chInvSchedCtrl->isChecked());
                Mark();
                Dlg.btnOK->click();
                QVERIFY(!Dlg.isVisible());
            }));
            QCOMPARE(WriteRequests(), QStringList({"v1/batch"}));
            QCOMPARE(SwitchRow(12), QStringLiteral("2|1|49|1|"));
            // The server's schedule closed: the inverted switch opens on its first exit.
            Bed.Servers->Host().Exec(QStringLiteral("UPDATE schedule SET schedule_status = 0 WHERE schedule_id = 49"));
            QVERIFY(InBilling<TfrmDlgSwitch>(Form, "Office switch", [&](TfrmDlgSwitch &Dlg) {
                QVERIFY(Dlg.chInvSchedCtrl->isChecked());
                QCOMPARE(Dlg.cbController->currentText(), QStringLiteral("Billing hours"));
            }));
        }));
    }

    // The switch's own schedule deleted in the schedule window opened from it: the switches are bound again
    // by the schedule's key (the schedule they held is freed with the save), and the deleted one is no
    // longer offered.
    void theSwitchesScheduleDeletedInTheScheduleWindow()
    {
        GrantAreasAndSchedules();
        Bed.Servers->Host().Exec("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, "
                                 "object_class_name, object_class_gui_description) VALUES ('admin', 'own', 'own', "
                                 "'scheduleIvr', 'scheduleIvr')");
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InBilling<TfrmDlgSwitch>(Form, "Office switch", [&](TfrmDlgSwitch &Dlg) {
                QCoreApplication::sendPostedEvents();
                QCOMPARE(Dlg.cbController->currentText(), QStringLiteral("Billing hours"));
                QVERIFY(RunInEditor<TScheduleFrm>([&] { Dlg.btnEditSchedule->click(); },
                                                 [&](TScheduleFrm &Schedules) {
                                                     QCOMPARE(Schedules.cbSchedule->currentText(),
                                                              QStringLiteral("Billing hours"));
                                                     Schedules.btnDelSched->click();
                                                     MessageBoxHook::SetNextAnswers({QMessageBox::Yes, QMessageBox::Ok});
                                                     Schedules.btnOK->click();
                                                 }));
                QCOMPARE(Dlg.cbController->findText(QStringLiteral("Billing hours")), -1);
                QVERIFY(!Dlg.SwitchObject()->Schedule());
            }));
        }));
        QCOMPARE(Bed.Column(QStringLiteral("SELECT schedule_id FROM schedule WHERE schedule_id = 49")), QStringList());
    }

    // Under manual control the exit is chosen, the header radios follow both ways; an exit renamed in the
    // exits frame shows in the choice and is saved with the switch.
    void manualSwitch()
    {
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InBilling<TfrmDlgSwitch>(Form, "Manual switch", [&](TfrmDlgSwitch &Dlg) {
                QVERIFY(!Dlg.cbController->isVisible());
                QVERIFY(!Dlg.chInvSchedCtrl->isVisible());
                QVERIFY(Dlg.rgActiveExit->isEnabled());
                QCOMPARE(Dlg.ActiveExitItem(), 1);
                QVERIFY(Dlg.rb2->isChecked() && Dlg.rb2->isEnabled());
                Dlg.rb1->click();
                QCOMPARE(Dlg.ActiveExitItem(), 0);
                QVERIFY(Dlg.rb1->isChecked() && !Dlg.rb2->isChecked());
                QCOMPARE(Dlg.SwitchObject()->ActiveExit(), 1);
                Dlg.rgActiveExit->findChild<QRadioButton *>(QStringLiteral("rbExit2"))->click();
                QVERIFY(Dlg.rb2->isChecked() && !Dlg.rb1->isChecked());
                Dlg.rb1->click();
                TDlgExitsFrame &f = *Dlg.fmeExits;
                TypeInCell(f, 1, GridRowOf(f, 0, QStringLiteral("2")), QStringLiteral("Shut"));
                QCOMPARE(Dlg.rgActiveExit->findChild<QRadioButton *>(QStringLiteral("rbExit2"))->text().remove(QLatin1Char('&')),
                         QStringLiteral("2 (Shut)"));
                Mark();
                Dlg.btnOK->click();
                QVERIFY(!Dlg.isVisible());
            }));
            QCOMPARE(WriteRequests(), QStringList({"v1/batch"}));
            QCOMPARE(SwitchRow(13), QStringLiteral("1|1|0|0|"));
            QCOMPARE(Bed.Value(QStringLiteral("SELECT object_outlet_name FROM object_outlet WHERE dialog_flow_id = 49 AND "
                                              "dialog_object_id = 13 AND object_outlet_id = 2")),
                     QStringLiteral("Shut"));
            Bed.Servers->Host().Exec(QStringLiteral("UPDATE switch_object SET current_outlet = 2 WHERE dialog_flow_id = 49 AND "
                                                    "dialog_object_id = 13"));
            QVERIFY(InBilling<TfrmDlgSwitch>(Form, "Manual switch", [&](TfrmDlgSwitch &Dlg) {
                QCOMPARE(Dlg.ActiveExitItem(), 1);
                QCOMPARE(Dlg.rgActiveExit->findChild<QRadioButton *>(QStringLiteral("rbExit2"))->text().remove(QLatin1Char('&')),
                         QStringLiteral("2 (Shut)"));
            }));
        }));
    }

    // An entrance of South that controls the switch is listed, marked, among North's entrances; choosing
    // "[Current entrance]" stores no entrance.
    void entranceSwitch()
    {
        GrantAreasAndSchedules();
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InBilling<TfrmDlgSwitch>(Form, "Entrance switch", [&](TfrmDlgSwitch &Dlg) {
                QVERIFY(Dlg.AreaFilter->isVisible());
                QVERIFY(!Dlg.rgActiveExit->isVisible());
                QVERIFY(!Dlg.rb1->isVisible());
                const int north = Dlg.AreaFilter->cbOrgArea->findText(QStringLiteral("nor"), Qt::MatchContains);
                QVERIFY(north >= 0);
                Dlg.AreaFilter->ChooseOrgIndex(north);
                QCOMPARE(TRQObject::SafeDBName(Dlg.AreaFilter->OrgArea()), QStringLiteral("nor"));
                const QStringList items = ComboItems(Dlg.cbController);
                QCOMPARE(items.value(0), QStringLiteral("[Current entrance]"));
                QVERIFY(items.contains(QStringLiteral("Sales entrance")));
                QCOMPARE(Dlg.cbController->currentText(), QStringLiteral("South entrance"));
                QVERIFY(!Dlg.ChosenController()->OrgArea());
                QVERIFY(Dlg.HasAreaLessItem());
                QVERIFY(!Dlg.btnEditSchedule->isEnabled());
                QCOMPARE(Dlg.btnEditSchedule->toolTip(), QStringLiteral("Edit opening hours for entrance \"South entrance\""));
                Dlg.cbController->setCurrentIndex(Dlg.cbController->findText(QStringLiteral("Sales entrance")));
                QVERIFY(Dlg.btnEditSchedule->isEnabled());
                Dlg.cbController->setCurrentIndex(0);
                QVERIFY(!Dlg.btnEditSchedule->isEnabled());
                Mark();
                Dlg.btnOK->click();
                QVERIFY(!Dlg.isVisible());
            }));
            QCOMPARE(WriteRequests(), QStringList({"v1/batch"}));
            QCOMPARE(SwitchRow(14), QStringLiteral("3|1|0|0|"));
            QVERIFY(InBilling<TfrmDlgSwitch>(Form, "Entrance switch", [&](TfrmDlgSwitch &Dlg) {
                QCOMPARE(Dlg.cbController->currentIndex(), 0);
            }));
        }));
    }

    // With the view right nothing in the switch's panel or its header radios can change.
    void switchViewRight()
    {
        QVERIFY(StartAs(QStringLiteral("view")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InBilling<TfrmDlgSwitch>(Form, "Manual switch", [&](TfrmDlgSwitch &Dlg) {
                QVERIFY(!Dlg.pnlParams->isEnabled());
                QVERIFY(!Dlg.cbControl->isEnabled());
                QVERIFY(!Dlg.rgActiveExit->isEnabled());
                QVERIFY(!Dlg.rb1->isEnabled() && !Dlg.rb2->isEnabled());
            }));
        }));
    }

    // Weights typed into the relative column become percentages summing to 100 (the last outlet takes the
    // rest), saved in one batch; the server's values show on reopening.
    void percentFromWeights_data()
    {
        QTest::addColumn<QStringList>("Weights");
        QTest::addColumn<QStringList>("Percent");
        QTest::addColumn<QString>("Hint");
        QTest::newRow("equal thirds") << QStringList({"1", "1", "1"}) << QStringList({"33%", "33%", "34%"}) << QString();
        QTest::newRow("all zero") << QStringList({"0", "0", "0"}) << QStringList({"0%", "0%", "0%"})
                                  << QStringLiteral("The sum of all exits is less than 100 %");
        QTest::newRow("two to one to one") << QStringList({"2", "1", "1"}) << QStringList({"50%", "25%", "25%"}) << QString();
    }
    void percentFromWeights()
    {
        QFETCH(QStringList, Weights);
        QFETCH(QStringList, Percent);
        QFETCH(QString, Hint);
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InBilling<TfrmDialogPercent>(Form, "Split calls", [&](TfrmDialogPercent &Dlg) {
                QCoreApplication::sendPostedEvents();
                QCOMPARE(Dlg.windowTitle(), QStringLiteral("Percentage object (%1)").arg(Dlg.Object()->GetDisplayText()));
                TPercentExitsFrame &f = *Dlg.fmeExits;
                QCOMPARE(f.Captions(TPercentExitsFrame::pcPercent), QStringLiteral("%"));
                QCOMPARE(f.Captions(TPercentExitsFrame::pcRelative), QStringLiteral("(Relative distribution)"));
                QCOMPARE(GridColumnTexts(f, TPercentExitsFrame::pcPercent), QStringList({"50%", "30%", "20%"}));
                QCOMPARE(GridColumnTexts(f, TPercentExitsFrame::pcRelative), QStringList({"50", "30", "20"}));
                const QList<int> rows = PercentOutletRows(f);
                QCOMPARE(rows.size(), 3);
                for (int i = 0; i < rows.size(); ++i)
                    TypeInCell(f, TPercentExitsFrame::pcRelative, rows.at(i), Weights.at(i));
                QCOMPARE(GridColumnTexts(f, TPercentExitsFrame::pcPercent), Percent);
                QCOMPARE(GridColumnTexts(f, TPercentExitsFrame::pcRelative), Weights);
                QCOMPARE(Dlg.SumHint(), Hint);
                Mark();
                Dlg.btnOK->click();
                QVERIFY(!Dlg.isVisible());
            }));
            QCOMPARE(WriteRequests(), QStringList({"v1/batch"}));
            QStringList stored = Percent;
            stored.replaceInStrings(QStringLiteral("%"), QString());
            QCOMPARE(Percentages(), stored);
            Bed.Servers->Host().Exec(QStringLiteral("UPDATE outlet_value SET percentage = 60 WHERE dialog_flow_id = 49 AND "
                                                    "dialog_object_id = 15 AND object_outlet_id = 1"));
            QVERIFY(InBilling<TfrmDialogPercent>(Form, "Split calls", [&](TfrmDialogPercent &Dlg) {
                QCOMPARE(GridColumnTexts(*Dlg.fmeExits, TPercentExitsFrame::pcPercent).value(0), QStringLiteral("60%"));
            }));
        }));
    }

    // Typing a percentage changes the weights, the sum's hint and the pie while typing; the outlet takes it
    // when the cell is left.
    void typedPercentage()
    {
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InBilling<TfrmDialogPercent>(Form, "Split calls", [&](TfrmDialogPercent &Dlg) {
                TPercentExitsFrame &f = *Dlg.fmeExits;
                QCOMPARE(Dlg.SumHint(), QString());
                const int first = PercentOutletRows(f).value(0);
                auto *outlet = dynamic_cast<TPercentOutlet *>(f.RowOutlet(first));
                QVERIFY(outlet);
                f.Edit(TPercentExitsFrame::pcPercent, first);
                QCOMPARE(f.CurrentEditor(), static_cast<QWidget *>(f.sedPercent));
                QCOMPARE(f.sedPercent->Value(), 50);
                f.sedPercent->selectAll();
                QTest::keyClicks(f.sedPercent, QStringLiteral("30"));
                QCOMPARE(f.Cells(TPercentExitsFrame::pcRelative, first), QStringLiteral("30"));
                QCOMPARE(f.PercentSumValue(), 80);
                QCOMPARE(Dlg.SumHint(), QStringLiteral("The sum of all exits is less than 100 %"));
                QCOMPARE(f.HintText(), Dlg.SumHint());
                QCOMPARE(outlet->Percentage(), 50);
                const QImage pie = Dlg.pbxPercent->grab().toImage();
                QCOMPARE(PieColourAt(pie, 90, 0.8), QColor(Qt::black));
                QCOMPARE(PieColourAt(pie, 324, 0.8), QColor(255, 213, 215));
                f.CommitEditor();
                QCOMPARE(outlet->Percentage(), 30);
                QCOMPARE(f.Cells(TPercentExitsFrame::pcPercent, first), QStringLiteral("30%"));
                Mark();
                Dlg.btnOK->click();
                QVERIFY(!Dlg.isVisible());
            }));
            QCOMPARE(WriteRequests(), QStringList({"v1/batch"}));
            QCOMPARE(Percentages(), QStringList({"30", "30", "20"}));
        }));
    }

    // The pie: a sum of 100 is a black disc without slice; below 100 a light red disc with a black slice of
    // the sum; over 100 a disc darkened by the outlets the sum has filled and a red slice of the rest.
    void percentPie_data()
    {
        QTest::addColumn<int>("Sum");
        QTest::addColumn<int>("Outlets");
        QTest::addColumn<QColor>("Right");
        QTest::addColumn<QColor>("Left");
        QTest::addColumn<QColor>("UpperLeft");
        QTest::newRow("100") << 100 << 3 << QColor(Qt::black) << QColor(Qt::black) << QColor(Qt::black);
        QTest::newRow("80") << 80 << 3 << QColor(Qt::black) << QColor(Qt::black) << QColor(255, 213, 215);
        QTest::newRow("150 over two") << 150 << 2 << QColor(255, 0, 0) << QColor(128, 0, 0) << QColor(128, 0, 0);
    }
    void percentPie()
    {
        QFETCH(int, Sum);
        QFETCH(int, Outlets);
        QFETCH(QColor, Right);
        QFETCH(QColor, Left);
        QFETCH(QColor, UpperLeft);
        QImage image(101, 101, QImage::Format_RGB32);
        image.fill(Qt::gray);
        {
            QPainter p(&image);
            DrawPercentPie(p, image.rect(), Sum, Outlets);
        }
        QCOMPARE(image.pixelColor(0, 0), QColor(Qt::white));
        QCOMPARE(PieColourAt(image, 90, 0.8), Right);
        QCOMPARE(PieColourAt(image, 270, 0.8), Left);
        QCOMPARE(PieColourAt(image, 324, 0.8), UpperLeft);
    }
};

QTEST_MAIN(TSwitchPercentAdminTest)
#include "switchpercent_admin_qtest.moc"
