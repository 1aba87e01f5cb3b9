/*
 * Converts text between Unicode and Windows code pages, and validates, filters, escapes, splits,
 * compares and wraps strings, with small helpers for numbers, colours and file sizes. Code-page
 * work goes through TCodePageConverter, built afresh for each call on top of iconv, while the byte
 * tables it decodes with are kept for the life of the process. ValidateText is the core that the
 * key, display-name and value checks call with their own limits and character sets. Two settings
 * are shared by the whole process, the program's ANSI code page and the system colour resolver,
 * and a change affects only later lookups. The search functions report 1-based positions in UTF-16
 * units, with 0 for nothing found.
 */
#include "textutils.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaType>
#include <QObject>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <iconv.h>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

namespace {

// Atomic because one thread may set it while others read it. A converter resolves the page once in
// its constructor, so a change does not disturb a conversion already under way.
std::atomic<int> GProgramAnsiCodePage{CodePageLatin1};

// --- Code-page conversion -----------------------------------------------------------------------------

// The iconv name of a Windows code-page number.
QByteArray IconvName(int codePage)
{
    // The last digit is the ISO part number: 28592 gives 28592 - 28590 = 2, so "ISO-8859-2".
    // Numbers outside this run that need a special name are listed in the switch, and the rest
    // take the "CP" form, such as "CP1252".
    if (codePage >= 28591 && codePage <= 28599)
        return "ISO-8859-" + QByteArray::number(codePage - 28590);
    switch (codePage) {
    case 28603:
        return "ISO-8859-13";
    case 28605:
        return "ISO-8859-15";
    case 20127:
        return "ASCII";
    case 20866:
        return "KOI8-R";
    case 21866:
        return "KOI8-U";
    case 10000:
        return "MACINTOSH";
    case 65001:
        return "UTF-8";
    default:
        return "CP" + QByteArray::number(codePage);
    }
}

// Converts single characters to a code page and back. 28591 needs no conversion library; a code page
// that iconv does not know is treated as 28591.
class TCodePageConverter
{
public:
    // Both directions are opened here because Encode checks its result by converting back. Code
    // page 28591 returns early and leaves both handles invalid, so the other methods must test
    // IsLatin1 before they touch a handle.
    explicit TCodePageConverter(int codePage) : FCodePage(ResolveCodePage(codePage))
    {
        if (FCodePage == CodePageLatin1)
            return;
        const QByteArray name = IconvName(FCodePage);
        FTo = iconv_open(name.constData(), "UTF-32LE");
        FFrom = iconv_open("UTF-32LE", name.constData());
        // One direction may have opened although the other failed. Close releases whichever is
        // open, and the changed FCodePage is what lets IsCodePageSupported notice the fallback.
        if (FTo == InvalidCd() || FFrom == InvalidCd()) {
            Close();
            FCodePage = CodePageLatin1;
        }
    }
    ~TCodePageConverter() { Close(); }
    // Copying is forbidden because two objects would then close the same iconv handles.
    TCodePageConverter(const TCodePageConverter &) = delete;
    TCodePageConverter &operator=(const TCodePageConverter &) = delete;

    bool IsLatin1() const { return FCodePage == CodePageLatin1; }
    int CodePage() const { return FCodePage; }

    // The bytes of one character in the code page; false when the character does not survive the way
    // there and back.
    bool Encode(char32_t ch, QByteArray &bytes)
    {
        // Latin-1 bytes equal the first 256 code points, so U+00E9 becomes byte 0xE9 and U+0100 is
        // refused.
        if (IsLatin1()) {
            if (ch > 0xFF)
                return false;
            bytes = QByteArray(1, char(ch));
            return true;
        }
        // The substitution and the refusal mirror the overrides in ByteTable, so encoding and
        // decoding agree on what bytes 0xC6 and 0xF0 mean. Change both places together.
        if (FCodePage == 10000) {
            // Apple's table, where the conversion library's differs.
            if (ch == 0x2206 || ch == 0xF8FF) {
                bytes = QByteArray(1, char(ch == 0x2206 ? 0xC6 : 0xF0));
                return true;
            }
            if (ch == 0x0394 || ch == 0xE01E)
                return false;
        }
        char out[16];
        // The code point is passed as raw memory, which matches UTF-32LE on a little-endian host.
        // From here on bytes may be filled even when the method returns false, so callers must use
        // it only after true.
        if (!Convert(FTo, reinterpret_cast<const char *>(&ch), 4, out, sizeof out, bytes))
            return false;
        QByteArray back;
        char wide[32];
        if (!Convert(FFrom, bytes.constData(), size_t(bytes.size()), wide, sizeof wide, back))
            return false;
        // Four bytes are exactly one UTF-32 code point. Anything else means the character came
        // back as nothing or as several, which counts as lost.
        if (back.size() != 4)
            return false;
        char32_t roundTripped;
        memcpy(&roundTripped, back.constData(), 4);
        return roundTripped == ch;
    }

    // Every byte the code page does not define becomes one "?" and decoding goes on with the next
    // byte. Single-byte code pages decode each byte on its own (no composing of a letter with a
    // following accent); multi-byte ones collect a sequence until it converts.
    QString Decode(const QByteArray &bytes)
    {
        if (IsLatin1())
            return QString::fromLatin1(bytes);
        // Needs a valid FFrom, which the Latin-1 return above guarantees.
        const TByteTable &table = ByteTable();
        QString result;
        result.reserve(bytes.size());
        if (table.SingleByte) {
            for (char b : bytes) {
                const char32_t c = table.Chars[uchar(b)];
                if (c == NoChar)
                    result += u'?';
                else
                    AppendCodePoint(result, c);
            }
            return result;
        }
        // In code page 932, byte 0x82 alone is incomplete and so has no table entry. The pair 0x82
        // 0xA0 then converts at n = 2 to U+3042, and i moves on by two.
        qsizetype i = 0;
        while (i < bytes.size()) {
            const uchar first = uchar(bytes.at(i));
            if (table.Chars[first] != NoChar) {
                AppendCodePoint(result, table.Chars[first]);
                ++i;
                continue;
            }
            // A lead byte: the shortest sequence from here that converts.
            qsizetype used = 0;
            // Four bytes is the longest sequence tried. An incomplete result asks for one more
            // byte, while an invalid one ends the search, since adding bytes cannot repair it.
            for (qsizetype n = 2; n <= 4 && i + n <= bytes.size() && used == 0; ++n) {
                QByteArray wide;
                char buf[64];
                const TConvertResult r =
                    ConvertOnce(FFrom, bytes.constData() + i, size_t(n), buf, sizeof buf, wide);
                if (r == crOk) {
                    for (qsizetype k = 0; k + 4 <= wide.size(); k += 4) {
                        char32_t c;
                        memcpy(&c, wide.constData() + k, 4);
                        AppendCodePoint(result, c);
                    }
                    used = n;
                } else if (r == crInvalid) {
                    break;
                }
            }
            // Only the lead byte is consumed, so the byte after it is looked at again and a valid
            // character following a broken sequence is not swallowed.
            if (used == 0) {
                result += u'?';
                used = 1;
            }
            i += used;
        }
        return result;
    }

private:
    // Lies beyond the Unicode range, so it can never clash with a decoded character.
    static constexpr char32_t NoChar = 0xFFFFFFFF;
    // What each byte decodes to on its own (NoChar: undefined, or the lead byte of a sequence).
    struct TByteTable
    {
        // Stays true unless some byte is reported as incomplete on its own. Bytes that are merely
        // undefined do not make a code page multi-byte.
        bool SingleByte = true;
        char32_t Chars[256];
    };
    // Telling incomplete from invalid is what lets ByteTable recognise lead bytes and lets Decode
    // know whether to extend a sequence.
    enum TConvertResult { crOk, crIncomplete, crInvalid };

    int FCodePage;
    iconv_t FTo = InvalidCd();
    iconv_t FFrom = InvalidCd();

    // Code points above U+FFFF need two UTF-16 units: U+1F600 is appended as D83D DE00.
    static void AppendCodePoint(QString &text, char32_t c)
    {
        if (c > 0xFFFF) {
            text += QChar(QChar::highSurrogate(c));
            text += QChar(QChar::lowSurrogate(c));
        } else {
            text += QChar(char16_t(c));
        }
    }

    // The byte table of this code page, made once per code page and process.
    const TByteTable &ByteTable()
    {
        static std::mutex lock;
        static std::map<int, std::unique_ptr<TByteTable>> tables;
        // Held while the table is looked up and filled, so two threads cannot build the same one.
        // The returned reference stays valid after unlocking because the map owns each table
        // through a pointer, and a finished table is neither changed nor removed.
        std::lock_guard<std::mutex> guard(lock);
        std::unique_ptr<TByteTable> &slot = tables[FCodePage];
        if (!slot) {
            slot = std::make_unique<TByteTable>();
            for (int b = 0; b < 256; ++b) {
                const char in = char(b);
                QByteArray wide;
                char buf[64];
                const TConvertResult r = ConvertOnce(FFrom, &in, 1, buf, sizeof buf, wide);
                // Set first, so a byte that fails, or that yields other than one code point, keeps
                // the undefined mark.
                slot->Chars[b] = NoChar;
                if (r == crOk && wide.size() == 4)
                    memcpy(&slot->Chars[b], wide.constData(), 4);
                else if (r == crIncomplete)
                    slot->SingleByte = false;
            }
            // Where the conversion library's Mac Roman differs from Apple's published table.
            if (FCodePage == 10000) {
                slot->Chars[0xC6] = 0x2206;
                slot->Chars[0xF0] = 0xF8FF;
            }
        }
        return *slot;
    }

    // One conversion from the initial state, flushed; whether it converted, stopped in an
    // incomplete sequence or met an invalid one.
    static TConvertResult ConvertOnce(iconv_t cd, const char *in, size_t inLen, char *out, size_t outSize,
                                      QByteArray &result)
    {
        // Passing null buffers returns the handle to its initial state, so nothing left over from
        // an earlier failed call leaks into this one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char *inPtr = const_cast<char *>(in);
        char *outPtr = out;
        size_t outLeft = outSize;
        // Cleared so that input left unread without an iconv error is classed as invalid instead
        // of being judged by a stale errno.
        errno = 0;
        const size_t r = iconv(cd, &inPtr, &inLen, &outPtr, &outLeft);
        if (r == size_t(-1) || inLen != 0)
            return errno == EINVAL ? crIncomplete : crInvalid;
        // Some converters, such as the one for CP1258, hold a letter back in case a combining
        // accent follows. The flush writes it out; without it that letter would seem to convert to
        // nothing.
        iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
        // The length is the space used up, outSize minus what iconv left over.
        result = QByteArray(out, qsizetype(outSize - outLeft));
        return crOk;
    }

    static iconv_t InvalidCd() { return reinterpret_cast<iconv_t>(-1); }

    void Close()
    {
        if (FTo != InvalidCd())
            iconv_close(FTo);
        if (FFrom != InvalidCd())
            iconv_close(FFrom);
        // Resetting both handles makes a second Close harmless, which matters because the
        // destructor runs Close again after the constructor has done so on failure.
        FTo = FFrom = InvalidCd();
    }

    // Like ConvertOnce, but for callers that only need to know whether the whole input converted.
    // The result is left untouched on failure.
    static bool Convert(iconv_t cd, const char *in, size_t inLen, char *out, size_t outSize,
                        QByteArray &result)
    {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char *inPtr = const_cast<char *>(in);
        char *outPtr = out;
        size_t outLeft = outSize;
        const size_t r = iconv(cd, &inPtr, &inLen, &outPtr, &outLeft);
        if (r == size_t(-1) || inLen != 0)
            return false;
        // Flush a shift state, if any.
        iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
        result = QByteArray(out, qsizetype(outSize - outLeft));
        return true;
    }
};

// Walks the code points of a text: position (0-based UTF-16 index), code point and its UTF-16 length.
template <typename F> void ForEachCodePoint(const QString &text, F f)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        char32_t c = text.at(i).unicode();
        qsizetype len = 1;
        // An unpaired surrogate is not skipped: it reaches the callback as its own code point with
        // length 1, so positions still cover the whole text.
        if (QChar::isHighSurrogate(c) && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            len = 2;
        }
        // The callback returns false to stop the walk early, as ValidateText does at the first
        // character the code page lacks.
        if (!f(i, c, len))
            return;
        i += len;
    }
}

// Pads to at least four digits and never cuts: 9 becomes "0009" and 0x1F600 becomes "1F600".
QString HexCode(char32_t c)
{
    return QString::number(uint(c), 16).toUpper().rightJustified(4, u'0');
}

QString DescribeChar(char32_t c)
{
    // Tested before whitespace because tab and line feed are both. They are reported as control
    // characters, so their raw form does not end up in a message.
    if (QChar::category(c) == QChar::Other_Control)
        return QStringLiteral("control character U+%1").arg(HexCode(c));
    if (QChar::isSpace(c))
        return QStringLiteral("whitespace character U+%1").arg(HexCode(c));
    return QStringLiteral("\"%1\" - U+%2").arg(QString::fromUcs4(&c, 1), HexCode(c));
}

} // namespace

// Blanks and control characters at both ends.
QString TrimBlanks(const QString &text)
{
    // Cuts codes 0 to 32 only, so a no-break space (U+00A0) stays, unlike in
    // CheckLeadingTrailingSpaces, which uses isSpace. Text made only of blanks gives an empty
    // string because the second loop stops at first.
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first).unicode() <= 32)
        ++first;
    while (last > first && text.at(last - 1).unicode() <= 32)
        --last;
    return text.mid(first, last - first);
}

namespace {

void SetInfo(TSyntaxErrorInfo &info, const QString &msg, qsizetype index, qsizetype count)
{
    info.Msg = msg;
    info.Index = qint32(index);
    info.Count = qint32(count);
}

// One character mapped to upper or lower case when that keeps its length.
QString MapCase(const QString &text, int caseMode)
{
    // Mode 1 is upper case and mode 2 lower case; other values leave the text alone.
    if (caseMode != 1 && caseMode != 2)
        return text;
    QString out;
    out.reserve(text.size());
    ForEachCodePoint(text, [&](qsizetype i, char32_t c, qsizetype len) {
        const char32_t m = caseMode == 1 ? QChar::toUpper(c) : QChar::toLower(c);
        const QString mapped = QString::fromUcs4(&m, 1);
        // A mapping that would change the number of UTF-16 units is dropped and the original kept.
        // FilterChars relies on this to apply positions from the source text to the mapped one.
        out += mapped.size() == len ? mapped : text.mid(i, len);
        return true;
    });
    return out;
}

// Guards GColorResolver, which is replaced and copied as a whole object.
std::mutex GColorMutex;
TSystemColorResolver GColorResolver;

} // namespace

// --- Character sets -----------------------------------------------------------------------------------

TCharSet::TCharSet(std::initializer_list<std::pair<int, int>> ranges)
{
    for (const auto &r : ranges)
        AddRange(r.first, r.second);
}

// Both ends are included and clipped to 0..255, so 250 to 300 adds 250 to 255. A range whose first
// value exceeds its last adds nothing. Returning the set allows calls to be chained.
TCharSet &TCharSet::AddRange(int first, int last)
{
    for (int c = qMax(first, 0); c <= qMin(last, 255); ++c)
        FBits.set(size_t(c));
    return *this;
}

TCharSet &TCharSet::AddChars(QStringView chars)
{
    for (QChar c : chars)
        Add(c.unicode());
    return *this;
}

// Codes outside 0..255 are ignored silently, so AddChars drops such characters too and EscapeChars
// has to test its escape character separately.
TCharSet &TCharSet::Add(int code)
{
    if (code >= 0 && code < 256)
        FBits.set(size_t(code));
    return *this;
}

TCharSet &TCharSet::Remove(int code)
{
    if (code >= 0 && code < 256)
        FBits.reset(size_t(code));
    return *this;
}

// --- Code pages ---------------------------------------------------------------------------------------

void SetProgramAnsiCodePage(int codePage)
{
    GProgramAnsiCodePage = codePage > 0 ? codePage : CodePageLatin1;
}

int ProgramAnsiCodePage()
{
    return GProgramAnsiCodePage;
}

// Zero and negative numbers stand for the program's ANSI code page; positive ones pass through
// unchecked.
int ResolveCodePage(int codePage)
{
    return codePage > 0 ? codePage : ProgramAnsiCodePage();
}

bool IsCodePageSupported(int codePage)
{
    // The converter switches to 28591 when iconv cannot open the requested page, so a differing
    // number reveals an unsupported one. 28591 itself always passes.
    TCodePageConverter conv(codePage);
    return conv.CodePage() == ResolveCodePage(codePage);
}

// --- Validation ---------------------------------------------------------------------------------------

bool ValidateText(const QString &text, TSyntaxErrorInfo &info, int minLen, int codePage,
                  const TCharSet &allowed, bool trim, int maxLen)
{
    // The message must start out empty, because further down an empty Msg means that no set
    // failure has been recorded yet.
    info = TSyntaxErrorInfo();
    // Trimming affects the length limits only. The character checks below run over the untrimmed
    // text, so positions refer to what the caller passed in. Limits of zero or less are not
    // applied.
    const QString work = trim ? TrimBlanks(text) : text;
    if (minLen > 0 && work.size() < minLen) {
        SetInfo(info,
                QStringLiteral("Value is too short; it must be at least %1 valid characters.").arg(minLen),
                text.size(), 0);
        return false;
    }
    if (maxLen > 0 && work.size() > maxLen) {
        SetInfo(info, QStringLiteral("Value is too long; it can be no more than %1 characters.").arg(maxLen),
                maxLen, text.size() - maxLen);
        return false;
    }
    bool ok = true;
    if (codePage != CodePageNone) {
        TCodePageConverter conv(codePage);
        QByteArray bytes;
        ForEachCodePoint(text, [&](qsizetype i, char32_t c, qsizetype len) {
            if (conv.Encode(c, bytes)) {
                // Membership is tested on the code-page byte, not on the Unicode value. In code
                // page 1252 the euro sign is byte 128, so a set without 128 refuses it. A
                // character that needs several bytes can never be a member.
                if (!allowed.IsEmpty() && !(bytes.size() == 1 && allowed.Contains(uchar(bytes.at(0))))) {
                    // The code-page check runs over the whole text first; remember the first set failure.
                    if (info.Msg.isEmpty()) {
                        info.Index = qint32(i + 1);
                        info.Count = qint32(len);
                        info.Msg = QStringLiteral("Character \"%1\" at position %2 is not allowed.")
                                       .arg(text.mid(i, len), QString::number(i + 1));
                    }
                }
                return true;
            }
            // Overwrites a set failure remembered earlier: a character the code page cannot hold
            // takes precedence even when it comes later in the text.
            SetInfo(info,
                    QStringLiteral("Character at position %1 (%2) is invalid in code page %3.")
                        .arg(QString::number(i + 1), DescribeChar(c), QString::number(conv.CodePage())),
                    i + 1, len);
            ok = false;
            return false;
        });
        if (!ok)
            return false;
        if (!info.Msg.isEmpty())
            return false;
    } else if (!allowed.IsEmpty()) {
        // Without a code page the UTF-16 units are compared with the set directly.
        const int p = FirstCharNotInSet(text, allowed);
        if (p > 0) {
            // Counts a surrogate pair as one character, so the message shows it whole and not just
            // its first half.
            const qsizetype len = (text.at(p - 1).isHighSurrogate() && p < text.size()) ? 2 : 1;
            SetInfo(info,
                    QStringLiteral("Character \"%1\" at position %2 is not allowed.")
                        .arg(text.mid(p - 1, len), QString::number(p)),
                    p, len);
            return false;
        }
    }
    SetInfo(info, QString(), 0, 0);
    return true;
}

bool ValidateTextMsg(const QString &text, QString &msg, int minLen, int codePage, const TCharSet &allowed,
                     bool trim, int maxLen)
{
    TSyntaxErrorInfo info;
    const bool ok = ValidateText(text, info, minLen, codePage, allowed, trim, maxLen);
    msg = info.Msg;
    return ok;
}

const TCharSet &KeyNameChars()
{
    static const TCharSet set({{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}});
    return set;
}

// Has the same members as ValueChars except for 173, the soft hyphen in Latin-1, which is hard to
// see in a name.
const TCharSet &DisplayNameChars()
{
    static const TCharSet set({{32, 126}, {161, 172}, {174, 255}});
    return set;
}

const TCharSet &ValueChars()
{
    static const TCharSet set({{32, 126}, {161, 255}});
    return set;
}

// Leaves out the code page, since the set is pure ASCII. The text is not trimmed, so a blank at
// either end fails as a character outside the set.
bool ValidateKeyName(const QString &name, TSyntaxErrorInfo &info)
{
    return ValidateText(name, info, 1, CodePageNone, KeyNameChars(), false, KeyNameMaxLength);
}

bool ValidateDisplayName(const QString &name, TSyntaxErrorInfo &info)
{
    // Trimming for the length test makes a name of blanks alone fail as too short. Blanks around a
    // real name get past this step and are refused by the call below.
    if (!ValidateText(name, info, 1, ProgramAnsiCodePage(), DisplayNameChars(), true, DisplayNameMaxLength))
        return false;
    return CheckLeadingTrailingSpaces(name, info);
}

// A minimum of 0 lets an empty value pass.
bool ValidateValueText(const QString &value, TSyntaxErrorInfo &info, int maxLen)
{
    return ValidateText(value, info, 0, ProgramAnsiCodePage(), ValueChars(), false, maxLen);
}

bool CheckLeadingTrailingSpaces(const QString &name, TSyntaxErrorInfo &info)
{
    const qsizetype n = name.size();
    // The start is checked first, so a name of white space alone is reported as initial spaces
    // over its full length. An empty name passes.
    if (n > 0 && name.at(0).isSpace()) {
        qsizetype count = 0;
        while (count < n && name.at(count).isSpace())
            ++count;
        SetInfo(info, QStringLiteral("Initial spaces are not allowed"), 1, count);
        return false;
    }
    if (n > 0 && name.at(n - 1).isSpace()) {
        qsizetype count = 0;
        while (count < n && name.at(n - 1 - count).isSpace())
            ++count;
        SetInfo(info, QStringLiteral("Trailing spaces are not allowed"), n - count, count);
        return false;
    }
    SetInfo(info, QString(), 0, 0);
    return true;
}

// --- Code-page probes ---------------------------------------------------------------------------------

int FirstCharNotInCodePage(const QString &text, int codePage, QByteArray &converted)
{
    TCodePageConverter conv(codePage);
    converted.clear();
    int first = 0;
    QByteArray bytes;
    ForEachCodePoint(text, [&](qsizetype i, char32_t c, qsizetype) {
        if (conv.Encode(c, bytes)) {
            converted += bytes;
        } else {
            // One "?" replaces a whole character, even one that takes two UTF-16 units. With code
            // page 28591, "a", the euro sign and "b" give the bytes "a?b" and the result 2.
            converted += '?';
            if (first == 0)
                first = int(i + 1);
        }
        return true;
    });
    return first;
}

int FirstCharAbove255(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text.at(i).unicode() > 255)
            return int(i + 1);
    return 0;
}

int FirstCharInSet(const QString &text, const TCharSet &set)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (set.Contains(text.at(i)))
            return int(i + 1);
    return 0;
}

int FirstCharNotInSet(const QString &text, const TCharSet &set)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!set.Contains(text.at(i)))
            return int(i + 1);
    return 0;
}

// The cast to uchar matters: where char is signed, bytes from 0x80 up would be looked up as
// negative codes.
int FirstAnsiCharNotInSet(const QByteArray &text, const TCharSet &set)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!set.Contains(uchar(text.at(i))))
            return int(i + 1);
    return 0;
}

// Both length limits are inclusive, and an empty text passes when minLen is 0.
bool IsAnsiTextInSet(const QByteArray &text, const TCharSet &set, int minLen, int maxLen)
{
    return text.size() >= minLen && text.size() <= maxLen && FirstAnsiCharNotInSet(text, set) == 0;
}

void FirstNonAnsiChar(const QString &text, int &pos, QByteArray &ansiText)
{
    pos = FirstCharNotInCodePage(text, ProgramAnsiCodePage(), ansiText);
}

// Characters the page cannot hold become "?" without notice. Call FirstCharNotInCodePage directly
// when the loss has to be detected.
QByteArray TextToCodePage(const QString &text, int codePage)
{
    QByteArray converted;
    FirstCharNotInCodePage(text, codePage, converted);
    return converted;
}

QString CodePageToText(const QByteArray &bytes, int codePage)
{
    TCodePageConverter conv(codePage);
    return conv.Decode(bytes);
}

// --- Filtering ----------------------------------------------------------------------------------------

QString FilterChars(const TCharSet &set, const QString &text, int mode, int caseMode, int codePage)
{
    QString result = MapCase(text, caseMode);
    // Mode 0 keeps the members of the set and mode 1 removes them; with other modes only the case
    // mapping applies.
    if (mode != 0 && mode != 1)
        return result;
    TCodePageConverter conv(codePage);
    // Membership per character of the given text; positions stay aligned with the case-mapped result.
    struct TPiece
    {
        qsizetype Pos, Len;
        bool Member;
    };
    QList<TPiece> pieces;
    QByteArray bytes;
    ForEachCodePoint(text, [&](qsizetype i, char32_t c, qsizetype len) {
        bool member;
        // Latin-1 skips Encode, since the byte and the code point are the same number.
        if (conv.IsLatin1())
            member = c <= 0xFF && set.Contains(int(c));
        else
            member = conv.Encode(c, bytes) && bytes.size() == 1 && set.Contains(uchar(bytes.at(0)));
        pieces.append({i, len, member});
        return true;
    });
    // Going backwards keeps the earlier positions valid while text is removed. With set {a}, text
    // "aBa", mode 0 and upper case, the mapped "ABA" loses index 1 and gives "AA": membership was
    // decided on the original letters.
    for (qsizetype k = pieces.size() - 1; k >= 0; --k) {
        const TPiece &p = pieces.at(k);
        if ((mode == 0 && !p.Member) || (mode == 1 && p.Member))
            result.remove(p.Pos, p.Len);
    }
    return result;
}

// Uses the same modes as FilterChars but compares single UTF-16 units with a list instead of a
// set, so characters above 255 can be listed. The case changes after filtering, so the list must
// match the original case.
QString FilterCharsByList(const QString &allowed, const QString &text, int mode, int caseMode)
{
    QString result;
    if (mode != 0 && mode != 1) {
        result = text;
    } else {
        result.reserve(text.size());
        for (QChar c : text) {
            const bool listed = allowed.contains(c);
            if ((mode == 0 && listed) || (mode == 1 && !listed))
                result += c;
        }
    }
    return MapCase(result, caseMode);
}

QString EscapeChars(const QString &text, const TCharSet &set, QChar esc)
{
    TCharSet all = set;
    all.Add(esc.unicode());
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        // The second test catches an escape character above 255, which the set cannot hold.
        // Escaping the escape character itself is what lets UnescapeChars restore the text
        // exactly.
        if (all.Contains(c) || c == esc)
            out += esc;
        out += c;
    }
    return out;
}

QString UnescapeChars(const QString &text, QChar esc)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == esc) {
            ++i;
            // A lone escape character at the very end has nothing to protect and is dropped.
            if (i >= text.size())
                break;
        }
        out += text.at(i);
    }
    return out;
}

QString MakeFileName(const QString &text, const QString &ext)
{
    // Keeps the result within 260 units. With "txt" the text is cut to 259 - 3 = 256, and the dot
    // and extension add 4. The extension is given without its dot.
    const qsizetype limit = ext.isEmpty() ? 260 : qMax<qsizetype>(0, 259 - ext.size());
    static const QString invalid = QStringLiteral("\"*/:<>?\\|");
    QString out;
    const QString head = text.left(limit);
    for (QChar c : head) {
        // Characters are removed after the cut, so the name may end up shorter than the limit, or
        // even empty.
        if (c.unicode() < 32 || invalid.contains(c))
            continue;
        out += c;
    }
    if (!ext.isEmpty())
        out += u'.' + ext;
    return out;
}

int CountLeadingSpaces(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    // Text consisting only of white space counts as having no leading spaces.
    return i == text.size() ? 0 : int(i);
}

// --- Tokenising and joining ---------------------------------------------------------------------------

void SplitFirstEx(QString &text, const QString &sep, bool &found, QString &head)
{
    // An empty separator counts as not found, so the whole text becomes the head.
    const qsizetype p = sep.isEmpty() ? -1 : text.indexOf(sep);
    if (p >= 0) {
        head = text.left(p);
        // The head is taken first because this assignment overwrites the source. The found flag
        // separates "a," from "a": both leave the text empty, but only the first contained a
        // separator.
        text = text.mid(p + sep.size());
        found = true;
    } else {
        head = text;
        text.clear();
        found = false;
    }
}

void SplitFirst(QString &text, const QString &sep, QString &head)
{
    bool found;
    SplitFirstEx(text, sep, found, head);
}

// Without openers nothing starts a quoted part, so only the escape character can protect a
// separator.
void NextTokenEsc(QString &text, QChar sep, QChar esc, QString &token)
{
    NextTokenQuoted(text, sep, esc, token, QString(), QString());
}

void NextTokenQuoted(QString &text, QChar sep, QChar esc, QString &token, const QString &closers,
                     const QString &openers)
{
    QChar closer;
    bool quoted = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        // Tested before quotes and separators, so an escaped character neither ends a token nor
        // opens or closes a quoted part. Escape characters stay in the token; UnescapeChars can
        // remove them afterwards.
        if (c == esc) {
            ++i;
            continue;
        }
        if (quoted) {
            if (c == closer)
                quoted = false;
            continue;
        }
        const qsizetype k = openers.indexOf(c);
        if (k >= 0) {
            quoted = true;
            // Openers and closers are paired by index. An opener without a partner closes with the
            // same character, and quoted parts do not nest.
            closer = k < closers.size() ? closers.at(k) : c;
            continue;
        }
        if (c == sep) {
            // Quote marks stay in the token: with a double quote as opener, "x,y",z gives the
            // token "x,y" with its quotes and leaves z.
            token = text.left(i);
            text = text.mid(i + 1);
            return;
        }
    }
    // Reached when no free separator is left, which includes a quoted part that never closes.
    token = text;
    text.clear();
}

// An empty value adds neither separator nor prefix, so lists have no gaps. With prefix "p=" and
// separator ", ", the values x and y build "p=x, p=y".
void AppendPart(QString &text, const QString &sep, const QString &prefix, const QString &value)
{
    if (value.isEmpty())
        return;
    if (text.isEmpty())
        text = prefix + value;
    else
        text += sep + prefix + value;
}

void AssignBoth(const QString &text, QString &first, QString &second)
{
    first = text;
    second = text;
}

void TrimAtNull(QString &text)
{
    const qsizetype p = text.indexOf(QChar(0));
    if (p >= 0)
        text.truncate(p);
}

// --- Argument lists -----------------------------------------------------------------------------------

namespace {

bool IsTextVariant(const QVariant &v)
{
    const int id = v.metaType().id();
    return id == QMetaType::QString || id == QMetaType::QByteArray;
}

// Padded to the full pointer width, which is 16 hex digits on a 64-bit platform.
QString PointerText(const void *p)
{
    return QLatin1Char('#') +
           QString::number(quintptr(p), 16).toUpper().rightJustified(sizeof(void *) * 2, u'0');
}

QString ValueText(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return v.toString();
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Char:
        // Going through uchar makes bytes above 127 appear as their Latin-1 characters instead of
        // turning into negative codes.
        return QLatin1Char('\'') + QChar(uchar(v.value<char>())) + QLatin1Char('\'');
    case QMetaType::QChar:
    case QMetaType::Char16:
        return QLatin1Char('\'') + v.toChar() + QLatin1Char('\'');
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::QString:
    case QMetaType::QByteArray:
        // Quotes inside the text are not escaped, so the result is for reading and not for parsing
        // back.
        return QLatin1Char('"') + v.toString() + QLatin1Char('"');
    case QMetaType::VoidStar:
        return PointerText(v.value<void *>());
    case QMetaType::QObjectStar: {
        const QObject *o = v.value<QObject *>();
        return o ? QLatin1Char('[') + QLatin1String(o->metaObject()->className()) + QLatin1Char(']')
                 : QStringLiteral("[nil]");
    }
    default:
        break;
    }
    // Catches pointers to QObject subclasses, whose type ids differ from the QObjectStar case
    // above.
    if (v.metaType().flags() & QMetaType::PointerToQObject) {
        const QObject *o = v.value<QObject *>();
        return o ? QLatin1Char('[') + QLatin1String(o->metaObject()->className()) + QLatin1Char(']')
                 : QStringLiteral("[nil]");
    }
    if (v.metaType() == QMetaType::fromType<const QMetaObject *>()) {
        const QMetaObject *mo = v.value<const QMetaObject *>();
        return mo ? QLatin1Char('[') + QLatin1String(mo->className()) + QLatin1Char(']')
                  : QStringLiteral("[nil]");
    }
    return QStringLiteral("???");
}

} // namespace

QString ArgsToText(const QVariantList &pairs)
{
    QStringList items;
    // Entries alternate between name and value. A final name without a value is ignored, and a
    // pair whose name is not text is left out, so "a", 5, "b", true gives a=5, b=True.
    for (qsizetype i = 0; i + 1 < pairs.size(); i += 2) {
        if (!IsTextVariant(pairs.at(i)))
            continue;
        items << pairs.at(i).toString() + u'=' + ValueText(pairs.at(i + 1));
    }
    return items.join(QStringLiteral(", "));
}

int IndexOfTextDef(const QString &text, const QStringList &texts, int def, bool caseInsensitive)
{
    const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (qsizetype i = 0; i < texts.size(); ++i)
        if (texts.at(i).compare(text, cs) == 0)
            return int(i);
    return def;
}

QVariant CaseTextVariant(const QString &text, const QStringList &texts, const QVariantList &values,
                         const QVariant &def, bool caseInsensitive)
{
    const int i = IndexOfTextDef(text, texts, -1, caseInsensitive);
    // The two lists match by index. A text found beyond the end of the values gives the default
    // instead of reading out of range.
    return i >= 0 && i < values.size() ? values.at(i) : def;
}

QVariant CaseVariant(const QVariant &selector, const QVariantList &pairs, const QVariant &def)
{
    // Runs from the last complete pair to the first, so the last of several equal selectors wins.
    // Five entries start at (5 / 2 - 1) * 2 = 2 and ignore the fifth; an empty list starts at -2
    // and skips the loop.
    for (qsizetype i = (pairs.size() / 2 - 1) * 2; i >= 0; i -= 2)
        if (pairs.at(i) == selector)
            return pairs.at(i + 1);
    return def;
}

// --- Names --------------------------------------------------------------------------------------------

QString MakeUniqueName(const QString &base, const TNameTakenFunc &isTaken, const QString &fmt)
{
    QString result = base;
    const bool hasPlaceholder = fmt.contains(QLatin1String("%1"));
    // The base itself is tried first, then numbers from 1. A format without a placeholder gets the
    // number appended, so "x" with "_" becomes "x_1". Without a callback the base is returned as
    // it is.
    for (int n = 1; isTaken && isTaken(result) && n < INT_MAX; ++n)
        result = base + (hasPlaceholder ? QString(fmt).arg(n) : fmt + QString::number(n));
    return result;
}

QString NextFreeNumberedName(const QString &name, const TNameTakenFunc &isTaken, int start)
{
    if (!isTaken || !isTaken(name))
        return name;
    qsizetype end = name.size();
    // Searches from the end for the last run of digits, which is the part to be replaced. For
    // "file12.txt" the head becomes "file" and the tail ".txt"; a name without digits gets its
    // number at the end.
    while (end > 0 && !(name.at(end - 1) >= u'0' && name.at(end - 1) <= u'9'))
        --end;
    QString head, tail;
    if (end == 0) {
        head = name;
    } else {
        qsizetype begin = end;
        while (begin > 0 && name.at(begin - 1) >= u'0' && name.at(begin - 1) <= u'9')
            --begin;
        head = name.left(begin);
        tail = name.mid(end);
    }
    QString result;
    // Numbering begins at start, not at the number found in the name: "file12.txt" with start 1
    // tries "file1.txt" first. The 64-bit counter can pass INT_MAX without overflowing.
    qint64 n = start;
    do {
        result = head + QString::number(n) + tail;
        ++n;
    } while (isTaken(result) && n < qint64(INT_MAX) + 1);
    return result;
}

// --- Numbers ------------------------------------------------------------------------------------------

void ScanInt64(const QString &text, qint64 &value, int &pos, bool skipBlanks, bool allowPlus)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    if (skipBlanks)
        while (i < n && text.at(i).isSpace())
            ++i;
    bool negative = false;
    if (i < n && text.at(i) == u'-') {
        negative = true;
        ++i;
    } else if (allowPlus && i < n && text.at(i) == u'+') {
        ++i;
    }
    // The negative side reaches one further, to 2^63, so the smallest qint64 can be read.
    const quint64 limit = negative ? quint64(1) << 63 : (quint64(1) << 63) - 1;
    quint64 acc = 0;
    int digits = 0;
    int d;
    while (i < n && DigitValue(text.at(i), d)) {
        // Tests for overflow before multiplying. With the positive limit 9223372036854775807 and
        // acc 922337203685477580, a next digit 7 is accepted while 8 stops the scan.
        if (acc > (limit - quint64(d)) / 10)
            break;
        acc = acc * 10 + quint64(d);
        ++i;
        ++digits;
    }
    // The magnitude 2^63 does not fit in a qint64, so negating it after a cast would overflow; the
    // minimum is assigned directly.
    if (negative)
        value = acc == (quint64(1) << 63) ? std::numeric_limits<qint64>::min() : -qint64(acc);
    else
        value = qint64(acc);
    // Zero means the entire text was a number. Otherwise this is the 1-based place where scanning
    // stopped, and value keeps what was read: "12x" gives 12 and position 3, and empty text gives
    // position 1.
    pos = (i == n && digits > 0) ? 0 : int(i + 1);
}

// Accepts ASCII digits only and leaves value unchanged on failure.
bool DigitValue(QChar c, int &value)
{
    if (c < u'0' || c > u'9')
        return false;
    value = c.unicode() - '0';
    return true;
}

void DivModInt(qint32 dividend, qint32 divisor, qint32 &quotient, qint32 &remainder)
{
    // Dividing by zero does not trap: quotient 0 with the dividend as remainder still satisfies
    // dividend = quotient * divisor + remainder.
    if (divisor == 0) {
        quotient = 0;
        remainder = dividend;
    } else if (divisor == -1) {
        // INT_MIN / -1 overflows in C++, so -1 is handled apart. The comparison is done in 64
        // bits, and that single case yields INT_MIN again.
        quotient = qint32(-qint64(dividend) == qint64(INT_MAX) + 1 ? INT_MIN : -dividend);
        remainder = 0;
    } else {
        quotient = dividend / divisor;
        remainder = dividend % divisor;
    }
}

void DivModCardinal(quint32 dividend, quint32 divisor, quint32 &quotient, quint32 &remainder)
{
    if (divisor == 0) {
        quotient = 0;
        remainder = dividend;
    } else {
        quotient = dividend / divisor;
        remainder = dividend % divisor;
    }
}

// --- Colours ------------------------------------------------------------------------------------------

void SetSystemColorResolver(TSystemColorResolver resolver)
{
    std::lock_guard lock(GColorMutex);
    GColorResolver = std::move(resolver);
}

TColor ColorToRGB(TColor color)
{
    // A top byte of exactly 0x80 marks a system colour, which the resolver must translate. For
    // other values the top byte is simply cut off.
    if ((color & 0xFF000000u) == 0x80000000u) {
        TSystemColorResolver resolver;
        {
            // The resolver is copied under the lock but called outside it, so it may itself
            // install another resolver without deadlock, and a slow one does not block other
            // threads.
            std::lock_guard lock(GColorMutex);
            resolver = GColorResolver;
        }
        return resolver ? (resolver(color) & 0xFFFFFFu) : 0;
    }
    return color & 0xFFFFFFu;
}

TColor BlendColors(TColor c1, TColor c2, int weight)
{
    const TColor a = ColorToRGB(c1);
    const TColor b = ColorToRGB(c2);
    const int w = EnsureInRange(weight, 0, 255);
    // The two weights add up to 255, so a mix of channels stays within 0..255. Weight 255 gives
    // c1, 0 gives c2, and 128 between 255 and 0 gives 128.
    auto mix = [w](int x, int y) { return (w * x + (255 - w) * y) / 255; };
    return MakeColor(mix(ColorRed(a), ColorRed(b)), mix(ColorGreen(a), ColorGreen(b)),
                     mix(ColorBlue(a), ColorBlue(b)));
}

double ColorDistance(TColor c1, TColor c2)
{
    const TColor a = ColorToRGB(c1);
    const TColor b = ColorToRGB(c2);
    const int dr = qAbs(ColorRed(a) - ColorRed(b));
    const int dg = qAbs(ColorGreen(a) - ColorGreen(b));
    const int db = qAbs(ColorBlue(a) - ColorBlue(b));
    // The channel weights add up to 1000, so the largest sum is 255 * 1000 and the result runs
    // from 0 for equal colours to 1 for black against white.
    return double(dr * 299 + dg * 587 + db * 114) / 255000.0;
}

int ColorLuminance(TColor color)
{
    const TColor c = ColorToRGB(color);
    // Integer division rounds down: pure red gives 255 * 299 / 1000 = 76.
    return (ColorRed(c) * 299 + ColorGreen(c) * 587 + ColorBlue(c) * 114) / 1000;
}

TColor ColorToGray(TColor color)
{
    // The multiplication copies the brightness into all three channels: 76 is 0x4C and becomes
    // 0x4C4C4C.
    return TColor(ColorLuminance(color)) * 0x010101u;
}

// --- Files --------------------------------------------------------------------------------------------

qint64 FileSize64(const QString &path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    // With a wildcard the size of the first match by name is returned, not a total. Hidden and
    // system files take part; no match gives -1, as do a missing file and a directory.
    if (name.contains(u'*') || name.contains(u'?')) {
        const QDir dir = info.dir();
        const QFileInfoList found =
            dir.entryInfoList(QStringList{name}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        return found.isEmpty() ? -1 : found.first().size();
    }
    return info.isFile() ? info.size() : -1;
}

// --- Sorting ------------------------------------------------------------------------------------------

int CompareNatural(const QString &a, const QString &b)
{
    auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    const qsizetype na = a.size();
    const qsizetype nb = b.size();
    qsizetype i = 0, j = 0;
    while (i < na && j < nb) {
        if (isDigit(a.at(i)) && isDigit(b.at(j))) {
            // Leading zeros are skipped but one digit is always kept, so "0" still counts as a
            // number. "a07" and "a7" therefore compare as equal, and a caller that needs a strict
            // order has to break such ties itself.
            while (i < na && a.at(i) == u'0' && i + 1 < na && isDigit(a.at(i + 1)))
                ++i;
            while (j < nb && b.at(j) == u'0' && j + 1 < nb && isDigit(b.at(j + 1)))
                ++j;
            qsizetype ei = i, ej = j;
            while (ei < na && isDigit(a.at(ei)))
                ++ei;
            while (ej < nb && isDigit(b.at(ej)))
                ++ej;
            // Without leading zeros the longer run is the larger number, so "a2" sorts before
            // "a10". No number is ever built, so runs of any length cannot overflow.
            if (ei - i != ej - j)
                return ei - i < ej - j ? -1 : 1;
            for (; i < ei; ++i, ++j)
                if (a.at(i) != b.at(j))
                    return a.at(i) < b.at(j) ? -1 : 1;
            continue;
        }
        const int c = QStringView(a).mid(i, 1).compare(QStringView(b).mid(j, 1), Qt::CaseInsensitive);
        if (c != 0)
            return c < 0 ? -1 : 1;
        ++i;
        ++j;
    }
    // Everything up to the shorter end was equal, so the text with something left sorts last.
    if (i < na)
        return 1;
    if (j < nb)
        return -1;
    return 0;
}

QString WrapText(const QString &Text, int MaxCol, const QString &BreakChars)
{
    QStringList out;
    const QString normal = QString(Text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString &line : normal.split(QLatin1Char('\n'))) {
        qsizetype pos = 0;
        // A width of zero or less turns wrapping off. Existing line breaks are kept, and each line
        // is wrapped separately.
        while (MaxCol > 0 && line.size() - pos > MaxCol) {
            // The last break within the width, else the first one after it (a long word stays whole).
            qsizetype cut = -1;
            // The break character counts towards the width. For "aaa bbb ccc" with width 7 and a
            // space, the search goes back from index 6 to 3, giving "aaa" and then "bbb ccc",
            // which fits.
            for (qsizetype i = pos + MaxCol - 1; i >= pos && cut < 0; --i)
                if (BreakChars.contains(line.at(i)))
                    cut = i;
            for (qsizetype i = pos + MaxCol; cut < 0 && i < line.size(); ++i)
                if (BreakChars.contains(line.at(i)))
                    cut = i;
            // Breaking after the last character would only add an empty line, so the rest stays
            // whole.
            if (cut < 0 || cut + 1 >= line.size())
                break;
            // The break character stays at the end of its line, so a hyphen remains visible while
            // trimming removes a space.
            out << line.mid(pos, cut + 1 - pos).trimmed();
            pos = cut + 1;
            // Skips blanks after the break so that the next line starts with text.
            while (pos < line.size() && (line.at(pos) == QLatin1Char(' ') || line.at(pos) == QLatin1Char('\t')))
                ++pos;
        }
        out << line.mid(pos);
    }
    return out.join(QStringLiteral("\r\n"));
}
