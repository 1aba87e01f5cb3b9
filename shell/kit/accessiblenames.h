// Names for the buttons a screen reader would otherwise read without one: tool-bar buttons, icon-only
// and image buttons get the text of their action, else their hint.
#pragma once

class QAbstractButton;
class QString;

// The name a button is read by when it has no text and no accessible name of its own: its action's
// text, else its action's hint, else its own hint; empty when there is none.
QString AccessibleButtonName(const QAbstractButton *Button);

// From now on every button of the program is named so when it is first shown (an application-wide
// filter, installed once).
void InstallAccessibleButtonNames();
