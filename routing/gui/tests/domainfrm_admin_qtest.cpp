// The window "Queues and waiting lists" inside Admin against the three test servers: opened by its
// action, it shows the queues of the chosen area with the cells each kind of queue allows, keeps the
// collaborating pairs consistent, adds queues through its wizard, exports and imports rows, and saves
// every change in one bundle.
#include "routing/gui/domainaddfrm.h"
#include "routing/gui/domainfrm.h"

#include "model/domain.h"
#include "model/groupskill.h"
#include "model/orgarea.h"
#include "model/services.h"
#include "routing/gui/domainicongrid.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/exportdialog.h"
#include "shell/kit/importmapper.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/selectionlistframe.h"
#include "shell/kit/sellistframe.h"
#include "shell/kit/spinedit.h"
#include "slevtreat_helper.h"

#include "shell/kit/gridcolors.h"
#include "shell/kit/hintwindow.h"
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>

#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace DomainForm;

namespace {

// Builds one string per requested item, in the order of Items, so a test compares a whole row
// against one list. The asterisk tells an editable cell from a locked one: an editable prio of 5
// reads "5*", a locked one "5", an editable cell without text "*" and a locked one without text
// "".
QStringList DftRow(TDomainFrm &Form, int Row, const QList<int> &Items)
{
    QStringList cells;
    for (int item : Items) {
        // The column is looked up for each item through the form, because a test names the data it
        // wants and not a position. The items arrive as plain ints and are cast back to the enum
        // here.
        const int col = Form.ColumnOf(TDataItemType(item));
        cells << Form.RQGrid->Cells(col, Row) + (Form.RQGrid->IsCellEditable(col, Row) ? "*" : "");
    }
    return cells;
}

// Selects the entry of Key in the frame's available list, the value box at Level first, as the
// administrator's clicks do.
void DftPick(TSelectionListFrame *Frame, const QString &Key, int Level = 1)
{
    // The level has to stand in the value box before the entry is selected, since the selected
    // entry takes it from there: picking nfin with Level 2 ends up as "Finnish (2)" in the
    // selected list. For a group the level has no effect on the rule: nsales picked with the
    // default 1 appears as {North sales,0}.
    Frame->sedtValue->SetValue(Level);
    for (int i = 0; i < Frame->lbAvailable->count(); ++i) {
        QListWidgetItem *item = Frame->lbAvailable->item(i);
        // The list item carries the object's address as a quintptr in its user role, so it is
        // turned back into a pointer. The pointer stays owned elsewhere, and an item without an
        // object yields null, which the next line checks before asking for the key.
        auto *o = reinterpret_cast<TRQObject *>(item->data(Qt::UserRole).value<quintptr>());
        // The selected state is set on each entry and not just on the match, so a selection left
        // by an earlier pick is cleared. A key that is not in the list leaves no entry selected
        // when the button is clicked.
        item->setSelected(o && o->DBName() == Key);
    }
    Frame->btnSelect->click();
}

// Runs Inside on the next modal window of type T (when it opens), while the caller's code blocks in it.
template <class T> void DftOnNextModal(const std::function<void(T &)> &Inside)
{
    // A zero timer fires when the event loop runs next, and that is the loop of the dialog the
    // caller is about to open. So this must be called before the click that opens the dialog, and
    // Inside must close the dialog, or the click does not return. The function is copied into the
    // timer's lambda, but what it captured by reference must still be alive when it runs. If the
    // active modal window is not a T, Inside is silently skipped.
    QTimer::singleShot(0, [Inside] {
        if (auto *w = qobject_cast<T *>(QApplication::activeModalWidget()))
            Inside(*w);
    });
}

} // namespace

// The tests share one pattern: insert extra rows, start the bed, act on the window inside InWindow
// and collect plain values there, then compare them after the window is gone. The comparisons
// stand outside because QVERIFY and QCOMPARE return only from the function they are in, so inside
// the lambda a failure leaves just the lambda and the rest of the test goes on.
class TDomainFrmAdminTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TDomainFrm> FBed{QStringLiteral("actDomains")};

    // Forwards to the bed. The result must be checked with QVERIFY, as the tests do, because
    // otherwise a window that could not be run would show up only as odd collected values.
    bool InWindow(const std::function<void(TDomainFrm &)> &Inside) { return FBed.InWindow(Inside); }
    // Reads straight from the database, so it proves what was saved and not what the window shows.
    // Column is pasted in as SQL and may therefore be an expression, such as "prio || '/' ||
    // skill_comb", which checks two values in one comparison. When no row has the key, value(0)
    // gives an empty string; importRows uses that to show that a refused queue was not stored.
    QString Server(const QString &Column, const QString &Key)
    {
        return FBed.Column(QStringLiteral("SELECT %1 FROM dom_domain WHERE domain_name = '%2'").arg(Column, Key))
            .value(0);
    }
    // Walks the rows from 1, because row 0 holds the captions, and skips rows without an object.
    // The keys come in the grid's order, so a test that compares the whole list sorts it first.
    QStringList Keys(TDomainFrm &Form)
    {
        QStringList keys;
        for (int r = 1; r < Form.RQGrid->RowCount(); ++r)
            if (TRQObject *o = Form.RQGrid->RQObjects(r))
                keys << o->DBName();
        return keys;
    }
    // Looks the queue up in the form's list and not in the grid, so a test can read the state
    // behind the cells. The result is null for an unknown key, also for a queue whose deletion has
    // been applied.
    TDomain *Queue(TDomainFrm &Form, const QString &Key) { return Form.List()->FindDomain(Key); }

private slots:
    // Runs once before the first test, while init and cleanup run around each test and around each
    // data row of exportRows and importRows.
    void initTestCase() { FBed.UseTemporaryHives(); }
    // Prepares the servers and the rights but leaves out Start, so that a test can still insert
    // its own rows, change the grants or load the demo data. A test that opens the window through
    // InWindow therefore calls FBed.Start() itself, after those steps.
    void init()
    {
        QVERIFY(FBed.Begin());
        GrantSlevTreatRights(FBed.Servers->Host());
        GrantWholeAreas(FBed.Servers->Host());
    }
    void cleanup() { FBed.EndChecked(); }

    // The queues of North without the campaign and deleted ones; each kind of queue with its editable
    // cells; the caller-id column only in an area that enables caller ids.
    void showsTheQueuesOfTheArea()
    {
        // The service and the queue ncamp below carry the same combination of call, campaign and
        // dialer. The key ncamp is absent from the list expected at the end, which is the check
        // that a campaign queue is left out of the window.
        FBed.Servers->Host().Exec("INSERT INTO dom_service (media, direction, distribution, gui_description) VALUES "
                                  "('call', 'campaign', 'dialer', 'Campaign calls')");
        FBed.Servers->Host().Exec("INSERT INTO dom_domain (domain_name, orgarea_name, gui_description, media, "
                                  "direction, distribution, contact_source_type) VALUES ('ncamp', 'nor', 'North "
                                  "campaign', 'call', 'campaign', 'dialer', 'campaign')");
        QVERIFY(FBed.Start());
        QString title;
        QStringList keys, pull, sales, outgoing;
        int northColumns = -1, southColumns = -1;
        QString southCallerId;
        QVERIFY(InWindow([&](TDomainFrm &form) {
            title = form.windowTitle();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            keys = Keys(form);
            northColumns = form.RQGrid->ColCount();
            // The order of these eleven items is the order of the values in the three expected
            // rows below, so an item added here needs a value at the same place in each of them.
            const QList<int> items{diGuiName, diSortAlg, diAgentAlg, diAnnounce, diPrio, diWeight, diSubs, diDBName,
                                   diMaxCB, diCoDomain, diANumber};
            pull = DftRow(form, RowOfKey(form.RQGrid, "nin_pull"), items);
            sales = DftRow(form, RowOfKey(form.RQGrid, "nin_sales"), items);
            outgoing = DftRow(form, RowOfKey(form.RQGrid, "nout_sales"), items);
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            southColumns = form.RQGrid->ColCount();
            // Row 0 is the caption row. North has 17 columns with the caller ids as the last of
            // these cases, South has 16, and reading the caption at the caller-id position there
            // must give an empty text.
            southCallerId = form.RQGrid->Cells(diANumber, 0);
        }));
        QCOMPARE(title, QStringLiteral("Queues and waiting lists"));
        // The grid's row order is not part of this test, so the keys are sorted to match the
        // alphabetical list that follows.
        keys.sort();
        QCOMPARE(keys, (QStringList{"nchat", "ndial", "nin_pull", "nin_sales", "nmail", "nout_sales"}));
        QCOMPARE(northColumns, 17);
        QCOMPARE(southColumns, 16);
        QVERIFY(southCallerId.isEmpty());
        // A waiting list: no agent order and no weight.
        QCOMPARE(pull, (QStringList{"North pull line*", "*", "", "None*", "5*", "", "0*", "nin_pull", "",
                                    "*", "Default*"}));
        // The master of a pair, with a caller id of the area's list.
        QCOMPARE(sales, (QStringList{"North sales line*", "*", "none*", "None*", "2*", "20*", "2*", "nin_sales",
                                     "", "North sales callbacks*", "+358 9 123 4567 (North switchboard)*"}));
        // Its collaborating queue: prio, weight and caller id locked to the master's.
        QCOMPARE(outgoing, (QStringList{"North sales callbacks*", "*", "none*", "None", "2", "20", "0*",
                                        "nout_sales", "Unlimited*", "North sales line", "+358 9 123 4567 (North switchboard)"}));
    }

    // Announcing the master shows prio 1 on both queues and locks both prio cells, each with its hint.
    void announcingTheMasterLocksBothPrios()
    {
        QVERIFY(FBed.Start());
        QStringList prios, hints;
        bool masterLocked = false, partnerLocked = false;
        QVERIFY(InWindow([&](TDomainFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            const int master = RowOfKey(form.RQGrid, "nin_sales");
            const int partner = RowOfKey(form.RQGrid, "nout_sales");
            // Only the master is changed by hand. The partner's cells are read afterwards to show
            // that the rule reaches the other queue of the pair, and both prio cells then read 1
            // although 2 is stored.
            TypeInCell(form.RQGrid, form.ColumnOf(diAnnounce), master, "Flash");
            prios << form.RQGrid->Cells(form.ColumnOf(diPrio), master)
                  << form.RQGrid->Cells(form.ColumnOf(diPrio), partner);
            // The locks and hints have to be read while the announce type is still set, since
            // choosing "None" below opens the rule up again and brings back prio 2.
            masterLocked = !form.RQGrid->IsCellEditable(form.ColumnOf(diPrio), master);
            partnerLocked = !form.RQGrid->IsCellEditable(form.ColumnOf(diPrio), partner);
            // The two cells are locked for different reasons, so their hints differ: the master
            // names the announce type, the partner names the master queue it is tied to.
            hints << form.CellHint(form.ColumnOf(diPrio), master) << form.CellHint(form.ColumnOf(diPrio), partner);
            // Announce again none: the prio as it was.
            TypeInCell(form.RQGrid, form.ColumnOf(diAnnounce), master, "None");
            prios << form.RQGrid->Cells(form.ColumnOf(diPrio), master)
                  << form.RQGrid->Cells(form.ColumnOf(diPrio), partner);
        }));
        // Read in pairs of master and partner: 1 and 1 while the master is announced, then 2 and 2
        // after "None". The forced 1 has thus not replaced the prio the pair had before.
        QCOMPARE(prios, (QStringList{"1", "1", "2", "2"}));
        QVERIFY(masterLocked);
        QVERIFY(partnerLocked);
        QCOMPARE(hints.at(0), QStringLiteral("An announced queue must have Prio set to 1.\r\nTo change Prio, set "
                                             "Announce type to None first."));
        QCOMPARE(hints.at(1), QStringLiteral("This queue is a collaborating queue, so Prio is locked to the master "
                                             "queue North sales line."));
    }

    // Typed values: refused ones keep the old text with the message; -1 callbacks are unlimited.
    void typedValuesAreChecked()
    {
        QVERIFY(FBed.Start());
        QStringList cells;
        QStringList shown;
        QVERIFY(InWindow([&](TDomainFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            const int chat = RowOfKey(form.RQGrid, "nchat");
            // Two values are about to be refused, 12 for being outside one to nine and 0 for not
            // being larger than zero. Each refusal opens a message box, so two answers are queued
            // before the first value is typed.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel, QMessageBox::Cancel});
            TypeInCell(form.RQGrid, form.ColumnOf(diPrio), chat, "12");
            TypeInCell(form.RQGrid, form.ColumnOf(diWeight), chat, "0");
            // Both cells still show the values from before the typing, 3 and 10, which is how a
            // refused entry is recognised here.
            cells << form.RQGrid->Cells(form.ColumnOf(diPrio), chat) << form.RQGrid->Cells(form.ColumnOf(diWeight), chat);
            const int out = RowOfKey(form.RQGrid, "nout_sales");
            TypeInCell(form.RQGrid, form.ColumnOf(diMaxCB), out, "7");
            cells << form.RQGrid->Cells(form.ColumnOf(diMaxCB), out);
            form.RQGrid->GoToCell(form.ColumnOf(diMaxCB), out);
            // The unlimited case opens the editor by hand instead of going through TypeInCell,
            // because the text has to be read between setting it and committing it.
            form.RQGrid->Edit(form.ColumnOf(diMaxCB), out);
            form.sedMaxCB->setText("-1");
            // The box turns the typed "-1" into "Unlimited" before the commit. The cell shows the
            // same word afterwards, while the queue itself holds the number -1, so the three
            // values collected from here on are "Unlimited", "Unlimited" and "-1".
            cells << form.sedMaxCB->text();
            form.RQGrid->CommitEditor();
            cells << form.RQGrid->Cells(form.ColumnOf(diMaxCB), out);
            cells << QString::number(Queue(form, "nout_sales")->MaxQueued());
            shown = MessageBoxHook::ShownTexts();
        }));
        QCOMPARE(cells, (QStringList{"3", "10", "7", "Unlimited", "Unlimited", "-1"}));
        QCOMPARE(shown, (QStringList{"The value must be a number between one and nine.",
                                     "The value must be a number larger than zero."}));
    }

    // A queue with a partner cannot be deleted; a saved one is marked deleted and removed by Apply.
    void deletingQueues()
    {
        QVERIFY(FBed.Start());
        bool delOnPartnered = true, delOnMail = false;
        QString mailState;
        QVERIFY(InWindow([&](TDomainFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            form.RQGrid->GoToCell(1, RowOfKey(form.RQGrid, "nin_sales"));
            // The state of the Delete button depends on the current row, so the update is called
            // explicitly after the move and before the button is read.
            form.UpdateButtons();
            delOnPartnered = form.btnDel->isEnabled();
            // The delete is also tried directly on the grid, past the disabled button and with no
            // answer queued. The server still showing 0 in the deleted column for nin_sales proves
            // that the refusal does not rest on the button alone.
            form.RQGrid->StdDel();
            form.RQGrid->GoToCell(1, RowOfKey(form.RQGrid, "nmail"));
            form.UpdateButtons();
            delOnMail = form.btnDel->isEnabled();
            // Deleting a queue that is already saved asks first, so the Yes must be queued before
            // the call.
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            form.RQGrid->StdDel();
            // Before Apply the queue is still found in the list and only marked. The lookup would
            // give null after Apply, so this line has to stay above the click.
            mailState = Queue(form, "nmail")->IsDeleted() ? "deleted" : "kept";
            form.btnApply->click();
        }));
        QVERIFY(!delOnPartnered);
        QVERIFY(delOnMail);
        QCOMPARE(mailState, QStringLiteral("deleted"));
        QCOMPARE(Server("deleted", "nin_sales"), QStringLiteral("0"));
        QCOMPARE(Server("deleted", "nmail"), QStringLiteral("1"));
    }

    // A queue deleted and applied leaves the grid, and Apply has nothing left to send.
    void aDeletedQueueLeavesOnApply()
    {
        QVERIFY(FBed.Start());
        int rowAfter = 0;
        bool applyAfter = true;
        QVERIFY(InWindow([&](TDomainFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            form.RQGrid->GoToCell(1, RowOfKey(form.RQGrid, "nmail"));
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            form.RQGrid->StdDel();
            // Checked before the click, so that the disabled button read at the end shows a change
            // made by Apply and not a button that was off from the start.
            QVERIFY(form.btnApply->isEnabled());
            form.btnApply->click();
            // RowOfKey gives -1 for a key without a row. Real rows begin at 1, which is why other
            // tests accept a row only when it is greater than 0.
            rowAfter = RowOfKey(form.RQGrid, "nmail");
            applyAfter = form.btnApply->isEnabled();
            // After Apply the queue is gone from the form's list as well as from the grid, while
            // the row on the server stays and has its deleted column set to 1.
            QCOMPARE(Queue(form, "nmail"), nullptr);
        }));
        QCOMPARE(Server("deleted", "nmail"), QStringLiteral("1"));
        QCOMPARE(rowAfter, -1);
        QVERIFY(!applyAfter);
    }

    // The agents a skills rule reaches are the members of its groups and the users whose level of its
    // skills is at least the rule's: the Agents button of a stored queue and the wizard's confirmation.
    void theAgentsOfASkillsRule()
    {
        QString error;
        // The demo data goes in before Start, and a failure shows the loader's own message instead
        // of a plain "false".
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        QStringList salesAgents, confirmed;
        QVERIFY(InWindow([&](TDomainFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            const int row = RowOfKey(form.RQGrid, "nin_sales");
            QVERIFY(row > 0);
            // Checks the starting point: the agents expected below only make sense if the stored
            // rule asks for English at level 3.
            QCOMPARE(Queue(form, "nin_sales")->GetSkillCombText(), QStringLiteral("{AND,{English,3}}"));
            form.RQGrid->GoToCell(1, row);
            // Registered before btnAgents is clicked, since that click blocks until the list is
            // closed. The list's rows are read from 1 to leave out the captions, and column 0
            // holds the user names.
            DftOnNextModal<TDomainAgentsForm>([&](TDomainAgentsForm &a) {
                for (int r = 1; r < a.rqgAgents->RowCount(); ++r)
                    salesAgents << a.rqgAgents->Cells(0, r);
                a.btnOK->click();
            });
            form.btnAgents->click();
            // The team's groups and skills are the ones offered.
            form.AreaFilter->cbSubArea->setCurrentIndex(form.AreaFilter->cbSubArea->findText("North team 1"));
            // QComboBox does not emit activated() for an index set in code, so the choice is
            // handed on by this call as a user's pick would be. The other tests that choose a sub
            // area use the same two steps.
            form.AreaFilter->ChooseSubIndex(form.AreaFilter->cbSubArea->currentIndex());
            // Three dialogs nest here: the wizard, its skills step and the confirmation. Each
            // inner handler is registered just before the click that opens its dialog, and each
            // dialog is closed by its own OK, so the clicks return from the innermost outwards.
            DftOnNextModal<TDomainAddFrm>([&](TDomainAddFrm &w) {
                w.edtDBName->setText("_rule");
                w.edtGuiName->setText("North rule line");
                DftOnNextModal<TDomainSkillCombFrm>([&](TDomainSkillCombFrm &skills) {
                    skills.rbOr->setChecked(true);
                    // Group nsales and skill nfin at least 2, found by their keys.
                    DftPick(skills.slfGroups, "nsales");
                    DftPick(skills.slfSkills, "nfin", 2);
                    DftOnNextModal<TDomainConfirmFrm>([&](TDomainConfirmFrm &c) {
                        // The advice text is put first and the agents after it, so the one list
                        // checks both the wording of the rule and whom it reaches.
                        confirmed << c.memAdvice->toPlainText();
                        for (int i = 0; i < c.lbAgents->count(); ++i)
                            confirmed << c.lbAgents->item(i)->text();
                        c.btnOK->click();
                    });
                    skills.btnOK->click();
                });
                w.btnOK->click();
            });
            form.btnAdd->click();
            // The window is left with Cancel, so the queue made by the wizard is not saved; the
            // test is only about which agents are listed.
            form.btnCancel->click();
        }));
        QCOMPARE(salesAgents, (QStringList{"admin", "agent1", "chen", "freja"}));
        // The rule combines with OR, so a member of North sales or a user with Finnish of at least
        // 2 is enough. The outcome is the four agents of the stored rule and hanna in addition.
        QCOMPARE(confirmed,
                 (QStringList{"With the entered skills constraint: {OR,{North sales,0},{Finnish,2}}, the "
                              "queue/waiting list will be served by the following agents:",
                              "admin", "agent1", "chen", "freja", "hanna"}));
    }

    // Choosing an announced outgoing queue for an incoming queue of prio 5 asks; Cancel pairs nothing,
    // No forces the prio to 1 and pairs them, and Apply stores the pair.
    void theAnnouncedPartnerQuestion()
    {
        // The new outgoing queue is announced with "flash" and has the distribution pull, as the
        // incoming queue nin_pull has. Nothing is paired yet, so the choice below meets the
        // conflict between the announcement and prio 5.
        FBed.Servers->Host().Exec("INSERT INTO dom_domain (domain_name, orgarea_name, gui_description, media, "
                                  "direction, distribution, announce_type, contact_source_type) VALUES ('nout_flash', "
                                  "'nor', 'North flash callbacks', 'call', 'outgoing', 'pull', 'flash', 'outbound')");
        QVERIFY(FBed.Start());
        QStringList after;
        QString question;
        QVERIFY(InWindow([&](TDomainFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            const int pull = RowOfKey(form.RQGrid, "nin_pull");
            // The first round cancels. The cell must stay empty and the outgoing queue must have
            // no partner, so both ends of the link are read.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            TypeInCell(form.RQGrid, form.ColumnOf(diCoDomain), pull, "North flash callbacks");
            // The question is taken after the first round, before the second round asks it again.
            question = MessageBoxHook::ShownTexts().value(0);
            after << form.RQGrid->Cells(form.ColumnOf(diCoDomain), pull)
                  << (Queue(form, "nout_flash")->CollaboratingDomain() ? "paired" : "free");
            // The same partner is typed again with No as the answer: the announcement is kept and
            // the incoming queue's prio goes from 5 to 1.
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            TypeInCell(form.RQGrid, form.ColumnOf(diCoDomain), pull, "North flash callbacks");
            after << form.RQGrid->Cells(form.ColumnOf(diCoDomain), pull)
                  << form.RQGrid->Cells(form.ColumnOf(diPrio), pull);
            form.btnOK->click();
        }));
        QCOMPARE(question, QStringLiteral("North flash callbacks is announced, which requires Prio to be 1, but "
                                          "North pull line has Prio 5.\r\nWould you like to make North flash callbacks "
                                          "not announced?\r\n[No] will instead force Prio of North pull line to 1."));
        QCOMPARE(after, (QStringList{"", "free", "North flash callbacks", "1"}));
        // The link is stored with the outgoing queue, which names the incoming one, so that row is
        // queried. The forced prio is on the row of nin_pull and is checked separately.
        QCOMPARE(Server("collaborating_domain_name", "nout_flash"), QStringLiteral("nin_pull"));
        QCOMPARE(Server("prio", "nin_pull"), QStringLiteral("1"));
    }

    // A queue whose stored skills constraint cannot be read is listed with that text, its cell marked
    // with the reason; another change saved keeps the stored text, and the skills dialog repairs it.
    void anUnreadableQueueIsListedMarked()
    {
        // The term {nsales} has no value after the name, which makes the text unreadable; written
        // as {nsales,0} it can be read, as another test here does. The remaining columns are
        // valid, so the queue differs from a normal one in this text only.
        FBed.Servers->Host().Exec("INSERT INTO dom_domain (domain_name, orgarea_name, gui_description, media, "
                                  "direction, distribution, agent_alg, skill_comb, prio, contact_source_type) VALUES "
                                  "('nbroken', 'nor', 'North broken line', 'call', 'incoming', 'push', 'longestIdle', "
                                  "'{OR,{nsales},{nfin,2}}', 3, 'inbound')");
        QVERIFY(FBed.Start());
        QString cell, hint, hovered, afterRepair;
        bool marked = false;
        QVERIFY(InWindow([&](TDomainFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            const int row = RowOfKey(form.RQGrid, "nbroken");
            QVERIFY(row > 0);
            const int col = form.ColumnOf(diSkill);
            cell = form.RQGrid->Cells(col, row);
            int scheme = -1, textState = -1;
            // CellLook hands its two results back through the arguments. They start at -1 so that
            // a call that sets nothing cannot be taken for the "invalid" colour.
            form.RQGrid->CellLook(col, row, scheme, textState);
            marked = scheme == gcsInvalid;
            hint = form.CellHint(col, row);
            // The mouse rests on the cell: its reason shows.
            QTableView *view = form.RQGrid->Grid();
            // The view counts its rows without the fixed caption rows, so their number is
            // subtracted from the grid row before the model index is built. Without that the mouse
            // would rest on a cell further down.
            const QPoint at =
                view->visualRect(view->model()->index(row - TRQGridFrame::FixedRows(), col)).center();
            // An item view handles tool tips on its viewport, so the event is sent there, with the
            // position in viewport coordinates and once more in screen coordinates.
            QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
            QApplication::sendEvent(view->viewport(), &help);
            auto *shown = form.RQGrid->findChild<THintEx *>(QStringLiteral("GridHint"));
            // The hint window may appear with a delay, so up to two seconds are allowed. If it
            // does not show, hovered stays empty and the comparison with the cell's hint fails.
            if (shown && QTest::qWaitFor([shown] { return shown->isVisible(); }, 2000))
                hovered = shown->HintText();
            // Changes only the prio, from 3 to 4. The server must then hold "4/" followed by the
            // unreadable text exactly as it was, which shows that saving another column does not
            // rewrite the constraint.
            TypeInCell(form.RQGrid, form.ColumnOf(diPrio), row, "4");
            form.btnApply->click();
        }));
        QCOMPARE(cell, QStringLiteral("{OR,{nsales},{nfin,2}}"));
        QVERIFY(marked);
        // Only the beginning of the hint is fixed; the rest comes from the parser and is printed
        // if the check fails.
        QVERIFY2(hint.startsWith(QStringLiteral("The stored skills constraint cannot be read: PARSE ERROR")),
                 qPrintable(hint));
        QCOMPARE(hovered, hint);
        QCOMPARE(Server("prio || '/' || skill_comb", "nbroken"), QStringLiteral("4/{OR,{nsales},{nfin,2}}"));
        // A second window reads the queue from the server again, so the repair starts from the
        // stored text and not from what the first window still had in memory.
        QVERIFY(InWindow([&](TDomainFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            const int row = RowOfKey(form.RQGrid, "nbroken");
            form.RQGrid->GoToCell(form.ColumnOf(diSkill), row);
            DftOnNextModal<TDomainSkillCombFrm>([](TDomainSkillCombFrm &skills) {
                // Replaces the confirmation step with a function that returns 1, the value of
                // QDialog::Accepted. The click on OK then finishes the dialog without opening
                // another modal window, for which no handler is set.
                skills.RunConfirm = [](const QString &, TDomain *) { return 1; };
                skills.btnOK->click();
            });
            form.EditSkillComb();
            afterRepair = form.RQGrid->Cells(form.ColumnOf(diSkill), row);
            form.btnOK->click();
        }));
        // The cell is compared with the text the server holds after OK, so the repaired text is
        // not spelled out. The check after it makes sure that this is no longer the unreadable
        // one.
        QCOMPARE(afterRepair, Server("skill_comb", "nbroken"));
        QVERIFY(afterRepair != QStringLiteral("{OR,{nsales},{nfin,2}}"));
    }

    // Two outgoing queues of one display name, one of another distribution: the one the editor offers
    // is paired, whatever the order of the queues.
    void theOfferedPartnerIsPairedNotItsNamesake()
    {
        // Both new queues are called "North callbacks" and differ in their distribution:
        // nout_flash is pull, nout_push is push. The incoming queue nin_pull is a pull queue, so
        // only the first may be offered to it.
        FBed.Servers->Host().Exec("INSERT INTO dom_domain (domain_name, orgarea_name, gui_description, media, "
                                  "direction, distribution, contact_source_type) VALUES ('nout_flash', 'nor', "
                                  "'North callbacks', 'call', 'outgoing', 'pull', 'outbound'), ('nout_push', 'nor', "
                                  "'North callbacks', 'call', 'outgoing', 'push', 'outbound')");
        QVERIFY(FBed.Start());
        QStringList offered;
        QString partner;
        QVERIFY(InWindow([&](TDomainFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            const int pull = RowOfKey(form.RQGrid, "nin_pull");
            // The typed name fits two queues. The partner has to be the one behind the editor's
            // entry, not the first queue that happens to have this name.
            TypeInCell(form.RQGrid, form.ColumnOf(diCoDomain), pull, "North callbacks");
            // Reads the queue behind each entry of the editor instead of its text, since the text
            // could not tell the two apart. Entries with no queue in their data are skipped.
            for (int i = 0; i < form.cbCoDomain->count(); ++i)
                if (auto *d = static_cast<TDomain *>(form.cbCoDomain->itemData(i).value<void *>()))
                    offered << d->DBName();
            const TDomain *p = Queue(form, "nin_pull")->CollaboratingDomain();
            partner = p ? p->DBName() : QString();
            form.btnOK->click();
        }));
        QCOMPARE(offered, QStringList{"nout_flash"});
        QCOMPARE(partner, QStringLiteral("nout_flash"));
        QCOMPARE(Server("collaborating_domain_name", "nout_flash"), QStringLiteral("nin_pull"));
        // The coalesce turns a missing partner into an empty text, so the other queue of the same
        // name is shown to have stayed without a link.
        QCOMPARE(Server("coalesce(collaborating_domain_name, '')", "nout_push"), QString());
    }

    // The wizard: a name in use keeps it open; announcing shows prio 1 and "None" the prio chosen before;
    // another service and back gives the task type again; Next, the skills step and OK give a new row
    // that Apply adds with its sub area.
    void addingAQueueThroughTheWizard()
    {
        QVERIFY(FBed.Start());
        QStringList seen;
        bool wizardOpenAfterNameInUse = false;
        QStringList keysAfter;
        QVERIFY(InWindow([&](TDomainFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            form.AreaFilter->cbSubArea->setCurrentIndex(form.AreaFilter->cbSubArea->findText("North team 1"));
            form.AreaFilter->ChooseSubIndex(form.AreaFilter->cbSubArea->currentIndex());
            DftOnNextModal<TDomainAddFrm>([&](TDomainAddFrm &w) {
                // The first values are what the wizard offers before anything is touched: the
                // area's key, prio 5, weight 10, sorting by "prio" and unlimited callbacks. The
                // sub area that follows is the one chosen in the main window's filter.
                seen << w.windowTitle() << w.edtOrgArea->text() << w.sedPrio->text() << w.sedWeight->text()
                     << w.cbSortAlg->currentText() << w.sedMaxCB->text();
                for (TRQObject *sub : w.slfSubArea->SelectedObjects())
                    seen << sub->GuiName();
                // Index 1 is an announce type and index 0 is "None". Choosing a type shows prio 1
                // and locks the box, so the two values added next are "1" and "prio locked".
                w.cbAnnounce->setCurrentIndex(1);
                seen << w.sedPrio->text() << (w.sedPrio->isEnabled() ? "prio open" : "prio locked");
                // Writes 1 into the box while it is locked. That must not count as the user's
                // choice, because going back to "None" has to bring back 5.
                w.sedPrio->SetValue(1);
                w.cbAnnounce->setCurrentIndex(0);
                seen << w.sedPrio->text();
                // The prio that must last to the end: it is set after the announce cases, must
                // survive the two changes of service, and is found as 7 in the grid and on the
                // server.
                w.sedPrio->SetValue(7);
                w.cbTask->setCurrentIndex(w.cbTask->findText("Order"));
                // An outgoing service has no task type, so the box goes empty and locked. Going
                // back to the incoming service must bring "Order" back without a new choice.
                w.SelectService("Outgoing calls");
                seen << w.cbTask->currentText() << (w.cbTask->isEnabled() ? "task open" : "task locked");
                w.SelectService("Incoming calls");
                seen << w.cbTask->currentText();
                // A display name the server knows keeps the wizard open.
                w.edtDBName->setText("_new1");
                w.edtGuiName->setText("North sales line");
                // No handler is set for the skills step here, because with a name already in use
                // the wizard must not get that far. The visible window read next shows that the
                // click was refused.
                w.btnOK->click();
                wizardOpenAfterNameInUse = w.isVisible();
                w.edtGuiName->setText("North new line");
                // Set only now, after the name is free. A handler set before the refused click
                // could have been used up while the wizard was still the active window.
                DftOnNextModal<TDomainSkillCombFrm>([&](TDomainSkillCombFrm &skills) {
                    skills.RunConfirm = [](const QString &, TDomain *) { return 1; };
                    seen << skills.windowTitle();
                    skills.rbOr->setChecked(true);
                    skills.btnOK->click();
                });
                w.btnOK->click();
            });
            form.btnAdd->click();
            keysAfter = Keys(form);
            // The short name was typed as "_new1" and the area's prefix "nor" is put before it, so
            // the queue is looked up as nor_new1.
            const int row = RowOfKey(form.RQGrid, "nor_new1");
            seen << (row > 0 ? form.RQGrid->Cells(form.ColumnOf(diPrio), row) : "no row")
                 << (row > 0 ? form.RQGrid->Cells(form.ColumnOf(diTask), row) : "no row");
            form.btnOK->click();
        }));
        QCOMPARE(seen, (QStringList{"Add queue or waiting list", "nor", "5", "10", "prio", "Unlimited",
                                    "North team 1", "1", "prio locked", "5", "", "task locked", "Order",
                                    "Skills constraint", "7", "Order"}));
        QVERIFY(wizardOpenAfterNameInUse);
        QVERIFY(keysAfter.contains("nor_new1"));
        // Three columns are checked in one value: the name, the prio 7 chosen in the wizard and 5
        // as the id of the task type "Order".
        QCOMPARE(Server("gui_description || '/' || prio || '/' || errand_id", "nor_new1"),
                 QStringLiteral("North new line/7/5"));
        // The sub area is stored in a table of its own, so it needs a separate query. The single
        // result shows that only the team chosen in the filter was linked.
        QCOMPARE(FBed.Column("SELECT subarea_name FROM subarea_object WHERE object_name = 'nor_new1'"),
                 QStringList{"north_team1"});
    }

    // The prio shown before an announce type comes back after it, 1 as well; the wizard is hidden while
    // its skills step runs and shows again, sub areas kept, after Back, and the queue made holds the
    // groups and skills chosen.
    void theWizardsPrioAndSkillsStep()
    {
        QVERIFY(FBed.Start());
        QStringList prios, steps;
        QStringList names;
        QVERIFY(InWindow([&](TDomainFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            form.AreaFilter->cbSubArea->setCurrentIndex(form.AreaFilter->cbSubArea->findText("North team 1"));
            form.AreaFilter->ChooseSubIndex(form.AreaFilter->cbSubArea->currentIndex());
            DftOnNextModal<TDomainAddFrm>([&](TDomainAddFrm &w) {
                // (shown prio, then the announce types chosen, then the prio shown after them)
                const QList<QPair<int, QList<int>>> cases{
                    {3, {1, 0}}, {1, {1, 0}}, {4, {1, 2, 0}}, {1, {2, 1, 0}}};
                // Each case sets a prio, walks through the announce types and ends on index 0. For
                // 4 with types 1, 2 and 0 the box reads 1 after both types and must end at 4, so
                // changing from one type to another must not store the 1 shown in between as the
                // prio to return to.
                for (const auto &c : cases) {
                    w.sedPrio->SetValue(c.first);
                    for (int announce : c.second)
                        w.cbAnnounce->setCurrentIndex(announce);
                    prios << QStringLiteral("%1->%2").arg(c.first).arg(w.sedPrio->text());
                }
                w.edtDBName->setText("_two");
                w.edtGuiName->setText("North two step line");
                DftOnNextModal<TDomainSkillCombFrm>([&](TDomainSkillCombFrm &skills) {
                    // The wizard's object is still alive at this point, because its own click on
                    // OK has not returned yet. That is why w can be read from within the skills
                    // step.
                    steps << (w.isVisible() ? "wizard shown" : "wizard hidden");
                    // The level is chosen in the value box before the skill is selected.
                    steps << skills.slfSkills->lblSelected->text() << skills.slfSkills->lblValue->text()
                          << QString::number(skills.slfSkills->lbSelected->count());
                    DftPick(skills.slfGroups, "nsales");
                    // The level 4 set with the pick is seen three times later: in the selected
                    // list as "English (4)", again after Back and Next, and as the level held by
                    // the finished queue.
                    DftPick(skills.slfSkills, "neng", 4);
                    steps << skills.slfSkills->lbSelected->item(0)->text();
                    // Set before Back is clicked, since the wizard becomes the active modal window
                    // again only after the skills step has gone. The sub area count of 1 read
                    // inside shows that the trip did not clear the wizard.
                    DftOnNextModal<TDomainAddFrm>([&](TDomainAddFrm &again) {
                        steps << (again.isVisible() ? "wizard shown" : "wizard hidden")
                              << QString::number(again.slfSubArea->SelectedObjects().Count());
                        // The second visit to the skills step finds one group and "English (4)"
                        // still selected, so the choices made before Back are not lost. Here the
                        // confirmation is replaced and the step is completed.
                        DftOnNextModal<TDomainSkillCombFrm>([&](TDomainSkillCombFrm &second) {
                            steps << (w.isVisible() ? "wizard shown" : "wizard hidden")
                                  << QString::number(second.slfGroups->SelectedList()->Count())
                                  << second.slfSkills->lbSelected->item(0)->text();
                            second.RunConfirm = [](const QString &, TDomain *) { return 1; };
                            second.btnOK->click();
                        });
                        again.btnOK->click();
                    });
                    skills.btnBack->click();
                });
                w.btnOK->click();
            });
            form.btnAdd->click();
            // Reads the groups and the skills with their levels from the finished queue itself,
            // not from the lists of the dialog. If the wizard made no queue, names stays empty and
            // the last comparison fails.
            if (TDomain *made = Queue(form, "nor_two")) {
                for (TRQObject *g : made->SkillComb().CurrentGroups())
                    names << g->DBName();
                for (TRQObject *k : made->SkillComb().CurrentSkills())
                    names << k->DBName() + QStringLiteral(" %1").arg(made->SkillComb().LevelOf(k));
            }
            form.btnOK->click();
        }));
        // Each entry is the prio set, an arrow and the prio shown after the last announce type.
        // The two sides must be equal in each of the four cases.
        QCOMPARE(prios, (QStringList{"3->3", "1->1", "4->4", "1->1"}));
        QCOMPARE(steps, (QStringList{"wizard hidden", "Selected", "At least", "0", "English (4)",
                                     "wizard shown", "1", "wizard hidden", "1", "English (4)"}));
        QCOMPARE(names, (QStringList{"nsales", "neng 4"}));
    }

    // The groups and skills of a queue made in the wizard are stored by their display names, as the
    // skills dialog shows them; reopened, that queue and one whose stored text names them by key show
    // the display names, in the cell and in the dialog, and reach the same agents.
    void aQueuesTermsAreStoredByDisplayName()
    {
        // This rule names its group and skill by key, nsales and nfin, while the wizard's queue
        // below gets the same rule by display name. The two must come out alike when the window is
        // opened again.
        FBed.Servers->Host().Exec(
            "INSERT INTO dom_domain (domain_name, orgarea_name, gui_description, media, "
            "direction, distribution, agent_alg, skill_comb, contact_source_type) VALUES "
            "('nkeys', 'nor', 'North keyed line', 'call', 'incoming', 'push', 'longestIdle', "
            "'{OR,{nsales,0},{nfin,2}}', 'inbound')");
        QVERIFY(FBed.Start());
        QStringList confirmed;
        QVERIFY(InWindow([&](TDomainFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            form.AreaFilter->cbSubArea->setCurrentIndex(form.AreaFilter->cbSubArea->findText("North team 1"));
            form.AreaFilter->ChooseSubIndex(form.AreaFilter->cbSubArea->currentIndex());
            DftOnNextModal<TDomainAddFrm>([&](TDomainAddFrm &w) {
                w.edtDBName->setText("_names");
                w.edtGuiName->setText("North names line");
                DftOnNextModal<TDomainSkillCombFrm>([&](TDomainSkillCombFrm &skills) {
                    skills.rbOr->setChecked(true);
                    DftPick(skills.slfGroups, "nsales");
                    DftPick(skills.slfSkills, "nfin", 2);
                    DftOnNextModal<TDomainConfirmFrm>([&](TDomainConfirmFrm &c) {
                        // The count is kept as text beside the advice. The same number is expected
                        // later from the agents list and from the count cell of both queues.
                        confirmed << c.memAdvice->toPlainText() << QString::number(c.lbAgents->count());
                        c.btnOK->click();
                    });
                    skills.btnOK->click();
                });
                w.btnOK->click();
            });
            form.btnAdd->click();
            form.btnOK->click();
        }));
        QCOMPARE(confirmed,
                 (QStringList{"With the entered skills constraint: {OR,{North sales,0},{Finnish,2}}, "
                              "the queue/waiting list will be served by the following agents:",
                              "2"}));
        // Fixes the stored form: the group with the value 0 and the skill with its level 2, both
        // by display name although they were picked by key.
        QCOMPARE(Server("skill_comb", "nor_names"), QStringLiteral("{OR,{North sales,0},{Finnish,2}}"));
        // (cell, the dialog's selected groups and skills, the agents listed, the count cell) per queue
        QStringList seen;
        // Opens the window anew so that both queues are read from the server, the one just saved
        // and the one inserted by key.
        QVERIFY(InWindow([&](TDomainFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            // The sub area choice is set back to "[All]", because nkeys was inserted without a sub
            // area and both queues are expected as rows here.
            form.AreaFilter->cbSubArea->setCurrentIndex(form.AreaFilter->cbSubArea->findText("[All]"));
            form.AreaFilter->ChooseSubIndex(form.AreaFilter->cbSubArea->currentIndex());
            for (const char *key : {"nor_names", "nkeys"}) {
                const int row = RowOfKey(form.RQGrid, key);
                // If a row is missing, the message lists the keys the grid does hold, which tells
                // a wrong filter from a queue that was not saved.
                QVERIFY2(row > 0, qPrintable(Keys(form).join(u' ')));
                form.RQGrid->GoToCell(1, row);
                seen << key << form.RQGrid->Cells(form.ColumnOf(diSkill), row);
                DftOnNextModal<TDomainSkillCombFrm>([&](TDomainSkillCombFrm &skills) {
                    // Groups are read before skills, so each queue adds "North sales" and then
                    // "Finnish (2)" to the list.
                    for (QListWidget *list : {skills.slfGroups->lbSelected, skills.slfSkills->lbSelected})
                        for (int i = 0; i < list->count(); ++i)
                            seen << list->item(i)->text();
                    // Left with Cancel, so looking into the dialog does not change the rule that
                    // the agents list uses next.
                    skills.btnCancel->click();
                });
                form.btnSkillComb->click();
                DftOnNextModal<TDomainAgentsForm>([&](TDomainAgentsForm &a) {
                    seen << QString::number(a.rqgAgents->RowCount() - 1);
                    a.btnOK->click();
                });
                form.btnAgents->click();
                // Read after the agents list has been closed, since opening that list is what
                // fills the count into the row. It must equal the number of rows counted inside
                // it.
                seen << form.RQGrid->Cells(form.ColumnOf(diAgentCount), row);
            }
            form.btnCancel->click();
        }));
        // Six values per queue: the key, the cell, the group, the skill, the agents listed and the
        // count cell. Apart from the key the two halves are identical.
        QCOMPARE(seen, (QStringList{"nor_names", "{OR,{North sales,0},{Finnish,2}}", "North sales",
                                    "Finnish (2)", "2", "2", "nkeys", "{OR,{North sales,0},{Finnish,2}}",
                                    "North sales", "Finnish (2)", "2", "2"}));
    }

    // A cancelled wizard leaves no sub area pointing at the queue it made, and a queue of the same short
    // name replaces the unsaved one without a partner or sub area still pointing at it.
    void cancelledAndReplacedQueuesLeaveNoLinks()
    {
        // An incoming queue without a partner. It is paired further down with a queue that is not
        // saved yet, to see what happens to the link when that queue is replaced.
        FBed.Servers->Host().Exec("INSERT INTO dom_domain (domain_name, orgarea_name, gui_description, media, "
                                  "direction, distribution, contact_source_type) VALUES ('nin_free', 'nor', 'North "
                                  "free line', 'call', 'incoming', 'push', 'inbound')");
        QVERIFY(FBed.Start());
        int teamQueuesBefore = -1, teamQueuesAfterCancel = -1, teamQueuesAfterReplace = -1;
        // Starts as "unset", so the empty text expected at the end can only come from the code
        // that read the partner.
        QString partnerAfterReplace = "unset";
        int rowsWithKey = -1;
        QVERIFY(InWindow([&](TDomainFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            auto *team = static_cast<TSubArea *>(form.OrgArea()->FindSubArea("north_team1"));
            // The sub area is asked for its own queues, because a link left behind would show on
            // that side even when the queue has gone from the grid.
            teamQueuesBefore = team->Objects(otDomain).Count();
            // Fills the wizard with the same short name each time and only the display name
            // varies, so the second queue added meets the first. The service is chosen before the
            // sub area, and the first available sub area is taken, which must be north_team1 for
            // the counts below to fit.
            auto fill = [&](TDomainAddFrm &w, const QString &Name) {
                w.edtDBName->setText("_out1");
                w.edtGuiName->setText(Name);
                w.SelectService("Outgoing calls");
                w.slfSubArea->lbAvailable->setCurrentRow(0);
                w.slfSubArea->SelectClick();
            };
            // Cancelled in the skills step.
            DftOnNextModal<TDomainAddFrm>([&](TDomainAddFrm &w) {
                fill(w, "North out one");
                // Only the skills step is cancelled and nothing closes the wizard by hand.
                // Cancelling there must therefore end the wizard too, or the click on Add would
                // not return.
                DftOnNextModal<TDomainSkillCombFrm>([](TDomainSkillCombFrm &skills) { skills.btnCancel->click(); });
                w.btnOK->click();
            });
            form.btnAdd->click();
            teamQueuesAfterCancel = team->Objects(otDomain).Count();
            auto add = [&](const QString &Name) {
                DftOnNextModal<TDomainAddFrm>([&, Name](TDomainAddFrm &w) {
                    fill(w, Name);
                    DftOnNextModal<TDomainSkillCombFrm>([](TDomainSkillCombFrm &skills) {
                        skills.RunConfirm = [](const QString &, TDomain *) { return 1; };
                        skills.btnOK->click();
                    });
                    w.btnOK->click();
                });
                form.btnAdd->click();
            };
            add("North out one");
            // Ties the saved incoming queue to the first unsaved "nor_out1", so that the
            // replacement has a partner link to clear.
            TypeInCell(form.RQGrid, form.ColumnOf(diCoDomain), RowOfKey(form.RQGrid, "nin_free"), "North out one");
            // The second wizard uses the same short name and replaces the unsaved queue. The pair
            // made above must be dissolved and not carried over to "North out two".
            add("North out two");
            TDomain *freeLine = Queue(form, "nin_free");
            partnerAfterReplace = freeLine->CollaboratingDomain() ? freeLine->CollaboratingDomain()->GuiName() : "";
            teamQueuesAfterReplace = team->Objects(otDomain).Count();
            rowsWithKey = int(Keys(form).count("nor_out1"));
            form.btnCancel->click();
        }));
        QCOMPARE(teamQueuesAfterCancel, teamQueuesBefore);
        QCOMPARE(partnerAfterReplace, QString());
        // One more than at the start, not two: the replacing queue is linked to the sub area and
        // the replaced one no longer is. The grid likewise has a single row with the key.
        QCOMPARE(teamQueuesAfterReplace, teamQueuesBefore + 1);
        QCOMPARE(rowsWithKey, 1);
    }

    // The export read back by Python: the Subareas value is the sub areas' names as comma text; the skills
    // constraint names its terms by display name, also where the stored text names them by key.
    void exportRows_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("csv") << QStringLiteral("csv");
        QTest::newRow("xlsx") << QStringLiteral("xlsx");
    }
    // Runs once for each file type. The export goes through the button, and the result is read by
    // a separate program, so the file is checked by something other than the code that wrote it.
    void exportRows()
    {
        QFETCH(QString, suffix);
        // Puts the skill into the stored rule by its key neng. The exported text must still say
        // English, so the key is translated on the way out.
        FBed.Servers->Host().Exec(
            "UPDATE dom_domain SET skill_comb = '{AND,{neng,3}}' WHERE domain_name = 'nin_sales'");
        QVERIFY(FBed.Start());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("queues.") + suffix);
        // Takes the place of the export dialog: it fills in the file and the file type and returns
        // true as if the user had accepted. The type is given as its position in TypeMap, looked
        // up so that the test does not depend on the order of the types.
        SetExportDialogHook([&](TExportDialogRequest &r) {
            r.ChosenFile = file;
            r.ChosenFilter = int(r.TypeMap.indexOf(suffix == QLatin1String("csv") ? ftCSV : ftXLSX));
            return true;
        });
        bool written = false;
        QVERIFY(InWindow([&](TDomainFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            form.btnExport->click();
            written = QFile::exists(file);
        }));
        // The hook refers to variables of this test, so it is removed before they go out of scope.
        SetExportDialogHook(nullptr);
        QVERIFY(written);
        // Both scripts bring the file into the same shape, a list of rows of text. For csv,
        // "utf-8-sig" drops a byte order mark if there is one; for xlsx, empty cells become empty
        // texts and numbers become strings, so prio 2 reads "2" in both.
        const QString script = suffix == QLatin1String("csv")
            ? QStringLiteral("import csv,sys\nrows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8-sig')))\n")
            : QStringLiteral("import openpyxl,sys\nws=openpyxl.load_workbook(sys.argv[1]).active\n"
                             "rows=[[('' if c is None else str(c)) for c in r] for r in ws.iter_rows(values_only=True)]\n");
        QProcess py;
        py.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  script + QStringLiteral("h=[r for r in rows if 'Short name' in r][0]\n"
                                          "for r in rows:\n"
                                          "  if len(r)>len(h)-1 and r[h.index('Short name')]=='nin_sales':\n"
                                          "    print('|'.join(r[h.index(c)] for c in "
                                          "('Subareas','Prio','Caller ID','Skills constraint')))\n"),
                  file});
        // The result is also false when the program could not be started. The script prints only
        // for nin_sales, so an export without that queue gives an empty output and fails below.
        QVERIFY(py.waitForFinished(30000));
        QCOMPARE(QString::fromUtf8(py.readAllStandardOutput()).trimmed(),
                 QStringLiteral(
                     "North team 1,North team 2|2|+358 9 123 4567 (North switchboard)|{AND,{English,3}}"));
    }

    // Import: every line becomes a new queue, each rejected line with its reason; pairing takes effect
    // only for a line that passed every step; then Apply with a refused add saves the others.
    void importRows_data() { exportRows_data(); }
    // Nine lines are imported, of which three pass (_imp1, _imp6 and _imp9) and six are rejected,
    // each for a different reason. The window is left with Cancel after Apply, so what the server
    // holds at the end comes from Apply alone.
    void importRows()
    {
        QFETCH(QString, suffix);
        // Two possible partners: nin_free is not announced and is named by two lines that are
        // rejected, nin_ann is announced with "flash" and is named by a line that passes.
        FBed.Servers->Host().Exec("INSERT INTO dom_domain (domain_name, orgarea_name, gui_description, media, "
                                  "direction, distribution, prio, announce_type, contact_source_type) VALUES "
                                  "('nin_free', 'nor', 'North free line', 'call', 'incoming', 'push', 4, 'none', "
                                  "'inbound'), ('nin_ann', 'nor', 'North announced line', 'call', 'incoming', "
                                  "'push', 5, 'flash', 'inbound')");
        QVERIFY(FBed.Start());
        // Service, name, sort, agent, announce, prio, weight, subareas, key, skills, max, partner, shown,
        // description, task, caller id: one line per case.
        const QList<QStringList> lines{
            {"Incoming calls", "Imported one", "prio", "none", "", "3", "12", "North team 1,Nowhere", "_imp1",
             "{AND,{English,2}}", "", "", "x", "Info", "Order", "Extension"},
            {"Incoming calls", "Imported dup", "", "", "", "", "", "", "nor_imp1", "", "", "", "", "", "",
             ""},
            {"", "No service", "", "", "", "", "", "", "_imp3", "", "", "", "", "", "", ""},
            {"Incoming calls", "Bad prio", "", "", "", "12", "", "", "_imp4", "", "", "", "", "", "", ""},
            {"Incoming calls", "In for in", "", "", "", "", "", "", "_imp5", "", "", "North free line", "",
             "", "", ""},
            {"Outgoing calls", "Out for announced", "", "", "", "", "", "", "_imp6", "", "5",
             "North announced line", "", "", "", ""},
            {"Outgoing calls", "Out then bad task", "", "", "", "", "", "", "_imp7", "", "",
             "North free line", "x", "", "No such task", ""},
            {"Incoming calls", "Bad skills", "", "", "", "", "", "", "_imp8", "{AND,{nobody,1}}", "", "", "",
             "", "", ""},
            {"Incoming calls", "Caller by comment", "", "", "", "", "", "", "_imp9", "", "", "", "", "", "",
             "Main (North switchboard)"},
        };
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("queues.") + suffix);
        QStringList pyRows;
        // Each value is put between single quotes to make a Python list, an empty value giving an
        // empty literal. The values are not escaped, so a new case must not contain a single quote
        // or a backslash.
        for (const QStringList &l : lines)
            pyRows << QStringLiteral("[") + QStringList(l).replaceInStrings(QRegularExpression("^(.*)$"), "'\\1'").join(',') + "]";
        const QString rows = QStringLiteral("rows=[") + pyRows.join(',') + "]\n";
        const QString script = suffix == QLatin1String("csv")
            ? rows + QStringLiteral("import csv,sys\nw=csv.writer(open(sys.argv[1],'w',newline=''))\n"
                                    "w.writerow(['head'])\nfor r in rows: w.writerow(r)\n")
            : rows + QStringLiteral("import openpyxl,sys\nb=openpyxl.Workbook();s=b.active\ns.append(['head'])\n"
                                    "for r in rows: s.append([v if v!='' else None for v in r])\nb.save(sys.argv[1])\n");
        // The exit code must be 0, so a script that fails is noticed here and not later as a
        // puzzling import result.
        QCOMPARE(QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, file}), 0);
        QStringList errors, fields, state;
        int result = -1;
        // Set up before the window opens, but it takes effect only when Apply sends its first
        // DomainAdd. By the results below that is the add of nor_imp1, while nor_imp6 goes
        // through.
        FBed.Servers->Host().InjectFault(QStringLiteral("DomainAdd"), TSpFault{1, false, QStringLiteral("refused"), 1, 1});
        QStringList afterApply;
        QVERIFY(InWindow([&](TDomainFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            TImportMapperForm mapper(&form);
            // The callbacks the grid keeps for an import are called directly, so the test runs the
            // window's real import code without going through a command on the grid. The field
            // list is read after this call, because the call prepares the mapper.
            form.RQGrid->OnImportInit()(form.RQGrid, &mapper);
            fields = mapper.Fields();
            mapper.SetSourceFile(file);
            // Skips the heading line. The separator has to be chosen for csv only, and the preview
            // is updated after these settings and before the import runs.
            mapper.sedSkip->SetValue(1);
            if (suffix == QLatin1String("csv"))
                mapper.tbnComma->click();
            mapper.UpdatePreview();
            result = mapper.RunImportNow(form.RQGrid->OnImportRow);
            errors = mapper.LastOutcome().Errors;
            // The first line becomes prio 3, weight 12, task 5, display number -1 for "Extension",
            // the English rule and one sub area. The line named two sub areas, "North team 1" and
            // "Nowhere"; the unknown one is dropped without rejecting the line.
            TDomain *one = Queue(form, "nor_imp1");
            state << (one ? one->GuiName() + "/" + QString::number(one->GetPrio()) + "/" +
                                QString::number(one->GetWeightFactor()) + "/" + one->ErrandId() + "/" +
                                QString::number(one->GetDisplayNumber()) + "/" + one->GetSkillCombText() + "/" +
                                QString::number(one->SubAreas().ObjectCount())
                          : "none");
            TDomain *six = Queue(form, "nor_imp6");
            // The line gave no announce type, yet the outgoing queue ends up with "flash", taken
            // over from the announced queue it was paired with.
            state << (six ? six->AnnounceTypeText() + "/" + six->CollaboratingDomain()->DBName() : "none");
            TDomain *freeLine = Queue(form, "nin_free");
            // One rejected line named nin_free for an incoming queue, another named it correctly
            // but failed on its task type, a later step. The queue being both free and unchanged
            // shows that the second line was not paired before it had passed.
            state << (freeLine->CollaboratingDomain() ? "paired" : "free") + QString(freeLine->IsSaved() ? "/saved" : "/changed");
            TDomain *nine = Queue(form, "nor_imp9");
            // The caller id is recognised by the comment in brackets: "Main (North switchboard)"
            // finds the area's number although the text before the brackets differs from it.
            state << (nine ? QString::number(nine->GetDisplayNumber()) : "none");
            // One add will be refused, and Apply reports that in a message box, which needs an
            // answer.
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            form.btnApply->click();
            afterApply = MessageBoxHook::ShownTexts();
            TDomain *firstNew = Queue(form, "nor_imp1");
            // The refused queue must stay in the window as a new one, so that it is not lost and
            // can be sent again.
            state << (firstNew && firstNew->IsNew() ? "kept new" : "saved");
            form.btnCancel->click();
        }));
        QCOMPARE(fields.size(), 16);
        QVERIFY(!fields.contains("Agent count"));
        QCOMPARE(result, 1);
        // Each rejected line by its line in the file (the head line is the first).
        QCOMPARE(errors, (QStringList{
                             "#3: \"nor_imp1\" already exists for Short name",
                             "#4: Missing value for Service", "#5: Invalid value for Prio: \"12\"",
                             "#6: Invalid value for Collaborating queue or waiting list: \"North free line\"",
                             "#8: Invalid value for Task type for place in queue: \"No such task\"",
                             "#9: Invalid value for Skills constraint: \"{AND,{nobody,1}}\""}));
        // One entry for each of the objects read above, in that order: the first import, the
        // announced pair, nin_free, the caller id and the state of the refused queue after Apply.
        QCOMPARE(state, (QStringList{"Imported one/3/12/5/-1/{AND,{English,2}}/1", "flash/nin_ann",
                                     "free/saved", "1", "kept new"}));
        // The mapper's report of the rejected lines, then the refused add.
        QVERIFY2(afterApply.value(0).startsWith("6 lines failed to import."), qPrintable(afterApply.join('|')));
        QVERIFY2(afterApply.value(1).startsWith("The change could not be saved because: Failed to create"),
                 qPrintable(afterApply.join('|')));
        QCOMPARE(Server("announce_type", "nor_imp6"), QStringLiteral("flash"));
        QCOMPARE(Server("collaborating_domain_name", "nor_imp6"), QStringLiteral("nin_ann"));
        // Server gives an empty text because no such row exists. Together with the two checks
        // above it shows that the refused add did not hold up the other queues.
        QVERIFY(Server("domain_name", "nor_imp1").isEmpty());
    }

    // With the reject option off an out-of-range prio is stored as given.
    void importWithoutRejectKeepsTheValue()
    {
        QVERIFY(FBed.Start());
        QString prio;
        QString err;
        QVERIFY(InWindow([&](TDomainFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            TImportMapperForm mapper(&form);
            form.ImportInit(&mapper);
            // Sixteen empty texts, one for each import field in the order listed in importRows.
            // Only the service (0), the display name (1), the prio (5) and the short name (8) are
            // filled.
            QStringList values(16);
            values[0] = "Incoming calls";
            values[1] = "Loose prio";
            values[5] = "12";
            values[8] = "_loose";
            // With this flag on, a prio of 12 rejects the line, as importRows shows. With it off,
            // the line passes, err stays empty and the queue holds 12.
            bool reject = false;
            form.ImportRow(values, err, reject);
            TDomain *d = Queue(form, "nor_loose");
            prio = d ? QString::number(d->Prio()) : "none";
        }));
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QCOMPARE(prio, QStringLiteral("12"));
    }

    // A bundle with one refused change: the grid's message, that row selected, the others saved.
    void aRefusedChangeSelectsItsRow()
    {
        QVERIFY(FBed.Start());
        // Only one of the three changes sent by Apply is refused. The test does not presume which,
        // since that depends on the order of the rows.
        FBed.Servers->Host().InjectFault(QStringLiteral("DomainChange"), TSpFault{1, false, QStringLiteral("refused"), 1, 1});
        QStringList shown;
        QString selected, selectedName;
        bool applyAfter = false;
        QVERIFY(InWindow([&](TDomainFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            TypeInCell(form.RQGrid, form.ColumnOf(diGuiName), RowOfKey(form.RQGrid, "nchat"), "North chat two");
            TypeInCell(form.RQGrid, form.ColumnOf(diGuiName), RowOfKey(form.RQGrid, "nmail"), "North mail two");
            TypeInCell(form.RQGrid, form.ColumnOf(diGuiName), RowOfKey(form.RQGrid, "nin_pull"), "North pull two");
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            form.btnApply->click();
            // The message, the selected queue and the button are read before Cancel closes the
            // window, because the form is not available after InWindow.
            shown = MessageBoxHook::ShownTexts();
            selected = form.CurrentDomain() ? form.CurrentDomain()->DBName() : QString();
            selectedName = form.CurrentDomain() ? form.CurrentDomain()->GuiName() : QString();
            // The refused change is still unsaved, so there must be something left to apply.
            applyAfter = form.btnApply->isEnabled();
            form.btnCancel->click();
        }));
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.at(0).startsWith("The change could not be saved because: Failed to update"), qPrintable(shown.at(0)));
        const QStringList names = FBed.Column("SELECT gui_description FROM dom_domain WHERE domain_name IN "
                                              "('nchat', 'nmail', 'nin_pull') ORDER BY domain_name");
        // Rows in grid order: the second change was refused.
        QCOMPARE(names.filter(QRegularExpression(" two$")).size(), 2);
        // The row selected is the refused one: unchanged on the server, named in the message.
        QVERIFY(!Server("gui_description", selected).endsWith(" two"));
        // Ties the message to the selection: the queue named in the text is the one the grid moved
        // to, and the check above it shows that its new name did not reach the server.
        QVERIFY(shown.at(0).contains("\"" + selectedName + "\""));
        QVERIFY(applyAfter);
    }

    // Nine sub areas: six names and the number not listed.
    void aHintOfManySubAreas()
    {
        // Each round adds a sub area and links the chat queue to it, so nchat belongs to exactly
        // these nine.
        for (int i = 1; i <= 9; ++i)
        {
            FBed.Servers->Host().Exec(QStringLiteral("INSERT INTO subarea (subarea_name, orgarea_name, gui_description) "
                                                     "VALUES ('nsub%1', 'nor', 'Sub %1')")
                                          .arg(i));
            FBed.Servers->Host().Exec(QStringLiteral("INSERT INTO subarea_object (subarea_name, object_class_name, "
                                                     "object_name) VALUES ('nsub%1', 'domain', 'nchat')")
                                          .arg(i));
        }
        QVERIFY(FBed.Start());
        QString hint, count;
        QVERIFY(InWindow([&](TDomainFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            const int row = RowOfKey(form.RQGrid, "nchat");
            hint = form.CellHint(form.ColumnOf(diSubs), row);
            count = form.RQGrid->Cells(form.ColumnOf(diSubs), row);
        }));
        QCOMPARE(count, QStringLiteral("9"));
        // Seven lines are six names and one closing line: of nine sub areas, 9 - 6 = 3 are left
        // for "...plus 3 more.". The cell itself still shows the full count of 9.
        QCOMPARE(hint.split('\n').size(), 7);
        QCOMPARE(hint.split('\n').last(), QStringLiteral("...plus 3 more."));
    }

    // Another area with unsaved changes asks: No drops them, Cancel keeps the area; Cancel closes the
    // window without asking.
    void changingTheAreaAsks()
    {
        QVERIFY(FBed.Start());
        QStringList areas, questions;
        QVERIFY(InWindow([&](TDomainFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            TypeInCell(form.RQGrid, form.ColumnOf(diGuiName), RowOfKey(form.RQGrid, "nchat"), "Changed chat");
            // The first attempt is cancelled, so the area read next must still be "nor" and the
            // changed name must still be waiting.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            areas << form.OrgArea()->DBName();
            // The same change of area again, now answered No: the edit is dropped and the area
            // becomes "sou". Going back to North after that asks nothing, because South was not
            // edited, and so two questions are recorded.
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            areas << form.OrgArea()->DBName();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            TypeInCell(form.RQGrid, form.ColumnOf(diGuiName), RowOfKey(form.RQGrid, "nchat"), "Changed again");
            questions = MessageBoxHook::ShownTexts();
            // No answer is queued for this click, although nchat has been changed again; the
            // window is expected to be closed right after it.
            form.btnCancel->click();
            areas << (form.isVisible() ? "open" : "closed");
        }));
        QCOMPARE(areas, (QStringList{"nor", "sou", "closed"}));
        QCOMPARE(questions, (QStringList{"Do you want to save changes?", "Do you want to save changes?"}));
        // Neither the edit dropped with No nor the one dropped with Cancel may have reached the
        // server.
        QCOMPARE(Server("gui_description", "nchat"), QStringLiteral("North chat"));
    }

    // A new queue's short name gets the area's prefix in its editor; without it it is refused.
    void theShortNamePrefix()
    {
        QVERIFY(FBed.Start());
        QStringList seen;
        QVERIFY(InWindow([&](TDomainFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            // An import of one line is used as a short way to get a new, unsaved queue without
            // going through the wizard. The short name "_fresh" gets the area's prefix and becomes
            // nor_fresh.
            TImportMapperForm mapper(&form);
            form.ImportInit(&mapper);
            QStringList values(16);
            values[0] = "Incoming calls";
            values[1] = "Fresh line";
            values[8] = "_fresh";
            QString err;
            bool reject = true;
            form.ImportRow(values, err, reject);
            const int row = RowOfKey(form.RQGrid, "nor_fresh");
            const int col = form.ColumnOf(diDBName);
            form.RQGrid->GoToCell(col, row);
            // The editor is opened by hand, so that its text can be read before it is replaced by
            // one without the prefix.
            form.RQGrid->Edit(col, row);
            seen << form.edtDBName->text();
            form.edtDBName->setText("abc_fresh");
            // The refusal comes when the editor commits, so the answer is queued before that. The
            // cell must then show nor_fresh again and not the refused text.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            form.RQGrid->CommitEditor();
            seen << MessageBoxHook::ShownTexts().value(0) << form.RQGrid->Cells(col, row);
            form.btnCancel->click();
        }));
        QCOMPARE(seen, (QStringList{"nor_fresh", "The short name must start with \"nor\".", "nor_fresh"}));
    }

    // "[Create new]" makes the partner in the wizard: the incoming queue's sub areas and skills constraint,
    // the outgoing service fixed; the new pair is saved together.
    void aPartnerMadeByTheWizard()
    {
        QVERIFY(FBed.Start());
        QStringList seen;
        QVERIFY(InWindow([&](TDomainFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            const int row = RowOfKey(form.RQGrid, "nin_pull");
            // The incoming queue is given a sub area first, so that there is one for the wizard to
            // take over; "North team 2" is then expected among its selected sub areas.
            Queue(form, "nin_pull")->AddSubArea(static_cast<TSubArea *>(form.OrgArea()->FindSubArea("north_team2")));
            // The wizard opens as soon as "[Create new]" is accepted in the cell, so its handler
            // is set before the text is typed. The chosen entry also stands in the wizard as the
            // first display name.
            DftOnNextModal<TDomainAddFrm>([&](TDomainAddFrm &w) {
                seen << w.edtGuiName->text() << (w.rgService->isEnabled() ? "service open" : "service fixed")
                     << (w.ChosenService() ? w.ChosenService()->GuiName() : "none");
                for (TRQObject *sub : w.slfSubArea->SelectedObjects())
                    seen << sub->GuiName();
                w.edtDBName->setText("_pullout");
                w.edtGuiName->setText("North pull callbacks");
                DftOnNextModal<TDomainSkillCombFrm>([&](TDomainSkillCombFrm &skills) {
                    skills.RunConfirm = [](const QString &, TDomain *) { return 1; };
                    skills.btnOK->click();
                });
                w.btnOK->click();
            });
            TypeInCell(form.RQGrid, form.ColumnOf(diCoDomain), row, "[Create new]");
            // Once the wizard is finished, the cell must show the name of the new queue and no
            // longer the entry "[Create new]".
            seen << form.RQGrid->Cells(form.ColumnOf(diCoDomain), row);
            form.btnOK->click();
        }));
        QCOMPARE(seen, (QStringList{"[Create new]", "service fixed", "Callback waiting list", "North team 2",
                                    "North pull callbacks"}));
        // The new queue points to nin_pull and has its distribution, pull. Both come from the
        // incoming queue, as the service could not be changed in the wizard.
        QCOMPARE(Server("collaborating_domain_name || '/' || distribution", "nor_pullout"), QStringLiteral("nin_pull/pull"));
    }

    // Limited to two sub areas, the administrator cannot take the last one from a queue, in the wizard
    // or in the sub-area dialog; the dialog saves its change at once.
    void theLastSubAreaStaysWithoutTheWholeArea()
    {
        // Takes back the grant for the whole area that init has given and grants the teams
        // instead. This has to be done before Start, so that the window opens with the limited
        // rights.
        FBed.Servers->Host().Exec("DELETE FROM appsrv_user_area WHERE orgarea_name = 'nor'");
        FBed.GrantNorthTeams();
        QVERIFY(FBed.Start());
        QStringList seen;
        QVERIFY(InWindow([&](TDomainFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            // The sub-area dialog on the mail queue (in team 1 only): team 1 cannot go; team 2 joins.
            form.RQGrid->GoToCell(1, RowOfKey(form.RQGrid, "nmail"));
            DftOnNextModal<TDomainSubAreaFrm>([&](TDomainSubAreaFrm &d) {
                seen << d.windowTitle();
                d.slfSubs->lbSelected->setCurrentRow(0);
                // Asked twice: while team 1 is the only one selected it must stay, and once team 2
                // has been selected as well it may leave. The rule looks at what would remain, not
                // at the particular team.
                seen << (d.slfSubs->CanUnselect() ? "may leave" : "stays");
                d.slfSubs->lbAvailable->setCurrentRow(0);
                d.slfSubs->SelectClick();
                d.slfSubs->lbSelected->setCurrentRow(0);
                seen << (d.slfSubs->CanUnselect() ? "may leave" : "stays");
                d.btnOK->click();
            });
            form.btnSubArea->click();
            // Read after the dialog alone has been closed. Neither OK nor Apply of the window is
            // used in this test, so the two links found on the server at the end were saved by the
            // dialog.
            seen << form.RQGrid->Cells(form.ColumnOf(diSubs), RowOfKey(form.RQGrid, "nmail"));
            // The wizard: the editor's sub area selected and kept.
            DftOnNextModal<TDomainAddFrm>([&](TDomainAddFrm &w) {
                w.slfSubArea->lbSelected->setCurrentRow(0);
                seen << QString::number(w.slfSubArea->SelectedObjects().Count())
                     << (w.slfSubArea->CanUnselect() ? "may leave" : "stays");
                // Cancelling the wizard asks for confirmation here, so a Yes is queued for it.
                MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
                w.btnCancel->click();
            });
            form.AreaFilter->cbSubArea->setCurrentIndex(form.AreaFilter->cbSubArea->findText("North team 1"));
            form.AreaFilter->ChooseSubIndex(form.AreaFilter->cbSubArea->currentIndex());
            form.btnAdd->click();
        }));
        QCOMPARE(seen, (QStringList{"Belongs to subarea", "stays", "may leave", "2", "1", "stays"}));
        QCOMPARE(FBed.Column("SELECT subarea_name FROM subarea_object WHERE object_class_name = 'domain' AND "
                             "object_name = 'nmail' ORDER BY 1"),
                 (QStringList{"north_team1", "north_team2"}));
    }

    // The skills dialog: Back in the confirmation returns to it, OK there lists the agents the combination
    // reaches and changes the queue's constraint; the agents list counts the agents into the row.
    void skillsConfirmationAndAgents()
    {
        QVERIFY(FBed.Start());
        QStringList seen;
        QVERIFY(InWindow([&](TDomainFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            const int row = RowOfKey(form.RQGrid, "nin_sales");
            form.RQGrid->GoToCell(1, row);
            DftOnNextModal<TDomainSkillCombFrm>([&](TDomainSkillCombFrm &skills) {
                // The dialog starts with the one skill of the stored rule. Opened from the window
                // it has no step to return to, so its Back button is hidden, unlike in the wizard.
                seen << skills.windowTitle() << QString::number(skills.slfSkills->SelectedList()->Count())
                     << (skills.btnBack->isVisibleTo(&skills) ? "back shown" : "no back");
                // Back in the confirmation: the dialog stays.
                DftOnNextModal<TDomainConfirmFrm>([&](TDomainConfirmFrm &c) {
                    seen << c.windowTitle() << QString::number(c.lbAgents->count());
                    // Goes back without accepting. The skills dialog must still be open
                    // afterwards, and the rule can then be changed and confirmed a second time.
                    c.btnBack->click();
                });
                skills.btnOK->click();
                seen << (skills.isVisible() ? "skills open" : "skills closed");
                // Changes only how the terms are combined. With a single skill the rule reaches
                // the same agents, but the text has to change from AND to OR in the confirmation
                // and in the cell.
                skills.rbOr->setChecked(true);
                DftOnNextModal<TDomainConfirmFrm>([&](TDomainConfirmFrm &c) {
                    seen << c.memAdvice->toPlainText();
                    c.btnOK->click();
                });
                skills.btnOK->click();
            });
            form.btnSkillComb->click();
            seen << form.RQGrid->Cells(form.ColumnOf(diSkill), row);
            // Back to the stored combination for the agents.
            Queue(form, "nin_sales")->SkillComb().SetLogic(TGroupSkillList::LogicAnd);
            DftOnNextModal<TDomainAgentsForm>([&](TDomainAgentsForm &a) {
                // The caption row is taken off the row count, so the number must agree with the "2
                // agents" in the title and with the count that the cell shows after the list is
                // closed.
                seen << a.windowTitle() << QString::number(a.rqgAgents->RowCount() - 1) << a.rqgAgents->Cells(0, 1);
                a.btnOK->click();
            });
            form.btnAgents->click();
            seen << form.RQGrid->Cells(form.ColumnOf(diAgentCount), row);
            form.btnCancel->click();
        }));
        QCOMPARE(
            seen,
            (QStringList{"Skills constraint", "1", "no back", "Confirm skills constraint", "2", "skills open",
                         "With the entered skills constraint: {OR,{English,3}}, the queue/waiting list will "
                         "be served by the following agents:",
                         "{OR,{English,3}}", "2 agents serving North sales line", "2", "admin", "2"}));
    }

    // The agents list opens again in the order the user sorted it last.
    void theAgentsListKeepsTheSortClicked()
    {
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        QStringList first, again;
        bool closedByEscape = false;
        QVERIFY(InWindow([&](TDomainFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            form.RQGrid->GoToCell(1, RowOfKey(form.RQGrid, "nin_sales"));
            DftOnNextModal<TDomainAgentsForm>([&](TDomainAgentsForm &a) {
                // The second argument chooses the direction, false giving the descending order.
                // The rows are read after the sort, so first holds the order that the next opening
                // has to repeat.
                a.rqgAgents->Sort(0, false); // Username, backwards, as a click on its caption twice
                for (int r = 1; r < a.rqgAgents->RowCount(); ++r)
                    first << a.rqgAgents->Cells(0, r);
                a.btnOK->click();
            });
            form.btnAgents->click();
            // A second list is opened and read without sorting it, so its order can only come from
            // what was kept of the first one.
            DftOnNextModal<TDomainAgentsForm>([&](TDomainAgentsForm &a) {
                for (int r = 1; r < a.rqgAgents->RowCount(); ++r)
                    again << a.rqgAgents->Cells(0, r);
                // Escape on its grid closes the list as its OK does.
                a.rqgAgents->Grid()->setFocus();
                QTest::keyClick(a.rqgAgents->Grid(), Qt::Key_Escape);
                closedByEscape = !a.isVisible();
                // Closes the list by its button if Escape did not, so that a failure ends in the
                // check below and not in a click that does not return.
                if (!closedByEscape)
                    a.btnOK->click();
            });
            form.btnAgents->click();
            form.btnCancel->click();
        }));
        QVERIFY(closedByEscape);
        // With fewer than two rows both orders would be equal and the comparison would prove
        // nothing.
        QVERIFY(first.size() >= 2);
        QStringList backwards = first;
        // Sorts a copy on its own, descending and without regard to case, to check that the grid's
        // order really was the reverse one before it is compared with the second opening.
        std::sort(backwards.begin(), backwards.end(),
                  [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) > 0; });
        QCOMPARE(first, backwards);
        QCOMPARE(again, first);
    }

    // The new queue's sub area lists show every sub area's name whole at the wizard's starting size,
    // whichever list holds it.
    void theWizardsSubAreaListsShowWholeNames()
    {
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        QStringList cut;
        int listed = 0;
        QVERIFY(InWindow([&](TDomainFrm &form) {
            ChooseArea(form.AreaFilter, "North");
            DftOnNextModal<TDomainAddFrm>([&](TDomainAddFrm &w) {
                // The lists have their final width only when the wizard is on the screen and its
                // layout events have been handled, so both are waited for before measuring.
                QVERIFY(QTest::qWaitForWindowExposed(&w));
                QCoreApplication::processEvents();
                for (QListWidget *box : {w.slfSubArea->lbAvailable, w.slfSubArea->lbSelected})
                    for (int i = 0; i < box->count(); ++i) {
                        ++listed;
                        // Compares the width of the text in the list's own font with the viewport,
                        // which leaves out the frame and a visible scroll bar. A name that does
                        // not fit is noted with both widths, so a failure says how much is
                        // missing.
                        const int needed = box->fontMetrics().horizontalAdvance(box->item(i)->text());
                        if (needed > box->viewport()->width())
                            cut << QStringLiteral("\"%1\" needs %2, has %3")
                                       .arg(box->item(i)->text())
                                       .arg(needed)
                                       .arg(box->viewport()->width());
                    }
                w.btnCancel->click();
            });
            form.btnAdd->click();
            form.btnCancel->click();
        }));
        // Makes sure that names were measured at all, since two empty lists would also give no cut
        // names.
        QVERIFY(listed >= 3);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }

    // Takes the pictures in one run of the window: the grid, the wizard, the skills step, its
    // confirmation, the sub areas and the agents. It is skipped unless a folder is given, so an
    // ordinary run writes no images.
    void screenshots()
    {
        const QString dir = ScreenshotFolder();
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        // Waits until the window is on the screen and its events are handled, because a picture
        // taken earlier could show an unfinished layout. A failed check returns from this helper
        // only; the test is still marked as failed.
        auto shoot = [&](QWidget &W, const char *Name) {
            QVERIFY(QTest::qWaitForWindowExposed(&W));
            QCoreApplication::processEvents();
            QVERIFY(W.grab().toImage().save(QDir(dir).filePath(QString::fromLatin1(Name)), "PNG"));
        };
        // Unlike the other tests, this one calls neither LoadDemoData nor Start, and leaves the
        // run to the bed's Screenshots. A problem comes back as a text, empty on success, which
        // the last line checks.
        const QString error = FBed.Screenshots(QSize(1240, 420), [&](TDomainFrm &form) {
            ChooseArea(form.AreaFilter, "North");
            form.RQGrid->SelectRow(RowOfKey(form.RQGrid, "nin_sales"));
            form.DrawLinks();
            shoot(form, "queues.png");
            DftOnNextModal<TDomainAddFrm>([&](TDomainAddFrm &w) {
                w.edtDBName->setText("_vip");
                w.edtGuiName->setText("North VIP line");
                shoot(w, "queue-add.png");
                // Leaving the wizard after something has been typed asks first, so the Yes is
                // queued before the click on Cancel.
                MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
                w.btnCancel->click();
            });
            form.btnAdd->click();
            form.RQGrid->SelectRow(RowOfKey(form.RQGrid, "nin_support"));
            DftOnNextModal<TDomainSkillCombFrm>([&](TDomainSkillCombFrm &skills) {
                shoot(skills, "queue-skills.png");
                DftOnNextModal<TDomainConfirmFrm>([&](TDomainConfirmFrm &c) {
                    shoot(c, "queue-skills-confirm.png");
                    // The confirmation is cancelled and the skills dialog is then cancelled as
                    // well, so the rule stays as it was for the pictures that follow.
                    c.btnCancel->click();
                });
                skills.btnOK->click();
                skills.btnCancel->click();
            });
            form.btnSkillComb->click();
            DftOnNextModal<TDomainSubAreaFrm>([&](TDomainSubAreaFrm &d) {
                shoot(d, "queue-subareas.png");
                d.btnCancel->click();
            });
            form.btnSubArea->click();
            form.RQGrid->SelectRow(RowOfKey(form.RQGrid, "nin_sales"));
            DftOnNextModal<TDomainAgentsForm>([&](TDomainAgentsForm &a) {
                shoot(a, "queue-agents.png");
                a.btnOK->click();
            });
            form.btnAgents->click();
            form.btnCancel->click();
        });
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
};

// Supplies the main function, which creates the QApplication and runs the private slots. The class
// with Q_OBJECT is defined in a source file and not in a header, so its moc file is included at
// the end, where the class is already known.
QTEST_MAIN(TDomainFrmAdminTest)
#include "domainfrm_admin_qtest.moc"
