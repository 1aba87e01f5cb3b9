/*
 * Lets an administrator choose the sub areas of a user and mark one of them as the team, with the
 * Selected list doubling as the team picker. PrepareSubAreas has to run first: it works out the
 * area, the candidates, the locked entries and the team, which painting, hit testing and the
 * unselect rule then read. Mouse and key events on the Selected list arrive in eventFilter and end
 * in ToggleTeam, which changes FTeam and leaves the user object alone. ApplySubAreas later moves
 * the differences into the user, saves them, and undoes them when the save throws.
 */
#include "agentsubareafrm.h"

#include "areasubareas.h"

#include "model/agent.h"
#include "model/orgarea.h"
#include "shell/kit/imagelists.h"
#include "shell/kit/sellistframe.h"

#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString SubTeamHint = QStringLiteral("This is the user's team");

// Without an icon list the result is an empty pixmap, which the painter draws as nothing.
QPixmap SubAreaImage(const QString &Name)
{
    TIconList *icons = IconList();
    return icons ? icons->ilMisc16x16.Image(icons->ilMisc16x16.IndexOf(Name)) : QPixmap();
}

// Draws the row as the frame does, then the team image (or the invitation) at its right end.
class TSubAreaTeamDelegate : public QStyledItemDelegate
{
public:
    // Base is the delegate the list had before. Qt does not delete a delegate that is replaced,
    // and this class does not own it either.
    TSubAreaTeamDelegate(TAgentSubAreaFrm *Form, QAbstractItemDelegate *Base, QObject *Parent)
        : QStyledItemDelegate(Parent), FForm(Form), FBase(Base)
    {
    }
    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        // Option is const, so the hover look of the hot row is set on a copy.
        QStyleOptionViewItem option = Option;
        if (Index.row() == FForm->HotRow())
            option.state |= QStyle::State_MouseOver;
        if (FBase)
            FBase->paint(Painter, option, Index);
        else
            QStyledItemDelegate::paint(Painter, option, Index);
        TSubArea *sub = FForm->RowSubArea(Index.row());
        if (!sub)
            return;
        const QRect image = FForm->TeamImageRect(Index.row());
        // The team shows its image all the time. Another sub area shows the invitation only while
        // its row is hot or focused, and a foreign one shows none because ToggleTeam would refuse
        // it.
        if (sub == FForm->Team())
            Painter->drawPixmap(image.topLeft(), SubAreaImage(QStringLiteral("141")));
        else if (!FForm->IsForeign(sub) &&
                 (Index.row() == FForm->HotRow() || (Option.state & QStyle::State_HasFocus)))
            Painter->drawPixmap(image.topLeft(), SubAreaImage(QStringLiteral("141_2b")));
    }
    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        return FBase ? FBase->sizeHint(Option, Index) : QStyledItemDelegate::sizeHint(Option, Index);
    }

private:
    TAgentSubAreaFrm *FForm;
    QAbstractItemDelegate *FBase;
};


} // namespace

TAgentSubAreaFrm::TAgentSubAreaFrm(QWidget *Owner) : TAgentSubForm(Owner)
{
    setObjectName(QStringLiteral("AgentSubAreaFrm"));
    setWindowTitle(QStringLiteral("Subareas"));
    slfSubs = new TSelListFrame(pnlMain);
    slfSubs->setObjectName(QStringLiteral("slfSubs"));
    slfSubs->SetNoTracking(true);
    Body()->addWidget(slfSubs, 1);
    slfSubs->OnCanUnselect = [this](QObject *Sender, TRQObject *Obj, bool &Allowed, int Kind) {
        CanUnselectSubArea(Sender, Obj, Allowed, Kind);
    };
    QListWidget *box = slfSubs->lbSelected;
    box->setItemDelegate(new TSubAreaTeamDelegate(this, box->itemDelegate(), box));
    // Without tracking, Qt reports moves only while a button is held, and the hot row would not
    // follow the pointer.
    box->setMouseTracking(true);
    // The list's mouse, key and hint events reach the form through its application-wide filter.
    SetClickHandler(btnOK, [this] { ApplySubAreas(); });
    resize(520, 420);
}

// The frame is a child widget that Qt deletes later. With the pointer null, eventFilter hands
// everything to the base class instead of reaching into the frame.
TAgentSubAreaFrm::~TAgentSubAreaFrm()
{
    slfSubs->Clear();
    // The form sees the application's events until it is gone.
    slfSubs = nullptr;
}

// The test goes by key, so a copy of a sub area gives the same answer as the area's own object.
// With no sub area or no area the answer is false.
bool TAgentSubAreaFrm::IsForeign(const TSubArea *SubArea) const
{
    return SubArea && FArea && !FArea->HasSubArea(SubArea->DBName());
}

// All state of a previous user is reset before the new one is read. Without a user or an area,
// both lists load empty and there is no team.
void TAgentSubAreaFrm::PrepareSubAreas(TAgent *Agent)
{
    SetAgent(Agent);
    FLocked.Clear();
    FCandidates.Clear();
    FTeam = nullptr;
    FHotRow = -1;
    FArea = Agent ? dynamic_cast<TOrgArea *>(Agent->OrgArea()) : nullptr;
    FWholeArea = FArea && FArea->AllSubAreas();
    TRQObjectList selected;
    if (Agent && FArea) {
        // An area the administrator holds whole: every sub area the server has.
        if (FWholeArea) {
            TRQObjectList areas;
            areas.Add(FArea);
            LoadAreaSubAreas(areas);
        }
        // Read after LoadAreaSubAreas, which may just have added members to the area.
        for (TRQObject *s : SortedByName(FArea->SubAreas()))
            FCandidates.Add(s);
        // The administrator's object of a sub area where there is one (the user's may be a copy made
        // while reading the user).
        auto own = [this](TRQObject *s) -> TSubArea * {
            TSubArea *mine = FArea->FindSubArea(s->DBName());
            return mine ? mine : static_cast<TSubArea *>(s);
        };
        // Example for a limited administrator: the area holds A, B and C, the user is in A and X.
        // The candidates are A, B and C, the selection is A and X, and X is locked.
        for (TRQObject *o : SortedByName(Agent->SubAreas())) {
            TSubArea *s = own(o);
            selected.Add(s);
            if (!FWholeArea && IsForeign(s)) {
                FLocked.Add(s);
                FCandidates.Remove(s);
            }
        }
        // The team may be known only by a pending key. It is then looked up among the user's sub
        // areas, and FTeam stays null when it is not there.
        TRQObject *team = Agent->PrimarySubArea();
        if (!team && !Agent->PendingPrimarySubArea().isEmpty())
            team = Agent->SubAreas().GetByDBName(Agent->PendingPrimarySubArea());
        FTeam = team ? own(team) : nullptr;
    }
    slfSubs->Load(&FCandidates, &selected);
}

int TAgentSubAreaFrm::ExecuteSubAreas(TAgent *Agent)
{
    PrepareSubAreas(Agent);
    return exec();
}

// Allowed is set to false or left as it came. With 2 locked entries and 4 selected, 4 <= 3 is
// false and one may go; with 3 selected, 3 <= 3 holds the last managed one back.
void TAgentSubAreaFrm::CanUnselectSubArea(QObject *, TRQObject *SubArea, bool &Allowed, int)
{
    if (FLocked.Contains(SubArea)) {
        Allowed = false;
        return;
    }
    // Without the whole area at least one sub area the administrator manages stays.
    if (!FWholeArea && slfSubs->SelectedObjects().Count() <= FLocked.Count() + 1)
        Allowed = false;
}

TSubArea *TAgentSubAreaFrm::RowSubArea(int Row) const
{
    QListWidget *box = slfSubs->lbSelected;
    if (Row < 0 || Row >= box->count())
        return nullptr;
    // The row's user role holds the object's pointer as an integer. A zero or missing value leads
    // to the lookup by position below.
    auto *obj = reinterpret_cast<TRQObject *>(box->item(Row)->data(Qt::UserRole).value<quintptr>());
    if (!obj) {
        // The frame keeps its objects in the rows' order.
        obj = Row < slfSubs->SelectedObjects().Count() ? slfSubs->SelectedObjects().GetRQObject(Row) : nullptr;
    }
    return dynamic_cast<TSubArea *>(obj);
}

// Painting, clicks and hints share this rectangle, so they agree on where the image is. For an
// item with right edge 199, top 20 and height 24, it starts at x = 199 - 16 - 1 = 182 and y = 20 +
// (24 - 16) / 2 = 24.
QRect TAgentSubAreaFrm::TeamImageRect(int Row) const
{
    QListWidget *box = slfSubs->lbSelected;
    if (Row < 0 || Row >= box->count())
        return QRect();
    const QRect item = box->visualItemRect(box->item(Row));
    const int w = 16;
    return QRect(item.right() - w - 1, item.top() + (item.height() - w) / 2, w, w);
}

// The comparison with the current team comes before the foreign test, so a foreign team can be
// cleared but not chosen again.
void TAgentSubAreaFrm::ToggleTeam(TSubArea *SubArea)
{
    if (!SubArea)
        return;
    TSubArea *before = FTeam;
    if (SubArea == FTeam)
        FTeam = nullptr;
    else if (IsForeign(SubArea))
        return;
    else
        FTeam = SubArea;
    // The old and the new team rows now show different images, so both need a repaint.
    QListWidget *box = slfSubs->lbSelected;
    for (int r = 0; r < box->count(); ++r)
        if (RowSubArea(r) == before || RowSubArea(r) == FTeam)
            RepaintRow(r);
}

// Rows out of range are ignored, which lets callers pass -1 for "no row".
void TAgentSubAreaFrm::RepaintRow(int Row)
{
    QListWidget *box = slfSubs->lbSelected;
    if (Row >= 0 && Row < box->count())
        box->viewport()->update(box->visualItemRect(box->item(Row)));
}

// On the image of a sub area that is not foreign, the hint speaks of clicking and holds for the
// image alone. Elsewhere only the team's row has a hint, and it holds for the whole row. Rect is
// set even when the hint is empty.
QString TAgentSubAreaFrm::HintAt(const QPoint &Pos, QRect *Rect) const
{
    QListWidget *box = slfSubs->lbSelected;
    QListWidgetItem *item = box->itemAt(Pos);
    if (!item)
        return QString();
    const int row = box->row(item);
    TSubArea *sub = RowSubArea(row);
    const QRect image = TeamImageRect(row);
    QString hint;
    QRect where = box->visualItemRect(item);
    if (sub && !IsForeign(sub) && image.contains(Pos)) {
        hint = sub == FTeam ? SubTeamHint + QStringLiteral("\r\n") + QStringLiteral("Click to toggle") + QStringLiteral(".")
                            : QStringLiteral("Click to make this the user's team.");
        where = image;
    } else if (sub && sub == FTeam) {
        hint = SubTeamHint;
    }
    if (Rect)
        *Rect = where;
    return hint;
}

bool TAgentSubAreaFrm::eventFilter(QObject *Watched, QEvent *Event)
{
    // Events can arrive before the constructor has created the frame.
    if (!slfSubs)
        return TAgentSubForm::eventFilter(Watched, Event);
    QListWidget *box = slfSubs->lbSelected;
    if (Watched == box->viewport()) {
        switch (Event->type()) {
        case QEvent::MouseMove: {
            QListWidgetItem *item = box->itemAt(static_cast<QMouseEvent *>(Event)->position().toPoint());
            const int row = item ? box->row(item) : -1;
            // FHotRow changes before the repaints because the delegate reads it. Moves within one
            // row cause no repaint.
            if (row != FHotRow) {
                const int old = FHotRow;
                FHotRow = row;
                RepaintRow(old);
                RepaintRow(row);
            }
            break;
        }
        // No further move event comes once the pointer has left, so the hot row is reset here.
        case QEvent::Leave: {
            const int old = FHotRow;
            FHotRow = -1;
            RepaintRow(old);
            break;
        }
        // A left release on the image toggles the team; the event then still goes on to the base
        // class filter.
        case QEvent::MouseButtonRelease: {
            auto *mouse = static_cast<QMouseEvent *>(Event);
            const QPoint pos = mouse->position().toPoint();
            if (mouse->button() == Qt::LeftButton)
                if (QListWidgetItem *item = box->itemAt(pos); item && TeamImageRect(box->row(item)).contains(pos))
                    ToggleTeam(RowSubArea(box->row(item)));
            break;
        }
        case QEvent::ToolTip: {
            auto *help = static_cast<QHelpEvent *>(Event);
            QRect rect;
            const QString hint = HintAt(help->pos(), &rect);
            if (hint.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), hint, box->viewport(), rect);
            // The event ends here, so the list's own tooltip handling does not run as well.
            return true;
        }
        default:
            break;
        }
    } else if (Watched == box && Event->type() == QEvent::KeyPress &&
               static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Space) {
        // The space key is used up here, otherwise the list would also apply it to its own
        // selection.
        ToggleTeam(RowSubArea(box->currentRow()));
        return true;
    }
    return TAgentSubForm::eventFilter(Watched, Event);
}

bool TAgentSubAreaFrm::ApplySubAreas()
{
    TAgent *agent = Agent();
    if (!agent)
        return true;
    // These three values are taken before any change; the rollback and the saved mark at the end
    // depend on them.
    const bool wasSaved = agent->IsSaved();
    TSubArea *const teamBefore = agent->PrimarySubArea();
    const QString pendingTeamBefore = agent->PendingPrimarySubArea();
    const TRQObjectList &chosen = slfSubs->SelectedObjects();
    // The leaving sub areas are collected first, because removing them inside the loop would
    // change the list being walked.
    QList<TSubArea *> leaving;
    for (TRQObject *o : agent->SubAreas())
        if (!chosen.GetByDBName(o->DBName()))
            leaving << static_cast<TSubArea *>(o);
    for (TSubArea *s : leaving)
        agent->RemoveSubArea(s);
    for (TRQObject *o : chosen)
        if (!agent->IsInSubArea(static_cast<TSubArea *>(o)))
            agent->AddSubArea(static_cast<TSubArea *>(o), false);
    // A team that was moved out of the Selected list is no longer one of the user's sub areas and
    // is dropped.
    if (FTeam && !agent->IsInSubArea(FTeam))
        FTeam = nullptr;
    // The setter is skipped when the name is unchanged, unless a key is still pending.
    if (agent->PrimarySubAreaName() != TRQObject::SafeDBName(FTeam) || !agent->PendingPrimarySubArea().isEmpty())
        agent->SetPrimarySubArea(FTeam);
    // Set only once SaveSubAreasToDB has returned. Returned failure lines therefore count as
    // written and are not rolled back, while an exception leaves this false.
    bool written = false;
    const bool ok = ReportSave([agent, &written] {
        const QString failed = agent->SaveSubAreasToDB(true);
        written = true;
        return failed;
    });
    if (!written) {
        // Rolled back as a whole: the user's sub areas are again those the server holds, and a team
        // chosen among the refused ones goes back to the team from before.
        QList<TSubArea *> refused, back;
        // With A and B loaded and B and C chosen, C is refused and A goes back. Both lists are
        // complete before the user's list is changed.
        for (TRQObject *o : agent->SubAreas())
            if (!agent->LoadedSubAreas().Contains(o))
                refused << static_cast<TSubArea *>(o);
        for (TRQObject *o : agent->LoadedSubAreas())
            if (!agent->IsInSubArea(static_cast<TSubArea *>(o)))
                back << static_cast<TSubArea *>(o);
        for (TSubArea *s : refused)
            agent->RemoveSubArea(s);
        for (TSubArea *s : back) {
            s->Objects(otAgent).Remove(agent); // kept there while it was only leaving
            agent->AddSubArea(s, true);
        }
        if (FTeam && !agent->IsInSubArea(FTeam)) {
            FTeam = teamBefore;
            agent->SetPrimarySubArea(teamBefore);
        }
    }
    // The sub areas are written by this dialog, not by the editor's Apply: a user that was saved is
    // saved again unless its team changed (the team reaches the server with Apply).
    if (wasSaved && agent->PrimarySubArea() == teamBefore &&
        agent->PendingPrimarySubArea() == pendingTeamBefore)
        agent->SetSaved();
    return ok;
}
