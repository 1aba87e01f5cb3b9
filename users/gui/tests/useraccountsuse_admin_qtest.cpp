// The window "User accounts" used as an administrator uses it, in Admin against the three test servers
// with the demo's rows: the details panel laid out at the first showing, a duplicated user opened at
// its user name and typed into by a double click, the skill levels in the skills dialog and a level
// typed there, refused saves of the three dialogs showing what is stored, the role filter and the
// users' roles after the role editor, the access areas' names now, and the filter bar's marks.
#include "model/accessfunc.h"
#include "model/agentlist.h"
#include "shell/kit/listeditor.h"
#include "users/gui/agentfrm.h"

#include "base/gui/messagedialogs.h"
#include "model/agent.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/findbar.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/selectionlistframe.h"
#include "shell/kit/sellistframe.h"
#include "shell/kit/spinedit.h"
#include "shell/kit/tests/drawntexts_helper.h"
#include "users/gui/agentaccessfrm.h"
#include "users/gui/agentskillcombfrm.h"
#include "users/gui/agentsubareafrm.h"
#include "users/gui/rolefrm.h"
#include "users/gui/tests/agentwindow_helper.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>

// Works the window for user accounts with clicks, typed keys and direct calls, and compares what
// it shows with what the servers hold. init begins the bed with fresh demo rows and cleanup ends
// it, so a test, or one row of its data, may change the rows freely. The work runs in callbacks
// that receive the open window; texts and flags are copied to locals there and mostly compared
// afterwards. The tests of refused saves inject a fault for one named server call, press OK, and
// take a second opening of the window as the measure of what is stored.
class TUserAccountsUseTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TAgentFrm> Bed{QStringLiteral("actUserAccounts")};

    bool InWindow(const std::function<void(TAgentFrm &)> &Inside) { return Bed.InWindow(Inside); }
    // Copies the texts in list order, whatever is selected, so they can still be compared when the
    // box is gone. An empty box gives an empty list.
    static QStringList Items(const QListWidget *Box)
    {
        QStringList items;
        for (int i = 0; i < Box->count(); ++i)
            items << Box->item(i)->text();
        return items;
    }

private slots:
    // The temporary hives are set up once for the whole run, while the servers are begun again for
    // each test.
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init()
    {
        // The helper reports failure as a text; an empty one means that the demo rows are in place
        // and Start may follow.
        const QString error = BeginWithDemoData(Bed);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(Bed.Start());
    }
    void cleanup() { Bed.End(); }

    // Nothing resized: the four lists of the details panel have their room at once.
    void theDetailsPanelIsLaidOutWhenShown()
    {
        QList<QRect> lists;
        QVERIFY(InWindow([&](TAgentFrm &form) {
            // Runs the layout work still queued from the showing; the sizes are read after it and
            // nothing is resized by hand.
            QCoreApplication::processEvents();
            for (QListWidget *box : {form.lbAreaAccess, form.lbArea, form.lbGroups, form.lbSkill})
                lists << box->geometry();
        }));
        // Without this count an empty list would pass the loop below unchecked.
        QCOMPARE(lists.size(), 4);
        // Both sides must exceed 40 pixels. A list of 38 by 120 fails, and the message reads
        // 38x120.
        for (const QRect &r : lists)
            QVERIFY2(r.width() > 40 && r.height() > 40,
                     qPrintable(QStringLiteral("%1x%2").arg(r.width()).arg(r.height())));
    }

    // Duplicate puts the cursor on the copy's empty user name, and a double click there types into it.
    void aDuplicatedUserOpensAtItsName()
    {
        int col = -1, row = -1, nameCol = -1, copyRow = -1;
        bool editing = false;
        QVERIFY(InWindow([&](TAgentFrm &form) {
            ChooseFilterArea(form.AreaFilter, QStringLiteral("North"));
            form.RQGrid->GoToCell(1, GridRowOfKey(form.RQGrid, "chen"));
            form.RQGrid->StdDuplicate(aaAdd);
            nameCol = form.ColumnOf(AgentForm::diUsrName);
            // The copy is found by IsNew, because its user name is still empty and cannot serve as
            // a key.
            for (int r = 1; r < form.RQGrid->RowCount(); ++r)
                if (TRQObject *o = form.RQGrid->RQObjects(r); o && o->IsNew())
                    copyRow = r;
            // Read before the mouse is used, since a click on the cell would itself move the
            // cursor there and hide a wrong position after the duplicate.
            col = form.RQGrid->Col();
            row = form.RQGrid->Row();
            // A double click on the cell, as the mouse gives it.
            QTableView *view = form.RQGrid->Grid();
            // The grid counts its heading as row 0, while the view's model starts at the first
            // user. Grid row 5 is therefore model row 4; the column number is the same in both.
            const QRect cell = view->visualRect(view->model()->index(copyRow - 1, nameCol));
            // As a desktop delivers it: press, release, double click, release.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, cell.center());
            QCoreApplication::processEvents();
            // An editor that exists but is hidden does not count as typing into the cell.
            editing = form.RQGrid->CurrentEditor() && form.RQGrid->CurrentEditor()->isVisible();

            // The copy is still unsaved when the callback ends. The answer is laid ready so that a
            // question asked on closing gets No and does not hold up the run.
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
        }));
        // Has to come before the comparisons: col and nameCol both start at -1, as do row and
        // copyRow, so they would agree even if no copy had been found.
        QVERIFY(copyRow > 0);
        QCOMPARE(col, nameCol);
        QCOMPARE(row, copyRow);
        QVERIFY(editing);
    }

    // The Selected list of the skills dialog shows each skill with the user's level, also one just chosen.
    void theSkillsDialogShowsTheLevels()
    {
        // Both stay empty if the dialog does not open, and the comparisons at the end then fail.
        QStringList before, after;
        QVERIFY(InWindow([&](TAgentFrm &form) {
            ChooseFilterArea(form.AreaFilter, QStringLiteral("North"));
            form.RQGrid->GoToCell(1, GridRowOfKey(form.RQGrid, "chen"));
            RunInModal<TAgentSkillCombFrm>([&] { form.btnModSkillsClick(); },
                                           [&](TAgentSkillCombFrm &d) {
                                               before = Items(d.SelectionList->lbSelected);
                                               // Everything is taken away first, so English is
                                               // again among the available skills and the list read
                                               // at the end holds just the one chosen here.
                                               d.SelectionList->lbSelected->selectAll();
                                               d.SelectionList->btnDeselectClick();
                                               // Sets the selection of every item, so a highlight
                                               // left from before is cleared. The available texts
                                               // carry no level, hence the comparison with the
                                               // plain name.
                                               for (int i = 0; i < d.SelectionList->lbAvailable->count(); ++i)
                                                   d.SelectionList->lbAvailable->item(i)->setSelected(
                                                       d.SelectionList->lbAvailable->item(i)->text() == "English");
                                               // The level is set before the choice, because the
                                               // skill is taken over with the value standing in the
                                               // box. English had 6 and comes back as "English
                                               // (4)".
                                               d.SelectionList->sedtValue->SetValue(4);
                                               d.SelectClick();
                                               after = Items(d.SelectionList->lbSelected);
                                           });
        }));
        QCOMPARE(before, (QStringList{"English (6)", "Finnish (4)"}));
        QCOMPARE(after, QStringList{"English (4)"});
    }

    // A skill level typed into the skills dialog and the skill chosen (a skill the user holds taken away
    // first): a level past 1 to 9 is refused and the level from before given, so OK stores the skill
    // with the level the dialog showed, the user's details show the skill, and the user is saved again.
    void aSkillLevelTypedIntoTheSkillsDialog_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("within") << QStringLiteral("emre") << QStringLiteral("9") << QStringLiteral("9");
        // This row tells falling back from clamping: 12 gives the earlier level 1, where clamping
        // to the range would give 9. For 0 both ways would end at 1.
        QTest::newRow("above") << QStringLiteral("emre") << QStringLiteral("12") << QStringLiteral("1");
        QTest::newRow("below") << QStringLiteral("emre") << QStringLiteral("0") << QStringLiteral("1");
        // alice already has German, so it must be taken away before it can be chosen with another
        // level.
        QTest::newRow("held, chosen again") << QStringLiteral("alice") << QStringLiteral("4") << QStringLiteral("4");
    }
    void aSkillLevelTypedIntoTheSkillsDialog()
    {
        QFETCH(QString, user);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        // Reset comes first, so that ShownTexts holds the messages of this data row and none from
        // an earlier one.
        MessageBoxHook::Reset();
        MessageBoxHook::Activate();
        QStringList shown, chosen;
        bool savedAgain = false;
        QVERIFY(InWindow([&](TAgentFrm &form) {
            ChooseFilterArea(form.AreaFilter, QStringLiteral("East"));
            form.RQGrid->GoToCell(1, GridRowOfKey(form.RQGrid, user));
            QVERIFY(RunInModal<TAgentSkillCombFrm>([&] { form.btnModSkillsClick(); }, [&](TAgentSkillCombFrm &d) {
                QTest::mouseClick(d.tcTabs, Qt::LeftButton, {}, d.tcTabs->tabRect(TAgentSkillCombFrm::tabSkills).center());
                // Qt gives keyboard focus only within the active window, which the level box needs
                // for the typing below.
                QApplication::setActiveWindow(&d);
                // Selects the items that begin with German, clears all others, and tells whether
                // there was one. The start is enough because the Selected list adds the level, as
                // in "German (4)". Clearing the others keeps the buttons from moving more than
                // this skill.
                const auto highlight = [](QListWidget *box) {
                    bool found = false;
                    for (int i = 0; i < box->count(); ++i) {
                        const bool german = box->item(i)->text().startsWith(QStringLiteral("German"));
                        box->item(i)->setSelected(german);
                        found = found || german;
                    }
                    return found;
                };
                // Not a check but a condition: emre has no German to take away, alice has.
                if (highlight(d.SelectionList->lbSelected))
                    QTest::mouseClick(d.SelectionList->btnDeselect, Qt::LeftButton);
                TSpinEdit *level = d.SelectionList->sedtValue;
                level->setFocus(Qt::MouseFocusReason);
                // Makes the typing replace the old value. Otherwise a 9 typed next to a 1 could
                // become 19 or 91.
                level->selectAll();
                // Typed as keys and not set with SetValue, because the test is about how the box
                // treats a user's input.
                QTest::keyClicks(level, typed);
                QVERIFY(highlight(d.SelectionList->lbAvailable));
                QTest::mouseClick(d.SelectionList->btnSelect, Qt::LeftButton);
                // Read before OK, while the dialog is still open; the level in the text is the one
                // that OK has to store.
                chosen = Items(d.SelectionList->lbSelected);
                QTest::mouseClick(d.btnOK, Qt::LeftButton);
            }));
            shown = Items(form.lbSkill);
            // The dialog wrote the change: the user is saved again, nothing is left for Apply.
            const TAgent *u = GridAgent(form.RQGrid, user);
            // Both sides are asked: the agent object must count as saved and the window must offer
            // nothing to apply. A missing row gives null and so false.
            savedAgain = u && u->IsSaved() && !form.btnApply->isEnabled();
        }));
        // Other messages are allowed, since a level out of range may bring one; only the text of a
        // failed save is an error.
        for (const QString &text : MessageBoxHook::ShownTexts())
            QVERIFY2(!text.startsWith(QStringLiteral("The change could not be saved")), qPrintable(text));
        QVERIFY2(chosen.contains(QStringLiteral("German (%1)").arg(stored)), qPrintable(chosen.join(QLatin1Char('|'))));
        // Asks the database itself, where the skill German is named eastde. Comparing with a list
        // of one element also catches a missing or a doubled row.
        QCOMPARE(Bed.Column(QStringLiteral("SELECT skill_level FROM grp_agent_skill WHERE agent_name = '%1' AND "
                                           "skill_name = 'eastde'").arg(user)),
                 QStringList{stored});
        QVERIFY2(shown.contains(QStringLiteral("German")), qPrintable(shown.join(QLatin1Char('|'))));
        QVERIFY(savedAgain);
    }

    // The skills dialog's OK refused by the server (the whole change rolled back): the message, and the
    // window shows the user's groups and skills as stored, in its details and in the dialog opened again,
    // as the window opened anew shows them.
    void aRefusedSkillsProfileShowsWhatIsStored_data()
    {
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("deselect");
        QTest::addColumn<QString>("select");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("refused");
        // An empty deselect or select leaves that step out, and level matters only where a skill
        // is selected. The last column names the server call that is to fail, which must be one
        // that the row's change really makes.
        QTest::newRow("a group taken away") << "North"
                                            << "chen" << int(TAgentSkillCombFrm::tabGroups) << "North service"
                                            << QString() << 0 << "AAgentGroupDisconnect";
        QTest::newRow("a skill chosen") << "East"
                                        << "emre" << int(TAgentSkillCombFrm::tabSkills) << QString()
                                        << "German" << 9 << "AAgentSkillConnect";
        // A level is changed by taking the skill away and choosing it again, so the same name
        // stands in both columns. chen has English at 6 in the demo rows, and 2 must not remain.
        QTest::newRow("a skill's level changed") << "North"
                                                 << "chen" << int(TAgentSkillCombFrm::tabSkills) << "English"
                                                 << "English" << 2 << "AAgentSkillConnect";
    }
    void aRefusedSkillsProfileShowsWhatIsStored()
    {
        QFETCH(QString, area);
        QFETCH(QString, user);
        QFETCH(int, tab);
        QFETCH(QString, deselect);
        QFETCH(QString, select);
        QFETCH(int, level);
        QFETCH(QString, refused);
        MessageBoxHook::Reset();
        MessageBoxHook::Activate();
        // Takes the bare name or the name followed by a bracket. "English" thus finds "English"
        // and "English (6)", but not a longer name that merely begins the same.
        const auto pick = [](QListWidget *Box, const QString &Text) {
            bool found = false;
            for (int i = 0; i < Box->count(); ++i) {
                const QString item = Box->item(i)->text();
                const bool hit = item == Text || item.startsWith(Text + QLatin1String(" ("));
                Box->item(i)->setSelected(hit);
                found = found || hit;
            }
            return found;
        };
        // The details and the dialog's Selected list of both tabs, as the window shows them.
        struct TShown
        {
            QStringList Groups, Skills, DialogGroups, DialogSkills;
        };
        const auto open = [](TAgentFrm &Form, int Tab) {
            Tab == TAgentSkillCombFrm::tabGroups ? Form.btnModGroupsClick() : Form.btnModSkillsClick();
        };
        // Reads the details and then opens the dialog once for each tab, although a data row
        // changes only one of them. The change is rolled back as a whole, so the untouched half
        // has to agree as well.
        const auto shownNow = [&](TAgentFrm &Form, TShown &Shown) {
            Shown.Groups = Items(Form.lbGroups);
            Shown.Skills = Items(Form.lbSkill);
            for (const int t : {int(TAgentSkillCombFrm::tabGroups), int(TAgentSkillCombFrm::tabSkills)})
                QVERIFY(RunInModal<TAgentSkillCombFrm>(
                    [&] { open(Form, t); },
                    [&](TAgentSkillCombFrm &d) {
                        (t == TAgentSkillCombFrm::tabGroups ? Shown.DialogGroups : Shown.DialogSkills) =
                            Items(d.SelectionList->lbSelected);
                    }));
        };
        TShown after, reopened;
        QVERIFY(InWindow([&](TAgentFrm &form) {
            ChooseFilterArea(form.AreaFilter, area);
            form.RQGrid->GoToCell(1, GridRowOfKey(form.RQGrid, user));
            // Lets work queued by the move to the user's row finish before the dialog is opened
            // for that user.
            QCoreApplication::processEvents();
            QVERIFY(
                RunInModal<TAgentSkillCombFrm>([&] { open(form, tab); },
                                               [&](TAgentSkillCombFrm &d) {
                                                   if (!deselect.isEmpty()) {
                                                       // A missing entry stops here; otherwise the button
                                                       // would move nothing and OK would have no change to
                                                       // refuse.
                                                       QVERIFY(pick(d.SelectionList->lbSelected, deselect));
                                                       d.SelectionList->btnDeselectClick();
                                                   }
                                                   if (!select.isEmpty()) {
                                                       QVERIFY(pick(d.SelectionList->lbAvailable, select));
                                                       d.SelectionList->sedtValue->SetValue(level);
                                                       d.SelectClick();
                                                   }
                                                   TSpFault fault;
                                                   fault.ResultCode = 1;
                                                   // Injected only after the edits and cleared right
                                                   // after OK, so the fault meets the save alone. The
                                                   // readings that follow, here and in the window
                                                   // opened again, run without it.
                                                   Bed.Servers->Host().InjectFault(refused, fault);
                                                   d.btnOK->click();
                                                   Bed.Servers->Host().ClearFaults();
                                               }));
            // Nothing is left for Apply: the user is as stored.
            TAgent *u = GridAgent(form.RQGrid, user);
            QVERIFY(u && u->IsSaved());
            QVERIFY(!form.btnApply->isEnabled());
            // Read in the same window that met the refusal, before it is closed; reopened is
            // filled the same way later, so the two can be compared field by field.
            shownNow(form, after);
        }));
        // Exactly one message: none would mean that the refusal went unnoticed, two that it was
        // reported twice.
        QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
        QVERIFY2(MessageBoxHook::ShownTexts().value(0).startsWith(
                     QStringLiteral("The change could not be saved because: ")),
                 qPrintable(MessageBoxHook::ShownTexts().value(0)));
        // Opens the window anew for the expected values, so the test needs no list of its own of
        // what the user has.
        QVERIFY(InWindow([&](TAgentFrm &form) {
            ChooseFilterArea(form.AreaFilter, area);
            form.RQGrid->GoToCell(1, GridRowOfKey(form.RQGrid, user));
            QCoreApplication::processEvents();
            shownNow(form, reopened);
        }));
        QCOMPARE(after.Groups, reopened.Groups);
        // Joined into one text, so that a failure prints both lists whole and not just the first
        // difference.
        QCOMPARE(after.Skills.join(QLatin1Char('|')), reopened.Skills.join(QLatin1Char('|')));
        QCOMPARE(after.DialogGroups, reopened.DialogGroups);
        QCOMPARE(after.DialogSkills, reopened.DialogSkills);
    }

    // The sub-area dialog's OK refused by the server (rolled back as a whole): the window shows the user's
    // sub areas and team as stored, as the window opened anew shows them; the user's own pending edit
    // stays for Apply, and a user that had none is saved.
    void aRefusedSubAreaChangeShowsWhatIsStored_data()
    {
        // An empty remove takes nothing away, and an empty firstName means that the user has no
        // edit of its own before the dialog opens. Adding North team 2 is common to all the rows.
        QTest::addColumn<QString>("remove");
        QTest::addColumn<bool>("teamToAdded");
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("refused");
        QTest::newRow("a sub area added") << QString() << false << QString() << "ASubAreaObjectConnect";
        // Here the connect is let through and the later disconnect fails, so a step that had
        // already succeeded must be undone too.
        QTest::newRow("the team moved, its sub area taken away")
            << "North team 1" << true << QString() << "ASubAreaObjectDisconnect";
        QTest::newRow("the first name edited before") << QString() << false << "Chenny"
                                                      << "ASubAreaObjectConnect";
    }
    void aRefusedSubAreaChangeShowsWhatIsStored()
    {
        QFETCH(QString, remove);
        QFETCH(bool, teamToAdded);
        QFETCH(QString, firstName);
        QFETCH(QString, refused);
        MessageBoxHook::Reset();
        MessageBoxHook::Activate();
        // Compares only the start of the text, so whatever the dialog writes after a sub area's
        // name does not matter.
        const auto pick = [](QListWidget *Box, const QString &Text) {
            bool found = false;
            for (int i = 0; i < Box->count(); ++i) {
                const bool hit = Box->item(i)->text().startsWith(Text);
                Box->item(i)->setSelected(hit);
                found = found || hit;
            }
            return found;
        };
        QStringList after, reopened;
        // Both start at true, the opposite of what the rows without an edit of their own expect,
        // so a value never read would show there.
        bool pendingAfter = true, applyAfter = true;
        QVERIFY(InWindow([&](TAgentFrm &form) {
            ChooseFilterArea(form.AreaFilter, QStringLiteral("North"));
            const int row = GridRowOfKey(form.RQGrid, QStringLiteral("chen"));
            form.RQGrid->GoToCell(1, row);
            TAgent *chen = GridAgent(form.RQGrid, QStringLiteral("chen"));
            QVERIFY(chen);
            if (!firstName.isEmpty()) {
                // Written through the grid column's own binding, followed by the refresh and the
                // change notice, so that the window knows of an unsaved edit before the dialog
                // opens.
                form.Binding->Column(form.ColumnOf(AgentForm::diFirstName)).Write(*chen, firstName);
                form.Binding->RefreshObject(chen);
                form.Binding->OnChanged();
                QCoreApplication::processEvents();
            }
            QVERIFY(RunInModal<TAgentSubAreaFrm>(
                [&] { form.btnModAreaClick(); },
                [&](TAgentSubAreaFrm &d) {
                    QVERIFY(pick(d.slfSubs->lbAvailable, QStringLiteral("North team 2")));
                    d.slfSubs->SelectClick();
                    // The team can be moved only once North team 2 is in the Selected list, and it
                    // is moved before North team 1 is taken away, so the user's team does not lie
                    // in the sub area being removed. The list is searched by shown name above, but
                    // the row's object by its database name.
                    if (teamToAdded)
                        for (int r = 0; r < d.slfSubs->lbSelected->count(); ++r)
                            if (d.RowSubArea(r) && d.RowSubArea(r)->DBName() == QLatin1String("north_team2"))
                                d.ToggleTeam(d.RowSubArea(r));
                    if (!remove.isEmpty()) {
                        QVERIFY(pick(d.slfSubs->lbSelected, remove));
                        d.slfSubs->UnselectClick();
                    }
                    TSpFault fault;
                    fault.ResultCode = 7;
                    Bed.Servers->Host().InjectFault(refused, fault);
                    d.btnOK->click();
                    Bed.Servers->Host().ClearFaults();
                }));
            after = Items(form.lbArea);
            // Read before Apply is pressed, because a successful Apply would save the user and
            // wipe out the very state to be checked.
            pendingAfter = !chen->IsSaved();
            applyAfter = form.btnApply->isEnabled();
            // The fault is cleared by now, so this sends the pending first name alone. The query
            // at the end of the test then shows whether the edit outlived the refusal.
            if (applyAfter)
                form.btnApply->click();
        }));
        QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
        QVERIFY2(MessageBoxHook::ShownTexts().value(0).startsWith(
                     QStringLiteral("The change could not be saved because: ")),
                 qPrintable(MessageBoxHook::ShownTexts().value(0)));
        QVERIFY(InWindow([&](TAgentFrm &form) {
            ChooseFilterArea(form.AreaFilter, QStringLiteral("North"));
            form.RQGrid->GoToCell(1, GridRowOfKey(form.RQGrid, QStringLiteral("chen")));
            QCoreApplication::processEvents();
            reopened = Items(form.lbArea);
        }));
        QCOMPARE(after.join(QLatin1Char('|')), reopened.join(QLatin1Char('|')));
        // With "Chenny" the user must still be pending, Apply enabled, and the database hold
        // Chenny after the click. In the other rows both flags are false and the name is still
        // Chen.
        QCOMPARE(pendingAfter, !firstName.isEmpty());
        QCOMPARE(applyAfter, !firstName.isEmpty());
        QCOMPARE(Bed.Column("SELECT first_name FROM agent WHERE agent_name = 'chen'"),
                 QStringList{firstName.isEmpty() ? QStringLiteral("Chen") : firstName});
    }

    // The access dialog's OK refused by the server (rolled back as a whole): the user's access areas show
    // as stored, as the window opened anew shows them, and the user is saved.
    void aRefusedAccessChangeShowsWhatIsStored_data()
    {
        QTest::addColumn<QString>("select");
        QTest::addColumn<QString>("deselect");
        QTest::addColumn<QString>("refused");
        // Each row fills either select or deselect, so one save makes one kind of change, and
        // refused names the matching grant or revoke call.
        QTest::newRow("an area granted whole") << "North" << QString() << "AAreaAccessGrant";
        QTest::newRow("a whole area revoked") << QString() << "East"
                                              << "AAreaAccessRevoke";
    }
    void aRefusedAccessChangeShowsWhatIsStored()
    {
        QFETCH(QString, select);
        QFETCH(QString, deselect);
        QFETCH(QString, refused);
        MessageBoxHook::Reset();
        MessageBoxHook::Activate();
        // The whole text must match here, unlike in the sub area test, so an entry that only
        // contains the area's name is not taken.
        const auto pick = [](QListWidget *Box, const QString &Text) {
            bool found = false;
            for (int i = 0; i < Box->count(); ++i) {
                const bool hit = Box->item(i)->text() == Text;
                Box->item(i)->setSelected(hit);
                found = found || hit;
            }
            return found;
        };
        QStringList after, reopened;
        bool savedAfter = false;
        // Goes to alice, lets the queued updates run and reads her access areas. Both openings of
        // the window use it, so the row is reached in the same way.
        const auto current = [](TAgentFrm &Form) {
            Form.RQGrid->GoToCell(1, GridRowOfKey(Form.RQGrid, QStringLiteral("alice")));
            QCoreApplication::processEvents();
            return Items(Form.lbAreaAccess);
        };
        QVERIFY(InWindow([&](TAgentFrm &form) {
            ChooseFilterArea(form.AreaFilter, QStringLiteral("East"));
            // Called only to stand on alice's row; the dialog works on the current user, and the
            // returned list is not needed.
            current(form);
            QVERIFY(RunInModal<TAgentAccessFrm>([&] { form.btnModAreaAccessClick(); },
                                                [&](TAgentAccessFrm &d) {
                                                    if (!select.isEmpty()) {
                                                        QVERIFY(pick(d.slfOrg->lbAvailable, select));
                                                        d.slfOrg->btnSelect->click();
                                                    }
                                                    if (!deselect.isEmpty()) {
                                                        QVERIFY(pick(d.slfOrg->lbSelected, deselect));
                                                        d.slfOrg->btnDeselect->click();
                                                    }
                                                    TSpFault fault;
                                                    fault.ResultCode = 1;
                                                    Bed.Servers->Host().InjectFault(refused, fault);
                                                    d.btnOK->click();
                                                    Bed.Servers->Host().ClearFaults();
                                                }));
            // Read straight from the box and not through current, so the window has to have put
            // the list right by itself, without the help of a new move to the row.
            after = Items(form.lbAreaAccess);
            const TAgent *alice = GridAgent(form.RQGrid, QStringLiteral("alice"));
            savedAfter = alice && alice->IsSaved() && !form.btnApply->isEnabled();
        }));
        QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
        QVERIFY2(MessageBoxHook::ShownTexts().value(0).startsWith(
                     QStringLiteral("The change could not be saved because: ")),
                 qPrintable(MessageBoxHook::ShownTexts().value(0)));
        QVERIFY(InWindow([&](TAgentFrm &form) {
            ChooseFilterArea(form.AreaFilter, QStringLiteral("East"));
            reopened = current(form);
        }));
        QCOMPARE(after.join(QLatin1Char('|')), reopened.join(QLatin1Char('|')));
        QVERIFY(savedAfter);
    }

    // A user added with Apply gets an id with more digits than the fitted ID column showed: the
    // column widens, so the new id is not cut.
    void aNewIdWiderThanTheColumnWidensIt()
    {
        // Puts 999 into the table as the highest id, so that the user added below gets 1000, the
        // first with four digits.
        Bed.Servers->Host().Exec("INSERT INTO agent (agent_id, agent_name) VALUES (999, 'zz_elsewhere')");
        QString id;
        int needed = 0, width = 0;
        QVERIFY(InWindow([&](TAgentFrm &form) {
            ChooseFilterArea(form.AreaFilter, QStringLiteral("North"));
            auto *fresh = static_cast<TAgent *>(form.Binding->CreateObject());
            form.Agents()->Add(fresh);
            form.Binding->AddObject(fresh);
            form.Binding->Column(form.ColumnOf(AgentForm::diUsrName)).Write(*fresh, QStringLiteral("nina"));
            fresh->SetFirstName(QStringLiteral("Nina"));
            fresh->SetLastName(QStringLiteral("North"));
            // The new user needs a role besides the names. One that CreateObject already gave is
            // kept; only an empty one is filled with chen's.
            if (fresh->RoleName().isEmpty())
                fresh->SetRoleName(GridAgent(form.RQGrid, "chen")->RoleName());
            form.Binding->OnChanged();
            form.btnApply->click();
            const int col = form.ColumnOf(AgentForm::diUsrID);
            // Looked up after Apply, since the saved user may stand in another row than before.
            const int row = GridRowOfKey(form.RQGrid, "nina");
            id = form.RQGrid->Cells(col, row);
            // Measures this one row, so a wider text elsewhere in the column cannot blur the
            // result.
            needed = form.RQGrid->NeededColWidth(col, row, row);
            width = form.RQGrid->ColWidth(col);
        }));
        // Checks that the case really arose: with an id of three digits the width below would
        // prove nothing.
        QCOMPARE(id, QStringLiteral("1000"));
        QVERIFY2(needed <= width, qPrintable(QStringLiteral("needs %1, has %2").arg(needed).arg(width)));
    }

    // After the role editor the role filter's first entry reads "All roles".
    void theRoleFilterAfterTheRoleEditor()
    {
        QString before, after;
        QVERIFY(InWindow([&](TAgentFrm &form) {
            before = form.cbFilterRole->itemText(0);
            // The click on btnRole does not return while the editor is open, so the closing is
            // queued beforehand and runs in the editor's own event loop. Any other modal window
            // fails the cast and is left alone.
            QTimer::singleShot(0, [] {
                if (auto *roles = qobject_cast<TRoleFrm *>(QApplication::activeModalWidget()))
                    roles->reject();
            });
            form.btnRole->click();
            after = form.cbFilterRole->itemText(0);
        }));
        QCOMPARE(before, QStringLiteral("[All]"));
        QCOMPARE(after, QStringLiteral("All roles"));
    }

    // A user's role renamed or deleted in the role editor: the user shows its role as the server now holds
    // it (the new name; a role users hold is not deleted, so after the refusal and Cancel the same), stays
    // as saved as it was, and the window opened again shows the same.
    void aUsersRoleChangedInTheRoleEditor_data()
    {
        // An empty rename stands for deleting the role; shown is the text expected in the user's
        // row afterwards.
        QTest::addColumn<QString>("rename");
        QTest::addColumn<QString>("shown");
        QTest::newRow("renamed") << QStringLiteral("Helper") << QStringLiteral("Helper");
        QTest::newRow("deleted, refused while held") << QString() << QStringLiteral("Agent");
    }
    void aUsersRoleChangedInTheRoleEditor()
    {
        QFETCH(QString, rename);
        QFETCH(QString, shown);
        // Looks the row up at each call, because the grid may have been filled again in between. A
        // missing user gives a readable text instead of a cell read from a wrong row.
        const auto roleCell = [](TAgentFrm &form) {
            const int row = GridRowOfKey(form.RQGrid, QStringLiteral("emre"));
            return row > 0 ? form.RQGrid->Cells(form.ColumnOf(AgentForm::diRole), row) : QStringLiteral("(no row)");
        };
        QString before, after, reopened, refusal;
        bool edited = false, savedAfter = false;
        MessageBoxHook::Reset();
        MessageBoxHook::Activate();
        QVERIFY(InWindow([&](TAgentFrm &form) {
            ChooseFilterArea(form.AreaFilter, QStringLiteral("East"));
            const int row = GridRowOfKey(form.RQGrid, QStringLiteral("emre"));
            QVERIFY(row > 0);
            form.RQGrid->GoToCell(form.ColumnOf(AgentForm::diUsrName), row);
            QCoreApplication::processEvents();
            before = roleCell(form);
            // Queued before the button is clicked, as the modal editor blocks the code after it.
            // The captured locals are still alive, because the click returns only when the editor
            // has closed.
            QTimer::singleShot(0, [&] {
                auto *roles = qobject_cast<TRoleFrm *>(QApplication::activeModalWidget());
                if (!roles)
                    return;
                // The editor opens on the user's role.
                if (roles->CurrentRole() && roles->CurrentRole()->GuiName() == before) {
                    // Notes that the editor did stand on the user's role. The delete row expects
                    // the role unchanged, so without this flag it would also pass if nothing had
                    // been done.
                    edited = true;
                    if (rename.isEmpty()) {
                        roles->btnDel->click();
                    } else {
                        roles->rqgRoles->Edit(0, roles->rqgRoles->Row());
                        roles->edtGuiDesc->setText(rename);
                        // Closes the cell editor and takes its text over before OK is pressed.
                        roles->rqgRoles->CommitEditor();
                    }
                }
                roles->btnOK->click();
                // A refused save keeps the editor open with its message; Cancel leaves it.
                if (roles->isVisible()) {
                    // Gives an empty text if no message was recorded, which the comparison at the
                    // end reports for the delete row.
                    refusal = MessageBoxHook::ShownTexts().value(0);
                    roles->btnCancel->click();
                }
            });
            form.btnRole->click();
            after = roleCell(form);
            TAgent *emre = GridAgent(form.RQGrid, QStringLiteral("emre"));
            savedAfter = emre && emre->IsSaved();
        }));
        QVERIFY(InWindow([&](TAgentFrm &form) {
            ChooseFilterArea(form.AreaFilter, QStringLiteral("East"));
            reopened = roleCell(form);
        }));
        QCOMPARE(before, QStringLiteral("Agent"));
        QVERIFY(edited);
        QCOMPARE(after, shown);
        QVERIFY(savedAfter);
        QCOMPARE(reopened, shown);
        // Only the delete row expects a refusal; for the rename the text must have stayed empty,
        // which means that OK closed the editor at once.
        QCOMPARE(refusal, rename.isEmpty()
                              ? QStringLiteral("The change could not be saved because: The role is "
                                               "given to users and cannot be deleted.")
                              : QString());
    }

    // An area and a sub area renamed after a user was given access to them: the user's access areas show
    // the names they have now.
    void theAccessAreasShowTheirNamesNow()
    {
        // Changed directly in the database after Admin has started, so names read at the start are
        // out of date when the window opens.
        Bed.Servers->Host().Exec(
            "UPDATE orgarea SET gui_description = 'East coast' WHERE orgarea_name = 'est'");
        Bed.Servers->Host().Exec(
            "UPDATE subarea SET gui_description = 'Harbour line' WHERE subarea_name = 'west_hotline'");
        QStringList shown;
        QVERIFY(InWindow([&](TAgentFrm &form) {
            ChooseFilterArea(form.AreaFilter, QStringLiteral("East"));
            form.RQGrid->GoToCell(1, GridRowOfKey(form.RQGrid, QStringLiteral("alice")));
            QCoreApplication::processEvents();
            shown = Items(form.lbAreaAccess);
        }));
        // alice has two entries, one for the area and one for the sub area. Each new name must
        // occur in exactly one of them, whatever text stands around it.
        QCOMPARE(shown.size(), 2);
        QVERIFY2(shown.filter(QStringLiteral("East coast")).size() == 1 &&
                     shown.filter(QStringLiteral("Harbour line")).size() == 1,
                 qPrintable(shown.join(QLatin1Char('|'))));
    }

    // The filter bar's empty cells show the filter mark, not its bytes read as Latin-1.
    void theFilterBarShowsItsMarks()
    {
        QString right;
        QVERIFY(InWindow([&](TAgentFrm &form) {
            // The bar is shown before it is fetched, and the check below covers the case that
            // there is still none.
            form.RQGrid->ShowFindBar(true);
            TFindBar *bar = form.RQGrid->FindBar();
            QVERIFY(bar);
            right = FindModeRightMark(bar->Bits(1));
        }));
        // U+2207 is one character but three bytes in UTF-8 (E2 88 87). Read as Latin-1 it would be
        // three characters and fail this comparison.
        QCOMPARE(right, QString(QChar(0x2207)));
    }

    // Opened in each area (the one chosen in the window before), the captions and the rows in view are
    // shown whole: none is drawn shortened.
    void everyAreaOpensWithItsTextsWhole()
    {
        // Taken from the filter box itself, so the test covers whatever areas the demo rows bring.
        QStringList areas;
        QVERIFY(InWindow([&](TAgentFrm &form) {
            for (int i = 0; i < form.AreaFilter->cbOrgArea->count(); ++i)
                areas << form.AreaFilter->cbOrgArea->itemText(i);
        }));
        // Guards the loops below, which would pass without a check if the list were empty.
        QVERIFY(areas.contains(QStringLiteral("East")));
        QStringList cut;
        // The first round opens each area without remembered form data, the second with what
        // earlier openings left. The order matters, because the first round leaves a layout behind
        // for the second.
        for (const bool keptLayout : {false, true})
        for (const QString &area : areas) {
            // The area is chosen in a window of its own, which is then left; the next window has
            // to open on that choice by itself.
            QVERIFY(InWindow([&](TAgentFrm &form) { ChooseFilterArea(form.AreaFilter, area); }));
            if (!keptLayout)
                ClearFormDataList();
            QVERIFY(Bed.InShownWindow([&](TAgentFrm &form) {
                // Makes sure that the window opened on the area under test; otherwise the same
                // area might be measured again and again.
                QCOMPARE(form.AreaFilter->cbOrgArea->currentText(), area);
                int col = -1, row = -1;
                // col and row hold a cell only when the call finds one. Each further arg fills the
                // lowest marker left, so %5 is filled last although it stands second. A find
                // reads, for example, East (kept layout): "emre" 40 < 52, the width it has against
                // the width it needs.
                if (form.RQGrid->FindCutCell(col, row))
                    cut << QStringLiteral("%1%5: \"%2\" %3 < %4")
                               .arg(area, form.RQGrid->Cells(col, row))
                               .arg(form.RQGrid->ColWidth(col))
                               .arg(form.RQGrid->NeededColWidth(col, row, row))
                               .arg(keptLayout ? QStringLiteral(" (kept layout)") : QString());
                // A second look at the same grid from another side: the texts not shown whole are
                // added to those found by column width.
                for (const QString &c : CellsNotShownWhole(*form.RQGrid))
                    cut << area + QStringLiteral(": ") + c;
            }));
        }
        // Checked once at the end, so a single run names the cut texts of all areas and both
        // rounds.
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
    }
};

QTEST_MAIN(TUserAccountsUseTest)
#include "useraccountsuse_admin_qtest.moc"
