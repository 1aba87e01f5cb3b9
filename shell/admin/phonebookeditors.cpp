// The address-book window, registered like every subsystem's editors. It hands the organisation area
// chosen in it back to the main window, which makes it the current one.
#include "editorregistry.h"
#include "mainfrm.h"

#include "phonebook/gui/phonebookadminfrm.h"

void RegisterPhonebookEditors(TEditorRegistry &registry)
{
    registry.RegisterWithArea(QStringLiteral("TPhonebookAdminFrm"), [](TMainFrm &main, TOrgArea *&chosen) {
        TPhonebookAdminFrm form(&main);
        const int result = form.exec();
        chosen = form.GetSelectedOrgArea();
        return result;
    });
}
