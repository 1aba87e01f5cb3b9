// A small JSON writer that keeps members in the order they were added (Qt's
// JSON object sorts them) and writes pure ASCII: the request bodies of the
// REST road are compared member by member by the gateway.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

class TJsonOut
{
public:
    enum TKind { jkNull, jkBool, jkNumber, jkString, jkArray, jkObject };

    TJsonOut() = default; // null
    static TJsonOut Null() { return TJsonOut(); }
    static TJsonOut Bool(bool value);
    static TJsonOut Number(qint64 value);
    static TJsonOut String(const QString &value);
    static TJsonOut Array();
    static TJsonOut Object();

    TKind Kind() const { return FKind; }
    bool IsEmpty() const { return FItems.isEmpty(); }
    int Count() const { return int(FItems.size()); }

    // Object: appends a member (a name given twice is written twice); returns *this.
    TJsonOut &Add(const QString &name, const TJsonOut &value);
    // Array: appends an element; returns *this.
    TJsonOut &Append(const TJsonOut &value);

    // The value as compact JSON text, pure ASCII.
    QByteArray ToJson() const;
    void WriteTo(QByteArray &out) const;

private:
    TKind FKind = jkNull;
    bool FBool = false;
    qint64 FNumber = 0;
    QString FString;
    // Members (name, value) of an object; elements (empty name) of an array.
    QList<QPair<QString, TJsonOut>> FItems;
};

// A JSON string literal with its quotes: the quote and the backslash escaped, "/" as "\/",
// \b \t \n \f \r, every other character below 32 or above 127 as \uXXXX (upper-case hex digits).
void WriteJsonString(const QString &text, QByteArray &out);
QByteArray JsonStringLiteral(const QString &text);
