// The grid frame's export to text files and workbooks, and the import seam.
#include "gridframe.h"

#include "exportdialog.h"
#include "importmapper.h"

#include "base/exceptions.h"
#include "base/logger.h"
#include "shell/core/exportwriters.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Passed as the module name when FileExport raises an ERQException.
const QString kGridExportModule = QStringLiteral("TRQGridFrame");

} // namespace

// Also supplies the title that ExportRows writes into the header, so a change here affects more
// than the proposed file name.
QString TRQGridFrame::ExportFileName() const
{
    if (!FXPortFileName.isEmpty())
        return FXPortFileName;
    const QWidget *form = window();
    // When the frame is itself the top-level widget, window() returns the frame, and its own title
    // is not used.
    if (form && form != this && !form->windowTitle().isEmpty())
        return form->windowTitle();
    return QStringLiteral("export");
}

// The result is an end bound in grid rows, not a count of data rows: with LastDataRow() at 5 it
// returns 6, and ExportRows stops after row 5.
int TRQGridFrame::ExportRowCount() const
{
    // The captions and the data rows; a placeholder row is no data, nor is the blank last row.
    if (FEmpty)
        return FixedRows();
    return LastDataRow() + 1;
}

void TRQGridFrame::StdFileExport()
{
    // An assigned handler replaces the built-in export entirely, dialog included.
    if (FOnExport) {
        DoExport();
        return;
    }
    const TDataFileType type = DefaultExportType(GetExportFormats());
    try {
        // A failed text export arrives here as an exception, while SendToExcel reports its own
        // failures and just returns false, so the user sees one message either way.
        FileExport(DefaultExportFileName(ExportFileName(), type), {}, {}, FOnExportRow);
    } catch (const ERQException &e) {
        ShowMsg(e.Message(), QMessageBox::Critical, QMessageBox::Ok);
    }
}

// Returns false when there are no columns, when the dialog is cancelled or when a workbook fails;
// a text file that cannot be written throws instead.
bool TRQGridFrame::FileExport(const QString &FileName, const QStringList &Header, const QString &Separator,
                              TExportRowEvent CustomRows)
{
    if (ColCount() == 0)
        return false;
    const uint8_t available = GetExportFormats();
    QString base;
    QString ext;
    SplitExtension(FileName, base, ext);
    bool dropExtension = false;
    const TDataFileType type = ExportTypeOfFileName(FileName, Separator, available, &dropExtension);
    if (dropExtension)
        ext.clear();

    TExportDialogRequest request;
    request.Title = tr("Export");
    // This call fills TypeMap, which links filter positions to types, so it must come before the
    // lookup of the preselected filter and is used again to decode the user's choice.
    request.NameFilters = BuildNameFilters(available | DataFileTypeBit(ftAny), request.TypeMap);
    request.FilterIndex = static_cast<int>(request.TypeMap.lastIndexOf(type));
    request.DefaultSuffix = !ext.isEmpty() ? ext : DataFileExtension(type);
    const QFileInfo given(base);
    request.FileName = given.fileName();
    if (!request.DefaultSuffix.isEmpty() && !request.FileName.isEmpty())
        request.FileName += QLatin1Char('.') + request.DefaultSuffix;
    // Read before the dialog runs, because it is restored afterwards and is also the start folder
    // for a name without a path.
    const QString folder = QDir::currentPath();
    request.Folder = base.contains(QLatin1Char('/')) ? given.absolutePath() : folder;

    const bool confirmed = RunExportDialog(this, request);
    // The dialog may have moved the current folder.
    QDir::setCurrent(folder);
    if (!confirmed || request.ChosenFile.isEmpty())
        return false;
    // A filter index outside the map falls back to the type worked out from the proposed name.
    const TDataFileType chosen = request.ChosenFilter >= 0 && request.ChosenFilter < request.TypeMap.size()
                                     ? request.TypeMap.at(request.ChosenFilter)
                                     : type;
    if (chosen == ftXLS || chosen == ftXLSX)
        return SendToExcel(FileNameWithExtension(request.ChosenFile, chosen), Header, CustomRows);

    QString separator = Separator;
    // The caller's separator is kept unchanged only for ftAny; for other types SeparatorOfType
    // decides.
    if (!(chosen == ftAny && !Separator.isEmpty()))
        separator = SeparatorOfType(chosen, Separator);
    // Any file without a separator: tab-separated text.
    if (separator.isEmpty() || separator == QString(QChar(0)))
        separator = QStringLiteral("\t");
    TDelimitedExportWriter writer(chosen, separator);

    QString error;
    if (!ExportRows(writer, request.ChosenFile, Header, CustomRows, &error))
        throw ERQException(kGridExportModule, QStringLiteral("FileExport"), error);
    return true;
}

bool TRQGridFrame::ExportRows(TExportWriter &writer, const QString &FileName, const QStringList &Header,
                              TExportRowEvent CustomRows, QString *Error)
{
    TExportHeader header;
    header.Title = ExportFileName();
    header.FileName = FExportTitleLine;
    header.Header = Header;
    QStringList captions = GetCaptions();
    while (captions.size() < ColCount())
        captions << QString();
    // A custom handler gets the captions as row 0, before they are stored in the header; in that
    // case the group captions are left out.
    if (CustomRows)
        CustomRows(this, 0, captions);
    else
        for (const TSuperCaption &g : FSupCaptions)
            header.Groups.append(TExportColumnGroup{g.FirstCol, g.LastCol, g.Caption});
    header.Captions = captions;

    // Counts grid rows, while the model counts from its first data row: with one fixed row, grid
    // row 1 reads model row 0.
    int row = FixedRows();
    const int end = ExportRowCount();
    // Hands out one row per call and returns false at the end. It captures locals by reference, so
    // it must not outlive this call.
    const TExportRowSource source = [&](QStringList &texts) {
        if (row >= end)
            return false;
        texts = FModel->Row(row - FixedRows()).Cells;
        while (texts.size() < ColCount())
            texts << QString();
        if (CustomRows)
            CustomRows(this, row, texts);
        ++row;
        return true;
    };
    return ExportToFile(FileName, writer, header, source, nullptr, Error);
}

bool TRQGridFrame::SendToExcel(const QString &Name, const QStringList &Header, TExportRowEvent CustomRows)
{
    QString base;
    QString ext;
    SplitExtension(Name, base, ext);
    if (ext.isEmpty())
        return true;
    std::unique_ptr<TExportWriter> writer = CreateExportWriterForFile(Name, ftXLSX);
    QString error;
    if (!writer) {
        error = tr("The file \"%1\" cannot be written in this format.").arg(QFileInfo(Name).fileName());
    } else {
        // An exception and a plain false both end in the same message below, so callers need not
        // catch an ERQException from the row export.
        try {
            if (ExportRows(*writer, Name, Header, CustomRows, &error))
                return true;
        } catch (const ERQException &e) {
            error = e.Message();
        }
    }
    ShowMsg(error, QMessageBox::Critical, QMessageBox::Ok);
    return false;
}

void TRQGridFrame::StdFileImport()
{
    QStringList fields;
    for (int c = 0; c < ColCount(); ++c)
        fields << GetFullCaption(c);
    // An installed hook takes over the whole import: neither the mapper nor FOnImportInit is used.
    if (const TGridImportHook &hook = GridImportHook()) {
        hook(this, fields);
        return;
    }
    // One mapper per frame, owned by it; it keeps its settings between imports.
    auto *mapper = findChild<TImportMapperForm *>(QString(), Qt::FindDirectChildrenOnly);
    // The frame as parent is what lets findChild return the same mapper next time; the
    // direct-children search ignores mappers owned by nested widgets.
    if (!mapper)
        mapper = new TImportMapperForm(this);
    // Set on each import because the reused mapper would otherwise keep the earlier captions;
    // FOnImportInit runs afterwards and so sees the current fields.
    mapper->SetFields(fields);
    if (FOnImportInit)
        FOnImportInit(this, mapper);
    if (OnImportRow)
        mapper->Execute(OnImportRow);
}
