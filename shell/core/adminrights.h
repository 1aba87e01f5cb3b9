// Admin's main actions: one table row per action (name, caption, place in the menu, tool-bar
// image, the editor it opens) and the rules that enable or show each one from the user's access
// rights, organisation areas and the session's flags. The rules are one pure function of
// TAdminRightsInput, so they can be checked without a session or a display.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// Levels of an access function, rising.
enum TRightLevel { rlExecute = 0, rlView = 1, rlModify = 2, rlOwn = 3 };

// Everything the rules read.
struct TAdminRightsInput
{
    // Highest level granted per access function name (server right names, matched exactly);
    // a missing name grants nothing.
    QHash<QString, int> Rights;
    bool HasArea = false;            // A: the user has at least one organisation area
    bool HasWholeArea = false;       // W: at least one area accessible as a whole
    bool SecondDbConfigured = false; // X
    bool SecondDbSqlServer = false;  // S: configured, connected and of the SQL-server kind
    bool ElevatedAccess = false;     // E
    bool Connected = false;          // C: connected to the central server
    // M: -1 not known yet (system parameters unread), 0 no, 1 yes. Unknown fails closed: neither
    // M nor "not M" holds.
    int Multitenant = -1;
    bool AgentFlag = false;    // G: system-administrator flag of the user's agent data
    bool SingleSignOn = false; // the session uses single sign-on
    bool HelpAddress = false;  // the online-help address is not empty

    bool Has(const QString &name, int level) const
    {
        auto it = Rights.constFind(name);
        return it != Rights.constEnd() && it.value() >= level;
    }
};

struct TActionState
{
    bool Enabled = false;
    bool Visible = true;
    bool operator==(const TActionState &o) const { return Enabled == o.Enabled && Visible == o.Visible; }
};

// One action of the main window.
struct TAdminActionDef
{
    const char *Name;     // "actUserAccounts"
    const char *Caption;  // string-table caption with its hot-key ampersand
    const char *Menu;     // top-level menu caption
    const char *SubMenu;  // submenu caption inside Menu, or ""
    bool SeparatorBefore; // a separator precedes the entry (in its submenu, or in Menu when none)
    int ImageIndex;       // image in the main window's image list, -1 none
    const char *Editor;   // class name of the editor form it opens ("" for the window's own)
    // The rule; null: design state, never changed (always enabled and visible).
    std::function<TActionState(const TAdminRightsInput &)> Rule;
    TActionState Design; // the state before the rules first run
};

// The 87 actions in menu order.
const std::vector<TAdminActionDef> &AdminActions();
const TAdminActionDef *FindAdminAction(const QString &name);
// Top-level menus in order.
QStringList AdminMenus();

// Name of the service-node submenu's pseudo entry and of the Help menu's "Help" item in the
// result of AdminActionStates.
inline constexpr const char *ServiceNodeMenuKey = "mnuServiceNode";
inline constexpr const char *HelpItemKey = "mnuHelp";

// The state of every action (by name), of the service-node submenu and of the "Help" item.
QHash<QString, TActionState> AdminActionStates(const TAdminRightsInput &in);

// The tool bar, left to right; "-" is a separator.
QStringList AdminToolBar();
// The hint of an action: its caption without the hot-key ampersand and without a trailing
// "..." for the actions that show their caption as hint; a fixed text for the address book; empty
// for every other action.
QString AdminActionHint(const TAdminActionDef &def);
// Caption without its hot-key ampersand.
QString StripHotKey(const QString &caption);
