// The window "Function numbers" inside Admin against the three test servers: the number edit's typing,
// the number rule and the duplicate test (deleted rows included), adding with the server's id, a delete
// of a number the server no longer has, the close question and a refused save.
#include "routing/gui/funcnumfrm.h"

#include "routing/funcnum.h"
#include "slevtreat_helper.h"

#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

// Drives the real window through a test bed that owns the test servers and opens the window by its
// action name. The tests of the window follow one path: init seeds the tables, Start runs, and a
// callback then chooses an area, edits cells and checks grid and messages. Where a save matters,
// the table is read back after the callback. Message boxes take their answers from a queue, so an
// answer has to be queued before the step that opens the box. The test of the typing function
// needs no window.
class TFuncNumFormTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TFuncNumForm> FBed{QStringLiteral("actFuncNum")};

    // The callback returns void because QVERIFY and QCOMPARE leave a failed check with a plain
    // return. Such a return ends only the callback, so the slot goes on after it unless InWindow
    // gives false.
    bool InWindow(const std::function<void(TFuncNumForm &)> &Inside) { return FBed.InWindow(Inside); }
    // Gives the grid row whose object shows this number, or -1. The search starts at row 1 and
    // passes over rows without an object, such as the blank one. Look a row up again after a save
    // or an added number instead of keeping the old index.
    static int RowOfNumber(TFuncNumForm &Form, const QString &Number)
    {
        for (int r = 1; r < Form.Grid->RowCount(); ++r)
            if (TRQObject *o = Form.Grid->RQObjects(r); o && o->GuiName() == Number)
                return r;
        return -1;
    }
    // New numbers are typed in the last row. The index is worked out at each call because an added
    // number moves the blank row down.
    static int BlankRow(TFuncNumForm &Form) { return Form.Grid->RowCount() - 1; }
    // One "number|comment" string for each row in id order, so a number without a comment ends in
    // "|". The fixed order lets whole lists be compared.
    QStringList Stored(const QString &Area)
    {
        return FBed.Column(QStringLiteral("SELECT function_number || '|' || comment FROM fn_function_number "
                                          "WHERE orgarea_name = '%1' ORDER BY function_number_id")
                               .arg(Area));
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    // Qt Test runs this before every test function and every data row, so no case sees the rows
    // another one changed. The rows are inserted before Start, which each window test calls
    // itself.
    void init()
    {
        QVERIFY(FBed.Begin());
        FBed.Servers->Host().Exec(
            "INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
            "object_class_gui_description) VALUES ('admin', 'own', 'Own', 'functionNumber', 'Function numbers')");
        GrantWholeAreas(FBed.Servers->Host());
        // The highest id here is 13, which numberRule uses to recognise an id given by the server.
        // The row in "sou" must stay out of North, where exactly two numbers are expected.
        FBed.Servers->Host().Exec(
            "INSERT INTO fn_function_number (function_number_id, orgarea_name, function_number, comment) VALUES "
            "(11, 'nor', '+4681000', 'Voice mail'), (12, 'nor', '+4681001', 'Pickup'), (13, 'sou', '+4640100', '')");
    }
    void cleanup()
    {
        FBed.Servers->Host().ClearMalformedCalls();
        FBed.End();
    }

    void typedText_data()
    {
        // The caret counts characters before it, in the raw text and in the result. In "+46x81" a
        // caret of 4 stands behind the "x"; with the letter gone it must be 3, still between "6"
        // and "8". An added "+" moves it one to the right.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("expectedCaret");
        QTest::newRow("blanks join") << "+46 8 1" << 7 << "+4681" << 5;
        QTest::newRow("letter dropped mid-text") << "+46x81" << 4 << "+4681" << 3;
        QTest::newRow("no plus yet") << "46" << 2 << "+46" << 3;
        QTest::newRow("zero kept for the rule") << "+0123" << 2 << "+0123" << 2;
        QTest::newRow("empty") << "" << 0 << "+" << 1;
    }
    void typedText()
    {
        QFETCH(QString, text);
        QFETCH(int, caret);
        const TFuncNumTyped typed = FuncNumTyped(text, caret);
        QTEST(typed.Text, "expected");
        QTEST(typed.Caret, "expectedCaret");
    }

    void loadsTheAreaAndTypesThroughTheEdit()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TFuncNumForm &form) {
            QCOMPARE(form.windowTitle(), QStringLiteral("Function numbers"));
            ChooseArea(form.AreaFilter, "North");
            QCOMPARE(form.List()->Count(), 2);
            // Cells takes the column first and the row second; column 0 is the number and column 1
            // its description.
            QCOMPARE(form.Grid->Cells(1, RowOfNumber(form, "+4681001")), QStringLiteral("Pickup"));
            // Typed keys: digits with blanks join behind the "+", letters go.
            form.show();
            const int row = BlankRow(form);
            form.Grid->GoToCell(0, row);
            form.Grid->Edit(0, row);
            auto *edit = qobject_cast<QLineEdit *>(form.Grid->CurrentEditor());
            // The grid must open the form's own edit, since the filtering checked below belongs to
            // that edit and not to a plain cell editor.
            QVERIFY(edit == form.edtNumber);
            edit->clear();
            QTest::keyClicks(edit, "46 70a 12 b34 5");
            QCOMPARE(edit->text(), QStringLiteral("+467012345"));
            // Nine digits survive the typing and the "+" makes ten characters, so the caret
            // belongs at the very end.
            QCOMPARE(edit->cursorPosition(), 10);
            form.Grid->HideEditor();
        }));
    }

    void newNumberOpensItsDescription()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TFuncNumForm &form) {
            ChooseArea(form.AreaFilter, "North");
            QApplication::setActiveWindow(&form);
            // Qt gives keyboard focus only within the active window. Without this wait setFocus
            // might have no effect, and the move to the next editor could not be relied on.
            QVERIFY(QTest::qWaitForWindowActive(&form));
            const int row = BlankRow(form);
            form.Grid->GoToCell(0, row);
            form.Grid->Edit(0, row);
            form.edtNumber->setFocus();
            QTest::keyClicks(form.edtNumber, "4670123456");
            QTest::keyClick(form.edtNumber, Qt::Key_Return);
            // The description editor may open only after the event loop has run, so the check is
            // repeated until it holds or times out.
            QTRY_COMPARE(form.Grid->CurrentEditor(), form.edtComment);
            QCOMPARE(form.Grid->Row(), RowOfNumber(form, "+4670123456"));
            form.Grid->HideEditor();
        }));
    }

    void descriptionTyping_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("plain text") << "Voice mail 2" << "Voice mail 2";
        QTest::newRow("Latin-1 letters") << QString::fromUtf8("Växel ÅÖ") << QString::fromUtf8("Växel ÅÖ");
        // The euro sign and "ł" lie above U+00FF and are dropped one by one, while the text around
        // them stays. The letters in the row before lie below that limit.
        QTest::newRow("outside Latin-1 dropped") << QString::fromUtf8("In€fo ł2") << "Info 2";
    }
    void descriptionTyping()
    {
        QFETCH(QString, typed);
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TFuncNumForm &form) {
            ChooseArea(form.AreaFilter, "North");
            const int row = RowOfNumber(form, "+4681000");
            form.Grid->GoToCell(1, row);
            form.Grid->Edit(1, row);
            QCOMPARE(form.Grid->CurrentEditor(), form.edtComment);
            form.edtComment->clear();
            // Typed key by key, as a keyboard with these characters sends them.
            for (const QChar c : typed)
                QTest::sendKeyEvent(QTest::Click, form.edtComment, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTEST(form.edtComment->text(), "kept");
            form.Grid->HideEditor();
        }));
    }

    void numberRule_data()
    {
        // An empty message means the number is accepted. Positions are counted from 1 with the "+"
        // included, so the zero right after it is at position 2. Five and six digits stand on
        // either side of the shortest length allowed.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("zero after the plus") << "+012345678" << "Character \"0\" at position 2 is not allowed.";
        QTest::newRow("five digits") << "+12345" << "Too short telephone number";
        QTest::newRow("in the list") << "+4681000" << "The number already exists.";
        QTest::newRow("six digits") << "+123456" << "";
    }
    void numberRule()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TFuncNumForm &form) {
            ChooseArea(form.AreaFilter, "North");
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            // The count before typing is also the index of the next message. Reading it with
            // value() gives an empty text if no box came, so the comparison fails instead of
            // reading past the end.
            const int shown = MessageBoxHook::ShownTexts().size();
            TypeInCell(form.Grid, 0, BlankRow(form), typed);
            if (message.isEmpty()) {
                QCOMPARE(MessageBoxHook::ShownTexts().size(), shown);
                QVERIFY(RowOfNumber(form, typed) > 0);
                QVERIFY2(form.SaveChanges(false), qPrintable(MessageBoxHook::ShownTexts().join(" / ")));
                auto *num = static_cast<TFuncNum *>(form.Grid->RQObjects(RowOfNumber(form, typed)));
                // The row was added without an id of its own; after the save it must carry one
                // above the seeded 11 to 13.
                QVERIFY(num->GetId() > 13);
                QVERIFY(num->IsSaved());
            } else {
                QCOMPARE(MessageBoxHook::ShownTexts().value(shown), message);
                QCOMPARE(form.List()->Count(), 2);
            }
        }));
        // The list is searched for a whole string. For the duplicate "+4681000" the table holds
        // "+4681000|Voice mail", which does not equal "+4681000|", so the refused case correctly
        // gives false.
        QCOMPARE(Stored("nor").contains(typed + "|"), message.isEmpty());
    }

    void deletedRowStillCountsAndDeleteOfAVanishedNumberSucceeds()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TFuncNumForm &form) {
            ChooseArea(form.AreaFilter, "North");
            const int row = RowOfNumber(form, "+4681001");
            // This only marks the object. The row stays in the list until a save, which is why its
            // number is still taken.
            form.Grid->RQObjects(row)->SetDeleted();
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            const int shown = MessageBoxHook::ShownTexts().size();
            TypeInCell(form.Grid, 0, RowOfNumber(form, "+4681000"), "+4681001");
            QCOMPARE(MessageBoxHook::ShownTexts().value(shown), QStringLiteral("The number already exists."));
            // Someone else removed it meanwhile: the delete answered with 2 counts as done.
            FBed.Servers->Host().Exec("DELETE FROM fn_function_number WHERE function_number_id = 12");
            QVERIFY(form.SaveChanges(false));
            QCOMPARE(RowOfNumber(form, "+4681001"), -1);
            // The one extra message is the duplicate refusal, so the save itself reported nothing.
            QCOMPARE(MessageBoxHook::ShownTexts().size(), shown + 1);
        }));
        QCOMPARE(Stored("nor"), QStringList{"+4681000|Voice mail"});
    }

    void closeQuestionAndRefusedSave()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TFuncNumForm &form) {
            ChooseArea(form.AreaFilter, "North");
            TypeInCell(form.Grid, 1, RowOfNumber(form, "+4681000"), "Mailbox");
            // Cancel asks; Cancel on the question keeps the window.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            form.reject();
            QCOMPARE(MessageBoxHook::ShownTexts().last(), QStringLiteral("Do you want to save changes?"));
            QVERIFY(form.isVisible());
            // A refused change offers to discard or stay: staying keeps the window and the change.
            FBed.Servers->Host().Exec("DELETE FROM fn_function_number WHERE function_number_id = 11");
            // With true, SaveChanges asks first: Yes answers that question and Retry answers the
            // box about the refused change.
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes, QMessageBox::Retry});
            QVERIFY(!form.SaveChanges(true));
            QVERIFY2(MessageBoxHook::ShownTexts().last().contains("The function number cannot be changed."),
                     qPrintable(MessageBoxHook::ShownTexts().join(" / ")));
            QVERIFY(!form.List()->IsSaved());
            // Yes saves: back on the server, the change goes through.
            FBed.Servers->Host().Exec("INSERT INTO fn_function_number (function_number_id, orgarea_name, "
                                      "function_number, comment) VALUES (11, 'nor', '+4681000', '')");
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            form.reject();
            QVERIFY2(!form.isVisible(), qPrintable(MessageBoxHook::ShownTexts().join(" / ")));
        }));
        QCOMPARE(Stored("nor"), (QStringList{"+4681000|Mailbox", "+4681001|Pickup"}));
    }

    void screenshots()
    {
        const QString dir = ScreenshotFolder();
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        FBed.Servers->Host().Exec("DELETE FROM fn_function_number");
        const QString error = FBed.Screenshots(QSize(460, 320), [&](TFuncNumForm &form) {
            ChooseArea(form.AreaFilter, "North");
            // Lets pending layout and paint events run, so that the picture shows the loaded area.
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("function-numbers.png"), "PNG"));
        });
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
};

// The class is declared in a .cpp file, so its moc output has to be included below it for the
// slots to be found and linked.
QTEST_MAIN(TFuncNumFormTest)
#include "funcnumfrm_admin_qtest.moc"
