// Admin, the administration client.
#include "editorregistry.h"
#include "mainfrm.h"
#include "shell/kit/signalhandoff.h"

#include "base/appinfo.h"
#include "base/gui/messagedialogs.h"
#include "base/masterlogger.h"
#include "base/osinfo.h"
#include "connection/gui/chooseareaform.h"
#include "connection/vqconnection.h"
#include "model/services.h"
#include "model/textchecks.h"
#include "settings/rqregistry.h"
#include "shell/core/colour.h"
#include "shell/core/programicons.h"
#include "shell/kit/errorhandler.h"
#include "shell/kit/findbar.h"
#include "shell/kit/imagelists.h"

#include "quor_version.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QIcon>
#include <QPixmap>

int main(int argc, char *argv[])
{
    QUOR_SET_PROGRAM_IDENTITY();
    TExceptionApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quor Admin"));
    QApplication::setApplicationVersion(QStringLiteral(QUOR_VERSION_TEXT));
    InstallFatalErrorHandlers();
    ReadAppVersionInfo();
    // The start-up file goes to the log folder of the current user's settings, never into the
    // working folder.
    {
        const QString logFolder = TRQRegistry().LogFilePath();
        if (!logFolder.isEmpty() && QDir().mkpath(logFolder))
            MasterLogger().SetStartupFolder(logFolder);
    }
    MasterLogger().SetApplicationName(QStringLiteral("Admin"));
    InstallPaletteColorResolver();
    {
        QIcon icon;
        for (const int size : ProgramIconSizes())
            icon.addPixmap(QPixmap::fromImage(PaintProgramIcon(TProgramIcon::Admin, size)));
        QApplication::setWindowIcon(icon);
    }
    SetRestErrorBox([](const QString &message) { ShowInfo(message); });
    SetModelInfoBox([](const QString &message) { ShowInfo(message); });
    SetRestBusyCursor([](bool busy) {
        if (busy) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
        } else {
            QApplication::restoreOverrideCursor();
        }
    });

    // The editors this build has.
    RegisterAdminEditors(EditorRegistry());

    // A supervising script may hand the log-in password over in the environment rather than on the
    // command line, which every user of the machine can read; it is read once, its bytes overwritten
    // in the environment block and the variable removed.
    const QString handedPassword = QString::fromUtf8(TakeSecretFromEnvironment("QUOR_ADMIN_PASSWORD"));
    const TAdminSessionFactory sessionFactory = [handedPassword](const TAdminSessionHooks &hooks) {
        TAdminSessionHooks h = hooks;
        if (!handedPassword.isEmpty()) {
            h.Arguments = QCoreApplication::arguments().mid(1) << QStringLiteral("-p") << handedPassword;
        }
        return CreateAdminUserSession(h);
    };

    int rc = 0;
    {
        // The main window (splash, captions, position, language check), the shared pictures, the
        // area chooser of the log-in; then the message loop.
        TMainFrm frm(sessionFactory);
        // SIGTERM, SIGINT and SIGHUP close the window as a user's close does, from the event loop.
        TSignalHandOff endRequests;
        QObject::connect(&endRequests, &TSignalHandOff::Requested, &frm,
                         [&frm](int) { frm.CloseOnRequest(); });
        const bool created = frm.FormCreate();
        CreateIconList();
        SetServiceIconLookup([](int media, int direction, int distribution) {
            return IconList()->GetServiceImageIndex(media, direction, distribution);
        });
        InstallDragCopyCursor();
        TChooseAreaForm chooseArea;
        SetAreaChooser(&chooseArea);
        const bool newSearch = ReadGridNewSearch();
        if (created) {
            frm.show();
            rc = app.exec();
        }
        WriteGridNewSearch(newSearch);
        SetAreaChooser(nullptr);
        ReleaseDragCopyCursor();
        SetServiceIconLookup({});
        FreeIconList();
    }
    MasterLogger().Shutdown();
    return rc;
}
