#pragma once

// Delimited text: the quoting rule of the text exports, the splitter of the
// import (one line, or records whose quoted fields span line breaks), the
// fixed-width splitter, and the decoding of a text file by its byte-order mark.

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>

class QIODevice;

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

// How the bytes of a text file are read.
enum class TTextFileEncoding { Utf8, Utf16LE, Utf16BE, CodePage };

// The encoding of a text file: UTF-8, UTF-16 LE or UTF-16 BE when a
// byte-order mark says so (markSize gets its length); without one, bytes that
// are valid UTF-8 and hold non-ASCII are UTF-8, any others 8-bit text in the
// code page. Looks at scanBytes bytes from the device's current position (all
// when negative) and returns to it.
TTextFileEncoding DetectTextEncoding(QIODevice &device, qint64 scanBytes, int &markSize);

// Decodes bytes that come in pieces. Bytes the encoding cannot decode become
// U+FFFD and their place in the text is noted, so that a genuine U+FFFD stays
// apart from a fault.
class TTextDecoder
{
public:
    explicit TTextDecoder(TTextFileEncoding encoding, int codePage = 0);

    // Appends the text of the bytes to text and the positions (in text) of
    // undecodable bytes to bad; last: no bytes follow.
    void Decode(const char *data, qsizetype size, bool last, QString &text, QList<qsizetype> &bad);
    // The reason a line with undecodable bytes is refused.
    QString FaultText() const;

private:
    TTextFileEncoding FEncoding;
    int FCodePage;
    bool FAsciiCompatible = true;
    QByteArray FPending;
};

// What is wrong with a record as read from a file.
enum class TRecordFault { None, Nul, Undecodable, TooLong };

// Reads records from a text: a record ends at CR LF, LF or CR outside quotes;
// line breaks inside a quoted field belong to the field. A last line without
// line end is a record; a line end at the very end adds none. Over a device
// the text is read and decoded in pieces, so that only the record at hand and
// a piece of text after it are held.
class TDelimitedReader
{
public:
    // A record longer than this is skipped to its end and read as a record
    // without fields whose fault is TooLong; one that never ends (a quote that
    // never closes) stops the reading with an error.
    static constexpr qsizetype DefaultMaxRecordChars = 16 * 1024 * 1024;

    TDelimitedReader(const QString &text, QChar delimiter, QChar quote = u'"');
    // The device's bytes from its current position in the encoding.
    // chunkBytes: the bytes read at a time (tests make it small to cut records anywhere).
    TDelimitedReader(QIODevice &device, TTextFileEncoding encoding, int codePage, QChar delimiter,
                     QChar quote = u'"', qsizetype maxRecordChars = DefaultMaxRecordChars,
                     qsizetype chunkBytes = 64 * 1024);
    ~TDelimitedReader();
    TDelimitedReader(TDelimitedReader &&) noexcept;

    bool AtEnd();
    // The next record's fields and, when raw is given, its text without the line end.
    // False at the end or on an error. maxFields: only the first ones are kept (all when negative).
    bool ReadRecord(QStringList &fields, QString *raw = nullptr, qsizetype maxFields = -1);
    // The next line as it stands (for skipped lines), without its line end.
    bool ReadLine(QString &line);

    // What is wrong with the record or line read last, and its reason as a text.
    TRecordFault Fault() const { return FFault; }
    QString FaultText() const;
    // The line ends inside the record read last when it was too long to hold (CR LF counting once):
    // its text is not kept, so this is how the lines after it keep their numbers.
    int LongRecordLineBreaks() const { return FLongRecordBreaks; }
    // Why reading stopped before the end (a read error, a record too long); empty when it did not.
    QString Error() const { return FError; }

private:
    // Reads more text after the part from FPos on; false at the end of the device.
    bool Fill(qsizetype atLeast);
    void NoteFault(qsizetype start, qsizetype end);
    // Passes over the record (or, with quoted false, the line) from FPos to after its line end,
    // holding only a piece of it at a time; false when the text ends inside a quote.
    bool SkipLongRecord(bool quoted);

    QString FText;
    qsizetype FPos = 0;
    QChar FDelimiter;
    QChar FQuote;
    QIODevice *FDevice = nullptr;
    std::unique_ptr<TTextDecoder> FDecoder;
    bool FEof = true;
    qsizetype FMaxRecordChars = DefaultMaxRecordChars;
    qsizetype FChunkBytes = 64 * 1024;
    qint64 FBase = 0;   // characters dropped before FText
    QList<qint64> FBad; // positions of undecodable bytes, counted from the start
    qsizetype FBadNext = 0;
    TRecordFault FFault = TRecordFault::None;
    int FLongRecordBreaks = 0;
    QString FError;
};

// The text of a file's bytes: UTF-8, UTF-16 LE or UTF-16 BE when a byte-order
// mark says so (the mark is dropped); else UTF-8 when the bytes are valid UTF-8
// and hold non-ASCII, else 8-bit text in the code page (0: the program's ANSI
// code page).
QString DecodeTextBytes(const QByteArray &bytes, int codePage = 0);
