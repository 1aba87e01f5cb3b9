// The plain behaviour of the grid frame's find bar, buttons, editors and cell
// look until their own files take it over: each section below moves, as a
// whole, into the file named in its heading.
#include "gridframe.h"

#include "accessiblegrid.h"
#include "rqobject.h"

// --- Find and filter (gridframe_find.cpp) -------------------------------------------------------------
// Without the find bar nothing is ever hidden.

bool TRQGridFrame::Filter() const
{
    return false;
}

void TRQGridFrame::ApplyFilter()
{
}

void TRQGridFrame::ClearFilter()
{
}

void TRQGridFrame::StopKeyStrokeTimer()
{
}

void TRQGridFrame::SyncFindBarColumns()
{
}

// --- Editing, buttons and commands (gridframe_edit.cpp) -----------------------------------------------

bool TRQGridFrame::CanEditCell(int ACol, int ARow)
{
    if (FReadOnly)
        return false;
    if (FShowObjState) {
        const TRQObject *obj = RQObjects(ARow);
        if (obj && obj->IsDeleted())
            return false;
    }
    const TColumnProp *p = ColumnProp(ACol);
    bool can = static_cast<bool>(FOnEditCell) || (p && !p->NoEdit() && (p->Editor() || p->IsCheckBox()));
    DoCanEdit(ACol, ARow, can);
    return can;
}

bool TRQGridFrame::GetCellControl(int ACol, int ARow, QWidget *&Editor)
{
    const TColumnProp *p = ColumnProp(ACol);
    Editor = p ? p->Editor() : nullptr;
    DoGetControl(ACol, ARow, Editor);
    return Editor != nullptr;
}

bool TRQGridFrame::IsCellEditable(int ACol, int ARow)
{
    return !NoEdit(ACol) && CanEditCell(ACol, ARow);
}

void TRQGridFrame::InvalidateBtns()
{
}

void TRQGridFrame::UpdateButtonVisibility()
{
}

// --- Cell look and accessibility answers (gridframe_look.cpp) ------------------------------------------

void TRQGridFrame::RepaintSplitter()
{
}

void TRQGridFrame::GridGetAccRole(int, int, int &)
{
}

void TRQGridFrame::GridGetAccState(int ACol, int ARow, unsigned &State)
{
    if (ARow < FixedRows())
        return;
    State &= ~STATE_SYSTEM_READONLY;
    if (!CanEditCell(ACol, ARow))
        State |= STATE_SYSTEM_READONLY;
}
