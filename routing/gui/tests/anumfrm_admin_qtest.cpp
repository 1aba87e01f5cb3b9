// The window "Caller ID:s" inside Admin against the three test servers: the typing filter, the number
// rule and the duplicate test on normalised numbers, the in-use lock, the read-only window without
// elevated access, the close question and a refused add.
#include "routing/gui/anumfrm.h"

#include "model/displaynumber.h"
#include "slevtreat_helper.h"

#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

// Runs the caller ID window through whole sessions: init() lays down two known numbers for area
// nor, Start() launches the program with or without elevation, InWindow() runs a case's steps on
// the open form, and Stored() reads the table back. Because the seeded rows are fixed, the cases
// compare complete lists, which also shows that nothing extra was written. Message boxes take
// their answers from a queue, so an answer has to be set before the step that raises the question.
// The typing filter is the exception: it calls ANumTyped() directly and needs no window.
class TANumFormTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TANumForm> FBed{QStringLiteral("actANumbers")};

    // Has to run before InWindow(). The arguments are assigned in both cases, since FBed lives
    // through all cases and would otherwise carry the elevation of an earlier one into the next.
    bool Start(bool Elevated)
    {
        FBed.ExtraArguments = Elevated ? QStringList{QStringLiteral("-t"), QStringLiteral("T-4711")} : QStringList();
        return FBed.Start();
    }
    bool InWindow(const std::function<void(TANumForm &)> &Inside) { return FBed.InWindow(Inside); }
    // Searches from row 1, as row 0 is the header, and passes over rows that hold no object. The
    // text must match exactly, separators included; -1 means not found, so callers test for > 0.
    static int RowOf(TANumForm &Form, const QString &Number)
    {
        for (int r = 1; r < Form.rqgNumbers->RowCount(); ++r)
            if (TRQObject *o = Form.rqgNumbers->RQObjects(r); o && o->GuiName() == Number)
                return r;
        return -1;
    }
    // Asks the grid itself for the tip, the way a hovering pointer would. The string starts empty,
    // so a cell with nothing to say gives an empty result.
    static QString Hint(TANumForm &Form, int Col, int Row)
    {
        QString tip;
        Form.rqgNumbers->DoGetHint(Col, Row, tip);
        return tip;
    }
    QStringList Stored()
    {
        // Number and description are joined by a bar, so one string checks both: a number without
        // description reads "+46 70-1|". The order by id fixes the sequence, with a newly added
        // number expected after 21 and 22.
        return FBed.Column("SELECT display_number || '|' || comment FROM dn_display_number WHERE orgarea_name = "
                           "'nor' ORDER BY display_number_id");
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        // Begin() comes first because the lines below already use FBed.Servers.
        QVERIFY(FBed.Begin());
        GrantWholeAreas(FBed.Servers->Host());
        // Two numbers of North of the cases' own, the first shown by a queue.
        FBed.Servers->Host().Exec("DELETE FROM dn_display_number");
        // All references are cleared before one is set, so number 22 is certain to be free and 21
        // is used by one queue only.
        FBed.Servers->Host().Exec("UPDATE dom_domain SET display_number_type = 0, display_number_id = 0");
        // The ids are given explicitly because the queue updated next refers to 21.
        FBed.Servers->Host().Exec(
            "INSERT INTO dn_display_number (display_number_id, orgarea_name, display_number, comment) VALUES "
            "(21, 'nor', '+46 8 100', 'Switchboard'), (22, 'nor', '+46 8 200', 'Sales')");
        FBed.Servers->Host().Exec(
            "UPDATE dom_domain SET display_number_type = 4, display_number_id = 21 WHERE domain_name = 'nout_sales'");
    }
    void cleanup()
    {
        FBed.Servers->Host().ClearMalformedCalls();
        FBed.End();
    }

    void typingFilter_data()
    {
        QTest::addColumn<QString>("text");
        // Caret positions count the characters to the left of the caret, so 0 is before the first
        // one.
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("expectedCaret");
        QTest::addColumn<bool>("removed");
        QTest::newRow("as typed") << "+46 8-123" << 9 << "+46 8-123" << 9 << false;
        // The caret stands after the second plus; dropping that plus moves it from 4 to 3, between
        // 6 and 8.
        QTest::newRow("second plus") << "+46+8" << 4 << "+468" << 3 << true;
        QTest::newRow("blank first") << " 46" << 3 << "46" << 2 << true;
        QTest::newRow("minus after plus") << "+-46" << 4 << "+46" << 3 << true;
        // The first of two adjoining separators stays and the second goes, so the caret at the end
        // moves from 5 to 4.
        QTest::newRow("two separators") << "46 -8" << 5 << "46 8" << 4 << true;
        // A character removed to the right of the caret leaves the caret where it was, here at 2.
        QTest::newRow("letter, caret before it") << "46a8" << 2 << "468" << 2 << true;
        QTest::newRow("plus after digits") << "46+" << 3 << "46" << 2 << true;
    }
    void typingFilter()
    {
        QFETCH(QString, text);
        QFETCH(int, caret);
        const TANumTyped typed = ANumTyped(text, caret);
        QTEST(typed.Text, "expected");
        QTEST(typed.Caret, "expectedCaret");
        QTEST(typed.Removed, "removed");
    }

    void numberRuleAndDuplicates()
    {
        QVERIFY(Start(true));
        QVERIFY(InWindow([&](TANumForm &form) {
            QCOMPARE(form.windowTitle(), QStringLiteral("Caller ID:s"));
            ChooseArea(form.AreaFilter, "North");
            QCOMPARE(form.Numbers()->Count(), 2);
            // The blank row for a new number is the last one: header, two numbers and the blank
            // row give a count of 4 and index 3.
            const int blank = form.rqgNumbers->RowCount() - 1;
            // While typing: "+" alone marks the edit.
            form.rqgNumbers->GoToCell(0, blank);
            form.rqgNumbers->Edit(0, blank);
            QCOMPARE(form.rqgNumbers->CurrentEditor(), form.edtNumber);
            form.edtNumber->setText("+");
            QCOMPARE(form.edtNumber->toolTip(), QStringLiteral("Telephone number cannot be empty"));
            // Differs from the stored "+46 8 200" in its separators only; without them both are
            // +468200, which makes it a duplicate.
            form.edtNumber->setText("+46-8 200");
            QCOMPARE(form.edtNumber->toolTip(), QStringLiteral("The number already exists."));
            form.rqgNumbers->HideEditor();
            // Leaving the cell: the same two refused.
            const int shown = MessageBoxHook::ShownTexts().size();
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            TypeInCell(form.rqgNumbers, 0, blank, "+");
            // The list of shown texts keeps growing, so the new messages are found from the count
            // taken before. value() gives an empty string if no message came, and the comparison
            // fails instead of reading past the end.
            QCOMPARE(MessageBoxHook::ShownTexts().value(shown), QStringLiteral("Telephone number cannot be empty"));
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            TypeInCell(form.rqgNumbers, 0, blank, "+468-200");
            QCOMPARE(MessageBoxHook::ShownTexts().value(shown + 1), QStringLiteral("The number already exists."));
            QCOMPARE(form.Numbers()->Count(), 2);
            // A new one is kept as typed and saved on OK.
            TypeInCell(form.rqgNumbers, 0, form.rqgNumbers->RowCount() - 1, "+46 70-1");
            // Found by the text as typed: normalising serves the comparison and does not change
            // what is kept.
            QVERIFY(RowOf(form, "+46 70-1") > 0);
            QVERIFY(form.SaveChanges(false));
        }));
        QCOMPARE(Stored(), (QStringList{"+46 8 100|Switchboard", "+46 8 200|Sales", "+46 70-1|"}));
    }

    // A number typed on the blank row and Return: the new row's description opens next and takes what is
    // typed, which OK stores with the number.
    void aNewNumberGoesOnToItsDescription()
    {
        QVERIFY(Start(true));
        QVERIFY(InWindow([&](TANumForm &form) {
            ChooseArea(form.AreaFilter, "North");
            TRQGridFrame *g = form.rqgNumbers;
            const int blank = g->RowCount() - 1;
            g->GoToCell(0, blank);
            g->Edit(0, blank);
            QCOMPARE(g->CurrentEditor(), form.edtNumber);
            QTRY_VERIFY(form.edtNumber->hasFocus());
            QTest::keyClicks(form.edtNumber, QStringLiteral("+46 8 123 452"));
            QTest::keyClick(form.edtNumber, Qt::Key_Return);
            int row = -1;
            // The macro repeats its expression until it holds, so row is assigned afresh on each
            // try and ends as the row that was found.
            QTRY_VERIFY((row = RowOf(form, "+46 8 123 452")) > 0);
            // The description editor opens through the event loop after Return, so it is waited
            // for rather than checked at once.
            QTRY_COMPARE(g->CurrentEditor(), form.edtComment);
            QCOMPARE(g->Row(), row);
            QCOMPARE(g->Col(), 1);
            QTRY_VERIFY(form.edtComment->hasFocus());
            QTest::keyClicks(form.edtComment, QStringLiteral("Desk"));
            QTest::keyClick(form.edtComment, Qt::Key_Return);
            QCOMPARE(g->Cells(1, row), QStringLiteral("Desk"));
            QVERIFY(form.SaveChanges(false));
        }));
        QCOMPARE(Stored(), (QStringList{"+46 8 100|Switchboard", "+46 8 200|Sales", "+46 8 123 452|Desk"}));
    }

    void numberInUseIsLocked()
    {
        QVERIFY(Start(true));
        QVERIFY(InWindow([&](TANumForm &form) {
            ChooseArea(form.AreaFilter, "North");
            const int used = RowOf(form, "+46 8 100");
            const int free = RowOf(form, "+46 8 200");
            // The lock covers the number only. The description in column 1 of the same row stays
            // editable.
            QVERIFY(!form.rqgNumbers->IsCellEditable(0, used));
            QVERIFY(form.rqgNumbers->IsCellEditable(1, used));
            QVERIFY(form.rqgNumbers->IsCellEditable(0, free));
            QCOMPARE(Hint(form, 0, used), QStringLiteral("The number is in use."));
            QCOMPARE(Hint(form, 0, free), QString());
            form.rqgNumbers->GoToCell(0, used);
            // ProposeDelete() is given no row and judges the current cell, which is why GoToCell()
            // precedes it.
            QCOMPARE(form.rqgNumbers->ProposeDelete(false, false), daNone);
            form.rqgNumbers->GoToCell(0, free);
            QVERIFY(form.rqgNumbers->ProposeDelete(false, false) != daNone);
        }));
    }

    void withoutElevatedAccessNothingChanges()
    {
        QVERIFY(Start(false));
        QVERIFY(InWindow([&](TANumForm &form) {
            ChooseArea(form.AreaFilter, "North");
            QVERIFY(!form.Elevated());
            QCOMPARE(form.rqgNumbers->RowCount() - 1, 2); // no blank row
            for (int row = 1; row <= 2; ++row) {
                form.rqgNumbers->GoToCell(0, row);
                QCOMPARE(form.rqgNumbers->ProposeDelete(false, false), daNone);
                for (int col = 0; col < 2; ++col) {
                    QVERIFY(!form.rqgNumbers->IsCellEditable(col, row));
                    // Only the end is compared, as a cell may have other text in front of this
                    // sentence.
                    QVERIFY(Hint(form, col, row).endsWith("Requires elevated user privileges to edit."));
                }
            }
            // Saving succeeds with nothing to write, so a read-only window can still be left.
            QVERIFY(form.SaveChanges(true));
        }));
        QCOMPARE(Stored(), (QStringList{"+46 8 100|Switchboard", "+46 8 200|Sales"}));
    }

    void cancelAsksAndNoDrops()
    {
        QVERIFY(Start(true));
        QVERIFY(InWindow([&](TANumForm &form) {
            ChooseArea(form.AreaFilter, "North");
            TypeInCell(form.rqgNumbers, 1, RowOf(form, "+46 8 200"), "Outbound");
            // Set before reject(), which asks its question and uses the answer within the same
            // call.
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            form.reject();
            QCOMPARE(MessageBoxHook::ShownTexts().last(), QStringLiteral("Do you want to save changes?"));
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(Stored(), (QStringList{"+46 8 100|Switchboard", "+46 8 200|Sales"}));
    }

    void refusedAddOffersAbortAndRetry()
    {
        QVERIFY(Start(true));
        QVERIFY(InWindow([&](TANumForm &form) {
            ChooseArea(form.AreaFilter, "North");
            TypeInCell(form.rqgNumbers, 0, form.rqgNumbers->RowCount() - 1, "+46 9");
            // The area is removed on the server while the window still shows it, so the add is
            // refused only when it is sent.
            FBed.Servers->Host().Exec("DELETE FROM orgarea WHERE orgarea_name = 'nor'");
            MessageBoxHook::SetNextAnswers({QMessageBox::Retry});
            // Retry makes SaveChanges() return false, which keeps the window open, and the typed
            // row must still be there.
            QVERIFY(!form.SaveChanges(false));
            const QString text = MessageBoxHook::ShownTexts().last();
            QVERIFY2(text.contains("The organisation area does not exist."), qPrintable(text));
            QVERIFY(text.contains("[Abort] closes the window and discards any changes,"));
            QVERIFY(RowOf(form, "+46 9") > 0);
            MessageBoxHook::SetNextAnswers({QMessageBox::Abort});
            // The same add is refused again; Abort now returns true, so closing may go on without
            // the number.
            QVERIFY(form.SaveChanges(false));
        }));
    }

    void screenshots()
    {
        const QString dir = ScreenshotFolder();
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        // Takes away the rows and the queue reference that init() made, so they do not appear in
        // the picture.
        FBed.Servers->Host().Exec("DELETE FROM dn_display_number");
        FBed.Servers->Host().Exec("UPDATE dom_domain SET display_number_type = 0, display_number_id = 0");
        // Set by hand, because this case does not go through Start().
        FBed.ExtraArguments = {QStringLiteral("-t"), QStringLiteral("T-4711")};
        const QString error = FBed.Screenshots(QSize(460, 320), [&](TANumForm &form) {
            ChooseArea(form.AreaFilter, "North");
            // Lets pending layout and paint events run before the window is grabbed.
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("caller-ids.png"), "PNG"));
        });
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
};

// Supplies main(). The moc include has to follow, since the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_MAIN(TANumFormTest)
#include "anumfrm_admin_qtest.moc"
