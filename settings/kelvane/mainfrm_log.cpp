// The Log settings page of the main window.
#include "mainfrm.h"

#include "folderlists.h"

#include "base/datetime.h"
#include "base/gui/messagedialogs.h"
#include "settings/connections.h"
#include "shell/kit/spinedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// The clock lives in a function-local static, built on first call, so SetClock may run before any
// page exists. It is one object for the whole program, shared by every window.
std::function<QDateTime()> &ClockFunction()
{
    static std::function<QDateTime()> clock;
    return clock;
}

// An empty function counts as false and selects the system time. Both the end time offered by
// BuildLogPage and the limit in LogItemsToSave come through here, so a replaced clock moves them
// together.
QDateTime PageNow()
{
    return ClockFunction() ? ClockFunction()() : DateTimeToQDateTime(Now());
}

// The stored end time of sensitive logging: "yyyy-mm-dd hh:nn:ss", or the date alone at midnight.
QDateTime ParseEndTime(const QString &text)
{
    const QString t = text.trimmed();
    // The formats are tried from the longest to the shortest. Text that fits none of them leaves
    // dt invalid, and that invalid value is what the caller gets.
    QDateTime dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    return dt;
}

// The items that loading and StoredLogItems go through. A new item also needs an entry in
// ShownLogItems, a step in ShowStoredLogValues and a branch in WriteLogSettings, or it is read
// without being shown or saved.
const QStringList &LogItemNames()
{
    static const QStringList names = {RQRegValLogSize, RQRegValNoOfLogFiles, RQRegValLogLevel,
                                      RQRegValLogFilePath, RQRegValLogSensitive};
    return names;
}

// The counterpart of ParseEndTime: what is written here reads back as the same second. An end at
// 00:00:00 is written as the date alone, an end at 14:30:00 as the date followed by " 14:30:00".
QString FormatEndTime(const QDateTime &dt)
{
    if (dt.time() == QTime(0, 0))
        return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A link to a folder counts as a folder, since QFileInfo follows it. A plain file of that name
// does not.
bool IsFolder(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

// Passing an empty function brings the system time back. The end time first offered on the page is
// computed once in BuildLogPage, so a clock set later affects only the limit applied when saving.
void TMainFrm::SetClock(std::function<QDateTime()> clock)
{
    ClockFunction() = std::move(clock);
}

// Creates the widgets first, then the layout, and connects the signals last, so that the starting
// values set here reach no handler and do not mark the settings as changed.
void TMainFrm::BuildLogPage()
{
    tsLogging = new QWidget;
    tsLogging->setObjectName(QStringLiteral("tsLogging"));
    pcMain->addTab(tsLogging, tr("Log settings"));

    lblMaximumLogFileSize = new QLabel(tr("Maximum log file size (kB):"), tsLogging);
    sedLogSize = new TSpinEdit(tsLogging);
    sedLogSize->setObjectName(QStringLiteral("sedLogSize"));
    lblNoOfLogFiles = new QLabel(tr("Number of log files:"), tsLogging);
    sedNoOfLogFiles = new TSpinEdit(tsLogging);
    sedNoOfLogFiles->setObjectName(QStringLiteral("sedNoOfLogFiles"));
    for (TSpinEdit *spin : {sedLogSize, sedNoOfLogFiles}) {
        spin->SetMinValue(0);
        // The largest 32-bit signed number, as WriteLogSettings turns the text of these values
        // back with toInt.
        spin->SetMaxValue(2147483647);
        spin->setFixedWidth(110);
    }
    lblMaximumLogFileSize->setBuddy(sedLogSize);
    lblNoOfLogFiles->setBuddy(sedNoOfLogFiles);
    lblLogLevel = new QLabel(tr("Log level:"), tsLogging);
    cbLogLevel = new QComboBox(tsLogging);
    cbLogLevel->setObjectName(QStringLiteral("cbLogLevel"));
    cbLogLevel->addItems(RQLogLevels());
    // Filling an empty combo box selects its first entry. Clearing that selection keeps the page
    // from showing a level that was not read from the store.
    cbLogLevel->setCurrentIndex(-1);
    lblLogLevel->setBuddy(cbLogLevel);
    lblLogSensitiveData = new QLabel(tr("Log sensitive data:"), tsLogging);
    cbLogSensitiveData = new QCheckBox(tr("Turned off"), tsLogging);
    cbLogSensitiveData->setObjectName(QStringLiteral("cbLogSensitiveData"));
    dtpUntilDate = new QDateEdit(tsLogging);
    dtpUntilDate->setObjectName(QStringLiteral("dtpUntilDate"));
    dtpUntilDate->setCalendarPopup(true);
    dtpUntilDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtpUntilTime = new QTimeEdit(tsLogging);
    dtpUntilTime->setObjectName(QStringLiteral("dtpUntilTime"));
    dtpUntilTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    // Date and time are taken from one moment, so that an hour past 23:30 gives 00:30 together
    // with the next day's date.
    const QDateTime inAnHour = PageNow().addSecs(3600);
    dtpUntilDate->setDate(inAnHour.date());
    dtpUntilTime->setTime(inAnHour.time());
    // Both editors stay disabled until the check box is on; cbLogSensitiveDataClick and
    // ShowStoredLogValues switch them.
    dtpUntilDate->setEnabled(false);
    dtpUntilTime->setEnabled(false);
    lblLogFileDirectory = new QLabel(tr("Log file folder:"), tsLogging);
    edtLogFilePath = new QLineEdit(tsLogging);
    edtLogFilePath->setObjectName(QStringLiteral("edtLogFilePath"));
    lblLogFileDirectory->setBuddy(edtLogFilePath);
    btnCreateFolder = new QPushButton(tr("Create folder"), tsLogging);
    btnCreateFolder->setObjectName(QStringLiteral("btnCreateFolder"));
    dcbLogFilePath = new TDriveComboBox(tsLogging);
    dcbLogFilePath->setObjectName(QStringLiteral("dcbLogFilePath"));
    dlbLogFilePath = new TDirectoryListBox(tsLogging);
    dlbLogFilePath->setObjectName(QStringLiteral("dlbLogFilePath"));
    chbVariables = new QCheckBox(tr("Use variables"), tsLogging);
    chbVariables->setObjectName(QStringLiteral("chbVariables"));
    cbVariables = new QComboBox(tsLogging);
    cbVariables->setObjectName(QStringLiteral("cbVariables"));
    cbVariables->setVisible(false);

    // The variables whose values are existing folders, in the order of the environment.
    const QStringList environment = QProcessEnvironment::systemEnvironment().toStringList();
    for (const QString &entry : environment) {
        // The search starts at the second character, so an entry that itself begins with '=' still
        // gets a name. "DATA=/srv/data" gives 4, the name "DATA" and the value "/srv/data"; an
        // entry without a separator gives -1 and is skipped.
        const int eq = entry.indexOf(QLatin1Char('='), 1);
        if (eq <= 0)
            continue;
        const QString name = entry.left(eq);
        const QString value = entry.mid(eq + 1);
        // The folder is tested on the value that qEnvironmentVariable returns for the name,
        // because ExpandLogFilePath and the pickers read the variable in that same way later.
        if (TRQRegistry::ValidFileName(value) &&
            IsFolder(qEnvironmentVariable(name.toLocal8Bit().constData())) &&
            !FOfferedVariables.contains(name)) {
            // FOfferedVariables and cbVariables grow in step: an index in one is used as the index
            // in the other throughout this page. Sorting or filtering just one of them would pick
            // the wrong variable.
            FOfferedVariables.append(name);
            cbVariables->addItem(name);
        }
    }
    cbVariables->setCurrentIndex(-1);

    auto *grid = new QGridLayout;
    grid->addWidget(lblMaximumLogFileSize, 0, 0);
    grid->addWidget(sedLogSize, 0, 1, Qt::AlignLeft);
    grid->addWidget(lblNoOfLogFiles, 1, 0);
    grid->addWidget(sedNoOfLogFiles, 1, 1, Qt::AlignLeft);
    grid->addWidget(lblLogLevel, 2, 0);
    grid->addWidget(cbLogLevel, 2, 1, Qt::AlignLeft);
    auto *sensitive = new QHBoxLayout;
    sensitive->addWidget(cbLogSensitiveData);
    sensitive->addWidget(dtpUntilDate);
    sensitive->addWidget(dtpUntilTime);
    sensitive->addStretch(1);
    grid->addWidget(lblLogSensitiveData, 3, 0);
    grid->addLayout(sensitive, 3, 1);
    grid->setColumnStretch(1, 1);
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(edtLogFilePath, 1);
    folderRow->addWidget(btnCreateFolder);
    auto *variables = new QHBoxLayout;
    variables->addWidget(chbVariables);
    variables->addWidget(cbVariables, 1);
    variables->addStretch(1);
    auto *layout = new QVBoxLayout(tsLogging);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addWidget(lblLogFileDirectory);
    layout->addLayout(folderRow);
    layout->addLayout(variables);
    layout->addWidget(dcbLogFilePath);
    layout->addWidget(dlbLogFilePath, 1);

    // Loading fills the same widgets and raises the same signals as the user does; FLoadingLog
    // tells the two apart.
    auto markChanged = [this] {
        if (!FLoadingLog)
            SetTouched(true);
    };
    // A number taken marks the settings changed; one being typed, or refused, does not.
    connect(sedLogSize, &TSpinEdit::OnValueTaken, this, markChanged);
    connect(sedNoOfLogFiles, &TSpinEdit::OnValueTaken, this, markChanged);
    connect(cbLogLevel, &QComboBox::currentIndexChanged, this, markChanged);
    connect(dtpUntilDate, &QDateEdit::dateChanged, this, markChanged);
    connect(dtpUntilTime, &QTimeEdit::timeChanged, this, markChanged);
    // The check boxes are connected by clicked and the variable list by activated, which only the
    // user raises. Code that calls setChecked or setCurrentIndex must therefore update the
    // dependent widgets itself or call the handler.
    connect(cbLogSensitiveData, &QCheckBox::clicked, this, &TMainFrm::cbLogSensitiveDataClick);
    // This signal also comes when the program sets the text, so each change made through
    // SetLogFolderEdit runs edtLogFilePathChange.
    connect(edtLogFilePath, &QLineEdit::textChanged, this, &TMainFrm::edtLogFilePathChange);
    connect(edtLogFilePath, &QLineEdit::editingFinished, this, &TMainFrm::edtLogFilePathExit);
    connect(btnCreateFolder, &QPushButton::clicked, this, &TMainFrm::btnCreateFolderClick);
    connect(dcbLogFilePath, &TDriveComboBox::DriveChanged, this, &TMainFrm::dcbLogFilePathChange);
    connect(dlbLogFilePath, &TDirectoryListBox::DirectoryChanged, this, &TMainFrm::dlbLogFilePathChange);
    connect(chbVariables, &QCheckBox::clicked, this, &TMainFrm::chbVariablesClick);
    connect(cbVariables, &QComboBox::activated, this, &TMainFrm::cbVariablesChange);
}

int TMainFrm::VariableIndex(const QString &name) const
{
    // Variable names are case-sensitive here, as the settings store and the client programs read them:
    // %appdata% is not %APPDATA%.
    for (int i = 0; i < FOfferedVariables.size(); ++i)
        if (FOfferedVariables.at(i) == name)
            return i;
    // ExpandLogFilePath takes -1 to mean that the text is an ordinary path, and in cbVariables it
    // means no selection.
    return -1;
}

// Setting an equal text would still move the cursor and drop the undo history of the edit, so it
// is left out.
void TMainFrm::SetLogFolderEdit(const QString &text)
{
    if (edtLogFilePath->text() != text)
        edtLogFilePath->setText(text);
}

// Only the widgets of the items in Names are touched, so a part of the page can be shown again
// while the rest keeps what the user entered. The level is matched without regard to case; a
// stored level that the list lacks leaves the box empty.
void TMainFrm::ShowStoredLogValues(const QStringList &Names)
{
    // The former flag is put back at the end instead of false, because LoadLogSettings calls this
    // while it is itself loading and has more to do afterwards.
    const bool loading = FLoadingLog;
    FLoadingLog = true;
    TRQRegistry &reg = *RQRegistry;
    // 1. Level.
    if (Names.contains(RQRegValLogLevel))
        cbLogLevel->setCurrentIndex(cbLogLevel->findText(reg.LogLevel(), Qt::MatchFixedString));
    // 2. Sensitive logging.
    if (Names.contains(RQRegValLogSensitive)) {
        if (reg.LogSensitive()) {
            // If the end time cannot be read, date and time are invalid; the editors ignore
            // invalid values and keep what they showed.
            const QDateTime end = ParseEndTime(reg.LogSensitiveEndTime());
            dtpUntilDate->setDate(end.date());
            dtpUntilTime->setTime(end.time());
            cbLogSensitiveData->setChecked(true);
        } else {
            cbLogSensitiveData->setChecked(false);
        }
        // setChecked does not raise clicked, so the caption and the two editors are brought in
        // line here, as cbLogSensitiveDataClick does for the user.
        cbLogSensitiveData->setText(cbLogSensitiveData->isChecked()
                                        ? tr("Turned on") + QStringLiteral(" ") + tr("until")
                                        : tr("Turned off"));
        dtpUntilDate->setEnabled(cbLogSensitiveData->isChecked());
        dtpUntilTime->setEnabled(cbLogSensitiveData->isChecked());
    }
    // 3. Sizes.
    if (Names.contains(RQRegValLogSize))
        sedLogSize->SetValue(reg.LogSize());
    if (Names.contains(RQRegValNoOfLogFiles))
        sedNoOfLogFiles->SetValue(reg.NoOfLogFiles());
    // 4. Folder, the pickers following it.
    if (Names.contains(RQRegValLogFilePath)) {
        if (reg.UseEnvVariable()) {
            chbVariables->setChecked(true);
            cbVariables->setVisible(true);
            // A variable that is not offered gives -1. The call of edtLogFilePathChange below then
            // unticks the box and hides the list, while the edit keeps the text with the variable.
            cbVariables->setCurrentIndex(VariableIndex(reg.LogFilePathVariable()));
            SetLogFolderEdit(QStringLiteral("%") + reg.LogFilePathVariable() + QStringLiteral("%") +
                             reg.LogFilePathTail());
        } else {
            chbVariables->setChecked(false);
            cbVariables->setVisible(false);
            cbVariables->setCurrentIndex(-1);
            SetLogFolderEdit(reg.LogFilePath());
        }
        // Called directly, because an unchanged text raises no signal and the Create folder button
        // depends on the disk as well as on the text.
        edtLogFilePathChange();
        FollowLogFolder();
    }
    FLoadingLog = loading;
}

// The drive is taken from the directory list after it has moved, not from the edit. When the shown
// folder does not exist, both pickers thus stay together at the list's present folder. Call it
// with FLoadingLog set, as both callers do.
void TMainFrm::FollowLogFolder()
{
    const QString shown = ExpandLogFilePath();
    if (IsFolder(shown))
        dlbLogFilePath->SetDirectory(shown);
    dcbLogFilePath->SetDriveOf(dlbLogFilePath->Directory());
}

// Shows the stored values, settles the case of a missing folder, and only then takes the two
// snapshots that LogItemsToSave works from. The flag stays set throughout, so loading alone does
// not mark the settings as changed.
bool TMainFrm::LoadLogSettings()
{
    FLoadingLog = true;
    TRQRegistry &reg = *RQRegistry;
    // 1.-4. Level, sensitive logging, sizes, folder.
    ShowStoredLogValues(LogItemNames());
    // 5. A folder that is not there.
    const QString folder = ExpandLogFilePath();
    if (!IsFolder(folder)) {
        if (AskOkCancelFmt(tr("The folder %1 does not exist. Do you want to create it?"), folder)) {
            btnCreateFolderClick();
            reg.SetLogFilePath(edtLogFilePath->text());
        } else {
            // The default folder of this system is stored instead, and shown.
            reg.SetLogFilePath(QString());
            // Read after the empty path is stored, since that is when the store answers with its
            // default. Read earlier, it would give back the folder that is missing.
            const QString fallback = reg.LogFilePath();
            reg.SetLogFilePath(fallback);
            SetLogFolderEdit(reg.LogFilePath());
        }
    }
    edtLogFilePathChange();
    // 6. The pickers follow the folder; their own handlers stay quiet meanwhile.
    FollowLogFolder();
    FLoadingLog = false;
    // Taken last, as the folder question above may have written to the store and changed the edit.
    // FStoredLog holds what the store has, FShownLog how the widgets present it; the two can
    // differ, for instance for a level that the list does not know.
    FStoredLog = StoredLogItems();
    FShownLog = ShownLogItems();
    return true;
}

// Returns the real path for the text in the edit, and also sets the variable check box and list to
// match it when the text starts with '%'. With DATA set to "/srv/data", "%DATA%/logs" has its last
// '%' at 5, gives the name "DATA" and the tail "/logs", and returns "/srv/data/logs".
QString TMainFrm::ExpandLogFilePath()
{
    const QString text = edtLogFilePath->text();
    // Here the variable widgets are left as they are. That lets chbVariablesClick show the list
    // with nothing chosen while the edit still holds a plain path.
    if (!text.startsWith(QLatin1Char('%')))
        return text;
    const int last = text.lastIndexOf(QLatin1Char('%'));
    // A lone '%' is found at 0 and gives no name. A further '%' in the tail makes the name too
    // long to match, so such text is taken literally.
    const QString name = last > 0 ? text.mid(1, last - 1) : QString();
    const int index = name.isEmpty() ? -1 : VariableIndex(name);
    const QSignalBlocker variablesBlocker(cbVariables);
    const QSignalBlocker checkBlocker(chbVariables);
    if (index < 0) {
        cbVariables->setCurrentIndex(-1);
        chbVariables->setChecked(false);
        cbVariables->setVisible(false);
        return text;
    }
    cbVariables->setCurrentIndex(index);
    chbVariables->setChecked(true);
    cbVariables->setVisible(true);
    edtLogFilePath->setCursorPosition(int(text.size()));
    return qEnvironmentVariable(FOfferedVariables.at(index).toLocal8Bit().constData()) + text.mid(last + 1);
}

void TMainFrm::cbLogSensitiveDataClick()
{
    if (!FLoadingLog)
        SetTouched(true);
    const bool on = cbLogSensitiveData->isChecked();
    cbLogSensitiveData->setText(on ? tr("Turned on") + QStringLiteral(" ") + tr("until") : tr("Turned off"));
    dtpUntilDate->setEnabled(on);
    dtpUntilTime->setEnabled(on);
}

// The button is enabled just for a folder that could be made: a valid name that is not yet a
// folder. The expansion comes first, as the test needs the real path and not the variable's name.
void TMainFrm::edtLogFilePathChange()
{
    const QString folder = ExpandLogFilePath();
    btnCreateFolder->setEnabled(!IsFolder(folder) && TRQRegistry::ValidFileName(folder));
    if (!FLoadingLog)
        SetTouched(true);
}

// Moves the directory list to a typed folder once the user leaves the edit, not at each key. The
// flag keeps dlbLogFilePathChange from writing the list's folder back into the edit.
void TMainFrm::edtLogFilePathExit()
{
    if (IsFolder(edtLogFilePath->text())) {
        const bool loading = FLoadingLog;
        FLoadingLog = true;
        dlbLogFilePath->SetDirectory(edtLogFilePath->text());
        FLoadingLog = loading;
    }
}

// Used by the button, and by LoadLogSettings and CheckLogFolder after the user agreed to create
// the folder. It returns at once if the folder is already there.
void TMainFrm::btnCreateFolderClick()
{
    const QString folder = ExpandLogFilePath();
    if (IsFolder(folder))
        return;
    bool created = false;
    try {
        // The name is tested first, so nothing is created for an invalid one. mkpath also makes
        // the missing parent folders.
        created = TRQRegistry::ValidFileName(folder) && QDir().mkpath(folder);
    } catch (const std::exception &) {
        created = false;
    }
    if (created) {
        // The text does not change here, so no signal would make edtLogFilePathChange work the
        // button's state out again.
        btnCreateFolder->setEnabled(false);
        const bool loading = FLoadingLog;
        FLoadingLog = true;
        dlbLogFilePath->SetDirectory(folder);
        FLoadingLog = loading;
    } else {
        ShowInfoFmt(tr("Failed to create log file path: %1"), folder);
        edtLogFilePath->setFocus();
        edtLogFilePath->selectAll();
    }
}

void TMainFrm::dcbLogFilePathChange()
{
    if (FLoadingLog)
        return;
    // If the drive cannot be opened, both pickers are put back to the root so that they show the
    // same place.
    if (!dlbLogFilePath->SetDrive(dcbLogFilePath->Drive())) {
        ShowInfo(tr("An error occurred with the chosen drive: ") +
                 tr("%1 cannot be opened.").arg(dcbLogFilePath->Drive()));
        dcbLogFilePath->SetDriveOf(QStringLiteral("/"));
        dlbLogFilePath->SetDrive(QStringLiteral("/"));
    }
}

// Carries a folder chosen in the list into the edit, keeping the variable form while the folder
// lies under the variable's value. With DATA set to "/srv/data", choosing "/srv/data/logs" gives
// "%DATA%/logs"; choosing "/var" unticks the box and gives "/var".
void TMainFrm::dlbLogFilePathChange()
{
    if (FLoadingLog)
        return;
    const QString folder = dlbLogFilePath->Directory();
    if (chbVariables->isChecked()) {
        const int index = cbVariables->currentIndex();
        const QString variable = index >= 0 ? FOfferedVariables.at(index) : QString();
        const QString value =
            variable.isEmpty() ? QString() : qEnvironmentVariable(variable.toLocal8Bit().constData());
        // The test for an empty value is needed because every path starts with an empty string;
        // without it a missing variable would produce "%%" before the path.
        if (!value.isEmpty() && folder.startsWith(value)) {
            // The whole rest of the path is kept.
            SetLogFolderEdit(QStringLiteral("%") + variable + QStringLiteral("%") + folder.mid(value.size()));
        } else {
            chbVariables->setChecked(false);
            // setChecked does not raise clicked, so the handler is called to hide the list, clear
            // its selection and put the plain folder in the edit.
            chbVariablesClick();
        }
    } else {
        SetLogFolderEdit(folder);
    }
}

void TMainFrm::chbVariablesClick()
{
    const bool on = chbVariables->isChecked();
    cbVariables->setVisible(on);
    if (!on)
        cbVariables->setCurrentIndex(-1);
    // Clearing the selection by program does not raise activated, so the edit is updated by this
    // call.
    cbVariablesChange();
}

// Choosing a variable replaces the whole text: a tail typed earlier is dropped, and "%DATA%" alone
// is shown. With no variable chosen, the edit takes the directory list's folder.
void TMainFrm::cbVariablesChange()
{
    const int index = cbVariables->currentIndex();
    if (index < 0) {
        SetLogFolderEdit(dlbLogFilePath->Directory());
        return;
    }
    const QString variable = FOfferedVariables.at(index);
    const bool loading = FLoadingLog;
    FLoadingLog = true;
    dlbLogFilePath->SetDirectory(qEnvironmentVariable(variable.toLocal8Bit().constData()));
    // Put back before the edit changes, so that the new text counts as a change by the user while
    // the move of the list does not.
    FLoadingLog = loading;
    SetLogFolderEdit(QStringLiteral("%") + variable + QStringLiteral("%"));
}

// False means the user has to correct the folder; the edit then has the focus with its text
// selected. An invalid name is refused outright, while for a missing folder the user is asked
// first, and declining refuses too.
bool TMainFrm::CheckLogFolder()
{
    auto refuse = [this] {
        edtLogFilePath->setFocus();
        edtLogFilePath->selectAll();
        return false;
    };
    try {
        const QString folder = ExpandLogFilePath();
        if (!TRQRegistry::ValidFileName(folder)) {
            RunMessageBox(QMessageBox::Question, tr("'%1' is not a valid folder name.").arg(folder),
                          QMessageBox::Ok, QMessageBox::Ok);
            return refuse();
        }
        if (!IsFolder(folder)) {
            if (!AskOkCancelFmt(tr("The folder %1 does not exist. Do you want to create it?"), folder))
                return refuse();
            btnCreateFolderClick();
        }
    } catch (const ERQException &e) {
        ShowInfo(e.Message());
        edtLogFilePathExit();
        return refuse();
    }
    return true;
}

// Reads the raw stored values as text, without the defaults of RQRegistry's getters. A value that
// is missing gets no entry, and if the key cannot be opened the map is empty.
QMap<QString, QString> TMainFrm::StoredLogItems() const
{
    QMap<QString, QString> items;
    TRegistry reg(KEY_READ);
    reg.SetRootKey(RQRegistry->RootKeyRead());
    if (!reg.OpenKeyReadOnly(RQRegKeyLogging))
        return items;
    for (const QString &name : LogItemNames()) {
        QString text;
        qint32 number = 0;
        if (reg.TryReadString(name, text))
            items.insert(name, text);
        else if (reg.TryReadInteger(name, number))
            items.insert(name, QString::number(number));
    }
    return items;
}

// The widgets' state as text under the same names as the stored items. Sensitive logging that is
// off, and a level that is not chosen, are empty strings.
QMap<QString, QString> TMainFrm::ShownLogItems() const
{
    return {{RQRegValLogSize, QString::number(sedLogSize->Value())},
            {RQRegValNoOfLogFiles, QString::number(sedNoOfLogFiles->Value())},
            {RQRegValLogLevel, cbLogLevel->currentIndex() >= 0 ? cbLogLevel->currentText() : QString()},
            {RQRegValLogFilePath, edtLogFilePath->text()},
            {RQRegValLogSensitive, cbLogSensitiveData->isChecked()
                                       ? FormatEndTime(QDateTime(dtpUntilDate->date(), dtpUntilTime->time()))
                                       : QString()}};
}

// Starts from the stored values and replaces just those whose widget differs from the snapshot
// taken at loading. A value that the page cannot show exactly, or that the store lacks, is thus
// left alone until the user changes it.
QMap<QString, QString> TMainFrm::LogItemsToSave() const
{
    QMap<QString, QString> items = FStoredLog;
    const QMap<QString, QString> shown = ShownLogItems();
    for (auto it = shown.begin(); it != shown.end(); ++it)
        if (FShownLog.value(it.key()) != it.value())
            items.insert(it.key(), it.value());
    // Sensitive logging ends at most 24 hours from now.
    if (FShownLog.value(RQRegValLogSensitive) != shown.value(RQRegValLogSensitive)) {
        // Replaces the uncapped end inserted by the loop above. At 10:00, an end two days ahead
        // becomes 10:00 tomorrow; an end that has already passed is saved as empty text, the same
        // as turned off.
        const QDateTime now = PageNow();
        QDateTime end(dtpUntilDate->date(), dtpUntilTime->time());
        end = std::min(end, now.addSecs(24 * 3600));
        items.insert(RQRegValLogSensitive,
                     cbLogSensitiveData->isChecked() && now < end ? FormatEndTime(end) : QString());
    }
    return items;
}

// Writes just the names in changed. A name without a value reaches its setter as 0 or as empty
// text, and a name that is no log item is passed over, so a list that also holds connection items
// may be given.
void TMainFrm::WriteLogSettings(const QStringList &changed, const QMap<QString, QString> &values)
{
    TRQRegistry &reg = *RQRegistry;
    for (const QString &name : changed) {
        const QString value = values.value(name);
        if (name == RQRegValLogSize)
            reg.SetLogSize(value.toInt());
        else if (name == RQRegValNoOfLogFiles)
            reg.SetNoOfLogFiles(value.toInt());
        else if (name == RQRegValLogLevel)
            reg.SetLogLevel(value);
        else if (name == RQRegValLogFilePath)
            reg.SetLogFilePath(value);
        else if (name == RQRegValLogSensitive)
            reg.SetLogSensitiveEndTime(value);
    }
}
