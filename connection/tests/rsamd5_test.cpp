/*
 * Tests the public-key encryption and the MD5 helper against fixed results. A key text {n,e} is
 * checked when the object is built; a text to encrypt is then read as one big number, its bytes
 * being base-256 digits, raised to e modulo n and returned in decimal. Refusals come as
 * exceptions, which ErrorOf turns into strings for comparison.
 */
#include "rsamd5.h"

#include "base/exceptions.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString ServerKey = "{1000000000000000012000000000000000027,65537}";
// Just above 2^64.
const QString SmallKey = "{18446744073709551629,3}";

// An empty result means that f did not raise an ERQException; other exception types pass through
// and fail the test.
QString ErrorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const ERQException &e) {
        return e.Message();
    }
    return QString();
}

} // namespace

TEST(RSACryptoTest, KnownVectors)
{
    TRSACrypto rsa(ServerKey);
    EXPECT_EQ(rsa.Modulus(), "1000000000000000012000000000000000027");
    EXPECT_EQ(rsa.Exponent(), "65537");
    EXPECT_EQ(rsa.EncryptBytes(QByteArray::fromHex("5ac317e8904b2d66")),
              "579593410907671285504558726574977007");
    // No characters give the number 0, and 0 to any positive power stays 0.
    EXPECT_EQ(rsa.EncryptText(""), "0");
    EXPECT_EQ(rsa.EncryptBytes(QByteArray()), "0");
}

TEST(RSACryptoTest, TextCharactersAreBase256Digits)
{
    TRSACrypto rsa(SmallKey);
    // The cube of 65 is 274625, far below n, so the modulo changes nothing and the result can be
    // written as a plain product.
    EXPECT_EQ(rsa.EncryptText("A"), QString::number(65 * 65 * 65));
    EXPECT_EQ(rsa.EncryptText(QString(QChar(0xE9))), QString::number(0xE9 * 0xE9 * 0xE9)); // ISO-8859-1 é
    // "AB" is 65 * 256 + 66; its cube still lies below n.
    const qint64 ab = 65 * 256 + 66;
    EXPECT_EQ(rsa.EncryptText("AB"), QString::number(ab * ab * ab));
    EXPECT_EQ(rsa.EncryptText("AB"), rsa.EncryptBytes("AB"));
}

TEST(RSACryptoTest, RefusesKeysThatDoNotParseOrAreTooWeak)
{
    // The rows follow four checks: form, digits, modulus, exponent. {n,3,5} passes as form and
    // fails as numbers; 18446744073709551615 is 2^64 - 1, one below the limit.
    const struct
    {
        const char *key;
        const char *reason;
    } cases[] = {
        {"", "the text is not {n,e}"},
        {"{}", "the text is not {n,e}"},
        {"{1000000000000000012000000000000000027}", "the text is not {n,e}"},
        {"1000000000000000012000000000000000027,65537", "the text is not {n,e}"},
        {"{abc,3}", "n and e must be decimal numbers"},
        {"{-1000000000000000012000000000000000027,3}", "n and e must be decimal numbers"},
        {"{1000000000000000012000000000000000027,}", "n and e must be decimal numbers"},
        {"{1000000000000000012000000000000000027,3,5}", "n and e must be decimal numbers"},
        {"{18446744073709551615,65537}", "the modulus is below 2^64"},
        {"{3233,17}", "the modulus is below 2^64"},
        {"{1000000000000000012000000000000000027,2}", "the exponent is below 3"},
        {"{1000000000000000012000000000000000027,1}", "the exponent is below 3"},
        {"{1000000000000000012000000000000000027,0}", "the exponent is below 3"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ErrorOf([&] { TRSACrypto rsa(c.key); }), QString("Invalid public key: %1").arg(c.reason))
            << c.key;
    }
    // 2^64 itself is the smallest modulus taken; blanks round the numbers are fine.
    EXPECT_EQ(ErrorOf([] { TRSACrypto rsa("{18446744073709551616,3}"); }), QString());
    EXPECT_EQ(ErrorOf([] { TRSACrypto rsa(" { 1000000000000000012000000000000000027 , 65537 } "); }),
              QString());
}

TEST(RSACryptoTest, RefusesTextsNotBelowTheModulus)
{
    TRSACrypto rsa(SmallKey);
    // n = 0x1000000000000000d: eight 0xff bytes lie below it, nine bytes do not.
    EXPECT_EQ(ErrorOf([&] { rsa.EncryptBytes(QByteArray(8, '\xff')); }), QString());
    const QString tooLong = "The text is too long for the public key: its value is not below the modulus";
    // These nine bytes equal n itself, so the limit is strict. The nine characters of "password!"
    // start with 0x70 where n starts with 0x01, which makes them larger.
    EXPECT_EQ(ErrorOf([&] { rsa.EncryptBytes(QByteArray::fromHex("01000000000000000d")); }), tooLong);
    EXPECT_EQ(ErrorOf([&] { rsa.EncryptText("password!"); }), tooLong);
    // The euro sign has no ISO-8859-1 byte, so it is refused rather than replaced.
    EXPECT_EQ(ErrorOf([&] { rsa.EncryptText(QString(QChar(0x20AC))); }),
              "The text holds a character outside ISO-8859-1 and cannot be encrypted");
}

TEST(MD5Test, DigestsAsLowerCaseHex)
{
    const struct
    {
        QByteArray bytes;
        const char *digest;
    } cases[] = {
        {QByteArray("secret") + QString("20240517 09:30:00").toLatin1(), "b0f8eadf427162885da1995665f59842"},
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TMD5::HashText(c.bytes), c.digest) << c.bytes.toStdString();
    }
    // The first byte shows that a value below 16 still gets two digits.
    EXPECT_EQ(TMD5::DigestToHex(QByteArray::fromHex("00ff10ab")), "00ff10ab");
}
