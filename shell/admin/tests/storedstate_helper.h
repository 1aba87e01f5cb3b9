// What the servers' database holds, read as a whole: for tests that compare it before and after what a
// window did, or that check a row of a table left the servers as it found them.
#pragma once

#include "shell/admin/tests/adminstart_helper.h"

#include <QList>
#include <QString>
#include <QStringList>

// What the servers' database holds: the row count of every table ("table=count" each) and, when asked,
// every row of every table ("table: row|row|..." each, the rows in order).
struct TStored
{
    QStringList Counts;
    QStringList Contents;
};

// Reads what the servers' database holds, each part in one query over the tables by name; the queries are
// made again whenever the database's schema version tells of another schema. What was read is given again
// while nothing was committed since: SQLite's data version (on the test's own connection) changes with
// every commit of another connection, as the servers' threads each have theirs, and the count of the
// changes made on the test's own connection with each of its own.
class TStoredReader
{
public:
    TStored Read(const TAdminStartBed &Bed, bool Contents)
    {
        const QString state = Bed.Value(QStringLiteral(
            "SELECT (SELECT data_version FROM pragma_data_version()) || '/' || total_changes() || '/' || "
            "(SELECT schema_version FROM pragma_schema_version())"));
        if (!state.isEmpty() && state == FState && (FRead.Contents.size() > 0 || !Contents))
            return {FRead.Counts, Contents ? FRead.Contents : QStringList()};
        if (const QString version = state.section(QLatin1Char('/'), 2); version != FSchemaVersion) {
            FSchemaVersion = version;
            MakeQueries(Bed);
        }
        FState = state;
        FRead = {};
        if (FCounts.isEmpty())
            return {};
        FRead = {Bed.Column(FCounts), Contents ? Bed.Column(FContents) : QStringList()};
        return FRead;
    }

private:
    void MakeQueries(const TAdminStartBed &Bed)
    {
        QStringList tables;
        QList<QStringList> columns;
        for (const QString &row : Bed.Column(QStringLiteral(
                 "SELECT m.name || char(9) || p.name FROM sqlite_master m, pragma_table_info(m.name) p "
                 "WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite_%' ORDER BY m.name, p.cid"))) {
            const QString table = row.section(QLatin1Char('\t'), 0, 0);
            if (tables.isEmpty() || tables.last() != table) {
                tables << table;
                columns.append(QStringList());
            }
            columns.last() << QStringLiteral("quote(\"%1\")").arg(row.section(QLatin1Char('\t'), 1));
        }
        QStringList counts, contents;
        for (qsizetype i = 0; i < tables.size(); ++i) {
            counts << QStringLiteral("SELECT '%1=' || count(*) FROM \"%1\"").arg(tables.at(i));
            contents << QStringLiteral("SELECT '%1: ' || COALESCE((SELECT group_concat(r, '|') FROM (SELECT %2 AS r "
                                       "FROM \"%1\" ORDER BY 1)), '')")
                            .arg(tables.at(i), columns.at(i).join(QStringLiteral(" || ',' || ")));
        }
        FCounts = counts.join(QStringLiteral(" UNION ALL "));
        FContents = contents.join(QStringLiteral(" UNION ALL "));
    }

    QString FSchemaVersion;
    QString FCounts, FContents;
    // The state of the database at the last read, and what was read.
    QString FState;
    TStored FRead;
};
