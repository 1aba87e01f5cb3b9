/*
 * Edits a list of routings through a grid whose rows point at the live objects, so an edit changes
 * the object first and the row's texts are then rebuilt from it. The side selector works on the
 * current row: moving the selection loads it, and a choice in it is written back to that row's
 * routing. Nothing is saved until the window closes, when the open editor is committed and the
 * list is checked for unsaved items.
 */
#include "quorrouteform.h"

#include "servicenodeedits.h"

#include "base/batchcall.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "flows/callparam.h"
#include "flows/dialogflow.h"
#include "flows/quorqueue.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/sellistframe.h"
#include "shell/kit/spinedit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

// The order matters: BuildGrid hands the editors to the grid, so they must exist by then, and it
// reads the window title. Fill needs FRoutings, which points into FFlows. The closing
// SelectionChanged loads the selector for the first current row.
TQuorRouteForm::TQuorRouteForm(QWidget *Owner) : TServiceNodeParamsForm(Owner)
{
    setObjectName(QStringLiteral("QuorRouteForm"));
    setWindowTitle(QStringLiteral("Quor routings"));
    QVBoxLayout *params = BuildGridAndPanel(QStringLiteral("rqgItems"), sptParams, rqgItems, pnlParams);
    lblInParams = new QLabel(QStringLiteral("Input parameters"), pnlParams);
    lblInParams->setObjectName(QStringLiteral("lblInParams"));
    params->addWidget(lblInParams);
    slfIn = new TSelListFrame(pnlParams);
    slfIn->setObjectName(QStringLiteral("slfIn"));
    slfIn->SetNoTracking(true);
    slfIn->SetAutoHide(false);
    slfIn->SetOrdered(false);
    lblInParams->setBuddy(slfIn);
    params->addWidget(slfIn, 1);
    rqgItems->AssociateSplitter(sptParams, QString());

    edtName = NewServiceNodeEdit(this, "edtName");
    edtDescr = NewServiceNodeEdit(this, "edtDescr");
    KeepServiceNodeName(edtName, false);
    KeepServiceNodeName(edtDescr, true);
    sedPrio = NewServiceNodeSpin(this, "sedPrio", 10);
    sedInterval = NewServiceNodeSpin(this, "sedInterval", std::numeric_limits<int>::max());
    BuildGrid();

    FFlows = new TDialogFlowList();
    FRoutings = &FFlows->GetQuorRoutings();
    Fill();
    rqgItems->FitColumns(true, true);
    slfIn->OnChange = [this](QObject *) { ParamsChosen(); };
    SelectionChanged();
    resize(1040, 420);
    sptParams->setSizes({640, 400});
    KeepLayoutOf({rqgItems}, sptParams, pnlParams);
}

// The grid and the selector refer to objects reached through FFlows, so both are emptied before it
// is deleted. The handler goes first, so that clearing the selector cannot call ParamsChosen.
// FRoutings points into FFlows and is not deleted separately.
TQuorRouteForm::~TQuorRouteForm()
{
    slfIn->OnChange = nullptr;
    slfIn->Clear();
    rqgItems->HideEditor();
    rqgItems->Clear();
    delete FFlows;
}

void TQuorRouteForm::BuildGrid()
{
    TRQGridFrame *g = rqgItems;
    g->SetColCount(qcCount);
    g->SetCaptions({QStringLiteral("Name"), QStringLiteral("Description"),
                    QStringLiteral("\"No answer\" prio"), QStringLiteral("Interval"),
                    QStringLiteral("Input parameters")});
    g->SetElastic(qcParams, 1);
    g->SetControl(qcName, edtName);
    g->SetControl(qcDescr, edtDescr);
    g->SetControl(qcPrio, sedPrio);
    g->SetControl(qcInterval, sedInterval);
    g->SetAlignment(qcPrio, Qt::AlignRight);
    g->SetAlignment(qcInterval, Qt::AlignRight);
    SetUpServiceNodeGrid(g, windowTitle());
    AddOnBlankRow(g, qcName);
    // A blank or already deleted row allows no action, a new routing is freed, and a saved one is
    // only marked. With Query set, the grid merely asks which action applies, so nothing may be
    // changed.
    g->SetOnDel([this](TRQGridFrame *, int ARow, bool Query, TDelAction &Action) {
        TQuorRouting *r = RoutingOfRow(ARow);
        Action = !r || r->IsDeleted() ? daNone : r->IsNew() ? daFree : daMark;
        if (Query || !r)
            return;
        if (r->IsNew()) {
            // The selector was loaded with this routing's parameters, so it is emptied before the
            // routing leaves the list.
            slfIn->Clear();
            FRoutings->ExtractByIndex(FRoutings->IndexOfObject(r));
        } else {
            slfIn->setEnabled(false);
        }
        // Deferred to the event loop, so the selector is reloaded after this callback has returned
        // and not in the middle of the deletion.
        QTimer::singleShot(0, this, [self = QPointer<TQuorRouteForm>(this)] {
            if (self)
                self->SelectionChanged();
        });
    });
    // A blank row accepts only a name, because there is no routing yet to hold the other values.
    // The parameters column is never edited in place; the selector does that.
    g->SetOnEditQuery([this](TRQGridFrame *, int ACol, int ARow, bool &CanEdit) {
        const TQuorRouting *r = RoutingOfRow(ARow);
        if (r && r->IsDeleted())
            CanEdit = false;
        else
            CanEdit = ACol == qcName || (r && ACol != qcParams);
    });
    WireServiceNodeGrid(
        g, [this](int Col, int Row) { return ValidateCell(Col, Row); },
        [this](int Col, int Row) { return CellHint(Col, Row); }, [this] { SelectionChanged(); },
        [this](int Col, int Row, const QString &OldVal, const QString &NewVal) {
            EditLeft(Col, Row, OldVal, NewVal);
        });
}

// Null means the row has no routing, as on the blank row; callers must check for it.
TQuorRouting *TQuorRouteForm::RoutingOfRow(int Row) const
{
    return dynamic_cast<TQuorRouting *>(rqgItems->RQObjects(Row));
}

// The texts must keep the order of TColumn.
QStringList TQuorRouteForm::RowTexts(TQuorRouting *R) const
{
    return {R->GuiName(), R->Description(), QString::number(R->PrioNoAnswer()),
            QString::number(R->RequestInterval()), CallParamNames(R->GetCallParams()).join(QLatin1Char(','))};
}

void TQuorRouteForm::Fill()
{
    FillServiceNodeGrid(rqgItems, FRoutings, [this](auto *Item) { return RowTexts(Item); });
}

void TQuorRouteForm::RefreshRow(int Row)
{
    if (TQuorRouting *r = RoutingOfRow(Row))
        rqgItems->SetRowCells(Row, RowTexts(r));
    rqgItems->InvalidateRow(Row);
}

void TQuorRouteForm::SelectionChanged()
{
    TQuorRouting *r = RoutingOfRow(rqgItems->Row());
    TCallParamList *all = FFlows->CallParams().GetAll();
    // The handler is detached while loading, or filling the selector could pass for a user's
    // choice and be written back by ParamsChosen.
    const auto change = std::move(slfIn->OnChange);
    slfIn->OnChange = nullptr;
    slfIn->Load(all, r ? r->GetCallParams() : nullptr);
    slfIn->OnChange = change;
    slfIn->setEnabled(r && !r->IsDeleted());
}

void TQuorRouteForm::ParamsChosen()
{
    const int row = rqgItems->Row();
    TQuorRouting *r = RoutingOfRow(row);
    if (!r || r->IsDeleted())
        return;
    ChooseCallParams(r->GetCallParams(), slfIn->SelectedObjects());
    RefreshRow(row);
}

// Only names can be invalid here, since EditLeft clamps the numbers before storing them.
int TQuorRouteForm::ValidateCell(int Col, int Row) const
{
    const TQuorRouting *r = RoutingOfRow(Row);
    if (!r || r->IsDeleted() || Col != qcName)
        return vsNormal;
    return ServiceNodeNameState(*FRoutings, r);
}

QString TQuorRouteForm::CellHint(int Col, int Row) const
{
    if (Row < TRQGridFrame::FixedRows()) {
        if (Col == qcPrio)
            return QStringLiteral("\"No answer\" prio\nPriority used for \"No answer\"");
        if (Col == qcInterval)
            return QStringLiteral("Interval\nPolling interval, in seconds");
        return QString();
    }
    TQuorRouting *r = RoutingOfRow(Row);
    if (r && Col == qcParams)
        return CallParamNames(r->GetCallParams()).join(QLatin1Char('\n'));
    return QString();
}

void TQuorRouteForm::EditLeft(int Col, int Row, const QString &OldVal, const QString &NewVal)
{
    if (NewVal == OldVal)
        return;
    if (Col == qcName) {
        NameLeft(Row, OldVal, NewVal);
        return;
    }
    TQuorRouting *r = RoutingOfRow(Row);
    if (!r)
        return;
    if (Col == qcDescr) {
        r->SetDescription(NewVal);
    } else if (Col == qcPrio || Col == qcInterval) {
        // Read as 64 bits so that large input is clamped, not lost: an interval of 3000000000
        // becomes 2147483647, and a priority of 15 becomes 10. Text that is no number gives 0.
        const qint64 value = NewVal.trimmed().toLongLong();
        if (Col == qcPrio)
            r->SetPrioNoAnswer(int(std::clamp<qint64>(value, 0, 10)));
        else
            r->SetRequestInterval(int(std::clamp<qint64>(value, 0, std::numeric_limits<int>::max())));
    }
    // Shows the stored value, which may differ from the typed one after clamping.
    RefreshRow(Row);
    rqgItems->EditInvalidCellLater(RoutingOfRow(Row));
}

// A refused name never reaches the routing: the cell gets its old text back, and on OK the editor
// reopens with the refused text for correction. An accepted name on the blank row creates the
// routing.
void TQuorRouteForm::NameLeft(int Row, const QString &OldVal, const QString &NewVal)
{
    TQuorRouting *r = RoutingOfRow(Row);
    QString err;
    if (!ServiceNodeNameAccepted(*FRoutings, r, NewVal, err)) {
        rqgItems->SetCells(qcName, Row, OldVal);
        if (AskOkCancel(err)) {
            rqgItems->Edit(qcName, Row);
            edtName->setText(NewVal);
        }
        return;
    }
    if (!r) {
        r = new TQuorRouting(FRoutings, 0, NewVal);
        FRoutings->Add(r);
        // The new row's index comes from AddRow and is used from here on instead of Row.
        const int row = rqgItems->AddRow(r, RowTexts(r));
        rqgItems->GoToCell(qcName, row);
        SelectionChanged();
        rqgItems->EditInvalidCellLater(RoutingOfRow(row));
        return;
    }
    r->SetGuiName(NewVal);
    RefreshRow(Row);
    rqgItems->EditInvalidCellLater(RoutingOfRow(Row));
}

bool TQuorRouteForm::SaveOrAsk(int Result)
{
    // Must come before AnyUnsaved, so that a value still in the open editor counts as a change.
    rqgItems->CommitEditor();
    return SaveServiceNodeGrid(rqgItems, Result, AnyUnsaved(*FRoutings));
}

// An abort closes without saving or asking. Otherwise a false result from SaveOrAsk keeps the
// window open.
void TQuorRouteForm::done(int Result)
{
    if (Result != ResultAbort && FRoutings && !SaveOrAsk(Result))
        return;
    TStandardForm::done(Result);
}

