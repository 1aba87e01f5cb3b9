// The window "Email pattern matching" inside Admin against the three test servers: the patterns page
// (a key outside the e-mail subset, the specifications offered, duplicates, OK with a missing value), the
// specifications page (part values, the sub-specifications offered, deletions, the operator, moves) and the
// tab signal of a hidden page with unsaved changes.
#include "channels/gui/emailpatternfrm.h"

#include "base/gui/messagedialogs.h"
#include "channels/emailpattern.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/spinedit.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

namespace {

// Turns an object's shown name into a grid row, header rows counted, so that the other tests need
// no fixed row numbers. The match is exact and case-sensitive: "order:" does not find "Order:". A
// name that is not there gives -1, and most callers pass the result straight on to GoToCell,
// EpType or Edit, so the name must exist by then.
int EpRowOf(TRQGridFrame *Grid, const QString &Name)
{
    // The count starts after the header rows. A row may have no object behind it, and such a row
    // is passed over instead of being dereferenced.
    for (int r = TRQGridFrame::FixedRows(); r < Grid->RowCount(); ++r)
        if (TRQObject *o = Grid->RQObjects(r); o && o->GuiName() == Name)
            return r;
    return -1;
}

// Opens the cell's editor, puts the text in and leaves it.
void EpType(TRQGridFrame *Grid, int Col, int Row, const QString &Text)
{
    Grid->GoToCell(Col, Row);
    Grid->Edit(Col, Row);
    // The editor can be asked for only after Edit, and its class depends on the cell: a line edit
    // takes the text directly, a combo box in one of two ways. With any other editor nothing is
    // typed and only the commit below takes place.
    QWidget *ed = Grid->CurrentEditor();
    if (auto *le = qobject_cast<QLineEdit *>(ed))
        le->setText(Text);
    else if (auto *cb = qobject_cast<QComboBox *>(ed)) {
        // An editable box accepts text that is not in its list, which the tests with refused
        // values need. A fixed list can only select: findText gives -1 for an unknown text, and
        // index -1 leaves the box with no selection.
        if (cb->isEditable())
            cb->setEditText(Text);
        else
            cb->setCurrentIndex(cb->findText(Text));
    }
    // A value the grid refuses brings up its message box during this call at the latest, so
    // callers queue the answer before they call EpType. Callers that need the editor closed call
    // HideEditor themselves afterwards.
    Grid->CommitEditor();
}

// Keeps the box's order and its duplicates, because callers compare whole lists, look at the first
// entry and count how often a key occurs.
QStringList EpItems(QComboBox *Box)
{
    QStringList items;
    for (int i = 0; i < Box->count(); ++i)
        items << Box->itemText(i);
    return items;
}

} // namespace

// Each test has the same course: init() fills the tables, Start() follows once the test has made
// its own changes to the host, the lambda given to InWindow() works the form, and the tables are
// read after it to see what was really saved. A failing QVERIFY or QCOMPARE inside the lambda
// returns from the lambda only, not from the test function. Rows and texts named in the tests
// refer to the data set up in init().
class TEmailPatternFormTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TEmailPatternMatchingForm> FBed{QStringLiteral("actKeysNSpecs"), true};

    TSpHost &Host() { return FBed.Host(); }
    bool InWindow(const std::function<void(TEmailPatternMatchingForm &)> &Inside) { return FBed.InWindow(Inside); }
    // Picks the calls that change specifications or patterns out of the host's log, in the order
    // they were made. An entry must start with "A", contain "Spec" or "Pattern" and not end in
    // "Provider": "AEmailSetPattern" passes. The comparison is case-sensitive. An empty list is
    // how a test shows that a refused OK sent nothing.
    QStringList WriteCalls()
    {
        QStringList calls;
        for (const QString &c : Host().CallLog())
            if (!c.endsWith(QLatin1String("Provider")) && c.startsWith(QLatin1String("A")) &&
                (c.contains(QLatin1String("Spec")) || c.contains(QLatin1String("Pattern"))))
                calls << c;
        return calls;
    }
    // Gives a specification's saved parts in order of position, as one text for each part: a
    // sub-specification by its bare name, a single value in single quotes. The four quotes in the
    // SQL stand for one quote character. The parts of custno as set up in init() read digit, '-';
    // after a move down of the first they read '-', digit.
    QStringList Parts(const char *Spec)
    {
        return FBed.Column(QStringLiteral("SELECT CASE WHEN sub_specification <> '' THEN sub_specification ELSE "
                                          "'''' || atomic_value || '''' END FROM email_sub_spec WHERE "
                                          "specification = '%1' ORDER BY position")
                               .arg(QString::fromLatin1(Spec)));
    }

private slots:
    // Qt Test calls this once, ahead of the first init(), so the temporary hives are in place
    // before a window is opened.
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        // If this fails, Qt Test does not run the test function that was to follow, so no test
        // works on a half-prepared bed.
        QVERIFY(FBed.Begin());
        FBed.Servers->AppServer().GrantRight(QStringLiteral("admin"), QStringLiteral("email"), QStringLiteral("own"));
        // Three keys are made, but the subset filled next names only mail_order and mail_cust.
        // That leaves other_key known yet outside the e-mail subset, the case thePatternsPage()
        // starts from with "Cust:".
        Host().Exec("INSERT INTO udata (udata_key, gui_description) VALUES ('mail_order', 'Order number'), "
                    "('mail_cust', 'Customer number'), ('other_key', 'Other')");
        Host().Exec("INSERT INTO udata_subset (contact_source_type, udata_key) VALUES ('emailserver', 'mail_order'), "
                    "('emailserver', 'mail_cust')");
        // digit and letter are predefined, so they can be used as parts but have no row of their
        // own on the specifications page. The other three are the editable ones, and custno alone
        // starts with "and".
        Host().Exec("INSERT INTO email_spec (specification, logical_op, predefined) VALUES ('digit', 'or', 1), "
                    "('letter', 'or', 1), ('custno', 'and', 0), ('ordno', 'or', 0), ('wrap', 'or', 0)");
        // A part has either a sub-specification or a single value, the other column being empty.
        // The rows make a chain, wrap holding custno and custno holding digit, which the tests for
        // loops and for deletion depend on. ordno has exactly one part, which partValues() counts
        // on.
        Host().Exec("INSERT INTO email_sub_spec (specification, position, sub_specification, atomic_value, "
                    "repetition_min, repetition_max, stored) VALUES ('custno', 1, 'digit', '', 1, 5, 1), "
                    "('custno', 2, '', '-', 1, 1, 0), ('ordno', 1, '', 'O', 1, 1, 1), "
                    "('wrap', 1, 'custno', '', 1, 1, 1)");
        // These rows put ordno and custno in use. No pattern and no specification refers to wrap,
        // and so it is the one saved specification that theSpecificationsPage() can delete.
        Host().Exec("INSERT INTO email_pattern (pattern_key, begin_separator, specification, end_separator, udata_key) "
                    "VALUES ('Order:', '[', 'ordno', ']', 'mail_order'), ('Cust:', '#', 'custno', ';', 'other_key')");
        MessageBoxHook::Reset();
    }
    void cleanup()
    {
        MessageBoxHook::Reset();
        FBed.EndChecked();
    }

    void thePatternsPage()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailPatternMatchingForm &form) {
            form.show();
            QCOMPARE(form.windowTitle(), QStringLiteral("Email pattern matching"));
            QCOMPARE(form.pcTabs->currentWidget(), form.tsPatterns);
            TRQGridFrame *grid = form.rqgPatterns;
            const int cust = EpRowOf(grid, QStringLiteral("Cust:"));
            // Both a missing name (-1) and the header row (0) would fail here, before the row is
            // used for editing.
            QVERIFY(cust > 0);
            // A new pattern takes the drop-down lists' choices: none before their first use.
            EpType(grid, pacPrefix, grid->RowCount() - 1, QStringLiteral("Ref:"));
            // The new pattern is found by its name instead of being assumed to be in the row it
            // was typed in. This number and the one for "Cust:" are used down to the end of the
            // window, so no step in between may rename, add or remove a pattern.
            const int ref = EpRowOf(grid, QStringLiteral("Ref:"));
            grid->HideEditor();
            EpType(grid, pacStart, ref, QStringLiteral("{"));
            grid->HideEditor();
            EpType(grid, pacEnd, ref, QStringLiteral("}"));
            grid->HideEditor();
            EpType(grid, pacKey, ref, QStringLiteral("Order number"));
            grid->HideEditor();
            // The specification is deliberately still empty at this point. It is what makes the
            // first OK further down stop with a missing value.
            QVERIFY(!static_cast<TMailPattern *>(grid->RQObjects(ref))->Spec());
            // A key outside the e-mail subset is shown by its name; the saved row passes until changed.
            QCOMPARE(grid->Cells(pacKey, cust), QStringLiteral("other_key"));
            // The key is wrong from the start, but an untouched saved row gets no hint. Changing
            // only the start separator then brings the hint up on the key cell, so a change
            // anywhere in the row makes its other cells count too.
            QCOMPARE(form.PatternCellHint(pacKey, cust), QString());
            EpType(grid, pacStart, cust, QStringLiteral("("));
            QCOMPARE(form.PatternCellHint(pacKey, cust), QStringLiteral("Invalid value for Contact data key"));
            // Its editor puts the missing key first.
            grid->Edit(pacKey, cust);
            const QStringList keys = EpItems(form.cbUdataKey);
            QCOMPARE(keys.value(0), QStringLiteral("other_key"));
            QVERIFY(keys.contains(QStringLiteral("Customer number")) && keys.contains(QStringLiteral("Order number")));
            // The key outside the subset is added to the list for this row's sake, and it must
            // appear once, not a second time further down.
            QCOMPARE(keys.count(QStringLiteral("other_key")), 1);
            grid->HideEditor();
            // Only saved, not predefined specifications are offered; a new one is not.
            EpType(form.rqgSpecs, 0, form.rqgSpecs->RowCount() - 1, QStringLiteral("fresh"));
            grid->Edit(pacSpec, cust);
            // The whole list is compared, order included: digit and letter are absent as
            // predefined, fresh because it has been typed but not saved.
            QCOMPARE(EpItems(form.cbKeySpec),
                     (QStringList{QStringLiteral("custno"), QStringLiteral("ordno"), QStringLiteral("wrap")}));
            grid->HideEditor();
            // A prefix another pattern has, in another case, is refused (Cancel: nothing made).
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            EpType(grid, pacPrefix, grid->RowCount() - 1, QStringLiteral("order:"));
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{QStringLiteral("\"order:\" already exists for Prefix")});
            // The three are "Order:", "Cust:" and "Ref:". The refused "order:" differs from the
            // first only in case and must not leave a half-made pattern in the store.
            QCOMPARE(form.Store().GetPatterns().Count(), 3);
            MessageBoxHook::Reset();
            // The cell takes the key's description, while the table receives the key itself,
            // mail_cust. Without this step the invalid other_key would stay in a changed row, and
            // "Ref:" would not be the only pattern with something wrong.
            EpType(grid, pacKey, cust, QStringLiteral("Customer number"));
            grid->HideEditor();
            // OK with a pattern missing its specification names the cell and keeps the window.
            form.pcTabs->setCurrentWidget(form.tsSpecs);
            MessageBoxHook::Activate();
            form.btnOK->click();
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{QStringLiteral("Missing value for Specification")});
            QVERIFY(form.isVisible());
            // OK was pressed with the specifications page in front, so the patterns page can be
            // current here only because the refusal turned to it. The row and column then lead to
            // the empty cell of "Ref:".
            QCOMPARE(form.pcTabs->currentWidget(), form.tsPatterns);
            QCOMPARE(grid->Row(), ref);
            QCOMPARE(grid->Col(), int(pacSpec));
            // "Cust:" already has valid changes and still nothing was sent: the whole window is
            // checked before the first write.
            QVERIFY(WriteCalls().isEmpty());
            // With it the save goes, and the new specification is offered once the window opens again.
            EpType(grid, pacSpec, ref, QStringLiteral("ordno"));
            grid->HideEditor();
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            form.btnOK->click();
            QVERIFY2(!form.isVisible(), qPrintable(MessageBoxHook::ShownTexts().join(QLatin1Char('|'))));
        }));
        // Each text joins the five columns of one pattern. "Cust:(custno;mail_cust" is the key
        // "Cust:", the typed "(", the untouched custno and ";", and the key chosen by its
        // description.
        QCOMPARE(FBed.Column(QStringLiteral("SELECT pattern_key || begin_separator || specification || end_separator "
                                            "|| udata_key FROM email_pattern ORDER BY pattern_key")),
                 (QStringList{QStringLiteral("Cust:(custno;mail_cust"), QStringLiteral("Order:[ordno]mail_order"),
                              QStringLiteral("Ref:{ordno}mail_order")}));
        // The second window shows that one OK saves both pages: fresh was typed on the
        // specifications page, has no parts, and is now offered because it is saved.
        QVERIFY(InWindow([&](TEmailPatternMatchingForm &form) {
            form.rqgPatterns->Edit(pacSpec, EpRowOf(form.rqgPatterns, QStringLiteral("Ref:")));
            QVERIFY(EpItems(form.cbKeySpec).contains(QStringLiteral("fresh")));
        }));
    }

    void partValues_data()
    {
        QTest::addColumn<QString>("typed");
        // An empty text marks a refusal, so this table cannot describe an accepted value that is
        // itself empty.
        QTest::addColumn<QString>("stored"); // empty: refused
        QTest::newRow("single quotes") << QStringLiteral("'a'") << QStringLiteral("a");
        QTest::newRow("double quotes") << QStringLiteral("\"a\"") << QStringLiteral("a");
        QTest::newRow("a letter") << QStringLiteral("a") << QStringLiteral("a");
        // A single character is taken as it is, even when it is a quote; there is no second quote
        // to pair it with.
        QTest::newRow("a lone quote") << QStringLiteral("'") << QStringLiteral("'");
        // Three double quotes: the outer two enclose the value and are taken off, which leaves one
        // double quote as the stored character.
        QTest::newRow("a quoted quote") << QStringLiteral("\"\"\"") << QStringLiteral("\"");
        QTest::newRow("two characters") << QStringLiteral("ab") << QString();
        // The opening and closing quotes differ, so they do not enclose anything. The text remains
        // three characters long and is refused like "ab".
        QTest::newRow("mixed quotes") << QStringLiteral("'a\"") << QString();
        // Longer than one character, yet accepted, because it is the name of an existing
        // specification and becomes a sub-specification instead of a value.
        QTest::newRow("a specification") << QStringLiteral("letter") << QStringLiteral("letter");
    }
    void partValues()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailPatternMatchingForm &form) {
            form.show();
            form.pcTabs->setCurrentWidget(form.tsSpecs);
            form.rqgSpecs->GoToCell(0, EpRowOf(form.rqgSpecs, QStringLiteral("ordno")));
            QCOMPARE(form.CurrentSpec()->GuiName(), QStringLiteral("ordno"));
            QCOMPARE(form.rqgPart->Cells(ptcSub, 1), QStringLiteral("\"O\""));
            // The answer is queued before typing because the box would open inside EpType. In the
            // accepted cases no box appears, and the unused answer is cleared by cleanup().
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            EpType(form.rqgPart, ptcSub, form.rqgPart->RowCount() - 1, typed);
            TPartList &parts = form.CurrentSpec()->GetParts();
            if (stored.isEmpty()) {
                QCOMPARE(MessageBoxHook::Shown().size(), 1);
                // Only the part "O" from init() is left, so the refused text has not added a part.
                // The return leaves the lambda and skips the checks for accepted values.
                QCOMPARE(parts.Count(), 1);
                return;
            }
            QVERIFY(MessageBoxHook::Shown().isEmpty());
            QCOMPARE(parts.Count(), 2);
            const TSpecPart *part = parts.GetItem(1);
            // A part that refers to a specification is compared by that specification's name,
            // another by its bare value: 'a' typed with its quotes has to come out as a.
            QCOMPARE(part->SubSpec() ? part->SubSpec()->GuiName() : part->Value(), stored);
        }));
    }

    void theSpecificationsPage()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailPatternMatchingForm &form) {
            form.show();
            TRQGridFrame *specs = form.rqgSpecs;
            QCOMPARE(specs->RowCount() - 1, 4); // custno, ordno, wrap and the blank row
            // Nothing offers itself nor a specification that holds it.
            form.pcTabs->setCurrentWidget(form.tsSpecs);
            specs->GoToCell(0, EpRowOf(specs, QStringLiteral("custno")));
            QCOMPARE(form.rbAnd->isChecked(), true);
            form.rqgPart->Edit(ptcSub, 1);
            // ordno may be offered since it does not lead back to custno. wrap may not: it holds
            // custno, and taking it as a part of custno would close a loop.
            const QStringList offered = EpItems(form.cbSpec);
            for (const char *name : {"digit", "letter", "ordno"})
                QVERIFY2(offered.contains(QLatin1String(name)), name);
            QVERIFY(!offered.contains(QStringLiteral("custno")) && !offered.contains(QStringLiteral("wrap")));
            form.rqgPart->HideEditor();
            // In use (by a pattern, by another specification): not deleted.
            QCOMPARE(specs->ProposeDelete(false, false), daNone);
            // custno above is held by the pattern "Cust:" and by wrap; ordno is held by the
            // pattern "Order:" alone, so use by a pattern is enough to forbid deletion.
            specs->GoToCell(0, EpRowOf(specs, QStringLiteral("ordno")));
            QCOMPARE(specs->ProposeDelete(false, false), daNone);
            // A saved name stays; another case of a taken name is refused.
            specs->GoToCell(0, EpRowOf(specs, QStringLiteral("wrap")));
            QVERIFY(!form.SpecBinding()->Column(0).CanEdit(*specs->RQObjects(specs->Row())));
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            EpType(specs, 0, specs->RowCount() - 1, QStringLiteral("CUSTNO"));
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{QStringLiteral("\"CUSTNO\" already exists for Name")});
            MessageBoxHook::Reset();
            // The tab signal: on the hidden page with changes only.
            QVERIFY(!form.TabSignalShown(0) && !form.TabSignalShown(1));
            EpType(specs, 0, specs->RowCount() - 1, QStringLiteral("spare"));
            specs->HideEditor();
            // The new one's parts are shown at once, ready for a first part.
            QCOMPARE(form.CurrentSpec(), form.Store().FindSpec(QStringLiteral("spare")));
            QVERIFY(form.rqgPart->isEnabled());
            // spare has changed the specifications page, but that page is in front, so its tab
            // shows no signal yet. Turning to the patterns page below brings it up on tab 1, while
            // tab 0 stays without one.
            QVERIFY(!form.TabSignalShown(0) && !form.TabSignalShown(1));
            form.pcTabs->setCurrentWidget(form.tsPatterns);
            QVERIFY(!form.TabSignalShown(0));
            QVERIFY(form.TabSignalShown(1));
            // The hint over the signal image only, not over the rest of the tab.
            const QRect image = form.TabSignalRect(1);
            const QRect tab = form.pcTabs->tabBar()->tabRect(1);
            QVERIFY(!image.isEmpty() && tab.contains(image));
            QCOMPARE(form.TabHintAt(image.center()), TEmailPatternMatchingForm::TabSignalHint);
            // This point is still inside the tab, two pixels from its right edge, but beside the
            // image, so no hint may appear.
            QCOMPARE(form.TabHintAt(QPoint(tab.right() - 2, tab.center().y())), QString());
            QCOMPARE(form.TabHintAt(form.pcTabs->tabBar()->tabRect(0).center()), QString());
            {
                // Where the style really draws the signal: the pixels of the image's own colour in the tab.
                const QImage icon =
                    form.pcTabs->tabBar()->tabIcon(1).pixmap(form.pcTabs->tabBar()->iconSize()).toImage();
                // The colour at the middle of the icon serves as the mark to look for in the
                // grabbed tab bar. Each matching pixel widens the rectangle, which ends up as the
                // bounds of what was drawn. Tab coordinates are used directly as pixel positions,
                // which supposes a device pixel ratio of 1.
                const QColor mark = icon.pixelColor(icon.width() / 2, icon.height() / 2);
                const QImage drawn = form.pcTabs->tabBar()->grab().toImage();
                QRect painted;
                for (int y = tab.top(); y <= tab.bottom(); ++y)
                    for (int x = tab.left(); x <= tab.right(); ++x)
                        if (drawn.pixelColor(x, y) == mark)
                            painted |= QRect(x, y, 1, 1);
                QVERIFY(!painted.isEmpty());
                QVERIFY2(image.contains(painted), qPrintable(QStringLiteral("drawn at x %1-%2, hinted at x %3-%4")
                                                                 .arg(painted.left())
                                                                 .arg(painted.right())
                                                                 .arg(image.left())
                                                                 .arg(image.right())));
            }
            form.pcTabs->setCurrentWidget(form.tsSpecs);
            // A new row deleted sends nothing.
            specs->GoToCell(0, EpRowOf(specs, QStringLiteral("spare")));
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            specs->StdDel();
            // spare was never saved, so its row disappears at once. Compare wrap further down,
            // which is saved and stays in the grid, marked as deleted, until OK.
            QCOMPARE(EpRowOf(specs, QStringLiteral("spare")), -1);
            QVERIFY(!form.Store().FindSpec(QStringLiteral("spare")));
            // custno: its first part moved down; ordno: "and".
            specs->GoToCell(0, EpRowOf(specs, QStringLiteral("custno")));
            form.rqgPart->GoToCell(ptcSub, 1);
            QVERIFY(!form.btnUp->isEnabled());
            QVERIFY(form.btnDown->isEnabled());
            // The parts go from digit, "-" to "-", digit. The selection travels with the moved
            // part from row 1 to row 2, so a further click would act on the same part.
            form.btnDown->click();
            QCOMPARE(form.rqgPart->Cells(ptcSub, 1), QStringLiteral("\"-\""));
            QCOMPARE(form.rqgPart->Row(), 2);
            // The grid counts from the row after the header and the part list from 0, so row 1 of
            // the grid is item 0 here.
            QCOMPARE(form.CurrentSpec()->GetParts().GetItem(0)->Value(), QStringLiteral("-"));
            // Moving a part must mark the specification itself as changed, or the new order would
            // not be saved.
            QVERIFY(form.CurrentSpec()->IsChanged());
            specs->GoToCell(0, EpRowOf(specs, QStringLiteral("ordno")));
            QVERIFY(form.rbOr->isChecked());
            // The click has to be kept when the current row moves on to wrap; the query after the
            // window is closed finds "ordno and".
            form.rbAnd->click();
            specs->GoToCell(0, EpRowOf(specs, QStringLiteral("wrap")));
            QVERIFY(form.rqgPart->isEnabled());
            // wrap deleted (saved: marked, its parts locked).
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            specs->StdDel();
            QVERIFY(specs->RQObjects(specs->Row())->IsDeleted());
            QVERIFY(!form.rqgPart->isEnabled());
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            form.btnOK->click();
            QVERIFY2(!form.isVisible(), qPrintable(MessageBoxHook::ShownTexts().join(QLatin1Char('|'))));
        }));
        QCOMPARE(Parts("custno"), (QStringList{QStringLiteral("'-'"), QStringLiteral("digit")}));
        // wrap is missing from the result, so its deletion reached the table, and custno has kept
        // its operator although its parts were reordered.
        QCOMPARE(FBed.Column(QStringLiteral("SELECT specification || ' ' || logical_op FROM email_spec WHERE "
                                            "predefined = 0 ORDER BY specification")),
                 (QStringList{QStringLiteral("custno and"), QStringLiteral("ordno and")}));
        QVERIFY(!WriteCalls().join(QLatin1Char(' ')).contains(QLatin1String("spare")));
    }

    // A part moved, then a new part typed and deleted again: the save still sends the moved order.
    void aMoveOutlivesADeletedNewPart()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailPatternMatchingForm &form) {
            form.show();
            form.pcTabs->setCurrentWidget(form.tsSpecs);
            form.rqgSpecs->GoToCell(0, EpRowOf(form.rqgSpecs, QStringLiteral("custno")));
            form.rqgPart->GoToCell(ptcSub, 1);
            form.btnDown->click();
            EpType(form.rqgPart, ptcSub, form.rqgPart->RowCount() - 1, QStringLiteral("x"));
            form.rqgPart->HideEditor();
            // The two parts from init() and the new "x", which is therefore in row 3 of the part
            // grid and is the one deleted next.
            QCOMPARE(form.CurrentSpec()->GetParts().Count(), 3);
            form.rqgPart->GoToCell(ptcSub, 3);
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            form.rqgPart->StdDel();
            // The unsaved part is gone at once. What has to survive is the changed state from the
            // earlier move: if deleting "x" reset it, the order digit, '-' would remain in the
            // table.
            QCOMPARE(form.CurrentSpec()->GetParts().Count(), 2);
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            form.btnOK->click();
            QVERIFY2(!form.isVisible(), qPrintable(MessageBoxHook::ShownTexts().join(QLatin1Char('|'))));
        }));
        QCOMPARE(Parts("custno"), (QStringList{QStringLiteral("'-'"), QStringLiteral("digit")}));
    }

    // The blank part row of a pattern just typed offers every other pattern at once.
    void aSubPatternOnTheBlankRow()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailPatternMatchingForm &form) {
            form.show();
            form.pcTabs->setCurrentWidget(form.tsSpecs);
            EpType(form.rqgSpecs, 0, form.rqgSpecs->RowCount() - 1, QStringLiteral("fresh"));
            form.rqgSpecs->HideEditor();
            QCOMPARE(form.CurrentSpec()->GuiName(), QStringLiteral("fresh"));
            const int blank = form.rqgPart->RowCount() - 1;
            form.rqgPart->GoToCell(ptcSub, blank);
            form.rqgPart->Edit(ptcSub, blank);
            // Nothing holds fresh yet, so no choice can make a loop, and even wrap and custno,
            // which depend on each other, are both offered. Only fresh itself is left out.
            const QStringList offered = EpItems(form.cbSpec);
            for (const char *name : {"digit", "letter", "custno", "ordno", "wrap"})
                QVERIFY2(offered.contains(QLatin1String(name)), name);
            QVERIFY(!offered.contains(QStringLiteral("fresh")));
            // The loop above has already shown that custno is in the list, so findText gives a
            // real index here and not -1.
            form.cbSpec->setCurrentIndex(form.cbSpec->findText(QStringLiteral("custno")));
            form.rqgPart->CommitEditor();
            form.rqgPart->HideEditor();
            QCOMPARE(form.CurrentSpec()->GetParts().Count(), 1);
            MessageBoxHook::Activate();
            form.btnOK->click();
            QVERIFY2(!form.isVisible(), qPrintable(MessageBoxHook::ShownTexts().join(QLatin1Char('|'))));
        }));
        // The new specification and its first part went out with the same OK.
        QCOMPARE(Parts("fresh"), QStringList{QStringLiteral("custno")});
    }

    // Blanks at either end of a prefix or a pattern's name are refused, not trimmed away.
    void blanksAtTheEnds_data()
    {
        // This column chooses the grid: true for the prefixes on the patterns page, false for the
        // names on the specifications page.
        QTest::addColumn<bool>("pattern");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("prefix, leading")
            << true << QStringLiteral(" Ref:") << QStringLiteral("Initial spaces are not allowed");
        QTest::newRow("prefix, trailing")
            << true << QStringLiteral("Ref: ") << QStringLiteral("Trailing spaces are not allowed");
        QTest::newRow("name, leading")
            << false << QStringLiteral(" fresh") << QStringLiteral("Initial spaces are not allowed");
    }
    void blanksAtTheEnds()
    {
        QFETCH(bool, pattern);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailPatternMatchingForm &form) {
            form.show();
            if (!pattern)
                form.pcTabs->setCurrentWidget(form.tsSpecs);
            TRQGridFrame *grid = pattern ? form.rqgPatterns : form.rqgSpecs;
            const int rows = grid->RowCount();
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            // Column 0 is used for both grids, so it must remain the prefix in one and the name in
            // the other.
            EpType(grid, 0, rows - 1, typed);
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{message});
            QCOMPARE(grid->RowCount(), rows);
            // Looking for the trimmed text shows that the value was not quietly accepted without
            // its blanks; the unchanged row count shows that no row was made at all.
            QCOMPARE(EpRowOf(grid, typed.trimmed()), -1);
        }));
    }

    // The splitter beside the patterns draws its tab at the current pattern's row.
    void theSplitterPointsAtTheRow()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailPatternMatchingForm &form) {
            form.show();
            form.pcTabs->setCurrentWidget(form.tsSpecs);
            // Row positions and the grabbed handle are meaningful only once the window has been
            // laid out and shown.
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            for (const char *name : {"custno", "wrap"}) {
                const int row = EpRowOf(form.rqgSpecs, QLatin1String(name));
                form.rqgSpecs->GoToCell(0, row);
                // Qt's handle 1 is the one between the first and the second widget of the
                // splitter; handle 0 is always hidden.
                QSplitterHandle *handle = form.sptSpec->handle(1);
                const QImage shot = handle->grab().toImage();
                QTableView *view = form.rqgSpecs->Grid();
                // The view's model does not count the header rows, so they are taken off before
                // its row position and height are asked for.
                const int model = row - TRQGridFrame::FixedRows();
                const QPoint centre(4, view->rowViewportPosition(model) + view->rowHeight(model) / 2);
                // The handle and the view's viewport have separate coordinates, so the row's
                // centre goes through global ones. Only its height is used; the 4 for x has no
                // effect on the check.
                const int y = handle->mapFromGlobal(view->viewport()->mapToGlobal(centre)).y();
                const QRgb background = handle->palette().color(QPalette::Window).rgb();
                bool drawn = false;
                // One pixel that differs from the background at this height is enough. Two
                // specifications are tried, so something has to be drawn at the height of each
                // when it is current.
                for (int x = 0; x < shot.width() && !drawn; ++x)
                    drawn = shot.pixel(x, y) != background;
                QVERIFY2(drawn, name);
            }
        }));
    }

    void aRefusedSaveKeepsTheWindow()
    {
        QVERIFY(FBed.Start());
        // The fault is set up before the window opens and affects the first save only: the second
        // OK below sends the same change and succeeds.
        Host().InjectFault(QStringLiteral("AEmailSetPattern"), TSpFault{1, false, QStringLiteral("refused"), 0, 1});
        QVERIFY(InWindow([&](TEmailPatternMatchingForm &form) {
            form.show();
            const int order = EpRowOf(form.rqgPatterns, QStringLiteral("Order:"));
            EpType(form.rqgPatterns, pacEnd, order, QStringLiteral(")"));
            form.rqgPatterns->HideEditor();
            MessageBoxHook::Activate();
            form.btnOK->click();
            QVERIFY(form.isVisible());
            QVERIFY2(MessageBoxHook::ShownTexts().value(0).startsWith(
                         QStringLiteral("The change could not be saved because: ")),
                     qPrintable(MessageBoxHook::ShownTexts().value(0)));
            // After the failure the pattern must still count as unsaved, otherwise the second OK
            // would have nothing to send and the ")" would be lost.
            QVERIFY(!form.rqgPatterns->RQObjects(order)->IsSaved());
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            form.btnOK->click();
            QVERIFY2(!form.isVisible(), qPrintable(MessageBoxHook::ShownTexts().join(QLatin1Char('|'))));
        }));
        QCOMPARE(FBed.Column(QStringLiteral("SELECT end_separator FROM email_pattern WHERE pattern_key = 'Order:'")),
                 QStringList{QStringLiteral(")")});
    }

    void screenshots()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        // The grid's colours from the palette, as Admin's start sets them.
        InstallPaletteColorResolver();
        BuildGridColourTables();
        // The rows from init() are removed so that only the demo data is on show; the row count
        // checked below depends on it. Patterns go first, then parts, then the specifications both
        // refer to.
        for (const char *table : {"email_pattern", "email_sub_spec", "email_spec"})
            Host().Exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailPatternMatchingForm &form) {
            form.resize(720, 400);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QCOMPARE(form.rqgPatterns->RowCount(), 5); // the header, three patterns and the blank row
            // Pending layout and paint events are handled first, so that the picture shows the
            // finished window.
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("email-patterns.png"), "PNG"));
            form.pcTabs->setCurrentWidget(form.tsSpecs);
            form.rqgSpecs->GoToCell(0, EpRowOf(form.rqgSpecs, QStringLiteral("Customer number")));
            QCOMPARE(form.rqgPart->Cells(ptcSub, 2), QStringLiteral("\"-\""));
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("email-specifications.png"), "PNG"));
        }));
    }
};

// Supplies main(), which creates the application object and runs the private slots. The moc file
// included after it is needed because a class with Q_OBJECT is defined here in a .cpp file and not
// in a header.
QTEST_MAIN(TEmailPatternFormTest)
#include "emailpatternfrm_admin_qtest.moc"
