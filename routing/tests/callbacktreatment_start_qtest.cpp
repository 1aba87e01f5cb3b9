// The callback treatment model in Admin's own session against the test servers: what the area's and
// the queues' server rows make of each configuration, and which calls a save makes in which order.
#include "routing/callbacktreatment.h"

#include "base/exceptions.h"
#include "model/domain.h"
#include "model/modelsession.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "testserver/fixture.h"

#include <QTest>

class TCallbackTreatmentStartTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;
    std::unique_ptr<TOrgArea> FNorth;

    int Calls(const char *Method) const { return FBed.Servers->Host().CallCount(QString::fromLatin1(Method)); }
    QString Cell(const QString &Sql) const { return FBed.Column(Sql).value(0); }
    // The configuration of one queue of the manager's exceptions.
    static TDomainTreatments *Of(TTreatmentManager &Manager, const QString &Key)
    {
        return Manager.GetExceptions()->FindByDomain(Key);
    }
    static QString Feedback(const TDomainTreatments *Config, TFeedbackType Type)
    {
        const TFTreatment *t = Config->GetFTreatment(Type);
        return TreatmentDBName(t->Treatment()) + "/" + QString::number(t->Delay());
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        TSpHost &host = FBed.Servers->Host();
        // Callback queues of North: one without rows, one with rule rows only, a waiting list; a row of
        // a feedback the program does not know.
        host.Exec("INSERT INTO dom_domain (domain_name, orgarea_name, gui_description, media, direction, "
                  "distribution) VALUES ('nout_plain', 'nor', 'North plain callbacks', 'call', 'outgoing', "
                  "'push'), ('nout_rules', 'nor', 'North rule callbacks', 'call', 'outgoing', 'push'), "
                  "('nout_wait', 'nor', 'North callback waiting list', 'call', 'outgoing', 'pull')");
        host.Exec("INSERT INTO cb_rule_treatment (orgarea_name, domain_name, rule_name, rule_threshold) VALUES "
                  "('nor', 'nout_rules', 'ruleBusy', 8)");
        host.Exec("INSERT INTO cb_feedback_treatment (orgarea_name, domain_name, feedback, treatment, use_delay, "
                  "active, delay) VALUES ('nor', '', 'mystery', 'close', 0, 1, 0)");
        QVERIFY(FBed.Start());
        FNorth = std::make_unique<TOrgArea>(QStringLiteral("nor"), QStringLiteral("North"), false);
        FNorth->SetAllSubAreas(true);
        FNorth->SetSaved();
    }
    void cleanup()
    {
        QVERIFY2(FBed.Servers->Host().MalformedCalls().isEmpty(), "a call the servers refused");
        FNorth.reset();
        FBed.End();
    }

    // The area's active rows give its values, every row its kinds; queues without rows follow the area,
    // queues with only rule rows have their own configuration that the server does not hold yet.
    void loadingMakesTheConfigurations()
    {
        TTreatmentManager manager;
        manager.SetOrgArea(FNorth.get());
        TDomainTreatments *area = manager.GetAreaTreatments();
        QCOMPARE(Feedback(area, ftBusy), QStringLiteral("reschedule/5"));
        QCOMPARE(Feedback(area, ftRetry), QStringLiteral("reschedule/0"));
        QCOMPARE(Feedback(area, ftNrChanged), QStringLiteral("close/0"));
        QCOMPARE(area->GetRTreatment(rtMaxLimit)->Threshold(), 10);
        QVERIFY(manager.AllowedKinds(ftBusy).Has(2));
        QVERIFY(!manager.AllowedKinds(ftBusy).Has(1));
        QVERIFY(manager.AllowedKinds(ftNrChanged).Has(1)); // an inactive row still counts
        QVERIFY(!manager.AllowedKinds(ftWrongNr).HasOtherThan(0));
        QStringList queues;
        for (int i = 0; i < manager.GetExceptions()->Count(); ++i) {
            const TDomainTreatments *c = manager.GetExceptions()->GetItem(i);
            queues << c->DBName() + (c->UsesAreaConfiguration() ? " area" : " own") + (c->Stored() ? " stored" : "");
        }
        queues.sort();
        QCOMPARE(queues, (QStringList{"nout_plain area", "nout_rules own", "nout_sales own stored", "nout_wait area"}));
        QCOMPARE(Feedback(Of(manager, "nout_sales"), ftBusy), QStringLiteral("reschedule/10"));
        QCOMPARE(Of(manager, "nout_rules")->GetRTreatment(rtBusy)->Threshold(), 8);
        QVERIFY(manager.IsSaved());
    }

    // A queue with rule rows only is added first, then only what changed after the copy is sent; a stored
    // queue set back to the area's configuration is deleted without change calls; the area names itself,
    // a queue itself.
    void savingAddsChangesAndDeletes()
    {
        TTreatmentManager manager;
        manager.SetOrgArea(FNorth.get());
        TDomainTreatments *area = manager.GetAreaTreatments();
        TDomainTreatments *rules = Of(manager, "nout_rules");
        rules->GetFTreatment(ftNoAnswer)->SetTreatment(TreatmentReschedule);
        rules->GetFTreatment(ftNoAnswer)->SetDelay(45);
        TDomainTreatments *plain = Of(manager, "nout_plain");
        plain->SetUsesAreaConfiguration(false);
        plain->CopyValues(*area);
        plain->GetFTreatment(ftBusy)->SetDelay(7);
        Of(manager, "nout_sales")->SetUsesAreaConfiguration(true);
        area->GetFTreatment(ftError)->SetTreatment(TreatmentClose);
        area->GetRTreatment(rtBusy)->SetThreshold(6);
        QVERIFY(!manager.IsSaved());
        manager.SaveToDB(true);
        QVERIFY(manager.IsSaved());
        QCOMPARE(Calls("ACallbackTreatmentAddDomain"), 2);
        QCOMPARE(Calls("ACallbackTreatmentDelDomain"), 1);
        QCOMPARE(Calls("ACallbackFeedbackTreatmentChange"), 3);
        QCOMPARE(Calls("ACallbackRuleTreatmentChange"), 1);
        QCOMPARE(Cell("SELECT treatment || '/' || active FROM cb_feedback_treatment WHERE orgarea_name = 'nor' "
                      "AND domain_name = '' AND feedback = 'telephonyError' AND active = 1"),
                 QStringLiteral("close/1"));
        QCOMPARE(Cell("SELECT rule_threshold FROM cb_rule_treatment WHERE domain_name = '' AND orgarea_name = 'nor' "
                      "AND rule_name = 'ruleBusy'"),
                 QStringLiteral("6"));
        QCOMPARE(Cell("SELECT delay FROM cb_feedback_treatment WHERE domain_name = 'nout_rules' AND feedback = "
                      "'noAnswer' AND active = 1"),
                 QStringLiteral("45"));
        QCOMPARE(Cell("SELECT delay FROM cb_feedback_treatment WHERE domain_name = 'nout_plain' AND feedback = "
                      "'busy' AND active = 1"),
                 QStringLiteral("7"));
        QCOMPARE(Cell("SELECT count(*) FROM cb_feedback_treatment WHERE domain_name = 'nout_sales'"), QStringLiteral("0"));
        QCOMPARE(Cell("SELECT delay FROM cb_feedback_treatment WHERE domain_name = 'nout_sales'"), QString());
        QVERIFY(!Of(manager, "nout_sales")->Stored());
        QVERIFY(rules->Stored() && plain->Stored());
    }

    // A failure in the middle: what was saved before stays saved, the rest stays pending and a second
    // save sends only that.
    void aFailureKeepsWhatWasSaved()
    {
        TTreatmentManager manager;
        manager.SetOrgArea(FNorth.get());
        TDomainTreatments *area = manager.GetAreaTreatments();
        area->GetFTreatment(ftBusy)->SetDelay(9);
        area->GetRTreatment(rtNoAnswer)->SetThreshold(4);
        TSpFault fault;
        fault.ResultCode = 3;
        fault.Times = 1;
        FBed.Servers->Host().InjectFault("ACallbackRuleTreatmentChange", fault);
        bool raised = false;
        try {
            manager.SaveToDB(true);
        } catch (const ERQDatabaseException &e) {
            raised = true;
            QCOMPARE(e.SPName(), QStringLiteral("ACallbackRuleTreatmentChange"));
            QVERIFY2(e.ParamText().contains("ruleNoAnswer"), qPrintable(e.ParamText()));
        }
        QVERIFY(raised);
        QVERIFY(area->GetFTreatment(ftBusy)->IsSaved());
        QVERIFY(!area->GetRTreatment(rtNoAnswer)->IsSaved());
        QVERIFY(!manager.IsSaved());
        const int feedbackCalls = Calls("ACallbackFeedbackTreatmentChange");
        manager.SaveToDB(true);
        QCOMPARE(Calls("ACallbackFeedbackTreatmentChange"), feedbackCalls);
        QCOMPARE(Cell("SELECT rule_threshold FROM cb_rule_treatment WHERE domain_name = '' AND orgarea_name = 'nor' "
                      "AND rule_name = 'ruleNoAnswer'"),
                 QStringLiteral("4"));
        QVERIFY(manager.IsSaved());
    }
};

QTEST_MAIN(TCallbackTreatmentStartTest)
#include "callbacktreatment_start_qtest.moc"
