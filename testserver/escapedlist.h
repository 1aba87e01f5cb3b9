// The escaped lists the client sends in one text: the items joined by a
// separator ("~"), every separator and backslash inside an item written with
// a backslash before it. The host splits such a list in SQL with
// escaped_list_json(list [, separator]), which gives a JSON array of the
// items for json_each, so a procedure writes one row per item:
//
//   INSERT INTO origin (engine, origin_text, list_order)
//   SELECT :engine, value, key FROM json_each(escaped_list_json(:origins))
//
// The character after a backslash is taken as it is (so "\~" is a "~" inside
// an item and "\\" a backslash); a backslash at the very end stands for
// nothing. An empty or null list has no items ([]); otherwise every separator
// starts another item, so "a~" is ["a", ""] and "~" is ["", ""]. The separator
// is one character; it defaults to "~".
#pragma once

#include <QString>
#include <QStringList>

// The items of an escaped list.
QStringList SplitEscapedList(const QString &List, QChar Separator = QLatin1Char('~'));

// The items of an escaped list taken Width at a time (key~operator~value triplets, key~value pairs): a
// last group with fewer items is left out. SQL: escaped_tuples_json(list, width [, separator]) gives a
// JSON array of arrays, so that a procedure reads each group in one row of json_each, in time linear in
// the list's length:
//
//   SELECT value ->> 0 AS k, value ->> 1 AS v FROM json_each(escaped_tuples_json(:key_value_list, 2))
QList<QStringList> SplitEscapedTuples(const QString &List, int Width, QChar Separator = QLatin1Char('~'));

// Registers escaped_list_json and escaped_tuples_json on a connection of the host (a sqlite3 handle).
bool RegisterEscapedListJson(void *SqliteHandle);
