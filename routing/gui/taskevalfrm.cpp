/*
 * Edits tables of matching rules, one table per source type within an area, where a rule has a
 * pattern per key column, a task type and a comment. The grid layout is shared by nearly all
 * methods: column 0 is the row number, columns 1 to n are the keys, n + 1 is the task type and n +
 * 2 the comment. LoadTable fills the grid from FTable, EditCell and EditDone carry single cells
 * back into the rules, and SyncOrder carries the row order back. Changing the type or the area and
 * closing with OK go through SaveTable, which can refuse. ValidateData is a separate check started
 * from the menu.
 */
#include "taskevalfrm.h"

#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "model/contactsourcetype.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "model/udata.h"
#include "routing/taskeval.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/gridrowmoveframe.h"
#include "shell/kit/tableaving.h"

#include <QApplication>
#include <QScopedValueRollback>
#include <QComboBox>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString &TaskEvalNoColumnNote()
{
    static const QString text = QStringLiteral(
        "No contact data key column is configured yet.\r\nYou need to add at least one contact data column before "
        "you can start adding rows here.");
    return text;
}

// The rules grid: a dark line between the key columns and the task type, and while a key column's header is
// dragged the red line where it would land (after the target when it moves right, before it when left).
class TTaskEvalGridFrame : public TRQGridFrame
{
public:
    // The form passes itself while its own constructor is still running, so the pointer is just
    // stored here and used later when cells are drawn.
    TTaskEvalGridFrame(TTaskEvalForm *Form, QWidget *Parent) : TRQGridFrame(Parent), FForm(Form) {}

    void GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow) override
    {
        TRQGridFrame::GridDrawCell(Painter, Option, ACol, ARow);
        const QRect r = Option.rect;
        Painter->save();
        const int keys = FForm->KeyColumnCount();
        // The line sits at the left edge of the task type column: with 3 keys that is column 4. It
        // is drawn in the header and beside rules, not in the blank row.
        if (keys > 0 && ACol == keys + 1 && (ARow == 0 || FForm->RuleAt(ARow)))
            Painter->fillRect(QRect(r.left(), r.top(), 2, r.height()), QColor(64, 64, 64));
        const int target = FForm->DragTarget();
        if (ARow == 0 && target >= 0 && ACol == target) {
            // QRect::right() is the last pixel inside the cell, so a 2 pixel bar starts one before
            // it: in a cell 100 wide from 0, right() is 99 and the bar covers 98 and 99.
            const bool after = target > FForm->DragSource();
            Painter->fillRect(QRect(after ? r.right() - 1 : r.left(), r.top(), 2, r.height()), Qt::red);
        }
        Painter->restore();
    }

private:
    TTaskEvalForm *FForm;
};

} // namespace

// Column widths kept for the rest of the run: by key, or "*" and the caption for the columns without one.
class TTaskEvalForm::TMyFormData : public TFormData
{
public:
    QHash<QString, int> Widths;
};

// Tells whether P matches whatever Q matches. An empty P matches any value; "=abc" catches nothing
// but the same "=abc"; a plain "ab" catches "cab" and also "=xaby", because their text contains
// it. A P with text does not catch an empty Q, which accepts more than P does.
bool TaskEvalPatternCatches(const QString &P, const QString &Q)
{
    if (P.isEmpty())
        return true;
    if (P.startsWith(u'='))
        return P == Q;
    return Q.contains(P);
}

// A catches B when this holds in each of the first Count columns, since a rule's patterns apply
// together. A list that is too short yields empty patterns from value(), which stand for any
// value. So ("ab", "") catches ("cab", "x"), but not the other way round.
bool TaskEvalRuleCatches(const QStringList &A, const QStringList &B, int Count)
{
    for (int i = 0; i < Count; ++i) {
        if (!TaskEvalPatternCatches(A.value(i), B.value(i)))
            return false;
    }
    return true;
}

// The minus sign takes a place too, so both ends are measured: -100 to 50 needs 4 characters, not
// 2.
int TTaskEvalForm::IntegerLength(int Minimum, int Maximum)
{
    return int(std::max(QString::number(Maximum).size(), QString::number(Minimum).size()));
}

TTaskEvalForm::TTaskEvalForm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("TaskEvalForm"));
    setWindowTitle(QStringLiteral("Task type assignment for e-mail and work item"));
    setMinimumSize(400, 300);

    auto *layout = new QVBoxLayout(pnlMain);
    AreaFilter = new TAreaFilterFrame(pnlMain, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetOnlyOrg(true);
    layout->addWidget(AreaFilter);
    // The tab bar is hidden and placed in no layout, yet its index still says which type is shown:
    // LoadTable reads it and Ctrl+Tab changes it.
    tcTypes = new QTabBar(pnlMain);
    tcTypes->setObjectName(QStringLiteral("tcTypes"));
    tcTypes->hide();
    lblInfo = new QLabel(
        QStringLiteral("Right-click on a column to insert or delete a column/contact data key."), pnlMain);
    layout->addWidget(lblInfo);
    lblNote = new QLabel(TaskEvalNoColumnNote(), pnlMain);
    lblNote->setObjectName(QStringLiteral("lblNote"));
    lblNote->setWordWrap(true);
    lblNote->hide();
    layout->addWidget(lblNote);
    rqgEval = new TTaskEvalGridFrame(this, pnlMain);
    rqgEval->setObjectName(QStringLiteral("rqgEval"));
    layout->addWidget(rqgEval, 1);

    edPattern = new QLineEdit(rqgEval);
    edPattern->setObjectName(QStringLiteral("edPattern"));
    edPattern->hide();
    edComment = new QLineEdit(rqgEval);
    edComment->setObjectName(QStringLiteral("edComment"));
    edComment->hide();
    cbValues = new QComboBox(rqgEval);
    cbValues->setObjectName(QStringLiteral("cbValues"));
    cbValues->hide();
    // Cleanup waits a moment instead of running inside the selection change that asks for it.
    // CleanupRow starts the timer again while a mouse button is down or a validation is running.
    tmrCleanup = new QTimer(this);
    tmrCleanup->setSingleShot(true);
    tmrCleanup->setInterval(20);
    connect(tmrCleanup, &QTimer::timeout, this, &TTaskEvalForm::CleanupRow);

    // Decided once for the life of the form. Without this right there are no row buttons, no blank
    // row and no moving, and SaveTable does no more than keep the column widths.
    FEditable = ModelSession().HasAccess(alOwn, QStringLiteral("errand"));
    rqgEval->SetColumnClick(false);
    rqgEval->SetButtons(FEditable ? (gbAdd | gbDup | gbDel) : 0);
    rqgEval->SetEmptyEnding(FEditable);
    rqgEval->SetRowSelect(false);
    rqgEval->SetRangeSelect(true);
    rqgEval->SetShowObjectState(true);
    // Mouse events of a header arrive at its viewport, so the filter that feeds HeaderMouse has to
    // sit there and not on the header itself.
    FHeaderPort = rqgEval->Grid()->horizontalHeader()->viewport();
    FHeaderPort->installEventFilter(this);
    rqgEval->SetOnEditQuery([this](TRQGridFrame *, int ACol, int ARow, bool &CanEdit) {
        TTaskEvalRow *rule = RuleAt(ARow);
        // Task type and comment also stay closed until there is a key column, because a rule
        // without one could match nothing in particular.
        CanEdit = FEditable && ACol >= 1 && FTable && KeyColumnCount() > 0 && !(rule && rule->IsDeleted());
    });
    rqgEval->SetOnEditCell([this](TRQGridFrame *, int ACol, int ARow, QWidget *&Editor) { EditCell(ACol, ARow, Editor); });
    rqgEval->OnEditDone = [this](TRQGridFrame *, int ACol, int ARow, const QString &, const QString &NewVal) {
        EditDone(ACol, ARow, NewVal);
    };
    rqgEval->SetOnAdd([this](TRQGridFrame *, int ARow, bool Query, TAddAction &Action) {
        if (!FEditable || !FTable || KeyColumnCount() == 0 || rqgEval->HiddenCount() > 0) {
            Action = aaNone;
            return;
        }
        // The insert kind puts a new rule at a rule's row; with the find bar open only the blank row adds.
        const bool insert = Action == aaInsert && RuleAt(ARow) && !rqgEval->Filter();
        if (Query) {
            Action = insert ? aaInsert : aaAdd;
            return;
        }
        Action = aaNone;
        if (insert) {
            InsertRule(ARow);
            return;
        }
        // The cursor's column is kept but held between the first key and the comment: with 2 keys
        // that is 1 to 4. The rule itself is created in EditDone when a value has been entered.
        const int blank = rqgEval->RowCount() - 1;
        const int col = std::max(1, std::min(rqgEval->Col(), KeyColumnCount() + 2));
        rqgEval->GoToCell(col, blank);
        rqgEval->Edit(col, blank);
    });
    rqgEval->SetOnDup([this](TRQGridFrame *, int ARow, bool Query, TAddAction &Action) {
        if (!CanDuplicate(ARow)) {
            Action = aaNone;
            return;
        }
        if (Query) {
            if (Action != aaNone)
                Action = aaAdd;
            return;
        }
        Action = aaNone;
        DuplicateRule(ARow);
    });
    // The task-type cell of a rule without one shows as missing (the cell holds a chosen value already).
    rqgEval->OnValueCheck = [this](TRQGridFrame *, int ACol, int ARow, TValueState &State) {
        const TTaskEvalRow *rule = RuleAt(ARow);
        if (State == vsNormal && rule && !rule->IsDeleted() && ACol == KeyColumnCount() + 1 &&
            rqgEval->Cells(ACol, ARow).isEmpty())
            State = vsMissing;
    };
    rqgEval->OnFilter = [this](TRQGridFrame *) { FilterChanged(); };
    rqgEval->SetOnDel([this](TRQGridFrame *, int ARow, bool Query, TDelAction &Action) {
        TTaskEvalRow *rule = RuleAt(ARow);
        // A stored rule can be deleted while the find filter hides rows, because RemoveRule leaves
        // its grid row in place. A new rule would lose its row, so it has to wait until no row is
        // hidden.
        const bool allowed = FEditable && rule && !rule->IsDeleted() && !(rule->IsNew() && rqgEval->HiddenCount() > 0);
        if (Query) {
            Action = allowed ? daDelete : daNone;
            return;
        }
        Action = daNone;
        if (!allowed)
            return;
        RemoveRule(ARow);
    });
    // FLeftRow is the row the cursor was on before. It is -1 after a load, so the first selection
    // starts no cleanup, and neither does a move within the same row.
    rqgEval->OnSelChanged = [this](TRQGridFrame *) {
        if (FLeftRow >= 0 && FLeftRow != rqgEval->Row())
            tmrCleanup->start();
        FLeftRow = rqgEval->Row();
    };
    rqgEval->OnMenuPopup = [this](QMenu *Menu) { PopupMenu(Menu); };
    rqgEval->OnCellHint = [this](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Info) {
        Info.HintStr = CellHint(ACol, ARow, Info.HintStr);
    };

    // Created without a parent; the destructor detaches it from the grid and deletes it.
    rmfUpDown = new TGridRowMoveFrame;
    rmfUpDown->setObjectName(QStringLiteral("rmfUpDown"));
    if (FEditable)
        rmfUpDown->SetGrid(rqgEval);
    // The row numbers passed in are not needed: the grid already shows the new order, and
    // SyncOrder reads it from there as a whole.
    rmfUpDown->OnMove = [this](QObject *, int, int) {
        SyncOrder();
        Renumber();
    };

    AreaFilter->OnAreaChanging = [this](QObject *, bool, bool &Allow, TRQObject *) {
        rqgEval->HideEditor();
        Allow = SaveTable();
    };
    AreaFilter->OnAreaChange = [this](QObject *, bool) {
        // The area must be set before the load, which takes its table from FEval.
        FEval->SetArea(AreaFilter->OrgArea());
        LoadTable();
    };

    FEval = new TTaskEval(AreaFilter->OrgArea());
    {
        const QSignalBlocker block(tcTypes);
        // The form opens on the "emailserver" type if the list has it, otherwise on the first tab.
        // FTypeKeys is filled in step with the tabs, so a tab index finds its type key.
        int start = 0;
        for (TRQObject *t : *FEval->SourceTypes()) {
            if (t->DBName() == QLatin1String("emailserver"))
                start = tcTypes->count();
            tcTypes->addTab(t->GuiName());
            FTypeKeys << t->DBName();
        }
        tcTypes->setCurrentIndex(start);
        FType = start;
    }
    connect(tcTypes, &QTabBar::currentChanged, this, &TTaskEvalForm::TypeChange);
    LoadTable();
}

TTaskEvalForm::~TTaskEvalForm()
{
    // The timer and the event filter stop first so that neither calls into a half-closed form. The
    // grid is then emptied before FEval goes, because its rows point to rules of the tables that
    // came from FEval.
    tmrCleanup->stop();
    FHeaderPort->removeEventFilter(this);
    FHeaderPort = nullptr;
    rmfUpDown->SetGrid(nullptr);
    delete rmfUpDown;
    rqgEval->HideEditor();
    rqgEval->Clear();
    FTable = nullptr;
    delete FEval;
}

TTaskEvalRow *TTaskEvalForm::RuleAt(int GridRow) const
{
    // Row 0 is the header. Null also stands for the blank row, which is how the other methods
    // recognise it.
    if (GridRow < 1 || GridRow >= rqgEval->RowCount())
        return nullptr;
    return dynamic_cast<TTaskEvalRow *>(rqgEval->RQObjects(GridRow));
}

int TTaskEvalForm::KeyColumnCount() const
{
    // Three columns are not keys: the number, the task type and the comment. A grid of 6 columns
    // therefore has 3 keys, and the lower bound covers a grid whose columns are not set up yet.
    return std::max(0, rqgEval->ColCount() - 3);
}

TUdata *TTaskEvalForm::KeyOfColumn(int Col) const
{
    // Grid columns count keys from 1 and the table from 0, hence Col - 1. The number, task type
    // and comment columns have no key and give null.
    if (!FTable || Col < 1 || Col > KeyColumnCount())
        return nullptr;
    return FTable->Columns().value(Col - 1);
}

// Looks up the name by the stored id. An id that is not in the value list gives an empty text, and
// OnValueCheck then marks the cell as missing.
QString TTaskEvalForm::TaskTypeName(const QString &ErrandId) const
{
    TUdata *key = FEval->ErrandKey();
    if (!key || !key->ValueList() || ErrandId.isEmpty())
        return QString();
    for (TRQObject *v : *key->ValueList()) {
        if (v->DBName() == ErrandId)
            return v->GetDisplayText();
    }
    return QString();
}

void TTaskEvalForm::LoadTable()
{
    // A pending cleanup and the remembered row belong to the old grid rows and would point at
    // other rules after the load.
    tmrCleanup->stop();
    FLeftRow = -1;
    rqgEval->HideEditor();
    rqgEval->BeginUpdate();
    rqgEval->Clear();
    FTable = FTypeKeys.isEmpty() ? nullptr : FEval->GetData(FTypeKeys.value(tcTypes->currentIndex()));
    QStringList captions{QStringLiteral("#")};
    try {
        if (FTable) {
            for (TUdata *k : FTable->Columns())
                captions << UdataGuiText(k);
            // Called here for its effect: the rows are read inside the try, so an error is shown
            // as a message. RowsLoaded below then decides whether there is anything to fill in.
            FTable->Rows();
        }
    } catch (const ERQException &e) {
        RunMessageBox(QMessageBox::Critical, e.Message(), QMessageBox::Ok, QMessageBox::Ok);
    }
    captions << QStringLiteral("Task type") << QStringLiteral("Comment");
    // KeyColumnCount is worked out from this number, so it has to be set before FillRow runs. Two
    // keys give 5 captions and thus 5 columns.
    rqgEval->SetColCount(int(captions.size()));
    rqgEval->SetCaptions(captions);
    rqgEval->SetNoEdit(0, true);
    if (FTable && FTable->RowsLoaded()) {
        TTaskEvalList *rows = FTable->Rows();
        for (int i = 0; i < rows->Count(); ++i)
            FillRow(rqgEval->AddRow(rows->GetItem(i)));
    }
    rqgEval->EndUpdate(true);
    ApplyWidths();
    UpdateNote();
    rmfUpDown->UpdateMoveButtons();
    rmfUpDown->UpdateAddDelButtons();
}

// Adds a line to the grid's own hint in Base, or returns Base unchanged when there is nothing to
// explain. The note on a missing task type replaces Base. Patterns are explained for text keys
// only.
QString TTaskEvalForm::CellHint(int ACol, int ARow, const QString &Base) const
{
    auto add = [&Base](const QString &Line) { return Base.isEmpty() ? Line : Base + u'\n' + Line; };
    const int n = KeyColumnCount();
    if (ARow == 0)
        return add(ACol == 0 ? QStringLiteral("Row") : QStringLiteral("Right-click to add or delete columns."));
    TTaskEvalRow *rule = RuleAt(ARow);
    if (!rule)
        return Base;
    if (ACol == n + 1 && rule->TaskType().isEmpty())
        return QStringLiteral("Task type is missing here, so this row will not be saved.");
    TUdata *key = KeyOfColumn(ACol);
    const QString pattern = rqgEval->Cells(ACol, ARow);
    if (!key || pattern.isEmpty() || key->GetDataType() != udString)
        return Base;
    if (pattern.startsWith(u'='))
        return add(QStringLiteral("The value of %1 must be exactly \"%2\"").arg(UdataGuiText(key), pattern.mid(1)));
    // A leading backslash lets a pattern start with a plain equals sign: "\=abc" is explained as
    // containing "=abc", while "=abc" means exactly "abc".
    const QString text = pattern.startsWith(QLatin1String("\\=")) ? pattern.mid(1) : pattern;
    return add(QStringLiteral("The value of %1 must contain the string \"%2\"").arg(UdataGuiText(key), text));
}

void TTaskEvalForm::UpdateNote()
{
    lblNote->setVisible(FEditable && KeyColumnCount() == 0);
}

void TTaskEvalForm::FillRow(int GridRow)
{
    TTaskEvalRow *rule = RuleAt(GridRow);
    if (!rule)
        return;
    rqgEval->SetCells(0, GridRow, QString::number(GridRow));
    const int n = KeyColumnCount();
    // Patterns are read with value(), so a rule with fewer patterns than there are key columns
    // shows empty cells for the rest.
    for (int c = 0; c < n; ++c)
        rqgEval->SetCells(c + 1, GridRow, rule->Patterns().value(c));
    rqgEval->SetCells(n + 1, GridRow, TaskTypeName(rule->TaskType()));
    rqgEval->SetCells(n + 2, GridRow, rule->Comment());
    rqgEval->InvalidateRow(GridRow);
}

void TTaskEvalForm::Renumber()
{
    // The number is simply the grid row, so this has to follow whatever shifts rows: a removal, an
    // insertion or a move.
    for (int r = 1; r < rqgEval->RowCount(); ++r) {
        if (RuleAt(r))
            rqgEval->SetCells(0, r, QString::number(r));
    }
    rqgEval->Invalidate();
}

// Brings the table's list into the order of the grid. After each step the front of the list agrees
// with the rules seen so far. With A, C, B in the grid and A, B, C in the list, A stays, C moves
// from 2 to 1 and B is then already in place, so C alone is marked as changed. The table is marked
// as changed in either case.
void TTaskEvalForm::SyncOrder()
{
    if (!FTable)
        return;
    TTaskEvalList *rows = FTable->Rows();
    int index = 0;
    for (int r = 1; r < rqgEval->RowCount(); ++r) {
        TTaskEvalRow *rule = RuleAt(r);
        if (!rule)
            continue;
        const int at = [&] {
            for (int i = 0; i < rows->Count(); ++i) {
                if (rows->GetItem(i) == rule)
                    return i;
            }
            return -1;
        }();
        if (at >= 0 && at != index) {
            rows->Move(at, index);
            rule->SetChanged();
        }
        ++index;
    }
    FTable->SetChanged();
}

void TTaskEvalForm::EditCell(int ACol, int ARow, QWidget *&Editor)
{
    Editor = nullptr;
    if (!FTable)
        return;
    const int n = KeyColumnCount();
    const QString current = rqgEval->Cells(ACol, ARow);
    if (ACol == n + 2) {
        edComment->setMaxLength(32767);
        edComment->setText(current);
        Editor = edComment;
        return;
    }
    TUdata *key = ACol == n + 1 ? FEval->ErrandKey() : KeyOfColumn(ACol);
    if (!key)
        return;
    // Keys with a value list and the task type are chosen from the combo box; other keys use the
    // line edit further down.
    if (ACol == n + 1 || (key->ValueList() && key->ValueList()->Count() > 0)) {
        cbValues->clear();
        // Remembers which column the items belong to, so that EditDone does not take an id from a
        // combo box filled for another column.
        FValuesColumn = ACol;
        // The empty item lets a key match any value again. A task type is required, so its list
        // has no empty item.
        if (ACol != n + 1)
            cbValues->addItem(QString());
        if (key->ValueList()) {
            for (TRQObject *v : *key->ValueList())
                cbValues->addItem(v->GetDisplayText(), v->DBName());
        }
        // The task type is the rule's own by its id: task types of equal names stay apart.
        const TTaskEvalRow *rule = ACol == n + 1 ? RuleAt(ARow) : nullptr;
        const int own = rule && !rule->TaskType().isEmpty() ? cbValues->findData(rule->TaskType()) : -1;
        // The rule's own id comes first, then the text shown in the cell. If neither is found,
        // findText gives -1 and the first item is selected.
        cbValues->setCurrentIndex(std::max(0, own >= 0 ? own : cbValues->findText(current)));
        Editor = cbValues;
        return;
    }
    // The one line edit serves many columns, so the settings of the last key are undone first. A
    // limit of 10 left behind would cut a longer pattern of a key type that sets no limit of its
    // own.
    edPattern->setValidator(nullptr);
    edPattern->setMaxLength(32767);
    edPattern->setPlaceholderText(QString());
    edPattern->setToolTip(QString());
    switch (key->GetDataType()) {
    case udString: {
        edPattern->setMaxLength(key->Maximum());
        const QString cue = QStringLiteral("Enter text (max %1 characters). A leading \"=\" means exact match, "
                                           "otherwise the text need only match a part of the key value.")
                                .arg(key->Maximum());
        edPattern->setPlaceholderText(cue);
        edPattern->setToolTip(cue);
        // Accepts tab, line breaks, printable ASCII and the characters from U+00A0 to U+00FF; the
        // validator matches the whole text, so one other character is enough to refuse the input.
        edPattern->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[\\t\\n\\r\\x20-\\x7e\\xa0-\\xff]*")), edPattern));
        break;
    }
    case udInteger: {
        // A minus sign may be typed only if the range goes below zero. The length comes from the
        // longer end: the range -5 to 100 gives 3 characters.
        const bool negative = key->Minimum() < 0;
        edPattern->setMaxLength(IntegerLength(key->Minimum(), key->Maximum()));
        edPattern->setPlaceholderText(
            QStringLiteral("Enter number [%1:%2]").arg(key->Minimum()).arg(key->Maximum()));
        edPattern->setValidator(new QRegularExpressionValidator(
            QRegularExpression(negative ? QStringLiteral("-?[0-9]*") : QStringLiteral("[0-9]*")), edPattern));
        break;
    }
    case udPhoneNumber:
        edPattern->setMaxLength(key->Maximum());
        edPattern->setPlaceholderText(
            QStringLiteral("Enter telephone number (max %1 characters)").arg(key->Maximum()));
        edPattern->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[+0-9]*")), edPattern));
        break;
    default:
        break;
    }
    // Set after the length limit, since QLineEdit cuts a text to the limit in force when it is
    // set.
    edPattern->setText(current);
    Editor = edPattern;
}

void TTaskEvalForm::EditDone(int ACol, int ARow, const QString &NewVal)
{
    if (!FTable)
        return;
    TTaskEvalRow *rule = RuleAt(ARow);
    const int n = KeyColumnCount();
    // The blank row becomes a rule with its first value; leaving it empty creates nothing. The
    // rule joins the table's list and the grid, and ARow is replaced by the row it now has, which
    // FillRow needs below.
    if (!rule) {
        if (NewVal.isEmpty())
            return;
        rule = new TTaskEvalRow(FTable);
        FTable->Rows()->Add(rule);
        FTable->SetChanged();
        ARow = rqgEval->AddRow(rule);
    }
    if (ACol == n + 1) {
        QString id;
        // The item chosen holds the task type's id; a text typed or pasted is taken by the first name.
        if (FValuesColumn == ACol && cbValues->currentIndex() >= 0 && cbValues->currentText() == NewVal &&
            cbValues->currentData().isValid()) {
            id = cbValues->currentData().toString();
        } else if (TUdata *key = FEval->ErrandKey(); key && key->ValueList()) {
            for (TRQObject *v : *key->ValueList()) {
                if (v->GetDisplayText() == NewVal) {
                    id = v->DBName();
                    break;
                }
            }
        }
        // A text that matches no task type name leaves the id empty, and FillRow then empties the
        // cell.
        rule->SetTaskType(id);
    } else if (ACol == n + 2) {
        rule->SetComment(NewVal);
    } else if (ACol >= 1) {
        rule->SetPattern(ACol - 1, NewVal);
    }
    // The table learns of the change through the rule: if the rule still counts as saved after the
    // edit, the table is not marked.
    if (!rule->IsSaved())
        FTable->SetChanged();
    FillRow(ARow);
    rmfUpDown->UpdateMoveButtons();
    rmfUpDown->UpdateAddDelButtons();
}

// Treats the two kinds of rule differently. A new one leaves the grid and the table at once, and
// the rows below move up. A stored one keeps its grid row and is just drawn again after DeleteRow.
// Loops that call this must allow for both, which is why most of them run from the last row to the
// first.
void TTaskEvalForm::RemoveRule(int GridRow)
{
    TTaskEvalRow *rule = RuleAt(GridRow);
    if (!rule)
        return;
    rqgEval->HideEditor();
    if (rule->IsNew()) {
        rqgEval->DelRow(GridRow);
        FTable->DeleteRow(rule);
        Renumber();
    } else {
        FTable->DeleteRow(rule);
        rqgEval->InvalidateRow(GridRow);
    }
    rmfUpDown->UpdateMoveButtons();
    rmfUpDown->UpdateAddDelButtons();
}

void TTaskEvalForm::CleanupRow()
{
    // The questions of a validation hold rules of the rows they ask about: none goes while they are open.
    if (FValidating) {
        tmrCleanup->start();
        return;
    }
    // While a button is held, a click or drag may still be using the row numbers, so the cleanup
    // tries again later.
    if (QApplication::mouseButtons() != Qt::NoButton) {
        tmrCleanup->start();
        return;
    }
    // Someone is typing, so nothing is removed and the timer is not started again; the next change
    // of row does that.
    if (edPattern->hasFocus() || edComment->hasFocus() || cbValues->hasFocus())
        return;
    // Removes new rules without a pattern, except the one under the cursor, even if they have a
    // comment or a task type. Going upwards keeps the numbers of the rows still to be checked
    // valid.
    for (int r = rqgEval->RowCount() - 1; r >= 1; --r) {
        TTaskEvalRow *rule = RuleAt(r);
        if (rule && r != rqgEval->Row() && rule->IsNew() && rule->HasNoTerms())
            RemoveRule(r);
    }
}

void TTaskEvalForm::InsertColumn(TUdata *Key)
{
    if (!FTable || !Key || FTable->Columns().contains(Key))
        return;
    rqgEval->HideEditor();
    const int n = KeyColumnCount();
    // The new key goes in front of the cursor's column. With 2 keys and the cursor on the task
    // type, column 3, it becomes the third key: grid column 3, table index 2. From the number
    // column it becomes the first key, from the comment column the last.
    const int at = std::clamp(rqgEval->Col(), 1, n + 1);
    FTable->InsertColumn(at - 1, Key);
    rqgEval->InsertCol(at);
    rqgEval->SetCaptions(at, UdataGuiText(Key));
    for (int r = 1; r < rqgEval->RowCount(); ++r)
        rqgEval->SetCells(at, r, QString());
    rqgEval->SetNoEdit(at, false);
    rqgEval->FitColumn(at, true, false);
    UpdateNote();
}

bool TTaskEvalForm::DeleteColumn(int Col)
{
    const int n = KeyColumnCount();
    // The last remaining key column cannot be deleted, because rules cannot be edited without one.
    if (!FTable || Col < 1 || Col > n || n <= 1)
        return false;
    // The rules the find filter hides count too.
    bool filled = false;
    for (int r = 1; r < rqgEval->RowCount() && !filled; ++r)
        filled = RuleAt(r) && !rqgEval->Cells(Col, r).isEmpty();
    // The grid may lack rules that the filter hides, so the table's own list is searched as well
    // before the column counts as empty.
    TTaskEvalList *rules = FTable->Rows();
    for (int i = 0; i < rules->Count() && !filled; ++i)
        filled = !rules->GetItem(i)->IsDeleted() && !rules->GetItem(i)->Patterns().value(Col - 1).isEmpty();
    if (filled &&
        RunMessageBox(QMessageBox::Question,
                      QStringLiteral("The column \"%1\" is not empty, are you sure you want to delete it?")
                          .arg(rqgEval->Captions(Col)),
                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return false;
    rqgEval->HideEditor();
    FTable->RemoveColumn(Col - 1);
    rqgEval->DelCol(Col);
    UpdateNote();
    return true;
}

// Removes rules that lack patterns or a task type, without asking. It differs from CleanupRow,
// which spares stored rules and the current row.
void TTaskEvalForm::DeleteUnusedRows()
{
    for (int r = rqgEval->RowCount() - 1; r >= 1; --r) {
        TTaskEvalRow *rule = RuleAt(r);
        if (rule && !rule->IsDeleted() && (rule->HasNoTerms() || rule->TaskType().isEmpty()))
            RemoveRule(r);
    }
}

bool TTaskEvalForm::ValidateData()
{
    // Message boxes run their own event loop, in which the cleanup timer can fire. The flag makes
    // CleanupRow wait, and the rollback resets it on each way out, including Cancel.
    const QScopedValueRollback<bool> validating(FValidating, true);
    rqgEval->CommitEditor();
    const int n = KeyColumnCount();
    // Each kind of question has a pair: the first flag says that it need not be asked again, the
    // second holds the answer to use from then on.
    bool noTermsToAll = false, noTermsDelete = false;
    bool noTypeToAll = false, noTypeDelete = false;
    bool catchToAll = false, catchDelete = false;
    bool valid = true;
    for (int i = 1; i < rqgEval->RowCount(); ++i) {
        TTaskEvalRow *rule = RuleAt(i);
        if (!rule || rule->IsDeleted())
            continue;
        const bool noTerms = rule->HasNoTerms();
        // A rule that lacks both its patterns and its task type is asked about once, as one
        // without terms.
        if (noTerms || rule->TaskType().isEmpty()) {
            bool &toAll = noTerms ? noTermsToAll : noTypeToAll;
            bool &del = noTerms ? noTermsDelete : noTypeDelete;
            if (!toAll) {
                const QString text = noTerms ? QStringLiteral("No terms on row %1 makes it useless. Delete it?")
                                             : QStringLiteral("No assigned task type on row %1 makes it useless. Delete it?");
                switch (RunMessageBox(QMessageBox::Question, text.arg(i),
                                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::NoToAll |
                                          QMessageBox::YesToAll,
                                      QMessageBox::YesToAll)) {
                case QMessageBox::Cancel:
                    return false;
                case QMessageBox::Yes: del = true; break;
                case QMessageBox::YesToAll: del = true; toAll = true; break;
                case QMessageBox::NoToAll: del = false; toAll = true; break;
                default: del = false; break;
                }
            }
            if (del) {
                const bool isNew = rule->IsNew();
                RemoveRule(i);
                // The next rule has moved up to row i, so the loop has to look at i again. A
                // deleted stored rule keeps its row and needs no step back.
                if (isNew)
                    --i;
            }
            // Such a row is not compared with later ones. Empty patterns catch everything, so a
            // rule without terms would report each rule after it as useless.
            continue;
        }
        // Rules are compared with later ones only: "ab" on row 1 makes "abc" on row 2 useless,
        // while the reverse order is accepted. Running j downwards means that RemoveRule(j) shifts
        // just the rows already compared.
        for (int j = rqgEval->RowCount() - 1; j > i; --j) {
            TTaskEvalRow *later = RuleAt(j);
            if (!later || later->IsDeleted() || !TaskEvalRuleCatches(rule->Patterns(), later->Patterns(), n))
                continue;
            rqgEval->SelectRow(i);
            // Catching in both directions means that the two rules match the same values.
            const bool identical = TaskEvalRuleCatches(later->Patterns(), rule->Patterns(), n);
            bool del = catchDelete;
            // Identical rules are asked about each time, even after an answer for all, and their
            // question has no buttons for all. An answer given for all is thus used just for rules
            // that are caught but differ.
            if (identical || !catchToAll) {
                const QString text =
                    identical ? QStringLiteral("The terms of row %1 are identical to those of row %2,\r\nand thus renders "
                                               "row %2 useless.\r\nRemove row %2?")
                              : QStringLiteral("The terms of row %1 catches everything row %2 would catch,\r\nand thus "
                                               "renders row %2 useless.\r\nRemove row %2?");
                const auto buttons = identical ? (QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)
                                               : (QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel |
                                                  QMessageBox::NoToAll | QMessageBox::YesToAll);
                switch (RunMessageBox(QMessageBox::Question, text.arg(i).arg(j), buttons,
                                      identical ? QMessageBox::Yes : QMessageBox::No)) {
                case QMessageBox::Cancel:
                    return false;
                case QMessageBox::Yes: del = true; break;
                case QMessageBox::YesToAll: del = catchDelete = catchToAll = true; break;
                case QMessageBox::NoToAll: del = catchDelete = false; catchToAll = true; break;
                default: del = false; break;
                }
            }
            // A useless rule that is kept makes the whole result negative, while a removed one
            // does not.
            if (del)
                RemoveRule(j);
            else
                valid = false;
        }
    }
    if (valid)
        RunMessageBox(QMessageBox::Information, QStringLiteral("Validation successful!"), QMessageBox::Ok,
                      QMessageBox::Ok);
    else
        RunMessageBox(QMessageBox::Warning,
                      QStringLiteral("Validation complete. There were inconsistencies - review your data."),
                      QMessageBox::Ok, QMessageBox::Ok);
    return valid;
}

// Returns true when the caller may leave the table: it was saved, there was nothing to save or it
// may not be edited. False means that the user has to stay with the data. The cleanup comes before
// the checks, so that abandoned rows raise no questions.
bool TTaskEvalForm::SaveTable()
{
    if (!FTable)
        return true;
    // Widths are kept before the test for the right to edit, so they are remembered for readers
    // too.
    StoreWidths();
    if (!FEditable)
        return true;
    rqgEval->CommitEditor();
    // The steps below walk through the grid's rows, so the find bar is closed before they start.
    if (rqgEval->Filter())
        rqgEval->ShowFind(false, false);
    // A row just left and due to go goes first: the save and its questions see the rows that stay.
    if (tmrCleanup->isActive()) {
        tmrCleanup->stop();
        CleanupRow();
    }
    // A rule inserted and given up before anything was typed into it (still the current row, so never
    // left) was never the administrator's: it goes too.
    for (int r = rqgEval->RowCount() - 1; r >= 1; --r) {
        const TTaskEvalRow *rule = RuleAt(r);
        if (rule && rule->IsNew() && rule->HasNoTerms() && rule->TaskType().isEmpty() && rule->Comment().isEmpty())
            RemoveRule(r);
    }
    // The grid's key cells into the rules.
    const int n = KeyColumnCount();
    for (int r = 1; r < rqgEval->RowCount(); ++r) {
        if (TTaskEvalRow *rule = RuleAt(r); rule && !rule->IsDeleted()) {
            for (int c = 0; c < n; ++c)
                rule->SetPattern(c, rqgEval->Cells(c + 1, r));
            // Writing the cells back can change a rule, and the table has to know before IsSaved
            // is asked below.
            if (!rule->IsSaved())
                FTable->SetChanged();
        }
    }
    for (int r = 1; r < rqgEval->RowCount(); ++r) {
        TTaskEvalRow *rule = RuleAt(r);
        // Tested even if nothing was changed. The first such rule gets the cursor, and its editor
        // opens after the message, because the message box would take the focus from it.
        if (rule && !rule->IsDeleted() && rule->TaskType().isEmpty()) {
            rqgEval->GoToCell(n + 1, r);
            RunMessageBox(QMessageBox::Critical, QStringLiteral("Some rows have undefined task type."),
                          QMessageBox::Ok, QMessageBox::Ok);
            rqgEval->Edit(n + 1, r);
            return false;
        }
    }
    // With no changes there is nothing to write, and the grid stays as it is without a reload.
    if (FTable->IsSaved())
        return true;
    bool anyNoTerms = false;
    for (int r = 1; r < rqgEval->RowCount(); ++r) {
        TTaskEvalRow *rule = RuleAt(r);
        anyNoTerms = anyNoTerms || (rule && !rule->IsDeleted() && rule->HasNoTerms());
    }
    if (anyNoTerms) {
        const QString text =
            QStringLiteral("The grid contains rows with no values to match, and thus will have no effect at all.\r\n\r\n"
                           "Would you like to delete the useless rows?\r\nClick [%1] to delete the rows,\r\n[%2] to keep "
                           "the rows,\r\n[%3] to keep the rows and review the data, or\r\n[%4] to delete the rows and "
                           "review the data.")
                .arg(QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Cancel"), QStringLiteral("Retry"));
        const auto answer =
            RunMessageBox(QMessageBox::Question, text,
                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Retry,
                          QMessageBox::Retry);
        // Cancel and Retry both end without saving, but Retry removes the rows first. Yes removes
        // them and saves, and No goes on to save with the rows still there.
        if (answer == QMessageBox::Cancel)
            return false;
        if (answer == QMessageBox::Yes || answer == QMessageBox::Retry) {
            for (int r = rqgEval->RowCount() - 1; r >= 1; --r) {
                TTaskEvalRow *rule = RuleAt(r);
                if (rule && !rule->IsDeleted() && rule->HasNoTerms())
                    RemoveRule(r);
            }
            if (answer == QMessageBox::Retry)
                return false;
        }
    }
    try {
        FTable->SaveToDB(true);
    } catch (const ERQException &e) {
        // The grid and the rules keep the edits after a failure, so the user can correct them and
        // try again.
        RunMessageBox(QMessageBox::Critical, QStringLiteral("The change could not be saved because: %1").arg(e.Message()),
                      QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    // The grid is built anew from the table, so row numbers taken before a successful save must
    // not be used after it.
    LoadTable();
    return true;
}

void TTaskEvalForm::TypeChange(int Index)
{
    // FType is the type on show and changes only when SaveTable lets it go. A signal for that same
    // index needs neither a save nor a load.
    if (Index == FType)
        return;
    rqgEval->HideEditor();
    if (AskLeavingTab(tcTypes, FType, [this] { return SaveTable(); })) {
        FType = Index;
        LoadTable();
    }
}

void TTaskEvalForm::PopupMenu(QMenu *Menu)
{
    // The grid's menu lives as long as the grid: the form's items go in once and are updated at every popup.
    if (!pmiValidate) {
        pmiInsertColumn = new QMenu(QStringLiteral("Insert column"), this);
        pmiInsertColumn->setObjectName(QStringLiteral("pmiInsertColumn"));
        pmiDeleteColumn = new QAction(QStringLiteral("Delete column"), this);
        pmiDeleteColumn->setObjectName(QStringLiteral("pmiDeleteColumn"));
        connect(pmiDeleteColumn, &QAction::triggered, this, [this] { DeleteColumn(FMenuCol); });
        pmiDeleteUnused = new QAction(QStringLiteral("Delete unused rows"), this);
        pmiDeleteUnused->setObjectName(QStringLiteral("pmiDeleteUnused"));
        connect(pmiDeleteUnused, &QAction::triggered, this, [this] { DeleteUnusedRows(); });
        pmiValidate = new QAction(QStringLiteral("Validate data"), this);
        pmiValidate->setObjectName(QStringLiteral("pmiValidate"));
        connect(pmiValidate, &QAction::triggered, this, [this] { ValidateData(); });
        Menu->addSeparator();
        Menu->addMenu(pmiInsertColumn);
        Menu->addAction(pmiDeleteColumn);
        Menu->addAction(pmiDeleteUnused);
        Menu->addAction(pmiValidate);
    }
    const int n = KeyColumnCount();
    // Kept in a member because the menu item is triggered after this method has returned, and
    // DeleteColumn then needs the column the menu was opened on.
    FMenuCol = rqgEval->Col();
    pmiInsertColumn->clear();
    if (FEditable && FTable) {
        // The submenu is built again at each popup from the keys of this source type, leaving out
        // those that already have a column, since InsertColumn refuses a key twice.
        if (TUdataSubset *subset = FEval->Keys()->GetSubset(FTable->DBName())) {
            for (int i = 0; i < subset->Count(); ++i) {
                TUdata *key = subset->GetItem(i);
                if (!FTable->Columns().contains(key))
                    pmiInsertColumn->addAction(UdataGuiText(key), this, [this, key] { InsertColumn(key); });
            }
        }
    }
    // A key can be inserted in front of a key column or the task type, but not from the number or
    // the comment column. Deleting needs a key column and at least one more beside it.
    pmiInsertColumn->setEnabled(!pmiInsertColumn->isEmpty() && FMenuCol != 0 && FMenuCol != n + 2);
    pmiInsertColumn->menuAction()->setVisible(FEditable);
    pmiDeleteColumn->setEnabled(FMenuCol >= 1 && FMenuCol <= n && n > 1);
    pmiDeleteColumn->setVisible(FEditable);
    pmiDeleteUnused->setVisible(FEditable);
}

void TTaskEvalForm::done(int Result)
{
    // If SaveTable refuses, the form stays open. Other results close it without saving.
    if (IsOkResult(Result) && !SaveTable())
        return;
    TStandardForm::done(Result);
}

bool TTaskEvalForm::FormKeyDown(QKeyEvent *Event)
{
    if ((Event->key() == Qt::Key_Tab || Event->key() == Qt::Key_Backtab) && (Event->modifiers() & Qt::ControlModifier)) {
        const int n = tcTypes->count();
        // Backtab and Shift both mean backwards, which is a step of n - 1: with 3 types, (0 + 2) %
        // 3 leads from the first to the last.
        const bool back = Event->key() == Qt::Key_Backtab || (Event->modifiers() & Qt::ShiftModifier);
        if (n > 0)
            tcTypes->setCurrentIndex((tcTypes->currentIndex() + (back ? n - 1 : 1)) % n);
        return true;
    }
    return TStandardForm::FormKeyDown(Event);
}

void TTaskEvalForm::InsertRule(int GridRow)
{
    if (!FTable || !RuleAt(GridRow))
        return;
    rqgEval->HideEditor();
    // The rule exists before anything is typed, unlike one begun in the blank row. If it is
    // abandoned, CleanupRow or SaveTable takes it out again.
    auto *rule = new TTaskEvalRow(FTable);
    FTable->Rows()->Add(rule);
    FTable->SetChanged();
    int row = GridRow;
    rqgEval->InsertRow(rule, row);
    // Add put the rule into the list without a position, while the grid shows it at the chosen
    // row; this brings the list into line.
    SyncOrder();
    FillRow(row);
    Renumber();
    rqgEval->GoToCell(1, row);
    rqgEval->Edit(1, row);
    rmfUpDown->UpdateMoveButtons();
    rmfUpDown->UpdateAddDelButtons();
}

// A rule that is itself incomplete is not copied, nor is one copied while the filter hides rows.
bool TTaskEvalForm::CanDuplicate(int GridRow) const
{
    const TTaskEvalRow *rule = RuleAt(GridRow);
    return FEditable && FTable && rule && !rule->IsDeleted() && !rule->TaskType().isEmpty() &&
           !rule->HasNoTerms() && rqgEval->HiddenCount() == 0;
}

bool TTaskEvalForm::DuplicateRule(int GridRow)
{
    // The open edit goes into the rule first, because it belongs in the copy and may also decide
    // whether copying is allowed.
    rqgEval->CommitEditor();
    if (!CanDuplicate(GridRow))
        return false;
    TTaskEvalRow *copy = TTaskEvalRow::CopyOf(*RuleAt(GridRow));
    FTable->Rows()->Add(copy);
    FTable->SetChanged();
    // The copy is added after the existing rules rather than below its source, in the grid as in
    // the list, so SyncOrder is not needed.
    const int row = rqgEval->AddRow(copy);
    FillRow(row);
    rqgEval->GoToCell(1, row);
    rqgEval->Edit(1, row);
    rmfUpDown->UpdateMoveButtons();
    rmfUpDown->UpdateAddDelButtons();
    return true;
}

void TTaskEvalForm::MoveKeyColumn(int From, int To)
{
    const int n = KeyColumnCount();
    // Both ends must be key columns; the number, task type and comment keep their places. Grid and
    // table make the same move, one counting from 1 and the other from 0: column 3 to 1 is index 2
    // to 0.
    if (!FTable || !FEditable || From == To || From < 1 || From > n || To < 1 || To > n)
        return;
    rqgEval->HideEditor();
    rqgEval->MoveCol(From, To);
    FTable->MoveColumn(From - 1, To - 1);
    rqgEval->Invalidate();
}

void TTaskEvalForm::FilterChanged()
{
    // SyncOrder takes the order from the grid's rows, so rows may be moved only while none is
    // hidden. The blank row goes too, as adding is refused during that time.
    const bool whole = rqgEval->HiddenCount() == 0;
    rmfUpDown->SetAllowMove(whole);
    rqgEval->SetEmptyEnding(FEditable && whole);
    // Back into rule order unless the administrator sorted the grid.
    if (FTable && !rqgEval->Sorted()) {
        TTaskEvalList *rows = FTable->Rows();
        int at = TRQGridFrame::FixedRows();
        // Goes through the rules in list order and puts each one shown at the next free row. With
        // rules A, B, C, D, B hidden and D, A, C on show, A goes to the first row, C to the
        // second, and D is then in place. Hidden rules have no row and are passed over.
        for (int i = 0; i < rows->Count(); ++i) {
            const int row = rqgEval->RowOf(rows->GetItem(i));
            if (row < TRQGridFrame::FixedRows())
                continue;
            if (row != at)
                rqgEval->MoveRow(row, at);
            ++at;
        }
        Renumber();
    }
    rmfUpDown->UpdateMoveButtons();
    rmfUpDown->UpdateAddDelButtons();
}

bool TTaskEvalForm::eventFilter(QObject *Watched, QEvent *Event)
{
    // FHeaderPort is set to null when the form closes, which ends the handling. Returning true
    // keeps the event from the header itself.
    if (FHeaderPort && Watched == FHeaderPort) {
        switch (Event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            if (HeaderMouse(static_cast<QMouseEvent *>(Event)))
                return true;
            break;
        default:
            break;
        }
    }
    return TStandardForm::eventFilter(Watched, Event);
}

bool TTaskEvalForm::HeaderMouse(QMouseEvent *Event)
{
    QHeaderView *header = rqgEval->Grid()->horizontalHeader();
    const QPoint pos = Event->position().toPoint();
    const int n = KeyColumnCount();
    // Beyond the last column this is -1, which the range tests below reject.
    const int col = header->logicalIndexAt(pos.x());
    switch (Event->type()) {
    case QEvent::MouseButtonPress:
        EndColumnDrag();
        // A press just notes a possible drag and is passed on, so that clicks and resizing still
        // reach the header. With a single key column there is nowhere to drag to.
        if (Event->button() == Qt::LeftButton && FEditable && col >= 1 && col <= n && n > 1) {
            FDragFrom = col;
            FDragStart = pos;
        }
        return false;
    case QEvent::MouseMove: {
        if (FDragFrom < 0 || !(Event->buttons() & Qt::LeftButton))
            return false;
        if (!FDragging) {
            // Until the pointer has gone the system's drag distance the movement still counts as a
            // click.
            if ((pos - FDragStart).manhattanLength() < QApplication::startDragDistance())
                return false;
            FDragging = true;
            rqgEval->HideEditor();
            // The drag image: a picture of the header cell.
            const QRect cell(header->sectionViewportPosition(FDragFrom), 0, header->sectionSize(FDragFrom),
                             header->viewport()->height());
            FDragImage = new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint);
            FDragImage->setObjectName(QStringLiteral("lblDragImage"));
            FDragImage->setPixmap(header->viewport()->grab(cell));
            FDragImage->setWindowOpacity(0.7);
            FDragImage->resize(cell.size());
            FDragImage->show();
        }
        // The picture is centred under the pointer: at a width of 80 it starts 40 pixels to the
        // left.
        FDragImage->move(header->viewport()->mapToGlobal(pos) - QPoint(FDragImage->width() / 2, 0));
        // The dragged column itself and the columns that are not keys are no target. The header is
        // redrawn only when the target changes, and GridDrawCell then draws the red line there.
        const int target = col >= 1 && col <= n && col != FDragFrom ? col : -1;
        if (target != FDragTarget) {
            FDragTarget = target;
            header->viewport()->update();
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (Event->button() != Qt::LeftButton || FDragFrom < 0)
            return false;
        // The state is copied first because EndColumnDrag resets it. The release after a real drag
        // is kept from the header even without a target, while that of a plain click is passed on.
        const bool dragged = FDragging;
        const int from = FDragFrom, to = FDragTarget;
        EndColumnDrag();
        if (!dragged)
            return false;
        if (to >= 1)
            MoveKeyColumn(from, to);
        return true;
    }
    default:
        return false;
    }
}

// Can be called with no drag going on: deleting a null picture does nothing, and the header is
// redrawn only if a drag had begun and its red line may have to go.
void TTaskEvalForm::EndColumnDrag()
{
    const bool repaint = FDragging;
    FDragFrom = -1;
    FDragging = false;
    FDragTarget = -1;
    delete FDragImage;
    FDragImage = nullptr;
    if (repaint)
        rqgEval->Grid()->horizontalHeader()->viewport()->update();
}

// Creates the data on first use. The cast gives null if the form holds data of another type, so
// callers have to check.
TTaskEvalForm::TMyFormData *TTaskEvalForm::MyData()
{
    if (!FormData())
        NewFormData(new TMyFormData);
    return dynamic_cast<TMyFormData *>(FormData());
}

QString TTaskEvalForm::WidthKey(int Col) const
{
    // Going by the key and not by the position keeps a key's width when its column moves or when
    // it appears for another source type. The others get names such as "*Task type".
    if (const TUdata *key = KeyOfColumn(Col))
        return key->DBName();
    return u'*' + rqgEval->Captions(Col);
}

void TTaskEvalForm::StoreWidths()
{
    TMyFormData *my = MyData();
    if (!my || !FTable)
        return;
    for (int c = 0; c < rqgEval->ColCount(); ++c)
        my->Widths.insert(WidthKey(c), rqgEval->ColWidth(c));
}

void TTaskEvalForm::ApplyWidths()
{
    // Reads the data without creating it: if no widths have been kept yet, the columns are fitted
    // to their content. Later, a column with no kept width, such as that of a new key, is fitted
    // by itself.
    const auto *my = dynamic_cast<const TMyFormData *>(FormData());
    if (!my) {
        rqgEval->FitColumns(true, true);
        return;
    }
    for (int c = 0; c < rqgEval->ColCount(); ++c) {
        const auto kept = my->Widths.constFind(WidthKey(c));
        if (kept != my->Widths.cend())
            rqgEval->SetColWidth(c, *kept);
        else
            rqgEval->FitColumn(c, true, false);
    }
}

TFormData *TTaskEvalForm::GetFormData()
{
    // The widths on screen are taken in first, so the data handed out includes changes made since
    // the last save.
    StoreWidths();
    return TStandardForm::GetFormData();
}

void TTaskEvalForm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    // Data of another type holds no widths, so the columns are then left as they are.
    if (dynamic_cast<TMyFormData *>(Data))
        ApplyWidths();
}
