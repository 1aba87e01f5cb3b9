/*
 * Runs the export writers on one small grid full of awkward characters and reads the results back.
 * Text files and workbooks are read both by the program's own readers and by Python, so that a
 * mistake shared by writer and reader still shows; the HTML page is parsed as XML. A writer is
 * driven either directly, with Begin, WriteRow and End in that order, or through ExportToFile,
 * which pulls rows from a source function. Further tests cover failed exports, the choice of
 * writer by type or file name, and the date line.
 */
#include "shell/core/exportwriters.h"

#include "shell/core/delimited.h"
#include "shell/core/workbook.h"

#include "base/datetime.h"
#include "base/textutils.h"

#include "qtprint_helper.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

::testing::AssertionResult RunPython(const QString &script, const QStringList &args, QByteArray *out)
{
    // With -c the script sees the arguments from sys.argv[1] on. They are passed as a list without
    // a shell, so a separator such as | or ; needs no quoting.
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"), QStringList{"-c", script} + args);
    if (!process.waitForStarted(30000)) {
        return ::testing::AssertionFailure() << "cannot start /usr/bin/python3";
    }
    if (!process.waitForFinished(120000)) {
        // Kills the process and waits for it to go, since a QProcess must not be destroyed while
        // its program is still running.
        process.kill();
        process.waitForFinished(5000);
        return ::testing::AssertionFailure() << "python did not finish";
    }
    // A Python exception ends in a non-zero exit code with the traceback on standard error, which
    // becomes the failure message. A missing openpyxl shows up this way too.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return ::testing::AssertionFailure() << process.readAllStandardError().toStdString();
    }
    *out = process.readAllStandardOutput();
    return ::testing::AssertionSuccess();
}

// Turns a JSON array of arrays into rows. Cells must be JSON strings, because toString gives an
// empty text for other types. Output that isn't valid JSON gives an empty list, which then fails
// the caller's comparison.
QList<QStringList> JsonRows(const QByteArray &json)
{
    QList<QStringList> rows;
    for (const QJsonValue &row : QJsonDocument::fromJson(json).array()) {
        QStringList cells;
        for (const QJsonValue &cell : row.toArray()) {
            cells.append(cell.toString());
        }
        rows.append(cells);
    }
    return rows;
}

// A file that can't be opened gives the same empty result as an empty one, so callers compare with
// contents that aren't empty.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A grid of three columns, a group over the second and third, and rows with
// every character that needs care.
class ExportWritersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its folder.
        ASSERT_TRUE(FDir.isValid());
        FHeader.Title = "Queues <all>";
        FHeader.FileName = "queues.txt";
        FHeader.DateLine = "16/12/2026 13:05:09";
        FHeader.Captions = {"Name", "Queue", "Note"};
        // First column, counted from 0, then the number of columns: the group lies over Queue and
        // Note, and Name has none above it.
        FHeader.Groups = {{1, 2, "Routing & more"}};
        FRows = {
            {"Ann", "Q1", "plain"},
            {"Bob, Jr.", "Q;2", "say \"hi\""},
            {"multi\r\nline", "tab\there", "<b>bold</b> & 'quoted'"},
            {"", "", ""},
            {QString::fromUtf8("\xC3\xBCml\xC3\xA4ut \xE2\x82\xAC"), "last", ""},
        };
    }

    QString Path(const QString &name) const { return FDir.path() + "/" + name; }

    // Hands out FRows one at a time and returns false after the last. Each call rewinds the shared
    // position, so every export needs a call of its own, and two sources can't be used side by
    // side. The function refers to the fixture and must not outlive it.
    TExportRowSource Rows()
    {
        FNext = 0;
        return [this](QStringList &texts) {
            if (FNext >= FRows.size()) {
                return false;
            }
            texts = FRows[FNext++];
            return true;
        };
    }

    // The rows as a text reader gets them back: CR LF as LF, control characters as blanks.
    QList<QStringList> TextRowsBack() const
    {
        QList<QStringList> rows;
        // Copies the row, so that the replacements below leave FRows as it is for the next export.
        for (QStringList row : FRows) {
            for (QString &cell : row) {
                cell.replace("\r\n", "\n");
                cell.replace(u'\t', u' ');
            }
            rows.append(row);
        }
        return rows;
    }

    // Deletes the folder with its files when the fixture is destroyed after each test.
    QTemporaryDir FDir;
    TExportHeader FHeader;
    QList<QStringList> FRows;
    qsizetype FNext = 0;
};

} // namespace

TEST_F(ExportWritersTest, TabTextLayout)
{
    TDelimitedExportWriter writer(ftTabTxt);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // Header lines bring a blank line after them in the text output. The tests without them expect
    // the group or caption line straight after the date.
    FHeader.Header = {"Exported by admin"};
    writer.Begin(buffer, FHeader);
    writer.WriteRow({"Ann", "Q1", "a\"b"});
    writer.End();
    // The group text stands in the first of its two columns and the second stays empty, so this
    // line has as many separators as the caption line: an empty cell, the text, an empty cell.
    EXPECT_EQ(buffer.data(), QByteArray("\xEF\xBB\xBF"
                                        "queues.txt\r\n"
                                        "16/12/2026 13:05:09\r\n"
                                        "Exported by admin\r\n"
                                        "\r\n"
                                        "\tRouting & more\t\r\n"
                                        "Name\tQueue\tNote\r\n"
                                        "Ann\tQ1\t\"a\"\"b\"\r\n"));

    // Without column groups and header lines: file name, date, captions, rows.
    TExportHeader plain;
    plain.FileName = "x.txt";
    plain.DateLine = "d";
    plain.Captions = {"Name", "Queue"};
    QBuffer second;
    second.open(QIODevice::WriteOnly);
    // The same writer is used again on another buffer. Nothing of the first export, such as its
    // groups or header lines, may turn up in the second.
    writer.Begin(second, plain);
    writer.End();
    EXPECT_EQ(second.data(), QByteArray("\xEF\xBB\xBFx.txt\r\nd\r\nName\tQueue\r\n"));
}

TEST_F(ExportWritersTest, TextTypesReadBackHereAndByPythonCsv)
{
    // The separator is given just for ftAny; the other types bring their own. The names cover both
    // a missing extension, which is added, and one that is already there and is kept.
    struct Case
    {
        TDataFileType type;
        const char *separator, *fileName, *written;
    } cases[] = {
        {ftTabTxt, "", "rows", "rows.txt"},         {ftCSV, "", "rows", "rows.csv"},
        {ftCommaTxt, "", "comma.txt", "comma.txt"}, {ftSKV, "", "rows.skv", "rows.skv"},
        {ftAny, "|", "pipes.dat", "pipes.dat"},
    };
    for (const Case &c : cases) {
        std::unique_ptr<TExportWriter> writer = CreateExportWriter(c.type, c.separator);
        ASSERT_TRUE(writer) << c.fileName;
        const QString separator = SeparatorOfType(c.type, c.separator);
        // Otherwise the first record would be the queues.txt from SetUp instead of the name of the
        // file written.
        FHeader.FileName.clear(); // filled from the file name
        QString written, error;
        ASSERT_TRUE(ExportToFile(Path(c.fileName), *writer, FHeader, Rows(), &written, &error))
            << error.toStdString();
        EXPECT_EQ(written, Path(c.written));

        // The records ahead of the data: file name, date, groups, captions. The first two have a
        // single field.
        QList<QStringList> expected = {
            {c.written}, {FHeader.DateLine}, {"", "Routing & more", ""}, FHeader.Captions};
        expected += TextRowsBack();

        // Our own reader.
        TDelimitedReader reader(DecodeTextBytes(ReadAll(written)), separator[0]);
        QList<QStringList> ours;
        QStringList fields;
        while (reader.ReadRecord(fields)) {
            ours.append(fields);
        }
        EXPECT_EQ(ours, expected) << c.fileName;

        // Python's csv module.
        QByteArray out;
        // newline="" leaves line breaks to the csv module, so those inside quoted cells come
        // through unchanged, and utf-8-sig drops the byte order mark.
        ASSERT_TRUE(RunPython(R"py(
import csv, json, sys
with open(sys.argv[1], newline="", encoding="utf-8-sig") as f:
    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[2]))))
)py",
                              {written, separator}, &out));
        EXPECT_EQ(JsonRows(out), expected) << c.fileName;
    }
}

TEST_F(ExportWritersTest, WorkbookReadsBackHereAndInOpenpyxl)
{
    std::unique_ptr<TExportWriter> writer = CreateExportWriter(ftXLSX);
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->Extension(), QString("xlsx"));
    FHeader.Header = {"Exported by admin", "second line"};
    QString written, error;
    ASSERT_TRUE(ExportToFile(Path("export"), *writer, FHeader, Rows(), &written, &error))
        << error.toStdString();
    EXPECT_EQ(written, Path("export.xlsx")); // a name without extension gets the type's

    // Unlike the text files, the sheet has no file name or date line, and the header lines stand
    // side by side as cells of one row.
    QList<QStringList> expected = {FHeader.Header, {"", "Routing & more"}, FHeader.Captions};
    for (QStringList row : FRows) {
        // RowTexts is expected to end at the last cell with text, so empty cells at the end of a
        // row are removed here: Bob's row keeps three cells, the row of empty ones keeps none.
        while (!row.isEmpty() && row.last().isEmpty()) {
            row.removeLast();
        }
        expected.append(row);
    }
    // Three rows come before the data, so index 5 is the third data row. Its tab needs no change,
    // since a sheet keeps it where a text file has a blank.
    expected[5][0] = "multi\nline"; // the cell line break
    expected[6] = {};               // the row of empty cells has none
    TWorkbookData book;
    ASSERT_TRUE(ReadWorkbookFile(written, book, &error)) << error.toStdString();
    ASSERT_EQ(book.Sheets.size(), 1);
    QList<QStringList> ours;
    for (int r = 0; r < book.Sheets[0].Rows.size(); ++r) {
        ours.append(book.Sheets[0].RowTexts(r));
    }
    EXPECT_EQ(ours, expected);

    QByteArray out;
    // iter_rows gives each row the full width of the sheet with None for empty cells, so these
    // rows have three cells where RowTexts gives fewer. The bold flags are taken from a header
    // line, the group, two captions and a data cell.
    ASSERT_TRUE(RunPython(R"py(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
rows = [[("" if c.value is None else str(c.value)) for c in r] for r in ws.iter_rows()]
print(json.dumps({"sheets": len(wb.worksheets), "rows": rows,
                  "merged": [str(m) for m in ws.merged_cells.ranges],
                  "bold": [bool(ws.cell(row=r, column=c).font.b) for r, c in ((1, 1), (2, 2), (3, 1), (3, 3), (4, 1))]}))
)py",
                          {written}, &out));
    const QJsonObject json = QJsonDocument::fromJson(out).object();
    EXPECT_EQ(json["sheets"].toInt(), 1);
    // Group column 1 with a count of 2 is B to C in a sheet, and the group row is the second one,
    // below the header lines.
    EXPECT_EQ(json["merged"].toArray(), QJsonArray({"B2:C2"}));
    EXPECT_EQ(json["bold"].toArray(), QJsonArray({false, true, true, true, false}));
    const QJsonArray rows = json["rows"].toArray();
    // One header row, one group row, one caption row and five data rows; the row of empty cells
    // counts as well.
    ASSERT_EQ(rows.size(), 8);
    EXPECT_EQ(rows[0].toArray(), QJsonArray({"Exported by admin", "second line", ""}));
    EXPECT_EQ(rows[2].toArray(), QJsonArray({"Name", "Queue", "Note"}));
    EXPECT_EQ(rows[5].toArray(), QJsonArray({"multi\nline", "tab\there", "<b>bold</b> & 'quoted'"}));
    EXPECT_EQ(rows[7].toArray(),
              QJsonArray({QString::fromUtf8("\xC3\xBCml\xC3\xA4ut \xE2\x82\xAC"), "last", ""}));
}

TEST_F(ExportWritersTest, HtmlEscapesEveryText)
{
    THtmlExportWriter writer;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    FHeader.Header = {"a < b"};
    writer.Begin(buffer, FHeader);
    for (const QStringList &row : FRows) {
        writer.WriteRow(row);
    }
    writer.End();
    const QByteArray html = buffer.data();
    // Looks for raw markup from the cell first. The checks after it show that the same text is
    // there in escaped form.
    EXPECT_FALSE(html.contains("<b>bold"));
    EXPECT_TRUE(html.contains("<title>Queues &lt;all&gt;</title>"));
    EXPECT_TRUE(html.contains("<th colspan=\"2\">Routing &amp; more</th>"));
    EXPECT_TRUE(html.contains("&lt;b&gt;bold&lt;/b&gt; &amp; &#39;quoted&#39;"));

    // The page is well-formed: read it back as XML.
    QXmlStreamReader xml(html);
    QString title;
    QStringList paragraphs;
    QList<QStringList> table;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            continue;
        }
        if (xml.name() == QLatin1String("title")) {
            title = xml.readElementText();
        } else if (xml.name() == QLatin1String("p")) {
            paragraphs.append(xml.readElementText());
        } else if (xml.name() == QLatin1String("tr")) {
            // Opens a new table row, to which the cells that follow are added through
            // table.last().
            table.append(QStringList());
        } else if (xml.name() == QLatin1String("td") || xml.name() == QLatin1String("th")) {
            QString text;
            // Cells are put together piece by piece, because they may hold br elements, and
            // readElementText by default reports an error on a child element. Each br becomes a
            // line feed, so the text can be compared with the original cell.
            while (!(xml.isEndElement() &&
                     (xml.name() == QLatin1String("td") || xml.name() == QLatin1String("th")))) {
                xml.readNext();
                if (xml.isCharacters()) {
                    text += xml.text();
                } else if (xml.isStartElement() && xml.name() == QLatin1String("br")) {
                    text += u'\n';
                }
            }
            table.last().append(text);
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(title, QString("Queues <all>"));
    EXPECT_EQ(paragraphs, (QStringList{"queues.txt", "16/12/2026 13:05:09", "a < b"}));
    // The group row has two cells, not three: an empty one over Name and one that spans two
    // columns.
    QList<QStringList> expected = {{"", "Routing & more"}, FHeader.Captions};
    for (QStringList row : FRows) {
        for (QString &cell : row) {
            cell.replace("\r\n", "\n");
        }
        expected.append(row);
    }
    EXPECT_EQ(table, expected);
}

// Covers three ways to fail: contents the format can't take, a folder that doesn't exist and a
// target that is itself a folder. The long cell has 40000 characters, while a workbook cell holds
// at most 32767. It is the last row, so the writer has already taken the good rows when it fails.
TEST_F(ExportWritersTest, FailedExportKeepsTheOldFile)
{
    const QString target = Path("old.xlsx");
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old contents");
    }
    ASSERT_TRUE(QDir(FDir.path()).mkdir("folder.txt"));
    // A workbook cell too long for a sheet fails the export half-way.
    FRows.append({QString(40000, u'x')});
    struct Case
    {
        TDataFileType type;
        QString fileName;
    } cases[] = {
        {ftXLSX, target},
        {ftCSV, Path("missing/folder/rows.csv")},
        {ftTabTxt, Path("folder.txt")}, // a folder
    };
    for (const Case &c : cases) {
        std::unique_ptr<TExportWriter> writer = CreateExportWriter(c.type);
        QString written, error;
        // Rows() is called anew for each case, so every export starts at the first row again.
        EXPECT_FALSE(ExportToFile(c.fileName, *writer, FHeader, Rows(), &written, &error))
            << c.fileName.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(ReadAll(target), QByteArray("old contents"));
    EXPECT_FALSE(QFile::exists(Path("missing/folder/rows.csv")));
    // QDir::Files leaves out folder.txt, which is a folder, so the old workbook is the one name
    // expected.
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files), QStringList{"old.xlsx"}); // no stray temporary file

    // The same rows without the long cell replace the old file.
    FRows.removeLast();
    TWorkbookExportWriter writer;
    ASSERT_TRUE(ExportToFile(target, writer, FHeader, Rows()));
    TWorkbookData book;
    ASSERT_TRUE(ReadWorkbookFile(target, book));
    // Without header lines the groups are row 0 and the captions row 1, so the data starts at row
    // 2.
    EXPECT_EQ(book.Sheets[0].RowTexts(2), FRows[0]);
}

TEST_F(ExportWritersTest, WritersOfTypesAndTheDateLine)
{
    // ftCSV is given a semicolon and still writes commas. ftAny depends on the separator passed in
    // and has no writer without one; ftXLS and ftUnknown have none at all.
    struct Case
    {
        TDataFileType type;
        const char *separator;
        bool exists;
        const char *ext, *writtenSeparator;
    } cases[] = {
        {ftTabTxt, "", true, "txt", "\t"}, {ftCSV, ";", true, "csv", ","}, {ftCommaTxt, "", true, "txt", ","},
        {ftSKV, "", true, "skv", ";"},     {ftAny, "|", true, "txt", "|"}, {ftAny, "", false, "", ""},
        {ftXLSX, "", true, "xlsx", ""},    {ftXLS, "", false, "", ""},     {ftUnknown, "", false, "", ""},
    };
    for (const Case &c : cases) {
        std::unique_ptr<TExportWriter> writer = CreateExportWriter(c.type, c.separator);
        ASSERT_EQ(bool(writer), c.exists) << c.type;
        if (!writer) {
            continue;
        }
        EXPECT_EQ(writer->Extension(), QString(c.ext));
        EXPECT_EQ(writer->FileType(), c.type);
        // The cast gives null for the workbook writer, which has no separator to compare.
        if (auto *text = dynamic_cast<TDelimitedExportWriter *>(writer.get())) {
            EXPECT_EQ(text->Separator(), QString(c.writtenSeparator));
        }
    }

    // Passing the settings in makes the expected text independent of the machine's regional
    // settings.
    TFormatSettings settings;
    settings.ShortDateFormat = "dd.mm.yyyy";
    settings.LongTimeFormat = "hh:nn:ss";
    settings.DateSeparator = u'.';
    EXPECT_EQ(ExportDateLine(EncodeDate(2026, 12, 16) + EncodeTime(13, 5, 9), settings),
              QString("16.12.2026 13:05:09"));

    // ExportToFile fills the date line from the clock of the date helpers.
    SetDateTimeClock([] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)); });
    TDelimitedExportWriter writer(ftCSV);
    // An empty date line is what makes ExportToFile fill it in; the text from SetUp would be
    // written as it stands.
    FHeader.DateLine.clear();
    ASSERT_TRUE(ExportToFile(Path("dated.csv"), writer, FHeader, Rows()));
    SetDateTimeClock(nullptr);
    const QStringList lines = DecodeTextBytes(ReadAll(Path("dated.csv"))).split("\r\n");
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[1], ExportDateLine(EncodeDate(2026, 1, 2) + EncodeTime(3, 4, 5)));
}

TEST(ExportWriterChoiceTest, WorkbookSavesByExtension)
{
    // The extension decides when the type is a workbook, whatever its case. A missing or unknown
    // one, such as ods, falls back to xlsx, whereas xls gives no writer at all. With a text type
    // the extension in the name changes nothing.
    struct Case
    {
        const char *fileName;
        TDataFileType type;
        const char *ext; // "" for no writer
    } cases[] = {
        {"a.xlsx", ftXLSX, "xlsx"}, {"a.HTML", ftXLSX, "html"},
        {"a.htm", ftXLSX, "html"},  {"a.csv", ftXLSX, "csv"},
        {"a.txt", ftXLSX, "txt"},   {"a.xls", ftXLSX, ""},
        {"a", ftXLSX, "xlsx"},      {"a.ods", ftXLSX, "xlsx"},
        {"a.html", ftCSV, "csv"}, // text types keep their format
        {"a.xlsx", ftSKV, "skv"},
    };
    for (const Case &c : cases) {
        std::unique_ptr<TExportWriter> writer = CreateExportWriterForFile(c.fileName, c.type);
        // A null writer is turned into an empty text, which matches the empty ext in the table.
        EXPECT_EQ(writer ? writer->Extension() : QString(), QString(c.ext)) << c.fileName;
    }
    auto text = CreateExportWriterForFile("a.txt", ftXLSX);
    // Must stop the test on failure, as the static_cast in the next line relies on this type.
    ASSERT_TRUE(dynamic_cast<TDelimitedExportWriter *>(text.get()));
    EXPECT_EQ(static_cast<TDelimitedExportWriter *>(text.get())->Separator(), QString("\t"));

    // An empty title falls back to the name export.
    EXPECT_EQ(DefaultExportFileName("", ftXLSX), QString("export.xlsx"));
    // The title holds a colon and a slash, which can't stand in a Windows file name, so the result
    // is compared with what MakeFileName makes of it.
    EXPECT_EQ(DefaultExportFileName("Queues: all/some", ftCSV), MakeFileName("Queues: all/some", "csv"));
    EXPECT_TRUE(DefaultExportFileName("Queues: all/some", ftCSV).endsWith(".csv"));
}
