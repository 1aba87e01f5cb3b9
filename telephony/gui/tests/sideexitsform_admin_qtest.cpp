// "Side exits" inside Admin against the test servers' side exits: the number editor's canonical form and
// balloon, numbers unique within a side exit, the share sum shown and not enforced, "Adjust percentages"
// with a seeded choice (deleted extensions left out), an extension typed and deleted, and a new side exit
// stored with its numbers.
#include "telephony/gui/sideexitsform.h"

#include "base/gui/messagedialogs.h"
#include "flows/autoservice.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/spinedit.h"
#include "telephony/gui/tests/servicenodetest_helper.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <numeric>

namespace {

using SxForm = TSideExitsForm;

// The shares of the shown side exit's extensions, by row.
QList<int> SxShares(SxForm &Form)
{
    // Rows without an extension, such as the blank row at the end, are skipped, so an index here
    // can differ from the grid row. An extension marked deleted but not yet saved still has its
    // object and so still appears in the list.
    QList<int> shares;
    for (int r = TRQGridFrame::FixedRows(); r < Form.rqgNumbers->RowCount(); ++r)
        if (auto *x = Form.ExtensionOfRow(r))
            shares << x->Percentage();
    return shares;
}

// A side exit of the servers with extensions at these shares; its id.
int SxSeedExit(TSpHost &Host, int Id, const QList<int> &Shares)
{
    // The numbers are built from the index: with i = 0 the suffix is 10 and the number
    // +4681234510, with i = 1 it is +4681234511. They are therefore distinct within the side exit,
    // for up to 90 shares of the same length. Call it between Begin and Start, so that Admin finds
    // the rows when it starts.
    Host.Exec(QStringLiteral("INSERT INTO side_exit (side_exit_id, side_exit_name) VALUES (%1, 'Shares %1')")
                  .arg(Id));
    for (int i = 0; i < Shares.size(); ++i)
        Host.Exec(
            QStringLiteral("INSERT INTO side_exit_extension (side_exit_id, c_no, percentage) VALUES (%1, "
                           "'+46812345%2', %3)")
                .arg(Id)
                .arg(10 + i)
                .arg(Shares.at(i)));
    return Id;
}

// Chooses "Adjust percentages" from the extension grid's menu over the percentage column.
bool SxAdjust(SxForm &Form)
{
    // The cell has to be current before the menu is prepared, because the item's visibility
    // depends on the current column. Over the number column it would stay hidden.
    Form.rqgNumbers->GoToCell(SxForm::ncPercent, TRQGridFrame::FixedRows());
    Form.rqgNumbers->PrepareGridMenu(false);
    // A hidden or disabled item returns false, so the caller's QVERIFY fails here and not later on
    // shares that were never adjusted.
    if (!Form.miEQ->isVisible() || !Form.miEQ->isEnabled())
        return false;
    Form.miEQ->trigger();
    return true;
}

} // namespace

// Tests the side exits window from typing to stored rows. Its own init takes the place of the base
// class's, so Admin is not started before a test: each test that opens the window first adds its
// rows or demo data and then calls FBed.Start itself. Values are mostly copied out of the Run
// lambda and compared after the window has closed, with the database read last. The set-up of the
// hives and colours and the cleanup after each test still come from the base class.
class TSideExitsFormTest : public TServiceNodeWindowTest<SxForm>
{
    Q_OBJECT

public:
    TSideExitsFormTest() : TServiceNodeWindowTest(QStringLiteral("actSnSideExits")) {}

private:
    TSpHost &Host() { return FBed.Servers->Host(); }

private slots:
    // Qt Test finds init by name and gets this one, so neither Seed nor Start of the base class
    // runs. Elevate only sets the arguments for the next Start, which is why it has to come before
    // the test's own Start call.
    void init()
    {
        QVERIFY(FBed.Begin());
        Elevate();
    }

    void aNumberIsTypedInCanonicalForm()
    {
        QVERIFY(FBed.Start());
        QString text, title, message;
        int caret = -1;
        bool emptyTable = false;
        // A QCOMPARE or QVERIFY that fails inside the lambda returns from the lambda only; Run
        // then goes on and the test function continues after it. Results needed further down are
        // therefore kept in locals with values that would fail the later comparison.
        QVERIFY(Run([&](SxForm &Form) {
            QCOMPARE(Form.windowTitle(), QStringLiteral("Side exits"));
            Form.rqgExits->GoToCell(SxForm::ecName, GridRowOfKey(Form.rqgExits, QString::number(2)));
            // Side exit 2 has no extensions, so the grid holds the header row and the blank row: a
            // row count of 2 and no object at row 1.
            emptyTable = Form.rqgNumbers->RowCount() == 2 && !Form.rqgNumbers->RQObjects(1);
            TRQGridFrame *g = Form.rqgNumbers;
            g->GoToCell(SxForm::ncNumber, 1);
            g->Edit(SxForm::ncNumber, 1);
            QCOMPARE(g->CurrentEditor(), static_cast<QWidget *>(Form.edtNumber));
            Form.edtNumber->clear();
            // Real key events are needed here, since the editor reworks the text as it is typed.
            // The five digits get a "+" in front, which makes "+46812" with the caret behind the
            // sixth character.
            QTest::keyClicks(Form.edtNumber, QStringLiteral("46812"));
            text = Form.edtNumber->text();
            caret = Form.edtNumber->cursorPosition();
            // The balloon is read while the editor still holds the short number, because the
            // longer number typed below takes it away.
            title = Form.BalloonTitle();
            message = Form.BalloonText();
            // Letters and blanks go, the caret stays behind the same digits.
            Form.edtNumber->setCursorPosition(3);
            // Caret position 3 lies behind "+46". Of the three keys only the 9 is kept, so
            // "+46812" becomes "+469812" and the caret moves by one to 4, not by three.
            QTest::keyClicks(Form.edtNumber, QStringLiteral("a 9"));
            QCOMPARE(Form.edtNumber->text(), QStringLiteral("+469812"));
            QCOMPARE(Form.edtNumber->cursorPosition(), 4);
            // This makes "+4693812" with seven digits, which is long enough: the balloon shown for
            // the five digits of "+46812" is gone.
            QTest::keyClicks(Form.edtNumber, QStringLiteral("3"));
            QCOMPARE(Form.BalloonTitle(), QString());
            g->HideEditor();
        }));
        QVERIFY(emptyTable);
        QCOMPARE(text, QStringLiteral("+46812"));
        QCOMPARE(caret, 6);
        QCOMPARE(title, QStringLiteral("Invalid phone number"));
        QCOMPARE(message, QStringLiteral("Too short telephone number"));
    }

    // Numbers are unique within a side exit only; a refused one reopens the editor with the balloon.
    void aNumberIsUniqueWithinItsSideExit()
    {
        QVERIFY(FBed.Start());
        QString refusedBalloon, keptCell;
        QWidget *reopened = nullptr;
        QVERIFY(Run([&](SxForm &Form) {
            TRQGridFrame *g = Form.rqgNumbers;
            Form.rqgExits->GoToCell(SxForm::ecName, GridRowOfKey(Form.rqgExits, QString::number(1)));
            // Extension 2 belongs to side exit 1, which already has +4681234567 on its other
            // extension, so the number must be refused.
            TypeIntoCell(g, SxForm::ncNumber, GridRowOfKey(g, QString::number(2)), QStringLiteral("+4681234567"));
            refusedBalloon = Form.BalloonText();
            // The row is looked up again by its key, and the cell must still show the number from
            // before the refused entry.
            keptCell = g->Cells(SxForm::ncNumber, GridRowOfKey(g, QString::number(2)));
            reopened = g->CurrentEditor();
            // The refused entry has left the editor open; it is closed before another side exit's
            // numbers come into the same grid.
            g->HideEditor();
            // Under the other side exit the same number is taken; the share editor opens next.
            Form.rqgExits->GoToCell(SxForm::ecName, GridRowOfKey(Form.rqgExits, QString::number(2)));
            // The last row is the blank one, and typing a number there makes a new extension. It
            // gets the very number that was refused above.
            TypeIntoCell(g, SxForm::ncNumber, g->RowCount() - 1, QStringLiteral("+4681234567"));
            QCOMPARE(g->CurrentEditor(), static_cast<QWidget *>(Form.sedPercent));
            TypeIntoCell(g, SxForm::ncPercent, 1, QStringLiteral("100"));
            Form.accept();
            // A hidden window shows that accept went through; a refused save would have left it
            // open.
            QVERIFY(!Form.isVisible());
        }));
        QCOMPARE(refusedBalloon, QStringLiteral("The number already exists."));
        QCOMPARE(keptCell, QStringLiteral("+4631765432"));
        QVERIFY(reopened);
        QCOMPARE(FBed.Column(QStringLiteral("SELECT c_no || ' ' || percentage FROM side_exit_extension WHERE "
                                            "side_exit_id = 2")),
                 QStringList{"+4681234567 100"});
    }

    // Saved as it stands at 90, every share marked and explained meanwhile.
    void aSumOfNinetyIsMarkedAndSaved()
    {
        QVERIFY(FBed.Start());
        QList<int> marks;
        QString hint;
        QStringList asked;
        QVERIFY(Run([&](SxForm &Form) {
            TRQGridFrame *g = Form.rqgNumbers;
            Form.rqgExits->GoToCell(SxForm::ecName, GridRowOfKey(Form.rqgExits, QString::number(1)));
            // The seeded shares are 60 and 40. Setting the second to 30 gives 60 + 30 = 90, the
            // sum under test.
            TypeIntoCell(g, SxForm::ncPercent, GridRowOfKey(g, QString::number(2)), QStringLiteral("30"));
            g->HideEditor();
            // The blank row has no object and is left out, so marks gets one entry for each of the
            // two extensions. Both are invalid, the untouched 60 as well, because the mark is
            // about the sum and not the single share.
            for (int r = 1; r < g->RowCount(); ++r)
                if (g->RQObjects(r))
                    marks << Form.ValidateNumberCell(SxForm::ncPercent, r);
            hint = Form.NumberHint(SxForm::ncPercent, 1);
            Form.accept();
            QVERIFY(!Form.isVisible());
            // Read after accept, so that a question asked during the save would be in the list;
            // the comparison below expects none.
            asked = MessageBoxHook::ShownTexts();
        }));
        QCOMPARE(marks, (QList<int>{vsInvalid, vsInvalid}));
        QCOMPARE(hint, QStringLiteral("The sum of percentages is not 100%; adjust the percentages."));
        QCOMPARE(asked, QStringList());
        QCOMPARE(FBed.Column(QStringLiteral(
                     "SELECT percentage FROM side_exit_extension WHERE side_exit_id = 1 ORDER BY "
                     "extension_id")),
                 (QStringList{"60", "30"}));
    }

    // The menu item: only over the percentage column, only for a sum above 0 and not 100; the shares
    // scaled, the rounding's rest handed out by the seeded choice.
    void adjustPercentagesScalesTheShares()
    {
        // Three shares of 1 scale to 33.33 and round to 33 each, which makes 99, so one extension
        // gets the missing point: 33, 33, 34.
        SxSeedExit(Host(), 11, {1, 1, 1});
        // Six shares of 1 scale to 16.67 and round to 17 each, which makes 102, so two extensions
        // lose a point: 16, 16, 17, 17, 17, 17. The leading 0 must stay at 0.
        SxSeedExit(Host(), 12, {0, 1, 1, 1, 1, 1, 1});
        QVERIFY(FBed.Start());
        QList<int> three, seven, again, menuStates;
        QVERIFY(Run([&](SxForm &Form) {
            TRQGridFrame *g = Form.rqgNumbers;
            Form.rqgExits->GoToCell(SxForm::ecName, GridRowOfKey(Form.rqgExits, QString::number(1)));
            g->GoToCell(SxForm::ncNumber, 1);
            g->PrepareGridMenu(false);
            menuStates << Form.miEQ->isVisible();
            g->GoToCell(SxForm::ncPercent, 1);
            g->PrepareGridMenu(false);
            // Side exit 1 stands at 60 + 40 = 100, so the item is shown over this column but
            // disabled.
            menuStates << Form.miEQ->isVisible() << Form.miEQ->isEnabled(); // at 100

            Form.rqgExits->GoToCell(SxForm::ecName, GridRowOfKey(Form.rqgExits, QString::number(11)));
            // The generator is seeded directly before the adjustment, because numbers drawn in
            // between would change which extension gets the rest and break the comparison with the
            // second opening.
            Form.Random.seed(7);
            QVERIFY(SxAdjust(Form));
            three = SxShares(Form);
            QVERIFY(g->RQObjects(1)->IsChanged());
            g->PrepareGridMenu(false);
            menuStates << Form.miEQ->isEnabled(); // at 100 again

            Form.rqgExits->GoToCell(SxForm::ecName, GridRowOfKey(Form.rqgExits, QString::number(12)));
            Form.Random.seed(7);
            QVERIFY(SxAdjust(Form));
            seven = SxShares(Form);
            // The adjusted shares are unsaved when Run closes the window, so the answer to the
            // closing question is queued here. No leaves 1, 1, 1 stored for side exit 11, and the
            // second opening below needs exactly these shares to repeat the choice.
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
        }));
        // The same seed gives the same choice.
        QVERIFY(Run([&](SxForm &Form) {
            Form.rqgExits->GoToCell(SxForm::ecName, GridRowOfKey(Form.rqgExits, QString::number(11)));
            Form.Random.seed(7);
            QVERIFY(SxAdjust(Form));
            again = SxShares(Form);
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
        }));
        QCOMPARE(menuStates, (QList<int>{false, true, false, false}));
        // Compared before three is sorted: the order tells which extension got the extra point,
        // and sorting would hide a different choice.
        QCOMPARE(again, three);
        std::sort(three.begin(), three.end());
        QCOMPARE(three, (QList<int>{33, 33, 34}));
        // Also checked before sorting, since it is the first extension, the one at 0, that must
        // have stayed there.
        QCOMPARE(seven.first(), 0);
        std::sort(seven.begin(), seven.end());
        QCOMPARE(seven, (QList<int>{0, 16, 16, 17, 17, 17, 17}));
    }

    // The rounding and the adjustment over many seeds: the sum is 100 and every share within 0 to 100.
    void adjustedSharesAlwaysSumToAHundred()
    {
        struct TRound
        {
            int Value, Num, Den, Result;
        };
        // Halves round away from zero: 100 / 8 = 12.5 gives 13 and -12.5 gives -13. The others
        // round to the nearest whole number, such as 100 / 6 = 16.67 to 17 and 200 / 3 = 66.67 to
        // 67.
        for (const TRound &c : {TRound{1, 100, 6, 17}, TRound{1, 100, 8, 13}, TRound{-1, 100, 8, -13},
                                TRound{3, 100, 6, 50}, TRound{1, 100, 3, 33}, TRound{2, 100, 3, 67}})
            QCOMPARE(MulDivRounded(c.Value, c.Num, c.Den), c.Result);
        // The tables cover sums below 100 (such as 90) and above it (101, 200 and 300), single
        // shares and runs of zeros. Some need points added, as 3 seven times: 14.29 rounds to 14,
        // which makes 98. Others need none, as 50, 30, 10: 56 + 33 + 11 = 100.
        const QList<QList<int>> tables = {
            {1, 1, 1}, {0, 1, 1, 1, 1, 1, 1}, {50, 30, 10},  {99, 1, 1},     {0, 0, 5}, {100, 100, 100},
            {1},       {3, 3, 3, 3, 3, 3, 3}, {0, 100, 100}, {7, 0, 0, 0, 0}};
        for (const QList<int> &shares : tables)
            for (quint32 seed = 1; seed <= 200; ++seed) {
                // A fresh generator for each seed keeps the runs independent of each other; ten
                // tables with 200 seeds make 2000 adjustments.
                QRandomGenerator random(seed);
                const QList<int> out = AdjustedShares(shares, random);
                int sum = 0;
                for (int i = 0; i < out.size(); ++i) {
                    QVERIFY(out.at(i) >= 0 && out.at(i) <= 100);
                    // An extension at 0 may get at most one point from the rounding's rest. This
                    // is checked for tables with a sum up to 100, so 0, 100, 100 with its sum of
                    // 200 is not held to it.
                    if (shares.at(i) == 0 && std::accumulate(shares.begin(), shares.end(), 0) <= 100)
                        QVERIFY(out.at(i) <= 1);
                    sum += out.at(i);
                }
                QCOMPARE(sum, 100);
            }
        QRandomGenerator random(1);
        // With a sum of 0 there is nothing to scale by, so the shares come back unchanged. This is
        // the one input here whose result does not sum to 100.
        QCOMPARE(AdjustedShares({0, 0}, random), (QList<int>{0, 0}));
    }

    // A deleted extension leaves the sum: a never-saved one at once and without a call, a saved one (the
    // mend) until the save, untouched by the adjustment.
    void deletedExtensionsLeaveTheSum()
    {
        QVERIFY(FBed.Start());
        int withNew = 0, afterNew = 0, afterSaved = 0, deletedShare = -1;
        QList<int> adjusted;
        QVERIFY(Run([&](SxForm &Form) {
            TRQGridFrame *g = Form.rqgNumbers;
            Form.rqgExits->GoToCell(SxForm::ecName, GridRowOfKey(Form.rqgExits, QString::number(1)));
            // The index is kept because the blank row turns into the new extension once a number
            // is typed, and after the deletion the same row must be empty again.
            const int row = g->RowCount() - 1;
            TypeIntoCell(g, SxForm::ncNumber, row, QStringLiteral("+4640998877"));
            TypeIntoCell(g, SxForm::ncPercent, row, QStringLiteral("20"));
            g->HideEditor();
            // The two stored shares and the new one: 60 + 40 + 20 = 120.
            withNew = Form.ShownExit()->GetPercentSum();
            g->GoToCell(SxForm::ncNumber, row);
            g->StdDelete();
            // Pending events are processed before the sum and the row are read, so that the grid
            // has finished with the deletion.
            SettleEvents();
            afterNew = Form.ShownExit()->GetPercentSum();
            QVERIFY(!g->RQObjects(row));
            QVERIFY(Form.ShownExit()->IsSaved());
            // The saved extension at 40 marked deleted.
            const int gothenburg = GridRowOfKey(g, QString::number(2));
            g->GoToCell(SxForm::ncNumber, gothenburg);
            g->StdDelete();
            SettleEvents();
            // The saved extension keeps its row but no longer counts: 100 - 40 = 60. The sum is
            // now wrong for the extension that is left, yet the deleted row's share must not be
            // marked for it.
            afterSaved = Form.ShownExit()->GetPercentSum();
            QCOMPARE(Form.ValidateNumberCell(SxForm::ncPercent, gothenburg), int(vsNormal));
            QVERIFY(SxAdjust(Form));
            // The remaining 60 is scaled to 100 while the deleted extension keeps its 40. SxShares
            // lists both, hence 100 and 40 below.
            adjusted = SxShares(Form);
            deletedShare = Form.ExtensionOfRow(gothenburg)->Percentage();
            Form.accept();
            QVERIFY(!Form.isVisible());
        }));
        QCOMPARE(withNew, 120);
        QCOMPARE(afterNew, 100);
        QCOMPARE(afterSaved, 60);
        QCOMPARE(adjusted, (QList<int>{100, 40}));
        QCOMPARE(deletedShare, 40);
        // The new extension was deleted before the save, so no insert may reach the servers, not
        // even one followed by a delete.
        QCOMPARE(Calls("RQInsSideExitExtensions_2"), 0);
        QCOMPARE(FBed.Column(QStringLiteral("SELECT c_no || ' ' || percentage FROM side_exit_extension WHERE "
                                            "side_exit_id = 1")),
                 QStringList{"+4681234567 100"});
    }

    // One insert of the side exit, then its three numbers under the new id.
    void aNewSideExitIsStoredWithItsNumbers()
    {
        QVERIFY(FBed.Start());
        QVERIFY(Run([&](SxForm &Form) {
            TRQGridFrame *e = Form.rqgExits;
            // Typing a name into the blank last row makes the new side exit. It becomes the shown
            // one at once, so its numbers can be typed before anything has been stored.
            TypeIntoCell(e, SxForm::ecName, e->RowCount() - 1, QStringLiteral("Holiday partners"));
            e->HideEditor();
            QCOMPARE(Form.ShownExit()->GuiName(), QStringLiteral("Holiday partners"));
            TRQGridFrame *g = Form.rqgNumbers;
            const QStringList numbers{"+4611223344", "+4655667788", "+4699887766"};
            const QList<int> shares{50, 30, 20};
            for (int i = 0; i < numbers.size(); ++i) {
                // The row is taken afresh in each pass, because filling the blank row adds another
                // one below it.
                const int row = g->RowCount() - 1;
                TypeIntoCell(g, SxForm::ncNumber, row, numbers.at(i));
                TypeIntoCell(g, SxForm::ncPercent, row, QString::number(shares.at(i)));
                g->HideEditor();
            }
            Form.accept();
            QVERIFY(!Form.isVisible());
        }));
        // The counts show that nothing is sent twice: one call for the side exit and one for each
        // number.
        QCOMPARE(Calls("RQInsSideExits_2"), 1);
        QCOMPARE(Calls("RQInsSideExitExtensions_2"), 3);
        // The test does not know the new id beforehand, so it finds the row by its name. The
        // numbers read with that id prove that they were stored under it and not under a
        // provisional one.
        const QString id = FBed.Value(
            QStringLiteral("SELECT side_exit_id FROM side_exit WHERE side_exit_name = 'Holiday partners'"));
        QVERIFY(!id.isEmpty());
        QCOMPARE(FBed.Column(QStringLiteral("SELECT c_no || ' ' || percentage FROM side_exit_extension WHERE "
                                            "side_exit_id = %1 ORDER BY extension_id")
                                 .arg(id)),
                 (QStringList{"+4611223344 50", "+4655667788 30", "+4699887766 20"}));
    }

    // A name already in use is refused with a message and the old name kept. Deleting a side exit
    // locks its number grid until the save, which then removes the extensions with it.
    void aSideExitNameIsUniqueAndADeletedOneLocksItsNumbers()
    {
        QVERIFY(FBed.Start());
        QStringList asked;
        QString kept;
        bool locked = false;
        QVERIFY(Run([&](SxForm &Form) {
            TRQGridFrame *e = Form.rqgExits;
            // The answer has to be queued before the typing, since the message box comes up while
            // the cell is being left.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            TypeIntoCell(e, SxForm::ecName, GridRowOfKey(e, QString::number(2)), QStringLiteral("Overflow"));
            kept = e->Cells(SxForm::ecName, GridRowOfKey(e, QString::number(2)));
            asked = MessageBoxHook::ShownTexts();
            e->HideEditor();
            e->GoToCell(SxForm::ecName, GridRowOfKey(e, QString::number(1)));
            e->StdDelete();
            SettleEvents();
            locked = Form.rqgNumbers->ReadOnly();
            // Starts as true, so that a false can only come from the handler. Asking the handler
            // directly checks the lock for a single cell in addition to the grid's ReadOnly.
            bool can = true;
            Form.rqgNumbers->OnEditQuery()(Form.rqgNumbers, SxForm::ncPercent, 1, can);
            QVERIFY(!can);
            Form.accept();
        }));
        QCOMPARE(asked, QStringList{"The name already exists."});
        QCOMPARE(kept, QStringLiteral("Night partner"));
        QVERIFY(locked);
        QCOMPARE(
            FBed.Value(QStringLiteral("SELECT count(*) FROM side_exit_extension WHERE side_exit_id = 1")),
            QStringLiteral("0"));
    }

    // The demo data has to pass the window's own checks on names and numbers. It is loaded before
    // Start, like the seeded rows of the other tests.
    void theDemoSideExitsPassTheReaders()
    {
        QVERIFY(FBed.Servers->LoadDemoData());
        QVERIFY(FBed.Start());
        QList<int> sums, counts;
        QStringList failing;
        // Sorted by name downwards, "Regional partners" comes before "Airport desk". The sums 90
        // and 100 and the counts 3 and 1 below rely on this order.
        const QStringList ids =
            FBed.Column(QStringLiteral("SELECT side_exit_id FROM side_exit WHERE side_exit_name IN "
                                       "('Regional partners', 'Airport desk') ORDER BY "
                                       "side_exit_name DESC"));
        QCOMPARE(ids.size(), 2);
        QVERIFY(Run([&](SxForm &Form) {
            for (const QString &id : ids) {
                Form.rqgExits->GoToCell(SxForm::ecName, GridRowOfKey(Form.rqgExits, QString::number(id.toInt())));
                QCOMPARE(Form.ValidateExitCell(SxForm::ecName, Form.rqgExits->Row()), int(vsNormal));
                sums << Form.ShownExit()->GetPercentSum();
                counts << SxShares(Form).size();
                // Only the number column is checked: with the sum of 90 the share cells of the
                // first side exit are marked, and that is intended in the demo data.
                for (int r = 1; r < Form.rqgNumbers->RowCount(); ++r)
                    if (Form.rqgNumbers->RQObjects(r) &&
                        Form.ValidateNumberCell(SxForm::ncNumber, r) != vsNormal)
                        failing << Form.rqgNumbers->Cells(SxForm::ncNumber, r);
            }
        }));
        QCOMPARE(sums, (QList<int>{90, 100}));
        QCOMPARE(counts, (QList<int>{3, 1}));
        QCOMPARE(failing, QStringList());
    }

    // Makes a picture for viewing and compares nothing. It runs only when the environment variable
    // names a folder, and is skipped otherwise.
    void screenshot()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR not set");
        QVERIFY(FBed.Servers->LoadDemoData());
        QVERIFY(FBed.Start());
        const int ninety =
            FBed.Value(QStringLiteral("SELECT side_exit_id FROM side_exit WHERE side_exit_name = "
                                      "'Regional partners'"))
                .toInt();
        QVERIFY(Run([&](SxForm &Form) {
            SettleEvents();
            QVERIFY(QTest::qWaitForWindowExposed(&Form));
            Form.rqgExits->GoToCell(SxForm::ecName, GridRowOfKey(Form.rqgExits, QString::number(ninety)));
            TRQGridFrame *g = Form.rqgNumbers;
            g->GoToCell(SxForm::ncPercent, 1);
            SettleEvents();
            // The grid's menu over the percentage column, drawn into the picture where it opens.
            QMenu *menu = g->GridMenu();
            g->PrepareGridMenu(false);
            QAbstractItemView *view = g->Grid();
            // The view's model has no header row, so its row 0 is the grid's row 1, the current
            // cell.
            const QRect cell = view->visualRect(view->model()->index(0, SxForm::ncPercent));
            // popup returns at once, whereas exec would wait in its own event loop and the picture
            // would never be taken.
            menu->popup(view->viewport()->mapToGlobal(cell.center()));
            QVERIFY(QTest::qWaitForWindowExposed(menu));
            // grab renders the form alone. The menu is a window of its own and is therefore drawn
            // in afterwards, at its position converted to the form's coordinates.
            QPixmap shot = Form.grab();
            {
                // The block ends the painter before the pixmap is saved; a pixmap should not be
                // used elsewhere while a painter is active on it.
                QPainter painter(&shot);
                painter.drawPixmap(Form.mapFromGlobal(menu->mapToGlobal(QPoint(0, 0))), menu->grab());
            }
            menu->hide();
            QVERIFY(shot.save(QDir(dir).filePath(QStringLiteral("sn-sideexits.png"))));
        }));
    }
};

QTEST_MAIN(TSideExitsFormTest)
#include "sideexitsform_admin_qtest.moc"
