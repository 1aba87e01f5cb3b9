/*
 * Exercises writing, reading and converting workbooks, with Python libraries as a second opinion.
 * Packages come from the writer itself, from openpyxl or xlwt scripts run in a child process, and
 * from hand-written XML parts that are zipped, some of them broken on purpose. They are read whole
 * into a TWorkbookData or converted to delimited text, and several tests demand that both routes
 * give the same text or the same refusal. The files a test makes lie in a temporary folder that
 * its fixture owns.
 */
#include "shell/core/workbook.h"

#include "shell/core/delimited.h"

#include "base/datetime.h"
#include "base/exceptions.h"

#include "qtprint_helper.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <minizip/zip.h>

#include <gtest/gtest.h>

namespace {

// The scripts import openpyxl or xlwt from this interpreter, so without those modules the tests
// that use them fail with the import error in their message.
const QString Python = QStringLiteral("/usr/bin/python3");

// Runs a Python script of Debian's interpreter; its standard output, or a failure with its errors.
::testing::AssertionResult RunWorkbookPython(const QString &script, const QStringList &args,
                                             QByteArray *out = nullptr)
{
    // The script is passed with -c, so the entries of args arrive in it as sys.argv[1] and up. The
    // AssertionResult lets a caller wrap the call in ASSERT_TRUE and still see the interpreter's
    // error output in the test log.
    QProcess process;
    process.start(Python, QStringList{"-c", script} + args);
    if (!process.waitForStarted(30000)) {
        return ::testing::AssertionFailure() << "cannot start " << Python.toStdString();
    }
    if (!process.waitForFinished(120000)) {
        // The second wait gives the killed child time to end before the QProcess goes out of scope
        // at the return.
        process.kill();
        process.waitForFinished(5000);
        return ::testing::AssertionFailure() << "python did not finish";
    }
    // An exit code means nothing after a crash, so the exit status is looked at first. A script
    // that raises an exception ends normally with a code other than 0 and is caught by the second
    // half.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return ::testing::AssertionFailure() << process.readAllStandardError().toStdString();
    }
    if (out) {
        *out = process.readAllStandardOutput();
    }
    return ::testing::AssertionSuccess();
}

// A zip package of the given parts, made with minizip.
QByteArray MakeZip(const QList<QPair<QString, QByteArray>> &parts, const QString &folder)
{
    // Every package in a folder goes through the same made.zip, which is deleted first and read
    // back into memory at the end. The returned bytes no longer depend on the file, so a test can
    // build several packages one after the other.
    const QString path = folder + "/made.zip";
    QFile::remove(path);
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip) {
        // Empty bytes stand for a package that could not be created; a test that expects a
        // readable workbook then fails when it reads them.
        return {};
    }
    for (const auto &[name, bytes] : parts) {
        zip_fileinfo info{};
        zipOpenNewFileInZip64(zip, name.toUtf8().constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                              Z_DEFLATED, Z_DEFAULT_COMPRESSION, 1);
        // The length parameter is an unsigned int, so a part must stay below 4 GiB. The largest
        // one in these tests is a little over 4 MiB.
        zipWriteInFileInZip(zip, bytes.constData(), unsigned(bytes.size()));
        zipCloseFileInZip(zip);
    }
    // Closing writes the central directory of the zip. Reading the file back before that would
    // give bytes that no zip reader accepts.
    zipClose(zip, nullptr);
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The parts of a small valid workbook whose one sheet holds sheetData.
QList<QPair<QString, QByteArray>> WorkbookParts(const QByteArray &sheetData, const QByteArray &shared = {})
{
    // The parts form a chain that the reader can follow: the package relationships name the
    // workbook, the workbook names its sheet by rId1, and the workbook's relationships give the
    // path for that id. One target is relative and the other starts with a slash, so both forms
    // are covered. sheetData goes in as it is, which lets callers pass broken XML. Callers rely on
    // the relationships part being first and on the name of the sheet part.
    QList<QPair<QString, QByteArray>> parts = {
        {"_rels/.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml", "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                            "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
         "<Relationship Id=\"rId2\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "sharedStrings\" Target=\"/xl/sharedStrings.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml",
         "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
             sheetData + "</sheetData></worksheet>"},
    };
    // The relationship to the shared strings is there even when the part is not, so each sheet
    // made without shared strings also checks that a dangling target is no error as long as no
    // cell needs it.
    if (!shared.isEmpty()) {
        parts.append({"xl/sharedStrings.xml",
                      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + shared +
                          "</sst>"});
    }
    return parts;
}

QList<QStringList> SheetTexts(const TWorkbookSheet &sheet)
{
    // Rows keep their own lengths and are not padded to the widest one, so the expected lists in
    // the tests end at the last cell a row holds.
    QList<QStringList> rows;
    for (int r = 0; r < sheet.Rows.size(); ++r) {
        rows.append(sheet.RowTexts(r));
    }
    return rows;
}

// GoogleTest creates a new fixture for each test, so every test has an empty folder of its own,
// which QTemporaryDir removes with its contents when the fixture is destroyed.
class WorkbookTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test works with paths in
    // a folder that was not created.
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
    QString Path(const QString &name) const { return FDir.path() + "/" + name; }

    QTemporaryDir FDir;
};

} // namespace

TEST_F(WorkbookTest, WrittenWorkbookReadsBackHereAndInOpenpyxl)
{
    // Writes a sheet, reads it back with the reader here, and then lets openpyxl judge the same
    // bytes, so that an error shared by the writer and the reader does not go unnoticed.
    TExcelWorkbook book;
    EXPECT_EQ(book.GetSheet(-1), nullptr);
    EXPECT_EQ(book.GetSheet(1), nullptr); // one sheet, no extra empty one
    TExcelSheet *sheet = book.GetSheet(0);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(book.GetSheet(0), sheet);

    // Rows count from 1, and PutRow advances the variable it is given: the three calls up to the
    // empty list take it from 1 to 4, and the two after that to 6.
    int row = 1;
    sheet->PutRow({"", "Group", ""}, row, true);
    sheet->MergeCells(1, 2, 3);
    sheet->PutRow({"Name", "Queue", "Note"}, row, true);
    sheet->PutRow({}, row, false); // an empty list still takes a row
    EXPECT_EQ(row, 4);
    // Covers what needs care in XML: markup characters, a number text with leading zeros, letters
    // outside ASCII and a line break.
    sheet->PutRow({"Ann & <Bo>", "0042", QString::fromUtf8("m\xC3\xBC\xE2\x82\xAC\nline")}, row, false);
    // Line ends are unified and a control character that XML cannot hold becomes a blank: CR LF
    // gives one LF, the lone CR another, and the last character a space, which makes "last\n\n ".
    sheet->PutRow({"", "", "last\r\n\r\x01"}, row, false);
    EXPECT_EQ(row, 6);
    // The decrement takes row from 6 back to 5, a row that is already written.
    EXPECT_THROW(sheet->PutRow({"back"}, --row, false), ERQException); // rows go forward only
    // One character more than the 32767 a cell can hold. Setting row to 7 moves it forward again,
    // so that the length is the only thing left to refuse.
    EXPECT_THROW(sheet->PutRow({QString(32768, u'x')}, row = 7, false), ERQException);
    EXPECT_THROW(sheet->MergeCells(2, 1, 2), ERQException);

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    book.SaveTo(buffer);
    // Saving finishes the workbook, and rows that come later are refused instead of being lost
    // without notice.
    EXPECT_THROW(sheet->PutRow({"late"}, row, false), ERQException);

    TWorkbookData data;
    QString error;
    ASSERT_TRUE(ReadXlsxWorkbook(buffer.data(), data, &error)) << error.toStdString();
    ASSERT_EQ(data.Sheets.size(), 1);
    // Empty texts at the end of a row are not read back, so the first row has two fields instead
    // of three. The row made from an empty list is still there and keeps the rows after it in
    // place.
    const QList<QStringList> expected = {
        {"", "Group"},
        {"Name", "Queue", "Note"},
        {},
        {"Ann & <Bo>", "0042", QString::fromUtf8("m\xC3\xBC\xE2\x82\xAC\nline")},
        {"", "", "last\n\n "}};
    EXPECT_EQ(SheetTexts(data.Sheets[0]), expected);
    EXPECT_EQ(data.Sheets[0].Rows[3][1].Type, wcText); // texts stay texts, leading zeros and all

    QFile file(Path("written.xlsx"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(buffer.data());
    file.close();
    QByteArray out;
    // The script returns JSON, so that texts with line breaks and other characters arrive
    // unchanged. It looks up the font in B1, A2 and A4: the first two were put with the last
    // argument of PutRow true, and the third with false.
    ASSERT_TRUE(RunWorkbookPython(R"py(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
rows = [[("" if c.value is None else str(c.value)) for c in r] for r in ws.iter_rows()]
bold = [ws.cell(row=r, column=c).font.b for r, c in ((1, 2), (2, 1), (4, 1))]
print(json.dumps({"sheets": wb.sheetnames, "rows": rows, "merged": [str(m) for m in ws.merged_cells.ranges],
                  "bold": bold}))
)py",
                                  {file.fileName()}, &out));
    const QJsonObject json = QJsonDocument::fromJson(out).object();
    EXPECT_EQ(json["sheets"].toArray().size(), 1);
    EXPECT_EQ(json["merged"].toArray(), QJsonArray({"B1:C1"}));
    EXPECT_EQ(json["bold"].toArray(), QJsonArray({true, true, false}));
    const QJsonArray rows = json["rows"].toArray();
    // iter_rows gives every row the full width of the sheet, so the rows compared below are the
    // ones that are filled up to the third column.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[1].toArray(), QJsonArray({"Name", "Queue", "Note"}));
    EXPECT_EQ(rows[3].toArray(),
              QJsonArray({"Ann & <Bo>", "0042", QString::fromUtf8("m\xC3\xBC\xE2\x82\xAC\nline")}));
    EXPECT_EQ(rows[4].toArray(), QJsonArray({"", "", "last\n\n "}));
}

// A text that is a number as it stands is written as that number (as a sheet takes it typed); a text a
// number would show otherwise (leading zero or plus, trailing zero, thousands, too many digits) stays text.
TEST_F(WorkbookTest, NumberTextsBecomeNumbers)
{
    // Each text is put into a cell and must come back as the same text whichever type was chosen.
    // The flag tells whether the cell must be stored as a number.
    const struct
    {
        const char *text;
        bool number;
    } cases[] = {{"5", true},    {"-12", true},    {"1.5", true},       {"0", true},
                 {"0.25", true}, {"0042", false},  {"+4670121", false}, {"1.50", false},
                 {"1,5", false}, {"1 000", false}, {"1e5", false},      {"12345678901234567", false},
                 {"-", false},   {"5.", false},    {" 5", false},       {"North", false},
                 // The edges of the rule: 15 digits, a sign alone on zero, fractions the sheet shows otherwise.
                 {"123456789012345", true}, {"-123456789012345", true}, {"1234567890123456", false},
                 {"-0", false}, {"00", false}, {".5", false}, {"-0.5", true}, {"1.05", true},
                 {"0.000000000000001", false}, {"5x", false}, {"1.2.3", false}};
    TExcelWorkbook book;
    TExcelSheet *sheet = book.GetSheet(0);
    ASSERT_NE(sheet, nullptr);
    int row = 1;
    QStringList texts;
    for (const auto &c : cases)
        texts << QString::fromLatin1(c.text);
    // All texts go into a single row, so the column of a cell is also the index of its case.
    sheet->PutRow(texts, row, false);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    book.SaveTo(buffer);
    TWorkbookData data;
    QString error;
    ASSERT_TRUE(ReadXlsxWorkbook(buffer.data(), data, &error)) << error.toStdString();
    ASSERT_EQ(data.Sheets.size(), 1);
    ASSERT_EQ(data.Sheets[0].Rows.size(), 1);
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i) {
        const auto &cell = data.Sheets[0].Rows[0][i];
        // The type and the shown text are checked apart: a text stored as a number by mistake
        // could still look right, and one stored as text could too.
        EXPECT_EQ(cell.Type == wcNumber, cases[i].number) << cases[i].text;
        EXPECT_EQ(SheetTexts(data.Sheets[0]).value(0).value(i), texts[i]) << cases[i].text;
    }
}

// Saves that cannot succeed must throw, and a save that succeeds replaces the earlier file as a
// whole.
TEST_F(WorkbookTest, SaveAsKeepsTheOldFileOnFailure)
{
    const QString target = Path("keep.xlsx");
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old contents");
    }
    {
        TExcelWorkbook book;
        int row = 1;
        book.GetSheet(0)->PutRow({"a"}, row, false);
        EXPECT_THROW(book.SaveAs(Path("book.xls")), ERQException); // legacy format: not written
        EXPECT_THROW(book.SaveAs(Path("missing/folder/book.xlsx")), ERQException);
        // The refused format must not leave an empty or half-written file under the name that was
        // asked for.
        EXPECT_FALSE(QFile::exists(Path("book.xls")));
    }
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old contents"));

    TExcelWorkbook book;
    int row = 1;
    book.GetSheet(0)->PutRow({"new"}, row, false);
    book.SaveAs(target, xlfNone);
    TWorkbookData data;
    // The old contents were no workbook at all, so a successful read shows that nothing of them is
    // left in the file.
    ASSERT_TRUE(ReadWorkbookFile(target, data));
    EXPECT_EQ(SheetTexts(data.Sheets[0]), (QList<QStringList>{{"new"}}));
}

TEST_F(WorkbookTest, ReadsWorkbookWrittenByOpenpyxl)
{
    // The script turns the second sheet's inline strings into indexes into a list of distinct
    // texts. There are four of them, so the cell E1, which is added to the first row only, points
    // at index 4, the rich-text item appended after them. The relationship and the content type of
    // the new part are added as well.
    const QString path = Path("openpyxl.xlsx");
    // openpyxl writes its strings inline; the second sheet's strings are moved
    // into a shared-string table (with a rich-text item and a phonetic run) afterwards.
    ASSERT_TRUE(RunWorkbookPython(R"py(
import datetime, re, sys, zipfile, openpyxl
out = sys.argv[1]
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Numbers"
ws.append(["Name", "Count", None, "When", "Price"])
ws.append(["Ann", 42, None, datetime.date(2024, 2, 29), 3.25])
ws.append(["Bob & <Co>", -7, "x", datetime.datetime(2023, 12, 31, 23, 59, 58), 0.001])
ws["F4"] = datetime.time(6, 30, 0)
ws["A5"] = True
ws["B5"] = 12345678901234.5
ws2 = wb.create_sheet("Texts")
ws2.append(["first", "two\nlines", "\u00fcmlaut \u20ac"])
ws2.append(["first", None, "last"])
wb.save(out + ".tmp")
zin = zipfile.ZipFile(out + ".tmp")
strings = []
def shared(m):
    if m.group(2) not in strings:
        strings.append(m.group(2))
    return '<c r="%s" t="s"><v>%d</v></c>' % (m.group(1), strings.index(m.group(2)))
zout = zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED)
for item in zin.infolist():
    data = zin.read(item.filename).decode("utf-8")
    if item.filename == "xl/worksheets/sheet2.xml":
        data = re.sub(r'<c r="([A-Z]+[0-9]+)" t="inlineStr"><is><t[^>]*>(.*?)</t></is></c>', shared, data, flags=re.S)
        data = data.replace("</row>", '<c r="E1" t="s"><v>%d</v></c></row>' % len(strings), 1)
    elif item.filename == "xl/_rels/workbook.xml.rels":
        data = data.replace("</Relationships>", '<Relationship Id="rIdSst" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>')
    elif item.filename == "[Content_Types].xml":
        data = data.replace("</Types>", '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>')
    zout.writestr(item, data)
items = "".join('<si><t xml:space="preserve">%s</t></si>' % s for s in strings)
items += '<si><r><t>Rich </t></r><r><rPr><b/></rPr><t>text</t></r><rPh sb="0" eb="1"><t>PH</t></rPh></si>'
zout.writestr("xl/sharedStrings.xml", '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">' + items + "</sst>")
zout.close()
)py",
                                  {path}));

    TWorkbookData data;
    QString error;
    ASSERT_TRUE(ReadWorkbookFile(path, data, &error)) << error.toStdString();
    ASSERT_EQ(data.Sheets.size(), 2);
    EXPECT_EQ(data.Sheets[0].Name, QString("Numbers"));
    EXPECT_EQ(data.Sheets[1].Name, QString("Texts"));
    // The cell types show in the texts: a date without a time, a date with one, a time alone and a
    // boolean. The time in F4 gives its row a sixth field, while the last row ends after two.
    const QList<QStringList> numbers = {
        {"Name", "Count", "", "When", "Price"},
        {"Ann", "42", "", "2024-02-29", "3.25"},
        {"Bob & <Co>", "-7", "x", "2023-12-31 23:59:58", "0.001"},
        {"", "", "", "", "", "06:30:00"},
        {"TRUE", "12345678901234.5"},
    };
    EXPECT_EQ(SheetTexts(data.Sheets[0]), numbers);
    const auto &rows = data.Sheets[0].Rows;
    EXPECT_EQ(rows[1][1].Type, wcNumber);
    EXPECT_EQ(rows[1][1].Value, 42);
    EXPECT_EQ(rows[1][2].Type, wcEmpty); // the empty cell in the middle of the row
    EXPECT_EQ(rows[1][3].Type, wcDate);
    // A date cell holds the same number that EncodeDate gives, so callers can compute with Value
    // and need not parse the text.
    EXPECT_EQ(rows[1][3].Value, EncodeDate(2024, 2, 29));
    EXPECT_EQ(rows[4][0].Type, wcBoolean);
    // The two runs of the rich item are joined to "Rich text", and the phonetic run "PH" is left
    // out because it is a reading aid and not part of the cell's text. D1 was never written and
    // fills the gap as an empty text.
    const QList<QStringList> texts = {
        {"first", "two\nlines", QString::fromUtf8("\xC3\xBCmlaut \xE2\x82\xAC"), "", "Rich text"},
        {"first", "", "last"},
    };
    EXPECT_EQ(SheetTexts(data.Sheets[1]), texts);

    // The conversion every import reads: the first sheet, or another one.
    ASSERT_TRUE(WorkbookToDelimitedText(path, Path("converted.txt"), &error)) << error.toStdString();
    QFile converted(Path("converted.txt"));
    ASSERT_TRUE(converted.open(QIODevice::ReadOnly));
    const QByteArray bytes = converted.readAll();
    // The file starts with a UTF-8 byte order mark, which DecodeTextBytes takes off again: the
    // expected text below begins with "Name".
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // Records end in CR LF, empty cells inside a row keep their tabs, and no tabs are written
    // after a row's last cell.
    EXPECT_EQ(DecodeTextBytes(bytes),
              QString("Name\tCount\t\tWhen\tPrice\r\nAnn\t42\t\t2024-02-29\t3.25\r\nBob & <Co>\t-7\tx\t"
                      "2023-12-31 23:59:58\t0.001\r\n\t\t\t\t\t06:30:00\r\nTRUE\t12345678901234.5\r\n"));
    ASSERT_TRUE(WorkbookToDelimitedText(path, Path("second.txt"), &error, 1)) << error.toStdString();
    QFile second(Path("second.txt"));
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    TDelimitedReader reader(DecodeTextBytes(second.readAll()), u'\t');
    QStringList fields;
    ASSERT_TRUE(reader.ReadRecord(fields));
    EXPECT_EQ(fields, texts[0]);
    // Sheets count from 0, so index 2 is the first one past the two in this workbook. The refused
    // conversion must not leave a target file behind.
    EXPECT_FALSE(WorkbookToDelimitedText(path, Path("third.txt"), &error, 2));
    EXPECT_FALSE(QFile::exists(Path("third.txt")));
}

TEST_F(WorkbookTest, ReadsLegacyWorkbookWrittenByXlwt)
{
    // The script leaves column C without any cell, so the reader has to fill that gap itself to
    // keep the dates in the fourth field.
    const QString path = Path("legacy.xls");
    ASSERT_TRUE(RunWorkbookPython(R"py(
import datetime, sys, xlwt
wb = xlwt.Workbook(encoding="utf-8")
ws = wb.add_sheet("Legacy")
for col, text in enumerate(["Name", "Count", "", "When"]):
    if text:
        ws.write(0, col, text)
ws.write(1, 0, "\u00c5nn")
ws.write(1, 1, 42)
ws.write(1, 3, datetime.date(2024, 2, 29), xlwt.easyxf(num_format_str="yyyy-mm-dd"))
ws.write(2, 0, "x")
ws.write(2, 1, 2.5)
ws.write(2, 3, datetime.datetime(2023, 12, 31, 23, 59, 58), xlwt.easyxf(num_format_str="yyyy-mm-dd hh:mm:ss"))
ws2 = wb.add_sheet("Second")
ws2.write(0, 0, "b")
wb.save(sys.argv[1])
)py",
                                  {path}));
    TWorkbookData data;
    QString error;
    ASSERT_TRUE(ReadWorkbookFile(path, data, &error)) << error.toStdString();
    ASSERT_EQ(data.Sheets.size(), 2);
    EXPECT_EQ(data.Sheets[0].Name, QString("Legacy"));
    const QList<QStringList> expected = {
        {"Name", "Count", "", "When"},
        {QString::fromUtf8("\xC3\x85nn"), "42", "", "2024-02-29"},
        {"x", "2.5", "", "2023-12-31 23:59:58"},
    };
    EXPECT_EQ(SheetTexts(data.Sheets[0]), expected);
    // This format stores a date as a plain number, so the type can only have come from the cell's
    // number format.
    EXPECT_EQ(data.Sheets[0].Rows[1][3].Type, wcDate);
    EXPECT_EQ(SheetTexts(data.Sheets[1]), (QList<QStringList>{{"b"}}));

    // The conversion takes the same call for both formats, and with no sheet given it converts the
    // first one.
    ASSERT_TRUE(WorkbookToDelimitedText(path, Path("legacy.txt"), &error)) << error.toStdString();
    QFile converted(Path("legacy.txt"));
    ASSERT_TRUE(converted.open(QIODevice::ReadOnly));
    EXPECT_EQ(
        DecodeTextBytes(converted.readAll()),
        QString::fromUtf8(
            "Name\tCount\t\tWhen\r\n\xC3\x85nn\t42\t\t2024-02-29\r\nx\t2.5\t\t2023-12-31 23:59:58\r\n"));

    // One sheet, and the bounds, as the reader program and the caller keep them.
    struct Case
    {
        const char *what;
        // The workbook has nine cells on the first sheet and one on the second, so a bound of 5 is
        // exceeded while one of 1000 is not.
        qint64 maxCells;
        // The first text, "Name", has four characters and so breaks the bound of 3.
        qint64 maxCellChars;
        // -1 reads all sheets, and other values pick one, counted from 0. The message counts from
        // 1, which is why index 5 is reported as sheet 6.
        int sheet;
        QString error; // empty: read
    } cases[] = {
        {"second sheet alone", 1000, 100, 1, {}},
        {"no such sheet", 1000, 100, 5, "The workbook " + path + " has no sheet 6"},
        {"too many cells", 5, 100, -1, "The workbook has too many cells"},
        {"a text beyond the cell bound", 1000, 3, -1,
         "The workbook " + path + " is too large to import: a cell holds more than 3 characters"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TWorkbookLimits limits;
        limits.MaxCells = c.maxCells;
        limits.MaxCellChars = c.maxCellChars;
        TWorkbookData one;
        QString why;
        const bool ok = ReadWorkbookFile(path, one, &why, limits, c.sheet);
        EXPECT_EQ(ok, c.error.isEmpty()) << why.toStdString();
        if (ok) {
            // A sheet read alone is the only one in the result and has index 0 there, whatever its
            // place in the file.
            ASSERT_EQ(one.Sheets.size(), 1);
            EXPECT_EQ(one.Sheets[0].Name, QString("Second"));
        } else {
            // A refusal must not leave sheets that were read before the bound was met, or a caller
            // could take a part for the whole.
            EXPECT_TRUE(one.Sheets.isEmpty());
            EXPECT_TRUE(why.startsWith(c.error)) << why.toStdString();
        }
    }
}

TEST_F(WorkbookTest, OddPackagesFailCleanly)
{
    const QString folder = FDir.path();
    // This package also serves as the source of the truncated case, which shows that the same
    // bytes fail once the second half is cut off.
    const QByteArray valid = MakeZip(
        WorkbookParts("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>ok</t></is></c></row>"), folder);
    // Two cases sit one step past the edge of a sheet: XFE is the column after the last one, XFD,
    // and 1048577 the row after 1048576. The shared string cases have a single item, so the only
    // valid index is 0.
    struct Case
    {
        const char *what;
        QByteArray package;
        bool ok;
        // The accepted cases show how the reader fills in what a sheet leaves open. Cells without
        // references follow one another from column A, rows out of order go to their own numbers
        // with an empty row in the gap, and a number cell that holds "abc" keeps it as text.
        QList<QStringList> rows;
    } cases[] = {
        {"valid", valid, true, {{"ok"}}},
        {"empty", QByteArray(), false, {}},
        {"not a zip", QByteArray("PK\x03\x04 garbage"), false, {}},
        {"truncated", valid.left(valid.size() / 2), false, {}},
        {"no workbook part", MakeZip({{"a.txt", "x"}}, folder), false, {}},
        {"no sheet",
         MakeZip({WorkbookParts("").at(0), {"xl/workbook.xml", "<workbook/>"}}, folder),
         false,
         {}},
        {"sheet not xml", MakeZip(WorkbookParts("<row><c><v>1</v></row>"), folder), false, {}},
        {"shared string out of range",
         MakeZip(WorkbookParts("<row><c t=\"s\"><v>5</v></c></row>", "<si><t>a</t></si>"), folder),
         false,
         {}},
        {"negative shared string",
         MakeZip(WorkbookParts("<row><c t=\"s\"><v>-1</v></c></row>", "<si><t>a</t></si>"), folder),
         false,
         {}},
        {"bad reference", MakeZip(WorkbookParts("<row><c r=\"A0\"><v>1</v></c></row>"), folder), false, {}},
        {"column beyond the sheet",
         MakeZip(WorkbookParts("<row><c r=\"XFE1\"><v>1</v></c></row>"), folder),
         false,
         {}},
        {"row beyond the sheet",
         MakeZip(WorkbookParts("<row r=\"1048577\"><c><v>1</v></c></row>"), folder),
         false,
         {}},
        {"cells without references",
         MakeZip(WorkbookParts("<row><c><v>1</v></c><c/><c t=\"b\"><v>0</v></c></row><row><c "
                               "t=\"str\"><v>f_x000D_</v></c></row>"),
                 folder),
         true,
         {{"1", "", "FALSE"}, {"f\r"}}},
        {"rows out of order",
         MakeZip(
             WorkbookParts(
                 "<row r=\"3\"><c r=\"B3\"><v>3</v></c></row><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"),
             folder),
         true,
         {{"1"}, {}, {"", "3"}}},
        {"number not a number",
         MakeZip(WorkbookParts("<row><c><v>abc</v></c><c t=\"d\"><v>2024-01-02T03:04:05</v></c></row>"),
                 folder),
         true,
         {{"abc", "2024-01-02 03:04:05"}}},
        {"entity",
         MakeZip(WorkbookParts("<row><c t=\"inlineStr\"><is><t>&amp;&#65;&lt;</t></is></c></row>"), folder),
         true,
         {{"&A<"}}},
    };
    for (const Case &c : cases) {
        TWorkbookData data;
        QString error;
        EXPECT_EQ(ReadXlsxWorkbook(c.package, data, &error), c.ok) << c.what << ": " << error.toStdString();
        if (c.ok) {
            ASSERT_EQ(data.Sheets.size(), 1) << c.what;
            EXPECT_EQ(SheetTexts(data.Sheets[0]), c.rows) << c.what;
        } else {
            // A refusal comes with no sheets and a reason, so a caller can show the message
            // without looking at the data.
            EXPECT_TRUE(data.Sheets.isEmpty()) << c.what;
            EXPECT_FALSE(error.isEmpty()) << c.what;
        }
    }
}

// The conversion to a file reads an .xlsx sheet as a stream; it gives the text the whole sheet gives, for
// rows out of order (converted whole instead), gaps, cells without references, and a count of records.
TEST_F(WorkbookTest, StreamedConversionGivesTheWholeSheetsText)
{
    // The second sheet names its columns backwards and skips rows, and its text holds a tab and
    // quotes, which have to be treated alike on both routes. The last sheet has no rows at all.
    const QList<QByteArray> sheets = {
        "<row r=\"3\"><c r=\"B3\"><v>3</v></c></row><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>",
        "<row r=\"2\"><c r=\"C2\"><v>2</v></c><c r=\"A2\" t=\"b\"><v>1</v></c></row><row r=\"5\"><c "
        "t=\"inlineStr\"><is><t>a\tb, \"c\"</t></is></c></row>",
        "<row><c><v>1</v></c><c/><c t=\"b\"><v>0</v></c></row><row><c t=\"str\"><v>f_x000D_</v></c></row>",
        "<row><c t=\"s\"><v>0</v></c></row><row><c t=\"s\"><v>1</v></c></row><row><c "
        "t=\"s\"><v>0</v></c></row>",
        "",
    };
    int n = 0;
    for (const QByteArray &sheet : sheets) {
        // The counter gives the files the names stream1 to stream5 in the order of the list. The
        // check of the limits after the loop opens stream4.xlsx, so moving the entries changes
        // what it tests.
        const QString name = Path(QStringLiteral("stream%1.xlsx").arg(++n));
        QFile book(name);
        ASSERT_TRUE(book.open(QIODevice::WriteOnly));
        book.write(MakeZip(WorkbookParts(sheet, "<si><t>x</t></si><si><t>y</t></si>"), FDir.path()));
        book.close();
        // -1 sets no limit. With 2, the first sheet must give rows 1 and 2 and not the two that
        // come first in the file, where row 3 stands before row 1.
        for (const qint64 maxRecords : {qint64(-1), qint64(2)}) {
            TWorkbookData data;
            QString error;
            ASSERT_TRUE(ReadWorkbookFile(name, data, &error)) << n << error.toStdString();
            QBuffer whole;
            whole.open(QIODevice::WriteOnly);
            // This function writes the bare text, while WorkbookToDelimitedText puts a byte order
            // mark in front; the comparison below adds the mark for that reason.
            ASSERT_TRUE(WriteWorkbookSheetText(data.Sheets.first(), whole, QStringLiteral("\t"),
                                               TWorkbookLimits(), &error, maxRecords));
            QTemporaryFile streamed;
            ASSERT_TRUE(streamed.open());
            ASSERT_TRUE(WorkbookToDelimitedText(name, streamed, &error, 0, QStringLiteral("\t"),
                                                TWorkbookLimits(), maxRecords))
                << n << error.toStdString();
            // The conversion leaves the device at the end of what it wrote, so reading from there
            // would give nothing.
            streamed.seek(0);
            EXPECT_EQ(streamed.readAll(), "\xEF\xBB\xBF" + whole.data())
                << "sheet " << n << " max " << maxRecords;
        }
        // The form that takes a path is checked as well, with its default sheet, delimiter and
        // limits.
        const QString target = Path(QStringLiteral("stream%1.txt").arg(n));
        QString error;
        ASSERT_TRUE(WorkbookToDelimitedText(name, target, &error)) << n << error.toStdString();
        TWorkbookData data;
        ASSERT_TRUE(ReadWorkbookFile(name, data, &error));
        QFile text(target);
        ASSERT_TRUE(text.open(QIODevice::ReadOnly));
        EXPECT_EQ(
            text.readAll(),
            "\xEF\xBB\xBF" +
                WorkbookSheetToText(data.Sheets.first(), QStringLiteral("\t"), TWorkbookLimits()).toUtf8())
            << "file " << n;
    }
    // The limits stop the streamed conversion as they stop the whole one.
    TWorkbookLimits small;
    // The rows count toward this bound along with the cells: the fourth sheet has three of each,
    // which is 6 and more than 3.
    small.MaxCells = 3;
    QString error;
    QTemporaryFile streamed;
    ASSERT_TRUE(streamed.open());
    EXPECT_FALSE(
        WorkbookToDelimitedText(Path("stream4.xlsx"), streamed, &error, 0, QStringLiteral("\t"), small));
    EXPECT_TRUE(error.contains("too many")) << error.toStdString();
}

// An .xls sheet is converted as the reader program sends its cells, to any target: the text is the one the
// whole book gives, for every kind of cell, sparse rows, a chosen sheet, a delimiter, a count of records
// and line breaks as blanks, and Python's csv module reads it back as the cells; the limits refuse it with
// the texts the whole book's reading gives.
TEST_F(WorkbookTest, StreamedLegacyConversionGivesTheWholeBooksText)
{
    // The first sheet holds one row for the kinds of numbers, one for dates and times, and one for
    // texts that need quoting. Rows 4 and 6 are left out, and a cell in the last column makes row
    // 5 as wide as the format allows.
    const QString path = Path("streamed.xls");
    ASSERT_TRUE(RunWorkbookPython(R"py(
import datetime, sys, xlwt
wb = xlwt.Workbook(encoding="utf-8")
ws = wb.add_sheet("Kinds")
ws.write(0, 0, "Name")
ws.write(0, 1, 42)
ws.write(0, 2, -7.25)
ws.write(0, 3, 12345678901234.5)
ws.write(0, 4, 0.001)
ws.write(1, 0, datetime.date(2024, 2, 29), xlwt.easyxf(num_format_str="yyyy-mm-dd"))
ws.write(1, 1, datetime.datetime(2023, 12, 31, 23, 59, 58), xlwt.easyxf(num_format_str="yyyy-mm-dd hh:mm:ss"))
ws.write(1, 2, datetime.time(6, 30, 0), xlwt.easyxf(num_format_str="hh:mm:ss"))
ws.write(2, 0, "a\tb, \"c\"; d")
ws.write(2, 1, "two\nlines")
ws.write(2, 2, "cr\r\nlf")
ws.write(2, 3, "\u00c5 \u20ac")
ws.write(2, 5, "")
ws.write(4, 1, "after a gap")
ws.write(4, 255, "last column")
ws.write(6, 0, "x")
sparse = wb.add_sheet("Sparse")
sparse.write(3, 2, "first at C4")
sparse.write(9, 0, 1)
wb.add_sheet("Empty")
wb.save(sys.argv[1])
)py",
                                  {path}));
    // B5 and IV5, the last column of the format.
    const QStringList wideRow =
        QStringList{"", "after a gap"} + QStringList(253, QString()) + QStringList{"last column"};
    // Each case is converted to a buffer and to a file and compared with the text of the sheet
    // read whole. Rows then holds what an independent CSV parser must find in the file, so a
    // mistake common to both conversions is noticed too.
    struct TCase
    {
        const char *What;
        int Sheet;
        QString Delimiter;
        qint64 MaxRecords;
        // When set, a line break inside a cell becomes one blank, and CR LF counts as a single
        // break: "cr\r\nlf" is written as "cr lf".
        bool Flatten;
        // As Python's csv module reads the text (no fields for an empty record): a tab in a cell is written
        // as a blank and CR LF as LF, as a text export writes them; xlwt writes an empty text as a blank
        // cell, which holds nothing.
        QList<QStringList> Rows;
        // It has a default and stands last, so only the case that wants the server's form has to
        // name it.
        TWorkbookDateText Dates = wdIso;
    } cases[] = {
        {"every kind of cell",
         0,
         "\t",
         -1,
         false,
         {{"Name", "42", "-7.25", "12345678901234.5", "0.001"},
          {"2024-02-29", "2023-12-31 23:59:58", "06:30:00"},
          {"a b, \"c\"; d", "two\nlines", "cr\nlf", QString::fromUtf8("\xC3\x85 \xE2\x82\xAC")},
          {},
          wideRow,
          {},
          {"x"}}},
        {"semicolons, line breaks as blanks",
         0,
         ";",
         -1,
         true,
         {{"Name", "42", "-7.25", "12345678901234.5", "0.001"},
          {"2024-02-29", "2023-12-31 23:59:58", "06:30:00"},
          {"a b, \"c\"; d", "two lines", "cr lf", QString::fromUtf8("\xC3\x85 \xE2\x82\xAC")},
          {},
          wideRow,
          {},
          {"x"}}},
        {"the first two records",
         0,
         ",",
         2,
         false,
         {{"Name", "42", "-7.25", "12345678901234.5", "0.001"},
          {"2024-02-29", "2023-12-31 23:59:58", "06:30:00"}}},
        {"a chosen sheet of sparse rows",
         1,
         "\t",
         -1,
         false,
         {{}, {}, {}, {"", "", "first at C4"}, {}, {}, {}, {}, {}, {"1"}}},
        {"a sheet without cells", 2, "\t", -1, false, {}},
        // The date, date-time and time cells as the campaign import reads them; a text stays as typed.
        {"dates as the server writes them",
         0,
         "\t",
         3,
         true,
         {{"Name", "42", "-7.25", "12345678901234.5", "0.001"},
          {"20240229 00:00:00", "20231231 23:59:58", "06:30:00"},
          {"a b, \"c\"; d", "two lines", "cr lf", QString::fromUtf8("\xC3\x85 \xE2\x82\xAC")}},
         wdServer},
    };
    int n = 0;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        TWorkbookData data;
        QString error;
        ASSERT_TRUE(ReadWorkbookFile(path, data, &error, TWorkbookLimits(), c.Sheet)) << error.toStdString();
        // The chosen sheet was read alone, so first() below is that sheet and not the first one of
        // the workbook.
        ASSERT_EQ(data.Sheets.size(), 1);
        QBuffer whole;
        whole.open(QIODevice::WriteOnly);
        ASSERT_TRUE(WriteWorkbookSheetText(data.Sheets.first(), whole, c.Delimiter, TWorkbookLimits(), &error,
                                           c.MaxRecords, TWorkbookTextForm{c.Flatten, c.Dates}));
        // A device that is no file takes the text as it comes, as a file does.
        QBuffer streamed;
        streamed.open(QIODevice::WriteOnly);
        ASSERT_TRUE(WorkbookToDelimitedText(path, streamed, &error, c.Sheet, c.Delimiter, TWorkbookLimits(),
                                            c.MaxRecords, TWorkbookTextForm{c.Flatten, c.Dates}))
            << error.toStdString();
        EXPECT_EQ(streamed.data(), "\xEF\xBB\xBF" + whole.data());
        const QString text = Path(QStringLiteral("streamed%1.txt").arg(++n));
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The same conversion with a real file as the target; this copy is the one that Python
        // opens by name.
        ASSERT_TRUE(WorkbookToDelimitedText(path, file, &error, c.Sheet, c.Delimiter, TWorkbookLimits(),
                                            c.MaxRecords, TWorkbookTextForm{c.Flatten, c.Dates}))
            << error.toStdString();
        file.close();
        QByteArray json;
        // utf-8-sig removes the byte order mark, which would otherwise become part of the first
        // field. The empty newline setting hands line breaks inside quoted fields to the csv
        // module unchanged.
        ASSERT_TRUE(RunWorkbookPython(R"py(
import csv, json, sys
with open(sys.argv[1], encoding="utf-8-sig", newline="") as f:
    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[2]))))
)py",
                                      {text, c.Delimiter}, &json));
        QList<QStringList> rows;
        // Every field comes back as a JSON string, since the csv module does not convert numbers,
        // so "42" is compared as text.
        for (const QJsonValue &row : QJsonDocument::fromJson(json).array()) {
            QStringList fields;
            for (const QJsonValue &field : row.toArray()) {
                fields << field.toString();
            }
            rows << fields;
        }
        EXPECT_EQ(rows, c.Rows);
    }

    // The bounds refuse the streamed conversion with the texts of the whole book's reading.
    struct TRefusal
    {
        const char *What;
        // The sparse sheet has only two cells, but its last row is the tenth, and the rows up to
        // it count as well: 2 + 10 = 12 is more than 11.
        qint64 MaxCells;
        // With a bound of 5 the header "Name" passes, and the refusal comes from the longer text
        // at the start of the third row.
        qint64 MaxCellChars;
        int Sheet;
        QString Error;
    } refusals[] = {
        {"no such sheet", 1000, 100, 5, "The workbook " + path + " has no sheet 6"},
        {"too many cells", 5, 100, 0, "The workbook has too many cells"},
        {"too many cells with the rows up to the last", 11, 100, 1, "The workbook has too many cells"},
        {"a text beyond the cell bound", 1000, 5, 0,
         "The workbook " + path + " is too large to import: a cell holds more than 5 characters"},
    };
    for (const TRefusal &r : refusals) {
        SCOPED_TRACE(r.What);
        TWorkbookLimits limits;
        limits.MaxCells = r.MaxCells;
        limits.MaxCellChars = r.MaxCellChars;
        TWorkbookData data;
        QString wholeError;
        EXPECT_FALSE(ReadWorkbookFile(path, data, &wholeError, limits, r.Sheet));
        QBuffer streamed;
        streamed.open(QIODevice::WriteOnly);
        QString streamedError;
        EXPECT_FALSE(WorkbookToDelimitedText(path, streamed, &streamedError, r.Sheet, "\t", limits));
        // The whole reading is held to the start of the expected message, and the streamed one to
        // the complete message of the whole reading, so that a user sees the same words on either
        // route.
        EXPECT_TRUE(wholeError.startsWith(r.Error)) << wholeError.toStdString();
        EXPECT_EQ(streamedError, wholeError);
    }
}

// A sheet converted as it is read is not held: its part is bounded by the cells allowed and its text by
// the cells it has (never less than the bounds of what is held), where reading it whole keeps the bounds
// of what is held.
TEST_F(WorkbookTest, StreamedSheetsHaveBoundsThatFollowTheCells)
{
    // Ten cells and 200,000 blanks (a sheet's XML far larger than its cells), ten cells of 40 characters
    // (411 characters of text) and ten of 100 (1,011, more than 48 a cell).
    const QByteArray padded = "<row><c><v>1</v></c><c><v>2</v></c><c><v>3</v></c><c><v>4</v></c><c><v>5</v>"
                              "</c><c><v>6</v></c><c><v>7</v></c><c><v>8</v></c><c><v>9</v></c><c><v>10</v></c>"
                              "</row>" +
                              QByteArray(200000, ' ');
    // Builds a row of ten inline texts, each of one repeated letter. The converted text has ten
    // times chars characters, nine tabs and a CR LF: 10 * 40 + 11 = 411.
    auto wordy = [](int chars) {
        QByteArray row = "<row>";
        for (int c = 0; c < 10; ++c) {
            row += "<c t=\"inlineStr\"><is><t>" + QByteArray(chars, char('a' + c)) + "</t></is></c>";
        }
        return row + "</row>";
    };
    const struct
    {
        const char *What;
        QByteArray Sheet;
        // For the padded sheet this decides the outcome: 10000 * 48 = 480000 bytes are enough for
        // its 200,000 blanks, while 1000 * 48 = 48000 is less than the held bound of 65536, which
        // then applies and is exceeded. The text bound goes by the cells a sheet has, so 100000
        // allowed cells do not help ten cells with 1,011 characters.
        qint64 MaxCells;
        const char *StreamedError; // empty: converted
    } cases[] = {
        {"a part beyond the held bound, within 48 bytes a cell", padded, 10000, ""},
        {"a part beyond 48 bytes a cell", padded, 1000, "is too large"},
        {"a text beyond the held bound, within 48 characters a cell", wordy(40), 100, ""},
        {"a text beyond 48 characters a cell it has", wordy(100), 100000, "characters of text"},
    };
    int n = 0;
    for (const auto &c : cases) {
        const QString name = Path(QStringLiteral("bounded%1.xlsx").arg(++n));
        QFile book(name);
        ASSERT_TRUE(book.open(QIODevice::WriteOnly));
        book.write(MakeZip(WorkbookParts(c.Sheet), FDir.path()));
        book.close();
        TWorkbookLimits limits;
        // Both held bounds are set low enough that every sheet in the table breaks one of them:
        // the padded part is larger than 64 KiB, and even the shorter texts come to more than 300
        // characters.
        limits.MaxPartBytes = 64 * 1024;
        limits.MaxTextChars = 300;
        limits.MaxCells = c.MaxCells;
        // The bound never falls below the held one, so a small number of allowed cells cannot make
        // streaming stricter than reading the sheet whole.
        EXPECT_EQ(limits.MaxStreamedPartBytes(), std::max<qint64>(64 * 1024, c.MaxCells * 48)) << c.What;
        QTemporaryFile streamed;
        ASSERT_TRUE(streamed.open());
        QString error;
        const bool ok = WorkbookToDelimitedText(name, streamed, &error, 0, QStringLiteral("\t"), limits);
        if (*c.StreamedError) {
            // The message is checked as well, because the two refusals have different causes: the
            // size of the part in one and the length of the text in the other.
            EXPECT_FALSE(ok) << c.What;
            EXPECT_TRUE(error.contains(c.StreamedError)) << c.What << ": " << error.toStdString();
        } else {
            ASSERT_TRUE(ok) << c.What << ": " << error.toStdString();
            // The text is the sheet's, as read whole without the held bounds.
            TWorkbookData data;
            // Read with the default limits, since the lowered ones would refuse this sheet when it
            // is held whole.
            ASSERT_TRUE(ReadWorkbookFile(name, data, &error)) << error.toStdString();
            streamed.seek(0);
            EXPECT_EQ(streamed.readAll(),
                      "\xEF\xBB\xBF" +
                          WorkbookSheetToText(data.Sheets.first(), QStringLiteral("\t"), TWorkbookLimits()).toUtf8())
                << c.What;
        }
        // Held whole, the sheet is beyond the held bounds in every case.
        TWorkbookData data;
        QBuffer whole;
        whole.open(QIODevice::WriteOnly);
        // The target makes the difference: a buffer has the .xlsx sheet read whole first, so the
        // same call with the same limits is refused where the temporary file was accepted.
        EXPECT_FALSE(WorkbookToDelimitedText(name, whole, &error, 0, QStringLiteral("\t"), limits)) << c.What;
    }
}

// A sheet in the form writers give is read straight from its bytes; everything else by the XML reader.
// Both readings give the same text, or the same refusal, for plain sheets, sheets the direct reading
// leaves to the XML reader (references, other characters, comments, prefixes) and broken ones.
TEST_F(WorkbookTest, ASheetReadDirectlyGivesWhatTheXmlReaderGives)
{
    // The sheets are given as complete documents, so that a case can also vary the XML
    // declaration, the root element and what follows it.
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    const QByteArray open = "<worksheet " + ns + "><sheetData>";
    const QByteArray close = "</sheetData></worksheet>";
    // The table mixes sheets that must be read with sheets that are not well formed or hold bad
    // values. In the case of the prefix out of scope, p is declared on the element before the cell
    // and ends with it, so remembering every prefix seen so far would wrongly accept the cell. The
    // second root comes after the sheet data, so a reader that stops at the last row would miss
    // it.
    const struct
    {
        const char *What;
        QByteArray Sheet;
        bool Ok;
    } cases[] = {
        {"as a spreadsheet program writes it",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<worksheet " + ns +
             " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
             "xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\"><dimension "
             "ref=\"A1:D2\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews><sheetData><row r=\"1\" "
             "spans=\"1:3\" x14ac:dyDescent=\"0.25\"><c r=\"A1\" s=\"1\" t=\"s\"><v>0</v></c><c "
             "r=\"C1\"><f>1+1</f><v>2</v></c></row><row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is><r><rPr><b/>"
             "</rPr><t xml:space=\"preserve\">a </t></r><r><t>b_x0009_</t></r></is></c><c r=\"C2\" "
             "t=\"e\"><v>#N/A</v></c><c r=\"D2\" t=\"d\"><v>2024-01-02T03:04:05</v></c><c r=\"E2\"><v>1.5e3</v>"
             "</c></row></sheetData><pageMargins left=\"0.7\"/></worksheet>\n",
         true},
        {"no references, empty cells and values, blanks, single quotes",
         open + "<row>\n <c t='b'><v>1</v></c>\n <c/> <c><v/></c><c><v> 7 </v></c></row><row/><row >"
                "<c t=\"str\" ><v>tab\there</v></c ></row>" + close,
         true},
        {"'>' in a value and a text", open + "<row><c t=\"str\" x=\"a>b\"><v>x>y</v></c></row>" + close, true},
        {"an element inside a value", open + "<row><c><v>1<x/>2</v></c></row>" + close, true},
        {"a phonetic run", open + "<row><c t=\"inlineStr\"><is><t>a</t><rPh><t>b</t></rPh></is></c></row>" + close,
         true},
        {"references", open + "<row><c t=\"inlineStr\"><is><t>a &amp; b &#65;</t></is></c></row>" + close, true},
        {"other characters", open + "<row><c t=\"inlineStr\"><is><t>\xC3\x84pfel</t></is></c></row>" + close, true},
        {"a comment and CDATA", open + "<row><!-- x --><c t=\"str\"><v><![CDATA[<x>]]></v></c></row>" + close,
         true},
        {"a line end in a text", open + "<row><c t=\"str\"><v>a\r\nb</v></c></row>" + close, true},
        {"prefixed elements",
         "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:sheetData><x:row>"
         "<x:c><x:v>5</x:v></x:c></x:row></x:sheetData></x:worksheet>",
         true},
        {"no rows", "<worksheet " + ns + "><sheetData/></worksheet>", true},
        {"an undeclared prefix", open + "<row x14ac:dyDescent=\"1\"><c><v>1</v></c></row>" + close, false},
        {"a prefix declared where it is out of scope",
         open + "<row><a xmlns:p=\"u\" p:q=\"1\"/><c p:z=\"1\"><v>1</v></c></row>" + close, false},
        {"tags crossed", open + "<row><c><v>1</c></v></row>" + close, false},
        {"an attribute twice", open + "<row><c t=\"b\" t=\"b\"><v>1</v></c></row>" + close, false},
        {"cut short", open + "<row><c><v>1</v></c>", false},
        {"a second root", "<worksheet " + ns + "><sheetData/></worksheet><x/>", false},
        {"a bad reference", open + "<row><c r=\"1A\"><v>1</v></c></row>" + close, false},
        {"a bad row number", open + "<row r=\"0\"><c><v>1</v></c></row>" + close, false},
        {"a missing shared string", open + "<row><c t=\"s\"><v>9</v></c></row>" + close, false},
    };
    int n = 0;
    for (const auto &c : cases) {
        // Two shared strings are supplied for every case: index 0 in the first sheet finds "x",
        // and index 9 in the last one finds nothing.
        QList<QPair<QString, QByteArray>> parts = WorkbookParts({}, "<si><t>x</t></si><si><t>y</t></si>");
        // WorkbookParts would wrap its argument in a worksheet element, so the sheet part is found
        // by its name and replaced as a whole.
        for (auto &part : parts) {
            if (part.first == "xl/worksheets/sheet1.xml") {
                part.second = c.Sheet;
            }
        }
        const QString name = Path(QStringLiteral("direct%1.xlsx").arg(++n));
        QFile book(name);
        ASSERT_TRUE(book.open(QIODevice::WriteOnly));
        book.write(MakeZip(parts, FDir.path()));
        book.close();
        TWorkbookData data;
        QString wholeError;
        const bool wholeOk = ReadWorkbookFile(name, data, &wholeError);
        QString streamedError;
        QTemporaryFile streamed;
        ASSERT_TRUE(streamed.open());
        // A file as the target makes this the streamed route, to be compared with the whole
        // reading above.
        const bool streamedOk = WorkbookToDelimitedText(name, streamed, &streamedError);
        EXPECT_EQ(wholeOk, c.Ok) << c.What << ": " << wholeError.toStdString();
        EXPECT_EQ(streamedOk, c.Ok) << c.What << ": " << streamedError.toStdString();
        // When both succeed the texts are compared, and otherwise the messages. If only one route
        // fails, the two error texts differ too, and the log shows the reason beside the case.
        if (wholeOk && streamedOk) {
            streamed.seek(0);
            EXPECT_EQ(streamed.readAll(),
                      "\xEF\xBB\xBF" +
                          WorkbookSheetToText(data.Sheets.first(), QStringLiteral("\t"), TWorkbookLimits()).toUtf8())
                << c.What;
        } else {
            EXPECT_EQ(streamedError, wholeError) << c.What;
        }
    }
}

TEST_F(WorkbookTest, LimitsStopHostilePackages)
{
    // A part that unpacks far beyond its packed size, and a sheet of a single far-away cell.
    const QByteArray big = MakeZip(
        WorkbookParts("<row><c t=\"inlineStr\"><is><t>" + QByteArray(4 << 20, 'a') + "</t></is></c></row>"),
        FDir.path());
    // Four MiB of one letter pack into less than 64 KiB, so the size of the package says nothing
    // about what it unpacks to, and the bound has to be applied to the unpacked part.
    EXPECT_LT(big.size(), 64 * 1024);
    TWorkbookLimits limits;
    // 1 MiB is a quarter of the text, so the part is refused for its size before the length of the
    // cell matters.
    limits.MaxPartBytes = 1 << 20;
    TWorkbookData data;
    QString error;
    EXPECT_FALSE(ReadXlsxWorkbook(big, data, &error, limits));
    EXPECT_TRUE(error.contains("too large")) << error.toStdString();
    // Within the part bound the cell is still beyond what a cell holds.
    EXPECT_FALSE(ReadXlsxWorkbook(big, data, &error));
    EXPECT_TRUE(error.startsWith("The workbook is too large to import")) << error.toStdString();
    limits = TWorkbookLimits();
    // Exactly the length of the text: a cell that just reaches the bound is accepted.
    limits.MaxCellChars = 4 << 20;
    EXPECT_TRUE(ReadXlsxWorkbook(big, data, &error, limits));

    // Far-away cells: only the cells that are there count and are kept.
    const QByteArray wide = MakeZip(WorkbookParts("<row r=\"1\"><c r=\"XFD1\"><v>1</v></c></row>"
                                                  "<row r=\"2\"><c r=\"XFD2\"><v>2</v></c></row>"),
                                    FDir.path());
    limits = TWorkbookLimits();
    // Two cells and two rows make 4, so a bound of 3 refuses the sheet and one of 4 accepts it. If
    // the empty cells before column XFD counted too, each row would add 16384.
    limits.MaxCells = 3;
    EXPECT_FALSE(ReadXlsxWorkbook(wide, data, &error, limits));
    limits.MaxCells = 4;
    ASSERT_TRUE(ReadXlsxWorkbook(wide, data, &error, limits)) << error.toStdString();
    // The width follows the farthest cell, while only one cell is stored in the row, so code that
    // loops up to ColumnCount must expect cells that are not there.
    EXPECT_EQ(data.Sheets[0].ColumnCount(), 16384);
    EXPECT_EQ(data.Sheets[0].Rows[0].FilledCount(), 1);

    // Far-away rows count as well.
    const QByteArray tall = MakeZip(WorkbookParts("<row r=\"1048576\"><c><v>1</v></c></row>"), FDir.path());
    // The single cell stands in the last row a sheet can have, and the rows up to it exceed
    // 100000. The default limits have to leave room for it, as the second call shows.
    limits.MaxCells = 100000;
    EXPECT_FALSE(ReadXlsxWorkbook(tall, data, &error, limits));
    EXPECT_TRUE(ReadXlsxWorkbook(tall, data, &error));
}

TEST_F(WorkbookTest, FilesThatAreNoWorkbooks)
{
    QFile text(Path("plain.xlsx"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("just text");
    text.close();
    QFile fakeXls(Path("fake.xls"));
    ASSERT_TRUE(fakeXls.open(QIODevice::WriteOnly));
    // This file has an .xls name and nothing but zeros after its first eight bytes, so it gets
    // past a look at the beginning and has to fail later.
    fakeXls.write(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(100, '\0'));
    fakeXls.close();
    // The three names stand for a text under a workbook's name, a legacy file without contents and
    // a file that does not exist.
    for (const QString &name : {Path("plain.xlsx"), Path("fake.xls"), Path("missing.xlsx")}) {
        TWorkbookData data;
        QString error;
        EXPECT_FALSE(ReadWorkbookFile(name, data, &error)) << name.toStdString();
        EXPECT_FALSE(error.isEmpty());
        // Called without a place for the error, which must not keep the conversion from failing in
        // the ordinary way.
        EXPECT_FALSE(WorkbookToDelimitedText(name, Path("out.txt")));
        EXPECT_FALSE(QFile::exists(Path("out.txt")));
    }
}

TEST_F(WorkbookTest, LegacyWorkbookThatUpsetsTheParsingLibraryFailsCleanly)
{
    // libfreexl reads past a buffer of its own on this file; the reader program it runs in ends
    // (under the sanitizers with their report), and the caller gets the file's error.
    const QString damaged = QStringLiteral(QUOR_SOURCE_ROOT "/shell/core/tests/data/freexl-overread.xls");
    // Without this check a missing file would also make the reads below fail, but for a reason
    // that has nothing to do with the damage.
    ASSERT_TRUE(QFile::exists(damaged));
    // -1 asks for all sheets and 0 for the first one alone; both have to survive the end of the
    // reader program.
    for (int sheet : {-1, 0}) {
        TWorkbookData data;
        QString error;
        EXPECT_FALSE(ReadWorkbookFile(damaged, data, &error, TWorkbookLimits(), sheet));
        // Cells that were sent before the reader program ended must not be handed on as a result.
        EXPECT_TRUE(data.Sheets.isEmpty());
        EXPECT_TRUE(error.startsWith("The file " + damaged + " is not a readable Excel 97-2003 workbook"))
            << error.toStdString();
    }
    // Converted as it is read, the same refusal.
    QBuffer streamed;
    // The target is a buffer, which for this format does not change the route: the cells are
    // converted as they arrive, for a device as for a file.
    streamed.open(QIODevice::WriteOnly);
    QString error;
    EXPECT_FALSE(WorkbookToDelimitedText(damaged, streamed, &error));
    EXPECT_TRUE(error.startsWith("The file " + damaged + " is not a readable Excel 97-2003 workbook"))
        << error.toStdString();
}

TEST(WorkbookCellTest, DisplayTexts)
{
    struct Case
    {
        // The initializers give the type, the text and the value in that order. Text and error
        // cells show their text, and the other kinds are worked out from the value.
        TWorkbookCell cell;
        // Numbers are shown with 15 significant digits, so 0.1 + 0.2 gives "0.3". Rounding a half
        // to the even digit would turn 66444699482788.25 into ...788.2, where ...788.3 is
        // expected. For dates, 45351.99999999 lies less than a millisecond before midnight, so
        // rounding to the second carries it into the next day, which is then shown without a time.
        const char *expected;
    } cases[] = {
        {{wcEmpty, "", 0}, ""},
        {{wcText, "t", 0}, "t"},
        {{wcNumber, "", 42}, "42"},
        {{wcNumber, "", -0.5}, "-0.5"},
        {{wcNumber, "", 1.0 / 3}, "0.333333333333333"},
        {{wcNumber, "", 1e20}, "1e+20"},
        {{wcNumber, "", 0.1 + 0.2}, "0.3"},
        {{wcNumber, "", 3999.75}, "3999.75"},
        // A 5 in the sixteenth digit rounds away from zero, on both sides of it.
        {{wcNumber, "", 66444699482788.25}, "66444699482788.3"},
        {{wcNumber, "", -816751546426232.5}, "-816751546426233"},
        {{wcNumber, "", 1e15 + 0.5}, "1e+15"},
        {{wcNumber, "", 1.5e-5}, "1.5e-05"},
        {{wcNumber, "", 0.0001234}, "0.0001234"},
        {{wcNumber, "", -123456789.125}, "-123456789.125"},
        {{wcDate, "", 45351}, "2024-02-29"},
        {{wcDate, "", 45351.5}, "2024-02-29 12:00:00"},
        {{wcDate, "", 0.25}, "06:00:00"},
        {{wcDate, "", 45351.99999999}, "2024-03-01"}, // rounded to the second
        {{wcDate, "", 45351 + 1.4 / 86400}, "2024-02-29 00:00:01"},
        {{wcBoolean, "", 1}, "TRUE"},
        {{wcError, "#DIV/0!", 0}, "#DIV/0!"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.cell.DisplayText(), QString(c.expected)) << c.expected;
    }
}
