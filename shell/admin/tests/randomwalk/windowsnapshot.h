// What a window shows of its stored state, kept so that the random walk can compare it with the same
// window opened again (or after a restart): every grid frame's rows and cells, keyed by the column
// captions, and every editor's value (line edits, spin boxes, drop-downs, check and radio boxes, text
// fields), keyed by the objectNames from the window down.
//
// On a page not shown (a tab page not current, a hidden panel) only the grids' rows are kept: an editor
// there shows what the page last showed. Not stored state is left out: the current row and cell, scroll positions, widths, the find bar's
// filter (its hidden rows count as rows), open cell editors, read-only and password fields, labels.
// The rows are matched as a set, then their order is compared (the rows the find bar hides aside: their
// place is the bar's; a grid sorted otherwise on the two sides shows the user's view); a row new at the
// snapshot counts its typed cells only (its generated key and the server's own cells are filled in at
// the save).
//
//     TWindowSnapshot before = TakeSnapshot(window);
//     ...the window opened again...
//     QStringList diff = CompareSnapshots(before, TakeSnapshot(again));   // empty: the same
#pragma once

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

class QWidget;

struct TGridRowShot
{
    QStringList Cells;
    bool New = false; // the row's object was not yet saved
    QList<bool> Typed; // of a new row: the cells that take typed values (the others are the server's)
    bool Hidden = false; // hidden by the find bar (its place in the grid is not shown)
};

struct TGridShot
{
    QStringList Columns;        // captions, made unique ("Name", "Name#2")
    QList<bool> Typed;          // the column takes typed values (a read-only one is the server's)
    QList<TGridRowShot> Rows;   // without the blank row and rows marked deleted
    QStringList CurrentRow;     // the cells of the current row (to find it again), empty for none
    int Filtered = 0;           // rows the find bar hides (in Rows too)
    bool CurrentDeleted = false; // the current row is one marked deleted (the save removes it)
    bool Hidden = false;        // on a page not shown (a tab page not current)
    QString Sort;               // the sort last made ("2+": column 2 ascending), empty for none
    // The rows as the window showed them when it was opened (their cells joined), when known: a grid read
    // sorted by a column may show a row new or changed since then elsewhere until it is read again.
    QSet<QString> Opened;
    bool OpenedKnown = false;
};

struct TWindowSnapshot
{
    QString Window;                    // the window's class
    QMap<QString, QString> Values;     // editor key -> shown value
    QMap<QString, TGridShot> Grids;    // grid key -> rows
    QMap<QString, QString> AreaFilter; // area filter key -> "org|sub" (to choose the same again)
    // tab bar key -> the tabs shown while the window was open, the current one last (the walk fills it:
    // a tab read when it is first shown is shown again before the comparison)
    QMap<QString, QList<int>> Tabs;
    QString Focus;                     // the key of the editor with the focus (its text may not be taken yet)
    bool IsEmpty() const { return Values.isEmpty() && Grids.isEmpty(); }
};

TWindowSnapshot TakeSnapshot(QWidget *window);
// The rows of a grid as kept for Opened.
QString OpenedRow(const TGridRowShot &row);

// The differences, one line each (at most limit), leaving out the known ones of the window
// (KnownServerChanges). A grid on a page not shown that was empty in before is left out (a window reads
// a page when it is shown, and may drop it when it is left); with skipFocus the editor that had the
// focus in before is left out too (its typed text is the window's to take or put back). With saved
// (before was kept at OK, after is the window opened again) a grid whose current row was marked deleted
// is the only thing compared: the rest showed the details of an object the save removed.
QStringList CompareSnapshots(const TWindowSnapshot &before, const TWindowSnapshot &after, int limit = 12,
                             bool skipFocus = false, bool saved = false);

// Makes the opened-again window show what the snapshot was taken on: the same areas chosen in its area
// filters, the tabs shown that were shown, and in every grid the row that was current current again. Returns what it did.
QStringList AlignWindowTo(QWidget *window, const TWindowSnapshot &before, bool tabs = true);

// The drop-downs and radio buttons that show another value than in before, with the value to choose
// again ("chosen" for a radio button): each may be a choice of what the window shows (an area, a kind
// of objects) rather than a value of its own.
QList<QPair<QString, QString>> ChoicesToMake(QWidget *window, const TWindowSnapshot &before,
                                             const TWindowSnapshot &now);
// Chooses the value in the control of that key as a user would; false when it cannot be chosen.
bool MakeChoice(QWidget *window, const QString &key, const QString &value);

// The key of a widget in its window: the objectNames from the window down ("frmInfo/sedPopPort");
// an unnamed widget is named by its class and place among its siblings of that class.
QString WidgetKey(const QWidget *window, const QWidget *w);
