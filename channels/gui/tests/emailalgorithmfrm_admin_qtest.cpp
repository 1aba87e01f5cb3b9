// The window "Methods for categorisation" inside Admin against the three test servers: the layout per
// kind of method, the category names, the keywords (saving, the question before leaving them, a refused
// addition), the read-only view of the AI method, the parameter values, and the keyword files read and
// written by an outside reader.
#include "channels/gui/emailalgorithmfrm.h"

#include "base/gui/controlhelpers.h"
#include "channels/emailalgorithm.h"
#include "model/textchecks.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/core/colour.h"
#include "shell/kit/gridframe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

void EalChoose(QComboBox *Box, const QString &Text)
{
    Box->setCurrentIndex(Box->findText(Text, Qt::MatchExactly));
}

// Runs python3 with the program and gives what it printed (empty when it failed).
QString EalPython(const QString &Program, const QStringList &Args = {})
{
    QProcess p;
    p.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), Program} + Args);
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TEmailAlgorithmFrmTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;
    QStringList FShown;

    TSpHost &Host() { return FBed.Servers->Host(); }
    bool InWindow(const std::function<void(TEmailAlgorithmForm &)> &Inside)
    {
        return RunInActionWindow<TEmailAlgorithmForm>(*FBed.Main, QStringLiteral("actCategorizationAlgs"), Inside,
                                                      true);
    }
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
    void init()
    {
        QVERIFY(FBed.Begin());
        FShown.clear();
        SetModelInfoBox([this](const QString &Message) { FShown << Message; });
        FBed.Servers->AppServer().GrantRight(QStringLiteral("admin"), QStringLiteral("email"), QStringLiteral("own"));
        Host().Exec("INSERT INTO email_category (category_name) VALUES ('Billing'), ('Orders')");
        Host().Exec("INSERT INTO email_category_keyword (category_name, keyword) VALUES ('Orders', 'order'), "
                    "('Orders', 'delivery'), ('Billing', 'invoice')");
        Host().Exec("INSERT INTO email_algorithm_category (algorithm_name, category_name, category_active) VALUES "
                    "('Tallyra Keyword', 'Billing', 1), ('Tallyra AI', 'Orders', 1)");
        Host().Exec("INSERT INTO email_algorithm_param (algorithm_name, alg_param_name, alg_param_value, "
                    "alg_param_type, list_order) VALUES ('Tallyra Keyword', 'min_hits', '2', 'integer', 1), "
                    "('Tallyra AI', 'confidence', '0.75', 'float', 1)");
    }
    void cleanup()
    {
        SetModelInfoBox({});
        FBed.EndChecked();
    }

    // Pattern matching shows the method list alone; the keyword method everything; the AI method no
    // keywords; an unknown method warns. The method chosen last becomes active on closing.
    void layoutPerKind()
    {
        Host().Exec("INSERT INTO email_algorithm (algorithm_name, list_order) VALUES ('Bayes', 4)");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailAlgorithmForm &form) {
            QCOMPARE(form.windowTitle(), QStringLiteral("Methods for categorisation"));
            QCOMPARE(form.cbAlgorithms->currentText(), QStringLiteral("Pattern-matching only"));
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
            QCOMPARE(FBed.Value("SELECT algorithm_name FROM email_active_algorithm"), QStringLiteral("Tallyra Keyword"));
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            EalChoose(form.cbAlgorithms, QStringLiteral("Bayes"));
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{"Unknown type of algorithm (Bayes) "});
            QVERIFY(!form.gbAlgorithmProperties->isVisibleTo(&form));
            EalChoose(form.cbAlgorithms, QStringLiteral("Pattern-matching only"));
        }));
        QCOMPARE(FBed.Value("SELECT algorithm_name FROM email_active_algorithm"), QStringLiteral("Patternmatching only"));
    }

    // Opening, looking at a category's keywords and closing writes nothing.
    void openAndCloseWritesNothing()
    {
        Host().Exec("UPDATE email_active_algorithm SET algorithm_name = 'Tallyra Keyword'");
        QVERIFY(FBed.Start());
        Host().ClearCallLog();
        QVERIFY(InWindow([&](TEmailAlgorithmForm &form) {
            EalChoose(form.cbCategoryForKeyword, QStringLiteral("Orders"));
            EalChoose(form.cbCategoryForKeyword, QStringLiteral("Billing"));
            QVERIFY(form.MethodSaved() && form.KeywordsSaved());
        }));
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
        QTest::newRow("31") << QString(31, QLatin1Char('a')) << QStringLiteral("The category name was too long (max 30)");
        QTest::newRow("empty") << QString() << QStringLiteral("The category cannot be created without name.");
    }
    void categoryNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        QString shown;
        QCOMPARE(ValidCategoryName(name, shown), message.isEmpty());
        QCOMPARE(shown, message);
    }

    // Adding through the input box and deleting with the question; activation ticks written on closing.
    void categoriesAddedAndDeleted()
    {
        Host().Exec("UPDATE email_active_algorithm SET algorithm_name = 'Tallyra Keyword'");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailAlgorithmForm &form) {
            QVERIFY(RunInModal<QInputDialog>([&] { form.btnAddCategory->click(); }, [](QInputDialog &input) {
                QCOMPARE(input.windowTitle(), QStringLiteral("New category"));
                input.setTextValue(QStringLiteral("  Support "));
                input.accept();
            }));
            QCOMPARE(form.clbCategories->currentItem()->text(), QStringLiteral("Support"));
            QCOMPARE(form.cbCategoryForKeyword->findText(QStringLiteral("Support")), 2);
            QVERIFY(form.MethodSaved()); // a new category is not an activation
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            QVERIFY(RunInModal<QInputDialog>([&] { form.btnAddCategory->click(); }, [](QInputDialog &input) {
                input.setTextValue(QStringLiteral("Two words"));
                input.accept();
            }));
            QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
            QCOMPARE(form.clbCategories->count(), 3);
            form.clbCategories->setCurrentRow(1); // Orders
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            form.btnDelCategory->click();
            QCOMPARE(MessageBoxHook::ShownTexts().last(), QStringLiteral("Do you want to delete Orders?"));
            QCOMPARE(form.clbCategories->currentItem()->text(), QStringLiteral("Billing"));
            form.clbCategories->item(1)->setCheckState(Qt::Checked); // Support
            QVERIFY(!form.MethodSaved());
        }));
        QCOMPARE(FBed.Column("SELECT category_name FROM email_category ORDER BY 1"), (QStringList{"Billing", "Support"}));
        QCOMPARE(FBed.Column("SELECT category_name || '=' || category_active FROM email_algorithm_category WHERE "
                             "algorithm_name = 'Tallyra Keyword' ORDER BY 1"),
                 (QStringList{"Billing=1", "Support=1"}));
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
            QTest::keyClicks(form.memKeywords, QStringLiteral("x"));
            QVERIFY(!form.KeywordsSaved());
            QCOMPARE(form.memKeywords->palette().color(QPalette::Text), QColor(Qt::blue));
            QTest::keyClick(form.memKeywords, Qt::Key_Backspace);
            QVERIFY(form.KeywordsSaved());
            const int beeps = BeepCount();
            QTest::keyClicks(form.memKeywords, QStringLiteral(" !"));
            QCOMPARE(form.memKeywords->toPlainText(), QStringLiteral("order\ndelivery"));
            QVERIFY(BeepCount() > beeps);
            Host().ClearCallLog();
            form.btnSaveKeywords->click();
            QCOMPARE(Writes(), 0);
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            form.memKeywords->setPlainText(QStringLiteral("Alpha\nalpha\n\nBeta\n") + QString(30, QLatin1Char('c')) +
                                           QLatin1Char('\n') + QString(31, QLatin1Char('d')));
            form.btnSaveKeywords->click();
            QCOMPARE(MessageBoxHook::ShownTexts(),
                     QStringList{"The keyword was too long (max 30) and will not be saved"});
            QVERIFY(form.KeywordsSaved());
            Host().ClearCallLog();
        }));
        QCOMPARE(Writes(), 0); // nothing left to write on closing
        QCOMPARE(FBed.Column("SELECT keyword FROM email_category_keyword WHERE category_name = 'Orders' ORDER BY id"),
                 (QStringList{"Alpha", "Beta", QString(30, QLatin1Char('c'))}));
    }

    // A refused addition leaves the keywords unsaved, so closing sends them again; Cancel on the question
    // puts the list back on the category the box shows.
    void refusedKeywordAndCancel()
    {
        Host().Exec("UPDATE email_active_algorithm SET algorithm_name = 'Tallyra Keyword'");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailAlgorithmForm &form) {
            EalChoose(form.cbCategoryForKeyword, QStringLiteral("Orders"));
            form.memKeywords->setPlainText(QStringLiteral("order\nparcel"));
            TSpFault fault;
            fault.ResultCode = 2;
            Host().InjectFault("AEmailAddCatKeyword", fault);
            form.btnSaveKeywords->click();
            QVERIFY(!form.KeywordsSaved());
            QVERIFY(!FShown.isEmpty());
            Host().ClearFaults();
            MessageBoxHook::Reset();
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            EalChoose(form.cbCategoryForKeyword, QStringLiteral("Billing"));
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{"Do you want to save the keywords?"});
            QCOMPARE(form.cbCategoryForKeyword->currentText(), QStringLiteral("Orders"));
            QCOMPARE(form.KeywordCategory(), QStringLiteral("Orders"));
            QCOMPARE(form.memKeywords->toPlainText(), QStringLiteral("order\nparcel"));
        }));
        QCOMPARE(FBed.Column("SELECT keyword FROM email_category_keyword WHERE category_name = 'Orders' ORDER BY id"),
                 (QStringList{"order", "parcel"}));
    }

    // The AI method's activation and values are shown, not changed; the keyword method's value edit takes
    // decimal numbers, asks for others, and the value is written on closing.
    void parameters()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailAlgorithmForm &form) {
            EalChoose(form.cbAlgorithms, QStringLiteral("AI categorisation"));
            QVERIFY(!(form.clbCategories->item(0)->flags() & Qt::ItemIsUserCheckable));
            QVERIFY(!form.sgCategoryParams->IsCellEditable(1, 1));
            EalChoose(form.cbAlgorithms, QStringLiteral("Keyword categorisation"));
            QVERIFY(form.clbCategories->item(0)->flags() & Qt::ItemIsUserCheckable);
            form.sgCategoryParams->GoToCell(1, 1);
            form.sgCategoryParams->Edit(1, 1);
            QCOMPARE(form.sgCategoryParams->CurrentEditor(), static_cast<QWidget *>(form.edtParamValue));
            QCOMPARE(form.edtParamValue->text(), QStringLiteral("2"));
            form.edtParamValue->selectAll();
            QTest::keyClicks(form.edtParamValue, QStringLiteral("3a,.5"));
            QCOMPARE(form.edtParamValue->text(), QStringLiteral("3.5"));
            form.edtParamValue->setText(QStringLiteral("3.5.1"));
            MessageBoxHook::Reset();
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
        EalPython(QStringLiteral("import sys; open(sys.argv[1], 'w', encoding='utf-8', newline='\\r\\n')"
                                 ".write('k\\u00f6p\\nbest\\u00e4llning\\n')"),
                  {utf8});
        EalPython(QStringLiteral("import sys; open(sys.argv[1], 'w', encoding='latin-1').write('r\\u00e4kning\\nbad word\\n')"),
                  {latin1});
        Host().Exec("UPDATE email_active_algorithm SET algorithm_name = 'Tallyra Keyword'");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailAlgorithmForm &form) {
            EalChoose(form.cbCategoryForKeyword, QStringLiteral("Orders"));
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
            QVERIFY(!form.KeywordsSaved());
            MessageBoxHook::Reset();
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
        QCOMPARE(EalPython(QStringLiteral("import sys; print(open(sys.argv[1], encoding='latin-1').read().splitlines())"),
                           {saved})
                     .trimmed(),
                 QStringLiteral("['order', 'delivery']"));
    }

    void screenshot()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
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
            EalChoose(form.cbCategoryForKeyword, QStringLiteral("Orders"));
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("categorisation-keywords.png"), "PNG"));
        }));
    }
};

QTEST_MAIN(TEmailAlgorithmFrmTest)
#include "emailalgorithmfrm_admin_qtest.moc"
