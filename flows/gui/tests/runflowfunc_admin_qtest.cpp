// Administrator procedures in Admin's own session against the test servers: the catalogue the session may
// see, one run with its arguments joined, the reply in a grid frame (a truncated reply, one without rows)
// and the refusals made before any call.
#include "flows/flowfunc.h"
#include "flows/gui/runflowfunc.h"

#include "base/exceptions.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/kit/gridframe.h"

#include <QTest>

#include <memory>

class TRunFlowFuncAdminTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;
    std::unique_ptr<TFlowFuncList> FFuncs;

    int Runs() { return FBed.Servers->Host().CallCount(QStringLiteral("SnadmExecuteProc_2")); }
    static QStringList Row(const TRQGridFrame &Grid, int R)
    {
        QStringList cells;
        for (int c = 0; c < Grid.ColCount(); ++c)
            cells << Grid.Cells(c, R);
        return cells;
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        QVERIFY(FBed.Start());
        FFuncs.reset(TFlowFuncList::CreateFromDB());
    }
    void cleanup()
    {
        FFuncs.reset();
        FBed.EndChecked();
    }

    // Without elevated access the protected procedure is not offered; the arguments run joined by "~".
    void argumentsRunJoinedAndFillTheGrid()
    {
        QStringList names;
        for (int i = 0; i < FFuncs->Count(); ++i)
            names << FFuncs->GetItem(i)->GuiName();
        QCOMPARE(names,
                 QStringList({"Call parameter list", "Flows by name", "Objects of a flow", "Visits since"}));
        TFlowFunc *objects = FFuncs->GetById(2);
        QVERIFY(objects);
        objects->Args().GetItem(0)->SetValue(QStringLiteral("1"));
        objects->Args().GetItem(2)->SetValue(QStringLiteral("abc"));
        TRQGridFrame grid;
        bool truncated = true;
        bool empty = true;
        QCOMPARE(RunFlowFunc(*objects, grid, truncated, empty), 0);
        QVERIFY(!truncated);
        QVERIFY(!empty);
        QCOMPARE(
            FBed.Column(QStringLiteral("SELECT agent_name || ' ' || param_list FROM admin_procedure_run")),
            QStringList({"admin 1~~abc"}));
        QCOMPARE(Row(grid, 0), QStringList({"dialog_object_id", "dialog_object_name", "type_name", "note"}));
        QCOMPARE(grid.RowCount(), 1 + 18);
        QCOMPARE(Row(grid, 1), QStringList({"1", "Welcome", "Start object", "abc"}));
        QCOMPARE(grid.Row(), 1);
        for (int c = 0; c < grid.ColCount(); ++c)
            QVERIFY(grid.ColWidth(c) > 0);
    }

    // 50000: the rows that came, success, Truncated; no rows: the headers alone, Empty.
    void truncatedAndEmptyReplies()
    {
        TRQGridFrame grid;
        bool truncated = false;
        bool empty = true;
        QCOMPARE(RunFlowFunc(*FFuncs->GetById(4), grid, truncated, empty), 0);
        QVERIFY(truncated);
        QVERIFY(!empty);
        QCOMPARE(grid.RowCount(), 1 + 2);
        QCOMPARE(Row(grid, 2), QStringList({"2", "Priority", "I"}));

        TFlowFunc *since = FFuncs->GetById(5);
        since->Args().GetItem(0)->SetValue(QStringLiteral("2026.01.01 00:00:00"));
        QCOMPARE(RunFlowFunc(*since, grid, truncated, empty), 0);
        QVERIFY(!truncated);
        QVERIFY(empty);
        QCOMPARE(grid.ColCount(), 2);
        QCOMPARE(Row(grid, 0), QStringList({"dialog_flow_id", "dialog_object_id"}));
        QVERIFY(grid.IsEmpty());
        QVERIFY(grid.RowIsBlank(1));
    }

    // A "~" in a value and a protected procedure without elevated access: refused before any call.
    void refusalsBeforeAnyCall()
    {
        TRQGridFrame grid;
        bool truncated = false;
        bool empty = false;
        TFlowFunc *byName = FFuncs->GetById(1);
        byName->Args().GetItem(0)->SetValue(QStringLiteral("Main~1"));
        const int before = Runs();
        QVERIFY_THROWS_EXCEPTION(ERQException, RunFlowFunc(*byName, grid, truncated, empty));
        TFlowFunc reset(3, QStringLiteral("Reset statistics"));
        reset.SetProtected(true);
        QVERIFY_THROWS_EXCEPTION(ERQException, RunFlowFunc(reset, grid, truncated, empty));
        QCOMPARE(Runs(), before);
        // A server refusal is the caller's to show: its code comes back.
        TFlowFunc unknown(42, QStringLiteral("Unknown"));
        QCOMPARE(RunFlowFunc(unknown, grid, truncated, empty), 50002);
    }
};

QTEST_MAIN(TRunFlowFuncAdminTest)
#include "runflowfunc_admin_qtest.moc"
