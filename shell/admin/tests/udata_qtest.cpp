// Contact-data keys through Admin's own start: the logged-in session reads
// the keys, their subsets, the value sets of an area and the campaign keys,
// writes keys and memberships back with their administration-log rows, and
// the keys ask the IVR flows whether a flow uses them.
#include "shell/admin/mainfrm.h"

#include "model/modelsession.h"
#include "model/orgarea.h"
#include "model/ucconfig.h"
#include "model/udata.h"
#include "model/udatafields.h"
#include "model/udatasubset.h"
#include "model/valueset.h"
#include "shell/admin/tests/adminstart_helper.h"

#include <QTest>

#include <memory>

// Runs the contact-data model against test servers through a logged-in Admin session and compares
// what the objects report with what SQL finds in the database. init starts a new session for every
// test, and cleanup ends it. The tests share nothing but FBed: each loads its own lists, changes
// them in memory, saves them, and then reads the tables through FBed.Column. ModelSession supplies
// the areas, so the model calls need the start made in init.
class TUdataStartTest : public QObject
{
    Q_OBJECT

    TAdminStartBed FBed;

    // Lets unique_ptr release a key list through FreeAll instead of a plain delete. The tests add
    // keys made with new to such a list and do not delete them themselves.
    struct TFreeKeys
    {
        void operator()(TUdataList *List) const { TRQObjectList::FreeAll(List); }
    };

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        // The order matters: Begin provides the servers that the insert goes to, and the area rows
        // must be in the database before Start logs the user in.
        QVERIFY(FBed.Begin());
        // The administrator works in North and South as a whole.
        FBed.Servers->Host().Exec(
            "INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) "
            "VALUES ('admin', 'nor', 'North'), ('admin', 'sou', 'South')");
        QVERIFY(FBed.Start());
    }
    void cleanup() { FBed.End(); }

    void keysSubsetsAndCampaignKeysThroughTheSession()
    {
        std::unique_ptr<TUdataList, TFreeKeys> keys(TUdataList::CreateFromDB());
        QVERIFY(keys->FindKey(QStringLiteral("prio")));
        TOrgArea *north = ModelSession().FindArea(QStringLiteral("nor"));
        QVERIFY(north);
        keys->LoadValueSets(north);
        QVERIFY(keys->FindKey(QStringLiteral("language"))->HasValueSet());

        // The flows' question is installed at the program's start.
        QVERIFY(keys->FindKey(QStringLiteral("language"))->CheckCallFlowUse());
        QVERIFY(!keys->FindKey(QStringLiteral("prio"))->CheckCallFlowUse());

        auto *order = new TUdata(QString(), QStringLiteral("orderNo"), QStringLiteral("Order number"), true);
        keys->Add(order);
        // The first save inserts the key and the second, after the rename, updates it. Each leaves
        // its own administration-log row, which the end of this test checks.
        order->SaveToDB(true);
        order->SetGuiName(QStringLiteral("Order"));
        order->SaveToDB(true);
        QCOMPARE(FBed.Column("SELECT gui_description FROM udata WHERE udata_key = 'orderNo'"),
                 QStringList{QStringLiteral("Order")});

        TUdataSubset *ivr = keys->GetSubset(QStringLiteral("ivr"));
        QCOMPARE(ivr->Count(), 3);
        // Adding the key changes the subset in memory; SaveSubsetToDB writes the memberships. The
        // subset had three keys, so the query now finds four, sorted by name and not by position.
        ivr->AddKey(order);
        keys->SaveSubsetToDB(QStringLiteral("ivr"));
        QCOMPARE(
            FBed.Column("SELECT udata_key FROM udata_subset WHERE contact_source_type = 'ivr' ORDER BY 1"),
            (QStringList{"customerName", "language", "orderNo", "prio"}));

        TCampaignUdataList campaign(north);
        QCOMPARE(campaign.Count(), 4);
        QVERIFY(campaign.GetItem(0)->IsPermanentAndValid());

        // The membership is taken out and saved before the key itself goes, so no subset row is
        // left naming a deleted key. SetDeleted comes before the save, and that SaveToDB then
        // removes the row.
        ivr->RemoveKey(order);
        keys->SaveSubsetToDB(QStringLiteral("ivr"));
        order->SetDeleted();
        order->SaveToDB(true);
        QVERIFY(FBed.Column("SELECT udata_key FROM udata WHERE udata_key = 'orderNo'").isEmpty());
        // Sorted by id, the log rows follow the three saves of the key: new, modify, delete. The
        // subset saves add no row under this object name.
        QCOMPARE(
            FBed.Column("SELECT operation || '/' || object_class_name FROM admin_log WHERE object_name = "
                        "'orderNo' ORDER BY id"),
            (QStringList{"new/udata", "modify/udata", "delete/udata"}));
        QVERIFY(FBed.Servers->Host().MalformedCalls().isEmpty());
    }

    // A boolean key keeps its Yes/No list through every value-set load: its value reads "Yes", not "1".
    void booleanKeysKeepYesNoThroughValueSetLoads_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("dynamicDialingAllowed") << QStringLiteral("dynamicDialingAllowed");
        QTest::newRow("phoneNumberLocked") << QStringLiteral("phoneNumberLocked");
    }
    void booleanKeysKeepYesNoThroughValueSetLoads()
    {
        QFETCH(QString, key);
        std::unique_ptr<TUdataList, TFreeKeys> keys(TUdataList::CreateFromDB());
        TUdata *flag = keys->FindKey(key);
        // The loaded list may lack the key. It is then created and added to the list, so that the
        // loads below cover it too.
        if (!flag) {
            flag = new TUdata(QString(), key, key, true);
            keys->Add(flag);
        }
        QVERIFY(flag->HasValueSet());
        // The same object goes through two loads in a row, so the second area meets what the first
        // one left. Both boolean values are read after each load.
        for (const char *area : {"nor", "sou"}) {
            keys->LoadValueSets(ModelSession().FindArea(QString::fromLatin1(area)));
            QVERIFY2(flag->HasValueSet(), area);
            QCOMPARE(flag->GetDataType(), 3);
            flag->SetBoolValue(true);
            QCOMPARE(flag->GetValueText(), QStringLiteral("Yes"));
            flag->SetBoolValue(false);
            QCOMPARE(flag->GetValueText(), QStringLiteral("No"));
        }
    }

    void viewsFieldsAndUcThroughTheSession()
    {
        TOrgArea *north = ModelSession().FindArea(QStringLiteral("nor"));
        QVERIFY(north);
        TUdataExceptionList texts;
        texts.LoadForOrgArea(north, QStringLiteral("ivr"));
        QCOMPARE(texts.FindKey(QStringLiteral("customerName"))->DisplayText(), QStringLiteral("Caller name"));
        texts.FindKey(QStringLiteral("prio"))->SetValue(QStringLiteral("Urgency"));
        texts.SaveToDB();
        // The query names no area or contact type, so the single expected text also shows that
        // prio has just one exception row.
        QCOMPARE(FBed.Column("SELECT gui_description FROM udata_gui_exception WHERE udata_key = 'prio'"),
                 QStringList{QStringLiteral("Urgency")});

        std::unique_ptr<TUdataFieldList> fields(TUdataFieldList::CreateForOrgArea(north));
        TUdataContactType *ivr = fields->FindType(QStringLiteral("ivr"));
        QCOMPARE(ivr->Selected().Count(), 3);
        // Fields are indexed from 0 but stored with pos from 1: field 0 is customerName, saved as
        // customerName:1:5, while the other two keep one line each.
        ivr->SelectedField(0)->SetLines(5);
        ivr->SaveToDB(true);
        QCOMPARE(
            FBed.Column("SELECT udata_key || ':' || pos || ':' || lines FROM rqa_udata WHERE orgarea_name = "
                        "'nor' AND contact_source_type = 'ivr' ORDER BY pos"),
            (QStringList{"customerName:1:5", "language:2:1", "prio:3:1"}));

        TUcConfig config(false);
        config.LoadFromDB();
        QVERIFY(config.UseJQW());
        TUcSubConfig *sub = config.GetSubConfig();
        QVERIFY(sub);
        // Without an area: the directories of the user's areas.
        QVERIFY(sub->GetDirectories()->GetItem(QStringLiteral("south.staff")));
        TDirectory *staff = sub->GetDirectories()->GetItem(QStringLiteral("north.staff"));
        QVERIFY(staff);
        staff->SetAccessPassword(QStringLiteral("topSecret"));
        QVERIFY(!staff->AccessPasswordKey().isEmpty());
        config.SaveToDB(true);
        // The column is compared with what the object returns, not with the text passed to the
        // setter, so the check holds whatever form the password is kept in. Saving the
        // configuration also reaches the directory below it, as IsSaved confirms.
        QCOMPARE(FBed.Column("SELECT uc_directory_access_pwd FROM uc_directory WHERE uc_directory_name = "
                             "'north.staff'"),
                 QStringList{staff->AccessPassword()});
        QVERIFY(staff->IsSaved());
        QVERIFY(FBed.Servers->Host().MalformedCalls().isEmpty());
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included here for the
// Q_OBJECT parts to link.
QTEST_MAIN(TUdataStartTest)
#include "udata_qtest.moc"
