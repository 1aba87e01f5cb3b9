// Date cells of an .xlsx workbook, told by their number format, converted to the text each reader asks
// for: a table of built-in and custom formats, each cell written by libxlsxwriter, read both as the sheet
// is streamed to a file and as a whole sheet written to a buffer.
#include "shell/core/workbook.h"

#include "shell/core/delimited.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <gtest/gtest.h>

namespace {

// A date is stored as a count of days with the time as a fraction of a day: 9.5 hours / 24 =
// 0.3958333.
constexpr double ChristmasMorning = 46381.395833333336; // 2026-12-25 09:30:00
constexpr double Christmas = 46381;

// One cell and the texts it must become. A null Code or Text selects the other way of giving the
// format or the content, so a row with both pointers null is a number in a built-in format.
struct TDateCase
{
    const char *What;
    int FormatIndex;    // a built-in number format, when Code is null
    const char *Code;   // a custom number format
    double Value;       // a number cell, when Text is null
    const char *Text;   // a text cell
    const char *Iso;    // the text with wdIso
    const char *Server; // the text with wdServer
};

// A row's place in this table is its row in the sheet and its record in the converted text, so
// every entry has to yield exactly one record. Values below 1 are times without a date and read
// the same in both forms. In the case of rounded seconds, 0.6 s past 09:30:00 becomes 09:30:01.
const TDateCase DateCases[] = {
    {"general", 0, nullptr, Christmas, nullptr, "46381", "46381"},
    {"two decimals", 2, nullptr, ChristmasMorning, nullptr, "46381.3958333333", "46381.3958333333"},
    {"text format", 49, nullptr, Christmas, nullptr, "46381", "46381"},
    {"built-in date", 14, nullptr, Christmas, nullptr, "2026-12-25", "20261225 00:00:00"},
    {"built-in date with a time", 14, nullptr, ChristmasMorning, nullptr, "2026-12-25 09:30:00",
     "20261225 09:30:00"},
    {"d-mmm-yy", 15, nullptr, Christmas, nullptr, "2026-12-25", "20261225 00:00:00"},
    {"mmm-yy", 17, nullptr, Christmas, nullptr, "2026-12-25", "20261225 00:00:00"},
    {"h:mm AM/PM", 18, nullptr, 0.3958333333333333, nullptr, "09:30:00", "09:30:00"},
    {"h:mm of a date", 20, nullptr, ChristmasMorning, nullptr, "2026-12-25 09:30:00", "20261225 09:30:00"},
    {"date and time", 22, nullptr, ChristmasMorning, nullptr, "2026-12-25 09:30:00", "20261225 09:30:00"},
    {"mm:ss", 45, nullptr, 0.0006944444444444445, nullptr, "00:01:00", "00:01:00"},
    {"elapsed hours", 46, nullptr, ChristmasMorning, nullptr, "2026-12-25 09:30:00", "20261225 09:30:00"},
    {"mmss.0", 47, nullptr, ChristmasMorning, nullptr, "2026-12-25 09:30:00", "20261225 09:30:00"},
    {"custom server form", 0, "yyyymmdd hh:mm:ss", ChristmasMorning, nullptr, "2026-12-25 09:30:00",
     "20261225 09:30:00"},
    {"custom day first", 0, "dd/mm/yyyy", Christmas, nullptr, "2026-12-25", "20261225 00:00:00"},
    {"custom seconds rounded", 0, "hh:mm:ss", Christmas + (9.5 * 3600 + 0.6) / 86400, nullptr,
     "2026-12-25 09:30:01", "20261225 09:30:01"},
    {"custom number", 0, "0.00", Christmas, nullptr, "46381", "46381"},
    {"custom quoted letters", 0, "\"day\" 0", 7, nullptr, "7", "7"},
    {"typed date text", 0, nullptr, 0, "25/12/2026", "25/12/2026", "25/12/2026"},
    {"typed ISO text", 14, nullptr, 0, "2026-12-25 09:30:00", "2026-12-25 09:30:00", "2026-12-25 09:30:00"},
};

// One row per case, column A, written as the case says.
bool WriteDateBook(const QString &path)
{
    // The library takes a C string, so the path is first put into the encoding the file system
    // uses.
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    if (!book) {
        return false;
    }
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    lxw_row_t row = 0;
    for (const TDateCase &c : DateCases) {
        // Each cell gets a format of its own, since a format is shared by reference and a later
        // change would show in earlier cells too. The workbook owns the formats and frees them
        // when it is closed.
        lxw_format *format = workbook_add_format(book);
        if (c.Code) {
            format_set_num_format(format, c.Code);
        } else {
            format_set_num_format_index(format, uint8_t(c.FormatIndex));
        }
        // A text cell is given the format as well: the ISO text under date format 14 shows that a
        // date format alone does not turn a text into a date.
        if (c.Text) {
            worksheet_write_string(sheet, row, 0, c.Text, format);
        } else {
            worksheet_write_number(sheet, row, 0, c.Value, format);
        }
        ++row;
    }
    // Closing is what writes the file and frees the workbook, so errors of writing come to light
    // here and the pointers are dead afterwards.
    return workbook_close(book) == LXW_NO_ERROR;
}

// Decodes the converted bytes and reads them back as tab-separated records, keeping the first
// field of each, which is column A.
QStringList FirstFields(const QByteArray &utf8)
{
    QStringList firsts;
    TDelimitedReader reader(DecodeTextBytes(utf8), u'\t');
    QStringList fields;
    while (reader.ReadRecord(fields)) {
        // A record without fields still adds an entry, so that the list stays in step with the
        // rows of the table.
        firsts << (fields.isEmpty() ? QString() : fields.first());
    }
    return firsts;
}

} // namespace

TEST(WorkbookDateCellsTest, DateCellsBecomeTheTextTheReaderAsks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("dates.xlsx"));
    ASSERT_TRUE(WriteDateBook(path));
    for (const TWorkbookDateText dates : {wdIso, wdServer}) {
        SCOPED_TRACE(dates == wdIso ? "ISO" : "server");
        QString error;
        QFile file(dir.filePath(QStringLiteral("streamed.txt")));
        // The same file serves both rounds, so what the ISO round wrote has to be cut off first.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Sheet 0 is converted with no limit on the records. Line breaks are flattened here and
        // kept in the second conversion, which makes no difference because no cell in the table
        // has one.
        ASSERT_TRUE(WorkbookToDelimitedText(path, file, &error, 0, QStringLiteral("\t"), TWorkbookLimits(),
                                            -1, TWorkbookTextForm{true, dates}))
            << error.toStdString();
        // Closing flushes the text and lets the same QFile be opened again for reading.
        file.close();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QStringList streamed = FirstFields(file.readAll());
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(WorkbookToDelimitedText(path, buffer, &error, 0, QStringLiteral("\t"), TWorkbookLimits(),
                                            -1, TWorkbookTextForm{false, dates}))
            << error.toStdString();
        EXPECT_EQ(FirstFields(buffer.data()), streamed);
        // Fatal, because the loop below indexes the records by the table's positions.
        ASSERT_EQ(streamed.size(), qsizetype(std::size(DateCases)));
        for (std::size_t i = 0; i < std::size(DateCases); ++i) {
            const TDateCase &c = DateCases[i];
            EXPECT_EQ(streamed[qsizetype(i)], QString::fromUtf8(dates == wdIso ? c.Iso : c.Server)) << c.What;
        }
    }
}
