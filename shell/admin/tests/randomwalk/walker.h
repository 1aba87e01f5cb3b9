// The walker of the random walk (randomwalk.cpp): the steps a walk takes in Admin's windows, the
// end it takes, and (walkoracle.cpp) the oracle that compares what a window saved with the window
// opened again. Used by randomwalk.cpp only.
#pragma once

#include "randomwalk.h"
#include "windowsnapshot.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "shell/admin/adminprogram.h"
#include "shell/admin/editorregistry.h"
#include "shell/admin/mainfrm.h"
#include "shell/kit/signalhandoff.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/core/adminrights.h"
#include "shell/kit/errorhandler.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/standardform.h"
#include "testserver/fixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <tuple>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define QUOR_WALK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUOR_WALK_ASAN 1
#endif
#endif
#ifdef QUOR_WALK_ASAN
extern "C" void __sanitizer_set_death_callback(void (*callback)(void));
#endif

namespace randomwalk {


// The replay line of the walk under way: printed again when the process dies (sanitizer report,
// hang), so the end of the output names what to run.
inline char gReplay[1024] = {0};
// The steps of a quiet walk, printed when the process dies.
inline const QStringList *gQuietLog = nullptr;

inline void PrintReplayOnDeath()
{
    if (gQuietLog) {
        std::fprintf(stderr, "\nthe steps of the walk:\n");
        for (const QString &line : *gQuietLog)
            std::fprintf(stderr, "%s\n", qPrintable(line));
        std::fflush(stderr);
    }
    if (gReplay[0]) {
        const char head[] = "\nrandom walk died; replay: ";
        [[maybe_unused]] ssize_t n = ::write(2, head, sizeof head - 1);
        n = ::write(2, gReplay, ::strlen(gReplay));
        n = ::write(2, "\n", 1);
    }
}

inline void SetReplay(const QString &line)
{
    const QByteArray bytes = line.toLocal8Bit();
    const qsizetype n = std::min<qsizetype>(bytes.size(), qsizetype(sizeof gReplay) - 1);
    std::memcpy(gReplay, bytes.constData(), size_t(n));
    gReplay[n] = 0;
}

// No step for longer than the bound: the output says so and the process ends (a GUI thread stuck in
// a loop or a wait cannot be left otherwise).
class THangWatch
{
public:
    explicit THangWatch(int seconds) : FBound(seconds)
    {
        Touch();
        FThread = std::thread([this] { Run(); });
    }
    ~THangWatch()
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FStop = true;
        }
        FWake.notify_all();
        FThread.join();
    }
    void Touch() { FLast.store(Now()); }

private:
    static std::int64_t Now()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void Run()
    {
        std::unique_lock<std::mutex> lock(FMutex);
        while (!FStop) {
            FWake.wait_for(lock, std::chrono::milliseconds(500));
            if (!FStop && Now() - FLast.load() > std::int64_t(FBound) * 1000) {
                std::fprintf(stderr, "\nrandom walk: no step for %d s (hang)\n", FBound);
                PrintReplayOnDeath();
                std::fflush(stderr);
                std::abort();
            }
        }
    }

    int FBound;
    std::atomic<std::int64_t> FLast{0};
    std::mutex FMutex;
    std::condition_variable FWake;
    bool FStop = false;
    std::thread FThread;
};

// Qt's warnings that tell of an object used after it went, or of a widget tree broken.
inline bool IsDanglingWarning(const QString &text)
{
    static const char *const patterns[] = {
        "dangling",
        "destroyed while",
        "QObject::~QObject",
        "Timers cannot be stopped from another thread",
        "Cannot create children for a parent that is in a different thread",
        "QWidget::repaint: Recursive repaint",
        "QObject::killTimer",
        "QObject::startTimer: Timers can only be used with threads started with QThread",
        "Cannot send events to objects owned by a different thread",
        "QPainter::begin: A paint device can only be painted by one painter at a time",
        "deleted while",
        "ASSERT",
    };
    for (const char *p : patterns)
        if (text.contains(QLatin1String(p), Qt::CaseInsensitive))
            return true;
    return false;
}

inline QStringList *gQtProblems = nullptr;
inline QtMessageHandler gPreviousHandler = nullptr;

inline void WalkMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (gQtProblems && type != QtDebugMsg && type != QtInfoMsg && IsDanglingWarning(text))
        gQtProblems->append(text);
    if (gPreviousHandler)
        gPreviousHandler(type, context, text);
}

inline QString Describe(const QObject *o)
{
    if (!o)
        return QStringLiteral("(none)");
    QString d = QString::fromLatin1(o->metaObject()->className());
    if (!o->objectName().isEmpty())
        d += QLatin1Char(' ') + o->objectName();
    QString text;
    if (auto *b = qobject_cast<const QAbstractButton *>(o))
        text = b->text();
    else if (auto *w = qobject_cast<const QWidget *>(o); w && w->isWindow())
        text = w->windowTitle();
    text.remove(QLatin1Char('&'));
    if (!text.isEmpty())
        d += QStringLiteral(" \"") + text.left(40) + QLatin1Char('"');
    return d;
}

inline QString Quoted(const QString &text)
{
    QString shown = text.left(24);
    if (text.size() > 24)
        shown += QStringLiteral("...(%1)").arg(text.size());
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

// The button of a window whose caption (without the hot-key ampersand) is one of these.
inline QAbstractButton *ButtonByText(QWidget *window, const QStringList &texts)
{
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        if (b->window() != window || !b->isVisible() || !b->isEnabled())
            continue;
        QString t = b->text();
        t.remove(QLatin1Char('&'));
        for (const QString &want : texts)
            if (t.trimmed().compare(want, Qt::CaseInsensitive) == 0)
                return b;
    }
    return nullptr;
}

// Windows a walk never works in: they reach the file system or the printer, or only pick a look.
inline bool IsOutsideWindow(QWidget *w)
{
    return qobject_cast<QFileDialog *>(w) || qobject_cast<QColorDialog *>(w) || qobject_cast<QFontDialog *>(w) ||
           QByteArray(w->metaObject()->className()).contains("Print");
}

// The program shows that it is working: the busy cursor, or a progress bar of the window running.
inline bool IsBusy(QWidget *window)
{
    if (const QCursor *c = QApplication::overrideCursor(); c && c->shape() == Qt::WaitCursor)
        return true;
    if (!window)
        return false;
    for (QProgressBar *bar : window->findChildren<QProgressBar *>())
        if (bar->isVisible() && (bar->maximum() == bar->minimum() || bar->value() < bar->maximum()))
            return true;
    return false;
}

// OK, Cancel or Close of a window.
inline bool IsClosingButton(QWidget *window, QAbstractButton *b)
{
    if (auto *f = qobject_cast<TStandardForm *>(window); f && (b == f->btnOK || b == f->btnCancel))
        return true;
    QString t = b->text();
    t.remove(QLatin1Char('&'));
    t = t.trimmed();
    return t.compare(QLatin1String("OK"), Qt::CaseInsensitive) == 0 ||
           t.compare(QLatin1String("Cancel"), Qt::CaseInsensitive) == 0 ||
           t.compare(QLatin1String("Close"), Qt::CaseInsensitive) == 0;
}

inline int ModalDepth()
{
    int depth = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isModal())
            ++depth;
    return depth;
}

class TWalker : public QObject
{
public:
    TWalker(TMainFrm &main, TQuorTestServers &servers, const TWalkSpec &spec, TWalkEnd end, THangWatch &watch,
            TWalkResult &result)
        : FMain(main), FServers(servers), FSpec(spec), FEnd(end), FRng(spec.Seed), FOracleRng(spec.Seed ^ 0x0ac1eULL),
          FEndRng(spec.Seed ^ 0xf1d0bULL),
          FWatch(watch), FResult(result)
    {
        for (const QString &step : spec.Script.split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts))
            FScript << step.trimmed();
        FClock.start();
        FTimer.setSingleShot(true);
        connect(&FTimer, &QTimer::timeout, this, &TWalker::Step);
        // The step at which the session ends otherwise than through the window.
        if (FEnd == TWalkEnd::Sigterm || FEnd == TWalkEnd::Sighup || FEnd == TWalkEnd::Lost)
            FInterruptStep = 1 + int(Pick(std::max(1, FSpec.Steps)));
        FAction = FMain.Action(FSpec.Action);
    }

    void Begin()
    {
        FBaseLoopLevel = QThread::currentThread()->loopLevel() + 1; // the program's loop, about to run
        FTimer.start(10);
    }
    void Started() { FStarted = true; }
    bool Terminated() const { return FTerminated; }
    void SetTerminated() { FTerminated = true; }
    bool Interrupted() const { return FPhase == Signalled || FPhase == Lost; }
    bool SessionDropped() const { return FPhase == Lost; }
    // The program is started again on the same databases to compare what was saved (set when the walk
    // chose the restart for its last comparison).
    const std::optional<TWindowSnapshot> &RestartExpect() const { return FRestartExpect; }
    // A walker of the started-again program: it opens the window, compares and leaves it with Cancel.
    void CompareAfterRestart(const TWindowSnapshot &expect, const QString &why)
    {
        FExpect = expect;
        FExpectWhy = why;
        FPhase = Ending;
        FRestarted = true;
    }
    void Fail(const QString &why)
    {
        Log(QStringLiteral("FAILURE: ") + why);
        FResult.Failures << why;
    }
    void Log(const QString &line)
    {
        const QString numbered = QStringLiteral("step %1 (%2 s): %3")
                                     .arg(FResult.StepsTaken)
                                     .arg(double(FClock.elapsed()) / 1000, 0, 'f', 1)
                                     .arg(line);
        FResult.Log << numbered;
        if (!FSpec.Quiet) {
            std::fprintf(stderr, "%s\n", qPrintable(numbered));
            std::fflush(stderr);
        }
    }

private:
    enum TPhase
    {
        Walking,
        Ending,
        Signalled,
        Lost,
        Closing,
    };

    std::uint64_t Pick(std::uint64_t n) { return n ? FRng() % n : 0; }
    // The oracle's choices come from a sequence of their own: a walk's random steps stay as they were.
    bool OracleChance(int percent) { return FSpec.Active && int(FOracleRng() % 100) < percent; }
    bool Chance(int percent) { return int(Pick(100)) < percent; }
    template <class T> T &PickOf(QList<T> &list) { return list[qsizetype(Pick(std::uint64_t(list.size())))]; }

    void Step()
    {
        // The next step is armed first: what this one does may run a dialog's own loop, inside which
        // the walk goes on.
        FTimer.start(FPhase == Signalled || FPhase == Lost || !FStarted ? 10 : 0);
        // Not inside a step of the same loop (a key sent through the window lets pending events run
        // before it returns): one user does one thing at a time.
        const int level = QThread::currentThread()->loopLevel();
        if (level <= FStepLevel)
            return;
        if (!FHurried.isEmpty())
            RestoreHurried();
        const int outerLevel = FStepLevel;
        FStepLevel = level;
        struct TRestore
        {
            int &Level;
            int Old;
            ~TRestore() { Level = Old; }
        } restore{FStepLevel, outerLevel};
        switch (FPhase) {
        case Signalled:
        case Lost:
            WaitForEnd();
            return;
        case Closing:
            return;
        default:
            break;
        }
        if (!FStarted) {
            // A box of the start (an expiring password...) is answered; nothing else is touched.
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                Answer(box);
            return;
        }
        if (FPhase == Walking && FInterruptStep > 0 && FResult.StepsTaken >= FInterruptStep) {
            // Whatever is open: a signal or the lost connection may come at any moment.
            Interrupt();
            return;
        }
        // A window that has just closed may still have its loop on the stack: nothing is done until
        // it has returned (no user input reaches a window between its close and its caller).
        const int expectedLevel =
            FBaseLoopLevel + ModalDepth() + (QApplication::activePopupWidget() ? 1 : 0);
        if (QThread::currentThread()->loopLevel() > expectedLevel) {
            if (!FUnwindSince.isValid())
                FUnwindSince.start();
            if (FUnwindSince.elapsed() < 300)
                return;
            // Longer: a loop of the program's own (a window opened from a closing one's loop).
        } else {
            FUnwindSince.invalidate();
        }
        // A window still reading (busy cursor, a progress bar running) is given time to settle, within a
        // bound of 3 s; the impatient user acts anyway after it.
        if (IsBusy(QApplication::activeModalWidget())) {
            if (!FBusySince.isValid())
                FBusySince.start();
            if (FBusySince.elapsed() < 3000) {
                FTimer.start(10);
                return;
            }
        } else {
            FBusySince.invalidate();
        }
        if (QWidget *popup = QApplication::activePopupWidget()) {
            Count();
            HandlePopup(popup);
            return;
        }
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal) {
            NoWindowOpen();
            return;
        }
        if (modal != FLastModal) {
            ++FModalChanges;
            DialogAppeared(modal, FLastModal);
            FLastModal = modal;
        }
        if (FAwaitingWindow) {
            FAwaitingWindow = false;
            FWindowOpen = true;
            FWindow = modal;
            FResult.Reopened += FOpened++ > 0 ? 1 : 0;
            Log(QStringLiteral("window %1 open (%2x%3 px)").arg(Describe(modal)).arg(modal->width()).arg(modal->height()));
            if (FSpec.Compare)
                CheckOpeningSize(modal);
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                Fail(QStringLiteral("the action showed a box instead of its window: ") + box->text());
            WatchWindow(modal);
            FOpenShot.reset();
            if (FSpec.Compare)
                FOpenShot = TakeSnapshot(modal);
            if (FExpect)
                FVerifyStage = 1;
            else if (FOpened == 1 && FScript.isEmpty() && FPhase == Walking && OracleChance(FSpec.WorkShare))
                FWorkStage = 1;
        }
        if (FVerifyStage > 0) {
            if (modal == FWindow) {
                // The comparison is bounded by its own pauses and tries; ending the window comes after it.
                Count(false);
                Verify();
                return;
            }
            Log(QStringLiteral("no comparison: %1 came up while the window was made to show the same")
                    .arg(Describe(modal)));
            FVerifyStage = 0;
            FExpect.reset();
            FTried.clear();
            FLookedAgain = 0;
            FBeforeChoice.reset();
        }
        if (IsOutsideWindow(modal)) {
            Count();
            if (AnswerFileDialog(modal))
                return;
            Log(QStringLiteral("reject %1").arg(Describe(modal)));
            qobject_cast<QDialog *>(modal)->reject();
            return;
        }
        if (FPhase == Walking) {
            if (FResult.StepsTaken >= FSpec.Steps) {
                FPhase = Ending;
                Log(QStringLiteral("end: %1").arg(WalkEndName(FEnd)));
            } else {
                Count();
                if (FEscapeBefore && modal == FWindow)
                    CompareAfterEscape();
                if (FCloseToCheck)
                    CloseToCheck(modal);
                else if (FWorkStage > 0)
                    Work(modal);
                else if (ModalDepth() > FSpec.MaxDepth + (FFileAnswered ? 1 : 0))
                    Answer(modal); // (one deeper past a file the walk gave: what the file opens)
                else if (EscapeQuestion(modal))
                    ;
                else if (!FScript.isEmpty())
                    ScriptStep(modal);
                else if (DialogAgain(modal))
                    ;
                else {
                    if (modal == FWindow && FSpec.Active) {
                        KeepPreStep(modal);
                        FPreStepChanges = FModalChanges;
                    } else {
                        FPreStep.reset();
                    }
                    Act(modal);
                }
                return;
            }
        }
        EndStep(modal);
    }

    void Count(bool TowardsTheEnd = true)
    {
        // Only a step taken keeps the hang watch quiet (a loop that keeps the timers running but lets no
        // step through is a hang too).
        FWatch.Touch();
        ++FResult.StepsTaken;
        FLastOpener = TOpener(); // (a dialog it opened has appeared by now)
        if (TowardsTheEnd && FPhase == Ending && ++FEndSteps > 60) {
            Fail(QStringLiteral("the window could not be ended in 60 steps"));
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                d->QDialog::done(2);
        }
    }

    // No modal window: the action is opened (again), or the walk is over and the main window closes
    // as the user closes it.
    void NoWindowOpen()
    {
        if (QThread::currentThread()->loopLevel() > FBaseLoopLevel)
            return; // a window's loop is still ending: its window is freed when it has returned
        if (FWindowOpen) {
            FWindowOpen = false;
            FWindow = nullptr;
            Log(QStringLiteral("window closed"));
        }
        if (FAwaitingWindow) {
            Fail(QStringLiteral("the action opened no window"));
            CloseMain();
            return;
        }
        if (FPhase == Walking && FResult.StepsTaken < FSpec.Steps) {
            if (!FAction || !FAction->isEnabled() || !FAction->isVisible()) {
                Fail(QStringLiteral("the action %1 is missing or not enabled for the test administrator")
                         .arg(FSpec.Action));
                CloseMain();
                return;
            }
            Count();
            Log(QStringLiteral("%1 %2").arg(FOpened ? QStringLiteral("reopen") : QStringLiteral("open"),
                                            FSpec.Action));
            FAwaitingWindow = true;
            FAction->trigger();
            // The window's loop has ended (or none ran): the next step sees what follows.
            return;
        }
        if (FPhase == Walking && FInterruptStep > 0) {
            // The window closed before the interrupting step: it comes now, with no window open.
            Interrupt();
            return;
        }
        if (FExpect && !FFinalChecked && (FPhase == Walking || FPhase == Ending) && FAction) {
            // What the last OK saved: the window opened again, or the program started again.
            if (!FRestarted && OracleChance(FSpec.RestartShare)) {
                FRestartExpect = FExpect;
                FRestartWhy = FExpectWhy;
                FFinalChecked = true;
                Log(QStringLiteral("restart the program to compare what was saved"));
                CloseMain();
                return;
            }
            Count();
            Log(QStringLiteral("reopen %1 to compare what was saved").arg(FSpec.Action));
            FAwaitingWindow = true;
            FAction->trigger();
            return;
        }
        CloseMain();
    }

public:
    QString RestartWhy() const { return FRestartWhy; }

private:
    // --- The oracle (walkoracle.cpp) -----------------------------------------------------------------
    // The drop-downs and radio buttons seen choosing what their window shows (window class/key), for
    // the run: they are chosen again before a comparison and are no values of their own.
    static QSet<QString> &Choosers();
    // A choice the walk made in the window: when more than the control changed, it is a chooser.
    void LearnChooser(QWidget *window, QWidget *control);
    // The window's hiding after OK keeps what it showed; its tab bars tell which tabs were shown.
    void WatchWindow(QWidget *window);
    TWindowSnapshot Shoot(QWidget *window);
    static void MarkOpened(TWindowSnapshot &shot, const TWindowSnapshot &opened);
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The window opened again: made to show what it showed (the areas, tabs and rows), then compared.
    // A drop-down or radio button that differs is chosen as it was: when that changes what the window
    // shows, it was a choice of what to show (an area, a kind of objects); when not, its difference
    // stands.
    void Verify();
    static bool Settling(QWidget *window);
    // After Apply the window is closed to look (no question answered Yes, no step in it).
    void CloseToCheck(QWidget *modal);
    // Apply clicked in the window: accepted when it asked nothing and the window stays.
    void AfterApply(int changesBefore);
    // A question with a Cancel over the window, asked by the step just taken in it: Escape, and the
    // window must be as before the step.
    bool EscapeQuestion(QWidget *modal);
    void KeepPreStep(QWidget *window)
    {
        FPreStep = TakeSnapshot(window);
        FPreStepSettling = Settling(window);
    }
    void CompareAfterEscape();
    // The walk starts where an administrator is after some work: a new object typed on a grid's blank
    // row (its first typed cell, a plausible value, another if refused) and applied.
    void Work(QWidget *modal);
    // The oracle's own steps go where they are meant: the window is made active first.
    static void ActivateWindow(QWidget *window);
    // One step of a written-out walk.
    void ScriptStep(QWidget *modal);
    // Before an ending OK or Apply: the find bar used and cleared, a number cell emptied (seeded shares).
    bool WorkBeforeEnd(QWidget *modal);
    bool FindBarType(QWidget *modal);
    bool EmptyNumberCell(QWidget *modal);
    void WaitForWindowTimers(QWidget *window);
    void LetFindBarsFollow(QWidget *window);
    void RestoreHurried();
    QList<QPair<QPointer<QTimer>, int>> FHurried; // timers made to fire at once, with their intervals
    // The dialogs a window opens (a row's editor, a picker, an import's file format): what one showed at
    // its OK is compared with the same dialog opened again the same way from the window under it.
    void DialogAppeared(QWidget *modal, QWidget *under);
    bool DialogAgain(QWidget *modal);
    bool ReopenDialog(QWidget *modal);
    // A file dialog that opens a file, in a seeded share: answered with a small records file of the
    // walk's own (an import then reaches its file format).
    bool AnswerFileDialog(QWidget *modal);
    std::unique_ptr<QTemporaryDir> FFiles;
    bool FFileAnswered = false;
    void CheckEmptiedAtOk();
    // The screen fit: at every opening no larger than at the first; at an accepted OK within the screen.
    void CheckOpeningSize(QWidget *window);
    void CheckFitsScreen(QWidget *window);

    void CloseMain()
    {
        if (FPhase == Closing)
            return;
        FPhase = Closing;
        Log(QStringLiteral("close the main window"));
        FMain.close();
        QCoreApplication::exit(0);
    }

    void Interrupt()
    {
        FSince.start();
        if (FEnd == TWalkEnd::Lost) {
            FPhase = Lost;
            if (Chance(50)) {
                Log(QStringLiteral("the central server logs the session out"));
                FServers.ForceUnregister();
            } else {
                Log(QStringLiteral("the central server's connections break"));
                FServers.Central().CloseClients();
            }
            return;
        }
        FPhase = Signalled;
        const int sig = FEnd == TWalkEnd::Sighup ? SIGHUP : SIGTERM;
        Log(QStringLiteral("send %1 to the process").arg(sig == SIGHUP ? QStringLiteral("SIGHUP")
                                                                      : QStringLiteral("SIGTERM")));
        ::kill(::getpid(), sig);
    }

    // After a signal nobody touches the program; after a lost connection the user answers its box.
    void WaitForEnd()
    {
        FWatch.Touch(); // bounded here, by 30 s
        if (FPhase == Lost) {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                ++FResult.StepsTaken;
                Answer(box);
            }
        }
        if (FSince.elapsed() > 30000) {
            Fail(QStringLiteral("the program did not end within 30 s of %1").arg(WalkEndName(FEnd)));
            FPhase = Closing;
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(1); });
        }
    }

    // --- The end through the window -------------------------------------------------------------------

    void EndStep(QWidget *modal)
    {
        Count();
        if (modal != FWindow) {
            // Something over the window: a question is answered as the seed says, a dialog is left.
            if (qobject_cast<QMessageBox *>(modal))
                Answer(modal);
            else if (auto *d = qobject_cast<QDialog *>(modal)) {
                Log(QStringLiteral("Escape in %1").arg(Describe(modal)));
                d->reject();
            }
            return;
        }
        // Ended as it is worked in: active (a box that closed offscreen before its activation came leaves
        // none active, and the OK clicked then takes no focus from an edit).
        if (FSpec.Active)
            ActivateWindow(modal);
        if (WorkBeforeEnd(modal))
            return;
        QAbstractButton *ok = nullptr;
        QAbstractButton *cancel = nullptr;
        if (auto *f = qobject_cast<TStandardForm *>(modal)) {
            ok = f->btnOK;
            cancel = f->btnCancel;
        }
        if (!ok || !ok->isVisible() || !ok->isEnabled())
            ok = ButtonByText(modal, {QStringLiteral("OK"), QStringLiteral("Close"), QStringLiteral("Save")});
        if (!cancel || !cancel->isVisible() || !cancel->isEnabled())
            cancel = ButtonByText(modal, {QStringLiteral("Cancel"), QStringLiteral("Close")});
        QAbstractButton *apply = ButtonByText(modal, {QStringLiteral("Apply")});
        const int attempt = FEndAttempts++;
        QAbstractButton *press = nullptr;
        if (attempt < 3 && FEnd == TWalkEnd::Apply && attempt == 0 && apply)
            press = apply;
        else if (attempt < 3 && (FEnd == TWalkEnd::Apply || FEnd == TWalkEnd::Ok))
            press = ok ? ok : cancel;
        else if (attempt < 8)
            press = cancel ? cancel : ok;
        if (press) {
            Click(press);
            return;
        }
        Log(QStringLiteral("Escape in %1").arg(Describe(modal)));
        // Through the window, as the keyboard sends it: to the control with the focus.
        if (QWindow *handle = modal->windowHandle())
            QTest::keyClick(handle, Qt::Key_Escape);
        else
            QTest::keyClick(modal, Qt::Key_Escape);
    }

    // A question box: one of its buttons as the seed says. Another dialog: left with Escape.
    void Answer(QWidget *modal)
    {
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            QList<QAbstractButton *> buttons = box->buttons();
            buttons.removeIf([](QAbstractButton *b) { return !b->isVisible() || !b->isEnabled(); });
            if (!buttons.isEmpty()) {
                QAbstractButton *b = PickOf(buttons);
                Log(QStringLiteral("answer %1 with %2").arg(Quoted(box->text().simplified()), Describe(b)));
                b->click();
                return;
            }
            box->reject();
            return;
        }
        if (auto *d = qobject_cast<QDialog *>(modal)) {
            Log(QStringLiteral("Escape in %1 (deep enough)").arg(Describe(modal)));
            d->reject();
        }
    }

    // --- Popups -----------------------------------------------------------------------------------------

    void HandlePopup(QWidget *popup)
    {
        auto *menu = qobject_cast<QMenu *>(popup);
        if (menu && FPhase == Walking) {
            QList<QAction *> items = menu->actions();
            items.removeIf([](QAction *a) { return a->isSeparator() || !a->isVisible() || !a->isEnabled(); });
            if (!items.isEmpty() && !Chance(10)) {
                QAction *a = PickOf(items);
                Log(QStringLiteral("menu item \"%1\"").arg(a->text().remove(QLatin1Char('&'))));
                menu->setActiveAction(a);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        }
        Log(QStringLiteral("Escape in popup %1").arg(Describe(popup)));
        QTest::keyClick(popup, Qt::Key_Escape);
        if (QApplication::activePopupWidget() == popup)
            popup->close();
    }

    // --- One step in a window ---------------------------------------------------------------------------

    // The widgets below parent of its window that are shown and enabled, in the order of findChildren
    // (depth first). A window over it is not visited, nor a hidden widget's part of the tree (what is
    // below a hidden widget is hidden too).
    static void AddVisible(const QWidget *parent, QList<QWidget *> &out)
    {
        for (QObject *o : parent->children()) {
            if (!o->isWidgetType())
                continue;
            auto *w = static_cast<QWidget *>(o);
            if (w->isWindow() || !w->isVisible())
                continue;
            if (w->isEnabled())
                out << w;
            AddVisible(w, out);
        }
    }
    template <class T> QList<T *> Visible(QWidget *window)
    {
        QList<QWidget *> all;
        AddVisible(window, all);
        QList<T *> found;
        for (QWidget *w : std::as_const(all))
            if (T *t = qobject_cast<T *>(w))
                found << t;
        return found;
    }

    void Act(QWidget *window)
    {
        FLastOpener = TOpener();
        // The window worked in is the active one, as for a user (offscreen, a box that closed leaves
        // none active, and a click then moves no focus).
        if (FSpec.Active)
            ActivateWindow(window);
        // What the window offers, each kind in the order of findChildren (the walk's choices depend on it),
        // all from one pass over the window's widgets.
        const QList<QWidget *> all = Visible<QWidget>(window);
        QList<QAbstractButton *> buttons;
        QList<QTabBar *> tabs;
        QList<QComboBox *> combos;
        QList<QAbstractItemView *> views;
        QList<QWidget *> edits;
        for (QWidget *w : all) {
            if (auto *b = qobject_cast<QAbstractButton *>(w))
                buttons << b;
            if (auto *t = qobject_cast<QTabBar *>(w))
                tabs << t;
            if (auto *c = qobject_cast<QComboBox *>(w))
                combos << c;
            if (auto *v = qobject_cast<QAbstractItemView *>(w))
                views << v;
            if ((qobject_cast<QLineEdit *>(w) && !static_cast<QLineEdit *>(w)->isReadOnly()) ||
                qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QPlainTextEdit *>(w) ||
                qobject_cast<QTextEdit *>(w))
                edits << w;
        }
        // The window's own closing buttons now and then only: a walk is mostly inside it.
        if (window == FWindow && !Chance(8))
            buttons.removeIf([window](QAbstractButton *b) { return IsClosingButton(window, b); });
        tabs.removeIf([](QTabBar *t) { return t->count() < 2; });
        combos.removeIf([](QComboBox *c) { return c->count() == 0; });
        views.removeIf([](QAbstractItemView *v) {
            return !v->model() || v->inherits("QComboBoxListView") || qobject_cast<QHeaderView *>(v) ||
                   QByteArray(v->metaObject()->className()).contains("Header");
        });

        struct TKind
        {
            int Weight;
            bool Present;
        };
        const TKind kinds[] = {
            {22, !buttons.isEmpty()}, {8, !tabs.isEmpty()}, {10, !combos.isEmpty()},
            {34, !views.isEmpty()},   {10, !edits.isEmpty()}, {12, true}, {4, true},
        };
        int total = 0;
        for (const TKind &k : kinds)
            total += k.Present ? k.Weight : 0;
        int roll = int(Pick(std::uint64_t(total)));
        int kind = 0;
        for (; kind < int(std::size(kinds)); ++kind) {
            if (!kinds[kind].Present)
                continue;
            if (roll < kinds[kind].Weight)
                break;
            roll -= kinds[kind].Weight;
        }
        switch (kind) {
        case 0: {
            QAbstractButton *b = PickOf(buttons);
            const int changes = FModalChanges;
            const bool apply = window == FWindow && ButtonByText(window, {QStringLiteral("Apply")}) == b;
            QPointer<QAbstractButton> radio(qobject_cast<QRadioButton *>(b));
            FLastOpener = TOpener{window, b, nullptr, -1, -1};
            Click(b);
            if (apply)
                AfterApply(changes);
            if (radio)
                LearnChooser(window, radio);
            break;
        }
        case 1: {
            QTabBar *bar = PickOf(tabs);
            const int i = int(Pick(std::uint64_t(bar->count())));
            if (!bar->isTabEnabled(i) || !bar->isTabVisible(i)) {
                Log(QStringLiteral("tab %1 of %2 is disabled").arg(i).arg(Describe(bar)));
                break;
            }
            Log(QStringLiteral("tab \"%1\" of %2").arg(bar->tabText(i).remove(QLatin1Char('&')), Describe(bar)));
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
            break;
        }
        case 2: {
            QComboBox *box = PickOf(combos);
            const int i = int(Pick(std::uint64_t(box->count())));
            Log(QStringLiteral("choose \"%1\" in %2").arg(box->itemText(i), Describe(box)));
            QPointer<QComboBox> guard(box);
            box->setFocus(Qt::OtherFocusReason);
            // The focus landing on the list (the click that opens it) ends an edit open in a grid, its value
            // taken in, before anything is chosen: a question the choice asks keeps the window from then.
            if (FPreStep && guard && window == FWindow) {
                // (What the focus change queued runs first, as between a press and its release.)
                QCoreApplication::sendPostedEvents();
                if (!guard || QApplication::activeModalWidget() != window)
                    return;
                KeepPreStep(window);
            }
            box->setCurrentIndex(i);
            if (guard)
                Q_EMIT box->activated(i);
            if (guard)
                Q_EMIT box->textActivated(box->itemText(i));
            if (guard)
                LearnChooser(window, box);
            break;
        }
        case 3:
            InView(window, PickOf(views));
            break;
        case 4: {
            QWidget *edit = PickOf(edits);
            edit->setFocus(Qt::MouseFocusReason);
            if (Chance(50))
                QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            const QString text = SomeText();
            Log(QStringLiteral("type %1 into %2").arg(Quoted(text), Describe(edit)));
            Type(window, text);
            break;
        }
        case 5:
            Key(window);
            break;
        default: {
            if (all.isEmpty())
                break;
            QWidget *w = all[qsizetype(Pick(std::uint64_t(all.size())))];
            ContextMenu(w, QPoint(w->width() / 2, w->height() / 2));
            break;
        }
        }
    }

    void Click(QAbstractButton *b)
    {
        Log(QStringLiteral("click %1").arg(Describe(b)));
        QWidget *window = b->window();
        const bool ok = window == FWindow && IsOkButton(window, b) && (FPhase == Walking || FPhase == Ending);
        // The press takes the focus to the button first, ending an edit open in the window (its value
        // taken in, what follows from it done): a question the click asks keeps the window from then, and
        // OK is kept as the window shows it once the edit is left.
        if ((ok || FPreStep) && window == FWindow && b->isEnabled() && (b->focusPolicy() & Qt::ClickFocus) &&
            !b->hasFocus()) {
            QPointer<QAbstractButton> guard(b);
            b->setFocus(Qt::MouseFocusReason);
            QCoreApplication::sendPostedEvents();
            if (!guard || QApplication::activeModalWidget() != window)
                return;
            if (!ok)
                KeepPreStep(window);
        }
        if (ok) {
            // What the window shows as OK is clicked (a window may empty its grids on the way out);
            // kept when the window then closes with OK and asked nothing on the way.
            FPreOk.reset();
            if (QString open = OpenCellEditor(window); !open.isEmpty()) {
                Log(QStringLiteral("a cell editor is open in %1: no comparison at this OK").arg(open));
            } else if (Settling(window)) {
                Log(QStringLiteral("the window is about to show a choice: no comparison at this OK"));
            } else {
                FPreOk = Shoot(window);
                FPreOkChanges = FModalChanges;
                CheckEmptiedAtOk();
            }
        }
        KeepDialogAtOk(b);
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->width() / 2, b->height() / 2));
        FDialogAtOk.reset();
        if (ok)
            FPreOk.reset();
    }
    // (Click of an OK in a dialog over the window: what it shows is kept, to compare when it is opened again.)
    void KeepDialogAtOk(QAbstractButton *b);

    static bool IsOkButton(QWidget *window, QAbstractButton *b)
    {
        if (auto *f = qobject_cast<TStandardForm *>(window); f && b == f->btnOK)
            return true;
        QString t = b->text();
        t.remove(QLatin1Char('&'));
        return t.trimmed().compare(QLatin1String("OK"), Qt::CaseInsensitive) == 0;
    }

    // The grid of the window whose cell editor is open, empty for none.
    static QString OpenCellEditor(QWidget *window)
    {
        for (TRQGridFrame *g : window->findChildren<TRQGridFrame *>())
            if (g->window() == window && g->CurrentEditor() && g->CurrentEditor()->isVisible())
                return WidgetKey(window, g);
        return QString();
    }

    void ContextMenu(QWidget *w, QPoint at)
    {
        Log(QStringLiteral("context menu of %1 at %2,%3").arg(Describe(w)).arg(at.x()).arg(at.y()));
        // The right button's press first gives the focus as any press does (the widget under it, or the
        // first parent that takes a click's focus), ending an edit open elsewhere: a question that asks
        // keeps the menu from opening.
        QPointer<QWidget> guard(w);
        QWidget *window = w->window();
        QWidget *const modal = QApplication::activeModalWidget();
        QPoint local = at;
        for (QWidget *f = w; f; f = f->parentWidget()) {
            if (f->isEnabled() && f->rect().contains(local) && (f->focusPolicy() & Qt::ClickFocus)) {
                if (!f->hasFocus()) {
                    f->setFocus(Qt::MouseFocusReason);
                    QCoreApplication::sendPostedEvents();
                }
                break;
            }
            QWidget *proxy = f->focusProxy() ? f->focusProxy() : f;
            if (f->isWindow() || proxy->hasFocus())
                break;
            local += f->pos();
        }
        if (!guard || QApplication::activeModalWidget() != modal)
            return;
        if (FPreStep && window == FWindow)
            KeepPreStep(window);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
        QApplication::sendEvent(w, &event);
    }

    QString SomeText()
    {
        static const QStringList samples = {
            QStringLiteral("Agent"),
            QStringLiteral("W1"),
            QStringLiteral("12"),
            QStringLiteral("0"),
            QStringLiteral("-1"),
            QStringLiteral("5551234"),
            QStringLiteral("99999999999999999999"),
            QStringLiteral("  leading blanks"),
            QStringLiteral("Åsa Öberg-Ñúñez"),
            QStringLiteral("日本語 テキスト"),
            QStringLiteral("a'b\"c;--"),
            QStringLiteral("%1 %s {x}"),
            QStringLiteral("12:30"),
            QStringLiteral("2026-12-24"),
            QStringLiteral("new_name_7"),
            QString(),
        };
        const int which = int(Pick(std::uint64_t(samples.size()) + 1));
        if (which == samples.size())
            return QString(int(40 + Pick(300)), QLatin1Char('x')); // too long for any field
        return samples.at(which);
    }

    // Text typed at the focus widget of the window, a key at a time (a grid starts its cell editor on
    // the first key and the editor takes the rest).
    void Type(QWidget *window, const QString &text)
    {
        const int changes = FModalChanges;
        for (QChar ch : text) {
            if (AskedMeanwhile(changes))
                return;
            QWidget *to = QApplication::focusWidget();
            if (!to || to->window() != window)
                to = window;
            const int code = ch.isLetterOrNumber() || ch.isPunct() || ch.isSpace() ? int(ch.toUpper().unicode()) : 0;
            QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, QString(ch));
            QPointer<QWidget> guard(to);
            QApplication::sendEvent(to, &press);
            if (guard) {
                QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, QString(ch));
                QApplication::sendEvent(to, &release);
            }
            if (QApplication::activeModalWidget() != window || QApplication::activePopupWidget())
                return; // a key opened something: the next step sees to it
        }
    }

    // A box came and went inside the step (an oracle's walk stops the step there, as a user would).
    bool AskedMeanwhile(int changes) const { return FSpec.Active && FModalChanges != changes; }

    void Key(QWidget *window)
    {
        struct TKey
        {
            Qt::Key Code;
            Qt::KeyboardModifiers Mods;
            const char *Name;
        };
        static const TKey keys[] = {
            {Qt::Key_Return, {}, "Enter"},         {Qt::Key_Escape, {}, "Escape"},
            {Qt::Key_Tab, {}, "Tab"},              {Qt::Key_Backtab, Qt::ShiftModifier, "Shift+Tab"},
            {Qt::Key_Delete, {}, "Delete"},        {Qt::Key_Insert, {}, "Insert"},
            {Qt::Key_C, Qt::ControlModifier, "Ctrl+C"}, {Qt::Key_V, Qt::ControlModifier, "Ctrl+V"},
            {Qt::Key_Up, {}, "Up"},                {Qt::Key_Down, {}, "Down"},
            {Qt::Key_Left, {}, "Left"},            {Qt::Key_Right, {}, "Right"},
            {Qt::Key_Home, {}, "Home"},            {Qt::Key_End, {}, "End"},
            {Qt::Key_PageDown, {}, "PageDown"},    {Qt::Key_F2, {}, "F2"},
            {Qt::Key_Space, {}, "Space"},          {Qt::Key_Backspace, {}, "Backspace"},
            {Qt::Key_Down, Qt::ControlModifier, "Ctrl+Down"},
        };
        const TKey *pick = &keys[Pick(std::size(keys))];
        if (pick->Code == Qt::Key_Escape && window == FWindow && !Chance(10))
            pick = &keys[2]; // Tab: Escape would mostly just close the window
        const TKey &k = *pick;
        QWidget *to = QApplication::focusWidget();
        if (!to || to->window() != window)
            to = window;
        Log(QStringLiteral("key %1 at %2").arg(QLatin1String(k.Name), Describe(to)));
        // Through the window, as the keyboard sends it: shortcuts first, then the focus widget.
        if (QWindow *handle = window->windowHandle())
            QTest::keyClick(handle, k.Code, k.Mods);
        else
            QTest::keyClick(to, k.Code, k.Mods);
    }

    void InView(QWidget *window, QAbstractItemView *view)
    {
        QAbstractItemModel *model = view->model();
        const int rows = model->rowCount(view->rootIndex());
        const int cols = model->columnCount(view->rootIndex());
        if (rows == 0 || cols == 0) {
            view->setFocus(Qt::MouseFocusReason);
            if (Chance(50)) {
                ContextMenu(view->viewport(), QPoint(5, 5));
            } else {
                Log(QStringLiteral("key Insert at empty %1").arg(Describe(view)));
                QTest::keyClick(view, Qt::Key_Insert);
            }
            return;
        }
        const int row = int(Pick(std::uint64_t(rows)));
        const int col = int(Pick(std::uint64_t(cols)));
        const QModelIndex index = model->index(row, col, view->rootIndex());
        view->scrollTo(index);
        const QRect r = view->visualRect(index);
        if (!r.isValid() || !view->viewport()->rect().intersects(r)) {
            Log(QStringLiteral("cell %1,%2 of %3 not visible").arg(row).arg(col).arg(Describe(view)));
            return;
        }
        const QPoint at = r.center();
        const int what = int(Pick(10));
        const QString where = QStringLiteral("cell %1,%2 of %3").arg(row).arg(col).arg(Describe(view));
        QPointer<QAbstractItemView> guard(view);
        if (what < 2) {
            Log(QStringLiteral("click ") + where);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        } else if (what < 6) {
            const QString text = SomeText();
            Log(QStringLiteral("click %1 and type %2").arg(where, Quoted(text)));
            const int changes = FModalChanges;
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            if (!guard || QApplication::activeModalWidget() != window || QApplication::activePopupWidget() ||
                AskedMeanwhile(changes))
                return;
            Type(window, text);
            if (AskedMeanwhile(changes))
                return;
            if (Chance(60) && QApplication::activeModalWidget() == window && !QApplication::activePopupWidget()) {
                const bool enter = Chance(70);
                Log(enter ? QStringLiteral("key Enter") : QStringLiteral("key Tab"));
                if (QWindow *handle = window->windowHandle())
                    QTest::keyClick(handle, enter ? Qt::Key_Return : Qt::Key_Tab);
            }
        } else if (what < 8) {
            Log(QStringLiteral("double-click ") + where);
            FLastOpener = TOpener{window, nullptr, view, row, col};
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        } else {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            if (guard && QApplication::activeModalWidget() == window && !QApplication::activePopupWidget())
                ContextMenu(view->viewport(), at);
        }
    }

    TMainFrm &FMain;
    TQuorTestServers &FServers;
    TWalkSpec FSpec;
    TWalkEnd FEnd;
    std::mt19937_64 FRng;
    std::mt19937_64 FOracleRng;
    std::mt19937_64 FEndRng; // the work before the end
    QStringList FScript;
    // The oracle: what the last accepted OK or Apply saved, to compare with the window opened again.
    std::optional<TWindowSnapshot> FExpect;
    QString FExpectWhy;
    std::optional<TWindowSnapshot> FRestartExpect;
    std::optional<TWindowSnapshot> FPreOk;
    int FPreOkChanges = 0;
    QString FRestartWhy;
    QMap<QString, QList<int>> FTabsShown;
    int FVerifyStage = 0;
    int FAlignPasses = 0;
    QElapsedTimer FSettleSince;
    int FLookedAgain = 0; // a difference looked at again after a pause, in this comparison
    QString FChoice;
    QStringList FTried; // the controls chosen as they were in this comparison
    std::optional<TWindowSnapshot> FBeforeChoice;
    bool FFinalChecked = false;
    bool FRestarted = false;
    bool FCloseToCheck = false;
    int FCloseAttempts = 0;
    // Modal windows seen on top one after another: a box that came and went counts.
    QPointer<QWidget> FLastModal;
    int FModalChanges = 0;
    // The window before the step now taken in it, and before the question Escape answered.
    std::optional<TWindowSnapshot> FPreStep;
    int FPreStepChanges = 0;
    // The window was still to change by itself (a timer of its own running) when FPreStep was taken.
    bool FPreStepSettling = false;
    std::optional<TWindowSnapshot> FEscapeBefore;
    int FEscapeChanges = 0;
    QString FEscapeQuestion;
    QString FEscapeAnswer;
    bool FEscapeCancelled = false;
    // The work at the start.
    int FWorkStage = 0;
    int FWorkTries = 0;
    int FWorkRows = 0;
    QPointer<TRQGridFrame> FWorkGrid;
    // The work before the end: its stage (-1 done), the grid whose find bar is open, the cell emptied.
    int FEndWorkStage = 0;
    bool FEndWorkFind = false;
    bool FEndWorkEmpty = false;
    QPointer<TRQGridFrame> FFindGrid;
    struct TEmptiedCell
    {
        QPointer<TRQGridFrame> Grid;
        int Col = -1;
        int Row = -1;
        const TRQObject *Obj = nullptr; // compared, never read
        QString Key;
    } FEmptied;
    QString FEmptiedShows;
    // The window's size at its first opening with the splitter panes it shows then (keyed by which of its
    // splitters' panes are shown: a pane the administrator opened is kept by the window and widens it).
    QHash<QString, QSize> FFirstSizes;
    // What the window showed when it was opened.
    std::optional<TWindowSnapshot> FOpenShot;
    // The step that may open a dialog: a button clicked or a cell double-clicked in a window.
    struct TOpener
    {
        QPointer<QWidget> Window;
        QPointer<QAbstractButton> Button;
        QPointer<QAbstractItemView> View;
        int Row = -1;
        int Col = -1;
        bool Valid() const { return Window && (Button || View); }
    } FLastOpener;
    QPointer<QWidget> FDialog;    // the dialog watched, over FDialogUnder, opened by FDialogOpener
    QPointer<QWidget> FDialogUnder;
    TOpener FDialogOpener;
    std::optional<TWindowSnapshot> FDialogOpenShot; // what it showed when it was opened
    std::optional<TWindowSnapshot> FDialogAtOk; // what it showed as its OK was clicked
    int FDialogAtOkChanges = 0;
    std::optional<TWindowSnapshot> FDialogExpect; // what its accepted OK took
    QSet<QString> FDialogPick;                    // its grids to pick from (their current row is the value)
    TOpener FDialogExpectOpener;
    QList<quintptr> FDialogRows, FDialogExpectRows; // the current rows' objects of the window under it (compared only)
    static QList<quintptr> CurrentObjects(QWidget *window);
    int FDialogStage = 0; // 1: opened again, awaited; 2..4: looked at (a pause of its own let run)
    int FDialogChanges = 0;
    THangWatch &FWatch;
    TWalkResult &FResult;
    QTimer FTimer;
    QPointer<QAction> FAction;
    QPointer<QWidget> FWindow;
    TPhase FPhase = Walking;
    QElapsedTimer FSince;
    QElapsedTimer FBusySince;
    QElapsedTimer FUnwindSince;
    QElapsedTimer FClock;
    int FInterruptStep = 0;
    bool FStarted = false;
    int FBaseLoopLevel = 1;
    int FStepLevel = -1; // the loop level of the step under way
    bool FTerminated = false;
    bool FAwaitingWindow = false;
    bool FWindowOpen = false;
    int FOpened = 0;
    int FEndAttempts = 0;
    int FEndSteps = 0;
};

} // namespace randomwalk
