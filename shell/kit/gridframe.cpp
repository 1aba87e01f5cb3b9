/*
 * Keeps a table of objects and cell texts, its view and a current cell in step, and reports what
 * happens through optional callbacks. Rows count the header, so a model row is the frame's row
 * minus FixedRows(). FCurCol and FCurRow are the frame's own record of the current cell:
 * ApplyCurrentToGrid pushes it to the view, GridCurrentChanged takes the user's moves back.
 * FSyncing mutes the selection handlers during the frame's own changes. FUpdate counts nested
 * BeginUpdate calls; the outermost EndUpdate sorts, filters and settles the current row. An empty
 * frame keeps one placeholder row, flagged by FEmpty.
 */
#include "gridframe.h"

#include "accessiblegrid.h"
#include "exceptions.h"
#include "gridheader.h"
#include "messagedialogs.h"
#include "rqobject.h"

#include "base/gui/controlhelpers.h"
#include "shell/core/colour.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr int kDefaultColCount = 5;
constexpr int kDefaultColWidth = 64;
constexpr int kDefaultRowHeight = 17;

} // namespace

// --- TColumnProp --------------------------------------------------------------------------------------

void TColumnProp::SetEditor(QWidget *Value)
{
    // An editor and the no-edit flag exclude each other. Giving an editor lifts the flag, but
    // taking the editor away with null does not set it.
    FEditor = Value;
    if (Value)
        FNoEdit = false;
}

void TColumnProp::SetNoEdit(bool Value)
{
    // Forbidding editing forgets the editor, and allowing it again does not bring the editor back:
    // SetEditor has to be called anew.
    FNoEdit = Value;
    if (Value)
        FEditor = nullptr;
}

void TColumnProp::AddCheckBox(const QString &TrueString, const QString &FalseString, bool Radio,
                              TMixModeCheckEvent OnEditorCheck)
{
    if (!FCheckBox)
        FCheckBox = std::make_unique<TBoolCtrl>();
    // The texts stand in the order false, true, unknown. A control that already exists is reused,
    // so a second call replaces its texts, its radio flag and its callback.
    FCheckBox->S = {FalseString, TrueString, QString()};
    FCheckBox->Radio = Radio;
    FCheckBox->OnMixCheck = std::move(OnEditorCheck);
}

void TColumnProp::AddCheckBox(const QString &TrueString, const QString &FalseString,
                              const QString &UnknownString, TMixModeCheckEvent OnEditorCheck)
{
    if (!FCheckBox)
        FCheckBox = std::make_unique<TBoolCtrl>();
    // The form with a text for the unknown state turns the radio look off, also when an earlier
    // call had turned it on.
    FCheckBox->S = {FalseString, TrueString, UnknownString};
    FCheckBox->Radio = false;
    FCheckBox->OnMixCheck = std::move(OnEditorCheck);
}

void TColumnProp::DelCheckBox()
{
    FCheckBox.reset();
}

// --- Construction -------------------------------------------------------------------------------------

TRQGridFrame::TRQGridFrame(QWidget *AOwner) : QFrame(AOwner), FCollator(QLocale())
{
    // The cell and caption colours are system colours read from the palette, in every program.
    InstallPaletteColorResolver();
    setObjectName(QStringLiteral("RQGridFrame"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    FModel = new TRQGridModel(this);
    FGrid = new TAccessibleGrid(this);
    FGrid->setObjectName(QStringLiteral("Grid"));
    FGrid->setModel(FModel);
    FGrid->SetFixedRows(1);
    FGrid->SetFixedCols(0);
    FGrid->SetEditing(false);
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->setShowGrid(false);
    FGrid->setWordWrap(false);
    FGrid->setTextElideMode(Qt::ElideRight);
    FGrid->setCornerButtonEnabled(false);
    FGrid->setSortingEnabled(false);

    QHeaderView *vh = FGrid->verticalHeader();
    vh->setMinimumSectionSize(1);
    vh->setSectionResizeMode(QHeaderView::Fixed);
    // A row is at least 17 high but grows with the font: a font height of 14 gives 17, one of 22
    // gives 22.
    vh->setDefaultSectionSize(std::max(kDefaultRowHeight, FGrid->fontMetrics().height()));

    // The frame draws the header cells too.
    FGrid->setHorizontalHeader(new TRQGridHeader(this, FGrid));
    // Fetched after setHorizontalHeader, because the grid drops its former header there and the
    // settings below must reach the new one.
    QHeaderView *hh = FGrid->horizontalHeader();
    hh->setMinimumSectionSize(0);
    hh->setDefaultSectionSize(kDefaultColWidth);
    hh->setSectionResizeMode(QHeaderView::Interactive);
    hh->setSectionsClickable(false);
    hh->setHighlightSections(false);
    hh->setStretchLastSection(false);
    hh->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A double click on a column border fits the column by the frame's rules.
    disconnect(hh, SIGNAL(sectionHandleDoubleClicked(int)), FGrid, SLOT(resizeColumnToContents(int)));
    hh->viewport()->installEventFilter(this);
    FGrid->viewport()->installEventFilter(this);

    // The grid with room at its sides (a row-move frame goes there).
    FGridRow = new QHBoxLayout();
    FGridRow->setContentsMargins(0, 0, 0, 0);
    FGridRow->setSpacing(0);
    FGridRow->addWidget(FGrid, 1);
    layout->addLayout(FGridRow, 1);
    auto *bottom = new QWidget(this);
    FBottomLayout = new QVBoxLayout(bottom);
    FBottomLayout->setContentsMargins(0, 0, 0, 0);
    FBottomLayout->setSpacing(0);
    layout->addWidget(bottom, 0);

    // The model is filled before the connections below are made, so none of the frame's handlers
    // runs for this first filling. The column properties and both width lists start with one entry
    // for each of the same five columns.
    FModel->SetColCount(kDefaultColCount);
    FModel->InsertRows(0, 1); // the placeholder row of an empty frame
    FColProps.resize(kDefaultColCount);
    FWidths.assign(kDefaultColCount, kDefaultColWidth);
    FOldWidth = FWidths;
    ApplyWidths();

    // The selection model is the one setModel created. Setting another model on the grid would
    // bring another selection model, and these connections would not follow.
    connect(FGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current, const QModelIndex &) { GridCurrentChanged(current); });
    // A range can grow or shrink while the current cell stays where it is, so the selection is
    // watched as well as the current cell.
    connect(FGrid->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!FSyncing && FUpdate == 0)
            SelectionChanged();
    });
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] { ModelWasReset(); });
    connect(hh, &QHeaderView::sectionResized, this, [this](int logical, int oldSize, int newSize) {
        SectionResizedByUser(logical, oldSize, newSize);
    });
    connect(hh, &QHeaderView::sectionMoved, this, [this](int logical, int oldVisual, int newVisual) {
        SectionMovedByUser(logical, oldVisual, newVisual);
    });
    connect(FGrid->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { ScrollChanged(); });
    connect(FGrid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { ScrollChanged(); });

    FGrid->OnGetAccRole = [this](TAccessibleGrid *, int c, int r, int &role) { GridGetAccRole(c, r, role); };
    FGrid->OnGetAccState = [this](TAccessibleGrid *, int c, int r, unsigned &state) {
        GridGetAccState(c, r, state);
    };
    InitEditAndLook();
    InitFind();

    ApplyCurrentToGrid();
    // The starting selection is noted so that the first SelectionChanged has something true to
    // compare with.
    FOldSel = Selection();
}

TRQGridFrame::~TRQGridFrame()
{
    // Listeners hear of the end while the grid, the model and the rows can still be read.
    emit Destroying();
    // The grid goes first, while the frame is whole: nothing of it may call back into a half-destroyed frame.
    // The editor, grid and splitter watcher goes before anything it watches.
    DoneEditAndLook();
    // These callbacks hold a pointer to the frame, so they are dropped before the grid is deleted,
    // like the filters and connections below.
    FGrid->OnGetAccRole = nullptr;
    FGrid->OnGetAccState = nullptr;
    FGrid->horizontalHeader()->viewport()->removeEventFilter(this);
    FGrid->viewport()->removeEventFilter(this);
    removeEventFilter(this); // watched while an editor was open
    disconnect(FGrid->selectionModel(), nullptr, this, nullptr);
    disconnect(FGrid->horizontalHeader(), nullptr, this, nullptr);
    disconnect(FGrid->horizontalScrollBar(), nullptr, this, nullptr);
    disconnect(FGrid->verticalScrollBar(), nullptr, this, nullptr);
    disconnect(FModel, nullptr, this, nullptr);
    delete FGrid;
    // With FGrid null, eventFilter hands any late event straight to the base class instead of
    // touching the deleted grid.
    FGrid = nullptr;
}

// --- Rows and objects ---------------------------------------------------------------------------------

int TRQGridFrame::AddRow(TRQObject *AnObject, bool Select)
{
    // Outside an update block the sort mark goes, since the row lands at the end whatever its
    // text. Inside one the mark stays, and the outermost EndUpdate decides about sorting again.
    if (FUpdate == 0)
        ClearSortMark();
    NoteSortDirty();
    // Asked before the model grows. With one header row and three data rows, the last of them
    // blank, AppendRow makes RowCount 5 and the object goes to row 3, leaving row 4 as the new
    // blank one. Without a blank row it goes to row 4. In an empty frame nothing is appended and
    // it takes row 1.
    const bool blank = HasBlankRow();
    if (blank || !FEmpty) {
        FSyncing = true;
        FModel->AppendRow();
        FSyncing = false;
    }
    // The new object takes the blank row (with what was typed into it) or the placeholder row; a
    // new blank row follows.
    const int target = blank ? RowCount() - 2 : RowCount() - 1;
    FModel->SetObj(target - FixedRows(), AnObject);
    FEmpty = false;
    if (Select && FUpdate == 0)
        SelectRow(target);
    return target;
}

int TRQGridFrame::AddRowWithTexts(TRQObject *AnObject, const QString *Texts, qsizetype Count, bool Select)
{
    int row;
    if (HasBlankRow() || FEmpty) {
        // The blank or the placeholder row takes the object.
        row = AddRow(AnObject, false);
        // AddRow was told not to select, so the row is selected further down, once its texts are
        // in, and OnSelChanged finds it filled.
        SetRowCells(row, Texts, Count);
    } else {
        if (FUpdate == 0)
            ClearSortMark();
        NoteSortDirty();
        FSyncing = true;
        // Object and texts go in together here, and with no blank row behind it the new row is
        // simply the last.
        FModel->AppendRow(AnObject, Texts, Count);
        FSyncing = false;
        row = RowCount() - 1;
    }
    if (Select && FUpdate == 0)
        SelectRow(row);
    return row;
}

void TRQGridFrame::SetRowCells(int ARow, const QString *Texts, qsizetype Count)
{
    // Row 0 is the header: its texts are the captions, which have no part in sorting or widening.
    if (ARow == 0) {
        for (qsizetype c = 0; c < Count; ++c)
            FModel->SetCaption(static_cast<int>(c), Texts[c]);
        return;
    }
    // Set by the model when the text in FSortColumn changed. Writing to other columns leaves the
    // sort mark standing.
    bool sortColChanged = false;
    if (!FModel->SetRowCells(ARow - FixedRows(), Texts, Count, FSortColumn, &sortColChanged))
        return;
    if (sortColChanged)
        SortColumnTextChanged();
    // A row the window fills in from elsewhere (a details panel beside the grid) is whole at once, as an
    // edited one is.
    if (FUpdate == 0 && isVisible())
        WidenColumnsToRow(ARow);
}

void TRQGridFrame::InsertRow(TRQObject *AnObject, int &ARow, bool Select)
{
    // ARow goes in as a wish and comes out as the row really used. A value above the data rows
    // means the current row, and one past the end means the end. With RowCount 5 and a blank row
    // 4, a wish of 9 becomes 5 and then 4, so the blank row moves down to 5.
    if (ARow < FixedRows())
        ARow = Row();
    if (ARow > RowCount())
        ARow = RowCount();
    const bool blank = HasBlankRow();
    // The blank last row stays last.
    if (blank && ARow > RowCount() - 1)
        ARow = RowCount() - 1;
    if (FUpdate == 0)
        ClearSortMark();
    NoteSortDirty();
    if (blank || !FEmpty) {
        FSyncing = true;
        FModel->InsertRows(ARow - FixedRows(), 1);
        FSyncing = false;
        // The places kept for hidden rows and the current row both move down with the rows below
        // the new one. A current row 3 becomes 4 when something is inserted at 3, so it stays on
        // the same contents.
        ShiftHiddenPlaces(ARow - FixedRows(), 1);
        if (FCurRow >= ARow)
            ++FCurRow;
    } else {
        // The placeholder row of an empty frame takes the object.
        ARow = FixedRows();
        FModel->ClearRow(0);
    }
    SetRQObjects(ARow, AnObject);
    FEmpty = false;
    ApplyCurrentToGrid();
    if (Select && FUpdate == 0)
        SelectRow(ARow);
}

int TRQGridFrame::InsertRQObject(TRQObject *AnObject, int ARow, bool Select)
{
    // InsertRow corrects this copy of ARow, which is why the returned row can differ from the one
    // asked for.
    InsertRow(AnObject, ARow, Select);
    return ARow;
}

TRQObject *TRQGridFrame::DelRow(int ARow)
{
    // A row above the data rows means the current one. The result is null when nothing was
    // deleted, but also when the deleted row held no object.
    if (ARow < FixedRows())
        ARow = Row();
    if (ARow < FixedRows() || ARow >= RowCount() || FEmpty)
        return nullptr;
    // The blank row (no object, nothing typed) is not a row to delete, wherever it stands; a row with an
    // object always is, and so is the row an Insert opened.
    if (HasBlankRow() && !RQObjects(ARow) && RowIsBlank(ARow) && ARow != NewRow())
        return nullptr;
    // The row being edited goes: its editor goes with it, never ending on the row that takes its place.
    if (ARow == Row())
        HideEditor();
    // Read before the row goes, since afterwards ARow names the row that followed it.
    TRQObject *obj = RQObjects(ARow);
    const int dataRows = RowCount() - FixedRows();
    // The frame becomes empty when its last real row goes: either it is the sole data row, or the
    // one other data row is the blank one.
    if (dataRows == 1 || (HasBlankRow() && dataRows == 2))
        FEmpty = true;
    FSyncing = true;
    // The sole data row is cleared rather than removed, so the frame keeps its placeholder and
    // there is still a row to be current.
    if (dataRows > 1)
        FModel->RemoveRows(ARow - FixedRows(), 1);
    else
        FModel->ClearRow(ARow - FixedRows());
    FSyncing = false;
    ShiftHiddenPlaces(ARow - FixedRows(), -1);
    // When the current row is deleted its number can stay the same while another object moves
    // under it. SelectionChanged compares numbers and would not notice, so OnSelChanged is called
    // from here. With current row 5 and row 3 deleted, the current row becomes 4 and nothing is
    // reported, as the object is the same.
    const bool wasCurrent = FCurRow == ARow;
    if (FCurRow > ARow)
        --FCurRow;
    FCurRow = std::clamp(FCurRow, FixedRows(), RowCount() - 1);
    ApplyCurrentToGrid();
    FOldSel = Selection();
    InvalidateRow(ARow);
    if (wasCurrent && FUpdate == 0)
        DoSelect();
    RepaintSplitter();
    return obj;
}

int TRQGridFrame::DelObject(TRQObject *Obj)
{
    // Returns 1 for an object in a shown row, 2 for one in a row hidden by the filter, and 0 for
    // null or an object not found.
    const int row = RowOf(Obj);
    if (row >= FixedRows()) {
        DelRow(row);
        return 1;
    }
    if (!Obj)
        return 0;
    for (auto it = FHiddenRows.begin(); it != FHiddenRows.end(); ++it) {
        if (it->Obj == Obj) {
            // Erasing makes the iterator invalid, so the loop is left at once.
            FHiddenRows.erase(it);
            return 2;
        }
    }
    return 0;
}

void TRQGridFrame::Clear()
{
    // An editor left open would hand its text to whatever row stands under it once the rows are
    // gone, and the form filling its rows anew may already stand elsewhere: it goes with its rows
    // (and an Insert's row with them).
    FNewRowBefore = nullptr;
    HideEditor();
    FModel->BeginBulk();
    FCurRow = FixedRows();
    FHiddenRows.clear();
    // Going down to no rows first drops the contents of every row, the first included; the second
    // call brings a fresh placeholder row.
    FModel->SetRowCount(0);
    FModel->SetRowCount(1);
    FEmpty = true;
    FModel->EndBulk();
    // This has to wait for EndBulk, because ApplyCurrentToGrid does nothing while the model is in
    // bulk.
    ApplyCurrentToGrid();
    InvalidateBtns();
}

int TRQGridFrame::RowOf(const TRQObject *Obj) const
{
    // Null is answered with -1, so rows without an object are not found this way. Otherwise the
    // first match counts: index 2 in the model is row 3 under one header row.
    if (!Obj)
        return -1;
    const std::vector<TRQObject *> &objs = FModel->Objects();
    const auto it = std::find(objs.begin(), objs.end(), Obj);
    return it == objs.end() ? -1 : static_cast<int>(it - objs.begin()) + FixedRows();
}

int TRQGridFrame::OpenNewRow(const TRQObject *Before)
{
    // Closing an earlier opened row comes first, since it can move the rows, and the place of
    // Before is looked up after that.
    CloseNewRow();
    int row = RowOf(Before);
    if (row < FixedRows() || !HasBlankRow())
        return -1;
    InsertRow(nullptr, row);
    // Set after the insert, so that from here on NewRow can find the row directly above Before.
    FNewRowBefore = Before;
    return row;
}

int TRQGridFrame::NewRow() const
{
    if (!FNewRowBefore || !HasBlankRow())
        return -1;
    // The opened row is known by the object below it and not by a number, so it is still found
    // after rows above it came or went. With that object at row 6 the answer is 5. If an object
    // already stands there, or no data row lies above, the answer is -1.
    const int row = RowOf(FNewRowBefore) - 1;
    return row >= FixedRows() && !RQObjects(row) ? row : -1;
}

void TRQGridFrame::CloseNewRow()
{
    // The flag stops a nested call while HideEditor or DelRow is still at work below.
    if (FClosingNewRow)
        return;
    const int row = NewRow();
    if (row < FixedRows()) {
        FNewRowBefore = nullptr;
        return;
    }
    FClosingNewRow = true;
    // An editor still open on it goes first, without its value.
    if (FEditor && FEditOnNewRow)
        HideEditor();
    // FNewRowBefore must still be set here: DelRow refuses a blank row unless it is the one NewRow
    // names, and NewRow needs that pointer.
    DelRow(row);
    FNewRowBefore = nullptr;
    FClosingNewRow = false;
    // The counter and the row number let FocusCell see that a row went while it waited, and
    // correct its target.
    ++FNewRowsClosed;
    FClosedNewRow = row;
}

bool TRQGridFrame::TakesNewObject(int ARow) const
{
    // A new object can go to a row without one: the blank last row or the row an Insert opened. A
    // frame without a blank row takes none this way.
    if (ARow < FixedRows() || ARow >= RowCount() || RQObjects(ARow) || !HasBlankRow())
        return false;
    return ARow == RowCount() - 1 || ARow == NewRow();
}

bool TRQGridFrame::HoldsObject(const TRQObject *Obj) const
{
    // Rows hidden by the filter count too; RowOf alone looks at the model's rows and would miss
    // them.
    return Obj && (RowOf(Obj) >= 0 || std::any_of(FHiddenRows.begin(), FHiddenRows.end(),
                                                  [Obj](const TGridRow &row) { return row.Obj == Obj; }));
}

bool TRQGridFrame::RowIsBlank(int ARow) const
{
    if (ARow < FixedRows() || ARow >= RowCount())
        return false;
    return FModel->Row(ARow - FixedRows()).IsBlank();
}

bool TRQGridFrame::MoveRow(int FromIndex, int ToIndex)
{
    if (FromIndex == ToIndex || FromIndex < FixedRows() || ToIndex < FixedRows() || FromIndex >= RowCount() ||
        ToIndex >= RowCount())
        return false;
    // The blank row stays last: it is not moved, and nothing moves below it.
    if (HasBlankRow() && (FromIndex == RowCount() - 1 || ToIndex == RowCount() - 1))
        return false;
    NoteSortDirty();
    FSyncing = true;
    FModel->MoveRow(FromIndex - FixedRows(), ToIndex - FixedRows());
    FSyncing = false;
    // For the hidden rows' places a move is a removal followed by an insertion. The current row is
    // shifted below by the same rule: moving 2 to 5 turns a current row 4 into 3, and moving 5 to
    // 2 turns a current row 3 into 4.
    ShiftHiddenPlaces(FromIndex - FixedRows(), -1);
    ShiftHiddenPlaces(ToIndex - FixedRows(), 1);
    // The current row follows its contents.
    if (FCurRow == FromIndex)
        FCurRow = ToIndex;
    else if (FromIndex < ToIndex && FCurRow > FromIndex && FCurRow <= ToIndex)
        --FCurRow;
    else if (FromIndex > ToIndex && FCurRow >= ToIndex && FCurRow < FromIndex)
        ++FCurRow;
    ApplyCurrentToGrid();
    FOldSel = Selection();
    return true;
}

TRQObject *TRQGridFrame::RQObjects(int ARow) const
{
    // The header row, -1 and rows past the end give null, so callers can ask without checking the
    // range first.
    if (ARow < FixedRows() || ARow >= RowCount())
        return nullptr;
    return FModel->Obj(ARow - FixedRows());
}

void TRQGridFrame::SetRQObjects(int ARow, TRQObject *Obj)
{
    // Unlike the reading side, writing outside the data rows throws, so an object is not lost
    // without notice.
    if (ARow < FixedRows() || ARow >= RowCount()) {
        const QString cls = Obj ? Obj->ClassName() : QStringLiteral("nil");
        throw ERQException(QString::fromLatin1(metaObject()->className()), QStringLiteral("SetRQObjects"),
                           QStringLiteral("Can not put %1 in row %2 in grid %3. RowCount=%4")
                               .arg(cls, QString::number(ARow), objectName(), QString::number(RowCount())),
                           Obj);
    }
    // Putting the same object again changes nothing: the sort mark stays and no blank row is
    // added.
    if (FModel->Obj(ARow - FixedRows()) == Obj)
        return;
    // The row an Insert opened has its object: it waits no more.
    if (Obj && ARow == NewRow())
        FNewRowBefore = nullptr;
    // The blank row given an object (a form that makes its objects itself) becomes a row of its own: a
    // new blank row follows.
    const bool takesBlank = Obj && HasBlankRow() && ARow == RowCount() - 1;
    // takesBlank had to be worked out before this line, because with the object in it the last row
    // is no longer blank.
    FModel->SetObj(ARow - FixedRows(), Obj);
    if (takesBlank) {
        FSyncing = true;
        FModel->AppendRow();
        FSyncing = false;
        FEmpty = false;
    }
    NoteSortDirty();
    if (FUpdate == 0)
        ClearSortMark();
}

void TRQGridFrame::SetRQObject(TRQObject *Obj)
{
    SetRQObjects(Row(), Obj);
    // SetRQObjects keeps the mark inside an update block or when the object is the same; this
    // method clears it in those cases too.
    ClearSortMark();
}

QString TRQGridFrame::Cells(int ACol, int ARow) const
{
    if (ARow == 0)
        return FModel->Caption(ACol);
    return FModel->Cell(ACol, ARow - FixedRows());
}

void TRQGridFrame::SortColumnTextChanged()
{
    NoteSortDirty();
    if (FUpdate == 0)
        ClearSortMark();
}

void TRQGridFrame::SetCaptions(const QStringList &Texts)
{
    // Columns are added when there are more texts than columns but not taken away: three texts in
    // a frame of five columns change the first three captions.
    if (Texts.size() > ColCount())
        SetColCount(static_cast<int>(Texts.size()));
    for (int i = 0; i < Texts.size(); ++i)
        SetCaptions(i, Texts.at(i));
}

QStringList TRQGridFrame::GetCaptions() const
{
    QStringList r;
    for (int i = 0; i < ColCount(); ++i)
        r.append(Captions(i));
    return r;
}

void TRQGridFrame::SetRowCount(int Value)
{
    // At least one data row stays, so 0 is treated as FixedRows() + 1.
    Value = std::max(Value, FixedRows() + 1);
    if (Value == RowCount())
        return;
    // Growing makes the sort order doubtful. Shrinking past the current row closes its editor
    // first, while that row still exists.
    if (Value > RowCount())
        NoteSortDirty();
    else if (Row() >= Value)
        HideEditor();
    FSyncing = true;
    FModel->SetRowCount(Value - FixedRows());
    FSyncing = false;
    FCurRow = std::clamp(FCurRow, FixedRows(), RowCount() - 1);
    ApplyCurrentToGrid();
}

TGridRect TRQGridFrame::Selection() const
{
    TGridRect r{FCurCol, FCurRow, FCurCol, FCurRow};
    if (RowSelect()) {
        r.Left = FixedCols();
        r.Right = ColCount() - 1;
    }
    // The view's selection is read only when the view is up to date, not inside an update block or
    // during the frame's own changes; then the recorded current cell has to do. Several ranges
    // give one rectangle around them: cells in model rows 1 and 4 and columns 2 and 3 give rows 2
    // to 5, with unselected cells between them included.
    if (RangeSelect() && FUpdate == 0 && !FSyncing) {
        const QItemSelection sel = FGrid->selectionModel()->selection();
        if (!sel.isEmpty()) {
            int left = ColCount(), top = RowCount(), right = -1, bottom = -1;
            for (const QItemSelectionRange &range : sel) {
                left = std::min(left, range.left());
                right = std::max(right, range.right());
                top = std::min(top, range.top() + FixedRows());
                bottom = std::max(bottom, range.bottom() + FixedRows());
            }
            r = {left, top, right, bottom};
        }
    }
    return r;
}

// --- Update blocks ------------------------------------------------------------------------------------

void TRQGridFrame::BeginUpdate(bool HasValidObjects)
{
    // Only the outermost call records the current cell, the selection and the scroll position;
    // inner calls just count.
    if (FUpdate == 0) {
        StopKeyStrokeTimer();
        FGrid->horizontalHeader()->setUpdatesEnabled(false);
        FOldCell = TGridRect{FCurCol, FCurRow, FCurCol, FCurRow};
        FOldSel = Selection();
        // A caller whose objects may already be freed passes false, and then no object is touched.
        // EndUpdate goes by SelRow or by the old row number instead.
        TRQObject *cur = HasValidObjects ? RQObject() : nullptr;
        FOldObjPtr = cur;
        // The key name is copied now, because the object may be gone by the time the block ends.
        FOldObj = cur ? cur->DBName() : QString();
        FOldLeftScroll = FGrid->horizontalScrollBar()->value();
        FGrid->setUpdatesEnabled(false);
        FGrid->SetAccUpdating(true);
        FModel->BeginBulk();
    }
    ++FUpdate;
}

void TRQGridFrame::EndUpdate(bool ToTop, bool Refilter)
{
    // 0 is no data row and asks for nothing special, so the remembered object decides.
    EndUpdate(ToTop ? FixedRows() : 0, Refilter);
}

void TRQGridFrame::EndUpdate(int SelRow, bool Refilter)
{
    if (FUpdate == 0)
        return;
    if (FUpdate == 1) {
        // Sorting and filtering run while FUpdate is still 1, so their changes belong to the
        // block. Sort comes first and is left out when the rows are unsorted, when a sort is
        // already running, or when nothing is dirty and no ObjCompare is set.
        if (FSorted && !FInSort && (FSortDirty || ObjCompare))
            Sort(FSortColumn, FSortForward);
        if (Refilter && Filter())
            ApplyFilter();
    }
    if (--FUpdate > 0)
        return;

    FGrid->horizontalHeader()->setUpdatesEnabled(true);
    FGrid->SetAccUpdating(false);
    // FUpdate is already 0, so a model reset coming from EndBulk can bring the current cell back
    // into range. FSyncing keeps a selection change from being reported before the wanted row is
    // known.
    FSyncing = true;
    FModel->EndBulk();
    FSyncing = false;
    FCurRow = std::clamp(FCurRow, FixedRows(), RowCount() - 1);
    FCurCol = std::clamp(FCurCol, FixedCols(), ColCount() - 1);

    // This pointer may lead to a freed object, so below it is compared with others but never read
    // through.
    TRQObject *remembered = FOldObjPtr;
    FOldObjPtr = nullptr;
    if (FEmpty) {
        FCurRow = FixedRows();
        ApplyCurrentToGrid();
        FOldSel = Selection();
        if (remembered)
            DoSelect();
    } else {
        int row = -1;
        // A valid SelRow wins, then the remembered object. Failing both, -2 means the last row, -1
        // the first data row, and other values the old row number, brought into range: old row 7
        // with RowCount 6 gives row 5.
        if (SelRow >= FixedRows() && SelRow < RowCount()) {
            row = SelRow;
        } else {
            // The remembered object by its key name (the block may have read the objects anew; a
            // new object can even sit where the freed one was), else itself wherever the block moved it.
            if (!FOldObj.isEmpty()) {
                // The first row with the right key name but another object. It is used only if the
                // search does not meet the remembered object itself, which ends the loop.
                int first = -1;
                for (int r = FixedRows(); r < RowCount() && row < 0; ++r) {
                    const TRQObject *obj = RQObjects(r);
                    if (!obj || obj->DBName() != FOldObj)
                        continue;
                    if (obj == remembered)
                        row = r;
                    else if (first < 0)
                        first = r;
                }
                if (row < 0)
                    row = first;
            } else if (remembered) {
                row = RowOf(remembered);
            }
            if (row < 0) {
                if (SelRow == -2)
                    row = RowCount() - 1;
                else if (SelRow == -1)
                    row = FixedRows();
                else
                    row = FOldCell.Top;
            }
        }
        row = std::clamp(row, FixedRows(), RowCount() - 1);
        const int col = std::clamp(FOldCell.Left, FixedCols(), ColCount() - 1);
        if (col == FCurCol && row == FCurRow) {
            // GoToCell would report nothing: the block's end reports the selection here.
            ApplyCurrentToGrid();
            ShowCell(col, row);
            FOldSel = Selection();
            DoSelect();
        } else {
            GoToCell(col, row);
        }
    }
    // Showing the cell may have scrolled the grid sideways, so the old position is put back while
    // painting is still off.
    FGrid->horizontalScrollBar()->setValue(FOldLeftScroll);
    InvalidateBtns();
    FGrid->setUpdatesEnabled(true);
    FGrid->viewport()->update();
    // Cleared after the rows and the selection are settled, so the next block starts with a clean
    // state.
    FSortDirty = false;
    ResizeElasticColumns(-1);
    RepaintSplitter();
    // Last, since the column widths settled just before decide where the editor stands.
    PlaceEditor();
}

// --- Selection and navigation -------------------------------------------------------------------------

void TRQGridFrame::ApplyCurrentToGrid()
{
    // During a block the view lags behind the model; EndUpdate calls this again once they agree.
    if (FUpdate > 0 || FModel->InBulk())
        return;
    const QModelIndex idx = FModel->index(FCurRow - FixedRows(), FCurCol);
    if (!idx.isValid())
        return;
    QItemSelectionModel *sm = FGrid->selectionModel();
    // With range selection a matching current cell is enough to leave things alone, because
    // ClearAndSelect would shrink the user's range to one cell or row.
    if (sm->currentIndex() == idx && (RangeSelect() || sm->isSelected(idx)))
        return;
    // The old value is put back rather than false, since callers such as ModelWasReset have the
    // flag set and still need it.
    const bool old = FSyncing;
    FSyncing = true;
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
    if (RowSelect())
        flags |= QItemSelectionModel::Rows;
    sm->setCurrentIndex(idx, flags);
    FSyncing = old;
}

void TRQGridFrame::GridCurrentChanged(const QModelIndex &Current)
{
    if (FSyncing || FUpdate > 0 || !Current.isValid())
        return;
    int row = Current.row() + FixedRows();
    // Ending the edit can change row, which is passed by reference. When it does, the view stands
    // on the wrong row, and ApplyCurrentToGrid below moves it to the frame's.
    EndEditBeforeMove(Current.column(), row);
    const bool moved = row != Current.row() + FixedRows();
    FCurRow = std::clamp(row, FixedRows(), RowCount() - 1);
    FCurCol = Current.column();
    if (moved)
        ApplyCurrentToGrid();
    SelectionChanged();
}

void TRQGridFrame::SelectRow(int ARow)
{
    if (ARow == Row() || ARow < FixedRows())
        return;
    if (ARow >= RowCount())
        ARow = RowCount() - 1;
    // Checked again after the correction: with RowCount 6 and current row 5, asking for row 9
    // means row 5 and needs no move.
    if (ARow == Row())
        return;
    EndEditBeforeMove(Col(), ARow);
    ARow = std::clamp(ARow, FixedRows(), RowCount() - 1);
    // scrollTo can also move the grid sideways to show the current column. A change of row should
    // not, so the horizontal position is kept.
    const int left = FGrid->horizontalScrollBar()->value();
    FCurRow = ARow;
    ApplyCurrentToGrid();
    if (FUpdate == 0) {
        FGrid->scrollTo(FModel->index(ARow - FixedRows(), FCurCol));
        FGrid->horizontalScrollBar()->setValue(left);
    }
    SelectionChanged();
}

void TRQGridFrame::GoToCell(int ACol, int ARow)
{
    if (ACol == Col() && ARow == Row()) {
        ShowCell(ACol, ARow);
        return;
    }
    // The handler is asked before the edit is ended, so a refusal leaves both the current cell and
    // an open editor as they are. SelectRow does not ask it.
    if (OnSelectCell) {
        bool can = true;
        OnSelectCell(this, ACol, ARow, can);
        if (!can)
            return;
    }
    EndEditBeforeMove(ACol, ARow);
    FCurCol = std::clamp(ACol, FixedCols(), ColCount() - 1);
    FCurRow = std::clamp(ARow, FixedRows(), RowCount() - 1);
    ApplyCurrentToGrid();
    ShowCell(FCurCol, FCurRow);
    SelectionChanged();
}

int TRQGridFrame::GoToObject(TRQObject *Obj)
{
    // An object that is null, hidden or unknown gives -1 and leaves the selection alone.
    const int row = RowOf(Obj);
    if (row >= FixedRows())
        SelectRow(row);
    return row;
}

void TRQGridFrame::GoToTop()
{
    if (!FEmpty)
        GoToCell(0, FixedRows());
}

void TRQGridFrame::ShowCell(int ACol, int ARow)
{
    if (FUpdate > 0)
        return;
    const QModelIndex idx = FModel->index(ARow - FixedRows(), std::clamp(ACol, 0, ColCount() - 1));
    if (idx.isValid())
        FGrid->scrollTo(idx, QAbstractItemView::EnsureVisible);
}

bool TRQGridFrame::FocusCell(int ACol, int ARow)
{
    // The count is taken before the focus moves, so a row closed meanwhile can be noticed. If
    // exactly one went, at row 4, a target of row 6 becomes 5.
    const quint64 closed = FNewRowsClosed;
    FGrid->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    // The edit the focus ended gave up an Insert's row above the cell: the cell moved up with its row.
    if (FNewRowsClosed == closed + 1 && ARow > FClosedNewRow)
        --ARow;
    // Handling the pending events may have sent the focus elsewhere; then the cell is not entered.
    if (!FGrid->hasFocus())
        return false;
    if (ACol < FixedCols() || ACol >= ColCount() || ARow < FixedRows() || ARow >= RowCount())
        return false;
    GoToCell(ACol, ARow);
    // GoToCell returns nothing, so the result is read from the current cell: a refusal by
    // OnSelectCell shows as false here.
    return Col() == ACol && Row() == ARow;
}

void TRQGridFrame::SelectionChanged()
{
    const TGridRect sel = Selection();
    if (sel.Top != FOldSel.Top || sel.Bottom != FOldSel.Bottom) {
        const int oldTop = std::min(FOldSel.Top, FOldSel.Bottom),
                  oldBottom = std::max(FOldSel.Top, FOldSel.Bottom);
        for (int r = oldTop; r <= oldBottom && r >= 0 && r < RowCount(); ++r)
            InvalidateRow(r);
        for (int r = sel.Top; r <= sel.Bottom && r >= 0 && r < RowCount(); ++r)
            InvalidateRow(r);
        // Noted before OnSelChanged is called, so a handler that moves the selection again is
        // compared with this one and not with the one before.
        FOldSel = sel;
        if (FUpdate == 0) {
            RepaintSplitter();
            DoSelect();
        }
        return;
    }
    // With whole rows selected, Left and Right stay the same when the current column moves, so
    // OnSelChanged is not called, but the buttons are still refreshed.
    const bool colsChanged = sel.Left != FOldSel.Left || sel.Right != FOldSel.Right;
    FOldSel = sel;
    if (colsChanged && FUpdate == 0)
        DoSelect();
    // The Edit button follows the current column.
    InvalidateBtns();
}

void TRQGridFrame::SetRowSelect(bool Value)
{
    FGrid->SetRowSelect(Value);
    QItemSelectionModel *sm = FGrid->selectionModel();
    // Both are cleared so that ApplyCurrentToGrid does not find the cell already selected and
    // return; it has to select again, by cell or by row as now set.
    sm->clearSelection();
    sm->clearCurrentIndex();
    ApplyCurrentToGrid();
    FOldSel = Selection();
}

bool TRQGridFrame::RowSelect() const
{
    return FGrid->RowSelect();
}

void TRQGridFrame::SetRangeSelect(bool Value)
{
    FGrid->setSelectionMode(Value ? QAbstractItemView::ExtendedSelection
                                  : QAbstractItemView::SingleSelection);
}

bool TRQGridFrame::RangeSelect() const
{
    return FGrid->selectionMode() == QAbstractItemView::ExtendedSelection;
}

void TRQGridFrame::ScrollChanged()
{
    const int left = FGrid->LeftCol(), top = FGrid->TopRow();
    // Scrolling that leaves the same first column and row is not reported.
    if (left == FLastLeftCol && top == FLastTopRow)
        return;
    FLastLeftCol = left;
    FLastTopRow = top;
    RepaintSplitter();
    DoTopLeftChanged();
}

// --- Repainting ---------------------------------------------------------------------------------------

void TRQGridFrame::Invalidate()
{
    update();
    FGrid->viewport()->update();
    FGrid->horizontalHeader()->viewport()->update();
}

void TRQGridFrame::InvalidateCell(int ACol, int ARow)
{
    // Row 0 is painted by the header view, which is repainted whole.
    if (ARow == 0) {
        FGrid->horizontalHeader()->viewport()->update();
        return;
    }
    const QModelIndex idx = FModel->index(ARow - FixedRows(), ACol);
    if (idx.isValid())
        FGrid->viewport()->update(FGrid->visualRect(idx));
}

void TRQGridFrame::InvalidateCol(int ACol, bool Header)
{
    if (ACol < 0 || ACol >= ColCount())
        return;
    if (Header) {
        QHeaderView *hh = FGrid->horizontalHeader();
        hh->viewport()->update(hh->sectionViewportPosition(ACol), 0, hh->sectionSize(ACol), hh->height());
    }
    const int x = FGrid->columnViewportPosition(ACol);
    FGrid->viewport()->update(x, 0, FGrid->columnWidth(ACol), FGrid->viewport()->height());
}

void TRQGridFrame::InvalidateRow(int ARow)
{
    // A negative row means the current one. Whatever the row, even one past the end, the buttons
    // are refreshed as well.
    if (ARow < 0)
        ARow = Row();
    if (ARow == 0) {
        FGrid->horizontalHeader()->viewport()->update();
    } else if (ARow < RowCount()) {
        const int y = FGrid->rowViewportPosition(ARow - FixedRows());
        FGrid->viewport()->update(0, y, FGrid->viewport()->width(), FGrid->rowHeight(ARow - FixedRows()));
    }
    InvalidateBtns();
}

// --- Other --------------------------------------------------------------------------------------------

QMessageBox::StandardButton TRQGridFrame::ShowMsg(const QString &Msg, QMessageBox::Icon DlgType,
                                                  QMessageBox::StandardButtons Buttons)
{
    // The default button is Ok when offered, else Yes, else Retry: Yes and No together give Yes.
    QMessageBox::StandardButton def = QMessageBox::Retry;
    if (Buttons.testFlag(QMessageBox::Ok))
        def = QMessageBox::Ok;
    else if (Buttons.testFlag(QMessageBox::Yes))
        def = QMessageBox::Yes;
    return ShowMsg(Msg, DlgType, Buttons, def);
}

QMessageBox::StandardButton TRQGridFrame::ShowMsg(const QString &Msg, QMessageBox::Icon DlgType,
                                                  QMessageBox::StandardButtons Buttons,
                                                  QMessageBox::StandardButton DefaultBtn)
{
    return RunMessageBox(DlgType, Msg, Buttons, DefaultBtn);
}

QMessageBox::StandardButton TRQGridFrame::MessageDlgByButtons(const QString &Msg, int HelpContext,
                                                              QMessageBox::StandardButtons Buttons)
{
    Q_UNUSED(HelpContext) // the program's boxes carry no help button
    QMessageBox::Icon icon = QMessageBox::Information;
    // The first match decides, so the order matters: Yes, No and Cancel ask a question, Abort or
    // Retry without Yes show an error, Ok with Cancel warns, and Ok alone informs.
    if (Buttons.testFlag(QMessageBox::Yes))
        icon = QMessageBox::Question;
    else if (Buttons.testAnyFlags(QMessageBox::Abort | QMessageBox::Retry))
        icon = QMessageBox::Critical;
    else if (Buttons.testFlag(QMessageBox::Ok) && Buttons.testFlag(QMessageBox::Cancel))
        icon = QMessageBox::Warning;
    return ShowMsg(Msg, icon, Buttons);
}

void TRQGridFrame::SetFocus()
{
    FGrid->setFocus(Qt::OtherFocusReason);
}

bool TRQGridFrame::Focused() const
{
    return hasFocus() || FGrid->hasFocus();
}

int TRQGridFrame::NeededHeight() const
{
    QHeaderView *hh = FGrid->horizontalHeader();
    // A header not yet laid out can report too small a height, so the larger of its height and its
    // hint counts. A header of 20, three rows of 17, gridlines and a frame of 1 give 20 + 51 + 4 +
    // 2 = 77.
    int h = hh->isHidden() ? 0 : std::max(hh->height(), hh->sizeHint().height());
    for (int r = 0; r < FModel->Count(); ++r)
        h += FGrid->rowHeight(r);
    if (Gridlines())
        h += RowCount();
    return h + 2 * FGrid->frameWidth();
}

void TRQGridFrame::SetEmptyEnding(bool Value)
{
    if (Value == FEmptyEnding)
        return;
    InvalidateRow(RowCount() - 1);
    FEmptyEnding = Value;
    FSyncing = true;
    if (!Value) {
        // Trailing rows without object and text go; one data row stays.
        while (RowCount() > FixedRows() + 1 && RowIsBlank(RowCount() - 1))
            FModel->RemoveRows(FModel->Count() - 1, 1);
        if (RowCount() == FixedRows() + 1 && RowIsBlank(FixedRows()))
            FEmpty = true;
    } else if (!FReadOnly && RQObjects(RowCount() - 1)) {
        // Added only when the last row holds an object. In an empty frame the placeholder already
        // serves as the blank row.
        FModel->InsertRows(FModel->Count(), 1);
    }
    FSyncing = false;
    FCurRow = std::clamp(FCurRow, FixedRows(), RowCount() - 1);
    ApplyCurrentToGrid();
}

void TRQGridFrame::SetReadOnly(bool Value)
{
    if (Value == FReadOnly)
        return;
    FReadOnly = Value;
    // The blank row is for typing new entries, so a read-only frame drops it, though not when it
    // is the sole data row. A writable frame gets it back unless its last row is blank already.
    if (FEmptyEnding) {
        FSyncing = true;
        if (Value) {
            if (RowCount() - FixedRows() > 1 && RowIsBlank(RowCount() - 1))
                FModel->RemoveRows(FModel->Count() - 1, 1);
        } else if (!RowIsBlank(RowCount() - 1)) {
            FModel->InsertRows(FModel->Count(), 1);
        }
        FSyncing = false;
        FCurRow = std::clamp(FCurRow, FixedRows(), RowCount() - 1);
        ApplyCurrentToGrid();
    }
    Invalidate();
}

void TRQGridFrame::SetShowObjectState(bool Value)
{
    if (Value == FShowObjState)
        return;
    FShowObjState = Value;
    Invalidate();
}

void TRQGridFrame::SetGrayReadOnly(bool Value)
{
    if (Value == FGrayReadOnly)
        return;
    FGrayReadOnly = Value;
    Invalidate();
}

void TRQGridFrame::ModelWasReset()
{
    // The header sets up its sections anew on a model reset, so the widths and the header state
    // are put back. Inside an update block the current cell is left to EndUpdate.
    ApplyWidths();
    ApplyHeaderState();
    if (FUpdate == 0) {
        const bool old = FSyncing;
        FSyncing = true;
        FCurRow = std::clamp(FCurRow, FixedRows(), RowCount() - 1);
        FCurCol = std::clamp(FCurCol, FixedCols(), ColCount() - 1);
        ApplyCurrentToGrid();
        FSyncing = old;
    }
}

// --- Command events -----------------------------------------------------------------------------------

void TRQGridFrame::SetOnAdd(TAddEvent Value)
{
    // The command callbacks are set through methods so that the buttons are brought up to date at
    // once, also when a callback is taken away with an empty one.
    FOnAdd = std::move(Value);
    UpdateButtonVisibility();
}

void TRQGridFrame::SetOnDel(TDelEvent Value)
{
    FOnDel = std::move(Value);
    UpdateButtonVisibility();
}

void TRQGridFrame::SetOnDup(TAddEvent Value)
{
    FOnDup = std::move(Value);
    UpdateButtonVisibility();
}

void TRQGridFrame::SetOnEditCell(TCellEditEvent Value)
{
    FOnEditCell = std::move(Value);
    UpdateButtonVisibility();
}

void TRQGridFrame::SetOnEditQuery(TEditQueryEvent Value)
{
    FOnEditQuery = std::move(Value);
    UpdateButtonVisibility();
}

void TRQGridFrame::SetOnExport(TNotifyEvent Value)
{
    FOnExport = std::move(Value);
    UpdateButtonVisibility();
}

void TRQGridFrame::SetOnExportRow(TExportRowEvent Value)
{
    FOnExportRow = std::move(Value);
    UpdateButtonVisibility();
}

void TRQGridFrame::SetOnImportInit(TImportInitEvent Value)
{
    FOnImportInit = std::move(Value);
    UpdateButtonVisibility();
}

void TRQGridFrame::SetOnImportRow(TImportRowEvent Value)
{
    OnImportRow = std::move(Value);
    UpdateButtonVisibility();
}

void TRQGridFrame::SetOnFilterRQObject(TFilterRQObjectEvent Value)
{
    // A new filter takes effect at once on the rows already there.
    FOnFilterRQObject = std::move(Value);
    ApplyFilter();
}

// --- Events -------------------------------------------------------------------------------------------

void TRQGridFrame::DoAdd(int ARow, bool Query, TAddAction &Action)
{
    // Without a handler, Action keeps the value the caller gave it. The same holds for the other
    // reference arguments of the methods below, so callers set their defaults before the call.
    if (FOnAdd)
        FOnAdd(this, ARow, Query, Action);
}

void TRQGridFrame::DoActivateCell(int ACol, int ARow)
{
    if (OnCellClick)
        OnCellClick(this, ACol, ARow);
}

void TRQGridFrame::DoMeasureCell(int ACol, int ARow, QSize &Size)
{
    if (OnCellMeasure)
        OnCellMeasure(this, ACol, ARow, Size);
}

int TRQGridFrame::CellIconsWidth(int, int) const
{
    // No room is kept for icons here, whatever the cell.
    return 0;
}

void TRQGridFrame::DoCheckChanging(int ACol, int ARow, bool &Checked)
{
    if (OnCheckToggle)
        OnCheckToggle(this, ACol, ARow, Checked);
}

void TRQGridFrame::DoCheckStateChanging(int ACol, int ARow, TCheckBoxState &State)
{
    if (OnCheckChange)
        OnCheckChange(this, ACol, ARow, State);
}

void TRQGridFrame::DoColMoved(int FromIndex, int ToIndex)
{
    if (OnColMoved)
        OnColMoved(this, FromIndex, ToIndex);
}

void TRQGridFrame::DoColResized(int ACol)
{
    if (OnColResized)
        OnColResized(this, ACol);
}

void TRQGridFrame::DoDelete(int ARow, bool Query, TDelAction &Action)
{
    if (FOnDel)
        FOnDel(this, ARow, Query, Action);
}

void TRQGridFrame::DoGetDisplayText(int ACol, int ARow, const QRect &Rect, TGridDrawState State,
                                    QString &Text)
{
    // The handler may replace Text for display; the text stored in the model is not touched by
    // that.
    if (OnDrawCell)
        OnDrawCell(this, ACol, ARow, Rect, State, Text);
}

void TRQGridFrame::DoDuplicate(int ARow, bool Query, TAddAction &Action)
{
    if (FOnDup)
        FOnDup(this, ARow, Query, Action);
}

void TRQGridFrame::DoGetControl(int ACol, int ARow, QWidget *&Editor)
{
    if (FOnEditCell)
        FOnEditCell(this, ACol, ARow, Editor);
}

void TRQGridFrame::DoCanEdit(int ACol, int ARow, bool &CanEdit)
{
    if (FOnEditQuery)
        FOnEditQuery(this, ACol, ARow, CanEdit);
}

void TRQGridFrame::DoExport()
{
    if (FOnExport)
        FOnExport(this);
}

void TRQGridFrame::DoExportRow(int ARow, QStringList &Items)
{
    if (FOnExportRow)
        FOnExportRow(this, ARow, Items);
}

void TRQGridFrame::DoFilterChanged()
{
    if (OnFilter)
        OnFilter(this);
}

void TRQGridFrame::DoHintShow(int ACol, int ARow, TGridHintInfo &HintInfo)
{
    if (OnCellHint)
        OnCellHint(this, ACol, ARow, HintInfo);
}

void TRQGridFrame::DoGridLinesChanged()
{
    if (OnGridlineToggle)
        OnGridlineToggle(this);
}

void TRQGridFrame::DoHeaderClick(int ACol, Qt::KeyboardModifiers Shift, bool Down, bool &Allow)
{
    if (OnHeaderClick)
        OnHeaderClick(this, ACol, Shift, Down, Allow);
}

void TRQGridFrame::DoGetHint(int ACol, int ARow, QString &Tip)
{
    if (OnInfoTip)
        OnInfoTip(this, ACol, ARow, Tip);
}

void TRQGridFrame::DoLinkClick(int ACol, int ARow, bool KeyClick)
{
    if (OnLinkClick)
        OnLinkClick(this, ACol, ARow, KeyClick);
}

void TRQGridFrame::DoPopup(QMenu *Menu)
{
    if (OnMenuPopup)
        OnMenuPopup(Menu);
}

void TRQGridFrame::DoGridMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    if (OnMouseDown)
        OnMouseDown(this, Button, Shift, X, Y);
}

void TRQGridFrame::DoRowsReordered()
{
    if (OnReorder)
        OnReorder(this);
}

void TRQGridFrame::DoSelect()
{
    if (OnSelChanged)
        OnSelChanged(this);
}

void TRQGridFrame::DoTopLeftChanged()
{
    if (OnTopLeftChanged)
        OnTopLeftChanged(this);
}

void TRQGridFrame::DoValidateCell(int ACol, int ARow, TValueState &State)
{
    if (OnValueCheck)
        OnValueCheck(this, ACol, ARow, State);
}

bool TRQGridFrame::DoOwnNumberRule(int ACol, int ARow, const QString &Typed)
{
    // False when there is no handler, so the usual number rule applies unless a handler claims the
    // cell.
    return OnOwnNumberRule && OnOwnNumberRule(ACol, ARow, Typed);
}

// --- Event filter -------------------------------------------------------------------------------------

bool TRQGridFrame::eventFilter(QObject *Watched, QEvent *Event)
{
    // The destructor sets FGrid to null, and events can still arrive after that.
    if (!FGrid)
        return QFrame::eventFilter(Watched, Event);
    const QEvent::Type type = Event->type();
    if (type == QEvent::Show && Watched->inherits("QComboBoxPrivateContainer")) {
        // The drop-down list of a combo-box editor opens as wide as its widest item.
        if (auto *cb = qobject_cast<QComboBox *>(Watched->parent())) {
            // The container class is private to Qt, so it is recognised by its name. The list is
            // only ever widened here, and returning false further down lets it open as usual.
            SetComboDropWidth(cb, 0);
            auto *list = static_cast<QWidget *>(Watched);
            const int width = ComboDropDownWidth(cb);
            if (list->width() < width)
                list->resize(width, list->height());
        }
        return false;
    }
    if (Watched == FGrid->horizontalHeader()->viewport())
        return HeaderMouseEvent(Event);
    if (Watched == FGrid->viewport()) {
        // The elastic columns share the width of the viewport and are fitted again when it
        // changes.
        if (type == QEvent::Resize)
            ResizeElasticColumns(-1);
        // The window closing ends the edit without a value (not the window being minimised), as does a
        // frame put away whose editor stands elsewhere (the window's own, shown on another page too). An
        // editor of the frame's own in a window still shown (another page of it shown) goes and comes
        // back with it, what was typed still to be taken.
        if (type == QEvent::Hide && !Event->spontaneous() && FEditor &&
            (!window()->isVisible() || !isAncestorOf(FEditor) || !FKeepEditWhenPutAway))
            HideEditor();
    }
    // Between the grid and the editor's parent something moved or resized.
    if ((type == QEvent::Move || type == QEvent::Resize) && FEditor)
        PlaceEditor();
    return QFrame::eventFilter(Watched, Event);
}
