// The wrap-up editor of an organisation area: the task types with their "Default" box, the area's
// default on a tab of its own, and the panel of the shown wrap-up.
#pragma once

#include "shell/kit/standardform.h"

#include <memory>

class QLabel;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QWidget;
class TAreaFilterFrame;
class TErrandWrapupList;
class TListEditor;
class TRQGridFrame;
class TWrapup;
class TWrapupTask;

class TErrandWrapupFrm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TErrandWrapupFrm(QWidget *Owner = nullptr);
    ~TErrandWrapupFrm() override;

    // Reads the area's task types and settings (nothing without an area).
    void LoadArea();
    // OK: everything unsaved saved; a failure is shown and keeps the window (false).
    bool Save();
    TErrandWrapupList *List() const { return FList.get(); }
    TWrapupTask *CurrentTask() const;
    bool OnDefaultTab() const;
    // The wrap-up the panel shows, and the one an edit of the panel changes (null: none).
    TWrapup *ShownWrapup() const;
    TWrapup *EditedWrapup() const;
    // The panel from the shown wrap-up, and the edited wrap-up from the panel.
    void ShowWrapup();
    void PanelEdited(QRadioButton *Clicked);

    TAreaFilterFrame *AreaFilter;
    QLabel *lblInfo;
    QTabWidget *pcWrapup;
    QWidget *tsTasks;
    QWidget *tsDefault;
    TRQGridFrame *rqgTasks;
    QWidget *pnlWrapup;
    QRadioButton *rbNoWrapup;
    QRadioButton *rbUnlimitedWrapup;
    QRadioButton *rbLimitedWrapup;
    QLabel *lblWrapupTime;
    QSpinBox *sedWrapupTime;
    QRadioButton *rbNoExtensions;
    QRadioButton *rbAllowExtensions;
    QLabel *lblExtensionTime;
    QSpinBox *sedExtensionTime;
    QRadioButton *rbUnlimitedExtensions;
    QRadioButton *rbNumberOfExtensions;
    QSpinBox *sedExtensions;

private:
    TListEditor *FBinding = nullptr;
    std::unique_ptr<TErrandWrapupList> FList;
    bool FShowing = false;
};
