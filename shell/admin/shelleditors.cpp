// The shell's own windows, registered like every subsystem's editors.
#include "adminlogfrm.h"
#include "editorregistry.h"
#include "mainfrm.h"
#include "productversions.h"

#include "campaigns/gui/campaignsfrm.h"
#include "campaigns/gui/callrecordsfrm.h"
#include "campaigns/gui/camprecform.h"
#include "campaigns/gui/prioschedulefrm.h"
#include "campaigns/gui/campaignagentviewsfrm.h"
#include "campaigns/gui/campaignreasonsfrm.h"
#include "campaigns/gui/campaigntreatmentsfrm.h"
#include "campaigns/gui/campaigndetailsfrm.h"
#include "flows/gui/dialoguefrm.h"
#include "flows/udataflowuse.h"
#include "model/gui/paramfrm.h"
#include "schedules/gui/cbapptform.h"
#include "schedules/gui/openhourform.h"
#include "schedules/gui/ivrscheduleform.h"
#include "routing/gui/escconstrfrm.h"
#include "routing/gui/escpointfrm.h"
#include "routing/gui/searchorderfrm.h"
#include "routing/gui/taskevalfrm.h"
#include "routing/gui/callbacktreatmentfrm.h"
#include "routing/gui/domainfrm.h"
#include "routing/gui/templatequeuefrm.h"
#include "routing/gui/thresholdfrm.h"
#include "routing/gui/routingfrm.h"
#include "routing/gui/funcnumfrm.h"
#include "routing/gui/anumfrm.h"
#include "routing/gui/borrowagentsfrm.h"
#include "routing/gui/entrmenutaskfrm.h"
#include "routing/gui/errandescform.h"
#include "routing/gui/errandwrapupfrm.h"
#include "routing/gui/ivstorageform.h"
#include "shell/kit/about.h"
#include "telephony/gui/agentdnform.h"
#include "telephony/gui/ivrgroupdnform.h"
#include "telephony/gui/servicenodeforms.h"
#include "telephony/gui/locationaccessform.h"
#include "shell/kit/standardform.h"
#include "users/gui/orgareafrm.h"
#include "users/gui/groupandskillfrm.h"
#include "users/gui/groupskillagentfrm.h"
#include "users/gui/subareafrm.h"
#include "users/gui/rolefrm.h"
#include "users/gui/agentfrm.h"
#include "users/gui/sendmessagefrm.h"

// Binds window class names to openers in the editor registry. An opener receives the main window
// and a text argument when it is run, captures nothing at registration, and returns an int result.
// Some openers hand main.ShowEditorForm a factory that creates the form; others build the form as
// a local, run it modally and let it be destroyed on return. The text argument matters to three
// windows: a tab name for the parameter and entrance/menu/errand windows, a role key for the role
// window. RegisterAdminEditors at the end runs the group functions on one registry.
void RegisterShellEditors(TEditorRegistry &registry)
{
    registry.Register(QStringLiteral("TAboutFrm"), [](TMainFrm &main, const QString &) {
        TAboutFrm about(&main);
        // The keyword has to be set before ShowModal, because the form is a local that is
        // destroyed as soon as the opener returns.
        SetHelpKeyword(&about, QStringLiteral("OpenSrcLicenses"));
        about.ShowModal();
        // The result is a fixed 1; how the dialog was closed is dropped, so a caller cannot tell
        // from it.
        return 1;
    });
    // The constructor loads both version lists and raises when a load fails, so the exception
    // comes out of the factory before there is a form to show. The connection argument is left at
    // its null default.
    registry.Register(QStringLiteral("TProductVersionFrm"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm([] { return new TProductVersionFrm(nullptr); });
    });
    registry.Register(QStringLiteral("TAdminLogFrm"), [](TMainFrm &main, const QString &) {
        // OptionsOfSession is read inside the factory, so the options are those of the session at
        // each opening, not those at the time of registration.
        return main.ShowEditorForm(
            [] { return new TAdminLogFrm(TAdminLogFrm::OptionsOfSession(), nullptr); });
    });
}

// This opener passes its text argument on as the tab, so one registered name serves several
// actions. The window is opened through ShowParamForm instead of ShowEditorForm.
void RegisterParamEditor(TEditorRegistry &registry)
{
    // The six system-parameter actions open the window on their own tab.
    registry.Register(QStringLiteral("TParamFrm"), [](TMainFrm &main, const QString &tab) {
        // The callback lets the parameter window have the main window reload its parameters and
        // rights from a list. It holds main by reference, so it must not be called after the main
        // window is gone.
        return ShowParamForm(&main, tab,
                             [&main](TSystemParamList *list) { main.ReloadSysParamsAndRights(list); });
    });
}

// The factories here capture main by reference, which holds because main belongs to the caller of
// the opener. Callbacks given to a form keep that reference for longer, so the main window must
// outlive those forms.
void RegisterUsersEditors(TEditorRegistry &registry)
{
    registry.Register(QStringLiteral("TOrgAreaFrm"), [](TMainFrm &main, const QString &) {
        // IsMultitenant is asked when the form is created, so a change since registration is taken
        // into account.
        return main.ShowEditorForm([&main] { return new TOrgAreaFrm(&main, main.IsMultitenant()); });
    });
    registry.Register(QStringLiteral("TSubAreaFrm"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm([&main] { return new TSubAreaFrm(&main); });
    });
    registry.Register(QStringLiteral("TGroupAndSkillFrm"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm([&main] { return new TGroupAndSkillFrm(&main); });
    });
    // The form is a local run through its own Execute, whose result becomes the opener's; nothing
    // of the form survives the call.
    registry.Register(QStringLiteral("TGroupSkillAgentFrm"), [](TMainFrm &main, const QString &) {
        TGroupSkillAgentFrm form(&main);
        return form.Execute();
    });
    // From the menu, or from the user-account editor with the key of the role to mark.
    registry.Register(QStringLiteral("TRoleFrm"), [](TMainFrm &main, const QString &roleKey) {
        // The role key is captured by copy and main by reference, so the factory does not depend
        // on the lifetime of the opener's text argument.
        return main.ShowEditorForm([&main, roleKey] {
            auto *form = new TRoleFrm(&main);
            // An empty key means no role was asked for, and the form stays as its constructor left
            // it. With the key "supervisor" ShowRole("supervisor") runs before the form is handed
            // over, so the role is chosen before ShowEditorForm receives the window.
            if (!roleKey.isEmpty())
                form->ShowRole(roleKey);
            return form;
        });
    });
    // The agent form gets a callback instead of opening the role window itself: a role key goes to
    // main.ShowRoleForm. The key is passed on unchanged, and the callback may run at any time
    // while the form is open.
    registry.Register(QStringLiteral("TAgentFrm"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm([&main] { 
            return new TAgentFrm(&main, [&main](const QString &roleKey) { main.ShowRoleForm(roleKey); },
                                 main.IsMultitenant());
        });
    });
    registry.Register(QStringLiteral("TSendMessageFrm"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm([&main] {
            // The form receives a function, not a fixed flag, so each call gives the connection
            // state of that moment. The session pointer is tested first because Connected may only
            // be called on an existing session; without a session the answer is false.
            return new TSendMessageFrm(&main, [&main] { return main.Session() && main.Session()->Connected(); });
        });
    });
}

// These openers follow one pattern, a factory with main as the form's constructor argument, except
// TEntrMenuTaskFrm, which needs the text argument and runs as a local. A new window without an
// argument can copy the pattern; its registered text must match the name it is opened by.
void RegisterRoutingEditors(TEditorRegistry &registry)
{
    registry.Register(QStringLiteral("TRoutSearchOrderFrm"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm([&main] { return new TRoutSearchOrderFrm(&main); });
    });
    registry.Register(QStringLiteral("TEscPointFrm"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm([&main] { return new TEscPointFrm(&main); });
    });
    registry.Register(QStringLiteral("TEscConstrForm"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm([&main] { return new TEscConstrForm(&main); });
    });
    registry.Register(QStringLiteral("TDynDomainFrm"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm([&main] { return new TDynDomainFrm(&main); });
    });
    registry.Register(QStringLiteral("TServiceLevelFrm"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm([&main] { return new TServiceLevelFrm(&main); });
    });
    registry.Register(QStringLiteral("TTreatmentForm"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm([&main] { return new TTreatmentForm(&main); });
    });
    registry.Register(QStringLiteral("TDomainFrm"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm([&main] { return new TDomainFrm(&main); });
    });
    registry.Register(QStringLiteral("TRoutingFrm"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm([&main] { return new TRoutingFrm(&main); });
    });
    registry.Register(QStringLiteral("TTaskEvalForm"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm([&main] { return new TTaskEvalForm(&main); });
    });
    registry.Register(QStringLiteral("TFuncNumForm"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm([&main] { return new TFuncNumForm(&main); });
    });
    registry.Register(QStringLiteral("TANumForm"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm([&main] { return new TANumForm(&main); });
    });
    // Opened on the tab the action names ("entrance", "menu" or "errand").
    registry.Register(QStringLiteral("TEntrMenuTaskFrm"), [](TMainFrm &main, const QString &tab) {
        // The tab name goes through unchanged, so "menu" becomes ShowModalOnTab("menu"). A renamed
        // tab must therefore be changed in the actions as well as in the form.
        TEntrMenuTaskFrm form(&main);
        return form.ShowModalOnTab(tab);
    });
    registry.Register(QStringLiteral("TErrandWrapupFrm"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm([&main] { return new TErrandWrapupFrm(&main); });
    });
    registry.Register(QStringLiteral("TErrandEscForm"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm([&main] { return new TErrandEscForm(&main); });
    });
    registry.Register(QStringLiteral("TIVStorageForm"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm([&main] { return new TIVStorageForm(&main); });
    });
    registry.Register(QStringLiteral("TBorrowAgentsFrm"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm([&main] { return new TBorrowAgentsFrm(&main); });
    });
}

// Two of these windows are locals run with exec, whose result is returned directly. TScheduleFrm
// goes through ShowEditorForm with its second argument set to true, which the ordinary openers
// leave at its default.
void RegisterScheduleEditors(TEditorRegistry &registry)
{
    // The opener creates the opening-hours form, shows it modally and frees it.
    registry.Register(QStringLiteral("TOpenHourForm"), [](TMainFrm &main, const QString &) {
        TOpenHourForm form(&main);
        return form.exec();
    });
    // Shown only when its creation completed (its "Tag" back at 0).
    registry.Register(QStringLiteral("TScheduleFrm"), [](TMainFrm &main, const QString &) {
        // Without the true, a schedule window whose creation stopped halfway would be handled like
        // any other form.
        return main.ShowEditorForm([&main] { return new TScheduleFrm(&main); }, true);
    });
    // As with the opening hours, the form lives only for the length of exec, so whatever must be
    // kept has to be saved before it closes.
    registry.Register(QStringLiteral("TCBApptForm"), [](TMainFrm &main, const QString &) {
        TCBApptForm form(&main);
        return form.exec();
    });
}

void RegisterFlowEditors(TEditorRegistry &registry)
{
    // Shown only when its creation went through.
    registry.Register(QStringLiteral("TDialogueFrm"), [](TMainFrm &main, const QString &) {
        // The second argument asks for the same creation check as for TScheduleFrm.
        return main.ShowEditorForm([&main] { return new TDialogueFrm(&main); }, true);
    });
}

// The first two forms are created by a factory, while the IVR group form is a local run with exec.
void RegisterTelephonyEditors(TEditorRegistry &registry)
{
    registry.Register(QStringLiteral("TAgentDnForm"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm([&main] { return new TAgentDnForm(&main); });
    });
    // Nothing is passed in; every addition and deletion is saved at once.
    registry.Register(QStringLiteral("TLocationAccessCodesForm"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm([&main] { return new TLocationAccessCodesForm(&main); });
    });
    registry.Register(QStringLiteral("TIvrGroupDnFrm"), [](TMainFrm &main, const QString &) {
        TIvrGroupDnFrm form(&main);
        return form.exec();
    });
}

void RegisterServiceNodeEditors(TEditorRegistry &registry)
{
    // Both read what they show themselves and save on OK.
    registry.Register(QStringLiteral("TQuorSvrForm"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm([&main] { return new TQuorSvrForm(&main); });
    });
    registry.Register(QStringLiteral("TSNAccountForm"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm([&main] { return new TSNAccountForm(&main); });
    });
    // This and the four registrations below follow the plain pattern: the text argument is ignored
    // and the form is created anew by its factory at each opening.
    registry.Register(QStringLiteral("TSipTrunkForm"), [](TMainFrm &main, const QString &) { return main.ShowEditorForm([&main] { return new TSipTrunkForm(&main); }); });
    registry.Register(QStringLiteral("TRoutingStrategiesForm"), [](TMainFrm &main, const QString &) { return main.ShowEditorForm([&main] { return new TRoutingStrategiesForm(&main); }); });
    registry.Register(QStringLiteral("TQuorRouteForm"), [](TMainFrm &main, const QString &) { return main.ShowEditorForm([&main] { return new TQuorRouteForm(&main); }); });
    registry.Register(QStringLiteral("TAutoSvcForm"), [](TMainFrm &main, const QString &) { return main.ShowEditorForm([&main] { return new TAutoSvcForm(&main); }); });
    registry.Register(QStringLiteral("TSideExitsForm"), [](TMainFrm &main, const QString &) { return main.ShowEditorForm([&main] { return new TSideExitsForm(&main); }); });
}

void RegisterCampaignEditors(TEditorRegistry &registry)
{
    // These six classes are not registered by name in this function; each sets itself up through
    // its static Install. Install takes no registry, so its effect is not tied to the registry
    // passed in here.
    TfrmCampaign::Install();
    TCampRecForm::Install();
    TPrioScheduleForm::Install();
    TCampaignTreatmentsFrm::Install();
    TCampaignAgentViewsFrm::Install();
    TCampaignReasonsFrm::Install();
    // Only the campaign list and the call records are opened by name from this group.
    registry.Register(QStringLiteral("TfrmCampaigns"), [](TMainFrm &main, const QString &) {
        return main.ShowEditorForm([&main] { return new TfrmCampaigns(&main); });
    });
    registry.Register(QStringLiteral("TCallRecordsFrm"), [](TMainFrm &main, const QString &) { return main.ShowEditorForm([&main] { return new TCallRecordsFrm(&main); }); });
}

// A new group function has to be called from here, or its windows do not reach the registry
// through this entry point. The same registry goes to each group in turn, and the flow check
// installed last does not use it.
void RegisterAdminEditors(TEditorRegistry &registry)
{
    RegisterShellEditors(registry);
    RegisterParamEditor(registry);
    RegisterUsersEditors(registry);
    RegisterRoutingEditors(registry);
    RegisterScheduleEditors(registry);
    RegisterFlowEditors(registry);
    RegisterChannelEditors(registry);
    RegisterTelephonyEditors(registry);
    RegisterServiceNodeEditors(registry);
    RegisterCampaignEditors(registry);
    RegisterAgentAppEditors(registry);
    RegisterPhonebookEditors(registry);
    // Contact-data keys ask the IVR flows whether a flow uses them.
    InstallUdataCallFlowUse();
}
