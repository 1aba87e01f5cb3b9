#include "agentaccessfrm.h"

#include "areasubareas.h"

#include "connection/session/rquser.h"
#include "model/agent.h"
#include "model/orgarea.h"
#include "shell/kit/selectionlistframe.h"
#include "shell/kit/spinedit.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

namespace {


// The objects of the highlighted entries of a list box of the frame.
QList<TRQObject *> AccessHighlighted(const QListWidget *Box)
{
    QList<TRQObject *> objects;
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
    connect(slfOrg->btnSelect, &QPushButton::clicked, this, [this] { slfOrgbbtnSelectClick(); });
    connect(slfOrg->btnDeselect, &QPushButton::clicked, this, [this] { slfOrgbbtnDeselectClick(); });
    SetClickHandler(btnOK, [this] { ApplyAccess(); });
    resize(520, 560);
}

TAgentAccessFrm::~TAgentAccessFrm() = default;

QList<TOrgArea *> TAgentAccessFrm::AdminAreas() const
{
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

void TAgentAccessFrm::RemoveSubAreasOf(TOrgArea *Area)
{
    for (TRQObjectList *list : {&FSelSub, &FAvSub})
        for (int i = list->Count() - 1; i >= 0; --i)
            if (list->GetRQObject(i)->OrgName() == Area->DBName())
                list->ExtractByIndex(i);
}

void TAgentAccessFrm::slfOrgbbtnSelectClick()
{
    slfOrg->btnSelectClick();
    for (TRQObject *o : FSelOrg)
        RemoveSubAreasOf(static_cast<TOrgArea *>(o));
    slfSubArea->UpdateLists();
}

void TAgentAccessFrm::slfOrgbbtnDeselectClick()
{
    TAgent *agent = Agent();
    for (TRQObject *o : AccessHighlighted(slfOrg->lbSelected)) {
        auto *area = static_cast<TOrgArea *>(o);
        if (!FSelOrg.Contains(area))
            continue;
        RemoveSubAreasOf(area);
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
    for (TOrgArea *area : AdminAreas()) {
        const bool whole = FSelOrg.Contains(area);
        if (whole != agent->GetOrgAccess(area))
            agent->SetOrgAccess(area, whole);
        if (whole)
            continue;
        for (TRQObject *o : area->SubAreas()) {
            auto *s = static_cast<TSubArea *>(o);
            if (!FSelSub.Contains(s) && !FAvSub.Contains(s))
                continue;
            const bool chosen = FSelSub.Contains(s);
            if (chosen != agent->GetSubAccess(s))
                agent->SetSubAccess(s, chosen);
        }
    }
    return ReportSave([agent] { return agent->SaveAccessToDB(true); });
}
