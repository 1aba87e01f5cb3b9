/*
 * Shows automatic services in a grid, one per row, with two frames for the parameters passed in
 * and returned by the current row's service. The constructor builds the editors and the grid,
 * loads services and pools, and only then connects the frames. A cell that is left goes through
 * EditLeft into the service object, and the row is then written again from that object.
 * SelectionChanged loads the frames from the service, while ParamsChosen copies their choice back.
 * Edits stay in the objects until done() commits the open editor and goes on to saving.
 */
#include "autosvcform.h"

#include "servicenodeedits.h"

#include "base/batchcall.h"
#include "base/gui/messagedialogs.h"
#include "flows/autoservice.h"
#include "flows/callparam.h"
#include "flows/dialogflow.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/sellistframe.h"
#include "shell/kit/spinedit.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

// The frame is set to ordered because ParamsChosen stores the selected objects in the frame's own
// order.
TSelListFrame *ServiceParamFrame(QWidget *Parent, const char *Name)
{
    auto *f = new TSelListFrame(Parent);
    f->setObjectName(QLatin1String(Name));
    f->SetNoTracking(true);
    f->SetAutoHide(false);
    f->SetOrdered(true);
    return f;
}

} // namespace

TAutoSvcForm::TAutoSvcForm(QWidget *Owner) : TServiceNodeParamsForm(Owner)
{
    setObjectName(QStringLiteral("AutoSvcForm"));
    setWindowTitle(QStringLiteral("Automatic services"));
    // Below the two labels the frames share the height equally.
    QVBoxLayout *params = BuildGridAndPanel(QStringLiteral("rqgSvc"), sptParams, rqgSvc, pnlParams);
    lblInParams = new QLabel(QStringLiteral("Input parameters"), pnlParams);
    lblInParams->setObjectName(QStringLiteral("lblInParams"));
    slfIn = ServiceParamFrame(pnlParams, "slfIn");
    lblInParams->setBuddy(slfIn);
    lblOutParams = new QLabel(QStringLiteral("Output parameters"), pnlParams);
    lblOutParams->setObjectName(QStringLiteral("lblOutParams"));
    slfOut = ServiceParamFrame(pnlParams, "slfOut");
    lblOutParams->setBuddy(slfOut);
    params->addWidget(lblInParams);
    params->addWidget(slfIn, 1);
    params->addWidget(lblOutParams);
    params->addWidget(slfOut, 1);
    rqgSvc->AssociateSplitter(sptParams, QString());

    edtName = NewServiceNodeEdit(this, "edtName");
    edtDescr = NewServiceNodeEdit(this, "edtDescr");
    edtStartStr = NewServiceNodeEdit(this, "edtStartStr");
    KeepServiceNodeName(edtName, false);
    KeepServiceNodeName(edtDescr, true);
    KeepServiceNodeText(edtStartStr);
    sedEstCalltime = NewServiceNodeSpin(this, "sedEstCalltime", std::numeric_limits<int>::max());
    sedMaxQTime = NewServiceNodeSpin(this, "sedMaxQTime", std::numeric_limits<int>::max());
    // The combo serves only as the cell editor of the pool column, so it starts hidden. BuildGrid
    // hands all these editors to the grid and therefore has to run after they exist.
    cbPool = new QComboBox(this);
    cbPool->setObjectName(QStringLiteral("cbPool"));
    cbPool->hide();
    BuildGrid();

    FFlows = new TDialogFlowList();
    // FServices points into FFlows, so it must not be deleted by itself or used once FFlows is
    // gone.
    FServices = &FFlows->GetAutoServices();
    TASPoolList &pools = FFlows->GetASPools();
    // Each item carries its pool as a pointer, which lets EditLeft tell apart two pools with the
    // same name.
    for (int i = 0; i < pools.Count(); ++i)
        cbPool->addItem(TNamedObject::GetName(pools.GetItem(i)),
                        QVariant::fromValue<void *>(pools.GetItem(i)));
    Fill();
    rqgSvc->FitColumns(true, true);
    slfIn->OnChange = [this](QObject *) { ParamsChosen(slfIn); };
    slfOut->OnChange = [this](QObject *) { ParamsChosen(slfOut); };
    // Forced, so the frames are loaded even if the current row and service equal the initial -1
    // and null.
    SelectionChanged(true);
    resize(1180, 460);
    sptParams->setSizes({780, 400});
    KeepLayoutOf({rqgSvc}, sptParams, pnlParams);
}

// The handlers go first, so that clearing the frames cannot call ParamsChosen and empty a
// service's lists. Frames and grid must then let go of the service objects before FFlows is
// deleted, because the widgets themselves live on until the base class destroys them.
TAutoSvcForm::~TAutoSvcForm()
{
    slfIn->OnChange = nullptr;
    slfOut->OnChange = nullptr;
    slfIn->Clear();
    slfOut->Clear();
    rqgSvc->HideEditor();
    rqgSvc->Clear();
    delete FFlows;
}

void TAutoSvcForm::BuildGrid()
{
    TRQGridFrame *g = rqgSvc;
    g->SetColCount(acCount);
    g->SetCaptions({QStringLiteral("Name"), QStringLiteral("Description"),
                    QStringLiteral("Estimated call time (s)"), QStringLiteral("Max queue time (s)"),
                    QStringLiteral("AS-pool"), QStringLiteral("IVR service name"),
                    QStringLiteral("Input parameters"), QStringLiteral("Output parameters")});
    g->SetElastic(acOutParams, 1);
    g->SetControl(acName, edtName);
    g->SetControl(acDescr, edtDescr);
    g->SetControl(acEstCallTime, sedEstCalltime);
    g->SetControl(acMaxQTime, sedMaxQTime);
    g->SetControl(acPool, cbPool);
    g->SetControl(acStartStr, edtStartStr);
    g->SetAlignment(acEstCallTime, Qt::AlignRight);
    g->SetAlignment(acMaxQTime, Qt::AlignRight);
    SetUpServiceNodeGrid(g, windowTitle());
    AddOnBlankRow(g, acName);
    // A blank or already deleted row allows no deletion, a new service is freed, and a stored one
    // is only marked. With Query set the grid just asks which of these applies, so nothing may
    // change then.
    g->SetOnDel([this](TRQGridFrame *, int ARow, bool Query, TDelAction &Action) {
        TAutoService *s = ServiceOfRow(ARow);
        Action = !s || s->IsDeleted() ? daNone : s->IsNew() ? daFree : daMark;
        if (Query || !s)
            return;
        if (s->IsNew()) {
            // The frames let go of it before it goes.
            slfIn->Clear();
            slfOut->Clear();
            // A pointer left here could equal the address of a later service, and SelectionChanged
            // would then take that one as already shown.
            FShownObject = nullptr;
            FServices->ExtractByIndex(FServices->IndexOfObject(s));
        }
        for (QWidget *w : std::initializer_list<QWidget *>{slfIn, slfOut, lblInParams, lblOutParams})
            w->setEnabled(false);
        // Run from the event loop, after the grid has acted on the returned Action. It is forced
        // because marking a stored service changes neither row nor object, only whether the frames
        // are enabled.
        QTimer::singleShot(0, this, [self = QPointer<TAutoSvcForm>(this)] {
            if (self)
                self->SelectionChanged(true);
        });
    });
    // On the blank row only the name can be typed, since that is what creates the service. The two
    // parameter columns are never edited in the grid; their values come from the frames.
    g->SetOnEditQuery([this](TRQGridFrame *, int ACol, int ARow, bool &CanEdit) {
        const TAutoService *s = ServiceOfRow(ARow);
        if (s && s->IsDeleted())
            CanEdit = false;
        else
            CanEdit = ACol == acName || (s && ACol != acInParams && ACol != acOutParams);
    });
    g->SetOnEditCell([this](TRQGridFrame *, int ACol, int ARow, QWidget *&) {
        if (ACol != acPool)
            return;
        const TAutoService *s = ServiceOfRow(ARow);
        // Found by pointer, not by name. Without a pool the index becomes -1, so the choice made
        // for another row is not carried over.
        cbPool->setCurrentIndex(s && s->Pool() ? cbPool->findData(QVariant::fromValue<void *>(s->Pool()))
                                               : -1);
    });
    WireServiceNodeGrid(
        g, [this](int Col, int Row) { return ValidateCell(Col, Row); },
        [this](int Col, int Row) { return CellHint(Col, Row); }, [this] { SelectionChanged(); },
        [this](int Col, int Row, const QString &OldVal, const QString &NewVal) {
            EditLeft(Col, Row, OldVal, NewVal);
        });
    // A new service needs its pool before it is stored.
    g->SetColRequired(acPool);
}

TAutoService *TAutoSvcForm::ServiceOfRow(int Row) const
{
    return dynamic_cast<TAutoService *>(rqgSvc->RQObjects(Row));
}

// The texts must stand in the order of TColumn, as the grid takes them by position.
QStringList TAutoSvcForm::RowTexts(TAutoService *S) const
{
    return {S->GuiName(),
            S->Description(),
            QString::number(S->EstCallTime()),
            QString::number(S->MaxQueueTime()),
            TNamedObject::GetName(S->Pool()),
            S->StartString(),
            CallParamNames(S->GetInParams()).join(QLatin1Char(',')),
            CallParamNames(S->GetOutParams()).join(QLatin1Char(','))};
}

void TAutoSvcForm::Fill()
{
    FillServiceNodeGrid(rqgSvc, FServices, [this](auto *Item) { return RowTexts(Item); });
}

void TAutoSvcForm::RefreshRow(int Row)
{
    if (TAutoService *s = ServiceOfRow(Row))
        rqgSvc->SetRowCells(Row, RowTexts(s));
    rqgSvc->InvalidateRow(Row);
}

// Both row and object are compared, because after a deletion the same row number can hold another
// service.
void TAutoSvcForm::SelectionChanged(bool Force)
{
    const int row = rqgSvc->Row();
    TAutoService *s = ServiceOfRow(row);
    if (!Force && row == FShownRow && s == FShownObject)
        return;
    FShownRow = row;
    FShownObject = s;
    TCallParamList *all = FFlows->CallParams().GetAll();
    // The handlers are set aside while loading; otherwise Load could reach ParamsChosen and write
    // a half-loaded choice into the service.
    const auto in = std::move(slfIn->OnChange);
    const auto out = std::move(slfOut->OnChange);
    slfIn->OnChange = nullptr;
    slfOut->OnChange = nullptr;
    slfIn->Load(all, s ? s->GetInParams() : nullptr);
    slfOut->Load(all, s ? s->GetOutParams() : nullptr);
    slfIn->OnChange = in;
    slfOut->OnChange = out;
    // A deleted service still shows its parameters, but they can no longer be changed.
    const bool enabled = s && !s->IsDeleted();
    for (QWidget *w : std::initializer_list<QWidget *>{slfIn, slfOut, lblInParams, lblOutParams})
        w->setEnabled(enabled);
}

void TAutoSvcForm::ParamsChosen(TSelListFrame *Frame)
{
    const int row = rqgSvc->Row();
    TAutoService *s = ServiceOfRow(row);
    if (!s || s->IsDeleted())
        return;
    // The service's list in the frame's order.
    ChooseCallParams(Frame == slfIn ? s->GetInParams() : s->GetOutParams(), Frame->SelectedObjects());
    RefreshRow(row);
}

// Judges the value held by the service, not the text in the cell, so a new value has to be stored
// before its mark is right. Blank and deleted rows are never marked.
int TAutoSvcForm::ValidateCell(int Col, int Row) const
{
    const TAutoService *s = ServiceOfRow(Row);
    if (!s || s->IsDeleted())
        return vsNormal;
    switch (Col) {
    case acName:
        return ServiceNodeNameState(*FServices, s);
    case acPool:
        return s->Pool() ? vsNormal : vsMissing;
    case acStartStr:
        return TXKQObject::ValidValue(s->StartString()) ? vsNormal : vsInvalid;
    default:
        return vsNormal;
    }
}

QString TAutoSvcForm::CellHint(int Col, int Row) const
{
    TAutoService *s = ServiceOfRow(Row);
    if (!s || Row < TRQGridFrame::FixedRows())
        return QString();
    if (Col == acInParams)
        return CallParamNames(s->GetInParams()).join(QLatin1Char('\n'));
    if (Col == acOutParams)
        return CallParamNames(s->GetOutParams()).join(QLatin1Char('\n'));
    return QString();
}

// Returns true when the text was refused, and the caller must then store nothing. OK reopens the
// cell with the refused text for correction; Cancel leaves the old value.
bool TAutoSvcForm::TextRefused(int Col, int Row, const QString &OldVal, const QString &NewVal)
{
    const TAutoService *s = ServiceOfRow(Row);
    QString err;
    const bool ok = Col == acName ? ServiceNodeNameAccepted(*FServices, s, NewVal, err)
                                  : TXKQObject::ValidValue(NewVal, err);
    if (ok)
        return false;
    rqgSvc->SetCells(Col, Row, OldVal);
    if (AskOkCancel(err)) {
        rqgSvc->Edit(Col, Row);
        (Col == acName ? edtName : edtStartStr)->setText(NewVal);
    }
    return true;
}

// Checks the text, creates or changes the service, rewrites the row and moves on to a cell that is
// still invalid. If the IVR editor holds " abc" and the grid passes "abc", " abc" is used.
void TAutoSvcForm::EditLeft(int Col, int Row, const QString &OldVal, const QString &Typed)
{
    // The grid trims what was typed; the IVR service name keeps its blanks.
    const QString NewVal =
        Col == acStartStr && edtStartStr->text().trimmed() == Typed ? edtStartStr->text() : Typed;
    if (NewVal == OldVal)
        return;
    TAutoService *s = ServiceOfRow(Row);
    if (Col == acName || Col == acStartStr) {
        if (TextRefused(Col, Row, OldVal, NewVal))
            return;
        // A valid name on the blank row creates the service. The other columns are filled in
        // later, on the row that now has an object.
        if (Col == acName && !s) {
            s = new TAutoService(FServices, 0, NewVal);
            FServices->Add(s);
            const int row = rqgSvc->AddRow(s, RowTexts(s));
            rqgSvc->GoToCell(acName, row);
            SelectionChanged();
            rqgSvc->EditInvalidCellLater(ServiceOfRow(row));
            return;
        }
    }
    if (!s)
        return;
    // Text that is no number gives 0, as does -5, while 3000000000 becomes 2147483647 instead of
    // overflowing the int.
    const auto number = [&NewVal] {
        return int(std::clamp<qint64>(NewVal.trimmed().toLongLong(), 0, std::numeric_limits<int>::max()));
    };
    switch (Col) {
    case acName:
        s->SetGuiName(NewVal);
        break;
    case acDescr:
        s->SetDescription(NewVal);
        break;
    case acEstCallTime:
        s->SetEstCallTime(number());
        break;
    case acMaxQTime:
        s->SetMaxQueueTime(number());
        break;
    case acPool: {
        // The item the editor was left on, by its pool; a text typed otherwise by its first match.
        int index = cbPool->currentIndex();
        // The current item wins if its text matches, which keeps the right one of two equally
        // named pools. An empty text gives -1 and clears the pool.
        if (index < 0 || cbPool->itemText(index) != NewVal)
            index = NewVal.isEmpty() ? -1 : cbPool->findText(NewVal);
        s->SetPool(index < 0 ? nullptr : static_cast<TASPool *>(cbPool->itemData(index).value<void *>()));
        break;
    }
    case acStartStr:
        s->SetStartString(NewVal);
        break;
    default:
        return;
    }
    RefreshRow(Row);
    rqgSvc->EditInvalidCellLater(ServiceOfRow(Row));
}

bool TAutoSvcForm::SaveOrAsk(int Result)
{
    // Committed first, so that a cell still being typed counts when AnyUnsaved looks at the
    // services.
    rqgSvc->CommitEditor();
    return SaveServiceNodeGrid(rqgSvc, Result, AnyUnsaved(*FServices));
}

// ResultAbort closes without saving or asking. When SaveOrAsk returns false the base is not
// called, and the window stays open.
void TAutoSvcForm::done(int Result)
{
    if (Result != ResultAbort && FServices && !SaveOrAsk(Result))
        return;
    TStandardForm::done(Result);
}

