/*
 * Edits the query calls of one receiver in a grid of names and descriptions, with a memo for the
 * long text of the current row. Execute fills the grid from the flow list; edits go into the
 * TQueryCall objects as each cell or the memo is left, and done has the grid save them when
 * accepted. Only calls not yet stored can be edited; stored ones can be marked for deletion. On
 * closing, the shared list is dropped whatever the result, so code outside must not keep pointers
 * to its calls.
 */
#include "querycallform.h"

#include "notememo.h"

#include "base/gui/messagedialogs.h"
#include "flows/dialogflow.h"
#include "flows/queryobject.h"
#include "model/modelsession.h"
#include "shell/kit/gridframe.h"

#include <QEvent>
#include <QLineEdit>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// The window's state for the session: the grid's two widths and the memo's width.
class TQueryCallFormData : public TFormData
{
public:
    QList<int> Widths;
    int MemoWidth = 0;
};

} // namespace

TfrmQueryCall::TfrmQueryCall(TDialogFlowList *FlowList, QWidget *Owner) : TStandardForm(Owner), FFlowList(FlowList)
{
    setObjectName(QStringLiteral("frmQueryCall"));
    setWindowTitle(QStringLiteral("Procedures"));
    // Decided once for the life of the window; below alOwn no editors, adding or deleting are set
    // up.
    FReadOnly = ModelSession().AccessLevel(QStringLiteral("dialogueFlow")) < alOwn;

    auto *layout = new QVBoxLayout(pnlMain);
    layout->setContentsMargins(0, 0, 0, 0);
    splExpander = new QSplitter(Qt::Horizontal, pnlMain);
    splExpander->setObjectName(QStringLiteral("splExpander"));
    layout->addWidget(splExpander);
    rqgQCalls = new TRQGridFrame(splExpander);
    rqgQCalls->setObjectName(QStringLiteral("rqgQCalls"));
    memLongDescr = new TExMemo(splExpander);
    memLongDescr->setObjectName(QStringLiteral("memLongDescr"));
    splExpander->setStretchFactor(0, 3);
    splExpander->setStretchFactor(1, 2);
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->hide();
    edtDescr = new QLineEdit(this);
    edtDescr->setObjectName(QStringLiteral("edtDescr"));
    edtDescr->hide();

    TRQGridFrame *g = rqgQCalls;
    g->SetColCount(2);
    g->SetCaptions({QStringLiteral("Procedure"), QStringLiteral("Description")});
    g->SetElastic(ccDescription, 1);
    g->SetSplitter(splExpander, QString());
    g->OnSelChanged = [this](TRQGridFrame *) { RowChanged(); };
    if (FReadOnly) {
        g->SetReadOnly(true);
        g->SetEmptyEnding(false);
        memLongDescr->setReadOnly(true);
    } else {
        g->SetControl(ccName, edtName);
        g->SetControl(ccDescription, edtDescr);
        g->SetEmptyEnding(true);
        g->SetButtonsMode(gbmOpen);
        memLongDescr->SetTextHint(QStringLiteral("Extended description"));
        // The empty last row has no call yet, so only its name can be typed; a description would
        // have no object to go to. A stored call is closed in both columns.
        g->SetOnEditQuery([](TRQGridFrame *Sender, int ACol, int ARow, bool &CanEdit) {
            TRQObject *call = Sender->RQObjects(ARow);
            CanEdit = call ? call->IsNew() : ACol == ccName;
        });
        // The grid first asks whether adding is possible, then requests it. The second pass
        // answers aaNone because no row is inserted: the cursor moves to the empty last row, where
        // a valid name makes the call.
        g->SetOnAdd([](TRQGridFrame *Sender, int ARow, bool Query, TAddAction &Action) {
            Action = aaNone;
            if (Query) {
                Action = aaAdd;
                return;
            }
            if (ARow != Sender->RowCount() - 1)
                Sender->Edit(ccName, Sender->RowCount() - 1);
        });
        g->SetOnDel([this](TRQGridFrame *Sender, int ARow, bool Query, TDelAction &Action) {
            TRQObject *call = Sender->RQObjects(ARow);
            Action = daNone;
            if (!call)
                return;
            if (!call->IsNew()) {
                Action = daMark;
                return;
            }
            // An unstored call is simply discarded. It is taken out of the shared list first, so
            // that the list keeps no pointer to it, and only in the real pass, not when the grid
            // merely asks.
            Action = daFree;
            if (!Query) {
                TQueryCallList &calls = FFlowList->GetQueryCalls();
                calls.ExtractByIndex(calls.IndexOfObject(call));
            }
        });
        g->OnEditChecked = [this](TRQGridFrame *, int ACol, int ARow, const QString &OldVal, const QString &NewVal, TValueState) {
            if (ACol == ccName)
                NameLeft(ARow, OldVal, NewVal);
            else
                DescriptionLeft(ARow, OldVal, NewVal);
        };
        memLongDescr->installEventFilter(this);
    }
    resize(700, 420);
}

TfrmQueryCall::~TfrmQueryCall() = default;

int TfrmQueryCall::Execute(int Receiver)
{
    // Must be set before FillCalls, which filters by it; NameLeft also gives it to new calls.
    FReceiver = Receiver;
    FillCalls();
    return exec();
}

TQueryCall *TfrmQueryCall::CurrentCall() const
{
    // Null on the empty last row, so callers must test the result.
    return dynamic_cast<TQueryCall *>(rqgQCalls->RQObject());
}

void TfrmQueryCall::FillCalls()
{
    TQueryCallList &calls = FFlowList->GetQueryCalls();
    rqgQCalls->BeginUpdate();
    rqgQCalls->Clear();
    for (int i = 0; i < calls.Count(); ++i) {
        TQueryCall *call = calls.GetByIndex(i);
        if (call->QueryReceiver() != FReceiver)
            continue;
        const int row = rqgQCalls->AddRow(call);
        rqgQCalls->SetCells(ccName, row, call->GuiName());
        rqgQCalls->SetCells(ccDescription, row, call->Description());
    }
    rqgQCalls->EndUpdate(true);
    if (rqgQCalls->RowCount() > TRQGridFrame::FixedRows())
        rqgQCalls->GoToCell(ccName, TRQGridFrame::FixedRows());
    // Called directly because an empty grid or an unmoved cursor may report no selection change,
    // and the memo would keep its old text.
    RowChanged();
}

// Replaces the memo's text, so what was typed must have been stored by memLongDescrExit before the
// row moves. Loading is not an edit: signals are blocked and the modified flag is cleared, or the
// text would be written back as a change.
void TfrmQueryCall::RowChanged()
{
    TQueryCall *call = CurrentCall();
    const QSignalBlocker block(memLongDescr);
    memLongDescr->setPlainText(call ? call->LongDescription() : QString());
    memLongDescr->document()->setModified(false);
    memLongDescr->setReadOnly(FReadOnly || !call || !call->IsNew());
}

// Writes back only real edits of an unstored call. Clearing the flag makes a second run harmless,
// as when leaving the memo is followed by done.
void TfrmQueryCall::memLongDescrExit()
{
    TQueryCall *call = CurrentCall();
    if (call && call->IsNew() && memLongDescr->document()->isModified())
        call->SetLongDescription(memLongDescr->toPlainText());
    memLongDescr->document()->setModified(false);
}

bool TfrmQueryCall::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == memLongDescr) {
        // Only what is typed during this stay in the memo should count as an edit.
        if (Event->type() == QEvent::FocusIn)
            memLongDescr->document()->setModified(false);
        else if (Event->type() == QEvent::FocusOut)
            memLongDescrExit();
    }
    return TStandardForm::eventFilter(Watched, Event);
}

void TfrmQueryCall::NameLeft(int Row, const QString &OldVal, const QString &NewVal)
{
    if (NewVal == OldVal)
        return;
    QString error;
    if (!TRQObject::ValidGuiName(NewVal, error)) {
        // OK returns to the cell to correct the name; Cancel puts the old one back. The call is
        // not touched in either case.
        if (AskOkCancel(error))
            rqgQCalls->Edit(ccName, Row);
        else
            rqgQCalls->SetCells(ccName, Row, OldVal);
        return;
    }
    auto *call = dynamic_cast<TQueryCall *>(rqgQCalls->RQObjects(Row));
    // The first valid name in the empty row makes the call, which joins the shared list and is
    // then tied to the row. RowChanged follows because the row had no call when it was selected,
    // so the memo was still read-only.
    if (!call) {
        call = new TQueryCall(NewVal, FReceiver);
        call->SetNew();
        FFlowList->GetQueryCalls().Add(call);
        rqgQCalls->SetRQObjects(Row, call);
        rqgQCalls->GoToCell(ccName, Row);
        RowChanged();
    } else {
        call->SetGuiName(NewVal);
    }
    // Leads on to the description as long as there is none.
    if (call->Description().isEmpty())
        rqgQCalls->Edit(ccDescription, Row);
}

void TfrmQueryCall::DescriptionLeft(int Row, const QString &OldVal, const QString &NewVal)
{
    auto *call = dynamic_cast<TQueryCall *>(rqgQCalls->RQObjects(Row));
    // Without a call, as on the empty last row, there is nothing to hold the description.
    if (!call || NewVal == OldVal)
        return;
    QString error;
    if (TRQObject::ValidValue(NewVal, error)) {
        call->SetDescription(NewVal);
    } else if (AskOkCancel(error)) {
        rqgQCalls->Edit(ccDescription, Row);
    } else {
        rqgQCalls->SetCells(ccDescription, Row, OldVal);
    }
}

void TfrmQueryCall::done(int Result)
{
    // Closing by keyboard can leave the focus in the memo, so its text is collected before saving.
    memLongDescrExit();
    if (Result == QDialog::Accepted) {
        // Rows the find bar hides are saved too, or the grid asks what to do with them.
        const TSaveResult saved = rqgQCalls->SaveObjects(1, true);
        // Returning without the base call keeps the window open with its rows. The same happens
        // below when saving failed and the user does not want to discard the changes.
        if (saved.Kind == TSaveResult::srCancelled)
            return;
        if (!saved.Ok() && !AskDiscardChanges(saved.Error))
            return;
    }
    // Every user of query calls reads them again.
    rqgQCalls->Clear();
    FFlowList->DropQueryCalls();
    TStandardForm::done(Result);
}

TFormData *TfrmQueryCall::GetFormData()
{
    if (!FormData())
        NewFormData(new TQueryCallFormData);
    TFormData *d = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TQueryCallFormData *>(d)) {
        my->Widths = {rqgQCalls->ColWidth(ccName), rqgQCalls->ColWidth(ccDescription)};
        my->MemoWidth = memLongDescr->width();
    }
    return d;
}

void TfrmQueryCall::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    auto *my = dynamic_cast<TQueryCallFormData *>(Data);
    // Data without both widths, such as a fresh object not yet filled, leaves the default columns.
    if (!my || my->Widths.size() != 2)
        return;
    rqgQCalls->SetColWidth(ccName, my->Widths.at(0));
    rqgQCalls->SetColWidth(ccDescription, my->Widths.at(1));
    // The grid gets what the memo leaves, but at least 100: a window 700 wide with a memo of 280
    // gives 420 and 280. A stored 0 means no width is known.
    if (my->MemoWidth > 0)
        splExpander->setSizes({std::max(100, width() - my->MemoWidth), my->MemoWidth});
}
