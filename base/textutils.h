// Free text and value helpers used by nearly every form and model class: the common text check behind
// every key name, display name and value, code-page probes, character filters, escapes, tokenisers,
// argument lists for log texts, unique names, integer scanning, tri-state flags, colour arithmetic and
// a stable sort for string lists.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <bitset>
#include <functional>
#include <initializer_list>
#include <utility>

// Outcome of a text check. Index is 1-based (0 when the text is valid); Count is the number of characters
// concerned (0 or 1, or the length of the part beyond the maximum).
struct TSyntaxErrorInfo
{
    QString Msg;
    qint32 Index = 0;
    qint32 Count = 0;

    bool IsValid() const { return Msg.isEmpty(); }
};

// A set of 8-bit character codes. A character of a text is a member only when its code is below 256 and
// in the set. An empty set means "no restriction" to ValidateText.
class TCharSet
{
public:
    TCharSet() = default;
    // Ranges of codes, both ends included: TCharSet({{32, 126}, {161, 255}}).
    TCharSet(std::initializer_list<std::pair<int, int>> ranges);

    TCharSet &AddRange(int first, int last);
    TCharSet &AddChars(QStringView chars); // every character below 256 of the text
    TCharSet &Add(int code);
    TCharSet &Remove(int code);

    bool Contains(int code) const { return code >= 0 && code < 256 && FBits.test(size_t(code)); }
    bool Contains(QChar c) const { return Contains(int(c.unicode())); }
    bool IsEmpty() const { return FBits.none(); }

private:
    std::bitset<256> FBits;
};

// Code-page numbers follow the Windows numbering (28591 = ISO-8859-1, 1252 = Western, 28592 = ISO-8859-2,
// ...). -1 means "no code-page check"; 0 means the program's ANSI code page.
constexpr int CodePageNone = -1;
constexpr int CodePageDefault = 0;
constexpr int CodePageLatin1 = 28591;

// The program's ANSI code page: the one the central server names at connection, 28591 by default.
void SetProgramAnsiCodePage(int codePage);
int ProgramAnsiCodePage();
// 0 (and -1 where a real code page is needed) become the program's ANSI code page.
int ResolveCodePage(int codePage);
// Whether the code page is known to the conversion layer (28591 always is).
bool IsCodePageSupported(int codePage);

// --- Validation -------------------------------------------------------------------------------------

// The common text check. minLen/maxLen of 0 mean no limit; trim removes leading and trailing blanks and
// control characters for the length checks only; the characters are checked on the given text.
bool ValidateText(const QString &text, TSyntaxErrorInfo &info, int minLen, int codePage,
                  const TCharSet &allowed, bool trim, int maxLen);
bool ValidateTextMsg(const QString &text, QString &msg, int minLen, int codePage, const TCharSet &allowed,
                     bool trim, int maxLen);

// The character rules of key names, display names and values.
const TCharSet &KeyNameChars();     // 0-9, A-Z, _, a-z
const TCharSet &DisplayNameChars(); // 32-126, 161-172, 174-255
const TCharSet &ValueChars();       // 32-126, 161-255
constexpr int KeyNameMaxLength = 16;
constexpr int DisplayNameMaxLength = 30;

// Key name: 1 to 16 characters of KeyNameChars, no code-page check.
bool ValidateKeyName(const QString &name, TSyntaxErrorInfo &info);
// Display name: 1 to 30 characters after trimming, each in DisplayNameChars and the program's ANSI code page,
// then CheckLeadingTrailingSpaces.
bool ValidateDisplayName(const QString &name, TSyntaxErrorInfo &info);
// Value: any length (maxLen 0 = no limit), each character in ValueChars and the program's ANSI code page.
bool ValidateValueText(const QString &value, TSyntaxErrorInfo &info, int maxLen = 0);
// Leading white space: "Initial spaces are not allowed", Index 1, Count = the run's length; trailing white
// space: "Trailing spaces are not allowed", Index = length less the run's length, Count = the run's length.
// White space is the Unicode white-space test (QChar::isSpace). An empty name passes.
bool CheckLeadingTrailingSpaces(const QString &name, TSyntaxErrorInfo &info);

// --- Code-page probes -------------------------------------------------------------------------------

// Position (1-based) of the first character the code page cannot represent, 0 when none; converted gets
// the text in that code page (unrepresentable characters as '?').
int FirstCharNotInCodePage(const QString &text, int codePage, QByteArray &converted);
int FirstCharAbove255(const QString &text);
int FirstCharInSet(const QString &text, const TCharSet &set);
int FirstCharNotInSet(const QString &text, const TCharSet &set);
int FirstAnsiCharNotInSet(const QByteArray &text, const TCharSet &set);
bool IsAnsiTextInSet(const QByteArray &text, const TCharSet &set, int minLen, int maxLen);
// The first character that does not survive a conversion to the program's ANSI code page and back.
void FirstNonAnsiChar(const QString &text, int &pos, QByteArray &ansiText);
// 8-bit text in the code page (unrepresentable characters as '?'), and back.
QByteArray TextToCodePage(const QString &text, int codePage);
QString CodePageToText(const QByteArray &bytes, int codePage);

// --- Filtering --------------------------------------------------------------------------------------

// Modes: 0 keeps only the members of the set, 1 removes them, any other deletes nothing.
// Case: 1 upper case, 2 lower case, other unchanged (mapped one character at a time).
QString FilterChars(const TCharSet &set, const QString &text, int mode, int caseMode = 0, int codePage = 0);
QString FilterCharsByList(const QString &allowed, const QString &text, int mode, int caseMode = 0);
QString EscapeChars(const QString &text, const TCharSet &set, QChar esc);
QString UnescapeChars(const QString &text, QChar esc);
// The characters of text valid in a file name (at most 260, or 259 less the extension's length), then
// "." and the extension when one is given.
QString MakeFileName(const QString &text, const QString &ext = QString());
int CountLeadingSpaces(const QString &text);

// --- Tokenising and joining -------------------------------------------------------------------------

void SplitFirst(QString &text, const QString &sep, QString &head);
void SplitFirstEx(QString &text, const QString &sep, bool &found, QString &head);
void NextTokenEsc(QString &text, QChar sep, QChar esc, QString &token);
void NextTokenQuoted(QString &text, QChar sep, QChar esc, QString &token, const QString &closers,
                     const QString &openers);
void AppendPart(QString &text, const QString &sep, const QString &prefix, const QString &value);
void AssignBoth(const QString &text, QString &first, QString &second);
void TrimAtNull(QString &text);
// Blanks and control characters (codes up to 32) removed at both ends.
QString TrimBlanks(const QString &text);

// --- Argument lists ---------------------------------------------------------------------------------

// Pairs of (name, value): ArgsToText({"Name", name, "Id", id}) gives Name="name", Id=12. A name that is not a
// text skips its pair; an odd last element is ignored.
QString ArgsToText(const QVariantList &pairs);
int IndexOfTextDef(const QString &text, const QStringList &texts, int def, bool caseInsensitive);
QVariant CaseTextVariant(const QString &text, const QStringList &texts, const QVariantList &values,
                         const QVariant &def, bool caseInsensitive);
// pairs holds key, value, key, value...; searched from the last pair to the first.
QVariant CaseVariant(const QVariant &selector, const QVariantList &pairs, const QVariant &def);

// --- Names ------------------------------------------------------------------------------------------

using TNameTakenFunc = std::function<bool(const QString &)>;
// base, then base + fmt filled with 1, 2, ... ("%1" stands for the number) until isTaken is false.
QString MakeUniqueName(const QString &base, const TNameTakenFunc &isTaken, const QString &fmt);
// name when free; else the last run of digits in name replaced by start, start + 1, ... until free.
QString NextFreeNumberedName(const QString &name, const TNameTakenFunc &isTaken, int start);

// --- Numbers ----------------------------------------------------------------------------------------

// Scans an optional sign and decimal digits. A digit is taken only while the value stays in range
// ("-9223372036854775808" is the minimum); pos (1-based) ends at the first character not consumed, and is
// 0 when the whole text was consumed and at least one digit was read.
void ScanInt64(const QString &text, qint64 &value, int &pos, bool skipBlanks = false, bool allowPlus = false);
bool DigitValue(QChar c, int &value);
template <typename T> T EnsureInRange(T value, T minimum, T maximum)
{
    return value < minimum ? minimum : (value > maximum ? maximum : value);
}
// Floor division: the remainder has the divisor's sign. A divisor of 0 gives quotient and remainder 0.
void DivModInt(qint32 dividend, qint32 divisor, qint32 &quotient, qint32 &remainder);
void DivModCardinal(quint32 dividend, quint32 divisor, quint32 &quotient, quint32 &remainder);
template <typename T> T StoreInt(T value, T &variable)
{
    variable = value;
    return value;
}

// Tri-state flags: 0 = not computed, 1 = true, 255 = false.
using TTriState = quint8;
constexpr TTriState TriStateUnknown = 0;
constexpr TTriState TriStateTrue = 1;
constexpr TTriState TriStateFalse = 255;
inline TTriState BoolToTriState(bool b)
{
    return b ? TriStateTrue : TriStateFalse;
}
inline bool TriStateIsTrue(TTriState t)
{
    return t == TriStateTrue;
}
inline bool TriStateEquals(TTriState t, bool state)
{
    return t == BoolToTriState(state);
}

// --- Colours ----------------------------------------------------------------------------------------

// Colours as $00BBGGRR. A value with the high byte $80 is a system colour; the resolver (set by the GUI
// layer) turns it into RGB. Without one system colours read as black.
using TColor = quint32;
using TSystemColorResolver = std::function<TColor(TColor)>;
void SetSystemColorResolver(TSystemColorResolver resolver);
TColor ColorToRGB(TColor color);
inline int ColorRed(TColor c)
{
    return int(c & 0xFF);
}
inline int ColorGreen(TColor c)
{
    return int((c >> 8) & 0xFF);
}
inline int ColorBlue(TColor c)
{
    return int((c >> 16) & 0xFF);
}
inline TColor MakeColor(int r, int g, int b)
{
    return TColor(r & 0xFF) | (TColor(g & 0xFF) << 8) | (TColor(b & 0xFF) << 16);
}
// Text broken into lines of at most MaxCol characters, each break after one of BreakChars (which stays at the
// end of its line, blanks dropped there); a line break of the text starts a new line, and a word longer than
// MaxCol stays whole. The lines are joined with CR LF.
QString WrapText(const QString &Text, int MaxCol, const QString &BreakChars = QStringLiteral(" \t-"));

// weight 255 gives c1, 0 gives c2.
TColor BlendColors(TColor c1, TColor c2, int weight);
double ColorDistance(TColor c1, TColor c2); // 0 to 1
int ColorLuminance(TColor color);           // 0 to 255
TColor ColorToGray(TColor color);

// --- Files ------------------------------------------------------------------------------------------

// Size of the first file matching the path (wildcards * and ? allowed in the name), -1 when none.
qint64 FileSize64(const QString &path);

// --- Sorting ----------------------------------------------------------------------------------------

// Natural order: runs of digits compare by their value, the rest without regard to case ("Item 2" before
// "Item 10").
int CompareNatural(const QString &a, const QString &b);

// Stable sorts for lists of items (e.g. a struct of text and object, which then move together). compare
// returns <0, 0 or >0; items that compare equal keep their order.
template <typename T, typename Compare>
void InsertionSortStrings(QList<T> &list, qsizetype first, qsizetype last, Compare compare)
{
    for (qsizetype i = first + 1; i <= last; ++i) {
        qsizetype j = i;
        while (j > first && compare(list.at(j - 1), list.at(i)) > 0)
            --j;
        if (j != i)
            list.move(i, j);
    }
}

template <typename T, typename Compare>
void MergeSortStrings(QList<T> &list, qsizetype first, qsizetype last, Compare compare)
{
    if (last <= first)
        return;
    const qsizetype mid = (first + last) / 2;
    auto sortPart = [&](qsizetype a, qsizetype b) {
        if (b - a > 16)
            MergeSortStrings(list, a, b, compare);
        else
            InsertionSortStrings(list, a, b, compare);
    };
    sortPart(first, mid);
    sortPart(mid + 1, last);
    // Merge in place: each item of the right half moves in front of the first left item greater than it.
    qsizetype left = first;
    qsizetype right = mid + 1;
    while (left < right && right <= last) {
        if (compare(list.at(left), list.at(right)) <= 0) {
            ++left;
        } else {
            list.move(right, left);
            ++left;
            ++right;
        }
    }
}

template <typename T, typename Compare> void StableSortStrings(QList<T> &list, Compare compare)
{
    if (list.size() > 1)
        MergeSortStrings(list, 0, list.size() - 1, compare);
}
