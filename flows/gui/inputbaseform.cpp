/*
 * Lets the user edit an input object: its DTMF timings and control characters, its call parameter,
 * its phrase slots and its handling of invalid input and timeouts. SetObject copies the object
 * into the controls and ControlsToObject copies them back, but the phrase grid works differently:
 * its edits go straight into the slot objects. Grid rows and the phrase frame hold plain pointers
 * to those slots, so both must be emptied before the slots are let go, which ReleaseObjects does.
 * Handlers turn a row into its slot through RowPhrase and must expect null, since the blank last
 * row has none. Work that would disturb a running grid command or event is put off to the event
 * loop.
 */
#include "inputbaseform.h"

#include "flowimages.h"
#include "flowobjectsgrid.h"
#include "ivritemeditorframe.h"
#include "phraseaudio.h"
#include "phraseframe.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "flows/callparam.h"
#include "flows/dialogflow.h"
#include "flows/inputobject.h"
#include "flows/phrase.h"
#include "model/modelsession.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/spinedit.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Name of the dynamic property in which both character fields remember whether they are marked as
// conflicting, so that DTMFChange repaints them only when that state changes.
const char *const InputBaseConflictTag = "dtmfConflict";

// The keys a stop or repetition character may be.
const TCharSet &InputBaseDtmfKeys()
{
    static const TCharSet set({{'#', '#'}, {'*', '*'}, {'0', '9'}});
    return set;
}

// Slot names and descriptions keep the characters 9, 10, 13, 32-127 and 161-255 of code page 28591.
const TCharSet &InputBaseTextChars()
{
    static const TCharSet set({{9, 10}, {13, 13}, {32, 127}, {161, 255}});
    return set;
}

const QString &InputBaseConflictHint()
{
    static const QString text = QStringLiteral("Conflicting DTMF settings, DTMF choices must be unique");
    return text;
}

// Min and Max are both allowed values; the name becomes the object name under which the control
// can be found.
TSpinEdit *InputBaseSpin(QWidget *Parent, const char *Name, int Min, int Max)
{
    auto *e = new TSpinEdit(Parent);
    e->setObjectName(QString::fromLatin1(Name));
    e->SetMinValue(Min);
    e->SetMaxValue(Max);
    e->setFixedWidth(50);
    return e;
}

// Without a hint the tool tip stays unset. The control characters' labels also serve as the store
// of the normal hint, which DTMFChange reads back when a conflict ends.
QLabel *InputBaseLabel(const QString &Text, QWidget *Parent, const char *Name, const QString &Hint = QString())
{
    auto *l = new QLabel(Text, Parent);
    l->setObjectName(QString::fromLatin1(Name));
    if (!Hint.isEmpty())
        l->setToolTip(Hint);
    return l;
}

} // namespace

// Builds the pages and connects them while no object is known yet; SetObject brings the data
// later. The order inside matters where a step uses earlier controls: SetupPhraseGrid needs the
// grid and its two edit fields, and the callbacks need the phrase frame.
TfrmDialogInputBase::TfrmDialogInputBase(QWidget *Owner) : TDlgObjBaseForm(Owner)
{
    setObjectName(QStringLiteral("frmDialogInputBase"));
    auto *layout = new QVBoxLayout(pnlClient);
    layout->setContentsMargins(6, 0, 6, 0);
    pcPages = new QTabWidget(pnlClient);
    pcPages->setObjectName(QStringLiteral("pcPages"));
    layout->addWidget(pcPages, 1);
    chActive = new QCheckBox(QStringLiteral("The object is active"), pnlClient);
    chActive->setObjectName(QStringLiteral("chActive"));
    FitCheckBoxWidth(chActive);
    layout->addWidget(chActive, 0, Qt::AlignRight);

    // --- Settings for DTMF input ---
    tabMisc = new QWidget;
    tabMisc->setObjectName(QStringLiteral("tabMisc"));
    pcPages->addTab(tabMisc, QStringLiteral("Settings for DTMF input"));
    FMisc = new QGridLayout(tabMisc);
    lblCallParam = InputBaseLabel(QStringLiteral("Call parameter"), tabMisc, "lblCallParam");
    cbCallParam = new QComboBox(tabMisc);
    cbCallParam->setObjectName(QStringLiteral("cbCallParam"));
    cbCallParam->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    lblCallParam->setBuddy(cbCallParam);
    chFlushDTMF = new QCheckBox(QStringLiteral("Clear previous DTMF"), tabMisc);
    chFlushDTMF->setObjectName(QStringLiteral("chFlushDTMF"));
    const QString firstHint = QStringLiteral("Max number of seconds allowed until first character must be entered");
    const QString spaceHint = QStringLiteral("Max number of seconds allowed between subsequent characters");
    const QString charsHint = QStringLiteral("Max number of characters allowed for input");
    FTimings = new QWidget(tabMisc);
    FTimings->setObjectName(QStringLiteral("pnlTimings"));
    auto *timings = new QGridLayout(FTimings);
    timings->setContentsMargins(0, 0, 0, 0);
    txtMaxFirst = InputBaseLabel(QStringLiteral("Init. delay"), FTimings, "txtMaxFirst", firstHint);
    sedMaxFirst = InputBaseSpin(FTimings, "sedMaxFirst", 0, 999);
    txtMaxSpace = InputBaseLabel(QStringLiteral("Spacing"), FTimings, "txtMaxSpace", spaceHint);
    sedMaxSpace = InputBaseSpin(FTimings, "sedMaxSpace", 0, 999);
    txtMaxChars = InputBaseLabel(QStringLiteral("Max chars."), FTimings, "txtMaxChars", charsHint);
    sedMaxChars = InputBaseSpin(FTimings, "sedMaxChars", 1, 255);
    sedMaxFirst->setToolTip(firstHint);
    sedMaxSpace->setToolTip(spaceHint);
    sedMaxChars->setToolTip(charsHint);
    // Fills rows 0 to 2 of the panel's grid, so the stretch goes to row 3 and keeps the three
    // lines together at the top.
    MoveTimings(timings, 0);
    timings->setRowStretch(3, 1);

    gbCharacters = new QGroupBox(QStringLiteral("Control characters"), tabMisc);
    gbCharacters->setObjectName(QStringLiteral("gbCharacters"));
    auto *chars = new QGridLayout(gbCharacters);
    lblStopChar = InputBaseLabel(QStringLiteral("Stop character"), gbCharacters, "lblStopChar",
                                 QStringLiteral("Character for marking end of input"));
    edtStop = new QLineEdit(QStringLiteral("#"), gbCharacters);
    edtStop->setObjectName(QStringLiteral("edtStop"));
    edtStop->setToolTip(lblStopChar->toolTip());
    lblRepeatChar = InputBaseLabel(QStringLiteral("Repeat char."), gbCharacters, "lblRepeatChar",
                                   QStringLiteral("Character for repeating the prompts and clearing errors"));
    edtRepeat = new QLineEdit(gbCharacters);
    edtRepeat->setObjectName(QStringLiteral("edtRepeat"));
    edtRepeat->setToolTip(lblRepeatChar->toolTip());
    // Both fields share one handler because a change in either can start or end a conflict between
    // them. The event filter selects their text on focus and after a key, so with a length of 1
    // the next key replaces the character instead of being refused.
    for (QLineEdit *e : {edtStop, edtRepeat}) {
        e->setMaxLength(1);
        e->setFixedWidth(30);
        e->setAlignment(Qt::AlignCenter);
        e->installEventFilter(this);
        connect(e, &QLineEdit::textChanged, this, [this, e] { DTMFChange(e); });
    }
    lblStopChar->setBuddy(edtStop);
    lblRepeatChar->setBuddy(edtRepeat);
    chars->addWidget(lblStopChar, 0, 0);
    chars->addWidget(edtStop, 0, 1, Qt::AlignRight);
    chars->addWidget(lblRepeatChar, 1, 0);
    chars->addWidget(edtRepeat, 1, 1, Qt::AlignRight);
    chars->setRowStretch(2, 1);

    FMisc->addWidget(lblCallParam, 0, 0);
    FMisc->addWidget(cbCallParam, 0, 1, 1, 2);
    FMisc->addWidget(chFlushDTMF, 1, 0, 1, 3);
    FMisc->addWidget(FTimings, 2, 0, 1, 2, Qt::AlignTop);
    FMisc->addWidget(gbCharacters, 2, 2, Qt::AlignTop);
    FMisc->setColumnStretch(1, 1);
    // The stretch sits in row 9, well below the last row used here, which leaves rows 3 to 8 free
    // for further controls above the empty space.
    FMisc->setRowStretch(9, 1);

    // --- Phrases ---
    tabPhrases = new QWidget;
    tabPhrases->setObjectName(QStringLiteral("tabPhrases"));
    pcPages->addTab(tabPhrases, QStringLiteral("Phrases"));
    auto *phrases = new QVBoxLayout(tabPhrases);
    rqgPhrases = new TFlowIconGrid(tabPhrases);
    rqgPhrases->setObjectName(QStringLiteral("rqgPhrases"));
    // The two fields belong to the grid and stay hidden until it uses them as cell editors;
    // SetupPhraseGrid hands them over only to a user who may modify.
    edtPhraseName = new QLineEdit(rqgPhrases);
    edtPhraseName->setObjectName(QStringLiteral("edtPhraseName"));
    edtPhraseName->hide();
    edtPhraseDescr = new QLineEdit(rqgPhrases);
    edtPhraseDescr->setObjectName(QStringLiteral("edtPhraseDescr"));
    edtPhraseDescr->hide();
    for (QLineEdit *e : {edtPhraseName, edtPhraseDescr})
        connect(e, &QLineEdit::textChanged, this, [e] { FilterEditText(InputBaseTextChars(), e, 0, 0, true, CodePageLatin1); });
    tcPhrsCron = new QTabWidget(tabPhrases);
    tcPhrsCron->setObjectName(QStringLiteral("tcPhrsCron"));
    tsRec = new QWidget;
    tsRec->setObjectName(QStringLiteral("tsRec"));
    auto *rec = new QVBoxLayout(tsRec);
    fmePhrase = new TPhraseFrame(tsRec);
    fmePhrase->setObjectName(QStringLiteral("fmePhrase"));
    rec->addWidget(fmePhrase);
    rec->addStretch(1);
    tcPhrsCron->addTab(tsRec, QStringLiteral("Phrase recording"));
    phrases->addWidget(rqgPhrases, 1);
    phrases->addWidget(tcPhrsCron);
    SetupPhraseGrid();

    // --- Exits (the descendants fill it) ---
    tabExits = new QWidget;
    tabExits->setObjectName(QStringLiteral("tabExits"));
    pcPages->addTab(tabExits, QStringLiteral("Exits"));

    // --- Error handling ---
    tabErr = new QWidget;
    tabErr->setObjectName(QStringLiteral("tabErr"));
    pcPages->addTab(tabErr, QStringLiteral("Error handling"));
    pcPages->setTabToolTip(pcPages->indexOf(tabErr), QStringLiteral("Settings for invalid input and input timeout"));
    auto *err = new QVBoxLayout(tabErr);
    gbInvalid = new QGroupBox(QStringLiteral("Invalid input"), tabErr);
    gbInvalid->setObjectName(QStringLiteral("gbInvalid"));
    fmeInvalidInput = new TfmeInputErr(gbInvalid);
    fmeInvalidInput->setObjectName(QStringLiteral("fmeInvalidInput"));
    (new QVBoxLayout(gbInvalid))->addWidget(fmeInvalidInput);
    gbTimeout = new QGroupBox(QStringLiteral("Input timeout"), tabErr);
    gbTimeout->setObjectName(QStringLiteral("gbTimeout"));
    fmeInputTimeout = new TfmeInputErr(gbTimeout);
    fmeInputTimeout->setObjectName(QStringLiteral("fmeInputTimeout"));
    (new QVBoxLayout(gbTimeout))->addWidget(fmeInputTimeout);
    err->addWidget(gbInvalid);
    err->addWidget(gbTimeout);
    err->addStretch(1);

    // The page control's hint follows the tab under the mouse.
    FPagesHint = pcPages->toolTip();
    // Without mouse tracking the tab bar would report moves only while a button is held, and the
    // filter could not follow the pointer from tab to tab.
    pcPages->tabBar()->setMouseTracking(true);
    pcPages->tabBar()->installEventFilter(this);

    // The phrase frame starts without slot and directory.
    fmePhrase->SetPhrase(nullptr);
    // A changed phrase only needs the current row's audio cells redrawn, while a cleared one is
    // first written to the slot here, because FillAudioCells reads the item from the slot and not
    // from the frame.
    fmePhrase->OnPhraseChanged = [this](TPhraseFrame *, TIvrItem *) { FillAudioCells(); };
    fmePhrase->OnPhraseCleared = [this](TPhraseFrame *) {
        if (TPhrase *slot = RowPhrase(rqgPhrases->Row()))
            slot->SetIvrItem(fmePhrase->GetIvrItem());
        FillAudioCells();
    };

    connect(cbCallParam, &QComboBox::currentIndexChanged, this, [this] { cbCallParamChange(); });
    // The phrase grid is not handled here, as SetupPhraseGrid has already made it read-only by the
    // same test.
    if (!MayModify()) {
        tabMisc->setEnabled(false);
        chActive->setEnabled(false);
    }
    resize(620, 640);
}

// The order counts: playback stops and its files go first, then grid and frame drop their slot
// pointers, and only then does the object free the slots. Freeing them earlier would leave rows
// pointing at deleted slots.
TfrmDialogInputBase::~TfrmDialogInputBase()
{
    DeleteTempFile();
    ReleaseObjects();
    // The next editor reads the slots again, as stored (edits given up with the editor are gone with them).
    if (FInput)
        FInput->FreePhrases();
}

bool TfrmDialogInputBase::MayModify() const
{
    // The level must be above alView; a user with exactly alView may look but not change.
    return RightLevel() > alView;
}

bool TfrmDialogInputBase::IsMenu() const
{
    // False while no object is set, so the callers need no check of their own.
    return FInput && FInput->TypeId() == fotMenu;
}

TCallParameter *TfrmDialogInputBase::ChosenParameter() const
{
    // Null both when nothing is selected and when a menu's empty first entry is chosen, since that
    // entry carries a null pointer as its data.
    return static_cast<TCallParameter *>(cbCallParam->currentData().value<void *>());
}

// Puts the three label and field pairs into the rows from FirstRow on, labels in column 0 and
// fields in column 1. With FirstRow 4 they take rows 4, 5 and 6. The grid is a parameter so that
// the same controls can be placed in another layout.
void TfrmDialogInputBase::MoveTimings(QGridLayout *Grid, int FirstRow)
{
    const QList<QPair<QLabel *, TSpinEdit *>> rows = {
        {txtMaxFirst, sedMaxFirst}, {txtMaxSpace, sedMaxSpace}, {txtMaxChars, sedMaxChars}};
    for (int i = 0; i < rows.size(); ++i) {
        Grid->addWidget(rows[i].first, FirstRow + i, 0, Qt::AlignVCenter);
        Grid->addWidget(rows[i].second, FirstRow + i, 1, Qt::AlignRight);
    }
}

// --- The phrase grid ---

void TfrmDialogInputBase::SetupPhraseGrid()
{
    // Sets up what every user sees first: columns, hints and icons. The part after the rights
    // check adds editing, so anything that changes a slot belongs below that return.
    TFlowIconGrid &g = *rqgPhrases;
    g.SetButtonsMode(gbmNone);
    g.SetColCount(7);
    g.SetCaptions({QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Description"), QStringLiteral("Active"),
                   QStringLiteral("Repeat"), QStringLiteral("Audio file"), QStringLiteral("Phrase name")});
    g.AddCheckBox(pcActive, QStringLiteral("x"), QString());
    g.AddCheckBox(pcRepeat, QStringLiteral("x"), QString());
    for (int c : {int(pcId), int(pcAudio), int(pcPhraseName)})
        g.SetNoEdit(c, true);
    g.SetElastic(pcDescr, 1);
    g.SetAlignment(pcId, Qt::AlignRight | Qt::AlignVCenter);
    g.OnSelChanged = [this](TRQGridFrame *) { PhraseSelected(); };
    // The call with Down false marks the sorting as the user's own. From then on FillPhraseRows
    // sorts again by the grid's sort column after it has refilled the rows.
    g.OnHeaderClick = [this](TRQGridFrame *, int, Qt::KeyboardModifiers, bool Down, bool &) {
        if (!Down)
            FUserSorted = true;
    };
    g.OnCellHint = [this](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Info) { PhraseHint(ACol, ARow, Info); };
    g.DrawIcons = [this](QPainter &Painter, QRect &Rect, int ACol, int ARow, bool Selected) {
        if (ACol == pcActive && SlotHasTimers(RowPhrase(ARow)))
            DrawFlowCellIcon(Painter, Rect, Selected, rqgPhrases->isEnabled(), FlowStatusTimers, FlowStatusImages());
    };
    // Must use the same condition as DrawIcons above: the width is reserved exactly for the cells
    // in which an icon is drawn.
    g.IconsWidth = [this](int ACol, int ARow) {
        return ACol == pcActive && SlotHasTimers(RowPhrase(ARow)) ? FlowCellIconWidth(FlowStatusImages()) : 0;
    };
    if (!MayModify()) {
        g.SetNoEdit(pcActive, true);
        g.SetReadOnly(true);
        return;
    }
    g.SetControl(pcName, edtPhraseName);
    g.SetControl(pcDescr, edtPhraseDescr);
    // Narrows what may be edited and leaves CanEdit alone otherwise. The blank last row takes only
    // a name, which creates its slot; a deleted slot takes nothing; the columns before the name
    // and after Repeat are display only; a fixed slot allows just its Active box.
    g.SetOnEditQuery([this](TRQGridFrame *, int ACol, int ARow, bool &CanEdit) {
        TPhrase *slot = RowPhrase(ARow);
        if (!slot)
            CanEdit = ACol == pcName && ARow == rqgPhrases->RowCount() - 1;
        else if (slot->IsDeleted() || ACol < pcName || ACol > pcRepeat)
            CanEdit = false;
        else if (slot->IsFixed())
            CanEdit = ACol == pcActive;
    });
    g.OnCheckChange = [this](TRQGridFrame *, int ACol, int ARow, TCheckBoxState &State) {
        PhraseCheckChanged(ACol, ARow, State == cbChecked);
    };
    // The handlers' results are not needed here, because on a refused value they put the old text
    // back into the cell themselves.
    g.OnEditChecked = [this](TRQGridFrame *, int ACol, int ARow, const QString &OldVal, const QString &NewVal,
                             TValueState) {
        if (ACol == pcName)
            edtPhraseNameExit(ARow, OldVal, NewVal);
        else if (ACol == pcDescr)
            edtPhraseDescrExit(ARow, OldVal, NewVal);
    };
    g.SetOnAdd([this](TRQGridFrame *, int ARow, bool Query, TAddAction &Action) { AddPhrase(ARow, Query, Action); });
    g.SetOnDel([this](TRQGridFrame *, int ARow, bool Query, TDelAction &Action) { DeletePhrase(ARow, Query, Action); });
    // Keeps a blank row at the end, the one whose name cell the edit query above opens for a new
    // slot.
    g.SetEmptyEnding(true);
}

TPhrase *TfrmDialogInputBase::RowPhrase(int Row) const
{
    // Checks the range before asking the grid, so callers may pass -1, a header row or a row that
    // has just gone. The blank row and objects of another type also give null.
    return Row >= TRQGridFrame::FixedRows() && Row < rqgPhrases->RowCount() ? dynamic_cast<TPhrase *>(rqgPhrases->RQObjects(Row))
                                                                             : nullptr;
}

bool TfrmDialogInputBase::SlotHasTimers(TPhrase *Slot)
{
    // Timers marked as deleted do not count, so a slot whose timers are all deleted shows no icon
    // and no hint. A null slot simply has none.
    TCronList *timers = Slot ? Slot->GetTimers() : nullptr;
    for (int i = 0; timers && i < timers->Count(); ++i)
        if (!timers->GetItem(i)->IsDeleted())
            return true;
    return false;
}

int TfrmDialogInputBase::AddPhraseRow(TPhrase *Slot)
{
    const int row = rqgPhrases->AddRow(Slot, true);
    FillPhraseRow(row, Slot);
    return row;
}

int TfrmDialogInputBase::InsertPhraseSlot(TPhrase *Before)
{
    // Returns the new slot's row, or -1 when there is no object or no list. The slot goes into the
    // list first and the grid follows, so both keep the same order as long as the user has not
    // sorted the grid.
    TPhraseList *list = FInput ? FInput->GetPhrases() : nullptr;
    if (!list)
        return -1;
    // The fixed slots stay last: a slot inserted before one is appended to the numbered ones.
    if (Before && Before->IsFixed())
        Before = nullptr;
    // When Before is null the position among the fixed slots is left to the list; the code below
    // finds the matching row.
    TPhrase *slot = list->InsertPhrase(QString(), Before);
    // Its row: the given slot's, else that of the first fixed slot, else the end.
    int row = Before ? rqgPhrases->RowOf(Before) : -1;
    // Runs only without a given slot and stops at the first fixed one. If rows 1 and 2 hold
    // numbered slots and row 3 a fixed one, row becomes 3: the new slot is inserted there and the
    // fixed one moves to row 4.
    for (int r = TRQGridFrame::FixedRows(); !Before && r < rqgPhrases->RowCount() && row < 0; ++r)
        if (TPhrase *s = RowPhrase(r); s && s->IsFixed())
            row = r;
    if (row >= TRQGridFrame::FixedRows()) {
        rqgPhrases->InsertRow(slot, row, true);
        // What was typed into the blank row went to the new slot.
        const int last = rqgPhrases->RowCount() - 1;
        // The last row is emptied only when it is really the blank one, which the missing object
        // shows; otherwise a slot's cells would be wiped.
        if (rqgPhrases->EmptyEnding() && !rqgPhrases->RQObjects(last))
            for (int c = 0; c < rqgPhrases->ColCount(); ++c)
                rqgPhrases->SetCells(c, last, QString());
    } else {
        row = rqgPhrases->AddRow(slot, true);
    }
    // An insertion can change the numbers of other slots, so the ID cells of all rows are written
    // again and not just the new one.
    RefillSlotRows();
    return row;
}

void TfrmDialogInputBase::RefillSlotRows()
{
    for (int r = TRQGridFrame::FixedRows(); r < rqgPhrases->RowCount(); ++r)
        if (TPhrase *slot = RowPhrase(r))
            FillPhraseRow(r, slot);
}

void TfrmDialogInputBase::FillPhraseRow(int Row, TPhrase *Slot)
{
    if (!Slot)
        return;
    // A fixed slot shows a dash because it takes no part in the numbering that DeletePhrase closes
    // up.
    rqgPhrases->SetCells(pcId, Row, Slot->IsFixed() ? QStringLiteral("-") : QString::number(Slot->Id()));
    rqgPhrases->SetCells(pcName, Row, Slot->GuiName());
    rqgPhrases->SetCells(pcDescr, Row, Slot->Description());
    rqgPhrases->SetCells(pcActive, Row, Slot->Enabled() ? QStringLiteral("x") : QString());
    rqgPhrases->SetCells(pcRepeat, Row, Slot->Repeat() ? QStringLiteral("x") : QString());
    FillAudioCells(Row);
}

void TfrmDialogInputBase::FillAudioCells(int Row)
{
    // A negative row stands for the current one; the phrase frame's callbacks rely on this, since
    // the frame shows the slot of the selected row.
    if (Row < 0)
        Row = rqgPhrases->Row();
    TPhrase *slot = RowPhrase(Row);
    if (!slot)
        return;
    TIvrItem *item = slot->IvrItem();
    rqgPhrases->SetCells(pcAudio, Row, item ? item->SourcePhraseFile() : QString());
    rqgPhrases->SetCells(pcPhraseName, Row, item ? item->GuiName() : QString());
    rqgPhrases->InvalidateRow(Row);
}

void TfrmDialogInputBase::DeleteTempFile()
{
    // The player is stopped first so that it no longer uses the files when they are deleted.
    fmePhrase->Audio().StopPlayer();
    fmePhrase->Audio().DeleteFiles();
}

void TfrmDialogInputBase::PhraseCheckChanged(int ACol, int ARow, bool Checked)
{
    TPhrase *slot = RowPhrase(ARow);
    if (!slot || slot->IsDeleted())
        return;
    if (ACol == pcActive)
        slot->SetEnabled(Checked);
    else if (ACol == pcRepeat && !slot->IsFixed())
        slot->SetRepeat(Checked);
    // Writes the row from the slot even when nothing was taken over, so a box ticked on a fixed
    // slot's Repeat goes back to the slot's real value.
    FillPhraseRow(ARow, slot);
}

void TfrmDialogInputBase::AddPhrase(int ARow, bool Query, TAddAction &Action)
{
    if (!FInput) {
        Action = aaNone;
        return;
    }
    // The query round only asks whether adding is possible; leaving Action untouched agrees to it.
    // The work is done in the second call.
    if (Query)
        return;
    // Action must be read before it is reset: aaInsert puts the new slot before the current row's
    // slot, anything else appends it. It then becomes aaNone because InsertPhraseSlot adds the
    // grid row itself, and the grid must not add a second one.
    TPhrase *before = Action == aaInsert ? RowPhrase(ARow) : nullptr;
    Action = aaNone;
    const int row = InsertPhraseSlot(before);
    TPhrase *slot = RowPhrase(row);
    // The name editor opens once the command is done (unless the slot went again by then).
    QTimer::singleShot(0, rqgPhrases, [this, slot] {
        // The row is looked up again from the slot, as rows may have moved between the command and
        // this call.
        const int r = rqgPhrases->RowOf(slot);
        if (r >= TRQGridFrame::FixedRows()) {
            rqgPhrases->GoToCell(pcName, r);
            rqgPhrases->Edit(pcName, r);
        }
    });
}

// Three outcomes: nothing for the blank row or a slot already deleted, a mark for a stored slot,
// and real removal for one that was never stored. Only the last changes the list and the grid
// here.
void TfrmDialogInputBase::DeletePhrase(int ARow, bool Query, TDelAction &Action)
{
    TPhrase *slot = RowPhrase(ARow);
    TPhraseList *list = FInput ? FInput->Phrases() : nullptr;
    if (!slot || !list || slot->IsDeleted()) {
        Action = daNone;
        return;
    }
    if (Query) {
        Action = daMark;
        return;
    }
    if (!slot->IsNew()) {
        // Stays shown as deleted; the object's save deletes it on the server.
        Action = daMark;
        // Queued because the mark is set by the grid only after this method returns; the update
        // reads IsDeleted and would come too early if called now.
        QueuePhraseTimersTab();
        return;
    }
    // Never stored: it leaves the list and the grid, and the later slots take their numbers back.
    Action = daNone;
    // Number and kind are noted now, as they are needed to renumber the others once the slot has
    // left the list.
    const int id = slot->Id();
    const bool fixed = slot->IsFixed();
    // The frame must let go of the slot before it is deleted below.
    if (fmePhrase->Phrase() == slot)
        fmePhrase->SetPhrase(nullptr);
    list->ExtractByIndex(list->IndexOfObject(slot));
    rqgPhrases->DelRow(ARow);
    // Closes the gap in the numbers. Removing slot 3 of 1 to 5 turns 4 into 3 and 5 into 4, while
    // 1, 2 and the fixed slots keep theirs. Removing a fixed slot leaves no gap.
    if (!fixed)
        for (int i = 0; i < list->Count(); ++i) {
            TPhrase *later = list->GetItem(i);
            if (!later->IsFixed() && later->Id() > id) {
                // The timers are fetched before Renumber, while the slot still has its old number.
                later->GetTimers();
                later->Renumber(later->Id() - 1);
            }
        }
    // Once taken out of the list the slot is this method's to delete; it is cut from its owner
    // first.
    slot->SetOwner(nullptr);
    delete slot;
    // Nothing left to send for it: the object is as saved again when nothing else changed.
    if (!FInput->IsNew() && !FInput->IsSelfChanged() && FInput->ChildrenSaved())
        FInput->SetSaved();
    RefillSlotRows();
    // Another slot may now stand in the current row, so the phrase frame has to be given that one.
    PhraseSelected();
}

void TfrmDialogInputBase::ReopenPhraseEditor(int ACol, int ARow)
{
    // Put off because the callers run inside the grid's own check of a finished edit; the editor
    // can open again only when that is over.
    QTimer::singleShot(0, rqgPhrases, [this, ACol, ARow] { rqgPhrases->Edit(ACol, ARow); });
}

bool TfrmDialogInputBase::edtPhraseNameExit(int Row, const QString &OldVal, const QString &NewVal)
{
    // An untouched cell ends here, so leaving the blank row without typing creates no slot.
    if (NewVal == OldVal)
        return true;
    TPhrase *slot = RowPhrase(Row);
    QString err;
    // An existing slot checks the name itself; for the blank row there is no slot yet, so only the
    // general rule for names can be applied.
    const bool ok = slot ? slot->CheckGuiName(NewVal, err) : TRQObject::ValidGuiName(NewVal, err);
    if (!ok) {
        // The old name is back in the cell before the question appears. OK opens the editor for
        // another try, Cancel leaves the old name standing.
        rqgPhrases->SetCells(pcName, Row, OldVal);
        if (AskOkCancel(err))
            ReopenPhraseEditor(pcName, Row);
        return false;
    }
    if (!slot) {
        // The blank row: a new slot after the last one takes the name.
        const int row = InsertPhraseSlot(nullptr);
        slot = RowPhrase(row);
        // From here on the row is that of the new slot, which need not be the blank row that was
        // typed into: with fixed slots present it lies above them.
        Row = row;
        if (!slot)
            return false;
    }
    slot->SetGuiName(NewVal);
    FillPhraseRow(Row, slot);
    PhraseSelected();
    return true;
}

bool TfrmDialogInputBase::edtPhraseDescrExit(int Row, const QString &OldVal, const QString &NewVal)
{
    // Unlike a name, a description never creates a slot, so on the blank row the old text is put
    // back.
    TPhrase *slot = RowPhrase(Row);
    if (!slot) {
        rqgPhrases->SetCells(pcDescr, Row, OldVal);
        return false;
    }
    if (NewVal == OldVal)
        return true;
    QString err;
    if (!slot->CheckValue(NewVal, err)) {
        rqgPhrases->SetCells(pcDescr, Row, OldVal);
        if (AskOkCancel(err))
            ReopenPhraseEditor(pcDescr, Row);
        return false;
    }
    slot->SetDescription(NewVal);
    FillPhraseRow(Row, slot);
    return true;
}

QRect TfrmDialogInputBase::IconArea(const QRect &Cell)
{
    const int w = FlowStatusImages().ImageSize().width();
    // QRect's right() is the last column inside, hence the added 1. For a cell with left 100 and
    // width 60, right() is 159; an icon 16 wide gives left 143 and width 17, which ends at 159
    // again.
    return QRect(Cell.right() - w, Cell.top(), w + 1, Cell.height());
}

void TfrmDialogInputBase::PhraseHint(int ACol, int ARow, TGridHintInfo &Info) const
{
    // Adds to a hint that is already there on a new line instead of replacing it; the first line
    // gets no line break before it.
    auto append = [&Info](const QString &Line) {
        Info.HintStr = Info.HintStr.isEmpty() ? Line : Info.HintStr + QLatin1Char('\n') + Line;
    };
    if (ARow < TRQGridFrame::FixedRows()) {
        if (ACol == pcRepeat)
            append(QStringLiteral("Repeat the phrase every retry."));
        return;
    }
    if (ACol != pcActive || !SlotHasTimers(RowPhrase(ARow)))
        return;
    const QString text = QStringLiteral("There are timers controlling this phrase.");
    QAbstractItemView *view = rqgPhrases->Grid();
    // The view's model does not count the header rows, so they are subtracted from the grid row.
    const QRect cell = view->visualRect(view->model()->index(ARow - TRQGridFrame::FixedRows(), ACol));
    const QRect icon = IconArea(cell);
    if (icon.contains(view->viewport()->mapFromGlobal(Info.HintPos))) {
        Info.HintStr = text;
        // Limits the hint to the icon's area, so that moving on to the rest of the cell asks for a
        // new one. Outside the icon the timer text is only added to the cell's own hint.
        Info.CursorRect = icon;
    } else {
        append(text);
    }
}

void TfrmDialogInputBase::QueuePhraseTimersTab()
{
    // Several requests before the event loop runs are merged into one update.
    if (FTimersTabQueued)
        return;
    FTimersTabQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the update, so that a request made during it is queued again and not
            // lost.
            FTimersTabQueued = false;
            UpdatePhraseTimersTab();
        },
        Qt::QueuedConnection);
}

void TfrmDialogInputBase::PhraseSelected()
{
    // Passes null for the blank row, which empties the frame.
    fmePhrase->SetPhrase(RowPhrase(rqgPhrases->Row()));
    QueuePhraseTimersTab();
}

void TfrmDialogInputBase::UpdatePhraseTimersTab()
{
    TPhrase *slot = RowPhrase(rqgPhrases->Row());
    // Hides the whole tab control, recording included, when the current row has no slot or a
    // deleted one.
    tcPhrsCron->setVisible(slot && !slot->IsDeleted());
}

// --- DTMF characters ---

bool TfrmDialogInputBase::DtmfConflict() const
{
    // Two empty fields are no conflict: "#" and "#" give true, two empty texts give false.
    return !edtStop->text().isEmpty() && edtStop->text() == edtRepeat->text();
}

void TfrmDialogInputBase::DTMFChange(QLineEdit *Edit)
{
    // Filtering comes before the comparison, so a character that is not allowed never counts
    // towards a conflict.
    FilterEditText(InputBaseDtmfKeys(), Edit, 0, 0, true, CodePageLatin1);
    Edit->selectAll();
    const bool conflict = DtmfConflict();
    // Both fields always get the same mark, so looking at one is enough. Colours and hints stay
    // untouched while the state is the same.
    if (conflict == edtStop->property(InputBaseConflictTag).toBool())
        return;
    for (QLineEdit *e : {edtStop, edtRepeat}) {
        e->setProperty(InputBaseConflictTag, conflict);
        SetErrorColor(e, conflict);
        e->setToolTip(conflict ? InputBaseConflictHint() : (e == edtStop ? lblStopChar : lblRepeatChar)->toolTip());
    }
}

// --- Call parameter ---

void TfrmDialogInputBase::AddCallParamItem(TCallParameter *Param, bool First)
{
    // The display text: the name, with the contact-data key where that says more.
    const QString text = Param->GetDisplayText();
    // The parameter's address is the item's data; ChosenParameter casts it back and
    // SelectCallParam searches by it, so both must use the same void pointer form.
    const QVariant data = QVariant::fromValue<void *>(Param);
    // A menu's entry 0 is the empty choice and has to stay on top, so the first place for a
    // parameter is 1 there and 0 otherwise.
    if (First)
        cbCallParam->insertItem(IsMenu() ? 1 : 0, text, data);
    else
        cbCallParam->addItem(text, data);
}

void TfrmDialogInputBase::SelectCallParam(TCallParameter *Param)
{
    // Without a parameter a menu selects its empty entry 0, while other objects select nothing
    // (-1), which makes ClearHint ask for a choice.
    int index = Param ? cbCallParam->findData(QVariant::fromValue<void *>(Param)) : (IsMenu() ? 0 : -1);
    // A parameter that the list did not offer is added at the top, so the object's present value
    // stays visible and is not lost on saving.
    if (Param && index < 0) {
        AddCallParamItem(Param, true);
        index = cbCallParam->findData(QVariant::fromValue<void *>(Param));
    }
    cbCallParam->setCurrentIndex(index);
}

void TfrmDialogInputBase::FillCallParams()
{
    // Keeps clearing and filling from calling cbCallParamChange for each passing selection.
    const QSignalBlocker block(cbCallParam);
    cbCallParam->clear();
    if (!FInput)
        return;
    if (IsMenu())
        cbCallParam->addItem(QString(), QVariant::fromValue<void *>(nullptr));
    TCallParamList *list = FInput->GetCallParameters();
    for (int i = 0; list && i < list->Count(); ++i)
        AddCallParamItem(list->GetItem(i), false);
    SelectCallParam(FInput->GetCallParameter());
}

void TfrmDialogInputBase::cbCallParamChange()
{
    // While the form is filled the base form's SetObject checks once it knows the object.
    if (Object())
        ClearHint();
}

void TfrmDialogInputBase::ClearHint()
{
    // Shows the request instead of clearing as long as a parameter is required and missing. Menus
    // may go without one, and a user who cannot change the form is not asked.
    if (FInput && !IsMenu() && !ChosenParameter() && MayModify() && !ReadOnlyRequested()) {
        ShowValidationHint(QStringLiteral("Please select a call parameter."), cbCallParam,
                           QPoint(cbCallParam->width() / 2, cbCallParam->height()));
        return;
    }
    TDlgObjBaseForm::ClearHint();
}

// --- Object ---

void TfrmDialogInputBase::ReadAgain(TInputObjectBase *Object)
{
    // The slots are dropped before the details are loaded, so that none with given-up edits
    // remain. A failed reload is shown as a message and not passed on to the caller.
    Object->FreePhrases();
    try {
        Object->ReloadDetails(nullptr);
    } catch (const ERQException &e) {
        ShowInfo(e.Message());
    }
}

// One row per slot, in the order of their ids (the fixed ones last), unless the user sorted the grid.
void TfrmDialogInputBase::FillPhraseRows()
{
    // An open editor belongs to a row that is about to vanish, so it is closed before the grid is
    // cleared.
    rqgPhrases->HideEditor();
    rqgPhrases->BeginUpdate();
    rqgPhrases->Clear();
    QList<TPhrase *> ordered;
    if (TPhraseList *list = FInput ? FInput->GetPhrases() : nullptr)
        for (int i = 0; i < list->Count(); ++i)
            ordered << list->GetItem(i);
    // Numbered slots come first by rising number, fixed ones after them: fixed, 3, 1 becomes 1, 3,
    // fixed.
    std::stable_sort(ordered.begin(), ordered.end(), [](const TPhrase *a, const TPhrase *b) {
        if (a->IsFixed() != b->IsFixed())
            return !a->IsFixed();
        return a->Id() < b->Id();
    });
    for (TPhrase *slot : ordered)
        AddPhraseRow(slot);
    rqgPhrases->EndUpdate(true);
    // Sorting waits until all rows are in and the update has ended; it applies only after a header
    // click and with a valid sort column.
    if (FUserSorted && rqgPhrases->SortColumn() >= 0)
        rqgPhrases->Sort(rqgPhrases->SortColumn(), rqgPhrases->SortForward());
    rqgPhrases->FitColumns(true, true);
}

void TfrmDialogInputBase::ObjectSaved()
{
    // A save that inserted or deleted a slot let the slots go and reads them again: the rows show those.
    rqgPhrases->HideEditor();
    rqgPhrases->Clear();
    // The frame gives up the old slot before the new ones are read; PhraseSelected then hands it
    // the slot of the current row.
    fmePhrase->SetPhrase(nullptr);
    FillPhraseRows();
    PhraseSelected();
}

int TfrmDialogInputBase::SetObject(TBrowseList *List)
{
    // An empty list or an object of another type leaves FInput null, and the base form alone deals
    // with it.
    auto *o = List ? dynamic_cast<TInputObjectBase *>(List->Current()) : nullptr;
    FInput = o;
    if (!o)
        return TDlgObjBaseForm::SetObject(List);
    {
        // Blocked so that filling does not run the change handlers with one character new and the
        // other still from the previous object. The single DTMFChange call below then compares the
        // final pair.
        const QSignalBlocker a(chActive), b(chFlushDTMF), c(edtStop), d(edtRepeat);
        chActive->setChecked(o->Enabled());
        chFlushDTMF->setChecked(o->FlushDtmf());
        sedMaxFirst->SetValue(o->MaxTimeFirstChar());
        sedMaxSpace->SetValue(o->MaxTimeBetweenChars());
        sedMaxChars->SetValue(o->MaxNoOfChars());
        edtStop->setText(o->StopChar());
        edtRepeat->setText(o->RepetitionChar());
    }
    DTMFChange(edtStop);
    FillCallParams();

    FillPhraseRows();

    // Null when the object belongs to no flow list; the frames then get no directory. It is handed
    // over before the phrases that are chosen from it.
    TIvrItemList *directory = o->FlowList() ? &o->FlowList()->GetPhraseDirectory() : nullptr;
    fmePhrase->SetIvrItems(directory);
    fmeInvalidInput->SetIvrItems(directory);
    fmeInvalidInput->SetMaxErr(o->InvalidMaxError());
    fmeInvalidInput->SetRetryPhrase(o->GetInvalidRetryPhrase());
    fmeInvalidInput->SetExitPhrase(o->GetInvalidMaxPhrase());
    fmeInputTimeout->SetIvrItems(directory);
    fmeInputTimeout->SetMaxErr(o->TimeoutMaxError());
    fmeInputTimeout->SetRetryPhrase(o->GetTimeoutRetryPhrase());
    fmeInputTimeout->SetExitPhrase(o->GetTimeoutMaxPhrase());
    PhraseSelected();
    // Called last because the base form's checks look at the controls, which must hold this
    // object's values by then.
    return TDlgObjBaseForm::SetObject(List);
}

void TfrmDialogInputBase::ControlsToObject()
{
    TDlgObjBaseForm::ControlsToObject();
    TInputObjectBase *o = FInput;
    if (!o)
        return;
    o->SetEnabled(chActive->isChecked());
    // Descendants can keep these four values from being written; the control characters below are
    // written in any case. The phrase slots do not appear here, since the grid's handlers have
    // already changed them.
    if (WritesDtmfControls()) {
        o->SetFlushDtmf(chFlushDTMF->isChecked());
        o->SetMaxTimeBetweenChars(sedMaxSpace->Value());
        o->SetMaxNoOfChars(sedMaxChars->Value());
        o->SetMaxTimeFirstChar(sedMaxFirst->Value());
    }
    o->SetCallParameter(ChosenParameter());
    o->SetStopChar(edtStop->text());
    o->SetRepetitionChar(edtRepeat->text());
    o->SetInvalidMaxError(fmeInvalidInput->GetMaxErr());
    o->SetInvalidRetryPhrase(fmeInvalidInput->GetRetryPhrase());
    o->SetInvalidMaxPhrase(fmeInvalidInput->GetExitPhrase());
    o->SetTimeoutMaxError(fmeInputTimeout->GetMaxErr());
    o->SetTimeoutRetryPhrase(fmeInputTimeout->GetRetryPhrase());
    o->SetTimeoutMaxPhrase(fmeInputTimeout->GetExitPhrase());
}

bool TfrmDialogInputBase::SaveChanges()
{
    // If the base form refuses, the rows stay as they are and the user can go on editing.
    if (!TDlgObjBaseForm::SaveChanges())
        return false;
    // Dropped edits were read again from the server: nothing shown may point at what went with them.
    ReleaseObjects();
    return true;
}

// Empties everything that points at a slot but keeps FInput, which the destructor still needs for
// freeing the slots.
void TfrmDialogInputBase::ReleaseObjects()
{
    rqgPhrases->HideEditor();
    rqgPhrases->Clear();
    fmePhrase->SetPhrase(nullptr);
}

// --- Events ---

bool TfrmDialogInputBase::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == pcPages->tabBar() && Event->type() == QEvent::MouseMove) {
        const int tab = pcPages->tabBar()->tabAt(static_cast<QMouseEvent *>(Event)->position().toPoint());
        QString hint = tab >= 0 ? pcPages->tabToolTip(tab) : QString();
        // Between tabs, or on a tab without a hint of its own, the page control's original hint
        // applies.
        if (hint.isEmpty())
            hint = FPagesHint;
        if (hint != pcPages->toolTip()) {
            // Takes away the hint still on screen, which would otherwise go on describing the tab
            // the pointer has left.
            QToolTip::hideText();
            pcPages->setToolTip(hint);
        }
    } else if ((Watched == edtStop || Watched == edtRepeat) &&
               (Event->type() == QEvent::FocusIn || Event->type() == QEvent::KeyRelease)) {
        auto *edit = static_cast<QLineEdit *>(Watched);
        // Delayed because the filter sees the event before the field does: the field's own
        // handling would undo a selection made now. With the field as context, the call is dropped
        // if the field goes first.
        QTimer::singleShot(0, edit, [edit] { edit->selectAll(); });
    }
    // The event is passed on in each case; this filter only watches and never swallows one itself.
    return TDlgObjBaseForm::eventFilter(Watched, Event);
}
