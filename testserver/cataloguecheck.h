// Checks of the catalogue files as a whole, for the test that guards them:
// every table and seed statement runs on a fresh database, the stored rows pass the client's own
// parsers, every step
// prepares, the parameters a procedure declares are the ones its statements
// use, every result code it can give has a text in the client's error-text
// tables where the client has texts for the operation, the application
// server's signatures fit their procedures, and every procedure or method
// the client code names at its call sites is served by some catalogue.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct TCatalogueProblem
{
    QString Where; // catalogue file, procedure or source file
    QString Text;
};

// Loads the catalogue files (in any order; all into one fresh database) and checks them.
QList<TCatalogueProblem> CheckCatalogueFiles(const QStringList &files);

class TSpHost;
// The rows the files stored, read with the client's own parsers: every skill combination (a column
// skill_comb of any table) must parse.
QList<TCatalogueProblem> CheckStoredValues(TSpHost &host);

// The procedure and method names the client code under these folders calls (each with the file and
// line that names it first), from its call sites (recursively; tests/ folders left out).
struct TClientCall
{
    QString Name;
    QString Where;
    bool AppServer = false; // a method or provider of the application server
};
QList<TClientCall> ClientCalls(const QStringList &sourceDirs);

// The client calls that no catalogue file serves (nor the application server itself).
QList<TCatalogueProblem> CheckClientCalls(const QStringList &sourceDirs, const QStringList &files);

// The result codes a procedure's check steps can end a call with (the literals after THEN and ELSE
// that are not 0).
QList<int> CheckCodes(const QString &checkSql);
