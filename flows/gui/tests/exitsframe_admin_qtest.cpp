// The exits frame inside the generic object editor, opened from the flow editor in Admin against the test
// servers (the support line's fixture): who may connect which outlet, the id of a new outlet, which outlets
// may go and that a deleted one goes on the server, pasting from the clipboard, the unconnected outlet's
// hint and browsing to a target and back.
#include "objecteditor_helper.h"

#include "base/gui/messagedialogs.h"
#include "flows/dialogflow.h"
#include "flows/flowobject.h"
#include "flows/menuobject.h"
#include "flows/startobject.h"
#include "flows/gui/dialogobjectform.h"
#include "flows/gui/exitsframe.h"
#include "flows/gui/flowtreeform.h"
#include "flows/gui/startobjectsform.h"

#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

class TExitsFrameAdminTest : public QObject
{
    Q_OBJECT
    TDialogueBed Bed;

    bool StartAs(const QString &Right, bool Elevated)
    {
        GrantDialogueFlows(Bed, Right);
        QString error;
        if (!Bed.Servers->Host().LoadCatalogue(QStringLiteral(":/catalogue/demo_ivr_exits.json"), &error)) {
            qWarning() << error;
            return false;
        }
        Bed.ExtraArguments = Elevated ? QStringList{QStringLiteral("-t"), QStringLiteral("T-4711")} : QStringList();
        return Bed.Start();
    }
    static bool InEditor(TDialogueFrm &Form, const QString &Flow, const QString &Name,
                         const std::function<void(TfrmDialogObject &)> &Inside)
    {
        return OpenObjectEditor<TfrmDialogObject>(Form, Flow, Name, Inside);
    }
    static int OutletRow(TDlgExitsFrame &Frame, const QString &Id) { return GridRowOf(Frame, 0, Id); }
    static TOutlet *Outlet(TDlgExitsFrame &Frame, const QString &Id) { return Frame.RowOutlet(OutletRow(Frame, Id)); }
    static void SetClipboardText(const QString &Text) { QApplication::clipboard()->setText(Text); }

private slots:
    void initTestCase()
    {
        Bed.UseTemporaryHives();
        // These tests see the objects of other types in the generic editor, whatever editor their type has.
        UseGenericEditorFor({fotDrop, fotGosub, fotGoto, fotCounter, fotParameter, fotMenu, fotInput});
    }
    void init() { QVERIFY(Bed.Begin()); }
    void cleanup()
    {
        MessageBoxHook::Reset();
        QApplication::clipboard()->clear();
        Bed.EndChecked();
    }

    // Without elevated access only outlet 1 of Gosub and Goto objects can be connected, through the
    // start-object chooser; every other next-object cell is read-only and nothing can be added or deleted.
    void withoutElevatedAccessOnlyJumpEntries()
    {
        QVERIFY(StartAs(QStringLiteral("own"), false));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InEditor(Form, QStringLiteral("Support line"), QStringLiteral("Support menu"), [&](TfrmDialogObject &Dlg) {
                TDlgExitsFrame &f = *Dlg.fmeExits;
                QVERIFY(f.isVisible());
                QCOMPARE(GridColumnTexts(f, 0), QStringList({"1", "2", "1001", "1002", "1003"}));
                for (int r = 1; r < f.RowCount(); ++r)
                    for (int c = 0; c < f.ColCount(); ++c)
                        QVERIFY2(!f.CanEditCell(c, r), qPrintable(QStringLiteral("%1,%2").arg(c).arg(r)));
                QCOMPARE(f.ProposeAdd(), aaNone);
            }));
            QVERIFY(InEditor(Form, QStringLiteral("Support line"), QStringLiteral("Look up contract"), [&](TfrmDialogObject &Dlg) {
                TDlgExitsFrame &f = *Dlg.fmeExits;
                QVERIFY(f.CanEditCell(f.NextCol(), OutletRow(f, "1")));
                QVERIFY(!f.CanEditCell(f.NextCol(), OutletRow(f, "2")));
                QVERIFY(!f.CanEditCell(1, OutletRow(f, "1")));
            }));
            QVERIFY(InEditor(Form, QStringLiteral("Support line"), QStringLiteral("Restart support"), [&](TfrmDialogObject &Dlg) {
                TDlgExitsFrame &f = *Dlg.fmeExits;
                // The chooser opens at the cell; OK aims the outlet at the chosen start object.
                TStartObject *callback = Form.FlowList()->GetStartObjects().GetStartObject(12, 2);
                QVERIFY(callback);
                QVERIFY(RunInModal<TStartObjectsForm>([&] { f.Edit(f.NextCol(), OutletRow(f, "1")); }, [&](TStartObjectsForm &Chooser) {
                    const int row = Chooser.rqgItems->RowOf(callback);
                    QVERIFY(row > 0);
                    Chooser.rqgItems->GoToCell(1, row);
                    Chooser.btnOK->click();
                }));
                QCOMPARE(Outlet(f, "1")->Target(), static_cast<TFlowObject *>(callback));
                QCOMPARE(f.Cells(f.NextCol(), OutletRow(f, "1")), QStringLiteral("12.2"));
            }));
        }));
    }

    // A new menu outlet after 1, 2, 1001, 1002 and 1003 is 3 with the choice "3"; the last outlet, a connected
    // one and the parameter object's default cannot be deleted; a deleted stored outlet goes on the server
    // with the object's save.
    void addingAndDeletingOutlets()
    {
        QVERIFY(StartAs(QStringLiteral("own"), true));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InEditor(Form, QStringLiteral("Main line"), QStringLiteral("Main choice"), [&](TfrmDialogObject &Dlg) {
                TDlgExitsFrame &f = *Dlg.fmeExits;
                QCOMPARE(f.ProposeAdd(), aaAdd);
                f.StdAdd();
                const int row = OutletRow(f, "3");
                QVERIFY(row > 0);
                auto *added = dynamic_cast<TMenuOutlet *>(f.RowOutlet(row));
                QVERIFY(added);
                QVERIFY(added->IsNew());
                QCOMPARE(added->Choice(), QStringLiteral("3"));
                QCOMPARE(added->Object(), Dlg.Object());
                QVERIFY(!f.IsConnected(row));
                // A new outlet's id can be edited; a taken id is refused with Retry and Cancel.
                QVERIFY(f.CanEditCell(0, row));
                QVERIFY(!f.CanEditCell(0, OutletRow(f, "1")));
                MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
                f.EditorLeft(0, row, QStringLiteral("3"), QStringLiteral("2"));
                QCOMPARE(MessageBoxHook::ShownTexts(), QStringList({"ID 2 already exists!"}));
                QCOMPARE(f.Cells(0, row), QStringLiteral("3"));
                QVERIFY(f.IdTaken(2, added));
                QVERIFY(!f.IdTaken(3, added));
                // The new one goes again and is freed.
                f.GoToCell(0, row);
                QCOMPARE(f.ProposeDelete(false, false), daFree);
                f.StdDel();
                QCOMPARE(OutletRow(f, "3"), -1);
                QCOMPARE(Dlg.Object()->Outlets()->Count(), 5);
                // Connected outlets and the fixed menu outlets stay.
                for (const char *id : {"1", "1001"}) {
                    f.GoToCell(0, OutletRow(f, QString::fromLatin1(id)));
                    QCOMPARE(f.ProposeDelete(false, false), daNone);
                }
            }));
            QVERIFY(InEditor(Form, QStringLiteral("Main line"), QStringLiteral("Retry count"), [&](TfrmDialogObject &Dlg) {
                TDlgExitsFrame &f = *Dlg.fmeExits;
                QCOMPARE(GridColumnTexts(f, 0), QStringList({"1", "2"}));
                f.GoToCell(f.NextCol(), OutletRow(f, "2"));
                f.miDisconnectClick();
                f.GoToCell(0, OutletRow(f, "2"));
                QCOMPARE(f.ProposeDelete(false, false), daMark);
                f.StdDel();
                // The last one left stays, even disconnected.
                f.GoToCell(f.NextCol(), OutletRow(f, "1"));
                f.miDisconnectClick();
                QCOMPARE(f.ProposeDelete(false, false), daNone);
            }));
            QVERIFY(InEditor(Form, QStringLiteral("Support line"), QStringLiteral("Contract level"), [&](TfrmDialogObject &Dlg) {
                TDlgExitsFrame &f = *Dlg.fmeExits;
                f.GoToCell(0, OutletRow(f, "-"));
                QVERIFY(!f.IsConnected(f.Row()));
                QCOMPARE(f.ProposeDelete(false, false), daNone);
            }));
            const QString spare = QStringLiteral("SELECT COUNT(*) FROM object_outlet WHERE dialog_flow_id = 12 AND "
                                                 "dialog_object_id = 9 AND object_outlet_id = 2");
            QCOMPARE(Bed.Value(spare), QStringLiteral("1"));
            QVERIFY(InEditor(Form, QStringLiteral("Support line"), QStringLiteral("Support menu"), [&](TfrmDialogObject &Dlg) {
                TDlgExitsFrame &f = *Dlg.fmeExits;
                f.GoToCell(0, OutletRow(f, "2"));
                QCOMPARE(f.ProposeDelete(false, false), daMark);
                f.StdDel();
                QVERIFY(Outlet(f, "2")->IsDeleted());
                Dlg.btnOK->click();
                QVERIFY(!Dlg.isVisible());
            }));
            QCOMPARE(Bed.Value(spare), QStringLiteral("0"));
            // The next read no longer brings it back.
            QVERIFY(InEditor(Form, QStringLiteral("Support line"), QStringLiteral("Support menu"), [&](TfrmDialogObject &Dlg) {
                QCOMPARE(GridColumnTexts(*Dlg.fmeExits, 0), QStringList({"1", "1001", "1002", "1003"}));
            }));
        }));
    }

    // A new outlet's name is required however its editor was left: OK is refused with the missing name, the
    // name's cell opens, and nothing is stored.
    void aNewOutletWithoutANameStopsOk_data()
    {
        QTest::addColumn<int>("left"); // 0 the id editor still open, 1 the id editor left, 2 the name's Escape
        QTest::newRow("id editor open") << 0;
        QTest::newRow("id editor left") << 1;
        QTest::newRow("name editor escaped") << 2;
    }
    void aNewOutletWithoutANameStopsOk()
    {
        QFETCH(int, left);
        QVERIFY(StartAs(QStringLiteral("own"), true));
        QString outlets;
        QString stored;
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InEditor(Form, QStringLiteral("Main line"), QStringLiteral("Main choice"), [&](TfrmDialogObject &Dlg) {
                TDlgExitsFrame &f = *Dlg.fmeExits;
                outlets = QStringLiteral("SELECT COUNT(*) FROM object_outlet WHERE dialog_flow_id = %1 AND "
                                         "dialog_object_id = %2")
                              .arg(Dlg.Object()->FlowId())
                              .arg(Dlg.Object()->Id());
                stored = Bed.Value(outlets);
                f.StdAdd();
                SettleEvents();
                const int row = OutletRow(f, "3");
                QVERIFY(row > 0);
                QVERIFY(f.CurrentEditor());
                if (left >= 1)
                    f.CommitEditor();
                if (left == 2) {
                    f.GoToCell(1, row);
                    f.Edit(1, row);
                    QVERIFY(f.CurrentEditor());
                    QTest::keyClick(f.CurrentEditor(), Qt::Key_Escape);
                }
                MessageBoxHook::Activate();
                Dlg.btnOK->click();
                QVERIFY(Dlg.isVisible());
                QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{"Missing value for Name"});
                QCOMPARE(f.Row(), row);
                QCOMPARE(f.Col(), 1);
                QCOMPARE(Bed.Value(outlets), stored);
                MessageBoxHook::SetNextAnswers({QMessageBox::No});
            }));
        }));
        QCOMPARE(Bed.Value(outlets), stored);
    }

    // Clipboard texts: only an exact "flow.object" of an existing object is offered; the flow tree's copied
    // reference is taken too. With elevated access any object of the own flow may be pasted.
    void pasteFromTheClipboard()
    {
        QVERIFY(StartAs(QStringLiteral("own"), true));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InEditor(Form, QStringLiteral("Support line"), QStringLiteral("Support menu"), [&](TfrmDialogObject &Dlg) {
                TDlgExitsFrame &f = *Dlg.fmeExits;
                TOutlet *spare = Outlet(f, "2");
                TFlowObject *end = Form.FlowList()->FindObject(12, 7);
                TFlowObject *start = Form.FlowList()->FindObject(12, 1);
                const struct
                {
                    const char *Text;
                    TFlowObject *Offered;
                } cases[] = {{"12.7", end}, {"12.1", start}, {" 12.7", nullptr}, {"12.7a", nullptr},
                             {"12.", nullptr},  {"127", nullptr},  {"12.99", nullptr}, {"12:7", nullptr}};
                for (const auto &c : cases) {
                    SetClipboardText(QString::fromLatin1(c.Text));
                    QCOMPARE(f.PreparePaste(spare), c.Offered);
                    QCOMPARE(f.miPaste->isVisible(), c.Offered != nullptr);
                }
                SetClipboardText(QStringLiteral("12.7"));
                f.PreparePaste(spare);
                QCOMPARE(f.miPaste->text(), QStringLiteral("Connect to 12.7 \"Support end\""));
                // The paste key connects the current outlet.
                f.GoToCell(f.NextCol(), OutletRow(f, "2"));
                f.SetFocus();
                QTest::keyClick(f.Grid(), Qt::Key_V, Qt::ControlModifier);
                QCOMPARE(spare->Target(), end);
                QCOMPARE(f.Cells(f.NextCol(), OutletRow(f, "2")), QStringLiteral("12.7"));
                // The current target is not offered again; an object of another flow is not offered.
                QCOMPARE(f.PreparePaste(spare), nullptr);
                SetClipboardText(QStringLiteral("1.2"));
                QCOMPARE(f.PreparePaste(spare), nullptr);
            }));
            // The flow tree's copy command.
            Form.btnTree->click();
            TDialogueFlowTreeFrm *tree = Form.TreeForm();
            QVERIFY(tree);
            TFlowObject *callback = Form.FlowList()->FindObject(12, 2);
            tree->tvFlow->setCurrentItem(tree->FirstNodeOf(callback));
            tree->pumTreePopup();
            tree->miCopy->trigger();
            QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("12:2"));
            QVERIFY(InEditor(Form, QStringLiteral("Support line"), QStringLiteral("Support menu"), [&](TfrmDialogObject &Dlg) {
                TDlgExitsFrame &f = *Dlg.fmeExits;
                QCOMPARE(f.PreparePaste(Outlet(f, "1")), callback);
                f.GoToCell(f.NextCol(), OutletRow(f, "1"));
                f.pumGridPopup(f.GridMenu());
                QVERIFY(f.miPaste->isVisible());
                QVERIFY(f.miPaste->isEnabled());
                QVERIFY(f.miInsertNew->isVisible());
                QVERIFY(f.miDisconnect->isEnabled());
                f.miPaste->trigger();
                QCOMPARE(Outlet(f, "1")->Target(), callback);
            }));
            tree->close();
        }));
    }

    // Without elevated access Paste takes only start objects into a jump's outlet 1: any for a Goto (only its
    // own flow's when it is local only), those of category "10" for a Gosub.
    void pasteIntoJumps()
    {
        QVERIFY(StartAs(QStringLiteral("own"), false));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            const struct
            {
                const char *Flow;
                const char *Object;
                const char *Text;
                bool Offered;
            } cases[] = {
                {"Main line", "Jump to hours", "4.1", true},         // Goto: any start object
                {"Main line", "Jump to hours", "1.2", false},        // not a start object
                {"Support line", "Restart support", "12.2", true},   // local only: its own flow
                {"Support line", "Restart support", "4.1", false},   // local only: another flow
                {"Support line", "Look up contract", "12.2", false}, // Gosub: no category 10
                {"Main line", "Call survey", "3.1", true},           // Gosub: category 10
            };
            for (const auto &c : cases) {
                QVERIFY(InEditor(Form, QString::fromLatin1(c.Flow), QString::fromLatin1(c.Object), [&](TfrmDialogObject &Dlg) {
                    TDlgExitsFrame &f = *Dlg.fmeExits;
                    SetClipboardText(QString::fromLatin1(c.Text));
                    f.GoToCell(f.NextCol(), OutletRow(f, "1"));
                    f.pumGridPopup(f.GridMenu());
                    QVERIFY2(f.miPaste->isVisible() == c.Offered, c.Text);
                    QVERIFY(!f.miInsertNew->isVisible());
                    if (c.Offered) {
                        f.miPasteClick();
                        QCOMPARE(Outlet(f, "1")->Target()->GetDisplayText(), QString::fromLatin1(c.Text));
                    }
                }));
            }
        }));
    }

    // An unconnected outlet shows "Missing valid destination" and fails the check; clicking a target closes
    // with Retry and opens the target's editor, and Back returns.
    void unconnectedOutletsAndBrowsing()
    {
        QVERIFY(StartAs(QStringLiteral("own"), false));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            bool back = false;
            QVERIFY(InEditor(Form, QStringLiteral("Support line"), QStringLiteral("Contract level"), [&](TfrmDialogObject &Dlg) {
                TDlgExitsFrame &f = *Dlg.fmeExits;
                const int premium = OutletRow(f, "2");
                TValueState state = vsNormal;
                f.DoValidateCell(f.NextCol(), premium, state);
                QCOMPARE(state, vsMissing);
                TGridHintInfo hint;
                QVERIFY(f.GridHintShow(f.NextCol(), premium, QPoint(), hint));
                QCOMPARE(hint.HintStr, QStringLiteral("Missing valid destination"));
                state = vsNormal;
                f.DoValidateCell(f.NextCol(), OutletRow(f, "1"), state);
                QCOMPARE(state, vsNormal);
                QVERIFY(f.IsLiveLink(f.NextCol(), OutletRow(f, "1")));
                // The target's editor opens next; its Back returns here.
                WhenShown<TfrmDialogObject>(
                    [&](TfrmDialogObject &Next) {
                        QCOMPARE(Next.Object(), Form.FlowList()->FindObject(12, 7));
                        QVERIFY(!Next.fmeExits->isVisible());
                        QVERIFY(Next.btnBack->isEnabled());
                        WhenShown<TfrmDialogObject>(
                            [&](TfrmDialogObject &Again) {
                                back = Again.Object() == Form.FlowList()->FindObject(12, 5);
                            },
                            &Next);
                        Next.btnBackClick();
                    },
                    &Dlg);
                f.DoLinkClick(f.NextCol(), OutletRow(f, "1"), false);
                QCOMPARE(Dlg.ModalResult(), DlgResultRetry);
            }));
            QVERIFY(back);
        }));
    }
};

QTEST_MAIN(TExitsFrameAdminTest)
#include "exitsframe_admin_qtest.moc"
