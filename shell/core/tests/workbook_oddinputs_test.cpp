// The properties the fuzz targets check, on a table of odd inputs, so that
// every test run exercises them.
#include "shell/core/fuzz/workbookchecks.h"

#include <QFile>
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
