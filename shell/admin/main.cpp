// Admin, the administration client.
#include "adminprogram.h"
#include "editorregistry.h"
#include "mainfrm.h"
#include "shell/kit/signalhandoff.h"

#include "base/appinfo.h"
#include "base/masterlogger.h"
#include "base/osinfo.h"
#include "shell/kit/errorhandler.h"

#include "quor_version.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QUOR_SET_PROGRAM_IDENTITY();
    TExceptionApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quor Admin"));
    QApplication::setApplicationVersion(QStringLiteral(QUOR_VERSION_TEXT));
    InstallFatalErrorHandlers();
    ReadAppVersionInfo();
    SetUpAdminProgram();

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
        TAdminDesktop desktop;
        if (created) {
            frm.show();
            rc = app.exec();
        }
    }
    MasterLogger().Shutdown();
    return rc;
}
