// The agent-application windows: the clients' default settings, the login messages, the information
// guides and the knowledge portals, registered like every subsystem's editors. Each window adds one
// registration here.
#include "editorregistry.h"
#include "mainfrm.h"

void RegisterAgentAppEditors(TEditorRegistry &registry)
{
    Q_UNUSED(registry);
}
