/*
 * Keeps texts with a counter each in a vector and looks them up without regard to case. Find
 * serves both IndexOf and AddObject: a binary search while the entries stand in text order, a scan
 * from the front once SortByFreq has ordered them by count. SetTextStr replaces the contents and
 * brings the text order back.
 */
#include "stringfreqlist.h"

#include <algorithm>

TRQObject *TStringFreqList::Objects(int Index) const
{
    const TObjInt *c = Counter(Index);
    return c ? c->Obj : nullptr;
}

int TStringFreqList::GetFreq(int Index) const
{
    const TObjInt *c = Counter(Index);
    return c ? c->Count : 0;
}

int TStringFreqList::Find(const QString &Text, bool &Found) const
{
    if (!FSorted) {
        for (size_t i = 0; i < FItems.size(); ++i)
            if (FItems[i].Text.compare(Text, Qt::CaseInsensitive) == 0) {
                Found = true;
                return int(i);
            }
        Found = false;
        return int(FItems.size());
    }
    const auto it = std::lower_bound(FItems.begin(), FItems.end(), Text, [](const TEntry &e, const QString &t) {
        return e.Text.compare(t, Qt::CaseInsensitive) < 0;
    });
    Found = it != FItems.end() && it->Text.compare(Text, Qt::CaseInsensitive) == 0;
    return int(it - FItems.begin());
}

int TStringFreqList::IndexOf(const QString &Text) const
{
    bool found = false;
    const int at = Find(Text, found);
    return found ? at : -1;
}

int TStringFreqList::AddObject(const QString &Text, TRQObject *Obj)
{
    bool found = false;
    const int at = Find(Text, found);
    if (found) {
        TEntry &e = FItems[size_t(at)];
        // An entry that has no counter gets a fresh one, which starts at 1; otherwise the count
        // grows.
        if (!e.Counter)
            e.Counter = std::make_unique<TObjInt>();
        else
            ++e.Counter->Count;
        e.Counter->Obj = Obj;
        return at;
    }
    TEntry e{Text, std::make_unique<TObjInt>()};
    e.Counter->Obj = Obj;
    // Once the text order is gone, Find returns the end for a new text, so this appends.
    FItems.insert(FItems.begin() + at, std::move(e));
    return at;
}

void TStringFreqList::Delete(int Index)
{
    FItems.erase(FItems.begin() + Index);
}

void TStringFreqList::SetTextStr(const QString &Text)
{
    QStringList lines = Text.split(QLatin1Char('\n'));
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    // A closing line break leaves an empty piece after the split, which is not a line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // The order must be the one Find compares by, or its binary search would miss entries.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    FItems.clear();
    FSorted = true;
    for (qsizetype i = 0; i < lines.size();) {
        qsizetype j = i + 1;
        // The lines b, a, b are sorted to a, b, b and give a the count 1 and b the count 2.
        while (j < lines.size() && lines.at(j) == lines.at(i))
            ++j;
        TEntry e{lines.at(i), std::make_unique<TObjInt>()};
        e.Counter->Count = int(j - i);
        FItems.push_back(std::move(e));
        i = j;
    }
}

void TStringFreqList::SortByFreq()
{
    std::stable_sort(FItems.begin(), FItems.end(), [](const TEntry &a, const TEntry &b) {
        const int fa = a.Counter ? a.Counter->Count : 0, fb = b.Counter ? b.Counter->Count : 0;
        if (fa != fb)
            return fa > fb;
        return a.Text < b.Text;
    });
    FSorted = false;
}
