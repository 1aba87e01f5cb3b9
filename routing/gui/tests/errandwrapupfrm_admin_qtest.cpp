// The window "Wrapup" inside Admin against the three test servers: how stored settings show, what the
// Default box and the panel send, a missing default, rows of vanished task types, and a box cleared and
// set again before OK.
#include "routing/gui/errandwrapupfrm.h"

#include "routing/wrapup.h"
#include "shell/kit/accessiblegrid.h"
#include "slevtreat_helper.h"

#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

class TErrandWrapupFrmTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TErrandWrapupFrm> FBed{QStringLiteral("actErrandWrapup")};

    bool InWindow(const std::function<void(TErrandWrapupFrm &)> &Inside) { return FBed.InWindow(Inside); }
    QStringList Stored() { return FBed.Column(QStringLiteral(
            "SELECT errand_id || '|' || wrapup_time || '|' || wrapup_extensions || '|' || extension_time FROM "
            "client_config_wrapup WHERE orgarea_name = 'nor' ORDER BY errand_id")); }
    int Calls(const char *Method) { return FBed.Servers->Host().CallCount(QString::fromLatin1(Method)); }
    int Writes() { return Calls("AClientConfigWrapupAdd") + Calls("AClientConfigWrapupChange") + Calls("AClientConfigWrapupDel"); }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        GrantWholeAreas(FBed.Servers->Host());
        FBed.Servers->Host().Exec(
            "INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
            "object_class_gui_description) VALUES ('admin', 'own', 'Own', 'wrapupTime', 'Wrapup'), ('admin', 'own', "
            "'Own', 'clientGUI', 'Client settings')");
    }
    void cleanup()
    {
        FBed.Servers->Host().ClearMalformedCalls();
        FBed.End();
    }

    // Stored rows show as their kinds; a row of a task type that is gone is ignored.
    void storedSettingsShow()
    {
        FBed.Servers->Host().Exec(
            "INSERT INTO client_config_wrapup (orgarea_name, errand_id, wrapup_time, wrapup_extensions, "
            "extension_time) VALUES ('nor', '5', 30, -1, 10), ('nor', '99', 5, 0, 0), ('nor', '', -1, 0, 0)");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TErrandWrapupFrm &form) {
            QCOMPARE(form.windowTitle(), QStringLiteral("Wrapup"));
            ChooseArea(form.AreaFilter, "North");
            QCOMPARE(form.List()->Count(), 2); // 5 and 7, no 99
            TRQGridFrame *grid = form.rqgTasks;
            grid->GoToCell(0, RowOfKey(grid, "5"));
            QCOMPARE(grid->Cells(2, RowOfKey(grid, "5")), QStringLiteral("No"));
            QVERIFY(form.rbLimitedWrapup->isChecked());
            QCOMPARE(form.sedWrapupTime->value(), 30);
            QVERIFY(form.rbAllowExtensions->isChecked());
            QVERIFY(form.rbUnlimitedExtensions->isChecked());
            QVERIFY(form.sedExtensionTime->isEnabled() && !form.sedExtensions->isEnabled());
            // 7 uses the default (unlimited): shown, but not editable there.
            grid->GoToCell(0, RowOfKey(grid, "7"));
            QCOMPARE(grid->Cells(2, RowOfKey(grid, "7")), QStringLiteral("Yes"));
            QVERIFY(form.rbUnlimitedWrapup->isChecked());
            QVERIFY(!form.pnlWrapup->isEnabled());
            form.pcWrapup->setCurrentWidget(form.tsDefault);
            QVERIFY(form.pnlWrapup->isEnabled());
            QVERIFY(form.rbUnlimitedWrapup->isChecked());
        }));
        QCOMPARE(Writes(), 0);
    }

    // Without a stored default the default tab shows limited, one second, no extensions, and nothing is
    // written untouched; a touch adds it.
    void missingDefault()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TErrandWrapupFrm &form) {
            ChooseArea(form.AreaFilter, "North");
            form.pcWrapup->setCurrentWidget(form.tsDefault);
            QVERIFY(form.rbLimitedWrapup->isChecked());
            QCOMPARE(form.sedWrapupTime->value(), 1);
            QVERIFY(form.rbNoExtensions->isChecked());
            QVERIFY(form.Save());
            QCOMPARE(Writes(), 0);
            form.rbAllowExtensions->click();
            form.sedExtensionTime->setValue(20);
            emit form.sedExtensionTime->editingFinished();
            QVERIFY(form.Save());
        }));
        QCOMPARE(Stored(), QStringList{"|1|-1|20"});
    }

    // The Default box: cleared, the own setting "No wrapup" is added; set again on a saved own setting, it is
    // deleted; cleared and set again before OK, nothing is sent and the save goes through.
    void defaultBox()
    {
        FBed.Servers->Host().Exec("INSERT INTO client_config_wrapup (orgarea_name, errand_id, wrapup_time, "
                                  "wrapup_extensions, extension_time) VALUES ('nor', '7', 45, 0, 0)");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TErrandWrapupFrm &form) {
            ChooseArea(form.AreaFilter, "North");
            TRQGridFrame *grid = form.rqgTasks;
            const int five = RowOfKey(grid, "5");
            const int seven = RowOfKey(grid, "7");
            grid->GoToCell(2, five);
            grid->ToggleCheckState(2, five);
            QCOMPARE(grid->Cells(2, five), QStringLiteral("No"));
            QVERIFY(form.rbNoWrapup->isChecked() && form.pnlWrapup->isEnabled());
            // Limited with 0 seconds is kept and sent as 1.
            form.rbLimitedWrapup->click();
            form.ShownWrapup()->SetWrapupTime(0);
            QCOMPARE(form.ShownWrapup()->WrapupTime(), 1);
            grid->GoToCell(2, seven);
            grid->ToggleCheckState(2, seven);
            QCOMPARE(grid->Cells(2, seven), QStringLiteral("Yes"));
            const int adds = Calls("AClientConfigWrapupAdd");
            QVERIFY(form.Save());
            QCOMPARE(Calls("AClientConfigWrapupAdd"), adds + 1);
            QCOMPARE(Calls("AClientConfigWrapupDel"), 1);
            QCOMPARE(Stored(), QStringList{"5|1|0|0"});
            // Cleared and set again before saving (a new own setting dropped): nothing to send.
            grid->ToggleCheckState(2, seven);
            grid->ToggleCheckState(2, seven);
            const int writes = Writes();
            QVERIFY(form.Save());
            QCOMPARE(Writes(), writes);
            QVERIFY(form.List()->GetItem(0)->IsSaved() && form.List()->GetItem(1)->IsSaved());
            // Cleared on its own: No wrapup, sent as 0, 0, 0.
            grid->ToggleCheckState(2, seven);
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(Stored(), (QStringList{"5|1|0|0", "7|0|0|0"}));
    }

    // Task types are not the window's to delete: Delete on a row (its key, the grid's own command) marks
    // nothing, leaves nothing to save, and the row is there after OK.
    void taskTypeNeverDeleted()
    {
        FBed.Servers->Host().Exec("INSERT INTO client_config_wrapup (orgarea_name, errand_id, wrapup_time, "
                                  "wrapup_extensions, extension_time) VALUES ('nor', '5', 45, 0, 0)");
        QVERIFY(FBed.Start());
        const struct
        {
            const char *What;
            std::function<void(TRQGridFrame *)> Delete;
        } routes[] = {
            {"the Delete key", [](TRQGridFrame *Grid) { QTest::keyClick(Grid->Grid(), Qt::Key_Delete); }},
            {"the grid's Delete command", [](TRQGridFrame *Grid) { Grid->StdDelete(); }},
        };
        for (const auto &route : routes) {
            QVERIFY(InWindow([&](TErrandWrapupFrm &form) {
                ChooseArea(form.AreaFilter, "North");
                TRQGridFrame *grid = form.rqgTasks;
                grid->GoToCell(0, RowOfKey(grid, "5"));
                route.Delete(grid);
                const int row = RowOfKey(grid, "5");
                QVERIFY2(row > 0 && !grid->RQObjects(row)->IsDeleted(), route.What);
                QVERIFY2(!form.List()->Modified(), route.What);
                form.btnOK->click();
                QVERIFY(!form.isVisible());
            }));
            QVERIFY(InWindow([&](TErrandWrapupFrm &form) {
                ChooseArea(form.AreaFilter, "North");
                QVERIFY2(RowOfKey(form.rqgTasks, "5") > 0, route.What);
            }));
        }
        QCOMPARE(Writes(), 0);
        QCOMPARE(Stored(), QStringList{"5|45|0|0"});
    }

    // A refused save keeps the window and the changes; Cancel then leaves without a question.
    void refusedSave()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TErrandWrapupFrm &form) {
            ChooseArea(form.AreaFilter, "North");
            TRQGridFrame *grid = form.rqgTasks;
            grid->ToggleCheckState(2, RowOfKey(grid, "5"));
            grid->ToggleCheckState(2, RowOfKey(grid, "7"));
            TSpFault fault;
            fault.ResultCode = 2;
            fault.Skip = 1;
            FBed.Servers->Host().InjectFault("AClientConfigWrapupAdd", fault);
            MessageBoxHook::SetNextAnswers({});
            form.btnOK->click();
            QVERIFY(form.isVisible());
            QCOMPARE(MessageBoxHook::ShownTexts().last(),
                     QStringLiteral("The change could not be saved because: The organisation area does not exist."));
            QVERIFY(form.List()->Modified());
            const int shown = MessageBoxHook::ShownTexts().size();
            form.btnCancel->click();
            QVERIFY(!form.isVisible());
            QCOMPARE(MessageBoxHook::ShownTexts().size(), shown);
        }));
        QVERIFY(Stored().isEmpty()); // the transaction rolled the first add back
    }

    void screenshot()
    {
        const QString dir = ScreenshotFolder();
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        const QString error = FBed.Screenshots(QSize(640, 400), [&](TErrandWrapupFrm &form) {
            ChooseArea(form.AreaFilter, "North");
            form.rqgTasks->GoToCell(0, RowOfKey(form.rqgTasks, "5"));
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("wrapup.png"), "PNG"));
        });
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
};

QTEST_MAIN(TErrandWrapupFrmTest)
#include "errandwrapupfrm_admin_qtest.moc"
