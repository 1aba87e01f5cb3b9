/*
 * Encrypts short texts with an RSA public key and renders MD5 digests as hexadecimal. The
 * constructor parses and checks the key once, so the other methods can rely on a valid modulus and
 * exponent. EncryptText turns characters into bytes and passes them to EncryptBytes, which does
 * the arithmetic with OpenSSL big numbers and returns decimal text. CanEncrypt and TextLimit let a
 * caller find out beforehand whether a text fits, without an exception.
 */
#include "rsamd5.h"

#include "base/exceptions.h"
#include <algorithm>

#include <QCryptographicHash>

#include <openssl/bn.h>

namespace {

struct BnDeleter
{
    void operator()(BIGNUM *bn) const { BN_free(bn); }
};
using Bignum = std::unique_ptr<BIGNUM, BnDeleter>;

struct BnCtxDeleter
{
    void operator()(BN_CTX *ctx) const { BN_CTX_free(ctx); }
};

// Accepts ASCII digits only, so signs, inner spaces and digits of other scripts are refused before
// OpenSSL sees the text.
bool AllDigits(const QString &text)
{
    if (text.isEmpty()) {
        return false;
    }
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return true;
}

Bignum FromDecimal(const QString &digits)
{
    BIGNUM *bn = nullptr;
    const QByteArray latin = digits.toLatin1();
    // BN_dec2bn returns how many characters it used, so any other count than the full length means
    // a failed conversion. It allocates the number itself because bn starts as null.
    if (BN_dec2bn(&bn, latin.constData()) != latin.size()) {
        BN_free(bn);
        return nullptr;
    }
    return Bignum(bn);
}

QString ToDecimal(const BIGNUM *bn)
{
    char *text = BN_bn2dec(bn);
    if (!text) {
        throw ERQException("TRSACrypto", "ToDecimal", "Out of memory");
    }
    const QString result = QString::fromLatin1(text);
    // The text was allocated by OpenSSL and must be released with its own free function.
    OPENSSL_free(text);
    return result;
}

} // namespace

struct TRSACrypto::Private
{
    Bignum N;
    Bignum E;
};

TRSACrypto::TRSACrypto(const QString &KeyText) : d(new Private)
{
    const QString key = KeyText.trimmed();
    const qsizetype comma = key.indexOf(QLatin1Char(','));
    const auto refuse = [](const QString &why) {
        return ERQException("TRSACrypto", "Create", QString("Invalid public key: %1").arg(why));
    };
    if (!key.startsWith(QLatin1Char('{')) || !key.endsWith(QLatin1Char('}')) || comma < 0) {
        throw refuse("the text is not {n,e}");
    }
    // For "{35,5}" the comma is at 3, so n is the 2 characters from 1, "35", and e is 6 - 3 - 2 =
    // 1 character from 4, "5". A second comma would land in e and fail the digit check.
    const QString n = key.mid(1, comma - 1).trimmed();
    const QString e = key.mid(comma + 1, key.size() - comma - 2).trimmed();
    if (!AllDigits(n) || !AllDigits(e)) {
        throw refuse("n and e must be decimal numbers");
    }
    d->N = FromDecimal(n);
    d->E = FromDecimal(e);
    if (!d->N || !d->E) {
        throw refuse("n and e must be decimal numbers");
    }
    // 2^64 itself needs 65 bits, so it is the smallest modulus accepted.
    if (BN_num_bits(d->N.get()) <= 64) {
        throw refuse("the modulus is below 2^64");
    }
    // The first test refuses 0 and 1, the second refuses 2. For an exponent too large for one word
    // BN_get_word returns the all-ones value, so it is not mistaken for 2.
    if (BN_cmp(d->E.get(), BN_value_one()) <= 0 || BN_get_word(d->E.get()) == 2) {
        throw refuse("the exponent is below 3");
    }
}

// Defined here because the unique_ptr needs the complete Private type to delete it.
TRSACrypto::~TRSACrypto() = default;

QString TRSACrypto::Modulus() const
{
    return ToDecimal(d->N.get());
}

QString TRSACrypto::Exponent() const
{
    return ToDecimal(d->E.get());
}

bool TRSACrypto::CanEncryptText(const QString &Text)
{
    return std::all_of(Text.cbegin(), Text.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
}

bool TRSACrypto::CanEncrypt(const QString &Text) const
{
    if (!CanEncryptText(Text))
        return false;
    QByteArray bytes;
    bytes.reserve(Text.size());
    for (QChar c : Text)
        bytes.append(char(c.unicode()));
    // Builds the same integer as EncryptBytes does: "AB" is 0x41 * 256 + 0x42 = 16706. It must
    // stay in step with that method, or the prediction would be wrong.
    Bignum m(BN_bin2bn(reinterpret_cast<const unsigned char *>(bytes.constData()), int(bytes.size()), nullptr));
    return m && BN_cmp(m.get(), d->N.get()) < 0;
}

int TRSACrypto::TextLimit() const
{
    // A modulus of b bits is at least 2^(b-1), and k bytes stay below 2^(8k), so k = (b-1)/8
    // rounded down always fits. For 1024 bits that is 127, for 65 bits 8. A longer text may still
    // fit if its integer is small enough.
    return std::max(0, (BN_num_bits(d->N.get()) - 1) / 8);
}

QString TRSACrypto::EncryptText(const QString &Text) const
{
    QByteArray bytes;
    bytes.reserve(Text.size());
    for (QChar c : Text) {
        if (c.unicode() > 0xFF) {
            throw ERQException("TRSACrypto", "EncryptText",
                               "The text holds a character outside ISO-8859-1 and cannot be encrypted");
        }
        bytes.append(char(c.unicode()));
    }
    return EncryptBytes(bytes);
}

QString TRSACrypto::EncryptBytes(const QByteArray &Bytes) const
{
    Bignum m(
        BN_bin2bn(reinterpret_cast<const unsigned char *>(Bytes.constData()), int(Bytes.size()), nullptr));
    Bignum c(BN_new());
    std::unique_ptr<BN_CTX, BnCtxDeleter> ctx(BN_CTX_new());
    if (!m || !c || !ctx) {
        throw ERQException("TRSACrypto", "EncryptBytes", "Out of memory");
    }
    // The result is only defined modulo n, so a larger integer could not be told apart from its
    // remainder.
    if (BN_cmp(m.get(), d->N.get()) >= 0) {
        throw ERQException("TRSACrypto", "EncryptBytes",
                           "The text is too long for the public key: its value is not below the modulus");
    }
    if (BN_mod_exp(c.get(), m.get(), d->E.get(), d->N.get(), ctx.get()) != 1) {
        throw ERQException("TRSACrypto", "EncryptBytes", "Modular exponentiation failed");
    }
    return ToDecimal(c.get());
}

QString TMD5::HashText(const QByteArray &Bytes)
{
    return DigestToHex(QCryptographicHash::hash(Bytes, QCryptographicHash::Md5));
}

QString TMD5::DigestToHex(const QByteArray &Digest)
{
    return QString::fromLatin1(Digest.toHex());
}
