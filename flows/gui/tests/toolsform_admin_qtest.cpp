// The dialog "Tools and functions" opened from the flow editor in Admin against the test servers: the
// argument row per procedure, the typed editors' filters, and the reply texts of a run.
#include "flowwindow_helper.h"

#include "flows/flowfunc.h"
#include "flows/gui/toolsform.h"
#include "shell/kit/spinedit.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

// Drives the dialog as a user would: InTools clicks the Tools button of a flow window and runs the
// checks while the dialog is modal. Choose picks a procedure by its visible name, Type enters an
// argument through the grid's own editor, and Row reads a grid row back. The names and replies
// expected here depend on what the test servers offer.
class TToolsFormAdminTest : public QObject
{
    Q_OBJECT
    TDialogueBed Bed;

    // QVERIFY2 leaves only this helper, so an unknown name records a failure while the calling
    // test goes on with the previous selection.
    static void Choose(TToolsForm &Dlg, const QString &Name)
    {
        const int i = Dlg.cbFunc->findText(Name);
        QVERIFY2(i >= 0, qPrintable(Name));
        Dlg.cbFunc->setCurrentIndex(i);
    }
    // In the argument grid, row 0 holds the argument names and row 1 their values.
    static QStringList Row(const TRQGridFrame &Grid, int R)
    {
        QStringList cells;
        for (int c = 0; c < Grid.ColCount(); ++c)
            cells << Grid.Cells(c, R);
        return cells;
    }
    // Types Text into the argument cell of column Col.
    static QString Type(TToolsForm &Dlg, int Col, const QString &Text)
    {
        // GoToCell comes first because the text filter looks up the argument type by the grid's
        // current column.
        Dlg.rqgInput->GoToCell(Col, 1);
        Dlg.rqgInput->Edit(Col, 1);
        auto *edit = qobject_cast<QLineEdit *>(Dlg.rqgInput->CurrentEditor());
        if (!edit)
            return QStringLiteral("<no editor>");
        // setText emits textChanged, so the filter has already run when the text is read back. The
        // return value is therefore what the filter left, taken before the commit.
        edit->setText(Text);
        const QString shown = edit->text();
        Dlg.rqgInput->CommitEditor();
        return shown;
    }
    bool InTools(const std::function<void(TToolsForm &)> &Inside)
    {
        // Starts as false, so a window that never runs the callback counts as a failure.
        bool opened = false;
        const bool frm = Bed.InWindow([&](TDialogueFrm &Form) {
            opened = RunInModal<TToolsForm>([&] { Form.btnTools->click(); }, Inside);
        });
        return frm && opened;
    }

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init()
    {
        // The rights are granted between Begin and Start, so they are in place when Start runs.
        QVERIFY(Bed.Begin());
        GrantDialogueFlows(Bed, QStringLiteral("own"));
        QVERIFY(Bed.Start());
    }
    void cleanup() { Bed.EndChecked(); }

    // Three arguments, then one: the surplus columns lose header, value and argument; an integer starts at 0.
    void argumentRowFollowsTheProcedure()
    {
        QVERIFY(InTools([&](TToolsForm &Dlg) {
            QCOMPARE(Dlg.windowTitle(), QStringLiteral("Tools and functions"));
            QVERIFY(!Dlg.btnGo->isEnabled());
            Choose(Dlg, QStringLiteral("Objects of a flow"));
            QVERIFY(Dlg.btnGo->isEnabled());
            QCOMPARE(Dlg.memDescription->toPlainText(), QStringLiteral("The objects of one flow by name"));
            QVERIFY(!Dlg.rqgInput->isHidden());
            QCOMPARE(Row(*Dlg.rqgInput, 0), QStringList({"Flow", "Name part", "Note"}));
            QCOMPARE(Row(*Dlg.rqgInput, 1), QStringList({"0", "", ""}));
            QCOMPARE(Dlg.rqgInput->Control(0), static_cast<QWidget *>(Dlg.sedValue));
            QCOMPARE(Dlg.rqgInput->Control(1), static_cast<QWidget *>(Dlg.edtValue));
            // Leaves a value in column 1 that the switch to a procedure with one argument has to
            // remove.
            Type(Dlg, 1, QStringLiteral("Men"));
            Choose(Dlg, QStringLiteral("Flows by name"));
            QCOMPARE(Row(*Dlg.rqgInput, 0), QStringList({"Name part", "", ""}));
            QCOMPARE(Row(*Dlg.rqgInput, 1), QStringList({"", "", ""}));
            // A surplus column must also let go of its argument object, which belongs to the
            // procedure chosen before.
            QVERIFY(!Dlg.rqgInput->ColObject(1));
            QVERIFY(!Dlg.rqgInput->ColObject(2));
            // A procedure without arguments hides the row and its label instead of showing an
            // empty grid.
            Choose(Dlg, QStringLiteral("Call parameter list"));
            QVERIFY(Dlg.rqgInput->isHidden());
            QVERIFY(Dlg.lblInput->isHidden());
        }));
    }

    // What each argument type lets through.
    void typedArgumentsFilterWhatIsTyped()
    {
        QVERIFY(InTools([&](TToolsForm &Dlg) {
            Choose(Dlg, QStringLiteral("Flows by name"));
            // The tilde is dropped because it separates the arguments in the parameter list.
            QCOMPARE(Type(Dlg, 0, QStringLiteral("Main~line")), QStringLiteral("Mainline"));
            Choose(Dlg, QStringLiteral("Visits since"));
            // The letters a and b go; digits, dots, the space and the colon stay.
            QCOMPARE(Type(Dlg, 0, QStringLiteral("2026a.01.0b1 12:00")), QStringLiteral("2026.01.01 12:00"));
        }));
    }

    // The reply texts: truncated rows in the normal colour, an empty set, a server error in red without rows.
    void replyTexts()
    {
        QVERIFY(InTools([&](TToolsForm &Dlg) {
            Choose(Dlg, QStringLiteral("Call parameter list"));
            Dlg.btnGo->click();
            QVERIFY(!Dlg.ReplyIsError());
            QVERIFY(!Dlg.memReply->isHidden());
            QCOMPARE(Dlg.memReply->toPlainText(),
                     QStringLiteral("Input generated a larger data set than was returned. Please revise the input "
                                    "parameter values and try again."));
            QVERIFY(!Dlg.rqgOutput->isHidden());
            // One header row plus two data rows: a truncated set still shows the rows that did
            // arrive.
            QCOMPARE(Dlg.rqgOutput->RowCount(), 1 + 2);

            Choose(Dlg, QStringLiteral("Visits since"));
            Type(Dlg, 0, QStringLiteral("2026.01.01 00:00:00"));
            Dlg.btnGo->click();
            QCOMPARE(Dlg.memReply->toPlainText(), QStringLiteral("An Empty data set was returned."));
            QVERIFY(Dlg.rqgOutput->isHidden());

            Choose(Dlg, QStringLiteral("Objects of a flow"));
            Type(Dlg, 0, QStringLiteral("1"));
            Type(Dlg, 1, QStringLiteral("Wel"));
            Dlg.btnGo->click();
            // A run with rows and nothing to report leaves the reply text empty, which hides the
            // box.
            QVERIFY(Dlg.memReply->isHidden());
            QVERIFY(!Dlg.rqgOutput->isHidden());
            // The newest row is the run just made. Three arguments, 1, Wel and an empty note, are
            // joined by tildes, hence the one at the end.
            QCOMPARE(Bed.Column(QStringLiteral("SELECT param_list FROM admin_procedure_run ORDER BY rowid DESC "
                                               "LIMIT 1")),
                     QStringList({"1~Wel~"}));

            // The arguments stay in the grid, so the second click repeats the same call and only
            // the injected result code differs.
            TSpFault fault;
            fault.ResultCode = 50002;
            Bed.Servers->Host().InjectFault(QStringLiteral("SnadmExecuteProc_2"), fault);
            Dlg.btnGo->click();
            QVERIFY(Dlg.ReplyIsError());
            // The dialog writes CR LF after the number; the text box keeps that as one line break
            // and returns it as a single LF.
            QCOMPARE(Dlg.memReply->toPlainText(), QStringLiteral("Error code: 50002\n"));
            QCOMPARE(Dlg.memReply->palette().color(QPalette::Text), QColor(Qt::red));
            QVERIFY(Dlg.rqgOutput->isHidden());
        }));
    }
};

QTEST_MAIN(TToolsFormAdminTest)
#include "toolsform_admin_qtest.moc"
