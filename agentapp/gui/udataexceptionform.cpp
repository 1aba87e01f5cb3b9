/*
 * Edits, for one organisation area and one contact type at a time, the names that contact data
 * keys have in clients. FList holds the entries loaded for that pair and FRowed those with a grid
 * row; the rest are offered in the two combo boxes of the grid's blank row. Choosing one there
 * gives it a row through ChooseEntry, and RowGone takes the row away and offers the key again. A
 * change of area or type asks AskSave first, and LoadEntries then rebuilds list, grid and combo
 * boxes together.
 */
#include "udataexceptionform.h"
#include "agentapp/gui/gridsteps.h"

#include "agentapp/gui/savechanges.h"
#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "model/contactsourcetype.h"
#include "model/orgarea.h"
#include "model/udatasubset.h"
#include "shell/core/modalresult.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The cast is unchecked, so Obj has to be an entry of FList, directly or by way of a grid row.
TUdataGuiException *Entry(TRQObject *Obj)
{
    return static_cast<TUdataGuiException *>(Obj);
}

} // namespace

// The type combo box is filled and preset before its signal is connected, so the preset loads
// nothing. The first load is the LoadEntries call at the end, which needs the binding made by
// SetUpGrid.
TUdataExceptionFrm::TUdataExceptionFrm(QWidget *Owner)
    : TStandardForm(Owner), FList(std::make_unique<TUdataExceptionList>())
{
    setObjectName(QStringLiteral("UdataExceptionFrm"));
    setWindowTitle(QStringLiteral("Contact data, &exception names").remove(QLatin1Char('&')));

    auto *layout = new QVBoxLayout(pnlMain);
    AreaFilter = new TAreaFilterFrame(pnlMain, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetOnlyOrg(true);
    layout->addWidget(AreaFilter);
    auto *typeRow = new QHBoxLayout;
    auto *lblType = new QLabel(QStringLiteral("Contact type"), pnlMain);
    cbContactSourceType = new QComboBox(pnlMain);
    cbContactSourceType->setObjectName(QStringLiteral("cbContactSourceType"));
    lblType->setBuddy(cbContactSourceType);
    typeRow->addWidget(lblType);
    typeRow->addWidget(cbContactSourceType, 1);
    layout->addLayout(typeRow);
    {
        // FTypeKeys runs parallel to the combo items: the key at index i belongs to item i, so
        // both must be filled in the same order.
        const TContactTypeList types;
        for (int i = 0; i < types.Count(); ++i) {
            cbContactSourceType->addItem(types.GetRQObject(i)->GetDisplayText());
            FTypeKeys << types.GetRQObject(i)->DBName();
        }
    }
    // Without such an item findText gives -1; then no type is current and LoadEntries leaves the
    // list empty.
    cbContactSourceType->setCurrentIndex(cbContactSourceType->findText(QStringLiteral("IVR calls")));
    FShownType = cbContactSourceType->currentIndex();
    cggExceptions = new TRQGridFrame(pnlMain);
    cggExceptions->setObjectName(QStringLiteral("cggExceptions"));
    layout->addWidget(cggExceptions, 1);
    btnDelete = new QPushButton(QStringLiteral("Delete"), pnlMain);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnDelete);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    SetUpGrid();

    AreaFilter->OnAreaChanging = [this](QObject *, bool, bool &Allow, TRQObject *) { Allow = AskSave(); };
    AreaFilter->OnAreaChange = [this](QObject *, bool) { LoadEntries(); };
    // The combo box has already moved on when this runs, so FShownType keeps the type whose
    // entries are loaded. With type 2 loaded and 5 picked, a refusal by AskSave puts index 2 back;
    // signals are blocked so that this does not come round again.
    connect(cbContactSourceType, &QComboBox::currentIndexChanged, this, [this](int Index) {
        if (Index == FShownType)
            return;
        if (!AskSave()) {
            const QSignalBlocker block(cbContactSourceType);
            cbContactSourceType->setCurrentIndex(FShownType);
            return;
        }
        FShownType = Index;
        LoadEntries();
    });
    connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteCurrent(); });
    SetClickHandler(btnOK, [this] {
        // Text still in an open editor must reach its entry before Modified is asked, or it would
        // not count as a change.
        cggExceptions->CommitEditor();
        if (!Modified())
            return;
        // A key chosen without its name in clients is shown and opened, and nothing is saved.
        if (!FBinding->RowsValid()) {
            SetModalResult(0);
            return;
        }
        QString error;
        if (Save(error))
            return;
        const auto answer = RunMessageBox(QMessageBox::Critical, SaveFailedText(error),
                                          QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
        // Ok gives the same result 0 as an incomplete row above; Cancel turns the click on OK into
        // a cancel of the window.
        if (answer == QMessageBox::Ok)
            SetModalResult(0);
        else
            SetModalResult(ModalResultCancel);
    });
    LoadEntries();
    resize(720, 420);
}

// FList is destroyed before the child widgets, so the grid and the binding have to let go of its
// entries first.
TUdataExceptionFrm::~TUdataExceptionFrm()
{
    cggExceptions->HideEditor();
    cggExceptions->Clear();
    FBinding->SetList(nullptr);
}

// The binding has to exist before its edit handlers are read below: the new handlers wrap them and
// add the rules of the blank row.
void TUdataExceptionFrm::SetUpGrid()
{
    cbDBName = new QComboBox(cggExceptions);
    cbDBName->setObjectName(QStringLiteral("cbDBName"));
    cbDBName->hide();
    cbGuiName = new QComboBox(cggExceptions);
    cbGuiName->setObjectName(QStringLiteral("cbGuiName"));
    cbGuiName->hide();
    edtException = new QLineEdit(cggExceptions);
    edtException->setObjectName(QStringLiteral("edtException"));
    edtException->setMaxLength(32);
    edtException->hide();
    for (QWidget *w : {static_cast<QWidget *>(cbDBName), static_cast<QWidget *>(cbGuiName),
                       static_cast<QWidget *>(edtException)})
        w->installEventFilter(this);

    FBinding = new TListEditor(cggExceptions);
    FBinding->Shows = [this](const TRQObject &o) { return FRowed.contains(&o); };
    TEditorColumn dbName = ReadOnlyColumn(QStringLiteral("Short name"), [](const TRQObject &o) { return o.DBName(); });
    TEditorColumn guiName =
        ReadOnlyColumn(QStringLiteral("Contact data key"), [](const TRQObject &o) { return o.GuiName(); });
    TEditorColumn exception = ValueColumn(QStringLiteral("Name in clients"));
    exception.Editor = edtException;
    // A row marked as deleted takes no new name while it waits for the save.
    exception.CanEdit = [](const TRQObject &o) { return !o.IsDeleted(); };
    // A key chosen in this window needs its name in clients (a stored one cleared deletes its exception).
    exception.RequiredFor = [](const TRQObject &o) { return o.IsNew(); };
    exception.Elastic = 1;
    FBinding->SetColumns({dbName, guiName, exception});
    cggExceptions->SetBlankRow(true);
    cggExceptions->SetButtons(gbDel);

    // The blank row chooses a key; rows with a key take their exception name.
    const TEditQueryEvent bindingQuery = cggExceptions->OnEditQuery();
    // The blank row is the one below the header without an object. Its key columns are opened
    // whatever the binding answered, and its name column stays closed because there is no entry
    // yet to hold a name.
    cggExceptions->SetOnEditQuery([bindingQuery](TRQGridFrame *Sender, int ACol, int ARow, bool &CanEdit) {
        if (bindingQuery)
            bindingQuery(Sender, ACol, ARow, CanEdit);
        if (ARow >= TRQGridFrame::FixedRows() && !Sender->RQObjects(ARow))
            CanEdit = ACol != uecException;
    });
    const TCellEditEvent bindingEditor = cggExceptions->OnEditCell();
    cggExceptions->SetOnEditCell([this, bindingEditor](TRQGridFrame *Sender, int ACol, int ARow, QWidget *&Editor) {
        if (ARow >= TRQGridFrame::FixedRows() && !Sender->RQObjects(ARow) && ACol != uecException) {
            Editor = ACol == uecDBName ? cbDBName : cbGuiName;
            return;
        }
        if (bindingEditor)
            bindingEditor(Sender, ACol, ARow, Editor);
    });
    // Finds the entry behind the text picked in the blank row by exact comparison in the edited
    // column. Entries that have a row are passed over; should two remaining ones share the text,
    // the first in list order is taken.
    cggExceptions->OnEditDone = [this](TRQGridFrame *Sender, int ACol, int ARow, const QString &, const QString &NewVal) {
        if (Sender->RQObjects(ARow) || NewVal.isEmpty() || ACol == uecException)
            return;
        for (int i = 0; i < FList->Count(); ++i) {
            TRQObject *e = FList->GetRQObject(i);
            if (!FRowed.contains(e) && (ACol == uecDBName ? e->DBName() : e->GuiName()) == NewVal) {
                ChooseEntry(Entry(e));
                return;
            }
        }
    };
    // Delete: a chosen entry's row goes, a stored one stays marked until the save.
    cggExceptions->SetOnDel([this](TRQGridFrame *Sender, int ARow, bool Query, TDelAction &Action) {
        TRQObject *obj = Sender->RQObjects(ARow);
        if (!obj || obj->IsDeleted()) {
            Action = daNone;
            return;
        }
        // With Query set only the kind of deletion is answered, daDelete for a new entry and
        // daMark for a stored one, and nothing changes yet.
        if (Query) {
            if (Action == daNone)
                Action = obj->IsNew() ? daDelete : daMark;
            return;
        }
        if (Action == daNone)
            return;
        Sender->HideEditor();
        if (obj->IsNew()) {
            DeleteRow(ARow);
        } else {
            obj->SetDeleted();
            FBinding->RefreshObject(obj);
        }
        // The work is already done here, so the grid is told that no action is left.
        Action = daNone;
        Sender->InvalidateBtns();
    });
}

// Gives an empty string when no type is current, which LoadEntries takes as nothing to load.
QString TUdataExceptionFrm::ContactSourceType() const
{
    const int index = cbContactSourceType->currentIndex();
    return index >= 0 && index < FTypeKeys.size() ? FTypeKeys.at(index) : QString();
}

// Has to run after each change of FRowed, so that a key is offered only while it has no row. The
// two lists are sorted separately, so equal positions need not mean the same entry: entries A/Zeta
// and B/Alpha give A, B in one and Alpha, Zeta in the other. That is why a choice is looked up by
// its text.
void TUdataExceptionFrm::FillCombos()
{
    QStringList keys;
    QStringList names;
    for (int i = 0; i < FList->Count(); ++i) {
        const TRQObject *e = FList->GetRQObject(i);
        if (FRowed.contains(e))
            continue;
        keys << e->DBName();
        names << e->GuiName();
    }
    keys.sort(Qt::CaseInsensitive);
    names.sort(Qt::CaseInsensitive);
    const QSignalBlocker b1(cbDBName);
    const QSignalBlocker b2(cbGuiName);
    cbDBName->clear();
    cbDBName->addItems(keys);
    cbGuiName->clear();
    cbGuiName->addItems(names);
}

// The editor, the grid, the binding and FRowed all refer to entries of FList, so they are emptied
// before FreeObjects. Without an area or a type the list stays empty.
void TUdataExceptionFrm::LoadEntries()
{
    cggExceptions->HideEditor();
    cggExceptions->BeginUpdate();
    cggExceptions->Clear();
    FBinding->SetList(nullptr);
    FRowed.clear();
    FList->FreeObjects();
    if (AreaFilter->OrgArea() && !ContactSourceType().isEmpty()) {
        FList->LoadForOrgArea(AreaFilter->OrgArea(), ContactSourceType());
        // Only entries that already have a name get a row. FRowed must be complete before the
        // binding is filled, because its Shows rule reads this set.
        for (int i = 0; i < FList->Count(); ++i)
            if (!FList->GetRQObject(i)->Value().isEmpty())
                FRowed.insert(FList->GetRQObject(i));
    }
    FBinding->SetList(FList.get());
    FBinding->Fill(true);
    FillCombos();
    cggExceptions->EndUpdate(true);
    FitFilledColumns(cggExceptions, FormData() != nullptr);
}

void TUdataExceptionFrm::ChooseEntry(TUdataGuiException *Chosen)
{
    // A deleted entry only loses its deleted mark; any other becomes new.
    Chosen->SetNew();
    // Comes before AddObject, since Shows turns down an entry that is not in FRowed.
    FRowed.insert(Chosen);
    const int row = FBinding->AddObject(Chosen);
    FillCombos();
    // The cursor goes straight to the name column, because a new entry needs its name before OK
    // will save.
    if (row >= TRQGridFrame::FixedRows())
        cggExceptions->GoToCell(uecException, row);
}

// Takes away the row only: the entry stays in FList, and its key returns to the combo boxes.
void TUdataExceptionFrm::RowGone(TUdataGuiException *Gone)
{
    cggExceptions->DelObject(Gone);
    FRowed.remove(Gone);
    FillCombos();
}

void TUdataExceptionFrm::DeleteCurrent()
{
    DeleteRow(cggExceptions->Row());
}

// Unlike the grid's own delete, which leaves a stored entry's row marked, this removes the row at
// once for stored and new entries alike. The header and the blank row have no entry and are
// ignored.
void TUdataExceptionFrm::DeleteRow(int ARow)
{
    const int row = ARow;
    TRQObject *obj = row >= TRQGridFrame::FixedRows() ? cggExceptions->RQObjects(row) : nullptr;
    if (!obj)
        return;
    cggExceptions->HideEditor();
    // An entry already marked through the grid only loses its row here.
    if (!obj->IsDeleted())
        obj->SetDeleted();
    RowGone(Entry(obj));
    cggExceptions->InvalidateBtns();
}

// Does not look at an open editor, so callers commit it first.
bool TUdataExceptionFrm::Modified() const
{
    return !FList->IsSaved();
}

// Returns true also when there is nothing to save. An ERQException becomes false with its message
// in Error, and the rows are left as they were; other exceptions pass through.
bool TUdataExceptionFrm::Save(QString &Error)
{
    if (!Modified())
        return true;
    // Collected before the save so that the clean-up afterwards does not depend on the marks.
    // Entries that DeleteRow took off the grid are in here too, hence the check of FRowed below.
    QList<TUdataGuiException *> deleted;
    for (int i = 0; i < FList->Count(); ++i)
        if (FList->GetRQObject(i)->IsDeleted())
            deleted << Entry(FList->GetRQObject(i));
    try {
        FList->SaveToDB();
    } catch (const ERQException &e) {
        Error = e.Message();
        return false;
    }
    // The deleted exceptions are gone (the save emptied their texts): choosing the key again starts from
    // the server's state.
    for (TUdataGuiException *e : deleted)
        if (FRowed.contains(e))
            RowGone(e);
    FBinding->Refresh();
    return true;
}

// True means that the caller may replace the loaded entries; on false it has to stay with the
// present area or type.
bool TUdataExceptionFrm::AskSave()
{
    cggExceptions->CommitEditor();
    if (!Modified())
        return true;
    return AskSaveChanges([this](QString &Error) { return Save(Error); });
}

bool TUdataExceptionFrm::eventFilter(QObject *Watched, QEvent *Event)
{
    // Enter and Escape in the three editors go back to the grid; Escape never cancels the window there.
    // The form sees the keys of all its controls: elsewhere Escape closes the window as in any other.
    const bool editor = Watched && (Watched == static_cast<QObject *>(cbDBName) ||
                                    Watched == static_cast<QObject *>(cbGuiName) ||
                                    Watched == static_cast<QObject *>(edtException));
    if (!editor)
        return TStandardForm::eventFilter(Watched, Event);
    if (Event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(Event);
        if (key->modifiers() == Qt::NoModifier &&
            (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            // Escape closes the editor without committing, Enter commits. Returning true keeps the
            // key from the editor and from the form.
            if (key->key() == Qt::Key_Escape)
                cggExceptions->HideEditor();
            else
                cggExceptions->CommitEditor();
            cggExceptions->setFocus();
            return true;
        }
    }
    // Accepting the override makes Qt deliver Escape as an ordinary key press instead of a
    // shortcut, so that it reaches the branch above.
    if (Event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(Event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            Event->accept();
            return false;
        }
    }
    return TStandardForm::eventFilter(Watched, Event);
}
