/*
 * Edits the rows of one search order at a time in a grid whose key columns grow with the longest
 * row. FCurrent, the order of the current tab, holds the data and the grid mirrors it: a key
 * choice, a deletion or a move goes into the order, and the affected cells are then written from
 * it. Changing the tab or the area runs through AskSave before LoadCurrentTab reads the next
 * order. Closing with an OK result saves without that question. The grid holds pointers to the
 * order's rows, so it is emptied before a load and before the orders are deleted.
 */
#include "searchorderfrm.h"

#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "model/orgarea.h"
#include "model/udata.h"
#include "routing/searchorder.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/gridrowmoveframe.h"
#include "shell/kit/tableaving.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

QString SearchOrderKeyCaption(int Index)
{
    return QStringLiteral("key %1").arg(Index);
}

} // namespace

TRoutSearchOrderFrm::TRoutSearchOrderFrm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("RoutSearchOrderFrm"));
    setWindowTitle(QStringLiteral("Routing search order"));
    setMinimumSize(250, 235);

    auto *layout = new QVBoxLayout(pnlMain);
    AreaFilter = new TAreaFilterFrame(pnlMain, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetOnlyOrg(true);
    layout->addWidget(AreaFilter);
    tcTabs = new QTabBar(pnlMain);
    tcTabs->setObjectName(QStringLiteral("tcTabs"));
    tcTabs->setExpanding(false);
    layout->addWidget(tcTabs);
    rqgOrder = new TRQGridFrame(pnlMain);
    rqgOrder->setObjectName(QStringLiteral("rqgOrder"));
    layout->addWidget(rqgOrder, 1);
    // One hidden combo box serves as the editor of the key cells. EditCell fills it anew for the
    // cell about to be edited and hands it to the grid.
    cbUdata = new QComboBox(rqgOrder);
    cbUdata->setObjectName(QStringLiteral("cbUdata"));
    cbUdata->hide();

    rqgOrder->SetColCount(2);
    rqgOrder->SetCaptions({QStringLiteral("#"), SearchOrderKeyCaption(1)});
    rqgOrder->SetNoEdit(0, true);
    rqgOrder->SetColumnClick(false);
    rqgOrder->SetButtons(gbAdd | gbDel);
    rqgOrder->SetEmptyEnding(true);
    // Keys are filled from left to right: key 3 opens only once the cell of key 2 has text. RowAt
    // gives null on the blank row, so that row can be edited although no order row stands behind
    // it yet.
    rqgOrder->SetOnEditQuery([this](TRQGridFrame *, int ACol, int ARow, bool &CanEdit) {
        TRoutOrderRow *row = RowAt(ARow);
        CanEdit = ACol >= 1 && FCurrent && !(row && row->IsDeleted()) &&
                  (ACol == 1 || !rqgOrder->Cells(ACol - 1, ARow).isEmpty());
    });
    rqgOrder->SetOnEditCell([this](TRQGridFrame *, int ACol, int ARow, QWidget *&Editor) {
        EditCell(ACol, ARow, Editor);
    });
    rqgOrder->OnEditDone = [this](TRQGridFrame *, int ACol, int ARow, const QString &, const QString &) {
        cbUdataExit(ACol, ARow);
    };
    rqgOrder->SetOnAdd([this](TRQGridFrame *, int, bool Query, TAddAction &Action) {
        if (!FCurrent) {
            Action = aaNone;
            return;
        }
        if (Query) {
            Action = aaAdd;
            return;
        }
        // The action stays aaNone because the handler does the work itself by opening the first
        // key cell of the blank last row. The order gets its new row in cbUdataExit, once a key
        // has been chosen.
        Action = aaNone;
        const int blank = rqgOrder->RowCount() - 1;
        rqgOrder->GoToCell(1, blank);
        rqgOrder->Edit(1, blank);
    });
    rqgOrder->SetOnDel([this](TRQGridFrame *, int ARow, bool Query, TDelAction &Action) {
        TRoutOrderRow *row = RowAt(ARow);
        if (Query) {
            Action = row ? daDelete : daNone;
            return;
        }
        Action = daNone;
        if (!row)
            return;
        // The editor and the grid row go before the order's row, so the grid no longer points to
        // it when the order deletes it. The positions of the remaining rows are written
        // afterwards.
        rqgOrder->HideEditor();
        rqgOrder->DelRow(ARow);
        FCurrent->DeleteRow(row);
        Renumber();
    });

    rmfUpDown = new TGridRowMoveFrame;
    rmfUpDown->setObjectName(QStringLiteral("rmfUpDown"));
    rmfUpDown->SetGrid(rqgOrder);
    // The grid has already moved the row when this runs, so it is found at ToRow. The order takes
    // a distance: from grid row 5 to 3 is -2.
    rmfUpDown->OnMove = [this](QObject *, int FromRow, int ToRow) {
        if (TRoutOrderRow *row = RowAt(ToRow); row && FCurrent) {
            FCurrent->MoveRow(row, ToRow - FromRow);
            Renumber();
        }
    };

    AreaFilter->OnAreaChanging = [this](QObject *, bool, bool &Allow, TRQObject *) {
        rqgOrder->HideEditor();
        Allow = AskSave();
    };
    AreaFilter->OnAreaChange = [this](QObject *, bool) { LoadCurrentTab(); };

    FKeys = TUdataList::CreateFromDB();
    FOrders = new TRoutOrderList(FKeys);
    {
        const QSignalBlocker block(tcTabs);
        for (int i = 0; i < FOrders->Count(); ++i)
            tcTabs->addTab(FOrders->GetItem(i)->GuiName());
        tcTabs->setCurrentIndex(0);
    }
    // Connected after the tabs are in place, so filling them loads nothing and the call below
    // makes the first load.
    connect(tcTabs, &QTabBar::currentChanged, this, &TRoutSearchOrderFrm::tcTabsChange);
    LoadCurrentTab();
}

TRoutSearchOrderFrm::~TRoutSearchOrderFrm()
{
    // The grid lets go of the rows before FOrders is deleted, and the keys go last because FOrders
    // was built on them.
    rmfUpDown->SetGrid(nullptr);
    rqgOrder->HideEditor();
    rqgOrder->Clear();
    FCurrent = nullptr;
    delete FOrders;
    TRQObjectList::FreeAll(FKeys);
}

TRoutOrderRow *TRoutSearchOrderFrm::RowAt(int GridRow) const
{
    // Grid row 0 holds the captions, so order rows start at 1. Callers must expect null, which
    // also stands for the blank row.
    if (GridRow < 1 || GridRow >= rqgOrder->RowCount())
        return nullptr;
    return dynamic_cast<TRoutOrderRow *>(rqgOrder->RQObjects(GridRow));
}

void TRoutSearchOrderFrm::LoadCurrentTab()
{
    FTab = tcTabs->currentIndex();
    FCurrent = FOrders->GetItem(FTab);
    // The grid is emptied before the order is read again, so it shows none of the old rows
    // meanwhile. After a failed read the message appears and the grid is filled with what the
    // order then holds.
    rqgOrder->HideEditor();
    rqgOrder->Clear();
    try {
        FCurrent->Load(AreaFilter->OrgArea());
    } catch (const ERQException &e) {
        RunMessageBox(QMessageBox::Critical, e.Message(), QMessageBox::Ok, QMessageBox::Ok);
    }
    FillGrid();
}

void TRoutSearchOrderFrm::SetKeyColumns(int Count)
{
    // Two columns are added to the key count: the number column and one empty column for the next
    // key. A row with 2 keys needs 4 columns: "#", key 1, key 2 and key 3. Columns are added here
    // but not removed.
    if (rqgOrder->ColCount() >= Count + 2)
        return;
    const int old = rqgOrder->ColCount();
    rqgOrder->SetColCount(Count + 2);
    for (int c = old; c < rqgOrder->ColCount(); ++c)
        rqgOrder->SetCaptions(c, SearchOrderKeyCaption(c));
}

void TRoutSearchOrderFrm::FillGrid()
{
    rqgOrder->BeginUpdate();
    rqgOrder->Clear();
    // Going back to a single key column drops those that no row needs now; FillRow widens the grid
    // again as longer rows come in.
    rqgOrder->SetColCount(2);
    rqgOrder->SetCaptions({QStringLiteral("#"), SearchOrderKeyCaption(1)});
    for (int i = 0; FCurrent && i < FCurrent->RowCount(); ++i)
        FillRow(rqgOrder->AddRow(FCurrent->GetRow(i)));
    rqgOrder->EndUpdate(true);
    rqgOrder->FitColumns(true, true);
    rmfUpDown->UpdateMoveButtons();
    rmfUpDown->UpdateAddDelButtons();
}

void TRoutSearchOrderFrm::FillRow(int GridRow)
{
    TRoutOrderRow *row = RowAt(GridRow);
    // Cells are blanked first because a row may have fewer keys than the grid has columns, and a
    // key just removed would otherwise stay visible.
    for (int c = 1; c < rqgOrder->ColCount(); ++c)
        rqgOrder->SetCells(c, GridRow, QString());
    if (!row)
        return;
    SetKeyColumns(row->KeyCount());
    rqgOrder->SetCells(0, GridRow, QString::number(row->Position()));
    for (int k = 0; k < row->KeyCount(); ++k)
        rqgOrder->SetCells(k + 1, GridRow, UdataGuiText(row->GetKeys(k)));
    rqgOrder->InvalidateRow(GridRow);
}

void TRoutSearchOrderFrm::Renumber()
{
    for (int r = 1; r < rqgOrder->RowCount(); ++r) {
        if (TRoutOrderRow *row = RowAt(r))
            rqgOrder->SetCells(0, r, QString::number(row->Position()));
    }
    rqgOrder->Invalidate();
}

void TRoutSearchOrderFrm::EditCell(int ACol, int ARow, QWidget *&Editor)
{
    Editor = nullptr;
    if (ACol < 1 || !FCurrent || (ACol >= 2 && rqgOrder->Cells(ACol - 1, ARow).isEmpty()))
        return;
    TRoutOrderRow *row = RowAt(ARow);
    cbUdata->clear();
    FComboKeys.clear();
    auto addKey = [this](TRQObject *Key) {
        cbUdata->addItem(Key ? UdataGuiText(Key) : QString());
        FComboKeys << Key;
    };
    // Items and FComboKeys grow together, so an item's index finds its key. Index 0 is the empty
    // choice that takes a key away.
    addKey(nullptr);
    if (row) {
        if (TRQObject *current = row->GetKeys(ACol - 1))
            addKey(current);
        for (TRQObject *k : row->AvailableKeys())
            addKey(k);
    } else if (TRQObjectList *keys = FCurrent->AvailableKeys()) {
        for (TRQObject *k : *keys)
            addKey(k);
    }
    // The row's present key was added right after the empty item, so it sits at index 1.
    cbUdata->setCurrentIndex(row && row->GetKeys(ACol - 1) ? 1 : 0);
    Editor = cbUdata;
}

void TRoutSearchOrderFrm::cbUdataExit(int Col, int Row)
{
    const int index = cbUdata->currentIndex();
    if (index < 0 || index >= FComboKeys.size() || !FCurrent)
        return;
    TRQObject *key = FComboKeys.at(index);
    TRoutOrderRow *row = RowAt(Row);
    // An empty choice on the blank row creates nothing. Otherwise the order gets a row first, and
    // Row is replaced by the grid row that now shows it, which FillRow needs below.
    if (!row) {
        if (!key) {
            rqgOrder->SetCells(Col, Row, QString());
            return;
        }
        row = FCurrent->AddRow();
        Row = rqgOrder->AddRow(row);
    }
    row->SetKeys(Col - 1, key);
    FillRow(Row);
    rmfUpDown->UpdateMoveButtons();
    rmfUpDown->UpdateAddDelButtons();
}

bool TRoutSearchOrderFrm::SaveOrder()
{
    if (!FCurrent)
        return true;
    try {
        FCurrent->SaveToDB(true);
    } catch (const ERQException &e) {
        // OK gives true, so the caller goes on although the changes were not stored; Cancel gives
        // false and keeps the window where it is.
        return RunMessageBox(QMessageBox::Warning,
                             QStringLiteral("The change could not be saved because: %1").arg(e.Message()),
                             QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) == QMessageBox::Ok;
    }
    // Rows that lost their keys are gone: the grid shows the order as it is now.
    FillGrid();
    return true;
}

bool TRoutSearchOrderFrm::AskSave()
{
    if (!FCurrent || FCurrent->IsSaved())
        return true;
    switch (RunMessageBox(QMessageBox::Question, QStringLiteral("Do you want to save changes?"),
                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
    case QMessageBox::Yes:
        return SaveOrder();
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

void TRoutSearchOrderFrm::tcTabsChange(int Index)
{
    if (Index == FTab)
        return;
    // A click on the tab takes no focus from an open editor: its choice goes into the order first, as
    // leaving the editor puts it there, so the question asks about it and Cancel keeps it.
    if (AskLeavingTab(tcTabs, FTab, [this] {
            rqgOrder->CommitEditor();
            return AskSave();
        }))
        LoadCurrentTab();
}

void TRoutSearchOrderFrm::done(int Result)
{
    // A result that is not OK closes without a question or a save. The open editor is committed
    // before IsSaved is asked, so that its choice counts as a change.
    if (IsOkResult(Result)) {
        rqgOrder->CommitEditor();
        if (FCurrent && !FCurrent->IsSaved() && !SaveOrder())
            return;
    }
    TStandardForm::done(Result);
}

bool TRoutSearchOrderFrm::FormKeyDown(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Tab || Event->key() == Qt::Key_Backtab) {
        if (Event->modifiers() & Qt::ControlModifier) {
            const int n = tcTabs->count();
            // Going back adds n - 1 and wraps round: with 4 tabs, tab 0 leads to (0 + 3) % 4 = 3.
            const bool back = Event->key() == Qt::Key_Backtab || (Event->modifiers() & Qt::ShiftModifier);
            if (n > 0)
                tcTabs->setCurrentIndex((tcTabs->currentIndex() + (back ? n - 1 : 1)) % n);
            return true;
        }
    }
    return TStandardForm::FormKeyDown(Event);
}
