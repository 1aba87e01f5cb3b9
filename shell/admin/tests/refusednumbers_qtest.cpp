// A number its edit refuses (past a limit, typed and left by Tab) is never stored: the window keeps and
// stores the value the edit holds after the refusal, the one from before, and a value that did not
// change is not sent. One table over the windows' number edits, in Admin against the test servers with
// the demo's rows.
#include "shell/admin/mainfrm.h"

#include "agentapp/gui/clientsettingsfrm.h"
#include "base/gui/messagedialogs.h"
#include "channels/gui/emailaccountframes.h"
#include "channels/gui/emailaccountsfrm.h"
#include "channels/gui/chatenginesfrm.h"
#include "channels/gui/emailpatternfrm.h"
#include "flows/gui/callparameditor.h"
#include "flows/gui/dialoguefrm.h"
#include "flows/gui/dlgqueryform.h"
#include "flows/gui/tests/objecteditor_helper.h"
#include "schedules/holidays.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/gridsformdata.h"
#include "shell/kit/spinedit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <functional>
#include <limits>

namespace refusednumbers {

template <class T> T &As(QDialog &W)
{
    return *static_cast<T *>(&W);
}

// Types Text into the edit as the administrator does (its text selected first) and leaves it by Tab.
void TypeAndTab(TSpinEdit *Edit, const QString &Text)
{
    QWidget *window = Edit->window();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    Edit->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(Edit->hasFocus());
    Edit->selectAll();
    QTest::keyClicks(Edit, Text);
    QTest::keyClick(Edit, Qt::Key_Tab);
    QTRY_VERIFY(!Edit->hasFocus());
}

// Types into a plain edit and leaves it, as the dialog's fields are filled.
void Fill(QLineEdit *Edit, const QString &Text)
{
    Edit->selectAll();
    Edit->del();
    QTest::keyClicks(Edit, Text);
    emit Edit->editingFinished();
}

struct TRefusedCase
{
    const char *Action;
    const char *Name;
    // Types the refused number into the window's edit (and what else the window needs), then OK.
    std::function<void(QDialog &, TAdminStartBed &)> Body;
    const char *Refusal;
    // What the servers hold afterwards: a query and its value (the one from before).
    const char *Query;
    const char *Stored;
};

QList<TRefusedCase> RefusedCases()
{
    const char *past65535 = "Integer is too large: it can be no larger than 65535.";
    const auto popPort = [](QDialog &w, TAdminStartBed &) {
        auto &form = As<TEmailAccountConfigForm>(w);
        ChooseArea(form.AreaFilter, QStringLiteral("North"));
        TRQGridFrame *grid = form.rqgSrvAccounts;
        grid->GoToCell(0, GridRowOfKey(grid, QStringLiteral("support@pop.north.example")));
        TypeAndTab(form.frmInfo->sedPopPort, QStringLiteral("99999"));
        QCOMPARE(form.frmInfo->sedPopPort->text(), QStringLiteral("110"));
        form.btnOK->click();
    };
    const auto smtpPort = [](QDialog &w, TAdminStartBed &) {
        auto &form = As<TEmailAccountConfigForm>(w);
        form.pcTabs->setCurrentWidget(form.tsSmtpServer);
        TRQGridFrame *grid = form.rqgSmtpServers;
        grid->GoToCell(0, GridRowOfKey(grid, QStringLiteral("smtp.north.example")));
        TypeAndTab(form.fmeSmtp->sedSMTPPort, QStringLiteral("70000"));
        QCOMPARE(form.fmeSmtp->sedSMTPPort->text(), QStringLiteral("587"));
        form.btnOK->click();
    };
    const auto addedAccount = [](QDialog &w, TAdminStartBed &) {
        auto &form = As<TEmailAccountConfigForm>(w);
        ChooseArea(form.AreaFilter, QStringLiteral("North"));
        const bool opened =
            RunInModal<TAccountAddForm>([&] { form.btnAdd->click(); }, [&](TAccountAddForm &dialog) {
                dialog.show();
                TfrmFrame *f = dialog.Frame();
                Fill(f->edtUsername, QStringLiteral("new"));
                Fill(f->edtPOPSrvName, QStringLiteral("pop.north.example"));
                Fill(f->edtPassword, QStringLiteral("Secret-9"));
                Fill(f->edtConfirmPass, QStringLiteral("Secret-9"));
                TypeAndTab(f->sedPopPort, QStringLiteral("70000"));
                QCOMPARE(f->sedPopPort->text(), QStringLiteral("110"));
                dialog.btnOK->click();
            });
        QVERIFY(opened);
        form.btnOK->click();
    };
    const auto chats = [](QDialog &w, TAdminStartBed &) {
        auto &form = As<TClientSettingsFrm>(w);
        ChooseArea(form.AreaFilter, QStringLiteral("East"));
        const QString before = form.sedChats->text();
        TypeAndTab(form.sedChats, QStringLiteral("9"));
        QCOMPARE(form.sedChats->text(), before);
        // Nothing changed: another area is shown without a question.
        const qsizetype asked = MessageBoxHook::ShownTexts().size();
        ChooseArea(form.AreaFilter, QStringLiteral("West"));
        QCOMPARE(MessageBoxHook::ShownTexts().mid(asked), QStringList());
        form.btnOK->click();
    };
    return {
        {"actEmailAccounts", "POP port", popPort, past65535,
         "SELECT pop_port FROM email_account WHERE account = 'support@pop.north.example'", "110"},
        {"actEmailAccounts", "SMTP port", smtpPort, past65535,
         "SELECT smtp_port FROM email_smtp_server WHERE smtp_name = 'smtp.north.example'", "587"},
        {"actEmailAccounts", "added account's POP port", addedAccount, past65535,
         "SELECT pop_port FROM email_account WHERE account = 'new@pop.north.example'", "110"},
        {"actClientSettings", "Number of chats to display", chats,
         "Integer is too large: it can be no larger than 4.",
         "SELECT COUNT(*) FROM admin_log WHERE object_name || ' ' || object_gui_description LIKE "
         "'%max_vis_chat_pan%'",
         "0"},
    };
}

// A grid's number cell past its editor's limits: the window, the cell (grid, column, row) and the text,
// and the message that names the limit.
struct TLimitCase
{
    const char *Action;
    const char *Name;
    std::function<void(QDialog &, TRQGridFrame *&, int &, int &)> Cell;
    const char *Typed;
    const char *Refusal;
    // What the servers hold after OK: a query and its value (the one from before); none: not asked.
    const char *Query = nullptr;
    const char *Stored = nullptr;
};

QList<TLimitCase> LimitCases()
{
    const auto engine = [](int Col, const char *Key) {
        return [Col, Key](QDialog &w, TRQGridFrame *&grid, int &col, int &row) {
            grid = As<TChatEnginesFrm>(w).rqgEngines;
            col = Col;
            row = GridRowOfKey(grid, QString::fromLatin1(Key));
        };
    };
    const auto patternMax = [](QDialog &w, TRQGridFrame *&grid, int &col, int &row) {
        auto &form = As<TEmailPatternMatchingForm>(w);
        form.pcTabs->setCurrentWidget(form.tsSpecs);
        form.rqgSpecs->GoToCell(0, GridRowOfName(form.rqgSpecs, QStringLiteral("Customer number")));
        grid = form.rqgPart;
        col = ptcMax;
        row = TRQGridFrame::FixedRows();
    };
    return {
        {"actChatEngines", "Max chats", engine(cecMaxChats, "web1"), "40000",
         "Integer is too large: it can be no larger than 32767.",
         "SELECT max_concurrent_chat FROM chat_engine WHERE chat_engine_name = 'web1'", "200"},
        // web2 lingers 20 seconds: its delay is at least three times that.
        {"actChatEngines", "Delay (max)", engine(cecDelay, "web2"), "50",
         "Integer is too small: it must be at least 60.",
         "SELECT client_max_read_delay FROM chat_engine WHERE chat_engine_name = 'web2'", "60"},
        {"actKeysNSpecs", "Max", patternMax, "2147483648",
         "Integer is too large: it can be no larger than 2147483647."},
    };
}

// A grid with number cells: the window, the grid's object name, the area it is looked at in (none: the
// window has no area filter) and whether it opens only with elevated access.
struct TGridNumberCase
{
    const char *Action;
    const char *Grid;
    const char *Area;
    bool Elevated = false;
};

QList<TGridNumberCase> GridNumberCases()
{
    return {
        {"actThresholds", "", "North"},
        {"actEscalationConstraints", "", "North"},
        {"actIVStorageRules", "rqgTasks", "North"},
        {"actDynamicDomains", "", nullptr},
        {"actTreatments", "", "North"},
        {"actAUdata", "", "North"},
        {"actSnSideExits", "", nullptr, true},
    };
}

} // namespace refusednumbers

using namespace refusednumbers;

class TRefusedNumbersTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
    }
    void cleanup()
    {
        FBed.EndForTheNextRow();
    }

    void aRefusedNumberIsNeverStored_data()
    {
        AddCaseRows(RefusedCases(), &TRefusedCase::Name);
    }
    void aRefusedNumberIsNeverStored()
    {
        QFETCH(int, index);
        const TRefusedCase c = RefusedCases().at(index);
        FBed.Servers->Host().ClearCallLog();
        MessageBoxHook::Activate();
        bool ran = false;
        QVERIFY(RunInActionWindow<QDialog>(
            *FBed.Main, QString::fromLatin1(c.Action),
            [&](QDialog &w) {
                w.show();
                QVERIFY(QTest::qWaitForWindowExposed(&w));
                SettleEvents();
                c.Body(w, FBed);
                ran = !QTest::currentTestFailed();
            },
            true, [] { MessageBoxHook::SetNextAnswers({QMessageBox::No}); }));
        QVERIFY(ran);
        QVERIFY2(MessageBoxHook::ShownTexts().contains(QString::fromLatin1(c.Refusal)),
                 qPrintable(MessageBoxHook::ShownTexts().join(QLatin1Char('|'))));
        QCOMPARE(FBed.Value(QString::fromLatin1(c.Query)), QString::fromLatin1(c.Stored));
    }

    // A number typed past its cell editor's limits is refused with the message that names the limit (as
    // the number edits of the windows name it), and the cell keeps its value.
    void aNumberPastItsLimitIsNamed_data()
    {
        AddCaseRows(LimitCases(), &TLimitCase::Name);
    }
    void aNumberPastItsLimitIsNamed()
    {
        QFETCH(int, index);
        const TLimitCase c = LimitCases().at(index);
        QStringList shown;
        QString before = QStringLiteral("unread"), after;
        QVERIFY(RunInActionWindow<QDialog>(
            *FBed.Main, QString::fromLatin1(c.Action),
            [&](QDialog &w) {
                w.show();
                QVERIFY(QTest::qWaitForWindowActive(&w));
                SettleEvents();
                TRQGridFrame *grid = nullptr;
                int col = -1, row = -1;
                c.Cell(w, grid, col, row);
                QVERIFY(grid && row >= TRQGridFrame::FixedRows());
                before = grid->Cells(col, row);
                grid->GoToCell(col, row);
                grid->Edit(col, row);
                auto *spin = qobject_cast<TSpinEdit *>(grid->CurrentEditor());
                QVERIFY(spin);
                spin->setFocus();
                QTRY_VERIFY(spin->hasFocus());
                spin->selectAll();
                QTest::keyClicks(spin, QString::fromLatin1(c.Typed));
                const qsizetype asked = MessageBoxHook::ShownTexts().size();
                MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
                grid->CommitEditor();
                SettleEvents();
                shown = MessageBoxHook::ShownTexts().mid(asked);
                after = grid->Cells(col, row);
                if (c.Query) {
                    auto *ok = w.findChild<QPushButton *>(QStringLiteral("btnOK"));
                    QVERIFY(ok);
                    ok->click();
                    QVERIFY(!w.isVisible());
                }
            },
            true, [] { MessageBoxHook::SetNextAnswers({QMessageBox::No}); }));
        QCOMPARE(shown, QStringList{QString::fromLatin1(c.Refusal)});
        QCOMPARE(after, before);
        if (c.Query)
            QCOMPARE(FBed.Value(QString::fromLatin1(c.Query)), QString::fromLatin1(c.Stored));
    }

    // Every grid's number cell: one past its editor's largest value is refused with the message that
    // names the limit, and the cell keeps its value.
    void aGridNumberPastItsLimitIsNamed_data()
    {
        QTest::addColumn<int>("index");
        const QList<TGridNumberCase> cases = GridNumberCases();
        for (int i = 0; i < cases.size(); ++i)
            QTest::newRow(cases.at(i).Action) << i;
    }
    void aGridNumberPastItsLimitIsNamed()
    {
        QFETCH(int, index);
        const TGridNumberCase c = GridNumberCases().at(index);
        if (c.Elevated) {
            FBed.End();
            QVERIFY(FBed.Begin());
            QString error;
            QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
            FBed.ExtraArguments = {QStringLiteral("-t"), QStringLiteral("T-4711")};
            QVERIFY(FBed.Start());
            FBed.ExtraArguments.clear();
        }
        QStringList shown;
        QString expected, before = QStringLiteral("unread"), after;
        QVERIFY(RunInActionWindow<QDialog>(
            *FBed.Main, QString::fromLatin1(c.Action),
            [&](QDialog &w) {
                w.show();
                QVERIFY(QTest::qWaitForWindowActive(&w));
                SettleEvents();
                if (c.Area) {
                    auto *filter = w.findChild<TAreaFilterFrame *>();
                    QVERIFY(filter);
                    ChooseArea(filter, QString::fromLatin1(c.Area));
                    SettleEvents();
                }
                const QString name = QString::fromLatin1(c.Grid);
                // The first cell of a saved row, in a shown grid, whose editor is a number edit with a limit.
                for (TRQGridFrame *grid : w.findChildren<TRQGridFrame *>()) {
                    if (!grid->isVisibleTo(&w) || (!name.isEmpty() && grid->objectName() != name))
                        continue;
                    for (int r = TRQGridFrame::FixedRows(); r < grid->RowCount() && expected.isEmpty(); ++r) {
                        if (!grid->RQObjects(r))
                            continue;
                        for (int col = 0; col < grid->ColCount() && expected.isEmpty(); ++col) {
                            if (!grid->IsCellEditable(col, r))
                                continue;
                            before = grid->Cells(col, r);
                            grid->GoToCell(col, r);
                            grid->Edit(col, r);
                            auto *spin = qobject_cast<TSpinEdit *>(grid->CurrentEditor());
                            if (!spin || spin->MaxValue() == std::numeric_limits<int>::max()) {
                                grid->HideEditor();
                                continue;
                            }
                            expected = QStringLiteral("Integer is too large: it can be no larger than %1.")
                                           .arg(spin->MaxValue());
                            spin->setFocus();
                            QTRY_VERIFY(spin->hasFocus());
                            spin->selectAll();
                            QTest::keyClicks(spin, QString::number(qint64(spin->MaxValue()) + 1));
                            const qsizetype asked = MessageBoxHook::ShownTexts().size();
                            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
                            grid->CommitEditor();
                            SettleEvents();
                            shown = MessageBoxHook::ShownTexts().mid(asked);
                            after = grid->Cells(col, r);
                        }
                    }
                }
            },
            true, [] { MessageBoxHook::SetNextAnswers({QMessageBox::No}); }));
        QVERIFY2(!expected.isEmpty(), "no number cell with a limit in the grid's saved rows");
        QCOMPARE(shown, QStringList{expected});
        QCOMPARE(after, before);
    }

    // A number cell's editor opened on an empty cell and left by Enter without typing leaves the cell
    // empty (for the window's check to call missing), never with a number nobody typed (the edit's
    // minimum): the query object's output row, its default value.
    void anEmptyNumberIsNoValue()
    {
        QString cell = QStringLiteral("not reached");
        QVERIFY(RunInActionWindow<TDialogueFrm>(*FBed.Main, QStringLiteral("actDialogFlows"), [&](TDialogueFrm &form) {
            FinishDialogueLoad(form);
            QVERIFY(QTest::qWaitFor([&form] { return form.rqgFlowsGrid->RQObjects(1) != nullptr; }, 5000));
            QVERIFY(OpenObjectEditor<TfrmDlgQuery>(form, QStringLiteral("Query line"), QStringLiteral("Order lookup"),
                                                   [&](TfrmDlgQuery &editor) {
                editor.show();
                QVERIFY(QTest::qWaitForWindowActive(&editor));
                if (!editor.rqgOutParams->isEnabled())
                    editor.chAdvanced->click();
                TRQGridFrame &out = *editor.rqgOutParams;
                const int row = 2;
                // The first output parameter that takes a whole number.
                bool found = false;
                out.GoToCell(TfrmDlgQuery::pcParam, row);
                out.Edit(TfrmDlgQuery::pcParam, row);
                const QStringList items = ComboItems(editor.cbOutParam);
                out.HideEditor();
                for (const QString &item : items) {
                    if (item.isEmpty())
                        continue;
                    TypeIntoCell(&out, TfrmDlgQuery::pcParam, row, item);
                    out.GoToCell(TfrmDlgQuery::pcDefault, row);
                    out.Edit(TfrmDlgQuery::pcDefault, row);
                    SettleEvents();
                    if (out.CurrentEditor() == editor.cpeValue->sedInt && out.Cells(TfrmDlgQuery::pcDefault, row).isEmpty()) {
                        found = true;
                        break;
                    }
                    out.HideEditor();
                }
                QVERIFY(found);
                editor.cpeValue->sedInt->setFocus();
                QTRY_VERIFY(editor.cpeValue->sedInt->hasFocus());
                QTest::keyClick(editor.cpeValue->sedInt, Qt::Key_Return);
                SettleEvents();
                cell = out.Cells(TfrmDlgQuery::pcDefault, row);
            }));
        }, false, [] { MessageBoxHook::SetNextAnswers({QMessageBox::No}); }));
        QCOMPARE(cell, QString());
    }
};

QTEST_MAIN(TRefusedNumbersTest)
#include "refusednumbers_qtest.moc"
