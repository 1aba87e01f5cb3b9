// The timer grid inside the flow editor of Admin against the test servers: the field checks and their
// hints while typing, a timer typed into the blank row, the texts of empty cells, and delete and Ctrl+Z.
#include "cronframe_helper.h"

#include "base/gui/messagedialogs.h"
#include "flows/cron.h"
#include "flows/gui/cronframe.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/hintwindow.h"

#include <QDate>
#include <QLineEdit>
#include <QTest>

class TCronFrameAdminTest : public QObject
{
    Q_OBJECT
    TDialogueBed Bed;

    // Runs Inside on a timer frame in the flow editor, bound to a list with one stored timer
    // (Monday to Friday at 08:00, activate).
    void InFrame(const std::function<void(TDlgStdCronFrame &, TCronList &)> &Inside)
    {
        RunInCronFrame(Bed, QStringLiteral("modify"), [&](TDlgStdCronFrame &Frame, TCronList &List) {
            List.Add(StoredTimer(9471, {"", "", "", "1-5", "8", "0"}, 1));
            Frame.SetTimers(&List);
            Inside(Frame, List);
        });
    }
    // Types Text into the field cell of the row as the administrator does: the first digit opens the editor.
    static QLineEdit *TypeInto(TDlgStdCronFrame &Frame, int Col, int Row, const QString &Text)
    {
        Frame.GoToCell(Col, Row);
        Frame.Grid()->setFocus();
        QTest::keyClicks(Frame.Grid(), Text.left(1));
        if (Frame.CurrentEditor() != Frame.edtField)
            return nullptr;
        QTest::keyClicks(Frame.edtField, Text.mid(1));
        return Frame.edtField;
    }

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init() { QVERIFY(Bed.Begin()); }
    void cleanup()
    {
        MessageBoxHook::Reset();
        Bed.End();
    }

    // Each faulty text names the range and points under the character at fault; letters are not taken.
    void FieldChecks_data()
    {
        QTest::addColumn<int>("Col");
        QTest::addColumn<QString>("Typed");
        QTest::addColumn<QString>("Hint");
        QTest::addColumn<int>("At");
        QTest::addColumn<QString>("Good");
        QTest::newRow("minute too high") << 6 << "75" << "To high value. Max is 59" << 2 << "7";
        QTest::newRow("month missing") << 2 << "5," << "Missing a value. Range is from 1 to 12." << 2 << "5,6";
        const QString year = QString::number(QDate::currentDate().year());
        QTest::newRow("year before now") << 1 << QString::number(year.toInt() - 1)
                                         << QStringLiteral("To low value. Min is %1").arg(year) << 1 << year;
    }
    void FieldChecks()
    {
        QFETCH(int, Col);
        QFETCH(QString, Typed);
        QFETCH(QString, Hint);
        QFETCH(int, At);
        QFETCH(QString, Good);
        InFrame([&](TDlgStdCronFrame &Frame, TCronList &) {
            QLineEdit *ed = TypeInto(Frame, Col, 1, Typed);
            QVERIFY(ed);
            QCOMPARE(ed->text(), Typed);
            QCOMPARE(Frame.FieldHint()->HintText(), Hint);
            const int x = ed->textMargins().left() + ed->fontMetrics().horizontalAdvance(Typed.left(At - 1)) + 4;
            QCOMPARE(Frame.FieldHint()->Anchor(), ed->mapToGlobal(QPoint(x, ed->height())));
            // Other characters are dropped; a good text clears the error.
            ed->setText(Good + QStringLiteral("a"));
            QCOMPARE(ed->text(), Good);
            QVERIFY(!Frame.FieldHint()->IsDelayRunning());
            QVERIFY(!Frame.FieldHint()->isVisible());
        });
    }

    // A timer typed into the blank row joins the list; Ctrl+Z removes it again. A stored timer deleted is
    // marked, and Ctrl+Z takes the mark back.
    void TypedTimerAndUndelete()
    {
        InFrame([&](TDlgStdCronFrame &Frame, TCronList &List) {
            QCOMPARE(Frame.Cells(4, 1), QStringLiteral("1-5"));
            QCOMPARE(Frame.EmptyCellText(3, 1), QStringLiteral("[Any]"));
            QCOMPARE(Frame.EmptyCellText(2, 1), QStringLiteral("[Every]"));
            QCOMPARE(Frame.EmptyCellText(4, 1), QString());
            int changes = 0;
            Frame.OnChange = [&](TDlgStdCronFrame *) { ++changes; };
            const int blank = Frame.RowCount() - 1;
            QVERIFY(!Frame.RowTimer(blank));
            QLineEdit *ed = TypeInto(Frame, 5, blank, QStringLiteral("20"));
            QVERIFY(ed);
            QTest::keyClick(ed, Qt::Key_Return);
            QCOMPARE(List.Count(), 2);
            TCron *typed = List.GetItem(1);
            QCOMPARE(typed->GetFieldText(cfHour), QStringLiteral("20"));
            QCOMPARE(Frame.RowTimer(blank), typed);
            QVERIFY(changes > 0);
            Frame.GoToCell(5, blank);
            QTest::keyClick(Frame.Grid(), Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(List.Count(), 1);

            // A faulty text keeps the editor.
            ed = TypeInto(Frame, 6, 1, QStringLiteral("75"));
            QVERIFY(ed);
            QTest::keyClick(ed, Qt::Key_Return);
            QCoreApplication::processEvents();
            QCOMPARE(Frame.CurrentEditor(), static_cast<QWidget *>(ed));
            QCOMPARE(List.GetItem(0)->GetFieldText(cfMinute), QStringLiteral("0"));
            QTest::keyClick(ed, Qt::Key_Escape);

            TCron *stored = List.GetItem(0);
            Frame.GoToCell(1, 1);
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes, QMessageBox::Yes});
            QTest::keyClick(Frame.Grid(), Qt::Key_Delete);
            QVERIFY(stored->IsDeleted());
            QTest::keyClick(Frame.Grid(), Qt::Key_Z, Qt::ControlModifier);
            QVERIFY(!stored->IsDeleted());
            QVERIFY(stored->IsSaved());
        });
    }
};

QTEST_MAIN(TCronFrameAdminTest)
#include "cronframe_admin_qtest.moc"
