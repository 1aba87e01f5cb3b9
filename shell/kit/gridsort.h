// Ordering of grid rows: the compare of two cell texts (a leading number
// compares as a number, everything else as text in the user's locale), the
// process-wide ignore-case option and sort lock, and a stable merge sort that
// stays safe whatever the compare answers.
#pragma once

#include <QCollator>
#include <QCollatorSortKey>
#include <QRecursiveMutex>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class TRQObject;

// A plain function comparing two row objects (negative, 0, positive).
using TCompareRQObj = int (*)(TRQObject *ObjA, TRQObject *ObjB);

// Reads a leading signed decimal integer: an optional "-", then digits; no
// blanks, no "+". A digit is taken only while the value stays in range, so
// the scan never overflows. True when at least one digit was read.
bool ScanLeadingInt64(const QString &Text, qint64 &Value);

// The process-wide sort option: texts compare without case (the default).
bool SortIgnoreCase();
void SetSortIgnoreCase(bool Value);

// The lock every grid sort runs under.
QRecursiveMutex &GridSortLock();

// A collator for the user's locale that follows the ignore-case option.
QCollator MakeGridCollator();

// The compare of two cell texts: when both are non-empty, neither starts with
// "0" and both start with a number of different value, the numbers decide;
// otherwise the collator does.
int CompareCellTexts(const QString &S1, const QString &S2, const QCollator &Collator);

// One text prepared for many compares: its leading number (when it takes part
// in numeric comparing) and the collator's sort key. Comparing two prepared
// keys gives the same answer as CompareCellTexts of their texts. A text with a
// number gets its collator key only when a compare needs it (an equal number),
// so a column of distinct numbers never asks the collator. The collator must
// outlive the key.
class TCellSortKey
{
public:
    TCellSortKey(const QString &Text, const QCollator &Collator);
    int Compare(const TCellSortKey &Other) const;
    // The leading number takes part in comparing (a compare of two such keys with different
    // numbers is decided by Number alone).
    bool IsNumeric() const { return FNumeric; }
    qint64 Number() const { return FValue; }
    // The collator's key was made (for tests and benchmarks).
    bool HasCollatorKey() const { return FKey.has_value(); }

private:
    void MakeKey() const;

    bool FNumeric = false;
    qint64 FValue = 0;
    const QCollator *FCollator = nullptr;
    // The collator's key; for the C locale (whose keys ignore the case
    // option) the text itself, case-folded when case does not count.
    mutable std::optional<QCollatorSortKey> FKey;
    mutable QString FText;
    mutable bool FReady = false;
};

// The order of Count texts sorted by CompareCellTexts: item i of the result names the text that goes to
// place i. Stable in both directions (Forward false: descending; equal texts keep their order). First,
// when set, decides before the texts (a three-way compare of two text numbers, as the texts' objects).
// A column without numbers has its collator keys made once per distinct text and is ordered by their
// ranks; a column of numbers only asks the collator for equal numbers; mixed columns and columns with
// First compare prepared keys pairwise.
std::vector<int> SortedCellOrder(std::size_t Count, const std::function<const QString &(std::size_t)> &Text,
                                 const std::function<int(std::size_t, std::size_t)> &First,
                                 const QCollator &Collator, bool Forward);

// Stable merge sort of [First, Last) with a three-way compare. Equal items
// keep their order; a compare that is not a strict order never makes the sort
// read or write outside the range.
template <typename T, typename Compare> void StableMergeSort(std::vector<T> &Items, Compare Cmp)
{
    const std::size_t n = Items.size();
    if (n < 2)
        return;
    constexpr std::size_t run = 16;
    // Guarded insertion sort of short runs.
    for (std::size_t lo = 0; lo < n; lo += run) {
        const std::size_t hi = std::min(n, lo + run);
        for (std::size_t i = lo + 1; i < hi; ++i) {
            std::size_t j = i;
            while (j > lo && Cmp(Items[j - 1], Items[j]) > 0) {
                std::swap(Items[j - 1], Items[j]);
                --j;
            }
        }
    }
    std::vector<T> buffer;
    buffer.reserve(n);
    for (std::size_t width = run; width < n; width *= 2) {
        buffer.clear();
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            const std::size_t mid = std::min(n, lo + width);
            const std::size_t hi = std::min(n, lo + 2 * width);
            std::size_t a = lo, b = mid;
            while (a < mid && b < hi) {
                // Take from the right half only when it is strictly smaller: keeps equal items in order.
                if (Cmp(Items[b], Items[a]) < 0)
                    buffer.push_back(std::move(Items[b++]));
                else
                    buffer.push_back(std::move(Items[a++]));
            }
            while (a < mid)
                buffer.push_back(std::move(Items[a++]));
            while (b < hi)
                buffer.push_back(std::move(Items[b++]));
        }
        Items.swap(buffer);
    }
}
