/*
 * Checks two controls: an edit that shows a fixed prefix in its left margin but keeps it out of
 * text(), and a group box whose check box collapses it to a strip and expands it again. The group
 * box takes its sizes from the screen density, which SetScreenDPI sets for the whole program. The
 * tests that depend on it therefore set it before they build a box, and cleanup() resets it after
 * each one.
 */
#include "groupbox.h"
#include "prefixedit.h"

#include "base/gui/controlhelpers.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

class PrefixEditGroupBoxTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { SetScreenDPI(0); }

    void prefixIsShownButNotText()
    {
        QWidget form;
        auto *edit = new TPrefixEdit(&form);
        edit->resize(160, 24);
        edit->SetPrefix(QStringLiteral("AB_"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("sales"));
        QCOMPARE(edit->text(), QStringLiteral("sales"));
        QCOMPARE(edit->Prefix(), QStringLiteral("AB_"));
        QVERIFY(edit->PrefixWidth() > 0);
        // The left text margin equals the prefix's width, which is what keeps typed text clear of
        // the prefix.
        QCOMPARE(edit->textMargins().left(), edit->PrefixWidth());
        // Position 0 is the leftmost place the caret can take, and even there it must stand to the
        // right of the prefix.
        edit->setCursorPosition(0);
        const QRect caret = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        QVERIFY2(caret.center().x() >= edit->PrefixWidth(),
                 qPrintable(QStringLiteral("%1 %2").arg(QString::number(caret.center().x()),
                                                        QString::number(edit->PrefixWidth()))));

        // None of these three keys may put a line break into the text or change it in any other
        // way.
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_J, Qt::ControlModifier); // a line feed
        QCOMPARE(edit->text(), QStringLiteral("sales"));
    }

    void emptyPrefixLeavesTheWholeWidth()
    {
        TPrefixEdit withPrefix;
        TPrefixEdit plain;
        // Both edits get the same size, or their pictures would differ for that reason alone.
        for (TPrefixEdit *e : {&withPrefix, &plain})
            e->resize(120, 24);
        QCOMPARE(plain.textMargins().left(), 0);
        // Set before the window exists: stored, and laid out when shown.
        withPrefix.SetPrefix(QStringLiteral("AB_"));
        withPrefix.show();
        plain.show();
        QVERIFY(QTest::qWaitForWindowExposed(&withPrefix));
        QCOMPARE(withPrefix.textMargins().left(), withPrefix.PrefixWidth());
        // Only the prefix makes the pictures differ: the same empty text.
        const QImage a = withPrefix.grab().toImage();
        const QImage b = plain.grab().toImage();
        QVERIFY(a != b);
        // Taking the prefix away must give back the margin and leave no trace: the picture has to
        // match the plain edit's pixel for pixel.
        withPrefix.SetPrefix(QString());
        QCOMPARE(withPrefix.textMargins().left(), 0);
        QCOMPARE(withPrefix.grab().toImage(), plain.grab().toImage());
    }

    void groupBoxSizesFollowTheDensity_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("boxSize");
        QTest::addColumn<int>("margin");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("collapsed");
        QTest::newRow("96") << 96 << 12 << 3 << 18 << 15;
        // At one and a half times the density the box grows from 12 to 18, while the margin of 4.5
        // becomes 4. The other two follow from these: 18 + 2 * 4 = 26 for the offset and 18 + 4 =
        // 22 for the collapsed height, as 12 + 2 * 3 = 18 and 12 + 3 = 15 do at 96.
        QTest::newRow("144") << 144 << 18 << 4 << 26 << 22;
    }

    void groupBoxSizesFollowTheDensity()
    {
        QFETCH(int, dpi);
        QFETCH(int, boxSize);
        QFETCH(int, margin);
        QFETCH(int, offset);
        QFETCH(int, collapsed);
        SetScreenDPI(dpi);
        TDynGroupBox box;
        QCOMPARE(box.BoxSize(), boxSize);
        QCOMPARE(box.BoxMargin(), margin);
        QCOMPARE(box.CaptionOffset(), offset);
        // Only the left edge follows the margin; the top stays at 1 at both densities.
        QCOMPARE(box.CheckBox()->geometry(), QRect(margin, 1, boxSize, boxSize));
        QCOMPARE(box.CollapsedHeight(), collapsed);
        QVERIFY(box.Checked());
        // The expanded height is stored on collapsing, so a box that was never collapsed has 0
        // here.
        QCOMPARE(box.ExpandedHeight(), 0);
    }

    void collapseAndExpand()
    {
        SetScreenDPI(96);
        QWidget form;
        auto *box = new TDynGroupBox(&form);
        box->SetCaption(QStringLiteral("Call-back settings"));
        box->setGeometry(0, 0, 200, 100);
        auto *a = new QLabel(QStringLiteral("a"), box);
        auto *b = new QLabel(QStringLiteral("b"), box);
        a->move(10, 30);
        b->move(10, 60);
        b->hide(); // hidden for its own reasons: shown again on expanding
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QSignalSpy clicks(box, &TDynGroupBox::OnClick);

        box->SetChecked(true); // no change: nothing happens
        QCOMPARE(clicks.count(), 0);

        box->SetChecked(false);
        // 15 is the collapsed height at 96 dpi. The former height of 100 is remembered for the way
        // back.
        QCOMPARE(box->height(), 15);
        QVERIFY(!a->isVisible());
        // The check box is a child like the labels but must stay visible, as it is what expands
        // the box again.
        QVERIFY(box->CheckBox()->isVisible());
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(clicks.first().first().value<TDynGroupBox *>(), box);

        // A click by the user takes the same path as SetChecked: height and children come back,
        // and OnClick fires once more.
        QTest::mouseClick(box->CheckBox(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 6));
        QVERIFY(box->Checked());
        QCOMPARE(box->height(), 100);
        QVERIFY(a->isVisible());
        QVERIFY(b->isVisible());
        QCOMPARE(clicks.count(), 2);
    }

    void collapsingASmallBoxKeepsTheRememberedHeight()
    {
        SetScreenDPI(96);
        QWidget form;
        auto *box = new TDynGroupBox(&form);
        // A height of 12 is below the collapsed height of 15, so collapsing does not store it and
        // the remembered height stays 0.
        box->setGeometry(0, 0, 200, 12);
        box->SetChecked(false);
        QCOMPARE(box->ExpandedHeight(), 0);
        box->SetChecked(true);
        // Expanding applies the remembered height as it stands, and here that is still 0.
        QCOMPARE(box->height(), 0);
    }

    void captionFitsTheCheckBox()
    {
        SetScreenDPI(96);
        TDynGroupBox orphan;
        orphan.SetCaption(QStringLiteral("Caption"));
        QCOMPARE(orphan.CheckBox()->width(), 12); // no parent: not fitted

        QWidget form;
        auto *box = new TDynGroupBox(&form);
        box->SetCaption(QStringLiteral("Caption"));
        QCOMPARE(box->Caption(), QStringLiteral("Caption"));
        // With a parent, the check box is widened to take in its caption, past the 18 pixels of
        // box and margins.
        QVERIFY(box->CheckBox()->width() > box->CaptionOffset());

        box->SetEnabled(false);
        QVERIFY(!box->CheckBox()->isEnabled());
        QVERIFY(!box->isEnabled());
    }
};

QTEST_MAIN(PrefixEditGroupBoxTest)
#include "prefixedit_qtest.moc"
