/*
 * Edits a menu object: a grid of its exits with name, description, choice key, next object and
 * active switch, set in a form that adds timers for phrase slots and assignments and timers for
 * the selected exit. The grid frame checks a typed value, writes it straight into the outlet and
 * reports through OnRowChanged, on which the form loads its lower panes again and refreshes the
 * timer icons. The panes hold pointers into lists owned by the menu object, so they follow the
 * current row and must be emptied before those objects go. SetObject reads the object again before
 * a pane is given a list. Timers can be copied between an exit and a phrase slot from the grid's
 * popup menu.
 */
#include "menuforms.h"

#include "assignmentframe.h"
#include "cronframe.h"
#include "flowimages.h"
#include "flowobjectsgrid.h"
#include "inputform.h"

#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "flows/assignment.h"
#include "flows/callparam.h"
#include "flows/cron.h"
#include "flows/dialogflow.h"
#include "flows/menuobject.h"
#include "flows/phrase.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/imagelists.h"

#include <QAbstractItemView>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The keys of a choice: "#", "*", "0"-"9" and "A"-"D" (lower-case letters are raised).
const TCharSet &MenuChoiceKeys()
{
    static const TCharSet set({{'#', '#'}, {'*', '*'}, {'0', '9'}, {'A', 'D'}, {'a', 'd'}});
    return set;
}

// The characters kept in a description: tab, line feed, carriage return and the Latin-1 codes 32
// to 127 and 161 to 255. Codes 128 to 160, the upper control codes and the no-break space, are
// filtered out.
const TCharSet &MenuDescrChars()
{
    static const TCharSet set({{9, 10}, {13, 13}, {32, 127}, {161, 255}});
    return set;
}

// A list may still hold entries marked as deleted, so its count alone doesn't tell; a null outlet
// or a missing list counts as no assignments.
bool MenuHasLiveAssignments(const TMenuOutlet *Outlet)
{
    const TAssignmentList *list = Outlet ? Outlet->Assignments() : nullptr;
    for (int i = 0; list && i < list->Count(); ++i)
        if (!list->GetRQObject(i)->IsDeleted())
            return true;
    return false;
}

// Without an icon list the result is a null pixmap, which the drawing code tests for before it
// paints.
QPixmap MenuDuplicateIcon()
{
    TIconList *icons = IconList();
    return icons ? icons->ilHintIcons.Image(2) : QPixmap();
}

// Adds to Tabs a page Page (named Name) holding one timer frame Frame (named "fme" + the rest of Name) for
// timers of Type.
void AddTimerPage(QTabWidget *Tabs, const QString &Caption, const QString &Name, TCronActionType Type, QWidget *&Page,
                  TDlgStdCronFrame *&Frame)
{
    // Page and Frame are handed back through the references. The frame is a child of the page and
    // the tab widget takes over the page, so the caller deletes neither.
    Page = new QWidget;
    Page->setObjectName(Name);
    Frame = new TDlgStdCronFrame(Page);
    // The first two letters of the page name are cut off: "tsPhrsCron" gives "fmePhrsCron".
    Frame->setObjectName(QStringLiteral("fme") + Name.mid(2));
    Frame->SetActionType(Type);
    (new QVBoxLayout(Page))->addWidget(Frame);
    Tabs->addTab(Page, Caption);
}

} // namespace

// --- TDlgObjMenuExitsFrame ---

TDlgObjMenuExitsFrame::TDlgObjMenuExitsFrame(QWidget *Parent) : TDlgExitsFrame(Parent, 7, mcNext, mcGotoStart)
{
    setObjectName(QStringLiteral("DlgObjMenuExitsFrame"));
    lblExits->hide();
    SetCaptions(mcDescr, QStringLiteral("Description"));
    SetCaptions(mcActive, QStringLiteral("Active"));
    SetCaptions(mcDtmf, QStringLiteral("DTMF"));
    SetCaptions(mcNext, QStringLiteral("Next object"));
    SetCaptions(mcGotoStart, QStringLiteral("Goto object's start object"));
    SetElastic(mcGotoStart, 0);
    SetElastic(mcDescr, 1);
    // Only the choice outlets have a choice to switch.
    AddCheckBox(mcActive, QStringLiteral("x"), QString(), false, [this](TRQGridFrame *, int, int ARow, bool &Checkbox) {
        const TMenuOutlet *m = MenuOutlet(ARow);
        Checkbox = m && m->IsChoice();
    });

    edtDescr = new QLineEdit(this);
    edtDescr->setObjectName(QStringLiteral("edtDescr"));
    edtDescr->hide();
    edtDTMF = new QLineEdit(this);
    edtDTMF->setObjectName(QStringLiteral("edtDTMF"));
    edtDTMF->hide();
    connect(edtDTMF, &QLineEdit::textChanged, this,
            [this] { FilterEditText(MenuChoiceKeys(), edtDTMF, 0, 1, true, CodePageLatin1); });
    connect(edtDescr, &QLineEdit::textChanged, this,
            [this] { FilterEditText(MenuDescrChars(), edtDescr, 0, 0, true, CodePageLatin1); });

    pmiSyncTo = new QMenu(QStringLiteral("Copy timers to..."), this);
    pmiSyncTo->setObjectName(QStringLiteral("pmiSyncTo"));
    pmiSyncFrom = new QMenu(QStringLiteral("Fetch timers from..."), this);
    pmiSyncFrom->setObjectName(QStringLiteral("pmiSyncFrom"));
    QMenu *menu = GridMenu();
    // Taken before anything is inserted, so that both submenus and the separator land above the
    // inherited entries. In an empty menu this is null, and Qt then appends them instead.
    QAction *first = menu->actions().value(0);
    menu->insertMenu(first, pmiSyncTo);
    menu->insertMenu(first, pmiSyncFrom);
    menu->insertSeparator(first);

    if (Editable()) {
        // The switch goes straight into the outlet without passing through EditorLeft, so the
        // conditions for a change, a choice outlet that isn't deleted, are tested again here.
        OnCheckChange = [this](TRQGridFrame *, int ACol, int ARow, TCheckBoxState &State) {
            TMenuOutlet *outlet = MenuOutlet(ARow);
            if (ACol != mcActive || !outlet || !outlet->IsChoice() || outlet->IsDeleted())
                return;
            outlet->SetChoiceEnabled(State == cbChecked);
            RowChanged(ARow);
        };
    } else {
        SetNoEdit(mcActive, true);
        pmiSyncTo->menuAction()->setVisible(false);
        pmiSyncFrom->menuAction()->setVisible(false);
    }
    // The id column stays visible just for an elevated session that may edit; otherwise it is both
    // narrowed to nothing and hidden.
    if (Editable() && Elevated()) {
        OnIdChanged = [this](TDlgExitsFrame *) { IdChanged(); };
        // The id offered in the name cell and left as it is: the outlet takes it through the name's checks.
        OnEditUnchanged = [this](TRQGridFrame *, int ACol, int ARow, const QString &Val) {
            // The typed text is compared with the outlet's own name, not with the cell: an
            // accepted offer leaves the cell text unchanged, yet the outlet still lacks that name.
            if (TMenuOutlet *m = MenuOutlet(ARow); m && ACol == mcName && m->GuiName() != Val)
                EditorLeft(ACol, ARow, m->GuiName(), Val);
        };
    } else {
        SetColWidth(mcId, 0);
        Grid()->setColumnHidden(mcId, true);
    }
}

TMenuObject *TDlgObjMenuExitsFrame::Menu() const
{
    return dynamic_cast<TMenuObject *>(Object());
}

TMenuOutlet *TDlgObjMenuExitsFrame::MenuOutlet(int ARow) const
{
    return dynamic_cast<TMenuOutlet *>(RowOutlet(ARow));
}

// Timers marked as deleted stay in their list until they are removed, so each entry is looked at;
// a null list has no live timers.
bool TDlgObjMenuExitsFrame::HasLiveTimers(TCronList *Timers)
{
    for (int i = 0; Timers && i < Timers->Count(); ++i)
        if (!Timers->GetItem(i)->IsDeleted())
            return true;
    return false;
}

QString TDlgObjMenuExitsFrame::GetCellText(TOutlet *Outlet, int ACol)
{
    auto *m = dynamic_cast<TMenuOutlet *>(Outlet);
    if (m) {
        switch (ACol) {
        case mcDescr:
            return m->Description();
        case mcActive:
            // The "x" is the checked value given to AddCheckBox in the constructor; the two must
            // stay the same for the box to show its state.
            return m->IsChoice() && m->ChoiceEnabled() ? QStringLiteral("x") : QString();
        case mcDtmf:
            return m->Choice();
        default:
            break;
        }
    }
    return TDlgExitsFrame::GetCellText(Outlet, ACol);
}

void TDlgObjMenuExitsFrame::SetOutlets(TOutletList *Outlets)
{
    TDlgExitsFrame::SetOutlets(Outlets);
    // Room for the mark of duplicate choices beside the caption.
    const int dtmf = Grid()->horizontalHeader()->fontMetrics().horizontalAdvance(Captions(mcDtmf)) + 26;
    // The column is only widened here, so a larger width set by the base class is kept.
    if (ColWidth(mcDtmf) < dtmf)
        SetColWidth(mcDtmf, dtmf);
    if (Editable()) {
        SetControl(mcName, edtName);
        SetControl(mcDescr, edtDescr);
        SetControl(mcDtmf, edtDTMF);
    }
}

bool TDlgObjMenuExitsFrame::CanEditCell(int ACol, int ARow)
{
    TMenuOutlet *m = MenuOutlet(ARow);
    // The range test depends on the order of the column constants. Within it, a row that is not a
    // live choice refuses editing outright and the base class isn't asked; cells outside it are
    // left to the base.
    if (Editable() && m && ACol >= mcName && ACol <= mcDtmf)
        return m->IsChoice() && !m->IsDeleted() && !ReadOnly();
    return TDlgExitsFrame::CanEditCell(ACol, ARow);
}

void TDlgObjMenuExitsFrame::ReopenCell(int ACol, int ARow)
{
    // The editor is opened from the event loop, after the handling of the one just left has
    // returned. With the frame as context, the call is dropped if the frame is destroyed first.
    QTimer::singleShot(0, this, [this, ACol, ARow] { Edit(ACol, ARow); });
}

// Takes an edited value in three steps: compare with the old one, check it, then store it and
// refresh the row. The outlet is written only after the checks pass, so a refused value touches
// nothing but the cell.
void TDlgObjMenuExitsFrame::EditorLeft(int ACol, int ARow, const QString &OldVal, const QString &NewVal)
{
    TMenuOutlet *m = MenuOutlet(ARow);
    if (!m || (ACol != mcName && ACol != mcDescr && ACol != mcDtmf)) {
        TDlgExitsFrame::EditorLeft(ACol, ARow, OldVal, NewVal);
        return;
    }
    // The name cell may show a name offered for the outlet (its id): the outlet's own name is the old value.
    const QString old = ACol == mcName ? m->GuiName() : OldVal;
    if (old == NewVal) {
        // An offered id may still be in the cell. If an unnamed outlet is offered its id and the
        // user empties the cell, the old and new names are both empty, and the cell must be set
        // back to show that.
        if (ACol == mcName)
            SetCells(ACol, ARow, old);
        return;
    }
    QString err;
    bool ok = false;
    // Uniqueness is tested only when the name's form is accepted, so the message in err belongs to
    // the first check that failed.
    if (ACol == mcName)
        ok = m->CheckGuiName(NewVal, err) && NameIsUnique(m, NewVal, err);
    else
        ok = m->CheckValue(NewVal, err);
    if (!ok) {
        // The cell gets its old text back before the question is asked; OK opens the editor again
        // on that text, Cancel leaves the cell as it is.
        SetCells(ACol, ARow, old);
        InvalidateRow(ARow);
        if (AskOkCancel(err))
            ReopenCell(ACol, ARow);
        return;
    }
    if (ACol == mcName) {
        m->SetGuiName(NewVal);
    } else if (ACol == mcDescr) {
        m->SetDescription(NewVal);
    } else {
        m->SetChoice(NewVal);
        // A new key can create or resolve a duplicate in another row, so the marks of the whole
        // list are worked out again, not just this row's.
        FindDuplicateChoices();
    }
    RowChanged(ARow);
    if (ACol == mcName && OnNameChanged)
        OnNameChanged(this);
}

// The object's full outlet list is preferred to the one shown in the grid, so that a clash with an
// outlet not on screen is found too. Empty names don't clash, which lets several outlets stay
// unnamed.
bool TDlgObjMenuExitsFrame::NameTaken(const TOutlet *Outlet, const QString &Name) const
{
    TOutletList *outlets = Object() ? Object()->Outlets() : Outlets();
    return outlets && !Name.isEmpty() && !outlets->UniqueGuiName(Outlet, Name);
}

bool TDlgObjMenuExitsFrame::NameIsUnique(TMenuOutlet *Outlet, const QString &Name, QString &Err) const
{
    if (!NameTaken(Outlet, Name))
        return true;
    Err = QStringLiteral("The name already exists.");
    return false;
}

// Marks an outlet when an earlier one has the same key, so the first holder stays unmarked. With
// the keys "1", "2", "1", the third outlet matches the first and is marked alone. Empty keys and
// removed or deleted outlets don't count. The set holds bare pointers and must be built again when
// the outlets are replaced.
void TDlgObjMenuExitsFrame::FindDuplicateChoices()
{
    FDuplicates.clear();
    TOutletList *outlets = Menu() ? Outlets() : nullptr;
    for (int i = outlets ? outlets->Count() - 1 : 0; i >= 1; --i) {
        auto *m = dynamic_cast<TMenuOutlet *>(outlets->GetItem(i));
        if (!m || m->Choice().isEmpty() || m->IsRemoved() || m->IsDeleted())
            continue;
        for (int k = 0; k < i; ++k) {
            auto *earlier = dynamic_cast<TMenuOutlet *>(outlets->GetItem(k));
            if (earlier && !earlier->IsRemoved() && !earlier->IsDeleted() && earlier->Choice() == m->Choice()) {
                FDuplicates << m;
                break;
            }
        }
    }
    InvalidateCol(mcDtmf, true);
}

// Only an outlet without a name is offered its id; an existing name is left alone.
void TDlgObjMenuExitsFrame::IdChanged()
{
    TMenuOutlet *m = MenuOutlet(Row());
    if (!m || !m->GuiName().isEmpty())
        return;
    // The id is offered in the name cell; the name editor's checks decide whether the outlet takes it.
    SetCells(mcName, Row(), m->DBName());
    ReopenCell(mcName, Row());
}

// The common end of each change to an outlet: the row is written from the outlet again, then the
// owner is told. Since the form reacts by reloading the exit and phrase panes, the outlet must
// already hold its new values when this is called.
void TDlgObjMenuExitsFrame::RowChanged(int ARow)
{
    TMenuOutlet *m = MenuOutlet(ARow);
    if (!m)
        return;
    ShowRow(ARow, m);
    InvalidateRow(ARow);
    if (OnRowChanged)
        OnRowChanged(this, m);
}

// The checks made here return at once, so their state takes the place of the base class's; cells
// they don't decide go on to the base.
void TDlgObjMenuExitsFrame::DoValidateCell(int ACol, int ARow, TValueState &State)
{
    if (TMenuOutlet *m = MenuOutlet(ARow)) {
        if (ACol == mcName && NameTaken(m, m->GuiName())) {
            State = vsDuplicate;
            return;
        }
        if (ACol == mcDtmf && FDuplicates.contains(m)) {
            State = vsInvalid;
            return;
        }
        // For the outlet with this id the connection alone decides the state, so a valid
        // connection shows as normal whatever the base class would have found.
        if (ACol == mcNext && m->Id() == MenuCheckedOutletId) {
            State = m->IsConnectionValid() ? vsNormal : vsMissing;
            return;
        }
    }
    TDlgExitsFrame::DoValidateCell(ACol, ARow, State);
}

bool TDlgObjMenuExitsFrame::GridHintShow(int ACol, int ARow, const QPoint &Pos, TGridHintInfo &HintInfo)
{
    // The base class fills in its hint first; the cases below overwrite it, and its answer stands
    // if none of them applies.
    const bool shown = TDlgExitsFrame::GridHintShow(ACol, ARow, Pos, HintInfo);
    TMenuOutlet *m = MenuOutlet(ARow);
    if (!m)
        return shown;
    // Grid rows count the fixed rows but model rows don't: with one fixed row, grid row 3 is model
    // row 2.
    const QRect cell = Grid()->visualRect(Grid()->model()->index(ARow - FixedRows(), ACol));
    const QPoint below = Grid()->viewport()->mapToGlobal(cell.bottomLeft());
    if (ACol == mcName && NameTaken(m, m->GuiName())) {
        HintInfo.HintStr = QStringLiteral("The name already exists.");
        HintInfo.HintPos = below;
        return true;
    }
    // Unlike the other hints, this one needs the pointer over the icon, not just anywhere in the
    // cell.
    if (ACol == mcActive && HasLiveTimers(m->GetTimers()) && TfrmDialogInputBase::IconArea(cell).contains(Pos)) {
        HintInfo.HintStr = QStringLiteral("There are timers controlling this outlet.");
        HintInfo.CursorRect = TfrmDialogInputBase::IconArea(cell);
        return true;
    }
    if (ACol == mcNext && !m->IsConnectionValid()) {
        HintInfo.HintStr = QStringLiteral("This exit must be connected!");
        HintInfo.HintPos = below;
        return true;
    }
    return shown;
}

void TDlgObjMenuExitsFrame::GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow)
{
    // The base class paints first, since the icons have to lie on top of the cell's text and
    // background.
    TDlgExitsFrame::GridDrawCell(Painter, Option, ACol, ARow);
    // Stays null outside the key column or when nothing is duplicated, so the later tests for null
    // also cover those cases.
    const QPixmap dup = ACol == mcDtmf && !FDuplicates.isEmpty() ? MenuDuplicateIcon() : QPixmap();
    // The caption carries the mark as soon as any choice is duplicated, even if the row concerned
    // is scrolled out of sight. It is centred by half the spare height: a 12 pixel icon in a 20
    // pixel row starts 4 pixels down.
    if (ARow < FixedRows()) {
        if (!dup.isNull())
            Painter->drawPixmap(Option.rect.right() - dup.width() - 3,
                                Option.rect.top() + (Option.rect.height() - dup.height()) / 2, dup);
        return;
    }
    TMenuOutlet *m = MenuOutlet(ARow);
    if (!m)
        return;
    const bool selected = Option.state.testFlag(QStyle::State_Selected);
    QRect r = Option.rect.adjusted(0, 0, -1, 0);
    // The background brush is changed for the icons, so the painter's state is saved here and
    // restored at the end; a return added in between would leave it changed for the next cell.
    Painter->save();
    Painter->setBackground(Option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
    if (ACol == mcDescr && MenuHasLiveAssignments(m))
        DrawFlowCellIcon(*Painter, r, selected, isEnabled(), FlowStatusAssignments, FlowStatusImages());
    if (ACol == mcActive && HasLiveTimers(m->GetTimers()))
        DrawFlowCellIcon(*Painter, r, selected, isEnabled(), FlowStatusTimers, FlowStatusImages());
    if (!dup.isNull() && FDuplicates.contains(m))
        Painter->drawPixmap(r.right() - dup.width() - 2, r.top() + (r.height() - dup.height()) / 2, dup);
    Painter->restore();
}

void TDlgObjMenuExitsFrame::DoPopup(QMenu *Menu)
{
    TDlgExitsFrame::DoPopup(Menu);
    // The submenus depend on the current row and on timers that may have changed since the last
    // time, so they are built on every popup.
    FillSyncMenus();
}

void TDlgObjMenuExitsFrame::FillSyncMenus()
{
    pmiSyncTo->clear();
    pmiSyncFrom->clear();
    TMenuOutlet *m = MenuOutlet(Row());
    TMenuObject *menu = Menu();
    // The list stays null unless the current row is a live choice outlet that may be edited; the
    // loop then adds nothing and both submenus end up disabled.
    TPhraseList *list = Editable() && m && m->IsChoice() && !m->IsDeleted() && menu ? menu->GetPhrases() : nullptr;
    const bool outletTimers = list && HasLiveTimers(m->GetTimers());
    for (int i = 0; list && i < list->Count(); ++i) {
        TPhrase *slot = list->GetItem(i);
        if (slot->IsDeleted())
            continue;
        // The number is the slot's place in the whole list, deleted slots included, so numbers can
        // be skipped. The first slot, named "Welcome" and described as "Day", reads "1 Welcome
        // (Day)".
        const QString caption = slot->Description().isEmpty()
                                    ? QStringLiteral("%1 %2").arg(i + 1).arg(slot->GuiName())
                                    : QStringLiteral("%1 %2 (%3)").arg(i + 1).arg(slot->GuiName(), slot->Description());
        // A slot is offered as a target only if the exit has live timers to give, and as a source
        // only if the slot itself has some. The action keeps the position, not the pointer, and
        // SyncClick looks the slot up again.
        if (outletTimers)
            connect(pmiSyncTo->addAction(caption), &QAction::triggered, this, [this, i] { SyncClick(true, i); });
        if (HasLiveTimers(slot->GetTimers()))
            connect(pmiSyncFrom->addAction(caption), &QAction::triggered, this, [this, i] { SyncClick(false, i); });
    }
    pmiSyncTo->setEnabled(!pmiSyncTo->isEmpty());
    pmiSyncFrom->setEnabled(!pmiSyncFrom->isEmpty());
}

void TDlgObjMenuExitsFrame::SyncClick(bool To, int Position)
{
    TMenuOutlet *m = MenuOutlet(Row());
    TMenuObject *menu = Menu();
    TPhraseList *list = menu ? menu->GetPhrases() : nullptr;
    // The position was stored when the menu was filled, so the outlet and the range are tested
    // again before the list is used.
    if (!m || !m->IsChoice() || !list || Position < 0 || Position >= list->Count())
        return;
    TPhrase *slot = list->GetItem(Position);
    if (To)
        CopyTimers(m->GetTimers(), slot->GetTimers(), slot);
    else
        CopyTimers(slot->GetTimers(), m->GetTimers(), m);
    // Called for both directions: when a slot received the timers, the form's handler still
    // reloads the phrase pane and both tab icons.
    RowChanged(Row());
}

// Replaces the timers of Dest with copies of the live ones in Source. If Dest holds one stored and
// one new timer and Source two live ones, the stored timer is marked as deleted, the new one is
// freed and two copies are added. An empty Source therefore clears Dest.
void TDlgObjMenuExitsFrame::CopyTimers(TCronList *Source, TCronList *Dest, TRQObject *NewOwner)
{
    // Equal lists must be turned away: the clearing below could free timers that are still waiting
    // in the list of those to copy.
    if (!Source || !Dest || Source == Dest)
        return;
    QList<TCron *> copied;
    for (int i = 0; i < Source->Count(); ++i)
        if (!Source->GetItem(i)->IsDeleted())
            copied << Source->GetItem(i);
    // Runs backwards because Remove shortens the list. A timer that is still new is taken out and
    // freed, while any other stays in the list with its deleted mark.
    for (int i = Dest->Count() - 1; i >= 0; --i) {
        TCron *t = Dest->GetItem(i);
        if (t->IsNew()) {
            Dest->Remove(t);
            delete t;
        } else if (!t->IsDeleted()) {
            t->SetDeleted();
        }
    }
    // The action type follows the new owner, not the source: an outlet's timers and a phrase
    // slot's timers carry different types, so a copy across the two has to change it.
    const int actionType = dynamic_cast<TOutlet *>(NewOwner) ? catMenuOutlet : catMenuPhraseSlot;
    for (TCron *s : copied) {
        TCron *copy = TRQObject::CreateCopy(*s, NewOwner);
        copy->SetFlowObject(s->FlowObject());
        copy->SetActionType(actionType);
        // Marked as new, so that a further copy onto the same list frees these timers instead of
        // marking them as deleted.
        copy->SetNew();
        Dest->Add(copy);
    }
}

// --- TfrmDialogMenu ---

TfrmDialogMenu::TfrmDialogMenu(QWidget *Owner) : TfrmDialogInputBase(Owner)
{
    setObjectName(QStringLiteral("frmDialogMenu"));
    // The three timings go into "Max limits".
    gbMaxLimits = new QGroupBox(QStringLiteral("Max limits"), tabMisc);
    gbMaxLimits->setObjectName(QStringLiteral("gbMaxLimits"));
    auto *limits = new QGridLayout(gbMaxLimits);
    MoveTimings(limits, 0);
    MiscLayout()->removeWidget(TimingsPanel());
    TimingsPanel()->hide();
    MiscLayout()->addWidget(gbMaxLimits, 2, 0, 1, 2, Qt::AlignTop);

    // The timers of the current phrase slot.
    AddTimerPage(tcPhrsCron, QStringLiteral("Phrase timers"), QStringLiteral("tsPhrsCron"), catMenuPhraseSlot, tsPhrsCron,
                 fmePhrsCron);
    // A change of the slot's timers can alter both the icon on the tab and the one in the slot's
    // row, so both are refreshed.
    fmePhrsCron->OnChange = [this](TDlgStdCronFrame *) {
        UpdatePhrasesTabIcon();
        rqgPhrases->InvalidateRow(rqgPhrases->Row());
    };

    // The exits above, the assignments and timers of the selected exit below.
    auto *exits = new QVBoxLayout(tabExits);
    splExits = new QSplitter(Qt::Vertical, tabExits);
    splExits->setObjectName(QStringLiteral("splExits"));
    fmeExits = new TDlgObjMenuExitsFrame(splExits);
    fmeExits->setObjectName(QStringLiteral("fmeExits"));
    pcExitSettings = new QTabWidget(splExits);
    pcExitSettings->setObjectName(QStringLiteral("pcExitSettings"));
    tsAssgn = new QWidget;
    tsAssgn->setObjectName(QStringLiteral("tsAssgn"));
    fmeAssignments = new TDlgAssignmentFrame(tsAssgn);
    fmeAssignments->setObjectName(QStringLiteral("fmeAssignments"));
    (new QVBoxLayout(tsAssgn))->addWidget(fmeAssignments);
    pcExitSettings->addTab(tsAssgn, QStringLiteral("Assignments for selected exit"));
    AddTimerPage(pcExitSettings, QStringLiteral("Exit timers"), QStringLiteral("tsXitCron"), catMenuOutlet, tsXitCron,
                 fmeXitCron);
    splExits->addWidget(fmeExits);
    splExits->addWidget(pcExitSettings);
    // Extra height is shared 3 to 2 between the exits and their settings: of 100 added pixels,
    // about 60 go to the grid.
    splExits->setStretchFactor(0, 3);
    splExits->setStretchFactor(1, 2);
    exits->addWidget(splExits);

    fmeExits->OnSelChanged = [this](TRQGridFrame *) { ExitSelected(); };
    fmeExits->OnRowChanged = [this](TDlgObjMenuExitsFrame *, TMenuOutlet *) {
        // Timers may have been copied either way.
        ExitSelected();
        PhraseSelected();
        UpdateExitsTabIcon();
        UpdatePhrasesTabIcon();
        rqgPhrases->Invalidate();
    };
    fmeXitCron->OnChange = [this](TDlgStdCronFrame *) { UpdateExitsTabIcon(); };
    fmeAssignments->OnChange = [this](TDlgAssignmentFrame *) { fmeExits->InvalidateRow(fmeExits->Row()); };
    resize(680, 660);
}

TfrmDialogMenu::~TfrmDialogMenu()
{
    // Called from this destructor because the child frames still exist here and the call reaches
    // this class's override; from a base class destructor it would not.
    ReleaseObjects();
}

// Takes the owners and lists away from the panes and empties the grid before the base class lets
// go of its own, so that no pane is left pointing into released objects.
void TfrmDialogMenu::ReleaseObjects()
{
    fmePhrsCron->SetOwner(nullptr);
    fmePhrsCron->SetTimers(nullptr);
    fmeXitCron->SetOwner(nullptr);
    fmeXitCron->SetTimers(nullptr);
    fmeAssignments->SetOwner(nullptr);
    fmeAssignments->SetAssignments(nullptr);
    fmeExits->Clear();
    TfrmDialogInputBase::ReleaseObjects();
}

int TfrmDialogMenu::SetObject(TBrowseList *List)
{
    // Null when the current object is not a menu; the panes are then not loaded, and the tab icon
    // methods treat the null as no timers.
    FMenu = List ? dynamic_cast<TMenuObject *>(List->Current()) : nullptr;
    if (TMenuObject *m = FMenu) {
        // Slots, timers, outlets and assignments as the server holds them now.
        ReadAgain(m);
        // The grid must have the object before FindDuplicateChoices runs, as that works on the
        // frame's own object and outlets.
        fmeExits->SetObject(m);
        fmePhrsCron->SetFlowObject(m);
        fmeXitCron->SetFlowObject(m);
        fmeExits->FindDuplicateChoices();
        UpdatePhrasesTabIcon();
        UpdateExitsTabIcon();
        TDialogFlowList *flows = m->FlowList();
        // Without a flow list the assignments get no call parameters to choose from.
        fmeAssignments->SetParameters(flows ? flows->CallParams().GetList(fotMenu) : nullptr);
        ExitSelected();
    }
    return TfrmDialogInputBase::SetObject(List);
}

void TfrmDialogMenu::ObjectSaved()
{
    // The slot timers went with the slots.
    fmePhrsCron->SetOwner(nullptr);
    fmePhrsCron->SetTimers(nullptr);
    TfrmDialogInputBase::ObjectSaved();
}

void TfrmDialogMenu::PhraseSelected()
{
    TPhrase *slot = RowPhrase(rqgPhrases->Row());
    fmePhrsCron->SetOwner(slot);
    // A deleted slot remains the owner but its timers aren't shown, so they can't be edited there.
    fmePhrsCron->SetTimers(slot && !slot->IsDeleted() ? slot->GetTimers() : nullptr);
    TfrmDialogInputBase::PhraseSelected();
}

// Goes through the exits in grid order and stops at the first live one whose assignments lack a
// value. The base class's check comes first, so its pages are dealt with before this one is
// brought to the front.
bool TfrmDialogMenu::RequiredValuesGiven()
{
    if (!TfrmDialogInputBase::RequiredValuesGiven())
        return false;
    // An exit not on screen: its row is chosen, so that its assignments show with the missing value opened.
    for (int r = TRQGridFrame::FixedRows(); r < fmeExits->RowCount(); ++r) {
        TMenuOutlet *outlet = fmeExits->MenuOutlet(r);
        if (!outlet || outlet->IsDeleted() || !TDlgAssignmentFrame::LacksRequiredValue(outlet->Assignments()))
            continue;
        pcPages->setCurrentWidget(tabExits);
        pcExitSettings->setCurrentWidget(tsAssgn);
        fmeExits->GoToCell(fmeExits->Col(), r);
        // Called directly so that the assignments of this row are loaded before the grid below is
        // checked, even if the row was already the current one and the move changed no selection.
        ExitSelected();
        return fmeAssignments->rqgAssignments->RequiredCellsFilled();
    }
    return true;
}

// Points both lower panes at the current exit. Assignments are shown for any outlet that has a
// list, timers only for a live choice outlet; with no outlet, both panes are emptied and the
// assignments disabled.
void TfrmDialogMenu::ExitSelected()
{
    TMenuOutlet *outlet = fmeExits->MenuOutlet(fmeExits->Row());
    fmeAssignments->SetOwner(outlet);
    fmeAssignments->SetAssignments(outlet ? outlet->Assignments() : nullptr);
    fmeAssignments->setEnabled(outlet && outlet->Assignments());
    fmeXitCron->SetOwner(outlet);
    fmeXitCron->SetTimers(outlet && outlet->IsChoice() && !outlet->IsDeleted() ? outlet->GetTimers() : nullptr);
}

// Shows the timer icon on the tab if at least one exit that hasn't been removed has a live timer.
// The search stops at the first hit, and an empty icon clears the mark once the last timer is
// gone.
void TfrmDialogMenu::UpdateExitsTabIcon()
{
    bool timers = false;
    TOutletList *outlets = FMenu ? FMenu->Outlets() : nullptr;
    for (int i = 0; outlets && i < outlets->Count() && !timers; ++i)
        if (auto *m = dynamic_cast<TMenuOutlet *>(outlets->GetItem(i)); m && !m->IsRemoved())
            timers = TDlgObjMenuExitsFrame::HasLiveTimers(m->GetTimers());
    pcPages->setTabIcon(pcPages->indexOf(tabExits), timers ? QIcon(FlowStatusImages().Image(FlowStatusTimers)) : QIcon());
    if (pcPages->currentWidget() == tabExits)
        fmeExits->InvalidateRow(fmeExits->Row());
}

// The same for the phrase slots, where deleted slots are passed over even if they still hold
// timers.
void TfrmDialogMenu::UpdatePhrasesTabIcon()
{
    bool timers = false;
    TPhraseList *list = FMenu ? FMenu->GetPhrases() : nullptr;
    for (int i = 0; list && i < list->Count() && !timers; ++i)
        timers = !list->GetItem(i)->IsDeleted() && SlotHasTimers(list->GetItem(i));
    pcPages->setTabIcon(pcPages->indexOf(tabPhrases), timers ? QIcon(FlowStatusImages().Image(FlowStatusTimers)) : QIcon());
    if (pcPages->currentWidget() == tabPhrases)
        rqgPhrases->InvalidateRow(rqgPhrases->Row());
}

void RegisterMenuInputObjectEditors()
{
    // Each type is tested by itself, so an editor entered earlier for one of them is kept while
    // the other is still added. The new form gets Owner as its parent.
    if (!FlowObjectEditor(fotMenu))
        RegisterFlowObjectEditor(fotMenu, [](QWidget *Owner) { return new TfrmDialogMenu(Owner); });
    if (!FlowObjectEditor(fotInput))
        RegisterFlowObjectEditor(fotInput, [](QWidget *Owner) { return new TfrmDialogInput(Owner); });
}
