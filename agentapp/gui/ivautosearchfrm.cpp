/*
 * Edits the automatic search settings of an organisation area in a grid with one row per contact
 * type: a search key, a value key and a type. FFields is both the model and the list bound to the
 * grid, so cell edits go straight into its objects. Load() reads an area and Fill() shows it with
 * OK disabled; later edits run UpdateOk(), which enables OK while no row is incomplete. Save()
 * writes the changed rows one by one and collects the errors. As in any reload or teardown here,
 * the grid and the binding must release the rows before FFields changes.
 */
#include "ivautosearchfrm.h"

#include "agentapp/gui/savechanges.h"
#include "agentapp/interactionview.h"
#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "model/orgarea.h"
#include "shell/core/modalresult.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/errorhandler.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The cast is unchecked and holds only for rows of this grid, which are the contact types in
// FFields. Key and format type objects from the other lists must not be passed.
IVAutomaticSearchU::TUdataContactType *IsType(const TRQObject &Obj)
{
    return static_cast<IVAutomaticSearchU::TUdataContactType *>(const_cast<TRQObject *>(&Obj));
}

// The objects' texts, sorted, as the items of the box, each holding its object's key.
void IsAddSortedItems(QComboBox *Box, const TRQObjectList &List, bool ByName)
{
    std::vector<const TRQObject *> items;
    for (const TRQObject *o : List)
        items.push_back(o);
    const auto text = [ByName](const TRQObject *o) { return ByName ? o->GuiName() : o->DisplayText(); };
    // The stable sort leaves objects with equal texts in list order, so their items do not change
    // places between fills.
    std::stable_sort(items.begin(), items.end(), [&text](const TRQObject *a, const TRQObject *b) {
        return QString::localeAwareCompare(text(a), text(b)) < 0;
    });
    for (const TRQObject *o : items)
        Box->addItem(text(o), o->DBName());
}

// The first object with this text wins; when nothing matches, the result is empty, which the
// callers take as "no key". ByName must be the same as in the IsAddSortedItems() call that filled
// the box, or the texts are not comparable.
QString IsKeyOfText(const TRQObjectList &List, const QString &Text, bool ByName)
{
    for (const TRQObject *o : List)
        if ((ByName ? o->GuiName() : o->DisplayText()) == Text)
            return o->DBName();
    return QString();
}

// Target and value key are only useful as a pair, and the type needs a key, so removing one key
// empties the whole row. This leaves the row blank rather than incomplete.
void IsClearAll(IVAutomaticSearchU::TUdataContactType &Type)
{
    Type.SetTarget(QString());
    Type.SetValueKey(QString());
    Type.SetFormatType(QString());
}

} // namespace

TIVAutomaticSearchFrm::TIVAutomaticSearchFrm(QWidget *Owner)
    : TStandardForm(Owner), FFields(std::make_unique<IVAutomaticSearchU::TUdataFieldList>())
{
    setObjectName(QStringLiteral("IVAutomaticSearchFrm"));
    setWindowTitle(QStringLiteral("Interaction View - Automatic search"));

    auto *layout = new QVBoxLayout(pnlMain);
    AreaFilter = new TAreaFilterFrame(pnlMain, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetOnlyOrg(true);
    layout->addWidget(AreaFilter);
    cggIV = new TRQGridFrame(pnlMain);
    cggIV->setObjectName(QStringLiteral("cggIV"));
    layout->addWidget(cggIV, 1);
    cbIVKey = new QComboBox(cggIV);
    cbIVKey->setObjectName(QStringLiteral("cbIVKey"));
    cbIVValue = new QComboBox(cggIV);
    cbIVValue->setObjectName(QStringLiteral("cbIVValue"));
    cbIVType = new QComboBox(cggIV);
    cbIVType->setObjectName(QStringLiteral("cbIVType"));
    for (QComboBox *c : {cbIVKey, cbIVValue, cbIVType}) {
        c->hide();
        c->installEventFilter(this);
    }

    FBinding = new TListEditor(cggIV);
    FBinding->CanDelete = [](const TRQObject &) { return false; };
    // The rows belong to FFields, so the binding must not delete them.
    FBinding->FreeObject = [](TRQObject *) {};
    const auto editable = [](const TRQObject &o) { return IsType(o)->Editable(); };
    TEditorColumn target;
    target.Caption = QStringLiteral("Interaction key for search");
    target.Text = [this](const TRQObject &o) { return TargetText(*IsType(o)); };
    // Blank or unknown text clears the whole row, not just this cell: a row with target, value and
    // type set ends up with all three empty. The value column works the same way, but looks the
    // text up in the row's own value keys.
    target.Write = [this](TRQObject &o, const QString &Text) {
        const QString key = IsKeyOfText(FFields->SearchableKeys(), Text, false);
        if (key.isEmpty())
            IsClearAll(*IsType(o));
        else
            IsType(o)->SetTarget(key);
    };
    // The item's data is the key itself, so two keys with the same display text are told apart,
    // which the lookup by text cannot do.
    target.WriteItem = [](TRQObject &o, const QVariant &Item) { IsType(o)->SetTarget(Item.toString()); };
    target.CanEdit = editable;
    target.Editor = cbIVKey;
    TEditorColumn value;
    value.Caption = QStringLiteral("Value key for search");
    value.Text = [this](const TRQObject &o) { return ValueText(*IsType(o)); };
    value.Write = [](TRQObject &o, const QString &Text) {
        const QString key = IsKeyOfText(IsType(o)->ValueKeys(), Text, false);
        if (key.isEmpty())
            IsClearAll(*IsType(o));
        else
            IsType(o)->SetValueKey(key);
    };
    value.WriteItem = [](TRQObject &o, const QVariant &Item) { IsType(o)->SetValueKey(Item.toString()); };
    value.CanEdit = editable;
    value.Editor = cbIVValue;
    TEditorColumn format;
    format.Caption = QStringLiteral("Type");
    format.Text = [this](const TRQObject &o) { return FormatText(*IsType(o)); };
    format.Write = [this](TRQObject &o, const QString &Text) {
        IsType(o)->SetFormatType(IsKeyOfText(FFields->FormatTypes(), Text, true));
    };
    // The chosen item's key: types of equal names stay apart.
    format.WriteItem = [](TRQObject &o, const QVariant &Item) { IsType(o)->SetFormatType(Item.toString()); };
    // A row saved without target or value keeps no type: the type waits for a key, so the window never
    // shows a type the server does not keep.
    format.CanEdit = [](const TRQObject &o) {
        const IVAutomaticSearchU::TUdataContactType *t = IsType(o);
        return t->Editable() && (!t->Target().isEmpty() || !t->ValueKey().isEmpty());
    };
    format.Editor = cbIVType;
    format.Elastic = 1;
    FBinding->SetColumns({ReadOnlyColumn(QStringLiteral("Contact type"), [](const TRQObject &o) { return o.DisplayText(); }),
                          target, value, format});
    FBinding->OnChanged = [this] {
        // One edit can change other cells of the row, as when clearing the target also empties
        // value and type, and it can move the missing mark. So the grid is refreshed, not only the
        // edited cell.
        FBinding->Refresh();
        UpdateOk();
    };
    cggIV->SetColumnClick(false);
    // Columns 1 and 2 are missing while only the other one is set.
    const TValueCheckEvent bindingCheck = cggIV->OnValueCheck;
    // The earlier handler is kept and called first, because the assignment replaces it. With a
    // target set and no value key, an incomplete row gets its mark in the value column; with the
    // two swapped, in the target column.
    cggIV->OnValueCheck = [bindingCheck](TRQGridFrame *Sender, int ACol, int ARow, TValueState &State) {
        if (bindingCheck)
            bindingCheck(Sender, ACol, ARow, State);
        const TRQObject *obj = Sender->RQObjects(ARow);
        if (!obj || (ACol != iscTarget && ACol != iscValue))
            return;
        const IVAutomaticSearchU::TUdataContactType *t = IsType(*obj);
        if ((ACol == iscTarget ? t->Target() : t->ValueKey()).isEmpty() && t->Incomplete())
            State = vsMissing;
    };
    // Entering cbIVValue: the row's value keys.
    const TCellEditEvent bindingEditor = cggIV->OnEditCell();
    cggIV->SetOnEditCell([this, bindingEditor](TRQGridFrame *Sender, int ACol, int ARow, QWidget *&Editor) {
        // The earlier handler must run first: Editor is passed by reference and is compared only
        // after that handler had its chance to set it.
        if (bindingEditor)
            bindingEditor(Sender, ACol, ARow, Editor);
        if (Editor != cbIVValue)
            return;
        const QSignalBlocker block(cbIVValue);
        // The value keys differ by contact type, so the shared box is refilled for the row being
        // entered. The blank item stays at index 0, which the Delete handling in eventFilter()
        // relies on.
        cbIVValue->clear();
        cbIVValue->addItem(QString());
        if (TRQObject *obj = Sender->RQObjects(ARow))
            IsAddSortedItems(cbIVValue, IsType(*obj)->ValueKeys(), false);
    });
    cggIV->OnGridKeyDown = [this](TRQGridFrame *, int &Key, Qt::KeyboardModifiers Shift) {
        if (Key == Qt::Key_Delete && Shift == Qt::NoModifier) {
            DeleteCell();
            // Key is a reference, so the caller no longer sees Delete once the cell has been
            // cleared.
            Key = 0;
        }
    };

    AreaFilter->OnAreaChanging = [this](QObject *, bool, bool &Allow, TRQObject *) {
        // The change is always allowed at this point. The commit only makes sure that an edit
        // still in the editor is in the model when OnAreaChange checks Modified().
        cggIV->CommitEditor();
        Allow = true;
    };
    // The question comes once the filter shows the new area; Cancel, or a refused save, keeps the rows of
    // the area shown, and the filter goes back to it.
    AreaFilter->OnAreaChange = [this](QObject *, bool) {
        // OK is disabled after Fill() and while a row is incomplete, so in those states the new
        // area is loaded without a question.
        if (Modified() && btnOK->isEnabled()) {
            const auto answer =
                RunMessageBox(QMessageBox::Question, QStringLiteral("Do you want to save changes?"),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
            bool goOn = answer == QMessageBox::No;
            if (answer == QMessageBox::Yes) {
                QStringList errors;
                goOn = Save(errors);
                for (const QString &e : errors)
                    ShowSaveFailed(e);
            }
            if (!goOn) {
                // FShownArea still names the area of the visible rows, since only Load() changes
                // it and Load() has not run yet.
                AreaFilter->SetOrgArea(FShownArea);
                return;
            }
        }
        Load();
    };
    SetClickHandler(btnOK, [this] {
        cggIV->CommitEditor();
        QStringList errors;
        bool own = true;
        if (Save(errors, &own))
            return;
        for (const QString &e : errors)
            ShowSaveFailed(e);
        // Result 0 keeps the window open after a failed save, so the user can correct the rows. An
        // error other than ERQException sets own to false and cancels the window.
        SetModalResult(own ? 0 : ModalResultCancel);
    });
    Load();
    resize(760, 380);
}

// FFields is destroyed before the base class deletes the child widgets, so the grid and the
// binding must drop their row pointers here.
TIVAutomaticSearchFrm::~TIVAutomaticSearchFrm()
{
    cggIV->HideEditor();
    cggIV->Clear();
    FBinding->SetList(nullptr);
}

QString TIVAutomaticSearchFrm::TargetText(const IVAutomaticSearchU::TUdataContactType &Type) const
{
    if (Type.Target().isEmpty())
        return QString();
    const TRQObject *k = FFields->SearchableKeys().GetByDBName(Type.Target());
    return k ? k->DisplayText() : Type.Target();
}

// Looks in the type's own value keys first, then in the keys of the whole model, and last shows
// the stored name, so a set key never appears as an empty cell. The const_cast is needed because
// ValueKeys() is called on a non-const object.
QString TIVAutomaticSearchFrm::ValueText(const IVAutomaticSearchU::TUdataContactType &Type) const
{
    if (Type.ValueKey().isEmpty())
        return QString();
    const TRQObject *k = const_cast<IVAutomaticSearchU::TUdataContactType &>(Type).ValueKeys().GetByDBName(Type.ValueKey());
    if (!k)
        k = FFields->AllKeys().GetByDBName(Type.ValueKey());
    return k ? k->DisplayText() : Type.ValueKey();
}

QString TIVAutomaticSearchFrm::FormatText(const IVAutomaticSearchU::TUdataContactType &Type) const
{
    if (Type.FormatType().isEmpty())
        return QString();
    const TRQObject *f = FFields->FormatTypes().GetByDBName(Type.FormatType());
    return f ? f->GuiName() : Type.FormatType();
}

// The rows are released first because both the refresh and the replacement of FFields after an
// error can destroy them. FShownArea is set before the attempt, so it matches the filter even when
// loading fails.
void TIVAutomaticSearchFrm::Load()
{
    cggIV->HideEditor();
    cggIV->Clear();
    FBinding->SetList(nullptr);
    FFilled = false;
    FShownArea = AreaFilter->OrgArea();
    try {
        FFields->RefreshFromDB(FShownArea);
    } catch (const ERQException &e) {
        // A failed load leaves an empty grid, no model, and says why.
        FFields = std::make_unique<IVAutomaticSearchU::TUdataFieldList>();
        // Must be set before Fill(), which then binds no list although an area is chosen.
        FLoadFailed = true;
        Fill();
        AdminEventsException(e, QStringLiteral("n/a"), QStringLiteral("TIVAutomaticSearchFrm"));
        return;
    }
    FLoadFailed = false;
    Fill();
}

// The target and type boxes are the same for every row and are filled once here; the value box is
// filled when a cell is entered. Blank items come first so that index 0 means "nothing".
void TIVAutomaticSearchFrm::Fill()
{
    {
        const QSignalBlocker b1(cbIVKey);
        cbIVKey->clear();
        cbIVKey->addItem(QString());
        IsAddSortedItems(cbIVKey, FFields->SearchableKeys(), false);
        const QSignalBlocker b2(cbIVType);
        cbIVType->clear();
        cbIVType->addItem(QString());
        IsAddSortedItems(cbIVType, FFields->FormatTypes(), true);
    }
    cggIV->BeginUpdate();
    FBinding->SetList(AreaFilter->OrgArea() && !FLoadFailed ? FFields.get() : nullptr);
    FBinding->Fill(true);
    cggIV->EndUpdate(true);
    if (!FormData())
        cggIV->FitColumns(true, true);
    FFilled = true;
    // Freshly loaded rows hold nothing to save. An edit through the binding or DeleteCell() turns
    // the button on again by way of UpdateOk().
    btnOK->setEnabled(false);
}

bool TIVAutomaticSearchFrm::Modified() const
{
    return !FFields->IsSaved();
}

int TIVAutomaticSearchFrm::IncompleteRows() const
{
    int n = 0;
    for (int i = 0; i < FFields->Count(); ++i)
        if (FFields->GetItem(i)->Incomplete())
            ++n;
    return n;
}

void TIVAutomaticSearchFrm::UpdateOk()
{
    btnOK->setEnabled(IncompleteRows() == 0);
}

// Delete on a target or value cell empties the whole row, on a type cell only the type; in the
// contact type column nothing changes. The setters are called directly on the object, so redrawing
// the row and updating OK are done here as well.
void TIVAutomaticSearchFrm::DeleteCell()
{
    TRQObject *obj = cggIV->RQObject();
    if (!obj || !IsType(*obj)->Editable())
        return;
    cggIV->HideEditor();
    if (cggIV->Col() == iscTarget || cggIV->Col() == iscValue)
        IsClearAll(*IsType(*obj));
    else if (cggIV->Col() == iscFormat)
        IsType(*obj)->SetFormatType(QString());
    else
        return;
    FBinding->RefreshObject(obj);
    UpdateOk();
}

// A failing row does not stop the others. If the second of three changed rows throws, the third is
// still tried, Errors gets one entry and the result is false. Rows that report themselves saved
// are skipped, so a retry takes up only what is left. Own may be null, as in the call on an area
// change.
bool TIVAutomaticSearchFrm::Save(QStringList &Errors, bool *Own)
{
    bool ok = true;
    for (int i = 0; i < FFields->Count(); ++i) {
        IVAutomaticSearchU::TUdataContactType *type = FFields->GetItem(i);
        if (type->IsSaved())
            continue;
        try {
            type->SaveToDB();
        } catch (const ERQException &e) {
            Errors << e.Message();
            ok = false;
        } catch (const std::exception &e) {
            Errors << QString::fromUtf8(e.what());
            ok = false;
            if (Own)
                *Own = false;
        }
    }
    // Runs after failures too, so the grid shows the state of the rows that did get saved.
    FBinding->Refresh();
    return ok;
}

bool TIVAutomaticSearchFrm::eventFilter(QObject *Watched, QEvent *Event)
{
    auto *box = qobject_cast<QComboBox *>(Watched);
    if (box && Event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(Event);
        if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Delete) {
            // Accepted here, Escape and Delete reach the box as key presses instead of being taken
            // as window shortcuts.
            Event->accept();
            return false;
        }
    }
    if (box && Event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Delete) {
        // Delete selects nothing, so leaving clears.
        box->setCurrentIndex(0);
        // Committing with the blank item selected sends the empty choice through the column's
        // write path. The focus then goes back to the grid, and returning true keeps the box from
        // handling Delete itself.
        cggIV->CommitEditor();
        cggIV->setFocus();
        return true;
    }
    return TStandardForm::eventFilter(Watched, Event);
}
