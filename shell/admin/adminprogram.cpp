/*
 * Prepares the process around the main window. SetUpAdminProgram installs the log folder, icon,
 * message boxes and busy cursor, while a TAdminDesktop holds the shared pictures and the area
 * chooser for its lifetime and takes them down in its destructor.
 */
#include "adminprogram.h"

#include "adminsession.h"

#include "base/gui/messagedialogs.h"
#include "base/masterlogger.h"
#include "connection/gui/chooseareaform.h"
#include "connection/vqconnection.h"
#include "model/services.h"
#include "model/textchecks.h"
#include "settings/rqregistry.h"
#include "shell/core/colour.h"
#include "shell/core/programicons.h"
#include "shell/kit/findbar.h"
#include "shell/kit/imagelists.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QIcon>
#include <QPixmap>

void SetUpAdminProgram()
{
    // The start-up file goes to the log folder of the current user's settings, never into the
    // working folder.
    {
        const QString logFolder = TRQRegistry().LogFilePath();
        // With no path, or a folder that cannot be made, the logger keeps the start-up folder it
        // already has.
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
    // Qt stacks override cursors, so each call with true needs one with false: after two of the
    // first and one of the second the wait cursor still shows.
    SetRestBusyCursor([](bool busy) {
        if (busy) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
        } else {
            QApplication::restoreOverrideCursor();
        }
    });
}

TAdminDesktop::TAdminDesktop()
{
    CreateIconList();
    SetServiceIconLookup([](int media, int direction, int distribution) {
        return IconList()->GetServiceImageIndex(media, direction, distribution);
    });
    InstallDragCopyCursor();
    FChooseArea = std::make_unique<TChooseAreaForm>();
    SetAreaChooser(FChooseArea.get());
    FNewSearch = ReadGridNewSearch();
}

TAdminDesktop::~TAdminDesktop()
{
    WriteGridNewSearch(FNewSearch);
    SetAreaChooser(nullptr);
    FChooseArea.reset();
    ReleaseDragCopyCursor();
    // The lookup calls IconList(), so it is removed before the list is freed.
    SetServiceIconLookup({});
    FreeIconList();
}
