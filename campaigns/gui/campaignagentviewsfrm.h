// The window "Campaign contact data windows": the two windows the agent client shows for a campaign's
// records, one frame each, with the window's name and the keys it shows in order, their lines and whether
// the agent may edit them. OK saves each changed window.
#pragma once

#include "shell/kit/standardform.h"

#include <QFrame>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QSplitter;
class TCampaign;
class TCampaignAUdata;
class TCampaignAUdataList;
class TCampaignAUdataUdata;
class TGridRowMoveFrame;
class TRQGridFrame;
class TSpinEdit;

// The frame of one window.
class TfmeCampaignUData : public QFrame
{
    Q_OBJECT
public:
    enum { ucDBName, ucGuiName, ucLines, ucEdit };

    explicit TfmeCampaignUData(QWidget *Parent = nullptr);
    ~TfmeCampaignUData() override;
    TCampaignAUdata *Window() const { return FWindow; }
    // Shows a window (none: empty and disabled).
    void SetWindow(TCampaignAUdata *Window);
    TCampaignAUdataUdata *KeyOfRow(int ARow) const;
    // A key cell left with a changed text: the available key of that name (or caption) goes onto the row,
    // none found takes the row's key away.
    void KeyCellLeft(int ACol, int ARow, const QString &Text);

    QLabel *lblWindow = nullptr;
    QLabel *lblWindowName = nullptr;
    QLineEdit *edtWindowName = nullptr;
    TRQGridFrame *cggUdata = nullptr;
    TGridRowMoveFrame *rmfMove = nullptr;
    QComboBox *cbDBName = nullptr;
    QComboBox *cbGuiName = nullptr;
    TSpinEdit *sedLines = nullptr;

private:
    void Fill(int SelRow);
    void FillCombo(QComboBox *Box, int ACol, int ARow);
    TCampaignAUdata *FWindow = nullptr;
};

class TCampaignAgentViewsFrm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TCampaignAgentViewsFrm(QWidget *Owner = nullptr);
    ~TCampaignAgentViewsFrm() override;

    // The list window's hook.
    static void Install();
    int Execute(TCampaign *Campaign);
    // Execute without showing.
    void Load(TCampaign *Campaign);
    TCampaignAUdataList *Windows() const { return FWindows.get(); }
    // Saves the changed windows; false keeps the window open.
    bool FormCloseQuery();

    QLabel *lblAddHelp = nullptr;
    QLabel *lblDelHelp = nullptr;
    TfmeCampaignUData *fmeUdata1 = nullptr;
    TfmeCampaignUData *fmeUdata2 = nullptr;
    QSplitter *Splitter = nullptr;

protected:
    void resizeEvent(QResizeEvent *Event) override;

private:
    // The window never gets lower than the upper frame plus the lower one's minimum; the upper frame never
    // takes the lower one's minimum.
    void FitHeights();
    std::unique_ptr<TCampaignAUdataList> FWindows;
};
