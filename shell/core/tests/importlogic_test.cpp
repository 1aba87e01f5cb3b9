#include "shell/core/importlogic.h"

#include "qtprint_helper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

QString WriteBytes(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TImportSplit Delimited(QChar delimiter, QChar quote = u'"')
{
    TImportSplit s;
    s.Delimiter = delimiter;
    s.Quote = quote;
    return s;
}

} // namespace

TEST(ImportLogicTest, ErrorTexts)
{
    EXPECT_EQ(EMissingValue("Name").Message(), QString("Missing value for Name"));
    EXPECT_EQ(EInvalidValue("Level", "x7").Message(), QString("Invalid value for Level: \"x7\""));
}

TEST(ImportLogicTest, SplitLine)
{
    TImportSplit fixed;
    fixed.FixedWidth = true;
    fixed.Width = 20;
    const QString forty(40, u'a');
    const QStringList pieces = SplitImportLine(forty, fixed);
    ASSERT_EQ(pieces.size(), 3); // 40 div 20 + 1, the last one empty
    EXPECT_EQ(pieces[0], QString(20, u'a'));
    EXPECT_EQ(pieces[2], QString());
    EXPECT_EQ(SplitImportLine("abcdefghijklmnopqrstuvw", fixed),
              QStringList({"abcdefghijklmnopqrst", "uvw"}));

    EXPECT_EQ(SplitImportLine("a,\"b,c\",d", Delimited(u',')), QStringList({"a", "b,c", "d"}));
    // No quote character: the quote is plain text and the comma inside splits.
    EXPECT_EQ(SplitImportLine("a,\"b,c\"", Delimited(u',', QChar())), QStringList({"a", "\"b", "c\""}));
    EXPECT_EQ(SplitImportLine("a b\tc", Delimited(u'\t')), QStringList({"a b", "c"}));
    EXPECT_EQ(SplitImportLine("a b\tc", Delimited(u' ')), QStringList({"a", "b\tc"}));
}

TEST(ImportLogicTest, MappingOfMovedAndMissingFields)
{
    // Field 2 of three moved over column 5: the second value comes from column 5.
    TFieldMapping moved;
    moved.Column = {0, 4, 2};
    EXPECT_TRUE(moved.Reordered());
    EXPECT_EQ(moved.Values({"a", "b", "c", "d", "e"}), QStringList({"a", "e", "c"}));
    // A line shorter than the mapping gives empty texts.
    EXPECT_EQ(moved.Values({"a", "b"}), QStringList({"a", "", ""}));
    const TFieldMapping same = TFieldMapping::Identity(3);
    EXPECT_FALSE(same.Reordered());
    EXPECT_EQ(same.Values({"x"}), QStringList({"x", "", ""}));
}

TEST(ImportLogicTest, RealFilesInEveryEncodingAndLineEnd)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QChar delimiter;
    } cases[] = {
        {"bom.csv", QByteArray("\xEF\xBB\xBFname,city\r\n\"M\xC3\xBCller, Anna\",K\xC3\xB6ln\r\n"), u','},
        {"latin1.txt", QByteArray("name\tcity\nM\xFCller, Anna\tK\xF6ln\n"), u'\t'},
        {"lf.skv", QByteArray("name;city\n\"M\xC3\xBCller, Anna\";K\xC3\xB6ln"), u';'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TImportSource source;
        QString error;
        ASSERT_TRUE(source.Open(WriteBytes(dir, c.name, c.bytes), ftAny, error)) << error.toStdString();
        // Without a byte-order mark, valid UTF-8 with non-ASCII bytes is UTF-8 (lf.skv) and any other
        // bytes are ANSI text (latin1.txt).
        const QList<QStringList> rows = source.ReadRecords(1, Delimited(c.delimiter), 99);
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0],
                  QStringList({QString::fromUtf8("M\xC3\xBCller, Anna"), QString::fromUtf8("K\xC3\xB6ln")}));
    }
}

TEST(ImportLogicTest, QuotedLineBreaksAndPreviewLimit)
{
    const QString text = "a,\"two\r\nlines, and a comma\",c\r\nd,e,f\r\n";
    const QList<QStringList> rows = ReadImportRecords(text, 0, Delimited(u','), 99);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], QStringList({"a", "two\r\nlines, and a comma", "c"}));
    EXPECT_EQ(rows[1], QStringList({"d", "e", "f"}));

    QString many;
    for (int i = 0; i < 150; ++i) {
        many += QString::number(i) + "\n";
    }
    const QList<QStringList> preview = ReadImportRecords(many, 2, Delimited(u','), 99);
    ASSERT_EQ(preview.size(), 99);
    EXPECT_EQ(preview.first(), QStringList({"2"}));
}

TEST(ImportLogicTest, WorkbookWrittenByOpenpyxl)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("book.xlsx");
    const QString script = QStringLiteral("import openpyxl,sys\n"
                                          "wb=openpyxl.Workbook(); ws=wb.active\n"
                                          "ws.append(['Name','Level'])\n"
                                          "ws.append(['Smith, John\\tjr',3])\n"
                                          "ws.append(['Line\\nbreak','x'])\n"
                                          "wb.save(sys.argv[1])\n");
    QProcess py;
    py.start("/usr/bin/python3", {"-c", script, path});
    ASSERT_TRUE(py.waitForFinished(60000));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();

    TImportSource source;
    QString error;
    ASSERT_TRUE(source.Open(path, ftXLSX, error)) << error.toStdString();
    const QList<QStringList> rows = source.ReadRecords(1, Delimited(u'\t'), 99);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], QStringList({"Smith, John jr", "3"})); // a tab inside a cell becomes a blank
    EXPECT_EQ(rows[1], QStringList({"Line\nbreak", "x"}));
}

TEST(ImportLogicTest, BrokenWorkbookIsRefusedNotReadAsBytes)
{
    QTemporaryDir dir;
    const QString path = WriteBytes(dir, "broken.xlsx", "PK\x03\x04 this is no workbook");
    QString error;
    {
        TImportSource source;
        EXPECT_FALSE(source.Open(path, ftXLSX, error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(source.ReadRecords(0, Delimited(u'\t'), 99).isEmpty());
    }
    TImportSource missing;
    EXPECT_FALSE(missing.Open(dir.filePath("missing.txt"), ftAny, error));
}

namespace {

struct RunFixture
{
    QTemporaryDir dir;
    TImportJob job;
    QList<QStringList> seen;
    QList<bool> rejectIn;

    TImportLineHandler Handler(const QString &rejectValue, bool throwOnIt = false)
    {
        return [this, rejectValue, throwOnIt](const QStringList &values, QString &errorText, bool &reject) {
            seen.append(values);
            rejectIn.append(reject);
            if (!values.isEmpty() && values[0] == rejectValue) {
                if (throwOnIt) {
                    throw std::runtime_error("boom");
                }
                errorText = EMissingValue("Name").Message();
            }
        };
    }
};

} // namespace

TEST(ImportLogicTest, RunWithRejectedLinesAndLog)
{
    RunFixture f;
    f.job.SourceText = "header\r\nok,1\r\nbad,2\r\n\"q,x\",3\r\n";
    f.job.Skip = 1;
    f.job.Split = Delimited(u',');
    f.job.Mapping = TFieldMapping::Identity(2);
    f.job.Reject = true;
    f.job.LogFileName = f.dir.filePath("import_log.csv");
    const TImportOutcome out = RunImport(f.job, f.Handler("bad"));
    EXPECT_EQ(out.Result, 1);
    EXPECT_EQ(out.Lines, 3);
    EXPECT_EQ(out.Rejected, 1);
    EXPECT_EQ(out.Errors, QStringList({"#3: Missing value for Name"}));
    EXPECT_EQ(f.seen[2], QStringList({"q,x", "3"}));
    EXPECT_EQ(f.rejectIn, QList<bool>({true, true, true}));
    EXPECT_TRUE(out.LogKept);
    EXPECT_EQ(ReadBytes(f.job.LogFileName), QByteArray("header\r\nbad,2\r\n"));
    EXPECT_TRUE(
        out.RejectReport(true).startsWith("1 lines failed to import and was rejected to a log file.\r\n"));
    EXPECT_TRUE(out.RejectReport(false).endsWith("#3: Missing value for Name"));
}

TEST(ImportLogicTest, RunOutcomes)
{
    struct Case
    {
        const char *what;
        QString text;
        int skip;
        bool withLog;
        bool throwOnBad;
        int result, lines, rejected;
        bool logExists;
    } cases[] = {
        {"only skipped lines", "h1\nh2\n", 2, true, false, 1, 0, 0, false},
        {"nothing rejected", "a\nb\n", 0, true, false, 1, 2, 0, false},
        {"rejected without log", "bad\nb\n", 0, false, false, 1, 2, 1, false},
        {"exception stops the run", "a\nbad\nc\n", 0, true, true, 3, 2, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RunFixture f;
        f.job.SourceText = c.text;
        f.job.Skip = c.skip;
        f.job.Split = Delimited(u',');
        f.job.Mapping = TFieldMapping::Identity(1);
        if (c.withLog) {
            f.job.LogFileName = f.dir.filePath("log.txt");
        }
        const TImportOutcome out = RunImport(f.job, f.Handler("bad", c.throwOnBad));
        EXPECT_EQ(out.Result, c.result);
        EXPECT_EQ(out.Lines, c.lines);
        EXPECT_EQ(out.Rejected, c.rejected);
        EXPECT_EQ(QFile::exists(f.dir.filePath("log.txt")), c.logExists);
        if (c.result == 3) {
            EXPECT_EQ(out.Failure, QString("boom"));
        }
    }
}

// A line longer than the limit (a closed quoted field) is rejected with its reason, and the import
// goes on with the next line; with a log, the line is not in it and the report says so. The limit is
// small here; the last case has a field past the real one.
TEST(ImportLogicTest, LongFieldIsRejectedAndTheRunGoesOn)
{
    struct Case
    {
        const char *what;
        int longLine; // 0-based, of three
        bool withLog;
        qsizetype limit;
        qsizetype fieldChars;
    } cases[] = {
        {"first line", 0, false, 1000, 1500},      {"middle line", 1, false, 1000, 1500},
        {"last line", 2, false, 1000, 1500},       {"first line, log", 0, true, 1000, 1500},
        {"middle line, log", 1, true, 1000, 1500}, {"last line, log", 2, true, 1000, 1500},
        {"middle line past the real limit, log", 1, true, TDelimitedReader::DefaultMaxRecordChars, 17000000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RunFixture f;
        QByteArray bytes;
        for (int line = 0; line < 3; ++line) {
            if (line == c.longLine) {
                // Quoted, with a delimiter, a doubled quote and a line break inside.
                QByteArray field(c.fieldChars, 'x');
                field.replace(10, 4, ",\"\"\n");
                bytes += "long" + QByteArray::number(line) + ",\"" + field + "\"\r\n";
            } else {
                bytes += "name" + QByteArray::number(line) + ",v" + QByteArray::number(line) + "\r\n";
            }
        }
        f.job.SourceFile = WriteBytes(f.dir, "long.csv", bytes);
        bytes.clear();
        f.job.Split = Delimited(u',');
        f.job.Mapping = TFieldMapping::Identity(2);
        f.job.MaxRecordChars = c.limit;
        if (c.withLog) {
            f.job.LogFileName = f.dir.filePath("long_log.csv");
        }
        const TImportOutcome out = RunImport(f.job, f.Handler("bad"));
        EXPECT_EQ(out.Result, 1) << out.Failure.toStdString();
        EXPECT_EQ(out.Lines, 2);
        QList<QStringList> expected;
        for (int line = 0; line < 3; ++line) {
            if (line != c.longLine)
                expected.append({QStringLiteral("name%1").arg(line), QStringLiteral("v%1").arg(line)});
        }
        EXPECT_EQ(f.seen, expected);
        EXPECT_EQ(out.Rejected, 1);
        const QString reason =
            QStringLiteral("#%1: The line is longer than %2 characters").arg(c.longLine + 1).arg(c.limit);
        EXPECT_EQ(out.Errors,
                  QStringList{c.withLog ? reason + QStringLiteral("; it is not written to the log file") : reason});
        if (c.withLog) {
            EXPECT_TRUE(out.LogKept);
            EXPECT_EQ(ReadBytes(f.job.LogFileName), QByteArray());
        }
    }
}

// The lines after a rejected long record keep their numbers in the file, however its inner line ends
// are written (each CR LF, LF or lone CR is one line end), and wherever a read piece cuts them.
TEST(ImportLogicTest, LinesAfterALongRecordKeepTheirNumbers)
{
    struct Case
    {
        const char *what;
        const char *breaks; // the line ends inside the long field
        int lines;          // the lines they make of it
    } cases[] = {
        {"one LF", "\n", 2},
        {"CR LF, LF and a lone CR", "\r\n\n\r", 4},
        {"two lone CRs", "\r\r", 3},
        {"none", "", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RunFixture f;
        QByteArray field(1500, 'x');
        field.insert(700, c.breaks);
        const QByteArray bytes = "ok,1\r\nlong,\"" + field + "\"\r\nbad,2\r\nok,3\r\nbad,4\r\n";
        f.job.SourceFile = WriteBytes(f.dir, "long.csv", bytes);
        f.job.Split = Delimited(u',');
        f.job.Mapping = TFieldMapping::Identity(2);
        f.job.MaxRecordChars = 1000;
        const TImportOutcome out = RunImport(f.job, f.Handler("bad"));
        EXPECT_EQ(out.Result, 1) << out.Failure.toStdString();
        const QString missing = EMissingValue("Name").Message();
        EXPECT_EQ(out.Errors, (QStringList{QStringLiteral("#2: The line is longer than 1000 characters"),
                                           QStringLiteral("#%1: %2").arg(2 + c.lines).arg(missing),
                                           QStringLiteral("#%1: %2").arg(4 + c.lines).arg(missing)}));
    }
}

// A quote that is never closed still stops the reading: the record has no end to go on after.
TEST(ImportLogicTest, UnclosedQuoteStopsTheRun)
{
    RunFixture f;
    f.job.SourceFile = WriteBytes(f.dir, "open.csv", "a,1\r\n\"" + QByteArray(3000, 'y') + "\r\nb,2\r\n");
    f.job.Split = Delimited(u',');
    f.job.Mapping = TFieldMapping::Identity(2);
    f.job.MaxRecordChars = 1000;
    const TImportOutcome out = RunImport(f.job, f.Handler("bad"));
    EXPECT_EQ(out.Result, 3);
    EXPECT_EQ(out.Lines, 1);
    EXPECT_TRUE(out.Failure.contains(QLatin1String("(a quote that is never closed?)"))) << out.Failure.toStdString();
}

TEST(ImportLogicTest, UnwritableLogStopsTheRun)
{
    RunFixture f;
    f.job.SourceText = "a\n";
    f.job.Mapping = TFieldMapping::Identity(1);
    f.job.LogFileName = f.dir.filePath("no/such/folder/log.txt");
    const TImportOutcome out = RunImport(f.job, f.Handler("bad"));
    EXPECT_EQ(out.Result, 3);
    EXPECT_TRUE(f.seen.isEmpty());
}

TEST(ImportLogicTest, NamesAndTypes)
{
    EXPECT_EQ(ProposedLogFileName("/d/in.csv"), QString("/d/in_log.csv"));
    EXPECT_EQ(ProposedLogFileName("/d/in.xlsx"), QString("/d/in_log.txt"));
    EXPECT_EQ(ProposedLogFileName("/d/in"), QString("/d/in_log"));
    const TDataFileTypeArray types{ftTabTxt, ftCSV, ftSKV, ftXLSX, ftAny};
    EXPECT_EQ(ImportTypeOfFileName("/d/a.csv", types), ftCSV);
    EXPECT_EQ(ImportTypeOfFileName("/d/a.txt", types), ftAny);
    EXPECT_EQ(ImportTypeOfFileName("/d/a.xlsx", types), ftXLSX);
    EXPECT_EQ(ImportTypeOfFileName("/d/a.CSV", types), ftAny); // compared exactly
    EXPECT_EQ(ImportTypeOfFileName("/d.x/a", types), ftAny);
}

namespace {

long StatusKbOf(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace

// Run by WorkbookConversionStaysUnderItsMemoryCap in a process of its own: converts the workbook named by
// QUOR_WORKBOOK_PEAK_CHILD and prints the process's peak of resident memory (VmHWM) at its end, in kB, the
// peak the conversion added above the start when the peak can be set back (-1 else), and the rows read.
TEST(ImportLogicTest, WorkbookConversionPeakChild)
{
    const QString book = qEnvironmentVariable("QUOR_WORKBOOK_PEAK_CHILD");
    if (book.isEmpty())
        GTEST_SKIP() << "run by WorkbookConversionStaysUnderItsMemoryCap";
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // The peak starts again from now where the system allows it.
    const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    const long base = StatusKbOf("VmRSS");
    TImportSource source;
    QString error;
    ASSERT_TRUE(source.Open(book, book.endsWith(QStringLiteral(".xls")) ? ftXLS : ftXLSX, error))
        << error.toStdString();
    int rows = 0;
    TDelimitedReader reader = source.Reader(Delimited(u'\t'));
    QString line;
    while (reader.ReadLine(line))
        ++rows;
    const long peak = StatusKbOf("VmHWM");
    std::printf("PEAK %ld ADDED %ld ROWS %d\n", peak, reset ? peak - base : -1L, rows);
}

namespace {

// Converts the workbook in a process of its own (WorkbookConversionPeakChild) and reads back its peak and
// what the conversion added to it; the rows read back must be the workbook's.
void ConvertInAChild(const QString &path, int rows, long &peakKb, long &addedKb)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUOR_WORKBOOK_PEAK_CHILD"), path);
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:quarantine_size_mb=0"));
    child.setProcessEnvironment(env);
    child.start(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(),
                {QStringLiteral("--gtest_filter=ImportLogicTest.WorkbookConversionPeakChild")});
    ASSERT_TRUE(child.waitForFinished(300000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    ASSERT_EQ(child.exitCode(), 0) << out.toStdString();
    const QRegularExpression peakLine(QStringLiteral("PEAK (\\d+) ADDED (-?\\d+) ROWS (\\d+)"));
    const QRegularExpressionMatch m = peakLine.match(out);
    ASSERT_TRUE(m.hasMatch()) << out.toStdString();
    EXPECT_EQ(m.captured(3).toInt(), rows);
    peakKb = m.captured(1).toLong();
    addedKb = m.captured(2).toLong();
}

} // namespace

// A workbook of rows of 1,000 cells converts in memory bounded by a row, not by its cells: 1,000 rows
// (a million cells, about 100 MB when the sheet was held whole) stay under a 32 MB cap, and four times as
// many rows of the same width reach the same peak (within what one row and the buffers take). Each is
// converted and read back in a process of its own, with no freed memory kept back by a sanitizer, and
// the peak is the process's own.
TEST(ImportLogicTest, WorkbookConversionStaysUnderItsMemoryCap)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct TRun
    {
        int Rows;
        long PeakKb = 0;
        long AddedKb = 0;
    } runs[] = {{1000}, {4000}};
    QStringList cells;
    for (int c = 0; c < 1000; ++c)
        cells << (c % 2 ? QStringLiteral("TRUE") : QStringLiteral("x%1").arg(c % 7));
    for (TRun &run : runs) {
        SCOPED_TRACE(run.Rows);
        const QString path = dir.filePath(QStringLiteral("wide%1.xlsx").arg(run.Rows));
        {
            TExcelWorkbook book;
            int row = 1;
            for (int r = 0; r < run.Rows; ++r)
                book.GetSheet(0)->PutRow(cells, row, false);
            book.SaveAs(path);
        }
        ASSERT_NO_FATAL_FAILURE(ConvertInAChild(path, run.Rows, run.PeakKb, run.AddedKb));
        std::printf("conversion of %d rows of 1,000 cells: peak %ld kB, %ld kB above the start\n", run.Rows,
                    run.PeakKb, run.AddedKb);
        if (run.AddedKb >= 0) {
            EXPECT_LT(run.AddedKb, 32 * 1024);
        }
        QFile::remove(path);
    }
    // Three thousand more rows held would be some 300 MB; a row and the buffers are far under 8 MB.
    EXPECT_LT(runs[1].PeakKb, runs[0].PeakKb + 8 * 1024);
}

// The same for a legacy .xls workbook, of rows of 256 cells (the widest the format has), texts and numbers
// written by xlwt: its cells come from a reader program of its own (whose memory is its own), and the
// conversion takes them a row at a time; 1,000 rows stay under the 32 MB cap, 4,000 reach the same peak.
TEST(ImportLogicTest, LegacyWorkbookConversionStaysUnderItsMemoryCap)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct TRun
    {
        int Rows;
        long PeakKb = 0;
        long AddedKb = 0;
    } runs[] = {{1000}, {4000}};
    for (TRun &run : runs) {
        SCOPED_TRACE(run.Rows);
        const QString path = dir.filePath(QStringLiteral("wide%1.xls").arg(run.Rows));
        QProcess py;
        py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"py(
import sys, xlwt
wb = xlwt.Workbook(encoding="utf-8")
ws = wb.add_sheet("Wide")
for r in range(int(sys.argv[2])):
    row = ws.row(r)
    for c in range(256):
        if c % 2:
            row.set_cell_number(c, r + c / 4)
        else:
            row.set_cell_text(c, "x%d" % (c % 7))
    if r % 500 == 499:
        ws.flush_row_data()
wb.save(sys.argv[1])
)py"),
                                                      path, QString::number(run.Rows)});
        ASSERT_TRUE(py.waitForFinished(300000));
        ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
        ASSERT_NO_FATAL_FAILURE(ConvertInAChild(path, run.Rows, run.PeakKb, run.AddedKb));
        std::printf("conversion of %d rows of 256 cells: peak %ld kB, %ld kB above the start\n", run.Rows,
                    run.PeakKb, run.AddedKb);
        if (run.AddedKb >= 0) {
            EXPECT_LT(run.AddedKb, 32 * 1024);
        }
        QFile::remove(path);
    }
    // 768,000 more cells held would be over 30 MB; a row and the buffers are far under 8 MB.
    EXPECT_LT(runs[1].PeakKb, runs[0].PeakKb + 8 * 1024);
}

TEST(ImportLogicTest, FirstLineOfFieldNames)
{
    const QStringList fields{"Username", "First name", "Surname"};
    const struct
    {
        const char *what;
        QStringList line;
        QList<int> columns;
    } cases[] = {
        {"the names in order", {"Username", "First name", "Surname"}, {0, 1, 2}},
        {"another order, case and blanks", {" surname", "USERNAME ", "First name"}, {1, 2, 0}},
        {"a column of no field", {"Surname", "ID", "Username"}, {2, -1, 0}},
        {"one name of three pieces", {"Surname", "x", "y"}, {}},
        {"half the pieces names", {"Surname", "x"}, {}},
        {"a name twice counts once", {"Surname", "Surname", "x"}, {}},
        {"empty pieces left out", {"", "Username", "", "Surname"}, {1, -1, 3}},
        {"a line of data", {"freja", "Freja", "Lund"}, {}},
        {"an empty line", {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(HeaderFieldColumns(c.line, fields), c.columns);
    }
}
