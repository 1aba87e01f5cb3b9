/*
 * Lets the user edit routing strategies in a grid in which the strategy type decides the cells
 * that apply. All objects come from one TDialogFlowList owned by the form; rows, combo items and
 * parameter lists point into it. An accepted edit goes from EditLeft to a handler, into the
 * strategy object and back to the row through RefreshRow, after which Accepted schedules a refresh
 * of the OK button and leads the user to the next cell to fill in. CanEditCell, ValidateCell and
 * RowTexts must agree on which columns a type uses. Closing goes through SaveOrAsk, which can
 * refuse until the rows are valid or the user gives way.
 */
#include "routingstrategiesform.h"

#include "servicenodeedits.h"

#include "base/batchcall.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "flows/autoservice.h"
#include "flows/callparam.h"
#include "flows/dialogflow.h"
#include "flows/quorqueue.h"
#include "flows/routingstrategy.h"
#include "model/udata.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/spinedit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

// Gives the order of the entries in the type combo; TypeText supplies their captions.
constexpr int StrategyTypes[] = {rstSideExit, rstCallParameter, rstAutoService, rstRouteRequest};
// The routing types offered for a route request. ValidateCell accepts exactly this range, 11 to
// 14, and SubTypeText names each of them.
constexpr int SubTypes[] = {11, 12, 13, 14};

const QString NameTaken = QStringLiteral("The name already exists.");

// Tab, line feed, carriage return, 32 to 127 and 161 to 255 of ISO-8859-1.
bool StrategyTextChar(char16_t C)
{
    return C == 9 || C == 10 || C == 13 || (C >= 32 && C <= 127) || (C >= 161 && C <= 255);
}

// Reads the object behind a combo item. An index of -1, meaning nothing chosen, gives null.
void *Ptr(const QComboBox *Combo, int Index)
{
    return Index < 0 ? nullptr : Combo->itemData(Index).value<void *>();
}

QString Line(const QString &Caption, const QString &Text)
{
    return QStringLiteral("%1: %2").arg(Caption, Text);
}

QString Line(const QString &Caption, int Value)
{
    return QStringLiteral("%1: %2").arg(Caption).arg(Value);
}

// Joins the names in list order; a null list gives an empty text.
QString ParamNames(TCallParamList *List, const QString &Separator)
{
    QStringList names;
    for (int i = 0; List && i < List->Count(); ++i)
        names << List->GetItem(i)->GuiName();
    return names.join(Separator);
}

QString DataTypeName(int Type)
{
    switch (Type) {
    case cpdDateTime:
        return QStringLiteral("Datetime");
    case cpdInteger:
        return QStringLiteral("Integer");
    case cpdPhone:
        return QStringLiteral("Phone number");
    default:
        return QStringLiteral("String");
    }
}

// The range from 0 to the largest int matches the clamp in EditLeft, so a value the editor allows
// is stored unchanged.
TSpinEdit *StrategySpin(QWidget *Parent, const char *Name)
{
    auto *s = new TSpinEdit(Parent);
    s->setObjectName(QLatin1String(Name));
    s->SetMinValue(0);
    s->SetMaxValue(std::numeric_limits<int>::max());
    s->hide();
    return s;
}

QComboBox *StrategyCombo(QWidget *Parent, const char *Name)
{
    auto *c = new QComboBox(Parent);
    c->setObjectName(QLatin1String(Name));
    c->hide();
    return c;
}

// Queue (12) and External (14) need a call parameter, Normal and Agent do not. Display, editing
// and validation all ask here, so a parameter cannot be required in a cell that is closed to
// editing.
bool ParamRouting(int SubType)
{
    return SubType == 12 || SubType == 14;
}


} // namespace

// The steps build on each other: the editors go into the grid, then the catalogue is created, then
// the combos and the rows are filled from its objects.
TRoutingStrategiesForm::TRoutingStrategiesForm(QWidget *Owner) : TServiceNodeForm(Owner)
{
    setObjectName(QStringLiteral("RoutingStrategiesForm"));
    setWindowTitle(QStringLiteral("Routing strategies"));
    SetHelpKeyword(this, QStringLiteral("DlgStrategy"));
    auto *layout = new QVBoxLayout(pnlMain);
    layout->setContentsMargins(0, 0, 0, 0);
    rqgStrategies = new TRQGridFrame(pnlMain);
    rqgStrategies->SetShowObjectState(true);
    rqgStrategies->setObjectName(QStringLiteral("rqgStrategies"));
    layout->addWidget(rqgStrategies);

    // 1. The editors; the two type lists carry their values.
    cbStrategyType = StrategyCombo(this, "cbStrategyType");
    // The numeric type is kept as item data, so the caption is for display and TypeLeft gets the
    // value back from the item.
    for (int t : StrategyTypes)
        cbStrategyType->addItem(TypeText(t), t);
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setMaxLength(50);
    edtName->hide();
    edtDescr = new QLineEdit(this);
    edtDescr->setObjectName(QStringLiteral("edtDescr"));
    edtDescr->setMaxLength(255);
    edtDescr->hide();
    // Both fields let through the same characters while typing; the stricter name rules are
    // applied in TextLeft when the editor is left.
    KeepTypedChars(edtName, StrategyTextChar, false);
    KeepTypedChars(edtDescr, StrategyTextChar, false);
    sedMaxIter = StrategySpin(this, "sedMaxIter");
    cbSideExit = StrategyCombo(this, "cbSideExit");
    cbServices = StrategyCombo(this, "cbServices");
    sedMaxInQ = StrategySpin(this, "sedMaxInQ");
    sedMaxWait = StrategySpin(this, "sedMaxWait");
    cbQuorRouting = StrategyCombo(this, "cbQuorRouting");
    cbSubType = StrategyCombo(this, "cbSubType");
    for (int t : SubTypes)
        cbSubType->addItem(SubTypeText(t), t);
    cbCallParam = StrategyCombo(this, "cbCallParam");
    BuildGrid();

    // 2. The flow catalogue, empty; the parameter lists by data type.
    FFlows = new TDialogFlowList();
    if (TCallParamList *all = FFlows->CallParams().GetAll())
        for (int i = 0; i < all->Count(); ++i) {
            TCallParameter *p = all->GetItem(i);
            // A phone parameter goes into two lists, the one for call parameter strategies and the
            // one for external routing. String parameters serve queue routing, and other data
            // types are not offered at all.
            if (p->DataType() == cpdPhone) {
                FPhoneParams << p;
                FExternalParams << p;
            } else if (p->DataType() == cpdString) {
                FStringParams << p;
            }
        }
    // 3. The three target lists with their objects.
    TSideExitList &exits = FFlows->GetSideExits();
    // The items hold pointers to objects in FFlows, so that two entries with the same name can
    // still be told apart. They stay usable as long as FFlows lives.
    for (int i = 0; i < exits.Count(); ++i)
        cbSideExit->addItem(exits.GetItem(i)->GuiName(), QVariant::fromValue<void *>(exits.GetItem(i)));
    TAutoServiceList &services = FFlows->GetAutoServices();
    for (int i = 0; i < services.Count(); ++i)
        cbServices->addItem(services.GetItem(i)->GuiName(), QVariant::fromValue<void *>(services.GetItem(i)));
    TQuorRoutingList &routings = FFlows->GetQuorRoutings();
    for (int i = 0; i < routings.Count(); ++i)
        cbQuorRouting->addItem(routings.GetItem(i)->GuiName(),
                               QVariant::fromValue<void *>(routings.GetItem(i)));
    // 4. A row per strategy.
    FStrategies = &FFlows->GetRoutingStrategies();
    Fill();
    rqgStrategies->FitColumns(true, true);
    // Nothing has been changed yet. From here on UpdateOk decides the button's state.
    btnOK->setEnabled(false);
    resize(1100, 420);
    KeepLayoutOf({rqgStrategies});
}

// Rows point to strategies inside FFlows; the editor and the rows must let go of them before the
// catalogue is deleted.
TRoutingStrategiesForm::~TRoutingStrategiesForm()
{
    rqgStrategies->HideEditor();
    rqgStrategies->Clear();
    delete FFlows;
}

QString TRoutingStrategiesForm::TypeText(int Type)
{
    switch (Type) {
    case rstSideExit:
        return QStringLiteral("Side exit (ext. pickup point)");
    case rstCallParameter:
        return QStringLiteral("Call parameter (ext. pickup point)");
    case rstAutoService:
        return QStringLiteral("Automatic service");
    case rstRouteRequest:
        return QStringLiteral("Quor");
    default:
        return QString();
    }
}

// A value outside 11 to 14 shows as "INVALID", and ValidateCell marks that cell as missing for a
// route request.
QString TRoutingStrategiesForm::SubTypeText(int SubType)
{
    switch (SubType) {
    case 11:
        return QStringLiteral("Normal");
    case 12:
        return QStringLiteral("Queue");
    case 13:
        return QStringLiteral("Agent");
    case 14:
        return QStringLiteral("External");
    default:
        return QStringLiteral("INVALID");
    }
}

void TRoutingStrategiesForm::BuildGrid()
{
    TRQGridFrame *g = rqgStrategies;
    g->SetColCount(rcCount);
    g->SetCaptions({QStringLiteral("Strategy type"), QStringLiteral("Name"), QStringLiteral("Description"),
                    QStringLiteral("Release control to extern access"), QStringLiteral("Iteration limit"),
                    QStringLiteral("Side exit"), QStringLiteral("Automatic service"),
                    QStringLiteral("Queue limit"), QStringLiteral("Wait time limit"),
                    QStringLiteral("Quor-routing"), QStringLiteral("Routing type"),
                    QStringLiteral("Call parameter")});
    // The callback shows a box only where the setting applies: not on the blank row and not for
    // automatic services, matching CanEditCell.
    g->AddCheckBox(rcRelease, QStringLiteral("x"), QString(), false,
                   [this](TRQGridFrame *, int, int ARow, bool &Checkbox) {
                       const TRoutingStrategy *s = StrategyOfRow(ARow);
                       Checkbox = s && s->StrategyTypeId() != rstAutoService;
                   });
    g->SetElastic(rcDescr, 1);
    g->SetControl(rcType, cbStrategyType);
    g->SetControl(rcName, edtName);
    g->SetControl(rcDescr, edtDescr);
    g->SetControl(rcMaxIter, sedMaxIter);
    g->SetControl(rcSideExit, cbSideExit);
    g->SetControl(rcService, cbServices);
    g->SetControl(rcMaxInQ, sedMaxInQ);
    g->SetControl(rcMaxWait, sedMaxWait);
    g->SetControl(rcQuorRouting, cbQuorRouting);
    g->SetControl(rcSubType, cbSubType);
    g->SetControl(rcCallParam, cbCallParam);
    for (int c : {int(rcMaxIter), int(rcMaxInQ), int(rcMaxWait)})
        g->SetAlignment(c, Qt::AlignRight);
    SetUpServiceNodeGrid(g, windowTitle());
    AddOnBlankRow(g, rcType);
    // A new strategy is removed from the list in the real call, a stored one is only marked.
    // Either can change what there is to save, so the OK button is brought up to date.
    g->SetOnDel([this](TRQGridFrame *, int ARow, bool Query, TDelAction &Action) {
        TRoutingStrategy *s = StrategyOfRow(ARow);
        Action = !s || s->IsDeleted() ? daNone : s->IsNew() ? daFree : daMark;
        if (!Query && s) {
            if (s->IsNew())
                FStrategies->ExtractByIndex(FStrategies->IndexOfObject(s));
            PostUpdateOk();
        }
    });
    g->SetOnEditQuery(
        [this](TRQGridFrame *, int ACol, int ARow, bool &CanEdit) { CanEdit = CanEditCell(ACol, ARow); });
    // The combos are shared by all rows, so each must be set to the row's own value as it opens.
    // With no value the index becomes -1, which clears the previous row's choice.
    g->SetOnEditCell([this](TRQGridFrame *, int ACol, int ARow, QWidget *&) {
        TRoutingStrategy *s = StrategyOfRow(ARow);
        QComboBox *combo = nullptr;
        void *current = nullptr;
        switch (ACol) {
        case rcType:
            cbStrategyType->setCurrentIndex(s ? cbStrategyType->findData(s->StrategyTypeId()) : -1);
            return;
        case rcSubType:
            cbSubType->setCurrentIndex(s ? cbSubType->findData(s->SubType()) : -1);
            return;
        case rcSideExit:
        case rcService:
        case rcQuorRouting:
            combo = ACol == rcSideExit ? cbSideExit : ACol == rcService ? cbServices : cbQuorRouting;
            // The three target columns share one field in the strategy; its type tells which kind
            // of object is expected there.
            current = s ? s->GetTarget() : nullptr;
            break;
        case rcCallParam:
            // Filled as it opens: the parameters the strategy's type and routing type take.
            combo = cbCallParam;
            // The list depends on the row, so the items of the last opening are thrown away. The
            // current parameter is then looked up by pointer and stays unselected if it is not
            // among the choices.
            combo->clear();
            for (TCallParameter *p : CallParamChoices(s))
                combo->addItem(p->GuiName(), QVariant::fromValue<void *>(p));
            current = s ? s->CallParameter() : nullptr;
            break;
        default:
            return;
        }
        combo->setCurrentIndex(current ? combo->findData(QVariant::fromValue(current)) : -1);
    });
    g->OnCheckToggle = [this](TRQGridFrame *Sender, int, int ARow, bool &Checked) {
        TRoutingStrategy *s = StrategyOfRow(ARow);
        // A box that does not apply, or whose strategy is deleted, is flipped back to its former
        // state before anything is stored.
        if (!s || s->IsDeleted() || !CanEditCell(rcRelease, ARow)) {
            Checked = !Checked;
            return;
        }
        // The connect method is 1 for checked and 2 for unchecked. RowTexts shows the mark for 1
        // only.
        s->SetConnectMethod(Checked ? 1 : 2);
        Sender->InvalidateRow(ARow);
        PostUpdateOk();
    };
    g->OnValueCheck = [this](TRQGridFrame *, int ACol, int ARow, TValueState &State) {
        State = TValueState(ValidateCell(ACol, ARow));
    };
    g->OnCellHint = [this](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Info) {
        const QString hint = CellHint(ACol, ARow);
        // An empty text leaves the hint as the grid prepared it.
        if (!hint.isEmpty())
            Info.HintStr = hint;
    };
    g->OnEditChecked = [this](TRQGridFrame *, int ACol, int ARow, const QString &OldVal,
                              const QString &NewVal, TValueState) { EditLeft(ACol, ARow, OldVal, NewVal); };
}

// Gives null for a row that carries no strategy, which the callers treat as the blank row for
// adding.
TRoutingStrategy *TRoutingStrategiesForm::StrategyOfRow(int Row) const
{
    return dynamic_cast<TRoutingStrategy *>(rqgStrategies->RQObjects(Row));
}

// Starts with an empty text per column and fills in those that fit the type. Values the strategy
// still holds from an earlier type therefore stay out of sight.
QStringList TRoutingStrategiesForm::RowTexts(TRoutingStrategy *S) const
{
    QStringList t;
    for (int c = 0; c < rcCount; ++c)
        t << QString();
    const int type = S->StrategyTypeId();
    t[rcType] = TypeText(type);
    t[rcName] = S->GuiName();
    t[rcDescr] = S->Description();
    if (type != rstAutoService)
        t[rcRelease] = S->ConnectMethod() == 1 ? QStringLiteral("x") : QString();
    if (type != rstRouteRequest)
        t[rcMaxIter] = QString::number(S->MaxIterations());
    TRQObject *target = S->GetTarget();
    switch (type) {
    case rstSideExit:
        t[rcSideExit] = target ? target->GuiName() : QString();
        break;
    case rstAutoService:
        t[rcService] = target ? target->GuiName() : QString();
        t[rcMaxInQ] = QString::number(S->MaxInQueue());
        t[rcMaxWait] = QString::number(S->MaxWaitTime());
        break;
    case rstRouteRequest:
        t[rcQuorRouting] = target ? target->GuiName() : QString();
        t[rcSubType] = SubTypeText(S->SubType());
        break;
    default:
        break;
    }
    // The same condition as in CanEditCell and ValidateCell; the three have to be changed
    // together.
    const bool param = type == rstCallParameter || (type == rstRouteRequest && ParamRouting(S->SubType()));
    if (param && S->CallParameter())
        t[rcCallParam] = S->CallParameter()->GuiName();
    return t;
}

void TRoutingStrategiesForm::Fill()
{
    FillServiceNodeGrid(rqgStrategies, FStrategies, [this](auto *Item) { return RowTexts(Item); });
}

// Brings the whole row in line with the object, since one changed value, such as the type, can
// blank or fill other cells.
void TRoutingStrategiesForm::RefreshRow(int Row)
{
    if (TRoutingStrategy *s = StrategyOfRow(Row))
        rqgStrategies->SetRowCells(Row, RowTexts(s));
    rqgStrategies->InvalidateRow(Row);
}

// Decides by strategy type which cells open. For a route request the iteration limit is closed and
// the routing type open; for an automatic service it is the other way round.
bool TRoutingStrategiesForm::CanEditCell(int Col, int Row) const
{
    const TRoutingStrategy *s = StrategyOfRow(Row);
    // The blank row opens at the type alone, because choosing a type creates the strategy. The row
    // test keeps header rows closed.
    if (!s)
        return Col == rcType && Row >= TRQGridFrame::FixedRows();
    if (s->IsDeleted())
        return false;
    const int type = s->StrategyTypeId();
    switch (Col) {
    case rcType:
    case rcName:
    case rcDescr:
        return true;
    case rcRelease:
        return type != rstAutoService;
    case rcMaxIter:
        return type != rstRouteRequest;
    case rcSideExit:
        return type == rstSideExit;
    case rcService:
    case rcMaxInQ:
    case rcMaxWait:
        return type == rstAutoService;
    case rcQuorRouting:
    case rcSubType:
        return type == rstRouteRequest;
    case rcCallParam:
        return type == rstCallParameter || (type == rstRouteRequest && ParamRouting(s->SubType()));
    default:
        return false;
    }
}

// Judges the strategy object, not the cell's text. Columns that do not apply to the type are
// normal, so they cannot block saving.
int TRoutingStrategiesForm::ValidateCell(int Col, int Row) const
{
    const TRoutingStrategy *s = StrategyOfRow(Row);
    if (!s || s->IsDeleted())
        return vsNormal;
    const int type = s->StrategyTypeId();
    TRQObject *target = s->GetTarget();
    switch (Col) {
    case rcName: {
        const QString name = s->GuiName();
        if (name.isEmpty())
            return vsMissing;
        for (int i = 0; i < FStrategies->Count(); ++i) {
            const TRoutingStrategy *o = FStrategies->GetItem(i);
            // Strategies marked deleted give up their names, so a new one may reuse such a name.
            // TextLeft applies the same rule.
            if (o != s && !o->IsDeleted() && o->GuiName() == name)
                return vsDuplicate;
        }
        return vsNormal;
    }
    case rcSideExit:
        // The cast checks the target's class as well as its presence: a target of another kind
        // left from an earlier type counts as missing.
        return type == rstSideExit && !dynamic_cast<TSideExit *>(target) ? vsMissing : vsNormal;
    case rcService:
        return type == rstAutoService && !dynamic_cast<TAutoService *>(target) ? vsMissing : vsNormal;
    case rcQuorRouting:
        return type == rstRouteRequest && !dynamic_cast<TQuorRouting *>(target) ? vsMissing : vsNormal;
    case rcSubType:
        return type == rstRouteRequest && (s->SubType() < 11 || s->SubType() > 14) ? vsMissing : vsNormal;
    case rcCallParam: {
        const bool required =
            type == rstCallParameter || (type == rstRouteRequest && ParamRouting(s->SubType()));
        return required && !s->CallParameter() ? vsMissing : vsNormal;
    }
    default:
        return vsNormal;
    }
}

// Only for queue routing (12) are string parameters offered; the other route requests get the
// external list. No strategy, or a type without parameters, gives an empty list.
QList<TCallParameter *> TRoutingStrategiesForm::CallParamChoices(const TRoutingStrategy *S) const
{
    if (!S)
        return {};
    if (S->StrategyTypeId() == rstCallParameter)
        return FPhoneParams;
    if (S->StrategyTypeId() == rstRouteRequest)
        return S->SubType() == 12 ? FStringParams : FExternalParams;
    return {};
}

QString TRoutingStrategiesForm::CellHint(int Col, int Row) const
{
    // Header cells explain the column; cells below describe the object chosen in them.
    if (Row < TRQGridFrame::FixedRows()) {
        switch (Col) {
        case rcMaxIter:
            return QStringLiteral("Maximum allowed iterations");
        case rcMaxInQ:
            return QStringLiteral("Maximum allowed queue length");
        case rcMaxWait:
            return QStringLiteral("Maximum allowed waiting time (in seconds)");
        case rcQuorRouting:
            return QStringLiteral("Quor route request object");
        default:
            return QString();
        }
    }
    const TRoutingStrategy *s = StrategyOfRow(Row);
    if (!s)
        return QString();
    TRQObject *target = s->GetTarget();
    QStringList lines;
    const QString name = QStringLiteral("Name"), descr = QStringLiteral("Description");
    switch (Col) {
    case rcSideExit:
        // Both class and type must fit, so a target that RowTexts does not show in this column
        // gets no hint either.
        if (auto *exit = dynamic_cast<TSideExit *>(target); exit && s->StrategyTypeId() == rstSideExit)
            lines << Line(name, exit->GuiName()) << Line(descr, exit->Description());
        break;
    case rcService:
        if (auto *svc = dynamic_cast<TAutoService *>(target); svc && s->StrategyTypeId() == rstAutoService) {
            lines << Line(name, svc->GuiName()) << Line(descr, svc->Description())
                  << Line(QStringLiteral("Estimated call time"), svc->EstCallTime())
                  << Line(QStringLiteral("Max queue time"), svc->MaxQueueTime())
                  << Line(QStringLiteral("IVR service name"), svc->StartString());
            if (svc->Pool())
                lines << Line(QStringLiteral("AS-pool"), TNamedObject::GetName(svc->Pool()));
            lines << Line(QStringLiteral("Input parameters"),
                          ParamNames(svc->GetInParams(), QStringLiteral(",")))
                  << Line(QStringLiteral("Output parameters"),
                          ParamNames(svc->GetOutParams(), QStringLiteral(",")));
        }
        break;
    case rcQuorRouting:
        if (auto *rr = dynamic_cast<TQuorRouting *>(target); rr && s->StrategyTypeId() == rstRouteRequest)
            lines << Line(name, rr->GuiName()) << Line(descr, rr->Description())
                  << Line(QStringLiteral("Interval"), rr->RequestInterval())
                  << Line(QStringLiteral("\"No answer\" prio"), rr->PrioNoAnswer())
                  << Line(QStringLiteral("Input parameters"),
                          ParamNames(rr->GetCallParams(), QStringLiteral(",")));
        break;
    case rcCallParam:
        // The strategy may still hold a parameter that its present type does not use. The empty
        // cell tells, and no hint is given for it.
        if (TCallParameter *p = s->CallParameter(); p && !rqgStrategies->Cells(rcCallParam, Row).isEmpty()) {
            lines << Line(name, p->GuiName()) << Line(descr, p->Description())
                  << Line(QStringLiteral("Data type"), DataTypeName(p->DataType()));
            if (TUdata *key = p->GetContactKey())
                lines << Line(QStringLiteral("Contact data key"), key->DisplayText());
        }
        break;
    default:
        break;
    }
    return lines.join(QLatin1Char('\n'));
}

// Unchanged text ends here, without Accepted and so without opening another cell. Branches that
// return leave the rest to their handlers; those that break share the redraw and follow-up at the
// end.
void TRoutingStrategiesForm::EditLeft(int Col, int Row, const QString &OldVal, const QString &NewVal)
{
    if (NewVal == OldVal)
        return;
    TRoutingStrategy *s = StrategyOfRow(Row);
    switch (Col) {
    case rcType:
        TypeLeft(Row, NewVal);
        return;
    case rcName:
    case rcDescr:
        TextLeft(Col, Row, OldVal, NewVal);
        return;
    case rcSideExit:
    case rcService:
    case rcQuorRouting:
    case rcCallParam:
        TargetLeft(Col, Row, NewVal);
        return;
    case rcSubType: {
        if (!s)
            return;
        // Text that matches no item leaves the routing type as it was, and the redraw below puts
        // the old caption back.
        const int index = cbSubType->findText(NewVal);
        if (index >= 0)
            s->SetSubType(cbSubType->itemData(index).toInt());
        break;
    }
    case rcMaxIter:
    case rcMaxInQ:
    case rcMaxWait: {
        if (!s)
            return;
        // Reading as 64 bits before clamping keeps large input from wrapping: 3000000000 becomes
        // 2147483647. Negative or unreadable text gives 0.
        const int value =
            int(std::clamp<qint64>(NewVal.trimmed().toLongLong(), 0, std::numeric_limits<int>::max()));
        if (Col == rcMaxIter)
            s->SetMaxIterations(value);
        else if (Col == rcMaxInQ)
            s->SetMaxInQueue(value);
        else
            s->SetMaxWaitTime(value);
        break;
    }
    default:
        return;
    }
    RefreshRow(Row);
    Accepted(Col, Row);
}

// Changes the type of an existing strategy or, on the blank row, creates a strategy of that type.
void TRoutingStrategiesForm::TypeLeft(int Row, const QString &NewVal)
{
    const int index = cbStrategyType->findText(NewVal);
    TRoutingStrategy *s = StrategyOfRow(Row);
    // Text that is no known type is refused: an existing row is redrawn from its object, and the
    // blank row is emptied again.
    if (index < 0) {
        if (s)
            RefreshRow(Row);
        else
            rqgStrategies->SetCells(rcType, Row, QString());
        return;
    }
    const int type = cbStrategyType->itemData(index).toInt();
    if (!s) {
        s = new TRoutingStrategy(FStrategies, 0, QString());
        // The type has to be set before AddRow, since RowTexts chooses the cells to fill by it.
        s->SetStrategyType(type);
        FStrategies->Add(s);
        // The strategy takes the blank row; a fresh blank row follows.
        const int row = rqgStrategies->AddRow(s, RowTexts(s));
        // AddRow reports where the strategy landed; that row is used from here on, not the one the
        // edit began in.
        rqgStrategies->GoToCell(rcType, row);
        Accepted(rcType, row);
        return;
    }
    s->SetStrategyType(type);
    RefreshRow(Row);
    Accepted(rcType, Row);
}

// Stores a name or a description once it passes its check. Only a name is also compared with the
// other strategies.
void TRoutingStrategiesForm::TextLeft(int Col, int Row, const QString &OldVal, const QString &NewVal)
{
    TRoutingStrategy *s = StrategyOfRow(Row);
    if (!s) {
        rqgStrategies->SetCells(Col, Row, OldVal);
        return;
    }
    QString err;
    bool ok = Col == rcName ? TXKQObject::ValidGuiName(NewVal, err) : TXKQObject::ValidValue(NewVal, err);
    if (ok && Col == rcName)
        for (int i = 0; i < FStrategies->Count(); ++i)
            if (FStrategies->GetItem(i) != s && !FStrategies->GetItem(i)->IsDeleted() &&
                FStrategies->GetItem(i)->GuiName() == NewVal) {
                err = NameTaken;
                ok = false;
                break;
            }
    if (!ok) {
        // The old text returns to the cell first. On OK the editor reopens and the rejected text
        // is put in afterwards, so the opening does not overwrite it.
        rqgStrategies->SetCells(Col, Row, OldVal);
        if (AskOkCancel(err)) {
            rqgStrategies->Edit(Col, Row);
            (Col == rcName ? edtName : edtDescr)->setText(NewVal);
        }
        return;
    }
    if (Col == rcName)
        s->SetGuiName(NewVal);
    else
        s->SetDescription(NewVal);
    RefreshRow(Row);
    Accepted(Col, Row);
}

void TRoutingStrategiesForm::TargetLeft(int Col, int Row, const QString &NewVal)
{
    TRoutingStrategy *s = StrategyOfRow(Row);
    if (!s)
        return;
    QComboBox *combo = Col == rcSideExit      ? cbSideExit
                       : Col == rcService     ? cbServices
                       : Col == rcQuorRouting ? cbQuorRouting
                                              : cbCallParam;
    // The item the editor was left on, by its object; a text typed otherwise by its first match.
    int index = combo->currentIndex();
    // If two services are both called "Info" and the second was picked, the current item already
    // has that text and is kept; a search by text would return the first. An empty text gives -1
    // and so clears the choice.
    if (index < 0 || combo->itemText(index) != NewVal)
        index = NewVal.isEmpty() ? -1 : combo->findText(NewVal);
    // Null when nothing was chosen. The setters below then receive null and ValidateCell reports
    // the cell as missing.
    auto *chosen = static_cast<TRQObject *>(Ptr(combo, index));
    if (Col == rcCallParam)
        s->SetCallParameter(dynamic_cast<TCallParameter *>(chosen));
    else
        s->SetTarget(chosen);
    RefreshRow(Row);
    Accepted(Col, Row);
}

// The common end of each accepted edit. The move to the next cell waits for the event loop,
// because the editor being left is still open at this point.
void TRoutingStrategiesForm::Accepted(int Col, int Row)
{
    PostUpdateOk();
    // The next cell opens once this editor has closed.
    QPointer<TRoutingStrategiesForm> self(this);
    // The object is remembered instead of the row number, which may no longer be right when the
    // timer fires. RowOf then finds its present row.
    TRQObject *obj = rqgStrategies->RQObjects(Row);
    QTimer::singleShot(0, this, [self, Col, obj] {
        // If an editor is open by now, the user has already gone to another cell and is not pulled
        // away from it.
        if (!self || !obj || self->rqgStrategies->CurrentEditor())
            return;
        const int row = self->rqgStrategies->RowOf(obj);
        if (row >= TRQGridFrame::FixedRows())
            self->GuideFrom(Col, row);
    });
}

void TRoutingStrategiesForm::GuideFrom(int Col, int Row)
{
    const TRoutingStrategy *s = StrategyOfRow(Row);
    if (!s || s->IsDeleted())
        return;
    // Walks the columns to the right of Col and wraps round at the end. The last step, i equal to
    // rcCount, comes back to Col itself, so each column is looked at once.
    for (int i = 1; i <= rcCount; ++i) {
        const int c = (Col + i) % rcCount;
        // The check box is passed over: either state is valid, so it needs no answer.
        if (c == rcRelease || !CanEditCell(c, Row))
            continue;
        // A new strategy is also led to empty cells that are optional, such as the description.
        // Leaving one unchanged ends the tour, because EditLeft then returns before Accepted.
        const bool empty = s->IsNew() && rqgStrategies->Cells(c, Row).trimmed().isEmpty();
        if (empty || ValidateCell(c, Row) != vsNormal) {
            rqgStrategies->GoToCell(c, Row);
            rqgStrategies->Edit(c, Row);
            return;
        }
    }
}

// True for a row that has something to save and no marked cell. A strategy marked deleted passes
// the cell checks, so its removal counts as well.
bool TRoutingStrategiesForm::RowChangedValid(int Row) const
{
    const TRoutingStrategy *s = StrategyOfRow(Row);
    if (!s || s->IsSaved())
        return false;
    for (int c = 0; c < rcCount; ++c)
        if (ValidateCell(c, Row) != vsNormal)
            return false;
    return true;
}

// Searches row by row and, within a row, from left to right. Col and Row are written only when a
// cell is found, and saved rows are skipped even if a cell of theirs would be marked.
bool TRoutingStrategiesForm::FirstInvalidCell(int &Col, int &Row) const
{
    for (int r = TRQGridFrame::FixedRows(); r < rqgStrategies->RowCount(); ++r) {
        const TRoutingStrategy *s = StrategyOfRow(r);
        if (!s || s->IsSaved())
            continue;
        for (int c = 0; c < rcCount; ++c)
            if (ValidateCell(c, r) != vsNormal) {
                Col = c;
                Row = r;
                return true;
            }
    }
    return false;
}

// OK needs at least one unsaved strategy in the list and no marked cell among the unsaved rows of
// the grid.
bool TRoutingStrategiesForm::CanSave() const
{
    bool changed = false;
    for (int i = 0; FStrategies && i < FStrategies->Count(); ++i)
        changed = changed || !FStrategies->GetItem(i)->IsSaved();
    int col = 0, row = 0;
    return changed && !FirstInvalidCell(col, row);
}

void TRoutingStrategiesForm::PostUpdateOk()
{
    // Many edits in a row give one update, after the current event.
    if (FOkPending)
        return;
    // Further calls return early until UpdateOk clears the flag, so a burst of edits costs one
    // pass over the rows.
    FOkPending = true;
    QTimer::singleShot(0, this, [this] { UpdateOk(); });
}

void TRoutingStrategiesForm::UpdateOk()
{
    // Cleared on each run, including the direct call from SaveOrAsk; an edit after that can
    // schedule a new update.
    FOkPending = false;
    btnOK->setEnabled(CanSave());
}

// Returns true if the dialog may close. It saves on OK, asks first on any other result, and
// returns false to keep the window open.
bool TRoutingStrategiesForm::SaveOrAsk(int Result)
{
    // Committing first puts the text of the open editor into its strategy, so that the tests for
    // changes below include it.
    rqgStrategies->CommitEditor();
    UpdateOk();
    bool changed = false, valid = false;
    for (int i = 0; i < FStrategies->Count(); ++i)
        changed = changed || !FStrategies->GetItem(i)->IsSaved();
    if (!changed)
        return true;
    for (int r = TRQGridFrame::FixedRows(); r < rqgStrategies->RowCount(); ++r)
        valid = valid || RowChangedValid(r);
    // Rows hidden by a filter are counted as worth saving as soon as they are unsaved; their cells
    // are not checked here.
    for (const TGridRow &hidden : rqgStrategies->HiddenRows())
        valid = valid || (hidden.Obj && !hidden.Obj->IsSaved());
    const bool ok = IsOkResult(Result);
    // Only rows that cannot be saved: nothing to keep.
    if (!ok && !valid)
        return true;
    // OK already says that saving is wanted, so the question comes only on other ways of closing.
    // Cancel, or closing the box, keeps the dialog open.
    if (!ok) {
        switch (RunMessageBox(QMessageBox::Question, QStringLiteral("Do you want to save changes?"),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
        case QMessageBox::Yes:
            break;
        case QMessageBox::No:
            return true;
        default:
            return false;
        }
    }
    int col = 0, row = 0;
    // Reached on OK and after a Yes alike, so both refuse to save while a grid row has a marked
    // cell.
    if (FirstInvalidCell(col, row)) {
        // An invalid row cannot be saved: it is shown to be mended first.
        rqgStrategies->GoToCell(col, row);
        rqgStrategies->Edit(col, row);
        return false;
    }
    const TSaveResult saved = rqgStrategies->SaveObjects(ok ? 2 : 1, true);
    if (saved.Kind == TSaveResult::srCancelled)
        return false;
    if (!saved.Ok()) {
        // The save may have altered which strategies count as saved, so the button is worked out
        // again in case the dialog stays open.
        PostUpdateOk();
        return AskDiscardChanges(saved.Error);
    }
    return true;
}

// ResultAbort closes without saving or asking. Every other result must pass SaveOrAsk, and if that
// refuses, the base class is not called and the window stays.
void TRoutingStrategiesForm::done(int Result)
{
    if (Result != ResultAbort && FStrategies && !SaveOrAsk(Result))
        return;
    TStandardForm::done(Result);
}

