// The editors the main window's actions open, by form class name. Each subsystem registers its
// openers from an explicit call in main; an action whose editor is not registered tells the user
// that it is not available in this version.
#pragma once

#include <QHash>
#include <QString>

#include <functional>

class TMainFrm;
class TOrgArea;

// Opens the editor modally (arg: the tab or item to show first, may be empty) and returns the
// modal result.
using TEditorOpener = std::function<int(TMainFrm &main, const QString &arg)>;
// An editor that hands an organisation area back when it closes (the address book): chosen receives
// the area chosen in the form, null when its scope is not an organisation area.
using TAreaEditorOpener = std::function<int(TMainFrm &main, TOrgArea *&chosen)>;

class TEditorRegistry
{
public:
    void Register(const QString &formClass, TEditorOpener opener);
    bool IsRegistered(const QString &formClass) const
    {
        return FOpeners.contains(formClass) || FAreaOpeners.contains(formClass);
    }
    // Null when not registered.
    TEditorOpener Find(const QString &formClass) const { return FOpeners.value(formClass); }
    void RegisterWithArea(const QString &formClass, TAreaEditorOpener opener);
    TAreaEditorOpener FindWithArea(const QString &formClass) const { return FAreaOpeners.value(formClass); }
    void Clear()
    {
        FOpeners.clear();
        FAreaOpeners.clear();
    }

private:
    QHash<QString, TEditorOpener> FOpeners;
    QHash<QString, TAreaEditorOpener> FAreaOpeners;
};

// The process's registry.
TEditorRegistry &EditorRegistry();

// The shell's own windows: about, product versions, administration log.
void RegisterShellEditors(TEditorRegistry &registry);
// The system-parameter window.
void RegisterParamEditor(TEditorRegistry &registry);
// The organisation, group, skill and user windows.
void RegisterUsersEditors(TEditorRegistry &registry);
// The routing, queue, task-type and escalation windows.
void RegisterRoutingEditors(TEditorRegistry &registry);
// The schedule, opening-hours and callback-appointment windows.
void RegisterScheduleEditors(TEditorRegistry &registry);
// The dialogue-flow windows.
void RegisterFlowEditors(TEditorRegistry &registry);
// The e-mail, chat and web channel windows.
void RegisterChannelEditors(TEditorRegistry &registry);
// The telephony windows: the extensions and the numbers of the IVR groups.
void RegisterTelephonyEditors(TEditorRegistry &registry);
// The service node's windows (servers, accounts, trunks, gateways, routings, services, queues...).
void RegisterServiceNodeEditors(TEditorRegistry &registry);
// The campaign windows.
void RegisterCampaignEditors(TEditorRegistry &registry);
// The agent-application windows: default settings, login messages, information guides, knowledge portals.
void RegisterAgentAppEditors(TEditorRegistry &registry);
// The address-book window.
void RegisterPhonebookEditors(TEditorRegistry &registry);
// Every editor of this build: what the program registers at start (the tests that start Admin's
// main window call it too).
void RegisterAdminEditors(TEditorRegistry &registry);
