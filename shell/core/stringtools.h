#pragma once

// Text helpers: a weighted edit distance, the closest entry of a list and
// splitting a file name into name and extension.

#include <QString>
#include <QStringList>

// Least total cost of turning S into T. Characters equal after upper-casing
// ASCII letters cost CaseCost instead of a replacement.
int EditDistance(const QString &S, const QString &T, int InsertCost = 1, int CaseCost = 1,
                 int ReplaceCost = 1, int DeleteCost = 1);

// Index of the entry with the smallest EditDistance to S (all costs 1); ties go
// to the earliest entry. -1 for an empty list.
int ClosestMatch(const QString &S, const QStringList &List, bool IgnoreCase);

// Ext is the extension with its dot (empty when none), Name the rest.
void SplitFileName(const QString &FileName, QString &Name, QString &Ext);
