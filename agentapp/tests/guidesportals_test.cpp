// The area's guides as the default settings read them, and the knowledge portals against the test
// server; the demo rows read through the model.
#include "agentapp/clientsettings.h"
#include "agentapp/faqportal.h"
#include "agentapp/guide.h"
#include "agentappbed_helper.h"
#include "base/exceptions.h"

#include <gtest/gtest.h>

namespace {

// Gives each test an area with the rights to write settings, guides and portals. Tests that need a
// refusal lower a right themselves.
class AgentAppLists : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Bed.Ready()) << Bed.Error().toStdString();
        ASSERT_TRUE(Bed.Require(QStringLiteral("agentapp_settings"))) << Bed.Error().toStdString();
        East = Bed.AddArea(QStringLiteral("east"), QStringLiteral("East"));
        for (const char *f : {"clientSetOrgArea", "guide", "udata", "valueSet", "answerPortal"})
            Bed.SetRight(QString::fromLatin1(f), QStringLiteral("modify"));
    }
    void TearDown() override
    {
        EXPECT_TRUE(Bed.MalformedCalls().isEmpty()) << Bed.MalformedCalls().join(QLatin1Char('\n')).toStdString();
    }
    QStringList Portals()
    {
        return Bed.Column(QStringLiteral("SELECT gui_description || '|' || url || '|' || guide_display_url FROM "
                                         "answer_portal WHERE orgarea_name = 'east' ORDER BY portal_id"));
    }

    TAgentAppBed Bed;
    TOrgArea *East = nullptr;
};

// Keeps the order of the categories, so the tests check the sequence of the keys together with the
// names they resolve to.
QStringList CategoryNames(const TGuide &Guide)
{
    QStringList names;
    for (TRQObject *c : Guide.Categories())
        names << c->DBName() + QLatin1Char('/') + c->GuiName();
    return names;
}

} // namespace

// The three guides cover a gap between keys, a key missing from udata, and a disabled guide.
// Segment is the one key with a value in this area, which is what HasValueSet is tested against.
TEST_F(AgentAppLists, GuidesStopAtTheFirstEmptyKeyAndDropDisabledOnes)
{
    Bed.Exec(QStringLiteral("INSERT INTO udata (udata_key, gui_description) VALUES ('segment', 'Segment'), "
                            "('product', 'Product')"));
    Bed.Exec(QStringLiteral("INSERT INTO udata_set_value (udata_key, orgarea_name, set_value, set_value_gui_desc) "
                            "VALUES ('segment', 'east', 'gold', 'Gold')"));
    Bed.Exec(QStringLiteral(
        "INSERT INTO guide (orgarea_name, gui_description, enabled, udata_key_1, udata_key_2, udata_key_3) VALUES "
        "('east', 'Gaps', 1, 'segment', '', 'product'), ('east', 'Unknown key', 1, 'nokey', 'product', ''), "
        "('east', 'Off', 0, 'product', '', '')"));
    TGuideList guides;
    guides.FillFromDB(East, true);
    ASSERT_EQ(guides.Count(), 3);
    // Sorted by name.
    EXPECT_EQ(guides.Texts(), (QStringList{QStringLiteral("Gaps"), QStringLiteral("Off"), QStringLiteral("Unknown key")}));
    // The indexes follow the sorting by name: 0 is Gaps, 1 is Off and 2 is Unknown key.
    TGuide *gaps = guides.GetItem(0);
    // Gaps has segment, an empty second key and product. Reading ends at the empty one, so product
    // does not appear.
    EXPECT_EQ(CategoryNames(*gaps), QStringList{QStringLiteral("segment/Segment")});
    EXPECT_TRUE(gaps->Category(0)->HasValueSet());
    EXPECT_EQ(gaps->Category(0)->OrgArea(), East);
    TGuide *unknown = guides.GetItem(2);
    // A key that udata does not know stays in the guide with the key itself as its name, and the
    // keys after it are still read.
    EXPECT_EQ(CategoryNames(*unknown), (QStringList{QStringLiteral("nokey/nokey"), QStringLiteral("product/Product")}));
    EXPECT_FALSE(unknown->Category(0)->HasValueSet());
    EXPECT_FALSE(unknown->Category(1)->HasValueSet());
    for (TRQObject *g : guides)
        EXPECT_TRUE(g->IsSaved());
    // The shared keys are never marked by the copies.
    for (TRQObject *k : *guides.Keys())
        EXPECT_TRUE(k->IsSaved()) << k->DBName().toStdString();

    // With false the disabled guide Off is left out. The list is the same object, so this also
    // shows that filling replaces the earlier content.
    guides.FillFromDB(East, false);
    EXPECT_EQ(guides.Texts(), (QStringList{QStringLiteral("Gaps"), QStringLiteral("Unknown key")}));
    EXPECT_FALSE(guides.GetItem(0)->Enabled() && !guides.GetItem(0)->IsSaved());
}

// Takes a portal through add, change, read and delete, and looks at the table after each write.
TEST_F(AgentAppLists, PortalsAddChangeAndDelete)
{
    TFAQPortalList portals;
    auto *portal = new TFAQPortal(0, QStringLiteral("Manuals"), East, QStringLiteral("https://kb.test/m"), QString(), true);
    portals.Add(portal);
    Bed.ClearCalls();
    // The row is on the server as soon as this returns, and the object has taken over its new id
    // in place of 0.
    portal->BatchSaveToDB(nullptr);
    EXPECT_TRUE(portal->IsSaved());
    EXPECT_GT(portal->Id(), 0);
    EXPECT_EQ(Portals(), QStringList{QStringLiteral("Manuals|https://kb.test/m|")});

    portal->SetGuideDisplayUrl(QStringLiteral("https://kb.test/w"));
    EXPECT_TRUE(portal->IsChanged());
    portal->BatchSaveToDB(nullptr);
    EXPECT_EQ(Portals(), QStringList{QStringLiteral("Manuals|https://kb.test/m|https://kb.test/w")});

    // Reads into the list that held the portal. From here on the test uses the object read from
    // the server and no longer the old pointer.
    portals.LoadFromDB(East);
    ASSERT_EQ(portals.Count(), 1);
    TFAQPortal *read = portals.GetItem(0);
    EXPECT_EQ(read->Url(), QStringLiteral("https://kb.test/m"));
    EXPECT_EQ(read->GuideDisplayUrl(), QStringLiteral("https://kb.test/w"));
    EXPECT_TRUE(read->IsSaved());
    // Marks the portal alone; the row goes with the save that follows.
    read->SetDeleted();
    read->BatchSaveToDB(nullptr);
    EXPECT_TRUE(Portals().isEmpty());
}

TEST_F(AgentAppLists, PortalWritesNeedTheRightAndAKnownId)
{
    Bed.SetRight(QStringLiteral("answerPortal"), QStringLiteral("view"));
    TFAQPortal portal(0, QStringLiteral("Manuals"), East, QStringLiteral("u"), QString(), true);
    // The refused write must leave the portal new, so that a later save would still add it.
    EXPECT_THROW(portal.BatchSaveToDB(nullptr), ERQException);
    EXPECT_TRUE(portal.IsNew());
    EXPECT_TRUE(Portals().isEmpty());

    // The right is restored first, so the exception below comes from the unknown id and not from
    // the right.
    Bed.SetRight(QStringLiteral("answerPortal"), QStringLiteral("modify"));
    TFAQPortal gone(4711, QStringLiteral("Gone"), East, QStringLiteral("u"), QString(), false);
    // The portal is built as an existing one, and without a change there would be nothing to send.
    gone.SetUrl(QStringLiteral("v"));
    EXPECT_THROW(gone.BatchSaveToDB(nullptr), ERQException);
}

TEST(FAQPortalValue, TextRule)
{
    struct TCase
    {
        QString Text;
        bool Ok;
    };
    // Empty is allowed, a blank is refused inside as well as in front, and so is a letter outside
    // ASCII. The length ends at 512: 512 characters pass and 513 do not.
    const TCase cases[] = {{QString(), true},
                           {QStringLiteral("https://kb.test/a?b=c&d=%20"), true},
                           {QStringLiteral("with blank"), false},
                           {QStringLiteral(" lead"), false},
                           {QString(512, QLatin1Char('a')), true},
                           {QString(513, QLatin1Char('a')), false},
                           {QStringLiteral("caf\u00e9"), false}};
    for (const TCase &c : cases) {
        QString err;
        EXPECT_EQ(TFAQPortal::ValidValue(c.Text, err), c.Ok) << c.Text.left(20).toStdString() << " " << err.toStdString();
        // The error text must be filled exactly when the value is refused, so callers can rely on
        // either.
        EXPECT_EQ(err.isEmpty(), c.Ok);
    }
}

// Reads three areas one after another into the same list. The smaller areas follow the full one,
// so entries left behind by an earlier load would show in the counts.
TEST(AgentAppDemo, SettingsGuidesAndPortalsReadThroughTheModel)
{
    TAgentAppBed bed;
    ASSERT_TRUE(bed.Ready()) << bed.Error().toStdString();
    ASSERT_TRUE(bed.LoadDemo()) << bed.Error().toStdString();
    for (const char *f : {"clientSetOrgArea", "guide", "udata", "valueSet", "answerPortal", "phonebook"})
        bed.SetRight(QString::fromLatin1(f), QStringLiteral("modify"));
    TOrgArea *east = bed.AddArea(QStringLiteral("est"), QStringLiteral("East"));
    TOrgArea *west = bed.AddArea(QStringLiteral("wst"), QStringLiteral("West"));
    TOrgArea *north = bed.AddArea(QStringLiteral("nor"), QStringLiteral("North"));
    bed.Session.Current = east;
    TSettingsList list;
    list.FillFromDB(east);
    // Every catalogue key and the fourteen outside it.
    EXPECT_EQ(list.Count(), SettingKeyCount + 14);
    for (const QString &k : SettingKeys())
        EXPECT_NE(list.FindSetting(k), nullptr) << k.toStdString();
    // Two guides here against three in the list further down, which is read with the disabled ones
    // included.
    EXPECT_EQ(list.Guides().Count(), 2);
    ASSERT_NE(list.GetDefaultGuide(), nullptr);
    EXPECT_EQ(list.GetDefaultGuide()->GuiName(), QStringLiteral("Products"));
    EXPECT_TRUE(list.GetDefaultGuide()->Category(0)->HasValueSet());
    EXPECT_EQ(list.FAQPortals().Count(), 2);
    ASSERT_NE(list.FAQPortal(stAgent), nullptr);
    EXPECT_EQ(list.FAQPortal(stAgent)->GuiName(), QStringLiteral("East knowledge"));
    EXPECT_EQ(TRQObject::SafeGuiName(list.FAQPortal(stPellorAgent)), QStringLiteral("Product manuals"));
    EXPECT_EQ(PopModeFromValues(list.Value(QStringLiteral("p:iv_call_inc")), list.Value(QStringLiteral("p:iv_exp_ivr"))),
              pmExp);
    // A stored value has to be among the choices offered for it; the same holds for the pause time
    // below.
    EXPECT_NE(FindStored(PreferredTerminals(), list.Value(QStringLiteral("pref_terminal"))), nullptr);
    EXPECT_NE(FindNumber(PauseTimes(), list.Value(QStringLiteral("p:paus_time_noansw")).toInt()), nullptr);
    QStringList books;
    for (TRQObject *b : list.GetPhonebooks())
        books << b->DBName();
    // The setting holds phone book ids separated by commas. Splitting an empty string yields one
    // empty entry, so an empty setting would also be looked up and fail unless a book had an empty
    // name.
    for (const QString &id : list.Value(QStringLiteral("wj_phonebooks")).split(QLatin1Char(',')))
        EXPECT_TRUE(books.contains(id)) << id.toStdString();

    list.FillFromDB(west);
    EXPECT_GT(list.Count(), 10);
    // West stores part of the catalogue, so its count stays below the number of keys, whereas East
    // had all of them and more.
    EXPECT_LT(list.Count(), SettingKeyCount);
    EXPECT_EQ(list.FAQPortals().Count(), 1);
    EXPECT_EQ(list.Guides().Count(), 1);
    list.FillFromDB(north);
    EXPECT_EQ(list.FAQPortals().Count(), 0);
    TGuideList all;
    all.FillFromDB(east, true);
    EXPECT_EQ(all.Count(), 3);
    TGuide *products = nullptr;
    // Found by name and not by position, so further demo guides don't break the test. The pointer
    // is valid as long as the list all keeps its content.
    for (TRQObject *g : all)
        if (g->GuiName() == QLatin1String("Products"))
            products = static_cast<TGuide *>(g);
    ASSERT_NE(products, nullptr);
    products->FillRecordsFromDB(100, QStringLiteral("all"), QString(), {});
    QSet<int> states;
    for (TRQObject *r : products->Records())
        states << static_cast<TGuideRecord *>(r)->State();
    // A set, so the check asks that each of the four states occurs and no other, however many
    // records share one.
    EXPECT_EQ(states, (QSet<int>{grsNew, grsUpdated, grsDeployed, grsDeleted}));
    EXPECT_TRUE(bed.MalformedCalls().isEmpty()) << bed.MalformedCalls().join(QLatin1Char('\n')).toStdString();
}
