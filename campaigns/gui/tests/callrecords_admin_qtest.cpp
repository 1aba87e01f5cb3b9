// Callback records that the central server is routing, changed and closed inside Admin logged in
// against the three test servers: the change and the close go over the session's socket to the
// central server, which changes the stored record; the record is read again afterwards, and a "failed"
// reply is reported.
#include "base/exceptions.h"
#include "campaigns/callrecord.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "model/udata.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "testserver/centralserver.h"
#include "testserver/fixture.h"

#include <QTest>

#include <memory>

// Each test gets its own run of the bed: init begins it, the test seeds rows and starts Admin
// itself, and cleanup ends it.
class TCallRecordsAdminTest : public QObject
{
    Q_OBJECT

    TAdminStartBed FBed;

    // A routed, active callback record of North; its id.
    QString SeedRouted()
    {
        // The area and the right to modify callback records go in together with the record, and
        // the test calls this before FBed.Start, so the Admin started afterwards finds them in
        // place.
        FBed.Servers->Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, "
                                  "subarea_name, subarea_gui_description) VALUES ('admin', 'nor', 'North', '', '')");
        FBed.Servers->Host().Exec(
            "INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
            "object_class_gui_description) VALUES ('admin', 'modify', 'Modify', 'callRecord', 'Callback records')");
        FBed.Servers->Host().Exec(
            "INSERT INTO callback_record (orgarea_name, record_status, date_time_start, date_time_stop, "
            "outgoing_address, errand, comment, routed) VALUES ('nor', 'active', '20261220 09:00:00', '20261221', "
            "'+4670100', 'support', 'first', 1)");
        // The highest id is that of the row just inserted, as long as ids ascend and nothing else
        // inserts in between.
        return FBed.Value(QStringLiteral("SELECT MAX(record_id) FROM callback_record"));
    }
    QStringList Sent(const QString &Name) const
    {
        QStringList out;
        // The tilde before and the equals sign after the name keep a command whose name merely
        // contains it from matching. The result covers everything the central server has received
        // so far, not just the latest call.
        for (const QString &m : FBed.Servers->Central().Received())
            if (m.contains(QLatin1Char('~') + Name + QLatin1Char('=')))
                out << m;
        return out;
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init() { QVERIFY(FBed.Begin()); }
    void cleanup() { FBed.EndChecked(); }

    // One record goes through a change, a refused change and a close. The order matters: each
    // later step compares the stored row with what the step before left behind.
    void aRoutedRecordIsChangedAndClosedThroughTheCentralServer()
    {
        const QString id = SeedRouted();
        QVERIFY(FBed.Start());
        // Declared before the list that gets its address, so it is destroyed after it.
        TUdataList keys;
        TCallRecordList list(ModelSession().FindArea(QStringLiteral("nor")), &keys);
        QCOMPARE(list.SearchFromDB(QStringLiteral("recordId=") + id, 10), 1);
        auto *record = static_cast<TCallbackRecord *>(list.GetItem(0));
        QCOMPARE(record->GetStatusText(), QStringLiteral("active"));
        QVERIFY(record->GetMayDo(croEdit));

        record->SetFieldValue(QStringLiteral("comment"), QStringLiteral("while routed"));
        record->SetChanged();
        record->SaveToDB();
        const QStringList changes = Sent(QStringLiteral("changeCallbackRecord"));
        QCOMPARE(changes.size(), 1);
        // The record was seeded as "active", yet the change sends "open".
        QVERIFY2(changes.first().contains(QStringLiteral("recordStatus=\"open\"")), qPrintable(changes.first()));
        // The two times travel differently: the start, stored as 20261220 09:00:00, is sent with
        // dashes in the date, while the stop, a date without a time, goes out just as it is
        // stored.
        QVERIFY2(changes.first().contains(QStringLiteral("dateTimeStart=\"2026-12-20 09:00:00\"")), qPrintable(changes.first()));
        QVERIFY2(changes.first().contains(QStringLiteral("dateTimeStop=\"20261221\"")), qPrintable(changes.first()));
        QVERIFY2(changes.first().contains(QStringLiteral("comment=\"while routed\"")), qPrintable(changes.first()));
        QVERIFY(record->IsSaved());
        QVERIFY(!record->NeedsRefresh());
        // The central server changed the stored record, and the record reads it back.
        const QString stored = QStringLiteral("SELECT record_status || '|' || comment || '|' || date_time_start || '|' || "
                                              "date_time_stop FROM callback_record WHERE record_id = ") + id;
        // Read straight from the table, past the record object. The start is back in its stored
        // form without dashes, so the form used in the message did not reach the row.
        QCOMPARE(FBed.Value(stored), QStringLiteral("open|while routed|20261220 09:00:00|20261221"));
        QCOMPARE(record->GetStatusText(), QStringLiteral("open"));
        QCOMPARE(record->FieldValue(QStringLiteral("comment")), QStringLiteral("while routed"));
        QCOMPARE(record->FieldValue(QStringLiteral("dateTimeStart")), QStringLiteral("20261220 09:00:00"));

        // Refused by the central server: reported, the record keeps its change.
        TCentralRule failed;
        // The rule answers changeCallbackRecord only; the close further down uses another command
        // and is not touched by it.
        failed.ReplyText = QStringLiteral("{[reply~ok~F]~changeCallbackRecord=[(result=failed)]}");
        FBed.Servers->Central().SetRule(QStringLiteral("changeCallbackRecord"), failed);
        record->SetFieldValue(QStringLiteral("comment"), QStringLiteral("again"));
        record->SetChanged();
        try {
            record->SaveToDB();
            // QFAIL returns from the test, so a save that passes without an exception ends it
            // here.
            QFAIL("no exception");
        } catch (const ERQException &e) {
            QCOMPARE(e.Message(), QStringLiteral("The record is already routed to an agent."));
        }
        QVERIFY(record->IsChanged());
        // The row is the same as after the first save: "again" exists only in the record object.
        QCOMPARE(FBed.Value(stored), QStringLiteral("open|while routed|20261220 09:00:00|20261221"));

        // A close answered 3 sends deleteCallRecord with the integer id and reads the record again.
        record->SetSaved();
        // The refused save left the record marked as changed; SetSaved takes that mark away before
        // the close.
        record->CloseRecInDB();
        const QStringList closes = Sent(QStringLiteral("deleteCallRecord"));
        QCOMPARE(closes.size(), 1);
        // The id is sent without quotes, and the closing bracket is part of the match so that id 1
        // is not found in 12.
        QVERIFY2(closes.first().contains(QStringLiteral("recordId=") + id + QLatin1Char(')')), qPrintable(closes.first()));
        QVERIFY(!record->NeedsRefresh());
        // Only the status differs from before, so the close did not carry the refused comment
        // along.
        QCOMPARE(FBed.Value(stored), QStringLiteral("closed|while routed|20261220 09:00:00|20261221"));
        QCOMPARE(record->GetStatusText(), QStringLiteral("closed"));
        // Covers the whole run, from the seeding to the close.
        QVERIFY(FBed.Servers->Host().MalformedCalls().isEmpty());
    }
};

QTEST_MAIN(TCallRecordsAdminTest)
#include "callrecords_admin_qtest.moc"
