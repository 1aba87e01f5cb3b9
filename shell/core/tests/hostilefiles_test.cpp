// Files from outside that try to exhaust memory or slip bytes past the import:
// each is imported the way the import dialog runs it (RunImport on the file),
// in a child process of its own under a memory limit, and gives its clear
// error or its exact rows with the peak memory of the run bounded.
#include "shell/core/importlogic.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <minizip/zip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <sys/resource.h>

#if defined(__SANITIZE_ADDRESS__)
#define QUOR_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test stands in a condition of its own, because a preprocessor without __has_feature
// could not parse the call even behind a defined() check.
#define QUOR_UNDER_ASAN 1
#endif
#endif

namespace {

// The limit a child runs under: the address space without AddressSanitizer
// (which reserves terabytes of it), else its own resident-memory limit.
constexpr int ChildLimitMb = 1536;
// Five minutes for each child, not for the whole list.
constexpr int ChildWaitMs = 300000;

// Packs the named parts into a zip and returns its bytes. The archive is written to disk and read
// back, always under the same name in folder, so the previous one is removed first. A part's size
// is narrowed to unsigned and has to stay below 4 GB.
QByteArray Zip(const QString &folder, const QList<QPair<QByteArray, QByteArray>> &parts)
{
    const QString path = folder + "/book.zip";
    QFile::remove(path);
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    for (const auto &[name, bytes] : parts) {
        zip_fileinfo info{};
        // Deflate shrinks a run of one character about a thousandfold, so a part of 64 MB takes
        // only some 65 KB in the archive. The last argument asks for zip64 size fields.
        zipOpenNewFileInZip64(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_BEST_COMPRESSION, 1);
        zipWriteInFileInZip(zip, bytes.constData(), unsigned(bytes.size()));
        zipCloseFileInZip(zip);
    }
    // Closing writes the zip's central directory; before that the file on disk is no complete
    // archive.
    zipClose(zip, nullptr);
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Builds the smallest workbook the cases need. The sheet's r:id "a" leads through the
// relationships to s.xml, and the shared strings are named there by their type. Both arguments are
// pasted in as they are, so the caller supplies finished XML.
QByteArray Workbook(const QString &folder, const QByteArray &sheetData, const QByteArray &shared = {})
{
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    QList<QPair<QByteArray, QByteArray>> parts = {
        {"xl/workbook.xml",
         "<workbook " + ns +
             " xmlns:r=\"r\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"a\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships><Relationship Id=\"a\" Type=\"x/worksheet\" Target=\"s.xml\"/>"
         "<Relationship Id=\"b\" Type=\"x/sharedStrings\" Target=\"ss.xml\"/></Relationships>"},
        {"xl/s.xml", "<worksheet " + ns + "><sheetData>" + sheetData + "</sheetData></worksheet>"},
    };
    // Without shared strings the part is left out, though the relationship to it stays.
    if (!shared.isEmpty()) {
        parts.append({"xl/ss.xml", "<sst " + ns + ">" + shared + "</sst>"});
    }
    return Zip(folder, parts);
}

// Appends the printf-style line: the files of a million lines are built without a temporary array
// for each piece.
template <typename... TArgs> void AppendFormatted(QByteArray &bytes, const char *format, TArgs... args)
{
    char line[256];
    // snprintf returns the length the full text would have had. The count is therefore held to the
    // 255 characters that fit in front of the closing NUL; a longer line is cut.
    const int length = std::snprintf(line, sizeof line, format, args...);
    bytes.append(line, std::min<qsizetype>(length, qsizetype(sizeof line) - 1));
}

// rows cells of the shared string 0, one to a row.
QByteArray SharedStringRows(int rows)
{
    QByteArray data;
    // Every cell points at the same string, so the sheet stays small while the text it stands for
    // grows with the rows: 10000 rows of a 30000-character string are 300 MB.
    for (int r = 1; r <= rows; ++r) {
        AppendFormatted(data, "<row r=\"%d\"><c r=\"A%d\" t=\"s\"><v>0</v></c></row>", r, r);
    }
    return data;
}

// One file and what its import has to give. Cases() fills the fields by position, so a new field
// belongs at the end with a default, or every entry has to change.
struct THostileCase
{
    const char *name;
    // The import type is taken from this name's extension.
    const char *fileName;
    // Gets a scratch folder for building archives and returns the bytes of the file.
    std::function<QByteArray(const QString &folder)> make;
    QChar delimiter;
    // What the run gives: the failure text begins with failure (empty: none),
    // else the rows handed on and the rejected lines' report entries.
    QString failure;
    QList<QStringList> rows;
    QStringList errors;
    // Bounds the growth over the memory in use just before the import, not the size of the whole
    // process.
    int maxPeakMb;
    // With -1 the rows are compared one by one. A positive number is the exact row count, with
    // only the first and last kept row checked. With -2 no rows are kept and the count just has to
    // exceed 500000.
    int expectedRowCount = -1; // instead of rows, for long outcomes
};

// Parent and child each build this list and the child picks its case by index, so the order must
// come out the same in every run. The large contents are made inside the functions, which only the
// parent calls.
QList<THostileCase> Cases()
{
    QList<THostileCase> cases;
    cases.append({"shared string of 30 MB",
                  "bomb.xlsx",
                  [](const QString &folder) {
                      return Workbook(folder, SharedStringRows(100000),
                                      "<si><t>" + QByteArray(30 << 20, 'x') + "</t></si>");
                  },
                  u'\t',
                  "The workbook ",
                  {},
                  {},
                  400});
    // One string of 30000 characters is still below the 32767 a cell may hold; only the 10000
    // cells using it add up to 300 MB, so the run has to stop before it has gathered them all.
    cases.append({"shared string that expands beyond the text bound",
                  "expands.xlsx",
                  [](const QString &folder) {
                      return Workbook(folder, SharedStringRows(10000),
                                      "<si><t>" + QByteArray(30000, 'y') + "</t></si>");
                  },
                  u'\t',
                  "The workbook ",
                  {},
                  {},
                  200});
    // A cell's text of 64 MB, and 64 MB of blanks where the direct reading leaves the sheet to the XML
    // reader: neither is gathered beyond what a cell takes.
    cases.append({"a cell's text of 64 MB",
                  "longtext.xlsx",
                  [](const QString &folder) {
                      return Workbook(folder, "<row><c t=\"inlineStr\"><is><t>" + QByteArray(64 << 20, 'a') +
                                                  "</t></is></c></row>");
                  },
                  u'\t',
                  "The workbook ",
                  {},
                  {},
                  64});
    cases.append({"blanks of 64 MB for the XML reader",
                  "blanks.xlsx",
                  [](const QString &folder) {
                      return Workbook(folder, "<!-- x -->" + QByteArray(64 << 20, ' ') + "<row><c><v>1</v></c></row>");
                  },
                  u'\t',
                  "The workbook ",
                  {},
                  {},
                  64});
    // XFD is column 16384, the last one a sheet can have. Rows filled up to it would hold 1000 *
    // 16384, over 16 million cells, although the mapping asks for the first two columns only. The
    // number in XFD must therefore not turn up in the rows.
    cases.append({"cells far to the right",
                  "wide.xlsx",
                  [](const QString &folder) {
                      QByteArray data;
                      for (int r = 1; r <= 1000; ++r) {
                          const QByteArray n = QByteArray::number(r);
                          data += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>r" + n +
                                  "</t></is></c><c r=\"XFD" + n + "\"><v>" + n + "</v></c></row>";
                      }
                      return Workbook(folder, data);
                  },
                  u'\t',
                  {},
                  {},
                  {},
                  200,
                  1000});
    cases.append(
        {"UTF-8 without a byte-order mark",
         "utf8.csv",
         [](const QString &) { return QByteArray("Jos\xC3\xA9,Z\xC3\xBCrich\r\nAnn,K\xC3\xB6ln\r\n"); },
         u',',
         {},
         {{QString::fromUtf8("Jos\xC3\xA9"), QString::fromUtf8("Z\xC3\xBCrich")},
          {"Ann", QString::fromUtf8("K\xC3\xB6ln")}},
         {},
         64});
    // 0xE9 opens a three-byte sequence in UTF-8, but a comma follows it, so the bytes cannot be
    // UTF-8 and are read in the code page instead.
    cases.append({"bytes that are no UTF-8: the code page",
                  "latin1.csv",
                  [](const QString &) { return QByteArray("Jos\xE9,Z\xFCrich\r\n"); },
                  u',',
                  {},
                  {{QString::fromUtf8("Jos\xC3\xA9"), QString::fromUtf8("Z\xC3\xBCrich")}},
                  {},
                  64});
    cases.append({"NUL bytes",
                  "nul.csv",
                  [](const QString &) { return QByteArray("a,1\nb\0x,2\nc,3\n", 14); },
                  u',',
                  {},
                  {{"a", "1"}, {"c", "3"}},
                  {"#2: The line holds a NUL character"},
                  64});
    cases.append({"invalid bytes after a UTF-8 mark",
                  "marked.csv",
                  [](const QString &) {
                      return QByteArray("\xEF\xBB\xBF"
                                        "a,1\nb\xFF\xFE,2\nc,\xC3\xA4\n");
                  },
                  u',',
                  {},
                  {{"a", "1"}, {"c", QString::fromUtf8("\xC3\xA4")}},
                  {"#2: The line holds bytes that are not valid UTF-8"},
                  64});
    cases.append({"invalid UTF-16 after its mark",
                  "utf16.txt",
                  [](const QString &) {
                      // Little-endian text whose second line holds 0xDC00, a low surrogate without
                      // the high one it needs. The literal is split where a following character
                      // would be read into the escape before it.
                      return QByteArray("\xFF\xFE"
                                        "a\0\t\0"
                                        "1\0\n\0"
                                        "b\0\x00\xDC\n\0",
                                        16);
                  },
                  u'\t',
                  {},
                  {{"a", "1"}},
                  {"#2: The line holds bytes that are not valid UTF-16"},
                  64});
    cases.append({"a quote that never closes",
                  "open.csv",
                  [](const QString &) {
                      QByteArray bytes = "a,\"open\n";
                      // No second quote comes, so these 20 MB all belong to one open field. The
                      // import has to fail without handing on a row.
                      bytes += QByteArray(20 << 20, 'z');
                      return bytes;
                  },
                  u',',
                  "The file ",
                  {},
                  {},
                  400});
    // libfreexl reads past a buffer of its own on this file (found by the fuzzer): the reader program
    // it runs in ends, the import stops with its error.
    cases.append({"a legacy workbook that upsets the parsing library",
                  "damaged.xls",
                  [](const QString &) {
                      QFile file(QStringLiteral(QUOR_SOURCE_ROOT "/shell/core/tests/data/freexl-overread.xls"));
                      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                  },
                  u'\t',
                  "The file ",
                  {},
                  {},
                  64});
    // At about 49 bytes a line this makes some 860000 rows. The whole text as QString would take
    // 80 MB, so a peak of 64 MB can only be kept if the rows are passed on while the file is being
    // read.
    cases.append({"a large plain file",
                  "large.csv",
                  [](const QString &) {
                      QByteArray bytes;
                      bytes.reserve(40 << 20);
                      for (int i = 0; bytes.size() < (40 << 20); ++i) {
                          AppendFormatted(bytes, "user%d,Some Name %d,queue-%d,2024-01-02\r\n", i, i, i % 97);
                      }
                      return bytes;
                  },
                  u',',
                  {},
                  {},
                  {},
                  64,
                  -2});
    return cases;
}

// Peak resident memory since the last reset, and the reset itself.
qint64 StatusKb(const char *field)
{
    // Each line has the form "VmRSS:   1234 kB": the name is cut off, the blanks trimmed and the
    // first word read as a number. A field that is not found gives -1.
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

void ResetPeak()
{
    // Writing 5 here makes Linux set the peak, VmHWM, back to the present resident size. If the
    // file cannot be opened the earlier peak remains, which can only make the measured growth
    // larger, never smaller.
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

// The child's side: imports the file and prints the outcome as JSON.
void RunChild(const THostileCase &c, const QString &path)
{
#ifndef QUOR_UNDER_ASAN
    // Soft and hard limit are the same, in bytes. An allocation beyond it fails, and programs
    // started from here inherit it.
    rlimit limit{rlim_t(ChildLimitMb) << 20, rlim_t(ChildLimitMb) << 20};
    setrlimit(RLIMIT_AS, &limit);
#endif
    TImportJob job;
    job.SourceFile = path;
    job.SourceType = ImportTypeOfFileName(path, {ftCSV, ftTabTxt, ftXLS, ftXLSX});
    job.Split.Delimiter = c.delimiter;
    job.Mapping = TFieldMapping::Identity(2);
    // The peak is reset before the starting size is read, so that both begin at the same level and
    // what the test program used earlier is not counted.
    ResetPeak();
    const qint64 before = StatusKb("VmRSS:");
    QJsonArray rows;
    qint64 count = 0;
    const TImportOutcome out = RunImport(job, [&](const QStringList &values, QString &, bool &) {
        // Every row is counted but at most 100 are kept, since the list for the report would
        // otherwise add to the memory being measured.
        if (++count <= 100 && c.expectedRowCount != -2) {
            rows.append(QJsonArray::fromStringList(values));
        }
    });
    // The peak is read before the report is built, so the JSON is not part of it.
    const qint64 peak = StatusKb("VmHWM:");
    QJsonObject result{{"result", out.Result},
                       {"failure", out.Failure},
                       {"rows", rows},
                       {"count", count},
                       {"errors", QJsonArray::fromStringList(out.Errors)},
                       {"peakKb", peak - before}};
    // The test framework prints to the same output. The word in front lets the parent find the
    // line, and compact JSON holds no line break, so it ends at the next one.
    std::printf("RESULT %s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

} // namespace

// The test plays both parts. Started normally it goes through the cases and starts its own program
// again for each; started with the case number in the environment it imports that one file, prints
// the result and returns.
TEST(HostileFilesTest, EachGivesItsErrorOrItsRowsInBoundedMemory)
{
    const QList<THostileCase> cases = Cases();
    const QString childCase = qEnvironmentVariable("QUOR_HOSTILE_CASE");
    if (!childCase.isEmpty()) {
        RunChild(cases[childCase.toInt()], qEnvironmentVariable("QUOR_HOSTILE_FILE"));
        return;
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const THostileCase &c = cases[i];
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.fileName);
        {
            // The inner scope frees the bytes and closes the file, which writes out what is still
            // buffered, before the child opens it.
            const QByteArray bytes = c.make(dir.path());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(bytes), bytes.size());
        }
        // A process of its own for each case keeps the memory of one from showing in the next, and
        // a crash or a limit that is hit ends only the child.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUOR_HOSTILE_CASE", QString::number(i));
        env.insert("QUOR_HOSTILE_FILE", path);
        // Freed memory is given back at once, so that the peak shows what the run holds.
        env.insert(
            "ASAN_OPTIONS",
            QStringLiteral("detect_leaks=0:quarantine_size_mb=0:hard_rss_limit_mb=%1").arg(ChildLimitMb));
        child.setProcessEnvironment(env);
        // The link leads to the running test program itself. The filter has to match this test's
        // name: after a rename the child would run nothing and print no result line.
        child.start(QFile::symLinkTarget("/proc/self/exe"),
                    {"--gtest_filter=HostileFilesTest.EachGivesItsErrorOrItsRowsInBoundedMemory"});
        ASSERT_TRUE(child.waitForFinished(ChildWaitMs));
        const QByteArray output = child.readAllStandardOutput();
        ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << child.readAllStandardError().toStdString();
        const qsizetype at = output.indexOf("RESULT ");
        ASSERT_GE(at, 0) << output.toStdString() << child.readAllStandardError().toStdString();
        // 7 is the length of "RESULT " with its blank; the JSON runs from there to the end of the
        // line.
        const QJsonObject result =
            QJsonDocument::fromJson(output.mid(at + 7, output.indexOf('\n', at) - at - 7)).object();
        const QString failure = result["failure"].toString();
        if (!c.failure.isEmpty()) {
            EXPECT_EQ(result["result"].toInt(), 3);
            EXPECT_TRUE(failure.startsWith(c.failure)) << failure.toStdString();
            // The message has to name the file, which is why the cases hold only its beginning:
            // the path differs from run to run.
            EXPECT_TRUE(failure.contains(path)) << failure.toStdString();
            EXPECT_EQ(result["count"].toInt(), 0) << "nothing is handed on";
        } else {
            EXPECT_EQ(result["result"].toInt(), 1) << failure.toStdString();
            QList<QStringList> rows;
            for (const QJsonValue &row : result["rows"].toArray()) {
                QStringList values;
                for (const QJsonValue &v : row.toArray()) {
                    values.append(v.toString());
                }
                rows.append(values);
            }
            if (c.expectedRowCount == -1) {
                EXPECT_EQ(rows, c.rows);
            } else if (c.expectedRowCount > 0) {
                EXPECT_EQ(result["count"].toInt(), c.expectedRowCount);
                ASSERT_FALSE(rows.isEmpty());
                EXPECT_EQ(rows.first(), QStringList({"r1", ""}));
                // The child keeps no more than the first 100 rows, so the last one seen here is
                // r100 and not r1000.
                EXPECT_EQ(rows.last(), QStringList({"r100", ""}));
            } else {
                EXPECT_GT(result["count"].toInt(), 500000);
            }
            QStringList errors;
            for (const QJsonValue &e : result["errors"].toArray()) {
                errors.append(e.toString());
            }
            EXPECT_EQ(errors, c.errors);
        }
        // Whole megabytes, rounded down: a growth of 64.9 MB still passes a bound of 64.
        const qint64 peakMb = result["peakKb"].toInteger() / 1024;
        EXPECT_LE(peakMb, c.maxPeakMb);
        std::printf("%-50s peak %lld MB\n", c.name, static_cast<long long>(peakMb));
    }
}
