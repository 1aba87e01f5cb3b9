/*
 * Edits the sub areas of the user's accessible areas in a grid, with a side panel for the contents
 * of the selected one. The constructor gathers the areas' own objects into one shared list, which
 * the list editor shows and changes in memory. After a change, the rows are validated again to
 * decide whether OK and Apply are enabled. Saving queues deletions, then additions and changes in
 * one batch, and reads the outcome back from the objects. On closing, the layout is read first,
 * then the grids let go of the objects, and new ones never saved are deleted.
 */
#include "subareafrm.h"

#include "base/batchcall.h"
#include "base/constants.h"
#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "connection/session/rquser.h"
#include "areasubareas.h"
#include "gridlayout.h"
#include "model/orgarea.h"
#include "shell/core/modalresult.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/prefixedit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kSubAreaPanelMinWidth = 200;

// The classes of sub-area contents by index: caption and class name.
struct TSubAreaContentClass
{
    TRQObjectType Type;
    const char *Caption;
    const char *ClassName;
};
// The tab captions are looked up here by int(type), so the rows must stay in the order of the
// TRQObjectType values. FillContents walks the same table, which makes it the order of the rows
// under "[All]" too.
constexpr TSubAreaContentClass kSubAreaClasses[] = {
    {otDomain, "Queue", "domain"},      {otAgent, "Agent", "agent"},
    {otSkill, "Skill", "skill"},        {otGroup, "Group", "group"},
    {otQuicktext, "Canned response", "quicktext"}, {otTask, "Task type", "errand"},
    {otCbAppt, "Callback appointment schedule", "apptSchedule"}};
// The classes the window shows, in tab order; the last tab shows them all.
constexpr TRQObjectType kSubAreaShown[] = {otDomain, otAgent, otSkill, otTask};

// The cast is unchecked, so Obj must be a sub area or null. Null stays null, which the callers
// test for.
TSubArea *SubAreaOf(TRQObject *Obj)
{
    return static_cast<TSubArea *>(Obj);
}

// Adds no members: its own type lets the dynamic_cast in GetFormData and SetFormData tell this
// window's data from other form data, which they then leave alone.
class TSubAreaFormData : public TGridsFormData
{
};

} // namespace

TSubArea *SubAreaForm::TSubAreaList::GetItem(int Index) const
{
    return static_cast<TSubArea *>(GetRQObject(Index));
}

TSubAreaFrm::TSubAreaFrm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("SubAreaFrm"));
    setWindowTitle(QStringLiteral("Subareas"));
    TAdminUser *user = CurrentUser();
    TRQObjectList &areas = user->GetAccessibleAreas();
    // Without an accessible area, no function for creating rows is set, the area and short name
    // columns are read-only and deleting is refused.
    FCanEdit = !areas.IsEmpty();

    auto *layout = new QVBoxLayout(pnlMain);
    sptDetails = new QSplitter(Qt::Horizontal, pnlMain);
    sptDetails->setObjectName(QStringLiteral("sptDetails"));
    layout->addWidget(sptDetails, 1);
    rqgSub = new TRQGridFrame(sptDetails);
    rqgSub->setObjectName(QStringLiteral("rqgSub"));
    sptDetails->addWidget(rqgSub);

    pnlItems = new QWidget(sptDetails);
    pnlItems->setObjectName(QStringLiteral("pnlItems"));
    auto *items = new QVBoxLayout(pnlItems);
    items->setContentsMargins(0, 0, 0, 0);
    lblItems = new QLabel(QStringLiteral("Contents"), pnlItems);
    lblItems->setObjectName(QStringLiteral("lblItems"));
    tcTabs = new QTabBar(pnlItems);
    tcTabs->setObjectName(QStringLiteral("tcTabs"));
    for (TRQObjectType type : kSubAreaShown)
        tcTabs->addTab(QString::fromLatin1(kSubAreaClasses[int(type)].Caption));
    tcTabs->addTab(QStringLiteral("[All]"));
    rqgItems = new TRQGridFrame(pnlItems);
    rqgItems->setObjectName(QStringLiteral("rqgItems"));
    rqgItems->SetColCount(3);
    rqgItems->SetCells(0, 0, QStringLiteral("Type"));
    rqgItems->SetCells(1, 0, QStringLiteral("Short name"));
    rqgItems->SetCells(2, 0, QStringLiteral("Name"));
    rqgItems->SetElastic(2, 1);
    rqgItems->SetReadOnly(true);
    rqgItems->SetButtons(gbExport);
    items->addWidget(lblItems);
    items->addWidget(tcTabs);
    items->addWidget(rqgItems, 1);
    sptDetails->addWidget(pnlItems);
    sptDetails->setStretchFactor(0, 1);
    pnlItems->setMinimumWidth(kSubAreaPanelMinWidth);
    sptDetails->setCollapsible(1, true);
    pnlItems->hide();

    auto *buttons = new QHBoxLayout;
    imgWarning = NewHiddenChangesWarning(pnlMain);
    btnApply = new QPushButton(QStringLiteral("&Apply"), pnlMain);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    buttons->addStretch(1);
    buttons->addWidget(imgWarning);
    buttons->addWidget(btnApply);
    layout->addLayout(buttons);

    // Editors of the grid.
    cbOrgArea = new QComboBox(rqgSub);
    cbOrgArea->setObjectName(QStringLiteral("cbOrgArea"));
    cbOrgArea->hide();
    // The items carry plain pointers to the session's areas, so ReleaseSubAreas empties the box
    // before those areas may be read again.
    for (TRQObject *o : areas)
        cbOrgArea->addItem(o->GuiName(), QVariant::fromValue(static_cast<void *>(o)));
    // An area chosen is taken at once: a new row is made and goes on with its short name, and Apply
    // and OK tell at once what the row still lacks (else a later click on Apply takes the choice and
    // is lost to the row it disables).
    connect(cbOrgArea, &QComboBox::activated, this, [this] {
        if (cbOrgArea->isVisible())
            rqgSub->CommitEditor();
    });
    FShortNameEdit = new TPrefixEdit(rqgSub);
    FShortNameEdit->setObjectName(QStringLiteral("FShortNameEdit"));
    FShortNameEdit->setMaxLength(13);
    FShortNameEdit->hide();
    // EditorFor sets FLoadingKey when the short name cell opens, so the first change after that is
    // taken as the grid's loading and later ones as typing to be filtered. With prefix "12", a
    // loaded key "12AB" leaves "AB" in the edit; a key without the prefix is kept whole.
    connect(FShortNameEdit, &QLineEdit::textChanged, this, [this] {
        if (FLoadingKey) {
            // The grid put the whole key in: the edit keeps what follows the prefix, selected.
            FLoadingKey = false;
            const QString key = FShortNameEdit->text();
            const QString prefix = FShortNameEdit->Prefix();
            SetEditTextSilently(FShortNameEdit, key.startsWith(prefix) ? key.mid(prefix.size()) : key);
            FShortNameEdit->selectAll();
            return;
        }
        FilterEditText(KeyNameChars(), FShortNameEdit, 0, 0, true, CodePageDefault);
    });
    edtName = new QLineEdit(rqgSub);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setMaxLength(30);
    edtName->hide();

    btnItems = new QPushButton(QStringLiteral("Contents"), this);
    btnItems->setObjectName(QStringLiteral("btnItems"));
    btnItems->setToolTip(QStringLiteral("Show/hide items connected to the selected sub area"));
    btnItems->setFocusPolicy(Qt::NoFocus);

    Binding = new TListEditor(rqgSub);
    if (FCanEdit)
        Binding->CreateObject = [this]() -> TRQObject * {
            // The new object's short name is at first just the key of its area. The area column's
            // Write recognises a row with no short name of its own by that equality.
            return NewSubArea(FNewArea ? FNewArea->DBName() : QString());
        };
    Binding->FreeObject = [this](TRQObject *Obj) { FreeSubArea(Obj); };
    // Used for its side effect only: it announces to the textChanged handler that the next text is
    // a loaded key. No editor of its own is handed back.
    Binding->EditorFor = [this](const TRQObject &, int ACol) -> QWidget * {
        if (ACol == sacShortName)
            FLoadingKey = true;
        return nullptr;
    };

    TEditorColumn area;
    area.Caption = QStringLiteral("Organisation area");
    area.Text = [](const TRQObject &Obj) {
        const TOrgArea *a = SubAreaOf(const_cast<TRQObject *>(&Obj))->Area();
        return a ? a->GuiName() : QString();
    };
    if (FCanEdit) {
        area.Editor = cbOrgArea;
        // A stored sub area keeps its area, because its key starts with the area's key and cannot
        // be changed any more. MoveToArea refuses such objects as well.
        area.CanEdit = [](const TRQObject &Obj) { return Obj.IsNew(); };
        area.Write = [this](TRQObject &Obj, const QString &Value) {
            TOrgArea *target = AreaByName(Value);
            if (!target)
                return;
            // Remembered beyond this row: the next blank row takes its area and its key prefix
            // from here.
            FNewArea = target;
            MoveToArea(SubAreaOf(&Obj), target);
            // The row number, not the object, goes into the delayed call, as the object could be
            // deleted before the timer fires.
            const int row = rqgSub->RowOf(&Obj);
            // A sub area made on the blank row goes on with its short name.
            if (SubAreaOf(&Obj)->DBName() == target->DBName())
                QTimer::singleShot(0, this, [this, row] {
                    // Runs from the event loop, after the current edit is finished. By then the
                    // row may be gone or blank, so it is looked up again.
                    if (row < rqgSub->RowCount() && SubAreaOfRow(row))
                        rqgSub->Edit(sacShortName, row);
                });
        };
    } else {
        area.Kind = eckReadOnly;
    }

    TEditorColumn shortName;
    shortName.Caption = QStringLiteral("Short name");
    shortName.Text = [](const TRQObject &Obj) { return Obj.DBName(); };
    if (FCanEdit) {
        shortName.Editor = FShortNameEdit;
        shortName.CanEdit = [](const TRQObject &Obj) { return Obj.IsNew(); };
        // Value is just the part after the prefix, so the whole key is put together before the
        // checks: prefix "12" and value "AB" are tested as "12AB". A key equal to the row's
        // present one passes at once.
        shortName.Rule = [this](const TRQObject &Obj, const QString &Value, QString &Err) {
            const QString key = FShortNameEdit->Prefix() + Value;
            if (key == Obj.DBName())
                return true;
            if (!TSubArea::ValidDBName(key, Err))
                return false;
            // Short names must differ across all listed sub areas, whatever their area, and case
            // does not count: "12ab" clashes with "12AB".
            for (TRQObject *o : FSubAreas)
                if (o != &Obj && o->DBName().compare(key, Qt::CaseInsensitive) == 0) {
                    Err = QStringLiteral("The short name already exists.");
                    return false;
                }
            return true;
        };
        shortName.Write = [this](TRQObject &Obj, const QString &Value) {
            Obj.SetDBName(FShortNameEdit->Prefix() + Value);
            const int row = rqgSub->RowOf(&Obj);
            // The name cell is opened next only while its name is missing, invalid or a duplicate;
            // a row with a good name is left as it is.
            if (ValidateCell(sacName, row) != 0)
                QTimer::singleShot(0, this, [this, row] {
                    if (row < rqgSub->RowCount() && SubAreaOfRow(row))
                        rqgSub->Edit(sacName, row);
                });
        };
    } else {
        shortName.Kind = eckReadOnly;
    }

    TEditorColumn name = GuiNameColumn(QStringLiteral("Subarea"));
    name.Editor = edtName;
    name.Required = true;
    name.Elastic = 1;
    name.Rule = [this](const TRQObject &Obj, const QString &Value, QString &Err) {
        if (!Obj.CheckGuiName(Value, Err))
            return false;
        const TOrgArea *a = SubAreaOf(const_cast<TRQObject *>(&Obj))->Area();
        // Unlike short names, names need to be unique within one area only, and the comparison is
        // case-sensitive: "Sales" may exist in two areas.
        for (TRQObject *o : FSubAreas)
            if (o != &Obj && SubAreaOf(o)->Area() == a && o->GuiName() == Value) {
                Err = QStringLiteral("The name already exists.");
                return false;
            }
        return true;
    };
    Binding->SetColumns({area, shortName, name});
    Binding->CanDelete = [this](const TRQObject &) { return FCanEdit; };

    // Which cells open: the blank row's short name only once there is an area for new rows; the
    // short-name editor's prefix is the row's area key.
    const TEditQueryEvent bindingQuery = rqgSub->OnEditQuery();
    // The handler already set on the grid is asked first, and this one can only narrow its answer:
    // it turns CanEdit off, never on.
    rqgSub->SetOnEditQuery([this, bindingQuery](TRQGridFrame *Sender, int ACol, int ARow, bool &CanEdit) {
        if (bindingQuery)
            bindingQuery(Sender, ACol, ARow, CanEdit);
        if (!CanEdit)
            return;
        // With no area chosen there is no prefix for the key, so the area has to come first. The
        // name of a blank row stays closed in any case, as there is no object yet to hold it.
        if (!SubAreaOfRow(ARow) && ACol == sacShortName && !FNewArea)
            CanEdit = false;
        if (!SubAreaOfRow(ARow) && ACol == sacName)
            CanEdit = false;
        // The prefix has to be in place before the key is loaded into the edit, since the
        // textChanged handler strips it and the rule and Write put it back in front.
        if (ACol == sacShortName)
            FShortNameEdit->SetPrefix(KeyPrefixOfRow(ARow));
    });
    rqgSub->OnCellHint = [this](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Info) {
        QString msg;
        if (ValidateCell(ACol, ARow, &msg) == 0 || msg.isEmpty() || Info.HintStr.contains(msg))
            return; // the marked cell's reason may be the hint already
        Info.HintStr = Info.HintStr.isEmpty() ? msg : Info.HintStr + QLatin1Char('\n') + msg;
    };
    // The filter decides which unsaved rows are hidden, so the warning must be worked out again
    // whenever it changes.
    rqgSub->OnFilter = [this](TRQGridFrame *) { UpdateButtons(); };
    rqgSub->OnSelChanged = [this](TRQGridFrame *) {
        btnItems->setEnabled(SubAreaOfRow(rqgSub->Row()) != nullptr);
        // Filling the panel loads from the sub area again, so it is skipped while the panel is
        // hidden or already shows the selected one.
        if (pnlItems->isVisible() && FContentsOf != SubAreaOfRow(rqgSub->Row()))
            FillContents();
    };

    // The sub areas of every accessible area, in the areas' order, all counted as saved.
    LoadAreaSubAreas(areas);
    for (TRQObject *o : areas) {
        auto *a = static_cast<TOrgArea *>(o);
        a->ClearSubAreaObjects(true);
        for (TRQObject *s : a->SubAreas()) {
            // Makes the present state the baseline. From here on, a sub area that is not saved was
            // changed in this window, which is what the buttons, the save and ReleaseSubAreas go
            // by.
            s->SetSaved();
            FSubAreas.Add(s);
        }
    }
    // New rows start in the current area only if it is accessible and its AllSubAreas() holds.
    // Otherwise FNewArea stays null and the user has to pick an area before a short name can be
    // entered.
    TOrgArea *current = user->CurrentArea();
    if (current && current->AllSubAreas() && areas.Contains(current))
        FNewArea = current;

    Binding->SetList(&FSubAreas);
    Binding->OnChanged = [this] { UpdateButtons(); };
    Binding->Fill(true);
    FitGridColumns(rqgSub);
    FitGridColumns(rqgItems);

    // "Contents" in the grid's button bar after Delete.
    rqgSub->SetButtonBar(gbmOpen);
    // "Contents" goes right after Delete in the same layout. If the grid has no Delete button with
    // a parent, it goes to the left end of the bottom row instead.
    if (QPushButton *del = rqgSub->Button(gbDel); del && del->parentWidget()) {
        auto *row = qobject_cast<QBoxLayout *>(del->parentWidget()->layout());
        if (row)
            row->insertWidget(row->indexOf(del) + 1, btnItems);
        else
            btnItems->setParent(del->parentWidget());
    } else {
        buttons->insertWidget(0, btnItems);
    }
    btnItems->setEnabled(SubAreaOfRow(rqgSub->Row()) != nullptr);
    connect(btnItems, &QPushButton::clicked, this, [this] { ShowContents(!pnlItems->isVisible()); });
    // Connected after the tabs were added, because a QTabBar emits currentChanged for its first
    // tab already, when there is nothing to fill yet.
    connect(tcTabs, &QTabBar::currentChanged, this, [this] { FillContents(); });
    connect(sptDetails, &QSplitter::splitterMoved, this, [this] {
        if (pnlItems->isVisible() && pnlItems->width() < kSubAreaPanelMinWidth)
            ShowContents(false);
    });

    // The type cell's hint is the class name.
    rqgItems->OnCellHint = [this](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Info) {
        const TRQObject *obj = rqgItems->RQObjects(ARow);
        if (ACol != 0 || !obj || !FContentsOf)
            return;
        // A row knows its object but not its class, so the class is found by searching the shown
        // sub area's lists for that object.
        for (const TSubAreaContentClass &c : kSubAreaClasses)
            if (FContentsOf->Objects(c.Type).Contains(obj))
                Info.HintStr = QString::fromLatin1(c.ClassName);
    };

    btnApply->setEnabled(false);
    // Apply is off while the save runs. UpdateButtons turns it on again if rows are still unsaved
    // and the checked cells are valid.
    connect(btnApply, &QPushButton::clicked, this, [this] {
        btnApply->setEnabled(false);
        SaveChanges(false);
        rqgSub->update();
        UpdateButtons();
    });
    // A failed or cancelled save takes the modal result back to 0, so the window stays open with
    // the changes.
    SetClickHandler(btnOK, [this] {
        if (!SaveChanges(true))
            SetModalResult(0);
    });
    UpdateButtons();
}

// Covers a window destroyed without passing through done(); after done() the call does nothing.
TSubAreaFrm::~TSubAreaFrm()
{
    ReleaseSubAreas();
}

// Takes effect once, guarded by FReleased. The editor is hidden and both grids are emptied before
// anything is deleted, because their rows hold pointers to the objects freed below.
void TSubAreaFrm::ReleaseSubAreas()
{
    if (FReleased)
        return;
    FReleased = true;
    rqgSub->HideEditor();
    rqgSub->Clear();
    rqgItems->Clear();
    FContentsOf = nullptr;
    // New sub areas are the window's own (a saved one joined its area); the others belong to their
    // areas, which read them again when something of them was left unsaved.
    bool reload = false;
    for (TRQObject *o : FSubAreas) {
        if (o->IsNew())
            delete o;
        else if (!o->IsSaved())
            reload = true;
    }
    FSubAreas.Clear();
    // The areas may be read again: nothing of the window points at them any more.
    FNewArea = nullptr;
    cbOrgArea->clear();
    for (TRQObject *o : CurrentUser()->GetAccessibleAreas())
        static_cast<TOrgArea *>(o)->ClearSubAreaObjects(true);
    if (reload)
        CurrentUser()->ReloadAreas();
}

// Unhooks a sub area from the panel and from its area's lists and current selection before
// deleting it, so that none of these keeps a dangling pointer. The grid row and the entry in
// FSubAreas are not touched here; SaveChanges removes both beforehand.
void TSubAreaFrm::FreeSubArea(TRQObject *Obj)
{
    TSubArea *sub = SubAreaOf(Obj);
    if (FContentsOf == sub)
        FContentsOf = nullptr;
    if (TOrgArea *a = sub->Area()) {
        a->SubAreas().Remove(sub);
        a->ExtraSubAreas().Remove(sub);
        if (a->CurrentSubArea() == sub)
            a->SetCurrentSubArea(nullptr);
    }
    delete sub;
}

// Null for a row without an object, such as the blank row for new entries.
TSubArea *TSubAreaFrm::SubAreaOfRow(int ARow) const
{
    return SubAreaOf(rqgSub->RQObjects(ARow));
}

// The column's Write receives the text chosen, not the item, so the area is found by its caption.
// The first match counts; null means that no item has this text.
TOrgArea *TSubAreaFrm::AreaByName(const QString &GuiName) const
{
    for (int i = 0; i < cbOrgArea->count(); ++i)
        if (cbOrgArea->itemText(i) == GuiName)
            return static_cast<TOrgArea *>(cbOrgArea->itemData(i).value<void *>());
    return nullptr;
}

// A row with an object uses that object's area, a blank row the area set for new rows. The prefix
// is empty when there is neither.
QString TSubAreaFrm::KeyPrefixOfRow(int ARow) const
{
    const TSubArea *sub = SubAreaOfRow(ARow);
    const TOrgArea *a = sub ? sub->Area() : FNewArea;
    return a ? a->DBName() : QString();
}

TSubArea *TSubAreaFrm::NewSubArea(const QString &Key)
{
    return new TSubArea(Key, FNewArea, QString(), true);
}

// Swaps the area's part of the key and keeps the rest: moving "12AB" from area "12" to area "34"
// gives "34AB". The old key and prefix length are read before the area is replaced. A key shorter
// than the old prefix keeps nothing of its own.
void TSubAreaFrm::MoveToArea(TSubArea *SubArea, TOrgArea *Area)
{
    if (!SubArea || !Area || !SubArea->IsNew())
        return;
    const TOrgArea *old = SubArea->Area();
    const QString key = SubArea->DBName();
    const int oldPrefix = old ? int(old->DBName().size()) : 0;
    SubArea->SetOrgArea(Area);
    SubArea->SetDBName(Area->DBName() + key.mid(std::min<int>(oldPrefix, int(key.size()))));
    Binding->RefreshObject(SubArea);
    UpdateButtons();
}

// Returns 0 for a good cell, 1 for an invalid, 2 for a missing and 3 for a duplicate value. Only
// short name and name are checked; a blank row and the area column give 0. Message is written only
// when the result is not 0.
int TSubAreaFrm::ValidateCell(int ACol, int ARow, QString *Message) const
{
    const TSubArea *sub = SubAreaOfRow(ARow);
    if (!sub)
        return 0;
    const QString caption = rqgSub->Cells(ACol, 0);
    QString err;
    int state = 0;
    if (ACol == sacShortName) {
        // The key of a stored sub area cannot be edited here, so it must not block saving either.
        if (!sub->IsNew())
            return 0;
        const QString key = sub->DBName();
        if (key.isEmpty())
            state = 2;
        else if (!TSubArea::ValidDBName(key, err))
            state = 1;
        else
            for (TRQObject *o : FSubAreas)
                if (o != sub && o->DBName().compare(key, Qt::CaseInsensitive) == 0)
                    state = 3;
    } else if (ACol == sacName) {
        const QString name = sub->GuiName();
        if (name.isEmpty())
            state = 2;
        else if (!sub->CheckGuiName(name, err))
            state = 1;
        else
            for (TRQObject *o : FSubAreas)
                if (o != sub && SubAreaOf(o)->Area() == sub->Area() && o->GuiName() == name)
                    state = 3;
    }
    if (Message && state != 0) {
        *Message = err;
        // The checks' own text comes first. If they gave none, as for a missing or duplicate
        // value, a general text with the column's caption is used.
        if (Message->isEmpty())
            *Message = (state == 1   ? QStringLiteral("Invalid value for %1")
                        : state == 2 ? QStringLiteral("Missing value for %1")
                                     : QStringLiteral("Duplicate %1"))
                           .arg(caption);
    }
    return state;
}

// Looks through the whole list, so it also finds changes in rows that the filter hides from the
// grid.
bool TSubAreaFrm::AnyUnsaved() const
{
    for (TRQObject *o : FSubAreas)
        if (!o->IsSaved())
            return true;
    return false;
}

// OK needs valid unsaved rows or none at all; Apply also needs something to save. The loop stops
// at the first bad cell, which is enough to disable both.
void TSubAreaFrm::UpdateButtons()
{
    bool ok = true, unsaved = false;
    for (int r = TRQGridFrame::FixedRows(); r < rqgSub->RowCount() && ok; ++r) {
        const TSubArea *sub = SubAreaOfRow(r);
        if (!sub || sub->IsSaved())
            continue;
        unsaved = true;
        // A row marked for deletion counts as unsaved but is not validated: a wrong name must not
        // prevent its deletion.
        if (sub->IsDeleted())
            continue;
        for (int c = 0; c < rqgSub->ColCount() && ok; ++c)
            ok = ValidateCell(c, r) == 0;
    }
    btnOK->setEnabled(ok);
    btnApply->setEnabled(ok && unsaved);
    bool hidden = false;
    // An unsaved sub area whose row number lies before the first data row has no row in the grid,
    // so the filter is hiding it.
    if (rqgSub->Filter())
        for (TRQObject *o : FSubAreas)
            if (!o->IsSaved() && rqgSub->RowOf(o) < TRQGridFrame::FixedRows())
                hidden = true;
    imgWarning->setVisible(hidden);
}

// Returns true when nothing is left to report, false when the window should stay open. The open
// cell is committed first so that its text is saved too. OK lifts the filter, which brings hidden
// changes into the save, while Apply saves the rows shown.
bool TSubAreaFrm::SaveChanges(bool FromOK)
{
    rqgSub->CommitEditor();
    if (FromOK && rqgSub->Filter())
        rqgSub->SetFilter(false);

    QList<TSubArea *> deleted, added, changed;
    for (int r = TRQGridFrame::FixedRows(); r < rqgSub->RowCount(); ++r) {
        TSubArea *sub = SubAreaOfRow(r);
        if (!sub || sub->IsSaved())
            continue;
        // A new sub area that was deleted again has never been stored, so there is nothing to send
        // for it.
        if (sub->IsDeleted()) {
            if (!sub->IsNew())
                deleted << sub;
        } else if (sub->IsNew()) {
            added << sub;
        } else {
            changed << sub;
        }
    }
    if (!deleted.isEmpty()) {
        QStringList names;
        for (TSubArea *sub : deleted)
            names << sub->GuiName();
        // Yes goes on with everything, No leaves the deletions out and saves the rest, and Cancel
        // or closing the box stops the whole save.
        switch (RunMessageBox(QMessageBox::Question,
                              QStringLiteral("Deleting subareas may affect e.g. user's team membership.\nReally "
                                             "delete %1?")
                                  .arg(names.join(QStringLiteral(", "))),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
        case QMessageBox::Yes:
            break;
        case QMessageBox::No:
            deleted.clear(); // they stay marked
            break;
        default:
            return false;
        }
    }
    const QList<TSubArea *> all = deleted + added + changed;
    // With nothing to save, the result is success without asking for a connection.
    if (all.isEmpty())
        return true;

    std::unique_ptr<IBatchCallList> batch = NewBatchCallList();
    QString failure;
    try {
        if (!batch)
            throw ERQException(QStringLiteral("TSubAreaFrm"), QStringLiteral("SaveChanges"),
                               QStringLiteral("No connection to the server."));
        // A second database that cannot be asked, or refuses, stops the save before anything is sent.
        for (TSubArea *sub : deleted)
            sub->BatchSaveToDB(batch.get());
        for (TSubArea *sub : added + changed)
            sub->BatchSaveToDB(batch.get());
    } catch (const ERQException &e) {
        RunMessageBox(QMessageBox::Critical, e.Message(), QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    // A failure here does not end the method: its text heads the list of errors, and the calls are
    // still looked through, because some objects may have been saved or removed.
    try {
        batch->Execute(bmBundle, true);
    } catch (const ERQException &e) {
        failure = e.Message();
    }
    int firstFailedRow = -1;
    QStringList lines;
    if (!failure.isEmpty())
        lines << failure;
    for (int i = 0; i < batch->Count(); ++i) {
        const IBatchCall *call = batch->GetItem(i);
        auto *sub = call ? SubAreaOf(call->OwnerObject()) : nullptr;
        // Saved objects need no report, so what remains is either removed or failed.
        if (!sub || !all.contains(sub) || sub->IsSaved())
            continue;
        if (sub->IsRemoved()) {
            // Gone from the server; a failure of the second database's delete is still told.
            if (!sub->XKQDeleteError().isEmpty())
                lines << QStringLiteral("%1: \"%2\"").arg(sub->GuiName(), sub->XKQDeleteError());
            // Row and list entry go before the object is freed. Its name was needed for the
            // message above, so freeing comes last.
            rqgSub->DelObject(sub);
            FSubAreas.Remove(sub);
            FreeSubArea(sub);
            continue;
        }
        if (firstFailedRow < 0)
            firstFailedRow = rqgSub->RowOf(sub);
        lines << QStringLiteral("%1: \"%2\"").arg(sub->GuiName(), call->ErrorText());
    }
    Binding->Refresh();
    UpdateButtons();
    if (lines.isEmpty())
        return true;
    // A number below the first data row means that no failed sub area has a row to select.
    if (firstFailedRow >= TRQGridFrame::FixedRows())
        rqgSub->SelectRow(firstFailedRow);
    RunMessageBox(QMessageBox::Critical,
                  QStringLiteral("The change could not be saved because: %1").arg(lines.join(QLatin1Char('\n'))),
                  QMessageBox::Ok, QMessageBox::Ok);
    return false;
}

// FGrownForItems holds the width the window gained for the panel, so that hiding takes back just
// that amount.
void TSubAreaFrm::ShowContents(bool Show)
{
    if (Show == pnlItems->isVisible())
        return;
    if (Show) {
        // Uses the width the panel had when last hidden or stored, or a default scaled to the
        // screen's resolution.
        const int width = FItemsWidth > 0 ? FItemsWidth : ScaleByDPI(320);
        pnlItems->show();
        // The window widens for the panel as far as its screen allows, and gives that width back when
        // the panel is hidden again.
        FGrownForItems = 0;
        if (sptDetails->width() < rqgSub->width() + width && !isMaximized()) {
            int wider = this->width() + width;
            // The window's frame counts against the screen too. With a window of 800, a panel of
            // 300, a screen of 1000 and 10 for the frame, the new width is 990 and not 1100, and
            // 190 is remembered as gained.
            if (const QScreen *s = screen())
                wider = std::min(wider, s->availableGeometry().width() - (frameGeometry().width() - this->width()));
            if (wider > this->width()) {
                FGrownForItems = wider - this->width();
                resize(wider, height());
            }
        }
        sptDetails->setSizes({std::max(rqgSub->width(), 1), width});
        FillContents();
    } else {
        // Read before hiding, for the next showing and for the stored layout.
        FItemsWidth = pnlItems->width();
        pnlItems->hide();
        if (FGrownForItems > 0 && !isMaximized())
            resize(std::max(width() - FGrownForItems, minimumSizeHint().width()), height());
        FGrownForItems = 0;
    }
}

// Shows the selected sub area's contents for the current tab. The grid is emptied before the
// object lists are cleared, since its rows point at the objects in them. A new sub area is not on
// the server yet, so its panel stays empty.
void TSubAreaFrm::FillContents()
{
    TSubArea *sub = SubAreaOfRow(rqgSub->Row());
    FContentsOf = sub;
    rqgItems->Clear();
    lblItems->setText(sub ? QStringLiteral("Contents in sub area %1").arg(sub->GuiName())
                          : QStringLiteral("Contents"));
    if (!sub || sub->IsNew())
        return;
    QList<TRQObjectType> types;
    const int tab = tcTabs->currentIndex();
    // Tabs 0 to 3 stand for one class each; index 4, "[All]", lies past the array and takes all
    // four.
    if (tab >= 0 && tab < int(std::size(kSubAreaShown)))
        types << kSubAreaShown[tab];
    else
        types = QList<TRQObjectType>(std::begin(kSubAreaShown), std::end(kSubAreaShown));
    for (TRQObjectType t : types)
        sub->Objects(t).Clear();
    sub->LoadObjects(types);
    int row = TRQGridFrame::FixedRows();
    rqgItems->BeginUpdate(true);
    for (int c = 0; c < SubAreaObjectTypes; ++c) {
        const TRQObjectType type = kSubAreaClasses[c].Type;
        if (!types.contains(type))
            continue;
        // The row count grows with each object, so a sub area without contents leaves the grid
        // empty.
        for (TRQObject *o : sub->Objects(type)) {
            rqgItems->SetRowCount(row + 1);
            rqgItems->SetRQObjects(row, o);
            rqgItems->SetCells(0, row, QString::fromLatin1(kSubAreaClasses[c].Caption));
            rqgItems->SetCells(1, row, o->DBName());
            rqgItems->SetCells(2, row, o->GuiName());
            ++row;
        }
    }
    rqgItems->EndUpdate();
    rqgItems->FitColumn(0, true, true);
}

// Leaving without OK asks first if unsaved changes are hidden by the filter, and a refusal keeps
// the window open. The layout is read before ReleaseSubAreas empties the grids.
void TSubAreaFrm::done(int Result)
{
    if (!IsOkResult(Result) && AnyUnsaved() && imgWarning->isVisible() && !DiscardHiddenChanges())
        return;
    GetFormData();
    // Delete marks and renames of stored sub areas left unsaved do not stay in the session's areas.
    ReleaseSubAreas();
    TStandardForm::done(Result);
}

TFormData *TSubAreaFrm::GetFormData()
{
    // The window's own data type must be in place before the base method runs, or the cast below
    // would not find the panel's fields.
    if (!FormData())
        NewFormData(new TSubAreaFormData);
    TFormData *data = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TSubAreaFormData *>(data)) {
        ReadGridsLayout(*my, {rqgSub, rqgItems});
        my->PanelShown = pnlItems->isVisible();
        my->PanelWidth = pnlItems->isVisible() ? pnlItems->width() : FItemsWidth;
        // The width the window took for the panel is the panel's: shown again, it takes it again.
        if (pnlItems->isVisible() && !my->Maximized)
            my->ClientWidth = std::max(1, my->ClientWidth - FGrownForItems);
    }
    return data;
}

// The panel is shown last, because ShowContents widens the window from the size the base method
// has restored and needs FItemsWidth set.
void TSubAreaFrm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    if (auto *my = dynamic_cast<TSubAreaFormData *>(Data)) {
        ApplyGridsLayout(*my, {rqgSub, rqgItems});
        FItemsWidth = my->PanelWidth;
        if (my->PanelShown)
            ShowContents(true);
    }
}
