/*
 * Encrypts and decrypts single messages and packs them into length-prefixed frames. The
 * constructor prepares one cipher context per direction and the initial vector, from which Encrypt
 * and Decrypt start anew for each message, so no message depends on an earlier one. On the
 * receiving side, DecryptMsgs gathers bytes in the caller's CipherBuffer until whole frames can be
 * taken out. That buffer is the only state carried between reads and has to be the same one on
 * each call.
 */
#include "framecipher.h"

#include "base/exceptions.h"
#include "base/logger.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>

namespace {

constexpr int BlockSize = 8;

struct CipherCtxDeleter
{
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

// The context works on single blocks in ECB mode; Encrypt and Decrypt do the chaining themselves.
// Padding must be off: with it, OpenSSL holds back the last block when decrypting, and RunBlock
// would not get its 8 bytes.
CipherCtx MakeBlockCipher(const unsigned char *key16, bool encrypt)
{
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx ||
        EVP_CipherInit_ex(ctx.get(), EVP_des_ede_ecb(), nullptr, key16, nullptr, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
        throw ERQException("TDesEncryptDecrypt", "Create", "Triple-DES is not available");
    }
    return ctx;
}

// Both pointers need 8 bytes. ECB carries nothing from one block to the next, so a context can be
// reused without a reset.
void RunBlock(EVP_CIPHER_CTX *ctx, const unsigned char *in, unsigned char *out)
{
    int outLen = 0;
    if (EVP_CipherUpdate(ctx, out, &outLen, in, BlockSize) != 1 || outLen != BlockSize) {
        throw ERQException("TDesEncryptDecrypt", "RunBlock", "Triple-DES block operation failed");
    }
}

} // namespace

struct TDesEncryptDecrypt::Private
{
    CipherCtx Encryptor; // E: used for encrypting and for the IV and tail stream
    CipherCtx Decryptor; // D

    void E(const unsigned char *in, unsigned char *out) { RunBlock(Encryptor.get(), in, out); }
    void D(const unsigned char *in, unsigned char *out) { RunBlock(Decryptor.get(), in, out); }
};

TDesEncryptDecrypt::TDesEncryptDecrypt(const QByteArray &Key) : d(new Private), FKey(Key)
{
    // K1 = first key byte and seven zeros, K2 = zeros; des-ede uses K3 = K1.
    unsigned char key16[16] = {};
    key16[0] = Key.isEmpty() ? 0 : static_cast<unsigned char>(Key.at(0));
    d->Encryptor = MakeBlockCipher(key16, true);
    // Takes the same key bytes as the encryptor. OpenSSL keeps its own key schedule, so key16 may
    // go out of scope afterwards.
    d->Decryptor = MakeBlockCipher(key16, false);

    unsigned char zero[BlockSize] = {};
    unsigned char iv[BlockSize];
    // Needs the encryptor, so it cannot move above its creation.
    d->E(zero, iv);
    FIV = QByteArray(reinterpret_cast<const char *>(iv), BlockSize);
}

// Defined here because the unique_ptr needs the complete Private type to delete it, and the header
// only declares that type.
TDesEncryptDecrypt::~TDesEncryptDecrypt() = default;

QByteArray TDesEncryptDecrypt::Encrypt(const QByteArray &Plain)
{
    QByteArray out(Plain.size(), Qt::Uninitialized);
    const auto *in = reinterpret_cast<const unsigned char *>(Plain.constData());
    auto *dst = reinterpret_cast<unsigned char *>(out.data());
    unsigned char cv[BlockSize];
    std::memcpy(cv, FIV.constData(), BlockSize);

    // For 19 bytes whole is 16: two chained blocks and a tail of 3 bytes. An empty message runs
    // neither part and gives an empty result.
    const qsizetype whole = Plain.size() / BlockSize * BlockSize;
    for (qsizetype pos = 0; pos < whole; pos += BlockSize) {
        unsigned char block[BlockSize];
        for (int i = 0; i < BlockSize; ++i) {
            block[i] = in[pos + i] ^ cv[i];
        }
        d->E(block, dst + pos);
        // The cipher block just written chains into the next one and, after the last whole block,
        // produces the tail stream. A message under 8 bytes has no such block, so its tail stream
        // comes from FIV.
        std::memcpy(cv, dst + pos, BlockSize);
    }
    if (whole < Plain.size()) {
        unsigned char stream[BlockSize];
        d->E(cv, stream);
        for (qsizetype pos = whole; pos < Plain.size(); ++pos) {
            dst[pos] = in[pos] ^ stream[pos - whole];
        }
    }
    return out;
}

QByteArray TDesEncryptDecrypt::Decrypt(const QByteArray &Cipher)
{
    QByteArray out(Cipher.size(), Qt::Uninitialized);
    const auto *in = reinterpret_cast<const unsigned char *>(Cipher.constData());
    auto *dst = reinterpret_cast<unsigned char *>(out.data());
    unsigned char cv[BlockSize];
    std::memcpy(cv, FIV.constData(), BlockSize);

    const qsizetype whole = Cipher.size() / BlockSize * BlockSize;
    for (qsizetype pos = 0; pos < whole; pos += BlockSize) {
        unsigned char block[BlockSize];
        d->D(in + pos, block);
        for (int i = 0; i < BlockSize; ++i) {
            dst[pos + i] = block[i] ^ cv[i];
        }
        // Chaining uses the cipher text, not the plain text just recovered. It is still intact
        // because out is a separate buffer.
        std::memcpy(cv, in + pos, BlockSize);
    }
    if (whole < Cipher.size()) {
        // The tail is a stream cipher: the decrypting side encrypts CV too.
        unsigned char stream[BlockSize];
        d->E(cv, stream);
        for (qsizetype pos = whole; pos < Cipher.size(); ++pos) {
            dst[pos] = in[pos] ^ stream[pos - whole];
        }
    }
    return out;
}

quint32 ReadUInt32BE(const QByteArray &Bytes, qsizetype Offset)
{
    // Read as unsigned char, since a signed char of 0x80 or more would be sign-extended and spoil
    // the higher bytes. The bytes 00 00 01 02 give 258.
    const auto *p = reinterpret_cast<const unsigned char *>(Bytes.constData()) + Offset;
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

QByteArray WriteUInt32BE(quint32 Value)
{
    QByteArray out(FrameHeaderLength, Qt::Uninitialized);
    out[0] = char((Value >> 24) & 0xFF);
    out[1] = char((Value >> 16) & 0xFF);
    out[2] = char((Value >> 8) & 0xFF);
    out[3] = char(Value & 0xFF);
    return out;
}

QByteArray EncryptFrame(TDesEncryptDecrypt &Cipher, const QByteArray &Plain)
{
    // The plain size can serve as the cipher length because Encrypt keeps the size. The header
    // itself is not encrypted: a 12-byte message makes a 16-byte frame.
    return WriteUInt32BE(quint32(Plain.size())) + Cipher.Encrypt(Plain);
}

qint64 MissingFrameBytes(const QByteArray &CipherBuffer)
{
    if (CipherBuffer.size() < FrameHeaderLength) {
        return -1;
    }
    // Widened to 64 bits before adding, so a length near the 32-bit limit does not wrap. With N =
    // 10 and 9 bytes held, 10 + 4 - 9 = 5 are missing.
    return qint64(ReadUInt32BE(CipherBuffer)) + FrameHeaderLength - CipherBuffer.size();
}

QByteArray DecryptMsgs(TDesEncryptDecrypt &Cipher, const QByteArray &Received, QByteArray &CipherBuffer)
{
    CipherBuffer.append(Received);
    QByteArray plain;
    qsizetype pos = 0;
    int frames = 0;
    while (CipherBuffer.size() - pos >= FrameHeaderLength) {
        const qint64 length = ReadUInt32BE(CipherBuffer, pos);
        // Take frames of 3 and 10 bytes with 16 bytes held: the first moves pos to 7, then 16 - 7
        // - 4 = 5 is less than 10 and the loop stops, leaving 9 bytes for the next call. A frame
        // of length 0 is whole, adds no text and still moves pos by 4.
        if (CipherBuffer.size() - pos - FrameHeaderLength < length) {
            break;
        }
        plain.append(Cipher.Decrypt(CipherBuffer.mid(pos + FrameHeaderLength, length)));
        pos += FrameHeaderLength + length;
        ++frames;
        LogDebug("TDesEncryptDecrypt", "DecryptMsgs", QString("Encrypted message %1 in buffer").arg(frames),
                 {"***"});
    }
    // Removed in one go after the loop, so the remaining bytes are moved once and not for each
    // frame.
    CipherBuffer.remove(0, pos);
    return plain;
}

bool IsWeakSessionKey(const QByteArray &Key)
{
    // DES ignores the lowest bit of each key byte, so 0x00 and 0x01 both give
    // the all-zero key.
    return Key.isEmpty() || (static_cast<unsigned char>(Key.at(0)) & 0xFE) == 0;
}

QByteArray GenerateSessionKey()
{
    QByteArray key(SessionKeyLength, Qt::Uninitialized);
    // Two of the 256 first-byte values are refused, so about one draw in 128 is repeated, with all
    // eight bytes drawn anew.
    do {
        if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), SessionKeyLength) != 1) {
            throw ERQException("TDesEncryptDecrypt", "GenerateSessionKey", "The random source failed");
        }
    } while (IsWeakSessionKey(key));
    return key;
}
