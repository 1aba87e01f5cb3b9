#include "adminprogram.h"

#include "adminsession.h"

#include "base/gui/messagedialogs.h"
#include "base/masterlogger.h"
#include "connection/gui/chooseareaform.h"
#include "connection/vqconnection.h"
#include "model/services.h"
#include "model/textchecks.h"
#include "shell/core/colour.h"
#include "shell/kit/findbar.h"
#include "shell/kit/imagelists.h"

#include <QApplication>
#include <QCursor>
#include <QDir>

void SetUpAdminProgram()
{
    MasterLogger().SetStartupFolder(QDir::currentPath());
    MasterLogger().SetApplicationName(QStringLiteral("Admin"));
    InstallPaletteColorResolver();
    SetRestErrorBox([](const QString &message) { ShowInfo(message); });
    SetModelInfoBox([](const QString &message) { ShowInfo(message); });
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
    SetServiceIconLookup({});
    FreeIconList();
}
