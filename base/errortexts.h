// Texts of the result codes of the server operations: for each operation
// name (case-insensitive), the texts of its codes 1, 2, 3 and so on. The
// registry is filled from the built-in tables on first use.
#pragma once

#include <QString>
#include <QStringList>

// The message of a server result code; never fails.
QString ErrorCodeText(const QString &procName, int code);

// Adds an operation with its texts (the first for code 1). Registering a name
// that is present throws ERQException "Error codes for %s already exist.
// Duplicates not allowed.".
void RegisterErrorTexts(const QString &procName, const QStringList &texts);
void AddErrorTexts(const QString &procName, const QStringList &texts);
// RegisterErrorTexts for each name, each with its own copy of the texts.
void RegisterErrorTextsFor(const QStringList &procNames, const QStringList &texts);
// Sets the text of one code, adding the operation and empty texts as needed.
void SetErrorText(const QString &procName, int code, const QString &text);

// Whether an operation is registered, and its texts (for tools and tests).
bool HasErrorTexts(const QString &procName);
QStringList ErrorTextsOf(const QString &procName);
// The highest code with a text place (0 when none), and the text of one code (empty when it has none).
int ErrorTextCount(const QString &procName);
QString ErrorTextOf(const QString &procName, int code);
int ErrorTextOperationCount();
// The registered operation names, in lower case, sorted.
QStringList ErrorTextOperations();
