// The window "Chat engines" inside Admin against the three test servers: the engine cells with the
// read-linger rule and the name checks, the origins panel per area, what OK and Cancel send, a refused
// row of the bundle, unread origins, the picker of the chat entrances, and the origins export.
#include "channels/gui/chatenginesfrm.h"

#include "channels/chatengine.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/exportdialog.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/spinedit.h"
#include "testserver/gateway.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Finds a row by the object's database name. The scan starts at 1 to pass over the heading row,
// and a row without an object, such as the blank one, is stepped over. Returns -1 when nothing
// matches, so a caller that expects the row checks the result or already knows the key is there.
int RowOfKey(TRQGridFrame *Grid, const QString &Key)
{
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (TRQObject *o = Grid->RQObjects(r); o && o->DBName() == Key)
            return r;
    return -1;
}

// The same scan by the object's value, used for origins, where the test knows the text and not a
// key. The first match wins, and -1 means the text is not in the list.
int RowOfValue(TRQGridFrame *Grid, const QString &Value)
{
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (TRQObject *o = Grid->RQObjects(r); o && o->Value() == Value)
            return r;
    return -1;
}

// Types Text into the cell's editor (or picks it from the list) and leaves it.
void TypeInCell(TRQGridFrame *Grid, int Col, int Row, const QString &Text)
{
    // The cell is made current and opened first, because CurrentEditor() is asked for whichever
    // editor belongs to that column. A combo box is set by its index, a line edit by setText,
    // which sends no key events and so passes by the typing filter of the editor.
    Grid->GoToCell(Col, Row);
    Grid->Edit(Col, Row);
    QWidget *ed = Grid->CurrentEditor();
    if (auto *cb = qobject_cast<QComboBox *>(ed))
        cb->setCurrentIndex(cb->findText(Text));
    else if (auto *le = qobject_cast<QLineEdit *>(ed))
        le->setText(Text);
    // Committing runs the cell's checks, and a refusal shows its message box from inside this
    // call. A test that expects a box therefore queues its answer before it calls TypeInCell.
    Grid->CommitEditor();
}

// The blank row for a new entry is the last one: with a heading and no entries RowCount() is 2 and
// the answer is 1. It moves down as entries are added, so callers ask again each time and keep no
// old index.
int BlankRow(TRQGridFrame *Grid)
{
    return Grid->RowCount() - 1;
}

} // namespace

// Each test starts from the rows that init() writes, adds rows or faults of its own, starts the
// bed, works in the window through InWindow, and mostly judges the result by what the database
// holds afterwards. Rows a window is to read when it opens have to be written before InWindow.
class TChatEnginesFrmTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TChatEnginesFrm> FBed{QStringLiteral("actChatEngines")};

    TSpHost &Host() { return FBed.Host(); }
    // The checks inside the closure return from the closure alone, so the test goes on after
    // InWindow even when one of them failed; the failure is still recorded by Qt Test.
    bool InWindow(const std::function<void(TChatEnginesFrm &)> &Inside, const std::function<void()> &BeforeClose = {})
    {
        return FBed.InWindow(Inside, BeforeClose);
    }
    // Returns the logged calls whose names start with "ChatEngine" and empties the whole log.
    // Called without using the result, it drops the reads made while the window opened, so the
    // next call shows what came later.
    QStringList ChatCalls()
    {
        QStringList calls;
        for (const QString &c : Host().CallLog())
            if (c.startsWith(QLatin1String("ChatEngine")))
                calls << c;
        Host().ClearCallLog();
        return calls;
    }
    // Reads the origins from the database and not from the window, in their stored order, so
    // comparing with a list also checks the positions. An empty area selects the origins that
    // belong to no area.
    QStringList Stored(const QString &Engine, const QString &Area)
    {
        return FBed.Column(QStringLiteral("SELECT allowed_origin FROM chat_engine_origin WHERE chat_engine_name = '%1' "
                                          "AND orgarea_name = '%2' ORDER BY position")
                               .arg(Engine, Area));
    }
    // Both tests that need areas call this before FBed.Start(), so the window opens on a system
    // that already has its areas.
    void Multitenant()
    {
        Host().Exec("UPDATE param SET param_value = 'multitenant' WHERE param_name = 'systemType'");
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    // Qt Test runs this before each test and before each data row. It leaves FBed.Start() to the
    // test, which can then add rows or change the system type first.
    void init()
    {
        QVERIFY(FBed.Begin());
        // Gives the user admin the right "own" on the class chatEngine, and below it the two areas
        // whose captions North and South the tests choose in the area filter.
        Host().Exec("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, "
                    "object_class_name, object_class_gui_description) VALUES ('admin', 'own', 'Own', 'chatEngine', "
                    "'Chat engines')");
        Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES "
                    "('admin', 'nor', 'North'), ('admin', 'sou', 'South')");
        // Both engines sit exactly on the limit of the linger rule, a delay of at least three
        // times the linger: web1 has 15 and 45, web2 has 20 and 60. Raising a linger by any amount
        // therefore has to raise the delay too.
        Host().Exec("INSERT INTO chat_engine (chat_engine_name, comment, max_concurrent_chat, read_linger_time, "
                    "client_max_read_delay, inactive_method, inactive_timeout1, inactive_timeout2) VALUES "
                    "('web1', 'Public', 200, 15, 45, 'client', 0, 600), ('web2', 'Portal', 50, 20, 60, 'both', 0, 0)");
        // The engine web1 has one origin without an area and one in North, with different texts,
        // so a test can tell which area the panel shows. South and web2 start with none.
        Host().Exec("INSERT INTO chat_engine_origin (chat_engine_name, orgarea_name, position, allowed_origin) VALUES "
                    "('web1', '', 0, 'https://one.example'), ('web1', 'nor', 0, 'https://north.example')");
    }
    // Runs after each test, failed ones included. A fault injected without a count is not left for
    // the next test, and the export hook is removed because its closure refers to local variables
    // of the test that set it.
    void cleanup()
    {
        Host().ClearFaults();
        SetExportDialogHook(nullptr);
        FBed.EndChecked();
    }

    void showsTheEnginesWithTheirCells()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TChatEnginesFrm &form) {
            QCOMPARE(form.windowTitle(), QStringLiteral("Chat engines"));
            // The row is looked up by key, so the test does not depend on the order in which the
            // grid sorts the engines.
            const int row = RowOfKey(form.rqgEngines, "web2");
            QVERIFY(row > 0);
            QCOMPARE(form.rqgEngines->Cells(cecDesc, row), QStringLiteral("Portal"));
            QCOMPARE(form.rqgEngines->Cells(cecDelay, row), QStringLiteral("60"));
            // The stored word "both" appears in the cell as the caption "Both".
            QCOMPARE(form.rqgEngines->Cells(cecMethod, row), QStringLiteral("Both"));
            QCOMPARE(form.rqgEngines->GetFullCaption(cecTimeout).contains(QStringLiteral("Inactivity")), true);
            // The form is not shown in this test, so isVisible() would be false for any child.
            // isHidden() tells whether the filter itself was hidden.
            QVERIFY2(form.AreaFilter->isHidden(), "a single system has no area filter");
            // Saved engine: all but the name; blank row: the name only.
            QVERIFY(!form.rqgEngines->IsCellEditable(cecName, row));
            QVERIFY(form.rqgEngines->IsCellEditable(cecMaxChats, row));
            QVERIFY(form.rqgEngines->IsCellEditable(cecName, BlankRow(form.rqgEngines)));
            QVERIFY(!form.rqgEngines->IsCellEditable(cecDesc, BlankRow(form.rqgEngines)));
        }));
    }

    void readLingerRaisesTheDelayAndOpensIt()
    {
        // These rows go straight into the database, past the window's own rule. The engine slow
        // has 20 and 45 where 60 is needed; fast has 10 and 30, which just fits.
        Host().Exec("INSERT INTO chat_engine (chat_engine_name, comment, read_linger_time, client_max_read_delay) "
                    "VALUES ('slow', 'Stored short', 20, 45), ('fast', 'Quick', 10, 30)");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TChatEnginesFrm &form) {
            form.show();
            const int row = RowOfKey(form.rqgEngines, "web1");
            // The linger goes from 15 to 20, so the delay of 45 no longer holds three times the
            // linger and is raised to 3 x 20 = 60.
            TypeInCell(form.rqgEngines, cecLinger, row, QStringLiteral("20"));
            auto *web = static_cast<TChatEngine *>(form.rqgEngines->RQObjects(row));
            QCOMPARE(web->ReadLingerTime(), 20);
            QCOMPARE(web->ClientMaxReadDelay(), 60);
            QCOMPARE(form.rqgEngines->Cells(cecDelay, row), QStringLiteral("60"));
            // The commit moves on to the delay cell and opens its editor. The check polls, so the
            // editor may also appear a little later, once events have been handled.
            QTRY_COMPARE(form.rqgEngines->CurrentEditor(), static_cast<QWidget *>(form.sedDelay));
            QCOMPARE(form.rqgEngines->Col(), int(cecDelay));
            // The editor's lower limit follows the new linger, again 3 x 20 = 60, so a smaller
            // delay cannot be chosen for this row.
            QCOMPARE(form.sedDelay->MinValue(), 60);
            // Closes the delay editor before the cells of the other rows are validated.
            form.rqgEngines->HideEditor();
            // Each row's delay is checked against its own linger.
            const auto delayState = [&](const char *Key) {
                TValueState state = vsNormal;
                form.rqgEngines->DoValidateCell(cecDelay, RowOfKey(form.rqgEngines, Key), state);
                return state;
            };
            // With the current values web1 and web2 hold 20 and 60, and fast holds 10 and 30, so
            // all three reach their limit. If web1's limit of 60 were used for each row, fast
            // would fail here.
            QCOMPARE(delayState("web1"), vsNormal);
            QCOMPARE(delayState("web2"), vsNormal);
            QCOMPARE(delayState("fast"), vsNormal);
            // A stored delay that is too short is flagged and not silently raised: 45 is less than
            // 3 x 20.
            QCOMPARE(delayState("slow"), vsInvalid);
            // A linger whose three times fit the delay leaves it.
            TypeInCell(form.rqgEngines, cecLinger, row, QStringLiteral("10"));
            // A linger of 10 needs just 30. The delay is raised when it must be but not lowered
            // again, so it stays at 60.
            QCOMPARE(web->ClientMaxReadDelay(), 60);
        }));
    }

    void namesChecked()
    {
        QVERIFY(FBed.Start());
        // Queued before the window opens, because the refusal of "WEB1" shows its box while the
        // cell is being committed.
        MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
        QVERIFY(InWindow([&](TChatEnginesFrm &form) {
            form.show();
            // Another engine's name in another case is refused.
            TypeInCell(form.rqgEngines, cecName, BlankRow(form.rqgEngines), QStringLiteral("WEB1"));
            QCOMPARE(MessageBoxHook::ShownTexts().value(0), QStringLiteral("\"WEB1\" already exists for Chat engine"));
            // The refused name left no half-made engine behind: the list still holds the two
            // seeded ones.
            QCOMPARE(form.List()->Count(), 2);
            // A name with a space passes the typing check, is flagged, and is saved.
            TypeInCell(form.rqgEngines, cecName, BlankRow(form.rqgEngines), QStringLiteral("web 3"));
            const int row = RowOfKey(form.rqgEngines, "web 3");
            QVERIFY(row > 0);
            auto *engine = static_cast<TChatEngine *>(form.rqgEngines->RQObjects(row));
            // A new engine starts with one concurrent chat and an empty comment. The query at the
            // end of the test also shows its linger of 15 and delay of 45.
            QCOMPARE(engine->MaxConcurrentChat(), 1);
            QCOMPARE(engine->Comment(), QString());
            TValueState state = vsNormal;
            form.rqgEngines->DoValidateCell(cecName, row, state);
            QCOMPARE(state, vsInvalid);
            // The assignment resets the vsInvalid left by the check before, and since it yields
            // the variable itself, the same variable is passed on to receive the new result.
            form.rqgEngines->DoValidateCell(cecName, RowOfKey(form.rqgEngines, "web1"), state = vsNormal);
            QCOMPARE(state, vsNormal);
            // The invalid mark on the name does not hold back the save; the row is looked up in
            // the database below.
            form.btnOK->click();
        }));
        // Joins the three numbers into one text so that a single comparison covers them.
        QCOMPARE(FBed.Value("SELECT max_concurrent_chat || ':' || read_linger_time || ':' || client_max_read_delay "
                            "FROM chat_engine WHERE chat_engine_name = 'web 3'"),
                 QStringLiteral("1:15:45"));
    }

    // The demo on a system without areas (its own kind): each engine shows origins of its own.
    void theDemoFillsTheWindow()
    {
        // The rows from init() are cleared because the demo data brings engines named web1 and
        // web2 itself.
        Host().Exec("DELETE FROM chat_engine_origin");
        Host().Exec("DELETE FROM chat_engine");
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TChatEnginesFrm &form) {
            form.show();
            for (const char *engine : {"web1", "web2"}) {
                // Moving to an engine's row is what switches the origins panel to that engine.
                form.rqgEngines->GoToCell(cecDesc, RowOfKey(form.rqgEngines, engine));
                // ShownOrigins() is null when no engine is shown, so it is checked before its
                // count is read.
                QVERIFY(form.ShownOrigins());
                QVERIFY2(form.ShownOrigins()->Count() > 0, engine);
            }
        }));
    }

    void newEngineDeletedAndCancelSendNothing()
    {
        QVERIFY(FBed.Start());
        Host().ClearCallLog();
        QVERIFY(InWindow([&](TChatEnginesFrm &form) {
            form.show();
            // Drops the calls made while the window was opening; what is logged from here on comes
            // from the edits and from OK.
            ChatCalls();
            TypeInCell(form.rqgEngines, cecName, BlankRow(form.rqgEngines), QStringLiteral("gone"));
            const int row = RowOfKey(form.rqgEngines, "gone");
            QVERIFY(row > 0);
            form.rqgEngines->GoToCell(cecName, row);
            // An engine that was never saved disappears from the grid and the list at once. No
            // answer is queued here, unlike in the tests that delete a saved engine.
            form.rqgEngines->StdDel();
            QCOMPARE(RowOfKey(form.rqgEngines, "gone"), -1);
            QCOMPARE(form.List()->Count(), 2);
            // The deleted engine's origins must not stay on the panel, or later input would go to
            // an object that has left the list.
            QCOMPARE(form.ShownOrigins(), nullptr);
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // Read after the window has closed, so a call made by OK would show up here as well.
        QCOMPARE(ChatCalls(), QStringList());

        // Edits, then Cancel: no question, no call.
        MessageBoxHook::Reset();
        // Starts with an empty record and with the hook active, so a question asked on Cancel
        // would be found in ShownTexts().
        MessageBoxHook::Activate();
        QVERIFY(InWindow([&](TChatEnginesFrm &form) {
            form.show();
            ChatCalls();
            TypeInCell(form.rqgEngines, cecMaxChats, RowOfKey(form.rqgEngines, "web1"), QStringLiteral("7"));
            form.btnCancel->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
        QCOMPARE(ChatCalls(), QStringList());
        // The 7 typed in the cell was dropped; 200 is the value from init().
        QCOMPARE(FBed.Value("SELECT max_concurrent_chat FROM chat_engine WHERE chat_engine_name = 'web1'"),
                 QStringLiteral("200"));
    }

    void deletingASavedEngineDisablesItsOrigins()
    {
        QVERIFY(FBed.Start());
        // Answers the question that deleting a saved engine raises.
        MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
        QVERIFY(InWindow([&](TChatEnginesFrm &form) {
            form.show();
            const int row = RowOfKey(form.rqgEngines, "web1");
            form.rqgEngines->GoToCell(cecName, row);
            // Checked before the deletion, so that the disabled panel below is known to come from
            // the deletion and not from the start state.
            QVERIFY(form.rqgOrigins->isEnabled());
            form.rqgEngines->StdDel();
            // Polls, since the panel may be updated after StdDel() has returned.
            QTRY_VERIFY(!form.rqgOrigins->isEnabled());
            QVERIFY(!form.chNoOriginOK->isEnabled());
            form.btnOK->click();
        }));
        QCOMPARE(FBed.Value("SELECT COUNT(*) FROM chat_engine WHERE chat_engine_name = 'web1'"), QStringLiteral("0"));
        // Counts without naming an area, so it covers both the origin without an area and the one
        // in North.
        QCOMPARE(FBed.Value("SELECT COUNT(*) FROM chat_engine_origin WHERE chat_engine_name = 'web1'"),
                 QStringLiteral("0"));
    }

    // An engine typed on the blank row has its origins panel open at once, without choosing another row.
    void aNewEnginesOriginsOpenAtOnce()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TChatEnginesFrm &form) {
            form.show();
            TypeInCell(form.rqgEngines, cecName, BlankRow(form.rqgEngines), QStringLiteral("web3"));
            // Closes the editor so that the test continues from the grid. The new engine's row
            // must still be the current one, as the next check confirms.
            form.rqgEngines->HideEditor();
            QCOMPARE(form.rqgEngines->RQObject()->DBName(), QStringLiteral("web3"));
            QVERIFY(form.rqgOrigins->isEnabled());
            QVERIFY(form.chNoOriginOK->isEnabled());
            // The origin is entered while its engine exists only in the window. One OK has to
            // store the engine together with its origin and its flag.
            TypeInCell(form.rqgOrigins, 0, BlankRow(form.rqgOrigins),
                       QStringLiteral("https://three.example"));
            QVERIFY(RowOfValue(form.rqgOrigins, "https://three.example") > 0);
            form.chNoOriginOK->click();
            // With the hook active, the text of any box that keeps the window open ends up in the
            // failure message below.
            MessageBoxHook::Activate();
            form.btnOK->click();
            QVERIFY2(!form.isVisible(), qPrintable(MessageBoxHook::ShownTexts().join(QLatin1Char('|'))));
        }));
        QCOMPARE(Stored(QStringLiteral("web3"), QString()),
                 QStringList{QStringLiteral("https://three.example")});
        QCOMPARE(FBed.Value("SELECT accept_no_origin_header FROM chat_engine_orgarea_param WHERE "
                            "chat_engine_name = 'web3'"),
                 QStringLiteral("1"));
    }

    // An engine that a chat entrance uses is kept: the save names the server's reason on its row.
    void anEngineInUseIsKept()
    {
        // This entrance refers to web1, which makes the server refuse to delete the engine.
        Host().Exec("INSERT INTO chat_entrance_setting (entrance_desc, is_active, chat_engine_name) VALUES "
                    "('Shop chat', 1, 'web1')");
        QVERIFY(FBed.Start());
        // Used in this order: Yes to the question about deleting, then Retry to the report of the
        // failed save.
        MessageBoxHook::SetNextAnswers({QMessageBox::Yes, QMessageBox::Retry});
        // Declared outside the closure because the form is gone once InWindow returns.
        bool stayed = false;
        QVERIFY(InWindow([&](TChatEnginesFrm &form) {
            form.show();
            form.rqgEngines->GoToCell(cecName, RowOfKey(form.rqgEngines, "web1"));
            form.rqgEngines->StdDel();
            // A saved engine is only marked as deleted and keeps its row until the save, so a
            // refusal still has a row to be reported on.
            QVERIFY(form.rqgEngines->RQObject()->IsDeleted());
            form.btnOK->click();
            stayed = form.isVisible();
        }));
        QVERIFY2(stayed, "Retry keeps the window");
        // Two boxes were shown by now, so their texts are joined before the server's reason is
        // searched for.
        const QString asked = MessageBoxHook::ShownTexts().join(QLatin1Char('|'));
        QVERIFY2(asked.contains(QStringLiteral("The chat engine is in use and cannot be deleted.")),
                 qPrintable(asked));
        QCOMPARE(FBed.Value("SELECT COUNT(*) FROM chat_engine WHERE chat_engine_name = 'web1'"),
                 QStringLiteral("1"));
    }

    void singleSystemOriginsBelongToNoArea()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TChatEnginesFrm &form) {
            form.show();
            form.rqgEngines->GoToCell(cecName, RowOfKey(form.rqgEngines, "web1"));
            // The panel shows the origin stored with the empty area and not the one of North,
            // which the same engine also has.
            QCOMPARE(form.rqgOrigins->Cells(0, 1), QStringLiteral("https://one.example"));
            TypeInCell(form.rqgOrigins, 0, BlankRow(form.rqgOrigins), QStringLiteral("https://two.example"));
            QVERIFY(RowOfValue(form.rqgOrigins, "https://two.example") > 0);
            // A duplicate and a bad character are refused with the rule's message; the cell keeps its text.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel, QMessageBox::Cancel});
            TypeInCell(form.rqgOrigins, 0, BlankRow(form.rqgOrigins), QStringLiteral("https://two.example"));
            TypeInCell(form.rqgOrigins, 0, RowOfValue(form.rqgOrigins, "https://one.example"),
                       QStringLiteral("https://o;ne"));
            QCOMPARE(MessageBoxHook::ShownTexts(),
                     (QStringList{QStringLiteral("Duplicate origin"),
                                  QStringLiteral("Character \";\" at position 10 is not allowed.")}));
            QCOMPARE(form.rqgOrigins->Cells(0, RowOfValue(form.rqgOrigins, "https://one.example")),
                     QStringLiteral("https://one.example"));
            // The typing filter drops what no origin may hold.
            form.rqgOrigins->GoToCell(0, BlankRow(form.rqgOrigins));
            form.rqgOrigins->Edit(0, BlankRow(form.rqgOrigins));
            form.edtOrigin->setFocus();
            // Real key events are needed here, because the filter works on typing. The space and
            // the semicolon are dropped, which leaves "abc".
            QTest::keyClicks(form.edtOrigin, "a b;c");
            QCOMPARE(form.edtOrigin->text(), QStringLiteral("abc"));
            // Leaves the cell without committing, so "abc" does not become an origin; the stored
            // list below holds two entries.
            form.rqgOrigins->HideEditor();
            form.chNoOriginOK->click();
            // Cleared just before OK, so that the log checked at the end holds the calls of the
            // save alone.
            Host().ClearCallLog();
            form.btnOK->click();
        }));
        // The order matters in this comparison: the origin typed on the blank row is stored ahead
        // of the seeded one.
        QCOMPARE(Stored(QStringLiteral("web1"), QString()),
                 (QStringList{QStringLiteral("https://two.example"), QStringLiteral("https://one.example")}));
        QCOMPARE(FBed.Value("SELECT accept_no_origin_header FROM chat_engine_orgarea_param WHERE "
                            "chat_engine_name = 'web1' AND orgarea_name = ''"),
                 QStringLiteral("1"));
        // The window cannot show North's origins on a single system, and saving must leave them as
        // they were.
        QCOMPARE(Stored(QStringLiteral("web1"), QStringLiteral("nor")), QStringList{QStringLiteral("https://north.example")});
        QVERIFY2(!Host().CallLog().contains(QStringLiteral("ChatEngineChange2")), "only the origins changed");
    }

    void multitenantOriginsPerArea()
    {
        Multitenant();
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TChatEnginesFrm &form) {
            form.show();
            QVERIFY(!form.AreaFilter->isHidden());
            // The area is chosen before the engine, and the panel then shows web1's origins for
            // that area.
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            form.rqgEngines->GoToCell(cecName, RowOfKey(form.rqgEngines, "web1"));
            QCOMPARE(form.rqgOrigins->Cells(0, 1), QStringLiteral("https://north.example"));
            TypeInCell(form.rqgOrigins, 0, BlankRow(form.rqgOrigins), QStringLiteral("https://n2.example"));
            // The new origin for North is not saved yet when the area changes. It must survive the
            // switch, since a single OK at the end stores the edits of both areas.
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            // South has no origins, so row 1 is already the blank row and carries no object.
            QCOMPARE(form.rqgOrigins->RQObjects(1), nullptr);
            TypeInCell(form.rqgOrigins, 0, BlankRow(form.rqgOrigins), QStringLiteral("https://s.example"));
            form.chNoOriginOK->click();
            // The header names the engine by its comment, "Public", and not by its key web1, and
            // it follows the area that is shown at the moment.
            QCOMPARE(form.OriginsExportHeader(),
                     (QStringList{QStringLiteral("Chat engine: Public"), QStringLiteral("Organisation area: South"),
                                  QStringLiteral("Allow missing origin: x")}));
            form.btnOK->click();
        }));
        QCOMPARE(Stored(QStringLiteral("web1"), QStringLiteral("nor")),
                 (QStringList{QStringLiteral("https://n2.example"), QStringLiteral("https://north.example")}));
        QCOMPARE(Stored(QStringLiteral("web1"), QStringLiteral("sou")), QStringList{QStringLiteral("https://s.example")});
        QCOMPARE(Stored(QStringLiteral("web1"), QString()), QStringList{QStringLiteral("https://one.example")});
        // The box was ticked while South was shown, so the flag is stored for sou.
        QCOMPARE(FBed.Value("SELECT orgarea_name FROM chat_engine_orgarea_param WHERE chat_engine_name = 'web1'"),
                 QStringLiteral("sou"));
    }

    void refusedRowIsSelectedAndTheOthersSaved()
    {
        QVERIFY(FBed.Start());
        TSpFault fault;
        fault.ResultCode = 2;
        fault.FaultMessage = QStringLiteral("The chat engine does not exist.");
        // The fault hits the first ChatEngineChange2 call and is then used up, so web1's update is
        // refused while web2's goes through.
        fault.Times = 1;
        Host().InjectFault(QStringLiteral("ChatEngineChange2"), fault);
        MessageBoxHook::SetNextAnswers({QMessageBox::Retry});
        bool stayed = false;
        QVERIFY(InWindow([&](TChatEnginesFrm &form) {
            form.show();
            TypeInCell(form.rqgEngines, cecMaxChats, RowOfKey(form.rqgEngines, "web1"), QStringLiteral("11"));
            TypeInCell(form.rqgEngines, cecMaxChats, RowOfKey(form.rqgEngines, "web2"), QStringLiteral("22"));
            form.btnOK->click();
            stayed = form.isVisible();
            // The cell edited last was in web2, so it is the failed save that moved the selection
            // back to web1.
            QCOMPARE(form.rqgEngines->Row(), RowOfKey(form.rqgEngines, "web1"));
            // The refused engine still counts as changed, so its edit is kept for another try.
            QVERIFY(!form.rqgEngines->RQObject()->IsSaved());
        }));
        QVERIFY2(stayed, "Retry keeps the window");
        const QString asked = MessageBoxHook::ShownTexts().value(0);
        QVERIFY2(asked.contains(QStringLiteral("Failed to update \"Public\" on row")), qPrintable(asked));
        // One refused row does not undo the others: web2 has its new 22 while web1 keeps 200.
        QCOMPARE(FBed.Value("SELECT max_concurrent_chat FROM chat_engine WHERE chat_engine_name = 'web2'"),
                 QStringLiteral("22"));
        QCOMPARE(FBed.Value("SELECT max_concurrent_chat FROM chat_engine WHERE chat_engine_name = 'web1'"),
                 QStringLiteral("200"));
    }

    void unreadOriginsStayReadOnly()
    {
        QVERIFY(FBed.Start());
        TSpFault fault;
        fault.ResultCode = 1;
        fault.FaultMessage = QStringLiteral("read failed");
        // Injected before the window opens, so that reading the origins for web1 fails.
        Host().InjectFault(QStringLiteral("ChatEngineGetAllowedOrigin2"), fault);
        QVERIFY(InWindow([&](TChatEnginesFrm &form) {
            form.show();
            form.rqgEngines->GoToCell(cecName, RowOfKey(form.rqgEngines, "web1"));
            QVERIFY(form.ShownOrigins() && form.ShownOrigins()->OriginsLoadFailed());
            QVERIFY(form.rqgOrigins->ReadOnly());
            QCOMPARE(form.rqgOrigins->toolTip(), QStringLiteral("The allowed origins could not be read."));
            QVERIFY(!form.rqgOrigins->IsCellEditable(0, BlankRow(form.rqgOrigins)));
            // The flag for a missing origin header can still be changed, although the list beside
            // it is read-only.
            form.chNoOriginOK->click();
            Host().ClearCallLog();
            form.btnOK->click();
        }));
        // A list that could not be read must not be sent back, or an empty one could replace what
        // is stored. The flag has a call of its own and is saved all the same.
        QVERIFY(!Host().CallLog().contains(QStringLiteral("ChatEngineChangeAllowedOrigin2")));
        QVERIFY(Host().CallLog().contains(QStringLiteral("ChatEngineChangeOrgAreaParam2")));
        QCOMPARE(Stored(QStringLiteral("web1"), QString()), QStringList{QStringLiteral("https://one.example")});
    }

    void pickerAnswersTheEngineTypedInIt()
    {
        QVERIFY(FBed.Start());
        // The test keeps this list for both pickers below and frees it at the end; neither window
        // takes it over.
        TChatEngineList *list = TChatEngineList::CreateFromDB(nullptr);
        TChatEngine *picked = nullptr;
        {
            TChatEnginesFrm form(FBed.Main.get());
            // The first closure makes the modal call, which returns when the window closes; the
            // second one works in the window while it is open.
            QVERIFY(RunInModal<TChatEnginesFrm>([&] { picked = form.SelectEngine(list); },
                                                [&](TChatEnginesFrm &f) {
                                                    // The picker opens with the name editor ready on the
                                                    // blank row, so a new engine can be typed at once.
                                                    QTRY_COMPARE(f.rqgEngines->CurrentEditor(),
                                                                 static_cast<QWidget *>(f.edtChatEngingeName));
                                                    QCOMPARE(f.rqgEngines->Row(), BlankRow(f.rqgEngines));
                                                    // The blank row holds nothing to delete, so the
                                                    // request is turned down.
                                                    QVERIFY(!f.rqgEngines->OnDel());
                                                    f.edtChatEngingeName->setText(QStringLiteral("picked"));
                                                    f.rqgEngines->CommitEditor();
                                                    // A saved origin deleted here is gone after the save.
                                                    f.rqgEngines->GoToCell(cecName, RowOfKey(f.rqgEngines, "web1"));
                                                    f.rqgOrigins->GoToCell(0, 1);
                                                    f.rqgOrigins->StdDel();
                                                    // Goes back to the new engine before OK, because the
                                                    // picker should answer this one and not web1, which
                                                    // was edited in between.
                                                    f.rqgEngines->GoToCell(cecName, RowOfKey(f.rqgEngines, "picked"));
                                                    f.btnOK->click();
                                                }));
        }
        // Checked after the form has been destroyed: the picked engine lives in the list and not
        // in the window.
        QVERIFY(picked);
        QCOMPARE(picked->Name(), QStringLiteral("picked"));
        QVERIFY(picked->IsSaved());
        // The two seeded engines and the new one.
        QCOMPARE(list->Count(), 3);
        QCOMPARE(FBed.Value("SELECT COUNT(*) FROM chat_engine WHERE chat_engine_name = 'picked'"), QStringLiteral("1"));
        QCOMPARE(Stored(QStringLiteral("web1"), QString()), QStringList());
        TChatEngine *web1 = nullptr;
        for (int i = 0; i < list->Count(); ++i)
            if (list->GetItem(i)->Name() == QLatin1String("web1"))
                web1 = list->GetItem(i);
        QVERIFY(web1);
        // The deleted origin must leave the objects in memory as well as the database, since the
        // same list is handed to the next picker.
        QCOMPARE(web1->GetOrigins(nullptr)->Count(), 0);

        // The list kept: a second picker shows no deleted origin and sends none back; Cancel answers none.
        {
            TChatEnginesFrm form(FBed.Main.get());
            Host().ClearCallLog();
            QVERIFY(RunInModal<TChatEnginesFrm>([&] { picked = form.SelectEngine(list); },
                                                [&](TChatEnginesFrm &f) {
                                                    // The name editor opens on the blank row here too
                                                    // and is closed before moving to another row.
                                                    f.rqgEngines->HideEditor();
                                                    f.rqgEngines->GoToCell(cecName, RowOfKey(f.rqgEngines, "web1"));
                                                    // The heading and the blank row, so no origin is
                                                    // left.
                                                    QCOMPARE(f.rqgOrigins->RowCount(), 2);
                                                    QVERIFY(f.rqgOrigins->RQObjects(1) == nullptr);
                                                    f.btnCancel->click();
                                                }));
        }
        // The variable still held the engine from the first picker, so null shows that Cancel
        // really answered none.
        QCOMPARE(picked, nullptr);
        QVERIFY(!Host().CallLog().contains(QStringLiteral("ChatEngineChangeAllowedOrigin2")));
        QCOMPARE(list->Count(), 3);
        TRQObjectList::FreeAll(list);
    }

    // The test below runs once for each row, each time between its own init() and cleanup().
    void originsExportReadBack_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("csv") << QStringLiteral("csv");
        QTest::newRow("xlsx") << QStringLiteral("xlsx");
    }
    void originsExportReadBack()
    {
        QFETCH(QString, suffix);
        // Sets the flag for the empty area, which the export header has to show as "x".
        Host().Exec("INSERT INTO chat_engine_orgarea_param (chat_engine_name, orgarea_name, accept_no_origin_header) "
                    "VALUES ('web1', '', 1)");
        QVERIFY(FBed.Start());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("origins.") + suffix);
        QString proposed;
        // Stands in for the file dialog: it notes the proposed name, fills in the file and the
        // index of its type, and returns true as if the user had accepted. TypeMap is searched
        // because the filter's position follows from it.
        SetExportDialogHook([&](TExportDialogRequest &r) {
            proposed = r.FileName;
            r.ChosenFile = file;
            r.ChosenFilter = int(r.TypeMap.indexOf(suffix == QLatin1String("csv") ? ftCSV : ftXLSX));
            return true;
        });
        QVERIFY(InWindow([&](TChatEnginesFrm &form) {
            form.show();
            form.rqgEngines->GoToCell(cecName, RowOfKey(form.rqgEngines, "web1"));
            form.rqgOrigins->Button(gbExport)->click();
        }));
        QVERIFY(QFile::exists(file));
        QVERIFY2(proposed.startsWith(QStringLiteral("web1_Allowed origins")), qPrintable(proposed));
        // The file is read back with Python's csv module or openpyxl, so the check does not rest
        // on the program's own export code. The encoding utf-8-sig skips a byte order mark if
        // there is one.
        const QString script = suffix == QLatin1String("csv")
            ? QStringLiteral("import csv,sys\nrows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8-sig')))\n")
            : QStringLiteral("import openpyxl,sys\nws=openpyxl.load_workbook(sys.argv[1]).active\n"
                             "rows=[[('' if c is None else str(c)) for c in r] for r in ws.iter_rows(values_only=True)]\n");
        QProcess py;
        // Prints one line per row, with the cells that are not empty joined by "|".
        py.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  script + QStringLiteral("for r in rows:\n  print('|'.join(c for c in r if c))\n"), file});
        QVERIFY(py.waitForFinished(30000));
        // Joining the lines with "|" as well makes both formats give the same text, whether the
        // header takes three rows or three cells of one row.
        const QStringList lines =
            QString::fromUtf8(py.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The three header lines (cells of one row in a workbook), the caption and the row, in this order.
        const QString all = lines.join(QLatin1Char('|'));
        // Compares the end of the text, so anything the export writes above the header is left
        // open, but nothing may follow the origin.
        QVERIFY2(all.endsWith(QStringLiteral("Chat engine: Public|Organisation area: |Allow missing origin: x|"
                                             "Allowed origins|https://one.example")),
                 qPrintable(all));
    }

    void screenshot()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        // Makes a picture and checks little else, so it is skipped unless a target directory is
        // given.
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        // The system colours and grid tables the program's start sets up.
        InstallPaletteColorResolver();
        BuildGridColourTables();
        Host().Exec("DELETE FROM chat_engine_origin");
        Host().Exec("DELETE FROM chat_engine");
        // Set before the demo data is loaded and the bed is started, so that the area filter
        // offers North.
        Multitenant();
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TChatEnginesFrm &form) {
            form.resize(980, 360);
            form.show();
            // The window has to be on screen before it is grabbed, and the events handled further
            // down let the grid and the panel repaint after the new selection.
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            form.rqgEngines->GoToCell(cecDesc, RowOfKey(form.rqgEngines, "web1"));
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("chat-engines.png"), "PNG"));
        }));
    }
};

// Supplies main() with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TChatEnginesFrmTest)
#include "chatenginesfrm_admin_qtest.moc"
