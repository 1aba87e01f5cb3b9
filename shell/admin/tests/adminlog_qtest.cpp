// The administration-log window against the test servers, logged in through the main window: the
// area filter by the user's log rights, the search by area, object type, event and period, the note
// for an empty search of one type, the layout kept for the run, and a log that cannot be read.
#include "shell/admin/adminlogfrm.h"
#include "shell/admin/mainfrm.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "connection/session/rquser.h"
#include "model/orgarea.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "testserver/fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString Day(int daysAgo)
{
    return QDate::currentDate().addDays(-daysAgo).toString(QStringLiteral("yyyyMMdd"));
}

// The short names of the grid's rows, top to bottom.
QStringList RowNames(const TRQGridFrame *grid)
{
    QStringList names;
    for (int r = TRQGridFrame::FixedRows(); r < grid->GetRowCount(); ++r) {
        if (grid->RQObjects(r)) {
            names << grid->Cells(7, r);
        }
    }
    return names;
}

QStringList AreaItems(const TAreaFilterFrame *frame)
{
    QStringList items;
    for (int i = 0; i < frame->cbOrgArea->count(); ++i) {
        items << frame->cbOrgArea->itemText(i);
    }
    return items;
}

void CheckEvent(QListWidget *list, const QString &text)
{
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text() == text) {
            list->item(i)->setCheckState(Qt::Checked);
        }
    }
}

} // namespace

class TAdminLogTest : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;
    std::unique_ptr<TQuorTestServers> FServers;
    std::unique_ptr<TMainFrm> FMain;

    // Logged in as admin with these log rights ("adminLog", "adminLogGlobal") at view, and the whole
    // areas Sales and Support.
    bool Start(const QStringList &rights)
    {
        for (const QString &r : rights) {
            FServers->Host().Exec(
                "INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, "
                "object_class_name, object_class_gui_description) VALUES ('admin', 'view', 'View', :r, :g)",
                {{QStringLiteral("r"), r}, {QStringLiteral("g"), r}});
        }
        FServers->Host().Exec(
            "INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, subarea_name, "
            "subarea_gui_description) VALUES ('admin', 'sal', 'Sales', '', ''), "
            "('admin', 'sup', 'Support', '', '')");
        FMain = StartTestMainFrm(*FServers, [] {});
        return FMain->Started();
    }

private slots:
    void initTestCase()
    {
        qputenv("QUOR_USER_HIVE", FDir.filePath(QStringLiteral("user.json")).toLocal8Bit());
        qputenv("QUOR_MACHINE_HIVE", FDir.filePath(QStringLiteral("machine.json")).toLocal8Bit());
    }
    void init()
    {
        MessageBoxHook::Activate();
        ClearFormDataList();
        FServers = std::make_unique<TQuorTestServers>();
        FServers->AddUser(TestAdmin());
        QVERIFY(FServers->Start());
        FServers->ConfigureConnection();
        FServers->Host().Exec(
            "INSERT INTO admin_log (change_time, agent_name, orgarea_name, object_class_name, "
            "object_category, operation, object_gui_description, object_name, work_place_id, "
            "required_ticket) VALUES (:d10, 'admin', 'sal', 'TAgent', 'agent', 'new', 'Bo Agent', 'agent1', "
            "'ws1', 0), (:d9, 'admin', 'sup', 'TGroup', '', 'modify', 'Group A', 'grpA', 'ws1', 1), "
            "(:d8, 'admin', 'sal', 'TAgent', 'agent', 'delete', 'Cy Agent', 'agent2', 'ws2', 0)",
            {{QStringLiteral("d10"), Day(10) + QStringLiteral(" 10:00:00")},
             {QStringLiteral("d9"), Day(9) + QStringLiteral(" 11:00:00")},
             {QStringLiteral("d8"), Day(8) + QStringLiteral(" 12:00:00")}});
    }
    void cleanup()
    {
        if (FMain)
            FMain->close();
        FMain.reset();
        FServers.reset();
        ClearFormDataList();
        MessageBoxHook::Reset();
    }

    // Who may choose the area, who reads every area, and what a search without filters finds.
    void areaFilterByRights_data()
    {
        QTest::addColumn<QStringList>("rights");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<bool>("areaColumn");
        QTest::newRow("area and global")
            << QStringList{"adminLog", "adminLogGlobal"} << true << QStringList{"[All]", "Sales", "Support"}
            << "Sales" << QStringList{"agent2", "agent1"} << false;
        // Reads the whole log but cannot choose an area: every area, with the area column.
        QTest::newRow("global only") << QStringList{"adminLogGlobal"} << false
                                     << QStringList{"[All]", "Sales", "Support"} << "[All]"
                                     << QStringList{"agent2", "grpA", "agent1"} << true;
        QTest::newRow("area only") << QStringList{"adminLog"} << true << QStringList{"Sales", "Support"}
                                   << "Sales" << QStringList{"agent2", "agent1"} << false;
    }
    void areaFilterByRights()
    {
        QFETCH(QStringList, rights);
        QFETCH(bool, enabled);
        QFETCH(QStringList, items);
        QFETCH(QString, chosen);
        QFETCH(QStringList, rows);
        QFETCH(bool, areaColumn);
        QVERIFY(Start(rights));
        TAdminLogFrm log(TAdminLogFrm::OptionsOfSession());
        QCOMPARE(log.AreaFilter->cbOrgArea->isEnabled(), enabled);
        QCOMPARE(AreaItems(log.AreaFilter), items);
        QVERIFY(log.AreaFilter->OrgArea());
        QCOMPARE(log.AreaFilter->OrgArea()->GuiName(), chosen);
        QCOMPARE(log.AreaFilter->cbOrgArea->currentText(), chosen);
        // "[All]" never becomes the session's current area.
        QVERIFY(CurrentUser()->CurrentArea() != CurrentUser()->AllArea());
        log.btnSearchClick();
        QCOMPARE(RowNames(log.cggLog), rows);
        QCOMPARE(log.cggLog->GetColWidth(2) > 0, areaColumn);
    }

    // Newest first with every column filled; one object type, one event and a period narrow it; an
    // object type without entries shows the note, "[All]" types without entries an empty grid.
    void searchFillsAndNarrows()
    {
        QVERIFY(Start({"adminLog", "adminLogGlobal"}));
        TAdminLogFrm log(TAdminLogFrm::OptionsOfSession());
        QCOMPARE(log.cggLog->GetColCount(), 9);
        log.AreaFilter->ChooseOrgIndex(0); // [All]
        log.btnSearchClick();
        QCOMPARE(RowNames(log.cggLog), (QStringList{"agent2", "grpA", "agent1"}));
        const int r = TRQGridFrame::FixedRows() + 1;
        const QStringList cells = {log.cggLog->Cells(0, r), log.cggLog->Cells(1, r), log.cggLog->Cells(2, r),
                                   log.cggLog->Cells(3, r), log.cggLog->Cells(4, r), log.cggLog->Cells(5, r),
                                   log.cggLog->Cells(6, r), log.cggLog->Cells(7, r), log.cggLog->Cells(8, r)};
        QCOMPARE(cells, (QStringList{Day(9) + " 11:00:00", "admin", "sup", "Group", "modify", "", "Group A",
                                     "grpA", "ws1"}));
        QVERIFY(!log.pnlNote->isVisibleTo(&log));

        log.cbClass->setCurrentIndex(log.cbClass->findData(QStringLiteral("TAgent")));
        log.btnSearchClick();
        QCOMPARE(RowNames(log.cggLog), (QStringList{"agent2", "agent1"}));
        CheckEvent(log.clbEvent, QStringLiteral("delete"));
        log.btnSearchClick();
        QCOMPARE(RowNames(log.cggLog), QStringList{"agent2"});
        CheckEvent(log.clbEvent, QStringLiteral("new"));
        log.btnSearchClick();
        QCOMPARE(RowNames(log.cggLog), (QStringList{"agent2", "agent1"}));

        for (int i = 0; i < log.clbEvent->count(); ++i)
            log.clbEvent->item(i)->setCheckState(Qt::Unchecked);
        log.cbClass->setCurrentIndex(0);
        log.chkFromDate->setChecked(true);
        log.dtpFromDate->setDate(QDate::currentDate().addDays(-9));
        QCOMPARE(log.StartText(), Day(9));
        log.btnSearchClick();
        QCOMPARE(RowNames(log.cggLog), (QStringList{"agent2", "grpA"}));

        // Nothing since today: for "[All]" types an empty grid, for one type the note.
        log.dtpFromDate->setDate(QDate::currentDate());
        log.btnSearchClick();
        QVERIFY(RowNames(log.cggLog).isEmpty());
        QVERIFY(!log.pnlNote->isVisibleTo(&log));
        log.cbClass->setCurrentIndex(log.cbClass->findText(QStringLiteral("System parameter")));
        log.btnSearchClick();
        QVERIFY(RowNames(log.cggLog).isEmpty());
        QVERIFY(log.pnlNote->isVisibleTo(&log));
        QVERIFY(log.lblNote->text().endsWith(QStringLiteral("older versions of Quor Admin.")));

        // The to date takes in the whole of its day.
        log.cbClass->setCurrentIndex(0);
        log.dtpFromDate->setDate(QDate::currentDate().addDays(-20));
        log.chkToDate->setChecked(true);
        log.dtpToDate->setDate(QDate::currentDate().addDays(-9));
        QCOMPARE(log.StopText(), Day(9));
        log.btnSearchClick();
        QCOMPARE(RowNames(log.cggLog), (QStringList{"grpA", "agent1"}));
    }

    // Opened again in the same run: object type, events, period, sort order and widths come back.
    void layoutKeptForTheRun()
    {
        QVERIFY(Start({"adminLog"}));
        {
            TAdminLogFrm log(TAdminLogFrm::OptionsOfSession());
            // Without a stored layout: newest first.
            QCOMPARE(log.cggLog->SortColumn(), 0);
            QVERIFY(!log.cggLog->SortForward());
            log.show();
            log.cbClass->setCurrentIndex(log.cbClass->findText(QStringLiteral("Group")));
            CheckEvent(log.clbEvent, QStringLiteral("modify"));
            log.chkToDate->setChecked(true);
            log.dtpToDate->setDate(QDate::currentDate().addDays(-2));
            log.chkFromDate->setChecked(true);
            log.dtpFromDate->setDate(QDate::currentDate().addDays(-20));
            log.cggLog->Sort(1, true);
            log.cggLog->SetColWidth(3, 151);
            log.hide();
        }
        TAdminLogFrm again(TAdminLogFrm::OptionsOfSession());
        QCOMPARE(again.cbClass->currentText(), QStringLiteral("Group"));
        QCOMPARE(again.EventText(), QStringLiteral("modify"));
        QVERIFY(again.chkFromDate->isChecked());
        QCOMPARE(again.dtpFromDate->date(), QDate::currentDate().addDays(-20));
        QCOMPARE(again.dtpToDate->date(), QDate::currentDate().addDays(-2));
        QCOMPARE(again.StopText(), Day(2));
        QCOMPARE(again.cggLog->SortColumn(), 1);
        QVERIFY(again.cggLog->SortForward());
        QCOMPARE(again.cggLog->GetColWidth(3), 151);
        // Every captioned control has a hot key of its own.
        const QStringList captions = {again.lblStart->text(), again.lblStop->text(),
                                      again.lblClass->text(), again.btnSearch->text(),
                                      again.gbOp->title(),    again.AreaFilter->lblOrgArea->text()};
        QSet<QChar> keys;
        for (const QString &c : captions) {
            QVERIFY2(!HotKeyOf(c).isNull(), qPrintable(c));
            keys.insert(HotKeyOf(c));
        }
        QCOMPARE(keys.size(), captions.size());
        // The period stays consistent: no from date after the to date, no date after today.
        again.dtpFromDate->setDate(QDate::currentDate().addDays(-1));
        QCOMPARE(again.dtpFromDate->date(), QDate::currentDate().addDays(-2));
        again.dtpToDate->setDate(QDate::currentDate().addDays(5));
        QCOMPARE(again.dtpToDate->date(), QDate::currentDate());
    }

    // A log that cannot be read: the failure travels on to the program's handler, the grid's update
    // block has ended, and the next search works.
    void unreadableLog()
    {
        QVERIFY(Start({"adminLog", "adminLogGlobal"}));
        TAdminLogFrm log(TAdminLogFrm::OptionsOfSession());
        log.btnSearchClick();
        QCOMPARE(RowNames(log.cggLog).size(), 2);
        TSpFault fault;
        fault.ResultCode = 1;
        FServers->Host().InjectFault(QStringLiteral("AdminLogGet2"), fault);
        bool raised = false;
        try {
            log.btnSearchClick();
        } catch (const ERQException &) {
            raised = true;
        }
        QVERIFY(raised);
        QVERIFY(!log.cggLog->IsUpdating());
        QVERIFY(RowNames(log.cggLog).isEmpty());
        FServers->Host().ClearFaults();
        log.btnSearchClick();
        QCOMPARE(RowNames(log.cggLog).size(), 2);
    }
};

QTEST_MAIN(TAdminLogTest)
#include "adminlog_qtest.moc"
