// The window "Routing of contacts": per organisation area one tab per routed
// contact source type with its routing rows, and on the callback tab the
// area's limit of queued callbacks.
#pragma once

#include "shell/kit/standardform.h"

#include <QList>
#include <QMessageBox>

#include <functional>
#include <memory>

class QCheckBox;
class QPushButton;
class QSpinBox;
class QTabBar;
class QWidget;
class TAreaFilterFrame;
class TContactTypeList;
class TContactSourceType;
class TNamedParamList;
class TRoutingGridFrame;
class TSystemParam;

class TRoutingColsFrm : public TStandardForm
{
    Q_OBJECT
public:
    // The spin edits start at the numbers, which are also their minimums.
    TRoutingColsFrm(QWidget *Owner, int Keys, int Dests);
    QSpinBox *sedtUdata;
    QSpinBox *sedtEsc;
};

class TRoutingFrm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TRoutingFrm(QWidget *Owner = nullptr);
    ~TRoutingFrm() override;

    TAreaFilterFrame *AreaFilter;
    QTabBar *tcService;
    QWidget *pnlMaxAQueuedCallbacks;
    QCheckBox *chMaxQueuedCb;
    QSpinBox *sedMaxQueuedCb;
    TRoutingGridFrame *GridFrame;
    QPushButton *btnCopy;
    QPushButton *btnDel;
    QPushButton *btnCols;
    QPushButton *btnApply;
    QPushButton *btnExport;

    TContactSourceType *CurrentType() const;
    bool CanModify() const { return FCanModify; }
    // The limit, the row checks, the save; false after showing the error.
    bool Apply();
    // "Do you want to save changes?" when something is unsaved; false: stay.
    bool AskSave();
    void UpdateButtons();
    // The column dialog; Run answers it in tests (null: shown modally).
    std::function<bool(TRoutingColsFrm &)> RunColsDialog;
    void btnColsClick();
    // Shows an error; tests replace it.
    std::function<void(const QString &)> ShowError;
    // Asks the save question; tests replace it.
    std::function<QMessageBox::StandardButton()> AskSaveQuestion;
    TSystemParam *CurrentLimit() const;
    bool LimitChanged() const { return FLimitChanged; }
    void SetFormData(TFormData *Data) override;
    TFormData *GetFormData() override;
    // The stored column widths of a tab (empty when none are stored).
    QList<int> StoredWidths(int Tab) const;

protected:
    bool FormKeyDown(QKeyEvent *Event) override;

private:
    class TMyFormData;
    TMyFormData *MyData();
    void StoreWidths(int Tab);
    // The stored widths of the tab, every further column fitted; without any all columns fitted.
    void RestoreWidths(int Tab);
    void LoadGrid();
    void ShowLimit();
    void tcServiceChange(int Index);

    std::unique_ptr<TContactTypeList> FTypes;
    std::unique_ptr<TNamedParamList> FParams;
    bool FCanModify = false;
    bool FLimitChanged = false;
    int FTab = 0;
};
