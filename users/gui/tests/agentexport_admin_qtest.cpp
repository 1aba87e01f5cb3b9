// The user export inside Admin against the test servers: the files written for the shown users, read
// back with Python's csv module in the program's code page and compared field by field with the grid,
// and the save dialog's boxes for an area without sub areas and with a single group.
#include "users/gui/agentfrm.h"
#include "users/gui/saveagentsdlg.h"

#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "model/agent.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/findbar.h"
#include "shell/kit/gridframe.h"
#include "users/tests/exportcsv_helper.h"

#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

// Exports the shown users from a running Admin and compares the written files with the grid.
// Before each test, init brings up the servers, loads the demo data, adds awkward values by SQL
// and then starts Admin. A test chooses an area inside the window, prepares the export, sets the
// dialog's modes and writes the file, keeping what it needs from the window in locals. The files
// are read and compared once the window call has returned. Column positions are counted from the
// number of main columns, so that number has to match the grid's role column.
class TAgentExportAdminTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TAgentFrm> Bed{QStringLiteral("actUserAccounts")};
    // One folder serves the tests of this class, so each export uses a file name of its own.
    QTemporaryDir FDir;

    // Sets the box and then hands the same index to the filter, so that the window follows the
    // choice. An unknown area gives -1, which is passed on as it is.
    static void ChooseArea(TAreaFilterFrame *Filter, const QString &Area)
    {
        const int org = Filter->cbOrgArea->findText(Area);
        Filter->cbOrgArea->setCurrentIndex(org);
        Filter->ChooseOrgIndex(org);
    }
    // The rows as Python's csv module reads the file (tab separated, the program's code page).
    static QList<QStringList> CsvRows(const QString &File)
    {
        return ReadTabFileWithPython(File, ProgramAnsiCodePage() == 1252 ? QStringLiteral("cp1252") : QStringLiteral("iso-8859-1"));
    }
    // The grid's user rows: their texts from column 0 to the role column.
    static QList<QStringList> GridMain(TAgentFrm &Form)
    {
        QList<QStringList> rows;
        // Starts below row 0 and skips rows that hold no user, such as the blank row; the count of
        // the result is therefore the number of user lines expected in the file.
        for (int r = 1; r < Form.RQGrid->RowCount(); ++r) {
            if (!dynamic_cast<TAgent *>(Form.RQGrid->RQObjects(r)))
                continue;
            QStringList cells;
            // The role column is included, so a row has ColumnOf(diRole) + 1 cells, the same
            // number the tests use as m.
            for (int c = 0; c <= Form.ColumnOf(AgentForm::diRole); ++c)
                cells << Form.RQGrid->Cells(c, r);
            rows << cells;
        }
        return rows;
    }
    // The text as the export should write it: a cell that a spreadsheet could take for a formula
    // gets an apostrophe in front. "-x" becomes "'-x", "Dash" stays. The empty text is tested
    // first because it has no character 0.
    static QString Guarded(const QString &Text)
    {
        const bool formula = !Text.isEmpty() && QStringLiteral("=+-@\t\r").contains(Text.at(0));
        return formula ? QLatin1Char('\'') + Text : Text;
    }

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(Bed.Begin());
        QString error;
        QVERIFY2(Bed.Servers->LoadDemoData(&error), qPrintable(error));
        TSpHost &host = Bed.Servers->Host();
        // Three values that are easily damaged: a leading zero, 16 digits where spreadsheets keep
        // 15, and a comma inside the text. theFilesHoldTheShownRows looks for each of them in
        // freja's line.
        host.Exec(QStringLiteral("UPDATE agent_setting SET did_code = '0123', did_number = '1234567890123456', "
                                 "aap_login_DTMF = '*1,2#' WHERE agent_name = 'freja'"));
        host.Exec(QStringLiteral("UPDATE agent SET first_name = '=HYPERLINK(1)' WHERE agent_name = 'gustav'"));
        host.Exec(QStringLiteral("INSERT INTO agent (agent_name, first_name, last_name) VALUES ('-x', 'Dash', 'User')"));
        host.Exec(QStringLiteral("INSERT INTO agent_detail (agent_name, orgarea_name) VALUES ('-x', 'nor')"));
        host.Exec(QStringLiteral("INSERT OR IGNORE INTO agent_setting (agent_name) VALUES ('-x')"));
        // The new user takes over the role of agent1, so its role cell is filled like that of
        // other users.
        host.Exec(QStringLiteral("INSERT INTO agent_role (agent_name, role_id) SELECT '-x', role_id FROM agent_role WHERE agent_name = 'agent1'"));
        // South without sub areas (and its single group).
        host.Exec(QStringLiteral("DELETE FROM subarea_object WHERE subarea_name IN (SELECT subarea_name FROM subarea WHERE orgarea_name = 'sou')"));
        // The sub areas go last, because the delete before it finds its rows through them.
        host.Exec(QStringLiteral("DELETE FROM subarea WHERE orgarea_name = 'sou'"));
        // Admin starts after the SQL, so the window loads the changed data.
        QVERIFY(Bed.Start());
    }
    void cleanup() { Bed.End(); }

    void theFilesHoldTheShownRows()
    {
        QList<QStringList> gridMain, main, skills, filtered;
        QStringList captions, subNames, otherHeaders, label;
        QString fileName;
        // QVERIFY2 inside the lambda returns from the lambda alone; the checks after InWindow
        // still run, with whatever was collected by then.
        QVERIFY(Bed.InWindow([&](TAgentFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            // Taken before the find filter is set further down, so it holds North's full list,
            // which the first file is compared with.
            gridMain = GridMain(form);
            for (int c = 0; c <= form.ColumnOf(AgentForm::diRole); ++c)
                captions << form.RQGrid->Captions(c);
            otherHeaders = form.OtherDataHeaders();
            form.PrepareExport();
            TSaveAgentsDialog *dlg = form.ExportDialog();
            // Modes as the checks below show them: sub areas 1 is a column each, groups 2 one list
            // column, skills 3 a file of their own, other data 1 a column for each value.
            dlg->SetMode(TSaveAgentsDialog::sbSubAreas, 1);
            dlg->SetMode(TSaveAgentsDialog::sbGroups, 2);
            dlg->SetMode(TSaveAgentsDialog::sbSkills, 3);
            dlg->SetMode(TSaveAgentsDialog::sbOther, 1);
            fileName = FDir.filePath(QStringLiteral("users_nor.txt"));
            QString error;
            QVERIFY2(form.WriteExport(fileName, &error), qPrintable(error));
            // Other data as one list column, no sub areas; the find filter limits the rows.
            form.PrepareExport();
            dlg->SetMode(TSaveAgentsDialog::sbSubAreas, 0);
            dlg->SetMode(TSaveAgentsDialog::sbGroups, 0);
            dlg->SetMode(TSaveAgentsDialog::sbSkills, 0);
            dlg->SetMode(TSaveAgentsDialog::sbOther, 2);
            // The find bar is opened before its criterion is set; from here on the grid shows
            // freja alone.
            form.RQGrid->ShowFind(true, false);
            form.RQGrid->FindBar()->SetCriterion(form.ColumnOf(AgentForm::diUsrName), QStringLiteral("freja"));
            QVERIFY2(form.WriteExport(FDir.filePath(QStringLiteral("freja.txt")), &error), qPrintable(error));
        }));
        main = CsvRows(fileName);
        // The skills file is named after the main one, with "_skills" put before the extension.
        skills = CsvRows(FDir.filePath(QStringLiteral("users_nor_skills.txt")));
        filtered = CsvRows(FDir.filePath(QStringLiteral("freja.txt")));
        // Without users the loops below would compare nothing and pass.
        QVERIFY(!gridMain.isEmpty());
        // Five header lines.
        QCOMPARE(main.value(0), QStringList{QStringLiteral("users_nor.txt")});
        QCOMPARE(main.value(1).size(), 1);
        QCOMPARE(main.value(2), QStringList{QStringLiteral("Organisation area: North")});
        QCOMPARE(main.value(3), QStringList{QStringLiteral("Subarea: [All]")});
        QCOMPARE(main.value(4), QStringList{QStringLiteral("Access role: [All]")});
        // The block labels over their columns, then the captions.
        const int m = int(captions.size());
        // The order of the sub area columns is not fixed here: the three names are read back from
        // the file and each is looked up in this list.
        const QStringList subs = {QStringLiteral("North team 1"), QStringLiteral("North team 2"), QStringLiteral("North night shift")};
        QCOMPARE(main.value(5).value(m), QStringLiteral("Subareas"));
        // With three sub areas the blocks lie at m to m + 2, the groups at m + 3 and the other
        // data from m + 4.
        QCOMPARE(main.value(5).value(m + int(subs.size()) + 1), QStringLiteral("Other configurations"));
        QStringList expectedCaptions = captions;
        const QStringList shownSubs = main.value(6).mid(m, int(subs.size()));
        for (const QString &s : shownSubs)
            QVERIFY2(subs.contains(s), qPrintable(s));
        expectedCaptions << shownSubs << QStringLiteral("Groups") << otherHeaders;
        QCOMPARE(main.value(6), expectedCaptions);
        // One line per shown user: the main cells as the grid shows them (formula guard), then the blocks.
        QCOMPARE(main.size(), 7 + gridMain.size());
        // User lines start at index 7, after five header lines, the block labels and the captions.
        for (int i = 0; i < gridMain.size(); ++i) {
            QStringList expected;
            for (const QString &cell : gridMain.at(i))
                expected << Guarded(cell);
            QCOMPARE(main.at(7 + i).mid(0, m), expected);
        }
        // Finds a user's line by the user name, four columns before the end of the main cells. The
        // name has to be given as the file holds it, guard included. An unknown user gives an
        // empty list, whose value() calls return empty texts and so fail the comparisons.
        auto line = [&](const QString &User) {
            for (const QStringList &row : std::as_const(main))
                if (row.value(m - 4) == User)
                    return row;
            return QStringList();
        };
        const QStringList freja = line(QStringLiteral("freja"));
        const int other = m + int(subs.size()) + 1;
        // Written as ="0123", the code stays text in a spreadsheet and keeps its zero.
        QCOMPARE(freja.value(other + 2), QStringLiteral("=\"0123\""));
        QCOMPARE(freja.value(other + 3), QStringLiteral("=\"1234567890123456\""));
        // Neither guarded nor wrapped: "*" is not one of the formula characters, and the comma
        // does not separate fields in a tab separated file.
        QCOMPARE(freja.value(other + 7), QStringLiteral("*1,2#"));
        QCOMPARE(freja.value(m + int(subs.size())), QStringLiteral("North sales"));
        QCOMPARE(freja.mid(m, int(subs.size())).count(QStringLiteral("X")), 2);
        QCOMPARE(line(QStringLiteral("'-x")).value(m - 3), QStringLiteral("Dash"));
        QCOMPARE(line(QStringLiteral("gustav")).value(m - 3), QStringLiteral("'=HYPERLINK(1)"));
        // The skills in their own file: the main cells and each skill's level.
        QCOMPARE(skills.value(0), QStringList{QStringLiteral("users_nor_skills.txt")});
        QCOMPARE(skills.value(5).mid(0, m), captions);
        // One line fewer than in the main file, as no block labels stand above the captions; users
        // start at index 6.
        QCOMPARE(skills.size(), 6 + gridMain.size());
        const int eng = int(skills.value(5).indexOf(QStringLiteral("English")));
        // Catches both a missing caption (-1) and a match among the main columns.
        QVERIFY(eng >= m);
        for (const QStringList &row : std::as_const(skills))
            if (row.value(m - 4) == QStringLiteral("freja"))
                QCOMPARE(row.value(eng), QStringLiteral("7"));
        // Filtered: one user, other data as pairs, the DTMF pair quoted for its comma.
        QCOMPARE(filtered.size(), 7);
        // Here the captions are at index 5 and the single user at index 6, since a lone list
        // column has no block labels.
        QCOMPARE(filtered.value(5).mid(m), QStringList{QStringLiteral("Other configurations")});
        QVERIFY2(filtered.value(6).value(m).contains(QStringLiteral("\"DTMF sequence=*1,2#\"")),
                 qPrintable(filtered.value(6).value(m)));
        QVERIFY(filtered.value(6).value(m).startsWith(QStringLiteral("Identity=")));
        // Within the list the code is written plainly as 0123, without the ="..." form used for a
        // column of its own.
        QVERIFY(filtered.value(6).value(m).contains(QStringLiteral(",DID code=0123,")));
    }

    // Two groups of one display name, as the server may hold them: each has a column of its own, marked
    // for its own members.
    void groupsOfOneDisplayNameHaveAColumnEach()
    {
        TSpHost &host = Bed.Servers->Host();
        // The second group differs from nsales in its key only, not in its area or display name.
        host.Exec(QStringLiteral("INSERT INTO grp_group (group_name, orgarea_name, gui_description) VALUES "
                                 "('nsales2', 'nor', 'North sales')"));
        host.Exec(QStringLiteral("INSERT INTO subarea_object (subarea_name, object_class_name, object_name) "
                                 "VALUES ('north_team1', 'group', 'nsales2')"));
        host.Exec(QStringLiteral(
            "INSERT INTO grp_agent_group (agent_name, group_name) VALUES ('hanna', 'nsales2')"));
        const QString fileName = FDir.filePath(QStringLiteral("groups_nor.txt"));
        int m = 0;
        QVERIFY(Bed.InWindow([&](TAgentFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            m = form.ColumnOf(AgentForm::diRole) + 1;
            form.PrepareExport();
            TSaveAgentsDialog *dlg = form.ExportDialog();
            dlg->SetMode(TSaveAgentsDialog::sbSubAreas, 0);
            dlg->SetMode(TSaveAgentsDialog::sbGroups, 1);
            dlg->SetMode(TSaveAgentsDialog::sbSkills, 0);
            dlg->SetMode(TSaveAgentsDialog::sbOther, 0);
            QString error;
            QVERIFY2(form.WriteExport(fileName, &error), qPrintable(error));
        }));
        const QList<QStringList> rows = CsvRows(fileName);
        const QStringList captions = rows.value(6);
        // The file holds the shown users alone, so the members read from the database are cut down
        // to these before comparing.
        QStringList exported;
        for (int r = 7; r < rows.size(); ++r)
            exported << rows.at(r).value(m - 4);
        QList<QStringList> marked, members;
        for (int c = 0; c < captions.size(); ++c) {
            // Both columns carry the same caption, so the file does not tell which belongs to
            // which group; each gives one list of marked users.
            if (captions.at(c) != QLatin1String("North sales"))
                continue;
            QStringList users;
            for (int r = 7; r < rows.size(); ++r)
                if (rows.at(r).value(c) == QLatin1String("X"))
                    users << rows.at(r).value(m - 4);
            users.sort();
            marked << users;
        }
        for (const char *group : {"nsales", "nsales2"}) {
            QStringList users;
            for (const QString &user :
                 Bed.Column(QStringLiteral("SELECT agent_name FROM grp_agent_group WHERE group_name = '%1'")
                                .arg(QLatin1String(group))))
                if (exported.contains(user))
                    users << user;
            users.sort();
            members << users;
        }
        // Sorting both lists of lists makes the comparison independent of the column order.
        std::sort(marked.begin(), marked.end());
        std::sort(members.begin(), members.end());
        QCOMPARE(marked.size(), 2);
        QVERIFY(members.contains(QStringList{QStringLiteral("hanna")}));
        // One group has hanna alone, so three memberships in total mean the other has at least
        // two. The two lists then differ, and columns with the same marks would be noticed.
        QVERIFY(members.value(0).size() + members.value(1).size() >= 3);
        QCOMPARE(marked, members);
    }

    // South has no sub areas and a single group.
    void theDialogFollowsTheArea()
    {
        bool subsDisabled = false, subsSkip = false, colsDisabled = true, oneColumn = false;
        QString colsCaption;
        QVERIFY(Bed.InWindow([&](TAgentFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            form.PrepareExport();
            TSaveAgentsDialog *dlg = form.ExportDialog();
            subsDisabled = !dlg->Boxes[TSaveAgentsDialog::sbSubAreas]->isEnabled();
            // The button's place is not its mode: mode 0 goes with the button at index 3.
            subsSkip = dlg->Mode(TSaveAgentsDialog::sbSubAreas) == 0 &&
                       dlg->Buttons[TSaveAgentsDialog::sbSubAreas][3]->text() == QStringLiteral("Don't");
            colsDisabled = !dlg->Buttons[TSaveAgentsDialog::sbGroups][0]->isEnabled();
            colsCaption = dlg->Buttons[TSaveAgentsDialog::sbGroups][0]->text();
            // With a single group the separate columns are off and mode 2, the one list column, is
            // preset.
            oneColumn = dlg->Mode(TSaveAgentsDialog::sbGroups) == 2;
        }));
        QVERIFY(subsDisabled);
        QVERIFY(subsSkip);
        QVERIFY(colsDisabled);
        QCOMPARE(colsCaption, QStringLiteral("1 columns"));
        QVERIFY(oneColumn);
    }
};

// The .moc include below is needed because the class with Q_OBJECT is declared in this source
// file.
QTEST_MAIN(TAgentExportAdminTest)
#include "agentexport_admin_qtest.moc"
