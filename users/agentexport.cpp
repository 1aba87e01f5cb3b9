/*
 * Builds the user export as lists of lines in memory and writes them as tab separated text, with
 * quoting helpers that keep a spreadsheet from reading a cell as a formula. WriteAgentExport
 * gathers the lines of the main file and of each block's own file, and AgentExportWriteFile joins,
 * encodes and writes them. Captions, block names and main cells are escaped here. The Fields and
 * Lists of a row go out as they come, so whoever fills them must have escaped them. A block and
 * its entries in Fields and Lists belong together by index.
 */
#include "agentexport.h"

#include "base/textutils.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString kAgentExportTab = QStringLiteral("\t");
const QString kAgentExportEol = QStringLiteral("\r\n");

// AgentExportText and AgentImportText both ask this, so a character added here is prefixed by the
// one and stripped by the other.
bool AgentExportIsFormulaStart(QChar C)
{
    return C == QLatin1Char('=') || C == QLatin1Char('+') || C == QLatin1Char('-') || C == QLatin1Char('@') ||
           C == QLatin1Char('\t') || C == QLatin1Char('\r');
}

// The five lines every file begins with.
QStringList AgentExportHead(const TAgentExport &E, const QString &FileName)
{
    // Only the name without its directory is written, so a separate file names itself in its first
    // line.
    return {AgentExportText(QFileInfo(FileName).fileName()), AgentExportText(E.ExportTime),
            QStringLiteral("Organisation area: ") + AgentExportQuoted(E.AreaName),
            QStringLiteral("Subarea: ") + AgentExportQuoted(E.SubAreaName),
            QStringLiteral("Access role: ") + AgentExportQuoted(E.RoleFilter)};
}

QStringList AgentExportMainCells(const TAgentExportRow &Row)
{
    QStringList cells;
    for (const QString &c : Row.Main)
        cells << AgentExportText(c);
    return cells;
}

bool AgentExportWriteFile(const QString &FileName, const QStringList &Lines, int CodePage, QString *Error)
{
    QFile file(FileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (Error)
            *Error = QStringLiteral("Cannot create file %1. %2").arg(FileName, file.errorString());
        return false;
    }
    QString text;
    for (const QString &line : Lines)
        text += line + kAgentExportEol;
    // The text is encoded before the write, so the size checked below is that of the encoded
    // bytes, not of the characters.
    const QByteArray bytes = TextToCodePage(text, CodePage);
    // QFile buffers, so a full disk may show only at the flush; without it the failure would go
    // unreported.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        if (Error)
            *Error = QStringLiteral("Cannot write file %1. %2").arg(FileName, file.errorString());
        return false;
    }
    return true;
}

} // namespace

bool AgentExportIsNumber(const QString &Text)
{
    // "12", "+3.", ".5" and "1e-4" match; "-", "." and "1,5" do not.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    return !Text.isEmpty() && number.match(Text).hasMatch();
}

QString AgentExportText(const QString &Text)
{
    // Numbers are exempt, so "-5" stays a number while "-abc" becomes "'-abc".
    if (!Text.isEmpty() && AgentExportIsFormulaStart(Text.at(0)) && !AgentExportIsNumber(Text))
        return QLatin1Char('\'') + Text;
    return Text;
}

QString AgentExportQuoted(const QString &Text)
{
    // "007" becomes ="007", and so does a number of 16 characters; one of 15 that begins with "1"
    // stays plain. A number-like text holds no quotation mark, so nothing has to be doubled
    // inside.
    if (AgentExportIsNumber(Text) && (Text.startsWith(QLatin1Char('0')) || Text.size() > 15))
        return QStringLiteral("=\"") + Text + QLatin1Char('"');
    return AgentExportText(Text);
}

QString AgentExportPairs(const QList<QPair<QString, QString>> &Pairs)
{
    QStringList items;
    for (const auto &[name, value] : Pairs) {
        QString pair = name + QLatin1Char('=') + value;
        if (pair.contains(QLatin1Char(',')) || pair.contains(QLatin1Char('"')))
            pair = QLatin1Char('"') + pair.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
        items << pair;
    }
    // Only the first character of the joined text can start a formula, so the check comes after
    // the join.
    return AgentExportText(items.join(QLatin1Char(',')));
}

QString AgentImportText(const QString &Field)
{
    // "'=x" gives "=x", while "'abc" keeps its apostrophe because the export did not add it.
    if (Field.size() >= 2 && Field.at(0) == QLatin1Char('\'') && AgentExportIsFormulaStart(Field.at(1)))
        return Field.mid(1);
    return Field;
}

QString AgentExportFileName(const QString &FileName, const QString &Suffix)
{
    if (Suffix.isEmpty())
        return FileName;
    const QFileInfo info(FileName);
    const QString ext = info.suffix();
    // QFileInfo gives "." as the path of a bare name; the test keeps "users.csv" from turning into
    // "./users_groups.csv".
    const QString dir = info.path() == QLatin1String(".") && !FileName.startsWith(QLatin1String("./"))
                            ? QString()
                            : info.path() + QLatin1Char('/');
    return dir + info.completeBaseName() + Suffix + (ext.isEmpty() ? QString() : QLatin1Char('.') + ext);
}

bool WriteAgentExport(const TAgentExport &E, const QString &FileName, QString *Error)
{
    // The main file.
    QStringList lines = AgentExportHead(E, FileName);
    bool labels = false;
    // One empty cell per main caption puts a block's name above its first item column. With 3
    // captions and a block of 2 items the line is three empty cells, the name and one more empty
    // cell, so labelLine and captions must grow by the same number.
    QStringList labelLine(E.MainCaptions.size(), QString());
    QStringList captions;
    for (const QString &c : E.MainCaptions)
        captions << AgentExportText(c);
    for (const TAgentExportBlock &b : E.Blocks) {
        if (b.Mode == aemColumns) {
            labels = true;
            for (int i = 0; i < b.Items.size(); ++i)
                labelLine << (i == 0 ? AgentExportText(b.Name) : QString());
            for (const QString &item : b.Items)
                captions << AgentExportText(item);
        } else if (b.Mode == aemList) {
            labelLine << QString();
            captions << AgentExportText(b.Name);
        }
    }
    if (labels)
        lines << labelLine.join(kAgentExportTab);
    lines << captions.join(kAgentExportTab);
    for (const TAgentExportRow &row : E.Rows) {
        QStringList cells = AgentExportMainCells(row);
        for (int i = 0; i < E.Blocks.size(); ++i) {
            const TAgentExportBlock &b = E.Blocks.at(i);
            // value(i) is an empty list for a row without that entry and adds no cell, which moves
            // later blocks to the left. A row therefore needs one field per item of the block.
            if (b.Mode == aemColumns)
                cells << row.Fields.value(i);
            else if (b.Mode == aemList)
                cells << row.Lists.value(i).join(QLatin1Char(','));
        }
        lines << cells.join(kAgentExportTab);
    }
    if (!AgentExportWriteFile(FileName, lines, E.CodePage, Error))
        return false;
    // A separate file per block in mode 3.
    for (int i = 0; i < E.Blocks.size(); ++i) {
        const TAgentExportBlock &b = E.Blocks.at(i);
        if (b.Mode != aemFile)
            continue;
        const QString name = AgentExportFileName(FileName, b.Suffix);
        QStringList file = AgentExportHead(E, name);
        QStringList head;
        for (const QString &c : E.MainCaptions)
            head << AgentExportText(c);
        for (const QString &item : b.Items)
            head << (b.QuoteItemsInFile ? AgentExportQuoted(item) : AgentExportText(item));
        file << head.join(kAgentExportTab);
        for (const TAgentExportRow &row : E.Rows)
            file << (AgentExportMainCells(row) + row.Fields.value(i)).join(kAgentExportTab);
        // The first failure ends the export; the files written before it stay on the disk.
        if (!AgentExportWriteFile(name, file, E.CodePage, Error))
            return false;
    }
    return true;
}
