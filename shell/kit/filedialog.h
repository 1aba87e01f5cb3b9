#pragma once

// The program's own (non-native) file dialogs and their file-name completion.
//
// The completion list is a window of its own: a list still open when the
// dialog ends stays painted over the window under it and takes the first
// click and the keys after it. ExecFileDialog runs a dialog and closes every
// completion list it leaves.

class QFileDialog;

// Hides every completion list of the dialog.
void CloseFileDialogCompletions(QFileDialog *Dialog);
// Runs the dialog, then closes its completion lists; the dialog's result.
int ExecFileDialog(QFileDialog *Dialog);
