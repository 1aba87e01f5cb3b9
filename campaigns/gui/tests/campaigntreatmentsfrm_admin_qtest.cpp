// The window "Treatments" inside Admin, logged in against the three test servers and opened from the
// campaign list's Treatments: the Prebook column by distribution, the actions and the cells they clear
// or couple, the rule threshold, single choices, a find filter hiding changes, and a refused save.
#include "campaigns/gui/campaigntreatmentsfrm.h"

#include "base/gui/messagedialogs.h"
#include "campaigns/campaign.h"
#include "campaigns/campaignfeedback.h"
#include "campaigns/gui/campaignsfrm.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/kit/findbar.h"
#include "shell/kit/listeditor.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

using TTf = TCampaignTreatmentsFrm;

namespace {

// Row 0 holds the captions, so the search starts at row 1 and a found row is above 0. Rows without
// an object are passed over. A key that is not in the grid gives -1, and the tests use that to
// prove that a feedback is absent from a grid.
int CtRowOfKey(TRQGridFrame *Grid, const QString &Key)
{
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (TRQObject *o = Grid->RQObjects(r); o && o->DBName() == Key)
            return r;
    return -1;
}

// Handlers may post further events while one pass runs. Four passes give such follow-up work a
// turn before the caller reads cells.
void CtSettle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

// A value typed or chosen in a cell's editor and the editor left.
void CtEnter(TRQGridFrame *Grid, int ACol, int ARow, const QString &Text)
{
    // The cell is made current before its editor opens, and the editor is then asked of the grid,
    // as its kind depends on the column. A failed check in here returns from this helper only: the
    // test is marked failed, but its body goes on with the next line.
    Grid->GoToCell(ACol, ARow);
    Grid->Edit(ACol, ARow);
    QWidget *ed = Grid->CurrentEditor();
    QVERIFY2(ed, qPrintable(QStringLiteral("no editor in column %1").arg(ACol)));
    if (auto *cb = qobject_cast<QComboBox *>(ed)) {
        // findText gives -1 for a text that is not offered, so choosing an action the row does not
        // allow fails here with that text as the message, and the cell is not committed.
        const int index = cb->findText(Text);
        QVERIFY2(index >= 0, qPrintable(Text));
        cb->setCurrentIndex(index);
    } else if (auto *le = qobject_cast<QLineEdit *>(ed)) {
        le->setText(Text);
    }
    // Leaving the editor is what hands the value to the grid. The settling after it lets cells
    // that follow from the value, such as a Max from a Min, be read right after the call.
    Grid->CommitEditor();
    CtSettle();
}

} // namespace

// A typical test calls Start, edits and presses OK inside InTreatments, and then compares Stored
// with a text of seven fields. The bed is begun and ended around each data row, so a change stored
// by one row is not the starting point of the next.
class TCampaignTreatmentsFrmAdminTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TfrmCampaigns> FBed{QStringLiteral("actCampaigns")};

    bool Start()
    {
        // Both rows go in before the bed starts, so the login already finds them: the right 'own'
        // on campaigns and the area 'nor' for the user admin.
        FBed.Servers->Host().Exec(
            "INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
            "object_class_gui_description) VALUES ('admin', 'own', 'Own', 'campaign', 'Campaign')");
        FBed.Servers->Host().Exec(
            "INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, subarea_name, "
            "subarea_gui_description) VALUES ('admin', 'nor', 'North', '', '')");
        return FBed.Start();
    }
    // Two windows are nested: the campaign list runs first, and its button opens the treatments as
    // a modal window in which Inside runs. The result is true only if both were reached. Checks
    // that fail within Inside leave just that lambda, so the caller's later checks still run.
    bool InTreatments(const QString &Key, const std::function<void(TTf &)> &Inside)
    {
        bool opened = false;
        const bool list = FBed.InWindow([&](TfrmCampaigns &List) {
            // The campaign's row is made current first, since the button acts on the list's
            // selection. When the button is disabled nothing is clicked, opened stays false and
            // the caller's QVERIFY fails.
            List.rqg->GoToCell(1, CtRowOfKey(List.rqg, Key));
            if (List.btnTreatments->isEnabled())
                opened = RunInModal<TTf>([&] { List.btnTreatments->click(); }, Inside);
        });
        return list && opened;
    }
    // status/prio/min/max/prebook/threshold/numsel of one stored treatment.
    QString Stored(const QString &Campaign, const QString &Feedback, bool General = true)
    {
        // The fields are joined in the order of the SELECT: "closed/0/0/0/0/3/next" is status
        // closed, prio, min, max and prebook 0, threshold 3, number selection next. General picks
        // between the two rows one feedback can have, the general one and the one for personal
        // records. If no row matches, value(0) gives an empty text, which equals none of the
        // expected ones.
        return FBed.Column(QStringLiteral("SELECT outbound_record_status || '/' || prio_delta || '/' || delay_min || '/' || "
                                          "delay_max || '/' || prebook || '/' || rule_threshold || '/' || number_selection "
                                          "FROM campaign_treatment WHERE campaign_name = '%1' AND feedback = '%2' AND "
                                          "general_treatment = %3")
                               .arg(Campaign, Feedback, General ? QStringLiteral("1") : QStringLiteral("0")))
            .value(0);
    }
    static QStringList Captions(TRQGridFrame *Grid)
    {
        QStringList c;
        for (int i = 0; i < Grid->ColCount(); ++i)
            c << Grid->Cells(i, 0);
        return c;
    }

private slots:
    // Qt Test calls initTestCase once before the first test, and init and cleanup around each test
    // function and each of its data rows.
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init() { QVERIFY(FBed.Begin()); }
    void cleanup() { FBed.EndChecked(); }

    // The three grids and their columns; a campaign that is no dialler has no Prebook column and never
    // offers "Prebook agent".
    void columnsByDistribution_data()
    {
        QTest::addColumn<QString>("campaign");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("dialer");
        QTest::newRow("dialer") << "norDial" << "Treatments [North dialer]" << true;
        QTest::newRow("queue") << "northSales" << "Treatments [North sales]" << false;
    }
    void columnsByDistribution()
    {
        QFETCH(QString, campaign);
        QFETCH(QString, title);
        QFETCH(bool, dialer);
        QVERIFY(Start());
        QVERIFY(InTreatments(campaign, [&](TTf &Form) {
            QCOMPARE(Form.windowTitle(), title);
            QCOMPARE(Form.lblAgentTreatments->text(), QStringLiteral("Treatment"));
            QCOMPARE(Form.lblPCRTreatments->text(), QStringLiteral("Special treatments for personal campaign records"));
            QCOMPARE(Form.lblSysTreatments->text(), QStringLiteral("Rule based treatment"));
            // The order counts, as the captions are compared as whole lists. The rule grid has
            // Threshold as its second column, which moves the later columns one to the right of
            // their places in the upper grids.
            QStringList agent{"Feedback", "Treatment", "Prio", "Min", "Max", "Number selection method"};
            QStringList system{"Feedback", "Threshold", "Treatment", "Prio", "Min", "Max", "Number selection method"};
            if (dialer) {
                agent << "Prebook";
                system << "Prebook";
            }
            QCOMPARE(Captions(Form.cggAgent), agent);
            // The first six captions leave out "Prebook", so the grid for personal records is
            // expected without that column even for a dialler.
            QCOMPARE(Captions(Form.cggAgentsPCR), QStringList(agent.mid(0, 6)));
            QCOMPARE(Captions(Form.cggSystem), system);
            // The last column is Prebook for the dialler and Number selection method for the
            // queue, and it must be the elastic one in both cases. The qint8 matches the type that
            // Elastic returns, which QCOMPARE needs.
            for (TRQGridFrame *g : {static_cast<TRQGridFrame *>(Form.cggAgent), static_cast<TRQGridFrame *>(Form.cggSystem)})
                QCOMPARE(g->Elastic(g->ColCount() - 1), qint8(1));
            // Rule feedbacks below, the others by their general flag.
            QVERIFY(CtRowOfKey(Form.cggSystem, QStringLiteral("ruleBusy")) > 0);
            QCOMPARE(CtRowOfKey(Form.cggAgent, QStringLiteral("ruleBusy")), -1);
            QVERIFY(CtRowOfKey(Form.cggAgent, QStringLiteral("declined")) > 0);
            QVERIFY(CtRowOfKey(Form.cggAgentsPCR, QStringLiteral("noAnswer")) > 0);
            QCOMPARE(CtRowOfKey(Form.cggAgentsPCR, QStringLiteral("declined")), -1);
            // The flag is gathered over the choices of all feedbacks. Compared with dialer it asks
            // for at least one offer in a dialler campaign and for none at all in the queue.
            bool offered = false;
            for (TRQObject *o : *Form.Feedbacks())
                for (TRQObject *c : static_cast<TCampFeedback *>(o)->Choices())
                    offered = offered || c->GuiName() == QStringLiteral("Prebook agent");
            QCOMPARE(offered, dialer);
            // The action editor holds the row's choices.
            const int busy = CtRowOfKey(Form.cggSystem, QStringLiteral("ruleBusy"));
            // The editor must be the form's own combo box, not one made by the grid. Its entries
            // are read only after Edit, when they belong to the current row.
            Form.cggSystem->GoToCell(Form.ColOf(TTf::gkSystem, TTf::lcTreatment), busy);
            Form.cggSystem->Edit();
            QCOMPARE(Form.cggSystem->CurrentEditor(), static_cast<QWidget *>(Form.cbSystemAction));
            QCOMPARE(Form.cbSystemAction->findText(QStringLiteral("Prebook agent")) >= 0, dialer);
            QVERIFY(Form.cbSystemAction->findText(QStringLiteral("Close")) >= 0);
            // Hiding the editor without a commit leaves the action as it was.
            Form.cggSystem->HideEditor();
        }));
    }

    // A column resized in one grid takes the same logical column of the others with it; the first column
    // of the upper two spans the first two of the rule grid; grid lines go on and off together.
    void columnsAlignedAndGridLines()
    {
        QVERIFY(Start());
        bool wanted = false;
        QVERIFY(InTreatments(QStringLiteral("norDial"), [&](TTf &Form) {
            // ColOf is asked once per grid because the same logical column has different
            // positions: going by the captions, Prio is column 2 in the upper grids and column 3
            // in the rule grid.
            Form.cggAgent->SetColWidth(Form.ColOf(TTf::gkAgent, TTf::lcPrio), 77);
            QCOMPARE(Form.cggAgentsPCR->ColWidth(Form.ColOf(TTf::gkPCR, TTf::lcPrio)), 77);
            QCOMPARE(Form.cggSystem->ColWidth(Form.ColOf(TTf::gkSystem, TTf::lcPrio)), 77);
            // Column 1 of the rule grid is Threshold. Widening it must widen the first column of
            // the upper grids, which equals Feedback plus Threshold.
            Form.cggSystem->SetColWidth(1, 60);
            QCOMPARE(Form.cggAgent->ColWidth(0), Form.cggSystem->ColWidth(0) + 60);
            QCOMPARE(Form.cggAgentsPCR->ColWidth(0), Form.cggSystem->ColWidth(0) + 60);
            // The other direction: of the 300 pixels Threshold keeps its 60, and Feedback takes
            // the remaining 240.
            Form.cggAgentsPCR->SetColWidth(0, 300);
            QCOMPARE(Form.cggAgent->ColWidth(0), 300);
            QCOMPARE(Form.cggSystem->ColWidth(0), 240);
            // The present state is read and turned over, so the test works whichever way the grid
            // lines stand at first. The new state is kept in wanted for the second opening.
            const bool on = Form.cggSystem->Gridlines();
            Form.cggAgent->SetGridlines(!on);
            QCOMPARE(Form.cggAgentsPCR->Gridlines(), !on);
            QCOMPARE(Form.cggSystem->Gridlines(), !on);
            QCOMPARE(Form.cggSystem->height(), Form.cggSystem->NeededHeight() + 1);
            wanted = !on;
            // The window is left with Cancel, so the second opening also shows that the grid lines
            // are remembered without OK.
            Form.btnCancel->click();
        }));
        // Opened again, the three grids show the grid lines as they were left.
        QVERIFY(InTreatments(QStringLiteral("norDial"), [&](TTf &Form) {
            for (TRQGridFrame *g : {static_cast<TRQGridFrame *>(Form.cggAgent), static_cast<TRQGridFrame *>(Form.cggAgentsPCR),
                                    static_cast<TRQGridFrame *>(Form.cggSystem)})
                QCOMPARE(g->Gridlines(), wanted);
        }));
    }

    // Delays wider than their captions stored after a first opening with short ones, in the rule grid only:
    // the Min and Max columns of the three grids show them whole at the next opening.
    void storedDelaysShownWhole()
    {
        QVERIFY(Start());
        QVERIFY(InTreatments(QStringLiteral("northSales"), [&](TTf &Form) { Form.btnCancel->click(); }));
        // The delays are written straight to the table, so no edit in the form can have widened
        // the columns. The threshold of 1 is needed too, as a rule stored with threshold 0 shows
        // no action.
        FBed.Servers->Host().Exec(
            "UPDATE campaign_treatment SET outbound_record_status = 'open', delay_min = 14400, delay_max = 14460, "
            "rule_threshold = 1 WHERE campaign_name = 'northSales' AND feedback = 'ruleBusy'");
        QVERIFY(InTreatments(QStringLiteral("northSales"), [&](TTf &Form) {
            TRQGridFrame *g = Form.cggSystem;
            const int row = CtRowOfKey(g, QStringLiteral("ruleBusy"));
            for (int logical : {int(TTf::lcMin), int(TTf::lcMax)}) {
                const int col = Form.ColOf(TTf::gkSystem, logical);
                // Both stored values, 14400 and 14460, begin with 144, so one check serves Min and
                // Max and leaves open how the rest is shown.
                QVERIFY(g->Cells(col, row).startsWith(QStringLiteral("144")));
                // The needed width is measured for this one row, the row with the long values. On
                // failure the message gives the caption, the actual and the needed width.
                QVERIFY2(g->ColWidth(col) >= g->NeededColWidth(col, row, row),
                         qPrintable(QStringLiteral("%1: %2 of %3 px").arg(g->Cells(col, 0)).arg(g->ColWidth(col))
                                        .arg(g->NeededColWidth(col, row, row))));
                // The upper grid holds no such long value, yet its column must be as wide, since
                // the three grids share the width of a logical column.
                QCOMPARE(Form.cggAgent->ColWidth(Form.ColOf(TTf::gkAgent, logical)), g->ColWidth(col));
            }
            Form.btnCancel->click();
        }));
    }

    // "Close" on a rule clears Prio, Min, Max, Prebook and Number selection method and stores closed.
    void closeClearsTheDependentCells()
    {
        QVERIFY(Start());
        QVERIFY(InTreatments(QStringLiteral("norDial"), [&](TTf &Form) {
            TRQGridFrame *g = Form.cggSystem;
            const int row = CtRowOfKey(g, QStringLiteral("ruleNoAnswer"));
            auto col = [&](int Logical) { return Form.ColOf(TTf::gkSystem, Logical); };
            // The action is entered first because the other cells depend on it. Under "Close", for
            // example, Prio and Number selection method cannot be edited, and CtEnter would find
            // no editor.
            CtEnter(g, col(TTf::lcTreatment), row, QStringLiteral("Interval delay"));
            CtEnter(g, col(TTf::lcPrio), row, QStringLiteral("+3"));
            CtEnter(g, col(TTf::lcMin), row, QStringLiteral("20"));
            CtEnter(g, col(TTf::lcNumSel), row, QStringLiteral("Repeat"));
            g->ToggleCheckState(col(TTf::lcPrebook), row);
            CtSettle();
            QCOMPARE(g->Cells(col(TTf::lcPrio), row), QStringLiteral("+3"));
            // Max was not typed: the minimum of 20 gives 20 + 1 = 21. Threshold was not typed
            // either, and a rule with an action shows at least 1. A ticked Prebook reads as "-1".
            QCOMPARE(g->Cells(col(TTf::lcMax), row), QStringLiteral("21"));
            QCOMPARE(g->Cells(col(TTf::lcPrebook), row), QStringLiteral("-1"));
            QCOMPARE(g->Cells(col(TTf::lcThreshold), row), QStringLiteral("1"));
            // The choice shows its cells while it changes; given up, the treatment's cells come back.
            g->GoToCell(col(TTf::lcTreatment), row);
            g->Edit();
            // The index is changed in the open editor and not committed. Prio must already be
            // empty at this point, and HideEditor then drops the choice and brings back "+3" and
            // "Interval delay".
            Form.cbSystemAction->setCurrentIndex(Form.cbSystemAction->findText(QStringLiteral("Close")));
            QVERIFY(g->Cells(col(TTf::lcPrio), row).isEmpty());
            g->HideEditor();
            CtSettle();
            QCOMPARE(g->Cells(col(TTf::lcPrio), row), QStringLiteral("+3"));
            QCOMPARE(g->Cells(col(TTf::lcTreatment), row), QStringLiteral("Interval delay"));
            CtEnter(g, col(TTf::lcTreatment), row, QStringLiteral("Close"));
            for (int l : {TTf::lcPrio, TTf::lcMin, TTf::lcMax, TTf::lcPrebook, TTf::lcNumSel})
                QVERIFY2(g->Cells(col(l), row).isEmpty(), qPrintable(g->Cells(col(l), 0)));
            QVERIFY(!g->IsCellEditable(col(TTf::lcPrio), row));
            QVERIFY(!g->IsCellEditable(col(TTf::lcNumSel), row));
            Form.btnOK->click();
            // The wait keeps events running for up to five seconds until the window has closed, so
            // the table is read only after OK has done its work.
            QTRY_VERIFY_WITH_TIMEOUT(!Form.isVisible(), 5000);
        }));
        // Prio 3, min 20, max 21 and the prebook tick are all stored as 0. The number selection
        // differs: its cell is blank under "Close", but the stored value is still the "repeat"
        // entered before. The threshold stays 1.
        QCOMPARE(Stored(QStringLiteral("norDial"), QStringLiteral("ruleNoAnswer")), QStringLiteral("closed/0/0/0/0/1/repeat"));
    }

    // "Interval delay" after a delay of 10 with no maximum shows and stores 11; lowering the maximum
    // under the minimum pulls the minimum to one below it.
    void delaysCoupled_data()
    {
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("stored");
        // Traced: the minimum 7 first gives a maximum of 8, then the typed maximum 5 pulls the
        // minimum to 4. In the next row 3 gives 4, and the maximum 1 pulls the minimum to 0. In
        // the last row -1 means that no maximum is typed, so 10 and 11 stay.
        QTest::newRow("max 5 under 7") << 7 << 5 << "open/0/4/5/0/0/next";
        QTest::newRow("max 1 under 3") << 3 << 1 << "open/0/0/1/0/0/next";
        QTest::newRow("no max after 10") << 10 << -1 << "open/0/10/11/0/0/next";
    }
    void delaysCoupled()
    {
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(QString, stored);
        QVERIFY(Start());
        QVERIFY(InTreatments(QStringLiteral("norDial"), [&](TTf &Form) {
            TRQGridFrame *g = Form.cggAgent;
            const int row = CtRowOfKey(g, QStringLiteral("noAnswer"));
            auto col = [&](int Logical) { return Form.ColOf(TTf::gkAgent, Logical); };
            // "Delay" has only a minimum, so Max must be empty here. The switch to "Interval
            // delay" is what fills it with the minimum plus one.
            CtEnter(g, col(TTf::lcTreatment), row, QStringLiteral("Delay"));
            CtEnter(g, col(TTf::lcMin), row, QString::number(min));
            QVERIFY(g->Cells(col(TTf::lcMax), row).isEmpty());
            CtEnter(g, col(TTf::lcTreatment), row, QStringLiteral("Interval delay"));
            QCOMPARE(g->Cells(col(TTf::lcMax), row), QString::number(min + 1));
            if (max >= 0) {
                CtEnter(g, col(TTf::lcMax), row, QString::number(max));
                // The minimum ends one below the typed maximum and not under 0.
                QCOMPARE(g->Cells(col(TTf::lcMin), row), QString::number(std::max(0, max - 1)));
            }
            Form.btnOK->click();
            QTRY_VERIFY_WITH_TIMEOUT(!Form.isVisible(), 5000);
        }));
        QCOMPARE(Stored(QStringLiteral("norDial"), QStringLiteral("noAnswer")), stored);
    }

    // The rule threshold: 0 clears a rule's action, above 0 on a rule without action gives "Close"; a
    // feedback with a single choice keeps it.
    void thresholdAndSingleChoice()
    {
        QVERIFY(Start());
        QVERIFY(InTreatments(QStringLiteral("northSales"), [&](TTf &Form) {
            TRQGridFrame *g = Form.cggSystem;
            auto col = [&](int Logical) { return Form.ColOf(TTf::gkSystem, Logical); };
            const int busy = CtRowOfKey(g, QStringLiteral("ruleBusy"));
            const int fax = CtRowOfKey(g, QStringLiteral("ruleFaxOrModemTone"));
            // The starting state matters: this rule has no action, threshold 0 and no number
            // selection shown, so the "Close" that follows can only come from the typed threshold
            // of 3.
            QVERIFY(g->Cells(col(TTf::lcTreatment), fax).isEmpty());
            QCOMPARE(g->Cells(col(TTf::lcThreshold), fax), QStringLiteral("0"));
            QVERIFY(g->Cells(col(TTf::lcNumSel), fax).isEmpty());
            CtEnter(g, col(TTf::lcThreshold), fax, QStringLiteral("3"));
            QCOMPARE(g->Cells(col(TTf::lcTreatment), fax), QStringLiteral("Close"));
            // The coupling runs both ways. Choosing an action shows threshold 1, and setting the
            // threshold to 0 takes the action away again.
            CtEnter(g, col(TTf::lcTreatment), busy, QStringLiteral("Pause"));
            QCOMPARE(g->Cells(col(TTf::lcThreshold), busy), QStringLiteral("1"));
            CtEnter(g, col(TTf::lcThreshold), busy, QStringLiteral("0"));
            QVERIFY(g->Cells(col(TTf::lcTreatment), busy).isEmpty());
            QCOMPARE(g->Cells(col(TTf::lcThreshold), busy), QStringLiteral("0"));
            // "Close" alone: the action cannot change.
            const int declined = CtRowOfKey(Form.cggAgent, QStringLiteral("declined"));
            QCOMPARE(Form.cggAgent->Cells(Form.ColOf(TTf::gkAgent, TTf::lcTreatment), declined), QStringLiteral("Close"));
            QVERIFY(!Form.cggAgent->IsCellEditable(Form.ColOf(TTf::gkAgent, TTf::lcTreatment), declined));
            // The campaign's feedbacks cannot be deleted here.
            Form.cggAgent->GoToCell(0, declined);
            // The grid's own delete command is called on the feedback's row, and the object must
            // not be marked as deleted afterwards.
            Form.cggAgent->StdDel();
            CtSettle();
            QVERIFY(!Form.cggAgent->RQObjects(declined)->IsDeleted());
            Form.btnOK->click();
            QTRY_VERIFY_WITH_TIMEOUT(!Form.isVisible(), 5000);
        }));
        // The rule keeps the typed threshold of 3 and is stored closed. "next" is stored although
        // the number selection cell was blank. The second rule ends as a rule without action, open
        // with zeros, because its "Pause" was undone by the threshold of 0.
        QCOMPARE(Stored(QStringLiteral("northSales"), QStringLiteral("ruleFaxOrModemTone")), QStringLiteral("closed/0/0/0/0/3/next"));
        QCOMPARE(Stored(QStringLiteral("northSales"), QStringLiteral("ruleBusy")), QStringLiteral("open/0/0/0/0/0/next"));
        QCOMPARE(Stored(QStringLiteral("northSales"), QStringLiteral("declined")), QStringLiteral("closed/0/0/0/0/0/next"));
    }

    // A rule's maximum delay in the system grid leaves its minimum as it is: what the Max cell shows is what
    // is stored, and the rule reads "Interval delay" again after OK.
    void aRuleMaximumIsStoredAsShown_data()
    {
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("stored");
        // The minimum is 10 in all three rows. A typed 3 or 10 is not above it and becomes 10 + 1
        // = 11, while 20 is kept. In the upper grid a low maximum lowers the minimum instead.
        QTest::newRow("under the minimum") << 3 << "11" << "open/0/10/11/0/1/next";
        QTest::newRow("equal to the minimum") << 10 << "11" << "open/0/10/11/0/1/next";
        QTest::newRow("over the minimum") << 20 << "20" << "open/0/10/20/0/1/next";
    }
    void aRuleMaximumIsStoredAsShown()
    {
        QFETCH(int, max);
        QFETCH(QString, shown);
        QFETCH(QString, stored);
        QVERIFY(Start());
        // The helper opens the window and hands over the form, the rule grid, the row of the rule
        // and the column lookup. The row is looked up anew for each opening, and the test uses the
        // helper once to edit and once to read back.
        auto inRule = [&](const std::function<void(TTf &, TRQGridFrame *, int, const std::function<int(int)> &)> &In) {
            return InTreatments(QStringLiteral("northSales"), [&](TTf &Form) {
                TRQGridFrame *g = Form.cggSystem;
                In(Form, g, CtRowOfKey(g, QStringLiteral("ruleBusy")),
                   [&](int Logical) { return Form.ColOf(TTf::gkSystem, Logical); });
            });
        };
        QVERIFY(inRule([&](TTf &Form, TRQGridFrame *g, int row, const std::function<int(int)> &col) {
            // After the action and the minimum of 10 the maximum is already 11, so the typed value
            // replaces a valid one. The minimum is then checked to be still 10.
            CtEnter(g, col(TTf::lcTreatment), row, QStringLiteral("Interval delay"));
            CtEnter(g, col(TTf::lcMin), row, QStringLiteral("10"));
            CtEnter(g, col(TTf::lcMax), row, QString::number(max));
            QCOMPARE(g->Cells(col(TTf::lcMin), row), QStringLiteral("10"));
            QCOMPARE(g->Cells(col(TTf::lcMax), row), shown);
            Form.btnOK->click();
            QTRY_VERIFY_WITH_TIMEOUT(!Form.isVisible(), 5000);
        }));
        QCOMPARE(Stored(QStringLiteral("northSales"), QStringLiteral("ruleBusy")), stored);
        // The second opening builds the cells from the stored treatment, so it shows that the
        // stored delays are read as "Interval delay" with the same maximum.
        QVERIFY(inRule([&](TTf &Form, TRQGridFrame *g, int row, const std::function<int(int)> &col) {
            QCOMPARE(g->Cells(col(TTf::lcTreatment), row), QStringLiteral("Interval delay"));
            QCOMPARE(g->Cells(col(TTf::lcMax), row), shown);
            Form.btnCancel->click();
        }));
    }

    // A threshold above 0 on a rule without an action gives it "Close" only when the rule may close; a rule
    // that may not keeps no action, and with it no threshold: the cells show what is stored.
    void aThresholdClosesOnlyARuleThatMayClose_data()
    {
        QTest::addColumn<bool>("canClose");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("threshold");
        QTest::addColumn<QString>("stored");
        QTest::newRow("may close") << true << "Close" << "3" << "closed/0/0/0/0/3/next";
        // The typed 3 falls back to 0, because a threshold above 0 does not stand on a rule
        // without an action.
        QTest::newRow("may not close") << false << "" << "0" << "open/0/0/0/0/0/next";
    }
    void aThresholdClosesOnlyARuleThatMayClose()
    {
        QFETCH(bool, canClose);
        QFETCH(QString, action);
        QFETCH(QString, threshold);
        QFETCH(QString, stored);
        // Both updates come before Start, so the login and the window find them in place. The
        // second one sets the threshold to 0, which makes the rule begin without an action, as
        // checked before the threshold is typed.
        FBed.Servers->Host().Exec(QStringLiteral("UPDATE campaign_feedback_kind SET can_close = %1 WHERE feedback = "
                                                 "'ruleBusy'")
                                      .arg(canClose ? 1 : 0));
        FBed.Servers->Host().Exec("UPDATE campaign_treatment SET rule_threshold = 0 WHERE campaign_name = 'northSales' "
                                  "AND feedback = 'ruleBusy'");
        QVERIFY(Start());
        QVERIFY(InTreatments(QStringLiteral("northSales"), [&](TTf &Form) {
            TRQGridFrame *g = Form.cggSystem;
            auto col = [&](int Logical) { return Form.ColOf(TTf::gkSystem, Logical); };
            const int row = CtRowOfKey(g, QStringLiteral("ruleBusy"));
            QVERIFY(g->Cells(col(TTf::lcTreatment), row).isEmpty());
            CtEnter(g, col(TTf::lcThreshold), row, QStringLiteral("3"));
            QCOMPARE(g->Cells(col(TTf::lcTreatment), row), action);
            QCOMPARE(g->Cells(col(TTf::lcThreshold), row), threshold);
            Form.btnOK->click();
            QTRY_VERIFY_WITH_TIMEOUT(!Form.isVisible(), 5000);
        }));
        QCOMPARE(Stored(QStringLiteral("northSales"), QStringLiteral("ruleBusy")), stored);
    }

    // A find filter hiding a change asks first: Cancel keeps the window and saves nothing, No saves the
    // visible rows, Yes clears the filter and saves all.
    void filterHidingChanges_data()
    {
        // The answer travels as an int, a type QTest can store without further registration, and
        // is cast back to a button when it is queued.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("busy");
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << true << "open/0/0/0/0/0/next";
        QTest::newRow("no") << int(QMessageBox::No) << false << "open/0/0/0/0/0/next";
        QTest::newRow("yes") << int(QMessageBox::Yes) << false << "paused/0/0/0/0/0/next";
    }
    void filterHidingChanges()
    {
        QFETCH(int, answer);
        QFETCH(bool, open);
        QFETCH(QString, busy);
        QVERIFY(Start());
        bool stayed = false;
        QVERIFY(InTreatments(QStringLiteral("norDial"), [&](TTf &Form) {
            TRQGridFrame *g = Form.cggAgent;
            const int action = Form.ColOf(TTf::gkAgent, TTf::lcTreatment);
            // Two rows are changed so that the filter can separate them: "No answer" stays visible
            // and the busy row is hidden with its change. HiddenRowsChanged confirms this before
            // OK, as without a hidden change there would be nothing to ask.
            CtEnter(g, action, CtRowOfKey(g, QStringLiteral("noAnswer")), QStringLiteral("Pause"));
            CtEnter(g, action, CtRowOfKey(g, QStringLiteral("busy")), QStringLiteral("Pause"));
            g->SetEnableFind(true);
            g->ShowFind(true, false);
            g->FindBar()->SetCriterion(0, QStringLiteral("No answer"));
            QVERIFY(g->HiddenRowsChanged());
            // The answer is queued before the click, because the message box is shown and answered
            // while the click is still running.
            MessageBoxHook::SetNextAnswers({QMessageBox::StandardButton(answer)});
            Form.btnOK->click();
            CtSettle();
            // The visibility is noted inside the window's lambda, as the form must not be used
            // once InTreatments has returned.
            stayed = Form.isVisible();
            QCOMPARE(MessageBoxHook::ShownTexts().value(0),
                     QStringLiteral("Filters are hiding some changes.\r\nClear the filters first to save everything?\r\n"
                                    "[No] only saves visible rows."));
            if (answer == QMessageBox::Yes)
                QVERIFY(!g->Filter());
            if (stayed)
                Form.btnCancel->click();
        }));
        QCOMPARE(stayed, open);
        // The visible row is stored as paused after both No and Yes, and only Cancel leaves it
        // open. The hidden row differs: it is paused after Yes alone.
        QCOMPARE(Stored(QStringLiteral("norDial"), QStringLiteral("noAnswer")),
                 open ? QStringLiteral("open/0/0/0/0/0/next") : QStringLiteral("paused/0/0/0/0/0/next"));
        QCOMPARE(Stored(QStringLiteral("norDial"), QStringLiteral("busy")), busy);
    }

    // One of three changes refused: its row is selected with the message, the window stays open, the
    // other two are stored and the refused one is still changed.
    void oneOfThreeRefused()
    {
        QVERIFY(Start());
        TSpFault fault;
        fault.ResultCode = 1;
        fault.FaultMessage = QStringLiteral("Treatment locked.");
        // Skip lets the first call through and Times limits the fault to one call, so of the three
        // saves only the second is refused. The checks expect this to be the grid for personal
        // records, which means the upper grid is saved before it and the rule grid after it.
        fault.Skip = 1;
        fault.Times = 1;
        bool open = false;
        QVERIFY(InTreatments(QStringLiteral("norDial"), [&](TTf &Form) {
            // One change is made in each grid, so the refusal in the middle one shows that saving
            // goes on with the grid after it.
            CtEnter(Form.cggAgent, Form.ColOf(TTf::gkAgent, TTf::lcTreatment), CtRowOfKey(Form.cggAgent, QStringLiteral("busy")),
                    QStringLiteral("Pause"));
            const int pcr = CtRowOfKey(Form.cggAgentsPCR, QStringLiteral("noAnswer"));
            CtEnter(Form.cggAgentsPCR, Form.ColOf(TTf::gkPCR, TTf::lcTreatment), pcr, QStringLiteral("Pause"));
            CtEnter(Form.cggSystem, Form.ColOf(TTf::gkSystem, TTf::lcTreatment),
                    CtRowOfKey(Form.cggSystem, QStringLiteral("ruleBusy")), QStringLiteral("Close"));
            Form.cggAgent->GoToCell(0, 1);
            // The fault is set just before OK, so the skipped call is counted among the saves and
            // not among calls made while the window was opening or being edited.
            FBed.Servers->Host().InjectFault(QStringLiteral("CampaignFeedbackTreatmentChange2"), fault);
            Form.btnOK->click();
            CtSettle();
            open = Form.isVisible();
            QCOMPARE(Form.cggAgentsPCR->Row(), pcr);
            TRQObject *refused = Form.cggAgentsPCR->RQObjects(pcr);
            // An object that is not saved still holds its change, so the user could correct it or
            // try again. The change in the upper grid is already marked as saved.
            QVERIFY(refused && !refused->IsSaved());
            QVERIFY(Form.cggAgent->RQObjects(CtRowOfKey(Form.cggAgent, QStringLiteral("busy")))->IsSaved());
            Form.btnCancel->click();
        }));
        QVERIFY(open);
        // The text must be among those shown, and the server's message must appear in it word for
        // word. On failure all the texts shown are listed.
        QVERIFY2(MessageBoxHook::ShownTexts().contains(QStringLiteral("The change could not be saved because: Treatment locked.")),
                 qPrintable(MessageBoxHook::ShownTexts().join('|')));
        QCOMPARE(Stored(QStringLiteral("norDial"), QStringLiteral("busy")), QStringLiteral("paused/0/0/0/0/0/next"));
        // The false asks for the row for personal records. It is unchanged, while the changes
        // before and after it are stored.
        QCOMPARE(Stored(QStringLiteral("norDial"), QStringLiteral("noAnswer"), false), QStringLiteral("open/0/0/0/0/0/next"));
        QCOMPARE(Stored(QStringLiteral("norDial"), QStringLiteral("ruleBusy")), QStringLiteral("closed/0/0/0/0/1/next"));
    }
};

// The macro supplies main() and runs the private slots as tests, with each function ending in
// _data giving the rows for the test of the same name. The .moc file is included because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TCampaignTreatmentsFrmAdminTest)
#include "campaigntreatmentsfrm_admin_qtest.moc"
