// Query objects, query calls, query data and external URLs inside Admin, logged in against the three test
// servers: every read and write through the session's own REST road, the rows and the administration
// log checked on the server.
#include "dialogflow.h"
#include "querydata.h"
#include "queryexturl.h"
#include "queryobject.h"

#include "shell/admin/tests/adminstart_helper.h"

#include <QTest>

#include <memory>

// Exercises query objects, calls, data tables and URLs through a logged-in Admin session. Each
// test loads a flow list of its own, edits the objects it finds there, saves them, and then asks
// the server's tables what arrived. Deleting takes two steps throughout: SetDeleted marks the
// object and SaveToDB sends the delete. Because the flow list owns its catalogues, it has to
// outlive the pointers taken from it.
class TQueryAdminTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init() { QVERIFY(FBed.Begin()); }
    void cleanup() { FBed.End(); }

    // The object's details and binding read, a new call typed for it, a binding changed, a call deleted.
    void queryObjectAndCalls()
    {
        QVERIFY(FBed.Start());
        std::unique_ptr<TDialogFlowList> flows(TDialogFlowList::CreateFromDB(false));
        auto *lookup = dynamic_cast<TQueryObject *>(flows->FindObject(1, 13));
        QVERIFY(lookup);
        lookup->LoadDetails(nullptr);
        QVERIFY(lookup->QueryCall());
        QCOMPARE(lookup->QueryCall()->GetDisplayText(), QStringLiteral("CustomerByPhone - Customer by phone number"));
        TQueryParams *params = lookup->GetParams();
        QVERIFY(params->GetParam(1, qdIn)->CallParameter());
        // The parameter shows its label here, not what the table holds; see the stored value
        // checked after the save.
        QCOMPARE(params->GetParam(1, qdOut)->Value(), QStringLiteral("High"));

        // The new call has no id yet. It is handed to the object, and the object's save inserts
        // it.
        auto *typed = new TQueryCall(QStringLiteral("CustomerByMail"), qrExternalDatabase);
        typed->SetDescription(QStringLiteral("Customer by e-mail address"));
        typed->SetOwner(lookup);
        lookup->SetQueryCall(typed);
        params->GetParam(1, qdOut)->SetValue(QStringLiteral("Low"));
        lookup->SaveToDB();
        QVERIFY(lookup->IsSaved());
        // The starting data has five calls, so a new one must get a higher id.
        QVERIFY(typed->Id() > 5);
        // The object's row refers to the new call, which works only if the call is inserted first
        // and its id is known when the object is written.
        QCOMPARE(FBed.Value(QStringLiteral("SELECT query_call_id FROM query_object WHERE dialog_flow_id = 1 AND "
                                      "dialog_object_id = 13")),
                 QString::number(typed->Id()));
        // The label "Low" is stored as "1", so the save translates the text back to its stored
        // form.
        QCOMPARE(FBed.Value(QStringLiteral("SELECT default_value FROM query_parameter WHERE dialog_flow_id = 1 AND "
                                      "dialog_object_id = 13 AND pos_id = 1 AND parameter_type = 2")),
                 QStringLiteral("1"));

        // The catalogue read again (as after the query-call window): the object keeps its own call.
        flows->DropQueryCalls();
        // Reads the catalogue from the server again: the five calls of the starting data and the
        // one just inserted make 6.
        TQueryCallList &calls = flows->GetQueryCalls();
        QCOMPARE(calls.Count(), 6);
        // Compares addresses: the object still holds the instance it was given, not the copy just
        // read.
        QCOMPARE(lookup->QueryCall(), typed);
        TQueryCall *orders = calls.FindCall(2);
        QVERIFY(orders);
        orders->SetLongDescription(QStringLiteral("Orders not delivered yet"));
        orders->SaveToDB();
        calls.FindCall(3)->SetDeleted();
        calls.FindCall(3)->SaveToDB();
        QCOMPARE(FBed.Value(QStringLiteral("SELECT COUNT(*) FROM query_call WHERE query_call_id = 3")), QStringLiteral("0"));
        // The one save of the object accounts for the first three entries, in the order call, key,
        // object. The last two come from the separate saves of calls 2 and 3.
        QCOMPARE(FBed.Column(QStringLiteral("SELECT operation || ' ' || object_category FROM admin_log WHERE "
                                            "object_class_name = 'dialogueFlow' ORDER BY id")),
                 QStringList({"new Query call", "modify Query key", "modify Query object", "modify Query call",
                              "delete Query call"}));
    }

    // A table with a row added, a row changed, a table deleted with its rows.
    void queryDataTables()
    {
        QVERIFY(FBed.Start());
        std::unique_ptr<TDialogFlowList> flows(TDialogFlowList::CreateFromDB(false));
        TQueryDataTableList &tables = flows->GetQueryDataTables();
        QCOMPARE(tables.Count(), 2);
        // Reading the rows also links them to their tables, so this comes before Rows() is used.
        TQueryDataList &rows = flows->GetQueryData();
        QCOMPARE(rows.Count(), 3);
        TQueryDataTable *tariffs = tables.FindTable(1);
        QCOMPARE(tariffs->Rows().size(), 3);
        // The arguments are text, position and direction; direction 2 is the output side, so this
        // label lands in heading_out_2.
        tariffs->SetHeader(QStringLiteral("Tax"), 2, 2);
        // Put takes direction, position and value: output 1 of the third row, which becomes "south
        // day 0.30" below.
        tariffs->Rows().at(2)->Put(2, 1, QStringLiteral("0.30"));
        // The constructor ties the row to its table, and it also appears in the common row list,
        // whose count goes from 3 to 4 with no separate add.
        auto *added = new TQueryData(tariffs);
        added->Put(1, 1, QStringLiteral("south"));
        added->Put(1, 2, QStringLiteral("night"));
        tariffs->SaveToDB();
        QVERIFY(tariffs->IsSaved());
        QVERIFY(added->Id() > 3);
        QCOMPARE(rows.Count(), 4);
        QCOMPARE(FBed.Value(QStringLiteral("SELECT heading_out_2 FROM query_data_key WHERE query_data_key_id = 1")),
                 QStringLiteral("Tax"));
        // The added row has no price, so its text ends in a blank. It is still listed whole, which
        // shows that the unset output is not stored as NULL, since NULL would swallow the joined
        // text.
        QCOMPARE(FBed.Column(QStringLiteral("SELECT in_parameter_1 || ' ' || in_parameter_2 || ' ' || "
                                            "out_parameter_1 FROM query_data WHERE query_data_key_id = 1 "
                                            "ORDER BY query_data_id")),
                 QStringList({"north day 0.20", "north night 0.10", "south day 0.30", "south night "}));

        auto *codes = new TQueryDataTable(&tables);
        tables.Add(codes);
        codes->SetGuiName(QStringLiteral("Service codes"));
        codes->SetHeader(QStringLiteral("Number"), 1, 1);
        (new TQueryData(codes))->Put(1, 1, QStringLiteral("0800100"));
        // Saving the table also saves its row, which needs the table's new id as its key.
        codes->SaveToDB();
        QVERIFY(codes->IsSaved());
        QCOMPARE(FBed.Value(QStringLiteral("SELECT COUNT(*) FROM query_data WHERE query_data_key_id = %1").arg(codes->Id())),
                 QStringLiteral("1"));

        tariffs->SetDeleted();
        tariffs->SaveToDB();
        QVERIFY(tariffs->IsRemoved());
        // There were four tariff rows and one service code; deleting the tariff table takes its
        // four along, in memory as on the server.
        QCOMPARE(rows.Count(), 1);
        QCOMPARE(FBed.Value(QStringLiteral("SELECT COUNT(*) FROM query_data")), QStringLiteral("1"));
    }

    // The URLs read, one added, changed and deleted.
    void externalUrls()
    {
        QVERIFY(FBed.Start());
        std::unique_ptr<TDialogFlowList> flows(TDialogFlowList::CreateFromDB(false));
        TQueryCallExtUrlList &urls = flows->GetQueryCallExtUrls();
        QCOMPARE(urls.Count(), 2);
        auto *url = new TQueryCallExtUrl(0, QStringLiteral("Stock"), QStringLiteral("https://stock.example.com/q"));
        urls.Add(url);
        url->SaveToDB();
        // Two URLs exist, so the insert returns 3, and the object takes that id over.
        QCOMPARE(url->Id(), 3);
        url->SetValue(QStringLiteral("https://stock.example.com/v2/q"));
        // With an id in place the same call now updates: the new address is found under id 3 and
        // no fourth row appears.
        url->SaveToDB();
        QCOMPARE(FBed.Value(QStringLiteral("SELECT url_address FROM query_call_ext_url WHERE url_id = 3")),
                 QStringLiteral("https://stock.example.com/v2/q"));
        urls.FindUrl(2)->SetDeleted();
        urls.FindUrl(2)->SaveToDB();
        QCOMPARE(FBed.Column(QStringLiteral("SELECT url_id FROM query_call_ext_url ORDER BY url_id")),
                 QStringList({"1", "3"}));
    }
    // The demo's rows load beside the fixture's: the sales line's lookups of receivers 7 and 8.
    void demoQueryObjects()
    {
        QString error;
        // The demo data is loaded before the session starts, so everything read afterwards
        // includes it.
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        std::unique_ptr<TDialogFlowList> flows(TDialogFlowList::CreateFromDB(false));
        auto *tariffs = dynamic_cast<TQueryObject *>(flows->FindObject(4, 41));
        auto *credit = dynamic_cast<TQueryObject *>(flows->FindObject(4, 42));
        QVERIFY(tariffs && credit);
        tariffs->LoadDetails(nullptr);
        credit->LoadDetails(nullptr);
        // The cast gives both sides the same type, which QCOMPARE requires.
        QCOMPARE(tariffs->QueryCall()->QueryReceiver(), int(qrLocalQueryData));
        QVERIFY(tariffs->QueryDataKey());
        QCOMPARE(tariffs->QueryDataKey()->GuiName(), QStringLiteral("Tariffs"));
        QCOMPARE(credit->QueryCall()->QueryReceiver(), int(qrExternalUrl));
        // For a call answered by an external URL the server name field holds the URL's id as text,
        // so it is converted before the lookup.
        QVERIFY(flows->GetQueryCallExtUrls().FindUrl(credit->DbServerName().toInt()));
        QCOMPARE(credit->GetParams()->GetParam(1, qdOut)->Value(), QStringLiteral("Low"));
        // The starting data has three rows, so two come from the demo.
        QCOMPARE(flows->GetQueryData().Count(), 5);
    }
};

QTEST_MAIN(TQueryAdminTest)
#include "query_admin_qtest.moc"
