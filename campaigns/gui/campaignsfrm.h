// The window "Campaigns": the campaigns of the current organisation area in one grid, as a timeline of
// their runs, plans and status changes or as a table of their settings. Campaigns are renamed and their
// status changed in the grid, ended campaigns deleted, everything saved with Save or OK; the campaign's
// other windows open from the buttons, and both views export.
#pragma once

#include "campaigntimeline.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/standardform.h"

#include <QComboBox>
#include <QList>
#include <QPixmap>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QToolButton;
class TAreaFilterFrame;
class TCampaign;
class TCampaignList;
class TListEditor;
class TOrgArea;
class TUdataList;
class TfrmCampaigns;

// The texts and pictures of the list.
namespace CampaignTexts {
// "Queue", "Waiting list", "", "Dialer", "Extension"; empty for any other.
QString TypeText(int Distribution);
// "Started", "Limited", "Stopped", "Ended"; empty for any other.
QString StateText(int Status);
// "Start", "Limit", "Stop"; empty for any other.
QString ChangeText(int WantedStatus);
// The type icon of distributions 1, 2 and 4 (null otherwise), the state icon of statuses 1 to 4.
QPixmap TypeIcon(int Distribution);
QPixmap StateIcon(int Status);
// A duration of at least 60 units as "1 days, 1 hours" (Seconds: the value is seconds, else minutes);
// empty below 60.
QString DurationText(int Value, bool Seconds);
} // namespace CampaignTexts

// The owner-drawn state editor: the icon in the closed box, the icon and the text in the list.
class TCampaignStateBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TCampaignStateBox(QWidget *Parent = nullptr);
    // The items for a campaign: started, limited, stopped, and ended for a saved stopped one.
    void SetItemsFor(const TCampaign &Campaign);
    // The status of the chosen item (1 to 4), 0 without one.
    int ChosenStatus() const;
    bool Cancelled() const { return FCancelled; }
    void ResetCancelled() { FCancelled = false; }

protected:
    void paintEvent(QPaintEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void showPopup() override;

private:
    bool FCancelled = false;
};

// The campaign grid: draws the type and state columns and, in the timeline view, the timeline column.
class TCampaignGrid : public TRQGridFrame
{
    Q_OBJECT
public:
    explicit TCampaignGrid(TfrmCampaigns *Form, QWidget *Parent = nullptr);
    void GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow) override;
    void DoGetDisplayText(int ACol, int ARow, const QRect &Rect, TGridDrawState State, QString &Text) override;

private:
    TfrmCampaigns *FForm;
};

class TfrmCampaigns : public TStandardForm
{
    Q_OBJECT
public:
    explicit TfrmCampaigns(QWidget *Owner = nullptr);
    ~TfrmCampaigns() override;

    // --- The windows of other parts of the program (none: the button says it is not available) ---
    // The details window for a new campaign (Template null) or a copy; the campaign on OK, else null.
    static std::function<TCampaign *(QWidget *Owner, TCampaign *Template, TCampaignList &List)> NewCampaignWindow;
    // The details window of a campaign; true on OK.
    static std::function<bool(QWidget *Owner, TCampaign &Campaign, TCampaignList &List)> DetailsWindow;
    // The priority schedule window; the key name of the campaign current in it afterwards.
    static std::function<QString(QWidget *Owner, TCampaign &Campaign, TCampaignList &List)> PrioScheduleWindow;
    // The records, treatments, reasons and contact-data windows of a campaign.
    static std::function<void(QWidget *Owner, TCampaign &Campaign, TCampaignList &List, TUdataList &Keys)>
        CampaignRecordsWindow;
    static std::function<void(QWidget *Owner, TCampaign &Campaign)> TreatmentsWindow;
    static std::function<void(QWidget *Owner, TCampaign &Campaign)> ReasonsWindow;
    static std::function<void(QWidget *Owner, TCampaign &Campaign)> ContactDataWindow;

    TOrgArea *OrgArea() const;
    TCampaignList *Campaigns() const { return FCampaigns; }
    TUdataList *Keys() const { return FKeys.get(); }
    bool TableView() const;
    TCampaign *Selected() const;
    TCampaign *CampaignOfRow(int ARow) const;

    void Load();
    void Fill();
    void FillRow(int ARow);
    void ApplyView();
    void UpdateButtons();
    // Saves every unsaved row (see the class comment); true when nothing failed.
    bool SaveAll();
    void DeleteSelected();
    void Undo();
    void Export();
    // The export's own rows of the timeline view (row 0: the captions).
    void TimelineExportRow(int ARow, QStringList &Items);

    // --- The timeline ---
    const CampaignTimeline::TRange &Range() const { return FRange; }
    void SetRange(const CampaignTimeline::TRange &Range);
    TDateTime TimelineNow() const { return FNow; }
    void FitTimeline();
    void PanLeft() { SetRange(CampaignTimeline::Pan(FRange, -1)); }
    void PanRight() { SetRange(CampaignTimeline::Pan(FRange, 1)); }
    void ShowToday();
    void ZoomIn() { SetRange(CampaignTimeline::ZoomIn(FRange)); }
    void ZoomOut();
    // The timeline menu prepared as it pops up over a column.
    void PrepareTimelineMenu(int ACol);
    int YearLabelWidth() const { return FYearLabelWidth; }
    int &YearLabelWidthRef() { return FYearLabelWidth; }
    // The cursor over a point of column 3: 0 zoom (left or right third), 1 pan, -1 none.
    int DragModeAt(int X) const;

    TAreaFilterFrame *AreaFilter = nullptr;
    QRadioButton *rbTimeline = nullptr;
    QRadioButton *rbTable = nullptr;
    TCampaignGrid *rqg = nullptr;
    QLineEdit *edtCampaign = nullptr;
    TCampaignStateBox *cbState = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnCopy = nullptr;
    QPushButton *btnDel = nullptr;
    QPushButton *btnDetails = nullptr;
    QPushButton *btnCallRecs = nullptr;
    QPushButton *btnTreatments = nullptr;
    QPushButton *btnReasons = nullptr;
    QPushButton *btnCDWindows = nullptr;
    QPushButton *btnPrioSched = nullptr;
    QToolButton *btnExport = nullptr;
    QPushButton *btnSave = nullptr;
    TListEditor *Binding = nullptr;
    QMenu *pmGrid = nullptr;
    QAction *pmiPanLeft = nullptr;
    QAction *pmiPanRight = nullptr;
    QAction *pmiShowToday = nullptr;
    QAction *pmiZoomIn = nullptr;
    QAction *pmiZoomOut = nullptr;
    QAction *pmiResetZoom = nullptr;
    QAction *pmiExport = nullptr;

    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;
    void done(int Result) override;

protected:
    void showEvent(QShowEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void SetColumnsForView();
    void TimelineKey(int &Key, Qt::KeyboardModifiers Shift);
    void StoreView();
    void NewCampaign(bool Copy);
    void Details();
    void PrioSchedule();
    void NotAvailable(QPushButton *Button);
    bool ShownBySubArea(const TCampaign &Campaign) const;
    QRect TimelineColumnRect() const;
    void RepaintTimelineBand();
    void EditState(int ARow);
    bool GridMouse(QObject *Watched, QEvent *Event);

    TCampaignList *FCampaigns = nullptr;
    std::unique_ptr<TUdataList> FKeys;
    CampaignTimeline::TRange FRange;
    TDateTime FNow = 0;
    int FYearLabelWidth = 0;
    QList<int> FStoredWidths;
    bool FShown = false;
    // The stored view is being checked at the first show: not a choice of the administrator to store.
    bool FChoosingStoredView = false;
    // The left-button drag in the timeline column: 0 zoom, 1 pan, -1 none.
    int FDragMode = -1;
    int FLastX = 0;
    int FLastY = 0;
    int FDragTop = 0;
    int FDragBottom = 0;
};
