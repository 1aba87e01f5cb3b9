#include "gridsort.h"

#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <limits>
#include <numeric>

namespace {

std::atomic<bool> gIgnoreCase{true};

constexpr quint64 kMaxPositive = 9223372036854775807ULL;
constexpr quint64 kMaxNegative = 9223372036854775808ULL;

bool IsCLocale(const QCollator &Collator)
{
    const QLocale l = Collator.locale();
    return l.language() == QLocale::C;
}

} // namespace

namespace {

// ScanLeadingInt64, also telling how many characters the number took (0 when none).
qsizetype ScanLeadingInt64Length(const QString &Text, qint64 &Value)
{
    const QChar *p = Text.constData();
    const qsizetype n = Text.size();
    qsizetype i = 0;
    bool negative = false;
    if (i < n && p[i] == u'-') {
        negative = true;
        ++i;
    }
    const quint64 limit = negative ? kMaxNegative : kMaxPositive;
    quint64 magnitude = 0;
    int digits = 0;
    for (; i < n; ++i) {
        const char16_t c = p[i].unicode();
        if (c < u'0' || c > u'9')
            break;
        const quint64 d = c - u'0';
        // 18 digits stay below 10^18, far inside the range: only longer numbers are checked.
        if (digits >= 18 && magnitude > (limit - d) / 10)
            break; // the next digit would leave the range: the scan stops here
        magnitude = magnitude * 10 + d;
        ++digits;
    }
    if (digits == 0) {
        Value = 0;
        return 0;
    }
    if (negative)
        Value =
            magnitude == kMaxNegative ? std::numeric_limits<qint64>::min() : -static_cast<qint64>(magnitude);
    else
        Value = static_cast<qint64>(magnitude);
    return i;
}

} // namespace

bool ScanLeadingInt64(const QString &Text, qint64 &Value)
{
    return ScanLeadingInt64Length(Text, Value) > 0;
}

bool SortIgnoreCase()
{
    return gIgnoreCase.load();
}

void SetSortIgnoreCase(bool Value)
{
    gIgnoreCase.store(Value);
}

QRecursiveMutex &GridSortLock()
{
    static QRecursiveMutex lock;
    return lock;
}

QCollator MakeGridCollator()
{
    QCollator c{QLocale()};
    c.setCaseSensitivity(SortIgnoreCase() ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return c;
}

namespace {

// Leading number of a text when it takes part in numeric comparing.
bool NumericPart(const QString &S, qint64 &Value)
{
    if (S.isEmpty() || S.at(0) == u'0')
        return false;
    return ScanLeadingInt64(S, Value);
}

// NumericPart, also telling whether the text is the number alone as the number itself writes it (no
// text after it, no "0" after the "-"): two such texts with the same number are the same text.
bool NumericPart(const QString &S, qint64 &Value, bool &Alone)
{
    Alone = false;
    if (S.isEmpty() || S.at(0) == u'0')
        return false;
    const qsizetype length = ScanLeadingInt64Length(S, Value);
    Alone = length == S.size() && S.at(length > 1 && S.at(0) == u'-' ? 1 : 0) != u'0';
    return length > 0;
}

int Sign(int v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

} // namespace

int CompareCellTexts(const QString &S1, const QString &S2, const QCollator &Collator)
{
    qint64 v1 = 0, v2 = 0;
    if (NumericPart(S1, v1) && NumericPart(S2, v2) && v1 != v2)
        return v1 < v2 ? -1 : 1;
    return Sign(Collator.compare(S1, S2));
}

TCellSortKey::TCellSortKey(const QString &Text, const QCollator &Collator) : FCollator(&Collator), FText(Text)
{
    FNumeric = NumericPart(Text, FValue);
    if (!FNumeric)
        MakeKey();
}

void TCellSortKey::MakeKey() const
{
    if (FReady)
        return;
    FReady = true;
    if (IsCLocale(*FCollator)) {
        if (FCollator->caseSensitivity() == Qt::CaseInsensitive)
            FText = FText.toCaseFolded();
    } else {
        FKey.emplace(FCollator->sortKey(FText));
        FText.clear();
    }
}

int TCellSortKey::Compare(const TCellSortKey &Other) const
{
    if (FNumeric && Other.FNumeric && FValue != Other.FValue)
        return FValue < Other.FValue ? -1 : 1;
    MakeKey();
    Other.MakeKey();
    if (FKey && Other.FKey)
        return Sign(FKey->compare(*Other.FKey));
    return Sign(QString::compare(FText, Other.FText));
}

namespace {

using TCellTextAt = std::function<const QString &(std::size_t)>;

// Asks for the texts of the rows some places after Row from memory (a grid's rows, once sorted, lie
// anywhere: each text and its characters would be a wait of their own): the text itself further ahead,
// its characters (the text asked for earlier, so at hand) nearer.
inline void FetchTextsAhead(std::size_t Row, std::size_t Count, const TCellTextAt &Text)
{
    constexpr std::size_t kNear = 8;
    if (Row + 2 * kNear < Count)
        __builtin_prefetch(&Text(Row + 2 * kNear));
    if (Row + kNear < Count)
        __builtin_prefetch(Text(Row + kNear).constData());
}

std::vector<int> IdentityOrder(std::size_t Count)
{
    std::vector<int> order(Count);
    std::iota(order.begin(), order.end(), 0);
    return order;
}

// Texts prepared for many compares, numbered in the order they were added: the collator's sort keys,
// or for the C locale the texts themselves, case-folded when case does not count (as TCellSortKey).
class TTextKeyList
{
public:
    explicit TTextKeyList(const QCollator &Collator)
        : FCollator(Collator), FPlain(IsCLocale(Collator)),
          FFold(FPlain && Collator.caseSensitivity() == Qt::CaseInsensitive)
    {
    }
    void Reserve(std::size_t Count)
    {
        if (FPlain)
            FTexts.reserve(Count);
        else
            FKeys.reserve(Count);
    }
    void Add(const QString &Text)
    {
        if (FPlain)
            FTexts.push_back(FFold ? Text.toCaseFolded() : Text);
        else
            FKeys.push_back(FCollator.sortKey(Text));
    }
    std::size_t Size() const { return FPlain ? FTexts.size() : FKeys.size(); }
    int Compare(std::size_t A, std::size_t B) const
    {
        return FPlain ? QString::compare(FTexts[A], FTexts[B]) : FKeys[A].compare(FKeys[B]);
    }

private:
    const QCollator &FCollator;
    bool FPlain;
    bool FFold;
    std::vector<QCollatorSortKey> FKeys;
    std::vector<QString> FTexts;
};

// The texts of a column prepared for compares when a compare first needs them (as TCellSortKey, one
// small slot per row): a column of numbers among texts needs a text's key only where a number does
// not decide.
class TLazyTextKeys
{
public:
    TLazyTextKeys(std::size_t Count, const TCellTextAt &Text, const QCollator &Collator)
        : FText(Text), FCollator(Collator), FPlain(IsCLocale(Collator)),
          FFold(FPlain && Collator.caseSensitivity() == Qt::CaseInsensitive), FMade(Count, 0)
    {
        if (FPlain)
            FTexts.resize(Count);
        else
            FKeys.resize(Count);
    }
    int Compare(std::size_t A, std::size_t B)
    {
        if (!FMade[A])
            Make(A);
        if (!FMade[B])
            Make(B);
        return FPlain ? QString::compare(FTexts[A], FTexts[B]) : FKeys[A]->compare(*FKeys[B]);
    }

private:
    Q_NEVER_INLINE void Make(std::size_t I)
    {
        FMade[I] = 1;
        const QString &text = FText(I);
        if (FPlain)
            FTexts[I] = FFold ? text.toCaseFolded() : text;
        else
            FKeys[I].emplace(FCollator.sortKey(text));
    }

    const TCellTextAt &FText;
    const QCollator &FCollator;
    bool FPlain;
    bool FFold;
    std::vector<unsigned char> FMade;
    std::vector<std::optional<QCollatorSortKey>> FKeys;
    std::vector<QString> FTexts;
};

// Rows by their ranks (0 .. Ranks - 1) in one counting pass: stable, descending takes the high ranks first.
std::vector<int> OrderByRank(const std::vector<int> &Rank, std::size_t Ranks, bool Forward)
{
    std::vector<std::size_t> next(Ranks, 0);
    for (const int r : Rank)
        ++next[static_cast<std::size_t>(r)];
    std::size_t at = 0;
    for (std::size_t k = 0; k < Ranks; ++k) {
        std::size_t &start = next[Forward ? k : Ranks - 1 - k];
        const std::size_t count = start;
        start = at;
        at += count;
    }
    std::vector<int> order(Rank.size());
    for (std::size_t i = 0; i < Rank.size(); ++i)
        order[next[static_cast<std::size_t>(Rank[i])]++] = static_cast<int>(i);
    return order;
}

// Whether hashing the texts pays: more than a quarter (Share 4) or a tenth (Share 10) of the first rows
// that Probed takes (all when unset) repeat a text before them.
bool TextsRepeat(std::size_t Count, const TCellTextAt &Text, std::size_t Share,
                 const std::vector<bool> *Probed = nullptr, bool Value = true)
{
    constexpr std::size_t kProbe = 2048;
    QSet<QString> probed;
    probed.reserve(static_cast<qsizetype>(std::min(Count, kProbe)));
    std::size_t probes = 0;
    for (std::size_t i = 0; i < Count && probes < kProbe; ++i) {
        if (Probed && (*Probed)[i] != Value)
            continue;
        probed.insert(Text(i));
        ++probes;
    }
    return probes > 0 && static_cast<std::size_t>(probed.size()) * Share <= probes * (Share - 1);
}

// Each row's rank among the column's texts in the collator's order (0 .. Ranks - 1, equal keys one rank):
// one key per distinct text among the rows Hashed tells (most columns repeat their texts: types, areas,
// yes and no), one per row for the others, the keys sorted once.
std::vector<int> TextRanks(std::size_t Count, const TCellTextAt &Text, const QCollator &Collator,
                           const std::function<bool(std::size_t)> &Hashed, std::size_t &Ranks)
{
    std::vector<int> rank(Count); // first the row's key, then its rank
    TTextKeyList keys(Collator);
    QHash<QString, int> seen;
    for (std::size_t i = 0; i < Count; ++i) {
        FetchTextsAhead(i, Count, Text);
        const QString &text = Text(i);
        if (!Hashed(i)) {
            rank[i] = static_cast<int>(keys.Size());
            keys.Add(text);
            continue;
        }
        const auto it = seen.constFind(text);
        if (it != seen.cend()) {
            rank[i] = it.value();
            continue;
        }
        const int k = static_cast<int>(keys.Size());
        seen.insert(text, k);
        keys.Add(text);
        rank[i] = k;
    }
    seen.clear();
    std::vector<int> byKey = IdentityOrder(keys.Size());
    std::stable_sort(byKey.begin(), byKey.end(), [&](int a, int b) {
        return keys.Compare(static_cast<std::size_t>(a), static_cast<std::size_t>(b)) < 0;
    });
    std::vector<int> rankOfKey(byKey.size());
    int ranks = 0;
    for (std::size_t k = 0; k < byKey.size(); ++k) {
        if (k > 0 && keys.Compare(static_cast<std::size_t>(byKey[k - 1]), static_cast<std::size_t>(byKey[k])) != 0)
            ++ranks;
        rankOfKey[static_cast<std::size_t>(byKey[k])] = ranks;
    }
    for (int &r : rank)
        r = rankOfKey[static_cast<std::size_t>(r)];
    Ranks = byKey.empty() ? 0 : static_cast<std::size_t>(ranks) + 1;
    return rank;
}

// A column without numbers: each row ordered by its text's rank (when the first rows hardly repeat, every
// row keeps a key of its own and nothing is hashed: a stable sort of the rows by their keys).
std::vector<int> OrderPlainTexts(std::size_t Count, const TCellTextAt &Text, const QCollator &Collator,
                                 bool Forward)
{
    if (TextsRepeat(Count, Text, 4)) {
        std::size_t ranks = 0;
        const std::vector<int> rank = TextRanks(
            Count, Text, Collator, [](std::size_t) { return true; }, ranks);
        return OrderByRank(rank, ranks, Forward);
    }
    // Every row its key: a stable sort of the rows by their keys (a merge sort: the fewest compares).
    TTextKeyList keys(Collator);
    keys.Reserve(Count);
    for (std::size_t i = 0; i < Count; ++i) {
        FetchTextsAhead(i, Count, Text);
        keys.Add(Text(i));
    }
    std::vector<int> order = IdentityOrder(Count);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const auto x = static_cast<std::size_t>(a), y = static_cast<std::size_t>(b);
        return (Forward ? keys.Compare(x, y) : keys.Compare(y, x)) < 0;
    });
    return order;
}

struct TNumberedRow
{
    qint64 Value;
    int Row;
    // The text's leading number takes part in comparing (NumericPart); Value is 0 otherwise.
    bool Numeric = false;
    // The text is the number alone (NumericPart): rows of the same number alone have the same text.
    bool Alone = false;
};

// Rows given in their order, sorted by value (descending when not Forward), rows of the same value in
// their order: a radix sort of the values' distance from the first value in the sort's order, in as few
// passes of at most 16 bits as that distance's span needs (a column of small numbers needs one), each
// pass stable; a pass whose digit all rows share is left out.
void SortNumberedRows(std::vector<TNumberedRow> &Items, bool Forward)
{
    const std::size_t n = Items.size();
    if (n < 4096) {
        // Few rows: the counts of a radix sort would cost more than the compares. Value and row together
        // are unique, so this order is the stable one.
        std::sort(Items.begin(), Items.end(), [Forward](const TNumberedRow &a, const TNumberedRow &b) {
            if (a.Value != b.Value)
                return Forward ? a.Value < b.Value : b.Value < a.Value;
            return a.Row < b.Row;
        });
        return;
    }
    const auto [low, high] =
        std::minmax_element(Items.begin(), Items.end(),
                            [](const TNumberedRow &a, const TNumberedRow &b) { return a.Value < b.Value; });
    // The distance in the sort's order, unsigned: it spans at most the whole 64 bits.
    const quint64 origin = static_cast<quint64>(Forward ? low->Value : high->Value);
    const quint64 span = static_cast<quint64>(high->Value) - static_cast<quint64>(low->Value);
    if (span == 0)
        return; // one value: the rows stay in their order
    const auto keyOf = [Forward, origin](qint64 Value) {
        return Forward ? static_cast<quint64>(Value) - origin : origin - static_cast<quint64>(Value);
    };
    int bits = 0;
    while (bits < 64 && (span >> bits) != 0)
        ++bits;
    const int passes = (bits + 15) / 16;
    const int width = (bits + passes - 1) / passes;
    const std::size_t buckets = std::size_t(1) << width;
    const quint64 mask = buckets - 1;
    std::vector<quint32> counts(std::size_t(passes) * buckets, 0);
    for (const TNumberedRow &item : Items) {
        const quint64 k = keyOf(item.Value);
        for (int d = 0; d < passes; ++d)
            ++counts[std::size_t(d) * buckets + ((k >> (width * d)) & mask)];
    }
    std::vector<TNumberedRow> other(n);
    for (int d = 0; d < passes; ++d) {
        quint32 *count = counts.data() + std::size_t(d) * buckets;
        const int shift = width * d;
        if (count[(keyOf(Items.front().Value) >> shift) & mask] == n)
            continue; // every row has this digit
        quint32 at = 0;
        for (std::size_t b = 0; b < buckets; ++b) {
            const quint32 c = count[b];
            count[b] = at;
            at += c;
        }
        for (const TNumberedRow &item : Items)
            other[count[(keyOf(item.Value) >> shift) & mask]++] = item;
        Items.swap(other);
    }
}

// Rows with numbers ordered by value, rows of the same number by their texts (stable).
std::vector<int> OrderNumberedRows(std::vector<TNumberedRow> Items, const TCellTextAt &Text,
                                   const QCollator &Collator, bool Forward)
{
    SortNumberedRows(Items, Forward);
    std::vector<int> order(Items.size());
    for (std::size_t lo = 0; lo < Items.size();) {
        std::size_t hi = lo + 1;
        bool alone = Items[lo].Alone;
        for (; hi < Items.size() && Items[hi].Value == Items[lo].Value; ++hi)
            alone = alone && Items[hi].Alone;
        std::size_t same = hi;
        if (!alone && hi - lo > 1) {
            // Some text is more than its number: the texts tell whether the run has one.
            const QString &first = Text(static_cast<std::size_t>(Items[lo].Row));
            same = lo + 1;
            while (same < hi && Text(static_cast<std::size_t>(Items[same].Row)) == first)
                ++same;
        }
        if (same == hi) {
            // One text (the number alone, as in most columns of numbers): the run keeps its row order, and
            // no text reaches the collator.
            for (std::size_t k = lo; k < hi; ++k)
                order[k] = Items[k].Row;
        } else {
            // The same number, other texts: their ranks decide, one key per distinct text (the run is in
            // row order and the ranks order it stably, so equal texts keep it).
            const TCellTextAt runText = [&](std::size_t k) -> const QString & {
                return Text(static_cast<std::size_t>(Items[lo + k].Row));
            };
            std::size_t ranks = 0;
            const std::vector<int> rank = TextRanks(
                hi - lo, runText, Collator, [](std::size_t) { return true; }, ranks);
            const std::vector<int> run = OrderByRank(rank, ranks, Forward);
            for (std::size_t j = 0; j < run.size(); ++j)
                order[lo + j] = Items[lo + static_cast<std::size_t>(run[j])].Row;
        }
        lo = hi;
    }
    return order;
}

// The collator's keys of a few rows, each made when a compare first needs it.
class TSparseTextKeys
{
public:
    TSparseTextKeys(const TCellTextAt &Text, const QCollator &Collator) : FText(Text), FKeys(Collator) {}
    int Compare(int A, int B) { return FKeys.Compare(KeyOf(A), KeyOf(B)); }

private:
    std::size_t KeyOf(int Row)
    {
        const auto it = FAt.constFind(Row);
        if (it != FAt.cend())
            return it.value();
        const std::size_t k = FKeys.Size();
        FKeys.Add(FText(static_cast<std::size_t>(Row)));
        FAt.insert(Row, k);
        return k;
    }

    const TCellTextAt &FText;
    TTextKeyList FKeys;
    QHash<int, std::size_t> FAt;
};

// A column of numbers with a few texts among them (a 0, a blank, a dash): the numbers ordered as a column
// of numbers only, the texts among themselves, and each text put in its place among the numbers by a
// search from the place of the text before it (texts that are alike go to one place: a step each). The
// order a stable sort with the compare gives wherever the compare orders the column consistently; false
// (nothing ordered) when a text and its new neighbours show it does not. Rows holds each row's scan.
bool OrderFewTexts(const std::vector<TNumberedRow> &Rows, const TCellTextAt &Text, const QCollator &Collator,
                   bool Forward, std::vector<int> &Order)
{
    const std::size_t count = Rows.size();
    std::vector<TNumberedRow> items;
    std::vector<int> texts;
    const auto numbered = static_cast<std::size_t>(
        std::count_if(Rows.begin(), Rows.end(), [](const TNumberedRow &r) { return r.Numeric; }));
    items.reserve(numbered);
    texts.reserve(count - numbered);
    for (const TNumberedRow &row : Rows) {
        if (row.Numeric)
            items.push_back(row);
        else
            texts.push_back(row.Row);
    }
    const std::vector<int> numbers = OrderNumberedRows(std::move(items), Text, Collator, Forward);
    TSparseTextKeys keys(Text, Collator);
    // The compare in the sort's direction, equal rows by their place (the stable order).
    const auto before = [&](int A, int B) {
        const TNumberedRow &a = Rows[static_cast<std::size_t>(A)], &b = Rows[static_cast<std::size_t>(B)];
        int r;
        if (a.Numeric && b.Numeric && a.Value != b.Value)
            r = a.Value < b.Value ? -1 : 1;
        else
            r = keys.Compare(A, B);
        if (!Forward)
            r = -r;
        return r < 0 || (r == 0 && A < B);
    };
    std::stable_sort(texts.begin(), texts.end(), before);
    Order.clear();
    Order.reserve(count);
    std::vector<std::size_t> placed;
    placed.reserve(texts.size());
    std::size_t from = 0;
    for (const int t : texts) {
        // The first number from the last place on that does not go before the text: steps doubling from
        // there, then a binary search in the last step.
        std::size_t lo = from, hi = from, step = 1;
        while (hi < numbers.size() && before(numbers[hi], t)) {
            lo = hi + 1;
            hi = std::min(numbers.size(), lo + step);
            step *= 2;
        }
        const auto to =
            std::partition_point(numbers.begin() + std::ptrdiff_t(lo), numbers.begin() + std::ptrdiff_t(hi),
                                 [&](int a) { return before(a, t); });
        Order.insert(Order.end(), numbers.begin() + std::ptrdiff_t(from), to);
        placed.push_back(Order.size());
        Order.push_back(t);
        from = static_cast<std::size_t>(to - numbers.begin());
    }
    Order.insert(Order.end(), numbers.begin() + std::ptrdiff_t(from), numbers.end());
    for (const std::size_t p : placed) {
        if ((p > 0 && !before(Order[p - 1], Order[p])) ||
            (p + 1 < count && !before(Order[p], Order[p + 1]))) {
            Order.clear();
            return false;
        }
    }
    return true;
}

} // namespace

std::vector<int> SortedCellOrder(std::size_t Count, const std::function<const QString &(std::size_t)> &Text,
                                 const std::function<int(std::size_t, std::size_t)> &First,
                                 const QCollator &Collator, bool Forward)
{
    if (Count < 2)
        return IdentityOrder(Count);
    if (!First) {
        // Each row's leading number read once, with its row.
        std::vector<TNumberedRow> scanned(Count);
        std::size_t numbers = 0;
        for (std::size_t i = 0; i < Count; ++i) {
            TNumberedRow &row = scanned[i];
            row.Row = static_cast<int>(i);
            row.Value = 0;
            FetchTextsAhead(i, Count, Text);
            row.Numeric = NumericPart(Text(i), row.Value, row.Alone);
            numbers += row.Numeric ? 1 : 0;
        }
        if (numbers == 0) {
            scanned = {}; // not kept beside the texts' keys
            return OrderPlainTexts(Count, Text, Collator, Forward);
        }
        if (numbers == Count)
            return OrderNumberedRows(std::move(scanned), Text, Collator, Forward);
        const std::size_t texts = Count - numbers;
        if (texts * 64 <= Count) {
            std::vector<int> order;
            if (OrderFewTexts(scanned, Text, Collator, Forward, order))
                return order;
        }
        std::vector<qint64> values(Count);
        std::vector<bool> numeric(Count);
        for (std::size_t i = 0; i < Count; ++i) {
            values[i] = scanned[i].Value;
            numeric[i] = scanned[i].Numeric;
        }
        scanned = {};
        // Numbers among texts: the rows sorted themselves, each with its number at hand (most compares
        // end there). Where the texts are many, each row also carries its text's rank (a compare of two
        // ranks answers as the compare of the two keys: one key per distinct text, no key compared in the
        // rows' sort); where they are few among numbers, the texts' keys are made when a compare needs
        // them. Either way the answers are TCellSortKey's compare, so the order is the same.
        struct TMixedRow
        {
            qint64 Value;
            int Row;
            int Rank;
            bool Numeric;
        };
        std::vector<TMixedRow> rows(Count);
        for (std::size_t i = 0; i < Count; ++i)
            rows[i] = TMixedRow{values[i], static_cast<int>(i), 0, numeric[i]};
        const auto sortRows = [&rows, Forward](const auto &Compare) {
            // Descending order swaps the two arguments.
            if (Forward)
                StableMergeSort(rows, Compare);
            else
                StableMergeSort(rows,
                                [&Compare](const TMixedRow &a, const TMixedRow &b) { return Compare(b, a); });
        };
        if (texts * 16 >= Count) {
            // Numbers and texts apart: a column's numbers (amounts, ids) seldom repeat where its words do.
            const bool numbersRepeat = TextsRepeat(Count, Text, 10, &numeric, true);
            const bool textsRepeat = TextsRepeat(Count, Text, 10, &numeric, false);
            std::size_t ranks = 0;
            const std::vector<int> rank = TextRanks(
                Count, Text, Collator,
                [&](std::size_t i) { return numeric[i] ? numbersRepeat : textsRepeat; }, ranks);
            for (std::size_t i = 0; i < Count; ++i)
                rows[i].Rank = rank[i];
            sortRows([](const TMixedRow &a, const TMixedRow &b) {
                if (a.Numeric && b.Numeric && a.Value != b.Value)
                    return a.Value < b.Value ? -1 : 1;
                return a.Rank < b.Rank ? -1 : (a.Rank > b.Rank ? 1 : 0);
            });
        } else {
            TLazyTextKeys keys(Count, Text, Collator);
            sortRows([&keys](const TMixedRow &a, const TMixedRow &b) {
                if (a.Numeric && b.Numeric && a.Value != b.Value)
                    return a.Value < b.Value ? -1 : 1;
                const int r = keys.Compare(static_cast<std::size_t>(a.Row), static_cast<std::size_t>(b.Row));
                return r < 0 ? -1 : (r > 0 ? 1 : 0);
            });
        }
        std::vector<int> order(Count);
        for (std::size_t i = 0; i < Count; ++i)
            order[i] = rows[i].Row;
        return order;
    }
    // The objects first: prepared keys compared pairwise.
    std::vector<TCellSortKey> keys;
    keys.reserve(Count);
    for (std::size_t i = 0; i < Count; ++i)
        keys.emplace_back(Text(i), Collator);
    std::vector<int> order = IdentityOrder(Count);
    StableMergeSort(order, [&](int a, int b) {
        const auto x = static_cast<std::size_t>(Forward ? a : b);
        const auto y = static_cast<std::size_t>(Forward ? b : a);
        if (const int r = First(x, y); r != 0)
            return r;
        return keys[x].Compare(keys[y]);
    });
    return order;
}
