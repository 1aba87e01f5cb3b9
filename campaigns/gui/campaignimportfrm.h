// The record import window: a file of records added to one campaign, or the campaign's matching records
// closed, in six numbered steps (open a file, its format, add or close, the dialling start time or the
// close key, duplicates, start). The run sends the records one by one with its progress, counters, speed
// and time left, can be aborted, and writes a log and an error file of the failed lines beside the input.
#pragma once

#include "shell/kit/standardform.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimeEdit;
class QTimer;
class TCampaign;
class TCampaignConfigForm;
class TCampaignImportConfig;
class TCampaignImportRecordList;
class TInputFileHandler;
class TOutputFileHandler;
class TStepShape;
class TValueLabelPanel;

// The time left of a run: minutes and two-digit seconds from a minute on, else the seconds.
QString ImportTimeLeftText(int Seconds);

class TCampaignImportForm : public TStandardForm
{
    Q_OBJECT
public:
    // About how long one bundle of a run may keep the window waiting.
    static constexpr int BundleTargetMs = 500;
    // At most this long between two paints of a run's progress within a bundle's records.
    static constexpr int ProgressShowMs = 50;
    // The size of the bundle after one that asked Size records and sent Sent of them in Ms milliseconds:
    // twice Size, but no more than fit in BundleTargetMs at that pace, at least 1 and at most the full
    // bundle. A run's first bundle is 1 record.
    static int NextBundleSize(int Size, int Sent, qint64 Ms);

    explicit TCampaignImportForm(QWidget *Owner = nullptr);
    ~TCampaignImportForm() override;

    // Prepares the window for the campaign and shows it modally.
    void Execute(TCampaign &Campaign);
    // The import window of the campaign, opened and released again.
    static void ShowForCampaign(TCampaign &Campaign, QWidget *Owner = nullptr);

    void Analyse();
    void RunImport();
    void SetStep(int Step);
    void SetInputFile(const QString &Path);
    // Runs the file format window.
    void FileFormat();
    void Start();
    void Abort();
    // "Import error file".
    void ImportErrorFile();
    // Opens the file of a panel in its default program.
    void OpenPanelFile(TValueLabelPanel *Panel);

    int Step() const { return FStep; }
    bool Running() const { return FRunning; }
    int Level(int Step) const { return FLevels.at(size_t(Step - 1)); }
    TCampaignImportConfig *Config() const { return FConfig.get(); }
    TCampaignImportRecordList *Records() const { return FRecords.get(); }
    TInputFileHandler *InputFile() const { return FInputFile.get(); }
    TOutputFileHandler *LogFile() const { return FLogFile.get(); }
    TOutputFileHandler *ErrorFile() const { return FErrorFile.get(); }
    TValueLabelPanel *Panel(int Index) const { return FPanels.at(size_t(Index)); }
    // The counter panel of the row (0 to 3).
    TValueLabelPanel *CounterPanel(int Row) const { return FCounterPanels.at(size_t(Row)); }
    // The result code a counter row shows in the current mode (-1 when the row is hidden).
    int CounterCode(int Row) const;
    // How often Analyse ran (tests).
    int AnalyseCount() const { return FAnalyseCount; }
    TCampaignConfigForm *ConfigForm() const { return FConfigForm; }
    // Called after every line while analysing and after every record while running (tests).
    std::function<void(int Index)> OnProgress;

    QLabel *lbl[6] = {};
    TStepShape *shp[6] = {};
    QAction *actOpenFile = nullptr;
    QAction *actFileFormat = nullptr;
    QAction *actImport = nullptr;
    QPushButton *btnOpenFile = nullptr;
    QPushButton *btnFileFormat = nullptr;
    QRadioButton *rbAdd = nullptr;
    QRadioButton *rbClose = nullptr;
    QLabel *lblDiallingStartTime = nullptr;
    QDateEdit *dtpDate = nullptr;
    QTimeEdit *dtpTime = nullptr;
    QLabel *lblCloseBy = nullptr;
    QComboBox *cbCloseBy = nullptr;
    QCheckBox *chExceptReestablish = nullptr;
    QCheckBox *chAllowDuplicates = nullptr;
    QPushButton *btnImport = nullptr;
    QGroupBox *gbProgress = nullptr;
    QPushButton *btnAbort = nullptr;
    QProgressBar *pbImport = nullptr;
    QLabel *lblRecordsInFile = nullptr;
    QProgressBar *pbAnalyzing = nullptr;
    QLabel *imgWarning = nullptr;
    QLabel *lblCloseNote = nullptr;
    QPushButton *btnClose = nullptr;
    QMenu *pmErrorFile = nullptr;
    QAction *pmiEditFile = nullptr;
    QAction *pmiImportFile = nullptr;
    QTimer *tmrStep = nullptr;
    QTimer *tmrCheckFileDate = nullptr;
    QTimer *tmrAnalyzing = nullptr;

    // Refused while running.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *Event) override;

private:
    void StepTick();
    void UpdateStepControls();
    void CheckFileDate();
    void AnalyzingTick();
    void DropInputFile();
    void ModeChanged();
    void SetRunning(bool Value);
    void ShowCounters();
    void UpdateCounterPanel(int Code);
    void FitWidth();
    bool EveryRecordHasStart() const;
    void SetStartHint(const QString &Hint);
    void FillCloseBy();
    void EnableAfterAnalysis();
    void OpenInputDialog();
    void WriteErrorLine(int Index);

    TCampaign *FCampaign = nullptr;
    std::unique_ptr<TCampaignImportConfig> FConfig;
    std::unique_ptr<TCampaignImportRecordList> FRecords;
    std::unique_ptr<TInputFileHandler> FInputFile;
    std::unique_ptr<TOutputFileHandler> FLogFile;
    std::unique_ptr<TOutputFileHandler> FErrorFile;
    std::array<TValueLabelPanel *, 11> FPanels{};
    std::array<TValueLabelPanel *, 4> FCounterPanels{};
    std::array<int, 6> FLevels{};
    int FStep = 0;
    bool FRunning = false;
    bool FAnalysing = false;
    bool FAnalyseAgain = false;
    bool FFileChosen = false;
    int FAnalyseCount = 0;
    int FErrorLine = 0;
    std::vector<bool> FInErrorFile;
    // The records sent or closed by an earlier run over the same analysis: a later run passes them by.
    std::vector<bool> FSent;
    // The counts of the last run and its mode: the counter panels show them only in that mode.
    std::array<int, 33> FRunCounters{};
    bool FHasRun = false;
    bool FRunAdding = true;
    int FSavedHintPause = 0;
    TCampaignConfigForm *FConfigForm = nullptr;
};
