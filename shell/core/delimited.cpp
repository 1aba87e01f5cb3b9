#include "delimited.h"

#include "base/textutils.h"

#include <QBuffer>
#include <QIODevice>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

bool IsLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r';
}

// Parses one record from text at pos. With acrossLines, line breaks inside a
// quoted field belong to it; otherwise the text is one line and an open quote
// ends with it. pos ends after the record's line end. Only the first
// maxFields fields are kept (all when negative); the record is read to its end
// all the same. The scans run over the raw UTF-16 units: a file of a million
// records goes through here character by character.
void ParseRecord(QStringView text, qsizetype &pos, QChar delimiter, QChar quote, bool acrossLines,
                 QStringList &fields, qsizetype *contentEnd = nullptr, qsizetype maxFields = -1)
{
    fields.clear();
    const char16_t *const d = text.utf16();
    const qsizetype n = text.size();
    const char16_t delim = delimiter.unicode();
    const char16_t q = quote.unicode();
    const bool quoting = !quote.isNull() && quote != delimiter;
    // A line break ends the record even when it is the delimiter.
    const bool delimiterIsBreak = delim == u'\n' || delim == u'\r';
    qsizetype i = pos;
    qsizetype kept = 0;
    auto keep = [&](QString &&field) {
        if (maxFields < 0 || kept < maxFields) {
            fields.append(std::move(field));
        }
        ++kept;
    };
    for (;;) {
        // One field from its start: a quoted part (when it starts with the quote), then plain text up
        // to the delimiter or the line end, in which a quote is a plain character.
        QString field;
        if (quoting && i < n && d[i] == q) {
            ++i;
            for (;;) {
                qsizetype run = i;
                if (acrossLines) {
                    run = text.indexOf(quote, i);
                    if (run < 0) {
                        run = n;
                    }
                } else {
                    while (run < n && d[run] != q && d[run] != u'\n' && d[run] != u'\r') {
                        ++run;
                    }
                }
                field.append(QStringView(d + i, run - i));
                i = run;
                if (i >= n || d[i] != q) {
                    break; // the text ends, or the line does with an open quote
                }
                if (i + 1 < n && d[i + 1] == q) {
                    field += quote;
                    i += 2;
                    continue;
                }
                ++i; // the closing quote
                break;
            }
        }
        qsizetype run = i;
        while (run < n && d[run] != delim && d[run] != u'\n' && d[run] != u'\r') {
            ++run;
        }
        if (run > i && (maxFields < 0 || kept < maxFields)) {
            if (field.isEmpty()) {
                field = QStringView(d + i, run - i).toString();
            } else {
                field.append(QStringView(d + i, run - i));
            }
        }
        i = run;
        keep(std::move(field));
        if (i < n && d[i] == delim && !delimiterIsBreak) {
            ++i;
            continue;
        }
        break;
    }
    pos = i;
    if (contentEnd) {
        *contentEnd = pos;
    }
    if (pos < n && d[pos] == u'\r') {
        ++pos;
        if (pos < n && d[pos] == u'\n') {
            ++pos;
        }
    } else if (pos < n && d[pos] == u'\n') {
        ++pos;
    }
}

} // namespace

QString QuoteExportField(const QString &text, const QString &separator)
{
    // Most cells need nothing: no control character, quote or separator.
    const QChar sep0 = separator.isEmpty() ? QChar(u'\n') : separator[0];
    bool plain = true;
    for (const QChar c : text) {
        if (c.unicode() < 32 || c == u'"' || c == sep0) {
            plain = false;
            break;
        }
    }
    if (plain) {
        return text;
    }
    // Control characters first: a tab that became a blank must not split a
    // record whose separator is a blank.
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar &c : out) {
        if (c.unicode() < 32 && c != u'\n') {
            c = u' ';
        }
    }
    const bool needsQuotes =
        (!separator.isEmpty() && out.contains(separator)) || out.contains(u'"') || out.contains(u'\n');
    if (needsQuotes) {
        out.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        out = u'"' + out + u'"';
    }
    return out;
}

QString JoinExportRecord(const QStringList &fields, const QString &separator)
{
    QString line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            line += separator;
        }
        line += QuoteExportField(fields[i], separator);
    }
    return line;
}

QStringList SplitDelimitedLine(QStringView line, QChar delimiter, QChar quote)
{
    QStringList fields;
    qsizetype pos = 0;
    ParseRecord(line, pos, delimiter, quote, false, fields);
    return fields;
}

QStringList SplitFixedWidth(QStringView line, int width)
{
    if (width < 1) {
        return {line.toString()};
    }
    QStringList pieces;
    const qsizetype count = line.size() / width + 1;
    for (qsizetype i = 0; i < count; ++i) {
        pieces.append(line.mid(i * width, width).toString());
    }
    return pieces;
}

namespace {

// The valid UTF-8 sequence at p with n bytes there: its length, 0 when it is
// cut off by the end of the bytes, -1 when the first byte starts no valid sequence.
int Utf8SequenceLength(const uchar *p, qsizetype n)
{
    const uchar c = p[0];
    if (c < 0x80) {
        return 1;
    }
    int length = 0;
    uchar low = 0x80;
    uchar high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c == 0xE0) {
        length = 3;
        low = 0xA0;
    } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
        length = 3;
    } else if (c == 0xED) {
        length = 3;
        high = 0x9F; // no surrogates
    } else if (c == 0xF0) {
        length = 4;
        low = 0x90;
    } else if (c >= 0xF1 && c <= 0xF3) {
        length = 4;
    } else if (c == 0xF4) {
        length = 4;
        high = 0x8F;
    } else {
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        if (i >= n) {
            return 0;
        }
        const uchar b = p[i];
        if (i == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) {
            return -1;
        }
    }
    return length;
}

// Eight bytes at a time: files of megabytes go through here.
bool IsAscii(const char *data, qsizetype size)
{
    quint64 high = 0;
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, 8);
        high |= word;
    }
    for (; i < size; ++i) {
        high |= uchar(data[i]);
    }
    return (high & 0x8080808080808080ULL) == 0;
}

constexpr qsizetype ChunkBytes = 64 * 1024;

// Valid UTF-8 appended as it stands: a byte-order mark at the start of a piece is a character of the
// text (QString::fromUtf8 would drop it).
void AppendUtf8(QString &text, const char *data, qsizetype size)
{
    if (size <= 0) {
        return;
    }
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    text += decoder.decode(QByteArrayView(data, size));
}

} // namespace

TTextFileEncoding DetectTextEncoding(QIODevice &device, qint64 scanBytes, int &markSize)
{
    markSize = 0;
    const qint64 start = device.pos();
    const QByteArray head = device.peek(3);
    if (head.startsWith("\xEF\xBB\xBF")) {
        markSize = 3;
        return TTextFileEncoding::Utf8;
    }
    if (head.startsWith("\xFF\xFE")) {
        markSize = 2;
        return TTextFileEncoding::Utf16LE;
    }
    if (head.startsWith("\xFE\xFF")) {
        markSize = 2;
        return TTextFileEncoding::Utf16BE;
    }
    bool valid = true;
    bool nonAscii = false;
    qint64 scanned = 0;
    QByteArray pending;
    char buffer[ChunkBytes];
    bool atEnd = false;
    while (valid && (scanBytes < 0 || scanned < scanBytes)) {
        const qint64 want =
            scanBytes < 0 ? qint64(sizeof buffer) : std::min<qint64>(sizeof buffer, scanBytes - scanned);
        const qint64 n = device.read(buffer, want);
        if (n <= 0) {
            atEnd = true;
            break;
        }
        scanned += n;
        pending.append(buffer, n);
        // Most pieces are ASCII or valid UTF-8 as they stand: checked at once, without the walk below.
        if (IsAscii(pending.constData(), pending.size())) {
            pending.clear();
            continue;
        }
        if (QByteArrayView(pending).isValidUtf8()) {
            nonAscii = true;
            pending.clear();
            continue;
        }
        const auto *p = reinterpret_cast<const uchar *>(pending.constData());
        const qsizetype size = pending.size();
        qsizetype i = 0;
        while (i < size) {
            if (p[i] < 0x80) {
                ++i;
                continue;
            }
            nonAscii = true;
            const int length = Utf8SequenceLength(p + i, size - i);
            if (length < 0) {
                valid = false;
                break;
            }
            if (length == 0) {
                break;
            }
            i += length;
        }
        pending.remove(0, i);
    }
    if (atEnd && !pending.isEmpty()) {
        valid = false; // a sequence cut off by the end of the file
    }
    device.seek(start);
    return valid && nonAscii ? TTextFileEncoding::Utf8 : TTextFileEncoding::CodePage;
}

TTextDecoder::TTextDecoder(TTextFileEncoding encoding, int codePage)
    : FEncoding(encoding), FCodePage(ResolveCodePage(codePage))
{
    if (FEncoding == TTextFileEncoding::CodePage) {
        QByteArray ascii(128, '\0');
        for (int i = 0; i < 128; ++i) {
            ascii[i] = char(i);
        }
        FAsciiCompatible = CodePageToText(ascii, FCodePage) == QString::fromLatin1(ascii);
    }
}

QString TTextDecoder::FaultText() const
{
    switch (FEncoding) {
    case TTextFileEncoding::Utf8:
        return QStringLiteral("The line holds bytes that are not valid UTF-8");
    case TTextFileEncoding::Utf16LE:
    case TTextFileEncoding::Utf16BE:
        return QStringLiteral("The line holds bytes that are not valid UTF-16");
    case TTextFileEncoding::CodePage:
        break;
    }
    return QStringLiteral("The line holds bytes that code page %1 does not define")
        .arg(QString::number(FCodePage));
}

void TTextDecoder::Decode(const char *data, qsizetype size, bool last, QString &text, QList<qsizetype> &bad)
{
    // Bytes held back from the last piece come first; without them the piece is read in place.
    QByteArray joined;
    if (!FPending.isEmpty()) {
        joined = std::exchange(FPending, QByteArray());
        joined.append(data, size);
    }
    const QByteArray bytes = joined.isEmpty() ? QByteArray::fromRawData(data ? data : "", size) : joined;
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    switch (FEncoding) {
    case TTextFileEncoding::Utf8: {
        // Most pieces are valid as they stand: checked at once, without the walk below.
        if (QByteArrayView(bytes).isValidUtf8()) {
            AppendUtf8(text, bytes.constData(), n);
            break;
        }
        qsizetype segment = 0;
        qsizetype i = 0;
        while (i < n) {
            if (p[i] < 0x80) {
                ++i;
                continue;
            }
            const int length = Utf8SequenceLength(p + i, n - i);
            if (length > 0) {
                i += length;
                continue;
            }
            if (length == 0 && !last) {
                FPending = QByteArray(bytes.constData() + i, n - i);
                break;
            }
            AppendUtf8(text, bytes.constData() + segment, i - segment);
            bad.append(text.size());
            text += QChar(QChar::ReplacementCharacter);
            ++i;
            segment = i;
        }
        const qsizetype end = FPending.isEmpty() ? n : n - FPending.size();
        AppendUtf8(text, bytes.constData() + segment, end - segment);
        break;
    }
    case TTextFileEncoding::Utf16LE:
    case TTextFileEncoding::Utf16BE: {
        const bool little = FEncoding == TTextFileEncoding::Utf16LE;
        auto unit = [&](qsizetype at) {
            return little ? char16_t(p[at] | (p[at + 1] << 8)) : char16_t((p[at] << 8) | p[at + 1]);
        };
        text.reserve(text.size() + n / 2);
        qsizetype i = 0;
        while (i + 1 < n) {
            const char16_t u = unit(i);
            if (QChar::isHighSurrogate(u)) {
                if (i + 3 >= n) {
                    if (!last) {
                        break;
                    }
                } else if (QChar::isLowSurrogate(unit(i + 2))) {
                    text += QChar(u);
                    text += QChar(unit(i + 2));
                    i += 4;
                    continue;
                }
                bad.append(text.size());
                text += QChar(QChar::ReplacementCharacter);
            } else if (QChar::isLowSurrogate(u)) {
                bad.append(text.size());
                text += QChar(QChar::ReplacementCharacter);
            } else {
                text += QChar(u);
            }
            i += 2;
        }
        if (i < n) {
            if (last) {
                bad.append(text.size());
                text += QChar(QChar::ReplacementCharacter);
            } else {
                FPending = QByteArray(bytes.constData() + i, n - i);
            }
        }
        break;
    }
    case TTextFileEncoding::CodePage: {
        // Multi-byte code pages keep their state within a line: pieces end after a line feed.
        qsizetype end = n;
        if (!last) {
            // The bytes held back hold no line feed: only the new ones are searched, so that a long
            // line read in many pieces is not searched again for each.
            const qsizetype held = n - size;
            qsizetype lf = size > 0 ? QByteArrayView(data, size).lastIndexOf('\n') : -1;
            if (lf >= 0) {
                lf += held;
            }
            if (lf >= 0) {
                end = lf + 1;
            } else if (n < 1024 * 1024) {
                end = 0;
            }
            FPending = QByteArray(bytes.constData() + end, n - end);
        }
        if (end == 0) {
            break;
        }
        if (FAsciiCompatible && IsAscii(bytes.constData(), end)) {
            text += QLatin1StringView(bytes.constData(), end);
            break;
        }
        const QString decoded = CodePageToText(QByteArray(bytes.constData(), end), FCodePage);
        const qsizetype base = text.size();
        for (qsizetype k = decoded.indexOf(QChar(QChar::ReplacementCharacter)); k >= 0;
             k = decoded.indexOf(QChar(QChar::ReplacementCharacter), k + 1)) {
            bad.append(base + k);
        }
        text += decoded;
        break;
    }
    }
}

TDelimitedReader::TDelimitedReader(const QString &text, QChar delimiter, QChar quote)
    : FText(text), FDelimiter(delimiter), FQuote(quote)
{
}

TDelimitedReader::TDelimitedReader(QIODevice &device, TTextFileEncoding encoding, int codePage,
                                   QChar delimiter, QChar quote, qsizetype maxRecordChars,
                                   qsizetype chunkBytes)
    : FDelimiter(delimiter), FQuote(quote), FDevice(&device),
      FDecoder(std::make_unique<TTextDecoder>(encoding, codePage)), FEof(false),
      FMaxRecordChars(maxRecordChars), FChunkBytes(std::clamp<qsizetype>(chunkBytes, 1, ChunkBytes))
{
}

TDelimitedReader::~TDelimitedReader() = default;
TDelimitedReader::TDelimitedReader(TDelimitedReader &&) noexcept = default;

bool TDelimitedReader::Fill(qsizetype atLeast)
{
    if (FEof) {
        return false;
    }
    // What was read before goes; the record in progress stays.
    if (FPos > 0) {
        // In place, so that the buffer keeps its room and is not allocated again for every piece.
        const qsizetype left = FText.size() - FPos;
        QChar *data = FText.data();
        std::memmove(data, data + FPos, size_t(left) * sizeof(QChar));
        FText.resize(left);
        FBase += FPos;
        FPos = 0;
    }
    const qsizetype before = FText.size();
    const qsizetype want = before + std::max<qsizetype>(atLeast, FChunkBytes);
    char buffer[ChunkBytes];
    QList<qsizetype> bad;
    while (FText.size() < want && !FEof) {
        const qint64 n = FDevice->read(buffer, FChunkBytes);
        if (n < 0) {
            FError = QStringLiteral("Cannot read the file: %1").arg(FDevice->errorString());
            FEof = true;
            break;
        }
        bad.clear();
        FDecoder->Decode(buffer, qsizetype(n), n == 0, FText, bad);
        for (const qsizetype b : bad) {
            FBad.append(FBase + b);
        }
        if (n == 0) {
            FEof = true;
        }
    }
    return FText.size() > before;
}

bool TDelimitedReader::AtEnd()
{
    while (FPos >= FText.size()) {
        if (!FError.isEmpty() || !Fill(0)) {
            return true;
        }
    }
    return false;
}

void TDelimitedReader::NoteFault(qsizetype start, qsizetype end)
{
    FFault = TRecordFault::None;
    const qint64 from = FBase + start;
    const qint64 to = FBase + end;
    while (FBadNext < FBad.size() && FBad[FBadNext] < from) {
        ++FBadNext;
    }
    if (FBadNext < FBad.size() && FBad[FBadNext] < to) {
        FFault = TRecordFault::Undecodable;
    } else if (QStringView(FText).mid(start, end - start).contains(QChar(u'\0'))) {
        FFault = TRecordFault::Nul;
    }
    // Drop the noted positions already passed, now and then.
    if (FBadNext > 4096) {
        FBad.remove(0, FBadNext);
        FBadNext = 0;
    }
}

bool TDelimitedReader::SkipLongRecord(bool quoted)
{
    const char16_t delim = FDelimiter.unicode();
    const char16_t q = FQuote.unicode();
    const bool quoting = quoted && !FQuote.isNull() && FQuote != FDelimiter;
    bool fieldStart = true;
    bool inQuote = false;
    FLongRecordBreaks = 0;
    qsizetype i = FPos;
    // The character at i, reading on when the piece held is used up; false at the end of the text.
    auto have = [&](qsizetype at) {
        while (at >= FText.size()) {
            const qsizetype ahead = at - i;
            FPos = i; // what lies before goes with the next piece
            if (!Fill(ahead + 1)) {
                i = FPos;
                return false;
            }
            i = FPos;
            at = i + ahead;
        }
        return true;
    };
    for (;;) {
        if (!have(i)) {
            FPos = i;
            return !inQuote;
        }
        const char16_t c = FText.at(i).unicode();
        if (inQuote) {
            if (c == q) {
                if (have(i + 1) && FText.at(i + 1).unicode() == q) {
                    i += 2; // a doubled quote inside the quotes
                    continue;
                }
                inQuote = false;
            } else if (c == u'\n' || (c == u'\r' && !(have(i + 1) && FText.at(i + 1) == u'\n'))) {
                ++FLongRecordBreaks;
            }
            ++i;
            continue;
        }
        if (c == u'\n' || c == u'\r') {
            ++i;
            if (c == u'\r' && have(i) && FText.at(i) == u'\n') {
                ++i;
            }
            FPos = i;
            return true;
        }
        if (quoting && fieldStart && c == q) {
            inQuote = true;
            fieldStart = false;
        } else {
            fieldStart = c == delim;
        }
        ++i;
    }
}

QString TDelimitedReader::FaultText() const
{
    switch (FFault) {
    case TRecordFault::None:
        break;
    case TRecordFault::TooLong:
        return QStringLiteral("The line is longer than %1 characters").arg(QString::number(FMaxRecordChars));
    case TRecordFault::Nul:
        return QStringLiteral("The line holds a NUL character");
    case TRecordFault::Undecodable:
        return FDecoder ? FDecoder->FaultText() : QString();
    }
    return QString();
}

bool TDelimitedReader::ReadRecord(QStringList &fields, QString *raw, qsizetype maxFields)
{
    FFault = TRecordFault::None;
    if (AtEnd()) {
        fields.clear();
        return false;
    }
    qsizetype pos = FPos;
    qsizetype end = FPos;
    for (;;) {
        pos = FPos;
        ParseRecord(FText, pos, FDelimiter, FQuote, true, fields, &end, maxFields);
        const qsizetype n = FText.size();
        // Whole when it ended at a line end known to be complete, or nothing follows.
        const bool whole = FEof || (end < n && (FText[end] == u'\n' || end + 1 < n));
        if ((whole ? end : n) - FPos > FMaxRecordChars) {
            fields.clear();
            if (raw) {
                raw->clear();
            }
            if (SkipLongRecord(true)) {
                FFault = TRecordFault::TooLong;
                return true;
            }
            FError = QStringLiteral("A record is longer than %1 characters (a quote that is never closed?)")
                         .arg(QString::number(FMaxRecordChars));
            FText.clear();
            FPos = 0;
            FEof = true;
            return false;
        }
        if (whole) {
            break;
        }
        Fill(n - FPos);
    }
    NoteFault(FPos, end);
    if (raw) {
        *raw = FText.mid(FPos, end - FPos);
    }
    FPos = pos;
    return true;
}

bool TDelimitedReader::ReadLine(QString &line)
{
    FFault = TRecordFault::None;
    if (AtEnd()) {
        line.clear();
        return false;
    }
    qsizetype end = FPos;
    for (;;) {
        while (end < FText.size() && !IsLineBreak(FText[end])) {
            ++end;
        }
        const qsizetype n = FText.size();
        const bool whole = FEof || (end < n && (FText[end] == u'\n' || end + 1 < n));
        if ((whole ? end : n) - FPos > FMaxRecordChars) {
            line.clear();
            SkipLongRecord(false);
            FFault = TRecordFault::TooLong;
            return true;
        }
        if (whole) {
            break;
        }
        const qsizetype done = end - FPos;
        Fill(n - FPos);
        end = FPos + done;
    }
    NoteFault(FPos, end);
    line = FText.mid(FPos, end - FPos);
    FPos = end;
    if (FPos < FText.size() && FText[FPos] == u'\r') {
        ++FPos;
    }
    if (FPos < FText.size() && FText[FPos] == u'\n') {
        ++FPos;
    }
    return true;
}

QString DecodeTextBytes(const QByteArray &bytes, int codePage)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        return QString::fromUtf8(bytes.mid(3));
    }
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder decoder(QStringConverter::Utf16LE);
        return decoder.decode(bytes.mid(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringConverter::Utf16BE);
        return decoder.decode(bytes.mid(2));
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    int mark = 0;
    if (DetectTextEncoding(buffer, -1, mark) == TTextFileEncoding::Utf8) {
        return QString::fromUtf8(bytes);
    }
    return CodePageToText(bytes, ResolveCodePage(codePage));
}
