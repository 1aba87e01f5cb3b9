// The window "Methods for categorisation" inside Admin against the three test servers: the layout per
// kind of method, the category names, the keywords (saving, the question before leaving them, a refused
// addition), the read-only view of the AI method, the parameter values, and the keyword files read and
// written by an outside reader.
#include "channels/gui/emailalgorithmfrm.h"

#include "base/gui/controlhelpers.h"
#include "channels/emailalgorithm.h"
#include "model/textchecks.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/gridframe.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QInputDialog>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

namespace {

// Picks an entry by its exact text and lets the combo box's own change signal drive the form. A
// text that is not in the list gives index -1, which clears the choice instead of failing here,
// and choosing the entry already current signals nothing.
void EalChoose(QComboBox *Box, const QString &Text)
{
    Box->setCurrentIndex(Box->findText(Text, Qt::MatchExactly));
}

// Runs python3 with the program and gives what it printed (empty when it failed).
QString EalPython(const QString &Program, const QStringList &Args = {})
{
    // The strings in Args follow the program after -c, so Python sees them as sys.argv[1] onwards.
    QProcess p;
    p.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), Program} + Args);
    // waitForFinished also gives false when python3 could not be started, so a missing
    // interpreter, a run longer than 20 seconds and a nonzero exit code all end in the empty
    // string. A program that prints nothing gives the same result, so callers that just write a
    // file learn nothing from it.
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// Most tests have the same shape: init seeds the tables, the test adjusts them with SQL, Start
// runs, and InWindow opens the form and hands it to a lambda. What the form writes on closing can
// be checked after InWindow has returned, not inside the lambda. A QVERIFY or QCOMPARE that fails
// inside a lambda records the failure but leaves the lambda alone, so the test function itself
// goes on.
class TEmailAlgorithmFrmTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TEmailAlgorithmForm> FBed{QStringLiteral("actCategorizationAlgs"), true};
    // Messages that arrive through SetModelInfoBox, a path separate from the message boxes that
    // MessageBoxHook records. Emptied in init, so each test sees its own messages.
    QStringList FShown;

    TSpHost &Host() { return FBed.Host(); }
    // Gives false when the window could not be opened, in which case Inside is not run. The window
    // is closed again before this returns, so saving on closing has happened by then.
    bool InWindow(const std::function<void(TEmailAlgorithmForm &)> &Inside) { return FBed.InWindow(Inside); }
    // Counts the logged server calls that change data, going by the start of their names:
    // AEmailAddCatKeyword counts, AEmailGetActiveAlgorithm does not. It covers the log since the
    // last ClearCallLog, so clear it right before the step to be measured. A writing call whose
    // name starts differently has to be added here, or the tests for "writes nothing" would miss
    // it.
    int Writes()
    {
        int n = 0;
        for (const QString &c : Host().CallLog())
            if (c.startsWith(QLatin1String("AEmailAdd")) || c.startsWith(QLatin1String("AEmailDel")) ||
                c.startsWith(QLatin1String("AEmailSet")) || c.startsWith(QLatin1String("AEmailChange")))
                ++n;
        return n;
    }

private slots:
    void initTestCase()
    {
        FBed.UseTemporaryHives();
        InstallPaletteColorResolver(); // the grid's colours from the palette, as Admin's start does
    }
    // Runs before every test function and again before each data row, so a test may change or
    // delete these rows freely.
    void init()
    {
        QVERIFY(FBed.Begin());
        FShown.clear();
        SetModelInfoBox([this](const QString &Message) { FShown << Message; });
        FBed.Servers->AppServer().GrantRight(QStringLiteral("admin"), QStringLiteral("email"), QStringLiteral("own"));
        // The list shows Billing as item 0 and Orders as item 1, and many tests address the
        // categories by these positions.
        Host().Exec("INSERT INTO email_category (category_name) VALUES ('Billing'), ('Orders')");
        // 'order' goes in before 'delivery' on purpose of the checks: the order by id differs from
        // the alphabetical one, so a comparison with "order, delivery" also proves that the stored
        // order is kept.
        Host().Exec("INSERT INTO email_category_keyword (category_name, keyword) VALUES ('Orders', 'order'), "
                    "('Orders', 'delivery'), ('Billing', 'invoice')");
        // Each method has a row for one category alone. Orders has none under the keyword method,
        // so ticking it there tests a category that the method had no row for.
        Host().Exec("INSERT INTO email_algorithm_category (algorithm_name, category_name, category_active) VALUES "
                    "('Tallyra Keyword', 'Billing', 1), ('Tallyra AI', 'Orders', 1)");
        // One parameter for each method, so the parameter grid has two rows: the heading and the
        // parameter.
        Host().Exec("INSERT INTO email_algorithm_param (algorithm_name, alg_param_name, alg_param_value, "
                    "alg_param_type, list_order) VALUES ('Tallyra Keyword', 'min_hits', '2', 'integer', 1), "
                    "('Tallyra AI', 'confidence', '0.75', 'float', 1)");
    }
    void cleanup()
    {
        // The handler holds a pointer to this object and writes to FShown, so it is taken out
        // before the test bed is ended.
        SetModelInfoBox({});
        FBed.EndChecked();
    }

    // Pattern matching shows the method list alone; the keyword method everything; the AI method no
    // keywords; an unknown method warns. The method chosen last becomes active on closing.
    void layoutPerKind()
    {
        // A method name that the form has no layout for. It has to be in the table before the
        // window opens to be offered in the list.
        Host().Exec("INSERT INTO email_algorithm (algorithm_name, list_order) VALUES ('Bayes', 4)");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailAlgorithmForm &form) {
            QCOMPARE(form.windowTitle(), QStringLiteral("Methods for categorisation"));
            // The list shows a display name, while the tables hold another: "Pattern-matching
            // only" is stored as 'Patternmatching only', and "Keyword categorisation" as 'Tallyra
            // Keyword'. Choose by the display name, and compare database values with the stored
            // one.
            QCOMPARE(form.cbAlgorithms->currentText(), QStringLiteral("Pattern-matching only"));
            // isVisibleTo asks whether the group would show if the form did, so the check does not
            // depend on the form being on the screen already.
            QVERIFY(!form.gbAlgorithmProperties->isVisibleTo(&form));
            QVERIFY(form.MethodSaved());
            EalChoose(form.cbAlgorithms, QStringLiteral("Keyword categorisation"));
            QVERIFY(form.gbAlgorithmProperties->isVisibleTo(&form) && form.gbKeywords->isVisibleTo(&form));
            QCOMPARE(form.clbCategories->count(), 2);
            QCOMPARE(form.clbCategories->item(0)->checkState(), Qt::Checked); // Billing
            QCOMPARE(form.clbCategories->currentRow(), 1);                   // the last
            QVERIFY(!form.memKeywords->isEnabled());                         // no category chosen yet
            QCOMPARE(form.sgCategoryParams->Cells(0, 1), QStringLiteral("min_hits"));
            EalChoose(form.cbAlgorithms, QStringLiteral("AI categorisation"));
            QVERIFY(form.gbAlgorithmProperties->isVisibleTo(&form) && !form.gbKeywords->isVisibleTo(&form));
            // A method is made active when it is left, not when it is chosen. The AI method is on
            // show here, yet the table holds the keyword method, the one just left.
            QCOMPARE(FBed.Value("SELECT algorithm_name FROM email_active_algorithm"), QStringLiteral("Tallyra Keyword"));
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            EalChoose(form.cbAlgorithms, QStringLiteral("Bayes"));
            // The space after the closing bracket belongs to the message and is compared with it.
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{"Unknown type of algorithm (Bayes) "});
            QVERIFY(!form.gbAlgorithmProperties->isVisibleTo(&form));
            // The window is closed with pattern matching chosen, which is what the check after
            // InWindow expects to find stored.
            EalChoose(form.cbAlgorithms, QStringLiteral("Pattern-matching only"));
        }));
        QCOMPARE(FBed.Value("SELECT algorithm_name FROM email_active_algorithm"), QStringLiteral("Patternmatching only"));
    }

    // From the fixed height of pattern matching to the keyword method: the window grows to what its
    // settings need, nothing squashed, the keyword box with its height and the buttons below it.
    void theKeywordGroupAfterPatternMatching()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailAlgorithmForm &form) {
            // Sizes mean little before the window has been laid out and shown, so the test waits
            // for that before it switches the method.
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QCOMPARE(form.cbAlgorithms->currentText(), QStringLiteral("Pattern-matching only"));
            EalChoose(form.cbAlgorithms, QStringLiteral("Keyword categorisation"));
            // Showing the hidden group posts a layout request. The events are handled here so that
            // the heights below are the ones after the new layout.
            QCoreApplication::processEvents();
            QVERIFY(form.height() >= 470);
            // A window can be resized below what its layout asks for, and its contents are then
            // squashed. Comparing with the layout's minimum catches that even where the fixed 470
            // above would pass.
            QVERIFY2(
                form.height() >= form.layout()->minimumSize().height(),
                qPrintable(
                    QStringLiteral("%1 < %2").arg(form.height()).arg(form.layout()->minimumSize().height())));
            for (QWidget *w : std::initializer_list<QWidget *>{form.clbCategories, form.memKeywords})
                QVERIFY2(w->height() >= w->minimumSizeHint().height() && w->height() > 0,
                         qPrintable(w->objectName()));
            // The box and the buttons may have different parents, so their own geometries cannot
            // be compared. mapTo brings them all into the form's coordinates.
            const QRect box(form.memKeywords->mapTo(&form, QPoint(0, 0)), form.memKeywords->size());
            for (QWidget *b :
                 std::initializer_list<QWidget *>{form.btnSaveKeywords, form.btnOpen, form.btnSaveAs}) {
                const QRect button(b->mapTo(&form, QPoint(0, 0)), b->size());
                // QRect::bottom() is the last row inside the rectangle, top + height - 1. For a
                // box at 100 with height 50 it is 149: a button starting at 150 passes, and one
                // starting at 149 beneath the box passes the second condition but is caught by
                // intersects.
                QVERIFY2(!button.intersects(box) && button.top() >= box.bottom(),
                         qPrintable(b->objectName()));
            }
        }));
    }

    // The window opens centred on the screen, its title bar on it.
    void theWindowIsCentred_data()
    {
        QTest::addColumn<QString>("active");
        QTest::newRow("pattern matching") << QStringLiteral("Patternmatching only");
        QTest::newRow("keywords") << QStringLiteral("Tallyra Keyword");
    }
    void theWindowIsCentred()
    {
        QFETCH(QString, active);
        // The active method decides the layout and so the height at opening. Both rows are needed
        // because centring has to work for the small window and for the large one.
        Host().Exec(QStringLiteral("UPDATE email_active_algorithm SET algorithm_name = '%1'").arg(active));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailAlgorithmForm &form) {
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            const QRect area = form.screen()->availableGeometry();
            const QRect frame = form.frameGeometry();
            // The frame, title bar included, is measured and not just the client area, since the
            // title bar is what would slip off the top.
            QVERIFY(frame.top() >= area.top() && frame.left() >= area.left());
            // One pixel of play is for whole-number rounding: on an area from 0 to 1023 the centre
            // is 511, and a frame 460 wide starting at 281 ends at 740 with its centre at 510. A
            // frame wider than the area cannot be centred with its left edge still on the screen,
            // so the check is dropped for it.
            QVERIFY2(qAbs(frame.center().x() - area.center().x()) <= 1 || frame.width() > area.width(),
                     qPrintable(QStringLiteral("%1 in %2").arg(frame.center().x()).arg(area.center().x())));
            QVERIFY(qAbs(frame.center().y() - area.center().y()) <= 1 || frame.height() > area.height());
        }));
    }

    // The help text takes the place of the whole keyword panel, buttons included, and gives it back.
    void theHelpReplacesTheKeywordPanel()
    {
        Host().Exec("UPDATE email_active_algorithm SET algorithm_name = 'Tallyra Keyword'");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailAlgorithmForm &form) {
            const std::initializer_list<QWidget *> panel{form.cbCategoryForKeyword, form.memKeywords,
                                                         form.btnSaveKeywords, form.btnOpen, form.btnSaveAs};
            // Switched on and then off again, so that the way back is tested with the same
            // widgets.
            for (const bool on : {true, false}) {
                form.chShowHelp->setChecked(on);
                QCOMPARE(form.memInfo->isVisibleTo(&form), on);
                // The check box must not vanish with the panel, as it is the control that brings
                // the keywords back.
                QVERIFY(form.chShowHelp->isVisibleTo(&form));
                for (QWidget *w : panel)
                    QVERIFY2(w->isVisibleTo(&form) == !on, qPrintable(w->objectName()));
            }
        }));
    }

    // A failed read of the methods or of the active one goes to the main window's handler: no window.
    void aFailedReadOpensNoWindow_data()
    {
        QTest::addColumn<QString>("call");
        QTest::newRow("methods") << QStringLiteral("AEmailGetAllAlgorithmsProvider");
        QTest::newRow("active method") << QStringLiteral("AEmailGetActiveAlgorithm");
    }
    void aFailedReadOpensNoWindow()
    {
        QFETCH(QString, call);
        QVERIFY(FBed.Start());
        // The fault is put in after Start, so the reads made when the window opens meet it. Times
        // is left unset, and the fault stays until ClearFaults.
        TSpFault fault;
        fault.ResultCode = 1;
        fault.FaultMessage = QStringLiteral("refused");
        Host().InjectFault(call, fault);
        MessageBoxHook::Reset();
        MessageBoxHook::Activate();
        // The body is empty because it must not be reached: a false result is the proof that no
        // window opened.
        QVERIFY(!InWindow([&](TEmailAlgorithmForm &) {}));
        // Exactly one message: the failure is neither silent nor reported twice.
        QCOMPARE(MessageBoxHook::Shown().size(), 1);
        // Removed here so that nothing later in this test, the clean-up included, meets the
        // refusal.
        Host().ClearFaults();
        MessageBoxHook::Reset();
    }

    // A method that could not be made active stays shown with its unsaved edits; closing sends them.
    void aRefusedActivationKeepsTheEdits()
    {
        Host().Exec("UPDATE email_active_algorithm SET algorithm_name = 'Tallyra Keyword'");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailAlgorithmForm &form) {
            form.sgCategoryParams->GoToCell(1, 1);
            form.sgCategoryParams->Edit(1, 1);
            form.edtParamValue->setText(QStringLiteral("4"));
            // Committing the editor puts the 4 into the grid, not into the database. Together with
            // the tick on the next line it makes the unsaved state that must survive.
            form.sgCategoryParams->CommitEditor();
            form.clbCategories->item(1)->setCheckState(Qt::Checked); // Orders
            TSpFault fault;
            fault.ResultCode = 1;
            // One refusal only: the switch below uses it up, and the same call made on closing
            // goes through.
            fault.Times = 1;
            Host().InjectFault(QStringLiteral("AEmailSetActiveAlgorithm"), fault);
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            // Leaving the keyword method is what tries to make it active. The refusal comes from
            // that step, so the combo box has to go back from the AI method to the keyword method.
            EalChoose(form.cbAlgorithms, QStringLiteral("AI categorisation"));
            QCOMPARE(MessageBoxHook::Shown().size(), 1);
            QCOMPARE(form.cbAlgorithms->currentText(), QStringLiteral("Keyword categorisation"));
            // The combo box and the form's current method are checked separately: if just the text
            // went back, the edits would be saved under the wrong method.
            QCOMPARE(form.CurrentMethod()->GuiName(), QStringLiteral("Keyword categorisation"));
            QCOMPARE(form.sgCategoryParams->Cells(1, 1), QStringLiteral("4"));
            QCOMPARE(form.clbCategories->item(1)->checkState(), Qt::Checked);
            QVERIFY(!form.MethodSaved());
            MessageBoxHook::Reset();
        }));
        QCOMPARE(
            FBed.Value("SELECT alg_param_value FROM email_algorithm_param WHERE alg_param_name = 'min_hits'"),
            QStringLiteral("4"));
        QCOMPARE(FBed.Value("SELECT category_active FROM email_algorithm_category WHERE algorithm_name = "
                            "'Tallyra Keyword' AND category_name = 'Orders'"),
                 QStringLiteral("1"));
    }

    // One click on a parameter's value opens its editor.
    void aClickOpensTheValueEditor()
    {
        Host().Exec("UPDATE email_active_algorithm SET algorithm_name = 'Tallyra Keyword'");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailAlgorithmForm &form) {
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            // The grid frame counts the heading as row 0 and takes the column first, while the
            // view's model starts at the first data row and takes the row first. Model index (0,
            // 1) is therefore the same cell as Cells(1, 1).
            QTableView *view = form.sgCategoryParams->Grid();
            const QRect cell = view->visualRect(view->model()->index(0, 1));
            // visualRect is in the viewport's coordinates, so the click goes to the viewport and
            // not to the view.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
            // The grid activates the cell once the view has handled the release.
            QTRY_COMPARE(form.sgCategoryParams->CurrentEditor(), static_cast<QWidget *>(form.edtParamValue));
            QCOMPARE(form.edtParamValue->text(), QStringLiteral("2"));
        }));
    }

    // Escape closes the window as OK does: the keywords typed are saved.
    void escapeSavesAsClosingDoes()
    {
        Host().Exec("UPDATE email_active_algorithm SET algorithm_name = 'Tallyra Keyword'");
        QVERIFY(FBed.Start());
        // Set inside the lambda right after the key, because once InWindow returns the window is
        // closed in any case and the check would prove nothing.
        bool closed = false;
        QVERIFY(InWindow([&](TEmailAlgorithmForm &form) {
            EalChoose(form.cbCategoryForKeyword, QStringLiteral("Billing"));
            form.memKeywords->setPlainText(QStringLiteral("invoice\nrefund"));
            // No answer to a question is prepared: closing saves the keywords straight away,
            // unlike a change of category, which asks first.
            QTest::keyClick(&form, Qt::Key_Escape);
            closed = !form.isVisible();
        }));
        QVERIFY(closed);
        QCOMPARE(
            FBed.Column(
                "SELECT keyword FROM email_category_keyword WHERE category_name = 'Billing' ORDER BY id"),
            (QStringList{"invoice", "refund"}));
    }

    // Opening, looking at a category's keywords and closing writes nothing.
    void openAndCloseWritesNothing()
    {
        Host().Exec("UPDATE email_active_algorithm SET algorithm_name = 'Tallyra Keyword'");
        QVERIFY(FBed.Start());
        // Cleared after Start, so that calls made while the program starts are not counted.
        Host().ClearCallLog();
        QVERIFY(InWindow([&](TEmailAlgorithmForm &form) {
            // Two changes of category with nothing typed: neither may ask a question nor count as
            // an edit, though the box's text is replaced each time.
            EalChoose(form.cbCategoryForKeyword, QStringLiteral("Orders"));
            EalChoose(form.cbCategoryForKeyword, QStringLiteral("Billing"));
            QVERIFY(form.MethodSaved() && form.KeywordsSaved());
        }));
        // Counted after InWindow, so the calls made on closing are included.
        QCOMPARE(Writes(), 0);
    }

    void categoryNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("30 with \u00d8") << QString(29, QLatin1Char('a')) + QChar(216) << QString();
        QTest::newRow("letters, digits, - and _") << QStringLiteral("Order_2-x\u00e4\u00e5") << QString();
        QTest::newRow("a space") << QStringLiteral("Two words")
                                 << QStringLiteral("The entered name contains invalid text.\r\nValid characters are "
                                                   ":[\"a\"..\"z\",\"\u00e5\",\"\u00e4\",\"\u00f6\",\"A\"..\"Z\",\"\u00c5\","
                                                   "\"\u00c4\",\"\u00d6\",\"0\"..\"9\",\"_\",\"-\"]");
        // One character over the limit, the shortest name that is refused for its length.
        QTest::newRow("31") << QString(31, QLatin1Char('a')) << QStringLiteral("The category name was too long (max 30)");
        QTest::newRow("empty") << QString() << QStringLiteral("The category cannot be created without name.");
    }
    void categoryNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        QString shown;
        // The result and the message have to agree: a row with an empty message expects true, and
        // the text handed in by reference must then stay empty.
        QCOMPARE(ValidCategoryName(name, shown), message.isEmpty());
        QCOMPARE(shown, message);
    }

    // Adding through the input box and deleting with the question; activation ticks written on closing.
    void categoriesAddedAndDeleted()
    {
        Host().Exec("UPDATE email_active_algorithm SET algorithm_name = 'Tallyra Keyword'");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailAlgorithmForm &form) {
            // The click does not return until the input box is closed. RunInModal therefore takes
            // two parts: the first opens the dialog, the second works in it while the first is
            // still waiting.
            QVERIFY(RunInModal<QInputDialog>([&] { form.btnAddCategory->click(); }, [](QInputDialog &input) {
                QCOMPARE(input.windowTitle(), QStringLiteral("New category"));
                // The outer spaces are trimmed before the name is checked. Otherwise "  Support "
                // would be refused for its spaces, as "Two words" is below.
                input.setTextValue(QStringLiteral("  Support "));
                input.accept();
            }));
            QCOMPARE(form.clbCategories->currentItem()->text(), QStringLiteral("Support"));
            // Index 2, behind Billing and Orders: the new category must reach the keyword combo
            // box too, not just the list with the ticks.
            QCOMPARE(form.cbCategoryForKeyword->findText(QStringLiteral("Support")), 2);
            QVERIFY(form.MethodSaved()); // a new category is not an activation
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            QVERIFY(RunInModal<QInputDialog>([&] { form.btnAddCategory->click(); }, [](QInputDialog &input) {
                input.setTextValue(QStringLiteral("Two words"));
                input.accept();
            }));
            QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
            // Still Billing, Orders and Support: the refused name has left nothing behind in the
            // list.
            QCOMPARE(form.clbCategories->count(), 3);
            form.clbCategories->setCurrentRow(1); // Orders
            // The answer has to be set before the click, since the question is asked and answered
            // within it.
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            form.btnDelCategory->click();
            QCOMPARE(MessageBoxHook::ShownTexts().last(), QStringLiteral("Do you want to delete Orders?"));
            // The row before the deleted one becomes current, so the list is not left without a
            // choice.
            QCOMPARE(form.clbCategories->currentItem()->text(), QStringLiteral("Billing"));
            // Orders was item 1 until it was deleted, and Support has moved up into its place.
            form.clbCategories->item(1)->setCheckState(Qt::Checked); // Support
            QVERIFY(!form.MethodSaved());
        }));
        QCOMPARE(FBed.Column("SELECT category_name FROM email_category ORDER BY 1"), (QStringList{"Billing", "Support"}));
        // Support=1 shows that the tick made on a category added in this same window was stored,
        // and the missing Orders that its deletion left no activation behind.
        QCOMPARE(FBed.Column("SELECT category_name || '=' || category_active FROM email_algorithm_category WHERE "
                             "algorithm_name = 'Tallyra Keyword' ORDER BY 1"),
                 (QStringList{"Billing=1", "Support=1"}));
        // Saving the ticks must leave a parameter that nobody touched as it was.
        QCOMPARE(FBed.Value("SELECT alg_param_value FROM email_algorithm_param WHERE alg_param_name = 'min_hits'"),
                 QStringLiteral("2"));
    }

    // Keywords: repeats in another case and empty lines save the first alone; 31 characters are skipped
    // with the message; characters outside the set never reach the box; a change undone is saved again.
    void keywordsSaved()
    {
        Host().Exec("UPDATE email_active_algorithm SET algorithm_name = 'Tallyra Keyword'");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailAlgorithmForm &form) {
            EalChoose(form.cbCategoryForKeyword, QStringLiteral("Orders"));
            QCOMPARE(form.memKeywords->toPlainText(), QStringLiteral("order\ndelivery"));
            QVERIFY(form.KeywordsSaved());
            // A typed and deleted character: saved again, nothing to write.
            form.memKeywords->moveCursor(QTextCursor::End);
            // Appended to the last keyword, giving "deliveryx", which differs from what is stored:
            // the keywords count as unsaved and the text turns blue.
            QTest::keyClicks(form.memKeywords, QStringLiteral("x"));
            QVERIFY(!form.KeywordsSaved());
            QCOMPARE(form.memKeywords->palette().color(QPalette::Text), QColor(Qt::blue));
            QTest::keyClick(form.memKeywords, Qt::Key_Backspace);
            // Saved is judged by comparing with the stored keywords, not by a flag set at the
            // first key. Taking the x away is enough to be saved again.
            QVERIFY(form.KeywordsSaved());
            const int beeps = BeepCount();
            // Neither the space nor the exclamation mark is allowed in a keyword. Both are dropped
            // as they are typed, and the user hears a beep.
            QTest::keyClicks(form.memKeywords, QStringLiteral(" !"));
            QCOMPARE(form.memKeywords->toPlainText(), QStringLiteral("order\ndelivery"));
            QVERIFY(BeepCount() > beeps);
            Host().ClearCallLog();
            form.btnSaveKeywords->click();
            // The save button compares before it writes, so pressing it with nothing changed makes
            // no writing call.
            QCOMPARE(Writes(), 0);
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            // Six lines go in and three are stored: "Alpha" stays, "alpha" is a repeat, the empty
            // line is dropped, "Beta" stays, thirty c's are just within the limit, and thirty-one
            // d's are one too many and bring the message.
            form.memKeywords->setPlainText(QStringLiteral("Alpha\nalpha\n\nBeta\n") + QString(30, QLatin1Char('c')) +
                                           QLatin1Char('\n') + QString(31, QLatin1Char('d')));
            form.btnSaveKeywords->click();
            QCOMPARE(MessageBoxHook::ShownTexts(),
                     QStringList{"The keyword was too long (max 30) and will not be saved"});
            // A line skipped for its length does not keep the keywords unsaved, or closing would
            // show the same message again.
            QVERIFY(form.KeywordsSaved());
            // Cleared after the save, so that the count below covers closing alone.
            Host().ClearCallLog();
        }));
        QCOMPARE(Writes(), 0); // nothing left to write on closing
        QCOMPARE(FBed.Column("SELECT keyword FROM email_category_keyword WHERE category_name = 'Orders' ORDER BY id"),
                 (QStringList{"Alpha", "Beta", QString(30, QLatin1Char('c'))}));
    }

    // A keyword file of ten keywords, each too long: one message for each, as the lines are saved.
    void everyKeywordTooLongHasItsMessage()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("long.txt"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Ten lines of one letter each, a to j, 40 characters long. The letters differ so that
            // no line is dropped as a repeat before its length is looked at.
            for (char c = 'a'; c < 'a' + 10; ++c)
                f.write(QByteArray(40, c) + "\n");
        }
        Host().Exec("UPDATE email_active_algorithm SET algorithm_name = 'Tallyra Keyword'");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailAlgorithmForm &form) {
            EalChoose(form.cbCategoryForKeyword, QStringLiteral("Orders"));
            QVERIFY(RunInModal<QFileDialog>([&] { form.btnOpen->click(); }, [&](QFileDialog &d) {
                d.selectFile(path);
                static_cast<QDialog &>(d).done(QDialog::Accepted); // the toolkit's own checks of the name are not under test
            }));
            // Ten lines, although the file ends with a line break: the last break does not add an
            // empty eleventh line.
            QCOMPARE(form.memKeywords->toPlainText().split(QLatin1Char('\n')).size(), 10);
            // Reset without Activate: the hook stays out of the way, and real message boxes open
            // for the timer below to answer.
            MessageBoxHook::Reset();
            QStringList shown;
            QTimer answer;
            answer.setInterval(5);
            // Each message box runs an event loop of its own inside the click, and the timer keeps
            // firing there. The cast gives null when the active modal widget is some other window,
            // so that one is left alone.
            QObject::connect(&answer, &QTimer::timeout, [&] {
                if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                    shown << box->text();
                    QTest::keyClick(box, Qt::Key_Return);
                }
            });
            answer.start();
            // Returns once all the boxes have been answered, so the timer has to be running before
            // it and can be stopped right after it.
            form.btnSaveKeywords->click();
            answer.stop();
            QCOMPARE(shown, QStringList(10, QStringLiteral("The keyword was too long (max 30) and will not be saved")));
        }));
        // Saving replaces the whole list: the seeded 'order' and 'delivery' are gone because the
        // box no longer held them, and none of the ten new lines was short enough to be stored.
        QCOMPARE(FBed.Value("SELECT count(*) FROM email_category_keyword WHERE category_name = 'Orders'"),
                 QStringLiteral("0"));
    }

    // After "Save keyword" the box holds what was stored: no skipped line is left standing as if saved.
    void theBoxShowsWhatWasStored()
    {
        Host().Exec("UPDATE email_active_algorithm SET algorithm_name = 'Tallyra Keyword'");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailAlgorithmForm &form) {
            EalChoose(form.cbCategoryForKeyword, QStringLiteral("Orders"));
            QString text;
            // Both places marked %1 take the same number, so each round adds a keyword, its repeat
            // in capitals and an empty line: 600 lines with 200 different keywords.
            for (int i = 0; i < 200; ++i)
                text += QStringLiteral("kw%1\nKW%1\n\n").arg(i);
            form.memKeywords->setPlainText(text + QString(31, QLatin1Char('d')));
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            form.btnSaveKeywords->click();
            QCOMPARE(MessageBoxHook::ShownTexts(),
                     QStringList{"The keyword was too long (max 30) and will not be saved"});
            QVERIFY(form.KeywordsSaved());
            // Read back by id and joined with line breaks, so the box must match the table in
            // order as well as in content.
            QCOMPARE(form.memKeywords->toPlainText(),
                     FBed.Column("SELECT keyword FROM email_category_keyword WHERE category_name = 'Orders' ORDER BY id")
                         .join(QLatin1Char('\n')));
            // 199 line breaks are 200 lines, one for each kwN: the repeats, the empty lines and
            // the long line have left the box.
            QCOMPARE(form.memKeywords->toPlainText().count(QLatin1Char('\n')), 199);
            // The busy cursor must have been taken off again, also after a save that stopped for a
            // message.
            QVERIFY(!QApplication::overrideCursor());
        }));
    }

    // A refused addition leaves the keywords unsaved, so closing sends them again; Cancel on the question
    // puts the list back on the category the box shows.
    void refusedKeywordAndCancel()
    {
        Host().Exec("UPDATE email_active_algorithm SET algorithm_name = 'Tallyra Keyword'");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailAlgorithmForm &form) {
            EalChoose(form.cbCategoryForKeyword, QStringLiteral("Orders"));
            // Against the stored "order, delivery" this takes one keyword out and adds one. The
            // added one is what meets the refusal.
            form.memKeywords->setPlainText(QStringLiteral("order\nparcel"));
            TSpFault fault;
            fault.ResultCode = 2;
            Host().InjectFault("AEmailAddCatKeyword", fault);
            form.btnSaveKeywords->click();
            QVERIFY(!form.KeywordsSaved());
            // This refusal is reported through the model's message handler, so it lands in FShown
            // and not among the texts of MessageBoxHook.
            QVERIFY(!FShown.isEmpty());
            // Without this, the save on closing would be refused as well and the last check would
            // fail.
            Host().ClearFaults();
            MessageBoxHook::Reset();
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            // The combo box has already changed to Billing when the question comes, so Cancel has
            // to move it back. The list, the form's own category and the text are all checked,
            // because a mismatch would save one category's keywords under another.
            EalChoose(form.cbCategoryForKeyword, QStringLiteral("Billing"));
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{"Do you want to save the keywords?"});
            QCOMPARE(form.cbCategoryForKeyword->currentText(), QStringLiteral("Orders"));
            QCOMPARE(form.KeywordCategory(), QStringLiteral("Orders"));
            QCOMPARE(form.memKeywords->toPlainText(), QStringLiteral("order\nparcel"));
        }));
        // Nothing was saved by hand after the refusal: 'parcel' is there because closing sent it
        // again.
        QCOMPARE(FBed.Column("SELECT keyword FROM email_category_keyword WHERE category_name = 'Orders' ORDER BY id"),
                 (QStringList{"order", "parcel"}));
    }

    // The connection lost with keywords typed and not saved: the program closes the window, whose save on
    // closing finds no connection; the window still closes, the busy cursor is put back, and the program
    // ends.
    void lostConnectionWithUnsavedKeywords()
    {
        Host().Exec("UPDATE email_active_algorithm SET algorithm_name = 'Tallyra Keyword'");
        QVERIFY(FBed.Start());
        bool closed = false;
        QVERIFY(InWindow([&](TEmailAlgorithmForm &form) {
            form.show();
            EalChoose(form.cbCategoryForKeyword, QStringLiteral("Orders"));
            form.memKeywords->setPlainText(QStringLiteral("order\nparcel"));
            QVERIFY(!form.KeywordsSaved());
            // Drops the connection from the server's side. The program notices it in its event
            // loop, so the wait below has to keep events running.
            FBed.Servers->Central().CloseClients();
            QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 10000);
            // Reached only when the wait succeeded, since a failed one leaves the lambda. It tells
            // a window closed by the program from one that InWindow closed.
            closed = true;
        }));
        QVERIFY(closed);
        // A save that breaks off half-way must still put the cursor back, or the program would
        // look busy for good.
        QVERIFY(!QApplication::overrideCursor());
        QTRY_VERIFY_WITH_TIMEOUT(FBed.Main->IsClosing() && !FBed.Main->isVisible(), 10000);
        // The seeded keywords are unchanged: neither the removal of 'delivery' nor the addition of
        // 'parcel' took effect. Sorted by keyword here, so 'delivery' comes first.
        QCOMPARE(FBed.Column("SELECT keyword FROM email_category_keyword WHERE category_name = 'Orders' "
                             "ORDER BY keyword"),
                 (QStringList{"delivery", "order"}));
    }

    // The AI method's activation and values are shown, not changed; the keyword method's value edit takes
    // decimal numbers, asks for others, and the value is written on closing.
    void parameters()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailAlgorithmForm &form) {
            EalChoose(form.cbAlgorithms, QStringLiteral("AI categorisation"));
            // Without this flag the box still shows its tick but cannot be changed by the user.
            QVERIFY(!(form.clbCategories->item(0)->flags() & Qt::ItemIsUserCheckable));
            QVERIFY(!form.sgCategoryParams->IsCellEditable(1, 1));
            EalChoose(form.cbAlgorithms, QStringLiteral("Keyword categorisation"));
            QVERIFY(form.clbCategories->item(0)->flags() & Qt::ItemIsUserCheckable);
            form.sgCategoryParams->GoToCell(1, 1);
            form.sgCategoryParams->Edit(1, 1);
            // The cell is edited in the form's own edit field, so that field's text is what the
            // grid takes over on CommitEditor.
            QCOMPARE(form.sgCategoryParams->CurrentEditor(), static_cast<QWidget *>(form.edtParamValue));
            QCOMPARE(form.edtParamValue->text(), QStringLiteral("2"));
            form.edtParamValue->selectAll();
            // The letter and the comma are refused key by key, while the point is taken: "3a,.5"
            // leaves 3.5.
            QTest::keyClicks(form.edtParamValue, QStringLiteral("3a,.5"));
            QCOMPARE(form.edtParamValue->text(), QStringLiteral("3.5"));
            // setText goes past the filter on single keys. "3.5.1" has only allowed characters but
            // is no number, so it is left to the check on committing.
            form.edtParamValue->setText(QStringLiteral("3.5.1"));
            MessageBoxHook::Reset();
            // Cancel at the question gives the typed text up, and the cell keeps its old value, 2.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            form.sgCategoryParams->CommitEditor();
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{"Parameter value contains invalid text."});
            QCOMPARE(form.sgCategoryParams->Cells(1, 1), QStringLiteral("2"));
            form.sgCategoryParams->Edit(1, 1);
            form.edtParamValue->setText(QStringLiteral("3.5"));
            form.sgCategoryParams->CommitEditor();
            QCOMPARE(form.sgCategoryParams->Cells(1, 1), QStringLiteral("3.5"));
            QVERIFY(!form.MethodSaved());
        }));
        QCOMPARE(FBed.Value("SELECT alg_param_value FROM email_algorithm_param WHERE alg_param_name = 'min_hits'"),
                 QStringLiteral("3.5"));
        QCOMPARE(FBed.Value("SELECT alg_param_value FROM email_algorithm_param WHERE alg_param_name = 'confidence'"),
                 QStringLiteral("0.75"));
        QCOMPARE(FBed.Value("SELECT algorithm_name FROM email_active_algorithm"), QStringLiteral("Tallyra Keyword"));
    }

    // The parameters are the method's own: Delete (key or grid menu) offers nothing and the row stays, for
    // the method whose values are written as for the one whose values are only shown; what the grid
    // shows at closing is what the window shows when opened again.
    void parameterRowsAreNotDeleted_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("name");
        QTest::newRow("keyword") << QStringLiteral("Keyword categorisation") << QStringLiteral("min_hits");
        QTest::newRow("AI") << QStringLiteral("AI categorisation") << QStringLiteral("confidence");
    }
    void parameterRowsAreNotDeleted()
    {
        QFETCH(QString, method);
        QFETCH(QString, name);
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailAlgorithmForm &form) {
            EalChoose(form.cbAlgorithms, method);
            TRQGridFrame *grid = form.sgCategoryParams;
            QCOMPARE(grid->Cells(0, 1), name);
            grid->GoToCell(0, 1);
            QCOMPARE(grid->ProposeDelete(false, true), daNone);
            MessageBoxHook::Reset();
            // Yes is prepared although no question is expected: if one did come, it would be
            // confirmed, and the checks on the row below would fail.
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            grid->Grid()->setFocus();
            QTest::keyClick(grid->Grid(), Qt::Key_Delete);
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
            // The heading and the one parameter.
            QCOMPARE(grid->RowCount(), 2);
            // The row's object is checked as well, since a row can be marked as deleted and still
            // be held by the grid.
            QVERIFY(grid->RQObjects(1) && !grid->RQObjects(1)->IsDeleted());
        }));
        // A second window reads everything from the database again. It opens on the chosen method
        // because closing the first one made that method active.
        QVERIFY(InWindow([&](TEmailAlgorithmForm &form) {
            QCOMPARE(form.cbAlgorithms->currentText(), method);
            QCOMPARE(form.sgCategoryParams->RowCount(), 2);
            QCOMPARE(form.sgCategoryParams->Cells(0, 1), name);
        }));
    }

    // The parameter rows striped: the second and fourth data rows shaded, the third not, the current one
    // highlighted.
    void parameterRowsStriped()
    {
        // Three more parameters behind min_hits give four data rows, enough to see the stripes
        // with the first row taken by the highlight.
        Host().Exec("INSERT INTO email_algorithm_param (algorithm_name, alg_param_name, alg_param_value, list_order) "
                    "VALUES ('Tallyra Keyword', 'p3', '1', 3), ('Tallyra Keyword', 'p4', '1', 4), "
                    "('Tallyra Keyword', 'p5', '1', 5)");
        Host().Exec("UPDATE email_active_algorithm SET algorithm_name = 'Tallyra Keyword'");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailAlgorithmForm &form) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            TRQGridFrame *grid = form.sgCategoryParams;
            QCOMPARE(grid->RowCount(), 5);
            QVERIFY(!grid->Gridlines());
            // The current row is put on row 1, so that the highlight does not cover any of the
            // rows whose stripes are compared.
            grid->GoToCell(0, 1);
            SettleEvents();
            const QImage image = grid->Grid()->viewport()->grab().toImage();
            // Takes the grid's row number, heading included, and subtracts the fixed rows for the
            // model: with one heading, row 2 is model row 1. The pixel lies two inside the right
            // edge of the first column, at half the row's height.
            auto colour = [&](int Row) {
                const QRect r = grid->Grid()->visualRect(grid->Grid()->model()->index(Row - TRQGridFrame::FixedRows(), 0));
                return image.pixelColor(r.right() - 2, r.center().y());
            };
            const QColor window = ColorToQColor(clWindow);
            QCOMPARE(colour(1), ColorToQColor(clHighlight));
            QCOMPARE(colour(3), window);
            QColor shaded = window.toHsl();
            // Shaded means the window colour with its lightness lowered by 8 on a scale of 240,
            // about 0.033. A white window goes from 1.0 to about 0.967, which is roughly 246 of
            // 255.
            shaded.setHslF(shaded.hslHueF(), shaded.hslSaturationF(), shaded.lightnessF() - 8.0 / 240.0);
            for (int row : {2, 4}) {
                const QColor c = colour(row);
                // One step of play in each colour value, for the rounding between HSL and RGB.
                QVERIFY2(std::abs(c.red() - shaded.toRgb().red()) <= 1 && std::abs(c.blue() - shaded.toRgb().blue()) <= 1,
                         qPrintable(QStringLiteral("row %1: %2").arg(row).arg(c.name())));
            }
        }));
    }

    // "Save to file" read back by Python as lines; "Download from file" of files Python wrote in UTF-8
    // without a byte-order mark and in Latin-1.
    void keywordFiles()
    {
        if (EalPython(QStringLiteral("print('ok')")).trimmed() != QLatin1String("ok"))
            QSKIP("python3 is not available");
        QTemporaryDir dir;
        const QString saved = dir.filePath(QStringLiteral("orders.txt"));
        const QString utf8 = dir.filePath(QStringLiteral("utf8.txt"));
        const QString latin1 = dir.filePath(QStringLiteral("latin1.txt"));
        // Python writes each line break as CR LF here, so the check on the box also shows that no
        // carriage return is left at the end of a keyword. The umlauts are Python escapes, which
        // keeps the program text itself plain ASCII.
        EalPython(QStringLiteral("import sys; open(sys.argv[1], 'w', encoding='utf-8', newline='\\r\\n')"
                                 ".write('k\\u00f6p\\nbest\\u00e4llning\\n')"),
                  {utf8});
        EalPython(QStringLiteral("import sys; open(sys.argv[1], 'w', encoding='latin-1').write('r\\u00e4kning\\nbad word\\n')"),
                  {latin1});
        Host().Exec("UPDATE email_active_algorithm SET algorithm_name = 'Tallyra Keyword'");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailAlgorithmForm &form) {
            EalChoose(form.cbCategoryForKeyword, QStringLiteral("Orders"));
            // Saved first, while the box still holds the seeded keywords. The comparison at the
            // end of the test relies on this order.
            QVERIFY(RunInModal<QFileDialog>([&] { form.btnSaveAs->click(); }, [&](QFileDialog &d) {
                d.selectFile(saved);
                static_cast<QDialog &>(d).done(QDialog::Accepted); // the toolkit's own checks of the name are not under test
            }));
            QVERIFY(RunInModal<QFileDialog>([&] { form.btnOpen->click(); }, [&](QFileDialog &d) {
                QCOMPARE(d.windowTitle(), QStringLiteral("Download file for keyword"));
                d.selectFile(utf8);
                static_cast<QDialog &>(d).done(QDialog::Accepted); // the toolkit's own checks of the name are not under test
            }));
            QCOMPARE(form.memKeywords->toPlainText(), QStringLiteral("k\u00f6p\nbest\u00e4llning"));
            // Reading a file fills the box but stores nothing: the keywords stay unsaved until
            // they are saved or given up.
            QVERIFY(!form.KeywordsSaved());
            MessageBoxHook::Reset();
            // No gives up the keywords read from the file. After the change to Billing nothing is
            // unsaved, so closing leaves the table as it was for the second window.
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            EalChoose(form.cbCategoryForKeyword, QStringLiteral("Billing"));
        }));
        // A window of its own: the file dialog's list of the folder is read anew.
        QVERIFY(InWindow([&](TEmailAlgorithmForm &form) {
            EalChoose(form.cbCategoryForKeyword, QStringLiteral("Orders"));
            QVERIFY(RunInModal<QFileDialog>([&] { form.btnOpen->click(); }, [&](QFileDialog &d) {
                d.selectFile(latin1);
                static_cast<QDialog &>(d).done(QDialog::Accepted); // the toolkit's own checks of the name are not under test
            }));
            QCOMPARE(form.memKeywords->toPlainText(), QStringLiteral("r\u00e4kning\nbadword")); // the space filtered
            MessageBoxHook::Reset();
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            EalChoose(form.cbCategoryForKeyword, QStringLiteral("Billing"));
        }));
        // Read as Latin-1, every byte becomes a character, so a byte-order mark in front would
        // show up in the first keyword. The exact result proves that there is none.
        QCOMPARE(EalPython(QStringLiteral("import sys; print(open(sys.argv[1], encoding='latin-1').read().splitlines())"),
                           {saved})
                     .trimmed(),
                 QStringLiteral("['order', 'delivery']"));
    }

    // The file-name completion opened while choosing a keyword file leaves with the file dialog.
    void noCompletionStaysAfterTheFileDialog()
    {
        QTemporaryDir dir;
        // Both names start with "ord", so the completion has something to offer for the prefix
        // used below.
        for (const char *name : {"orders.txt", "ordersold.txt"}) {
            QFile f(dir.filePath(QLatin1String(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("order\n");
        }
        Host().Exec("UPDATE email_active_algorithm SET algorithm_name = 'Tallyra Keyword'");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailAlgorithmForm &form) {
            form.show();
            EalChoose(form.cbCategoryForKeyword, QStringLiteral("Orders"));
            QVERIFY(RunInModal<QFileDialog>(
                [&] { form.btnOpen->click(); },
                [&](QFileDialog &d) {
                    d.setDirectory(dir.path());
                    // fileNameEdit is the name that Qt's own file dialog gives its input line. A
                    // native dialog has no such child, so the test needs the Qt one.
                    auto *name = d.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                    QVERIFY(name && name->completer());
                    QCompleter *completer = name->completer();
                    // The folder's list is read in the background: the completion shows once it is there.
                    QTRY_VERIFY([&] {
                        completer->setCompletionPrefix(QStringLiteral("ord"));
                        completer->complete();
                        return completer->popup()->isVisible();
                    }());
                    // The dialog is accepted while the completion list is still open, which is the
                    // very case under test.
                    d.selectFile(dir.filePath(QStringLiteral("orders.txt")));
                    static_cast<QDialog &>(d).done(
                        QDialog::Accepted); // the toolkit's own checks of the name are not under test
                }));
            // dlgOpen belongs to the form and outlives a single opening, so its completers can
            // still be looked at after the dialog has closed.
            for (QCompleter *c : form.dlgOpen->findChildren<QCompleter *>())
                QVERIFY(!c->popup() || !c->popup()->isVisible());
            MessageBoxHook::Reset();
            // The file's single keyword differs from the stored two, so the change of category
            // asks. No leaves the table untouched.
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            EalChoose(form.cbCategoryForKeyword, QStringLiteral("Billing"));
        }));
    }

    void screenshot()
    {
        // Makes a picture for people and compares nothing, so it runs only when a folder for it is
        // named.
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        // The rows from init are taken out so that the picture shows the demo data alone. Rows
        // that refer to a category go before the categories themselves.
        Host().Exec("DELETE FROM email_category_keyword");
        Host().Exec("DELETE FROM email_algorithm_category");
        Host().Exec("DELETE FROM email_algorithm_param");
        Host().Exec("DELETE FROM email_category");
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailAlgorithmForm &form) {
            form.resize(460, 640);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            // Relies on the demo data having a category called Orders. Without it the combo box
            // would be left without a choice.
            EalChoose(form.cbCategoryForKeyword, QStringLiteral("Orders"));
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("categorisation-keywords.png"), "PNG"));
        }));
    }
};

// Supplies main with an application object and runs the private slots. The .moc file has to be
// included after it because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(TEmailAlgorithmFrmTest)
#include "emailalgorithmfrm_admin_qtest.moc"
