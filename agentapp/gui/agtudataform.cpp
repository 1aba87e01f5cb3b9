/*
 * Edits which contact-data keys a contact type shows in an organisation area, their order, their
 * number of lines and their entry principle. FFields holds the area's contact types, FType points
 * to the one shown, and the grid lists its selected fields through FRows and FBinding. Edits go
 * straight into those fields, and Save writes FType alone, so leaving a type or an area asks
 * first. While a task is chosen only the entry principle can be edited, and it is kept for that
 * task. FKeyless is a placeholder row whose key is still to be chosen; it is not a field and must
 * not be cast to one.
 */
#include "agtudataform.h"
#include "agentapp/gui/gridsteps.h"

#include "agentapp/gui/savechanges.h"
#include "agentapp/gui/taskframe.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "model/orgarea.h"
#include "model/task.h"
#include "model/udata.h"
#include "model/udatafields.h"
#include "shell/core/modalresult.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/gridrowmoveframe.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/spinedit.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Indexed by the mode's number, so the order must follow the values of TErrandValueMode.
const char *const AuModeTexts[] = {"-", "Locked", "Optional", "Recommended"};

// A number outside 0 to 3 falls back to the first text: both -1 and 7 show "-".
QString AuModeName(int Mode)
{
    return QString::fromLatin1(AuModeTexts[Mode >= 0 && Mode <= 3 ? Mode : 0]);
}

// Only an exact text counts. "Locked" gives vmLocked, while "(Locked)" and "-" match nothing and
// give vmInherited; this is how the bracketed item of the mode box takes a task's own setting
// away.
TErrandValueMode AuModeOfText(const QString &Text)
{
    for (int m = vmLocked; m <= vmRecommended; ++m)
        if (Text == AuModeName(m))
            return TErrandValueMode(m);
    return vmInherited;
}

} // namespace

TAgtUdataFrm::TAgtUdataFrm(QWidget *Owner)
    : TStandardForm(Owner), FRows(std::make_unique<TRQObjectList>()), FKeyless(std::make_unique<TRQObject>())
{
    setObjectName(QStringLiteral("AgtUdataFrm"));
    setWindowTitle(QStringLiteral("Contact data window in Quor Agent"));
    // The row order is the field order the user arranges, so the list must not sort.
    FRows->SetSorted(false);

    auto *layout = new QVBoxLayout(pnlMain);
    auto *top = new QHBoxLayout;
    lblContactSourceType = new QLabel(QStringLiteral("Contact type"), pnlMain);
    lblContactSourceType->setObjectName(QStringLiteral("lblContactSourceType"));
    cbContactSourceType = new QComboBox(pnlMain);
    cbContactSourceType->setObjectName(QStringLiteral("cbContactSourceType"));
    lblContactSourceType->setBuddy(cbContactSourceType);
    cbContactSourceType->installEventFilter(this);
    top->addWidget(lblContactSourceType);
    top->addWidget(cbContactSourceType, 1);
    layout->addLayout(top);
    AreaFilter = new TAreaFilterFrame(pnlMain, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetOnlyOrg(true);
    layout->addWidget(AreaFilter);
    fmeTask = new TfmeTask(pnlMain);
    layout->addWidget(fmeTask);
    cggKeys = new TRQGridFrame(pnlMain);
    cggKeys->setObjectName(QStringLiteral("cggKeys"));
    layout->addWidget(cggKeys, 1);
    lblAddHelp = new QLabel(QStringLiteral("To add/delete entry, right-click cell to access a context menu, or press "
                                           "[Ins]/[Del] on your keyboard."),
                            pnlMain);
    lblAddHelp->setObjectName(QStringLiteral("lblAddHelp"));
    lblAddHelp->setWordWrap(true);
    layout->addWidget(lblAddHelp);

    pumEdit = new QMenu(this);
    pumEdit->setObjectName(QStringLiteral("pumEdit"));
    actAdd = pumEdit->addAction(QStringLiteral("Add"));
    actAdd->setObjectName(QStringLiteral("actAdd"));
    actAdd->setShortcuts({QKeySequence(Qt::Key_Insert), QKeySequence(Qt::Key_Plus)});
    actDel = pumEdit->addAction(QStringLiteral("Delete"));
    actDel->setObjectName(QStringLiteral("actDel"));
    actDel->setShortcut(QKeySequence(Qt::Key_Delete));
    actUndo = pumEdit->addAction(QStringLiteral("Undo delete"));
    actUndo->setObjectName(QStringLiteral("actUndo"));
    actUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    for (QAction *a : {actAdd, actDel, actUndo})
        a->setShortcutContext(Qt::WidgetShortcut); // the grid's own keys run them (see SetUpGrid)
    connect(actAdd, &QAction::triggered, this, [this] { AddRow(); });
    connect(actDel, &QAction::triggered, this, [this] { DeleteRow(); });
    connect(actUndo, &QAction::triggered, this, [this] { UndoDelete(); });

    SetUpGrid();

    FFields.reset(TUdataFieldList::CreateForOrgArea(AreaFilter->OrgArea()));
    FillTypes(QStringLiteral("ivr"));

    AreaFilter->OnAreaChanging = [this](QObject *, bool, bool &Allow, TRQObject *) { Allow = AskSave(); };
    AreaFilter->OnAreaChange = [this](QObject *, bool) {
        // The selection is carried over as key text, because loading the new area replaces the
        // types and FType would point to one that is gone. The grid lets go of the old fields
        // before that for the same reason.
        const QString key = FType ? FType->DBName() : QStringLiteral("ivr");
        cggKeys->HideEditor();
        cggKeys->Clear();
        FType = nullptr;
        FFields->LoadForOrgArea(AreaFilter->OrgArea());
        FillTypes(key);
        ShowType();
    };
    connect(cbContactSourceType, &QComboBox::currentIndexChanged, this, [this](int Index) {
        // Types are looked up by the key stored with the item, since the item's text also carries
        // a count that changes.
        auto *chosen = Index >= 0 ? FFields->FindType(cbContactSourceType->itemData(Index).toString()) : nullptr;
        if (chosen == FType)
            return;
        if (!AskSave()) {
            // FType is still the old type here, so the box is set back to it; with signals blocked
            // this does not enter the handler again.
            const QSignalBlocker block(cbContactSourceType);
            cbContactSourceType->setCurrentIndex(FType ? cbContactSourceType->findData(FType->DBName()) : -1);
            return;
        }
        FType = chosen;
        ShowType();
    });
    fmeTask->OnChange = [this] { ModeChanged(); };
    SetClickHandler(btnOK, [this] {
        cggKeys->CommitEditor();
        QString error;
        // Starts as true, so a failed save leaves the modal result at 0 unless Save sets it to
        // false; then the window ends as cancelled.
        bool own = true;
        if (Save(error, &own))
            return;
        ShowSaveFailed(error);
        SetModalResult(own ? 0 : ModalResultCancel);
    });
    FType = FFields->FindType(cbContactSourceType->currentData().toString());
    ShowType();
    resize(720, 460);
}

TAgtUdataFrm::~TAgtUdataFrm()
{
    // The rows, the placeholder and the types are members and go before the child widgets do, so
    // the grid and the binding must forget them here.
    cggKeys->HideEditor();
    cggKeys->Clear();
    FBinding->SetList(nullptr);
}

TUdataUdata *TAgtUdataFrm::RowField(int ARow) const
{
    // Null stands for a heading row, a row out of range and the placeholder alike, so callers need
    // just one test before they treat the row as a field.
    TRQObject *obj = ARow >= TRQGridFrame::FixedRows() && ARow < cggKeys->RowCount() ? cggKeys->RQObjects(ARow) : nullptr;
    return obj && obj != FKeyless.get() ? static_cast<TUdataUdata *>(obj) : nullptr;
}

void TAgtUdataFrm::SetUpGrid()
{
    cbGuiName = new QComboBox(cggKeys);
    cbGuiName->setObjectName(QStringLiteral("cbGuiName"));
    cbGuiName->hide();
    sedLines = new TSpinEdit(cggKeys);
    sedLines->setObjectName(QStringLiteral("sedLines"));
    // The same range as the clamp in the Lines column below; change both together.
    sedLines->SetMinValue(1);
    sedLines->SetMaxValue(9);
    sedLines->hide();
    cbMode = new QComboBox(cggKeys);
    cbMode->setObjectName(QStringLiteral("cbMode"));
    cbMode->hide();
    // The filter sees the key box close, which may leave the placeholder row behind, and keeps
    // Escape inside both boxes.
    for (QWidget *w : {static_cast<QWidget *>(cbGuiName), static_cast<QWidget *>(cbMode)})
        w->installEventFilter(this);

    // The column callbacks compare against this address before casting, because the placeholder is
    // a plain TRQObject and has no lines or mode.
    const TRQObject *keyless = FKeyless.get();
    FBinding = new TListEditor(cggKeys);
    FBinding->CanDelete = [](const TRQObject &) { return false; }; // the window's own Delete
    // The fields belong to the contact type, so the binding must not free them.
    FBinding->FreeObject = [](TRQObject *) {};
    TEditorColumn dbName = ReadOnlyColumn(QStringLiteral("Short name"), [](const TRQObject &o) { return o.DBName(); });
    dbName.Elastic = 1;
    TEditorColumn guiName;
    guiName.Caption = QStringLiteral("Contact data key");
    guiName.Text = [keyless](const TRQObject &o) { return &o == keyless ? QString() : UdataGuiText(&o); };
    guiName.Write = [this](TRQObject &o, const QString &v) { ChooseKey(o, KeyOfText(v)); };
    // Keys of one description stay apart: the item chosen carries its key.
    guiName.WriteItem = [this](TRQObject &o, const QVariant &Item) { ChooseKey(o, Item.toString()); };
    guiName.CanEdit = [this](const TRQObject &) { return !TaskMode(); };
    guiName.Editor = cbGuiName;
    guiName.Elastic = 1;
    TEditorColumn lines;
    lines.Caption = QStringLiteral("Lines");
    lines.Text = [keyless](const TRQObject &o) {
        return &o == keyless ? QString() : QString::number(static_cast<const TUdataUdata &>(o).Lines());
    };
    // Text that is no number reads as 0 and becomes 1; 12 becomes 9.
    lines.Write = [](TRQObject &o, const QString &v) {
        static_cast<TUdataUdata &>(o).SetLines(std::clamp(v.toInt(), 1, 9));
    };
    lines.CanEdit = [this, keyless](const TRQObject &o) { return !TaskMode() && &o != keyless; };
    lines.Editor = sedLines;
    lines.Align = Qt::AlignRight;
    TEditorColumn mode;
    mode.Caption = QStringLiteral("Entry principle");
    mode.Text = [this, keyless](const TRQObject &o) {
        return &o == keyless ? QString() : ModeText(static_cast<const TUdataUdata &>(o));
    };
    mode.Write = [this](TRQObject &o, const QString &v) { WriteMode(o, v); };
    // Unlike the key and the lines, the principle stays editable while a task is chosen, provided
    // the field itself allows it.
    mode.CanEdit = [keyless](const TRQObject &o) {
        return &o != keyless && static_cast<const TUdataUdata &>(o).Editable();
    };
    mode.Editor = cbMode;
    mode.Elastic = 1;
    FBinding->SetColumns({dbName, guiName, lines, mode});
    // The type works out its own modified state after each edit; Save and AskSave depend on it.
    FBinding->OnChanged = [this] {
        if (FType)
            FType->CheckModified();
        UpdateActions();
    };
    cggKeys->SetColumnClick(false);
    cggKeys->SetElastic(aucLines, 0);

    const TCellEditEvent bindingEditor = cggKeys->OnEditCell();
    // The binding's handler picks the editor first. Both boxes are then filled for the row being
    // opened, since their items depend on its key and mode. For the placeholder RowField gives
    // null, so only unused keys are offered.
    cggKeys->SetOnEditCell([this, bindingEditor](TRQGridFrame *Sender, int ACol, int ARow, QWidget *&Editor) {
        if (bindingEditor)
            bindingEditor(Sender, ACol, ARow, Editor);
        if (Editor == cbGuiName)
            FillGuiNames(RowField(ARow));
        else if (Editor == cbMode)
            FillModes(RowField(ARow));
    });
    // The grid's keys: Insert and "+" add, Delete deletes, Ctrl+Z takes a delete back.
    cggKeys->OnGridKeyDown = [this](TRQGridFrame *, int &Key, Qt::KeyboardModifiers Shift) {
        // Shift is let through because "+" may need it, while Ctrl+Insert is left to the grid. Key
        // is set to 0 once the stroke has been dealt with.
        if ((Key == Qt::Key_Insert || Key == Qt::Key_Plus) && !(Shift & Qt::ControlModifier)) {
            AddRow();
            Key = 0;
        } else if (Key == Qt::Key_Delete && Shift == Qt::NoModifier) {
            DeleteRow();
            Key = 0;
        } else if (Key == Qt::Key_Z && (Shift & Qt::ControlModifier)) {
            UndoDelete();
            Key = 0;
        }
    };
    cggKeys->OnSelChanged = [this](TRQGridFrame *) { UpdateActions(); };
    cggKeys->OnMenuPopup = [this](QMenu *Menu) {
        Menu->addSeparator();
        Menu->addActions(pumEdit->actions());
    };
    rmfUpDown = new TGridRowMoveFrame(cggKeys);
    rmfUpDown->setObjectName(QStringLiteral("rmfUpDown"));
    rmfUpDown->SetGrid(cggKeys);
    rmfUpDown->btnAdd->hide();
    rmfUpDown->btnDel->hide();
    rmfUpDown->OnMove = [this](QObject *, int From, int To) {
        if (!FType)
            return;
        // The type counts fields from 0 and takes a signed distance. With one heading row, moving
        // row 4 to row 2 calls MoveField(3, -2).
        FType->MoveField(From - TRQGridFrame::FixedRows(), To - From);
        UpdateActions();
    };
}

QString TAgtUdataFrm::ShownTaskKey() const
{
    const TTask *task = fmeTask->ChosenTask();
    return task ? task->DBName() : QString();
}

bool TAgtUdataFrm::TaskMode() const
{
    return fmeTask->ChosenTask() != nullptr;
}

QString TAgtUdataFrm::TypeText(const TUdataContactType &Type)
{
    // Fields marked deleted are still in the list but are not counted: five fields with two
    // deleted show " (3)", and none left shows no number.
    int n = 0;
    for (TRQObject *o : const_cast<TUdataContactType &>(Type).Selected())
        if (!o->IsDeleted())
            ++n;
    return n > 0 ? Type.DisplayText() + QStringLiteral(" (%1)").arg(n) : Type.DisplayText();
}

QString TAgtUdataFrm::ModeText(const TUdataUdata &Field) const
{
    // Brackets mean the value is not the task's own. With a base of Locked, a task without a
    // setting shows "(Locked)" and one set to Optional shows "Optional". Without a task a base
    // that is itself inherited shows "(-)".
    const int base = Field.DataEntryPrinciple();
    if (const TTask *task = fmeTask->ChosenTask()) {
        const int own = Field.GetErrandVMode(task->DBName());
        if (own != vmInherited)
            return AuModeName(own);
        return QStringLiteral("(") + AuModeName(base) + QStringLiteral(")");
    }
    return base == vmInherited ? QStringLiteral("(-)") : AuModeName(base);
}

void TAgtUdataFrm::FillTypes(const QString &Key)
{
    // Signals are blocked because the change handler would ask about saving while FType still
    // stands for the old choice; FType is therefore set here directly.
    const QSignalBlocker block(cbContactSourceType);
    cbContactSourceType->clear();
    for (int i = 0; i < FFields->Count(); ++i)
        cbContactSourceType->addItem(TypeText(*FFields->GetItem(i)), FFields->GetItem(i)->DBName());
    // A key the area does not have falls back to "ivr"; if that is missing too, the index is -1
    // and FType becomes null.
    int at = cbContactSourceType->findData(Key);
    if (at < 0)
        at = cbContactSourceType->findData(QStringLiteral("ivr"));
    cbContactSourceType->setCurrentIndex(at);
    FType = at >= 0 ? FFields->FindType(cbContactSourceType->itemData(at).toString()) : nullptr;
}

void TAgtUdataFrm::FillRows()
{
    // The grid and the binding are emptied before FRows changes under them. FRows shares its
    // entries with the type's selected list, so it is cleared without freeing them.
    cggKeys->HideEditor();
    cggKeys->BeginUpdate();
    cggKeys->Clear();
    FBinding->SetList(nullptr);
    FRows->Clear();
    // Without an area the grid stays empty even if a type is chosen.
    if (FType && AreaFilter->OrgArea())
        for (TRQObject *o : FType->Selected())
            FRows->Add(o);
    FBinding->SetList(FRows.get());
    FBinding->Fill(true);
    cggKeys->EndUpdate(true);
    FitFilledColumns(cggKeys, FormData() != nullptr);
}

void TAgtUdataFrm::ShowType()
{
    // The tasks are loaded first because the mode, the shown task and the texts of the principle
    // column all depend on the chosen one. The marks are counted before the task texts are
    // refreshed, so the texts show the new counts.
    fmeTask->LoadForOrgArea(AreaFilter->OrgArea());
    fmeTask->setEnabled(FType && FType->HasTaskType() && fmeTask->Tasks()->Count() > 0);
    FTaskMode = TaskMode();
    FShownTask = ShownTaskKey();
    FillRows();
    FillGuiNames(nullptr);
    CountMarks();
    fmeTask->RefreshTexts();
    rmfUpDown->setEnabled(!FTaskMode);
    UpdateActions();
}

void TAgtUdataFrm::ModeChanged()
{
    // Must come before FShownTask changes: an open principle cell is written to the task in
    // FShownTask. When the user goes from task A to task B, the open value thus still goes to A.
    cggKeys->CommitEditor();
    FShownTask = ShownTaskKey();
    const bool taskMode = TaskMode();
    if (taskMode != FTaskMode) {
        FTaskMode = taskMode;
        rmfUpDown->setEnabled(!taskMode);
    }
    // The fields are the same in either mode and only their texts differ, so the rows are
    // refreshed and not built again.
    FBinding->Refresh();
    UpdateActions();
}

void TAgtUdataFrm::FillGuiNames(TUdataUdata *RowKey)
{
    QList<TRQObject *> keys;
    if (FType)
        for (TRQObject *o : FType->Available())
            keys << o;
    // The row's own key is in use and so not among the available ones; it is added so that the box
    // can show and keep it.
    if (RowKey)
        keys << RowKey;
    std::sort(keys.begin(), keys.end(), [](const TRQObject *a, const TRQObject *b) {
        return QString::localeAwareCompare(UdataGuiText(a), UdataGuiText(b)) < 0;
    });
    const QSignalBlocker block(cbGuiName);
    cbGuiName->clear();
    // The key goes along as item data, which is what the column's WriteItem receives.
    for (TRQObject *k : keys)
        cbGuiName->addItem(UdataGuiText(k), k->DBName());
}

void TAgtUdataFrm::FillModes(const TUdataUdata *Field)
{
    const QSignalBlocker block(cbMode);
    cbMode->clear();
    // Only a task can inherit, so only then is there a bracketed item, showing the base value it
    // would fall back to. Choosing it reads back as vmInherited.
    if (TaskMode())
        cbMode->addItem(QStringLiteral("(") + AuModeName(Field ? Field->DataEntryPrinciple() : vmInherited) +
                        QStringLiteral(")"));
    for (int m : {vmRecommended, vmNormal, vmLocked})
        cbMode->addItem(AuModeName(m));
}

void TAgtUdataFrm::CountMarks()
{
    // Old marks go even when no type is shown, so none remain from the type before.
    fmeTask->ClearMarks();
    if (!FType)
        return;
    TTaskList *tasks = fmeTask->Tasks();
    for (int i = 0; i < tasks->Count(); ++i) {
        const QString id = tasks->GetItem(i)->DBName();
        int n = 0;
        // Only a field with a setting of its own for this task counts; one that follows the base
        // value does not.
        for (TRQObject *o : FType->Selected())
            if (static_cast<TUdataUdata *>(o)->GetErrandVMode(id) != vmInherited)
                ++n;
        fmeTask->SetMarkCount(id, n);
    }
}

int TAgtUdataFrm::RowPosition(const TRQObject *Row) const
{
    if (!FType)
        return 0;
    // Positions count from 1 and 0 means not found. The placeholder stands one past the end: with
    // three fields it is position 4, where ChooseKey puts the chosen field.
    if (Row == FKeyless.get())
        return FType->Selected().Count() + 1;
    const int at = FType->Selected().IndexOfObject(Row);
    return at >= 0 ? at + 1 : 0;
}

QString TAgtUdataFrm::KeyOfText(const QString &Text) const
{
    // The first available key with this text wins, which is why a choice from the box goes by its
    // item data instead.
    if (FType)
        for (TRQObject *o : FType->Available())
            if (UdataGuiText(o) == Text)
                return o->DBName();
    return QString();
}

void TAgtUdataFrm::ChooseKey(TRQObject &Row, const QString &Key)
{
    if (!FType)
        return;
    TUdataUdata *chosen = nullptr;
    for (TRQObject *o : FType->Available())
        if (o->DBName() == Key)
            chosen = static_cast<TUdataUdata *>(o);
    // The row is looked up while the grid still holds the old object. Choosing the same field
    // again, or a key that is not available, changes nothing.
    const int row = cggKeys->RowOf(&Row);
    if (!chosen || chosen == &Row || row < TRQGridFrame::FixedRows())
        return;
    // The type is changed first, because the position is worked out from the old row object; then
    // the grid row is pointed at the chosen field, so a placeholder row turns into a real one.
    FType->SetFieldAt(RowPosition(&Row), chosen);
    cggKeys->SetRQObjects(row, chosen);
    FBinding->RefreshRow(row);
    const int typeAt = cbContactSourceType->findData(FType->DBName());
    cbContactSourceType->setItemText(typeAt, TypeText(*FType));
}

void TAgtUdataFrm::WriteMode(TRQObject &Row, const QString &Text)
{
    auto &field = static_cast<TUdataUdata &>(Row);
    const TErrandValueMode mode = AuModeOfText(Text);
    // FShownTask is used and not the task frame's current choice, because the frame may already
    // have moved on when an open cell is committed.
    if (!FShownTask.isEmpty()) {
        field.SetErrandVMode(FShownTask, mode);
        CountMarks();
        // Without a task there is nothing to inherit from, so vmInherited is ignored and the base
        // value stays.
        fmeTask->RefreshTexts();
    } else if (mode != vmInherited) {
        field.SetDataEntryPrinciple(mode);
    }
}

void TAgtUdataFrm::DropKeylessRow()
{
    // This runs a moment after the key box closed. If an editor is open again by then, the
    // placeholder may be in use and is kept.
    if (cggKeys->CurrentEditor())
        return;
    // Once a key was chosen the row holds a real field, so the placeholder is no longer found and
    // nothing is removed.
    const int row = cggKeys->RowOf(FKeyless.get());
    if (row >= TRQGridFrame::FixedRows())
        cggKeys->DelRow(row);
    UpdateActions();
}

void TAgtUdataFrm::AddRow()
{
    if (!FType || TaskMode() || FType->Available().Count() == 0 || !AreaFilter->OrgArea())
        return;
    // There is at most one placeholder row; a second Insert goes back to the one already there.
    if (cggKeys->RowOf(FKeyless.get()) < TRQGridFrame::FixedRows())
        cggKeys->AddRow(FKeyless.get(), QStringList{QString(), QString(), QString(), QString()});
    const int row = cggKeys->RowOf(FKeyless.get());
    cggKeys->GoToCell(aucGuiName, row);
    cggKeys->Edit(aucGuiName, row);
}

void TAgtUdataFrm::DeleteRow()
{
    const int row = cggKeys->Row();
    TUdataUdata *field = RowField(row);
    if (!FType || TaskMode() || !field || field->IsDeleted())
        return;
    // The editor is closed before its row can disappear.
    cggKeys->HideEditor();
    // A field that was never saved is taken out of the type and the grid at once. A saved one is
    // only marked and keeps its row, so that UndoDelete can take the mark back before the next
    // save.
    if (field->IsNew()) {
        FType->SetFieldAt(RowPosition(field), nullptr);
        cggKeys->DelRow(row);
    } else {
        field->SetDeleted();
        FType->SetChildChanged(field);
        FBinding->RefreshRow(row);
    }
    cbContactSourceType->setItemText(cbContactSourceType->findData(FType->DBName()), TypeText(*FType));
    CountMarks();
    fmeTask->RefreshTexts();
    UpdateActions();
}

void TAgtUdataFrm::UndoDelete()
{
    // Only a row still marked deleted qualifies; fields removed outright have no row to return to.
    TUdataUdata *field = RowField(cggKeys->Row());
    if (!FType || TaskMode() || !field || !field->IsDeleted())
        return;
    field->SetNew();
    FBinding->RefreshRow(cggKeys->Row());
    cbContactSourceType->setItemText(cbContactSourceType->findData(FType->DBName()), TypeText(*FType));
    UpdateActions();
}

void TAgtUdataFrm::UpdateActions()
{
    // With a task chosen, adding, deleting, undoing and moving are all off, since they would
    // change the type for all tasks.
    const bool base = !TaskMode() && FType && AreaFilter->OrgArea();
    // Null on the placeholder row, which therefore can be neither deleted nor moved.
    const TUdataUdata *field = RowField(cggKeys->Row());
    actDel->setEnabled(base && field && !field->IsDeleted());
    actAdd->setEnabled(base && FType->Available().Count() > 0);
    actUndo->setEnabled(base && field && field->IsDeleted());
    lblAddHelp->setEnabled(actAdd->isEnabled() || actDel->isEnabled());
    rmfUpDown->SetAllowMove(base && field && !field->IsDeleted());
}

bool TAgtUdataFrm::Save(QString &Error, bool *Own)
{
    if (!FType)
        return true;
    // The state is brought up to date first, because IsSaved is what decides whether anything is
    // written. An unchanged type counts as success without a call.
    FType->CheckModified();
    if (FType->IsSaved())
        return true;
    if (!RunSave([this] { FType->SaveToDB(); }, Error, Own))
        return false;
    // The rows, the marks and the count in the type box are built again from the type as it stands
    // after saving.
    ShowType();
    cbContactSourceType->setItemText(cbContactSourceType->findData(FType->DBName()), TypeText(*FType));
    return true;
}

bool TAgtUdataFrm::AskSave()
{
    // An open editor may hold the only change, so it is written before the type is checked.
    cggKeys->CommitEditor();
    if (!FType)
        return true;
    FType->CheckModified();
    if (FType->IsSaved())
        return true;
    return AskSaveChanges([this](QString &Error) { return Save(Error); });
}

bool TAgtUdataFrm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == cbContactSourceType) {
        // The width is set on the press or key that may open the list, so it fits the current
        // texts.
        if (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::KeyPress)
            SetComboDropWidth(cbContactSourceType, 4);
        return TStandardForm::eventFilter(Watched, Event);
    }
    // Put off until the current event is done: removing the row while its editor is still closing
    // would change the grid in the middle of its own work, and a choice just made would not yet be
    // written.
    if (Watched == cbGuiName && Event->type() == QEvent::Hide)
        QTimer::singleShot(0, this, [this] { DropKeylessRow(); });
    // Enter and Escape in the two combo boxes go back to the grid; Escape never closes the window there.
    if (Event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(Event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            // Accepting the override makes Qt deliver Escape to the box as an ordinary key press
            // and not as a shortcut of the window.
            Event->accept();
            return false;
        }
    }
    return TStandardForm::eventFilter(Watched, Event);
}
