/*
 * Runs a file dialog and, once it has ended, hides the popups of the completers found among its
 * children.
 */
#include "shell/kit/filedialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>

void CloseFileDialogCompletions(QFileDialog *Dialog)
{
    if (!Dialog)
        return;
    for (QCompleter *c : Dialog->findChildren<QCompleter *>())
        if (c->popup())
            c->popup()->hide();
}

int ExecFileDialog(QFileDialog *Dialog)
{
    const int result = Dialog->exec();
    CloseFileDialogCompletions(Dialog);
    return result;
}
