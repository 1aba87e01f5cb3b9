// The window "Reasons" inside Admin, logged in against the three test servers and opened from the
// campaign list's Reasons: what is offered and what may change, a reason made from the blank row with
// its next editors, deletions before and after a campaign's start, duplicates, and a refused add.
#include "campaigns/gui/campaignreasonsfrm.h"

#include "base/gui/messagedialogs.h"
#include "campaigns/campaign.h"
#include "campaigns/campaignfeedback.h"
#include "campaigns/gui/campaignsfrm.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/kit/listeditor.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace {

// Row 0 holds the captions, so the search starts at row 1. Rows without an object, such as the
// blank row, are passed over. With the same key in two rows the upper one is returned, which is
// why the duplicates test reaches the other as first + 1.
int CrRowOfKey(TRQGridFrame *Grid, const QString &Key)
{
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (TRQObject *o = Grid->RQObjects(r); o && o->DBName() == Key)
            return r;
    // No row can have this number, so callers check for a value above 0 before they use the
    // result.
    return -1;
}

// Works off the events that edits and deletions post to the window. One round is not enough where
// handling an event posts another, hence four. It does not wait for anything that comes later, so
// editors that open by themselves are awaited with QTRY macros instead.
void CrSettle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

// Changes a cell the way a user does, through the grid's own editor, so that committing runs the
// window's reaction to the edit. A combo box gets the entry with this text, a line edit the text
// itself. A text the combo box does not offer gives index -1, which clears the choice instead of
// failing here.
void CrEnter(TRQGridFrame *Grid, int ACol, int ARow, const QString &Text)
{
    Grid->GoToCell(ACol, ARow);
    Grid->Edit(ACol, ARow);
    QWidget *ed = Grid->CurrentEditor();
    if (auto *cb = qobject_cast<QComboBox *>(ed))
        cb->setCurrentIndex(cb->findText(Text));
    else if (auto *le = qobject_cast<QLineEdit *>(ed))
        le->setText(Text);
    Grid->CommitEditor();
    CrSettle();
}

// Types into the editor that is open now.
void CrTypeOpen(TRQGridFrame *Grid, const QString &Text)
{
    // Uses whatever editor the grid has open and goes to no cell itself, so the caller first waits
    // until the expected editor is the current one. With no line edit open nothing is typed, and
    // the commit still runs.
    if (auto *le = qobject_cast<QLineEdit *>(Grid->CurrentEditor()))
        le->setText(Text);
    Grid->CommitEditor();
    CrSettle();
}

} // namespace

// Every test takes the same path: init() begins a session, Start() adds the rows and logs in,
// InReasons() runs the checks while the window is open, and Stored() then reads what reached the
// database. FBed is shared by the tests, so each one relies on init() and cleanup() for a fresh
// state.
class TCampaignReasonsFrmAdminTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TfrmCampaigns> FBed{QStringLiteral("actCampaigns")};

    // Gives the user admin the right on campaigns and the area North, and adds the reasons the
    // tests count on. The inserts come before FBed.Start() so that the rows exist when the session
    // is started.
    bool Start()
    {
        FBed.Servers->Host().Exec(
            "INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
            "object_class_gui_description) VALUES ('admin', 'own', 'Own', 'campaign', 'Campaign')");
        FBed.Servers->Host().Exec(
            "INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, subarea_name, "
            "subarea_gui_description) VALUES ('admin', 'nor', 'North', '', '')");
        // The expected results follow from these three rows: norDial has two reasons, one of them
        // under a feedback that the combo box does not offer, and northSales has a single one.
        FBed.Servers->Host().Exec(
            "INSERT INTO campaign_reason (campaign_name, feedback, reason, gui_description) VALUES "
            "('norDial', 'numberChanged', 'moved', 'Moved away'), ('norDial', 'noAnswer', 'lateCall', 'Late call'), "
            "('northSales', 'declined', 'tooExpensive', 'Too expensive')");
        return FBed.Start();
    }
    // Opens the campaign list, selects the campaign with this key and runs Inside while the
    // Reasons window is open over it. The result is true only if both windows opened. A QVERIFY
    // that fails within Inside leaves just that function, so the lines after the InReasons() call
    // still run.
    bool InReasons(const QString &Key, const std::function<void(TCampaignReasonsFrm &)> &Inside)
    {
        bool opened = false;
        const bool list = FBed.InWindow([&](TfrmCampaigns &List) {
            List.rqg->GoToCell(1, CrRowOfKey(List.rqg, Key));
            // A click on a disabled button does nothing and no window would appear. Skipping it
            // leaves opened false, which the caller's QVERIFY reports.
            if (List.btnReasons->isEnabled())
                opened = RunInModal<TCampaignReasonsFrm>([&] { List.btnReasons->click(); }, Inside);
        });
        return list && opened;
    }
    // Joins each stored reason into one text such as "noAnswer/lateCall/Late call", so a test can
    // compare the whole set with one list. The sort order is part of the expected values: declined
    // comes before noAnswer, and that before numberChanged.
    QStringList Stored(const QString &Campaign)
    {
        return FBed.Column(QStringLiteral("SELECT feedback || '/' || reason || '/' || gui_description FROM campaign_reason "
                                          "WHERE campaign_name = '%1' ORDER BY feedback, reason").arg(Campaign));
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init() { QVERIFY(FBed.Begin()); }
    void cleanup() { FBed.EndChecked(); }

    // A feedback without reasons is not offered but its reasons are listed; a stored reason's feedback and
    // key are read only; the empty blank row keeps OK enabled.
    void offeredAndReadOnly()
    {
        QVERIFY(Start());
        QVERIFY(InReasons(QStringLiteral("norDial"), [&](TCampaignReasonsFrm &Form) {
            QCOMPARE(Form.windowTitle(), QStringLiteral("Reasons [North dialer]"));
            QCOMPARE(Form.cggReasons->Cells(0, 0), QStringLiteral("Feedback"));
            QCOMPARE(Form.cggReasons->Cells(2, 0), QStringLiteral("Name in user interface"));
            const int late = CrRowOfKey(Form.cggReasons, QStringLiteral("lateCall"));
            const int moved = CrRowOfKey(Form.cggReasons, QStringLiteral("moved"));
            // A missing reason gives -1, so this check has to come before the rows are used as
            // cell positions.
            QVERIFY(late > 0 && moved > 0);
            QCOMPARE(Form.cggReasons->Cells(0, late), QStringLiteral("No answer"));
            // The row of lateCall shows "No answer" while the combo box lacks it, so the cell's
            // text cannot depend on the feedback being offered.
            QCOMPARE(Form.cbFeedback->findText(QStringLiteral("No answer")), -1);
            QVERIFY(Form.cbFeedback->findText(QStringLiteral("Number changed")) >= 0);
            QVERIFY(Form.cbFeedback->findText(QStringLiteral("Declined")) >= 0);
            QVERIFY(!Form.cggReasons->IsCellEditable(0, moved));
            QVERIFY(!Form.cggReasons->IsCellEditable(1, moved));
            QVERIFY(Form.cggReasons->IsCellEditable(2, moved));
            QVERIFY(Form.btnOK->isEnabled());
            // A display name changed and saved.
            CrEnter(Form.cggReasons, 2, moved, QStringLiteral("Moved house"));
            Form.btnOK->click();
            // Saving may outlast the click, so the check is repeated for up to five seconds until
            // the window has closed. Only then is the database read.
            QTRY_VERIFY_WITH_TIMEOUT(!Form.isVisible(), 5000);
        }));
        QCOMPARE(Stored(QStringLiteral("norDial")), (QStringList{"noAnswer/lateCall/Late call", "numberChanged/moved/Moved house"}));
    }

    // A feedback chosen in the blank row makes a reason and opens its key, then its name; a new reason
    // deleted leaves at once, a stored one stays locked until OK and is then gone on the server.
    void addAndDelete()
    {
        QVERIFY(Start());
        QVERIFY(InReasons(QStringLiteral("norDial"), [&](TCampaignReasonsFrm &Form) {
            // The blank row is the last one. With norDial's two reasons below the captions it is
            // row 3 of a grid with 4 rows.
            int blank = Form.cggReasons->RowCount() - 1;
            CrEnter(Form.cggReasons, 0, blank, QStringLiteral("Declined"));
            // The new reason takes over the row that was blank, so the same row number now leads
            // to an object.
            TCampaignReason *made = Form.ReasonOfRow(blank);
            QVERIFY(made && made->IsNew());
            QCOMPARE(made->Feedback()->DBName(), QStringLiteral("declined"));
            // Key and display name are still missing, so the unfinished reason blocks OK, unlike
            // the untouched blank row.
            QVERIFY(!Form.btnOK->isEnabled());
            // The next editor opens by itself after the commit, so the test polls for it. The cast
            // is needed because the compare macro wants the same type on both sides.
            QTRY_COMPARE_WITH_TIMEOUT(Form.cggReasons->CurrentEditor(), static_cast<QWidget *>(Form.edtReason), 2000);
            CrTypeOpen(Form.cggReasons, QStringLiteral("tooExpensive"));
            QTRY_COMPARE_WITH_TIMEOUT(Form.cggReasons->CurrentEditor(), static_cast<QWidget *>(Form.edtReasonGUIName), 2000);
            CrTypeOpen(Form.cggReasons, QStringLiteral("Too expensive"));
            QTRY_VERIFY_WITH_TIMEOUT(Form.btnOK->isEnabled(), 2000);
            // A second new one, deleted at once.
            blank = Form.cggReasons->RowCount() - 1;
            CrEnter(Form.cggReasons, 0, blank, QStringLiteral("Close"));
            // Choosing the feedback leads to the key editor. It is closed first so that the
            // deletion applies to the row and not to an edit in progress.
            Form.cggReasons->HideEditor();
            const int rows = Form.cggReasons->RowCount();
            Form.cggReasons->GoToCell(0, blank);
            Form.cggReasons->StdDel();
            CrSettle();
            // The count was taken after the reason was made, so losing exactly one row shows that
            // the new reason is gone and the blank row is still there.
            QCOMPARE(Form.cggReasons->RowCount(), rows - 1);
            // The stored one: marked, kept, locked.
            const int moved = CrRowOfKey(Form.cggReasons, QStringLiteral("moved"));
            Form.cggReasons->GoToCell(2, moved);
            Form.cggReasons->StdDel();
            CrSettle();
            QVERIFY(Form.ReasonOfRow(moved)->IsDeleted());
            QCOMPARE(CrRowOfKey(Form.cggReasons, QStringLiteral("moved")), moved);
            QVERIFY(!Form.cggReasons->IsCellEditable(2, moved));
            Form.btnOK->click();
            QTRY_VERIFY_WITH_TIMEOUT(!Form.isVisible(), 5000);
        }));
        // The second new reason, under "Close", was deleted before OK and leaves no trace here.
        QCOMPARE(Stored(QStringLiteral("norDial")), (QStringList{"declined/tooExpensive/Too expensive", "noAnswer/lateCall/Late call"}));
    }

    // A started campaign's stored reason cannot be deleted; two rows with the same feedback and reason are
    // duplicates and disable OK.
    void startedAndDuplicates()
    {
        QVERIFY(Start());
        QVERIFY(InReasons(QStringLiteral("northSales"), [&](TCampaignReasonsFrm &Form) {
            const int stored = CrRowOfKey(Form.cggReasons, QStringLiteral("tooExpensive"));
            Form.cggReasons->GoToCell(2, stored);
            Form.cggReasons->StdDel();
            CrSettle();
            QVERIFY(!Form.ReasonOfRow(stored)->IsDeleted());
            // Two new rows of one feedback and key.
            for (int i = 0; i < 2; ++i) {
                // Read anew in each round, since the first round fills the blank row and another
                // one follows it. The names become "Done 0" and "Done 1", so that only feedback
                // and key coincide.
                const int blank = Form.cggReasons->RowCount() - 1;
                CrEnter(Form.cggReasons, 0, blank, QStringLiteral("Close"));
                QTRY_COMPARE_WITH_TIMEOUT(Form.cggReasons->CurrentEditor(), static_cast<QWidget *>(Form.edtReason), 2000);
                CrTypeOpen(Form.cggReasons, QStringLiteral("done"));
                QTRY_COMPARE_WITH_TIMEOUT(Form.cggReasons->CurrentEditor(), static_cast<QWidget *>(Form.edtReasonGUIName), 2000);
                CrTypeOpen(Form.cggReasons, QStringLiteral("Done %1").arg(i));
            }
            CrSettle();
            const int first = CrRowOfKey(Form.cggReasons, QStringLiteral("done"));
            QCOMPARE(Form.CellState(0, first), vsDuplicate);
            QCOMPARE(Form.CellState(1, first), vsDuplicate);
            QCOMPARE(Form.CellState(1, first + 1), vsDuplicate);
            // The display name is not part of the duplicate rule, so its cell stays normal while
            // the other two are marked.
            QCOMPARE(Form.CellState(2, first), vsNormal);
            QCOMPARE(Form.cggReasons->OnMarkReason(1, first), QStringLiteral("Duplicate Feedback + Reason"));
            QVERIFY(!Form.btnOK->isEnabled());
            // A name breaking the display-name rule and an empty one.
            Form.ReasonOfRow(first + 1)->SetDBName(QStringLiteral("other"));
            // The values are set on the object and not through an editor, so the grid hears
            // nothing of it until Binding->Refresh(). The new key "other" ends the duplicate,
            // which leaves the name as the one thing wrong.
            Form.ReasonOfRow(first + 1)->SetGuiName(QString());
            Form.Binding->Refresh();
            QCOMPARE(Form.CellState(2, first + 1), vsMissing);
            QCOMPARE(Form.cggReasons->OnMarkReason(2, first + 1), QStringLiteral("Missing value"));
            // Called directly to have OK follow the new cell states before it is checked.
            Form.WMVerifyGrid();
            QVERIFY(!Form.btnOK->isEnabled());
            // The leading space makes the name invalid. It is not empty, so the state differs from
            // the missing value above.
            Form.ReasonOfRow(first + 1)->SetGuiName(QStringLiteral(" Lead"));
            Form.Binding->Refresh();
            QCOMPARE(Form.CellState(2, first + 1), vsInvalid);
            Form.ReasonOfRow(first + 1)->SetGuiName(QStringLiteral("Other"));
            Form.Binding->Refresh();
            Form.WMVerifyGrid();
            QVERIFY(Form.btnOK->isEnabled());
        }));
        // OK was never clicked, so neither the edits nor the new rows may have reached the
        // database.
        QCOMPARE(Stored(QStringLiteral("northSales")), QStringList{"declined/tooExpensive/Too expensive"});
    }

    // A refused add keeps the window open with the message; the reason stays new.
    void refusedAdd()
    {
        QVERIFY(Start());
        TSpFault fault;
        fault.ResultCode = 1;
        fault.FaultMessage = QStringLiteral("The feedback takes no reasons.");
        bool open = false, stillNew = false;
        QVERIFY(InReasons(QStringLiteral("norDial"), [&](TCampaignReasonsFrm &Form) {
            const int blank = Form.cggReasons->RowCount() - 1;
            CrEnter(Form.cggReasons, 0, blank, QStringLiteral("Declined"));
            QTRY_COMPARE_WITH_TIMEOUT(Form.cggReasons->CurrentEditor(), static_cast<QWidget *>(Form.edtReason), 2000);
            CrTypeOpen(Form.cggReasons, QStringLiteral("noBudget"));
            QTRY_COMPARE_WITH_TIMEOUT(Form.cggReasons->CurrentEditor(), static_cast<QWidget *>(Form.edtReasonGUIName), 2000);
            CrTypeOpen(Form.cggReasons, QStringLiteral("No budget"));
            // Set up after the edits and right before OK, so that the fault meets the save.
            FBed.Servers->Host().InjectFault(QStringLiteral("CampaignFeedbackReasonAdd2"), fault);
            Form.btnOK->click();
            CrSettle();
            open = Form.isVisible();
            TCampaignReason *r = Form.ReasonOfRow(CrRowOfKey(Form.cggReasons, QStringLiteral("noBudget")));
            stillNew = r && r->IsNew();
            // The grid's current object is the refused reason, so the user is left on the row that
            // needs attention.
            QCOMPARE(Form.cggReasons->RQObject(), static_cast<TRQObject *>(r));
        }));
        // Checked out here from copies, because the window is gone once InReasons() returns.
        QVERIFY(open);
        QVERIFY(stillNew);
        QVERIFY2(MessageBoxHook::ShownTexts().contains(
                     QStringLiteral("The change could not be saved because: The feedback takes no reasons.")),
                 qPrintable(MessageBoxHook::ShownTexts().join('|')));
        QCOMPARE(Stored(QStringLiteral("norDial")), (QStringList{"noAnswer/lateCall/Late call", "numberChanged/moved/Moved away"}));
    }
};

// The test class is declared in this .cpp, so the code moc generates for it has to be included at
// the end.
QTEST_MAIN(TCampaignReasonsFrmAdminTest)
#include "campaignreasonsfrm_admin_qtest.moc"
