/*
 * Packs the texts of one import record into a single heap block and reads them back by field index
 * or tag. SplitImportLineInPlace cuts a line into fields that point into the line where they can,
 * and TImportRecordText::Assign turns tagged fields into a header, a table of places and the
 * characters. The readers go through Place and Slice, and Fields turns a block back into Assign's
 * input so that a record can be changed. The keys of pairs live outside the blocks, in one table
 * for the whole process behind a mutex.
 */
#include "importrecordtext.h"

#include <QHash>
#include <QMutex>
#include <QStringList>

#include <cstdlib>
#include <cstring>
#include <new>

// --- Keys of pairs ---

namespace {

struct TKeyTable
{
    // Guards both containers, which must change together: Texts[n] is the key with number n, and
    // Numbers leads from the key back to n.
    QMutex Lock;
    QStringList Texts;
    QHash<QString, quint16> Numbers;
};

TKeyTable &Keys()
{
    static TKeyTable table;
    return table;
}

bool IsFieldBlank(QChar c)
{
    // Covers tabs and the other control characters below the blank, but not a no-break space
    // (160).
    return c.unicode() <= 32;
}

} // namespace

quint16 ImportField::KeyNumber(const QString &Key)
{
    TKeyTable &t = Keys();
    QMutexLocker lock(&t.Lock);
    const auto it = t.Numbers.constFind(Key);
    if (it != t.Numbers.cend())
        return it.value();
    // The table holds every key ever met: a handful of keys in practice, and the last one shared by any
    // more than fit.
    const auto n = static_cast<quint16>(std::min<qsizetype>(t.Texts.size(), 0xFFFF - Pair));
    // The key is new and gets the next free index. The cap of 65519 keeps Pair + n within a 16-bit
    // tag: 16 + 65519 = 65535.
    if (n == t.Texts.size()) {
        t.Texts << Key;
        t.Numbers.insert(Key, n);
    }
    return n;
}

QString ImportField::KeyText(quint16 Number)
{
    TKeyTable &t = Keys();
    QMutexLocker lock(&t.Lock);
    // A number that was never given out yields an empty string.
    return t.Texts.value(Number);
}

// --- The block ---

struct TImportRecordText::THeader
{
    // Characters of the text, of the line at its start, fields.
    quint32 Size;
    quint32 LineSize;
    quint16 Count;
    // The text in UTF-16 (else Latin-1); the places in 32 bits each (else 16).
    quint8 WideText;
    quint8 WidePlaces;
};

namespace {

// Two 32-bit sizes, a 16-bit count and two flag bytes: 4 + 4 + 2 + 1 + 1. Assign checks the sum
// against the struct at compile time.
constexpr std::size_t kHeader = 12;

std::size_t PlaceBytes(bool Wide)
{
    return Wide ? 3 * sizeof(quint32) : 3 * sizeof(quint16);
}

bool IsLatin1(QStringView Text)
{
    for (const QChar c : Text)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

} // namespace

void TImportRecordText::TFree::operator()(void *P) const
{
    // The block comes from malloc, so it must go back through free and not through delete.
    std::free(P);
}

const TImportRecordText::THeader *TImportRecordText::Header() const
{
    return static_cast<const THeader *>(FBlock.get());
}

void TImportRecordText::Assign(QStringView Line, const std::vector<TImportFieldText> &Fields)
{
    static_assert(sizeof(THeader) == kHeader);
    // The first pass measures what the second one writes. Both must skip the same fields, or the
    // places would not fill the table exactly and the text would start elsewhere than Slice looks
    // for it.
    qsizetype size = Line.size();
    bool latin = IsLatin1(Line);
    int count = 0;
    for (const TImportFieldText &f : Fields) {
        // An empty field is no field but for a pair (its key counts).
        if (f.Tag < ImportField::Pair && (f.Own.isNull() ? f.Length : f.Own.size()) == 0)
            continue;
        ++count;
        if (!f.Own.isNull()) {
            size += f.Own.size();
            latin = latin && IsLatin1(f.Own);
        }
    }
    // No offset or length exceeds the whole text, so its size decides the width of the places. A
    // line of 20 characters and an own text of 5 make 25, which is narrow; with two fields the
    // block takes 12 + 2 * 6 + 25 = 49 bytes in Latin-1 and 74 in UTF-16.
    const bool widePlaces = size > 0xFFFF;
    const std::size_t places = PlaceBytes(widePlaces) * std::size_t(count);
    const std::size_t charBytes = latin ? 1 : 2;
    void *block = std::malloc(kHeader + places + std::size_t(size) * charBytes);
    if (!block)
        throw std::bad_alloc();
    // The old block is released only after the allocation succeeded, so a bad_alloc leaves the
    // record as it was.
    FBlock.reset(block);
    auto *h = static_cast<THeader *>(block);
    h->Size = quint32(size);
    h->LineSize = quint32(Line.size());
    h->Count = quint16(count);
    h->WideText = latin ? 0 : 1;
    h->WidePlaces = widePlaces ? 1 : 0;
    char *placeAt = static_cast<char *>(block) + kHeader;
    char *text = placeAt + places;
    const auto put = [&](qsizetype At, QStringView Chars) {
        if (latin) {
            char *to = text + At;
            for (const QChar c : Chars)
                *to++ = char(c.unicode());
        } else {
            std::memcpy(text + At * 2, Chars.utf16(), std::size_t(Chars.size()) * 2);
        }
    };
    put(0, Line);
    // Own texts follow the line in field order; this is the offset of the next one.
    qsizetype own = Line.size();
    for (const TImportFieldText &f : Fields) {
        qsizetype from = f.From, length = f.Length;
        if (!f.Own.isNull()) {
            from = own;
            length = f.Own.size();
            put(own, f.Own);
            own += length;
        }
        if (f.Tag < ImportField::Pair && length == 0)
            continue;
        if (widePlaces) {
            const quint32 v[3] = {quint32(from), quint32(length), f.Tag};
            std::memcpy(placeAt, v, sizeof v);
        } else {
            const quint16 v[3] = {quint16(from), quint16(length), f.Tag};
            std::memcpy(placeAt, v, sizeof v);
        }
        placeAt += PlaceBytes(widePlaces);
    }
}

int TImportRecordText::Count() const
{
    return FBlock ? Header()->Count : 0;
}

// Index must lie in 0 to Count() - 1, which also implies that there is a block.
void TImportRecordText::Place(int Index, qsizetype &From, qsizetype &Length, quint16 &Tag) const
{
    const THeader *h = Header();
    const char *at =
        reinterpret_cast<const char *>(h) + kHeader + PlaceBytes(h->WidePlaces) * std::size_t(Index);
    if (h->WidePlaces) {
        quint32 v[3];
        std::memcpy(v, at, sizeof v);
        From = v[0];
        Length = v[1];
        Tag = quint16(v[2]);
    } else {
        quint16 v[3];
        std::memcpy(v, at, sizeof v);
        From = v[0];
        Length = v[1];
        Tag = v[2];
    }
}

QString TImportRecordText::Slice(qsizetype From, qsizetype Length) const
{
    const THeader *h = Header();
    // A record without a block and a field without characters both read as a null string.
    if (!h || Length <= 0)
        return QString();
    const char *text = reinterpret_cast<const char *>(h) + kHeader + PlaceBytes(h->WidePlaces) * h->Count;
    if (!h->WideText)
        return QString::fromLatin1(text + From, Length);
    QString s(Length, Qt::Uninitialized);
    std::memcpy(s.data(), text + From * 2, std::size_t(Length) * 2);
    return s;
}

quint16 TImportRecordText::Tag(int Index) const
{
    qsizetype from = 0, length = 0;
    quint16 tag = 0;
    Place(Index, from, length, tag);
    return tag;
}

QString TImportRecordText::Text(int Index) const
{
    qsizetype from = 0, length = 0;
    quint16 tag = 0;
    Place(Index, from, length, tag);
    return Slice(from, length);
}

int TImportRecordText::Find(quint16 Tag) const
{
    for (int i = 0; i < Count(); ++i)
        if (this->Tag(i) == Tag)
            return i;
    return -1;
}

QString TImportRecordText::Line() const
{
    return FBlock ? Slice(0, Header()->LineSize) : QString();
}

std::vector<TImportFieldText> TImportRecordText::Fields() const
{
    std::vector<TImportFieldText> fields;
    const qsizetype line = FBlock ? Header()->LineSize : 0;
    for (int i = 0; i < Count(); ++i) {
        TImportFieldText f;
        Place(i, f.From, f.Length, f.Tag);
        // Own texts start where the line ends, so one that has characters always reaches past it:
        // with a line of 20, an own text at 20 of length 5 ends at 25. Assign then takes Own and
        // ignores From and Length.
        if (f.From + f.Length > line)
            f.Own = Slice(f.From, f.Length);
        fields.push_back(std::move(f));
    }
    return fields;
}

// --- Splitting a line ---

std::vector<TImportFieldText> SplitImportLineInPlace(QStringView Line, QChar Delimiter, qsizetype Keep,
                                                     qsizetype *Count)
{
    std::vector<TImportFieldText> fields;
    qsizetype counted = 0;
    const qsizetype n = Line.size();
    if (n == 0) {
        if (Count)
            *Count = 0;
        return fields;
    }
    qsizetype i = 0;
    for (;;) {
        const qsizetype start = i;
        // The fields after the kept ones are passed over and counted, their text neither copied nor kept.
        const bool keep = Keep < 0 || counted < Keep;
        ++counted;
        TImportFieldText f;
        // A quote opens a quoted field only as its very first character. With a blank before it
        // the field is read as plain text and a delimiter inside the quotes splits it.
        if (i < n && Line[i] == u'"') {
            // Quoted: the characters as they are read (doubled quotes, text after the closing quote).
            QString buffer;
            qsizetype read = 0;
            const auto take = [&](QChar C) {
                ++read;
                if (keep)
                    buffer += C;
            };
            bool inQuotes = true;
            // Delimiters inside the quotes are text, and a quote that is never closed takes the
            // rest of the line.
            for (++i; i < n; ++i) {
                const QChar c = Line[i];
                if (inQuotes) {
                    if (c == u'"') {
                        if (i + 1 < n && Line[i + 1] == u'"') {
                            take(u'"');
                            ++i;
                        } else {
                            inQuotes = false;
                        }
                    } else {
                        take(c);
                    }
                } else if (c == u'"' && read == 0) {
                    inQuotes = true;
                } else if (c == Delimiter) {
                    break;
                } else {
                    take(c);
                }
            }
            if (keep) {
                qsizetype lead = 0, end = buffer.size();
                while (lead < end && IsFieldBlank(buffer[lead]))
                    ++lead;
                while (end > lead && IsFieldBlank(buffer[end - 1]))
                    --end;
                const QStringView text = QStringView(buffer).sliced(lead, end - lead);
                // The text as it stands in the line after the opening quote: a part of the line.
                if (start + 1 + lead + text.size() <= n && Line.sliced(start + 1 + lead, text.size()) == text) {
                    // At the start of a line, "ab" in quotes gives From 1 and Length 2. For "a""b"
                    // the text is a"b, but the line has a"" at that place, so the field needs a
                    // text of its own.
                    f.From = start + 1 + lead;
                    f.Length = text.size();
                } else {
                    f.Own = text.toString();
                }
            }
        } else {
            while (i < n && Line[i] != Delimiter)
                ++i;
            // Trimming moves only the two bounds, so a plain field never needs a copy.
            qsizetype from = start, end = i;
            while (from < end && IsFieldBlank(Line[from]))
                ++from;
            while (end > from && IsFieldBlank(Line[end - 1]))
                --end;
            f.From = from;
            f.Length = end - from;
        }
        if (keep)
            fields.push_back(std::move(f));
        // A delimiter at the end of the line is stepped over first and one more, empty field is
        // read: "a;" has two fields.
        if (i >= n)
            break;
        ++i; // the delimiter
    }
    if (Count)
        *Count = counted;
    return fields;
}
