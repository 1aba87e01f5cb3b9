// The record window of the information guides inside a logged-in Admin against the three test servers:
// the versions of a record on its two tabs by their states, a record without versions, and closing with
// its checks ("Title missing", "Search values missing"), the save of a new record and of a confirmed
// unedited one, and a refused save that keeps the window open.
#include "agentapp/gui/igrecordform.h"

#include "agentapp/gui/igrecordframe.h"
#include "agentapp/guide.h"
#include "model/orgarea.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/richedit.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace {

// Reads column 0 below the fixed rows. Empty cells are kept, so the empty last row of an editable
// grid appears as "" in the expected lists.
QStringList IfRows(TRQGridFrame *Grid)
{
    QStringList rows;
    for (int r = TRQGridFrame::FixedRows(); r < Grid->RowCount(); ++r)
        rows << Grid->Cells(0, r);
    return rows;
}

// Pages that do not apply to a record still count in pcRecord and are merely invisible, so
// visibility is tested for each index and not just the count.
QStringList IfTabs(const TInformationGuideRecordFrm &Form)
{
    QStringList tabs;
    for (int i = 0; i < Form.pcRecord->count(); ++i)
        if (Form.pcRecord->isTabVisible(i))
            tabs << Form.pcRecord->tabText(i);
    return tabs;
}

} // namespace

// Each test writes its rows straight into the servers' tables, lets the window load them through
// Prepare, closes the window by one of its buttons or reject, and reads the tables back where a
// save is expected. The guide has two keys, so grid 0 of a frame holds the segment values and grid
// 1 the product values.
class TInformationGuideRecordFrmTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;
    // The guide list is filled for this area through a raw pointer, as are the records in the
    // tests. Declared first, the area is destroyed after the list.
    std::unique_ptr<TOrgArea> FArea;
    std::unique_ptr<TGuideList> FGuides;

    TSpHost &Host() { return FBed.Servers->Host(); }
    // Usable only after init has filled the list; the guide belongs to the list and goes with it
    // in cleanup.
    TGuide &Guide() { return *FGuides->GetItem(0); }
    // A record of the guide with versions "status:title" and search values "status:key:value".
    int AddRecord(const QStringList &Versions, const QStringList &Values)
    {
        Host().Exec("INSERT INTO guide_record_id (guide_id) VALUES (1)");
        // The insert names no id, so the one the database assigned is read back as the highest.
        const int id = FBed.Column(QStringLiteral("SELECT max(gui_record_id) FROM guide_record_id")).first().toInt();
        for (const QString &v : Versions) {
            // "deployed:D" becomes a version of status deployed with title "D" and text "D text".
            const QStringList p = v.split(QLatin1Char(':'));
            Host().Exec(QStringLiteral("INSERT INTO guide_record (gui_record_id, guide_id, status, title, text) VALUES "
                                       "(%1, 1, '%2', '%3', '%3 text')").arg(id).arg(p[0], p[1]).toUtf8());
        }
        for (const QString &v : Values) {
            // The status is written first in the string but is the last column, hence the order of
            // the arguments: "updated:segment:std" stores key segment, value std, status updated.
            // All three parts must be there, as they are indexed unchecked.
            const QStringList p = v.split(QLatin1Char(':'));
            Host().Exec(QStringLiteral("INSERT INTO guide_record_key (gui_record_id, udata_key, udata_value, status) "
                                       "VALUES (%1, '%2', '%3', '%4')").arg(id).arg(p[1], p[2], p[0]).toUtf8());
        }
        return id;
    }
    // One flat list: the versions in the order of their ids, then the search values by key and
    // value. Product therefore comes before segment here, the reverse of the guide's own key
    // order.
    QStringList Stored(int Id)
    {
        return FBed.Column(QStringLiteral("SELECT status || ':' || title FROM guide_record WHERE gui_record_id = %1 "
                                          "ORDER BY version_id").arg(Id)) +
               FBed.Column(QStringLiteral("SELECT status || ':' || udata_key || ':' || udata_value FROM guide_record_key "
                                          "WHERE gui_record_id = %1 ORDER BY udata_key, udata_value").arg(Id));
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    // The area, the right and the guide are in the tables before Start logs Admin in, and the
    // guide list is read only after it.
    void init()
    {
        QVERIFY(FBed.Begin());
        Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES "
                    "('admin', 'nor', 'North')");
        Host().Exec("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
                    "object_class_gui_description) VALUES ('admin', 'own', 'Own', 'guide', 'Information guide')");
        // A key that is there already is left as it is instead of failing the insert.
        Host().Exec("INSERT OR IGNORE INTO udata (udata_key, gui_description) VALUES ('segment', 'Segment'), "
                    "('product', 'Product')");
        // Only segment gets a set of values with descriptions. The window shows "Gold customers"
        // for gold, while product values, and a segment value outside the set such as "lost",
        // appear as stored.
        Host().Exec("INSERT INTO udata_set_value (udata_key, orgarea_name, set_value, set_value_gui_desc) VALUES "
                    "('segment', 'nor', 'gold', 'Gold customers'), ('segment', 'nor', 'std', 'Standard')");
        // Guide() takes the first item of the list, so no other guide may remain.
        Host().Exec("DELETE FROM guide");
        Host().Exec("INSERT INTO guide (guide_id, orgarea_name, gui_description, udata_key_1, udata_key_2) VALUES "
                    "(1, 'nor', 'Products', 'segment', 'product')");
        QVERIFY(FBed.Start());
        FArea = std::make_unique<TOrgArea>(QStringLiteral("nor"), QStringLiteral("North"));
        FGuides = std::make_unique<TGuideList>();
        FGuides->FillFromDB(FArea.get(), true);
        QCOMPARE(FGuides->Count(), 1);
        MessageBoxHook::Activate();
    }
    // The list is released before its area, and the faults are cleared while the servers are still
    // up, since Host() reaches them through FBed.
    void cleanup()
    {
        MessageBoxHook::Reset();
        FGuides.reset();
        FArea.reset();
        Host().ClearFaults();
        FBed.EndChecked();
    }

    // The stored search values are the same for every row and cover all four states; only the
    // versions differ. A row thus shows which values the window picks for the state of the version
    // on each tab.
    void versionsByState_data()
    {
        QTest::addColumn<QStringList>("versions");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<QString>("copyTitle");
        QTest::addColumn<QString>("origTitle");
        QTest::addColumn<QStringList>("copyValues");
        QTest::addColumn<QStringList>("origValues");
        const QStringList values{"deployed:segment:gold", "deployed:product:p1", "updated:segment:std",
                                 "updated:segment:lost", "new:product:n1", "deleted:product:d1"};
        QTest::newRow("one deployed: both tabs, the same version")
            << QStringList{"deployed:D"} << QStringList{"Updated record", "Original record"} << "D" << "D"
            << QStringList{"Gold customers", "", "p1", ""} << QStringList{"Gold customers", "p1"};
        // The copy takes only values of state updated. Product has none, so its grid contributes
        // just its empty row: "Standard", "lost", "" from segment and "" from product.
        QTest::newRow("deployed and updated") << QStringList{"deployed:D", "updated:U"}
                                              << QStringList{"Updated record", "Original record"} << "U" << "D"
                                              << QStringList{"Standard", "lost", "", ""} << QStringList{"Gold customers", "p1"};
        QTest::newRow("new") << QStringList{"new:N"} << QStringList{"New record"} << "N" << ""
                             << QStringList{"", "n1", ""} << QStringList{};
        QTest::newRow("deleted") << QStringList{"deleted:X"} << QStringList{"Deleted record"} << "X" << ""
                                 << QStringList{"", "d1", ""} << QStringList{};
        (void)values;
    }
    void versionsByState()
    {
        QFETCH(QStringList, versions);
        QFETCH(QStringList, tabs);
        QFETCH(QString, copyTitle);
        QFETCH(QString, origTitle);
        QFETCH(QStringList, copyValues);
        QFETCH(QStringList, origValues);
        const int id = AddRecord(versions, {"deployed:segment:gold", "deployed:product:p1", "updated:segment:std",
                                            "updated:segment:lost", "new:product:n1", "deleted:product:d1"});
        // The title "row" and the state grsNone match no stored version, so the titles and tabs
        // checked below must come from the tables.
        TGuideRecord record(id, 1, QStringLiteral("row"), QString(), grsNone, FArea.get());
        record.SetSaved();
        TInformationGuideRecordFrm form;
        form.SetOrgArea(FArea.get());
        form.SetRecord(&record);
        QVERIFY(form.Prepare(Guide().Categories()));
        form.open();
        QCOMPARE(form.windowTitle(), QStringLiteral("Record in Information Guide"));
        QVERIFY(form.minimumWidth() >= 500 && form.minimumHeight() >= 400);
        // Both buttons stay hidden until ShowRollback and ShowCommit are called, which this test
        // does not do.
        QVERIFY(form.btnRollback->isHidden() && form.btnCommit->isHidden());
        QCOMPARE(IfTabs(form), tabs);
        QCOMPARE(form.pcRecord->currentWidget(), form.tsCopy);
        QCOMPARE(form.CopyFrame->Title(), copyTitle);
        QCOMPARE(form.CopyFrame->GridFrames(0)->Captions(0), QStringLiteral("Segment"));
        QCOMPARE(form.CopyFrame->KeyCount(), 2);
        QCOMPARE(IfRows(form.CopyFrame->GridFrames(0)) + IfRows(form.CopyFrame->GridFrames(1)), copyValues);
        QVERIFY(!form.CopyFrame->edtTitle->isReadOnly());
        // Filling the frame must not count as an edit.
        QVERIFY(!form.CopyFrame->Modified());
        // An empty origTitle marks the rows without an original tab.
        if (!origTitle.isEmpty()) {
            QCOMPARE(form.OrigFrame->Title(), origTitle);
            QVERIFY(form.OrigFrame->edtTitle->isReadOnly());
            QCOMPARE(IfRows(form.OrigFrame->GridFrames(0)) + IfRows(form.OrigFrame->GridFrames(1)), origValues);
        }
        form.reject();
        QCOMPARE(form.ClosedBy(), int(TInformationGuideRecordFrm::cbCancel));
        QVERIFY(MessageBoxHook::ShownTexts().isEmpty());
    }

    // The record has an id but no version in the tables. Prepare then returns false and sets the
    // state to grsDestroyed, although the record claimed to be deployed; the window is never
    // opened.
    void aRecordWithoutVersionsIsDestroyed()
    {
        const int id = AddRecord({}, {});
        TGuideRecord record(id, 1, QStringLiteral("gone"), QString(), grsDeployed, FArea.get());
        TInformationGuideRecordFrm form;
        form.SetOrgArea(FArea.get());
        form.SetRecord(&record);
        QVERIFY(!form.Prepare(Guide().Categories()));
        QCOMPARE(record.State(), int(grsDestroyed));
    }

    void closingANewRecord()
    {
        // Id 0 stands for a record not yet stored. Prepare accepts it without versions because its
        // state is grsNew.
        TGuideRecord record(0, 1, QString(), QString(), grsNew, FArea.get());
        TInformationGuideRecordFrm form;
        form.SetOrgArea(FArea.get());
        form.SetRecord(&record);
        form.SetMaxTextLength(7950);
        QVERIFY(form.Prepare(Guide().Categories()));
        // The guide window opens a new record as modified.
        form.CopyFrame->MarkModified();
        // False shows the button but leaves it disabled.
        form.ShowRollback(false);
        form.ShowCommit();
        form.open();
        QCOMPARE(IfTabs(form), QStringList{"New record"});
        QVERIFY(form.btnRollback->isVisible() && !form.btnRollback->isEnabled() && form.btnCommit->isVisible());
        TIGRecordFrame *copy = form.CopyFrame;
        // Each refusal keeps the window open.
        MessageBoxHook::SetNextAnswers({QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok});
        // The title is checked before the search values: with both missing, only "Title missing"
        // is shown.
        form.btnOK->click();
        QVERIFY(form.isVisible());
        copy->edtTitle->setText(QStringLiteral("Opening hours"));
        copy->SetText(QStringLiteral("See http://example.com/hours"));
        form.btnOK->click();
        QVERIFY(form.isVisible());
        // Segment is set by its description and stored as its value, gold; product has no
        // descriptions and is stored as typed.
        copy->SetValues(0, {QStringLiteral("Gold customers")});
        copy->SetValues(1, {QStringLiteral("shoes")});
        TSpFault fault;
        fault.ResultCode = 3;
        // The fault hits one call only, so the Confirm click below can save the same input
        // unchanged.
        fault.Times = 1;
        Host().InjectFault(QStringLiteral("AGuideRecordAdd"), fault);
        form.btnOK->click();
        QVERIFY(form.isVisible());
        QCOMPARE(MessageBoxHook::ShownTexts().mid(0, 2),
                 (QStringList{"The change could not be saved because: Title missing",
                              "The change could not be saved because: Search values missing"}));
        // The reason after the prefix comes from the refused call, so only the prefix is compared.
        QVERIFY2(MessageBoxHook::ShownTexts().at(2).startsWith(QStringLiteral("The change could not be saved because: ")),
                 qPrintable(MessageBoxHook::ShownTexts().at(2)));
        // Three refused attempts must leave no trace of a close.
        QCOMPARE(form.ClosedBy(), int(TInformationGuideRecordFrm::cbNone));
        // Confirm closes with OK after the save.
        form.btnCommit->click();
        QVERIFY(!form.isVisible());
        QCOMPARE(form.ClosedBy(), int(TInformationGuideRecordFrm::cbConfirm));
        QVERIFY(record.Id() > 0);
        QCOMPARE(Stored(record.Id()), (QStringList{"new:Opening hours", "new:product:shoes", "new:segment:gold"}));
    }

    // Nothing is edited in the window, yet Confirm has to write an updated version: the deployed
    // title and value are stored a second time with status updated, and the deployed rows stay.
    void confirmSavesAnUneditedRecordFirst()
    {
        const int id = AddRecord({"deployed:D"}, {"deployed:segment:gold"});
        TGuideRecord record(id, 1, QStringLiteral("D"), QStringLiteral("D text"), grsDeployed, FArea.get());
        record.SetSaved();
        record.SetAction(graUpdate);
        record.SetChanged();
        TInformationGuideRecordFrm form;
        form.SetOrgArea(FArea.get());
        form.SetRecord(&record);
        QVERIFY(form.Prepare(Guide().Categories()));
        form.ShowRollback(true);
        form.ShowCommit();
        form.open();
        // Drops the calls made while loading, so that the count below covers the click alone.
        Host().ClearCallLog();
        form.btnCommit->click();
        QVERIFY(!form.isVisible());
        QCOMPARE(Host().CallCount(QStringLiteral("AGuideRecordChange")), 1);
        QCOMPARE(Stored(id), (QStringList{"deployed:D", "updated:D", "deployed:segment:gold", "updated:segment:gold"}));
    }
};

QTEST_MAIN(TInformationGuideRecordFrmTest)
#include "igrecordform_admin_qtest.moc"
