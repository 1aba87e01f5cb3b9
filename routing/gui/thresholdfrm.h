// The editor of the service-level thresholds: the organisation area's default pair per media and the
// thresholds of the area's queues on one tab, the thresholds of the template queues on the other.
// Changes stay in the models until the tab, the organisation area or the window is left.
#pragma once

#include "routing/threshold.h"
#include "shell/kit/standardform.h"

#include <array>
#include <memory>

class QLabel;
class QTabWidget;
class TAreaFilterFrame;
class TBasicDomain;
class TDomainIconGrid;
class TDomainList;
class TDynamicDomainList;
class TListEditor;
class TNamedParamList;
class TOrgArea;
class TSpinEdit;
class TSystemParam;

class TServiceLevelFrm : public TStandardForm
{
    Q_OBJECT
public:
    enum TTab { tabArea = 0, tabTemplates = 1 };

    explicit TServiceLevelFrm(QWidget *Owner = nullptr);
    ~TServiceLevelFrm() override;

    void ShowTab(int Tab);
    void LoadAreaTab();
    void FillAreaGrid();
    void LoadTemplateTab();
    // The thresholds of a queue with each 0 replaced by the area default that applies.
    TThresholdValues EffectiveThresholds(const TBasicDomain &Domain) const;
    // The area default pair of a queue as the spin edits show it.
    TThresholdValues AreaDefaults(const TBasicDomain &Domain) const;
    // Saves what the current tab changed; false (after the message) when a save failed.
    bool SaveThresholds();
    // The two or three lines above the exported rows.
    QStringList ExportHeader() const;
    int CurrentTab() const { return FCurrentTab; }

    bool QueueRights() const { return FQueueRights; }
    TDomainList *Queues() const { return FQueues.get(); }
    TDynamicDomainList *Templates() const { return FTemplates.get(); }
    TNamedParamList *Params() const { return FParams.get(); }
    // The spin edit of a parameter (index in ThresholdParamNames).
    TSpinEdit *ThresholdEdit(int Index) const { return FEdits.at(std::size_t(Index)); }

    QTabWidget *pgcTabs;
    TAreaFilterFrame *AreaFilter;
    QWidget *pnlArea;
    QLabel *lblAreaCaption;
    TSpinEdit *sedCallThreshold1, *sedCallThreshold2, *sedCbThreshold1, *sedCbThreshold2, *sedChatThreshold1,
        *sedChatThreshold2, *sedMailThreshold1, *sedMailThreshold2;
    TDomainIconGrid *rqgArea;
    TDomainIconGrid *rqgDyn;
    TListEditor *AreaBinding;
    TListEditor *DynBinding;
    TSpinEdit *sedThreshold1, *sedThreshold2, *sedDynLevel1, *sedDynLevel2;
    QPushButton *btnExport;

private:
    void BuildAreaPanel(QWidget *Parent);
    TListEditor *BuildGrid(TDomainIconGrid *Grid, TSpinEdit *Level1, TSpinEdit *Level2);
    void ThresholdChange(int Index);
    void TabChanging(int Index);
    void UpdatePanelHint();
    bool IsEmailParam(int Index) const { return Index >= 6; }

    std::unique_ptr<TNamedParamList> FParams;
    std::array<TSpinEdit *, 8> FEdits{};
    std::array<TSystemParam *, 8> FParamOf{};
    std::unique_ptr<TDomainList> FQueues;
    std::unique_ptr<TDynamicDomainList> FTemplates;
    TOrgArea *FLoadedArea = nullptr;
    bool FQueueRights = false;
    bool FAreaRights = false;
    bool FTemplateRights = false;
    int FCurrentTab = -1;
    bool FLoading = false;
    bool FSwitching = false;
};
