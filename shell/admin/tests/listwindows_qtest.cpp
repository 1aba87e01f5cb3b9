// Every window of the main window's actions whose grids are on the list-editor binding with a blank row
// (found in the window, so a window added later joins by itself), in Admin against the three test
// servers with the demo's rows, started with elevated access so every window opens. One table of what
// each of those grids must do alike:
// - Add, or Insert on a row, then Escape, then OK: no row is left and nothing reaches the servers;
// - a first value the grid refuses (a duplicate of the first row's), the refusal's OK, Escape, OK: the same;
// - a new row whose required cell is empty stops OK: the window stays, the cell is marked and its
//   reason shown (in a message, or in the cell's hint while the window keeps OK off), nothing is sent;
// - after a new row the blank last row is there, and Add opens it for the next one;
// - a stored row deleted, then Apply: the row leaves the grid and Apply turns off;
// - Insert on a row, Escape, then a value in the blank row: the new row comes last;
// - Insert on a row: an empty row opens at once before it, with its editor, and the value typed there
//   makes the new object in that row, the other rows where they were, the list holding it at that place;
// - a number one past its spin edit's largest typed into a stored row: refused with a message, nothing
//   kept or stored changed.
// Grids on pages the window does not show at first are brought to the front; each grid's first cell is
// the first the blank row takes a value in.
// What is stored is read from the servers' database: the row count of every table (and, where a case
// says, every row), read once after each window: the state the next window opens on.
#include "shell/admin/mainfrm.h"

#include "base/gui/messagedialogs.h"
#include "base/rqobjectlist.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/admin/tests/keptservers_helper.h"
#include "shell/admin/tests/storedstate_helper.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/msgdlgex.h"
#include "shell/kit/spinedit.h"
#include "shell/kit/standardform.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>

#include <functional>

namespace {

// The tables whose counts differ, "table=before->after" each.
QString CountChanges(const QStringList &Before, const QStringList &After)
{
    QStringList changed;
    for (const QString &a : After)
        if (!Before.contains(a)) {
            const QString table = a.section(QLatin1Char('='), 0, 0);
            QString was;
            for (const QString &b : Before)
                if (b.section(QLatin1Char('='), 0, 0) == table)
                    was = b.section(QLatin1Char('='), 1);
            changed << table + QLatin1Char('=') + was + QStringLiteral("->") + a.section(QLatin1Char('='), 1);
        }
    return changed.join(QLatin1Char(' '));
}

// A grid of the window on the binding that takes new rows: shown, writable, with its blank row.
struct TAddingGrid
{
    TListEditor *Binding = nullptr;
    TRQGridFrame *Grid = nullptr;
    // The first column the blank row takes a typed value in.
    int FirstCol = -1;
    QString Name() const { return Grid->objectName(); }
    int Objects() const { return Binding->List() ? Binding->List()->Count() : 0; }
    int Blank() const { return Grid->RowCount() - 1; }
    TRQObject *FirstObject() const { return Grid->RQObjects(TRQGridFrame::FixedRows()); }
};

// Brings the pages that hold the widget to the front: the tabs and stacked pages of its window (a page
// left with unsaved changes is left unsaved: its question answered No). Whether the widget is shown (a
// window may keep a page in front).
bool Reveal(QWidget *Widget, QDialog &W)
{
    for (QWidget *w = Widget; w && w != &W; w = w->parentWidget()) {
        auto *stack = qobject_cast<QStackedWidget *>(w->parentWidget());
        if (!stack || stack->currentWidget() == w)
            continue;
        const MessageDlgExHook::TAnswer no{MsgDlgBtnModalResult(mbNo), false};
        MessageDlgExHook::SetNextAnswers({no, no});
        MessageBoxHook::SetNextAnswers({QMessageBox::No, QMessageBox::No});
        if (auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget()))
            tabs->setCurrentWidget(w);
        else
            stack->setCurrentWidget(w);
        SettleEvents();
        MessageDlgExHook::Reset();
        MessageBoxHook::SetNextAnswers({});
    }
    SettleEvents();
    return Widget->isVisible();
}

QList<TAddingGrid> AddingGrids(QDialog &W)
{
    QList<TAddingGrid> grids;
    QList<QPair<QTabWidget *, int>> shown;
    for (QTabWidget *t : W.findChildren<QTabWidget *>())
        shown.append({t, t->currentIndex()});
    for (TListEditor *b : W.findChildren<TListEditor *>()) {
        TRQGridFrame *g = b->Grid();
        Reveal(g, W);
        if (!b->CreateObject || !b->List() || !g->isVisibleTo(&W) || !g->isEnabled() || g->ReadOnly() ||
            !g->EmptyEnding() || g->RQObjects(g->RowCount() - 1))
            continue;
        // The first cell the blank row takes a value in.
        int col = 0;
        while (col < b->ColumnCount() && (b->Column(col).Kind != eckText || !b->Column(col).Write ||
                                          !g->IsCellEditable(col, g->RowCount() - 1)))
            ++col;
        if (col < b->ColumnCount())
            grids.append({b, g, col});
    }
    for (const auto &[tabs, index] : shown)
        tabs->setCurrentIndex(index);
    SettleEvents();
    return grids;
}

// Escape as the keyboard gives it, to the control with the focus (the open cell editor).
void PressEscape(QDialog &W)
{
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == &W ? focus : &W, Qt::Key_Escape);
    SettleEvents();
}

void PressOK(QDialog &W)
{
    if (auto *f = qobject_cast<TStandardForm *>(&W); f && f->btnOK)
        f->btnOK->click();
    SettleEvents();
}

// Types Text into the blank row's first cell; whether a refusal was shown (answered with Answer).
bool TypeFirstValue(const TAddingGrid &G, const QString &Text, QMessageBox::StandardButton Answer)
{
    const qsizetype before = MessageBoxHook::ShownTexts().size();
    MessageBoxHook::SetNextAnswers({Answer});
    TypeIntoCell(G.Grid, G.FirstCol, G.Blank(), Text);
    SettleEvents();
    return MessageBoxHook::ShownTexts().size() > before;
}

// A new value for the blank row's first cell that the grid takes: the row of the object it made, or -1.
int AddAcceptedRow(const TAddingGrid &G, int Serial)
{
    // Distinct in their first three characters (a key may be that short).
    const QStringList candidates{QStringLiteral("k%1new"), QStringLiteral("K%1 new"), QStringLiteral("7%10")};
    for (const QString &c : candidates) {
        QSet<const TRQObject *> had;
        for (int r = TRQGridFrame::FixedRows(); r < G.Grid->RowCount(); ++r)
            had.insert(G.Grid->RQObjects(r));
        if (!TypeFirstValue(G, c.arg(Serial), QMessageBox::Cancel))
            for (int r = TRQGridFrame::FixedRows(); r < G.Grid->RowCount(); ++r)
                if (const TRQObject *o = G.Grid->RQObjects(r); o && !had.contains(o))
                    return r;
        G.Grid->HideEditor();
    }
    return -1;
}

// One row of the table: what is done in a window's adding grids; a fault found is appended to Faults,
// Applies counts the grids the case could be tried on. Whatever is left unsaved afterwards is dropped
// (the close question answered No): the servers' database must be as it was, unless the case saves.
struct TGridCase
{
    const char *Name;
    std::function<void(QDialog &, const QList<TAddingGrid> &, QStringList &Faults, int &Applies)> Run;
    // The case saves on purpose (then the database is not compared).
    bool Saves = false;
    // The database's contents are compared, not only its row counts.
    bool Contents = false;
};

void AddEscapeOK(QDialog &W, const QList<TAddingGrid> &Grids, QStringList &Faults, int &Applies, bool Insert)
{
    for (const TAddingGrid &g : Grids) {
        if (!Reveal(g.Grid, W))
            continue;
        if (Insert && !g.FirstObject())
            continue;
        const int rows = g.Grid->RowCount(), objects = g.Objects();
        g.Grid->GoToCell(g.FirstCol, Insert ? TRQGridFrame::FixedRows() : g.Blank());
        const TAddAction offered = g.Grid->ProposeAdd();
        if (offered == aaNone)
            continue; // the window offers no new row now
        ++Applies;
        g.Grid->StdAddAction(offered);
        SettleEvents();
        if (!g.Grid->CurrentEditor())
            Faults << g.Name() + QStringLiteral(": no editor opened");
        PressEscape(W);
        if (g.Grid->RowCount() != rows || g.Objects() != objects)
            Faults << g.Name() + QStringLiteral(": %1 rows and %2 objects after Escape, %3 and %4 before")
                                     .arg(g.Grid->RowCount())
                                     .arg(g.Objects())
                                     .arg(rows)
                                     .arg(objects);
    }
    PressOK(W);
}

void RefusedFirstValue(QDialog &W, const QList<TAddingGrid> &Grids, QStringList &Faults, int &Applies)
{
    for (const TAddingGrid &g : Grids) {
        if (!Reveal(g.Grid, W))
            continue;
        const TRQObject *first = g.FirstObject();
        const TEditorColumn &c = g.Binding->Column(g.FirstCol);
        if (!first || !c.Text || c.Text(*first).isEmpty())
            continue;
        const QString duplicate = c.Text(*first);
        const QMessageBox::StandardButtons buttons =
            c.RefuseButtons ? c.RefuseButtons(*first, duplicate) : QMessageBox::Ok | QMessageBox::Cancel;
        const int rows = g.Grid->RowCount(), objects = g.Objects();
        const bool refused = TypeFirstValue(
            g, duplicate, buttons.testFlag(QMessageBox::Retry) ? QMessageBox::Retry : QMessageBox::Ok);
        if (!refused) {
            if (g.Objects() != objects)
                return; // taken: this grid has no such refusal, and the window is left unsaved
            continue;
        }
        ++Applies;
        // The refusal's OK opened the cell again on the typed text; Escape leaves it.
        PressEscape(W);
        if (g.Grid->RowCount() != rows || g.Objects() != objects)
            Faults << g.Name() +
                          QStringLiteral(
                              ": \"%1\" refused, then Escape: %2 rows and %3 objects, %4 and %5 before")
                              .arg(duplicate)
                              .arg(g.Grid->RowCount())
                              .arg(g.Objects())
                              .arg(rows)
                              .arg(objects);
    }
    PressOK(W);
}

void EmptyRequiredCell(QDialog &W, const QList<TAddingGrid> &Grids, QStringList &Faults, int &Applies)
{
    for (const TAddingGrid &g : Grids) {
        if (!Reveal(g.Grid, W))
            continue;
        int required = -1;
        for (int c = 0; c < g.Binding->ColumnCount() && required < 0; ++c)
            if (c != g.FirstCol && g.Binding->Column(c).Required && g.Binding->Column(c).Kind == eckText)
                required = c;
        if (required < 0)
            continue;
        const int row = AddAcceptedRow(g, 1);
        if (row < 0)
            continue;
        if (!g.Grid->Cells(required, row).trimmed().isEmpty())
            return; // the new object has a value there already
        ++Applies;
        const qsizetype shown = MessageBoxHook::ShownTexts().size();
        // A window may turn OK off while a row is invalid: then the marked cell's hint gives the reason.
        auto *form = qobject_cast<TStandardForm *>(&W);
        const bool okOff = form && form->btnOK && !form->btnOK->isEnabled();
        PressOK(W);
        bool found = false;
        int col = -1, at = -1;
        g.Grid->FindInvalidCell(found, col, at);
        // The row's first invalid cell is marked: the empty one, or one before it; the window says why (in
        // the binding's words or its own).
        const QString reason = found ? g.Binding->CellMessage(col, at) : QString();
        const QStringList texts = MessageBoxHook::ShownTexts().mid(shown);
        if (!W.isVisible())
            Faults << g.Name() + QStringLiteral(": OK closed the window with \"%1\" empty")
                                     .arg(g.Grid->Cells(required, 0));
        else if (!found || at != row || col > required || g.Binding->CellMessage(required, row).isEmpty())
            Faults << g.Name() +
                          QStringLiteral(": the empty \"%1\" is not marked").arg(g.Grid->Cells(required, 0));
        else if (reason.isEmpty() || (texts.isEmpty() && !okOff))
            Faults << g.Name() + QStringLiteral(": no reason shown for \"%1\"").arg(reason);
        return;
    }
}

void BlankRowAfterAdd(QDialog &W, const QList<TAddingGrid> &Grids, QStringList &Faults, int &Applies)
{
    for (const TAddingGrid &g : Grids) {
        if (!Reveal(g.Grid, W))
            continue;
        const int objects = g.Objects();
        const int row = AddAcceptedRow(g, 1);
        if (row < 0)
            continue;
        ++Applies;
        if (g.Grid->RQObjects(g.Blank()) || row != g.Blank() - 1) {
            Faults << g.Name() + QStringLiteral(": no blank row after the new row %1 of %2")
                                     .arg(row)
                                     .arg(g.Grid->RowCount());
            continue;
        }
        // Add opens the blank row again: what is typed there makes a second object.
        g.Grid->GoToCell(g.FirstCol, row);
        g.Grid->StdAddAction(aaAdd);
        SettleEvents();
        if (!g.Grid->CurrentEditor() || g.Grid->Row() != g.Blank()) {
            Faults << g.Name() + QStringLiteral(": Add after a new row opened row %1, not the blank row %2")
                                     .arg(g.Grid->Row())
                                     .arg(g.Blank());
            continue;
        }
        g.Grid->HideEditor();
        if (AddAcceptedRow(g, 2) < 0 || g.Objects() != objects + 2 || g.Grid->RQObjects(g.Blank()))
            Faults << g.Name() +
                          QStringLiteral(": a second new row was not added (%1 objects, %2 before; %3)")
                              .arg(g.Objects())
                              .arg(objects)
                              .arg(MessageBoxHook::ShownTexts().join(QStringLiteral(" | ")));
    }
}

// A stored row deleted, then the window's Apply: the row leaves the grid at the Apply that deleted it,
// and Apply turns off (a window without an Apply button is not asked).
void DeletedRowLeavesOnApply(QDialog &W, const QList<TAddingGrid> &Grids, QStringList &Faults, int &Applies)
{
    auto *apply = W.findChild<QPushButton *>(QStringLiteral("btnApply"));
    if (!apply || !apply->isVisible())
        return;
    for (const TAddingGrid &g : Grids) {
        if (!Reveal(g.Grid, W))
            continue;
        int row = -1;
        for (int r = TRQGridFrame::FixedRows(); r < g.Grid->RowCount() && row < 0; ++r)
            if (const TRQObject *o = g.Grid->RQObjects(r); o && o->IsSaved()) {
                g.Grid->GoToCell(g.FirstCol, r);
                if (g.Grid->ProposeDelete(false, false) != daNone)
                    row = r;
            }
        if (row < 0)
            continue;
        const int objects = g.Objects();
        const QString key = g.Grid->RQObjects(row)->DBName();
        MessageBoxHook::SetNextAnswers({QMessageBox::Yes, QMessageBox::Yes, QMessageBox::Yes});
        g.Grid->StdDel();
        SettleEvents();
        if (!apply->isEnabled())
            continue; // deleted at once, or not at all
        const qsizetype shown = MessageBoxHook::Shown().size();
        apply->click();
        SettleEvents();
        bool refused = false;
        for (const MessageBoxHook::TShownBox &b : MessageBoxHook::Shown().mid(shown))
            refused = refused || b.Icon == QMessageBox::Critical || b.Icon == QMessageBox::Warning;
        if (refused)
            continue; // the server keeps it (in use): another case
        ++Applies;
        bool stillShown = false;
        for (int r = TRQGridFrame::FixedRows(); r < g.Grid->RowCount(); ++r)
            if (const TRQObject *o = g.Grid->RQObjects(r); o && o->IsDeleted())
                stillShown = true;
        if (stillShown || g.Objects() != objects - 1 || apply->isEnabled())
            Faults << g.Name() +
                          QStringLiteral(": \"%1\" deleted and applied: %2 objects, %3 before, Apply %4")
                              .arg(key)
                              .arg(g.Objects())
                              .arg(objects)
                              .arg(apply->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"));
        return;
    }
}

// Insert on a row, Escape, then a value typed into the blank row: the new row comes last, not where the
// Insert was given up.
void InsertEscapeThenBlankRow(QDialog &W, const QList<TAddingGrid> &Grids, QStringList &Faults, int &Applies)
{
    for (const TAddingGrid &g : Grids) {
        if (!Reveal(g.Grid, W))
            continue;
        if (!g.FirstObject())
            continue;
        g.Grid->GoToCell(g.FirstCol, TRQGridFrame::FixedRows());
        if (g.Grid->ProposeAdd() != aaInsert)
            continue;
        g.Grid->StdAddAction(aaInsert);
        SettleEvents();
        PressEscape(W);
        const int row = AddAcceptedRow(g, 1);
        if (row < 0)
            continue;
        ++Applies;
        if (row != g.Blank() - 1)
            Faults << g.Name() + QStringLiteral(
                                     ": after Insert and Escape the blank row's value went to row %1 of %2")
                                     .arg(row)
                                     .arg(g.Grid->RowCount());
    }
}

// The objects of the grid's rows, from the first row on (none for a row without one).
QList<const TRQObject *> RowObjects(const TRQGridFrame &Grid)
{
    QList<const TRQObject *> objects;
    for (int r = TRQGridFrame::FixedRows(); r < Grid.RowCount(); ++r)
        objects << Grid.RQObjects(r);
    return objects;
}

// Insert on a stored row (the second one where there is one): at once an empty row stands at that place,
// the editor open on it, the row inserted before still after it; a first value the grid takes there
// makes the new object in that row, every other row where it was, and the form's list holds the new
// object before the row it was inserted before (a list kept sorted aside).
void InsertShownAtItsPlace(QDialog &W, const QList<TAddingGrid> &Grids, QStringList &Faults, int &Applies)
{
    const QStringList candidates{QStringLiteral("k1ins"), QStringLiteral("K1 ins"), QStringLiteral("710")};
    for (const TAddingGrid &g : Grids) {
        if (!Reveal(g.Grid, W))
            continue;
        const int first = TRQGridFrame::FixedRows();
        const int at = g.Grid->RQObjects(first + 1) ? first + 1 : first;
        const TRQObject *before = g.Grid->RQObjects(at);
        if (!before)
            continue;
        g.Grid->GoToCell(g.FirstCol, at);
        if (g.Grid->ProposeAdd() != aaInsert)
            continue;
        const QList<const TRQObject *> shown = RowObjects(*g.Grid);
        const TRQObject *made = nullptr;
        for (qsizetype i = 0; i < candidates.size() && !made; ++i) {
            g.Grid->GoToCell(g.FirstCol, at);
            g.Grid->StdAddAction(aaInsert);
            SettleEvents();
            if (i == 0) {
                ++Applies;
                const int row = g.Grid->Row();
                if (!g.Grid->CurrentEditor() || row != at || g.Grid->RQObjects(row) ||
                    g.Grid->RQObjects(row + 1) != before || g.Grid->RowCount() != int(shown.size()) + 2) {
                    Faults << g.Name() + QStringLiteral(": Insert on row %1 of %2 opened %3 on row %4 of %5")
                                             .arg(at)
                                             .arg(shown.size() + 1)
                                             .arg(g.Grid->CurrentEditor() ? QStringLiteral("its editor")
                                                                          : QStringLiteral("no editor"))
                                             .arg(row)
                                             .arg(g.Grid->RowCount());
                    g.Grid->HideEditor();
                    break;
                }
            }
            const qsizetype boxes = MessageBoxHook::ShownTexts().size();
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            TypeIntoCell(g.Grid, g.FirstCol, g.Grid->Row(), candidates.at(i));
            SettleEvents();
            if (MessageBoxHook::ShownTexts().size() == boxes)
                for (const TRQObject *o : RowObjects(*g.Grid))
                    if (o && !shown.contains(o))
                        made = o;
            g.Grid->HideEditor();
        }
        if (!made)
            continue;
        QList<const TRQObject *> expected = shown;
        expected.insert(at - first, made);
        if (RowObjects(*g.Grid) != expected)
            Faults << g.Name() + QStringLiteral(": the value typed at Insert's row %1 made row %2 of %3")
                                     .arg(at)
                                     .arg(g.Grid->RowOf(made))
                                     .arg(g.Grid->RowCount());
        else if (const TRQObjectList *list = g.Binding->List();
                 !list->Sorted() && list->IndexOfObject(made) + 1 != list->IndexOfObject(before))
            Faults << g.Name() + QStringLiteral(": the new row shown at row %1 is held at %2 of the list, "
                                                "the row after it at %3")
                                     .arg(at)
                                     .arg(list->IndexOfObject(made))
                                     .arg(list->IndexOfObject(before));
    }
}

// In every number cell of a stored row, one past the largest number its spin edit takes: refused with a
// message, the cell and the object keep their value; OK then stores no changed value (the database's
// contents are compared).
void NumberPastItsLimit(QDialog &W, const QList<TAddingGrid> &Grids, QStringList &Faults, int &Applies)
{
    for (const TAddingGrid &g : Grids) {
        if (!Reveal(g.Grid, W))
            continue;
        int row = -1;
        for (int r = TRQGridFrame::FixedRows(); r < g.Blank() && row < 0; ++r)
            if (const TRQObject *o = g.Grid->RQObjects(r); o && o->IsSaved() && !o->IsDeleted())
                row = r;
        if (row < 0)
            continue;
        const TRQObject *obj = g.Grid->RQObjects(row);
        for (int c = 0; c < g.Binding->ColumnCount(); ++c) {
            const TEditorColumn &col = g.Binding->Column(c);
            if (col.Kind != eckText || !col.Write || col.OwnNumberRule || !g.Grid->IsCellEditable(c, row))
                continue;
            g.Grid->GoToCell(c, row);
            g.Grid->Edit(c, row);
            SettleEvents();
            auto *spin = qobject_cast<TSpinEdit *>(g.Grid->CurrentEditor());
            const bool limited = spin && spin->MaxValue() >= spin->MinValue();
            const QString typed = limited ? QString::number(qint64(spin->MaxValue()) + 1) : QString();
            g.Grid->HideEditor();
            if (!limited)
                continue;
            ++Applies;
            const QString cell = g.Grid->Cells(c, row), held = col.Text ? col.Text(*obj) : QString();
            const qsizetype shown = MessageBoxHook::ShownTexts().size();
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            TypeIntoCell(g.Grid, c, row, typed);
            SettleEvents();
            g.Grid->HideEditor();
            const QString now = col.Text ? col.Text(*obj) : QString();
            if (g.Grid->Cells(c, row) != cell || now != held)
                Faults << g.Name() +
                              QStringLiteral(": %1 typed under \"%2\" left \"%3\" (object \"%4\") of \"%5\"")
                                  .arg(typed, col.Caption, g.Grid->Cells(c, row), now, cell);
            else if (MessageBoxHook::ShownTexts().size() == shown)
                Faults << g.Name() + QStringLiteral(": %1 typed under \"%2\" refused without a message")
                                         .arg(typed, col.Caption);
        }
    }
    PressOK(W);
}

QList<TGridCase> GridCases()
{
    return {
        {"Add, Escape, OK", [](QDialog &w, const QList<TAddingGrid> &g, QStringList &f,
                               int &a) { return AddEscapeOK(w, g, f, a, false); }},
        {"Insert, Escape, OK", [](QDialog &w, const QList<TAddingGrid> &g, QStringList &f,
                                  int &a) { return AddEscapeOK(w, g, f, a, true); }},
        {"refused first value, Escape, OK", RefusedFirstValue},
        {"empty required cell, OK", EmptyRequiredCell},
        {"blank row after an add", BlankRowAfterAdd},
        {"deleted row leaves on Apply", DeletedRowLeavesOnApply, true},
        {"Insert, Escape, a value in the blank row", InsertEscapeThenBlankRow},
        {"Insert shows the new row at its place", InsertShownAtItsPlace},
        {"number past its limit", NumberPastItsLimit, false, true},
    };
}

} // namespace

class TListWindowsTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;
    // Admin starts anew for every row; the servers are kept while no row changes their database (the row
    // that saves changes it: new servers after it).
    TKeptServersBed FRows{FBed};

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FRows.BeginRow());
        FBed.ExtraArguments = QStringList{QStringLiteral("-t"), QStringLiteral("T-4711")};
        QVERIFY(FBed.Start());
    }
    void cleanup() { FRows.EndRow(); }
    void cleanupTestCase() { FRows.End(); }

    void everyAddingGridAlike_data()
    {
        QTest::addColumn<int>("index");
        const QList<TGridCase> cases = GridCases();
        for (int i = 0; i < cases.size(); ++i)
            QTest::newRow(cases.at(i).Name) << i;
    }
    void everyAddingGridAlike()
    {
        QFETCH(int, index);
        const TGridCase c = GridCases().at(index);
        QStringList faults, tried;
        int applies = 0;
        // What a window's closing left is what the next window opens on: read once between them.
        TStoredReader reader;
        TStored stored = reader.Read(FBed, c.Contents);
        for (const QString &action : WindowActionNames(*FBed.Main, true)) {
            const TStored before = stored;
            QStringList found;
            int here = 0;
            RunInOpenedWindow(*FBed.Main, action, [&](QDialog &w) {
                w.show();
                QVERIFY(QTest::qWaitForWindowExposed(&w));
                SettleEvents();
                const QList<TAddingGrid> grids = AddingGrids(w);
                if (grids.isEmpty())
                    return;
                c.Run(w, grids, found, here);
                // Left without saving: Cancel, its question answered No.
                MessageBoxHook::SetNextAnswers({QMessageBox::No, QMessageBox::No});
                if (auto *f = qobject_cast<TStandardForm *>(&w); f && f->btnCancel && w.isVisible())
                    f->btnCancel->click();
            });
            SettleEvents();
            MessageBoxHook::SetNextAnswers({});
            if (here > 0)
                tried << action;
            applies += here;
            for (const QString &f : found)
                faults << action + QStringLiteral(" ") + f;
            stored = reader.Read(FBed, c.Contents);
            if (const QString changed = CountChanges(before.Counts, stored.Counts); !changed.isEmpty() && !c.Saves)
                faults << action + QStringLiteral(": stored ") + changed;
            for (const QString &t : stored.Contents)
                if (!before.Contents.contains(t))
                    faults << action + QStringLiteral(": stored a change in ") + t.section(QLatin1Char(':'), 0, 0);
        }
        qInfo("%s: %d grids in %s", c.Name, applies, qPrintable(tried.join(QLatin1Char(' '))));
        QVERIFY2(applies > 0, c.Name);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TListWindowsTest)
#include "listwindows_qtest.moc"
