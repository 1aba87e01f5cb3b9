// The switch object: sends the call out through "Open" or "Closed", chosen
// by hand, by an IVR schedule (the answer may be inverted), or by the opening
// hours of an entrance or a menu choice.
#pragma once

#include "flowobject.h"

#include <QString>

#include <memory>

class TSchedule;

// How a switch decides.
enum TSwitchControl : quint8 {
    swcManual = 1,
    swcSchedule = 2,
    swcEntrance = 3,
    swcMenu = 4,
    swcMenuCallback = 5,
    swcMenuExtra = 6
};
// The editor's caption of a switch control ("Manual" ... "Menu choice extra"); empty for any other.
QString SwitchControlText(int Control);

class TSwitchObject : public TFlowObject
{
public:
    TSwitchObject(int Id = 0, TDialogFlow *Flow = nullptr, const QString &TypeName = QString());
    ~TSwitchObject() override;
    QString ClassName() const override { return QStringLiteral("TSwitchObject"); }

    int SwitchControl() const { return FSwitchControl; }
    void SetSwitchControl(int Value);
    bool ScheduleInverted() const { return FScheduleInverted; }
    void SetScheduleInverted(bool Value);
    bool ScheduleControl() const { return FScheduleControl; }
    // 0 not set, 1 or 2 that outlet, 3 decided by the control object.
    int ActiveExit() const { return FActiveExit; }
    void SetActiveExit(int Value);
    TSchedule *Schedule() const { return FSchedule; }
    TRQObject *Entrance() const { return FEntrance; }
    TRQObject *Menu() const { return FMenu; }

    // The schedule under control 2, the entrance under 3, the menu choice under 4-6; null otherwise.
    TRQObject *GetControlObject() const;
    // Stores the object in the slot of the current control kind when it is another object with another
    // key name (null counts as the empty key name); nothing under manual control. An entrance or menu
    // choice is held as the switch's own copy of its key name (without area).
    void SetControlObject(TRQObject *Object);
    // The display name of the control-name object; nothing sets that object, so the text is empty.
    QString GetControlName() const;
    // A key-and-display-name object of the name; null for an empty name.
    static TRQObject *MakeNamedRef(const QString &Name);

    bool IsFullyLoaded() const override { return FDetailsRead; }
    QString GetDetailsProcName() const override { return QStringLiteral("RQGetSwitchObjects_3"); }
    bool ReadDetails(const TRowSet &Reply, int Row) override;
    void BatchMod(IBatchCallList *Batch) override;
    void RebindSchedule(const TScheduleList &Schedules) override;
    void LoadOutletsOK(IBatchCall &Call) override;

private:
    // The names of outlets 1 and 2 (empty when missing).
    QString OutletText(int OutletId) const;
    // The outlet names differ from those the server holds: they travel with the switch's update only.
    bool OutletTextsChanged() const;
    void KeepOutletTexts();
    // A stored switch saved before its details were read reads them first, keeping its own pending
    // name, description and statistics flag: the update carries every setting.
    void EnsureDetails();
    QString FStoredOutletText[2];
    TRQObject *FControlName = nullptr;
    std::unique_ptr<TRQObject> FEntranceName;
    std::unique_ptr<TRQObject> FMenuName;
    TRQObject *FEntrance = nullptr;
    bool FScheduleInverted = false;
    bool FScheduleControl = false;
    TRQObject *FMenu = nullptr;
    TSchedule *FSchedule = nullptr;
    // The schedule's key: what the switch is bound again by once the schedules are read again (the one
    // held may be gone by then, deleted in the schedule window).
    QString FScheduleKey;
    void SetSchedule(TSchedule *Schedule);
    int FSwitchControl = swcManual;
    int FActiveExit = 0;
    bool FDetailsRead = false;
};

// Makes type 5 a TSwitchObject (unless a class is registered for it already).
void RegisterSwitchObjectClass();
