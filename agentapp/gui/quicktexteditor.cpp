/*
 * Holds a text in which some runs of characters are macros that stay whole, and converts it to and
 * from the stored body. ShowParts writes the pieces and gives macro characters a mark in their
 * character format; TakeBody walks the characters and turns marked runs back into macros through
 * FindMacro. Between the two, the formats in the document are the record of where a macro is.
 * Typed, committed and pasted text goes through TypeText, which filters it and, without a
 * selection, asks AllowChange. While Writing or Suspended is set, those tests and the widening of
 * the selection are off.
 */
#include "quicktexteditor.h"

#include "agentapp/quicktext.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QToolTip>

namespace {

// The protection mark of a macro's characters.
constexpr int MacroMark = QTextFormat::UserProperty + 7;

// The mark and the bold face go to the whole macro, the colour to its first character. In "k:id"
// the 'k' thus says where the macro starts and ":id" that it goes on, which keeps two macros side
// by side apart.
QTextCharFormat MacroFormat(bool First)
{
    QTextCharFormat f;
    f.setFontWeight(QFont::Bold);
    f.setProperty(MacroMark, true);
    if (First)
        f.setForeground(TQTEditor::MacroColour());
    return f;
}

// The property is asked for first, because foreground() of a format without one returns a default
// brush, whose colour says nothing about the text.
bool IsFirstColour(const QTextCharFormat &F)
{
    return F.hasProperty(QTextFormat::ForegroundBrush) && F.foreground().color() == TQTEditor::MacroColour();
}

// One character as TakeBody needs it. Start implies Protected, since a start is looked for among
// marked characters alone.
struct TCharInfo
{
    QChar Char;
    bool Protected = false;
    bool Start = false;
};

// The characters of the document with their marks; blocks joined by line feeds.
QList<TCharInfo> CollectChars(const QTextDocument *Doc)
{
    // Index i of the list is document position i, as each block boundary takes one position and
    // gets one entry. TakeBody sets cursors from these indexes. A block "ab" followed by a block
    // "c" gives a, b, line feed, c at 0 to 3.
    QList<TCharInfo> chars;
    for (QTextBlock b = Doc->begin(); b.isValid(); b = b.next()) {
        // Entered as unprotected, so a macro's run ends with its block.
        if (b != Doc->begin())
            chars.append({QLatin1Char('\n'), false, false});
        // A fragment has one character format throughout, so its marks are worked out once and
        // given to each of its characters.
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QTextCharFormat f = frag.charFormat();
            const bool prot = f.property(MacroMark).toBool();
            // The same test as IsMacroStart makes by position. The two must change together, or
            // editing and storing would disagree about where a macro begins.
            const bool start = prot && f.fontWeight() >= QFont::Bold && IsFirstColour(f);
            const QString text = frag.text();
            // A soft line break becomes a line feed one for one, which keeps index and position
            // equal.
            for (QChar c : text)
                chars.append({c == QChar::LineSeparator ? QLatin1Char('\n') : c, prot, start});
        }
    }
    return chars;
}

} // namespace

TQTEditor::TQTEditor(QWidget *Parent) : TExRichEdit(Parent)
{
    setReadOnly(false);
    setUndoRedoEnabled(true);
    setTextInteractionFlags(Qt::TextEditorInteraction);
    SetAutoURLDetect(false);
    setAcceptRichText(false);
    // Mouse and keyboard selections both end up in this signal, so one place widens them.
    connect(this, &QTextEdit::selectionChanged, this, [this] {
        if (!Writing && Suspended == 0)
            WidenSelection();
    });
}

// Part of how a macro is recognised, not just of its look: IsFirstColour compares with exactly
// this value.
QColor TQTEditor::MacroColour()
{
    return QColor(64, 64, 64);
}

// The gap between the two ranges, 127 to 159, holds control codes. Everything above 255 is refused
// too, so a euro sign (8364) cannot be typed.
bool TQTEditor::TypedCharAllowed(QChar C)
{
    const char16_t u = C.unicode();
    return u == u'\t' || u == u'\n' || u == u'\r' || (u >= u' ' && u <= u'~') || (u >= 160 && u <= 255);
}

// Refused characters are dropped without a substitute. The result may be empty, which TypeText
// takes as nothing to insert.
QString TQTEditor::FilterText(const QString &Text)
{
    QString out;
    out.reserve(Text.size());
    for (QChar c : Text)
        if (TypedCharAllowed(c))
            out += c;
    return out;
}

// The document ends in a paragraph separator of its own, so the last real character is at
// characterCount() - 2. Outside that range and on block ends the answer is a plain format, which
// lets callers probe Pos - 1 or the place after a macro without a range check.
QTextCharFormat TQTEditor::FormatAt(int Pos) const
{
    QTextDocument *doc = document();
    if (Pos < 0 || Pos >= doc->characterCount() - 1)
        return QTextCharFormat();
    const QChar c = doc->characterAt(Pos);
    if (c == QChar::ParagraphSeparator)
        return QTextCharFormat();
    // A cursor reports the format of the character before it, hence the step to the right: for
    // character 4 it stands at 5.
    QTextCursor cur(doc);
    cur.setPosition(Pos + 1);
    return cur.charFormat();
}

// A missing property reads as false, so plain text and positions outside the document count as
// unprotected.
bool TQTEditor::IsProtected(int Pos) const
{
    return FormatAt(Pos).property(MacroMark).toBool();
}

bool TQTEditor::IsMacroStart(int Pos) const
{
    const QTextCharFormat f = FormatAt(Pos);
    return f.property(MacroMark).toBool() && f.fontWeight() >= QFont::Bold && IsFirstColour(f);
}

// Walks left to the start character and right to the next start or the first unprotected
// character. With macros "k:x" at 2 to 4 and "k:y" at 5 to 7, Pos 4 gives Start 2 and End 5. On
// false, Start and End keep their old values.
bool TQTEditor::MacroRange(int Pos, int &Start, int &End) const
{
    if (!IsProtected(Pos))
        return false;
    Start = Pos;
    // The test of the character before also stops the walk in a run that has no start character
    // left.
    while (Start > 0 && !IsMacroStart(Start) && IsProtected(Start - 1))
        --Start;
    End = Pos + 1;
    while (IsProtected(End) && !IsMacroStart(End))
        ++End;
    return true;
}

// Looks at the first and the last selected character; macros in between are covered already. With
// macros at 2 to 4 and 5 to 7, the selection from 3 to 6 grows to 2 and 8.
void TQTEditor::WidenSelection()
{
    if (FWidening)
        return;
    QTextCursor c = textCursor();
    if (!c.hasSelection())
        return;
    int start = c.selectionStart();
    int end = c.selectionEnd();
    int s = 0;
    int e = 0;
    int newStart = start;
    int newEnd = end;
    if (MacroRange(start, s, e))
        newStart = s;
    // The selection ends before position end, so its last character is at end - 1.
    if (MacroRange(end - 1, s, e))
        newEnd = e;
    if (newStart == start && newEnd == end)
        return;
    // Anchor and caret keep their sides, so a selection drawn from right to left can still be
    // extended at its left end.
    const bool forward = c.position() >= c.anchor();
    c.setPosition(forward ? newStart : newEnd);
    c.setPosition(forward ? newEnd : newStart, QTextCursor::KeepAnchor);
    // Setting the cursor changes the selection and so calls this method again; the flag stops that
    // inner call.
    FWidening = true;
    setTextCursor(c);
    FWidening = false;
}

// Length 1 means one character is deleted, Length 0 that text goes in before Pos. Longer ranges
// pass untested, so callers that must keep macros whole widen the selection beforehand.
bool TQTEditor::AllowChange(int Pos, int Length)
{
    if (Writing || Suspended > 0 || Length > 1)
        return true;
    if (Length == 1) {
        // One character: refused when it belongs to a macro.
        return !IsProtected(Pos);
    }
    // An insertion: refused strictly inside a macro; right before one it stays outside it.
    if (!IsInsideMacro(Pos))
        return true;
    return FLastKey != Qt::Key_Backspace && FLastKey != Qt::Key_Delete && IsMacroStart(Pos);
}

// With a selection AllowChange is not asked, because the text replaces a range that was widened to
// whole macros when it was selected. A bare caret is refused inside a macro but accepted right
// before or after one.
void TQTEditor::TypeText(const QString &Text)
{
    const QString text = FilterText(Text);
    if (text.isEmpty())
        return;
    QTextCursor c = textCursor();
    if (!c.hasSelection() && !AllowChange(c.position(), 0))
        return;
    // The plain format is given explicitly. Without it the text would take the format at the
    // caret, and a letter typed after a macro would carry the mark and become part of it.
    c.insertText(text, QTextCharFormat());
    setTextCursor(c);
    setCurrentCharFormat(QTextCharFormat());
}

void TQTEditor::InsertMacro(const QString &Value)
{
    if (Value.isEmpty())
        return;
    QTextCursor c = textCursor();
    // The old value is put back at the end instead of false, so a caller that is already writing
    // stays so.
    const bool writing = Writing;
    Writing = true;
    // One edit block makes the removal of the selection and both insertions a single undo step.
    c.beginEditBlock();
    c.removeSelectedText();
    // First character and rest go in with different formats: "k:id" is written as 'k' and then
    // ":id". A value of one character is a start alone.
    c.insertText(Value.left(1), MacroFormat(true));
    c.insertText(Value.mid(1), MacroFormat(false));
    c.setCharFormat(QTextCharFormat());
    c.endEditBlock();
    setTextCursor(c);
    // Formats the caret itself, so what is typed next does not continue the macro.
    setCurrentCharFormat(QTextCharFormat());
    Writing = writing;
}

void TQTEditor::ShowParts(const QList<TQTBodyPart> &Parts)
{
    ++Suspended;
    Writing = true;
    BeginUpdate();
    clear();
    setCurrentCharFormat(QTextCharFormat());
    QTextCursor c(document());
    for (const TQTBodyPart &p : Parts) {
        // A piece is either a macro or plain text. Macros get the same two formats as in
        // InsertMacro, which TakeBody needs to find them again.
        if (p.Macro) {
            const QString v = p.Macro->Value();
            c.insertText(v.left(1), MacroFormat(true));
            c.insertText(v.mid(1), MacroFormat(false));
        } else {
            c.insertText(p.Text, QTextCharFormat());
        }
    }
    c.movePosition(QTextCursor::Start);
    setTextCursor(c);
    setCurrentCharFormat(QTextCharFormat());
    EndUpdate();
    // Filling the editor is no edit of the user's, so Undo must not step back through it.
    document()->clearUndoRedoStacks();
    verticalScrollBar()->setValue(0);
    // Comes after all the writing, which sets the flag. The window stores a body when the document
    // is modified, so merely showing one must not look like a change.
    document()->setModified(false);
    Writing = false;
    --Suspended;
}

// The order in Macros is that of the "^" signs in Body: the second "^" belongs to the second
// entry. Plain "ab" followed by a known macro gives "ab^" and one entry.
void TQTEditor::TakeBody(QString &Body, QList<TQTMacro *> &Macros)
{
    Body.clear();
    Macros.clear();
    const QList<TCharInfo> chars = CollectChars(document());
    QList<QPair<int, int>> resets;
    const int n = int(chars.size());
    int i = 0;
    while (i < n) {
        if (chars.at(i).Start) {
            // j stops at the next start character, so adjoining macros are looked up one by one
            // and not as one long text.
            int j = i + 1;
            while (j < n && chars.at(j).Protected && !chars.at(j).Start)
                ++j;
            QString text;
            for (int k = i; k < j; ++k)
                text += chars.at(k).Char;
            TQTMacro *macro = FindMacro ? FindMacro(text) : nullptr;
            if (macro) {
                Body += QLatin1Char('^');
                Macros.append(macro);
            } else {
                Body += EscapeQuicktextText(text);
                // Just noted here and reset after the loop. The reset changes formats, not text,
                // so the positions stay valid.
                resets.append({i, j});
            }
            i = j;
            continue;
        }
        Body += EscapeQuicktextText(QString(chars.at(i).Char));
        // Marked, but not reached from a start character: the rest of a macro whose beginning is
        // gone. It is stored as plain text and loses its mark below.
        if (chars.at(i).Protected)
            resets.append({i, i + 1});
        ++i;
    }
    // Makes the editor agree with what was stored: text taken as plain must not stay protected and
    // bold.
    if (!resets.isEmpty()) {
        const QTextCursor keep = textCursor();
        ++Suspended;
        Writing = true;
        QTextCursor c(document());
        for (const auto &r : std::as_const(resets)) {
            c.setPosition(r.first);
            c.setPosition(r.second, QTextCursor::KeepAnchor);
            c.setCharFormat(QTextCharFormat());
        }
        setTextCursor(keep);
        Writing = false;
        --Suspended;
    }
    // Comes last, because the resets above set the flag as well. A second call of the window's
    // StoreBody then finds nothing to do.
    document()->setModified(false);
}

QString TQTEditor::HintAt(const QPoint &ViewportPos, QPoint *Anchor) const
{
    const QTextCursor c = cursorForPosition(ViewportPos);
    int pos = c.position();
    // The character under the pointer: the one after the nearest boundary or the one before it.
    const QRect r = cursorRect(c);
    // The nearest boundary may lie on either side of the pointer. Over the right half of character
    // 4 it is 5, which is right of the pointer, so the character meant is 4.
    if (ViewportPos.x() < r.left() && pos > 0)
        --pos;
    int start = 0;
    int end = 0;
    if (!MacroRange(pos, start, end))
        return QString();
    QString text;
    for (int k = start; k < end; ++k)
        text += document()->characterAt(k);
    if (Anchor) {
        QTextCursor s(document());
        s.setPosition(start);
        *Anchor = cursorRect(s).bottomLeft();
    }
    // Without a MacroHint function the macro's own text serves as the hint.
    return MacroHint ? MacroHint(text) : text;
}

// The copy comes first, while there is still a selection to take. Both steps widen, so clipboard
// and deletion cover the same whole macros.
void TQTEditor::CutWhole()
{
    if (isReadOnly())
        return;
    CopyWhole();
    DeleteSelection();
}

void TQTEditor::CopyWhole()
{
    WidenSelection();
    const QTextCursor c = textCursor();
    if (!c.hasSelection())
        return;
    // Plain text carries no mark, so a macro that is copied and pasted back arrives as its value
    // text in ordinary characters.
    QApplication::clipboard()->setText(c.selection().toPlainText());
}

void TQTEditor::PasteFiltered()
{
    if (isReadOnly())
        return;
    TypeText(QApplication::clipboard()->text());
    // Called even when the text was filtered to nothing or refused, so a handler has to find out
    // for itself whether anything changed.
    if (OnPasted)
        OnPasted();
}

void TQTEditor::DeleteSelection()
{
    if (isReadOnly())
        return;
    WidenSelection();
    QTextCursor c = textCursor();
    if (!c.hasSelection())
        return;
    c.removeSelectedText();
    setTextCursor(c);
    setCurrentCharFormat(QTextCharFormat());
}

// Collects all matches before it changes anything, so a Replace that contains Find is not searched
// again. Each search goes on after the last match: "aa" is found twice in "aaaa". An empty Find or
// a read-only editor gives 0.
int TQTEditor::ReplaceAll(const QString &Find, const QString &Replace)
{
    if (Find.isEmpty() || isReadOnly())
        return 0;
    const QString text = FilterText(Replace);
    QList<QPair<int, int>> found;
    for (QTextCursor f = document()->find(Find, 0); !f.isNull(); f = document()->find(Find, f))
        found.append({f.selectionStart(), f.selectionEnd()});
    if (found.isEmpty())
        return 0;
    QTextCursor c(document());
    // All replacements together are one undo step.
    c.beginEditBlock();
    // Counts replacements made, not matches. A one-character match that belongs to a macro is
    // refused by AllowChange and left out.
    int count = 0;
    // From the end, so the earlier places stay where they were found.
    for (auto it = found.crbegin(); it != found.crend(); ++it) {
        // A replacement covers a range: allowed (a macro it breaks is stored as plain text).
        if (!AllowChange(it->first, it->second - it->first))
            continue;
        c.setPosition(it->first);
        c.setPosition(it->second, QTextCursor::KeepAnchor);
        c.insertText(text, QTextCharFormat());
        ++count;
    }
    c.endEditBlock();
    return count;
}

// A read-only editor leaves every key to the base class. Otherwise clipboard keys, deletion and
// typed characters are caught here in turn, and what remains, such as moving the caret, goes to
// the base class.
void TQTEditor::keyPressEvent(QKeyEvent *Event)
{
    FLastKey = Event->key();
    if (isReadOnly()) {
        TExRichEdit::keyPressEvent(Event);
        return;
    }
    if (Event->matches(QKeySequence::Cut)) {
        CutWhole();
        return;
    }
    if (Event->matches(QKeySequence::Copy)) {
        CopyWhole();
        return;
    }
    if (Event->matches(QKeySequence::Paste)) {
        PasteFiltered();
        return;
    }
    QTextCursor c = textCursor();
    const int key = Event->key();
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        if (c.hasSelection()) {
            DeleteSelection();
            return;
        }
        const bool word = Event->modifiers() & Qt::ControlModifier;
        // The character that would vanish: with the caret at 5 it is 4 for Backspace and 5 for
        // Delete.
        const int pos = key == Qt::Key_Backspace ? c.position() - 1 : c.position();
        if (pos < 0)
            return;
        // A word at a time would break into a macro next to it: one character then.
        if (!AllowChange(pos, 1) || (word && (IsProtected(pos) || IsProtected(key == Qt::Key_Backspace ? pos - 1 : pos + 1))))
            return;
        TExRichEdit::keyPressEvent(Event);
        setCurrentCharFormat(QTextCharFormat());
        return;
    }
    // Both Enter keys, with Shift or without, give the same line feed, and TypeText refuses it
    // inside a macro.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        TypeText(QStringLiteral("\n"));
        return;
    }
    const QString text = Event->text();
    if (!text.isEmpty() && !(Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && text.at(0).isPrint()) {
        TypeText(text);
        return;
    }
    // The text of Tab is a control character, which fails isPrint above, so it needs a branch of
    // its own.
    if (key == Qt::Key_Tab && !(Event->modifiers() & Qt::ControlModifier)) {
        TypeText(QStringLiteral("\t"));
        return;
    }
    TExRichEdit::keyPressEvent(Event);
}

// The base class is not called, since it would insert the committed text itself, past the filter
// and the macro test.
void TQTEditor::inputMethodEvent(QInputMethodEvent *Event)
{
    if (!isReadOnly() && !Event->commitString().isEmpty())
        TypeText(Event->commitString());
    Event->accept();
}

bool TQTEditor::event(QEvent *Event)
{
    if (Event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(Event);
        QPoint anchor;
        // The event's position counts from the widget, while HintAt expects viewport coordinates.
        const QString hint = HintAt(viewport()->mapFrom(this, help->pos()), &anchor);
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(viewport()->mapToGlobal(anchor), hint, viewport());
        return true;
    }
    return TExRichEdit::event(Event);
}

// Supplies the data when Qt copies or drags the selection. It holds plain text alone, so macro
// marks do not travel. The caller takes ownership.
QMimeData *TQTEditor::createMimeDataFromSelection() const
{
    auto *data = new QMimeData;
    data->setText(textCursor().selection().toPlainText());
    return data;
}

bool TQTEditor::canInsertFromMimeData(const QMimeData *Source) const
{
    return !isReadOnly() && Source && Source->hasText();
}

// The counterpart of PasteFiltered for data that Qt hands over itself, with the same filter and
// the same notice afterwards.
void TQTEditor::insertFromMimeData(const QMimeData *Source)
{
    if (!Source || !Source->hasText() || isReadOnly())
        return;
    TypeText(Source->text());
    if (OnPasted)
        OnPasted();
}

void TQTEditor::dropEvent(QDropEvent *Event)
{
    // The place under the pointer decides, not the caret. Right before a macro's first character a
    // drop is accepted, because that place is not inside it.
    const int pos = cursorForPosition(Event->position().toPoint()).position();
    if (isReadOnly() || IsInsideMacro(pos)) {
        Event->ignore();
        return;
    }
    TExRichEdit::dropEvent(Event);
}

void TQTEditor::focusOutEvent(QFocusEvent *Event)
{
    TExRichEdit::focusOutEvent(Event);
    if (OnExit)
        OnExit();
}
