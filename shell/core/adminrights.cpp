/*
 * Holds the table of the administrator's menu actions and works out which are enabled and visible
 * for a given set of rights. BuildActions fills the table once, and AdminActions hands out that
 * one shared list, which FindAdminAction searches and AdminActionStates walks to turn a
 * TAdminRightsInput into a state per action name. The small predicates at the top are the building
 * blocks of the rules in the table. Menu order, toolbar content and hints are separate lists tied
 * to the table by action names or caption constants, so a renamed action must be changed there
 * too.
 */
#include "adminrights.h"

namespace {

using R = const TAdminRightsInput &;

// The first value is enabled, the second visible. Rules built on this grey an entry out when the
// right is missing but never hide it; a rule that must hide returns its own TActionState instead.
TActionState En(bool enabled)
{
    return {enabled, true};
}

// P: may edit system parameters.
bool P(R r)
{
    // The system-wide right is enough by itself, while orgAreaParam counts only together with
    // HasWholeArea. With orgAreaParam at modify but HasWholeArea false, the result is false.
    return r.Has(QStringLiteral("systemParam"), rlModify) ||
           (r.HasWholeArea && r.Has(QStringLiteral("orgAreaParam"), rlModify));
}

// D: may edit queues.
bool D(R r)
{
    // No area is tested here, so each rule adds the area condition it needs: actDomains asks for
    // HasArea, actBorrowAgents for HasWholeArea.
    return r.Has(QStringLiteral("domain"), rlModify);
}

// True only for the exact value 1. This is not the opposite of NotM: a Multitenant of -1, for
// instance, makes both false, so a rule must pick the one whose "don't know" answer is the
// restrictive one.
bool M(R r)
{
    return r.Multitenant == 1;
}

// "not M" holds only when the system is known not to be multi-tenant.
bool NotM(R r)
{
    // Used as an alternative to HasWholeArea in actChatEngines and actWebSDK. When the value is
    // neither 0 nor 1 this gives false, and those two entries then need HasWholeArea.
    return r.Multitenant == 0;
}

// Gate for the entries that depend on the second database. It says nothing about the kind of
// database; S adds that.
bool X(R r)
{
    return r.SecondDbConfigured;
}

// Includes the test of X, so S can never hold without X, even if SecondDbSqlServer is set while no
// second database is configured.
bool S(R r)
{
    return r.SecondDbConfigured && r.SecondDbSqlServer;
}

// Lets the rules pass plain literals as right names. The text is converted as Latin-1, so a name
// with characters outside that set would not come through intact. The level is handed on
// unchanged.
bool Has(R r, const char *name, int level)
{
    return r.Has(QString::fromLatin1(name), level);
}

// Shared by the three agent-window entries and by actUdataExceptions under Organise, so a change
// here moves all four.
TActionState Awl(R r)
{
    return En(r.HasWholeArea && Has(r, "clientGUI", rlModify));
}

// One rule for the whole Interaction View submenu. HasArea is enough here, unlike Awl, which asks
// for HasWholeArea.
TActionState InteractionView(R r)
{
    return En(r.HasArea && Has(r, "interactionView", rlModify));
}

// Needs no area at all. The same email right also opens actEmailAccounts, but there only with
// HasWholeArea, so the three entries using this rule can be enabled while the accounts entry is
// not.
TActionState AutoReply(R r)
{
    return En(Has(r, "email", rlOwn));
}

// View level is enough to open these entries. The search order entry tests the same right at
// rlOwn, so it has its own rule.
TActionState Routing(R r)
{
    return En(r.HasWholeArea && Has(r, "routing", rlView));
}

// Shared by the basic and the per-type contact data entries. The exception names and value sets
// beside them follow other rights and also need HasWholeArea.
TActionState Udata(R r)
{
    return En(Has(r, "udata", rlOwn));
}

// Also called from the rule of actBorrowAgents, which reads Enabled from the result and adds
// HasWholeArea and D. Loosening this rule therefore loosens that one too.
TActionState Campaigns(R r)
{
    return En(r.HasArea && Has(r, "campaign", rlOwn));
}

// Wraps P for the parameter entries of the media and statistics menus and for actConnectionPoints.
// The entry actSysParam calls P directly because it also accepts the security right.
TActionState SysParams(R r)
{
    return En(P(r));
}

// Service-node entries that stay hidden unless X and E, enabled when S.
TActionState ServiceNode(R r)
{
    // Visibility depends on X and ElevatedAccess, not on any named right. With both true but a
    // second database that is not SQL Server, the result is {false, true}: the entry is seen but
    // greyed out.
    const bool shown = X(r) && r.ElevatedAccess;
    // Enabled is tied to shown so that a hidden entry is never left enabled, for example when S
    // holds but ElevatedAccess does not.
    return {shown && S(r), shown};
}

// These design states decide the result only for actions without a rule. Where a rule exists,
// AdminActionStates uses its answer in full, so kOn on such an entry does not keep it enabled.
const TActionState kOff{false, true};     // starts disabled
const TActionState kOn{true, true};       // design-enabled
const TActionState kHidden{false, false}; // starts hidden and disabled

// Each caption serves both as the menu field of the table's entries and as an element of
// AdminMenus. Using the same constant in both places keeps the texts equal, including the
// ampersand that marks the hot key.
const char *const kFile = "&File";
const char *const kUser = "&User";
const char *const kAgentApp = "&Agent application";
const char *const kMedia = "&Media";
const char *const kRouting = "&Routing";
const char *const kOrganise = "&Organise";
const char *const kStatistics = "&Statistics";
const char *const kHelp = "&Help";

// Submenu captions, used in the field after the menu. An empty text in that field places the entry
// directly in its menu.
const char *const kIv = "Interaction &View";
const char *const kTel = "&Telephony";
const char *const kOut = "&Outbound telephony";
const char *const kMail = "&Email and work item";
const char *const kChat = "&Chat";
const char *const kSn = "Service &node configuration";

// The fields are filled by position, so the order within each entry matters: name, caption, menu,
// submenu, a flag, a number, form key, rule and design state. Names must be unique: with a
// duplicate, FindAdminAction would return the first entry while AdminActionStates would keep the
// state of the last.
std::vector<TAdminActionDef> BuildActions()
{
    // Captions are no key, since "System &parameters" occurs several times. Entries that share a
    // form name are told apart by the text after the colon, as in TParamFrm:email and
    // TParamFrm:chat. The rules capture nothing and depend only on the input they are given.
    std::vector<TAdminActionDef> a = {
        // File
        {"actChangePasswd", "&Change password...", kFile, "", false, -1, "",
         [](R r) { return TActionState{true, !r.SingleSignOn}; }, kOn},
        {"actVersions", "&Product versions", kFile, "", false, -1, "TProductVersionFrm", nullptr, kOn},
        {"actAdminLog", "Lo&g of changes", kFile, "", false, -1, "TAdminLogFrm",
         [](R r) {
             // The global log right works without any area, while the plain adminLog right counts
             // only with HasWholeArea. View level is enough for both.
             return En(Has(r, "adminLogGlobal", rlView) || (r.HasWholeArea && Has(r, "adminLog", rlView)));
         },
         kOff},
        {"actExit", "E&xit", kFile, "", true, -1, "", nullptr, kOn},
        // User
        {"actUserAccounts", "&User accounts", kUser, "", false, 3, "TAgentFrm",
         [](R r) { return En(r.HasArea && Has(r, "agent", rlView)); }, kOff},
        {"actUserSkillAndGroup", "Users with &skills and groups", kUser, "", false, 4, "TGroupSkillAgentFrm",
         [](R r) { return En(r.HasArea && Has(r, "agent", rlView)); }, kOff},
        {"actSendMessage", "Send &message...", kUser, "", false, 6, "TSendMessageFrm",
         [](R r) { return En(r.HasArea && Has(r, "message", rlExecute) && r.Connected); }, kOff},
        {"actLoginMessage", "&Login message", kUser, "", false, 5, "TLoginMessageFrm",
         [](R r) {
             // Two ways in: the ordinary right together with HasArea, or the global right alone.
             // An administrator with neither area flag set can still get here through
             // loginMsgGlobal.
             return En((r.HasArea && Has(r, "loginMsg", rlModify)) || Has(r, "loginMsgGlobal", rlModify));
         },
         kOff},
        {"actPhonebookAdmin", "&Address book", kUser, "", false, 1, "TPhonebookAdminFrm", nullptr, kOn},
        {"actInformationGuide", "Information &Guide", kUser, "", false, -1, "TInformationGuideFrm",
         [](R r) { return En(r.HasWholeArea && Has(r, "guide", rlModify)); }, kOn},
        {"actFAQ", "Quor Kno&wledge", kUser, "", false, -1, "TFAQPortalForm",
         [](R r) { return En(r.HasWholeArea && Has(r, "answerPortal", rlModify)); }, kOn},
        {"actInteractionView", "&Interaction keys", kUser, kIv, false, -1, "TInteractionViewFrm", InteractionView,
         kOn},
        {"actIVAutomaticSearch", "&Automatic search", kUser, kIv, false, -1, "TIVAutomaticSearchFrm",
         InteractionView, kOn},
        {"actIVStorageRules", "&Storage rules", kUser, kIv, false, -1, "TIVStorageForm", InteractionView, kOn},
        // Agent application
        {"actAUdata", "&Contact data window in Quor Agent", kAgentApp, "", false, -1, "TAgtUdataFrm", Awl, kOff},
        {"actACurrent", "C&urrent contacts list in Quor Agent", kAgentApp, "", false, -1, "TAgtCurrentFrm", Awl,
         kOff},
        {"actAWL", "&Waiting lists in Quor Agent", kAgentApp, "", false, -1, "TWLFrm", Awl, kOff},
        {"actClientSettings", "&Default settings in agent application", kAgentApp, "", false, -1,
         "TClientSettingsFrm", [](R r) { return En(r.HasWholeArea && Has(r, "clientSetOrgArea", rlModify)); },
         kOff},
        {"actErrandWrapup", "Wra&pup", kAgentApp, "", false, -1, "TErrandWrapupFrm",
         [](R r) { return En(r.HasWholeArea && Has(r, "wrapupTime", rlModify)); }, kOff},
        {"actCustWL", "Cus&tom work levels", kAgentApp, "", false, -1, "TCustomWorkLevelFrm",
         [](R r) { return En(r.HasWholeArea && Has(r, "customWorklevel", rlModify)); }, kOff},
        {"actQuickTexts", "Canned &responses", kAgentApp, "", false, -1, "TQuickTextForm",
         [](R r) { return En(r.HasArea && Has(r, "quicktext", rlOwn)); }, kOn},
        {"actPresence", "&Activities", kAgentApp, "", false, -1, "TPresenceFrm",
         [](R r) { return En(r.HasWholeArea && Has(r, "presenceMsg", rlOwn)); }, kOn},
        {"actUcConfig", "UC &system settings", kAgentApp, "", false, -1, "TUcConfigForm",
         [](R r) { return En(r.HasArea && Has(r, "ucConfig", rlOwn)); }, kOn},
        {"actJSAPI", "Agent Interface - &JSAPI", kAgentApp, "", false, -1, "TJSAPIForm",
         [](R r) { return En(r.HasWholeArea && Has(r, "jsApi", rlModify)); }, kOn},
        {"actScreenPopUdata", "Contact data for screen pop in Quor &Mistrow", kAgentApp, "", false, -1,
         "TScreenPopUDataForm", [](R r) { return En(r.HasWholeArea); }, kOff},
        // Media / Telephony
        {"actLocationAndAccess", "&Locations, switches and access codes", kMedia, kTel, false, 8,
         "TLocationAccessCodesForm",
         [](R r) {
             // Any one of three rights opens the form. Only locationDns is tied to HasWholeArea;
             // locationIVR and switch count without an area.
             return En(Has(r, "locationIVR", rlOwn) || (r.HasWholeArea && Has(r, "locationDns", rlOwn)) ||
                       Has(r, "switch", rlOwn));
         },
         kOn},
        {"actExtentions", "&Extensions", kMedia, kTel, false, 2, "TAgentDnForm",
         [](R r) { return En(r.HasWholeArea && Has(r, "locationDns", rlModify)); }, kOn},
        {"actIvrGroupDns", "&Numbers for park and place in queue", kMedia, kTel, false, -1, "TIvrGroupDnFrm",
         [](R r) { return En(Has(r, "locationIVR", rlOwn)); }, kOn},
        {"actFuncNum", "&Function numbers", kMedia, kTel, false, -1, "TFuncNumForm",
         [](R r) { return En(r.HasWholeArea && Has(r, "functionNumber", rlOwn)); }, kOn},
        {"actClassicSysParams", "System &parameters", kMedia, kTel, true, -1, "TParamFrm:class", SysParams, kOn},
        // Media / Outbound telephony
        {"actCampaigns", "&Campaigns", kMedia, kOut, false, -1, "TfrmCampaigns", Campaigns, kOff},
        {"actANumbers", "Caller &ID:s", kMedia, kOut, false, -1, "TANumForm", nullptr, kOn},
        {"actCallRecords", "Callback &records", kMedia, kOut, false, -1, "TCallRecordsFrm",
         [](R r) { return En(r.HasWholeArea && Has(r, "callRecord", rlOwn)); }, kOff},
        {"actTreatments", "&Treatments (Callback)", kMedia, kOut, false, -1, "TTreatmentForm",
         [](R r) { return En(r.HasWholeArea && Has(r, "feedback", rlOwn)); }, kOff},
        {"actApptSchedule", "Callback &appointment schedule", kMedia, kOut, false, -1, "TCBApptForm",
         [](R r) { return En(r.HasArea && Has(r, "apptSchedule", rlOwn)); }, kOn},
        {"actOutboundSysParams", "System &parameters", kMedia, kOut, true, -1, "TParamFrm:outgoing", SysParams,
         kOff},
        // Media / Email and work item
        {"actEmailAccounts", "&Email and work item accounts", kMedia, kMail, false, -1, "TEmailAccountConfigForm",
         [](R r) { return En(r.HasWholeArea && (Has(r, "emailAccount", rlOwn) || Has(r, "email", rlOwn))); },
         kOff},
        {"actCategorizationAlgs", "&Methods for categorisation", kMedia, kMail, false, -1, "TEmailAlgorithmForm",
         AutoReply, kOff},
        {"actKeysNSpecs", "Email pa&ttern matching", kMedia, kMail, false, -1, "TEmailPatternMatchingForm",
         AutoReply, kOff},
        {"actAutoReply", "Email &automatic answer", kMedia, kMail, false, -1, "TAutoAnswerForm", AutoReply, kOff},
        {"actEmailSysParams", "System &parameters", kMedia, kMail, true, -1, "TParamFrm:email", SysParams, kOff},
        // Media / Chat
        {"actChatEntrances", "Chat &entrances", kMedia, kChat, false, -1, "TChatEntrancesForm",
         [](R r) { return En(r.HasArea && Has(r, "chatEntrance", rlOwn)); }, kOn},
        {"actChatEngines", "&Chat engines", kMedia, kChat, false, -1, "TChatEnginesFrm",
         [](R r) { return En(Has(r, "chatEngine", rlOwn) && (r.HasWholeArea || NotM(r))); }, kOn},
        {"actChatSysParams", "System &parameters", kMedia, kChat, true, -1, "TParamFrm:chat", SysParams, kOn},
        // Media
        {"actProactiveWeb", "&Proactive Web", kMedia, "", true, -1, "TProactiveForm",
         [](R r) { return En(Has(r, "proactiveRule", rlOwn)); }, kOff},
        {"actWebSDK", "Web SDK", kMedia, "", false, -1, "TWebSDKForm",
         [](R r) { return En(Has(r, "websdk", rlOwn) && (r.HasWholeArea || NotM(r))); }, kOn},
        {"actSmsSenders", "&SMS sender addresses", kMedia, "", false, -1, "TSmsSenderForm",
         [](R r) {
             // No named right is asked for, just the three flags together. The same value goes
             // into both fields, so the entry disappears instead of turning grey when one flag is
             // missing, although its design state is kOn.
             const bool shown = r.HasArea && r.AgentFlag && r.ElevatedAccess;
             return TActionState{shown, shown};
         },
         kOn},
        // Routing
        {"actOpenHours", "&Opening hours", kRouting, "", false, 0, "TOpenHourForm",
         [](R r) {
             // Either schedule right will do, but HasWholeArea applies to both of them because it
             // stands outside the inner parentheses.
             return En(r.HasWholeArea && (Has(r, "scheduleEntrance", rlModify) || Has(r, "scheduleMenu", rlModify)));
         },
         kOn},
        {"actRouting", "&Routing of contacts", kRouting, "", false, 7, "TRoutingFrm", Routing, kOff},
        {"actRoutSearchOrder", "Ro&uting search order", kRouting, "", false, -1, "TRoutSearchOrderFrm",
         [](R r) { return En(r.HasWholeArea && Has(r, "routing", rlOwn)); }, kOff},
        {"actDomains", "&Queues and waiting lists", kRouting, "", false, 10, "TDomainFrm",
         [](R r) { return En(r.HasArea && D(r)); }, kOff},
        {"actDynamicDomains", "&Template queues and waiting lists", kRouting, "", false, -1, "TDynDomainFrm",
         [](R r) { return En(Has(r, "dynamicDomain", rlModify)); }, kOff},
        {"actEscalationConstraints", "&Escalation constraint", kRouting, "", false, -1, "TEscConstrForm",
         [](R r) { return En(Has(r, "escConstraint", rlOwn) || (r.HasWholeArea && Has(r, "routing", rlModify))); },
         kOff},
        {"actEscalationPoints", "Escalation &points", kRouting, "", false, -1, "TEscPointFrm",
         [](R r) { return En(Has(r, "escPoint", rlOwn)); }, kOff},
        {"actEntranceMenuChoice", "Entrances and &menu choices", kRouting, "", false, -1, "TEntrMenuTaskFrm",
         [](R r) { return En(r.HasWholeArea && (Has(r, "entrance", rlOwn) || Has(r, "menu", rlOwn))); }, kOff},
        {"actErrandEscalation", "Es&calation from predefined personal queue", kRouting, "", false, -1,
         "TErrandEscForm", Routing, kOn},
        {"actBorrowAgents", "Temporary &workforce from dialer campaigns", kRouting, "", false, -1,
         "TBorrowAgentsFrm", [](R r) { return En(Campaigns(r).Enabled && r.HasWholeArea && D(r)); }, kOn},
        {"actIVRSchedule", "&Schedules", kRouting, "", true, 9, "TScheduleFrm",
         [](R r) {
             // The second database is required whichever right is held. After that, scheduleIvr
             // needs HasArea, while scheduleIvrGlob does not.
             return En(X(r) && ((r.HasArea && Has(r, "scheduleIvr", rlModify)) ||
                                Has(r, "scheduleIvrGlob", rlModify)));
         },
         kOff},
        {"actDialogFlows", "&Dialogue flows", kRouting, "", false, -1, "TDialogueFrm",
         [](R r) { return En(X(r) && Has(r, "dialogueFlow", rlView)); }, kOff},
        // Routing / Service node configuration
        {"actSnParams", "Call parameters", kRouting, kSn, false, -1, "TCallParamForm",
         [](R r) { return En(X(r) && S(r)); }, kOn},
        {"actSnSideExits", "Side e&xits", kRouting, kSn, false, -1, "TSideExitsForm",
         [](R r) { return En(X(r) && S(r)); }, kOff},
        {"actSnStrategies", "Routing strategies", kRouting, kSn, false, -1, "TRoutingStrategiesForm", ServiceNode,
         kHidden},
        {"actSnGateways", "Gateways", kRouting, kSn, false, -1, "TGatewayForm", ServiceNode, kHidden},
        {"actSnAS", "Automatic services", kRouting, kSn, false, -1, "TAutoSvcForm", ServiceNode, kHidden},
        {"actSnAccounts", "AppSrv/IVR &accounts", kRouting, kSn, false, -1, "TSNAccountForm", ServiceNode, kHidden},
        {"actSnRouting", "Quor &routings", kRouting, kSn, false, -1, "TQuorRouteForm", ServiceNode, kHidden},
        {"actSnServers", "Quor &servers", kRouting, kSn, false, -1, "TQuorSvrForm", ServiceNode, kHidden},
        {"actSnQueues", "Queues for park/re-queue/transfer", kRouting, kSn, false, -1, "TQuorQueueForm",
         ServiceNode, kHidden},
        {"actSipTrunks", "SIP trunks", kRouting, kSn, false, -1, "TSipTrunkForm", ServiceNode, kHidden},
        {"actDirectRouting", "Direct routing prefixes", kRouting, kSn, false, -1, "TDirectRoutingForm",
         [](R r) {
             // Starts from the common service-node state and narrows only Enabled. Without HasArea
             // an otherwise available entry becomes {false, true}, so it stays visible but greyed
             // out.
             TActionState s = ServiceNode(r);
             s.Enabled = s.Enabled && r.HasArea;
             return s;
         },
         kHidden},
        {"actQueryCallUrls", "&URLs for external query calls", kRouting, kSn, false, -1, "TQueryCallExtUrlsForm",
         ServiceNode, kHidden},
        // Organise
        {"actProvision", "&Provisioning", kOrganise, "", false, -1, "TProvisionForm",
         [](R r) {
             // M demands a Multitenant of exactly 1, so the entry stays hidden while the value is
             // unknown. Enabled and visible always agree here.
             const bool on = M(r) && r.ElevatedAccess && r.AgentFlag;
             return TActionState{on, on};
         },
         kHidden},
        {"actOrgAreas", "&Organisation areas", kOrganise, "", false, -1, "TOrgAreaFrm",
         [](R r) { return En(Has(r, "orgArea", rlOwn)); }, kOff},
        {"actSubAreas", "&Subareas", kOrganise, "", false, -1, "TSubAreaFrm",
         [](R r) { return En(Has(r, "subArea", rlOwn)); }, kOff},
        {"actRoles", "&Access roles", kOrganise, "", false, -1, "TRoleFrm",
         [](R r) { return En(Has(r, "role", rlView)); }, kOff},
        {"actGroupsAndSkills", "&Groups and skills", kOrganise, "", false, -1, "TGroupAndSkillFrm",
         [](R r) { return En(r.HasArea && Has(r, "groupSkill", rlOwn)); }, kOff},
        {"actConnectionPoints", "&Connection endpoints", kOrganise, "", false, -1, "TConnectionFrm", SysParams,
         kOn},
        {"actUdata", "Contact data, &basic configuration", kOrganise, "", false, -1, "TUdataFrm", Udata, kOff},
        {"actUdataSubset", "Contact data, per contact &type", kOrganise, "", false, -1, "TUdataSubsetFrm", Udata,
         kOff},
        {"actUdataExceptions", "Contact data, &exception names", kOrganise, "", false, -1, "TUdataExceptionFrm",
         Awl, kOff},
        {"actValueSet", "Contact data, &value sets", kOrganise, "", false, -1, "TValueSetFrm",
         [](R r) { return En(r.HasWholeArea && Has(r, "valueSet", rlOwn)); }, kOn},
        {"actSysParam", "S&ystem parameters", kOrganise, "", true, -1, "TParamFrm:ovr",
         [](R r) { return En(P(r) || Has(r, "security", rlModify)); }, kOff},
        // Statistics
        {"actThresholds", "Thresholds for &Service levels", kStatistics, "", false, -1, "TServiceLevelFrm",
         [](R r) {
             // Three independent ways in, each with its own area condition: sLevOrgArea needs
             // HasWholeArea, the queue right needs HasArea, and dynamicDomain needs neither.
             return En((r.HasWholeArea && Has(r, "sLevOrgArea", rlModify)) || (r.HasArea && D(r)) ||
                       Has(r, "dynamicDomain", rlModify));
         },
         kOff},
        {"actErrand", "&Task types", kStatistics, "", false, -1, "TEntrMenuTaskFrm:errand",
         [](R r) { return En(r.HasWholeArea && Has(r, "errand", rlOwn)); }, kOff},
        {"actTaskEval", "Tas&k type assignment for e-mail and work item", kStatistics, "", false, -1,
         "TTaskEvalForm", [](R r) { return En(r.HasArea); }, kOn},
        {"actSysParamStat", "System &parameters", kStatistics, "", true, -1, "TParamFrm:stat", SysParams, kOff},
        // Help
        {"actAbout", "&About Quor Admin", kHelp, "", false, -1, "TAboutFrm", nullptr, kOn},
    };
    return a;
}

} // namespace

// Callers get a reference to the one list, not a copy. Since the list is const and never rebuilt,
// pointers to its elements stay valid for as long as the static lives.
const std::vector<TAdminActionDef> &AdminActions()
{
    // Built on the first call; C++ guarantees that the initialisation runs once even if several
    // threads arrive together.
    static const std::vector<TAdminActionDef> actions = BuildActions();
    return actions;
}

// Looks an action up by its exact, case-sensitive name with a linear scan. The result points into
// the shared table, so the caller must not delete it, and must check for null, which is what an
// unknown name gives.
const TAdminActionDef *FindAdminAction(const QString &name)
{
    for (const TAdminActionDef &d : AdminActions()) {
        if (name == QLatin1String(d.Name)) {
            return &d;
        }
    }
    return nullptr;
}

// The order of this list is written out here and does not follow from the table. A new menu needs
// both a caption constant and a place in this list. The texts keep their ampersands, so they can
// be compared directly with an entry's menu field.
QStringList AdminMenus()
{
    return {QString::fromLatin1(kFile),       QString::fromLatin1(kUser),    QString::fromLatin1(kAgentApp),
            QString::fromLatin1(kMedia),      QString::fromLatin1(kRouting), QString::fromLatin1(kOrganise),
            QString::fromLatin1(kStatistics), QString::fromLatin1(kHelp)};
}

// Computes everything afresh from the input and keeps nothing between calls, so it must be called
// again when the rights or the connection change. The hash has no menu order; order comes from
// AdminActions. Besides the actions it holds two extra keys, for the service-node submenu and the
// help item.
QHash<QString, TActionState> AdminActionStates(const TAdminRightsInput &in)
{
    QHash<QString, TActionState> states;
    for (const TAdminActionDef &d : AdminActions()) {
        // A rule replaces the design state altogether. For example, actFAQ is kOn by design but
        // comes out as {false, true} without answerPortal at modify.
        states.insert(QString::fromLatin1(d.Name), d.Rule ? d.Rule(in) : d.Design);
    }
    // The service-node submenu: hidden and disabled unless X; then shown and enabled exactly with
    // dialogueFlow at modify.
    const bool sn = in.SecondDbConfigured && in.Has(QStringLiteral("dialogueFlow"), rlModify);
    // The submenu is decided apart from its entries. With a second database but dialogueFlow only
    // at view, the submenu is hidden even though actSnParams reports itself visible;
    // actDialogFlows, which lies outside the submenu, is still enabled.
    states.insert(QString::fromLatin1(ServiceNodeMenuKey), TActionState{sn, sn});
    // Stays visible in every case and is merely greyed out when HelpAddress is false.
    states.insert(QString::fromLatin1(HelpItemKey), TActionState{in.HelpAddress, true});
    return states;
}

// Action names in button order, with "-" between the groups. The dash is not an action, so
// FindAdminAction gives null for it and a caller must treat it separately. The names are plain
// text: a misspelt one is not caught by the compiler.
QStringList AdminToolBar()
{
    return {QStringLiteral("actUserAccounts"),
            QStringLiteral("actUserSkillAndGroup"),
            QStringLiteral("actPhonebookAdmin"),
            QStringLiteral("-"),
            QStringLiteral("actLocationAndAccess"),
            QStringLiteral("actExtentions"),
            QStringLiteral("-"),
            QStringLiteral("actOpenHours"),
            QStringLiteral("actRouting"),
            QStringLiteral("actDomains"),
            QStringLiteral("actIVRSchedule"),
            QStringLiteral("-"),
            QStringLiteral("actSendMessage"),
            QStringLiteral("actLoginMessage")};
}

// Turns a menu caption into plain text: a single ampersand is dropped and a doubled one becomes
// one literal ampersand. "R&&D &log" gives "R&D log". An empty caption gives an empty text.
QString StripHotKey(const QString &caption)
{
    QString out;
    // The result can only be as long as the caption or shorter, so this one reservation is enough.
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char('&')) {
            // The length is tested first because reading past the end with at() is not allowed. An
            // ampersand in last place therefore counts as single and is dropped.
            if (i + 1 < caption.size() && caption.at(i + 1) == QLatin1Char('&')) {
                out += QLatin1Char('&');
                // Steps over the second ampersand of the pair, which would otherwise be read as
                // the start of a new mark. With "&&&File" the first two give "&" and the third is
                // dropped, leaving "&File".
                ++i;
            }
            // Skips only the mark itself; the letter after it is copied on the next turn of the
            // loop.
            continue;
        }
        out += caption.at(i);
    }
    return out;
}

// Gives one of three results: a fixed sentence for the address book, an empty text for actions not
// in the list, or the caption without hot key and trailing dots.
QString AdminActionHint(const TAdminActionDef &def)
{
    // These are the toolbar's actions except actPhonebookAdmin, plus actANumbers. The list is kept
    // by hand, so an action added to AdminToolBar has an empty hint until its name is added here
    // as well.
    static const QStringList withHint = {
        QStringLiteral("actLocationAndAccess"), QStringLiteral("actExtentions"),
        QStringLiteral("actUserAccounts"),      QStringLiteral("actUserSkillAndGroup"),
        QStringLiteral("actSendMessage"),       QStringLiteral("actLoginMessage"),
        QStringLiteral("actRouting"),           QStringLiteral("actIVRSchedule"),
        QStringLiteral("actOpenHours"),         QStringLiteral("actDomains"),
        QStringLiteral("actANumbers")};
    const QString name = QString::fromLatin1(def.Name);
    // Must come before the list test, since this name is not in the list and would otherwise get
    // an empty hint.
    if (name == QLatin1String("actPhonebookAdmin")) {
        return QStringLiteral("Administrate address book.");
    }
    if (!withHint.contains(name)) {
        return {};
    }
    // For actSendMessage the caption "Send &message..." first becomes "Send message...", and
    // cutting the three dots below leaves "Send message".
    QString hint = StripHotKey(QString::fromLatin1(def.Caption));
    // Matches three separate full stops, as the captions are written; a single ellipsis character
    // would be left in place.
    if (hint.endsWith(QLatin1String("..."))) {
        hint.chop(3);
    }
    return hint;
}
