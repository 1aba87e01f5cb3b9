// The common part of the menu and input editors, opened from the flow editor in Admin against the test servers
// on the order line's fixture: the stop and repetition characters, the phrase slots (numbering of typed and
// inserted slots, the fixed slot, a new slot deleted again), the call parameter an input object needs, and
// the view right.
#include "orderline_helper.h"

#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "flows/gui/inputform.h"
#include "flows/gui/menuforms.h"
#include "flows/gui/phraseframe.h"
#include "flows/inputobject.h"
#include "flows/phrase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

class TInputBaseFormAdminTest : public QObject
{
    Q_OBJECT
    TDialogueBed Bed;
    int FMark = 0;

    void Mark() { FMark = Bed.Servers->Gateway().RequestCount(); }
    QStringList WriteRequests() const { return WriteRequestsSince(Bed, FMark); }
    int Calls(const char *Proc) { return Bed.Servers->Host().CallCount(QString::fromLatin1(Proc)); }
    static QStringList Ids(TfrmDialogInputBase &Editor) { return GridColumnTexts(*Editor.rqgPhrases, TfrmDialogInputBase::pcId); }
    static QStringList Names(TfrmDialogInputBase &Editor)
    {
        return GridColumnTexts(*Editor.rqgPhrases, TfrmDialogInputBase::pcName);
    }
    static int SlotRow(TfrmDialogInputBase &Editor, const QString &Id) { return GridRowOf(*Editor.rqgPhrases, 0, Id); }

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init() { QVERIFY(Bed.Begin()); }
    void cleanup() { Bed.EndChecked(); }

    // The same key as stop and repetition character colours both edits and hints the conflict; clearing one
    // ends it. Only "#", "*" and digits are taken, with a beep for anything else.
    void stopAndRepetitionConflict()
    {
        QVERIFY(StartOnOrderLine(Bed, QStringLiteral("modify")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InOrderLine<TfrmDialogMenu>(Form, "Order menu", [&](TfrmDialogMenu &Editor) {
                QCOMPARE(Editor.edtStop->text(), QStringLiteral("#"));
                QCOMPARE(Editor.edtRepeat->text(), QStringLiteral("*"));
                QVERIFY(!HasErrorColor(Editor.edtStop));
                const QString stopHint = Editor.edtStop->toolTip();
                const QString repeatHint = Editor.edtRepeat->toolTip();
                const int beeps = BeepCount();
                Editor.edtRepeat->setFocus();
                Editor.edtRepeat->clear();
                QTest::keyClicks(Editor.edtRepeat, QStringLiteral("x"));
                QCOMPARE(Editor.edtRepeat->text(), QString());
                QCOMPARE(BeepCount(), beeps + 1);
                QTest::keyClicks(Editor.edtRepeat, QStringLiteral("#"));
                for (QLineEdit *e : {Editor.edtStop, Editor.edtRepeat}) {
                    QVERIFY(HasErrorColor(e));
                    QCOMPARE(e->toolTip(), QStringLiteral("Conflicting DTMF settings, DTMF choices must be unique"));
                }
                Editor.edtStop->clear();
                QVERIFY(!HasErrorColor(Editor.edtStop));
                QVERIFY(!HasErrorColor(Editor.edtRepeat));
                QCOMPARE(Editor.edtStop->toolTip(), stopHint);
                QCOMPARE(Editor.edtRepeat->toolTip(), repeatHint);
            }));
        }));
    }

    // A name typed on the blank row makes a slot after the last numbered one; a slot inserted before slot 2
    // takes its number and the later ones move up at once. OK stores both where the grid showed them.
    void typedAndInsertedSlotsAreNumbered()
    {
        QVERIFY(StartOnOrderLine(Bed, QStringLiteral("modify")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InOrderLine<TfrmDialogMenu>(Form, "Order menu", [&](TfrmDialogMenu &Editor) {
                TRQGridFrame &g = *Editor.rqgPhrases;
                QCOMPARE(Ids(Editor), QStringList({"1", "2", "3", "-"}));
                TypeIntoCell(g, TfrmDialogInputBase::pcName, g.RowCount() - 1, QStringLiteral("Goodbye"));
                QCOMPARE(Ids(Editor), QStringList({"1", "2", "3", "4", "-"}));
                QCOMPARE(Names(Editor), QStringList({"Welcome", "Choices", "Hold", "Goodbye", "Closing"}));
                QVERIFY(g.RowIsBlank(g.RowCount() - 1));

                g.GoToCell(TfrmDialogInputBase::pcName, SlotRow(Editor, QStringLiteral("2")));
                g.StdAddAction(aaInsert);
                QCOMPARE(Ids(Editor), QStringList({"1", "2", "3", "4", "5", "-"}));
                QCOMPARE(Names(Editor), QStringList({"Welcome", "", "Choices", "Hold", "Goodbye", "Closing"}));
                // The name editor opens on the new row.
                QCoreApplication::processEvents();
                QCOMPARE(g.CurrentEditor(), static_cast<QWidget *>(Editor.edtPhraseName));
                QCOMPARE(g.Row(), SlotRow(Editor, QStringLiteral("2")));
                Editor.edtPhraseName->setText(QStringLiteral("Intro"));
                g.CommitEditor();
                Editor.btnOK->click();
            }));
        }));
        QCOMPARE(StoredSlots(Bed, "menu", 2),
                 QStringList({"1:Welcome", "2:Intro", "3:Choices", "4:Hold", "5:Goodbye", "1001:Closing"}));
        // The weekend timer moved with its slot.
        QCOMPARE(Bed.Value(QStringLiteral("SELECT object_sub_id FROM cron_job WHERE dialog_flow_id = 48 AND "
                                          "dialog_object_id = 2 AND action_type = 2")),
                 QStringLiteral("3"));
    }

    // Apply on a new menu with a new slot: the slots are read again with the server's numbering, and the
    // grid, the phrase frame and the slot timers show those, not the ones the save let go.
    void applyShowsTheSlotsReadAgain()
    {
        QVERIFY(StartOnOrderLine(Bed, QStringLiteral("own"), true));
        QStringList before;
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InNewFlowObject<TfrmDialogMenu>(Form, QStringLiteral("Order line"), fotMenu, [&](TfrmDialogMenu &Editor) {
                TRQGridFrame &g = *Editor.rqgPhrases;
                Editor.edtName->setText(QStringLiteral("Second menu"));
                before = Names(Editor);
                TypeIntoCell(g, TfrmDialogInputBase::pcName, g.RowCount() - 1, QStringLiteral("Goodbye"));
                g.GoToCell(TfrmDialogInputBase::pcName, GridRowOf(g, TfrmDialogInputBase::pcName, QStringLiteral("Goodbye")));
                RunQueued(Editor);
                QVERIFY(Editor.btnApply->isEnabled());
                Editor.btnApply->click();
                RunQueued(Editor);
                QCOMPARE(Names(Editor), QStringList(before) << QStringLiteral("Goodbye"));
                QVERIFY(!g.grab().isNull());
                for (int r = TRQGridFrame::FixedRows(); r < g.RowCount() - 1; ++r) {
                    g.GoToCell(TfrmDialogInputBase::pcName, r);
                    RunQueued(Editor);
                    QVERIFY(!g.RQObjects(r)->IsNew());
                    QVERIFY(!Editor.grab().isNull());
                }
                Editor.btnOK->click();
            }));
        }));
        QVERIFY(Bed.Column(QStringLiteral("SELECT menu_phrase_name FROM menu_phrase WHERE dialog_flow_id = 48"))
                    .contains(QStringLiteral("Goodbye")));
    }

    // A fixed slot shows "-" and only its "Active" cell can change; no ID cell and no audio cell can.
    void fixedSlotOnlySwitches()
    {
        QVERIFY(StartOnOrderLine(Bed, QStringLiteral("modify")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InOrderLine<TfrmDialogMenu>(Form, "Order menu", [&](TfrmDialogMenu &Editor) {
                TRQGridFrame &g = *Editor.rqgPhrases;
                const int fixed = SlotRow(Editor, QStringLiteral("-"));
                const int numbered = SlotRow(Editor, QStringLiteral("1"));
                QVERIFY(fixed > 0 && numbered > 0);
                for (int c = 0; c < g.ColCount(); ++c) {
                    QCOMPARE(g.IsCellEditable(c, fixed), c == TfrmDialogInputBase::pcActive);
                    QCOMPARE(g.IsCellEditable(c, numbered), c >= TfrmDialogInputBase::pcName && c <= TfrmDialogInputBase::pcRepeat);
                }
                QCOMPARE(g.Cells(TfrmDialogInputBase::pcAudio, fixed), QStringLiteral("closed.wav"));
                g.SetCheckState(TfrmDialogInputBase::pcActive, fixed, cbUnchecked);
                Editor.btnOK->click();
            }));
        }));
        QCOMPARE(Bed.Value(QStringLiteral("SELECT phrase_enabled FROM menu_phrase WHERE dialog_flow_id = 48 AND "
                                          "dialog_object_id = 2 AND menu_phrase_id = 1001")),
                 QStringLiteral("0"));
    }

    // An input object needs a call parameter: without one the hint shows and OK stays disabled; a menu may
    // have none (its empty first item).
    void callParameterNeededByInputsOnly()
    {
        QVERIFY(StartOnOrderLine(Bed, QStringLiteral("modify")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InOrderLine<TfrmDialogInput>(Form, "Keyed extra", [&](TfrmDialogInput &Editor) {
                QCOMPARE(Editor.cbCallParam->currentIndex(), -1);
                QCOMPARE(Editor.LastHintText(), QStringLiteral("Please select a call parameter."));
                QVERIFY(!Editor.btnOK->isEnabled());
                Editor.cbCallParam->setCurrentIndex(Editor.cbCallParam->findText(QStringLiteral("Order number")));
                QVERIFY(Editor.btnOK->isEnabled());
                QVERIFY(Editor.LastHintText().isEmpty());
            }));
            QVERIFY(InOrderLine<TfrmDialogMenu>(Form, "Order menu", [&](TfrmDialogMenu &Editor) {
                QCOMPARE(Editor.cbCallParam->currentIndex(), 0);
                QCOMPARE(Editor.cbCallParam->currentText(), QString());
                QVERIFY(Editor.btnOK->isEnabled());
                QVERIFY(Editor.LastHintText().isEmpty());
            }));
        }));
    }

    // With the view right the DTMF page is disabled and no slot cell can change, the "Active" one neither.
    void viewRight()
    {
        QVERIFY(StartOnOrderLine(Bed, QStringLiteral("view")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InOrderLine<TfrmDialogMenu>(Form, "Order menu", [&](TfrmDialogMenu &Editor) {
                QVERIFY(!Editor.tabMisc->isEnabled());
                QVERIFY(!Editor.chActive->isEnabled());
                TRQGridFrame &g = *Editor.rqgPhrases;
                for (int r = 1; r < g.RowCount(); ++r)
                    for (int c = 0; c < g.ColCount(); ++c)
                        QVERIFY2(!g.IsCellEditable(c, r), qPrintable(QStringLiteral("%1,%2").arg(c).arg(r)));
                QCOMPARE(g.ProposeAdd(), aaNone);
            }));
        }));
    }

    // A slot inserted and deleted again before the save leaves nothing to send, and the later slots take
    // their numbers back; a stored slot deleted keeps its row, marked, and the timers page of the slot goes.
    void newSlotDeletedSendsNothing()
    {
        QVERIFY(StartOnOrderLine(Bed, QStringLiteral("modify")));
        const int inserts = Calls("RQInsInputPhrases");
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InOrderLine<TfrmDialogInput>(Form, "Order number", [&](TfrmDialogInput &Editor) {
                TRQGridFrame &g = *Editor.rqgPhrases;
                QCOMPARE(Ids(Editor), QStringList({"1", "2"}));
                g.GoToCell(TfrmDialogInputBase::pcName, SlotRow(Editor, QStringLiteral("1")));
                g.StdAddAction(aaInsert);
                QCOMPARE(Ids(Editor), QStringList({"1", "2", "3"}));
                QCoreApplication::processEvents();
                g.HideEditor();
                g.GoToCell(TfrmDialogInputBase::pcName, SlotRow(Editor, QStringLiteral("1")));
                QVERIFY(g.RQObject()->IsNew());
                g.StdDel();
                QCOMPARE(Ids(Editor), QStringList({"1", "2"}));
                QCOMPARE(Names(Editor), QStringList({"Ask number", "Retry"}));
                QCOMPARE(Editor.InputObject()->GetPhrases()->Count(), 2);
                QVERIFY(Editor.InputObject()->IsSaved());
                Mark();
                Editor.btnOK->click();
            }));
            QVERIFY(WriteRequests().isEmpty());
            QCOMPARE(Calls("RQInsInputPhrases"), inserts);

            QVERIFY(InOrderLine<TfrmDialogInput>(Form, "Order number", [&](TfrmDialogInput &Editor) {
                TRQGridFrame &g = *Editor.rqgPhrases;
                const int retry = SlotRow(Editor, QStringLiteral("2"));
                g.GoToCell(TfrmDialogInputBase::pcName, retry);
                RunQueued(Editor);
                QVERIFY(!Editor.tcPhrsCron->isHidden());
                g.StdDel();
                RunQueued(Editor);
                QCOMPARE(Ids(Editor), QStringList({"1", "2"}));
                QVERIFY(g.RQObjects(retry)->IsDeleted());
                QVERIFY(Editor.tcPhrsCron->isHidden());
                Editor.btnOK->click();
            }));
        }));
        QCOMPARE(StoredSlots(Bed, "input", 3), QStringList({"1:Ask number"}));
    }
};

QTEST_MAIN(TInputBaseFormAdminTest)
#include "inputbaseform_admin_qtest.moc"
