// The fitting of a records grid's columns to their captions and cells, measured once per fill: as the grid
// frame's own fitting (the grid's font, the width rounded up, the cell padding), but a column's texts are
// first estimated from their characters' advances and only those that may be the widest are measured.
#pragma once

class TRQGridFrame;

// Every column fitted to its caption and its cells (FitColumns(true, true) of the frame, with the same
// widths).
void FitRecordColumns(TRQGridFrame &Grid);
