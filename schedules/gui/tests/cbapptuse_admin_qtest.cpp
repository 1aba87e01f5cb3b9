// The window "Callback appointment schedule" used as an administrator uses it, in Admin against the
// three test servers with the demo's rows: a schedule added from the blank row with the mouse, F2 and
// the grid menu's Add, and a task type the area does not have shown as the value that blocks the save.
#include "schedules/gui/cbapptform.h"

#include "base/gui/messagedialogs.h"
#include "schedules/cbappt.h"
#include "schedules/holidays.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/hintwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

class TCBApptUseTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TCBApptForm> FBed{QStringLiteral("actApptSchedule")};

    bool InWindow(const std::function<void(TCBApptForm &)> &Inside)
    {
        return FBed.InWindow(Inside, [] { MessageBoxHook::SetNextAnswers({QMessageBox::No}); });
    }
        static int RowOf(TCBApptForm &Form, const QString &Key)
    {
        for (int r = 1; r < Form.rqgItems->RowCount(); ++r)
            if (TRQObject *o = Form.rqgItems->RQObjects(r); o && o->DBName() == Key)
                return r;
        return -1;
    }
    static QRect CellRect(TRQGridFrame *Grid, int Col, int Row)
    {
        QTableView *view = Grid->Grid();
        return view->visualRect(view->model()->index(Row - TRQGridFrame::FixedRows(), Col));
    }
    // Types Name into the open name editor and leaves it with Enter.
    static void TypeName(TCBApptForm &Form, const QString &Name)
    {
        QTest::keyClicks(Form.edtName, Name);
        QTest::keyClick(Form.edtName, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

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
        FreeHolidayCache();
        FreeHolidayFetchSettings();
        ClearFormDataList();
    }

    // A double click on the blank row, F2 there and the grid menu's Add each open the name editor; a
    // name typed there makes the schedule, and with a task type OK stores it.
    void aScheduleAddedFromTheBlankRow()
    {
        QStringList opened;
        bool addOffered = false;
        QVERIFY(InWindow([&](TCBApptForm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            QTableView *view = form.rqgItems->Grid();
            addOffered = form.rqgItems->ProposeAdd() != aaNone;
            // The mouse.
            int blank = form.rqgItems->RowCount() - 1;
            const QPoint at = CellRect(form.rqgItems, TCBApptForm::colName, blank).center();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
            QCoreApplication::processEvents();
            if (form.edtName->isVisible()) {
                opened << "mouse";
                TypeName(form, QStringLiteral("Night line"));
            }
            // F2.
            form.rqgItems->HideEditor();
            blank = form.rqgItems->RowCount() - 1;
            form.rqgItems->GoToCell(TCBApptForm::colName, blank);
            QTest::keyClick(view, Qt::Key_F2);
            QCoreApplication::processEvents();
            if (form.edtName->isVisible()) {
                opened << "F2";
                TypeName(form, QStringLiteral("Weekend line"));
            }
            // The grid's Add.
            form.rqgItems->HideEditor();
            form.rqgItems->GoToCell(TCBApptForm::colName, 1);
            form.rqgItems->StdAdd();
            QCoreApplication::processEvents();
            if (form.edtName->isVisible()) {
                opened << "Add";
                TypeName(form, QStringLiteral("Holiday line"));
            }
            form.rqgItems->HideEditor();
            for (const char *name : {"Night line", "Weekend line", "Holiday line"})
                if (const int row = RowOf(form, name); row > 0) {
                    // The task type chosen in its cell's list, as the administrator does.
                    form.rqgItems->GoToCell(TCBApptForm::colTask, row);
                    form.rqgItems->Edit(TCBApptForm::colTask, row);
                    form.cbTask->setCurrentIndex(0);
                    form.rqgItems->CommitEditor();
                }
            form.btnOK->click();
        }));
        QVERIFY(addOffered);
        QCOMPARE(opened, (QStringList{"mouse", "F2", "Add"}));
        QCOMPARE(FBed.Column("SELECT appt_schedule_name FROM appt_schedule WHERE appt_schedule_name LIKE '% line' "
                             "ORDER BY 1"),
                 (QStringList{"Holiday line", "Night line", "Weekend line"}));
    }

    // East's schedules name task types East does not have: an edit leaves OK and Apply disabled, and the
    // task cell is the one marked, its reason shown when the mouse rests on it.
    void theValueThatBlocksTheSaveIsShown()
    {
        bool found = false, okEnabled = true;
        int col = -1, row = -1, scheduleRow = -1;
        QString hint;
        QVERIFY(InWindow([&](TCBApptForm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("East"));
            scheduleRow = RowOf(form, "East complaints");
            form.rqgItems->SelectRow(scheduleRow);
            form.memComment->setPlainText(QStringLiteral("edited"));
            okEnabled = form.btnOK->isEnabled();
            form.rqgItems->FindInvalidCell(found, col, row);
            // The mouse rests on the cell.
            QWidget *viewport = form.rqgItems->Grid()->viewport();
            const QPoint at = CellRect(form.rqgItems, TCBApptForm::colTask, scheduleRow).center();
            QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
            QApplication::sendEvent(viewport, &help);
            auto *shown = form.rqgItems->findChild<THintEx *>(QStringLiteral("GridHint"));
            if (shown && QTest::qWaitFor([shown] { return shown->isVisible(); }, 2000))
                hint = shown->HintText();
        }));
        QVERIFY(!okEnabled);
        QVERIFY(found);
        QCOMPARE(col, int(TCBApptForm::colTask));
        QCOMPARE(row, scheduleRow);
        QCOMPARE(hint, QStringLiteral("You must assign a default task type to this schedule."));
    }
};

QTEST_MAIN(TCBApptUseTest)
#include "cbapptuse_admin_qtest.moc"
