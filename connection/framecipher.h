// Encrypted frames of the central-server connection.
//
// After the server's "encrypt" message every message, in both directions,
// travels as one frame: its length N as 4 bytes big-endian, then N bytes of
// cipher text (no padding, so N is the length of the plain UTF-8 bytes).
//
// The cipher is Triple-DES (encrypt-decrypt-encrypt) in a CBC variant: only
// the first byte of the 8-byte session key keys it (K1 = K3 = that byte and
// seven zero bytes, K2 = zero), every message starts from IV = E(0^8), whole
// blocks are chained as CBC and a last part of 1 to 7 bytes is xor-ed with
// E(CV).
#pragma once

#include <QByteArray>

#include <memory>

// Length of a session key in bytes.
constexpr int SessionKeyLength = 8;
// Length of the frame header (the big-endian length of the cipher text).
constexpr int FrameHeaderLength = 4;

class TDesEncryptDecrypt
{
public:
    // Key: the session key (8 bytes; only its first byte is used, an empty
    // key counts as a zero byte).
    explicit TDesEncryptDecrypt(const QByteArray &Key);
    ~TDesEncryptDecrypt();
    TDesEncryptDecrypt(const TDesEncryptDecrypt &) = delete;
    TDesEncryptDecrypt &operator=(const TDesEncryptDecrypt &) = delete;

    // The session key as given.
    QByteArray Key() const { return FKey; }
    // The initial vector, E(eight zero bytes).
    QByteArray IV() const { return FIV; }

    // Cipher bytes of the same length as the plain bytes.
    QByteArray Encrypt(const QByteArray &Plain);
    // Plain bytes of the same length as the cipher bytes.
    QByteArray Decrypt(const QByteArray &Cipher);

private:
    struct Private;
    std::unique_ptr<Private> d;
    QByteArray FKey;
    QByteArray FIV;
};

// The big-endian unsigned value of the 4 bytes at Offset (which must exist).
quint32 ReadUInt32BE(const QByteArray &Bytes, qsizetype Offset = 0);
// Value as 4 bytes, big-endian.
QByteArray WriteUInt32BE(quint32 Value);

// One frame: the length of the message, then its cipher text.
QByteArray EncryptFrame(TDesEncryptDecrypt &Cipher, const QByteArray &Plain);

// Appends Received to CipherBuffer, takes every whole frame out of it and
// returns their plain texts joined; a partial frame stays in CipherBuffer.
// Each frame taken is logged ("Encrypted message %d in buffer", counting
// the frames of this call; the text itself only as "***").
QByteArray DecryptMsgs(TDesEncryptDecrypt &Cipher, const QByteArray &Received, QByteArray &CipherBuffer);

// Bytes still missing from the frame at the start of CipherBuffer; -1 when
// the buffer does not yet hold the 4 length bytes.
qint64 MissingFrameBytes(const QByteArray &CipherBuffer);

// A new session key from the system's random source. Its first byte, the only
// one that keys the cipher, is never 0x00 or 0x01 (both give the all-zero
// DES key, under which short messages would travel in clear). Throws
// ERQException when the random source fails.
QByteArray GenerateSessionKey();
// True for a key whose first byte gives the all-zero DES key.
bool IsWeakSessionKey(const QByteArray &Key);
