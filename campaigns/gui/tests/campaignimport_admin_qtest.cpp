// The record import inside Admin logged in against the three test servers: the campaign's import
// configuration saved and read again through the program's own session, a file written by Python's csv
// module checked, its records added to the campaign and then closed by a key's value.
#include "campaigns/campaign.h"
#include "campaigns/campaignimport.h"
#include "campaigns/importfiles.h"
#include "importpython_helper.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "model/udata.h"
#include "shell/admin/tests/adminstart_helper.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Takes one file through the whole life of an import without any window. The keys are seeded
// before login, the format is saved by one configuration object and read by a second, Check turns
// the file's lines into records, SendRecord adds the good ones and CloseRecord closes them again.
// The record list carries each line's result from step to step, so the steps have to run in this
// order.
class TCampaignImportAdminTest : public QObject
{
    Q_OBJECT

    TAdminStartBed FBed;

    // Has to run before FBed.Start(), so that the session finds the area and the campaign's keys
    // when it logs in. INSERT OR IGNORE leaves alone the rows the servers hold already.
    void SeedKeys()
    {
        TSpHost &host = FBed.Servers->Host();
        host.Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, subarea_name, "
                  "subarea_gui_description) VALUES ('admin', 'nor', 'North', '', '')");
        for (const char *key : {"phoneNumber1", "outboundRecordStatus", "Errand", "customerId", "customerName"}) {
            const QVariantMap p{{QStringLiteral("k"), QString::fromLatin1(key)}};
            host.Exec(QStringLiteral("INSERT OR IGNORE INTO udata (udata_key, gui_description) VALUES (:k, :k)"), p);
            host.Exec(QStringLiteral("INSERT OR IGNORE INTO campaign_udata_key VALUES ('northSales', :k)"), p);
        }
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init() { QVERIFY(FBed.Begin()); }
    void cleanup() { FBed.EndChecked(); }

    void aFileIsImportedAndClosedAgain()
    {
        SeedKeys();
        QVERIFY(FBed.Start());
        std::unique_ptr<TUdataList> keys(TUdataList::CreateFromDB());
        TOrgArea *north = ModelSession().FindArea(QStringLiteral("nor"));
        QVERIFY(north);
        // The list is disposed of through FreeAll instead of a plain delete, hence the function
        // pointer type for the deleter.
        std::unique_ptr<TCampaignList, void (*)(TCampaignList *)> campaigns(
            new TCampaignList(north, nullptr, keys.get()), [](TCampaignList *l) { TRQObjectList::FreeAll(l); });
        TCampaign *sales = campaigns->FindCampaign(QStringLiteral("northSales"));
        QVERIFY(sales);

        // Never configured: the defaults; the configuration is set up and saved.
        {
            TCampaignImportConfig config(sales);
            QCOMPARE(config.SkipRows(), 0);
            QCOMPARE(config.Delimiter(), QChar(u'\t'));
            config.SetDelimiter(u';');
            config.SetSkipRows(1);
            config.SetDefaultErrand(QStringLiteral("5"));
            config.Mappings().SetMappingText(QStringLiteral("phoneNumber1~1~customerName~2~customerId~3"));
            config.SaveToDB(true);
        }
        TCampaignImportConfig config(sales);
        QCOMPARE(config.Mappings().GetMappingText(), QStringLiteral("phoneNumber1~1~customerName~2~customerId~3"));

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("calls.csv"));
        // The first name contains the delimiter and the last one contains quotes, so Python has to
        // quote both fields. They must come out of the import as one field with single quote marks
        // again.
        QVERIFY(WriteCsvWithPython(file,
                                   {{"phone", "name", "id"}, {"0701234567", "Anna; A.", "C1"}, {"12", "Bo", "C2"},
                                    {"0707654321", "Cid \"C\"", "C3"}},
                                   QStringLiteral(";"), QStringLiteral("utf-8")));
        TInputFileHandler input(file);
        TCampaignImportRecordList records;
        QString names;
        // A bad line is no failure of the check: it returns 0 although "12" is too short for a
        // phone number, and that line is counted under irInvalidPhone instead.
        QCOMPARE(config.Check(&input, TCampaignImportConfig::ImportLineLimit, records, names), 0);
        QCOMPARE(records.Count(), 3);
        QCOMPARE(records.Counter(irInvalidPhone), 1);
        records.SetRunParameters(false, QStringLiteral("20261217 10:00:00"), QStringLiteral("20261218 08:00:00"));
        // The records that are not irLineOk stay unsent, so of three lines two become irImported.
        for (int i = 0; i < records.Count(); ++i)
            if (records.GetItem(i)->Result() == irLineOk)
                records.SendRecord(i);
        QCOMPARE(records.Counter(irImported), 2);
        QCOMPARE(FBed.Column(QStringLiteral("SELECT v.udata_value FROM campaign_record r JOIN campaign_record_value v "
                                            "ON v.record_id = r.record_id AND v.udata_key = 'customerName' "
                                            "WHERE r.campaign_name = 'northSales' ORDER BY r.record_id")),
                 (QStringList{QStringLiteral("Anna; A."), QStringLiteral("Cid \"C\"")}));

        // Closed again by the id column.
        const TKeyIndex *byId = config.Mappings().GetItem(2);
        for (int i = 0; i < records.Count(); ++i)
            if (records.GetItem(i)->Result() == irImported)
                records.CloseRecord(i, byId, true);
        // A closed record gets the result irImported as well, so this count is 2 before and after.
        // The query below is what proves the closing.
        QCOMPARE(records.Counter(irImported), 2);
        QCOMPARE(FBed.Column(QStringLiteral("SELECT DISTINCT record_status FROM campaign_record WHERE campaign_name "
                                            "= 'northSales'")),
                 QStringList{QStringLiteral("closed")});
        // release() gives up ownership first, so the unique_ptr does not delete the list a second
        // time.
        TRQObjectList::FreeAll(keys.release());
    }
};

QTEST_MAIN(TCampaignImportAdminTest)
#include "campaignimport_admin_qtest.moc"
