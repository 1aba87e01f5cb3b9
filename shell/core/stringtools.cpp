/*
 * Measures how far apart two texts are, finds the nearest entry of a list and splits off a file
 * extension. ClosestMatch runs EditDistance against each entry and keeps the smallest result. Case
 * is folded for the letters a to z only, so other letters that differ in case count as different
 * characters.
 */
#include "stringtools.h"

#include <algorithm>
#include <vector>

namespace {

QChar AsciiUpper(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') ? QChar(char16_t(u - 32)) : c;
}

QString AsciiUpper(const QString &s)
{
    QString r = s;
    for (QChar &c : r)
        c = AsciiUpper(c);
    return r;
}

} // namespace

int EditDistance(const QString &S, const QString &T, int InsertCost, int CaseCost, int ReplaceCost,
                 int DeleteCost)
{
    const qsizetype n = S.size(), m = T.size();
    // Two rows of the (n + 1) x (m + 1) table are enough.
    std::vector<int> prev(m + 1), cur(m + 1);
    // Row 0 turns an empty S into the first j characters of T by insertions alone.
    for (qsizetype j = 0; j <= m; ++j)
        prev[j] = InsertCost * int(j);
    for (qsizetype i = 1; i <= n; ++i) {
        cur[0] = DeleteCost * int(i);
        const QChar s = S[i - 1];
        for (qsizetype j = 1; j <= m; ++j) {
            const QChar t = T[j - 1];
            // Equal characters take the diagonal at no cost, and a mere difference in case adds
            // CaseCost without weighing the other edits.
            if (s == t)
                cur[j] = prev[j - 1];
            else if (AsciiUpper(s) == AsciiUpper(t))
                cur[j] = prev[j - 1] + CaseCost;
            else
                cur[j] = std::min({prev[j] + DeleteCost, cur[j - 1] + InsertCost, prev[j - 1] + ReplaceCost});
        }
        std::swap(prev, cur);
    }
    // The swap has moved the last finished row into prev; with an empty S it is still row 0.
    return prev[m];
}

int ClosestMatch(const QString &S, const QStringList &List, bool IgnoreCase)
{
    const QString key = IgnoreCase ? AsciiUpper(S) : S;
    int best = -1;
    int bestDistance = 0;
    for (int i = 0; i < List.size(); ++i) {
        const int d = EditDistance(key, IgnoreCase ? AsciiUpper(List[i]) : List[i]);
        // The strict comparison lets the first of equally near entries win; an empty list leaves
        // -1.
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

void SplitFileName(const QString &FileName, QString &Name, QString &Ext)
{
    qsizetype dot = -1;
    for (qsizetype i = FileName.size() - 1; i >= 0; --i) {
        const QChar c = FileName[i];
        // A dot in a folder name is no extension: "a.d/file" has none.
        if (c == u'/' || c == u'\\')
            break;
        if (c == u'.') {
            dot = i;
            break;
        }
    }
    if (dot < 0) {
        Name = FileName;
        Ext.clear();
    } else {
        // The dot stays with Ext: "a.tar.gz" gives "a.tar" and ".gz". Name must not be the same
        // object as FileName, which is read again for Ext.
        Name = FileName.left(dot);
        Ext = FileName.mid(dot);
    }
}
