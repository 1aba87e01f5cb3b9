/*
 * Finds the placeholders of SQL statements and expands catalogue entries into procedures.
 * ExpandCatalogueProcedures walks the entries in order: one with a table goes to ExpandTable,
 * which writes the SQL and parameters of up to four procedures, and any other is copied with its
 * steps passed through CatalogueSql. Both ways append to the caller's array and stop at the first
 * malformed entry, so after a failure the array still holds what the entries before it gave.
 */
#include "catalogueformat.h"

#include <QStringList>

QStringList SqlPlaceholders(const QString &sql)
{
    // Every statement the host runs passes here, the demo's seed at each start of the test servers
    // among them: the text is read as plain UTF-16 units, and a statement without a colon is done at once.
    QStringList names;
    if (!sql.contains(u':'))
        return names;
    const auto *const text = sql.utf16();
    const qsizetype size = sql.size();
    // Holds the open quote character, or 0 outside quotes. A doubled quote as in 'it''s :x' closes
    // and reopens at once, so what follows still counts as quoted.
    char16_t quote = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i];
        if (quote != 0) {
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            continue;
        }
        if (c != u':' || i + 1 >= size)
            continue;
        // A colon after a letter, a digit, an underscore or another colon starts no name. In a::b
        // the first colon fails the letter test below and the second one is passed over here.
        const QChar prev = i > 0 ? QChar(text[i - 1]) : QChar(u' ');
        if (prev == u':' || prev.isLetterOrNumber() || prev == u'_')
            continue;
        qsizetype j = i + 1;
        if (!(QChar(text[j]).isLetter() || text[j] == u'_'))
            continue;
        while (j < size && (QChar(text[j]).isLetterOrNumber() || text[j] == u'_'))
            ++j;
        // For :id with its colon at 10, j has stopped at 13 and the name is mid(11, 2).
        const QString name = sql.mid(i + 1, j - i - 1);
        if (!names.contains(name))
            names << name;
        // The loop's own increment then lands on the character after the name, which may itself
        // open a quote.
        i = j - 1;
    }
    return names;
}

QJsonValue CatalogueSql(const QJsonValue &value)
{
    if (value.isString())
        return value;
    if (!value.isArray())
        return QJsonValue(QJsonValue::Null);
    QStringList lines;
    for (const QJsonValue &line : value.toArray()) {
        // One element that is not a string makes the whole result null, so a partly read statement
        // is not passed on.
        if (!line.isString())
            return QJsonValue(QJsonValue::Null);
        lines << line.toString();
    }
    return lines.join(QLatin1Char('\n'));
}

namespace {

// Binds each column to a placeholder of its own name: a and b give a = :a AND b = :b. The params
// of a procedure must therefore use the column names.
QString Conditions(const QStringList &columns, const QString &joiner = QStringLiteral(" AND "))
{
    QStringList parts;
    for (const QString &c : columns)
        parts << QStringLiteral("%1 = :%1").arg(c);
    return parts.join(joiner);
}

QJsonObject Step(const char *kind, const QString &sql)
{
    return QJsonObject{{QLatin1String(kind), sql}};
}

// Makes all its checks before the first append, so a refused entry adds nothing to procedures. The
// results come in the order get, add, change, delete, whatever the order in the entry.
bool ExpandTable(const QJsonObject &entry, QJsonArray *procedures, QString *error)
{
    const QString table = entry.value(QStringLiteral("table")).toString();
    const QJsonObject key = entry.value(QStringLiteral("key")).toObject();
    const QJsonObject columns = entry.value(QStringLiteral("columns")).toObject();
    const bool generated = entry.value(QStringLiteral("generated")).toBool();
    if (table.isEmpty() || key.isEmpty()) {
        *error = QStringLiteral("a table entry needs table and key");
        return false;
    }
    // The add procedure reads the new key from last_insert_rowid, which gives a single value, so a
    // key of two columns could not be handed back.
    if (generated && key.size() != 1) {
        *error = QStringLiteral("table %1: a generated key is one column").arg(table);
        return false;
    }
    static const QStringList known{
        QStringLiteral("table"),     QStringLiteral("key"),     QStringLiteral("columns"),
        QStringLiteral("generated"), QStringLiteral("unique"),  QStringLiteral("order"),
        QStringLiteral("exists"),    QStringLiteral("missing"), QStringLiteral("get"),
        QStringLiteral("add"),       QStringLiteral("change"),  QStringLiteral("delete")};
    // Refuses a misspelt member, which would otherwise silently drop a procedure or a check.
    for (auto it = entry.begin(); it != entry.end(); ++it) {
        if (!known.contains(it.key())) {
            *error = QStringLiteral("table %1: unknown key %2").arg(table, it.key());
            return false;
        }
    }
    // QJsonObject keeps its keys sorted, so the generated SQL lists the columns alphabetically and
    // not as the file has them.
    const QStringList keys = key.keys();
    const QStringList others = columns.keys();
    QStringList unique;
    for (const QJsonValue &u : entry.value(QStringLiteral("unique")).toArray())
        unique << u.toString();
    const QString order = entry.value(QStringLiteral("order")).toString(keys.join(QStringLiteral(", ")));
    // A code that is absent or not a number becomes 0, which is also what a check statement gives
    // when it finds nothing wrong. Codes that will be used must therefore be above 0.
    const int exists = entry.value(QStringLiteral("exists")).toInt(0);
    const int missing = entry.value(QStringLiteral("missing")).toInt(0);
    const bool adds = entry.contains(QStringLiteral("add"));
    const bool changes = entry.contains(QStringLiteral("change"));
    // The database assigns a generated key, so an add with one needs the exists code just for
    // unique columns, as a change does.
    const bool needExists = (adds && (!generated || !unique.isEmpty())) || (changes && !unique.isEmpty());
    const bool needMissing = changes || entry.contains(QStringLiteral("delete"));
    if ((needExists && exists <= 0) || (needMissing && missing <= 0)) {
        *error = QStringLiteral("table %1: the codes exists and missing are needed").arg(table);
        return false;
    }
    const QString keyMatch = Conditions(keys);
    const QString missingCheck =
        QStringLiteral("SELECT CASE WHEN EXISTS (SELECT 1 FROM %1 WHERE %2) THEN 0 ELSE %3 END")
            .arg(table, keyMatch, QString::number(missing));
    auto params = [](const QJsonObject &a, const QJsonObject &b = {}) {
        QJsonObject p = a;
        for (auto it = b.begin(); it != b.end(); ++it)
            p.insert(it.key(), it.value());
        return p;
    };

    if (entry.contains(QStringLiteral("get"))) {
        procedures->append(QJsonObject{
            {QStringLiteral("name"), entry.value(QStringLiteral("get")).toString()},
            {QStringLiteral("params"), QJsonObject()},
            {QStringLiteral("steps"),
             QJsonArray{Step("rows", QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                                         .arg((keys + others).join(QStringLiteral(", ")), table, order))}}});
    }
    if (entry.contains(QStringLiteral("add"))) {
        QJsonArray steps;
        if (!generated)
            steps.append(
                Step("check",
                     QStringLiteral("SELECT CASE WHEN EXISTS (SELECT 1 FROM %1 WHERE %2) THEN %3 ELSE 0 END")
                         .arg(table, keyMatch, QString::number(exists))));
        // Joined with OR, since one value already in use is enough to refuse the row.
        if (!unique.isEmpty())
            steps.append(
                Step("check",
                     QStringLiteral("SELECT CASE WHEN EXISTS (SELECT 1 FROM %1 WHERE %2) THEN %3 ELSE 0 END")
                         .arg(table, Conditions(unique, QStringLiteral(" OR ")), QString::number(exists))));
        // A generated key stays out of the insert so that the database assigns it: key id and
        // column name give INSERT INTO t (name) VALUES (:name).
        const QStringList inserted = generated ? others : keys + others;
        QStringList values;
        for (const QString &c : inserted)
            values << QLatin1Char(':') + c;
        steps.append(Step(
            "exec", QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                        .arg(table, inserted.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")))));
        // Must come after the insert, whose row id it reads; the alias names the output after the
        // key column.
        if (generated)
            steps.append(Step("out", QStringLiteral("SELECT last_insert_rowid() AS %1").arg(keys.first())));
        procedures->append(
            QJsonObject{{QStringLiteral("name"), entry.value(QStringLiteral("add")).toString()},
                        {QStringLiteral("params"), generated ? columns : params(key, columns)},
                        {QStringLiteral("steps"), steps}});
    }
    if (entry.contains(QStringLiteral("change"))) {
        QJsonArray steps{Step("check", missingCheck)};
        if (!unique.isEmpty()) {
            QStringList other;
            for (const QString &k : keys)
                other << QStringLiteral("%1 <> :%1").arg(k);
            // NOT on the key leaves out the row being changed, so a row may keep its own unique
            // value while the same value in another row gives the exists code. The brackets hold
            // the OR list together before the AND.
            steps.append(Step(
                "check",
                QStringLiteral(
                    "SELECT CASE WHEN EXISTS (SELECT 1 FROM %1 WHERE (%2) AND NOT (%3)) THEN %4 ELSE 0 END")
                    .arg(table, Conditions(unique, QStringLiteral(" OR ")), keyMatch,
                         QString::number(exists))));
        }
        // Key columns are not set, because their placeholders select the row; a change cannot give
        // a row a new key.
        QStringList sets;
        for (const QString &c : others)
            sets << QStringLiteral("%1 = :%1").arg(c);
        // Without other columns the SET list would be empty and the statement invalid, so the
        // change then consists of its checks.
        if (!sets.isEmpty())
            steps.append(Step("exec", QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                          .arg(table, sets.join(QStringLiteral(", ")), keyMatch)));
        procedures->append(
            QJsonObject{{QStringLiteral("name"), entry.value(QStringLiteral("change")).toString()},
                        {QStringLiteral("params"), params(key, columns)},
                        {QStringLiteral("steps"), steps}});
    }
    if (entry.contains(QStringLiteral("delete"))) {
        procedures->append(QJsonObject{
            {QStringLiteral("name"), entry.value(QStringLiteral("delete")).toString()},
            {QStringLiteral("params"), key},
            {QStringLiteral("steps"),
             QJsonArray{Step("check", missingCheck),
                        Step("exec", QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, keyMatch))}}});
    }
    return true;
}

} // namespace

bool ExpandCatalogueProcedures(const QJsonArray &entries, QJsonArray *procedures, QString *error)
{
    for (const QJsonValue &v : entries) {
        const QJsonObject entry = v.toObject();
        if (entry.contains(QStringLiteral("table"))) {
            if (!ExpandTable(entry, procedures, error))
                return false;
            continue;
        }
        QJsonObject plain = entry;
        QJsonArray steps;
        for (const QJsonValue &sv : entry.value(QStringLiteral("steps")).toArray()) {
            QJsonObject step = sv.toObject();
            // Each member of a step is taken as SQL whatever its name, so a number or an object in
            // a step fails the whole expansion.
            for (auto it = step.begin(); it != step.end(); ++it) {
                const QJsonValue sql = CatalogueSql(it.value());
                if (sql.isNull()) {
                    *error =
                        QStringLiteral("procedure %1: a step's SQL is neither a text nor an array of lines")
                            .arg(entry.value(QStringLiteral("name")).toString());
                    return false;
                }
                it.value() = sql;
            }
            steps.append(step);
        }
        plain.insert(QStringLiteral("steps"), steps);
        procedures->append(plain);
    }
    return true;
}
