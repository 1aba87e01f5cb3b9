// The compare behind every grid sort, its prepared keys, and the stable sort.
#include "gridsort.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cstdlib>
#include <functional>
#include <limits>
#include <random>

namespace {

// Reduces a three-way result to -1, 0 or 1. The tests need only the sign of what CompareCellTexts
// returns, not its size, so a result of 5 and one of 1 count as the same answer.
int Sign(int v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// One input for ScanLeadingInt64 with both of its answers: the returned flag and the number
// written through the reference. Rows without a number expect 0 there, so a failing scan has to
// write its output too.
struct TScanCase
{
    const char *Text;
    bool Found;
    qint64 Value;
};

TEST(GridSortTest, ScanLeadingInt64ReadsSignedPrefixWithoutOverflow)
{
    // A number may start only with a digit or a minus sign that a digit follows; a plus sign or a
    // blank ends the scan at once. For the twenty nines at the end, eighteen are taken, as a
    // nineteenth would pass the 64-bit maximum, which gives 999999999999999999.
    const TScanCase cases[] = {
        {"10", true, 10},
        {"-3", true, -3},
        {"12abc", true, 12},
        {"abc", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"-x", false, 0},
        {"+5", false, 0},
        {" 5", false, 0},
        {"4294967297", true, 4294967297LL},
        {"9223372036854775807", true, std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", true, std::numeric_limits<qint64>::min()},
        // The digit that would leave the range is not taken.
        {"9223372036854775808", true, 922337203685477580LL},
        {"-9223372036854775809", true, -922337203685477580LL},
        {"99999999999999999999", true, 9999999999999999999ULL / 10},
    };
    for (const TScanCase &c : cases) {
        // Starts at a value that no row expects, so a scan that leaves the output untouched fails
        // the check, also in the rows that expect 0.
        qint64 v = -1;
        EXPECT_EQ(ScanLeadingInt64(QString::fromLatin1(c.Text), v), c.Found) << c.Text;
        EXPECT_EQ(v, c.Value) << c.Text;
    }
}

// A pair of texts with the sign their compare must give. Several pairs also stand in swapped
// order, which catches a compare that answers correctly in one direction only.
struct TCompareCase
{
    const char *S1;
    const char *S2;
    int Expected; // sign
};

// Cases whose answer does not depend on the locale's text order.
const TCompareCase kCompareCases[] = {
    {"9", "10", -1},
    {"-3", "9", -1},
    {"10", "-3", 1},
    {"9 apples", "10 apples", -1},
    // Beyond 32 bits the value still decides.
    {"4294967297", "1", 1},
    {"1", "4294967297", -1},
    // The 64-bit extremes: a difference would overflow, the compare must not.
    {"-9223372036854775808", "9223372036854775807", -1},
    {"9223372036854775807", "-9223372036854775808", 1},
    {"-9223372036854775808", "1", -1},
    // A leading zero makes the text compare decide: "05" before "4" as text, though 5 > 4.
    {"05", "4", -1},
    {"4", "05", 1},
    // The same leading number: the whole text decides.
    {"10a", "10b", -1},
    {"10b", "10a", 1},
    {"10", "10", 0},
    // Empty texts compare as text.
    {"", "5", -1},
};

TEST(GridSortTest, CompareCellTextsComparesLeadingNumbersByValue)
{
    // The expected signs are fixed, so the same table must hold under three different text orders.
    for (const char *locale : {"C", "en_US", "de_DE"}) {
        QCollator collator{QLocale(QString::fromLatin1(locale))};
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        for (const TCompareCase &c : kCompareCases) {
            const QString s1 = QString::fromLatin1(c.S1), s2 = QString::fromLatin1(c.S2);
            // The direct compare goes through Sign, but the key compare below does not:
            // TCellSortKey::Compare has to return exactly -1, 0 or 1.
            EXPECT_EQ(Sign(CompareCellTexts(s1, s2, collator)), c.Expected)
                << locale << ": " << c.S1 << " / " << c.S2;
            // Prepared keys answer the same.
            EXPECT_EQ(TCellSortKey(s1, collator).Compare(TCellSortKey(s2, collator)), c.Expected)
                << locale << ": " << c.S1 << " / " << c.S2;
        }
    }
}

// Takes the direct compare as the truth instead of a fixed table, so texts whose order depends on
// the locale can be used as well. Sixteen texts in all ordered pairs, each with itself included,
// give 256 checks for each of the six collators.
TEST(GridSortTest, PreparedKeysAgreeWithTheCompareForEveryCaseOption)
{
    const QStringList texts = {QString(),
                               QStringLiteral("a"),
                               QStringLiteral("A"),
                               QStringLiteral("b"),
                               QStringLiteral("B1"),
                               QStringLiteral("10"),
                               QStringLiteral("9x"),
                               QStringLiteral("09"),
                               QStringLiteral("-1"),
                               QStringLiteral("-"),
                               QStringLiteral("Äpfel"),
                               QStringLiteral("apfel"),
                               QStringLiteral("Zebra"),
                               QStringLiteral("zebra"),
                               QStringLiteral("x y"),
                               QStringLiteral("0")};
    for (const char *locale : {"C", "en_US", "sv_SE"}) {
        for (Qt::CaseSensitivity cs : {Qt::CaseInsensitive, Qt::CaseSensitive}) {
            // The collator gets its case option before any key is built from it. Both keys of a
            // pair must come from the same collator with the same settings, or comparing them has
            // no meaning.
            QCollator collator{QLocale(QString::fromLatin1(locale))};
            collator.setCaseSensitivity(cs);
            for (const QString &a : texts)
                for (const QString &b : texts)
                    EXPECT_EQ(TCellSortKey(a, collator).Compare(TCellSortKey(b, collator)),
                              Sign(CompareCellTexts(a, b, collator)))
                        << locale << " cs=" << cs << ": " << a.toStdString() << " / " << b.toStdString();
        }
    }
}

TEST(GridSortTest, CaseOptionDecidesWhetherCaseCounts)
{
    QCollator collator{QLocale(QStringLiteral("en_US"))};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    EXPECT_EQ(CompareCellTexts(QStringLiteral("abc"), QStringLiteral("ABC"), collator), 0);
    collator.setCaseSensitivity(Qt::CaseSensitive);
    // Only inequality is asked for, as which of the two cases comes first is up to the locale's
    // rules.
    EXPECT_NE(CompareCellTexts(QStringLiteral("abc"), QStringLiteral("ABC"), collator), 0);
}

TEST(GridSortTest, StableMergeSortKeepsEqualItemsInOrder)
{
    // Sizes around the insertion-sort runs and merge widths.
    for (int n : {0, 1, 2, 15, 16, 17, 33, 100, 1000}) {
        // Seeding with the size makes a failure at one size repeatable, whatever the other sizes
        // do.
        std::mt19937 rng(static_cast<unsigned>(n));
        std::vector<std::pair<int, int>> items; // key, original position
        for (int i = 0; i < n; ++i)
            items.emplace_back(static_cast<int>(rng() % 7), i);
        // The compare is three-way, not a "less than", and sees only the key. The original
        // position stays hidden from the sort and so can reveal afterwards whether equal keys were
        // swapped. Keys lie in 0 to 6, so the difference cannot overflow.
        StableMergeSort(items, [](const auto &a, const auto &b) { return a.first - b.first; });
        // Starting at 1 keeps i - 1 from wrapping round, and sizes 0 and 1 skip the loop. For them
        // the size check below is what remains.
        for (std::size_t i = 1; i < items.size(); ++i) {
            ASSERT_LE(items[i - 1].first, items[i].first) << n;
            if (items[i - 1].first == items[i].first) {
                ASSERT_LT(items[i - 1].second, items[i].second) << n;
            }
        }
        ASSERT_EQ(items.size(), static_cast<std::size_t>(n));
    }
}

TEST(GridSortTest, StableMergeSortSurvivesACompareThatIsNoOrder)
{
    // A compare that answers at random must neither lose items nor touch memory outside them.
    std::mt19937 rng(42);
    std::vector<int> items(5000);
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i] = static_cast<int>(i);
    // The cast to int comes before the subtraction because the generator yields unsigned numbers:
    // 0, 1 and 2 become -1, 0 and 1. The arguments are ignored, so the same pair can get a
    // different answer when asked again.
    StableMergeSort(items, [&](int, int) { return static_cast<int>(rng() % 3) - 1; });
    // The order left by the random compare means nothing, so an ordinary sort puts the values back
    // in line. Index i must then hold i, and a value overwritten by a copy of another shows up as
    // a mismatch.
    std::sort(items.begin(), items.end());
    for (std::size_t i = 0; i < items.size(); ++i)
        ASSERT_EQ(items[i], static_cast<int>(i));
}

// Reads the option before setting it, so it relies on nothing earlier in the process having
// changed it. It ends with the option on again, which leaves the start value for whatever runs
// next. MakeGridCollator has to pick up the current option at each of the two calls.
TEST(GridSortTest, IgnoreCaseOptionIsProcessWideAndOnAtStart)
{
    EXPECT_TRUE(SortIgnoreCase());
    SetSortIgnoreCase(false);
    EXPECT_EQ(MakeGridCollator().caseSensitivity(), Qt::CaseSensitive);
    SetSortIgnoreCase(true);
    EXPECT_EQ(MakeGridCollator().caseSensitivity(), Qt::CaseInsensitive);
}

// Building a collator key is put off until two equal numbers need it. The keys here are const, yet
// HasCollatorKey changes from false to true after a Compare, so comparing can alter the inner
// state of both sides.
TEST(GridSortTest, NumbersAskTheCollatorOnlyWhenTheyAreEqual)
{
    const QCollator collator{QLocale(QStringLiteral("en_US"))};
    const TCellSortKey a(QStringLiteral("12 apples"), collator), b(QStringLiteral("7 pears"), collator);
    EXPECT_FALSE(a.HasCollatorKey());
    // 12 against 7 is settled by value, so neither key has to be built for this answer.
    EXPECT_EQ(a.Compare(b), 1);
    EXPECT_FALSE(a.HasCollatorKey());
    EXPECT_FALSE(b.HasCollatorKey());
    // The same number: the texts decide, through the collator.
    const TCellSortKey c(QStringLiteral("12 Bananas"), collator);
    // Both sides start with 12, so "12 apples" and "12 Bananas" are compared as whole texts, and
    // that one call gives both a their collator key and c its own.
    EXPECT_EQ(a.Compare(c), -1);
    EXPECT_TRUE(a.HasCollatorKey());
    EXPECT_TRUE(c.HasCollatorKey());
    // A text without a number has its key from the start.
    EXPECT_TRUE(TCellSortKey(QStringLiteral("pears"), collator).HasCollatorKey());
}

// The order a plain stable sort with CompareCellTexts gives.
std::vector<int> ReferenceOrder(const QStringList &Texts, const QCollator &Collator, bool Forward)
{
    // Row numbers are sorted, not the texts, so the result can be compared directly with what
    // SortedCellOrder returns.
    std::vector<int> order(static_cast<std::size_t>(Texts.size()));
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    // Descending order comes from swapping the two texts, not from reversing the finished list.
    // Equal texts still compare as 0 and stay in row order in both directions; a reversed list
    // would turn them round.
    StableMergeSort(order, [&](int a, int b) {
        const QString &x = Texts.at(Forward ? a : b);
        const QString &y = Texts.at(Forward ? b : a);
        return CompareCellTexts(x, y, Collator);
    });
    return order;
}

// Describes a column by a function that makes its texts, so thousands of rows need no table.
struct TColumnCase
{
    const char *Name;
    // Gets the row number and the shared generator. As drawing a number advances the generator,
    // the texts depend on the order in which the rows are made.
    std::function<QString(int, std::mt19937 &)> Text;
    int Rows;
};

TEST(GridSortTest, EveryKindOfColumnSortsAsThePlainCompareDoes)
{
    // The sort takes shortcuts by what a column holds (only texts, repeated or not; only numbers, some
    // equal; both): each must order as the plain compare in a stable sort, in both directions.
    static const char *const words[] = {"apfel", "Äpfel", "Apfel", "", "x y", "-", "0", "09", "Zebra", "zebra",
                                        "b", "B", "ä"};
    const TColumnCase cases[] = {
        {"repeated texts", [](int, std::mt19937 &rng) { return QString::fromUtf8(words[rng() % 13]); }, 3000},
        {"texts that never repeat, some equal but for case",
         [](int i, std::mt19937 &rng) {
             // Two neighbouring rows share a number and differ in the last letter: rows 10 and 11
             // end in "key5k" and "key5K". They are equal without case if both drew the same
             // prefix, a blank or nothing.
             return QStringLiteral("%1key%2").arg(QLatin1String(rng() % 2 ? "" : " ")).arg(i / 2) +
                    QLatin1String(i % 2 ? "K" : "k");
         },
         3000},
        {"a few texts", [](int i, std::mt19937 &) { return QString::fromUtf8(words[i % 13]); }, 7},
        {"numbers, many equal, the texts after them deciding",
         [](int, std::mt19937 &rng) {
             // No 0: a text starting with "0" takes no part in numeric comparing.
             const int v = int(rng() % 40) - 20;
             // The value runs from -20 to 19 with 21 in place of 0. The word is joined without a
             // blank, so one that is all digits makes another number: 3 with "09" reads as 309.
             return QStringLiteral("%1%2").arg(v == 0 ? 21 : v).arg(QString::fromUtf8(words[rng() % 13]));
         },
         3000},
        {"numbers of few values, each number alone or with a text after it",
         [](int, std::mt19937 &rng) {
             const int v = int(rng() % 199) - 99;
             const QString n = QString::number(v == 0 ? 100 : v);
             // About one row in eight gets a word after its number, and that word may be empty.
             // The rest are bare numbers from -99 to 100 without 0, so many repeat.
             return rng() % 8 ? n : n + QString::fromUtf8(words[rng() % 13]);
         },
         3000},
        {"many rows of numbers, the 64-bit extremes and ties among them (the sort by digits)",
         [](int i, std::mt19937 &rng) {
             const qint64 v[] = {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(),
                                 -65536, 65536, -1, 1, 4294967296LL, -4294967297LL};
             // No 0: a text starting with "0" takes no part in numeric comparing.
             const qint64 spread = qint64(rng() % 100000) - 50000;
             // Two rows in three draw from the eight fixed values, which makes long runs of ties.
             // The others spread from -50000 to 50001, so that close and far apart numbers meet in
             // one column.
             return QString::number(i % 3 ? v[rng() % 8] : (spread == 0 ? 50001 : spread));
         },
         9000},
        {"many rows of few numbers, each written alone, after a \"-0\", or with a text after it",
         [](int, std::mt19937 &rng) {
             const int v = int(rng() % 7) - 3;
             // Half of the rows fall to the default and are plain numbers; the three other forms
             // get about a sixth each.
             switch (rng() % 6) {
             case 0:
                 // The absolute value keeps a second minus sign out of the text: -3 gives "-03",
                 // not "-0-3".
                 return QStringLiteral("-0%1").arg(std::abs(v));
             case 1:
                 return QString::number(v == 0 ? 4 : v) + QLatin1String(" x");
             case 2:
                 return QStringLiteral("-0");
             default:
                 return QString::number(v == 0 ? 4 : v);
             }
         },
         9000},
        {"many rows of large numbers close together (a span of some 17 bits)",
         [](int, std::mt19937 &rng) { return QString::number(1000000000000000LL - qint64(rng() % 70000)); },
         9000},
        {"many rows of numbers spanning more than 32 bits, negative",
         [](int, std::mt19937 &rng) { return QString::number(-qint64(rng()) * 3 - qint64(rng() % 3) - 1); },
         9000},
        {"many rows of numbers of few values with texts \"0\" and a few others among them",
         [](int i, std::mt19937 &rng) {
             // Hits rows 3, 134, 265 and so on, 69 of the 9000.
             if (i % 131 == 3)
                 return QString::fromUtf8(words[rng() % 13]);
             // Zero is deliberately possible here, unlike in the cases above: its "0" is compared
             // as text and so lands among the numbers as a text cell.
             return QString::number(qint64(rng() % 199) - 99);
         },
         9000},
        {"numbers that never repeat",
         [](int i, std::mt19937 &) {
             // 3001 is prime and does not divide 7919, so the products leave a different remainder
             // for each row below 3001. The values are therefore distinct within -1500 to 1500,
             // and the one 0 becomes 5000, which no other row has. The largest product, about 23.7
             // million, fits an int.
             const int v = (i * 7919) % 3001 - 1500;
             return QString::number(v == 0 ? 5000 : v);
         },
         3000},
        {"64-bit extremes",
         [](int i, std::mt19937 &) {
             const qint64 v[] = {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(), 7, -7};
             // Nine rows over four values give the maximum three times and the others twice, so
             // ties occur at both ends of the range.
             return QString::number(v[i % 4]);
         },
         9},
        {"numbers among texts",
         [](int, std::mt19937 &rng) {
             return rng() % 2 ? QString::number(int(rng() % 50) - 10) : QString::fromUtf8(words[rng() % 13]);
         },
         3000},
        {"numbers, texts led by a number or by \"0\", words",
         [](int i, std::mt19937 &rng) {
             // The row number picks the kind, so the four kinds alternate strictly and are equally
             // frequent.
             switch (i % 4) {
             case 0:
                 return QString::number(int(rng() % 2000) - 1000);
             case 1:
                 return QStringLiteral("%1 %2").arg(int(rng() % 30)).arg(QString::fromUtf8(words[rng() % 13]));
             case 2:
                 return QString::fromUtf8(words[rng() % 13]);
             default:
                 // Gives "00" to "019", which start with "0" and so compare as text although they
                 // are all digits.
                 return QStringLiteral("0%1").arg(rng() % 20);
             }
         },
         3000},
        {"numbers with a few texts among them: 0, a blank, a dash, a word",
         [](int i, std::mt19937 &rng) {
             static const char *const few[] = {"0", "", "-", "n/a", "007"};
             // Hits rows 5, 102, 199 and so on, 31 of the 3000, so texts are rare among the
             // numbers.
             if (i % 97 == 5)
                 return QString::fromLatin1(few[rng() % 5]);
             return QString::number(int(rng() % 4000) - 2000);
         },
         3000},
        {"numbers never repeating with one 0 among them",
         [](int i, std::mt19937 &) { return QString::number((i * 7919) % 3001 - 1500); }, 3001},
        {"numbers among texts that never repeat",
         [](int i, std::mt19937 &) {
             // Odd rows hold distinct numbers from -8993 to 11993; 0 is not among them, as 9000 is
             // no multiple of 7. Even rows start with 0 to 6: row 16 gives "2 key16", led by a
             // number, while row 14 gives "0 key14", which counts as text.
             return i % 2 ? QString::number(i * 7 - 9000) : QStringLiteral("%1 key%2").arg(i % 7).arg(i);
         },
         3000},
    };
    for (const char *locale : {"C", "en_US"}) {
        for (Qt::CaseSensitivity cs : {Qt::CaseInsensitive, Qt::CaseSensitive}) {
            QCollator collator{QLocale(QString::fromLatin1(locale))};
            collator.setCaseSensitivity(cs);
            for (const TColumnCase &c : cases) {
                // A fresh generator for each case keeps its texts the same under every collator
                // and independent of the cases before it.
                std::mt19937 rng(7);
                QStringList texts;
                for (int i = 0; i < c.Rows; ++i)
                    texts << c.Text(i, rng);
                for (bool forward : {true, false}) {
                    // The lambda names its return type because without it a lambda returns a copy
                    // of the text, not a reference to the list's own. The empty braces leave out
                    // the first compare, so the texts alone decide.
                    const std::vector<int> order = SortedCellOrder(
                        std::size_t(c.Rows), [&](std::size_t i) -> const QString & { return texts.at(qsizetype(i)); },
                        {}, collator, forward);
                    // Comparing row numbers is stricter than comparing the sorted texts: rows with
                    // equal texts must also come out in their original order.
                    EXPECT_EQ(order, ReferenceOrder(texts, collator, forward))
                        << c.Name << ", " << locale << " cs=" << cs << (forward ? " ascending" : " descending");
                }
            }
        }
    }
}

// Rows 1, 3 and 4 form group 0 with "a", "a", "2"; rows 0, 2 and 5 form group 1 with "b", "b",
// "1". Ascending gives 4, 1, 3 and then 5, 0, 2. Descending turns round the groups and the texts,
// but row 1 stays before row 3 and row 0 before row 2.
TEST(GridSortTest, TheFirstCompareDecidesBeforeTheTexts)
{
    const QCollator collator{QLocale(QStringLiteral("en_US"))};
    const QStringList texts = {"b", "a", "b", "a", "2", "1"};
    const std::vector<int> group = {1, 0, 1, 0, 0, 1};
    const auto text = [&](std::size_t i) -> const QString & { return texts.at(qsizetype(i)); };
    // Receives row numbers, not positions in the sorted list, and knows nothing of the direction:
    // it answers for ascending order and SortedCellOrder turns it round.
    const auto byGroup = [&](std::size_t x, std::size_t y) { return group[x] - group[y]; };
    const auto n = static_cast<std::size_t>(texts.size());
    EXPECT_EQ(SortedCellOrder(n, text, byGroup, collator, true), (std::vector<int>{4, 1, 3, 5, 0, 2}));
    EXPECT_EQ(SortedCellOrder(n, text, byGroup, collator, false), (std::vector<int>{0, 2, 5, 1, 3, 4}));
}

struct TMixedOrderCase
{
    const char *Name;
    const char *Locale;
    Qt::CaseSensitivity Case;
    QStringList Texts;
    // The texts in their sorted order, ascending and descending, joined by "|".
    const char8_t *Ascending;
    // Written out separately because it is not just the ascending list reversed: without case, "9
    // lives" stays before "9 Lives" in both directions.
    const char8_t *Descending;
};

TEST(GridSortTest, MixedColumnsKeepTheirOrder)
{
    // Numbers, texts led by a number, by "0", by a sign or a blank, words in both cases, numbers past the
    // 64-bit range and texts equal but for case: the order these columns have always had.
    const QStringList mixed = {"10",
                               "9 lives",
                               "apple",
                               "007",
                               "-3",
                               "Banana",
                               "0",
                               "10 apples",
                               "-3 x",
                               "",
                               "9",
                               "b",
                               "B",
                               "0x1",
                               "12abc",
                               "x12",
                               "9223372036854775807",
                               "-9223372036854775808",
                               "99999999999999999999",
                               "1e3",
                               " 5",
                               "+5",
                               "10",
                               "ä",
                               "Zebra",
                               "9 Lives",
                               "-",
                               "-0",
                               "10apples",
                               "a"};
    // One text among many numbers.
    const QStringList numbers = {"5",  "3", "12",  "-1", "7", "3 a", "100", "20", "2",  "",   "1",
                                 "15", "4", "-20", "6",  "8", "9",   "11",  "13", "14", "16", "3"};
    // Twenty nines come before 9223372036854775807 because the scan stops at eighteen of them, a
    // smaller number, and "1e3" counts as 1. The locale shows in the texts: "ä" stands between "a"
    // and "apple" in en_US but last in C.
    const TMixedOrderCase cases[] = {
        {"mixed, en_US", "en_US", Qt::CaseInsensitive, mixed,
         u8"| 5|-|-9223372036854775808|-3|-3 x|-0|+5|0|007|0x1|1e3|9|9 lives|9 Lives|10|10|10 "
         u8"apples|10apples|12abc|99999999999999999999|9223372036854775807|a|ä|apple|b|B|Banana|x12|Zebra",
         u8"Zebra|x12|Banana|b|B|apple|ä|a|9223372036854775807|99999999999999999999|12abc|10apples|10 "
         u8"apples|10|10|9 lives|9 Lives|9|1e3|0x1|007|0|+5|-0|-3 x|-3|-9223372036854775808|-| 5|"},
        {"mixed, en_US with case", "en_US", Qt::CaseSensitive, mixed,
         u8"| 5|-|-9223372036854775808|-3|-3 x|-0|+5|0|007|0x1|1e3|9|9 lives|9 Lives|10|10|10 "
         u8"apples|10apples|12abc|99999999999999999999|9223372036854775807|a|ä|apple|b|B|Banana|x12|Zebra",
         u8"Zebra|x12|Banana|B|b|apple|ä|a|9223372036854775807|99999999999999999999|12abc|10apples|10 "
         u8"apples|10|10|9 Lives|9 lives|9|1e3|0x1|007|0|+5|-0|-3 x|-3|-9223372036854775808|-| 5|"},
        {"mixed, C", "C", Qt::CaseInsensitive, mixed,
         u8"| 5|+5|-|-9223372036854775808|-3|-3 x|-0|0|007|0x1|1e3|9|9 lives|9 Lives|10|10|10 "
         u8"apples|10apples|12abc|99999999999999999999|9223372036854775807|a|apple|b|B|Banana|x12|Zebra|ä",
         u8"ä|Zebra|x12|Banana|b|B|apple|a|9223372036854775807|99999999999999999999|12abc|10apples|10 "
         u8"apples|10|10|9 lives|9 Lives|9|1e3|0x1|007|0|-0|-3 x|-3|-9223372036854775808|-|+5| 5|"},
        {"one text among numbers, en_US", "en_US", Qt::CaseInsensitive, numbers,
         u8"|-20|-1|1|2|3|3|3 a|4|5|6|7|8|9|11|12|13|14|15|16|20|100",
         u8"100|20|16|15|14|13|12|11|9|8|7|6|5|4|3 a|3|3|2|1|-1|-20|"},
    };
    for (const TMixedOrderCase &c : cases) {
        QCollator collator{QLocale(QString::fromLatin1(c.Locale))};
        collator.setCaseSensitivity(c.Case);
        for (bool forward : {true, false}) {
            const std::vector<int> order = SortedCellOrder(
                std::size_t(c.Texts.size()),
                [&](std::size_t i) -> const QString & { return c.Texts.at(qsizetype(i)); }, {}, collator,
                forward);
            QStringList sorted;
            for (int i : order)
                sorted << c.Texts.at(i);
            // No text contains "|", so the joined string is unambiguous. The empty text shows as a
            // leading bar when ascending and as a trailing one when descending.
            EXPECT_EQ(sorted.join(u'|'), QString::fromUtf8(forward ? c.Ascending : c.Descending))
                << c.Name << (forward ? " ascending" : " descending");
        }
    }
}

} // namespace
