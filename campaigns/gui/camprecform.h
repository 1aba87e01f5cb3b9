// The campaign records window: the records of one outbound campaign searched by status and by criteria,
// shown in a grid, and created, edited, duplicated, paused, unpaused, closed and erased, one or many at a
// time. Opened by the campaign list's "Campaign records" for the selected campaign.
#pragma once

#include "campaigns/callrecord.h"
#include "shell/kit/standardform.h"

#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QToolButton;
class TCallRecordAddFrm;
class TCheckedDateTimeEdit;
class TCampaign;
class TCampaignList;
class TListEditor;
class TRQGridFrame;
class TSpinEdit;
class TCampaignAgentList;
class TTableFormat;
class QMenu;
class QListWidget;
class TUdata;
class TUdataList;

// One criterion of the search: a key, a relation and a value.
class TRecordCriterion : public TRQObject
{
public:
    TRecordCriterion() : TRQObject(QString(), QString(), nullptr, QString(), true) {}
    QString ClassName() const override { return QStringLiteral("TRecordCriterion"); }
    QString Key;
    QString Relation;
    QString Value;
};

class TCampRecForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TCampRecForm(QWidget *Owner = nullptr);
    ~TCampRecForm() override;

    // Opens the window of the campaign list's "Campaign records".
    static void Install();

    // The campaign's records window, shown modally; the window's result.
    int ShowForCampaign(TCampaign &Campaign, TUdataList &UdataList, TCampaignList &Campaigns);
    // The same without showing the window.
    void Open(TCampaign &Campaign, TUdataList &UdataList, TCampaignList &Campaigns);
    // The records read shown in the grid: in the area mode in the columns they hold values of, fitted;
    // otherwise in the format in use.
    void ShowResult();

    TCallRecordList *Records() const { return FList.get(); }
    TCampaign *Campaign() const { return FCampaign; }
    // The keys of the grid's columns, in order.
    QStringList ColumnKeys() const { return FColumns; }
    TRQObjectList &Criteria() { return FCriteria; }
    // The search as it would be sent: the checked statuses joined by "~", the criteria items.
    QString StatusConstraint() const;
    QString CriteriaText() const;
    // Why a criterion fails its checks (empty when it passes).
    QString CriterionError(const TRecordCriterion &Criterion) const;
    void Fetch();
    void UpdateActions();
    void UpdateStatusBar();
    // The question of a bulk operation; false when it was cancelled. Applicable: the records it applies to.
    bool ConfirmBulkOperation(TCallRecOperation Operation, int &Applicable);
    void RunOperation(TCallRecOperation Operation);
    void DeleteSelected();
    void AddRecord();
    void EditSelected();
    void DuplicateSelected();
    void Export();
    QList<TCallRecord *> SelectedRecords() const;
    int SelectedRowCount() const;
    TCallRecordAddFrm *RecordForm();
    // A panel's text of the status bar (0 to 8).
    QString Panel(int Index) const;

    QGroupBox *gbSearch = nullptr;
    // The triangle at the search group's caption: collapses and expands the group.
    QToolButton *btnTriangle = nullptr;
    bool SearchCollapsed() const { return FCollapsed; }
    void SetSearchCollapsed(bool Collapsed);
    enum TTriangleImage { tiExpanded, tiPressed, tiCollapsed };
    static QPixmap TriangleImage(TTriangleImage Image, bool Focused, int Side);
    QRadioButton *rbCampaign = nullptr;
    QRadioButton *rbAgentSearch = nullptr;
    QRadioButton *rbAreaSearch = nullptr;
    QWidget *pnlAgentSearch = nullptr;
    QListWidget *lbAgents = nullptr;
    QListWidget *lbCampaigns = nullptr;
    TRQGridFrame *cggSearch = nullptr;
    QComboBox *cbUdata = nullptr;
    QComboBox *cbCompare = nullptr;
    QLineEdit *edtValue = nullptr;
    QComboBox *cbValue = nullptr;
    TSpinEdit *sedValue = nullptr;
    TCheckedDateTimeEdit *dtpValue = nullptr;
    QRadioButton *rbAnd = nullptr;
    QRadioButton *rbOr = nullptr;
    QGroupBox *gbStatus = nullptr;
    QCheckBox *chOpen = nullptr;
    QCheckBox *chActive = nullptr;
    QCheckBox *chPaused = nullptr;
    QCheckBox *chClosed = nullptr;
    TSpinEdit *sedFetchLimit = nullptr;
    QPushButton *btnFetch = nullptr;
    QLabel *lblResult = nullptr;
    TRQGridFrame *cggRecords = nullptr;
    QStatusBar *sbResult = nullptr;
    QProgressBar *pbTotal = nullptr;
    QAction *actEdit = nullptr;
    QAction *actClose = nullptr;
    QAction *actDup = nullptr;
    QAction *actPause = nullptr;
    QAction *actUnpause = nullptr;
    QAction *actDelete = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnEdit = nullptr;
    QPushButton *btnClose = nullptr;
    QPushButton *btnDup = nullptr;
    QPushButton *btnPause = nullptr;
    QPushButton *btnUnpause = nullptr;
    QPushButton *btnDelete = nullptr;
    QToolButton *btnImport = nullptr;
    QToolButton *btnExport = nullptr;

    // The agents with personal records, read on first use of the agent mode.
    TCampaignAgentList *Agents() const { return FAgents.get(); }
    // The table format the grid shows (campaign and agent modes), the campaign's formats, the default.
    TTableFormat *Format() const { return FFormat; }
    TTableFormat *DefaultFormat() const { return FDefault.get(); }
    void ApplyFormat(TTableFormat *Format);
    // The first show widens the columns to their texts: that is no change of the format.
    void setVisible(bool Visible) override;
    // The "Table format" submenu's commands.
    void QuicksaveFormat();
    void DeleteFormat();
    // "Edit...": the table format window at the item's corner (or centred on the mouse), then the format
    // it gives applied.
    void EditFormat();
    QMenu *pmTableFormat = nullptr;
    QAction *actFmtEdit = nullptr;
    QAction *actFmtQuicksave = nullptr;
    QAction *actFmtDelete = nullptr;
    // Fills the submenu as it opens: the commands' enabling, one checked item per format with columns.
    void FillFormatMenu();
    // The formats the submenu lists, in its order: the campaign's formats with columns.
    QList<TTableFormat *> MenuFormats() const;

    // The hint of an area record whose campaign the window does not know.
    static QString AreaRecordHint();

    // The chosen agent in the agent mode, else empty.
    QString AgentName() const;

private:
    void ShowTriangle();
    void ModeChanged();
    void FillAgentCampaigns();
    void AgentCampaignChanged();
    void Prepare();
    // The grid's columns for FColumns: their captions and widths (1 or none: the caption's width).
    void SetColumns(const QStringList &Captions, const QList<int> &Widths);
    // The area mode's columns from the records read.
    void AreaColumns();
    void FillGrid();
    void FillRow(int ARow);
    QStringList RowCells(const TCallRecord &Record) const;
    void AddRecordRow(TCallRecord *Record);
    void UpdateFetch();
    const TUdata *KeyOf(const QString &Key) const;

    // The campaign searched: the window's own, or in the agent mode the chosen agent's campaign.
    TCampaign *FCampaign = nullptr;
    TCampaign *FHome = nullptr;
    std::unique_ptr<TCampaignAgentList> FAgents;
    TTableFormat *FFormat = nullptr;
    std::unique_ptr<TTableFormat> FDefault;
    bool FApplyingFormat = false;
    // "Match all" as it was when the area mode was entered.
    bool FRememberAnd = false;
    bool FCollapsed = false;
    QMetaObject::Connection FFocusWatch;
    QList<QPointer<QWidget>> FFolded;
    QPoint FEditItemCorner;
    bool FEditItemKnown = false;
    TCampaignList *FCampaigns = nullptr;
    TUdataList *FUdataList = nullptr;
    std::unique_ptr<TCallRecordList> FList;
    std::unique_ptr<TCallRecordAddFrm> FRecordFrm;
    TRQObjectList FCriteria;
    TListEditor *FBinding = nullptr;
    QStringList FColumns;
    // Where each column's key stood among the fields of the last record shown.
    mutable QList<int> FColumnAt;
    QList<QLabel *> FPanels;
    int FTotal = -1;
    int FRead = 0;
    bool FSearching = false;
};
