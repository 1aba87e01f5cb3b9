// The editor of a switch object: how it decides (by hand, by an IVR schedule, or by the opening hours of an
// entrance or a menu choice), the schedule, entrance or menu choice that decides, the inversion of a
// schedule, and for a manual switch which exit is active. It shows the exit a schedule makes active right
// now and opens the schedule window or the opening-hours window on the chosen controller. Every choice is
// written to the object at once.
#pragma once

#include "dlgobjbaseform.h"

#include <QComboBox>

#include <memory>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TAreaFilterFrame;
class TDlgExitsFrame;
class TEntranceList;
class TMenuList;
class TRQObject;
class TRQObjectList;
class TSwitchObject;

// The controller list: each item's text elided on one line; an item that is an administered object without
// organisation area carries a marker at the right, and the list is widened by the marker then.
class TSwitchControllerCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit TSwitchControllerCombo(QWidget *Parent = nullptr);
    TRQObject *ObjectAt(int Index) const;
    // Some item is an object without organisation area.
    bool HasAreaLessItem() const;
    // The width the marker takes at an item's right.
    static int MarkerWidth();

protected:
    void showPopup() override;
};

class TfrmDlgSwitch : public TDlgObjBaseForm
{
    Q_OBJECT
public:
    explicit TfrmDlgSwitch(QWidget *Owner = nullptr);
    ~TfrmDlgSwitch() override;

    // --- Controls ---
    QRadioButton *rb1 = nullptr;
    QRadioButton *rb2 = nullptr;
    QWidget *pnlParams = nullptr;
    QLabel *lblControl = nullptr;
    QComboBox *cbControl = nullptr;
    TSwitchControllerCombo *cbController = nullptr;
    QPushButton *btnEditSchedule = nullptr;
    QGroupBox *rgActiveExit = nullptr;
    QCheckBox *chInvSchedCtrl = nullptr;
    TAreaFilterFrame *AreaFilter = nullptr;
    TDlgExitsFrame *fmeExits = nullptr;

    int SetObject(TBrowseList *List) override;
    void done(int Result) override;

    // --- Handlers ---
    void cbControlChange();
    void cbControllerChange();
    void chInvSchedCtrlClick();
    void rgActiveExitClick();
    void rb1Click();
    void rb2Click();
    void btnEditScheduleClick();

    // --- Own operations ---
    void FillControllers(bool Reload);
    void SelectController(int Position);
    void UpdateExitCaptions();
    void UpdateHeaderRadios();
    void SelectControl();
    bool HasAreaLessItem() const;
    // " callback" for control 5, " extra" for 6, else empty.
    static QString ControlSuffix(int Control);

    TSwitchObject *SwitchObject() const;
    // The chosen switch control (the item's value; 0 without one).
    int ChosenControl() const;
    // The object of the chosen controller item (null for none and for the "[Current ...]" item).
    TRQObject *ChosenController() const;
    // The chosen item of the active-exit choice (0 first, 1 second, -1 none).
    int ActiveExitItem() const;
    void SetActiveExitItem(int Item);
    bool MayChangeEntrances() const { return FMayChangeEntrances; }
    bool MayChangeMenus() const { return FMayChangeMenus; }

private:
    // The current control object's key is taken into the list of the filter's area when no entry has it
    // (an entrance or menu choice of another area that controls the switch).
    void AddCurrent(TRQObjectList &List);
    // Frees the list; the switch holds its own copy of its control object, so nothing of it goes with it.
    template <class L> static void ReleaseCurrent(std::unique_ptr<L> &List) { List.reset(); }
    // The active-exit item a schedule gives now (its open-at test, inverted when asked).
    int ScheduleExitItem() const;

    TSwitchObject *FSwitch = nullptr;
    QRadioButton *FExitItems[2] = {nullptr, nullptr};
    QButtonGroup *FExitGroup = nullptr;
    std::unique_ptr<TEntranceList> FEntrances;
    std::unique_ptr<TMenuList> FMenus;
    bool FMayChangeEntrances = false;
    bool FMayChangeMenus = false;
};

// Enters the switch editor in the editor table (unless type 5 has one already).
void RegisterSwitchObjectEditor();
