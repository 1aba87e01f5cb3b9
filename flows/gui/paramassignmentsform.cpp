/*
 * Lists the assignments of call parameters in two read-only grids. The constructor builds the
 * controls and loads both lists, and the first showing fills the grids and restores the splitter.
 * A changed filter rebuilds the upper list and grid, never the lower one. Grid rows refer to the
 * objects of the lists, so a grid must be cleared before its list is deleted. The flow editor is
 * looked up anew at each use, and link clicks lead back to it.
 */
#include "paramassignmentsform.h"

#include "accessnrpanel.h"
#include "callparameditor.h"
#include "dialoguefrm.h"
#include "flowimages.h"

#include "flows/accessnumber.h"
#include "flows/callparam.h"
#include "flows/dialogflow.h"
#include "flows/paramassign.h"
#include "shell/kit/gridframe.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

const char *const PafHiddenFlowHint = "This flow is hidden from most users\r\nand by default when opening this "
                                      "form.\r\nMost likely this is an advanced flow, so be careful.";

// Adds the lower grid's height to the stored form data; 0 means that no height is known.
class TParamAssignmentsFormData : public TFormData
{
public:
    int AccessHeight = 0;
};

// Gives null while there is no flow editor, so callers must test the result.
TDialogFlowList *PafFlows()
{
    return DialogueFrm() ? DialogueFrm()->FlowList() : nullptr;
}

// The flow is found through the id text in the grid cell, so the column dcFlowId must hold the
// bare number; other text converts to 0.
TDialogFlow *PafFlowOfRow(const TRQGridFrame *Grid, int Row)
{
    TDialogFlowList *flows = PafFlows();
    return flows ? flows->FindFlow(Grid->Cells(TParamAssignmentsForm::dcFlowId, Row).toInt()) : nullptr;
}

} // namespace

TParamAssignmentsForm::TParamAssignmentsForm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("ParamAssignmentsForm"));
    setAttribute(Qt::WA_StaticContents);
    setWindowTitle(QStringLiteral("Call parameter assignments"));
    btnCancel->hide();
    auto *layout = new QVBoxLayout(pnlMain);
    layout->setContentsMargins(0, 0, 0, 0);
    pnlTop = new QWidget(pnlMain);
    auto *top = new QHBoxLayout(pnlTop);
    top->setContentsMargins(4, 2, 4, 2);
    lblDialogAssignments = new QLabel(QStringLiteral("Assignments for flow objects"), pnlTop);
    QFont bold = lblDialogAssignments->font();
    bold.setBold(true);
    lblDialogAssignments->setFont(bold);
    lblBNrFilter = new QLabel(QStringLiteral("Access number filter"), pnlTop);
    cbBnrFilter = new QComboBox(pnlTop);
    cbBnrFilter->setObjectName(QStringLiteral("cbBnrFilter"));
    lblBNrFilter->setBuddy(cbBnrFilter);
    top->addWidget(lblDialogAssignments);
    top->addStretch(1);
    top->addWidget(lblBNrFilter);
    top->addWidget(cbBnrFilter);
    layout->addWidget(pnlTop);

    splAccess = new QSplitter(Qt::Vertical, pnlMain);
    splAccess->setObjectName(QStringLiteral("splAccess"));
    splAccess->setChildrenCollapsible(false);
    // The handle is this thick because eventFilter paints the lower grid's caption on it.
    splAccess->setHandleWidth(18);
    layout->addWidget(splAccess, 1);

    auto *dialog = new TFlowIconGrid(splAccess);
    rqgDialog = dialog;
    rqgDialog->setObjectName(QStringLiteral("rqgDialog"));
    rqgDialog->SetColCount(6);
    rqgDialog->SetCaptions({"ID", "Name", "ID", "Name", "Parameter", "Parameter value"});
    rqgDialog->AddSuperCaption(QStringLiteral("Flow"), dcFlowId, 2);
    rqgDialog->AddSuperCaption(QStringLiteral("Flow objects"), dcObjectId, 2);
    rqgDialog->SetReadOnly(true);
    rqgDialog->SetLink(dcObjectName, true);
    // FillDialogGrid puts this same zero-width character before the name of an object whose flow
    // is not found, so the two places must stay in step.
    rqgDialog->SetNoLinkPrefix(QString(QChar(0x200D)));
    rqgDialog->SetElastic(dcValue, 1);
    rqgDialog->setMinimumHeight(80);
    // A hidden flow gets its icon in the flow name column. The icon is drawn as enabled only while
    // the grid is enabled and the row's assignment is not deleted.
    dialog->DrawIcons = [this](QPainter &p, QRect &r, int col, int row, bool selected) {
        TDialogFlow *flow = PafFlowOfRow(rqgDialog, row);
        auto *a = dynamic_cast<TAssignBase *>(rqgDialog->RQObjects(row));
        if (col == dcFlowName && flow && flow->IsHidden())
            DrawFlowCellIcon(p, r, selected, rqgDialog->isEnabled() && !(a && a->IsDeleted()), FlowHiddenImage,
                             FlowTypeImages());
    };
    rqgDialog->OnCellHint = [this](TRQGridFrame *, int col, int row, TGridHintInfo &Info) {
        auto *a = dynamic_cast<TAssignBase *>(rqgDialog->RQObjects(row));
        if (!a)
            return;
        TDialogFlow *flow = PafFlowOfRow(rqgDialog, row);
        if (col == dcFlowName && flow && flow->IsHidden())
            Info.HintStr = QString::fromLatin1(PafHiddenFlowHint);
        else if (col == dcParameter)
            Info.HintStr = CallParamHint(a->GetCallParameter());
    };
    rqgDialog->OnLinkClick = [this](TRQGridFrame *, int col, int row, bool) {
        if (col == dcObjectName)
            DialogLinkClick(row);
    };
    splAccess->addWidget(rqgDialog);

    rqgAccess = new TRQGridFrame(splAccess);
    rqgAccess->setObjectName(QStringLiteral("rqgAccess"));
    rqgAccess->SetColCount(4);
    rqgAccess->SetCaptions({"B-number", "A-number", "Parameter", "Parameter value"});
    rqgAccess->SetReadOnly(true);
    rqgAccess->SetLink(acBNo, true);
    rqgAccess->SetElastic(acValue, 1);
    rqgAccess->setMinimumHeight(60);
    rqgAccess->OnCellHint = [this](TRQGridFrame *, int col, int row, TGridHintInfo &Info) {
        if (auto *a = dynamic_cast<TAssignBase *>(rqgAccess->RQObjects(row)); a && col == acParameter)
            Info.HintStr = CallParamHint(a->GetCallParameter());
    };
    rqgAccess->OnLinkClick = [this](TRQGridFrame *, int col, int row, bool) {
        if (col == acBNo)
            AccessLinkClick(row);
    };
    splAccess->addWidget(rqgAccess);
    splAccess->setStretchFactor(0, 1);
    // Handle 1 lies between the two grids and exists only once the splitter holds both, so the
    // filter is installed after they are added.
    splAccess->handle(1)->installEventFilter(this);

    cbBnrFilter->addItem(QStringLiteral("[All numbers]"), 0);
    if (TDialogFlowList *flows = PafFlows()) {
        TBNumberList &numbers = flows->GetBNumbers();
        // Only numbers with a positive id are offered, so none can be mistaken for the 0 of the
        // entry for all numbers.
        for (int i = 0; i < numbers.Count(); ++i)
            if (numbers.GetItem(i)->GetId() > 0)
                cbBnrFilter->addItem(numbers.GetItem(i)->Value(), numbers.GetItem(i)->GetId());
    }
    cbBnrFilter->setCurrentIndex(0);
    // Connected after the box is filled, because adding the first item already changes the current
    // index and would run the filter handler.
    connect(cbBnrFilter, &QComboBox::currentIndexChanged, this, &TParamAssignmentsForm::cbBnrFilterChange);

    rqgDialog->Clear();
    rqgAccess->Clear();
    if (TDialogFlowList *flows = PafFlows()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Override cursors are stacked, so each one set needs its own restore, on the throwing
        // path too; otherwise the wait cursor would stay.
        try {
            LoadAssignments(&flows->CallParams(), FilterId(), FAccessList, FDialogList);
        } catch (...) {
            QApplication::restoreOverrideCursor();
            throw;
        }
        QApplication::restoreOverrideCursor();
    }
    resize(720, 520);
}

TParamAssignmentsForm::~TParamAssignmentsForm()
{
    rqgDialog->Clear();
    rqgAccess->Clear();
    delete FDialogList;
    delete FAccessList;
}

int TParamAssignmentsForm::FilterId() const
{
    return cbBnrFilter->currentData().toInt();
}

// The grids are filled at the first showing only; the flag keeps later showings from rebuilding
// them and from undoing a splitter position the user has chosen.
void TParamAssignmentsForm::showEvent(QShowEvent *Event)
{
    TStandardForm::showEvent(Event);
    if (FShown)
        return;
    FShown = true;
    FillDialogGrid();
    // Sums the top strip, both grids' minimum heights and the handle, then adds whatever the form
    // needs outside pnlMain. With a strip of 30 and 40 outside, that is 30 + 80 + 18 + 60 + 40 =
    // 228.
    setMinimumHeight(pnlTop->sizeHint().height() + rqgDialog->minimumHeight() + splAccess->handleWidth() +
                     rqgAccess->minimumHeight() + (height() - pnlMain->height()));
    // No stored widths: every column fitted to its caption and texts, the flow ids first.
    rqgDialog->FitColumn(dcFlowId, true, true);
    rqgDialog->FitColumns(true, true);
    FillAccessGrid();
    // SetFormData must have run before this first showing for the height to count. In a splitter
    // 450 high, a saved 150 leaves 300 for the upper grid; a saved 400 would leave 50, so the
    // minimum of 80 is asked for and the splitter scales both sizes to fit.
    if (FSavedHeight > 0) {
        const int total = splAccess->height();
        splAccess->setSizes({std::max(rqgDialog->minimumHeight(), total - FSavedHeight), FSavedHeight});
    }
}

// A missing list gives an empty grid. The filter is not consulted here.
void TParamAssignmentsForm::FillAccessGrid()
{
    TRQGridFrame *g = rqgAccess;
    g->BeginUpdate();
    g->Clear();
    for (int i = 0; FAccessList && i < FAccessList->Count(); ++i) {
        TAccessAssignObject *a = FAccessList->Row(i);
        const int row = g->AddRow(a);
        g->SetCells(acBNo, row, a->BNo);
        g->SetCells(acANo, row, a->ANo);
        g->SetCells(acParameter, row, a->ParameterText(a->CallParameterName));
        // The qualified call runs TRQObject's own GetValue and bypasses any override in the row's
        // class.
        g->SetCells(acValue, row, a->TRQObject::GetValue());
    }
    g->EndUpdate(true);
    g->FitColumns(true, true);
}

// Builds a new list for the current filter and copies it into the grid. Both the update bracket
// and the wait cursor are closed again if building the list throws.
void TParamAssignmentsForm::FillDialogGrid()
{
    TRQGridFrame *g = rqgDialog;
    const int filter = FilterId();
    g->BeginUpdate(true);
    g->Clear();
    delete FDialogList;
    // Set to null before the new list is built: if that throws, the destructor would otherwise
    // delete the old list a second time.
    FDialogList = nullptr;
    TDialogueFrm *editor = DialogueFrm();
    if (editor && editor->FlowList()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            FDialogList = new TDialogAssignList(&editor->FlowList()->CallParams(), nullptr, filter);
        } catch (...) {
            QApplication::restoreOverrideCursor();
            g->EndUpdate(true);
            throw;
        }
        QApplication::restoreOverrideCursor();
        for (int i = 0; i < FDialogList->Count(); ++i) {
            TDialogAssignObject *a = FDialogList->Row(i);
            a->GetCallParameter();
            TDialogFlow *flow = editor->FlowList()->FindFlow(a->FlowId);
            // A row of a flow the editor does not list shows as a normal row.
            const bool hidden = flow ? flow->IsHidden() : false;
            // Rows of hidden flows are skipped unless the editor shows such flows. Grid rows and
            // list positions can therefore differ, so handlers must take the object from the grid
            // row and not from the list by row number.
            if (hidden && !editor->ShowHiddenFlows())
                continue;
            const int row = g->AddRow(a);
            g->SetCells(dcFlowId, row, QString::number(a->FlowId));
            g->SetCells(dcFlowName, row, a->FlowName);
            g->SetCells(dcObjectId, row, QString::number(a->ObjectId));
            g->SetCells(dcObjectName, row, flow ? a->ObjectName : QString(QChar(0x200D)) + a->ObjectName);
            g->SetCells(dcParameter, row, a->ParameterText(a->CallParameterName));
            g->SetCells(dcValue, row, a->TRQObject::GetValue());
        }
    }
    g->EndUpdate(true);
}

void TParamAssignmentsForm::cbBnrFilterChange()
{
    FillDialogGrid();
}

// Resolves the object from the two ids at the moment of the click, so nothing is opened when the
// editor no longer finds it. The flow editor must also be visible.
void TParamAssignmentsForm::DialogLinkClick(int Row)
{
    TDialogueFrm *editor = DialogueFrm();
    auto *a = dynamic_cast<TDialogAssignObject *>(rqgDialog->RQObjects(Row));
    if (!editor || !a || !editor->isVisible())
        return;
    if (TFlowObject *o = editor->FlowList()->FindObjectByKey(QString::number(a->FlowId), QString::number(a->ObjectId)))
        editor->EditObject(o);
}

void TParamAssignmentsForm::AccessLinkClick(int Row)
{
    TDialogueFrm *editor = DialogueFrm();
    auto *a = dynamic_cast<TAccessAssignObject *>(rqgAccess->RQObjects(Row));
    if (!editor || !a || !editor->isVisible() || !editor->AccessPanel())
        return;
    // If the panel cannot select the number, the flow editor is not brought to the front.
    if (!editor->AccessPanel()->SelectNumber(a->BNoId))
        return;
    // While this window is modal the editor could not take input, so it is raised and focused only
    // in the non-modal case.
    if (!isModal()) {
        editor->raise();
        editor->activateWindow();
        editor->rqgAccess->SetFocus();
    }
}

QString TParamAssignmentsForm::SplitterCaption() const
{
    QString text = QStringLiteral("Assignments for access numbers");
    if (rqgAccess->height() <= rqgAccess->minimumHeight())
        text += QStringLiteral("...");
    return text;
}

bool TParamAssignmentsForm::eventFilter(QObject *Watched, QEvent *Event)
{
    // The count is tested first, since with fewer than two widgets there is no handle 1 to compare
    // with.
    if (Event->type() == QEvent::Paint && splAccess->count() > 1 && Watched == splAccess->handle(1)) {
        auto *handle = splAccess->handle(1);
        QPainter p(handle);
        QFont font = p.font();
        font.setBold(true);
        p.setFont(font);
        // The y position given to drawText is the baseline, so the ascent is added to put the top
        // of the text 2 pixels below the handle's edge.
        p.drawText(4, 2 + p.fontMetrics().ascent(), SplitterCaption());
        // Reports the paint event as handled, so the handle's own drawing does not cover the
        // caption.
        return true;
    }
    return TStandardForm::eventFilter(Watched, Event);
}

TFormData *TParamAssignmentsForm::GetFormData()
{
    // The derived data object is put in place before the base call, because the height can be kept
    // only in that type; with data of another type it is left out.
    if (!FormData())
        NewFormData(new TParamAssignmentsFormData);
    TFormData *d = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TParamAssignmentsFormData *>(d))
        my->AccessHeight = rqgAccess->height();
    return d;
}

// Only remembers the height; showEvent applies it, as the splitter has no real size before the
// layout.
void TParamAssignmentsForm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    if (auto *my = dynamic_cast<TParamAssignmentsFormData *>(Data))
        FSavedHeight = my->AccessHeight;
}
