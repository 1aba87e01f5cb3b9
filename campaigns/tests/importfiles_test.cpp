// The files of the record import: the private working copy of the input (renewed when the source
// changes, removed with it, a workbook converted to one tab-delimited line per row), the lines read from
// it, and the names and text of the log and error files.
#include "importpython_helper.h"

#include "base/exceptions.h"
#include "campaigns/importfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>

namespace {

class ImportFiles : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }
    QString Write(const QString &Name, const QByteArray &Bytes)
    {
        QFile f(Dir.filePath(Name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
        return f.fileName();
    }
    static QByteArray Read(const QString &Path)
    {
        QFile f(Path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir Dir;
};

TEST_F(ImportFiles, TheWorkingCopyFollowsTheSource)
{
    const QString source = Write(QStringLiteral("list.csv"), "a;1\r\nb;2\r\n");
    TInputFileHandler input(source);
    EXPECT_EQ(input.ErrorCode(), 0);
    EXPECT_EQ(input.GuiName(), QStringLiteral("list.csv"));
    const QString working = input.GetTextFileName();
    const QFileInfo info(working);
    EXPECT_TRUE(info.fileName().startsWith(QStringLiteral("RQA"))) << working.toStdString();
    EXPECT_TRUE(working.endsWith(QStringLiteral(".csv")));
    EXPECT_EQ(info.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    EXPECT_EQ(Read(working), QByteArray("a;1\r\nb;2\r\n"));
    EXPECT_FALSE(input.IsWorkbook());
    EXPECT_TRUE(input.WorkbookCopy().isEmpty());

    // A change of size is copied again; the working file keeps its name.
    Write(QStringLiteral("list.csv"), "a;1\r\nb;2\r\nc;3\r\n");
    EXPECT_EQ(input.GetTextFileName(), working);
    EXPECT_EQ(Read(working), QByteArray("a;1\r\nb;2\r\nc;3\r\n"));
    // A change of time alone too (the working copy marked to see whether it is copied).
    const auto mark = [&] {
        QFile w(working);
        EXPECT_TRUE(w.open(QIODevice::WriteOnly | QIODevice::Append));
        w.write("#");
    };
    mark();
    QFile touched(source);
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    touched.close();
    input.Refresh();
    EXPECT_EQ(Read(working), QByteArray("a;1\r\nb;2\r\nc;3\r\n"));
    // A source with a time in the future is copied once, not on every refresh.
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addDays(30), QFileDevice::FileModificationTime));
    touched.close();
    input.Refresh();
    EXPECT_FALSE(input.SourceIsNewer());
    mark();
    input.Refresh();
    EXPECT_EQ(Read(working), QByteArray("a;1\r\nb;2\r\nc;3\r\n#"));

    // Lines after skip, at most the limit; skipping beyond the file leaves none.
    QStringList lines;
    EXPECT_TRUE(input.ReadLines(1, 1, lines));
    EXPECT_EQ(lines, QStringList{QStringLiteral("b;2")});
    EXPECT_FALSE(input.ReadLines(10, 5, lines));
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_EQ(input.GetSkippedLines(2), QStringLiteral("a;1\r\nb;2"));

    // The source gone: error 2, the working file removed.
    QFile::remove(source);
    input.Refresh();
    EXPECT_EQ(input.ErrorCode(), ENOENT);
    EXPECT_FALSE(QFileInfo::exists(working));
    EXPECT_TRUE(input.GetTextFileName().isEmpty());
    EXPECT_EQ(FileErrorText(input), qt_error_string(ENOENT));
}

// Every exit of the program removes the private copies, also one whose handlers are never freed: a normal
// exit, a crash and a termination by signal.
TEST_F(ImportFiles, EveryExitRemovesTheWorkingCopies)
{
    // A fork of the threaded test program can inherit a held lock and hang: each exit runs in a program
    // started anew.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString csv = Write(QStringLiteral("list.csv"), "a;1\r\n");
    const QString book = Write(QStringLiteral("book.xlsx"), "PK\x03\x04 no workbook");
    struct TExitCase
    {
        const char *What;
        int Signal; // 0: a normal exit
    };
    const TExitCase cases[] = {{"exit", 0}, {"segmentation fault", SIGSEGV}, {"abort", SIGABRT}, {"terminate", SIGTERM},
                               {"hang-up", SIGHUP}};
    for (const TExitCase &c : cases) {
        SCOPED_TRACE(c.What);
        QTemporaryDir temp;
        ASSERT_TRUE(temp.isValid());
        const auto working = [&] { return QDir(temp.path()).entryList({QStringLiteral("RQA*")}, QDir::Files); };
        EXPECT_EXIT(
            {
                qputenv("TMPDIR", QFile::encodeName(temp.path()));
                auto *input = new TInputFileHandler(csv);
                auto *workbook = new TInputFileHandler(book);
                if (working().size() < 2 || !input || !workbook)
                    std::_Exit(3);
                if (c.Signal == 0)
                    std::exit(0);
                ::raise(c.Signal);
                std::_Exit(4);
            },
            [](int Status) { return !(WIFEXITED(Status) && WEXITSTATUS(Status) >= 3); }, "");
        EXPECT_EQ(working(), QStringList());
    }
}

TEST_F(ImportFiles, AWorkbookIsReadAsOneTabLinePerRow)
{
    const QString xlsx = Dir.filePath(QStringLiteral("LIST.XLSX"));
    ASSERT_FALSE(RunImportPython(
                     QStringLiteral("import sys, datetime, openpyxl\n"
                                    "book = openpyxl.Workbook(); s = book.active\n"
                                    "s.append(['0701234567', 'Anna', 42, datetime.datetime(2027, 1, 2, 8, 30), None, "
                                    "'two\\nlines'])\n"
                                    "s.append(['0707654321', 'Bo'])\n"
                                    "book.create_sheet('second').append(['not read'])\n"
                                    "book.save(sys.argv[1])\n"),
                     {xlsx})
                     .isNull());
    const QString xls = Dir.filePath(QStringLiteral("old.xls"));
    ASSERT_FALSE(RunImportPython(QStringLiteral("import sys, xlwt\n"
                                                "book = xlwt.Workbook(); s = book.add_sheet('a')\n"
                                                "s.write(0, 0, '0701234567'); s.write(0, 1, 'José'); s.write(0, 2, 7)\n"
                                                "s.write(1, 0, '0707654321')\n"
                                                "book.save(sys.argv[1])\n"),
                                 {xls})
                     .isNull());
    struct TBookCase
    {
        QString Path;
        QStringList Lines;
    };
    const TBookCase cases[] = {
        // Every row as wide as the sheet's used columns; a date cell as the server's date-time the import
        // reads.
        {xlsx, {"0701234567\tAnna\t42\t20270102 08:30:00\t\ttwo lines", "0707654321\tBo\t\t\t\t"}},
        {xls, {"0701234567\tJosé\t7", "0707654321\t\t"}},
    };
    for (const TBookCase &c : cases) {
        SCOPED_TRACE(c.Path.toStdString());
        auto input = std::make_unique<TInputFileHandler>(c.Path);
        EXPECT_TRUE(input->IsWorkbook());
        const QString copy = input->WorkbookCopy();
        const QString working = input->GetTextFileName();
        EXPECT_TRUE(working.endsWith(QStringLiteral(".txt")));
        EXPECT_TRUE(QFileInfo::exists(copy));
        QStringList lines;
        EXPECT_TRUE(input->ReadLines(0, 100, lines));
        EXPECT_EQ(lines, c.Lines);
        EXPECT_EQ(FileErrorText(*input), QString());
        // Freeing the handler removes both private files.
        input.reset();
        EXPECT_FALSE(QFileInfo::exists(copy));
        EXPECT_FALSE(QFileInfo::exists(working));
    }
    // A workbook that cannot be read keeps the reader's reason; there is no working text then.
    const QString broken = Write(QStringLiteral("broken.xlsx"), "PK\x03\x04 no workbook");
    TInputFileHandler input(broken);
    EXPECT_FALSE(QFileInfo::exists(input.GetTextFileName()));
    const QString text = FileErrorText(input);
    EXPECT_TRUE(text.startsWith(QStringLiteral("broken.xlsx: "))) << text.toStdString();
    EXPECT_GT(text.size(), 13);
    // Deleting the source drops both private files.
    const QString copy = input.WorkbookCopy();
    // The reason names the user's file, never the private copy.
    EXPECT_FALSE(text.contains(QFileInfo(copy).fileName())) << text.toStdString();
    EXPECT_TRUE(QFileInfo::exists(copy));
    QFile::remove(broken);
    input.Refresh();
    EXPECT_EQ(input.ErrorCode(), ENOENT);
    EXPECT_FALSE(QFileInfo::exists(copy));
}

struct TNameCase
{
    const char *Input;
    const char *Kind;
    const char *Name;
};

TEST_F(ImportFiles, OutputNames)
{
    const QString stamp = OutputFileStamp(EncodeDate(2026, 12, 17) + EncodeTime(8, 0, 0));
    EXPECT_EQ(stamp, QStringLiteral("20261217 08.00.00"));
    const TNameCase cases[] = {
        {"list.csv", "log", "list.log.20261217 08.00.00(0).txt"},
        {"list.csv", "log", "list.log.20261217 08.00.00(1).txt"}, // a second run in the same second
        {"list.csv", "err", "list.err.20261217 08.00.00(0).txt"},
        {"data.err.20240501 08.00.00(0).txt", "log", "data.log.20261217 08.00.00(0).txt"},
        {"data.err.20240501 08.00.00(0).txt", "err", "data.err.20261217 08.00.00(0).txt"},
        {"report.err.old.txt", "log", "report.err.old.log.20261217 08.00.00(0).txt"},
        {"data.err.20241301 08.00.00(0).txt", "log", "data.err.20241301 08.00.00(0).log.20261217 08.00.00(0).txt"},
    };
    std::vector<std::unique_ptr<TOutputFileHandler>> open;
    for (const TNameCase &c : cases) {
        auto out = std::make_unique<TOutputFileHandler>(Dir.filePath(QString::fromLatin1(c.Input)), stamp,
                                                        QString::fromLatin1(c.Kind));
        EXPECT_EQ(out->GuiName(), QString::fromLatin1(c.Name));
        EXPECT_EQ(out->ErrorCode(), 0);
        EXPECT_TRUE(out->IsOpen());
        EXPECT_EQ(FileErrorText(*out), QString());
        open.push_back(std::move(out));
    }
    // A deep folder: the base shortened in its middle, the path within 259 characters.
    QString deep = Dir.path();
    while (deep.size() < 200)
        deep += QStringLiteral("/folder");
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString base = QString(40, u'a') + QString(40, u'b');
    TOutputFileHandler shortened(deep + u'/' + base + QStringLiteral(".csv"), stamp, QStringLiteral("log"));
    EXPECT_TRUE(shortened.IsOpen());
    EXPECT_EQ(shortened.DBName().size(), 259);
    EXPECT_TRUE(shortened.GuiName().contains(QChar(0x2026)));
    EXPECT_TRUE(shortened.GuiName().startsWith(QStringLiteral("aaaa")));
    EXPECT_TRUE(shortened.GuiName().endsWith(QStringLiteral("b.log.20261217 08.00.00(0).txt")));
    // A base of multibyte characters: the name within 255 bytes.
    const QString wide = QString(120, QChar(0x00E9)) + QString(120, QChar(0x4E2D));
    TOutputFileHandler bytes(Dir.filePath(wide + QStringLiteral(".csv")), stamp, QStringLiteral("err"));
    EXPECT_TRUE(bytes.IsOpen()) << FileErrorText(bytes).toStdString();
    EXPECT_LE(bytes.GuiName().toUtf8().size(), 255);
    EXPECT_TRUE(bytes.GuiName().contains(QChar(0x2026)));
    EXPECT_TRUE(bytes.GuiName().endsWith(QStringLiteral(".err.20261217 08.00.00(0).txt")));
    // A folder that leaves no room: not created, the text says the name is too long.
    QString deeper = deep;
    while (deeper.size() < 240)
        deeper += QStringLiteral("/x");
    ASSERT_TRUE(QDir().mkpath(deeper));
    TOutputFileHandler none(deeper + QStringLiteral("/list.csv"), stamp, QStringLiteral("log"));
    EXPECT_FALSE(none.IsOpen());
    EXPECT_EQ(none.ErrorCode(), ENAMETOOLONG);
    EXPECT_EQ(FileErrorText(none), none.GuiName() + QStringLiteral(": ") + qt_error_string(ENAMETOOLONG));
    EXPECT_THROW(none.WriteLine(QStringLiteral("x")), ERQException);

    // Written as UTF-8 with CR LF, read back by Python.
    TOutputFileHandler &log = *open.front();
    log.WriteLine(QStringLiteral("Zürich;\"a\""));
    log.WriteLine(QString());
    log.Flush();
    log.CloseFile();
    EXPECT_EQ(ReadLinesWithPython(log.DBName()), (QStringList{"Zürich;\"a\"", "", ""}));
    EXPECT_THROW(log.WriteLine(QStringLiteral("closed")), ERQException);
}

} // namespace
