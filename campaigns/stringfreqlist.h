// A counted list of texts: the distinct values found among several records, each with how often it was
// met and an object that came with it (the value of a value set, say). Texts that differ only in case
// are one entry (the first text met is kept).
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TRQObject;

// The counter of one text: the object last given with it (not owned) and the number of times.
class TObjInt
{
public:
    TRQObject *Obj = nullptr;
    int Count = 1;
};

class TStringFreqList
{
public:
    TStringFreqList() = default;
    TStringFreqList(const TStringFreqList &) = delete;
    TStringFreqList &operator=(const TStringFreqList &) = delete;

    int Count() const { return int(FItems.size()); }
    QString Strings(int Index) const { return FItems.at(size_t(Index)).Text; }
    // The object the entry's counter carries; null without one.
    TRQObject *Objects(int Index) const;
    TObjInt *Counter(int Index) const { return FItems.at(size_t(Index)).Counter.get(); }
    // The entry's count; 0 for an entry without counter.
    int GetFreq(int Index) const;
    // The entry of the text (without regard to case); -1.
    int IndexOf(const QString &Text) const;

    // A text met once more: the entry's count grows and its counter takes Obj; a new text is inserted at
    // its sorted place (while the list is sorted, else at the end) with the count 1. The entry's index.
    int AddObject(const QString &Text, TRQObject *Obj);
    int Add(const QString &Text) { return AddObject(Text, nullptr); }
    void Delete(int Index);
    void Clear() { FItems.clear(); }
    // The lines of Text sorted; every run of equal lines (compared exactly) one entry counting the run.
    void SetTextStr(const QString &Text);
    // Highest count first; equal counts by the text in ascending ordinal order. The list is no longer
    // sorted by text afterwards.
    void SortByFreq();
    bool Sorted() const { return FSorted; }

private:
    struct TEntry
    {
        QString Text;
        std::unique_ptr<TObjInt> Counter;
    };
    // Where Text is or would go in the sorted list; Found when it is there.
    int Find(const QString &Text, bool &Found) const;

    std::vector<TEntry> FItems;
    bool FSorted = true;
};
