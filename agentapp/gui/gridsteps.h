// Steps of the agent applications' grids that the list-editor binding leaves to the window.
#pragma once

class TRQGridFrame;

// Once a value typed in FirstCol of the blank row has made the row's new object, the editor opens on
// NextCol of that row (after the binding's own handling of the accepted value).
void OpenNextOnNewRow(TRQGridFrame *Grid, int FirstCol, int NextCol);
