/*
 * Loads the default client settings of one organisation area, lets callers read and edit them by
 * list key, and sends them back singly, by group or all in one transaction. FillFromDB has to run
 * first: it reads the settings along with the guides and portals whose ids some of them hold.
 * Edits wait in the TSettings objects until SaveAll or Propagate turns them into server calls
 * through CsInvoke, which throws on failure. The static tables are tied together by position: a
 * key's place in the catalogue is its number, and a row's place in CsBuildGroups is the group
 * number that PropagateGroup and GroupPairs work with.
 */
#include "clientsettings.h"

#include "agentapp/faqportal.h"
#include "agentapp/guide.h"
#include "base/exceptions.h"
#include "base/logger.h"
#include "base/provider.h"
#include "base/providerdataset.h"
#include "base/textutils.h"
#include "connection/appsrvroad.h"
#include "model/appsrvwrite.h"
#include "model/modelsession.h"
#include "model/orgarea.h"

#include <algorithm>

namespace {

const QString CsModule = QStringLiteral("TSettingsList");
// Compared exactly in ListKey, so only this spelling of gui_type earns a key the "p:" prefix; a
// row with another text is listed under its plain key name.
const QString CsPellor = QStringLiteral("pellorAgent");

// The late-bound call of one setting: the arguments after the active user as name, value pairs.
void CsInvoke(TSettings *Setting, const QString &Method, const QString &Operation, const QVariantList &Pairs)
{
    // Only the values at the odd indexes go to the server, so their order in Pairs is the order of
    // the arguments; the names serve the error text. {"orgarea_name", "A", "key_name", "guide"}
    // sends "A" and then "guide".
    TAppSrvArgs args;
    for (qsizetype i = 1; i < Pairs.size(); i += 2)
        args << TAppSrvArg(Pairs.at(i));
    // Built before the call so that each throw below can report the parameters; the active user is
    // put in front here because Pairs leaves it out.
    const QString params =
        ArgsToText(QVariantList{QStringLiteral("active_user"), ModelSession().ActiveUser()} + Pairs);
    // Failure comes in two forms, an exception or a nonzero return code. Both leave as
    // ERQDatabaseException with the setting, operation and parameters attached, so callers need no
    // check of their own.
    int code = 0;
    try {
        code = ModelSession().AppServerInvoke(Method, args);
    } catch (const ERQDatabaseException &e) {
        // Handlers are tried in order, so the specific type stands first; this one carries the
        // original error code and message over into the new exception.
        throw ERQDatabaseException::CreateWithText(e.ErrorCode(), e.Message(), Setting->ClassName(), Operation,
                                                   Method, params, Setting);
    } catch (const std::exception &e) {
        throw ERQDatabaseException::CreateFromException(e, Setting->ClassName(), Operation, Method, params, Setting);
    }
    if (code != 0)
        throw ERQDatabaseException::CreateByCode(code, Setting->ClassName(), Operation, Method, params, Setting);
}

// Makes each number its own stored and shown text, so 15 becomes {"15", "15", 15}, and keeps the
// order of the arguments.
TSettingValueTable CsNumbers(std::initializer_list<int> Numbers)
{
    TSettingValueTable t;
    for (int n : Numbers)
        t << TSettingValue{QString::number(n), QString::number(n), n};
    return t;
}

// One source row of a group, before its key numbers are worked out. The group number is not
// stored: it is the row's position in the list, counted from 1.
struct TCsGroupRow
{
    const char *Name;
    QStringList Keys;
    bool Conditional = false;
};

// Runs once, from the static in SettingGroup. PropagateGroup and GroupPairs test for 29 and 33 by
// number, so a new row belongs at the end, with SettingGroupCount raised to match; a row inserted
// earlier would shift the numbers of those after it.
QList<TSettingGroup> CsBuildGroups()
{
    const auto k = [](std::initializer_list<const char *> names) {
        QStringList l;
        for (const char *n : names)
            l << QString::fromLatin1(n);
        return l;
    };
    // In the conditional rows the key order carries meaning, as GroupPairs takes neighbours as
    // pairs: an on/off key with its delay, or a mode key with its expand key. Group 33 starts with
    // the portal key, which has no partner.
    const QList<TCsGroupRow> rows = {
        {"Show contact data automatically", k({"auto_contactdata"})},
        {"Show contact data automatically",
         k({"p:auto_cd_in", "p:auto_cd_callback", "p:auto_cd_chat", "p:auto_cd_cons_in", "p:auto_cd_cons_out",
            "p:auto_cd_ivr", "p:auto_cd_out", "p:auto_cd_email", "p:auto_cd_camp"})},
        {"Flashing button", k({"flash_tl"})},
        {"Sound signal", k({"sound_tl"})},
        {"Sound signal", k({"p:sound_tl"})},
        {"Activate Quor Agent on incoming contact", k({"auto_activate_tl"})},
        {"Always on top", k({"always_on_top"})},
        {"Continue enquiry until ready agent is found", k({"inq_await_ready"})},
        {"Open address book expanded", k({"phb_collapsed"})},
        {"Mute at enquiry", {}},
        {"Mute at enquiry", k({"p:mute_at_inquiry"})},
        {"Use Ravelto to call and send message", k({"use_wj_to_call"})},
        {"Maximise support functions automatically", k({"auto_max_supfun"})},
        {"Fit height to displayed support functions", k({"auto_min_supfunc"})},
        {"Number of support functions to display", k({"max_vis_sup_func"})},
        {"Number of chats to display", k({"max_vis_chat_pan"})},
        {"Address books to search in", k({"wj_phonebooks"})},
        {"Address books to search in", k({"p:wj_phonebooks"})},
        {"Show received mail as plain text", k({"email_read_plain"})},
        {"Open reply when accepting mail", k({"email_open_reply"})},
        {"Close contact when reply is sent", k({"email_auto_end"})},
        {"Compose new mail in", k({"email_comp_fmt"})},
        {"Quote original text on reply", k({"email_incl_orig"})},
        {"Signature", k({"email_signature"})},
        {"Signature", k({"p:email_signature"})},
        {"Screen Pop",
         k({"pop_manual", "pop_before_answ", "pop_after_answ", "pop_contact_act", "pop_contact_drop",
            "pop_end_contact"})},
        {"Screen Pop",
         k({"p:pop_manual", "p:pop_before_answ", "p:pop_after_answ", "p:pop_contact_act", "p:pop_contact_drop",
            "p:pop_end_contact"})},
        {"Answer/accept contacts automatically",
         k({"acc_call_inc_q", "acc_call_inc_wl", "acc_email_inc_q", "acc_email_inc_wl", "acc_call_out_q",
            "acc_call_out_wl", "acc_call_camp_q", "acc_call_camp_wl", "acc_chat_inc_q", "acc_chat_inc_wl",
            "acc_delay_ciq", "acc_delay_ciwl", "acc_delay_eiq", "acc_delay_eiwl", "acc_delay_coq", "acc_delay_cowl",
            "acc_delay_ccq", "acc_delay_ccwl", "acc_delay_chiq", "acc_delay_chiwl"})},
        {"Answer/accept contacts automatically",
         k({"p:acc_call_inc_q", "p:acc_delay_ciq", "p:acc_call_out_q", "p:acc_delay_coq", "p:acc_call_out_wl",
            "p:acc_delay_cowl", "p:acc_call_camp_q", "p:acc_delay_ccq", "p:acc_call_camp_wl", "p:acc_delay_ccwl",
            "p:acc_chat_inc_q", "p:acc_delay_chiq", "p:acc_email_inc_q", "p:acc_delay_eiq"}),
         true},
        {"Minimise Quor Agent", k({"deact_on_accept", "deact_on_end"})},
        {"Auto-search in guide", k({"guide", "guide_before_ans"})},
        {"Auto-search in Quor Knowledge", k({"rqans_portal", "rqans_call_inc", "rqans_call_out", "rqans_chat_inc"})},
        {"Quor Knowledge",
         k({"p:rqans_portal", "p:rqans_call_inc", "p:rqans_exp_ivr", "p:rqans_call_out", "p:rqans_exp_cb",
            "p:rqans_call_camp", "p:rqans_exp_camp", "p:rqans_email_inc", "p:rqans_exp_email", "p:rqans_chat_inc",
            "p:rqans_exp_chat"}),
         true},
        {"Auto-search in Interaction View", k({"iv_act_bef_ans", "iv_act_aft_ans"})},
        {"Activate after automatic pause", k({"paus_time_delfai", "paus_time_noansw"})},
        {"Activate after automatic pause", k({"p:paus_time_delfai", "p:paus_time_noansw"})},
        {"Remember Login specific queues", k({"q_logout_memory"})},
        {"Show queue status info", k({"tray_q_info", "tray_q_info_flsh"})},
        {"Handle Quor calls in", k({"pref_terminal"})},
        {"Handle Quor calls in", k({"p:pref_terminal"})},
        {"Web browser for co-browsing", k({"pref_ext_browser"})},
        {"Auto-verify dialer connection", k({"auto_ok_dialer"})},
        {"Auto-verify dialer connection", k({"p:auto_ok_dialer"})},
        {"Notify on callback appointment", k({"p:alert_wl_cb_appt"})},
        {"Automatic search for interactions",
         k({"p:iv_call_inc", "p:iv_exp_ivr", "p:iv_call_out", "p:iv_exp_cb", "p:iv_call_camp", "p:iv_exp_camp",
            "p:iv_email_inc", "p:iv_exp_email", "p:iv_chat_inc", "p:iv_exp_chat"}),
         true},
    };
    QList<TSettingGroup> groups;
    for (const TCsGroupRow &row : rows) {
        TSettingGroup g;
        g.Name = QString::fromLatin1(row.Name);
        g.Keys = row.Keys;
        g.Conditional = row.Conditional;
        // KeySet only gets keys with a catalogue number. "p:auto_cd_email" is not in the
        // catalogue, gets 0 and sets no bit, yet stays in Keys and can be propagated. Numbers have
        // to stay below 120, or bitset::set throws.
        for (const QString &key : row.Keys)
            if (const int n = SettingKeyNumber(key))
                g.KeySet.set(size_t(n));
        groups << g;
    }
    return groups;
}

} // namespace

// ---- Tables -----------------------------------------------------------------------------------------

QString SettingGuiType(TSettingTargetType Target)
{
    return Target == stPellorAgent ? CsPellor : QStringLiteral("classic");
}

QString SettingKeyPrefix(TSettingTargetType Target)
{
    // Must agree with TSettings::ListKey, which derives the prefix from the gui_type text instead
    // of the target; if the two differed, lookups such as FAQPortal would miss their setting.
    return Target == stPellorAgent ? QStringLiteral("p:") : QString();
}

QString PopModeText(TPopMode Mode)
{
    switch (Mode) {
    case pmMin:
        return QStringLiteral("Search");
    case pmExp:
        return QStringLiteral("Search and show");
    case pmNone:
        break;
    }
    // Reached by pmNone and also by a number outside the enum, since the switch has no default.
    return QStringLiteral("No search");
}

TPopMode PopModeFromValues(const QString &ModeValue, const QString &ExpandValue)
{
    // Any mode but "before" ends here, "after" included, and the expand value is then ignored:
    // ("never", "on") gives pmNone.
    if (ModeValue != QLatin1String("before"))
        return pmNone;
    return ExpandValue == QLatin1String("on") ? pmExp : pmMin;
}

// Inverse of PopModeFromValues for the three modes: pmExp gives ("before", "on"), which reads back
// as pmExp. For pmNone the expand value is "off" as well, so storing both leaves no old "on"
// behind.
QPair<QString, QString> PopModeValues(TPopMode Mode)
{
    switch (Mode) {
    case pmMin:
        return {QStringLiteral("before"), QStringLiteral("off")};
    case pmExp:
        return {QStringLiteral("before"), QStringLiteral("on")};
    case pmNone:
        break;
    }
    return {QStringLiteral("never"), QStringLiteral("off")};
}

// The rows must stay in the order of the contact kinds, since PropagateGroup passes the kind as
// the index.
const TPopKindKeys &PopKindKeys(int Kind)
{
    static const TPopKindKeys keys[PopKindCount] = {
        {QStringLiteral("p:iv_call_inc"), QStringLiteral("p:iv_exp_ivr"), QStringLiteral("p:rqans_call_inc"),
         QStringLiteral("p:rqans_exp_ivr")},
        {QStringLiteral("p:iv_call_out"), QStringLiteral("p:iv_exp_cb"), QStringLiteral("p:rqans_call_out"),
         QStringLiteral("p:rqans_exp_cb")},
        {QStringLiteral("p:iv_call_camp"), QStringLiteral("p:iv_exp_camp"), QStringLiteral("p:rqans_call_camp"),
         QStringLiteral("p:rqans_exp_camp")},
        {QStringLiteral("p:iv_email_inc"), QStringLiteral("p:iv_exp_email"), QStringLiteral("p:rqans_email_inc"),
         QStringLiteral("p:rqans_exp_email")},
        {QStringLiteral("p:iv_chat_inc"), QStringLiteral("p:iv_exp_chat"), QStringLiteral("p:rqans_chat_inc"),
         QStringLiteral("p:rqans_exp_chat")},
    };
    // Kind is clamped, not rejected: -1 gives the IVR row and 7 the chat row. The index stays
    // inside the array, and the caller gets no sign that the kind was out of range.
    return keys[std::clamp(Kind, 0, PopKindCount - 1)];
}

const TSettingValueTable &PortalSearchModes()
{
    // Built on first use and kept until the program ends, so the reference, and the pointers that
    // FindStored or FindNumber take from it, stay valid. The tables below work the same way.
    static const TSettingValueTable t = {{QStringLiteral("never"), QStringLiteral("Never"), 0},
                                         {QStringLiteral("before"), QStringLiteral("Before accept"), 1},
                                         {QStringLiteral("after"), QStringLiteral("After accept"), 2}};
    return t;
}

const TSettingValueTable &MailFormats()
{
    static const TSettingValueTable t = {{QStringLiteral("plain_text"), QStringLiteral("Plain text"), 0},
                                         {QStringLiteral("html"), QStringLiteral("HTML"), 1}};
    return t;
}

const TSettingValueTable &QuoteOnReply()
{
    static const TSettingValueTable t = {{QStringLiteral("not"), QStringLiteral("No"), 0},
                                         {QStringLiteral("before"), QStringLiteral("First"), 1},
                                         {QStringLiteral("after"), QStringLiteral("After"), 2}};
    return t;
}

const TSettingValueTable &PreferredTerminals()
{
    // Stored and shown texts are independent: "snom" appears as "Desktop phone". The numbers start
    // at 1 here, so FindNumber returns null for 0, unlike with the tables that start at 0.
    static const TSettingValueTable t = {{QStringLiteral("softphone"), QStringLiteral("Softphone"), 1},
                                         {QStringLiteral("mobile"), QStringLiteral("Mobile"), 2},
                                         {QStringLiteral("snom"), QStringLiteral("Desktop phone"), 3},
                                         {QStringLiteral("skypeForBusiness"), QStringLiteral("Teams"), 4},
                                         {QStringLiteral("webSoftphone"), QStringLiteral("Tavrello"), 5}};
    return t;
}

const TSettingValueTable &CoBrowsers()
{
    static const TSettingValueTable t = {{QStringLiteral("default"), QStringLiteral("Windows default browser"), 0},
                                         {QStringLiteral("chrome"), QStringLiteral("Google Chrome"), 1},
                                         {QStringLiteral("explorer"), QStringLiteral("Internet Explorer"), 2},
                                         {QStringLiteral("firefox"), QStringLiteral("Mozilla Firefox"), 3}};
    return t;
}

const TSettingValueTable &QueueMemories()
{
    static const TSettingValueTable t = {{QStringLiteral("never"), QString(), 0},
                                         {QStringLiteral("always"), QStringLiteral("Always"), 1},
                                         {QStringLiteral("temporarily"), QStringLiteral("During current session"), 2}};
    return t;
}

const TSettingValueTable &AnswerDelays()
{
    // The steps widen after 10, so a stored "12" has no entry and FindStored returns null for it.
    static const TSettingValueTable t = CsNumbers({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 20, 25});
    return t;
}

const TSettingValueTable &PauseTimes()
{
    // Stored text and number are in seconds throughout, while the shown text changes unit: m = 45
    // gives {"2700", "45 min", 2700}. The three parts join in ascending order without doubles: 30
    // is followed by 60, and 2700 by 3600.
    static const TSettingValueTable t = [] {
        TSettingValueTable p;
        for (int s : {0, 5, 10, 15, 30})
            p << TSettingValue{QString::number(s), QStringLiteral("%1 s").arg(s), s};
        for (int m : {1, 2, 3, 4, 5, 10, 15, 30, 45})
            p << TSettingValue{QString::number(m * 60), QStringLiteral("%1 min").arg(m), m * 60};
        p << TSettingValue{QStringLiteral("3600"), QStringLiteral("1 h"), 3600};
        return p;
    }();
    return t;
}

// Compares the text exactly and returns the first match, so "05" does not find "5". The pointer
// leads into Table itself and is good only while that table lives unchanged.
const TSettingValue *FindStored(const TSettingValueTable &Table, const QString &Stored)
{
    for (const TSettingValue &v : Table)
        if (v.Stored == Stored)
            return &v;
    return nullptr;
}

// Same lifetime rule as FindStored. In PauseTimes, 60 finds the entry shown as "1 min", while 20
// gives null.
const TSettingValue *FindNumber(const TSettingValueTable &Table, int Number)
{
    for (const TSettingValue &v : Table)
        if (v.Number == Number)
            return &v;
    return nullptr;
}

const QStringList &SettingKeys()
{
    // The position is the key's number: "auto_contactdata" is 1, "p:sound_tl" is 4. Inserting or
    // moving an entry renumbers those behind it, and with them the KeySet bits of the groups.
    static const QStringList keys = {
        "auto_contactdata",  "flash_tl",           "sound_tl",          "p:sound_tl",        "auto_activate_tl",
        "always_on_top",     "inq_await_ready",    "phb_collapsed",     "mute_at_inquiry",   "p:mute_at_inquiry",
        "use_wj_to_call",    "auto_max_supfun",    "auto_min_supfunc",  "max_vis_sup_func",  "max_vis_chat_pan",
        "wj_phonebooks",     "p:wj_phonebooks",    "email_read_plain",  "email_open_reply",  "email_auto_end",
        "email_comp_fmt",    "email_incl_orig",    "email_signature",   "p:email_signature", "pop_manual",
        "p:pop_manual",      "pop_before_answ",    "p:pop_before_answ", "pop_after_answ",    "p:pop_after_answ",
        "pop_contact_act",   "p:pop_contact_drop", "pop_contact_drop",  "p:pop_contact_act", "pop_end_contact",
        "p:pop_end_contact", "auto_call_answer",   "acc_call_inc_q",    "p:acc_call_inc_q",  "acc_call_inc_wl",
        "acc_email_inc_q",   "p:acc_email_inc_q",  "acc_email_inc_wl",  "acc_call_out_q",    "p:acc_call_out_q",
        "acc_call_out_wl",   "p:acc_call_out_wl",  "acc_call_camp_q",   "p:acc_call_camp_q", "acc_call_camp_wl",
        "p:acc_call_camp_wl", "acc_chat_inc_q",    "p:acc_chat_inc_q",  "acc_chat_inc_wl",   "acc_delay_ciq",
        "p:acc_delay_ciq",   "acc_delay_ciwl",     "p:acc_delay_ciwl",  "acc_delay_eiq",     "p:acc_delay_eiq",
        "acc_delay_eiwl",    "acc_delay_coq",      "p:acc_delay_coq",   "acc_delay_cowl",    "p:acc_delay_cowl",
        "acc_delay_ccq",     "p:acc_delay_ccq",    "acc_delay_ccwl",    "p:acc_delay_ccwl",  "acc_delay_chiq",
        "p:acc_delay_chiq",  "acc_delay_chiwl",    "p:acc_delay_chiwl", "deact_on_accept",   "deact_on_end",
        "informationPop",    "guide",              "guide_before_ans",  "rqans_portal",      "p:rqans_portal",
        "rqans_call_inc",    "p:rqans_call_inc",   "rqans_call_out",    "p:rqans_call_out",  "rqans_call_camp",
        "p:rqans_call_camp", "rqans_chat_inc",     "p:rqans_chat_inc",  "p:rqans_email_inc", "iv_act_bef_ans",
        "iv_act_aft_ans",    "paus_time_noansw",   "p:paus_time_noansw", "paus_time_delfai", "p:paus_time_delfai",
        "q_logout_memory",   "tray_q_info",        "tray_q_info_flsh",  "pref_terminal",     "p:pref_terminal",
        "pref_ext_browser",  "p:auto_cd_callback", "p:auto_cd_chat",    "p:auto_cd_cons_in", "p:auto_cd_cons_out",
        "p:auto_cd_in",      "p:auto_cd_ivr",      "p:auto_cd_out",     "p:auto_cd_camp",    "auto_ok_dialer",
        "p:auto_ok_dialer",  "p:alert_wl_cb_appt", "p:iv_call_inc",     "p:iv_call_out",     "p:iv_call_camp",
        "p:iv_chat_inc",     "p:iv_email_inc"};
    return keys;
}

int SettingKeyNumber(const QString &ListKey)
{
    // indexOf gives -1 for an unknown key, which becomes 0; that is why CsBuildGroups can use the
    // number itself as its test.
    return int(SettingKeys().indexOf(ListKey)) + 1;
}

const TSettingGroup &SettingGroup(int Number)
{
    static const QList<TSettingGroup> groups = CsBuildGroups();
    static const TSettingGroup none;
    // Group numbers start at 1, list indexes at 0. For 0 or 46 the caller gets the static empty
    // group, which is not conditional and has no keys, so PropagateGroup sends nothing.
    if (Number < 1 || Number > groups.size())
        return none;
    return groups.at(Number - 1);
}

QList<QPair<QString, QString>> GroupPairs(int Number)
{
    QList<QPair<QString, QString>> pairs;
    const TSettingGroup &g = SettingGroup(Number);
    if (!g.Conditional)
        return pairs;
    // Group 33 has 11 keys: the portal key forms a pair with an empty second key, and pairing goes
    // on from index 1, giving (1, 2) to (9, 10), six pairs in all. Without the shift the portal
    // key would take the first mode key as its partner and upset all later pairs.
    int i = 0;
    if (Number == 33) {
        pairs << qMakePair(g.Keys.first(), QString());
        i = 1;
    }
    // The bound leaves out a last key without a partner. The 14 keys of group 29 give 7 pairs, the
    // 10 of group 45 give 5.
    for (; i + 1 < g.Keys.size(); i += 2)
        pairs << qMakePair(g.Keys.at(i), g.Keys.at(i + 1));
    return pairs;
}

// ---- TSettings --------------------------------------------------------------------------------------

TSettings::TSettings(const QString &KeyName, const QString &Value, const QString &GuiType, TRQObject *OrgArea)
    : TRQObject(Value, ListKey(KeyName, GuiType), OrgArea, KeyName, true), FGuiType(GuiType), FKeyName(KeyName)
{
}

// The constructor makes this the object's database name, which FindSetting compares, so settings
// of both clients with the same key_name can share one list: ("sound_tl", "classic") gives
// "sound_tl", ("sound_tl", "pellorAgent") gives "p:sound_tl".
QString TSettings::ListKey(const QString &KeyName, const QString &GuiType)
{
    return GuiType == CsPellor ? QStringLiteral("p:") + KeyName : KeyName;
}

void TSettings::ChangeInDB()
{
    // The server gets the plain key name plus the gui_type, not the list key. CsInvoke throws on
    // failure, so the log entry below follows only a successful change. SetSaved is left to the
    // caller, which lets SaveAll wait for its commit.
    CsInvoke(this, QStringLiteral("AClientSettingsChangeDefault"), QStringLiteral("ChangeInDB"),
             {QStringLiteral("orgarea_name"), OrgName(), QStringLiteral("key_name"), FKeyName,
              QStringLiteral("gui_type"), FGuiType, QStringLiteral("value"), Value()});
    ModelSession().AddAdminLog(this, OrgName(), false, GetLogName(), GetLogGuiDescription(), QStringLiteral("modify"),
                               GetCategory(), GetLogClassName());
}

void TSettings::Propagate()
{
    // The propagate call carries no value, so an edit still held here has to be stored first.
    // SetSaved follows at once because that change has been made even if the propagate call then
    // fails.
    if (IsChanged()) {
        ChangeInDB();
        SetSaved();
    }
    CsInvoke(this, QStringLiteral("AClientSettingsPropagate"), QStringLiteral("Propagate"),
             {QStringLiteral("orgarea_name"), OrgName(), QStringLiteral("key_name"), FKeyName,
              QStringLiteral("gui_type"), FGuiType});
    // Logged as a modification too, but under the category "Propagate", which sets it apart from
    // an entry that ChangeInDB has just written.
    ModelSession().AddAdminLog(this, OrgName(), false, GetLogName(), GetLogGuiDescription(), QStringLiteral("modify"),
                               QStringLiteral("Propagate"), GetLogClassName());
    LogDebug(ClassName(), QStringLiteral("Propagate"), QStringLiteral("Client settings propagated to org area"),
             {OrgName(), DBName()});
}

// ---- TSettingsList ----------------------------------------------------------------------------------

TSettingsList::TSettingsList() : FGuides(std::make_unique<TGuideList>()), FPortals(std::make_unique<TFAQPortalList>())
{
    SetCaseSensitive(true);
}

TSettingsList::~TSettingsList()
{
    // Members are destroyed only after this body, so the guide and portal lists still exist here.
    // The base destructor could no longer reach this class's FreeObjects through a virtual call.
    FreeObjects();
}

void TSettingsList::FreePhonebooks()
{
    // release() gives up ownership first, so the unique_ptr does not delete a list that FreeAll
    // has taken. It also leaves FPhonebooks null, the sign for GetPhonebooks to read again.
    if (FPhonebooks)
        TRQObjectList::FreeAll(FPhonebooks.release());
}

// Pointers and references got earlier from FindSetting, FAQPortal, GetDefaultGuide or
// GetPhonebooks must not be used after this. The guide and portal lists themselves remain for the
// next load.
void TSettingsList::FreeObjects()
{
    TRQObjectList::FreeObjects();
    if (FGuides)
        FGuides->FreeObjects();
    if (FPortals)
        FPortals->FreeObjects();
    FreePhonebooks();
}

void TSettingsList::FillFromDB(TRQObject *OrgArea)
{
    // A reload starts empty; otherwise rows of the earlier area would stay beside the new ones and
    // FindSetting could still return them. Edits not yet saved are lost.
    FreeObjects();
    FArea = OrgArea;
    FGuides->FillFromDB(OrgArea, false);
    FPortals->LoadFromDB(OrgArea);
    try {
        ReadProviderRows(QStringLiteral("cdsClientSettingsGetAllDefault"), TCdsCaller(CsModule),
                         QStringLiteral("FillFromDB"), QStringLiteral("gui_type"),
                         {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("orgarea_name"),
                          TRQObject::SafeDBName(OrgArea)},
                         [this, OrgArea](IProviderDataSet &Row) {
                             // Rows of both clients land in the same list, told apart by the list
                             // key that the constructor derives from key_name and gui_type.
                             Add(new TSettings(Row.FieldValue(QStringLiteral("key_name")).toString(),
                                               Row.FieldValue(QStringLiteral("value")).toString(),
                                               Row.FieldValue(QStringLiteral("gui_type")).toString(), OrgArea));
                         });
    } catch (...) {
        // Drops the rows added before the failure, so callers do not find half the settings.
        FreeObjects();
        throw;
    }
    // The constructor marks each setting as new. Clearing that here lets SaveAll send later edits
    // only, not the values just read.
    for (TRQObject *s : *this)
        s->SetSaved();
}

TSettings *TSettingsList::FindSetting(const QString &ListKey) const
{
    // Returns the first exact match, case included. The cast relies on the list holding nothing
    // but TSettings, which is what FillFromDB adds. The list keeps ownership.
    for (TRQObject *o : *this)
        if (o->DBName() == ListKey)
            return static_cast<TSettings *>(o);
    return nullptr;
}

QString TSettingsList::Value(const QString &ListKey) const
{
    // A missing key and an empty value look the same to the caller; FindSetting tells them apart.
    const TSettings *s = FindSetting(ListKey);
    return s ? s->Value() : QString();
}

void TSettingsList::SetValue(const QString &ListKey, const QString &Value)
{
    // Changes the object in memory only; SaveAll or Propagate sends it.
    if (TSettings *s = FindSetting(ListKey))
        s->SetValue(Value);
}

bool TSettingsList::IsOn(const QString &ListKey) const
{
    const TSettings *s = FindSetting(ListKey);
    // Other texts, "On" and "1" included, count as off.
    return s && s->Value() == QLatin1String("on");
}

void TSettingsList::SetOn(const QString &ListKey, bool On)
{
    SetValue(ListKey, On ? QStringLiteral("on") : QStringLiteral("off"));
}

TFAQPortal *TSettingsList::FAQPortal(TSettingTargetType Target) const
{
    // Each client has its own key, "rqans_portal" or "p:rqans_portal", holding the portal's id. A
    // missing or empty id gives null without a search; a portal that is found still belongs to
    // FPortals.
    const QString id = Value(SettingKeyPrefix(Target) + QStringLiteral("rqans_portal"));
    return id.isEmpty() ? nullptr : FPortals->FindId(id);
}

void TSettingsList::SetFAQPortal(TSettingTargetType Target, TFAQPortal *Portal)
{
    SetValue(SettingKeyPrefix(Target) + QStringLiteral("rqans_portal"), TRQObject::SafeDBName(Portal));
}

TGuide *TSettingsList::GetDefaultGuide() const
{
    // Read from the unprefixed key alone, so unlike the portal the default guide takes no target.
    const QString id = Value(QStringLiteral("guide"));
    return id.isEmpty() ? nullptr : FGuides->FindId(id);
}

void TSettingsList::SetDefaultGuide(TGuide *Guide)
{
    SetValue(QStringLiteral("guide"), TRQObject::SafeDBName(Guide));
}

TRQObjectList &TSettingsList::GetPhonebooks()
{
    if (FPhonebooks)
        return *FPhonebooks;
    auto books = std::make_unique<TRQObjectList>();
    books->Add(new TRQObject(QString(), QStringLiteral("0"), nullptr, QStringLiteral("-Personal phonebook-")));
    // The books depend on the session's current area, not on FArea, and on the moment of the first
    // read: a later change of the session's area shows only after FreeObjects.
    TOrgArea *current = ModelSession().CurrentOrgArea();
    const QString area = TRQObject::SafeDBName(current);
    // The books of the organisation area, then the system's.
    try {
        for (const QString &scope : {QStringLiteral("orgArea"), QStringLiteral("system")}) {
            ReadProviderRows(QStringLiteral("cdsPhonebookGetByScope"), TCdsCaller(CsModule),
                             QStringLiteral("GetPhonebooks"), QString(),
                             {QStringLiteral("active_user"), ModelSession().ActiveUser(),
                              QStringLiteral("phonebook_scope"), scope, QStringLiteral("orgarea_name"), area},
                             [&books](IProviderDataSet &Row) {
                                 books->Add(new TRQObject(
                                     QString(), Row.FieldValue(QStringLiteral("phonebook_id")).toString(), nullptr,
                                     Row.FieldValue(QStringLiteral("gui_description")).toString()));
                             });
        }
    } catch (...) {
        TRQObjectList::FreeAll(books.release());
        throw;
    }
    // Stored only once both scopes have been read, so a failure midway leaves FPhonebooks null and
    // the next call starts over.
    FPhonebooks = std::move(books);
    return *FPhonebooks;
}

void TSettingsList::Propagate(const QString &ListKey)
{
    if (TSettings *s = FindSetting(ListKey))
        s->Propagate();
}

void TSettingsList::PropagateGroup(int Number, const QList<int> &ShownKinds)
{
    const TSettingGroup &group = SettingGroup(Number);
    if (!group.Conditional) {
        // Each key is sent by its own call with no common transaction, so when one throws, those
        // before it have already been propagated. Keys missing from the list are passed over.
        for (const QString &key : group.Keys)
            Propagate(key);
        return;
    }
    if (Number == 29) {
        // The on/off key is sent in either state. With p:acc_call_inc_q "off", p:acc_delay_ciq is
        // not sent.
        for (const auto &pair : GroupPairs(Number)) {
            Propagate(pair.first);
            if (IsOn(pair.first))
                Propagate(pair.second);
        }
        return;
    }
    // The portal key belongs to no contact kind, so it is sent even when ShownKinds is empty.
    if (Number == 33)
        Propagate(group.Keys.first());
    // Looping over the kinds, not over ShownKinds, fixes the order and ignores duplicates and
    // unknown numbers: for group 45, {4, 0, 0, 9} sends p:iv_call_inc, p:iv_exp_ivr, p:iv_chat_inc
    // and p:iv_exp_chat. The expand key goes out whatever the mode is, unlike the delays of group
    // 29.
    for (int kind = 0; kind < PopKindCount; ++kind) {
        if (!ShownKinds.contains(kind))
            continue;
        const TPopKindKeys &keys = PopKindKeys(kind);
        Propagate(Number == 33 ? keys.PortalMode : keys.ViewMode);
        Propagate(Number == 33 ? keys.PortalExpand : keys.ViewExpand);
    }
}

void TSettingsList::SaveAll()
{
    // Stands outside the try block, so a failure to begin is not answered with a rollback; a
    // failed commit is.
    ModelSession().BeginTransaction();
    try {
        for (TRQObject *o : *this)
            if (o->IsChanged())
                o->ChangeInDB();
        ModelSession().CommitTransaction();
    } catch (...) {
        ModelSession().RollbackTransaction();
        throw;
    }
    // Marks are cleared only after the commit. Clearing each one right after its ChangeInDB would
    // hide settings whose change a rollback has undone, and the next SaveAll would skip them.
    for (TRQObject *o : *this)
        o->SetSaved();
}
