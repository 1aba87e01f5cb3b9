#pragma once

// A tab bar (or a tab widget) has moved to the tab clicked before it tells the window, which then asks
// whether the tab it showed may be left (its unsaved changes, a value still refused). While the window
// judges, the tab being left is shown again, its page too: the question is asked about what is on
// screen. The tab asked for is shown again only when Judge allows leaving; either way the bar and the
// tab widget tell nobody of these moves.
//
//     connect(tcTabs, &QTabBar::currentChanged, this, [this](int Index) {
//         if (Index != FTab && !AskLeavingTab(tcTabs, FTab, [this] { return AskSave(); }))
//             return;                       // still on FTab
//         ...                               // the new tab
//     });

#include <functional>

class QTabBar;
class QTabWidget;

bool AskLeavingTab(QTabBar *Bar, int Old, const std::function<bool()> &Judge);
bool AskLeavingTab(QTabWidget *Tabs, int Old, const std::function<bool()> &Judge);
