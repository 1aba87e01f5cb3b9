// The window "Custom work levels" inside Admin against the three test servers: the generated names and
// the duplicate message, what a built-in level refuses, the type buttons, the note when no level is
// left, the area change that saves first, and the effective queues by mode.
#include "agentapp/gui/custworklevelfrm.h"

#include "agentapp/custworklevel.h"
#include "model/orgarea.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/sellistframe.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

// Types into a cell through its QLineEdit. Check cells and the mode list are not served by this:
// the tests switch the first with ToggleCheckState and set the combo box themselves. If no line
// edit opens, the text is dropped and the commit still runs.
void CwType(TRQGridFrame *Grid, int Col, int Row, const QString &Text)
{
    Grid->GoToCell(Col, Row);
    Grid->Edit(Col, Row);
    if (auto *le = qobject_cast<QLineEdit *>(Grid->CurrentEditor()))
        le->setText(Text);
    Grid->CommitEditor();
}

// Finds a level by its short name, not by the name shown to the user. Rows without an object are
// passed over, and -1 means the level is not in the grid.
int CwRowOfKey(TRQGridFrame *Grid, const QString &Key)
{
    for (int r = TRQGridFrame::FixedRows(); r < Grid->RowCount(); ++r)
        if (TRQObject *o = Grid->RQObjects(r); o && o->DBName() == Key)
            return r;
    return -1;
}

// A service is known by media, direction and distribution together; the direction is fixed to
// incoming here. For example "call" and "push" find the incoming pushed calls. Rows whose object
// is not a TService are passed over, and -1 means there is no such service.
int CwServiceRow(TRQGridFrame *Grid, const QString &Media, const QString &Distribution)
{
    for (int r = TRQGridFrame::FixedRows(); r < Grid->RowCount(); ++r)
        if (auto *s = dynamic_cast<TService *>(Grid->RQObjects(r));
            s && s->GetMediaName() == Media && s->GetDirectionName() == QLatin1String("incoming") &&
            s->GetDistributionName() == Distribution)
            return r;
    return -1;
}

} // namespace

// The levels belong to an area, so a test has to choose one before the grid has levels to work on.
// The usual path is: rows stored by SQL, Start, InWindow with Open, then Select, which makes one
// level current and fills the service and queue parts. What was saved is read back by SQL after
// the window is done.
class TCustomWorkLevelFrmTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TCustomWorkLevelFrm> FBed{QStringLiteral("actCustWL"), true};

    TSpHost &Host() { return FBed.Host(); }
    bool InWindow(const std::function<void(TCustomWorkLevelFrm &)> &Inside) { return FBed.InWindow(Inside); }
    // The area is chosen by its shown name, such as "North", while the SQL in these tests uses the
    // key "nor". The Ok is queued before the choice, because a message shown during it has to find
    // its answer waiting.
    void Open(TCustomWorkLevelFrm &Form, const QString &Area = QStringLiteral("North"))
    {
        Form.show();
        MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
        ChooseArea(Form.AreaFilter, Area);
    }
    // Moving the cursor is what makes a level current. The checks here return from this helper
    // alone, so after a failure the calling test still runs on, with the failure already recorded.
    void Select(TCustomWorkLevelFrm &Form, const QString &Key)
    {
        const int row = CwRowOfKey(Form.cggCWLs, Key);
        QVERIFY2(row > 0, qPrintable(Key));
        Form.cggCWLs->GoToCell(TCustomWorkLevelFrm::colGuiName, row);
        QCOMPARE(Form.Current()->DBName(), Key);
    }
    // Writes a level of the area North straight into the database, with no services. The tests
    // call it before Start, so the window finds the level when it loads the area.
    void StoreLevel(const QString &Key, const QString &Name)
    {
        Host().Exec(QStringLiteral("INSERT INTO cwl_level (orgarea_name, custom_worklevel_name, gui_description) "
                                   "VALUES ('nor', '%1', '%2')")
                        .arg(Key, Name));
    }
    // Gives one line for each included service, in a fixed order. "call/push/0" means pushed calls
    // with selected queues only; the last part tells whether the service takes all queues.
    QStringList Included(const QString &Key)
    {
        return FBed.Column(QStringLiteral("SELECT media || '/' || distribution || '/' || all_domains_used FROM "
                                          "cwl_service WHERE orgarea_name = 'nor' AND custom_worklevel_name = '%1' "
                                          "ORDER BY media, distribution")
                               .arg(Key));
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        // Two areas are needed so that one test can change from North to South.
        Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES "
                    "('admin', 'nor', 'North'), ('admin', 'sou', 'South')");
        Host().Exec("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
                    "object_class_gui_description) VALUES ('admin', 'modify', 'Modify', 'customWorklevel', 'Work levels')");
        // The inquiry service may already be among the stored services, hence OR IGNORE. The test
        // of the type buttons needs its row in the grid.
        Host().Exec("INSERT OR IGNORE INTO dom_service (media, direction, distribution, gui_description) VALUES "
                    "('call', 'incoming', 'inquiry', 'Incoming inquiry')");
    }
    void cleanup()
    {
        // The area test clears its fault halfway through. If it stops before that, the fault is
        // removed here.
        Host().ClearFaults();
        FBed.EndChecked();
    }

    // Generated names take the base text first and then the first free number. "cwl_" is stored,
    // so the first new short name is "cwl_1". "Custom work level" and "Custom work level1" are
    // stored, so the first free name is "Custom work level2".
    void theGeneratedNamesAndTheDuplicateMessage()
    {
        StoreLevel(QStringLiteral("cwl_"), QStringLiteral("Custom work level"));
        StoreLevel(QStringLiteral("lvl1"), QStringLiteral("Custom work level1"));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TCustomWorkLevelFrm &form) {
            Open(form);
            TRQGridFrame *grid = form.cggCWLs;
            // A name typed in the blank row gets a short name, whose editor opens next.
            CwType(grid, TCustomWorkLevelFrm::colGuiName, grid->RowCount() - 1, QStringLiteral("Billing"));
            // The editor of the generated name opens only after the entry is committed, so pending
            // events have to run before it can be looked for.
            QCoreApplication::processEvents();
            QCOMPARE(grid->CurrentEditor(), form.edtDBName);
            // Committing without typing accepts the generated short name as it stands.
            grid->CommitEditor();
            QCOMPARE(form.Current()->DBName(), QStringLiteral("cwl_1"));
            // A short name typed there gets the first free generated name.
            CwType(grid, TCustomWorkLevelFrm::colDBName, grid->RowCount() - 1, QStringLiteral("support"));
            // The same happens the other way round: with the short name given, the editor of the
            // generated name is the one that opens.
            QCoreApplication::processEvents();
            QCOMPARE(grid->CurrentEditor(), form.edtGuiName);
            grid->CommitEditor();
            QCOMPARE(form.Current()->GuiName(), QStringLiteral("Custom work level2"));
            // Another level's short name or name is refused.
            const struct
            {
                int Col;
                const char *Text;
            } duplicates[] = {{TCustomWorkLevelFrm::colDBName, "support"}, {TCustomWorkLevelFrm::colGuiName, "Billing"}};
            for (const auto &d : duplicates) {
                MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
                CwType(grid, d.Col, CwRowOfKey(grid, QStringLiteral("cwl_1")), QString::fromUtf8(d.Text));
                QCOMPARE(MessageBoxHook::ShownTexts().last(),
                         QStringLiteral("The name or short name is already in use in the database."));
            }
            QCOMPARE(form.Levels()->FindLevel(QStringLiteral("cwl_1"))->GuiName(), QStringLiteral("Billing"));
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // The area also has built-in levels, which the filter leaves out. The order by id puts the
        // two stored levels first and then the new ones as they were typed.
        QCOMPARE(FBed.Column("SELECT custom_worklevel_name || '=' || gui_description FROM cwl_level WHERE "
                             "orgarea_name = 'nor' AND is_builtin = 0 ORDER BY level_id"),
                 (QStringList{QStringLiteral("cwl_=Custom work level"), QStringLiteral("lvl1=Custom work level1"),
                              QStringLiteral("cwl_1=Billing"), QStringLiteral("support=Custom work level2")}));
    }

    // The level used here comes with the area and is not stored by the test. It can be looked at,
    // including its effective queues, but its names, type and services are closed and it cannot be
    // deleted.
    void aBuiltInLevelRefusesEveryChange()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TCustomWorkLevelFrm &form) {
            Open(form);
            Select(form, QStringLiteral("builtinUnique"));
            const int row = form.cggCWLs->Row();
            QVERIFY(!form.cggCWLs->IsCellEditable(TCustomWorkLevelFrm::colDBName, row));
            QVERIFY(!form.cggCWLs->IsCellEditable(TCustomWorkLevelFrm::colGuiName, row));
            // Asking the binding tells whether a delete is allowed without starting one, so no
            // question comes up.
            QVERIFY(!form.Binding()->CanDelete(*form.Current()));
            QVERIFY(form.rbQueue->isChecked());
            QVERIFY(form.btnDomains->isEnabled());
            // The type is still shown by the checked button, although none of the four can be
            // clicked.
            for (QRadioButton *rb : {form.rbPrivate, form.rbEnquiry, form.rbDialler, form.rbQueue})
                QVERIFY(!rb->isEnabled());
            const int push = CwServiceRow(form.cggServices, QStringLiteral("call"), QStringLiteral("push"));
            QVERIFY(!form.cggServices->IsCellEditable(TCustomWorkLevelFrm::scOn, push));
            QCOMPARE(form.memBaseWL->toPlainText(),
                     QStringLiteral("Logged as custom work level \"By user settings\" in statistics and real-time "
                                    "information. (Work level depends on user settings.)"));
            // Merely showing a level must not mark it as changed, or closing the window would have
            // something to save.
            QVERIFY(form.Levels()->IsSaved());
        }));
    }

    // Takes one level through the types in turn. Each button sets the services that belong to it
    // and removes those of the type before, and only the services button leaves the choice to the
    // user. The kind goes to 1 for inquiry and ends at 3 with a selected queue.
    void theTypeButtons()
    {
        StoreLevel(QStringLiteral("lvl"), QStringLiteral("Level"));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TCustomWorkLevelFrm &form) {
            Open(form);
            Select(form, QStringLiteral("lvl"));
            // The level was stored without services, and that is shown as the private type.
            QVERIFY(form.rbPrivate->isChecked());
            TRQGridFrame *services = form.cggServices;
            const int push = CwServiceRow(services, QStringLiteral("call"), QStringLiteral("push"));
            const int dialer = CwServiceRow(services, QStringLiteral("call"), QStringLiteral("dialer"));
            const int inquiry = CwServiceRow(services, QStringLiteral("call"), QStringLiteral("inquiry"));
            // The rows are checked once here, because -1 from a missing service would make the
            // later cell checks meaningless.
            QVERIFY(push > 0 && dialer > 0 && inquiry > 0);
            QVERIFY2(!services->IsCellEditable(TCustomWorkLevelFrm::scOn, push), "only with the services button");

            // Inquiry only.
            form.rbEnquiry->click();
            QCOMPARE(form.Current()->GetKind(), 1);
            // The button includes the service by itself; nothing was clicked in the service grid.
            QCOMPARE(services->Cells(TCustomWorkLevelFrm::scOn, inquiry), QStringLiteral("x"));
            QVERIFY(form.memBaseWL->toPlainText().contains(QStringLiteral("work level \"Enquiry\"")));

            // Dialer, then the services button: nothing stays included.
            form.rbDialler->click();
            QCOMPARE(services->Cells(TCustomWorkLevelFrm::scOn, dialer), QStringLiteral("x"));
            // Changing the type takes the inquiry service out again, so the services of two types
            // do not add up.
            QCOMPARE(services->Cells(TCustomWorkLevelFrm::scOn, inquiry), QString());
            form.rbQueue->click();
            for (int r = TRQGridFrame::FixedRows(); r < services->RowCount(); ++r)
                QCOMPARE(services->Cells(TCustomWorkLevelFrm::scOn, r), QString());
            // No service is included at this point, which on loading was shown as private. The
            // button just clicked has to stay checked all the same, or the user could not go on to
            // pick services.
            QVERIFY(form.rbQueue->isChecked());

            // A queue service with selected queues; its selection follows the mode.
            QVERIFY(services->IsCellEditable(TCustomWorkLevelFrm::scOn, push));
            // The dialer service has a type button of its own and stays closed while the services
            // button is on.
            QVERIFY(!services->IsCellEditable(TCustomWorkLevelFrm::scOn, dialer));
            services->GoToCell(TCustomWorkLevelFrm::scOn, push);
            services->ToggleCheckState(TCustomWorkLevelFrm::scOn, push);
            // A service that has just been included starts with all queues. They are listed as
            // selected, but the list is read-only until the mode is changed.
            QCOMPARE(services->Cells(TCustomWorkLevelFrm::scMode, push), QStringLiteral("All"));
            QVERIFY(form.slfDomains->ReadOnly());
            QVERIFY(form.slfDomains->SelectedObjects().Count() > 0);
            services->GoToCell(TCustomWorkLevelFrm::scMode, push);
            services->Edit(TCustomWorkLevelFrm::scMode, push);
            // The entry is found by its text, so the test does not depend on the order of the
            // list. The cell takes the new mode with the commit below.
            form.cbMode->setCurrentIndex(form.cbMode->findText(QStringLiteral("Selected")));
            services->CommitEditor();
            QCOMPARE(services->Cells(TCustomWorkLevelFrm::scMode, push), QStringLiteral("Selected"));
            QVERIFY(!form.slfDomains->ReadOnly());
            const QList<QListWidgetItem *> sales =
                form.slfDomains->lbAvailable->findItems(QStringLiteral("North sales line"), Qt::MatchExactly);
            // Exactly one match is required before the first item is used; an empty result would
            // have no first item.
            QCOMPARE(sales.size(), 1);
            // Any earlier highlight is removed first, so that the click on select moves this one
            // queue only.
            form.slfDomains->lbAvailable->clearSelection();
            sales.first()->setSelected(true);
            form.slfDomains->SelectClick();
            QCOMPARE(form.Current()->GetKind(), 3);
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(Included(QStringLiteral("lvl")), QStringList{QStringLiteral("call/push/0")});
        // All queue names are joined into one value, so a second stored queue would show up as a
        // difference. The key is stored, not the name shown in the list.
        QCOMPARE(FBed.Value("SELECT group_concat(domain_name) FROM cwl_queue WHERE custom_worklevel_name = 'lvl'"),
                 QStringLiteral("nin_sales"));
    }

    // A service's mode list left open while the levels' cursor goes to the blank row (as Add puts it
    // there): the list closes with the level it was opened for, and a choice made in it then shows no
    // queues of any level.
    void aModeListOpenWhenTheLevelGoes()
    {
        StoreLevel(QStringLiteral("lvl"), QStringLiteral("Level"));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TCustomWorkLevelFrm &form) {
            Open(form);
            Select(form, QStringLiteral("lvl"));
            form.rbQueue->click();
            TRQGridFrame *services = form.cggServices;
            const int push = CwServiceRow(services, QStringLiteral("call"), QStringLiteral("push"));
            services->GoToCell(TCustomWorkLevelFrm::scOn, push);
            services->ToggleCheckState(TCustomWorkLevelFrm::scOn, push);
            services->GoToCell(TCustomWorkLevelFrm::scMode, push);
            services->Edit(TCustomWorkLevelFrm::scMode, push);
            // The cast gives both sides of the comparison the same pointer type.
            QCOMPARE(services->CurrentEditor(), static_cast<QWidget *>(form.cbMode));
            // The last row is the blank one and has no level behind it, so there is no current
            // level from here on.
            form.cggCWLs->GoToCell(TCustomWorkLevelFrm::colGuiName, form.cggCWLs->RowCount() - 1);
            QCoreApplication::processEvents();
            QVERIFY(!form.Current());
            QVERIFY(!services->CurrentEditor());
            // The closed list is shown and changed by hand, which runs its change handling while
            // no level is current. It has to cope with that and leave the queue list read-only.
            form.cbMode->show();
            form.cbMode->setCurrentIndex(form.cbMode->findText(QStringLiteral("Selected")));
            QVERIFY(form.slfDomains->ReadOnly());
        }));
    }

    void theNoteWhenNoLevelIsLeft()
    {
        // The built-in levels of the area have to go too, otherwise deleting the one stored level
        // would not leave the area empty.
        Host().Exec("DELETE FROM cwl_level WHERE orgarea_name = 'nor'");
        StoreLevel(QStringLiteral("only"), QStringLiteral("Only level"));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TCustomWorkLevelFrm &form) {
            Open(form);
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            form.cggCWLs->GoToCell(TCustomWorkLevelFrm::colGuiName, CwRowOfKey(form.cggCWLs, QStringLiteral("only")));
            form.cggCWLs->StdDel();
            // After the question the level is still current and only marked; it leaves the list
            // when the window saves.
            QVERIFY(form.Current() && form.Current()->IsDeleted());
            // Cancel answers the note, not the delete. The save has been done by then: the window
            // stays open with an empty list, and the database has no level left for the area.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            form.btnOK->click();
            QVERIFY(form.isVisible());
            QCOMPARE(MessageBoxHook::ShownTexts().last(),
                     QStringLiteral("Note: If there is no custom work level at all, agents may not be able to log in"));
            QCOMPARE(form.Levels()->Count(), 0);
            QCOMPARE(form.cggCWLs->RowCount(), TRQGridFrame::FixedRows() + 1); // the blank row alone
        }));
        QCOMPARE(FBed.Value("SELECT count(*) FROM cwl_level WHERE orgarea_name = 'nor'"), QStringLiteral("0"));
    }

    // Choosing another area saves the open changes first, and the area changes only if that works.
    // Both outcomes are run on the same renamed level, first with a refused save and then with a
    // good one.
    void anAreaChangeSavesFirst()
    {
        StoreLevel(QStringLiteral("lvl"), QStringLiteral("Level"));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TCustomWorkLevelFrm &form) {
            Open(form);
            TRQGridFrame *grid = form.cggCWLs;
            CwType(grid, TCustomWorkLevelFrm::colGuiName, CwRowOfKey(grid, QStringLiteral("lvl")),
                   QStringLiteral("Renamed"));
            // Refused, Cancel: the area stays with the change.
            TSpFault fault;
            fault.ResultCode = 3;
            fault.FaultMessage = QStringLiteral("The name already exists.");
            Host().InjectFault(QStringLiteral("CustomWorklevelChange2"), fault);
            // The answer is for the message about the refused save, which comes up while the area
            // is being chosen.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            QVERIFY(MessageBoxHook::ShownTexts().last().startsWith(QStringLiteral("The change could not be saved because:")));
            // The loaded area is read from the list of levels, since the rename may only be lost
            // from view once it has been stored.
            QCOMPARE(form.Levels()->LoadedArea()->DBName(), QStringLiteral("nor"));
            QCOMPARE(form.Levels()->FindLevel(QStringLiteral("lvl"))->GuiName(), QStringLiteral("Renamed"));
            // Without the fault the change is saved, no question asked, and South is shown.
            Host().ClearFaults();
            // The messages are counted before the second try, so that an equal number afterwards
            // proves the save went through without asking.
            const int asked = MessageBoxHook::ShownTexts().size();
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            QCOMPARE(MessageBoxHook::ShownTexts().size(), asked);
            QCOMPARE(form.Levels()->LoadedArea()->DBName(), QStringLiteral("sou"));
            // The level belongs to North, so it must be missing from the list once South is
            // loaded.
            QCOMPARE(form.Levels()->FindLevel(QStringLiteral("lvl")), nullptr);
        }));
        QCOMPARE(FBed.Value("SELECT gui_description FROM cwl_level WHERE custom_worklevel_name = 'lvl'"),
                 QStringLiteral("Renamed"));
    }

    void theEffectiveQueuesByMode()
    {
        QString error;
        // The demo data goes into the database before Start, so that the window loads it like any
        // stored data.
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TCustomWorkLevelFrm &form) {
            Open(form);
            Select(form, QStringLiteral("cwl_sales"));
            QVERIFY(form.btnDomains->isEnabled());
            QStringList rows;
            QString caption;
            // The click opens a modal window and returns only when that is closed. The second
            // function therefore runs while it is open and copies out the caption and the rows,
            // which are compared afterwards.
            QVERIFY(RunInModal<TCWLDomainsForm>([&] { form.btnDomains->click(); },
                                                [&](TCWLDomainsForm &queues) {
                                                    caption = queues.windowTitle();
                                                    for (TRQObject *q : queues.Rows())
                                                        rows << q->DBName();
                                                }));
            // The caption uses the level's shown name and not its key "cwl_sales".
            QCOMPARE(caption, QStringLiteral("Effective queues for \"Sales desk\""));
            // Selected call queues, then all of the e-mail service; none for the personal chat service.
            QCOMPARE(rows, (QStringList{QStringLiteral("nin_sales"), QStringLiteral("nin_support"),
                                        QStringLiteral("nmail")}));
        }));
    }

    void screenshots()
    {
        // Both pictures are made only when a target directory is given; otherwise the test is
        // skipped.
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        InstallPaletteColorResolver();
        BuildGridColourTables();
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TCustomWorkLevelFrm &form) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            // Choosing the area comes after the window is on screen; without it the grids would
            // have no levels to show.
            Open(form);
            Select(form, QStringLiteral("cwl_sales"));
            // The cursor is put on the pushed calls, so that the picture shows the queues of that
            // service.
            form.cggServices->GoToCell(TCustomWorkLevelFrm::scService,
                                       CwServiceRow(form.cggServices, QStringLiteral("call"), QStringLiteral("push")));
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("custom-work-levels.png"), "PNG"));
            QVERIFY(RunInModal<TCWLDomainsForm>([&] { form.btnDomains->click(); },
                                                [&](TCWLDomainsForm &queues) {
                                                    // The second window needs its own wait, as the one
                                                    // above covers only the main form.
                                                    QVERIFY(QTest::qWaitForWindowExposed(&queues));
                                                    QCoreApplication::processEvents();
                                                    QVERIFY(queues.grab().toImage().save(
                                                        QDir(dir).filePath("cwl-effective-queues.png"), "PNG"));
                                                }));
        }));
    }
};

// The moc code has to follow the class, because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_MAIN(TCustomWorkLevelFrmTest)
#include "custworklevelfrm_admin_qtest.moc"
