/*
 * Keeps minute spans sorted by start while ranges are added and cut out. Adding a span with an
 * object first cuts its range free, then inserts it and merges it with its neighbours. Cutting and
 * inserting find their place with LastStartingBefore, the lookups share one binary search, and
 * both rely on the sort order. Changes are passed from a span to its list and on to the owner, if
 * there is one.
 */
#include "minutespans.h"

#include "base/rqobject.h"

#include <utility>

namespace MinuteSpans {

TMinuteSpan::TMinuteSpan(TSpanList *List, int Start, int End, TRQObject *Object)
    : FList(List), FStart(Start), FEnd(End), FObject(Object)
{
}

// The span keeps its place in the list, so the new start must not break the sort order.
void TMinuteSpan::SetStart(int Minute)
{
    if (Minute == FStart)
        return;
    FStart = Minute;
    Changed();
}

void TMinuteSpan::SetEnd(int Minute)
{
    if (Minute == FEnd)
        return;
    FEnd = Minute;
    Changed();
}

void TMinuteSpan::Changed()
{
    if (FList)
        FList->Notify();
}

TSpanList::~TSpanList()
{
    qDeleteAll(FSpans);
}

void TSpanList::Notify()
{
    if (FOwner)
        FOwner->SetChildChanged(nullptr);
}

void TSpanList::Clear()
{
    if (FSpans.isEmpty())
        return;
    qDeleteAll(FSpans);
    FSpans.clear();
    Notify();
}

void TSpanList::Insert(int Index, TMinuteSpan *Span)
{
    FSpans.insert(Index, Span);
    Notify();
}

void TSpanList::RemoveAt(int Index)
{
    delete FSpans.takeAt(Index);
    Notify();
}

TMinuteSpan *TSpanList::CreateSpan(int Start, int End, TRQObject *Object)
{
    return new TMinuteSpan(this, Start, End, Object);
}

int TSpanList::LastStartingBefore(int Minute) const
{
    int c = Count() - 1;
    while (c >= 0 && GetSpan(c)->Start() >= Minute)
        --c;
    return c;
}

void TSpanList::CutSpans(int Start, int End)
{
    const int c = LastStartingBefore(Start);
    int i = c + 1;
    if (c >= 0) {
        TMinuteSpan *span = GetSpan(c);
        // The tail is inserted before the span is shortened, because its end is read from that
        // span. Cutting 90 to 120 out of 60 to 180 adds 120 to 180, then leaves 60 to 90.
        if (End < span->End())
            Insert(i, CreateSpan(End, span->End(), span->Object()));
        if (Start < span->End())
            span->SetEnd(Start);
    }
    while (i < Count() && GetSpan(i)->Start() < End) {
        TMinuteSpan *span = GetSpan(i);
        if (End < span->End()) {
            span->SetStart(End);
            break;
        }
        // The following span slides into index i, so i is not advanced.
        RemoveAt(i);
    }
}

void TSpanList::CutOut(int Start, int End)
{
    if (End < Start)
        std::swap(Start, End);
    if (Start < End)
        CutSpans(Start, End);
}

void TSpanList::AddSpan(int A, int B, TRQObject *Object)
{
    if (A == B)
        return;
    if (B < A)
        std::swap(A, B);
    if (Object)
        CutSpans(A, B);
    TMinuteSpan *span = CreateSpan(A, B, Object);
    const int c = LastStartingBefore(A);
    Insert(c + 1, span);
    int target = c + 1;
    // With 60 to 120 in the list, adding 120 to 180 with the same object makes the older span the
    // target; the loop then stretches it to 180 and frees the new one.
    if (c >= 0 && GetSpan(c)->End() >= A && GetSpan(c)->Object() == Object)
        target = c;
    TMinuteSpan *t = GetSpan(target);
    int i = target + 1;
    while (i < Count()) {
        TMinuteSpan *next = GetSpan(i);
        if (next->Start() > t->End() || next->Object() != t->Object())
            break;
        if (next->End() > t->FEnd)
            t->FEnd = next->End();
        RemoveAt(i);
    }
}

// On a miss the result is the index where the minute would fit, which can equal Count(), and
// Looked is the last index probed. With spans 60 to 90 and 120 to 180, minute 100 gives 1 and 1,
// minute 200 gives 2 and 1. An empty list gives -1 for both.
int TSpanList::Search(int Minute, bool &Found, int &Looked) const
{
    Found = false;
    Looked = -1;
    int lo = 0, hi = Count() - 1, mid = -1;
    while (lo <= hi) {
        mid = (lo + hi) / 2;
        Looked = mid;
        const TMinuteSpan *s = GetSpan(mid);
        if (Minute < s->Start()) {
            hi = mid - 1;
        } else if (s->End() >= Minute) {
            Found = true;
            return mid;
        } else {
            lo = mid + 1;
            mid = lo;
        }
    }
    return mid;
}

int TSpanList::IndexOfMinute(int Minute) const
{
    bool found = false;
    int looked = -1;
    const int i = Search(Minute, found, looked);
    return i >= 0 && i < Count() ? i : -1;
}

bool TSpanList::FindSpan(int Minute, int &Index) const
{
    bool found = false;
    int looked = -1;
    const int i = Search(Minute, found, looked);
    Index = found ? i : looked;
    return found;
}

} // namespace MinuteSpans
