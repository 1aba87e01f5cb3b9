// Guide records against the test server: the search's modes and values, the life cycle of a record
// through its pending versions, the codes that change a state before raising, a refused search value
// rolling its record back, the state texts and the guide's own writes.
#include "agentapp/guide.h"
#include "agentappbed_helper.h"
#include "base/exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Provides one area with one guide of two search keys, segment and product, and helpers that act
// on a record and then read its versions straight from the table. Records made by the tests are
// kept in Own and freed in TearDown.
class GuideRecords : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Bed.Ready()) << Bed.Error().toStdString();
        ASSERT_TRUE(Bed.Require(QStringLiteral("agentapp_settings"))) << Bed.Error().toStdString();
        East = Bed.AddArea(QStringLiteral("east"), QStringLiteral("East"));
        for (const char *f : {"guide", "udata", "valueSet"})
            Bed.SetRight(QString::fromLatin1(f), QStringLiteral("own"));
        // The keys go in before the guide that names them, and both before the guide list is read.
        Bed.Exec(QStringLiteral("INSERT INTO udata (udata_key, gui_description) VALUES ('segment', 'Segment'), "
                                "('product', 'Product')"));
        Bed.Exec(QStringLiteral("INSERT INTO guide (orgarea_name, gui_description, udata_key_1, udata_key_2) VALUES "
                                "('east', 'Products', 'segment', 'product')"));
        Guides = std::make_unique<TGuideList>();
        Guides->FillFromDB(East, true);
        ASSERT_EQ(Guides->Count(), 1);
        // Points into Guides, which has to stay filled for as long as a test uses Guide.
        Guide = Guides->GetItem(0);
    }

public:
    void TearDown() override
    {
        // Deleting here and not in the tests frees the records also when an assertion or an
        // exception ends a test early.
        for (TGuideRecord *r : Own)
            delete r;
        EXPECT_TRUE(Bed.MalformedCalls().isEmpty()) << Bed.MalformedCalls().join(QLatin1Char('\n')).toStdString();
    }
    // A record added with its search values; kept by the fixture.
    TGuideRecord *Add(const QString &Title, const QStringList &KeyValues = {})
    {
        // The id is 0 until the record has been added, and the text is derived from the title: "T"
        // gets "T text".
        auto *r = new TGuideRecord(0, Guide->Id(), Title, Title + QStringLiteral(" text"), grsNew, East);
        Own << r;
        // KeyValues is a flat list of key and value in turn, so {segment, gold, product, phone}
        // gives two search values. The bound i + 1 drops an unpaired last entry. Each string
        // serves as both the stored name and the shown name.
        for (int i = 0; i + 1 < KeyValues.size(); i += 2)
            r->Keys().Add(new TGuideRecordKey(KeyValues.at(i), KeyValues.at(i), KeyValues.at(i + 1),
                                              KeyValues.at(i + 1), grsNew));
        r->AddToDB();
        r->SetSaved();
        // Leaves the object saved but in the state new, matching its row on the server, where it
        // still waits to be confirmed.
        r->SetState(grsNew);
        return r;
    }
    // Gives the versions of one record as one string, oldest version first, such as "deployed:T
    // updated:T2". It is empty when no row is left.
    QString Versions(const TGuideRecord *R)
    {
        return Bed.Column(QStringLiteral("SELECT status || ':' || title FROM guide_record WHERE gui_record_id = :r "
                                         "ORDER BY version_id"),
                          {{QStringLiteral("r"), R->Id()}})
            .join(QLatin1Char(' '));
    }
    // Has to be public, as does Versions: the cases in LifeCycle reach them through a GuideRecords
    // reference, and C++ does not let a derived test use protected members that way.
    void Act(TGuideRecord *R, int Action)
    {
        R->SetAction(Action);
        R->ChangeInDB();
    }

protected:
    TAgentAppBed Bed;
    TOrgArea *East = nullptr;
    std::unique_ptr<TGuideList> Guides;
    TGuide *Guide = nullptr;
    QList<TGuideRecord *> Own;
};

} // namespace

// A change or a delete of a deployed record stays pending beside the deployed version until it is
// confirmed or rolled back. Each case checks the state in memory and the rows on the server, since
// either could be right without the other.
TEST_F(GuideRecords, LifeCycle)
{
    struct TCase
    {
        const char *Name;
        std::function<void(GuideRecords &, TGuideRecord *)> Steps;
        int State;
        const char *Versions;
    };
    const TCase cases[] = {
        {"add, confirm", [](GuideRecords &t, TGuideRecord *r) { t.Act(r, graCommit); }, grsDeployed, "deployed:T"},
        {"add, roll back", [](GuideRecords &t, TGuideRecord *r) { t.Act(r, graRollback); }, grsDestroyed, ""},
        {"change, roll back",
         [](GuideRecords &t, TGuideRecord *r) {
             // The commit comes first so that there is a deployed version to return to. The update
             // then adds a second row and leaves the first alone, and the rollback removes just
             // the pending one.
             t.Act(r, graCommit);
             r->SetGuiName(QStringLiteral("T2"));
             t.Act(r, graUpdate);
             EXPECT_EQ(r->State(), grsUpdated);
             EXPECT_EQ(t.Versions(r), QStringLiteral("deployed:T updated:T2"));
             t.Act(r, graRollback);
         },
         grsDeployed, "deployed:T"},
        {"change, confirm",
         [](GuideRecords &t, TGuideRecord *r) {
             t.Act(r, graCommit);
             r->SetGuiName(QStringLiteral("T2"));
             t.Act(r, graUpdate);
             // Confirming leaves a single row: T2 takes the place of T and does not stand next to
             // it.
             t.Act(r, graCommit);
         },
         grsDeployed, "deployed:T2"},
        {"delete, confirm",
         [](GuideRecords &t, TGuideRecord *r) {
             t.Act(r, graCommit);
             // For a deployed record this marks a pending deletion, and the rows go with the
             // commit that follows. A record that was never confirmed is destroyed at once, as the
             // last case shows.
             r->DelInDB();
             EXPECT_EQ(r->State(), grsDeleted);
             t.Act(r, graCommit);
         },
         grsDestroyed, ""},
        {"delete a new record", [](GuideRecords &, TGuideRecord *r) { r->DelInDB(); }, grsDestroyed, ""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Records of earlier cases may still be stored under the same title T. They don't disturb,
        // because Versions selects by record id.
        TGuideRecord *r = Add(QStringLiteral("T"));
        EXPECT_EQ(Versions(r), QStringLiteral("new:T"));
        c.Steps(*this, r);
        EXPECT_EQ(r->State(), c.State);
        EXPECT_EQ(Versions(r), QString::fromLatin1(c.Versions));
    }
}

// Covers calls that the server refuses because the record is in another state than the call needs.
// After the exception the object must hold the state the server has.
TEST_F(GuideRecords, CodesThatChangeTheStateBeforeRaising)
{
    TGuideRecord *deleted = Add(QStringLiteral("D"));
    Act(deleted, graCommit);
    deleted->DelInDB();
    deleted->SetAction(graUpdate);
    EXPECT_THROW(deleted->ChangeInDB(), ERQDatabaseException);
    EXPECT_EQ(deleted->State(), grsDeleted);

    TGuideRecord *updated = Add(QStringLiteral("U"));
    Act(updated, graCommit);
    updated->SetGuiName(QStringLiteral("U2"));
    Act(updated, graUpdate);
    // Makes the object stale on purpose: it claims to be deployed while the server holds a pending
    // update. The refused delete then has to set the state to updated before it raises.
    updated->SetState(grsDeployed);
    // Caught by hand because the code and the procedure name are checked as well; ADD_FAILURE
    // covers the path where nothing is thrown.
    try {
        updated->DelInDB();
        ADD_FAILURE() << "no exception";
    } catch (const ERQDatabaseException &e) {
        EXPECT_EQ(e.ErrorCode(), 3);
        EXPECT_EQ(e.ProcedureName(), QStringLiteral("DelInDB"));
    }
    EXPECT_EQ(updated->State(), grsUpdated);
}

TEST_F(GuideRecords, ARefusedSearchValueLeavesNoRecord)
{
    Bed.Fail(QStringLiteral("AGuideRecordCategorisationAdd"), 1);
    auto *r = new TGuideRecord(0, Guide->Id(), QStringLiteral("X"), QStringLiteral("x"), grsNew, East);
    // Put into Own before the call that throws, so that TearDown frees it.
    Own << r;
    r->Keys().Add(new TGuideRecordKey(QStringLiteral("segment"), QStringLiteral("Segment"), QStringLiteral("gold"),
                                      QStringLiteral("Gold"), grsNew));
    EXPECT_THROW(r->AddToDB(), ERQDatabaseException);
    // The fixture stores no guide records, so any row counted here would be left over from the
    // failed add.
    EXPECT_EQ(Bed.Count(QStringLiteral("SELECT COUNT(*) FROM guide_record")), 0);
}

TEST_F(GuideRecords, SearchByModeValuesAndText)
{
    // After these steps four versions are stored: Gold plan deployed, Gold phone deployed, Gold
    // phone 2 updated and Silver plan new. The expected titles below are drawn from these.
    TGuideRecord *gold = Add(QStringLiteral("Gold plan"), {QStringLiteral("segment"), QStringLiteral("gold")});
    Act(gold, graCommit);
    TGuideRecord *both = Add(QStringLiteral("Gold phone"), {QStringLiteral("segment"), QStringLiteral("gold"),
                                                            QStringLiteral("product"), QStringLiteral("phone")});
    Act(both, graCommit);
    both->SetGuiName(QStringLiteral("Gold phone 2"));
    Act(both, graUpdate);
    Add(QStringLiteral("Silver plan"), {QStringLiteral("segment"), QStringLiteral("silver")});

    struct TCase
    {
        const char *Mode;
        QStringList Values;
        const char *Text;
        QStringList Titles;
    };
    // Mode agent finds deployed versions, modified the pending ones, and all finds both. Several
    // values must all match, so gold with phone leaves out Gold plan. The text ignores case, and %
    // is searched as a plain character, not as a wildcard, so it finds nothing.
    const TCase cases[] = {
        {"agent", {}, "", {QStringLiteral("Gold plan"), QStringLiteral("Gold phone")}},
        {"modified", {}, "", {QStringLiteral("Gold phone 2"), QStringLiteral("Silver plan")}},
        {"all", {QStringLiteral("gold")}, "", {QStringLiteral("Gold plan"), QStringLiteral("Gold phone"), QStringLiteral("Gold phone 2")}},
        {"all", {QStringLiteral("gold"), QStringLiteral("phone")}, "", {QStringLiteral("Gold phone"), QStringLiteral("Gold phone 2")}},
        {"all", {}, "PLAN", {QStringLiteral("Gold plan"), QStringLiteral("Silver plan")}},
        {"all", {}, "%", {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.Mode) + " " + c.Text);
        Guide->FillRecordsFromDB(100, QString::fromLatin1(c.Mode), QString::fromLatin1(c.Text), c.Values);
        QStringList titles;
        for (TRQObject *r : Guide->Records())
            titles << r->GuiName();
        EXPECT_EQ(titles, c.Titles);
    }
    // The first argument limits the result: four versions would match, one is returned.
    Guide->FillRecordsFromDB(1, QStringLiteral("all"), QString(), {});
    EXPECT_EQ(Guide->Records().Count(), 1);
    // The versions of one record, told apart by state.
    TGuideRecordList versions(Guide->Id(), both->Id());
    versions.FillFromDB(East);
    ASSERT_EQ(versions.Count(), 2);
    EXPECT_EQ(versions.GetItem(0)->State(), grsDeployed);
    EXPECT_EQ(versions.GetItem(1)->State(), grsUpdated);
    // Still the text of the first title, because the update changed the name alone.
    EXPECT_EQ(versions.GetItem(1)->Text(), QStringLiteral("Gold phone text"));
    versions.FreeObjects();
    TGuideRecordKeyList keys;
    keys.FillFromDB(East, both->Id());
    // Two search values on each of the two versions make 4.
    EXPECT_EQ(keys.Count(), 4);

    // Confirm all: every pending version of the guide.
    Guide->CommitAll();
    // Silver plan was new and Gold phone 2 was updated, so a single distinct status shows that
    // both kinds of pending version were confirmed.
    EXPECT_EQ(Bed.Column(QStringLiteral("SELECT DISTINCT status FROM guide_record")), QStringList{QStringLiteral("deployed")});
    EXPECT_EQ(Versions(both), QStringLiteral("deployed:Gold phone 2"));
}

TEST_F(GuideRecords, GuideWritesAndTheAddFailureText)
{
    TGuide guide(0, QStringLiteral("Returns"), East, true);
    guide.AddCategory(new TCategory(QStringLiteral("segment"), East));
    guide.AddToDB();
    EXPECT_GT(guide.Id(), 0);
    // The bar with nothing after it shows that an unused key is stored as an empty string; a NULL
    // would make the whole concatenation NULL.
    EXPECT_EQ(Bed.Value(QStringLiteral("SELECT udata_key_1 || '|' || udata_key_2 FROM guide WHERE gui_description = "
                                       "'Returns'")),
              QStringLiteral("segment|"));
    guide.SetEnabled(false);
    guide.SetGuiName(QStringLiteral("Returns 2"));
    guide.ChangeInDB();
    EXPECT_EQ(Bed.Value(QStringLiteral("SELECT gui_description || enabled FROM guide WHERE guide_id = :g"),
                        {{QStringLiteral("g"), guide.Id()}}),
              QStringLiteral("Returns 20"));
    // Has the same name as the guide stored above and is refused for it. The parameter text must
    // then list the unused keys as empty and the id as 0.
    TGuide twin(0, QStringLiteral("Returns 2"), East, true);
    try {
        twin.AddToDB();
        ADD_FAILURE() << "no exception";
    } catch (const ERQDatabaseException &e) {
        EXPECT_EQ(e.ProcedureName(), QStringLiteral("AddToDB"));
        EXPECT_TRUE(e.ParamText().endsWith(QStringLiteral(",key0=,key1=,key2=,key3=,key4=,guide_id=0")))
            << e.ParamText().toStdString();
    }
    guide.DelInDB();
    EXPECT_EQ(Bed.Count(QStringLiteral("SELECT COUNT(*) FROM guide WHERE gui_description = 'Returns 2'")), 0);
    // Enabling needs own; renaming modify.
    Bed.SetRight(QStringLiteral("guide"), QStringLiteral("modify"));
    Guide->SetEnabled(false);
    EXPECT_THROW(Guide->ChangeInDB(), ERQDatabaseException);
    // Takes back the refused switch, so that the rename is the one difference left to send.
    Guide->SetEnabled(true);
    Guide->SetGuiName(QStringLiteral("Products 2"));
    EXPECT_NO_THROW(Guide->ChangeInDB());
}

// Row texts are trimmed and read without regard to case, so " Deployed " counts as deployed. Call
// texts must match exactly, and anything else gives grsNone. An unreadable row text gives
// grsUnknown, while an empty one gives grsNone.
TEST(GuideStates, FromRowsAndFromCalls)
{
    struct TCase
    {
        const char *Text;
        int Row;
        int Call;
    };
    const TCase cases[] = {{" Deployed ", grsDeployed, grsNone}, {"deployed", grsDeployed, grsDeployed},
                           {"Deployed", grsDeployed, grsNone},    {"bogus", grsUnknown, grsNone},
                           {"", grsNone, grsNone},                {"updated", grsUpdated, grsUpdated}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(GuideStateFromRow(QString::fromLatin1(c.Text)), c.Row);
        EXPECT_EQ(GuideStateFromCall(QString::fromLatin1(c.Text)), c.Call);
    }
    EXPECT_EQ(GuideStateText(grsDestroyed), QStringLiteral("destroyed"));
}
