/*
 * Checks the rules that turn a user's rights, areas and server settings into an enabled and a
 * visible flag for each admin action. The table cases start from FullUser, change one or a few
 * things, and compare some entries of the hash that AdminActionStates returns. Separate tests
 * cover what doesn't fit such a row: the same user before and after a switch, the make-up of the
 * action table, a sweep over flag combinations, and the hint texts. Each test builds its own
 * input, so no state passes from one to the next.
 */
#include "shell/core/adminrights.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

// A user who holds every right at "own".
QHash<QString, int> AllRights()
{
    QHash<QString, int> r;
    // FullUser is built on this list, so a right left out here counts as not held in the cases
    // that start from it. Case matters in these names, as RightNamesMatchExactly shows.
    for (const char *n : {"adminLog",
                          "adminLogGlobal",
                          "agent",
                          "message",
                          "loginMsg",
                          "loginMsgGlobal",
                          "guide",
                          "answerPortal",
                          "interactionView",
                          "clientGUI",
                          "clientSetOrgArea",
                          "wrapupTime",
                          "customWorklevel",
                          "quicktext",
                          "presenceMsg",
                          "ucConfig",
                          "jsApi",
                          "locationIVR",
                          "locationDns",
                          "switch",
                          "functionNumber",
                          "systemParam",
                          "orgAreaParam",
                          "campaign",
                          "callRecord",
                          "feedback",
                          "apptSchedule",
                          "emailAccount",
                          "email",
                          "chatEntrance",
                          "chatEngine",
                          "proactiveRule",
                          "websdk",
                          "scheduleEntrance",
                          "scheduleMenu",
                          "routing",
                          "domain",
                          "dynamicDomain",
                          "escConstraint",
                          "escPoint",
                          "entrance",
                          "menu",
                          "scheduleIvr",
                          "scheduleIvrGlob",
                          "dialogueFlow",
                          "orgArea",
                          "subArea",
                          "role",
                          "groupSkill",
                          "udata",
                          "valueSet",
                          "security",
                          "sLevOrgArea",
                          "errand"}) {
        // The notes in LevelsRise give the order: execute is below view, and modify is above view
        // but below own. Overwriting one of these entries with another of those levels therefore
        // lowers the right.
        r.insert(QString::fromLatin1(n), rlOwn);
    }
    return r;
}

// Starting point from which a case takes things away. SingleSignOn isn't set here and keeps the
// default of TAdminRightsInput, so the case that needs it turns it on itself.
TAdminRightsInput FullUser()
{
    TAdminRightsInput in;
    in.Rights = AllRights();
    in.HasArea = true;
    // Having the whole area implies having an area, so a case that clears HasArea clears this flag
    // too.
    in.HasWholeArea = true;
    in.SecondDbConfigured = true;
    in.SecondDbSqlServer = true;
    in.ElevatedAccess = true;
    in.Connected = true;
    // The tests use three values: 0 for not multi-tenant, 1 for multi-tenant and -1 for not known.
    // With 0 this user doesn't get actProvision, so a case about that entry has to set 1 first.
    in.Multitenant = 0;
    in.AgentFlag = true;
    in.HelpAddress = true;
    return in;
}

// Expected state of one entry. The flags are separate: {false, true} is an entry that is shown but
// can't be used, {false, false} one that is hidden, and {true, false} occurs for actChangePasswd
// under single sign-on.
struct TExpect
{
    // Either an action name or one of the keys ServiceNodeMenuKey and HelpItemKey, which share the
    // result hash with the actions.
    const char *Action;
    bool Enabled;
    bool Visible;
};

// One row of the table. Entries that aren't listed in Expect go unchecked, so a row pins down just
// the effect it is about.
struct TRightsCase
{
    // Becomes part of the test's name, so it must be unique in the table and consist of ASCII
    // letters, digits or underscores, as GoogleTest requires.
    const char *Name;
    // Edits the input in place. An empty body, as in SecondDatabaseSqlServerElevated, tests the
    // full user as it is.
    std::function<void(TAdminRightsInput &)> Change;
    std::vector<TExpect> Expect;
};

// Needs no members, since the row from GetParam holds what a case requires. The class name is what
// ties TEST_P to INSTANTIATE_TEST_SUITE_P.
class AdminRightsCases : public ::testing::TestWithParam<TRightsCase>
{
};

TEST_P(AdminRightsCases, ActionStates)
{
    const TRightsCase &c = GetParam();
    // Built anew for each row, so the edits of one row can't reach another.
    TAdminRightsInput in = FullUser();
    c.Change(in);
    const QHash<QString, TActionState> states = AdminActionStates(in);
    for (const TExpect &e : c.Expect) {
        const QString name = QString::fromLatin1(e.Action);
        // QHash::value gives a default state for a missing key, which could pass for a real one.
        // Checking for the key first makes a misspelt or renamed action fail here, and ASSERT ends
        // the row at that point.
        ASSERT_TRUE(states.contains(name)) << e.Action;
        EXPECT_EQ(states.value(name).Enabled, e.Enabled) << c.Name << ": " << e.Action << " enabled";
        EXPECT_EQ(states.value(name).Visible, e.Visible) << c.Name << ": " << e.Action << " visible";
    }
}

// An expectation of {true, true} after an edit is as telling as a disabled one: it shows that the
// edit doesn't touch that entry, such as actUserAccounts in NotConnected.
const TRightsCase kCases[] = {
    {"NoArea",
     [](TAdminRightsInput &in) {
         in.HasArea = false;
         in.HasWholeArea = false;
     },
     {{"actOrgAreas", true, true},
      {"actSubAreas", true, true},
      {"actRoles", true, true},
      {"actEscalationPoints", true, true},
      {"actUdata", true, true},
      {"actDynamicDomains", true, true},
      {"actAutoReply", true, true},
      {"actUserAccounts", false, true},
      {"actUserSkillAndGroup", false, true},
      {"actGroupsAndSkills", false, true},
      {"actCampaigns", false, true},
      {"actDomains", false, true},
      {"actBorrowAgents", false, true},
      {"actSmsSenders", false, false},
      {"actDirectRouting", false, true}}},
    {"AreaWithoutWholeArea",
     [](TAdminRightsInput &in) { in.HasWholeArea = false; },
     {{"actUserAccounts", true, true},
      {"actRouting", false, true},
      {"actErrandEscalation", false, true},
      {"actAWL", false, true},
      {"actAUdata", false, true},
      {"actUdataExceptions", false, true},
      {"actScreenPopUdata", false, true},
      {"actAdminLog", true, true}, // adminLogGlobal alone suffices
      {"actDomains", true, true},
      {"actBorrowAgents", false, true}}},
    {"AreaWithoutWholeAreaNoGlobalLog",
     [](TAdminRightsInput &in) {
         // The right adminLog is still held at own, but without the whole area it doesn't open the
         // log. The row above keeps adminLogGlobal and gets the entry enabled, so the two rows
         // together isolate that right.
         in.HasWholeArea = false;
         in.Rights.remove(QStringLiteral("adminLogGlobal"));
     },
     {{"actAdminLog", false, true}}},
    {"NoSecondDatabase",
     [](TAdminRightsInput &in) { in.SecondDbConfigured = false; },
     {{"actIVRSchedule", false, true},
      {"actDialogFlows", false, true},
      {"actSnParams", false, true},
      {"actSnSideExits", false, true},
      {"actSnStrategies", false, false},
      {"actSnGateways", false, false},
      {"actSipTrunks", false, false},
      {"actDirectRouting", false, false},
      {"actQueryCallUrls", false, false},
      {ServiceNodeMenuKey, false, false}}},
    {"SecondDatabaseElevatedNotSqlServer",
     [](TAdminRightsInput &in) { in.SecondDbSqlServer = false; },
     {{"actSnParams", false, true},
      {"actSnSideExits", false, true},
      {"actSnStrategies", false, true},
      {"actSnAS", false, true},
      {"actSnAccounts", false, true},
      {"actSnRouting", false, true},
      {"actSnServers", false, true},
      {"actSnQueues", false, true},
      {"actDirectRouting", false, true},
      {"actQueryCallUrls", false, true},
      {"actIVRSchedule", true, true},
      {"actDialogFlows", true, true},
      {ServiceNodeMenuKey, true, true}}},
    {"SecondDatabaseSqlServerElevated",
     [](TAdminRightsInput &) {},
     {{"actSnParams", true, true},
      {"actSnStrategies", true, true},
      {"actDirectRouting", true, true},
      {"actSmsSenders", true, true},
      {"actProvision", false, false}}},
    {"SecondDatabaseNotElevated",
     [](TAdminRightsInput &in) { in.ElevatedAccess = false; },
     {{"actSnParams", true, true},
      {"actSnSideExits", true, true},
      {"actSnStrategies", false, false},
      {"actDirectRouting", false, false},
      {"actSmsSenders", false, false}}},
    {"DirectRoutingNeedsArea",
     [](TAdminRightsInput &in) {
         // Without an area actDirectRouting is disabled but stays visible, whereas a missing
         // second database or missing elevated access hides it. actSnGateways is listed to show
         // that it doesn't depend on the area.
         in.HasArea = false;
         in.HasWholeArea = false;
     },
     {{"actDirectRouting", false, true}, {"actSnGateways", true, true}}},
    {"ServiceNodeMenuNeedsDialogueFlowModify",
     [](TAdminRightsInput &in) { in.Rights[QStringLiteral("dialogueFlow")] = rlView; },
     {{ServiceNodeMenuKey, false, false}, {"actDialogFlows", true, true}}},
    {"MultitenantWithoutWholeArea",
     [](TAdminRightsInput &in) {
         // Pairs with the next row, which differs just in Multitenant: 1 disables the chat engines
         // and shows provisioning, 0 does the reverse.
         in.Multitenant = 1;
         in.HasWholeArea = false;
     },
     {{"actChatEngines", false, true}, {"actWebSDK", false, true}, {"actProvision", true, true}}},
    {"NotMultitenantWithoutWholeArea",
     [](TAdminRightsInput &in) {
         in.Multitenant = 0;
         in.HasWholeArea = false;
     },
     {{"actChatEngines", true, true}, {"actWebSDK", true, true}, {"actProvision", false, false}}},
    {"MultitenancyUnknownFailsClosed",
     [](TAdminRightsInput &in) {
         // The unknown value takes the stricter side of both rows above: chat engines are disabled
         // as for 1, and provisioning is hidden as for 0.
         in.Multitenant = -1;
         in.HasWholeArea = false;
     },
     {{"actChatEngines", false, true}, {"actWebSDK", false, true}, {"actProvision", false, false}}},
    {"ProvisionNeedsAgentFlag",
     [](TAdminRightsInput &in) {
         // With the 0 from FullUser provisioning would be hidden anyway, and the row would say
         // nothing about AgentFlag.
         in.Multitenant = 1;
         in.AgentFlag = false;
     },
     {{"actProvision", false, false}, {"actSmsSenders", false, false}}},
    {"NotConnected",
     [](TAdminRightsInput &in) { in.Connected = false; },
     {{"actSendMessage", false, true}, {"actUserAccounts", true, true}}},
    {"SingleSignOn",
     [](TAdminRightsInput &in) { in.SingleSignOn = true; },
     {{"actChangePasswd", true, false}}},
    {"NoHelpAddress", [](TAdminRightsInput &in) { in.HelpAddress = false; }, {{HelpItemKey, false, true}}},
    {"LevelsRise",
     [](TAdminRightsInput &in) {
         in.Rights[QStringLiteral("agent")] = rlExecute;   // below view
         in.Rights[QStringLiteral("routing")] = rlModify;  // view yes, own no
         in.Rights[QStringLiteral("message")] = rlExecute; // execute suffices
         // Set up for the last two expectations: with email at modify and emailAccount gone,
         // actAutoReply and actEmailAccounts are both disabled but remain visible.
         in.Rights[QStringLiteral("email")] = rlModify;
         in.Rights.remove(QStringLiteral("emailAccount"));
     },
     {{"actUserAccounts", false, true},
      {"actRouting", true, true},
      {"actRoutSearchOrder", false, true},
      {"actEscalationConstraints", true, true},
      {"actSendMessage", true, true},
      {"actAutoReply", false, true},
      {"actEmailAccounts", false, true}}},
    {"NoRightsAtAll",
     [](TAdminRightsInput &in) { in.Rights.clear(); },
     {{"actExit", true, true},
      {"actAbout", true, true},
      {"actVersions", true, true},
      {"actPhonebookAdmin", true, true},
      {"actANumbers", true, true},
      {"actTaskEval", true, true},
      {"actScreenPopUdata", true, true},
      {"actSysParam", false, true},
      {"actClassicSysParams", false, true},
      {"actConnectionPoints", false, true},
      {"actAdminLog", false, true}}},
    {"SystemParamsThroughAreaRight",
     [](TAdminRightsInput &in) {
         // Takes away both other rights, so that orgAreaParam at modify, together with the whole
         // area from FullUser, is what opens the three entries.
         in.Rights.remove(QStringLiteral("systemParam"));
         in.Rights.remove(QStringLiteral("security"));
         in.Rights[QStringLiteral("orgAreaParam")] = rlModify;
     },
     {{"actSysParam", true, true}, {"actOutboundSysParams", true, true}, {"actSysParamStat", true, true}}},
    {"SystemParamsAreaRightNeedsWholeArea",
     [](TAdminRightsInput &in) {
         // orgAreaParam is still held at own here, yet without the whole area it doesn't open the
         // e-mail and chat parameters. actSysParam stays enabled.
         in.Rights.remove(QStringLiteral("systemParam"));
         in.Rights[QStringLiteral("security")] = rlModify;
         in.HasWholeArea = false;
     },
     {{"actSysParam", true, true}, {"actEmailSysParams", false, true}, {"actChatSysParams", false, true}}},
    {"RightNamesMatchExactly",
     [](TAdminRightsInput &in) {
         // Needed because the correctly spelt orgArea from FullUser would enable the entry and
         // hide the effect of the upper-case key.
         in.Rights.clear();
         in.Rights[QStringLiteral("ORGAREA")] = rlOwn;
     },
     {{"actOrgAreas", false, true}}},
};

INSTANTIATE_TEST_SUITE_P(Rules, AdminRightsCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TRightsCase> &i) {
                             // Without this function GoogleTest would number the cases, and a row
                             // inserted in the middle would shift the names of those after it.
                             return std::string(i.param.Name);
                         });

// A system-parameter change that switches systemType to multi-tenant re-runs the rules: the same
// user's provisioning entry appears and the chat-engine entry goes.
TEST(AdminRights, MultitenantSwitchReRunsRules)
{
    TAdminRightsInput in = FullUser();
    // Same setup as the two table rows on multi-tenancy without the whole area, where the chat
    // engines depend on Multitenant.
    in.HasWholeArea = false;
    in.Multitenant = 0;
    auto before = AdminActionStates(in);
    in.Multitenant = 1;
    auto after = AdminActionStates(in);
    EXPECT_EQ(before.value("actProvision"), (TActionState{false, false}));
    EXPECT_EQ(after.value("actProvision"), (TActionState{true, true}));
    EXPECT_TRUE(before.value("actChatEngines").Enabled);
    EXPECT_FALSE(after.value("actChatEngines").Enabled);
}

TEST(AdminRights, TableHasEightySevenActionsInEightMenus)
{
    const auto &actions = AdminActions();
    EXPECT_EQ(actions.size(), 87u);
    QSet<QString> names;
    QSet<QString> menus;
    for (const auto &a : actions) {
        names.insert(QString::fromLatin1(a.Name));
        menus.insert(QString::fromLatin1(a.Menu));
        EXPECT_TRUE(AdminMenus().contains(QString::fromLatin1(a.Menu))) << a.Name;
    }
    // The set drops duplicates: if two of the 87 rows shared a name, it would hold 86.
    EXPECT_EQ(names.size(), 87) << "action names are unique";
    EXPECT_EQ(menus.size(), 8);
    for (const QString &t : AdminToolBar()) {
        // A dash in the tool bar list is a separator and has no action to look up.
        if (t != QLatin1String("-")) {
            EXPECT_NE(FindAdminAction(t), nullptr) << t.toStdString();
            EXPECT_GE(FindAdminAction(t)->ImageIndex, 0) << t.toStdString();
        }
    }
}

// With no rights and no area, only entries without a rule or with a rule that asks for nothing are
// enabled: an enabled action in a hidden menu is never left over.
TEST(AdminRights, HiddenEntriesAreNeverEnabled)
{
    // Rights stay at own throughout. Three tenancy values times 64 combinations of six flags give
    // 192 inputs. For example, bits = 13 (8 + 4 + 1) is a user with an area and a SQL Server
    // second database, but without the whole area, elevated access or the agent flag.
    for (int mt : {-1, 0, 1}) {
        for (int bits = 0; bits < 64; ++bits) {
            TAdminRightsInput in = FullUser();
            in.Multitenant = mt;
            in.HasArea = bits & 1;
            // Keeps out the contradictory input of a whole area without an area: bits = 2 gives
            // neither, bits = 3 gives both.
            in.HasWholeArea = (bits & 2) && in.HasArea;
            in.SecondDbConfigured = bits & 4;
            in.SecondDbSqlServer = bits & 8;
            in.ElevatedAccess = bits & 16;
            in.AgentFlag = bits & 32;
            const auto states = AdminActionStates(in);
            const bool snMenu = states.value(ServiceNodeMenuKey).Visible;
            for (const auto &a : AdminActions()) {
                const TActionState s = states.value(QString::fromLatin1(a.Name));
                // Holds because SingleSignOn isn't turned on in this sweep; with it,
                // actChangePasswd is enabled and hidden at once.
                if (!s.Visible) {
                    EXPECT_FALSE(s.Enabled) << a.Name;
                }
                if (QLatin1String(a.SubMenu) == QLatin1String("Service &node configuration") && !snMenu &&
                    !in.SecondDbConfigured) {
                    EXPECT_FALSE(s.Enabled) << a.Name;
                }
            }
        }
    }
}

TEST(AdminRights, Hints)
{
    struct
    {
        const char *Action;
        const char *Hint;
    } cases[] = {{"actSendMessage", "Send message"},
                 {"actPhonebookAdmin", "Administrate address book."},
                 {"actANumbers", "Caller ID:s"},
                 {"actRoles", ""}};
    for (const auto &c : cases) {
        EXPECT_EQ(AdminActionHint(*FindAdminAction(QString::fromLatin1(c.Action))), QString::fromUtf8(c.Hint))
            << c.Action;
    }
    // A doubled ampersand stands for a real one and becomes a single character, while the single
    // one before the C just marks the hot key and is dropped.
    EXPECT_EQ(StripHotKey(QStringLiteral("Fish && &Chips")), QStringLiteral("Fish & Chips"));
}

} // namespace
