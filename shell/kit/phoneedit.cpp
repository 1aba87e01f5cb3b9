/*
 * Runs the edit's text through FilterPhoneText and writes text, cursor and selection back; without
 * a selection the cursor counts as one of length 0.
 */
#include "phoneedit.h"

#include "base/gui/controlhelpers.h"
#include "shell/core/phonesyntax.h"

#include <QLineEdit>

void FilterPhoneEdit(QLineEdit *edit, bool addPlus)
{
    if (!edit)
        return;
    const bool selected = edit->hasSelectedText();
    const int selStart = selected ? edit->selectionStart() : edit->cursorPosition();
    const int selLength = selected ? int(edit->selectedText().size()) : 0;
    // Where the cursor sits inside the selection: at its end unless it is at its start.
    const bool cursorAtStart = selected && edit->cursorPosition() == selStart;
    const TPhoneFilterResult r = FilterPhoneText(edit->text(), selStart, selLength, addPlus);
    if (r.Emptied) {
        SetEditTextSilently(edit, QString());
        return;
    }
    SetEditTextSilently(edit, r.Text);
    // A negative length puts the cursor at the start: start 2 and length 3 give setSelection(5,
    // -3), which leaves the cursor at 2.
    if (r.SelLength > 0) {
        if (cursorAtStart)
            edit->setSelection(r.SelStart + r.SelLength, -r.SelLength);
        else
            edit->setSelection(r.SelStart, r.SelLength);
    } else {
        edit->setCursorPosition(r.SelStart);
    }
}
