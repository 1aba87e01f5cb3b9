// The find bar under a grid frame: one row of criteria, one per grid column
// (column mode) or one across all columns (one-field mode), each with its
// mode bits; the key-stroke timer that lets the filter follow typing, and the
// bar's menu. The frame does the filtering and finding (gridframe_find.cpp).
#pragma once

#include "shell/core/matchmode.h"

#include <QLineEdit>
#include <QPointer>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>

class QAction;
class QMenu;
class TRQGridFrame;

// The mode bits of a bar column.
enum TFindBits : int {
    fbFind = 1,      // only finds; clear: filters
    fbMatchMask = 6, // the match mode (TFindMatch) times 2
    fbCase = 8,      // case-sensitive
    fbInverted = 16, // inverted
};
enum TFindMatch { fmContains = 0, fmBegins = 1, fmEquals = 2, fmExpression = 3 };

inline TFindMatch FindMatchOf(int bits)
{
    return static_cast<TFindMatch>((bits & fbMatchMask) >> 1);
}

// The match function of a column's bits (the find bit is not looked at).
// The expression function raises ERQException for an invalid expression.
TMatchFunction FindMatchFunction(int bits);

// The marks an empty bar cell of these bits shows: the match mode at the left, find ("?") or filter
// ("\u2207") and the case at the right.
QString FindModeLeftMark(int bits);
QString FindModeRightMark(int bits);
// The shared expression object could be made (the menu's Expression item is enabled).
bool FindExpressionAvailable();

// The boolean NewSearch under HKEY_CURRENT_USER "Software\Quor\GridFlags":
// read when the program starts (false when absent), written back at its end.
bool ReadGridNewSearch();
void WriteGridNewSearch(bool Value);

class TFindBar : public QWidget
{
    Q_OBJECT
public:
    explicit TFindBar(TRQGridFrame *Frame);
    ~TFindBar() override;

    // sgFind.
    QTableWidget *Table() const { return FTable; }
    QTimer *KeyStrokeTimer() const { return FTimer; }
    QMenu *Menu() const { return FMenu; }
    // The open cell editor, nil when none is open.
    QLineEdit *CellEditor() const { return FEditor; }
    // Opens the editor of a bar cell with Text typed into it.
    void StartTyping(int Col, const QString &Text);
    // The editor's text changed (the filter follows after a pause).
    void EditorTextChanged(int Col, const QString &Text);
    void SetCellEditor(QLineEdit *Editor) { FEditor = Editor; }
    // Escape in the criterion's editor: the bar closes (once the key is done with).
    void CloseFromEditor();
    // The menu item of a name (pmiFind, pmiFilter, pmiContains, pmiBegins, pmiEquals,
    // pmiRegexp, pmiCase, pmiInvert, pmiPrev, pmiNext, pmiEnd).
    QAction *MenuItem(const QString &Name) const;

    bool Wide() const { return FWide; }
    void SetWide(bool Value) { FWide = Value; }
    int ColumnCount() const { return FTable->columnCount(); }
    void SetColumnCount(int Count);
    int CurrentColumn() const;
    void SetCurrentColumn(int Col);

    QString Criterion(int Col) const;
    int Bits(int Col) const;
    void SetBits(int Col, int Bits);
    // As typing it: the text goes in and the filter follows (sgFindSetEditText).
    void SetCriterion(int Col, const QString &Text);
    // Every criterion and every mode bit cleared.
    void Reset();
    // The bar column is a plain check-box column in filter mode.
    bool IsCheckColumn(int Col) const;
    // Enter or a left click on such a column: none -> checked -> unchecked -> none.
    void CycleCheckCriterion(int Col);

    // The timer's work (tmrKeyStrokeTimer): every column finding clears the filter, else it applies.
    void KeyStrokeTimerWork();
    // pumFindPopup: the menu's defaults and checks for the current column.
    void PrepareMenu();
    // The keys of the bar (sgFindKeyDown); true when handled.
    bool BarKeyPress(int Key, Qt::KeyboardModifiers Modifiers);
    // The grid's keys while the bar exists; true when handled.
    bool GridKeyPress(QKeyEvent *Event);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    QTableWidgetItem *Item(int Col) const;
    void MenuChoice(const QString &Name);
    void CellEdited(int Col, bool Editing);

    TRQGridFrame *FFrame = nullptr;
    QTableWidget *FTable = nullptr;
    QTimer *FTimer = nullptr;
    QMenu *FMenu = nullptr;
    bool FWide = false;
    bool FSetting = false;
    QPointer<QLineEdit> FEditor;
    // The frame's grid, whose keys the bar watches.
    QPointer<QObject> FGridWatched;
};
