#pragma once

// The bed of one window's tests: the test servers and Admin's main window of TAdminStartBed, and the
// window of type TForm opened from its main-window action, as the administrator opens it. Begin in the
// test's init() (with the rows the test needs added to the servers after it), Start in the test (or in
// init), End or EndChecked in cleanup():
//
//     TWindowTestBed<TWebSDKForm> FBed{QStringLiteral("actWebSDK")};
//     ...
//     QVERIFY(FBed.Start());
//     QVERIFY(FBed.InShownWindow([&](TWebSDKForm &form) { ... }));

#include "adminstart_helper.h"

#include <QSize>
#include <QTest>

#include <functional>
#include <utility>

template <class TForm> class TWindowTestBed : public TAdminStartBed
{
public:
    // Action: the main window's action that opens the window; EnableAction: the action is enabled
    // whatever the licences say; Opened: what the window needs before a test looks at it, run on every
    // opening (e.g. the first load a window posts to itself).
    explicit TWindowTestBed(QString Action, bool EnableAction = false,
                            std::function<void(TForm &)> Opened = {})
        : FAction(std::move(Action)), FEnableAction(EnableAction), FOpened(std::move(Opened))
    {
    }

    TSpHost &Host() { return Servers->Host(); }

    // Triggers the action on the started main window and runs Inside on the window it opens, as it is
    // when its constructor is done; the window is closed afterwards (BeforeClose first, e.g. to answer
    // its question). False when the action is missing or disabled or no such window opened.
    bool InWindow(const std::function<void(TForm &)> &Inside, const std::function<void()> &BeforeClose = {})
    {
        if (!FOpened)
            return RunInActionWindow<TForm>(*Main, FAction, Inside, FEnableAction, BeforeClose);
        return RunInActionWindow<TForm>(
            *Main, FAction,
            [&](TForm &Form) {
                FOpened(Form);
                Inside(Form);
            },
            FEnableAction, BeforeClose);
    }

    // The same with the window shown first and its rows come: shown, exposed, and the work it queued
    // when shown (fitting its columns, loading what follows its first rows) let run.
    bool InShownWindow(const std::function<void(TForm &)> &Inside,
                       const std::function<void()> &BeforeClose = {})
    {
        return InWindow(
            [&](TForm &Form) {
                Form.show();
                if (!QTest::qWaitForWindowExposed(&Form))
                    qWarning("the window was not shown");
                SettleEvents();
                Inside(Form);
            },
            BeforeClose);
    }

    // Another window of the same start, of type TOther, opened from its own action Action (enabled whatever
    // the licences say with EnableAction), for the tests that go from one window to another; as InWindow
    // otherwise.
    template <class TOther>
    bool InOtherWindow(const QString &Action, const std::function<void(TOther &)> &Inside,
                       bool EnableAction = false, const std::function<void()> &BeforeClose = {})
    {
        return RunInActionWindow<TOther>(*Main, Action, Inside, EnableAction, BeforeClose);
    }

    // The window's pictures for docs/screenshots (after Begin): the colours of the program's windows, the
    // demo's rows, Admin started on them, the window opened and shown at Size (its own size when empty),
    // then Shoot run on it, which shows what each picture needs and saves it (SaveScreenshot). Empty when
    // all went well, else what went wrong.
    QString Screenshots(const QSize &Size, const std::function<void(TForm &Form)> &Shoot)
    {
        InstallPaletteColorResolver();
        QString error;
        if (!Servers->LoadDemoData(&error))
            return error;
        if (!Start())
            return QStringLiteral("the log-in failed");
        QString failure;
        const bool opened = InWindow([&](TForm &Form) {
            if (!Size.isEmpty())
                Form.resize(Size);
            Form.show();
            if (!QTest::qWaitForWindowExposed(&Form)) {
                failure = QStringLiteral("the window was not shown");
                return;
            }
            Shoot(Form);
        });
        if (!opened)
            return QStringLiteral("the window did not open from %1").arg(FAction);
        return failure;
    }

private:
    QString FAction;
    bool FEnableAction;
    std::function<void(TForm &)> FOpened;
};
