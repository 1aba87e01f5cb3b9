/*
 * Runs the modal window that sends an address file into a campaign or closes the campaign records
 * that match it. Execute sets up the configuration and an empty record list; a chosen file goes
 * through SetInputFile to Analyse, which fills FRecords, and Start hands those records to
 * RunImport, which sends them in bundles and writes the log and error files. Both long jobs pump
 * the event loop, so FAnalysing and FRunning guard against being entered twice. The enabled state
 * of the six step labels decides which controls are usable, and ModeChanged then adjusts steps 4
 * and 5 for adding or closing.
 */
#include "campaigns/gui/campaignimportfrm.h"

#include "base/datetime.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "campaigns/campaign.h"
#include "campaigns/campaignimport.h"
#include "campaigns/gui/campaignconfigfrm.h"
#include "campaigns/gui/valuelabelpanel.h"
#include "campaigns/importfiles.h"
#include "model/modelsession.h"
#include "model/task.h"
#include "model/valueset.h"
#include "shell/kit/griddatetimeedit.h"
#include "shell/kit/imagelists.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The quotes belong to the text: it becomes part of the check box caption, and RunImport copies
// that caption into the log.
const QString ReestablishLater = QStringLiteral("\"Reestablish later\"");

// Mixes per channel with integer division, so results are cut, not rounded: 200 and 100 at level
// 155 give 41000 / 255 = 160. Level has to stay within 0 to 255, or a channel could leave the
// range QColor accepts.
QColor Blend(const QColor &A, const QColor &B, int Level)
{
    // Level 255 is all A, 0 all B.
    auto mix = [&](int a, int b) { return (a * Level + b * (255 - Level)) / 255; };
    return QColor(mix(A.red(), B.red()), mix(A.green(), B.green()), mix(A.blue(), B.blue()));
}

// Works on a copy of the label's own palette, so its other roles are kept. Without a colour group,
// setColor changes the active, inactive and disabled colours alike.
void SetLabelColour(QLabel *Label, const QColor &Colour)
{
    QPalette p = Label->palette();
    p.setColor(QPalette::WindowText, Colour);
    Label->setPalette(p);
}

// Counts bytes, which equals characters only while the labels are plain ASCII. RunImport uses the
// result as the column width of a group of log lines.
int MaxLength(std::initializer_list<const char *> Labels)
{
    int n = 0;
    for (const char *l : Labels)
        n = std::max(n, int(qstrlen(l)));
    return n;
}

// "<tabs><label>: <blanks><value>" with the value starting at the group's column.
QString DetailLine(int Tabs, const QString &Label, int Width, const QString &Value)
{
    // Two is added for the colon and blank, and each tab takes one blank away. With Width 23 and
    // one tab, a label of 23 characters gets 1 blank and one of 19 gets 5, so both values start 26
    // characters after the tab. A label longer than the column gets no blanks, and its value moves
    // to the right.
    const int blanks = std::max(0, Width - int(Label.size()) - Tabs + 2);
    return QString(Tabs, u'\t') + Label + QStringLiteral(": ") + QString(blanks, u' ') + Value;
}

QString SecondsText(double Seconds)
{
    return QString::asprintf("%1.0f", Seconds);
}

} // namespace

// From 60 seconds on the text is minutes and two-digit seconds, so 125 gives "2:05" and 3600 gives
// "60:00", as there is no hour part. Below that it is the bare number padded to two places.
QString ImportTimeLeftText(int Seconds)
{
    return Seconds >= 60 ? QString::asprintf("%d:%02d", Seconds / 60, Seconds % 60) : QString::asprintf("%2d", Seconds);
}

// Builds and connects the widgets before any campaign is known. FConfig and FRecords are made
// later in Execute, so the closing call of ModeChanged has to work while they are still null.
TCampaignImportForm::TCampaignImportForm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("CampaignImportForm"));
    btnOK->hide();
    btnCancel->hide();
    auto *main = new QVBoxLayout(pnlMain);
    auto *steps = new QGridLayout;
    main->addLayout(steps);

    // Each marker is a coloured shape with its digit label as a child, so the label's geometry is
    // relative to the shape. The "&" makes the digit an Alt shortcut, which works once the label
    // has a buddy.
    auto makeStep = [&](int i) {
        shp[i] = new TStepShape(pnlMain);
        shp[i]->setFixedSize(26, 26);
        lbl[i] = new QLabel(QStringLiteral("&%1").arg(i + 1), shp[i]);
        lbl[i]->setObjectName(QStringLiteral("lbl%1").arg(i + 1));
        lbl[i]->setAlignment(Qt::AlignCenter);
        lbl[i]->setGeometry(0, 0, 26, 26);
        QFont f = lbl[i]->font();
        f.setBold(true);
        lbl[i]->setFont(f);
        // A step that is off shows its digit in the 3-D dark shadow colour: the marker's fill is never more
        // than half that colour (the rest is the light colour), so the digit stands out at every level. The
        // style's disabled text colour is about the grey of a lit marker and left it blank.
        QPalette digit = lbl[i]->palette();
        digit.setColor(QPalette::Disabled, QPalette::WindowText, digit.color(QPalette::Shadow));
        lbl[i]->setPalette(digit);
        steps->addWidget(shp[i], i, 0, Qt::AlignTop);
    };
    for (int i = 0; i < 6; ++i)
        makeStep(i);

    actOpenFile = new QAction(QStringLiteral("Open file..."), this);
    actOpenFile->setObjectName(QStringLiteral("actOpenFile"));
    actOpenFile->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    actFileFormat = new QAction(QStringLiteral("Settings"), this);
    actFileFormat->setObjectName(QStringLiteral("actFileFormat"));
    actFileFormat->setShortcut(QKeySequence(QStringLiteral("Ctrl+F")));
    actImport = new QAction(QStringLiteral("Start"), this);
    actImport->setObjectName(QStringLiteral("actImport"));
    actImport->setShortcut(QKeySequence(QStringLiteral("Ctrl+I")));
    actImport->setToolTip(QStringLiteral("Start sending the address file to the database."));
    addActions({actOpenFile, actFileFormat, actImport});
    for (QAction *a : {actOpenFile, actFileFormat, actImport})
        a->setShortcutContext(Qt::WindowShortcut);

    // Ties a button to its action: a click triggers the action, and the action's changed signal
    // carries the enabled state back. That is why UpdateStepControls switches only the actions.
    // Text and tooltip are copied once, so a later change to the action's text would not reach the
    // button.
    auto bindButton = [&](QPushButton *b, QAction *a) {
        b->setText(a->text());
        b->setToolTip(a->toolTip());
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        connect(a, &QAction::changed, b, [b, a] { b->setEnabled(a->isEnabled()); });
    };
    btnOpenFile = new QPushButton(pnlMain);
    btnOpenFile->setObjectName(QStringLiteral("btnOpenFile"));
    bindButton(btnOpenFile, actOpenFile);
    steps->addWidget(btnOpenFile, 0, 1, Qt::AlignLeft);
    btnFileFormat = new QPushButton(pnlMain);
    btnFileFormat->setObjectName(QStringLiteral("btnFileFormat"));
    bindButton(btnFileFormat, actFileFormat);
    steps->addWidget(btnFileFormat, 1, 1, Qt::AlignLeft);

    auto *mode = new QHBoxLayout;
    rbAdd = new QRadioButton(QStringLiteral("Add records"), pnlMain);
    rbAdd->setObjectName(QStringLiteral("rbAdd"));
    rbAdd->setChecked(true);
    rbClose = new QRadioButton(QStringLiteral("Close records"), pnlMain);
    rbClose->setObjectName(QStringLiteral("rbClose"));
    mode->addWidget(rbAdd);
    mode->addWidget(rbClose);
    mode->addStretch();
    steps->addLayout(mode, 2, 1);

    auto *start = new QHBoxLayout;
    lblDiallingStartTime = new QLabel(QStringLiteral("Dialling start time:"), pnlMain);
    dtpDate = new QDateEdit(pnlMain);
    dtpDate->setObjectName(QStringLiteral("dtpDate"));
    dtpDate->setCalendarPopup(true);
    dtpTime = new QTimeEdit(pnlMain);
    dtpTime->setObjectName(QStringLiteral("dtpTime"));
    dtpTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    TypeDigitsAfterClick(dtpDate);
    TypeDigitsAfterClick(dtpTime);
    lblCloseBy = new QLabel(QStringLiteral("Close by"), pnlMain);
    cbCloseBy = new QComboBox(pnlMain);
    cbCloseBy->setObjectName(QStringLiteral("cbCloseBy"));
    cbCloseBy->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cbCloseBy->view()->setTextElideMode(Qt::ElideNone);
    cbCloseBy->setToolTip(QStringLiteral("Close campaign records that matches file records\r\nusing the selected key"));
    chExceptReestablish = new QCheckBox(QStringLiteral("Except ") + ReestablishLater, pnlMain);
    chExceptReestablish->setObjectName(QStringLiteral("chExceptReestablish"));
    chExceptReestablish->setChecked(true);
    chExceptReestablish->setToolTip(QStringLiteral("Do not close campaign records that has the feedback ") +
                                    QStringLiteral("\"Reestablish Later\"") + QStringLiteral("."));
    for (QWidget *w : std::initializer_list<QWidget *>{lblDiallingStartTime, dtpDate, dtpTime, lblCloseBy, cbCloseBy,
                                                       chExceptReestablish})
        start->addWidget(w);
    start->addStretch();
    steps->addLayout(start, 3, 1);

    chAllowDuplicates = new QCheckBox(QStringLiteral("Allow duplicates"), pnlMain);
    chAllowDuplicates->setObjectName(QStringLiteral("chAllowDuplicates"));
    chAllowDuplicates->setToolTip(QStringLiteral("Check to allow duplicates of phone number in the campaign for this import"));
    steps->addWidget(chAllowDuplicates, 4, 1, Qt::AlignLeft);
    btnImport = new QPushButton(pnlMain);
    btnImport->setObjectName(QStringLiteral("btnImport"));
    bindButton(btnImport, actImport);
    btnImport->setDefault(true);
    steps->addWidget(btnImport, 5, 1, Qt::AlignLeft);
    steps->setColumnStretch(1, 1);
    // The order has to match the steps, since entry i gets the focus when the shortcut of digit i
    // + 1 is pressed.
    const std::array<QWidget *, 6> buddies{btnOpenFile, btnFileFormat, rbAdd, dtpDate, chAllowDuplicates, btnImport};
    for (int i = 0; i < 6; ++i)
        lbl[i]->setBuddy(buddies[size_t(i)]);

    gbProgress = new QGroupBox(QStringLiteral("Progress"), pnlMain);
    gbProgress->setObjectName(QStringLiteral("gbProgress"));
    auto *progress = new QVBoxLayout(gbProgress);
    progress->setSpacing(2);
    // The position in this list is the panel's number in the rest of the code: RunImport writes
    // the status to 8, the error file to 9 and the log file to 10, and ModeChanged hides 3 to 5. A
    // caption put in the middle would shift them all.
    static const char *const captions[11] = {"Input file name",      "Number of records processed",
                                             "Number of erroneous records", "Record store time",
                                             "Dialling start time",  "Allow duplicates",
                                             "Records per second",   "Estimated time left",
                                             "Status",               "Error file",
                                             "Log file"};
    for (int i = 0; i < 11; ++i) {
        FPanels[size_t(i)] = new TValueLabelPanel(QString::fromLatin1(captions[i]), gbProgress);
        FPanels[size_t(i)]->setObjectName(QStringLiteral("pnlValue%1").arg(i));
        progress->addWidget(FPanels[size_t(i)]);
        connect(FPanels[size_t(i)], &TValueLabelPanel::FileClicked, this, &TCampaignImportForm::OpenPanelFile);
    }
    progress->addSpacing(4);
    // These panels start without captions because the captions depend on the mode; ShowCounters
    // sets them, and CounterCode says which result each row counts.
    for (int i = 0; i < 4; ++i) {
        FCounterPanels[size_t(i)] = new TValueLabelPanel(QString(), gbProgress);
        FCounterPanels[size_t(i)]->setObjectName(QStringLiteral("pnlCounter%1").arg(i));
        progress->addWidget(FCounterPanels[size_t(i)]);
    }
    auto *abortRow = new QHBoxLayout;
    btnAbort = new QPushButton(QStringLiteral("Abort"), gbProgress);
    btnAbort->setObjectName(QStringLiteral("btnAbort"));
    btnAbort->setToolTip(QStringLiteral("Abort the import progress."));
    btnAbort->hide();
    pbImport = new QProgressBar(gbProgress);
    pbImport->setObjectName(QStringLiteral("pbImport"));
    pbImport->hide();
    abortRow->addWidget(pbImport, 1);
    abortRow->addWidget(btnAbort);
    progress->addLayout(abortRow);
    main->addWidget(gbProgress, 1);

    auto *bottom = new QHBoxLayout;
    lblRecordsInFile = new QLabel(pnlMain);
    lblRecordsInFile->setObjectName(QStringLiteral("lblRecordsInFile"));
    pbAnalyzing = new QProgressBar(pnlMain);
    pbAnalyzing->setObjectName(QStringLiteral("pbAnalyzing"));
    pbAnalyzing->hide();
    imgWarning = new QLabel(pnlMain);
    imgWarning->setObjectName(QStringLiteral("imgWarning"));
    imgWarning->setPixmap(WarningSignPixmap(16));
    lblCloseNote = new QLabel(QStringLiteral("Importing now will close all matching records in the campaign."), pnlMain);
    lblCloseNote->setObjectName(QStringLiteral("lblCloseNote"));
    btnClose = new QPushButton(QStringLiteral("Close"), pnlMain);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    bottom->addWidget(lblRecordsInFile);
    bottom->addWidget(pbAnalyzing, 1);
    bottom->addWidget(imgWarning);
    bottom->addWidget(lblCloseNote);
    bottom->addStretch();
    bottom->addWidget(btnClose);
    main->addLayout(bottom);
    imgWarning->hide();
    lblCloseNote->hide();

    pmErrorFile = new QMenu(this);
    pmiEditFile = pmErrorFile->addAction(QStringLiteral("Edit error file"));
    pmiEditFile->setObjectName(QStringLiteral("pmiEditFile"));
    pmErrorFile->setDefaultAction(pmiEditFile);
    pmiImportFile = pmErrorFile->addAction(QStringLiteral("Import error file"));
    pmiImportFile->setObjectName(QStringLiteral("pmiImportFile"));
    // Goes the same way as a click on the error file panel, so a file that has vanished is
    // reported alike in both cases.
    connect(pmiEditFile, &QAction::triggered, this, [this] { OpenPanelFile(FPanels[9]); });
    connect(pmiImportFile, &QAction::triggered, this, &TCampaignImportForm::ImportErrorFile);

    // Three timers: the fading of the step markers, the watch on the input file's date, and the
    // progress text of an analysis. They fire only when events are handled, which during Analyse
    // happens through the records' progress callback.
    tmrStep = new QTimer(this);
    tmrStep->setInterval(20);
    connect(tmrStep, &QTimer::timeout, this, &TCampaignImportForm::StepTick);
    tmrCheckFileDate = new QTimer(this);
    tmrCheckFileDate->setInterval(300);
    connect(tmrCheckFileDate, &QTimer::timeout, this, &TCampaignImportForm::CheckFileDate);
    tmrAnalyzing = new QTimer(this);
    tmrAnalyzing->setInterval(200);
    connect(tmrAnalyzing, &QTimer::timeout, this, &TCampaignImportForm::AnalyzingTick);

    connect(actOpenFile, &QAction::triggered, this, &TCampaignImportForm::OpenInputDialog);
    connect(actFileFormat, &QAction::triggered, this, &TCampaignImportForm::FileFormat);
    connect(actImport, &QAction::triggered, this, &TCampaignImportForm::Start);
    connect(btnAbort, &QPushButton::clicked, this, &TCampaignImportForm::Abort);
    connect(btnClose, &QPushButton::clicked, this, &TCampaignImportForm::reject);
    // The clicked signal comes from the user's choice and not from setChecked, so code that sets a
    // radio button has to call ModeChanged itself.
    connect(rbAdd, &QRadioButton::clicked, this, &TCampaignImportForm::ModeChanged);
    connect(rbClose, &QRadioButton::clicked, this, &TCampaignImportForm::ModeChanged);
    ModeChanged();
}

TCampaignImportForm::~TCampaignImportForm() = default;

// The form lives on the stack and the call blocks until the window closes, so each call starts
// with a fresh form.
void TCampaignImportForm::ShowForCampaign(TCampaign &Campaign, QWidget *Owner)
{
    TCampaignImportForm form(Owner);
    form.Execute(Campaign);
}

// Keeps a pointer to the campaign, which therefore has to outlive the window. The hint pause
// belongs to the whole application: it is saved first and put back on both ways out, after a
// failed preparation and after exec.
void TCampaignImportForm::Execute(TCampaign &Campaign)
{
    FCampaign = &Campaign;
    FSavedHintPause = HintHidePause();
    try {
        dtpDate->setDate(QDate::currentDate());
        dtpTime->setTime(QTime(0, 0));
        SetHintHidePause(20000);
        lblRecordsInFile->clear();
        FConfig = std::make_unique<TCampaignImportConfig>(&Campaign);
        FRecords = std::make_unique<TCampaignImportRecordList>();
        const TRQObject *area = Campaign.OrgArea();
        setWindowTitle(QStringLiteral("Import ") + (area ? area->DisplayText() : QString()) + QStringLiteral(": ") +
                       Campaign.DisplayText());
        actOpenFile->setEnabled(true);
        actFileFormat->setEnabled(false);
        rbAdd->setEnabled(false);
        rbClose->setEnabled(false);
        chAllowDuplicates->setEnabled(false);
        actImport->setEnabled(false);
        // SetStep comes first because ModeChanged reads FStep to decide about steps 4 and 5.
        SetStep(1);
        ModeChanged();
    } catch (const std::exception &e) {
        SetHintHidePause(FSavedHintPause);
        ShowInfo(QString::fromUtf8(e.what()));
        return;
    }
    exec();
    tmrCheckFileDate->stop();
    SetHintHidePause(FSavedHintPause);
}

// --- Steps ---

void TCampaignImportForm::SetStep(int Step)
{
    // A step outside 1 to 6 is ignored and leaves the labels as they are.
    if (Step < 1 || Step > 6)
        return;
    // The fading starts only when the step really changes; StepTick stops the timer once the
    // markers have reached their levels.
    if (Step != FStep) {
        FStep = Step;
        tmrStep->start();
    }
    // A step also opens those before it: step 2 enables the first two labels and disables the
    // other four.
    for (int i = 0; i < 6; ++i)
        lbl[i]->setEnabled(i < Step);
    // Exceptions to the plain rule: a start time typed here has no use when adding a file whose
    // records all bring their own, and the duplicates option has none when closing.
    if (rbAdd->isChecked() && EveryRecordHasStart())
        lbl[3]->setEnabled(false);
    if (rbClose->isChecked())
        lbl[4]->setEnabled(false);
    UpdateStepControls();
}

// Makes the controls follow the labels. Code that switches labels directly, as Analyse and
// RunImport do, has to call this afterwards, or the buttons keep their former state.
void TCampaignImportForm::UpdateStepControls()
{
    actOpenFile->setEnabled(lbl[0]->isEnabled());
    actFileFormat->setEnabled(lbl[1]->isEnabled());
    rbAdd->setEnabled(lbl[2]->isEnabled());
    rbClose->setEnabled(lbl[2]->isEnabled());
    for (QWidget *w : std::initializer_list<QWidget *>{lblDiallingStartTime, dtpDate, dtpTime, lblCloseBy, cbCloseBy,
                                                       chExceptReestablish})
        w->setEnabled(lbl[3]->isEnabled());
    chAllowDuplicates->setEnabled(lbl[4]->isEnabled());
    actImport->setEnabled(lbl[5]->isEnabled());
}

// Moves one marker per tick, the first that has not reached its level, so the markers light up one
// after the other. A marker rises by 25 and needs 11 ticks from 0 to 255, about 220 ms; it falls
// by 50 and needs 6.
void TCampaignImportForm::StepTick()
{
    bool changed = false;
    for (int i = 0; i < 6 && !changed; ++i) {
        int &level = FLevels[size_t(i)];
        const int next = i + 1 > FStep ? std::max(0, level - 50) : std::min(255, level + 25);
        if (next != level) {
            level = next;
            changed = true;
        }
    }
    const QPalette &p = palette();
    // Halving the level keeps the dark share of the first colour at 127 of 255 at the most. The
    // second colour uses the whole range, from Mid at level 0 to ButtonText at 255.
    for (int i = 0; i < 6; ++i)
        shp[i]->SetColours(Blend(p.color(QPalette::Light), p.color(QPalette::Shadow), 255 - FLevels[size_t(i)] / 2),
                           Blend(p.color(QPalette::ButtonText), p.color(QPalette::Mid), FLevels[size_t(i)]));
    // A tick in which nothing moved means that the levels are final; SetStep starts the timer
    // again at the next change of step.
    if (!changed)
        tmrStep->stop();
}

// Needs both valid start times in the records and a mapping that reads the start time from the
// file. An empty list gives false, so the date and time fields are not ruled out before a file has
// been read.
bool TCampaignImportForm::EveryRecordHasStart() const
{
    if (!FRecords || !FConfig || FRecords->Count() == 0 || !FRecords->AllStartsValid())
        return false;
    for (int i = 0; i < FConfig->Mappings().Count(); ++i)
        if (FConfig->Mappings().GetItem(i)->DBName() == ImportKey::DateTimeStart)
            return true;
    return false;
}

// --- The input file ---

void TCampaignImportForm::OpenInputDialog()
{
    QString filter = QStringLiteral("Any file (*.*);;Text file (*.txt)");
    // Workbooks are offered only where Excel is available.
    if (ExcelAvailable())
        filter += QStringLiteral(";;Excel workbook (*.xls *.xlsx)");
    QFileDialog dialog(this, QStringLiteral("Open file"));
    dialog.setObjectName(QStringLiteral("odInputFile"));
    dialog.setNameFilter(filter);
    dialog.setNameFilters(filter.split(QStringLiteral(";;")));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (FInputFile)
        dialog.setDirectory(QFileInfo(FInputFile->DBName()).absolutePath());
    // Cleared before the dialog opens, so that a cancel, or a choice that is missing or a folder,
    // ends without a new analysis and keeps the current file.
    FFileChosen = false;
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        const QFileInfo info(dialog.selectedFiles().constFirst());
        if (info.exists() && !info.isDir()) {
            FFileChosen = true;
            SetInputFile(info.absoluteFilePath());
        }
    }
    if (FFileChosen)
        Analyse();
}

// Choosing the same path again keeps the file handler and the log and error files of the last run.
// A new path drops them together with the records, which were read from the former file.
void TCampaignImportForm::SetInputFile(const QString &Path)
{
    if (!FInputFile || FInputFile->DBName() != Path) {
        tmrCheckFileDate->stop();
        // The panels were given bare pointers to the file handlers, so they are cleared before the
        // handlers are destroyed below.
        for (TValueLabelPanel *p : FPanels)
            p->Clear();
        FLogFile.reset();
        FErrorFile.reset();
        FRecords->Clear();
        FInputFile = std::make_unique<TInputFileHandler>(Path);
    }
    if (QFileInfo::exists(Path))
        FPanels[0]->SetFileHandler(FInputFile.get());
    // Analyse notes that this timer is running, stops it while it reads, and starts it again
    // afterwards.
    tmrCheckFileDate->start();
}

// Reads the input again when its source has been saved by another program. During a run nothing
// happens, since new records would replace those being sent; during an analysis the wish is only
// noted and the loop in Analyse carries it out.
void TCampaignImportForm::CheckFileDate()
{
    if (!FInputFile || FRunning)
        return;
    if (FAnalysing) {
        FAnalyseAgain = true;
        return;
    }
    if (FInputFile->SourceIsNewer())
        Analyse();
}

void TCampaignImportForm::AnalyzingTick()
{
    const int made = FRecords->Count();
    // QProgressBar ignores a value beyond its maximum, so the count is held at the maximum;
    // otherwise the bar would stop at the last value it accepted.
    pbAnalyzing->setValue(std::min(made, pbAnalyzing->maximum()));
    lblRecordsInFile->setText(QString::asprintf("Analysing input file: line %d of %d", made, FRecords->LineCount()));
}

// Reads and checks the input file under the current settings, then opens the steps that the
// outcome allows. The events handled while reading can lead back here; such a call only sets
// FAnalyseAgain and returns, and the loop makes another pass when the current one is done.
void TCampaignImportForm::Analyse()
{
    if (!FInputFile)
        return;
    if (FAnalysing) {
        FAnalyseAgain = true;
        return;
    }
    FAnalysing = true;
    // Remembered because the timer is started again at the end only if it was running before or
    // the file came from the open dialog.
    const bool timerWasOn = tmrCheckFileDate->isActive();
    tmrCheckFileDate->stop();
    do {
        FAnalyseAgain = false;
        ++FAnalyseCount;
        // Index 3 is left out, as ModeChanged works out step 4 anew at the end of the pass.
        for (int i : {0, 1, 2, 4, 5})
            lbl[i]->setEnabled(false);
        UpdateStepControls();
        btnClose->setEnabled(false);
        imgWarning->hide();
        lblCloseNote->hide();
        // Qt keeps override cursors on a stack, so this call needs exactly one restore, both on
        // the normal way and in the catch block.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        pbAnalyzing->setRange(0, TCampaignImportConfig::ImportLineLimit);
        pbAnalyzing->setValue(0);
        pbAnalyzing->show();
        tmrAnalyzing->start();
        // Handling events here keeps the window painted and lets tmrAnalyzing update the text. The
        // OnProgress called inside is the form's own optional hook, not the member of the record
        // list that is being set.
        FRecords->OnProgress = [this](int Line) {
            QCoreApplication::processEvents();
            if (OnProgress)
                OnProgress(Line);
        };
        QString names;
        int code = 0;
        try {
            // New records: the counters of an earlier run no longer tell of them.
            FHasRun = false;
            FSent.clear();
            ShowCounters();
            code = FConfig->Check(FInputFile.get(), TCampaignImportConfig::ImportLineLimit, *FRecords, names);
        } catch (...) {
            // Puts back what this pass switched on before the exception goes further. If
            // FAnalysing stayed true, every later call would return at the top and no file could
            // be read again.
            FRecords->OnProgress = nullptr;
            tmrAnalyzing->stop();
            pbAnalyzing->hide();
            QApplication::restoreOverrideCursor();
            FAnalysing = false;
            actOpenFile->setEnabled(true);
            btnClose->setEnabled(true);
            throw;
        }
        FRecords->OnProgress = nullptr;
        tmrAnalyzing->stop();
        pbAnalyzing->hide();
        QApplication::restoreOverrideCursor();
        // With code 7 the file itself is given up: DropInputFile resets FInputFile, which also
        // ends the loop. The other codes keep the file and send the user to Settings. These codes
        // have their own texts and are not the result codes of records.
        if (code == 7) {
            DropInputFile();
        } else if (code != 0) {
            lbl[1]->setEnabled(true);
            lbl[2]->setEnabled(false);
            lbl[4]->setEnabled(false);
            lbl[5]->setEnabled(false);
            FStep = std::min(FStep, 6);
            SetStep(2);
            SetLabelColour(lblRecordsInFile, Qt::red);
            lblRecordsInFile->setText(ImportCheckImportText(code));
            // Comes after SetStep(2), because Qt gives no focus to a button that is still
            // disabled; the focus on btnImport below depends on EnableAfterAnalysis in the same
            // way.
            btnFileFormat->setFocus();
        } else {
            EnableAfterAnalysis();
            SetLabelColour(lblRecordsInFile, palette().color(QPalette::WindowText));
            lblRecordsInFile->setText(
                QString::asprintf("Input file: %d records ready for import", FRecords->Counter(irLineOk)));
            btnImport->setFocus();
            // The list stores positions in the mappings, which may have changed with the settings,
            // so it is rebuilt after each successful check.
            FillCloseBy();
            // If several mappings read the start time, the last one gives the column named in the
            // hint. With no such mapping, or with a record lacking a valid time, an empty hint
            // removes the one from an earlier file.
            int column = -1;
            for (int i = 0; i < FConfig->Mappings().Count(); ++i)
                if (FConfig->Mappings().GetItem(i)->DBName() == ImportKey::DateTimeStart)
                    column = FConfig->Mappings().GetItem(i)->Column();
            SetStartHint(column >= 0 && EveryRecordHasStart()
                             ? QString::asprintf("Dialling start time is disabled because all records in the input "
                                                 "file have\r\ntheir dialling start time defined in column %d in "
                                                 "the input file.\r\nTo change this, use the Settings for import "
                                                 "button",
                                                 column)
                             : QString());
        }
        actOpenFile->setEnabled(true);
        btnClose->setEnabled(true);
        ModeChanged();
        // A source changed while it was read is read once more, after this analysis.
        if (!FAnalyseAgain && FInputFile && FInputFile->SourceIsNewer())
            FAnalyseAgain = true;
    } while (FAnalyseAgain && FInputFile);
    FAnalysing = false;
    // A file dropped during the analysis leaves nothing to watch, so the timer then stays off.
    if (FInputFile && (timerWasOn || FFileChosen))
        tmrCheckFileDate->start();
}

// Opens the steps again after an analysis or a run. SetStep(6) enables all six labels and then
// takes step 4 or 5 away as the mode demands.
void TCampaignImportForm::EnableAfterAnalysis()
{
    for (int i : {1, 2, 4, 5})
        lbl[i]->setEnabled(true);
    FStep = std::min(FStep, 6);
    SetStep(6);
}

void TCampaignImportForm::SetStartHint(const QString &Hint)
{
    for (QWidget *w : std::initializer_list<QWidget *>{lblDiallingStartTime, dtpDate, dtpTime})
        w->setToolTip(Hint);
}

// Each entry carries its position in the mappings as data, with -1 for the phone number. Address
// and default keys are skipped, so the row in the list is not that position: if mappings 0 and 1
// are address keys, mapping 2 is row 1 with data 2.
void TCampaignImportForm::FillCloseBy()
{
    cbCloseBy->clear();
    cbCloseBy->addItem(QStringLiteral("Phone number"), -1);
    for (int i = 0; i < FConfig->Mappings().Count(); ++i) {
        const TKeyIndex *m = FConfig->Mappings().GetItem(i);
        if (IsImportAddressKey(m->DBName()) || IsImportDefaultKey(m->DBName()))
            continue;
        cbCloseBy->addItem(m->DisplayText(), i);
    }
    cbCloseBy->setCurrentIndex(0);
}

// Takes the window back to step 1 and shows the reason in red. The error texts come from the file
// handler, so it is destroyed only near the end. FInputFile being null afterwards is what tells
// Analyse and FileFormat not to go on.
void TCampaignImportForm::DropInputFile()
{
    SetLabelColour(lblRecordsInFile, Qt::red);
    if (FInputFile) {
        // Only an error that carries its own reason replaces the general sentence beside the step
        // buttons; the input file panel gets the error text in either case.
        const QString reason = FInputFile->ErrorCode() == FileErrorWithReason ? FileErrorText(*FInputFile) : QString();
        lblRecordsInFile->setText(reason.isEmpty() ? QStringLiteral("The input file does not exist") : reason);
        FPanels[0]->SetFileHandler(FInputFile.get());
        FPanels[0]->SetValue(FileErrorText(*FInputFile));
        FPanels[0]->SetValueColour(Qt::red);
    } else {
        lblRecordsInFile->setText(QStringLiteral("The input file does not exist"));
    }
    tmrCheckFileDate->stop();
    for (int i = 1; i < 6; ++i)
        lbl[i]->setEnabled(false);
    lbl[0]->setEnabled(true);
    FStep = std::min(FStep, 6);
    SetStep(1);
    UpdateStepControls();
    FRecords->Clear();
    FInputFile.reset();
    FFileChosen = false;
    btnOpenFile->setFocus();
}

// Opens the settings for the current file, after a fresh look at whether its working file still
// exists. The file is dropped only if it is missing and the handler reports an error as well.
void TCampaignImportForm::FileFormat()
{
    if (!FInputFile)
        return;
    FInputFile->Refresh();
    if (!QFileInfo::exists(FInputFile->WorkingFile()) && FInputFile->ErrorCode() != 0) {
        DropInputFile();
        return;
    }
    // The dialog runs its own event loop, so with the timer on, a changed file could be analysed
    // while its settings are being edited.
    const bool timerOn = tmrCheckFileDate->isActive();
    tmrCheckFileDate->stop();
    TCampaignConfigForm form(this);
    // Set only while the dialog is open; it points to a local object and has to be cleared before
    // this method returns.
    FConfigForm = &form;
    const int result = form.ShowConfig(*FConfig, *FInputFile);
    FConfigForm = nullptr;
    // Cancel reloads the configuration: its errands and mappings are new objects, so the records are read
    // again under it.
    const bool reloaded = !IsOkResult(result);
    if (reloaded)
        FConfig->LoadFromDB();
    // The configuration is reloaded before this, since Analyse checks the file against whatever
    // FConfig holds at that moment.
    if (form.Changed() || reloaded)
        Analyse();
    // Analyse may have dropped the file, so FInputFile is tested again.
    if (timerOn && FInputFile)
        tmrCheckFileDate->start();
}

// Fits the window to adding or closing. It overrides what SetStep decided for steps 4 and 5, so it
// is called after SetStep wherever both are used.
void TCampaignImportForm::ModeChanged()
{
    const bool adding = rbAdd->isChecked();
    // Closing needs step 4 for its key in any case. Adding needs it only while some record lacks a
    // start time, or while there are no records to tell.
    const bool start4 = FStep >= 4 && (!adding || !FRecords || FRecords->Count() == 0 || !EveryRecordHasStart());
    for (QWidget *w : std::initializer_list<QWidget *>{lblDiallingStartTime, dtpDate, dtpTime, lblCloseBy, cbCloseBy,
                                                       chExceptReestablish})
        w->setEnabled(start4 && lbl[3]->isEnabled() ? true : start4);
    chAllowDuplicates->setEnabled(FStep >= 5 && adding);
    lbl[4]->setEnabled(FStep >= 5 && adding);
    lbl[3]->setEnabled(start4);
    // The two groups share one row of the window, so exactly one of them is visible at a time.
    for (QWidget *w : std::initializer_list<QWidget *>{lblDiallingStartTime, dtpDate, dtpTime})
        w->setVisible(adding);
    for (QWidget *w : std::initializer_list<QWidget *>{lblCloseBy, cbCloseBy, chExceptReestablish})
        w->setVisible(!adding);
    // Store time, dialling start time and the duplicates setting describe records being added, so
    // their panels are hidden when closing.
    for (int i : {3, 4, 5})
        FPanels[size_t(i)]->setVisible(adding);
    chAllowDuplicates->setVisible(true);
    const bool warn = !adding && !FAnalysing;
    imgWarning->setVisible(warn);
    lblCloseNote->setVisible(warn);
    ShowCounters();
}

// Links a counter row to the result code it counts, with -1 for a row without a counter. Adding
// uses 0, 7 and 15, closing 0, 26, 25 and 19. The captions in ShowCounters have to be kept in line
// with these.
int TCampaignImportForm::CounterCode(int Row) const
{
    const bool adding = rbAdd->isChecked();
    switch (Row) {
    case 0:
        return 0;
    case 1:
        return adding ? 7 : 26;
    case 2:
        return adding ? 15 : 25;
    case 3:
        return adding ? -1 : 19;
    default:
        return -1;
    }
}

void TCampaignImportForm::ShowCounters()
{
    const bool adding = rbAdd->isChecked();
    FCounterPanels[0]->SetCaption(adding ? QStringLiteral("Successfully imported to database")
                                         : QStringLiteral("Successfully closed in database"));
    FCounterPanels[1]->SetCaption(adding ? QStringLiteral("Invalid phone number") : QStringLiteral("Active records"));
    FCounterPanels[2]->SetCaption(adding ? QStringLiteral("Duplicate phone number")
                                         : QStringLiteral("Already closed records"));
    FCounterPanels[3]->SetCaption(QStringLiteral("Duplicate value"));
    FCounterPanels[3]->setVisible(!adding);
    // A run's counts stand only under the captions of its own mode.
    for (int row = 0; row < 4; ++row) {
        const int code = CounterCode(row);
        // After an adding run, a switch to closing blanks the rows, and switching back shows the
        // numbers again, because FRunCounters itself is not touched. Analyse clears FHasRun, and
        // then the rows stay empty in both modes.
        if (FHasRun && FRunAdding == adding && code >= 0)
            FCounterPanels[size_t(row)]->SetValue(QString::number(FRunCounters[size_t(code)]));
        else
            FCounterPanels[size_t(row)]->Clear();
    }
}

// --- The run ---

void TCampaignImportForm::Start()
{
    if (!FInputFile || FRunning)
        return;
    // The question is asked only when adding, where a second import could store records twice. The
    // count is raised by RunImport at the end of each run.
    if (rbAdd->isChecked() && FInputFile->ImportCount() > 0
        && !AskYesNo(QString::asprintf("This file has already been imported %d times - do you really want to import "
                                       "it again?",
                                       FInputFile->ImportCount())))
        return;
    RunImport();
}

// Only lowers the flag. RunImport looks at it before it sends the next bundle, so the records
// already under way are still reported. The disabled button shows that the click was taken.
void TCampaignImportForm::Abort()
{
    FRunning = false;
    btnAbort->setEnabled(false);
}

// Close and Abort change places with the flag. Abort does not come through here, so Close stays
// disabled while the run is winding up.
void TCampaignImportForm::SetRunning(bool Value)
{
    FRunning = Value;
    btnClose->setEnabled(!Value);
    btnAbort->setVisible(Value);
    btnAbort->setEnabled(Value);
}

// Widens the window to fit the longest visible panel and never narrows it. With a width of 500 and
// 460 inside the group box, extra is 64: a panel needing 480 gives 544, while one needing 430
// gives 494 and changes nothing.
void TCampaignImportForm::FitWidth()
{
    int needed = 0;
    for (TValueLabelPanel *p : FPanels)
        if (p->isVisible())
            needed = std::max(needed, p->NeededWidth());
    for (TValueLabelPanel *p : FCounterPanels)
        if (p->isVisible())
            needed = std::max(needed, p->NeededWidth());
    const int extra = width() - gbProgress->contentsRect().width() + 24;
    if (needed + extra > width())
        resize(needed + extra, height());
}

// Does nothing until makeErrorFile has created the file. FErrorLine moves on with each call, so a
// caller that wants this line's number has to read it first.
void TCampaignImportForm::WriteErrorLine(int Index)
{
    const TCampaignImportRecord &record = *FRecords->GetItem(Index);
    if (!FErrorFile)
        return;
    if (FErrorFile->IsOpen())
        FErrorFile->WriteLine(record.Line());
    // Marked even if the file could not be opened. RunImport checks the mark before it adds the
    // remaining lines, so that none is written twice.
    FInErrorFile[size_t(Index)] = true;
    ++FErrorLine;
}

// Works out how many records would have fitted into BundleTargetMs at the speed just seen. If 8
// records took twice the target, the next bundle has 4; if they took a quarter of it, 32 would
// fit, but doubling stops at 16 or at BundleSize if that is less. The product is 64 bits wide, a
// time of 0 counts as 1 ms, and the lower limit of 1 keeps the run moving.
int TCampaignImportForm::NextBundleSize(int Size, int Sent, qint64 Ms)
{
    const int fitting = int(qint64(Sent) * BundleTargetMs / std::max<qint64>(1, Ms));
    return std::clamp(std::min(fitting, 2 * Size), 1, TCampaignImportRecordList::BundleSize);
}

// Sends or closes the analysed records and reports on each. It starts the log, works through the
// bundles, puts failed and unsent lines into an error file, writes the totals and collected
// details to the log, and finally opens the steps again. It needs an input file, which Start has
// checked.
void TCampaignImportForm::RunImport()
{
    // The test of FRunning in CheckFileDate would not be enough: the flag is raised later than
    // this, and Abort lowers it while the loop is still reporting records.
    tmrCheckFileDate->stop();
    const bool adding = rbAdd->isChecked();
    QElapsedTimer elapsed;
    elapsed.start();
    // One moment serves the whole run, so the stored records agree with the log, and the log and
    // error files get the same stamp.
    const TDateTime t0 = Now();
    const QString storeTime = DateTimeToDBStr(t0);
    const QString stamp = OutputFileStamp(t0);
    const QString startTime =
        DateTimeToDBStr(ComposeDateTime(QDateToDateTime(dtpDate->date()), QTimeToDateTime(dtpTime->time())));
    const bool everyStart = EveryRecordHasStart();
    FPanels[3]->SetValue(storeTime);
    FPanels[5]->SetValue(chAllowDuplicates->isChecked() ? QStringLiteral("True") : QStringLiteral("False"));
    FPanels[4]->SetValue(everyStart ? QStringLiteral("(specified per record in input file)") : startTime);
    FRecords->SetRunParameters(chAllowDuplicates->isChecked(), storeTime, startTime);

    const QString inputPath = FInputFile->DBName();
    // From here on a null FErrorFile means that no line has failed yet; makeErrorFile creates the
    // file at the first one.
    FErrorFile.reset();
    FLogFile = std::make_unique<TOutputFileHandler>(inputPath, stamp, QStringLiteral("log"));
    FPanels[10]->SetFileHandler(FLogFile.get());
    // If the log file cannot be opened, its lines are dropped and the import still goes on.
    auto log = [this](const QString &Line) {
        if (FLogFile && FLogFile->IsOpen())
            FLogFile->WriteLine(Line);
    };
    const int count = FRecords->Count();
    log(QStringLiteral("------IMPORT LOG START----"));
    log(QStringLiteral("Import file name     : %1").arg(FInputFile->DisplayText()));
    log(QStringLiteral("Record store time    : %1").arg(storeTime));
    log(QStringLiteral("Campaign             : %1").arg(FConfig->DisplayText()));
    log(QStringLiteral("Records in input file: %1").arg(count));
    if (FLogFile->IsOpen())
        FLogFile->Flush();

    // The widths come out as 23, 14 and 9 characters: the first for the lines one tab deep, the
    // second for the parameters when adding, the third for those when closing.
    const int w1 = MaxLength({"Line no. in source file", "Line no. in error file", "Line in source file",
                              "Parameters to DB"});
    const int w2 = MaxLength({"Phone numbers", "Key/value list", "Priority", "Task type", "Status"});
    const int w3 = MaxLength({"Key", "Value", "Priority", "Task type", "Status"});

    // Records reported in the loop are kept apart from lines never reached. The log adds the two
    // together, while the panels show only the first.
    std::array<int, ImportResultCount> counters{};
    std::array<int, ImportResultCount> unsent{};
    QStringList details;
    QString errorMessage;
    QString errorRecordText;
    bool failed = false;
    bool aborted = false;
    int processed = 0;
    int failedCount = 0;
    int stoppedAt = count;
    FInErrorFile.assign(size_t(count), false);
    // Unlike assign above, resize keeps the marks of earlier runs on the same records. Analyse
    // empties FSent, because new records have not been sent by anyone.
    FSent.resize(size_t(count), false);
    FErrorLine = 0;
    const int skipRows = std::max(0, FConfig->SkipRows());
    auto makeErrorFile = [&] {
        if (FErrorFile)
            return;
        FErrorFile = std::make_unique<TOutputFileHandler>(inputPath, stamp, QStringLiteral("err"));
        if (skipRows > 0 && FErrorFile->IsOpen()) {
            const QString skipped = FInputFile->GetSkippedLines(skipRows);
            for (const QString &l : skipped.split(QStringLiteral("\r\n")))
                FErrorFile->WriteLine(l);
        }
        FPanels[9]->SetFileHandler(FErrorFile.get());
        FErrorLine = skipRows + 1;
    };

    if (count > 0) {
        // Written before the first bundle, so a run that is aborted or refused is in the admin log
        // too.
        ModelSession().AddAdminLog(FCampaign, FCampaign->OrgName(), false, FCampaign->GetLogName(),
                                   FCampaign->GetLogGuiDescription(), QStringLiteral("modify"),
                                   QStringLiteral("File import"), FCampaign->GetLogClassName());
        FPanels[1]->SetValue(QString::asprintf("%d of %d", 0, count));
        FPanels[2]->SetValue(QString::asprintf("%d (%d %% of imported records)", 0, 0));
        FPanels[8]->SetValue(QStringLiteral("sending file to database"));
        FPanels[9]->Clear();
        // The speed and time left of the run before are not this run's.
        FPanels[6]->Clear();
        FPanels[7]->Clear();
        SetRunning(true);
        btnAbort->setFocus();
        // The loop sets the bar to the index, which starts at 0, so count - 1 fills it. A single
        // record gives the range 0 to 0, which Qt shows as a busy bar.
        pbImport->setRange(0, std::max(0, count - 1));
        pbImport->setValue(0);
        pbImport->show();
        for (int i = 0; i < 6; ++i)
            lbl[i]->setEnabled(false);
        SetStep(1);
        // SetStep(1) has just enabled the first step again, but opening another file now would
        // replace the records being sent.
        lbl[0]->setEnabled(false);
        UpdateStepControls();
        for (TValueLabelPanel *p : FCounterPanels)
            p->SetValue(QStringLiteral("0"));
        // Null stands for closing by phone number, which is what the -1 stored by FillCloseBy
        // leads to.
        const TKeyIndex *closeKey = nullptr;
        if (!adding) {
            const int index = cbCloseBy->currentData().toInt();
            if (index >= 0 && index < FConfig->Mappings().Count())
                closeKey = FConfig->Mappings().GetItem(index);
        }
        QStringList seenValues;
        const bool allowDuplicates = chAllowDuplicates->isChecked();
        // The records go in bundles: at the first record of a bundle the next records to process are
        // collected and sent together; the loop then reports each record of it. Records sent are reported,
        // so an abort or a refusal ends the run after the bundle under way.
        std::vector<signed char> verdict(size_t(count), -1); // -1 not reached, 0 left out, 1 reported, 2 sent
        // Index after the last record of the current bundle; the loop sends a new one when it gets
        // there.
        int bundleEnd = 0;
        int refusedAt = -1; // the record whose 28 ends the run after its bundle
        // A bundle is sent while the window waits: one that took longer than BundleTargetMs makes the next
        // ones smaller, so that an abort or a repaint waits for no more than about that; quick ones let
        // them grow again up to the full size. The first bundle is the first record alone, so that the
        // progress shows from the first record however slow the server is; the next ones double.
        int bundleSize = 1;
        // Gathers up to bundleSize records to send, passing over those that are not. With size 2
        // and records good, faulty, good, good it sends 0 and 2 and sets bundleEnd to 3; record 1
        // is reported in its place with the result from the analysis.
        auto sendBundle = [&](int From) {
            QElapsedTimer bundleClock;
            bundleClock.start();
            QList<int> indexes;
            int j = From;
            for (; j < count && indexes.size() < bundleSize; ++j) {
                TCampaignImportRecord &r = *FRecords->GetItem(j);
                const int before = r.Result();
                // Results 15, 17 and 18 are the ones counted as duplicate phone numbers, so
                // allowing duplicates sends those records as well. Other faults stay unsent.
                const bool process = before == irLineOk || (adding && allowDuplicates &&
                                                            (before == 15 || before == 17 || before == 18));
                // Sent by an earlier run and not to be sent again: not part of this run.
                if (!process && FSent[size_t(j)]) {
                    verdict[size_t(j)] = 0;
                    continue;
                }
                FSent[size_t(j)] = process;
                verdict[size_t(j)] = process ? 2 : 1;
                if (!process)
                    continue;
                if (!adding) {
                    // Closing by phone number gives an empty value here, and an empty value is
                    // never treated as a repeat. Of records sharing a key value only the first is
                    // sent; the later ones get their result on the spot and are still reported.
                    const QString value = closeKey ? r.GetKeyValue(closeKey->DBName()) : QString();
                    if (!value.isEmpty() && seenValues.contains(value)) {
                        FRecords->SetRecordResult(j, irDuplicateValue);
                        continue;
                    }
                    if (!value.isEmpty())
                        seenValues << value;
                }
                indexes << j;
            }
            QString message;
            const int resolved = indexes.isEmpty() ? 0
                                 : adding          ? FRecords->SendRecords(indexes, message)
                                                   : FRecords->CloseRecords(indexes, closeKey,
                                                                            chExceptReestablish->isChecked(), message);
            // A stretch without anything to send says nothing about the server's speed, so the
            // size then stays as it is.
            if (!indexes.isEmpty())
                bundleSize = NextBundleSize(bundleSize, int(indexes.size()), bundleClock.elapsed());
            bundleEnd = j;
            // With indexes 0, 2 and 3 and two of them resolved, bundleEnd becomes 3 and record 3
            // counts as not reached. The index resolved - 1 requires SendRecords and CloseRecords
            // to resolve at least one record of a list that is not empty.
            if (resolved < indexes.size()) {
                // Not sent: as if never reached.
                bundleEnd = indexes.at(resolved - 1) + 1;
                for (int k = bundleEnd; k < j; ++k)
                    verdict[size_t(k)] = -1;
            }
            // Only noted here, with its message and text. The loop first reports the records of
            // this bundle and stops when it would need the next one.
            for (int k = 0; k < resolved; ++k)
                if (FRecords->GetItem(indexes.at(k))->Result() == irServerException) {
                    refusedAt = indexes.at(k);
                    errorMessage = message;
                    errorRecordText = FRecords->GetItem(refusedAt)->GetKeyValueText();
                    break;
                }
        };

        // The progress shown is painted at a bounded rate: the line under way at the start of every bundle,
        // the counts, speed and time left after its last record, and both at least every ProgressShowMs in
        // between and at the last line; the records in between are counted all the same. (Set after every
        // record, each panel's text is measured and painted again, costing the run more than its calls.)
        QElapsedTimer progressShown;
        progressShown.start();
        bool countsShown = true; // no record reported since the counts were last shown
        double rate = 0;         // records per second at the last record reported; 0 while no time has passed
        int rateAt = 0;          // that record's index
        auto showCounts = [&] {
            if (countsShown)
                return;
            countsShown = true;
            if (rate > 0) {
                FPanels[6]->SetValue(QString::number(qint64(rate)));
                // Remaining records divided by the speed: with 100 records, index 49 just reported
                // and 10 per second, (100 - 49 - 1) / 10 gives 5 seconds.
                FPanels[7]->SetValue(ImportTimeLeftText(int(std::lround((count - rateAt - 1) / rate))));
            }
            for (int row = 0; row < 4; ++row)
                if (const int code = CounterCode(row); code >= 0)
                    FCounterPanels[size_t(row)]->SetValue(QString::number(counters[size_t(code)]));
            FPanels[1]->SetValue(QString::asprintf("%d of %d", processed, count));
            // Guards against dividing by zero before the first record. One failure in four gives
            // 25 %, and exactly half is not yet shown in red.
            const double share = processed > 0 ? 100.0 * failedCount / processed : 0.0;
            FPanels[2]->SetValue(QString::asprintf("%d (%1.0f%% of imported records)", failedCount, share));
            FPanels[2]->SetValueColour(share > 50.0 ? QColor(Qt::red) : QColor());
            FitWidth();
        };
        for (int i = 0; i < count; ++i) {
            const bool bundleStart = i >= bundleEnd;
            if (bundleStart || i == count - 1 || progressShown.elapsed() >= ProgressShowMs) {
                pbImport->setValue(i);
                FPanels[8]->SetValue(QString::asprintf("sending line %d of %d to the database", i + 1, count));
                progressShown.restart();
            }
            // A click on Abort gets in here, just before the flag is tested at the start of a
            // bundle.
            QCoreApplication::processEvents();
            if (OnProgress)
                OnProgress(i);
            if (bundleStart) {
                // Tested before the abort, so a run that was both refused and cancelled ends with
                // the error message. In both cases i is the first record that was not sent.
                if (refusedAt >= 0) {
                    failed = true;
                    stoppedAt = i;
                    break;
                }
                if (!FRunning) {
                    aborted = true;
                    stoppedAt = i;
                    break;
                }
                sendBundle(i);
            }
            // After the last record of a bundle (or the file), or when due: the counts shown.
            const auto showWhenDue = [&] {
                if (i == bundleEnd - 1 || i == count - 1 || progressShown.elapsed() >= ProgressShowMs) {
                    showCounts();
                    progressShown.restart();
                }
            };
            TCampaignImportRecord &record = *FRecords->GetItem(i);
            // Left out by this run, so it counts neither as processed nor as failed.
            if (verdict[size_t(i)] == 0) {
                showWhenDue();
                continue;
            }
            const QString keyValue = !adding && closeKey ? record.GetKeyValue(closeKey->DBName()) : QString();
            const int result = record.Result();
            ++processed;
            countsShown = false;
            if (const qint64 ms = elapsed.elapsed(); ms > 0) {
                // Average since the start of the run, taken over all records passed: 200 records
                // in 4000 ms give 50 per second. Before the first millisecond the rate stays 0 and
                // no speed is shown.
                rate = (i + 1) / (ms / 1000.0);
                rateAt = i;
            }
            if (result != irImported) {
                ++failedCount;
                // When adding, each failed line goes to the error file. When closing, only results
                // 1, 26 and a missing key value do; the others appear in the log alone, with "-"
                // as their error file line.
                const bool toFile = adding || result == 1 || result == 26 || result == irNoCloseKeyValue;
                QString errorLineText = QStringLiteral("-");
                if (toFile) {
                    makeErrorFile();
                    // Read before WriteErrorLine, which moves the number on to the next line.
                    errorLineText = QString::number(FErrorLine);
                    WriteErrorLine(i);
                }
                details << ImportResultText(result);
                details << DetailLine(1, QStringLiteral("Line no. in source file"), w1,
                                      QString::number(record.LineNumber() + 1));
                details << DetailLine(1, QStringLiteral("Line no. in error file"), w1, errorLineText);
                details << DetailLine(1, QStringLiteral("Line in source file"), w1, record.Line());
                details << QStringLiteral("\tParameters to DB");
                if (!adding) {
                    // Without a key the group has the longer label "Phone numbers", so its column
                    // grows from 9 to 13.
                    const int w = closeKey ? w3 : std::max(w3, int(qstrlen("Phone numbers")));
                    details << DetailLine(2, QStringLiteral("Key"), w, cbCloseBy->currentText());
                    if (closeKey)
                        details << DetailLine(2, QStringLiteral("Value"), w, keyValue);
                    else
                        details << DetailLine(2, QStringLiteral("Phone numbers"), w,
                                              QStringList{record.GetPhone(1), record.GetPhone(2), record.GetPhone(3)}
                                                  .join(u','));
                    details << DetailLine(2, chExceptReestablish->text(), w,
                                          chExceptReestablish->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
                } else {
                    details << DetailLine(
                        2, QStringLiteral("Phone numbers"), w2,
                        QStringList{record.GetPhone(1), record.GetPhone(2), record.GetPhone(3)}.join(u','));
                    details << DetailLine(2, QStringLiteral("Key/value list"), w2,
                                          record.GetKeyValueList(storeTime, startTime));
                    details << DetailLine(2, QStringLiteral("Prio"), w2, record.GetPrioText());
                    const TTask *errand = record.GetErrand();
                    details << DetailLine(2, QStringLiteral("Task type"), w2, errand ? errand->DBName() : QString());
                    const TValueSetValue *status = record.GetStatus();
                    // A record without a status of its own is logged with the default of the
                    // configuration.
                    details << DetailLine(2, QStringLiteral("Status"), w2,
                                          status ? status->DBName() : FConfig->DefaultStatus());
                }
            }
            // The three kinds of duplicate phone number share counter 15, the one CounterCode
            // gives to the third row when adding. The lines never reached are folded together in
            // the same way below.
            const int counted = result == 17 || result == 18 ? 15 : result;
            if (counted >= 0 && counted < ImportResultCount)
                ++counters[size_t(counted)];
            showWhenDue();
        }
        // An abort or a refusal ends the loop with records reported since the counts were last shown.
        showCounts();
        // A refusal in the last bundle is not seen inside the loop, because no further bundle
        // starts; without this the run would be reported as finished.
        if (refusedAt >= 0 && !failed) {
            failed = true;
            stoppedAt = std::min(count, bundleEnd);
        }
        // The lines not processed go to the error file, so that it can be imported again.
        if (failed || aborted) {
            makeErrorFile();
            // The refused record lies before stoppedAt, so the loop below would miss it. It may
            // already have been written when it was reported, hence the check.
            if (refusedAt >= 0 && !FInErrorFile[size_t(refusedAt)])
                WriteErrorLine(refusedAt);
            for (int i = stoppedAt; i < count; ++i) {
                if (!FInErrorFile[size_t(i)])
                    WriteErrorLine(i);
                // The lines never reached are in the log's counts with the result they have.
                const int result = FRecords->GetItem(i)->Result();
                if (i >= stoppedAt && result >= 0 && result < ImportResultCount)
                    ++unsent[size_t(result == 17 || result == 18 ? 15 : result)];
                QCoreApplication::processEvents();
            }
        }
    }
    if (FErrorFile) {
        log(QStringLiteral("Error file name      : %1").arg(FErrorFile->DBName()));
        FErrorFile->CloseFile();
        // The records stored and the lines never sent are no errors: each count stands on a line of its
        // own, the stored ones under the counter's caption of the run's mode; the failures are listed under
        // the errors' heading.
        if (const int stored = counters[size_t(irImported)] + unsent[size_t(irImported)]; stored > 0)
            log(QStringLiteral("%1: %2").arg(FCounterPanels[0]->Caption()).arg(stored));
        if (const int notSent = counters[size_t(irLineOk)] + unsent[size_t(irLineOk)]; notSent > 0)
            log(QStringLiteral("%1: %2").arg(ImportResultText(irLineOk)).arg(notSent));
        QStringList errors;
        for (int c = 0; c < ImportResultCount; ++c)
            if (const int n = counters[size_t(c)] + unsent[size_t(c)]; n > 0 && c != irImported && c != irLineOk)
                errors << QStringLiteral("\t%1: %2").arg(ImportResultText(c)).arg(n);
        if (!errors.isEmpty()) {
            log(QStringLiteral("Errors in file       :"));
            for (const QString &line : errors)
                log(line);
        }
    }
    const double seconds = elapsed.elapsed() / 1000.0;
    const QString at = QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
    if (aborted) {
        FPanels[8]->SetValue(QStringLiteral("import cancelled after %1 seconds at %2").arg(SecondsText(seconds), at));
    } else if (failed) {
        // All values go into a single arg call, so a percent sign with a digit in the error
        // message is not taken for a placeholder. The message box below does the same.
        FPanels[8]->SetValue(
            QStringLiteral("error '%1' occurred after %2 seconds at %3").arg(errorMessage, SecondsText(seconds), at));
        ShowInfo(QStringLiteral("An error occurred while trying to send this record to the database:\r\n%1\r\n\r\n"
                                "Error message: %2\r\nThe import process has been terminated.\r\nIf the problem "
                                "persists, please contact support.")
                     .arg(errorRecordText, errorMessage));
    } else {
        FPanels[7]->SetValue(QStringLiteral("0"));
        FPanels[8]->SetValue(QStringLiteral("import finished after %1 seconds at %2").arg(SecondsText(seconds), at));
    }
    // The status is this run's outcome, as logged: what an earlier run sent is not this run's.
    const QString outcome = FPanels[8]->Value();
    log(QString());
    log(outcome);
    if (!details.isEmpty()) {
        // Each prepend goes to the front, so the log gets a blank line, the heading, another blank
        // line and then the details.
        details.prepend(QString());
        details.prepend(QStringLiteral("Error details: "));
        details.prepend(QString());
        btnClose->setEnabled(false);
        // The records are dealt with by now, so there is nothing left for Abort to stop.
        btnAbort->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        pbImport->setRange(0, int(details.size()));
        for (int i = 0; i < details.size(); ++i) {
            FPanels[8]->SetValue(QString::asprintf("Saving log file, line %d of %d...", i + 1, int(details.size())));
            pbImport->setValue(i);
            log(details.at(i));
        }
        QApplication::restoreOverrideCursor();
        btnClose->setEnabled(true);
        FPanels[8]->SetValue(outcome);
    }
    log(QStringLiteral("------IMPORT LOG END------"));
    if (FLogFile)
        FLogFile->CloseFile();
    // Counts a cancelled or refused run too, so the next attempt to add the same file brings up
    // the question in Start.
    if (FInputFile)
        FInputFile->SetImportCount(FInputFile->ImportCount() + 1);
    // Makes sure that the copy fills the member exactly; a change to the size of only one array
    // stops the build.
    static_assert(sizeof(FRunCounters) == sizeof(counters));
    std::copy(counters.begin(), counters.end(), FRunCounters.begin());
    // The counters, this flag and the mode have to be set before ModeChanged is called below,
    // because it shows the counter rows from them.
    FHasRun = count > 0;
    FRunAdding = adding;
    btnAbort->hide();
    pbImport->hide();
    FPanels[9]->SetPopupMenu(pmErrorFile);
    lbl[0]->setEnabled(true);
    EnableAfterAnalysis();
    ModeChanged();
    // After a run without failures the next step is another file; otherwise the focus goes to the
    // settings.
    if (failedCount == 0 && !aborted && !failed)
        btnOpenFile->setFocus();
    else
        btnFileFormat->setFocus();
    FitWidth();
    SetRunning(false);
    btnAbort->hide();
    // If the source was saved during the run, a later tick reads it again, and that also empties
    // the counters.
    if (FInputFile)
        tmrCheckFileDate->start();
}

// Makes the error file of the last run the new input and analyses it; the user still has to start
// the import.
void TCampaignImportForm::ImportErrorFile()
{
    if (!FErrorFile || !QFileInfo::exists(FErrorFile->DBName()))
        return;
    // Copied first, because SetInputFile destroys FErrorFile when the path differs from the
    // current one.
    const QString path = FErrorFile->DBName();
    SetInputFile(path);
    Analyse();
}

// Serves the input, error and log file panels through the handler each was given. If the file has
// gone or cannot be opened, the panel is refreshed to match.
void TCampaignImportForm::OpenPanelFile(TValueLabelPanel *Panel)
{
    if (!Panel || !Panel->FileHandler())
        return;
    const QString path = Panel->FileHandler()->DBName();
    if (!QFileInfo::exists(path)) {
        ShowInfo(QStringLiteral("The file '%1' does not exist").arg(path));
        Panel->Refresh();
        return;
    }
    if (!OpenDocument(path))
        Panel->Refresh();
}

// The Close button and the Esc key end up here. Closing during a run would leave RunImport working
// behind a hidden window.
void TCampaignImportForm::reject()
{
    if (FRunning)
        return;
    TStandardForm::reject();
}

// Closing by the title bar arrives as an event, which has to be ignored explicitly to keep the
// window open during a run.
void TCampaignImportForm::closeEvent(QCloseEvent *Event)
{
    if (FRunning) {
        Event->ignore();
        return;
    }
    TStandardForm::closeEvent(Event);
}
