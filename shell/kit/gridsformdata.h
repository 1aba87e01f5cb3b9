// What a window keeps of its grids between openings for the run of the program: each grid's column
// widths, button-bar state and grid lines, and where a window has one, the width of a side panel and
// whether it was shown.
#pragma once

#include "standardform.h"

#include <QList>

class TRQGridFrame;

class TGridsFormData : public TFormData
{
public:
    struct TGridState
    {
        QList<int> Widths;
        int ButtonBar = -1;
        int GridLines = -1;
    };
    QList<TGridState> Grids;
    int PanelWidth = 0;
    bool PanelShown = false;
};

// Reads the grids' widths, button bars and grid lines into Data.
void ReadGridsLayout(TGridsFormData &Data, const QList<TRQGridFrame *> &Grids);
// Gives the grids their stored widths, button bars and grid lines; false when Data holds none for them
// (the grids keep the widths they were fitted to).
bool ApplyGridsLayout(const TGridsFormData &Data, const QList<TRQGridFrame *> &Grids);
// Every column of the grid as wide as its caption and its widest text, the elastic ones taking the rest.
void FitGridColumns(TRQGridFrame *Grid);
