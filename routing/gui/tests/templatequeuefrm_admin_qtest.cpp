// The window "Template queues and waiting lists" inside Admin against the three test servers: opened by
// its action, it shows every template with its service, kind and values, lets only the cells the
// template's kind allows be edited, writes every change at once with the fixed values of a template,
// and offers to discard a change that cannot be saved when the window closes.
#include "routing/gui/templatequeuefrm.h"

#include "model/domain.h"
#include "routing/gui/domainicongrid.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/spinedit.h"
#include "slevtreat_helper.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTest>

class TTemplateQueueFrmTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TDynDomainFrm> FBed{QStringLiteral("actDynamicDomains")};

    // The templates of the cases: a waiting list, the dialer-campaign one, a personal one and the
    // routing-missing one, beside the two of the queue catalogue.
    void AddTemplates()
    {
        FBed.Servers->Host().Exec(
            "INSERT INTO dom_domain (domain_name, orgarea_name, gui_description, media, direction, distribution, "
            "prio, weight_factor, sort_alg, announce_type) VALUES ('dyn_wait', '', 'Waiting list', 'call', "
            "'incoming', 'pull', 5, 10, '', 'none'), ('ag_callcampdial', '', 'Campaign dialling', 'call', "
            "'outgoing', 'push', 4, 10, 'fifo', 'none'), ('dyn_agents', '', 'Personal calls', 'call', 'incoming', "
            "'push', 3, 20, 'fifo', 'none'), ('dyn_default', '', 'Unrouted calls', 'call', 'incoming', 'push', 6, "
            "30, 'prio', 'none')");
        FBed.Servers->Host().Exec("INSERT INTO dom_dynamic (domain_name, dynamic_domain) VALUES ('dyn_wait', ''), "
                                  "('ag_callcampdial', ''), ('dyn_agents', 'agents'), ('dyn_default', 'default')");
    }
    bool InWindow(const std::function<void(TDynDomainFrm &)> &Inside) { return FBed.InWindow(Inside); }
    QString Server(const QString &Column, const QString &Key)
    {
        return FBed.Column(QStringLiteral("SELECT %1 FROM dom_domain WHERE domain_name = '%2'").arg(Column, Key))
            .value(0);
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        GrantSlevTreatRights(FBed.Servers->Host());
        GrantWholeAreas(FBed.Servers->Host());
        AddTemplates();
        QVERIFY(FBed.Start());
    }
    void cleanup() { FBed.EndChecked(); }

    // Every template with its texts; the kinds decide which cells can be edited.
    void showsTheTemplatesAndTheirEditableCells()
    {
        QString title;
        QStringList rows;
        QVERIFY(InWindow([&](TDynDomainFrm &form) {
            title = form.windowTitle();
            for (int r = 1; r < form.rqgDn->RowCount(); ++r) {
                QStringList cells;
                for (int c = tqcTemplate; c <= tqcShortName; ++c)
                    cells << form.rqgDn->Cells(c, r) + (form.rqgDn->IsCellEditable(c, r) ? "*" : "");
                rows << cells.join(u'|');
            }
        }));
        QCOMPARE(title, QStringLiteral("Template queues and waiting lists"));
        QCOMPARE(rows, (QStringList{"|Campaign dialling*|fifo*|None*|4||ag_callcampdial",
                                    "Personal|Personal calls*|fifo*|None*|3*|20*|dyn_agents",
                                    "|Dynamic calls*|*|None*|5*|10*|dyn_call",
                                    "Routing missing|Unrouted calls*|prio*|None*|6*|30*|dyn_default",
                                    "|Dynamic e-mail*|*|None*|5*|10*|dyn_mail",
                                    "|Waiting list*||None*|5*||dyn_wait"}));
    }

    // Announcing shows prio 1 and locks it; each edit reaches the server at once with the template's
    // fixed values; a weight of 0 is not a weight.
    void eachEditIsSavedAtOnce()
    {
        QStringList after;
        int callsAfterZero = -1, calls = -1;
        bool prioLocked = false;
        QVERIFY(InWindow([&](TDynDomainFrm &form) {
            const int row = RowOfKey(form.rqgDn, "dyn_agents");
            TypeInCell(form.rqgDn, tqcAnnounce, row, "Dialogue");
            after << form.rqgDn->Cells(tqcPrio, row);
            prioLocked = !form.rqgDn->IsCellEditable(tqcPrio, row);
            after << Server("announce_type || '/' || prio", "dyn_agents");
            TypeInCell(form.rqgDn, tqcWeight, row, "250");
            after << Server("weight_factor", "dyn_agents");
            TypeInCell(form.rqgDn, tqcGuiName, row, "Own calls");
            after << Server("gui_description", "dyn_agents");
            calls = FBed.Servers->Host().CallCount("DomainChange");
            TypeInCell(form.rqgDn, tqcWeight, row, "0");
            callsAfterZero = FBed.Servers->Host().CallCount("DomainChange");
            after << form.rqgDn->Cells(tqcWeight, row);
        }));
        QCOMPARE(after, (QStringList{"1", "dialogue/1", "250", "Own calls", "250"}));
        QVERIFY(prioLocked);
        QCOMPARE(calls, 3);
        QCOMPARE(callsAfterZero, calls);
        QCOMPARE(Server("skill_comb || '/' || max_queued || '/' || dialer_borrow_threshold || '/' || "
                        "dialer_return_threshold || '/' || inquiry_show || '/' || agent_alg || '/' || "
                        "display_number_type || '/' || display_number_id || '/' || errand_id",
                        "dyn_agents"),
                 QStringLiteral("{}/0/-1/0/1/none/0/0/"));
    }

    // Escape in the prio edit ends the edit as Enter does: the value typed is kept and saved.
    void escapeEndsTheSpinEdit()
    {
        QString prio;
        QVERIFY(InWindow([&](TDynDomainFrm &form) {
            QVERIFY(QTest::qWaitForWindowActive(&form));
            const int row = RowOfKey(form.rqgDn, "dyn_mail");
            form.rqgDn->GoToCell(tqcPrio, row);
            form.rqgDn->Edit(tqcPrio, row);
            form.sedPrio->setFocus();
            form.sedPrio->setText("8");
            QTest::keyClick(form.sedPrio, Qt::Key_Escape);
            prio = form.rqgDn->Cells(tqcPrio, row);
        }));
        QCOMPARE(prio, QStringLiteral("8"));
        QCOMPARE(Server("prio", "dyn_mail"), QStringLiteral("8"));
    }

    // A refused change is shown and kept; the close-time save asks to discard it or to stay, and a
    // second close after the server accepts again saves it.
    void aRefusedChangeIsOfferedAtClose()
    {
        TSpFault fault;
        fault.ResultCode = 2;
        fault.Times = -1;
        FBed.Servers->Host().InjectFault("DomainChange", fault);
        QStringList shown;
        bool stayed = false;
        MessageBoxHook::SetNextAnswers({QMessageBox::Ok, QMessageBox::Retry});
        QVERIFY(InWindow([&](TDynDomainFrm &form) {
            TypeInCell(form.rqgDn, tqcPrio, RowOfKey(form.rqgDn, "dyn_call"), "7");
            form.reject(); // Retry: keep the window
            stayed = form.isVisible();
            FBed.Servers->Host().ClearFaults();
            form.reject();
        }));
        for (const auto &box : MessageBoxHook::Shown())
            shown << box.Text.section(u'\n', 0, 0);
        QVERIFY(stayed);
        QCOMPARE(shown.size(), 2);
        QVERIFY2(shown.at(0).startsWith("The change could not be saved because: "), qPrintable(shown.at(0)));
        QVERIFY2(shown.at(1).startsWith("Failed to "), qPrintable(shown.at(1)));
        QCOMPARE(Server("prio", "dyn_call"), QStringLiteral("7"));
    }

    void screenshot()
    {
        const QString dir = ScreenshotFolder();
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        FBed.End();
        QVERIFY(FBed.Begin());
        const QString error = FBed.Screenshots(QSize(760, 300), [&](TDynDomainFrm &form) {
            form.rqgDn->SelectRow(RowOfKey(form.rqgDn, "dyn_agents"));
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("template-queues.png"), "PNG"));
        });
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
};

QTEST_MAIN(TTemplateQueueFrmTest)
#include "templatequeuefrm_admin_qtest.moc"
