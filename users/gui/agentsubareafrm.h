// The sub areas a user account belongs to, and its team among them. The sub areas outside the
// administrator's reach stay and cannot be removed; an administrator without the whole organisation
// area keeps at least one sub area he manages. Written to the server on OK.
#pragma once

#include "agentsubform.h"

#include "base/rqobjectlist.h"

#include <QRect>

class QListWidget;
class TOrgArea;
class TSelListFrame;
class TSubArea;

class TAgentSubAreaFrm : public TAgentSubForm
{
    Q_OBJECT
public:
    explicit TAgentSubAreaFrm(QWidget *Owner = nullptr);
    ~TAgentSubAreaFrm() override;

    // Fills the lists for the user.
    void PrepareSubAreas(TAgent *Agent);
    // PrepareSubAreas, then the modal run (OK writes the change); the modal result.
    int ExecuteSubAreas(TAgent *Agent);
    // The user's sub areas become the Selected list, the team follows, the change is written (with
    // the messages); true when everything was saved.
    bool ApplySubAreas();

    // The can-unselect rule of the Selected list.
    void CanUnselectSubArea(QObject *Sender, TRQObject *SubArea, bool &Allowed, int Kind);
    // A click on the team area, or the space key: the team cleared, or this sub area made the team
    // (never a foreign one).
    void ToggleTeam(TSubArea *SubArea);
    TSubArea *Team() const { return FTeam; }
    bool WholeArea() const { return FWholeArea; }
    const TRQObjectList &Locked() const { return FLocked; }
    // A sub area the administrator's copy of the area does not hold.
    bool IsForeign(const TSubArea *SubArea) const;
    // The team area at the right end of a Selected row (viewport coordinates).
    QRect TeamImageRect(int Row) const;
    // The hint at a point of the Selected list's viewport; Rect: where it holds.
    QString HintAt(const QPoint &Pos, QRect *Rect = nullptr) const;
    int HotRow() const { return FHotRow; }
    TSubArea *RowSubArea(int Row) const;

    TSelListFrame *slfSubs = nullptr;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void RepaintRow(int Row);

    TOrgArea *FArea = nullptr;
    TSubArea *FTeam = nullptr;
    bool FWholeArea = false;
    TRQObjectList FLocked;
    TRQObjectList FCandidates;
    int FHotRow = -1;
};
