// What the users windows share beside the grids' kept layout (shell/kit/gridsformdata.h): the hidden-changes
// warning and question, and tab cycling by key.
#pragma once

#include "shell/kit/gridsformdata.h"

#include <QList>

class QKeyEvent;
class QLabel;
class QTabBar;
class QWidget;
class TRQGridFrame;

// The warning shown beside Apply while the find bar hides unsaved rows (hidden at first).
QLabel *NewHiddenChangesWarning(QWidget *Parent);
// Asked when a window with such hidden rows closes without saving; true to close.
bool DiscardHiddenChanges();
// Ctrl+Tab and Ctrl+Shift+Tab move the tab bar to the next (previous) tab, wrapping round; true when the
// key was one of them and the bar has more than one tab.
bool CycleTabBarByKey(QTabBar *Tabs, const QKeyEvent *Event);
