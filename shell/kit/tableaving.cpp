/*
 * Asks whether a tab may be left while that tab shows, through one template for both tab classes.
 */
#include "tableaving.h"

#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>

namespace {

template <class TTabs> bool AskLeaving(TTabs *Tabs, int Old, const std::function<bool()> &Judge)
{
    const int asked = Tabs->currentIndex();
    if (asked != Old && Old >= 0 && Old < Tabs->count()) {
        // Blocks only this object's signals: a QTabWidget's inner bar still signals it, so the
        // page follows.
        const QSignalBlocker block(Tabs);
        Tabs->setCurrentIndex(Old);
    }
    const bool allowed = Judge();
    // Another tab chosen inside Judge stays; otherwise, leaving 1 for 3, true shows 3, false keeps
    // 1.
    if (Tabs->currentIndex() == Old) {
        const QSignalBlocker block(Tabs);
        Tabs->setCurrentIndex(allowed ? asked : Old);
    }
    return allowed;
}

} // namespace

bool AskLeavingTab(QTabBar *Bar, int Old, const std::function<bool()> &Judge)
{
    return AskLeaving(Bar, Old, Judge);
}

bool AskLeavingTab(QTabWidget *Tabs, int Old, const std::function<bool()> &Judge)
{
    return AskLeaving(Tabs, Old, Judge);
}
