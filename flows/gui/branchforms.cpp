/*
 * Provides the editor forms for four kinds of flow object (counter, parameter, delay and
 * assignment) and the two exits grids that the counter and parameter forms need. A form's
 * SetObject reloads the list's current object, hands it to the exits grid and the form's controls,
 * and then calls the base. For the first three kinds ControlsToObject goes the other way: the base
 * first, then the form's own fields, and those only with the modify right. Limits and conditions
 * do not wait for that step, since leaving their cell writes straight to the outlet. In the
 * parameter form the combo box passes the chosen call parameter to the grid, which checks
 * conditions against it.
 */
#include "branchforms.h"

#include "assignmentframe.h"

#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "flows/branchobjects.h"
#include "flows/callparam.h"
#include "flows/flowobject.h"
#include "model/modelsession.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/hintwindow.h"
#include "shell/kit/spinedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// A spin edit for whole seconds or counts from 0.
TSpinEdit *MakeBranchSpinEdit(QWidget *Parent, const char *Name, int Min)
{
    auto *e = new TSpinEdit(Parent);
    e->setObjectName(QString::fromLatin1(Name));
    e->SetMinValue(Min);
    // The largest 32-bit int, so every value the control accepts fits the int the objects are
    // given.
    e->SetMaxValue(2147483647);
    return e;
}

// An editor's client: the panel with the type's own controls over the exits frame.
QVBoxLayout *BranchClientLayout(QWidget *Client)
{
    auto *layout = new QVBoxLayout(Client);
    layout->setContentsMargins(6, 0, 6, 0);
    return layout;
}

} // namespace

// --- TCounterExitsFrame ---

TCounterExitsFrame::TCounterExitsFrame(QWidget *Parent) : TDlgExitsFrame(Parent, 3, 2)
{
    // The spin edit stays hidden until the grid uses it as the cell editor of column 1. The
    // minimum of 0 is only a start value; DoGetControl sets the real one for each row.
    sedCount = MakeBranchSpinEdit(this, "sedCount", 0);
    sedCount->hide();
    SetCaptions(1, QStringLiteral("Counter limit"));
    SetControl(1, sedCount);
}

// Searches upwards from the bottom and skips rows without an outlet. The result is -1 when no row
// has one, so callers must test for it before using it as a row.
int TCounterExitsFrame::LastOutletRow() const
{
    for (int row = RowCount() - 1; row >= FixedRows(); --row)
        if (RowOutlet(row))
            return row;
    return -1;
}

// The smallest limit the row may take, so that at least one counter exit keeps a limit above 0.
// With limits 0, 0 and 3, the third row gets 1 because the others add up to 0, while the first row
// gets 0 because the others add up to 3. Removed outlets do not count.
int TCounterExitsFrame::LowestLimit(int ARow) const
{
    const TOutlet *own = RowOutlet(ARow);
    TOutletList *outlets = Outlets();
    // Summed in 64 bits, as two limits near 2147483647 would already overflow an int.
    long long others = 0;
    for (int i = 0; outlets && i < outlets->Count(); ++i) {
        auto *o = dynamic_cast<TCounterOutlet *>(outlets->GetItem(i));
        if (o && o != own && !o->IsRemoved())
            others += o->MaxNoOfPasses();
    }
    return others == 0 ? 1 : 0;
}

QString TCounterExitsFrame::GetCellText(TOutlet *Outlet, int ACol)
{
    if (ACol == 1) {
        auto *o = dynamic_cast<TCounterOutlet *>(Outlet);
        return o ? QString::number(o->MaxNoOfPasses()) : QString();
    }
    return TDlgExitsFrame::GetCellText(Outlet, ACol);
}

// Column 1 is handled completely by sedCountExit and the base is not told of it; the other columns
// go to the base unchanged.
void TCounterExitsFrame::EditorLeft(int ACol, int ARow, const QString &OldVal, const QString &NewVal)
{
    if (ACol == 1)
        sedCountExit(ARow, OldVal, NewVal);
    else
        TDlgExitsFrame::EditorLeft(ACol, ARow, OldVal, NewVal);
}

// For the limit column the base is not asked: the grid must be editable and not read-only, and the
// row must have an outlet that is not deleted.
bool TCounterExitsFrame::CanEditCell(int ACol, int ARow)
{
    if (ACol == 1) {
        TOutlet *outlet = RowOutlet(ARow);
        return Editable() && !ReadOnly() && outlet && !outlet->IsDeleted();
    }
    return TDlgExitsFrame::CanEditCell(ACol, ARow);
}

void TCounterExitsFrame::DoGetControl(int ACol, int ARow, QWidget *&Editor)
{
    if (ACol == 1 && dynamic_cast<TCounterOutlet *>(RowOutlet(ARow))) {
        // Set again each time the editor is requested, because the lowest limit depends on the
        // other rows, which may have changed since.
        sedCount->SetMinValue(LowestLimit(ARow));
        Editor = sedCount;
    }
    TDlgExitsFrame::DoGetControl(ACol, ARow, Editor);
}

// Answers true for the limit cell of a counter outlet without asking the base; the range is
// applied later, in sedCountExit.
bool TCounterExitsFrame::DoOwnNumberRule(int ACol, int ARow, const QString &Typed)
{
    return (ACol == 1 && dynamic_cast<TCounterOutlet *>(RowOutlet(ARow))) ||
           TDlgExitsFrame::DoOwnNumberRule(ACol, ARow, Typed);
}

// Turns the typed text into the outlet's limit. Text that is empty or not a number puts the old
// text back and leaves the outlet alone; a number out of range is moved to the nearest bound
// instead of being refused.
void TCounterExitsFrame::sedCountExit(int ARow, const QString &OldVal, const QString &NewVal)
{
    auto *outlet = dynamic_cast<TCounterOutlet *>(RowOutlet(ARow));
    if (!outlet)
        return;
    bool ok = false;
    const long long typed = NewVal.trimmed().toLongLong(&ok);
    if (!ok) {
        SetCells(1, ARow, OldVal);
        return;
    }
    // Clamping happens before the cast to int, so 3000000000 becomes 2147483647 instead of
    // wrapping round. A typed 0 becomes 1 when all the other limits are 0.
    const int value = int(std::clamp<long long>(typed, LowestLimit(ARow), 2147483647));
    if (value != outlet->MaxNoOfPasses())
        outlet->SetMaxNoOfPasses(value);
    // The cell is refilled from the outlet, not from the typed text, so it shows the clamped value
    // and a plain form: "007" turns into 7.
    SetCells(1, ARow, QString::number(outlet->MaxNoOfPasses()));
    InvalidateRow(ARow);
}

// --- TfmeCondExits ---

TfmeCondExits::TfmeCondExits(QWidget *Parent) : TDlgExitsFrame(Parent, 4, 3)
{
    FHint = new THintEx(this);
    FHint->SetShape(hsPoint);
    FHint->SetPause(5000);
    FHint->SetDelay(0);
    SetCaptions(2, QStringLiteral("Condition"));
    SetElastic(2, 0);
    SetElastic(3, 1);
    edtCond = new QLineEdit(this);
    edtCond->setObjectName(QStringLiteral("edtCond"));
    edtCond->hide();
    if (Editable())
        SetControl(2, edtCond);
    connect(edtCond, &QLineEdit::textEdited, this, &TfmeCondExits::edtCondChange);
}

// A null parameter means none is chosen: conditions then cannot be edited and are not checked
// here. The pointer is kept as it is, so the parameter must stay alive until another one is set.
void TfmeCondExits::SetParameter(TCallParameter *Param)
{
    FParam = Param;
    if (Row() >= FixedRows())
        InvalidateRow(Row());
}

// The x position, inside the line edit, at which the character with this index (from 0) starts. A
// negative index counts as 0, and one at or past the end gives the spot just after the text, which
// lets an error point at something missing there.
int TfmeCondExits::CharX(int Index) const
{
    const QString text = edtCond->text();
    const QFontMetrics fm(edtCond->font());
    // Where the text starts: the frame, the margins and the line edit's own 2-pixel inset.
    const int left = edtCond->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edtCond) +
                     edtCond->textMargins().left() + 2;
    if (Index >= text.size())
        return left + fm.horizontalAdvance(text) + 1;
    return left + fm.horizontalAdvance(text.left(std::max(0, Index)));
}

// A parameter outlet shows its condition as text, another outlet its plain value, and a row
// without an outlet stays empty.
QString TfmeCondExits::GetCellText(TOutlet *Outlet, int ACol)
{
    if (ACol == 2) {
        if (auto *p = dynamic_cast<TParameterOutlet *>(Outlet))
            return p->ConditionDescription();
        return Outlet ? Outlet->Value() : QString();
    }
    return TDlgExitsFrame::GetCellText(Outlet, ACol);
}

// The syntax hint belongs to the editor being left, so it goes first. The condition is stored even
// if it is invalid; the error then shows through DoValidateCell and the cell's hint.
void TfmeCondExits::EditorLeft(int ACol, int ARow, const QString &OldVal, const QString &NewVal)
{
    if (ACol != 2) {
        TDlgExitsFrame::EditorLeft(ACol, ARow, OldVal, NewVal);
        return;
    }
    FHint->HideHint();
    auto *outlet = dynamic_cast<TParameterOutlet *>(RowOutlet(ARow));
    if (outlet && NewVal != OldVal)
        outlet->SetConditionDescription(NewVal);
    InvalidateRow(ARow);
}

// Both special columns only narrow what the base allows. The name needs an outlet with an Id above
// 0 and a DBName other than "-"; the condition needs a parameter outlet and a chosen parameter,
// without which it could not be checked.
bool TfmeCondExits::CanEditCell(int ACol, int ARow)
{
    TOutlet *outlet = RowOutlet(ARow);
    if (ACol == 1)
        return outlet && outlet->Id() > 0 && outlet->DBName() != QLatin1String("-") && TDlgExitsFrame::CanEditCell(ACol, ARow);
    if (ACol == 2)
        return dynamic_cast<TParameterOutlet *>(outlet) && FParam && TDlgExitsFrame::CanEditCell(ACol, ARow);
    return TDlgExitsFrame::CanEditCell(ACol, ARow);
}

// With a chosen parameter, the name and condition cells of a parameter outlet are judged here
// alone, and the base is not called for them. An empty name passes, whereas an empty condition
// still goes through ValidateValue. The error text is dropped here; GridHintShow runs
// ValidateValue again to get it for a condition.
void TfmeCondExits::DoValidateCell(int ACol, int ARow, TValueState &State)
{
    auto *outlet = dynamic_cast<TParameterOutlet *>(RowOutlet(ARow));
    if (outlet && FParam && (ACol == 1 || ACol == 2)) {
        const QString text = Cells(ACol, ARow);
        QString err;
        if (ACol == 1 && !text.isEmpty() && !outlet->CheckGuiName(text, err))
            State = vsInvalid;
        else if (ACol == 2 && !TCallParameter::ValidateValue(outlet, text, err, FParam))
            State = vsInvalid;
        else
            State = vsNormal;
        return;
    }
    TDlgExitsFrame::DoValidateCell(ACol, ARow, State);
}

bool TfmeCondExits::GridHintShow(int ACol, int ARow, const QPoint &Pos, TGridHintInfo &HintInfo)
{
    // The base runs first because it may fill in a hint text, to which the error is added below on
    // a line of its own.
    const bool shown = TDlgExitsFrame::GridHintShow(ACol, ARow, Pos, HintInfo);
    auto *outlet = dynamic_cast<TParameterOutlet *>(RowOutlet(ARow));
    if (!outlet || !FParam || (ACol != 1 && ACol != 2))
        return shown;
    QString extra;
    if (ACol == 1) {
        TValueState state = vsNormal;
        DoValidateCell(ACol, ARow, state);
        if (state == vsInvalid)
            extra = QStringLiteral("Invalid value");
        else if (state == vsMissing)
            extra = QStringLiteral("Missing value");
        else if (state == vsDuplicate)
            extra = QStringLiteral("\"%1\" already exists for %2").arg(Cells(ACol, ARow), Captions(ACol));
    } else {
        QString err;
        if (!TCallParameter::ValidateValue(outlet, Cells(ACol, ARow), err, FParam))
            extra = err;
    }
    if (extra.isEmpty())
        return shown;
    HintInfo.HintStr = HintInfo.HintStr.isEmpty() ? extra : HintInfo.HintStr + QLatin1Char('\n') + extra;
    // Without a hint from the base no position has been settled, so the hint goes to the cell's
    // top left corner.
    if (!shown)
        HintInfo.HintPos = CellScreenRect(ACol, ARow).topLeft();
    return true;
}

// Checks the condition at each edit by the user and points the hint at the faulty part. Nothing is
// stored here; that happens in EditorLeft.
void TfmeCondExits::edtCondChange()
{
    TSyntaxErrorInfo err;
    TOutlet *outlet = RowOutlet(Row());
    if (!FParam || TCallParameter::CheckValue(outlet, edtCond->text(), err, FParam)) {
        FHint->HideHint();
        return;
    }
    // The error's position counts from 1.
    const int first = CharX(err.Index - 1);
    // An error of several characters is pointed at halfway between the starts of its first and
    // last characters. With Index 3 and Count 4 these are the characters at 2 and 5 counted from
    // 0, hence the - 2.
    const int x = err.Count > 1 ? (first + CharX(err.Index + err.Count - 2)) / 2 : first;
    const QPoint anchor = edtCond->mapToGlobal(QPoint(x, edtCond->height() + 8));
    FHint->DisplayHint(err.Msg, anchor, true);
}

// The hint is placed in screen coordinates and would stay behind when the frame moves.
void TfmeCondExits::moveEvent(QMoveEvent *Event)
{
    FHint->HideHint();
    TDlgExitsFrame::moveEvent(Event);
}

// --- TfrmDlgParameter ---

TfrmDlgParameter::TfrmDlgParameter(QWidget *Owner) : TDlgObjBaseForm(Owner)
{
    setObjectName(QStringLiteral("frmDlgParameter"));
    QVBoxLayout *layout = BranchClientLayout(pnlClient);
    pnlParameter = new QWidget(pnlClient);
    pnlParameter->setObjectName(QStringLiteral("pnlParameter"));
    auto *row = new QHBoxLayout(pnlParameter);
    row->setContentsMargins(0, 0, 0, 0);
    lblParameter = new QLabel(QStringLiteral("Call parameter"), pnlParameter);
    lblParameter->setObjectName(QStringLiteral("lblParameter"));
    cbParameter = new QComboBox(pnlParameter);
    cbParameter->setObjectName(QStringLiteral("cbParameter"));
    lblParameter->setBuddy(cbParameter);
    row->addWidget(lblParameter);
    row->addWidget(cbParameter, 1);
    fmeExits = new TfmeCondExits(pnlClient);
    fmeExits->setObjectName(QStringLiteral("fmeExits"));
    fmeExits->setMinimumHeight(150);
    // Without the modify right the form only displays; ControlsToObject tests the same right
    // before it writes.
    if (RightLevel() < alModify) {
        fmeExits->SetReadOnly(true);
        pnlParameter->setEnabled(false);
    }
    layout->addWidget(pnlParameter);
    layout->addWidget(fmeExits, 1);
    connect(cbParameter, &QComboBox::currentIndexChanged, this, &TfrmDlgParameter::cbParameterChange);
    resize(480, 400);
}

TParameterObject *TfrmDlgParameter::ParameterObject() const
{
    return dynamic_cast<TParameterObject *>(Object());
}

// Null when nothing is selected, because the combo box then returns an empty variant. The items
// hold untyped pointers, so whatever is added to cbParameter must be stored as a TCallParameter
// pointer for this cast to be valid.
TCallParameter *TfrmDlgParameter::ChosenParameter() const
{
    return static_cast<TCallParameter *>(cbParameter->currentData().value<void *>());
}

// An empty list or an object of another type skips the filling, but the base is still called with
// the list.
int TfrmDlgParameter::SetObject(TBrowseList *List)
{
    auto *po = List ? dynamic_cast<TParameterObject *>(List->Current()) : nullptr;
    if (po) {
        // The reload comes before anything is read from the object, otherwise the controls would
        // show the old details.
        ReloadObjectForEditor(List->Current());
        fmeExits->SetObject(po);
        fmeExits->SetParameter(po->GetCallParameter());
        // Adding the first item to an empty combo box selects it. Unblocked, that would run
        // cbParameterChange and give the grid the first offered parameter instead of the object's
        // own.
        const QSignalBlocker block(cbParameter);
        cbParameter->clear();
        TCallParamList *offered = po->GetCallParameters();
        for (int i = 0; offered && i < offered->Count(); ++i)
            cbParameter->addItem(offered->GetItem(i)->GuiName(), QVariant::fromValue<void *>(offered->GetItem(i)));
        // If the object has no parameter, or one that is not offered, findData returns -1 and
        // nothing is selected; ClearHint then asks for a choice.
        cbParameter->setCurrentIndex(cbParameter->findData(QVariant::fromValue<void *>(po->GetCallParameter())));
        // Queued, so that it runs from the event loop and not before the base's SetObject below.
        QMetaObject::invokeMethod(this, &TfrmDlgParameter::ClearHint, Qt::QueuedConnection);
    }
    return TDlgObjBaseForm::SetObject(List);
}

// The grid switches to the new parameter at once, so conditions are checked against it; the object
// itself gets it only in ControlsToObject.
void TfrmDlgParameter::cbParameterChange()
{
    fmeExits->SetParameter(ChosenParameter());
    ClearHint();
}

// While a user who may modify has chosen no parameter, clearing puts up the request to select one
// instead, under the middle of the combo box.
void TfrmDlgParameter::ClearHint()
{
    if (!ChosenParameter() && RightLevel() >= alModify) {
        ShowValidationHint(QStringLiteral("Please select a call parameter."), cbParameter,
                           QPoint(cbParameter->width() / 2, cbParameter->height()));
        return;
    }
    TDlgObjBaseForm::ClearHint();
}

void TfrmDlgParameter::ControlsToObject()
{
    TDlgObjBaseForm::ControlsToObject();
    if (TParameterObject *po = ParameterObject(); po && RightLevel() >= alModify)
        po->SetCallParameter(ChosenParameter());
}

// --- TfrmDlgCounter ---

TfrmDlgCounter::TfrmDlgCounter(QWidget *Owner) : TDlgObjBaseForm(Owner)
{
    setObjectName(QStringLiteral("frmDlgCounter"));
    QVBoxLayout *layout = BranchClientLayout(pnlClient);
    pnlData = new QWidget(pnlClient);
    pnlData->setObjectName(QStringLiteral("pnlData"));
    auto *data = new QHBoxLayout(pnlData);
    data->setContentsMargins(0, 0, 0, 0);
    lblStart = new QLabel(QStringLiteral("Initial counter value"), pnlData);
    lblStart->setObjectName(QStringLiteral("lblStart"));
    sedStart = MakeBranchSpinEdit(pnlData, "sedStart", 0);
    sedStart->setFixedWidth(80);
    lblStart->setBuddy(sedStart);
    chLoopback = new QCheckBox(QStringLiteral("Loop"), pnlData);
    chLoopback->setObjectName(QStringLiteral("chLoopback"));
    chLoopback->setToolTip(QStringLiteral("Loop back to first exit after the last limit has been reached."));
    chLoopback->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    data->addWidget(lblStart);
    data->addWidget(sedStart);
    data->addSpacing(16);
    data->addWidget(chLoopback);
    data->addStretch(1);
    const bool modify = RightLevel() > alView;
    lblStart->setEnabled(modify);
    sedStart->setEnabled(modify);
    chLoopback->setEnabled(modify);
    fmeExits = new TCounterExitsFrame(pnlClient);
    fmeExits->setObjectName(QStringLiteral("fmeExits"));
    fmeExits->setMinimumHeight(150);
    layout->addWidget(pnlData);
    layout->addWidget(fmeExits, 1);
    // The clicked signal comes only from the user, so the setChecked call in SetObject does not
    // trigger the handler.
    connect(chLoopback, &QCheckBox::clicked, this, &TfrmDlgCounter::chLoopbackClick);
    resize(420, 400);
}

TCounterObject *TfrmDlgCounter::CounterObject() const
{
    return dynamic_cast<TCounterObject *>(Object());
}

int TfrmDlgCounter::SetObject(TBrowseList *List)
{
    auto *counter = List ? dynamic_cast<TCounterObject *>(List->Current()) : nullptr;
    if (counter) {
        ReloadObjectForEditor(List->Current());
        fmeExits->SetObject(counter);
        chLoopback->setChecked(counter->ResetFlag());
        sedStart->SetValue(counter->InitialValue());
    }
    return TDlgObjBaseForm::SetObject(List);
}

// Only the loop flag and the initial value are copied here; the limits are already in the outlets,
// written by the grid as each cell was left.
void TfrmDlgCounter::ControlsToObject()
{
    TDlgObjBaseForm::ControlsToObject();
    if (TCounterObject *counter = CounterObject(); counter && RightLevel() >= alModify) {
        counter->SetResetFlag(chLoopback->isChecked());
        counter->SetInitialValue(sedStart->Value());
    }
}

// Redraws just the limit cell of the last exit, and nothing if there are no exits. The object's
// flag is not touched until ControlsToObject.
void TfrmDlgCounter::chLoopbackClick()
{
    const int row = fmeExits->LastOutletRow();
    if (row >= 0)
        fmeExits->InvalidateCell(1, row);
}

// --- TfrmDlgDelay ---

TfrmDlgDelay::TfrmDlgDelay(QWidget *Owner) : TDlgObjBaseForm(Owner)
{
    setObjectName(QStringLiteral("frmDlgDelay"));
    QVBoxLayout *layout = BranchClientLayout(pnlClient);
    pnlParams = new QWidget(pnlClient);
    pnlParams->setObjectName(QStringLiteral("pnlParams"));
    auto *params = new QHBoxLayout(pnlParams);
    params->setContentsMargins(0, 0, 0, 0);
    params->setSpacing(8);
    lblDelay = new QLabel(QStringLiteral("Delay"), pnlParams);
    lblDelay->setObjectName(QStringLiteral("lblDelay"));
    sedDelay = MakeBranchSpinEdit(pnlParams, "sedDelay", 0);
    sedDelay->setFixedWidth(80);
    lblDelay->setBuddy(sedDelay);
    params->addWidget(lblDelay);
    params->addWidget(sedDelay);
    params->addStretch(1);
    if (RightLevel() < alModify) {
        lblDelay->setEnabled(false);
        // Read-only rather than disabled, unlike the label.
        sedDelay->setReadOnly(true);
    }
    fmeExits = new TDlgExitsFrame(pnlClient);
    fmeExits->setObjectName(QStringLiteral("fmeExits"));
    fmeExits->setMinimumHeight(120);
    layout->addWidget(pnlParams);
    layout->addWidget(fmeExits, 1);
    resize(420, 360);
}

TDelayObject *TfrmDlgDelay::DelayObject() const
{
    return dynamic_cast<TDelayObject *>(Object());
}

int TfrmDlgDelay::SetObject(TBrowseList *List)
{
    auto *delay = List ? dynamic_cast<TDelayObject *>(List->Current()) : nullptr;
    if (delay) {
        ReloadObjectForEditor(List->Current());
        fmeExits->SetObject(delay);
        sedDelay->SetValue(delay->Delay());
    }
    return TDlgObjBaseForm::SetObject(List);
}

void TfrmDlgDelay::ControlsToObject()
{
    TDlgObjBaseForm::ControlsToObject();
    if (TDelayObject *delay = DelayObject(); delay && RightLevel() >= alModify)
        delay->SetDelay(sedDelay->Value());
}

// --- TfrmDlgAssign ---

TfrmDlgAssign::TfrmDlgAssign(QWidget *Owner) : TDlgObjBaseForm(Owner)
{
    setObjectName(QStringLiteral("frmDlgAssign"));
    QVBoxLayout *layout = BranchClientLayout(pnlClient);
    gbAssignments = new QGroupBox(QStringLiteral("Assignments"), pnlClient);
    gbAssignments->setObjectName(QStringLiteral("gbAssignments"));
    auto *box = new QVBoxLayout(gbAssignments);
    fmeAssignments = new TDlgAssignmentFrame(gbAssignments);
    fmeAssignments->setObjectName(QStringLiteral("fmeAssignments"));
    box->addWidget(fmeAssignments);
    fmeExits = new TDlgExitsFrame(pnlClient);
    fmeExits->setObjectName(QStringLiteral("fmeExits"));
    fmeExits->setMinimumHeight(100);
    layout->addWidget(gbAssignments, 1);
    layout->addWidget(fmeExits);
    resize(460, 480);
}

// Accepts any object derived from TAssignmentObjectBase. The frame is given the list to work on,
// so this form has no step of its own for copying assignments back.
int TfrmDlgAssign::SetObject(TBrowseList *List)
{
    auto *assign = List ? dynamic_cast<TAssignmentObjectBase *>(List->Current()) : nullptr;
    if (assign) {
        ReloadObjectForEditor(List->Current());
        fmeExits->SetObject(assign);
        fmeAssignments->SetOwner(assign);
        fmeAssignments->SetParameters(assign->GetCallParameters());
        fmeAssignments->SetAssignments(assign->Assignments());
    }
    return TDlgObjBaseForm::SetObject(List);
}

// Called first by each SetObject in these forms. A failed reload that raises ERQException is shown
// to the user and goes no further, so the editor still opens with what the object holds; other
// exceptions pass through to the caller. A null object is ignored.
void ReloadObjectForEditor(TFlowObject *Object)
{
    if (!Object)
        return;
    try {
        Object->ReloadDetails(nullptr);
    } catch (const ERQException &e) {
        ShowInfo(e.Message());
    }
}

// Ties each object type to a function that creates its form on demand. A type that already has an
// editor is skipped, so an editor registered earlier stays in force and a repeated call changes
// nothing.
void RegisterBranchObjectEditors()
{
    if (!FlowObjectEditor(fotCounter))
        RegisterFlowObjectEditor(fotCounter, [](QWidget *Owner) { return new TfrmDlgCounter(Owner); });
    if (!FlowObjectEditor(fotParameter))
        RegisterFlowObjectEditor(fotParameter, [](QWidget *Owner) { return new TfrmDlgParameter(Owner); });
    if (!FlowObjectEditor(fotDelay))
        RegisterFlowObjectEditor(fotDelay, [](QWidget *Owner) { return new TfrmDlgDelay(Owner); });
    if (!FlowObjectEditor(fotAssignment))
        RegisterFlowObjectEditor(fotAssignment, [](QWidget *Owner) { return new TfrmDlgAssign(Owner); });
}
