/*
 * Edits value sets through two grids and a pair of lists: the row chosen in cggSets becomes
 * FShownSet, whose values fill cggValues and, for the task type in cbTask, slfInTask. LoadArea
 * reads the area's data into FSets and FTasks; edits then stay in those objects until LeaveChanges
 * has them written by Save or SaveValueByValue. The grids, slfInTask and FLive hold plain pointers
 * to the values, so they are emptied before values are freed and filled again afterwards. The "In
 * tasks" column and the lists edit the same exclusions, and TabChanged brings the tab being opened
 * up to date with the other.
 */
#include "valuesetform.h"
#include "agentapp/gui/gridsteps.h"

#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "model/orgarea.h"
#include "model/task.h"
#include "model/udata.h"
#include "model/valueset.h"
#include "shell/core/modalresult.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/sellistframe.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The cast is unchecked: pass only rows of cggValues or entries of slfInTask, which hold nothing
// but values of a set.
TValueSetValue &Value(TRQObject &Obj)
{
    return static_cast<TValueSetValue &>(Obj);
}

const TValueSetValue &Value(const TRQObject &Obj)
{
    return static_cast<const TValueSetValue &>(Obj);
}

// Values that are not deleted.
int VsLiveCount(const TValueSet &Set)
{
    // A value marked deleted stays in the set until it is saved, so Count() alone is too high: 5
    // values with 2 marked deleted give 3.
    int n = 0;
    for (int i = 0; i < Set.Count(); ++i)
        if (!Set.GetItem(i)->IsDeleted())
            ++n;
    return n;
}

// A value whose exclusions have changes not saved.
bool ExclusionsChanged(const TValueSetValue &Value)
{
    // An exclusion counts as unsaved when it was added or marked deleted; no other kind of change
    // is looked for.
    const TSubsetLimitationList &l = Value.Limitations();
    for (int i = 0; i < l.Count(); ++i)
        if (l.GetItem(i)->IsNew() || l.GetItem(i)->IsDeleted())
            return true;
    return false;
}

// Adds up what ExclusionsChanged merely detects. The total over all changed sets decides in
// LeaveChanges which way of saving is used.
int UnsavedExclusions(const TValueSetValue &Value)
{
    const TSubsetLimitationList &l = Value.Limitations();
    int n = 0;
    for (int i = 0; i < l.Count(); ++i)
        if (l.GetItem(i)->IsNew() || l.GetItem(i)->IsDeleted())
            ++n;
    return n;
}

// These texts also serve as states: they are compared with cell texts and cbState entries, so they
// must stay equal to the words InTasksText returns.
const QString StateAll = QStringLiteral("All");
const QString StateNone = QStringLiteral("None");

} // namespace

TValueSetFrm::TValueSetFrm(QWidget *Owner) : TStandardForm(Owner), FTasks(std::make_unique<TTaskList>())
{
    setObjectName(QStringLiteral("ValueSetFrm"));
    setWindowTitle(QStringLiteral("Contact data, &value sets").remove(QLatin1Char('&')));

    // The eligible keys: not permanent, and "outcome"; the key list goes once the sets are built.
    {
        TUdataList *keys = TUdataList::CreateFromDB();
        TRQObjectList eligible;
        for (int i = 0; i < keys->Count(); ++i) {
            TUdata *key = keys->GetItem(i);
            if (!key->Permanent() || key->DBName() == QLatin1String("outcome"))
                eligible.Add(key);
        }
        FSets = std::make_unique<TValueSetList>(&eligible);
        // The keys are only borrowed here; they are taken out before FreeAll frees them together
        // with their own list.
        eligible.Clear();
        TRQObjectList::FreeAll(keys);
    }

    auto *layout = new QVBoxLayout(pnlMain);
    AreaFilter = new TAreaFilterFrame(pnlMain, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetOnlyOrg(true);
    layout->addWidget(AreaFilter);
    sptValues = new QSplitter(Qt::Horizontal, pnlMain);
    sptValues->setObjectName(QStringLiteral("sptValues"));
    layout->addWidget(sptValues, 1);
    cggSets = new TRQGridFrame(sptValues);
    cggSets->setObjectName(QStringLiteral("cggSets"));
    pcTabs = new QTabWidget(sptValues);
    pcTabs->setObjectName(QStringLiteral("pcTabs"));
    tsBase = new QWidget(pcTabs);
    tsBase->setObjectName(QStringLiteral("tsBase"));
    pcTabs->addTab(tsBase, QStringLiteral("Base configuration"));
    auto *baseLayout = new QVBoxLayout(tsBase);
    cggValues = new TRQGridFrame(tsBase);
    cggValues->setObjectName(QStringLiteral("cggValues"));
    baseLayout->addWidget(cggValues);
    tsTasks = new QWidget(pcTabs);
    tsTasks->setObjectName(QStringLiteral("tsTasks"));
    pcTabs->addTab(tsTasks, QStringLiteral("Per task type"));
    sptValues->setStretchFactor(1, 2);
    pbProgress = new QProgressBar(pnlMain);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->hide();
    layout->addWidget(pbProgress);
    // All three must run before LoadArea below, which uses both bindings, cbTask and slfInTask.
    SetUpSets();
    SetUpValues();
    SetUpTasks();
    connect(pcTabs, &QTabWidget::currentChanged, this, [this] { TabChanged(); });

    // Unsaved edits have to be settled before the area changes, because LoadArea replaces the
    // contents of the sets.
    AreaFilter->OnAreaChanging = [this](QObject *, bool, bool &Allow, TRQObject *) { Allow = LeaveChanges(false); };
    AreaFilter->OnAreaChange = [this](QObject *, bool) { LoadArea(); };
    SetClickHandler(btnOK, [this] {
        // A declined confirmation or a failed save takes the modal result back to 0, so the window
        // stays open.
        if (!LeaveChanges(true))
            SetModalResult(0);
    });
    LoadArea();
    resize(900, 480);
}

TValueSetFrm::~TValueSetFrm()
{
    // The sets are freed with the members right after this body, while the child widgets live on
    // until the base class destructor. The grids and bindings therefore have to let go of their
    // objects here.
    cggValues->HideEditor();
    cggValues->Clear();
    FValuesBinding->SetList(nullptr);
    cggSets->Clear();
    FSetsBinding->SetList(nullptr);
}

void TValueSetFrm::SetUpSets()
{
    FSetsBinding = new TListEditor(cggSets);
    TEditorColumn key =
        ReadOnlyColumn(QStringLiteral("Contact data key"), [](const TRQObject &o) { return UdataGuiText(&o); });
    TEditorColumn values = ReadOnlyColumn(QStringLiteral("Values"), [](const TRQObject &o) {
        return QString::number(VsLiveCount(static_cast<const TValueSet &>(o)));
    });
    values.Elastic = 1;
    // The order must match TValueSetColumn, since the hint handler compares ACol with vscValues.
    FSetsBinding->SetColumns({key, values});
    cggSets->SetButtons(0);
    cggSets->SetButtonsMode(gbmNone);
    // ShowSet closes the editor and refills cggValues, so a selection event that stays on the same
    // set must not reach it.
    cggSets->OnSelChanged = [this](TRQGridFrame *) {
        if (CurrentSet() != FShownSet)
            ShowSet();
    };
    cggSets->OnCellHint = [](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Hint) {
        if (ARow == 0 && ACol == vscValues)
            Hint.HintStr = QStringLiteral("Values\nThe number of defined values currently in the set");
    };
}

void TValueSetFrm::SetUpValues()
{
    edtDBName = new QLineEdit(cggValues);
    edtDBName->setObjectName(QStringLiteral("edtDBName"));
    edtDBName->setMaxLength(80);
    edtDBName->hide();
    edtGuiName = new QLineEdit(cggValues);
    edtGuiName->setObjectName(QStringLiteral("edtGuiName"));
    edtGuiName->setMaxLength(80);
    edtGuiName->hide();

    FValuesBinding = new TListEditor(cggValues);
    // A new value is typed on the blank last row; the set keeps its values by name, and the row then
    // goes to the value's place among them.
    FValuesBinding->AddsAtEnd = true;
    // Without a chosen set there is nothing to own a new value, so null is returned. Both names
    // start empty and are filled in by the column writers.
    FValuesBinding->CreateObject = [this]() -> TRQObject * {
        TValueSet *set = CurrentSet();
        return set ? new TValueSetValue(QString(), true, set, QString()) : nullptr;
    };
    // The set owns its values: the list frees what the binding takes out.
    FValuesBinding->FreeObject = [](TRQObject *) {};
    FValuesBinding->OnChanged = [this] {
        // A change to a value can alter the count in its set's row and makes the other tab out of
        // date. The reordering is queued with the form as context, so it is dropped if the form
        // goes first.
        Touched();
        if (TValueSet *set = CurrentSet())
            FSetsBinding->RefreshObject(set);
        // After what the change goes on to do (the name editor of a new value opens on its row).
        QTimer::singleShot(0, this, [this] { KeepValueOrder(); });
    };

    const auto notDeleted = [](const TRQObject &o) { return !o.IsDeleted(); };
    TEditorColumn dbName = DBNameColumn(QStringLiteral("Short name"));
    dbName.Editor = edtDBName;
    dbName.Required = true;
    dbName.Elastic = 1;
    // The short name can be typed only while the value is new; once stored it stays fixed, while
    // the other columns remain editable.
    dbName.CanEdit = [](const TRQObject &o) { return o.IsNew() && !o.IsDeleted(); };
    dbName.Rule = [this](const TRQObject &o, const QString &v, QString &Err) {
        if (!TValueSetValue::ValidDBName(v, Err)) {
            // The check can refuse a name without giving a reason, so a general text is supplied.
            if (Err.isEmpty())
                Err = QStringLiteral("Invalid value for Short name");
            return false;
        }
        // Case is ignored, so "Red" clashes with "red". Values marked deleted are compared too,
        // which means their short names become free only after a save. The value being edited is
        // skipped so that it does not clash with itself.
        if (const TValueSet *set = CurrentSet())
            for (int i = 0; i < set->Count(); ++i)
                if (set->GetItem(i) != &o && set->GetItem(i)->DBName().compare(v, Qt::CaseInsensitive) == 0) {
                    Err = QStringLiteral("The short name already exists.");
                    return false;
                }
        return true;
    };
    const auto writeKey = dbName.Write;
    // Wraps the column's own writer: the short name is stored first, then an empty name is filled
    // from it. A name that is already there is left alone.
    dbName.Write = [this, writeKey](TRQObject &o, const QString &v) {
        writeKey(o, v);
        if (o.GuiName().isEmpty())
            if (TValueSet *set = CurrentSet())
                o.SetGuiName(NameForKey(*set, v, &o));
    };
    TEditorColumn guiName = GuiNameColumn(QStringLiteral("Name in user interface"));
    guiName.Editor = edtGuiName;
    guiName.Required = true;
    guiName.Elastic = 1;
    guiName.CanEdit = notDeleted;
    guiName.Rule = [this](const TRQObject &o, const QString &v, QString &Err) {
        // This comparison is exact, so names that differ only in case may stand side by side,
        // unlike short names. CheckGuiName has the last word.
        if (const TValueSet *set = CurrentSet())
            for (int i = 0; i < set->Count(); ++i)
                if (set->GetItem(i) != &o && set->GetItem(i)->GuiName() == v) {
                    Err = QStringLiteral("The name already exists.");
                    return false;
                }
        return o.CheckGuiName(v, Err);
    };
    TEditorColumn include = CheckBoxColumn(
        QStringLiteral("Include"), [](const TRQObject &o) { return Value(o).AllErrands(); },
        [](TRQObject &o, bool Checked) { Value(o).SetAllErrands(Checked); });
    include.CanEdit = notDeleted;
    cbState = new QComboBox(cggValues);
    cbState->setObjectName(QStringLiteral("cbState"));
    cbState->hide();
    TEditorColumn inTasks;
    inTasks.Caption = QStringLiteral("In tasks");
    inTasks.Text = [this](const TRQObject &o) { return InTasksCell(o); };
    inTasks.Write = [this](TRQObject &o, const QString &v) { ApplyState(o, v); };
    inTasks.Editor = cbState;
    inTasks.CanEdit = notDeleted;
    FValuesBinding->EditorFor = [this](const TRQObject &o, int ACol) -> QWidget * {
        // One cbState serves all rows, so its entries are built again for the value about to be
        // edited.
        if (ACol != vvcInTasks)
            return nullptr;
        cbState->clear();
        cbState->addItems(StateEntries(o));
        return cbState;
    };
    // The order must match TValueSetValueColumn, because the handlers here tell the columns apart
    // by those numbers.
    FValuesBinding->SetColumns({dbName, guiName, include, inTasks});
    // A new value's name is typed after its short name.
    OpenNextOnNewRow(cggValues, vvcDBName, vvcGuiName);
    // The first value of a set is asked about before its short name is typed.
    const TCellEditEvent bindingControl = cggValues->OnEditCell();
    // The handler already on the grid runs first, since the question depends on the Editor it
    // picks.
    cggValues->SetOnEditCell([this, bindingControl](TRQGridFrame *Sender, int ACol, int ARow, QWidget *&Editor) {
        if (bindingControl)
            bindingControl(Sender, ACol, ARow, Editor);
        // Asked only on the blank row of a set without values, and only if the cell would open.
        // Count() includes values marked deleted, so a set holding just those brings no question.
        // Any answer but OK clears Editor, and the cell is not edited.
        if (ACol == vvcDBName && Editor && !Sender->RQObjects(ARow) && CurrentSet() && CurrentSet()->Count() == 0 &&
            RunMessageBox(QMessageBox::Information,
                          QStringLiteral("Note: This is the first value in the value set.\r\nBy adding this value you "
                                         "will create the value set\r\nThe value set will be used throughout the "
                                         "system only allowing\r\nthe defined values as input to this contact data "
                                         "key."),
                          QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) != QMessageBox::Ok)
            Editor = nullptr;
    });
    miUndo = new QAction(QStringLiteral("Undo delete"), cggValues);
    miUndo->setObjectName(QStringLiteral("miUndo"));
    miUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    miUndo->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    cggValues->addAction(miUndo);
    connect(miUndo, &QAction::triggered, this, [this] { UndoDelete(); });
    cggValues->OnMenuPopup = [this](QMenu *Menu) {
        // The current row can be the heading or the blank last row; both leave obj null and the
        // action disabled.
        const TRQObject *obj = cggValues->Row() >= TRQGridFrame::FixedRows() ? cggValues->RQObjects(cggValues->Row())
                                                                             : nullptr;
        miUndo->setEnabled(obj && obj->IsDeleted());
        // Keeps the action from being listed twice in a menu that already has it.
        if (!Menu->actions().contains(miUndo))
            Menu->addAction(miUndo);
    };
    cggValues->SetButtons(gbAdd | gbDel);
    cggValues->SetButtonsMode(gbmOpen);
    const TEditQueryEvent bindingQuery = cggValues->OnEditQuery();
    cggValues->SetOnEditQuery([bindingQuery](TRQGridFrame *Sender, int ACol, int ARow, bool &CanEdit) {
        if (bindingQuery)
            bindingQuery(Sender, ACol, ARow, CanEdit);
        // The blank row has no object for the other columns to write to, so a new value has to
        // begin with its short name.
        if (!Sender->RQObjects(ARow) && ACol != vvcDBName)
            CanEdit = false;
    });
    cggValues->OnCellHint = [this](TRQGridFrame *Sender, int ACol, int ARow, TGridHintInfo &Hint) {
        if (ARow == 0) {
            if (ACol == vvcInclude)
                Hint.HintStr = QStringLiteral("Included by default when new task types are created");
            else if (ACol == vvcInTasks)
                Hint.HintStr = QStringLiteral("Included in, or excluded from, all current task types");
            return;
        }
        const TRQObject *obj = Sender->RQObjects(ARow);
        // The cell's own text is handed over, so the hint describes the state the user sees in the
        // grid.
        if (obj && !obj->IsDeleted() && ACol == vvcInTasks) {
            Hint.HintStr = InTasksHint(*obj, Sender->Cells(ACol, ARow));
            return;
        }
        if (!obj || obj->IsDeleted() || ACol != vvcInclude)
            return;
        Hint.HintStr = Value(*obj).AllErrands() ? QStringLiteral("This value will be included in new task types.")
                                                : QStringLiteral("This value will not be included in new taskt types.");
    };
}

void TValueSetFrm::UndoDelete()
{
    const int row = cggValues->Row();
    TRQObject *obj = row >= TRQGridFrame::FixedRows() ? cggValues->RQObjects(row) : nullptr;
    // The shortcut can arrive on any row, and the menu sets the action's enabled state only when
    // it pops up, so the deleted mark is tested again here.
    if (!obj || !obj->IsDeleted())
        return;
    // Undeleted, keeping a change made before.
    obj->SetNew();
    FValuesBinding->RefreshRow(row);
    // The value counts as live again, so the number in the set's row goes up by one.
    if (TValueSet *set = CurrentSet())
        FSetsBinding->RefreshObject(set);
    cggValues->InvalidateBtns();
}

// Null when the current row lies above the first data row; callers have to test for it.
TValueSet *TValueSetFrm::CurrentSet() const
{
    const int row = cggSets->Row();
    return row >= TRQGridFrame::FixedRows() ? static_cast<TValueSet *>(cggSets->RQObjects(row)) : nullptr;
}

QString TValueSetFrm::NameForKey(const TValueSet &Set, const QString &Key, const TRQObject *Skip)
{
    // Case is ignored, and Skip leaves out the value that is being named.
    const auto taken = [&Set, Skip](const QString &Name) {
        for (int i = 0; i < Set.Count(); ++i)
            if (Set.GetItem(i) != Skip && Set.GetItem(i)->GuiName().compare(Name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    if (!taken(Key))
        return Key;
    // With "red" and "red_1" taken the result is "red_2". The loop ends because a set with a
    // finite number of values can block only as many candidates.
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("%1_%2").arg(Key).arg(n);
        if (!taken(name))
            return name;
    }
}

QString TValueSetFrm::InTasksText(const TRQObject &Obj) const
{
    // Each active exclusion takes one task type away: 5 task types and 2 exclusions give "Some
    // (3)". An area without task types reads as "All", and n at or above t reads as "None", so the
    // number shown is at least 1.
    const int n = Value(Obj).Limitations().ActiveCount();
    const int t = FTasks->Count();
    if (n == 0 || t == 0)
        return QStringLiteral("All");
    if (t > 0 && n >= t)
        return QStringLiteral("None");
    return QStringLiteral("Some (%1)").arg(t - n);
}

void TValueSetFrm::LoadArea()
{
    // The views, FShownSet and FLive let go of the old objects first, because the loading below
    // replaces the values and task types they point to.
    cggValues->HideEditor();
    cggValues->Clear();
    FValuesBinding->SetList(nullptr);
    FShownSet = nullptr;
    FLive.clear();
    // Read before FillTasks empties cbTask, so the same task type can be chosen again if the new
    // area has it.
    const QString chosenTask = CurrentTaskId();
    slfInTask->Clear();
    FTasks->FreeObjects();
    auto *area = AreaFilter->OrgArea();
    if (area)
        FTasks->LoadFromDB(area);
    FillTasks(chosenTask);
    FSets->UpdateFromDB(area);
    // Exclusions belong to values, so the values are read first.
    if (area)
        FSets->UpdateExceptionsFromDB();
    cggSets->BeginUpdate();
    FSetsBinding->SetList(FSets.get());
    FSetsBinding->Fill();
    cggSets->EndUpdate();
    FitFilledColumns(cggSets, FormData() != nullptr);
    // Called outright, so that cggValues is filled even if refilling cggSets brings no selection
    // event.
    ShowSet();
}

void TValueSetFrm::KeepValueOrder()
{
    // By the time this queued call runs, another set may be chosen or an editor open. Refilling
    // the grid would disturb the typing, so the call is given up; the next change queues a new
    // one.
    if (!FShownSet || FShownSet != CurrentSet() || cggValues->CurrentEditor())
        return;
    TRQObjectList &values = FShownSet->Values();
    values.Sort();
    // Rows are compared with the sorted list to avoid a needless refill. If "b" was typed below
    // "a" and "c", the rows read a, c, b against a, b, c: the second row differs and the grid is
    // filled again.
    int row = TRQGridFrame::FixedRows();
    bool inOrder = true;
    for (int i = 0; i < values.Count() && inOrder; ++i, ++row)
        inOrder = row < cggValues->RowCount() && cggValues->RQObjects(row) == values.GetRQObject(i);
    if (inOrder)
        return;
    const int col = cggValues->Col();
    // The cursor is remembered by object, since the row number changes with the order. On the
    // blank row there is no object, and the cursor is not moved.
    const TRQObject *current = cggValues->RQObject();
    cggValues->BeginUpdate();
    FValuesBinding->Fill();
    cggValues->EndUpdate();
    const int at = current ? cggValues->RowOf(current) : -1;
    if (at >= TRQGridFrame::FixedRows())
        cggValues->GoToCell(col, at);
}

void TValueSetFrm::ShowSet()
{
    // The editor is closed while the object of its row is still in the grid.
    cggValues->HideEditor();
    FShownSet = CurrentSet();
    cggValues->BeginUpdate();
    cggValues->Clear();
    FValuesBinding->SetList(FShownSet ? &FShownSet->Values() : nullptr);
    if (FShownSet)
        FValuesBinding->Fill(true);
    cggValues->EndUpdate(true);
    FitFilledColumns(cggValues, FormData() != nullptr);
    // Comes last because it reads FShownSet, and it keeps the second tab in step with the chosen
    // set.
    ShowTaskLists();
}

// Covers every set of the area, so edits made before another key was chosen count too.
bool TValueSetFrm::Modified() const
{
    return !FSets->IsSaved();
}

// Hands all sets over in one call and reports a failure in a message. FLive is emptied in either
// case, as it may point to values the save has dropped and stored exclusions are now the current
// ones.
bool TValueSetFrm::Save()
{
    bool saved = true;
    try {
        FSets->SaveAll2DB(true);
    } catch (const ERQException &e) {
        saved = false;
        RunMessageBox(QMessageBox::Critical, QStringLiteral("The change could not be saved because: %1").arg(e.Message()),
                      QMessageBox::Ok, QMessageBox::Ok);
    }
    // Saved sets have dropped their deleted values: the rows are built again.
    FLive.clear();
    FSetsBinding->Refresh();
    ShowSet();
    return saved;
}

bool TValueSetFrm::LeaveChanges(bool ClosingWithOk)
{
    // Text still in the cell editor is taken in first; otherwise it would be missed by Modified
    // and lost.
    cggValues->CommitEditor();
    if (!Modified())
        return true;
    // OK goes straight to saving. Otherwise Cancel stays, Yes drops the changes, and No goes on to
    // the confirmation and the save below.
    if (!ClosingWithOk) {
        const auto answer =
            RunMessageBox(QMessageBox::Question, QStringLiteral("Discard all unsaved changes?"),
                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel)
            return false;
        if (answer == QMessageBox::Yes) {
            // The changes are dropped: the next area is read from the server anyway.
            cggValues->HideEditor();
            cggValues->Clear();
            FValuesBinding->SetList(nullptr);
            slfInTask->Clear();
            FShownSet = nullptr;
            FLive.clear();
            // The views were emptied first because ClearValues takes their objects away. Marking
            // each set saved makes Modified false, so the same changes are not asked about again.
            for (int i = 0; i < FSets->Count(); ++i) {
                FSets->GetItem(i)->ClearValues();
                FSets->GetItem(i)->SetSaved();
            }
            return true;
        }
    }
    const TLeaveCounts counts = LeaveCounts();
    const QString text = LeaveText(counts);
    if (!text.isEmpty() &&
        RunMessageBox(QMessageBox::Question, QStringLiteral("Saving will (also) %1.\r\nPlease confirm.").arg(text),
                      QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) != QMessageBox::Ok)
        return false;
    // The stepwise save handles events while it runs, so a second click on either button could
    // start another save or close the window halfway.
    btnOK->setEnabled(false);
    btnCancel->setEnabled(false);
    // No or one exclusion change is saved in a single call; from two on, values are saved one by
    // one with a progress bar. LeaveText gives its warning from the same limit.
    const bool saved = counts.Operations < 2 ? Save() : SaveValueByValue(counts.Values);
    btnOK->setEnabled(true);
    btnCancel->setEnabled(true);
    pbProgress->hide();
    return saved;
}

TValueSetFrm::TLeaveCounts TValueSetFrm::LeaveCounts() const
{
    TLeaveCounts c;
    const int t = FTasks->Count();
    for (int s = 0; s < FSets->Count(); ++s) {
        const TValueSet *set = FSets->GetItem(s);
        if (set->IsSaved())
            continue;
        // Unchanged values are included, because SaveValueByValue also advances one step for each
        // of them.
        c.Values += set->Count();
        for (int i = 0; i < set->Count(); ++i) {
            const TValueSetValue &v = *set->GetItem(i);
            if (!ExclusionsChanged(v))
                continue;
            c.Operations += UnsavedExclusions(v);
            // With 4 task types, a value whose last exclusion was taken away counts as included,
            // and one that now has 4 counts as excluded. One with 2 adds only to Operations.
            // Values whose exclusions did not change are not counted here.
            const int n = v.Limitations().ActiveCount();
            if (n == 0)
                ++c.Included;
            else if (t > 0 && n >= t)
                ++c.Excluded;
        }
    }
    return c;
}

QString TValueSetFrm::LeaveText(const TLeaveCounts &Counts)
{
    QString text;
    if (Counts.Included > 0)
        text = QStringLiteral("include %1 value set value(s) in all task types").arg(Counts.Included);
    // The parts are joined as they come: 2 included and 1 excluded give "include 2 ... and exclude
    // 1 ...", and with only one of them the "and" is left out.
    if (Counts.Excluded > 0) {
        const QString part = QStringLiteral("exclude %1 value set value(s) from all task types").arg(Counts.Excluded);
        text = text.isEmpty() ? part : text + QStringLiteral(" ") + QStringLiteral("and") + QStringLiteral(" ") + part;
    }
    if (Counts.Operations > 1) {
        const QString part =
            QStringLiteral("The changes require a fair amount of database operations (%1). This may take a while")
                .arg(Counts.Operations);
        text = text.isEmpty() ? part : text + QStringLiteral(".\r\n") + part;
    }
    return text;
}

bool TValueSetFrm::SaveValueByValue(int Steps)
{
    // A range of 0 to 0 would turn the bar into a busy indicator, so the maximum is at least 1.
    pbProgress->setRange(0, std::max(1, Steps));
    pbProgress->setValue(0);
    pbProgress->show();
    int step = 0;
    bool saved = true;
    // The values whose delete went through leave their sets, also when a later value fails.
    std::vector<std::pair<TValueSet *, TValueSetValue *>> gone;
    try {
        for (int s = 0; s < FSets->Count(); ++s) {
            TValueSet *set = FSets->GetItem(s);
            if (set->IsSaved())
                continue;
            for (int i = 0; i < set->Count(); ++i) {
                TValueSetValue *v = set->GetItem(i);
                // Noted before the save, since the value's state changes with it.
                const bool deleting = v->IsDeleted();
                if (!v->IsSaved())
                    v->SaveToDB(true);
                // Taking the value out here would shift the indexes of this loop and free an
                // object cggValues may still show, so it waits until the views are empty.
                if (deleting)
                    gone.emplace_back(set, v);
                pbProgress->setValue(++step);
                if (OnSaveStep)
                    OnSaveStep(step);
                // Lets the bar repaint during the long loop. Other waiting events are handled as
                // well, which is why LeaveChanges disables OK and Cancel beforehand.
                QCoreApplication::processEvents();
            }
        }
    } catch (const ERQException &e) {
        saved = false;
        RunMessageBox(QMessageBox::Critical, QStringLiteral("The change could not be saved because: %1").arg(e.Message()),
                      QMessageBox::Ok, QMessageBox::Ok);
    }
    // Reached after a failure too. Everything that shows values is emptied before the deleted ones
    // are freed below.
    cggValues->HideEditor();
    cggValues->Clear();
    FValuesBinding->SetList(nullptr);
    FShownSet = nullptr;
    slfInTask->Clear();
    // The set owns its values: taking one out frees it.
    for (auto &[set, v] : gone)
        set->Values().Remove(v);
    // The values were saved one by one, so each set's own state has to follow. After a failure, a
    // set with any unsaved value stays changed and is tried again at the next save; a set left
    // without values counts as saved.
    for (int s = 0; s < FSets->Count(); ++s) {
        TValueSet *set = FSets->GetItem(s);
        bool all = true;
        for (int i = 0; i < set->Count() && all; ++i)
            all = set->GetItem(i)->IsSaved();
        if (all && !set->IsSaved())
            set->SetSaved();
    }
    FLive.clear();
    FSetsBinding->Refresh();
    ShowSet();
    return saved;
}

// --- In tasks ---

QString TValueSetFrm::StoredInTasksText(const TRQObject &Obj) const
{
    // Exclusions added since loading are left out: with 4 task types, one stored and one new
    // exclusion give "Some (3)" here and "Some (2)" in InTasksText.
    const int n = CountStoredObjects(Value(Obj).Limitations());
    const int t = FTasks->Count();
    if (n == 0 || t == 0)
        return StateAll;
    if (t > 0 && n >= t)
        return StateNone;
    return QStringLiteral("Some (%1)").arg(t - n);
}

QString TValueSetFrm::InTasksCell(const TRQObject &Obj) const
{
    // The set is searched by address, so it must be emptied whenever values are freed; a new value
    // at an old address would otherwise be taken for a live one.
    return FLive.contains(&Obj) ? InTasksText(Obj) : StoredInTasksText(Obj);
}

QString TValueSetFrm::InTasksHint(const TRQObject &Obj, const QString &CellText) const
{
    if (CellText == StateAll)
        return QStringLiteral("This value is included in all task types");
    if (CellText == StateNone)
        return QStringLiteral("This value is excluded from all task types");
    QStringList names;
    int more = 0;
    for (int i = 0; i < FTasks->Count(); ++i) {
        const TTask *task = FTasks->GetItem(i);
        if (Value(Obj).GetExcluded(task->DBName()))
            continue;
        // At most 7 names are listed; with 10 included task types the hint ends in "... 3 more
        // ...".
        if (names.size() < 7)
            names << task->DisplayText();
        else
            ++more;
    }
    QString hint = QStringLiteral("This value is included in some task types") + QStringLiteral(":") +
                   QStringLiteral("\n") + names.join(QStringLiteral("\n"));
    if (more > 0)
        hint += QStringLiteral("\n") + QStringLiteral("... %1 more ...").arg(more);
    return hint;
}

QStringList TValueSetFrm::StateEntries(const TRQObject &Obj) const
{
    QStringList entries{StateAll, StateNone};
    // The stored state is always among the entries, so the user can return to it. With "Some (3)"
    // stored and "Some (2)" live, four entries are offered; equal texts are not repeated.
    const QString stored = StoredInTasksText(Obj);
    if (!entries.contains(stored))
        entries << stored;
    const QString current = InTasksCell(Obj);
    if (!entries.contains(current))
        entries << current;
    return entries;
}

void TValueSetFrm::ApplyState(TRQObject &Obj, const QString &Entry)
{
    TValueSetValue &v = Value(Obj);
    // Kept to see whether this edit turns the set from saved to changed or back; only then does
    // its row need a refresh.
    const bool wasSaved = v.ValueSet() && v.ValueSet()->IsSaved();
    if (Entry == StateAll || Entry == StateNone) {
        // Runs through every task type of the area: "None" excludes the value from each, "All"
        // lifts each exclusion. The number in a "Some" entry is not read.
        for (int i = 0; i < FTasks->Count(); ++i)
            v.SetExcluded(FTasks->GetItem(i)->DBName(), Entry == StateNone);
    } else {
        // The unsaved exclusion changes of the value are taken back.
        RevertObjectList(v.Limitations());
    }
    // From now on the cell shows the exclusions as edited, not as stored.
    FLive.insert(&Obj);
    Touched();
    if (v.ValueSet() && wasSaved != v.ValueSet()->IsSaved())
        FSetsBinding->RefreshObject(v.ValueSet());
}

void TValueSetFrm::Touched()
{
    FChangedSinceTab = true;
}

// --- Per task type ---

void TValueSetFrm::SetUpTasks()
{
    auto *layout = new QVBoxLayout(tsTasks);
    auto *row = new QHBoxLayout;
    lblTask = new QLabel(QStringLiteral("Task type"), tsTasks);
    lblTask->setObjectName(QStringLiteral("lblTask"));
    cbTask = new QComboBox(tsTasks);
    cbTask->setObjectName(QStringLiteral("cbTask"));
    lblTask->setBuddy(cbTask);
    row->addWidget(lblTask);
    row->addWidget(cbTask, 1);
    layout->addLayout(row);
    slfInTask = new TSelListFrame(tsTasks);
    slfInTask->setObjectName(QStringLiteral("slfInTask"));
    slfInTask->SetNoTracking(true);
    // Available stands for excluded and Selected for included; ShowTaskLists and TaskListsMoved
    // both rely on this assignment.
    slfInTask->lblAvailable->setText(QStringLiteral("Excluded values"));
    slfInTask->lblSelected->setText(QStringLiteral("Included values"));
    layout->addWidget(slfInTask, 1);
    connect(cbTask, &QComboBox::currentIndexChanged, this, [this] { ShowTaskLists(); });
    slfInTask->OnChange = [this](QObject *) { TaskListsMoved(); };
}

void TValueSetFrm::FillTasks(const QString &ChosenId)
{
    // Clearing and filling the box changes its index, which would run ShowTaskLists on a
    // half-filled box.
    const QSignalBlocker block(cbTask);
    cbTask->clear();
    for (int i = 0; i < FTasks->Count(); ++i)
        cbTask->addItem(FTasks->GetItem(i)->DisplayText(), FTasks->GetItem(i)->DBName());
    // Each entry carries the task type's DBName, the same key SetExcluded takes. If the earlier
    // choice is gone, the first entry is chosen, or none in an empty box.
    const int chosen = cbTask->findData(ChosenId);
    cbTask->setCurrentIndex(chosen >= 0 ? chosen : (cbTask->count() > 0 ? 0 : -1));
}

QString TValueSetFrm::CurrentTaskId() const
{
    return cbTask && cbTask->currentIndex() >= 0 ? cbTask->currentData().toString() : QString();
}

void TValueSetFrm::ShowTaskLists()
{
    TRQObjectList excluded, included;
    if (TValueSet *set = FShownSet) {
        const QString task = CurrentTaskId();
        for (int i = 0; i < set->Count(); ++i) {
            TValueSetValue *v = set->GetItem(i);
            if (v->IsDeleted())
                continue;
            // Without a task type all live values go to the excluded side.
            if (!task.isEmpty() && !v->GetExcluded(task))
                included.Add(v);
            else
                excluded.Add(v);
        }
    }
    slfInTask->Load(&excluded, &included);
    // The two lists only borrow the values, which belong to the set, so they are emptied before
    // they go out of scope.
    excluded.Clear();
    included.Clear();
}

void TValueSetFrm::TaskListsMoved()
{
    const QString task = CurrentTaskId();
    // Without a task type there is nothing to exclude from, so a move changes no value.
    if (task.isEmpty())
        return;
    const bool wasSaved = FShownSet && FShownSet->IsSaved();
    // Both lists are written in full, not just the moved values; for the others this repeats the
    // state they already had.
    for (TRQObject *o : slfInTask->SelectedObjects()) {
        Value(*o).SetExcluded(task, false);
        FLive.insert(o);
    }
    for (TRQObject *o : slfInTask->AvailableObjects()) {
        Value(*o).SetExcluded(task, true);
        FLive.insert(o);
    }
    Touched();
    if (FShownSet && wasSaved != FShownSet->IsSaved())
        FSetsBinding->RefreshObject(FShownSet);
}

void TValueSetFrm::TabChanged()
{
    // A value's cell still being typed when the tab is chosen is taken in first: the tab shows it.
    cggValues->CommitEditor();
    // Tested after the commit, because taking in the cell can itself set the flag. With no change
    // since the last switch, the rows are left as they are.
    if (!FChangedSinceTab)
        return;
    FChangedSinceTab = false;
    if (pcTabs->currentWidget() == tsBase) {
        // Returning to the base tab makes every value of the shown set live, so its "In tasks"
        // cell reflects the moves made in the lists.
        if (FShownSet)
            for (int i = 0; i < FShownSet->Count(); ++i)
                FLive.insert(FShownSet->GetItem(i));
        FValuesBinding->Refresh();
    } else {
        ShowTaskLists();
    }
}

void TValueSetFrm::done(int Result)
{
    // With OK the button handler has already saved, so only other ways of closing are asked about
    // here. Returning without the base call keeps the window open.
    if (Result != ModalResultOk && !LeaveChanges(false))
        return;
    cggValues->HideEditor();
    TStandardForm::done(Result);
}
