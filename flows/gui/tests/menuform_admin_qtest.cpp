// The menu object editor opened from the flow editor in Admin against the test servers on the order line's
// fixture: duplicate choices, the DTMF keys typed, outlet 1004 without destination, the fixed outlets, timers
// fetched from a slot, the id column by access, and one batch that stores every kind of change.
#include "orderline_helper.h"

#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "flows/assignment.h"
#include "flows/cron.h"
#include "flows/gui/assignmentframe.h"
#include "flows/gui/callparameditor.h"
#include "flows/gui/cronframe.h"
#include "flows/gui/menuforms.h"
#include "flows/menuobject.h"
#include "flows/phrase.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

using TMenuExits = TDlgObjMenuExitsFrame;

// Each test opens the order menu's editor through two nested callbacks, InWindow for the flow
// editor and InMenu for the menu editor, then drives its grids as a user would and reads back
// cells, hints or stored rows. Selecting an outlet row decides what the timer and assignment
// frames beside it show, so tests move to the row before they touch those frames. A failing
// QVERIFY or QCOMPARE returns only from the callback it stands in, so code after that callback
// still runs. Stored results are queried after the editor has been left through OK.
class TMenuFormAdminTest : public QObject
{
    Q_OBJECT
    TDialogueBed Bed;
    // Qt Test runs all test functions on one object, so this value survives from one test to the
    // next. Call Mark() right before the action whose requests are to be counted.
    int FMark = 0;

    void Mark() { FMark = Bed.Servers->Gateway().RequestCount(); }
    QStringList WriteRequests() const { return WriteRequestsSince(Bed, FMark); }
    // Finds an outlet by id because rows shift: an added choice outlet 4 takes row 4 and pushes
    // the fixed outlets down by one. The scan starts below row 0 and passes over rows without an
    // outlet. The result is -1 when no row has the id, so a caller that is unsure must test for a
    // value above 0.
    static int ExitRow(TMenuExits &Frame, int Id)
    {
        for (int r = 1; r < Frame.RowCount(); ++r)
            if (Frame.RowOutlet(r) && Frame.RowOutlet(r)->Id() == Id)
                return r;
        return -1;
    }
    // Hands on the helper's result so that the caller can wrap the whole visit in QVERIFY; without
    // that, a menu that never opened would skip the checks inside unnoticed.
    static bool InMenu(TDialogueFrm &Form, const std::function<void(TfrmDialogMenu &)> &Inside)
    {
        return InOrderLine<TfrmDialogMenu>(Form, "Order menu", Inside);
    }
    // Deleted timers stay in the list with a mark, so Count() alone says too much: after a fetch
    // over two stored timers the list holds 3 and this gives 1. A null list, as the fixed outlets
    // have, counts as 0.
    static int LiveTimers(TCronList *List)
    {
        int n = 0;
        for (int i = 0; List && i < List->Count(); ++i)
            n += List->GetItem(i)->IsDeleted() ? 0 : 1;
        return n;
    }

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    // Qt Test calls init and cleanup around every test function and every data row, so each run
    // begins its own bed. If this check fails, the test body is skipped.
    void init() { QVERIFY(Bed.Begin()); }
    void cleanup() { Bed.EndChecked(); }

    // The later of two outlets keyed "1" is marked in the DTMF column from the start (and the header with
    // it); another key ends it. Outlet 1004 without destination must be connected; the choice outlets'
    // next objects are fine.
    void duplicateChoicesAndTheCheckedOutlet()
    {
        QVERIFY(StartOnOrderLine(Bed, QStringLiteral("modify")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InMenu(Form, [&](TfrmDialogMenu &Editor) {
                TMenuExits &f = *Editor.fmeExits;
                // Three choice outlets come first, then the four fixed outlets with empty keys.
                // Outlets 1 and 3 share the key "1"; the four empty keys are not counted as
                // duplicates of each other.
                QCOMPARE(GridColumnTexts(f, TMenuExits::mcDtmf), QStringList({"1", "2", "1", "", "", "", ""}));
                QCOMPARE(f.DuplicateChoices().size(), 1);
                QCOMPARE(f.DuplicateChoices().first()->Id(), 3);
                // The state is passed in and changed by the call, so it is set back to vsNormal
                // before each one; otherwise the verdict on an earlier cell could pass for that of
                // the next.
                TValueState state = vsNormal;
                f.DoValidateCell(TMenuExits::mcDtmf, ExitRow(f, 3), state);
                QCOMPARE(state, vsInvalid);
                state = vsNormal;
                // The earlier holder of the shared key stays normal, so only one of the two cells
                // is marked.
                f.DoValidateCell(TMenuExits::mcDtmf, ExitRow(f, 1), state);
                QCOMPARE(state, vsNormal);

                const int checked = ExitRow(f, MenuCheckedOutletId);
                state = vsNormal;
                f.DoValidateCell(TMenuExits::mcNext, checked, state);
                QCOMPARE(state, vsMissing);
                TGridHintInfo hint;
                QVERIFY(f.GridHintShow(TMenuExits::mcNext, checked, QPoint(2, 2), hint));
                QCOMPARE(hint.HintStr, QStringLiteral("This exit must be connected!"));
                state = vsNormal;
                f.DoValidateCell(TMenuExits::mcNext, ExitRow(f, 1), state);
                QCOMPARE(state, vsNormal);

                // The keys are now 1, 2 and 3, which leaves no pair.
                TypeIntoCell(f, TMenuExits::mcDtmf, ExitRow(f, 3), QStringLiteral("3"));
                QVERIFY(f.DuplicateChoices().isEmpty());
            }));
        }));
    }

    // Keys typed into the DTMF cell: lower-case letters are raised, anything else is refused with a beep.
    void dtmfKeysTyped()
    {
        QVERIFY(StartOnOrderLine(Bed, QStringLiteral("modify")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InMenu(Form, [&](TfrmDialogMenu &Editor) {
                Editor.pcPages->setCurrentWidget(Editor.tabExits);
                TMenuExits &f = *Editor.fmeExits;
                // Each case gives the keys typed, the text that must remain and the number of
                // refusals. A refused key is dropped alone and the rest of the input goes on:
                // "1e2" leaves "12" with one beep. The letters a to d are accepted, while "E" is
                // refused even in upper case.
                const struct
                {
                    const char *Typed;
                    const char *Kept;
                    int Beeps;
                } cases[] = {{"a", "A", 0}, {"E", "", 1}, {"#*09", "#*09", 0}, {"1e2", "12", 1}, {"bcd", "BCD", 0}};
                for (const auto &c : cases) {
                    f.GoToCell(TMenuExits::mcDtmf, ExitRow(f, 2));
                    f.Edit(TMenuExits::mcDtmf, ExitRow(f, 2));
                    // Confirms that the cell really opened this editor, since the keys below are
                    // sent straight to edtDTMF and would reach it even if another editor were
                    // open.
                    QCOMPARE(f.CurrentEditor(), static_cast<QWidget *>(f.edtDTMF));
                    // Outlet 2 already has the key "2", which would otherwise stand in front of
                    // the typed text.
                    f.edtDTMF->clear();
                    // The beep count is a running total, so each case compares the difference and
                    // not the total.
                    const int beeps = BeepCount();
                    QTest::keyClicks(f.edtDTMF, QString::fromLatin1(c.Typed));
                    QCOMPARE(f.edtDTMF->text(), QString::fromLatin1(c.Kept));
                    QCOMPARE(BeepCount() - beeps, c.Beeps);
                    f.HideEditor();
                }
            }));
        }));
    }

    // The fixed outlets have no editable cell of their own and no exit timers; choice outlets show theirs.
    void fixedOutletsAreNotEdited()
    {
        QVERIFY(StartOnOrderLine(Bed, QStringLiteral("modify")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InMenu(Form, [&](TfrmDialogMenu &Editor) {
                TMenuExits &f = *Editor.fmeExits;
                for (int id : {1001, 1002, 1003, 1004}) {
                    const int row = ExitRow(f, id);
                    // Relies on the order of the column enumeration: every column from mcName
                    // through mcDtmf is tried. The message carries outlet and column because a
                    // bare failure in this double loop would not tell which cell it was.
                    for (int c = TMenuExits::mcName; c <= TMenuExits::mcDtmf; ++c)
                        QVERIFY2(!f.CanEditCell(c, row), qPrintable(QStringLiteral("%1 column %2").arg(id).arg(c)));
                    // Moving to the row makes the timer frame follow the outlet. For a fixed
                    // outlet it has no list at all, not merely an empty one, and is disabled.
                    f.GoToCell(TMenuExits::mcName, row);
                    QVERIFY(!Editor.fmeXitCron->Timers());
                    QVERIFY(!Editor.fmeXitCron->isEnabled());
                }
                f.GoToCell(TMenuExits::mcName, ExitRow(f, 1));
                QVERIFY(f.CanEditCell(TMenuExits::mcDescr, ExitRow(f, 1)));
                QCOMPARE(LiveTimers(Editor.fmeXitCron->Timers()), 2);
                QVERIFY(!Editor.pcPages->tabIcon(Editor.pcPages->indexOf(Editor.tabExits)).isNull());
                // Outlet 1 sets the order number.
                QCOMPARE(GridColumnTexts(*Editor.fmeAssignments->rqgAssignments, 0), QStringList({"Order number"}));
            }));
        }));
    }

    // Deleting timers through the timer grid's menu: a timer just typed is offered and removed at once; the
    // stored ones are marked deleted, and the exits tab loses its timer icon with the last of them.
    void deletingTimersThroughTheGridMenu()
    {
        QVERIFY(StartOnOrderLine(Bed, QStringLiteral("modify")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InMenu(Form, [&](TfrmDialogMenu &Editor) {
                TMenuExits &f = *Editor.fmeExits;
                // Ids without a row give -1 and are skipped, so the list may name more outlets
                // than the fixture has. The check matters for the icon further down: it can only
                // vanish with outlet 1's last timer if no other choice outlet has one.
                for (int id : {2, 3, 4, 5, 6, 7, 8, 9})
                    if (const int row = ExitRow(f, id); row > 0) {
                        f.GoToCell(TMenuExits::mcName, row);
                        QVERIFY2(LiveTimers(Editor.fmeXitCron->Timers()) == 0, "only outlet 1 has timers");
                    }
                f.GoToCell(TMenuExits::mcName, ExitRow(f, 1));
                TDlgStdCronFrame &cron = *Editor.fmeXitCron;
                QCOMPARE(LiveTimers(cron.Timers()), 2);
                const int tab = Editor.pcPages->indexOf(Editor.tabExits);
                QVERIFY(!Editor.pcPages->tabIcon(tab).isNull());
                // Selects the row before preparing the menu, because what the menu offers depends
                // on the current row. It reports a missing, hidden or disabled entry as false
                // instead of failing, so the last call can expect the refusal.
                const auto menuDelete = [&cron](int Row) {
                    cron.GoToCell(1, Row);
                    cron.PrepareGridMenu();
                    QAction *del = cron.GridMenuItem(QStringLiteral("pmiStdDel"));
                    if (!del || !del->isVisible() || !del->isEnabled())
                        return false;
                    del->trigger();
                    return true;
                };
                // Answers are queued before the first deletion so that a confirmation finds one
                // waiting. Six are enough for the three deletions even at two questions each.
                MessageBoxHook::SetNextAnswers({QMessageBox::Yes, QMessageBox::Yes, QMessageBox::Yes, QMessageBox::Yes,
                                                QMessageBox::Yes, QMessageBox::Yes});
                // Typed into the blank row.
                const int blank = cron.RowCount() - 1;
                // The last row is the blank one. Its number is kept, because after the commit the
                // new timer sits on that same row.
                cron.GoToCell(5, blank);
                cron.Edit(5, blank);
                auto *edit = qobject_cast<QLineEdit *>(cron.CurrentEditor());
                QVERIFY(edit);
                edit->setText(QStringLiteral("20"));
                cron.CommitEditor();
                // The new timer joins the two stored ones in the list at commit, before anything
                // is sent to the server.
                QCOMPARE(cron.Timers()->Count(), 3);
                TCron *typed = cron.RowTimer(blank);
                QVERIFY(typed && typed->IsNew());
                QVERIFY(menuDelete(blank));
                // A timer that was never stored leaves the list altogether, unlike the stored ones
                // below, which stay and are only marked.
                QCOMPARE(cron.Timers()->Count(), 2);
                QCOMPARE(cron.RowOf(typed), -1);
                // The stored two.
                int changes = 0;
                // Starts at a value no count can give, so a notification that never came shows up
                // as a mismatch.
                int liveWhenTold = -1;
                // What the editor is told, and when: its own listener runs after the count is taken.
                const auto own = cron.OnChange;
                // The handler already in place is saved and called from the new one, so the editor
                // still reacts to the change while the test records it.
                cron.OnChange = [&, own](TDlgStdCronFrame *Frame) {
                    ++changes;
                    liveWhenTold = LiveTimers(Frame->Timers());
                    if (own)
                        own(Frame);
                };
                QVERIFY(menuDelete(1));
                QCOMPARE(liveWhenTold, 1);
                QVERIFY(!Editor.pcPages->tabIcon(tab).isNull());
                // The second timer is still on row 2, since the first one was only marked and kept
                // its row.
                QVERIFY(menuDelete(2));
                QCOMPARE(liveWhenTold, 0);
                // One notification for each deletion, with none missing or doubled.
                QCOMPARE(changes, 2);
                QVERIFY(Editor.pcPages->tabIcon(tab).isNull());
                // The row still exists, but its timer is already marked deleted, so the menu no
                // longer offers to delete it.
                QVERIFY(!menuDelete(2));
            }));
        }));
    }

    // Fetching the slot's timers onto an outlet with timers marks the stored ones deleted and adds copies as
    // new outlet timers; OK stores exactly that.
    void fetchTimersFromASlot()
    {
        QVERIFY(StartOnOrderLine(Bed, QStringLiteral("modify")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InMenu(Form, [&](TfrmDialogMenu &Editor) {
                TMenuExits &f = *Editor.fmeExits;
                f.GoToCell(TMenuExits::mcName, ExitRow(f, 1));
                // The menus are filled for the current row, so the move to outlet 1 has to come
                // first, and they must be filled again after moving to outlet 2 below.
                f.FillSyncMenus();
                QCOMPARE(f.pmiSyncFrom->actions().size(), 1);
                QCOMPARE(f.pmiSyncFrom->actions().first()->text(), QStringLiteral("2 Choices (The menu)"));
                // Every slot can take the outlet's timers.
                QCOMPARE(f.pmiSyncTo->actions().size(), 4);
                // The stored timers are remembered by pointer before the fetch, as the list will
                // also contain the copy afterwards.
                TCronList *before = f.MenuOutlet(f.Row())->GetTimers();
                QList<TCron *> stored;
                for (int i = 0; i < before->Count(); ++i)
                    stored << before->GetItem(i);
                f.pmiSyncFrom->actions().first()->trigger();
                TCronList *timers = f.MenuOutlet(f.Row())->GetTimers();
                // Two stored timers, now marked, plus one copy make three. The copy is added at
                // the end, hence index 2 below.
                QCOMPARE(timers->Count(), 3);
                for (TCron *t : stored)
                    QVERIFY(t->IsDeleted());
                TCron *copy = timers->GetItem(2);
                QVERIFY(copy->IsNew());
                // The copy takes the outlet's action type and not that of the slot it came from;
                // this is what ties it to the outlet when stored.
                QCOMPARE(copy->ActionType(), int(catMenuOutlet));
                TCron *weekend = Editor.Menu()->GetPhrases()->GetItem(1)->GetTimers()->GetItem(0);
                QCOMPARE(copy->GetFieldText(cfWDay), weekend->GetFieldText(cfWDay));
                QCOMPARE(copy->GetFieldText(cfHour), weekend->GetFieldText(cfHour));
                QCOMPARE(LiveTimers(Editor.fmeXitCron->Timers()), 1);
                // An outlet without timers offers the copy to no slot.
                f.GoToCell(TMenuExits::mcName, ExitRow(f, 2));
                f.FillSyncMenus();
                QVERIFY(f.pmiSyncTo->actions().isEmpty());
                QVERIFY(!f.pmiSyncTo->isEnabled());
                Editor.btnOK->click();
            }));
        }));
        // Each text reads sub id, weekday, hour, action type. The slot's own timer is untouched,
        // and outlet 1 has just the copy, its two old timers being gone. The days read the same in
        // both field texts but are stored as "6-7" for the slot and "6,7" for the copy.
        QCOMPARE(Bed.Column(QStringLiteral("SELECT object_sub_id || '/' || weekday || '/' || hour || '/' || action_type FROM "
                                           "cron_job WHERE dialog_flow_id = 48 AND dialog_object_id = 2 ORDER BY "
                                           "action_type, object_sub_id")),
                 QStringList({"2/6-7/9/2", "1/6,7/9/3"}));
    }

    // The timer icons hint what they mean over the icon alone (elsewhere in the cell the line is added to
    // the cell's hint): of an outlet and of a phrase slot; the repeat column's header explains it.
    void timerHints()
    {
        QVERIFY(StartOnOrderLine(Bed, QStringLiteral("modify")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InMenu(Form, [&](TfrmDialogMenu &Editor) {
                Editor.pcPages->setCurrentWidget(Editor.tabExits);
                TMenuExits &f = *Editor.fmeExits;
                // The view's model does not count the fixed rows, so a grid row has to be reduced
                // by FixedRows() to get its index. The rectangle is in viewport coordinates.
                auto cellOf = [](TRQGridFrame &Grid, int Col, int Row) {
                    return Grid.Grid()->visualRect(Grid.Grid()->model()->index(Row - TRQGridFrame::FixedRows(), Col));
                };
                const QString outletText = QStringLiteral("There are timers controlling this outlet.");
                for (int id : {1, 2}) {
                    const QRect cell = cellOf(f, TMenuExits::mcActive, ExitRow(f, id));
                    TGridHintInfo hint;
                    // The point lies three pixels inside the right edge, where the icon is drawn.
                    // Outlet 1 has timers and gets the text; outlet 2 has none and must not.
                    f.GridHintShow(TMenuExits::mcActive, ExitRow(f, id), QPoint(cell.right() - 3, cell.center().y()), hint);
                    QCOMPARE(hint.HintStr == outletText, id == 1);
                }

                Editor.pcPages->setCurrentWidget(Editor.tabPhrases);
                TRQGridFrame &g = *Editor.rqgPhrases;
                const int choices = GridRowOf(g, TfrmDialogInputBase::pcId, QStringLiteral("2"));
                const QRect cell = cellOf(g, TfrmDialogInputBase::pcActive, choices);
                const QString slotText = QStringLiteral("There are timers controlling this phrase.");
                // The "x" stands for a hint the cell already has. Over the icon it is replaced;
                // beside the icon the timer line is appended after a line break.
                TGridHintInfo overIcon;
                overIcon.HintStr = QStringLiteral("x");
                // PhraseHint takes the position from HintPos in global coordinates, while
                // GridHintShow above is given a point directly, so the cell's point is mapped from
                // the viewport first.
                overIcon.HintPos = g.Grid()->viewport()->mapToGlobal(QPoint(cell.right() - 3, cell.center().y()));
                Editor.PhraseHint(TfrmDialogInputBase::pcActive, choices, overIcon);
                QCOMPARE(overIcon.HintStr, slotText);
                TGridHintInfo beside;
                beside.HintStr = QStringLiteral("x");
                beside.HintPos = g.Grid()->viewport()->mapToGlobal(QPoint(cell.left() + 2, cell.center().y()));
                Editor.PhraseHint(TfrmDialogInputBase::pcActive, choices, beside);
                QCOMPARE(beside.HintStr, QStringLiteral("x\n") + slotText);
                // Slot 1 has no timers, so an empty hint must stay empty.
                TGridHintInfo welcome;
                Editor.PhraseHint(TfrmDialogInputBase::pcActive, GridRowOf(g, TfrmDialogInputBase::pcId, QStringLiteral("1")), welcome);
                QVERIFY(welcome.HintStr.isEmpty());
                TGridHintInfo header;
                Editor.PhraseHint(TfrmDialogInputBase::pcRepeat, 0, header);
                QCOMPARE(header.HintStr, QStringLiteral("Repeat the phrase every retry."));
            }));
        }));
    }

    // The id column shows with elevated access only.
    void idColumnByAccess_data()
    {
        QTest::addColumn<bool>("elevated");
        QTest::newRow("plain") << false;
        QTest::newRow("elevated") << true;
    }
    void idColumnByAccess()
    {
        QFETCH(bool, elevated);
        QVERIFY(StartOnOrderLine(Bed, QStringLiteral("modify"), elevated));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InMenu(Form, [&](TfrmDialogMenu &Editor) {
                // Hidden is the opposite of elevated, so one comparison serves both data rows.
                QCOMPARE(Editor.fmeExits->Grid()->isColumnHidden(TMenuExits::mcId), !elevated);
            }));
        }));
    }

    // A new outlet's id typed while it has no name: the id is offered in the name cell with the name editor
    // open, and the outlet takes it only through the name's checks (a name another outlet has is refused).
    void anIdTypedIsOfferedAsTheName_data()
    {
        // The second column is the name the outlet ends up with, the third the message shown. An
        // empty message means that no box may appear.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("message");
        QTest::newRow("free") << "7" << "7" << "";
        QTest::newRow("another outlet's name") << "9" << "" << "The name already exists.";
    }
    void anIdTypedIsOfferedAsTheName()
    {
        QFETCH(QString, id);
        QFETCH(QString, named);
        QFETCH(QString, message);
        // Needs elevated access, because the id column that is typed into is hidden without it.
        QVERIFY(StartOnOrderLine(Bed, QStringLiteral("modify"), true));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InMenu(Form, [&](TfrmDialogMenu &Editor) {
                TMenuExits &f = *Editor.fmeExits;
                // Gives outlet 1 the name "9". The id 9 itself stays free, so the second data row
                // can fail only on the name.
                TypeIntoCell(f, TMenuExits::mcName, ExitRow(f, 1), QStringLiteral("9"));
                f.GoToCell(TMenuExits::mcName, ExitRow(f, 3));
                TAddAction add = aaAdd;
                f.OnAdd()(&f, f.Row(), false, add);
                // Runs the queued events before closing the editor, so that nothing the add has
                // posted is still pending when the id is typed.
                QCoreApplication::processEvents();
                f.HideEditor();
                const int added = ExitRow(f, 4);
                QVERIFY(added > 0);
                TOutlet *outlet = f.RowOutlet(added);
                QVERIFY(outlet->GuiName().isEmpty());
                TypeIntoCell(f, TMenuExits::mcId, added, id);
                QCoreApplication::processEvents();
                // The cell already shows the id while the outlet's name is still empty: the value
                // is only proposed until the name editor commits.
                QCOMPARE(f.Cells(TMenuExits::mcName, added), id);
                QCOMPARE(f.CurrentEditor(), static_cast<QWidget *>(f.edtName));
                QVERIFY(outlet->GuiName().isEmpty());
                // Answers the message box of the refused name. In the other data row no box comes
                // up and the answer goes unused.
                MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
                f.CommitEditor();
                QCOMPARE(outlet->GuiName(), named);
                QCOMPARE(f.Cells(TMenuExits::mcName, added), named);
                // value(0) gives an empty string when nothing was shown, which matches the empty
                // message of the first data row.
                QCOMPARE(MessageBoxHook::ShownTexts().value(0), message);
            }));
        }));
    }

    // A changed choice, an added choice outlet, slot, timer and assignment go in one batch; the next editor
    // shows what the server stored.
    void everyChangeInOneBatch()
    {
        QVERIFY(StartOnOrderLine(Bed, QStringLiteral("modify"), true));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InMenu(Form, [&](TfrmDialogMenu &Editor) {
                TMenuExits &f = *Editor.fmeExits;
                TypeIntoCell(f, TMenuExits::mcDtmf, ExitRow(f, 2), QStringLiteral("5"));
                // A new choice outlet: id 4, keyed "4", named after its id.
                f.GoToCell(TMenuExits::mcName, ExitRow(f, 3));
                TAddAction add = aaAdd;
                f.OnAdd()(&f, f.Row(), false, add);
                QCoreApplication::processEvents();
                f.HideEditor();
                const int added = ExitRow(f, 4);
                QVERIFY(added > 0);
                TypeIntoCell(f, TMenuExits::mcName, added, QStringLiteral("Returns"));
                TypeIntoCell(f, TMenuExits::mcDescr, added, QStringLiteral("Goods back"));
                // A timer on outlet 2 and an assignment on it.
                f.GoToCell(TMenuExits::mcName, ExitRow(f, 2));
                TDlgStdCronFrame &cron = *Editor.fmeXitCron;
                QVERIFY(cron.isEnabled());
                // Typing in the last row creates the timer on the outlet selected above, so the
                // move to outlet 2 must come first.
                TypeIntoCell(cron, 5, cron.RowCount() - 1, QStringLiteral("7"));
                TDlgAssignmentFrame &assign = *Editor.fmeAssignments;
                TRQGridFrame &ag = *assign.rqgAssignments;
                const int blank = ag.RowCount() - 1;
                // The parameter is chosen and committed before the value, on the same row. The
                // value cell then opens the text editor, as the check on edtStr confirms.
                ag.Edit(TDlgAssignmentFrame::acParameter, blank);
                QCOMPARE(ag.CurrentEditor(), static_cast<QWidget *>(assign.cbParameter));
                assign.cbParameter->setCurrentIndex(assign.cbParameter->findText(QStringLiteral("Order note")));
                ag.CommitEditor();
                ag.Edit(TDlgAssignmentFrame::acValue, blank);
                QCOMPARE(ag.CurrentEditor(), static_cast<QWidget *>(assign.cpeValue->edtStr));
                assign.cpeValue->edtStr->setText(QStringLiteral("late"));
                ag.CommitEditor();
                // A slot typed on the blank row.
                TRQGridFrame &pg = *Editor.rqgPhrases;
                TypeIntoCell(pg, TfrmDialogInputBase::pcName, pg.RowCount() - 1, QStringLiteral("Goodbye"));
                // Set after all the typing and just before OK, so that only the requests caused by
                // storing are compared.
                Mark();
                Editor.btnOK->click();
            }));
            QCOMPARE(WriteRequests(), QStringList({"v1/batch"}));
            QVERIFY(InMenu(Form, [&](TfrmDialogMenu &Editor) {
                TMenuExits &f = *Editor.fmeExits;
                // Outlets 1 and 3 still share the key "1": a duplicate choice is marked in the
                // grid but does not keep OK from storing.
                QCOMPARE(GridColumnTexts(f, TMenuExits::mcDtmf), QStringList({"1", "5", "1", "4", "", "", "", ""}));
                QCOMPARE(f.Cells(TMenuExits::mcName, ExitRow(f, 4)), QStringLiteral("Returns"));
                QCOMPARE(f.Cells(TMenuExits::mcDescr, ExitRow(f, 4)), QStringLiteral("Goods back"));
                f.GoToCell(TMenuExits::mcName, ExitRow(f, 2));
                // Outlet 2 already set the priority; the added assignment comes after it and does
                // not replace it.
                QCOMPARE(GridColumnTexts(*Editor.fmeAssignments->rqgAssignments, 0), QStringList({"Priority", "Order note"}));
                QCOMPARE(LiveTimers(Editor.fmeXitCron->Timers()), 1);
                QCOMPARE(Editor.fmeXitCron->Cells(5, 1), QStringLiteral("7"));
                // The new slot was typed on the last row, yet it is listed before "Closing", which
                // stays at the end.
                QCOMPARE(GridColumnTexts(*Editor.rqgPhrases, TfrmDialogInputBase::pcName),
                         QStringList({"Welcome", "Choices", "Hold", "Goodbye", "Closing"}));
            }));
        }));
        // Reads the tables directly, so the changes are proved to be stored and not merely shown
        // by the editor.
        QCOMPARE(Bed.Value(QStringLiteral("SELECT choice FROM menu_outlet WHERE dialog_flow_id = 48 AND dialog_object_id = 2 "
                                          "AND menu_outlet_id = 2")),
                 QStringLiteral("5"));
        QCOMPARE(Bed.Value(QStringLiteral("SELECT call_parameter_value FROM outlet_assignment WHERE dialog_flow_id = 48 AND "
                                          "dialog_object_id = 2 AND menu_outlet_id = 2 AND call_parameter_id = 4803")),
                 QStringLiteral("late"));
    }
};

// Supplies main() with the application object the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TMenuFormAdminTest)
#include "menuform_admin_qtest.moc"
