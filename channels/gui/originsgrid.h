// The allowed-origins grid every web channel's window shows: one origin per row, the blank last row adds one.
#pragma once

#include "shell/kit/gridframe.h"
#include "shell/kit/standardform.h"

#include <QList>
#include <QMessageBox>
#include <QString>

#include <functional>

class QAbstractButton;
class QLineEdit;
class TOrigins;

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

// The origins grid as every origins window sets it up: one column of Caption, typed into a line edit made
// here (object name "edtOrigin") that keeps the origin characters only, with a beep for the others; the
// blank last row; the value left in a cell handed to Edited; the value check with Check
// (CheckOriginsGridValues); the edit, add and delete of WireOriginsGrid; Export as the grid's export.
// Gives the cell's line edit.
QLineEdit *
SetUpOriginsGrid(TRQGridFrame &Grid, const QString &Caption, TOriginCheck Check,
                 std::function<void(int ARow, const QString &OldVal, const QString &NewVal)> Edited,
                 std::function<TOrigins *()> Origins, std::function<void()> Deleted,
                 std::function<void()> Export);

// The grid's rows refilled with the origins of the list (no rows without one), its editor closed first.
void FillOriginsGrid(TRQGridFrame &Grid, TOrigins *Origins);

// The save of an origins window's unsaved list: after "Do you want to save changes?" when Ask (No saves
// nothing, Cancel gives false); a failed save is shown with FailureIcon and gives false. Saved: whether
// the list was saved (the window shows it again then). True when nothing was unsaved.
bool SaveOriginsIfChanged(TOrigins *Origins, bool Ask, QMessageBox::Icon FailureIcon, bool &Saved);

// The layout of an origins window kept for the run of the program: the grid's column widths and buttons.
class TOriginsFormData : public TFormData
{
public:
    QList<int> ColWidths;
    TGridButtonsMode Buttons = gbmOpen;

    // The grid's layout taken, and given back to it.
    void Keep(const TRQGridFrame &Grid);
    void Restore(TRQGridFrame &Grid) const;
};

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
