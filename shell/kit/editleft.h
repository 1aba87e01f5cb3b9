// An edit's "left" handler: what a window does when the administrator is done with an edit.
#pragma once

#include <functional>

class QWidget;

enum class TEditLeft {
    Edited, // as the edit's editingFinished: on leaving it after a change, and on every Return/Enter
    Always, // on every leaving, and every Return/Enter
};

// Runs Left when Edit is left for another control of its window. A QLineEdit or a QAbstractSpinBox runs
// it on Return/Enter too, and not for an input its validator refuses; any other control (a memo) runs it
// on every leaving, as Always. A menu opening over the
// window, or another window coming to the front, takes the keys for a while only: that is no leaving,
// and nothing runs then (a question asked from inside a menu's opening would fight the menu for the
// keyboard). The focus coming back to the edit from there runs nothing either; the edit being left
// afterwards, or the focus going from there to another control of the window, runs Left then, once.
void OnEditLeft(QWidget *Edit, std::function<void()> Left, TEditLeft When = TEditLeft::Edited);
