// The name, organisation area and sub areas of an IVR schedule or a template day: the dialog that
// makes a new one or changes one and stores the result before it closes; and the window that lists
// the dialogue-flow objects using a schedule.
#pragma once

#include "base/rqobjectlist.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/standardform.h"

#include <QPointer>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class TOrgArea;
class TSchedule;
class TScheduleBase;
class TScheduleManager;
class TSelListFrame;
class TTemplateDay;

class TScheduleDetailsFrm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TScheduleDetailsFrm(QWidget *Owner = nullptr);
    ~TScheduleDetailsFrm() override;

    // A new schedule stored on the server; null when cancelled.
    TSchedule *NewSchedule(TScheduleManager *Manager, TRQObject *Area);
    // A new template day stored on the server (SubAreas, when given, its sub areas); null when cancelled.
    TTemplateDay *NewTemplateDay(TScheduleManager *Manager, TRQObject *Area, const TRQObjectList *SubAreas);
    // True when the object was changed and stored.
    bool Edit(TScheduleManager *Manager, TScheduleBase *Object);

    QLabel *lblName = nullptr;
    QLineEdit *edtName = nullptr;
    QLabel *lblOrgArea = nullptr;
    QComboBox *cbOrgArea = nullptr;
    QLabel *lblSubArea = nullptr;
    TSelListFrame *slfSubs = nullptr;
    QLabel *imgError = nullptr;

    bool FGlobalModify = false;
    bool FGlobalOwn = false;
    bool FMayChangeArea = false;
    TScheduleManager *FManager = nullptr;
    TScheduleBase *FObject = nullptr;
    TRQObjectList FRequiredSubAreas;
    // Error texts in the order they came.
    QStringList FErrors;

    bool IsSchedule() const;
    TRQObject *SelectedArea() const;
    void FillAreas(TRQObject *Area);
    void cbOrgAreaChange();
    void CheckRequiredSubAreas();
    void edtNameChange();
    // The selected sub areas in the right-hand list.
    QList<TRQObject *> SelectedSubAreas() const;
    bool TrySave();

    void done(int Result) override;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    int Run(TScheduleBase *Object, bool IsNew);
    void SetError(const QString &Text, bool On);
    void UpdateErrors();
    void ShowSubAreas(TRQObject *Area, bool ObjectsOwn);
    void RestoreKept();
    // Whether the user may put objects in the area without naming sub areas.
    bool HasWholeArea(TRQObject *Area) const;
    bool FIsNew = false;
    bool FCancelled = false;
    QString FSavedName;
    TRQObject *FSavedArea = nullptr;
    QList<TRQObject *> FSavedSubAreas;
    QPointer<QWidget> FAvailableView;
    QString FMissingNameError;
    QString FRequiredError;
};

// The dialogue-flow objects that use a schedule; not modal, frees itself when closed.
class TScheduleUsageForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TScheduleUsageForm(QWidget *Owner);
    void ShowFor(TSchedule *Schedule);
    TRQGridFrame *rqgItems = nullptr;
    // Placed beside the owner as long as the window has no saved layout.
    void PlaceBesideOwner();

protected:
    void changeEvent(QEvent *Event) override;

private:
    bool FActivated = false;
};
