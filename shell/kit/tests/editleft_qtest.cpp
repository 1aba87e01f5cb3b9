// The edit-left handler: how often it runs for each way the administrator goes on from an edit (or a
// memo, or the kit's spin edit): left for another control, Return, a menu or another window coming in
// between, a text the validator refuses.
#include "editleft.h"
#include "spinedit.h"

#include <QContextMenuEvent>
#include <QIntValidator>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>

namespace {

enum class TKind { Edit, Memo, Spin };

// The window: the edit watched, another edit to go on to, and a scroll bar (it takes no focus) whose
// right button opens a menu.
struct TBed
{
    QWidget Window;
    QWidget *Watched = nullptr;
    QLineEdit *Other = nullptr;
    QScrollBar *Bar = nullptr;
    QWidget Elsewhere; // another window
    int Runs = 0;

    TBed(TKind Kind, TEditLeft When)
    {
        auto *layout = new QVBoxLayout(&Window);
        if (Kind == TKind::Memo)
            Watched = new QPlainTextEdit(&Window);
        else if (Kind == TKind::Spin)
            Watched = new TSpinEdit(&Window);
        else
            Watched = new QLineEdit(&Window);
        Other = new QLineEdit(&Window);
        Bar = new QScrollBar(Qt::Horizontal, &Window);
        for (QWidget *w : {Watched, static_cast<QWidget *>(Other), static_cast<QWidget *>(Bar)})
            layout->addWidget(w);
        OnEditLeft(
            Watched, [this] { ++Runs; }, When);
    }

    bool Show()
    {
        Window.show();
        QApplication::setActiveWindow(&Window);
        if (!QTest::qWaitForWindowExposed(&Window))
            return false;
        Watched->setFocus(Qt::MouseFocusReason);
        return Watched->hasFocus();
    }

    void Type(const QString &Text)
    {
        if (auto *memo = qobject_cast<QPlainTextEdit *>(Watched))
            memo->insertPlainText(Text);
        else
            QTest::keyClicks(Watched, Text);
    }

    // The scroll bar's menu opened; Inside runs while it is open (and closes it), the count then kept.
    int MenuRuns(const std::function<void(QMenu *)> &Inside)
    {
        int inMenu = -1;
        QTimer::singleShot(0, &Window, [&] {
            inMenu = Runs;
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
                Inside(menu);
        });
        const QPoint at = Bar->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, Bar->mapToGlobal(at));
        QApplication::sendEvent(Bar, &event);
        // (Offscreen a closed menu leaves no window active.)
        QApplication::setActiveWindow(&Window);
        return inMenu;
    }

    void OtherWindowAndBack()
    {
        Elsewhere.show();
        QApplication::setActiveWindow(&Elsewhere);
        QApplication::setActiveWindow(&Window);
    }
};

void Escape(QMenu *Menu)
{
    QTest::keyClick(Menu, Qt::Key_Escape);
}

} // namespace

using TGoOn = std::function<void(TBed &)>;

Q_DECLARE_METATYPE(TKind)
Q_DECLARE_METATYPE(TEditLeft)
Q_DECLARE_METATYPE(TGoOn)

class TEditLeftKitTest : public QObject
{
    Q_OBJECT

private slots:
    // A menu opened over the window, closed by Escape: nothing while it is open, nothing on coming back,
    // once when the edit is left for the other edit.
    void aMenuInBetweenRunsOnceOnLeaving_data()
    {
        QTest::addColumn<TKind>("kind");
        QTest::addColumn<TEditLeft>("when");
        QTest::addColumn<bool>("typed");
        QTest::addColumn<int>("left");
        QTest::newRow("edit, typed") << TKind::Edit << TEditLeft::Edited << true << 1;
        QTest::newRow("edit, nothing typed") << TKind::Edit << TEditLeft::Edited << false << 0;
        QTest::newRow("edit, every leaving") << TKind::Edit << TEditLeft::Always << false << 1;
        QTest::newRow("memo") << TKind::Memo << TEditLeft::Always << true << 1;
        QTest::newRow("spin edit, typed") << TKind::Spin << TEditLeft::Edited << true << 1;
    }
    void aMenuInBetweenRunsOnceOnLeaving()
    {
        QFETCH(TKind, kind);
        QFETCH(TEditLeft, when);
        QFETCH(bool, typed);
        QFETCH(int, left);
        TBed bed(kind, when);
        QVERIFY(bed.Show());
        if (typed)
            bed.Type(QStringLiteral("7"));
        QCOMPARE(bed.MenuRuns(Escape), 0);
        QCOMPARE(bed.Runs, 0);
        QVERIFY(bed.Watched->hasFocus());
        bed.Other->setFocus(Qt::TabFocusReason);
        QCOMPARE(bed.Runs, left);
        bed.Watched->setFocus(Qt::TabFocusReason);
        bed.Other->setFocus(Qt::TabFocusReason);
        QCOMPARE(bed.Runs, when == TEditLeft::Always ? left + 1 : left);
    }

    // The ways of going on from a typed text, and how often each runs the handler.
    void goingOn_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<TGoOn>("goOn");
        QTest::addColumn<int>("runs");
        const QString fine = QStringLiteral("15");
        // Under the validator's bottom: refused; the edit reports no finishing, nothing runs.
        const QString refused = QStringLiteral("5");
        const auto leave = [](TBed &b) { b.Other->setFocus(Qt::TabFocusReason); };
        QTest::newRow("left") << fine << TGoOn(leave) << 1;
        QTest::newRow("Return") << fine << TGoOn([](TBed &b) { QTest::keyClick(b.Watched, Qt::Key_Return); })
                                << 1;
        QTest::newRow("Return, then left") << fine << TGoOn([leave](TBed &b) {
            QTest::keyClick(b.Watched, Qt::Key_Return);
            leave(b);
        }) << 1;
        QTest::newRow("another window and back")
            << fine << TGoOn([](TBed &b) { b.OtherWindowAndBack(); }) << 0;
        QTest::newRow("another window, back, left") << fine << TGoOn([leave](TBed &b) {
            b.OtherWindowAndBack();
            leave(b);
        }) << 1;
        // The menu's entry moves the focus on: that is leaving the edit.
        QTest::newRow("a menu's entry moves on") << fine << TGoOn([](TBed &b) {
            b.MenuRuns([&b](QMenu *m) {
                m->close();
                b.Other->setFocus(Qt::OtherFocusReason);
            });
        }) << 1;
        QTest::newRow("refused") << refused << TGoOn(leave) << 0;
        QTest::newRow("refused, a menu in between") << refused << TGoOn([leave](TBed &b) {
            b.MenuRuns(Escape);
            leave(b);
        }) << 0;
        // Typing again after the menu: the text is the validator's again.
        QTest::newRow("typed to a refused text after a menu") << fine << TGoOn([leave](TBed &b) {
            b.MenuRuns(Escape);
            QTest::keyClick(b.Watched, Qt::Key_Backspace);
            leave(b);
        }) << 0;
    }
    void goingOn()
    {
        QFETCH(QString, text);
        QFETCH(TGoOn, goOn);
        QFETCH(int, runs);
        TBed bed(TKind::Edit, TEditLeft::Edited);
        auto *edit = static_cast<QLineEdit *>(bed.Watched);
        edit->setValidator(new QIntValidator(10, 20, edit));
        QVERIFY(bed.Show());
        QTest::keyClicks(edit, text);
        goOn(bed);
        QCOMPARE(bed.Runs, runs);
    }
};

QTEST_MAIN(TEditLeftKitTest)
#include "editleft_qtest.moc"
