// Admin's main window: a one-line main menu over a tool bar. It runs the program's start (splash,
// captions, window position, language check), creates the session on first show, enables every
// action from the user's rights, reacts to a lost connection and ends the session when it closes.
//
//     TMainFrm frm(CreateAdminUserSession);
//     if (!frm.FormCreate()) return 0;   // language reset: ended
//     frm.show();                        // FormShow runs from the event loop
#pragma once

#include "adminsession.h"
#include "editorregistry.h"

#include "shell/core/adminrights.h"

#include "connection/gui/splashscreenfrm.h"

#include <QHash>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QStyle>

#include <functional>
#include <memory>

class QAction;
class QDialog;
class QHelpEvent;
class QLabel;
class QMenu;
class QToolBar;
class QWidget;
class TSystemParamList;

// Contact-data editors show key names with the display names while this is set (Help menu).
bool ShowUdataDBNames();

// Display time of a hint of length characters: max(1, length div 30) pauses up to 150 characters,
// -1 (until the mouse leaves) beyond.
int HintDisplayTime(int length, int hideTimeout);

// "Quor Admin [company: user]" and its shorter forms.
QString MainCaption(const QString &companyName, const QString &userId);

// 1 when the systemType text is exactly "multitenant", else 0.
int MultitenantFromSystemType(const QString &systemType);

class TMainFrm : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr const char *PositionKey = "Software\\Quor\\Admin\\Presentation";

    explicit TMainFrm(TAdminSessionFactory sessionFactory, QWidget *parent = nullptr);
    ~TMainFrm() override;

    // Splash, captions, position, language check. False when the program is to end (the language
    // setting was reset).
    bool FormCreate();
    // Creates the session and readies the window; run once from the event loop on first show.
    void FormShow();
    // Closing: position saved, session ended. Runs once.
    void FormClose();

    bool IsMultitenant();
    void ReloadSysParamsAndRights(TSystemParamList *list);
    void EnableActionsByRights();
    void LoadCaptions();
    void ShowOnlineHelp();
    // The help request of every window (F1, the Help item): the online help.
    void FormHelp();
    // Every hint of the program stays as long as its length asks (HintDisplayTime); true when shown.
    bool AdjustHintTimeout(QWidget *control, QHelpEvent *event);
    // Creates the form, shows it modally and deletes it in every case (an exception travels on
    // after it). With onlyWhenReady, a form whose "Tag" property is not 0 after creation is not
    // shown (result 0).
    int ShowEditorForm(const std::function<QDialog *()> &create, bool onlyWhenReady = false);
    int ShowRoleForm(const QString &roleName);

    // Connection lost (from any thread): handled once on the GUI thread.
    void PostLostConnection();
    void LostConnection();
    // The process is asked to end (SIGTERM, SIGINT, SIGHUP, handed over by the program's event loop):
    // closed as a user's close does (window position saved, unregisterClient sent). During the start
    // the open dialogs close and the start ends itself, ending the registration it made.
    void CloseOnRequest();
    // The end of a close request or a lost connection: the session ends once no editor runs any
    // more (their windows point into its catalogues), then the program ends.
    void EndAfterEditors();
    // The socket thread's queue has items.
    void HandleGuiQueue();

    // The state of the process end (tests replace it).
    void SetTerminate(std::function<void()> terminate) { FTerminate = std::move(terminate); }
    // What opens the help address (default OpenDocument; tests see what would be opened).
    void SetDocumentOpener(std::function<bool(const QString &)> opener) { FOpenDocument = std::move(opener); }
    // Whether the desktop asks for hot-key underlines to show always (default: what the application
    // style reports). Asked once, on first show.
    void SetKeyboardCuesQuery(std::function<bool()> query) { FKeyboardCues = std::move(query); }
    // Every menu, with its submenus, draws its hot-key underlines always.
    void ShowMenuKeyboardCues();
    // Widens the window one pixel at a time while the menu bar does not fit on one line. False (logged,
    // width kept) when fewer than two top-level menus are visible or a menu's place cannot be read.
    bool FitMenuWidth();
    void SetEditorRegistry(TEditorRegistry *registry) { FRegistry = registry; }

    QAction *Action(const QString &name) const { return FActions.value(name); }
    QMenu *ServiceNodeMenu() const { return FServiceNodeMenu; }
    QAction *HelpItem() const { return FHelpItem; }
    QAction *ShortNamesItem() const { return FShortNamesItem; }
    QToolBar *ToolBar() const { return tlbButtons; }
    IAdminSession *Session() const { return FSession.get(); }
    bool Started() const { return FStarted; }
    bool IsClosing() const { return FClosing; }
    int MultitenantState() const { return FMultitenantState; }
    QString HelpAddress() const { return FHelpAddress; }
    QWidget *ElevatedAccessPanel() const { return pnlElevatedAccess; }
    QLabel *OfflinePanel() const { return pnlOffline; }
    TSplashScreenFrm *Splash() const { return FSplash; }
    // The style the menus draw with while the hot-key underlines are forced (null otherwise).
    QStyle *MenuStyle() const { return FMenuStyle; }

    // Window position of the registry, (0, 0) when missing or unreadable.
    QPoint LoadWindowPosition();
    void SaveWindowPosition();

signals:
    // FormShow finished: logged in and enabled (or the program is ending).
    void StartFinished(bool ok);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildMenus();
    void ExecuteAction(const TAdminActionDef &def);
    void ReadSysParams(TSystemParamList *list);
    void EndProgram();
    // EndProgram after a failed start, ending the registration the start made, if any.
    void EndFailedStart();
    // Closes the dialogs open on top of the window.
    void CloseModalWindows();
    // Asks the process to end; later requests are ignored.
    void RequestTerminate();
    void ReleaseSplash();

    TAdminSessionFactory FSessionFactory;
    std::unique_ptr<IAdminSession> FSession;
    std::unique_ptr<IAdminSession> FEndedSession; // ended while in use; freed with the window
    std::function<void()> FTerminate;
    std::function<bool(const QString &)> FOpenDocument;
    std::function<bool()> FKeyboardCues;
    QPointer<QStyle> FMenuStyle;
    TEditorRegistry *FRegistry = nullptr;
    QPointer<TSplashScreenFrm> FSplash;

    QWidget *pnlElevatedAccess = nullptr;
    QToolBar *tlbButtons = nullptr;
    QLabel *pnlOffline = nullptr;
    QLabel *imgOffline = nullptr;
    QHash<QString, QAction *> FActions;
    QHash<QString, QMenu *> FMenus;
    QMenu *FServiceNodeMenu = nullptr;
    QAction *FHelpItem = nullptr;
    QAction *FShortNamesItem = nullptr;

    bool FClosing = false;
    bool FClosed = false;
    bool FTerminateRequested = false;
    bool FLostConnectionShown = false;
    bool FShowStarted = false;
    bool FStarting = false;
    bool FCloseRequested = false;
    bool FStarted = false;
    int FEditorDepth = 0;     // editors running from the window's actions
    bool FEndPending = false; // an end waits for them
    bool FUnattended = false; // the boxes answer by themselves while the program ends
    int FMultitenantState = 255;
    QString FHelpAddress;
};
