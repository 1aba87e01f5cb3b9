// Saving a list editor's rows from a window that may close or change its area afterwards, and the
// description edit of the number windows.
#pragma once

#include <functional>

class QLineEdit;
class TListEditor;
class TRQGridFrame;
class TRQObject;

// True when the window may go on: nothing unsaved, "Do you want to save changes?" answered No (with
// Ask), or every row saved. A refused save shows the server's text with the choice to discard the
// changes (true) or stay and correct them (false); an invalid cell is shown and opened (false).
bool SaveEditorOrDiscard(TListEditor &Binding, bool Ask);

// While typing, the edit keeps only the characters Allowed accepts, the caret behind the same characters.
void KeepTypedChars(QLineEdit *Edit, std::function<bool(char16_t)> Allowed);
// KeepTypedChars with the codes 32 to 126 and 161 to 255.
void KeepDescriptionChars(QLineEdit *Edit);

// Empties the grid, runs Load (a failure is shown in a box and leaves the list as Load left it), fills
// the grid from the binding and fits its columns.
void ReloadEditor(TRQGridFrame &Grid, TListEditor &Binding, const std::function<void()> &Load);

// After the binding is set up: the blank row edits only column Col.
void OnlyColumnOnBlankRow(TRQGridFrame &Grid, int Col);
