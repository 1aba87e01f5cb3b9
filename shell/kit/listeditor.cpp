#include "listeditor.h"

#include "base/gui/messagedialogs.h"
#include "base/rqobject.h"
#include "base/rqobjectlist.h"
#include "shell/core/spinvalue.h"
#include "spinedit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

namespace {

// The message of a value the column's rule refused without one: a number past the limits of the
// column's spin edit is named with the edit's own message (the limit and which way it was passed),
// anything else as an invalid value of the column.
QString RefusalOf(const TEditorColumn &Column, const QString &Value)
{
    if (const auto *spin = qobject_cast<const TSpinEdit *>(Column.Editor)) {
        if (const QString refusal = SpinRangeRefusal(Value.trimmed(), spin->MinValue(), spin->MaxValue());
            !refusal.isEmpty())
            return refusal;
    }
    return QStringLiteral("Invalid value for %1").arg(Column.Caption);
}

} // namespace

// --- Ready-made columns -------------------------------------------------------------------------------

TEditorColumn DBNameColumn(const QString &Caption)
{
    TEditorColumn c;
    c.Caption = Caption;
    c.Text = [](const TRQObject &Obj) { return Obj.DBName(); };
    c.Write = [](TRQObject &Obj, const QString &Value) { Obj.SetDBName(Value); };
    c.Rule = [](const TRQObject &Obj, const QString &Value, QString &Err) {
        return Obj.CheckDBName(Value, Err);
    };
    c.CanEdit = [](const TRQObject &Obj) { return Obj.IsNew(); };
    return c;
}

TEditorColumn GuiNameColumn(const QString &Caption)
{
    TEditorColumn c;
    c.Caption = Caption;
    c.Text = [](const TRQObject &Obj) { return Obj.GuiName(); };
    c.Write = [](TRQObject &Obj, const QString &Value) { Obj.SetGuiName(Value); };
    c.Rule = [](const TRQObject &Obj, const QString &Value, QString &Err) {
        return Obj.CheckGuiName(Value, Err);
    };
    return c;
}

TEditorColumn ValueColumn(const QString &Caption)
{
    TEditorColumn c;
    c.Caption = Caption;
    c.Text = [](const TRQObject &Obj) { return Obj.Value(); };
    c.Write = [](TRQObject &Obj, const QString &Value) { Obj.SetValue(Value); };
    c.Rule = [](const TRQObject &Obj, const QString &Value, QString &Err) {
        return Obj.CheckValue(Value, Err);
    };
    return c;
}

TEditorColumn ReadOnlyColumn(const QString &Caption, std::function<QString(const TRQObject &Obj)> Text)
{
    TEditorColumn c;
    c.Caption = Caption;
    c.Kind = eckReadOnly;
    c.Text = std::move(Text);
    return c;
}

TEditorColumn CheckBoxColumn(const QString &Caption, std::function<bool(const TRQObject &Obj)> Get,
                             std::function<void(TRQObject &Obj, bool Checked)> Set)
{
    TEditorColumn c;
    c.Caption = Caption;
    c.Kind = eckCheckBox;
    const QString checked = c.CheckedText;
    const QString unchecked = c.UncheckedText;
    c.Text = [Get, checked, unchecked](const TRQObject &Obj) { return Get(Obj) ? checked : unchecked; };
    if (Set)
        c.Write = [Set, checked](TRQObject &Obj, const QString &Value) { Set(Obj, Value == checked); };
    return c;
}

// --- The binding --------------------------------------------------------------------------------------

TListEditor::TListEditor(TRQGridFrame *Grid) : QObject(Grid), FGrid(Grid)
{
}

TListEditor::~TListEditor() = default;

void TListEditor::SetColumns(std::vector<TEditorColumn> Columns)
{
    FColumns = std::move(Columns);
    const int n = ColumnCount();
    FGrid->SetColCount(n);
    for (int c = 0; c < n; ++c) {
        TEditorColumn &col = FColumns[std::size_t(c)];
        FGrid->SetCaptions(c, col.Caption);
        FGrid->SetAlignment(c, col.Align);
        if (col.Elastic > 0)
            FGrid->SetElastic(c, col.Elastic);
        switch (col.Kind) {
        case eckCheckBox:
            FGrid->AddCheckBox(c, col.CheckedText, col.UncheckedText, false,
                               [this, c](TRQGridFrame *, int, int ARow, bool &Checkbox) {
                                   const TRQObject *obj = Object(ARow);
                                   const TEditorColumn &cc = Column(c);
                                   Checkbox = obj && (!cc.ShowsCheckBox || cc.ShowsCheckBox(*obj));
                               });
            break;
        case eckLink:
            FGrid->SetLink(c, true);
            break;
        default:
            break;
        }
        if (col.Kind != eckReadOnly && col.Kind != eckLink && col.Write) {
            if (!col.Editor && col.Kind == eckText) {
                auto *edit = new QLineEdit(FGrid);
                edit->setObjectName(QStringLiteral("edtColumn%1").arg(c));
                FOwnEditors.push_back(edit);
                col.Editor = edit;
            }
            if (col.Editor)
                FGrid->SetControl(c, col.Editor);
        }
    }
    FGrid->SetBlankRow(static_cast<bool>(CreateObject));
    FGrid->SetShowObjectState(true);

    FGrid->SetOnEditQuery([this](TRQGridFrame *, int ACol, int ARow, bool &CanEdit) {
        if (!CanEdit || ACol < 0 || ACol >= ColumnCount())
            return;
        const TRQObject *obj = Object(ARow);
        if (obj) {
            CanEdit = IsWritable(obj, ACol);
            return;
        }
        // The blank row takes a first value for a new object.
        const TEditorColumn &c = Column(ACol);
        CanEdit = CreateObject && FGrid->TakesNewObject(ARow) && c.Kind == eckText && c.Write;
    });
    FGrid->SetOnEditCell([this](TRQGridFrame *, int ACol, int ARow, QWidget *&Editor) {
        Editor = nullptr;
        if (ACol < 0 || ACol >= ColumnCount())
            return;
        const TEditorColumn &c = Column(ACol);
        const TRQObject *obj = Object(ARow);
        if (c.Kind == eckCheckBox && obj && (!c.ShowsCheckBox || c.ShowsCheckBox(*obj)))
            return; // a check box toggles, it opens no editor
        Editor = c.Editor;
        if (obj && EditorFor)
            if (QWidget *own = EditorFor(*obj, ACol))
                Editor = own;
        FOpened = Editor;
    });
    FGrid->OnValueCheck = [this](TRQGridFrame *, int ACol, int ARow, TValueState &State) {
        if (State != vsNormal)
            return;
        // Only what is still to be saved is judged (a stored object's rule may even ask a server).
        const TRQObject *obj = Object(ARow);
        if (!obj || obj->IsSaved() || obj->IsDeleted())
            return;
        State = CellState(ACol, ARow, FGrid->Cells(ACol, ARow), nullptr);
    };
    FGrid->OnMarkReason = [this](int ACol, int ARow) {
        const TRQObject *obj = Object(ARow);
        return !obj || obj->IsSaved() || obj->IsDeleted() ? QString() : CellMessage(ACol, ARow);
    };
    FGrid->OnEditChecked = [this](TRQGridFrame *, int ACol, int ARow, const QString &OldVal,
                                  const QString &NewVal,
                                  TValueState) { EditChecked(ACol, ARow, OldVal, NewVal); };
    FGrid->OnEditUnchanged = [this](TRQGridFrame *, int ACol, int ARow, const QString &Val) {
        // (An Insert's row left as it was goes by the frame's own rule.)
        if (Val.isEmpty())
            EmptyLeft(ACol, ARow);
    };
    // A number past its spin edit's limits: the column's rule speaks first, with its own message.
    FGrid->OnOwnNumberRule = [this](int ACol, int ARow, const QString &Typed) {
        if (ACol < 0 || ACol >= ColumnCount())
            return false;
        const TEditorColumn &c = Column(ACol);
        if (c.OwnNumberRule)
            return true;
        const TRQObject *obj = Object(ARow);
        QString err;
        return obj && c.Rule && !c.Rule(*obj, Typed.trimmed(), err);
    };
    // A number emptied may stay empty where the column neither requires a value nor refuses none.
    FGrid->OnNumberMayBeEmpty = [this](int ACol, int ARow) {
        const TRQObject *obj = Object(ARow);
        if (!obj || ACol < 0 || ACol >= ColumnCount())
            return false;
        const TEditorColumn &c = Column(ACol);
        if (c.Required || (c.RequiredFor && c.RequiredFor(*obj)))
            return false;
        QString err;
        return c.Rule && c.Rule(*obj, QString(), err);
    };
    FGrid->OnCheckToggle = [this](TRQGridFrame *, int ACol, int ARow, bool &Checked) {
        ToggleCheck(ACol, ARow, Checked);
    };
    FGrid->SetOnAdd(
        [this](TRQGridFrame *, int ARow, bool Query, TAddAction &Action) { Add(ARow, Query, Action); });
    FGrid->SetOnDel(
        [this](TRQGridFrame *, int ARow, bool Query, TDelAction &Action) { Delete(ARow, Query, Action); });
}

bool TListEditor::IsWritable(const TRQObject *Obj, int ACol) const
{
    if (!Obj || ACol < 0 || ACol >= ColumnCount() || Obj->IsDeleted())
        return false;
    const TEditorColumn &c = Column(ACol);
    if (c.Kind == eckReadOnly || c.Kind == eckLink || !c.Write)
        return false;
    return !c.CanEdit || c.CanEdit(*Obj);
}

TValueState TListEditor::CellState(int ACol, int ARow, const QString &Text, QString *Err)
{
    const TRQObject *obj = Object(ARow);
    if (!obj || ACol < 0 || ACol >= ColumnCount())
        return vsNormal;
    const TEditorColumn &c = Column(ACol);
    if (c.Kind != eckText || !c.Write)
        return vsNormal;
    if ((c.Required || (c.RequiredFor && c.RequiredFor(*obj))) && Text.trimmed().isEmpty()) {
        if (Err)
            *Err = QStringLiteral("Missing value for %1").arg(c.Caption);
        return vsMissing;
    }
    QString err;
    if (c.Rule && !c.Rule(*obj, Text, err)) {
        if (Err)
            *Err = err.isEmpty() ? RefusalOf(c, Text) : err;
        return vsInvalid;
    }
    return vsNormal;
}

QString TListEditor::CellMessage(int ACol, int ARow)
{
    QString err;
    CellState(ACol, ARow, FGrid->Cells(ACol, ARow), &err);
    return err;
}

bool TListEditor::AskAgain(const TEditorColumn &Column, const TRQObject &Obj, const QString &Value,
                           const QString &Err)
{
    const QMessageBox::StandardButtons buttons =
        Column.RefuseButtons ? Column.RefuseButtons(Obj, Value) : QMessageBox::Ok | QMessageBox::Cancel;
    if (buttons == QMessageBox::Ok) {
        RunMessageBox(QMessageBox::Information, Err, QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    const QMessageBox::StandardButton again = buttons.testFlag(QMessageBox::Retry) ? QMessageBox::Retry : QMessageBox::Ok;
    return RunMessageBox(QMessageBox::Warning, Err, buttons, again) == again;
}

void TListEditor::EditChecked(int ACol, int ARow, const QString &OldVal, const QString &NewVal)
{
    if (ACol < 0 || ACol >= ColumnCount())
        return;
    TRQObject *obj = Object(ARow);
    // Only a column the binding writes takes a value, and only into an object that may still take it
    // (an editor opened by the form itself, or one left open while the row changed, gives it back).
    if (!Column(ACol).Write || (obj && !IsWritable(obj, ACol))) {
        FGrid->SetCells(ACol, ARow, OldVal);
        return;
    }
    if (!obj) {
        MakeObject(ACol, ARow, OldVal, NewVal);
        return;
    }
    const TEditorColumn &c = Column(ACol);
    QString err;
    if (c.Rule && !c.Rule(*obj, NewVal, err)) {
        if (err.isEmpty())
            err = RefusalOf(c, NewVal);
        // The cell keeps the stored value; OK reopens the editor on the typed one, Cancel leaves it.
        FGrid->SetCells(ACol, ARow, OldVal);
        FGrid->InvalidateRow(ARow);
        if (AskAgain(c, *obj, NewVal, err))
            FGrid->EditLater(obj, ACol, NewVal);
        return;
    }
    WriteValue(c, *obj, NewVal);
    RefreshObject(obj);
    Changed();
}

void TListEditor::WriteValue(const TEditorColumn &Column, TRQObject &Obj, const QString &Value)
{
    const auto *box = qobject_cast<const QComboBox *>(FOpened.data());
    if (Column.WriteItem && box && box->currentIndex() >= 0 && box->currentText() == Value &&
        box->itemData(box->currentIndex()).isValid()) {
        Column.WriteItem(Obj, box->currentData());
        return;
    }
    Column.Write(Obj, Value);
}

void TListEditor::MakeObject(int ACol, int ARow, const QString &OldVal, const QString &NewVal)
{
    // A first value in the blank row makes the row's object, once the column's rule accepted it:
    // nothing typed, or a value refused, makes nothing.
    TRQObject *obj = NewVal.isEmpty() || !CreateObject ? nullptr : CreateObject();
    if (!obj) {
        FGrid->SetCells(ACol, ARow, OldVal);
        FGrid->CloseNewRow();
        return;
    }
    const TEditorColumn &c = Column(ACol);
    QString err;
    if (c.Rule && !c.Rule(*obj, NewVal, err)) {
        if (err.isEmpty())
            err = RefusalOf(c, NewVal);
        FGrid->SetCells(ACol, ARow, OldVal);
        FGrid->InvalidateRow(ARow);
        const bool again = AskAgain(c, *obj, NewVal, err);
        Free(obj);
        // The editor opened again on the typed value keeps an Insert's row; anything else gives it up.
        if (again)
            FGrid->EditLater(nullptr, ACol, NewVal);
        else
            FGrid->CloseNewRow();
        return;
    }
    FMade = obj;
    FMadeAt = ARow;
    FGrid->StdAddAction(aaAdd);
    if (FMade) {
        // The frame's add event did not reach the binding: nothing is made.
        FMade = nullptr;
        Free(obj);
        FGrid->SetCells(ACol, ARow, OldVal);
        FGrid->CloseNewRow();
        return;
    }
    WriteValue(c, *obj, NewVal);
    RefreshObject(obj);
    Changed();
}

void TListEditor::EmptyLeft(int ACol, int ARow)
{
    if (ACol < 0 || ACol >= ColumnCount() || !Column(ACol).CheckEmptyLeave)
        return;
    TRQObject *obj = Object(ARow);
    if (!obj || !obj->IsNew() || !IsWritable(obj, ACol))
        return;
    const TEditorColumn &c = Column(ACol);
    QString err;
    if (c.Rule) {
        if (c.Rule(*obj, QString(), err))
            return;
        if (err.isEmpty())
            err = RefusalOf(c, QString());
    } else if (c.Required) {
        err = QStringLiteral("Missing value for %1").arg(c.Caption);
    } else {
        return;
    }
    if (AskAgain(c, *obj, QString(), err)) {
        FGrid->EditLater(obj, ACol);
        return;
    }
    TakeOut(obj);
    Changed();
}

void TListEditor::ToggleCheck(int ACol, int ARow, bool &Checked)
{
    if (ACol < 0 || ACol >= ColumnCount())
        return;
    TRQObject *obj = Object(ARow);
    const TEditorColumn &c = Column(ACol);
    const auto shown = [&c](const TRQObject &o) { return c.Text && c.Text(o) == c.CheckedText; };
    if (!obj || !IsWritable(obj, ACol)) {
        Checked = obj && shown(*obj);
        return;
    }
    c.Write(*obj, Checked ? c.CheckedText : c.UncheckedText);
    // What the object took (a refused save keeps the old state).
    Checked = shown(*obj);
    RefreshRow(ARow);
    Changed();
}

void TListEditor::Add(int ARow, bool Query, TAddAction &Action)
{
    if (!CreateObject || !FList || FGrid->ReadOnly()) {
        Action = aaNone;
        return;
    }
    if (AddsAtEnd && Action == aaInsert)
        Action = aaAdd;
    if (Query || Action == aaNone)
        return;
    if (TRQObject *obj = FMade) {
        // The first value was accepted: the object takes the row it was typed in, the blank last row or
        // an Insert's row, and the list holds it at the same place (a sorted list at its own).
        FMade = nullptr;
        const int inserted = FGrid->NewRow();
        if (inserted >= TRQGridFrame::FixedRows() && inserted == FMadeAt) {
            const int next = FList->Sorted() ? -1 : FList->IndexOfObject(Object(inserted + 1));
            if (next >= 0)
                FList->Insert(next, obj);
            else
                FList->Add(obj);
            FGrid->SetRQObjects(inserted, obj);
        } else {
            FGrid->CloseNewRow();
            FList->Add(obj);
            FGrid->AddRow(obj);
        }
        FGrid->InvalidateBtns();
        return;
    }
    // Add opens the first typed cell of the blank row, Insert that of an empty row at the Insert's place:
    // the object is made by its first value, where it was typed.
    const int blank = FGrid->RowCount() - 1;
    if (!FGrid->EmptyEnding() || FGrid->RQObjects(blank))
        return;
    // The first cell the row takes a value in (the form's own rules for the row included).
    const auto firstCol = [this](int Row) {
        int col = 0;
        while (col < ColumnCount() &&
               (Column(col).Kind != eckText || !Column(col).Write || !FGrid->IsCellEditable(col, Row)))
            ++col;
        return col;
    };
    const TRQObject *before = Action == aaInsert && ARow < blank ? Object(ARow) : nullptr;
    int row = before && FGrid->isVisible() ? FGrid->OpenNewRow(before) : -1;
    int col = row >= TRQGridFrame::FixedRows() ? firstCol(row) : ColumnCount();
    if (col >= ColumnCount()) {
        // A row the form lets take its first values only at the end: Insert opens the blank row.
        FGrid->CloseNewRow();
        row = FGrid->RowCount() - 1;
        col = firstCol(row);
    }
    if (col >= ColumnCount())
        return;
    FGrid->GoToCell(col, row);
    if (FGrid->isVisible())
        FGrid->Edit(col, row);
    FGrid->InvalidateBtns();
}

void TListEditor::Delete(int ARow, bool Query, TDelAction &Action)
{
    TRQObject *obj = Object(ARow);
    const bool allowed = obj && !obj->IsDeleted() && !FGrid->ReadOnly() && (!CanDelete || CanDelete(*obj));
    if (!allowed) {
        Action = daNone;
        return;
    }
    if (Query) {
        if (Action == daNone)
            Action = obj->IsNew() ? daDelete : daMark;
        return;
    }
    if (Action == daNone)
        return;
    FGrid->HideEditor();
    if (BeforeDelete)
        BeforeDelete(*obj);
    if (obj->IsNew()) {
        // The server never had it: it leaves the list as well as the grid.
        TakeOut(obj);
    } else {
        obj->SetDeleted();
        FGrid->InvalidateRow(ARow);
    }
    Action = daNone; // done here
    FGrid->InvalidateBtns();
    Changed();
}

void TListEditor::TakeOut(TRQObject *Obj)
{
    // The row goes first, then the list's entry, which is only taken out (a list that owns its objects
    // would free the object in Remove), then the object is freed, once.
    FGrid->DelObject(Obj);
    if (FList) {
        const int index = FList->IndexOfObject(Obj);
        if (index >= 0)
            FList->ExtractByIndex(index);
    }
    Free(Obj);
}

void TListEditor::Free(TRQObject *Obj)
{
    if (FreeObject)
        FreeObject(Obj);
    else
        delete Obj;
}

void TListEditor::DropRemoved()
{
    std::vector<TRQObject *> removed;
    if (FList)
        for (TRQObject *obj : *FList)
            if (obj && obj->IsRemoved())
                removed.push_back(obj);
    for (int r = TRQGridFrame::FixedRows(); r < FGrid->RowCount(); ++r) {
        TRQObject *obj = Object(r);
        if (obj && obj->IsRemoved() && std::find(removed.begin(), removed.end(), obj) == removed.end())
            removed.push_back(obj);
    }
    for (TRQObject *obj : removed)
        TakeOut(obj);
}

void TListEditor::Fill(bool ToTop)
{
    FGrid->HideEditor();
    FGrid->BeginUpdate(true);
    FGrid->Clear();
    if (FList) {
        FGrid->ReserveRows(FList->Count());
        for (TRQObject *obj : *FList) {
            if (!obj || obj->IsRemoved() || (Shows && !Shows(*obj)))
                continue;
            FGrid->AddRow(obj, RowTexts(*obj));
        }
    }
    FGrid->EndUpdate(ToTop ? TRQGridFrame::FixedRows() : 0, false);
}

QStringList TListEditor::RowTexts(const TRQObject &Obj) const
{
    QStringList texts;
    texts.reserve(ColumnCount());
    for (int c = 0; c < ColumnCount(); ++c) {
        const TEditorColumn &col = Column(c);
        texts.append(col.Text ? col.Text(Obj) : QString());
    }
    return texts;
}

void TListEditor::RefreshRow(int ARow)
{
    const TRQObject *obj = Object(ARow);
    if (!obj)
        return;
    FGrid->SetRowCells(ARow, RowTexts(*obj));
    FGrid->InvalidateRow(ARow);
}

void TListEditor::RefreshObject(const TRQObject *Obj)
{
    const int row = FGrid->RowOf(Obj);
    if (row >= TRQGridFrame::FixedRows())
        RefreshRow(row);
    else if (Obj)
        RefreshHidden({Obj});
}

void TListEditor::RefreshHidden(const QList<const TRQObject *> &Objects)
{
    for (const TRQObject *obj : Objects) {
        const QStringList texts = RowTexts(*obj);
        for (int c = 0; c < texts.size(); ++c)
            FGrid->SetObjectCell(obj, c, texts.at(c));
    }
}

void TListEditor::Refresh()
{
    for (int r = TRQGridFrame::FixedRows(); r < FGrid->RowCount(); ++r)
        RefreshRow(r);
    // The rows the find bar hides come back showing what they hold now.
    QList<const TRQObject *> hidden;
    for (const TGridRow &row : FGrid->HiddenRows())
        if (row.Obj)
            hidden << row.Obj;
    RefreshHidden(hidden);
}

int TListEditor::AddObject(TRQObject *Obj)
{
    const int row = FGrid->AddRow(Obj, true);
    RefreshRow(row);
    return row;
}

bool TListEditor::Modified() const
{
    if (!FList)
        return false;
    for (const TRQObject *obj : *FList)
        if (obj && !obj->IsSaved() && !obj->IsRemoved())
            return true;
    return false;
}

void TListEditor::CommitEdit()
{
    FGrid->CommitEditor();
}

bool TListEditor::RowsValid()
{
    bool found = false;
    int col = -1, row = -1;
    FGrid->FindInvalidCell(found, col, row);
    if (!found)
        return true;
    QString msg = CellMessage(col, row);
    // A cell the frame marks itself: a required cell left empty, or the window's own reason.
    if (msg.isEmpty())
        msg = FGrid->MissingReason(col, row);
    if (msg.isEmpty() && FGrid->OnMarkReason)
        msg = FGrid->OnMarkReason(col, row);
    FGrid->InvalidateRow(row);
    RunMessageBox(QMessageBox::Warning, msg.isEmpty() ? QStringLiteral("Invalid value") : msg,
                  QMessageBox::Ok, QMessageBox::Ok);
    FGrid->GoToCell(col, row);
    if (FGrid->IsCellEditable(col, row))
        FGrid->Edit(col, row);
    return false;
}

bool TListEditor::Apply()
{
    CommitEdit();
    if (!RowsValid())
        return false;
    LastSaveError.clear();
    // Saved one by one, a deleted object whose call went comes back saved: it is gone from the server.
    std::vector<TRQObject *> deleting;
    if (FList)
        for (TRQObject *obj : *FList)
            if (obj && obj->IsDeleted() && !obj->IsNew() && !obj->IsRemoved())
                deleting.push_back(obj);
    const TSaveResult result = FGrid->SaveAllRows(1, UseBatch);
    for (TRQObject *obj : deleting)
        if (obj->IsSaved())
            obj->MarkRemoved();
    if (result.Kind == TSaveResult::srCancelled)
        return false;
    DropRemoved();
    Refresh();
    FGrid->RefreshButtons();
    Changed();
    if (result.Kind == TSaveResult::srFailed) {
        LastSaveError = result.Error;
        if (ShowSaveError)
            RunMessageBox(QMessageBox::Critical, result.Error, QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    return result.Ok();
}

bool TListEditor::CanClose()
{
    CommitEdit();
    if (!Modified())
        return true;
    switch (RunMessageBox(QMessageBox::Question, CloseQuestion,
                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
    case QMessageBox::Yes:
        return Apply();
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

void TListEditor::Changed()
{
    if (OnChanged)
        OnChanged();
}
