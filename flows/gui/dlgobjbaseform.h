// The base of every editor form of a flow object: a header with the object's name, description,
// IVR-statistics flag and drawing symbol, the type's own controls in pnlClient, and a button bar with
// Back, Forward, Apply, OK and Cancel. The form shows one object of a browse list (the chain of objects
// the administrator follows from editor to editor), stores it on OK and Apply, reads it again when edits
// are dropped, and keeps each editor class's size for the run.
#pragma once

#include "base/rqobjectlist.h"

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPainter;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolButton;
class TFlowObject;

// The modal results of an editor: OK and Cancel end the chain, Retry shows the browse list's current
// object next.
inline constexpr int DlgResultCancel = QDialog::Rejected;
inline constexpr int DlgResultOk = QDialog::Accepted;
inline constexpr int DlgResultRetry = 4;

// The objects shown in one chain of editors and the current one; entries before it are "back", after it
// "forward". Does not own the objects.
class TBrowseList : public TRQObjectList
{
public:
    TBrowseList();
    TFlowObject *Current() const;
    int CurrentIndex() const { return FIndex; }
    // Drops every entry after the current one, appends the object and makes it current.
    void Push(TFlowObject *Object);
    // Moves back (forward) by Count when that many entries are there; whether it moved.
    bool GoBack(int Count = 1);
    bool GoForward(int Count = 1);
    bool CanGoBack() const;
    bool CanGoForward() const;
    void Clear();

private:
    int FIndex = -1;
};

// The client size of an editor form.
class TDlgFormData
{
public:
    // Editors keep records of their own kinds (with more widths): they are freed through this class.
    virtual ~TDlgFormData() = default;
    int ClientWidth = 0;
    int ClientHeight = 0;
};

// The size records of the editor classes for the run, by class name (owns the records).
TDlgFormData *DlgFormSize(const QString &ClassName);
void SetDlgFormSize(const QString &ClassName, TDlgFormData *Data);

class TDlgObjBaseForm : public QDialog
{
    Q_OBJECT
public:
    explicit TDlgObjBaseForm(QWidget *Owner = nullptr);
    ~TDlgObjBaseForm() override;

    // --- Controls ---
    QWidget *pnlHeader = nullptr;
    QLabel *lblObjectName = nullptr;
    QLineEdit *edtName = nullptr;
    QLabel *lblDescription = nullptr;
    QPlainTextEdit *memDescription = nullptr;
    QCheckBox *chIvrStat = nullptr;
    QLabel *lblSymbol = nullptr;
    QLabel *imgSymbol = nullptr;
    QLabel *imgIvrStat = nullptr;
    // The type's own controls go here.
    QWidget *pnlClient = nullptr;
    QWidget *pnlButtons = nullptr;
    QToolButton *btnBack = nullptr;
    QToolButton *btnFwd = nullptr;
    QPushButton *btnApply = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QMenu *pumBack = nullptr;
    QMenu *pumFwd = nullptr;
    QTimer *tmrHint = nullptr;

    // --- Virtual operations (descendants call the inherited one) ---
    virtual void ClearHint();
    virtual TDlgFormData *GetFormData();
    virtual void SetFormData(TDlgFormData *Data);
    virtual void ControlsToObject();
    // Shows the browse list's current object modally; the modal result.
    virtual int SetObject(TBrowseList *List);
    // Whether the form may close with the current modal result (stores the object when asked to).
    virtual bool SaveChanges();
    // After Apply saved the object and the form stays open: what the form shows follows what the save read again.
    virtual void ObjectSaved() {}
    // Before OK or Apply stores anything: false (the first missing value shown and opened) stops the save. The
    // base checks the form's grids; a form whose grid shows one of several lists checks the others too.
    virtual bool RequiredValuesGiven();

    // The class name under which the form keeps its size (the descendant's own).
    QString FormClassName() const;
    TFlowObject *Object() const { return FObject; }
    TBrowseList *BrowseList() const { return FList; }
    int RightLevel() const { return FRight; }
    bool OpenedAsNew() const { return FOpenedAsNew; }
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int Value) { FModalResult = Value; }

    // Read-only mode, asked for before SetObject; applied after the form is first shown.
    void SetReadOnly() { FReadOnlyRequest = true; }
    bool ReadOnlyRequested() const { return FReadOnlyRequest; }
    void WMMakeReadOnly();
    // Makes one control read-only (edits, grid frames), walks containers, disables the rest.
    virtual void MakeControlReadOnly(QWidget *Control);

    // Opens another object: pushes it on the browse list and closes with Retry.
    void BrowseTo(TFlowObject *Target);
    // Disables OK and shows Text in a balloon at Pos of the control's top visible ancestor (OK without one).
    void ShowValidationHint(const QString &Text, QWidget *Control, const QPoint &Pos);
    QString LastHintText() const { return FHintText; }
    // No other object of the edited object's flow bears the name; else false with the message.
    bool NameIsUnique(const QString &Name, QString &Err) const;

    // --- Handlers ---
    void btnApplyClick();
    void btnBackClick();
    void btnFwdClick();
    void BackItemClick(int Steps);
    void ForwardItemClick(int Steps);
    void pnlButtonsResize();
    void edtNameChange();
    // False when the name was refused and the focus stays in the field.
    bool edtNameExit();
    bool memDescriptionExit();

    void done(int Result) override;

protected:
    void showEvent(QShowEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void changeEvent(QEvent *Event) override;
    void moveEvent(QMoveEvent *Event) override;
    // Name and description read-only, with the header's colour.
    void LockHeader();
    // The picture of the object's type for the header.
    virtual QPixmap SymbolPicture() const;
    // A drawing symbol of 128 by 128: Outline drawn with the type's colours, the type's tile and Text.
    static QPixmap DrawSymbol(int TypeId, const QString &Text, const std::function<void(QPainter &)> &Outline);

private:
    void FillBrowseMenus();
    // Every column of the grids at least as wide as its caption and texts need.
    void FitGridColumns();
    void WidenToGrids();
    // Back and Forward with their captions beside the glyphs.
    void WidenBrowseButtons();
    void ShowSaveError(const QString &Message);
    bool FocusInGrid() const;

    TBrowseList *FList = nullptr;
    TFlowObject *FObject = nullptr;
    TDlgFormData *FFormData = nullptr;
    int FRight = 3;
    int FModalResult = DlgResultCancel;
    bool FReadOnlyRequest = false;
    bool FOpenedAsNew = false;
    bool FShownOnce = false;
    bool FInDone = false;
    QString FHintText;
    // The descendant's class name, for the size record the destructor keeps.
    QString FClassName;
};

// The editor forms of the object types. A type without a form of its own opens the form registered for
// type 0 (the generic editor), and the base form itself while none is.
using TFlowObjectEditorMaker = std::function<TDlgObjBaseForm *(QWidget *Owner)>;
void RegisterFlowObjectEditor(int TypeId, TFlowObjectEditorMaker Maker);
TDlgObjBaseForm *CreateFlowObjectEditor(int TypeId, QWidget *Owner);
// The maker registered for exactly this type id (empty when none).
TFlowObjectEditorMaker FlowObjectEditor(int TypeId);
