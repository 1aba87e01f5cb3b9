// The record frame of the information guides: the number of value grids and their layout, typing and
// clearing values with the one empty row kept last, the Delete key, the drop-down list of a key with a
// value set, editability, and the text rule on leaving the text.
#include "agentapp/gui/igrecordframe.h"

#include "agentapp/gui/tests/igvaluegrid_helper.h"
#include "agentapp/guide.h"
#include "base/gui/messagedialogs.h"
#include "model/udata.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/richedit.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTextCursor>

namespace {

// Seven keys and the value set of one of them, for a single test. Colours is declared before Keys
// and so is destroyed after them, which keeps the address given to Keys[1] valid for as long as
// that key lives. The tests declare this struct before the frame for the same reason: the frame
// goes first, then the keys it was given.
struct TIrKeys
{
    TRQObjectList Colours;
    std::vector<std::unique_ptr<TUdata>> Keys;
    TIrKeys()
    {
        Colours.SetOwnsObjects(true);
        // Kept in the order added, Red before Blue. The drop-down list is expected as Blue, Red,
        // so its order does not come from here.
        Colours.SetSorted(false);
        Colours.Add(new TRQObject(QString(), QStringLiteral("r"), nullptr, QStringLiteral("Red")));
        Colours.Add(new TRQObject(QString(), QStringLiteral("b"), nullptr, QStringLiteral("Blue")));
        // Seven is two more than the five grids the frame shows at most, which the "7 gives 5"
        // case needs.
        for (int i = 0; i < 7; ++i)
            Keys.push_back(std::make_unique<TUdata>(QString(), QStringLiteral("k%1").arg(i), QStringLiteral("Key %1").arg(i)));
        Keys[1]->SetValueList(&Colours);
    }
};

} // namespace

class TIGRecordFrameTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { MessageBoxHook::Activate(); }
    void cleanup() { MessageBoxHook::Reset(); }

    void theNumberOfGrids_data()
    {
        QTest::addColumn<int>("keys");
        QTest::addColumn<int>("shown");
        QTest::newRow("none gives 1") << 0 << 1;
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("3") << 3 << 3;
        QTest::newRow("5") << 5 << 5;
        QTest::newRow("7 gives 5") << 7 << 5;
    }
    void theNumberOfGrids()
    {
        QFETCH(int, keys);
        QFETCH(int, shown);
        TIrKeys k;
        TIGRecordFrame frame;
        frame.resize(600, 400);
        for (int i = 0; i < keys; ++i)
            frame.AddKey(*k.Keys[std::size_t(i)]);
        frame.SetKeyCount(keys);
        // isVisible() is true only when the parents are shown as well, so the grids are counted
        // after the frame is on screen.
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QCOMPARE(frame.KeyCount(), shown);
        const QRect text = frame.memText->geometry();
        int visible = 0;
        for (int i = 0; i < TIGRecordFrame::MaxGrids; ++i)
            visible += frame.GridFrames(i)->isVisible() ? 1 : 0;
        QCOMPARE(visible, shown);
        // The first grid starts at the text's left side, the last reaches its right side, 7 pixels apart.
        const auto left = [&frame](int Grid) { return frame.GridFrames(Grid)->mapTo(&frame, QPoint(0, 0)).x(); };
        QCOMPARE(left(0), text.left());
        // QRect::right() is left + width - 1, hence the same - 1 here.
        QCOMPARE(left(shown - 1) + frame.GridFrames(shown - 1)->width() - 1, text.right());
        for (int i = 0; i + 1 < shown; ++i) {
            // The last grid's width is left out of this check, as it takes what remains. A text
            // 590 wide with three grids gives 590 / 3 - 3 = 193 and a step of 200, so the last
            // grid starts at 400 and is 190 wide.
            QCOMPARE(frame.GridFrames(i)->width(), text.width() / shown - 3);
            QCOMPARE(frame.GridFrames(i + 1)->geometry().left() - frame.GridFrames(i)->geometry().left(),
                     text.width() / shown - 3 + 7);
        }
        for (int i = 0; i < std::min(keys, 5); ++i)
            QCOMPARE(frame.GridFrames(i)->Captions(0), QStringLiteral("Key %1").arg(i));
    }

    void typingAndClearingValues()
    {
        TIrKeys k;
        TIGRecordFrame frame;
        frame.AddKey(*k.Keys[0]);
        frame.SetKeyCount(1);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        TRQGridFrame *grid = frame.GridFrames(0);
        QCOMPARE(GridValues(grid), (QStringList{""}));
        QVERIFY(!frame.Modified());
        // A value typed in the last row gets a new empty row after it.
        TypeGridValue(grid, 1, QStringLiteral("alpha"));
        // Row 2 exists only because "alpha" was taken in row 1, so the three calls must stay in
        // this order.
        TypeGridValue(grid, 2, QStringLiteral("beta"));
        TypeGridValue(grid, 3, QStringLiteral("gamma"));
        QCOMPARE(GridValues(grid), (QStringList{"alpha", "beta", "gamma", ""}));
        QVERIFY(frame.Modified());
        QCOMPARE(frame.Values(0), (QStringList{"alpha", "beta", "gamma"}));
        // Clearing the last row's value keeps the row; clearing another row's removes that row.
        frame.ClearModified();
        // Row 4 is the empty last row. Modified() was cleared just before, to show that committing
        // nothing into it does not count as a change.
        TypeGridValue(grid, 4, QString());
        QCOMPARE(GridValues(grid), (QStringList{"alpha", "beta", "gamma", ""}));
        QVERIFY(!frame.Modified());
        TypeGridValue(grid, 2, QString());
        // Polled, because the row may go only after the commit has returned.
        QTRY_COMPARE(GridValues(grid), (QStringList{"alpha", "gamma", ""}));
        QVERIFY(frame.Modified());
        // Delete removes a row with a value; on the empty last row it does nothing.
        grid->GoToCell(0, 1);
        QTest::keyClick(grid->Grid(), Qt::Key_Delete);
        QCOMPARE(GridValues(grid), (QStringList{"gamma", ""}));
        grid->GoToCell(0, 2);
        QTest::keyClick(grid->Grid(), Qt::Key_Delete);
        QCOMPARE(GridValues(grid), (QStringList{"gamma", ""}));
        QCOMPARE(frame.Values(0), (QStringList{"gamma"}));
    }

    void aKeyWithAValueSetIsChosenFromAList()
    {
        TIrKeys k;
        TIGRecordFrame frame;
        frame.AddKey(*k.Keys[0]);
        frame.AddKey(*k.Keys[1]);
        frame.SetKeyCount(2);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        TRQGridFrame *grid = frame.GridFrames(1);
        QCOMPARE(frame.KeyOfGrid(grid)->DBName(), QStringLiteral("k1"));
        grid->Edit(0, 1);
        auto *box = qobject_cast<QComboBox *>(grid->CurrentEditor());
        QVERIFY(box);
        QCOMPARE(ComboItems(box), (QStringList{"", "Blue", "Red"}));
        // Index 2 is "Red", after the empty item and "Blue". The grid takes the description shown,
        // not the "r" of the value set.
        box->setCurrentIndex(2);
        grid->CommitEditor();
        QCOMPARE(GridValues(grid), (QStringList{"Red", ""}));
        // Delete in the list chooses the empty item: the row goes.
        grid->Edit(0, 1);
        // The box found at the first edit is used again, which relies on the grid giving the same
        // editor for both edits.
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Delete);
        QCOMPARE(box->currentIndex(), 0);
        grid->CommitEditor();
        QTRY_COMPARE(GridValues(grid), (QStringList{""}));
        // The other key is typed.
        frame.GridFrames(0)->Edit(0, 1);
        QVERIFY(qobject_cast<QLineEdit *>(frame.GridFrames(0)->CurrentEditor()));
        frame.GridFrames(0)->HideEditor();
    }

    void notEditable()
    {
        TIrKeys k;
        TIGRecordFrame frame;
        frame.AddKey(*k.Keys[0]);
        frame.SetValues(0, {QStringLiteral("alpha")});
        frame.SetTitle(QStringLiteral("T"));
        frame.SetEditable(false);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QVERIFY(frame.edtTitle->isReadOnly());
        QVERIFY(frame.memText->isReadOnly());
        QVERIFY(frame.memText->toolTip().isEmpty());
        QCOMPARE(frame.edtTitle->palette().color(QPalette::Base), frame.palette().color(QPalette::Button));
        QVERIFY(frame.GridFrames(0)->ReadOnly());
        // The empty last row serves typing, so a frame that is not editable shows "alpha" alone,
        // and the row comes back with SetEditable(true).
        QCOMPARE(GridValues(frame.GridFrames(0)), (QStringList{"alpha"}));
        frame.SetEditable(true);
        QCOMPARE(frame.memText->toolTip(), TIGRecordFrame::TextHint());
        QCOMPARE(GridValues(frame.GridFrames(0)), (QStringList{"alpha", ""}));
    }

    void theTextRuleOnLeaving_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("refused");
        QTest::newRow("lines pass") << "one\ntwo http://example.com" << false;
        QTest::newRow("empty is refused") << "" << true;
        QTest::newRow("a tab is refused") << "a\tb" << true;
    }
    void theTextRuleOnLeaving()
    {
        QFETCH(QString, text);
        QFETCH(bool, refused);
        TIGRecordFrame frame;
        frame.show();
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        frame.memText->setFocus();
        QTextCursor cursor(frame.memText->document());
        // Text is put in first and then replaced, so the document has been edited in the empty
        // case too; inserting "" into an untouched text would change nothing.
        cursor.insertText(QStringLiteral("x"));
        cursor.select(QTextCursor::Document);
        cursor.insertText(text);
        // Queued for the passing case as well, where the count of 0 shown boxes proves that no
        // question was asked.
        MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
        frame.edtTitle->setFocus();
        QCOMPARE(MessageBoxHook::ShownTexts().size(), refused ? 1 : 0);
        // Polled, as the focus may return to the text only after setFocus() on the title is done.
        if (refused)
            QTRY_VERIFY(frame.memText->hasFocus());
        QCOMPARE(frame.Modified(), !refused);
    }
};

// The test class is defined in a .cpp file with Q_OBJECT, so moc's output for it has to be
// included below, after the class.
QTEST_MAIN(TIGRecordFrameTest)
#include "igrecordframe_qtest.moc"
