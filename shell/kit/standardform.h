#pragma once

// The base form of the program's dialogs and editor windows: an OK and a Cancel
// button under a main panel that holds the form's own controls, the Escape and
// F1 keys, and a layout memory per form class that lasts for the run of the
// program.
//
// Modal results: OK gives 1, Cancel 2 and Escape 3 (as does every other reject:
// the title-bar close button, QDialog::reject). Callers test the outcome with
// IsCancelResult / IsOkResult (shell/core/modalresult.h), never against 1 alone
// being "not 2".
//
// A descendant builds its controls into pnlMain in its constructor. Its own
// reaction to OK or Cancel goes through SetClickHandler (a handler may call
// SetModalResult(0) to keep a modal form open); a button with a handler keeps it
// when the form is shown non-modally, a button without one closes the form.
//
// Layout memory: when a form is first shown, FormCreate applies the layout
// stored for its class (SetFormData); when it is hidden, FormDestroy reads the
// layout back (GetFormData) and stores it for the class. A descendant with more
// layout (column widths, splitters) derives TMyFormData from TFormData and
// overrides both:
//
//     TFormData *GetFormData() override {
//         if (!FormData())
//             NewFormData(new TMyFormData);
//         TFormData *d = TStandardForm::GetFormData();
//         if (auto *my = dynamic_cast<TMyFormData *>(d))
//             my->ColWidths = grid->ColumnWidths();
//         return d;
//     }
//     void SetFormData(TFormData *d) override {
//         TStandardForm::SetFormData(d);
//         if (auto *my = dynamic_cast<TMyFormData *>(d))
//             grid->SetColumnWidths(my->ColWidths);
//     }

#include "shell/core/modalresult.h"

#include <QDialog>
#include <QFrame>
#include <QList>
#include <QPointer>

#include <functional>

class QAbstractButton;
class QAbstractItemView;
class QKeyEvent;
class QLabel;
class QPushButton;
class QSplitter;
class QTimer;

// The layout of one form class.
class TFormData
{
public:
    virtual ~TFormData() = default;

    qint32 Left = 0;
    qint32 Top = 0;
    qint32 ClientWidth = 0;
    qint32 ClientHeight = 0;
    bool Maximized = false;
    // The sizes of the window's splitters' panes, in the order the window holds its splitters (0 included:
    // a pane dragged shut stays shut).
    QList<QList<int>> Splits;
};

// The layouts stored so far, by form class name (case-insensitive). The list
// owns its objects and frees them at program end.
TFormData *FindFormData(const QString &className);
void StoreFormData(const QString &className, TFormData *data);
// Frees every stored layout (tests).
void ClearFormDataList();

// Help topic of a control: with a context other than 0 or a keyword, F1 leaves
// the control to the help system and shows no pop-up.
void SetHelpContext(QWidget *control, int context);
int HelpContext(const QWidget *control);
void SetHelpKeyword(QWidget *control, const QString &keyword);
QString HelpKeyword(const QWidget *control);

// The modal result a button gives its form.
void SetButtonModalResult(QAbstractButton *button, int modalResult);
int ButtonModalResult(const QAbstractButton *button);

// The "What's this?" pop-up of a form.
class THelpPopup : public QFrame
{
    Q_OBJECT
public:
    explicit THelpPopup(QWidget *parent = nullptr);

    QString Title() const;
    QString Description() const;
    void SetDescription(const QString &text);
    // Milliseconds the pop-up stays.
    int HideAfter() const { return FHideAfter; }
    void SetHideAfter(int ms) { FHideAfter = ms; }
    // Shows the pop-up with its top-left corner at the screen point.
    void ShowAt(const QPoint &globalPos);
    QPoint ShownAt() const { return FShownAt; }

private:
    QLabel *FTitle = nullptr;
    QLabel *FText = nullptr;
    QTimer *FTimer = nullptr;
    int FHideAfter = 0;
    QPoint FShownAt;
};

class TStandardForm : public QDialog
{
    Q_OBJECT
public:
    explicit TStandardForm(QWidget *parent = nullptr);
    ~TStandardForm() override;

    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QFrame *pnlMain = nullptr;

    // The pause after which the program's hints hide (ms); the help pop-up shows
    // round(pause * max(1, length / 64)) ms.
    static int HintHidePause();
    static void SetHintHidePause(int ms);

    int ModalResult() const { return FModalResult; }
    // A non-zero result closes a modal form with that result once the current
    // button handling is done.
    void SetModalResult(int modalResult);

    // The descendant's reaction to a click on one of the form's buttons.
    void SetClickHandler(QAbstractButton *button, std::function<void()> handler);
    bool HasClickHandler(QAbstractButton *button) const;

    // The pop-up F1 shows.
    THelpPopup *HelpPopup() const { return FHelpPopup; }

    // The layout object of this form (nullptr until one is set or created).
    TFormData *FormData() const { return FFormData; }
    // The name under which the layout of this form class is stored.
    QString FormClassName() const;

    // Keep and apply a layout object (nullptr: nothing happens). The object is not
    // taken over.
    virtual void SetFormData(TFormData *data);
    // The layout object filled from the window (created when there is none).
    virtual TFormData *GetFormData();

    // Applies the stored layout of the class; runs once, when the form is first
    // shown unless the descendant called it before.
    void FormCreate();
    // Reads the layout back and stores it for the class; runs whenever the form is
    // hidden.
    void FormDestroy();

    void done(int result) override;
    void reject() override;
    void setVisible(bool visible) override;
    // Whether the form was shown with a stored layout of its class.
    bool HadStoredLayout() const { return FHadStoredLayout; }
    // Without a stored layout, at the first showing: every grid's columns as wide as their captions and
    // texts need, and the form wide enough to show them and its selection lists' longest texts (within the
    // screen).
    void FitGridsToContents();
    // Each grid of Window shown beside other panes of a splitter takes the width it lacks from them, as
    // far as they can give it; then each selection list, as far as they can give it without cutting theirs.
    static void GiveGridsTheirSplitterRoom(QWidget *Window);

protected:
    // Key preview: the form sees keys before its controls. Return true to eat the key.
    virtual bool FormKeyDown(QKeyEvent *event);
    virtual bool FormKeyUp(QKeyEvent *event);
    // A new layout object of the descendant's own class, kept without applying it.
    void NewFormData(TFormData *data);

    void btnClick(QAbstractButton *button);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    // The window's own splitters (not those of windows it holds), and the sizes kept for them put back.
    QList<QSplitter *> Splitters() const;
    void RestoreSplits();
    void ButtonClicked(QAbstractButton *button);
    bool ShortcutTakesFocus(QAbstractButton *button);
    void ShowHelpFor(QWidget *control);

    THelpPopup *FHelpPopup = nullptr;
    TFormData *FFormData = nullptr;
    bool FOwnsFormData = false;
    bool FCreated = false;
    bool FHadStoredLayout = false;
    bool FFitted = false;
    int FModalResult = 0;
    int FLoopLevel = -1;
    bool FRejectPending = false;
    int FButtonDepth = 0;
    // A button's shortcut moving the focus to it first, and whether a window of a question came up meanwhile.
    bool FShortcutFocusing = false;
    bool FShortcutAsked = false;
    quint64 FShortcutBoxes = 0;
    QList<QPair<QPointer<QAbstractButton>, std::function<void()>>> FClickHandlers;
};

// Whether the control is a grid's in-place editor or lies over a grid (a control
// placed on a grid from outside it). A control whose parent is a grid gives true
// with grid left nullptr; a grid itself gives false; otherwise grid is the grid
// found under the control's centre, and the result is true unless that grid lies
// inside the control.
bool IsEditorOverGrid(QWidget *control, QAbstractItemView **grid = nullptr);
