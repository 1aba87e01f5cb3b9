// What the tests of the telephony windows share: Admin's test bed with the settings hives, the palette's
// colours and the grid colour tables set up once, and after every test the message-box hook reset and the
// bed ended (a call the servers could not read fails the test). A test of one window derives from
// TServiceNodeWindowTest with the window's type and main-window action; before each test the bed begins,
// Seed adds the rows the test needs and Admin starts (with elevated access unless the test says otherwise),
// unless the test has an init of its own. A test over several windows derives from TServiceNodeTestBase with
// a bed of its own.
#pragma once

#include "base/gui/messagedialogs.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/kit/gridcolors.h"

#include <QObject>
#include <QTest>

#include <functional>
#include <utility>

class TServiceNodeTestBase : public QObject
{
    Q_OBJECT

protected:
    // The bed the shared steps work on.
    virtual TAdminStartBed &StartBed() = 0;
    // The rows the tests need, added to the servers before Admin starts.
    virtual void Seed(TSpHost &) {}
    // Whether init starts Admin with elevated access.
    bool FElevated = true;

    // The next Start logs in with the elevated access the service node windows ask for (the test servers'
    // ticket).
    void Elevate() { StartBed().ExtraArguments = {QStringLiteral("-t"), QStringLiteral("T-4711")}; }
    // How often the servers have run the procedure.
    int Calls(const char *Proc) { return StartBed().Servers->Host().CallCount(QLatin1String(Proc)); }

protected slots:
    void initTestCase()
    {
        StartBed().UseTemporaryHives();
        InstallPaletteColorResolver();
        BuildGridColourTables();
    }
    void init()
    {
        QVERIFY(StartBed().Begin());
        Seed(StartBed().Servers->Host());
        if (FElevated)
            Elevate();
        QVERIFY(StartBed().Start());
    }
    void cleanup()
    {
        MessageBoxHook::Reset();
        StartBed().EndChecked();
    }
};

// The same for the tests of one window: the bed opens the window of type TForm from its main-window action.
template <class TForm> class TServiceNodeWindowTest : public TServiceNodeTestBase
{
protected:
    explicit TServiceNodeWindowTest(QString Action, bool EnableAction = false)
        : FBed(std::move(Action), EnableAction)
    {
    }

    TWindowTestBed<TForm> FBed;

    TAdminStartBed &StartBed() override { return FBed; }

    // The window opened from its action with Inside run on it; BeforeClose before it is closed.
    bool Run(const std::function<void(TForm &)> &Inside, const std::function<void()> &BeforeClose = {})
    {
        return FBed.InWindow(Inside, BeforeClose);
    }
    // The first value Sql selects from the servers' database; empty when it selects no row.
    QString Stored(const QString &Sql) { return FBed.Value(Sql); }
};
