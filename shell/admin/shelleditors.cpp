// The shell's own windows, registered like every subsystem's editors.
#include "adminlogfrm.h"
#include "editorregistry.h"
#include "mainfrm.h"
#include "productversions.h"

#include "model/gui/paramfrm.h"
#include "routing/gui/callbacktreatmentfrm.h"
#include "routing/gui/templatequeuefrm.h"
#include "routing/gui/thresholdfrm.h"
#include "shell/kit/about.h"
#include "shell/kit/standardform.h"
#include "users/gui/orgareafrm.h"

void RegisterShellEditors(TEditorRegistry &registry)
{
    registry.Register(QStringLiteral("TAboutFrm"), [](TMainFrm &main, const QString &) {
        TAboutFrm about(&main);
        SetHelpKeyword(&about, QStringLiteral("OpenSrcLicenses"));
        about.ShowModal();
        return 1;
    });
    registry.Register(QStringLiteral("TProductVersionFrm"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm([] { return new TProductVersionFrm(nullptr); });
    });
    registry.Register(QStringLiteral("TAdminLogFrm"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm(
            [] { return new TAdminLogFrm(TAdminLogFrm::OptionsOfSession(), nullptr); });
    });
}

void RegisterParamEditor(TEditorRegistry &registry)
{
    // The six system-parameter actions open the window on their own tab.
    registry.Register(QStringLiteral("TParamFrm"), [](TMainFrm &main, const QString &tab) {
        return ShowParamForm(&main, tab,
                             [&main](TSystemParamList *list) { main.ReloadSysParamsAndRights(list); });
    });
}

void RegisterUsersEditors(TEditorRegistry &registry)
{
    registry.Register(QStringLiteral("TOrgAreaFrm"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm([&main] { return new TOrgAreaFrm(&main); });
    });
}

void RegisterRoutingEditors(TEditorRegistry &registry)
{
    registry.Register(QStringLiteral("TDynDomainFrm"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm([&main] { return new TDynDomainFrm(&main); });
    });
    registry.Register(QStringLiteral("TServiceLevelFrm"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm([&main] { return new TServiceLevelFrm(&main); });
    });
    registry.Register(QStringLiteral("TTreatmentForm"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm([&main] { return new TTreatmentForm(&main); });
    });
}

void RegisterScheduleEditors(TEditorRegistry &registry)
{
    (void)registry;
}

void RegisterFlowEditors(TEditorRegistry &registry)
{
    (void)registry;
}

void RegisterAdminEditors(TEditorRegistry &registry)
{
    RegisterShellEditors(registry);
    RegisterParamEditor(registry);
    RegisterUsersEditors(registry);
    RegisterRoutingEditors(registry);
    RegisterScheduleEditors(registry);
    RegisterFlowEditors(registry);
}
