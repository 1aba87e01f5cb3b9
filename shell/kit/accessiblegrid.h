// The table view every grid of the programs is built on, with accessibility:
// screen readers, magnifiers and other assistive clients see the grid as a
// table whose children are its cells (or, with whole-row selection, its rows),
// each with a name, value, role, state and place on the screen, and are told
// when the current cell moves, the grid scrolls or its size changes.
//
// Grid coordinates count the fixed cells: with FixedRows 1 the horizontal
// header is row 0 and the model's rows start at row 1; with FixedCols 1 the
// vertical header is column 0. A cell is named by a child id: 0 is the grid
// itself; otherwise ARow * ColCount + ACol + 1, or ARow + 1 with whole-row
// selection.
//
// The accessible objects come from a factory installed with QAccessible; Qt
// owns them. A cell object outliving its grid answers as invalid.
#pragma once

#include <QAccessible>
#include <QTableView>

#include <functional>

class TAccessibleGrid;

// Roles (the values of the platform's accessibility roles).
constexpr int ROLE_SYSTEM_TABLE = 24;
constexpr int ROLE_SYSTEM_COLUMNHEADER = 25;
constexpr int ROLE_SYSTEM_ROWHEADER = 26;
constexpr int ROLE_SYSTEM_ROW = 28;
constexpr int ROLE_SYSTEM_CELL = 29;
constexpr int ROLE_SYSTEM_LINK = 30;
constexpr int ROLE_SYSTEM_CHECKBUTTON = 44;
constexpr int ROLE_SYSTEM_RADIOBUTTON = 45;

// State bits.
constexpr unsigned STATE_SYSTEM_SELECTED = 0x2;
constexpr unsigned STATE_SYSTEM_FOCUSED = 0x4;
constexpr unsigned STATE_SYSTEM_CHECKED = 0x10;
constexpr unsigned STATE_SYSTEM_MIXED = 0x20;
constexpr unsigned STATE_SYSTEM_READONLY = 0x40;
constexpr unsigned STATE_SYSTEM_OFFSCREEN = 0x10000;
constexpr unsigned STATE_SYSTEM_LINKED = 0x400000;

// Navigation directions.
enum TAccNavDir {
    NAVDIR_UP = 1,
    NAVDIR_DOWN = 2,
    NAVDIR_LEFT = 3,
    NAVDIR_RIGHT = 4,
    NAVDIR_NEXT = 5,
    NAVDIR_PREVIOUS = 6,
    NAVDIR_FIRSTCHILD = 7,
    NAVDIR_LASTCHILD = 8
};

// Events told to assistive clients.
constexpr int EVENT_OBJECT_REORDER = 0x8004;
constexpr int EVENT_OBJECT_FOCUS = 0x8005;
constexpr int EVENT_OBJECT_LOCATIONCHANGE = 0x800B;
constexpr int EVENT_TOGGLE_STATE = 30086;

// The owner's say in the answers: the value comes in holding the grid's own
// answer and may be changed. The grid itself is ACol = ARow = -1.
using TGetAccRoleEvent = std::function<void(TAccessibleGrid *Sender, int ACol, int ARow, int &Role)>;
using TGetAccStateEvent = std::function<void(TAccessibleGrid *Sender, int ACol, int ARow, unsigned &State)>;
using TGetAccDescrEvent = std::function<void(TAccessibleGrid *Sender, int ACol, int ARow, QString &Descr)>;
using TGetAccNameEvent = std::function<void(TAccessibleGrid *Sender, int ACol, int ARow, QString &Name)>;
using TGetAccValueEvent = std::function<void(TAccessibleGrid *Sender, int ACol, int ARow, QString &Value)>;

class TAccessibleGrid : public QTableView
{
    Q_OBJECT
public:
    explicit TAccessibleGrid(QWidget *parent = nullptr);
    ~TAccessibleGrid() override;
    void setModel(QAbstractItemModel *model) override;

    // Layout in grid coordinates.
    int FixedRows() const;
    void SetFixedRows(int Value); // 0 or 1: the horizontal header
    int FixedCols() const;
    void SetFixedCols(int Value); // 0 or 1: the vertical header
    int ColCount() const;
    int RowCount() const;
    bool RowSelect() const;
    void SetRowSelect(bool Value);
    // Cells may be edited (answers read-only otherwise).
    bool Editing() const { return FEditing; }
    void SetEditing(bool Value) { FEditing = Value; }

    // The current cell (-1 when there is none).
    int Col() const;
    int Row() const;
    int LeftCol() const;
    int TopRow() const;
    // Columns and rows wholly inside the view.
    int VisibleColCount() const;
    int VisibleRowCount() const;

    // Model index of a grid cell (invalid for fixed cells).
    QModelIndex CellIndex(int ACol, int ARow) const;
    // Text of any cell, fixed ones included.
    virtual QString CellText(int ACol, int ARow) const;
    // Rectangle of a cell in the widget's coordinates, empty when not visible.
    QRect CellRect(int ACol, int ARow) const;
    // The cell under a point in widget coordinates; false outside the cells.
    bool MouseCoord(const QPoint &Pos, int &ACol, int &ARow) const;
    // The area of cells and headers in widget coordinates (without frame and scroll bars).
    QRect ClientRect() const;

    int CellToChildId(int ACol, int ARow) const;
    void ChildIdToCell(int ChildId, int &ACol, int &ARow) const;

    // The accessibility answers behind the accessible objects.
    int AccChildCount() const;
    // False when there is no name (the grid, rows, an empty name).
    virtual bool AccName(int ChildId, QString &Name) const;
    // False for the grid itself.
    virtual bool AccValue(int ChildId, QString &Value) const;
    virtual QString AccDescription(int ChildId) const;
    virtual int AccRole(int ChildId) const;
    virtual unsigned AccState(int ChildId) const;
    // Screen rectangle.
    virtual QRect AccLocation(int ChildId) const;
    // The child under a screen point: -1 outside the client area, 0 the grid itself.
    int AccHitTest(const QPoint &ScreenPos) const;
    // False for a direction that is invalid from the grid itself; End is -1
    // when the move is not possible.
    bool AccNavigate(int Dir, int Start, int &End) const;
    // Child id of the current cell when the grid has the focus, else -1.
    int AccFocus() const;
    // Child id of the current cell (-1 when there is none).
    int AccSelection() const;

    // True once an assistive client asked for the grid's accessible object;
    // from then on events are told.
    bool HasAccessibleItem() const { return FAccessibleItem; }
    // While set no event is told (and none is caught up later).
    void SetAccUpdating(bool Value) { FUpdating = Value; }
    bool AccUpdating() const { return FUpdating; }
    // Tells an event about a child (or the grid, 0) when allowed.
    void NotifyAccEvent(int Event, int ChildId);

    TGetAccRoleEvent OnGetAccRole;
    TGetAccStateEvent OnGetAccState;
    TGetAccDescrEvent OnGetAccDescr;
    TGetAccNameEvent OnGetAccName;
    TGetAccValueEvent OnGetAccValue;

signals:
    // An event that was told to assistive clients.
    void AccEventNotified(int Event, int ChildId);

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    friend class TAccessibleGridIface;
    friend QAccessibleInterface *AccessibleGridFactory(const QString &, QObject *);
    void SizeMaybeChanged();
    bool ChildCell(int ChildId, int &ACol, int &ARow) const;

    bool FEditing = false;
    bool FAccessibleItem = false;
    bool FUpdating = false;
    int FLastColCount = -1;
    int FLastRowCount = -1;
    QMetaObject::Connection FModelConns[6];
};
