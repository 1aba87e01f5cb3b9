// The three access-code pages of the locations editor: between extension locations of the current
// organisation area, from IVR locations to extension locations, and from extension locations to IVR groups.
// A code is made on the blank row by choosing its ends from left to right; afterwards only its prefix and
// its delay change. Rows whose delay is undefined carry the warning picture.
#include "locationaccessform.h"
#include "locationaccess_p.h"

#include "base/batchcall.h"
#include "base/gui/messagedialogs.h"
#include "model/callrows.h"
#include "model/orgarea.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/listeditor.h"
#include "telephony/accesscode.h"
#include "telephony/ctisystem.h"
#include "telephony/location.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace LocationAccess;

namespace {

const QString UndefinedHeaderHint = QStringLiteral(
    "There are access codes with '-1 - undefined' as delay value!\r\nThese access codes will not be used by Quor Server.");
const QString UndefinedRowHint =
    QStringLiteral("This access code has an undefined delay value\r\nand will not be used by Quor Server!");

// The cast is unchecked, so it holds only for objects from an access-code list. FillCodeRows binds
// these three grids to AccessCodes and AddCode puts new codes there, which keeps the condition for
// their rows.
const TAccessCode &Code(const TRQObject &Obj)
{
    return static_cast<const TAccessCode &>(Obj);
}

// The number of columns of a page; the prefix and the delay are its last two.
int CodeColumns(int Kind)
{
    // Kind 0 has two ends plus prefix and delay, 4 columns; kinds 1 and 2 have an organisation
    // area as a third end, 5 columns. The number of ends set up in BuildCodePage must stay two
    // less than this value.
    return Kind == 0 ? 4 : 5;
}

// Appends without clearing, so a caller can join several lists in one box and must clear it first.
// A null list adds nothing and deleted locations are left out. The items carry plain pointers that
// the box does not own: once the list is replaced, the box has to be filled again before a choice
// from it is used.
void FillLocations(QComboBox *Box, const TLocationList *List)
{
    for (int i = 0; List && i < List->Count(); ++i)
        if (!List->GetItem(i)->IsDeleted())
            Box->addItem(List->GetItem(i)->GuiName(), QVariant::fromValue<void *>(List->GetItem(i)));
}

// Without a session user the box ends up empty. The areas belong to the user object; the box only
// points to them.
void FillAreas(QComboBox *Box)
{
    Box->clear();
    if (!LacUser())
        return;
    TRQObjectList &areas = LacUser()->GetAccessibleAreas();
    for (int i = 0; i < areas.Count(); ++i)
        Box->addItem(areas.GetRQObject(i)->GuiName(), QVariant::fromValue<void *>(areas.GetRQObject(i)));
}

// Opened on the blank row: the item of the cell's text, else the first one when asked, else none.
void ChooseFor(QComboBox *Box, const QString &Cell, bool First)
{
    // An empty cell skips the text search. With three items, an empty cell gives 0 when First is
    // set and -1 otherwise; a text that is no longer in the box is treated the same way.
    const int index = Cell.isEmpty() ? -1 : Box->findText(Cell);
    Box->setCurrentIndex(index >= 0 ? index : First && Box->count() > 0 ? 0 : -1);
}

} // namespace

// The kind numbers 0, 1 and 2 stand for the same page in this method, DelayBox, CodeColumns,
// FChains, FUndefinedMarks and UndefinedCounts. Page numbers are a separate series, reached
// through CodePage.
TRQGridFrame *TLocationAccessCodesForm::CodeGrid(int Kind) const
{
    return Kind == 0 ? sgAccessCodes : Kind == 1 ? sgIvrAccessCodes : sgIvrGroupAccessCodes;
}

QComboBox *TLocationAccessCodesForm::DelayBox(int Kind) const
{
    return Kind == 0 ? cbDelay : Kind == 1 ? cbIvrDelay : cbGrDelay;
}

// The pages are built first because the area boxes filled below are created in BuildCodePage.
// Those two boxes are filled just here, while the other end boxes are refilled as the choice moves
// along the blank row.
void TLocationAccessCodesForm::BuildAccessCodesPage()
{
    for (int kind = 0; kind < 3; ++kind)
        BuildCodePage(kind);
    FillAreas(cbIvrOrgareaTo);
    FillAreas(cbGrOrgareaFrom);
    // While an origin is picked, the targets follow it.
    connect(cbLocationFrom, &QComboBox::currentIndexChanged, this, [this] { PrepareChainBox(0, 1); });
}

// Creates the grid with its hidden editors, describes the columns to a TListEditor, then wraps the
// grid's edit handlers. The wrappers split the work: rows with an object go to the handlers found
// in place, and the end cells of the blank row go to PrepareChainBox and ChainLeft.
void TLocationAccessCodesForm::BuildCodePage(int Kind)
{
    QWidget *tab = Kind == 0 ? tsAccessCodes : Kind == 1 ? tsIvrAccessCodes : tsIvrGrAccessCodes;
    auto *layout = new QVBoxLayout(tab);
    if (Kind == 0) {
        AreaFilter2 = new TAreaFilterFrame(tab, nullptr, aflHorisontal);
        AreaFilter2->setObjectName(QStringLiteral("AreaFilter2"));
        layout->addWidget(AreaFilter2);
    }
    // P is the prefix column and D the delay column: 2 and 3 for kind 0, 3 and 4 for the other two
    // kinds.
    const int cols = CodeColumns(Kind), P = cols - 2, D = cols - 1;
    // The count is read through a callback at each use, so the header picture follows
    // UndefinedCounts without the grid being told of a change.
    auto *grid = new TWarningGrid(tab, D, [this, Kind] { return UndefinedCounts[Kind]; });
    grid->setObjectName(QString::fromLatin1(Kind == 0 ? "sgAccessCodes" : Kind == 1 ? "sgIvrAccessCodes" : "sgIvrGroupAccessCodes"));
    grid->setProperty("tag", Kind);
    layout->addWidget(grid, 1);
    const int page = CodePage(Kind);

    QLineEdit *prefix = LacEdit(grid, Kind == 0 ? "edtACPrefix" : Kind == 1 ? "edtIvrACPrefix" : "edtGrACPrefix");
    // The filter keeps a reference to the character set, so the set must outlive the edit; the
    // static one in LacDigits does.
    LacFilter(prefix, LacDigits());
    QComboBox *delay = LacCombo(grid, Kind == 0 ? "cbDelay" : Kind == 1 ? "cbIvrDelay" : "cbGrDelay");
    // The position in this vector is the column number: chain[1] is the editor of column 1. Its
    // size also gives the number of end columns, from which the handlers below tell an end from
    // the prefix and the delay.
    std::vector<QComboBox *> chain;
    std::vector<TEditorColumn> columns(static_cast<std::size_t>(cols));
    const auto readOnly = [](const QString &Caption, std::function<QString(const TRQObject &)> Text) {
        return ReadOnlyColumn(Caption, std::move(Text));
    };
    const auto nameFrom = [](const TRQObject &o) { return Code(o).LocationNameFrom(); };
    const auto nameTo = [](const TRQObject &o) { return Code(o).LocationNameTo(); };
    if (Kind == 0) {
        sgAccessCodes = grid;
        edtACPrefix = prefix;
        cbDelay = delay;
        cbLocationFrom = LacCombo(grid, "cbLocationFrom");
        cbLocationTo = LacCombo(grid, "cbLocationTo");
        chain = {cbLocationFrom, cbLocationTo};
        columns[0] = readOnly(QStringLiteral("From location"), nameFrom);
        columns[1] = readOnly(QStringLiteral("To location"), nameTo);
    } else if (Kind == 1) {
        sgIvrAccessCodes = grid;
        edtIvrACPrefix = prefix;
        cbIvrDelay = delay;
        cbIvrLocationFrom = LacCombo(grid, "cbIvrLocationFrom");
        cbIvrOrgareaTo = LacCombo(grid, "cbIvrOrgareaTo");
        cbIvrLocationTo = LacCombo(grid, "cbIvrLocationTo");
        chain = {cbIvrLocationFrom, cbIvrOrgareaTo, cbIvrLocationTo};
        columns[0] = readOnly(QStringLiteral("From IVR location"), nameFrom);
        columns[1] = readOnly(QStringLiteral("To organisation area"),
                              [](const TRQObject &o) { return TRQObject::SafeGuiName(Code(o).OrgAreaTo()); });
        columns[2] = readOnly(QStringLiteral("To extension location"), nameTo);
    } else {
        sgIvrGroupAccessCodes = grid;
        edtGrACPrefix = prefix;
        cbGrDelay = delay;
        cbGrOrgareaFrom = LacCombo(grid, "cbGrOrgareaFrom");
        cbGrLocationFrom = LacCombo(grid, "cbGrLocationFrom");
        cbIvrGroupTo = LacCombo(grid, "cbIvrGroupTo");
        chain = {cbGrOrgareaFrom, cbGrLocationFrom, cbIvrGroupTo};
        columns[0] = readOnly(QStringLiteral("From organisation area"),
                              [](const TRQObject &o) { return TRQObject::SafeGuiName(Code(o).OrgAreaFrom()); });
        columns[1] = readOnly(QStringLiteral("From location"), nameFrom);
        columns[2] = readOnly(QStringLiteral("To IVR group"), nameTo);
    }
    TEditorColumn &pre = columns[std::size_t(P)];
    pre.Caption = QStringLiteral("Prefix");
    pre.Editor = prefix;
    pre.Text = [this, page, P](const TRQObject &o) { return CellText(page, o, P, o.GuiName()); };
    pre.Write = [this, page, P](TRQObject &o, const QString &v) {
        // Stored, and marked while it is too long.
        o.SetGuiName(v);
        QString err;
        // The check runs before a branch is chosen, so err already holds its text when it is
        // appended. A valid prefix passes an empty message.
        Mark(page, o, P, TAccessCode::ValidGuiName(v, err) ? QString() : QStringLiteral("Invalid prefix.\r\n") + err, v);
    };
    TEditorColumn &del = columns[std::size_t(D)];
    del.Caption = QStringLiteral("Delay");
    del.Editor = delay;
    del.Elastic = 1;
    del.Text = [](const TRQObject &o) {
        const TAccessCode &c = Code(o);
        // A code without a delay object shows its bare number, so a code number of 7 with no
        // object reads "7".
        return c.IvrInfo() ? c.IvrInfo()->GetDisplayText() : QString::number(c.IvrInfoCode());
    };
    del.Write = [delay](TRQObject &o, const QString &) {
        // Without a choice the cell shows the code's own delay again.
        if (auto *info = LacChosen<TIvrInfo>(delay))
            static_cast<TAccessCode &>(o).SetIvrInfo(info);
    };

    auto *binding = new TListEditor(grid);
    FPages[page].Binding = binding;
    binding->FreeObject = [this, page](TRQObject *Obj) { FreePageObject(page, Obj); };
    // Works by its side effect: the shared delay box is set to this code's delay before the cell
    // is edited. FillDelays leaves the undefined delay out, so for such a code the search gives -1
    // and the box has no choice; closing it untouched then leaves the code's delay as it was.
    binding->EditorFor = [delay, D](const TRQObject &o, int ACol) -> QWidget * {
        if (ACol == D)
            delay->setCurrentIndex(delay->findData(QVariant::fromValue<void *>(Code(o).IvrInfo())));
        return nullptr;
    };
    binding->SetColumns(std::move(columns));
    for (std::size_t c = 0; c < chain.size(); ++c)
        grid->SetControl(int(c), chain[c]);
    grid->SetButtons(gbDel | gbExport);
    grid->SetButtonsMode(gbmOpen);
    grid->SetOnExport([this, grid](TRQGridFrame *) { Export(grid); });
    // Two conditions must hold: the code was undefined when the page was filled or the code was
    // added, and its cell still shows that text. Choosing a delay therefore takes the picture off
    // the row although its entry stays in the set. The set is searched by pointer, without looking
    // into the object.
    grid->Marked = [this, Kind, grid, D](const TRQObject *Obj, int ARow) {
        return FUndefinedMarks[Kind].count(Obj) > 0 && !IvrInfos->UndefinedText().isEmpty() &&
               grid->Cells(D, ARow) == IvrInfos->UndefinedText();
    };

    // The blank row: its ends are chosen from left to right; a row with a code edits prefix and delay only.
    const int ends = int(chain.size());
    auto query = grid->OnEditQuery();
    // The blank row opens strictly from the left: column 2 can be edited only when column 1 has
    // text. Prefix and delay stay shut there because no code exists yet to store them. ChainLeft
    // relies on this when it clears the later cells to make them unreachable.
    grid->SetOnEditQuery([grid, query, ends](TRQGridFrame *Sender, int ACol, int ARow, bool &CanEdit) {
        if (grid->RQObjects(ARow) || ARow < TRQGridFrame::FixedRows()) {
            if (query)
                query(Sender, ACol, ARow, CanEdit);
            return;
        }
        CanEdit = CanEdit && grid->EmptyEnding() && !grid->ReadOnly() && ARow == grid->RowCount() - 1 && ACol < ends &&
                  (ACol == 0 || !grid->Cells(ACol - 1, ARow).isEmpty());
    });
    auto editCell = grid->OnEditCell();
    // The box is prepared at the moment its cell opens, so its items match the ends chosen so far.
    grid->SetOnEditCell([this, grid, editCell, chain, Kind](TRQGridFrame *Sender, int ACol, int ARow, QWidget *&Editor) {
        if (grid->RQObjects(ARow) || ACol >= int(chain.size())) {
            if (editCell)
                editCell(Sender, ACol, ARow, Editor);
            return;
        }
        PrepareChainBox(Kind, ACol);
        Editor = chain[std::size_t(ACol)];
    });
    auto checked = grid->OnEditChecked;
    // A finished choice in an end cell drives the chain on. Cells of existing codes, and the
    // prefix and delay columns, keep the earlier handler.
    grid->OnEditChecked = [this, grid, checked, ends, Kind](TRQGridFrame *Sender, int ACol, int ARow,
                                                          const QString &OldVal, const QString &NewVal,
                                                          TValueState State) {
        if (grid->RQObjects(ARow) || ACol >= ends) {
            if (checked)
                checked(Sender, ACol, ARow, OldVal, NewVal, State);
            return;
        }
        ChainLeft(Kind, ACol, OldVal, NewVal);
    };
    auto unchanged = grid->OnEditUnchanged;
    // Leaving an end cell untouched is reported too, with the same text as old and new value.
    // ChainLeft can then give up a half-made chain instead of leaving the OK button disabled.
    grid->OnEditUnchanged = [this, grid, unchanged, ends, Kind](TRQGridFrame *Sender, int ACol, int ARow,
                                                              const QString &Val) {
        if (grid->RQObjects(ARow) || ACol >= ends) {
            if (unchanged)
                unchanged(Sender, ACol, ARow, Val);
            return;
        }
        ChainLeft(Kind, ACol, Val, Val);
    };
    MarkErrorCells(grid);
    // Over the picture its own text takes precedence, and the return keeps a cell error from
    // replacing it. Elsewhere a row with an object shows the error recorded for the cell.
    grid->OnCellHint = [this, grid](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Info) {
        if (grid->OverPicture(ACol, ARow, Info)) {
            if (ARow < TRQGridFrame::FixedRows())
                Info.HintStr = UndefinedHeaderHint;
            else if (const TRQObject *obj = grid->RQObjects(ARow); obj && grid->Marked(obj, ARow))
                Info.HintStr = UndefinedRowHint;
            return;
        }
        if (grid->RQObjects(ARow)) {
            const QString err = GetError(grid, ACol, ARow);
            if (!err.isEmpty())
                Info.HintStr = err;
        }
    };
}

// The undefined delay is left out so that it cannot be chosen; a code can have it but not be given
// it here. IvrInfos must be loaded before this runs.
void TLocationAccessCodesForm::FillDelays(QComboBox *Box)
{
    Box->clear();
    for (int i = 0; i < IvrInfos->Count(); ++i)
        if (IvrInfos->GetItem(i)->DBName() != QLatin1String("-1"))
            Box->addItem(IvrInfos->GetItem(i)->GetDisplayText(), QVariant::fromValue<void *>(IvrInfos->GetItem(i)));
}

// Reads the cells instead of UndefinedCounts, so a delay chosen since the page was filled counts
// as defined at once. Before the grid or the delays exist the answer is false.
bool TLocationAccessCodesForm::HasUndefinedCell(int Kind) const
{
    const TRQGridFrame *grid = CodeGrid(Kind);
    const QString undefined = IvrInfos ? IvrInfos->UndefinedText() : QString();
    if (!grid || undefined.isEmpty())
        return false;
    const int d = CodeColumns(Kind) - 1;
    for (int r = TRQGridFrame::FixedRows(); r < grid->RowCount(); ++r)
        if (grid->RQObjects(r) && grid->Cells(d, r) == undefined)
            return true;
    return false;
}

// The pages share the same code and location lists, and loading one page frees them. The other
// pages must let go first, or their rows would point to freed objects. Pages without a binding are
// skipped, and the page passed in is left untouched.
void TLocationAccessCodesForm::DetachOtherPages(int Page)
{
    for (int p = 0; p < 6; ++p) {
        if (p == Page || !FPages[p].Binding)
            continue;
        TRQGridFrame *grid = PageGrid(p);
        grid->HideEditor();
        FPages[p].Binding->SetList(nullptr);
        grid->Clear();
        if (p == pgAccessCodes || p == pgIvrAccessCodes || p == pgIvrGrAccessCodes) {
            const int kind = p == pgAccessCodes ? 0 : p == pgIvrAccessCodes ? 1 : 2;
            FUndefinedMarks[kind].clear();
            UndefinedCounts[kind] = 0;
            // The chain holds a plain pointer to a location of those shared lists, so it must not
            // outlive them.
            FChains[kind] = {};
        }
    }
}

// Expects the lists to be loaded, though AccessCodes may be null. Marks can be set only after the
// fill, since a row counts as undefined by the text its delay cell shows: two such rows give two
// marks and a count of 2. An empty undefined text gives none.
void TLocationAccessCodesForm::FillCodeRows(int Kind)
{
    TRQGridFrame *grid = CodeGrid(Kind);
    TListEditor *binding = FPages[CodePage(Kind)].Binding;
    FChains[Kind] = {};
    FUndefinedMarks[Kind].clear();
    UndefinedCounts[Kind] = 0;
    binding->SetList(AccessCodes.get());
    binding->Fill(true);
    const QString undefined = IvrInfos->UndefinedText();
    const int d = CodeColumns(Kind) - 1;
    for (int r = TRQGridFrame::FixedRows(); r < grid->RowCount() && !undefined.isEmpty(); ++r)
        if (const TRQObject *obj = grid->RQObjects(r); obj && grid->Cells(d, r) == undefined) {
            FUndefinedMarks[Kind].insert(obj);
            ++UndefinedCounts[Kind];
        }
    ClearBlankRow(grid);
    grid->WidenColumnsToFit();
}

// The grid is detached and emptied before the lists behind it are freed. The codes go before the
// extra areas, because their list was given those areas. Without a current area nothing is read
// and the page is filled from a null list, which AddCode allows for.
void TLocationAccessCodesForm::LoadAccessCodesPage()
{
    FillDelays(cbDelay);
    FPages[pgAccessCodes].Binding->SetList(nullptr);
    sgAccessCodes->Clear();
    TOrgArea *area = LacUser() ? LacUser()->CurrentArea() : nullptr;
    AreaFilter2->SetOrgArea(area);
    AccessCodes.reset();
    FreeExtraOrgAreas();
    ExtLocations.reset();
    IvrLocations.reset();
    IvrGroups.reset();
    if (area) {
        // One bundle: the area's extension locations, the IVR locations, the IVR groups and the area's codes.
        std::unique_ptr<IBatchCallList> batch = NewOwnBatch(QStringLiteral("TLocationAccessCodesForm"),
                                                            QStringLiteral("LoadAccessCodesPage"));
        TCTSwitchList *switches = &CtiSystem->GetSwitches();
        ExtLocations = std::make_unique<TLocationList>(area, batch.get(), Countries.get(), ltExtension, switches);
        IvrLocations = std::make_unique<TLocationList>(nullptr, batch.get(), Countries.get(), ltIvr, switches);
        IvrGroups = std::make_unique<TLocationList>(nullptr, batch.get(), Countries.get(), ltIvrGroup, nullptr);
        AccessCodes = std::make_unique<TAccessCodeList>(area, batch.get(), ltExtension, ExtraOrgAreas.get(), IvrInfos.get());
        // The lists above were only handed the batch; this call runs it, so their contents must
        // not be used earlier.
        batch->Execute(bmBundle, true);
    }
    FillCodeRows(0);
}

// Reads codes and IVR locations without an area. The extension locations are freed but not read
// here, since they depend on the area chosen on the blank row and come from ReadAreaLocations.
void TLocationAccessCodesForm::LoadIvrAccessCodesPage()
{
    FillDelays(cbIvrDelay);
    FPages[pgIvrAccessCodes].Binding->SetList(nullptr);
    sgIvrAccessCodes->Clear();
    AccessCodes.reset();
    IvrLocations.reset();
    ExtLocations.reset();
    FreeExtraOrgAreas();
    std::unique_ptr<IBatchCallList> batch =
        NewOwnBatch(QStringLiteral("TLocationAccessCodesForm"), QStringLiteral("LoadIvrAccessCodesPage"));
    AccessCodes = std::make_unique<TAccessCodeList>(nullptr, batch.get(), ltIvr, ExtraOrgAreas.get(), IvrInfos.get());
    IvrLocations = std::make_unique<TLocationList>(nullptr, batch.get(), Countries.get(), ltIvr, &CtiSystem->GetSwitches());
    batch->Execute(bmBundle, true);
    FillCodeRows(1);
}

// Follows the same order as the other loads: detach the grid, free the lists, read in one batch,
// fill. The origin locations wait until an area is chosen in column 0.
void TLocationAccessCodesForm::LoadIvrGroupAccessCodesPage()
{
    FillDelays(cbGrDelay);
    FPages[pgIvrGrAccessCodes].Binding->SetList(nullptr);
    sgIvrGroupAccessCodes->Clear();
    IvrGroups.reset();
    AccessCodes.reset();
    ExtLocations.reset();
    FreeExtraOrgAreas();
    std::unique_ptr<IBatchCallList> batch =
        NewOwnBatch(QStringLiteral("TLocationAccessCodesForm"), QStringLiteral("LoadIvrGroupAccessCodesPage"));
    IvrGroups = std::make_unique<TLocationList>(nullptr, batch.get(), Countries.get(), ltIvrGroup, nullptr);
    AccessCodes = std::make_unique<TAccessCodeList>(nullptr, batch.get(), ltIvrGroup, ExtraOrgAreas.get(), IvrInfos.get());
    batch->Execute(bmBundle, true);
    FillCodeRows(2);
}

// No batch is passed, as the callers fill a box from the list straight afterwards. Pointers into
// the former list end here, including those in boxes filled from it.
void TLocationAccessCodesForm::ReadAreaLocations(TOrgArea *Area)
{
    ExtLocations.reset();
    ExtLocations = std::make_unique<TLocationList>(Area, nullptr, Countries.get(), ltExtension, &CtiSystem->GetSwitches());
}

// Brings the box of one end cell into line with the blank row. Some boxes are refilled here from
// the loaded lists; the two location boxes that depend on an area were filled by ChainLeft when
// the area was chosen, and the area boxes keep their items, so for these just the selection is
// set. An unknown combination of kind and column does nothing.
void TLocationAccessCodesForm::PrepareChainBox(int Kind, int ACol)
{
    TRQGridFrame *grid = CodeGrid(Kind);
    const int row = grid->RowCount() - 1;
    const QString cell = grid->Cells(ACol, row);
    QComboBox *box = nullptr;
    bool first = false;
    if (Kind == 0 && ACol == 0) {
        box = cbLocationFrom;
        // Clearing and refilling change the current index, which would rebuild the target box at
        // each step through the connection made in BuildAccessCodesPage. The block ends with this
        // branch, so the final selection below is still signalled.
        const QSignalBlocker block(box);
        box->clear();
        FillLocations(box, ExtLocations.get());
        FillLocations(box, IvrLocations.get());
    } else if (Kind == 0 && ACol == 1) {
        // The extension locations, and the IVR groups when the origin is an extension location.
        box = cbLocationTo;
        box->clear();
        FillLocations(box, ExtLocations.get());
        const auto *from = LacChosen<TLocation>(cbLocationFrom);
        if (from && from->LocationType() == ltExtension)
            FillLocations(box, IvrGroups.get());
        first = true;
    } else if (Kind == 1 && ACol == 0) {
        box = cbIvrLocationFrom;
        box->clear();
        FillLocations(box, IvrLocations.get());
    } else if (Kind == 1 && ACol == 1) {
        box = cbIvrOrgareaTo;
        first = true;
    } else if (Kind == 1 && ACol == 2) {
        box = cbIvrLocationTo;
        first = true;
    } else if (Kind == 2 && ACol == 0) {
        box = cbGrOrgareaFrom;
    } else if (Kind == 2 && ACol == 1) {
        box = cbGrLocationFrom;
    } else if (Kind == 2 && ACol == 2) {
        box = cbIvrGroupTo;
        box->clear();
        FillLocations(box, IvrGroups.get());
        first = true;
    }
    if (!box)
        return;
    ChooseFor(box, cell, first);
    // The grid opens a list on its cell's item, none for the blank row's empty cell: the first item is
    // chosen once the list stands open.
    if (first && cell.isEmpty())
        QTimer::singleShot(0, box, [grid, box] {
            if (grid->CurrentEditor() == box && box->currentIndex() < 0 && box->count() > 0)
                box->setCurrentIndex(0);
        });
}

// The last row is the blank one only if the grid has an empty ending, is not read-only and holds
// no object there. Without these checks the cells of a real code would be wiped.
void TLocationAccessCodesForm::ClearBlankRow(TRQGridFrame *Grid)
{
    if (!Grid->EmptyEnding() || Grid->ReadOnly())
        return;
    const int row = Grid->RowCount() - 1;
    if (Grid->RQObjects(row))
        return;
    for (int c = 0; c < Grid->ColCount(); ++c)
        Grid->SetCells(c, row, QString());
    Grid->InvalidateRow(row);
}

// Takes one step along the blank row after an end cell is left. A usable choice is remembered and
// the next cell opened; the last end makes the code through AddCode; an empty or unusable choice
// drops the whole chain. For kind 1, choosing an IVR location opens column 1, choosing an area
// reads its locations and opens column 2, and choosing a location there adds the code.
void TLocationAccessCodesForm::ChainLeft(int Kind, int ACol, const QString &OldVal, const QString &NewVal)
{
    TRQGridFrame *grid = CodeGrid(Kind);
    const int row = grid->RowCount() - 1;
    const bool changed = OldVal != NewVal;
    // Giving up releases the OK button again, but only if the page has no recorded errors.
    const auto clear = [this, grid, Kind] {
        FChains[Kind] = {};
        ClearBlankRow(grid);
        btnOK->setEnabled(ErrorCounts[CodePage(Kind)] == 0);
    };
    // OK stays disabled while a code is half made. Clearing from Col onwards drops choices that
    // depended on the former value: after a new area in column 0, the old location in column 1
    // must be chosen again.
    const auto next = [this, grid, row](int Col) {
        btnOK->setEnabled(false);
        for (int c = Col; c < grid->ColCount(); ++c)
            grid->SetCells(c, row, QString());
        grid->EditLater(nullptr, Col);
    };
    QComboBox *delays = DelayBox(Kind);
    // The delay box's current item may remain from the code edited last, and a new code takes it
    // over. With no choice the first delay is used, and with an empty box the one found for code
    // -1.
    const auto delay = [this, delays]() -> TIvrInfo * {
        if (auto *chosen = LacChosen<TIvrInfo>(delays))
            return chosen;
        if (delays->count() > 0)
            return static_cast<TIvrInfo *>(delays->itemData(0).value<void *>());
        return IvrInfos->FindCode(-1);
    };

    if (Kind == 0) {
        if (ACol == 0) {
            FChains[0].From = NewVal.isEmpty() ? nullptr : LacChosen<TLocation>(cbLocationFrom);
            if (!FChains[0].From)
                return clear();
            grid->SetCells(0, row, FChains[0].From->GuiName());
            return next(1);
        }
        auto *to = NewVal.isEmpty() ? nullptr : LacChosen<TLocation>(cbLocationTo);
        TLocation *from = FChains[0].From;
        if (!from || !to)
            return clear();
        // The argument order is easy to mix up: the origin's area comes first and the target's
        // last, but between them the target's type and name each stand before the origin's.
        AddCode(0, new TAccessCode(static_cast<TOrgArea *>(from->OrgArea()), true, delay(), QString(), quint8(to->LocationType()),
                                   quint8(from->LocationType()), to->GuiName(), from->GuiName(), static_cast<TOrgArea *>(to->OrgArea())));
        return;
    }
    if (Kind == 1) {
        if (ACol == 0) {
            // Here, unlike kind 0, the text must also have changed: from empty to "A" goes on,
            // while leaving "A" as it was gives up the chain.
            FChains[1].From = changed && !NewVal.isEmpty() ? LacChosen<TLocation>(cbIvrLocationFrom) : nullptr;
            if (!FChains[1].From)
                return clear();
            return next(1);
        }
        if (ACol == 1) {
            auto *area = changed && !NewVal.isEmpty() ? LacChosen<TOrgArea>(cbIvrOrgareaTo) : nullptr;
            if (!area || !FChains[1].From)
                return clear();
            ReadAreaLocations(area);
            cbIvrLocationTo->clear();
            FillLocations(cbIvrLocationTo, ExtLocations.get());
            return next(2);
        }
        auto *to = changed && !NewVal.isEmpty() ? LacChosen<TLocation>(cbIvrLocationTo) : nullptr;
        TLocation *from = FChains[1].From;
        if (!from || !to)
            return clear();
        // The origin's area is null because the origin is an IVR location; for kind 2 it is the
        // target's area that is null.
        AddCode(1, new TAccessCode(nullptr, true, delay(), QString(), quint8(ltExtension), quint8(ltIvr),
                                   to->GuiName(), from->GuiName(), static_cast<TOrgArea *>(to->OrgArea())));
        return;
    }
    if (ACol == 0) {
        auto *area = NewVal.isEmpty() ? nullptr : LacChosen<TOrgArea>(cbGrOrgareaFrom);
        if (!area)
            return clear();
        ReadAreaLocations(area);
        cbGrLocationFrom->clear();
        FillLocations(cbGrLocationFrom, ExtLocations.get());
        return next(1);
    }
    if (ACol == 1) {
        FChains[2].From = changed && !NewVal.isEmpty() ? LacChosen<TLocation>(cbGrLocationFrom) : nullptr;
        if (!FChains[2].From)
            return clear();
        return next(2);
    }
    auto *to = changed && !NewVal.isEmpty() ? LacChosen<TLocation>(cbIvrGroupTo) : nullptr;
    TLocation *from = FChains[2].From;
    if (!from || !to)
        return clear();
    AddCode(2, new TAccessCode(static_cast<TOrgArea *>(from->OrgArea()), true, delay(), QString(), quint8(ltIvrGroup), quint8(ltExtension),
                               to->GuiName(), from->GuiName(), nullptr));
}

// Takes ownership of Code. Until the list accepts it, the local owner frees it on each early
// return, so callers must not use the pointer afterwards.
void TLocationAccessCodesForm::AddCode(int Kind, TAccessCode *Code)
{
    std::unique_ptr<TAccessCode> made(Code);
    TRQGridFrame *grid = CodeGrid(Kind);
    TListEditor *binding = FPages[CodePage(Kind)].Binding;
    FChains[Kind] = {};
    btnOK->setEnabled(ErrorCounts[CodePage(Kind)] == 0);
    if (!AccessCodes) {
        ClearBlankRow(grid);
        return;
    }
    // The same two ends once only (compared by their areas and names: the joined keys can collide).
    for (int i = 0; i < AccessCodes->Count(); ++i) {
        // A deleted code does not count, so the same two ends can be made again after a deletion.
        // When a live one matches, the blank row is emptied and the cursor goes to the prefix of
        // the code already there.
        TAccessCode *held = AccessCodes->GetItem(i);
        if (held->IsDeleted() || held->OrgNameFrom() != Code->OrgNameFrom() ||
            held->LocationNameFrom() != Code->LocationNameFrom() || held->OrgNameTo() != Code->OrgNameTo() ||
            held->LocationNameTo() != Code->LocationNameTo())
            continue;
        ClearBlankRow(grid);
        if (const int row = grid->RowOf(held); row >= TRQGridFrame::FixedRows())
            grid->GoToCell(CodeColumns(Kind) - 2, row);
        RunMessageBox(QMessageBox::Information,
                      QStringLiteral("An access code from %1 to %2 already exists.")
                          .arg(Code->LocationNameFrom(), Code->LocationNameTo()),
                      QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    // Without a delay of its own the code takes the undefined one, and says so.
    const bool undefined = !Code->IvrInfo() || Code->IvrInfo()->DBName() == QLatin1String("-1");
    // From here the list owns the code, and the plain pointer stays usable. The blank row is
    // cleared before the new row is added, while the last row still has no object.
    AccessCodes->Add(made.release());
    ClearBlankRow(grid);
    binding->AddObject(Code);
    if (undefined && !IvrInfos->UndefinedText().isEmpty()) {
        FUndefinedMarks[Kind].insert(Code);
        ++UndefinedCounts[Kind];
    }
    // Refreshed after the mark is set, so that the row is drawn with its warning picture.
    binding->RefreshObject(Code);
    // The code was made with an empty prefix, so editing continues in its prefix cell.
    grid->EditLater(Code, CodeColumns(Kind) - 2);
}
