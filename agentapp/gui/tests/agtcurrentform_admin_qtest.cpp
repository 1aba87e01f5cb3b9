// The window "Current contacts list in Quor Agent" inside Admin against the three test servers: what an
// area shows and stores (a table of the layouts that matter), choosing keys in cbKey, adding a column, a
// refused key that rolls the whole save back, and the area question.
#include "agentapp/gui/agtcurrentform.h"

#include "agentapp/currentcontacts.h"
#include "model/orgarea.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/gridframe.h"

#include <QComboBox>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

// Row 0 is the heading, so the search starts at 1. The callers use the result unchecked: a key
// that no row has gives them row -1.
int AcRowOfType(TRQGridFrame *Grid, const QString &Key)
{
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (TRQObject *o = Grid->RQObjects(r); o && o->DBName() == Key)
            return r;
    return -1;
}

// Opens cbKey on the type's cell of position P and chooses Text (the empty text empties it).
QStringList AcChoose(TAgtCurrentFrm &Form, const QString &Type, int P, const QString &Text)
{
    // Returns the entries that were on offer, so one call can both check the list and make the
    // choice. When cbKey does not open, the marker text makes a comparison with the expected
    // entries fail.
    TRQGridFrame *grid = Form.cggCurrent;
    const int row = AcRowOfType(grid, Type);
    grid->GoToCell(P, row);
    grid->Edit(P, row);
    if (grid->CurrentEditor() != Form.cbKey)
        return {QStringLiteral("no editor")};
    const QStringList items = ComboItems(Form.cbKey);
    Form.cbKey->setCurrentIndex(Form.cbKey->findText(Text));
    // The choice is made in the editor; committing it hands it to the grid, and the tests read the
    // cell only after that.
    grid->CommitEditor();
    return items;
}

// Column 0 holds the contact type's name and is left out, so the first string is position 1.
QStringList AcCells(TRQGridFrame *Grid, const QString &Type)
{
    QStringList cells;
    const int row = AcRowOfType(Grid, Type);
    for (int c = 1; c < Grid->ColCount(); ++c)
        cells << Grid->Cells(c, row);
    return cells;
}

} // namespace

// A test puts its rows into the database, calls Start, works on the form inside the InWindow
// lambda and compares the stored rows afterwards. QCOMPARE and QVERIFY return from the function
// they stand in, so a failure inside the lambda leaves the lambda only and the lines after
// InWindow may still run.
class TAgtCurrentFrmTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TAgtCurrentFrm> FBed{QStringLiteral("actACurrent"), true};

    TSpHost &Host() { return FBed.Host(); }
    bool InWindow(const std::function<void(TAgtCurrentFrm &)> &Inside) { return FBed.InWindow(Inside); }
    // Gives one text per position, such as "2=80" for position 2 with width 80.
    QStringList Widths(const QString &Area)
    {
        return FBed.Column(QStringLiteral("SELECT pos || '=' || width FROM rqa_current_field WHERE orgarea_name = '%1' "
                                          "ORDER BY pos").arg(Area));
    }
    // Gives texts such as "ivr:1=ani". The contact type sorts first, so expected lists must name
    // chat before ivr.
    QStringList Keys(const QString &Area)
    {
        return FBed.Column(QStringLiteral("SELECT contact_source_type || ':' || pos || '=' || udata_key FROM "
                                          "rqa_current_key WHERE orgarea_name = '%1' ORDER BY contact_source_type, pos")
                               .arg(Area));
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    // Runs before each data row as well as each plain test, so every case starts from the same two
    // areas and three keys.
    void init()
    {
        QVERIFY(FBed.Begin());
        Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES "
                    "('admin', 'nor', 'North'), ('admin', 'sou', 'South')");
        Host().Exec("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
                    "object_class_gui_description) VALUES ('admin', 'modify', 'Modify', 'clientGUI', 'Agent client')");
        // Removes whatever keys are there already: the tests compare the whole list of cbKey, and
        // one more key would break them.
        Host().Exec("DELETE FROM udata");
        Host().Exec("DELETE FROM udata_subset");
        Host().Exec("INSERT INTO udata (udata_key, gui_description, type, stat_mode, is_permanent) VALUES "
                    "('ani', 'Caller number', 'read', 'store', 0), ('comment', 'Comment', 'write', 'throw', 0), "
                    "('segment', 'Segment', 'write', 'store', 0)");
        // ivr may use ani and comment, chat may use comment and segment. That segment is missing
        // for ivr is what the case of the unavailable key relies on.
        Host().Exec("INSERT INTO udata_subset (contact_source_type, udata_key) VALUES ('ivr', 'ani'), "
                    "('ivr', 'comment'), ('chat', 'comment'), ('chat', 'segment')");
    }
    // Qt Test calls this after a failed test too, so a fault that was injected but not used up
    // does not stay for the next one.
    void cleanup()
    {
        Host().ClearFaults();
        FBed.EndChecked();
    }

    // shownWidths, ivrCells and canAdd describe the window before the edit; storedWidths and
    // storedKeys describe the database after OK.
    void whatAnAreaShowsAndStores_data()
    {
        QTest::addColumn<QString>("fields");   // pos:width,...
        QTest::addColumn<QString>("keys");     // type:pos:key,...
        QTest::addColumn<QString>("edit");     // what the administrator does
        QTest::addColumn<QStringList>("shownWidths");
        QTest::addColumn<QStringList>("ivrCells");
        QTest::addColumn<bool>("canAdd");
        QTest::addColumn<QStringList>("storedWidths"); // after OK
        QTest::addColumn<QStringList>("storedKeys");
        // The one empty ivr cell belongs to the column of 90 that the window shows without any
        // stored row. Nothing is stored on OK, so an untouched area stays without a configuration.
        QTest::newRow("no configuration: one column of 90, every type empty, nothing sent")
            << QString() << QString() << QString() << QStringList{"90"} << QStringList{""} << true << QStringList{}
            << QStringList{};
        // After the edit ivr position 1 is the last one in use, so positions 2 and 3 go and only
        // "1=100" is left of the three widths.
        QTest::newRow("emptying the last used positions stores fewer columns")
            << "1:100,2:80,3:70" << "ivr:1:ani,ivr:3:comment,chat:2:segment" << "empty ivr 3 and chat 2"
            << QStringList{"100", "80", "70"} << QStringList{"Caller number", "", "Comment"} << true
            << QStringList{"1=100"} << QStringList{"ivr:1=ani"};
        // Position 1 has no key but is stored all the same, because position 2 after it is in use.
        QTest::newRow("only widening a column still saves")
            << "1:100,2:80" << "ivr:2:comment" << "widen 2" << QStringList{"100", "80"} << QStringList{"", "Comment"}
            << true << QStringList{"1=100", "2=150"} << QStringList{"ivr:2=comment"};
        // Nothing is edited here, so OK must leave the hidden key in the database: the cell is
        // empty, yet "ivr:1=segment" is still stored.
        QTest::newRow("a stored key no longer available shows empty")
            << "1:100,2:80" << "ivr:1:segment,ivr:2:ani" << QString() << QStringList{"100", "80"}
            << QStringList{"", "Caller number"} << true << QStringList{"1=100", "2=80"}
            << QStringList{"ivr:1=segment", "ivr:2=ani"};
        // No edit is made here either, but the stored width still goes from 3 to 5 on OK.
        QTest::newRow("a width below 5 shows as 5 and saves as the grid's")
            << "1:3" << "ivr:1:ani" << QString() << QStringList{"5"} << QStringList{"Caller number"} << true
            << QStringList{"1=5"} << QStringList{"ivr:1=ani"};
        // Position 99 is the last one: with 99 columns shown, the Add button must be disabled.
        QStringList many, manyShown;
        for (int p = 1; p <= 99; ++p) {
            many << QStringLiteral("%1:40").arg(p);
            manyShown << QStringLiteral("40");
        }
        // Makes 99 empty strings, one for each position, as no key is stored. The widths are
        // copied below because replaceInStrings changes the list it is called on, turning "1:40"
        // into "1=40".
        QStringList manyCells(99);
        QTest::newRow("99 positions: no more columns") << many.join(',') << QString() << QString() << manyShown
                                                       << manyCells << false << QStringList(many).replaceInStrings(":", "=")
                                                       << QStringList{};
    }
    void whatAnAreaShowsAndStores()
    {
        QFETCH(QString, fields);
        QFETCH(QString, keys);
        QFETCH(QString, edit);
        QFETCH(QStringList, shownWidths);
        QFETCH(QStringList, ivrCells);
        QFETCH(bool, canAdd);
        QFETCH(QStringList, storedWidths);
        QFETCH(QStringList, storedKeys);
        // Without SkipEmptyParts an empty text would give one empty part and so an INSERT without
        // numbers. "2:80" splits into position 2 and width 80.
        for (const QString &f : fields.split(',', Qt::SkipEmptyParts))
            Host().Exec(QStringLiteral("INSERT INTO rqa_current_field (orgarea_name, pos, width) VALUES ('sou', %1, %2)")
                            .arg(f.section(':', 0, 0), f.section(':', 1, 1)));
        for (const QString &k : keys.split(',', Qt::SkipEmptyParts))
            Host().Exec(QStringLiteral("INSERT INTO rqa_current_key (orgarea_name, contact_source_type, pos, udata_key) "
                                       "VALUES ('sou', '%1', %2, '%3')")
                            .arg(k.section(':', 0, 0), k.section(':', 1, 1), k.section(':', 2, 2)));
        // Started after the rows are in, so that the window finds them when it loads the area.
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TAgtCurrentFrm &form) {
            form.show();
            QCOMPARE(form.windowTitle(), QStringLiteral("Current contacts list in Quor Agent"));
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            TRQGridFrame *grid = form.cggCurrent;
            QCOMPARE(grid->Cells(0, 0), QStringLiteral("Contact type"));
            QStringList widths;
            for (int c = 1; c < grid->ColCount(); ++c) {
                widths << QString::number(grid->ColWidth(c));
                QCOMPARE(grid->Cells(c, 0), QString());
            }
            QCOMPARE(widths, shownWidths);
            // Ten contact types; the heading row is taken off.
            QCOMPARE(grid->RowCount() - 1, 10);
            QCOMPARE(AcCells(grid, QStringLiteral("ivr")), ivrCells);
            QCOMPARE(form.btnAdd->isEnabled(), canAdd);
            // The edit is matched by its exact wording in the data table. A new wording needs its
            // own branch here, or the case runs without any edit.
            if (edit == QLatin1String("empty ivr 3 and chat 2")) {
                AcChoose(form, QStringLiteral("ivr"), 3, QString());
                AcChoose(form, QStringLiteral("chat"), 2, QString());
            } else if (edit == QLatin1String("widen 2")) {
                grid->SetColWidth(2, 150);
            }
            // Cleared right before OK, so the check below sees the calls of the save and not those
            // of loading the area.
            Host().ClearCallLog();
            form.btnOK->click();
            // A closed window shows that the save was accepted; a refused one leaves it open.
            QVERIFY(!form.isVisible());
            // Only for the area without configuration. The two filters keep calls with both
            // "RQACurrent" and "Add" in their log entry, and there must be none.
            if (storedWidths.isEmpty() && storedKeys.isEmpty() && fields.isEmpty())
                QVERIFY2(Host().CallLog().filter(QStringLiteral("RQACurrent")).filter(QStringLiteral("Add")).isEmpty(),
                         qPrintable(Host().CallLog().join(',')));
            // The grid still shows the columns it had.
            QCOMPARE(grid->ColCount() - 1, shownWidths.size());
        }));
        QCOMPARE(Widths(QStringLiteral("sou")), storedWidths);
        QCOMPARE(Keys(QStringLiteral("sou")), storedKeys);
    }

    void choosingKeysAndAddingAColumn()
    {
        Host().Exec("INSERT INTO rqa_current_field (orgarea_name, pos, width) VALUES ('nor', 1, 12)");
        Host().Exec("INSERT INTO rqa_current_key (orgarea_name, contact_source_type, pos, udata_key) VALUES "
                    "('nor', 'ivr', 1, 'comment')");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TAgtCurrentFrm &form) {
            // Opening (on North) keeps the configured widths: the window's first show widens nothing.
            QCOMPARE(form.AreaFilter->OrgArea()->DBName(), QStringLiteral("nor"));
            // Taken before the first show, to compare with the width after it.
            const int first = form.cggCurrent->ColWidth(1);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            // Lets events queued by the first show run, so that a late resize would be seen by the
            // comparison below.
            QCoreApplication::processEvents();
            QCOMPARE(form.cggCurrent->ColWidth(1), first);
            QVERIFY(!form.Modified());
            // North is the chosen area already; choosing it again must not count as a change.
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            QVERIFY(!form.Modified());
            // The empty entry first, then the available keys and the cell's own by display text.
            QCOMPARE(AcChoose(form, QStringLiteral("ivr"), 1, QStringLiteral("Comment")),
                     (QStringList{"", "Caller number", "Comment"}));
            QVERIFY2(!form.Modified(), "choosing the key the cell has changes nothing");
            // Three columns are the type column and two positions. The new column alone, still
            // without a key, makes the form modified.
            form.btnAdd->click();
            QCOMPARE(form.cggCurrent->ColCount(), 3);
            QVERIFY(form.Modified());
            // A placed key is not offered in another position of its type.
            QCOMPARE(AcChoose(form, QStringLiteral("ivr"), 2, QStringLiteral("Caller number")),
                     (QStringList{"", "Caller number"}));
            QCOMPARE(AcCells(form.cggCurrent, QStringLiteral("ivr")), (QStringList{"Comment", "Caller number"}));
            // chat has no key placed yet, so both of its keys are offered. Position 1 stays empty
            // on purpose.
            QCOMPARE(AcChoose(form, QStringLiteral("chat"), 2, QStringLiteral("Segment")),
                     (QStringList{"", "Comment", "Segment"}));
            form.cggCurrent->SetColWidth(2, 70);
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // The narrow width 12 comes through the save unchanged, and the new column is stored with
        // the 70 set above.
        QCOMPARE(Widths(QStringLiteral("nor")), (QStringList{"1=12", "2=70"}));
        // chat's key keeps position 2 although its position 1 is empty: gaps are not closed up.
        QCOMPARE(Keys(QStringLiteral("nor")), (QStringList{"chat:2=segment", "ivr:1=comment", "ivr:2=ani"}));
    }

    void aRefusedKeyRollsTheWholeSaveBack()
    {
        Host().Exec("INSERT INTO rqa_current_field (orgarea_name, pos, width) VALUES ('nor', 1, 100), ('nor', 2, 60)");
        Host().Exec("INSERT INTO rqa_current_key (orgarea_name, contact_source_type, pos, udata_key) VALUES "
                    "('nor', 'ivr', 2, 'ani')");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TAgtCurrentFrm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            AcChoose(form, QStringLiteral("ivr"), 1, QStringLiteral("Comment"));
            AcChoose(form, QStringLiteral("chat"), 1, QStringLiteral("Segment"));
            // Skip lets the first call through and refuses the second, so one key is already added
            // when the save fails and there is something to roll back. Times limits this to one
            // refusal, which lets the second OK succeed.
            TSpFault fault;
            fault.ResultCode = 3;
            fault.Skip = 1;
            fault.Times = 1;
            Host().InjectFault(QStringLiteral("AUdataAddRQACurrentKey"), fault);
            // Queued before the click, because the message box opens while click() is still
            // running.
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            form.btnOK->click();
            QVERIFY(form.isVisible());
            const QString shown = MessageBoxHook::ShownTexts().last();
            QVERIFY2(shown.startsWith(QStringLiteral("The change could not be saved because: The contact data key does "
                                                     "not exist.")),
                     qPrintable(shown));
            // The refused call's parameters under the names of the failure list.
            QVERIFY2(shown.contains(QStringLiteral("i=1, DBName=\"ivr\", udata_key=\"comment\"")), qPrintable(shown));
            // The same rows as before the save: the key added by the first call is gone again, and
            // the old widths and key are back.
            QCOMPARE(Widths(QStringLiteral("nor")), (QStringList{"1=100", "2=60"}));
            QCOMPARE(Keys(QStringLiteral("nor")), (QStringList{"ivr:2=ani"}));
            // The edits must survive the refusal, since the second OK saves them without anything
            // being entered again.
            QVERIFY(form.Modified());
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(Keys(QStringLiteral("nor")), (QStringList{"chat:1=segment", "ivr:1=comment", "ivr:2=ani"}));
    }

    void theAreaQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("Yes saves and goes on") << int(QMessageBox::Yes);
        QTest::newRow("No goes on without saving") << int(QMessageBox::No);
        QTest::newRow("Cancel keeps the area") << int(QMessageBox::Cancel);
    }
    // North starts without stored keys, so the one key chosen here is the whole change. Moving to
    // South must ask, and each answer is checked in the form and then in the database.
    void theAreaQuestion()
    {
        QFETCH(int, answer);
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TAgtCurrentFrm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            AcChoose(form, QStringLiteral("ivr"), 1, QStringLiteral("Comment"));
            // Queued first, as the question comes up inside ChooseArea.
            MessageBoxHook::SetNextAnswers({QMessageBox::StandardButton(answer)});
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            QCOMPARE(MessageBoxHook::ShownTexts().last(), QStringLiteral("Do you want to save changes?"));
            const bool stays = answer == QMessageBox::Cancel;
            QCOMPARE(form.AreaFilter->OrgArea()->DBName(), stays ? QStringLiteral("nor") : QStringLiteral("sou"));
            // After Yes and No the grid shows South, which has no keys. After Cancel it must still
            // show the unsaved choice.
            QCOMPARE(AcCells(form.cggCurrent, QStringLiteral("ivr")).first(), stays ? QStringLiteral("Comment") : QString());
            form.reject();
        }));
        // Only Yes stores the key. After Cancel the edit was still open when reject() ended the
        // window, and it must not be saved.
        QCOMPARE(Keys(QStringLiteral("nor")), answer == QMessageBox::Yes ? QStringList{"ivr:1=comment"} : QStringList{});
    }

    void screenshot()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        // Without the variable the test is reported as skipped, so an ordinary run writes no
        // picture.
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        InstallPaletteColorResolver();
        BuildGridColourTables();
        // Takes out the three keys from init, so that they do not mix with the demo data.
        Host().Exec("DELETE FROM udata");
        Host().Exec("DELETE FROM udata_subset");
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TAgtCurrentFrm &form) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            // init sets up North and South only, so this area has to come from the demo data.
            ChooseArea(form.AreaFilter, QStringLiteral("East"));
            // Lets pending layout and paint events run before the picture is taken.
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("current-contacts.png"), "PNG"));
        }));
    }
};

// The Q_OBJECT class is declared in a .cpp, so its .moc has to be included after it.
QTEST_MAIN(TAgtCurrentFrmTest)
#include "agtcurrentform_admin_qtest.moc"
