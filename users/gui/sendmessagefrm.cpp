/*
 * Lets the user pick recipients of one kind, type a text and send it as the message class of that
 * kind. The tab gives the kind; RefreshRecipients then rebuilds the candidates from the area
 * filter, and for agents LoadRealAgents narrows them by group and skill. The selection frame, the
 * two candidate lists and the sub areas hold pointers to objects owned elsewhere, so they are
 * emptied before those objects are freed; several methods depend on that order. On closing, done
 * checks the text and, for OK, sends; a failed check keeps the form open.
 */
#include "sendmessagefrm.h"

#include "areasubareas.h"
#include "gridlayout.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "connection/session/rquser.h"
#include "connection/sessionmsgs.h"
#include "model/groupskill.h"
#include "model/orgarea.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/sellistframe.h"
#include "users/realagent.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSet>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

// Reads back the pointer that FillGroupSkillBox stored as a number. The empty first row holds 0
// and a box without a current row has no data, so both give null, meaning no filter.
TRQObject *SendMsgObjectAt(const QComboBox *Box)
{
    return reinterpret_cast<TRQObject *>(Box->currentData().value<quintptr>());
}

} // namespace

TSendMessageFrm::TSendMessageFrm(QWidget *Owner, std::function<bool()> Connected)
    : TStandardForm(Owner), FRealAgents(std::make_unique<RealAgentU::TAgentList>()),
      FKeptAgents(std::make_unique<RealAgentU::TAgentList>()),
      FConnected(std::move(Connected))
{
    setObjectName(QStringLiteral("SendMessageFrm"));
    setWindowTitle(QStringLiteral("Send message"));
    SetHelpKeyword(this, QStringLiteral("SendMessage"));
    FGroups.SetSorted(false);
    FSkills.SetSorted(false);
    // The whole areas' sub areas, before the area filter lists them.
    LoadAreaSubAreas(CurrentUser()->GetAccessibleAreas());

    auto *layout = new QVBoxLayout(pnlMain);
    layout->setSpacing(0);
    tcTabs = new QTabBar(pnlMain);
    tcTabs->setObjectName(QStringLiteral("tcTabs"));
    tcTabs->setExpanding(false);
    // Without an accessible area there is no whole area to send to, so this tab is left out. That
    // shifts the others: agents are at index 4 with it and at 3 without. FKinds is filled in step
    // with the tabs and must stay so, because Kind and TabOf translate through it.
    if (CurrentUser()->GetAccessibleAreas().Count() > 0) {
        tcTabs->addTab(QStringLiteral("Organisation area"));
        FKinds << mkOrgArea;
    }
    for (const auto &[caption, kind] : {std::pair{QStringLiteral("Subarea"), mkSubArea}, std::pair{QStringLiteral("Group"), mkGroup},
                                        std::pair{QStringLiteral("Skill"), mkSkill}, std::pair{QStringLiteral("Agent"), mkAgent}}) {
        tcTabs->addTab(caption);
        FKinds << kind;
    }
    layout->addWidget(tcTabs);
    auto *page = new QFrame(pnlMain);
    page->setObjectName(QStringLiteral("pnlPage"));
    page->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(page, 1);
    auto *inner = new QVBoxLayout(page);

    AreaFilter = new TAreaFilterFrame(page, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetShowAllSubs(true);
    AreaFilter->SetShowNoSub(true);
    inner->addWidget(AreaFilter);

    pnlGroupSkill = new QWidget(page);
    pnlGroupSkill->setObjectName(QStringLiteral("pnlGroupSkill"));
    auto *gs = new QHBoxLayout(pnlGroupSkill);
    gs->setContentsMargins(0, 0, 0, 0);
    lblGroup = new QLabel(QStringLiteral("Group"), pnlGroupSkill);
    cbGroup = new QComboBox(pnlGroupSkill);
    cbGroup->setObjectName(QStringLiteral("cbGroup"));
    lblGroup->setBuddy(cbGroup);
    lblSkill = new QLabel(QStringLiteral("Skill"), pnlGroupSkill);
    cbSkill = new QComboBox(pnlGroupSkill);
    cbSkill->setObjectName(QStringLiteral("cbSkill"));
    lblSkill->setBuddy(cbSkill);
    for (QComboBox *box : {cbGroup, cbSkill})
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    gs->addWidget(lblGroup);
    gs->addWidget(cbGroup, 1);
    gs->addSpacing(ScaleByDPI(12));
    gs->addWidget(lblSkill);
    gs->addWidget(cbSkill, 1);
    inner->addWidget(pnlGroupSkill);

    slfSelection = new TSelListFrame(page);
    slfSelection->setObjectName(QStringLiteral("slfSelection"));
    // The recipients are the session's objects and the live users: moving them marks nothing.
    slfSelection->SetNoTracking(true);
    slfSelection->SetOrdered(false);
    slfSelection->SetShowValues(false);
    slfSelection->SetAutoHideButton(false);
    inner->addWidget(slfSelection, 1);

    lblMessage = new QLabel(QStringLiteral("Message"), page);
    memMessage = new QPlainTextEdit(page);
    memMessage->setObjectName(QStringLiteral("memMessage"));
    memMessage->setAccessibleName(QStringLiteral("Message"));
    lblMessage->setBuddy(memMessage);
    inner->addWidget(lblMessage);
    inner->addWidget(memMessage, 1);
    // At most MaxMessageLength characters: what goes beyond is cut off.
    connect(memMessage, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = memMessage->toPlainText();
        // Also ends the work for texts within the limit, which is the usual case while typing.
        if (text.size() <= MaxMessageLength)
            return;
        // Setting the text would send textChanged again from inside this handler.
        const QSignalBlocker block(memMessage);
        memMessage->setPlainText(text.left(MaxMessageLength));
        // Replacing the whole text puts the cursor at the start, so it is moved to where the user
        // was most likely typing.
        memMessage->moveCursor(QTextCursor::End);
        QApplication::beep();
    });

    // The form opens even when the read fails; there are then no groups or skills to offer until a
    // later load succeeds.
    try {
        LoadGroupSkills();
    } catch (const ERQDatabaseException &e) {
        ShowInfo(e.Message());
    }
    // Chosen before the signal is connected, so the recipients are filled once, by the call
    // further down, and not twice.
    tcTabs->setCurrentIndex(TabOf(mkAgent));
    connect(tcTabs, &QTabBar::currentChanged, this, [this] { RefreshRecipients(); });
    AreaFilter->OnAreaChange = [this](QObject *, bool IsOrg) { AreaChanged(IsOrg); };
    // The activated signal comes from the user's choice and not from refilling the boxes.
    for (QComboBox *box : {cbGroup, cbSkill})
        connect(box, QOverload<int>::of(&QComboBox::activated), this, [this] { LoadRealAgents(); });
    RefreshRecipients();
    resize(ScaleByDPI(620), ScaleByDPI(560));
}

TSendMessageFrm::~TSendMessageFrm()
{
    // The frame is a child widget and is deleted after the members of this class, so it has to let
    // go of the users and groups first. The lists follow, and the groups and skills themselves go
    // last.
    slfSelection->Clear();
    FGroups.Clear();
    FSkills.Clear();
    ClearAreaObjects();
}

// Falls back to agents when no tab is current or the index has no entry.
int TSendMessageFrm::Kind() const
{
    return FKinds.value(tcTabs->currentIndex(), mkAgent);
}

int TSendMessageFrm::TabOf(int AKind) const
{
    // Gives -1 for a kind that has no tab.
    return int(FKinds.indexOf(AKind));
}

void TSendMessageFrm::ClearAreaObjects()
{
    // The sub areas of the area keep no reference to the groups and skills about to be freed.
    if (FGroupSkills && FGroupSkills->OrgArea()) {
        TOrgArea *area = FGroupSkills->OrgArea();
        // The real sub areas are emptied by this call; the two pseudo sub areas, "all" and "none",
        // are emptied one by one below.
        area->ClearSubAreaObjects(true);
        for (TSubArea *pseudo : {area->AllSubArea(), area->NoSubArea()})
            for (TRQObjectType type : {otGroup, otSkill})
                pseudo->Objects(type).Clear();
    }
    // Frees the list only now that the sub areas no longer point into it.
    FGroupSkills.reset();
}

// Swaps the groups and skills for those of the chosen area. If the read throws, the old list is
// already gone and FGroupSkills stays null, which the callers treat as nothing to offer.
void TSendMessageFrm::LoadGroupSkills()
{
    ClearAreaObjects();
    TOrgArea *area = AreaFilter->OrgArea();
    if (!area)
        return;
    // ClearAreaObjects dealt with the area of the old list. The new area may be another one, or
    // there was no old list, so its sub areas are emptied here before they are filled.
    area->ClearSubAreaObjects(true);
    for (TRQObjectType type : {otGroup, otSkill})
        area->AllSubArea()->Objects(type).Clear();
    FGroupSkills.reset(TGroupSkillList::CreateFromDB(area, nullptr, true));
}

void TSendMessageFrm::AreaChanged(bool IsOrg)
{
    // A new area frees the groups and skills the frame and the two lists still show, so these are
    // emptied before the load. A change of sub area within the area keeps the loaded list.
    if (IsOrg) {
        slfSelection->Clear();
        FGroups.Clear();
        FSkills.Clear();
        try {
            LoadGroupSkills();
        } catch (const ERQDatabaseException &e) {
            ShowInfo(e.Message());
        }
    }
    // Also runs after a failed load, so the page shows what is left and not the old area's
    // entries.
    RefreshRecipients();
}

// The frame goes first because it shows the kept users that are freed next.
void TSendMessageFrm::ForgetKeptAgents()
{
    slfSelection->Clear();
    FKeptAgents->FreeObjects();
}

void TSendMessageFrm::RefreshRecipients()
{
    // 1. Nothing selected.
    ForgetKeptAgents();
    FGroups.Clear();
    FSkills.Clear();
    // 2. The controls of the kind.
    const int kind = Kind();
    AreaFilter->SetOnlyOrg(kind == mkOrgArea);
    // Only whole areas are offered for kind 1: the choice may have moved to another area.
    if (FGroupSkills ? FGroupSkills->OrgArea() != AreaFilter->OrgArea() : AreaFilter->OrgArea() != nullptr) {
        // Reached when the list belongs to another area than the chosen one, or when an area is
        // chosen and there is no list. An earlier failed load is therefore tried again at the next
        // refresh.
        try {
            LoadGroupSkills();
        } catch (const ERQDatabaseException &e) {
            ShowInfo(e.Message());
        }
    }
    pnlGroupSkill->setVisible(kind == mkAgent);
    slfSelection->setVisible(kind != mkOrgArea);
    // 3. The candidate groups and skills of the chosen sub area.
    TOrgArea *area = AreaFilter->OrgArea();
    TSubArea *sub = AreaFilter->SubArea();
    // The comparison relies on the numbering of the kinds: skill and agent have to come after
    // mkGroup, as both need these lists as well.
    if (area && sub && FGroupSkills && kind >= mkGroup) {
        // The "all" pseudo area takes the whole lists, "none" collects what belongs to no sub
        // area, and a real sub area offers its own objects.
        if (sub == area->AllSubArea()) {
            for (TRQObject *o : FGroupSkills->Groups())
                FGroups.Add(o);
            for (TRQObject *o : FGroupSkills->Skills())
                FSkills.Add(o);
        } else if (sub == area->NoSubArea()) {
            FGroupSkills->CollectGroupsWithoutSubArea(FGroups);
            FGroupSkills->CollectSkillsWithoutSubArea(FSkills);
        } else {
            for (TRQObject *o : sub->Objects(otGroup))
                FGroups.Add(o);
            for (TRQObject *o : sub->Objects(otSkill))
                FSkills.Add(o);
        }
    }
    // 4. What can be chosen.
    switch (kind) {
    case mkSubArea:
        slfSelection->Load(area ? &area->SubAreas() : nullptr, nullptr);
        break;
    case mkGroup:
        slfSelection->Load(&FGroups, nullptr);
        break;
    case mkSkill:
        slfSelection->Load(&FSkills, nullptr);
        break;
    case mkAgent:
        // The boxes are filled before the users are read, because LoadRealAgents takes its filter
        // from them. Both start on the empty row, so the first read is not narrowed.
        FillGroupSkillBox(cbGroup, FGroups);
        FillGroupSkillBox(cbSkill, FSkills);
        LoadRealAgents();
        break;
    default:
        break;
    }
}

void TSendMessageFrm::FillGroupSkillBox(QComboBox *Box, const TRQObjectList &Items)
{
    const QSignalBlocker block(Box);
    Box->clear();
    // The empty row means "any" and carries 0, which SendMsgObjectAt turns into null.
    Box->addItem(QString(), QVariant::fromValue<quintptr>(0));
    // The rows hold bare pointers, so the box must be refilled whenever the groups and skills are
    // loaded anew.
    for (TRQObject *o : Items)
        Box->addItem(o->GuiName(), QVariant::fromValue(reinterpret_cast<quintptr>(o)));
    Box->setCurrentIndex(0);
}

// Example: A and B were kept, B has been moved back and C newly chosen. C moves to the kept list
// and B is deleted from it, leaving A and C. If the read then gives A, B, C and D, the new A and C
// are dropped and B and D remain to choose from.
void TSendMessageFrm::LoadRealAgents()
{
    // The chosen users stay chosen; the others are read again, also those kept earlier and moved back since.
    QSet<TRQObject *> chosen;
    for (TRQObject *o : slfSelection->SelectedObjects()) {
        chosen.insert(o);
        // Moves a newly chosen user out of the list that is about to be freed. Those kept from
        // before are not found there and stay where they are.
        if (const int i = FRealAgents->IndexOfObject(o); i >= 0)
            FKeptAgents->Add(FRealAgents->ExtractByIndex(i));
    }
    // Has to come before the deletions below, as the frame still points to these users. The choice
    // is already saved in the set.
    slfSelection->Clear();
    // Runs backwards because a deletion shifts the entries behind it.
    for (int i = FKeptAgents->Count() - 1; i >= 0; --i)
        if (!chosen.contains(FKeptAgents->GetRQObject(i)))
            FKeptAgents->Delete(FKeptAgents->GetRQObject(i));
    FRealAgents->FreeObjects();
    TOrgArea *area = AreaFilter->OrgArea();
    if (area) {
        TSubArea *sub = AreaFilter->SubArea();
        try {
            // The "all" sub area is passed as null, so the whole area is read; "none" and real sub
            // areas are passed as they are. A failed read shows its message and the kept users are
            // still loaded into the frame.
            RealAgentU::TAgentList::LoadRealAgents(*FRealAgents, sub == area->AllSubArea() ? nullptr : sub, nullptr, area,
                                       nullptr, true, SendMsgObjectAt(cbSkill), SendMsgObjectAt(cbGroup));
        } catch (const ERQException &e) {
            ShowInfo(e.Message());
        }
    }
    // The users just read are new objects even for the same person, so pointers cannot tell that
    // one is already kept; the database names can.
    QSet<QString> kept;
    for (TRQObject *o : *FKeptAgents)
        kept.insert(o->DBName());
    for (int i = FRealAgents->Count() - 1; i >= 0; --i)
        if (kept.contains(FRealAgents->GetRQObject(i)->DBName()))
            FRealAgents->Delete(FRealAgents->GetRQObject(i));
    slfSelection->Load(FRealAgents.get(), FKeptAgents.get());
}

// Ends every line with CR LF: "Hi\nthere" and "Hi\nthere\n" both give "Hi\r\nthere\r\n", because
// one empty last line is dropped. Only an empty editor gives an empty text; a lone line break
// gives "\r\n". The added characters are not part of the length limit of the editor.
QString TSendMessageFrm::MessageText() const
{
    const QString plain = memMessage->toPlainText();
    if (plain.isEmpty())
        return QString();
    QStringList lines = plain.split(QLatin1Char('\n'));
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

// Looks at the text alone, in the form in which it would be sent. False keeps the form open.
bool TSendMessageFrm::FormCloseQuery()
{
    QString msg;
    if (!ValidateTextMsg(MessageText(), msg, 0, CodePageDefault, TCharSet(), false, 0)) {
        ShowInfo(msg);
        return false;
    }
    return true;
}

bool TSendMessageFrm::FormClose()
{
    const int kind = Kind();
    TOrgArea *area = AreaFilter->OrgArea();
    // For a whole area the recipient is the area in the filter and the hidden frame is not asked;
    // the other kinds need at least one chosen entry.
    if (kind == mkOrgArea ? !area : slfSelection->SelectedObjects().Count() == 0) {
        ShowInfo(QStringLiteral("No recipient of message selected"));
        return false;
    }
    const QString text = MessageText();
    if (text.isEmpty()) {
        ShowInfo(QStringLiteral("No message to send"));
        return false;
    }
    // A callback given to the constructor replaces the session's own answer.
    const bool connected = FConnected ? FConnected() : CurrentUser()->Connected();
    if (!connected) {
        RunMessageBox(QMessageBox::Critical, QStringLiteral("Cannot send while not connected"), QMessageBox::Ok,
                      QMessageBox::Ok);
        return false;
    }
    TRQObjectList recipients;
    if (kind == mkOrgArea) {
        recipients.Add(area);
    } else {
        for (TRQObject *o : slfSelection->SelectedObjects())
            recipients.Add(o);
    }
    std::unique_ptr<TRQMessage> msg;
    // Building the message can throw. The error is then shown and the form stays open with text
    // and recipients in place.
    try {
        switch (kind) {
        case mkOrgArea:
            msg = std::make_unique<MMessageOrgArea>(text, false, recipients);
            break;
        case mkSubArea:
            msg = std::make_unique<MMessageSubArea>(text, false, recipients);
            break;
        case mkGroup:
            msg = std::make_unique<MMessageGroup>(text, false, recipients);
            break;
        case mkSkill:
            msg = std::make_unique<MMessageSkill>(text, false, recipients);
            break;
        // Agents come here, as the other four kinds have their own case.
        default:
            msg = std::make_unique<MMessageAgent>(text, false, recipients);
            break;
        }
    } catch (const ERQException &e) {
        ShowInfo(e.Message());
        return false;
    }
    // Hands the message over to the session, so msg is empty afterwards.
    CurrentUser()->Send(std::move(msg));
    return true;
}

void TSendMessageFrm::done(int Result)
{
    // Cancel skips every check. Other results need a valid text, and OK also has to get through
    // FormClose, which sends. Returning early leaves out the base class call, and with it the
    // closing.
    if (!IsCancelResult(Result)) {
        if (!FormCloseQuery())
            return;
        if (IsOkResult(Result) && !FormClose())
            return;
    }
    TStandardForm::done(Result);
}

bool TSendMessageFrm::FormKeyDown(QKeyEvent *Event)
{
    // The tab keys are tried first; a key they do not use goes on to the base form.
    return CycleTabBarByKey(tcTabs, Event) || TStandardForm::FormKeyDown(Event);
}
