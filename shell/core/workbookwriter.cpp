// Writing a workbook of one sheet.

#include "workbook.h"
#include "workbookreading.h"

#include "base/exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cmath>

using namespace WorkbookDetail;

namespace {

// Compared with QString::size(), thus counted in UTF-16 units: a character that needs a surrogate
// pair counts as two.
constexpr int MaxCellChars = 32767;

// Failures of the writing side leave as exceptions, unlike the reading side, which returns false
// with a reason.
[[noreturn]] void WorkbookFail(const QString &function, const QString &message)
{
    throw ERQException(QStringLiteral("TExcelWorkbook"), function, message);
}

QString LxwErrorText(lxw_error error)
{
    return QString::fromUtf8(lxw_strerror(error));
}

} // namespace


// --- Writing ----------------------------------------------------------------------------------------

TExcelWorkbook::TExcelWorkbook()
{
    // libxlsxwriter writes to a named file, so the book is built in a folder of its own and copied
    // to its destination by SaveTo.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/quor-workbook-XXXXXX"));
    if (!dir.isValid()) {
        WorkbookFail(QStringLiteral("Create"),
                     QStringLiteral("Cannot create a temporary folder: %1").arg(dir.errorString()));
    }
    // The folder has to outlive this local object; from here on the constructor's failure path or
    // the destructor removes it.
    dir.setAutoRemove(false);
    FTempDir = dir.path();
    FTempName = FTempDir + QStringLiteral("/book.xlsx");
    const QByteArray name = QFile::encodeName(FTempName);
    QByteArray tmp = QFile::encodeName(FTempDir);
    lxw_workbook_options options;
    // Options not set below are zero.
    std::memset(&options, 0, sizeof options);
    // In this mode the library keeps only the current row in memory and writes earlier ones out.
    // That is why PutRow insists on ascending rows and MergeCells on the last one.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmp.data();
    options.use_zip64 = LXW_TRUE;
    FBook = workbook_new_opt(name.constData(), &options);
    lxw_worksheet *sheet = FBook ? workbook_add_worksheet(FBook, nullptr) : nullptr;
    if (!sheet) {
        if (FBook) {
            // The destructor does not run for a constructor that throws, so the book and the
            // folder are released here by hand.
            workbook_close(FBook);
            FBook = nullptr;
        }
        QDir(FTempDir).removeRecursively();
        WorkbookFail(QStringLiteral("Create"), QStringLiteral("Cannot create a workbook"));
    }
    FSheet.reset(new TExcelSheet(this, sheet));
}

TExcelWorkbook::~TExcelWorkbook()
{
    if (FBook && !FFinished) {
        // Closing is also what frees the library's book. It writes into the temporary folder, so
        // the folder is removed afterwards.
        workbook_close(FBook);
    }
    FBook = nullptr;
    if (!FTempDir.isEmpty()) {
        QDir(FTempDir).removeRecursively();
    }
}

TExcelSheet *TExcelWorkbook::GetSheet(int index)
{
    // The workbook keeps ownership of its single sheet; the pointer must not be used after the
    // workbook is gone.
    return index == 0 ? FSheet.get() : nullptr;
}

lxw_format *TExcelWorkbook::BoldFormat()
{
    // Created on first use and shared by all bold cells. It needs an open book, so PutRow and
    // MergeCells test FFinished before they ask for it.
    if (!FBold) {
        FBold = workbook_add_format(FBook);
        format_set_bold(FBold);
    }
    return FBold;
}

void TExcelWorkbook::Finish()
{
    if (FFinished) {
        return;
    }
    // Set before the close, so that neither a second call nor the destructor closes the book again
    // when the close fails.
    FFinished = true;
    const lxw_error error = workbook_close(FBook);
    // workbook_close frees the book even when it reports an error, so the pointer is not valid any
    // more.
    FBook = nullptr;
    if (error != LXW_NO_ERROR) {
        WorkbookFail(QStringLiteral("SaveAs"),
                     QStringLiteral("Cannot write the workbook: %1").arg(LxwErrorText(error)));
    }
}

// Ends the writing: PutRow and MergeCells throw afterwards. Saving again is possible, since Finish
// then returns at once and the temporary file stays until the destructor.
void TExcelWorkbook::SaveTo(QIODevice &device)
{
    Finish();
    QFile file(FTempName);
    if (!file.open(QIODevice::ReadOnly)) {
        WorkbookFail(QStringLiteral("SaveAs"),
                     QStringLiteral("Cannot read the workbook: %1").arg(file.errorString()));
    }
    char buffer[65536];
    for (;;) {
        const qint64 n = file.read(buffer, sizeof buffer);
        if (n < 0) {
            WorkbookFail(QStringLiteral("SaveAs"),
                         QStringLiteral("Cannot read the workbook: %1").arg(file.errorString()));
        }
        if (n == 0) {
            break;
        }
        // A short write counts as a failure, since the rest of the block would be lost.
        if (device.write(buffer, n) != n) {
            WorkbookFail(QStringLiteral("SaveAs"),
                         QStringLiteral("Cannot write the workbook: %1").arg(device.errorString()));
        }
    }
}

void TExcelWorkbook::SaveAs(const QString &fileName, TExcelFileFormat fileFormat)
{
    // The format is settled before the target is opened, so a refused one touches no file.
    const int number = ExcelFileFormatNumber(fileFormat, fileName);
    if (number != xlFormatXLSX) {
        WorkbookFail(
            QStringLiteral("SaveAs"),
            QStringLiteral("Workbooks can only be saved as Open XML workbooks (.xlsx): %1").arg(fileName));
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        WorkbookFail(QStringLiteral("SaveAs"),
                     QStringLiteral("Cannot create %1: %2").arg(fileName, file.errorString()));
    }
    // An exception from here leaves the QSaveFile uncommitted, and an existing file of that name
    // keeps its content.
    SaveTo(file);
    if (!file.commit()) {
        WorkbookFail(QStringLiteral("SaveAs"),
                     QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()));
    }
}

namespace {

// The number a cell's text stands for when the sheet would take it typed as a number and show the same
// text again ("5", "-12", "1.5"); NaN for any other text (a leading zero or sign, as phone numbers and codes
// have, a trailing zero of a fraction, more than 15 digits), which stays a text.
double SheetNumberOf(const QString &text)
{
    // -?(0|[1-9][0-9]{0,14})(\.[0-9]{0,14}[1-9])?, read by hand: most cells are words or whole numbers.
    const qsizetype n = text.size();
    // 17 characters hold a sign, a point and 15 digits; a longer text such as "-0.123456789012345"
    // stays a text. The bound also keeps the sum below within a qint64.
    if (n == 0 || n > 17) {
        return std::nan("");
    }
    const QChar *p = text.constData();
    qsizetype i = p[0] == u'-' ? 1 : 0;
    const qsizetype intFrom = i;
    qint64 whole = 0;
    while (i < n && p[i] >= u'0' && p[i] <= u'9') {
        whole = whole * 10 + (p[i].unicode() - u'0');
        ++i;
    }
    const qsizetype intDigits = i - intFrom;
    // Refuses ".5" and "+5" (no digit where one is due), "007" (leading zero) and whole parts of
    // 16 digits or more; a single "0" passes.
    if (intDigits == 0 || intDigits > 15 || (intDigits > 1 && p[intFrom] == u'0')) {
        return std::nan("");
    }
    if (i == n) {
        // A whole number of at most 15 digits: exact as a double, and shown again as typed ("-0" is not:
        // the sheet shows 0).
        if (whole == 0 && intFrom == 1) {
            return std::nan("");
        }
        return double(intFrom == 1 ? -whole : whole);
    }
    if (p[i] != u'.') {
        return std::nan("");
    }
    const qsizetype fracFrom = ++i;
    while (i < n && p[i] >= u'0' && p[i] <= u'9') {
        ++i;
    }
    const qsizetype fracDigits = i - fracFrom;
    // Refuses "1.2.3" (something follows the fraction), "1." (no fraction) and "1.50" (the sheet
    // would show 1.5).
    if (i != n || fracDigits == 0 || fracDigits > 15 || p[n - 1] == u'0') {
        return std::nan("");
    }
    // A fraction: the sheet shows 15 significant digits, so the text must come back from them.
    bool ok = false;
    const double value = text.toDouble(&ok);
    // "0.1" comes back the same and is a number. "0.00001" comes back as "1e-05" and
    // "123456789012.3456" as "123456789012.346", so both stay texts.
    return ok && QString::number(value, 'g', 15) == text ? value : std::nan("");
}

// Whether a text holds a character a cell cannot keep as it is: a CR, or a control character other than
// a line feed or a tab.
bool NeedsCellCleaning(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 32 && c != u'\n' && c != u'\t') {
            return true;
        }
    }
    return false;
}

} // namespace

// Writes the texts from column 1 on and moves rowNumber to the next row. An empty list writes
// nothing but still moves on, which leaves a blank row. When it throws, rowNumber is unchanged,
// though cells before the failing one may be written.
void TExcelSheet::PutRow(const QStringList &texts, int &rowNumber, bool bold)
{
    if (!texts.isEmpty()) {
        if (FBook->FFinished) {
            WorkbookFail(QStringLiteral("PutRow"), QStringLiteral("The workbook is saved already"));
        }
        if (rowNumber < 1 || rowNumber > MaxSheetRows || texts.size() > MaxSheetColumns) {
            WorkbookFail(QStringLiteral("PutRow"),
                         QStringLiteral("Row %1 with %2 cells does not fit in a sheet")
                             .arg(QString::number(rowNumber), QString::number(texts.size())));
        }
        if (rowNumber <= FLastRow) {
            WorkbookFail(QStringLiteral("PutRow"),
                         QStringLiteral("Row %1 comes after row %2")
                             .arg(QString::number(rowNumber), QString::number(FLastRow)));
        }
        lxw_format *format = bold ? FBook->BoldFormat() : nullptr;
        const auto row = static_cast<lxw_row_t>(rowNumber - 1);
        for (qsizetype i = 0; i < texts.size(); ++i) {
            QString text = texts[i];
            if (text.size() > MaxCellChars) {
                WorkbookFail(QStringLiteral("PutRow"),
                             QStringLiteral("The text in %1 is longer than %2 characters")
                                 .arg(CellReference(rowNumber, int(i) + 1), QString::number(MaxCellChars)));
            }
            // A cell's line break is LF; other control characters cannot be
            // read back by every reader, so they become blanks.
            if (NeedsCellCleaning(text)) {
                // The pair goes first, or it would become two line feeds: "a", CR LF, "b", CR, "c"
                // ends with one line feed at each break.
                text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
                for (QChar &c : text) {
                    if (c == u'\r') {
                        c = u'\n';
                    } else if (c.unicode() < 32 && c != u'\n' && c != u'\t') {
                        c = u' ';
                    }
                }
            }
            const auto col = static_cast<lxw_col_t>(i);
            lxw_error error;
            if (text.isEmpty()) {
                // An empty text needs no cell, except in a bold row, where a blank cell carries
                // the format.
                error = bold ? worksheet_write_blank(FSheet, row, col, format) : LXW_NO_ERROR;
            } else if (const double number = SheetNumberOf(text); !std::isnan(number)) {
                error = worksheet_write_number(FSheet, row, col, number, format);
            } else {
                // The library takes a zero-terminated string. A NUL inside the text was turned
                // into a blank above, so it cannot cut the text short.
                const QByteArray utf8 = text.toUtf8();
                error = worksheet_write_string(FSheet, row, col, utf8.constData(), format);
            }
            if (error != LXW_NO_ERROR) {
                WorkbookFail(QStringLiteral("PutRow"),
                             QStringLiteral("Cannot write %1: %2")
                                 .arg(CellReference(rowNumber, int(i) + 1), LxwErrorText(error)));
            }
        }
        // Set only once the whole row is written; MergeCells relies on these three fields to know
        // the row, its texts and its format.
        FLastRow = rowNumber;
        FLastTexts = texts;
        FLastBold = bold;
    }
    ++rowNumber;
}

void TExcelSheet::MergeCells(int row, int firstCol, int lastCol)
{
    // At least two columns are needed, and the row must be the last one written, as the library no
    // longer holds earlier ones.
    if (row != FLastRow || row < 1 || firstCol < 1 || lastCol <= firstCol || lastCol > MaxSheetColumns ||
        FBook->FFinished) {
        WorkbookFail(QStringLiteral("MergeCells"),
                     QStringLiteral("Cannot merge %1:%2")
                         .arg(CellReference(row, firstCol), CellReference(row, lastCol)));
    }
    // The merge writes its first cell anew, so the text is given again; a range that starts beyond
    // the row's texts gets an empty one.
    const QString first = firstCol <= FLastTexts.size() ? FLastTexts[firstCol - 1] : QString();
    const QByteArray utf8 = first.toUtf8();
    const lxw_error error =
        worksheet_merge_range(FSheet, static_cast<lxw_row_t>(row - 1), static_cast<lxw_col_t>(firstCol - 1),
                              static_cast<lxw_row_t>(row - 1), static_cast<lxw_col_t>(lastCol - 1),
                              utf8.constData(), FLastBold ? FBook->BoldFormat() : nullptr);
    if (error != LXW_NO_ERROR) {
        WorkbookFail(
            QStringLiteral("MergeCells"),
            QStringLiteral("Cannot merge %1:%2: %3")
                .arg(CellReference(row, firstCol), CellReference(row, lastCol), LxwErrorText(error)));
    }
}
