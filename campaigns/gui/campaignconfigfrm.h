// The import file format window: a campaign's import configuration edited beside the first lines of the
// input file and a live preview of the campaign records it would make of them, with what does not fit
// marked in the grids and named in the problem line. OK saves the configuration on the server.
#pragma once

#include "shell/kit/standardform.h"

#include <QColor>
#include <QHash>
#include <QSet>
#include <QString>

#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTimer;
class TCampaignImportConfig;
class TCampaignImportRecordList;
class TInputFileHandler;
class TKeyIndex;
class TRQGridFrame;
class TSpinEdit;

// The marks of a string grid: cells, columns (row 0) and rows (column 0).
struct TGridMarks
{
    QSet<QPair<int, int>> Cells;
    QSet<int> Columns;
    QSet<int> Rows;
    bool Marked(int Col, int Row) const { return Cells.contains({Col, Row}) || Columns.contains(Col) || Rows.contains(Row); }
    void Clear()
    {
        Cells.clear();
        Columns.clear();
        Rows.clear();
    }
};

class TCampaignConfigForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TCampaignConfigForm(QWidget *Owner = nullptr);
    ~TCampaignConfigForm() override;

    // Fills the window and shows it modally; the modal result.
    int ShowConfig(TCampaignImportConfig &Config, TInputFileHandler &InputFile);
    // Fills the window without showing it (ShowConfig's first steps).
    void Prepare(TCampaignImportConfig &Config, TInputFileHandler &InputFile);
    void Preview();
    void ShowInputFile();
    // Set when the configuration was saved or the input file changed while the window was open.
    bool Changed() const { return FChanged; }
    int CheckCode() const { return FCode; }
    TCampaignImportConfig *Config() const { return FConfig; }
    TCampaignImportRecordList *PreviewRecords() const { return FPreview.get(); }
    const TGridMarks &PreviewMarks() const { return FPreviewMarks; }
    const TGridMarks &InputMarks() const { return FInputMarks; }
    // Whether the control is drawn in the error colour.
    static bool IsErrorColoured(const QWidget *Control);
    static QColor ErrorColour() { return QColor(255, 213, 215); }

    // The mapping grid's actions.
    void AddMapping();
    void DeleteMapping();
    // The row of the mapping of that key (-1).
    int MappingRow(const QString &Key) const;
    // Chooses another key for the mapping of a row, or its column.
    void SetRowKey(int Row, const QString &Key);
    void SetRowColumn(int Row, int Column);

    TSpinEdit *sedSkipRows = nullptr;
    TSpinEdit *sedPrio = nullptr;
    QGroupBox *gbColumnDelimiter = nullptr;
    QRadioButton *rbTab = nullptr;
    QRadioButton *rbSpace = nullptr;
    QRadioButton *rbSemiColon = nullptr;
    QRadioButton *rbComma = nullptr;
    QRadioButton *rbOther = nullptr;
    QLineEdit *edtDelimiter = nullptr;
    QComboBox *cbRecordStatus = nullptr;
    QComboBox *cbTaskType = nullptr;
    QLabel *lblPriority = nullptr;
    QLabel *lblRecordStatus = nullptr;
    QLabel *lblTaskType = nullptr;
    TRQGridFrame *cggMappings = nullptr;
    QComboBox *cbKey = nullptr;
    TSpinEdit *sedColumnIndex = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnDel = nullptr;
    QTableWidget *sgPreview = nullptr;
    QTableWidget *sgInputFile = nullptr;
    QLabel *lblConfigurationProblem = nullptr;
    QLabel *imgInfo = nullptr;
    QTimer *tmrCheckFileTimeStamp = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void SetDelimiterControls(QChar Delimiter);
    void DelimiterClicked();
    void DelimiterEdited();
    QChar RadioDelimiter() const;
    void FillMappingGrid();
    void UpdateButtons();
    void CheckFileTimeStamp();
    void Save();
    void ApplyMarks(QTableWidget *Grid, const TGridMarks &Marks);
    bool CanDeleteRow(int Row) const;
    QString FirstFreeKey() const;
    // The mapping Add made while its key is not taken yet (Return, another key or the cell left); one
    // whose key cell Escape left goes.
    void DropEscapedMapping();

    TCampaignImportConfig *FConfig = nullptr;
    TInputFileHandler *FInputFile = nullptr;
    std::unique_ptr<TCampaignImportRecordList> FPreview;
    TGridMarks FPreviewMarks;
    TGridMarks FInputMarks;
    QHash<QString, int> FHeaderWidths;
    bool FChanged = false;
    bool FUpdating = false;
    int FCode = 0;
    TKeyIndex *FAddedMapping = nullptr;
    bool FAddEscaped = false;
};
