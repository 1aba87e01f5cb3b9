/*
 * Asks for the file to save an export to, and keeps the hook that runs imports. RunExportDialog
 * fills the dialog from the request and writes the answer back into it, or leaves both to the
 * export hook when one is set. While the dialog is open, picking another filter changes the suffix
 * and renames the proposed file through ExportNameForType.
 */
#include "exportdialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// Built on first use, so a hook can be set at any point of the start-up.
TExportDialogHook &DialogHook()
{
    static TExportDialogHook hook;
    return hook;
}

TGridImportHook &ImportHook()
{
    static TGridImportHook hook;
    return hook;
}

constexpr int kMaxDialogName = 260;

} // namespace

void SetExportDialogHook(TExportDialogHook Hook)
{
    DialogHook() = std::move(Hook);
}

void SetGridImportHook(TGridImportHook Hook)
{
    ImportHook() = std::move(Hook);
}

const TGridImportHook &GridImportHook()
{
    return ImportHook();
}

// With a type whose extension is csv, list.txt becomes list.csv. The cut to 260 characters comes
// before the new extension is added, so the result can be longer.
QString ExportNameForType(const QString &Name, TDataFileType Type)
{
    if (Type == ftAny || Type == ftUnknown)
        return Name;
    QString base;
    QString ext;
    SplitExtension(Name.left(kMaxDialogName), base, ext);
    return base + QLatin1Char('.') + DataFileExtension(Type);
}

bool RunExportDialog(QWidget *Parent, TExportDialogRequest &Request)
{
    if (DialogHook())
        return DialogHook()(Request);
    QFileDialog dlg(Parent, Request.Title);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setOption(QFileDialog::DontConfirmOverwrite, false);
    dlg.setNameFilters(Request.NameFilters);
    if (Request.FilterIndex >= 0 && Request.FilterIndex < Request.NameFilters.size())
        dlg.selectNameFilter(Request.NameFilters.at(Request.FilterIndex));
    dlg.setDefaultSuffix(Request.DefaultSuffix);
    if (!Request.Folder.isEmpty())
        dlg.setDirectory(Request.Folder);
    dlg.selectFile(Request.FileName);
    QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg, &Request](const QString &filter) {
        const int index = static_cast<int>(Request.NameFilters.indexOf(filter));
        if (index < 0 || index >= Request.TypeMap.size())
            return;
        const TDataFileType type = Request.TypeMap.at(index);
        const QStringList files = dlg.selectedFiles();
        const QString name = files.isEmpty() ? Request.FileName : QFileInfo(files.first()).fileName();
        if (type != ftAny) {
            dlg.setDefaultSuffix(DataFileExtension(type));
            dlg.selectFile(ExportNameForType(name, type));
        }
    });
    // A cancelled dialog leaves ChosenFile and ChosenFilter as the caller set them.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    Request.ChosenFile = dlg.selectedFiles().first();
    Request.ChosenFilter = static_cast<int>(Request.NameFilters.indexOf(dlg.selectedNameFilter()));
    return true;
}
