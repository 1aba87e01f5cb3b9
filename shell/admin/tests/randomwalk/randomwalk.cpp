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
#include <QFileDialog>
#include <QFontDialog>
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

namespace {

// The replay line of the walk under way: printed again when the process dies (sanitizer report,
// hang), so the end of the output names what to run.
char gReplay[1024] = {0};
// The steps of a quiet walk, printed when the process dies.
const QStringList *gQuietLog = nullptr;

void PrintReplayOnDeath()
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

void SetReplay(const QString &line)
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
bool IsDanglingWarning(const QString &text)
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

QStringList *gQtProblems = nullptr;
QtMessageHandler gPreviousHandler = nullptr;

void WalkMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (gQtProblems && type != QtDebugMsg && type != QtInfoMsg && IsDanglingWarning(text))
        gQtProblems->append(text);
    if (gPreviousHandler)
        gPreviousHandler(type, context, text);
}

QString Describe(const QObject *o)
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

QString Quoted(const QString &text)
{
    QString shown = text.left(24);
    if (text.size() > 24)
        shown += QStringLiteral("...(%1)").arg(text.size());
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

// The button of a window whose caption (without the hot-key ampersand) is one of these.
QAbstractButton *ButtonByText(QWidget *window, const QStringList &texts)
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
bool IsOutsideWindow(QWidget *w)
{
    return qobject_cast<QFileDialog *>(w) || qobject_cast<QColorDialog *>(w) || qobject_cast<QFontDialog *>(w) ||
           QByteArray(w->metaObject()->className()).contains("Print");
}

// The program shows that it is working: the busy cursor, or a progress bar of the window running.
bool IsBusy(QWidget *window)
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
bool IsClosingButton(QWidget *window, QAbstractButton *b)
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

int ModalDepth()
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
            FLastModal = modal;
        }
        if (FAwaitingWindow) {
            FAwaitingWindow = false;
            FWindowOpen = true;
            FWindow = modal;
            FResult.Reopened += FOpened++ > 0 ? 1 : 0;
            Log(QStringLiteral("window %1 open").arg(Describe(modal)));
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                Fail(QStringLiteral("the action showed a box instead of its window: ") + box->text());
            WatchWindow(modal);
            if (FExpect)
                FVerifyStage = 1;
            else if (FOpened == 1 && FScript.isEmpty() && FPhase == Walking && OracleChance(FSpec.WorkShare))
                FWorkStage = 1;
        }
        if (FVerifyStage > 0) {
            if (modal == FWindow) {
                Count();
                Verify();
                return;
            }
            Log(QStringLiteral("no comparison: %1 came up while the window was made to show the same")
                    .arg(Describe(modal)));
            FVerifyStage = 0;
            FExpect.reset();
            FTried.clear();
            FBeforeChoice.reset();
        }
        if (IsOutsideWindow(modal)) {
            Count();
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
                else if (ModalDepth() > FSpec.MaxDepth)
                    Answer(modal);
                else if (EscapeQuestion(modal))
                    ;
                else if (!FScript.isEmpty())
                    ScriptStep(modal);
                else {
                    if (modal == FWindow && FSpec.Active) {
                        FPreStep = TakeSnapshot(modal);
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

    void Count()
    {
        // Only a step taken keeps the hang watch quiet (a loop that keeps the timers running but lets no
        // step through is a hang too).
        FWatch.Touch();
        ++FResult.StepsTaken;
        if (FPhase == Ending && ++FEndSteps > 60) {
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
    // --- The oracle ---------------------------------------------------------------------------------

    // The drop-downs and radio buttons seen choosing what their window shows (window class/key), for
    // the run: they are chosen again before a comparison and are no values of their own.
    static QSet<QString> &Choosers()
    {
        static QSet<QString> choosers;
        return choosers;
    }

    // A choice the walk made in the window: when more than the control changed, it is a chooser.
    void LearnChooser(QWidget *window, QWidget *control)
    {
        if (!FPreStep || window != FWindow || !control || QApplication::activeModalWidget() != window ||
            FModalChanges != FPreStepChanges)
            return;
        const QString key = WidgetKey(window, control);
        QStringList changed = CompareSnapshots(*FPreStep, TakeSnapshot(window), 1000);
        changed.removeIf([&key](const QString &line) { return line.startsWith(key + QLatin1Char(':')); });
        if (!changed.isEmpty())
            Choosers().insert(FPreStep->Window + QLatin1Char('/') + key);
    }

    // The window's hiding after OK keeps what it showed; its tab bars tell which tabs were shown.
    void WatchWindow(QWidget *window)
    {
        window->installEventFilter(this);
        FTabsShown.clear();
        for (QTabBar *bar : window->findChildren<QTabBar *>()) {
            if (bar->window() != window)
                continue;
            const QString key = WidgetKey(window, bar);
            FTabsShown[key] << bar->currentIndex();
            connect(bar, &QTabBar::currentChanged, this, [this, key](int i) {
                if (!FTabsShown[key].contains(i))
                    FTabsShown[key] << i;
            });
        }
    }

    TWindowSnapshot Shoot(QWidget *window)
    {
        TWindowSnapshot shot = TakeSnapshot(window);
        shot.Tabs = FTabsShown;
        for (QTabBar *bar : window->findChildren<QTabBar *>()) {
            const QString key = WidgetKey(window, bar);
            if (bar->window() == window && shot.Tabs.contains(key)) {
                shot.Tabs[key].removeAll(bar->currentIndex());
                shot.Tabs[key] << bar->currentIndex();
            }
        }
        return shot;
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide && watched == FWindow && (FPhase == Walking || FPhase == Ending) &&
            !FCloseToCheck && FSpec.Compare) {
            auto *d = qobject_cast<QDialog *>(FWindow.data());
            if (d && IsOkResult(d->result()) && FPreOk && FPreOkChanges == FModalChanges) {
                FExpect = std::move(FPreOk);
                FPreOk.reset();
                FExpectWhy = QStringLiteral("OK");
                Log(QStringLiteral("OK accepted: what the window shows is kept (%1 values, %2 grids)")
                        .arg(FExpect->Values.size())
                        .arg(FExpect->Grids.size()));
                if (qEnvironmentVariableIsSet("QUOR_WALK_SHOW_KEPT")) {
                    for (auto it = FExpect->Values.cbegin(); it != FExpect->Values.cend(); ++it)
                        Log(QStringLiteral("  %1 = %2").arg(it.key(), Quoted(it.value())));
                    for (auto it = FExpect->Grids.cbegin(); it != FExpect->Grids.cend(); ++it)
                        Log(QStringLiteral("  %1: %2 rows").arg(it.key()).arg(it->Rows.size()));
                }
            }
        }
        return false;
    }

    // The window opened again: made to show what it showed (the areas, tabs and rows), then compared.
    // A drop-down or radio button that differs is chosen as it was: when that changes what the window
    // shows, it was a choice of what to show (an area, a kind of objects); when not, its difference
    // stands.
    void Verify()
    {
        if (FVerifyStage == 1 || FVerifyStage == 3) {
            // Again while it changes something (a row chosen in one grid fills another), at most 3 times.
            const QStringList done = AlignWindowTo(FWindow, *FExpect, FAlignPasses == 0 && FVerifyStage == 1);
            if (FVerifyStage == 1 && FAlignPasses == 0)
                Log(QStringLiteral("compare with what %1 saved%2")
                        .arg(FExpectWhy, done.isEmpty() ? QString() : QStringLiteral("; choose ") + done.join(QStringLiteral(", "))));
            else if (!done.isEmpty())
                Log(QStringLiteral("choose ") + done.join(QStringLiteral(", ")));
            if (!done.isEmpty() && ++FAlignPasses < 3)
                return;
            FAlignPasses = 0;
            ++FVerifyStage;
            return;
        }
        // A window that shows a chosen row after a pause (a single-shot timer of its own running) is
        // given the pause, within 3 s.
        if (Settling(FWindow)) {
            if (!FSettleSince.isValid())
                FSettleSince.start();
            if (FSettleSince.elapsed() < 3000) {
                FTimer.start(10);
                return;
            }
        }
        FSettleSince.invalidate();
        TWindowSnapshot now = Shoot(FWindow);
        if (FVerifyStage == 4 && FBeforeChoice) {
            // After a choice: did it change anything else? Then it chose what the window shows; if not,
            // it is put back and compared as a value.
            QStringList changed = CompareSnapshots(*FBeforeChoice, now, 1000);
            changed.removeIf([this](const QString &line) { return line.startsWith(FChoice + QLatin1Char(':')); });
            if (!changed.isEmpty()) {
                Log(QStringLiteral("%1 chooses what the window shows").arg(FChoice));
                Choosers().insert(FExpect->Window + QLatin1Char('/') + FChoice);
                FBeforeChoice.reset();
            } else {
                const QString back = FBeforeChoice->Values.value(FChoice);
                FBeforeChoice.reset();
                // Nothing else changed: a choice between views of the same content or a value of its own;
                // it is given the benefit of the doubt (the values it would show are compared anyway).
                Log(QStringLiteral("%1 shows the same either way: left out").arg(FChoice));
                FExpect->Values.remove(FChoice);
            }
        }
        QList<QPair<QString, QString>> choices = ChoicesToMake(FWindow, *FExpect, now);
        choices.removeIf([this](const QPair<QString, QString> &c) { return FTried.contains(c.first); });
        // The controls known to choose what the window shows first.
        std::stable_partition(choices.begin(), choices.end(), [this](const QPair<QString, QString> &c) {
            return Choosers().contains(FExpect->Window + QLatin1Char('/') + c.first);
        });
        if (!choices.isEmpty() && FTried.size() < 6 && !CompareSnapshots(*FExpect, now).isEmpty()) {
            FChoice = choices.first().first;
            FTried << FChoice;
            FBeforeChoice = now;
            Log(QStringLiteral("choose \"%1\" in %2").arg(choices.first().second, FChoice));
            MakeChoice(FWindow, FChoice, choices.first().second);
            FVerifyStage = 3;
            return;
        }
        for (const QString &chooser : Choosers())
            if (chooser.startsWith(FExpect->Window + QLatin1Char('/')))
                FExpect->Values.remove(chooser.mid(FExpect->Window.size() + 1));
        const QStringList diff = CompareSnapshots(*FExpect, now);
        ++FResult.Compared;
        FResult.Restarted += FRestarted ? 1 : 0;
        if (!diff.isEmpty())
            Fail(QStringLiteral("the window opened again%1 does not show what %2 saved: %3")
                     .arg(FRestarted ? QStringLiteral(" after a restart") : QString(), FExpectWhy,
                          diff.join(QStringLiteral("; "))));
        else
            Log(QStringLiteral("the same as saved"));
        FExpect.reset();
        FTried.clear();
        FVerifyStage = 0;
        if (FPhase == Ending || FResult.StepsTaken >= FSpec.Steps) {
            // The walk is over: the window is left as it is.
            FFinalChecked = true;
            FPhase = Ending;
            FEnd = TWalkEnd::Cancel;
            FEndAttempts = 0;
        }
    }

    static bool Settling(QWidget *window)
    {
        for (QTimer *t : window->findChildren<QTimer *>())
            if (t->isActive() && t->isSingleShot() && t->interval() > 0)
                return true;
        return false;
    }

    // After Apply the window is closed to look (no question answered Yes, no step in it).
    void CloseToCheck(QWidget *modal)
    {
        if (++FCloseAttempts > 6) {
            Log(QStringLiteral("the window did not close to compare: no comparison"));
            FCloseToCheck = false;
            FExpect.reset();
            return;
        }
        if (modal != FWindow) {
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                QAbstractButton *no = box->button(QMessageBox::No);
                if (!no)
                    no = box->button(QMessageBox::Cancel);
                Log(QStringLiteral("answer %1 with %2").arg(Quoted(box->text().simplified()), Describe(no)));
                if (no)
                    no->click();
                else
                    QTest::keyClick(box, Qt::Key_Escape);
            } else if (auto *d = qobject_cast<QDialog *>(modal)) {
                Log(QStringLiteral("Escape in %1").arg(Describe(modal)));
                d->reject();
            }
            return;
        }
        QAbstractButton *cancel = nullptr;
        if (auto *f = qobject_cast<TStandardForm *>(modal))
            cancel = f->btnCancel;
        if (!cancel || !cancel->isVisible() || !cancel->isEnabled())
            cancel = ButtonByText(modal, {QStringLiteral("Cancel"), QStringLiteral("Close")});
        if (cancel) {
            Click(cancel);
        } else {
            Log(QStringLiteral("Escape in %1").arg(Describe(modal)));
            QTest::keyClick(modal, Qt::Key_Escape);
        }
    }

    // Apply clicked in the window: accepted when it asked nothing and the window stays.
    void AfterApply(int changesBefore)
    {
        if (!FWindow || QApplication::activeModalWidget() != FWindow || FModalChanges != changesBefore ||
            FPhase != Walking || !OracleChance(FSpec.CheckShare) || !OpenCellEditor(FWindow).isEmpty() ||
            Settling(FWindow))
            return;
        FExpect = Shoot(FWindow);
        FExpectWhy = QStringLiteral("Apply");
        FCloseToCheck = true;
        FCloseAttempts = 0;
        Log(QStringLiteral("Apply accepted: the window is closed to compare what it shows"));
    }

    // A question with a Cancel over the window, asked by the step just taken in it: Escape, and the
    // window must be as before the step.
    bool EscapeQuestion(QWidget *modal)
    {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box || !FPreStep || FPreStepChanges + 1 != FModalChanges || ModalDepth() != 2 || !FWindow ||
            !FWindow->isVisible())
            return false;
        // A question (Yes or No) with a Cancel: a refusal's OK and Cancel (OK opens the editor again,
        // Cancel puts the old value back and lets the step go on) is none.
        bool cancel = false;
        bool question = false;
        for (QAbstractButton *b : box->buttons()) {
            cancel = cancel || box->buttonRole(b) == QMessageBox::RejectRole;
            question = question || box->buttonRole(b) == QMessageBox::YesRole || box->buttonRole(b) == QMessageBox::NoRole;
        }
        if (!cancel || !question || !OracleChance(FSpec.EscapeShare))
            return false;
        Log(QStringLiteral("Escape at the question %1").arg(Quoted(box->text().simplified())));
        FEscapeBefore = std::move(FPreStep);
        FPreStep.reset();
        FEscapeChanges = FModalChanges;
        FEscapeQuestion = box->text().simplified();
        FEscapeAnswer.clear();
        connect(box, &QMessageBox::buttonClicked, this, [this, box](QAbstractButton *b) {
            FEscapeAnswer = b->text().remove(QLatin1Char('&'));
            if (box->buttonRole(b) != QMessageBox::RejectRole)
                FEscapeAnswer += QStringLiteral(", not Cancel");
        });
        QPointer<QMessageBox> guard(box);
        QTest::keyClick(box, Qt::Key_Escape);
        if (guard && guard->isVisible()) {
            Fail(QStringLiteral("Escape did not answer the question %1").arg(Quoted(FEscapeQuestion)));
            FEscapeBefore.reset();
        }
        return true;
    }

    void CompareAfterEscape()
    {
        if (FModalChanges == FEscapeChanges + 1) {
            const QStringList diff = CompareSnapshots(*FEscapeBefore, TakeSnapshot(FWindow), 12, true);
            if (!diff.isEmpty())
                Fail(QStringLiteral("after Escape on the question %1 (it answered %2) the window is not as before: %3")
                         .arg(Quoted(FEscapeQuestion), FEscapeAnswer, diff.join(QStringLiteral("; "))));
        }
        FEscapeBefore.reset();
    }

    // The walk starts where an administrator is after some work: a new object typed on a grid's blank
    // row (its first typed cell, a plausible value, another if refused) and applied.
    void Work(QWidget *modal)
    {
        if (modal != FWindow) {
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                Log(QStringLiteral("work: Escape at %1").arg(Quoted(box->text().simplified())));
                QTest::keyClick(box, Qt::Key_Escape);
            } else if (auto *d = qobject_cast<QDialog *>(modal)) {
                Log(QStringLiteral("work: Escape in %1").arg(Describe(modal)));
                d->reject();
            }
            return;
        }
        if (FWorkStage == 2) {
            // Typed: a new row came, or another value is tried.
            if (FWorkGrid && FWorkGrid->RowCount() > FWorkRows) {
                FWorkStage = 3;
            } else if (++FWorkTries >= 4) {
                Log(QStringLiteral("work: no value was taken"));
                FWorkStage = 0;
                return;
            } else {
                FWorkStage = 1;
            }
        }
        if (FWorkStage == 3) {
            FWorkStage = 0;
            if (QAbstractButton *apply = ButtonByText(modal, {QStringLiteral("Apply")})) {
                const int changes = FModalChanges;
                Click(apply);
                AfterApply(changes);
            }
            return;
        }
        TRQGridFrame *grid = nullptr;
        int col = -1;
        for (TRQGridFrame *g : Visible<TRQGridFrame>(modal)) {
            if (!g->EmptyEnding() || g->ReadOnly() || g->RowCount() < 2 || !g->Grid()->isVisible())
                continue;
            const int blank = g->RowCount() - 1;
            if (!g->RowIsBlank(blank))
                continue;
            for (int c = 0; c < g->ColCount() && col < 0; ++c)
                if (qobject_cast<QLineEdit *>(g->Control(c)) && !g->IsCheckBox(c) && g->IsCellEditable(c, blank))
                    col = c;
            if (col >= 0) {
                grid = g;
                break;
            }
        }
        if (!grid) {
            Log(QStringLiteral("work: no blank row to add on"));
            FWorkStage = 0;
            return;
        }
        const QString values[] = {QStringLiteral("walk%1").arg(FSpec.Seed % 1000),
                                  QStringLiteral("+46405551%1").arg(FSpec.Seed % 900 + 100),
                                  QStringLiteral("W%1").arg(FSpec.Seed % 90 + 10), QStringLiteral("7")};
        const QString value = values[FWorkTries % 4];
        FWorkGrid = grid;
        FWorkRows = grid->RowCount();
        QAbstractItemView *view = grid->Grid();
        const QModelIndex index = view->model()->index(view->model()->rowCount() - 1, col); // the blank row
        view->scrollTo(index);
        const QRect r = view->visualRect(index);
        FWorkStage = 2;
        if (!r.isValid()) {
            FWorkStage = 0;
            return;
        }
        Log(QStringLiteral("work: type %1 into the blank row of %2, column \"%3\", and Enter")
                .arg(Quoted(value), Describe(grid), grid->Captions(col)));
        ActivateWindow(modal);
        const int changes = FModalChanges;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
        if (FModalChanges != changes || QApplication::activeModalWidget() != modal)
            return;
        // F2 opens the cell's editor (typing on a grid with none open goes to its find bar).
        QTest::keyClick(view, Qt::Key_F2);
        if (FModalChanges != changes || QApplication::activeModalWidget() != modal)
            return;
        Type(modal, value);
        if (FModalChanges != changes || QApplication::activeModalWidget() != modal)
            return;
        if (QWindow *handle = modal->windowHandle())
            QTest::keyClick(handle, Qt::Key_Return);
    }

    // The oracle's own steps go where they are meant: the window is made active first.
    static void ActivateWindow(QWidget *window)
    {
        if (QApplication::activeWindow() != window) {
            window->activateWindow();
            QApplication::setActiveWindow(window);
        }
    }

    // One step of a written-out walk.
    void ScriptStep(QWidget *modal)
    {
        const QString step = FScript.takeFirst();
        ActivateWindow(modal);
        static const QRegularExpression typeInto(QStringLiteral("^type (.*) into (\\S+)$"));
        static const QRegularExpression choose(QStringLiteral("^choose (.*) in (\\S+)$"));
        if (const auto m = typeInto.match(step); m.hasMatch()) {
            auto *w = modal->findChild<QWidget *>(m.captured(2));
            if (!w) {
                Fail(QStringLiteral("script: no %1 in the window").arg(m.captured(2)));
                return;
            }
            w->setFocus(Qt::MouseFocusReason);
            QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
            Log(QStringLiteral("type %1 into %2").arg(Quoted(m.captured(1)), Describe(w)));
            Type(modal, m.captured(1));
        } else if (const auto c = choose.match(step); c.hasMatch()) {
            auto *box = modal->findChild<QComboBox *>(c.captured(2));
            const int i = box ? box->findText(c.captured(1)) : -1;
            if (i < 0) {
                Fail(QStringLiteral("script: no %1 in %2").arg(c.captured(1), c.captured(2)));
                return;
            }
            Log(QStringLiteral("choose \"%1\" in %2").arg(c.captured(1), Describe(box)));
            box->setFocus(Qt::OtherFocusReason);
            box->setCurrentIndex(i);
            Q_EMIT box->activated(i);
        } else if (step.startsWith(QLatin1String("key "))) {
            const QString name = step.mid(4);
            const QKeySequence seq(name);
            if (seq.isEmpty()) {
                Fail(QStringLiteral("script: no key %1").arg(name));
                return;
            }
            Log(QStringLiteral("key %1").arg(name));
            const QKeyCombination k = seq[0];
            if (QWindow *handle = modal->windowHandle())
                QTest::keyClick(handle, k.key(), k.keyboardModifiers());
        } else if (step.startsWith(QLatin1String("click "))) {
            QAbstractButton *b = ButtonByText(modal, {step.mid(6)});
            if (!b) {
                Fail(QStringLiteral("script: no button %1").arg(step.mid(6)));
                return;
            }
            Click(b);
        } else if (step.startsWith(QLatin1String("tab "))) {
            for (QTabBar *bar : Visible<QTabBar>(modal)) {
                for (int i = 0; i < bar->count(); ++i) {
                    if (bar->tabText(i).remove(QLatin1Char('&')) == step.mid(4)) {
                        Log(QStringLiteral("tab \"%1\"").arg(step.mid(4)));
                        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
                        return;
                    }
                }
            }
            Fail(QStringLiteral("script: no tab %1").arg(step.mid(4)));
        } else {
            Fail(QStringLiteral("script: a step not known: ") + step);
        }
    }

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

    template <class T> QList<T *> Visible(QWidget *window)
    {
        QList<T *> found;
        for (T *w : window->findChildren<T *>())
            if (w->window() == window && w->isVisible() && w->isEnabled())
                found << w;
        return found;
    }

    void Act(QWidget *window)
    {
        // The window worked in is the active one, as for a user (offscreen, a box that closed leaves
        // none active, and a click then moves no focus).
        if (FSpec.Active)
            ActivateWindow(window);
        QList<QAbstractButton *> buttons = Visible<QAbstractButton>(window);
        // The window's own closing buttons now and then only: a walk is mostly inside it.
        if (window == FWindow && !Chance(8))
            buttons.removeIf([window](QAbstractButton *b) { return IsClosingButton(window, b); });
        QList<QTabBar *> tabs = Visible<QTabBar>(window);
        tabs.removeIf([](QTabBar *t) { return t->count() < 2; });
        QList<QComboBox *> combos = Visible<QComboBox>(window);
        combos.removeIf([](QComboBox *c) { return c->count() == 0; });
        QList<QAbstractItemView *> views = Visible<QAbstractItemView>(window);
        views.removeIf([](QAbstractItemView *v) {
            return !v->model() || v->inherits("QComboBoxListView") || qobject_cast<QHeaderView *>(v) ||
                   QByteArray(v->metaObject()->className()).contains("Header");
        });
        QList<QWidget *> edits;
        for (QWidget *w : Visible<QWidget>(window))
            if ((qobject_cast<QLineEdit *>(w) && !static_cast<QLineEdit *>(w)->isReadOnly()) ||
                qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QPlainTextEdit *>(w) ||
                qobject_cast<QTextEdit *>(w))
                edits << w;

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
            QList<QWidget *> all = Visible<QWidget>(window);
            if (all.isEmpty())
                break;
            QWidget *w = PickOf(all);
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
            }
        }
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->width() / 2, b->height() / 2));
        if (ok)
            FPreOk.reset();
    }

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
    std::optional<TWindowSnapshot> FEscapeBefore;
    int FEscapeChanges = 0;
    QString FEscapeQuestion;
    QString FEscapeAnswer;
    // The work at the start.
    int FWorkStage = 0;
    int FWorkTries = 0;
    int FWorkRows = 0;
    QPointer<TRQGridFrame> FWorkGrid;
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

} // namespace

QString WalkEndName(TWalkEnd end)
{
    switch (end) {
    case TWalkEnd::Seeded:
        return QStringLiteral("seeded");
    case TWalkEnd::Apply:
        return QStringLiteral("apply");
    case TWalkEnd::Ok:
        return QStringLiteral("ok");
    case TWalkEnd::Cancel:
        return QStringLiteral("cancel");
    case TWalkEnd::Lost:
        return QStringLiteral("lost");
    case TWalkEnd::Sigterm:
        return QStringLiteral("sigterm");
    case TWalkEnd::Sighup:
        return QStringLiteral("sighup");
    }
    return QString();
}

TWalkEnd WalkEndFromName(const QString &name, bool *ok)
{
    for (TWalkEnd e : {TWalkEnd::Seeded, TWalkEnd::Apply, TWalkEnd::Ok, TWalkEnd::Cancel, TWalkEnd::Lost,
                       TWalkEnd::Sigterm, TWalkEnd::Sighup}) {
        if (WalkEndName(e) == name) {
            if (ok)
                *ok = true;
            return e;
        }
    }
    if (ok)
        *ok = false;
    return TWalkEnd::Seeded;
}

std::uint64_t WalkSeed(std::uint64_t seed, int index)
{
    std::uint64_t z = seed + 0x9e3779b97f4a7c15ULL * std::uint64_t(index + 1);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return (z ^ (z >> 31)) & 0xffffffffffffULL; // short enough to type
}

QStringList WalkableActions(QStringList *skipped)
{
    TEditorRegistry registry;
    RegisterAdminEditors(registry);
    QStringList walkable;
    for (const TAdminActionDef &d : AdminActions()) {
        const QString name = QString::fromLatin1(d.Name);
        const QString formClass = QString::fromLatin1(d.Editor).section(QLatin1Char(':'), 0, 0);
        if (name == QLatin1String("actExit")) {
            if (skipped)
                *skipped << name + QStringLiteral(": leaves the program");
        } else if (name == QLatin1String("actChangePasswd") || registry.IsRegistered(formClass)) {
            walkable << name;
        } else if (skipped) {
            *skipped << name + QStringLiteral(": no window registered (") + formClass + QLatin1Char(')');
        }
    }
    return walkable;
}

TWalkResult RunRandomWalk(const TWalkSpec &spec, TSignalHandOff &endRequests)
{
    TWalkResult result;
    std::mt19937_64 ends(spec.Seed ^ 0x5eedULL);
    result.End = spec.End;
    if (result.End == TWalkEnd::Seeded) {
        static const TWalkEnd all[] = {TWalkEnd::Apply, TWalkEnd::Ok, TWalkEnd::Cancel, TWalkEnd::Lost,
                                       TWalkEnd::Sigterm, TWalkEnd::Sighup};
        result.End = all[ends() % std::size(all)];
    }
    result.Replay = QStringLiteral("admin_random_walk --action %1 --seed %2 --steps %3 --end %4")
                        .arg(spec.Action)
                        .arg(spec.Seed)
                        .arg(spec.Steps)
                        .arg(WalkEndName(result.End));
    // The oracle's settings, where they are not the defaults.
    const TWalkSpec defaults;
    if (!spec.Compare)
        result.Replay += QStringLiteral(" --no-oracle");
    else if (!spec.Active)
        result.Replay += QStringLiteral(" --passive");
    for (const auto &[value, standard, name] :
         {std::tuple{spec.RestartShare, defaults.RestartShare, "--restart-share"},
          std::tuple{spec.CheckShare, defaults.CheckShare, "--check-share"},
          std::tuple{spec.WorkShare, defaults.WorkShare, "--work-share"},
          std::tuple{spec.EscapeShare, defaults.EscapeShare, "--escape-share"}})
        if (value != standard)
            result.Replay += QStringLiteral(" %1 %2").arg(QLatin1String(name)).arg(value);
    if (!spec.Script.isEmpty())
        result.Replay += QStringLiteral(" --script '%1'").arg(spec.Script);
    SetReplay(result.Replay);
#ifdef QUOR_WALK_ASAN
    static bool deathCallback = false;
    if (!deathCallback) {
        __sanitizer_set_death_callback(&PrintReplayOnDeath);
        deathCallback = true;
    }
#endif
    if (!spec.Quiet)
        std::fprintf(stderr, "walk: %s\n", qPrintable(result.Replay));
    else
        gQuietLog = &result.Log;

    // A fresh program: its own settings hives, no stored layouts, real message boxes, nothing
    // opened outside it.
    QTemporaryDir hives;
    qputenv("QUOR_USER_HIVE", hives.filePath(QStringLiteral("user.json")).toLocal8Bit());
    qputenv("QUOR_MACHINE_HIVE", hives.filePath(QStringLiteral("machine.json")).toLocal8Bit());
    ClearFormDataList();
    MessageBoxHook::Reset();
    SetUrlOpener([](const QUrl &) { return true; });
    SetCommandRunner([](const QString &, const QStringList &) { return true; });

    QStringList qtProblems;
    QStringList exceptions;
    gQtProblems = &qtProblems;
    gPreviousHandler = qInstallMessageHandler(WalkMessageHandler);
    auto *app = qobject_cast<TExceptionApplication *>(qApp);
    {
        TQuorTestServers servers;
        servers.AddUser(TestAdmin());
        QString error;
        if (!servers.LoadDemoData(&error) || !servers.Start()) {
            result.Failures << QStringLiteral("the test servers did not start: ") + error;
        } else {
            servers.ConfigureConnection();
            // Provisioning is offered on a multitenant system only.
            if (spec.Action == QLatin1String("actProvision"))
                servers.Host().Exec(QStringLiteral("UPDATE param SET param_value = 'multitenant' WHERE param_name = 'systemType'"));
            EditorRegistry().Clear();
            RegisterAdminEditors(EditorRegistry());
            THangWatch watch(spec.HangSeconds);
            std::optional<TWindowSnapshot> restartExpect;
            QString restartWhy;
            for (int session = 1; session <= 2; ++session) {
                if (session == 2) {
                    if (!restartExpect || !result.Failures.isEmpty())
                        break;
                    // As after a restart: the layouts of the run are gone, the hives stay.
                    ClearFormDataList();
                    EditorRegistry().Clear();
                    RegisterAdminEditors(EditorRegistry());
                    exceptions.clear();
                }
                // Started with a ticket (elevated access), so the windows only elevated access opens are
                // walked too, and every window shows all it can do.
                TMainFrm frm(TestServerSessionFactory(servers, {QStringLiteral("-t"), QStringLiteral("T-4711")}));
                frm.SetDocumentOpener([](const QString &) { return true; });
                TWalker walker(frm, servers, spec, result.End, watch, result);
                if (session == 2)
                    walker.CompareAfterRestart(*restartExpect, restartWhy);
                if (app) {
                    app->SetHandler([&exceptions, &walker](const std::exception *e, const QString &trace) {
                        const bool refusal = e && dynamic_cast<const ERQDatabaseException *>(e);
                        // Once the server has dropped the session, a window still running finds no
                        // connection: that is the lost connection told once more, logged while the program
                        // ends.
                        const bool afterLoss = e && walker.SessionDropped() && dynamic_cast<const ERQException *>(e);
                        const QString what = e ? QString::fromLatin1(typeid(*e).name()) + QStringLiteral(": ") +
                                                     QString::fromUtf8(e->what())
                                               : QStringLiteral("an exception of unknown type");
                        if (afterLoss)
                            walker.Log(QStringLiteral("after the lost connection: ") + what);
                        else if (!refusal)
                            exceptions << what + QStringLiteral("\n") + trace;
                        if (e)
                            AdminEventsException(*e, trace);
                        else
                            AdminEventsUnknownException(trace);
                    });
                }
                frm.SetTerminate([&walker] {
                    walker.SetTerminated();
                    QCoreApplication::exit(0);
                });
                QObject::connect(&endRequests, &TSignalHandOff::Requested, &frm,
                                 [&frm](int) { frm.CloseOnRequest(); });
                QObject::connect(&frm, &TMainFrm::StartFinished, &walker, [&walker, &frm](bool ok) {
                    if (!ok || !frm.Started()) {
                        walker.Fail(QStringLiteral("the log-in did not succeed"));
                        QCoreApplication::exit(1);
                        return;
                    }
                    walker.Started();
                });
                walker.Begin();
                const bool created = frm.FormCreate();
                {
                    TAdminDesktop desktop;
                    if (created) {
                        frm.show();
                        QCoreApplication::exec();
                    } else {
                        walker.Fail(QStringLiteral("the main window was not created"));
                    }
                }
                if (walker.Interrupted() && result.End != TWalkEnd::Lost && !walker.Terminated())
                    walker.Fail(QStringLiteral("the program did not end itself after %1").arg(WalkEndName(result.End)));
                if (result.End != TWalkEnd::Lost &&
                    !servers.Central().WaitForReceived(QStringLiteral("unregisterClient"), session, 10000))
                    walker.Fail(QStringLiteral("the central server received no unregisterClient"));
                for (const TSpMalformedCall &c : servers.Host().MalformedCalls())
                    walker.Fail(QStringLiteral("malformed call ") + c.Procedure + QLatin1Char(' ') + c.Parameter +
                                QStringLiteral(": ") + c.Problem);
                for (const QString &p : std::as_const(qtProblems))
                    walker.Fail(QStringLiteral("Qt: ") + p);
                for (const QString &e : std::as_const(exceptions))
                    walker.Fail(QStringLiteral("exception at the last handler: ") + e);
                qtProblems.clear();
                servers.Host().ClearMalformedCalls();
                restartExpect = walker.RestartExpect();
                restartWhy = walker.RestartWhy();
                if (restartExpect)
                    walker.Log(QStringLiteral("the program is started again"));
            }
            if (app)
                app->SetHandler({});
        }
    }
    qInstallMessageHandler(gPreviousHandler);
    gQtProblems = nullptr;
    SetUrlOpener({});
    SetCommandRunner({});
    ClearFormDataList();
    result.Ok = result.Failures.isEmpty();
    if (!result.Ok && spec.Quiet)
        for (const QString &line : std::as_const(result.Log))
            std::fprintf(stderr, "%s\n", qPrintable(line));
    if (!result.Ok)
        std::fprintf(stderr, "random walk FAILED (%s); replay: %s\n", qPrintable(result.Failures.join(QStringLiteral("; "))),
                     qPrintable(result.Replay));
    gReplay[0] = 0;
    gQuietLog = nullptr;
    return result;
}
