// The window "Task type assignment for e-mail and work item": the assignment rules of one contact source type
// of the selected organisation area as a grid (a column per contact-data key, the task type, a comment),
// rows moved with the row-move buttons, key columns inserted and deleted from the grid's menu, and a check
// for rules that can never take effect.
#pragma once

#include "shell/kit/standardform.h"

#include <QPoint>
#include <QString>
#include <QStringList>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QMouseEvent;
class QLineEdit;
class QTabBar;
class QTimer;
class TAreaFilterFrame;
class TGridRowMoveFrame;
class TRQGridFrame;
class TTaskEval;
class TTaskEvalCST;
class TTaskEvalRow;
class TUdata;

// Whether the pattern P of an earlier rule catches the pattern Q of a later rule in the same column.
bool TaskEvalPatternCatches(const QString &P, const QString &Q);
// Whether rule A catches rule B over Count key columns (a missing pattern counts as empty).
bool TaskEvalRuleCatches(const QStringList &A, const QStringList &B, int Count);

class TTaskEvalForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TTaskEvalForm(QWidget *Owner = nullptr);
    ~TTaskEvalForm() override;

    TAreaFilterFrame *AreaFilter = nullptr;
    QTabBar *tcTypes = nullptr;
    QLabel *lblInfo = nullptr;
    QLabel *lblNote = nullptr;
    TRQGridFrame *rqgEval = nullptr;
    TGridRowMoveFrame *rmfUpDown = nullptr;
    QLineEdit *edPattern = nullptr;
    QLineEdit *edComment = nullptr;
    QComboBox *cbValues = nullptr;
    QTimer *tmrCleanup = nullptr;
    // The form's items of the grid's menu (made at its first popup).
    QMenu *pmiInsertColumn = nullptr;
    QAction *pmiDeleteColumn = nullptr;
    QAction *pmiDeleteUnused = nullptr;
    QAction *pmiValidate = nullptr;

    TTaskEval *Eval() const { return FEval; }
    TTaskEvalCST *Table() const { return FTable; }
    bool Editable() const { return FEditable; }
    // The rule of a grid row (null for the blank row).
    TTaskEvalRow *RuleAt(int GridRow) const;
    int FValuesColumn = -1; // the column cbValues was last filled for
    int KeyColumnCount() const;
    TUdata *KeyOfColumn(int Col) const;

    // The key goes in before the current column (at most before the task type).
    void InsertColumn(TUdata *Key);
    // Asks first when the column holds a pattern; false when refused or not allowed.
    bool DeleteColumn(int Col);
    void DeleteUnusedRows();
    // Returns false when cancelled or inconsistent.
    bool ValidateData();
    // The grid into the table, the checks and questions, the save; false: stay.
    bool SaveTable();
    // The table of the current contact source type into the grid.
    void LoadTable();
    void TypeChange(int Index);
    // The rule left by the cursor: removed when it is new without any pattern.
    void CleanupRow();
    // The hint of a cell added to Base (the grid's own hint text).
    QString CellHint(int ACol, int ARow, const QString &Base) const;
    // The integer editor's length for a key's limits.
    static int IntegerLength(int Minimum, int Maximum);
    // A new rule at the grid row (before the rule shown there) with its first key cell opened.
    void InsertRule(int GridRow);
    // A copy of the rule at the end with its first key cell opened; false when the rule may not be copied.
    bool DuplicateRule(int GridRow);
    bool CanDuplicate(int GridRow) const;
    // The key column From moves to To (both key columns) in the grid and in the table with every pattern.
    void MoveKeyColumn(int From, int To);
    // While a key column's header is dragged: the column it would land on (-1: none).
    int DragTarget() const { return FDragTarget; }
    int DragSource() const { return FDragging ? FDragFrom : -1; }

    void done(int Result) override;
    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

protected:
    bool FormKeyDown(QKeyEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    class TMyFormData;
    TMyFormData *MyData();
    QString WidthKey(int Col) const;
    void StoreWidths();
    void ApplyWidths();
    bool HeaderMouse(QMouseEvent *Event);
    void EndColumnDrag();
    void FilterChanged();
    void FillRow(int GridRow);
    void Renumber();
    void EditCell(int ACol, int ARow, QWidget *&Editor);
    void EditDone(int ACol, int ARow, const QString &NewVal);
    void RemoveRule(int GridRow);
    void SyncOrder();
    void UpdateNote();
    void PopupMenu(QMenu *Menu);
    QString TaskTypeName(const QString &ErrandId) const;

    TTaskEval *FEval = nullptr;
    TTaskEvalCST *FTable = nullptr;
    bool FEditable = false;
    bool FValidating = false; // while ValidateData asks about rows
    int FType = 0;
    int FLeftRow = -1;
    QStringList FTypeKeys;
    // The key column pressed in the header, whether it is being dragged, where it would land, its image.
    int FDragFrom = -1;
    bool FDragging = false;
    int FDragTarget = -1;
    QPoint FDragStart;
    QLabel *FDragImage = nullptr;
    QWidget *FHeaderPort = nullptr;
    int FMenuCol = -1;
};
