/*
 * Helpers for windows built on a TListEditor and its grid: they settle pending edits, reload the
 * rows and narrow what can be typed. SaveEditorOrDiscard commits the open cell first, so that its
 * text counts as a change, and then answers whether the window may go on. The remaining functions
 * hook into the line edits or the grid and keep working through the installed handlers.
 */
#include "editorsave.h"

#include "base/exceptions.h"

#include "base/gui/messagedialogs.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

bool SaveEditorOrDiscard(TListEditor &Binding, bool Ask)
{
    Binding.Grid()->CommitEditor();
    if (!Binding.Modified())
        return true;
    if (Ask) {
        switch (RunMessageBox(QMessageBox::Question, Binding.CloseQuestion,
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
        case QMessageBox::Yes:
            break;
        case QMessageBox::No:
            return true;
        default:
            return false;
        }
    }
    // The flag is off while Apply runs, so a refused save is reported through AskDiscardChanges,
    // which also offers the choice to discard; the earlier setting is then put back.
    const bool shown = Binding.ShowSaveError;
    Binding.ShowSaveError = false;
    const bool saved = Binding.Apply();
    Binding.ShowSaveError = shown;
    if (saved)
        return true;
    if (Binding.LastSaveError.isEmpty())
        return false;
    return AskDiscardChanges(Binding.LastSaveError);
}

void KeepDescriptionChars(QLineEdit *Edit)
{
    KeepTypedChars(Edit, [](char16_t c) { return (c >= 32 && c <= 126) || (c >= 161 && c <= 255); });
}

void KeepTypedChars(QLineEdit *Edit, std::function<bool(char16_t)> Allowed)
{
    QObject::connect(Edit, &QLineEdit::textEdited, Edit, [Edit, Allowed](const QString &Text) {
        QString kept;
        const int oldCaret = Edit->cursorPosition();
        int caret = oldCaret;
        // With "a#b", the caret at 2 and # refused, kept becomes "ab" and the caret moves to 1.
        for (int i = 0; i < Text.size(); ++i) {
            if (Allowed(Text.at(i).unicode()))
                kept += Text.at(i);
            else if (i < oldCaret)
                --caret;
        }
        if (kept != Text) {
            // setText does not emit textEdited, so this handler is not entered again.
            Edit->setText(kept);
            Edit->setCursorPosition(caret);
        }
    });
}

void ReloadEditor(TRQGridFrame &Grid, TListEditor &Binding, const std::function<void()> &Load)
{
    Grid.HideEditor();
    Grid.BeginUpdate();
    Grid.Clear();
    try {
        Load();
    } catch (const std::exception &e) {
        RunMessageBox(QMessageBox::Critical, GetExceptionMessage(e), QMessageBox::Ok, QMessageBox::Ok);
    }
    Binding.Fill(true);
    Grid.EndUpdate(true);
    Grid.FitColumns(true, true);
}

void OnlyColumnOnBlankRow(TRQGridFrame &Grid, int Col)
{
    // The handler installed so far runs first, so this rule can only take permission away.
    TEditQueryEvent bindingQuery = Grid.OnEditQuery();
    Grid.SetOnEditQuery([bindingQuery, Col](TRQGridFrame *Sender, int ACol, int ARow, bool &CanEdit) {
        if (bindingQuery)
            bindingQuery(Sender, ACol, ARow, CanEdit);
        if (!Sender->RQObjects(ARow) && ACol != Col)
            CanEdit = false;
    });
}
