// The standard commands of the grid frame: their menu item names and shortcuts.
#pragma once

#include <QKeySequence>

enum TGridCommand {
    gcAdd,
    gcDuplicate,
    gcCopyCell,
    gcEdit,
    gcDelete,
    gcExport,
    gcImport,
    gcFind,
    gcWideFind,
    gcGridlines,
    gcFit,
    gcFitHeader,
    gcFitData,
    gcFitAll,
    gcSortAsc,
    gcSortDesc,
    gcCaseSort
};

// The object name of the command's item in the grid menu ("pmiStdAdd" ...).
const char *GridCommandName(TGridCommand Command);
// Ins, Shift+Ins, Ctrl+C, F2, Del, F3, Ctrl+F3; none for the others.
QKeySequence GridCommandShortcut(TGridCommand Command);
