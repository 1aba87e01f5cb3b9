// Text protection of secrets sent to the server: hexadecimal text, XOR with
// a key, Base64, and random keys. Texts are turned into bytes as UTF-8.
#pragma once

#include <QByteArray>
#include <QString>

// 0 to 15 as "0"-"9", "A"-"F".
QChar UpperHexDigit(int Value);
// Two upper-case digits, high nibble first.
QString ByteToUpperHex(quint8 Byte);
QString BytesToUpperHex(const QByteArray &Bytes);
// "0"-"9", "a"-"f", "A"-"F" to 0 to 15; -1 for any other character.
int HexDigitValue(QChar Digit);
// The byte of the two digits at Position, which advances by 2.
quint8 HexPairToByte(const QString &Text, int &Position);
// Length div 2 bytes (a trailing odd digit is ignored).
QByteArray HexToBytes(const QString &Text);
// Each byte XORed in place with the key byte at the same position modulo the key's length. The key must
// not be empty (ERQException).
void XorBytes(QByteArray &Bytes, const QByteArray &Key);
void XorWithText(QByteArray &Bytes, const QString &Key);
// UTF-8 of the text XORed with the key, as upper-case hexadecimal.
QString XorToHex(const QString &Text, const QString &Key);
// The inverse of XorToHex; ERQException when the text has an odd number of digits, a character that is no
// hexadecimal digit, or bytes that are not valid UTF-8.
QString XorFromHex(const QString &Hex, const QString &Key);
// UTF-8 of the text XORed with the key, as Base64 (standard alphabet, padded).
QString XorToBase64(const QString &Text, const QString &Key);
// 40 to 49 characters with codes 1 to 126, drawn from the system's cryptographic generator.
QString MakeRandomKey();
