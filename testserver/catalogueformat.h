// The input forms of a catalogue file that the host turns into its plain
// form before it loads it: SQL written as an array of lines, and the table
// entry, a shorthand for the usual get, add, change and delete procedures
// over one table. The host runs exactly the statements the plain form holds,
// so an entry in either form behaves the same.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

// The ":name" placeholders of a statement, outside quoted text, each once, in order.
QStringList SqlPlaceholders(const QString &sql);

// One statement: a text as it stands, or an array of lines joined by line breaks. Null for anything
// else.
QJsonValue CatalogueSql(const QJsonValue &value);

// The procedures of a catalogue's "procedures" array in their plain form: each entry with "table"
// becomes the procedures it names, every SQL in plain text. False with the reason (and the entry) on a
// malformed entry.
//
// A table entry:
//   {"table": "skill",
//    "key": {"skill_name": "string"},                    the key columns and their types
//    "columns": {"orgarea_name": "string", ...},         the other columns (types as in "params")
//    "generated": true,                                  optional: the one INT key is assigned by the
//                                                        database; add returns it as an output
//    "unique": ["gui_description"],                      optional: columns no two rows share
//    "order": "skill_name",                              optional: the order of get (default: the key)
//    "exists": 2, "missing": 1,                          the codes "already exists" and "does not exist"
//    "get": "SkillGet", "add": "SkillAdd", "change": "SkillChange", "delete": "SkillDel"}
// Each of get, add, change and delete is optional. get gives every row (key and columns); add fails
// with "exists" when the key (or a unique column's value) is taken; change fails with "missing" when
// the key is unknown and with "exists" when a unique value belongs to another row; delete fails with
// "missing" when the key is unknown.
bool ExpandCatalogueProcedures(const QJsonArray &entries, QJsonArray *procedures, QString *error);
