#pragma once

// The fast reader of a sheet's XML in the plain form writers give, which hands on the same cells as the
// XML reader of the .xlsx reader (workbookxlsx.cpp) and gives up on anything else.

#include "workbookreading.h"
#include "workbookxlsxpackage.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <string>
#include <vector>

namespace WorkbookDetail {

// The cell helpers of the .xlsx reader that this reader uses too.
// Text of an element with "_xHHHH_" escapes resolved (as the format writes
// characters that XML cannot hold).
QString UnescapeOoxml(const QString &text);
// "B12" -> row 11, column 1 (0-based); false for anything else.
bool ParseCellReference(QStringView ref, int &row, int &col);
// A cell from its parts as the sheet gives them: its type ("t"), style ("s"), the text of its value
// (<v>) and of its inline string (<is>), each with whether it was there; false with the reason when the
// cell is not valid.
bool CellOfParts(QStringView type, int style, const QString &value, bool hasValue, const QString &inlineText,
                 bool hasInline, const TSharedStrings &sharedStrings, const QList<bool> &dateStyles,
                 bool date1904,
                 qint64 maxCellChars, TWorkbookCell &cell, QString &error);

// A sheet's XML read straight from its bytes, for the form writers give: ASCII text without entity or
// character references, CDATA, comments, a DTD or processing instructions (the declaration aside),
// element names without a prefix. Anything else, and anything not well-formed, makes it give up
// (Unread) and the caller reads the sheet again with QXmlStreamReader, which reads all of XML and says
// what is wrong. Hands Put the same cells, in the same order, as ReadSheetCells.
class TPlainSheetReader
{
public:
    enum TResult { Read, Refused, Unread, PartFailed };

    explicit TPlainSheetReader(TPartDevice &device) : FDevice(device) {}

    // Unread where the part itself failed (damaged, too large) is PartFailed: the XML reader would fail
    // there too, with the part's own failure (TPartDevice::Failure).
    template <typename PutCell>
    TResult ReadCells(const TSharedStrings &sharedStrings, const QList<bool> &dateStyles, bool date1904,
                      qint64 maxCellChars, QString &error, PutCell &&put)
    {
        const TResult result = ReadCellsOf(sharedStrings, dateStyles, date1904, maxCellChars, error, put);
        return result == Unread && FHitEnd && !FDevice.Failure().isEmpty() ? PartFailed : result;
    }

private:
    enum TToken { tkStart, tkEnd, tkText, tkFinished, tkBad };
    struct TAttr
    {
        qsizetype Name = 0, NameSize = 0, Value = 0, ValueSize = 0;
    };
    // A short ASCII text as UTF-16 without an allocation.
    struct TShortText
    {
        char16_t Data[64];
        qsizetype Size = 0;
        QString Long;
        QStringView View() const { return Long.isNull() ? QStringView(Data, Size) : QStringView(Long); }
    };

    static constexpr qsizetype kChunk = 1 << 16;
    static constexpr qsizetype kMaxToken = 1 << 20;

    bool Fill()
    {
        if (FEnd || FBuf.size() - FTokenStart > kMaxToken) {
            return false;
        }
        const qsizetype had = FBuf.size();
        FBuf.resize(had + kChunk);
        const qint64 got = FDevice.read(FBuf.data() + had, kChunk);
        FBuf.resize(had + std::max<qint64>(got, 0));
        if (got <= 0) {
            FEnd = true;
        }
        return got > 0;
    }
    // The byte at I, reading more as needed; -1 at the part's end.
    int At(qsizetype I)
    {
        if (I < FBuf.size()) [[likely]] {
            return static_cast<unsigned char>(FBuf.constData()[I]);
        }
        return AtEnd(I);
    }
    Q_NEVER_INLINE int AtEnd(qsizetype I)
    {
        while (I >= FBuf.size()) {
            if (!Fill()) {
                FHitEnd = true;
                return -1;
            }
        }
        return static_cast<unsigned char>(FBuf.constData()[I]);
    }
    static bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool IsNameStart(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
    static bool IsNameChar(int c)
    {
        return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
    }
    // Bytes that may stand anywhere this reader reads: printable ASCII, tab and line feed.
    static bool IsPlain(int c) { return (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n'; }
    QByteArrayView View(qsizetype From, qsizetype Size) const { return QByteArrayView(FBuf.constData() + From, Size); }
    QByteArrayView Name() const { return View(FName, FNameSize); }
    // Bytes compared without a call: the names this reader looks for are short.
    static bool Same(const char *Data, qsizetype Size, QByteArrayView Other)
    {
        if (Size != Other.size()) {
            return false;
        }
        for (qsizetype i = 0; i < Size; ++i) {
            if (Data[i] != Other.data()[i]) {
                return false;
            }
        }
        return true;
    }
    bool NameIs(QByteArrayView Other) const { return Same(FBuf.constData() + FName, FNameSize, Other); }
    // The value of the attribute without a prefix of that name; null when it has none.
    bool Attr(QByteArrayView Name, QByteArrayView &Value) const
    {
        for (const TAttr &a : FAttrs) {
            if (Same(FBuf.constData() + a.Name, a.NameSize, Name)) {
                Value = View(a.Value, a.ValueSize);
                return true;
            }
        }
        return false;
    }
    static void SetText(TShortText &Text, QByteArrayView Bytes)
    {
        if (Bytes.size() <= qsizetype(std::size(Text.Data))) {
            for (qsizetype i = 0; i < Bytes.size(); ++i) {
                Text.Data[i] = char16_t(static_cast<unsigned char>(Bytes[i]));
            }
            Text.Size = Bytes.size();
            Text.Long = QString();
        } else {
            Text.Long = QString::fromLatin1(Bytes.data(), Bytes.size());
        }
    }
    // A name from I on ([A-Za-z_][A-Za-z0-9._-]*, and one ":" when Prefixed may be); its end, -1 if none.
    qsizetype NameEnd(qsizetype I, qsizetype End, bool Prefixed, qsizetype &Colon) const
    {
        Colon = -1;
        if (I >= End || !IsNameStart(static_cast<unsigned char>(FBuf.at(I)))) {
            return -1;
        }
        ++I;
        while (I < End) {
            const int c = static_cast<unsigned char>(FBuf.at(I));
            if (c == ':' && Prefixed && Colon < 0 && I + 1 < End &&
                IsNameStart(static_cast<unsigned char>(FBuf.at(I + 1)))) {
                Colon = I;
                I += 2;
                continue;
            }
            if (!IsNameChar(c)) {
                break;
            }
            ++I;
        }
        return I;
    }
    bool Declared(QByteArrayView Prefix) const
    {
        if (Prefix == "xml") {
            return true;
        }
        return std::any_of(FPrefixes.begin(), FPrefixes.end(),
                           [&](const std::string &p) { return QByteArrayView(p.data(), qsizetype(p.size())) == Prefix; });
    }
    template <typename PutCell>
    TResult ReadCellsOf(const TSharedStrings &sharedStrings, const QList<bool> &dateStyles, bool date1904,
                        qint64 maxCellChars, QString &error, PutCell &put);
    TToken Next();
    TToken Tag();
    // The text of an element up to its end (its start read); false when it holds anything but text or
    // more than MaxChars characters (the XML reader then says what is wrong).
    bool ElementText(QString &Text, qint64 MaxChars);
    // Past the end of an element whose start was read.
    bool SkipElement();

    TPartDevice &FDevice;
    bool FHitEnd = false;
    QByteArray FBuf;
    qsizetype FPos = 0;
    qsizetype FTokenStart = 0;
    bool FEnd = false;
    bool FRootSeen = false;
    // The last token: a start tag's name and attributes, whether it closed itself; a text's bytes.
    qsizetype FName = 0, FNameSize = 0;
    std::vector<TAttr> FAttrs;
    bool FSelfClosing = false;
    qsizetype FText = 0, FTextSize = 0;
    std::vector<std::string> FStack;
    std::vector<std::size_t> FScopes; // FPrefixes' size before each open element
    std::vector<std::string> FPrefixes;
};

template <typename PutCell>
TPlainSheetReader::TResult TPlainSheetReader::ReadCellsOf(const TSharedStrings &sharedStrings,
                                                        const QList<bool> &dateStyles, bool date1904,
                                                        qint64 maxCellChars, QString &error, PutCell &put)
{
    int row = -1;
    int col = -1;
    // A cell's text as it stands, escapes (_x0009_, seven characters for one) not yet unfolded.
    const qint64 maxRaw = maxCellChars * 7;
    TShortText ref, type, style;
    QString value, inlineText;
    for (;;) {
        const TToken token = Next();
        if (token == tkFinished) {
            return Read;
        }
        if (token == tkBad) {
            return Unread;
        }
        if (token != tkStart) {
            continue;
        }
        QByteArrayView v;
        if (NameIs("row")) {
            const QString r = Attr("r", v) ? QString::fromLatin1(v.data(), v.size()) : QString();
            bool ok = false;
            const int number = r.toInt(&ok);
            if (r.isEmpty()) {
                ++row;
            } else if (ok && number >= 1 && number <= MaxSheetRows) {
                row = number - 1;
            } else {
                error = QStringLiteral("The row number %1 is not valid").arg(r);
                return Refused;
            }
            col = -1;
            continue;
        }
        if (!NameIs("c")) {
            continue;
        }
        if (row < 0) {
            row = 0;
        }
        SetText(ref, Attr("r", v) ? v : QByteArrayView());
        SetText(type, Attr("t", v) ? v : QByteArrayView());
        SetText(style, Attr("s", v) ? v : QByteArrayView());
        if (ref.View().isEmpty()) {
            ++col;
        } else {
            int r = 0;
            if (!ParseCellReference(ref.View(), r, col)) {
                error = QStringLiteral("The cell reference %1 is not valid").arg(ref.View().toString());
                return Refused;
            }
            row = r;
        }
        if (col >= MaxSheetColumns) {
            error = QStringLiteral("The sheet has too many columns");
            return Refused;
        }
        value.clear();
        inlineText.clear();
        bool hasValue = false;
        bool hasInline = false;
        // The cell's children: <v>, <is>, <f> and extensions.
        bool open = !FSelfClosing;
        while (open) {
            switch (Next()) {
            case tkStart:
                if (NameIs("v")) {
                    if (!ElementText(value, maxRaw)) {
                        return Unread;
                    }
                    hasValue = true;
                } else if (NameIs("is")) {
                    // The inline string: the texts of its <t> elements (no phonetic runs here).
                    QString text, piece;
                    for (int depth = FSelfClosing ? 0 : 1; depth > 0;) {
                        const TToken t = Next();
                        if (t == tkStart && NameIs("t")) {
                            if (!ElementText(piece, maxRaw) || text.size() + piece.size() > maxRaw) {
                                return Unread;
                            }
                            text += piece;
                        } else if (t == tkStart && NameIs("rPh")) {
                            return Unread;
                        } else if (t == tkStart) {
                            depth += FSelfClosing ? 0 : 1;
                        } else if (t == tkEnd) {
                            --depth;
                        } else if (t != tkText) {
                            return Unread;
                        }
                    }
                    inlineText = UnescapeOoxml(text);
                    hasInline = true;
                } else if (!SkipElement()) {
                    return Unread;
                }
                break;
            case tkEnd:
                open = false;
                break;
            case tkText:
                break;
            default:
                return Unread;
            }
        }
        TWorkbookCell cell;
        if (!CellOfParts(type.View(), style.View().toInt(), value, hasValue, inlineText, hasInline, sharedStrings,
                         dateStyles, date1904, maxCellChars, cell, error) ||
            !put(row, col, cell, error)) {
            return Refused;
        }
    }
}

} // namespace WorkbookDetail
