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
    items += item;
    return items;
}

namespace {

void EscapedListJsonFunction(sqlite3_context *Context, int Argc, sqlite3_value **Argv)
{
    if (Argc < 1 || Argc > 2) {
        sqlite3_result_error(Context, "escaped_list_json takes one or two arguments", -1);
        return;
    }
    QChar separator = QLatin1Char('~');
    if (Argc == 2) {
        const auto *s = reinterpret_cast<const char *>(sqlite3_value_text(Argv[1]));
        const QString sep = QString::fromUtf8(s ? s : "");
        if (sep.size() != 1 || sep.at(0) == u'\\') {
            sqlite3_result_error(Context, "escaped_list_json: the separator is one character other than a backslash",
                                 -1);
            return;
        }
        separator = sep.at(0);
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(Argv[0]));
    const int bytes = sqlite3_value_bytes(Argv[0]);
    const QStringList items = SplitEscapedList(text ? QString::fromUtf8(text, bytes) : QString(), separator);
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
    return true;
}
