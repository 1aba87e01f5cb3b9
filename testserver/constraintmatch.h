// The search constraints of the record searches: a restricted expression of
// comparisons (field = 'text', field > 'text'; '' stands for ' inside a
// text) joined by AND and OR, with parentheses. The host evaluates one
// against a record's fields as the SQL function
// constraint_match(constraint, fields_json), so a constraint never becomes
// SQL text.
#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// Whether the record's fields satisfy the constraint; nullopt with Error for a constraint that does not
// parse. An empty constraint matches every record. Fields compare as texts (a missing field is empty).
std::optional<bool> ConstraintMatches(const QString &Constraint, const QJsonObject &Fields,
                                      QString *Error = nullptr);

// Registers constraint_match on a connection of the host (a sqlite3 handle).
bool RegisterConstraintMatch(void *SqliteHandle);
