// The texts of one import record in one block: the file's line, the texts of the record's fields that
// are not simply a part of the line (a quoted field with doubled quotes, a key found by its display
// name), and for each field its place in that text. A file of a million lines keeps a million records:
// one allocation each, one byte a character while the line is Latin-1.
#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <vector>

// What a field of a record is.
namespace ImportField {
// The four addresses: the outgoing address and the phone numbers 1 to 3.
constexpr quint16 Address0 = 0;
constexpr quint16 StartTime = 4;
constexpr quint16 ErrandKey = 5;
constexpr quint16 StatusKey = 6;
// A pair: its key is KeyText(Tag - Pair).
constexpr quint16 Pair = 16;

// The number a pair's key is kept by, and its text back (the keys of all records in one table).
quint16 KeyNumber(const QString &Key);
QString KeyText(quint16 Number);
} // namespace ImportField

// A field's text while a record is made: a part of the line, or a text of its own.
struct TImportFieldText
{
    quint16 Tag = 0;
    qsizetype From = 0;
    qsizetype Length = 0;
    // Not null: the text, not a part of the line.
    QString Own;
};

class TImportRecordText
{
public:
    TImportRecordText() = default;
    TImportRecordText(TImportRecordText &&) noexcept = default;
    TImportRecordText &operator=(TImportRecordText &&) noexcept = default;

    // The line and the fields (parts of the line or texts of their own), in order.
    void Assign(QStringView Line, const std::vector<TImportFieldText> &Fields);
    // The fields as Assign takes them (each a part of the block's text), to change and assign again.
    std::vector<TImportFieldText> Fields() const;
    QString Line() const;

    int Count() const;
    quint16 Tag(int Index) const;
    QString Text(int Index) const;
    // The first field with the tag; -1 without one.
    int Find(quint16 Tag) const;
    QString TextOf(quint16 Tag) const
    {
        const int i = Find(Tag);
        return i < 0 ? QString() : Text(i);
    }

private:
    struct TFree
    {
        void operator()(void *P) const;
    };
    // The block: a header, the fields' places, then the text (Latin-1 or UTF-16).
    std::unique_ptr<void, TFree> FBlock;
    // The block's view (from the block's header).
    struct THeader;
    const THeader *Header() const;
    // From, Length and Tag of a field.
    void Place(int Index, qsizetype &From, qsizetype &Length, quint16 &Tag) const;
    QString Slice(qsizetype From, qsizetype Length) const;
};

// The fields of a line as SplitRecordImportLine reads them (";" or the delimiter between them, quoted
// fields with doubled quotes, blanks and control characters trimmed), each a part of the line where its
// text is one (the tags left 0). Keep: only the first Keep fields are kept (all when negative), the others
// passed over; Count, when given, gets the number of fields of the line.
std::vector<TImportFieldText> SplitImportLineInPlace(QStringView Line, QChar Delimiter, qsizetype Keep = -1,
                                                     qsizetype *Count = nullptr);
