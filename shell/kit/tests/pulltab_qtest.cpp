/*
 * Checks a pull tab, a small handle that shows and hides a buddy panel, together with the thin
 * line, its Bar, that runs along the panel's free side. TDrawer builds a window with the buddy on
 * a chosen side, and the tab works out its direction, place and automatic colours from that buddy.
 * SendEnter and SendLeave stand in for the mouse, which makes the tab grow and shrink. Layout and
 * focus settle through events, so the tests wait for the window or poll with the QTRY macros
 * before they read them.
 */
#include "pulltab.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A window with a content area and a buddy panel holding an edit, laid out
// along one side.
struct TDrawer
{
    // Held by value, while the pointers below are its children or its layout and are deleted with
    // it.
    QWidget Window;
    QWidget *Content;
    QWidget *Buddy;
    QLineEdit *BuddyEdit;
    QLineEdit *ContentEdit;
    QBoxLayout *Layout;
    TPullTab *Tab;

    explicit TDrawer(TBuddyAlign side)
    {
        const bool vertical = side == baTop || side == baBottom;
        Layout = new QBoxLayout(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, &Window);
        Layout->setContentsMargins(0, 0, 0, 0);
        Layout->setSpacing(0);
        Content = new QWidget(&Window);
        // The edit in the content is created before the buddy's, whichever is laid out first.
        // Creation order sets the tab order, and closingMovesTheFocusOn relies on it.
        ContentEdit = new QLineEdit(Content);
        Buddy = new QWidget(&Window);
        // A plain widget without a layout has no size hint, so the minimum size is what gives the
        // buddy its room. The content has the stretch and takes the rest.
        Buddy->setMinimumSize(40, 40);
        BuddyEdit = new QLineEdit(Buddy);
        // Only the order in the layout puts the buddy on its side. The side itself is not passed
        // to the tab, which has to find it out.
        if (side == baTop || side == baLeft) {
            Layout->addWidget(Buddy);
            Layout->addWidget(Content, 1);
        } else {
            Layout->addWidget(Content, 1);
            Layout->addWidget(Buddy);
        }
        Tab = new TPullTab(&Window);
        // Without animation a change of size is complete when the call returns, so tests can
        // compare sizes straight away.
        Tab->SetAnimated(false);
        Tab->SetBuddy(Buddy);
        Window.resize(300, 200);
        Window.show();
    }
};

// Sends the event directly, so the hover tests do not depend on where the real pointer is.
void SendEnter(QWidget *w)
{
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), w->mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(w, &e);
}

void SendLeave(QWidget *w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

} // namespace

class TPullTabTest : public QObject
{
    Q_OBJECT

private slots:
    void placementBySide_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("direction");
        // The direction leads away from the buddy, into the content: down from a buddy at the top,
        // left from one at the right.
        QTest::newRow("top") << int(baTop) << int(tdDown);
        QTest::newRow("bottom") << int(baBottom) << int(tdUp);
        QTest::newRow("left") << int(baLeft) << int(tdRight);
        QTest::newRow("right") << int(baRight) << int(tdLeft);
    }

    void placementBySide()
    {
        QFETCH(int, side);
        QFETCH(int, direction);
        TDrawer d{TBuddyAlign(side)};
        QVERIFY(QTest::qWaitForWindowExposed(&d.Window));
        TPullTab *tab = d.Tab;
        QCOMPARE(int(tab->Direction()), direction);
        QCOMPARE(int(tab->Bar()->Align()), side);
        QCOMPARE(tab->parentWidget(), &d.Window);
        const QRect bar = tab->Bar()->geometry();
        const QRect buddy = d.Buddy->geometry();
        const QRect r = tab->geometry();
        // The line lies along the buddy's free side, the tab in its middle.
        switch (TBuddyAlign(side)) {
        case baTop:
            QCOMPARE(bar.height(), 1);
            QCOMPARE(bar.top(), buddy.bottom() + 1);
            QCOMPARE(r.top(), bar.top());
            QCOMPARE(r.center().x(), bar.center().x());
            // At rest the tab is 46 long and 6 deep. For a buddy at the left or right the two
            // change places.
            QCOMPARE(r.size(), QSize(46, 6));
            break;
        case baBottom:
            QCOMPARE(bar.height(), 1);
            QCOMPARE(bar.bottom() + 1, buddy.top());
            QCOMPARE(r.bottom() + 1, bar.top()); // the tab ends on the line
            QCOMPARE(r.size(), QSize(46, 6));
            break;
        case baLeft:
            QCOMPARE(bar.width(), 1);
            QCOMPARE(bar.left(), buddy.right() + 1);
            QCOMPARE(r.left(), bar.left());
            QCOMPARE(r.size(), QSize(6, 46));
            break;
        case baRight:
            QCOMPARE(bar.width(), 1);
            QCOMPARE(bar.right() + 1, buddy.left());
            QCOMPARE(r.right() + 1, bar.left());
            QCOMPARE(r.center().y(), bar.center().y());
            break;
        case baNone:
            break;
        }
        // The arrow points away from the open buddy, towards it when closed.
        QVERIFY(tab->Open());
        // The XOR flips a single bit, so the open and closed arrows have values two apart. The
        // check rests on the numbers of the direction enumerators, and renumbering them would
        // break it.
        QCOMPARE(int(tab->ArrowDirection()), direction ^ 2);
        tab->SetOpen(false);
        QCOMPARE(int(tab->ArrowDirection()), direction);
        // A hidden buddy gives up its room in the layout. The window is laid out again only later,
        // so the line's new place is polled for.
        QVERIFY(d.Buddy->isHidden());
        // The line stays at the side the buddy kept to.
        QTRY_VERIFY(side == baTop || side == baLeft
                        ? tab->Bar()->geometry().topLeft() == QPoint(0, 0)
                        : tab->Bar()->geometry().bottomRight() == d.Window.rect().bottomRight());
    }

    void clickToggles()
    {
        TDrawer d{baBottom};
        QVERIFY(QTest::qWaitForWindowExposed(&d.Window));
        QSignalSpy clicks(d.Tab, &TPullTab::OnClick);
        QTest::mouseClick(d.Tab, Qt::LeftButton, {}, d.Tab->rect().center());
        QVERIFY(!d.Tab->Open());
        QCOMPARE(clicks.size(), 1);
        d.Tab->SetTabStop(true);
        d.Tab->setFocus();
        QTRY_VERIFY(d.Tab->hasFocus());
        QTest::keyClick(d.Tab, Qt::Key_Space);
        QVERIFY(d.Tab->Open());
        QTest::keyClick(d.Tab, Qt::Key_Return);
        QVERIFY(!d.Tab->Open());
        // The mouse, Space and Return each give one signal, so keyboard and mouse share the same
        // click.
        QCOMPARE(clicks.size(), 3);
    }

    void closingMovesTheFocusOn_data()
    {
        QTest::addColumn<bool>("forward");
        QTest::newRow("forward") << true;
        QTest::newRow("backward") << false;
    }

    void closingMovesTheFocusOn()
    {
        QFETCH(bool, forward);
        TDrawer d{baBottom};
        // Tab order is creation order: the content's edit, the buddy's, the tab, then this one.
        auto *after = new QLineEdit(&d.Window);
        after->move(0, 60);
        after->show();
        d.Tab->SetFwdOnClose(forward);
        // A widget gets the keyboard focus only in an active window, so being exposed is not
        // enough here.
        QVERIFY(QTest::qWaitForWindowActive(&d.Window));
        d.BuddyEdit->setFocus();
        QTRY_VERIFY(d.BuddyEdit->hasFocus());
        // Closing hides the edit that has the focus. Going forward, the focus passes over the tab
        // and lands on the edit after it; going backward, it lands on the content's edit.
        d.Tab->SetOpen(false);
        QCOMPARE(QApplication::focusWidget(), forward ? after : d.ContentEdit);
    }

    void colours()
    {
        TDrawer d{baTop};
        QPalette pal = d.Buddy->palette();
        pal.setColor(QPalette::Window, QColor(200, 100, 50));
        d.Buddy->setPalette(pal);
        d.Buddy->setAutoFillBackground(true);
        d.Tab->SetAutoColor(true);
        QCOMPARE(d.Tab->Color(), MakeColor(200, 100, 50));
        // The first channel, for example, is 200 * 204 / 255 = 160.
        QCOMPARE(d.Tab->EdgeColor(), MakeColor(160, 80, 40)); // 204/255 of each channel
        QCOMPARE(d.Tab->Bar()->Color(), d.Tab->EdgeColor());

        // Setting a colour by hand ends auto colour, but the edge is still worked out from the new
        // colour first: yellow's 255 becomes 204.
        d.Tab->SetColor(clYellow);
        QVERIFY(!d.Tab->AutoColor());
        QCOMPARE(d.Tab->Color(), clYellow);
        QCOMPARE(d.Tab->EdgeColor(), MakeColor(204, 204, 0)); // scaled while auto colour was on
        // With auto colour off the edge keeps exactly what it is given, and the line takes the
        // same colour.
        d.Tab->SetEdgeColor(clRed);
        QCOMPARE(d.Tab->Bar()->Color(), clRed);

        // Turning auto colour on again replaces both colours set by hand with those taken from the
        // buddy.
        d.Tab->SetAutoColor(true);
        QCOMPARE(d.Tab->Color(), MakeColor(200, 100, 50));
        QCOMPARE(d.Tab->EdgeColor(), MakeColor(160, 80, 40));
    }

    void noBuddy()
    {
        QWidget window;
        TPullTab tab(&window);
        QVERIFY(!tab.Open());
        // With no buddy there is nothing to open, so the call has no effect.
        tab.SetOpen(true);
        QVERIFY(!tab.Open());
        QSignalSpy clicks(&tab, &TPullTab::OnClick);
        // The click is still reported through OnClick, though there is nothing to toggle. A tab
        // without a buddy can thus serve as a plain button.
        tab.Click();
        QVERIFY(!tab.Open());
        QCOMPARE(clicks.size(), 1);
        QCOMPARE(tab.Direction(), tdDown);
        QCOMPARE(tab.TabWidth(), 46);
        QCOMPARE(tab.EdgeColor(), cl3DLight);
        QCOMPARE(tab.ArrowColor(), clWindowText);
    }

    void growsWithoutAnimation()
    {
        TDrawer d{baBottom};
        QVERIFY(QTest::qWaitForWindowExposed(&d.Window));
        // Taken before the tab grows, as the line must stay where it is while the tab extends away
        // from it.
        const int lineTop = d.Tab->Bar()->geometry().top();
        QCOMPARE(d.Tab->Depth(), 6);
        SendEnter(d.Tab);
        QCOMPARE(d.Tab->Depth(), 18);
        QCOMPARE(d.Tab->geometry().bottom() + 1, lineTop); // still ends on the line
        // Focus as a second reason: leaving with the mouse keeps it out.
        d.Tab->SetTabStop(true);
        QVERIFY(QTest::qWaitForWindowActive(&d.Window));
        d.Tab->setFocus();
        QTRY_VERIFY(d.Tab->hasFocus());
        SendLeave(d.Tab);
        QCOMPARE(d.Tab->Depth(), 18);
        d.ContentEdit->setFocus();
        QTRY_VERIFY(!d.Tab->hasFocus());
        // Mouse and focus are both gone now, and only then does the tab go back to its depth at
        // rest.
        QCOMPARE(d.Tab->Depth(), 6);
    }

    void growsAnimated()
    {
        TDrawer d{baTop};
        d.Tab->SetAnimated(true);
        QVERIFY(QTest::qWaitForWindowExposed(&d.Window));
        SendEnter(d.Tab);
        // Right after the mouse enters, the growth has only begun; the final depth of 18 is
        // reached through the event loop and so is polled for.
        QVERIFY(d.Tab->TabSize() < TCustomPullTab::MaxSize);
        QTRY_COMPARE(d.Tab->Depth(), 18);
        SendLeave(d.Tab);
        QTRY_COMPARE(d.Tab->Depth(), 6);
        // Switched off half way, the tab ends where it was going.
        SendEnter(d.Tab);
        d.Tab->SetAnimated(false);
        QCOMPARE(d.Tab->Depth(), 18);
    }

    void bevelledOuterEnd()
    {
        TDrawer d{baTop};
        QVERIFY(QTest::qWaitForWindowExposed(&d.Window));
        // The mask is read from the grown tab. With the buddy at the top, the line is at y = 0 and
        // the outer end at h - 1.
        SendEnter(d.Tab);
        const QRegion mask = d.Tab->mask();
        const int w = d.Tab->width(), h = d.Tab->height();
        QVERIFY(mask.contains(QPoint(0, 0)));         // the line side is square
        QVERIFY(mask.contains(QPoint(w / 2, h - 1))); // the middle reaches the outer end
        QVERIFY(!mask.contains(QPoint(0, h - 1)));    // the outer corners are bevelled
        QVERIFY(!mask.contains(QPoint(w - 1, h - 1)));
    }

    void tabNeverLongerThanAnAlignedLine()
    {
        TDrawer d{baLeft};
        // 42 is less than the tab's usual length of 46. The line shrinks with the window, and the
        // tab is cut to the line and starts at 0 instead of sticking out on both sides.
        d.Window.resize(300, 42);
        QTRY_COMPARE(d.Tab->Bar()->height(), 42);
        QCOMPARE(d.Tab->height(), 42);
        QCOMPARE(d.Tab->geometry().top(), 0);
    }

    void unalignedLineFollowsTheTab()
    {
        QWidget window;
        window.resize(300, 200);
        TPullTab tab(&window);
        tab.SetAnimated(false);
        // Without a buddy the line is not aligned to anything and keeps the length given here.
        tab.Bar()->resize(80, 1);
        // The zero width and height are not taken as they are: the tab keeps its own 46 by 6 and
        // uses only the position.
        tab.SetBounds(50, 40, 0, 0);
        QCOMPARE(tab.geometry(), QRect(50, 40, 46, 6));
        // The tab's middle is at 50 + 23 = 73, and half the line's length before it gives 73 - 40
        // = 33.
        QCOMPARE(tab.Bar()->geometry(), QRect(33, 40, 80, 1)); // centred on the tab, at its top
        // Turning the tab to the right swaps its length and depth, so the line is given an upright
        // shape as well.
        tab.SetDirection(tdRight);
        tab.Bar()->resize(1, 80);
        tab.SetBounds(10, 20, 0, 0);
        QCOMPARE(tab.geometry(), QRect(10, 20, 6, 46));
        // The same sum downwards: 20 + 23 - 40 = 3.
        QCOMPARE(tab.Bar()->geometry(), QRect(10, 3, 1, 80));
    }
};

QTEST_MAIN(TPullTabTest)
#include "pulltab_qtest.moc"
