// Admin, the administration client.
#include "editorregistry.h"
#include "mainfrm.h"

#include "base/appinfo.h"
#include "base/gui/messagedialogs.h"
#include "base/masterlogger.h"
#include "connection/vqconnection.h"
#include "shell/core/colour.h"
#include "shell/kit/errorhandler.h"
#include "shell/kit/imagelists.h"

#include "quor_version.h"

#include <QApplication>
#include <QCursor>
#include <QDir>

int main(int argc, char *argv[])
{
    QUOR_SET_PROGRAM_IDENTITY();
    TExceptionApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quor Admin"));
    QApplication::setApplicationVersion(QStringLiteral(QUOR_VERSION_TEXT));
    InstallFatalErrorHandlers();
    ReadAppVersionInfo();
    MasterLogger().SetStartupFolder(QDir::currentPath());
    MasterLogger().SetApplicationName(QStringLiteral("Admin"));
    InstallPaletteColorResolver();
    SetRestErrorBox([](const QString &message) { ShowInfo(message); });
    SetRestBusyCursor([](bool busy) {
        if (busy) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
        } else {
            QApplication::restoreOverrideCursor();
        }
    });

    // The editors this build has.
    RegisterShellEditors(EditorRegistry());
    RegisterParamEditor(EditorRegistry());

    int rc = 0;
    {
        TMainFrm frm(CreateAdminUserSession);
        CreateIconList();
        if (frm.FormCreate()) {
            frm.show();
            rc = app.exec();
        }
        FreeIconList();
    }
    MasterLogger().Shutdown();
    return rc;
}
