/*
 * Splits text lists joined by a separator with backslash escapes, and offers the result to SQL as
 * JSON text. SplitEscapedList does the only scan; SplitEscapedTuples cuts its items into groups,
 * and the two SQL functions check their arguments, call one of these and serialise what comes
 * back. RegisterEscapedListJson has to run on a connection before its SQL can use them.
 */
#include "escapedlist.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <sqlite3.h>

QStringList SplitEscapedList(const QString &List, QChar Separator)
{
    QStringList items;
    if (List.isEmpty())
        return items;
    QString item;
    for (qsizetype i = 0; i < List.size(); ++i) {
        const QChar c = List.at(i);
        // Tested before the separator, so an escaped separator is taken as text: "a\~b~c" gives
        // "a~b" and "c". With a backslash as separator this branch would swallow every one, so
        // SeparatorArgument refuses it.
        if (c == u'\\') {
            if (++i < List.size())
                item += List.at(i);
        } else if (c == Separator) {
            items += item;
            item.clear();
        } else {
            item += c;
        }
    }
    // The last item has no separator after it and is added here, even when it is empty.
    items += item;
    return items;
}

QList<QStringList> SplitEscapedTuples(const QString &List, int Width, QChar Separator)
{
    QList<QStringList> tuples;
    // A width of 0 would divide by zero below and keep the loop from advancing.
    if (Width < 1)
        return tuples;
    const QStringList items = SplitEscapedList(List, Separator);
    tuples.reserve(items.size() / Width);
    // Five items at width 2 give groups at 0 and 2; 4 + 2 passes the end, so the fifth is dropped.
    for (qsizetype i = 0; i + Width <= items.size(); i += Width)
        tuples.append(items.mid(i, Width));
    return tuples;
}

namespace {

// The separator argument at Index, "~" when there is none; false with the function's error when it is
// not one character other than a backslash.
bool SeparatorArgument(sqlite3_context *Context, int Argc, sqlite3_value **Argv, int Index, QChar &Separator)
{
    Separator = QLatin1Char('~');
    if (Argc <= Index)
        return true;
    const auto *s = reinterpret_cast<const char *>(sqlite3_value_text(Argv[Index]));
    const QString sep = QString::fromUtf8(s ? s : "");
    // A null separator reads as empty text and is refused; only a left-out argument gives the
    // default.
    if (sep.size() != 1 || sep.at(0) == u'\\') {
        sqlite3_result_error(Context, "the separator is one character other than a backslash", -1);
        return false;
    }
    Separator = sep.at(0);
    return true;
}

QString TextArgument(sqlite3_value *Value)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(Value));
    // Asked for after the text, because reading the text may convert the value and change its byte
    // count.
    const int bytes = sqlite3_value_bytes(Value);
    return text ? QString::fromUtf8(text, bytes) : QString();
}

void EscapedTuplesJsonFunction(sqlite3_context *Context, int Argc, sqlite3_value **Argv)
{
    if (Argc < 2 || Argc > 3) {
        sqlite3_result_error(Context, "escaped_tuples_json takes two or three arguments", -1);
        return;
    }
    // SQLite reads text that is no number as 0, so the check below refuses that as well.
    const int width = sqlite3_value_int(Argv[1]);
    if (width < 1) {
        sqlite3_result_error(Context, "escaped_tuples_json: the width is a whole number from 1 on", -1);
        return;
    }
    QChar separator;
    if (!SeparatorArgument(Context, Argc, Argv, 2, separator))
        return;
    QJsonArray tuples;
    for (const QStringList &tuple : SplitEscapedTuples(TextArgument(Argv[0]), width, separator))
        tuples.append(QJsonArray::fromStringList(tuple));
    const QByteArray json = QJsonDocument(tuples).toJson(QJsonDocument::Compact);
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which are gone once this function returns.
    sqlite3_result_text(Context, json.constData(), int(json.size()), SQLITE_TRANSIENT);
}

void EscapedListJsonFunction(sqlite3_context *Context, int Argc, sqlite3_value **Argv)
{
    if (Argc < 1 || Argc > 2) {
        sqlite3_result_error(Context, "escaped_list_json takes one or two arguments", -1);
        return;
    }
    QChar separator;
    if (!SeparatorArgument(Context, Argc, Argv, 1, separator))
        return;
    const QStringList items = SplitEscapedList(TextArgument(Argv[0]), separator);
    const QByteArray json = QJsonDocument(QJsonArray::fromStringList(items)).toJson(QJsonDocument::Compact);
    sqlite3_result_text(Context, json.constData(), int(json.size()), SQLITE_TRANSIENT);
}

} // namespace

bool RegisterEscapedListJson(void *SqliteHandle)
{
    if (!SqliteHandle)
        return false;
    auto *db = static_cast<sqlite3 *>(SqliteHandle);
    for (int args : {1, 2}) {
        if (sqlite3_create_function_v2(db, "escaped_list_json", args, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                       EscapedListJsonFunction, nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
    }
    for (int args : {2, 3}) {
        if (sqlite3_create_function_v2(db, "escaped_tuples_json", args, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                       nullptr, EscapedTuplesJsonFunction, nullptr, nullptr,
                                       nullptr) != SQLITE_OK)
            return false;
    }
    return true;
}
