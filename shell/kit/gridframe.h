// The list component of the administration client: a grid of administered
// objects, one object per row, with column set-up, the blank last row, update
// blocks, selection, sorting and column sizing.
//
// Addressing: rows are 1-based with the header as row 0 (Cells(ACol, 0) is
// the caption of ACol); columns are 0-based. Rows hidden by the filter are
// not rows: RowCount and every row number count only the rows shown.
// The frame never owns the objects of its rows.
//
// The frame is one class whose member functions live in several files:
//   gridframe.cpp          construction, rows and objects, update blocks, selection
//   gridframe_columns.cpp  columns, column properties, widths, elastic columns, fitting
//   gridframe_sort.cpp     sorting and header clicks
//   gridframe_edit.cpp     in-place editors, check boxes, links, validation, saving
//   gridcommands.cpp       the standard commands, the button bar and the grid menu
//   gridframe_look.cpp     cell colours, drawing (through TGridDelegate), hints,
//                          accessibility answers, the splitter tab
//   gridframe_find.cpp     the find bar: filter, find next, opening and closing
//
// Saving: SaveAllRows (SaveObjects) returns a TSaveResult. Kind tells the
// outcomes apart: srSaved (every changed row saved), srCancelled (the user
// cancelled: nothing was saved, callers stop), srPartial (the shown rows were
// saved but NotSaved changed rows the filter hides were left unsaved, by the
// user's choice) and srFailed (a save failed; Error holds the text to show,
// the rows before it were saved). Ok() is true for srSaved and srPartial.
// A new object removed with Delete is never part of a later save.
//
// Password cells: an editor with a password character writes seven password
// characters into the cell and keeps the real text only in EndEdit's NewVal,
// so exports, hints and accessible values never see it.
#pragma once

#include "gridmodel.h"
#include "gridsort.h"

#include "base/textutils.h"
#include "shell/core/importlogic.h"

#include <QCollator>
#include <QFont>
#include <QFrame>
#include <QMessageBox>
#include <QPointer>
#include <QSize>
#include <QSplitter>
#include <QStringList>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;
class QHBoxLayout;
class QMenu;
class QAction;
class QPainter;
class QPushButton;
class QStyleOptionViewItem;
class QTimer;
class TGridDelegate;
class TGridEditFilter;
class TAccessibleGrid;
// Properties of a window a grid widened to show a text: the width it had before, and the size it was
// given. The standard form keeps the width from before unless the window was sized otherwise since.
inline constexpr const char *kGrownFromWidthProperty = "quorGrownFromWidth";
inline constexpr const char *kGrownToSizeProperty = "quorGrownToSize";

class TRQGridFrame;
class TRQObject;
class TImportMapperForm;
class TFindBar;
class TExportWriter;
class THintEx;

enum TAddAction { aaNone, aaAdd, aaInsert };
enum TDelAction { daNone, daMark, daDelete, daFree };
enum TGridButton : unsigned { gbAdd = 1, gbDup = 2, gbEdit = 4, gbDel = 8, gbImport = 16, gbExport = 32 };
using TGridButtons = unsigned;
constexpr TGridButtons gbAllButtons = gbAdd | gbDup | gbEdit | gbDel | gbImport | gbExport;
enum TGridButtonsMode { gbmNone, gbmClosed, gbmOpen };
enum TValueState { vsNormal, vsInvalid, vsMissing, vsDuplicate };
enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

// Drawing state of a cell.
enum TGridDrawStateFlag : unsigned { gdSelected = 1, gdFocused = 2, gdFixed = 4 };
using TGridDrawState = unsigned;

// A cell's hint as it is about to show.
struct TGridHintInfo
{
    QString HintStr;
    QRect CursorRect;
    QPoint HintPos;
    bool Bold = false;
};

// What SaveAllRows did (see the header comment).
struct TSaveResult
{
    enum TKind { srSaved, srCancelled, srPartial, srFailed };
    TKind Kind = srSaved;
    // The error text of srFailed.
    QString Error;
    // srPartial: changed rows hidden by the filter that were not saved.
    int NotSaved = 0;
    bool Ok() const { return Kind == srSaved || Kind == srPartial; }
};

// Current cell or selection in frame coordinates.
struct TGridRect
{
    int Left = 0;
    int Top = 0;
    int Right = -1;
    int Bottom = -1;
    bool operator==(const TGridRect &) const = default;
};

// Events. Every event is given the frame as sender; unassigned events are skipped.
using TNotifyEvent = std::function<void(TRQGridFrame *Sender)>;
using TAddEvent = std::function<void(TRQGridFrame *Sender, int ARow, bool Query, TAddAction &Action)>;
using TDelEvent = std::function<void(TRQGridFrame *Sender, int ARow, bool Query, TDelAction &Action)>;
using TCellEditEvent = std::function<void(TRQGridFrame *Sender, int ACol, int ARow, QWidget *&Editor)>;
using TEditQueryEvent = std::function<void(TRQGridFrame *Sender, int ACol, int ARow, bool &CanEdit)>;
using TExportRowEvent = std::function<void(TRQGridFrame *Sender, int ARow, QStringList &Items)>;
using TImportInitEvent = std::function<void(TRQGridFrame *Sender, TImportMapperForm *Mapper)>;
using TFilterRQObjectEvent = std::function<void(TRQGridFrame *Sender, TRQObject *Obj, bool &Accept)>;
using TCellClickEvent = std::function<void(TRQGridFrame *Sender, int ACol, int ARow)>;
using TCellMeasureEvent = std::function<void(TRQGridFrame *Sender, int ACol, int ARow, QSize &Size)>;
using TCheckBoxToggleEvent = std::function<void(TRQGridFrame *Sender, int ACol, int ARow, bool &Checked)>;
using TCheckBoxChangeEvent =
    std::function<void(TRQGridFrame *Sender, int ACol, int ARow, TCheckBoxState &State)>;
using TMovedEvent = std::function<void(TRQGridFrame *Sender, int FromIndex, int ToIndex)>;
using TColumnResizedEvent = std::function<void(TRQGridFrame *Sender, int ACol)>;
using TDrawCellEvent = std::function<void(TRQGridFrame *Sender, int ACol, int ARow, const QRect &Rect,
                                          TGridDrawState State, QString &Text)>;
using TCellHintEvent = std::function<void(TRQGridFrame *Sender, int ACol, int ARow, TGridHintInfo &HintInfo)>;
using THeaderClickEvent =
    std::function<void(TRQGridFrame *Sender, int ACol, Qt::KeyboardModifiers Shift, bool Down, bool &Allow)>;
using TInfoTipEvent = std::function<void(TRQGridFrame *Sender, int ACol, int ARow, QString &Tip)>;
using TLinkClickEvent = std::function<void(TRQGridFrame *Sender, int ACol, int ARow, bool KeyClick)>;
using TMenuPopupEvent = std::function<void(QMenu *Sender)>;
using TGridMouseEvent = std::function<void(TRQGridFrame *Sender, Qt::MouseButton Button,
                                           Qt::KeyboardModifiers Shift, int X, int Y)>;
using TValueCheckEvent = std::function<void(TRQGridFrame *Sender, int ACol, int ARow, TValueState &State)>;
using TSelectCellEvent = std::function<void(TRQGridFrame *Sender, int ACol, int ARow, bool &CanSelect)>;
// An in-place editor was left with a changed value that passed OnValueCheck; NewVal is the real
// value (a password edit's too, while the cell shows password characters).
using TEditDoneEvent = std::function<void(TRQGridFrame *Sender, int ACol, int ARow, const QString &OldVal,
                                          const QString &NewVal)>;
// An in-place editor was left with a changed value: State is what OnValueCheck said of it. The value
// stays in the cell (marked invalid when it failed) unless QuietRevert is on, which puts a failed
// value back without telling anyone.
using TEditCheckedEvent = std::function<void(TRQGridFrame *Sender, int ACol, int ARow, const QString &OldVal,
                                             const QString &NewVal, TValueState State)>;
// A key pressed in the grid, before the frame's own keys: setting Key to 0 eats it.
using TGridKeyEvent = std::function<void(TRQGridFrame *Sender, int &Key, Qt::KeyboardModifiers Shift)>;
// Asked per cell whether a cell of a check-box column shows a check box.
using TMixModeCheckEvent = std::function<void(TRQGridFrame *Sender, int ACol, int ARow, bool &Checkbox)>;
// The font and text colour a data cell's text is drawn with (say struck out and grey).
using TCellFontEvent = std::function<void(TRQGridFrame *Sender, int ACol, int ARow, QFont &Font, TColor &Text)>;

// Check boxes of a column: the cell texts of the three states (unchecked,
// checked, grayed), radio behaviour and the per-cell question.
struct TBoolCtrl
{
    std::array<QString, 3> S;
    bool Radio = false;
    TMixModeCheckEvent OnMixCheck;
};

// Properties of one column, made on first need.
class TColumnProp
{
public:
    TColumnProp() = default;
    TColumnProp(const TColumnProp &) = delete;
    TColumnProp &operator=(const TColumnProp &) = delete;

    QWidget *Editor() const { return FEditor; }
    // A non-nil editor makes the column editable.
    void SetEditor(QWidget *Value);
    bool NoEdit() const { return FNoEdit; }
    // True drops the editor.
    void SetNoEdit(bool Value);
    bool IsCheckBox() const { return FCheckBox != nullptr; }
    const TBoolCtrl *CheckBox() const { return FCheckBox.get(); }

    void AddCheckBox(const QString &TrueString, const QString &FalseString, bool Radio,
                     TMixModeCheckEvent OnEditorCheck);
    void AddCheckBox(const QString &TrueString, const QString &FalseString, const QString &UnknownString,
                     TMixModeCheckEvent OnEditorCheck);
    // A text literal as third text means three states, not Radio.
    void AddCheckBox(const QString &TrueString, const QString &FalseString, const char *UnknownString,
                     TMixModeCheckEvent OnEditorCheck)
    {
        AddCheckBox(TrueString, FalseString, QString::fromUtf8(UnknownString), std::move(OnEditorCheck));
    }
    void DelCheckBox();

    QWidget *FEditor = nullptr; // not owned
    bool FNoEdit = false;
    std::unique_ptr<TBoolCtrl> FCheckBox;
    int FRelWidth = -1;
    int FSupCapt = -1;
    Qt::Alignment FAlign = Qt::AlignLeft;
    void *Data = nullptr; // the editor's, not owned
    qint8 Elastic = 0;
    bool Link = false;
    // A required column (SetColRequired): why the row's empty cell is missing, empty where it may be empty.
    std::function<QString(int ARow)> Required;
};

// A column group (super caption) over FirstCol .. LastCol.
struct TSuperCaption
{
    QString Caption;
    int FirstCol = 0;
    int LastCol = 0;
};

// A cell's spin edit with this property set holds an optional number: emptied, the cell stays empty.
inline constexpr const char *kNumberMayBeEmptyProperty = "quorNumberMayBeEmpty";

class TRQGridFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TRQGridFrame(QWidget *AOwner = nullptr);
    ~TRQGridFrame() override;

    TAccessibleGrid *Grid() const { return FGrid; }
    TRQGridModel *Model() const { return FModel; }
    // Below the grid: the find bar and the button bar go here.
    QVBoxLayout *BottomLayout() const { return FBottomLayout; }
    // The grid's row: frames beside the grid go here.
    QHBoxLayout *GridRowLayout() const { return FGridRow; }
    static constexpr int FixedRows() { return 1; }
    static constexpr int FixedCols() { return 0; }

    // --- Rows and objects -----------------------------------------------------------------------------
    // Appends a data row for the object (the placeholder row of an empty frame
    // is filled instead) and returns its row; the row's cells are not touched.
    int AddRow(TRQObject *AnObject, bool Select = false);
    int AddRQObject(TRQObject *AnObject, bool Select = false) { return AddRow(AnObject, Select); }
    // Appends a data row for the object with its texts from the first column on (what AddRow and
    // SetRowCells do, written in one go).
    int AddRow(TRQObject *AnObject, const QString *Texts, qsizetype Count, bool Select = false)
    {
        if (FUpdate == 0 || FEmpty || HasBlankRow())
            return AddRowWithTexts(AnObject, Texts, Count, Select);
        // Inside an update block after the last row: nothing to report, nothing to select.
        NoteSortDirty();
        FModel->AppendRow(AnObject, Texts, Count);
        return RowCount() - 1;
    }
    int AddRow(TRQObject *AnObject, const QStringList &Texts, bool Select = false)
    {
        return AddRow(AnObject, Texts.constData(), Texts.size(), Select);
    }
    // Room for Count more rows: a fill that knows how many rows it adds grows the frame's storage once.
    void ReserveRows(int Count) { FModel->ReserveRows(FModel->Count() + std::max(0, Count)); }
    // Inserts a data row at ARow (0: the current row), which is set to where it went.
    void InsertRow(TRQObject *AnObject, int &ARow, bool Select = false);
    int InsertRQObject(TRQObject *AnObject, int ARow, bool Select = false);
    // Removes a data row (0: the current row) and returns its object, not freed.
    TRQObject *DelRow(int ARow);
    TRQObject *DeleteRow(int ARow) { return DelRow(ARow); }
    // 1: the object's row was removed; 2: it was dropped from the rows the filter hides; 0: not found.
    int DelObject(TRQObject *Obj);
    int RemoveRQObject(TRQObject *Obj) { return DelObject(Obj); }
    // Forgets every row and object.
    virtual void Clear();
    // Row of the object among the shown rows, -1 for nil or not shown.
    int RowOf(const TRQObject *Obj) const;
    int IndexOfRQObject(const TRQObject *Obj) const { return RowOf(Obj); }
    // The object has a row, shown or hidden by the find bar.
    bool HoldsObject(const TRQObject *Obj) const;
    // No object and every cell empty.
    bool RowIsBlank(int ARow) const;
    // False when the move is refused (rows outside the grid, the blank row): nothing moved.
    bool MoveRow(int FromIndex, int ToIndex);
    // An Insert's row: an empty row without an object opened just before Before's row, where the new
    // object will stand, that takes a first value as the blank last row does. It waits for that value
    // while an editor is open on it (or a refused first value is asked about): an editor on it left
    // without a value, or hidden, takes the row away again, as do Clear and a new one. Returns its row
    // (-1: Before has no row, or the grid has no blank row).
    int OpenNewRow(const TRQObject *Before);
    // The row an Insert opened that still waits for its object (-1: none). An object put in it ends the
    // wait.
    int NewRow() const;
    // Takes the waiting row away (nothing when none waits); the row after it becomes the current one.
    void CloseNewRow();
    // The row takes a first value for a new object: the blank last row, or the row an Insert opened.
    bool TakesNewObject(int ARow) const;

    TRQObject *RQObjects(int ARow) const;
    TRQObject *GetRQObjects(int ARow) const { return RQObjects(ARow); }
    // Raises ERQException for a row outside 1 .. RowCount - 1.
    void SetRQObjects(int ARow, TRQObject *Obj);
    // The object of the current row.
    TRQObject *RQObject() const { return RQObjects(Row()); }
    TRQObject *GetCurrentRQObject() const { return RQObject(); }
    void SetRQObject(TRQObject *Obj);
    void SetCurrentRQObject(TRQObject *Obj) { SetRQObject(Obj); }

    QString Cells(int ACol, int ARow) const;
    void SetCells(int ACol, int ARow, const QString &Text)
    {
        if (ARow == 0)
            FModel->SetCaption(ACol, Text);
        else if (FModel->SetCell(ACol, ARow - FixedRows(), Text) && ACol == FSortColumn)
            SortColumnTextChanged();
    }
    void SetCell(int ACol, int ARow, const QString &Text) { SetCells(ACol, ARow, Text); }
    // A row's texts from the first column on, as many as Texts has (the other cells keep theirs): what
    // SetCells of each does, with one report to the views for the row. A data row changed in a grid shown
    // (not in an update) widens its columns to its texts (WidenColumnsToRow).
    void SetRowCells(int ARow, const QString *Texts, qsizetype Count);
    void SetRowCells(int ARow, const QStringList &Texts) { SetRowCells(ARow, Texts.constData(), Texts.size()); }
    QString GetCell(int ACol, int ARow) const { return Cells(ACol, ARow); }
    // The text size of a cell in the grid's font (MeasureCell).
    QSize GetCellExtent(int ACol, int ARow) const;
    // The text and background colours the frame draws the cell with.
    void GetCellColours(int ACol, int ARow, TColor &TextColour, TColor &BackColour)
    {
        CalcCellColors(ACol, ARow, BackColour, TextColour);
    }
    QString Captions(int Column) const { return Cells(Column, 0); }
    QString GetCaptions(int Column) const { return Captions(Column); }
    void SetCaptions(int Column, const QString &Text) { SetCells(Column, 0, Text); }
    // Captions of the first columns, in order (the column count grows to fit).
    void SetCaptions(const QStringList &Texts);
    QStringList GetCaptions() const;
    // Text of the current cell.
    QString SelectedCell() const { return Cells(Col(), Row()); }
    QString GetCurrentCell() const { return SelectedCell(); }
    void SetSelectedCell(const QString &Text) { SetCells(Col(), Row(), Text); }
    void SetCurrentCell(const QString &Text) { SetSelectedCell(Text); }

    // Rows including the header row.
    int RowCount() const { return FModel->Count() + FixedRows(); }
    int GetRowCount() const { return RowCount(); }
    void SetRowCount(int Value);
    int ColCount() const { return FModel->ColCount(); }
    int GetColCount() const { return ColCount(); }
    void SetColCount(int Value);
    // The single data row is a placeholder.
    bool IsEmpty() const { return FEmpty; }

    // The current cell.
    int Col() const { return FCurCol; }
    int Row() const { return FCurRow; }
    // The current cell, or with range selection the selected rectangle.
    TGridRect Selection() const;

    // --- Columns --------------------------------------------------------------------------------------
    void InsertCol(int ACol);
    // -1: the current column. False when ACol is beyond the last column or only one column exists.
    bool DelCol(int ACol);
    void MoveCol(int FromIndex, int ToIndex);
    // Lets the user move columns by dragging their headers.
    void SetColMoving(bool Value);
    bool ColMoving() const;
    void AddSuperCaption(const QString &ACaption, int ACol, int ColSpan);
    void ClearSuperCaptions()
    {
        FSupCaptions.clear();
        RenumberSuperCaptions();
    }
    void AddColumnGroup(const QString &ACaption, int ACol, int ColSpan)
    {
        AddSuperCaption(ACaption, ACol, ColSpan);
    }
    bool HasSuperCaption(int ACol, QString &Caption, int &FirstCol, int &LastCol) const;
    const std::vector<TSuperCaption> &SuperCaptions() const { return FSupCaptions; }
    // The caption, followed by " (" group caption ")" for a grouped column.
    QString GetFullCaption(int ACol) const;
    // The column's properties; nil when it has none. CheckColumnProperty
    // makes them with Create and is false for a column that does not exist.
    TColumnProp *ColumnProp(int ACol) const;
    bool CheckColumnProperty(int ACol, bool Create);
    void *ColObject(int Col) const;
    void SetColObject(int Col, void *Value);
    void *GetColObj(int Col) const { return ColObject(Col); }
    void SetColObj(int Col, void *Value) { SetColObject(Col, Value); }
    bool DeleteCol(int ACol) { return DelCol(ACol); }
    // The group over a column: false when it has none.
    bool GetColumnGroup(int ACol, QString &Caption, int &FirstCol, int &LastCol) const
    {
        return HasSuperCaption(ACol, Caption, FirstCol, LastCol);
    }
    Qt::Alignment Alignment(int Column) const;
    void SetAlignment(int Column, Qt::Alignment Value);
    bool NoEdit(int Column) const;
    void SetNoEdit(int Column, bool Value);
    // Check-box columns: two states "x" and empty; two states with texts; three states (never radio).
    void AddCheckBox(int Column, bool Radio = false, TMixModeCheckEvent OnEditorCheck = nullptr);
    void AddCheckBox(int Column, const QString &TrueVal, const QString &FalseVal, bool Radio = false,
                     TMixModeCheckEvent OnEditorCheck = nullptr);
    void AddCheckBox(int Column, const QString &TrueVal, const QString &FalseVal, const QString &UnknownVal,
                     TMixModeCheckEvent OnEditorCheck = nullptr);
    void AddCheckBox(int Column, const QString &TrueVal, const QString &FalseVal, const char *UnknownVal,
                     TMixModeCheckEvent OnEditorCheck = nullptr)
    {
        AddCheckBox(Column, TrueVal, FalseVal, QString::fromUtf8(UnknownVal), std::move(OnEditorCheck));
    }
    template <typename... Args> void SetColCheckBox(int Column, Args &&...args)
    {
        AddCheckBox(Column, std::forward<Args>(args)...);
    }
    void DelCheckBox(int Column);
    bool IsCheckBox(int Column) const;
    void SetColCheckBoxTexts(int Column, const QString &CheckedText, const QString &UncheckedText)
    {
        AddCheckBox(Column, CheckedText, UncheckedText);
    }
    void ClearColCheckBox(int Column) { DelCheckBox(Column); }
    bool GetIsCheckBox(int Column) const { return IsCheckBox(Column); }

    // Widths and elastic columns.
    int ColWidth(int ACol) const;
    int GetColWidth(int ACol) const { return ColWidth(ACol); }
    void SetColWidth(int ACol, int Value);
    qint8 Elastic(int Column) const;
    void SetElastic(int Column, qint8 Value);
    int RelaxedWidth(int Column);
    bool IsElastic() const { return FElastic > 0; }
    void FitColumn(int ACol, bool FitHeader, bool FitContents);
    // The width the column needs to show rows FirstRow to LastRow (0: the caption) uncut, measured as
    // FitColumn measures; 0 when they hold nothing.
    int NeededColWidth(int ACol, int FirstRow, int LastRow);
    // The width a column needs to show Text uncut in a data cell, measured as NeededColWidth measures.
    int NeededTextWidth(const QString &Text) const;
    // The first cell (caption row included) of the columns and rows in view whose column is narrower
    // than its text needs; false when none is cut.
    bool FindCutCell(int &ACol, int &ARow);
    // Every column at least as wide as its caption and texts need, and every group of columns as wide as
    // its bold caption needs (none is narrowed).
    void WidenColumnsToFit();
    // The same for the captions of every column and the texts of the key columns only (those that take
    // the spare width and the first two captioned ones, by which a row is known): the other columns keep
    // the widths they were given.
    void WidenToCaptionsAndKeys();
    // Whether the column is one of those key columns.
    bool IsKeyColumn(int ACol) const;
    // How much narrower the shown columns of a group are than its caption needs (0: it fits).
    int GroupCaptionLack(const TSuperCaption &Group);
    // The last shown column of each group whose caption its columns cannot show widened by the lack.
    void WidenGroupsToCaptions();
    // The width the grid needs beyond its view to show every column at its width (0 when it fits).
    int MissingWidth() const;
    // Elastic columns narrowed below the widths their texts need (after an edit widened a column): the
    // window widens by the missing width beyond Lacked (what the grid lacked before the change, which the
    // window showed scrolled) as far as its screen allows, then the columns are laid out again.
    void GiveElasticColumnsRoom(int Lacked = 0);
    // With WidenOnEdit, the columns narrower than the row's texts need widened to them (and the elastic
    // ones given their room), so that a text edited or filled in is whole at once; true when one widened.
    bool WidenColumnsToRow(int ARow);
    void FitColumns(bool FitHeader, bool FitContents);
    void FitAllColumns(bool FitHeader = true, bool FitContents = true) { FitColumns(FitHeader, FitContents); }
    void FitColumnsToWidth();
    void StretchColumns() { FitColumnsToWidth(); }
    // -1 keeps no column.
    void ResizeElasticColumns(int KeepCol);
    // The text extent of a cell in the grid's font.
    void MeasureCell(int ACol, int ARow, QSize &Size) const;
    int DefaultRowHeight() const;
    bool Gridlines() const;
    void SetGridlines(bool Value);
    bool GetGridLines() const { return Gridlines(); }
    void SetGridLineWidth(int Value) { SetGridlines(Value > 0); }

    // --- Update blocks --------------------------------------------------------------------------------
    // With HasValidObjects the current object is remembered, and the block's end returns to it.
    void BeginUpdate(bool HasValidObjects = false);
    // SelRow = first data row with ToTop, else 0.
    void EndUpdate(bool ToTop = false, bool Refilter = false);
    // SelRow: a data row to select; else the remembered object's row; failing that -2 the last
    // row, -1 the first data row, anything else the row that was current.
    void EndUpdate(int SelRow, bool Refilter);
    bool IsUpdating() const { return FUpdate > 0; }

    // --- Selection and navigation ---------------------------------------------------------------------
    void SelectRow(int ARow);
    void GoToCell(int ACol, int ARow);
    // Makes the cell current and reports the selection change.
    void SelectCell(int ACol, int ARow) { GoToCell(ACol, ARow); }
    void SelectFirstRow() { GoToTop(); }
    // The row, -1 when the object is not shown.
    int GoToObject(TRQObject *Obj);
    int SelectRQObject(TRQObject *Obj) { return GoToObject(Obj); }
    void GoToTop();
    void ShowCell(int ACol, int ARow);
    void ShowCell() { ShowCell(Col(), Row()); }
    bool FocusCell(int ACol, int ARow);
    // Repaints and reports a changed selection.
    virtual void SelectionChanged();
    // Whole-row selection and range selection of the grid.
    void SetRowSelect(bool Value);
    bool RowSelect() const;
    void SetRangeSelect(bool Value);
    bool RangeSelect() const;

    // --- Repainting -----------------------------------------------------------------------------------
    void Invalidate();
    void InvalidateCell(int ACol, int ARow);
    void InvalidateCol(int ACol, bool Header);
    // -1: the current row.
    void InvalidateRow(int ARow);
    void InvalidateBtns();

    // --- Other ----------------------------------------------------------------------------------------
    // A message box; the default button is OK when offered, else Yes, else Retry.
    QMessageBox::StandardButton ShowMsg(const QString &Msg, QMessageBox::Icon DlgType,
                                        QMessageBox::StandardButtons Buttons);
    QMessageBox::StandardButton ShowMsg(const QString &Msg, QMessageBox::Icon DlgType,
                                        QMessageBox::StandardButtons Buttons,
                                        QMessageBox::StandardButton DefaultBtn);
    QMessageBox::StandardButton MessageDlg(const QString &Msg, QMessageBox::Icon DlgType,
                                           QMessageBox::StandardButtons Buttons)
    {
        return ShowMsg(Msg, DlgType, Buttons);
    }
    // A message box whose kind follows from its buttons: Yes among them a question, Abort or Retry an
    // error, OK with Cancel a warning, else information. HelpContext goes to the box's help topic.
    QMessageBox::StandardButton MessageDlgByButtons(const QString &Msg, int HelpContext,
                                                    QMessageBox::StandardButtons Buttons);
    void SetFocus();
    bool Focused() const;
    int NeededHeight() const;
    int GetContentHeight() const { return NeededHeight(); }

    // --- Sorting --------------------------------------------------------------------------------------
    virtual void Sort(int Column, bool NewSortForward);
    bool Sorted() const { return FSorted; }
    // True sorts by the remembered column and direction; false clears the sort mark.
    void SetSorted(bool Value);
    void ClearSortMark();
    int SortColumn() const { return FSortColumn; }
    bool SortForward() const { return FSortForward; }
    bool ColumnClick() const { return FColumnClick; }
    void SetColumnClick(bool Value);
    bool BlackSortArrow() const { return FAutoSort; }
    void SetBlackSortArrow(bool Value);
    bool AutoSort() const { return FAutoSort; }
    void SetAutoSort(bool Value) { SetBlackSortArrow(Value); }
    // The compare of two cell texts the sort uses.
    int CompareCellTexts(const QString &S1, const QString &S2);
    // Sorts row copies by their texts in the sort column (nothing while the
    // frame is empty or not sorted).
    void SortRowList(std::vector<TGridRow> &List);
    // The sort menu's actions.
    void SortByCurrentColumn(bool Ascending) { Sort(Col(), Ascending); }
    // Case-sensitive sorting for all frames; re-sorts this one when sorted.
    void SetCaseSensitiveSort(bool Value);
    // Optional compare of two row objects, consulted before the texts.
    TCompareRQObj ObjCompare = nullptr;
    // Rows sorted by column Col compare their objects with Compare first (a date shown in the locale's
    // short form sorts as the date it is, not as its text); nullptr: by the texts again.
    void SetColumnCompare(int Col, std::function<int(const TRQObject *, const TRQObject *)> Compare);

    // --- Scalar properties ----------------------------------------------------------------------------
    bool EmptyEnding() const { return FEmptyEnding; }
    void SetEmptyEnding(bool Value);
    void SetBlankRow(bool Value) { SetEmptyEnding(Value); }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);
    bool ShowObjectState() const { return FShowObjState; }
    void SetShowObjectState(bool Value);
    bool GrayReadOnly() const { return FGrayReadOnly; }
    void SetGrayReadOnly(bool Value);
    // A cell locked for this row (CanEditCell) whose check fails is drawn invalid rather than read-only: for
    // grids where a value elsewhere can make a cell the user may not edit wrong. Off by default.
    bool MarkLockedCells() const { return FMarkLockedCells; }
    void SetMarkLockedCells(bool Value) { FMarkLockedCells = Value; }

    // --- Find and filter (gridframe_find.cpp) ---------------------------------------------------------
    // The find bar is shown.
    bool Filter() const;
    virtual void ApplyFilter();
    virtual void ClearFilter();
    int HiddenCount() const { return static_cast<int>(FHiddenRows.size()); }
    const std::vector<TGridRow> &HiddenRows() const { return FHiddenRows; }
    // One cell of the object's row, shown or hidden by the filter (a hidden row comes back with it).
    void SetObjectCell(const TRQObject *Obj, int ACol, const QString &Text);
    const TFilterRQObjectEvent &OnFilterRQObject() const { return FOnFilterRQObject; }
    // Applies the filter again.
    void SetOnFilterRQObject(TFilterRQObjectEvent Value);

    // --- The find bar (gridframe_find.cpp) ------------------------------------------------------------
    // Opens (ShowFind(true, false)) or closes the bar while EnableFind is on.
    void SetFilter(bool Value);
    bool EnableFind() const { return FEnableFind; }
    // Off closes the bar.
    void SetEnableFind(bool Value);
    void SetFindEnabled(bool Value) { SetEnableFind(Value); }
    void ShowFindBar(bool Show) { ShowFind(Show, false); }
    bool GetFindVisible() const { return Filter(); }
    int GetHiddenRowCount() const { return HiddenCount(); }
    // Typing in the grid opens the bar.
    bool FastFind() const { return FFastFind; }
    void SetFastFind(bool Value) { FFastFind = Value; }
    // The bar is shown and a hidden row's object is not saved.
    bool HiddenRowsChanged() const;
    // Opens (Wide: one field across all columns) or closes the bar.
    void ShowFind(bool Show, bool Wide);
    // The next (previous) matching row, or cell in one-field mode; FromCurrent 1 starts at the
    // current row and wraps once, 0 starts beside it and does not wrap. Beeps when nothing is found.
    bool FindNext(bool Backward, int FromCurrent);
    TFindBar *FindBar() const { return FFindBar; }

    // --- Export and import (gridframe_export.cpp) -----------------------------------------------------
    // The export title and default file name; empty reads as the caption of the form around the
    // frame, or "export" without one.
    QString ExportFileName() const;
    void SetExportFileName(const QString &Value) { FXPortFileName = Value; }
    // The export's first line in place of the file's name (empty: the file's name).
    void SetExportTitleLine(const QString &Value) { FExportTitleLine = Value; }
    // The standard export (when OnExport is not assigned): the default type and name, then FileExport.
    void StdFileExport();
    // Asks for the file and writes it; true when a file was written. Text write errors raise ERQException.
    bool FileExport(const QString &FileName, const QStringList &Header = {}, const QString &Separator = {},
                    TExportRowEvent CustomRows = nullptr);
    // Writes the rows into a workbook saved as Name (no extension: nothing is saved); false after a
    // failed save, which is shown in an error message box.
    bool SendToExcel(const QString &Name, const QStringList &Header = {},
                     TExportRowEvent CustomRows = nullptr);
    // The import through the import mapper.
    void StdFileImport();
    // Rows the export writes: from the captions to the last row, without the blank last row.
    int ExportRowCount() const;
    // Writes the captions (or column groups) and every exported row through the writer into the file.
    bool ExportRows(TExportWriter &writer, const QString &FileName, const QStringList &Header,
                    TExportRowEvent CustomRows, QString *Error);

    // --- Editing (gridframe_edit.cpp) -------------------------------------------------------------------
    virtual bool CanEditCell(int ACol, int ARow);
    virtual bool GetCellControl(int ACol, int ARow, QWidget *&Editor);
    bool IsCellEditable(int ACol, int ARow);
    // The column's in-place editor. The editor form owns it; the frame only
    // shows, hides, enables and disables it. Attaching raises ERQException for
    // a column that does not exist. Editors: QComboBox, QLineEdit (a spin edit,
    // a masked or password edit too) and QDateTimeEdit; a date or time that may
    // be left empty is a TCheckedDateTimeEdit (griddatetimeedit.h), ticked when
    // its cell has a value and giving an empty text when left unticked.
    QWidget *Control(int Column) const;
    void SetControl(int Column, QWidget *Ctrl);
    // Opens an editor over a cell (-1: the current row or column; nil: the column's editor).
    void Edit(int ACol = -1, int ARow = -1, QWidget *Editor = nullptr);
    void ShowEditControl(int ACol = -1, int ARow = -1, QWidget *Editor = nullptr)
    {
        Edit(ACol, ARow, Editor);
    }
    // Reads the control into the current cell, hides it and returns the value.
    QString WinControlExit(QWidget *Ctrl);
    QString ControlToCell(QWidget *Ctrl) { return WinControlExit(Ctrl); }
    // Ends editing; true when the value changed. NewVal is the real value (a password edit's too).
    bool EndEdit(QWidget *Editor, QString &OldVal, QString &NewVal, bool DoTrim = true);
    bool EndEdit(QString &OldVal, QString &NewVal, bool DoTrim = true);
    // Ends the open editor as leaving it does: its value goes to the cell, is checked and reported.
    void CommitEditor();
    // Hides the current editor without storing its value.
    void HideEditor();
    void HideEditControl() { HideEditor(); }
    // On: a value that fails OnValueCheck is put back silently when its editor is left (off by default:
    // the value stays, marked invalid, and OnEditChecked tells the form).
    // On (the default): a text edited longer than its column, or one the form fills in beside it, widens
    // the column. Off where the columns' widths are themselves data the window saves (they change only as
    // the administrator sizes them).
    bool WidenOnEdit() const { return FWidenOnEdit; }
    void SetWidenOnEdit(bool Value) { FWidenOnEdit = Value; }
    // An editor of the frame's own stays open, its text still to be taken, while the frame is put away in
    // a window still shown (another page shown); off: the edit ends without a value then.
    void SetKeepEditWhenPutAway(bool Value) { FKeepEditWhenPutAway = Value; }
    bool QuietRevert() const { return FQuietRevert; }
    void SetQuietRevert(bool Value) { FQuietRevert = Value; }
    bool EndControlEdit(QWidget *Editor, QString &OldVal, QString &NewVal, bool DoTrim = true)
    {
        return EndEdit(Editor, OldVal, NewVal, DoTrim);
    }
    QWidget *CurrentEditor() const { return FEditor; }
    // Once the frame is done with the event at hand (a value just left, a message answered): selects
    // Obj's cell in column ACol and opens its editor, with Text typed into it when given. A null Obj is
    // the row waiting for a new object: the row an Insert opened while it waits, else the blank last
    // row. Nothing happens when the object has no row any more, the waiting row is gone or the frame
    // is; a hidden frame only selects the cell.
    void EditLater(const TRQObject *Obj, int ACol, const std::optional<QString> &Text = std::nullopt);
    // Once the editor just left has closed: opens the first invalid cell of Obj's row while that row is
    // still the current one.
    void EditInvalidCellLater(const TRQObject *Obj);
    // Opens the next cell of the current row that fails validation.
    void EditNextCell();
    void EditInvalidCell() { EditNextCell(); }
    // Enter (Mouse false) or a left-button release on the current cell at Pos (grid viewport coordinates).
    void ActivateCell(bool Mouse, bool OpenEditor, const QPoint &Pos = QPoint());

    // --- Check boxes (gridframe_edit.cpp) ---------------------------------------------------------------
    // The row has an object, the column check boxes, and OnMixCheck agrees.
    bool IsCheckCell(int ACol, int ARow);
    // cbGrayed for no check cell and for a text that is none of the state texts.
    TCheckBoxState CheckState(int ACol, int ARow);
    void SetCheckState(int ACol, int ARow, TCheckBoxState State);
    bool IsChecked(int ACol, int ARow) { return CheckState(ACol, ARow) == cbChecked; }
    bool GetChecked(int ACol, int ARow) { return IsChecked(ACol, ARow); }
    void SetIsChecked(int ACol, int ARow, bool Value)
    {
        SetCheckState(ACol, ARow, Value ? cbChecked : cbUnchecked);
    }
    // Unchecked -> checked -> grayed (three states) -> unchecked; a radio cell only gets checked.
    virtual void ToggleCheckState(int ACol, int ARow, QWidget *Ctrl = nullptr);

    // --- Links (gridframe_edit.cpp) ---------------------------------------------------------------------
    bool Link(int Column) const;
    // Whether a column shows links.
    bool AnyLink() const;
    void SetLink(int Column, bool Value);
    QString DeadLinkPrefix() const { return FDeadLinkPfx; }
    void SetDeadLinkPrefix(const QString &Value);
    // The link-suppression text: a link cell starting with it is drawn without it and is no link.
    QString NoLinkPrefix() const { return FDeadLinkPfx; }
    void SetNoLinkPrefix(const QString &Value) { SetDeadLinkPrefix(Value); }
    // A data cell of a link column whose text does not start with DeadLinkPrefix.
    bool IsLiveLink(int ACol, int ARow) const;
    // Pos (grid viewport coordinates) lies on the text of a live link.
    bool LinkHitTest(int ACol, int ARow, const QPoint &Pos) const;

    // --- Standard commands and the button bar (gridcommands.cpp)
    // --------------------------------------------
    void StdAdd();
    void StdAddAction(TAddAction Action);
    void StdDuplicate(TAddAction Action);
    void StdDel();
    void StdDelete() { StdDel(); }
    void StdEdit() { Edit(-1, -1, nullptr); }
    void ExecuteAdd() { StdAdd(); }
    void ExecuteDelete() { StdDel(); }
    void ExecuteImport() { StdImport(); }
    // The current cell's text to the clipboard.
    void CopyCellText();
    // The proposals the buttons and the menu show (each asks its event with Query true).
    TAddAction ProposeAdd();
    TAddAction ProposeDuplicate(bool MultiRow, bool FromMenu = false);
    TDelAction ProposeDelete(bool MultiRow, bool FromMenu);
    TGridButtons Buttons() const { return FGridBtns; }
    void SetButtons(TGridButtons Value);
    void SetStdButtons(TGridButtons Value) { SetButtons(Value); }
    TGridButtonsMode ButtonsMode() const { return FButtonsMode; }
    void SetButtonsMode(TGridButtonsMode Value);
    void SetButtonBar(TGridButtonsMode Value) { SetButtonsMode(Value); }
    TGridButtonsMode GetButtonBar() const { return ButtonsMode(); }
    // A button of the bar (nil before the bar was first shown).
    QPushButton *Button(TGridButton Which) const;
    // Refreshes enabled state, hints and proposals of the buttons now.
    void RefreshButtons();
    // The Export and Import commands of the button bar and the menu: the export
    // and import code overrides the plain forms (Export raises OnExport).
    virtual void StdExport();
    virtual void StdImport();
    // The grid menu, prepared as it is about to pop up.
    QMenu *GridMenu();
    void PrepareGridMenu();
    // OverHeader: the menu opens over the header (the Fit and Case sensitive items show there).
    void PrepareGridMenu(bool OverHeader);
    // Prepares the menu for a point of the grid (its coordinates) and pops it up there.
    void PopupGridMenu(const QPoint &GridPos);
    // The grid menu at the centre of the frame.
    void btnMenuClick();
    // An item of the grid menu by its object name ("pmiStdFind", "pmiFitAll" ...).
    QAction *GridMenuItem(const QString &Name);
    // Find (Wide: Find in all columns): closes the open find bar, else opens it.
    void ToggleFind(bool Wide);
    // Writes OnImportRow and updates the Import button.
    void SetOnImportRow(TImportRowEvent Value);

    // --- Required cells (gridframe_edit.cpp) ----------------------------------------------------------
    // The column's cells may not stay empty in the rows of unsaved, not deleted objects: such a cell is
    // missing, drawn marked, with its reason as its hint, and stops the window's OK and Apply (see
    // RequiredCellsFilled). Reason gives, per row, the text for the missing cell, or empty where that row
    // may leave it empty; without Reason the text is "Missing value for" and the caption.
    void SetColRequired(int ACol, std::function<QString(int ARow)> Reason = {});
    // Why the cell is missing: empty when it is filled, not required, or its row's object saved or deleted.
    QString MissingReason(int ACol, int ARow) const;
    // Why a number cell emptied in Editor (a spin edit) may not stay empty: the required column's reason
    // for the row (none: the row may leave it empty), else "Missing value for" and the caption; empty for
    // an editor with the property kNumberMayBeEmptyProperty set, or a cell OnNumberMayBeEmpty lets be empty.
    QString EmptyNumberReason(int ACol, int ARow, const QWidget *Editor) const;
    // The first missing cell of the shown rows (an open editor holding a text fills its cell): its reason
    // is shown, the cell opened, and the result is false. True when no required cell is missing.
    bool RequiredCellsFilled();
    // The same over every grid frame of a window (a form's own grids and its frames' sub-grids): the
    // check OK and Apply make before anything is stored. (A grid on the list-editor binding checks its
    // columns' Required and Rule through the binding's Apply or RowsValid.)
    static bool RequiredCellsFilled(QWidget *Window);

    // --- Validation and saving (gridframe_edit.cpp) -----------------------------------------------------
    // The first cell of a changed, not deleted row that fails validation.
    TValueState CheckGrid(bool &Modified, int &ErrCol, int &ErrRow);
    bool CheckGrid(bool &Modified);
    // The first failing cell of the unsaved, not deleted rows: its state, with Found and its place.
    TValueState FindInvalidCell(bool &Found, int &Column, int &Row)
    {
        bool modified = false;
        const TValueState state = CheckGrid(modified, Column, Row);
        Found = state != vsNormal;
        return state;
    }
    // True when every changed row passes its checks; AnyChanged tells whether a row is unsaved.
    bool CellsValid(bool &AnyChanged) { return CheckGrid(AnyChanged); }
    // Mode 1: ask when the filter hides changed rows; 2: clear the filter and save all; 0: the shown rows.
    // With UseBatch one batch from NewBatchCallList (base/batchcall.h) carries every save.
    TSaveResult SaveAllRows(int Mode, bool UseBatch);
    TSaveResult SaveObjects(int Mode, bool UseBatch) { return SaveAllRows(Mode, UseBatch); }

    // --- Cell look, drawing and hints (gridframe_look.cpp) ----------------------------------------------
    // 0 .. 255: how strongly a cell shows selected.
    int GetCellHighlightLevel(int ACol, int ARow);
    void CalcCellColors(int ACol, int ARow, TColor &Background, TColor &Foreground);
    // The scheme and text state the cell is drawn with (gridcolors.h).
    void CellLook(int ACol, int ARow, int &Scheme, int &TextState);
    int DimSelection() const { return FDimSelection; }
    void SetDimSelection(int Value);
    void SetSelectionDimming(int Value) { SetDimSelection(Value); }
    bool HideSelection() const { return FDimSelection != 0; }
    void SetHideSelection(bool Value) { SetDimSelection(Value ? 208 : 0); }
    int Zebra() const;
    // Draws a data cell (the delegate calls it).
    virtual void GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow);
    // The focus rectangle of the current cell: dotted, in the cell's text colour, just inside its rectangle
    // (drawn whatever moved the focus; the style draws one only after a key moved it).
    static void DrawCellFocus(QPainter *Painter, const QRect &Rect, const QColor &Text);
    // The hint of a cell; false when none shows. Pos in grid viewport coordinates; HintInfo's HintPos
    // (where the hint's window shows) on the screen, CursorRect in the viewport.
    virtual bool GridHintShow(int ACol, int ARow, const QPoint &Pos, TGridHintInfo &HintInfo);
    // A data cell's rectangle on the screen, for a hint shown over or below the cell.
    QRect CellScreenRect(int ACol, int ARow) const;
    // A splitter next to the frame draws a tab toward the current row.
    void AssociateSplitter(QSplitter *ASplitter, const QString &ACaption);
    void SetSplitter(QSplitter *ASplitter, const QString &ACaption)
    {
        AssociateSplitter(ASplitter, ACaption);
    }
    QSplitter *Splitter() const { return FSplitter; }
    // The tab of the splitter's handle toward the current row.
    void DrawFunnel(QPainter *Painter, int AWidth, int AHeight, TColor FG, TColor BG, int YOffset,
                    const QString &ACaption);
    // The check-box square of a cell.
    static QRect CheckBoxRect(const QRect &CellRect, Qt::Alignment Alignment);
    // Shortens Text with an ellipsis to Rect (3 pixels in, vertically centred); Rect shrinks to the text.
    static void FitCellText(const QFontMetrics &Metrics, QRect &Rect, QString &Text, bool Centre);
    // The check-box (Radio: radio-button) size of the widget's style; false when the style gives none and the
    // menu check-mark size was taken instead.
    static bool GetCheckBoxSize(const QWidget *Widget, bool Radio, QSize &Size);
    // The pressed header column, -1 for none.
    int DownCol() const { return FDownCol; }
    // The window that shows the hints of the grid's cells (nil before the first hint).
    THintEx *GridHint() const { return FGridHint; }

    // --- Command events (writing one updates the buttons) ----------------------------------------------
    const TAddEvent &OnAdd() const { return FOnAdd; }
    void SetOnAdd(TAddEvent Value);
    const TDelEvent &OnDel() const { return FOnDel; }
    void SetOnDel(TDelEvent Value);
    void SetOnDelete(TDelEvent Value) { SetOnDel(std::move(Value)); }
    const TAddEvent &OnDup() const { return FOnDup; }
    void SetOnDup(TAddEvent Value);
    void SetOnDuplicate(TAddEvent Value) { SetOnDup(std::move(Value)); }
    const TCellEditEvent &OnEditCell() const { return FOnEditCell; }
    void SetOnEditCell(TCellEditEvent Value);
    void SetOnGetControl(TCellEditEvent Value) { SetOnEditCell(std::move(Value)); }
    const TEditQueryEvent &OnEditQuery() const { return FOnEditQuery; }
    void SetOnEditQuery(TEditQueryEvent Value);
    void SetOnCanEdit(TEditQueryEvent Value) { SetOnEditQuery(std::move(Value)); }
    const TNotifyEvent &OnExport() const { return FOnExport; }
    void SetOnExport(TNotifyEvent Value);
    const TExportRowEvent &OnExportRow() const { return FOnExportRow; }
    void SetOnExportRow(TExportRowEvent Value);
    const TImportInitEvent &OnImportInit() const { return FOnImportInit; }
    void SetOnImportInit(TImportInitEvent Value);

    // --- Public events --------------------------------------------------------------------------------
    TCellClickEvent OnCellClick;
    TCellMeasureEvent OnCellMeasure;
    TCheckBoxToggleEvent OnCheckToggle;
    TCheckBoxChangeEvent OnCheckChange;
    TMovedEvent OnColMoved;
    TColumnResizedEvent OnColResized;
    TDrawCellEvent OnDrawCell;
    TCellFontEvent OnCellFont;
    TNotifyEvent OnFilter;
    TCellHintEvent OnCellHint;
    // Why a cell is marked (missing, invalid, taken), the hint its cell shows unless OnCellHint gives
    // another; empty: the cell is not marked (the list-editor binding sets it).
    std::function<QString(int ACol, int ARow)> OnMarkReason;
    TNotifyEvent OnGridlineToggle;
    THeaderClickEvent OnHeaderClick;
    TInfoTipEvent OnInfoTip;
    TLinkClickEvent OnLinkClick;
    TMenuPopupEvent OnMenuPopup;
    // A press in the grid or its header, after the frame and the grid handled it (the cell
    // pressed is then current); X and Y in the grid's coordinates.
    TGridMouseEvent OnMouseDown;
    TNotifyEvent OnReorder;
    TNotifyEvent OnSelChanged;
    TNotifyEvent OnTopLeftChanged;
    TValueCheckEvent OnValueCheck;
    TEditDoneEvent OnEditDone;
    // Every changed value an editor was left with, with its check's result (OnEditDone follows for a
    // value that passed).
    TEditCheckedEvent OnEditChecked;
    // An in-place editor was left with its value unchanged (not by Escape); Val is that value.
    std::function<void(TRQGridFrame *Sender, int ACol, int ARow, const QString &Val)> OnEditUnchanged;
    // A number typed past the limits of a cell's spin edit: whether the form's own rule judges it (true:
    // the typed text goes on as any value, to OnValueCheck, OnEditChecked and OnEditDone). Without it,
    // or false, the edit's refusal is shown and the cell keeps its value.
    std::function<bool(int ACol, int ARow, const QString &Typed)> OnOwnNumberRule;
    // A number cell emptied: whether the row may leave it empty (true: the cell stays empty and goes on as
    // any value). Without it, or false, the missing text is shown and the cell keeps its number (see
    // EmptyNumberReason).
    std::function<bool(int ACol, int ARow)> OnNumberMayBeEmpty;
    // Keys of the grid, seen first (a row-move frame takes this over and calls the previous handler).
    TGridKeyEvent OnGridKeyDown;
    // The grid's own select-cell question (GoToCell asks it).
    TSelectCellEvent OnSelectCell;
    // The import mapper's row event of the standard import (no import without it).
    TImportRowEvent OnImportRow;

    // --- Operations a descendant may override (each raises its event) ----------------------------------
    virtual void DoAdd(int ARow, bool Query, TAddAction &Action);
    virtual void DoActivateCell(int ACol, int ARow);
    virtual void DoMeasureCell(int ACol, int ARow, QSize &Size);
    // The room the icons a descendant draws at the right end of a data cell take from its text (0: none):
    // the text is drawn, measured for fitting and judged cut beside them.
    virtual int CellIconsWidth(int ACol, int ARow) const;
    virtual void DoCheckChanging(int ACol, int ARow, bool &Checked);
    virtual void DoCheckStateChanging(int ACol, int ARow, TCheckBoxState &State);
    virtual void DoColMoved(int FromIndex, int ToIndex);
    virtual void DoColResized(int ACol);
    virtual void DoDelete(int ARow, bool Query, TDelAction &Action);
    virtual void DoGetDisplayText(int ACol, int ARow, const QRect &Rect, TGridDrawState State, QString &Text);
    virtual void DoDuplicate(int ARow, bool Query, TAddAction &Action);
    virtual void DoGetControl(int ACol, int ARow, QWidget *&Editor);
    virtual void DoCanEdit(int ACol, int ARow, bool &CanEdit);
    virtual void DoExport();
    virtual void DoExportRow(int ARow, QStringList &Items);
    virtual void DoFilterChanged();
    virtual void DoHintShow(int ACol, int ARow, TGridHintInfo &HintInfo);
    virtual void DoGridLinesChanged();
    virtual void DoHeaderClick(int ACol, Qt::KeyboardModifiers Shift, bool Down, bool &Allow);
    virtual void DoGetHint(int ACol, int ARow, QString &Tip);
    virtual void DoLinkClick(int ACol, int ARow, bool KeyClick);
    virtual void DoPopup(QMenu *Menu);
    virtual void DoGridMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    virtual void DoRowsReordered();
    virtual void DoSelect();
    virtual void DoTopLeftChanged();
    virtual void DoValidateCell(int ACol, int ARow, TValueState &State);
    // Asks OnOwnNumberRule (false without it).
    virtual bool DoOwnNumberRule(int ACol, int ARow, const QString &Typed);
    // Accessibility role and state of a cell (the grid's answer comes in).
    virtual void GridGetAccRole(int ACol, int ARow, int &Role);
    virtual void GridGetAccState(int ACol, int ARow, unsigned &State);

signals:
    // The frame is going (sent first thing in its destructor): frames attached to it let go.
    void Destroying();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    // Disabling hides the pull tab and the button bar and keeps ButtonsMode; enabling shows them again.
    void changeEvent(QEvent *Event) override;

    // The user moved a column (FromIndex to ToIndex, data already moved).
    void GridColMoved(int FromIndex, int ToIndex);
    // Width settling after a user resize or a fit.
    void SettleColumnWidth(int ACol);
    // The blank last row is present (EmptyEnding and not read-only).
    bool HasBlankRow() const { return FEmptyEnding && !FReadOnly; }
    // Last row that takes part in sorting and filling.
    int LastDataRow() const { return HasBlankRow() ? RowCount() - 2 : RowCount() - 1; }
    void SetEmptyFlag(bool Value) { FEmpty = Value; }
    // Rows taken out by the filter (copies of their texts with their objects), in the list's order, each
    // with its place among the shown rows.
    std::vector<TGridRow> FHiddenRows;
    // After ReplaceRows put the kept rows (KeptCount) before the rows shown again: the rows in the
    // list's order (a kept row as its index, a row shown again as -1 - its index among those).
    void PutInListOrder(const std::vector<int> &ListOrder, int KeptCount);
    // A shown row inserted (By 1) or removed (By -1) at the model row: the hidden rows after it follow.
    void ShiftHiddenPlaces(int ModelRow, int By);

private:
    std::map<int, std::function<int(const TRQObject *, const TRQObject *)>> FColumnCompares;
    friend class TGridEditFilter;
    // The cell's check: DoValidateCell, and a missing required cell.
    void ValidateCellState(int ACol, int ARow, TValueState &State);
    // A text of the sort column changed: the order is stale.
    void SortColumnTextChanged();
    // Sorts the first Count model rows by the sort column (and ObjCompare).
    void SortModelRows(int Count);
    // The order of Count rows sorted by the sort column: Text(i) and Obj(i) read row i.
    std::vector<int> SortedOrder(std::size_t Count, const std::function<const QString &(std::size_t)> &Text,
                                 const std::function<TRQObject *(std::size_t)> &Obj);
    friend class TFindBar;
    // Attaches the delegate and the key, mouse and hint handling (the constructor calls it).
    void InitEditAndLook();
    // Drops the watcher again (the destructor calls it first).
    void DoneEditAndLook();
    // The editor lost the focus to something outside it: the value goes to the cell and is checked.
    void EditorFocusLost(QWidget *Ctrl);
    // The value of the left editor into the cell, checked and reported.
    void FinishEdit(QWidget *Ctrl);
    // Key and focus handling for an editor control, once.
    void WatchEditorOnce(QWidget *Ctrl);
    // Keys of an editor control; true when handled.
    bool EditorKeyPress(QWidget *Ctrl, int Key);
    // Enter or Escape in an editor: the grid takes the focus, and the edit ends.
    void LeaveEditor(QWidget *Ctrl);
    // Keys, mouse and hints of the grid; true when handled.
    bool GridEvent(QObject *Watched, QEvent *Event);
    void BuildButtonBar();
    // A tool-tip event of the grid or its header; true when handled.
    bool GridToolTip(QObject *Watched, QEvent *Event);
    void PaintSplitterHandle(QWidget *Handle);
    // Mouse and key events of the grid and its header that end the shown hint, and the pointer's moves that
    // show the hint of the cell it comes to.
    void GridHintTrack(QObject *Watched, QEvent *Event);
    // The pointer moved to Pos of Area (the grid's viewport or its header's): a shown hint gives way at once
    // to the hint of the cell there (or none); in a window that is not active, where the application asks
    // for no hint, the hint of the cell the pointer rests on is asked after the tool-tip delay.
    void GridHintFollow(QWidget *Area, const QPoint &Pos);
    // Shows the hint of the cell at Pos of Area, or hides the shown one where no hint is.
    void GridHintAt(QWidget *Area, const QPoint &Pos);
    void UpdateLinkCursor(const QPoint &Pos);
    // The shown editor goes over its cell again (columns, scrolling or the window changed),
    // clipped to the grid's data area.
    void PlaceEditor();
    // The current cell in the editor's parent, sized by the editor's kind; false without area.
    bool EditorGeometry(QWidget *Ed, QRect &Rect) const;
    // An editor beside the grid in its parent comes right after it in the tab order when it
    // came after it, else right before it.
    void EditorTabOrder(QWidget *Ed);
    void ComputeAcc(int ACol, int ARow);
    // The frame's current cell goes to the grid (outside update blocks).
    void ApplyCurrentToGrid();
    void GridCurrentChanged(const QModelIndex &Current);
    void ApplyWidths();
    void ApplyHeaderState();
    void ModelWasReset();
    void NoteSortDirty() { FSortDirty = true; }
    int AddRowWithTexts(TRQObject *AnObject, const QString *Texts, qsizetype Count, bool Select);
    void UpdateButtonVisibility();
    // The margins of the visible buttons from the bar's width.
    void LayoutButtons();
    void RepaintSplitter();
    void StopKeyStrokeTimer();
    void SyncFindBarColumns();
    // Makes the find bar (hidden) and watches the grid's keys for it; the constructor calls it.
    void InitFind();
    // Header mouse handling (sorting, fitting, sizing).
    bool HeaderMouseEvent(QEvent *Event);
    void SectionResizedByUser(int Logical, int OldSize, int NewSize);
    void SectionMovedByUser(int Logical, int OldVisual, int NewVisual);
    // Moves a column's data, properties and width.
    void MoveColumnData(int FromIndex, int ToIndex);
    void RenumberSuperCaptions();
    void ScrollChanged();
    int TextWidth(const QString &Text) const;
    bool CheckCellForFit(int ACol, int ARow);

    TAccessibleGrid *FGrid = nullptr;
    TRQGridModel *FModel = nullptr;
    QVBoxLayout *FBottomLayout = nullptr;
    QHBoxLayout *FGridRow = nullptr;
    QCollator FCollator;

    // Column state, one entry per column.
    std::vector<std::unique_ptr<TColumnProp>> FColProps;
    std::vector<int> FWidths;
    std::vector<int> FOldWidth;
    std::vector<TSuperCaption> FSupCaptions;
    int FElastic = 0;

    int FCurCol = 0;
    int FCurRow = 1;
    bool FEmpty = true;
    bool FColumnClick = true;
    bool FSortForward = true;
    bool FAutoSort = false;
    bool FEmptyEnding = false;
    // The row an Insert opened stands just before this object's row (compared, never read).
    const TRQObject *FNewRowBefore = nullptr;
    // How many waiting rows were taken away, and the last one's row: a move computed before an edit
    // ended finds its row again.
    quint64 FNewRowsClosed = 0;
    int FClosedNewRow = -1;
    bool FClosingNewRow = false;
    // The open editor (or the one last opened) stands on the row an Insert opened.
    bool FEditOnNewRow = false;
    bool FDoubleClick = false;
    // A link clicked in a cell that a double-click edits is followed once no second click came; every
    // press, and the edit a double-click opens, count up and so drop a link click still waiting.
    quint64 FLinkClickTicket = 0;
    bool FSorted = false;
    bool FSortDirty = false;
    bool FInSort = false;
    bool FShowObjState = false;
    bool FReadOnly = false;
    bool FGrayReadOnly = true;
    bool FMarkLockedCells = false;
    bool FColMoved = false;
    bool FColMoving = false;
    int FSortColumn = -1;
    int FDownCol = -1;
    int FUpdate = 0;
    // While columns are widened one by one: the spare width is shared out once, at the end.
    int FHoldElastic = 0;
    QString FOldObj;
    TRQObject *FOldObjPtr = nullptr;
    TGridRect FOldCell;
    TGridRect FOldSel;
    int FOldLeftScroll = 0;
    int FLastLeftCol = -1;
    int FLastTopRow = -1;
    bool FSyncing = false;
    bool FApplyingWidths = false;
    bool FMovingSection = false;
    bool FQuietRevert = false;
    bool FWidenOnEdit = true;
    bool FKeepEditWhenPutAway = true;

    TAddEvent FOnAdd;
    TDelEvent FOnDel;
    TAddEvent FOnDup;
    TCellEditEvent FOnEditCell;
    TEditQueryEvent FOnEditQuery;
    TNotifyEvent FOnExport;
    TExportRowEvent FOnExportRow;
    TImportInitEvent FOnImportInit;
    TFilterRQObjectEvent FOnFilterRQObject;
    // The find bar (gridframe_find.cpp) and the export name (gridframe_export.cpp).
    TFindBar *FFindBar = nullptr;
    bool FEnableFind = true;
    bool FFastFind = true;
    QString FXPortFileName;
    QString FExportTitleLine;

    // Editing, links, commands (gridframe_edit.cpp).
    QPointer<QWidget> FEditor;
    // How many edits have ended (FinishEdit): whether taking the focus from an editor ended its edit.
    quint64 FFinishedEdits = 0;
    // The cell the open editor was opened for: its column and its row's object (none: a row without one).
    int FEditCol = -1;
    const TRQObject *FEditObj = nullptr;
    // The open editor ends before the current cell moves away from its cell.
    // ARow is where that row stands after the edit ended (an Insert's row given up above it went).
    void EndEditBeforeMove(int ACol, int &ARow);
    bool EditorOnCurrentCell() const;
    TGridEditFilter *FEditFilter = nullptr;
    TGridDelegate *FDelegate = nullptr;
    QString FDeadLinkPfx;
    TGridButtons FGridBtns = gbAllButtons;
    TGridButtonsMode FButtonsMode = gbmNone;
    QWidget *FButtonBar = nullptr;
    QWidget *FPullTab = nullptr;
    std::array<QPushButton *, 6> FBtns{};
    TAddAction FAddTag = aaNone;
    TAddAction FDupTag = aaNone;
    TDelAction FDelTag = daNone;
    QMenu *FGridMenu = nullptr;
    bool FBtnsPosted = false;
    // Cell look (gridframe_look.cpp).
    int FDimSelection = 0;
    QPointer<QSplitter> FSplitter;
    QString FSpltCaption;
    int FSpltOffset = 0;
    TColor FSpltColour = 0;
    int FLastAccCol = -1;
    int FLastAccRow = -1;
    int FLastAccRole = 0;
    unsigned FLastAccState = 0;
    qint64 FLastAccTick = 0;
    // What the cached answer was computed from besides the cell.
    QString FLastAccText;
    const TRQObject *FLastAccObj = nullptr;
    bool FLastAccEditable = false;
    // The hint window and the area (in FHintArea's coordinates) whose leaving hides it.
    THintEx *FGridHint = nullptr;
    QPointer<QWidget> FHintArea;
    QRect FHintRect;
    // The rest of the pointer that asks the hint in a window that is not active: where it rests.
    QTimer *FHintWake = nullptr;
    QPointer<QWidget> FWakeArea;
    QPoint FWakePos;
};
