// Chat entrances in Admin's own session against the test servers: reading an area with the phrase and
// message configurations, what a save sends in its transaction, a refused text call, copying, deleting and
// a load by name.
#include "channels/chatengine.h"
#include "channels/chatentrance.h"

#include "base/exceptions.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "testserver/fixture.h"
#include "testserver/gateway.h"

#include <QTest>

#include <memory>

// Runs TChatEntrance and its list in a live Admin session against in-process test servers. Before
// each test, init writes rows straight into the server's tables, starts the session and loads the
// area North into FList. A test then works on the model, and checks three sides: the model's
// values and statuses, the requests that reached the gateway, and the rows the server holds.
// Requests() empties the gateway's record whenever it is read, so each check covers only what
// happened since the one before. The rows must be in place before the session starts and the list
// is loaded.
class TChatEntranceStartTest : public QObject
{
    Q_OBJECT

    TAdminStartBed FBed;
    // Filled in init once the session is up, and dropped in cleanup before the bed ends. Entrance
    // pointers the tests hold point into it.
    std::unique_ptr<TChatList> FList;

    TSpHost &Host() { return FBed.Servers->Host(); }
    TOrgArea *North() { return ModelSession().FindArea(QStringLiteral("nor")); }
    // Gives each recorded request as "mode: call, call", then clears the record. A second call
    // without traffic in between therefore returns an empty list.
    QStringList Requests()
    {
        QStringList out;
        // Only a request made up of the log call alone is left out. One that carries the log call
        // together with others would still be listed in full.
        for (const TGatewayRequest &r : FBed.Servers->Gateway().Requests())
            if (r.Procedures != QStringList{QStringLiteral("AdminLogAdd2")})
                out << r.Mode + QStringLiteral(": ") + r.Procedures.join(QStringLiteral(", "));
        FBed.Servers->Gateway().ClearRequests();
        return out;
    }
    TChatEntrance *Entrance(const QString &Name) { return FList->ByName(Name); }
    // Column goes into the SELECT as it stands, so an expression works as well as a column name.
    // "is_active || chat_engine_name" gives "1web1" for an active entrance on web1.
    QString Setting(const QString &Entrance, const QString &Column)
    {
        return FBed.Value(QStringLiteral("SELECT %1 FROM chat_entrance_setting WHERE entrance_desc = '%2'")
                              .arg(Column, Entrance));
    }
    // Returns the rows stored for the entrance itself as "name=text", sorted by name and not by
    // the configuration's position. So "bye" comes before "greeting" here, although greeting is
    // item 0 in the model.
    QStringList Texts(const QString &Table, const QString &Entrance)
    {
        // Anything but "phrase" reads the message table. The word fills both the column names and
        // the table name.
        const QString kind = Table == QLatin1String("phrase") ? QStringLiteral("phrase") : QStringLiteral("message");
        return FBed.Column(QStringLiteral("SELECT %1_name || '=' || %1_text FROM chat_entrance_%1 WHERE "
                                          "entrance_desc = '%2' ORDER BY %1_name")
                               .arg(kind, Entrance));
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, subarea_name, "
                    "subarea_gui_description) VALUES ('admin', 'nor', 'North', '', '')");
        Host().Exec("INSERT INTO chat_engine (chat_engine_name, comment) VALUES ('web1', 'Public')");
        // Together with the seeded 'Web entrance' these make the three entrances that the tests
        // count from.
        Host().Exec("INSERT INTO entrance (entrance_desc, orgarea_name, status, chat_entrance) VALUES "
                    "('Shop chat', 'nor', 'open', 1), ('Odd chat', 'nor', 'open', 1)");
        // Shop chat holds values the model knows. Odd chat holds near misses: names in another
        // letter case, and an engine 'gone' that has no chat_engine row.
        Host().Exec("INSERT INTO chat_entrance_setting (entrance_desc, agent_display_alg_chatentry, "
                    "agent_display_alg_infomsg, customer_display_alg, is_active, chat_engine_name, email_request_enabled) "
                    "VALUES ('Shop chat', 'shortName', 'givenName', 'genericName', 1, 'web1', 1), "
                    "('Odd chat', 'FullName', 'fullName', 'UdataKeyName', 1, 'gone', 0)");
        // These hours belong to Shop chat so that the copy test can show they are not carried
        // over.
        Host().Exec("INSERT INTO hours_weekday (kind, item_key, weekday, open_time, duration_time) VALUES "
                    "('entrance', 'Shop chat', 'monday', 480, 480)");
        // The position decides the item index: greeting is 0, bye 1, odd 2. The sender 'robot' is
        // one the model has no value for.
        Host().Exec("INSERT INTO chat_phrase_config (phrase_name, phrase_gui_description, sender, mandatory, position) "
                    "VALUES ('greeting', 'Greeting', 'agent', 1, 1), ('bye', 'Farewell', 'system', 0, 2), "
                    "('odd', 'Odd sender', 'robot', 0, 3)");
        Host().Exec("INSERT INTO chat_message_config (message_name, message_gui_description, mandatory, position) "
                    "VALUES ('queued', 'In queue', 1, 1), ('closed', 'Closed', 0, 2)");
        // Shop chat has a text of its own for greeting only, so its bye must come from the
        // configuration. The phrase 'odd' has no text anywhere.
        Host().Exec("INSERT INTO chat_entrance_phrase (entrance_desc, phrase_name, phrase_text) VALUES "
                    "('', 'greeting', 'Hello'), ('', 'bye', 'Bye'), ('Shop chat', 'greeting', 'Welcome to the shop')");
        Host().Exec("INSERT INTO chat_entrance_message (entrance_desc, message_name, message_text) VALUES "
                    "('', 'queued', 'Please wait'), ('Shop chat', 'queued', 'One moment')");
        QVERIFY(FBed.Start());
        QVERIFY(North());
        FList = std::make_unique<TChatList>();
        FList->LoadFromDB(North(), nullptr);
        // Throws away the requests of the start and the load, so that a test sees only its own.
        Requests();
    }
    void cleanup()
    {
        FList.reset();
        // A fault injected by a test that stopped early must not reach the next one.
        Host().ClearFaults();
        FBed.EndChecked();
    }

    // Checks how stored texts become model values, and what happens to those that match nothing.
    void areaReadWithItsConfigurations()
    {
        QCOMPARE(FList->Count(), 3); // with the seeded 'Web entrance'
        TChatEntrance *shop = Entrance(QStringLiteral("Shop chat"));
        QVERIFY(shop && shop->IsSaved());
        QCOMPARE(shop->AgentAlgChat(), caaShortName);
        QCOMPARE(shop->AgentAlgInfo(), caaGivenName);
        QCOMPARE(shop->CustomerAlg(), ccaGenericName);
        QVERIFY(shop->EmailRequest() && shop->Active());
        QCOMPARE(TRQObject::SafeDBName(shop->Engine()), QStringLiteral("web1"));
        QCOMPARE(shop->OrgArea(), static_cast<TRQObject *>(North()));
        // Other letter case: no match.
        TChatEntrance *odd = Entrance(QStringLiteral("Odd chat"));
        // 'FullName' is not 'fullName', so the chat setting falls back to the generic name, while
        // the info setting, stored as 'fullName', is matched. 'UdataKeyName' falls back in the
        // same way.
        QCOMPARE(odd->AgentAlgChat(), caaGenericName);
        QCOMPARE(odd->AgentAlgInfo(), caaFullName);
        QCOMPARE(odd->CustomerAlg(), ccaGenericName);
        QCOMPARE(odd->Engine(), nullptr);
        // The row says active, but an entrance whose engine was not found counts as not active.
        QCOMPARE(odd->ActiveParam(), 0);

        QCOMPARE(FList->PhraseConfig().Count(), 3);
        QCOMPARE(FList->PhraseConfig().GetItem(0)->DBName(), QStringLiteral("greeting"));
        QVERIFY(FList->PhraseConfig().GetItem(0)->Mandatory());
        QCOMPARE(FList->PhraseConfig().GetItem(1)->Sender(), csSystem);
        // An unknown sender does not drop the phrase: its text is kept as read.
        QCOMPARE(FList->PhraseConfig().GetItem(2)->SenderText(), QStringLiteral("robot"));
        QCOMPARE(FList->PhraseConfig().GetItem(0)->Value(), QStringLiteral("Hello"));
        QCOMPARE(FList->MessageConfig().GetItem(0)->Value(), QStringLiteral("Please wait"));

        // A saved entrance's own texts, read on first use; reading marks nothing.
        TChatPhraseList *phrases = shop->GetPhrases();
        // One request, and for the phrases only: the load itself did not fetch them, and the
        // messages are still unread.
        QCOMPARE(Requests(), QStringList{QStringLiteral("v1/batch: ChatEntranceGetPhrase2")});
        QCOMPARE(phrases->GetItem(0)->Value(), QStringLiteral("Welcome to the shop"));
        // Shop chat has no bye row, so the configuration's text shows through.
        QCOMPARE(phrases->GetItem(1)->Value(), QStringLiteral("Bye"));
        QCOMPARE(phrases->GetItem(2)->SenderText(), QStringLiteral("robot"));
        QCOMPARE(phrases->GetItem(0)->Owner(), static_cast<TRQObject *>(shop));
        QVERIFY(shop->IsSaved());
        QVERIFY(phrases->IsSaved());
    }

    // Follows a new entrance through two saves: the first adds it with its edited texts, the
    // second changes only its settings.
    void newEntranceSendsOnlyEditedTexts()
    {
        // The entrance is handed to the list at once and is not deleted here.
        auto *entrance = new TChatEntrance(North(), FList.get(), QStringLiteral("New chat"));
        FList->Add(entrance);
        TChatPhraseList *phrases = entrance->GetPhrases();
        TChatMsgList *messages = entrance->GetMessages();
        QVERIFY2(Requests().isEmpty(), "a new entrance's texts are the configuration's");
        QCOMPARE(phrases->GetItem(0)->Value(), QStringLiteral("Hello"));
        entrance->SetActive(true); // without an engine: sent as not active
        entrance->SetEmailFrom(QStringLiteral("chat@north.example"));
        // One phrase and one message are edited. The greeting and the queued message stay as the
        // configuration has them.
        phrases->GetItem(1)->SetValue(QStringLiteral("See you"));
        messages->GetItem(1)->SetValue(QStringLiteral("We are closed"));
        FList->SaveAll(true);
        // One call for each edited text, in the same transaction as the add and after it.
        QCOMPARE(Requests(), QStringList{QStringLiteral("v2/transaction: ChatEntranceAdd2, ChatEntranceChangePhrase2, "
                                                        "ChatEntranceChangeMessage2")});
        QVERIFY(entrance->IsSaved() && phrases->IsSaved() && messages->IsSaved());
        QCOMPARE(Setting(QStringLiteral("New chat"), QStringLiteral("is_active")), QStringLiteral("0"));
        QCOMPARE(Setting(QStringLiteral("New chat"), QStringLiteral("email_from_address")),
                 QStringLiteral("chat@north.example"));
        QCOMPARE(Setting(QStringLiteral("New chat"), QStringLiteral("customer_display_udata_key")),
                 QStringLiteral("customerName"));
        // Two rows although only one phrase call went out: the untouched greeting is stored
        // without a call of its own. 'odd', which has no text, gets no row.
        QCOMPARE(Texts(QStringLiteral("phrase"), QStringLiteral("New chat")),
                 (QStringList{QStringLiteral("bye=See you"), QStringLiteral("greeting=Hello")}));
        QCOMPARE(Texts(QStringLiteral("message"), QStringLiteral("New chat")),
                 (QStringList{QStringLiteral("closed=We are closed"), QStringLiteral("queued=Please wait")}));

        // With an engine it goes active; only the entrance's own call.
        entrance->SetEngine(FList->Engines().GetItem(0));
        FList->SaveAll(true);
        // The texts were marked saved by the first save, so they are not sent again. The active
        // flag set before it now takes effect.
        QCOMPARE(Requests(), QStringList{QStringLiteral("v2/transaction: ChatEntranceChange2")});
        QCOMPARE(Setting(QStringLiteral("New chat"), QStringLiteral("is_active || chat_engine_name")),
                 QStringLiteral("1web1"));
    }

    // Puts two changes into one save, a new entrance with a phrase and a setting of Shop chat, and
    // refuses the phrase call. Both must be undone on the server and both must stay pending in the
    // model.
    void refusedTextLeavesNothing()
    {
        auto *entrance = new TChatEntrance(North(), FList.get(), QStringLiteral("Refused chat"));
        FList->Add(entrance);
        // Without an edited phrase the save would never make the call that is set to fail.
        entrance->GetPhrases()->GetItem(0)->SetValue(QStringLiteral("Hi"));
        TChatEntrance *shop = Entrance(QStringLiteral("Shop chat"));
        shop->SetCustomerName(QStringLiteral("Guest"));
        TSpFault fault;
        fault.ResultCode = 3;
        fault.FaultMessage = QStringLiteral("Illegal value (Hi)");
        Host().InjectFault(QStringLiteral("ChatEntranceChangePhrase2"), fault);
        // The flag is checked after the block, so a save that raises nothing fails the test too.
        bool raised = false;
        try {
            FList->SaveAll(true);
        } catch (const ERQDatabaseException &) {
            raised = true;
        }
        QVERIFY(raised);
        QCOMPARE(FBed.Value("SELECT COUNT(*) FROM entrance WHERE entrance_desc = 'Refused chat'"), QStringLiteral("0"));
        QCOMPARE(Setting(QStringLiteral("Shop chat"), QStringLiteral("customer_display_name")), QString());
        // The statuses are left as they were, so another save would send the same changes again.
        QVERIFY(entrance->IsNew());
        QVERIFY(!entrance->GetPhrases()->GetItem(0)->IsSaved());
        QVERIFY(shop->IsSelfChanged());
    }

    // CopyEntrance stores the copy at once: it comes back saved, with no SaveAll, and is already
    // in the list.
    void copyAddsTheCopyWithItsTextsOnly()
    {
        TChatEntrance *shop = Entrance(QStringLiteral("Shop chat"));
        TChatEntrance *copy = shop->CopyEntrance(QStringLiteral("Shop chat 2"));
        QVERIFY(copy);
        QCOMPARE(FList->Count(), 4);
        QVERIFY(Entrance(QStringLiteral("Odd chat")) && Entrance(QStringLiteral("Shop chat")));
        QVERIFY(copy->IsSaved());
        QCOMPARE(copy->AgentAlgChat(), caaShortName);
        QVERIFY(copy->HasMessages());
        QCOMPARE(copy->GetMessages()->GetItem(0)->Value(), QStringLiteral("One moment"));
        // Only Shop chat's own greeting is copied. The bye it merely shows from the configuration
        // gets no row.
        QCOMPARE(Texts(QStringLiteral("phrase"), QStringLiteral("Shop chat 2")),
                 QStringList{QStringLiteral("greeting=Welcome to the shop")});
        QCOMPARE(FBed.Value("SELECT COUNT(*) FROM hours_weekday WHERE item_key = 'Shop chat 2'"), QStringLiteral("0"));
        // A taken name is refused and changes nothing.
        bool raised = false;
        try {
            shop->CopyEntrance(QStringLiteral("Odd chat"));
        } catch (const ERQDatabaseException &) {
            raised = true;
        }
        QVERIFY(raised);
        QCOMPARE(FList->Count(), 4);
    }

    void deleteAndLoadByName()
    {
        TChatEntrance *odd = Entrance(QStringLiteral("Odd chat"));
        // This only marks the entrance. The server is not touched until SaveAll.
        odd->SetDeleted();
        Host().Exec("DELETE FROM entrance WHERE entrance_desc = 'Odd chat'"); // gone meanwhile: result 2
        TChatEntrance *shop = Entrance(QStringLiteral("Shop chat"));
        shop->SetDeleted();
        FList->SaveAll(true);
        // An entrance the server no longer has counts as deleted, so odd ends removed just like
        // shop and does not stop the save.
        QVERIFY(odd->IsRemoved() && shop->IsRemoved());
        QCOMPARE(FBed.Value("SELECT COUNT(*) FROM chat_entrance_phrase WHERE entrance_desc = 'Shop chat'"),
                 QStringLiteral("0"));

        // A load by name adds the one entrance and keeps the others.
        Host().Exec("INSERT INTO entrance (entrance_desc, orgarea_name, chat_entrance) VALUES ('Late chat', 'nor', 1)");
        auto batch = NewBatchCallList();
        // Plain locals, so that the callback can capture the two pointers by value.
        TChatList *list = FList.get();
        TOrgArea *north = North();
        batch->AddCall(QStringLiteral("ChatEntranceGet2"),
                       {QStringLiteral("orgarea_name"), QStringLiteral("nor"), QStringLiteral("entrance_desc"),
                        QStringLiteral("Late chat")},
                       QString(), 0, [list, north](IBatchCall &Call) { list->OnEntrancesLoaded(Call, north, false); },
                       nullptr);
        batch->Execute(bmBatch, false);
        // The two removed entrances are still in the list: Web entrance, Odd chat, Shop chat and
        // the new Late chat make 4.
        QCOMPARE(FList->Count(), 4);
        QVERIFY(Entrance(QStringLiteral("Late chat")));
        QVERIFY(Entrance(QStringLiteral("Web entrance")));
    }

    // A name may hold up to 80 characters, outer blanks and a soft hyphen, but it may not be empty
    // or hold a tab. A text may be empty and may hold tabs and line breaks.
    void nameAndTextRules()
    {
        struct TCase
        {
            QString Name;
            bool Ok;
        } names[] = {{QStringLiteral(" spaced name "), true},
                     {QString(80, QLatin1Char('a')), true},
                     {QString(81, QLatin1Char('a')), false},
                     {QString(), false},
                     {QStringLiteral("tab\there"), false},
                     {QStringLiteral("soft\u00adhyphen"), true}};
        for (const TCase &c : names)
            QVERIFY2(TChatEntrance::ValidGuiName(c.Name) == c.Ok, qPrintable(c.Name));
        QVERIFY(TChatText::ValidValue(QString()));
        QVERIFY(TChatText::ValidValue(QStringLiteral("two\r\nlines\tand\u00a0more")));
        QString err;
        QVERIFY(!TChatText::ValidValue(QStringLiteral("bell\x07"), err));
        // Positions count from 1: "bell" takes 1 to 4, so the control character is at 5.
        QCOMPARE(err, QStringLiteral("Character \"\x07\" at position 5 is not allowed."));
    }
};

// Makes main() and runs the private slots. The class has Q_OBJECT inside a .cpp file, so the moc
// output has to be included after it.
QTEST_MAIN(TChatEntranceStartTest)
#include "chatentrance_start_qtest.moc"
