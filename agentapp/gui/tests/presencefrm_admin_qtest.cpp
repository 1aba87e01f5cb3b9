// The window "Activities" inside Admin against the three test servers: the columns by UC system type,
// a new activity and its call forwarding, the log-out default's question and its deletion, the duration
// cap, Cancel and the area question, the language question, and a refused save that keeps the window.
#include "agentapp/gui/presencefrm.h"
#include "agentapp/gui/tests/gridcut_helper.h"

#include "agentapp/presence.h"
#include "model/orgarea.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/spinedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace {

void PfType(TRQGridFrame *Grid, int Col, int Row, const QString &Text)
{
    Grid->GoToCell(Col, Row);
    Grid->Edit(Col, Row);
    if (auto *le = qobject_cast<QLineEdit *>(Grid->CurrentEditor()))
        le->setText(Text);
    Grid->CommitEditor();
}

} // namespace

class TPresenceFrmTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TPresenceFrm> FBed{QStringLiteral("actPresence"), true};

    TSpHost &Host() { return FBed.Host(); }
    bool InWindow(const std::function<void(TPresenceFrm &)> &Inside) { return FBed.InWindow(Inside); }
    void UcType(const QString &Type)
    {
        // zqf is not among the test server's own types.
        Host().Exec("INSERT OR IGNORE INTO cas_type (cas_type, gui_description, multi_directory_config_type) VALUES "
                    "('zqf', 'ZQF', 1)");
        Host().Exec(QStringLiteral("UPDATE uc_config SET uc_system_type = '%1'").arg(Type));
    }
    int Store(const QString &Name, const QString &Uc = QString())
    {
        Host().Exec(QStringLiteral("INSERT INTO presence_type (orgarea_name, gui_description, uc_presence_type_id) "
                                   "VALUES ('nor', '%1', '%2')")
                        .arg(Name, Uc));
        return FBed.Value("SELECT max(presence_type_id) FROM presence_type").toInt();
    }
    void Open(TPresenceFrm &Form)
    {
        Form.show();
        ChooseArea(Form.AreaFilter, QStringLiteral("North"));
    }
    void Select(TPresenceFrm &Form, const QString &Name)
    {
        const int row = GridRowOfName(Form.cggTypes, Name);
        QVERIFY2(row > 0, qPrintable(Name));
        Form.cggTypes->GoToCell(TPresenceFrm::colName, row);
        QCOMPARE(Form.Current()->GuiName(), Name);
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES "
                    "('admin', 'nor', 'North'), ('admin', 'sou', 'South')");
        Host().Exec("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
                    "object_class_gui_description) VALUES ('admin', 'own', 'Own', 'presenceMsg', 'Activities')");
    }
    void cleanup()
    {
        Host().ClearFaults();
        FBed.EndChecked();
    }

    void columnsByTheUcSystemType()
    {
        Store(QStringLiteral("Lunch"));
        QVERIFY(FBed.Start());
        const struct
        {
            const char *Type;
            int Columns;
            bool Tab;
            const char *UcCaption;
        } cases[] = {{"vandro", 3, false, "Vandro activity"}, {"zqf", 4, true, "ZQF activity"}, {"ad", 2, false, ""}};
        for (const auto &c : cases) {
            UcType(QString::fromLatin1(c.Type));
            QVERIFY(InWindow([&](TPresenceFrm &form) {
                Open(form);
                QCOMPARE(form.cggTypes->ColCount(), c.Columns);
                QCOMPARE(form.pcDetails->count(), c.Tab ? 2 : 1);
                if (c.Columns > 2)
                    QCOMPARE(form.cggTypes->Cells(TPresenceFrm::colUc, 0), QString::fromLatin1(c.UcCaption));
            }));
        }
    }

    void aNewActivityAndItsCallForwarding()
    {
        UcType(QStringLiteral("zqf"));
        QVERIFY(FBed.Start());
        QString id;
        QVERIFY(InWindow([&](TPresenceFrm &form) {
            Open(form);
            TRQGridFrame *grid = form.cggTypes;
            PfType(grid, TPresenceFrm::colName, grid->RowCount() - 1, QStringLiteral("Coffee"));
            const int row = GridRowOfName(grid, QStringLiteral("Coffee"));
            QCOMPARE(grid->Cells(TPresenceFrm::colId, row), QStringLiteral("0"));
            // Call forwarding needs a UC activity.
            QVERIFY(!grid->IsCellEditable(TPresenceFrm::colHard, row));
            PfType(grid, TPresenceFrm::colUc, row, QStringLiteral("away"));
            QVERIFY(grid->IsCellEditable(TPresenceFrm::colHard, row));
            // The same name again is refused.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            PfType(grid, TPresenceFrm::colName, grid->RowCount() - 1, QStringLiteral("coffee"));
            QVERIFY(MessageBoxHook::ShownTexts().contains(QStringLiteral("The name already exists.")));
            QCOMPARE(form.Settings()->Types().Count(), 1);
            QVERIFY(form.Save());
            id = grid->Cells(TPresenceFrm::colId, GridRowOfName(grid, QStringLiteral("Coffee")));
            QVERIFY(id != QLatin1String("0"));
        }));
        QCOMPARE(FBed.Value("SELECT presence_type_id || '|' || uc_presence_type_id FROM presence_type"),
                 id + QStringLiteral("|away"));
    }

    void theLogoutDefaultAsksAndIsClearedWithItsActivity()
    {
        const int home = Store(QStringLiteral("Home"));
        Store(QStringLiteral("Lunch"));
        Host().Exec(QStringLiteral("INSERT INTO presence_config (orgarea_name, require_logout_presence, "
                                   "logout_presence_type_id) VALUES ('nor', 1, %1)")
                        .arg(home));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TPresenceFrm &form) {
            Open(form);
            QCOMPARE(form.cbLogoutDefault->currentText(), QStringLiteral("Home"));
            Select(form, QStringLiteral("Home"));
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            form.chLogout->click();
            QVERIFY(MessageBoxHook::ShownTexts().last().startsWith(QStringLiteral("This activity is configured")));
            QVERIFY(form.chLogout->isChecked());
            QVERIFY(form.Current()->AllowedWhenLogout());
            QVERIFY(form.Settings()->LogoutActivity() == form.Current());
            QVERIFY(form.Settings()->IsSaved());
            // Deleting the default clears it: the save sends 0.
            form.btnDel->click();
            QCOMPARE(form.Settings()->LogoutActivity(), nullptr);
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(FBed.Value("SELECT logout_presence_type_id FROM presence_config WHERE orgarea_name = 'nor'"),
                 QStringLiteral("0"));
        QCOMPARE(FBed.Column("SELECT gui_description FROM presence_type"), QStringList{QStringLiteral("Lunch")});
    }

    void theDurationCap()
    {
        const struct
        {
            int Unit;
            TDateTime Today;
            int Max;
        } cases[] = {{duDay, EncodeDate(2036, 12, 30), 2}, {duHour, EncodeDate(2036, 12, 31) + 0.5, 24},
                     {duMinute, EncodeDate(2036, 12, 30), 2880}, {duMinute, EncodeDate(2026, 12, 17), 9999},
                     {duDay, EncodeDate(2037, 1, 1), 1}, {duDay, EncodeDate(2040, 6, 1), 1}};
        for (const auto &c : cases)
            QCOMPARE(TPresenceFrm::DurationMaximum(c.Unit, c.Today), c.Max);
        Store(QStringLiteral("Lunch"));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TPresenceFrm &form) {
            Open(form);
            Select(form, QStringLiteral("Lunch"));
            QVERIFY(!form.sedDuration->isVisible());
            form.cbUnit->setCurrentIndex(2);
            emit form.cbUnit->activated(2);
            QVERIFY(form.Current()->DurationLimited());
            QCOMPARE(form.Current()->DurationUnit(), duDay);
            QCOMPARE(form.sedDuration->MaxValue(), int(EncodeDate(2037, 1, 1) - DateOf(Now())));
            QVERIFY(form.sedDuration->isVisible());
            form.btnOK->click();
        }));
        QCOMPARE(FBed.Value("SELECT presence_duration_type || '|' || presence_duration_unit FROM presence_type"),
                 QStringLiteral("limited|day"));
    }

    void cancelAsksNothingAndAnAreaChangeAsks()
    {
        Store(QStringLiteral("Lunch"));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TPresenceFrm &form) {
            Open(form);
            form.chDialogWhenPaus->click();
            form.btnCancel->click();
            QVERIFY(!form.isVisible());
        }));
        QVERIFY(MessageBoxHook::ShownTexts().isEmpty());
        QCOMPARE(Host().CallCount(QStringLiteral("APresenceConfigChange")), 0);
        QVERIFY(InWindow([&](TPresenceFrm &form) {
            Open(form);
            form.chDialogWhenPaus->click();
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            QCOMPARE(MessageBoxHook::ShownTexts().last(), QStringLiteral("Do you want to save changes?"));
            QCOMPARE(form.AreaFilter->OrgArea()->DBName(), QStringLiteral("nor"));
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            QCOMPARE(form.AreaFilter->OrgArea()->DBName(), QStringLiteral("sou"));
        }));
        QCOMPARE(FBed.Value("SELECT require_pause_presence FROM presence_config WHERE orgarea_name = 'nor'"),
                 QStringLiteral("1"));
    }

    void theLanguageQuestion()
    {
        UcType(QStringLiteral("zqf"));
        const int lunch = Store(QStringLiteral("Lunch"));
        const int meet = Store(QStringLiteral("Meeting"));
        Host().Exec(QStringLiteral("INSERT INTO presence_type_gui_desc VALUES (%1, 'swedish', 'Lunch'), "
                                   "(%2, 'swedish', 'Möte'), (%1, 'german', 'Mittag')")
                        .arg(lunch)
                        .arg(meet));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TPresenceFrm &form) {
            Open(form);
            Select(form, QStringLiteral("Lunch"));
            TRQGridFrame *lang = form.cggLang;
            QCOMPARE(form.LanguageRows().Count(), 2);
            QVERIFY(form.cbLang->findText(QStringLiteral("Swedish")) < 0);
            const int swedish = GridRowOfName(lang, QStringLiteral("Swedish"));
            QCOMPARE(lang->Cells(TPresenceFrm::lcName, swedish), QStringLiteral("Lunch"));
            // No: only this activity's name goes.
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            form.DeleteLanguageCell(TPresenceFrm::lcLanguage, swedish);
            QCOMPARE(lang->Cells(TPresenceFrm::lcName, swedish), QString());
            QVERIFY(GridRowOfName(lang, QStringLiteral("Swedish")) > 0);
            // Yes: the row and every activity's name in it go; the language is offered again.
            const int german = GridRowOfName(lang, QStringLiteral("German"));
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            form.DeleteLanguageCell(TPresenceFrm::lcLanguage, german);
            QCOMPARE(GridRowOfName(lang, QStringLiteral("German")), -1);
            QVERIFY(form.cbLang->findText(QStringLiteral("German")) > 0);
            // A language added and named.
            form.AddLanguage(form.Languages()->FindLanguage(QStringLiteral("finnish")));
            PfType(lang, TPresenceFrm::lcName, GridRowOfName(lang, QStringLiteral("Finnish")), QStringLiteral("Lounas"));
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(FBed.Column(QStringLiteral("SELECT presence_type_id || langname || '=' || gui_description FROM "
                                            "presence_type_gui_desc ORDER BY presence_type_id, langname")),
                 (QStringList{QStringLiteral("%1finnish=Lounas").arg(lunch), QStringLiteral("%1swedish=Möte").arg(meet)}));
    }

    void aRefusedSaveKeepsTheWindow()
    {
        Store(QStringLiteral("Lunch"));
        Store(QStringLiteral("Meeting"));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TPresenceFrm &form) {
            Open(form);
            Select(form, QStringLiteral("Meeting"));
            form.chQueue->click();
            Select(form, QStringLiteral("Lunch"));
            form.chLimitPause->click();
            TSpFault fault;
            fault.ResultCode = 1;
            fault.Times = 1;
            Host().InjectFault(QStringLiteral("APresenceTypeChange"), fault);
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            form.btnOK->click();
            QVERIFY(form.isVisible());
            QVERIFY(MessageBoxHook::ShownTexts().last().startsWith(QStringLiteral("The change could not be saved because:")));
            // The first activity sent is selected; both changes are still there.
            QCOMPARE(form.Current()->GuiName(), QStringLiteral("Lunch"));
            QVERIFY(form.Current()->PauseLimited());
            QVERIFY(form.chLimitPause->isChecked());
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(FBed.Column("SELECT gui_description || limited_pause_type || allowed_when_queue FROM presence_type "
                             "ORDER BY gui_description"),
                 (QStringList{QStringLiteral("Lunchlimited1"), QStringLiteral("Meetingunlimited0")}));
    }

    // The demo's East with its UC system's columns at the window's starting size: nothing cut short.
    void theDemoActivitiesFitAtTheStartingSize()
    {
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        UcType(QStringLiteral("zqf"));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TPresenceFrm &form) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.AreaFilter, QStringLiteral("East"));
            Select(form, QStringLiteral("Lunch"));
            SettleEvents();
            for (TRQGridFrame *grid : form.findChildren<TRQGridFrame *>()) {
                if (!grid->isVisibleTo(&form))
                    continue;
                const QString cut = GridCutText(grid);
                QVERIFY2(cut.isEmpty(), qPrintable(grid->objectName() + QStringLiteral(" ") + cut));
            }
        }));
    }

    void screenshots()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        InstallPaletteColorResolver();
        BuildGridColourTables();
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        UcType(QStringLiteral("zqf"));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TPresenceFrm &form) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.AreaFilter, QStringLiteral("East"));
            Select(form, QStringLiteral("Lunch"));
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("activities.png"), "PNG"));
            form.pcDetails->setCurrentIndex(1);
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("activities-localised.png"), "PNG"));
        }));
    }
};

QTEST_MAIN(TPresenceFrmTest)
#include "presencefrm_admin_qtest.moc"
