// The window "Thresholds for Service levels" inside Admin against the three test servers: the area's
// default pairs in their spin edits (e-mail in minutes), the area's queues with their thresholds, unit
// and default tips, the order check that marks but never blocks, the sub-area filter, the rights, the
// saves on OK and on a tab change (a refused one keeps the tab and the change) and the template tab.
#include "routing/gui/thresholdfrm.h"

#include "base/gui/controlhelpers.h"
#include "model/domain.h"
#include "model/orgarea.h"
#include "routing/gui/domainicongrid.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/spinedit.h"
#include "slevtreat_helper.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

class TServiceLevelFrmTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TServiceLevelFrm> FBed{QStringLiteral("actThresholds")};

    bool InWindow(const std::function<void(TServiceLevelFrm &)> &Inside) { return FBed.InWindow(Inside); }
    static QStringList Keys(TRQGridFrame *Grid)
    {
        QStringList keys;
        for (int r = 1; r < Grid->RowCount(); ++r)
            if (TRQObject *o = Grid->RQObjects(r))
                keys << o->DBName();
        return keys;
    }
    // What the administrator sees of a cell: its drawn text, whether it is invalid, its tip.
    static QString Look(TRQGridFrame *Grid, int Col, int Row)
    {
        QString text = Grid->Cells(Col, Row);
        Grid->DoGetDisplayText(Col, Row, QRect(), 0, text);
        TValueState state = vsNormal;
        Grid->DoValidateCell(Col, Row, state);
        QString tip;
        Grid->DoGetHint(Col, Row, tip);
        return text + (state == vsNormal ? "" : " !") + (tip.isEmpty() ? "" : " [" + tip + "]");
    }
    static void SetSpin(TSpinEdit *Edit, const QString &Text)
    {
        Edit->setText(Text); // as typed: the edit counts as changed
    }
    QString Param(const QString &Area, const QString &Name)
    {
        return FBed.Column(QStringLiteral("SELECT param_value FROM param WHERE orgarea_name = '%1' AND "
                                          "param_name = '%2'")
                               .arg(Area, Name))
            .value(0);
    }
    QString Thresholds(const QString &Key)
    {
        return FBed.Column(QStringLiteral("SELECT threshold1 || '/' || threshold2 FROM dom_domain WHERE "
                                          "domain_name = '%1'")
                               .arg(Key))
            .value(0);
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        GrantSlevTreatRights(FBed.Servers->Host());
        // Queues of the cases: both thresholds unset, one set above the default 2, a campaign queue and
        // outgoing e-mail (both without service levels).
        FBed.Servers->Host().Exec(
            "INSERT INTO dom_domain (domain_name, orgarea_name, gui_description, media, direction, distribution, "
            "threshold1, threshold2) VALUES ('nzero', 'nor', 'North unset', 'call', 'incoming', 'push', 0, 0), "
            "('nhalf', 'nor', 'North half', 'call', 'incoming', 'push', 50, 0), ('ncamp', 'nor', 'North "
            "campaign', 'call', 'campaign', 'push', 10, 20), ('nmailout', 'nor', 'North mail out', 'email', "
            "'outgoing', 'push', 60, 120)");
    }
    void cleanup() { FBed.EndChecked(); }

    // The defaults of North in their edits, the queues with service levels, their units, defaults and
    // the order check.
    void areaTabShowsDefaultsAndQueues()
    {
        GrantWholeAreas(FBed.Servers->Host());
        QVERIFY(FBed.Start());
        QString title;
        QStringList defaults, keys, looks;
        bool panel = false;
        QVERIFY(InWindow([&](TServiceLevelFrm &form) {
            title = form.windowTitle();
            ChooseArea(form.AreaFilter, "North");
            for (int i = 0; i < 8; ++i)
                defaults << form.ThresholdEdit(i)->text();
            panel = form.pnlArea->isEnabled();
            keys = Keys(form.rqgArea);
            for (const char *key : {"nzero", "nhalf", "nmail", "nout_sales"})
                looks << Look(form.rqgArea, 2, RowOfKey(form.rqgArea, key)) + " | " +
                             Look(form.rqgArea, 3, RowOfKey(form.rqgArea, key));
        }));
        QCOMPARE(title, QStringLiteral("Thresholds for Service levels"));
        QCOMPARE(defaults, (QStringList{"20", "40", "60", "120", "10", "30", "60", "120"}));
        QVERIFY(panel);
        keys.sort();
        QCOMPARE(keys, (QStringList{"nchat", "ndial", "nhalf", "nin_pull", "nin_sales", "nmail", "nout_sales",
                                    "nzero"}));
        QCOMPARE(looks, (QStringList{" [Using default threshold: 20 seconds] |  [Using default threshold: 40 seconds]",
                                     "50 s ! [Threshold 1 must be < threshold 2 (40)] |  [Using default threshold: "
                                     "40 seconds]",
                                     "60 min | 120 min", "30 s | 60 s"}));
    }

    // An area the server holds no default thresholds for, chosen after one that has them: its edits are
    // empty (not the other area's numbers), and so they are opened again after OK.
    void anAreaWithoutDefaultsShowsNone()
    {
        GrantWholeAreas(FBed.Servers->Host());
        FBed.Servers->Host().Exec("DELETE FROM param WHERE orgarea_name = 'sou'");
        QVERIFY(FBed.Start());
        const auto shown = [](TServiceLevelFrm &form) {
            QStringList texts;
            for (int i = 0; i < 8; ++i)
                texts << form.ThresholdEdit(i)->text();
            return texts;
        };
        const QStringList none(8, QString());
        QVERIFY(InWindow([&](TServiceLevelFrm &form) {
            ChooseArea(form.AreaFilter, "North");
            QCOMPARE(shown(form), (QStringList{"20", "40", "60", "120", "10", "30", "60", "120"}));
            ChooseArea(form.AreaFilter, "South");
            QCOMPARE(shown(form), none);
            form.btnOK->click();
        }));
        QVERIFY(InWindow([&](TServiceLevelFrm &form) {
            ChooseArea(form.AreaFilter, "South");
            QCOMPARE(shown(form), none);
        }));
        QCOMPARE(Param("sou", ThresholdParamNames().value(0)), QString());
    }

    // Defaults out of order are marked with both texts and still saved (e-mail as seconds); queue
    // thresholds typed are saved on OK, e-mail ones as minutes.
    void changesAreSavedOnOk()
    {
        GrantWholeAreas(FBed.Servers->Host());
        QVERIFY(FBed.Start());
        QStringList marks;
        QVERIFY(InWindow([&](TServiceLevelFrm &form) {
            ChooseArea(form.AreaFilter, "North");
            SetSpin(form.sedCallThreshold1, "30");
            SetSpin(form.sedCallThreshold2, "20");
            SetSpin(form.sedMailThreshold1, "90");
            for (TSpinEdit *e : {form.sedCallThreshold1, form.sedCallThreshold2, form.sedMailThreshold1})
                marks << (HasErrorColor(e) ? "red " : "") + e->toolTip();
            TypeInCell(form.rqgArea, 2, RowOfKey(form.rqgArea, "nin_pull"), "25");
            TypeInCell(form.rqgArea, 3, RowOfKey(form.rqgArea, "nmail"), "180");
            TypeInCell(form.rqgArea, 3, RowOfKey(form.rqgArea, "nchat"), "0");
            form.btnOK->click();
        }));
        QCOMPARE(marks, (QStringList{"red Threshold 1 must be < threshold 2 (20)",
                                     "red Threshold 2 must be > threshold 1 (30)", ""}));
        QCOMPARE(Param("nor", "thresholdCall1") + "/" + Param("nor", "thresholdCall2"), QStringLiteral("30/20"));
        QCOMPARE(Param("nor", "thresholdEmail1"), QStringLiteral("5400"));
        QCOMPARE(Param("nor", "thresholdChat1"), QStringLiteral("10")); // an edit not touched is not sent
        QCOMPARE(Thresholds("nin_pull"), QStringLiteral("25/40"));
        QCOMPARE(Thresholds("nmail"), QStringLiteral("3600/10800"));
        QCOMPARE(Thresholds("nchat"), QStringLiteral("20/0"));
    }

    // A number past the edit's limit typed as a default: the edit keeps the number before it, and the order
    // mark follows that kept number, not the refused text.
    void aRefusedDefaultIsNotCompared()
    {
        GrantWholeAreas(FBed.Servers->Host());
        QVERIFY(FBed.Start());
        QStringList marks;
        QVERIFY(InWindow([&](TServiceLevelFrm &form) {
            ChooseArea(form.AreaFilter, "North");
            TSpinEdit *e1 = form.sedCallThreshold1;
            TSpinEdit *e2 = form.sedCallThreshold2;
            e1->setFocus();
            QTRY_VERIFY(e1->hasFocus());
            e1->selectAll();
            QTest::keyClicks(e1, QStringLiteral("99999"));
            for (TSpinEdit *e : {e1, e2})
                marks << (HasErrorColor(e) ? "red " : "") + e->toolTip();
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            QTest::keyClick(e1, Qt::Key_Tab);
            QTRY_VERIFY(!e1->hasFocus());
            marks << e1->text();
            for (TSpinEdit *e : {e1, e2})
                marks << (HasErrorColor(e) ? "red " : "") + e->toolTip();
            // The queue cells using the defaults are not marked either.
            marks << Look(form.rqgArea, 2, RowOfKey(form.rqgArea, "nzero"));
        }));
        QCOMPARE(marks, (QStringList{"", "", "20", "", "", " [Using default threshold: 20 seconds]"}));
    }

    // A user limited to sub areas sees the defaults but cannot change them; "[Without subarea]" lists
    // only the queues without sub area.
    void subAreasAndRestrictedUser()
    {
        FBed.GrantNorthTeams();
        QVERIFY(FBed.Start());
        bool panel = true;
        QStringList defaults, without;
        QVERIFY(InWindow([&](TServiceLevelFrm &form) {
            ChooseArea(form.AreaFilter, "North");
            panel = form.pnlArea->isEnabled();
            defaults << form.sedCallThreshold1->text() << form.sedCallThreshold2->text();
            ChooseSubArea(form.AreaFilter, "[Without subarea]");
            without = Keys(form.rqgArea);
        }));
        QVERIFY(!panel);
        QCOMPARE(defaults, (QStringList{"20", "40"}));
        QVERIFY2(!without.isEmpty(), "no queue without sub area");
        QVERIFY(!without.contains("nin_sales"));
        QVERIFY(!without.contains("nmail"));
    }

    // A refused parameter save blocks the tab change and keeps the change; once accepted, the template
    // tab shows the template queues, and its changes are saved on OK.
    void refusedSaveKeepsTheTab()
    {
        GrantWholeAreas(FBed.Servers->Host());
        QVERIFY(FBed.Start());
        TSpFault fault;
        fault.ResultCode = 1;
        fault.FaultMessage = "Refused";
        FBed.Servers->Host().InjectFault("ParamSet", fault);
        int tabAfterRefusal = -1;
        bool kept = false;
        QStringList templates, shown, header;
        QVERIFY(InWindow([&](TServiceLevelFrm &form) {
            ChooseArea(form.AreaFilter, "North");
            header = form.ExportHeader();
            SetSpin(form.sedChatThreshold1, "15");
            form.pgcTabs->setCurrentIndex(TServiceLevelFrm::tabTemplates);
            tabAfterRefusal = form.pgcTabs->currentIndex();
            kept = form.sedChatThreshold1->isModified() && form.sedChatThreshold1->text() == "15";
            FBed.Servers->Host().ClearFaults();
            form.pgcTabs->setCurrentIndex(TServiceLevelFrm::tabTemplates);
            templates = Keys(form.rqgDyn);
            TypeInCell(form.rqgDyn, 2, RowOfKey(form.rqgDyn, "dyn_mail"), "30");
            form.btnOK->click();
        }));
        for (const auto &box : MessageBoxHook::Shown())
            shown << box.Text;
        QCOMPARE(tabAfterRefusal, int(TServiceLevelFrm::tabArea));
        QVERIFY(kept);
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.at(0).startsWith("The change could not be saved because: "), qPrintable(shown.at(0)));
        QCOMPARE(Param("nor", "thresholdChat1"), QStringLiteral("15"));
        QCOMPARE(templates, (QStringList{"dyn_call", "dyn_mail"}));
        QCOMPARE(Thresholds("dyn_mail"), QStringLiteral("1800/0"));
        QCOMPARE(header, (QStringList{"Organisation area", "Organisation area: North", "Subarea: [All]"}));
    }

    void screenshots()
    {
        const QString dir = ScreenshotFolder();
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        const QString error = FBed.Screenshots(QSize(620, 560), [&](TServiceLevelFrm &form) {
            ChooseArea(form.AreaFilter, "North");
            form.rqgArea->SelectRow(RowOfKey(form.rqgArea, "nhalf"));
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("service-levels.png"), "PNG"));
            form.pgcTabs->setCurrentIndex(TServiceLevelFrm::tabTemplates);
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("service-levels-templates.png"), "PNG"));
        });
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
};

QTEST_MAIN(TServiceLevelFrmTest)
#include "thresholdfrm_admin_qtest.moc"
