/*
 * An editable combo box that completes typed text to the first item starting with it and, when
 * ListOnly() holds, turns back text that starts no item. The event filter passes each key press to
 * KeyDown, which notes it in FLastKey before the line edit reports the changed text to TextEdited.
 * FLastIndex keeps the last settled item to fall back on.
 */
#include "agentapp/gui/fastcombobox.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

TFastComboBox::TFastComboBox(QWidget *Parent, TStyle Style) : QComboBox(Parent), FStyle(Style)
{
    // Comes first, because lineEdit() is null until the box is editable.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    setMaxVisibleItems(16);
    lineEdit()->installEventFilter(this);
    connect(lineEdit(), &QLineEdit::textEdited, this, &TFastComboBox::TextEdited);
    // Index changes made while completing are provisional and must not overwrite the fallback
    // item.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int Index) {
        if (!FCompleting)
            FLastIndex = Index;
    });
}

bool TFastComboBox::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == lineEdit() && Event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(Event);
        KeyDown(key);
        if (ListOnly() &&
            (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Clear || key->key() == Qt::Key_Delete))
            return true;
    }
    return QComboBox::eventFilter(Watched, Event);
}

void TFastComboBox::KeyDown(QKeyEvent *Event)
{
    int key = Event->key();
    if (ListOnly() && (key == Qt::Key_Backspace || key == Qt::Key_Clear || key == Qt::Key_Delete))
        key = 0;
    FLastKey = key;
    if (OnKeyDown)
        OnKeyDown(key);
}

void TFastComboBox::TextEdited(const QString &Text)
{
    // After these keys completion would put back what was just erased; 0 stands for an edit with
    // no key noted, such as a paste by mouse.
    static const QList<int> noCompletion = {0,           Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_PageUp, Qt::Key_PageDown,
                                            Qt::Key_End, Qt::Key_Home,      Qt::Key_Up,     Qt::Key_Down};
    if (ListOnly() || !noCompletion.contains(FLastKey)) {
        QLineEdit *edit = lineEdit();
        const int caret = edit->cursorPosition();
        FCompleting = true;
        const int found = Text.isEmpty() ? -1 : findText(Text, Qt::MatchStartsWith);
        if (found >= 0) {
            setCurrentIndex(found);
            edit->setText(itemText(found));
            // The negative length leaves the caret where it was: "Be" completed to "Berlin"
            // selects from 6 back to 2, so the next character replaces "rlin".
            edit->setSelection(itemText(found).size(), caret - itemText(found).size());
        } else if (ListOnly()) {
            // The typed character is undone: back to the longest prefix of an item, else the previous item.
            QString kept = Text;
            int match = -1;
            // With "Berlin" in the list, "Bex" shrinks to "Be" and matches again; a lone "x"
            // shrinks to nothing and FLastIndex is used.
            while (!kept.isEmpty() && match < 0) {
                kept.chop(1);
                match = kept.isEmpty() ? -1 : findText(kept, Qt::MatchStartsWith);
            }
            if (match < 0) {
                match = FLastIndex;
                kept.clear();
            }
            setCurrentIndex(match);
            const QString shown = match >= 0 ? itemText(match) : QString();
            if (!view()->isVisible())
                showPopup();
            edit->setText(shown);
            edit->setSelection(shown.size(), int(kept.size()) - int(shown.size()));
        }
        FCompleting = false;
    }
    // Cleared so that a later edit without a key press is not judged by this key.
    FLastKey = 0;
    FLastIndex = currentIndex();
    if (OnChange)
        OnChange();
}
