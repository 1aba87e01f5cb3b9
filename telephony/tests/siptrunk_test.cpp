// The service node's SIP trunks against the test server: the options and billing-number texts read and
// written back, the header value rule, the header references among the phone-number parameters only, and
// what the server stores after changes.
#include "siptrunk.h"
#include "telephonybed_helper.h"

#include "base/textutils.h"
#include "flows/callparam.h"
#include "flows/ivrpool.h"
#include "shell/core/phonesyntax.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The fixture gives each test a server of its own with three call parameters and one pool. Tests
// put their rows in first and make the TSipTrunkList after that, as no test reloads a list once it
// is made.
class SipTrunkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running, so the tests may use Bed
        // without asking again. Parameter 14 has another data type than 12 and 13 on purpose: it
        // is the one that must not be taken as a header parameter.
        ASSERT_TRUE(Bed.Ready()) << Bed.Error().toStdString();
        Bed.Exec(QStringLiteral(
            "INSERT INTO call_parameter (call_parameter_id, call_parameter_name, data_type) VALUES "
            "(12, 'Calling number', 'P'), (13, 'Redirecting number', 'P'), (14, 'Customer id', 'S')"));
        Bed.Exec(QStringLiteral("INSERT INTO ivr_pool (ivr_pool_id, ivr_pool_name, ivr_pool_type_id) VALUES "
                                "(7, 'Pool A', 1)"));
    }
    // Compared with an empty list rather than by a count, so that a failure prints the texts of
    // the refused calls. It runs after every test of the fixture, which makes a wrongly formed
    // call fail a test that looks at something else.
    void TearDown() override { EXPECT_EQ(Bed.MalformedCalls(), QStringList()); }

    // Writes the row with SQL, past TSipTrunk, so that a test can store texts and references that
    // the model itself would not write, such as a leftover part or an unknown pool. From and Pool
    // are 0 for no reference, the same value a saved trunk without a pool gets.
    void AddTrunk(int Id, const QString &Name, const QString &Options, const QString &Numbers = QString(),
                  int From = 0, int Pool = 0, const QString &Type = QStringLiteral("pbx"))
    {
        // A QString() argument is a null string and may arrive as NULL; COALESCE then stores an
        // empty text.
        Bed.Exec(QStringLiteral("INSERT INTO sn_sip_trunk (trunk_id, trunk_name, trunk_type, sip_from_cp, "
                                "ivr_pool_id, trunk_options, trunk_billing_numbers) VALUES (:id, :name, :type, "
                                ":from, :pool, COALESCE(:options, ''), COALESCE(:numbers, ''))"),
                 {{QStringLiteral("id"), Id}, {QStringLiteral("name"), Name}, {QStringLiteral("type"), Type},
                  {QStringLiteral("from"), From}, {QStringLiteral("pool"), Pool},
                  {QStringLiteral("options"), Options}, {QStringLiteral("numbers"), Numbers}});
    }
    QString Stored(int Id, const char *Column)
    {
        // A column name cannot be a bound parameter, so it is put into the statement text. The
        // result is empty when the trunk has no row.
        return Bed.Value(QStringLiteral("SELECT %1 FROM sn_sip_trunk WHERE trunk_id = %2")
                             .arg(QLatin1String(Column))
                             .arg(Id));
    }
    // Runs the trunk's changes in a batch of their own. Nothing is reported from here: the caller
    // reads the outcome from IsSaved or IsNew and from the stored row.
    static void Save(TSipTrunk *Trunk)
    {
        auto batch = NewOwnBatch(QStringLiteral("test"), QStringLiteral("save"));
        Trunk->BatchSaveToDB(batch.get());
        batch->Execute(bmBatch, false);
    }

    // Holds the list for one test. It is a local of the test body, so it is gone before the
    // fixture's Bed, whose session the model objects work with.
    struct TList
    {
        std::unique_ptr<TSipTrunkList> List;
        // release() comes first so that the unique_ptr no longer owns what FreeAll is given; with
        // get() instead, both would dispose of the same list.
        ~TList() { TRQObjectList::FreeAll(List.release()); }
        // An exact, case-sensitive match on the name; nullptr when there is none, so a test
        // asserts the result before using it where the row might be missing.
        TSipTrunk *Named(const char *Name) const
        {
            for (int i = 0; i < List->Count(); ++i)
                if (List->GetItem(i)->GuiName() == QLatin1String(Name))
                    return List->GetItem(i);
            return nullptr;
        }
    };

    // googletest makes a new fixture object for each test, so the tests can all start their trunk
    // ids at 1.
    TTelephonyBed Bed;
};

// The text is cut at "~" and taken three parts at a time: key, kind, value. The first case has six
// parts and gives two options, a known header key with a string and a free key with a reference.
// With a seventh part, "leftover", there are still two options and the extra part is gone when the
// text is written back.
TEST_F(SipTrunkTest, OptionsTextsReadAsTriplesAndWriteBackInLowerCase)
{
    // Stored is the column as the server has it, Count the options read from it, and Written what
    // Text() makes of them again.
    struct TCase
    {
        const char *Stored;
        int Count;
        const char *Written;
    } cases[] = {
        {"sipheader_from_nr~string~anonymous~X-Custom~cp_reference~12", 2,
         "sipheader_from_nr~string~anonymous~X-Custom~cp_reference~12"},
        {"SIPHEADER_PAI_NR~string~$incoming_pai", 1, "sipheader_pai_nr~string~$incoming_pai"},
        {"sipheader_from_nr~string~anonymous~X-Custom~cp_reference~12~leftover", 2,
         "sipheader_from_nr~string~anonymous~X-Custom~cp_reference~12"},
        // Any other kind is a call-parameter option; an empty free key stays a free key.
        {"~whatever~13", 1, "~cp_reference~13"},
        {"", 0, ""},
    };
    int id = 1;
    for (const TCase &c : cases) {
        // The names T1, T2 and so on tie a trunk to its case, because the list is ordered by name
        // and not by the order of the rows.
        AddTrunk(id, QStringLiteral("T%1").arg(id), QString::fromLatin1(c.Stored));
        ++id;
    }
    TList l{std::make_unique<TSipTrunkList>()};
    // The case with the empty text counts too: a trunk without options is still a trunk.
    ASSERT_EQ(l.List->Count(), int(std::size(cases)));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].Stored);
        // The byte array behind constData() is a temporary that lives until the end of this
        // statement, which is long enough for Named to compare with it.
        TSipTrunk *t = l.Named(QStringLiteral("T%1").arg(i + 1).toLatin1().constData());
        ASSERT_TRUE(t);
        EXPECT_EQ(t->Options()->Count(), cases[i].Count);
        EXPECT_EQ(t->Options()->Text(), QString::fromLatin1(cases[i].Written));
        // Reading a text that would be written differently, as with the upper-case key, must not
        // mark the trunk as changed; otherwise just opening the list would leave something to
        // save.
        EXPECT_TRUE(t->IsSaved());
    }
    TSipTrunkOptions *o = l.Named("T1")->Options();
    EXPECT_EQ(o->GetItem(0)->Key(), sokFrom);
    EXPECT_EQ(o->GetItem(0)->Kind(), sokString);
    EXPECT_EQ(o->GetItem(0)->Value(), "anonymous");
    EXPECT_EQ(o->GetItem(1)->Key(), sokFree);
    EXPECT_EQ(o->GetItem(1)->FreeKeyName(), "X-Custom");
    EXPECT_EQ(o->GetItem(1)->Kind(), sokCpReference);
    ASSERT_TRUE(o->GetItem(1)->CallParameter());
    EXPECT_EQ(o->GetItem(1)->CallParameter()->Id(), 12);
    // For a reference, Value() gives the name of the call parameter, while Text() above writes its
    // id, 12.
    EXPECT_EQ(o->GetItem(1)->Value(), "Calling number");
    EXPECT_EQ(l.Named("T2")->Options()->GetItem(0)->Key(), sokPai);
    EXPECT_EQ(l.Named("T4")->Options()->GetItem(0)->Kind(), sokCpReference);
}

// An accepted value leaves Msg empty, a refused one gives the message and the place. Places count
// from 1, and a value that ends too early points just past its end: "$incoming_" has 10 characters
// and gives 11, "$incoming_fro" has 13 and gives 14.
TEST_F(SipTrunkTest, HeaderValueRule)
{
    struct TCase
    {
        const char *Value;
        const char *Msg;
        int Index;
    } cases[] = {
        {"anonymous", "", 0},
        {"4612345678", "", 0},
        {"$incoming_rpid", "", 0},
        {"", "Invalid value", 0},
        {"anonymousX", "Value is too long; it can be no more than 9 characters.", 10},
        {"$incoming_", "Incomplete value", 11},
        {"$incoming_fro", "Incomplete value\n(Expected \"$incoming_from\")", 14},
        {"$incoming_frx", "Character \"x\" at position 13 is not allowed.\n(Expected \"$incoming_from\")", 13},
        {"0123456", "Character \"0\" at position 1 is not allowed.", 1},
        {"46123", "Too short telephone number", -1},
        {"Anonymous", "Character \"A\" at position 1 is not allowed.", 1},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Value);
        TSyntaxErrorInfo err;
        const bool ok = CheckHeaderValue(QString::fromLatin1(c.Value), err);
        // The expected message doubles as the expected verdict: an empty Msg in the table means
        // that the value is accepted.
        EXPECT_EQ(ok, !*c.Msg);
        EXPECT_EQ(err.Msg, QString::fromLatin1(c.Msg));
        // An Index of -1 in the table means that the place is not compared, as for the number that
        // is too short as a whole.
        if (c.Index >= 0) {
            EXPECT_EQ(err.Index, c.Index);
        }
    }
}

TEST_F(SipTrunkTest, ReferencesAreReadAmongTheirOwnKindOnly)
{
    // Trunk 1 refers to a phone-number parameter and an existing pool. Trunk 2 refers to parameter
    // 14, which exists but is of type S, and to pool 99, which does not exist.
    AddTrunk(1, QStringLiteral("b phone"), QString(), QString(), 12, 7);
    AddTrunk(2, QStringLiteral("A string"), QString(), QString(), 14, 99, QStringLiteral("operator"));
    AddTrunk(3, QStringLiteral("c odd type"), QString(), QString(), 0, 0, QStringLiteral("Operator"));
    TList l{std::make_unique<TSipTrunkList>()};
    ASSERT_EQ(l.List->Count(), 3);
    // By name without regard to case.
    EXPECT_EQ(l.List->GetItem(0)->GuiName(), "A string");
    EXPECT_EQ(l.List->GetItem(1)->GuiName(), "b phone");
    TSipTrunk *phone = l.Named("b phone");
    ASSERT_TRUE(phone->FromCp());
    EXPECT_EQ(phone->FromCp()->Id(), 12);
    ASSERT_TRUE(phone->IvrPool());
    EXPECT_EQ(phone->IvrPool()->Id(), 7);
    TSipTrunk *str = l.Named("A string");
    // A reference that does not fit reads as none; the trunk itself is still loaded with its other
    // values.
    EXPECT_FALSE(str->FromCp());
    EXPECT_FALSE(str->IvrPool());
    EXPECT_EQ(str->TrunkType(), sttOperator);
    // The stored type is matched with regard to case: "Operator" is not "operator" and falls back
    // to the PBX type.
    EXPECT_EQ(l.Named("c odd type")->TrunkType(), sttPbx);
    // The header parameters: the phone-number ones only, from the last to the first.
    QList<int> ids;
    for (TCallParameter *p : l.List->HeaderParams())
        ids << p->Id();
    EXPECT_FALSE(ids.contains(14));
    // Just the order of the two is checked, not their positions, so further parameters in the
    // database do not disturb the test.
    EXPECT_TRUE(ids.indexOf(13) >= 0 && ids.indexOf(13) < ids.indexOf(12));
}

// The header parameters come from the call parameters and not from the trunks, so they can be
// offered for the first trunk as well.
TEST_F(SipTrunkTest, HeaderParametersAreThereWithoutAnyTrunk)
{
    TList l{std::make_unique<TSipTrunkList>()};
    EXPECT_EQ(l.List->Count(), 0);
    EXPECT_GE(l.List->HeaderParams().size(), 2);
}

// Follows one trunk through a mixed change: a number and an option deleted, one of each added, a
// reference and the pool replaced, all stored by a single save.
TEST_F(SipTrunkTest, ChangesOfTheOwnedListsMarkTheTrunkAndDeletedOnesAreNotStored)
{
    AddTrunk(1, QStringLiteral("PBX"),
             QStringLiteral("sipheader_from_nr~string~anonymous~X-Custom~cp_reference~12~sipheader_pai_nr~string~"
                            "$incoming_pai"),
             QStringLiteral("4611111111~4622222222~4633333333"));
    TList l{std::make_unique<TSipTrunkList>()};
    TSipTrunk *t = l.Named("PBX");
    ASSERT_TRUE(t);
    ASSERT_EQ(t->BillingNumbers()->Count(), 3);
    EXPECT_EQ(t->BillingNumbers()->GetRQObject(1)->GuiName(), "4622222222");
    // These two set what the trunk already has, and it must stay saved.
    t->SetUseAsDefault(false);
    t->SetTrunkType(sttPbx);
    EXPECT_TRUE(t->IsSaved());

    // The deletion is made on the number, yet the trunk has to report itself changed, since the
    // numbers are stored in a column of the trunk's own row.
    t->BillingNumbers()->GetRQObject(1)->SetDeleted();
    EXPECT_TRUE(t->IsChanged());
    t->Options()->GetItem(2)->SetDeleted();
    // Option 1 is the free key X-Custom; its stored value goes from 12 to 13 below.
    t->Options()->GetItem(1)->SetCallParameter(l.List->CallParams()->FindById(13));
    ASSERT_TRUE(t->AddBillingNumber(QStringLiteral("4644444444")));
    t->Options()->Add(new TSipTrunkOption(t, QStringLiteral("$incoming_div"), sokDiversion));
    t->SetIvrPool(l.List->IvrPools()->FindPool(7));
    Save(t);
    EXPECT_TRUE(t->IsSaved());
    EXPECT_EQ(Stored(1, "trunk_billing_numbers"), "4611111111~4633333333~4644444444");
    EXPECT_EQ(Stored(1, "trunk_options"),
              "sipheader_from_nr~string~anonymous~X-Custom~cp_reference~13~sipheader_diversion_nr~string~"
              "$incoming_div");
    EXPECT_EQ(Stored(1, "ivr_pool_id"), "7");
    // Three were read, one deleted and one added. The count is 3 again because the deleted object
    // leaves the list with the save; had it stayed, this would be 4. The options add up the same
    // way.
    EXPECT_EQ(t->BillingNumbers()->Count(), 3);
    EXPECT_EQ(t->Options()->Count(), 3);
}

TEST_F(SipTrunkTest, NewTrunkGetsItsIdAndTheServersRefusalsLeaveItNew)
{
    TList l{std::make_unique<TSipTrunkList>()};
    // Id 0 stands for a trunk that the server has not numbered yet. Once added, the object belongs
    // to the list and goes with it.
    auto *t = new TSipTrunk(0, QStringLiteral("Operator"));
    l.List->Add(t);
    t->SetTrunkType(sttOperator);
    t->SetUseAsDefault(true);
    t->SetSipUriPrefix(QStringLiteral("890402"));
    t->SetFromCp(l.List->CallParams()->FindById(12));
    Save(t);
    EXPECT_TRUE(t->IsSaved());
    ASSERT_GT(t->Id(), 0);
    // One text for five columns. The last one shows that a trunk without a pool stores 0 rather
    // than NULL, which would make the whole text NULL.
    EXPECT_EQ(Bed.Value(QStringLiteral("SELECT trunk_type || '|' || use_as_default || '|' || sip_uri_prefix || '|' "
                                       "|| sip_from_cp || '|' || ivr_pool_id FROM sn_sip_trunk WHERE trunk_id = %1")
                            .arg(t->Id())),
              "operator|1|890402|12|0");

    // Same name: refused, the trunk stays new.
    auto *twin = new TSipTrunk(0, QStringLiteral("Operator"));
    l.List->Add(twin);
    Save(twin);
    EXPECT_TRUE(twin->IsNew());
    EXPECT_EQ(Bed.Count(QStringLiteral("SELECT COUNT(*) FROM sn_sip_trunk")), 1);

    t->SetDeleted();
    Save(t);
    EXPECT_EQ(Bed.Count(QStringLiteral("SELECT COUNT(*) FROM sn_sip_trunk")), 0);
    // The log holds a single "new" row: the first trunk's. The refused twin must leave none.
    // filter() looks for the word anywhere in the row, so a trunk name containing it would be
    // counted too.
    const QStringList log = Bed.AdminLogRows();
    EXPECT_TRUE(log.filter(QStringLiteral("new")).size() == 1) << log.join(u';').toStdString();
}

} // namespace

namespace {

// Checks the demo data with the same readers and rules as the tests above, on a bed of its own
// without the fixture's rows.
TEST(SipTrunkDemo, TheDemoTrunksPassTheReadersAndTheRules)
{
    TTelephonyBed bed;
    ASSERT_TRUE(bed.Ready()) << bed.Error().toStdString();
    QString error;
    for (const char *file : {"demo_phrases.json", "demo_sn_siptrunks.json"})
        ASSERT_TRUE(bed.Host().LoadCatalogue(ModelCataloguePath(QString::fromLatin1(file)), &error))
            << error.toStdString();
    auto *list = new TSipTrunkList;
    ASSERT_EQ(list->Count(), 2);
    // The list is in name order, so "Operator Nordic" comes first and the PBX second, whatever
    // their ids are.
    TSipTrunk *pbx = list->GetItem(1);
    TSipTrunk *op = list->GetItem(0);
    EXPECT_EQ(op->GuiName(), "Operator Nordic");
    EXPECT_EQ(op->TrunkType(), sttOperator);
    EXPECT_EQ(op->SipUriPrefix(), "890402");
    EXPECT_FALSE(op->IvrPool());
    EXPECT_TRUE(pbx->UseAsDefault());
    EXPECT_TRUE(pbx->FromCp() && pbx->PaiCp() && pbx->IvrPool());
    ASSERT_EQ(pbx->Options()->Count(), 3);
    for (int i = 0; i < pbx->Options()->Count(); ++i) {
        TSipTrunkOption *o = pbx->Options()->GetItem(i);
        TSyntaxErrorInfo err;
        // A string option must pass the header value rule, and a reference must have found its
        // call parameter; a null here means that the demo row names an id that is not there or not
        // usable.
        if (o->Kind() == sokString)
            EXPECT_TRUE(CheckHeaderValue(o->Value(), err)) << err.Msg.toStdString();
        else
            EXPECT_TRUE(o->CallParameter());
    }
    ASSERT_EQ(pbx->BillingNumbers()->Count(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(IsInternationalNumber(pbx->BillingNumbers()->GetRQObject(i)->DBName()));
    // The list is freed while bed still exists, as in the fixture.
    TRQObjectList::FreeAll(list);
}

} // namespace
