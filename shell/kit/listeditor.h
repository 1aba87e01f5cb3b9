// The binding of a list editor: the form describes its columns once and the binding keeps a grid
// frame and the form's object list together. It fills the rows from the columns, writes a typed value
// back through the column's rule (a refused value: the message, OK reopens the editor, Cancel puts
// the old value back), makes the object of the blank last row, or of the empty row an Insert opens at
// its place (the list holds it there too), through the frame's add protocol,
// deletes in the frame's two steps (a new object leaves the list as well as the grid and is freed),
// applies (the first invalid cell is shown and opened, then every unsaved row is saved, removed rows
// dropped, a save error shown), and asks before the window closes with unsaved objects.
//
// The binding takes these events of the frame: OnAdd, OnDel, OnEditQuery, OnEditCell, OnValueCheck,
// OnEditChecked, OnOwnNumberRule and OnCheckToggle. Every other event, the frame's drawing and its menu stay
// the form's; what the binding does not cover the form may still do on the frame directly (then RefreshRow).
// docs/editor-forms.md shows a form written on it.
#pragma once

#include "gridframe.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <vector>

class QLineEdit;
class TRQObject;
class TRQObjectList;

enum TEditorColumnKind {
    eckText,     // typed in an in-place control
    eckReadOnly, // shown only
    eckCheckBox, // a check box whose two texts are CheckedText and UncheckedText
    eckLink      // shown as a link (the frame's OnLinkClick); read-only
};

// One column of a list editor.
struct TEditorColumn
{
    QString Caption;
    TEditorColumnKind Kind = eckText;
    // The cell's text for an object.
    std::function<QString(const TRQObject &Obj)> Text;
    // Writes an accepted value into the object. Without it the column is read-only.
    std::function<void(TRQObject &Obj, const QString &Value)> Write;
    // A drop-down column: writes the data of the item chosen in the cell's combo box (its object's key, or
    // the object), so that items of equal text stay apart; taken instead of Write when the value left a
    // combo box on a chosen item of that text. Write takes any other value.
    std::function<void(TRQObject &Obj, const QVariant &Item)> WriteItem;
    // The rule a typed value must pass (Err: the message of a refused one). Without it any value goes.
    std::function<bool(const TRQObject &Obj, const QString &Value, QString &Err)> Rule;
    // Asked before a cell of the column is edited (and for a check box whether it may toggle).
    std::function<bool(const TRQObject &Obj)> CanEdit;
    // A check-box column: whether the object's cell shows a check box (else its text).
    std::function<bool(const TRQObject &Obj)> ShowsCheckBox;
    // The in-place control, owned by the form; a text column that is written and has none gets a line
    // edit of the binding. EditorFor (below) may pick another one per cell.
    QWidget *Editor = nullptr;
    // An unsaved object needs a value here ("Missing value for ..." otherwise).
    bool Required = false;
    // The same asked per object (Required holds for every object).
    std::function<bool(const TRQObject &Obj)> RequiredFor;
    // The buttons of the warning a refused value raises (OK and Cancel without it): OK or Retry opens
    // the editor again on the typed text, any other answer keeps the old value (a blank row's refused
    // first value makes no object); a lone OK only informs.
    std::function<QMessageBox::StandardButtons(const TRQObject &Obj, const QString &Value)> RefuseButtons;
    // A number typed past the limits of the column's spin edit goes to Write, which takes it by a rule of
    // the window's own (without it such a number is refused with the edit's message, unless Rule
    // refuses it first with its own).
    bool OwnNumberRule = false;
    // A new object's cell left empty, even unchanged, is checked too (by Rule, else as Required): the
    // refusal's OK opens the cell again, its Cancel deletes the new object's row.
    bool CheckEmptyLeave = false;
    qint8 Elastic = 0;
    Qt::Alignment Align = Qt::AlignLeft;
    QString CheckedText = QStringLiteral("x");
    QString UncheckedText;
};

// Ready-made columns of an object's own texts, each checked by the rule of the object's own class
// (TRQObject::CheckDBName and its kin). The key name is typed only while the object is new.
TEditorColumn DBNameColumn(const QString &Caption);
TEditorColumn GuiNameColumn(const QString &Caption);
TEditorColumn ValueColumn(const QString &Caption);
TEditorColumn ReadOnlyColumn(const QString &Caption, std::function<QString(const TRQObject &Obj)> Text);
TEditorColumn CheckBoxColumn(const QString &Caption, std::function<bool(const TRQObject &Obj)> Get,
                             std::function<void(TRQObject &Obj, bool Checked)> Set);

class TListEditor : public QObject
{
    Q_OBJECT
public:
    // The binding belongs to the frame.
    explicit TListEditor(TRQGridFrame *Grid);
    ~TListEditor() override;

    TRQGridFrame *Grid() const { return FGrid; }

    // Sets the frame up: column count, captions, controls, check boxes, links, widths, the blank row
    // (when CreateObject is set) and the state colours. Set the hooks below first.
    void SetColumns(std::vector<TEditorColumn> Columns);
    int ColumnCount() const { return int(FColumns.size()); }
    const TEditorColumn &Column(int ACol) const { return FColumns.at(std::size_t(ACol)); }

    // The form's objects (not owned). Objects the binding creates are added to it; a new object deleted
    // in the grid, or one the server deleted, is taken out and handed to FreeObject.
    void SetList(TRQObjectList *List) { FList = List; }
    TRQObjectList *List() const { return FList; }

    // --- Hooks (all optional) ---
    // Which objects of the list get rows (all but the removed ones without it).
    std::function<bool(const TRQObject &Obj)> Shows;
    // Makes a new object (new status) for the blank row's first value, which is checked on it before the
    // object is kept (a refused value's object is freed again); without it nothing is added.
    std::function<TRQObject *()> CreateObject;
    // May the object be deleted (asked before the frame offers Delete).
    std::function<bool(const TRQObject &Obj)> CanDelete;
    // The in-place control of one cell; null keeps the column's control.
    std::function<QWidget *(const TRQObject &Obj, int ACol)> EditorFor;
    // Frees an object the binding took out of the list (delete without it).
    std::function<void(TRQObject *Obj)> FreeObject;
    // Just before Delete takes a new object out or marks a stored one deleted: where that frees objects
    // the object owns (a marked owner frees its new parts), the other grids that show them let go first.
    std::function<void(TRQObject &Obj)> BeforeDelete;
    // After every change the binding made to an object or the list (write, add, delete, apply).
    std::function<void()> OnChanged;
    // A list the server keeps in an order of its own (no place of the user's): a new object is added at
    // the end, as the list adds it; the grid offers Add, never Insert.
    bool AddsAtEnd = false;
    // The close question; Apply saves in one batch when UseBatch.
    QString CloseQuestion = QStringLiteral("Do you want to save changes?");
    bool UseBatch = true;
    // Off: a refused save is not shown by Apply; the form reads LastSaveError.
    bool ShowSaveError = true;
    QString LastSaveError;

    // --- Rows ---
    // Every row from the list, in the list's order; the current object stays current (by key name), or
    // with ToTop the first row is.
    void Fill(bool ToTop = false);
    // The texts of an object's row, as the columns read them.
    QStringList RowTexts(const TRQObject &Obj) const;
    // The texts of one row, of the object's row, of every row (rows the find bar hides too).
    void RefreshRow(int ARow);
    void RefreshObject(const TRQObject *Obj);
    void Refresh();
    // The objects the server deleted leave the grid and the list (freed): after a save of the form's own.
    void DropRemoved();
    TRQObject *Object(int ARow) const { return FGrid->RQObjects(ARow); }
    // Adds a new object's row (after the list got it) and selects it.
    int AddObject(TRQObject *Obj);

    // --- Saving ---
    // Any object of the list (shown or hidden by the filter) not saved.
    bool Modified() const;
    // An open editor's value goes through the edit road first. Then the first invalid cell of the
    // unsaved rows is shown ("Missing value for ...", the rule's message or "Invalid value for ...")
    // and opened; else every unsaved row is saved (asking when the filter hides changed rows), removed
    // rows are dropped, the rows refreshed and a save error shown. True when everything was saved.
    bool Apply();
    // The check Apply starts with, for a form that saves its list itself: the first invalid cell of the
    // unsaved rows shown with its message and opened (false), or true when every unsaved row may go.
    bool RowsValid();
    // True when the window may close: nothing unsaved, or the close question answered Yes (and Apply
    // succeeded) or No; Cancel keeps the window.
    bool CanClose();
    // The message for a cell that fails its checks (empty for a valid cell).
    QString CellMessage(int ACol, int ARow);

private:
    void RefreshHidden(const QList<const TRQObject *> &Objects);
    bool IsWritable(const TRQObject *Obj, int ACol) const;
    TValueState CellState(int ACol, int ARow, const QString &Text, QString *Err);
    void EditChecked(int ACol, int ARow, const QString &OldVal, const QString &NewVal);
    void MakeObject(int ACol, int ARow, const QString &OldVal, const QString &NewVal);
    void EmptyLeft(int ACol, int ARow);
    // An accepted value into the object: the chosen item's data where the column takes it, else Write.
    void WriteValue(const TEditorColumn &Column, TRQObject &Obj, const QString &Value);
    // The warning of a refused value with the column's buttons; true when the answer opens the editor again.
    bool AskAgain(const TEditorColumn &Column, const TRQObject &Obj, const QString &Value, const QString &Err);
    void Add(int ARow, bool Query, TAddAction &Action);
    void Delete(int ARow, bool Query, TDelAction &Action);
    void ToggleCheck(int ACol, int ARow, bool &Checked);
    void TakeOut(TRQObject *Obj);
    void Free(TRQObject *Obj);
    void CommitEdit();
    void Changed();

    TRQGridFrame *FGrid;
    TRQObjectList *FList = nullptr;
    std::vector<TEditorColumn> FColumns;
    std::vector<QLineEdit *> FOwnEditors;
    // The object of the blank row's accepted first value, on its way through the frame's add event.
    TRQObject *FMade = nullptr;
    // The control of the cell last opened (a combo box keeps the item chosen in it).
    QPointer<QWidget> FOpened;
    // The row the made object's first value was typed in.
    int FMadeAt = -1;
};
