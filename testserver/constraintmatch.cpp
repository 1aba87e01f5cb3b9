/*
 * Evaluates two small text languages, search constraints and skill combinations, against JSON
 * data, and makes both callable from SQL on an SQLite connection. A constraint is computed while
 * it is read: TConstraintParser descends from Or through And to Factor, sharing one read position
 * and one error text, and builds no tree. The SQL wrappers turn their arguments into Qt values,
 * call the same ConstraintMatches and SkillCombMatches that C++ callers use, and turn a parse
 * failure into an SQL error, or into 0 for constraint_valid. RegisterConstraintMatch has to run on
 * a connection before its SQL can name these functions.
 */
#include "constraintmatch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <sqlite3.h>

namespace {

// An object serves one Run: the position and the error are not reset. It keeps a reference to the
// fields and a pointer to the allowed names, so both must outlive it; ConstraintMatches builds and
// runs it within one expression.
class TConstraintParser
{
public:
    // Factor tests the depth before it counts the new level, so 100 open parentheses parse and the
    // 101st fails.
    static constexpr int MaxNesting = 100;

    TConstraintParser(const QString &Text, const QJsonObject &Fields, const QSet<QString> *Allowed)
        : FText(Text), FFields(Fields), FAllowed(Allowed)
    {
    }

    // Text of nothing but blanks counts as an empty constraint and matches. Or stops at the first
    // thing it cannot continue with, so leftover text has to be refused here: in "a='1' b='2'"
    // everything from b on would otherwise go unnoticed.
    std::optional<bool> Run(QString *Error)
    {
        SkipBlanks();
        if (FPos >= FText.size())
            return true;
        const bool value = Or();
        SkipBlanks();
        if (FError.isEmpty() && FPos < FText.size())
            Fail(QStringLiteral("unexpected text"));
        if (!FError.isEmpty()) {
            if (Error)
                *Error = FError;
            return std::nullopt;
        }
        return value;
    }

private:
    // Keeps the first failure only: callers further up may fail again while the recursion unwinds,
    // and their message would hide the cause. The position is zero-based and is where reading
    // stood, so an unknown attribute is reported just after its name.
    void Fail(const QString &What)
    {
        if (FError.isEmpty())
            FError = QStringLiteral("%1 at position %2").arg(What).arg(FPos);
    }
    void SkipBlanks()
    {
        while (FPos < FText.size() && FText.at(FPos).isSpace())
            ++FPos;
    }
    // Takes the word only when it stands whole, so "ORDER" is not read as OR, while "AND(" is
    // accepted. On a mismatch just the blanks before it are consumed, which lets the caller try
    // something else at the same place.
    bool Keyword(const char *Word)
    {
        SkipBlanks();
        const QString w = QString::fromLatin1(Word);
        if (FText.mid(FPos, w.size()).compare(w, Qt::CaseInsensitive) != 0)
            return false;
        const qsizetype after = FPos + w.size();
        if (after < FText.size() && (FText.at(after).isLetterOrNumber() || FText.at(after) == u'_'))
            return false;
        FPos = after;
        return true;
    }
    // OR binds weaker than AND because its operands are whole And chains: a OR b AND c is a OR (b
    // AND c).
    bool Or()
    {
        bool value = And();
        while (FError.isEmpty() && Keyword("OR")) {
            // The right side is read into its own variable first. Written as value || And(), a
            // true left side would skip the call and leave the operand's text unread.
            const bool right = And();
            value = value || right;
        }
        return value;
    }
    bool And()
    {
        bool value = Factor();
        while (FError.isEmpty() && Keyword("AND")) {
            const bool right = Factor();
            value = value && right;
        }
        return value;
    }
    bool Factor()
    {
        SkipBlanks();
        if (FPos < FText.size() && FText.at(FPos) == u'(') {
            // Each level is a frame of this parser's stack: a text nested deeper does not parse.
            if (FDepth >= MaxNesting) {
                Fail(QStringLiteral("parentheses nested deeper than %1").arg(MaxNesting));
                return false;
            }
            ++FPos;
            ++FDepth;
            const bool value = Or();
            --FDepth;
            SkipBlanks();
            if (FPos >= FText.size() || FText.at(FPos) != u')') {
                Fail(QStringLiteral("')' expected"));
                return false;
            }
            ++FPos;
            return value;
        }
        const qsizetype start = FPos;
        while (FPos < FText.size() && (FText.at(FPos).isLetterOrNumber() || FText.at(FPos) == u'_'))
            ++FPos;
        const QString field = FText.mid(start, FPos - start);
        if (field.isEmpty()) {
            Fail(QStringLiteral("field name expected"));
            return false;
        }
        // A null FAllowed lets any name through, while an empty set refuses every one. The lookup
        // is case-sensitive, unlike the keywords.
        if (FAllowed && !FAllowed->contains(field)) {
            Fail(QStringLiteral("unknown attribute %1").arg(field));
            return false;
        }
        SkipBlanks();
        // The operator is held as one character, '~' for LIKE and '!' for "<>". The two-character
        // form is tested before the single ones, or "<" would be taken alone and ">" left where
        // the literal should start; ">=" fails in just that way.
        QChar op;
        if (Keyword("LIKE")) {
            op = u'~';
        } else if (FText.mid(FPos, 2) == QLatin1String("<>")) {
            op = u'!';
            FPos += 2;
        } else if (FPos < FText.size() && (FText.at(FPos) == u'=' || FText.at(FPos) == u'>' || FText.at(FPos) == u'<')) {
            op = FText.at(FPos++);
        } else {
            Fail(QStringLiteral("'=', '>', '<', '<>' or LIKE expected"));
            return false;
        }
        SkipBlanks();
        QString literal;
        // A whole number may stand without quotes (a record's id: "recordId=12").
        if (FPos < FText.size() && FText.at(FPos).isDigit()) {
            while (FPos < FText.size() && FText.at(FPos).isDigit())
                literal += FText.at(FPos++);
            // Texts and numbers have a readable value; a boolean, null, array or object counts as
            // empty text, like an absent field. With 17 significant digits the number 12 becomes
            // "12", which Compare can read back as a whole number.
            const QJsonValue v = FFields.value(field);
            const QString actual = v.isString() ? v.toString() : v.isDouble() ? QString::number(v.toDouble(), 'g', 17)
                                                                                : QString();
            return Compare(op, actual, literal);
        }
        if (FPos >= FText.size() || FText.at(FPos) != u'\'') {
            Fail(QStringLiteral("text literal expected"));
            return false;
        }
        ++FPos;
        for (;;) {
            if (FPos >= FText.size()) {
                Fail(QStringLiteral("unterminated text literal"));
                return false;
            }
            const QChar c = FText.at(FPos++);
            if (c == u'\'') {
                // A doubled quote is one quote inside the text, so 'O''Brien' yields O'Brien; a
                // quote followed by anything else ends the literal.
                if (FPos < FText.size() && FText.at(FPos) == u'\'') {
                    literal += u'\'';
                    ++FPos;
                    continue;
                }
                break;
            }
            literal += c;
        }
        const QJsonValue v = FFields.value(field);
        const QString actual = v.isString() ? v.toString() : v.isDouble() ? QString::number(v.toDouble(), 'g', 17)
                                                                            : QString();
        if (op == u'~')
            return LikeMatches(actual, literal);
        return Compare(op, actual, literal);
    }

    // "=", ">", "<" or "<>" ('!'): as numbers when both sides are whole numbers, else as texts.
    static bool Compare(QChar Op, const QString &Actual, const QString &Literal)
    {
        bool a = false, b = false;
        const qlonglong x = Actual.toLongLong(&a), y = Literal.toLongLong(&b);
        // As numbers 9 is below 10, while as texts "9" sorts after "10". An empty actual value is
        // no number, so it is compared as text and sorts before any non-empty literal: an absent
        // field satisfies level < '5'.
        const int order = a && b ? (x < y ? -1 : x > y ? 1 : 0) : Actual.compare(Literal);
        if (Op == u'=')
            return order == 0;
        if (Op == u'!')
            return order != 0;
        return Op == u'>' ? order > 0 : order < 0;
    }

    // SQL's LIKE without regard to case: "%" any run of characters, "_" one character.
    static bool LikeMatches(const QString &Text, const QString &Pattern)
    {
        const QString t = Text.toCaseFolded();
        const QString p = Pattern.toCaseFolded();
        // star is the place of the last "%" met in the pattern, -1 before there is one, and mark
        // the text position where the run it covers ends. Returning to the latest "%" is enough,
        // so no recursion is needed.
        qsizetype ti = 0, pi = 0, star = -1, mark = 0;
        while (ti < t.size()) {
            // "%" is kept out of the plain comparison, as a percent sign in the text would
            // otherwise use up the wildcard as a literal.
            if (pi < p.size() && (p.at(pi) == u'_' || (p.at(pi) != u'%' && p.at(pi) == t.at(ti)))) {
                ++ti;
                ++pi;
            } else if (pi < p.size() && p.at(pi) == u'%') {
                star = pi++;
                mark = ti;
            } else if (star >= 0) {
                // Mismatch after a "%": its run grows by one character and the pattern restarts
                // behind it. For "aab" and "%ab", the second a fails against b, so mark and ti
                // become 1, pi returns to 1, and "ab" then matches to the end.
                pi = star + 1;
                ti = ++mark;
            } else {
                return false;
            }
        }
        while (pi < p.size() && p.at(pi) == u'%')
            ++pi;
        return pi == p.size();
    }

    QString FText;
    const QJsonObject &FFields;
    const QSet<QString> *FAllowed;
    qsizetype FPos = 0;
    int FDepth = 0;
    QString FError;
};

// Null, malformed JSON or JSON that is no array gives an empty set, with which no field name
// parses.
QSet<QString> AllowedList(sqlite3_value *Value)
{
    const auto *a = reinterpret_cast<const char *>(sqlite3_value_text(Value));
    QSet<QString> allowed;
    for (const QJsonValue &v : QJsonDocument::fromJson(QByteArray(a ? a : "[]")).array())
        allowed.insert(v.toString());
    return allowed;
}

// constraint_valid(constraint, attributes_json): 1 when the constraint parses and names only those fields.
void ConstraintValidFunction(sqlite3_context *Context, int Argc, sqlite3_value **Argv)
{
    if (Argc != 2) {
        sqlite3_result_error(Context, "constraint_valid takes two arguments", -1);
        return;
    }
    const auto *c = reinterpret_cast<const char *>(sqlite3_value_text(Argv[0]));
    const QSet<QString> allowed = AllowedList(Argv[1]);
    // Tests whether there is a result, not what it is. The empty fields do not weaken the check,
    // since the parser reads both sides of AND and OR whatever their values.
    sqlite3_result_int(Context, ConstraintMatches(QString::fromUtf8(c ? c : ""), QJsonObject(), allowed) ? 1 : 0);
}

void ConstraintMatchFunction(sqlite3_context *Context, int Argc, sqlite3_value **Argv)
{
    if (Argc != 2 && Argc != 3) {
        sqlite3_result_error(Context, "constraint_match takes two or three arguments", -1);
        return;
    }
    const auto *c = reinterpret_cast<const char *>(sqlite3_value_text(Argv[0]));
    const auto *f = reinterpret_cast<const char *>(sqlite3_value_text(Argv[1]));
    const QJsonObject fields = QJsonDocument::fromJson(QByteArray(f ? f : "{}")).object();
    QString error;
    std::optional<bool> result;
    if (Argc == 3) {
        const QSet<QString> allowed = AllowedList(Argv[2]);
        result = ConstraintMatches(QString::fromUtf8(c ? c : ""), fields, allowed, &error);
    } else {
        result = ConstraintMatches(QString::fromUtf8(c ? c : ""), fields, &error);
    }
    // A constraint that does not parse fails the SQL statement rather than counting as no match.
    if (!result) {
        const QByteArray text = QStringLiteral("Bad search constraint: %1").arg(error).toUtf8();
        sqlite3_result_error(Context, text.constData(), int(text.size()));
        return;
    }
    sqlite3_result_int(Context, *result ? 1 : 0);
}

// skill_comb_match(skill_comb, memberships_json): the memberships {"groups": [names], "skills": {name: level}}.
void SkillCombMatchFunction(sqlite3_context *Context, int Argc, sqlite3_value **Argv)
{
    if (Argc != 2) {
        sqlite3_result_error(Context, "skill_comb_match takes two arguments", -1);
        return;
    }
    const auto *c = reinterpret_cast<const char *>(sqlite3_value_text(Argv[0]));
    const auto *m = reinterpret_cast<const char *>(sqlite3_value_text(Argv[1]));
    const QJsonObject member = QJsonDocument::fromJson(QByteArray(m ? m : "{}")).object();
    QSet<QString> groups;
    for (const QJsonValue &g : member.value(QStringLiteral("groups")).toArray())
        groups.insert(g.toString());
    QHash<QString, int> skills;
    const QJsonObject s = member.value(QStringLiteral("skills")).toObject();
    // toInt gives 0 for a level that is not a whole JSON number, such as 2.5 or "3".
    for (auto it = s.begin(); it != s.end(); ++it)
        skills.insert(it.key(), it.value().toInt());
    QString error;
    const std::optional<bool> result = SkillCombMatches(QString::fromUtf8(c ? c : ""), groups, skills, &error);
    if (!result) {
        const QByteArray text = QStringLiteral("Bad skills combination: %1").arg(error).toUtf8();
        sqlite3_result_error(Context, text.constData(), int(text.size()));
        return;
    }
    sqlite3_result_int(Context, *result ? 1 : 0);
}

} // namespace

// Reads the operator up to the first comma, then one {name,level} after another. Terms do not
// nest, as the first closing brace ends one, and AND and OR must be in capitals here. Positions in
// errors count from behind the outer opening brace.
std::optional<bool> SkillCombMatches(const QString &Comb, const QSet<QString> &Groups,
                                     const QHash<QString, int> &Skills, QString *Error)
{
    const auto fail = [Error](const QString &What) -> std::optional<bool> {
        if (Error)
            *Error = What;
        return std::nullopt;
    };
    const QString text = Comb.trimmed();
    if (text == QLatin1String("{}"))
        return true;
    if (!text.startsWith(u'{') || !text.endsWith(u'}'))
        return fail(QStringLiteral("braces expected"));
    const QString inner = text.mid(1, text.size() - 2);
    const qsizetype comma = inner.indexOf(u',');
    const QString op = (comma < 0 ? inner : inner.left(comma)).trimmed();
    if (op != QLatin1String("AND") && op != QLatin1String("OR"))
        return fail(QStringLiteral("unknown operator \"%1\"").arg(op));
    if (comma < 0)
        return fail(QStringLiteral("no terms"));
    const bool isAnd = op == QLatin1String("AND");
    // Starts from the value that leaves the first term's result unchanged: true for AND, false for
    // OR.
    bool value = isAnd;
    qsizetype pos = comma + 1;
    while (pos < inner.size()) {
        const qsizetype open = inner.indexOf(u'{', pos);
        const qsizetype close = open < 0 ? -1 : inner.indexOf(u'}', open);
        if (open < 0 || close < 0 || !inner.mid(pos, open - pos).trimmed().isEmpty())
            return fail(QStringLiteral("term expected at %1").arg(pos));
        const QStringList parts = inner.mid(open + 1, close - open - 1).split(u',');
        bool levelOk = false;
        const int level = parts.size() == 2 ? parts.at(1).trimmed().toInt(&levelOk) : 0;
        const QString name = parts.value(0).trimmed();
        if (parts.size() != 2 || !levelOk || name.isEmpty())
            return fail(QStringLiteral("{name,level} expected at %1").arg(open));
        // A group is met by its members; a skill by the members whose level is at least the term's.
        const bool term = Groups.contains(name) || (Skills.contains(name) && Skills.value(name) >= level);
        // There is no early exit once the value is settled, so a later malformed term still gives
        // nullopt. For "{AND,{Sales,0},{English,3}}" with group Sales and English at 2, the terms
        // are true and false, and the result is false.
        value = isAnd ? value && term : value || term;
        pos = close + 1;
        const qsizetype next = inner.indexOf(u',', pos);
        if (next < 0) {
            if (!inner.mid(pos).trimmed().isEmpty())
                return fail(QStringLiteral("unexpected text at %1").arg(pos));
            break;
        }
        if (!inner.mid(pos, next - pos).trimmed().isEmpty())
            return fail(QStringLiteral("unexpected text at %1").arg(pos));
        pos = next + 1;
    }
    return value;
}

std::optional<bool> ConstraintMatches(const QString &Constraint, const QJsonObject &Fields, QString *Error)
{
    return TConstraintParser(Constraint, Fields, nullptr).Run(Error);
}

std::optional<bool> ConstraintMatches(const QString &Constraint, const QJsonObject &Fields,
                                      const QSet<QString> &Attributes, QString *Error)
{
    return TConstraintParser(Constraint, Fields, &Attributes).Run(Error);
}

bool RegisterConstraintMatch(void *SqliteHandle)
{
    if (!SqliteHandle)
        return false;
    auto *db = static_cast<sqlite3 *>(SqliteHandle);
    // SQLite picks a function by name and argument count, so constraint_match is registered for
    // both counts. SQLITE_DETERMINISTIC holds because the results depend on the arguments alone.
    // The chain stops at the first failure.
    return sqlite3_create_function_v2(db, "constraint_match", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                      ConstraintMatchFunction, nullptr, nullptr, nullptr) == SQLITE_OK &&
           sqlite3_create_function_v2(db, "constraint_match", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                      ConstraintMatchFunction, nullptr, nullptr, nullptr) == SQLITE_OK &&
           sqlite3_create_function_v2(db, "constraint_valid", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                      ConstraintValidFunction, nullptr, nullptr, nullptr) == SQLITE_OK &&
           sqlite3_create_function_v2(db, "skill_comb_match", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                      SkillCombMatchFunction, nullptr, nullptr, nullptr) == SQLITE_OK;
}
