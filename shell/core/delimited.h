#pragma once

// Delimited text: the quoting rule of the text exports, the splitter of the
// import (one line, or records whose quoted fields span line breaks), the
// fixed-width splitter, and the decoding of a text file by its byte-order mark.

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>

// The end of every record a text export writes.
inline constexpr char DelimitedRecordEnd[] = "\r\n";

// A cell as a text export writes it: a CR LF pair becomes LF and every other
// character below 32 except LF a blank; then the cell is enclosed in double
// quotes (inner quotes doubled) when it holds the separator, a double quote or
// a line break.
QString QuoteExportField(const QString &text, const QString &separator);
// The cells quoted and joined by the separator (without the record end).
QString JoinExportRecord(const QStringList &fields, const QString &separator);

// One line split at the delimiter; a field that starts with the quote
// character runs to the closing quote (a doubled quote stands for one), and
// text after the closing quote up to the delimiter is kept. A quote of
// QChar() (or one equal to the delimiter) means no quote handling. Spaces are
// plain characters unless the delimiter is a space. An empty line is one empty field.
QStringList SplitDelimitedLine(QStringView line, QChar delimiter, QChar quote = u'"');

// A line cut into pieces of width characters: length div width + 1 pieces,
// the last one possibly short or empty. A width below 1 gives the line whole.
QStringList SplitFixedWidth(QStringView line, int width);

// Reads records from a text: a record ends at CR LF, LF or CR outside quotes;
// line breaks inside a quoted field belong to the field. A last line without
// line end is a record; a line end at the very end adds none.
class TDelimitedReader
{
public:
    TDelimitedReader(const QString &text, QChar delimiter, QChar quote = u'"');

    bool AtEnd() const { return FPos >= FText.size(); }
    // The next record's fields and, when raw is given, its text without the line end.
    // False at the end.
    bool ReadRecord(QStringList &fields, QString *raw = nullptr);
    // The next line as it stands (for skipped lines), without its line end.
    bool ReadLine(QString &line);

private:
    QString FText;
    qsizetype FPos = 0;
    QChar FDelimiter;
    QChar FQuote;
};

// The text of a file's bytes: UTF-8, UTF-16 LE or UTF-16 BE when a byte-order
// mark says so (the mark is dropped), else 8-bit text in the code page
// (0: the program's ANSI code page).
QString DecodeTextBytes(const QByteArray &bytes, int codePage = 0);
