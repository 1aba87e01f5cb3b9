// Editing in the grid frame: check-box columns, in-place editors, Delete and saving.
#include "accessiblegrid.h"
#include "base/gui/controlhelpers.h"
#include "batchcall.h"
#include "exceptions.h"
#include "griddatetimeedit.h"
#include "gridframe.h"
#include "messagedialogs.h"
#include "rqobject.h"
#include "spinedit.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Exposes the rows the filter hides, which the find bar fills.
class TTestFrame : public TRQGridFrame
{
public:
    using TRQGridFrame::FHiddenRows;
};

// Counts what reached the server; a set FailWith makes the next save fail.
class TCountingObject : public TRQObject
{
public:
    using TRQObject::TRQObject;
    // A counter rises only after a save that did not throw, so Calls() gives the number of
    // completed writes, not of attempts.
    int Adds = 0, Changes = 0, Deletes = 0;
    // Nothing in the class clears this, so once a test sets it the object goes on failing until
    // the test empties it again.
    QString FailWith;
    void AddToDB() override { Hit(Adds); }
    void ChangeInDB() override { Hit(Changes); }
    void DelInDB() override { Hit(Deletes); }
    int Calls() const { return Adds + Changes + Deletes; }

private:
    // The three overrides pass their own counter by reference, so adding, changing and deleting
    // share one failure rule.
    void Hit(int &Counter)
    {
        // The throw comes before the increment: an object that fails once and then succeeds once
        // has a count of 1.
        if (!FailWith.isEmpty())
            throw ERQException(QStringLiteral("TCountingObject"), QStringLiteral("Save"), FailWith);
        ++Counter;
    }
};

// osNew goes into the constructor, while osChanged is built as a saved object and then marked with
// SetChanged(). osSaved needs nothing more.
enum TObjState { osSaved, osNew, osChanged };

// Owns the objects behind the rows, while a frame is handed raw pointers to them. Declare it
// before the frame in a test: locals are destroyed in reverse order, so the frame goes first and
// never holds a pointer to a destroyed object.
struct TObjects
{
    // Holding pointers instead of the objects themselves keeps addresses stable. When the vector
    // grows, only the unique_ptrs move, so a pointer returned earlier by Make() stays good.
    std::vector<std::unique_ptr<TCountingObject>> Items;
    TCountingObject *Make(const QString &Name, TObjState State)
    {
        Items.push_back(std::make_unique<TCountingObject>(QString(), Name, nullptr, Name, State == osNew));
        if (State == osChanged)
            Items.back()->SetChanged();
        return Items.back().get();
    }
};

// A frame of two columns whose rows carry the given objects; column 0 holds the names.
void Fill(TRQGridFrame &f, const std::vector<TCountingObject *> &objs)
{
    // The columns must exist before the cells are written. Tests that need a third column call
    // SetColCount(3) after this, so column 2 is added to rows already filled.
    f.SetColCount(2);
    for (TCountingObject *o : objs) {
        // AddRow() tells where the object landed. Frame rows count from 1, so the first object of
        // objs is on row 1, while the model behind the grid counts the same row as 0.
        const int row = f.AddRow(o);
        f.SetCells(0, row, o->GuiName());
    }
}

// Turns one letter of a cycle string into a state. The data uses "G" for grayed, but any letter
// besides "U" and "C" ends there too, so a typing slip in the data shows up as an expected grayed
// state.
TCheckBoxState StateOf(const QString &s)
{
    return s == QLatin1String("U") ? cbUnchecked : s == QLatin1String("C") ? cbChecked : cbGrayed;
}

} // namespace

// Qt Test runs each private slot as a test of its own. A slot with the suffix _data fills the
// table for the slot of the same name, which then runs once per row and fetches its columns by
// name, so the names in addColumn and QFETCH must match.
class GridEditTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function, and after each data row of one, even when it
    // failed. Answers queued for message boxes and texts recorded from them thus never reach the
    // next test.
    void cleanup() { MessageBoxHook::Reset(); }
    void checkBoxToggles_data();
    void checkBoxToggles();
    void radioColumnKeepsOneChecked();
    void unknownTextReadsAsGrayed();
    void checkChangeIsToldToAssistiveClients();
    void mixCheckTurnsCellIntoText();
    void comboOnTextNotInItems();
    void passwordEditShowsSevenCharacters();
    void failedValueCheckRestoresText();
    void aControlGivenForOneCellGetsTheKeys();
    void editorFollowsItsCell_data();
    void editorFollowsItsCell();
    void tabLeavesTheEditorBesideTheGrid_data();
    void tabLeavesTheEditorBesideTheGrid();
    void comboDropDownAsWideAsItsItems();
    void anEditShowsItsCueAndLimitsWhole_data();
    void anEditShowsItsCueAndLimitsWhole();
    void anOpenEditorNeverEndsOnAnotherRow_data();
    void anOpenEditorNeverEndsOnAnotherRow();
    void anOpenEditorEndsOnItsCellBeforeTheCurrentCellMoves_data();
    void anOpenEditorEndsOnItsCellBeforeTheCurrentCellMoves();
    void aQuestionOnLeavingWaitsForAnotherViewsEditor();
    void hidingTheFrameHidesTheEditor();
    void deleteCommand_data();
    void deleteCommand();
    void saveAllRowsWithHiddenChangedRow_data();
    void saveAllRowsWithHiddenChangedRow();
    void saveAllRowsAsksNothingWhenHiddenRowsAreSaved();
    void saveAllRowsStopsAtFirstFailure();
    void batchSaveReportsFirstFailedCall();
    void controlOnMissingColumnRaises();
    void checkGridAndEditNextCell();
    void buttonVisibility_data();
    void buttonVisibility();
    void editButtonFollowsTheCurrentColumn();
    void disabledFrameKeepsTheButtonBarMode();
    void buttonMarginsFollowTheBarWidth_data();
    void buttonMarginsFollowTheBarWidth();
    void editorRectangleByKind_data();
    void editorRectangleByKind();
    void dateEditorReadsAndLeaves_data();
    void dateEditorReadsAndLeaves();
};

// --- Check boxes --------------------------------------------------------------------------------------

void GridEditTest::checkBoxToggles_data()
{
    QTest::addColumn<bool>("threeState");
    QTest::addColumn<QString>("cycle"); // states after each toggle, from unchecked
    // From unchecked the toggles give checked, unchecked, checked, unchecked, so the cycle is run
    // through twice.
    QTest::newRow("two states") << false << "CUCU";
    // Checked is followed by grayed, then unchecked. The fourth step is back at checked, which
    // shows that the cycle closes.
    QTest::newRow("three states") << true << "CGUC";
}

void GridEditTest::checkBoxToggles()
{
    QFETCH(bool, threeState);
    QFETCH(QString, cycle);
    TObjects objs;
    TRQGridFrame f;
    Fill(f, {objs.Make("a", osSaved)});
    if (threeState)
        f.AddCheckBox(1, QStringLiteral("yes"), QStringLiteral("no"), "unknown");
    else
        f.AddCheckBox(1);
    const QString unchecked = threeState ? QStringLiteral("no") : QString();
    f.SetCells(1, 1, unchecked);
    QCOMPARE(f.CheckState(1, 1), cbUnchecked);
    // Indexed by the state's own value, so the order must follow the enumeration: unchecked,
    // checked, grayed. A plain check box shows "" and "x"; its third entry only fills the list,
    // since "CUCU" never reaches grayed.
    const QStringList texts = threeState ? QStringList{"no", "yes", "unknown"} : QStringList{"", "x", ""};
    for (QChar step : cycle) {
        f.ToggleCheckState(1, 1);
        const TCheckBoxState expected = StateOf(QString(step));
        QCOMPARE(f.CheckState(1, 1), expected);
        // The stored text is compared as well as the state, because the cell's text is what
        // carries the state. In the three-state row the first step expects checked and so the text
        // "yes".
        QCOMPARE(f.Cells(1, 1), texts.at(expected));
    }
}

void GridEditTest::radioColumnKeepsOneChecked()
{
    TObjects objs;
    TRQGridFrame f;
    // Set before the rows are added, so that the grid ends in a blank row without an object. The
    // radio rule has to leave that row alone, which is looked at further down.
    f.SetEmptyEnding(true);
    Fill(f, {objs.Make("a", osSaved), objs.Make("b", osSaved), objs.Make("c", osSaved)});
    // With true as the last argument the column behaves as a group of radio buttons: at most one
    // row is to be checked.
    f.AddCheckBox(1, QStringLiteral("on"), QStringLiteral("off"), true);
    for (int r = 1; r <= 3; ++r)
        f.SetCells(1, r, QStringLiteral("off"));
    // Row 2 is checked by a toggle here, and row 3 later by writing its text. Both ways have to
    // give way when row 1 is checked.
    f.ToggleCheckState(1, 2);
    QCOMPARE(f.Cells(1, 2), QStringLiteral("on"));
    // Toggling the checked cell changes nothing.
    f.ToggleCheckState(1, 2);
    QCOMPARE(f.Cells(1, 2), QStringLiteral("on"));
    // Checking another row unchecks every other row; the blank row stays blank.
    f.SetCells(1, 3, QStringLiteral("on"));
    // Row 3 already reads "on" when row 1 is checked, so unchecking must look at the cells
    // themselves and not just at the row that was last toggled.
    f.SetIsChecked(1, 1, true);
    QCOMPARE((QStringList{f.Cells(1, 1), f.Cells(1, 2), f.Cells(1, 3)}), (QStringList{"on", "off", "off"}));
    // Rows run from 1 to RowCount() - 1. With three objects the last one is row 4, the blank row
    // kept by SetEmptyEnding.
    QVERIFY(f.RowIsBlank(f.RowCount() - 1));
    // The radio setting must also reach assistive clients: the cell reports itself as a radio
    // button, not as a check box.
    QCOMPARE(f.Grid()->AccRole(f.Grid()->CellToChildId(1, 1)), ROLE_SYSTEM_RADIOBUTTON);
}

void GridEditTest::unknownTextReadsAsGrayed()
{
    TObjects objs;
    TRQGridFrame f;
    Fill(f, {objs.Make("a", osSaved)});
    f.AddCheckBox(1, QStringLiteral("yes"), QStringLiteral("no"));
    f.SetCells(1, 1, QStringLiteral("maybe"));
    // Only two texts were given, yet the cell can still read as grayed: "maybe" equals neither
    // "yes" nor "no", and taking it for unchecked would hide that the value is unknown.
    QCOMPARE(f.CheckState(1, 1), cbGrayed);
    QVERIFY(f.Grid()->AccState(f.Grid()->CellToChildId(1, 1)) & STATE_SYSTEM_MIXED);
    // A row without object has no check box at all.
    TRQGridFrame empty;
    // A check box belongs to a row with an object, so setting up the column is not enough for
    // IsCheckCell() to say yes on row 1 of an unfilled frame.
    empty.AddCheckBox(1);
    QVERIFY(!empty.IsCheckCell(1, 1));
}

void GridEditTest::checkChangeIsToldToAssistiveClients()
{
    TObjects objs;
    TRQGridFrame f;
    Fill(f, {objs.Make("a", osSaved)});
    f.AddCheckBox(1);
    QVERIFY(QAccessible::queryAccessibleInterface(f.Grid()));
    // The spy starts after the column is set up and the accessible interface exists, so its count
    // holds only what the toggle below sends.
    QSignalSpy told(f.Grid(), &TAccessibleGrid::AccEventNotified);
    int asked = 0;
    // The handler leaves its bool argument alone and just counts, so the toggle goes through as
    // proposed.
    f.OnCheckToggle = [&](TRQGridFrame *, int, int, bool &) { ++asked; };
    f.ToggleCheckState(1, 1);
    QCOMPARE(asked, 1);
    QCOMPARE(told.count(), 1);
    // The signal carries the kind of event first and the cell's child id second. Both are checked,
    // since a client uses the id to ask for the state of the right cell.
    QCOMPARE(told.at(0).at(0).toInt(), EVENT_TOGGLE_STATE);
    QCOMPARE(told.at(0).at(1).toInt(), f.Grid()->CellToChildId(1, 1));
    QVERIFY(f.Grid()->AccState(f.Grid()->CellToChildId(1, 1)) & STATE_SYSTEM_CHECKED);
    // OnCheckChange wins over OnCheckToggle and may refuse.
    f.OnCheckChange = [](TRQGridFrame *, int, int, TCheckBoxState &s) { s = cbChecked; };
    // The cell is checked, so a plain toggle would uncheck it. The OnCheckChange handler
    // overwrites the new state with cbChecked, the cell stays as it was, and "asked" stays at 1
    // because OnCheckToggle was passed over.
    f.ToggleCheckState(1, 1);
    QCOMPARE(asked, 1);
    QCOMPARE(f.CheckState(1, 1), cbChecked);
}

void GridEditTest::mixCheckTurnsCellIntoText()
{
    TObjects objs;
    TRQGridFrame f;
    Fill(f, {objs.Make("a", osSaved), objs.Make("b", osSaved)});
    // The callback decides cell by cell: row 1 keeps its check box, row 2 gets false and becomes
    // an ordinary text cell in the same column.
    f.AddCheckBox(1, false, [](TRQGridFrame *, int, int ARow, bool &Checkbox) { Checkbox = ARow == 1; });
    QVERIFY(f.IsCheckCell(1, 1));
    QVERIFY(!f.IsCheckCell(1, 2));
    f.SetCells(1, 2, QStringLiteral("text"));
    // Toggling a cell that has no check box must do nothing. Otherwise "text" would be overwritten
    // by one of the column's check texts.
    f.ToggleCheckState(1, 2);
    QCOMPARE(f.Cells(1, 2), QStringLiteral("text"));
    QCOMPARE(f.Grid()->AccRole(f.Grid()->CellToChildId(1, 2)), ROLE_SYSTEM_CELL);
}

// --- Editors ------------------------------------------------------------------------------------------

void GridEditTest::comboOnTextNotInItems()
{
    TObjects objs;
    QWidget form;
    // The frame and the editor are both children of the form, which deletes them. The editor is
    // thus the frame's sibling, and its position is given in the form's coordinates.
    auto *f = new TRQGridFrame(&form);
    Fill(*f, {objs.Make("a", osSaved)});
    auto *combo = new QComboBox(&form);
    combo->addItems({"red", "green"});
    f->SetControl(1, combo);
    // SetControl() takes the control out of sight and disables it until a cell is edited, so it
    // can neither be seen nor reached by Tab in the meantime.
    QVERIFY(combo->isHidden());
    QVERIFY(!combo->isEnabled());
    f->SetCells(1, 1, QStringLiteral("purple"));
    form.show();
    f->Edit(1, 1);
    QCOMPARE(f->CurrentEditor(), combo);
    QVERIFY(combo->isVisible());
    // "purple" is not among the items, so nothing may be selected. Falling back to index 0 would
    // show "red", and leaving the cell would then store a value nobody chose.
    QCOMPARE(combo->currentIndex(), -1);
    // Escape restores exactly that state.
    combo->setCurrentIndex(1);
    // The index was moved to 1 just before, so Escape has something to undo. It must bring back
    // -1, the state on opening, and not the first item.
    QTest::keyClick(combo, Qt::Key_Escape);
    QCOMPARE(combo->currentIndex(), -1);
    // Leaving it without a choice keeps the text the cell had.
    QString oldVal, newVal;
    // This form of EndEdit names the editor to end. It returns false because the value has not
    // changed: with no item chosen, the cell's "purple" stands and is not replaced by an empty
    // text.
    QVERIFY(!f->EndEdit(combo, oldVal, newVal));
    QCOMPARE(f->Cells(1, 1), QStringLiteral("purple"));
    QVERIFY(combo->isHidden());
    QCOMPARE(f->CurrentEditor(), nullptr);
    // A chosen item is the new value.
    f->Edit(1, 1);
    combo->setCurrentIndex(1);
    // True this time, as the cell goes from "purple" to "green". The old and new values come back
    // through the two reference arguments.
    QVERIFY(f->EndEdit(oldVal, newVal));
    QCOMPARE(newVal, QStringLiteral("green"));
    QCOMPARE(f->Cells(1, 1), QStringLiteral("green"));
    // Opened on an item's text, the item is selected.
    f->Edit(1, 1);
    // The reverse way round: the cell now holds "green", which is item 1, so opening has to find
    // the item by its text.
    QCOMPARE(combo->currentIndex(), 1);
    f->HideEditor();
}

void GridEditTest::passwordEditShowsSevenCharacters()
{
    TObjects objs;
    QWidget form;
    auto *f = new TRQGridFrame(&form);
    Fill(*f, {objs.Make("a", osSaved)});
    auto *edit = new QLineEdit(&form);
    edit->setEchoMode(QLineEdit::Password);
    f->SetControl(1, edit);
    form.show();
    // The masking character depends on the style, so it is asked of the edit's own style instead
    // of being written into the test.
    const QChar bullet(static_cast<char16_t>(
        edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit)));
    // The cell shows seven characters whatever the length typed, so it does not give the length
    // away: 21 typed characters and 2 typed characters both show 7. An empty entry shows nothing,
    // which keeps "no password" apart from a short one.
    const struct
    {
        const char *Typed;
        QString Cell;
    } cases[] = {{"correct horse battery", QString(7, bullet)}, {"ab", QString(7, bullet)}, {"", QString()}};
    for (const auto &c : cases) {
        f->SetCells(1, 1, QStringLiteral("before"));
        f->Edit(1, 1);
        // The edit opens on the cell's text. Each case writes "before" first, so the bullets of
        // the previous case are not what is being edited.
        QCOMPARE(edit->text(), QStringLiteral("before"));
        edit->setText(QString::fromUtf8(c.Typed));
        QString oldVal, newVal;
        QVERIFY(f->EndEdit(oldVal, newVal));
        // The typed text is handed out through newVal and is not in the cell, so a caller has to
        // take it from there: afterwards the cell holds just the bullets.
        QCOMPARE(newVal, QString::fromUtf8(c.Typed));
        QCOMPARE(f->Cells(1, 1), c.Cell);
        // Assistive clients read what the cell shows.
        QString accValue;
        f->Grid()->AccValue(f->Grid()->CellToChildId(1, 1), accValue);
        QCOMPARE(accValue, c.Cell);
    }
}

void GridEditTest::failedValueCheckRestoresText()
{
    TObjects objs;
    QWidget form;
    auto *f = new TRQGridFrame(&form);
    Fill(*f, {objs.Make("a", osSaved)});
    auto *edit = new QLineEdit(&form);
    f->SetControl(1, edit);
    // The check gets a position and not the text, so it reads the cell. The typed value therefore
    // has to be in the cell before the check runs, and a refused value must be put back afterwards
    // if it is not to stay.
    f->OnValueCheck = [f](TRQGridFrame *, int c, int r, TValueState &s) {
        if (f->Cells(c, r).startsWith(QLatin1String("bad")))
            s = vsInvalid;
    };
    QStringList done, checked;
    // Kept apart from OnEditChecked because the two differ on a failed check: this list must hold
    // accepted values only, while the other also hears of refused ones.
    f->OnEditDone = [&](TRQGridFrame *, int, int, const QString &o, const QString &n) {
        done << o + "->" + n;
    };
    f->OnEditChecked = [&](TRQGridFrame *, int, int, const QString &o, const QString &n, TValueState s) {
        checked << o + "->" + n + (s == vsNormal ? "" : " invalid");
    };
    form.show();
    // Checked is what OnEditChecked should have recorded, with null meaning that it was not
    // called. The second case is typed with blanks around it and expects "good", so the value is
    // trimmed before it is stored and reported.
    const struct
    {
        bool Quiet;
        const char *Typed;
        const char *Cell;
        const char *Checked;
    } cases[] = {
        // The form learns a failed check; the value stays for it to reopen or put back.
        {false, "bad value", "bad value", "old->bad value invalid"},
        {false, "  good  ", "good", "old->good"},
        // Where the form asks for it, a failed value goes back without a word.
        {true, "bad value", "old", nullptr},
    };
    for (const auto &c : cases) {
        // Only "checked" is emptied per case. "done" gathers over all three, so that one
        // comparison after the loop covers them together.
        checked.clear();
        f->SetQuietRevert(c.Quiet);
        f->SetCells(1, 1, QStringLiteral("old"));
        f->Edit(1, 1);
        edit->setText(QString::fromUtf8(c.Typed));
        // The focus event is sent straight to the edit, so the outcome does not depend on the
        // window being active or on another widget taking the focus.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(edit, &out);
        QCOMPARE(f->Cells(1, 1), QString::fromUtf8(c.Cell));
        QVERIFY(edit->isHidden());
        // In the first case "old->bad value invalid" is reported and the cell keeps the bad value.
        // In the third, with quiet revert on, the same typing leaves "old" in the cell and the
        // list empty.
        QCOMPARE(checked, c.Checked ? QStringList{QString::fromUtf8(c.Checked)} : QStringList());
    }
    // Three edits ended but one entry is expected: neither the reported failure nor the quiet one
    // counts as a finished edit.
    QCOMPARE(done, QStringList{"old->good"});
    // Escape puts the cell's text back into the edit.
    f->SetCells(1, 1, QStringLiteral("good"));
    f->Edit(1, 1);
    edit->setText(QStringLiteral("typed"));
    QTest::keyClick(edit, Qt::Key_Escape);
    QCOMPARE(edit->text(), QStringLiteral("good"));
    f->HideEditor();
}

void GridEditTest::aControlGivenForOneCellGetsTheKeys()
{
    TObjects objs;
    QWidget form;
    auto *f = new TRQGridFrame(&form);
    Fill(*f, {objs.Make("a", osSaved), objs.Make("b", osSaved)});
    f->SetCells(1, 1, QStringLiteral("cell"));
    // Attached to no column: the form hands it over for the cell.
    auto *edit = new QLineEdit(&form);
    // SetControl() is not called for this edit, so the test hides it itself. Otherwise it would be
    // shown along with the form before any cell is edited.
    edit->hide();
    // Called when a cell is to be edited. Putting a widget into the reference argument makes it
    // the editor for that cell, though column 1 has no control of its own.
    f->SetOnEditCell([edit](TRQGridFrame *, int, int, QWidget *&Editor) { Editor = edit; });
    QStringList done;
    f->OnEditDone = [&](TRQGridFrame *, int, int, const QString &o, const QString &n) {
        done << o + "->" + n;
    };
    form.show();
    f->Edit(1, 1);
    QCOMPARE(f->CurrentEditor(), static_cast<QWidget *>(edit));
    edit->setText(QStringLiteral("typed"));
    // The key is sent to the edit, so this works only if the frame also listens to the keys of an
    // editor it was given for a single cell, as it does for one attached to a column.
    QTest::keyClick(edit, Qt::Key_Escape);
    QCOMPARE(edit->text(), QStringLiteral("cell"));
    // Leaving it stores and reports the value.
    f->Edit(1, 1);
    edit->setText(QStringLiteral("new"));
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &out);
    QCOMPARE(f->Cells(1, 1), QStringLiteral("new"));
    // One entry alone: the text undone by Escape was not reported, and neither was opening the
    // cell a second time.
    QCOMPARE(done, QStringList{"cell->new"});
}

// --- Editor placement ---------------------------------------------------------------------------------

namespace {

// A form with a growing space above the frame, so that resizing the form moves the frame.
struct TEditForm
{
    // Declared before Form and so destroyed after it. The frame, a child of Form, is gone by the
    // time the objects its rows point to are deleted.
    TObjects Objs;
    QWidget Form;
    QWidget *Above = new QWidget(&Form);
    TRQGridFrame *Frame = new TRQGridFrame(&Form);
    // A child of the form beside the frame, not inside it. Scrolling, moving or hiding the frame
    // does not carry the editor along by itself, which is what the tests using this form check.
    QLineEdit *Editor = new QLineEdit(&Form);

    TEditForm()
    {
        auto *layout = new QVBoxLayout(&Form);
        // The stretch factors share the height 1 to 3. A taller form therefore gives the upper
        // widget more room and pushes the frame down.
        layout->addWidget(Above, 1);
        layout->addWidget(Frame, 3);
        // Eight columns of 90 make 720 pixels, and there are 30 rows, in a form of 400 by 400. The
        // grid can thus be scrolled both ways, which some of the changes tested below need.
        Frame->SetColCount(8);
        for (int i = 0; i < 30; ++i)
            Frame->SetCells(0, Frame->AddRow(Objs.Make(QStringLiteral("r%1").arg(i), osSaved)),
                            QStringLiteral("r%1").arg(i));
        for (int c = 0; c < 8; ++c)
            Frame->SetColWidth(c, 90);
        Frame->SetControl(2, Editor);
        Form.resize(400, 400);
    }
    // Where an edit over the current cell belongs: the cell in the form, one pixel up, down and right.
    QRect Expected() const
    {
        QAbstractItemView *grid = Frame->Grid();
        // The frame's current row counts from 1 and the model's from 0, hence the - 1. The column
        // is the same in both. Since the place is worked out anew at each call, it follows any
        // change made to the grid.
        const QRect cell = grid->visualRect(Frame->Model()->index(Frame->Row() - 1, Frame->Col()));
        // The cell's corner is taken from the viewport's coordinates into the form's, where the
        // editor lives. A cell at 100, 50 of size 90 by 20 gives 100, 49 and 91 by 22.
        return QRect(grid->viewport()->mapTo(&Form, cell.topLeft()), cell.size()).adjusted(0, -1, 1, 1);
    }
    // The editor shows nothing outside the grid's data area.
    bool Clipped() const { return !Editor->mask().isEmpty(); }
};

} // namespace

void GridEditTest::anEditShowsItsCueAndLimitsWhole_data()
{
    QTest::addColumn<int>("kind"); // 0 a line edit, 1 a spin edit
    QTest::addColumn<QString>("cue");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("whole"); // the text shown whole; empty: the edit keeps its cell's width
    QTest::newRow("no cue") << 0 << QString() << 40 << QString();
    QTest::newRow("a cue") << 0 << QStringLiteral("Enter telephone number (max 80 characters)") << 40
                           << QStringLiteral("Enter telephone number (max 80 characters)");
    // 200 letters need more than the form's 400 pixels, so this row is the one where the grid's
    // data area sets the width and not the text.
    QTest::newRow("a cue past the data area") << 0 << QString(200, QLatin1Char('m')) << 40 << QString(200, QLatin1Char('m'));
    QTest::newRow("a cell wider than the cue") << 0 << QStringLiteral("Enter") << 200 << QString();
    // The lower limit is the longer text, with six characters against five for 32767, so it
    // decides the width.
    QTest::newRow("spin edit") << 1 << QString() << 30 << QStringLiteral("-32768");
}

// A cue, and a spin edit's numbers within its limits beside its buttons, are read whole: the edit reaches over
// the cells to its right as far as the grid's data area goes, and is never narrower than its cell.
void GridEditTest::anEditShowsItsCueAndLimitsWhole()
{
    QFETCH(int, kind);
    QFETCH(QString, cue);
    QFETCH(int, column);
    QFETCH(QString, whole);
    TEditForm t;
    TRQGridFrame *f = t.Frame;
    QLineEdit *ed = t.Editor;
    // The spin edit takes the place of the line edit attached to column 2. "ed" then names the
    // control in use, while t.Editor still points to the first one.
    if (kind == 1) {
        auto *spin = new TSpinEdit(&t.Form);
        spin->SetMinValue(-32768);
        spin->SetMaxValue(32767);
        ed = spin;
        f->SetControl(2, ed);
    }
    ed->setPlaceholderText(cue);
    f->SetColWidth(2, column);
    t.Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.Form));
    f->Edit(2, 2);
    QCOMPARE(f->CurrentEditor(), ed);
    const QRect cell = t.Expected();
    QWidget *vp = f->Grid()->viewport();
    // Room from the cell's left edge to the right edge of the data area, both in the form's
    // coordinates. If the area ends at 380 and the cell starts at 190, the edit may be 190 wide at
    // most.
    const int room = vp->mapTo(&t.Form, QPoint(vp->width(), 0)).x() - cell.left();
    // A line edit's size hint is 17 "x" wide besides its margins, frame and a spin edit's buttons.
    const QFontMetrics fm(ed->font());
    // Taking the 17 "x" off the size hint leaves what surrounds the text. With a text of 250, a
    // hint of 150 and 119 for the letters, the need is 250 + 31 = 281. No text to show gives 0, so
    // that the cell's width wins in the comparison below.
    const int need = whole.isEmpty() ? 0 : fm.horizontalAdvance(whole) + ed->sizeHint().width() - 17 * fm.horizontalAdvance(QLatin1Char('x'));
    QCOMPARE(ed->geometry().left(), cell.left());
    // The room caps the need first, and the cell's width is the floor after that. With a cell of
    // 41 and room for 190, a need of 281 gives 190, a need of 120 gives 120 and a need of 0 gives
    // 41.
    QCOMPARE(ed->width(), std::max(cell.width(), std::min(need, room)));
    QVERIFY(!t.Clipped());
    f->HideEditor();
}

void GridEditTest::editorFollowsItsCell_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("clipped");
    QTest::newRow("a column left of it resized") << 0 << false;
    QTest::newRow("a column moved before it") << 1 << false;
    QTest::newRow("scrolled sideways") << 2 << false;
    // The one change after which the editor must not be seen, though it stays open and keeps its
    // place over the cell.
    QTest::newRow("scrolled out of sight") << 3 << true;
    QTest::newRow("the form resized") << 4 << false;
    QTest::newRow("its own column narrowed") << 5 << false;
    QTest::newRow("a row inserted above it") << 6 << false;
}

void GridEditTest::editorFollowsItsCell()
{
    QFETCH(int, change);
    QFETCH(bool, clipped);
    TEditForm t;
    TRQGridFrame *f = t.Frame;
    t.Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.Form));
    f->Edit(2, 2);
    QCOMPARE(f->CurrentEditor(), t.Editor);
    // Checked before the change as well, so a later mismatch is due to the change and not to a
    // wrong place from the start.
    QCOMPARE(t.Editor->geometry(), t.Expected());
    QVERIFY(!t.Clipped());
    QAbstractItemView *grid = f->Grid();
    QHeaderView *hh = f->Grid()->horizontalHeader();
    const QRect before = t.Editor->geometry();
    switch (change) {
    case 0:
        hh->resizeSection(0, 150);
        break;
    case 1:
        // Column 5 goes to the front, so the edited column shifts right by one column width. Its
        // logical number stays 2, which is why Expected() still finds it.
        hh->moveSection(hh->visualIndex(5), 0);
        break;
    case 2:
        grid->horizontalScrollBar()->setValue(1);
        break;
    case 3:
        // With 30 rows, going to the end moves row 2 above the data area, where only the mask
        // keeps the editor from covering other parts of the form.
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        break;
    case 4:
        t.Form.resize(500, 600);
        break;
    case 5:
        // Narrowing changes the editor's width and not its position: the cell goes from 90 to 40
        // pixels and the editor has to shrink with it.
        hh->resizeSection(2, 40);
        break;
    case 6: {
        int row = 1;
        // The new row takes row 1, so the edited row moves from 2 to 3. Expected() asks the frame
        // for its current row, so the current cell has to move along with its object for the
        // places to agree.
        f->InsertRow(t.Objs.Make(QStringLiteral("new"), osNew), row);
        break;
    }
    }
    // Layouts are redone through posted events, so these have to be handled before the editor's
    // place is read.
    QCoreApplication::processEvents();
    QCOMPARE(f->CurrentEditor(), t.Editor);
    QVERIFY(t.Editor->isVisible());
    // Makes sure that the change really moved or resized the cell. Without it a change with no
    // effect would pass the comparison that follows.
    QVERIFY(t.Editor->geometry() != before);
    QCOMPARE(t.Editor->geometry(), t.Expected());
    QCOMPARE(t.Clipped(), clipped);
    // A mask that is not empty but misses the whole rectangle of the editor leaves nothing to be
    // seen, whereas isVisible() still says true.
    if (clipped)
        QVERIFY(!t.Editor->mask().intersects(t.Editor->rect()));
    f->HideEditor();
}

void GridEditTest::tabLeavesTheEditorBesideTheGrid_data()
{
    QTest::addColumn<bool>("editorFirst"); // made before the fields around the frame
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("backtab");
    // The editor comes last in the form's own Tab order here. Tab must still lead to the field
    // that follows the frame, and Backtab into the grid, as if the editor stood right behind it.
    QTest::newRow("editor after the frame") << false << "after"
                                            << "Grid";
    // The editor is first in the order, in front of "before". Going by the order alone, Tab would
    // lead to that field, but the grid is expected.
    QTest::newRow("editor before the frame") << true << "Grid"
                                             << "before";
}

void GridEditTest::tabLeavesTheEditorBesideTheGrid()
{
    QFETCH(bool, editorFirst);
    QFETCH(QString, tab);
    QFETCH(QString, backtab);
    TObjects objs;
    QWidget form;
    // Qt's Tab order starts out as the order in which the widgets are created, so the place of
    // this line, and not the layout, makes the difference between the two rows.
    QLineEdit *edit = editorFirst ? new QLineEdit(&form) : nullptr;
    auto *layout = new QVBoxLayout(&form);
    auto *before = new QLineEdit(&form);
    before->setObjectName(QStringLiteral("before"));
    layout->addWidget(before);
    auto *f = new TRQGridFrame(&form);
    layout->addWidget(f);
    auto *after = new QLineEdit(&form);
    after->setObjectName(QStringLiteral("after"));
    layout->addWidget(after);
    if (!edit)
        edit = new QLineEdit(&form);
    Fill(*f, {objs.Make("a", osSaved), objs.Make("b", osSaved)});
    f->SetControl(1, edit);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Each step types a different text. If Backtab did not store its value, the cell would still
    // read "one" from the step before.
    const struct
    {
        Qt::Key Key;
        QString Target;
        const char *Typed;
    } steps[] = {{Qt::Key_Tab, tab, "one"}, {Qt::Key_Backtab, backtab, "two"}};
    for (const auto &step : steps) {
        f->Edit(1, 1);
        QCOMPARE(QApplication::focusWidget(), edit);
        edit->setText(QString::fromUtf8(step.Typed));
        QTest::keyClick(edit, step.Key);
        // Tested before the next line uses the pointer, as focusWidget() is null when no widget
        // has the focus.
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), step.Target);
        // Leaving by Tab stores the value like any other way out.
        QVERIFY(edit->isHidden());
        QCOMPARE(f->Cells(1, 1), QString::fromUtf8(step.Typed));
    }
}

void GridEditTest::anOpenEditorNeverEndsOnAnotherRow_data()
{
    // What the form does while an editor on row 3 holds a typed text; whether that text is kept (on
    // row 3's object, reported while the row still holds it). Rows or columns laid out anew take the
    // editor with them: the form doing so may already stand on another master row.
    QTest::addColumn<int>("change");
    // Whether the typed text is expected to survive. All four rows say false: the text is dropped
    // without a report, and none may land on whatever row takes the place of row 3.
    QTest::addColumn<bool>("kept");
    QTest::newRow("the rows cleared and filled again") << 0 << false;
    QTest::newRow("the columns changed") << 1 << false;
    QTest::newRow("its row deleted") << 2 << false;
    // SetRowCount(3) leaves rows 1 and 2, as row numbers run up to RowCount() - 1, so the edited
    // row 3 is the first to go.
    QTest::newRow("the rows cut above it") << 3 << false;
}

void GridEditTest::anOpenEditorNeverEndsOnAnotherRow()
{
    QFETCH(int, change);
    QFETCH(bool, kept);
    TEditForm t;
    TRQGridFrame *f = t.Frame;
    t.Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.Form));
    // Taken before the change, since afterwards row 3 may hold another object or not exist. The
    // object, not the row number, tells whose cell was edited.
    const TRQObject *edited = f->RQObjects(3);
    QList<std::pair<const TRQObject *, QString>> reported;
    // Looks up the row's object at the moment of the report. Had the row already been cleared or
    // refilled by then, a pointer other than the edited one would be recorded.
    f->OnEditChecked = [&](TRQGridFrame *Sender, int, int ARow, const QString &, const QString &NewVal,
                           TValueState) {
        reported.append({Sender->RQObjects(ARow), NewVal});
    };
    f->Edit(2, 3);
    QCOMPARE(f->CurrentEditor(), t.Editor);
    t.Editor->setText(QStringLiteral("typed"));
    switch (change) {
    case 0: {
        // The form fills its rows anew from its objects, as after a change elsewhere.
        std::vector<TCountingObject *> objs;
        for (const auto &o : t.Objs.Items)
            objs.push_back(o.get());
        // The same objects return in the same order, so row 3 gets its old object back. The text
        // must be gone even then: the frame cannot know in advance what the new rows will be.
        f->BeginUpdate();
        f->Clear();
        for (TCountingObject *o : objs)
            f->SetCells(0, f->AddRow(o), o->GuiName());
        f->EndUpdate(true);
        break;
    }
    case 1:
        f->SetColCount(9);
        break;
    case 2:
        f->DelRow(3);
        break;
    case 3:
        f->SetRowCount(3);
        break;
    }
    // Focus goes elsewhere: an editor still open would end now, on whatever row stands under it.
    t.Above->setFocus();
    // With the editor already gone this has nothing to end. If one were still open, it would store
    // its text now and show up in "reported" or in the cells checked below.
    f->CommitEditor();
    QCOMPARE(f->CurrentEditor(), nullptr);
    QCOMPARE(reported.size(), kept ? 1 : 0);
    if (kept)
        QCOMPARE(reported.first(), std::make_pair(edited, QStringLiteral("typed")));
    // Column 2 was empty at first, so any text found there comes from the editor. It is tolerated
    // on the edited object's row only; where that row was deleted or cut off, every remaining cell
    // must be empty.
    for (int r = 1; r < f->RowCount(); ++r)
        QVERIFY2(f->Cells(2, r).isEmpty() || f->RQObjects(r) == edited, qPrintable(QString::number(r)));
}

void GridEditTest::anOpenEditorEndsOnItsCellBeforeTheCurrentCellMoves_data()
{
    // The current cell moved by the program while the editor of row 3 holds a typed text: no focus
    // change ends the editor first.
    QTest::addColumn<int>("move");
    QTest::newRow("the form goes to another cell") << 0;
    QTest::newRow("the form selects another row") << 1;
    QTest::newRow("the view's current cell set") << 2;
}

void GridEditTest::anOpenEditorEndsOnItsCellBeforeTheCurrentCellMoves()
{
    QFETCH(int, move);
    TEditForm t;
    TRQGridFrame *f = t.Frame;
    auto *other = new QLineEdit(&t.Form);
    // Column 4 gets a control too, so the cell moved to can be edited itself, and ending the first
    // editor cannot be skipped because the new place has none.
    f->SetControl(4, other);
    t.Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.Form));
    QList<std::tuple<const TRQObject *, int, QString>> reported;
    // Records object, column and value at the time of the report. If the current cell had moved
    // first, the entry would name row 5 or column 4 instead of row 3 and column 2.
    f->OnEditChecked = [&](TRQGridFrame *Sender, int ACol, int ARow, const QString &, const QString &NewVal,
                           TValueState) {
        reported.append({Sender->RQObjects(ARow), ACol, NewVal});
    };
    const TRQObject *edited = f->RQObjects(3);
    f->Edit(2, 3);
    QCOMPARE(f->CurrentEditor(), t.Editor);
    t.Editor->setText(QStringLiteral("typed"));
    switch (move) {
    case 0:
        f->GoToCell(4, 5);
        break;
    case 1:
        f->SelectRow(5);
        break;
    case 2:
        // Goes round the frame and straight to the view's selection model, as a view does by
        // itself. The model counts rows from 0, so 5 - 1 is the frame's row 5.
        f->Grid()->selectionModel()->setCurrentIndex(f->Model()->index(5 - 1, 4),
                                                     QItemSelectionModel::ClearAndSelect);
        break;
    }
    // Whatever ends now ends on the cell under the current one.
    f->CommitEditor();
    // Exactly one report: the move ended the editor, and CommitEditor() just before must not end
    // it a second time on the new cell.
    QCOMPARE(reported.size(), 1);
    QCOMPARE(reported.first(), std::make_tuple(edited, 2, QStringLiteral("typed")));
    QCOMPARE(f->Cells(2, 3), QStringLiteral("typed"));
    // The two cells on row 5 are those the text would fall into if only the row, or both row and
    // column, were taken from the new current cell.
    QVERIFY(f->Cells(2, 5).isEmpty());
    QVERIFY(f->Cells(4, 5).isEmpty());
}

// Leaving a cell whose check asks a question (a window of its own, with its own loop) by opening the
// editor of another item view (a find bar's cell): the question comes once that view has its editor,
// which the question may close, and nothing is left pointing at a closed editor.
void GridEditTest::aQuestionOnLeavingWaitsForAnotherViewsEditor()
{
    TEditForm t;
    TRQGridFrame *f = t.Frame;
    auto *table = new QTableWidget(1, 1, t.Above);
    table->setEditTriggers(QAbstractItemView::DoubleClicked);
    table->setItem(0, 0, new QTableWidgetItem(QStringLiteral("find")));
    // The table is in no layout, so it needs a size of its own to have a visible cell in which an
    // editor can open.
    table->resize(200, 60);
    t.Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.Form));
    QStringList asked;
    // True just while table->edit() runs. A question asked in that time would run its own event
    // loop in the middle of the view's opening of the editor, and the handler would see the flag
    // set.
    bool opening = false;
    f->OnEditChecked = [&](TRQGridFrame *Sender, int ACol, int ARow, const QString &, const QString &NewVal,
                           TValueState) {
        QVERIFY2(!opening, "asked while the other view was opening its editor");
        // Object names count from r0, so row 3 carries "r2". Column 2 and the typed text make the
        // entry "r2:2:typed".
        asked << Sender->Cells(0, ARow) + QLatin1Char(':') + QString::number(ACol) + QLatin1Char(':') +
                     NewVal;
        QDialog question(&t.Form);
        // Queued before exec() and run by the dialog's own loop. Without it exec() would wait for
        // an answer that no one gives. The dialog is also the timer's context, so the call is
        // dropped if the dialog is gone first.
        QTimer::singleShot(0, &question, [&question] {
            // Answered once it has taken the focus, as a person answers it.
            QVERIFY(QTest::qWaitForWindowActive(&question));
            QCoreApplication::processEvents();
            question.accept();
        });
        question.exec();
    };
    f->Edit(2, 3);
    QCOMPARE(f->CurrentEditor(), t.Editor);
    t.Editor->setText(QStringLiteral("typed"));
    // The table's view opens its editor (as a double click or a key does) and gives it the focus.
    opening = true;
    table->edit(table->model()->index(0, 0));
    opening = false;
    // The question is expected after table->edit() has returned, so this runs the event loop until
    // the entry appears or the time is up. A plain comparison could look too early.
    QTRY_COMPARE(asked, QStringList{QStringLiteral("r2:2:typed")});
    QCOMPARE(f->CurrentEditor(), nullptr);
    QCOMPARE(f->Cells(2, 3), QStringLiteral("typed"));
}

void GridEditTest::comboDropDownAsWideAsItsItems()
{
    TObjects objs;
    QWidget form;
    auto *f = new TRQGridFrame(&form);
    Fill(*f, {objs.Make("a", osSaved)});
    // Far narrower than the second item's text, so the width of the list cannot come from the box
    // by chance.
    f->SetColWidth(1, 40);
    auto *combo = new QComboBox(&form);
    combo->addItems({"a", "an item text much wider than the column"});
    // A style that opens the list no wider than the box by itself.
    std::unique_ptr<QStyle> windows(QStyleFactory::create(QStringLiteral("Windows")));
    // QStyleFactory::create() returns null for a style that is not available, so the test stops
    // here before using it.
    QVERIFY(windows);
    combo->setStyle(windows.get());
    f->SetControl(1, combo);
    form.resize(300, 200);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    f->Edit(1, 1);
    // The premise of the test: the box is too narrow for its items. If it were not, the checks on
    // the list's width would prove nothing.
    QVERIFY(combo->width() < ComboDropDownWidth(combo));
    combo->showPopup();
    QWidget *list = combo->view()->window();
    QVERIFY(list->isVisible());
    QVERIFY(list->width() >= ComboDropDownWidth(combo));
    combo->hidePopup();
    // An item added while the editor is open widens the next drop-down.
    combo->addItem(QStringLiteral("a still longer item text that was added to the list later"));
    // The needed width is worked out again at each opening. A width set once, when the editor was
    // opened, would be too small for the longer item.
    combo->showPopup();
    QVERIFY(list->width() >= ComboDropDownWidth(combo));
    combo->hidePopup();
    f->HideEditor();
}

void GridEditTest::hidingTheFrameHidesTheEditor()
{
    TEditForm t;
    t.Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.Form));
    t.Frame->Edit(2, 1);
    QVERIFY(t.Editor->isVisible());
    // The editor is a child of the form and not of the frame, so Qt does not hide it together with
    // the frame. The frame has to end the editing itself, or the edit would stay alone on the
    // form.
    t.Frame->hide();
    QVERIFY(t.Editor->isHidden());
    QCOMPARE(t.Frame->CurrentEditor(), nullptr);
}

void GridEditTest::controlOnMissingColumnRaises()
{
    QWidget form;
    auto *f = new TRQGridFrame(&form);
    f->SetColCount(2);
    // On the stack although it has a parent: it is declared after the form and so destroyed before
    // it, and it takes itself off the form's list of children. The form then does not delete it
    // again.
    QLineEdit edit(&form);
    edit.setObjectName(QStringLiteral("edtName"));
    try {
        // Only columns 0 and 1 exist. The control must be refused with an exception that names it,
        // instead of being kept for a column that may never come.
        f->SetControl(5, &edit);
        QFAIL("no exception");
    } catch (const ERQException &e) {
        QCOMPARE(e.Message(), QStringLiteral("Can not add edtName to grid in QWidget"));
    }
}

// --- Delete -------------------------------------------------------------------------------------------

void GridEditTest::deleteCommand_data()
{
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<int>("action"); // what OnDel answers; -1 keeps the proposal
    QTest::addColumn<int>("proposal");
    QTest::addColumn<bool>("rowKept");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<int>("calls"); // server calls of a later save
    // A new object is unknown to the server, so dropping the row is enough. The object itself is
    // not marked as deleted and no call follows.
    QTest::newRow("new, proposal daDelete") << true << -1 << int(daDelete) << false << false << 0;
    // Marking cannot keep the row of a new object, as there is nothing to delete on the server
    // later. The row goes, the object counts as deleted, and still no call is made.
    QTest::newRow("new, daMark: removed") << true << int(daMark) << int(daDelete) << false << true << 0;
    // The normal way for a saved object: the row stays with its object marked, and the later save
    // makes the one delete call.
    QTest::newRow("saved, proposal daMark") << false << -1 << int(daMark) << true << true << 1;
    // daDelete takes just the row out of the grid. The object is not marked, so the later save
    // does not delete it on the server.
    QTest::newRow("saved, daDelete") << false << int(daDelete) << int(daMark) << false << false << 0;
    QTest::newRow("saved, daNone") << false << int(daNone) << int(daMark) << true << false << 0;
}

void GridEditTest::deleteCommand()
{
    QFETCH(bool, isNew);
    QFETCH(int, action);
    QFETCH(int, proposal);
    QFETCH(bool, rowKept);
    QFETCH(bool, deleted);
    QFETCH(int, calls);
    TObjects objs;
    TRQGridFrame f;
    TCountingObject *keep = objs.Make("keep", osSaved);
    TCountingObject *obj = objs.Make("target", isNew ? osNew : osSaved);
    Fill(f, {keep, obj});
    int proposed = -1;
    f.SetOnDel([&](TRQGridFrame *, int, bool Query, TDelAction &a) {
        // The frame also calls the handler merely to ask whether deleting is possible. Such calls
        // must not be recorded, or "proposed" would not show what StdDel() itself proposed.
        if (Query)
            return;
        proposed = a;
        if (action >= 0)
            a = static_cast<TDelAction>(action);
    });
    f.GoToCell(0, 2);
    f.StdDel();
    QCOMPARE(proposed, proposal);
    // RowOf() gives a value above 0 for an object in the grid, as rows start at 1, so the
    // comparison tells whether its row is still there.
    QCOMPARE(f.RowOf(obj) > 0, rowKept);
    QCOMPARE(obj->IsDeleted(), deleted);
    // A deleted object is not deleted twice.
    proposed = -1;
    if (rowKept && deleted) {
        f.GoToCell(0, f.RowOf(obj));
        f.StdDel();
        QCOMPARE(proposed, -1);
    }
    QCOMPARE(f.SaveAllRows(1, false).Kind, TSaveResult::srSaved);
    QCOMPARE(obj->Calls(), calls);
    // Together with the line above: all calls made were deletes, so a marked object is not changed
    // or added first.
    QCOMPARE(obj->Deletes, calls);
    if (isNew && deleted) {
        // Marked, a new object is removed: not even its own save reaches the server.
        QVERIFY(obj->IsRemoved());
        // Saved directly and not through the grid, whose row is gone. This shows that the object
        // itself refuses the call, whoever tries to save it later.
        obj->SaveToDB(true);
        QCOMPARE(obj->Calls(), 0);
    } else if (isNew) {
        QVERIFY(obj->IsNew()); // left unchanged for its owner
    }
    QCOMPARE(keep->Calls(), 0);
}

// --- Saving -------------------------------------------------------------------------------------------

void GridEditTest::saveAllRowsWithHiddenChangedRow_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("notSaved");
    QTest::addColumn<bool>("shownSaved");
    QTest::addColumn<bool>("hiddenSaved");
    QTest::newRow("Yes: everything") << int(QMessageBox::Yes) << int(TSaveResult::srSaved) << 0 << true
                                     << true;
    // srPartial with 1 not saved: just the hidden row with changes is counted, not the hidden one
    // that had none.
    QTest::newRow("No: shown rows") << int(QMessageBox::No) << int(TSaveResult::srPartial) << 1 << true
                                    << false;
    // notSaved is 0 though nothing was saved. The count belongs to a partial save, and a cancelled
    // one is told by its kind.
    QTest::newRow("Cancel: nothing") << int(QMessageBox::Cancel) << int(TSaveResult::srCancelled) << 0
                                     << false << false;
}

void GridEditTest::saveAllRowsWithHiddenChangedRow()
{
    QFETCH(int, answer);
    QFETCH(int, kind);
    QFETCH(int, notSaved);
    QFETCH(bool, shownSaved);
    QFETCH(bool, hiddenSaved);
    TObjects objs;
    TTestFrame f;
    TCountingObject *shown = objs.Make("shown", osChanged);
    TCountingObject *same = objs.Make("same", osSaved);
    TCountingObject *hidden = objs.Make("hidden", osChanged);
    TCountingObject *hiddenSame = objs.Make("hidden same", osSaved);
    Fill(f, {shown, same});
    // The rows are put into the hidden list directly, so no find bar or filter has to be driven.
    // They are not among the grid's rows at that time.
    f.FHiddenRows.push_back(TGridRow{hidden, {"hidden", ""}});
    f.FHiddenRows.push_back(TGridRow{hiddenSame, {"hidden same", ""}});
    // The answer is queued before the save, because the question is asked within SaveAllRows() and
    // would otherwise wait for a person.
    MessageBoxHook::SetNextAnswers({static_cast<QMessageBox::StandardButton>(answer)});
    const TSaveResult r = f.SaveAllRows(1, false);
    QCOMPARE(int(r.Kind), kind);
    QCOMPARE(r.NotSaved, notSaved);
    // Saving only the shown rows counts as success, because that is what was asked for. Only
    // Cancel makes Ok() false here.
    QCOMPARE(r.Ok(), kind != TSaveResult::srCancelled);
    QCOMPARE(MessageBoxHook::ShownTexts(),
             QStringList{"The filter is hiding modified rows. Remove filter before saving?\r\n"
                         "[Yes] will close the filter and save everything,\r\n"
                         "[No] will not save hidden rows, only the displayed rows,\r\n"
                         "[Cancel] will cancel save operation."});
    QCOMPARE(shown->Changes, shownSaved ? 1 : 0);
    QCOMPARE(shown->IsSaved(), shownSaved);
    QCOMPARE(hidden->Changes, hiddenSaved ? 1 : 0);
    QCOMPARE(hidden->IsSaved(), hiddenSaved);
    // Unchanged objects cause no call, whether shown or hidden, and even when everything is to be
    // saved.
    QCOMPARE(same->Calls() + hiddenSame->Calls(), 0);
}

void GridEditTest::saveAllRowsAsksNothingWhenHiddenRowsAreSaved()
{
    TObjects objs;
    TTestFrame f;
    TCountingObject *shown = objs.Make("shown", osNew);
    TCountingObject *hidden = objs.Make("hidden", osSaved);
    Fill(f, {shown});
    f.FHiddenRows.push_back(TGridRow{hidden, {"hidden"}});
    // Turns the hook on without an answer, so that a question asked by mistake is recorded in
    // ShownTexts().
    MessageBoxHook::Activate();
    const TSaveResult r = f.SaveAllRows(1, false);
    QCOMPARE(r.Kind, TSaveResult::srSaved);
    QVERIFY(MessageBoxHook::ShownTexts().isEmpty());
    QCOMPARE(shown->Adds, 1);
}

void GridEditTest::saveAllRowsStopsAtFirstFailure()
{
    TObjects objs;
    TRQGridFrame f;
    TCountingObject *a = objs.Make("alpha", osChanged);
    TCountingObject *b = objs.Make("beta", osNew);
    TCountingObject *c = objs.Make("gamma", osChanged);
    Fill(f, {a, b, c});
    // Only the middle object fails, so the rows before and after it show where the saving stopped.
    b->FailWith = QStringLiteral("name taken");
    const TSaveResult r = f.SaveAllRows(0, false);
    QCOMPARE(r.Kind, TSaveResult::srFailed);
    QVERIFY(!r.Ok());
    // The verb depends on the object's state: beta is new, hence "create". A changed object gives
    // "update", as in the batch test below.
    QCOMPARE(r.Error, QStringLiteral("Failed to create \"beta\" on row 2: name taken"));
    // The current row moves to the failed one, so the user stands on the row that the message is
    // about.
    QCOMPARE(f.Row(), 2);
    QCOMPARE(a->Changes, 1);
    // gamma is changed as well, but comes after the failure and is not tried. alpha was saved
    // before it and stays saved.
    QCOMPARE(c->Changes, 0);
    QVERIFY(b->IsNew());
}

namespace {

// A batch whose calls fail as told, one call per object.
class TFakeCall : public IBatchCall
{
public:
    TFakeCall(IBatchCallList *List, TRQObject *Owner, bool Fails) : FList(List), FOwner(Owner), FFails(Fails)
    {
    }
    QString Name() const override { return QStringLiteral("sp_save"); }
    IBatchCallList *Batch() const override { return FList; }
    TRQObject *OwnerObject() const override { return FOwner; }
    bool HasCompletionHandler() const override { return false; }
    void SetCompletionHandler(TBatchCallHandler) override {}
    // Needs both the batch to have run and the call not to fail, so a result read before Execute()
    // does not pass as success.
    bool Succeeded() const override { return FExecuted && !FFails; }
    qint32 ResultCode() const override { return FFails ? 5 : 0; }
    QString ErrorText() const override
    {
        return FFails ? QStringLiteral("refused %1").arg(FOwner->GuiName()) : QString();
    }
    QList<qint32> OkCodes() const override { return {}; }
    bool IsOk() const override { return !FFails; }
    bool GetOutParamInt(const QString &, qint64 &) const override { return false; }
    bool GetOutParamStr(const QString &, QString &) const override { return false; }
    // Public because the batch sets it on its calls when it runs.
    bool FExecuted = false;

private:
    IBatchCallList *FList;
    TRQObject *FOwner;
    bool FFails;
};

class TFakeBatch : public IBatchCallList
{
public:
    // Static, as SaveAllRows() gets its batch from a factory and the test never holds the batch
    // itself. The values outlive a single batch, so the test sets all three before it starts.
    static inline QStringList Failing;
    static inline int Executions = 0;
    static inline int Calls = 0;
    int AddCall(const QString &, const QVariantList &, const QString &, quint8, TBatchCallHandler,
                TRQObject *owner, const QList<qint32> &, const QList<TDBParamDef> &) override
    {
        // Whether the call fails is settled here, by the name of its owner. Names put into Failing
        // later have no effect on calls already added.
        FCalls.push_back(std::make_unique<TFakeCall>(this, owner, Failing.contains(owner->GuiName())));
        ++Calls;
        return Count() - 1;
    }
    int Count() const override { return static_cast<int>(FCalls.size()); }
    IBatchCall *GetItem(int index) const override { return FCalls[static_cast<std::size_t>(index)].get(); }
    bool HasCalls() const override { return !FCalls.empty(); }
    bool HasReply() const override { return FExecuted; }
    int Execute(TBatchMode mode, bool busyCursor) override
    {
        // The test of how the frame runs the batch: any mode but bmBundle, or a busy cursor, ends
        // in an exception instead of a result.
        if (mode != bmBundle || busyCursor)
            throw ERQException(QStringLiteral("TFakeBatch"), QStringLiteral("Execute"),
                               QStringLiteral("wrong mode"));
        ++Executions;
        FExecuted = true;
        // All calls are marked as run, the failing ones too. One refused call does not stop those
        // after it, so gamma's result is there besides beta's.
        for (auto &c : FCalls)
            c->FExecuted = true;
        // Returns 0 even if calls failed, so the frame has to find failures by looking at the
        // single calls.
        return 0;
    }

private:
    std::vector<std::unique_ptr<TFakeCall>> FCalls;
    bool FExecuted = false;
};

// Adds one call per change; the base class's bookkeeping is not under test here.
class TBatchObject : public TCountingObject
{
public:
    using TCountingObject::TCountingObject;
    void BatchSaveToDB(IBatchCallList *Batch) override
    {
        // Passes itself as the owner, which is how a result is later matched to its object, and so
        // to a row and a name for the message.
        Batch->AddCall(QStringLiteral("sp_save"), {}, QString(), 0, nullptr, this);
    }
    void AfterBatchSave(IBatchCall &Call) override
    {
        // A refused call leaves the object as it was, still changed, so that it is not taken for
        // saved.
        if (Call.Succeeded())
            SetSaved();
    }
};

} // namespace

void GridEditTest::batchSaveReportsFirstFailedCall()
{
    // The factory is set for the whole program, not for this frame, so it has to be taken back
    // before the test ends.
    SetBatchCallListFactory([] { return std::make_unique<TFakeBatch>(); });
    TFakeBatch::Failing = {"beta", "gamma"};
    TFakeBatch::Executions = 0;
    TFakeBatch::Calls = 0;
    std::vector<std::unique_ptr<TBatchObject>> items;
    TRQGridFrame f;
    f.SetColCount(2);
    for (const char *name : {"alpha", "beta", "gamma", "delta"}) {
        items.push_back(std::make_unique<TBatchObject>(QString(), QString::fromUtf8(name), nullptr,
                                                       QString::fromUtf8(name)));
        if (items.size() != 4)
            items.back()->SetChanged(); // delta stays saved: no call
        f.SetCells(0, f.AddRow(items.back().get()), QString::fromUtf8(name));
    }
    const TSaveResult r = f.SaveAllRows(0, true);
    // Comes before the comparisons on purpose. A failed QCOMPARE returns from the function at
    // once, and the fake factory would then stay in place for the tests that follow.
    SetBatchCallListFactory(nullptr);
    QCOMPARE(TFakeBatch::Executions, 1);
    // Four rows give three calls: alpha, beta and gamma are changed, while delta is saved and adds
    // none.
    QCOMPARE(TFakeBatch::Calls, 3);
    QCOMPARE(r.Kind, TSaveResult::srFailed);
    // Both beta and gamma are refused, but only the first in row order is reported.
    QCOMPARE(r.Error, QStringLiteral("Failed to update \"beta\" on row 2: refused beta"));
    QCOMPARE(f.Row(), 2);
    // Each object goes by its own call: alpha is saved although the save as a whole failed, and
    // beta and gamma stay changed.
    QVERIFY(items[0]->IsSaved());
    QVERIFY(!items[1]->IsSaved());
    QVERIFY(!items[2]->IsSaved());
}

void GridEditTest::checkGridAndEditNextCell()
{
    TObjects objs;
    QWidget form;
    auto *f = new TRQGridFrame(&form);
    TCountingObject *saved = objs.Make("saved", osSaved);
    TCountingObject *fresh = objs.Make("fresh", osNew);
    Fill(*f, {saved, fresh});
    f->SetColCount(3);
    QLineEdit e1(&form), e2(&form);
    f->SetControl(1, &e1);
    f->SetControl(2, &e2);
    f->SetCells(2, 1, QStringLiteral("bad"));
    f->SetCells(1, 2, QStringLiteral("filled"));
    // Only the text "bad" is refused. Empty cells are not touched by this handler, so a missing
    // value has to be found by the grid itself.
    f->OnValueCheck = [f](TRQGridFrame *, int c, int r, TValueState &s) {
        if (f->Cells(c, r) == QLatin1String("bad"))
            s = vsInvalid;
    };
    // Only rows that are not saved are checked: the saved row's "bad" does not count.
    bool modified = false;
    int col = -1, row = -1;
    QCOMPARE(f->CheckGrid(modified, col, row), vsNormal);
    // True because "fresh" is new and so has something to save, although no invalid cell was
    // found.
    QVERIFY(modified);
    f->SetCells(1, 2, QStringLiteral("bad"));
    // Now row 2, which is checked, holds "bad" in column 1. The two reference arguments point to
    // that cell.
    QCOMPARE(f->CheckGrid(modified, col, row), vsInvalid);
    QCOMPARE(col, 1);
    QCOMPARE(row, 2);
    QVERIFY(!f->CheckGrid(modified));
    // The names the editor forms use.
    bool found = false, anyChanged = false;
    QCOMPARE(f->FindInvalidCell(found, col, row), vsInvalid);
    QVERIFY(found);
    QCOMPARE(col, 1);
    QVERIFY(!f->CellsValid(anyChanged));
    QVERIFY(anyChanged);
    // EditNextCell: after the current column, wrapping; an empty cell of a new object is missing.
    form.show();
    f->GoToCell(1, 2);
    // The search starts behind column 1 of row 2. Column 2 is still empty there, so e2 opens,
    // although column 1 holds an invalid text.
    f->EditNextCell();
    QCOMPARE(f->CurrentEditor(), &e2);
    QCOMPARE(f->Col(), 2);
    f->HideEditor();
    f->SetCells(2, 2, QStringLiteral("ok"));
    // Column 2 is filled now, so the search wraps to the start of the row and stops at column 1,
    // whose "bad" is still refused.
    f->EditNextCell();
    QCOMPARE(f->CurrentEditor(), &e1);
    QCOMPARE(f->Col(), 1);
    f->HideEditor();
}

void GridEditTest::buttonVisibility_data()
{
    QTest::addColumn<unsigned>("buttons");
    QTest::addColumn<int>("importEvent"); // 0 none, 1 OnImportInit, 2 OnImportRow
    QTest::addColumn<bool>("importShown");
    QTest::addColumn<bool>("addShown");
    QTest::newRow("all, import event") << unsigned(gbAllButtons) << 1 << true << true;
    QTest::newRow("all, import row event") << unsigned(gbAllButtons) << 2 << true << true;
    QTest::newRow("without gbImport") << unsigned(gbAllButtons & ~gbImport) << 1 << false << true;
    // The button is asked for but has nothing to call, so it stays hidden. Both the flag and one
    // of the two import events are needed.
    QTest::newRow("gbImport, no event") << unsigned(gbAllButtons) << 0 << false << true;
    QTest::newRow("without gbAdd") << unsigned(gbAllButtons & ~gbAdd) << 1 << true << false;
}

void GridEditTest::buttonVisibility()
{
    QFETCH(unsigned, buttons);
    QFETCH(int, importEvent);
    QFETCH(bool, importShown);
    QFETCH(bool, addShown);
    TObjects objs;
    TRQGridFrame f;
    Fill(f, {objs.Make("a", osSaved)});
    f.SetButtonsMode(gbmOpen);
    f.SetStdButtons(buttons);
    int added = 0;
    // Calls with Query set only ask whether adding is possible, and aaNone means that nothing is
    // added. Leaving both out makes "added" count real clicks.
    f.SetOnAdd([&](TRQGridFrame *, int, bool Query, TAddAction &a) {
        if (!Query && a != aaNone)
            ++added;
    });
    if (importEvent == 1)
        f.SetOnImportInit([](TRQGridFrame *, TImportMapperForm *) {});
    if (importEvent == 2)
        f.SetOnImportRow([](QObject *, TImportMapperForm *, const QStringList &, QString &, bool &) {});
    QCOMPARE(f.GetButtonBar(), gbmOpen);
    QCOMPARE(!f.Button(gbImport)->isHidden(), importShown);
    QCOMPARE(!f.Button(gbAdd)->isHidden(), addShown);
    // Export is shown in all rows though no handler is set for it, unlike Delete, which stays
    // hidden without its OnDel.
    QVERIFY(!f.Button(gbExport)->isHidden());
    QVERIFY(f.Button(gbDel)->isHidden()); // no OnDel
    if (addShown) {
        f.RefreshButtons();
        QCOMPARE(f.Button(gbAdd)->text(), QStringLiteral("Insert"));
        f.Button(gbAdd)->click();
        QCOMPARE(added, 1);
    }
}

void GridEditTest::editButtonFollowsTheCurrentColumn()
{
    TObjects objs;
    QWidget form;
    auto *f = new TRQGridFrame(&form);
    Fill(*f, {objs.Make("a", osSaved)});
    f->SetColCount(3);
    QLineEdit edit(&form);
    f->SetControl(1, &edit);
    f->AddCheckBox(2);
    // The handler changes nothing. It is there to give the frame an edit event, and the answer for
    // each column is left to the frame.
    f->SetOnEditQuery([](TRQGridFrame *, int, int, bool &) {});
    f->SetButtonsMode(gbmOpen);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const struct
    {
        // Column 1 has an editor, column 2 a check box and column 0 neither. The last step returns
        // to column 1, so the button must be enabled again and not just be switched off once.
        int Col;
        bool Enabled;
    } steps[] = {{1, true}, {2, false}, {0, false}, {1, true}};
    for (const auto &step : steps) {
        f->GoToCell(step.Col, 1);
        QCoreApplication::processEvents();
        QCOMPARE(f->Button(gbEdit)->isEnabled(), step.Enabled);
    }
}

void GridEditTest::disabledFrameKeepsTheButtonBarMode()
{
    TRQGridFrame f;
    f.SetButtonsMode(gbmOpen);
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QWidget *bar = f.findChild<QWidget *>(QStringLiteral("pnlBtns"));
    QWidget *tab = f.findChild<QWidget *>(QStringLiteral("ptbBtns"));
    QVERIFY(bar && tab);
    QVERIFY(bar->isVisible() && tab->isVisible());
    f.setEnabled(false);
    QVERIFY(bar->isHidden() && tab->isHidden());
    // ButtonsMode() gives the mode that was asked for, not what is on the screen, so a caller that
    // reads and writes it back while the frame is disabled loses nothing.
    QCOMPARE(f.ButtonsMode(), gbmOpen);
    // Written while disabled, the mode waits too.
    f.SetButtonsMode(gbmClosed);
    QVERIFY(tab->isHidden());
    f.setEnabled(true);
    // The mode set while disabled takes effect now: with gbmClosed the tab shows and the bar stays
    // away, where the earlier gbmOpen showed both.
    QVERIFY(tab->isVisible());
    QVERIFY(bar->isHidden());
    QCOMPARE(f.ButtonsMode(), gbmClosed);
}

void GridEditTest::buttonMarginsFollowTheBarWidth_data()
{
    QTest::addColumn<int>("spare"); // bar width beyond the buttons' own widths
    QTest::addColumn<int>("margin");
    // 400 pixels over the six sides of three buttons would allow 66 each, but the margin stops at
    // 2.
    QTest::newRow("wide bar") << 400 << 2;
    // Three buttons have six sides, so 6 spare pixels give each side 1.
    QTest::newRow("room for one pixel a side") << 6 << 1;
    QTest::newRow("just the buttons") << 0 << 0;
    // Less room than the buttons need must end at 0 and not in a negative margin.
    QTest::newRow("narrower than the buttons") << -30 << 0;
}

void GridEditTest::buttonMarginsFollowTheBarWidth()
{
    QFETCH(int, spare);
    QFETCH(int, margin);
    TRQGridFrame f;
    // The empty handlers are there only to have the Add and Delete buttons shown, as a button
    // without its event stays hidden.
    f.SetOnAdd([](TRQGridFrame *, int, bool, TAddAction &) {});
    f.SetOnDel([](TRQGridFrame *, int, bool, TDelAction &) {});
    f.SetButtonsMode(gbmOpen);
    f.resize(700, 300);
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    auto *bar = f.findChild<QWidget *>(QStringLiteral("pnlBtns"));
    QVERIFY(bar);
    // Add, Delete and Export are shown.
    const QList<QPushButton *> shown{f.Button(gbAdd), f.Button(gbDel), f.Button(gbExport)};
    int widths = 0;
    for (QPushButton *b : shown) {
        QVERIFY(!b->isHidden());
        widths += b->sizeHint().width();
    }
    QVERIFY(f.Button(gbEdit)->isHidden() && f.Button(gbDup)->isHidden() && f.Button(gbImport)->isHidden());
    // The bar is resized directly, as its width decides the margins. Adding "spare" to the
    // measured widths keeps the numbers right for any font or style.
    bar->resize(widths + spare, bar->height());
    bar->layout()->activate();
    const auto *row = static_cast<QBoxLayout *>(bar->layout());
    // Each button has the margin on both sides, so two neighbours stand twice the margin apart,
    // while the ends of the bar have it once.
    QCOMPARE(row->spacing(), 2 * margin);
    QCOMPARE(row->contentsMargins().left(), margin);
    QCOMPARE(row->contentsMargins().right(), margin);
    if (margin > 0) {
        // Left to right, each beside the one before.
        QCOMPARE(shown.at(0)->x(), margin);
        // right() is the last pixel inside, hence the + 1. A button at 2 with a width of 80 ends
        // at 81, and with a margin of 2 the next one starts at 81 + 1 + 4 = 86.
        for (int i = 1; i < shown.size(); ++i)
            QCOMPARE(shown.at(i)->x(), shown.at(i - 1)->geometry().right() + 1 + 2 * margin);
    }
}

void GridEditTest::editorRectangleByKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("edit") << 0;
    QTest::newRow("combo box") << 1;
    QTest::newRow("date picker") << 2;
    QTest::newRow("time picker") << 3;
}

void GridEditTest::editorRectangleByKind()
{
    QFETCH(int, kind);
    TObjects objs;
    QWidget form;
    auto *f = new TRQGridFrame(&form);
    Fill(*f, {objs.Make("a", osSaved)});
    f->SetColWidth(1, 150);
    // Rows of 40 pixels are taller than the controls, so filling the cell and being centred in it
    // give different rectangles.
    f->Grid()->verticalHeader()->setDefaultSectionSize(40);
    QWidget *ed = nullptr;
    switch (kind) {
    case 0:
        ed = new QLineEdit(&form);
        break;
    case 1:
        ed = new QComboBox(&form);
        break;
    case 2:
        ed = new QDateEdit(&form);
        break;
    case 3:
        ed = new QTimeEdit(&form);
        break;
    }
    f->SetControl(1, ed);
    form.resize(400, 300);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    f->Edit(1, 1);
    QCOMPARE(f->CurrentEditor(), ed);
    QAbstractItemView *grid = f->Grid();
    const QRect c = grid->visualRect(f->Model()->index(0, 1));
    const QRect cell(grid->viewport()->mapTo(&form, c.topLeft()), c.size());
    const int own = ed->sizeHint().height();
    QVERIFY(own < cell.height());
    // A control of height 24 in a cell that starts at 30 and is 40 high starts at 30 + 16 / 2 =
    // 38.
    const int centredTop = cell.top() + (cell.height() - own) / 2;
    // In the order of "kind". The edit and the time picker fill the cell's height, with one pixel
    // more above and below. The combo box and the date picker keep their own height and are
    // centred; the combo box also reaches one pixel over the cell on both sides.
    const QRect expected[] = {
        cell.adjusted(0, -1, 1, 1), QRect(cell.left() - 1, centredTop, cell.width() + 2, own),
        QRect(cell.left(), centredTop, cell.width() + 1, own), cell.adjusted(0, -1, 1, 1)};
    QCOMPARE(ed->geometry(), expected[kind]);
    f->HideEditor();
}

void GridEditTest::dateEditorReadsAndLeaves_data()
{
    QTest::addColumn<bool>("withBox");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("maxDate");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("openTicked");
    QTest::addColumn<QString>("openDate");
    QTest::addColumn<QString>("finalCell");
    QTest::addColumn<bool>("changed");
    QTest::newRow("box on an empty cell, left unticked") << true << ""
                                                         << ""
                                                         << "none" << false << ""
                                                         << "" << false;
    QTest::newRow("box on an empty cell, ticked and set") << true << ""
                                                          << ""
                                                          << "click 2024-03-05" << false << ""
                                                          << "2024-03-05" << true;
    // The final cell is left empty in the table, since the stepped date depends on the day the
    // test runs. The test fills it in after the key. The maximum date lies far enough ahead for a
    // step up.
    QTest::newRow("box on an empty cell, a stepped date ticks it") << true << ""
                                                                   << "2100-01-01"
                                                                   << "step" << false << ""
                                                                   << "" << true;
    QTest::newRow("box on a date, read and unticked with Space") << true << "2024-01-02"
                                                                 << ""
                                                                 << "space" << true << "2024-01-02"
                                                                 << "" << true;
    // Reported as changed although nothing was touched: the cell held three blanks, and leaving
    // writes the empty text for "no date".
    QTest::newRow("box on blanks reads as no date") << true << "   "
                                                    << ""
                                                    << "none" << false << ""
                                                    << "" << true;
    QTest::newRow("Escape keeps the cell and reports no change")
        << false << "2024-01-02"
        << ""
        << "escape 2025-06-07" << true << "2024-01-02"
        << "2024-01-02" << false;
    // The text is no date, so the editor falls back to the current date, which the maximum cuts to
    // 2000-01-01. Leaving writes that date into the cell, hence a change without any key.
    QTest::newRow("unreadable text shows the clamped current date") << false << "garbage"
                                                                    << "2000-01-01"
                                                                    << "none" << true << "2000-01-01"
                                                                    << "2000-01-01" << true;
}

void GridEditTest::dateEditorReadsAndLeaves()
{
    QFETCH(bool, withBox);
    QFETCH(QString, cell);
    QFETCH(QString, maxDate);
    QFETCH(QString, action);
    QFETCH(bool, openTicked);
    QFETCH(QString, openDate);
    QFETCH(QString, finalCell);
    QFETCH(bool, changed);
    const QString format = QStringLiteral("yyyy-MM-dd");
    TObjects objs;
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *f = new TRQGridFrame(&form);
    layout->addWidget(f);
    Fill(*f, {objs.Make("a", osSaved)});
    auto *ed = TCheckedDateTimeEdit::DateEdit(&form);
    ed->setDisplayFormat(format);
    ed->SetShowCheckbox(withBox);
    // Set before the control is attached and opened, so that the limit already holds when the
    // cell's text is read.
    if (!maxDate.isEmpty())
        ed->setMaximumDate(QDate::fromString(maxDate, format));
    f->SetControl(1, ed);
    bool done = false;
    QString doneNew;
    f->OnEditDone = [&](TRQGridFrame *, int, int, const QString &, const QString &NewVal) {
        done = true;
        doneNew = NewVal;
    };
    f->SetCells(1, 1, cell);
    form.show();
    // An active window is needed and not just an exposed one, as the editor must really get the
    // keyboard focus further on.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    f->Edit(1, 1);
    QCOMPARE(f->CurrentEditor(), ed);
    QTRY_VERIFY_WITH_TIMEOUT(ed->hasFocus(), 2000);
    QCOMPARE(ed->Checked(), openTicked);
    QCOMPARE(ed->CheckBox()->isVisible(), withBox);
    if (!openDate.isEmpty())
        QCOMPARE(ed->date(), QDate::fromString(openDate, format));
    // The part before the first blank is what to do, the rest is the date: "click 2024-03-05"
    // gives "click" and March 5. For "none", "step" and "space" the date is invalid and is not
    // used.
    const QString verb = action.section(QLatin1Char(' '), 0, 0);
    const QDate date = QDate::fromString(action.section(QLatin1Char(' '), 1), format);
    if (verb == QLatin1String("click")) {
        QTest::mouseClick(ed->CheckBox(), Qt::LeftButton);
        QVERIFY(ed->Checked());
        // A click on the box can take the focus from the date field. That must not count as
        // leaving the editor, or the date could not be set after ticking.
        QCOMPARE(f->CurrentEditor(), ed); // the box keeps the edit going
        ed->setDate(date);
    } else if (verb == QLatin1String("step")) {
        // The year steps on any day (a day section stops at the month's end).
        ed->setCurrentSection(QDateTimeEdit::YearSection);
        QTest::keyClick(ed, Qt::Key_Up);
        QVERIFY(ed->Checked());
        // Replaces the empty entry of the data row with the date now shown, so the comparisons
        // below work for this row as for the others.
        finalCell = ed->date().toString(format);
    } else if (verb == QLatin1String("space")) {
        QTest::keyClick(ed, Qt::Key_Space);
        QVERIFY(!ed->Checked());
    } else if (verb == QLatin1String("escape")) {
        ed->setDate(date);
        QTest::keyClick(ed, Qt::Key_Escape);
    }
    // Leaving the editor (Escape has left it already).
    if (f->CurrentEditor() == ed) {
        // EndEdit() answers directly, so the result is taken from it. After Escape no editor is
        // left to end, and the handler's flag is all there is to look at.
        QString oldVal, newVal;
        const bool endChanged = f->EndEdit(oldVal, newVal);
        QCOMPARE(endChanged, changed);
        QCOMPARE(newVal, finalCell);
    } else {
        // Escape expects false: OnEditDone must not have been called, even though another date had
        // been set before the key.
        QCOMPARE(done, changed);
    }
    QVERIFY(ed->isHidden());
    QCOMPARE(f->Cells(1, 1), finalCell);
}

// Makes a main() with a QApplication, which widgets need. The class is declared in a .cpp file, so
// its moc output has to be included at the end of that same file, after the class.
QTEST_MAIN(GridEditTest)
#include "gridedit_qtest.moc"
