/*
 * Implements a modal window for editing query data tables, their input and output labels and their
 * rows, all held in catalogues of the shared flow list. Control starts in the table grid: a new
 * selection there makes FillData rebuild the data columns from the table's labels and FillLabels
 * hand the table to the two label frames. Edits go straight into the table and row objects, which
 * the grid rows point at, and reach the server only when OK leads done to SaveAll. Closing drops
 * the catalogues either way, so the grids and frames must let go of those objects first.
 */
#include "querydataform.h"

#include "querycallform.h"

#include "base/batchcall.h"
#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/rqobject.h"
#include "flows/dialogflow.h"
#include "flows/querydata.h"
#include "model/modelsession.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/gridrowmoveframe.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The window's state for the session: the table grid's widths and the tables' share of the width.
class TQueryDataFormData : public TFormData
{
public:
    // Name column first, description second; SetFormData uses the list only when it holds exactly
    // these two.
    QList<int> Widths;
    QList<int> Panes;
};

// Labels keep tab, line feed, carriage return and the codes 32-127 and 161-255 of ISO-8859-1.
const TCharSet &QueryLabelChars()
{
    static const TCharSet set({{9, 10}, {13, 13}, {32, 127}, {161, 255}});
    return set;
}

} // namespace

// --- TQueryKeyHdrFrame ---

TQueryKeyHdrFrame::TQueryKeyHdrFrame(QWidget *Parent) : QFrame(Parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Grid = new TRQGridFrame(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    layout->addWidget(Grid);
    edtText = new QLineEdit(this);
    edtText->setObjectName(QStringLiteral("edtText"));
    edtText->hide();
    rmfUpDown = new TGridRowMoveFrame(this);
    rmfUpDown->setObjectName(QStringLiteral("rmfUpDown"));

    TRQGridFrame *g = Grid;
    g->SetColCount(2);
    g->SetCaptions({QStringLiteral("#"), QStringLiteral("Data label")});
    g->SetNoEdit(0, true);
    g->SetControl(1, edtText);
    g->SetElastic(1, 1);
    // The grid keeps exactly one row per position. Row numbers double as label positions
    // throughout this class, so an extra blank row, sorting or a hidden row would break the
    // mapping.
    g->SetEmptyEnding(false);
    g->SetSorted(false);
    g->SetColumnClick(false);
    // Each row is a label position: a find bar hiding rows would shift every position after it.
    g->SetEnableFind(false);
    g->BeginUpdate();
    for (int pos = 1; pos <= QueryDataValueCount; ++pos)
        g->SetCells(0, g->AddRow(nullptr), QString::number(pos));
    g->EndUpdate(true);
    // SetTable puts the table on each row as its object, so with no table the rows carry nothing
    // and cannot be edited.
    g->SetOnEditQuery([this](TRQGridFrame *Sender, int ACol, int ARow, bool &CanEdit) {
        CanEdit = ACol == 1 && FTable && !FReadOnly && Sender->RQObjects(ARow);
    });
    // With Query set the grid only asks whether adding is possible, and the answer is yes for an
    // editable table. The real call then answers aaNone, so no row is added, and opens the editor
    // on the last label instead.
    g->SetOnAdd([this](TRQGridFrame *Sender, int, bool Query, TAddAction &Action) {
        Action = FTable && !FReadOnly ? aaAdd : aaNone;
        if (Query || Action == aaNone)
            return;
        Action = aaNone;
        Sender->Edit(1, Sender->RowCount() - 1);
    });
    g->SetOnDel([this](TRQGridFrame *, int ARow, bool Query, TDelAction &Action) {
        Action = FTable && !FReadOnly ? daMark : daNone;
        if (Query || Action == daNone)
            return;
        // The row stays: only its label goes.
        DeleteLabel(ARow);
        Action = daNone;
    });
    g->OnEditChecked = [this](TRQGridFrame *, int ACol, int ARow, const QString &OldVal,
                              const QString &NewVal, TValueState) {
        if (ACol == 1)
            edtTextExit(ARow, OldVal, NewVal);
    };
    g->OnValueCheck = [this](TRQGridFrame *, int ACol, int ARow, TValueState &State) {
        State = ACol == 1 && LabelMissing(ARow) ? vsMissing : vsNormal;
    };
    g->OnCellHint = [this](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Info) {
        if (ACol == 1 && LabelMissing(ARow))
            Info.HintStr =
                QStringLiteral("The label is missing.\r\nIt is not an error, but perhaps not what you want?");
    };
    // Runs on each change of the text, so pasted characters are filtered just like typed ones.
    connect(edtText, &QLineEdit::textChanged, this,
            [this] { FilterEditText(QueryLabelChars(), edtText, 0, 0, false, CodePageLatin1); });
    rmfUpDown->SetGrid(g);
    rmfUpDown->OnMove = [this](QObject *, int From, int To) { RowsMoved(From, To); };
}

// Points the frame at another table or direction and reloads the label rows. It also rearms
// OnChange, so the first edit after this call is reported again. The frame keeps a bare pointer:
// call this with nullptr before the table is destroyed.
void TQueryKeyHdrFrame::SetTable(TQueryDataTable *Table, int Direction)
{
    FTable = Table;
    FDirection = Direction;
    FNotified = false;
    const QStringList labels = Table ? Table->GetHeader(Direction) : QStringList();
    Grid->HideEditor();
    Grid->BeginUpdate();
    for (int pos = 1; pos <= QueryDataValueCount; ++pos) {
        Grid->SetRQObjects(pos, Table);
        Grid->SetCells(0, pos, QString::number(pos));
        // Positions count from 1 and the list from 0, so row 3 shows element 2. QStringList::value
        // gives an empty string past the end, which blanks the remaining rows for a short list or
        // no table.
        Grid->SetCells(1, pos, labels.value(pos - 1));
    }
    Grid->EndUpdate(true);
}

void TQueryKeyHdrFrame::SetReadOnly(bool Value)
{
    FReadOnly = Value;
    Grid->SetReadOnly(Value);
    rmfUpDown->SetAllowMove(!Value);
}

void TQueryKeyHdrFrame::SetCaption(const QString &Text)
{
    Grid->ClearSuperCaptions();
    Grid->AddSuperCaption(Text, 0, 2);
}

// Scans the rows below for a label that is still set. With labels "A", "", "C" in rows 1 to 3, row
// 2 is missing, while row 4 and those after it are merely unused. A gap is only marked, not
// refused.
bool TQueryKeyHdrFrame::LabelMissing(int Row) const
{
    if (Row < TRQGridFrame::FixedRows() || Row >= Grid->RowCount() || !Grid->Cells(1, Row).isEmpty())
        return false;
    for (int r = Row + 1; r < Grid->RowCount(); ++r)
        if (!Grid->Cells(1, r).isEmpty())
            return true;
    return false;
}

// Called after each write to a header. The whole label column is redrawn because one label decides
// the state of the rows above it: filling row 5 can turn an empty row 2 into a missing one.
void TQueryKeyHdrFrame::Changed()
{
    Grid->InvalidateCol(1, false);
    if (FNotified)
        return;
    FNotified = true;
    if (OnChange)
        OnChange(this);
}

// Takes over an edited label. An empty text skips the name check, since clearing a label is
// allowed; any other text must pass CheckGuiName before it is written to the table.
void TQueryKeyHdrFrame::edtTextExit(int Row, const QString &OldVal, const QString &NewVal)
{
    if (!FTable || NewVal == OldVal)
        return;
    QString error;
    if (NewVal.isEmpty() || FTable->CheckGuiName(NewVal, error)) {
        FTable->SetHeader(NewVal, Row, FDirection);
        Changed();
        return;
    }
    if (AskOkCancel(error))
        Grid->Edit(1, Row);
    Grid->SetCells(1, Row, OldVal);
}

// Empties one position without moving the later labels up, so they keep their numbers.
void TQueryKeyHdrFrame::DeleteLabel(int Row)
{
    if (!FTable)
        return;
    FTable->SetHeader(QString(), Row, FDirection);
    Grid->SetCells(1, Row, QString());
    Changed();
}

// The swap carries the number column along with the labels. After rows 3 and 4 change places their
// first cells read 4 and 3, so both are numbered afresh, and each label is stored under the
// position where it now stands.
void TQueryKeyHdrFrame::RowsMoved(int From, int To)
{
    for (int row : {From, To}) {
        Grid->SetCells(0, row, QString::number(row));
        if (FTable)
            FTable->SetHeader(Grid->Cells(1, row), row, FDirection);
    }
    Changed();
}

// --- TQueryDataForm ---

TQueryDataForm::TQueryDataForm(TDialogFlowList *FlowList, QWidget *Owner)
    : TStandardForm(Owner), FFlowList(FlowList)
{
    setObjectName(QStringLiteral("QueryDataForm"));
    setWindowTitle(QStringLiteral("Query data"));
    TModelSession &session = ModelSession();
    FDataReadOnly = session.AccessLevel(QStringLiteral("dialogueFlow")) < alModify;
    // Without the modify right on the flow, the tables are read-only as well, whatever the right
    // on "queryTable" says. Rows can therefore be editable while tables are not, but not the other
    // way round.
    FTablesReadOnly = FDataReadOnly || session.AccessLevel(QStringLiteral("queryTable")) < alOwn;

    auto *layout = new QVBoxLayout(pnlMain);
    layout->setContentsMargins(0, 0, 0, 0);
    sptTables = new QSplitter(Qt::Horizontal, pnlMain);
    sptTables->setObjectName(QStringLiteral("sptTables"));
    layout->addWidget(sptTables, 1);
    rqgTables = new TRQGridFrame(sptTables);
    rqgTables->setObjectName(QStringLiteral("rqgTables"));
    pcPage = new QTabWidget(sptTables);
    pcPage->setObjectName(QStringLiteral("pcPage"));
    tsData = new QWidget;
    tsData->setObjectName(QStringLiteral("tsData"));
    pcPage->addTab(tsData, QStringLiteral("Query data"));
    auto *dataLayout = new QVBoxLayout(tsData);
    dataLayout->setContentsMargins(0, 0, 0, 0);
    pnlNote = new QWidget(tsData);
    pnlNote->setObjectName(QStringLiteral("pnlNote"));
    auto *note = new QHBoxLayout(pnlNote);
    imgNote = new QLabel(pnlNote);
    imgNote->setObjectName(QStringLiteral("imgNote"));
    const QIcon information = style()->standardIcon(QStyle::SP_MessageBoxInformation);
    if (!information.isNull())
        imgNote->setPixmap(information.pixmap(32, 32));
    lblNoLabels =
        new QLabel(QStringLiteral("No labels are defined for this table yet.\r\nSwitch to the other tab to "
                                  "configure the labels first."),
                   pnlNote);
    lblNoLabels->setObjectName(QStringLiteral("lblNote"));
    lblNoLabels->setWordWrap(true);
    note->addWidget(imgNote, 0, Qt::AlignTop);
    note->addWidget(lblNoLabels, 1);
    rqgData = new TRQGridFrame(tsData);
    rqgData->setObjectName(QStringLiteral("rqgData"));
    dataLayout->addWidget(pnlNote);
    dataLayout->addWidget(rqgData, 1);
    tsLabels = new QWidget;
    tsLabels->setObjectName(QStringLiteral("tsLabels"));
    pcPage->addTab(tsLabels, QStringLiteral("Edit input/output data labels"));
    auto *labelsLayout = new QVBoxLayout(tsLabels);
    labelsLayout->setContentsMargins(0, 0, 0, 0);
    pnlInOut = new QWidget(tsLabels);
    pnlInOut->setObjectName(QStringLiteral("pnlInOut"));
    auto *inOut = new QHBoxLayout(pnlInOut);
    inOut->setContentsMargins(0, 0, 0, 0);
    qpfIn = new TQueryKeyHdrFrame(pnlInOut);
    qpfIn->setObjectName(QStringLiteral("qpfIn"));
    qpfIn->SetCaption(QStringLiteral("Input parameters"));
    qpfOut = new TQueryKeyHdrFrame(pnlInOut);
    qpfOut->setObjectName(QStringLiteral("qpfOut"));
    qpfOut->SetCaption(QStringLiteral("Output parameters"));
    // Each takes half of the panel.
    inOut->addWidget(qpfIn, 1);
    inOut->addWidget(qpfOut, 1);
    labelsLayout->addWidget(pnlInOut, 1);
    // The tab is hidden rather than left out, so pcPage, the frames and FillLabels work the same
    // for read-only users.
    pcPage->setTabVisible(pcPage->indexOf(tsLabels), !FTablesReadOnly);
    for (TQueryKeyHdrFrame *f : {qpfIn, qpfOut})
        f->OnChange = [this](TQueryKeyHdrFrame *) { rqgTables->InvalidateRow(rqgTables->Row()); };
    // Labels may have been set, cleared or moved on the other tab, and they decide which data
    // columns exist. The data grid is therefore rebuilt on return to its tab.
    connect(pcPage, &QTabWidget::currentChanged, this, [this] {
        if (pcPage->currentWidget() == tsData)
            FillData();
    });
    sptTables->setStretchFactor(0, 2);
    sptTables->setStretchFactor(1, 3);
    edtTableText = new QLineEdit(this);
    edtTableText->setObjectName(QStringLiteral("edtTableText"));
    edtTableText->hide();
    edtValue = new QLineEdit(this);
    edtValue->setObjectName(QStringLiteral("edtValue"));
    edtValue->hide();
    // Characters that the query data cannot hold go while typing.
    connect(edtValue, &QLineEdit::textChanged, this, [this] {
        static const TCharSet refused(
            {{'(', ')'}, {',', ','}, {';', ';'}, {'=', '='}, {'?', '?'}, {'[', '['}, {']', ']'}});
        FilterEditText(refused, edtValue, 1, 0, false, CodePageDefault);
    });
    auto *buttons = new QHBoxLayout;
    btnProcedures = new QPushButton(QStringLiteral("&Procedures"), pnlMain);
    btnProcedures->setObjectName(QStringLiteral("btnProcedures"));
    connect(btnProcedures, &QPushButton::clicked, this, [this] {
        // The calls of the receiver this data belongs to, "Local query data".
        TfrmQueryCall calls(FFlowList, this);
        // Centres the window over this one: its new top left corner is this window's centre less
        // half of its own size. With a centre of (800, 500) and a rect centre of (300, 200) it
        // moves to (500, 300).
        calls.move(geometry().center() - calls.rect().center());
        calls.Execute(QueryDataReceiver);
    });
    buttons->addWidget(btnProcedures);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    TRQGridFrame *t = rqgTables;
    t->SetColCount(2);
    t->SetCaptions({QStringLiteral("Table"), QStringLiteral("Description")});
    t->SetElastic(tcDescription, 1);
    t->SetControl(tcName, edtTableText);
    t->SetControl(tcDescription, edtTableText);
    t->SetEmptyEnding(!FTablesReadOnly);
    t->SetButtonsMode(FTablesReadOnly ? gbmNone : gbmOpen);
    // The blank row at the end has no table object. Only its name can be edited, because a new
    // table comes into being through its name; the description opens once the table exists.
    t->SetOnEditQuery([this](TRQGridFrame *Sender, int ACol, int ARow, bool &CanEdit) {
        auto *table = dynamic_cast<TQueryDataTable *>(Sender->RQObjects(ARow));
        CanEdit = !FTablesReadOnly && (table ? !table->IsDeleted() : ACol == tcName);
    });
    t->OnEditChecked = [this](TRQGridFrame *, int ACol, int ARow, const QString &OldVal,
                              const QString &NewVal,
                              TValueState) { TableEditLeft(ACol, ARow, OldVal, NewVal); };
    t->OnValueCheck = [this](TRQGridFrame *, int ACol, int ARow, TValueState &State) {
        State = TableCellError(ACol, ARow).isEmpty() ? vsNormal : vsInvalid;
    };
    t->OnCellHint = [this](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Info) {
        Info.HintStr = TableCellError(ACol, ARow);
    };
    // Adding opens the name editor on the blank last row and answers aaNone, so the grid adds no
    // row itself. The table object is made later by TableEditLeft, when a name has been entered.
    t->SetOnAdd([this](TRQGridFrame *Sender, int, bool Query, TAddAction &Action) {
        Action = aaNone;
        if (FTablesReadOnly)
            return;
        if (Query) {
            Action = aaAdd;
            return;
        }
        Sender->Edit(tcName, Sender->RowCount() - 1);
    });
    t->SetOnDel([this](TRQGridFrame *, int ARow, bool Query, TDelAction &Action) {
        int action = daNone;
        DeleteTable(ARow, Query, action);
        Action = TDelAction(action);
    });
    // Both views depend on CurrentTable, so they are refilled together. DataColumn would otherwise
    // map columns by the previous table's labels.
    t->OnSelChanged = [this](TRQGridFrame *) {
        FillData();
        FillLabels();
    };

    TRQGridFrame *d = rqgData;
    d->SetEmptyEnding(!FDataReadOnly);
    d->SetButtonsMode(FDataReadOnly ? gbmNone : gbmClosed);
    // A row without an object is the blank one at the end and may be edited; DataEditLeft then
    // creates its data. Rows marked deleted, or belonging to a deleted table, are only shown.
    d->SetOnEditQuery([this](TRQGridFrame *Sender, int, int ARow, bool &CanEdit) {
        auto *row = dynamic_cast<TQueryData *>(Sender->RQObjects(ARow));
        TQueryDataTable *table = CurrentTable();
        CanEdit = !FDataReadOnly && table && !table->IsDeleted() && (!row || !row->IsDeleted());
    });
    d->OnEditChecked = [this](TRQGridFrame *, int ACol, int ARow, const QString &, const QString &NewVal,
                              TValueState) { DataEditLeft(ACol, ARow, NewVal); };
    d->OnValueCheck = [this](TRQGridFrame *, int ACol, int ARow, TValueState &State) {
        State = DataCellError(ACol, ARow).isEmpty() ? vsNormal : vsInvalid;
    };
    d->OnCellHint = [this](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Info) {
        Info.HintStr = DataCellError(ACol, ARow);
    };
    // A stored row is just marked, so that its delete can be saved. A new row has nothing to
    // delete on the server: it is taken out of the row catalogue here, and daFree leaves the
    // object to the grid. While Query is set nothing may be changed, as the grid is only asking.
    d->SetOnDel([this](TRQGridFrame *Sender, int ARow, bool Query, TDelAction &Action) {
        auto *row = dynamic_cast<TQueryData *>(Sender->RQObjects(ARow));
        Action = daNone;
        if (!row || FDataReadOnly)
            return;
        if (!row->IsNew()) {
            Action = daMark;
            return;
        }
        Action = daFree;
        if (!Query)
            FFlowList->GetQueryData().ExtractByIndex(FFlowList->GetQueryData().IndexOfObject(row));
    });
    resize(900, 520);

    // A failed load is reported and the window still opens. The fill methods ask
    // HasQueryDataTables first, so they cope with tables that did not arrive.
    try {
        FFlowList->GetQueryData(); // the tables first, then their rows
    } catch (const ERQException &e) {
        ShowInfo(e.Message());
    }
    FillTables();
    // Fitted to captions and texts; the widths kept from an earlier window come back when it shows.
    rqgTables->FitColumns(true, true);
    for (TQueryKeyHdrFrame *f : {qpfIn, qpfOut})
        f->Grid->FitColumns(true, true);
}

TQueryDataForm::~TQueryDataForm() = default;

// Accepted also covers an OK with nothing to save and a failed save that the user chose to ignore,
// as done closes the window in both cases.
bool TQueryDataForm::Execute(TDialogFlowList *FlowList, QWidget *Owner)
{
    TQueryDataForm form(FlowList, Owner);
    return form.exec() == QDialog::Accepted;
}

// Gives nullptr when no row is current or the current one is the blank last row, so callers must
// check.
TQueryDataTable *TQueryDataForm::CurrentTable() const
{
    return dynamic_cast<TQueryDataTable *>(rqgTables->RQObject());
}

void TQueryDataForm::FillTables()
{
    rqgTables->BeginUpdate();
    rqgTables->Clear();
    if (FFlowList->HasQueryDataTables()) {
        TQueryDataTableList &tables = FFlowList->GetQueryDataTables();
        for (int i = 0; i < tables.Count(); ++i) {
            TQueryDataTable *table = tables.GetItem(i);
            const int row = rqgTables->AddRow(table);
            rqgTables->SetCells(tcName, row, table->GuiName());
            rqgTables->SetCells(tcDescription, row, table->Description());
        }
    }
    rqgTables->EndUpdate(true);
    FillData();
    FillLabels();
}

// A deleted table still shows its labels, but read-only. With no current table both frames are
// emptied, and done relies on that to release their table pointers.
void TQueryDataForm::FillLabels()
{
    TQueryDataTable *table = CurrentTable();
    const bool readOnly = !table || table->IsDeleted() || FDataReadOnly || FTablesReadOnly;
    qpfIn->SetTable(table, 1);
    qpfOut->SetTable(table, 2);
    qpfIn->SetReadOnly(readOnly);
    qpfOut->SetReadOnly(readOnly);
}

// Maps a grid column back to a label position through the two lists that FillData builds. With
// inputs labelled at 1 and 3 and an output at 2, the lists are {1, 3} and {2}: column 1 gives
// input 3, column 2 gives output 2, and column 3 gives false. Input columns come first, so their
// count is the offset of the output columns.
bool TQueryDataForm::DataColumn(int Col, int &Direction, int &Position) const
{
    if (Col >= 0 && Col < FInPositions.size()) {
        Direction = 1;
        Position = FInPositions.at(Col);
        return true;
    }
    if (Col >= FInPositions.size() && Col < FInPositions.size() + FOutPositions.size()) {
        Direction = 2;
        Position = FOutPositions.at(Col - FInPositions.size());
        return true;
    }
    return false;
}

// Rebuilds columns and rows for the current table. Only labelled positions get a column, inputs
// before outputs, and the position lists must be filled before the rows are read, since DataColumn
// looks them up.
void TQueryDataForm::FillData()
{
    TQueryDataTable *table = CurrentTable();
    FInPositions.clear();
    FOutPositions.clear();
    QStringList captions;
    const QStringList in = table ? table->GetHeader(1) : QStringList();
    const QStringList out = table ? table->GetHeader(2) : QStringList();
    for (int i = 0; i < in.size(); ++i)
        if (!in.at(i).isEmpty()) {
            // Stores the position, counted from 1, and not the column, because unlabelled
            // positions are skipped.
            FInPositions << i + 1;
            captions << in.at(i);
        }
    for (int i = 0; i < out.size(); ++i)
        if (!out.at(i).isEmpty()) {
            FOutPositions << i + 1;
            captions << out.at(i);
        }
    const bool labelled = !captions.isEmpty();
    // A table without labels shows the note in place of the grid. With no table at all the grid
    // stays visible but empty, as the note speaks of a table.
    pnlNote->setVisible(table && !labelled);
    rqgData->setVisible(!table || labelled);
    rqgData->BeginUpdate();
    rqgData->Clear();
    // The grid keeps one column with an empty caption when there are no labels. DataColumn answers
    // false for it, so nothing can be stored through it.
    rqgData->SetColCount(std::max<int>(1, int(captions.size())));
    rqgData->SetCaptions(labelled ? captions : QStringList({QString()}));
    rqgData->ClearSuperCaptions();
    if (!FInPositions.isEmpty())
        rqgData->AddSuperCaption(QStringLiteral("Input data"), 0, int(FInPositions.size()));
    if (!FOutPositions.isEmpty())
        rqgData->AddSuperCaption(QStringLiteral("Output data"), int(FInPositions.size()),
                                 int(FOutPositions.size()));
    // The number of columns has just changed with the labels, so the editor is assigned to each
    // column again.
    for (int c = 0; c < rqgData->ColCount(); ++c)
        rqgData->SetControl(c, edtValue);
    if (table && labelled)
        for (TQueryData *data : table->Rows()) {
            QStringList texts;
            texts.reserve(captions.size());
            for (int c = 0; c < captions.size(); ++c) {
                int direction = 0, position = 0;
                DataColumn(c, direction, position);
                texts.append(data->Get(direction, position));
            }
            rqgData->AddRow(data, texts);
        }
    rqgData->EndUpdate(true);
    rqgData->FitColumns(true, true);
}

// Gives the reason why a table's name is invalid, or an empty string; OnValueCheck and OnCellHint
// both use it, so mark and hint agree. The stored name is tested, not the cell text. Names are
// compared without regard to case, so "Rates" and "RATES" clash and both rows are marked. Tables
// marked deleted are left out, which frees their names.
QString TQueryDataForm::TableCellError(int Col, int Row) const
{
    auto *table = dynamic_cast<TQueryDataTable *>(rqgTables->RQObjects(Row));
    if (!table || table->IsDeleted() || Col != tcName)
        return QString();
    QString error;
    if (!table->CheckGuiName(table->GuiName(), error))
        return error;
    if (FFlowList->HasQueryDataTables()) {
        TQueryDataTableList &tables = FFlowList->GetQueryDataTables();
        for (int i = 0; i < tables.Count(); ++i) {
            TQueryDataTable *other = tables.GetItem(i);
            if (other != table && !other->IsDeleted() &&
                other->GuiName().compare(table->GuiName(), Qt::CaseInsensitive) == 0)
                return QStringLiteral("ID %1 already exists!").arg(table->GuiName());
        }
    }
    return QString();
}

// Tests the value held by the row object. The blank row, deleted rows and columns without a label
// have no error.
QString TQueryDataForm::DataCellError(int Col, int Row) const
{
    auto *data = dynamic_cast<TQueryData *>(rqgData->RQObjects(Row));
    int direction = 0, position = 0;
    if (!data || data->IsDeleted() || !DataColumn(Col, direction, position))
        return QString();
    QString error;
    return data->CheckValue(data->Get(direction, position), error) ? QString() : error;
}

void TQueryDataForm::TableEditLeft(int Col, int Row, const QString &OldVal, const QString &NewVal)
{
    auto *table = dynamic_cast<TQueryDataTable *>(rqgTables->RQObjects(Row));
    // A name or description its rule refuses: OK edits it again, Cancel puts the old text back.
    QString error;
    // CheckGuiName needs an object, and on the blank row there is none yet, so a temporary table
    // answers for both cases. The name is trimmed here just as it is when stored below.
    const bool valid = Col == tcName ? TQueryDataTable().CheckGuiName(NewVal.trimmed(), error)
                                     : TQueryDataTable::ValidValue(NewVal, error);
    if (!valid && (table || Col == tcName)) {
        if (AskOkCancel(error))
            rqgTables->Edit(Col, Row);
        else
            rqgTables->SetCells(Col, Row, OldVal);
        return;
    }
    const bool created = !table;
    if (created) {
        if (Col != tcName || NewVal.trimmed().isEmpty())
            return;
        // The table joins the catalogue and is marked new before the grid row points to it. From
        // then on CurrentTable finds it, and DeleteTable can tell that it was never stored.
        table = new TQueryDataTable(&FFlowList->GetQueryDataTables());
        FFlowList->GetQueryDataTables().Add(table);
        table->SetNew();
        rqgTables->SetRQObjects(Row, table);
    }
    if (Col == tcName)
        table->SetGuiName(NewVal.trimmed());
    else
        table->SetDescription(NewVal);
    table->SetChanged();
    FillData();
    // A table made on the blank row is the current one without a change of selection: its labels too.
    if (created)
        FillLabels();
}

// Writes one cell into its row object and creates that object on the first value typed into the
// blank row; leaving the blank row empty creates nothing. The value is stored even when CheckValue
// would refuse it, and DataCellError then marks the cell.
void TQueryDataForm::DataEditLeft(int Col, int Row, const QString &NewVal)
{
    TQueryDataTable *table = CurrentTable();
    int direction = 0, position = 0;
    if (!table || !DataColumn(Col, direction, position))
        return;
    auto *data = dynamic_cast<TQueryData *>(rqgData->RQObjects(Row));
    if (!data) {
        if (NewVal.isEmpty())
            return;
        data = new TQueryData(table); // joins the table's rows and the row catalogue
        data->SetNew();
        rqgData->SetRQObjects(Row, data);
    }
    data->Put(direction, position, NewVal);
    bool empty = true;
    // Stops at the first filled cell. Only shown columns are looked at, those of the labelled
    // positions.
    for (int c = 0; c < rqgData->ColCount() && empty; ++c)
        empty = rqgData->Cells(c, Row).isEmpty();
    if (!empty)
        return;
    // A row left without any value: a new one goes away, a stored one is marked deleted.
    if (data->IsNew()) {
        // The grid row goes first so that the grid does not point to a destroyed object. The data
        // is then taken out of the catalogue and deleted here, unlike in the grid's own delete,
        // where daFree hands it over.
        rqgData->DelRow(Row);
        TQueryDataList &rows = FFlowList->GetQueryData();
        delete rows.ExtractByIndex(rows.IndexOfObject(data));
    } else {
        data->SetDeleted();
        rqgData->InvalidateRow(Row);
    }
}

// Serves both calls of the grid: with Query it only reports what a delete would do, and without it
// the delete is prepared and the grid then carries out Action. New tables are freed, stored ones
// marked; a table already deleted answers daNone.
void TQueryDataForm::DeleteTable(int Row, bool Query, int &Action)
{
    auto *table = dynamic_cast<TQueryDataTable *>(rqgTables->RQObjects(Row));
    Action = daNone;
    if (!table || FTablesReadOnly || table->IsDeleted())
        return;
    Action = table->IsNew() ? daFree : daMark;
    if (Query)
        return;
    // Rows already marked deleted do not count, so a table with only such rows goes without a
    // question.
    const bool hasRows = std::any_of(table->Rows().cbegin(), table->Rows().cend(),
                                     [](const TQueryData *Data) { return !Data->IsDeleted(); });
    if (hasRows &&
        !AskOkCancel(QStringLiteral("Deleting the table will delete all associated query data. OK?"))) {
        Action = daNone;
        return;
    }
    if (table->IsNew()) {
        // Never stored: it leaves the catalogue with its rows, and the grid frees it.
        table->FreeRows();
        TQueryDataTableList &tables = FFlowList->GetQueryDataTables();
        if (const int index = tables.IndexOfObject(table); index >= 0)
            tables.ExtractByIndex(index);
        // The label frames and the data grid still refer to this table and its rows. They are
        // emptied here, before the grid frees the table on return.
        qpfIn->SetTable(nullptr, 1);
        qpfOut->SetTable(nullptr, 2);
        rqgData->Clear();
    }
    // A stored table is marked deleted by the grid, its rows with it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            FillData();
            FillLabels();
        },
        Qt::QueuedConnection);
}

// The Has checks come first so that a catalogue that is not there is not asked for. Changed rows
// count even when the tables themselves are unchanged.
bool TQueryDataForm::HasChanges() const
{
    return (FFlowList->HasQueryDataTables() && !FFlowList->GetQueryDataTables().IsSaved()) ||
           (FFlowList->HasQueryData() && !FFlowList->GetQueryData().IsSaved());
}

// Gives true when everything was saved or no tables are there. On failure the result is false and
// Ignored tells done what to do: false keeps the window open, true closes it without the changes.
bool TQueryDataForm::SaveAll(bool &Ignored)
{
    Ignored = false;
    if (!FFlowList->HasQueryDataTables())
        return true;
    TQueryDataTableList &tables = FFlowList->GetQueryDataTables();
    try {
        std::unique_ptr<IBatchCallList> batch = NewBatchCallList();
        // Thrown inside the try block on purpose: a missing connection ends in the same error box
        // as a failed save, with the same choice of OK or Ignore.
        if (!batch)
            throw ERQException(QStringLiteral("TQueryDataForm"), QStringLiteral("SaveAll"),
                               QStringLiteral("No connection to the application server"));
        // Every table with its rows (a new table's rows follow once it has its id; a deleted table's rows
        // leave the row catalogue when its delete succeeded).
        batch->SetFailureRaisedByCaller(true);
        for (int i = 0; i < tables.Count(); ++i)
            tables.GetItem(i)->BatchSaveToDB(batch.get());
        const int code = batch->Execute(bmBundle, true);
        RaiseFailedCall(*batch, code, QStringLiteral("TQueryDataForm"), QStringLiteral("SaveAll"), nullptr);
        return true;
    } catch (const ERQException &e) {
        const QMessageBox::StandardButton answer =
            RunMessageBox(QMessageBox::Critical,
                          QStringLiteral("The change could not be saved because: %1").arg(e.Message()),
                          QMessageBox::Ok | QMessageBox::Ignore, QMessageBox::Ok);
        Ignored = answer == QMessageBox::Ignore;
    }
    return false;
}

// The data object is made on the first call and reused later. It must exist before the base method
// runs, so that the base works on this window's own type.
TFormData *TQueryDataForm::GetFormData()
{
    if (!FormData())
        NewFormData(new TQueryDataFormData);
    TFormData *d = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TQueryDataFormData *>(d)) {
        my->Widths = {rqgTables->ColWidth(tcName), rqgTables->ColWidth(tcDescription)};
        my->Panes = sptTables->sizes();
    }
    return d;
}

// Widths and panes are each applied only when they hold two values, so data that was never filled
// leaves the current layout alone.
void TQueryDataForm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    auto *my = dynamic_cast<TQueryDataFormData *>(Data);
    if (!my)
        return;
    if (my->Widths.size() == 2) {
        rqgTables->SetColWidth(tcName, my->Widths.at(0));
        rqgTables->SetColWidth(tcDescription, my->Widths.at(1));
    }
    if (my->Panes.size() == 2)
        sptTables->setSizes(my->Panes);
}

// All ways of closing the dialog pass through here. Returning early skips the base method and so
// keeps the window open after a failed save. Any result other than Accepted drops changes without
// asking.
void TQueryDataForm::done(int Result)
{
    if (Result == QDialog::Accepted && HasChanges()) {
        bool ignored = false;
        if (!SaveAll(ignored) && !ignored)
            return;
    }
    // The catalogues are read again next time: what was not saved is dropped with them.
    rqgTables->Clear();
    rqgData->Clear();
    // No label row keeps a table that is dropped now.
    FillLabels();
    FFlowList->DropQueryDataTables();
    TStandardForm::done(Result);
}
