// The organisation areas and sub areas a user account may access, chosen among those the
// administrator holds: an area whole, or some of its sub areas. Written to the server on OK.
#pragma once

#include "agentsubform.h"

#include "base/rqobjectlist.h"

class QGroupBox;
class TOrgArea;
class TSelectionListFrame;

class TAgentAccessFrm : public TAgentSubForm
{
    Q_OBJECT
public:
    explicit TAgentAccessFrm(QWidget *Owner = nullptr);
    ~TAgentAccessFrm() override;

    // Fills the four lists for the user from the administrator's areas.
    void PrepareAccess(TAgent *Agent);
    // PrepareAccess, then the modal run (OK writes the change); the modal result.
    int ExecuteAccess(TAgent *Agent);
    // Hands the chosen areas and sub areas to the user and writes them (with the messages); true when
    // everything was saved.
    bool ApplyAccess();

    // The moves as the buttons do them: a selected area's sub areas leave the sub-area lists; a
    // deselected one's come back, preselected as the user had them.
    void slfOrgbbtnSelectClick();
    void slfOrgbbtnDeselectClick();

    QGroupBox *gbOrg;
    QGroupBox *gbSubArea;
    TSelectionListFrame *slfOrg;
    TSelectionListFrame *slfSubArea;
    TRQObjectList &SelectedOrg() { return FSelOrg; }
    TRQObjectList &AvailableOrg() { return FAvOrg; }
    TRQObjectList &SelectedSub() { return FSelSub; }
    TRQObjectList &AvailableSub() { return FAvSub; }

private:
    QList<TOrgArea *> AdminAreas() const;
    void RemoveSubAreasOf(TOrgArea *Area);

    TRQObjectList FSelOrg;
    TRQObjectList FAvOrg;
    TRQObjectList FSelSub;
    TRQObjectList FAvSub;
};
