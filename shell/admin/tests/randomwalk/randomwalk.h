// The random walk: Admin started for real against the three test servers, one of its main-window
// actions opened, and a seeded series of steps taken in it as an impatient administrator would
// (clicks, tabs, combo choices, typing into grid cells and fields, keys, double clicks, context
// menus, the question boxes answered), ended by Apply, OK or Cancel, by a lost connection or by
// SIGTERM or SIGHUP at a seeded step. The walk asserts only that the program stays sound: no crash
// or sanitizer report, no dangling-object warning of Qt, no unexpected exception at the last
// handler, no hang, no malformed call at the servers, unregisterClient at the central server and a
// clean end on a signal. Every step is logged with the line that replays the walk.
//
//     TWalkSpec spec{"actDomains", 80, 60, TWalkEnd::Ok};
//     TWalkResult r = RunRandomWalk(spec);     // QApplication (TExceptionApplication) made first
#pragma once

#include "shell/kit/errorhandler.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class TSignalHandOff;

enum class TWalkEnd
{
    Seeded, // chosen by the seed among all below
    Apply,  // Apply (where the window has it), then OK
    Ok,
    Cancel, // Cancel, the question answered as the seed says
    Lost,   // the central server drops the session
    Sigterm,
    Sighup,
};

// The walk's application: it knows when an event is handled from inside another event's handler with
// no event loop between them (the program's own code letting events through while it loads), so the
// oracle does not look at a window caught half-way.
class TWalkApplication : public TExceptionApplication
{
public:
    using TExceptionApplication::TExceptionApplication;
    bool notify(QObject *receiver, QEvent *event) override;
    static bool InsideProgramCode();
};

QString WalkEndName(TWalkEnd end);
// Seeded for an unknown name.
TWalkEnd WalkEndFromName(const QString &name, bool *ok = nullptr);

struct TWalkSpec
{
    QString Action;       // "actDomains"
    std::uint64_t Seed = 1;
    int Steps = 60;       // steps in the window before its end
    TWalkEnd End = TWalkEnd::Seeded;
    int MaxDepth = 3;     // dialogs stacked over the window before the walk answers instead of going deeper
    int HangSeconds = 90; // no step for this long: a hang
    bool Quiet = false;   // the steps are logged only when the walk fails
    // The oracle. At every OK the window accepted, and at an accepted Apply after which the walk closes
    // the window to look (CheckShare of them), what the window showed is kept and compared with the
    // window opened again; at the end of a walk ended by OK or Apply, after a restart of the program
    // on the same databases in RestartShare of the walks. Active: the oracle also steps in (Escape on a
    // question, WorkShare of the walks start by adding an object on the blank row and applying it);
    // a walk kept from before the oracle replays its own steps with Active off.
    bool Active = true;
    bool Compare = true; // false: no oracle at all (the walk asserts only that the program stays sound)
    int RestartShare = 25; // percent
    int CheckShare = 30;   // percent
    int WorkShare = 30;    // percent
    int EscapeShare = 40;  // percent of the questions with a Cancel over the window
    // Before an ending OK or Apply (oracle's steps, a sequence of their own): percent of the walks that
    // use a grid's find bar (a text typed, the bar cleared), and that empty a number cell.
    int FindShare = 30;
    int EmptyShare = 30;
    // Steps written out instead of random ones, separated by ";" or ",": "type TEXT into NAME", "key NAME"
    // (Tab, Enter, Escape...), "click TEXT" (a button's caption), "tab TEXT"; then the end.
    QString Script;
};

struct TWalkResult
{
    bool Ok = false;
    int StepsTaken = 0;
    int Reopened = 0;       // times the window was opened again after it closed before its end
    int Compared = 0;       // times what was saved was compared with the window opened again
    int Restarted = 0;      // of them after a restart
    TWalkEnd End = TWalkEnd::Seeded; // the end it took
    QStringList Failures;   // what went wrong (empty when Ok)
    QStringList Log;        // every step
    QString Replay;         // the command line that replays it
};

// The actions a walk can open: those whose window is registered in the editor registry (the
// program's own registration, run again here), in menu order; Skipped gets the others with why.
QStringList WalkableActions(QStringList *skipped = nullptr);

// One walk. Needs the application object; the hand-off of the end signals is made once per process
// (TSignalHandOff) and passed in for the walks that end on a signal.
TWalkResult RunRandomWalk(const TWalkSpec &spec, TSignalHandOff &endRequests);

// The seed of walk number index of a run seeded with seed (splitmix64).
std::uint64_t WalkSeed(std::uint64_t seed, int index);
