// The window "Groups and skills" and its two dialogs inside Admin against the three test servers:
// opened by their actions, they show the groups and skills of an area by sub area, save renames and
// deletions on OK without sending a succeeded call twice, create groups with their sub areas at once,
// import skills from files, and connect users sub area by sub area.
#include "users/gui/groupandskillfrm.h"
#include "users/gui/groupskillagentfrm.h"
#include "users/gui/groupskillsubareafrm.h"

#include "base/gui/messagedialogs.h"
#include "connection/session/rquser.h"
#include "model/groupskill.h"
#include "model/orgarea.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/core/modalresult.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/importmapper.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/prefixedit.h"
#include "shell/kit/selectionlistframe.h"
#include "shell/kit/spinedit.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

// Runs the window and its dialogs on a fresh set of demo rows for each test and data row. A test
// may first alter rows on the server, then calls Bed.Start() and works in a lambda passed to
// InWindow() or InModal(), mostly after ChooseArea(). Results leave the lambda in local variables.
// They are compared with the grid's keys, with the texts of the message boxes, with the stored
// rows and with the number of calls the application server received, which shows whether an edit
// was sent too often or not at all.
class TGroupAndSkillFrmAdminTest : public QObject
{
    Q_OBJECT

    TWindowTestBed<TGroupAndSkillFrm> Bed{QStringLiteral("actGroupsAndSkills")};

    // Bed is tied to the action of the groups window; this opens a different window by its own
    // action, which the tests of the stand-alone users dialog need.
    template <class TForm> bool InModal(const QString &Action, const std::function<void(TForm &)> &Inside)
    {
        return Bed.InOtherWindow<TForm>(Action, Inside);
    }
    bool InWindow(const std::function<void(TGroupAndSkillFrm &)> &Inside) { return Bed.InWindow(Inside); }
    // The area by display name and its "[All]" sub area, as the administrator picks them.
    static void ChooseArea(TAreaFilterFrame *Filter, const QString &Area, const QString &Sub = QStringLiteral("[All]"))
    {
        const int org = Filter->cbOrgArea->findText(Area);
        // setCurrentIndex() does not emit activated() as a user's pick does, so the filter's
        // ChooseOrgIndex() is called directly. When the area is already chosen, only the sub area
        // below is set.
        if (Filter->cbOrgArea->currentIndex() != org) {
            Filter->cbOrgArea->setCurrentIndex(org);
            Filter->ChooseOrgIndex(org);
        }
        // Looked up after the area has been chosen, because the sub areas on offer belong to that
        // area.
        const int sub = Filter->cbSubArea->findText(Sub);
        Filter->cbSubArea->setCurrentIndex(sub);
        Filter->ChooseSubIndex(sub);
    }
    // Starts at row 1 to pass the caption row and skips rows without an object, such as the blank
    // one at the end. The key is compared with case, and -1 means it is not shown.
    static int RowOfKey(TRQGridFrame *Grid, const QString &Key)
    {
        for (int r = 1; r < Grid->RowCount(); ++r)
            if (TRQObject *o = Grid->RQObjects(r); o && o->DBName() == Key)
                return r;
        return -1;
    }
    // The keys come in the grid's display order, so tests that do not care about it sort them
    // first.
    static QStringList Keys(TRQGridFrame *Grid)
    {
        QStringList keys;
        for (int r = 1; r < Grid->RowCount(); ++r)
            if (TRQObject *o = Grid->RQObjects(r))
                keys << o->DBName();
        return keys;
    }
    // Writes the display name through the column binding and redraws the row, without going
    // through the cell editor. The key must be shown, as the row is not checked. For a name typed
    // as a user would, see TypeIntoCell() in aRenameToAnothersNameIsRefused().
    static void Rename(TGroupAndSkillFrm &Form, const QString &Key, const QString &Name)
    {
        TRQObject *obj = Form.rqg->RQObjects(RowOfKey(Form.rqg, Key));
        Form.Binding->Column(1).Write(*obj, Name);
        Form.Binding->RefreshObject(obj);
    }
    int Calls(const char *Method) { return Bed.Servers->AppServer().CallCount(QString::fromLatin1(Method)); }
    QStringList Groups()
    {
        // Each group of North becomes one string, such as "nsales=North sales", so key and display
        // name are compared together. ORDER BY 1 sorts by that joined string.
        return Bed.Column(QStringLiteral(
            "SELECT group_name || '=' || gui_description FROM grp_group WHERE orgarea_name = 'nor' ORDER BY 1"));
    }

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(Bed.Begin());
        QString error;
        QVERIFY2(Bed.Servers->LoadDemoData(&error), qPrintable(error));
    }
    void cleanup() { Bed.End(); }

    void showsTheAreasGroupsAndSkillsBySubArea()
    {
        QVERIFY(Bed.Start());
        QStringList all, team2, without, skills;
        QString title;
        int tabAfterKey = -1;
        QVERIFY(InWindow([&](TGroupAndSkillFrm &form) {
            title = form.windowTitle();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            all = Keys(form.rqg);
            ChooseArea(form.AreaFilter, QStringLiteral("North"), QStringLiteral("North team 2"));
            team2 = Keys(form.rqg);
            ChooseArea(form.AreaFilter, QStringLiteral("North"), QStringLiteral("[Without subarea]"));
            without = Keys(form.rqg);
            form.tcTabs->setCurrentIndex(1);
            // Chooses "[All]" again, since the last choice was "[Without subarea]" and would
            // otherwise still limit the list of skills.
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            skills = Keys(form.rqg);
            // Ctrl+Tab goes round the tabs.
            QTest::keyClick(form.rqg, Qt::Key_Tab, Qt::ControlModifier);
            // The skills tab, index 1, was current, so going forward has to wrap round to index 0.
            tabAfterKey = form.tcTabs->currentIndex();
        }));
        QCOMPARE(tabAfterKey, 0);
        QCOMPARE(title, QStringLiteral("Groups and skills"));
        all.sort();
        QCOMPARE(all, (QStringList{QStringLiteral("nsales"), QStringLiteral("nservice")}));
        // nsales belongs to North team 2 and nservice to no sub area, so each of the two narrower
        // choices shows exactly one of the groups.
        QCOMPARE(team2, QStringList{QStringLiteral("nsales")});
        QCOMPARE(without, QStringList{QStringLiteral("nservice")});
        skills.sort();
        QCOMPARE(skills, (QStringList{QStringLiteral("neng"), QStringLiteral("nfin")}));
    }

    // Without areas the administrator only looks: no blank row, no buttons.
    void readOnlyForAnAdministratorWithoutAreas()
    {
        Bed.Servers->Host().Exec("DELETE FROM appsrv_user_area WHERE agent_name = 'admin'");
        QVERIFY(Bed.Start());
        // The main window offers no action without areas; the window itself still only shows.
        TGroupAndSkillFrm form(Bed.Main.get());
        // The values are read first and checked afterwards, one by one, so a failure names the
        // property that was wrong.
        const bool canEdit = form.CanEdit(), blank = form.rqg->EmptyEnding(), add = form.btnAdd->isEnabled(),
                   subs = form.btnModSubs->isEnabled();
        QVERIFY(!canEdit);
        QVERIFY(!blank);
        QVERIFY(!add);
        QVERIFY(!subs);
    }

    // OK with nothing changed sends nothing; a key another shown row has is refused.
    void nothingChangedSendsNothingAndShownKeysAreUnique()
    {
        QVERIFY(Bed.Start());
        QString err;
        bool closed = false;
        QVERIFY(InWindow([&](TGroupAndSkillFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            form.btnOK->click();
            // OK has to close the window even though there was nothing to save; the call counts at
            // the end show that nothing was sent.
            closed = !form.isVisible();
        }));
        QVERIFY(InWindow([&](TGroupAndSkillFrm &form) {
            form.tcTabs->setCurrentIndex(1);
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            QString importErr;
            bool reject = false;
            // The imported skill exists only as a pending row in the window. A refusal of the same
            // key below therefore proves that shown rows are checked and not just stored ones.
            form.ImportSkillRow({QStringLiteral("dup"), QStringLiteral("Duplicate")}, importErr, reject);
            // A second new skill that is not put in the grid. It only serves as the object the key
            // column's rule is tried on, so the test deletes it itself.
            auto *fresh = new TSkill(QString(), form.OrgArea(), QString(), true);
            form.Binding->Column(0).Rule(*fresh, QStringLiteral("dup"), err);
            delete fresh;
            // Leaves without saving. The imported row would otherwise be sent as an ASkillAdd, and
            // the count of 0 below would fail.
            form.reject();
        }));
        QCOMPARE(err, QStringLiteral("The short name already exists."));
        QVERIFY(closed);
        for (const char *m : {"AGroupAdd", "AGroupChange", "AGroupDel", "ASkillAdd", "ASkillChange", "ASkillDel"})
            QCOMPARE(Calls(m), 0);
    }

    // A failure in the middle: the next OK sends only what is still pending.
    void aFailedSaveRepeatsNoSucceededCall()
    {
        QVERIFY(Bed.Start());
        QStringList shown;
        bool closed = false;
        QVERIFY(InWindow([&](TGroupAndSkillFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            // The new names start with A and Z, so nsales comes before nservice whether the rows
            // are sorted by key or by name. The group that fails is thus the second one to be
            // saved.
            Rename(form, QStringLiteral("nsales"), QStringLiteral("A sales"));
            Rename(form, QStringLiteral("nservice"), QStringLiteral("Z service"));
            // The server lost the second group meanwhile: its change is refused.
            Bed.Servers->Host().Exec("DELETE FROM grp_group WHERE group_name = 'nservice'");
            form.btnOK->click();
            // Read before the second OK, so the single message expected below belongs to the first
            // attempt.
            shown = MessageBoxHook::ShownTexts();
            // Puts the lost row back under its old name, so the repeated change can succeed and
            // its effect is visible in Groups().
            Bed.Servers->Host().Exec(
                "INSERT INTO grp_group (group_name, orgarea_name, gui_description) VALUES ('nservice', 'nor', 'North service')");
            form.btnOK->click();
            closed = !form.isVisible();
        }));
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().startsWith(QStringLiteral("The change could not be saved because: ")), qPrintable(shown.first()));
        QVERIFY2(shown.first().contains(QStringLiteral("\nObject name Z service\nShort name nservice")),
                 qPrintable(shown.first()));
        QVERIFY(closed);
        // The first OK makes two calls, one accepted and one refused, and the second OK repeats
        // only the refused one: 2 + 1 = 3. A count of 4 would mean that nsales had been sent
        // again.
        QCOMPARE(Calls("AGroupChange"), 3);
        QCOMPARE(Groups(), (QStringList{QStringLiteral("nsales=A sales"), QStringLiteral("nservice=Z service")}));
    }

    // Deleting: a saved group stays marked until OK, then AGroupDel once.
    void deletionsAreSentOnOK()
    {
        QVERIFY(Bed.Start());
        bool markedRowStays = false;
        QVERIFY(InWindow([&](TGroupAndSkillFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            form.rqg->SelectRow(RowOfKey(form.rqg, QStringLiteral("nservice")));
            form.btnDelete->click();
            const int row = RowOfKey(form.rqg, QStringLiteral("nservice"));
            // The row number is tested first, so a row that has vanished gives false instead of a
            // lookup with -1.
            markedRowStays = row > 0 && form.rqg->RQObjects(row)->IsDeleted();
            form.btnOK->click();
        }));
        QVERIFY(markedRowStays);
        // The count is taken after OK. One call shows that marking the row and saving it do not
        // both send the deletion.
        QCOMPARE(Calls("AGroupDel"), 1);
        QCOMPARE(Groups(), QStringList{QStringLiteral("nsales=North sales")});
    }

    // Before the users dialog opens, a pending rename is saved (the list is read again afterwards).
    void aRenameBeforeTheUsersDialogIsSaved()
    {
        QVERIFY(Bed.Start());
        QString dialogTitle;
        QString afterwards;
        QVERIFY(InWindow([&](TGroupAndSkillFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            Rename(form, QStringLiteral("nsales"), QStringLiteral("North sales renamed"));
            form.rqg->SelectRow(RowOfKey(form.rqg, QStringLiteral("nsales")));
            // Queued before the click, because btnModAgents->click() does not return while the
            // modal dialog is open. The timer fires in the dialog's own event loop, reads the
            // title and closes it; without it the test would hang there.
            QTimer::singleShot(0, &form, [&] {
                if (auto *d = qobject_cast<TGroupSkillAgentFrm *>(QApplication::activeModalWidget())) {
                    dialogTitle = d->windowTitle();
                    d->reject();
                }
            });
            form.btnModAgents->click();
            // Runs only after the dialog has closed. The row is found again by key, as the list
            // has been read anew and the old row number may no longer fit.
            afterwards = form.rqg->Cells(1, RowOfKey(form.rqg, QStringLiteral("nsales")));
        }));
        QCOMPARE(dialogTitle, QStringLiteral("Change the group's users"));
        QCOMPARE(afterwards, QStringLiteral("North sales renamed"));
        QVERIFY(Groups().contains(QStringLiteral("nsales=North sales renamed")));
    }

    // The new-group dialog saves at once with the chosen sub areas; a restricted administrator must
    // choose one.
    void newGroupWithItsSubAreas_data()
    {
        // An empty message stands for a dialog that is accepted; the test derives the expected
        // result from it. Only a restricted administrator without a chosen sub area is refused.
        QTest::addColumn<bool>("restricted");
        QTest::addColumn<bool>("chooseSubArea");
        QTest::addColumn<QString>("message");
        QTest::newRow("whole area, none chosen") << false << false << QString();
        QTest::newRow("whole area, one chosen") << false << true << QString();
        QTest::newRow("restricted, none chosen") << true << false << QStringLiteral("Choose subarea membership");
        QTest::newRow("restricted, one chosen") << true << true << QString();
    }
    void newGroupWithItsSubAreas()
    {
        QFETCH(bool, restricted);
        QFETCH(bool, chooseSubArea);
        QFETCH(QString, message);
        if (restricted) {
            // Replaces the right to the whole of North with rights to teams, before Admin starts
            // and takes up the administrator's rights.
            Bed.Servers->Host().Exec("DELETE FROM appsrv_user_area WHERE agent_name = 'admin' AND orgarea_name = 'nor'");
            Bed.GrantNorthTeams();
        }
        QVERIFY(Bed.Start());
        bool accepted = false;
        QVERIFY(InWindow([&](TGroupAndSkillFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"), restricted ? QStringLiteral("North team 1")
                                                                            : QStringLiteral("[All]"));
            TGroupSkillSubAreaFrm dialog(&form);
            // The group is made by the test and stays out of the grid, so the test also deletes it
            // once Accept() has returned.
            auto *group = new TGroup(QString(), form.OrgArea(), QString(), true);
            dialog.Prepare(form.OrgArea(), group, true, true);
            // Only "night" is entered, but the stored key is expected as "nornight", with the
            // area's key "nor" in front.
            dialog.edtDBName->setText(QStringLiteral("night"));
            dialog.edtGuiName->setText(QStringLiteral("Night group"));
            if (chooseSubArea) {
                dialog.SelectionList->lbAvailable->setCurrentRow(0);
                // The item is made current and also selected, so that btnSelectClick() finds it as
                // a selected entry and moves it to the chosen side.
                dialog.SelectionList->lbAvailable->item(0)->setSelected(true);
                dialog.SelectionList->btnSelectClick();
            }
            // Accept() is called directly without showing the dialog, which gives its verdict as a
            // return value.
            accepted = dialog.Accept();
            delete group;
        }));
        QCOMPARE(accepted, message.isEmpty());
        QCOMPARE(MessageBoxHook::ShownTexts().join('|'), message);
        // Compared with accepted, not just checked for presence: a refused group must not be
        // stored, and an accepted one must be.
        QCOMPARE(Groups().contains(QStringLiteral("nornight=Night group")), accepted);
        const QStringList subs = Bed.Column(QStringLiteral(
            "SELECT subarea_name FROM subarea_object WHERE object_class_name = 'group' AND object_name = 'nornight'"));
        // One row is expected only if the group was accepted with a sub area. The unrestricted
        // case with none chosen is accepted too, but leaves 0 rows.
        QCOMPARE(subs.size(), accepted && chooseSubArea ? 1 : 0);
    }

    // A new group with another group's display name is refused in the dialog, as the import refuses it;
    // the group of that name keeps its row and nothing is stored.
    void aNewGroupNamedLikeAnotherIsRefused()
    {
        QVERIFY(Bed.Start());
        // The stored groups are noted first, so the end of the test can show that the whole list
        // is unchanged and not merely that the new key is absent.
        const QStringList before = Groups();
        QVERIFY(before.contains(QStringLiteral("nsales=North sales")));
        bool stayedOpen = false;
        QVERIFY(InWindow([&](TGroupAndSkillFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            const QStringList keys = Keys(form.rqg);
            QVERIFY(RunInModal<TGroupSkillSubAreaFrm>([&] { form.GridAdd(); },
                                                      [&](TGroupSkillSubAreaFrm &dialog) {
                                                          // The key "dup" is free in North, so the display
                                                          // name is the only thing that can cause the refusal.
                                                          dialog.edtDBName->setText(QStringLiteral("dup"));
                                                          dialog.edtGuiName->setText(
                                                              QStringLiteral("North sales"));
                                                          dialog.btnOK->click();
                                                          stayedOpen = dialog.isVisible();
                                                      }));
            // The refused group must not linger as a row in the window either, nor may it have
            // displaced nsales.
            QCOMPARE(Keys(form.rqg), keys);
            QVERIFY(RowOfKey(form.rqg, QStringLiteral("nsales")) > 0);
        }));
        QVERIFY(stayedOpen);
        QCOMPARE(MessageBoxHook::ShownTexts(),
                 QStringList{QStringLiteral("The name already exists. (\"North sales\")")});
        QCOMPARE(Groups(), before);
    }

    // A display name typed in the grid that another group of the area has is refused there, as the dialog
    // refuses it: the row keeps its name, and OK stores nothing of it.
    void aRenameToAnothersNameIsRefused()
    {
        QVERIFY(Bed.Start());
        const QStringList before = Groups();
        QVERIFY(InWindow([&](TGroupAndSkillFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            const int row = RowOfKey(form.rqg, QStringLiteral("nservice"));
            const QString name = form.rqg->Cells(1, row);
            // The answer has to be set before typing, because the box appears while TypeIntoCell()
            // is still running.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            // Goes through the cell editor, unlike Rename(), so the check made on a typed name
            // takes part.
            TypeIntoCell(form.rqg, 1, row, QStringLiteral("North sales"));
            QCOMPARE(MessageBoxHook::ShownTexts(),
                     QStringList{QStringLiteral("The name already exists. (\"North sales\")")});
            QCOMPARE(form.rqg->Cells(1, row), name);
            // OK after the refusal shows that the rejected name was not kept as a pending change,
            // which would now reach the server.
            form.btnOK->click();
        }));
        QCOMPARE(Groups(), before);
    }

    // Imported lines: the area's key put in front, every rejected line with its reason.
    void importedSkillLines_data()
    {
        // Each row gives a key and a name as read from a file, then the key of the skill made or
        // the reason for rejecting it. "ger" becomes "norger", while "norspa" already begins with
        // the area's key "nor" and stays as it is.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("made");
        QTest::addColumn<QString>("error");
        QTest::newRow("prefix added") << QStringLiteral("ger") << QStringLiteral("German") << QStringLiteral("norger") << QString();
        QTest::newRow("prefix kept") << QStringLiteral("norspa") << QStringLiteral("Spanish") << QStringLiteral("norspa") << QString();
        QTest::newRow("no key") << QString() << QStringLiteral("X") << QString() << QStringLiteral("Missing value for Short name");
        // The message shows the key after the prefix has been added, hence "nora b"; the space in
        // it makes it invalid.
        QTest::newRow("bad key") << QStringLiteral("a b") << QStringLiteral("X") << QString()
                                 << QStringLiteral("Invalid value for Short name: \"nora b\"");
        // "NENG" becomes "norNENG", which differs from the stored norneng only in case and must
        // still count as the same key.
        QTest::newRow("key exists") << QStringLiteral("NENG") << QStringLiteral("X") << QString()
                                    << QStringLiteral("The short name already exists. (\"norNENG\")");
        QTest::newRow("no name") << QStringLiteral("dan") << QString() << QString() << QStringLiteral("Missing value for Skill");
        // The key "dan" is free, but Finnish is already the display name of the demo skill nfin.
        QTest::newRow("name exists") << QStringLiteral("dan") << QStringLiteral("Finnish") << QString()
                                     << QStringLiteral("The name already exists. (\"Finnish\")");
    }
    void importedSkillLines()
    {
        QFETCH(QString, key);
        QFETCH(QString, name);
        QFETCH(QString, made);
        QFETCH(QString, error);
        // A skill whose key differs from a typed one only in case.
        Bed.Servers->Host().Exec(
            "INSERT INTO grp_skill (skill_name, orgarea_name, gui_description) VALUES ('norneng', 'nor', 'Norsk')");
        QVERIFY(Bed.Start());
        QString err;
        bool reject = false;
        QStringList keys;
        QVERIFY(InWindow([&](TGroupAndSkillFrm &form) {
            form.tcTabs->setCurrentIndex(1);
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            // err and reject are filled by the call; both are checked, since a rejected line needs
            // its reason and an accepted one must have neither.
            form.ImportSkillRow({key, name}, err, reject);
            keys = Keys(form.rqg);
        }));
        QCOMPARE(err, error);
        QCOMPARE(reject, !error.isEmpty());
        // Rejected lines have no expected key, so the grid is searched only for lines that should
        // have made a skill.
        if (!made.isEmpty())
            QVERIFY2(keys.contains(made), qPrintable(keys.join(',')));
    }

    // The standard import reads files written by Python's csv module and by openpyxl.
    void importsFromCsvAndWorkbook_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("csv") << QStringLiteral("csv");
        QTest::newRow("xlsx") << QStringLiteral("xlsx");
    }
    void importsFromCsvAndWorkbook()
    {
        QFETCH(QString, suffix);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("skills.") + suffix);
        // Both scripts write the same four rows: the captions, ger, norspa and one with a name but
        // no key. The same expectations can therefore serve both formats.
        const QString script = suffix == QLatin1String("csv")
            ? QStringLiteral("import csv,sys\nw=csv.writer(open(sys.argv[1],'w',newline=''))\n"
                             "w.writerow(['Short name','Skill'])\nw.writerow(['ger','German'])\n"
                             "w.writerow(['norspa','Spanish'])\nw.writerow(['','Nameless'])\n")
            : QStringLiteral("import openpyxl,sys\nb=openpyxl.Workbook();s=b.active\n"
                             "s.append(['Short name','Skill']);s.append(['ger','German'])\n"
                             "s.append(['norspa','Spanish']);s.append(['','Nameless'])\nb.save(sys.argv[1])\n");
        // execute() returns the script's exit code, or a negative value if Python cannot be
        // started or crashes. A machine without openpyxl fails here for the xlsx row, before the
        // import is tried.
        QCOMPARE(QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, file}), 0);
        QVERIFY(Bed.Start());
        QStringList keys;
        int result = -1;
        QVERIFY(InWindow([&](TGroupAndSkillFrm &form) {
            form.tcTabs->setCurrentIndex(1);
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            TImportMapperForm mapper(&form);
            mapper.SetFields({QStringLiteral("Short name"), QStringLiteral("Skill")});
            // Runs the grid's own import set-up on the mapper, and its row handler is passed to
            // RunImportNow() further down, so the test uses the same handlers as an import from
            // the window.
            form.rqg->OnImportInit()(form.rqg, &mapper);
            mapper.SetSourceFile(file);
            // Skips one row, the captions "Short name" and "Skill", which would otherwise be
            // imported as a skill.
            mapper.sedSkip->SetValue(1);
            mapper.UpdatePreview();
            result = mapper.RunImportNow(form.rqg->OnImportRow);
            keys = Keys(form.rqg);
            // Imported skills are only pending until OK. Their keys are read before this, and the
            // stored ones are checked after the window has closed.
            form.btnOK->click();
        }));
        // The file's "ger" arrives as "norger". The last line, without a key, must not keep the
        // good lines before it from being imported.
        QVERIFY2(keys.contains(QStringLiteral("norger")), qPrintable(keys.join(',')));
        QVERIFY(keys.contains(QStringLiteral("norspa")));
        QVERIFY(result >= 0);
        const QStringList stored = Bed.Column(QStringLiteral("SELECT skill_name FROM grp_skill WHERE orgarea_name = 'nor' ORDER BY 1"));
        QVERIFY2(stored.contains(QStringLiteral("norger")) && stored.contains(QStringLiteral("norspa")),
                 qPrintable(stored.join(',')));
    }

    // The users dialog: a group in no sub area offers every user under "[Without subarea]" alone.
    void usersOfAGroupWithoutSubArea()
    {
        QVERIFY(Bed.Start());
        QStringList choices;
        bool choiceEnabled = true;
        int available = -1;
        QStringList membersAfterCancel;
        QVERIFY(InWindow([&](TGroupAndSkillFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            auto *group = static_cast<TGroupSkill *>(form.rqg->RQObjects(RowOfKey(form.rqg, QStringLiteral("nservice"))));
            TGroupSkillAgentFrm dialog(&form);
            dialog.PrepareOne(form.OrgArea(), group, false);
            for (int i = 0; i < dialog.AreaFilter->cbSubArea->count(); ++i)
                choices << dialog.AreaFilter->cbSubArea->itemText(i);
            choiceEnabled = dialog.AreaFilter->cbSubArea->isEnabled();
            // Both lists are added together, because a user who is already a member stands on the
            // selected side and not among the available ones.
            available = dialog.Available()->Count() + dialog.Selected()->Count();
            // Users added, then Cancel: the members stay as loaded.
            dialog.SelectionList->lbAvailable->selectAll();
            dialog.SelectionList->btnSelectClick();
            // Ends the dialog as Cancel would, after users have been moved across. The group
            // object in the window behind it must not have taken up the move.
            dialog.done(ModalResultCancel);
            for (TRQObject *m : group->Members().Objects())
                membersAfterCancel << m->DBName();
        }));
        QCOMPARE(choices, QStringList{QStringLiteral("[Without subarea]")});
        QVERIFY(!choiceEnabled);
        QVERIFY2(available >= 1, qPrintable(QString::number(available)));
        membersAfterCancel.sort();
        // Compared with the rows on the server, so the expected members follow the demo data. The
        // call count below shows that nothing was sent either.
        QCOMPARE(membersAfterCancel,
                 Bed.Column("SELECT agent_name FROM grp_agent_group WHERE group_name = 'nservice' ORDER BY 1"));
        QCOMPARE(Calls("AAgentGroupConnect"), 0);
    }

    // Stand-alone: members outside the sub area are listed apart; without "agent" at modify the lists
    // only show; a sub area without the current group keeps the changes without asking.
    void usersStandAlone()
    {
        QVERIFY(Bed.Start());
        QStringList notInSub;
        bool readOnly = true;
        int asked = -1;
        QVERIFY(InModal<TGroupSkillAgentFrm>(QStringLiteral("actUserSkillAndGroup"), [&](TGroupSkillAgentFrm &d) {
            readOnly = d.ReadOnly();
            // North sales belongs to North team 2, so the group can be found in the list once this
            // sub area is chosen. Its members from elsewhere, such as agent1, then have to appear
            // in NotInSubArea().
            ChooseArea(d.AreaFilter, QStringLiteral("North"), QStringLiteral("North team 2"));
            const int i = d.cbGroupSkill->findText(QStringLiteral("North sales"));
            d.cbGroupSkill->setCurrentIndex(i);
            for (TRQObject *m : *d.NotInSubArea())
                notInSub << m->DBName();
            // A change, then a sub area without the group: nothing is asked.
            d.SelectionList->lbAvailable->selectAll();
            d.SelectionList->btnSelectClick();
            // Boxes shown so far are counted first, so that only those raised by the change of sub
            // area count as asked.
            const int before = MessageBoxHook::ShownTexts().size();
            // The entry for no sub area does not contain North sales, which makes it a sub area
            // without the current group while changes are pending.
            TSubArea *none = d.OrgArea()->NoSubArea();
            d.ChangeSubArea(none);
            asked = MessageBoxHook::ShownTexts().size() - before;
        }));
        QVERIFY(!readOnly);
        notInSub.sort();
        QVERIFY2(notInSub.contains(QStringLiteral("agent1")), qPrintable(notInSub.join(',')));
        QCOMPARE(asked, 0);
    }

    void readOnlyUsersWithoutAgentModify()
    {
        // Lowers the administrator's right on agents to view before Admin starts. The action still
        // opens the dialog, but only for looking.
        Bed.Servers->Host().Exec(
            "UPDATE appsrv_user_function SET right_name = 'view' WHERE agent_name = 'admin' AND object_class_name = 'agent'");
        QVERIFY(Bed.Start());
        // Both start as the opposite of the expected values, so they must really have been read
        // from the dialog.
        bool readOnly = false, leftShown = true;
        QVERIFY(InModal<TGroupSkillAgentFrm>(QStringLiteral("actUserSkillAndGroup"), [&](TGroupSkillAgentFrm &d) {
            readOnly = d.ReadOnly();
            // In read-only mode the side from which users are picked is hidden altogether, not
            // just disabled.
            leftShown = d.SelectionList->pnlLeft->isVisible();
        }));
        QVERIFY(readOnly);
        QVERIFY(!leftShown);
    }

    void screenshots()
    {
        // Without the variable the test is skipped and not failed, since it only produces pictures
        // for the given directory.
        if (qEnvironmentVariableIsEmpty("QUOR_SCREENSHOT_DIR"))
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        const QString dir = QString::fromLocal8Bit(qgetenv("QUOR_SCREENSHOT_DIR"));
        // The colours are set up before Admin starts, so the windows are already painted with them
        // when they are grabbed.
        InstallPaletteColorResolver();
        BuildGridColourTables();
        QVERIFY(Bed.Start());
        bool saved = false;
        QVERIFY(InWindow([&](TGroupAndSkillFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("East"));
            form.rqg->SelectRow(RowOfKey(form.rqg, QStringLiteral("eastsales")));
            // Waits until the window is on screen and then handles pending events, so that the
            // grab shows a finished picture.
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QApplication::processEvents();
            saved = form.grab().save(dir + QStringLiteral("/groups-and-skills.png"));
            auto *group = static_cast<TGroupSkill *>(form.rqg->RQObjects(form.rqg->Row()));
            TGroupSkillSubAreaFrm subs(&form);
            subs.Prepare(form.OrgArea(), group, false, true);
            subs.show();
            QVERIFY(QTest::qWaitForWindowExposed(&subs));
            QApplication::processEvents();
            // save() stands to the left of && so that this picture is written even if an earlier
            // one failed, while saved still remembers the failure.
            saved = subs.grab().save(dir + QStringLiteral("/group-skill-subareas.png")) && saved;
            subs.hide();
            TGroupSkillAgentFrm users(&form);
            users.PrepareOne(form.OrgArea(), group, false);
            users.show();
            QVERIFY(QTest::qWaitForWindowExposed(&users));
            QApplication::processEvents();
            saved = users.grab().save(dir + QStringLiteral("/group-skill-users.png")) && saved;
            users.hide();
        }));
        QVERIFY(saved);
    }
};

QTEST_MAIN(TGroupAndSkillFrmAdminTest)
#include "groupandskillfrm_admin_qtest.moc"
