// The appointment schedules window in Admin on the demo's rows: the schedules of area East, one of them
// without a usable task type, and the exception dates of the other.
#include "schedules/cbappt.h"
#include "schedules/gui/cbapptform.h"

#include "base/gui/messagedialogs.h"
#include "model/orgarea.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/sellistframe.h"

#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

class TCBApptDemoAdminTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TCBApptForm> FBed{QStringLiteral("actApptSchedule")};

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
    }
    void cleanup()
    {
        FBed.EndChecked();
        MessageBoxHook::Reset();
        ClearFormDataList();
    }

    // Delete on a stored exception date of East callbacks marks its row deleted and OK deletes it; the
    // other schedule's missing task type does not stop OK while that schedule is unchanged.
    void anExceptionDateDeletedBesideAScheduleWithoutTaskType()
    {
        QVERIFY(FBed.InWindow([&](TCBApptForm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("East"));
            int row = -1;
            for (int r = 1; r < form.rqgItems->RowCount(); ++r)
                if (form.rqgItems->RQObjects(r) &&
                    form.rqgItems->RQObjects(r)->DBName() == QStringLiteral("East callbacks"))
                    row = r;
            QVERIFY(row > 0);
            form.rqgItems->SelectRow(row);
            form.pcTime->setCurrentWidget(form.tsSchedule);
            int xrow = -1;
            for (int r = 1; r < form.rqgXDays->RowCount(); ++r)
                if (form.rqgXDays->Cells(0, r) == QStringLiteral("2027-12-24"))
                    xrow = r;
            QVERIFY(xrow > 0);
            form.rqgXDays->SelectRow(xrow);
            TCBApptXDay *christmas = form.CurrentXDay();
            QVERIFY(christmas);
            form.show();
            form.rqgXDays->Grid()->setFocus();
            QTest::keyClick(form.rqgXDays->Grid(), Qt::Key_Delete);
            QCoreApplication::processEvents();
            QVERIFY(christmas->IsDeleted());
            // Drawn as deleted, in both cells.
            for (int c = 0; c < 2; ++c) {
                int scheme = 0, state = 0;
                form.rqgXDays->CellLook(c, xrow, scheme, state);
                QCOMPARE(state, int(gtsDeleted));
            }
            QVERIFY(form.btnOK->isEnabled());
            form.btnOK->click();
        }));
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
        QCOMPARE(FBed.Value(QStringLiteral(
                     "SELECT COUNT(*) FROM appt_exception WHERE appt_schedule_name = 'East callbacks'")),
                 QStringLiteral("0"));
    }

    // East callbacks' sub area East sales taken off on the Settings page (a change of area asked about and
    // cancelled on the way, or not) and OK'd: the server no longer connects them, and the window opened
    // again shows it among the available sub areas.
    void aSubAreaTakenOffStaysOff_data()
    {
        QTest::addColumn<bool>("areaChangeCancelled");
        QTest::newRow("OK") << false;
        QTest::newRow("area change cancelled, then OK") << true;
    }
    void aSubAreaTakenOffStaysOff()
    {
        QFETCH(bool, areaChangeCancelled);
        const auto chooseSchedule = [](TCBApptForm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("East"));
            for (int r = 1; r < form.rqgItems->RowCount(); ++r)
                if (form.rqgItems->RQObjects(r) &&
                    form.rqgItems->RQObjects(r)->DBName() == QStringLiteral("East callbacks"))
                    form.rqgItems->SelectRow(r);
            form.pcTime->setCurrentWidget(form.tsSettings);
        };
        const auto texts = [](QListWidget *List) {
            QStringList t;
            for (int i = 0; i < List->count(); ++i)
                t << List->item(i)->text().simplified();
            return t;
        };
        QVERIFY(FBed.InWindow([&](TCBApptForm &form) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            chooseSchedule(form);
            QCOMPARE(texts(form.slfSubs->lbSelected), QStringList{QStringLiteral("East sales ( East )")});
            form.slfSubs->lbSelected->setCurrentRow(0);
            QTest::mouseClick(form.slfSubs->btnUnselect, Qt::LeftButton);
            QCOMPARE(texts(form.slfSubs->lbSelected), QStringList());
            if (areaChangeCancelled) {
                MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
                ChooseArea(form.AreaFilter, QStringLiteral("South"));
                QCOMPARE(form.AreaFilter->OrgArea()->GuiName(), QStringLiteral("East"));
            }
            QCOMPARE(texts(form.slfSubs->lbSelected), QStringList());
            form.btnOK->click();
        }));
        QCOMPARE(FBed.Value(QStringLiteral("SELECT COUNT(*) FROM subarea_object WHERE object_class_name = "
                                           "'apptSchedule' AND object_name = 'East callbacks'")),
                 QStringLiteral("0"));
        QVERIFY(FBed.InWindow([&](TCBApptForm &form) {
            chooseSchedule(form);
            QCOMPARE(texts(form.slfSubs->lbSelected), QStringList());
            QVERIFY(texts(form.slfSubs->lbAvailable).contains(QStringLiteral("East sales ( East )")));
        }));
    }

    // At the starting size, on each page, no grid cuts a caption or a cell of the East schedules.
    void nothingCutAtTheStartingSize()
    {
        QVERIFY(FBed.InWindow([&](TCBApptForm &form) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.AreaFilter, QStringLiteral("East"));
            QStringList cut;
            for (int r = 1; r < form.rqgItems->RowCount(); ++r) {
                if (!form.rqgItems->RQObjects(r))
                    continue;
                form.rqgItems->SelectRow(r);
                for (QWidget *page : {form.tsCurrent, form.tsSchedule, form.tsSettings}) {
                    form.pcTime->setCurrentWidget(page);
                    QCoreApplication::processEvents();
                    for (TRQGridFrame *grid : form.findChildren<TRQGridFrame *>()) {
                        int col = -1, row = -1;
                        if (grid->isVisible() && grid->FindCutCell(col, row))
                            cut << QStringLiteral("%1 %2,%3 \"%4\"").arg(grid->objectName()).arg(col).arg(row).arg(grid->Cells(col, row));
                    }
                }
            }
            QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('|'))));
        }));
    }
};

QTEST_MAIN(TCBApptDemoAdminTest)
#include "cbapptdemo_admin_qtest.moc"
