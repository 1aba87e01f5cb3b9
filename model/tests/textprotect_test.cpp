// Text protection of directory passwords: hexadecimal text, XOR with a key,
// Base64 and random keys; the UC type table and the directory key rule.
#include "base/exceptions.h"
#include "model/textprotect.h"
#include "model/ucconfig.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// Base64 and Hex write down the same XORed bytes in two notations. In the first row 's' is 0x73
// and 'k' is 0x6B, which gives 0x18, the first pair of the hexadecimal text.
struct TXorCase
{
    const char *Text; // UTF-8
    const char *Key;
    const char *Base64; // Python's base64.b64encode of the XORed UTF-8 bytes
    const char *Hex;
};

class TextProtectXor : public ::testing::TestWithParam<TXorCase>
{
};

// Hexadecimal text is checked in both directions, Base64 in the writing direction.
TEST_P(TextProtectXor, HexRoundTripAndBase64AsPythonWritesIt)
{
    const TXorCase &c = GetParam();
    const QString text = QString::fromUtf8(c.Text);
    const QString key = QString::fromUtf8(c.Key);
    EXPECT_EQ(XorToHex(text, key), QString::fromLatin1(c.Hex));
    EXPECT_EQ(XorFromHex(XorToHex(text, key), key), text);
    EXPECT_EQ(XorToBase64(text, key), QString::fromLatin1(c.Base64));
}

// The key is repeated over the bytes of the text, not over its characters: in the second row the
// sixth byte, 'w' (0x77), meets 'k' (0x6B) again and gives 1C. An empty text gives empty output in
// both notations.
INSTANTIATE_TEST_SUITE_P(Texts, TextProtectXor,
                         ::testing::Values(TXorCase{"secret", "k", "GA4IGQ4f", "180E08190E1F"},
                                           TXorCase{"P\xc3\xa4ssw\xc3\xb6rd \xe2\x82\xac", "key-1",
                                                    "O6bdXkIcps9fVUuH+4E=", "3BA6DD5E421CA6CF5F554B87FB81"},
                                           TXorCase{"", "abc", "", ""},
                                           TXorCase{"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e text", "\x01~~",
                                                    "5+nb5+LS6dTgIQobeQo=", "E7E9DBE7E2D2E9D4E0210A1B790A"}));

// The last check XORs FF with 01 to FE, a byte that cannot occur in UTF-8, so the result is
// refused instead of being turned into replacement characters.
TEST(TextProtect, HexDigitsAndBytes)
{
    EXPECT_EQ(UpperHexDigit(0), QChar(u'0'));
    EXPECT_EQ(UpperHexDigit(15), QChar(u'F'));
    EXPECT_EQ(ByteToUpperHex(0xA5), QStringLiteral("A5"));
    EXPECT_EQ(HexDigitValue(u'b'), 11);
    EXPECT_EQ(HexDigitValue(u'B'), 11);
    EXPECT_EQ(HexDigitValue(u'g'), -1);
    // The position is passed by reference and moves past the pair: reading starts at 2, takes "fF"
    // in mixed case and leaves 4.
    int pos = 2;
    EXPECT_EQ(HexPairToByte(QStringLiteral("00fF"), pos), 0xFF);
    EXPECT_EQ(pos, 4);
    // A trailing odd digit is ignored.
    EXPECT_EQ(HexToBytes(QStringLiteral("41424")), QByteArray("AB"));
    // A character that is no hexadecimal digit throws, whereas a lone digit at the end is dropped.
    EXPECT_THROW(HexToBytes(QStringLiteral("4x")), ERQException);
    QByteArray bytes("abc");
    // There is nothing to repeat in an empty key, so it is an error and not a silent copy of the
    // text.
    EXPECT_THROW(XorBytes(bytes, QByteArray()), ERQException);
    // Many keys, texts outside ASCII.
    for (const QString &key : {QStringLiteral("k"), QStringLiteral("\u00e4\u20ac"), MakeRandomKey()})
        EXPECT_EQ(XorFromHex(XorToHex(QStringLiteral("Gr\u00fc\u00dfe \u65e5"), key), key),
                  QStringLiteral("Gr\u00fc\u00dfe \u65e5"));
    // Bytes that are not UTF-8 once unscrambled.
    EXPECT_THROW(XorFromHex(QStringLiteral("FF"), QStringLiteral("\x01")), ERQException);
}

// Codes from 1 to 126 take one byte each in UTF-8, so a key has as many bytes as characters, and
// none of them is zero.
TEST(TextProtect, RandomKeysStayWithinTheirLengthAndCodes)
{
    QSet<int> lengths;
    QSet<QString> keys;
    for (int i = 0; i < 2000; ++i) {
        const QString key = MakeRandomKey();
        ASSERT_GE(key.size(), 40);
        ASSERT_LE(key.size(), 49);
        for (QChar c : key) {
            ASSERT_GE(c.unicode(), 1);
            ASSERT_LE(c.unicode(), 126);
        }
        lengths << int(key.size());
        keys << key;
    }
    // Lengths 40 to 49 make ten values. With 2000 evenly spread draws, missing one of them is
    // practically impossible.
    EXPECT_EQ(lengths.size(), 10);
    EXPECT_EQ(keys.size(), 2000);
}

// Names are compared exactly, so "Lync" gives 6 but "lync" gives 0. An unknown name shares index 0
// with "none", so the index cannot tell the two apart.
TEST(UcTypes, KnownIndexCountsCase)
{
    const QList<QPair<const char *, int>> cases{{"none", 0}, {"ad", 1},     {"ocs", 2},  {"tolvik", 3},
                                                {"zqf", 4},  {"vandro", 5}, {"Lync", 6}, {"lync", 0},
                                                {"AD", 0},   {"other", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(TCASType(QString::fromLatin1(c.first)).KnownIndex(), c.second) << c.first;
}

TEST(UcTypes, DirectoryKeys)
{
    EXPECT_TRUE(TDirectory(QStringLiteral("main")).IsMain());
    EXPECT_FALSE(TDirectory(QStringLiteral("Main")).IsMain());
    QString err;
    EXPECT_TRUE(TDirectory::ValidDBName(QStringLiteral("north.staff_1"), err)) << err.toStdString();
    EXPECT_TRUE(TDirectory::ValidDBName(QStringLiteral(".")));
    EXPECT_FALSE(TDirectory::ValidDBName(QStringLiteral("north-staff"), err));
    // Positions count from one: the hyphen follows the five letters of "north", hence 6.
    EXPECT_EQ(err, QStringLiteral("Character \"-\" at position 6 is not allowed."));
    EXPECT_FALSE(TDirectory::ValidDBName(QString()));
    // This key has 18 characters, all of them allowed ones, so it is the length that is refused.
    EXPECT_FALSE(TDirectory::ValidDBName(QStringLiteral("a23456789012345678")));
    const TDirectory dir(QStringLiteral("x"));
    EXPECT_FALSE(dir.CheckDBName(QStringLiteral("a-b"), err));
}

} // namespace
