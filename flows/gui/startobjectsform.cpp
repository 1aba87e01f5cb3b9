/*
 * Shows the start objects of a list in a grid, narrows them by a typed filter and gives back the
 * one picked. SelectForOutlet and Select set the outlet or the current object and go through Run,
 * which empties the grid and opens the window; showEvent then fills it by ApplyFilter. ApplyFilter
 * runs again after a typing pause, a change of filter mode or a switch of the hidden flows. It
 * rebuilds the rows from FList, so that list has to stay alive while the window is open. Column
 * widths and filter mode travel through the form data.
 */
#include "startobjectsform.h"

#include "dialoguefrm.h"

#include "base/exceptions.h"
#include "flows/dialogflow.h"
#include "flows/flowobjtypes.h"
#include "flows/startobject.h"
#include "model/modelsession.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/gridframe.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

class TStartObjectsFormData : public TFormData
{
public:
    // Holds the widths of the columns before scCategories; that last column is elastic and its
    // width is not stored.
    QList<int> Widths;
    int Mode = sfmBegins;
};

// Deleted categories are left out, and an object without a category list gives an empty text.
QString SoCategoryNames(TStartObject *Object)
{
    QStringList names;
    if (TStartCategoryList *categories = Object->GetCategories())
        for (int i = 0; i < categories->Count(); ++i)
            if (!categories->GetItem(i)->IsDeleted())
                names << categories->GetItem(i)->GuiName();
    return names.join(QStringLiteral(", "));
}

} // namespace

bool StartFilterMatch(int Mode, const QString &Term, const QString &Text)
{
    // Modes 6 and 7 would ask for Contains and Begins at once. The exclusive menu group cannot
    // produce them, so they are treated as a programming error. Mode 5 is Contains with case, mode
    // 0 is Equals without case.
    if (Mode < 0 || Mode > 5)
        throw ERQException(QStringLiteral("TStartObjectsForm"), QStringLiteral("ApplyFilter"),
                           QStringLiteral("Invalid filter mode"));
    const bool caseSensitive = Mode & sfmCase;
    const QLocale locale;
    const QString term = caseSensitive ? Term : locale.toLower(Term);
    const QString text = caseSensitive ? Text : locale.toLower(Text);
    if (Mode & sfmContains)
        return text.contains(term);
    if (Mode & sfmBegins)
        return text.startsWith(term);
    // An empty term matches any text in the two modes above but only an empty text here, which is
    // why Shows passes over empty terms before asking.
    return text == term;
}

TStartObjectsForm::TStartObjectsForm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("StartObjectsForm"));
    setWindowTitle(QStringLiteral("Start object selector"));
    setWindowFlag(Qt::Tool);
    setSizeGripEnabled(true);
    SetHelpKeyword(this, QStringLiteral("DlgStartSel"));
    resize(560, 400);

    auto *layout = new QVBoxLayout(pnlMain);
    edtFilter = new QLineEdit(pnlMain);
    edtFilter->setObjectName(QStringLiteral("edtFilter"));
    edtFilter->setToolTip(QStringLiteral("Type the name or ID of the flow and/or start object,\r\nor the start object "
                                         "category you are looking for.\r\nSeparate Flow, Object and Category by "
                                         "commas to specify each."));
    edtFilter->setPlaceholderText(QStringLiteral("Type here to find the desired start object"));
    rqgItems = new TRQGridFrame(pnlMain);
    rqgItems->setObjectName(QStringLiteral("rqgItems"));
    layout->addWidget(edtFilter);
    layout->addWidget(rqgItems, 1);

    tmrFilter = new QTimer(this);
    tmrFilter->setObjectName(QStringLiteral("tmrFilter"));
    tmrFilter->setInterval(300);
    connect(tmrFilter, &QTimer::timeout, this, [this] { tmrFilterTimer(); });
    // Each change of the text starts the 300 ms afresh, so a burst of typing filters once, after
    // its last key.
    connect(edtFilter, &QLineEdit::textChanged, tmrFilter, [this] { tmrFilter->start(); });

    pumMode = new QMenu(this);
    pumMode->setObjectName(QStringLiteral("pumMode"));
    auto item = [this](const QString &Name, const QString &Caption, const QString &Hint = QString()) {
        QAction *a = pumMode->addAction(Caption);
        a->setObjectName(Name);
        if (!Hint.isEmpty())
            a->setStatusTip(Hint);
        return a;
    };
    miCase = item(QStringLiteral("miCase"), QStringLiteral("Case sensitive"));
    miCase->setCheckable(true);
    pumMode->addSeparator();
    miBegins = item(QStringLiteral("miBegins"), QStringLiteral("Begins with"));
    miContains = item(QStringLiteral("miContains"), QStringLiteral("Contains"));
    miEquals = item(QStringLiteral("miEquals"), QStringLiteral("Equals"));
    // The group is exclusive, so checking one of the three modes unchecks the other two; Case
    // sensitive stays outside and combines with any of them.
    auto *group = new QActionGroup(this);
    for (QAction *a : {miEquals, miBegins, miContains}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    miBegins->setChecked(true);
    pumMode->addSeparator();
    miUndo = item(QStringLiteral("miUndo"), QStringLiteral("&Undo"), QStringLiteral("Undo|Reverts the last action"));
    miCut = item(QStringLiteral("miCut"), QStringLiteral("Cu&t"),
                 QStringLiteral("Cut|Cuts the selection and puts it on the Clipboard"));
    miCopy = item(QStringLiteral("miCopy"), QStringLiteral("&Copy"),
                  QStringLiteral("Copy|Copies the selection and puts it on the Clipboard"));
    miPaste = item(QStringLiteral("miPaste"), QStringLiteral("&Paste"), QStringLiteral("Paste|Inserts Clipboard contents"));
    miSelAll = item(QStringLiteral("miSelAll"), QStringLiteral("Select &All"),
                    QStringLiteral("Select All|Selects the entire document"));
    miUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    miCut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    miCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    miPaste->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    miSelAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    // The triggered signal comes from the user's choice and not from setChecked, so restoring a
    // stored mode does not filter by itself.
    for (QAction *a : {miCase, miEquals, miBegins, miContains})
        connect(a, &QAction::triggered, this, [this] { ApplyFilter(); });
    connect(miUndo, &QAction::triggered, edtFilter, &QLineEdit::undo);
    connect(miCut, &QAction::triggered, edtFilter, &QLineEdit::cut);
    connect(miCopy, &QAction::triggered, edtFilter, &QLineEdit::copy);
    connect(miPaste, &QAction::triggered, edtFilter, &QLineEdit::paste);
    connect(miSelAll, &QAction::triggered, edtFilter, &QLineEdit::selectAll);
    // The edit entries are brought up to date just before the menu opens, since selection,
    // clipboard and undo state change while it is closed.
    connect(pumMode, &QMenu::aboutToShow, this, [this] { UpdateEditItems(); });
    edtFilter->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(edtFilter, &QLineEdit::customContextMenuRequested, this,
            [this](const QPoint &Pos) { pumMode->popup(edtFilter->mapToGlobal(Pos)); });

    TRQGridFrame *g = rqgItems;
    g->SetColCount(5);
    g->SetCaptions({QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("ID"), QStringLiteral("Name"),
                    QStringLiteral("Categories")});
    g->AddColumnGroup(QStringLiteral("Flow"), scFlowId, 2);
    g->AddColumnGroup(QStringLiteral("Start object"), scObjectId, 2);
    g->SetElastic(scCategories, 1);
    g->SetAlignment(scFlowId, Qt::AlignRight | Qt::AlignVCenter);
    g->SetAlignment(scObjectId, Qt::AlignRight | Qt::AlignVCenter);
    g->SetBlankRow(false);
    g->SetReadOnly(true);
    g->OnSelChanged = [this](TRQGridFrame *) { UpdateOk(); };
    g->OnCellClick = [this](TRQGridFrame *, int, int) { UpdateOk(); };

    // Without the right the action is not created and pmiShowHidden stays null, which ApplyFilter
    // reads as hidden flows not shown.
    if (ModelSession().AccessLevel(QStringLiteral("dialogueFlow")) > alModify) {
        pmiShowHidden = new QAction(QStringLiteral("Show hidden flows"), this);
        pmiShowHidden->setObjectName(QStringLiteral("pmiShowHidden"));
        pmiShowHidden->setCheckable(true);
        if (TDialogueFrm *flows = DialogueFrm())
            pmiShowHidden->setChecked(flows->ShowHiddenFlows());
        connect(pmiShowHidden, &QAction::triggered, this, [this] { ApplyFilter(); });
        g->OnMenuPopup = [this](QMenu *Menu) {
            // The check keeps the entry from being added again when the same menu opens a second
            // time.
            if (!Menu->actions().contains(pmiShowHidden)) {
                Menu->addSeparator();
                Menu->addAction(pmiShowHidden);
            }
        };
    }
    btnOK->setEnabled(false);
}

int TStartObjectsForm::FilterMode() const
{
    // Equals has no bit of its own: with neither of the other two checked the sum is 0, or 1 with
    // case. Contains with case gives 4 + 1 = 5.
    return (miContains->isChecked() ? sfmContains : 0) + (miBegins->isChecked() ? sfmBegins : 0) +
           (miCase->isChecked() ? sfmCase : 0);
}

TStartObject *TStartObjectsForm::Chosen() const
{
    // The cast gives null both for a row without an object and for an object of another class.
    return dynamic_cast<TStartObject *>(rqgItems->RQObject());
}

int TStartObjectsForm::Run(TStartObjectList *List)
{
    FList = List;
    // The rows of an earlier opening go: the current object (or the outlet's target) is the row shown
    // selected, not the row chosen the last time.
    rqgItems->HideEditor();
    rqgItems->Clear();
    return exec();
}

void PlaceAtGridCell(QWidget *Form, TRQGridFrame *Grid, int Col, int Row)
{
    // Grid rows count the header rows while model rows start at the first data row, hence the
    // subtraction: with one header row, grid row 3 is model row 2.
    const QRect cell = Grid->Grid()->visualRect(Grid->Grid()->model()->index(Row - TRQGridFrame::FixedRows(), Col));
    Form->move(Grid->Grid()->viewport()->mapToGlobal(cell.bottomLeft()));
}

int TStartObjectsForm::SelectForOutlet(TStartObjectList *List, TOutlet *Outlet)
{
    FOutlet = Outlet;
    // FCurrent is cleared so that UpdateOk accepts any row with a start object, the outlet's
    // present target included.
    FCurrent = nullptr;
    const int result = Run(List);
    if (IsOkResult(result) && Outlet)
        if (TStartObject *chosen = Chosen())
            Outlet->SetTarget(chosen);
    return result;
}

int TStartObjectsForm::Select(TStartObjectList *List, TStartObject *&StartObject)
{
    FOutlet = nullptr;
    // With FCurrent set, OK stays disabled on the object already in use. On Cancel StartObject is
    // left as it came.
    FCurrent = StartObject;
    const int result = Run(List);
    if (IsOkResult(result))
        if (TStartObject *chosen = Chosen())
            StartObject = chosen;
    return result;
}

void TStartObjectsForm::showEvent(QShowEvent *Event)
{
    TStandardForm::showEvent(Event);
    ApplyFilter();
}

void TStartObjectsForm::tmrFilterTimer()
{
    // The timer repeats by itself, so it is stopped here or the filter would run every 300 ms.
    tmrFilter->stop();
    ApplyFilter();
}

bool TStartObjectsForm::Shows(TStartObject *Object, const QStringList &Terms) const
{
    const int mode = FilterMode();
    TDialogFlow *flow = Object->Flow();
    // Ids are matched as text: in the Begins mode the term 12 finds the ids 12 and 120.
    const QString flowId = flow ? QString::number(flow->Id()) : QString();
    const QString flowName = flow ? flow->GuiName() : QString();
    const QString objectId = QString::number(Object->Id());
    const QString objectName = Object->GuiName();
    auto category = [&](const QString &Term) {
        if (TStartCategoryList *categories = Object->GetCategories())
            for (int i = 0; i < categories->Count(); ++i)
                if (!categories->GetItem(i)->IsDeleted() &&
                    StartFilterMatch(mode, Term, categories->GetItem(i)->GuiName()))
                    return true;
        return false;
    };
    auto inFlow = [&](const QString &Term) {
        return StartFilterMatch(mode, Term, flowId) || StartFilterMatch(mode, Term, flowName);
    };
    auto inObject = [&](const QString &Term) {
        return StartFilterMatch(mode, Term, objectId) || StartFilterMatch(mode, Term, objectName);
    };
    // One term without commas may match any of the fields. With two or three, each term that is
    // not empty must match its own field, so ",Main" tests the object alone, whatever the flow.
    if (Terms.size() == 1) {
        const QString &term = Terms.first();
        return term.isEmpty() || inFlow(term) || inObject(term) || category(term);
    }
    if (!Terms.at(0).isEmpty() && !inFlow(Terms.at(0)))
        return false;
    if (!Terms.at(1).isEmpty() && !inObject(Terms.at(1)))
        return false;
    return Terms.size() < 3 || Terms.at(2).isEmpty() || category(Terms.at(2));
}

void TStartObjectsForm::ApplyFilter()
{
    // The flow term up to the first comma, the object term up to the second, the category term the rest.
    const QString text = edtFilter->text();
    QStringList terms;
    const qsizetype first = text.indexOf(u',');
    if (first < 0) {
        terms << text;
    } else {
        // The text 3,Main,Sales,East gives the terms "3", "Main" and "Sales,East"; after the
        // second comma nothing is split again.
        const qsizetype second = text.indexOf(u',', first + 1);
        terms << text.left(first);
        if (second < 0) {
            terms << text.mid(first + 1);
        } else {
            terms << text.mid(first + 1, second - first - 1) << text.mid(second + 1);
        }
    }

    TFlowObject *owner = FOutlet ? FOutlet->Object() : nullptr;
    TStartCategory *jumpCategory = JumpCategoryOf(owner);
    // For outlet 1 of a gosub object only start objects with the gosub entry category pass; its
    // other outlets skip this test.
    const bool gosubEntry = owner && owner->TypeId() == fotGosub && FOutlet->Id() == 1;
    const bool showHidden = pmiShowHidden && pmiShowHidden->isChecked();
    TDialogueFrm *flows = DialogueFrm();
    const bool showDedicated = flows && flows->CallFlowConfig();

    TRQGridFrame *g = rqgItems;
    // Taken before Clear, as the rows and with them the current object are gone afterwards; from
    // here on the pointer is only compared.
    TRQObject *before = g->RQObject();
    g->BeginUpdate();
    g->Clear();
    TStartObject *keep = nullptr;
    for (int i = 0; FList && i < FList->Count(); ++i) {
        TStartObject *so = FList->Get(i);
        TDialogFlow *flow = so->Flow();
        if (flow && flow->IsHidden() && !showHidden)
            continue;
        if (flow && flow->FlowType() == dftAgentTool && !showDedicated)
            continue;
        if (gosubEntry && !so->HasCategory(GosubEntryCategoryId()))
            continue;
        if (jumpCategory) {
            // A local-only jump category asks for a start object of the same flow and not for the
            // category itself; other jump categories ask for the category, in whatever flow.
            if (IsLocalOnlyJumpCategory(jumpCategory->Id())) {
                if (flow != owner->Flow())
                    continue;
            } else if (!so->HasCategory(jumpCategory->Id())) {
                continue;
            }
        }
        if (!Shows(so, terms))
            continue;
        const int row = g->AddRow(so);
        g->SetCells(scFlowId, row, flow ? QString::number(flow->Id()) : QString());
        g->SetCells(scFlowName, row, flow ? flow->GuiName() : QString());
        g->SetCells(scObjectId, row, QString::number(so->Id()));
        g->SetCells(scObjectName, row, so->GuiName());
        g->SetCells(scCategories, row, SoCategoryNames(so));
        // The object selected before the refresh wins. Only when there was none, as at opening,
        // does the current object or the outlet's target take its place. If the earlier object is
        // filtered out, no row is kept.
        if (so == before || (!before && !keep && (so == FCurrent || (FOutlet && so == FOutlet->Target()))))
            keep = so;
    }
    // Columns are fitted once at most, and not at all if SetFormData restored stored widths.
    if (FFitColumns && !FFitted) {
        g->FitColumns(true, true);
        FFitted = true;
    } else {
        // Widths kept, or fitted to an earlier filter's rows, grow to the ids and names shown now (a list of
        // another outlet, or the whole index): none is cut.
        g->WidenColumnsToFit();
    }
    g->EndUpdate(true);
    // The row of the object kept becomes the current one (its row's object stays its own).
    if (const int row = keep ? g->RowOf(keep) : -1; row >= TRQGridFrame::FixedRows())
        g->GoToCell(std::max(g->Col(), TRQGridFrame::FixedCols()), row);
    UpdateOk();
}

void TStartObjectsForm::UpdateOk()
{
    TStartObject *chosen = Chosen();
    btnOK->setEnabled(chosen && chosen != FCurrent);
}

void TStartObjectsForm::UpdateEditItems()
{
    const bool readOnly = edtFilter->isReadOnly();
    miCopy->setEnabled(edtFilter->hasSelectedText());
    // Relies on miCopy having been set in the line before: cutting needs a selection too.
    miCut->setEnabled(miCopy->isEnabled() && !readOnly);
    miPaste->setEnabled(!readOnly && !QApplication::clipboard()->text().isEmpty());
    miUndo->setEnabled(edtFilter->isUndoAvailable());
    miSelAll->setEnabled(edtFilter->selectedText() != edtFilter->text() || edtFilter->text().isEmpty());
}

TFormData *TStartObjectsForm::GetFormData()
{
    // The window's own data class is put in place before the base call, so that the cast below
    // finds the fields to fill.
    if (!FormData())
        NewFormData(new TStartObjectsFormData);
    TFormData *d = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TStartObjectsFormData *>(d)) {
        my->Widths.clear();
        for (int c = 0; c < scCategories; ++c)
            my->Widths << rqgItems->ColWidth(c);
        my->Mode = FilterMode();
    }
    return d;
}

void TStartObjectsForm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    auto *my = dynamic_cast<TStartObjectsFormData *>(Data);
    if (!my)
        return;
    // Stored widths rule out the automatic fit in ApplyFilter.
    FFitColumns = false;
    for (int c = 0; c < my->Widths.size() && c < scCategories; ++c)
        rqgItems->SetColWidth(c, my->Widths.at(c));
    const QSignalBlocker block(pumMode);
    miCase->setChecked(my->Mode & sfmCase);
    (my->Mode & sfmContains ? miContains : my->Mode & sfmBegins ? miBegins : miEquals)->setChecked(true);
}
