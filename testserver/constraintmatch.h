// The search constraints of the record searches: a restricted expression of
// comparisons (field = 'text', field > 'text'; '' stands for ' inside a
// text) joined by AND and OR, with parentheses. The host evaluates one
// against a record's fields as the SQL function
// constraint_match(constraint, fields_json), so a constraint never becomes
// SQL text.
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <optional>

// Whether the record's fields satisfy the constraint; nullopt with Error for a constraint that does not
// parse. An empty constraint matches every record. Fields compare as texts (a missing field is empty).
std::optional<bool> ConstraintMatches(const QString &Constraint, const QJsonObject &Fields,
                                      QString *Error = nullptr);

// The same over a fixed list of attributes, with LIKE (without regard to case; "%" any run of characters,
// "_" one character): a field outside Attributes does not parse. SQL: constraint_match(constraint,
// fields_json, attributes_json), and constraint_valid(constraint, attributes_json) 1 when it parses.
std::optional<bool> ConstraintMatches(const QString &Constraint, const QJsonObject &Fields,
                                      const QSet<QString> &Attributes, QString *Error = nullptr);

// Whether an agent with these groups and skills (key name and level) is reached by a skills combination
// "{AND|OR,{name,level},...}": a group term by its members, a skill term by the members whose level is at
// least the term's; "{}" reaches everyone. nullopt with Error for a text that does not parse. SQL:
// skill_comb_match(skill_comb, '{"groups": [...], "skills": {"name": level}}').
std::optional<bool> SkillCombMatches(const QString &Comb, const QSet<QString> &Groups,
                                     const QHash<QString, int> &Skills, QString *Error = nullptr);

// Registers constraint_match and skill_comb_match on a connection of the host (a sqlite3 handle).
bool RegisterConstraintMatch(void *SqliteHandle);
