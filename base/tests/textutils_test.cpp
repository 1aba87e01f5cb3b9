/*
 * Exercises the text utility functions with GoogleTest, from validation and code-page conversion
 * through filtering, tokens, numbers and colours to sorting and line wrapping. Many tests walk a
 * local table of cases in one loop and attach the case's name, text or code page to a failure. The
 * character-rule tests share RunRule and CheckRules, which send a row to one of three validators
 * and compare the verdict, message, position and length of the fault. The program's code page and
 * the system colour resolver outlive a single test, so a test that changes one must put it back.
 * One test also needs Python 3 at a fixed path, because it takes its reference table from there.
 */
#include "textutils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include "textprint_helper.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>

namespace {

// Restores the program's ANSI code page after a test changed it.
class CodePageFixture : public ::testing::Test
{
protected:
    // GoogleTest runs this even when an ASSERT ended the test early, so a failure halfway cannot
    // leave 1250 set for later tests. It sets Latin-1 rather than a saved value, so Latin-1 is the
    // state the tests expect to start from.
    void TearDown() override { SetProgramAnsiCodePage(CodePageLatin1); }
};

QString Rep(QChar c, int n)
{
    return QString(n, c);
}

// --- ValidateText ------------------------------------------------------------------------------------

struct ValidateCase
{
    const char *Name;
    QString Text;
    // Compared with the trimmed length when Trim is set: "  ab" counts as 2 and fails a minimum of
    // 3.
    int MinLen;
    // CodePageNone skips the code-page check, and characters above 255 then fail a non-empty set.
    // CodePageDefault uses the program's page, which the table expects to be 28591.
    int CodePage;
    // An empty set allows every character; it does not forbid them all.
    TCharSet Allowed;
    bool Trim;
    // 0 means no upper limit.
    int MaxLen;
    bool Ok;
    QString Msg;
    // For a character fault, the position counted from 1. For a text that is too short it is the
    // untrimmed length, and for one that is too long it is the limit, so "abcdefg" with a limit of
    // 5 gives 5.
    int Index;
    // Length of the fault in UTF-16 units: 1 for an ordinary character, 2 for a surrogate pair,
    // the excess for a text that is too long (7 - 5 = 2), and 0 for one that is too short.
    int Count;
};

// Runs each row through both ValidateText and ValidateTextMsg, so the two entry points must agree
// on the verdict and the message.
TEST(ValidateText, Table)
{
    const TCharSet keys = KeyNameChars();
    const TCharSet values = ValueChars();
    // Set membership is decided on the converted byte, not on the Unicode value. The euro sign is
    // byte 128 in 1252, which the value set lacks, so it is refused there. The four Polish letters
    // become bytes A3, F3, BF and B9 in 1250, all within 161 to 255, so they pass although three
    // of them lie above U+00FF.
    const ValidateCase cases[] = {
        {"valid", "abc", 1, CodePageLatin1, values, false, 10, true, "", 0, 0},
        {"too short after trim reports untrimmed length",
         "  ab",
         3,
         CodePageNone,
         {},
         true,
         0,
         false,
         "Value is too short; it must be at least 3 valid characters.",
         4,
         0},
        {"too long",
         "abcdefg",
         0,
         CodePageNone,
         {},
         false,
         5,
         false,
         "Value is too long; it can be no more than 5 characters.",
         5,
         2},
        {"length counted after trim", "  abcde  ", 0, CodePageNone, {}, true, 5, true, "", 0, 0},
        {"character outside ISO-8859-1",
         QString::fromUtf8("a\u0141b"),
         0,
         CodePageLatin1,
         {},
         false,
         0,
         false,
         QString::fromUtf8("Character at position 2 (\"\u0141\" - U+0141) is invalid in code page 28591."),
         2,
         1},
        {"code page 0 is the program's",
         QString::fromUtf8("xy\u0100"),
         0,
         CodePageDefault,
         {},
         false,
         0,
         false,
         QString::fromUtf8("Character at position 3 (\"\u0100\" - U+0100) is invalid in code page 28591."),
         3,
         1},
        {"control character described",
         QString::fromUtf8("a\u0085"),
         0,
         1252,
         {},
         false,
         0,
         false,
         "Character at position 2 (control character U+0085) is invalid in code page 1252.",
         2,
         1},
        {"whitespace character described",
         QString::fromUtf8("a\u00A0"),
         0,
         20127,
         {},
         false,
         0,
         false,
         "Character at position 2 (whitespace character U+00A0) is invalid in code page 20127.",
         2,
         1},
        {"character above the BMP covers its surrogate pair",
         QString::fromUtf8("a\U0001F600b"),
         0,
         CodePageLatin1,
         {},
         false,
         0,
         false,
         QString::fromUtf8(
             "Character at position 2 (\"\U0001F600\" - U+1F600) is invalid in code page 28591."),
         2,
         2},
        {"not in set without code page", "ab-c", 0, CodePageNone, keys, false, 0, false,
         "Character \"-\" at position 3 is not allowed.", 3, 1},
        {"above 255 is never a member", QString::fromUtf8("a\u0141"), 0, CodePageNone, values, false, 0,
         false, QString::fromUtf8("Character \"\u0141\" at position 2 is not allowed."), 2, 1},
        {"code-page check comes before the set check", QString::fromUtf8("-\u0141"), 0, CodePageLatin1, keys,
         false, 0, false,
         QString::fromUtf8("Character at position 2 (\"\u0141\" - U+0141) is invalid in code page 28591."), 2,
         1},
        {"set checked on the code-page byte", QString::fromUtf8("a\u20AC"), 0, 1252, values, false, 0, false,
         QString::fromUtf8("Character \"\u20AC\" at position 2 is not allowed."), 2, 1},
        {"code-page byte inside the set", QString::fromUtf8("\u0141\u00F3\u017C\u0105"), 0, 1250, values,
         false, 0, true, "", 0, 0},
        {"empty set means no restriction",
         QString::fromUtf8("\u00AD\t"),
         0,
         CodePageLatin1,
         {},
         false,
         0,
         true,
         "",
         0,
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TSyntaxErrorInfo info;
        // Old results are planted on purpose: the valid rows expect an empty message and index 0,
        // so a validator that returned true without clearing its output would fail here.
        info.Msg = "stale";
        info.Index = 99;
        EXPECT_EQ(ValidateText(c.Text, info, c.MinLen, c.CodePage, c.Allowed, c.Trim, c.MaxLen), c.Ok);
        EXPECT_EQ(info.Msg, c.Msg);
        EXPECT_EQ(info.Index, c.Index);
        EXPECT_EQ(info.Count, c.Count);
        QString msg = "stale";
        EXPECT_EQ(ValidateTextMsg(c.Text, msg, c.MinLen, c.CodePage, c.Allowed, c.Trim, c.MaxLen), c.Ok);
        EXPECT_EQ(msg, c.Msg);
    }
}

// --- The three character rules -----------------------------------------------------------------------

enum class Rule { Key, Display, Value };

// One row for CheckRules. It names the rule instead of holding limits or a character set, because
// those belong to the validator under test.
struct RuleCase
{
    const char *Name;
    Rule R;
    QString Text;
    bool Ok;
    QString Msg; // empty: only the position is checked
    // Counted from 1 for a bad character or a leading run of blanks. For a trailing run it is the
    // number of characters before the run: "abcde  " gives 5 with a count of 2.
    int Index;
    int Count;
};

// Maps the enumerator to its validator, so that one table can mix rows for all three rules.
bool RunRule(Rule r, const QString &text, TSyntaxErrorInfo &info)
{
    switch (r) {
    case Rule::Key:
        return ValidateKeyName(text, info);
    case Rule::Display:
        return ValidateDisplayName(text, info);
    case Rule::Value:
        return ValidateValueText(text, info);
    }
    // Reached only with a value outside the enumerators; without it the function could end without
    // returning anything.
    return false;
}

// Takes a pointer and a count so that tables of different sizes can share it. Each row gets a
// fresh info object, so nothing carries over from the row before.
void CheckRules(const RuleCase *cases, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const RuleCase &c = cases[i];
        SCOPED_TRACE(c.Name);
        TSyntaxErrorInfo info;
        EXPECT_EQ(RunRule(c.R, c.Text, info), c.Ok);
        // Some rows leave the message open and pin only the place of the fault, so an empty
        // expected message must not be compared with the real one.
        if (!c.Msg.isEmpty()) {
            EXPECT_EQ(info.Msg, c.Msg);
        }
        // The info object has its own idea of validity, which must match the returned verdict; the
        // message is printed when it does not.
        EXPECT_EQ(info.IsValid(), c.Ok) << info.Msg.toStdString();
        EXPECT_EQ(info.Index, c.Index);
        EXPECT_EQ(info.Count, c.Count);
    }
}

// The position is fixed in the text, so a row can use this only if its faulty character is the
// third one. The character itself is filled in through arg().
const QString NotAllowed3 = "Character \"%1\" at position 3 is not allowed.";

// The display rows also fix the order of the checks. Three blanks are reported as too short, not
// as initial spaces, and a no-break space at the end is a bad character at position 4, so length
// and character checks come before the one for outer spaces.
TEST_F(CodePageFixture, CharacterRulesInLatin1)
{
    // Exactly the longest display name. One more letter breaks the length limit, while one more
    // blank is trimmed for the length check and then refused as a trailing space.
    const QString letters30 = Rep(u'x', 30);
    const RuleCase cases[] = {
        // Key names: 1 to 16 of 0-9 A-Z _ a-z.
        {"key: empty is too short", Rule::Key, "", false,
         "Value is too short; it must be at least 1 valid characters.", 0, 0},
        {"key: 16 characters", Rule::Key, Rep(u'k', 16), true, "", 0, 0},
        {"key: 17 characters", Rule::Key, Rep(u'k', 17), false,
         "Value is too long; it can be no more than 16 characters.", 16, 1},
        {"key: blank", Rule::Key, "ab cd", false, NotAllowed3.arg(" "), 3, 1},
        {"key: hyphen", Rule::Key, "ab-cd", false, NotAllowed3.arg("-"), 3, 1},
        {"key: leading blank is a character fault", Rule::Key, " ab", false, "", 1, 1},
        {"key: underscore and digit", Rule::Key, "_1", true, "", 0, 0},
        {"key: single capital", Rule::Key, "Q", true, "", 0, 0},
        {"key: letter above 127", Rule::Key, QString::fromUtf8("ab\u00E9"), false, "", 3, 1},
        {"key: no code-page check, only the set", Rule::Key, QString::fromUtf8("ab\u0141"), false,
         NotAllowed3.arg(QString::fromUtf8("\u0141")), 3, 1},

        // Display names: 1 to 30 after trimming, 32-126, 161-172, 174-255, no outer spaces.
        {"display: plain", Rule::Display, "Sales team", true, "", 0, 0},
        {"display: leading blank", Rule::Display, " abcde", false, "Initial spaces are not allowed", 1, 1},
        {"display: leading run", Rule::Display, "   abcde", false, "Initial spaces are not allowed", 1, 3},
        {"display: trailing blanks", Rule::Display, "abcde  ", false, "Trailing spaces are not allowed", 5,
         2},
        {"display: 31 with a trailing blank fails on the blank", Rule::Display, letters30 + " ", false,
         "Trailing spaces are not allowed", 30, 1},
        {"display: 31 letters is too long", Rule::Display, letters30 + "y", false,
         "Value is too long; it can be no more than 30 characters.", 30, 1},
        {"display: only blanks is too short", Rule::Display, "   ", false,
         "Value is too short; it must be at least 1 valid characters.", 3, 0},
        {"display: soft hyphen (173)", Rule::Display, QString::fromUtf8("ab\u00ADc"), false,
         NotAllowed3.arg(QString::fromUtf8("\u00AD")), 3, 1},
        {"display: 172 and 174 allowed", Rule::Display, QString::fromUtf8("\u00AC\u00AE"), true, "", 0, 0},
        {"display: tab", Rule::Display, "ab\tc", false, NotAllowed3.arg("\t"), 3, 1},
        {"display: outside ISO-8859-1", Rule::Display, QString::fromUtf8("ab\u0141"), false,
         QString::fromUtf8("Character at position 3 (\"\u0141\" - U+0141) is invalid in code page 28591."), 3,
         1},
        {"display: no-break space at the end is a character fault", Rule::Display,
         QString::fromUtf8("abc\u00A0"), false, "", 4, 1},

        // Values: any length, 32-126 and 161-255.
        {"value: empty", Rule::Value, "", true, "", 0, 0},
        {"value: long", Rule::Value, Rep(u'v', 5000), true, "", 0, 0},
        {"value: outer blanks allowed", Rule::Value, "  v  ", true, "", 0, 0},
        {"value: soft hyphen allowed", Rule::Value, QString::fromUtf8("ab\u00ADc"), true, "", 0, 0},
        {"value: line feed", Rule::Value, "ab\nc", false, NotAllowed3.arg("\n"), 3, 1},
        {"value: outside ISO-8859-1", Rule::Value, QString::fromUtf8("ab\u20AC"), false,
         QString::fromUtf8("Character at position 3 (\"\u20AC\" - U+20AC) is invalid in code page 28591."), 3,
         1},
    };
    CheckRules(cases, std::size(cases));
}

// Latin-1 has a byte for each of these codes, so the code-page check lets them through and the
// refusal must come from the allowed set. That is why the expected message is the "not allowed"
// one and not the code-page one.
TEST_F(CodePageFixture, CodesFrom127To160AreRefusedByBothRules)
{
    for (int code = 127; code <= 160; ++code) {
        SCOPED_TRACE(code);
        const QString text = QStringLiteral("ab") + QChar(code) + QStringLiteral("c");
        TSyntaxErrorInfo info;
        EXPECT_FALSE(ValidateValueText(text, info));
        EXPECT_EQ(info.Index, 3);
        EXPECT_EQ(info.Count, 1);
        EXPECT_EQ(info.Msg, NotAllowed3.arg(QChar(code)));
        EXPECT_FALSE(ValidateDisplayName(text, info));
        EXPECT_EQ(info.Index, 3);
    }
    // The outer edges of the two permitted ranges, 32 to 126 and 161 to 255. Code 32 ends up as a
    // trailing blank here, which values may have.
    for (int code : {32, 126, 161, 255}) {
        TSyntaxErrorInfo info;
        EXPECT_TRUE(ValidateValueText(QStringLiteral("a") + QChar(code), info)) << code;
    }
}

TEST_F(CodePageFixture, CharacterRulesFollowTheProgramCodePage)
{
    // The validators take no code page argument, so it has to be set before CheckRules runs.
    SetProgramAnsiCodePage(1250);
    // Without support for 1250 the rows below would fail for a reason that has nothing to do with
    // the rules, so the test stops here.
    ASSERT_TRUE(IsCodePageSupported(1250));
    const RuleCase cases[] = {
        {"display: Polish letters exist in 1250", Rule::Display,
         QString::fromUtf8("\u0141\u00F3\u017C\u0105"), true, "", 0, 0},
        {"display: a Latin-1 letter missing from 1250", Rule::Display, QString::fromUtf8("ab\u00E6"), false,
         QString::fromUtf8("Character at position 3 (\"\u00E6\" - U+00E6) is invalid in code page 1250."), 3,
         1},
        {"value: euro sign is byte 128 in 1250", Rule::Value, QString::fromUtf8("ab\u20AC"), false,
         NotAllowed3.arg(QString::fromUtf8("\u20AC")), 3, 1},
        {"key: unaffected by the code page", Rule::Key, "Key_1", true, "", 0, 0},
    };
    CheckRules(cases, std::size(cases));
    // Setting 0 selects the default page again, which reads back as Latin-1 and not as 0.
    SetProgramAnsiCodePage(0);
    EXPECT_EQ(ProgramAnsiCodePage(), CodePageLatin1);
}

// White space here is wider than the ASCII blank: an em space, a no-break space and a tab all
// count. The start is checked first, so a text of blanks alone is reported as one initial run
// covering its whole length.
TEST(CheckLeadingTrailingSpaces, UnicodeWhiteSpace)
{
    TSyntaxErrorInfo info;
    EXPECT_TRUE(CheckLeadingTrailingSpaces("", info));
    EXPECT_FALSE(CheckLeadingTrailingSpaces(QString::fromUtf8("\u2003ab"), info));
    EXPECT_EQ(info.Count, 1);
    // Index 2 is the number of characters kept before the run, and count 2 covers both the
    // no-break space and the tab.
    EXPECT_FALSE(CheckLeadingTrailingSpaces(QString::fromUtf8("ab\u00A0\t"), info));
    EXPECT_EQ(info.Msg, "Trailing spaces are not allowed");
    EXPECT_EQ(info.Index, 2);
    EXPECT_EQ(info.Count, 2);
    EXPECT_FALSE(CheckLeadingTrailingSpaces("  ", info));
    EXPECT_EQ(info.Msg, "Initial spaces are not allowed");
    EXPECT_EQ(info.Count, 2);
}

// --- Code pages -----------------------------------------------------------------------------------------

// Every single-byte code page the program accepts from a server, byte by byte against Python's
// codecs: an undefined byte is one "?" and the next byte is decoded as it stands.
TEST(CodePages, EveryByteDecodesAsPythonsCodecs)
{
    const QList<int> pages = {437,   737,   775,   850,   852,   855,   857,   860,   861,   862,
                              863,   864,   865,   866,   869,   874,   1250,  1251,  1252,  1253,
                              1254,  1255,  1256,  1257,  1258,  10000, 20127, 20866, 21866, 28591,
                              28592, 28593, 28594, 28595, 28596, 28597, 28598, 28599, 28603, 28605};
    // Prints one JSON object that maps each code page number to an array of 256 code points, with
    // -1 where Python's codec refuses the byte.
    const QString script = QStringLiteral(R"(
import json, sys
def codec(cp):
    if cp == 28591: return 'latin_1'
    if 28592 <= cp <= 28599: return 'iso8859_%d' % (cp - 28590)
    named = {28603: 'iso8859_13', 28605: 'iso8859_15', 20127: 'ascii', 20866: 'koi8_r',
             21866: 'koi8_u', 10000: 'mac_roman'}
    return named.get(cp, 'cp%d' % cp)
out = {}
for cp in map(int, sys.argv[1:]):
    row = []
    for b in range(256):
        try:
            row.append(ord(bytes([b]).decode(codec(cp))))
        except UnicodeDecodeError:
            row.append(-1)
    out[str(cp)] = row
print(json.dumps(out))
)");
    // With -c, Python puts "-c" itself in sys.argv[0], so the page numbers appended after the
    // script start at sys.argv[1], where the script begins to read.
    QStringList args{QStringLiteral("-c"), script};
    for (int cp : pages)
        args << QString::number(cp);
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), args);
    // Also false when the interpreter cannot be started, so a machine without Python at this path
    // fails here and does not skip the test. The limit is 60 seconds.
    ASSERT_TRUE(python.waitForFinished(60000)) << "python3 did not run";
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonObject reference = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    // Output that is not valid JSON parses to an empty object, so this stops the test before
    // missing rows are mistaken for data.
    ASSERT_EQ(reference.size(), pages.size());
    // Counts the undefined bytes met, to prove at the end that the "?" branch really ran.
    int undefinedSeen = 0;
    for (int cp : pages) {
        SCOPED_TRACE(cp);
        const QJsonArray row = reference.value(QString::number(cp)).toArray();
        ASSERT_EQ(row.size(), 256);
        // All 256 bytes, each followed by a line end, decode to the reference joined the same way.
        QByteArray all;
        QString expected;
        for (int b = 0; b < 256; ++b) {
            const int c = row.at(b).toInt();
            const QString one = c < 0 ? QStringLiteral("?") : QString(QChar(char16_t(c)));
            // The byte is decoded alone first, which pins a wrong result to its number. The joined
            // text is compared after the loop and shows that neighbours do not affect each other:
            // byte 81 in 1252 must give "?" followed by an intact line end.
            EXPECT_EQ(CodePageToText(QByteArray(1, char(b)), cp), one) << "byte " << b;
            if (c < 0)
                ++undefinedSeen;
            all += char(b);
            all += "\r\n";
            expected += one + QStringLiteral("\r\n");
        }
        EXPECT_EQ(CodePageToText(all, cp), expected);
    }
    EXPECT_GT(undefinedSeen, 0) << "the table should hold undefined bytes (1252 has five)";
}

// Checks both directions against fixed bytes. In 1250 the text U+0141, U+00F3, "d", U+017A
// corresponds to the bytes A3 F3 64 9F.
TEST(CodePages, ConversionMatchesReferenceBytes)
{
    // Reference bytes from Python's codecs.
    struct
    {
        int CodePage;
        QString Text;
        QByteArray Bytes;
    } cases[] = {
        {1250, QString::fromUtf8("\u0141\u00F3d\u017A"), QByteArray::fromHex("a3f3649f")},
        {1252, QString::fromUtf8("\u20AC"), QByteArray::fromHex("80")},
        {28597, QString::fromUtf8("\u03A9\u03B2"), QByteArray::fromHex("d9e2")},
        {28591, QString::fromUtf8("\u00FF"), QByteArray::fromHex("ff")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.CodePage);
        EXPECT_EQ(TextToCodePage(c.Text, c.CodePage), c.Bytes);
        EXPECT_EQ(CodePageToText(c.Bytes, c.CodePage), c.Text);
    }
    QByteArray converted;
    // The position counts from 1. The output is converted to the end even after a miss, with "?"
    // in place of the missing character, so it keeps its length.
    EXPECT_EQ(FirstCharNotInCodePage(QString::fromUtf8("ab\u0141c"), 28591, converted), 3);
    EXPECT_EQ(converted, QByteArray("ab?c"));
    // U+00FF is exactly 255 and still passes, so the first hit is the second character.
    EXPECT_EQ(FirstCharAbove255(QString::fromUtf8("\u00FF\u0100")), 2);
    // Starts at -1 so that the 0 expected below, meaning no such character, must have been written
    // by the call.
    int pos = -1;
    FirstNonAnsiChar("plain", pos, converted);
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(converted, QByteArray("plain"));
}

// The probes return a position counted from 1, which leaves 0 free to mean that nothing was found.
TEST(CodePages, SetProbes)
{
    const TCharSet digits({{'0', '9'}});
    EXPECT_EQ(FirstCharInSet("ab3c", digits), 3);
    EXPECT_EQ(FirstCharNotInSet("12x", digits), 3);
    EXPECT_EQ(FirstCharNotInSet("123", digits), 0);
    // Byte FF is negative where char is signed, so this also covers set lookups with high bytes.
    EXPECT_EQ(FirstAnsiCharNotInSet(QByteArray("1\xff"), digits), 2);
    // The last two arguments are the shortest and longest length allowed. Four digits and an empty
    // text therefore fail although neither holds a character outside the set.
    EXPECT_TRUE(IsAnsiTextInSet("123", digits, 1, 3));
    EXPECT_FALSE(IsAnsiTextInSet("1234", digits, 1, 3));
    EXPECT_FALSE(IsAnsiTextInSet("", digits, 1, 3));
}

// --- Filters and escapes --------------------------------------------------------------------------------

TEST(FilterChars, ModesCaseAndCodePages)
{
    // Includes DF, the sharp s, whose full upper-case form is the two letters "SS".
    const TCharSet letters({{'a', 'z'}, {'A', 'Z'}, {0xDF, 0xDF}});
    struct
    {
        const char *Name;
        TCharSet Set;
        QString Text;
        // Mode 0 keeps only members of the set, 1 removes them, and 7 stands for another value
        // that deletes nothing. Case 0 leaves letters alone, 1 raises and 2 lowers them. Raising
        // goes character by character, so a sharp s stays as it is and the text does not grow.
        int Mode, Case, CodePage;
        QString Expected;
    } cases[] = {
        {"keep set, no char above 255", letters, QString::fromUtf8("a\u0100b-c"), 0, 0, 28591, "abc"},
        {"remove set", letters, "a1b2", 1, 0, 28591, "12"},
        {"other mode deletes nothing", letters, "a1", 7, 1, 28591, "A1"},
        {"upper case one character at a time keeps positions", letters, QString::fromUtf8("\u00DFa1b"), 0, 1,
         28591, QString::fromUtf8("\u00DFAB")},
        {"lower case", letters, "AB-", 0, 2, 28591, "ab"},
        {"code page byte decides membership", TCharSet({{0x80, 0x80}, {'a', 'z'}}),
         QString::fromUtf8("a\u20AC\u0100"), 0, 0, 1252, QString::fromUtf8("a\u20AC")},
        {"surrogate pair removed whole", letters, QString::fromUtf8("a\U0001F600b"), 0, 0, 28591, "ab"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FilterChars(c.Set, c.Text, c.Mode, c.Case, c.CodePage), c.Expected);
    }
    // Membership is tested on the original character and the case changed afterwards. Raising
    // first would turn "a" into "A", which is not in the list, and the result would be empty.
    EXPECT_EQ(FilterCharsByList("abc", "aXbYc", 0, 1), "ABC");
    EXPECT_EQ(FilterCharsByList("abc", "aXbYc", 1, 2), "xy");
}

// Escaping must also double the escape character itself, or unescaping would swallow the one that
// was in the text. So a;b=c\d becomes a\;b\=c\\d and comes back unchanged.
TEST(Escapes, RoundTripAndLoneEscape)
{
    // Left empty, to show that the escape character is doubled even when the set asks for nothing.
    const TCharSet special;
    const TCharSet semis = TCharSet().AddChars(u";=");
    const QString text = "a;b=c\\d";
    const QString escaped = EscapeChars(text, semis, u'\\');
    EXPECT_EQ(escaped, "a\\;b\\=c\\\\d");
    EXPECT_EQ(UnescapeChars(escaped, u'\\'), text);
    EXPECT_EQ(EscapeChars("x\\", special, u'\\'), "x\\\\");
    // A lone escape at the end has nothing to protect and is dropped.
    EXPECT_EQ(UnescapeChars("ab\\", u'\\'), "ab");
    EXPECT_EQ(UnescapeChars("\\\\", u'\\'), "\\");
}

// Forbidden characters and the tab are removed, not replaced, so different inputs can end up with
// the same name.
TEST(MakeFileName, DropsInvalidCharactersAndLimitsLength)
{
    EXPECT_EQ(MakeFileName("a/b:c*d?e\"f<g>h|i\\j\tk", "txt"), "abcdefghijk.txt");
    EXPECT_EQ(MakeFileName("Report 2024", QString()), "Report 2024");
    const QString longName = Rep(u'n', 300);
    // The limit of 260 covers the whole name including the extension: ".xlsx" takes 5, which
    // leaves 255 for the base. A null extension adds no dot and leaves all 260 to the base.
    EXPECT_EQ(MakeFileName(longName, "xlsx"), Rep(u'n', 255) + ".xlsx");
    EXPECT_EQ(MakeFileName(longName, QString()).size(), 260);
}

// A text of blanks alone gives 0, not its length, so a result of 0 does not prove that the text
// starts with a visible character.
TEST(CountLeadingSpaces, Cases)
{
    EXPECT_EQ(CountLeadingSpaces("  a"), 2);
    EXPECT_EQ(CountLeadingSpaces("\t a "), 2);
    EXPECT_EQ(CountLeadingSpaces("   "), 0);
    EXPECT_EQ(CountLeadingSpaces(""), 0);
}

// --- Tokens ---------------------------------------------------------------------------------------------

QStringList AllTokens(QString text, QChar sep, QChar esc, const QString &closers = {},
                      const QString &openers = {})
{
    // Works on its own copy of the text, since NextTokenQuoted removes what it has read. The loop
    // ends once the rest is empty, so an empty token after a final separator is not listed.
    QStringList out;
    QString token;
    // Ends the loop after 99 tokens, so a tokenizer that stopped consuming its input would fail
    // the comparison instead of hanging the test run.
    int guard = 0;
    while (!text.isEmpty() && ++guard < 100) {
        NextTokenQuoted(text, sep, esc, token, closers, openers);
        out << token;
    }
    return out;
}

TEST(Tokens, SplitAndEscapedAndQuoted)
{
    QString text = "key=value=more";
    QString head;
    bool found = false;
    SplitFirstEx(text, "=", found, head);
    EXPECT_TRUE(found);
    EXPECT_EQ(head, "key");
    EXPECT_EQ(text, "value=more");
    // Without a separator the whole rest becomes the head and the text is emptied, so a loop over
    // the text comes to an end; only the flag tells this from a real split.
    SplitFirstEx(text, "#", found, head);
    EXPECT_FALSE(found);
    EXPECT_EQ(head, "value=more");
    EXPECT_TRUE(text.isEmpty());
    text = "a::b";
    SplitFirst(text, "::", head);
    EXPECT_EQ(head, "a");
    EXPECT_EQ(text, "b");

    text = "a\\,b,c";
    QString token;
    // The escaped comma does not split, and the backslash stays in the token, so unescaping is a
    // separate step.
    NextTokenEsc(text, u',', u'\\', token);
    EXPECT_EQ(token, "a\\,b");
    EXPECT_EQ(text, "c");

    // Closers are passed before openers, and the two strings pair up by position. The quotes stay
    // part of the token.
    EXPECT_EQ(AllTokens("a,\"b,c\",d", u',', u'\\', "\"", "\""), (QStringList{"a", "\"b,c\"", "d"}));
    EXPECT_EQ(AllTokens("(x,y),[p,q],z", u',', u'\\', ")]", "(["), (QStringList{"(x,y)", "[p,q]", "z"}));
    // An escaped quote does not close the quoted part, so the comma after it is still protected.
    EXPECT_EQ(AllTokens("\"a\\\",b\",c", u',', u'\\', "\"", "\""), (QStringList{"\"a\\\",b\"", "c"}));
}

TEST(Tokens, AppendAssignTrim)
{
    QString text;
    // An empty value adds neither its prefix nor a separator. The separator is written only
    // between parts, which is why the first real part starts without one.
    AppendPart(text, ", ", "Id=", "");
    EXPECT_TRUE(text.isEmpty());
    AppendPart(text, ", ", "Id=", "1");
    AppendPart(text, ", ", "Name=", "x");
    EXPECT_EQ(text, "Id=1, Name=x");
    QString a, b;
    AssignBoth("v", a, b);
    EXPECT_EQ(a, "v");
    EXPECT_EQ(b, "v");
    // The null is joined on as a QChar, so it lies inside the string and "cd" really stands behind
    // it.
    QString z = QStringLiteral("ab") + QChar(0) + QStringLiteral("cd");
    TrimAtNull(z);
    EXPECT_EQ(z, "ab");
}

// --- Argument lists -------------------------------------------------------------------------------------

TEST(ArgsToText, KindsOfValues)
{
    // Declared before the table because the row for it holds a plain pointer, which must stay
    // valid while the rows are used.
    QObject obj;
    struct
    {
        const char *Name;
        // Names and values take turns; a name without a value, or one that is not text, produces
        // no output.
        QVariantList Args;
        QString Expected;
    } cases[] = {
        {"text and integer", {"Name", "abc", "Id", 12}, "Name=\"abc\", Id=12"},
        {"odd last element ignored", {"Id", 1, "Lonely"}, "Id=1"},
        {"name that is not text skips its pair", {5, "x", "B", true}, "B=True"},
        {"booleans", {"On", true, "Off", false}, "On=True, Off=False"},
        {"64-bit and real", {"Big", qint64(-9000000000LL), "R", 1.5}, "Big=-9000000000, R=1.5"},
        {"character", {"C", QVariant::fromValue(QChar(u'x'))}, "C='x'"},
        {"object", {"O", QVariant::fromValue(&obj)}, "O=[QObject]"},
        {"unknown kind", {"L", QVariant(QStringList{"a"})}, "L=???"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ArgsToText(c.Args), c.Expected);
    }
    // Inserted data is never read as a format.
    EXPECT_EQ(ArgsToText({"N", "%1 %2"}), "N=\"%1 %2\"");
}

TEST(ArgsToText, LookupHelpers)
{
    const QStringList texts{"alpha", "Beta", "beta"};
    EXPECT_EQ(IndexOfTextDef("beta", texts, -1, false), 2);
    // Ignoring case, both "Beta" and "beta" match, and the first one wins.
    EXPECT_EQ(IndexOfTextDef("BETA", texts, -1, true), 1);
    EXPECT_EQ(IndexOfTextDef("gamma", texts, 7, true), 7);
    EXPECT_EQ(CaseTextVariant("ALPHA", texts, {10, 20, 30}, -1, true), QVariant(10));
    // The match is at index 2, but the list of results has one entry, so the default is returned
    // instead of reading past its end.
    EXPECT_EQ(CaseTextVariant("beta", texts, {10}, -1, false), QVariant(-1));
    // Pairs are searched from the last to the first.
    EXPECT_EQ(CaseVariant(1, {1, "first", 2, "two", 1, "last"}, "none"), QVariant("last"));
    // The last 3 has no value behind it and so does not count as a pair.
    EXPECT_EQ(CaseVariant(3, {1, "a", 3}, "none"), QVariant("none"));
}

// --- Names ----------------------------------------------------------------------------------------------

TEST(Names, UniqueAndNumbered)
{
    const QSet<QString> taken{"New", "New (1)", "Queue 2 (copy)", "Queue", "Queue1", "Q7"};
    const TNameTakenFunc isTaken = [&](const QString &n) { return taken.contains(n); };
    // The name is tried as it stands first, then with numbers from 1. "New" and "New (1)" are
    // taken, so 2 is the first free one.
    EXPECT_EQ(MakeUniqueName("New", isTaken, " (%1)"), "New (2)");
    EXPECT_EQ(MakeUniqueName("Free", isTaken, " (%1)"), "Free");
    // A pattern without a %1 gets the number appended.
    EXPECT_EQ(MakeUniqueName("New", isTaken, "#"), "New#1");
    // The last argument is the first number tried, and it replaces the number inside the name,
    // keeping the text around it. A name without a number gets one at its end: Queue1 is taken, so
    // "Queue" becomes Queue2. A free name, such as "Other", stays unchanged.
    EXPECT_EQ(NextFreeNumberedName("Queue 2 (copy)", isTaken, 3), "Queue 3 (copy)");
    EXPECT_EQ(NextFreeNumberedName("Queue", isTaken, 1), "Queue2");
    EXPECT_EQ(NextFreeNumberedName("Q7", isTaken, 7), "Q8");
    EXPECT_EQ(NextFreeNumberedName("Other", isTaken, 1), "Other");
}

// --- Numbers --------------------------------------------------------------------------------------------

TEST(ScanInt64, Table)
{
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    struct
    {
        QString Text;
        bool SkipBlanks, AllowPlus;
        // On overflow this keeps the digits read so far. For 9223372036854775808 the last digit
        // would pass the maximum, so the value stays at 922337203685477580.
        qint64 Value;
        // 0 when the whole text was read, otherwise the position, from 1, of the first character
        // not used. It counts skipped blanks and the sign, and lies one past the end when digits
        // are missing: "-" gives 2 and an empty text 1.
        int Pos;
    } cases[] = {
        {"123", false, false, 123, 0},
        {"9223372036854775807", false, false, max, 0},                   // 19 digits, the maximum
        {"9223372036854775808", false, false, 922337203685477580LL, 19}, // 19 digits, one above
        {"12345678901234567890", false, false, 1234567890123456789LL, 20},
        {"99999999999999999999", false, false, 999999999999999999LL, 19},
        {"-9223372036854775808", false, false, min, 0},
        {"-9223372036854775809", false, false, -922337203685477580LL, 20},
        {"-12345678901234567890", false, false, -1234567890123456789LL, 21},
        {"0009223372036854775807", false, false, max, 0},
        {"12a", false, false, 12, 3},
        {"  42x", true, false, 42, 5},
        {"  42", false, false, 0, 1},
        {"+5", true, true, 5, 0},
        {"+5", false, false, 0, 1},
        {"-", false, false, 0, 2},
        {"", false, false, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        // No row expects -1, so an output that the call leaves unwritten shows up as a failure.
        qint64 value = -1;
        int pos = -1;
        ScanInt64(c.Text, value, pos, c.SkipBlanks, c.AllowPlus);
        EXPECT_EQ(value, c.Value);
        EXPECT_EQ(pos, c.Pos);
    }
}

TEST(Numbers, SmallConversions)
{
    int d = -1;
    EXPECT_TRUE(DigitValue(u'7', d));
    EXPECT_EQ(d, 7);
    EXPECT_FALSE(DigitValue(u'x', d));
    EXPECT_FALSE(DigitValue(QChar(0x0663), d)); // Arabic-Indic three is not a decimal digit here
    EXPECT_EQ(EnsureInRange(15, 0, 10), 10);
    EXPECT_EQ(EnsureInRange(-3, 0, 10), 0);
    qint32 q, r;
    // Division rounds toward zero and the remainder takes the sign of the dividend: -3 * 2 - 1 =
    // -7.
    DivModInt(-7, 2, q, r);
    EXPECT_EQ(q, -3);
    EXPECT_EQ(r, -1);
    // A zero divisor is a defined case here: quotient 0, with the dividend as remainder.
    DivModInt(7, 0, q, r);
    EXPECT_EQ(q, 0);
    EXPECT_EQ(r, 7);
    // The true quotient, 2147483648, does not fit in 32 bits and the plain C++ division would be
    // undefined, so the result is fixed as INT_MIN with remainder 0.
    DivModInt(INT_MIN, -1, q, r);
    EXPECT_EQ(q, INT_MIN);
    EXPECT_EQ(r, 0);
    quint32 uq, ur;
    // The dividend is above the signed 32-bit maximum, so signed arithmetic would go wrong:
    // 571428571 * 7 = 3999999997, remainder 3.
    DivModCardinal(4000000000u, 7u, uq, ur);
    EXPECT_EQ(uq, 571428571u);
    EXPECT_EQ(ur, 3u);
    int v = 0;
    EXPECT_EQ(StoreInt(5, v), 5);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(BoolToTriState(true), 1);
    // False is stored as 255, not 0. A plain 0 does not equal false, so these values must not be
    // tested like an ordinary bool.
    EXPECT_EQ(BoolToTriState(false), 255);
    EXPECT_TRUE(TriStateIsTrue(1));
    EXPECT_FALSE(TriStateIsTrue(TriStateUnknown));
    EXPECT_TRUE(TriStateEquals(255, false));
    EXPECT_FALSE(TriStateEquals(0, false));
}

// --- Colours --------------------------------------------------------------------------------------------

TEST(Colours, Arithmetic)
{
    // Red sits in the lowest byte and blue in the third, the reverse of the usual RRGGBB notation.
    const TColor red = 0x0000FF, blue = 0xFF0000, white = 0xFFFFFF, black = 0;
    // The last argument is the weight of the first colour, from 0 to 255. White over black at 128
    // gives 128, or 80 in hex, in each channel.
    EXPECT_EQ(BlendColors(red, blue, 255), red);
    EXPECT_EQ(BlendColors(red, blue, 0), blue);
    EXPECT_EQ(BlendColors(white, black, 128), 0x808080u);
    EXPECT_DOUBLE_EQ(ColorDistance(black, white), 1.0);
    EXPECT_DOUBLE_EQ(ColorDistance(red, red), 0.0);
    EXPECT_EQ(ColorLuminance(white), 255);
    // Red weighs about 0.299 in the brightness, and 255 * 0.299 is roughly 76. The gray value
    // repeats that number, 4C in hex, in all three channels.
    EXPECT_EQ(ColorLuminance(red), 76);
    EXPECT_EQ(ColorToGray(red), 0x4C4C4Cu);
    // A value with the top bit set names a system colour. It gives black until a resolver is
    // installed, so this check has to come before the next line.
    EXPECT_EQ(ColorToRGB(0x8000000F), 0u);
    SetSystemColorResolver([](TColor) { return TColor(0x123456); });
    EXPECT_EQ(ColorToRGB(0x8000000F), 0x123456u);
    // The resolver stays installed beyond this test, so it is removed to let other code see the
    // default again.
    SetSystemColorResolver(nullptr);
}

// --- Files ----------------------------------------------------------------------------------------------

TEST(FileSize64, ExistingMissingAndWildcard)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile f(dir.filePath("data.bin"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("12345");
    // Closing writes out the buffered bytes; before that the size on disk could still be 0.
    f.close();
    EXPECT_EQ(FileSize64(dir.filePath("data.bin")), 5);
    // A wildcard in the file name is resolved to a matching file. A pattern without a match, a
    // missing file and a directory all give -1, which stays distinct from an empty file's 0.
    EXPECT_EQ(FileSize64(dir.filePath("d*.bin")), 5);
    EXPECT_EQ(FileSize64(dir.filePath("missing.bin")), -1);
    EXPECT_EQ(FileSize64(dir.filePath("x*")), -1);
    EXPECT_EQ(FileSize64(dir.path()), -1);
}

// --- Sorting --------------------------------------------------------------------------------------------

struct Item
{
    QString Text;
    // Records the original place in the list. The comparison ignores it, so it can show whether
    // equal items changed order.
    int Id;
};

TEST(Sorting, NaturalOrder)
{
    struct
    {
        QString A, B;
        // Only the sign of the comparison is checked, since its size has no meaning. Runs of
        // digits compare as numbers, so 2 comes before 10 and 007 equals 7. The row with twenty
        // nines exceeds 64 bits, so a digit run must not be squeezed into a qint64.
        int Sign;
    } cases[] = {
        {"Item 2", "Item 10", -1}, {"item 2", "Item 2", 0}, {"a", "B", -1},  {"x10y2", "x10y10", -1},
        {"007", "7", 0},           {"abc", "ab", 1},        {"9", "10", -1}, {"99999999999999999999", "1", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.A + " / " + c.B).toStdString());
        const int r = CompareNatural(c.A, c.B);
        EXPECT_EQ((r > 0) - (r < 0), c.Sign);
        // Swapping the arguments must flip the sign; a sort with a comparison that contradicts
        // itself gives no reliable order.
        const int back = CompareNatural(c.B, c.A);
        EXPECT_EQ((back > 0) - (back < 0), -c.Sign);
    }
}

TEST(Sorting, StableSortKeepsEqualItemsInOrder)
{
    auto byText = [](const Item &a, const Item &b) { return CompareNatural(a.Text, b.Text); };
    // "item 2" and "Item 2" compare as equal, so ids 1 and 2 must keep that order between "Item 1"
    // and "Item 10".
    QList<Item> small{{"Item 10", 0}, {"item 2", 1}, {"Item 2", 2}, {"Item 1", 3}};
    StableSortStrings(small, byText);
    EXPECT_EQ(small.at(0).Id, 3);
    EXPECT_EQ(small.at(1).Id, 1);
    EXPECT_EQ(small.at(2).Id, 2);
    EXPECT_EQ(small.at(3).Id, 0);

    // Long enough for the merge path: keys repeat, ids record the original order.
    QList<Item> items;
    // A fixed seed gives the same list on every run. The unsigned arithmetic below wraps around by
    // definition, so overflow is harmless.
    quint32 seed = 12345;
    for (int i = 0; i < 500; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Taking the remainder by 23 leaves at most 23 different keys for 500 items, so many are
        // equal and stability is really put to the test.
        items.append({QStringLiteral("Key %1").arg((seed >> 16) % 23), i});
    }
    StableSortStrings(items, byText);
    ASSERT_EQ(items.size(), 500);
    for (qsizetype i = 1; i < items.size(); ++i) {
        const int c = byText(items.at(i - 1), items.at(i));
        ASSERT_LE(c, 0) << i;
        // Neighbours with equal keys must have rising ids. Checking neighbours is enough, because
        // the order carries along the whole run of equal keys.
        if (c == 0) {
            ASSERT_LT(items.at(i - 1).Id, items.at(i).Id) << i;
        }
    }
    QList<Item> one{{"x", 1}};
    StableSortStrings(one, byText);
    EXPECT_EQ(one.size(), 1);
}

} // namespace

// A line breaks at the last break character that fits. At width 9 "one two" is kept, since adding
// "three" would make 13, and the blank at the break disappears, while a comma stays at the end of
// its line.
TEST(WrapText, BreaksAfterTheLastBreakCharWithinTheWidth)
{
    struct Case
    {
        const char *Name;
        const char *Text;
        // Not a hard limit: a word longer than this stays whole, and the line ends at the next
        // break character after it. Line breaks already in the text start the count afresh.
        int Width;
        const char *Breaks;
        const char *Wrapped;
    };
    const Case cases[] = {
        {"fits", "short text", 20, " ", "short text"},
        {"at a blank", "one two three four", 9, " ", "one two\r\nthree\r\nfour"},
        {"comma stays", "alpha,beta,gamma", 8, ",", "alpha,\r\nbeta,\r\ngamma"},
        {"long word whole", "abcdefghijkl mn", 5, " ", "abcdefghijkl\r\nmn"},
        {"own line breaks", "ab cd\r\nef gh", 3, " ", "ab\r\ncd\r\nef\r\ngh"},
        {"nothing to break at", "abcdefgh", 3, " ", "abcdefgh"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WrapText(QString::fromLatin1(c.Text), c.Width, QString::fromLatin1(c.Breaks)),
                  QString::fromLatin1(c.Wrapped))
            << c.Name;
}
