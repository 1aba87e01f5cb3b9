/*
 * Dialogs that create a queue or waiting list, edit its skills constraint and sub areas, and list
 * the agents serving it. In the wizard the first page writes its controls into a new queue and
 * hides; the skills dialog then edits that queue's combination and has it confirmed against the
 * agents it would give. Back in the confirmation returns to the skills dialog, and Back there
 * returns to the first page. The chosen sub areas travel beside the queue as a plain list and are
 * connected once the last step ends with OK. The caller then owns the queue; on any other end the
 * wizard deletes it.
 */
#include "domainaddfrm.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "model/agent.h"
#include "model/agentlist.h"
#include "model/domain.h"
#include "model/groupskill.h"
#include "model/orgarea.h"
#include "model/services.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/selectionlistframe.h"
#include "shell/kit/sellistframe.h"
#include "shell/kit/spinedit.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// A text's position is the announce type itself: Next stores the combo box index, and
// PrepareForPartner selects by it, bounded to 0..2. Reordering the texts would change what stored
// values mean, and a fourth text would need that bound raised.
const QStringList &DafAnnounceTexts()
{
    static const QStringList texts{QStringLiteral("None"), QStringLiteral("Flash"), QStringLiteral("Dialogue")};
    return texts;
}

// Stands for -1 in the max callbacks box. The box's text handler writes it and Next compares with
// it to store -1, so both have to use this constant.
const QString DafUnlimited = QStringLiteral("Unlimited");

// A service for new queues: not campaign, neither inquiry nor extension.
bool DafOffered(const TService *S)
{
    return S && S->Direction() != 3 && S->Distribution() != 3 && S->Distribution() != 5;
}

// Ends the form with DomainBackResult, which whoever ran the form tells apart from OK (1) and from
// cancelling.
QPushButton *DafBackButton(TStandardForm *Form)
{
    auto *b = new QPushButton(QStringLiteral("Back..."), Form);
    b->setObjectName(QStringLiteral("btnBack"));
    QObject::connect(b, &QPushButton::clicked, Form, [Form] { Form->done(DomainBackResult); });
    return b;
}

// The sub areas of an area (not deleted).
void DafAreaSubAreas(TOrgArea *Area, TRQObjectList &List)
{
    // Emptied first, so a null area gives an empty list. The entries are the area's own objects,
    // which lets callers match them by pointer with a queue's sub areas.
    List.Clear();
    for (int i = 0; Area && i < Area->SubAreas().Count(); ++i)
        if (TRQObject *s = Area->SubAreas().GetRQObject(i); !s->IsDeleted())
            List.Add(s);
}

} // namespace

TSpinEdit *NewDomainSpinEdit(QWidget *Parent, const char *Name, int Min, int Max)
{
    auto *spin = new TSpinEdit(Parent);
    spin->setObjectName(QString::fromLatin1(Name));
    spin->SetMinValue(Min);
    spin->SetMaxValue(Max);
    return spin;
}

// ---- Confirmation -------------------------------------------------------------------------------------

TDomainConfirmFrm::TDomainConfirmFrm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("DomainConfirmFrm"));
    setWindowTitle(QStringLiteral("Confirm skills constraint"));
    auto *layout = new QVBoxLayout(pnlMain);
    auto *form = new QFormLayout;
    edtGuiName = new QLineEdit(pnlMain);
    edtGuiName->setObjectName(QStringLiteral("edtGuiName"));
    edtGuiName->setReadOnly(true);
    form->addRow(QStringLiteral("Queue or waiting list"), edtGuiName);
    layout->addLayout(form);
    memAdvice = new QPlainTextEdit(pnlMain);
    memAdvice->setObjectName(QStringLiteral("memAdvice"));
    memAdvice->setReadOnly(true);
    memAdvice->setMaximumHeight(ScaleByDPI(60));
    layout->addWidget(memAdvice);
    lbAgents = new QListWidget(pnlMain);
    lbAgents->setObjectName(QStringLiteral("lbAgents"));
    layout->addWidget(lbAgents, 1);
    btnBack = DafBackButton(this);
    layout->addWidget(btnBack, 0, Qt::AlignLeft);
    resize(ScaleByDPI(420), ScaleByDPI(360));
}

// Works from the constraint's text and not from the queue's own combination, because the choice is
// applied to the queue only after the user confirms. Without a queue or its service the agent list
// stays empty.
void TDomainConfirmFrm::Prepare(const QString &SkillCombText, TDomain *Domain)
{
    edtGuiName->setText(Domain ? Domain->GuiName() : QString());
    memAdvice->setPlainText(QStringLiteral("With the entered skills constraint: %1, the queue/waiting list will be "
                                           "served by the following agents:")
                                .arg(SkillCombText));
    memAdvice->setVerticalScrollBarPolicy(memAdvice->document()->lineCount() >= 2 ? Qt::ScrollBarAsNeeded
                                                                                   : Qt::ScrollBarAlwaysOff);
    lbAgents->clear();
    if (!Domain || !Domain->Service())
        return;
    std::unique_ptr<TAgentList> agents(TAgentList::CreateFromSkillComb(
        SkillCombText, dynamic_cast<TOrgArea *>(Domain->OrgArea()), *Domain->Service()));
    for (int i = 0; i < agents->Count(); ++i)
        lbAgents->addItem(agents->GetRQObject(i)->DBName());
    // The names are in the list box as strings by now, so nothing shown depends on the agent
    // objects any more.
    agents->FreeObjects();
}

int TDomainConfirmFrm::Execute(const QString &SkillCombText, TDomain *Domain)
{
    Prepare(SkillCombText, Domain);
    return exec();
}

// ---- Skills constraint ------------------------------------------------------------------------------

TDomainSkillCombFrm::TDomainSkillCombFrm(QWidget *Owner, bool WithBack) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("DomainSkillCombFrm"));
    setWindowTitle(QStringLiteral("Skills constraint"));
    // This list owns the proxies. The available and selected lists point to the same objects and
    // have to be emptied before these are freed, see ClearProxies.
    FProxies.SetOwnsObjects(true);
    auto *layout = new QVBoxLayout(pnlMain);
    auto *form = new QFormLayout;
    edtGuiName = new QLineEdit(pnlMain);
    edtGuiName->setObjectName(QStringLiteral("edtGuiName"));
    edtGuiName->setReadOnly(true);
    form->addRow(QStringLiteral("Queue or waiting list"), edtGuiName);
    layout->addLayout(form);
    auto *op = new QGroupBox(QStringLiteral("Combination type"), pnlMain);
    auto *opLayout = new QVBoxLayout(op);
    rgOp = new QButtonGroup(this);
    rbAnd = new QRadioButton(QStringLiteral("Demand all selected groups / skills"), op);
    rbOr = new QRadioButton(QStringLiteral("At least one of the selected groups / skills"), op);
    // The button ids are the logic constants, so checkedId() can be compared with them directly
    // and Prepare can find the button from the stored logic.
    rgOp->addButton(rbAnd, TGroupSkillList::LogicAnd);
    rgOp->addButton(rbOr, TGroupSkillList::LogicOr);
    opLayout->addWidget(rbAnd);
    opLayout->addWidget(rbOr);
    rbAnd->setChecked(true);
    layout->addWidget(op);
    layout->addWidget(new QLabel(QStringLiteral("Group membership required for delivery"), pnlMain));
    slfGroups = new TSelectionListFrame(pnlMain);
    slfGroups->setObjectName(QStringLiteral("slfGroups"));
    slfGroups->SetNoTracking(true);
    slfGroups->lblValue->hide();
    slfGroups->sedtValue->hide();
    layout->addWidget(slfGroups, 1);
    layout->addWidget(new QLabel(QStringLiteral("Skills required for delivery"), pnlMain));
    slfSkills = new TSelectionListFrame(pnlMain);
    slfSkills->setObjectName(QStringLiteral("slfSkills"));
    // Selecting gives the skill the value box's level; the objects are the dialog's own entries.
    slfSkills->SetNoTracking(false);
    slfSkills->sedtValue->SetMinValue(1);
    slfSkills->sedtValue->SetMaxValue(9);
    slfSkills->sedtValue->SetValue(1);
    slfSkills->lblValue->setText(QStringLiteral("At least"));
    slfSkills->SelectedText = [](const TRQObject *O) {
        return QStringLiteral("%1 (%2)").arg(O->GuiName(), TSelListFrame::ValueText(O));
    };
    layout->addWidget(slfSkills, 1);
    btnBack = DafBackButton(this);
    btnBack->setVisible(WithBack);
    layout->addWidget(btnBack, 0, Qt::AlignLeft);
    // OK goes through the confirmation first. A result of 0 leaves this dialog open, so Back in
    // the confirmation finds the selection as it was.
    SetClickHandler(btnOK, [this] {
        const int result = Confirm();
        SetModalResult(result);
    });
    resize(ScaleByDPI(520), ScaleByDPI(520));
}

TDomainSkillCombFrm::~TDomainSkillCombFrm()
{
    // Done here because the lists are members: they are destroyed before the base class deletes
    // the frames, which were given pointers to them.
    ClearProxies();
}

TDomainConfirmFrm *TDomainSkillCombFrm::ConfirmForm()
{
    if (!FConfirm)
        FConfirm = std::make_unique<TDomainConfirmFrm>(this);
    return FConfirm.get();
}

// The order follows the pointers: the frames let go of the lists, the lists let go of the proxies,
// and then the proxies are freed. Freeing them first would leave dangling pointers in the frames
// and lists.
void TDomainSkillCombFrm::ClearProxies()
{
    slfGroups->SetAvailableList(nullptr);
    slfGroups->SetSelectedList(nullptr);
    slfSkills->SetAvailableList(nullptr);
    slfSkills->SetSelectedList(nullptr);
    FGroupsAvailable.Clear();
    FGroupsSelected.Clear();
    FSkillsAvailable.Clear();
    FSkillsSelected.Clear();
    FProxies.FreeObjects();
}

// Fills the available and selected lists from the queue. SubAreas is the wizard's choice, passed
// in because the wizard connects sub areas to the queue later; null means the queue's own. The
// area's NoSubArea entry is added in both cases, so its groups and skills are offered whatever sub
// areas are chosen.
void TDomainSkillCombFrm::Prepare(TDomain *Domain, const QList<TSubArea *> *SubAreas)
{
    ClearProxies();
    FDomain = Domain;
    if (!Domain)
        return;
    edtGuiName->setText(Domain->GuiName());
    rgOp->button(Domain->SkillComb().Logic() == TGroupSkillList::LogicOr ? TGroupSkillList::LogicOr
                                                                         : TGroupSkillList::LogicAnd)
        ->setChecked(true);
    auto *area = dynamic_cast<TOrgArea *>(Domain->OrgArea());
    QList<TSubArea *> subs;
    if (area)
        subs << area->NoSubArea();
    if (SubAreas)
        subs += *SubAreas;
    else
        for (TRQObject *s : Domain->SubAreas().Objects())
            subs << static_cast<TSubArea *>(s);
    // The same group or skill can belong to several sub areas. These sets hold the short names
    // already offered, so one found under NoSubArea and again under a chosen sub area gets one
    // proxy, not two.
    QSet<QString> seenGroups, seenSkills;
    // A proxy has the source's names but a value of its own, which holds the skill's level.
    // Choosing level 4 in the dialog therefore leaves the area's shared skill object as it was.
    auto proxy = [this](const TRQObject *Source, const QString &Level) {
        auto *p = new TRQObject(Level, Source->DBName(), nullptr, Source->GuiName());
        FProxies.Add(p);
        return p;
    };
    for (TSubArea *s : subs) {
        if (!s)
            continue;
        for (TRQObject *g : s->Objects(otGroup))
            if (!seenGroups.contains(g->DBName())) {
                seenGroups.insert(g->DBName());
                FGroupsAvailable.Add(proxy(g, QString()));
            }
        for (TRQObject *k : s->Objects(otSkill))
            if (!seenSkills.contains(k->DBName())) {
                seenSkills.insert(k->DBName());
                FSkillsAvailable.Add(proxy(k, QStringLiteral("1")));
            }
    }
    // The combination's own terms: taken from the available ones, or copies when not available.
    for (TRQObject *g : Domain->SkillComb().CurrentGroups()) {
        // A term matches by either name. The search runs to its end before Remove, so the list is
        // not changed while it is iterated. Moving the proxy keeps the term from showing in both
        // lists. A term the chosen sub areas do not offer gets its own proxy, so opening the
        // dialog does not drop it from the constraint.
        TRQObject *p = nullptr;
        for (TRQObject *a : FGroupsAvailable)
            if (a->GuiName() == g->GuiName() || a->DBName() == g->DBName())
                p = a;
        if (p)
            FGroupsAvailable.Remove(p);
        else
            p = proxy(g, QString());
        FGroupsSelected.Add(p);
    }
    for (TRQObject *k : Domain->SkillComb().CurrentSkills()) {
        TRQObject *p = nullptr;
        for (TRQObject *a : FSkillsAvailable)
            if (a->GuiName() == k->GuiName() || a->DBName() == k->DBName())
                p = a;
        if (p)
            FSkillsAvailable.Remove(p);
        else
            p = proxy(k, QString());
        // Replaces the starting level 1 of an available proxy with the level stored in the
        // combination. ChosenText and ApplyToDomain read it back from the proxy's value.
        p->SetValue(QString::number(Domain->SkillComb().LevelOf(k)));
        FSkillsSelected.Add(p);
    }
    slfGroups->SetAvailableList(&FGroupsAvailable);
    slfGroups->SetSelectedList(&FGroupsSelected);
    slfSkills->SetAvailableList(&FSkillsAvailable);
    slfSkills->SetSelectedList(&FSkillsSelected);
}

// Builds the text from a temporary combination, so the queue's own stays untouched if the user
// does not confirm. A level that is not a number counts as 1, just as in ApplyToDomain; the two
// must agree, or the user would confirm something other than what is stored.
QString TDomainSkillCombFrm::ChosenText() const
{
    if (!FDomain)
        return QStringLiteral("{}");
    // The text names its terms by their display names.
    TGroupSkillList temp(dynamic_cast<TOrgArea *>(FDomain->OrgArea()));
    temp.SetLogic(rgOp->checkedId() == TGroupSkillList::LogicOr ? TGroupSkillList::LogicOr
                                                                : TGroupSkillList::LogicAnd);
    for (TRQObject *g : FGroupsSelected)
        temp.AddGroup(g->DBName(), g->GuiName());
    for (TRQObject *k : FSkillsSelected) {
        bool ok = false;
        const int level = k->Value().toInt(&ok);
        temp.AddSkill(k->DBName(), k->GuiName(), ok ? level : 1);
    }
    return temp.GetSkillCombText();
}

// RunConfirm, when set, takes the place of the confirmation dialog and has to return the same
// results. The choice reaches the queue on 1 only; results other than 1 and Back are passed on
// unchanged.
int TDomainSkillCombFrm::Confirm()
{
    const QString text = ChosenText();
    const int result = RunConfirm ? RunConfirm(text, FDomain) : ConfirmForm()->Execute(text, FDomain);
    if (result == DomainBackResult)
        return 0; // the dialog stays open
    if (result == 1)
        ApplyToDomain();
    return result;
}

// Brings the queue's combination in line with the selection by differences instead of rebuilding
// it. With groups A and B stored and B and C selected, A is removed, C is added and B is left
// alone. RunWizard also calls this on Back, when nothing has been confirmed, to keep the choices
// for the next round.
void TDomainSkillCombFrm::ApplyToDomain()
{
    if (!FDomain)
        return;
    TGroupSkillList &comb = FDomain->SkillComb();
    QSet<QString> groups, skills;
    for (TRQObject *g : FGroupsSelected)
        groups.insert(g->DBName());
    for (TRQObject *g : comb.CurrentGroups())
        if (!groups.contains(g->DBName()))
            comb.RemoveGroup(g);
    for (TRQObject *g : FGroupsSelected)
        if (!comb.HasGroup(g->DBName()))
            comb.AddGroup(g->DBName(), g->GuiName());
    for (TRQObject *k : FSkillsSelected)
        skills.insert(k->DBName());
    for (TRQObject *k : comb.CurrentSkills())
        if (!skills.contains(k->DBName()))
            comb.RemoveSkill(k);
    for (TRQObject *k : FSkillsSelected) {
        bool ok = false;
        int level = k->Value().toInt(&ok);
        level = ok ? level : 1;
        // Finding the skill is not enough: SetLevel is used when it is also among the current
        // ones. A skill that FindSkill returns but CurrentSkills lacks goes through AddSkill
        // instead.
        if (TRQObject *present = comb.FindSkill(k->DBName()); present && comb.CurrentSkills().contains(present))
            comb.SetLevel(present, level);
        else
            comb.AddSkill(k->DBName(), k->GuiName(), level);
    }
    comb.SetLogic(rgOp->checkedId() == TGroupSkillList::LogicOr ? TGroupSkillList::LogicOr
                                                                : TGroupSkillList::LogicAnd);
    if (!FDomain->SkillCombError().isEmpty()) {
        // The stored text the parser refused gives way to the combination chosen here.
        FDomain->ForgetUnreadSkillComb();
        FDomain->SetChanged();
    }
    // The combination was edited through a reference, so the queue is told here that it has
    // something to save.
    if (!comb.IsSaved())
        FDomain->SetChanged();
}

// The proxies can be freed once the dialog has closed, because Confirm applies the choice to the
// queue before the dialog ends.
int TDomainSkillCombFrm::Execute(TDomain *Domain, const QList<TSubArea *> *SubAreas)
{
    Prepare(Domain, SubAreas);
    const int result = exec();
    ClearProxies();
    return result;
}

// ---- The wizard -----------------------------------------------------------------------------------------

TDomainAddFrm::TDomainAddFrm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("DomainAddFrm"));
    setWindowTitle(QStringLiteral("Add queue or waiting list"));
    // The stored layout first: it would put the standard captions back.
    FormCreate();
    btnOK->setText(QStringLiteral("Next..."));
    auto *layout = new QHBoxLayout(pnlMain);
    auto *left = new QFormLayout;
    auto *key = new QHBoxLayout;
    edtOrgArea = new QLineEdit(pnlMain);
    edtOrgArea->setObjectName(QStringLiteral("edtOrgArea"));
    edtOrgArea->setReadOnly(true);
    // Three characters for the area and up to 13 typed ones give a key of at most 16. Next joins
    // the two boxes without a separator, so ABC and SALES become ABCSALES.
    edtOrgArea->setMaxLength(3);
    edtOrgArea->setAlignment(Qt::AlignRight);
    edtOrgArea->setMaximumWidth(ScaleByDPI(40));
    edtDBName = new QLineEdit(pnlMain);
    edtDBName->setObjectName(QStringLiteral("edtDBName"));
    edtDBName->setMaxLength(13);
    key->addWidget(edtOrgArea);
    key->addWidget(edtDBName, 1);
    left->addRow(QStringLiteral("Short name"), key);
    edtGuiName = new QLineEdit(pnlMain);
    edtGuiName->setObjectName(QStringLiteral("edtGuiName"));
    edtGuiName->setMaxLength(30);
    left->addRow(QStringLiteral("Queue or waiting list"), edtGuiName);
    cbSortAlg = new QComboBox(pnlMain);
    cbSortAlg->setObjectName(QStringLiteral("cbSortAlg"));
    left->addRow(QStringLiteral("Sorting order"), cbSortAlg);
    cbAgentAlg = new QComboBox(pnlMain);
    cbAgentAlg->setObjectName(QStringLiteral("cbAgentAlg"));
    lblAgentAlg = new QLabel(QStringLiteral("Agent order"), pnlMain);
    left->addRow(lblAgentAlg, cbAgentAlg);
    sedPrio = NewDomainSpinEdit(pnlMain, "sedPrio", 1, 9);
    lblPrio = new QLabel(QStringLiteral("Prio"), pnlMain);
    left->addRow(lblPrio, sedPrio);
    sedWeight = NewDomainSpinEdit(pnlMain, "sedWeight", 1, 10000);
    lblWeight = new QLabel(QStringLiteral("Weight"), pnlMain);
    left->addRow(lblWeight, sedWeight);
    sedMaxCB = NewDomainSpinEdit(pnlMain, "sedMaxCB", -1, 10000);
    // Replaces -1 by the word whether it was typed or set by code. The setText fires this handler
    // once more, but the text is no longer -1 then, so it ends there.
    connect(sedMaxCB, &QLineEdit::textChanged, this, [this](const QString &Text) {
        if (Text.trimmed() == QLatin1String("-1"))
            sedMaxCB->setText(DafUnlimited);
    });
    lblMaxCB = new QLabel(QStringLiteral("Max callbacks"), pnlMain);
    left->addRow(lblMaxCB, sedMaxCB);
    cbAnnounce = new QComboBox(pnlMain);
    cbAnnounce->setObjectName(QStringLiteral("cbAnnounce"));
    for (int i = 0; i < DafAnnounceTexts().size(); ++i)
        cbAnnounce->addItem(DafAnnounceTexts().at(i), i);
    lblAnnounce = new QLabel(QStringLiteral("Announce type"), pnlMain);
    left->addRow(lblAnnounce, cbAnnounce);
    cbTask = new QComboBox(pnlMain);
    cbTask->setObjectName(QStringLiteral("cbTask"));
    cbTask->setToolTip(QStringLiteral("Task type for place in queue"));
    lblTask = new QLabel(QStringLiteral("Task type"), pnlMain);
    lblTask->setToolTip(QStringLiteral("Task type for place in queue"));
    left->addRow(lblTask, cbTask);
    layout->addLayout(left, 1);

    auto *right = new QVBoxLayout;
    rgService = new QGroupBox(QStringLiteral("Service"), pnlMain);
    rgService->setObjectName(QStringLiteral("rgService"));
    new QVBoxLayout(rgService);
    FServiceButtons = new QButtonGroup(this);
    right->addWidget(rgService);
    auto *subs = new QGroupBox(QStringLiteral("Subareas"), pnlMain);
    auto *subsLayout = new QVBoxLayout(subs);
    slfSubArea = new TSelListFrame(subs);
    slfSubArea->setObjectName(QStringLiteral("slfSubArea"));
    slfSubArea->SetNoTracking(true);
    slfSubArea->OnCanUnselect = [this](QObject *, TRQObject *, bool &Allow, int) { Allow = CanUnselectSubArea(); };
    subsLayout->addWidget(slfSubArea);
    right->addWidget(subs, 2);
    layout->addLayout(right, 1);

    const QStringList sortAlgs = TDomainSortAlgList::CreateFromDB();
    const QStringList agentAlgs = TDomainAgentAlgList::CreateFromDB();
    cbSortAlg->addItems(sortAlgs);
    cbAgentAlg->addItems(agentAlgs);
    // Starting choices. If the database does not offer one of these names, its combo box stays on
    // the first entry.
    if (const int i = cbSortAlg->findText(QStringLiteral("prio")); i >= 0)
        cbSortAlg->setCurrentIndex(i);
    if (const int i = cbAgentAlg->findText(QStringLiteral("readyLongest")); i >= 0)
        cbAgentAlg->setCurrentIndex(i);
    sedPrio->SetValue(5);
    sedWeight->SetValue(10);
    sedMaxCB->SetValue(-1);
    connect(FServiceButtons, &QButtonGroup::idClicked, this, [this] { ServiceClicked(); });
    connect(cbAnnounce, &QComboBox::currentIndexChanged, this, [this] { AnnounceChanged(); });
    SetClickHandler(btnOK, [this] {
        if (Next()) {
            FAccepted = true;
            SetModalResult(1);
        } else {
            SetModalResult(FAccepted ? 2 : 0);
        }
    });
    FSkillFrm = std::make_unique<TDomainSkillCombFrm>(this, true);
    resize(ScaleByDPI(720), ScaleByDPI(560));
}

TDomainAddFrm::~TDomainAddFrm()
{
    // The frame was loaded from lists that are members of this form and are destroyed before the
    // child widgets, so it is emptied while they still exist.
    slfSubArea->Clear();
}

// Unless the whole area is allowed, one sub area has to stay selected: with two selected one may
// go, with one left the answer is no. FWholeArea is also true when there is no organisation area.
bool TDomainAddFrm::CanUnselectSubArea()
{
    return FWholeArea || slfSubArea->SelectedObjects().Count() > 1;
}

void TDomainAddFrm::FreeDomain()
{
    // The wizard never connected the queue to a sub area, so nothing points at it.
    FDomain.reset();
}

// The caller has to delete the queue. FDomain is null afterwards, so Next refuses to go on until
// PrepareNew or PrepareForPartner has made another.
TDomain *TDomainAddFrm::TakeDomain()
{
    return FDomain.release();
}

// A button's id is its service's index in FServices; Prepare rebuilds both together to keep that
// true. With no button checked the id is -1 and the result is null.
TService *TDomainAddFrm::ChosenService() const
{
    const int id = FServiceButtons->checkedId();
    return id >= 0 && id < FServices.size() ? FServices.at(id) : nullptr;
}

// setChecked does not emit idClicked, so ServiceClicked is called by hand. If none of the rebuilt
// buttons has the name, none is checked and Next asks the user for a service.
void TDomainAddFrm::SelectService(const QString &GuiName)
{
    for (int i = 0; i < FServices.size(); ++i)
        if (FServices.at(i)->GuiName() == GuiName)
            FServiceButtons->button(i)->setChecked(true);
    ServiceClicked();
}

// Resets the page for another run but leaves FDomain alone. It ends in ServiceClicked, which reads
// FPrioEditable and the enabled state of rgService, so callers set both first. With Incoming the
// offered services are narrowed to those a partner may have, and Incoming's sub areas are
// preselected instead of SubArea.
void TDomainAddFrm::Prepare(TOrgArea *OrgArea, TSubArea *SubArea, QComboBox *TaskItems, TServicesList *Services,
                            TDomain *Incoming)
{
    FOrgArea = OrgArea;
    FAccepted = false;
    FShownAnnounce = cbAnnounce->currentIndex();
    edtDBName->clear();
    edtGuiName->clear();
    // The service remembered by its button's text (the services of the last opening may have been freed
    // with the queue list they came from), then the radio group refilled.
    QAbstractButton *checked = FServiceButtons->checkedButton();
    QString remembered = checked ? checked->text() : QString();
    if (remembered.isEmpty() && Services)
        if (TService *s = Services->Find(1, 1, 1))
            remembered = s->GuiName();
    for (QAbstractButton *b : FServiceButtons->buttons()) {
        FServiceButtons->removeButton(b);
        delete b;
    }
    FServices.clear();
    for (int i = 0; Services && i < Services->Count(); ++i) {
        TService *s = Services->GetItem(i);
        if (!DafOffered(s))
            continue;
        if (Incoming && !(s->Media() == 1 && s->Direction() == 2 && (s->Distribution() == 1 || s->Distribution() == 2)))
            continue;
        auto *b = new QRadioButton(s->GuiName(), rgService);
        rgService->layout()->addWidget(b);
        FServiceButtons->addButton(b, int(FServices.size()));
        FServices << s;
    }
    edtOrgArea->setText(OrgArea ? OrgArea->DBName() : QString());
    FWholeArea = !OrgArea || OrgArea->AllSubAreas();
    cbTask->clear();
    for (int i = 0; TaskItems && i < TaskItems->count(); ++i)
        cbTask->addItem(TaskItems->itemText(i), TaskItems->itemData(i));
    // Index 0 has to be the empty entry: ServiceClicked falls back to it for a service without
    // task types, and Next takes a task from an index above 0 only.
    if (cbTask->count() == 0 || !cbTask->itemText(0).isEmpty())
        cbTask->insertItem(0, QString());
    cbTask->setCurrentIndex(0);
    FRememberedTask = -1;
    // Sub areas.
    slfSubArea->Clear();
    DafAreaSubAreas(OrgArea, FSubsAvailable);
    FSubsSelected.Clear();
    if (Incoming) {
        for (TRQObject *s : Incoming->SubAreas().Objects())
            if (FSubsAvailable.Contains(s)) {
                FSubsAvailable.Remove(s);
                FSubsSelected.Add(s);
            }
    } else if (SubArea && FSubsAvailable.Contains(SubArea)) {
        FSubsAvailable.Remove(SubArea);
        FSubsSelected.Add(SubArea);
    }
    slfSubArea->Load(&FSubsAvailable, &FSubsSelected);
    FitSubAreaLists();
    sedMaxCB->SetValue(-1);
    SelectService(remembered);
}

// Both sub area lists show their longest name whole (they share the frame's width beside its buttons),
// the window widened for them.
void TDomainAddFrm::FitSubAreaLists()
{
    int widest = 0;
    for (QListWidget *box : {slfSubArea->lbAvailable, slfSubArea->lbSelected})
        widest = std::max(widest, box->sizeHintForColumn(0));
    QListWidget *box = slfSubArea->lbAvailable;
    const int list =
        widest + 2 * box->frameWidth() + box->verticalScrollBar()->sizeHint().width() + ScaleByDPI(4);
    slfSubArea->setMinimumWidth(2 * (list + slfSubArea->pnlButtons->width()));
    // The queue's own fields beside them keep the same width: the two sides share the window evenly.
    const int half = slfSubArea->parentWidget()->minimumSizeHint().width();
    // The window can grow here but not shrink. Before scaling, a half of 300 asks for 640, so a
    // width of 720 stays; a half of 400 asks for 840 and widens it.
    resize(std::max(width(), 2 * half + ScaleByDPI(40)), height());
}

void TDomainAddFrm::PrepareNew(TOrgArea *OrgArea, TSubArea *SubArea, QComboBox *TaskItems, TServicesList *Services)
{
    // Lifts the locks a partner run puts on these controls, before Prepare works out the enabled
    // states for the chosen service.
    rgService->setEnabled(true);
    sedPrio->setEnabled(true);
    sedWeight->setEnabled(true);
    cbAnnounce->setEnabled(true);
    lblAnnounce->setEnabled(true);
    FPrioEditable = true;
    FDomain = std::make_unique<TDomain>(QString(), OrgArea, QString(), true);
    Prepare(OrgArea, SubArea, TaskItems, Services, nullptr);
}

// Returns a queue the caller has to delete, still marked as new, or null when the wizard ended in
// any way but OK.
TDomain *TDomainAddFrm::Execute(TOrgArea *OrgArea, TSubArea *SubArea, QComboBox *TaskItems, TServicesList *Services)
{
    PrepareNew(OrgArea, SubArea, TaskItems, Services);
    if (RunWizard() != 1) {
        FreeDomain();
        return nullptr;
    }
    return TakeDomain();
}

// Starts the partner as a copy of Incoming, which must not be null, but without its short name and
// with a separate copy of its skills combination, so the skills step does not edit Incoming's.
// Prepare resets the name and service, so the choices taken from Incoming are put into the
// controls after it.
void TDomainAddFrm::PrepareForPartner(TOrgArea *OrgArea, TSubArea *SubArea, TDomain *Incoming,
                                      QComboBox *TaskItems, TServicesList *Services)
{
    FPrioEditable = Incoming->AnnounceType() == 0;
    FDomain = std::make_unique<TDomain>(QString(), OrgArea, QString(), true);
    FDomain->Assign(*Incoming);
    FDomain->SetDBName(QString());
    FDomain->SetSkillComb(TGroupSkillList::CreateCopy(Incoming->SkillComb()));
    FDomain->SetNew();
    FRememberedPrio = Incoming->TDomainBase::GetPrio();
    sedPrio->SetValue(Incoming->TDomainBase::GetPrio());
    sedWeight->SetValue(Incoming->TDomainBase::GetWeightFactor());
    Prepare(OrgArea, SubArea, TaskItems, Services, Incoming);
    if (const int i = cbSortAlg->findText(Incoming->SortAlg()); i >= 0)
        cbSortAlg->setCurrentIndex(i);
    // An Incoming without a service counts as distribution 1. Prepare has left only services with
    // distribution 1 or 2, and the partner gets the one that matches; the group is then locked.
    const int distribution = Incoming->Service() ? Incoming->Service()->Distribution() : 1;
    for (int i = 0; i < FServices.size(); ++i)
        if (FServices.at(i)->Distribution() == distribution)
            FServiceButtons->button(i)->setChecked(true);
    ServiceClicked();
    rgService->setEnabled(false);
    // Changing the type runs AnnounceChanged, which rewrites the prio, so prio and weight are set
    // after it. The bound keeps the index within the three texts: a type of 7 would select index
    // 2.
    cbAnnounce->setCurrentIndex(qBound(0, Incoming->AnnounceType(), 2));
    edtGuiName->setText(QStringLiteral("[Create new]"));
    edtGuiName->selectAll();
    edtGuiName->setFocus();
    sedPrio->SetValue(qMax(1, Incoming->GetPrio()));
    sedWeight->SetValue(qMax(1, Incoming->GetWeightFactor()));
    sedPrio->setEnabled(false);
    sedWeight->setEnabled(false);
    // The type can be changed only when Incoming has prio 1, the prio AnnounceChanged shows for an
    // announced queue. With any other prio it stays locked at Incoming's type.
    const bool announce = Incoming->GetPrio() == 1;
    cbAnnounce->setEnabled(announce);
    lblAnnounce->setEnabled(announce);
}

TDomain *TDomainAddFrm::ExecuteForPartner(TOrgArea *OrgArea, TSubArea *SubArea, TDomain *Incoming,
                                          QComboBox *TaskItems, TServicesList *Services)
{
    PrepareForPartner(OrgArea, SubArea, Incoming, TaskItems, Services);
    const int result = RunWizard();
    // The form can be run again, so the partner's locks are lifted whatever the result was.
    rgService->setEnabled(true);
    cbAnnounce->setEnabled(true);
    lblAnnounce->setEnabled(true);
    sedWeight->setEnabled(true);
    sedPrio->setEnabled(true);
    if (result != 1) {
        FreeDomain();
        return nullptr;
    }
    return TakeDomain();
}

// Enables the fields that apply to the chosen service. With no service the agent order stays
// enabled while max callbacks and task type are off. The weight also needs rgService to be
// enabled, which keeps it locked once a partner run has disabled the group.
void TDomainAddFrm::ServiceClicked()
{
    const TService *s = ChosenService();
    const bool pull = s && s->Distribution() == 2;
    cbAgentAlg->setEnabled(!pull);
    lblAgentAlg->setEnabled(!pull);
    sedWeight->setEnabled(!pull && rgService->isEnabled());
    lblWeight->setEnabled(!pull);
    const bool prio = cbAnnounce->currentIndex() == 0 && FPrioEditable;
    sedPrio->setEnabled(prio);
    lblPrio->setEnabled(prio);
    const bool outgoing = s && s->Direction() == 2;
    sedMaxCB->setEnabled(outgoing);
    lblMaxCB->setEnabled(outgoing);
    const bool task = s && s->Media() == 1 && s->Direction() == 1;
    // Acts when the task type changes between enabled and disabled, not on every click. With entry
    // 3 chosen, a service without task types stores 3 and shows the empty entry; returning to one
    // with task types selects 3 again.
    if (task && !cbTask->isEnabled()) {
        if (FRememberedTask >= 0 && FRememberedTask < cbTask->count())
            cbTask->setCurrentIndex(FRememberedTask);
    } else if (!task && cbTask->isEnabled() && cbTask->currentIndex() > 0) {
        FRememberedTask = cbTask->currentIndex();
        cbTask->setCurrentIndex(0);
    }
    cbTask->setEnabled(task);
    lblTask->setEnabled(task);
}

void TDomainAddFrm::AnnounceChanged()
{
    // The prio shown while not announced is remembered, 1 as well; between two announce types the
    // shown 1 is the announced one and the remembered prio stays.
    const int announce = cbAnnounce->currentIndex();
    // Starting at prio 5, Flash stores 5 and shows 1, Dialogue leaves the stored 5 alone, and None
    // brings 5 back.
    if (announce > 0) {
        if (FShownAnnounce <= 0)
            FRememberedPrio = sedPrio->Value();
        sedPrio->SetValue(1);
    } else {
        sedPrio->SetValue(FRememberedPrio);
    }
    FShownAnnounce = announce;
    const bool prio = cbAnnounce->currentIndex() == 0 && FPrioEditable;
    sedPrio->setEnabled(prio);
    lblPrio->setEnabled(prio);
}

// Checks the page from top to bottom and writes each accepted value straight into FDomain. The
// first failure shows a message, focuses the control and returns false; values written before it
// stay in the queue and are simply written again on the next try.
bool TDomainAddFrm::Next()
{
    if (!FDomain)
        return false;
    auto fail = [](QWidget *Control, const QString &Message) {
        ShowInfo(Message);
        Control->setFocus();
        return false;
    };
    // 1. Display name.
    QString err;
    if (!TDomain::ValidGuiName(edtGuiName->text(), err))
        return fail(edtGuiName, err);
    FDomain->SetGuiName(edtGuiName->text());
    // 2. Short name.
    const QString key = edtOrgArea->text() + edtDBName->text();
    if (!TDomain::ValidDBName(key, err))
        return fail(edtDBName, err);
    FDomain->SetDBName(key);
    // 3. Service.
    TService *service = ChosenService();
    if (!service)
        return fail(rgService, QStringLiteral("You must select %1").arg(rgService->title()));
    FDomain->SetService(service);
    // 4. Sort algorithm and announce type.
    if (cbSortAlg->currentText().isEmpty())
        return fail(cbSortAlg, QStringLiteral("You must select %1").arg(QStringLiteral("Sorting order")));
    FDomain->SetSortAlg(cbSortAlg->currentText());
    FDomain->SetAnnounceType(cbAnnounce->currentIndex() < 0 ? 0 : cbAnnounce->currentIndex());
    // 5. Agent algorithm.
    if (cbAgentAlg->isEnabled()) {
        // Not reached for a service with distribution 2: its box is disabled and the queue keeps
        // the algorithm it has.
        if (cbAgentAlg->currentText().isEmpty())
            return fail(cbAgentAlg, QStringLiteral("You must select %1").arg(QStringLiteral("Agent order")));
        FDomain->SetAgentAlg(cbAgentAlg->currentText());
    }
    // 6. Prio, weight, max callbacks, task type.
    FDomain->SetPrio(sedPrio->Value());
    FDomain->SetWeightFactor(sedWeight->Value());
    // Text that is neither the word nor a number from -1 up leaves the queue's value as it was. A
    // failed toInt gives 0, which would pass the comparison, so ok is tested as well, after the
    // conversion has set it.
    if (sedMaxCB->text().trimmed() == DafUnlimited)
        FDomain->SetMaxQueued(-1);
    else if (bool ok = false; sedMaxCB->text().trimmed().toInt(&ok) >= -1 && ok)
        FDomain->SetMaxQueued(sedMaxCB->text().trimmed().toInt());
    QString task;
    // The item data is what the caller's combo box held and has to be a void pointer made from a
    // TRQObject pointer. Without a chosen task the queue gets an empty errand id.
    if (cbTask->isEnabled() && cbTask->currentIndex() > 0)
        if (auto *t = static_cast<TRQObject *>(cbTask->currentData().value<void *>()))
            task = t->DBName();
    FDomain->SetErrandId(task);
    // 7. The names in the database.
    try {
        // Comes after both names have been set, because the check takes them from the queue. An
        // error from the database is shown and the step goes on; a name in use stops it.
        if (FDomain->NameIsInDB())
            return fail(edtGuiName, QStringLiteral("The name or short name is already in use in the database."));
    } catch (const ERQException &e) {
        ShowInfo(e.Message());
    }
    // 8. The sub areas, handed to the skills step; connected only when the wizard ends with OK.
    QList<TSubArea *> subs;
    for (TRQObject *s : slfSubArea->SelectedObjects())
        subs << static_cast<TSubArea *>(s);
    // 9. The skills constraint: the wizard hides itself while it runs (RunWizard).
    FSkillStepSubs = subs;
    // Has to be set before the form is closed with 1: done() reads it to keep the sub area lists,
    // and RunWizard reads it to open the skills dialog.
    FSkillStepDue = true;
    return true;
}

// Runs the first page and the skills dialog in turn until one of them ends the wizard. Returns 1
// after OK in the skills step, 2 when that step was cancelled, and the first page's own result
// when it was left without going on.
int TDomainAddFrm::RunWizard()
{
    for (;;) {
        FSkillStepDue = false;
        const int shown = exec();
        if (!FSkillStepDue || shown != 1)
            return shown;
        // Prepare and exec are called separately because the skills dialog's Execute would free
        // the proxies on closing, and ApplyToDomain still needs them after Back. The next round's
        // Prepare then reads the stored combination again.
        FSkillFrm->Prepare(FDomain.get(), &FSkillStepSubs);
        const int result = FSkillFrm->exec();
        if (result == DomainBackResult) {
            // Back: the wizard shows again, its choices kept, the queue's constraint as chosen.
            FSkillFrm->ApplyToDomain();
            // Cancelling the first page after a Back asks about unsaved input again, which done()
            // skips while this is true.
            FAccepted = false;
            continue;
        }
        // No Back is possible any more, so the lists kept for it can go. The chosen sub areas live
        // on in FSkillStepSubs.
        slfSubArea->Clear();
        if (result != 1)
            return 2;
        for (TSubArea *s : FSkillStepSubs)
            FDomain->AddSubArea(s);
        FDomain->SetNew();
        return 1;
    }
}

void TDomainAddFrm::done(int Result)
{
    // Answering no returns without calling the base class, so the window stays open with its
    // contents. A result of 1 is not questioned, nor is closing a window that is already hidden.
    if (Result != 1 && !FAccepted && isVisible() &&
        !AskYesNo(QStringLiteral("Do you want to exit the window without saving ?")))
        return;
    // Hidden for the skills step, the wizard keeps its sub areas for a Back.
    if (!(Result == 1 && FSkillStepDue))
        slfSubArea->Clear();
    TStandardForm::done(Result);
}

// ---- Sub areas --------------------------------------------------------------------------------------

TDomainSubAreaFrm::TDomainSubAreaFrm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("DomainSubAreaFrm"));
    setWindowTitle(QStringLiteral("Belongs to subarea"));
    auto *layout = new QVBoxLayout(pnlMain);
    auto *form = new QFormLayout;
    edtGuiName = new QLineEdit(pnlMain);
    edtGuiName->setObjectName(QStringLiteral("edtGuiName"));
    edtGuiName->setReadOnly(true);
    edtGuiName->setMaxLength(30);
    form->addRow(QStringLiteral("Queue or waiting list"), edtGuiName);
    layout->addLayout(form);
    slfSubs = new TSelListFrame(pnlMain);
    slfSubs->setObjectName(QStringLiteral("slfSubs"));
    slfSubs->SetNoTracking(true);
    slfSubs->OnCanUnselect = [this](QObject *, TRQObject *, bool &Allow, int) {
        Allow = FWholeArea || slfSubs->SelectedObjects().Count() > 1;
    };
    layout->addWidget(slfSubs, 1);
    resize(ScaleByDPI(480), ScaleByDPI(360));
}

// Moves the queue's sub areas from the available to the selected list. One marked as deleted is
// not in FAvailable, so it shows in neither list, and Accept then disconnects it.
void TDomainSubAreaFrm::Prepare(TDomain *Domain)
{
    FDomain = Domain;
    slfSubs->Clear();
    FSelected.Clear();
    auto *area = Domain ? dynamic_cast<TOrgArea *>(Domain->OrgArea()) : nullptr;
    FWholeArea = !area || area->AllSubAreas();
    DafAreaSubAreas(area, FAvailable);
    if (!Domain)
        return;
    edtGuiName->setText(Domain->GuiName());
    for (TRQObject *s : Domain->SubAreas().Objects())
        if (FAvailable.Contains(s)) {
            FAvailable.Remove(s);
            FSelected.Add(s);
        }
    slfSubs->Load(&FAvailable, &FSelected);
}

void TDomainSubAreaFrm::Accept()
{
    if (!FDomain)
        return;
    QList<TRQObject *> chosen;
    for (TRQObject *s : slfSubs->SelectedObjects())
        chosen << s;
    for (TRQObject *s : FDomain->SubAreas().Objects())
        if (!chosen.contains(s)) {
            // The connection is held on both sides, so both are undone. Leaving out the second
            // would keep the queue listed under a sub area it no longer belongs to.
            FDomain->SubAreas().Remove(s);
            static_cast<TSubArea *>(s)->Objects(otDomain).Remove(FDomain);
        }
    for (TRQObject *s : chosen)
        FDomain->AddSubArea(static_cast<TSubArea *>(s));
    if (FDomain->IsNew())
        return; // connected by the queue's own save
    try {
        // The returned text lists the operations that failed; an empty one means there is nothing
        // to report.
        const QString lines = FDomain->SaveSubAreasToDB();
        if (!lines.isEmpty())
            ShowInfoFmt(QStringLiteral("The following operations could not be performed: %1"), lines);
    } catch (const ERQException &e) {
        ShowInfoFmt(QStringLiteral("The change could not be saved because: %1"), e.Message());
    }
}

void TDomainSubAreaFrm::Cancel()
{
    slfSubs->Clear();
}

bool TDomainSubAreaFrm::Execute(TDomain *Domain)
{
    Prepare(Domain);
    const bool ok = exec() == 1;
    if (ok)
        Accept();
    // Comes after Accept, which reads the chosen sub areas from this frame.
    slfSubs->Clear();
    return ok;
}

// ---- Agents -----------------------------------------------------------------------------------------

namespace {
// The stored layout of the agents dialog: the widths of the first two columns, as the third is
// elastic, and the sort in the coding GetFormData uses, with 0 for none.
class TDomainAgentsFormData : public TFormData
{
public:
    QList<int> Widths;
    int Sort = 0;
};
} // namespace

TDomainAgentsForm::TDomainAgentsForm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("DomainAgentsForm"));
    btnCancel->hide();
    auto *layout = new QVBoxLayout(pnlMain);
    rqgAgents = new TRQGridFrame(pnlMain);
    rqgAgents->setObjectName(QStringLiteral("rqgAgents"));
    rqgAgents->SetColCount(3);
    rqgAgents->SetCells(0, 0, QStringLiteral("Username"));
    rqgAgents->SetCells(1, 0, QStringLiteral("First name"));
    rqgAgents->SetCells(2, 0, QStringLiteral("Surname"));
    rqgAgents->SetElastic(2, 1);
    rqgAgents->SetReadOnly(true);
    layout->addWidget(rqgAgents, 1);
    resize(ScaleByDPI(420), ScaleByDPI(360));
}

int TDomainAgentsForm::Fill(TDomain *Domain)
{
    rqgAgents->Clear();
    if (!Domain)
        return 0;
    std::unique_ptr<TAgentList> agents(TAgentList::CreateForDomain(*Domain));
    rqgAgents->BeginUpdate();
    for (int i = 0; i < agents->Count(); ++i) {
        auto *a = dynamic_cast<TAgentBase *>(agents->GetRQObject(i));
        if (!a)
            continue;
        const int row = rqgAgents->AddRow(nullptr);
        rqgAgents->SetCells(0, row, a->DBName());
        rqgAgents->SetCells(1, row, a->FirstName());
        rqgAgents->SetCells(2, row, a->LastName());
    }
    rqgAgents->EndUpdate(true);
    // Read before the agents are freed, as the title and the return value need it.
    const int count = agents->Count();
    agents->FreeObjects();
    setWindowTitle(QStringLiteral("%1 agents serving %2").arg(count).arg(Domain->GuiName()));
    // Decodes the stored sort: 3 is column 2 forwards, -2 is column 1 backwards, and 0 falls back
    // to column 0 forwards. The offset of 1 is needed because column 0 backwards could not be
    // written as a negative 0.
    const int column = FSort == 0 ? 0 : qAbs(FSort) - 1;
    rqgAgents->Sort(column, FSort >= 0);
    rqgAgents->GoToTop();
    // Two stored widths are enough, because the surname column is elastic. Without them the
    // columns are fitted to their contents.
    if (FWidths.size() >= 2) {
        rqgAgents->SetColWidth(0, FWidths.at(0));
        rqgAgents->SetColWidth(1, FWidths.at(1));
    } else {
        rqgAgents->FitColumns(true, true);
        rqgAgents->ResizeElasticColumns(-1);
    }
    return count;
}

void TDomainAgentsForm::keyPressEvent(QKeyEvent *Event)
{
    // A list with only its OK to close it: Escape closes it as well.
    if (Event->key() == Qt::Key_Escape && (Event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        Event->accept();
        reject();
        return;
    }
    TStandardForm::keyPressEvent(Event);
}

int TDomainAgentsForm::Execute(TDomain *Domain)
{
    // The stored layout (widths, the last sort) before the rows are filled and sorted by it.
    FormCreate();
    const int count = Fill(Domain);
    exec();
    return count;
}

TFormData *TDomainAgentsForm::GetFormData()
{
    // Created before the base class is called, so that the base finds this form's own data type in
    // place and the cast below succeeds.
    if (!FormData())
        NewFormData(new TDomainAgentsFormData);
    TFormData *d = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TDomainAgentsFormData *>(d)) {
        my->Widths = {rqgAgents->ColWidth(0), rqgAgents->ColWidth(1)};
        // The sort the user clicked last, as column + 1, negative when backwards.
        if (rqgAgents->Sorted() && rqgAgents->SortColumn() >= 0)
            FSort = (rqgAgents->SortColumn() + 1) * (rqgAgents->SortForward() ? 1 : -1);
        // When the grid is not sorted, FSort still holds the loaded value, which is stored again
        // unchanged.
        my->Sort = FSort;
    }
    return d;
}

void TDomainAgentsForm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    // The values are only kept here; Fill applies them once the grid has rows. Data of another
    // type leaves them as they were.
    if (auto *my = dynamic_cast<TDomainAgentsFormData *>(Data)) {
        FWidths = my->Widths;
        FSort = my->Sort;
    }
}
