// The editors the main window's actions open, by form class name. Each subsystem registers its
// openers from an explicit call in main; an action whose editor is not registered tells the user
// that it is not available in this version.
#pragma once

#include <QHash>
#include <QString>

#include <functional>

class TMainFrm;

// Opens the editor modally (arg: the tab or item to show first, may be empty) and returns the
// modal result.
using TEditorOpener = std::function<int(TMainFrm &main, const QString &arg)>;

class TEditorRegistry
{
public:
    void Register(const QString &formClass, TEditorOpener opener);
    bool IsRegistered(const QString &formClass) const { return FOpeners.contains(formClass); }
    // Null when not registered.
    TEditorOpener Find(const QString &formClass) const { return FOpeners.value(formClass); }
    void Clear() { FOpeners.clear(); }

private:
    QHash<QString, TEditorOpener> FOpeners;
};

// The process's registry.
TEditorRegistry &EditorRegistry();

// The shell's own windows: about, product versions, administration log.
void RegisterShellEditors(TEditorRegistry &registry);
// The system-parameter window.
void RegisterParamEditor(TEditorRegistry &registry);
