// The window "Campaign contact data windows" inside Admin, logged in against the three test servers and
// opened from the campaign list's Contact data: which keys each window shows and offers, placing,
// moving and deleting keys, a change of lines alone saved, the rules on editing, a refused add rolled
// back, and a renamed window read back.
#include "campaigns/gui/campaignagentviewsfrm.h"

#include "base/gui/messagedialogs.h"
#include "campaigns/campaign.h"
#include "campaigns/campaignudatawindows.h"
#include "campaigns/gui/campaignsfrm.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/gridrowmoveframe.h"
#include "shell/kit/tests/drawntexts_helper.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

using TUf = TfmeCampaignUData;

namespace {

int UvRowOfKey(TRQGridFrame *Grid, const QString &Key)
{
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (TRQObject *o = Grid->RQObjects(r); o && o->DBName() == Key)
            return r;
    return -1;
}

void UvSettle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

void UvEnter(TRQGridFrame *Grid, int ACol, int ARow, const QString &Text)
{
    Grid->GoToCell(ACol, ARow);
    Grid->Edit(ACol, ARow);
    QWidget *ed = Grid->CurrentEditor();
    QVERIFY(ed);
    if (auto *cb = qobject_cast<QComboBox *>(ed)) {
        QVERIFY2(cb->findText(Text) >= 0, qPrintable(Text));
        cb->setCurrentIndex(cb->findText(Text));
    } else if (auto *le = qobject_cast<QLineEdit *>(ed)) {
        le->setText(Text);
    }
    Grid->CommitEditor();
    UvSettle();
}

QStringList UvNames(const TRQObjectList &List)
{
    QStringList names;
    for (TRQObject *o : List)
        names << o->DBName();
    return names;
}

QStringList UvComboItems(QComboBox *Box)
{
    QStringList items;
    for (int i = 0; i < Box->count(); ++i)
        items << Box->itemText(i);
    return items;
}

} // namespace

class TCampaignAgentViewsFrmAdminTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TfrmCampaigns> FBed{QStringLiteral("actCampaigns")};

    // northSales carries three more keys (isVip is read only); window 1 shows three, window 2 one; a row
    // names a window 3 the campaign lacks.
    bool Start()
    {
        FBed.Servers->Host().Exec(
            "INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
            "object_class_gui_description) VALUES ('admin', 'own', 'Own', 'campaign', 'Campaign')");
        FBed.Servers->Host().Exec(
            "INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, subarea_name, "
            "subarea_gui_description) VALUES ('admin', 'nor', 'North', '', '')");
        FBed.Servers->Host().Exec("INSERT INTO campaign_udata_key (campaign_name, udata_key) VALUES ('northSales', 'isVip'), "
                                  "('northSales', 'prio'), ('northSales', 'phoneNumber2')");
        FBed.Servers->Host().Exec("INSERT INTO campaign_window_udata (campaign_name, window_no, pos, udata_key, edit, lines) "
                                  "VALUES ('northSales', 1, 1, 'prio', 0, 1), ('northSales', 1, 2, 'phoneNumber2', 1, 1), "
                                  "('northSales', 3, 0, 'prio', 0, 1)");
        return FBed.Start();
    }
    bool InWindows(const std::function<void(TCampaignAgentViewsFrm &)> &Inside)
    {
        bool opened = false;
        const bool list = FBed.InWindow([&](TfrmCampaigns &List) {
            List.rqg->GoToCell(1, UvRowOfKey(List.rqg, QStringLiteral("northSales")));
            if (List.btnCDWindows->isEnabled())
                opened = RunInModal<TCampaignAgentViewsFrm>([&] { List.btnCDWindows->click(); }, Inside);
        });
        return list && opened;
    }
    // "key/edit/lines" of a window's stored keys in position order.
    QStringList Stored(int Window)
    {
        return FBed.Column(QStringLiteral("SELECT udata_key || '/' || edit || '/' || lines FROM campaign_window_udata "
                                          "WHERE campaign_name = 'northSales' AND window_no = %1 ORDER BY pos")
                               .arg(Window));
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init() { QVERIFY(FBed.Begin()); }
    void cleanup() { FBed.EndChecked(); }

    // A key of window 2 only is offered in window 1; the row of window 3 is left out.
    void keysByWindow()
    {
        QVERIFY(Start());
        QVERIFY(InWindows([&](TCampaignAgentViewsFrm &Form) {
            QCOMPARE(Form.windowTitle(), QStringLiteral("Campaign contact data windows [North sales]"));
            QCOMPARE(Form.lblAddHelp->text(), QStringLiteral("To add a new row, select a Contact data key on the last (empty) row"));
            QCOMPARE(Form.lblDelHelp->text(), QStringLiteral("To delete a row, change Contact data key to \"\""));
            QCOMPARE(Form.Windows()->Count(), 2);
            TCampaignAUdata *w1 = Form.fmeUdata1->Window();
            TCampaignAUdata *w2 = Form.fmeUdata2->Window();
            QCOMPARE(w1->WindowNo(), 1);
            QCOMPARE(w2->WindowNo(), 2);
            QCOMPARE(Form.fmeUdata1->lblWindow->text(), QStringLiteral("Contact data window 1 in Quor Agent"));
            QCOMPARE(Form.fmeUdata2->edtWindowName->text(), QStringLiteral("Details"));
            QCOMPARE(UvNames(w1->Selected()), (QStringList{"customerName", "prio", "phoneNumber2"}));
            QCOMPARE(UvNames(w2->Selected()), QStringList{"language"});
            QVERIFY(UvNames(w1->Available()).contains(QStringLiteral("language")));
            QVERIFY(!UvNames(w2->Available()).contains(QStringLiteral("language")));
            TRQGridFrame *g2 = Form.fmeUdata2->cggUdata;
            QCOMPARE(g2->Cells(TUf::ucLines, 1), QStringLiteral("2"));
            QCOMPARE(g2->Cells(TUf::ucEdit, 1), QStringLiteral("No"));
            for (int i = 0; i < 2; ++i)
                QVERIFY(Form.Windows()->GetItem(i)->IsSaved());
            // Made higher, the window can be made as low again (the upper frame keeps its height) ...
            const int h = Form.height();
            const int upper = Form.fmeUdata1->height();
            Form.resize(Form.width(), h + 200);
            UvSettle();
            QCOMPARE(Form.fmeUdata1->height(), upper);
            Form.resize(Form.width(), h);
            UvSettle();
            QCOMPARE(Form.height(), h);
            // ... but not lower than the upper frame and the lower one's minimum.
            Form.resize(Form.width(), 100);
            UvSettle();
            QVERIFY(Form.fmeUdata2->height() >= Form.fmeUdata2->minimumHeight());
            QVERIFY(Form.height() >= Form.fmeUdata1->height() + Form.fmeUdata2->minimumHeight());
        }));
    }

    // Every opening shows the windows' keys whole, also after an opening left with Cancel or OK.
    void theKeysAreShownWholeAtEveryOpening()
    {
        QVERIFY(Start());
        for (int opening = 1; opening <= 3; ++opening)
            QVERIFY(InWindows([&](TCampaignAgentViewsFrm &Form) {
                QTRY_VERIFY(Form.fmeUdata2->cggUdata->isVisible());
                for (TfmeCampaignUData *frame : {Form.fmeUdata1, Form.fmeUdata2}) {
                    const QStringList cut = CellsNotShownWhole(*frame->cggUdata);
                    QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("opening %1: ").arg(opening) + cut.join(u", ")));
                }
                (opening == 2 ? Form.btnOK : Form.btnCancel)->click();
            }));
    }

    // A key put on row 1 sends the former one back; a key of another row typed there takes row 1's key
    // away; moving rows and deleting one change the stored order and give the key back to both lists.
    void placeMoveAndDelete()
    {
        QVERIFY(Start());
        QVERIFY(InWindows([&](TCampaignAgentViewsFrm &Form) {
            TfmeCampaignUData *f = Form.fmeUdata1;
            TRQGridFrame *g = f->cggUdata;
            TCampaignAUdata *w = f->Window();
            UvEnter(g, TUf::ucDBName, 1, QStringLiteral("language"));
            QCOMPARE(UvNames(w->Selected()), (QStringList{"language", "prio", "phoneNumber2"}));
            QVERIFY(UvNames(w->Available()).contains(QStringLiteral("customerName")));
            QCOMPARE(g->Cells(TUf::ucGuiName, 1), QStringLiteral("Language"));
            // The key shown on row 3 put onto row 1: not an available key, so row 1's key goes back.
            f->KeyCellLeft(TUf::ucDBName, 1, QStringLiteral("phoneNumber2"));
            QCOMPARE(UvNames(w->Selected()), (QStringList{"prio", "phoneNumber2"}));
            QVERIFY(UvNames(w->Available()).contains(QStringLiteral("language")));
            QCOMPARE(g->RowCount(), 4);
            // Add opens the caption editor of the blank row.
            g->StdAdd();
            QCOMPARE(g->CurrentEditor(), static_cast<QWidget *>(f->cbGuiName));
            QCOMPARE(g->Row(), g->RowCount() - 1);
            g->HideEditor();
            // A new key on the blank row, then moved up (Ctrl+Up).
            UvEnter(g, TUf::ucGuiName, g->RowCount() - 1, QStringLiteral("Customer name"));
            QCOMPARE(UvNames(w->Selected()), (QStringList{"prio", "phoneNumber2", "customerName"}));
            g->GoToCell(0, 3);
            QTest::keyClick(g->Grid(), Qt::Key_Up, Qt::ControlModifier);
            UvSettle();
            QCOMPARE(UvNames(w->Selected()), (QStringList{"prio", "customerName", "phoneNumber2"}));
            QCOMPARE(g->Cells(0, 2), QStringLiteral("customerName"));
            // Deleting prio gives it back to both combos.
            g->GoToCell(0, UvRowOfKey(g, QStringLiteral("prio")));
            g->StdDel();
            UvSettle();
            QCOMPARE(UvNames(w->Selected()), (QStringList{"customerName", "phoneNumber2"}));
            const int blank = g->RowCount() - 1;
            g->GoToCell(TUf::ucDBName, blank);
            g->Edit(TUf::ucDBName, blank);
            QVERIFY(UvComboItems(f->cbDBName).contains(QStringLiteral("prio")));
            g->HideEditor();
            g->Edit(TUf::ucGuiName, blank);
            QVERIFY(UvComboItems(f->cbGuiName).contains(QStringLiteral("Priority")));
            g->HideEditor();
            Form.btnOK->click();
            QTRY_VERIFY_WITH_TIMEOUT(!Form.isVisible(), 5000);
        }));
        QCOMPARE(Stored(1), (QStringList{"customerName/1/1", "phoneNumber2/1/1"}));
        QCOMPARE(Stored(2), QStringList{"language/0/2"});
    }

    // Lines alone changed saves the window; a read-only key never gets "Allow edit"; row 100 is not
    // edited.
    void linesAloneAndEditRules()
    {
        QVERIFY(Start());
        QVERIFY(InWindows([&](TCampaignAgentViewsFrm &Form) {
            TRQGridFrame *g2 = Form.fmeUdata2->cggUdata;
            TCampaignAUdata *w2 = Form.fmeUdata2->Window();
            UvEnter(g2, TUf::ucLines, 1, QStringLiteral("4"));
            QVERIFY(!w2->IsSelfChanged());
            QVERIFY(!w2->Selected().GetRQObject(0)->IsSaved());
            QVERIFY(!g2->IsCellEditable(TUf::ucLines, g2->RowCount() - 1));
            // isVip is read only: no "Allow edit".
            TRQGridFrame *g1 = Form.fmeUdata1->cggUdata;
            UvEnter(g1, TUf::ucDBName, g1->RowCount() - 1, QStringLiteral("isVip"));
            const int vip = UvRowOfKey(g1, QStringLiteral("isVip"));
            QVERIFY(vip > 0);
            QVERIFY(!g1->IsCellEditable(TUf::ucEdit, vip));
            QVERIFY(g1->IsCellEditable(TUf::ucEdit, 1));
            QVERIFY(g1->IsCellEditable(TUf::ucLines, vip));
            // Rows past 99 are not edited.
            g1->SetRowCount(102);
            QVERIFY(g1->IsCellEditable(TUf::ucDBName, 99));
            QVERIFY(!g1->IsCellEditable(TUf::ucDBName, 100));
            Form.fmeUdata1->SetWindow(Form.fmeUdata1->Window());
            Form.btnOK->click();
            QTRY_VERIFY_WITH_TIMEOUT(!Form.isVisible(), 5000);
        }));
        QCOMPARE(Stored(2), QStringList{"language/0/4"});
        QCOMPARE(Stored(1), (QStringList{"customerName/1/1", "prio/0/1", "phoneNumber2/1/1", "isVip/0/1"}));
    }

    // The second add refused: the window's keys stay on the server as they were; OK keeps the window
    // open, Cancel closes it.
    void refusedAddRolledBack_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("open");
        QTest::newRow("ok") << int(QMessageBox::Ok) << true;
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << false;
    }
    void refusedAddRolledBack()
    {
        QFETCH(int, answer);
        QFETCH(bool, open);
        QVERIFY(Start());
        TSpFault fault;
        fault.ResultCode = 1;
        fault.FaultMessage = QStringLiteral("Key locked.");
        fault.Skip = 1;
        fault.Times = 1;
        bool stayed = false;
        QVERIFY(InWindows([&](TCampaignAgentViewsFrm &Form) {
            TRQGridFrame *g = Form.fmeUdata1->cggUdata;
            g->GoToCell(0, 1);
            QTest::keyClick(g->Grid(), Qt::Key_Down, Qt::ControlModifier);
            UvSettle();
            QCOMPARE(UvNames(Form.fmeUdata1->Window()->Selected()), (QStringList{"prio", "customerName", "phoneNumber2"}));
            FBed.Servers->Host().InjectFault(QStringLiteral("CampaignRQAUdataAdd2"), fault);
            MessageBoxHook::SetNextAnswers({QMessageBox::StandardButton(answer)});
            Form.btnOK->click();
            UvSettle();
            stayed = Form.isVisible();
            if (stayed) {
                QVERIFY(!Form.fmeUdata1->Window()->IsSaved());
                Form.btnCancel->click();
            }
        }));
        QCOMPARE(stayed, open);
        QCOMPARE(MessageBoxHook::ShownTexts().value(0),
                 QStringLiteral("The change could not be saved because: \r\nCustomer (1) - The change could not be saved "
                                "because: Key locked."));
        QCOMPARE(Stored(1), (QStringList{"customerName/1/1", "prio/0/1", "phoneNumber2/1/1"}));
    }

    // A campaign with one window only: the other frame is empty and disabled, and only the loaded window
    // is saved.
    void oneWindowOnly()
    {
        FBed.Servers->Host().Exec("DELETE FROM campaign_window WHERE campaign_name = 'northSales' AND window_no = 2");
        QVERIFY(Start());
        QVERIFY(InWindows([&](TCampaignAgentViewsFrm &Form) {
            QCOMPARE(Form.Windows()->Count(), 1);
            QVERIFY(!Form.fmeUdata2->Window());
            QVERIFY(!Form.fmeUdata2->isEnabled());
            QCOMPARE(Form.fmeUdata2->cggUdata->RQObjects(1), static_cast<TRQObject *>(nullptr));
            Form.fmeUdata1->edtWindowName->setText(QStringLiteral("Person"));
            Q_EMIT Form.fmeUdata1->edtWindowName->editingFinished();
            Form.btnOK->click();
            QTRY_VERIFY_WITH_TIMEOUT(!Form.isVisible(), 5000);
        }));
        QCOMPARE(FBed.Column(QStringLiteral("SELECT window_no || '/' || gui_description FROM campaign_window WHERE "
                                            "campaign_name = 'northSales' ORDER BY window_no")),
                 QStringList{"1/Person"});
    }

    // A renamed window is read back with its new name.
    void renamedWindowReadBack()
    {
        QVERIFY(Start());
        QVERIFY(InWindows([&](TCampaignAgentViewsFrm &Form) {
            Form.fmeUdata2->edtWindowName->setText(QStringLiteral("Notes"));
            Q_EMIT Form.fmeUdata2->edtWindowName->editingFinished();
            QVERIFY(!Form.fmeUdata2->Window()->IsSaved());
            Form.btnOK->click();
            QTRY_VERIFY_WITH_TIMEOUT(!Form.isVisible(), 5000);
        }));
        QVERIFY(InWindows([&](TCampaignAgentViewsFrm &Form) {
            QCOMPARE(Form.fmeUdata2->edtWindowName->text(), QStringLiteral("Notes"));
            QCOMPARE(Form.fmeUdata2->Window()->GuiName(), QStringLiteral("Notes"));
        }));
        QCOMPARE(Stored(2), QStringList{"language/0/2"});
    }
};

QTEST_MAIN(TCampaignAgentViewsFrmAdminTest)
#include "campaignagentviewsfrm_admin_qtest.moc"
