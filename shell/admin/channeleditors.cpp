// The e-mail, chat and web channel windows, registered like every subsystem's editors.
#include "editorregistry.h"
#include "mainfrm.h"

#include "channels/gui/chatenginesfrm.h"
#include "channels/gui/chatentrancesfrm.h"
#include "channels/gui/emailaccountsfrm.h"
#include "channels/gui/proactivefrm.h"
#include "channels/gui/smssenderfrm.h"
#include "channels/gui/websdkfrm.h"
#include "channels/gui/emailalgorithmfrm.h"
#include "channels/gui/autoanswerfrm.h"
#include "channels/gui/emailpatternfrm.h"

// Registers the openers of the channel windows under the class names that the main window's
// actions carry. Triggering an action calls its opener, which has ShowEditorForm build the dialog,
// run it modally and destroy it, so that each opening starts with a fresh form. The openers ignore
// the argument and return the modal result, or 0 when no dialog was run.
void RegisterChannelEditors(TEditorRegistry &registry)
{
    registry.Register(QStringLiteral("TChatEnginesFrm"), [](TMainFrm &main, const QString &) {
        // Evaluated at opening: a systemType of exactly "multitenant" gives true, an empty or
        // other value false.
        return main.ShowEditorForm([&main] { return new TChatEnginesFrm(&main, main.IsMultitenant()); });
    });
    registry.Register(QStringLiteral("TEmailAccountConfigForm"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm([&main] { return new TEmailAccountConfigForm(&main); });
    });
    registry.Register(QStringLiteral("TWebSDKForm"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm([&main] { return new TWebSDKForm(&main, main.IsMultitenant()); });
    });
    registry.Register(QStringLiteral("TSmsSenderForm"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm([&main] { return new TSmsSenderForm(&main); });
    });
    registry.Register(QStringLiteral("TChatEntrancesForm"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm([&main] { return new TChatEntrancesForm(&main); });
    });
    registry.Register(QStringLiteral("TProactiveForm"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm([&main] { return new TProactiveForm(&main); });
    });
    // The trailing true makes ShowEditorForm check the form's Tag property between construction
    // and exec. The constructor has therefore run in full even when the window stays hidden; a Tag
    // that was not set reads as 0 and lets it show.
    registry.Register(QStringLiteral("TEmailAlgorithmForm"), [](TMainFrm &main, const QString &) {
        // A window whose methods could not be read (Tag 1) is not shown.
        return main.ShowEditorForm([&main] { return new TEmailAlgorithmForm(&main); }, true);
    });
    registry.Register(QStringLiteral("TAutoAnswerForm"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm([&main] { return new TAutoAnswerForm(&main); });
    });
    // The key is matched case-sensitively against the action's editor name.
    registry.Register(QStringLiteral("TEmailPatternMatchingForm"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm([&main] { return new TEmailPatternMatchingForm(&main); });
    });
}
