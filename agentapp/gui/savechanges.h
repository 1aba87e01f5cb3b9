// The save question and the save failure of the agent applications' windows.
#pragma once

#include <QString>

#include <functional>

// The message of a save the server refused, with its reason.
QString SaveFailedText(const QString &Why);
// Shows that message (OK only).
void ShowSaveFailed(const QString &Why);

// Asks "Do you want to save changes?" before a window with changes closes or shows other data. Yes saves
// through Save: true when it went, else its error is shown and false. No calls Discard (where given) and
// gives true; Cancel gives false.
bool AskSaveChanges(const std::function<bool(QString &Error)> &Save, const std::function<void()> &Discard = {});
