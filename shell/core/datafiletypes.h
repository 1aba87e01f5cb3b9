#pragma once

// The data-file types shared by the grid export and import and the import
// mapper: extension and description of each, the type bits of the formats
// that can be written and read, file-dialog filters with their type maps,
// the save formats of a workbook and the A1 column letters of a sheet.

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

// With int beneath, a number from outside (a stored setting) is a value of the type that ValidType can refuse.
enum TDataFileType : int { ftUnknown, ftAny, ftTabTxt, ftCSV, ftCommaTxt, ftSKV, ftXLS, ftXLSX };

constexpr int DataFileTypeCount = 8;

using TDataFileTypeArray = QList<TDataFileType>;

// Extension without the leading dot ("" for ftUnknown and ftAny).
QString DataFileExtension(TDataFileType type);
// Display text ("" for ftUnknown, "[Any]" for ftAny, ...).
QString DataFileDescription(TDataFileType type);

// The bit of a type in a type set (bit n for the type of value n).
constexpr uint8_t DataFileTypeBit(TDataFileType type)
{
    return static_cast<uint8_t>(1u << static_cast<int>(type));
}
inline bool HasDataFileType(uint8_t types, TDataFileType type)
{
    return (types & DataFileTypeBit(type)) != 0;
}

// The types an export can write: the text types always; workbooks as Open XML
// (.xlsx) through our own workbook writer. Legacy .xls is read but never written.
uint8_t GetExportFormats();
// The types an import can read: the export types, legacy .xls workbooks and any file.
uint8_t GetImportFormats();

// The filter "Description (*.ext)|*.ext|..." of the set types from 0 to 7 in
// that order (pattern "*.*" for ftAny, none for ftUnknown), and the type of
// each of its entries.
void BuildFileFilter(uint8_t types, TDataFileTypeArray &typeMap, QString &filter);
// The same entries as name filters of a Qt file dialog ("Description (*.ext)").
QStringList BuildNameFilters(uint8_t types, TDataFileTypeArray &typeMap);

// The first type of the table whose extension equals ext (without the dot,
// letters compared without case); ftAny for an empty or unknown extension.
TDataFileType DataFileTypeOfExtension(const QString &ext);

// Splits a file name at its extension: the extension is cut off when the last
// of ".", "/", "\\" and ":" in the name is a "."; ext is without the dot.
void SplitExtension(const QString &fileName, QString &base, QString &ext);

// The separator a text type writes: tab, "," (ftCSV, ftCommaTxt) or ";";
// for ftAny and the workbook types the given separator.
QString SeparatorOfType(TDataFileType type, const QString &given);

// The type an export of fileName is offered with: by the extension; a
// workbook type that is not available becomes ftTabTxt (and dropExtension is
// set); ftAny is decided by the separator (tab, ";" or ","; no separator gives
// the best available workbook type, else ftTabTxt; another separator keeps ftAny).
TDataFileType ExportTypeOfFileName(const QString &fileName, const QString &separator, uint8_t available,
                                   bool *dropExtension = nullptr);

// The default export type: ftXLSX when available, else ftXLS, else ftTabTxt.
TDataFileType DefaultExportType(uint8_t available);

// fileName with the type's extension added when it has none; unchanged for a
// type without extension.
QString FileNameWithExtension(const QString &fileName, TDataFileType type);

// Formats a workbook can be saved in; xlfNone lets the file name's extension decide.
enum TExcelFileFormat { xlfNone, xlfXLS, xlfXLSX, xlfCSV, xlfText, xlfHTML };

// The file-format numbers of the workbook formats.
constexpr int xlFormatXLS = 56;
constexpr int xlFormatXLSX = 51;
constexpr int xlFormatCSV = 23;
constexpr int xlFormatText = -4158;
constexpr int xlFormatHTML = 44;
constexpr int xlFormatUnicodeText = 42;

// The number of a format; for xlfNone from the lower-cased extension of
// fileName (".xls" 56, ".xlsx" 51, ".txt" -4158, ".csv" 23, ".htm"/".html" 44,
// anything else 51).
int ExcelFileFormatNumber(TExcelFileFormat format, const QString &fileName = QString());
// The format of a number (xlfNone for a number of no format).
TExcelFileFormat ExcelFileFormatOfNumber(int number);

// Column letters of a 1-based column number (bijective base 26: 1 "A", 26 "Z",
// 27 "AA", 703 "AAA"); empty for a number below 1.
QString ColumnLetters(int column);
// The 1-based column number of letters ("A" 1, "AA" 27); 0 for a text that
// holds anything but letters, or a column beyond 16384.
int ColumnNumber(const QString &letters);
// A1 reference of a 1-based row and column ("B3").
QString CellReference(int row, int column);
