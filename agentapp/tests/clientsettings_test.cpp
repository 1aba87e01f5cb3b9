// The default settings against the test server: reading and writing by list key, the pop-mode rule,
// saving in one transaction, propagating, the phonebook choices, and the key catalogue against the
// Propagate groups.
#include "agentapp/clientsettings.h"
#include "agentapp/faqportal.h"
#include "agentapp/guide.h"
#include "agentappbed_helper.h"
#include "base/exceptions.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Runs the default client settings of an area through a test server and checks the in-memory list
// together with the rows and calls behind it. The fixture seeds the tables before each of its
// tests and checks afterwards that no malformed call was recorded. The database tests fill a
// TSettingsList from the server, read or edit it by list key, and then compare stored rows,
// recorded calls or the admin log. A list key is the bare key name, with p: in front when the row
// belongs to pellorAgent. The catalogue test at the end needs no server and compares the key table
// with the Propagate groups.
class ClientSettings : public ::testing::Test
{
protected:
    // A failed ASSERT leaves SetUp at once and googletest then skips the test body, so no test
    // works on a half-prepared bed. TearDown still runs in that case.
    void SetUp() override
    {
        ASSERT_TRUE(Bed.Ready()) << Bed.Error().toStdString();
        ASSERT_TRUE(Bed.Require(QStringLiteral("agentapp_settings"))) << Bed.Error().toStdString();
        East = Bed.AddArea(QStringLiteral("east"), QStringLiteral("East"));
        Bed.AddArea(QStringLiteral("west"), QStringLiteral("West"));
        for (const char *f : {"clientSetOrgArea", "guide", "udata", "valueSet", "phonebook"})
            Bed.SetRight(QString::fromLatin1(f), QStringLiteral("modify"));
        // The same key is stored for two clients with opposite values, so a lookup that mixed them
        // up would give a wrong answer. The seed comes to ten rows: two of sound_tl, one each of
        // flash_tl, always_on_top, guide and rqans_portal, and four more from the loop.
        Row(QStringLiteral("east"), QStringLiteral("classic"), QStringLiteral("sound_tl"), QStringLiteral("on"));
        Row(QStringLiteral("east"), QStringLiteral("pellorAgent"), QStringLiteral("sound_tl"), QStringLiteral("off"));
        Row(QStringLiteral("east"), QStringLiteral("other"), QStringLiteral("flash_tl"), QStringLiteral("on"));
        // The capital letter matters: a switch counts as on only for the exact text on, so this
        // row has to read as off.
        Row(QStringLiteral("east"), QStringLiteral("classic"), QStringLiteral("always_on_top"), QStringLiteral("On"));
        // The ids 999 and 998 belong to no guide or portal that a test loads, which gives the
        // lookups by id something they cannot resolve.
        Row(QStringLiteral("east"), QStringLiteral("classic"), QStringLiteral("guide"), QStringLiteral("999"));
        Row(QStringLiteral("east"), QStringLiteral("classic"), QStringLiteral("rqans_portal"), QStringLiteral("998"));
        for (const char *k : {"email_signature", "max_vis_sup_func", "max_vis_chat_pan", "email_comp_fmt"})
            Row(QStringLiteral("east"), QStringLiteral("classic"), QString::fromLatin1(k), QStringLiteral("x"));
        // Two agents in east and one in west: a propagate that went beyond its area would leave a
        // row for cid.
        Bed.Exec(QStringLiteral("INSERT INTO agent_detail (agent_name, orgarea_name) VALUES ('ann', 'east'), "
                                "('bob', 'east'), ('cid', 'west')"));
    }
    // Runs even when a test stopped halfway, so a malformed call fails the very test that sent it,
    // although its own checks may have passed.
    void TearDown() override
    {
        EXPECT_TRUE(Bed.MalformedCalls().isEmpty()) << Bed.MalformedCalls().join(QLatin1Char('\n')).toStdString();
    }
    void Row(const QString &Area, const QString &GuiType, const QString &Key, const QString &Value)
    {
        Bed.Exec(QStringLiteral("INSERT INTO client_setting_default (orgarea_name, gui_type, key_name, value) "
                                "VALUES (:a, :g, :k, :v)"),
                 {{QStringLiteral("a"), Area}, {QStringLiteral("g"), GuiType}, {QStringLiteral("k"), Key},
                  {QStringLiteral("v"), Value}});
    }
    // Asks the server directly instead of the list, so it shows what was really saved. It takes
    // the client and the bare key apart: the list key p:sound_tl is looked up here as pellorAgent
    // and sound_tl.
    QString Stored(const QString &GuiType, const QString &Key)
    {
        return Bed.Value(QStringLiteral("SELECT value FROM client_setting_default WHERE orgarea_name = 'east' AND "
                                        "gui_type = :g AND key_name = :k"),
                         {{QStringLiteral("g"), GuiType}, {QStringLiteral("k"), Key}});
    }

    TAgentAppBed Bed;
    TOrgArea *East = nullptr;
};

} // namespace

TEST_F(ClientSettings, ReadsAndWritesByListKey)
{
    TSettingsList list;
    list.FillFromDB(East);
    ASSERT_EQ(list.Count(), 10);
    // Both clients' rows of one key side by side; another gui type keeps no prefix.
    struct TCase
    {
        const char *Key;
        bool On;
        const char *GuiName;
    };
    const TCase cases[] = {{"sound_tl", true, "sound_tl"}, {"p:sound_tl", false, "sound_tl"},
                           {"flash_tl", true, "flash_tl"}, {"always_on_top", false, "always_on_top"},
                           {"missing_key", false, ""}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Key);
        EXPECT_EQ(list.IsOn(QString::fromLatin1(c.Key)), c.On);
        TSettings *s = list.FindSetting(QString::fromLatin1(c.Key));
        // FindSetting gives null for missing_key, and SafeGuiName turns that null into an empty
        // text, so the missing key fits in the same table as the others.
        EXPECT_EQ(TRQObject::SafeGuiName(s), QString::fromLatin1(c.GuiName));
    }
    EXPECT_EQ(list.FindSetting(QStringLiteral("p:sound_tl"))->GuiType(), QStringLiteral("pellorAgent"));
    EXPECT_EQ(list.FindSetting(QStringLiteral("flash_tl"))->GuiType(), QStringLiteral("other"));
    for (TRQObject *o : list)
        EXPECT_TRUE(o->IsSaved()) << o->DBName().toStdString();

    // A write to a missing key sends nothing and adds nothing.
    list.SetOn(QStringLiteral("missing_key"), true);
    EXPECT_EQ(list.Count(), 10);
    // The same value leaves the setting saved; another marks it; the old one back keeps the mark.
    TSettings *sound = list.FindSetting(QStringLiteral("sound_tl"));
    list.SetOn(QStringLiteral("sound_tl"), true);
    EXPECT_TRUE(sound->IsSaved());
    list.SetOn(QStringLiteral("sound_tl"), false);
    EXPECT_TRUE(sound->IsChanged());
    list.SetOn(QStringLiteral("sound_tl"), true);
    EXPECT_TRUE(sound->IsChanged());

    // Ids not loaded read as none; none writes the empty text.
    EXPECT_EQ(list.GetDefaultGuide(), nullptr);
    // No portal is loaded, so the stored 998 finds nothing for the classic client. For pellorAgent
    // there is not even a row to read.
    EXPECT_EQ(list.FAQPortal(stAgent), nullptr);
    EXPECT_EQ(list.FAQPortal(stPellorAgent), nullptr);
    list.SetDefaultGuide(nullptr);
    list.SetFAQPortal(stAgent, nullptr);
    EXPECT_EQ(list.Value(QStringLiteral("guide")), QString());
    EXPECT_EQ(list.Value(QStringLiteral("rqans_portal")), QString());
}

// A pop mode is stored as two texts, a mode and an expand switch. In these cases the mode decides
// first: never and after read as pmNone, even when the switch is on. With before, the switch gives
// pmExp for the exact text on and pmMin otherwise, so On is read as pmMin.
TEST_F(ClientSettings, PopModeRuleBothWays)
{
    struct TCase
    {
        const char *Mode;
        const char *Expand;
        TPopMode Read;
    };
    const TCase cases[] = {{"never", "off", pmNone}, {"before", "off", pmMin}, {"before", "on", pmExp},
                           {"after", "on", pmNone}, {"before", "On", pmMin}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.Mode) + "/" + c.Expand);
        EXPECT_EQ(PopModeFromValues(QString::fromLatin1(c.Mode), QString::fromLatin1(c.Expand)), c.Read);
    }
    // Writing a mode and reading it back must return the same mode. The opposite direction loses
    // detail: after with on reads as pmNone, and pmNone is written as never with off.
    for (TPopMode m : {pmNone, pmMin, pmExp}) {
        const auto values = PopModeValues(m);
        EXPECT_EQ(PopModeFromValues(values.first, values.second), m);
    }
    EXPECT_EQ(PopModeValues(pmNone), qMakePair(QStringLiteral("never"), QStringLiteral("off")));
    EXPECT_EQ(PopModeText(pmExp), QStringLiteral("Search and show"));
}

TEST_F(ClientSettings, SaveAllIsOneTransaction)
{
    // Four classic keys stored as x and one pellorAgent key stored as off, so each v- value below
    // differs from its stored one and five changes are waiting when the save starts.
    const QStringList keys = {QStringLiteral("email_signature"), QStringLiteral("max_vis_sup_func"),
                              QStringLiteral("max_vis_chat_pan"), QStringLiteral("email_comp_fmt"),
                              QStringLiteral("p:sound_tl")};
    TSettingsList list;
    list.FillFromDB(East);
    for (const QString &k : keys)
        list.SetValue(k, QStringLiteral("v-") + k);
    Bed.AdminLogRows();
    const int logBefore = int(Bed.AdminLogRows().size());

    // The third change refused: none stored, none logged, all five still changed.
    Bed.Fail(QStringLiteral("AClientSettingsChangeDefault"), 2, 2, 1);
    // The fault has error code 2, lets two calls pass and refuses one. Two changes have therefore
    // already reached the server when the third fails, and without a rollback they would be found
    // by the checks below.
    try {
        list.SaveAll();
        // Without this line a save that wrongly succeeds would skip the catch block and its
        // checks.
        ADD_FAILURE() << "no exception";
    } catch (const ERQDatabaseException &e) {
        EXPECT_EQ(e.SPName(), QStringLiteral("AClientSettingsChangeDefault"));
        EXPECT_EQ(e.ProcedureName(), QStringLiteral("ChangeInDB"));
        EXPECT_EQ(e.ErrorCode(), 2);
        for (const char *p : {"active_user", "orgarea_name", "key_name", "gui_type", "value"})
            EXPECT_TRUE(e.ParamText().contains(QString::fromLatin1(p))) << p;
    }
    for (const QString &k : keys) {
        EXPECT_TRUE(list.FindSetting(k)->IsChanged()) << k.toStdString();
        EXPECT_NE(Stored(list.FindSetting(k)->GuiType(), list.FindSetting(k)->KeyName()), QStringLiteral("v-") + k);
    }
    // The log entries of the two accepted changes have to vanish with them, so the count must be
    // back at its earlier value.
    EXPECT_EQ(int(Bed.AdminLogRows().size()), logBefore);

    // The same list is saved again with no new edit. This works because the failed save left the
    // five settings marked as changed.
    Bed.ClearFaults();
    list.SaveAll();
    for (const QString &k : keys) {
        EXPECT_TRUE(list.FindSetting(k)->IsSaved());
        EXPECT_EQ(Stored(list.FindSetting(k)->GuiType(), list.FindSetting(k)->KeyName()), QStringLiteral("v-") + k);
    }
    // One entry per change, in list order.
    QStringList expected;
    // The expected order comes from walking the list, not from the order of keys, and the log
    // carries the list key with its prefix, as in p:sound_tl.
    for (TRQObject *o : list)
        if (keys.contains(o->DBName()))
            expected << QStringLiteral("modify clientSetOrgArea ") + o->DBName();
    EXPECT_EQ(Bed.AdminLogRows().mid(logBefore), expected);
}

TEST_F(ClientSettings, PropagateSavesFirstAndReachesEveryAgentOfTheArea)
{
    TSettingsList list;
    list.FillFromDB(East);
    list.SetOn(QStringLiteral("p:sound_tl"), true);
    // Drops the calls made while filling the list, so that what follows belongs to the propagate
    // alone.
    Bed.ClearCalls();
    list.Propagate(QStringLiteral("p:sound_tl"));
    EXPECT_EQ(Bed.Calls().filter(QStringLiteral("AClientSettings")), (QStringList{QStringLiteral("AClientSettingsChangeDefault"),
                                         QStringLiteral("AClientSettingsPropagate")}));
    EXPECT_TRUE(list.FindSetting(QStringLiteral("p:sound_tl"))->IsSaved());
    // The value changed from off to on just before, so on for ann and bob shows that the agents
    // got the newly saved value and not the old one. The west agent cid must not appear.
    EXPECT_EQ(Bed.Column(QStringLiteral("SELECT agent_name || '=' || value FROM client_setting_agent WHERE "
                                        "gui_type = 'pellorAgent' AND key_name = 'sound_tl' ORDER BY agent_name")),
              (QStringList{QStringLiteral("ann=on"), QStringLiteral("bob=on")}));

    // A missing key: nothing. A refused propagate after its save keeps the save.
    Bed.ClearCalls();
    list.Propagate(QStringLiteral("no_such_key"));
    EXPECT_TRUE(Bed.Calls().isEmpty());
    list.SetOn(QStringLiteral("sound_tl"), false);
    Bed.Fail(QStringLiteral("AClientSettingsPropagate"), 2);
    try {
        list.Propagate(QStringLiteral("sound_tl"));
        ADD_FAILURE() << "no exception";
    } catch (const ERQDatabaseException &e) {
        EXPECT_EQ(e.ProcedureName(), QStringLiteral("Propagate"));
        // The propagate call carries no value parameter. The new value must therefore be stored as
        // the default before the call can spread it, which is why the save comes first and stays
        // when the propagate is refused.
        EXPECT_FALSE(e.ParamText().contains(QStringLiteral("value")));
    }
    EXPECT_EQ(Stored(QStringLiteral("classic"), QStringLiteral("sound_tl")), QStringLiteral("off"));
    EXPECT_TRUE(list.FindSetting(QStringLiteral("sound_tl"))->IsSaved());
}

// The keys of group 29 come in pairs of a switch and its delay. Here the incoming switch is on, so
// its delay of 7 goes out with it; the outgoing switch is off, so the switch is sent but its delay
// of 5 is held back. Pairs without a stored row add nothing.
TEST_F(ClientSettings, GroupPropagatesADelayOnlyWhenItsSwitchIsOn)
{
    Row(QStringLiteral("east"), QStringLiteral("pellorAgent"), QStringLiteral("acc_call_inc_q"), QStringLiteral("on"));
    Row(QStringLiteral("east"), QStringLiteral("pellorAgent"), QStringLiteral("acc_delay_ciq"), QStringLiteral("7"));
    Row(QStringLiteral("east"), QStringLiteral("pellorAgent"), QStringLiteral("acc_call_out_q"), QStringLiteral("off"));
    Row(QStringLiteral("east"), QStringLiteral("pellorAgent"), QStringLiteral("acc_delay_coq"), QStringLiteral("5"));
    for (const char *k : {"iv_call_inc", "iv_exp_ivr", "iv_chat_inc", "iv_exp_chat"})
        Row(QStringLiteral("east"), QStringLiteral("pellorAgent"), QString::fromLatin1(k), QStringLiteral("never"));
    TSettingsList list;
    list.FillFromDB(East);
    Bed.ClearCalls();
    list.PropagateGroup(29);
    EXPECT_EQ(Bed.Column(QStringLiteral("SELECT DISTINCT key_name FROM client_setting_agent ORDER BY key_name")),
              (QStringList{QStringLiteral("acc_call_inc_q"), QStringLiteral("acc_call_out_q"),
                           QStringLiteral("acc_delay_ciq")}));
    // Group 45 with the kinds shown: their mode and expand keys.
    Bed.Exec(QStringLiteral("DELETE FROM client_setting_agent"));
    // The second argument lists the pop kinds shown, and kind 4 stands for the two chat keys. The
    // rows for iv_call_inc and iv_exp_ivr exist as well but stay behind because their kind is not
    // listed. The agent table was emptied first so that group 29 leaves no trace in the result.
    list.PropagateGroup(45, {4});
    EXPECT_EQ(Bed.Column(QStringLiteral("SELECT DISTINCT key_name FROM client_setting_agent ORDER BY key_name")),
              (QStringList{QStringLiteral("iv_chat_inc"), QStringLiteral("iv_exp_chat")}));
}

TEST_F(ClientSettings, PhonebookChoicesPersonalFirstThenBothScopesByName)
{
    Bed.Exec(QStringLiteral("INSERT INTO appsrv_phonebook (gui_description, phonebook_scope, orgarea_name) VALUES "
                            "('Zeta system', 'system', ''), ('Alpha system', 'system', ''), ('East book', 'orgArea', "
                            "'east'), ('West book', 'orgArea', 'west')"));
    // Gives each phonebook one folder without a parent, named like the book itself.
    Bed.Exec(QStringLiteral("INSERT INTO appsrv_pb_folder (phonebook_id, parent_id, gui_description) SELECT "
                            "phonebook_id, NULL, gui_description FROM appsrv_phonebook"));
    Bed.Session.Current = East;
    TSettingsList list;
    list.FillFromDB(East);
    // This is a reference into the list's own collection, so it must not be used once the list is
    // filled for another area.
    TRQObjectList &books = list.GetPhonebooks();
    QStringList names;
    for (TRQObject *b : books)
        names << b->GuiName();
    // The personal entry leads and has the key 0. The books of both scopes are then merged by
    // name, so East book stands between the two system books, and West book is absent because it
    // belongs to another area.
    EXPECT_EQ(names, (QStringList{QStringLiteral("-Personal phonebook-"), QStringLiteral("Alpha system"),
                                  QStringLiteral("East book"), QStringLiteral("Zeta system")}));
    EXPECT_EQ(books.GetRQObject(0)->DBName(), QStringLiteral("0"));
    // Read once; another area's load drops them and the next use reads them again.
    Bed.ClearCalls();
    list.GetPhonebooks();
    EXPECT_EQ(Bed.CallCount(QStringLiteral("APhonebookGetByScopeProvider")), 0);
    list.FillFromDB(Bed.Area(QStringLiteral("west")));
    Bed.Session.Current = Bed.Area(QStringLiteral("west"));
    // Cleared after the refill, so the two calls counted below come from GetPhonebooks itself, in
    // line with the two scopes it merges.
    Bed.ClearCalls();
    names.clear();
    for (TRQObject *b : list.GetPhonebooks())
        names << b->GuiName();
    EXPECT_EQ(Bed.CallCount(QStringLiteral("APhonebookGetByScopeProvider")), 2);
    EXPECT_TRUE(names.contains(QStringLiteral("West book")));
    EXPECT_FALSE(names.contains(QStringLiteral("East book")));
}

TEST(SettingCatalogue, KeysAndGroupsAgree)
{
    ASSERT_EQ(SettingKeys().size(), SettingKeyCount);
    // A set drops duplicates, so equal sizes prove that no key is listed twice.
    EXPECT_EQ(std::set<QString>(SettingKeys().begin(), SettingKeys().end()).size(), size_t(SettingKeyCount));
    // The group of each catalogue key by the key table (0: no button).
    const int groupOf[SettingKeyCount] = {
        1,  3,  4,  5,  6,  7,  8,  9,  0,  11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
        26, 27, 26, 27, 26, 27, 26, 27, 26, 27, 26, 27, 0,  28, 29, 28, 28, 29, 28, 28, 29, 28, 29, 28,
        29, 28, 29, 28, 29, 28, 28, 29, 28, 0,  28, 29, 28, 28, 29, 28, 29, 28, 29, 28, 29, 28, 29, 28,
        0,  30, 30, 0,  31, 31, 32, 33, 32, 33, 32, 33, 0,  33, 32, 33, 33, 34, 34, 35, 36, 35, 36, 37,
        38, 38, 39, 40, 41, 2,  2,  2,  2,  2,  2,  2,  2,  42, 43, 44, 45, 45, 45, 45, 45};
    // Key numbers start at 1 and the table at 0, hence the n - 1. Key 2, for example, has the
    // entry groupOf[1] = 3, so it must be listed in group 3, be missing from the other groups, and
    // have bit 2 set in the KeySet of group 3. If the table has fewer entries than
    // SettingKeyCount, the language fills the rest with 0, which reads as no button, so a new key
    // needs its own entry.
    for (int n = 1; n <= SettingKeyCount; ++n) {
        const QString key = SettingKeys().at(n - 1);
        EXPECT_EQ(SettingKeyNumber(key), n);
        for (int g = 1; g <= SettingGroupCount; ++g) {
            const bool listed = SettingGroup(g).Keys.contains(key);
            EXPECT_EQ(listed, groupOf[n - 1] == g) << key.toStdString() << " group " << g;
            EXPECT_EQ(SettingGroup(g).KeySet.test(size_t(n)), listed) << key.toStdString() << " group " << g;
        }
    }
    // The keys outside the catalogue, by name.
    EXPECT_TRUE(SettingGroup(2).Keys.contains(QStringLiteral("p:auto_cd_email")));
    // Each pop kind has two expand keys that belong to different groups: the portal one to group
    // 33 and the view one to group 45.
    for (int kind = 0; kind < PopKindCount; ++kind) {
        EXPECT_TRUE(SettingGroup(33).Keys.contains(PopKindKeys(kind).PortalExpand));
        EXPECT_TRUE(SettingGroup(45).Keys.contains(PopKindKeys(kind).ViewExpand));
    }
    EXPECT_EQ(SettingGroup(33).Name, QStringLiteral("Quor Knowledge"));
    EXPECT_EQ(GroupPairs(29).size(), 7);
    EXPECT_EQ(GroupPairs(29).first(), qMakePair(QStringLiteral("p:acc_call_inc_q"), QStringLiteral("p:acc_delay_ciq")));
    EXPECT_EQ(GroupPairs(33).size(), 6);
    EXPECT_EQ(GroupPairs(45).size(), 5);
    // The table assigns no key to 10 or 46, and asking for either must give an empty group.
    EXPECT_TRUE(SettingGroup(10).Keys.isEmpty());
    EXPECT_TRUE(SettingGroup(46).Keys.isEmpty());
}
