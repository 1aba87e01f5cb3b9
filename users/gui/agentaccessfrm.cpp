/*
 * Lets an administrator choose which of their own areas and sub areas a user may access, and
 * writes the choice. PrepareAccess sorts the administrator's area objects into four lists that two
 * selection frames show, and the select and deselect handlers keep the sub-area lists in step with
 * the area lists. ApplyAccess compares the lists with the user's present access, hands over the
 * differences and saves them. It takes a copy of the access first, so that a save that breaks off
 * can be undone in memory.
 */
#include "agentaccessfrm.h"

#include "areasubareas.h"

#include "connection/session/rquser.h"
#include "model/agent.h"
#include "model/orgarea.h"
#include "shell/kit/selectionlistframe.h"
#include "shell/kit/spinedit.h"

#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A user's access to one organisation area as the server holds it: the area whole, and its sub areas.
struct TStoredAccess
{
    // True when the area is accessible as a whole; SubAreas then need not name its parts.
    bool Whole = false;
    QSet<QString> SubAreas;
};

// Every access entry but the new ones, by the area's key.
QHash<QString, TStoredAccess> StoredAccess(TAgent &Agent)
{
    QHash<QString, TStoredAccess> stored;
    for (TRQObject *o : Agent.AccessAreas()) {
        auto *area = static_cast<TOrgArea *>(o);
        if (area->IsNew())
            continue;
        // operator[] creates the entry, so an area without any sub area still appears in the
        // result and PutBackAccess keeps it.
        TStoredAccess &entry = stored[area->DBName()];
        entry.Whole = area->AllSubAreas();
        for (TRQObject *s : area->SubAreas())
            if (!s->IsNew())
                entry.SubAreas.insert(s->DBName());
    }
    return stored;
}

// The user's access made the stored one again, every entry saved (a save the server rolled back).
void PutBackAccess(TAgent &Agent, const QHash<QString, TStoredAccess> &Stored)
{
    TOrgAreaList &areas = Agent.AccessAreas();
    // Counting down keeps the indexes still to come valid while entries are removed.
    for (int i = areas.Count() - 1; i >= 0; --i) {
        TOrgArea *area = areas.GetItem(i);
        const auto it = Stored.constFind(area->DBName());
        // An area missing from the copy was added by this dialog; it leaves the list before it is
        // freed, so the list holds no dangling pointer.
        if (it == Stored.constEnd()) {
            areas.DeleteIndex(i);
            delete area;
            continue;
        }
        area->SetAllSubAreas(it->Whole);
        TRQObjectList &subs = area->SubAreas();
        for (int j = subs.Count() - 1; j >= 0; --j) {
            TRQObject *sub = subs.GetRQObject(j);
            if (it->SubAreas.contains(sub->DBName())) {
                sub->SetSaved();
            } else {
                subs.DeleteIndex(j);
                delete sub;
            }
        }
        area->SetSaved();
    }
}

// The objects of the highlighted entries of a list box of the frame.
QList<TRQObject *> AccessHighlighted(const QListWidget *Box)
{
    QList<TRQObject *> objects;
    // The user data of an item is the address of its object, so the object must outlive the item.
    for (int i = 0; i < Box->count(); ++i)
        if (Box->item(i)->isSelected())
            objects << reinterpret_cast<TRQObject *>(Box->item(i)->data(Qt::UserRole).value<quintptr>());
    return objects;
}

} // namespace

TAgentAccessFrm::TAgentAccessFrm(QWidget *Owner) : TAgentSubForm(Owner)
{
    setObjectName(QStringLiteral("AgentAccessFrm"));
    setWindowTitle(QStringLiteral("Access areas"));
    auto *splitter = new QSplitter(Qt::Vertical, pnlMain);
    gbOrg = new QGroupBox(QStringLiteral("Access") + QStringLiteral(" - ") + QStringLiteral("Organisation area"),
                          splitter);
    gbOrg->setObjectName(QStringLiteral("gbOrg"));
    auto *org = new QVBoxLayout(gbOrg);
    slfOrg = new TSelectionListFrame(gbOrg);
    slfOrg->setObjectName(QStringLiteral("slfOrg"));
    org->addWidget(slfOrg);
    gbSubArea = new QGroupBox(QStringLiteral("Access") + QStringLiteral(" - ") + QStringLiteral("Subarea"), splitter);
    gbSubArea->setObjectName(QStringLiteral("gbSubArea"));
    auto *sub = new QVBoxLayout(gbSubArea);
    slfSubArea = new TSelectionListFrame(gbSubArea);
    slfSubArea->setObjectName(QStringLiteral("slfSubArea"));
    sub->addWidget(slfSubArea);
    Body()->addWidget(splitter, 1);
    for (TSelectionListFrame *frame : {slfOrg, slfSubArea}) {
        frame->SetNoTracking(true);
        frame->sedtValue->hide();
        frame->lblValue->hide();
    }
    FSelOrg.SetSorted(true);
    FAvOrg.SetSorted(true);
    FSelOrg.SetDuplicates(dupAccept);
    FAvOrg.SetDuplicates(dupAccept);
    FSelSub.SetShowMode(smDisplay);
    FAvSub.SetShowMode(smDisplay);
    slfOrg->SetSelectedList(&FSelOrg);
    slfOrg->SetAvailableList(&FAvOrg);
    slfSubArea->SetSelectedList(&FSelSub);
    slfSubArea->SetAvailableList(&FAvSub);
    // The area moves carry the sub areas with them.
    QObject::disconnect(slfOrg->btnSelect, nullptr, slfOrg, nullptr);
    QObject::disconnect(slfOrg->btnDeselect, nullptr, slfOrg, nullptr);
    // The frame's own connections were cut above, so these handlers have to call its
    // btnSelectClick and btnDeselectClick themselves, or no entry would move.
    connect(slfOrg->btnSelect, &QPushButton::clicked, this, [this] { slfOrgbbtnSelectClick(); });
    connect(slfOrg->btnDeselect, &QPushButton::clicked, this, [this] { slfOrgbbtnDeselectClick(); });
    SetClickHandler(btnOK, [this] { ApplyAccess(); });
    resize(520, 560);
}

TAgentAccessFrm::~TAgentAccessFrm() = default;

QList<TOrgArea *> TAgentAccessFrm::AdminAreas() const
{
    // Without a current user the list stays empty, and so do the four lists built from it.
    QList<TOrgArea *> areas;
    if (TAdminUser *user = CurrentUser())
        for (TRQObject *o : SortedByName(user->Areas()))
            areas << static_cast<TOrgArea *>(o);
    return areas;
}

void TAgentAccessFrm::PrepareAccess(TAgent *Agent)
{
    SetAgent(Agent);
    FSelOrg.Clear();
    FAvOrg.Clear();
    FSelSub.Clear();
    FAvSub.Clear();
    if (Agent) {
        // The sub areas of the areas the administrator holds whole, as the server has them.
        if (TAdminUser *user = CurrentUser())
            LoadAreaSubAreas(user->Areas());
        for (TOrgArea *area : AdminAreas()) {
            area->SetSaved();
            for (TRQObject *s : area->SubAreas())
                s->SetSaved();
            // An area the user has whole goes into the selected list alone; its sub areas appear
            // in neither sub-area list until it is deselected.
            if (Agent->GetOrgAccess(area)) {
                FSelOrg.Add(area);
                continue;
            }
            // Only an area the administrator holds whole can be given whole.
            if (area->AllSubAreas())
                FAvOrg.Add(area);
            for (TRQObject *s : SortedByName(area->SubAreas()))
                (Agent->GetSubAccess(static_cast<TSubArea *>(s)) ? FSelSub : FAvSub).Add(s);
        }
    }
    slfOrg->UpdateLists();
    slfSubArea->UpdateLists();
}

int TAgentAccessFrm::ExecuteAccess(TAgent *Agent)
{
    PrepareAccess(Agent);
    return exec();
}

// Takes the area's sub areas out of both lists but leaves them in the area itself, from where a
// deselect adds them again.
void TAgentAccessFrm::RemoveSubAreasOf(TOrgArea *Area)
{
    for (TRQObjectList *list : {&FSelSub, &FAvSub})
        for (int i = list->Count() - 1; i >= 0; --i)
            if (list->GetRQObject(i)->OrgName() == Area->DBName())
                list->ExtractByIndex(i);
}

void TAgentAccessFrm::slfOrgbbtnSelectClick()
{
    // The frame moves the areas first, so FSelOrg already holds the new ones below. For areas
    // selected earlier the removal finds nothing.
    slfOrg->btnSelectClick();
    for (TRQObject *o : FSelOrg)
        RemoveSubAreasOf(static_cast<TOrgArea *>(o));
    slfSubArea->UpdateLists();
}

void TAgentAccessFrm::slfOrgbbtnDeselectClick()
{
    TAgent *agent = Agent();
    // The highlighted entries are read before the frame's own move at the end, which changes the
    // list box they come from.
    for (TRQObject *o : AccessHighlighted(slfOrg->lbSelected)) {
        auto *area = static_cast<TOrgArea *>(o);
        if (!FSelOrg.Contains(area))
            continue;
        // Taken out before being added again, so that no sub area stands in the lists twice.
        RemoveSubAreasOf(area);
        // The user may have no entry for this area; all its sub areas then go to the available
        // list.
        const TOrgArea *mine = agent ? agent->AccessAreas().FindArea(area->DBName()) : nullptr;
        for (TRQObject *s : SortedByName(area->SubAreas())) {
            const TRQObject *own = mine ? mine->FindSubArea(s->DBName()) : nullptr;
            (own && !own->IsDeleted() ? FSelSub : FAvSub).Add(s);
        }
    }
    slfOrg->btnDeselectClick();
    slfSubArea->UpdateLists();
}

bool TAgentAccessFrm::ApplyAccess()
{
    TAgent *agent = Agent();
    if (!agent)
        return true;
    const bool wasSaved = agent->IsSaved();
    // Both the saved state and the copy are taken before the first SetOrgAccess, as they must
    // describe the user before the change.
    const QHash<QString, TStoredAccess> stored = StoredAccess(*agent);
    for (TOrgArea *area : AdminAreas()) {
        const bool whole = FSelOrg.Contains(area);
        // Only differences are handed over, so untouched areas do not become changes to save.
        if (whole != agent->GetOrgAccess(area))
            agent->SetOrgAccess(area, whole);
        // Whole access covers the sub areas, so single ones are not set as well.
        if (whole)
            continue;
        for (TRQObject *o : area->SubAreas()) {
            auto *s = static_cast<TSubArea *>(o);
            // A sub area in neither list was not offered for choice, so the user's access to it
            // stays as it is.
            if (!FSelSub.Contains(s) && !FAvSub.Contains(s))
                continue;
            const bool chosen = FSelSub.Contains(s);
            if (chosen != agent->GetSubAccess(s))
                agent->SetSubAccess(s, chosen);
        }
    }
    bool written = false;
    const bool ok = ReportSave([agent, &written] {
        const QString failed = agent->SaveAccessToDB(true);
        // Reached whenever SaveAccessToDB returns, even with a text in failed. A save left by an
        // exception skips it, and the copy is put back below.
        written = true;
        return failed;
    });
    // Rolled back as a whole: the user's access is again the one the server holds.
    if (!written)
        PutBackAccess(*agent, stored);
    // The access is written by this dialog, not by the editor's Apply: a user that was saved is saved
    // again.
    if (wasSaved)
        agent->SetSaved();
    return ok;
}
