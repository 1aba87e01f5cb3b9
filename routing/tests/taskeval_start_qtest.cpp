// The task-type assignment tables in Admin's own session against the test servers: the pattern forms as the
// server stores them, and what each table save sends, in the order the server received it.
#include "model/orgarea.h"
#include "routing/taskeval.h"

#include "base/exceptions.h"
#include "model/modelsession.h"
#include "model/udata.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "testserver/fixture.h"

#include <QRegularExpression>
#include <QTest>

#include <memory>

// Each test gets its own bed: init() seeds the tables, starts the session and builds FEval, and
// cleanup() takes them down again. The tests edit the e-mail table through the model, save it, and
// then check the stored rows, read by SQL, and the write calls the host logged.
class TTaskEvalStartTest : public QObject
{
    Q_OBJECT

    TAdminStartBed FBed;
    // Replaced within a test when the data must be read from the server again.
    std::unique_ptr<TTaskEval> FEval;

    TSpHost &Host() { return FBed.Servers->Host(); }
    // The task-type assignment writes since the last call, in order, without the common prefix.
    QStringList EvalWrites()
    {
        QStringList calls;
        // AErrandEvalSetRowPositions is listed as SetRowPositions; names ending in Provider are
        // left out.
        for (const QString &name : Host().CallLog()) {
            if (name.startsWith(QLatin1String("AErrandEval")) && !name.endsWith(QLatin1String("Provider")))
                calls << name.mid(int(qstrlen("AErrandEval")));
        }
        // Emptied so that the next call lists only what was sent after this one.
        Host().ClearCallLog();
        return calls;
    }
    TTaskEvalCST *Mail()
    {
        TTaskEvalCST *table = FEval->GetData(QStringLiteral("emailserver"));
        // The rules are asked for before the log is cleared, so that loading them adds nothing to
        // what a test counts.
        table->Rows();
        Host().ClearCallLog();
        return table;
    }
    QStringList StoredRows()
    {
        // One text per rule, such as 21:*order~=fi:ORD, in position order, so a single comparison
        // covers id, patterns, task type and order.
        return FBed.Column("SELECT eval_row_id || ':' || pattern_list || ':' || errand_id FROM errand_eval_row "
                           "WHERE orgarea_name = 'nor' AND media = 'email' ORDER BY position");
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        Host().Exec("INSERT INTO udata (udata_key, gui_description) VALUES ('Errand', 'Task type'), "
                    "('subject', 'Subject')");
        Host().Exec("INSERT INTO udata_set_value (udata_key, orgarea_name, set_value, set_value_gui_desc) VALUES "
                    "('Errand', 'nor', 'ORD', 'Order'), ('Errand', 'nor', 'CMP', 'Complaint')");
        Host().Exec("INSERT INTO errand_eval_table (orgarea_name, media, direction, udata_list) VALUES "
                    "('nor', 'email', 'incoming', 'subject~language')");
        // A pattern list holds one pattern per column, split by ~. A leading * marks a part match
        // and = an exact one; a backslash escapes a ~ or a backslash inside a pattern. Without the
        // C++ escapes, rule 22 is *\\*x\~y~, whose second pattern is empty.
        Host().Exec("INSERT INTO errand_eval_row (eval_row_id, orgarea_name, media, direction, position, pattern_list, "
                    "errand_id, comment) VALUES (21, 'nor', 'email', 'incoming', 1, '*order~=fi', 'ORD', 'a'), "
                    "(22, 'nor', 'email', 'incoming', 2, '*\\\\*x\\~y~', 'CMP', 'b'), "
                    "(23, 'nor', 'email', 'incoming', 3, '=exact~=en', 'ORD', 'c')");
        Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, subarea_name, "
                    "subarea_gui_description) VALUES ('admin', 'nor', 'North', '', '')");
        // The rows are seeded first so that the session starts with them in place; FindArea()
        // below needs the started session.
        QVERIFY(FBed.Start());
        FEval = std::make_unique<TTaskEval>(ModelSession().FindArea(QStringLiteral("nor")));
    }
    void cleanup()
    {
        // Runs after each test and each data row, so a malformed call fails even a test whose own
        // checks passed. The message may be built although the check holds, so first() must not be
        // reached on an empty list.
        QVERIFY2(Host().MalformedCalls().isEmpty(),
                 qPrintable(Host().MalformedCalls().isEmpty() ? QString() : Host().MalformedCalls().first().Problem));
        // The tables were built on an area of the session, so they go before the bed ends.
        FEval.reset();
        FBed.End();
    }

    void tableLoadsColumnsRowsAndCells()
    {
        TTaskEvalCST *table = Mail();
        QCOMPARE(table->Columns().size(), 2);
        QCOMPARE(table->Columns().at(0)->DBName(), QStringLiteral("subject"));
        TTaskEvalList *rows = table->Rows();
        QCOMPARE(rows->Count(), 3);
        // The * of a part match is not shown, and =fi in the language column appears as the
        // value's name.
        QCOMPARE(rows->GetItem(0)->Patterns(), (QStringList{"order", "Finnish"}));
        // Unescaped, this pattern starts with a backslash. It is shown doubled, because a single
        // one in front of the * would read as a literal star.
        QCOMPARE(rows->GetItem(1)->Patterns(), (QStringList{"\\\\*x~y", ""}));
        QCOMPARE(rows->GetItem(2)->Patterns(), (QStringList{"=exact", "English"}));
        QCOMPARE(rows->GetItem(1)->TaskType(), QStringLiteral("CMP"));
        QCOMPARE(rows->PositionText(), QStringLiteral("21~22~23"));
        QVERIFY(table->IsSaved() && rows->GetItem(0)->IsSaved());
        QVERIFY(FEval->ErrandKey() && FEval->ErrandKey()->ValueList()->Count() == 2);
        // Reading a pattern beyond the loaded ones pads and marks the rule.
        QCOMPARE(rows->GetItem(1)->Pattern(3), QString());
        QVERIFY(rows->GetItem(1)->IsChanged());
    }

    // Column 0 is the free-text subject, column 1 the language key with its value set. With two
    // columns each stored text has exactly one unescaped ~, also when one side is empty.
    void patternsTravelInServerForm_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("readBack");
        QTest::newRow("part match") << 0 << "abc" << "*abc~" << "abc";
        QTest::newRow("exact") << 0 << "=abc" << "=abc~" << "=abc";
        // A leading backslash takes the special meaning from the = or * after it, so this is
        // stored as a part match on the text =abc.
        QTest::newRow("literal equals") << 0 << "\\=abc" << "*=abc~" << "\\=abc";
        QTest::newRow("literal star") << 0 << "\\*abc" << "**abc~" << "\\*abc";
        QTest::newRow("tilde") << 0 << "a~b" << "*a\\~b~" << "a~b";
        QTest::newRow("backslash inside") << 0 << "a\\b" << "*a\\\\b~" << "a\\b";
        QTest::newRow("value name") << 1 << "Swedish" << "~=sv" << "Swedish";
        // A name outside the value set ends up as an empty pattern, while the save itself still
        // succeeds.
        QTest::newRow("not a value") << 1 << "Klingon" << "~" << "";
    }
    void patternsTravelInServerForm()
    {
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, readBack);
        TTaskEvalCST *table = Mail();
        auto *row = new TTaskEvalRow(table);
        row->SetPattern(column, typed);
        row->SetTaskType(QStringLiteral("ORD"));
        table->Rows()->Add(row);
        // Unlike MoveColumn() and DeleteRow(), edits made through Rows() are followed here by
        // marking the table.
        table->SetChanged();
        table->SaveToDB(true);
        QVERIFY(row->RowId() > 0);
        QCOMPARE(FBed.Column(QStringLiteral("SELECT pattern_list FROM errand_eval_row WHERE eval_row_id = %1")
                                 .arg(row->RowId())),
                 QStringList{stored});
        // A new TTaskEval, so that the pattern is decoded from its stored form and not taken from
        // the row typed above.
        FEval = std::make_unique<TTaskEval>(ModelSession().FindArea(QStringLiteral("nor")));
        TTaskEvalList *rows = FEval->GetData(QStringLiteral("emailserver"))->Rows();
        QCOMPARE(rows->Count(), 4);
        // Three rules are seeded, so the added one has index 3.
        QCOMPARE(rows->GetItem(3)->Pattern(column), readBack);
    }

    // Two values of one name in a key's value set: the pattern, kept by display name, takes the first one
    // and the log says so.
    void aValueNameTwiceTakesTheFirstAndSaysSo()
    {
        Host().Exec("INSERT INTO udata_set_value (udata_key, orgarea_name, set_value, set_value_gui_desc, "
                    "set_value_all_errands) VALUES ('language', 'nor', 'sv2', 'Swedish', 1)");
        // The one built in init() dates from before sv2 existed.
        FEval = std::make_unique<TTaskEval>(ModelSession().FindArea(QStringLiteral("nor")));
        TTaskEvalCST *table = Mail();
        auto *row = new TTaskEvalRow(table);
        row->SetPattern(1, QStringLiteral("Swedish"));
        row->SetTaskType(QStringLiteral("ORD"));
        table->Rows()->Add(row);
        table->SetChanged();
        const TRQObject *first = nullptr;
        // Follows the list's own order instead of assuming whether sv or sv2 comes first.
        for (TRQObject *v : *FEval->GetData(QStringLiteral("emailserver"))->Columns().at(1)->ValueList())
            if (!first && v->GetDisplayText() == QLatin1String("Swedish"))
                first = v;
        QVERIFY(first);
        const QString taken = first->DBName();
        const QString other = taken == QLatin1String("sv") ? QStringLiteral("sv2") : QStringLiteral("sv");
        // Must be registered before the save; Qt Test also fails the test if the message never
        // comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("two values named \"Swedish\" \\(%1 and "
                                                                             "%2\\): the pattern takes %1")
                                                                  .arg(taken, other)));
        table->SaveToDB(true);
        QCOMPARE(FBed.Column(QStringLiteral("SELECT pattern_list FROM errand_eval_row WHERE eval_row_id = %1")
                                 .arg(row->RowId())),
                 QStringList{QStringLiteral("~=") + taken});
    }

    void savesSendOnlyWhatChanged()
    {
        TTaskEvalCST *table = Mail();
        table->SaveToDB(true);
        QCOMPARE(EvalWrites(), QStringList{});
        // Rows moved: only the new order goes.
        table->Rows()->Move(2, 0);
        table->SetChanged();
        table->SaveToDB(true);
        // Move(2, 0) turns 21, 22, 23 into 23, 21, 22. The rules themselves are the same, so no
        // ChangeRow goes out.
        QCOMPARE(EvalWrites(), QStringList{"SetRowPositions"});
        QCOMPARE(StoredRows(), (QStringList{"23:=exact~=en:ORD", "21:*order~=fi:ORD", "22:*\\\\*x\\~y~:CMP"}));
        QVERIFY(table->IsSaved());
        table->SaveToDB(true);
        QCOMPARE(EvalWrites(), QStringList{});
    }

    void aColumnMoveSendsTheColumnsBeforeTheRows()
    {
        TTaskEvalCST *table = Mail();
        table->MoveColumn(1, 0);
        QCOMPARE(table->Rows()->GetItem(0)->Patterns(), (QStringList{"Finnish", "order"}));
        table->SaveToDB(true);
        // Stored patterns go by column position, so swapping the columns rewrites all three rules.
        // Their order is the same, so there is no SetRowPositions.
        QCOMPARE(EvalWrites(), (QStringList{"SetColumns", "ChangeRow", "ChangeRow", "ChangeRow"}));
        QCOMPARE(FBed.Column("SELECT udata_list FROM errand_eval_table WHERE media = 'email'"),
                 QStringList{"language~subject"});
        QCOMPARE(StoredRows().first(), QStringLiteral("21:=fi~*order:ORD"));
    }

    void deletingARuleAlreadyGoneSucceeds()
    {
        TTaskEvalCST *table = Mail();
        TTaskEvalRow *row = table->Rows()->GetItem(1);
        // Removed behind the model's back, so the DelRow sent later finds no such rule.
        Host().Exec("DELETE FROM errand_eval_row WHERE eval_row_id = 22");
        table->DeleteRow(row);
        QCOMPARE(table->Rows()->PositionText(), QStringLiteral("21~23"));
        table->SaveToDB(true);
        QCOMPARE(EvalWrites(), (QStringList{"DelRow", "SetRowPositions"}));
        QCOMPARE(table->Rows()->Count(), 2);
        QCOMPARE(table->LoadedPositions(), QStringLiteral("21~23"));
    }

    void aFailureRollsTheWholeTableBack()
    {
        TTaskEvalCST *table = Mail();
        table->Rows()->GetItem(0)->SetComment(QStringLiteral("changed"));
        auto *row = new TTaskEvalRow(table);
        row->SetPattern(0, QStringLiteral("new"));
        row->SetTaskType(QStringLiteral("CMP"));
        table->Rows()->Add(row);
        table->SetChanged();
        TSpFault fault;
        fault.ResultCode = 2;
        // The delete test shows the positions going after the row write, so failing this call
        // leaves earlier writes to be rolled back.
        Host().InjectFault(QStringLiteral("AErrandEvalSetRowPositions"), fault);
        QVERIFY_THROWS_EXCEPTION(ERQDatabaseException, table->SaveToDB(true));
        QCOMPARE(FBed.Column("SELECT comment FROM errand_eval_row ORDER BY position"), (QStringList{"a", "b", "c"}));
        // The marks outlast the rollback, so another save still has the comment and the new rule
        // to send.
        QVERIFY(table->Rows()->GetItem(0)->IsChanged());
        QVERIFY(!row->IsSaved());
        QCOMPARE(FBed.Column("SELECT COUNT(*) FROM errand_eval_row"), QStringList{"3"});
        QVERIFY(!table->IsSaved());
        QCOMPARE(table->Rows()->Count(), 4);
    }
};

QTEST_MAIN(TTaskEvalStartTest)
#include "taskeval_start_qtest.moc"
