#include "jsonwriter.h"

TJsonOut TJsonOut::Bool(bool value)
{
    TJsonOut v;
    v.FKind = jkBool;
    v.FBool = value;
    return v;
}

TJsonOut TJsonOut::Number(qint64 value)
{
    TJsonOut v;
    v.FKind = jkNumber;
    v.FNumber = value;
    return v;
}

TJsonOut TJsonOut::String(const QString &value)
{
    TJsonOut v;
    v.FKind = jkString;
    v.FString = value;
    return v;
}

TJsonOut TJsonOut::Array()
{
    TJsonOut v;
    v.FKind = jkArray;
    return v;
}

TJsonOut TJsonOut::Object()
{
    TJsonOut v;
    v.FKind = jkObject;
    return v;
}

TJsonOut &TJsonOut::Add(const QString &name, const TJsonOut &value)
{
    if (FKind == jkObject)
        FItems.append({name, value});
    return *this;
}

TJsonOut &TJsonOut::Append(const TJsonOut &value)
{
    if (FKind == jkArray)
        FItems.append({QString(), value});
    return *this;
}

QByteArray TJsonOut::ToJson() const
{
    QByteArray out;
    WriteTo(out);
    return out;
}

void TJsonOut::WriteTo(QByteArray &out) const
{
    switch (FKind) {
    case jkNull:
        out += "null";
        break;
    case jkBool:
        out += FBool ? "true" : "false";
        break;
    case jkNumber:
        out += QByteArray::number(FNumber);
        break;
    case jkString:
        WriteJsonString(FString, out);
        break;
    case jkArray:
        out += '[';
        for (qsizetype i = 0; i < FItems.size(); ++i) {
            if (i > 0)
                out += ',';
            FItems[i].second.WriteTo(out);
        }
        out += ']';
        break;
    case jkObject:
        out += '{';
        for (qsizetype i = 0; i < FItems.size(); ++i) {
            if (i > 0)
                out += ',';
            WriteJsonString(FItems[i].first, out);
            out += ':';
            FItems[i].second.WriteTo(out);
        }
        out += '}';
        break;
    }
}

void WriteJsonString(const QString &text, QByteArray &out)
{
    static const char hex[] = "0123456789ABCDEF";
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    for (QChar qc : text) {
        const char16_t c = qc.unicode();
        switch (c) {
        case u'"':
            out += "\\\"";
            continue;
        case u'\\':
            out += "\\\\";
            continue;
        case u'/':
            out += "\\/";
            continue;
        case u'\b':
            out += "\\b";
            continue;
        case u'\t':
            out += "\\t";
            continue;
        case u'\n':
            out += "\\n";
            continue;
        case u'\f':
            out += "\\f";
            continue;
        case u'\r':
            out += "\\r";
            continue;
        default:
            break;
        }
        if (c < 32 || c > 127) {
            // UTF-16 code units one by one: a surrogate pair becomes two escapes, as JSON wants.
            out += "\\u";
            out += hex[(c >> 12) & 0xF];
            out += hex[(c >> 8) & 0xF];
            out += hex[(c >> 4) & 0xF];
            out += hex[c & 0xF];
        } else {
            out += char(c);
        }
    }
    out += '"';
}

QByteArray JsonStringLiteral(const QString &text)
{
    QByteArray out;
    WriteJsonString(text, out);
    return out;
}
