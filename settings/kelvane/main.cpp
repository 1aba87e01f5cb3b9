// Kelvane, the client-settings utility: edits the connections and the log settings that every client
// program of the family reads at start, machine-wide or for the current user.
#include "mainfrm.h"

#include "base/appinfo.h"
#include "base/gui/messagedialogs.h"
#include "settings/registry.h"
#include "shell/kit/accessiblenames.h"
#include "shell/core/programicons.h"
#include "shell/kit/signalhandoff.h"

#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QPixmap>

int main(int argc, char *argv[])
{
    QUOR_SET_PROGRAM_IDENTITY();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvane"));
    ReadAppVersionInfo();
    InstallAccessibleButtonNames();
    // Damaged hives and failed writes are told to the user.
    SetRegistryReporter([](TRegistryReportKind, const QString &message) { ShowInfo(message); });

    QIcon icon;
    for (const int size : ProgramIconSizes())
        icon.addPixmap(QPixmap::fromImage(PaintProgramIcon(TProgramIcon::Kelvane, size)));
    QApplication::setWindowIcon(icon);

    // SIGTERM, SIGINT and SIGHUP end the program from the event loop (a dialog of the start too),
    // unsaved changes left unsaved as with any program stopped from outside.
    bool endRequested = false;
    TSignalHandOff endRequests;
    QObject::connect(&endRequests, &TSignalHandOff::Requested, &app, [&endRequested](int) {
        endRequested = true;
        while (QWidget *modal = QApplication::activeModalWidget()) {
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            modal->close();
            if (QApplication::activeModalWidget() == modal)
                modal->hide();
        }
        QCoreApplication::exit(0);
    });
    TMainFrm frm;
    if (frm.Terminated() || endRequested)
        return 0;
    frm.show();
    return app.exec();
}
