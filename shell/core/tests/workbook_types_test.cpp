/*
 * Pins down how data file types, file names, dialog filters, Excel format numbers and sheet
 * columns are converted into one another. Most tests walk a local table of cases and print the
 * input on a mismatch, so a failing row can be found from the message. Sets of types travel as bit
 * masks, and the expected masks are written as plain numbers, so renumbering the types breaks
 * these tests. The tests share no state and can run in any order.
 */
#include "shell/core/datafiletypes.h"

#include "qtprint_helper.h"

#include <gtest/gtest.h>

TEST(DataFileTypesTest, ExtensionsAndDescriptions)
{
    struct Case
    {
        TDataFileType type;
        const char *ext, *description;
    } cases[] = {
        {ftUnknown, "", ""},
        {ftAny, "", "[Any]"},
        {ftTabTxt, "txt", "Tab separated values"},
        {ftCSV, "csv", "Comma separated values"},
        {ftCommaTxt, "txt", "Comma separated values"},
        {ftSKV, "skv", "Semicolon separated values"},
        {ftXLS, "xls", "Excel file"},
        {ftXLSX, "xlsx", "Excel workbook (Open XML)"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DataFileExtension(c.type), QString(c.ext)) << c.type;
        EXPECT_EQ(DataFileDescription(c.type), QString(c.description)) << c.type;
    }
    // A value outside the table yields an empty string. QString compares null and empty as equal,
    // so these checks don't tell the two apart.
    EXPECT_EQ(DataFileExtension(static_cast<TDataFileType>(99)), QString());
}

TEST(DataFileTypesTest, FormatSets)
{
    // The text types always; workbooks are written as .xlsx only.
    EXPECT_EQ(GetExportFormats(), 60 | 128);
    EXPECT_FALSE(HasDataFileType(GetExportFormats(), ftXLS));
    EXPECT_TRUE(HasDataFileType(GetImportFormats(), ftXLS));
    EXPECT_TRUE(HasDataFileType(GetImportFormats(), ftAny));
    // The preference runs from .xlsx to .xls to tab separated text, by what the mask holds.
    EXPECT_EQ(DefaultExportType(GetExportFormats()), ftXLSX);
    EXPECT_EQ(DefaultExportType(60 | 64), ftXLS);
    EXPECT_EQ(DefaultExportType(60), ftTabTxt);
}

TEST(DataFileTypesTest, FileFilters)
{
    TDataFileTypeArray map;
    QString filter;
    // The map runs parallel to the filter entries. A chosen entry must be looked up by its
    // position, since two types share the pattern *.txt.
    BuildFileFilter(DataFileTypeBit(ftTabTxt) | DataFileTypeBit(ftCSV), map, filter);
    EXPECT_EQ(filter, QString("Tab separated values (*.txt)|*.txt|Comma separated values (*.csv)|*.csv"));
    EXPECT_EQ(map, (TDataFileTypeArray{ftTabTxt, ftCSV}));

    BuildFileFilter(GetExportFormats() | DataFileTypeBit(ftAny), map, filter);
    EXPECT_EQ(
        filter,
        QString("[Any] (*.*)|*.*|Tab separated values (*.txt)|*.txt|Comma separated values (*.csv)|*.csv|"
                "Comma separated values (*.txt)|*.txt|Semicolon separated values (*.skv)|*.skv|"
                "Excel workbook (Open XML) (*.xlsx)|*.xlsx"));
    EXPECT_EQ(map, (TDataFileTypeArray{ftAny, ftTabTxt, ftCSV, ftCommaTxt, ftSKV, ftXLSX}));

    // Both outputs still hold the previous call's six entries here, so this also shows that they
    // are cleared.
    BuildFileFilter(0, map, filter);
    EXPECT_TRUE(filter.isEmpty());
    EXPECT_TRUE(map.isEmpty());

    // A mask has no order: ftAny comes first although it is named second.
    const QStringList names = BuildNameFilters(DataFileTypeBit(ftSKV) | DataFileTypeBit(ftAny), map);
    EXPECT_EQ(names, (QStringList{"[Any] (*.*)", "Semicolon separated values (*.skv)"}));
    EXPECT_EQ(map, (TDataFileTypeArray{ftAny, ftSKV}));
}

TEST(DataFileTypesTest, TypeOfExportFileName)
{
    const uint8_t withXlsx = GetExportFormats();
    const uint8_t textOnly = 60;
    struct Case
    {
        const char *fileName, *separator;
        uint8_t available;
        TDataFileType expected;
        // True when the extension names a known type that the available mask lacks; the result is
        // then tab separated text, even where .xlsx is available.
        bool dropped;
    } cases[] = {
        {"rows.TXT", "", withXlsx, ftTabTxt, false}, // letters compared without case; the first match
        {"rows.csv", "\t", withXlsx, ftCSV, false},  // the extension wins over the separator
        {"rows.skv", "", withXlsx, ftSKV, false},
        {"rows.xlsx", "", withXlsx, ftXLSX, false},
        {"rows.xls", "", withXlsx, ftTabTxt, true}, // legacy workbooks are not written
        {"rows.xlsx", "", textOnly, ftTabTxt, true},
        {"rows", ";", withXlsx, ftSKV, false},
        {"rows", "\t", withXlsx, ftTabTxt, false},
        {"rows", ",", withXlsx, ftCSV, false},
        {"rows", "|", withXlsx, ftAny, false},
        {"rows", "", withXlsx, ftXLSX, false},
        {"rows", "", textOnly, ftTabTxt, false},
        {"rows.doc", "", withXlsx, ftXLSX, false}, // an unknown extension is ftAny, decided as no separator
        {"dir.v2/rows", ";", withXlsx, ftSKV, false}, // a dot in a folder is no extension
        {"C:rows", ",", withXlsx, ftCSV, false},
    };
    for (const Case &c : cases) {
        // Starts as the opposite of the expected value, so a call that leaves the flag unset
        // fails.
        bool dropped = !c.dropped;
        EXPECT_EQ(ExportTypeOfFileName(c.fileName, c.separator, c.available, &dropped), c.expected)
            << c.fileName;
        EXPECT_EQ(dropped, c.dropped) << c.fileName;
    }
}

TEST(DataFileTypesTest, ExtensionsOfNames)
{
    struct Case
    {
        const char *name, *base, *ext;
    } cases[] = {
        {"a.txt", "a", "txt"},    {"a", "a", ""},     {"a.b/c", "a.b/c", ""},
        {"a.b\\c", "a.b\\c", ""}, {"x:y", "x:y", ""}, {"a.tar.gz", "a.tar", "gz"},
        {"a.", "a", ""},          {"", "", ""},
    };
    for (const Case &c : cases) {
        QString base, ext;
        // Only the last dot after the last slash, backslash or colon splits the name; a trailing
        // dot is removed and gives an empty extension.
        SplitExtension(c.name, base, ext);
        EXPECT_EQ(base, QString(c.base)) << c.name;
        EXPECT_EQ(ext, QString(c.ext)) << c.name;
    }
    EXPECT_EQ(FileNameWithExtension("export", ftXLSX), QString("export.xlsx"));
    EXPECT_EQ(FileNameWithExtension("export.", ftCSV), QString("export.csv"));
    // An extension already present is kept even when it disagrees with the type.
    EXPECT_EQ(FileNameWithExtension("export.csv", ftXLSX), QString("export.csv"));
    EXPECT_EQ(FileNameWithExtension("export", ftAny), QString("export"));
}

TEST(DataFileTypesTest, WorkbookFormatNumbers)
{
    struct Case
    {
        TExcelFileFormat format;
        const char *fileName;
        int expected;
    } cases[] = {
        {xlfNone, "a.xls", 56},  {xlfNone, "a.xlsx", 51}, {xlfNone, "a.TXT", -4158}, {xlfNone, "a.csv", 23},
        {xlfNone, "a.HTML", 44}, {xlfNone, "a.htm", 44},  {xlfNone, "a.ods", 51},    {xlfNone, "a", 51},
        {xlfXLS, "a.xlsx", 56},  {xlfXLSX, "a.xls", 51},  {xlfCSV, "", 23},          {xlfText, "", -4158},
        {xlfHTML, "a.csv", 44},
    };
    for (const Case &c : cases) {
        // An explicit format wins over the name; with xlfNone the extension decides, without
        // regard to case, and an unknown or absent one gives 51.
        EXPECT_EQ(ExcelFileFormatNumber(c.format, c.fileName), c.expected) << c.fileName;
    }
    EXPECT_EQ(ExcelFileFormatOfNumber(44), xlfHTML);
    EXPECT_EQ(ExcelFileFormatOfNumber(42), xlfNone); // Unicode text is a conversion target only
    EXPECT_EQ(xlFormatUnicodeText, 42);
}

TEST(DataFileTypesTest, ColumnLetters)
{
    struct Case
    {
        int column;
        const char *letters;
    } cases[] = {{1, "A"},    {26, "Z"},    {27, "AA"},     {52, "AZ"}, {53, "BA"},
                 {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}, {0, ""},    {-3, ""}};
    for (const Case &c : cases) {
        EXPECT_EQ(ColumnLetters(c.column), QString(c.letters)) << c.column;
        // Columns below 1 have no letters, so -3 could not be read back.
        if (c.column > 0) {
            EXPECT_EQ(ColumnNumber(c.letters), c.column) << c.letters;
        }
    }
    EXPECT_EQ(ColumnNumber("aa"), 27);
    EXPECT_EQ(ColumnNumber("XFE"), 0); // beyond the last column of a sheet
    EXPECT_EQ(ColumnNumber("A1"), 0);
    EXPECT_EQ(ColumnNumber(""), 0);
    // Fourteen letters exceed even a 64-bit integer, so the bound has to apply before the sum
    // overflows.
    EXPECT_EQ(ColumnNumber("ZZZZZZZZZZZZZZ"), 0);
    // The row is the first argument, though the letters come first in the text.
    EXPECT_EQ(CellReference(3, 2), QString("B3"));
}
