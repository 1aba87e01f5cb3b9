// The window "Reasons": the reasons agents give with a campaign's feedbacks, one row each. New reasons
// are added to the feedbacks that allow them, display names changed, and reasons deleted while the
// campaign was never started; OK saves everything in one bundle.
#pragma once

#include "shell/kit/gridframe.h"
#include "shell/kit/standardform.h"

#include <QList>

#include <memory>

class QComboBox;
class QLineEdit;
class TCampaign;
class TCampaignReason;
class TCampaignReasonList;
class TListEditor;

class TCampaignReasonsFrm : public TStandardForm
{
    Q_OBJECT
public:
    class TMyFormData : public TFormData
    {
    public:
        QList<int> ColWidths;
        int ButtonBar = -1;
    };

    explicit TCampaignReasonsFrm(QWidget *Owner = nullptr);
    ~TCampaignReasonsFrm() override;

    // The list window's hook.
    static void Install();
    // Loads the campaign's reasons, fills the window and shows it modally; the modal result.
    int Execute(TCampaign *Campaign);
    // Loads and fills without showing (Execute's first part).
    void Load(TCampaign *Campaign);

    TCampaignReasonList *Reasons() const { return FReasons.get(); }
    TCampaignReason *ReasonOfRow(int ARow) const;
    // The cell's state by the window's checks (only rows of new reasons that are not empty).
    TValueState CellState(int ACol, int ARow) const;
    // OK enabled exactly when every row is empty or complete, valid and not repeated below.
    void WMVerifyGrid();
    // Saves every unsaved reason in one bundle; false keeps the window open.
    bool FormCloseQuery();

    TRQGridFrame *cggReasons = nullptr;
    QComboBox *cbFeedback = nullptr;
    QLineEdit *edtReason = nullptr;
    QLineEdit *edtReasonGUIName = nullptr;
    TListEditor *Binding = nullptr;

    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

private:
    void PostVerify();
    void OpenEditor(TCampaignReason *Reason, int ACol);
    bool RowEmpty(int ARow) const;
    bool Duplicate(int ARow) const;

    TCampaign *FCampaign = nullptr;
    std::unique_ptr<TCampaignReasonList> FReasons;
    bool FVerifyPosted = false;
};
