// The campaign records window inside Admin, logged in against the three test servers and opened from the
// campaign list's "Campaign records" for the selected campaign: the search as sent (statuses, a criterion
// with "~"), the counters, the questions of the bulk operations and what they store, and the call record
// window's phone numbers for a new campaign record.
#include "campaigns/gui/callrecordaddfrm.h"
#include "campaigns/gui/campaignsfrm.h"
#include "campaigns/gui/camprecform.h"

#include "base/gui/messagedialogs.h"
#include "campaigns/callrecord.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "recordgrid_helper.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/areafilterframe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace {

int RowOfKey(TRQGridFrame *Grid, const QString &Key)
{
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (const TRQObject *o = Grid->RQObjects(r); o && o->DBName() == Key)
            return r;
    return -1;
}

// The administrator types a criterion into the last row: the key chosen, then the value typed.
void TypeCriterion(TCampRecForm &Form, const QString &KeyText, const QString &Value)
{
    TRQGridFrame *grid = Form.cggSearch;
    const int row = grid->RowCount() - 1;
    grid->GoToCell(0, row);
    grid->Edit(0, row);
    if (auto *cb = qobject_cast<QComboBox *>(grid->CurrentEditor()))
        cb->setCurrentIndex(cb->findText(KeyText));
    grid->CommitEditor();
    grid->GoToCell(2, row);
    grid->Edit(2, row);
    if (auto *le = qobject_cast<QLineEdit *>(grid->CurrentEditor()))
        le->setText(Value);
    grid->CommitEditor();
}

} // namespace

class TCampRecFormAdminTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;

    bool Start()
    {
        auto &host = FBed.Servers->Host();
        host.Exec("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
                  "object_class_gui_description) VALUES ('admin', 'own', 'Own', 'campaign', 'Campaign')");
        host.Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, subarea_name, "
                  "subarea_gui_description) VALUES ('admin', 'nor', 'North', '', '')");
        host.Exec("INSERT OR IGNORE INTO udata (udata_key, gui_description, type, stat_mode, is_permanent) VALUES "
                  "('phoneNumber1', 'First phone number', 'write', 'store', 0), ('phoneNumber3', 'Third phone "
                  "number', 'write', 'store', 0), ('comment', 'Comment', 'write', 'throw', 0)");
        host.Exec("INSERT INTO campaign_udata_key (campaign_name, udata_key) VALUES ('northSales', 'phoneNumber1'), "
                  "('northSales', 'phoneNumber2'), ('northSales', 'phoneNumber3'), ('northSales', 'comment')");
        return FBed.Start();
    }
    QString Seed(const QString &Status, const QString &Phone, const QString &Comment)
    {
        auto &host = FBed.Servers->Host();
        host.Exec("INSERT INTO campaign_record (campaign_name, record_status, errand, phone_number1) VALUES "
                  "('northSales', :s, 'sales', :p)",
                  {{"s", Status}, {"p", Phone}});
        const QString id = FBed.Value(QStringLiteral("SELECT MAX(record_id) FROM campaign_record"));
        host.Exec("INSERT INTO campaign_record_value (record_id, udata_key, udata_value) VALUES (:id, 'comment', :c)",
                  {{"id", id.toInt()}, {"c", Comment}});
        return id;
    }
    QString Stored(const QString &Id)
    {
        return FBed.Value(QStringLiteral("SELECT record_status FROM campaign_record WHERE record_id = ") + Id);
    }
    // The campaign list, northSales selected, its "Campaign records".
    bool InWindow(const std::function<void(TCampRecForm &)> &Inside)
    {
        bool opened = false;
        const bool list = RunInActionWindow<TfrmCampaigns>(*FBed.Main, QStringLiteral("actCampaigns"), [&](TfrmCampaigns &Campaigns) {
            ChooseArea(Campaigns.AreaFilter, QStringLiteral("North"));
            Campaigns.rqg->GoToCell(0, RowOfKey(Campaigns.rqg, QStringLiteral("northSales")));
            opened = RunInModal<TCampRecForm>([&] { Campaigns.btnCallRecs->click(); }, Inside);
        }, true);
        return list && opened;
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init() { QVERIFY(FBed.Begin()); }
    void cleanup() { FBed.EndChecked(); }

    void theSearchAsSentAndItsCounters()
    {
        const QString tilde = Seed(QStringLiteral("open"), QStringLiteral("+4670001"), QStringLiteral("call 5~6"));
        Seed(QStringLiteral("open"), QStringLiteral("+4670002"), QStringLiteral("other"));
        Seed(QStringLiteral("paused"), QStringLiteral("+4670003"), QStringLiteral("call 5~6"));
        QVERIFY(Start());
        QVERIFY(InWindow([&](TCampRecForm &Form) {
            QCOMPARE(Form.windowTitle(), QStringLiteral("Campaign records"));
            QCOMPARE(Form.Panel(8), QStringLiteral("No search has been performed yet."));
            QVERIFY(Form.Panel(1).isEmpty() && Form.Panel(3).isEmpty());
            QCOMPARE(Form.StatusConstraint(), QStringLiteral("open"));
            QVERIFY(Form.CriteriaText().isEmpty());
            Form.btnFetch->click();
            QCOMPARE(Form.Records()->Count(), 2);
            QCOMPARE(Form.Panel(0) + Form.Panel(1) + Form.Panel(2) + Form.Panel(3), QStringLiteral("Fetched:2of2"));
            QVERIFY(Form.Panel(8).isEmpty());

            // A criterion holding "~": sent with a backslash before it, and found.
            TypeCriterion(Form, QStringLiteral("Comment"), QStringLiteral("call 5~6"));
            QCOMPARE(Form.CriteriaText(), QStringLiteral("comment~=~call 5\\~6"));
            Form.btnFetch->click();
            QCOMPARE(Form.Records()->Count(), 1);
            QCOMPARE(Form.Records()->GetItem(0)->DBName(), tilde);

            // The fetch limit below the total: both counters shown.
            Form.cggSearch->GoToCell(0, 1);
            Form.cggSearch->StdDel();
            Form.chPaused->setChecked(true);
            Form.sedFetchLimit->SetValue(2);
            Form.btnFetch->click();
            QCOMPARE(Form.Panel(1) + Form.Panel(2) + Form.Panel(3), QStringLiteral("2of3"));
        }));
    }

    void bulkOperationsAskAndStore()
    {
        QStringList ids;
        for (int i = 0; i < 5; ++i)
            ids << Seed(i < 3 ? QStringLiteral("open") : QStringLiteral("paused"), QStringLiteral("+467001%1").arg(i),
                        QStringLiteral("r%1").arg(i));
        QVERIFY(Start());
        QVERIFY(InWindow([&](TCampRecForm &Form) {
            Form.chPaused->setChecked(true);
            Form.btnFetch->click();
            QCOMPARE(Form.Records()->Count(), 5);
            // Five rows of which three are open: pausing asks.
            SelectRecordRows(Form.cggRecords, 1, 5);
            MessageBoxHook::Reset();
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            Form.btnPause->click();
            QCOMPARE(MessageBoxHook::ShownTexts(),
                     QStringList{"You are about to pause 3 records.\n(2 records are inapplicable for the operation.)"});
            QCOMPARE(FBed.Value(QStringLiteral("SELECT COUNT(*) FROM campaign_record WHERE record_status = 'paused'")),
                     QStringLiteral("5"));
            for (int r = 1; r < Form.cggRecords->RowCount(); ++r)
                QCOMPARE(static_cast<TCallRecord *>(Form.cggRecords->RQObjects(r))->GetStatusText(), QStringLiteral("paused"));

            // One record of one row: unpausing asks nothing; closing it asks, being final.
            Form.cggRecords->GoToCell(0, 1);
            const QString first = Form.cggRecords->RQObjects(1)->DBName();
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            Form.btnUnpause->click();
            QVERIFY(MessageBoxHook::ShownTexts().isEmpty());
            QCOMPARE(Stored(first), QStringLiteral("open"));
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            Form.btnClose->click();
            QCOMPARE(MessageBoxHook::ShownTexts(),
                     QStringList{"You are about to close 1 records.\nThis operation can not be undone."});
            QCOMPARE(Stored(first), QStringLiteral("closed"));
            QCOMPARE(static_cast<TCallRecord *>(Form.cggRecords->RQObjects(1))->GetStatusText(), QStringLiteral("closed"));
        }));
    }

    // A refusal stops the operation at its record with the server's message; erasing keeps the rows of
    // the records the server did not erase.
    void refusalsStopAndKeepTheirRows()
    {
        QStringList open, closed;
        for (int i = 0; i < 3; ++i)
            open << Seed(QStringLiteral("open"), QStringLiteral("+467002%1").arg(i), QStringLiteral("o%1").arg(i));
        for (int i = 0; i < 2; ++i)
            closed << Seed(QStringLiteral("closed"), QStringLiteral("+467003%1").arg(i), QStringLiteral("c%1").arg(i));
        QVERIFY(Start());
        QVERIFY(InWindow([&](TCampRecForm &Form) {
            Form.btnFetch->click();
            QCOMPARE(Form.Records()->Count(), 3);
            FBed.Servers->Host().InjectFault(QStringLiteral("OutboundCampaignChangeRecord"),
                                             TSpFault{7, false, QStringLiteral("The record is being called."), 1, 1});
            SelectRecordRows(Form.cggRecords, 1, 3);
            MessageBoxHook::Reset();
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok, QMessageBox::Ok});
            Form.btnPause->click();
            const QStringList shown = MessageBoxHook::ShownTexts();
            QCOMPARE(shown.size(), 2);
            QCOMPARE(shown.first(), QStringLiteral("You are about to pause 3 records."));
            QVERIFY2(shown.last().contains(QStringLiteral("The record is being called.")), qPrintable(shown.last()));
            const QString first = Form.cggRecords->RQObjects(1)->DBName();
            QCOMPARE(FBed.Value(QStringLiteral("SELECT COUNT(*) FROM campaign_record WHERE record_status = 'paused'")),
                     QStringLiteral("1"));
            QCOMPARE(Stored(first), QStringLiteral("paused"));
            for (int r = 1; r < Form.cggRecords->RowCount(); ++r) {
                const auto *rec = static_cast<TCallRecord *>(Form.cggRecords->RQObjects(r));
                QCOMPARE(rec->GetStatusText(), Stored(rec->DBName()));
            }

            // The closed records: the second erase refused, its row stays.
            Form.chOpen->setChecked(false);
            Form.chClosed->setChecked(true);
            Form.btnFetch->click();
            QCOMPARE(Form.Records()->Count(), 2);
            const QString kept = Form.cggRecords->RQObjects(2)->DBName();
            FBed.Servers->Host().InjectFault(QStringLiteral("OutboundCampaignEraseRecordAdmin"),
                                             TSpFault{7, false, QStringLiteral("Not now."), 1, 1});
            SelectRecordRows(Form.cggRecords, 1, 2);
            MessageBoxHook::Reset();
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            Form.btnDelete->click();
            QCOMPARE(MessageBoxHook::ShownTexts().first(),
                     QStringLiteral("You are about to delete 2 records.\nThis operation can not be undone."));
            QCOMPARE(FBed.Value(QStringLiteral("SELECT COUNT(*) FROM campaign_record WHERE record_status = 'closed'")),
                     QStringLiteral("1"));
            QCOMPARE(Form.cggRecords->RowCount() - 1, 1);
            QCOMPARE(Form.cggRecords->RQObjects(1)->DBName(), kept);
            QCOMPARE(Form.Records()->Count(), 1);
        }));
    }

    void aNewRecordNeedsAPhoneNumber()
    {
        QVERIFY(Start());
        QVERIFY(InWindow([&](TCampRecForm &Form) {
            QVERIFY(Form.rbCampaign->isChecked());
            QVERIFY(RunInModal<TCallRecordAddFrm>([&] { Form.btnAdd->click(); }, [&](TCallRecordAddFrm &Rec) {
                QCOMPARE(Rec.windowTitle(), QStringLiteral("Create campaign record"));
                QVERIFY(Rec.pnlPhone->isVisibleTo(&Rec));
                QVERIFY(Rec.chAllowDuplicatePhone->isVisibleTo(&Rec));
                QCOMPARE(Rec.cggPhones->RowCount() - 1, 3);
                // All three numbers empty: OK disabled, the empty numbers say why.
                QVERIFY(!Rec.btnOK->isEnabled());
                TGridHintInfo hint;
                Rec.cggPhones->OnCellHint(Rec.cggPhones, 1, 1, hint);
                QCOMPARE(hint.HintStr, QStringLiteral("You must enter at least one valid telephone number."));
                // A number typed into the second row: OK enabled, that row marked to be called next.
                Rec.cggPhones->GoToCell(1, 2);
                Rec.cggPhones->Edit(1, 2);
                if (auto *le = qobject_cast<QLineEdit *>(Rec.cggPhones->CurrentEditor()))
                    le->setText(QStringLiteral("+4670555"));
                Rec.cggPhones->CommitEditor();
                QVERIFY(Rec.btnOK->isEnabled());
                QCOMPARE(Rec.cggPhones->Cells(2, 2), QStringLiteral("1"));
                Rec.btnOK->click();
            }));
            QCOMPARE(FBed.Value(QStringLiteral("SELECT phone_number2 || '|' || record_status FROM campaign_record")),
                     QStringLiteral("+4670555|open"));
            QCOMPARE(Form.Records()->Count(), 1);
        }));
    }
};

QTEST_MAIN(TCampRecFormAdminTest)
#include "camprecform_admin_qtest.moc"
