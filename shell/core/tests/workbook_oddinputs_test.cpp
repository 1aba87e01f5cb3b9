// The properties the fuzz targets check, on a table of odd inputs, so that
// every test run exercises them.
#include "shell/core/fuzz/workbookchecks.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <minizip/zip.h>

#include <gtest/gtest.h>

namespace {

QByteArray Zip(const QList<QPair<QByteArray, QByteArray>> &parts)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/p.zip";
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    for (const auto &[name, bytes] : parts) {
        zip_fileinfo info{};
        zipOpenNewFileInZip64(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, 1);
        zipWriteInFileInZip(zip, bytes.constData(), unsigned(bytes.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

QByteArray Book(const QByteArray &sheet, const QByteArray &workbookExtra = {})
{
    return Zip({
        {"xl/workbook.xml", "<workbook xmlns:r=\"r\">" + workbookExtra +
                                "<sheets><sheet name=\"S\" r:id=\"a\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships><Relationship Id=\"a\" Type=\"x/worksheet\" Target=\"../xl/./s.xml\"/>"
         "<Relationship Id=\"b\" Type=\"x/styles\" Target=\"st.xml\"/></Relationships>"},
        {"xl/st.xml",
         "<styleSheet><numFmts><numFmt numFmtId=\"170\" formatCode=\"[h]:mm\"/>"
         "<numFmt numFmtId=\"171\" formatCode=\"&quot;day&quot;0\"/></numFmts>"
         "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"170\"/><xf numFmtId=\"171\"/></cellXfs></styleSheet>"},
        {"xl/s.xml", "<worksheet><sheetData>" + sheet + "</sheetData></worksheet>"},
    });
}

} // namespace

TEST(WorkbookOddInputsTest, XlsxReaderProperties)
{
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("PK"),
        QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'), // an empty central directory
        QByteArray(1000, '\xff'),
        Zip({}),
        Zip({{"xl/workbook.xml", "<workbook"}}),
        Book(""),
        Book("<row><c r=\"A1\" s=\"1\"><v>1.5</v></c><c s=\"2\"><v>3</v></c><c s=\"99\"><v>4</v></c></row>"),
        Book("<row><c t=\"inlineStr\"><is><r><t>a\tb</t></r><rPh><t>x</t></rPh></is></c><c "
             "t=\"inlineStr\"/></row>"),
        Book("<row><c><v>1e999</v></c><c><v>nan</v></c><c><v>-0</v></c><c s=\"1\"><v>1e300</v></c></row>"),
        Book("<row><c r=\"A1\"><v>1</v></c><c r=\"A1\"><v>2</v></c></row>"), // the same cell twice
        Book("<row r=\"2\"/><row r=\"3\"><c/></row>"),                       // rows without values
        Book("<row><c t=\"s\"><v>0</v></c></row>"),                          // no shared strings at all
        Book("<row><c t=\"inlineStr\"><is><t>_x0000__xD800__x00</t></is></c></row>"),
        Book("<row><c><v>1</v></c></row>", "<workbookPr date1904=\"true\"/>"),
        Book("<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
             "<row><c t=\"str\"><v>&b;&b;&b;</v></c></row>"),
        Book("<row><c t=\"inlineStr\"><is><t>" + QByteArray(100, '<') + "</t></is></c></row>"),
    };
    int index = 0;
    for (const QByteArray &bytes : cases) {
        EXPECT_EQ(workbookchecks::CheckXlsx(bytes), QString()) << "case " << index;
        ++index;
    }
    // A reference beyond the sheet's rows or columns fails rather than grows.
    TWorkbookData book;
    EXPECT_FALSE(ReadXlsxWorkbook(Book("<row r=\"99999999999\"><c><v>1</v></c></row>"), book));
    EXPECT_FALSE(ReadXlsxWorkbook(Book("<row><c r=\"ZZZZ1\"><v>1</v></c></row>"), book));
    // Styles decide dates: elapsed hours are a date-time, a quoted "d" is not.
    ASSERT_TRUE(ReadXlsxWorkbook(
        Book("<row><c s=\"1\"><v>0.5</v></c><c s=\"2\"><v>7</v></c><c s=\"99\"><v>1</v></c></row>"), book));
    EXPECT_EQ(book.Sheets[0].RowTexts(0), (QStringList{"12:00:00", "7", "1"}));
}

TEST(WorkbookOddInputsTest, SplitterProperties)
{
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("\x01"),
        QByteArray("\x01\"\"\"\"\"\""),
        QByteArray("\x01\",\r\n\",\"\r\r\n\n"),
        QByteArray("\x00\t\t\t\n\t", 6),
        QByteArray("\x03 a  b \" c \" d"),
        QByteArray("\x07'a''b',c"),
        QByteArray("\x0d\x00\x01\x02\x1f,\x7f", 7),
        QByteArray("\x05\"x\"y\"z\"\"\""),
        QByteArray("\x01\xc3\x28\xe2\x82,\xf0\x9f\x98\x80"), // broken and 4-byte UTF-8
        QByteArray("\x12\"open\nquote,never\r\nclosed"),
        QByteArray("\x01") + QByteArray(5000, ','),
    };
    int index = 0;
    for (const QByteArray &bytes : cases) {
        EXPECT_EQ(workbookchecks::CheckSplitter(bytes), QString()) << "case " << index;
        ++index;
    }
}

namespace {

// A legacy workbook written by xlwt (the seed of the fuzz target as well).
QByteArray XlwtWorkbook()
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/seed.xls";
    QProcess python;
    python.start("/usr/bin/python3", {"-c", R"py(
import sys, xlwt
wb = xlwt.Workbook(encoding="utf-8")
ws = wb.add_sheet("A")
ws.write(0, 0, "name"); ws.write(0, 3, 1.5); ws.write(2, 1, "line\nbreak \u00e4")
ws.write(3, 255, "far")
wb.add_sheet("B").write(0, 0, 7)
wb.save(sys.argv[1])
)py",
                                      path});
    if (!python.waitForFinished(120000) || python.exitCode() != 0) {
        return QByteArray();
    }
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace

TEST(WorkbookOddInputsTest, XlsReaderProperties)
{
    const QByteArray real = XlwtWorkbook();
    ASSERT_FALSE(real.isEmpty()) << "python3-xlwt is missing";
    QList<QByteArray> cases = {
        QByteArray(),
        QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8),
        QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, '\xff'),
        real,
    };
    // Cut short at several places, and with bytes changed in the middle.
    for (const qsizetype cut : {qsizetype(512), real.size() / 2, real.size() - 1}) {
        cases.append(real.left(cut));
    }
    for (const qsizetype at : {qsizetype(520), real.size() / 3, real.size() / 2, real.size() - 40}) {
        QByteArray changed = real;
        for (qsizetype i = at; i < at + 8 && i < changed.size(); ++i) {
            changed[i] = char(0xff);
        }
        cases.append(changed);
    }
    int index = 0;
    for (const QByteArray &bytes : cases) {
        EXPECT_EQ(workbookchecks::CheckXls(bytes), QString()) << "case " << index;
        ++index;
    }
    TWorkbookData book;
    workbookchecks::TMemoryFile file(real);
    ASSERT_TRUE(ReadXlsWorkbook(file.Path(), book));
    ASSERT_EQ(book.Sheets.size(), 2);
    EXPECT_EQ(book.Sheets[0].Rows[3].FilledCount(), 1); // the cell at column 256 alone
}

TEST(WorkbookOddInputsTest, SheetTextProperties)
{
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("\x00\x00", 2),
        QByteArray("\x05\x03\x00\x01\x04"
                   "abcd",
                   9),                         // a cell beyond the cell bound
        QByteArray("\x3f\x00\x00\xff\x00", 5), // far to the right, beyond the text bound
        QByteArray("\x3f\xff\x00\xff\x00\x01\xff\x00\x02\x00\x00", 11), // rows of far cells within it
        QByteArray("\x3f\xff\x00\x05\x03\"q\"\x00\x05\x03\t\r\n\x03\x01\x00", 17),
        QByteArray("\x3f\xff\x02\x07\x00\x02\x02\x00\x02\x01\x00", 11), // columns out of order, twice
        QByteArray("\x3f\x10") + QByteArray(300, '\x01'),
    };
    int index = 0;
    for (const QByteArray &bytes : cases) {
        EXPECT_EQ(workbookchecks::CheckSheetText(bytes), QString()) << "case " << index;
        ++index;
    }
}

TEST(WorkbookOddInputsTest, StreamReaderProperties)
{
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("\x01"
                   "a,b\r\nc,d"),
        QByteArray("\x0d\"x\r\n\ny\"\r"), // a quoted field over lines, pieces of 2
        QByteArray("\x19\xEF\xBB\xBF"
                   "a\xC3\xA4\r\n\xFF\xFE,x\n\xEF\xBF\xBD\n"), // a mark, broken bytes, a genuine U+FFFD
        QByteArray("\x02Jos\xC3\xA9;Z\xC3\xBC"
                   "rich\n"), // UTF-8 without a mark
        QByteArray("\x02Jos\xE9;Z\xFC"
                   "rich\n\xC3\xA9\n"), // not UTF-8: the code page
        QByteArray("\x25\xFF\xFE"
                   "a\0\n\0\x00\xD8\n\0b\0",
                   12),                                            // UTF-16 with a lone surrogate
        QByteArray("\x31\xFE\xFF\0a\xD8\x3D\xDE\x00\0\r\0\n", 13), // UTF-16 BE with a pair, CR LF
        QByteArray("\x05x\0y\r\r\n\n", 8),                         // NUL, CR CR LF
        QByteArray("\x61\xC3") + QByteArray(200, 'a') + QByteArray("\xE2\x82"), // cut sequences at both ends
        QByteArray::fromBase64("7w0peCIK77u/Cg=="), // a U+FEFF at the start of a piece
    };
    int index = 0;
    for (const QByteArray &bytes : cases) {
        EXPECT_EQ(workbookchecks::CheckStreamReader(bytes), QString()) << "case " << index;
        ++index;
    }
}
