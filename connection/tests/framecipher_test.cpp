/*
 * Checks a DES cipher that chains whole 8-byte blocks and xors a shorter tail, together with the
 * frames that carry its output. A frame is a 4-byte big-endian length followed by that many bytes
 * of cipher text, so nothing is padded. On the receiving side the caller passes the same buffer
 * with every read, since it holds the bytes of a frame that has not fully arrived. The last tests
 * cover how session keys are judged and generated.
 */
#include "framecipher.h"

#include "logcapture_helper.h"

#include <gtest/gtest.h>

#include <set>

namespace {

const QByteArray SessionKey = QByteArray::fromHex("5ac317e8904b2d66");

// Walks the length of a, so b must be at least as long; surplus bytes of b are ignored.
QByteArray Xor(const QByteArray &a, const QByteArray &b)
{
    QByteArray out(a.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < a.size(); ++i) {
        out[i] = char(a[i] ^ b[i]);
    }
    return out;
}

} // namespace

TEST(FrameCipherTest, KnownVectors)
{
    TDesEncryptDecrypt cipher(SessionKey);
    EXPECT_EQ(cipher.IV().toHex(), "ee101cb26ae28ae6");
    EXPECT_EQ(cipher.Key(), SessionKey);

    // The header counts the cipher text but not itself: abc gives 00000003 plus 3 bytes, and the
    // 29-character request gives 0000001d plus 29 bytes.
    const struct
    {
        const char *plain;
        const char *frame;
    } cases[] = {
        {"abc", "000000039a4019"},
        {"{[request~ok~F]~keepAlive=[]}",
         "0000001d71511df2248af51da785ac571c4746af9682869e8148f74cda7d01fba0"},
    };
    for (const auto &c : cases) {
        const QByteArray frame = EncryptFrame(cipher, c.plain);
        EXPECT_EQ(frame.toHex(), c.frame) << c.plain;
        EXPECT_EQ(cipher.Decrypt(frame.mid(FrameHeaderLength)), c.plain);
    }
}

TEST(FrameCipherTest, CipherTextHasThePlainLengthAndDecryptsBack)
{
    TDesEncryptDecrypt cipher(SessionKey);
    // Lengths on both sides of the 8-byte block edges: 0 is empty, 1 to 7 are a tail alone, 8, 16
    // and 64 are whole blocks, and 1001 is 125 blocks plus 1 byte.
    for (int length : {0, 1, 5, 7, 8, 9, 13, 15, 16, 17, 64, 1001}) {
        QByteArray plain(length, Qt::Uninitialized);
        for (int i = 0; i < length; ++i) {
            plain[i] = char(i * 37 + 11);
        }
        const QByteArray encrypted = cipher.Encrypt(plain);
        EXPECT_EQ(encrypted.size(), length);
        EXPECT_EQ(cipher.Decrypt(encrypted), plain) << length;
        // Every message starts from the IV: the same plain text twice gives the same cipher text.
        EXPECT_EQ(cipher.Encrypt(plain), encrypted);
        EXPECT_EQ(EncryptFrame(cipher, plain).size(), FrameHeaderLength + length);
    }
    // 13 bytes: one chained block and a 5-byte tail, in a 17-byte frame.
    const QByteArray thirteen = "0123456789abc";
    const QByteArray encrypted = cipher.Encrypt(thirteen);
    // The tail leaves the block before it unchanged, so the first 8 cipher bytes equal those of
    // the 8-byte message.
    EXPECT_EQ(encrypted.left(8), cipher.Encrypt(thirteen.left(8)));
    EXPECT_EQ(EncryptFrame(cipher, thirteen).left(4).toHex(), "0000000d");
}

TEST(FrameCipherTest, ShortMessageIsXoredWithTheEncryptedIV)
{
    TDesEncryptDecrypt cipher(SessionKey);
    // One block of zeros encrypts to E(0 xor IV) = E(IV).
    const QByteArray encryptedIV = cipher.Encrypt(QByteArray(8, '\0'));
    // Seven bytes make no whole block, so the tail rule alone applies and the last byte of
    // encryptedIV goes unused.
    const QByteArray plain = "hello!!";
    EXPECT_EQ(cipher.Encrypt(plain), Xor(plain, encryptedIV));
}

TEST(FrameCipherTest, OnlyTheFirstKeyByteKeysTheCipher)
{
    TDesEncryptDecrypt a(QByteArray::fromHex("5a00000000000000"));
    TDesEncryptDecrypt b(QByteArray::fromHex("5affffffffffffff"));
    // DES ignores the lowest bit of each key byte: 5b keys as 5a does.
    TDesEncryptDecrypt parity(QByteArray::fromHex("5bc317e8904b2d66"));
    TDesEncryptDecrypt other(QByteArray::fromHex("5cc317e8904b2d66"));
    const QByteArray plain = "{[request~ok~F]~keepAlive=[]}";
    // a and b share only their first byte; equal output means that neither the block cipher nor
    // the IV depends on the other seven.
    EXPECT_EQ(a.Encrypt(plain), b.Encrypt(plain));
    EXPECT_EQ(a.Encrypt(plain), parity.Encrypt(plain));
    // 5a and 5c differ above the lowest bit, so this is a different DES key.
    EXPECT_NE(a.Encrypt(plain), other.Encrypt(plain));
}

TEST(FrameCipherTest, DecryptMsgsTakesWholeFramesAndKeepsTheRest)
{
    TLogCapture log;
    TDesEncryptDecrypt cipher(SessionKey);
    const QByteArray first = "{[reply~ok~F]~x=[]}";
    const QByteArray second = "{[event~ok~F]~encrypt=[]}";
    const QByteArray third = "{[request~ok~F]~keepAlive=[]}";
    const QByteArray thirdFrame = EncryptFrame(cipher, third);

    QByteArray buffer;
    const QByteArray plain = DecryptMsgs(
        cipher, EncryptFrame(cipher, first) + EncryptFrame(cipher, second) + thirdFrame.left(3), buffer);
    EXPECT_EQ(plain, first + second);
    EXPECT_EQ(buffer, thirdFrame.left(3));
    // -1 means the length itself is unknown, as only 3 of the 4 header bytes are here.
    EXPECT_EQ(MissingFrameBytes(buffer), -1);
    EXPECT_EQ(log.Count("DecryptMsgs", "Encrypted message 1 in buffer"), 1);
    EXPECT_EQ(log.Count("DecryptMsgs", "Encrypted message 2 in buffer"), 1);
    EXPECT_FALSE(log.Text().contains("keepAlive")); // plain texts are not logged

    EXPECT_TRUE(DecryptMsgs(cipher, thirdFrame.mid(3, 5), buffer).isEmpty());
    // Now 8 of the frame's 33 bytes are held: the header is readable and 25 bytes are still to
    // come.
    EXPECT_EQ(MissingFrameBytes(buffer), thirdFrame.size() - 8);
    EXPECT_EQ(DecryptMsgs(cipher, thirdFrame.mid(8), buffer), third);
    EXPECT_TRUE(buffer.isEmpty());
}

TEST(FrameCipherTest, FrameLengthIsBigEndian)
{
    EXPECT_EQ(ReadUInt32BE(QByteArray::fromHex("0000001d")), 29u);
    EXPECT_EQ(ReadUInt32BE(QByteArray::fromHex("ff01020304"), 1), 0x01020304u);
    // The top bit is set, so the result must stay unsigned.
    EXPECT_EQ(ReadUInt32BE(QByteArray::fromHex("fffffffe")), 0xfffffffeu);
    EXPECT_EQ(WriteUInt32BE(0x01020304).toHex(), "01020304");
}

// The first key byte 0x00 or 0x01 gives the all-zero DES key, a weak key under
// which the tail of a message is xor-ed with zeros: short messages travel in clear.
TEST(SessionKeyTest, WeakFirstBytesWouldSendShortMessagesInClear)
{
    for (const char *hex : {"0011223344556677", "01ffffffffffffff"}) {
        const QByteArray key = QByteArray::fromHex(hex);
        EXPECT_TRUE(IsWeakSessionKey(key)) << hex;
        TDesEncryptDecrypt cipher(key);
        EXPECT_EQ(cipher.Encrypt("abc"), "abc") << hex;
    }
    for (const char *hex : {"0211223344556677", "fe00000000000000", "5ac317e8904b2d66"}) {
        EXPECT_FALSE(IsWeakSessionKey(QByteArray::fromHex(hex))) << hex;
    }
}

TEST(SessionKeyTest, GeneratedKeysAreRandomAndNeverWeak)
{
    std::set<QByteArray> keys;
    // On average 254 * exp(-2000/254), about 0.1, of the values stay undrawn, so the limit of 240
    // leaves a wide margin for chance.
    std::set<unsigned char> firstBytes;
    for (int i = 0; i < 2000; ++i) {
        const QByteArray key = GenerateSessionKey();
        ASSERT_EQ(key.size(), SessionKeyLength);
        ASSERT_FALSE(IsWeakSessionKey(key)) << key.toHex().toStdString();
        keys.insert(key);
        firstBytes.insert(static_cast<unsigned char>(key[0]));
    }
    EXPECT_EQ(keys.size(), 2000u);
    // 2000 draws over 254 allowed first bytes cover nearly all of them.
    EXPECT_GT(firstBytes.size(), 240u);
}
