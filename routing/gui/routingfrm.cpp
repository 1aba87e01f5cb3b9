/*
 * Shows and saves the routing rows of one organisation area and one contact source type at a time,
 * with the area's limit of queued callbacks beside them. The area filter and the tab bar choose
 * what LoadGrid hands to the grid frame. Before either choice changes, AskSave offers to save, and
 * the column widths are stored for the tab being left. Unsaved state has two sources, the grid's
 * own rows and FLimitChanged, and UpdateButtons and AskSave look at both. Apply writes the limit
 * first, then has the grid check its rows and save them.
 */
#include "routingfrm.h"

#include "routinggrid.h"

#include "routing/routing.h"

#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "model/contactsourcetype.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "model/sysparams.h"
#include "model/udata.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/tableaving.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One parameter of this name is held per area; "-1" as its value stands for an unchecked limit, as
// Apply writes it and ShowLimit reads it.
const QString RoutingFrmLimitName = QStringLiteral("maxQueuedCallbacks");

} // namespace

// Per tab the column widths of the grid.
class TRoutingFrm::TMyFormData : public TFormData
{
public:
    // Indexed by tab, then by grid column. An empty inner list means that nothing is stored for
    // that tab yet.
    QList<QList<int>> TabWidths;
};

// The present numbers serve as minimums because the grid can only add columns here:
// EnsureKeyColumns and EnsureDestColumns do nothing for a smaller number.
TRoutingColsFrm::TRoutingColsFrm(QWidget *Owner, int Keys, int Dests) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("RoutingColsFrm"));
    setWindowTitle(QStringLiteral("No. of columns"));
    auto *layout = new QFormLayout(pnlMain);
    sedtUdata = new QSpinBox(pnlMain);
    sedtUdata->setObjectName(QStringLiteral("sedtUdata"));
    sedtUdata->setRange(Keys, 999);
    sedtUdata->setValue(Keys);
    sedtEsc = new QSpinBox(pnlMain);
    sedtEsc->setObjectName(QStringLiteral("sedtEsc"));
    sedtEsc->setRange(Dests, 999);
    sedtEsc->setValue(Dests);
    layout->addRow(new QLabel(QStringLiteral("Number of contact data"), pnlMain), sedtUdata);
    layout->addRow(new QLabel(QStringLiteral("Number of destinations"), pnlMain), sedtEsc);
    resize(minimumSizeHint().expandedTo(QSize(280, 0)));
}

TRoutingFrm::TRoutingFrm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("RoutingFrm"));
    setWindowTitle(QStringLiteral("Routing of contacts"));
    setMinimumSize(430, 250);
    auto *layout = new QVBoxLayout(pnlMain);
    // The grid reads the escalation points, which reads the session's areas again: before the area
    // filter takes its areas.
    GridFrame = new TRoutingGridFrame(pnlMain);
    AreaFilter = new TAreaFilterFrame(pnlMain, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetOnlyOrg(true);
    layout->addWidget(AreaFilter);
    tcService = new QTabBar(pnlMain);
    tcService->setObjectName(QStringLiteral("tcService"));
    tcService->setExpanding(false);
    layout->addWidget(tcService);
    pnlMaxAQueuedCallbacks = new QWidget(pnlMain);
    pnlMaxAQueuedCallbacks->setObjectName(QStringLiteral("pnlMaxAQueuedCallbacks"));
    auto *limit = new QHBoxLayout(pnlMaxAQueuedCallbacks);
    limit->setContentsMargins(0, 0, 0, 0);
    chMaxQueuedCb = new QCheckBox(QStringLiteral("Max queued callbacks"), pnlMaxAQueuedCallbacks);
    chMaxQueuedCb->setObjectName(QStringLiteral("chMaxQueuedCb"));
    sedMaxQueuedCb = new QSpinBox(pnlMaxAQueuedCallbacks);
    sedMaxQueuedCb->setObjectName(QStringLiteral("sedMaxQueuedCb"));
    sedMaxQueuedCb->setRange(0, 32767);
    limit->addWidget(chMaxQueuedCb);
    limit->addWidget(sedMaxQueuedCb);
    limit->addStretch(1);
    layout->addWidget(pnlMaxAQueuedCallbacks);
    layout->addWidget(GridFrame, 1);
    auto *buttons = new QHBoxLayout;
    btnCopy = new QPushButton(QStringLiteral("Copy row"), pnlMain);
    btnCopy->setObjectName(QStringLiteral("btnCopy"));
    btnDel = new QPushButton(QStringLiteral("Delete row"), pnlMain);
    btnDel->setObjectName(QStringLiteral("btnDel"));
    btnCols = new QPushButton(QStringLiteral("No. of columns..."), pnlMain);
    btnCols->setObjectName(QStringLiteral("btnCols"));
    btnExport = new QPushButton(QStringLiteral("Export..."), pnlMain);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnApply = new QPushButton(QStringLiteral("Apply"), pnlMain);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    for (QPushButton *b : {btnCopy, btnDel, btnCols})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(btnExport);
    buttons->addWidget(btnApply);
    layout->addLayout(buttons);
    // Disabled from the start because UpdateButtons returns at once for a user without the modify
    // right, so nothing would disable them later.
    btnCopy->setEnabled(false);
    btnDel->setEnabled(false);
    btnApply->setEnabled(false);

    ShowError = [](const QString &Text) {
        RunMessageBox(QMessageBox::Information, Text, QMessageBox::Ok, QMessageBox::Ok);
    };
    AskSaveQuestion = [] {
        return RunMessageBox(QMessageBox::Question, QStringLiteral("Do you want to save changes?"),
                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    };

    FCanModify = ModelSession().HasAccess(alModify, QStringLiteral("routing"));
    btnCols->setEnabled(FCanModify);
    GridFrame->SetReadOnly(!FCanModify);
    GridFrame->OnChange = [this] { UpdateButtons(); };
    GridFrame->OnRowChange = [this] { UpdateButtons(); };

    FTypes.reset(TContactTypeList::CreateRouted());
    {
        const QSignalBlocker block(tcService);
        for (int i = 0; i < FTypes->Count(); ++i)
            tcService->addTab(FTypes->GetItem(i)->GuiName());
        tcService->setCurrentIndex(0);
    }
    FParams = std::make_unique<TNamedParamList>();
    FParams->SetOwnsObjects(true);
    // One limit parameter per accessible area that has a DBName. CurrentLimit returns null for an
    // area left out here.
    for (TRQObject *a : ModelSession().GetAccessibleAreas()) {
        if (auto *area = dynamic_cast<TOrgArea *>(a); area && !area->DBName().isEmpty())
            FParams->Add(RoutingFrmLimitName, area);
    }
    connect(tcService, &QTabBar::currentChanged, this, &TRoutingFrm::tcServiceChange);
    connect(chMaxQueuedCb, &QCheckBox::clicked, this, [this] {
        sedMaxQueuedCb->setEnabled(chMaxQueuedCb->isChecked());
        FLimitChanged = true;
        UpdateButtons();
    });
    // Fires for values set in code as well as for typed ones, which is why ShowLimit blocks the
    // signals while it fills the controls.
    connect(sedMaxQueuedCb, &QSpinBox::valueChanged, this, [this] {
        FLimitChanged = true;
        UpdateButtons();
    });
    connect(btnApply, &QPushButton::clicked, this, [this] {
        Apply();
        // A successful save fills the grid again in the order of its list, so a chosen sorting has
        // to be applied anew.
        if (GridFrame->SortColumn() >= 0)
            GridFrame->SetSorted(true);
    });
    connect(btnCopy, &QPushButton::clicked, this, [this] { GridFrame->CopyRow(); });
    connect(btnDel, &QPushButton::clicked, this, [this] {
        GridFrame->DeleteCurrentRow();
        UpdateButtons();
    });
    connect(btnCols, &QPushButton::clicked, this, &TRoutingFrm::btnColsClick);
    connect(btnExport, &QPushButton::clicked, this, [this] {
        const QString area = AreaFilter->OrgArea() ? AreaFilter->OrgArea()->GuiName() : QString();
        try {
            GridFrame->FileExport(windowTitle() + QStringLiteral(".xls"),
                                  {QStringLiteral("%1: %2").arg(QStringLiteral("Organisation area"), area),
                                   tcService->tabText(tcService->currentIndex())});
        } catch (const ERQException &e) {
            ShowError(e.Message());
        }
    });
    // The question and the storing of the widths come before the change, while the grid still has
    // the old area's rows and columns. Allow set to false keeps the area.
    AreaFilter->OnAreaChanging = [this](QObject *, bool, bool &Allow, TRQObject *) {
        GridFrame->HideEditor();
        Allow = AskSave();
        if (Allow)
            StoreWidths(tcService->currentIndex());
    };
    AreaFilter->OnAreaChange = [this](QObject *, bool) {
        LoadGrid();
        ShowLimit();
        UpdateButtons();
    };
    // An open cell editor is committed first, so that its text takes part in the checks and the
    // save. When Apply fails, the modal result is taken back to 0 and the dialog does not end as
    // accepted.
    SetClickHandler(btnOK, [this] {
        GridFrame->CommitEditor();
        if (!Apply())
            SetModalResult(0);
    });
    // The first fill is made by hand, since the area filter's handlers were set only after the
    // filter had been built.
    LoadGrid();
    ShowLimit();
    UpdateButtons();
}

TRoutingFrm::~TRoutingFrm() = default;

// The tab index is also the index into FTypes, since the tabs were added in the list's order.
// QTabBar gives -1 without a current tab, which is raised to 0.
TContactSourceType *TRoutingFrm::CurrentType() const
{
    return FTypes->GetItem(std::max(0, tcService->currentIndex()));
}

// A failed load shows its message and still goes on to the widths. The limit's panel is visible on
// the "callback" tab alone, but its values are read by ShowLimit, which the callers run when the
// area changes.
void TRoutingFrm::LoadGrid()
{
    pnlMaxAQueuedCallbacks->setVisible(CurrentType()->DBName() == QLatin1String("callback"));
    try {
        GridFrame->Load(AreaFilter->OrgArea(), CurrentType());
    } catch (const ERQException &e) {
        ShowError(e.Message());
    }
    RestoreWidths(tcService->currentIndex());
}

// Creates the form data on first use; StoredWidths reads without creating, so asking for widths
// leaves no empty data behind.
TRoutingFrm::TMyFormData *TRoutingFrm::MyData()
{
    if (!FormData())
        NewFormData(new TMyFormData);
    return dynamic_cast<TMyFormData *>(FormData());
}

// QList::value gives an empty list for a tab beyond the stored ones, so missing data and a missing
// tab look the same to the caller.
QList<int> TRoutingFrm::StoredWidths(int Tab) const
{
    const auto *my = dynamic_cast<const TMyFormData *>(FormData());
    return my ? my->TabWidths.value(Tab) : QList<int>();
}

void TRoutingFrm::StoreWidths(int Tab)
{
    TMyFormData *my = MyData();
    if (!my || Tab < 0)
        return;
    // The outer list grows up to the tab with empty entries: storing tab 2 first gives three
    // entries, of which 0 and 1 still count as not stored.
    while (my->TabWidths.size() <= Tab)
        my->TabWidths << QList<int>();
    QList<int> &widths = my->TabWidths[Tab];
    widths.clear();
    for (int c = 0; c < GridFrame->ColCount(); ++c)
        widths << GridFrame->ColWidth(c);
}

// Has to run after the grid is loaded, because the number of columns depends on the loaded rows.
// With 6 stored widths and 9 columns, columns 0 to 5 take the stored widths or more, and 6 to 8
// are fitted.
void TRoutingFrm::RestoreWidths(int Tab)
{
    const QList<int> widths = StoredWidths(Tab);
    if (widths.isEmpty() || !AreaFilter->OrgArea()) {
        GridFrame->FitColumns(true, true);
        return;
    }
    // The widths kept for the tab, each widened where this area's rows need more (another area's rows were
    // fitted: kept as they were, they cut this one's texts).
    for (int c = 0; c < GridFrame->ColCount(); ++c) {
        if (c < widths.size())
            GridFrame->SetColWidth(c,
                                   std::max(widths.at(c), GridFrame->NeededColWidth(c, 0, GridFrame->RowCount() - 1)));
        else
            GridFrame->FitColumn(c, true, true);
    }
}

// The visible tab's widths are otherwise stored only on leaving the tab or the area, so they are
// brought up to date before the data is handed out.
TFormData *TRoutingFrm::GetFormData()
{
    StoreWidths(tcService->currentIndex());
    return TStandardForm::GetFormData();
}

void TRoutingFrm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    if (dynamic_cast<TMyFormData *>(Data))
        RestoreWidths(tcService->currentIndex());
}

// Compares the area objects by address, so the parameters must have been made from the same area
// objects that the filter returns.
TSystemParam *TRoutingFrm::CurrentLimit() const
{
    for (int i = 0; i < FParams->Count(); ++i) {
        TSystemParam *p = FParams->GetItem(i);
        if (p->OrgArea() == AreaFilter->OrgArea())
            return p;
    }
    return nullptr;
}

// Reads the parameters again on each call, then fills the controls with their signals blocked, so
// that showing a value does not count as a change by the user.
void TRoutingFrm::ShowLimit()
{
    try {
        FParams->LoadFromDB(nullptr);
    } catch (const ERQException &e) {
        ShowError(e.Message());
    }
    const QSignalBlocker b1(chMaxQueuedCb);
    const QSignalBlocker b2(sedMaxQueuedCb);
    const TSystemParam *p = CurrentLimit();
    bool ok = false;
    // No parameter, a text that is no number and a negative number all end as "no limit": the box
    // is unchecked and the disabled edit shows 1000 as a proposal. A stored "0" is a real limit
    // and leaves the box checked.
    int value = p ? p->Value().toInt(&ok) : -1;
    if (!ok)
        value = -1;
    if (value < 0) {
        chMaxQueuedCb->setChecked(false);
        sedMaxQueuedCb->setEnabled(false);
        sedMaxQueuedCb->setValue(1000);
    } else {
        chMaxQueuedCb->setChecked(true);
        sedMaxQueuedCb->setEnabled(true);
        sedMaxQueuedCb->setValue(value);
    }
    FLimitChanged = false;
}

void TRoutingFrm::UpdateButtons()
{
    if (!FCanModify)
        return;
    btnApply->setEnabled(GridFrame->HasUnsaved() || FLimitChanged);
    const TRouting *r = GridFrame->RoutingAt(GridFrame->Row());
    btnCopy->setEnabled(r && !r->IsSourceEscPoint());
    // An enabled Copy button implies that r is not null, so r is tested through it before it is
    // used.
    btnDel->setEnabled(btnCopy->isEnabled() && !r->IsDeleted());
}

// Each step runs only while error is empty, so the first failure decides the message and the rows
// are not saved after a failed limit or check. The limit is written before the rows are checked,
// so it can be stored although the rows are then refused.
bool TRoutingFrm::Apply()
{
    QString error;
    if (FLimitChanged) {
        if (TSystemParam *p = CurrentLimit()) {
            // QSpinBox keeps its last value while its text is empty, so the text is tested as
            // well; otherwise a cleared edit would save the old number.
            if (chMaxQueuedCb->isChecked() && sedMaxQueuedCb->text().isEmpty()) {
                error = QStringLiteral("Max queued callbacks must be a non-negative number.");
            } else {
                p->SetValue(chMaxQueuedCb->isChecked() ? QString::number(sedMaxQueuedCb->value())
                                                       : QStringLiteral("-1"));
                FLimitChanged = false;
                try {
                    FParams->SaveAllChecked(true);
                } catch (const ERQException &e) {
                    error = e.Message();
                }
            }
        }
    }
    if (error.isEmpty())
        GridFrame->CheckRows(error);
    if (error.isEmpty())
        GridFrame->Save(error);
    if (!error.isEmpty())
        ShowError(QStringLiteral("The change could not be saved because: %1").arg(error));
    UpdateButtons();
    return error.isEmpty();
}

// Returns true when the caller may go on. After Yes that depends on Apply, so a failed save keeps
// the user where he is; Cancel does the same.
bool TRoutingFrm::AskSave()
{
    if (!GridFrame->HasUnsaved() && !FLimitChanged)
        return true;
    switch (AskSaveQuestion()) {
    case QMessageBox::Yes:
        return Apply();
    case QMessageBox::No:
        // The grid's rows need no reset here, since the callers go on to load the grid again,
        // which frees the changed rows.
        FLimitChanged = false;
        return true;
    default:
        return false;
    }
}

// The tab bar already shows the new tab when this runs, while FTab and the grid still belong to
// the old one. FTab therefore changes only after the question is answered and the widths are
// stored.
void TRoutingFrm::tcServiceChange(int Index)
{
    // Setting the bar back to the old tab raises the signal again with the index of FTab; it ends
    // here without a second question.
    if (Index == FTab)
        return;
    GridFrame->HideEditor();
    if (!AskLeavingTab(tcService, FTab, [this] { return AskSave(); }))
        return;
    StoreWidths(FTab);
    FTab = Index;
    LoadGrid();
    UpdateButtons();
}

void TRoutingFrm::btnColsClick()
{
    TRoutingColsFrm dlg(this, GridFrame->KeyPairs(), GridFrame->DestTriples());
    const bool ok = RunColsDialog ? RunColsDialog(dlg) : dlg.exec() == QDialog::Accepted;
    if (!ok)
        return;
    GridFrame->EnsureKeyColumns(dlg.sedtUdata->value());
    GridFrame->EnsureDestColumns(dlg.sedtEsc->value());
}

// Ctrl+Tab and Ctrl+Shift+Tab, which Qt reports as Key_Backtab, go round the tabs. With 3 tabs,
// forward from 2 gives 3 % 3 = 0, and back from 0 gives (0 + 3 - 1) % 3 = 2.
bool TRoutingFrm::FormKeyDown(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Tab && (Event->modifiers() & Qt::ControlModifier)) {
        tcService->setCurrentIndex((tcService->currentIndex() + 1) % tcService->count());
        return true;
    }
    if (Event->key() == Qt::Key_Backtab && (Event->modifiers() & Qt::ControlModifier)) {
        tcService->setCurrentIndex((tcService->currentIndex() + tcService->count() - 1) % tcService->count());
        return true;
    }
    return TStandardForm::FormKeyDown(Event);
}
