// Reading .xlsx workbooks: the shared strings, the date styles and the sheets, whole or converted to
// text as they are read.

#include "workbook.h"
#include "workbookplainsheet.h"
#include "workbookreading.h"
#include "workbookxlsxpackage.h"

#include "base/datetime.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>

using namespace WorkbookDetail;

namespace WorkbookDetail {

// Each start element of an XML text in document order, with the reader.
template <typename F> bool ForEachElement(QXmlStreamReader &xml, F &&onStart)
{
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            onStart();
        }
    }
    // A false result comes after onStart has already run for the elements before the error, so a
    // caller must not use what it gathered until it has seen true.
    return !xml.hasError();
}

// Text of an element with "_xHHHH_" escapes resolved (as the format writes
// characters that XML cannot hold).
QString UnescapeOoxml(const QString &text)
{
    if (!text.contains(QLatin1String("_x"))) {
        return text;
    }
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The test on i + 6 keeps the closing underscore inside the text, so a cut-off escape at
        // the end is copied as it stands. For "_x0009_" the size is 7 and i + 6 is 6, the digits
        // "0009" give a tab, and i moves on past all seven characters.
        if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
            bool ok = false;
            const uint code = text.mid(i + 2, 4).toUInt(&ok, 16);
            // Digits that are not hexadecimal make this no escape: the underscore is copied below
            // and the scan goes on with the next character.
            if (ok) {
                out += QChar(char16_t(code));
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The text of a string item (<si> or <is>) the reader stands on: its <t>
// elements, phonetic runs left out. Leaves the reader at the item's end.
// The text of a string item (<si>, <is>) whose start was read. Beyond maxChars characters (escapes
// unfolded) the rest is not gathered: the text given is longer than maxChars and is refused by the caller.
QString ReadStringItem(QXmlStreamReader &xml, qint64 maxChars)
{
    QString text;
    // Counts the elements still open, the item itself included, so the loop ends when the item's
    // own end brings it to 0.
    int depth = 1;
    int phonetic = 0;
    // An escape (_x0009_) takes seven characters for one.
    const qint64 maxRaw = maxChars * 7;
    // The length is tested on the raw text because unescaping comes last. With maxChars 10 the
    // loop stops above 70 raw characters, and 71 of them unfold to at least 11, so a text cut
    // short here is still longer than the bound. In that case the reader is left inside the item,
    // not at its end.
    while (depth > 0 && !xml.atEnd() && text.size() <= maxRaw) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            if (xml.name() == QLatin1String("rPh")) {
                ++phonetic;
            } else if (xml.name() == QLatin1String("t")) {
                const QString t = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                // readElementText has already read the end of the <t>, so the loop will not meet
                // it. Without this step the count would stay one too high and the reading would
                // run past the item.
                --depth;
                // The text of a phonetic run has to be read to move the reader on, but it is a
                // reading aid to the words and not part of them, so it is dropped.
                if (phonetic == 0) {
                    text += t;
                }
            }
        } else if (xml.isEndElement()) {
            --depth;
            if (xml.name() == QLatin1String("rPh")) {
                --phonetic;
            }
        }
    }
    return UnescapeOoxml(text);
}

bool IsDateFormatCode(QString code)
{
    // Drop quoted literals, escaped characters and bracketed parts other than elapsed times.
    QString plain;
    bool elapsed = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"') {
            const qsizetype end = code.indexOf(u'"', i + 1);
            // Without a closing quote the rest of the code counts as literal and the loop ends.
            i = end < 0 ? code.size() : end;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            // Each of these marks takes the character after it as its argument, so the d in 0\d
            // must not be seen as a day.
            ++i;
        } else if (c == u'[') {
            const qsizetype end = code.indexOf(u']', i + 1);
            const QString inner = code.mid(i + 1, (end < 0 ? code.size() : end) - i - 1).toLower();
            // The test for empty is needed because a count of 0 equals a size of 0, and "[]" would
            // pass for an elapsed time. [h] and [mm] pass, since one letter fills the brackets,
            // while [Red] does not and is dropped.
            if (!inner.isEmpty() && (inner.count(u'h') == inner.size() || inner.count(u'm') == inner.size() ||
                                     inner.count(u's') == inner.size())) {
                elapsed = true;
            }
            i = end < 0 ? code.size() : end;
        } else {
            plain += c.toLower();
        }
    }
    if (elapsed) {
        return true;
    }
    // General is a number format even when other letters stand beside it, so this is asked before
    // the search for date letters.
    if (plain.contains(QLatin1String("general"))) {
        return false;
    }
    for (const QChar c : plain) {
        if (c == u'd' || c == u'm' || c == u'y' || c == u'h' || c == u's') {
            return true;
        }
    }
    return false;
}

bool IsBuiltInDateFormat(int id)
{
    // These formats are known by their id alone, so no format code is needed to decide. Id 14
    // gives true and id 2 gives false. ReadDateStyles asks here only for ids that the styles part
    // does not define itself.
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

// For each cell style index: whether its number format shows a date.
QList<bool> ReadDateStyles(const QByteArray &bytes)
{
    QHash<int, bool> customDate;
    QList<bool> styles;
    QXmlStreamReader xml(bytes);
    // The <xf> element also occurs in lists outside <cellXfs>, such as the one for named styles. A
    // cell's style number counts only the entries of <cellXfs>, so taking any others would shift
    // the index of every style after them.
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("numFmt")) {
                const auto attrs = xml.attributes();
                const int id = attrs.value(QLatin1String("numFmtId")).toInt();
                customDate.insert(id, IsDateFormatCode(attrs.value(QLatin1String("formatCode")).toString()));
            } else if (name == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (inCellXfs && name == QLatin1String("xf")) {
                const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
                // A format defined in the part goes before the built-in meaning of its id. This
                // relies on the <numFmt> elements coming before <cellXfs>, as the format orders
                // them. An <xf> without an id reads as 0, which is no built-in date.
                styles.append(customDate.contains(id) ? customDate.value(id) : IsBuiltInDateFormat(id));
                // Bounds the list for a part with endless styles. A cell whose style lies beyond
                // the list is later taken as a plain number.
                if (styles.size() > 65536) {
                    break;
                }
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    return styles;
}

// "B12" -> row 11, column 1 (0-based); false for anything else.
bool ParseCellReference(QStringView ref, int &row, int &col)
{
    // The form writers give (ASCII letters, then up to seven digits) read at once; anything else below.
    {
        qsizetype i = 0;
        int column = 0;
        auto letter = [&](qsizetype k) {
            return (ref[k] >= u'A' && ref[k] <= u'Z') || (ref[k] >= u'a' && ref[k] <= u'z');
        };
        while (i < ref.size() && i < 3 && letter(i)) {
            // Base 26 with A as 1: setting bit 0x20 makes the letter lower case, so b and B both
            // give 2. "AB" becomes 1 * 26 + 2 = 28, which is stored as column 27.
            column = column * 26 + ((ref[i].unicode() | 0x20) - u'a' + 1);
            ++i;
        }
        const qsizetype letters = i;
        int r = 0;
        // Seven digits give at most 9999999, so the sum cannot overflow an int. An eighth digit
        // stays unread, the test for the end of the text fails, and the general reading below
        // takes over.
        while (i < ref.size() && i - letters < 7 && ref[i] >= u'0' && ref[i] <= u'9') {
            r = r * 10 + (ref[i].unicode() - u'0');
            ++i;
        }
        // The whole text must be used up and both parts present. row and col are written only on
        // success, so a refused reference leaves them as they were.
        if (letters > 0 && i > letters && i == ref.size() && column <= MaxSheetColumns && r >= 1 &&
            r <= MaxSheetRows) {
            row = r - 1;
            col = column - 1;
            return true;
        }
    }
    qsizetype i = 0;
    while (i < ref.size() && ref[i].isLetter()) {
        ++i;
    }
    const int column = ColumnNumber(ref.left(i).toString());
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    // The column has no upper bound here. ReadSheetCells tests it against MaxSheetColumns after
    // the call, together with columns that were counted and not given.
    if (column < 1 || !ok || r < 1 || r > MaxSheetRows) {
        return false;
    }
    row = r - 1;
    col = column - 1;
    return true;
}

// A cell from its parts as the sheet gives them: its type ("t"), style ("s"), the text of its value
// (<v>) and of its inline string (<is>), each with whether it was there; false with the reason when the
// cell is not valid.
bool CellOfParts(QStringView type, int style, const QString &value, bool hasValue, const QString &inlineText,
                 bool hasInline, const TSharedStrings &sharedStrings, const QList<bool> &dateStyles,
                 bool date1904,
                 qint64 maxCellChars, TWorkbookCell &cell, QString &error)
{
    // Lengths are tested before the type is looked at, which also refuses an inline string that
    // ReadStringItem cut short. Shared strings need no test here because they were bounded when
    // they were read.
    if (value.size() > maxCellChars || inlineText.size() > maxCellChars) {
        error = CellTooLong(maxCellChars);
        return false;
    }
    if (type == QLatin1String("inlineStr")) {
        if (hasInline) {
            cell.Type = wcText;
            // An inline string without its <is> leaves the cell as it was passed in, like a cell
            // with no value.
            cell.Text = inlineText;
        }
    } else if (!hasValue) {
        // A cell with a style only, or a formula without a cached value.
    } else if (type == QLatin1String("s")) {
        bool ok = false;
        const int index = value.trimmed().toInt(&ok);
        // The index comes from the file, so it is tested against the strings that were read. In a
        // workbook without a shared strings part every such cell is refused here.
        if (!ok || index < 0 || index >= sharedStrings.size()) {
            error = QStringLiteral("The shared string %1 does not exist").arg(value);
            return false;
        }
        cell.Type = wcText;
        cell.Text = sharedStrings[index];
    } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
        cell.Type = type == QLatin1String("e") ? wcError : wcText;
        cell.Text = UnescapeOoxml(value);
    } else if (type == QLatin1String("b")) {
        cell.Type = wcBoolean;
        cell.Value = value.trimmed() == QLatin1String("1") ? 1 : 0;
    } else if (type == QLatin1String("d")) {
        const QDateTime dt = QDateTime::fromString(value.trimmed(), Qt::ISODateWithMs);
        if (dt.isValid()) {
            cell.Type = wcDate;
            cell.Value = QDateTimeToDateTime(dt);
        } else {
            // A date that cannot be read is kept as the text it was given, so nothing is lost and
            // the sheet is not refused.
            cell.Type = wcText;
            cell.Text = value;
        }
    } else {
        // Numbers come here, both with type "n" and with no type at all. What is not a number, an
        // empty <v> included, is kept as text.
        bool ok = false;
        const double number = value.trimmed().toDouble(&ok);
        if (!ok) {
            cell.Type = wcText;
            // The style decides whether the number is a date. A style outside the list, as when
            // the styles part is missing, gives a plain number.
            cell.Text = value;
        } else if (style >= 0 && style < dateStyles.size() && dateStyles[style]) {
            cell.Type = wcDate;
            // Workbooks on the 1904 system count days from 1 January 1904, which is day 1462 of
            // the usual count. Day 0 there becomes 1462, and day 10 becomes 1472. Values of type
            // "d" carry a calendar date and take no such shift.
            cell.Value = date1904 ? number + 1462 : number;
        } else {
            cell.Type = wcNumber;
            cell.Value = number;
        }
    }
    return true;
}

// The cells of a sheet's XML handed to Put(row, col, cell, error) in the order they come; false with the
// reason when a cell is not valid or Put refuses one (Put gives the reason).
template <typename PutCell>
bool ReadSheetCells(QXmlStreamReader &xml, const TSharedStrings &sharedStrings, const QList<bool> &dateStyles,
                    bool date1904, qint64 maxCellChars, QString &error, PutCell &&put)
{
    // Both start one before the first place, because rows and cells may leave out their reference
    // and are then counted on from the last one. After <row r="5"> the row is 4 and the column -1;
    // a cell without a reference gets column 0, a cell D5 gets column 3, and a next one without a
    // reference column 4.
    int row = -1;
    int col = -1;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            continue;
        }
        if (xml.name() == QLatin1String("row")) {
            const auto r = xml.attributes().value(QLatin1String("r"));
            bool ok = false;
            const int number = r.toInt(&ok);
            if (r.isEmpty()) {
                ++row;
            } else if (ok && number >= 1 && number <= MaxSheetRows) {
                row = number - 1;
            } else {
                error = QStringLiteral("The row number %1 is not valid").arg(r.toString());
                return false;
            }
            col = -1;
            continue;
        }
        if (xml.name() != QLatin1String("c")) {
            continue;
        }
        // A cell that comes before any <row> is put in the first row.
        if (row < 0) {
            row = 0;
        }
        const auto attrs = xml.attributes();
        const auto ref = attrs.value(QLatin1String("r"));
        if (ref.isEmpty()) {
            ++col;
        } else {
            int r = 0;
            if (!ParseCellReference(ref, r, col)) {
                error = QStringLiteral("The cell reference %1 is not valid").arg(ref.toString());
                return false;
            }
            // The cell's own reference goes before the number of its <row>, and cells after it
            // without a reference follow it in that row.
            row = r;
        }
        if (col >= MaxSheetColumns) {
            error = QStringLiteral("The sheet has too many columns");
            return false;
        }
        const QString type = attrs.value(QLatin1String("t")).toString();
        const int style = attrs.value(QLatin1String("s")).toInt();
        QString value;
        // Kept apart from the text, since an empty <v> gives an empty text cell while a missing
        // one gives a cell without a value.
        bool hasValue = false;
        QString inlineText;
        bool hasInline = false;
        // The cell's children: <v>, <is>, <f> and extensions.
        int depth = 1;
        // Each branch below reads a child up to its own end, so the next end seen here is that of
        // the cell. The exception is an inline string cut short for its length: the loop then
        // stops at an inner end, but CellOfParts refuses that text and the sheet is read no
        // further.
        while (depth > 0 && !xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                if (xml.name() == QLatin1String("v")) {
                    value = xml.readElementText(QXmlStreamReader::SkipChildElements);
                    hasValue = true;
                } else if (xml.name() == QLatin1String("is")) {
                    inlineText = ReadStringItem(xml, maxCellChars);
                    hasInline = true;
                } else {
                    // Formulas are passed over here: the cell takes the result stored in its <v>,
                    // and nothing is calculated.
                    xml.skipCurrentElement();
                }
            } else if (xml.isEndElement()) {
                --depth;
            }
        }
        TWorkbookCell cell;
        if (!CellOfParts(type, style, value, hasValue, inlineText, hasInline, sharedStrings, dateStyles, date1904,
                         maxCellChars, cell, error)) {
            return false;
        }
        if (!put(row, col, cell, error)) {
            return false;
        }
    }
    // Also reached when the XML breaks off, since the loop ends at an error too. The caller has to
    // ask xml.hasError() before it trusts the cells it was handed.
    return true;
}

} // namespace WorkbookDetail

namespace {

bool ReadSheet(const QByteArray &bytes, const TSharedStrings &sharedStrings, const QList<bool> &dateStyles,
               bool date1904, TWorkbookSheet &sheet, qint64 &cellBudget, qint64 maxCellChars, QString &error)
{
    TSheetBuilder builder(sheet, cellBudget);
    QXmlStreamReader xml(bytes);
    if (!ReadSheetCells(xml, sharedStrings, dateStyles, date1904, maxCellChars, error,
                        [&builder](int row, int col, const TWorkbookCell &cell, QString &why) {
                            if (!builder.Put(row, col, cell)) {
                                why = QStringLiteral("The workbook has too many cells");
                                return false;
                            }
                            return true;
                        })) {
        return false;
    }
    // Asked before Finish, so a sheet whose XML breaks off midway is refused and not completed
    // from the cells read so far.
    if (xml.hasError()) {
        error = QStringLiteral("The sheet %1 is not valid: %2").arg(sheet.Name, xml.errorString());
        return false;
    }
    builder.Finish();
    return true;
}

} // namespace

// Reads a sheet's part as it likes instead of building the sheet: false with the reason.
using TXlsxSheetStream =
    std::function<bool(TPackage &package, const QString &part, const QString &name,
                       const TSharedStrings &shared,
                       const QList<bool> &dateStyles, bool date1904, qint64 &budget, QString &error)>;

// Finds the workbook part, lists its sheets, reads shared strings and date styles, and only then
// the sheets, whose cells point into both by index. With a stream given, each sheet goes to it and
// book stays empty; without one the sheets are built into book. A negative onlySheet takes all
// sheets.
static bool ReadXlsxPackage(TPackage &package, TWorkbookData &book, QString *error,
                            const TWorkbookLimits &limits, int onlySheet, const TXlsxSheetStream &stream)
{
    book.Sheets.clear();
    if (!package.IsOpen()) {
        return SetError(error, QStringLiteral("The file is not an Open XML workbook"));
    }
    QString why;
    // The workbook part, from the package relationships.
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    // A failure here is not reported: the usual path stays in workbookPart, and the read below
    // gives the reason if that part is not there either.
    const auto rootRels = ReadRelationships(package, QStringLiteral("_rels/.rels"), why);
    for (const TRelationship &rel : rootRels) {
        if (rel.Type.endsWith(QLatin1String("/officeDocument"))) {
            workbookPart = ResolveTarget(QString(), rel.Target);
            break;
        }
    }
    QByteArray bytes;
    if (!package.Read(workbookPart, bytes, why)) {
        return SetError(error, why);
    }
    const QString folder = PartFolder(workbookPart);
    // For "xl/workbook.xml" the folder is "xl/" and the relationships are in
    // "xl/_rels/workbook.xml.rels".
    const QString relsPart =
        folder + QStringLiteral("_rels/") + workbookPart.mid(folder.size()) + QStringLiteral(".rels");
    // The earlier call may have left a reason behind, and the test below takes any text in why as
    // a failure of this one.
    why.clear();
    const auto rels = ReadRelationships(package, relsPart, why);
    if (!why.isEmpty()) {
        return SetError(error, why);
    }

    struct TSheetRef
    {
        QString Name;
        QString Part;
    };
    QList<TSheetRef> sheetRefs;
    bool date1904 = false;
    {
        QXmlStreamReader xml(bytes);
        const bool ok = ForEachElement(xml, [&] {
            const auto attrs = xml.attributes();
            if (xml.name() == QLatin1String("workbookPr")) {
                const auto v = attrs.value(QLatin1String("date1904"));
                date1904 = v == QLatin1String("1") || v == QLatin1String("true");
            } else if (xml.name() == QLatin1String("sheet")) {
                QString id;
                // The relationship id is written with a namespace prefix, usually r:id, and the
                // prefix is free to differ. Comparing the local name finds it under any prefix and
                // does not confuse it with sheetId.
                for (const auto &a : attrs) {
                    if (a.name() == QLatin1String("id")) {
                        id = a.value().toString();
                    }
                }
                const auto rel = rels.constFind(id);
                // Chart sheets and others that are not worksheets are left out, so onlySheet
                // counts worksheets only. With a chart as the second tab, index 1 is the third
                // tab.
                if (rel != rels.constEnd() && rel->Type.endsWith(QLatin1String("/worksheet"))) {
                    sheetRefs.append(
                        {attrs.value(QLatin1String("name")).toString(), ResolveTarget(folder, rel->Target)});
                }
            }
        });
        if (!ok) {
            return SetError(error,
                            QStringLiteral("The workbook part is not valid: %1").arg(xml.errorString()));
        }
    }
    if (sheetRefs.isEmpty()) {
        return SetError(error, QStringLiteral("The workbook has no sheet"));
    }
    if (onlySheet >= 0) {
        if (onlySheet >= sheetRefs.size()) {
            return SetError(
                error, QStringLiteral("The workbook has no sheet %1").arg(QString::number(onlySheet + 1)));
        }
        sheetRefs = {sheetRefs[onlySheet]};
    }

    QString sharedPart = folder + QStringLiteral("sharedStrings.xml");
    QString stylesPart = folder + QStringLiteral("styles.xml");
    for (const TRelationship &rel : rels) {
        if (rel.Type.endsWith(QLatin1String("/sharedStrings"))) {
            sharedPart = ResolveTarget(folder, rel.Target);
        } else if (rel.Type.endsWith(QLatin1String("/styles"))) {
            stylesPart = ResolveTarget(folder, rel.Target);
        }
    }

    qint64 budget = limits.MaxCells;
    // The shared strings read as they are decompressed (a missing part has none): neither the part nor
    // a text beyond a cell's bound is held.
    TSharedStrings shared;
    {
        TPartDevice device(package, sharedPart);
        QString missing;
        // A part that cannot be started counts as missing and leaves the list empty without an
        // error; the reason in missing is not used.
        if (device.Start(missing)) {
            // Set before the XML reader takes its first byte, since the reader holds a whole run
            // of text before ReadStringItem can measure it.
            device.BoundRuns(MaxRunBytes(limits.MaxCellChars), CellTooLong(limits.MaxCellChars));
            QXmlStreamReader xml(&device);
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == QLatin1String("si")) {
                    const QString text = ReadStringItem(xml, limits.MaxCellChars);
                    if (text.size() > limits.MaxCellChars) {
                        return SetError(error, CellTooLong(limits.MaxCellChars));
                    }
                    // The count of strings is bounded by the number of cells allowed: with a limit
                    // of 3 the fourth string brings the budget to -1 and is refused.
                    if (--budget < 0 || !shared.Append(text)) {
                        return SetError(error, QStringLiteral("The workbook has too many strings"));
                    }
                }
            }
            // When the device stops early the XML reader sees only a text cut off and complains of
            // that. The device's own reason is the true cause, so it is asked first.
            if (!device.Finish() || (xml.hasError() && !device.Failure().isEmpty())) {
                return SetError(error, device.Failure());
            }
            if (xml.hasError()) {
                return SetError(
                    error, QStringLiteral("The shared strings are not valid: %1").arg(xml.errorString()));
            }
        }
    }
    // Strings do not use up the allowance for cells. From here one budget runs on through all the
    // sheets, so the limit holds for the workbook and not for each sheet.
    budget = limits.MaxCells;
    QList<bool> dateStyles;
    // A workbook without styles is still read; its date style list stays empty and its dates come
    // out as numbers.
    if (package.Read(stylesPart, bytes, why)) {
        dateStyles = ReadDateStyles(bytes);
    }

    for (const TSheetRef &ref : sheetRefs) {
        if (stream) {
            // Lets go of the last part read, so it is not held in memory while the sheet is
            // streamed.
            bytes.clear();
            if (!stream(package, ref.Part, ref.Name, shared, dateStyles, date1904, budget, why)) {
                return SetError(error, why);
            }
            continue;
        }
        TWorkbookSheet sheet;
        sheet.Name = ref.Name;
        if (!package.Read(ref.Part, bytes, why)) {
            // Sheets already read are dropped, so a failed reading never leaves a part of the
            // workbook in book.
            book.Sheets.clear();
            return SetError(error, why);
        }
        // The XML reader gathers a text whole: none is let grow beyond what a cell takes.
        if (LongestRun(bytes) > MaxRunBytes(limits.MaxCellChars)) {
            book.Sheets.clear();
            return SetError(error, CellTooLong(limits.MaxCellChars));
        }
        if (!ReadSheet(bytes, shared, dateStyles, date1904, sheet, budget, limits.MaxCellChars, why)) {
            book.Sheets.clear();
            return SetError(error, why);
        }
        book.Sheets.append(std::move(sheet));
    }
    return true;
}

bool ReadXlsxWorkbook(const QByteArray &data, TWorkbookData &book, QString *error,
                      const TWorkbookLimits &limits, int onlySheet)
{
    TPackage package(data, limits.MaxPartBytes);
    return ReadXlsxPackage(package, book, error, limits, onlySheet, {});
}

namespace WorkbookDetail {

// The conversion of an .xlsx sheet as it is read (see TRowStreamer); NotStreamed, with the target as it
// was, for a file that is no .xlsx package or a sheet whose rows are not in order.
TStreamed StreamXlsxSheet(const QString &source, QIODevice &target, const QString &delimiter,
                          const TWorkbookLimits &limits, qint64 maxRecords, int sheetIndex,
                          const TWorkbookTextForm &form, QString &why)
{
    auto *file = qobject_cast<QFileDevice *>(&target);
    if (!file || file->isSequential()) {
        return TStreamed::NotStreamed; // a target that cannot be emptied again
    }
    QFile in(source);
    // Peeking leaves the read position at the start for the package. "PK" are the first two bytes
    // of a ZIP file, which every .xlsx package is.
    if (!in.open(QIODevice::ReadOnly) || !in.peek(2).startsWith("PK") || in.size() > limits.MaxPartBytes ||
        in.isSequential()) {
        return TStreamed::NotStreamed;
    }
    // The package is read from its file as its parts are read.
    TPackage fromFile(in, limits.MaxPartBytes);
    // Taken before the byte order mark is written, so that going back to this place removes the
    // mark as well.
    const qint64 start = target.pos();
    if (target.write("\xEF\xBB\xBF", 3) != 3) {
        why = QStringLiteral("Cannot write the converted text: %1").arg(target.errorString());
        return TStreamed::Failed;
    }
    bool outOfOrder = false;
    bool any = false;
    TWorkbookData book;
    const bool ok = ReadXlsxPackage(
        fromFile, book, &why, limits, sheetIndex,
        [&](TPackage &package, const QString &part, const QString &name, const TSharedStrings &shared,
            const QList<bool> &dateStyles, bool date1904, qint64 &budget, QString &error) {
            any = true;
            // The sheet's bytes read directly where they take the plain form; else again from its start
            // with the XML reader.
            const qint64 sheetStart = target.pos();
            // The first attempt may have counted cells before it gives up. Without putting the
            // budget back, the second reading would count the same cells again and could refuse a
            // sheet that is within the limit.
            const qint64 budgetAtStart = budget;
            {
                // This scope ends the first device and row writer before the target is cut back
                // and the part is opened a second time.
                TPartDevice device(package, part, limits.MaxStreamedPartBytes());
                if (!device.Start(error)) {
                    return false;
                }
                TRowStreamer rows(target, delimiter, limits, maxRecords, budget, form);
                rows.SheetName = name;
                TPlainSheetReader plain(device);
                switch (plain.ReadCells(shared, dateStyles, date1904, limits.MaxCellChars, error,
                                        [&rows](int row, int col, const TWorkbookCell &cell, QString &e) {
                                            return rows.Put(row, col, cell, e);
                                        })) {
                case TPlainSheetReader::Read:
                    // The part is checked to its end before the rows are completed, so a damaged
                    // part fails even when all its cells could be read.
                    if (!device.Finish()) {
                        error = device.Failure();
                        return false;
                    }
                    return rows.Finish(error);
                case TPlainSheetReader::Refused:
                    // Rows out of order are the one refusal that is not final: the flag makes the
                    // end of StreamXlsxSheet empty the target and return NotStreamed.
                    outOfOrder = rows.OutOfOrder;
                    return false;
                case TPlainSheetReader::PartFailed:
                    device.Finish();
                    error = device.Failure();
                    return false;
                // The sheet is not in the plain form. Leaving the switch goes on to the XML reader
                // below, which starts the part afresh.
                case TPlainSheetReader::Unread:
                    break;
                }
            }
            error.clear();
            budget = budgetAtStart;
            // Goes back to where this sheet began and not to start, so the byte order mark and any
            // sheet written before it stay.
            if (!file->resize(sheetStart) || !target.seek(sheetStart)) {
                error = QStringLiteral("Cannot write the converted text: %1").arg(target.errorString());
                return false;
            }
            TPartDevice device(package, part, limits.MaxStreamedPartBytes());
            if (!device.Start(error)) {
                return false;
            }
            // The XML reader gathers a text whole: none is let grow beyond what a cell takes.
            device.BoundRuns(MaxRunBytes(limits.MaxCellChars), CellTooLong(limits.MaxCellChars));
            TRowStreamer rows(target, delimiter, limits, maxRecords, budget, form);
            rows.SheetName = name;
            QXmlStreamReader xml(&device);
            const bool read = ReadSheetCells(xml, shared, dateStyles, date1904, limits.MaxCellChars, error,
                                             [&rows](int row, int col, const TWorkbookCell &cell,
                                                     QString &e) { return rows.Put(row, col, cell, e); });
            if (!read) {
                outOfOrder = rows.OutOfOrder;
                return false;
            }
            if (!device.Finish() || (xml.hasError() && !device.Failure().isEmpty())) {
                error = device.Failure();
                return false;
            }
            // ReadSheetCells also returns true on broken XML, so this is where a malformed sheet
            // is caught before its rows are completed.
            if (xml.hasError()) {
                error = QStringLiteral("The sheet %1 is not valid: %2").arg(name, xml.errorString());
                return false;
            }
            return rows.Finish(error);
        });
    if (ok && any) {
        return TStreamed::Done;
    }
    // why may already hold the text of the refusal here, so the caller should go by the returned
    // value and not by whether why is empty.
    if (ok || outOfOrder) {
        // No sheet (the whole reading says why) or rows out of order: the target emptied again.
        if (!file->resize(start) || !target.seek(start)) {
            why = QStringLiteral("Cannot write the converted text: %1").arg(target.errorString());
            return TStreamed::Failed;
        }
        return TStreamed::NotStreamed;
    }
    // why holds the reason, and the target keeps what was written up to the failure.
    return TStreamed::Failed;
}

} // namespace WorkbookDetail
