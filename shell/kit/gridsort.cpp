#include "gridsort.h"

#include <QLocale>

#include <atomic>
#include <limits>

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

bool ScanLeadingInt64(const QString &Text, qint64 &Value)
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
    bool digits = false;
    for (; i < n; ++i) {
        const char16_t c = p[i].unicode();
        if (c < u'0' || c > u'9')
            break;
        const quint64 d = c - u'0';
        if (magnitude > (limit - d) / 10)
            break; // the next digit would leave the range: the scan stops here
        magnitude = magnitude * 10 + d;
        digits = true;
    }
    if (!digits) {
        Value = 0;
        return false;
    }
    if (negative)
        Value =
            magnitude == kMaxNegative ? std::numeric_limits<qint64>::min() : -static_cast<qint64>(magnitude);
    else
        Value = static_cast<qint64>(magnitude);
    return true;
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
