#include "msgparser.h"

#include "base/exceptions.h"
#include "base/logger.h"

#include <QStringView>

#include <algorithm>
#include <utility>

namespace {

bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') ||
           c == QLatin1Char('\n');
}

bool IsAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool IsIdentifierChar(QChar c)
{
    return IsAsciiLetter(c) || IsDigit(c) || c == QLatin1Char('_') || c == QLatin1Char('.');
}

// A literal without its quotes: a backslash takes the next character as it
// is, any other double quote is dropped.
QString UnescapeLiteral(QStringView inner)
{
    QString value;
    value.reserve(inner.size());
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QChar c = inner[i];
        if (c == QLatin1Char('\\')) {
            if (++i < inner.size()) {
                value += inner[i];
            }
        } else if (c != QLatin1Char('"')) {
            value += c;
        }
    }
    return value;
}

// Reads the header: kind, status and further atoms.
std::unique_ptr<THeader> ReadHeader(QStringView header)
{
    // header is "[" ... "]"
    const qsizetype kindEnd = header.indexOf(QLatin1Char('~'));
    if (kindEnd < 0) {
        return nullptr;
    }
    const QString kind = header.mid(1, kindEnd - 1).toString();
    if (kind != QLatin1String("reply") && kind != QLatin1String("request") &&
        kind != QLatin1String("event")) {
        return nullptr;
    }
    auto result = std::make_unique<THeader>();
    result->SetAsIdentifier(0, kind);

    qsizetype pos = kindEnd + 1;
    const auto nextStop = [&header](qsizetype from) {
        for (qsizetype i = from; i < header.size(); ++i) {
            if (header[i] == QLatin1Char(']') || header[i] == QLatin1Char('~')) {
                return i;
            }
        }
        return qsizetype(-1);
    };
    qsizetype stop = nextStop(pos);
    if (stop < 0) {
        return nullptr;
    }
    const QString status = header.mid(pos, stop - pos).toString();
    if (!TItemList::IsIdentifier(status)) {
        return nullptr;
    }
    result->SetAsIdentifier(1, status);

    int index = 2;
    while (header[stop] == QLatin1Char('~')) {
        pos = stop + 1;
        stop = nextStop(pos);
        if (stop < 0) {
            break;
        }
        const QStringView item = header.mid(pos, stop - pos);
        if (item.size() >= 2 && item.front() == QLatin1Char('"') && item.back() == QLatin1Char('"')) {
            result->SetAsLiteral(index, UnescapeLiteral(item.mid(1, item.size() - 2)));
        } else if (TItemList::IsIdentifier(item.toString()) || TItemList::IsNumber(item.toString())) {
            result->SetAsIdentifier(index, item.toString());
        }
        ++index; // a skipped item still takes its position
    }
    return result;
}

// Recursive reader of the body. Every read function returns false when the
// text is malformed; a list ends quietly at the end of the text or at an
// empty item (the rest of that list is skipped).
class TBodyReader
{
public:
    explicit TBodyReader(QStringView text) : s(text) {}

    std::unique_ptr<TMetaList> ReadBody()
    {
        SkipBlanks();
        auto body = std::make_unique<TMetaList>();
        if (AtEnd()) {
            return nullptr;
        }
        if (Peek() != QLatin1Char('[')) {
            const QString name = ReadWhile(IsIdentifierChar);
            if (!TItemList::IsIdentifier(name) || !Expect(QLatin1Char('='))) {
                return nullptr;
            }
            body->SetName(name);
        }
        if (!Expect(QLatin1Char('[')) || !ReadMetaItems(*body)) {
            return nullptr;
        }
        return body;
    }

private:
    struct DepthGuard
    {
        explicit DepthGuard(int &d) : depth(++d) {}
        ~DepthGuard() { --depth; }
        int &depth;
        bool TooDeep() const { return depth > TParser::MaxNesting; }
    };

    bool AtEnd() const { return p >= s.size(); }
    QChar Peek() const { return s[p]; }

    void SkipBlanks()
    {
        while (!AtEnd() && IsBlank(Peek())) {
            ++p;
        }
    }

    // Skips blanks, then takes c.
    bool Expect(QChar c)
    {
        SkipBlanks();
        if (AtEnd() || Peek() != c) {
            return false;
        }
        ++p;
        return true;
    }

    template <typename Pred> QString ReadWhile(Pred pred)
    {
        const qsizetype start = p;
        while (!AtEnd() && pred(Peek())) {
            ++p;
        }
        return s.mid(start, p - start).toString();
    }

    // At the opening quote.
    bool ReadLiteral(QString &value)
    {
        ++p;
        value.clear();
        while (!AtEnd()) {
            const QChar c = s[p++];
            if (c == QLatin1Char('\\')) {
                if (AtEnd()) {
                    return false;
                }
                value += s[p++];
            } else if (c == QLatin1Char('"')) {
                return true;
            } else {
                value += c;
            }
        }
        return false; // no closing quote
    }

    // Passes over a literal from its opening quote (to the end when it is not closed).
    void SkipLiteral()
    {
        QString ignored;
        ReadLiteral(ignored);
    }

    // Skips the rest of a list up to and including its closing character;
    // open counts nesting (none when null).
    void SkipRest(QChar open, QChar close)
    {
        int depth = 1;
        while (!AtEnd()) {
            const QChar c = Peek();
            if (c == QLatin1Char('"')) {
                SkipLiteral();
                continue;
            }
            ++p;
            if (!open.isNull() && c == open) {
                ++depth;
            } else if (c == close && --depth == 0) {
                return;
            }
        }
    }

    // An identifier or number atom (literals are read by ReadLiteral).
    bool ReadPlainAtom(QString &text, TMetaItemType &kind)
    {
        const QChar c = Peek();
        if (IsAsciiLetter(c)) {
            text = ReadWhile(IsIdentifierChar);
            kind = itIdentifier;
            return true;
        }
        if (c == QLatin1Char('-') || IsDigit(c)) {
            const qsizetype start = p;
            if (c == QLatin1Char('-')) {
                ++p;
            }
            ReadWhile([](QChar d) { return IsDigit(d) || d == QLatin1Char('.'); });
            text = s.mid(start, p - start).toString();
            kind = itNum;
            return true;
        }
        return false;
    }

    // After an item: "~" goes on (true, more), the closing character or the
    // end of the text ends the list (true, no more), anything else is malformed.
    bool AfterItem(QChar close, bool &more)
    {
        SkipBlanks();
        more = false;
        if (AtEnd()) {
            return true;
        }
        if (Peek() == QLatin1Char('~')) {
            ++p;
            more = true;
            return true;
        }
        if (Peek() == close) {
            ++p;
            return true;
        }
        return false;
    }

    // After the opening "[".
    bool ReadMetaItems(TMetaList &list)
    {
        DepthGuard guard(depth);
        if (guard.TooDeep()) {
            return false;
        }
        for (bool more = true; more;) {
            SkipBlanks();
            if (AtEnd()) {
                return true;
            }
            const QChar c = Peek();
            if (c == QLatin1Char(']')) {
                ++p;
                return true;
            }
            if (c == QLatin1Char('~')) {
                SkipRest(QLatin1Char('['), QLatin1Char(']'));
                return true;
            }
            if (c == QLatin1Char('[')) {
                ++p;
                auto sub = std::make_unique<TMetaList>();
                if (!ReadMetaItems(*sub)) {
                    return false;
                }
                list.SetAsMetaList(list.Count(), std::move(sub));
            } else if (c == QLatin1Char('<')) {
                ++p;
                auto sub = std::make_unique<TValueList>();
                if (!ReadValueItems(*sub)) {
                    return false;
                }
                list.SetAsValueList(list.Count(), std::move(sub));
            } else if (c == QLatin1Char('(')) {
                ++p;
                auto sub = std::make_unique<TKeyValueList>();
                if (!ReadPairs(*sub)) {
                    return false;
                }
                list.SetAsKeyValueList(list.Count(), std::move(sub));
            } else if (c == QLatin1Char('"')) {
                QString value;
                if (!ReadLiteral(value)) {
                    return false;
                }
                list.SetAsLiteral(list.Count(), value);
            } else {
                QString text;
                TMetaItemType kind = itEmpty;
                if (!ReadPlainAtom(text, kind)) {
                    return false;
                }
                SkipBlanks();
                if (kind == itIdentifier && !AtEnd() && Peek() == QLatin1Char('=')) {
                    ++p;
                    auto sub = std::make_unique<TMetaList>(text);
                    if (!Expect(QLatin1Char('[')) || !ReadMetaItems(*sub)) {
                        return false;
                    }
                    list.SetAsMetaList(list.Count(), std::move(sub));
                } else if (kind == itIdentifier) {
                    list.SetAsIdentifier(list.Count(), text);
                } else {
                    list.SetAsNum(list.Count(), text);
                }
            }
            if (!AfterItem(QLatin1Char(']'), more)) {
                return false;
            }
        }
        return true;
    }

    // After the opening "<".
    bool ReadValueItems(TValueList &list)
    {
        for (bool more = true; more;) {
            SkipBlanks();
            if (AtEnd()) {
                return true;
            }
            const QChar c = Peek();
            if (c == QLatin1Char('>')) {
                ++p;
                return true;
            }
            if (c == QLatin1Char('~')) {
                SkipRest(QChar(), QLatin1Char('>'));
                return true;
            }
            if (c == QLatin1Char('"')) {
                QString value;
                if (!ReadLiteral(value)) {
                    return false;
                }
                list.SetAsLiteral(list.Count(), value);
            } else {
                QString text;
                TMetaItemType kind = itEmpty;
                if (!ReadPlainAtom(text, kind)) {
                    return false;
                }
                if (kind == itIdentifier) {
                    list.SetAsIdentifier(list.Count(), text);
                } else {
                    list.SetAsNum(list.Count(), text);
                }
            }
            if (!AfterItem(QLatin1Char('>'), more)) {
                return false;
            }
        }
        return true;
    }

    // One "name=value" piece, already cut out; false when malformed.
    static bool ReadPair(QStringView piece, TKeyValueList &list)
    {
        const qsizetype eq = piece.indexOf(QLatin1Char('='));
        if (eq < 0) {
            return true; // skipped
        }
        const QString name = piece.left(eq).trimmed().toString();
        if (!TItemList::IsIdentifier(name)) {
            return true; // skipped
        }
        const QStringView value = piece.mid(eq + 1).trimmed();
        if (value.isEmpty()) {
            return false;
        }
        if (value.front() == QLatin1Char('"')) {
            TBodyReader literal(value);
            QString text;
            if (!literal.ReadLiteral(text)) {
                return false;
            }
            literal.SkipBlanks();
            if (!literal.AtEnd()) {
                return false;
            }
            list.AddPair(name, itLiteral, text);
            return true;
        }
        const QString atom = value.toString();
        if (TItemList::IsIdentifier(atom)) {
            list.AddPair(name, itIdentifier, atom);
            return true;
        }
        if (TItemList::IsNumber(atom)) {
            list.AddPair(name, itNum, atom);
            return true;
        }
        return false;
    }

    // After the opening "(". Pieces run to the next "~" or ")" outside literals.
    bool ReadPairs(TKeyValueList &list)
    {
        while (true) {
            SkipBlanks();
            if (AtEnd()) {
                return true;
            }
            if (Peek() == QLatin1Char(')')) {
                ++p;
                return true;
            }
            const qsizetype start = p;
            while (!AtEnd() && Peek() != QLatin1Char('~') && Peek() != QLatin1Char(')')) {
                if (Peek() == QLatin1Char('"')) {
                    SkipLiteral();
                } else {
                    ++p;
                }
            }
            if (!ReadPair(s.mid(start, p - start), list)) {
                return false;
            }
            if (AtEnd()) {
                return true;
            }
            if (Peek() == QLatin1Char(')')) {
                ++p;
                return true;
            }
            ++p; // "~"
        }
    }

    QStringView s;
    qsizetype p = 0;
    int depth = 0;
};

} // namespace

QString TParser::MsgToText(const TGravonMsg &Msg)
{
    return QLatin1Char('{') + Msg.Header()->ToText() + QLatin1Char('~') + Msg.Body()->ToText() +
           QLatin1Char('}');
}

QString TParser::MsgToMaskedText(const TGravonMsg &Msg, const QStringList &Keys)
{
    return QLatin1Char('{') + Msg.Header()->ToMaskedText(Keys) + QLatin1Char('~') +
           Msg.Body()->ToMaskedText(Keys) + QLatin1Char('}');
}

std::unique_ptr<TGravonMsg> TParser::TextToMsg(const QString &Text)
{
    const qsizetype headerStart = Text.indexOf(QLatin1Char('['));
    if (headerStart < 0) {
        return nullptr;
    }
    const qsizetype headerEnd = Text.indexOf(QLatin1String("]~"), headerStart);
    if (headerEnd < 0) {
        return nullptr;
    }
    const QStringView text(Text);
    const QStringView body = text.mid(headerEnd + 2);
    if (body.size() < 2) {
        return nullptr;
    }
    std::unique_ptr<THeader> header = ReadHeader(text.mid(headerStart, headerEnd - headerStart + 1));
    if (!header) {
        return nullptr;
    }
    std::unique_ptr<TMetaList> list = TBodyReader(body).ReadBody();
    if (!list) {
        return nullptr;
    }
    return std::make_unique<TGravonMsg>(std::move(list), std::move(header));
}

bool TParser::GetNextMsg(QString &MsgText, QByteArray &Data, QByteArray &Buffer)
{
    // The end of the message that starts Bytes: the first "}" from From on not preceded by a backslash.
    auto messageEnd = [](const QByteArray &Bytes, qsizetype From) -> qsizetype {
        const char *p = Bytes.constData();
        for (qsizetype i = std::max<qsizetype>(From, 1); i < Bytes.size(); ++i) {
            if (p[i] == '}' && p[i - 1] != '\\')
                return i;
        }
        return -1;
    };
    auto malformed = [](const QByteArray &Bytes) {
        throw ERQException("TParser", "GetNextMsg", "Malformed message: " + QString::fromUtf8(Bytes));
    };
    if (Buffer.isEmpty()) {
        // Messages are cut from Data itself: dropping a message from the front of Data moves its start
        // without copying the rest, so a read of many messages is cut in time linear in its size.
        if (Data.isEmpty())
            return false;
        if (Data.front() != '{') {
            const QByteArray text = std::exchange(Data, QByteArray());
            malformed(text);
        }
        const qsizetype end = messageEnd(Data, 1);
        if (end >= 0) {
            MsgText = QString::fromUtf8(Data.constData(), end + 1);
            Data.remove(0, end + 1);
            return true;
        }
        Buffer = std::exchange(Data, QByteArray());
        LogDebug("TParser", "GetNextMsg", "IncompleteMsg");
        return false;
    }
    // The rest of a message begun in an earlier read.
    const qsizetype searchFrom = Buffer.size();
    Buffer.append(Data);
    Data.clear();
    const qsizetype end = messageEnd(Buffer, searchFrom);
    if (end >= 0) {
        MsgText = QString::fromUtf8(Buffer.constData(), end + 1);
        Data = Buffer.mid(end + 1);
        Buffer.clear();
        return true;
    }
    LogDebug("TParser", "GetNextMsg", "IncompleteMsg");
    return false;
}
