// The editor of borrowing agents from dialer campaigns for an organisation area: the area's settings
// and default thresholds per service, and the queues and waiting lists that take part with their own
// thresholds or the defaults. Everything is saved on OK (or after the question before the area changes).
#pragma once

#include "routing/borrowagents.h"
#include "shell/kit/standardform.h"

#include <QHash>

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class TAreaFilterFrame;
class TBorrowAgentData;
class TDomain;
class TDomainIconGrid;
class TDomainList;
class TListEditor;
class TRQObjectList;
class TSpinEdit;

class TBorrowAgentsFrm : public TStandardForm
{
    Q_OBJECT
public:
    enum TValidation { bvValid, bvRetry, bvIgnore };

    explicit TBorrowAgentsFrm(QWidget *Owner = nullptr);
    ~TBorrowAgentsFrm() override;

    // The first invalid default pair or queue: OK disabled, and with Messages the Retry/Ignore question
    // (its answer); without Messages an error gives bvRetry.
    TValidation Validate(bool Messages);
    // The controls into the area's data; true when it changed.
    bool StoreSettings();
    // True when the window may go on: nothing to save, Ignore on invalid thresholds, or everything saved.
    bool SaveChanges();
    // The form data keeps the queue grid's column widths.
    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;
    // The service index whose defaults a queue uses (-1 for none).
    static int ServiceIndexOf(const TDomain &Queue);
    // The default spin edit of a service: Return false for borrow.
    TSpinEdit *DefaultEdit(int Service, bool Return) const;

    TBorrowAgentData *Data() const { return FData.get(); }
    TDomainList *Queues() const { return FQueues.get(); }

    TAreaFilterFrame *AreaFilter;
    QWidget *pnlAreaThresholds;
    QCheckBox *chEnable;
    QCheckBox *chInclPaused;
    TSpinEdit *sedCoolOff;
    QGroupBox *gbDefault;
    QLabel *lblDomainsHint;
    TDomainIconGrid *rqgDomains;
    TListEditor *Binding;
    QComboBox *cbDomain;
    TSpinEdit *sedBorrow;
    TSpinEdit *sedReturn;

private:
    void BuildAreaPanel();
    void BuildGrid();
    void AreaFilterChange(bool IsOrg);
    void LoadSettings();
    void FillQueues();
    void ThresholdChange(int Service, bool Typed);
    void AddQueue(TDomain &Queue);
    bool Counted(const TDomain &Queue) const;
    bool QueuesUnsaved() const;

    std::unique_ptr<TBorrowAgentData> FData;
    std::unique_ptr<TDomainList> FQueues;
    std::unique_ptr<TRQObjectList> FRows;
    std::array<std::array<TSpinEdit *, 2>, BorrowServices::Count> FDefaultEdits{};
    bool FLoading = false;
    // The queue grid's widths came from the form data: they are kept, not fitted to the rows.
    bool FWidthsRestored = false;
    // What the area's settings showed when they were read (a spin edit keeps a stored value inside its
    // range): only a control the administrator changed since is copied back.
    QHash<const QObject *, int> FShown;
};
