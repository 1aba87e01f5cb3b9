/*
 * Converts texts to protected forms by XOR with a repeating key, writes the result as hexadecimal
 * or Base64, and draws random keys. A text goes through UTF-8 bytes, then the XOR, then the
 * digits; XorFromHex walks the same way back and needs the same key. Input that cannot be
 * converted and a failing generator raise ERQException.
 */
#include "model/textprotect.h"

#include "base/exceptions.h"

#include <QStringDecoder>

#include <openssl/rand.h>

namespace {

const QString TextProtectModule = QStringLiteral("TextProtect");

// One unbiased draw below Limit (Limit <= 256).
int RandomBelow(int Limit)
{
    // The largest multiple of Limit that fits into 256. For 10 it is 250: the bytes 250 to 255 are
    // drawn again, since they would make 0 to 5 more likely. Limit must be at least 1.
    const int usable = 256 - 256 % Limit;
    for (;;) {
        unsigned char b = 0;
        // RAND_bytes reports success with 1. With any other result the byte must not be used.
        if (RAND_bytes(&b, 1) != 1)
            throw ERQException(TextProtectModule, QStringLiteral("MakeRandomKey"),
                               QStringLiteral("The random generator failed."));
        if (b < usable)
            return b % Limit;
    }
}

} // namespace

QChar UpperHexDigit(int Value)
{
    static const char digits[] = "0123456789ABCDEF";
    // The mask keeps the index inside the table: a value of 16 gives 0 again.
    return QLatin1Char(digits[Value & 0x0F]);
}

QString ByteToUpperHex(quint8 Byte)
{
    return QString(UpperHexDigit(Byte >> 4)) + UpperHexDigit(Byte & 0x0F);
}

QString BytesToUpperHex(const QByteArray &Bytes)
{
    QString text;
    text.reserve(Bytes.size() * 2);
    for (char c : Bytes)
        text += ByteToUpperHex(quint8(c));
    return text;
}

int HexDigitValue(QChar Digit)
{
    const char16_t c = Digit.unicode();
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Two characters must be left at Position, which is not checked here. HexToBytes sees to that with
// its loop condition.
quint8 HexPairToByte(const QString &Text, int &Position)
{
    const int high = HexDigitValue(Text.at(Position));
    const int low = HexDigitValue(Text.at(Position + 1));
    // Advanced before the check, so the message names the first digit of the pair counted from 1:
    // for the pair at index 0, Position is 2 and the text says 1.
    Position += 2;
    if (high < 0 || low < 0)
        throw ERQException(TextProtectModule, QStringLiteral("HexPairToByte"),
                           QStringLiteral("Invalid hexadecimal digit at position %1").arg(Position - 1));
    return quint8(high * 16 + low);
}

QByteArray HexToBytes(const QString &Text)
{
    QByteArray bytes;
    bytes.reserve(Text.size() / 2);
    int pos = 0;
    while (pos + 1 < Text.size())
        bytes.append(char(HexPairToByte(Text, pos)));
    return bytes;
}

void XorBytes(QByteArray &Bytes, const QByteArray &Key)
{
    // Without this check an empty key would lead to a modulo by zero below.
    if (Key.isEmpty())
        throw ERQException(TextProtectModule, QStringLiteral("XorBytes"),
                           QStringLiteral("The key is empty."));
    // A key of two bytes is used as first, second, first, and so on. Doing it twice with the same
    // key restores the bytes.
    for (qsizetype i = 0; i < Bytes.size(); ++i)
        Bytes[i] = char(Bytes.at(i) ^ Key.at(i % Key.size()));
}

void XorWithText(QByteArray &Bytes, const QString &Key)
{
    XorBytes(Bytes, Key.toUtf8());
}

QString XorToHex(const QString &Text, const QString &Key)
{
    QByteArray bytes = Text.toUtf8();
    XorWithText(bytes, Key);
    return BytesToUpperHex(bytes);
}

QString XorFromHex(const QString &Hex, const QString &Key)
{
    // Every byte of an encryption is two digits: a digit left over means the text was cut or is none.
    if (Hex.size() % 2 != 0)
        throw ERQException(TextProtectModule, QStringLiteral("XorFromHex"),
                           QStringLiteral("The hexadecimal text has an odd number of digits."));
    QByteArray bytes = HexToBytes(Hex);
    XorWithText(bytes, Key);
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The conversion to QString is what runs the decoder, so hasError can be asked only
    // afterwards. A wrong key often shows here, but may also yield some other valid text.
    const QString text = decoder(bytes);
    if (decoder.hasError())
        throw ERQException(TextProtectModule, QStringLiteral("XorFromHex"),
                           QStringLiteral("The text is not valid UTF-8."));
    return text;
}

QString XorToBase64(const QString &Text, const QString &Key)
{
    QByteArray bytes = Text.toUtf8();
    XorWithText(bytes, Key);
    return QString::fromLatin1(bytes.toBase64());
}

QString MakeRandomKey()
{
    const int length = 40 + RandomBelow(10);
    QString key;
    key.reserve(length);
    // Codes 1 to 126 leave out the zero character and take one UTF-8 byte each, so the key has as
    // many bytes as characters.
    for (int i = 0; i < length; ++i)
        key += QChar(char16_t(1 + RandomBelow(126)));
    return key;
}
