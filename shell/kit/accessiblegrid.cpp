/*
 * Presents a QTableView to screen readers as a table whose children are cells, or rows under
 * whole-row selection, numbered from 1 with 0 for the grid itself. The factory wraps a grid in a
 * table interface, which makes cell interfaces on demand and keeps their ids in a shared registry
 * until the grid's destructor deletes them. A cell holds only its number and puts each question to
 * the grid's Acc functions, which work from the model and headers and let the OnGetAcc handlers
 * alter most answers. Changes travel the other way through NotifyAccEvent, which stays silent
 * until FAccessibleItem is set, as the factory does.
 */
#include "accessiblegrid.h"

#include <QAccessibleTableCellInterface>
#include <QAccessibleTableInterface>
#include <QAccessibleTextInterface>
#include <QAccessibleWidget>
#include <QGroupBox>
#include <QLabel>
#include <QStackedWidget>
#include <QTabWidget>
#include <QHash>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QWindow>

namespace {

// Accessible cells of each grid, by child id (ids of the accessibility cache).
QHash<const TAccessibleGrid *, QHash<int, QAccessible::Id>> &CellRegistry()
{
    // The key is the bare grid address, so the grid's destructor has to remove its entry;
    // otherwise a later grid at the same address would find the old ids.
    static QHash<const TAccessibleGrid *, QHash<int, QAccessible::Id>> registry;
    return registry;
}

// Translates the STATE_SYSTEM bit mask that the grid and its handlers work with into Qt's state
// flags. Focusable and selectable are set whatever the mask holds.
QAccessible::State ToQtState(unsigned s)
{
    QAccessible::State st;
    st.focusable = true;
    st.selectable = true;
    st.focused = (s & STATE_SYSTEM_FOCUSED) != 0;
    st.selected = (s & STATE_SYSTEM_SELECTED) != 0;
    st.offscreen = (s & STATE_SYSTEM_OFFSCREEN) != 0;
    st.readOnly = (s & STATE_SYSTEM_READONLY) != 0;
    st.checked = (s & STATE_SYSTEM_CHECKED) != 0;
    st.checkStateMixed = (s & STATE_SYSTEM_MIXED) != 0;
    // The mask has no bit here for an unchecked box, so this covers only checked and mixed ones;
    // TAccessibleGridCell::state() adds the unchecked case from the role.
    st.checkable = st.checked || st.checkStateMixed;
    st.linked = (s & STATE_SYSTEM_LINKED) != 0;
    return st;
}

} // namespace

// The name a grid is read by when its owner gave it none: what a sighted user sees it under, the
// label that stands for it (its buddy), the group box or tab page that holds it, else the caption of
// its window.
static QString AccessibleGridName(const QWidget *Grid)
{
    // Climbs from the grid towards its window and takes the first name found, so the nearest
    // container wins. At each level the order is own accessible name, buddy label, group box
    // title, tab text.
    for (const QWidget *w = Grid; w && !w->isWindow(); w = w->parentWidget()) {
        if (!w->accessibleName().isEmpty())
            return w->accessibleName();
        const QWidget *parent = w->parentWidget();
        if (!parent)
            break;
        // Only direct children of the parent are searched, so a buddy label placed in another
        // container is not found.
        for (const QObject *o : parent->children())
            if (const auto *label = qobject_cast<const QLabel *>(o); label && label->buddy() == w)
                return label->text().remove(QLatin1Char('&'));
        if (const auto *box = qobject_cast<const QGroupBox *>(parent); box && !box->title().isEmpty())
            return box->title().remove(QLatin1Char('&'));
        // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
        // grandparent, not its parent.
        if (qobject_cast<const QStackedWidget *>(parent))
            if (const auto *tabs = qobject_cast<const QTabWidget *>(parent->parentWidget())) {
                const int i = tabs->indexOf(const_cast<QWidget *>(w));
                if (i >= 0 && !tabs->tabText(i).isEmpty())
                    return tabs->tabText(i).remove(QLatin1Char('&'));
            }
    }
    return Grid->window()->windowTitle();
}

// A cell (or, with whole-row selection, a row) of a grid, as a Linux screen reader reads it: by
// its value (the grid's AccValue, the owner's say included) as its name, its value and its text,
// with the column's caption as its column header. The grid's own name answers (AccName: the
// caption) stay what the grid answers its owner's questions with.
class TAccessibleGridCell : public QAccessibleInterface,
                            public QAccessibleTableCellInterface,
                            public QAccessibleTextInterface
{
public:
    TAccessibleGridCell(TAccessibleGrid *Grid, int ChildId) : FGrid(Grid), FChildId(ChildId) {}

    int ChildId() const { return FChildId; }
    const TAccessibleGrid *Grid() const { return FGrid.data(); }

    // Checked anew on each call against the present size: with 3 columns and 4 rows the ids 1 to
    // 12 are valid, and when the model shrinks to 2 rows the cells 7 to 12 turn invalid by
    // themselves.
    bool isValid() const override { return FGrid && FChildId >= 1 && FChildId <= FGrid->AccChildCount(); }
    // A cell has no QObject behind it. TAccessibleGridIface::indexOfChild relies on this null to
    // tell cells from interfaces that stand for an object.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return FGrid ? FGrid->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override
    {
        return FGrid ? QAccessible::queryAccessibleInterface(FGrid.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        // The calls below dereference FGrid, so a cell whose grid is gone or whose id is out of
        // range has to leave here.
        if (!isValid())
            return QString();
        QString s;
        switch (t) {
        case QAccessible::Name:
            // A column header by its caption; every other cell by its value.
            if (IsColumnHeader()) {
                FGrid->AccName(FChildId, s);
                break;
            }
            // A data cell's name is its value, so both questions share the AccValue call.
            [[fallthrough]];
        case QAccessible::Value:
            FGrid->AccValue(FChildId, s);
            break;
        case QAccessible::Description:
            s = FGrid->AccDescription(FChildId);
            break;
        default:
            break;
        }
        return s;
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override { return isValid() ? FGrid->AccLocation(FChildId) : QRect(); }
    QAccessible::Role role() const override
    {
        // The number is cast as it is, without a table, so the role codes used by AccRole and by
        // an OnGetAccRole handler must have the same values as QAccessible::Role.
        return isValid() ? static_cast<QAccessible::Role>(FGrid->AccRole(FChildId)) : QAccessible::NoRole;
    }
    QAccessible::State state() const override
    {
        if (!isValid()) {
            QAccessible::State st;
            st.invalid = true;
            return st;
        }
        QAccessible::State st = ToQtState(FGrid->AccState(FChildId));
        const QAccessible::Role r = role();
        // An unchecked box has neither the checked nor the mixed bit, so the mask alone would make
        // it look like a cell that cannot be checked. The role, which a handler may have set,
        // settles it.
        if (r == QAccessible::CheckBox || r == QAccessible::RadioButton)
            st.checkable = true;
        return st;
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface *>(this);
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return nullptr;
    }

    // With whole-row selection a child is a full row, so even the caption row is not treated as a
    // column header and is read by its joined values. The caller must have checked isValid(), as
    // FGrid is used without a test.
    bool IsColumnHeader() const
    {
        int c, r;
        FGrid->ChildIdToCell(FChildId, c, r);
        return !FGrid->RowSelect() && r < FGrid->FixedRows();
    }

    // Text interface: the cell's value, read only, without a caret or selection of its own.
    QString Value() const { return text(QAccessible::Name); }
    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    // Returns the characters from startOffset up to but not including endOffset. A negative or too
    // large end means the end of the value: for "Paris", text(1, -1) sets the end to 5 and gives
    // "aris".
    QString text(int startOffset, int endOffset) const override
    {
        const QString v = Value();
        if (endOffset < 0 || endOffset > v.size())
            endOffset = int(v.size());
        if (startOffset < 0)
            startOffset = 0;
        return startOffset >= endOffset ? QString() : v.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(Value().size()); }
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        return QString();
    }

    // Table cell interface.
    bool isSelected() const override { return isValid() && FGrid->AccSelection() == FChildId; }
    // The header of a cell is the child in the same column of row 0. It is fetched through the
    // table's child(), so the interface already registered for that header is reused. Without a
    // caption row, or when children are whole rows, the list is empty.
    QList<QAccessibleInterface *> columnHeaderCells() const override
    {
        QList<QAccessibleInterface *> r;
        int c, row;
        if (isValid() && FGrid->FixedRows() > 0 && !FGrid->RowSelect()) {
            FGrid->ChildIdToCell(FChildId, c, row);
            if (QAccessibleInterface *t = table())
                if (QAccessibleInterface *h = t->child(FGrid->CellToChildId(c, 0) - 1))
                    r.append(h);
        }
        return r;
    }
    // The counterpart of columnHeaderCells: the header is the child in column 0 of the same row,
    // present only while the vertical header is shown.
    QList<QAccessibleInterface *> rowHeaderCells() const override
    {
        QList<QAccessibleInterface *> r;
        int c, row;
        if (isValid() && FGrid->FixedCols() > 0 && !FGrid->RowSelect()) {
            FGrid->ChildIdToCell(FChildId, c, row);
            if (QAccessibleInterface *t = table())
                if (QAccessibleInterface *h = t->child(FGrid->CellToChildId(0, row) - 1))
                    r.append(h);
        }
        return r;
    }
    // Counted in grid coordinates, so a shown vertical header is column 0 and the first model
    // column is 1. An invalid cell gives -1, and a whole-row child gives 0.
    int columnIndex() const override
    {
        int c = -1, r = -1;
        if (isValid())
            FGrid->ChildIdToCell(FChildId, c, r);
        return c;
    }
    int rowIndex() const override
    {
        int c = -1, r = -1;
        if (isValid())
            FGrid->ChildIdToCell(FChildId, c, r);
        return r;
    }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

private:
    // Becomes null when the grid is destroyed, which makes isValid() false for a cell interface
    // that is still being asked.
    QPointer<TAccessibleGrid> FGrid;
    int FChildId;
};

// The grid itself: a table whose children are the cells.
class TAccessibleGridIface : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    explicit TAccessibleGridIface(TAccessibleGrid *Grid) : QAccessibleWidget(Grid, QAccessible::Table) {}

    TAccessibleGrid *Grid() const { return qobject_cast<TAccessibleGrid *>(object()); }

    int childCount() const override
    {
        const TAccessibleGrid *g = Grid();
        return g ? g->AccChildCount() : 0;
    }
    // Qt counts children from 0 while the grid numbers them from 1, hence the shift by one here
    // and in the callers that pass an id minus 1.
    QAccessibleInterface *child(int index) const override
    {
        TAccessibleGrid *g = Grid();
        if (!g || index < 0 || index >= g->AccChildCount())
            return nullptr;
        const int childId = index + 1;
        QHash<int, QAccessible::Id> &cells = CellRegistry()[g];
        const auto it = cells.constFind(childId);
        // Qt's cache may have dropped the interface while the registry still holds its id, so the
        // id is looked up again; if nothing answers, a new cell replaces the stale entry.
        if (it != cells.constEnd())
            if (QAccessibleInterface *iface = QAccessible::accessibleInterface(it.value()))
                return iface;
        auto *cell = new TAccessibleGridCell(g, childId);
        // Registering hands the cell to Qt's accessibility cache, which owns it from then on. The
        // registry keeps just the id, and the grid's destructor deletes the cell through it.
        cells.insert(childId, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }
    int indexOfChild(const QAccessibleInterface *iface) const override
    {
        // Only cells answer a table cell interface; ours name their grid.
        auto *cellIface = const_cast<QAccessibleInterface *>(iface);
        if (!cellIface || !cellIface->tableCellInterface() || cellIface->object())
            return -1;
        const auto *cell = dynamic_cast<const TAccessibleGridCell *>(iface);
        // A cell of another grid is of the same class, so the owner has to be compared before its
        // number means anything here.
        if (!cell || cell->Grid() != Grid())
            return -1;
        return cell->ChildId() - 1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const TAccessibleGrid *g = Grid();
        if (!g)
            return nullptr;
        const int id = g->AccHitTest(QPoint(x, y));
        // AccHitTest gives -1 outside the grid and 0 on a blank part of it; neither is a cell, so
        // both end as null.
        return id > 0 ? child(id - 1) : nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        const TAccessibleGrid *g = Grid();
        if (g && t == QAccessible::Description)
            return g->AccDescription(0);
        if (g && t == QAccessible::Name)
            return AccessibleGridName(g);
        if (t == QAccessible::Value)
            return QString();
        return QAccessibleWidget::text(t);
    }
    QRect rect() const override
    {
        const TAccessibleGrid *g = Grid();
        return g ? g->AccLocation(0) : QRect();
    }
    QAccessible::Role role() const override
    {
        const TAccessibleGrid *g = Grid();
        return g ? static_cast<QAccessible::Role>(g->AccRole(0)) : QAccessible::Table;
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // Table interface, in grid coordinates.
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override
    {
        const TAccessibleGrid *g = Grid();
        if (!g || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
            return nullptr;
        // Qt passes row before column and the grid takes column before row. With 4 columns,
        // cellAt(2, 1) becomes CellToChildId(1, 2) = 10, which is child index 9.
        return child(g->CellToChildId(column, row) - 1);
    }
    int columnCount() const override
    {
        const TAccessibleGrid *g = Grid();
        // Under whole-row selection the rows are the children, so the table has to report one
        // column for rows times columns to equal childCount().
        return !g ? 0 : (g->RowSelect() ? 1 : g->ColCount());
    }
    int rowCount() const override
    {
        const TAccessibleGrid *g = Grid();
        return g ? g->RowCount() : 0;
    }
    int selectedCellCount() const override { return selectedCells().size(); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return selectedRows().size(); }
    QString columnDescription(int column) const override
    {
        const TAccessibleGrid *g = Grid();
        return g && g->FixedRows() > 0 ? g->CellText(column, 0) : QString();
    }
    QString rowDescription(int row) const override
    {
        const TAccessibleGrid *g = Grid();
        return g && g->FixedCols() > 0 ? g->CellText(0, row) : QString();
    }
    // Holds one cell at most, because AccSelection() reports the current cell and not the view's
    // selection model.
    QList<QAccessibleInterface *> selectedCells() const override
    {
        QList<QAccessibleInterface *> r;
        const TAccessibleGrid *g = Grid();
        if (g && g->AccSelection() > 0)
            if (QAccessibleInterface *c = child(g->AccSelection() - 1))
                r.append(c);
        return r;
    }
    QList<int> selectedColumns() const override { return {}; }
    // Rows count as selected only under whole-row selection, and then it is the current row,
    // numbered with the caption row included.
    QList<int> selectedRows() const override
    {
        const TAccessibleGrid *g = Grid();
        if (g && g->RowSelect() && g->Row() >= 0)
            return {g->Row()};
        return {};
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override
    {
        const TAccessibleGrid *g = Grid();
        return g && g->RowSelect() && g->Row() == row;
    }
    // Assistive clients do not move the selection.
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent *) override {}
};

// Answers for two objects: the grid itself and its viewport. Returning null lets Qt go on to other
// factories and class names.
QAccessibleInterface *AccessibleGridFactory(const QString &classname, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *grid = qobject_cast<TAccessibleGrid *>(object);
    if (grid) {
        // Qt asks with the object's own class name first and then with those of its base classes.
        // Only the first is accepted, so a class derived from the grid is matched by its own name.
        if (classname != QLatin1String(object->metaObject()->className()))
            return nullptr;
    } else {
        // The view's viewport answers as the grid, so no other table object stands for it.
        auto *w = static_cast<QWidget *>(object);
        // QAbstractScrollArea's viewport is a plain QWidget with this fixed object name, and many
        // other views have one too, so the parent is still checked for being a grid.
        if (classname != QLatin1String("QWidget") ||
            w->objectName() != QLatin1String("qt_scrollarea_viewport"))
            return nullptr;
        grid = qobject_cast<TAccessibleGrid *>(w->parentWidget());
        if (!grid)
            return nullptr;
    }
    // Opens the gate in NotifyAccEvent: a grid that no client has asked about sends no events.
    grid->FAccessibleItem = true;
    return new TAccessibleGridIface(grid);
}

namespace {

void InstallFactoryOnce()
{
    // The initializer of a local static runs once in the process, so the constructor can call this
    // function for every grid.
    static const bool installed = [] {
        QAccessible::installFactory(&AccessibleGridFactory);
        return true;
    }();
    (void)installed;
}

} // namespace

TAccessibleGrid::TAccessibleGrid(QWidget *parent) : QTableView(parent)
{
    InstallFactoryOnce();
    // The hidden vertical header is what makes FixedCols() start at 0; SetFixedCols shows it
    // again.
    verticalHeader()->hide();
}

TAccessibleGrid::~TAccessibleGrid()
{
    const auto it = CellRegistry().find(this);
    if (it != CellRegistry().end()) {
        // The ids are copied and the registry entry erased before any interface is deleted, so no
        // half-deleted cell can be reached through the registry.
        const QList<QAccessible::Id> ids = it.value().values();
        CellRegistry().erase(it);
        for (QAccessible::Id id : ids)
            if (QAccessible::accessibleInterface(id))
                QAccessible::deleteAccessibleInterface(id);
    }
}

void TAccessibleGrid::setModel(QAbstractItemModel *model)
{
    // Without this the former model, if it lives on, would keep calling SizeMaybeChanged. On the
    // first call the connections are empty and disconnecting them does nothing.
    for (QMetaObject::Connection &c : FModelConns)
        disconnect(c);
    // The base call comes before the connects below, so the view's own slots are connected first
    // and have already dealt with a change when SizeMaybeChanged runs.
    QTableView::setModel(model);
    if (model) {
        auto changed = [this] { SizeMaybeChanged(); };
        FModelConns[0] = connect(model, &QAbstractItemModel::rowsInserted, this, changed);
        FModelConns[1] = connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
        FModelConns[2] = connect(model, &QAbstractItemModel::columnsInserted, this, changed);
        FModelConns[3] = connect(model, &QAbstractItemModel::columnsRemoved, this, changed);
        FModelConns[4] = connect(model, &QAbstractItemModel::modelReset, this, changed);
        FModelConns[5] = connect(model, &QAbstractItemModel::layoutChanged, this, changed);
    }
    // Takes the new model's size as the starting point, so only later changes count as a reorder;
    // setting the model itself sends no event.
    FLastColCount = ColCount();
    FLastRowCount = RowCount();
}

int TAccessibleGrid::FixedRows() const
{
    // isHidden() tells whether the header was hidden explicitly, not whether it is on screen, so
    // the count is right even before the window is shown.
    return horizontalHeader()->isHidden() ? 0 : 1;
}

void TAccessibleGrid::SetFixedRows(int Value)
{
    // There is just one header row, so every value above 0 means one fixed row.
    horizontalHeader()->setVisible(Value > 0);
}

int TAccessibleGrid::FixedCols() const
{
    return verticalHeader()->isHidden() ? 0 : 1;
}

void TAccessibleGrid::SetFixedCols(int Value)
{
    verticalHeader()->setVisible(Value > 0);
}

// The count includes the fixed column and also hidden model columns. The child numbering rests on
// it, so showing the vertical header or adding a column renumbers the cells.
int TAccessibleGrid::ColCount() const
{
    return (model() ? model()->columnCount() : 0) + FixedCols();
}

int TAccessibleGrid::RowCount() const
{
    return (model() ? model()->rowCount() : 0) + FixedRows();
}

bool TAccessibleGrid::RowSelect() const
{
    return selectionBehavior() == QAbstractItemView::SelectRows;
}

void TAccessibleGrid::SetRowSelect(bool Value)
{
    setSelectionBehavior(Value ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

// The current column in grid coordinates: model column 2 gives 3 while the vertical header is
// shown. Without a current cell the result is -1, which callers test for.
int TAccessibleGrid::Col() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() + FixedCols() : -1;
}

int TAccessibleGrid::Row() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() + FixedRows() : -1;
}

int TAccessibleGrid::LeftCol() const
{
    const int c = columnAt(0);
    // columnAt gives -1 when no column lies at the left edge, as in an empty model; the first
    // scrollable column is reported then.
    return (c < 0 ? 0 : c) + FixedCols();
}

int TAccessibleGrid::TopRow() const
{
    const int r = rowAt(0);
    return (r < 0 ? 0 : r) + FixedRows();
}

int TAccessibleGrid::VisibleColCount() const
{
    if (!model())
        return 0;
    const int width = viewport()->width();
    int n = 0;
    for (int c = LeftCol() - FixedCols(); c < model()->columnCount(); ++c) {
        if (isColumnHidden(c))
            continue;
        // Only the right edge is tested. With a viewport 250 wide and columns of 100, two columns
        // count and the third, ending at 300, does not; a first column partly scrolled out on the
        // left still counts.
        if (columnViewportPosition(c) + columnWidth(c) > width)
            break;
        ++n;
    }
    return n;
}

int TAccessibleGrid::VisibleRowCount() const
{
    if (!model())
        return 0;
    const int height = viewport()->height();
    const int first = TopRow() - FixedRows();
    const int last = rowAt(height - 1);
    const int rows = model()->rowCount();
    if (rows == 0)
        return 0;
    // No row at the bottom edge means the rows end above it, so the last model row is the
    // candidate. With rows of 40 and a height of 100, rowAt(99) is row 2, which ends at 120, so it
    // is dropped and the count is 2.
    int end = last < 0 ? rows - 1 : last;
    // The last row counts only when it fits wholly.
    if (end >= first && rowViewportPosition(end) + rowHeight(end) > height)
        --end;
    return std::max(0, end - first + 1);
}

// Turns grid coordinates into a model index. Fixed cells have no index of their own, so they give
// an invalid one.
QModelIndex TAccessibleGrid::CellIndex(int ACol, int ARow) const
{
    if (!model() || ACol < FixedCols() || ARow < FixedRows())
        return QModelIndex();
    return model()->index(ARow - FixedRows(), ACol - FixedCols());
}

QString TAccessibleGrid::CellText(int ACol, int ARow) const
{
    if (!model() || ACol < 0 || ARow < 0 || ACol >= ColCount() || ARow >= RowCount())
        return QString();
    const int fr = FixedRows(), fc = FixedCols();
    // The corner where both headers meet belongs to neither header's data, so it has to be caught
    // before the two header cases.
    if (ARow < fr && ACol < fc)
        return QString();
    if (ARow < fr)
        return model()->headerData(ACol - fc, Qt::Horizontal, Qt::DisplayRole).toString();
    if (ACol < fc)
        return model()->headerData(ARow - fr, Qt::Vertical, Qt::DisplayRole).toString();
    return model()->index(ARow - fr, ACol - fc).data(Qt::DisplayRole).toString();
}

// Gives the cell's place in the grid widget's coordinates, not the viewport's. An empty rectangle
// means that the cell is hidden, scrolled out entirely or does not exist.
QRect TAccessibleGrid::CellRect(int ACol, int ARow) const
{
    if (!model() || ACol < 0 || ARow < 0 || ACol >= ColCount() || ARow >= RowCount())
        return QRect();
    const QRect vp = viewport()->geometry();
    int x, w, y, h;
    if (ACol < FixedCols()) {
        const QRect g = verticalHeader()->geometry();
        x = g.x();
        w = g.width();
    } else {
        const int c = ACol - FixedCols();
        if (isColumnHidden(c))
            return QRect();
        x = columnViewportPosition(c);
        w = columnWidth(c);
        // Tested while x is still relative to the viewport; the offset is added afterwards. A
        // column at -30 with width 80 ends at 50, so it is partly visible and is returned uncut.
        if (x + w <= 0 || x >= vp.width())
            return QRect();
        x += vp.x();
    }
    if (ARow < FixedRows()) {
        const QRect g = horizontalHeader()->geometry();
        y = g.y();
        h = g.height();
    } else {
        const int r = ARow - FixedRows();
        if (isRowHidden(r))
            return QRect();
        y = rowViewportPosition(r);
        h = rowHeight(r);
        if (y + h <= 0 || y >= vp.height())
            return QRect();
        y += vp.y();
    }
    if (w <= 0 || h <= 0)
        return QRect();
    return QRect(x, y, w, h);
}

bool TAccessibleGrid::MouseCoord(const QPoint &Pos, int &ACol, int &ARow) const
{
    ACol = -1;
    ARow = -1;
    if (!model())
        return false;
    const QRect vp = viewport()->geometry();
    // Column and row are found independently. The header's own y is passed so that only the x of
    // the point decides about the column; the row test below does the same with x.
    if (FixedCols() > 0 && verticalHeader()->geometry().contains(Pos.x(), verticalHeader()->geometry().y()))
        ACol = 0;
    else if (Pos.x() >= vp.left() && Pos.x() <= vp.right()) {
        const int c = columnAt(Pos.x() - vp.x());
        ACol = c < 0 ? -1 : c + FixedCols();
    }
    if (FixedRows() > 0 &&
        horizontalHeader()->geometry().contains(horizontalHeader()->geometry().x(), Pos.y()))
        ARow = 0;
    else if (Pos.y() >= vp.top() && Pos.y() <= vp.bottom()) {
        const int r = rowAt(Pos.y() - vp.y());
        ARow = r < 0 ? -1 : r + FixedRows();
    }
    // A point beyond the last column or row has a -1 on that axis and hits no cell.
    return ACol >= 0 && ARow >= 0;
}

QRect TAccessibleGrid::ClientRect() const
{
    const QRect vp = viewport()->geometry();
    const int left = FixedCols() > 0 ? verticalHeader()->geometry().left() : vp.left();
    const int top = FixedRows() > 0 ? horizontalHeader()->geometry().top() : vp.top();
    // Ending at the viewport's corner keeps the scroll bars out, while the shown headers are
    // included by the left and top taken above.
    return QRect(QPoint(left, top), vp.bottomRight());
}

// Numbers cells from 1, row by row: with 4 columns, column 1 of row 2 is 2 * 4 + 1 + 1 = 10. A
// negative coordinate gives 0, the grid itself, so an event without a current cell names the grid.
int TAccessibleGrid::CellToChildId(int ACol, int ARow) const
{
    if (ACol < 0 || ARow < 0)
        return 0;
    if (RowSelect())
        return ARow + 1;
    return ARow * ColCount() + ACol + 1;
}

// The inverse of CellToChildId: with 4 columns, id 10 gives 9 % 4 = column 1 and 9 / 4 = row 2.
// Ids above AccChildCount() are not caught here, so the caller has to check the upper end.
void TAccessibleGrid::ChildIdToCell(int ChildId, int &ACol, int &ARow) const
{
    ACol = -1;
    ARow = -1;
    if (ChildId <= 0)
        return;
    if (RowSelect()) {
        ACol = 0;
        ARow = ChildId - 1;
        return;
    }
    const int cols = ColCount();
    if (cols <= 0)
        return; // no column: no cell
    ACol = (ChildId - 1) % cols;
    ARow = (ChildId - 1) / cols;
}

bool TAccessibleGrid::ChildCell(int ChildId, int &ACol, int &ARow) const
{
    ChildIdToCell(ChildId, ACol, ARow);
    return ACol >= 0 && ARow >= 0;
}

int TAccessibleGrid::AccChildCount() const
{
    return RowSelect() ? RowCount() : ColCount() * RowCount();
}

bool TAccessibleGrid::AccName(int ChildId, QString &Name) const
{
    Name.clear();
    int c, r;
    // The grid itself and whole rows have no caption to be named by, so for them the handler is
    // not asked either.
    if (ChildId == 0 || RowSelect() || !ChildCell(ChildId, c, r))
        return false;
    if (FixedRows() > 0)
        Name = CellText(c, 0);
    if (OnGetAccName)
        OnGetAccName(const_cast<TAccessibleGrid *>(this), c, r, Name);
    // A handler can supply a name where there is no caption, or clear one, so the result is judged
    // after it ran.
    return !Name.isEmpty();
}

bool TAccessibleGrid::AccValue(int ChildId, QString &Value) const
{
    Value.clear();
    int c, r;
    if (ChildId == 0 || !ChildCell(ChildId, c, r))
        return false;
    // A row's value joins the texts of all its columns, fixed one included, so cells "A" and "7"
    // read as "A, 7". The handler then gets column 0 for the whole row.
    if (RowSelect()) {
        QStringList parts;
        const int cols = ColCount();
        parts.reserve(cols);
        for (int i = 0; i < cols; ++i)
            parts.append(CellText(i, r));
        Value = parts.join(QStringLiteral(", "));
        c = 0;
    } else {
        Value = CellText(c, r);
    }
    if (OnGetAccValue)
        OnGetAccValue(const_cast<TAccessibleGrid *>(this), c, r, Value);
    // True means that the cell exists; its value may still be empty.
    return true;
}

QString TAccessibleGrid::AccDescription(int ChildId) const
{
    int c = -1, r = -1;
    QString d;
    if (ChildId == 0) {
        d = tr("Grid");
    } else {
        ChildIdToCell(ChildId, c, r);
        d = RowSelect() ? tr("Row") : tr("Cell");
    }
    // For the grid itself the handler is called with column and row -1.
    if (OnGetAccDescr)
        OnGetAccDescr(const_cast<TAccessibleGrid *>(this), c, r, d);
    return d;
}

int TAccessibleGrid::AccRole(int ChildId) const
{
    if (ChildId == 0)
        return ROLE_SYSTEM_TABLE;
    int c, r;
    ChildIdToCell(ChildId, c, r);
    int role = ROLE_SYSTEM_CELL;
    // The row is tested first, so the corner cell counts as a column header.
    if (r < FixedRows())
        role = ROLE_SYSTEM_COLUMNHEADER;
    else if (c < FixedCols())
        role = ROLE_SYSTEM_ROWHEADER;
    if (OnGetAccRole)
        OnGetAccRole(const_cast<TAccessibleGrid *>(this), c, r, role);
    return role;
}

unsigned TAccessibleGrid::AccState(int ChildId) const
{
    const bool focus = hasFocus();
    unsigned state = focus ? STATE_SYSTEM_FOCUSED : 0;
    if (ChildId == 0)
        return state;
    int c, r;
    ChildIdToCell(ChildId, c, r);
    if (focus)
        state |= STATE_SYSTEM_SELECTED;
    bool offscreen = false;
    // A whole-row child spans all columns, so only its vertical position can put it off screen.
    if (!RowSelect()) {
        const int left = LeftCol();
        offscreen = c < left || c >= left + VisibleColCount();
    }
    const int top = TopRow();
    if (r < top || r >= top + VisibleRowCount())
        offscreen = true;
    if (offscreen)
        state |= STATE_SYSTEM_OFFSCREEN;
    if (!FEditing)
        state |= STATE_SYSTEM_READONLY;
    // The handler gets the finished mask and can set or clear bits in it, such as the checked
    // ones. The grid itself has returned earlier and never gets here.
    if (OnGetAccState)
        OnGetAccState(const_cast<TAccessibleGrid *>(this), c, r, state);
    return state;
}

QRect TAccessibleGrid::AccLocation(int ChildId) const
{
    QRect rect;
    if (ChildId == 0) {
        rect = ClientRect();
    } else {
        int c, r;
        ChildIdToCell(ChildId, c, r);
        if (RowSelect()) {
            // The row's top and height are taken from the leftmost visible column, as column 0 may
            // be scrolled out. An empty result is not widened, so a row out of view keeps an empty
            // rectangle.
            rect = CellRect(LeftCol(), r);
            if (!rect.isEmpty())
                rect.setWidth(ClientRect().width());
        } else {
            rect = CellRect(c, r);
        }
    }
    return QRect(mapToGlobal(rect.topLeft()), rect.size());
}

// Takes screen coordinates and gives -1 outside the client area, 0 on a part without cells, such
// as below the last row, and otherwise the child id.
int TAccessibleGrid::AccHitTest(const QPoint &ScreenPos) const
{
    const QPoint p = mapFromGlobal(ScreenPos);
    if (!ClientRect().contains(p))
        return -1;
    int c, r;
    if (MouseCoord(p, c, r))
        return CellToChildId(c, r);
    return 0;
}

// Finds the child next to Start in the given direction, staying out of the fixed cells. The return
// value tells whether the question made sense, and End whether there is a neighbour: at an edge it
// returns true with End still -1.
bool TAccessibleGrid::AccNavigate(int Dir, int Start, int &End) const
{
    End = -1;
    const int cols = ColCount(), rows = RowCount();
    const int fc = FixedCols(), fr = FixedRows();
    if (Start == 0) {
        if (Dir == NAVDIR_FIRSTCHILD) {
            End = CellToChildId(fc, fr);
            return true;
        }
        if (Dir == NAVDIR_LASTCHILD) {
            End = CellToChildId(cols - 1, rows - 1);
            return true;
        }
        return false;
    }
    int c, r;
    ChildIdToCell(Start, c, r);
    if (c < 0 || r < 0)
        return false;
    bool ok = true;
    switch (Dir) {
    case NAVDIR_UP:
        ok = r > fr;
        --r;
        break;
    case NAVDIR_DOWN:
        ok = r < rows - 1;
        ++r;
        break;
    case NAVDIR_LEFT:
        ok = c > fc;
        --c;
        break;
    case NAVDIR_RIGHT:
        ok = c < cols - 1;
        ++c;
        break;
    case NAVDIR_NEXT:
        // At the end of a row it goes on to the first column after the fixed one. With 4 columns,
        // one of them fixed, column 3 of row 2 is followed by column 1 of row 3.
        if (c < cols - 1) {
            ++c;
        } else if (r < rows - 1) {
            c = fc;
            ++r;
        } else {
            ok = false;
        }
        break;
    case NAVDIR_PREVIOUS:
        if (c > fc) {
            --c;
        } else if (r > fr) {
            c = cols - 1;
            --r;
        } else {
            ok = false;
        }
        break;
    default:
        break;
    }
    if (ok)
        End = CellToChildId(c, r);
    return true;
}

// Unlike AccSelection, which reports the current cell at any time, this gives -1 while the grid
// lacks the keyboard focus.
int TAccessibleGrid::AccFocus() const
{
    if (!hasFocus() || Col() < 0)
        return -1;
    return CellToChildId(Col(), Row());
}

int TAccessibleGrid::AccSelection() const
{
    return Col() < 0 ? -1 : CellToChildId(Col(), Row());
}

void TAccessibleGrid::NotifyAccEvent(int Event, int ChildId)
{
    // Both flags also hold back the signal below, so its listeners hear nothing during an update
    // or before the grid has an accessible interface.
    if (!FAccessibleItem || FUpdating)
        return;
    // Emitted before the check for an active client and for every event code, including those that
    // have no Qt counterpart below.
    emit AccEventNotified(Event, ChildId);
    if (!QAccessible::isActive())
        return;
    QAccessible::Event type;
    switch (Event) {
    case EVENT_OBJECT_FOCUS:
        type = QAccessible::Focus;
        break;
    case EVENT_OBJECT_LOCATIONCHANGE:
        type = QAccessible::LocationChanged;
        break;
    case EVENT_OBJECT_REORDER:
        type = QAccessible::ObjectReorder;
        break;
    case EVENT_TOGGLE_STATE: {
        // These flags name what changed, not the new values; the client reads those from the
        // cell's state().
        QAccessible::State changed;
        changed.checked = true;
        changed.checkStateMixed = true;
        QAccessibleStateChangeEvent ev(this, changed);
        ev.setChild(ChildId - 1);
        QAccessible::updateAccessibility(&ev);
        return;
    }
    default:
        return;
    }
    QAccessibleEvent ev(this, type);
    // Child indexes start at 0, so id 1 becomes 0, and id 0 becomes -1, which in Qt means the
    // object itself.
    ev.setChild(ChildId - 1);
    QAccessible::updateAccessibility(&ev);
    if (Event == EVENT_OBJECT_FOCUS && ChildId > 0) {
        // The current cell is the grid's selection as well: a screen reader following the
        // selection hears the same cell.
        QAccessibleEvent sel(this, QAccessible::Selection);
        sel.setChild(ChildId - 1);
        QAccessible::updateAccessibility(&sel);
    }
}

void TAccessibleGrid::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    // Not the table view's own selection events: they count children by another numbering than
    // the grid's (a vertical header and no fixed cells) and would name other cells.
    QAbstractItemView::selectionChanged(selected, deselected);
}

void TAccessibleGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // The table view's own focus event is replaced by ours (same numbering,
    // but ours honours whole-row selection and the update state).
    QAbstractItemView::currentChanged(current, previous);
    // Col() and Row() read currentIndex(), which is already the new cell at this point. When the
    // current cell is cleared, nothing is announced.
    if (current.isValid())
        NotifyAccEvent(EVENT_OBJECT_FOCUS, CellToChildId(Col(), Row()));
}

void TAccessibleGrid::mousePressEvent(QMouseEvent *event)
{
    // Has to be read before the base class handles the press, since that may move the current
    // cell.
    const QModelIndex before = currentIndex();
    QTableView::mousePressEvent(event);
    const QModelIndex hit = indexAt(event->position().toPoint());
    // A click on the cell that is already current causes no currentChanged, so its focus event is
    // sent from here. If the press moved the current cell, currentChanged has announced it, and
    // the comparison with the old index prevents a second event.
    if (before.isValid() && hit.isValid() && currentIndex() == before && hit == before)
        NotifyAccEvent(EVENT_OBJECT_FOCUS, CellToChildId(Col(), Row()));
}

void TAccessibleGrid::scrollContentsBy(int dx, int dy)
{
    // Taken before the base call, which shifts the headers that columnAt and rowAt rely on.
    // Scrolling by a few pixels within the same first row and column sends nothing.
    const int left = LeftCol(), top = TopRow();
    QTableView::scrollContentsBy(dx, dy);
    if (left != LeftCol() || top != TopRow())
        NotifyAccEvent(EVENT_OBJECT_LOCATIONCHANGE, CellToChildId(Col(), Row()));
}

// Slot for the model's six structure signals. A reset or a new layout with unchanged counts leaves
// the numbering as it was and sends no reorder event.
void TAccessibleGrid::SizeMaybeChanged()
{
    const int cols = ColCount(), rows = RowCount();
    if (cols == FLastColCount && rows == FLastRowCount)
        return;
    // The sizes are stored before the notification and even if NotifyAccEvent drops it, so a
    // change that was held back is not reported later.
    FLastColCount = cols;
    FLastRowCount = rows;
    NotifyAccEvent(EVENT_OBJECT_REORDER, CellToChildId(Col(), Row()));
}
