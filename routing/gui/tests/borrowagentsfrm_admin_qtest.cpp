// The window "Temporary workforce from dialer campaigns" inside Admin against the three test servers:
// the area settings and default thresholds, queues added, changed and taken out, the validation with
// its Retry/Ignore question, a restricted area and the question before another area.
#include "routing/gui/borrowagentsfrm.h"

#include "base/gui/controlhelpers.h"
#include "model/domain.h"
#include "shell/kit/spinedit.h"
#include "routing/gui/domainicongrid.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/comboitem.h"
#include "slevtreat_helper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QAbstractItemView>
#include <QTest>

// Checks borrowing thresholds from the controls down to the database: init() seeds North's queues
// and settings, a case edits them in the open form, and Thresholds() and Param() read the result
// back afterwards. Area settings are stored in param by area and name, a queue's own pair in two
// columns of dom_domain. In the borrow column the cases use -1 for a queue not taking part, 0 for
// one on its service's defaults and a positive number for a threshold of its own. Areas are
// granted before the program starts, and message box answers are queued before the step that asks.
class TBorrowAgentsFrmTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TBorrowAgentsFrm> FBed{QStringLiteral("actBorrowAgents")};

    bool InWindow(const std::function<void(TBorrowAgentsFrm &)> &Inside) { return FBed.InWindow(Inside); }
    // Calls the grid's tip handler directly with the grid as sender. The string starts empty, so a
    // cell without a tip gives an empty result.
    static QString Hint(TRQGridFrame *Grid, int Col, int Row)
    {
        QString tip;
        Grid->OnInfoTip(Grid, Col, Row, tip);
        return tip;
    }
    QString Thresholds(const QString &Queue)
    {
        // Both columns come back as one "borrow/return" text, for example "150/50" or "-1/0". An
        // unknown queue gives an empty string through value(0), which fails the comparison instead
        // of reading past the end.
        return FBed.Column(QStringLiteral("SELECT dialer_borrow_threshold || '/' || dialer_return_threshold FROM "
                                          "dom_domain WHERE domain_name = '%1'")
                               .arg(Queue))
            .value(0);
    }
    QString Param(const QString &Area, const QString &Name)
    {
        // A setting that is not stored gives an empty string, which the cases can tell from a
        // stored "0".
        return FBed.Column(QStringLiteral("SELECT param_value FROM param WHERE orgarea_name = '%1' AND param_name = '%2'")
                               .arg(Area, Name))
            .value(0);
    }
    static QString Texts() { return MessageBoxHook::ShownTexts().join(" / "); }

    // North shown, the queue drop-down opened on the blank row.
    static bool EditNorthsBlankQueue(TBorrowAgentsFrm &Form)
    {
        Form.show();
        ChooseArea(Form.AreaFilter, "North");
        TRQGridFrame *grid = Form.rqgDomains;
        // The last row is the blank one from which a queue is added; column 1 holds the queue.
        const int blank = grid->RowCount() - 1;
        grid->GoToCell(1, blank);
        grid->Edit(1, blank);
        // The outcome is returned rather than verified here, because a failing QVERIFY would leave
        // only this helper and let the case run on.
        return grid->CurrentEditor() == Form.cbDomain;
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        // Available only after Begin(). No area is granted in init(): each case chooses between
        // whole areas and a restricted one, and does so before it starts the program.
        TSpHost &host = FBed.Servers->Host();
        host.Exec("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
                  "object_class_gui_description) VALUES ('admin', 'own', 'Own', 'campaign', 'Campaigns'), ('admin', "
                  "'modify', 'Modify', 'domain', 'Queues')");
        // Gives the queue a pair of its own. The invalid cases rely on 150, which they enter as
        // the return threshold too.
        host.Exec("UPDATE dom_domain SET dialer_borrow_threshold = 150, dialer_return_threshold = 50 WHERE "
                  "domain_name = 'nin_sales'");
        // Borrow 0 makes the mail queue take part on the defaults, so it has a row whose threshold
        // cells are empty.
        host.Exec("UPDATE dom_domain SET dialer_borrow_threshold = 0 WHERE domain_name = 'nmail'");
        // Campaign thresholds the window must leave alone.
        host.Exec("INSERT INTO param (orgarea_name, param_name, param_value) VALUES ('nor', "
                  "'dialerBorrowThresholdcampaign', '77'), ('nor', 'dialerReturnThresholdcampaign', '7')");
    }
    void cleanup()
    {
        FBed.Servers->Host().ClearMalformedCalls();
        FBed.End();
    }

    void loadsChangesAndSavesAnArea()
    {
        GrantWholeAreas(FBed.Servers->Host());
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TBorrowAgentsFrm &form) {
            QCOMPARE(form.windowTitle(), QStringLiteral("Temporary workforce from dialer campaigns"));
            ChooseArea(form.AreaFilter, "North");
            QVERIFY(!form.chEnable->isChecked());
            QVERIFY(form.chInclPaused->isChecked());
            QCOMPARE(form.sedCoolOff->Value(), 120);
            // There is no edit for this index and the result is null, so it must not be used
            // without a check. The second argument selects borrow (false) or return (true).
            QVERIFY(!form.DefaultEdit(2, false));
            // The upper limit depends on the service, so a value accepted for one may be out of
            // range for another.
            QCOMPARE(form.DefaultEdit(3, false)->MaxValue(), 525600);
            QCOMPARE(form.DefaultEdit(0, false)->MaxValue(), 86400);
            // Queues taking part have rows, the others (callbacks counted, e-mail out not) are offered.
            QCOMPARE(ComboItems(form.cbDomain), (QStringList{"North chat", "North dialer", "North pull line", "North sales callbacks"}));
            const int sales = GridRowOfName(form.rqgDomains, "North sales line");
            QCOMPARE(form.rqgDomains->Cells(2, sales), QStringLiteral("150"));
            QCOMPARE(form.rqgDomains->Cells(3, sales), QStringLiteral("50"));
            const int mail = GridRowOfName(form.rqgDomains, "North mail");
            // A stored 0 is not shown as a number: the cell stays empty, and the tip names the
            // default that applies.
            QCOMPARE(form.rqgDomains->Cells(2, mail), QString());
            QCOMPARE(Hint(form.rqgDomains, 3, mail), QStringLiteral("Using default threshold: 0 %"));

            // A queue added from the list starts with the defaults of its service.
            form.DefaultEdit(4, false)->SetValue(300);
            // The default was raised to 300 just before and is not saved yet, so the tip checked
            // below must come from the edit and not from the stored setting.
            TypeInCell(form.rqgDomains, 1, form.rqgDomains->RowCount() - 1, "North chat");
            const int chat = GridRowOfName(form.rqgDomains, "North chat");
            QVERIFY(chat > 0);
            QCOMPARE(form.rqgDomains->Cells(2, chat), QString());
            QCOMPARE(Hint(form.rqgDomains, 2, chat), QStringLiteral("Using default threshold: 300 %"));
            // Borrow 0: the queue's own cells empty and Return locked.
            TypeInCell(form.rqgDomains, 2, GridRowOfName(form.rqgDomains, "North sales line"), "0");
            // The row is looked up by name again after each change, so the case does not depend on
            // rows keeping their places.
            QCOMPARE(form.rqgDomains->Cells(3, GridRowOfName(form.rqgDomains, "North sales line")), QString());
            // A queue on the defaults is valid, and so are its empty cells.
            for (const char *name : {"North chat", "North sales line"})
                for (int col = 2; col <= 3; ++col) {
                    // The handler reports through this reference. Starting from vsNormal, a
                    // handler that raises no objection leaves the cell valid.
                    TValueState state = vsNormal;
                    form.rqgDomains->OnValueCheck(form.rqgDomains, col, GridRowOfName(form.rqgDomains, name), state);
                    QVERIFY2(state == vsNormal, name);
                }
            QVERIFY(form.btnOK->isEnabled());
            QVERIFY(!form.rqgDomains->IsCellEditable(3, GridRowOfName(form.rqgDomains, "North sales line")));
            // Taken out of the function: written with -1.
            form.rqgDomains->GoToCell(1, GridRowOfName(form.rqgDomains, "North mail"));
            // StdDel() asks within its own call, so the answer is queued first; the row it takes
            // is the one GoToCell() chose.
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            form.rqgDomains->StdDel();
            // The queue stays in the list, marked as deleted, so that saving can still write its
            // -1.
            QVERIFY(form.Queues()->FindDomain("nmail")->IsDeleted());
            form.chEnable->setChecked(true);
            form.sedCoolOff->SetValue(60);
            form.DefaultEdit(3, false)->SetValue(500);
            // The new pair of 500 and 10 keeps return below borrow; otherwise the save below would
            // stop with a question.
            form.DefaultEdit(3, true)->SetValue(10);
            QVERIFY2(form.SaveChanges(), qPrintable(Texts()));
            // Once saved as not taking part, the queue is offered in the drop-down again.
            QVERIFY(ComboItems(form.cbDomain).contains("North mail"));
        }));
        QCOMPARE(Param("nor", "dialerBorrowActivated"), QStringLiteral("1"));
        QCOMPARE(Param("nor", "dialerReturnMinSec"), QStringLiteral("60"));
        // Index 3 of DefaultEdit() is stored under the name ending in email, and index 4 under the
        // one ending in chat.
        QCOMPARE(Param("nor", "dialerBorrowThresholdemail"), QStringLiteral("500"));
        QCOMPARE(Param("nor", "dialerReturnThresholdemail"), QStringLiteral("10"));
        QCOMPARE(Param("nor", "dialerBorrowThresholdchat"), QStringLiteral("300"));
        QCOMPARE(Param("nor", "dialerBorrowThresholdcampaign"), QStringLiteral("77"));
        // South was never shown, and saving North must not reach its settings.
        QCOMPARE(Param("sou", "dialerBorrowActivated"), QStringLiteral("0"));
        QCOMPARE(Thresholds("nmail"), QStringLiteral("-1/0"));
        // Adding the queue turned -1 into 0: it takes part, on the defaults.
        QCOMPARE(Thresholds("nchat"), QStringLiteral("0/0"));
        // The defaults; its own return threshold is kept for when it gets its own thresholds again.
        QCOMPARE(Thresholds("nin_sales"), QStringLiteral("0/50"));
        // A queue merely offered in the drop-down keeps its -1.
        QCOMPARE(Thresholds("nin_pull"), QStringLiteral("-1/0"));
    }

    void invalidThresholdsAsk_data()
    {
        // The button travels through the table as an int and is cast back where it is queued.
        // goesOn is the result expected from SaveChanges().
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("goesOn");
        QTest::newRow("Retry stays") << int(QMessageBox::Retry) << false;
        QTest::newRow("Ignore drops") << int(QMessageBox::Ignore) << true;
    }
    void invalidThresholdsAsk()
    {
        QFETCH(int, answer);
        QFETCH(bool, goesOn);
        GrantWholeAreas(FBed.Servers->Host());
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TBorrowAgentsFrm &form) {
            ChooseArea(form.AreaFilter, "North");
            // Equal default borrow and return for a service: both marked, OK off.
            form.DefaultEdit(1, true)->SetValue(200);
            // Return must be strictly lower than borrow, so 200 against 200 is already an error.
            // Both edits are marked, since changing either one can cure it.
            QVERIFY(HasErrorColor(form.DefaultEdit(1, false)));
            QVERIFY(HasErrorColor(form.DefaultEdit(1, true)));
            QVERIFY(!form.btnOK->isEnabled());
            // A valid 20 leaves the queue's own pair below as the only error. It is also an
            // unsaved change, whose fate is checked at the end.
            form.DefaultEdit(1, true)->SetValue(20);
            QVERIFY(!HasErrorColor(form.DefaultEdit(1, false)));
            QVERIFY(form.btnOK->isEnabled());
            // A queue's own pair out of order: the row is invalid and says why.
            const int sales = GridRowOfName(form.rqgDomains, "North sales line");
            // Borrow is 150 as well, so this tests the equal case and not just a higher return.
            TypeInCell(form.rqgDomains, 3, sales, "150");
            QVERIFY(!form.btnOK->isEnabled());
            QVERIFY(Hint(form.rqgDomains, 2, sales).contains("Return threshold must be lower than borrow threshold!"));
            MessageBoxHook::SetNextAnswers({QMessageBox::StandardButton(answer)});
            // Retry returns false and keeps the window for corrections; Ignore returns true and
            // gives up all changes, including the valid ones.
            QCOMPARE(form.SaveChanges(), goesOn);
            QCOMPARE(MessageBoxHook::ShownTexts().last(),
                     QStringLiteral("Thresholds for North sales line are invalid.\nClick [Retry] to correct the errors "
                                    "before trying again,\r\nclick [Ignore] to abort all changes."));
        }));
        QCOMPARE(Thresholds("nin_sales"), QStringLiteral("150/50"));
        // The default return of 20 was valid by itself, yet is not stored: one invalid queue holds
        // back the whole save, and Ignore drops it.
        QCOMPARE(Param("nor", "dialerReturnThresholdcallback"), QStringLiteral("0"));
    }

    // A queue of a team made invalid, then hidden by the queues without sub area, not saved: OK refuses it as it refuses a
    // shown one, and nothing is written.
    void aHiddenQueuesThresholdsAreCheckedAtOk()
    {
        GrantWholeAreas(FBed.Servers->Host());
        // Puts the queue into a team, so that the choice "[Without subarea]" further down removes
        // its row from the grid.
        FBed.Servers->Host().Exec("INSERT INTO subarea_object (subarea_name, object_class_name, object_name) VALUES "
                                  "('north_team1', 'domain', 'nin_sales')");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TBorrowAgentsFrm &form) {
            ChooseArea(form.AreaFilter, "North");
            TypeInCell(form.rqgDomains, 3, GridRowOfName(form.rqgDomains, "North sales line"), "150");
            QVERIFY(!form.btnOK->isEnabled());
            // Answers the question about unsaved changes which the change of sub area can raise;
            // the edited pair is not saved by it.
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            const int team = form.AreaFilter->cbSubArea->findText(QStringLiteral("[Without subarea]"));
            QVERIFY2(team >= 0, qPrintable(ComboItems(form.AreaFilter->cbSubArea).join(", ")));
            form.AreaFilter->cbSubArea->setCurrentIndex(team);
            // Setting the index from code does not emit the combo box's activated() signal, so the
            // choice is handed to the filter by a call of its own.
            form.AreaFilter->ChooseSubIndex(team);
            SettleEvents();
            QCOMPARE(GridRowOfName(form.rqgDomains, "North sales line"), -1);
            // The row is gone but OK stays off, so the check must cover the queues and not only
            // the rows shown.
            QVERIFY(!form.btnOK->isEnabled());
            MessageBoxHook::SetNextAnswers({QMessageBox::Retry});
            // The message still names the hidden queue, so the user can tell which one to look
            // for.
            QVERIFY(!form.SaveChanges());
            QCOMPARE(MessageBoxHook::ShownTexts().last(),
                     QStringLiteral("Thresholds for North sales line are invalid.\nClick [Retry] to correct the errors "
                                    "before trying again,\r\nclick [Ignore] to abort all changes."));
        }));
        QCOMPARE(Thresholds("nin_sales"), QStringLiteral("150/50"));
    }

    // Stored area settings a control cannot show as they are (out of its range, not a number): opening the
    // window and OK write nothing, and no question comes before another area.
    void settingsOnlyShownAreNotWritten_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stored");
        QTest::newRow("borrow 0") << "dialerBorrowThresholdcall" << "0";
        // Lies above the 525600 which the e-mail borrow edit accepts, so the edit cannot hold the
        // stored number.
        QTest::newRow("borrow past the maximum") << "dialerBorrowThresholdemail" << "600000";
        QTest::newRow("return not a number") << "dialerReturnThresholdchat" << "some";
        QTest::newRow("cool-off not a number") << "dialerReturnMinSec" << "soon";
    }
    void settingsOnlyShownAreNotWritten()
    {
        QFETCH(QString, name);
        QFETCH(QString, stored);
        GrantWholeAreas(FBed.Servers->Host());
        // An UPDATE relies on the setting being stored already; if it were not, the last
        // comparison would meet an empty string and fail. In arg(), the name fills %1 and the
        // value %2, although %2 stands first in the text.
        FBed.Servers->Host().Exec(
            QStringLiteral("UPDATE param SET param_value = '%2' WHERE orgarea_name = 'nor' AND param_name = '%1'").arg(name, stored));
        QVERIFY(FBed.Start());
        // Counted after the start and compared as a difference, so writes made earlier do not
        // matter.
        const int writes = FBed.Servers->Host().CallCount(QStringLiteral("ParamSet"));
        QVERIFY(InWindow([&](TBorrowAgentsFrm &form) {
            ChooseArea(form.AreaFilter, "North");
            // False means that no setting differs from what was read, even where the control shows
            // something other than the stored text.
            QVERIFY(!form.StoreSettings());
            ChooseArea(form.AreaFilter, "South");
            QVERIFY2(MessageBoxHook::ShownTexts().isEmpty(), qPrintable(Texts()));
            ChooseArea(form.AreaFilter, "North");
            QVERIFY(form.SaveChanges());
        }));
        QCOMPARE(FBed.Servers->Host().CallCount(QStringLiteral("ParamSet")), writes);
        // The text must survive as it was: 600000 may not come back cut to the maximum, nor "some"
        // as a number.
        QCOMPARE(Param("nor", name), stored);
    }

    // The queue grid's column widths are kept for the next opening; the queues offered show their
    // services' icons as the rows do.
    void widthsKeptAndQueuesOfferedWithTheirIcons()
    {
        GrantWholeAreas(FBed.Servers->Host());
        QVERIFY(FBed.Start());
        // Declared outside both lambdas, as the widths of the first opening are compared in the
        // second.
        QList<int> widths;
        QVERIFY(InWindow([&](TBorrowAgentsFrm &form) {
            ChooseArea(form.AreaFilter, "North");
            // A name missing from the list fails here too: findText() gives -1, and the icon for
            // that index is null.
            for (const char *queue : {"North chat", "North pull line", "North sales callbacks"})
                QVERIFY2(!form.cbDomain->itemIcon(form.cbDomain->findText(QString::fromLatin1(queue))).isNull(), queue);
            // The columns grow by different amounts, so a mix-up of the two widths would show as
            // well.
            form.rqgDomains->SetColWidth(1, form.rqgDomains->ColWidth(1) + 37);
            form.rqgDomains->SetColWidth(2, form.rqgDomains->ColWidth(2) + 11);
            // The last column is left out here and in the second loop, which keeps the two lists
            // equally long.
            for (int c = 0; c + 1 < form.rqgDomains->ColCount(); ++c)
                widths << form.rqgDomains->ColWidth(c);
        }));
        QVERIFY(InWindow([&](TBorrowAgentsFrm &form) {
            // Going to South and back loads the queues anew, so the kept widths must also outlast
            // a change of area.
            ChooseArea(form.AreaFilter, "South");
            ChooseArea(form.AreaFilter, "North");
            QList<int> now;
            for (int c = 0; c + 1 < form.rqgDomains->ColCount(); ++c)
                now << form.rqgDomains->ColWidth(c);
            QCOMPARE(now, widths);
        }));
    }

    void restrictedAreaIsReadOnly()
    {
        FBed.Servers->Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) "
                                  "VALUES ('admin', 'sou', 'South')");
        // South is granted as an area, North only through its teams; that difference is what makes
        // North read-only.
        FBed.GrantNorthTeams();
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TBorrowAgentsFrm &form) {
            ChooseArea(form.AreaFilter, "South");
            // South is checked first, so the controls are seen to be switched off by the change to
            // North and not from the start.
            QVERIFY(form.pnlAreaThresholds->isEnabled());
            QVERIFY(form.rqgDomains->isEnabled());
            ChooseArea(form.AreaFilter, "North");
            QVERIFY(!form.pnlAreaThresholds->isEnabled());
            QVERIFY(!form.rqgDomains->isEnabled());
            // Locked settings are still loaded and shown.
            QCOMPARE(form.sedCoolOff->Value(), 120);
        }));
    }

    void questionBeforeAnotherArea_data()
    {
        QTest::addColumn<int>("answer");
        // The area expected to be shown after the answer, followed by the stored value of the
        // activation setting as text.
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("stored");
        QTest::newRow("Yes saves") << int(QMessageBox::Yes) << "South" << "1";
        QTest::newRow("No drops") << int(QMessageBox::No) << "South" << "0";
        // Cancel keeps North with its box still ticked, while the database keeps the old 0.
        QTest::newRow("Cancel stays") << int(QMessageBox::Cancel) << "North" << "0";
    }
    void questionBeforeAnotherArea()
    {
        QFETCH(int, answer);
        QFETCH(QString, area);
        GrantWholeAreas(FBed.Servers->Host());
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TBorrowAgentsFrm &form) {
            ChooseArea(form.AreaFilter, "North");
            form.chEnable->setChecked(true);
            // The question comes up inside ChooseArea(), so the answer has to be waiting.
            MessageBoxHook::SetNextAnswers({QMessageBox::StandardButton(answer)});
            ChooseArea(form.AreaFilter, "South");
            QCOMPARE(MessageBoxHook::ShownTexts().value(0),
                     QStringLiteral("There are unsaved changes,\r\nwould you like to save them now?"));
            QCOMPARE(TRQObject::SafeGuiName(form.AreaFilter->OrgArea()), area);
            // The tick belongs to North: it remains only if the area did not change, as South is
            // stored with 0.
            QCOMPARE(form.chEnable->isChecked(), area == "North");
        }));
        QTEST(Param("nor", "dialerBorrowActivated"), "stored");
    }

    // An area setting changed, kept through Cancel on the question before another area, then changed back to what
    // was read: OK stores what the window shows, not the value taken for the question.
    void aSettingChangedBackAfterCancelIsStoredAsShown_data()
    {
        // The object name under which the spin edit is found in the form; renaming the control
        // breaks the row that uses it.
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("shown");
        QTest::newRow("cool-off") << "sedCoolOff" << "dialerReturnMinSec" << 120;
        QTest::newRow("default borrow") << "sedBorrowemail" << "dialerBorrowThresholdemail" << 200;
        QTest::newRow("default return") << "sedReturncall" << "dialerReturnThresholdcall" << 0;
    }
    void aSettingChangedBackAfterCancelIsStoredAsShown()
    {
        QFETCH(QString, edit);
        QFETCH(QString, name);
        QFETCH(int, shown);
        GrantWholeAreas(FBed.Servers->Host());
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TBorrowAgentsFrm &form) {
            ChooseArea(form.AreaFilter, "North");
            auto *spin = form.findChild<TSpinEdit *>(edit);
            // findChild() gives null for an unknown name, so this check must come before the first
            // use.
            QVERIFY(spin);
            QCOMPARE(spin->Value(), shown);
            // For the cool-off this makes 121. The question is cancelled, 120 is entered again,
            // and the final read must give 120.
            spin->SetValue(shown + 1);
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            ChooseArea(form.AreaFilter, "South");
            QCOMPARE(TRQObject::SafeGuiName(form.AreaFilter->OrgArea()), QStringLiteral("North"));
            spin->SetValue(shown);
            QVERIFY2(form.SaveChanges(), qPrintable(Texts()));
        }));
        QCOMPARE(Param("nor", name), QString::number(shown));
    }

    // A queue picked in the blank row's list, then the pointer moved to the Borrow cell by the program
    // before the list was left: the pick ends on its own cell (the queue's row is made; the list's text
    // never reaches the Borrow cell as a refused value), and answering No to saving on another area
    // gives the queue back to the list, the queues freed once.
    void aQueuePickedEndsOnItsOwnCellWhenThePointerMoves()
    {
        GrantWholeAreas(FBed.Servers->Host());
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TBorrowAgentsFrm &form) {
            QVERIFY(EditNorthsBlankQueue(form));
            TRQGridFrame *grid = form.rqgDomains;
            const int blank = grid->RowCount() - 1;
            form.cbDomain->setCurrentIndex(form.cbDomain->findText(QStringLiteral("North chat")));
            // Moves the pointer while the drop-down is still open, so the pick has to be finished
            // by the move itself.
            grid->GoToCell(2, blank);
            SettleEvents();
            QVERIFY2(!Texts().contains(QStringLiteral("Invalid value for Borrow")), qPrintable(Texts()));
            // The row index is the same as before: the blank row has become the queue's row.
            QCOMPARE(TRQObject::SafeGuiName(grid->RQObjects(blank)), QStringLiteral("North chat"));
            QVERIFY(grid->Cells(2, blank).isEmpty());
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            // Answering No drops the added row, so the queue must be on offer again when North is
            // loaded anew.
            ChooseArea(form.AreaFilter, "South");
            SettleEvents();
            QCOMPARE(MessageBoxHook::ShownTexts().value(0),
                     QStringLiteral("There are unsaved changes,\r\nwould you like to save them now?"));
            QCOMPARE(TRQObject::SafeGuiName(form.AreaFilter->OrgArea()), QStringLiteral("South"));
            ChooseArea(form.AreaFilter, "North");
            SettleEvents();
            QVERIFY(ComboItems(form.cbDomain).contains("North chat"));
        }));
        // Neither the pick nor the dropped row wrote anything; the queue still does not take part.
        QCOMPARE(Thresholds("nchat"), QStringLiteral("-1/0"));
    }

    // Two queues of one name: the drop-down's lines tell them apart by their keys, and the one picked is
    // the row's queue (the item holds it; its text is no way to find it).
    void queuesOfOneNameStandApartInTheDropDown()
    {
        GrantWholeAreas(FBed.Servers->Host());
        // Gives the second queue the name of the first before the program starts, so the two
        // differ in their keys only.
        FBed.Servers->Host().Exec("UPDATE dom_domain SET gui_description = 'North chat' WHERE domain_name = 'nin_pull'");
        QVERIFY(FBed.Start());
        QStringList lines;
        QString picked;
        QVERIFY(InWindow([&](TBorrowAgentsFrm &form) {
            QVERIFY(EditNorthsBlankQueue(form));
            TRQGridFrame *grid = form.rqgDomains;
            const int blank = grid->RowCount() - 1;
            int pull = -1;
            // All items are walked, because findText() would stop at the first of the two equal
            // texts.
            for (int i = 0; i < form.cbDomain->count(); ++i)
                if (form.cbDomain->itemText(i) == QLatin1String("North chat")) {
                    lines << ComboItemLine(form.cbDomain, i);
                    if (lines.last().contains(QLatin1String("nin_pull")))
                        pull = i;
                }
            // Checked before use, since an index of -1 would clear the selection instead of
            // picking a queue.
            QVERIFY(pull >= 0);
            form.cbDomain->setCurrentIndex(pull);
            grid->GoToCell(2, blank);
            SettleEvents();
            // Read from the row's object as a key, because the displayed name could not tell which
            // of the two was taken.
            picked = TRQObject::SafeDBName(grid->RQObjects(blank));
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
        }));
        // Sorted so that the comparison does not depend on the order in which two equal names are
        // listed.
        lines.sort();
        QCOMPARE(lines, (QStringList{"North chat (nchat)", "North chat (nin_pull)"}));
        QCOMPARE(picked, QStringLiteral("nin_pull"));
    }

    void screenshots()
    {
        const QString dir = ScreenshotFolder();
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        GrantWholeAreas(FBed.Servers->Host());
        const QString error = FBed.Screenshots(QSize(640, 520), [&](TBorrowAgentsFrm &form) {
            ChooseArea(form.AreaFilter, "North");
            // Pending layout and paint events run first, so the grab shows the area just chosen.
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("borrowed-agents.png"), "PNG"));
        });
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
};

// Supplies main(); the moc include follows because the Q_OBJECT class is defined in this source
// file.
QTEST_MAIN(TBorrowAgentsFrmTest)
#include "borrowagentsfrm_admin_qtest.moc"
