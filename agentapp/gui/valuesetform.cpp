#include "valuesetform.h"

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

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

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
    int n = 0;
    for (int i = 0; i < Set.Count(); ++i)
        if (!Set.GetItem(i)->IsDeleted())
            ++n;
    return n;
}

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
    sptValues->setStretchFactor(1, 2);
    SetUpSets();
    SetUpValues();

    AreaFilter->OnAreaChanging = [this](QObject *, bool, bool &Allow, TRQObject *) { Allow = LeaveChanges(false); };
    AreaFilter->OnAreaChange = [this](QObject *, bool) { LoadArea(); };
    SetClickHandler(btnOK, [this] {
        if (!LeaveChanges(true))
            SetModalResult(0);
    });
    LoadArea();
    resize(900, 480);
}

TValueSetFrm::~TValueSetFrm()
{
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
    FSetsBinding->SetColumns({key, values});
    cggSets->SetButtons(0);
    cggSets->SetButtonsMode(gbmNone);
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
    FValuesBinding->CreateObject = [this]() -> TRQObject * {
        TValueSet *set = CurrentSet();
        return set ? new TValueSetValue(QString(), true, set, QString()) : nullptr;
    };
    // The set owns its values: the list frees what the binding takes out.
    FValuesBinding->FreeObject = [](TRQObject *) {};
    FValuesBinding->OnChanged = [this] {
        if (TValueSet *set = CurrentSet())
            FSetsBinding->RefreshObject(set);
    };

    const auto notDeleted = [](const TRQObject &o) { return !o.IsDeleted(); };
    TEditorColumn dbName = DBNameColumn(QStringLiteral("Short name"));
    dbName.Editor = edtDBName;
    dbName.Required = true;
    dbName.Elastic = 1;
    dbName.CanEdit = [](const TRQObject &o) { return o.IsNew() && !o.IsDeleted(); };
    dbName.Rule = [this](const TRQObject &o, const QString &v, QString &Err) {
        if (!TValueSetValue::ValidDBName(v, Err)) {
            if (Err.isEmpty())
                Err = QStringLiteral("Invalid value for Short name");
            return false;
        }
        if (const TValueSet *set = CurrentSet())
            for (int i = 0; i < set->Count(); ++i)
                if (set->GetItem(i) != &o && set->GetItem(i)->DBName().compare(v, Qt::CaseInsensitive) == 0) {
                    Err = QStringLiteral("The short name already exists.");
                    return false;
                }
        return true;
    };
    const auto writeKey = dbName.Write;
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
    TEditorColumn inTasks =
        ReadOnlyColumn(QStringLiteral("In tasks"), [this](const TRQObject &o) { return InTasksText(o); });
    FValuesBinding->SetColumns({dbName, guiName, include, inTasks});
    miUndo = new QAction(QStringLiteral("Undo delete"), cggValues);
    miUndo->setObjectName(QStringLiteral("miUndo"));
    miUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    miUndo->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    cggValues->addAction(miUndo);
    connect(miUndo, &QAction::triggered, this, [this] { UndoDelete(); });
    cggValues->OnMenuPopup = [this](QMenu *Menu) {
        const TRQObject *obj = cggValues->Row() >= TRQGridFrame::FixedRows() ? cggValues->RQObjects(cggValues->Row())
                                                                             : nullptr;
        miUndo->setEnabled(obj && obj->IsDeleted());
        if (!Menu->actions().contains(miUndo))
            Menu->addAction(miUndo);
    };
    cggValues->SetButtons(gbAdd | gbDel);
    cggValues->SetButtonsMode(gbmOpen);
    const TEditQueryEvent bindingQuery = cggValues->OnEditQuery();
    cggValues->SetOnEditQuery([bindingQuery](TRQGridFrame *Sender, int ACol, int ARow, bool &CanEdit) {
        if (bindingQuery)
            bindingQuery(Sender, ACol, ARow, CanEdit);
        if (!Sender->RQObjects(ARow) && ACol != vvcDBName)
            CanEdit = false;
    });
    cggValues->OnCellHint = [](TRQGridFrame *Sender, int ACol, int ARow, TGridHintInfo &Hint) {
        if (ARow == 0) {
            if (ACol == vvcInclude)
                Hint.HintStr = QStringLiteral("Included by default when new task types are created");
            else if (ACol == vvcInTasks)
                Hint.HintStr = QStringLiteral("Included in, or excluded from, all current task types");
            return;
        }
        const TRQObject *obj = Sender->RQObjects(ARow);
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
    if (!obj || !obj->IsDeleted())
        return;
    // Undeleted, keeping a change made before.
    obj->SetNew();
    FValuesBinding->RefreshRow(row);
    if (TValueSet *set = CurrentSet())
        FSetsBinding->RefreshObject(set);
    cggValues->InvalidateBtns();
}

TValueSet *TValueSetFrm::CurrentSet() const
{
    const int row = cggSets->Row();
    return row >= TRQGridFrame::FixedRows() ? static_cast<TValueSet *>(cggSets->RQObjects(row)) : nullptr;
}

QString TValueSetFrm::NameForKey(const TValueSet &Set, const QString &Key, const TRQObject *Skip)
{
    const auto taken = [&Set, Skip](const QString &Name) {
        for (int i = 0; i < Set.Count(); ++i)
            if (Set.GetItem(i) != Skip && Set.GetItem(i)->GuiName().compare(Name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    if (!taken(Key))
        return Key;
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("%1_%2").arg(Key).arg(n);
        if (!taken(name))
            return name;
    }
}

QString TValueSetFrm::InTasksText(const TRQObject &Obj) const
{
    const int n = Value(Obj).Limitations().ActiveCount();
    const int t = FTasks->Count();
    if (n == 0)
        return QStringLiteral("All");
    if (t > 0 && n >= t)
        return QStringLiteral("None");
    return QStringLiteral("Some (%1)").arg(t - n);
}

void TValueSetFrm::LoadArea()
{
    cggValues->HideEditor();
    cggValues->Clear();
    FValuesBinding->SetList(nullptr);
    FShownSet = nullptr;
    FTasks->FreeObjects();
    auto *area = AreaFilter->OrgArea();
    if (area)
        FTasks->LoadFromDB(area);
    FSets->UpdateFromDB(area);
    if (area)
        FSets->UpdateExceptionsFromDB();
    cggSets->BeginUpdate();
    FSetsBinding->SetList(FSets.get());
    FSetsBinding->Fill();
    cggSets->EndUpdate();
    if (!FormData())
        cggSets->FitColumns(true, true);
    ShowSet();
}

void TValueSetFrm::ShowSet()
{
    cggValues->HideEditor();
    FShownSet = CurrentSet();
    cggValues->BeginUpdate();
    cggValues->Clear();
    FValuesBinding->SetList(FShownSet ? &FShownSet->Values() : nullptr);
    if (FShownSet)
        FValuesBinding->Fill(true);
    cggValues->EndUpdate(true);
    if (!FormData())
        cggValues->FitColumns(true, true);
}

bool TValueSetFrm::Modified() const
{
    return !FSets->IsSaved();
}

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
    FSetsBinding->Refresh();
    ShowSet();
    return saved;
}

bool TValueSetFrm::LeaveChanges(bool ClosingWithOk)
{
    cggValues->CommitEditor();
    if (!Modified())
        return true;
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
            FShownSet = nullptr;
            for (int i = 0; i < FSets->Count(); ++i) {
                FSets->GetItem(i)->ClearValues();
                FSets->GetItem(i)->SetSaved();
            }
            return true;
        }
    }
    return Save();
}

void TValueSetFrm::done(int Result)
{
    if (Result != ModalResultOk && !LeaveChanges(false))
        return;
    cggValues->HideEditor();
    TStandardForm::done(Result);
}
