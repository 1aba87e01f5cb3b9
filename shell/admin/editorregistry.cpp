/*
 * Keeps the editor openers by form class name in one process-wide registry; registering a name
 * again replaces its opener.
 */
#include "editorregistry.h"

void TEditorRegistry::Register(const QString &formClass, TEditorOpener opener)
{
    FOpeners.insert(formClass, std::move(opener));
}

void TEditorRegistry::RegisterWithArea(const QString &formClass, TAreaEditorOpener opener)
{
    FAreaOpeners.insert(formClass, std::move(opener));
}

TEditorRegistry &EditorRegistry()
{
    static TEditorRegistry registry;
    return registry;
}
