// The export of user accounts: a main file of the shown users with up to four blocks of extra data
// (sub areas, groups, skills, other data), each as one column per item, as one list column, in a
// separate file with its suffix, or left out. Tab separated, CR LF, in the program's ANSI code page.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

enum TAgentExportMode { aemSkip = 0, aemColumns = 1, aemList = 2, aemFile = 3 };

struct TAgentExportBlock
{
    QString Name;   // "Subareas", "Groups", "Skills", "Other configurations"
    QString Suffix; // "_subareas" ...
    int Mode = aemSkip;
    QStringList Items;
    // The item names of a separate file by the spreadsheet rule (sub areas, groups, skills).
    bool QuoteItemsInFile = true;
};

// One user: the main cells, and per block the fields of mode 1 (one per item, already in their
// written form) and the entries of mode 2 (joined by ",").
struct TAgentExportRow
{
    QStringList Main;
    QList<QStringList> Fields;
    QList<QStringList> Lists;
};

struct TAgentExport
{
    QString ExportTime;
    QString AreaName, SubAreaName, RoleFilter;
    QStringList MainCaptions;
    QList<TAgentExportBlock> Blocks;
    QList<TAgentExportRow> Rows;
    int CodePage = 0; // 0: the program's ANSI code page
};

// A text that reads as a number: decimal or floating-point notation.
bool AgentExportIsNumber(const QString &Text);
// A text that is not a number and begins with "=", "+", "-", "@", a tab or a carriage return gets a
// leading apostrophe, so that a spreadsheet never takes it for a formula.
QString AgentExportText(const QString &Text);
// The spreadsheet rule: a number-like text that begins with "0" or is longer than 15 characters is
// written as ="text"; other texts as AgentExportText.
QString AgentExportQuoted(const QString &Text);
// Pairs "name=value" joined by ","; a pair with "," or a double quotation mark is enclosed in double
// quotation marks with the inner ones doubled.
QString AgentExportPairs(const QList<QPair<QString, QString>> &Pairs);
// The import's reading of an exported text: the one apostrophe AgentExportText put before a formula
// character is taken away.
QString AgentImportText(const QString &Field);
// The name of a block's separate file: the suffix before the extension.
QString AgentExportFileName(const QString &FileName, const QString &Suffix);

// Writes the main file, then the separate file of every block in mode 3. False with Error when a file
// cannot be created or written.
bool WriteAgentExport(const TAgentExport &Export, const QString &FileName, QString *Error);
