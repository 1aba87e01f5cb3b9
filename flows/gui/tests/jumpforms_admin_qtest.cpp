// The Gosub, Goto, routing, customer and drop editors, opened from the flow editor in Admin against the test
// servers (the billing line's fixture): the category and parameter checks of a jump, the strategy list and
// its hint, the customer fields by access and the target's filter, the drop methods' buttons, and each save
// in one batch shown again on reopening.
#include "billingline_helper.h"

#include "flows/callparam.h"
#include "flows/gui/exitsframe.h"
#include "flows/gui/jumpforms.h"
#include "flows/gui/prmexitsframe.h"
#include "flows/gui/startobjectsform.h"
#include "base/gui/messagedialogs.h"
#include "shell/kit/gridframe.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

// Opens each editor by the name of its flow object, works its controls, clicks OK and then checks
// three things: the requests written, the stored row and the reopened editor. The shared bed comes
// from TBillingLineBed, and StartAs must run before the flow window is opened. Mark is set just
// before OK so that WriteRequests lists what that OK sent. QObject has to stay the first base
// class, as moc requires.
class TJumpFormsAdminTest : public QObject, public TBillingLineBed
{
    Q_OBJECT
    static QStringList Items(const QComboBox &Box)
    {
        QStringList items;
        for (int i = 0; i < Box.count(); ++i)
            items << Box.itemText(i);
        return items;
    }
    // Delivers events that are already queued, so that work an editor posts to itself on opening
    // is done before its hint or buttons are checked.
    static void Pending() { QCoreApplication::sendPostedEvents(); }

private slots:
    void initTestCase() { InitCase(); }
    void init() { QVERIFY(Init()); }
    void cleanup() { Cleanup(); }

    // The Gosub: its category, "Parametric" without a parameter refused at the parameter, the controlled outlet
    // bound to the chosen parameter; the parameter saved in one batch and read again.
    void gosubCategoryAndParameter()
    {
        QVERIFY(StartAs(QStringLiteral("own")));
        QString chosen;
        int chosenId = 0;
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InBilling<TfrmDialogJump>(Form, "Look up invoice", [&](TfrmDialogJump &Dlg) {
                Pending();
                QCOMPARE(Dlg.windowTitle(), QStringLiteral("Gosub object (49.5)"));
                QVERIFY(Dlg.cbCat->isEnabled());
                QVERIFY(Dlg.cbCat->currentIndex() >= 0);
                QVERIFY(!Dlg.cbParam->isEnabled());
                QVERIFY(Dlg.btnOK->isEnabled());
                Dlg.chByParam->click();
                QVERIFY(Dlg.cbParam->isEnabled());
                // Clearing the box by index -1 produces the state without a parameter, even if
                // switching to \"Parametric\" had selected one.
                Dlg.cbParam->setCurrentIndex(-1);
                QCOMPARE(Dlg.LastHintText(), QStringLiteral("Please select a call parameter."));
                QVERIFY(!Dlg.btnOK->isEnabled());
                QVERIFY(Dlg.cbParam->count() > 0);
                Dlg.cbParam->setCurrentIndex(0);
                chosen = Dlg.cbParam->currentText();
                // The box keeps each parameter as a void pointer in its item data. The cast back
                // must name the type that was stored, since nothing checks it at run time.
                chosenId = static_cast<TCallParameter *>(Dlg.cbParam->currentData().value<void *>())->Id();
                QVERIFY(Dlg.btnOK->isEnabled());
                TDlgPrmExitsFrame &f = *Dlg.fmeExits;
                const int row = GridRowOf(f, 0, QStringLiteral("1"));
                // Choosing the parameter has bound outlet \"1\" to it, and a bound outlet's target
                // cell cannot be edited.
                QVERIFY(f.BoundParam(f.RowOutlet(row)));
                QVERIFY(!f.CanEditCell(f.NextCol(), row));
                Mark();
                Dlg.btnOK->click();
                QVERIFY(!Dlg.isVisible());
            }));
            QCOMPARE(WriteRequests(), QStringList({"v1/batch"}));
            // Joins both columns into one text, so a single comparison covers them: with a
            // parameter of id 3 it would read 2/3, the 2 being what is stored for a parametric
            // jump.
            QCOMPARE(Bed.Value(QStringLiteral("SELECT jump_control || '/' || call_parameter_id FROM jump_object WHERE "
                                              "dialog_flow_id = 49 AND dialog_object_id = 5")),
                     QStringLiteral("2/%1").arg(chosenId));
            QVERIFY(InBilling<TfrmDialogJump>(Form, "Look up invoice", [&](TfrmDialogJump &Dlg) {
                QVERIFY(Dlg.chByParam->isChecked());
                QCOMPARE(Dlg.cbParam->currentText(), chosen);
            }));
        }));
    }

    // A new Gosub opens on the start category "10"; a new Goto on none, with the hint and OK disabled.
    void newJumpObjectsCategory()
    {
        // The second argument asks for elevated access, as the two customer tests show, one with
        // it and one without.
        QVERIFY(StartAs(QStringLiteral("own"), true));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InNewBillingObject<TfrmDialogJump>(Form, fotGosub, [&](TfrmDialogJump &Dlg) {
                Pending();
                QCOMPARE(Dlg.windowTitle(), QStringLiteral("Gosub object (49.16)"));
                // The category is checked by its stored name through the object behind the entry,
                // not by the text the box displays.
                QCOMPARE(TRQObject::SafeDBName(static_cast<TRQObject *>(Dlg.cbCat->currentData().value<void *>())),
                         QStringLiteral("10"));
                QVERIFY(Dlg.btnOK->isEnabled());
            }));
            QVERIFY(InNewBillingObject<TfrmDialogJump>(Form, fotGoto, [&](TfrmDialogJump &Dlg) {
                Pending();
                // The same number, 49.16, as the Gosub above: that one was never saved, so its
                // number is free again.
                QCOMPARE(Dlg.windowTitle(), QStringLiteral("Goto object (49.16)"));
                QVERIFY(Dlg.cbCat->isEnabled());
                QCOMPARE(Dlg.cbCat->currentIndex(), -1);
                QCOMPARE(Dlg.LastHintText(), QStringLiteral("Please select a start category."));
                QVERIFY(!Dlg.btnOK->isEnabled());
            }));
        }));
    }

    // The parameter-controlled exits: binding twice repaints once, unbinding an unbound outlet changes nothing,
    // a bound outlet with an empty target is still not editable.
    void parameterControlledExits()
    {
        QVERIFY(StartAs(QStringLiteral("own"), true));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InBilling<TfrmDialogJump>(Form, "Look up invoice", [&](TfrmDialogJump &Dlg) {
                Pending();
                TDlgPrmExitsFrame &f = *Dlg.fmeExits;
                // Outlet \"2\" starts unbound and is therefore editable, which gives the test both
                // transitions, to bound and back.
                const int next = GridRowOf(f, 0, QStringLiteral("2"));
                TOutlet *outlet = f.RowOutlet(next);
                QVERIFY(f.CanEditCell(f.NextCol(), next));
                auto *param = static_cast<TCallParameter *>(Dlg.cbParam->itemData(0).value<void *>());
                QVERIFY(param);
                // Opening the editor may already have counted some changes, so the test compares
                // with this reading and not with 0.
                const int changes = f.BindingChanges();
                f.SetParam(outlet, param);
                f.SetParam(outlet, param);
                // The second call with the same parameter adds nothing. The pair of calls with
                // nullptr below likewise adds one, which makes changes + 2 in all.
                QCOMPARE(f.BindingChanges(), changes + 1);
                QVERIFY(!f.CanEditCell(f.NextCol(), next));
                f.SetParam(outlet, nullptr);
                f.SetParam(outlet, nullptr);
                QCOMPARE(f.BindingChanges(), changes + 2);
                QVERIFY(f.CanEditCell(f.NextCol(), next));
                f.GoToCell(f.NextCol(), next);
                // Removes the outlet's target first, so the binding that follows meets an empty
                // cell. This shows that the binding alone locks the cell, whether or not there is
                // a target in it.
                f.miDisconnectClick();
                f.SetParam(outlet, param);
                QVERIFY(f.Cells(f.NextCol(), next).isEmpty());
                QVERIFY(!f.CanEditCell(f.NextCol(), next));
            }));
        }));
    }

    // A double-click on the Goto's target, on its link text or beside it, opens the start-object chooser
    // and the editor stays open: the click of the double-click follows no link.
    void aDoubleClickOnTheGotoTargetOpensTheChooser_data()
    {
        QTest::addColumn<bool>("onText");
        QTest::newRow("on the link text") << true;
        QTest::newRow("beside it") << false;
    }
    void aDoubleClickOnTheGotoTargetOpensTheChooser()
    {
        QFETCH(bool, onText);
        QVERIFY(StartAs(QStringLiteral("own")));
        bool chooser = false, stayed = false;
        QStringList asked, others;
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            // Watches the windows opened over the editor: the chooser is closed, any other one (the
            // link's target) noted and closed.
            const QDialog *jump = nullptr;
            // The chooser would block the test in its own modal event loop. A timer is served in
            // such nested loops too, so its handler can still see the window and close it.
            QTimer watch;
            QObject::connect(&watch, &QTimer::timeout, &Form, [&] {
                auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                if (auto *form = qobject_cast<TStartObjectsForm *>(modal)) {
                    chooser = true;
                    form->reject();
                } else if (modal && jump && modal != jump && modal != &Form) {
                    // The pointer jump is null until the Goto editor is open, so windows before
                    // that are ignored. Afterwards the editor itself and the flow window are left
                    // out; closing either here would end the test too early.
                    others << modal->windowTitle();
                    modal->reject();
                }
            });
            QVERIFY(InBilling<TfrmDialogJump>(Form, "Billing again", [&](TfrmDialogJump &Dlg) {
                Pending();
                jump = &Dlg;
                TDlgExitsFrame *exits = Dlg.fmeExits;
                const int col = exits->NextCol();
                // The first row below the header. Grid rows count the header and model rows do
                // not, hence the row - 1 for the model index below.
                const int row = TRQGridFrame::FixedRows();
                QVERIFY(exits->Link(col));
                QVERIFY(!exits->Cells(col, row).isEmpty());
                QWidget *viewport = exits->Grid()->viewport();
                const QRect cell = exits->Grid()->visualRect(exits->Grid()->model()->index(row - 1, col));
                // Six pixels from the left edge lands on the link's text, three from the right
                // edge on the empty part of the cell. The target text has to stay shorter than the
                // cell for the second case to hold.
                const QPoint at = onText ? QPoint(cell.left() + 6, cell.center().y())
                                         : QPoint(cell.right() - 3, cell.center().y());
                MessageBoxHook::Activate();
                // Started once jump is set and just before the clicks; an interval of 0 lets the
                // handler run whenever the event loop has nothing else to do.
                watch.start(0);
                // The double-click as the window system delivers it: a click, what it queued done, then
                // the second press (a double-click press) and its release.
                QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
                // What the first click queued must run before the second press. If a single click
                // followed the link, its window would open here and be noted in others.
                Pending();
                QApplication::processEvents();
                QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at);
                QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
                QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
                // Several passes, because work done in one pass may queue more for the next.
                for (int i = 0; i < 5; ++i)
                    QApplication::processEvents();
                // A result of 0 is also what a rejected dialog returns, so visibility is needed
                // beside it; together they mean that the editor was neither accepted nor closed.
                stayed = Dlg.isVisible() && Dlg.result() == 0;
                asked = MessageBoxHook::ShownTexts();
            }));
            watch.stop();
        }));
        // Compared first, so that a window opened by mistake is named by its title in the failure.
        QCOMPARE(others, QStringList());
        QVERIFY(chooser);
        QVERIFY(stayed);
        QCOMPARE(asked, QStringList());
    }

    // The Goto: its category; the routing editor's strategies, hint and save; the drop methods' buttons and save.
    void routingAndDrop()
    {
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InBilling<TfrmDialogJump>(Form, "Billing again", [&](TfrmDialogJump &Dlg) {
                Pending();
                QCOMPARE(Dlg.windowTitle(), QStringLiteral("Goto object (49.6)"));
                // The stored Goto has a category. Clearing it gives the same hint and the same
                // disabled OK as a new Goto, and nothing is saved from this editor.
                Dlg.cbCat->setCurrentIndex(-1);
                QCOMPARE(Dlg.LastHintText(), QStringLiteral("Please select a start category."));
                QVERIFY(!Dlg.btnOK->isEnabled());
            }));
            QVERIFY(InBilling<TfrmDlgRouting>(Form, "Billing routing", [&](TfrmDlgRouting &Dlg) {
                QVERIFY(Dlg.pnlParams->isVisible());
                QCOMPARE(Dlg.cbStrategy->currentText(), QStringLiteral("To overflow"));
                QCOMPARE(Dlg.cbStrategy->toolTip(), QStringLiteral("Partner centres"));
                Dlg.cbStrategy->setCurrentIndex(Dlg.cbStrategy->findText(QStringLiteral("By target queue")));
                // The hint belongs to the chosen strategy and must be emptied for one that has
                // none, or the text \"Partner centres\" would remain from the strategy before.
                QCOMPARE(Dlg.cbStrategy->toolTip(), QString());
                Mark();
                Dlg.btnOK->click();
                QVERIFY(!Dlg.isVisible());
            }));
            QCOMPARE(WriteRequests(), QStringList({"v1/batch"}));
            QCOMPARE(Bed.Value(QStringLiteral("SELECT strategy_id FROM routing_object WHERE dialog_flow_id = 49 AND dialog_object_id = 7")),
                     QStringLiteral("2"));
            // Changes the row behind the editor's back. The reopened editor must show \"To
            // overflow\" again, which proves that it reads the server's row and not the values
            // left from its last save.
            Bed.Servers->Host().Exec(QStringLiteral("UPDATE routing_object SET strategy_id = 1 WHERE dialog_flow_id = 49 AND dialog_object_id = 7"));
            QVERIFY(InBilling<TfrmDlgRouting>(Form, "Billing routing", [&](TfrmDlgRouting &Dlg) {
                QCOMPARE(Dlg.cbStrategy->currentText(), QStringLiteral("To overflow"));
            }));
            QVERIFY(InBilling<TfrmDlgDrop>(Form, "Billing end", [&](TfrmDlgDrop &Dlg) {
                QCOMPARE(Dlg.rgMethod->title(), QStringLiteral("Drop method"));
                const QList<QRadioButton *> buttons = Dlg.MethodButtons();
                QCOMPARE(buttons.size(), 3);
                QCOMPARE(buttons.at(0)->objectName(), QStringLiteral("rbMethod1"));
                // Qt keeps the shortcut mark & in a button's text, so it is taken out before the
                // comparison.
                QCOMPARE(buttons.at(1)->text().remove(QLatin1Char('&')), QStringLiteral("Busy tone"));
                QVERIFY(buttons.at(1)->isChecked());
                buttons.at(2)->click();
                // Set again for this save; the list below would otherwise also hold the batch of
                // the routing editor.
                Mark();
                Dlg.btnOK->click();
                QVERIFY(!Dlg.isVisible());
            }));
            QCOMPARE(WriteRequests(), QStringList({"v1/batch"}));
            QVERIFY(InBilling<TfrmDlgDrop>(Form, "Billing end", [&](TfrmDlgDrop &Dlg) {
                QVERIFY(Dlg.MethodButtons().at(2)->isChecked());
            }));
        }));
    }

    // Without strategies the routing editor hides the strategy panel.
    void routingWithoutStrategies()
    {
        // Deleted before StartAs, so the program never gets to read a strategy.
        Bed.Servers->Host().Exec(QStringLiteral("DELETE FROM routing_strategy"));
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InBilling<TfrmDlgRouting>(Form, "Billing routing", [&](TfrmDlgRouting &Dlg) { QVERIFY(!Dlg.pnlParams->isVisible()); }));
        }));
    }

    // Without elevated access the customer fields are disabled.
    void customerWithoutElevatedAccess()
    {
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InBilling<TfrmDlgCustomer>(Form, "Clinic billing", [&](TfrmDlgCustomer &Dlg) {
                QVERIFY(!Dlg.cbCustomer->isEnabled());
                QVERIFY(!Dlg.edtTarget->isEnabled());
                // Locked fields still show the stored values: flow 49, object 9.
                QCOMPARE(Dlg.edtTarget->text(), QStringLiteral("49.9"));
            }));
        }));
    }

    // With elevated access a letter is removed from the target at once, a target ending with the point disables
    // OK, and customer and target are saved.
    void customerWithElevatedAccess()
    {
        QVERIFY(StartAs(QStringLiteral("own"), true));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InBilling<TfrmDlgCustomer>(Form, "Clinic billing", [&](TfrmDlgCustomer &Dlg) {
                Pending();
                QVERIFY(Dlg.cbCustomer->isEnabled());
                QCOMPARE(Dlg.cbCustomer->currentText(), QStringLiteral("City Clinic"));
                QVERIFY(Dlg.btnOK->isEnabled());
                Dlg.edtTarget->setFocus();
                // Emptied first, so that the text checked below consists of the typed keys alone.
                Dlg.edtTarget->setText(QString());
                QTest::keyClicks(Dlg.edtTarget, QStringLiteral("49x."));
                // Of the keys 49x. the x is dropped as it is typed and the point stays. A flow
                // number without an object is no complete target, so OK goes off until the 1 makes
                // it 49.1.
                QCOMPARE(Dlg.edtTarget->text(), QStringLiteral("49."));
                QVERIFY(!Dlg.btnOK->isEnabled());
                QTest::keyClicks(Dlg.edtTarget, QStringLiteral("1"));
                QVERIFY(Dlg.btnOK->isEnabled());
                Dlg.cbCustomer->setCurrentIndex(Dlg.cbCustomer->findText(QStringLiteral("Nordic Freight")));
                Mark();
                Dlg.btnOK->click();
                QVERIFY(!Dlg.isVisible());
            }));
            QCOMPARE(WriteRequests(), QStringList({"v1/batch"}));
            // Customer, flow and object in one text: 1 is \"Nordic Freight\", and the typed 49.1
            // has been split into next_flow_id 49 and next_object_id 1.
            QCOMPARE(Bed.Value(QStringLiteral("SELECT customer_id || '/' || next_flow_id || '.' || next_object_id FROM "
                                              "customer_object WHERE dialog_flow_id = 49 AND dialog_object_id = 8")),
                     QStringLiteral("1/49.1"));
            // Writes values that differ from both the first state's customer and the save just
            // made. The reopened editor shows \"Harbour Bank\" and 49.9, so it has read the row
            // anew.
            Bed.Servers->Host().Exec(QStringLiteral("UPDATE customer_object SET customer_id = 2, next_object_id = 9 WHERE "
                                                    "dialog_flow_id = 49 AND dialog_object_id = 8"));
            QVERIFY(InBilling<TfrmDlgCustomer>(Form, "Clinic billing", [&](TfrmDlgCustomer &Dlg) {
                QCOMPARE(Dlg.cbCustomer->currentText(), QStringLiteral("Harbour Bank"));
                QCOMPARE(Dlg.edtTarget->text(), QStringLiteral("49.9"));
            }));
        }));
    }
};

QTEST_MAIN(TJumpFormsAdminTest)
#include "jumpforms_admin_qtest.moc"
