/*
 * Copies chosen attributes of one user account to the users selected in a grid. PrepareCopy takes
 * the source and the target rows from the editor's grid, works out which sub areas, groups and
 * skills may be handed on, and fills the labels, boxes and rows. From then on, clicks and
 * selection changes run through the Update methods, which keep the warning, the row filter, the
 * count and the OK button in step. Accepting the dialog leads through done and FormCloseQuery to
 * CopyProfile, which makes one bulk change and keeps the dialog open if that fails.
 */
#include "copyprofilefrm.h"

#include "gridlayout.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "connection/session/rquser.h"
#include "model/accessfunc.h"
#include "model/agent.h"
#include "model/domain.h"
#include "model/groupskill.h"
#include "model/orgarea.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/imagelists.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

// --- TEllipsisLabel ---------------------------------------------------------------------------------

void TEllipsisLabel::SetFullText(const QString &Text)
{
    // The full text is kept apart from the shown one, so a label that grows can show more of it
    // again.
    FFullText = Text;
    Elide();
}

QSize TEllipsisLabel::minimumSizeHint() const
{
    // Width 0 lets the layout make the label narrower than its text; QLabel's own minimum would
    // prevent that.
    return QSize(0, QLabel::minimumSizeHint().height());
}

void TEllipsisLabel::resizeEvent(QResizeEvent *Event)
{
    QLabel::resizeEvent(Event);
    Elide();
}

void TEllipsisLabel::Elide()
{
    // Margins can be wider than a very narrow label, so the width is kept from going below zero.
    setText(fontMetrics().elidedText(FFullText, Qt::ElideRight, std::max(0, contentsRect().width())));
}

// --- The dialog -------------------------------------------------------------------------------------

namespace {

const QString kCopyProfileSaveFailed = QStringLiteral("The change could not be saved because: %1");
const QString kCopyProfileTeamOutside = QStringLiteral(
    "Target users marked with warning icon belong to a team that is not among the\r\nsubareas to be copied. In "
    "order for these users to keep their team membership,\r\nthe subarea membership after copy will include "
    "their current team as well.");
const QString kCopyProfileTeamMissing = QStringLiteral(
    "Subarea membership of the target users marked with warning icon does currently not\r\ninclude the source "
    "user's team, so in order for these users to be member of this\r\nteam, that team will also be added to "
    "their subarea membership.");

// What the dialog remembers: one state for each box and one width for each column. Until something
// is stored, all boxes count as checked and there are no widths.
class TCopyProfileFormData : public TFormData
{
public:
    std::array<bool, TCopyProfileFrm::cbxCount> States{true, true, true, true, true, true};
    QList<int> Widths;
};

// The target grid: the frame's own drawing, then the form's marks.
class TCopyProfileGrid : public TRQGridFrame
{
public:
    using TRQGridFrame::TRQGridFrame;
    // The two numbers are the column and then the row.
    std::function<void(QPainter *, const QRect &, int, int)> AfterDraw;
    void GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow) override
    {
        // The frame draws first, so the marks end up on top of the cell.
        TRQGridFrame::GridDrawCell(Painter, Option, ACol, ARow);
        if (AfterDraw)
            AfterDraw(Painter, Option.rect, ACol, ARow);
    }
};

// Null for an empty row and for an object that is not a user.
TAgent *CopyProfileAgentOf(TRQObject *Obj)
{
    return dynamic_cast<TAgent *>(Obj);
}

} // namespace

TCopyProfileFrm::TCopyProfileFrm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("CopyProfileFrm"));
    setWindowTitle(QStringLiteral("Copy profile"));
    SetHelpKeyword(this, QStringLiteral("CopyProfile"));
    auto *layout = new QVBoxLayout(pnlMain);
    lblCopyFrom = new TEllipsisLabel(pnlMain);
    lblCopyFrom->setObjectName(QStringLiteral("lblCopyFrom"));
    layout->addWidget(lblCopyFrom);

    auto *pnlBoxes = new QWidget(pnlMain);
    pnlBoxes->setObjectName(QStringLiteral("pnlBoxes"));
    auto *grid = new QGridLayout(pnlBoxes);
    grid->setContentsMargins(ScaleByDPI(8), 0, 0, 0);
    grid->setHorizontalSpacing(ScaleByDPI(6));
    // The order has to match the cbx constants: the loop stores boxes and labels by position, and
    // the named pointers below fetch them by constant.
    const std::array<std::pair<const char *, const char *>, cbxCount> names{
        {{"chRole", "Access role"},
         {"chSkills", "Skills"},
         {"chGroups", "Groups"},
         {"chSubs", "Sub area membership"},
         {"chPrimSub", "Team membership"},
         {"chPrimQ", "Primary queue"}}};
    for (int i = 0; i < cbxCount; ++i) {
        auto *box = new QCheckBox(QString::fromLatin1(names[std::size_t(i)].second), pnlBoxes);
        box->setObjectName(QString::fromLatin1(names[std::size_t(i)].first));
        box->setChecked(true);
        box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        auto *label = new TEllipsisLabel(pnlBoxes);
        // The "ch" prefix is cut off, so chRole gets the label lblRole.
        label->setObjectName(QStringLiteral("lbl") + box->objectName().mid(2));
        // The label takes the width its column has, whatever the length of its text.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        grid->addWidget(box, i, 0);
        grid->addWidget(label, i, 2);
        FBoxes[std::size_t(i)] = box;
        FLabels[std::size_t(i)] = label;
        // Qt sends clicked for the user's action but not for setChecked, so PrepareCopy can set
        // the boxes without running CheckBoxClick for each.
        connect(box, &QCheckBox::clicked, this, [this, i] { CheckBoxClick(i); });
    }
    chRole = FBoxes[cbxRole];
    chSkills = FBoxes[cbxSkills];
    chGroups = FBoxes[cbxGroups];
    chSubs = FBoxes[cbxSubs];
    chPrimSub = FBoxes[cbxPrimSub];
    chPrimQ = FBoxes[cbxPrimQ];
    lblRole = FLabels[cbxRole];
    lblSkills = FLabels[cbxSkills];
    lblGroups = FLabels[cbxGroups];
    lblSubs = FLabels[cbxSubs];
    lblPrimSub = FLabels[cbxPrimSub];
    lblPrimQ = FLabels[cbxPrimQ];
    // The warning stands right of the widest box; the labels start right of it.
    imgWarning = new QLabel(pnlBoxes);
    imgWarning->setObjectName(QStringLiteral("imgWarning"));
    imgWarning->setPixmap(WarningSignPixmap(ScaleByDPI(16)));
    imgWarning->setFixedSize(ScaleByDPI(16), ScaleByDPI(16));
    imgWarning->hide();
    // The column keeps its width while the sign is hidden, so the labels do not shift when it
    // appears.
    grid->setColumnMinimumWidth(1, ScaleByDPI(16));
    grid->setColumnStretch(2, 1);
    layout->addWidget(pnlBoxes);

    auto *row = new QHBoxLayout;
    lblCopyTo = new QLabel(pnlMain);
    lblCopyTo->setObjectName(QStringLiteral("lblCopyTo"));
    row->addWidget(lblCopyTo, 1);
    chCompatible = new QCheckBox(QStringLiteral("Exclude incompatible"), pnlMain);
    chCompatible->setObjectName(QStringLiteral("chCompatible"));
    chCompatible->setToolTip(QStringLiteral("Disregard user accounts that are not fully compatible with the "
                                            "source user's subarea and/or team membership."));
    // Shown by UpdateCompatibility once there are incompatible targets.
    chCompatible->hide();
    row->addWidget(chCompatible);
    layout->addLayout(row);

    pnlEmptyInfo = new QLabel(QStringLiteral("No users can receive any of the source properties."), pnlMain);
    pnlEmptyInfo->setObjectName(QStringLiteral("pnlEmptyInfo"));
    pnlEmptyInfo->setToolTip(QStringLiteral(
        "This can be because your role limits the number of users you can modify,\r\nor because the agent form "
        "contains no other agent than the one you are\r\ntrying to copy from."));
    pnlEmptyInfo->setAutoFillBackground(true);
    QPalette pal = pnlEmptyInfo->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::ToolTipText));
    pnlEmptyInfo->setPalette(pal);
    pnlEmptyInfo->setMargin(ScaleByDPI(6));
    pnlEmptyInfo->hide();
    layout->addWidget(pnlEmptyInfo);

    auto *targets = new TCopyProfileGrid(pnlMain);
    rqgTargets = targets;
    rqgTargets->setObjectName(QStringLiteral("rqgTargets"));
    rqgTargets->SetBlankRow(false);
    rqgTargets->SetRowSelect(true);
    rqgTargets->SetRangeSelect(true);
    layout->addWidget(rqgTargets, 1);
    targets->AfterDraw = [this](QPainter *Painter, const QRect &Rect, int ACol, int ARow) {
        // Caption rows get no marks, and nothing is marked while no incompatibility is in force.
        if (ARow < TRQGridFrame::FixedRows() || !FIncompatible)
            return;
        TAgent *a = CopyProfileAgentOf(rqgTargets->RQObjects(ARow));
        if (!a || !FIncompatible->contains(a))
            return;
        Painter->save();
        // Incompatible rows are struck through while they are excluded; otherwise the sign stands
        // in the team column. That column is found by its caption because the columns are taken
        // over from the editor.
        if (chCompatible->isChecked()) {
            Painter->setPen(QPen(Qt::gray, 1, Qt::DotLine));
            const int y = Rect.center().y();
            Painter->drawLine(Rect.left(), y, Rect.right(), y);
        } else if (rqgTargets->Captions(ACol) == QLatin1String("Team")) {
            const QPixmap pm = WarningSignPixmap(std::min(ScaleByDPI(16), Rect.height() - 2));
            Painter->drawPixmap(Rect.right() - pm.width() - 2, Rect.top() + (Rect.height() - pm.height()) / 2, pm);
        }
        Painter->restore();
    };
    rqgTargets->OnSelChanged = [this](TRQGridFrame *) {
        UpdateCopyTo();
        UpdateOkButton();
    };
    connect(chCompatible, &QCheckBox::clicked, this, [this] { chCompatibleClick(); });
    UpdateCopyTo();
    resize(ScaleByDPI(760), ScaleByDPI(560));
}

TCopyProfileFrm::~TCopyProfileFrm()
{
    rqgTargets->Clear();
}

bool TCopyProfileFrm::CanReceive(TAgent *Agent)
{
    // A user the server holds, whose role the administrator may assign.
    return Agent && !Agent->IsNew() && !Agent->IsDeleted() &&
           CurrentUser()->Roles().IndexOf(Agent->RoleName(), nullptr) >= 0;
}

int TCopyProfileFrm::ExecuteCopy(TRQGridFrame *EditorGrid, TDomainList *Queues, const QString &UncheckedText,
                                 const QString &CheckedText)
{
    PrepareCopy(EditorGrid, Queues, UncheckedText, CheckedText);
    return exec();
}

// FTargets is only appended to, and the compatibility lists are kept once built, so one form
// object serves one preparation.
void TCopyProfileFrm::PrepareCopy(TRQGridFrame *EditorGrid, TDomainList *Queues, const QString &UncheckedText,
                                  const QString &CheckedText)
{
    // The stored box states and widths first.
    FormCreate();
    // The source is the user in the editor's current row. Without one the form stays unfilled and
    // FSource null, and FormCloseQuery then lets the dialog close without copying.
    FSource = CopyProfileAgentOf(EditorGrid->RQObject());
    if (!FSource)
        return;
    auto *area = dynamic_cast<TOrgArea *>(FSource->OrgArea());
    // 1. The source's sub areas the administrator has (the area's own ones) can be assigned.
    static const TRQObjectList noSubAreas;
    // Example: a source in A, B and C and an area with A, B and D leave A and B to copy. As 2 is
    // less than 3, SplitAssignable then narrows the groups and skills too. Without an area the
    // result is empty.
    FCopySubAreas.reset(TRQObjectList::CreateIntersect(FSource->SubAreas(), area ? area->SubAreas() : noSubAreas));
    FCopySubAreas->SetSorted(false);
    // 2. With some of them out of reach, only the groups and skills of reach.
    if (FCopySubAreas->Count() < FSource->SubAreas().Count())
        SplitAssignable();
    // 3. The labels.
    lblRole->SetFullText(FSource->RoleName());
    // Stays empty when there is no queue list or the source's primary queue is not in it.
    QString queue;
    for (int i = 0; Queues && i < Queues->Count(); ++i)
        if (Queues->GetRQObject(i)->DBName() == FSource->PrimaryDomain())
            queue = Queues->GetRQObject(i)->GuiName();
    lblPrimQ->SetFullText(queue);
    lblPrimSub->SetFullText(TRQObject::SafeGuiName(FSource->PrimarySubArea()));
    // FCopySkills and FCopyGroups are null unless SplitAssignable has run, and DescribeAttribute
    // then treats every entry as assignable.
    TGroupSkillList &comb = FSource->SkillComb();
    DescribeAttribute(lblSkills, comb.CurrentSkills(), FCopySkills.get(),
                      QStringLiteral("NOTE!\r\nThe following skills are not available to assign, and will thus not "
                                     "be copied:"));
    DescribeAttribute(lblGroups, comb.CurrentGroups(), FCopyGroups.get(),
                      QStringLiteral("NOTE!\r\nThe following groups are not available to assign, and will thus not "
                                     "be copied:"));
    QList<TRQObject *> subAreas;
    for (TRQObject *s : FSource->SubAreas())
        subAreas << s;
    DescribeAttribute(lblSubs, subAreas, FCopySubAreas.get(),
                      QStringLiteral("NOTE!\r\nThe following sub areas are not available to assign, and will thus "
                                     "not be copied:"));
    // 4.
    lblCopyFrom->SetFullText(QStringLiteral("Copy the following profile attributes from user %1:").arg(FSource->DBName()));
    // 5. The boxes that cannot be copied; the others as they were left.
    TRole *role = FSource->GetRole();
    const bool roleAssignable = role && CurrentUser()->Roles().IndexOf(FSource->RoleName(), nullptr) >= 0;
    TSubArea *team = FSource->PrimarySubArea();
    // A source without a team does not count as foreign, so the box stays enabled.
    const bool teamForeign = team && (!area || !area->SubAreas().Contains(team));
    for (int i = 0; i < cbxCount; ++i) {
        // Only the role and team boxes can be disabled. A disabled box is shown unchecked, while
        // FSavedStates keeps its remembered state.
        const bool enabled = i == cbxRole ? roleAssignable : i == cbxPrimSub ? !teamForeign : true;
        FBoxes[std::size_t(i)]->setEnabled(enabled);
        FBoxes[std::size_t(i)]->setChecked(enabled && FSavedStates[std::size_t(i)]);
        FLabels[std::size_t(i)]->setEnabled(FBoxes[std::size_t(i)]->isChecked());
    }
    if (teamForeign)
        lblPrimSub->setToolTip(
            QStringLiteral("You do not have access to this subarea and therefore cannot assign it to any user."));
    // 6. The editor's columns.
    rqgTargets->SetColCount(EditorGrid->ColCount());
    for (int c = 0; c < EditorGrid->ColCount(); ++c) {
        rqgTargets->SetCaptions(c, EditorGrid->Captions(c));
        rqgTargets->SetColWidth(c, EditorGrid->ColWidth(c));
        if (EditorGrid->IsCheckBox(c))
            rqgTargets->AddCheckBox(c, CheckedText, UncheckedText);
    }
    // AddColumnGroup takes a number of columns, not a last column: a group from column 2 to column
    // 4 gives 4 - 2 + 1 = 3.
    for (const TSuperCaption &group : EditorGrid->SuperCaptions())
        rqgTargets->AddColumnGroup(group.Caption, group.FirstCol, group.LastCol - group.FirstCol + 1);
    rqgTargets->OnDrawCell = EditorGrid->OnDrawCell;
    // 7. The targets, in the editor's order.
    rqgTargets->BeginUpdate();
    for (int r = TRQGridFrame::FixedRows(); r < EditorGrid->RowCount(); ++r) {
        TAgent *a = CopyProfileAgentOf(EditorGrid->RQObjects(r));
        // The source is no target of its own, and users that cannot receive a profile are left
        // out.
        if (!a || a == FSource || !CanReceive(a))
            continue;
        FTargets << a;
        const int row = rqgTargets->AddRow(a);
        for (int c = 0; c < EditorGrid->ColCount(); ++c)
            rqgTargets->SetCells(c, row, EditorGrid->Cells(c, r));
    }
    rqgTargets->EndUpdate(true);
    // The stored widths; without them the columns fit their captions and texts.
    if (FSavedWidths.size() == rqgTargets->ColCount()) {
        // Stored widths are used only when their number equals the current column count, since the
        // columns come from the editor and may differ from those stored.
        for (int c = 0; c < FSavedWidths.size(); ++c)
            rqgTargets->SetColWidth(c, FSavedWidths.at(c));
    } else {
        FitGridColumns(rqgTargets);
        // Room for the warning sign beside the team.
        for (int c = 0; c < rqgTargets->ColCount(); ++c)
            if (rqgTargets->Captions(c) == QLatin1String("Team"))
                rqgTargets->SetColWidth(c, rqgTargets->ColWidth(c) + ScaleByDPI(20));
    }
    if (!FTargets.isEmpty())
        rqgTargets->SelectCell(0, TRQGridFrame::FixedRows());
    // Has to come before UpdateOkButton, which asks whether this note is hidden.
    pnlEmptyInfo->setVisible(FTargets.isEmpty());
    // 8.
    UpdateCompatibility();
    UpdateOkButton();
    UpdateCopyTo();
}

// Fills FCopyGroups and FCopySkills with the part of the source's groups and skills that the
// administrator can reach. An administrator who holds the area whole reaches all of them, and the
// list from the database is then not read.
void TCopyProfileFrm::SplitAssignable()
{
    auto *area = dynamic_cast<TOrgArea *>(FSource->OrgArea());
    const TOrgArea *own = area ? CurrentUser()->FindArea(area->DBName()) : nullptr;
    const bool whole = own && own->AllSubAreas();
    TGroupSkillList &comb = FSource->SkillComb();
    // The area's groups and skills with their sub areas tell which of them lie within reach.
    std::unique_ptr<TGroupSkillList> master;
    if (!whole && area) {
        try {
            master.reset(TGroupSkillList::CreateFromDB(area, nullptr, true));
        } catch (const ERQException &e) {
            // After a failed read master stays null, so inReach turns down every group and skill
            // and both lists end up empty.
            ShowInfo(e.Message());
        }
    }
    auto inReach = [&](const TGroupSkill *Master) {
        if (whole)
            return true;
        if (!Master || !area)
            return false;
        // One common sub area is enough: a group in B and D is within reach of an area holding A
        // and B. A group or skill in no sub area is not within reach.
        for (TRQObject *s : area->SubAreas())
            if (Master->SubAreas().Contains(s))
                return true;
        return false;
    };
    FCopyGroups = std::make_unique<TRQObjectList>();
    FCopyGroups->SetSorted(false);
    FCopySkills = std::make_unique<TRQObjectList>();
    FCopySkills->SetSorted(false);
    for (TRQObject *g : comb.CurrentGroups())
        if (inReach(master ? master->FindGroup(g->DBName()) : nullptr))
            FCopyGroups->Add(g);
    for (TRQObject *s : comb.CurrentSkills()) {
        if (!inReach(master ? master->FindSkill(s->DBName()) : nullptr))
            continue;
        // Sent with the source's level.
        auto term = std::make_unique<TSkill>(s->DBName(), area, s->GuiName(), false);
        // The level is stored as text, so level 5 becomes "5".
        term->SetValue(QString::number(comb.LevelOf(s)));
        FCopySkills->Add(term.get());
        // The list is given a plain pointer; FSkillTerms owns the object and has to live as long
        // as the list is used.
        FSkillTerms.push_back(std::move(term));
    }
    // The area's sub areas keep no reference to the groups and skills read here.
    if (master && area) {
        // The groups and skills belong to master, which is destroyed when this method ends, so the
        // sub areas must drop their pointers before that. Extra sub areas are cleared as well as
        // members.
        for (TRQObjectList *subs : {&area->SubAreas(), &area->ExtraSubAreas()})
            for (TRQObject *s : *subs)
                for (TRQObjectType type : {otGroup, otSkill})
                    static_cast<TSubArea *>(s)->Objects(type).Clear();
    }
}

// With items X, Y and Z of which Z is not assignable, the label reads "X,Y *", and the tooltip
// lists X and Y, then the note, then Z. If none is assignable, the label is just "*".
void TCopyProfileFrm::DescribeAttribute(TEllipsisLabel *Label, const QList<TRQObject *> &Items,
                                        const TRQObjectList *Assignable, const QString &Note)
{
    QStringList names, rest;
    // The match goes by key because FCopySkills holds objects made for the copy, not those of the
    // source.
    for (const TRQObject *o : Items)
        (!Assignable || Assignable->IndexOfDBName(o->DBName()) >= 0 ? names : rest) << o->GuiName();
    QString text = names.join(QLatin1Char(','));
    QString hint = names.join(QStringLiteral("\r\n"));
    if (!rest.isEmpty()) {
        text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + QLatin1Char('*');
        hint += (hint.isEmpty() ? QString() : QStringLiteral("\r\n\r\n")) + Note + QStringLiteral("\r\n") +
                rest.join(QStringLiteral("\r\n"));
    }
    Label->SetFullText(text);
    Label->setToolTip(hint);
}

void TCopyProfileFrm::CheckBoxClick(int Box)
{
    FLabels[std::size_t(Box)]->setEnabled(FBoxes[std::size_t(Box)]->isChecked());
    // Only the sub area and team boxes decide which targets are incompatible.
    if (Box == cbxSubs || Box == cbxPrimSub)
        UpdateCompatibility();
    UpdateOkButton();
}

// An incompatibility can arise only when exactly one of the two boxes is checked. With both or
// neither checked, or with no affected target, FIncompatible and FConcerned stay null.
void TCopyProfileFrm::UpdateCompatibility()
{
    const bool wasInForce = FIncompatible != nullptr;
    FIncompatible = nullptr;
    FConcerned = nullptr;
    QString hint;
    if (FSource && chSubs->isChecked() != chPrimSub->isChecked()) {
        if (chSubs->isChecked()) {
            // Sub areas copied, the team not: targets whose team lies outside what is copied.
            if (!FTeamOutside) {
                // Built on first need and kept, as neither the source nor the targets change while
                // boxes are clicked.
                FTeamOutside = std::make_unique<QList<TAgent *>>();
                for (TAgent *a : FTargets)
                    if (a->PrimarySubArea() && !FCopySubAreas->Contains(a->PrimarySubArea()))
                        *FTeamOutside << a;
            }
            if (!FTeamOutside->isEmpty()) {
                FIncompatible = FTeamOutside.get();
                FConcerned = chSubs;
                hint = kCopyProfileTeamOutside;
            }
        } else if (TSubArea *team = FSource->PrimarySubArea()) {
            // The team copied, the sub areas not: targets without the source's team among their sub areas.
            if (!FTeamMissing) {
                FTeamMissing = std::make_unique<QList<TAgent *>>();
                // With source team T, a target in A and B is listed and a target in A and T is
                // not.
                for (TAgent *a : FTargets)
                    if (!a->IsInSubArea(team))
                        *FTeamMissing << a;
            }
            if (!FTeamMissing->isEmpty()) {
                FIncompatible = FTeamMissing.get();
                FConcerned = chPrimSub;
                hint = kCopyProfileTeamMissing;
            }
        }
    }
    imgWarning->setToolTip(hint);
    // Only the box that causes the incompatibility carries the hint; the others lose any earlier
    // one.
    for (QCheckBox *box : FBoxes)
        box->setToolTip(box == FConcerned ? hint : QString());
    // One click flips one of the two boxes, so between the two kinds of incompatibility there is a
    // state with none in force. Comparing "in force" before and after is therefore enough to
    // notice each change.
    if (wasInForce != (FIncompatible != nullptr)) {
        if (FConcerned) {
            auto *grid = static_cast<QGridLayout *>(imgWarning->parentWidget()->layout());
            // The sign moves to the row of the box concerned. Boxes were added to the grid in
            // FBoxes order, so the position there is the row: the fourth box stands in row 3.
            grid->removeWidget(imgWarning);
            grid->addWidget(imgWarning, int(std::find(FBoxes.begin(), FBoxes.end(), FConcerned) - FBoxes.begin()), 1,
                            Qt::AlignCenter);
        }
        imgWarning->setVisible(FIncompatible && !chCompatible->isChecked());
        chCompatible->setVisible(FIncompatible != nullptr);
        // The rows left out follow the kind in force.
        if (chCompatible->isChecked())
            chCompatibleClick();
        // The marks are drawn from FIncompatible, so the grid has to be painted again.
        rqgTargets->Invalidate();
    }
}

QList<TAgent *> TCopyProfileFrm::Incompatible() const
{
    // The caller gets a copy, which stays valid when the set in force changes.
    return FIncompatible ? *FIncompatible : QList<TAgent *>();
}

bool TCopyProfileFrm::IsIncompatible(const TAgent *Agent) const
{
    // The cast only satisfies the list's element type; the user is not changed.
    return FIncompatible && FIncompatible->contains(const_cast<TAgent *>(Agent));
}

void TCopyProfileFrm::chCompatibleClick()
{
    if (chCompatible->isChecked())
        rqgTargets->SetOnFilterRQObject([this](TRQGridFrame *, TRQObject *Obj, bool &Accept) {
            // The filter looks at the set in force at the time it runs. With none in force it
            // accepts every row.
            Accept = !IsIncompatible(CopyProfileAgentOf(Obj));
        });
    else
        rqgTargets->SetOnFilterRQObject(nullptr);
    imgWarning->setVisible(FIncompatible && !chCompatible->isChecked());
    rqgTargets->Invalidate();
    // Filtering can change what is selected, so the count and the OK button are worked out again.
    UpdateCopyTo();
    UpdateOkButton();
}

int TCopyProfileFrm::SelectedTargetCount() const
{
    // When the current row holds no user, nothing counts as selected, whatever the selection
    // rectangle says.
    if (!CopyProfileAgentOf(rqgTargets->RQObject()))
        return 0;
    const TGridRect sel = rqgTargets->Selection();
    // Both ends are included: rows 2 to 4 give 4 - 2 + 1 = 3.
    return sel.Bottom - sel.Top + 1;
}

void TCopyProfileFrm::UpdateCopyTo()
{
    lblCopyTo->setText(QStringLiteral("...to the %1 selected user(s):").arg(SelectedTargetCount()));
}

// Uses isHidden rather than isVisible because PrepareCopy calls this before the dialog is shown,
// when isVisible would be false for the note in either case.
void TCopyProfileFrm::UpdateOkButton()
{
    bool any = false;
    for (const QCheckBox *box : FBoxes)
        any = any || box->isChecked();
    // Also needs a selected target: a bulk change for nobody would change nothing.
    btnOK->setEnabled(any && pnlEmptyInfo->isHidden() && SelectedTargetCount() > 0);
}

bool TCopyProfileFrm::CopyProfile()
{
    QList<TAgent *> targets;
    const TGridRect sel = rqgTargets->Selection();
    // The selection is cut to the rows that exist below the captions, and rows without a user are
    // skipped.
    for (int r = std::max(sel.Top, TRQGridFrame::FixedRows()); r <= sel.Bottom && r < rqgTargets->RowCount(); ++r)
        if (TAgent *a = CopyProfileAgentOf(rqgTargets->RQObjects(r)))
            targets << a;
    // The flags name the attributes to change and the lists hold what may be handed on. The lists
    // are lent, not given away: the form keeps owning them. Skills and Groups are null when
    // SplitAssignable did not run, which means there was no restriction to apply.
    TAgentBulkParts parts;
    parts.SetRole = chRole->isChecked();
    parts.SetSkill = chSkills->isChecked();
    parts.Skills = FCopySkills.get();
    parts.SetGroup = chGroups->isChecked();
    parts.Groups = FCopyGroups.get();
    parts.SetSubArea = chSubs->isChecked();
    parts.SubAreas = FCopySubAreas.get();
    parts.SetPrimaryDomain = chPrimQ->isChecked();
    parts.SetPrimarySubArea = chPrimSub->isChecked();
    // Qt stacks override cursors, so each way out has to restore this one exactly once. After a
    // failure that happens before the message, which would otherwise appear under the wait cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        TAgent::BulkChange(*FSource, targets, parts);
    } catch (const ERQException &e) {
        QApplication::restoreOverrideCursor();
        ShowInfo(kCopyProfileSaveFailed.arg(e.Message()));
        return false;
    }
    QApplication::restoreOverrideCursor();
    return true;
}

bool TCopyProfileFrm::FormCloseQuery()
{
    return !FSource || CopyProfile();
}

void TCopyProfileFrm::done(int Result)
{
    // Only an OK result runs the copy; cancelling goes straight through. When the copy fails, the
    // base class is not called and the dialog stays open with its choices.
    if (IsOkResult(Result) && !FormCloseQuery())
        return;
    TStandardForm::done(Result);
}

TFormData *TCopyProfileFrm::GetFormData()
{
    // The data object is created on the first call, with its default states and no widths.
    if (!FormData())
        NewFormData(new TCopyProfileFormData);
    TFormData *data = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TCopyProfileFormData *>(data)) {
        // A disabled box keeps the state it was left in last time it was enabled.
        my->States = FSavedStates;
        for (int i = 0; i < cbxCount; ++i)
            if (FBoxes[std::size_t(i)]->isEnabled())
                my->States[std::size_t(i)] = FBoxes[std::size_t(i)]->isChecked();
        // Rebuilt on each call, so that it holds exactly one width for each present column.
        my->Widths.clear();
        for (int c = 0; c < rqgTargets->ColCount(); ++c)
            my->Widths << rqgTargets->ColWidth(c);
        // The form's own copy is brought up to date too, so a later call starts from the same
        // states.
        FSavedStates = my->States;
    }
    return data;
}

void TCopyProfileFrm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    // The values are only kept here. PrepareCopy applies them later, once it knows which boxes are
    // enabled and which columns exist. Data of another type leaves the present values alone.
    if (auto *my = dynamic_cast<TCopyProfileFormData *>(Data)) {
        FSavedStates = my->States;
        FSavedWidths = my->Widths;
    }
}
