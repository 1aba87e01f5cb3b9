// Public-key encryption of texts sent to the central server, and the MD5
// digest of passwords.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// Textbook RSA (no padding) with the server's public key "{n,e}", n and e in
// decimal digits. The plain integer is the big-endian base-256 number of the
// bytes (first byte most significant); the result is m^e mod n in decimal.
class TRSACrypto
{
public:
    // Throws ERQException when the key text is not "{n,e}", or when n is below
    // 2^64 or e below 3.
    explicit TRSACrypto(const QString &KeyText);
    ~TRSACrypto();
    TRSACrypto(const TRSACrypto &) = delete;
    TRSACrypto &operator=(const TRSACrypto &) = delete;

    // Characters with codes of 256 and above cannot be encrypted (ERQException);
    // an empty text gives "0".
    QString EncryptText(const QString &Text) const;
    // Whether EncryptText takes the text's characters (every character code below 256).
    static bool CanEncryptText(const QString &Text);
    // Whether EncryptText takes the text under this key: its characters, and its integer below n.
    bool CanEncrypt(const QString &Text) const;
    // The most characters of which every text of single-byte characters is taken under this key.
    int TextLimit() const;
    // Throws ERQException when the bytes' integer is not below n; empty bytes
    // give "0".
    QString EncryptBytes(const QByteArray &Bytes) const;

    QString Modulus() const;
    QString Exponent() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// MD5 (RFC 1321) as 32 lower-case hexadecimal digits.
class TMD5
{
public:
    static QString HashText(const QByteArray &Bytes);
    static QString DigestToHex(const QByteArray &Digest);
};
