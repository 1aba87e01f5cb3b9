// An edit whose exit questions a refused value, in Admin against the test servers with the demo's rows:
// a menu opened over the window (on a control that takes no focus), or another window brought to the
// front, takes the keys for a while only. Nothing is asked then, nor when the focus comes back to the
// edit; the edit left for another control afterwards asks its question, once. One table over the
// windows and the two ways of looking away.
#include "shell/admin/mainfrm.h"

#include "agentapp/gui/loginmessagefrm.h"
#include "base/gui/messagedialogs.h"
#include "channels/gui/chatentrancesfrm.h"
#include "channels/gui/emailaccountsfrm.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "users/gui/agentfrm.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>

namespace editleft {

// One edit (or memo) that asks when left: how the window is brought to it, the refused text given, and
// the question its exit asks (its beginning).
struct TLeftCase
{
    const char *Action;
    const char *Edit;
    std::function<QWidget *(QDialog &)> Open;
    QString Typed;
    QString Question;
};

QString TextOf(const QWidget *Edit)
{
    if (auto *memo = qobject_cast<const QPlainTextEdit *>(Edit))
        return memo->toPlainText();
    return static_cast<const QLineEdit *>(Edit)->text();
}

// The text typed into a line edit; a memo is given it whole, as pasting gives it (its characters are not
// all keys).
void GiveText(QWidget *Edit, const QString &Text)
{
    if (auto *memo = qobject_cast<QPlainTextEdit *>(Edit)) {
        memo->selectAll();
        memo->insertPlainText(Text);
        return;
    }
    auto *edit = static_cast<QLineEdit *>(Edit);
    edit->selectAll();
    QTest::keyClicks(edit, Text);
}

// The case's window shown and active, its edit given the focus and the case's text; Edit stays null
// when any of it fails.
void OpenAndType(QDialog &W, const TLeftCase &C, QWidget *&Edit)
{
    W.show();
    QVERIFY(QTest::qWaitForWindowExposed(&W));
    SettleEvents();
    QWidget *edit = C.Open(W);
    QVERIFY(edit);
    QApplication::setActiveWindow(&W);
    edit->setFocus(Qt::MouseFocusReason);
    QVERIFY(edit->hasFocus());
    GiveText(edit, C.Typed);
    Edit = edit;
}

QList<TLeftCase> LeftCases()
{
    QList<TLeftCase> cases;
    cases.append({"actEmailAccounts", "account server node",
                  [](QDialog &w) -> QWidget * {
                      auto &form = static_cast<TEmailAccountConfigForm &>(w);
                      form.pcTabs->setCurrentWidget(form.tsNodeInfo);
                      SettleEvents();
                      return form.edtEmailAccountServer;
                  },
                  QStringLiteral("no address"),
                  QStringLiteral("The following fields were not filled in correctly: "
                                 "Quor Email Account Server Node Name")});
    cases.append({"actUserAccounts", "user's e-mail address",
                  [](QDialog &w) -> QWidget * {
                      auto &form = static_cast<TAgentFrm &>(w);
                      ChooseArea(form.AreaFilter, QStringLiteral("North"));
                      const int row = GridRowOfKey(form.RQGrid, QStringLiteral("chen"));
                      if (row <= 0)
                          return nullptr;
                      form.RQGrid->GoToCell(form.ColumnOf(AgentForm::diUsrName), row);
                      SettleEvents();
                      return form.edtEmail;
                  },
                  QStringLiteral("a'b\"c;--"), QStringLiteral("Value for ")});
    const QString bell = QStringLiteral("Bell\x07");
    cases.append({"actChatEntrances", "phrase text",
                  [](QDialog &w) -> QWidget * {
                      auto &form = static_cast<TChatEntrancesForm &>(w);
                      ChooseArea(form.AreaFilter, QStringLiteral("North"));
                      const int row = GridRowOfName(form.rqgEntrances, QStringLiteral("Web shop"));
                      if (row <= 0)
                          return nullptr;
                      form.rqgEntrances->GoToCell(ecName, row);
                      form.rqgPhrases->GoToCell(2, 1);
                      SettleEvents();
                      return form.memPhraseText;
                  },
                  bell, QStringLiteral("Character \"\x07\" at position 5 is not allowed.")});
    cases.append(
        {"actLoginMessage", "message to all",
         [](QDialog &w) -> QWidget * {
             auto &form = static_cast<TLoginMessageFrm &>(w);
             form.pcTabs->setCurrentWidget(form.tsGlobal);
             SettleEvents();
             return form.memGlobal;
         },
         QStringLiteral("5 \u20ac"),
         QStringLiteral("Character at position 3 (\"\u20ac\" - U+20AC) is invalid in code page 28591.")});
    return cases;
}

// The focus moved on to the next control: by Tab in a line edit; a memo takes a Tab as its text, so
// the focus goes on as the Tab of any other control sends it.
void LeaveForTheNext(QWidget *Edit)
{
    if (!qobject_cast<QPlainTextEdit *>(Edit)) {
        QTest::keyClick(Edit, Qt::Key_Tab);
        return;
    }
    for (QWidget *w = Edit->nextInFocusChain(); w && w != Edit; w = w->nextInFocusChain())
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !Edit->isAncestorOf(w)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
}

// The ways of looking away from the window for a while, and back.
enum class TAway { Menu, OtherWindow };

// A scroll bar of the window, one shown if there is one: it takes no focus, and its right button opens
// its own menu.
QScrollBar *ScrollBarOf(QDialog &W)
{
    const QList<QScrollBar *> bars = W.findChildren<QScrollBar *>();
    for (QScrollBar *bar : bars)
        if (bar->isVisibleTo(&W))
            return bar;
    return bars.value(0);
}

} // namespace editleft

Q_DECLARE_METATYPE(editleft::TAway)

using namespace editleft;

class TEditLeftTest : public QObject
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
        MessageBoxHook::Activate();
    }
    void cleanup()
    {
        MessageBoxHook::Reset();
        FBed.EndForTheNextRow();
    }

    void lookingAwayLeavesTheEditAsItIs_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<TAway>("away");
        const QList<TLeftCase> cases = LeftCases();
        for (int i = 0; i < cases.size(); ++i) {
            const QString name = QString::fromLatin1(cases.at(i).Action) + QLatin1Char(' ') +
                                 QString::fromLatin1(cases.at(i).Edit);
            QTest::newRow(qPrintable(name + QStringLiteral(", a menu"))) << i << TAway::Menu;
            QTest::newRow(qPrintable(name + QStringLiteral(", another window"))) << i << TAway::OtherWindow;
        }
    }
    void lookingAwayLeavesTheEditAsItIs()
    {
        QFETCH(int, index);
        QFETCH(TAway, away);
        const TLeftCase c = LeftCases().at(index);
        QVERIFY(FBed.Start());
        bool ran = false;
        QStringList askedAway, askedBack, askedLeft;
        bool menuOpen = false;
        QString typedAway;
        QVERIFY(RunInActionWindow<QDialog>(
            *FBed.Main, QString::fromLatin1(c.Action),
            [&](QDialog &w) {
                QWidget *edit = nullptr;
                OpenAndType(w, c, edit);
                QVERIFY(edit);
                const qsizetype before = MessageBoxHook::ShownTexts().size();
                if (away == TAway::Menu) {
                    QScrollBar *bar = ScrollBarOf(w);
                    QVERIFY(bar);
                    QTimer::singleShot(0, edit, [&] {
                        QWidget *menu = QApplication::activePopupWidget();
                        menuOpen = qobject_cast<QMenu *>(menu) != nullptr;
                        askedAway = MessageBoxHook::ShownTexts().mid(before);
                        typedAway = TextOf(edit);
                        if (menu)
                            QTest::keyClick(menu, Qt::Key_Escape);
                    });
                    const QPoint at = bar->rect().center();
                    QContextMenuEvent event(QContextMenuEvent::Mouse, at, bar->mapToGlobal(at));
                    QApplication::sendEvent(bar, &event);
                } else {
                    QWidget other;
                    other.setWindowTitle(QStringLiteral("Another window"));
                    other.show();
                    QVERIFY(QTest::qWaitForWindowExposed(&other));
                    QApplication::setActiveWindow(&other);
                    SettleEvents();
                    menuOpen = true;
                    askedAway = MessageBoxHook::ShownTexts().mid(before);
                    typedAway = TextOf(edit);
                }
                SettleEvents();
                // (Offscreen a closed menu leaves no window active: the administrator is back in the window.)
                QApplication::setActiveWindow(&w);
                SettleEvents();
                QVERIFY(edit->hasFocus());
                askedBack = MessageBoxHook::ShownTexts().mid(before);
                MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
                LeaveForTheNext(edit);
                SettleEvents();
                QVERIFY(!edit->hasFocus());
                askedLeft = MessageBoxHook::ShownTexts().mid(before);
                ran = true;
            },
            true,
            [] {
                MessageBoxHook::SetNextAnswers({QMessageBox::No, QMessageBox::No});
            }));
        QVERIFY(ran);
        QVERIFY(menuOpen);
        QCOMPARE(askedAway, QStringList());
        QCOMPARE(typedAway, c.Typed);
        QCOMPARE(askedBack, QStringList());
        QCOMPARE(askedLeft.size(), 1);
        QVERIFY2(askedLeft.first().startsWith(c.Question), qPrintable(askedLeft.first()));
    }

    // The OK button's shortcut pressed in the edit leaves it first, as the mouse's press on OK does: the
    // refused text is questioned, and the window stays open with nothing stored.
    void theOkShortcutLeavesTheEditFirst_data()
    {
        QTest::addColumn<int>("index");
        const QList<TLeftCase> cases = LeftCases();
        for (int i = 0; i < cases.size(); ++i)
            QTest::newRow(cases.at(i).Action) << i;
    }
    void theOkShortcutLeavesTheEditFirst()
    {
        QFETCH(int, index);
        const TLeftCase c = LeftCases().at(index);
        QVERIFY(FBed.Start());
        bool ran = false, stayed = false;
        QStringList asked;
        QVERIFY(RunInActionWindow<QDialog>(
            *FBed.Main, QString::fromLatin1(c.Action),
            [&](QDialog &w) {
                QWidget *edit = nullptr;
                OpenAndType(w, c, edit);
                QVERIFY(edit);
                const qsizetype before = MessageBoxHook::ShownTexts().size();
                MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
                QTest::keyClick(edit, Qt::Key_O, Qt::AltModifier);
                SettleEvents();
                asked = MessageBoxHook::ShownTexts().mid(before);
                stayed = w.isVisible();
                ran = true;
            },
            true,
            [] {
                MessageBoxHook::SetNextAnswers({QMessageBox::No, QMessageBox::No});
            }));
        QVERIFY(ran);
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().startsWith(c.Question), qPrintable(asked.first()));
        QVERIFY(stayed);
    }
};

QTEST_MAIN(TEditLeftTest)
#include "editleft_qtest.moc"
