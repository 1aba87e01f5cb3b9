// The allowed-origins grid every web channel's window shows: one origin per row, the blank last row adds one.
#pragma once

#include <QString>

#include <functional>

class QAbstractButton;
class TOrigins;
class TRQGridFrame;

// The grid's edit, add and delete: a deleted origin's cell is not edited; add opens the blank row (none
// while the grid is read-only); delete marks a saved origin and takes a new one, never saved, out of
// the list Origins gives at the time (freeing its row), then calls Deleted.
void WireOriginsGrid(TRQGridFrame &Grid, std::function<TOrigins *()> Origins, std::function<void()> Deleted);

// Whether every origin of the grid added or changed and not deleted passes the grid's value check.
bool OriginsGridValid(TRQGridFrame &Grid);

// A web channel's own rule for an origin beyond the common one (Err is its message).
using TOriginCheck = bool (*)(const QString &Text, QString &Err);

// The value left in the origins grid's cell of row ARow: a valid origin (the common rule and Check, where
// given) not already in the list (the row's own excepted) goes into the row's origin, or on the blank row
// into a new origin and its row; a refused one gives its message and OK opens the cell again on the typed
// text. True when the list changed.
bool OriginCellLeft(TRQGridFrame &Grid, TOrigins &Origins, int ARow, const QString &OldVal, const QString &NewVal,
                    TOriginCheck Check = nullptr);

// Sets the grid's value check: an origin not deleted that breaks the common rule (or Check, where given)
// is invalid, one typed twice a duplicate.
void CheckOriginsGridValues(TRQGridFrame &Grid, TOriginCheck Check = nullptr);

// The OK button of an origins window: enabled while every origin of the grid passes its value check
// (OriginsGridValid).
class TOriginsOkRule
{
public:
    TOriginsOkRule(QAbstractButton *Ok, TRQGridFrame *Grid) : FOk(Ok), FGrid(Grid) {}
    // The rule now.
    void Update();
    // The rule once the events now waiting have run (a delete the grid is in the middle of has finished
    // then); several calls before it make one.
    void Queue();

private:
    QAbstractButton *FOk;
    TRQGridFrame *FGrid;
    bool FPending = false;
};
