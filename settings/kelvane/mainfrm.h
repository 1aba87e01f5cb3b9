// Kelvane's one window: the connections with their endpoints and per-connection settings, and the log
// settings, edited either machine-wide or for the current user, and written back on Save.
#pragma once

#include "settings/rqregistry.h"

#include <QDateTime>
#include <QMainWindow>
#include <QMap>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimeEdit;
class QWidget;
class TDirectoryListBox;
class TDriveComboBox;
class TFileListBox;
class TRQConnection;
class TRQConnections;
class TRQGridFrame;
class TRQObject;
class TSpinEdit;

// The light red of a connection type list that misses its type.
inline constexpr QRgb MissingProviderColor = qRgb(255, 215, 215);

class TMainFrm : public QMainWindow
{
    Q_OBJECT

public:
    explicit TMainFrm(QWidget *parent = nullptr);
    ~TMainFrm() override;

    // The start ended the program (language reset, or Cancel in the mode dialog): nothing was loaded.
    bool Terminated() const { return FTerminated; }
    // What ends the program; the default asks the application to quit when its loop runs.
    static void SetTerminator(std::function<void()> terminate);

    bool GlobalMode() const { return boolGlobalMode; }
    bool Touched() const { return FTouched; }
    TRQConnections *Connections() const { return RQConnections.get(); }
    TRQRegistry *Registry() const { return RQRegistry.get(); }
    // The connection of the selected grid row; nullptr.
    TRQConnection *SelectedConnection() const;

    bool LoadConnections();
    void ShowConnections();
    void ShowConnectionDetails();
    void UpdateButtons();
    void SetTouched(bool value);
    bool SaveSettings();
    void SelectConnectionRow(int row);
    void SetDefaultToSelected();
    void RemoveSelectedConnection();
    void RemoveSelectedEndpoint();
    void MarkMissingProvider();
    bool CanWriteLastSession(TDNStorage storage);
    void ShowScreenPopFile();
    void Revert();

    // The log page.
    bool LoadLogSettings();
    QString ExpandLogFilePath();
    // The variables offered as log folder heads.
    QStringList OfferedVariables() const { return FOfferedVariables; }
    // The clock of the sensitive-logging end time; an empty function restores the system clock.
    static void SetClock(std::function<QDateTime()> clock);

    // Handlers.
    void btnNewConnectionClick();
    void btnSetDefaultConnectionClick();
    void btnNewConnAddressClick();
    void btnChangeConnAddressClick();
    void TelephonyConnectionChanged();
    void cbTAPIProviderChange();
    void cbTAPIDriverChange();
    void DnStorageChanged();
    void btnCreateFolderClick();
    void edtLogFilePathChange();
    void edtLogFilePathExit();
    void dcbLogFilePathChange();
    void dlbLogFilePathChange();
    void chbVariablesClick();
    void cbVariablesChange();
    void cbLogSensitiveDataClick();
    void mitmAboutClick();

    // Pages and controls.
    QTabWidget *pcMain;
    QWidget *tsConnections;
    QWidget *pnlConnections;
    TRQGridFrame *cggConnections;
    QPushButton *btnSetDefaultConnection;
    QPushButton *btnNewConnection;
    QPushButton *btnRemoveConnection;
    QWidget *pnlConnectionDetails;
    QLabel *lblConnectionDetails;
    QTabWidget *pcConnectionDetails;

    QWidget *tsConnectionEndPoints;
    TRQGridFrame *cggDetails;
    QPushButton *btnNewConnAddress;
    QPushButton *btnRemoveConnAddress;
    QPushButton *btnChangeConnAddress;
    QCheckBox *chUpdateEndpointList;

    QWidget *tsAgent;
    QLabel *lblTallyraAgentLocation;
    QLineEdit *edtLocationName;
    QGroupBox *gbTallyraAgentTAPI;
    QRadioButton *rbServerbasedCTI;
    QRadioButton *rbLightMode;
    QRadioButton *rbClientbasedCTI;
    QGroupBox *gbClientbasedCTI;
    QLabel *lblTAPIProvider;
    QComboBox *cbTAPIProvider;
    QLabel *lblTAPIDriver;
    QComboBox *cbTAPIDriver;
    QLabel *lblTallyraAgentDnStorage;
    QRadioButton *rbLocalMachine;
    QRadioButton *rbCurrentUser;
    QRadioButton *rbNoSave;

    QWidget *tsScreenPop;
    QLabel *lblScreenPop;
    QLineEdit *edtScreenPop;
    TDriveComboBox *dcbScreenPop;
    TDirectoryListBox *dlbScreenPop;
    TFileListBox *flbScreenPop;

    QWidget *tsPellorNode;
    QLabel *lblCompanyName;
    QLineEdit *edtCompanyName;
    QLabel *lblCWURL;
    QLineEdit *edtCWURL;

    QWidget *tsMisc;
    QCheckBox *chBypassProxy;

    QWidget *tsLogging;
    QLabel *lblMaximumLogFileSize;
    TSpinEdit *sedLogSize;
    QLabel *lblNoOfLogFiles;
    TSpinEdit *sedNoOfLogFiles;
    QLabel *lblLogLevel;
    QComboBox *cbLogLevel;
    QLabel *lblLogSensitiveData;
    QCheckBox *cbLogSensitiveData;
    QDateEdit *dtpUntilDate;
    QTimeEdit *dtpUntilTime;
    QLabel *lblLogFileDirectory;
    QLineEdit *edtLogFilePath;
    QPushButton *btnCreateFolder;
    TDriveComboBox *dcbLogFilePath;
    TDirectoryListBox *dlbLogFilePath;
    QCheckBox *chbVariables;
    QComboBox *cbVariables;

    QPushButton *btnSave;
    QMenu *mitmFile;
    QAction *actSave;
    QAction *actRevert;
    QAction *mitmAbout;
    QAction *mitmQuit;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    void BuildConnectionsPage();
    void BuildLogPage();
    void SetModeCaption();
    QString ModeCaption() const;
    // The log page's part of the save, split so that nothing is written before every check passed.
    bool CheckLogFolder();
    // The log values as the store holds them, as the page shows them, and as a save writes them.
    QMap<QString, QString> StoredLogItems() const;
    QMap<QString, QString> ShownLogItems() const;
    QMap<QString, QString> LogItemsToSave() const;
    void WriteLogSettings(const QStringList &changed, const QMap<QString, QString> &values);
    bool ConfirmLightModeFallback();
    bool CheckNamesAndPorts();
    void Reload();
    void SetLogFolderEdit(const QString &text);
    int VariableIndex(const QString &name) const;
    void AskEndpoint(bool modify);

    bool FTouched = false;
    bool FTerminated = false;
    bool FShowing = false;
    bool FLoadingLog = false;
    std::unique_ptr<TRQObject> FDummy;
    bool boolGlobalMode = false;
    std::unique_ptr<TRQConnections> RQConnections;
    // Where an item of the connections lies in the store: its key, with the value's name for a value.
    QString ConflictPath(const QString &Item, const QMap<QString, QString> &Now) const;
    // The store's values of those log items and connection items alone, Now being the store's connections;
    // the window's other changes stay.
    void TakeStoredValues(const QStringList &LogItems, const QStringList &Items, TRQConnections &Now);
    // Whether the window holds a value other than the store held when last read or written.
    bool DiffersFromStored() const;
    // The log page's controls of those values show what the store holds.
    void ShowStoredLogValues(const QStringList &Names);
    // The log folder pickers show the folder of the edit.
    void FollowLogFolder();
    std::unique_ptr<TRQRegistry> RQRegistry;
    QStringList FOfferedVariables;
    // What the last load read, and what the log page showed after it: a save writes what differs.
    QMap<QString, QString> FStoredConnections;
    QMap<QString, QString> FStoredLog;
    QMap<QString, QString> FShownLog;
};
