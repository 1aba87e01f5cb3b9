/*
 * Fills two linked drop-down lists from a session and turns choices in them into a current area
 * and sub-area. A choice first goes to OnAreaChanging, which may refuse it; if allowed, it is
 * stored in the frame and, for real areas, in the session, the sub-area list is refilled, and
 * OnAreaChange is told. Items carry object pointers, and selections are found again by object, not
 * by row, because refills and pseudo entries move the rows. The session remembers the current area
 * and each area its current sub-area, so refilling a list can restore the selection from there.
 */
#include "shell/kit/areafilterframe.h"

#include "base/gui/controlhelpers.h"
#include "model/orgarea.h"
#include "shell/kit/comboitem.h"
#include "shell/kit/gridframe.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// Not owned: the installed session must outlive the frames that took it.
TAreaFilterSession *GSession = nullptr;

// The session nobody installed: no areas.
class TNoAreaSession : public TAreaFilterSession
{
public:
    TRQObjectList &FilterAreas() override { return FAreas; }
    TRQObjectList &FilterAccessibleAreas() override { return FAreas; }
    TOrgArea *FilterCurrentArea() const override { return nullptr; }
    void SetFilterCurrentArea(TOrgArea *) override {}
    TOrgArea *FilterAllArea() const override { return nullptr; }
    TOrgArea *FilterNoneArea() const override { return nullptr; }

private:
    TRQObjectList FAreas;
};

// A list whose drop-down opens as wide as its longest item.
class TAreaComboBox : public QComboBox
{
public:
    using QComboBox::QComboBox;
    void showPopup() override
    {
        // Measured at each opening, since refills change the items.
        SetComboDropWidth(this, 0);
        QComboBox::showPopup();
    }
};

// The object's address is stored as a number. OrgAt and SubAt cast it straight back to the area
// classes without adjusting it, so TRQObject must lie at the very start of both.
QVariant Ptr(TRQObject *obj)
{
    return QVariant::fromValue(reinterpret_cast<quintptr>(obj));
}

} // namespace

void SetAreaFilterSession(TAreaFilterSession *Session)
{
    GSession = Session;
}

TAreaFilterSession *AreaFilterSession()
{
    static TNoAreaSession none;
    return GSession ? GSession : &none;
}

// The session is fixed here: a later SetAreaFilterSession reaches only frames built after it.
TAreaFilterFrame::TAreaFilterFrame(QWidget *parent, TAreaFilterSession *Session, TAreaFilterLayout Layout)
    : QWidget(parent), FSession(Session ? Session : AreaFilterSession())
{
    setObjectName(QStringLiteral("AreaFilterFrame"));
    lblOrgArea = new QLabel(tr("O&rganisation area"), this);
    cbOrgArea = new TAreaComboBox(this);
    lblSubArea = new QLabel(tr("&Subarea"), this);
    cbSubArea = new TAreaComboBox(this);
    TellEqualItemsApart(cbSubArea);
    lblOrgArea->setBuddy(cbOrgArea);
    lblSubArea->setBuddy(cbSubArea);
    for (QComboBox *cb : {cbOrgArea, cbSubArea}) {
        cb->setEditable(false);
        cb->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    }
    FGrid = new QGridLayout(this);
    FGrid->setContentsMargins(4, 2, 4, 2);
    FGrid->setHorizontalSpacing(4);
    FGrid->setVerticalSpacing(2);
    SetLayout(Layout);

    // activated: the user's choice, reported once the list has closed.
    connect(cbOrgArea, &QComboBox::activated, this, &TAreaFilterFrame::ChooseOrgIndex);
    connect(cbSubArea, &QComboBox::activated, this, &TAreaFilterFrame::ChooseSubIndex);

    // The list must be filled before SetOrgArea, which looks the area up among the items.
    FillOrgAreas(FSession->FilterAreas());
    SetOrgArea(FSession->FilterCurrentArea());
}

// Null for no selection (-1) and for an item that holds no object.
TOrgArea *TAreaFilterFrame::OrgAt(int Index) const
{
    return Index < 0 ? nullptr : reinterpret_cast<TOrgArea *>(cbOrgArea->itemData(Index).value<quintptr>());
}

TSubArea *TAreaFilterFrame::SubAt(int Index) const
{
    return Index < 0 ? nullptr : reinterpret_cast<TSubArea *>(cbSubArea->itemData(Index).value<quintptr>());
}

// A null area is answered with -1 at once, which as a list index means no selection.
int TAreaFilterFrame::IndexOfOrg(const TRQObject *Area) const
{
    for (int i = 0; Area && i < cbOrgArea->count(); ++i) {
        if (OrgAt(i) == Area) {
            return i;
        }
    }
    return -1;
}

int TAreaFilterFrame::IndexOfSub(const TRQObject *SubArea) const
{
    for (int i = 0; SubArea && i < cbSubArea->count(); ++i) {
        if (SubAt(i) == SubArea) {
            return i;
        }
    }
    return -1;
}

bool TAreaFilterFrame::IsPseudo(const TOrgArea *Area) const
{
    return Area && (Area == FSession->FilterAllArea() || Area == FSession->FilterNoneArea());
}

// Leaves FOrgArea alone, so callers follow it with SetOrgArea to bring selection and field back in
// step.
void TAreaFilterFrame::FillOrgAreas(TRQObjectList &Areas)
{
    const QSignalBlocker block(cbOrgArea);
    cbOrgArea->clear();
    Areas.SetShowMode(smGui);
    Areas.Sort();
    for (TRQObject *obj : Areas) {
        cbOrgArea->addItem(obj->GuiName(), Ptr(obj));
    }
    // Each pseudo entry goes in at row 0, so with both shown the order is none, all, then the
    // sorted areas.
    if (FShowAllOrg) {
        InsertPseudo(FSession->FilterAllArea(), false);
    }
    if (FShowNoOrg) {
        InsertPseudo(FSession->FilterNoneArea(), false);
    }
}

void TAreaFilterFrame::UpdateOrgEnabled()
{
    // A single entry offers no choice, so the list is greyed.
    const bool many = cbOrgArea->count() > 1;
    cbOrgArea->setEnabled(many && isEnabled());
    lblOrgArea->setEnabled(many && isEnabled());
}

void TAreaFilterFrame::UpdateSubEnabled()
{
    const bool on = isEnabled() && !FOnlyOrg && cbSubArea->count() > 1;
    cbSubArea->setEnabled(on);
    lblSubArea->setEnabled(on);
}

// Selects without asking or telling the form: neither OnAreaChanging nor OnAreaChange is called.
void TAreaFilterFrame::SetOrgArea(TOrgArea *Area)
{
    {
        const QSignalBlocker block(cbOrgArea);
        int index = IndexOfOrg(Area);
        // An area that is not listed, null included, falls back to the first entry; an empty list
        // gives index -1 and a null FOrgArea.
        if (index < 0 && cbOrgArea->count() > 0) {
            index = 0;
        }
        cbOrgArea->setCurrentIndex(index);
        FOrgArea = OrgAt(index);
    }
    if (FOrgArea && !IsPseudo(FOrgArea)) {
        FSession->SetFilterCurrentArea(FOrgArea);
    }
    FillSubAreas();
    UpdateOrgEnabled();
}

// Rebuilds the list for FOrgArea and restores the sub-area that area remembers. With no area the
// list stays empty and FSubArea null.
void TAreaFilterFrame::FillSubAreas()
{
    const QSignalBlocker block(cbSubArea);
    cbSubArea->clear();
    FSubArea = nullptr;
    if (FOrgArea) {
        TOrgArea *area = FOrgArea;
        TRQObjectList &subs = area->SubAreas();
        if (FShowAllSubs || area->AllSubAreas()) {
            cbSubArea->addItem(area->AllSubArea()->GuiName(), Ptr(area->AllSubArea()));
        }
        // With AllSubAreas() true and FShowNoSub off, one sub-area gives the whole-area entry and
        // that sub-area; two give the whole-area entry, the entry for none and both sub-areas.
        if (FShowNoSub || (area->AllSubAreas() && subs.Count() > 1)) {
            cbSubArea->addItem(area->NoSubArea()->GuiName(), Ptr(area->NoSubArea()));
        }
        subs.SetShowMode(smGui);
        subs.Sort();
        for (TRQObject *obj : subs) {
            cbSubArea->addItem(obj->GuiName(), Ptr(obj));
        }
        // These come after the regular sub-areas with a sort of their own; deleted ones and those
        // already listed are left out.
        if (FShowFoundSubs && area->AllSubAreas()) {
            QList<TRQObject *> found;
            for (TRQObject *obj : area->ExtraSubAreas())
                if (!obj->IsDeleted() && !subs.Contains(obj))
                    found << obj;
            std::sort(found.begin(), found.end(), [](const TRQObject *a, const TRQObject *b) {
                return QString::localeAwareCompare(a->GuiName(), b->GuiName()) < 0;
            });
            for (TRQObject *obj : found)
                cbSubArea->addItem(obj->GuiName(), Ptr(obj));
        }
        int index = IndexOfSub(area->CurrentSubArea());
        // The remembered sub-area may no longer be offered, for instance after a Show option was
        // switched off. The first entry then replaces it in the area too, so that area and list
        // agree.
        if (index < 0 && cbSubArea->count() > 0) {
            index = 0;
            area->SetCurrentSubArea(SubAt(0));
        }
        cbSubArea->setCurrentIndex(index);
        FSubArea = SubAt(index);
    }
    UpdateSubEnabled();
}

// Runs a choice through asking, storing, refilling and telling. FOrgArea keeps the old area until
// the form has agreed, so a handler still reads the area being left.
void TAreaFilterFrame::ChooseOrgIndex(int Index)
{
    TOrgArea *chosen = OrgAt(Index);
    if (chosen == FOrgArea) {
        return;
    }
    bool allow = true;
    if (OnAreaChanging) {
        // The list closed on its new item: while the form asks (its unsaved changes), the area being left
        // is shown.
        {
            const QSignalBlocker block(cbOrgArea);
            cbOrgArea->setCurrentIndex(IndexOfOrg(FOrgArea));
        }
        OnAreaChanging(this, true, allow, chosen);
    }
    {
        const QSignalBlocker block(cbOrgArea);
        // Refused, the old area is shown again. Allowed, the chosen one is looked up afresh, as
        // the handler may have moved the rows; Index serves only for an item without an object.
        cbOrgArea->setCurrentIndex(!allow ? IndexOfOrg(FOrgArea) : chosen ? IndexOfOrg(chosen) : Index);
    }
    if (!allow) {
        return;
    }
    FOrgArea = chosen;
    if (chosen && !IsPseudo(chosen)) {
        // Must be read before the session is switched, or the new area would be cleared instead.
        // After a pseudo area this is still the last real one, since pseudo areas are not passed
        // to the session.
        if (TOrgArea *current = FSession->FilterCurrentArea()) {
            current->ClearSubAreaObjects(false);
        }
        FSession->SetFilterCurrentArea(chosen);
    }
    if (!FOnlyOrg) {
        FillSubAreas();
    }
    if (OnAreaChange) {
        OnAreaChange(this, true);
    }
    // Unless the window went back to the area it showed (its question was cancelled).
    if (FOrgArea == chosen) {
        WidenGridsToRows();
    }
}

// The same course as for areas, but the choice is kept in the area rather than in the session.
void TAreaFilterFrame::ChooseSubIndex(int Index)
{
    TSubArea *chosen = SubAt(Index);
    if (chosen == FSubArea) {
        return;
    }
    bool allow = true;
    if (OnAreaChanging) {
        {
            const QSignalBlocker block(cbSubArea);
            cbSubArea->setCurrentIndex(IndexOfSub(FSubArea));
        }
        OnAreaChanging(this, false, allow, chosen);
    }
    {
        const QSignalBlocker block(cbSubArea);
        cbSubArea->setCurrentIndex(!allow ? IndexOfSub(FSubArea) : chosen ? IndexOfSub(chosen) : Index);
    }
    if (!allow) {
        return;
    }
    if (!chosen) {
        return;
    }
    FSubArea = chosen;
    if (FOrgArea) {
        // Remembered in the area, so FillSubAreas selects it again when the user returns to this
        // area.
        FOrgArea->SetCurrentSubArea(chosen);
    }
    if (OnAreaChange) {
        OnAreaChange(this, false);
    }
    if (FSubArea == chosen) {
        WidenGridsToRows();
    }
}

// findChildren also reaches grids in dialogs that are children of the window; comparing window()
// leaves those out. A frame that is its own window has no form to adjust.
void TAreaFilterFrame::WidenGridsToRows()
{
    // The rows of the area just chosen: no caption of the window's grids cut, nor a text of their key
    // columns, the window keeping its size and the other columns the widths they were given.
    if (QWidget *w = window(); w && w != this)
        for (TRQGridFrame *grid : w->findChildren<TRQGridFrame *>())
            if (grid->window() == w)
                grid->WidenToCaptionsAndKeys();
}

// Unlike SetOrgArea this takes the user's path, so the form is asked and may refuse. A sub-area
// that is not listed or already chosen is ignored.
void TAreaFilterFrame::SetSubArea(TSubArea *SubArea)
{
    const int index = IndexOfSub(SubArea);
    if (index >= 0 && SubArea != FSubArea) {
        {
            const QSignalBlocker block(cbSubArea);
            cbSubArea->setCurrentIndex(index);
        }
        ChooseSubIndex(index);
    }
}

void TAreaFilterFrame::SetOnlyOrg(bool Value)
{
    if (Value == FOnlyOrg) {
        return;
    }
    FOnlyOrg = Value;
    lblSubArea->setVisible(!Value);
    cbSubArea->setVisible(!Value);
    cbSubArea->setFocusPolicy(Value ? Qt::NoFocus : Qt::StrongFocus);
    // The two modes list different areas, so the selection is taken anew from the session; a
    // selected pseudo area is given up for the session's area if that is listed.
    FillOrgAreas(Value ? FSession->FilterAccessibleAreas() : FSession->FilterAreas());
    SetOrgArea(FSession->FilterCurrentArea());
    SetLayout(FLayout);
}

// Does nothing when the session has no such area or it is already listed.
void TAreaFilterFrame::InsertPseudo(TOrgArea *Pseudo, bool SelectWhenNone)
{
    if (!Pseudo || IndexOfOrg(Pseudo) >= 0) {
        return;
    }
    const QSignalBlocker block(cbOrgArea);
    TOrgArea *selected = OrgAt(cbOrgArea->currentIndex());
    cbOrgArea->insertItem(0, Pseudo->GuiName(), Ptr(Pseudo));
    // The insertion moves the rows down, so the selection is found again by object: an area at row
    // 2 is now at row 3. With nothing selected, SelectWhenNone decides between the new entry and
    // none.
    cbOrgArea->setCurrentIndex(selected ? IndexOfOrg(selected) : (SelectWhenNone ? 0 : -1));
}

void TAreaFilterFrame::RemovePseudo(TOrgArea *Pseudo)
{
    // Only the selected pseudo item is taken out; the list then has no selection.
    const int index = IndexOfOrg(Pseudo);
    if (index >= 0 && index == cbOrgArea->currentIndex()) {
        const QSignalBlocker block(cbOrgArea);
        cbOrgArea->removeItem(index);
        cbOrgArea->setCurrentIndex(-1);
        // Cleared before the refill, which then empties the sub-area list and FSubArea as well.
        FOrgArea = nullptr;
        FillSubAreas();
    }
}

void TAreaFilterFrame::SetShowAllOrg(bool Value)
{
    if (Value == FShowAllOrg) {
        return;
    }
    FShowAllOrg = Value;
    if (Value) {
        InsertPseudo(FSession->FilterAllArea(), false);
    } else {
        RemovePseudo(FSession->FilterAllArea());
    }
    UpdateOrgEnabled();
}

void TAreaFilterFrame::SetShowNoOrg(bool Value)
{
    if (Value == FShowNoOrg) {
        return;
    }
    FShowNoOrg = Value;
    if (Value) {
        InsertPseudo(FSession->FilterNoneArea(), true);
        // InsertPseudo may have selected the new entry but does not touch FOrgArea, so the field
        // is read back from the list.
        FOrgArea = OrgAt(cbOrgArea->currentIndex());
    } else {
        RemovePseudo(FSession->FilterNoneArea());
    }
    UpdateOrgEnabled();
}

void TAreaFilterFrame::SetShowAllSubs(bool Value)
{
    if (Value != FShowAllSubs) {
        FShowAllSubs = Value;
        // The refill keeps the chosen sub-area as long as it is still offered.
        FillSubAreas();
    }
}

void TAreaFilterFrame::SetShowNoSub(bool Value)
{
    if (Value != FShowNoSub) {
        FShowNoSub = Value;
        FillSubAreas();
    }
}

void TAreaFilterFrame::SetShowFoundSubs(bool Value)
{
    if (Value != FShowFoundSubs) {
        FShowFoundSubs = Value;
        FillSubAreas();
    }
}

void TAreaFilterFrame::SetEnabled(bool Value)
{
    // Comes first because UpdateSubEnabled reads isEnabled().
    setEnabled(Value);
    lblOrgArea->setEnabled(Value);
    cbOrgArea->setEnabled(Value);
    UpdateSubEnabled();
}

void TAreaFilterFrame::SetFillClient(bool Value)
{
    FFillClient = Value;
    SetLayout(FLayout);
}

// Places the same four widgets anew; removeWidget only takes them out of the grid, and they remain
// children of the frame.
void TAreaFilterFrame::SetLayout(TAreaFilterLayout Value)
{
    FLayout = Value;
    setUpdatesEnabled(false);
    for (QWidget *w : QList<QWidget *>{lblOrgArea, cbOrgArea, lblSubArea, cbSubArea}) {
        FGrid->removeWidget(w);
    }
    // The grid keeps its columns when emptied, so stretches of the former arrangement would
    // linger: horizontal sets columns 1 and 3, while vertical uses only column 0.
    for (int c = 0; c < FGrid->columnCount(); ++c) {
        FGrid->setColumnStretch(c, 0);
    }
    const int stretch = FFillClient ? 1 : 0;
    switch (Value) {
    case aflHorisontal:
        FGrid->addWidget(lblOrgArea, 0, 0);
        FGrid->addWidget(cbOrgArea, 0, 1);
        FGrid->addWidget(lblSubArea, 0, 2);
        FGrid->addWidget(cbSubArea, 0, 3);
        FGrid->setColumnStretch(1, stretch);
        FGrid->setColumnStretch(3, stretch);
        break;
    case aflNormal:
        FGrid->addWidget(lblOrgArea, 0, 0);
        FGrid->addWidget(cbOrgArea, 1, 0);
        FGrid->addWidget(lblSubArea, 0, 1);
        FGrid->addWidget(cbSubArea, 1, 1);
        FGrid->setColumnStretch(0, stretch);
        FGrid->setColumnStretch(1, stretch);
        break;
    case aflVertical:
        FGrid->addWidget(lblOrgArea, 0, 0);
        FGrid->addWidget(cbOrgArea, 1, 0);
        FGrid->addWidget(lblSubArea, 2, 0);
        FGrid->addWidget(cbSubArea, 3, 0);
        FGrid->setColumnStretch(0, stretch);
        break;
    }
    if (!FFillClient) {
        // An empty column past the last one takes the spare width and keeps the lists at the left.
        // In a new horizontal grid, with columns 0 to 3 in use, it is column 4.
        FGrid->setColumnStretch(FGrid->columnCount(), 1);
    }
    setUpdatesEnabled(true);
    update();
}
