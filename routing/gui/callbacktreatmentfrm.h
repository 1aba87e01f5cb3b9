// The editor of the callback treatments of one organisation area: the area's own configuration on the
// "Default" tab and, per callback queue, whether the queue follows it or has its own on "Exceptions".
// Everything is saved together on OK or before the organisation area changes.
#pragma once

#include "shell/kit/standardform.h"

#include <memory>

class QComboBox;
class QLabel;
class QSplitter;
class QTabBar;
class TAreaFilterFrame;
class TDomainTreatments;
class TListEditor;
class TRQGridFrame;
class TRQObjectList;
class TSpinEdit;
class TTreatmentManager;

class TTreatmentForm : public TStandardForm
{
    Q_OBJECT
public:
    enum TTab { tabExceptions = 0, tabDefault = 1 };

    explicit TTreatmentForm(QWidget *Owner = nullptr);
    ~TTreatmentForm() override;

    void LoadAndFill();
    void FillTreatmentGrids();
    bool SaveTreatments();
    void FitHeight();

    TTreatmentManager *Manager() const { return FManager.get(); }
    // The configuration of the current tab (the queue of the current row on "Exceptions"); null for none.
    TDomainTreatments *CurrentConfiguration() const;
    // The configuration the treatment grids show, and whether it can be edited.
    TDomainTreatments *ShownConfiguration() const { return FShown; }
    bool ShownEditable() const { return FEditable; }
    // Whether the tab shows the unsaved-changes image, and the hint at a point of the tab bar.
    bool TabShowsImage(int Tab) const;
    QString TabHint(const QPoint &Pos) const;
    // The hint of a cell of the queue grid.
    QString QueueCellHint(int ACol, int ARow) const;

    TAreaFilterFrame *AreaFilter = nullptr;
    QTabBar *tcTabs = nullptr;
    QWidget *pbxTopLine = nullptr;
    QSplitter *sptTreatment = nullptr;
    QWidget *pnlQueue = nullptr;
    TRQGridFrame *rqgDn = nullptr;
    QWidget *pnlTreatment = nullptr;
    TRQGridFrame *rqgFeedback = nullptr;
    TRQGridFrame *rqgRule = nullptr;
    TListEditor *QueueBinding = nullptr;
    TListEditor *FeedbackBinding = nullptr;
    TListEditor *RuleBinding = nullptr;
    QComboBox *cbTreatment = nullptr;
    TSpinEdit *sedDelay = nullptr;
    TSpinEdit *sedThreshold = nullptr;

    // The saved layout: the queue grid's width, the column widths and grid lines of the three grids.
    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

protected:
    bool FormKeyDown(QKeyEvent *Event) override;
    void showEvent(QShowEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    class TMyFormData;
    void TabChange();
    void RefreshTabImages();
    void ClearTreatmentGrids();
    // The queue grid's kept width, once the window is shown with the queues.
    void ApplyQueueWidth();

    std::unique_ptr<TTreatmentManager> FManager;
    std::unique_ptr<TRQObjectList> FFeedbackRows;
    std::unique_ptr<TRQObjectList> FRuleRows;
    TDomainTreatments *FShown = nullptr;
    bool FEditable = false;
    bool FFilling = false;
    bool FWidthsStored = false;
    // The kept width of the queue grid, not applied yet (-1: none).
    int FQueueWidth = -1;
};
