// The window "Escalation from predefined personal queue" inside Admin against the three test servers: the
// delay's units, removing and choosing queues again, a delete of a row that is gone, and a contact source
// type without a stored default.
#include "routing/gui/errandescform.h"

#include "routing/errandesc.h"
#include "shell/kit/spinedit.h"
#include "slevtreat_helper.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

// Runs the escalation window against the test servers, with FBed holding the servers and the
// session the cases share. Qt calls init() before each case and cleanup() after it, so a case
// starts from the same three queues and three escalation rows. A window case may add SQL of its
// own, calls FBed.Start(), works on the form inside InWindow, and judges the result by the stored
// rows or by the number of server calls. The SQL comes before Start() when the form is to load it,
// and inside the callback when the table is to change behind the form's back.
class TErrandEscFormTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TErrandEscForm> FBed{QStringLiteral("actErrandEscalation")};

    // A QVERIFY or QCOMPARE that fails inside the callback returns from the callback alone, so
    // callers also check the result of InWindow to end the case itself.
    bool InWindow(const std::function<void(TErrandEscForm &)> &Inside) { return FBed.InWindow(Inside); }
    // One string per row, its fields parted by bars. The order puts callback before teleport and,
    // within a type, the default with its empty errand_id before the numbered rules. Nothing after
    // the last bar means that no user was recorded as having changed the row.
    QStringList Stored()
    {
        return FBed.Column(QStringLiteral(
            "SELECT errand_id || '|' || contact_source_type || '|' || domain_name || '|' || escalation_delay_minutes "
            "|| '|' || changed_by FROM esc_from_predef_agent ORDER BY contact_source_type, errand_id"));
    }
    int Calls(const char *Method) { return FBed.Servers->Host().CallCount(QString::fromLatin1(Method)); }
    // findText takes the first entry with the text, so this cannot reach the second of two queues
    // with one name. An empty text leaves the box without a queue, which is how the cases remove
    // the default.
    static void ChooseDefaultQueue(TErrandEscForm &Form, const QString &Text)
    {
        Form.cbDefQueue->setCurrentIndex(Form.cbDefQueue->findText(Text));
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        GrantWholeAreas(FBed.Servers->Host());
        FBed.Servers->Host().Exec(
            "INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
            "object_class_gui_description) VALUES ('admin', 'own', 'Own', 'routing', 'Routing')");
        FBed.Servers->Host().Exec(
            "INSERT INTO dom_domain (domain_name, orgarea_name, gui_description, media, direction, distribution, "
            "contact_source_type) VALUES ('ncb1', 'nor', 'North callbacks', 'call', 'outgoing', 'push', 'callback'), "
            "('ncb2', 'nor', 'North callback list', 'call', 'outgoing', 'pull', 'callback'), ('nodd', 'nor', "
            "'North odd', 'call', 'incoming', 'push', 'teleport')");
        // An empty errand_id marks the default of a contact source type. The 1505 minutes are 1440
        // + 60 + 5, so days, hours and minutes each have something to show.
        FBed.Servers->Host().Exec(
            "INSERT INTO esc_from_predef_agent (orgarea_name, errand_id, contact_source_type, domain_name, "
            "escalation_delay_minutes) VALUES ('nor', '5', 'callback', 'ncb1', 1505), ('nor', '', 'callback', "
            "'ncb2', 60), ('nor', '', 'teleport', 'nodd', 60)");
    }
    void cleanup()
    {
        FBed.Servers->Host().ClearMalformedCalls();
        FBed.End();
    }

    // The texts are days, hours and minutes. Leading units that are zero stay blank, but a zero
    // after a filled unit is written: 60 gives a blank, "1" and "0", while 5 gives two blanks and
    // "5".
    void delayTexts_data()
    {
        QTest::addColumn<int>("delay");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("five minutes") << 5 << QStringList{"", "", "5"};
        QTest::newRow("an hour") << 60 << QStringList{"", "1", "0"};
        QTest::newRow("a day and a bit") << 1505 << QStringList{"1", "1", "5"};
    }
    void delayTexts()
    {
        QFETCH(int, delay);
        QTEST(DelayCellTexts(delay), "texts");
    }

    // The rows and the default as stored; unknown contact source types are left out.
    void loadsTheArea()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TErrandEscForm &form) {
            QCOMPARE(form.windowTitle(), QStringLiteral("Escalation from predefined personal queue"));
            QCOMPARE(form.cbSourceType->currentText(), QStringLiteral("Callback"));
            ChooseArea(form.AreaFilter, "North");
            TRQGridFrame *grid = form.rqgEsc;
            const int row = RowOfKey(grid, "5");
            // RowOfKey answers -1 for a key without a row, as the switch to e-mail below shows.
            QVERIFY(row > 0);
            QCOMPARE(grid->Cells(2, row), QStringLiteral("North callbacks"));
            QCOMPARE((QStringList{grid->Cells(3, row), grid->Cells(4, row), grid->Cells(5, row)}),
                     (QStringList{"1", "1", "5"}));
            QCOMPARE(form.cbDefQueue->currentText(), QStringLiteral("North callback list"));
            QCOMPARE(form.sedDefHours->text(), QStringLiteral("1"));
            // Three rows are stored, but the teleport one is left out.
            QCOMPARE(form.List()->Count(), 2);
            // E-mail has no stored default: no queue, no delay editors, nothing written.
            form.cbSourceType->setCurrentIndex(1);
            QCOMPARE(form.cbDefQueue->currentText(), QString());
            QVERIFY(form.sedDefDays->isHidden() && form.sedDefMinutes->isHidden());
            QCOMPARE(RowOfKey(grid, "5"), -1);
            QVERIFY(form.Save());
        }));
        QCOMPARE(Calls("AEscFromPredefAgentAdd") + Calls("AEscFromPredefAgentChange") + Calls("AEscFromPredefAgentDel"),
                 0);
    }

    // Typed delays: below five minutes stored as five, days beyond 65536 cut; a new rule gets its task
    // type and queue and is added with the session's user.
    void delaysAndNewRule()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TErrandEscForm &form) {
            ChooseArea(form.AreaFilter, "North");
            TRQGridFrame *grid = form.rqgEsc;
            const int row = RowOfKey(grid, "5");
            // The three cells together make 3 minutes, which is raised to 5; the minutes cell must
            // then show the 5 as well, not the typed 3.
            TypeInCell(grid, 3, row, "0");
            TypeInCell(grid, 4, row, "0");
            TypeInCell(grid, 5, row, "3");
            // The pointer is fetched once and read again after more typing, so the edits have to
            // reach this same object.
            auto *rule = static_cast<TEscalation *>(grid->RQObjects(row));
            QCOMPARE(rule->Delay(), 5);
            QCOMPARE(grid->Cells(5, row), QStringLiteral("5"));
            // 70000 days would be 100,800,000 minutes; the limit is 65536 * 1440 = 94,371,840, so
            // the 5 minutes left from before are cut off too.
            TypeInCell(grid, 3, row, "70000");
            QCOMPARE(rule->Delay(), 65536 * 1440); // the whole delay is at most 65536 days
            // Set on the object and not through the grid; the 90 must still be what Save() stores.
            rule->SetDelay(90);
            // A new rule for task type 7.
            TypeInCell(grid, 0, grid->RowCount() - 1, "7: Complaint");
            // No delay is ever typed for this rule, yet it is stored with 5 minutes.
            const int added = RowOfKey(grid, "7");
            QVERIFY(added > 0);
            TypeInCell(grid, 2, added, "North callbacks");
            QVERIFY(form.Save());
        }));
        QCOMPARE(Stored(), (QStringList{"|callback|ncb2|60|", "5|callback|ncb1|90|admin", "7|callback|ncb1|5|admin",
                                        "|teleport|nodd|60|"}));
    }

    // Two queues of one display name: the one chosen, in the grid and as the default, is the one stored.
    void equalQueueNamesStayApart()
    {
        // ncb3 matches ncb1 in everything but domain_name, so only that name can show which of the
        // two was stored.
        FBed.Servers->Host().Exec("INSERT INTO dom_domain (domain_name, orgarea_name, gui_description, "
                                  "media, direction, distribution, "
                                  "contact_source_type) VALUES ('ncb3', 'nor', 'North callbacks', 'call', "
                                  "'outgoing', 'push', 'callback')");
        QVERIFY(FBed.Start());
        // Looks for the queue by its database name, through the object pointer kept in the item
        // data. Entries without an object are skipped, and -1 means the queue is not offered.
        const auto second = [](QComboBox *Box) {
            for (int i = 0; i < Box->count(); ++i)
                if (auto *q = static_cast<TRQObject *>(Box->itemData(i).value<void *>());
                    q && q->DBName() == "ncb3")
                    return i;
            return -1;
        };
        QVERIFY(InWindow([&](TErrandEscForm &form) {
            ChooseArea(form.AreaFilter, "North");
            TRQGridFrame *grid = form.rqgEsc;
            const int row = RowOfKey(grid, "5");
            // The queue's text would fit both entries, so the cell's editor is opened and the
            // entry picked by index. CommitEditor then ends the edit before the default is changed
            // and everything saved.
            grid->GoToCell(2, row);
            grid->Edit(2, row);
            QCOMPARE(grid->CurrentEditor(), static_cast<QWidget *>(form.cbQueue));
            const int index = second(form.cbQueue);
            QVERIFY(index >= 0);
            QCOMPARE(form.cbQueue->itemText(index), QStringLiteral("North callbacks"));
            form.cbQueue->setCurrentIndex(index);
            grid->CommitEditor();
            form.cbDefQueue->setCurrentIndex(second(form.cbDefQueue));
            QVERIFY(form.Save());
        }));
        QCOMPARE(Stored(), (QStringList{"|callback|ncb3|60|admin", "5|callback|ncb3|1505|admin",
                                        "|teleport|nodd|60|"}));
    }

    // Removing a saved rule's queue deletes it; a rule added since the last save sends nothing; the
    // default's queue chosen again sends no delete; a delete of a row that is gone (2) counts as done.
    void removingQueues()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TErrandEscForm &form) {
            ChooseArea(form.AreaFilter, "North");
            TRQGridFrame *grid = form.rqgEsc;
            TypeInCell(grid, 0, grid->RowCount() - 1, "7: Complaint");
            TypeInCell(grid, 2, RowOfKey(grid, "7"), "North callbacks");
            // The rule for 7 has never been saved, so emptying its queue must leave neither an add
            // nor a delete to send.
            TypeInCell(grid, 2, RowOfKey(grid, "7"), "");
            ChooseDefaultQueue(form, "");
            QVERIFY(form.sedDefDays->isHidden());
            ChooseDefaultQueue(form, "North callbacks");
            QVERIFY(!form.sedDefDays->isHidden());
            TypeInCell(grid, 2, RowOfKey(grid, "5"), "");
            // The row stays in the grid, marked as deleted, until the save.
            QVERIFY(grid->RQObjects(RowOfKey(grid, "5"))->IsDeleted());
            // Someone removed the rule meanwhile.
            FBed.Servers->Host().Exec("DELETE FROM esc_from_predef_agent WHERE errand_id = '5'");
            QVERIFY(form.Save());
            // The one delete is for rule 5, the one change is the default going from ncb2 to ncb1,
            // and rule 7 accounts for no add.
            QCOMPARE(Calls("AEscFromPredefAgentDel"), 1);
            QCOMPARE(Calls("AEscFromPredefAgentAdd"), 0);
            QCOMPARE(Calls("AEscFromPredefAgentChange"), 1);
        }));
        QCOMPARE(Stored(), (QStringList{"|callback|ncb1|60|admin", "|teleport|nodd|60|"}));
    }

    // A refused change keeps the window and names the server's text.
    void refusedSave()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TErrandEscForm &form) {
            ChooseArea(form.AreaFilter, "North");
            // With the default's row gone, the change sent for it is refused, unlike a delete of a
            // missing row, which counts as done.
            FBed.Servers->Host().Exec("DELETE FROM esc_from_predef_agent WHERE errand_id = ''");
            ChooseDefaultQueue(form, "North callbacks");
            MessageBoxHook::SetNextAnswers({});
            // Clicked instead of calling Save(), because the case is about the window staying open
            // after the refusal.
            form.btnOK->click();
            QVERIFY(form.isVisible());
            QCOMPARE(MessageBoxHook::ShownTexts().last(),
                     QStringLiteral("The change could not be saved because: The escalation from predefined user does "
                                    "not exist."));
        }));
    }

    void screenshot()
    {
        const QString dir = ScreenshotFolder();
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        // The picture shows the area without any stored rule or default.
        FBed.Servers->Host().Exec("DELETE FROM esc_from_predef_agent");
        const QString error = FBed.Screenshots(QSize(720, 380), [&](TErrandEscForm &form) {
            ChooseArea(form.AreaFilter, "North");
            // Lets pending events run before the default panel is aligned and the form is grabbed.
            QCoreApplication::processEvents();
            form.AlignDefaultPanel();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("errand-escalation.png"), "PNG"));
        });
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
};

// The class with Q_OBJECT is declared in this .cpp, so the moc output has to be included below it.
QTEST_MAIN(TErrandEscFormTest)
#include "errandescform_admin_qtest.moc"
