// What the users windows keep of their grids between openings for the run of the program: each grid's
// column widths and button-bar state, and where a window has one, the width of a side panel and
// whether it was shown.
#pragma once

#include "shell/kit/standardform.h"

#include <QList>

class QKeyEvent;
class QLabel;
class QTabBar;
class QWidget;
class TRQGridFrame;

class TGridsFormData : public TFormData
{
public:
    struct TGridState
    {
        QList<int> Widths;
        int ButtonBar = -1;
    };
    QList<TGridState> Grids;
    int PanelWidth = 0;
    bool PanelShown = false;
};

// Reads the grids' widths and button bars into Data.
void ReadGridsLayout(TGridsFormData &Data, const QList<TRQGridFrame *> &Grids);
// Gives the grids their stored widths and button bars; false when Data holds none for them (the grids
// keep the widths they were fitted to).
bool ApplyGridsLayout(const TGridsFormData &Data, const QList<TRQGridFrame *> &Grids);
// Every column of the grid as wide as its caption and its widest text, the elastic ones taking the rest.
void FitGridColumns(TRQGridFrame *Grid);

// The warning shown beside Apply while the find bar hides unsaved rows (hidden at first).
QLabel *NewHiddenChangesWarning(QWidget *Parent);
// Asked when a window with such hidden rows closes without saving; true to close.
bool DiscardHiddenChanges();
// Ctrl+Tab and Ctrl+Shift+Tab move the tab bar to the next (previous) tab, wrapping round; true when the
// key was one of them and the bar has more than one tab.
bool CycleTabBarByKey(QTabBar *Tabs, const QKeyEvent *Event);
