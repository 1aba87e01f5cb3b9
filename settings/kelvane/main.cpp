// Kelvane, the client-settings utility: edits the connections and the log settings that every client
// program of the family reads at start, machine-wide or for the current user.
#include "mainfrm.h"

#include "base/appinfo.h"
#include "base/gui/messagedialogs.h"
#include "settings/registry.h"
#include "shell/kit/accessiblenames.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QUOR_SET_PROGRAM_IDENTITY();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvane"));
    ReadAppVersionInfo();
    InstallAccessibleButtonNames();
    // Damaged hives and failed writes are told to the user.
    SetRegistryReporter([](TRegistryReportKind, const QString &message) { ShowInfo(message); });

    TMainFrm frm;
    if (frm.Terminated())
        return 0;
    frm.show();
    return app.exec();
}
