// The save dialog of a grid export ("Export"): the offered file types as name
// filters with their type map, the preselected type, the default extension and
// name; picking another type puts its extension on the name. Tests answer the
// dialog through SetExportDialogHook instead of a user.
//
// The import seam: the import mapper installs SetGridImportHook; the grid
// frame's standard import calls it with the full captions of the columns.
#pragma once

#include "shell/core/datafiletypes.h"

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;
class TRQGridFrame;

struct TExportDialogRequest
{
    QString Title;           // "Export"
    QStringList NameFilters; // one entry per TypeMap entry
    TDataFileTypeArray TypeMap;
    int FilterIndex = 0;   // preselected entry
    QString DefaultSuffix; // without the dot; empty for none
    QString FileName;      // the proposed name, without folder
    QString Folder;        // the folder the dialog opens in
    // The answer: the confirmed file (full path) and its filter entry.
    QString ChosenFile;
    int ChosenFilter = -1;
};

// Answers the dialog: true confirms ChosenFile and ChosenFilter.
using TExportDialogHook = std::function<bool(TExportDialogRequest &Request)>;
void SetExportDialogHook(TExportDialogHook Hook);

// Shows the dialog (or asks the hook); true when the user confirmed a file.
bool RunExportDialog(QWidget *Parent, TExportDialogRequest &Request);

// The name in the dialog's name field after the user picked another type
// (SaveDialog1TypeChange): the type's extension replaces the name's; ftAny
// leaves the name as it is. At most 260 characters of the name are used.
QString ExportNameForType(const QString &Name, TDataFileType Type);

// Runs an import for the frame: creates the import mapper owned by the frame,
// fills its fields, raises the frame's OnImportInit and, with a row event,
// runs the mapper.
using TGridImportHook = std::function<void(TRQGridFrame *Frame, const QStringList &Fields)>;
void SetGridImportHook(TGridImportHook Hook);
const TGridImportHook &GridImportHook();
