// The save question and the save failure of the agent applications' windows.
#pragma once

#include <QString>

#include <functional>

// The message of a save the server refused, with its reason.
QString SaveFailedText(const QString &Why);
// Shows that message (OK only).
void ShowSaveFailed(const QString &Why);

// Runs Write, the save of a window's changes: false when it threw, with Error its message and Own (where
// given) whether it was the server's refusal (true) or another failure.
bool RunSave(const std::function<void()> &Write, QString &Error, bool *Own = nullptr);

// Asks "Do you want to save changes?" before a window with changes closes or shows other data. Yes saves
// through Save: true when it went, else its error is shown and false. No calls Discard (where given) and
// gives true; Cancel gives false.
bool AskSaveChanges(const std::function<bool(QString &Error)> &Save, const std::function<void()> &Discard = {});
