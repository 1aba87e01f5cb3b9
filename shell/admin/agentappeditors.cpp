// The agent-application windows: the clients' default settings, the login messages, the information
// guides and the knowledge portals, registered like every subsystem's editors. Each window adds one
// registration here.
#include "editorregistry.h"
#include "mainfrm.h"

#include "agentapp/gui/agtcurrentform.h"
#include "agentapp/gui/agtudataform.h"
#include "agentapp/gui/clientsettingsfrm.h"
#include "agentapp/gui/connectionfrm.h"
#include "agentapp/gui/custworklevelfrm.h"
#include "agentapp/gui/faqportalform.h"
#include "agentapp/gui/informationguidefrm.h"
#include "agentapp/gui/interactionviewfrm.h"
#include "agentapp/gui/ivautosearchfrm.h"
#include "agentapp/gui/jsapiform.h"
#include "agentapp/gui/loginmessagefrm.h"
#include "agentapp/gui/presencefrm.h"
#include "agentapp/gui/quicktextform.h"
#include "agentapp/gui/screenpopudataform.h"
#include "agentapp/gui/ucconfigform.h"
#include "agentapp/gui/udataexceptionform.h"
#include "agentapp/gui/udataform.h"
#include "agentapp/gui/udatasubsetform.h"
#include "agentapp/gui/valuesetform.h"
#include "agentapp/gui/wlform.h"

// Fills the registry with one opener for each agent-application window, so that the main window
// can open a form knowing only its class name as text. No form is built here: each entry stores a
// lambda, which TMainFrm::ExecuteAction looks up by the action's editor name and calls. The lambda
// hands a creating function to ShowEditorForm, which owns the new dialog, runs it modally and
// frees it on return. An entry has to be in place before its action is triggered, else the user is
// told that the window is not available.
void RegisterAgentAppEditors(TEditorRegistry &registry)
{
    registry.Register(QStringLiteral("TFAQPortalForm"), [](TMainFrm &main, const QString &) {
        // main can be captured by reference because ShowEditorForm calls this function before it
        // returns. The dialog's parent is the main window, yet the unique_ptr in ShowEditorForm
        // deletes it first, which also takes it off the parent's list of children.
        return main.ShowEditorForm([&main] { return new TFAQPortalForm(&main); });
    });
    registry.Register(QStringLiteral("TClientSettingsFrm"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm([&main] { return new TClientSettingsFrm(&main); });
    });
    registry.Register(QStringLiteral("TLoginMessageFrm"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm([&main] { return new TLoginMessageFrm(&main); });
    });
    // The unnamed second parameter drops the opener's argument: an editor text "TUdataFrm:abc"
    // would be split at its first colon and find this entry by "TUdataFrm", while "abc" would have
    // no effect.
    registry.Register(QStringLiteral("TUdataFrm"), [](TMainFrm &main, const QString &) { return main.ShowEditorForm([&main] { return new TUdataFrm(&main); }); });
    registry.Register(QStringLiteral("TUdataSubsetFrm"), [](TMainFrm &main, const QString &) { return main.ShowEditorForm([&main] { return new TUdataSubsetFrm(&main); }); });
    registry.Register(QStringLiteral("TUdataExceptionFrm"), [](TMainFrm &main, const QString &) { return main.ShowEditorForm([&main] { return new TUdataExceptionFrm(&main); }); });
    registry.Register(QStringLiteral("TPresenceFrm"), [](TMainFrm &main, const QString &) { return main.ShowEditorForm([&main] { return new TPresenceFrm(&main); }); });
    registry.Register(QStringLiteral("TQuickTextForm"), [](TMainFrm &main, const QString &) { return main.ShowEditorForm([&main] { return new TQuickTextForm(&main); }); });
    registry.Register(QStringLiteral("TCustomWorkLevelFrm"), [](TMainFrm &main, const QString &) { return main.ShowEditorForm([&main] { return new TCustomWorkLevelFrm(&main); }); });
    // The flag is asked for at each opening, since at registration there is no main window or
    // session yet. In the unknown state (255) IsMultitenant first reads the system parameters; if
    // that fails, the form gets false.
    registry.Register(QStringLiteral("TJSAPIForm"), [](TMainFrm &main, const QString &) { return main.ShowEditorForm([&main] { return new TJSAPIForm(&main, main.IsMultitenant()); }); });
    registry.Register(QStringLiteral("TConnectionFrm"), [](TMainFrm &main, const QString &) { return main.ShowEditorForm([&main] { return new TConnectionFrm(&main); }); });
    registry.Register(QStringLiteral("TValueSetFrm"), [](TMainFrm &main, const QString &) { return main.ShowEditorForm([&main] { return new TValueSetFrm(&main); }); });
    registry.Register(QStringLiteral("TAgtCurrentFrm"), [](TMainFrm &main, const QString &) { return main.ShowEditorForm([&main] { return new TAgtCurrentFrm(&main); }); });
    registry.Register(QStringLiteral("TAgtUdataFrm"), [](TMainFrm &main, const QString &) { return main.ShowEditorForm([&main] { return new TAgtUdataFrm(&main); }); });
    registry.Register(QStringLiteral("TScreenPopUDataForm"), [](TMainFrm &main, const QString &) { return main.ShowEditorForm([&main] { return new TScreenPopUDataForm(&main); }); });
    registry.Register(QStringLiteral("TWLFrm"), [](TMainFrm &main, const QString &) { return main.ShowEditorForm([&main] { return new TWLFrm(&main); }); });
    registry.Register(QStringLiteral("TInteractionViewFrm"), [](TMainFrm &main, const QString &) { return main.ShowEditorForm([&main] { return new TInteractionViewFrm(&main); }); });
    registry.Register(QStringLiteral("TIVAutomaticSearchFrm"), [](TMainFrm &main, const QString &) { return main.ShowEditorForm([&main] { return new TIVAutomaticSearchFrm(&main); }); });
    // As for TJSAPIForm, a systemType reloaded through ReloadSysParamsAndRights counts from the
    // next opening, without a new registration.
    registry.Register(QStringLiteral("TUcConfigForm"), [](TMainFrm &main, const QString &) { return main.ShowEditorForm([&main] { return new TUcConfigForm(&main, main.IsMultitenant()); }); });
    registry.Register(QStringLiteral("TInformationGuideFrm"), [](TMainFrm &main, const QString &) { return main.ShowEditorForm([&main] { return new TInformationGuideFrm(&main); }); });
}
