// The window "Task type assignment for e-mail and work item" inside Admin against the three test servers:
// opened by its action on the e-mail table of North, it shows the key columns, the task type and the
// comment, finds rules that can never take effect, and refuses what would break the table.
#include "routing/gui/taskevalfrm.h"

#include "routing/taskeval.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/findbar.h"
#include "shell/kit/gridrowmoveframe.h"
#include "shell/kit/gridframe.h"
#include "slevtreat_helper.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPoint>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QValidator>

#include <algorithm>

// Drives the real window against test servers: init inserts rights, task types and an e-mail table
// between Begin and Start, a test adds its rules with AddRules, and InWindow runs a lambda on the
// opened form. Values leave the lambda through captured locals and are compared after it, together
// with StoredRules and the message texts kept by MessageBoxHook. A failing QVERIFY or QCOMPARE
// inside a lambda returns from that lambda alone, so the checks after InWindow still run. Answers
// to message boxes must be queued before the action that asks.
class TTaskEvalFormTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TTaskEvalForm> FBed{QStringLiteral("actTaskEval")};

    TSpHost &Host() { return FBed.Servers->Host(); }
    bool InWindow(const std::function<void(TTaskEvalForm &)> &Inside) { return FBed.InWindow(Inside); }
    // Rules of North's e-mail table, each as "pattern_list|errand_id", in order.
    void AddRules(const QStringList &Rules)
    {
        // Incremented before it is bound, so the first rule gets position 1, and later calls to
        // StoredRules return the rules in the order of the list given here.
        int position = 0;
        for (const QString &rule : Rules) {
            // The bar separates patterns from task type, so neither part may hold one.
            // "*order~=fi|ORD" gives the patterns "*order" and "=fi" and the type "ORD";
            // "*other~|" gives an empty type, because value(1) returns an empty string for a part
            // that is empty or absent.
            const QStringList parts = rule.split(u'|');
            Host().Exec(QStringLiteral("INSERT INTO errand_eval_row (orgarea_name, media, direction, position, "
                                       "pattern_list, errand_id) VALUES ('nor', 'email', 'incoming', :p, :l, :e)"),
                        {{QStringLiteral("p"), ++position}, {QStringLiteral("l"), parts.value(0)},
                         {QStringLiteral("e"), parts.value(1)}});
        }
    }
    // Joins the cells of each row that has a rule, number column first, so a rule without a
    // comment ends in a bar: "1|order|Finnish|Order|". The mark " (deleted)" comes from the rule,
    // not from a cell, because a rule marked deleted can keep its row until a save.
    QStringList GridRows(TTaskEvalForm &Form)
    {
        QStringList rows;
        for (int r = 1; r < Form.rqgEval->RowCount(); ++r) {
            // The blank row at the end carries no rule and is left out, so the size of the result
            // is the number of rules shown, not RowCount() less the header.
            if (!Form.RuleAt(r))
                continue;
            QStringList cells;
            for (int c = 0; c < Form.rqgEval->ColCount(); ++c)
                cells << Form.rqgEval->Cells(c, r);
            rows << cells.join(u'|') + (Form.RuleAt(r)->IsDeleted() ? QStringLiteral(" (deleted)") : QString());
        }
        return rows;
    }
    // Reads the grid as it stands now, so it has to be called inside the lambda while the form
    // exists, and again after a column was moved, inserted or deleted.
    QStringList Captions(TTaskEvalForm &Form)
    {
        QStringList captions;
        for (int c = 0; c < Form.rqgEval->ColCount(); ++c)
            captions << Form.rqgEval->Captions(c);
        return captions;
    }
    // North's stored e-mail rules as "pattern_list|errand_id", in order.
    QStringList StoredRules()
    {
        // Reads the database and not the form, so it tells what a save really wrote. Sorting by
        // position makes a plain list comparison check the order as well as the content.
        return FBed.Column("SELECT pattern_list || '|' || errand_id FROM errand_eval_row WHERE orgarea_name = 'nor' "
                           "AND media = 'email' ORDER BY position");
    }
    // A left-button press, moves and the release in the header, at the middle of the columns named.
    static void DragHeader(TTaskEvalForm &Form, int From, const QList<int> &Over)
    {
        QHeaderView *header = Form.rqgEval->Grid()->horizontalHeader();
        // Qt delivers a header's mouse events through its viewport, so the events are sent there
        // and the points are in viewport coordinates.
        QWidget *port = header->viewport();
        // Works out the position at each call from the current layout and scroll offset. A column
        // 100 wide that starts at 40 gives x = 90.
        const auto centre = [header](int Col) {
            return QPoint(header->sectionViewportPosition(Col) + header->sectionSize(Col) / 2, header->height() / 2);
        };
        // Button is the one that changed and Held those down afterwards, as Qt reports them: a
        // move has no changed button but the left one held, a release has the left one changed and
        // none held. sendEvent delivers at once, so the drop has been handled when DragHeader
        // returns.
        const auto send = [port](QEvent::Type Type, const QPoint &At, Qt::MouseButton Button, Qt::MouseButtons Held) {
            QMouseEvent e(Type, QPointF(At), QPointF(port->mapToGlobal(At)), Button, Held, Qt::NoModifier);
            QApplication::sendEvent(port, &e);
        };
        send(QEvent::MouseButtonPress, centre(From), Qt::LeftButton, Qt::LeftButton);
        // Remembers the last point, so the release lands where the last move ended, or on the
        // pressed column when Over is empty.
        QPoint at = centre(From);
        for (int col : Over) {
            at = centre(col);
            send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
        }
        send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        // Column widths kept by one test's window are no other test's.
        ClearFormDataList();
        // Begin comes first and Start last: the rights, keys and tables in between are then in the
        // database when Start runs. Rules added by a test come later still, but before its window
        // opens.
        QVERIFY(FBed.Begin());
        GrantWholeAreas(Host());
        // The read-only test reads the task types without owning them.
        const bool readOnly = qstrcmp(QTest::currentTestFunction(), "withoutOwnTheWindowOnlyShows") == 0;
        // The right depends on the name of the running test function, compared as a string above.
        // Renaming that test without changing the string would give it "own" and make its checks
        // fail.
        Host().Exec(QStringLiteral("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, "
                                   "object_class_name, object_class_gui_description) VALUES ('admin', :r, :r, "
                                   "'errand', 'Task types')"),
                    {{QStringLiteral("r"), readOnly ? QStringLiteral("read") : QStringLiteral("own")}});
        // The key 'Errand' holds the task types as its set values, while 'subject' is a key whose
        // value the rules match.
        Host().Exec("INSERT INTO udata (udata_key, gui_description) VALUES ('Errand', 'Task type'), "
                    "('subject', 'Subject')");
        Host().Exec("INSERT INTO udata_subset (contact_source_type, udata_key) VALUES ('emailserver', 'subject')");
        // The tests write the id into a rule and read the description in the grid: ORD shows as
        // "Order", CMP as "Complaint".
        Host().Exec("INSERT INTO udata_set_value (udata_key, orgarea_name, set_value, set_value_gui_desc) VALUES "
                    "('Errand', 'nor', 'ORD', 'Order'), ('Errand', 'nor', 'CMP', 'Complaint')");
        // A second type described as "Order" is added for this one test. Elsewhere the
        // descriptions stay unique, which lets a test pick a type by its text.
        if (qstrcmp(QTest::currentTestFunction(), "taskTypesOfOneNameAreStoredByTheirId") == 0)
            Host().Exec("INSERT INTO udata_set_value (udata_key, orgarea_name, set_value, set_value_gui_desc) VALUES "
                        "('Errand', 'nor', 'ORD2', 'Order')");
        // The list fixes the key columns and their order: Subject is grid column 1 and Language
        // column 2, followed by the task type in 3 and the comment in 4. The literal column
        // numbers in the tests and the order of the patterns given to AddRules depend on it, so a
        // test that changes the list must number its columns anew.
        Host().Exec("INSERT INTO errand_eval_table (orgarea_name, media, direction, udata_list) VALUES "
                    "('nor', 'email', 'incoming', 'subject~language')");
        QVERIFY(FBed.Start());
    }
    void cleanup()
    {
        // Checked after each test and each of its data rows, so a refused call fails a test even
        // when its own checks look at something else.
        QVERIFY2(Host().MalformedCalls().isEmpty(), "a call the servers refused");
        FBed.End();
    }

    // Covers how stored patterns are displayed. The "*" of a part match is dropped, so "*order"
    // shows as "order", while "=exact" keeps its sign on a text key. On Language, "=fi" becomes
    // the name "Finnish", and the empty pattern after "~" becomes an empty cell.
    void showsTheRulesOfTheEmailTable()
    {
        AddRules({"*order~=fi|ORD", "=exact~|CMP"});
        QString title;
        QStringList rows;
        QStringList captions;
        // Starts with the value that would fail, so the test cannot pass when the lambda never got
        // as far as setting it. The other tests choose their starting values in the same way.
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
        // The second rule has a literal equals sign: the leading "*" makes "=lit" a text to be
        // contained and not an exact match. It also has no task type, which the hint for column 3
        // of row 2 must point out.
        AddRules({"=exact~|ORD", "*=lit~=fi|", "*part~|CMP"});
        QStringList hints;
        QVERIFY(InWindow([&](TTaskEvalForm &form) {
            hints << form.CellHint(0, 0, QString()) << form.CellHint(2, 0, QStringLiteral("Language"))
                  << form.CellHint(1, 1, QString()) << form.CellHint(1, 2, QString())
                  << form.CellHint(1, 3, QString()) << form.CellHint(3, 2, QString())
                  << form.CellHint(2, 2, QStringLiteral("Finnish"));
        }));
        // Follows the order of the calls above. Header cells are in row 0, where a key column adds
        // the right-click line to its caption; the last call shows that a cell with nothing to
        // explain gives back the text passed in.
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
        // Rules are tried from the top, and a text that contains "abc" also contains "ab", so row
        // 1 takes everything before row 2 is reached.
        QTest::newRow("part catches longer") << QStringList{"*ab~|ORD", "*abc~|ORD"}
                                             << QStringList{"The terms of row 1 catches everything row 2 would catch,\r\n"
                                                            "and thus renders row 2 useless.\r\nRemove row 2?"};
        // Row 1 matches the text "abc" alone, while row 2 also matches "xabcx", so row 2 still has
        // work to do and nothing is asked.
        QTest::newRow("exact catches only itself") << QStringList{"=abc~|ORD", "*abc~|ORD"} << QStringList{};
        // Row 1 has no term for the subject but requires Finnish. A subject with "abc" in another
        // language passes it by and reaches row 2.
        QTest::newRow("second condition missing") << QStringList{"~=fi|ORD", "*abc~|ORD"} << QStringList{};
        // The terms alone decide: the task types ORD and CMP differ, yet row 2 can never be
        // reached. Equal terms get a wording of their own.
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
            // No keeps the useless row, which is why the closing message then speaks of
            // inconsistencies; the second answer closes that message.
            MessageBoxHook::SetNextAnswers({QMessageBox::No, QMessageBox::Ok});
            form.ValidateData();
        }));
        // The last text is the closing message and is taken off, which leaves the questions asked
        // about rows. The test for an empty list matters because takeLast needs at least one
        // element.
        QStringList shown = MessageBoxHook::ShownTexts();
        const QString last = shown.isEmpty() ? QString() : shown.takeLast();
        QCOMPARE(shown, questions);
        QCOMPARE(last, questions.isEmpty()
                           ? QStringLiteral("Validation successful!")
                           : QStringLiteral("Validation complete. There were inconsistencies - review your data."));
    }

    void yesToAllDeletesEveryLaterRuleWithoutTerms()
    {
        // Rows 1, 3 and 4 have no terms at all. The answer given for row 1 covers the other two,
        // so one question is expected in place of three; row 2 has a term and stays.
        AddRules({"~|ORD", "*a~|ORD", "~|CMP", "~|ORD"});
        QStringList rows;
        QVERIFY(InWindow([&](TTaskEvalForm &form) {
            MessageBoxHook::SetNextAnswers({QMessageBox::YesToAll, QMessageBox::Ok});
            form.ValidateData();
            rows = GridRows(form);
        }));
        QCOMPARE(MessageBoxHook::ShownTexts(),
                 (QStringList{"No terms on row 1 makes it useless. Delete it?", "Validation successful!"}));
        // Deleted rules keep their rows and numbers and are just marked. The closing message still
        // reports success, because no useless rule is left unmarked.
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
            // The last row is the blank one in which a new rule is begun. Column 4 is the comment,
            // after the number, two keys and the task type.
            const int blank = grid->RowCount() - 1;
            grid->GoToCell(4, blank);
            grid->Edit(4, blank);
            form.edComment->setText(QStringLiteral("only a comment"));
            grid->CommitEditor();
            // Committing text in the blank row makes it a rule and adds a fresh blank row below
            // it, hence one row more.
            QCOMPARE(grid->RowCount(), before + 1);
            grid->GoToCell(1, 1);
            // The row is not removed within GoToCell but later, from the event loop, so the count
            // is polled until it falls back. A plain comparison here would run too early.
            QTRY_COMPARE(grid->RowCount(), before);
            after = grid->RowCount();
        }));
        QCOMPARE(after, before);
    }

    // A new rule given only a task type, left, and OK at once (before the row's removal was due): it goes
    // first, and the save asks nothing about it.
    void aNewRuleLeftJustBeforeOkGoesBeforeTheSave()
    {
        AddRules({"*order~|ORD"});
        bool open = true;
        QVERIFY(InWindow([&](TTaskEvalForm &form) {
            TRQGridFrame *grid = form.rqgEval;
            // Column 0 is the row number, so with two keys the task type is in column 3.
            const int col = form.KeyColumnCount() + 1;
            const int blank = grid->RowCount() - 1;
            grid->GoToCell(col, blank);
            grid->Edit(col, blank);
            QCOMPARE(grid->CurrentEditor(), static_cast<QWidget *>(form.cbValues));
            // Chosen by its id and not by its text, since the id is what the combo box keeps as
            // item data.
            form.cbValues->setCurrentIndex(form.cbValues->findData(QStringLiteral("CMP")));
            grid->CommitEditor();
            grid->GoToCell(1, 1);
            // No question is expected. If one came all the same, Cancel would keep the window
            // open, and both the list of texts and the open flag would show it.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            // The click follows the cell change with no event loop in between, so the delayed
            // removal has not run yet and the save itself has to drop the row first.
            form.btnOK->click();
            open = form.isVisible();
        }));
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{});
        QVERIFY(!open);
        QCOMPARE(StoredRules(), QStringList{"*order~|ORD"});
    }

    // The add button on a rule's row inserts a rule there; Escape gives it up with nothing typed, and OK at
    // once (the row never left) stores the table as it was, asking nothing.
    void anInsertGivenUpByEscapeLeavesNoRuleForOk()
    {
        AddRules({"*order~|ORD", "*other~|CMP"});
        bool open = true;
        int rowsAfterEscape = 0;
        QStringList rows;
        QVERIFY(InWindow([&](TTaskEvalForm &form) {
            TRQGridFrame *grid = form.rqgEval;
            grid->GoToCell(1, 1);
            // Brings the buttons up to date for the cell just entered, before the test looks at
            // the add button and clicks it.
            form.rmfUpDown->UpdateAddDelButtons();
            QVERIFY(form.rmfUpDown->btnAdd->isEnabled());
            form.rmfUpDown->btnAdd->click();
            QCOMPARE(grid->CurrentEditor(), static_cast<QWidget *>(form.edPattern));
            QTest::keyClick(form.edPattern, Qt::Key_Escape);
            // Escape normally closes a dialog. Here the cell editor has to take the key, so that
            // the window stays open.
            QVERIFY(form.isVisible());
            rowsAfterEscape = grid->RowCount();
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            form.btnOK->click();
            open = form.isVisible();
            // The rows are read just when the window stayed open, and serve as the failure message
            // below: they show which rule held up the save.
            if (open)
                rows = GridRows(form);
        }));
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{});
        QVERIFY2(!open, qPrintable(rows.join(u'\n')));
        QCOMPARE(rowsAfterEscape, 5); // the header, the inserted rule, the two rules, the blank row
        QCOMPARE(StoredRules(), (QStringList{"*order~|ORD", "*other~|CMP"}));
    }

    void theFindFilterStopsAddingAndDeletingNewRules()
    {
        AddRules({"*order~|ORD", "*other~|CMP"});
        QVERIFY(InWindow([&](TTaskEvalForm &form) {
            TRQGridFrame *grid = form.rqgEval;
            // Built by hand and put into both the table and the grid, so it is a new rule that was
            // never stored. Pattern indexes count the keys from 0 while grid columns count from 1,
            // so pattern 0 belongs in column 1. Its text contains "order", which keeps the row
            // visible under the filter.
            auto *rule = new TTaskEvalRow(form.Table());
            rule->SetPattern(0, QStringLiteral("order new"));
            rule->SetTaskType(QStringLiteral("ORD"));
            form.Table()->Rows()->Add(rule);
            grid->SetCells(1, grid->AddRow(rule), QStringLiteral("order new"));
            grid->SetEnableFind(true);
            grid->ShowFind(true, false);
            grid->FindBar()->SetCriterion(1, QStringLiteral("order"));
            QVERIFY(grid->HiddenCount() > 0);
            // The row is looked up again by its rule, because filtering changes which rows the
            // grid shows and where they are.
            int row = -1;
            for (int r = 1; r < grid->RowCount(); ++r) {
                if (form.RuleAt(r) == rule)
                    row = r;
            }
            QVERIFY(row > 0);
            grid->GoToCell(1, row);
            // Deleting a new rule would take its row out of the grid, which is not offered while
            // the filter is on.
            QCOMPARE(grid->ProposeDelete(false, false), daNone);
            // A stored rule can still be marked deleted.
            grid->GoToCell(1, 1);
            QCOMPARE(grid->ProposeDelete(false, false), daDelete);
            // Set to aaAdd beforehand, so the handler has to refuse actively by changing it to
            // aaNone; leaving it alone would fail the test.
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
            // One answer is enough, because one of the three calls asks. Subject has a pattern, so
            // it is asked about and kept. Language is empty in the rule and goes without a
            // question. Subject is then the last key column and is refused outright, again without
            // a question.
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
        // The length is the number of characters of the longer bound: 9 needs one, 10 two, 100
        // three.
        QTest::newRow("9") << 0 << 9 << 1;
        QTest::newRow("10") << 0 << 10 << 2;
        QTest::newRow("100") << 0 << 100 << 3;
        QTest::newRow("1") << 0 << 1 << 1;
        // The minus sign counts too: "-50" takes three characters although the maximum, 9, takes
        // one, so both bounds have to be looked at.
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
            // Changes a complete rule first, so the table has something to save and the refusal is
            // due to the second rule, which has no task type.
            form.rqgEval->SetCells(1, 1, QStringLiteral("changed"));
            // Drops the calls made while the window opened, so those looked at below were made
            // from the save onwards.
            Host().ClearCallLog();
            closed = form.SaveTable();
        }));
        QVERIFY(!closed);
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{"Some rows have undefined task type."});
        // Any call starting with AErrandEval fails the test unless its name ends in Provider: the
        // missing task type must be found before a change is sent.
        for (const QString &call : Host().CallLog())
            QVERIFY2(!call.startsWith(QLatin1String("AErrandEval")) || call.endsWith(QLatin1String("Provider")),
                     qPrintable(call));
    }

    void rulesWithoutTermsAreAskedAboutBeforeTheSave_data()
    {
        // The four answers combine two choices. Yes and Retry delete the rules without terms, No
        // and Cancel keep them; Yes and No save, Cancel and Retry do not. The column "stored" is
        // the database afterwards, "rows" the grid right after SaveTable.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("rows");
        const QStringList before{"*a~|ORD", "~|CMP"};
        // After a save the deleted rule has left the grid as well, and the typed "changed" is
        // stored as "*changed~": a part match on the subject and an empty pattern for the
        // language.
        QTest::newRow("yes deletes and saves") << int(QMessageBox::Yes) << true << QStringList{"*changed~|ORD"}
                                               << QStringList{"1|changed||Order|"};
        QTest::newRow("no keeps and saves") << int(QMessageBox::No) << true
                                            << QStringList{"*changed~|ORD", "~|CMP"}
                                            << QStringList{"1|changed||Order|", "2|||Complaint|"};
        QTest::newRow("cancel stays") << int(QMessageBox::Cancel) << false << before
                                      << QStringList{"1|changed||Order|", "2|||Complaint|"};
        // Nothing was saved, so the database keeps its old rules, while the grid still shows the
        // useless one with its deletion mark.
        QTest::newRow("retry deletes and stays") << int(QMessageBox::Retry) << false << before
                                                 << QStringList{"1|changed||Order|", "2|||Complaint| (deleted)"};
    }
    void rulesWithoutTermsAreAskedAboutBeforeTheSave()
    {
        QFETCH(int, answer);
        QFETCH(bool, saved);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, rows);
        AddRules({"*a~|ORD", "~|CMP"});
        bool result = !saved;
        QStringList shown;
        QVERIFY(InWindow([&](TTaskEvalForm &form) {
            // An edit that is really pending makes the cases differ in the database: it is stored
            // with Yes and No and is absent with Cancel and Retry.
            TypeInCell(form.rqgEval, 1, 1, QStringLiteral("changed"));
            MessageBoxHook::SetNextAnswers({QMessageBox::StandardButton(answer)});
            result = form.SaveTable();
            shown = GridRows(form);
        }));
        QCOMPARE(result, saved);
        QCOMPARE(MessageBoxHook::ShownTexts(),
                 QStringList{"The grid contains rows with no values to match, and thus will have no effect at all.\r\n"
                             "\r\nWould you like to delete the useless rows?\r\nClick [Yes] to delete the rows,\r\n"
                             "[No] to keep the rows,\r\n[Cancel] to keep the rows and review the data, or\r\n"
                             "[Retry] to delete the rows and review the data."});
        QCOMPARE(StoredRules(), stored);
        QCOMPARE(shown, rows);
    }

    void ctrlTabSavesAndMovesToTheNextSourceType()
    {
        AddRules({"*a~|ORD"});
        QString before, after;
        int index = -1, count = 0;
        QVERIFY(InWindow([&](TTaskEvalForm &form) {
            before = form.Table()->DBName();
            TypeInCell(form.rqgEval, 1, 1, QStringLiteral("changed"));
            const int start = form.tcTypes->currentIndex();
            count = form.tcTypes->count();
            // Key events go to the widget with the focus, so the form is made active and the grid
            // focused first. If no widget has the focus, the form itself gets the key.
            QApplication::setActiveWindow(&form);
            form.rqgEval->Grid()->setFocus();
            QWidget *focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : &form, Qt::Key_Tab, Qt::ControlModifier);
            // The distance moved, counted around the end of the tabs. With 4 tabs, going from the
            // last (3) to the first (0) gives (0 - 3 + 4) % 4 = 1.
            index = (form.tcTypes->currentIndex() - start + count) % count;
            after = form.Table() ? form.Table()->DBName() : QString();
        }));
        QCOMPARE(before, QStringLiteral("emailserver"));
        QVERIFY(count > 1);
        QCOMPARE(index, 1);
        QVERIFY(after != before);
        // The edit is stored although OK was never pressed: changing the source type saves the
        // table being left.
        QCOMPARE(StoredRules(), QStringList{"*changed~|ORD"});
    }

    // Two task types of one name: the one chosen is stored, and the editor opens on the rule's own.
    void taskTypesOfOneNameAreStoredByTheirId()
    {
        AddRules({"*order~|CMP", "*later~|ORD2"});
        QStringList opened;
        QVERIFY(InWindow([&](TTaskEvalForm &form) {
            TRQGridFrame *grid = form.rqgEval;
            const int col = form.KeyColumnCount() + 1;
            // Row 2 holds ORD2, whose text equals that of ORD. An editor that looked its entry up
            // by text could open on the wrong one, so the id of the current entry is checked.
            grid->GoToCell(col, 2);
            grid->Edit(col, 2);
            opened << form.cbValues->currentData().toString();
            grid->HideEditor();
            grid->GoToCell(col, 1);
            grid->Edit(col, 1);
            QCOMPARE(grid->CurrentEditor(), static_cast<QWidget *>(form.cbValues));
            const int second = form.cbValues->findData(QStringLiteral("ORD2"));
            QVERIFY(second >= 0);
            // Makes sure that the two entries really do read alike; otherwise the test would prove
            // nothing about storing by id.
            QCOMPARE(form.cbValues->itemText(second), QStringLiteral("Order"));
            form.cbValues->setCurrentIndex(second);
            grid->CommitEditor();
            form.done(QDialog::Accepted);
        }));
        QCOMPARE(opened, QStringList{"ORD2"});
        QCOMPARE(StoredRules(), (QStringList{"*order~|ORD2", "*later~|ORD2"}));
    }

    void okSavesTheTable()
    {
        AddRules({"*order~|ORD"});
        QVERIFY(InWindow([&](TTaskEvalForm &form) {
            // The leading "=" typed by the user is kept as the exact-match sign and no "*" is put
            // before it. The empty language pattern follows the separator, so the stored list is
            // "=fixed~".
            form.rqgEval->SetCells(1, 1, QStringLiteral("=fixed"));
            form.done(QDialog::Accepted);
        }));
        QCOMPARE(FBed.Column("SELECT pattern_list FROM errand_eval_row"), QStringList{"=fixed~"});
    }

    void duplicateCopiesOnlyCompleteRules_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<bool>("copied");
        // A copy needs at least one term and a task type, and the original must not be marked
        // deleted. The other three cases each break one of these conditions.
        QTest::newRow("complete") << "*order~=fi|ORD" << false << true;
        QTest::newRow("without task type") << "*order~=fi|" << false << false;
        QTest::newRow("without terms") << "~|ORD" << false << false;
        QTest::newRow("marked deleted") << "*order~=fi|ORD" << true << false;
    }
    void duplicateCopiesOnlyCompleteRules()
    {
        QFETCH(QString, rule);
        QFETCH(bool, deleted);
        QFETCH(bool, copied);
        AddRules({"*first~|CMP", rule});
        QStringList rows;
        bool editing = false;
        QVERIFY(InWindow([&](TTaskEvalForm &form) {
            TRQGridFrame *grid = form.rqgEval;
            if (deleted) {
                // Deleting a stored rule just marks it, so it keeps row 2 and can still be made
                // the current row for the attempt to copy it.
                grid->GoToCell(1, 2);
                grid->StdDel();
            }
            grid->GoToCell(2, 2);
            QCOMPARE(grid->ProposeDuplicate(false, true) != aaNone, copied);
            // Called even when nothing was proposed, to show that the action itself refuses too:
            // the grid must then still have two rules.
            grid->StdDuplicate(aaAdd);
            // A successful copy leaves the user in the first key cell of the new row 3, ready to
            // change what should differ from the original.
            editing = grid->CurrentEditor() && grid->Col() == 1 && grid->Row() == 3;
            grid->HideEditor();
            rows = GridRows(form);
            if (copied) {
                QVERIFY(form.RuleAt(3)->IsNew());
                form.done(QDialog::Accepted);
            }
        }));
        QCOMPARE(rows.size(), copied ? 3 : 2);
        QCOMPARE(editing, copied);
        if (copied) {
            QCOMPARE(rows.last(), QStringLiteral("3|order|Finnish|Order|"));
            // The copy follows its original and is stored with the same terms. Validation would
            // call it useless, but the save does not object to it.
            QCOMPARE(StoredRules(), (QStringList{"*first~|CMP", "*order~=fi|ORD", "*order~=fi|ORD"}));
        }
    }

    void insertPutsANewRuleAtTheCurrentRow()
    {
        AddRules({"*first~|CMP", "*second~|ORD"});
        QStringList rows;
        TAddAction proposed = aaNone, onBlank = aaNone;
        QVERIFY(InWindow([&](TTaskEvalForm &form) {
            TRQGridFrame *grid = form.rqgEval;
            grid->GoToCell(1, grid->RowCount() - 1);
            // On the blank row there is nothing to insert before, so a plain add is proposed; on a
            // rule's row the proposal is an insert.
            onBlank = grid->ProposeAdd();
            grid->GoToCell(3, 2);
            proposed = grid->ProposeAdd();
            grid->StdAddAction(proposed);
            // The current cell was in the task type column, yet editing starts with a pattern
            // editor, on the inserted row, which has taken over number 2.
            QVERIFY(grid->CurrentEditor() == form.edPattern);
            QCOMPARE(grid->Row(), 2);
            form.edPattern->setText(QStringLiteral("between"));
            grid->CommitEditor();
            // Column 3 is a drop-down list, so the text is looked up among its entries. With a
            // term and a type the new rule is complete, and the save has nothing to ask.
            TypeInCell(grid, 3, 2, QStringLiteral("Complaint"));
            rows = GridRows(form);
            form.done(QDialog::Accepted);
        }));
        QCOMPARE(onBlank, aaAdd);
        QCOMPARE(proposed, aaInsert);
        QCOMPARE(rows, (QStringList{"1|first||Complaint|", "2|between||Complaint|", "3|second||Order|"}));
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{});
        QCOMPARE(StoredRules(), (QStringList{"*first~|CMP", "*between~|CMP", "*second~|ORD"}));
    }

    void movingABlockOfRulesRenumbersThemAndSavesTheOrder()
    {
        AddRules({"*a~|ORD", "*b~|ORD", "*c~|CMP", "*d~|CMP"});
        QStringList rows;
        QVERIFY(InWindow([&](TTaskEvalForm &form) {
            TRQGridFrame *grid = form.rqgEval;
            grid->GoToCell(1, 2);
            QAbstractItemModel *m = grid->Grid()->model();
            // The model has no header row, so model rows 1 and 2 are grid rows 2 and 3, the rules
            // b and c. That is why the bottom of the selection is expected to be 3.
            grid->Grid()->selectionModel()->select(QItemSelection(m->index(1, 1), m->index(2, 1)),
                                                   QItemSelectionModel::ClearAndSelect);
            QCOMPARE(grid->Selection().Bottom, 3);
            form.rmfUpDown->UpdateMoveButtons();
            QVERIFY(form.rmfUpDown->btnUp->isEnabled());
            // The block moves as one, by one row: a, b, c, d becomes b, c, a, d. The numbers in
            // column 0 are given out afresh, and each rule keeps its task type.
            form.rmfUpDown->btnUp->click();
            rows = GridRows(form);
            form.done(QDialog::Accepted);
        }));
        QCOMPARE(rows, (QStringList{"1|b||Order|", "2|c||Complaint|", "3|a||Order|", "4|d||Complaint|"}));
        QCOMPARE(StoredRules(), (QStringList{"*b~|ORD", "*c~|CMP", "*a~|ORD", "*d~|CMP"}));
    }

    void theFindFilterStopsRowMovesAndTheBlankRow()
    {
        AddRules({"*order~|ORD", "*other~|CMP", "*order two~|ORD"});
        QVERIFY(InWindow([&](TTaskEvalForm &form) {
            TRQGridFrame *grid = form.rqgEval;
            const int withBlank = grid->RowCount();
            grid->SetEnableFind(true);
            grid->ShowFind(true, false);
            grid->FindBar()->SetCriterion(1, QStringLiteral("order"));
            // "other" does not contain "order", so one rule of the three is hidden.
            QCOMPARE(grid->HiddenCount(), 1);
            QVERIFY(!form.rmfUpDown->AllowMove());
            QVERIFY(!grid->EmptyEnding());
            // Header, three rules and the blank row make 5. The filter takes away the hidden rule
            // and the blank row, which leaves 3.
            QCOMPARE(grid->RowCount(), withBlank - 2);
            grid->ShowFind(false, false);
            QCOMPARE(grid->HiddenCount(), 0);
            QVERIFY(form.rmfUpDown->AllowMove());
            QVERIFY(grid->EmptyEnding());
            QCOMPARE(GridRows(form), (QStringList{"1|order||Order|", "2|other||Complaint|", "3|order two||Order|"}));
        }));
    }

    void draggingAKeyHeaderMovesTheColumnWithItsPatterns()
    {
        // Has to be changed before the window opens and reads the table. The columns are now 1
        // Subject, 2 Language, 3 Customer name, 4 task type and 5 comment, and each rule needs
        // three patterns.
        Host().Exec("UPDATE errand_eval_table SET udata_list = 'subject~language~customerName' WHERE media = 'email'");
        AddRules({"*order~=fi~*ACME|ORD"});
        QStringList captions, rows, ignored;
        int target = -1, noTarget = 0, imageShown = 0;
        QVERIFY(InWindow([&](TTaskEvalForm &form) {
            form.resize(700, 300);
            // "#" and the task type cannot be dragged; a drop on the task type is not taken.
            DragHeader(form, 0, {2});
            // Three drags that must change nothing: from the number column, from the task type,
            // and from a key onto the task type. The captions read afterwards must still be in the
            // opening order.
            DragHeader(form, 4, {1});
            DragHeader(form, 1, {4});
            ignored = Captions(form);
            QHeaderView *header = form.rqgEval->Grid()->horizontalHeader();
            QWidget *port = header->viewport();
            const QPoint from(header->sectionViewportPosition(1) + 5, header->height() / 2);
            const QPoint over(header->sectionViewportPosition(3) + header->sectionSize(3) / 2, header->height() / 2);
            // Sent step by step and not through DragHeader, because the drop target and the drag
            // image exist between the move and the release and have to be looked at there.
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), QPointF(port->mapToGlobal(from)), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(port, &press);
            QMouseEvent move(QEvent::MouseMove, QPointF(over), QPointF(port->mapToGlobal(over)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(port, &move);
            target = form.DragTarget();
            imageShown = int(form.findChildren<QLabel *>(QStringLiteral("lblDragImage")).size());
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(over), QPointF(port->mapToGlobal(over)),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(port, &release);
            noTarget = form.DragTarget();
            // Added to the count taken during the drag: one label while dragging and none after
            // the drop make the expected 1.
            imageShown += int(form.findChildren<QLabel *>(QStringLiteral("lblDragImage")).size());
            captions = Captions(form);
            rows = GridRows(form);
            form.done(QDialog::Accepted);
        }));
        QCOMPARE(ignored, (QStringList{"#", "Subject", "Language", "Customer name", "Task type", "Comment"}));
        QCOMPARE(target, 3);
        QCOMPARE(noTarget, -1);
        QCOMPARE(imageShown, 1);
        // Subject takes the place of the column it was dropped on, and the two columns it passed
        // move one to the left. The patterns go with their keys, so "*order~=fi~*ACME" is stored
        // as "=fi~*ACME~*order".
        QCOMPARE(captions, (QStringList{"#", "Language", "Customer name", "Subject", "Task type", "Comment"}));
        QCOMPARE(rows, QStringList{"1|Finnish|ACME|order|Order|"});
        QCOMPARE(FBed.Column("SELECT udata_list FROM errand_eval_table WHERE media = 'email'"),
                 QStringList{"language~customerName~subject"});
        QCOMPARE(StoredRules(), QStringList{"=fi~*ACME~*order|ORD"});
    }

    void editorsFollowTheKeysDataType_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QString>("refused");
        // The text in the last column must be refused by the validator: here a control character,
        // below a letter in a number and a letter in a telephone number.
        QTest::newRow("string") << 1 << 256
                                << "Enter text (max 256 characters). A leading \"=\" means exact match, otherwise "
                                   "the text need only match a part of the key value."
                                << QStringLiteral("a\u0001b");
        // The bounds 1 and 9 both have one digit, so the editor takes a single character.
        QTest::newRow("integer 1 to 9") << 2 << 1 << "Enter number [1:9]" << "x";
        QTest::newRow("phone number") << 3 << 80 << "Enter telephone number (max 80 characters)" << "12a";
    }
    void editorsFollowTheKeysDataType()
    {
        QFETCH(int, column);
        QFETCH(int, maxLength);
        QFETCH(QString, placeholder);
        QFETCH(QString, refused);
        // The key may be there already, in which case the statement leaves it alone and does not
        // fail.
        Host().Exec("INSERT OR IGNORE INTO udata (udata_key, gui_description) VALUES ('Ani', 'Caller')");
        Host().Exec("UPDATE errand_eval_table SET udata_list = 'subject~prio~Ani' WHERE media = 'email'");
        // Two separators stand for three empty patterns, one for each key of the changed list. The
        // cell is therefore empty when its editor opens.
        AddRules({"~~|ORD"});
        int length = 0;
        QString cue;
        QValidator::State state = QValidator::Acceptable;
        QVERIFY(InWindow([&](TTaskEvalForm &form) {
            form.rqgEval->GoToCell(column, 1);
            form.rqgEval->Edit(column, 1);
            QVERIFY(form.rqgEval->CurrentEditor() == form.edPattern);
            length = form.edPattern->maxLength();
            cue = form.edPattern->placeholderText();
            // The cue is read whole over the cells to the right, as far as the grid's data area goes (a line
            // edit's size hint is 17 "x" wide besides its margins and frame).
            QLineEdit *ed = form.edPattern;
            const QFontMetrics fm(ed->font());
            const int need = fm.horizontalAdvance(cue) + ed->sizeHint().width() - 17 * fm.horizontalAdvance(QLatin1Char('x'));
            QWidget *vp = form.rqgEval->Grid()->viewport();
            // From the editor's left edge to the right edge of the grid's data area, in global
            // coordinates because the two widgets have different origins. If the cue needs 500
            // pixels and 300 are left, a width of 300 is enough.
            const int room = vp->mapToGlobal(QPoint(vp->width(), 0)).x() - ed->mapToGlobal(QPoint(0, 0)).x();
            QVERIFY2(ed->width() >= std::min(need, room),
                     qPrintable(QStringLiteral("%1 px of %2 (room %3)").arg(ed->width()).arg(need).arg(room)));
            QString text = refused;
            int pos = 0;
            state = form.edPattern->validator()->validate(text, pos);
            form.rqgEval->HideEditor();
        }));
        QCOMPARE(length, maxLength);
        QCOMPARE(cue, placeholder);
        QCOMPARE(state, QValidator::Invalid);
    }

    void columnWidthsAreKeptPerKey()
    {
        AddRules({"*order~=fi|ORD"});
        QVERIFY(InWindow([&](TTaskEvalForm &form) {
            // Unusual widths, so that they can hardly be mistaken for ones the window works out
            // itself. Closing with Accepted keeps them for the next window.
            form.rqgEval->SetColWidth(1, 157);
            form.rqgEval->SetColWidth(4, 91);
            form.done(QDialog::Accepted);
        }));
        // Reopened with the columns in another order: the widths follow their keys.
        Host().Exec("UPDATE errand_eval_table SET udata_list = 'language~subject' WHERE media = 'email'");
        int subject = 0, comment = 0;
        QVERIFY(InWindow([&](TTaskEvalForm &form) {
            // Subject is now column 2 and must bring along the 157 it was given as column 1. The
            // comment is still column 4, so its 91 stays in place.
            subject = form.rqgEval->ColWidth(2);
            comment = form.rqgEval->ColWidth(4);
        }));
        QCOMPARE(subject, 157);
        QCOMPARE(comment, 91);
    }

    void theMenuInsertsAKeyOfTheSubsetBeforeTheCurrentColumn()
    {
        AddRules({"*order~=fi|ORD"});
        int validateItems = 0;
        QStringList offered, captions;
        QVERIFY(InWindow([&](TTaskEvalForm &form) {
            TRQGridFrame *grid = form.rqgEval;
            // The current column decides where the new key goes: with Language current, it is
            // inserted as column 2 and Language moves to 3.
            grid->GoToCell(2, 1);
            // Prepared twice on purpose: the menu is made ready anew each time it opens, and its
            // entries must not pile up. "Validate data" is therefore expected exactly once.
            grid->PrepareGridMenu();
            grid->PrepareGridMenu();
            for (QAction *a : grid->GridMenu()->actions())
                validateItems += a->text() == QLatin1String("Validate data") ? 1 : 0;
            for (QAction *a : form.pmiInsertColumn->actions())
                offered << a->text();
            QVERIFY(form.pmiInsertColumn->isEnabled());
            for (QAction *a : form.pmiInsertColumn->actions()) {
                if (a->text() == QLatin1String("Customer name"))
                    a->trigger();
            }
            captions = Captions(form);
            form.done(QDialog::Accepted);
        }));
        QCOMPARE(validateItems, 1);
        // The e-mail subset's keys that are not columns yet.
        QVERIFY2(offered.contains(QStringLiteral("Customer name")) && !offered.contains(QStringLiteral("Subject")) &&
                     !offered.contains(QStringLiteral("Language")),
                 qPrintable(offered.join(u',')));
        QCOMPARE(captions, (QStringList{"#", "Subject", "Customer name", "Language", "Task type", "Comment"}));
        QCOMPARE(FBed.Column("SELECT udata_list FROM errand_eval_table WHERE media = 'email'"),
                 QStringList{"subject~customerName~language"});
        // The existing rule gets an empty pattern at the new place, so "*order~=fi" becomes
        // "*order~~=fi". Without it, "=fi" would slip to the customer name.
        QCOMPARE(StoredRules(), QStringList{"*order~~=fi|ORD"});
    }

    void withoutOwnTheWindowOnlyShows()
    {
        AddRules({"*order~=fi|ORD"});
        bool editable = true, blank = true, mover = true, typed = true;
        QStringList items;
        QVERIFY(InWindow([&](TTaskEvalForm &form) {
            TRQGridFrame *grid = form.rqgEval;
            editable = form.Editable();
            blank = grid->EmptyEnding();
            // Without the right to change rules the row mover is given no grid, so it has nothing
            // to move, add or delete.
            mover = form.rmfUpDown->Grid() != nullptr;
            typed = grid->IsCellEditable(1, 1);
            grid->GoToCell(1, 1);
            grid->PrepareGridMenu();
            for (QAction *a : grid->GridMenu()->actions()) {
                // Entries that do not apply may be in the menu but hidden, so just the visible
                // ones are collected, without the separators.
                if (a->isVisible() && !a->isSeparator())
                    items << a->text();
            }
            // Accepting must not write anything either; the rule is compared with its original
            // form below.
            form.done(QDialog::Accepted);
        }));
        QVERIFY(!editable);
        QVERIFY(!blank);
        QVERIFY(!mover);
        QVERIFY(!typed);
        QVERIFY2(items.contains(QStringLiteral("Validate data")), qPrintable(items.join(u',')));
        // Validating only reads and stays on offer, while the entries that would change the table
        // must not be visible.
        for (const char *item : {"Insert column", "Delete column", "Delete unused rows"})
            QVERIFY2(!items.contains(QLatin1String(item)), item);
        QCOMPARE(StoredRules(), QStringList{"*order~=fi|ORD"});
    }

    void screenshot()
    {
        const QString dir = ScreenshotFolder();
        // Without the folder the test is skipped, not failed, so ordinary runs write no file.
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR not set");
        AddRules({"*order~=fi|ORD", "*complaint~|CMP", "=Invoice~=en|ORD"});
        QVERIFY(InWindow([&](TTaskEvalForm &form) {
            form.resize(760, 380);
            form.show();
            // The window is drawn after it has been exposed, so the picture is taken once that has
            // happened. The folder must exist already: save does not create it, and returns false.
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QVERIFY(form.grab().save(QDir(dir).filePath(QStringLiteral("task-type-assignment.png"))));
        }));
    }
};

// Supplies main with a QApplication, which the widgets need. The include after it brings in the
// meta-object code that Q_OBJECT requires for a class declared in a source file.
QTEST_MAIN(TTaskEvalFormTest)
#include "taskevalfrm_admin_qtest.moc"
