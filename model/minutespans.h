// Spans of one day in minutes, each carrying an object (a bookable slot, a
// priority, a schedule entry): a sorted list where an added span cuts
// itself out of the spans it overlaps and merges with touching neighbours
// that carry the same object. Schedules of other subsystems derive their own
// span and span-list classes from these.
#pragma once

#include <QList>

class TRQObject;

namespace MinuteSpans {

// The days of a week, 0 to 6.
using TWeekDay = int;
constexpr TWeekDay FirstWeekDay = 0;
constexpr TWeekDay LastWeekDay = 6;

class TSpanList;

// [Start, End) in minutes after midnight; the object is not owned.
class TMinuteSpan
{
public:
    TMinuteSpan(TSpanList *List, int Start, int End, TRQObject *Object);
    virtual ~TMinuteSpan() = default;
    TMinuteSpan(const TMinuteSpan &) = delete;
    TMinuteSpan &operator=(const TMinuteSpan &) = delete;

    TSpanList *List() const { return FList; }
    TRQObject *Object() const { return FObject; }
    int Start() const { return FStart; }
    int End() const { return FEnd; }
    // Store a different value and tell the list's owner.
    void SetStart(int Minute);
    void SetEnd(int Minute);
    // Tells the list's owner that something changed.
    virtual void Changed();

private:
    friend class TSpanList;
    TSpanList *FList;
    int FStart;
    int FEnd;
    TRQObject *FObject;
};

// Owns its spans (not the objects they carry); tells the owner of every insertion, removal and span
// change (SetChildChanged without a child).
class TSpanList
{
public:
    explicit TSpanList(TRQObject *Owner = nullptr) : FOwner(Owner) {}
    virtual ~TSpanList();
    TSpanList(const TSpanList &) = delete;
    TSpanList &operator=(const TSpanList &) = delete;

    TRQObject *Owner() const { return FOwner; }
    int Count() const { return int(FSpans.size()); }
    virtual TMinuteSpan *GetSpan(int Index) const { return FSpans.at(Index); }
    // Frees every span (the owner is told when there were any).
    void Clear();

    // Adds the span between the two minutes (either order): with an object it first cuts what it
    // overlaps, then merges with touching spans of the same object. A = B adds nothing.
    void AddSpan(int A, int B, TRQObject *Object);
    // The span holding the minute (its end counts), else the first after it; -1 after the last span.
    int IndexOfMinute(int Minute) const;
    // True with the index when a span holds the minute; else Index is the last index looked at (-1
    // when empty).
    bool FindSpan(int Minute, int &Index) const;

    // Removes [Start, End) (either order) from the spans: a span reaching over an end keeps its part
    // outside, one covering the whole range is split in two.
    void CutOut(int Start, int End);

    // Tells the owner.
    void Notify();

protected:
    // Makes a span of this list (derived lists make their own kind).
    virtual TMinuteSpan *CreateSpan(int Start, int End, TRQObject *Object);
    // Removes [Start, End) from the spans.
    virtual void CutSpans(int Start, int End);

    void Insert(int Index, TMinuteSpan *Span);
    void RemoveAt(int Index); // frees the span
    // The last index whose span starts before Minute, -1.
    int LastStartingBefore(int Minute) const;

private:
    int Search(int Minute, bool &Found, int &Looked) const;

    TRQObject *FOwner;
    QList<TMinuteSpan *> FSpans;
};

} // namespace MinuteSpans
