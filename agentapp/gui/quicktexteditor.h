// The body editor of the canned-responses window: a rich-text control whose macros are their value text
// ("k:customer_id") in bold, protected from being broken into, the first character of each in a colour
// of its own. Typed and pasted text is filtered to the characters a body may hold and is always plain;
// Cut and Copy take whole macros, a selection that touches a macro grows to cover it, and a change at a
// single position inside a macro is refused.
#pragma once

#include "shell/kit/richedit.h"

#include <functional>

class QMimeData;
class TQTMacro;
struct TQTBodyPart;

class TQTEditor : public TExRichEdit
{
    Q_OBJECT
public:
    explicit TQTEditor(QWidget *Parent = nullptr);

    // The colour of a macro's first character.
    static QColor MacroColour();
    // Whether a typed character may stand in a body: tab, line feed, carriage return, ' '..'~', 160..255.
    static bool TypedCharAllowed(QChar C);
    // The text without the characters a body may not hold.
    static QString FilterText(const QString &Text);

    // The macro a value text stands for (the store's FindByText); null.
    std::function<TQTMacro *(const QString &Text)> FindMacro;
    // The hint of a macro given by its value text.
    std::function<QString(const QString &Text)> MacroHint;
    // After a paste (the window stores the body).
    std::function<void()> OnPasted;
    // When the editor loses the focus.
    std::function<void()> OnExit;

    // Replaces the selection with the macro's value text: bold, protected, its first character coloured;
    // the caret after it with plain formatting.
    void InsertMacro(const QString &Value);
    // Empties the editor and writes the pieces; scrolled to the top, not modified.
    void ShowParts(const QList<TQTBodyPart> &Parts);
    // The body form of the text: plain characters escaped, each macro the store knows a "^" with its macro
    // in Macros, the characters of any other macro plain text (their formatting reset). Not modified
    // afterwards; the selection is kept.
    void TakeBody(QString &Body, QList<TQTMacro *> &Macros);

    bool IsProtected(int Pos) const;
    bool IsMacroStart(int Pos) const;
    // Strictly inside a macro: a protected character that is not a macro's first one.
    bool IsInsideMacro(int Pos) const { return IsProtected(Pos) && !IsMacroStart(Pos); }
    // The macro the character belongs to: [Start, End); false when it is no macro character.
    bool MacroRange(int Pos, int &Start, int &End) const;
    // The selection grown to whole macros.
    void WidenSelection();
    // The protection test of a change at Pos over Length characters (Length 0: an insertion).
    bool AllowChange(int Pos, int Length);
    // The hint at a viewport point: empty when no macro is there; Anchor receives the macro's first
    // character's place.
    QString HintAt(const QPoint &ViewportPos, QPoint *Anchor = nullptr) const;

    void CutWhole();
    void CopyWhole();
    void PasteFiltered();
    void DeleteSelection();
    // Replaces every occurrence of Find (case-insensitive) with Replace; returns how many.
    int ReplaceAll(const QString &Find, const QString &Replace);

    // The window writes into the editor: no protection test, no selection handling.
    bool Writing = false;
    int Suspended = 0;
    int LastKey() const { return FLastKey; }

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    void inputMethodEvent(QInputMethodEvent *Event) override;
    bool event(QEvent *Event) override;
    QMimeData *createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData *Source) const override;
    void insertFromMimeData(const QMimeData *Source) override;
    void dropEvent(QDropEvent *Event) override;
    void focusOutEvent(QFocusEvent *Event) override;

private:
    QTextCharFormat FormatAt(int Pos) const;
    void TypeText(const QString &Text);
    int FLastKey = 0;
    bool FWidening = false;
};
