// What the tests of the service node windows share: Admin's test bed with the settings hives, the palette's
// colours and the grid colour tables set up once, and after every test the message-box hook reset and the
// bed ended (a call the servers could not read fails the test). A test class derives from it and begins the
// bed in its own init.
#pragma once

#include "base/gui/messagedialogs.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/kit/gridcolors.h"

#include <QObject>

class TServiceNodeWindowTest : public QObject
{
    Q_OBJECT

protected:
    TAdminStartBed FBed;

    // The next Start logs in with the elevated access the service node windows ask for (the test servers'
    // ticket).
    void Elevate() { FBed.ExtraArguments = {QStringLiteral("-t"), QStringLiteral("T-4711")}; }
    // How often the servers have run the procedure.
    int Calls(const char *Proc) const { return FBed.Servers->Host().CallCount(QLatin1String(Proc)); }

protected slots:
    void initTestCase()
    {
        FBed.UseTemporaryHives();
        InstallPaletteColorResolver();
        BuildGridColourTables();
    }
    void cleanup()
    {
        MessageBoxHook::Reset();
        FBed.EndChecked();
    }
};
