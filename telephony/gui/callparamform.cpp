/*
 * Edits the call parameters in a grid and, where events were loaded, the parameters belonging to
 * each event in a frame below it. The store owns the data: grid rows, combo items and event lists
 * hold pointers to its objects, so they have to be released before an object is deleted. EditLeft
 * passes each finished cell to a handler that checks it, changes the parameter and rewrites the
 * row from it. A new parameter is led from name to type, contact key and description. Save sends
 * parameters and events when the window is accepted, and a failure keeps it open.
 */
#include "callparamform.h"
#include "telephony/gui/servicenodeedits.h"

#include "base/batchcall.h"
#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "flows/callparam.h"
#include "flows/objectrefs.h"
#include "model/modelsession.h"
#include "model/udata.h"
#include "shell/kit/gridsformdata.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/hintwindow.h"
#include "shell/kit/sellistframe.h"
#include "sntypedtext.h"
#include "telephony/callparamkeys.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString CpNameTaken = QStringLiteral("The name or short name is already in use in the database.");
const QString KeyMismatchHint =
    QStringLiteral("The call parameter data type does not match the data type of the selected contact data key");

// Adds the height of the events panel to the grid layout. Zero means that no height was noted, and
// SetFormData then leaves the splitter alone.
class TCallParamFormData : public TGridsFormData
{
public:
    int EventsHeight = 0;
};

} // namespace

TCallParamForm::TCallParamForm(QWidget *Owner) : TStandardForm(Owner), FStore(std::make_unique<TCallParamStore>())
{
    setObjectName(QStringLiteral("CallParamForm"));
    setWindowTitle(QStringLiteral("Call parameters"));
    SetHelpKeyword(this, QStringLiteral("DlgParams"));
    auto *layout = new QVBoxLayout(pnlMain);
    layout->setContentsMargins(0, 0, 0, 0);
    splOrder = new QSplitter(Qt::Vertical, pnlMain);
    splOrder->setObjectName(QStringLiteral("splOrder"));
    layout->addWidget(splOrder);
    rqgParams = new TRQGridFrame(splOrder);
    rqgParams->SetShowObjectState(true);
    rqgParams->setObjectName(QStringLiteral("rqgParams"));

    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    cbType = new QComboBox(this);
    cbType->setObjectName(QStringLiteral("cbType"));
    cbUData = new QComboBox(this);
    cbUData->setObjectName(QStringLiteral("cbUData"));
    edtDescr = new QLineEdit(this);
    edtDescr->setObjectName(QStringLiteral("edtDescr"));
    edtDescr->setMaxLength(1000);
    for (QWidget *w : std::initializer_list<QWidget *>{edtName, cbType, cbUData, edtDescr})
        w->hide();
    KeepSnTypedChars(edtName, SnNameChars(), [this] { NameTyped(); });
    KeepSnTypedChars(edtDescr, SnTextChars());

    miShowProtected = new QAction(QStringLiteral("Show protected parameters"), this);
    miShowProtected->setObjectName(QStringLiteral("miShowProtected"));
    miShowProtected->setCheckable(true);
    connect(miShowProtected, &QAction::triggered, this, [this] { FillGrid(); });

    BuildGrid();
    BuildEvents();

    // The parameters and, with elevated access, the events in one read.
    const bool elevated = ModelSession().HasElevatedAccess();
    // Both loaders put their reads into the batch, so the lists may be used only after Execute.
    // Without a batch nothing is loaded and FEvents stays null, which the other methods allow for.
    if (std::unique_ptr<IBatchCallList> batch = NewBatchCallList()) {
        FStore->LoadFromDB(batch.get());
        if (elevated)
            FEvents = std::make_unique<TEventParamsList>(*FStore, true, batch.get());
        batch->Execute(bmBatch, true);
    }
    // OnEditCell and TypeLeft use the item index itself as the data type, so the items must stay
    // in code order with nothing put before them.
    for (int t = cpdDateTime; t <= cpdString; ++t)
        cbType->addItem(CallParamTypeItem(t), t);
    FillGrid();
    const bool events = FEvents && FEvents->Count() > 0;
    pnlOrder->setVisible(events);
    if (events) {
        for (int i = 0; i < FEvents->Count(); ++i)
            cbEvt->addItem(FEvents->GetItem(i)->GuiName(), QVariant::fromValue<void *>(FEvents->GetItem(i)));
        cbEvt->setCurrentIndex(0);
        // Setting the index from code does not emit activated, so the first event has to be loaded
        // by hand.
        ShowEvent(0);
    }
    rqgParams->FitColumns(true, true);
    resize(860, events ? 620 : 420);
    if (events)
        splOrder->setSizes({360, 220});
}

// Grid and frame drop their pointers before the objects go. The events are released before the
// store, because they were built on it and list its parameters.
TCallParamForm::~TCallParamForm()
{
    HideBalloon();
    rqgParams->HideEditor();
    rqgParams->Clear();
    slfOrder->Clear();
    FEvents.reset();
    FStore.reset();
}

void TCallParamForm::BuildGrid()
{
    TRQGridFrame *g = rqgParams;
    g->SetColCount(pcCount);
    g->SetCaptions({QStringLiteral("Attributes"), QStringLiteral("Name"), QStringLiteral("Data type"),
                    QStringLiteral("Contact data key"), QStringLiteral("Description")});
    g->SetElastic(pcDescr, 1);
    g->SetControl(pcName, edtName);
    g->SetControl(pcType, cbType);
    g->SetControl(pcKey, cbUData);
    g->SetControl(pcDescr, edtDescr);
    g->SetEmptyEnding(true);
    g->SetButtons(gbAdd | gbDel | gbExport);
    g->SetButtonsMode(gbmClosed);
    g->SetExportFileName(windowTitle());
    // The same menu can be passed in again, so the action and its separator are added only if they
    // are not there yet.
    g->OnMenuPopup = [this](QMenu *Menu) {
        if (!Menu->actions().contains(miShowProtected)) {
            Menu->addSeparator();
            Menu->addAction(miShowProtected);
        }
    };
    g->SetOnAdd([](TRQGridFrame *Sender, int, bool Query, TAddAction &Action) {
        // New parameters are typed on the blank row.
        Action = Query ? aaAdd : aaNone;
        // The last row is the blank one that SetEmptyEnding asks for; with a RowCount of 6 it is
        // row 5.
        if (!Query)
            Sender->Edit(pcName, Sender->RowCount() - 1);
    });
    // Protected, deleted and blank rows allow no deletion. A stored parameter is only marked and
    // stays in the events until Save finds it removed.
    g->SetOnDel([this](TRQGridFrame *, int ARow, bool Query, TDelAction &Action) {
        TCallParameter *p = ParamOfRow(ARow);
        Action = !p || p->Protected() || p->IsDeleted() ? daNone : p->IsNew() ? daFree : daMark;
        if (!Query && Action == daFree) {
            // The grid frees a new parameter after this handler, so the store and every event must
            // forget it first. ShowEvent then reloads the frame without it.
            FStore->Remove(p);
            for (int i = 0; FEvents && i < FEvents->Count(); ++i)
                FEvents->GetItem(i)->Params().Remove(p);
            ShowEvent(cbEvt->currentIndex());
        }
    });
    g->SetOnEditQuery([this](TRQGridFrame *, int ACol, int ARow, bool &Can) { Can = CanEdit(ACol, ARow); });
    g->SetOnEditCell([this](TRQGridFrame *, int ACol, int ARow, QWidget *&) {
        HideBalloon();
        TCallParameter *p = ParamOfRow(ARow);
        if (ACol == pcType && p) {
            cbType->setCurrentIndex(p->DataType());
            // The list is opened from the event loop, once the editor has been placed in the cell.
            // By then the user may have moved on, hence the check that the combo is still the
            // current editor.
            QTimer::singleShot(0, cbType, [this] {
                if (cbType->isVisible() && rqgParams->CurrentEditor() == cbType)
                    cbType->showPopup();
            });
        } else if (ACol == pcKey && p) {
            // The keys on offer depend on the parameter's data type, so the list is built anew
            // each time the cell opens.
            PrepareKeys(p);
        }
    });
    WireServiceNodeCells(
        g, [this](int Col, int Row) { return ValidateCell(Col, Row); },
        [this](int Col, int Row) { return CellHint(Col, Row); },
        [this](int Col, int Row, const QString &OldVal, const QString &NewVal) {
            EditLeft(Col, Row, OldVal, NewVal);
        });
}

void TCallParamForm::BuildEvents()
{
    pnlOrder = new QWidget(splOrder);
    pnlOrder->setObjectName(QStringLiteral("pnlOrder"));
    auto *v = new QVBoxLayout(pnlOrder);
    v->setContentsMargins(0, 4, 0, 0);
    lblOrder = new QLabel(QStringLiteral("Parameter events"), pnlOrder);
    lblOrder->setObjectName(QStringLiteral("lblOrder"));
    lblOrder->setAlignment(Qt::AlignCenter);
    v->addWidget(lblOrder);
    auto *row = new QHBoxLayout;
    auto *lblEvt = new QLabel(QStringLiteral("&Event"), pnlOrder);
    lblEvt->setObjectName(QStringLiteral("lblEvt"));
    cbEvt = new QComboBox(pnlOrder);
    cbEvt->setObjectName(QStringLiteral("cbEvt"));
    lblEvt->setBuddy(cbEvt);
    row->addWidget(lblEvt);
    row->addWidget(cbEvt, 1);
    v->addLayout(row);
    slfOrder = new TSelListFrame(pnlOrder);
    slfOrder->setObjectName(QStringLiteral("slfOrder"));
    slfOrder->SetAutoHide(false);
    slfOrder->SetOrdered(false);
    slfOrder->SetNoTracking(true);
    slfOrder->SetSortByName(smGui);
    v->addWidget(slfOrder, 1);
    slfOrder->OnChange = [this](QObject *) { OrderChanged(); };
    // The activated signal comes only from a choice by the user, so code that changes the index
    // must call ShowEvent itself.
    connect(cbEvt, &QComboBox::activated, this, [this](int Index) { ShowEvent(Index); });
    // Hidden until the constructor knows whether there are any events to show.
    pnlOrder->hide();
}

// Null stands for a header row, a row past the end or the blank row. The edit handlers take null
// as a row that has no parameter yet.
TCallParameter *TCallParamForm::ParamOfRow(int Row) const
{
    if (Row < TRQGridFrame::FixedRows() || Row >= rqgParams->RowCount())
        return nullptr;
    return dynamic_cast<TCallParameter *>(rqgParams->RQObjects(Row));
}

// The texts follow the column order of the grid. A parameter without a contact key gets an empty
// cell.
QStringList TCallParamForm::RowTexts(TCallParameter *P) const
{
    TUdata *key = P->GetContactKey();
    return {CallParamAttributeLetters(*P), P->GuiName(), P->DataTypeCode(), key ? UdataGuiText(key) : QString(),
            P->Description()};
}

// Fills the grid from the store, leaving out protected parameters unless the menu action is
// checked. The current parameter is noted before Clear and looked up again afterwards, since its
// row number can change; if it is no longer shown, -1 is passed on.
void TCallParamForm::FillGrid()
{
    TCallParameter *current = ParamOfRow(rqgParams->Row());
    rqgParams->HideEditor();
    rqgParams->BeginUpdate();
    rqgParams->Clear();
    const bool all = miShowProtected->isChecked();
    if (TCallParamList *params = FStore->GetAll())
        for (int i = 0; i < params->Count(); ++i) {
            TCallParameter *p = params->GetItem(i);
            if (all || !p->Protected())
                rqgParams->AddRow(p, RowTexts(p));
        }
    const int row = current ? rqgParams->RowOf(current) : -1;
    rqgParams->EndUpdate(row > 0 ? row : -1, false);
}

void TCallParamForm::RefreshRow(int Row)
{
    if (TCallParameter *p = ParamOfRow(Row))
        rqgParams->SetRowCells(Row, RowTexts(p));
    rqgParams->InvalidateRow(Row);
}

// The name is open on the blank row too, as typing it creates a parameter. The data type can be
// chosen only while the parameter is new, and the attributes are never edited here.
bool TCallParamForm::CanEdit(int Col, int Row) const
{
    TCallParameter *p = ParamOfRow(Row);
    const bool open = p && !p->Protected() && !p->IsDeleted();
    switch (Col) {
    case pcName: return !p || open;
    case pcType: return open && p->IsNew();
    case pcKey:
    case pcDescr: return open;
    default: return false;
    }
}

// Returns an empty text when the name can be used. Param itself is skipped, so a parameter may
// keep its own name; null compares with all. The comparison is case-sensitive, so "Queue" and
// "queue" count as different, and protected parameters count even when the grid hides them.
QString TCallParamForm::NameError(const TCallParameter *Param, const QString &Name) const
{
    QString err;
    if (!TXKQObject::ValidGuiName(Name, err))
        return err.isEmpty() ? QStringLiteral("Invalid value") : err;
    if (TCallParamList *params = FStore->GetAll())
        for (int i = 0; i < params->Count(); ++i)
            if (params->GetItem(i) != Param && params->GetItem(i)->GuiName() == Name)
                return CpNameTaken;
    return QString();
}

// The name is read from the cell, the other values from the parameter. Deleted and blank rows
// carry no mark.
int TCallParamForm::ValidateCell(int Col, int Row) const
{
    TCallParameter *p = ParamOfRow(Row);
    if (!p || p->IsDeleted())
        return vsNormal;
    switch (Col) {
    case pcName: {
        const QString name = rqgParams->Cells(pcName, Row);
        if (name.isEmpty())
            return vsMissing;
        QString err;
        if (!TXKQObject::ValidGuiName(name, err))
            return vsInvalid;
        // The name has already passed ValidGuiName, so an error at this point can only mean a
        // duplicate.
        return NameError(p, name).isEmpty() ? vsNormal : vsDuplicate;
    }
    case pcKey: return CallParamKeyMismatch(p->DataType(), p->GetContactKey()) ? vsInvalid : vsNormal;
    case pcDescr: return TXKQObject::ValidValue(p->Description()) ? vsNormal : vsInvalid;
    default: return vsNormal;
    }
}

QString TCallParamForm::CellHint(int Col, int Row) const
{
    TCallParameter *p = ParamOfRow(Row);
    if (!p)
        return QString();
    switch (Col) {
    case pcAttributes: return CallParamAttributeWords(*p);
    case pcName: {
        const QString name = rqgParams->Cells(pcName, Row);
        return name.isEmpty() || p->IsDeleted() ? QString() : NameError(p, name);
    }
    case pcType: return CallParamTypeName(p->DataType());
    case pcKey: {
        TUdata *key = p->GetContactKey();
        QString hint = key ? UdataGuiText(key) : QString();
        // The mismatch text goes on a line of its own below the key's text, or stands alone when
        // that text is empty.
        if (CallParamKeyMismatch(p->DataType(), key))
            hint += (hint.isEmpty() ? QString() : QStringLiteral("\n")) + KeyMismatchHint;
        return hint;
    }
    case pcDescr: {
        QString err;
        if (!p->IsDeleted() && !TXKQObject::ValidValue(p->Description(), err))
            return err;
        return QString();
    }
    default: return QString();
    }
}

// Checks the name while it is being typed. An empty text on the blank row is no error, because
// nothing has been entered yet; emptying the name of an existing parameter is checked.
void TCallParamForm::NameTyped()
{
    const int row = rqgParams->Row();
    TCallParameter *p = ParamOfRow(row);
    const QString text = edtName->text();
    const QString err = (p || !text.isEmpty()) ? NameError(p, text) : QString();
    if (err.isEmpty())
        HideBalloon();
    else
        ShowBalloon(edtName, QStringLiteral("Invalid value"), err);
}

void TCallParamForm::EditLeft(int Col, int Row, const QString &OldVal, const QString &NewVal)
{
    TCallParameter *p = ParamOfRow(Row);
    switch (Col) {
    case pcName:
        NameLeft(Row, OldVal, NewVal);
        return;
    case pcType:
        TypeLeft(Row);
        return;
    case pcKey:
        KeyLeft(Row);
        return;
    case pcDescr:
        if (!p)
            return;
        HideBalloon();
        // The description is stored even if ValidValue would refuse it. The cell is then marked,
        // and EditFirstInvalid opens the leftmost faulty cell, which may be another column.
        p->SetDescription(NewVal);
        RefreshRow(Row);
        EditFirstInvalid(Row);
        return;
    default:
        RefreshRow(Row);
        return;
    }
}

// Leaving the blank row without a name changes nothing. A refused name puts the old text back and
// reopens the editor with what was typed, leaving the parameter untouched. An accepted name
// renames the parameter or creates a new one.
void TCallParamForm::NameLeft(int Row, const QString &OldVal, const QString &NewVal)
{
    TCallParameter *p = ParamOfRow(Row);
    if (!p && NewVal.isEmpty()) {
        HideBalloon();
        rqgParams->SetCells(pcName, Row, OldVal);
        return;
    }
    const QString err = NameError(p, NewVal);
    if (!err.isEmpty()) {
        rqgParams->SetCells(pcName, Row, OldVal);
        rqgParams->Edit(pcName, Row);
        // Set after Edit, since the cell now holds the old text and the typed one would otherwise
        // be lost.
        edtName->setText(NewVal);
        ShowBalloon(edtName, QStringLiteral("Invalid value"), err);
        return;
    }
    HideBalloon();
    if (p) {
        p->SetGuiName(NewVal);
        RefreshRow(Row);
        // The frame below shows the parameters by name, so it is loaded again after a rename.
        ShowEvent(cbEvt->currentIndex());
        return;
    }
    p = new TCallParameter(0, NewVal);
    // Being new is what allows the data type to be chosen in CanEdit and TypeLeft.
    p->SetNew();
    FStore->AddNew(p);
    // Typed into the blank row: a new blank row follows.
    if (Row == rqgParams->RowCount() - 1 && rqgParams->EmptyEnding() && !rqgParams->ReadOnly())
        rqgParams->AddRow(p, false);
    else
        rqgParams->SetRQObjects(Row, p);
    RefreshRow(Row);
    ShowEvent(cbEvt->currentIndex());
    // Starts the walk through a new parameter: TypeLeft goes on to the key if there is none, and
    // KeyLeft to the description if it is empty.
    rqgParams->Edit(pcType, Row);
}

void TCallParamForm::TypeLeft(int Row)
{
    TCallParameter *p = ParamOfRow(Row);
    if (!p) {
        RefreshRow(Row);
        return;
    }
    const int type = cbType->currentIndex();
    // An index outside the known types, an unchanged type or a stored parameter leaves the data
    // type as it is.
    if (type >= cpdDateTime && type <= cpdString && type != p->DataType() && p->IsNew())
        p->SetDataType(type);
    RefreshRow(Row);
    // A key that does not fit the type sends the user to the key cell. The balloon has to come
    // after Edit, because OnEditCell hides any balloon when a cell opens.
    if (CallParamKeyMismatch(p->DataType(), p->GetContactKey())) {
        rqgParams->Edit(pcKey, Row);
        ShowBalloon(cbUData, QStringLiteral("Data type mismatch"),
                    QStringLiteral("Invalid contact data key for selected data type.\r\nSelect a different "
                                   "contact data key (or set to blank)"));
    } else if (p->IsNew() && !p->GetContactKey()) {
        rqgParams->Edit(pcKey, Row);
    }
}

// Item 0 is blank and carries a null key, which is how a key is removed. Below it come the keys
// that suit the parameter's data type, sorted by text without regard to case.
void TCallParamForm::PrepareKeys(TCallParameter *Param)
{
    const QSignalBlocker block(cbUData);
    cbUData->clear();
    cbUData->addItem(QString(), QVariant::fromValue<void *>(nullptr));
    QList<TUdata *> keys;
    if (TUdataList *list = FStore->GetUdataList())
        for (int i = 0; i < list->Count(); ++i) {
            auto *key = dynamic_cast<TUdata *>(list->GetRQObject(i));
            if (key && CallParamKeyOffered(Param->DataType(), key))
                keys << key;
        }
    std::stable_sort(keys.begin(), keys.end(), [](const TUdata *a, const TUdata *b) {
        return UdataGuiText(a).compare(UdataGuiText(b), Qt::CaseInsensitive) < 0;
    });
    for (TUdata *key : keys)
        cbUData->addItem(UdataGuiText(key), QVariant::fromValue<void *>(key));
    TUdata *own = Param->GetContactKey();
    // A key that is set but not on offer is still added, right below the blank item. Otherwise the
    // combo would fall back to item 0, and merely leaving the cell would clear the key in KeyLeft.
    if (own && !keys.contains(own))
        cbUData->insertItem(1, UdataGuiText(own), QVariant::fromValue<void *>(own));
    cbUData->setCurrentIndex(own ? std::max(0, cbUData->findData(QVariant::fromValue<void *>(own))) : 0);
}

// Takes the key from the pointer in the current item, so keys with equal texts stay distinct. No
// current item counts as no key.
void TCallParamForm::KeyLeft(int Row)
{
    TCallParameter *p = ParamOfRow(Row);
    HideBalloon();
    if (!p) {
        RefreshRow(Row);
        return;
    }
    auto *key = cbUData->currentIndex() >= 0 ? static_cast<TUdata *>(cbUData->currentData().value<void *>())
                                             : nullptr;
    if (key != p->GetContactKey()) {
        p->SetContactKey(key);
        // A stored parameter keeps its type (its change call does not carry one): the mark shows instead.
        if (p->IsNew() && CallParamKeyMismatch(p->DataType(), key))
            p->SetDataType(CallParamTypeForKey(key));
    }
    RefreshRow(Row);
    if (p->IsNew() && p->Description().isEmpty())
        rqgParams->Edit(pcDescr, Row);
}

// Opens the leftmost cell that is both faulty and editable. A fault in a cell that CanEdit refuses
// is passed over, so the user is not sent to a cell that cannot be changed.
void TCallParamForm::EditFirstInvalid(int Row)
{
    for (int c = pcName; c < pcCount; ++c)
        if (ValidateCell(c, Row) != vsNormal && CanEdit(c, Row)) {
            rqgParams->Edit(c, Row);
            return;
        }
}

TEventParams *TCallParamForm::CurrentEvent() const
{
    if (!FEvents || cbEvt->currentIndex() < 0)
        return nullptr;
    return static_cast<TEventParams *>(cbEvt->currentData().value<void *>());
}

// Does nothing without events or with an index out of range, so callers can pass the combo's
// current index unchecked. Deleted parameters are not put on offer.
void TCallParamForm::ShowEvent(int Index)
{
    if (!FEvents || Index < 0 || Index >= cbEvt->count())
        return;
    auto *event = static_cast<TEventParams *>(cbEvt->itemData(Index).value<void *>());
    // Load may report a change; the flag keeps OrderChanged from writing the list back and marking
    // the event as changed when it is merely displayed.
    FShowingEvent = true;
    TCallParamList available;
    if (TCallParamList *params = FStore->GetAll())
        for (int i = 0; i < params->Count(); ++i)
            if (!params->GetItem(i)->IsDeleted())
                available.Add(params->GetItem(i));
    slfOrder->Load(&available, &event->Params());
    FShowingEvent = false;
}

// Replaces the event's whole list with the frame's selection. The asterisk in the label stands for
// unsaved events and goes when Save finds all of them saved.
void TCallParamForm::OrderChanged()
{
    TEventParams *event = CurrentEvent();
    if (!event || FShowingEvent)
        return;
    event->Params().Clear();
    for (TRQObject *o : slfOrder->SelectedObjects())
        event->Params().Add(o);
    event->SetChanged();
    lblOrder->setText(QStringLiteral("Parameter events*"));
}

// Returns true when nothing was pending or everything was saved. Whatever succeeded remains saved
// even if another object failed.
bool TCallParamForm::Save()
{
    TCallParamList *params = FStore->GetAll();
    bool pending = false;
    for (int i = 0; params && i < params->Count(); ++i)
        pending = pending || !params->GetItem(i)->IsSaved();
    for (int i = 0; FEvents && i < FEvents->Count(); ++i)
        pending = pending || !FEvents->GetItem(i)->IsSaved();
    if (!pending)
        return true;

    TSaveFailures paramFailures;
    TSaveFailures eventFailures;
    // Parameters go before the events, whose lists refer to them.
    if (params)
        params->SaveAllInBatch(false, &paramFailures);
    // Each event is marked saved by its own call's success only: a refused order is sent again next time.
    if (FEvents)
        FEvents->SaveAllInBatch(false, &eventFailures);

    // The parameters the server deleted leave the grid, every list and the events.
    rqgParams->HideEditor();
    rqgParams->BeginUpdate(true);
    // Runs backwards because removing an item shifts those behind it: after index 1 of 3 is taken
    // out, index 0 is still in place. A deletion that was not carried out leaves the parameter in
    // the list.
    for (int i = params ? params->Count() - 1 : -1; i >= 0; --i) {
        TCallParameter *p = params->GetItem(i);
        if (!p->IsRemoved())
            continue;
        rqgParams->DelObject(p);
        for (int e = 0; FEvents && e < FEvents->Count(); ++e)
            FEvents->GetItem(e)->Params().Remove(p);
        FStore->Remove(p);
        // Deleted last, after grid, events and store have dropped the pointer.
        delete p;
    }
    for (int r = TRQGridFrame::FixedRows(); r < rqgParams->RowCount(); ++r)
        if (TCallParameter *p = ParamOfRow(r))
            rqgParams->SetRowCells(r, RowTexts(p));
    rqgParams->EndUpdate(0, false);
    ShowEvent(cbEvt->currentIndex());
    bool eventsSaved = true;
    for (int i = 0; FEvents && i < FEvents->Count(); ++i)
        eventsSaved = eventsSaved && FEvents->GetItem(i)->IsSaved();
    if (eventsSaved)
        lblOrder->setText(QStringLiteral("Parameter events"));

    if (paramFailures.isEmpty() && eventFailures.isEmpty())
        return true;
    QString text;
    // Of several parameter failures only the first is reported, and its row is selected if it has
    // one; a hidden protected parameter has none. Event failures are listed, joined by commas,
    // only when no parameter failed.
    if (!paramFailures.isEmpty()) {
        const TSaveFailure &first = paramFailures.first();
        text = first.FaultText;
        const int row = rqgParams->RowOf(first.Object);
        if (row > 0)
            rqgParams->SelectRow(row);
    } else {
        QStringList texts;
        for (const TSaveFailure &f : eventFailures)
            texts << f.FaultText;
        text = texts.join(QStringLiteral(", "));
    }
    RunMessageBox(QMessageBox::Critical, QStringLiteral("The change could not be saved because: %1").arg(text),
                  QMessageBox::Ok, QMessageBox::Ok);
    return false;
}

// Title, text and control are kept so that the balloon can be placed again when the window moves
// or changes size.
void TCallParamForm::ShowBalloon(QWidget *Control, const QString &Title, const QString &Text)
{
    FBalloonTitle = Title;
    FBalloonText = Text;
    FBalloonControl = Control;
    ShowBalloonAt(TBalloonHint{Title, Text}, Control, 0, Control->height());
}

// Does nothing if this form shows no balloon. The closing call needs its leading colons to reach
// the global function; without them the method would call itself.
void TCallParamForm::HideBalloon()
{
    if (FBalloonTitle.isEmpty() && FBalloonText.isEmpty())
        return;
    FBalloonTitle.clear();
    FBalloonText.clear();
    FBalloonControl = nullptr;
    ::HideBalloon();
}

void TCallParamForm::hideEvent(QHideEvent *Event)
{
    HideBalloon();
    TStandardForm::hideEvent(Event);
}

// The balloon does not follow the window, so it is shown again below its control. A control that
// is no longer visible, such as a closed cell editor, is left out.
void TCallParamForm::moveEvent(QMoveEvent *Event)
{
    TStandardForm::moveEvent(Event);
    if (!FBalloonTitle.isEmpty() && FBalloonControl && FBalloonControl->isVisible())
        ShowBalloonAt(TBalloonHint{FBalloonTitle, FBalloonText}, FBalloonControl, 0, FBalloonControl->height());
}

void TCallParamForm::resizeEvent(QResizeEvent *Event)
{
    TStandardForm::resizeEvent(Event);
    if (!FBalloonTitle.isEmpty() && FBalloonControl && FBalloonControl->isVisible())
        ShowBalloonAt(TBalloonHint{FBalloonTitle, FBalloonText}, FBalloonControl, 0, FBalloonControl->height());
}

// Only Accepted saves; any other result closes the window without asking. The editor is committed
// first, so that text still being typed is part of what Save looks at.
void TCallParamForm::done(int Result)
{
    if (Result == QDialog::Accepted) {
        rqgParams->CommitEditor();
        if (!Save())
            return;
    }
    HideBalloon();
    TStandardForm::done(Result);
}

// The form's own data type is created before the base runs, so that there is room for the widths
// and the panel height. While the events panel is not visible, the height noted earlier stays.
TFormData *TCallParamForm::GetFormData()
{
    if (!FormData())
        NewFormData(new TCallParamFormData);
    if (auto *my = dynamic_cast<TCallParamFormData *>(FormData())) {
        ReadGridsLayout(*my, {rqgParams});
        if (pnlOrder->isVisible())
            my->EventsHeight = pnlOrder->height();
    }
    return TStandardForm::GetFormData();
}

void TCallParamForm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    auto *my = dynamic_cast<TCallParamFormData *>(Data);
    if (!my)
        return;
    FWidthsRestored = ApplyGridsLayout(*my, {rqgParams});
    // Tested with isHidden because the panel does not count as visible until the window itself is
    // shown.
    if (my->EventsHeight > 0 && !pnlOrder->isHidden()) {
        // Leaves the grid at least 120. With a stored height of 200 and a splitter of 300, the
        // total becomes 320 and the parts 120 and 200; with a splitter of 600 they are 400 and
        // 200.
        const int total = std::max(splOrder->height(), my->EventsHeight + 120);
        splOrder->setSizes({total - my->EventsHeight, my->EventsHeight});
    }
}
