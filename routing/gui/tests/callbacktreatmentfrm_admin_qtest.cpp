// The window "Treatments" inside Admin against the three test servers: the area's configuration on
// "Default", the callback queues on "Exceptions" (a queue that follows the area shows the area's values
// greyed), what the server offers deciding which treatment cells can be edited, the copy of the area's
// values when a queue gets its own, the saves on OK and before an area change, and the tab image of
// unsaved changes on the hidden page.
#include "routing/gui/callbacktreatmentfrm.h"

#include "routing/callbacktreatment.h"
#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"
#include "slevtreat_helper.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTest>

class TTreatmentFormTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TTreatmentForm> FBed{QStringLiteral("actTreatments")};

    bool InWindow(const std::function<void(TTreatmentForm &)> &Inside) { return FBed.InWindow(Inside); }
    static void Choose(TTreatmentForm &Form, const QString &Area)
    {
        ChooseArea(Form.AreaFilter, Area);
    }
    // The treatment and delay cells of a feedback, each marked * when it can be edited.
    static QString FeedbackRow(TTreatmentForm &Form, const QString &Feedback)
    {
        const int row = RowOfKey(Form.rqgFeedback, Feedback);
        QStringList cells;
        for (int c = 0; c < 3; ++c)
            cells << Form.rqgFeedback->Cells(c, row) + (Form.rqgFeedback->IsCellEditable(c, row) ? "*" : "");
        return cells.join(u'|');
    }
    int Calls(const char *Method) const { return FBed.Servers->Host().CallCount(QString::fromLatin1(Method)); }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        GrantSlevTreatRights(FBed.Servers->Host());
        GrantWholeAreas(FBed.Servers->Host());
        FBed.Servers->Host().Exec(
            "INSERT INTO dom_domain (domain_name, orgarea_name, gui_description, media, direction, distribution) "
            "VALUES ('nout_plain', 'nor', 'North plain callbacks', 'call', 'outgoing', 'push')");
        QVERIFY(FBed.Start());
    }
    void cleanup() { FBed.EndChecked(); }

    // South has no callback queues: only its own configuration, editable where the server offers a choice.
    void anAreaWithoutCallbackQueues()
    {
        bool tabs = true, queues = true, editable = false;
        int rows = 0, ruleRows = 0, tab = -1;
        QStringList cells;
        QString title;
        bool fixedHeight = false;
        int minWidth = 0;
        QVERIFY(InWindow([&](TTreatmentForm &form) {
            title = form.windowTitle();
            Choose(form, "South");
            tabs = form.tcTabs->isVisible();
            queues = form.pnlQueue->isVisible();
            tab = form.tcTabs->currentIndex();
            rows = form.rqgFeedback->RowCount();
            ruleRows = form.rqgRule->RowCount();
            editable = form.ShownEditable();
            for (const char *f : {"busy", "wrongNumber", "numberChanged", "reestablishLater"})
                cells << FeedbackRow(form, f);
            fixedHeight = form.minimumHeight() == form.maximumHeight();
            minWidth = form.minimumWidth();
        }));
        QCOMPARE(title, QStringLiteral("Treatments"));
        QVERIFY(!tabs);
        QVERIFY(!queues);
        QCOMPARE(tab, int(TTreatmentForm::tabDefault));
        QCOMPARE(rows, 17);
        QCOMPARE(ruleRows, 7);
        QVERIFY(editable);
        QCOMPARE(cells, (QStringList{"Busy|Reschedule*|5*", "Close - Wrong number|Close|0",
                                     "The number has been changed|Close*|0", "Come back later|Reschedule|0*"}));
        QVERIFY(fixedHeight);
        QVERIFY(minWidth >= 460);
    }

    // A queue that follows the area shows the area's values greyed; clearing "Default" copies them, and OK
    // adds the queue's configuration, then sends only what changed.
    void aQueueGetsItsOwnConfiguration()
    {
        QString greyed, copied, hint;
        bool shownArea = false, panel = true, offered = false;
        QVERIFY(InWindow([&](TTreatmentForm &form) {
            Choose(form, "North");
            form.tcTabs->setCurrentIndex(TTreatmentForm::tabExceptions);
            const int row = RowOfKey(form.rqgDn, "nout_plain");
            form.rqgDn->SelectRow(row);
            shownArea = form.ShownConfiguration() == form.Manager()->GetAreaTreatments();
            panel = form.pnlTreatment->isEnabled();
            greyed = FeedbackRow(form, "busy");
            hint = form.QueueCellHint(1, row);
            form.rqgDn->ToggleCheckState(1, row);
            copied = FeedbackRow(form, "busy");
            offered = form.ShownEditable();
            TypeInCell(form.rqgFeedback, 2, RowOfKey(form.rqgFeedback, "busy"), "12");
            form.btnOK->click();
        }));
        QVERIFY(shownArea);
        QVERIFY(!panel);
        QCOMPARE(greyed, QStringLiteral("Busy|Reschedule|5"));
        QCOMPARE(hint, QStringLiteral("Uncheck to override the organisation area treatments for this queue / "
                                      "waiting list"));
        QCOMPARE(copied, QStringLiteral("Busy|Reschedule*|5*"));
        QVERIFY(offered);
        QCOMPARE(Calls("ACallbackTreatmentAddDomain"), 1);
        QCOMPARE(Calls("ACallbackFeedbackTreatmentChange"), 1);
        QCOMPARE(Calls("ACallbackRuleTreatmentChange"), 0);
        QCOMPARE(FBed.Column("SELECT delay FROM cb_feedback_treatment WHERE domain_name = 'nout_plain' AND "
                             "feedback = 'busy' AND active = 1"),
                 QStringList{"12"});
    }

    // A queue whose rule rows alone the server holds, set back to the area's configuration (and, in the
    // second row, given its own again before OK): what the window showed at OK is what it shows opened again
    // and what the server holds (its rule rows went; the area's threshold copied over its own was sent).
    void aQueueWithRuleRowsOnlyKeepsWhatItShowed_data()
    {
        QTest::addColumn<int>("toggles");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("stored");
        QTest::newRow("to the area") << 1 << "x|5" << QStringList{};
        QTest::newRow("to the area and back") << 2 << "|5" << QStringList{"5"};
    }
    void aQueueWithRuleRowsOnlyKeepsWhatItShowed()
    {
        QFETCH(int, toggles);
        QFETCH(QString, shown);
        QFETCH(QStringList, stored);
        FBed.Servers->Host().Exec(
            "INSERT INTO dom_domain (domain_name, orgarea_name, gui_description, media, direction, distribution) "
            "VALUES ('nout_rules', 'nor', 'North rule callbacks', 'call', 'outgoing', 'push')");
        FBed.Servers->Host().Exec("INSERT INTO cb_rule_treatment (orgarea_name, domain_name, rule_name, "
                                  "rule_threshold) VALUES ('nor', 'nout_rules', 'ruleBusy', 8)");
        auto queueShows = [](TTreatmentForm &form) {
            form.tcTabs->setCurrentIndex(TTreatmentForm::tabExceptions);
            const int row = RowOfKey(form.rqgDn, "nout_rules");
            form.rqgDn->SelectRow(row);
            return form.rqgDn->Cells(1, row) + "|" + form.rqgRule->Cells(1, RowOfKey(form.rqgRule, "ruleBusy"));
        };
        QString atOk, reopened;
        QVERIFY(InWindow([&](TTreatmentForm &form) {
            Choose(form, "North");
            QCOMPARE(queueShows(form), QStringLiteral("|8"));
            for (int i = 0; i < toggles; ++i)
                form.rqgDn->ToggleCheckState(1, RowOfKey(form.rqgDn, "nout_rules"));
            atOk = queueShows(form);
            form.btnOK->click();
        }));
        QVERIFY(InWindow([&](TTreatmentForm &form) {
            Choose(form, "North");
            reopened = queueShows(form);
        }));
        QCOMPARE(atOk, shown);
        QCOMPARE(reopened, shown);
        QCOMPARE(FBed.Column("SELECT rule_threshold FROM cb_rule_treatment WHERE domain_name = 'nout_rules' AND "
                             "rule_name = 'ruleBusy'"),
                 stored);
    }

    // A read that fails halfway (the rules after the feedbacks) leaves nothing loaded: the failure goes on
    // to the main window's handler, the window shows no values and stays usable, and the area chosen again
    // shows what the server holds.
    void aFailedReadLeavesNothingLoaded()
    {
        QStringList held;
        QVERIFY(InWindow([&](TTreatmentForm &form) {
            Choose(form, "North");
            for (const char *f : {"busy", "wrongNumber", "numberChanged", "reestablishLater"})
                held << FeedbackRow(form, f);
        }));
        QVERIFY(InWindow([&](TTreatmentForm &form) {
            Choose(form, "South");
            TSpFault fault;
            fault.ResultCode = 1;
            fault.Times = 1;
            FBed.Servers->Host().InjectFault(QStringLiteral("ACallbackRuleTreatmentGetProvider"), fault);
            bool raised = false;
            try {
                Choose(form, "North");
            } catch (const ERQException &) {
                raised = true;
            }
            QVERIFY(raised);
            QVERIFY(!form.Manager()->IsLoaded());
            for (int k = 0; k < FeedbackTypeCount; ++k)
                QVERIFY(form.Manager()->AllowedKinds(TFeedbackType(k)).IsEmpty());
            QVERIFY(!form.rqgDn->IsUpdating());
            const auto objects = [](TRQGridFrame *Grid) {
                int n = 0;
                for (int r = 0; r < Grid->RowCount(); ++r)
                    n += Grid->RQObjects(r) ? 1 : 0;
                return n;
            };
            QCOMPARE(objects(form.rqgFeedback), 0);
            QCOMPARE(objects(form.rqgRule), 0);
            QCOMPARE(objects(form.rqgDn), 0);
            QVERIFY(!form.ShownEditable());
            // The area chosen again reads again.
            Choose(form, "South");
            Choose(form, "North");
            QStringList shown;
            for (const char *f : {"busy", "wrongNumber", "numberChanged", "reestablishLater"})
                shown << FeedbackRow(form, f);
            QCOMPARE(shown, held);
            form.btnOK->click();
        }));
        QCOMPARE(Calls("ACallbackFeedbackTreatmentChange"), 0);
    }

    // A change of one area's treatment is that area's alone: South's busy stays as it was, and each area
    // opened again shows its own.
    void anAreasChangeLeavesTheOtherAreas()
    {
        QString north, south;
        QVERIFY(InWindow([&](TTreatmentForm &form) {
            Choose(form, "North");
            form.tcTabs->setCurrentIndex(TTreatmentForm::tabDefault);
            TypeInCell(form.rqgFeedback, 2, RowOfKey(form.rqgFeedback, "busy"), "12");
            form.btnOK->click();
        }));
        QVERIFY(InWindow([&](TTreatmentForm &form) {
            Choose(form, "North");
            north = FeedbackRow(form, "busy");
            Choose(form, "South");
            south = FeedbackRow(form, "busy");
        }));
        QCOMPARE(north, QStringLiteral("Busy|Reschedule*|12*"));
        QCOMPARE(south, QStringLiteral("Busy|Reschedule*|5*"));
        QCOMPARE(FBed.Column("SELECT orgarea_name || ' ' || treatment || ' ' || delay FROM cb_feedback_treatment "
                             "WHERE domain_name = '' AND feedback = 'busy' AND active = 1 ORDER BY orgarea_name"),
                 (QStringList{"nor reschedule 12", "sou reschedule 5"}));
    }

    // The queues, feedbacks and rules are fixed rows: Delete (key or grid menu) offers nothing and the row
    // stays, through OK and the window opened again.
    void rowsAreNotDeleted_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QString>("key");
        QTest::newRow("queue") << QStringLiteral("rqgDn") << QStringLiteral("nout_sales");
        QTest::newRow("feedback") << QStringLiteral("rqgFeedback") << QStringLiteral("busy");
        QTest::newRow("rule") << QStringLiteral("rqgRule") << QStringLiteral("ruleBusy");
    }
    void rowsAreNotDeleted()
    {
        QFETCH(QString, grid);
        QFETCH(QString, key);
        auto rows = [&](TTreatmentForm &form) {
            Choose(form, "North");
            form.tcTabs->setCurrentIndex(TTreatmentForm::tabExceptions);
            form.rqgDn->SelectRow(RowOfKey(form.rqgDn, "nout_sales"));
            return form.findChild<TRQGridFrame *>(grid);
        };
        int before = 0, after = 0, reopened = 0;
        QVERIFY(InWindow([&](TTreatmentForm &form) {
            TRQGridFrame *g = rows(form);
            before = g->RowCount();
            g->GoToCell(0, RowOfKey(g, key));
            QCOMPARE(g->ProposeDelete(false, true), daNone);
            MessageBoxHook::Reset();
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            g->Grid()->setFocus();
            QTest::keyClick(g->Grid(), Qt::Key_Delete);
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
            after = g->RowCount();
            QVERIFY(RowOfKey(g, key) > 0);
            form.btnOK->click();
        }));
        QVERIFY(InWindow([&](TTreatmentForm &form) { reopened = rows(form)->RowCount(); }));
        QCOMPARE(after, before);
        QCOMPARE(reopened, before);
        QCOMPARE(Calls("ACallbackTreatmentDelDomain"), 0);
    }

    // The treatment list offers what the area's rows offer; a close-only feedback stays locked, and so does
    // the delay of a "Close".
    void whatTheServerOffersDecidesTheCells()
    {
        QStringList busyItems, closeOnly;
        QString changed;
        QVERIFY(InWindow([&](TTreatmentForm &form) {
            Choose(form, "North");
            form.tcTabs->setCurrentIndex(TTreatmentForm::tabDefault);
            const int busy = RowOfKey(form.rqgFeedback, "busy");
            form.FeedbackBinding->EditorFor(*form.rqgFeedback->RQObjects(busy), 1);
            for (int i = 0; i < form.cbTreatment->count(); ++i)
                busyItems << form.cbTreatment->itemText(i);
            form.FeedbackBinding->EditorFor(*form.rqgFeedback->RQObjects(RowOfKey(form.rqgFeedback, "wrongNumber")), 1);
            for (int i = 0; i < form.cbTreatment->count(); ++i)
                closeOnly << form.cbTreatment->itemText(i);
            TypeInCell(form.rqgFeedback, 1, busy, "Close");
            changed = FeedbackRow(form, "busy");
        }));
        QCOMPARE(busyItems, (QStringList{"Close", "Reschedule"}));
        QCOMPARE(closeOnly, QStringList{"Close"});
        QCOMPARE(changed, QStringLiteral("Busy|Close*|5"));
        QCOMPARE(Calls("ACallbackFeedbackTreatmentChange"), 0); // closed with Escape: nothing saved
    }

    // A change on "Default" marks that tab once it is hidden; the area change saves it first.
    void unsavedChangesOnTheHiddenPage()
    {
        bool before = true, after = false;
        QString overImage, overText;
        QVERIFY(InWindow([&](TTreatmentForm &form) {
            Choose(form, "North");
            form.tcTabs->setCurrentIndex(TTreatmentForm::tabDefault);
            TypeInCell(form.rqgRule, 1, RowOfKey(form.rqgRule, "ruleBusy"), "7");
            before = form.TabShowsImage(TTreatmentForm::tabDefault);
            form.tcTabs->setCurrentIndex(TTreatmentForm::tabExceptions);
            after = form.TabShowsImage(TTreatmentForm::tabDefault);
            // The style draws a tab's image at the tab's left, after half its horizontal padding; the text
            // follows, centred in the rest of the (wide) tab.
            const QRect r = form.tcTabs->tabRect(TTreatmentForm::tabDefault);
            const int pad = form.tcTabs->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, form.tcTabs) / 2;
            overImage = form.TabHint(QPoint(r.left() + pad + form.tcTabs->iconSize().width() / 2, r.center().y()));
            overText = form.TabHint(QPoint(r.right() - 2, r.center().y()));
            Choose(form, "South");
        }));
        QVERIFY(!before);
        QVERIFY(after);
        QCOMPARE(overImage, QStringLiteral("There are unsaved changes on this hidden page."));
        QCOMPARE(overText, QStringLiteral("Default treatment settings for the organisation area"));
        QCOMPARE(FBed.Column("SELECT rule_threshold FROM cb_rule_treatment WHERE orgarea_name = 'nor' AND "
                             "domain_name = '' AND rule_name = 'ruleBusy'"),
                 QStringList{"7"});
    }

    // The window opened again on an area without callback queues (South, the area it was left on);
    // North shows the tabs and the queue grid, and every feedback and rule row still fits above the next
    // grid and the buttons. The queue grid's width set by its splitter is the width it has when the
    // window is opened again, the treatment grids beside it.
    void theLayoutFitsTheAreaAndIsKept()
    {
        // Each grid's bottom, against the top of what follows it.
        auto fits = [](TTreatmentForm &form) {
            const int feedbackBottom = form.rqgFeedback->mapTo(&form, QPoint(0, form.rqgFeedback->height())).y();
            const int ruleTop = form.rqgRule->mapTo(&form, QPoint(0, 0)).y();
            const int ruleBottom = form.rqgRule->mapTo(&form, QPoint(0, form.rqgRule->height())).y();
            const int panelBottom = form.pnlTreatment->mapTo(&form, QPoint(0, form.pnlTreatment->height())).y();
            return feedbackBottom < ruleTop && ruleBottom <= panelBottom;
        };
        bool southFits = false, northFits = false, reopenedFits = false;
        QList<int> set, reopened;
        QVERIFY(FBed.InShownWindow([&](TTreatmentForm &form) { Choose(form, "South"); }));
        QVERIFY(FBed.InShownWindow([&](TTreatmentForm &form) {
            QVERIFY(!form.pnlQueue->isVisible());
            southFits = fits(form);
            Choose(form, "North");
            QVERIFY(form.pnlQueue->isVisible());
            northFits = fits(form);
            QCoreApplication::processEvents();
            const QList<int> sizes = form.sptTreatment->sizes();
            form.sptTreatment->setSizes({sizes.value(0) - 40, sizes.value(1) + 40});
            QCoreApplication::processEvents();
            set = form.sptTreatment->sizes();
        }));
        QVERIFY(FBed.InShownWindow([&](TTreatmentForm &form) {
            Choose(form, "North");
            QCoreApplication::processEvents();
            reopened = form.sptTreatment->sizes();
            reopenedFits = fits(form);
        }));
        QVERIFY(southFits);
        QVERIFY(northFits);
        QVERIFY(set.value(1) > 0);
        QCOMPARE(reopened, set);
        QVERIFY(reopenedFits);
    }

    void screenshot()
    {
        const QString dir = ScreenshotFolder();
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(InWindow([&](TTreatmentForm &form) {
            form.resize(760, form.height());
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            Choose(form, "North");
            form.tcTabs->setCurrentIndex(TTreatmentForm::tabExceptions);
            form.rqgDn->SelectRow(RowOfKey(form.rqgDn, "nout_sales"));
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("treatments.png"), "PNG"));
        }));
    }
};

QTEST_MAIN(TTreatmentFormTest)
#include "callbacktreatmentfrm_admin_qtest.moc"
