/*
 * Copies grid layout into a form's data and back, pairing grids by list position alone, so both
 * calls need the same grids in the same order.
 */
#include "gridsformdata.h"

#include "gridframe.h"

void ReadGridsLayout(TGridsFormData &Data, const QList<TRQGridFrame *> &Grids)
{
    Data.Grids.clear();
    for (TRQGridFrame *grid : Grids) {
        TGridsFormData::TGridState state;
        for (int c = 0; c < grid->ColCount(); ++c)
            state.Widths << grid->ColWidth(c);
        state.ButtonBar = int(grid->GetButtonBar());
        state.GridLines = grid->Gridlines() ? 1 : 0;
        Data.Grids << state;
    }
}

bool ApplyGridsLayout(const TGridsFormData &Data, const QList<TRQGridFrame *> &Grids)
{
    // Checked before any grid is touched, so a false return leaves them all unchanged.
    if (Data.Grids.size() != Grids.size())
        return false;
    for (int g = 0; g < Grids.size(); ++g) {
        TRQGridFrame *grid = Grids.at(g);
        const TGridsFormData::TGridState &state = Data.Grids.at(g);
        // With 5 widths stored for 6 columns, the widths are skipped, yet the other settings still
        // apply and the result stays true.
        if (state.Widths.size() == grid->ColCount())
            for (int c = 0; c < state.Widths.size(); ++c)
                grid->SetColWidth(c, state.Widths.at(c));
        if (state.ButtonBar >= 0)
            grid->SetButtonBar(TGridButtonsMode(state.ButtonBar));
        // -1 means nothing was stored; 0 turns the lines off.
        if (state.GridLines >= 0)
            grid->SetGridlines(state.GridLines > 0);
    }
    return true;
}

void FitGridColumns(TRQGridFrame *Grid)
{
    Grid->FitColumns(true, true);
    Grid->ResizeElasticColumns(-1);
}

