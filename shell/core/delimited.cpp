#include "delimited.h"

#include "base/textutils.h"

#include <QStringDecoder>

namespace {

bool IsLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r';
}

// Parses one record from text at pos. With acrossLines, line breaks inside a
// quoted field belong to it; otherwise the text is one line and an open quote
// ends with it. pos ends after the record's line end.
void ParseRecord(QStringView text, qsizetype &pos, QChar delimiter, QChar quote, bool acrossLines,
                 QStringList &fields, qsizetype *contentEnd = nullptr)
{
    fields.clear();
    const bool quoting = !quote.isNull() && quote != delimiter;
    QString field;
    const qsizetype n = text.size();
    bool inQuotes = false;
    bool atFieldStart = true;
    while (pos < n) {
        const QChar c = text[pos];
        if (inQuotes) {
            if (c == quote) {
                if (pos + 1 < n && text[pos + 1] == quote) {
                    field += quote;
                    pos += 2;
                    continue;
                }
                inQuotes = false;
                ++pos;
                continue;
            }
            if (!acrossLines && IsLineBreak(c)) {
                break;
            }
            field += c;
            ++pos;
            continue;
        }
        if (IsLineBreak(c)) {
            break;
        }
        if (c == delimiter) {
            fields.append(field);
            field.clear();
            atFieldStart = true;
            ++pos;
            continue;
        }
        if (quoting && atFieldStart && c == quote) {
            inQuotes = true;
            atFieldStart = false;
            ++pos;
            continue;
        }
        atFieldStart = false;
        field += c;
        ++pos;
    }
    fields.append(field);
    if (contentEnd) {
        *contentEnd = pos;
    }
    if (pos < n && text[pos] == u'\r') {
        ++pos;
        if (pos < n && text[pos] == u'\n') {
            ++pos;
        }
    } else if (pos < n && text[pos] == u'\n') {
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

TDelimitedReader::TDelimitedReader(const QString &text, QChar delimiter, QChar quote)
    : FText(text), FDelimiter(delimiter), FQuote(quote)
{
}

bool TDelimitedReader::ReadRecord(QStringList &fields, QString *raw)
{
    if (AtEnd()) {
        fields.clear();
        return false;
    }
    const qsizetype start = FPos;
    qsizetype end = FPos;
    ParseRecord(FText, FPos, FDelimiter, FQuote, true, fields, &end);
    if (raw) {
        *raw = FText.mid(start, end - start);
    }
    return true;
}

bool TDelimitedReader::ReadLine(QString &line)
{
    if (AtEnd()) {
        line.clear();
        return false;
    }
    qsizetype end = FPos;
    while (end < FText.size() && !IsLineBreak(FText[end])) {
        ++end;
    }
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
    return CodePageToText(bytes, ResolveCodePage(codePage));
}
