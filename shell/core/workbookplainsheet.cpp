// The plain reader's scanning of tags, texts and elements.

#include "workbookplainsheet.h"

using namespace WorkbookDetail;

namespace WorkbookDetail {

// Gives one token per call: a run of text, or whatever Tag makes of a "<". FName, FText and the
// entries of FAttrs are offsets into FBuf, good only until the next call, which may shift the
// buffer.
TPlainSheetReader::TToken TPlainSheetReader::Next()
{
    // The shift is made between tokens, and only after more than kChunk used bytes, so that the
    // bytes left are not moved for every token.
    if (FPos > kChunk) {
        FBuf.remove(0, FPos);
        FPos = 0;
    }
    // Fill measures the token's length from here against kMaxToken, so this is set before At may
    // read on.
    FTokenStart = FPos;
    const int c = At(FPos);
    if (c < 0) {
        return FRootSeen && FStack.empty() ? tkFinished : tkBad;
    }
    if (c == '<') {
        return Tag();
    }
    // Text up to the next tag: outside the root only blanks.
    qsizetype i = FPos;
    for (;;) {
        const int b = At(i);
        if (b < 0 || b == '<') {
            // At also gives -1 when a run outgrows kMaxToken. The part so far is then returned,
            // and the next call goes on with the rest as another tkText.
            break;
        }
        // A CR is kept here (blanks between tags); a text that is read bails on it (line ends are normalized).
        if ((!IsPlain(b) && b != '\r') || b == '&' || b == ']' || (FStack.empty() && !IsSpace(b))) {
            // A "]" could belong to "]]>", which XML bars from text, so even "a[1]" is left to the
            // XML reader.
            return tkBad;
        }
        ++i;
    }
    FText = FPos;
    FTextSize = i - FPos;
    FPos = i;
    return tkText;
}

// Starts with FPos on the "<". A start or end tag is first read up to its ">", so the parsing
// after that can index FBuf directly, without At.
TPlainSheetReader::TToken TPlainSheetReader::Tag()
{
    const int c = At(FPos + 1);
    if (c == '?') {
        // The declaration, only at the start: ASCII, UTF-8 if it names an encoding.
        if (FPos != 0 || FRootSeen) {
            // FPos is 0 again after Next drops used bytes, so FRootSeen is asked as well.
            return tkBad;
        }
        qsizetype i = FPos + 2;
        while (!(At(i) == '?' && At(i + 1) == '>')) {
            if (At(i) < 0 || !IsPlain(At(i))) {
                return tkBad;
            }
            ++i;
        }
        const QByteArray decl = View(FPos, i - FPos).toByteArray().toLower();
        // The blank after "xml" keeps out other instructions, such as xml-stylesheet.
        if (!decl.startsWith("<?xml ") ||
            (decl.contains("encoding") && !decl.contains("\"utf-8\"") && !decl.contains("'utf-8'"))) {
            return tkBad;
        }
        FPos = i + 2;
        // The declaration gives no token of its own; the caller gets the one after it.
        return Next();
    }
    if (c == '!' || c < 0) {
        return tkBad;
    }
    // The whole tag: up to the ">" outside quotes.
    qsizetype end = FPos + 1;
    // Holds the quote character that is open, or 0: in "it's > 1" neither the apostrophe nor the
    // ">" ends anything.
    int quote = 0;
    for (;;) {
        const int b = At(end);
        if (b < 0 || !IsPlain(b) || b == '&') {
            return tkBad;
        }
        if (quote) {
            if (b == quote) {
                quote = 0;
            } else if (b == '<' || b == '\t' || b == '\n') {
                return tkBad; // not allowed, or changed by the attribute value's normalization
            }
        } else if (b == '"' || b == '\'') {
            quote = b;
        } else if (b == '>') {
            break;
        } else if (b == '<') {
            return tkBad;
        }
        ++end;
    }
    FPos = end + 1;
    qsizetype colon = -1;
    if (c == '/') {
        const qsizetype nameEnd = NameEnd(FTokenStart + 2, end, false, colon);
        if (nameEnd < 0 || FStack.empty()) {
            return tkBad;
        }
        for (qsizetype i = nameEnd; i < end; ++i) {
            if (!IsSpace(static_cast<unsigned char>(FBuf.at(i)))) {
                return tkBad;
            }
        }
        const QByteArrayView name = View(FTokenStart + 2, nameEnd - FTokenStart - 2);
        if (!Same(FStack.back().data(), qsizetype(FStack.back().size()), name)) {
            return tkBad;
        }
        FStack.pop_back();
        // Drops the prefixes this element declared, back to the count noted at its start tag.
        FPrefixes.resize(FScopes.back());
        FScopes.pop_back();
        FName = FTokenStart + 2;
        FNameSize = name.size();
        return tkEnd;
    }
    if (FStack.empty() && FRootSeen) {
        return tkBad; // a second root
    }
    // With prefixes not allowed, the name in x:c ends at the colon; the attribute loop then finds
    // no blank there and gives up.
    const qsizetype nameEnd = NameEnd(FTokenStart + 1, end, false, colon);
    if (nameEnd < 0) {
        return tkBad;
    }
    FName = FTokenStart + 1;
    FNameSize = nameEnd - FName;
    FSelfClosing = FBuf.at(end - 1) == '/';
    const qsizetype attrsEnd = FSelfClosing ? end - 1 : end;
    FAttrs.clear();
    // Taken before the attributes are read, since their declarations are added to FPrefixes.
    const std::size_t scope = FPrefixes.size();
    std::vector<qsizetype> prefixed; // attributes with a prefix: checked once every declaration is known
    qsizetype i = nameEnd;
    for (;;) {
        const qsizetype blanks = i;
        while (i < attrsEnd && IsSpace(static_cast<unsigned char>(FBuf.at(i)))) {
            ++i;
        }
        if (i >= attrsEnd) {
            break;
        }
        if (i == blanks) {
            return tkBad;
        }
        TAttr a;
        a.Name = i;
        i = NameEnd(i, attrsEnd, true, colon);
        if (i < 0) {
            return tkBad;
        }
        a.NameSize = i - a.Name;
        while (i < attrsEnd && IsSpace(static_cast<unsigned char>(FBuf.at(i)))) {
            ++i;
        }
        if (i >= attrsEnd || FBuf.at(i) != '=') {
            return tkBad;
        }
        ++i;
        while (i < attrsEnd && IsSpace(static_cast<unsigned char>(FBuf.at(i)))) {
            ++i;
        }
        if (i >= attrsEnd || (FBuf.at(i) != '"' && FBuf.at(i) != '\'')) {
            return tkBad;
        }
        const char q = FBuf.at(i);
        a.Value = ++i;
        while (i < attrsEnd && FBuf.at(i) != q) {
            ++i;
        }
        if (i >= attrsEnd) {
            return tkBad;
        }
        a.ValueSize = i - a.Value;
        ++i;
        const QByteArrayView name = View(a.Name, a.NameSize);
        for (const TAttr &other : FAttrs) {
            if (Same(FBuf.constData() + other.Name, other.NameSize, name)) {
                return tkBad; // an attribute twice
            }
        }
        if (colon >= 0) {
            const QByteArrayView prefix = View(a.Name, colon - a.Name);
            if (prefix == "xmlns") {
                const QByteArrayView declared = View(colon + 1, a.Name + a.NameSize - colon - 1);
                if (a.ValueSize == 0 || declared == "xml" || declared == "xmlns") {
                    return tkBad;
                }
                // Copied, as the declaration outlives this token's bytes in FBuf.
                FPrefixes.emplace_back(declared.data(), std::size_t(declared.size()));
            } else {
                // The index that a gets when it is appended below.
                prefixed.push_back(qsizetype(FAttrs.size()));
            }
        }
        FAttrs.push_back(a);
    }
    // Every prefix declared; no two prefixed attributes of one local name (they may name one namespace).
    for (std::size_t k = 0; k < prefixed.size(); ++k) {
        const TAttr &a = FAttrs[std::size_t(prefixed[k])];
        const QByteArrayView name = View(a.Name, a.NameSize);
        const qsizetype at = name.indexOf(':');
        if (!Declared(name.first(at))) {
            return tkBad;
        }
        for (const TAttr &other : FAttrs) {
            const QByteArrayView otherName = View(other.Name, other.NameSize);
            const qsizetype otherAt = otherName.indexOf(':');
            // Without a colon otherAt is -1 and sliced(0) is the whole name; the test of otherAt
            // then lets id stand beside r:id, as an unprefixed attribute is in no namespace.
            if (&other != &a && otherName.sliced(otherAt + 1) == name.sliced(at + 1) && otherAt >= 0 &&
                otherName.first(otherAt) != "xmlns") {
                return tkBad;
            }
        }
    }
    FRootSeen = true;
    // No tkEnd follows a self-closing tag, so its prefixes go at once and nothing is pushed;
    // FStack and FScopes grow and shrink together.
    if (FSelfClosing) {
        FPrefixes.resize(scope);
    } else {
        FStack.emplace_back(FBuf.constData() + FName, std::size_t(FNameSize));
        FScopes.push_back(scope);
    }
    return tkStart;
}

// Must follow directly on the element's tkStart, as FSelfClosing still speaks of that tag. Text
// may come in several pieces, so it is appended.
bool TPlainSheetReader::ElementText(QString &Text, qint64 MaxChars)
{
    Text.clear();
    if (FSelfClosing) {
        return true;
    }
    for (;;) {
        switch (Next()) {
        case tkText:
            // The bytes are ASCII, so FTextSize counts characters too.
            if (View(FText, FTextSize).contains('\r') || Text.size() + FTextSize > MaxChars) {
                return false;
            }
            Text += QLatin1String(FBuf.constData() + FText, FTextSize);
            break;
        case tkEnd:
            // This is the element's own end, since a child's start has already returned false.
            return true;
        default:
            return false;
        }
    }
}

bool TPlainSheetReader::SkipElement()
{
    if (FSelfClosing) {
        return true;
    }
    // Counts open elements: a child with an end tag takes depth from 1 to 2 and back, a
    // self-closing one leaves it at 1, and the element's own end makes it 0.
    for (int depth = 1; depth > 0;) {
        switch (Next()) {
        case tkStart:
            if (!FSelfClosing) {
                ++depth;
            }
            break;
        case tkEnd:
            --depth;
            break;
        case tkText:
            break;
        default:
            return false;
        }
    }
    return true;
}

} // namespace WorkbookDetail
