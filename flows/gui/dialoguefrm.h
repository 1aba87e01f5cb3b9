// The window "Dialogue flows": the flows of the IVR database in a grid with the selected flow's
// details and objects, the access numbers beside them, and the tool windows of the flow model. It reads
// everything after it is first shown (behind a loading panel), stores flows on Apply and OK, and is
// reachable by the other flow windows through DialogueFrm() while it exists.
#pragma once

#include "shell/kit/standardform.h"

#include <QList>
#include <QString>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QSplitter;
class QTimer;
class TAccessNrPanel;
class TAreaFilterFrame;
class TDialogFlow;
class TDialogFlowList;
class TDialogueFlowTreeFrm;
class TOutlet;
class TFlowIconGrid;
class TFlowObject;
class TListEditor;
class TPullTab;
class TRQGridFrame;
class TTransparentPanel;

// The modal result of a window whose loading failed.
inline constexpr int DialogueFrmResultAbort = 4;

class TDialogueFrm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TDialogueFrm(QWidget *Owner = nullptr);
    ~TDialogueFrm() override;

    // --- Controls ---
    TTransparentPanel *pnlLoading = nullptr;
    QProgressBar *pbLoading = nullptr;
    TAreaFilterFrame *AreaFilter = nullptr;
    TPullTab *ptArea = nullptr;
    QSplitter *splMain = nullptr;
    QSplitter *splFlows = nullptr;
    TFlowIconGrid *rqgFlowsGrid = nullptr;
    QPushButton *btnNewFlow = nullptr;
    QPushButton *btnDupFlow = nullptr;
    QPushButton *btnDelFlow = nullptr;
    QWidget *pnlDetail = nullptr;
    QLabel *lblDescription = nullptr;
    QPlainTextEdit *memDescription = nullptr;
    QLabel *lblTemplate = nullptr;
    QLineEdit *edtTemplate = nullptr;
    QLabel *imgHidden = nullptr;
    QLabel *lblObjects = nullptr;
    // The selected flow's objects; its own editing comes with the object editors.
    TFlowIconGrid *rqgObjects = nullptr;
    // The access numbers and their details; filled by the access-number panel.
    QWidget *pnlAccess = nullptr;
    TRQGridFrame *rqgAccess = nullptr;
    TAccessNrPanel *AccessPanel() const { return FAccessPanel; }
    QPushButton *btnApply = nullptr;
    QPushButton *btnAssignments = nullptr;
    QPushButton *btnIvrStat = nullptr;
    QPushButton *btnPhrases = nullptr;
    QPushButton *btnQueryData = nullptr;
    QPushButton *btnRoutines = nullptr;
    QPushButton *btnTools = nullptr;
    QPushButton *btnTree = nullptr;
    // Never shown; its state is kept with the window's settings.
    QCheckBox *chkDeferLoading = nullptr;
    QAction *pmiShowHidden = nullptr;
    QTimer *tmrLoad = nullptr;
    QTimer *tmrSelDelay = nullptr;
    QTimer *tmrAccessNr = nullptr;

    // --- Modes (fixed at creation) ---
    int Right() const { return FRight; }
    bool XkqReady() const { return FXkqReady; }
    bool CanEditNumbers() const { return FCanEditNumbers; }
    bool CallFlowConfig() const { return FCallFlowConfig; }

    TDialogFlowList *FlowList() const { return FFlowList; }
    TDialogFlow *SelectedFlow() const;
    // After LoadAll has read everything.
    std::function<void()> OnLoaded;

    // --- Operations ---
    void LoadAll(bool WithObjects);
    // Stores the changed flows in one bundle; false when something was refused.
    bool SaveAll();
    bool SelectFlow(TDialogFlow *Flow);
    void ShowFlow(TDialogFlow *Flow);
    void FillFlowsGrid();
    void UpdateFlowButtons();
    void UpdateHiddenColumn(bool Fill);
    bool ShowHiddenFlows() const;
    // A flow of the agent tool that may not be changed here.
    bool IsLockedFlow(const TDialogFlow *Flow) const;
    // Whether some flow (not a template) waits to be stored.
    bool HasUnsavedFlows() const;

    // --- The objects grid ---
    QAction *pmiUsage = nullptr;
    QAction *pmiOldEdit = nullptr;
    // Opens the usage window of an object ("Show usage..."); the item is disabled without it.
    std::function<void(TFlowObject *)> OnShowUsage;
    void FillObjectRow(int Row);
    // The objects grid's columns as wide as the captions and the texts of rows FirstRow to LastRow need
    // (none narrowed), and the grid given the room.
    void WidenObjectColumns(int FirstRow, int LastRow);
    void QueueObjectLoad(TFlowObject *Object);
    const QList<TFlowObject *> &PendingLoads() const { return FPendingLoads; }
    void tmrLoadTimer();
    // The hint of a cell of the objects grid with the mouse at Pos (grid viewport coordinates).
    QString ObjectCellHint(int Col, int Row, const QPoint &Pos);
    void pmiOldEditClick();
    // Selects the object's flow and the object; false when not found.
    bool ShowObject(TFlowObject *Object);
    // Opens the editor of the object's type, and of the objects browsed to from it; not a second one of an
    // object whose editor is open (its reading would free what that editor shows).
    void EditObject(TFlowObject *Object);
    // A new object of Flow (of Outlet's object without a flow) through the type chooser, or null. AllowedTypes
    // is a bit set of type ids; 0 means every type but Customer.
    TFlowObject *AddObject(TDialogFlow *Flow, TOutlet *Outlet, unsigned AllowedTypes);
    // Asks, then deletes the object on the server; false when it stays.
    bool DeleteObject(TFlowObject *Object);
    // The flow tree window (null before the Tree button was first used).
    TDialogueFlowTreeFrm *TreeForm() const { return FTreeForm; }
    void btnTreeClick();

    static int TypeIconIndex(int TypeId);
    QString ObjectAddressText(const TFlowObject *Object, bool WithType) const;
    static void FillQueryReceivers(QComboBox *Box);

    // --- Handlers ---
    void WMInit();
    void tmrSelDelayTimer();
    void btnApplyClick();
    void btnNewFlowClick();
    void btnDupFlowClick();
    void btnDelFlowClick();
    void btnIvrStatClick();
    void btnToolsClick();
    // The phrase database window with the flow list's phrase directory.
    void btnPhrasesClick();
    void btnAssignmentsClick();
    bool memDescriptionExit();

    // The form data of this window.
    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

protected:
    bool FormKeyDown(QKeyEvent *Event) override;
    void showEvent(QShowEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void done(int Result) override;

private:
    void BuildControls();
    void SetStartingSize();
    // While the window keeps its starting split, the objects grid takes from the flows beside it the
    // room its columns need.
    void GiveObjectsRoom();
    void SetFlowColumns();
    void FlowSelected();
    void ShowSelected();
    void FillObjectsGrid(TDialogFlow *Flow);
    void SetupObjectsGrid();
    bool ObjectShown(const TFlowObject *Object) const;
    void ClearPendingLoads();
    void ShowFlowInTree(TDialogFlow *Flow);
    bool ObjectsGridEvent(QObject *Watched, QEvent *Event);
    void AddShownFlow(TDialogFlow *Flow);
    void FlowsChanged();
    // A flow marked changed only through its objects, none of which holds a change now, is saved again
    // (an editor cancelled, a new object given up) and drawn so.
    void SettleFlow(TDialogFlow *Flow);
    void UpdateApply();
    void RunToolWindow(QPushButton *Button, const std::function<void()> &Run);

    TDialogFlowList *FFlowList = nullptr;
    TListEditor *FFlows = nullptr;
    int FRight = -1;
    bool FElevated = false;
    bool FXkqReady = false;
    bool FCanEditNumbers = false;
    bool FCallFlowConfig = false;
    bool FLoaded = false;
    bool FInitPosted = false;
    bool FShowHiddenSaved = false;
    int FSavedFlowId = 0;
    QList<int> FSavedFlowWidths;
    QList<int> FSavedObjectWidths;
    // The split between the flows and the access numbers is the starting one (no stored, no dragged).
    bool FStartingSplit = false;
    QList<TFlowObject *> FPendingLoads;
    bool FObjectDoubleClick = false;
    QObject *FObjectsViewport = nullptr;
    bool FEditorPlaced = false;
    QList<TFlowObject *> FEditedObjects; // the objects whose editors are open
    int FEditorLeft = 0;
    int FEditorTop = 0;
    TDialogueFlowTreeFrm *FTreeForm = nullptr;
    TAccessNrPanel *FAccessPanel = nullptr;
};

// The flow editor window while it exists, else null.
TDialogueFrm *DialogueFrm();
