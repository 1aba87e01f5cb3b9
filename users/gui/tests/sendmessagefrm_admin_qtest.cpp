// "Send message" inside Admin against the test servers: for each kind of recipient the message the
// central server received, the candidates of each sub-area choice, the group narrowing the live users,
// the checks that keep the form open, a connection that is down and a session without any area.
#include "users/gui/sendmessagefrm.h"

#include "agentwindow_helper.h"

#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "model/groupskill.h"
#include "shell/kit/sellistframe.h"
#include "testserver/centralserver.h"
#include "users/realagent.h"

#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

// Opens the send-message window in a started Admin, fills it in as a user would and compares the
// result with what the test central server received. init() loads the demo data, a test calls
// Bed.Start(), and InForm() hands the open form to a lambda in which the helpers choose tab, area
// and recipients. A failing QVERIFY inside the lambda leaves only the lambda, so results are
// copied to locals and checked after InForm() returns. The test of a connection that is down
// builds the form itself, to supply its own connection state.
class TSendMessageAdminTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TSendMessageFrm> Bed{QStringLiteral("actSendMessage"), true};

    bool InForm(const std::function<void(TSendMessageFrm &)> &Inside) { return Bed.InWindow(Inside); }
    // Goes by caption because positions shift: a session without areas lacks the organisation-area
    // tab. An unknown caption leaves the current tab as it is.
    static void ChooseTab(TSendMessageFrm &Form, const QString &Caption)
    {
        for (int i = 0; i < Form.tcTabs->count(); ++i)
            if (Form.tcTabs->tabText(i) == Caption)
                Form.tcTabs->setCurrentIndex(i);
    }
    static QStringList TabTexts(const TSendMessageFrm &Form)
    {
        QStringList tabs;
        for (int i = 0; i < Form.tcTabs->count(); ++i)
            tabs << Form.tcTabs->tabText(i);
        return tabs;
    }
    // Sorted, so that comparisons do not depend on the order in the list. Duplicates are kept, so
    // an object offered twice shows up as a difference.
    static QStringList Keys(const TRQObjectList &List)
    {
        QStringList keys;
        for (TRQObject *o : List)
            keys << o->DBName();
        keys.sort();
        return keys;
    }
    // Moves the available objects with these keys to the selection.
    static void Select(TSendMessageFrm &Form, const QStringList &Keys)
    {
        // The matches are collected first and moved in one call, so the loop does not walk a list
        // that is changing. A key that is not on offer is skipped without a failure, and the
        // checks on the result have to notice it.
        TRQObjectList chosen;
        for (TRQObject *o : Form.slfSelection->AvailableObjects())
            if (Keys.contains(o->DBName()))
                chosen.Add(o);
        Form.slfSelection->SelectList(chosen);
    }
    // setCurrentIndex() does not emit activated, which Qt reserves for a choice by the user, so it
    // is emitted by hand. A text that is not in the box gives index -1 and clears the choice.
    static void ChooseCombo(QComboBox *Box, const QString &Text)
    {
        Box->setCurrentIndex(Box->findText(Text));
        emit Box->activated(Box->currentIndex());
    }

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    // The helper returns its error as text, and an empty text means that the bed and the demo data
    // are ready.
    void init()
    {
        const QString failure = BeginWithDemoData(Bed);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    void cleanup() { Bed.End(); }

    // Each kind as the central server received it: the name, the recipients as literals or identifiers,
    // and the text with the protocol's own characters and a line break unchanged.
    void eachKindArrives_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("literal");
        // No recipient is picked for this kind: the area filter supplies it, so the empty list
        // stands for "nor" in the check below.
        QTest::newRow("organisation area") << "Organisation area" << QStringList() << "messageOrgArea" << true;
        QTest::newRow("sub areas") << "Subarea" << QStringList{"north_team1", "north_team2"} << "messageSubArea" << true;
        QTest::newRow("groups") << "Group" << QStringList{"nsales", "nservice"} << "messageGroup" << false;
        QTest::newRow("skills") << "Skill" << QStringList{"neng"} << "messageSkill" << false;
        QTest::newRow("users") << "Agent" << QStringList{"chen", "freja"} << "messageAgent" << true;
    }
    void eachKindArrives()
    {
        QFETCH(QString, tab);
        QFETCH(QStringList, chosen);
        QFETCH(QString, name);
        QFETCH(bool, literal);
        QVERIFY(Bed.Start());
        bool closed = false;
        QVERIFY(InForm([&](TSendMessageFrm &form) {
            // The candidates depend on both tab and area, so both are set before Select() looks
            // for the keys.
            ChooseTab(form, tab);
            ChooseFilterArea(form.AreaFilter, QStringLiteral("North"));
            Select(form, chosen);
            form.memMessage->setPlainText(QStringLiteral("Stop ~{}[]\" now\nsecond line"));
            form.btnOK->click();
            // Read inside the lambda, while the form still exists.
            closed = !form.isVisible();
        }));
        QVERIFY2(closed && MessageBoxHook::ShownTexts().isEmpty(), qPrintable(MessageBoxHook::ShownTexts().join('|')));
        TCentralServer &central = Bed.Servers->Central();
        // The message arrives over a connection, so the test has to wait for it before it reads
        // the list.
        QVERIFY(central.WaitForReceived(name, 1, 20000));
        const QList<TCentralUserMessage> got = central.ReceivedUserMessages();
        QCOMPARE(got.size(), 1);
        QCOMPARE(got.first().Name, name);
        // The line break of the edit field becomes CR LF and the text gets one more at its end:
        // "a\nb" arrives as "a\r\nb\r\n".
        QCOMPARE(got.first().Text, QStringLiteral("Stop ~{}[]\" now\r\nsecond line\r\n"));
        QVERIFY(!got.first().ConfirmWhenRead);
        // Sorted because the order of sending does not matter here. The keys in the data rows must
        // therefore stand in sorted order too.
        QStringList recipients = got.first().Recipients;
        recipients.sort();
        QCOMPARE(recipients, chosen.isEmpty() ? QStringList{"nor"} : chosen);
        // One flag for each recipient, all with the same value: for two groups the expected list
        // is {false, false}.
        QCOMPARE(got.first().Literal, QList<bool>(recipients.size(), literal));
    }

    // The groups and skills offered for each sub-area choice; the users narrowed by a group, those
    // chosen staying chosen, and the empty entry bringing all back.
    void candidatesFollowTheChoices()
    {
        QVERIFY(Bed.Start());
        QStringList groupsBySub, all, service, again, selected, unselected, offeredAgain;
        QVERIFY(InForm([&](TSendMessageFrm &form) {
            ChooseFilterArea(form.AreaFilter, QStringLiteral("North"));
            ChooseTab(form, QStringLiteral("Group"));
            for (const QString &sub : {"[All]", "[Without subarea]", "North team 1"}) {
                ChooseFilterArea(form.AreaFilter, QStringLiteral("North"), sub);
                // Gives one line for each choice, such as "[All]=nsales,nservice". The other two
                // choices split that pair: nservice has no subarea, nsales belongs to North team
                // 1.
                groupsBySub << sub + QLatin1Char('=') + Keys(form.slfSelection->AvailableObjects()).join(',');
            }
            ChooseTab(form, QStringLiteral("Agent"));
            // The loop ended on North team 1, so the area is chosen again without a sub area
            // before the users are read.
            ChooseFilterArea(form.AreaFilter, QStringLiteral("North"));
            all = Keys(form.slfSelection->AvailableObjects());
            // Freja is not among the users of North service, so finding her still selected after
            // the narrowing shows that the group filter leaves the selection alone.
            Select(form, {"freja"});
            ChooseCombo(form.cbGroup, QStringLiteral("North service"));
            service = Keys(form.slfSelection->AvailableObjects());
            selected = Keys(form.slfSelection->SelectedObjects());
            ChooseCombo(form.cbGroup, QString());
            again = Keys(form.slfSelection->AvailableObjects());
            // Moved back out, she stays out when the users are read again, and is offered once.
            TRQObject *freja = nullptr;
            // Her object is looked up after the lists were read again, not kept from before.
            for (TRQObject *o : form.slfSelection->SelectedObjects())
                if (o->DBName() == QLatin1String("freja"))
                    freja = o;
            QVERIFY(freja);
            form.slfSelection->UnselectObject(freja);
            ChooseCombo(form.cbGroup, QStringLiteral("North sales"));
            ChooseCombo(form.cbGroup, QString());
            unselected = Keys(form.slfSelection->SelectedObjects());
            offeredAgain = Keys(form.slfSelection->AvailableObjects());
        }));
        QVERIFY2(unselected.isEmpty(), qPrintable(unselected.join(',')));
        // Equal to the first reading, so she is back among the available users, and once only.
        QCOMPARE(offeredAgain, all);
        QCOMPARE(groupsBySub, (QStringList{"[All]=nsales,nservice", "[Without subarea]=nservice", "North team 1=nsales"}));
        for (const char *user : {"chen", "gustav", "hanna", "ivar"})
            QVERIFY2(all.contains(QString::fromLatin1(user)), qPrintable(all.join(',')));
        QCOMPARE(service, (QStringList{"chen", "gustav", "hanna"}));
        QCOMPARE(selected, QStringList{"freja"});
        // The pattern matches each key except exactly "freja": while she is selected, the
        // available users are all the others.
        QCOMPARE(again, QStringList(all).filter(QRegularExpression("^(?!freja$)")));
    }

    // Each check shows its message and keeps the form open; nothing is sent.
    void checksKeepTheFormOpen_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // Each row breaks one check and meets the others, so the message shown can be traced to
        // that check.
        QTest::newRow("no recipient") << "Subarea" << QStringList() << "Hello" << "No recipient of message selected";
        QTest::newRow("empty memo") << "Agent" << QStringList{"chen"} << "" << "No message to send";
        // Positions count from 1: "H", "i" and the blank take 1 to 3, and the letter outside the
        // code page is the fourth.
        QTest::newRow("outside the code page") << "Agent" << QStringList{"chen"} << QString::fromUtf8("Hi \u0141ukasz")
                                               << "Character at position 4";
    }
    void checksKeepTheFormOpen()
    {
        QFETCH(QString, tab);
        QFETCH(QStringList, chosen);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QVERIFY(Bed.Start());
        bool open = false;
        QVERIFY(InForm([&](TSendMessageFrm &form) {
            ChooseFilterArea(form.AreaFilter, QStringLiteral("North"));
            ChooseTab(form, tab);
            Select(form, chosen);
            form.memMessage->setPlainText(text);
            form.btnOK->click();
            open = form.isVisible();
        }));
        QVERIFY(open);
        const QStringList shown = MessageBoxHook::ShownTexts();
        QCOMPARE(shown.size(), 1);
        // Compared by its beginning, since the row for the code page gives just the start of its
        // message.
        QVERIFY2(shown.first().startsWith(message), qPrintable(shown.first()));
        QVERIFY(Bed.Servers->Central().ReceivedUserMessages().isEmpty());
    }

    // With the socket connection down the form says so as an error and stays open.
    void aDownConnectionKeepsTheFormOpen()
    {
        QVERIFY(Bed.Start());
        // The function passed in answers that there is no connection, while the session itself has
        // started and supplies areas and users. Recipient and text are filled in, so that the
        // connection is the one thing left to refuse.
        TSendMessageFrm form(Bed.Main.get(), [] { return false; });
        form.show();
        ChooseFilterArea(form.AreaFilter, QStringLiteral("North"));
        Select(form, {"chen"});
        form.memMessage->setPlainText(QStringLiteral("Hello"));
        form.btnOK->click();
        QVERIFY(form.isVisible());
        const QList<MessageBoxHook::TShownBox> boxes = MessageBoxHook::Shown();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().Text, QStringLiteral("Cannot send while not connected"));
        QCOMPARE(boxes.first().Icon, QMessageBox::Critical);
        QVERIFY(Bed.Servers->Central().ReceivedUserMessages().isEmpty());
    }

    // A session without any organisation area: no organisation-area tab, nothing to choose on the
    // others, and OK says no recipient is selected.
    void noAreaOffersNoRecipient()
    {
        // Deleted before the start, because the session reads its areas then.
        Bed.Servers->Host().Exec("DELETE FROM appsrv_user_area WHERE agent_name = 'admin'");
        QVERIFY(Bed.Start());
        QStringList tabs, problems;
        QVERIFY(InForm([&](TSendMessageFrm &form) {
            tabs = TabTexts(form);
            for (const QString &tab : {"Subarea", "Group", "Skill", "Agent"}) {
                ChooseTab(form, tab);
                // Problems are collected and not asserted at once, so that one failing tab does
                // not hide the others.
                if (form.slfSelection->AvailableObjects().Count() != 0)
                    problems << tab + QStringLiteral(" offers ") + Keys(form.slfSelection->AvailableObjects()).join(',');
                form.memMessage->setPlainText(QStringLiteral("Hello"));
                // Done for each tab, so that the texts compared after the click are those of this
                // tab alone.
                MessageBoxHook::Reset();
                MessageBoxHook::Activate();
                form.btnOK->click();
                if (!form.isVisible() || MessageBoxHook::ShownTexts() != QStringList{"No recipient of message selected"})
                    problems << tab + QStringLiteral(": ") + MessageBoxHook::ShownTexts().join('|');
            }
        }));
        QCOMPARE(tabs, (QStringList{"Subarea", "Group", "Skill", "Agent"}));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }
};

QTEST_MAIN(TSendMessageAdminTest)
#include "sendmessagefrm_admin_qtest.moc"
