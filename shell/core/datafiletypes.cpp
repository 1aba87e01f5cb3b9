/*
 * Answers questions about data-file types from one static table whose index is the enum value, so
 * the table rows, the enum and the bits of a type set must stay in step. Descriptions, extensions
 * and dialog patterns are read from that table, and the filter builders walk it in index order
 * while recording which type each entry stands for. File names go through one splitter, which
 * feeds the choice of export type, the completion of names and the workbook format numbers. The
 * column functions at the end convert between numbers and sheet letters. Nothing here keeps state
 * between calls.
 */
#include "datafiletypes.h"

#include <QCoreApplication>

namespace {

struct TTypeInfo
{
    const char *Extension;
    // Holds the untranslated source text; DataFileDescription translates it at each call.
    const char *Description;
};

// In the order of TDataFileType.
const TTypeInfo TypeTable[DataFileTypeCount] = {
    {"", ""},
    {"", QT_TRANSLATE_NOOP("DataFileType", "[Any]")},
    {"txt", QT_TRANSLATE_NOOP("DataFileType", "Tab separated values")},
    {"csv", QT_TRANSLATE_NOOP("DataFileType", "Comma separated values")},
    {"txt", QT_TRANSLATE_NOOP("DataFileType", "Comma separated values")},
    {"skv", QT_TRANSLATE_NOOP("DataFileType", "Semicolon separated values")},
    {"xls", QT_TRANSLATE_NOOP("DataFileType", "Excel file")},
    {"xlsx", QT_TRANSLATE_NOOP("DataFileType", "Excel workbook (Open XML)")},
};

// Guards the table index: the enum has int beneath, so a stored number such as 12 can arrive as a
// type.
bool ValidType(TDataFileType type)
{
    return type >= ftUnknown && type <= ftXLSX;
}

QString PatternOf(TDataFileType type)
{
    if (type == ftUnknown) {
        return QString();
    }
    if (type == ftAny) {
        return QStringLiteral("*.*");
    }
    // Without the two cases above, their empty extensions would give the bare pattern "*.".
    return QStringLiteral("*.") + DataFileExtension(type);
}

constexpr int MaxColumn = 16384;

} // namespace

QString DataFileExtension(TDataFileType type)
{
    return ValidType(type) ? QString::fromLatin1(TypeTable[type].Extension) : QString();
}

QString DataFileDescription(TDataFileType type)
{
    if (!ValidType(type) || !*TypeTable[type].Description) {
        return QString();
    }
    // The context must equal the one in the table's QT_TRANSLATE_NOOP marks, or the translation is
    // not found.
    return QCoreApplication::translate("DataFileType", TypeTable[type].Description);
}

uint8_t GetExportFormats()
{
    return DataFileTypeBit(ftTabTxt) | DataFileTypeBit(ftCSV) | DataFileTypeBit(ftCommaTxt) |
           DataFileTypeBit(ftSKV) | DataFileTypeBit(ftXLSX);
}

uint8_t GetImportFormats()
{
    // Adds bits 6 and 1 to the export set: 0xBC becomes 0xFE, every type but ftUnknown.
    return GetExportFormats() | DataFileTypeBit(ftXLS) | DataFileTypeBit(ftAny);
}

void BuildFileFilter(uint8_t types, TDataFileTypeArray &typeMap, QString &filter)
{
    typeMap.clear();
    filter.clear();
    for (int i = 0; i < DataFileTypeCount; ++i) {
        const auto type = static_cast<TDataFileType>(i);
        if (!HasDataFileType(types, type)) {
            continue;
        }
        const QString pattern = PatternOf(type);
        // Each entry brings its own leading bar, so the first one is cut off after the loop. ftCSV
        // alone ends as "Comma separated values (*.csv)|*.csv".
        filter += QStringLiteral("|%1 (%2)|%2").arg(DataFileDescription(type), pattern);
        typeMap.append(type);
    }
    if (filter.startsWith(u'|')) {
        filter.remove(0, 1);
    }
}

QStringList BuildNameFilters(uint8_t types, TDataFileTypeArray &typeMap)
{
    typeMap.clear();
    QStringList filters;
    for (int i = 0; i < DataFileTypeCount; ++i) {
        const auto type = static_cast<TDataFileType>(i);
        if (!HasDataFileType(types, type)) {
            continue;
        }
        filters.append(QStringLiteral("%1 (%2)").arg(DataFileDescription(type), PatternOf(type)));
        // Appended in step with filters, so the index of a chosen filter is also the index of its
        // type.
        typeMap.append(type);
    }
    return filters;
}

TDataFileType DataFileTypeOfExtension(const QString &ext)
{
    if (ext.isEmpty()) {
        return ftAny;
    }
    // Starts past ftUnknown and ftAny, which have no extension. "txt" stops at ftTabTxt, so
    // ftCommaTxt is never returned.
    for (int i = ftTabTxt; i < DataFileTypeCount; ++i) {
        const auto type = static_cast<TDataFileType>(i);
        if (ext.compare(DataFileExtension(type), Qt::CaseInsensitive) == 0) {
            return type;
        }
    }
    return ftAny;
}

void SplitExtension(const QString &fileName, QString &base, QString &ext)
{
    qsizetype i = fileName.size() - 1;
    // Stopping at path characters keeps a dot in a folder name from counting: "a.b/c" has no
    // extension, while ".cfg" is all extension with an empty base.
    while (i >= 0 && fileName[i] != u'.' && fileName[i] != u'/' && fileName[i] != u'\\' &&
           fileName[i] != u':') {
        --i;
    }
    if (i >= 0 && fileName[i] == u'.') {
        // base is written before fileName is read again for ext, so the two must not be the same
        // string.
        base = fileName.left(i);
        ext = fileName.mid(i + 1);
    } else {
        base = fileName;
        ext.clear();
    }
}

QString SeparatorOfType(TDataFileType type, const QString &given)
{
    switch (type) {
    case ftTabTxt:
        return QStringLiteral("\t");
    case ftCSV:
    case ftCommaTxt:
        return QStringLiteral(",");
    case ftSKV:
        return QStringLiteral(";");
    default:
        return given;
    }
}

TDataFileType DefaultExportType(uint8_t available)
{
    if (HasDataFileType(available, ftXLSX)) {
        return ftXLSX;
    }
    if (HasDataFileType(available, ftXLS)) {
        return ftXLS;
    }
    // The fallback is returned even when its bit is not in available.
    return ftTabTxt;
}

TDataFileType ExportTypeOfFileName(const QString &fileName, const QString &separator, uint8_t available,
                                   bool *dropExtension)
{
    QString base, ext;
    SplitExtension(fileName, base, ext);
    TDataFileType type = DataFileTypeOfExtension(ext);
    bool drop = false;
    // "report.xls" with the set of GetExportFormats becomes ftTabTxt with drop set, and the
    // separator is then not consulted.
    if ((type == ftXLS || type == ftXLSX) && !HasDataFileType(available, type)) {
        type = ftTabTxt;
        drop = true;
    }
    // Reached for a missing or unknown extension: "list.dat" with ";" gives ftSKV. A known one
    // wins over the separator, so "list.txt" with "," stays ftTabTxt.
    if (type == ftAny) {
        if (separator == QLatin1String("\t")) {
            type = ftTabTxt;
        } else if (separator == QLatin1String(";")) {
            type = ftSKV;
        } else if (separator == QLatin1String(",")) {
            type = ftCSV;
        } else if (separator.isEmpty()) {
            type = DefaultExportType(available);
        }
    }
    if (dropExtension) {
        *dropExtension = drop;
    }
    return type;
}

QString FileNameWithExtension(const QString &fileName, TDataFileType type)
{
    QString base, ext;
    SplitExtension(fileName, base, ext);
    const QString typeExt = DataFileExtension(type);
    // An extension already there is kept even when it belongs to another type.
    if (!ext.isEmpty() || typeExt.isEmpty()) {
        return fileName;
    }
    // "name." has an empty extension: complete it rather than doubling the dot.
    return (fileName.endsWith(u'.') ? fileName : fileName + u'.') + typeExt;
}

int ExcelFileFormatNumber(TExcelFileFormat format, const QString &fileName)
{
    switch (format) {
    case xlfXLS:
        return xlFormatXLS;
    case xlfXLSX:
        return xlFormatXLSX;
    case xlfCSV:
        return xlFormatCSV;
    case xlfText:
        return xlFormatText;
    case xlfHTML:
        return xlFormatHTML;
    // Leaves the switch so that the extension decides below; an empty file name ends at
    // xlFormatXLSX.
    case xlfNone:
        break;
    }
    QString base, ext;
    SplitExtension(fileName, base, ext);
    ext = ext.toLower();
    if (ext == QLatin1String("xls")) {
        return xlFormatXLS;
    }
    if (ext == QLatin1String("txt")) {
        return xlFormatText;
    }
    if (ext == QLatin1String("csv")) {
        return xlFormatCSV;
    }
    if (ext == QLatin1String("htm") || ext == QLatin1String("html")) {
        return xlFormatHTML;
    }
    return xlFormatXLSX;
}

TExcelFileFormat ExcelFileFormatOfNumber(int number)
{
    switch (number) {
    case xlFormatXLS:
        return xlfXLS;
    case xlFormatXLSX:
        return xlfXLSX;
    case xlFormatCSV:
        return xlfCSV;
    case xlFormatText:
        return xlfText;
    case xlFormatHTML:
        return xlfHTML;
    // xlFormatUnicodeText also lands here, as no TExcelFileFormat value stands for it.
    default:
        return xlfNone;
    }
}

QString ColumnLetters(int column)
{
    QString letters;
    while (column > 0) {
        // Letters run from 1 to 26 with no zero, hence the subtraction before both remainder and
        // division. 28 gives "B" and leaves 1, which gives "A": "AB".
        const int rest = (column - 1) % 26;
        letters.prepend(QChar(u'A' + rest));
        column = (column - 1) / 26;
    }
    return letters;
}

int ColumnNumber(const QString &letters)
{
    if (letters.isEmpty()) {
        return 0;
    }
    int column = 0;
    for (const QChar c : letters) {
        const char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z') {
            return 0;
        }
        column = column * 26 + (u - u'A' + 1);
        // Checked at each letter, so a long text is refused before column can overflow. "XFD" runs
        // 24, 630, 16384 and passes; "XFE" gives 0.
        if (column > MaxColumn) {
            return 0;
        }
    }
    return column;
}

QString CellReference(int row, int column)
{
    // Neither number is checked: a column below 1 leaves only the row digits.
    return ColumnLetters(column) + QString::number(row);
}
