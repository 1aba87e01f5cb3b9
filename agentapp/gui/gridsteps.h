// Steps of the agent applications' grids that the list-editor binding leaves to the window.
#pragma once

class TRQGridFrame;

// Once a value typed in FirstCol of the blank row has made the row's new object, the editor opens on
// NextCol of that row (after the binding's own handling of the accepted value).
void OpenNextOnNewRow(TRQGridFrame *Grid, int FirstCol, int NextCol);

// The columns after the grid was filled: without widths the window kept from an earlier opening all are
// fitted; with them, a column keeps its kept width unless fitting needs more (no caption or cell is cut).
void FitFilledColumns(TRQGridFrame *Grid, bool WidthsKept);
