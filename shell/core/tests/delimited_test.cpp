#include "shell/core/delimited.h"

#include "qtprint_helper.h"

#include <gtest/gtest.h>

#include <QBuffer>

TEST(DelimitedTest, ExportFieldQuoting)
{
    struct Case
    {
        const char *text, *separator, *expected;
    } cases[] = {
        {"plain", "\t", "plain"},
        {"", ",", ""},
        {"a,b", ",", "\"a,b\""},
        {"a,b", "\t", "a,b"},                      // a comma is plain text in a tab file
        {"say \"hi\"", ";", "\"say \"\"hi\"\"\""}, // inner quotes doubled
        {"two\r\nlines", ",", "\"two\nlines\""},   // CR LF becomes LF, and the cell is quoted
        {"bare\nlf", "\t", "\"bare\nlf\""},
        {"lone\rcr", ",", "lone cr"},       // a lone CR becomes a blank
        {"tab\there", ",", "tab here"},     // control characters become blanks
        {"tab\there", "\t", "tab here"},    // ... before the separator is looked for
        {"tab\there", " ", "\"tab here\""}, // so a blank separator still quotes it
        {"a||b", "||", "\"a||b\""},         // a separator of several characters
    };
    for (const Case &c : cases) {
        EXPECT_EQ(QuoteExportField(QString::fromUtf8(c.text), QString::fromUtf8(c.separator)),
                  QString::fromUtf8(c.expected))
            << c.text;
    }
    EXPECT_EQ(JoinExportRecord({"a", "b,c", "", "d"}, ","), QString("a,\"b,c\",,d"));
}

TEST(DelimitedTest, SplitLine)
{
    struct Case
    {
        const char *line;
        char delimiter, quote;
        QStringList expected;
    } cases[] = {
        {"", '\t', '"', {""}},
        {"a\tb\t\tc", '\t', '"', {"a", "b", "", "c"}},
        {"a,", ',', '"', {"a", ""}},
        {"\"a,b\",c", ',', '"', {"a,b", "c"}},
        {"\"say \"\"hi\"\"\",x", ',', '"', {"say \"hi\"", "x"}},
        {"a b, c", ',', '"', {"a b", " c"}},           // spaces are plain text
        {"a b  c", ' ', '"', {"a", "b", "", "c"}},     // unless the delimiter is a space
        {"x\"y\",z", ',', '"', {"x\"y\"", "z"}},       // a quote inside a field is plain text
        {"\"ab\"cd,e", ',', '"', {"abcd", "e"}},       // text after the closing quote is kept
        {"\"open,end", ',', '"', {"open,end"}},        // an open quote runs to the end of the line
        {"\"a,b\",c", ',', '\0', {"\"a", "b\"", "c"}}, // no quote character
        {"'a;b';c", ';', '\'', {"a;b", "c"}},
        {"a\nb", ',', '"', {"a"}}, // a line ends at its line break
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SplitDelimitedLine(QString::fromUtf8(c.line), QChar(c.delimiter), QChar(c.quote)),
                  c.expected)
            << c.line;
    }
}

TEST(DelimitedTest, FixedWidth)
{
    EXPECT_EQ(SplitFixedWidth(QString(40, u'x'), 20),
              (QStringList{QString(20, u'x'), QString(20, u'x'), ""}));
    EXPECT_EQ(SplitFixedWidth(QString("abcde"), 2), (QStringList{"ab", "cd", "e"}));
    EXPECT_EQ(SplitFixedWidth(QString(""), 5), (QStringList{""}));
    EXPECT_EQ(SplitFixedWidth(QString("abc"), 0), (QStringList{"abc"}));
}

TEST(DelimitedTest, ReaderRecordsAcrossLines)
{
    const QString text = "name,note\r\n"
                         "a,\"two\nlines\"\r\n"
                         "\r\n"
                         "b,\"x\r\ny\",last\n"
                         "c\r"
                         "d,\"open";
    TDelimitedReader reader(text, u',');
    QStringList fields;
    QString raw;
    const QList<QStringList> expected = {
        {"name", "note"}, {"a", "two\nlines"}, {""}, {"b", "x\r\ny", "last"}, {"c"}, {"d", "open"}};
    const QStringList expectedRaw = {"name,note", "a,\"two\nlines\"", "", "b,\"x\r\ny\",last",
                                     "c",         "d,\"open"};
    for (qsizetype i = 0; i < expected.size(); ++i) {
        ASSERT_TRUE(reader.ReadRecord(fields, &raw)) << i;
        EXPECT_EQ(fields, expected[i]) << i;
        EXPECT_EQ(raw, expectedRaw[i]) << i;
    }
    EXPECT_FALSE(reader.ReadRecord(fields));
    EXPECT_TRUE(reader.AtEnd());

    // A line end at the very end adds no record; ReadLine takes lines as they stand.
    TDelimitedReader lines("skip \"me\r\nx\ty\r\n", u'\t');
    QString line;
    ASSERT_TRUE(lines.ReadLine(line));
    EXPECT_EQ(line, QString("skip \"me"));
    ASSERT_TRUE(lines.ReadRecord(fields));
    EXPECT_EQ(fields, (QStringList{"x", "y"}));
    EXPECT_FALSE(lines.ReadRecord(fields));

    // Only the first fields kept: the record is still read to its end, quoted line breaks and all.
    TDelimitedReader few(text, u',');
    const QList<QStringList> firstOnes = {{"name"}, {"a"}, {""}, {"b"}, {"c"}, {"d"}};
    for (qsizetype i = 0; i < firstOnes.size(); ++i) {
        ASSERT_TRUE(few.ReadRecord(fields, &raw, 1)) << i;
        EXPECT_EQ(fields, firstOnes[i]) << i;
        EXPECT_EQ(raw, expectedRaw[i]) << i;
    }
    EXPECT_FALSE(few.ReadRecord(fields, nullptr, 1));
    TDelimitedReader none("x,\"y\nz\",w\nv\n", u',');
    ASSERT_TRUE(none.ReadRecord(fields, nullptr, 0));
    EXPECT_TRUE(fields.isEmpty());
    ASSERT_TRUE(none.ReadRecord(fields, &raw, 0));
    EXPECT_EQ(raw, QString("v"));
}

TEST(DelimitedTest, ExportedRecordsReadBack)
{
    // Whatever a cell holds, a written record reads back as the same cells
    // (line breaks as LF, other control characters as blanks).
    const QList<QStringList> rows = {
        {"plain", "with,comma", "with \"quote\"", ""},
        {"multi\r\nline", "lf\nonly", "tab\tin", "semi;colon"},
        {"", "", "\"", ","},
    };
    for (const QString &sep : {QString("\t"), QString(","), QString(";")}) {
        QString text;
        for (const QStringList &row : rows) {
            text += JoinExportRecord(row, sep) + DelimitedRecordEnd;
        }
        TDelimitedReader reader(text, sep[0]);
        QStringList fields;
        for (const QStringList &row : rows) {
            ASSERT_TRUE(reader.ReadRecord(fields));
            QStringList expected = row;
            for (QString &cell : expected) {
                cell.replace("\r\n", "\n");
                cell.replace(u'\t', u' ');
            }
            EXPECT_EQ(fields, expected) << sep.toStdString();
        }
        EXPECT_FALSE(reader.ReadRecord(fields));
    }
}

TEST(DelimitedTest, DecodeByByteOrderMark)
{
    struct Case
    {
        QByteArray bytes;
        QString expected;
    } cases[] = {
        {QByteArray("\xEF\xBB\xBF\xC3\xA4x"), QString::fromUtf8("\xC3\xA4x")},
        {QByteArray("\xFF\xFE"
                    "a\0\xE4\0",
                    6),
         QString::fromUtf8("a\xC3\xA4")},
        {QByteArray("\xFE\xFF\0a\0\xE4", 6), QString::fromUtf8("a\xC3\xA4")},
        {QByteArray("a\xE4"), QString::fromUtf8("a\xC3\xA4")}, // no mark: the ANSI code page (ISO-8859-1)
        {QByteArray(), QString()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DecodeTextBytes(c.bytes, 28591), c.expected) << c.bytes.toHex().constData();
    }
}

// A record over the limit is passed over to its end, in pieces of any size (a doubled quote, a quoted
// line break and CR LF falling on the edge of a piece), and the records after it are read as before;
// the same for a line over the limit.
TEST(DelimitedTest, ReaderPassesOverALongRecord)
{
    const QByteArray bytes = "a,1\r\n"
                             "b,\"" + QByteArray(30, 'x') + "\"\"y\r\n" + QByteArray(30, 'z') + "\",2\r\n"
                             "c,3\r\n" + QByteArray(45, 'w') + "\r\n"
                             "d,4";
    for (qsizetype chunk = 1; chunk <= 9; ++chunk) {
        SCOPED_TRACE(chunk);
        QBuffer buffer;
        buffer.setData(bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        TDelimitedReader reader(buffer, TTextFileEncoding::Utf8, 0, u',', u'"', 40, chunk);
        QStringList fields;
        QList<QStringList> records;
        QList<TRecordFault> faults;
        while (reader.ReadRecord(fields)) {
            records.append(fields);
            faults.append(reader.Fault());
        }
        EXPECT_TRUE(reader.Error().isEmpty()) << reader.Error().toStdString();
        EXPECT_EQ(records, (QList<QStringList>{{"a", "1"}, {}, {"c", "3"}, {}, {"d", "4"}}));
        EXPECT_EQ(faults, (QList<TRecordFault>{TRecordFault::None, TRecordFault::TooLong, TRecordFault::None,
                                               TRecordFault::TooLong, TRecordFault::None}));

        buffer.seek(0);
        TDelimitedReader lines(buffer, TTextFileEncoding::Utf8, 0, u',', QChar(), 40, chunk);
        QStringList read;
        QString line;
        while (lines.ReadLine(line))
            read << (lines.Fault() == TRecordFault::TooLong ? QStringLiteral("(too long)") : line);
        // Line by line the quoted record is two short lines.
        EXPECT_EQ(read, (QStringList{"a,1", "b,\"" + QString(30, 'x') + "\"\"y", QString(30, 'z') + "\",2", "c,3",
                                     "(too long)", "d,4"}));
    }
}
