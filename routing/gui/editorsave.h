// Saving a list editor's rows from a window that may close or change its area afterwards.
#pragma once

class TListEditor;

// True when the window may go on: nothing unsaved, "Do you want to save changes?" answered No (with
// Ask), or every row saved. A refused save shows the server's text with the choice to discard the
// changes (true) or stay and correct them (false); an invalid cell is shown and opened (false).
bool SaveEditorOrDiscard(TListEditor &Binding, bool Ask);
