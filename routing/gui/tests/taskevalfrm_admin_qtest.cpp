// The window "Task type assignment for e-mail and work item" inside Admin against the three test servers:
// opened by its action on the e-mail table of North, it shows the key columns, the task type and the
// comment, finds rules that can never take effect, and refuses what would break the table.
#include "routing/gui/taskevalfrm.h"

#include "routing/taskeval.h"
#include "shell/kit/findbar.h"
#include "shell/kit/gridframe.h"
#include "slevtreat_helper.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

class TTaskEvalFormTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;

    TSpHost &Host() { return FBed.Servers->Host(); }
    bool InWindow(const std::function<void(TTaskEvalForm &)> &Inside)
    {
        return RunInActionWindow<TTaskEvalForm>(*FBed.Main, QStringLiteral("actTaskEval"), Inside);
    }
    // Rules of North's e-mail table, each as "pattern_list|errand_id", in order.
    void AddRules(const QStringList &Rules)
    {
        int position = 0;
        for (const QString &rule : Rules) {
            const QStringList parts = rule.split(u'|');
            Host().Exec(QStringLiteral("INSERT INTO errand_eval_row (orgarea_name, media, direction, position, "
                                       "pattern_list, errand_id) VALUES ('nor', 'email', 'incoming', :p, :l, :e)"),
                        {{QStringLiteral("p"), ++position}, {QStringLiteral("l"), parts.value(0)},
                         {QStringLiteral("e"), parts.value(1)}});
        }
    }
    QStringList GridRows(TTaskEvalForm &Form)
    {
        QStringList rows;
        for (int r = 1; r < Form.rqgEval->RowCount(); ++r) {
            if (!Form.RuleAt(r))
                continue;
            QStringList cells;
            for (int c = 0; c < Form.rqgEval->ColCount(); ++c)
                cells << Form.rqgEval->Cells(c, r);
            rows << cells.join(u'|') + (Form.RuleAt(r)->IsDeleted() ? QStringLiteral(" (deleted)") : QString());
        }
        return rows;
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        GrantWholeAreas(Host());
        Host().Exec("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, "
                    "object_class_name, object_class_gui_description) VALUES ('admin', 'own', 'Own', 'errand', "
                    "'Task types')");
        Host().Exec("INSERT INTO udata (udata_key, gui_description) VALUES ('Errand', 'Task type'), "
                    "('subject', 'Subject')");
        Host().Exec("INSERT INTO udata_subset (contact_source_type, udata_key) VALUES ('emailserver', 'subject')");
        Host().Exec("INSERT INTO udata_set_value (udata_key, orgarea_name, set_value, set_value_gui_desc) VALUES "
                    "('Errand', 'nor', 'ORD', 'Order'), ('Errand', 'nor', 'CMP', 'Complaint')");
        Host().Exec("INSERT INTO errand_eval_table (orgarea_name, media, direction, udata_list) VALUES "
                    "('nor', 'email', 'incoming', 'subject~language')");
        QVERIFY(FBed.Start());
    }
    void cleanup()
    {
        QVERIFY2(Host().MalformedCalls().isEmpty(), "a call the servers refused");
        FBed.End();
    }

    void showsTheRulesOfTheEmailTable()
    {
        AddRules({"*order~=fi|ORD", "=exact~|CMP"});
        QString title;
        QStringList rows;
        QStringList captions;
        bool note = true;
        QVERIFY(InWindow([&](TTaskEvalForm &form) {
            title = form.windowTitle();
            rows = GridRows(form);
            for (int c = 0; c < form.rqgEval->ColCount(); ++c)
                captions << form.rqgEval->Captions(c);
            note = form.lblNote->isVisible();
        }));
        QCOMPARE(title, QStringLiteral("Task type assignment for e-mail and work item"));
        QCOMPARE(captions, (QStringList{"#", "Subject", "Language", "Task type", "Comment"}));
        QCOMPARE(rows, (QStringList{"1|order|Finnish|Order|", "2|=exact||Complaint|"}));
        QVERIFY(!note);
    }

    void hintsExplainTheCells()
    {
        AddRules({"=exact~|ORD", "*=lit~=fi|", "*part~|CMP"});
        QStringList hints;
        QVERIFY(InWindow([&](TTaskEvalForm &form) {
            hints << form.CellHint(0, 0, QString()) << form.CellHint(2, 0, QStringLiteral("Language"))
                  << form.CellHint(1, 1, QString()) << form.CellHint(1, 2, QString())
                  << form.CellHint(1, 3, QString()) << form.CellHint(3, 2, QString())
                  << form.CellHint(2, 2, QStringLiteral("Finnish"));
        }));
        QCOMPARE(hints, (QStringList{"Row", "Language\nRight-click to add or delete columns.",
                                     "The value of Subject must be exactly \"exact\"",
                                     "The value of Subject must contain the string \"=lit\"",
                                     "The value of Subject must contain the string \"part\"",
                                     "Task type is missing here, so this row will not be saved.", "Finnish"}));
    }

    void validationFindsRulesThatCatchLaterOnes_data()
    {
        QTest::addColumn<QStringList>("rules");
        QTest::addColumn<QStringList>("questions");
        QTest::newRow("part catches longer") << QStringList{"*ab~|ORD", "*abc~|ORD"}
                                             << QStringList{"The terms of row 1 catches everything row 2 would catch,\r\n"
                                                            "and thus renders row 2 useless.\r\nRemove row 2?"};
        QTest::newRow("exact catches only itself") << QStringList{"=abc~|ORD", "*abc~|ORD"} << QStringList{};
        QTest::newRow("second condition missing") << QStringList{"~=fi|ORD", "*abc~|ORD"} << QStringList{};
        QTest::newRow("identical") << QStringList{"*abc~=en|ORD", "*abc~=en|CMP"}
                                   << QStringList{"The terms of row 1 are identical to those of row 2,\r\n"
                                                  "and thus renders row 2 useless.\r\nRemove row 2?"};
    }
    void validationFindsRulesThatCatchLaterOnes()
    {
        QFETCH(QStringList, rules);
        QFETCH(QStringList, questions);
        AddRules(rules);
        QVERIFY(InWindow([&](TTaskEvalForm &form) {
            MessageBoxHook::SetNextAnswers({QMessageBox::No, QMessageBox::Ok});
            form.ValidateData();
        }));
        QStringList shown = MessageBoxHook::ShownTexts();
        const QString last = shown.isEmpty() ? QString() : shown.takeLast();
        QCOMPARE(shown, questions);
        QCOMPARE(last, questions.isEmpty()
                           ? QStringLiteral("Validation successful!")
                           : QStringLiteral("Validation complete. There were inconsistencies - review your data."));
    }

    void yesToAllDeletesEveryLaterRuleWithoutTerms()
    {
        AddRules({"~|ORD", "*a~|ORD", "~|CMP", "~|ORD"});
        QStringList rows;
        QVERIFY(InWindow([&](TTaskEvalForm &form) {
            MessageBoxHook::SetNextAnswers({QMessageBox::YesToAll, QMessageBox::Ok});
            form.ValidateData();
            rows = GridRows(form);
        }));
        QCOMPARE(MessageBoxHook::ShownTexts(),
                 (QStringList{"No terms on row 1 makes it useless. Delete it?", "Validation successful!"}));
        QCOMPARE(rows, (QStringList{"1|||Order| (deleted)", "2|a||Order|", "3|||Complaint| (deleted)",
                                    "4|||Order| (deleted)"}));
    }

    void aNewRuleWithOnlyACommentGoesWhenLeft()
    {
        AddRules({"*a~|ORD"});
        int before = 0, after = 0;
        QVERIFY(InWindow([&](TTaskEvalForm &form) {
            TRQGridFrame *grid = form.rqgEval;
            before = grid->RowCount();
            const int blank = grid->RowCount() - 1;
            grid->GoToCell(4, blank);
            grid->Edit(4, blank);
            form.edComment->setText(QStringLiteral("only a comment"));
            grid->CommitEditor();
            QCOMPARE(grid->RowCount(), before + 1);
            grid->GoToCell(1, 1);
            QTRY_COMPARE(grid->RowCount(), before);
            after = grid->RowCount();
        }));
        QCOMPARE(after, before);
    }

    void theFindFilterStopsAddingAndDeletingNewRules()
    {
        AddRules({"*order~|ORD", "*other~|CMP"});
        QVERIFY(InWindow([&](TTaskEvalForm &form) {
            TRQGridFrame *grid = form.rqgEval;
            auto *rule = new TTaskEvalRow(form.Table());
            rule->SetPattern(0, QStringLiteral("order new"));
            rule->SetTaskType(QStringLiteral("ORD"));
            form.Table()->Rows()->Add(rule);
            grid->SetCells(1, grid->AddRow(rule), QStringLiteral("order new"));
            grid->SetEnableFind(true);
            grid->ShowFind(true, false);
            grid->FindBar()->SetCriterion(1, QStringLiteral("order"));
            QVERIFY(grid->HiddenCount() > 0);
            int row = -1;
            for (int r = 1; r < grid->RowCount(); ++r) {
                if (form.RuleAt(r) == rule)
                    row = r;
            }
            QVERIFY(row > 0);
            grid->GoToCell(1, row);
            QCOMPARE(grid->ProposeDelete(false, false), daNone);
            // A stored rule can still be marked deleted.
            grid->GoToCell(1, 1);
            QCOMPARE(grid->ProposeDelete(false, false), daDelete);
            TAddAction add = aaAdd;
            grid->OnAdd()(grid, row, true, add);
            QCOMPARE(add, aaNone);
        }));
    }

    void keyColumnsAreDeletedOnlyWhenAllowed()
    {
        AddRules({"*order~|ORD"});
        bool first = true, second = false, last = true;
        QStringList captions;
        QVERIFY(InWindow([&](TTaskEvalForm &form) {
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            first = form.DeleteColumn(1);
            second = form.DeleteColumn(2);
            last = form.DeleteColumn(1);
            for (int c = 0; c < form.rqgEval->ColCount(); ++c)
                captions << form.rqgEval->Captions(c);
        }));
        QVERIFY(!first);
        QVERIFY(second);
        QVERIFY(!last);
        QCOMPARE(MessageBoxHook::ShownTexts(),
                 QStringList{"The column \"Subject\" is not empty, are you sure you want to delete it?"});
        QCOMPARE(captions, (QStringList{"#", "Subject", "Task type", "Comment"}));
    }

    void integerEditorLength_data()
    {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("length");
        QTest::newRow("9") << 0 << 9 << 1;
        QTest::newRow("10") << 0 << 10 << 2;
        QTest::newRow("100") << 0 << 100 << 3;
        QTest::newRow("1") << 0 << 1 << 1;
        QTest::newRow("minimum -50") << -50 << 9 << 3;
    }
    void integerEditorLength()
    {
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, length);
        QCOMPARE(TTaskEvalForm::IntegerLength(minimum, maximum), length);
    }

    void anUndefinedTaskTypeStopsTheSaveBeforeAnyCall()
    {
        AddRules({"*order~|ORD", "*other~|"});
        bool closed = true;
        QVERIFY(InWindow([&](TTaskEvalForm &form) {
            form.rqgEval->SetCells(1, 1, QStringLiteral("changed"));
            Host().ClearCallLog();
            closed = form.SaveTable();
        }));
        QVERIFY(!closed);
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{"Some rows have undefined task type."});
        for (const QString &call : Host().CallLog())
            QVERIFY2(!call.startsWith(QLatin1String("AErrandEval")) || call.endsWith(QLatin1String("Provider")),
                     qPrintable(call));
    }

    void okSavesTheTable()
    {
        AddRules({"*order~|ORD"});
        QVERIFY(InWindow([&](TTaskEvalForm &form) {
            form.rqgEval->SetCells(1, 1, QStringLiteral("=fixed"));
            form.done(QDialog::Accepted);
        }));
        QCOMPARE(FBed.Column("SELECT pattern_list FROM errand_eval_row"), QStringList{"=fixed~"});
    }

    void screenshot()
    {
        const QString dir = ScreenshotFolder();
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR not set");
        AddRules({"*order~=fi|ORD", "*complaint~|CMP", "=Invoice~=en|ORD"});
        QVERIFY(InWindow([&](TTaskEvalForm &form) {
            form.resize(760, 380);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QVERIFY(form.grab().save(QDir(dir).filePath(QStringLiteral("task-type-assignment.png"))));
        }));
    }
};

QTEST_MAIN(TTaskEvalFormTest)
#include "taskevalfrm_admin_qtest.moc"
