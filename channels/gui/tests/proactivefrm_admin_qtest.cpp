// The window "Proactive Web" inside Admin against the three test servers: the rules in the grid of their
// kind, short names built from the area's key name, URLs with their kind and the go-to item, moving
// rules, Cancel, the rule check on an area change, a refused add and the column widths kept.
#include "channels/gui/proactivefrm.h"

#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "channels/proactiveweb.h"
#include "model/entrance.h"
#include "model/orgarea.h"
#include "model/task.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "base/textutils.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/findbar.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/gridrowmoveframe.h"
#include "shell/kit/prefixedit.h"
#include "shell/kit/standardform.h"
#include "testserver/appserver.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPainter>
#include <QScrollBar>
#include <QSplitter>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QTableView>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QScreen>
#include <QToolButton>
#include <QUrl>

namespace {

// Row 0 holds the captions, so the search starts at 1. The blank row for new entries has no object
// and is passed over. Returns the grid row, which is one more than the row of the table's model,
// or -1 when no row shows an object with this key.
int PwRowOfKey(TRQGridFrame *Grid, const QString &Key)
{
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (TRQObject *o = Grid->RQObjects(r); o && o->DBName() == Key)
            return r;
    return -1;
}

// Keys in the order the rows are shown, so comparing the list with the expected one checks
// membership and order together. Rows without an object, such as the blank one at the end, add
// nothing to it.
QStringList PwKeys(TRQGridFrame *Grid)
{
    QStringList keys;
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (TRQObject *o = Grid->RQObjects(r))
            keys << o->DBName();
    return keys;
}

// Takes the column before the row, as GoToCell() and Edit() do. The text is set as a whole and not
// typed key by key, so it reaches the commit check even where the editor would have stopped the
// keys: a line break, or 500 in a percent cell. An editor that is no line edit is opened and
// committed with the value it has.
void PwTypeInCell(TRQGridFrame *Grid, int Col, int Row, const QString &Text)
{
    Grid->GoToCell(Col, Row);
    Grid->Edit(Col, Row);
    if (auto *le = qobject_cast<QLineEdit *>(Grid->CurrentEditor()))
        le->setText(Text);
    Grid->CommitEditor();
}

} // namespace

// Each test prepares rows in the database, starts Admin through FBed and works on the window in
// the lambda given to InWindow(). What was saved is then read from the database or counted as
// procedure calls after the window has gone. A failed check inside such a lambda returns from the
// lambda alone, so the checks after InWindow() may still run.
class TProactiveFormTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TProactiveForm> FBed{QStringLiteral("actProactiveWeb"), true};

    TSpHost &Host() { return FBed.Host(); }
    bool InWindow(const std::function<void(TProactiveForm &)> &Inside) { return FBed.InWindow(Inside); }
    // The column goes into %1 and the rule into %2, the reverse of the parameter order:
    // Stored("norCart", "position_within_group") selects position_within_group where rule_name is
    // 'norCart'. The rule is given by its full key, with the area's prefix.
    QString Stored(const QString &Rule, const QString &Column)
    {
        return FBed.Value(QStringLiteral("SELECT %1 FROM proactive_rule WHERE rule_name = '%2'").arg(Column, Rule));
    }
    // A new rule typed on the blank row of a grid, with its name.
    static void TypeRule(TProactiveForm &Form, TRQGridFrame *Grid, const QString &Short, const QString &Name)
    {
        // The last row is the blank one, so the row count must be read before the text is
        // committed. The same column constant serves both rule grids.
        PwTypeInCell(Grid, pacName, Grid->RowCount() - 1, Short);
        // Committing the short name opens the editor of the rule name by itself, in the line edit
        // that belongs to this grid. The check waits for it, because the text set next would
        // otherwise go into a wrong editor or into none.
        QTRY_COMPARE(Grid->CurrentEditor(), static_cast<QWidget *>(Grid == Form.rqgAuto ? Form.edtARuleName
                                                                                         : Form.edtDRuleName));
        qobject_cast<QLineEdit *>(Grid->CurrentEditor())->setText(Name);
        Grid->CommitEditor();
    }

    // Admin started with the demo's rules in place of the seeded ones.
    bool StartWithTheDemo()
    {
        // Both tables are emptied before the demo is loaded, which also removes the rules and URLs
        // that init() inserted. The demo has a norCart and a norLand of its own, so the tests'
        // rows must be out of the way first.
        Host().Exec("DELETE FROM proactive_rule");
        Host().Exec("DELETE FROM proactive_rule_url");
        QString error;
        // The caller sees no more than false from this function, so the reason is written as a
        // warning into the test log.
        if (!FBed.Servers->LoadDemoData(&error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        return FBed.Start();
    }

    // Queues, an entrance and a task type of North for the offers' routing.
    void SeedRouting()
    {
        // Called before FBed.Start(). The two queues differ in media and direction, an outgoing
        // call queue and an incoming chat queue, so that a test can tell whether a destination row
        // offers the queues of its own kind and leaves out those of the other.
        Host().Exec("INSERT INTO dom_domain (domain_name, orgarea_name, gui_description, media, direction, distribution, "
                    "contact_source_type) VALUES ('pwcb', 'nor', 'Web callbacks', 'call', 'outgoing', 'pull', 'callback'), "
                    "('pwchat', 'nor', 'Web chats', 'chat', 'incoming', 'push', 'chat')");
        // With both the e-mail and the chat flag at 0 this entrance must be missing from the
        // choices of the chat row. offersPanel() looks for its name there, next to the chat
        // entrance that init() adds.
        Host().Exec("INSERT INTO entrance (entrance_desc, orgarea_name, status, email_entrance, chat_entrance) VALUES "
                    "('North phone', 'nor', 'open', 0, 0)");
        // ruleCheckTable() and offersPanel() take the first task type by index, so the list must
        // not be empty.
        Host().Exec("INSERT INTO errand (errand_id, orgarea_name, errand_desc) VALUES ('pw9', 'nor', 'Web lead')");
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        // Everything below is inserted after Begin() and before the test calls FBed.Start(), so a
        // test can still add its own rows in between.
        QVERIFY(FBed.Begin());
        // The tests pick the areas by the texts "North" and "South", while keys and SQL use 'nor'
        // and 'sou'.
        Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES "
                    "('admin', 'nor', 'North'), ('admin', 'sou', 'South')");
        Host().Exec("INSERT INTO entrance (entrance_desc, orgarea_name, status, email_entrance, chat_entrance) VALUES "
                    "('North web chat', 'nor', 'open', 0, 1)");
        // Positions count within a group, the behavioural rules on one side and the direct ones on
        // the other, which is why norTime and norLand can both have 0. The rows are deliberately
        // inserted out of position order: a grid showing norTime, norShop, norCart has sorted
        // them.
        Host().Exec("INSERT INTO proactive_rule (orgarea_name, rule_name, rule_gui_description, position_within_group, "
                    "qualification_type, qualification_time) VALUES "
                    "('nor', 'norShop', 'Shop visitors', 1, 'pageViews', 0), "
                    "('nor', 'norTime', 'Long stay', 0, 'timeOnPage', 90), "
                    "('nor', 'norCart', 'Cart', 2, 'pagesAndTime', 30), "
                    "('nor', 'norLand', 'Landing', 0, 'directVisit', 0)");
        // One complete address and one pattern with wildcards: the first can be opened in a
        // browser, the second cannot, and the tests of the go-to item and of dropping text rely on
        // both being there in this order.
        Host().Exec("INSERT INTO proactive_rule_url (rule_name, position, url_pattern) VALUES "
                    "('norTime', 0, 'https://north.example/'), ('norTime', 1, '*.north.example/help*')");
        FBed.Servers->AppServer().GrantRight(QStringLiteral("admin"), QStringLiteral("proactiveRule"),
                                             QStringLiteral("own"));
        // Message boxes are caught from here on. A test sets the answers before the action that
        // raises a box and reads the texts afterwards.
        MessageBoxHook::Activate();
    }
    void cleanup()
    {
        MessageBoxHook::Reset();
        // The opener that urlsOfTheCurrentRule() installs writes to a list local to that test. It
        // is removed here, where it also happens after a failed test, so that no later call can
        // reach the list once it is gone.
        SetUrlOpener({});
        // A fault that a test injected but did not use up would otherwise hit a procedure call of
        // the next test.
        Host().ClearFaults();
        FBed.EndChecked();
    }

    // Checks what the window shows for the four seeded rules before anything is edited, then
    // deletes the current rule and leaves without OK, so the deletion must remain a mark in the
    // window.
    void rulesInTheGridOfTheirKind()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TProactiveForm &form) {
            form.show();
            QCOMPARE(form.windowTitle(), QStringLiteral("Proactive Web"));
            ChooseArea(form.affArea, QStringLiteral("North"));
            // The order follows position_within_group, 0, 1, 2, and not the order of insertion.
            // norLand is absent because its type belongs to the direct grid.
            QCOMPARE(PwKeys(form.rqgAuto), QStringList({"norTime", "norShop", "norCart"}));
            QCOMPARE(PwKeys(form.rqgDirect), QStringList({"norLand"}));
            QCOMPARE(form.rqgAuto->ColCount(), 10);
            QCOMPARE(form.rqgDirect->ColCount(), 6);
            QCOMPARE(form.rqgAuto->Captions(pacPercent), QStringLiteral("Throughput (%)"));
            QCOMPARE(form.rqgDirect->Captions(pdcDelay), QStringLiteral("Delay (s)"));
            // Behavioural types only, catalogue order.
            QCOMPARE(form.cbQType->count(), 3);
            QCOMPARE(form.cbQType->itemText(0), QStringLiteral("Pages visited"));
            // A time-only type: no pages.
            const int time = PwRowOfKey(form.rqgAuto, "norTime");
            // norTime is of type timeOnPage with 90 seconds. Its page count is an empty cell that
            // cannot be edited, not a 0, since the type does not use the value.
            QCOMPARE(form.rqgAuto->Cells(pacX, time), QString());
            QCOMPARE(form.rqgAuto->Cells(pacY, time), QStringLiteral("90"));
            QVERIFY(!form.rqgAuto->IsCellEditable(pacX, time));
            QVERIFY(form.rqgAuto->IsCellEditable(pacY, time));
            // A saved rule keeps its key name.
            QVERIFY(!form.rqgAuto->IsCellEditable(pacName, time));
            // The first row is current: its URLs shown, the panels enabled.
            QCOMPARE(form.CurrentRule()->DBName(), QStringLiteral("norTime"));
            // One caption row, the two seeded URLs of norTime and the blank row for a new one, 4
            // in all.
            QCOMPARE(form.rqgURLs->RowCount(), 1 + 2 + 1);
            QVERIFY(form.pnlURL->isEnabled() && form.pnlOffers->isEnabled());
            // A deleted rule disables them.
            form.rqgAuto->StdDel();
            // A rule that exists in the database stays current after the deletion and is merely
            // marked. A rule not saved yet is dropped from the list instead, as
            // fixedOfferRowsWithoutARule() shows.
            QVERIFY(form.CurrentRule()->IsDeleted());
            QVERIFY(!form.pnlURL->isEnabled() && !form.pnlOffers->isEnabled());
        }));
        QCOMPARE(Host().CallCount(QStringLiteral("AProActiveRuleDel")), 0); // closed without OK
    }

    // Follows a short name from typing to the database: refusal of one that is too long, the
    // filter and the duplicate hint while typing, the key built from prefix and text, and the type
    // a new rule gets in each of the two grids.
    void shortNamesBuiltFromTheArea()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TProactiveForm &form) {
            form.show();
            ChooseArea(form.affArea, QStringLiteral("North"));
            QCOMPARE(form.edtAShortName->Prefix(), QStringLiteral("nor"));
            // Taken before the refused entry, to prove afterwards that no rule was left behind in
            // the list.
            const int count = form.Rules()->Count();
            // Too long with the prefix: refused with the key-name message, the cell stays empty.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            // The 14 letters and the prefix "nor" would make a key of 17 characters. The limit
            // applies to the whole key and not to the typed part. The answer Cancel set above
            // gives the entry up, so the editor does not come back.
            PwTypeInCell(form.rqgAuto, pacName, form.rqgAuto->RowCount() - 1, QStringLiteral("ABCDEFGHIJKLMN"));
            QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
            QCOMPARE(form.Rules()->Count(), count);
            QCOMPARE(form.rqgAuto->Cells(pacName, form.rqgAuto->RowCount() - 1), QString());
            // Typing keeps the key-name characters; a duplicate turns the editor red with its hint.
            const int blank = form.rqgAuto->RowCount() - 1;
            form.rqgAuto->GoToCell(pacName, blank);
            form.rqgAuto->Edit(pacName, blank);
            // Real key events are needed here, since the filter works on typing. The hyphen is
            // dropped, which leaves "Shop", and with the prefix that is norShop, a rule that
            // already exists, so the hint and the colour must appear before any commit.
            QTest::keyClicks(form.edtAShortName, QStringLiteral("Sh-op"));
            QCOMPARE(form.edtAShortName->text(), QStringLiteral("Shop"));
            QCOMPARE(form.edtAShortName->toolTip(), QStringLiteral("The short name already exists."));
            QVERIFY(form.edtAShortName->palette().color(QPalette::Base) != form.palette().color(QPalette::Base));
            // The duplicate is cleared and the editor hidden without a commit, so the next entry
            // starts from an untouched blank row.
            form.edtAShortName->setText(QString());
            form.rqgAuto->HideEditor();
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            // A new rule: the area's key name and the typed text, the first behavioural type, the name next.
            TypeRule(form, form.rqgAuto, QStringLiteral("New1"), QStringLiteral("New one"));
            // The key is the prefix "nor" followed directly by the typed "New1".
            const int row = PwRowOfKey(form.rqgAuto, "norNew1");
            QVERIFY(row > 0);
            auto *rule = static_cast<TProactiveRule *>(form.rqgAuto->RQObjects(row));
            QVERIFY(rule->IsNew());
            QCOMPARE(rule->GuiName(), QStringLiteral("New one"));
            // The user has chosen no type yet. The rule gets the first entry of the type list, the
            // one shown as "Pages visited".
            QCOMPARE(TRQObject::SafeDBName(rule->QualificationType()), QStringLiteral("pageViews"));
            // The behavioural rules of North use 0, 1 and 2, so the next free position is 3.
            // norLand does not count, being in the other group.
            QCOMPARE(rule->Position(), 3);
            // Opening its editor again shows the typed part only; leaving it unchanged changes nothing.
            form.rqgAuto->GoToCell(pacName, row);
            form.rqgAuto->Edit(pacName, row);
            // The cell holds norNew1 but the editor shows it without the prefix. If the prefix
            // were shown too, committing without a change would put it in front a second time.
            QCOMPARE(form.edtAShortName->text(), QStringLiteral("New1"));
            form.rqgAuto->CommitEditor();
            QCOMPARE(rule->DBName(), QStringLiteral("norNew1"));
            // Typed into the direct grid: the last direct type.
            form.pcRules->setCurrentIndex(1);
            TypeRule(form, form.rqgDirect, QStringLiteral("Dir"), QStringLiteral("Direct one"));
            auto *direct = static_cast<TProactiveRule *>(form.rqgDirect->RQObjects(PwRowOfKey(form.rqgDirect, "norDir")));
            QVERIFY(direct);
            // A rule typed into the direct grid gets the last direct type, unlike a rule dragged
            // there, which gets the first one, directVisit, in rulesReorderedByDragging().
            QCOMPARE(TRQObject::SafeDBName(direct->QualificationType()), QStringLiteral("directLanding"));
            // The window closes on OK only when the rules passed its checks and were saved, so a
            // window still visible means a refusal.
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(Stored("norNew1", "rule_gui_description"), QStringLiteral("New one"));
        QCOMPARE(Stored("norDir", "qualification_type"), QStringLiteral("directLanding"));
    }

    // Covers adding, opening, refusing and deleting URLs of the rule that is current after the
    // area was chosen, and then the numbering that reaches the database.
    void urlsOfTheCurrentRule()
    {
        // Declared outside the window's lambda because it is counted again after the window has
        // closed.
        QList<QUrl> opened;
        // Stands in for the system's browser and records the address. Its true is reported on by
        // GoToUrl() as success.
        SetUrlOpener([&](const QUrl &Url) {
            opened << Url;
            return true;
        });
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TProactiveForm &form) {
            form.show();
            ChooseArea(form.affArea, QStringLiteral("North"));
            QCOMPARE(form.CurrentRule()->DBName(), QStringLiteral("norTime"));
            PwTypeInCell(form.rqgURLs, pucUrl, form.rqgURLs->RowCount() - 1, QStringLiteral("https://north.example/shop"));
            TProactiveRule *rule = form.CurrentRule();
            // Two seeded URLs and the new one. It is the item with index 2 and its position is 2
            // as well, because positions count from 0.
            QCOMPARE(rule->Urls().Count(), 3);
            const TWebID *url = static_cast<TWebID *>(rule->Urls().Item(2));
            QCOMPARE(url->Value(), QStringLiteral("https://north.example/shop"));
            QCOMPARE(url->Position(), 2);
            // The row is looked up by the object, which keeps the test independent of where the
            // grid shows the new URL.
            const int row = form.rqgURLs->RowOf(url);
            QCOMPARE(form.rqgURLs->Cells(pucType, row), QStringLiteral("Unique web page URL\r\n(click to open web page)"));
            form.rqgURLs->GoToCell(pucUrl, row);
            // Caption, CanGo() and GoToUrl() all work on the current cell of the URL grid, so the
            // cell has to be chosen first.
            QCOMPARE(form.GoCaption(), QStringLiteral("Go to \"https://north.example/shop\""));
            QVERIFY(form.CanGo());
            QVERIFY(form.GoToUrl());
            QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://north.example/shop"))});
            // A wildcard: not opened.
            form.rqgURLs->GoToCell(pucUrl, form.rqgURLs->RowOf(rule->Urls().Item(1)));
            QVERIFY(!form.CanGo());
            QVERIFY(!form.GoToUrl());
            // A text with a line break fails the URL rule.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            PwTypeInCell(form.rqgURLs, pucUrl, form.rqgURLs->RowCount() - 1, QStringLiteral("a\nb"));
            // Cancel was set as the answer, so the text with the line break is given up and the
            // blank row adds nothing.
            QCOMPARE(rule->Urls().Count(), 3);
            // Deleting marks the URL deleted; OK sends the others in order.
            form.rqgURLs->GoToCell(pucUrl, form.rqgURLs->RowOf(rule->Urls().Item(0)));
            form.rqgURLs->StdDel();
            // The URL keeps its place in the list, marked as deleted, until OK is pressed. Indexes
            // of the other items do not shift meanwhile.
            QVERIFY(rule->Urls().Item(0)->IsDeleted());
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // Still the one address from the first call: the wildcard was not handed to the opener.
        QCOMPARE(opened.size(), 1);
        // With position 0 deleted, the remaining URLs are renumbered without a gap: the pattern
        // goes from 1 to 0 and the new address from 2 to 1.
        QCOMPARE(FBed.Column("SELECT position || ' ' || url_pattern FROM proactive_rule_url WHERE rule_name = 'norTime' "
                             "ORDER BY position"),
                 QStringList({"0 *.north.example/help*", "1 https://north.example/shop"}));
    }

    // A rule or URL added while the first row is current goes last: the others keep their evaluation order.
    void addedRowsGoLast_data()
    {
        // The four rows cross the two grids with the two ways of adding a row, so that the button
        // and the key are held to the same result.
        QTest::addColumn<QString>("grid");
        QTest::addColumn<bool>("byKey");
        QTest::newRow("rule, + button") << "rules" << false;
        QTest::newRow("rule, Insert key") << "rules" << true;
        QTest::newRow("URL, + button") << "urls" << false;
        QTest::newRow("URL, Insert key") << "urls" << true;
    }
    // Starts on the first row on purpose. An insertion at the current row would push the existing
    // rules or URLs back and so change the order in which they are evaluated.
    void addedRowsGoLast()
    {
        QFETCH(QString, grid);
        QFETCH(bool, byKey);
        const bool rules = grid == QLatin1String("rules");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TProactiveForm &form) {
            form.show();
            ChooseArea(form.affArea, QStringLiteral("North"));
            TRQGridFrame *frame = rules ? form.rqgAuto : form.rqgURLs;
            // Row 1 is the first data row, as far from the blank row as the grid allows.
            frame->GoToCell(rules ? pacName : pucUrl, 1);
            if (byKey) {
                frame->Grid()->setFocus();
                QTest::keyClick(frame->Grid(), Qt::Key_Insert);
            } else {
                (rules ? form.gmfAuto : form.gmfURL)->btnAdd->click();
            }
            // The editor may open only when pending events have run, hence the waiting form of the
            // check.
            QTRY_VERIFY(frame->CurrentEditor());
            // The editor must stand on the last row although row 1 was current a moment ago.
            QCOMPARE(frame->Row(), frame->RowCount() - 1);
            qobject_cast<QLineEdit *>(frame->CurrentEditor())->setText(rules ? QStringLiteral("Test")
                                                                             : QStringLiteral("https://north.example/new"));
            frame->CommitEditor();
            // A rule needs two entries, its short name and then its name in an editor that opens
            // by itself. A URL is complete after the first commit.
            if (rules) {
                QTRY_COMPARE(frame->CurrentEditor(), static_cast<QWidget *>(form.edtARuleName));
                form.edtARuleName->setText(QStringLiteral("Test rule"));
                frame->CommitEditor();
                QCOMPARE(PwKeys(form.rqgAuto), QStringList({"norTime", "norShop", "norCart", "norTest"}));
            }
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // The direct rule norLand also has position 0, in its own group, and is left out of the
        // query. Otherwise two rows would share a position and the order of the result would not
        // be fixed.
        if (rules)
            QCOMPARE(FBed.Column("SELECT rule_name || ' ' || position_within_group FROM proactive_rule WHERE "
                                 "orgarea_name = 'nor' AND qualification_type <> 'directVisit' ORDER BY "
                                 "position_within_group"),
                     QStringList({"norTime 0", "norShop 1", "norCart 2", "norTest 3"}));
        else
            QCOMPARE(FBed.Column("SELECT position || ' ' || url_pattern FROM proactive_rule_url WHERE rule_name = "
                                 "'norTime' ORDER BY position"),
                     QStringList({"0 https://north.example/", "1 *.north.example/help*", "2 https://north.example/new"}));
    }

    // Without a rule to show (the blank row current, a deleted rule, or every rule hidden by the find bar
    // after the one new rule shown was deleted) the offers keep their fixed rows, empty and locked.
    void fixedOfferRowsWithoutARule_data()
    {
        // The data names the way in which the window loses its rule. All three must lead to the
        // same empty, locked panel.
        QTest::addColumn<QString>("without");
        QTest::newRow("the blank row") << "blank";
        QTest::newRow("a deleted rule") << "deleted";
        QTest::newRow("every rule hidden") << "hidden";
    }
    // Brings the window into one of three states without a usable rule, checks the panels, and
    // then returns to norTime to prove that the lock is lifted again.
    void fixedOfferRowsWithoutARule()
    {
        QFETCH(QString, without);
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TProactiveForm &form) {
            form.show();
            ChooseArea(form.affArea, QStringLiteral("North"));
            if (without == QLatin1String("deleted")) {
                form.rqgAuto->GoToCell(pacName, PwRowOfKey(form.rqgAuto, "norShop"));
                form.rqgAuto->StdDel();
            } else if (without == QLatin1String("hidden")) {
                form.rqgAuto->ShowFind(true, false);
                // No rule has this comment, so the filter hides norTime, norShop and norCart, the
                // three counted below.
                form.rqgAuto->FindBar()->SetCriterion(pacComment, QStringLiteral("no such comment"));
                QCOMPARE(form.rqgAuto->HiddenCount(), 3);
                // A new rule is typed while the filter hides the others. It is shown and becomes
                // current although it does not match, so deleting it leaves the grid without any
                // rule to move to.
                PwTypeInCell(form.rqgAuto, pacName, form.rqgAuto->RowCount() - 1, QStringLiteral("A1"));
                QTRY_COMPARE(form.rqgAuto->CurrentEditor(), static_cast<QWidget *>(form.edtARuleName));
                // The name editor is committed empty: the rule needs no name here, since it is
                // deleted before anything is saved.
                form.rqgAuto->CommitEditor();
                QCOMPARE(form.CurrentRule(), form.Rules()->ByName(QStringLiteral("norA1")));
                form.gmfAuto->btnDel->click();
                // Without the caption row one row is left, the blank one. Hidden rows are not part
                // of RowCount().
                QCOMPARE(form.rqgAuto->RowCount() - 1, 1);
                // A rule that was never saved leaves the list altogether, where a saved one would
                // stay in it marked as deleted.
                QVERIFY(!form.Rules()->ByName(QStringLiteral("norA1")));
            } else {
                form.rqgAuto->GoToCell(pacComment, form.rqgAuto->RowCount() - 1);
            }
            // On the blank row or with all rules hidden there may be no rule at all, while a
            // deleted rule may still be the current one. Both count as having nothing to show.
            QVERIFY(!form.CurrentRule() || form.CurrentRule()->IsDeleted());
            QVERIFY(!form.pnlOffers->isEnabled());
            QVERIFY(!form.pnlURL->isEnabled());
            QCOMPARE(form.rqgURLs->IsEmpty(), true);
            QStringList kinds, offers;
            // Column 0 names the kind of offer and stays filled. Column 1, the offer id, must be
            // both empty and locked in the same row.
            for (int r = 1; r < form.rqgForms->RowCount(); ++r) {
                kinds << form.rqgForms->Cells(0, r);
                offers << form.rqgForms->Cells(1, r);
                QVERIFY(!form.rqgForms->IsCellEditable(1, r));
            }
            // The five kinds in their fixed order, as it is when chat does not come first.
            // offersPanel() shows the order with "Chat" moved above "Callback".
            QCOMPARE(kinds, (QStringList{"Callback and chat", "Callback", "Chat", "Custom, with entrance",
                                         "Custom, without entrance"}));
            QCOMPARE(offers, QStringList(5, QString()));
            // One row for the callback destination and one for the chat destination. They belong
            // to the layout and do not depend on a rule.
            QCOMPARE(form.rqgDestination->RowCount() - 1, 2);
            for (int r = 1; r < form.rqgDestination->RowCount(); ++r)
                for (int c = 1; c < form.rqgDestination->ColCount(); ++c) {
                    QCOMPARE(form.rqgDestination->Cells(c, r), QString());
                    QVERIFY(!form.rqgDestination->IsCellEditable(c, r));
                }
            // Back on a rule, its own offers again.
            if (form.rqgAuto->FindBar())
                form.rqgAuto->FindBar()->SetCriterion(pacComment, QString());
            // In the hidden case the criterion has to be cleared first: hidden rows are not among
            // the grid's rows, so PwRowOfKey() would not find norTime and would return -1.
            form.rqgAuto->GoToCell(pacName, PwRowOfKey(form.rqgAuto, "norTime"));
            QCOMPARE(form.rqgForms->RowCount() - 1, 5);
            QVERIFY(form.rqgForms->IsCellEditable(1, 1));
        }));
    }

    // Moving norCart up swaps it with norShop. norCart goes from 2 to 1 and norShop from 1 to 2,
    // while norTime keeps 0, so exactly two change calls are expected and none for the untouched
    // rule.
    void movingSavesOnlyTheMovedRules()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TProactiveForm &form) {
            form.show();
            ChooseArea(form.affArea, QStringLiteral("North"));
            // norTime 0, norShop 1, norCart 2: the last one up.
            form.rqgAuto->GoToCell(pacName, PwRowOfKey(form.rqgAuto, "norCart"));
            form.gmfAuto->btnUp->click();
            QCOMPARE(PwKeys(form.rqgAuto), QStringList({"norTime", "norCart", "norShop"}));
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(Host().CallCount(QStringLiteral("AProActiveRuleChange")), 2);
        QCOMPARE(Stored("norCart", "position_within_group"), QStringLiteral("1"));
        QCOMPARE(Stored("norShop", "position_within_group"), QStringLiteral("2"));
        QCOMPARE(Stored("norTime", "position_within_group"), QStringLiteral("0"));
    }

    // Leaves one edited and one deleted rule pending, so that both a change and a deletion would
    // be sent if Cancel saved anything.
    void cancelSendsNothing()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TProactiveForm &form) {
            form.show();
            ChooseArea(form.affArea, QStringLiteral("North"));
            PwTypeInCell(form.rqgAuto, pacComment, PwRowOfKey(form.rqgAuto, "norShop"), QStringLiteral("changed"));
            form.rqgAuto->GoToCell(pacName, PwRowOfKey(form.rqgAuto, "norCart"));
            form.rqgAuto->StdDel();
            form.btnCancel->click();
            QVERIFY(!form.isVisible());
        }));
        for (const char *method : {"AProActiveRuleAdd", "AProActiveRuleChange", "AProActiveRuleDel"})
            QCOMPARE(Host().CallCount(QString::fromLatin1(method)), 0);
        // Cancel drops the pending edits without a question: no message box was shown at all.
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
    }

    // Leaving an area checks its rules first. An incomplete rule keeps the window in the area, and
    // the rule at fault becomes the current one.
    void areaChangeChecksTheRules()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TProactiveForm &form) {
            form.show();
            ChooseArea(form.affArea, QStringLiteral("North"));
            TProactiveRule *shop = form.Rules()->ByName(QStringLiteral("norShop"));
            // The offer id is set directly in the rule, not through the grid. A chat offer now
            // exists whose destination has no entrance, the first thing the check asks for.
            shop->Form(ocChat)->SetOfferId(QStringLiteral("chatForm"));
            ChooseArea(form.affArea, QStringLiteral("South"));
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{"Rule Shop visitors lacks entrance for chat"});
            // The area filter is put back to North although South was chosen.
            QCOMPARE(TRQObject::SafeDBName(form.affArea->OrgArea()), QStringLiteral("nor"));
            // norTime was current before, so the window itself moved to the rule named in the
            // message.
            QCOMPARE(form.CurrentRule(), shop);
            QCOMPARE(Host().CallCount(QStringLiteral("AProActiveRuleChange")), 0);
        }));
    }

    // Two new rules are added and the server refuses the second. The window must remember which
    // one is already stored, so that a second OK does not add the first rule again.
    void refusedAddKeepsTheRuleNew()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TProactiveForm &form) {
            form.show();
            ChooseArea(form.affArea, QStringLiteral("North"));
            TypeRule(form, form.rqgAuto, QStringLiteral("A1"), QStringLiteral("First new"));
            TypeRule(form, form.rqgAuto, QStringLiteral("A2"), QStringLiteral("Second new"));
            // The outcome of this fault is that the call for norA1 passes, the one for norA2 is
            // refused and the next attempt goes through.
            Host().InjectFault(QStringLiteral("AProActiveRuleAdd"), TSpFault{2, false, QStringLiteral("refused"), 1, 1});
            form.btnOK->click();
            QVERIFY(form.isVisible());
            QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
            QVERIFY(MessageBoxHook::ShownTexts().at(0).startsWith(QStringLiteral("The change could not be saved because: ")));
            // norA1 lost its new state as soon as its own call succeeded, although the saving as a
            // whole stopped after it.
            QVERIFY(!form.Rules()->ByName(QStringLiteral("norA1"))->IsNew());
            QVERIFY(form.Rules()->ByName(QStringLiteral("norA2"))->IsNew());
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // Refused calls are counted too: norA1, norA2 refused, norA2 again. A fourth call would
        // mean that norA1 was sent twice.
        QCOMPARE(Host().CallCount(QStringLiteral("AProActiveRuleAdd")), 3);
        QCOMPARE(Stored("norA2", "rule_gui_description"), QStringLiteral("Second new"));
    }


    // Walks the rule check through its messages by completing the destinations step by step. The
    // check reports one problem at a time, so each case has to be complete in everything that is
    // looked at before the part it leaves out.
    void ruleCheckTable()
    {
        SeedRouting();
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TProactiveForm &form) {
            form.show();
            ChooseArea(form.affArea, QStringLiteral("North"));
            TProactiveRule *rule = form.Rules()->ByName(QStringLiteral("norShop"));
            const TProactiveRuleList &list = *form.Rules();
            // Fills the four parts of a destination and leaves out the one numbered Skip, from 0
            // for the entrance to 3 for the constraint. With -1 all are set. The part left out is
            // reset to null, so what an earlier pass filled in does not carry over.
            auto complete = [&](TDestinationType Type, int Skip) {
                TOfferDestination *d = rule->Destination(Type);
                d->SetEntrance(Skip == 0 ? nullptr : static_cast<TEntrance *>(list.EntrancesFor(Type)[0]));
                d->SetTaskType(Skip == 1 ? nullptr : static_cast<TTask *>(list.TaskTypes()[0]));
                d->SetQueue(Skip == 2 ? nullptr : list.DomainsFor(Type)[0]);
                d->SetConstraint(Skip == 3 ? nullptr : list.Constraints().GetItem(0));
            };
            // The lambda above takes the first element of these lists without asking whether there
            // is one, so this must hold before it is called.
            QVERIFY(list.EntrancesFor(otCallback).Count() && list.EntrancesFor(otChat).Count());
            QVERIFY(list.DomainsFor(otCallback).Count() && list.DomainsFor(otChat).Count() && list.TaskTypes().Count());
            // An offer of callback and chat in one form needs both destinations. Neither is filled
            // yet, and callback is reported first.
            rule->Form(ocChatCb)->SetOfferId(QStringLiteral("both"));
            QCOMPARE(form.CheckRule(*rule), QStringLiteral("Rule Shop visitors lacks entrance for callback"));
            const struct
            {
                int Skip;
                const char *Word;
            } cases[] = {{0, "entrance"}, {1, "task type"}, {2, "queue or waiting list"}, {3, "constraint"}};
            for (const auto &c : cases) {
                // Callback is completed in each pass, since its gaps would be reported before
                // those of chat and hide the message under test.
                complete(otCallback, -1);
                complete(otChat, c.Skip);
                QCOMPARE(form.CheckRule(*rule), QStringLiteral("Rule Shop visitors lacks %1 for chat").arg(QLatin1String(c.Word)));
            }
            complete(otChat, -1);
            QCOMPARE(form.CheckRule(*rule), QString());
            // The custom offer with entrance does not use the two destinations but an entrance of
            // its own, so the rule is incomplete again although both are filled.
            rule->Form(ocEntr)->SetOfferId(QStringLiteral("custom"));
            QCOMPARE(form.CheckRule(*rule), QStringLiteral("Rule Shop visitors lacks entrance for custom offer"));
            rule->SetGuiName(QStringLiteral(" x"));
            // The custom entrance is still missing at this point. Getting the message about the
            // name shows that the name is checked before the offers.
            QVERIFY(form.CheckRule(*rule).startsWith(QStringLiteral("Invalid name of rule norShop: \"")));
        }));
    }

    // Goes through the offers panel in one long session in which later steps build on earlier
    // ones, then saves and opens the window again to compare. Rows are addressed by number while
    // the order is known and through RowOf() once it may have changed.
    void offersPanel()
    {
        SeedRouting();
        // The rule starts with a callback and a chat offer. Both are needed for the chat-first box
        // to be enabled at the beginning.
        Host().Exec("INSERT INTO proactive_rule_offer_form (rule_name, offer_combination_name, offer_id, offer_lifetime) "
                    "VALUES ('norTime', 'cb', 'cbForm', 20), ('norTime', 'chat', 'chatForm', 40)");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TProactiveForm &form) {
            form.show();
            ChooseArea(form.affArea, QStringLiteral("North"));
            TProactiveRule *rule = form.CurrentRule();
            QCOMPARE(rule->DBName(), QStringLiteral("norTime"));
            QCOMPARE(form.rqgForms->RowCount(), 1 + 5);
            // Row 1 is "Callback and chat", so "Callback" is row 2. Column 1 holds the offer id
            // and column 2 the lifetime.
            QCOMPARE(form.rqgForms->Cells(0, 2), QStringLiteral("Callback"));
            QCOMPARE(form.rqgForms->Cells(1, 2), QStringLiteral("cbForm"));
            QCOMPARE(form.rqgForms->Cells(2, 2), QStringLiteral("20"));
            QCOMPARE(form.rqgForms->Cells(2, 4), QString()); // no id, no lifetime
            QVERIFY(!form.rqgForms->IsCellEditable(2, 4));
            // The order of chat and callback is a choice only when the rule offers both. The
            // entrance combo below it needs a custom offer with an id, and there is none yet.
            QVERIFY(form.chChatFirst->isEnabled());
            QVERIFY(!form.cbCustomEntr->isEnabled());
            // Chat first: "Chat" above "Callback" in both grids; the "Chat" row selects the first destination.
            form.chChatFirst->click();
            QVERIFY(rule->ChatFirst());
            QCOMPARE(form.rqgForms->Cells(0, 2), QStringLiteral("Chat"));
            QCOMPARE(form.rqgDestination->Cells(0, 1), QStringLiteral("Chat"));
            // Row 2 of the forms is now "Chat", and chat is row 1 of the destinations. Choosing
            // the form moves the selection in the other grid along.
            form.rqgForms->GoToCell(1, 2);
            QCOMPARE(form.rqgDestination->Row(), 1);
            // The choices of each row: its own kind of queues and entrances.
            const int chatRow = 1, cbRow = 2;
            form.rqgDestination->GoToCell(3, chatRow);
            form.rqgDestination->Edit(3, chatRow);
            QStringList chatQueues;
            for (int i = 0; i < form.cbDomain->count(); ++i)
                chatQueues << form.cbDomain->itemText(i);
            QVERIFY(chatQueues.contains("Web chats") && !chatQueues.contains("Web callbacks"));
            form.cbDomain->setCurrentIndex(form.cbDomain->findText(QStringLiteral("Web chats")));
            // Choosing an entry in the combo is not enough. The commit writes it to the rule's
            // destination, which is what the next check reads.
            form.rqgDestination->CommitEditor();
            QCOMPARE(TRQObject::SafeDBName(rule->Destination(otChat)->Queue()), QStringLiteral("pwchat"));
            form.rqgDestination->GoToCell(1, chatRow);
            form.rqgDestination->Edit(1, chatRow);
            for (int i = 0; i < form.cbEntrance->count(); ++i)
                QVERIFY(form.cbEntrance->itemText(i) != QStringLiteral("North phone"));
            form.cbEntrance->setCurrentIndex(form.cbEntrance->findText(QStringLiteral("North web chat")));
            form.rqgDestination->CommitEditor();
            form.rqgDestination->GoToCell(3, cbRow);
            form.rqgDestination->Edit(3, cbRow);
            QVERIFY(form.cbDomain->findText(QStringLiteral("Web callbacks")) >= 0);
            // The same combo serves both destination rows and is filled anew for the row being
            // edited, so the chat queue seen before must be gone.
            QCOMPARE(form.cbDomain->findText(QStringLiteral("Web chats")), -1);
            form.rqgDestination->HideEditor();
            // A constraint with two parameters shows both; one without empties and locks them.
            PwTypeInCell(form.rqgDestination, 4, chatRow, QString());
            form.rqgDestination->GoToCell(4, chatRow);
            form.rqgDestination->Edit(4, chatRow);
            form.cbEvalConstr->setCurrentIndex(form.cbEvalConstr->findText(QStringLiteral("Agents free in range")));
            form.rqgDestination->CommitEditor();
            // Columns 5 and 7 are the captions of the two parameters, 6 and 8 their values.
            // "Agents free in range" uses both pairs and starts with a value already filled in.
            QCOMPARE(form.rqgDestination->Cells(5, chatRow), QStringLiteral("At least"));
            QCOMPARE(form.rqgDestination->Cells(7, chatRow), QStringLiteral("At most"));
            QCOMPARE(form.rqgDestination->Cells(6, chatRow), QStringLiteral("1"));
            QVERIFY(form.rqgDestination->IsCellEditable(8, chatRow));
            form.rqgDestination->GoToCell(4, chatRow);
            form.rqgDestination->Edit(4, chatRow);
            form.cbEvalConstr->setCurrentIndex(form.cbEvalConstr->findText(QStringLiteral("Always offer")));
            form.rqgDestination->CommitEditor();
            // All four cells must be emptied, captions included, so that nothing of the former
            // constraint remains visible.
            for (int c = 5; c <= 8; ++c)
                QCOMPARE(form.rqgDestination->Cells(c, chatRow), QString());
            QVERIFY(!form.rqgDestination->IsCellEditable(6, chatRow));
            QVERIFY(!form.rqgDestination->IsCellEditable(8, chatRow));
            // Clearing the chat id: chat first off at once, the chat row read-only; five rows stay.
            form.rqgForms->GoToCell(1, 1);
            QCOMPARE(form.rqgForms->Cells(0, 1), QStringLiteral("Callback and chat"));
            form.rqgForms->GoToCell(1, form.rqgForms->RowOf(rule->Form(ocChat)));
            form.rqgForms->StdDel();
            // Deleting in a row of fixed kind clears the offer id and keeps the form object, which
            // is why the row count below is unchanged.
            QCOMPARE(rule->Form(ocChat)->OfferId(), QString());
            QCOMPARE(form.rqgForms->RowCount(), 1 + 5);
            QVERIFY(!form.chChatFirst->isEnabled());
            QVERIFY(!form.rqgDestination->IsCellEditable(1, form.rqgDestination->RowOf(rule->Destination(otChat))));
            // A custom offer with entrance: the combo enabled and red until one is chosen.
            PwTypeInCell(form.rqgForms, 1, form.rqgForms->RowOf(rule->Form(ocEntr)), QStringLiteral("custom-1"));
            // Typing an id for the custom offer is what enables the combo. Until then the rule has
            // no use for an entrance here.
            QVERIFY(form.cbCustomEntr->isEnabled());
            QVERIFY(HasErrorColor(form.cbCustomEntr));
            // Painted so: the face of the drop-down list shows the field error colour.
            auto face = [&form] {
                // Grabs the painted widget and takes one pixel at a third of the width and half
                // the height, away from the arrow at the right edge. This tests what is drawn and
                // not merely which colour was set.
                const QImage shot = form.cbCustomEntr->grab().toImage();
                return shot.pixelColor(shot.width() / 3, shot.height() / 2);
            };
            const QColor red = face();
            // The tint is measured as the distance between red and green, since the exact shade
            // depends on the palette. A neutral face has nearly equal parts, as the check after
            // the choice expects.
            QVERIFY2(red.red() - red.green() > 8, qPrintable(red.name()));
            const int index = form.cbCustomEntr->findText(QStringLiteral("North web chat"));
            form.cbCustomEntr->setCurrentIndex(index);
            // Setting the index from code does not emit activated(), which Qt sends when the user
            // picks an entry, so it is emitted by hand.
            emit form.cbCustomEntr->activated(index);
            QVERIFY(!HasErrorColor(form.cbCustomEntr));
            QVERIFY2(std::abs(face().red() - face().green()) < 10, qPrintable(face().name()));
            // The callback offer from the seed still has an id, and OK would be refused while its
            // destination is incomplete. The four parts are set directly in the rule, as the
            // combos were tested above.
            rule->Destination(otCallback)->SetEntrance(static_cast<TEntrance *>(form.Rules()->EntrancesFor(otCallback)[0]));
            rule->Destination(otCallback)->SetTaskType(static_cast<TTask *>(form.Rules()->TaskTypes()[0]));
            rule->Destination(otCallback)->SetQueue(form.Rules()->DomainsFor(otCallback)[0]);
            rule->Destination(otCallback)->SetConstraint(form.Rules()->Constraints().GetItem(0));
            form.btnOK->click();
            // If the window stays open, the refusal is in a message box, so its text goes into the
            // failure report.
            QVERIFY2(!form.isVisible(), qPrintable(MessageBoxHook::ShownTexts().join(QStringLiteral("; "))));
        }));
        // The queue and the chat-first choice stay stored although the chat offer lost its id:
        // clearing an offer does not clear the routing set for it.
        QCOMPARE(Stored("norTime", "custom_entrance_desc"), QStringLiteral("North web chat"));
        QCOMPARE(Stored("norTime", "chat_domain_name"), QStringLiteral("pwchat"));
        QCOMPARE(Stored("norTime", "offer_chat_before_cb"), QStringLiteral("1"));
        // Offers without an id are not kept in the table. The chat row is gone, and the custom one
        // has been added beside the callback.
        QCOMPARE(FBed.Column("SELECT offer_combination_name || ';' || offer_id FROM proactive_rule_offer_form WHERE "
                             "rule_name = 'norTime' ORDER BY offer_combination_name"),
                 QStringList({"cb;cbForm", "customEntrance;custom-1"}));
        // A second window, filled from the database, proves that what was written is also read
        // back into the same controls.
        QVERIFY(InWindow([&](TProactiveForm &form) {
            form.show();
            ChooseArea(form.affArea, QStringLiteral("North"));
            TProactiveRule *rule = form.CurrentRule();
            QCOMPARE(rule->Form(ocEntr)->OfferId(), QStringLiteral("custom-1"));
            QCOMPARE(form.cbCustomEntr->currentText(), QStringLiteral("North web chat"));
            QVERIFY(form.chChatFirst->isChecked());
            QCOMPARE(form.rqgDestination->Cells(3, form.rqgDestination->RowOf(rule->Destination(otCallback))),
                     TRQObject::SafeGuiName(form.Rules()->DomainsFor(otCallback)[0]));
        }));
    }

    // Two qualification types of one name: the one chosen (and a new rule's first one) is stored by its key.
    // Tab out of the offer id goes to the routing grid; typing there hides none of its two rows (neither
    // grid of fixed rows has a find bar).
    void typingInTheRoutingGridKeepsItsRows()
    {
        SeedRouting();
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TProactiveForm &form) {
            form.show();
            // Keyboard focus is under test, and a widget reports it only in an active window.
            // Merely being shown would not do.
            QVERIFY(QTest::qWaitForWindowActive(&form));
            ChooseArea(form.affArea, QStringLiteral("North"));
            QCOMPARE(form.CurrentRule()->DBName(), QStringLiteral("norTime"));
            form.rqgForms->GoToCell(1, 2);
            form.rqgForms->Edit(1, 2);
            QTRY_VERIFY(form.edtOfferID->hasFocus());
            QTest::keyClicks(form.edtOfferID, QStringLiteral("cbForm"));
            QTest::keyClick(form.edtOfferID, Qt::Key_Tab);
            // The focus may land on the grid, on its table or on an editor inside it, so the check
            // accepts whatever lies within the grid. The same holds for the keys typed next, which
            // go to the widget that has the focus then.
            QTRY_VERIFY(form.rqgDestination->isAncestorOf(QApplication::focusWidget()));
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("zq"));
            // Asks both for the grid's own state and for the bar itself, which may not exist at
            // all.
            for (TRQGridFrame *grid : {form.rqgForms, form.rqgDestination}) {
                QVERIFY(!grid->GetFindVisible());
                QVERIFY(!grid->FindBar() || !grid->FindBar()->isVisible());
            }
            // One caption row and the two destinations. A search started by the typed letters
            // would have hidden the rows that do not contain them.
            QCOMPARE(form.rqgDestination->RowCount(), 3);
            QCOMPARE(form.rqgDestination->Cells(0, 1), QStringLiteral("Callback"));
            QCOMPARE(form.rqgDestination->Cells(0, 2), QStringLiteral("Chat"));
            form.btnCancel->click();
        }));
    }

    // Delete (key, button or menu) in the routing grid leaves both rows, the rule's destinations, as they were.
    void routingRowsAreNotDeleted()
    {
        SeedRouting();
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TProactiveForm &form) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.affArea, QStringLiteral("North"));
            TRQGridFrame *grid = form.rqgDestination;
            // The kind and the entrance of each row are noted as one text, to be compared after
            // the deletions.
            QStringList shown;
            for (int r = 1; r < grid->RowCount(); ++r)
                shown << grid->Cells(0, r) + QLatin1Char('|') + grid->Cells(1, r);
            // Both rows are tried, and events are settled after each one so that work put off by
            // the deletion has run before the rows are read.
            for (int r = 1; r <= 2; ++r) {
                grid->GoToCell(1, r);
                grid->StdDel();
                SettleEvents();
            }
            QStringList after;
            for (int r = 1; r < grid->RowCount(); ++r) {
                after << grid->Cells(0, r) + QLatin1Char('|') + grid->Cells(1, r);
                // Equal texts alone would not reveal a destination that is marked as deleted but
                // still shown, so the objects are asked too.
                QVERIFY(grid->RQObjects(r) && !grid->RQObjects(r)->IsDeleted());
            }
            QCOMPARE(after, shown);
            QCOMPARE(grid->RowCount(), 3);
            form.btnCancel->click();
        }));
    }

    // A number past its editor's limit is refused in a warning that still asks OK (edit again) or Cancel.
    void aNumberPastItsLimitIsAWarning()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TProactiveForm &form) {
            form.show();
            ChooseArea(form.affArea, QStringLiteral("North"));
            MessageBoxHook::Reset();
            // With OK the editor would open again on the refused number. Cancel ends the entry and
            // lets the test go on.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            PwTypeInCell(form.rqgAuto, pacPercent, PwRowOfKey(form.rqgAuto, "norShop"), QStringLiteral("500"));
            const QList<MessageBoxHook::TShownBox> shown = MessageBoxHook::Shown();
            // The limit is reported when the entry is committed. 500 is above the 100 allowed for
            // a percentage, and one box is shown for it, not a second one while the editor closes.
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown[0].Text, QStringLiteral("Integer is too large: it can be no larger than 100."));
            QCOMPARE(shown[0].Icon, QMessageBox::Warning);
            QCOMPARE(shown[0].Buttons, QMessageBox::Ok | QMessageBox::Cancel);
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            form.btnCancel->click();
        }));
    }

    void qualificationTypesOfOneNameStayApart()
    {
        // Both twins carry the text of the seeded pageViews type. aDirectTwin uses neither pages
        // nor time and sorts with 0, so a search by text or a plain first entry would be likely to
        // hit it. pagesTwin uses time alone and sorts behind.
        Host().Exec("INSERT INTO proactive_qualification_type (qualification_type, gui_description, info_text, "
                    "uses_page_views, uses_time, sort) VALUES ('aDirectTwin', 'Pages visited', '', 0, 0, 0), "
                    "('pagesTwin', 'Pages visited', '', 0, 1, 6)");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TProactiveForm &form) {
            form.show();
            ChooseArea(form.affArea, QStringLiteral("North"));
            TRQGridFrame *grid = form.rqgAuto;
            const int shop = PwRowOfKey(grid, "norShop");
            // The drop-down opens on the rule's own type, then the second of the two is chosen.
            grid->GoToCell(pacType, shop);
            grid->Edit(pacType, shop);
            QCOMPARE(grid->CurrentEditor(), static_cast<QWidget *>(form.cbQType));
            // The key is stored as the entry's data. The text could not tell which of the entries
            // of one name is current.
            QCOMPARE(form.cbQType->currentData().toString(), QStringLiteral("pageViews"));
            // Searched by key, because a search by text would stop at the first "Pages visited".
            const int twin = form.cbQType->findData(QStringLiteral("pagesTwin"));
            // Above 0 means that it is in the list and is not the first entry, so choosing it is a
            // real change.
            QVERIFY(twin > 0);
            QCOMPARE(form.cbQType->itemText(twin), QStringLiteral("Pages visited"));
            form.cbQType->setCurrentIndex(twin);
            grid->CommitEditor();
            QCOMPARE(form.Rules()->ByName(QStringLiteral("norShop"))->QualificationType()->DBName(),
                     QStringLiteral("pagesTwin"));
            // The grid shows the time column of the type chosen.
            QVERIFY(grid->IsCellEditable(pacY, shop));
            // A new rule takes the first behavioural type, not a direct one of its name.
            TypeRule(form, grid, QStringLiteral("Twin"), QStringLiteral("Twin rule"));
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(Stored(QStringLiteral("norShop"), QStringLiteral("qualification_type")), QStringLiteral("pagesTwin"));
        // The new rule is found by its display name. Its type must be pageViews, neither the
        // direct twin that sorts first nor the type just chosen for norShop.
        QCOMPARE(FBed.Value("SELECT qualification_type FROM proactive_rule WHERE rule_gui_description = 'Twin rule'"),
                 QStringLiteral("pageViews"));
    }

    // Sends drag and drop events by hand to the rows' area of the URL grid. Text dropped on a URL
    // replaces it, text dropped below the rows adds a URL, and the header and points above the
    // rows refuse it.
    void textDroppedOnTheUrls()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TProactiveForm &form) {
            // The size leaves free space below the two URLs, which the drops meant to add a URL
            // aim at.
            form.resize(900, 500);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.affArea, QStringLiteral("North"));
            TProactiveRule *rule = form.CurrentRule();
            QCOMPARE(rule->Urls().Count(), 2);
            QWidget *viewport = form.rqgURLs->Grid()->viewport();
            QVERIFY(viewport->acceptDrops());
            QVERIFY(viewport->isEnabled());
            // Sends the enter event first, as a real drag would, and then either a move or a drop.
            // Returns the action the grid answered with, or IgnoreAction when the event was not
            // accepted, so one comparison covers both.
            auto drop = [&](const QPoint &Pos, const QString &Text, QEvent::Type Type) {
                QMimeData data;
                data.setText(Text);
                QDragEnterEvent enter(Pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(viewport, &enter);
                if (Type == QEvent::DragMove) {
                    QDragMoveEvent event(Pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
                    QApplication::sendEvent(viewport, &event);
                    return event.isAccepted() ? event.dropAction() : Qt::IgnoreAction;
                }
                QDropEvent event(QPointF(Pos), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(viewport, &event);
                return event.isAccepted() ? event.dropAction() : Qt::IgnoreAction;
            };
            // The empty part below the rows, taken again at each drop: a URL widened to its text may bring
            // a horizontal scroll bar that shortens the rows' area.
            const auto empty = [viewport] { return QPoint(viewport->width() / 2, viewport->height() - 5); };
            // Model row 0 is the first URL, since the table keeps its captions in a header and not
            // in the model. The rectangle is in the coordinates of the rows' area, as the events
            // need it.
            const QRect first = form.rqgURLs->Grid()->visualRect(form.rqgURLs->Grid()->model()->index(0, pucOrder));
            // The answer tells the two meanings apart while dragging: copy where a URL would be
            // added, move where the text under the pointer would be replaced. A move event by
            // itself changes nothing.
            QCOMPARE(drop(empty(), QStringLiteral("https://north.example/new"), QEvent::DragMove), Qt::CopyAction);
            QCOMPARE(drop(first.center(), QStringLiteral("x"), QEvent::DragMove), Qt::MoveAction);
            // On the empty part: the last URL of the rule.
            QCOMPARE(drop(empty(), QStringLiteral("https://north.example/new"), QEvent::Drop), Qt::CopyAction);
            QCOMPARE(rule->Urls().Count(), 3);
            // The added URL comes behind the two seeded ones, at index and position 2.
            QCOMPARE(rule->Urls().Item(2)->Value(), QStringLiteral("https://north.example/new"));
            QCOMPARE(static_cast<TWebID *>(rule->Urls().Item(2))->Position(), 2);
            QVERIFY(form.rqgURLs->RowOf(rule->Urls().Item(2)) > 0);
            // On a URL row: its text replaced.
            drop(first.center(), QStringLiteral("*.north.example/faq*"), QEvent::Drop);
            QCOMPARE(rule->Urls().Item(0)->Value(), QStringLiteral("*.north.example/faq*"));
            // Whether a URL is a pattern follows from its text: the first URL was a plain address
            // and became a pattern through the replacement.
            QVERIFY(static_cast<TWebID *>(rule->Urls().Item(0))->IsPattern());
            // A line break fails the URL rule: refused with its message, nothing changes.
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            drop(empty(), QStringLiteral("https://a.example/\nb"), QEvent::Drop);
            QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
            // The count stays at 3, with the one added above still the last.
            QCOMPARE(rule->Urls().Count(), 3);
            // The header takes no drop.
            QWidget *header = form.rqgURLs->Grid()->horizontalHeader();
            QMimeData data;
            data.setText(QStringLiteral("https://b.example/"));
            QDragMoveEvent move(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            // Set to ignored before sending, so that an accepted event afterwards could only come
            // from a handler that took it.
            move.ignore();
            QApplication::sendEvent(header, &move);
            QVERIFY(!move.isAccepted());
            // A drag coming from the rows onto the header, as the window hands it on: to the widget under
            // the point that takes drops, else to none; the move starts accepted as the last one was.
            const QPoint overHeader = header->mapTo(&form, QPoint(header->width() / 2, header->height() / 2));
            // The search begins at the innermost widget under the point and climbs to the first
            // one that takes drops, stopping at the window.
            QWidget *target = form.childAt(overHeader);
            while (target && !target->isWindow() && !target->acceptDrops())
                target = target->parentWidget();
            if (target && target->acceptDrops()) {
                const QPoint at = target->mapFrom(&form, overHeader);
                QDragMoveEvent routed(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
                // The event is sent in the accepted state on purpose. A handler that simply left
                // it alone would let the drop through, so the header must refuse it actively.
                routed.setDropAction(Qt::CopyAction);
                routed.accept();
                QApplication::sendEvent(target, &routed);
                QVERIFY2(!routed.isAccepted(), target->metaObject()->className());
            }
            // The rows' area handed a point of the header (above its top): refused, and a drop there adds
            // nothing.
            const QPoint aboveRows = viewport->mapFrom(&form, overHeader);
            QVERIFY(aboveRows.y() < 0);
            QCOMPARE(drop(aboveRows, QStringLiteral("https://b.example/"), QEvent::DragMove), Qt::IgnoreAction);
            QCOMPARE(drop(aboveRows, QStringLiteral("https://b.example/"), QEvent::Drop), Qt::IgnoreAction);
            QCOMPARE(rule->Urls().Count(), 3);
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // The three texts in order: the replaced first URL, the untouched second and the one added
        // below. Nothing of the refused drops is among them.
        QCOMPARE(FBed.Column("SELECT url_pattern FROM proactive_rule_url WHERE rule_name = 'norTime' ORDER BY position"),
                 QStringList({"*.north.example/faq*", "*.north.example/help*", "https://north.example/new"}));
    }

    // Moves rules inside the behavioural grid, over to the direct grid and back. A rule changes
    // its type only when it changes the grid, and positions are renumbered in both groups when OK
    // is pressed.
    void rulesReorderedByDragging()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TProactiveForm &form) {
            form.resize(900, 500);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.affArea, QStringLiteral("North"));
            // Drag events with a rule's data on a grid's viewport.
            auto dragTo = [&](TRQGridFrame *Grid, const QPoint &Pos, bool Drop) {
                QWidget *viewport = Grid->Grid()->viewport();
                QMimeData data;
                data.setData(TProactiveForm::RuleMimeType(), form.DraggedRule()->DBName().toUtf8());
                QDragEnterEvent enter(Pos, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(viewport, &enter);
                QDragMoveEvent move(Pos, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(viewport, &move);
                const bool accepted = move.isAccepted() && move.dropAction() == Qt::MoveAction;
                if (Drop && accepted) {
                    QDropEvent drop(QPointF(Pos), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
                    QApplication::sendEvent(viewport, &drop);
                }
                return accepted;
            };
            // Takes a grid row, counted with the caption row, and subtracts 1 to get the row of
            // the model.
            auto rowCentre = [](TRQGridFrame *Grid, int Row) {
                return Grid->Grid()->visualRect(Grid->Grid()->model()->index(Row - 1, pacGuiName)).center();
            };
            // Three pixels above the lower edge of the rows' area, a point under the last row as
            // long as the rows do not fill the grid.
            auto below = [](TRQGridFrame *Grid) { return QPoint(20, Grid->Grid()->viewport()->height() - 3); };
            // A press that moves less than the drag distance only selects.
            QWidget *autoView = form.rqgAuto->Grid()->viewport();
            const QPoint cart = rowCentre(form.rqgAuto, PwRowOfKey(form.rqgAuto, "norCart"));
            // One pixel is below the distance at which Qt regards a press as a drag, so the
            // release must leave no dragged rule and just make norCart current.
            QTest::mousePress(autoView, Qt::LeftButton, Qt::NoModifier, cart);
            QTest::mouseMove(autoView, cart + QPoint(1, 0));
            QTest::mouseRelease(autoView, Qt::LeftButton, Qt::NoModifier, cart + QPoint(1, 0));
            QCOMPARE(form.DraggedRule(), nullptr);
            QCOMPARE(form.CurrentRule()->DBName(), QStringLiteral("norCart"));

            TProactiveRule *cartRule = form.Rules()->ByName(QStringLiteral("norCart"));
            // Starts the drag without the mouse. What follows are the events a grid would receive
            // while the rule is being dragged.
            form.BeginRuleDrag(cartRule);
            // On itself: refused; below the last row of its own grid: refused.
            QVERIFY(!dragTo(form.rqgAuto, rowCentre(form.rqgAuto, PwRowOfKey(form.rqgAuto, "norCart")), false));
            // Below the last row means the last place, and norCart already has it, so there is
            // nothing to move.
            QVERIFY(!dragTo(form.rqgAuto, below(form.rqgAuto), false));
            // Onto the first row: moved there.
            QVERIFY(dragTo(form.rqgAuto, rowCentre(form.rqgAuto, PwRowOfKey(form.rqgAuto, "norTime")), true));
            // norCart takes the place of the row it was dropped on, and the others go one down.
            QCOMPARE(PwKeys(form.rqgAuto), QStringList({"norCart", "norTime", "norShop"}));
            // To the direct grid (below its last row: last), the first direct type of the catalogue.
            form.BeginRuleDrag(form.Rules()->ByName(QStringLiteral("norShop")));
            // Each grid is on a page of its own, so the page has to be shown before the grid under
            // it can take the drop.
            form.pcRules->setCurrentIndex(1);
            QVERIFY(dragTo(form.rqgDirect, below(form.rqgDirect), true));
            QCOMPARE(PwKeys(form.rqgDirect), QStringList({"norLand", "norShop"}));
            TProactiveRule *shop = form.Rules()->ByName(QStringLiteral("norShop"));
            // norShop was of type pageViews, which cannot stand in the direct grid, so the type
            // changes with the move.
            QCOMPARE(TRQObject::SafeDBName(shop->QualificationType()), QStringLiteral("directVisit"));
            // And back onto the first behavioural row: the first behavioural type, not its former one.
            form.BeginRuleDrag(form.Rules()->ByName(QStringLiteral("norLand")));
            form.pcRules->setCurrentIndex(0);
            QVERIFY(dragTo(form.rqgAuto, rowCentre(form.rqgAuto, 1), true));
            // norShop has left for the other grid, and norLand took row 1 in front of norCart and
            // norTime.
            QCOMPARE(PwKeys(form.rqgAuto), QStringList({"norLand", "norCart", "norTime"}));
            QCOMPARE(TRQObject::SafeDBName(form.Rules()->ByName(QStringLiteral("norLand"))->QualificationType()),
                     QStringLiteral("pageViews"));
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // The renumbered positions of both grids.
        QCOMPARE(FBed.Column("SELECT rule_name || ' ' || position_within_group || ' ' || qualification_type FROM "
                             "proactive_rule WHERE orgarea_name = 'nor' ORDER BY rule_name"),
                 QStringList({"norCart 1 pagesAndTime", "norLand 0 pageViews", "norShop 0 directVisit", "norTime 2 timeOnPage"}));
    }

    // Checks the line drawn on the splitter between an offer and its destinations by looking at
    // pixels, then the widths, selection and height of the two grids that have to fit around it.
    void connectorPainted()
    {
        SeedRouting();
        // Four of the five kinds get an id. The custom offer with entrance stays without one, to
        // serve as the case where an otherwise drawable row has nothing to connect.
        Host().Exec("INSERT INTO proactive_rule_offer_form (rule_name, offer_combination_name, offer_id, offer_lifetime) "
                    "VALUES ('norTime', 'chatAndCb', 'both', 30), ('norTime', 'cb', 'cbForm', 30), "
                    "('norTime', 'chat', 'chatForm', 30), ('norTime', 'customNoEntrance', 'info', 30)");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TProactiveForm &form) {
            form.resize(980, 600);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.affArea, QStringLiteral("North"));
            TProactiveRule *rule = form.CurrentRule();
            QCOMPARE(rule->DBName(), QStringLiteral("norTime"));
            // All five forms rows without a scroll bar.
            QVERIFY(!form.rqgForms->Grid()->verticalScrollBar()->isVisible());
            // QSplitter counts a hidden handle 0 at its left edge, so handle 1 is the one between
            // the two grids.
            QWidget *handle = form.sptOffer->handle(1);
            // Selects the offer and paints its connector into a transparent image of the handle's
            // size. The result tells whether there was anything to paint, and the image's alpha
            // shows where.
            auto paint = [&](TOfferComboType Combo, QImage &Image) {
                form.rqgForms->GoToCell(1, form.rqgForms->RowOf(rule->Form(Combo)));
                Image = QImage(handle->size(), QImage::Format_ARGB32);
                Image.fill(Qt::transparent);
                QPainter painter(&Image);
                return form.PaintConnector(painter, QRect(QPoint(0, 0), handle->size()));
            };
            const struct
            {
                TOfferComboType Combo;
                QList<TDestinationType> Targets;
            } cases[] = {{ocCb, {otCallback}}, {ocChat, {otChat}}, {ocChatCb, {otCallback, otChat}}};
            for (const auto &c : cases) {
                QImage image;
                QVERIFY(paint(c.Combo, image));
                for (TDestinationType type : {otCallback, otChat}) {
                    // RowOf() counts the caption row and the model does not, hence the 1
                    // subtracted.
                    const int row = form.rqgDestination->RowOf(rule->Destination(type)) - 1;
                    const QRect cell = form.rqgDestination->Grid()->visualRect(form.rqgDestination->Grid()->model()->index(row, 0));
                    // The cell and the handle lie in different widgets. Both are mapped to the
                    // splitter, and the difference gives the height of the row's centre within the
                    // handle's image.
                    const int y = form.rqgDestination->Grid()->viewport()->mapTo(handle->parentWidget(), cell.center()).y() -
                                  handle->mapTo(handle->parentWidget(), QPoint(0, 0)).y();
                    // Four pixels from the right edge, on the side of the destinations, the line
                    // is present at the height of a row only if it leads to that row.
                    const bool drawn = qAlpha(image.pixel(image.width() - 4, y)) > 0;
                    QCOMPARE(drawn, c.Targets.contains(type));
                }
            }
            QImage image;
            QVERIFY(!paint(ocNoEntr, image)); // nothing for the custom offer without entrance
            QVERIFY(!paint(ocEntr, image));   // nor for a row without id
            // Every constraint's name shows whole in its column, the window grown for it.
            const int chatRow = form.rqgDestination->RowOf(rule->Destination(otChat));
            // Each constraint is chosen in turn, because the column has to make room whenever a
            // longer name comes up and not just for the first one.
            for (int i = 0; i < form.cbEvalConstr->count(); ++i) {
                form.rqgDestination->GoToCell(4, chatRow);
                form.rqgDestination->Edit(4, chatRow);
                form.cbEvalConstr->setCurrentIndex(i);
                form.rqgDestination->CommitEditor();
                QCOMPARE(form.rqgDestination->Cells(4, chatRow), form.cbEvalConstr->itemText(i));
                QVERIFY2(form.rqgDestination->NeededColWidth(4, chatRow, chatRow) <= form.rqgDestination->ColWidth(4),
                         qPrintable(form.cbEvalConstr->itemText(i)));
            }
            // The destination selection shows at full strength only for a routed offer with an id.
            const struct
            {
                TOfferComboType Combo;
                int Level;
            } levels[] = {{ocCb, 255}, {ocNoEntr, 0}, {ocChatCb, 255}, {ocEntr, 0}, {ocChat, 255}};
            // The focus must be on the forms. With the destination grid focused its selection
            // would be at 255 for any offer, as the check after the loop shows.
            form.rqgForms->Grid()->setFocus();
            for (const auto &l : levels) {
                form.rqgForms->GoToCell(1, form.rqgForms->RowOf(rule->Form(l.Combo)));
                const int level = form.rqgDestination->GetCellHighlightLevel(form.rqgDestination->Col(),
                                                                             form.rqgDestination->Row());
                QVERIFY2(level == l.Level, qPrintable(QString::number(l.Combo)));
            }
            // The destination grid focused shows its own selection.
            form.rqgForms->GoToCell(1, form.rqgForms->RowOf(rule->Form(ocNoEntr)));
            form.rqgDestination->Grid()->setFocus();
            QTRY_VERIFY(form.rqgDestination->Grid()->hasFocus());
            QCOMPARE(form.rqgDestination->GetCellHighlightLevel(form.rqgDestination->Col(), form.rqgDestination->Row()),
                     255);
            // Lines switched on in both grids: the panel grows by them, the five rows still shown whole.
            const int before = form.pnlOffers->minimumHeight();
            form.rqgForms->SetGridlines(true);
            form.rqgDestination->SetGridlines(true);
            QVERIFY(form.pnlOffers->minimumHeight() > before);
            // The layout may apply the new minimum only after pending events, hence the waiting
            // form.
            QTRY_VERIFY(form.pnlOffers->height() >= form.pnlOffers->minimumHeight());
            QVERIFY(!form.rqgForms->Grid()->verticalScrollBar()->isVisible());
            // Model row 4 is the fifth and last kind of offer. Its lower edge must lie inside the
            // visible area, as a missing scroll bar alone would not prove that the row is whole.
            const QRect last = form.rqgForms->Grid()->visualRect(form.rqgForms->Grid()->model()->index(4, 0));
            QVERIFY(last.bottom() < form.rqgForms->Grid()->viewport()->height());
            // A highlight like the splitter's colour: the outline is the blend with the button text.
            QPalette pal = form.palette();
            // Makes the highlight equal to the window's colour, so that a line in the plain
            // highlight could not be seen. The palette is a copy, and the window itself keeps its
            // colours.
            pal.setColor(QPalette::Highlight, pal.color(QPalette::Window));
            QCOMPARE(TProactiveForm::ConnectorOutline(pal),
                     ColorToQColor(BlendColors(QColorToColor(pal.color(QPalette::Highlight)),
                                               QColorToColor(pal.color(QPalette::ButtonText)), 200)));
            pal.setColor(QPalette::Highlight, QColor(0, 0, 255));
            pal.setColor(QPalette::Window, QColor(240, 240, 240));
            // Blue on light grey differs enough, so the highlight is used unchanged.
            QCOMPARE(TProactiveForm::ConnectorOutline(pal), QColor(0, 0, 255));
        }));
    }

    // The widened column must come back at the next opening even though the window was left with
    // Cancel, which drops changes to rules but not to the layout.
    void columnWidthsKept()
    {
        QVERIFY(FBed.Start());
        int width = 0;
        QVERIFY(InWindow([&](TProactiveForm &form) {
            form.show();
            // The added 37 pixels make the width differ from what the window would work out by
            // itself, so an equal value later can only have been kept.
            width = form.rqgAuto->ColWidth(pacName) + 37;
            form.rqgAuto->SetColWidth(pacName, width);
            form.btnCancel->click();
        }));
        QVERIFY(InWindow([&](TProactiveForm &form) {
            form.show();
            QCOMPARE(form.rqgAuto->ColWidth(pacName), width);
        }));
    }

    // The offers' layout is kept too: the offer-forms grid's width and the forms' and destinations' columns.
    void offerLayoutKept()
    {
        QVERIFY(FBed.Start());
        // The values outlive the first window, because the second one is compared with them.
        int formsCol = 0, destCol = 0, formsWidth = 0;
        QVERIFY(InWindow([&](TProactiveForm &form) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.affArea, QStringLiteral("North"));
            SettleEvents();
            formsCol = form.rqgForms->ColWidth(0) + 23;
            destCol = form.rqgDestination->ColWidth(1) + 19;
            form.rqgForms->SetColWidth(0, formsCol);
            form.rqgDestination->SetColWidth(1, destCol);
            const QList<int> sizes = form.sptOffer->sizes();
            formsWidth = sizes.value(0) + 31;
            // The second pane gives up what the first one gains, so the sum stays the same and the
            // splitter has no need to scale the two.
            form.sptOffer->setSizes({formsWidth, sizes.value(0) + sizes.value(1) - formsWidth});
            // Read back, because the splitter may adjust the wish to the panes' minimum sizes. The
            // width really set is the one to expect later.
            formsWidth = form.sptOffer->sizes().value(0);
            form.btnCancel->click();
        }));
        QVERIFY(InWindow([&](TProactiveForm &form) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.affArea, QStringLiteral("North"));
            SettleEvents();
            QCOMPARE(form.rqgForms->ColWidth(0), formsCol);
            QCOMPARE(form.rqgDestination->ColWidth(1), destCol);
            QCOMPARE(form.sptOffer->sizes().value(0), formsWidth);
            // Another rule's offers shown: the kept widths stay (they only widen for a longer text).
            form.rqgAuto->GoToCell(pacName, PwRowOfKey(form.rqgAuto, "norShop"));
            SettleEvents();
            QCOMPARE(form.CurrentRule()->DBName(), QStringLiteral("norShop"));
            QCOMPARE(form.rqgForms->ColWidth(0), formsCol);
            QCOMPARE(form.rqgDestination->ColWidth(1), destCol);
        }));
    }

    // Every part of the layout the window keeps for the session comes back at a reopening: the page
    // control's width, the top panel's height, the offer forms' width and the columns of the five grids.
    // After a restart the window is laid out as at its first opening.
    void sessionLayoutKeptAtReopeningNotAfterRestart()
    {
        // A snapshot of the sizes as plain numbers, so it can be compared after the window it was
        // read from is gone.
        struct TLayout
        {
            int PageWidth = 0, TopHeight = 0, FormsWidth = 0;
            QList<QList<int>> Columns;
        };
        // The order of the grids is the order of the column lists in a snapshot, so it must be the
        // same for reading and for comparing.
        const auto grids = [](TProactiveForm &Form) {
            return QList<TRQGridFrame *>{Form.rqgAuto, Form.rqgDirect, Form.rqgURLs, Form.rqgForms, Form.rqgDestination};
        };
        const auto read = [&](TProactiveForm &Form) {
            TLayout l{Form.pcRules->width(), Form.sptURL->height(), Form.sptOffer->sizes().value(0), {}};
            for (TRQGridFrame *grid : grids(Form)) {
                QList<int> widths;
                for (int c = 0; c < grid->ColCount(); ++c)
                    widths << grid->ColWidth(c);
                l.Columns << widths;
            }
            return l;
        };
        // Snapshots are compared as texts: when they differ, the report shows all sizes of both
        // sides in one line, with the columns of the grids separated by bars.
        const auto text = [](const TLayout &L) {
            QStringList columns;
            for (const QList<int> &widths : L.Columns) {
                QStringList grid;
                for (int w : widths)
                    grid << QString::number(w);
                columns << grid.join(QLatin1Char(' '));
            }
            return QStringLiteral("page %1, top %2, forms %3, columns %4")
                .arg(L.PageWidth)
                .arg(L.TopHeight)
                .arg(L.FormsWidth)
                .arg(columns.join(QStringLiteral(" | ")));
        };
        // Brings a window to the state in which it can be measured. Exposure and settled events
        // matter, since splitters and columns get their final sizes only then.
        const auto open = [](TProactiveForm &Form) {
            Form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&Form));
            ChooseArea(Form.affArea, QStringLiteral("North"));
            SettleEvents();
        };
        QVERIFY(FBed.Start());
        TLayout first, kept;
        QVERIFY(InWindow([&](TProactiveForm &form) {
            open(form);
            // Must be read before the first change, as it is also the expected layout after the
            // restart.
            first = read(form);
            const QList<int> split = form.sptURL->sizes();
            // 40 pixels go from one pane to the other with the sum unchanged. The offers below are
            // treated alike with 25.
            form.sptURL->setSizes({split.value(0) + 40, split.value(1) - 40});
            const QList<int> offers = form.sptOffer->sizes();
            form.sptOffer->setSizes({offers.value(0) + 25, offers.value(1) - 25});
            // Grid lines make the offers panel higher, the top panel lower.
            form.rqgForms->SetGridlines(true);
            form.rqgDestination->SetGridlines(true);
            // One fixed-width column of each grid a little wider.
            form.rqgAuto->SetColWidth(pacName, form.rqgAuto->ColWidth(pacName) + 11);
            form.rqgDirect->SetColWidth(pacName, form.rqgDirect->ColWidth(pacName) + 13);
            form.rqgURLs->SetColWidth(pucOrder, form.rqgURLs->ColWidth(pucOrder) + 7);
            form.rqgForms->SetColWidth(0, form.rqgForms->ColWidth(0) + 9);
            form.rqgDestination->SetColWidth(2, form.rqgDestination->ColWidth(2) + 5);
            // The widened columns changed the room left in each grid, so the elastic columns are
            // fitted again before the layout is read. Otherwise the reopened window, which fits
            // them too, could differ from the snapshot.
            for (TRQGridFrame *grid : grids(form))
                grid->ResizeElasticColumns(-1);
            SettleEvents();
            kept = read(form);
            // Makes sure the change had an effect. If the top panel had kept its height, the
            // comparison after reopening would prove nothing about it.
            QVERIFY2(kept.TopHeight < first.TopHeight, qPrintable(text(kept)));
            form.btnCancel->click();
        }));
        QVERIFY(InWindow([&](TProactiveForm &form) {
            open(form);
            QCOMPARE(text(read(form)), text(kept));
            form.btnCancel->click();
        }));
        // A failure inside the lambdas left just those lambdas. Stopping here keeps a failed
        // reopening from being followed by a second failure after the restart.
        if (QTest::currentTestFailed())
            return;
        // Plays a restart within one process: the main window is closed and destroyed, and the
        // list in which the windows keep their layout is emptied. Without the last step the new
        // Admin would still find the sizes of the old one.
        FBed.Main->close();
        FBed.Main.reset();
        ClearFormDataList();
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TProactiveForm &form) {
            open(form);
            QCOMPARE(text(read(form)), text(first));
        }));
    }

    // Kept widths: after an area change a column still shows the longest text of the area now shown.
    void keptWidthsGrowForTheAreaShown()
    {
        // South gets a name much longer than those of North, in an area that is not shown while
        // the width is being set.
        Host().Exec("INSERT INTO proactive_rule (orgarea_name, rule_name, rule_gui_description, position_within_group, "
                    "qualification_type, qualification_time) VALUES ('sou', 'souLong', 'A rather long rule name', 0, "
                    "'timeOnPage', 30)");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TProactiveForm &form) {
            form.show();
            ChooseArea(form.affArea, QStringLiteral("North"));
            // 30 pixels is narrower than the names need, so the width kept for the next opening is
            // too small on purpose.
            form.rqgAuto->SetColWidth(pacName, 30);
            form.btnCancel->click();
        }));
        QVERIFY(InWindow([&](TProactiveForm &form) {
            form.show();
            ChooseArea(form.affArea, QStringLiteral("North"));
            // The change of area happens in the window that has taken over the kept width, which
            // is the moment the column has to grow.
            ChooseArea(form.affArea, QStringLiteral("South"));
            TRQGridFrame *grid = form.rqgAuto;
            // The needed width is taken over the rows from 0 to the last, so the caption counts as
            // well as the names.
            QVERIFY2(grid->ColWidth(pacName) >= grid->NeededColWidth(pacName, 0, grid->RowCount() - 1),
                     qPrintable(QString::number(grid->ColWidth(pacName))));
        }));
    }

    // The panes keep their widths from one opening to the next.
    void paneWidthsKeptOnReopening()
    {
        QVERIFY(FBed.Start());
        QList<int> widths;
        // Three openings, because a width that creeps by some pixels at each saving and restoring
        // needs more than one comparison to be told from a single first adjustment.
        for (int i = 0; i < 3; ++i)
            QVERIFY(InWindow([&](TProactiveForm &form) {
                form.show();
                QVERIFY(QTest::qWaitForWindowExposed(&form));
                ChooseArea(form.affArea, QStringLiteral("North"));
                SettleEvents();
                widths << form.pnlURL->width();
                form.btnCancel->click();
            }));
        QVERIFY2(widths.at(0) == widths.at(1) && widths.at(1) == widths.at(2),
                 qPrintable(QStringLiteral("%1 %2 %3").arg(widths.at(0)).arg(widths.at(1)).arg(widths.at(2))));
    }

    // The demo's rules read by the program and passing its own checks.
    void demoRowsPassTheChecks()
    {
        QVERIFY(StartWithTheDemo());
        QVERIFY(InWindow([&](TProactiveForm &form) {
            form.show();
            for (const char *area : {"North", "East"}) {
                ChooseArea(form.affArea, QString::fromLatin1(area));
                // Without this an area with no rules would pass, as the loop below would have
                // nothing to check.
                QVERIFY(form.Rules()->Count() > 0);
                for (int i = 0; i < form.Rules()->Count(); ++i) {
                    const TProactiveRule *rule = form.Rules()->GetItem(i);
                    QString err;
                    QVERIFY2(TRQObject::ValidDBName(rule->DBName(), err), qPrintable(rule->DBName()));
                    QVERIFY2(form.CheckRule(*rule).isEmpty(), qPrintable(form.CheckRule(*rule)));
                    QVERIFY(rule->QualificationType());
                    QVERIFY(rule->Urls().Count() > 0);
                    for (int u = 0; u < rule->Urls().Count(); ++u)
                        QVERIFY(TWebID::ValidValue(rule->Urls().Item(u)->Value(), err));
                    // All kinds of offer are asked, including those the rule does not use, so an
                    // empty id has to be valid too.
                    for (int c = 0; c < OfferComboCount; ++c)
                        QVERIFY(TOfferForm::ValidValue(rule->Form(TOfferComboType(c))->OfferId(), err));
                }
            }
            ChooseArea(form.affArea, QStringLiteral("North"));
            QCOMPARE(PwKeys(form.rqgAuto), QStringList({"norCart", "norHelp"}));
            QCOMPARE(PwKeys(form.rqgDirect), QStringList({"norLand"}));
            const TProactiveRule *land = form.Rules()->ByName(QStringLiteral("norLand"));
            // The entrance is compared by its key, which for entrances is the description.
            QCOMPARE(TRQObject::SafeDBName(land->CustomEntrance()), QStringLiteral("Web shop"));
            QVERIFY(land->HasOffer(otCallback) && !land->HasOffer(otChat));
        }));
    }

    // With the demo's rules at the starting size, on either tab and for every rule: no caption or cell
    // of the rules, the URLs, the offer forms or their routing is cut; a window the screen limits gives
    // the rules their room and still shows the URLs' captions.
    void nothingCutOnEitherTab()
    {
        QVERIFY(StartWithTheDemo());
        QVERIFY(InWindow([&](TProactiveForm &form) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.affArea, QStringLiteral("North"));
            SettleEvents();
            QStringList cut;
            for (QWidget *tab : {form.tsAuto, form.tsDirect}) {
                // The page is shown before its grid is measured, since the grid on the hidden page
                // has not been laid out for the space it gets.
                form.pcRules->setCurrentWidget(tab);
                TRQGridFrame *rules = tab == form.tsAuto ? form.rqgAuto : form.rqgDirect;
                for (int r = TRQGridFrame::FixedRows(); r < rules->RowCount(); ++r) {
                    if (!rules->RQObjects(r))
                        continue;
                    // Making the rule current fills the URL and offer grids with its texts, so
                    // their columns can need a different width for each rule.
                    rules->GoToCell(pacName, r);
                    SettleEvents();
                    // A window as wide as the screen gives the rules their room; the URLs keep their
                    // captions.
                    const bool screenWide =
                        form.frameGeometry().width() >= form.screen()->availableGeometry().width();
                    for (TRQGridFrame *grid : {rules, form.rqgURLs, form.rqgForms, form.rqgDestination}) {
                        int col = -1, row = -1;
                        // A window already as wide as the screen cannot grow any further, so
                        // missing width is accepted there and is a finding otherwise.
                        if (grid->MissingWidth() > 0 && !screenWide)
                            cut << QStringLiteral("%1 rule %2: %3 lacks %4")
                                       .arg(tab->objectName())
                                       .arg(r)
                                       .arg(grid->objectName())
                                       .arg(grid->MissingWidth());
                        // One exception is made, for URL texts in a window as wide as the screen.
                        // With row > 0 it leaves out row 0, so a cut caption of the URLs is still
                        // reported.
                        if (grid->FindCutCell(col, row) && !(screenWide && grid == form.rqgURLs && row > 0))
                            cut << QStringLiteral("%1 rule %2: %3 column %4 row %5 \"%6\" needs %7, has %8")
                                       .arg(tab->objectName())
                                       .arg(r)
                                       .arg(grid->objectName())
                                       .arg(col)
                                       .arg(row)
                                       .arg(grid->Cells(col, row))
                                       .arg(grid->NeededColWidth(col, row, row))
                                       .arg(grid->ColWidth(col));
                    }
                }
            }
            QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
        }));
    }

    // Writes two pictures of the window with the demo's rules, and runs only when a target folder
    // is named in the environment. It checks that the files could be saved, not how they look.
    void screenshot()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        // The colours are prepared before Admin starts, so that the grids are painted with them
        // from the first time on.
        InstallPaletteColorResolver();
        BuildGridColourTables();
        QVERIFY(StartWithTheDemo());
        QVERIFY(InWindow([&](TProactiveForm &form) {
            form.resize(form.width(), 600);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.affArea, QStringLiteral("North"));
            SettleEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("proactive-rules.png"), "PNG"));
            // The rule with chat and callback offers, its "Callback and chat" row and the connector.
            TProactiveRule *cart = form.Rules()->ByName(QStringLiteral("norCart"));
            // Rule first, offer second: choosing the rule fills the grid of offers in which the
            // next line looks for the row.
            form.rqgAuto->GoToCell(pacName, form.rqgAuto->RowOf(cart));
            form.rqgForms->GoToCell(1, form.rqgForms->RowOf(cart->Form(ocChatCb)));
            SettleEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("proactive-offers.png"), "PNG"));
        }));
    }
};

// A desktop's screen, so the window may grow to what its columns need.
QTEST_MAIN_WRAPPER(TProactiveFormTest, QTemporaryDir screenDir;
                   qputenv("QT_QPA_PLATFORM", OffscreenDesktopPlatform(screenDir)); QApplication app(argc, argv);)
#include "proactivefrm_admin_qtest.moc"
