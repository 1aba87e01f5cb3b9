// Chat engines and their origins in Admin's own session against the test servers: what each save
// sends, in which batch and order, and what the server holds afterwards.
#include "channels/chatengine.h"

#include "base/exceptions.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "testserver/fixture.h"
#include "testserver/gateway.h"

#include <QTest>

#include <memory>

namespace {

// Procedure names as the gateway records them. The tests join them into expected request lines, so
// both the choice of calls and their order are checked.
const QString Add = QStringLiteral("ChatEngineAdd2");
const QString Change = QStringLiteral("ChatEngineChange2");
const QString Del = QStringLiteral("ChatEngineDel2");
const QString GetOrigins = QStringLiteral("ChatEngineGetAllowedOrigin2");
const QString GetParam = QStringLiteral("ChatEngineGetOrgAreaParam2");
const QString ChangeOrigins = QStringLiteral("ChatEngineChangeAllowedOrigin2");
const QString ChangeParam = QStringLiteral("ChatEngineChangeOrgAreaParam2");

} // namespace

// Every test starts from the engines web1 and odd seeded in init, with the session started and
// FList freshly read. The usual pattern is to discard old requests, change objects, save them in a
// bundle, then compare the requests sent, the status of the objects and the rows stored.
class TChatEngineStartTest : public QObject
{
    Q_OBJECT

    TAdminStartBed FBed;
    // Owned by the fixture: Reload and cleanup free it together with its engines. An engine a test
    // creates is added here, so it is freed the same way.
    TChatEngineList *FList = nullptr;

    TSpHost &Host() { return FBed.Servers->Host(); }
    // Looks in the running session's model, so it is of use after FBed.Start().
    TOrgArea *Area(const char *Name) { return ModelSession().FindArea(QString::fromLatin1(Name)); }
    // The requests since the last call, each as its mode and procedures ("v2/bundle: A, B").
    QStringList Requests()
    {
        QStringList out;
        // Reading also empties the gateway's record. A bare call to Requests() therefore serves to
        // throw away earlier traffic, such as the reads of a load, before the step under test.
        for (const TGatewayRequest &r : FBed.Servers->Gateway().Requests())
            if (r.Procedures != QStringList{QStringLiteral("AdminLogAdd2")}) // the log's own posts
                out << r.Mode + QStringLiteral(": ") + r.Procedures.join(QStringLiteral(", "));
        FBed.Servers->Gateway().ClearRequests();
        return out;
    }
    // The parameter Area hides the method of that name in here. The rows come by position, so
    // comparing the lists checks the stored order as well.
    QStringList StoredOrigins(const QString &Engine, const QString &Area)
    {
        // The two-argument arg() fills both places in one pass, so a "%2" inside an engine name
        // would not be replaced in turn.
        return FBed.Column(QStringLiteral("SELECT allowed_origin FROM chat_engine_origin WHERE chat_engine_name = '%1' "
                                          "AND orgarea_name = '%2' ORDER BY position")
                               .arg(Engine, Area));
    }
    // Comes back empty when the engine has no parameter row for the area, which differs from a
    // stored "0".
    QString StoredFlag(const QString &Engine, const QString &Area)
    {
        return FBed.Value(QStringLiteral("SELECT accept_no_origin_header FROM chat_engine_orgarea_param WHERE "
                                         "chat_engine_name = '%1' AND orgarea_name = '%2'")
                              .arg(Engine, Area));
    }
    // The objects' calls in one bundle, as the engines editor saves them.
    void SaveInBundle(const QList<TRQObject *> &Objects)
    {
        // The calls are queued in the order of Objects and go out together. A refused call does
        // not raise here, so the tests look at the status of each object afterwards.
        auto batch = NewBatchCallList();
        for (TRQObject *o : Objects)
            o->BatchSaveToDB(batch.get());
        batch->Execute(bmBundle, false);
    }
    TChatEngine *Engine(const QString &Name)
    {
        // The comparison is case-sensitive: "web1" does not find an engine named "WEB1". An absent
        // name gives null.
        for (int i = 0; i < FList->Count(); ++i)
            if (FList->GetItem(i)->Name() == Name)
                return FList->GetItem(i);
        return nullptr;
    }
    // Frees the engines, so pointers to them or to their origins taken before this call are no
    // longer valid; fetch them again through Engine().
    void Reload()
    {
        // FList is still null when init calls this for the first time, so FreeAll has to accept a
        // null list.
        TRQObjectList::FreeAll(FList);
        FList = TChatEngineList::CreateFromDB(nullptr);
        // Drops the record of the read just made, so a test sees its own requests.
        Requests();
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        // The areas have to be stored before Start, because the tests find them through the
        // session's model.
        Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, subarea_name, "
                    "subarea_gui_description) VALUES ('admin', 'nor', 'North', '', ''), ('admin', 'sou', 'South', '', '')");
        // The method 'Agent' of odd is text the engine does not recognise as one of its methods.
        Host().Exec("INSERT INTO chat_engine (chat_engine_name, comment, max_concurrent_chat, read_linger_time, "
                    "client_max_read_delay, inactive_method, inactive_timeout1, inactive_timeout2) VALUES "
                    "('web1', 'Public', 200, 15, 45, 'client', 7, 600), ('odd', 'Odd', 5, 10, 30, 'Agent', 0, 0)");
        // The positions run against the alphabet, b before a, so a list sorted by name would not
        // pass for one read in stored order.
        Host().Exec("INSERT INTO chat_engine_origin (chat_engine_name, orgarea_name, position, allowed_origin) VALUES "
                    "('web1', 'nor', 0, 'https://b.example'), ('web1', 'nor', 1, 'https://a.example'), "
                    "('web1', 'sou', 0, 'https://south.example')");
        // South gets no parameter row, so its flag has to fall back to false.
        Host().Exec("INSERT INTO chat_engine_orgarea_param (chat_engine_name, orgarea_name, accept_no_origin_header) "
                    "VALUES ('web1', 'nor', 1)");
        QVERIFY(FBed.Start());
        QVERIFY(Area("nor") && Area("sou"));
        Reload();
    }
    void cleanup()
    {
        TRQObjectList::FreeAll(FList);
        // Reset so that the Reload of the next init does not free the same list again.
        FList = nullptr;
        // A failed check leaves its test at once, before the test's own ClearFaults; clearing here
        // keeps an injected fault from outlasting it.
        Host().ClearFaults();
        FBed.EndChecked();
    }

    void enginesReadWithEveryColumn()
    {
        QCOMPARE(FList->Count(), 2);
        TChatEngine *web = Engine(QStringLiteral("web1"));
        QVERIFY(web && web->IsSaved());
        QCOMPARE(web->DisplayText(), QStringLiteral("web1 (Public)"));
        QCOMPARE(web->MaxConcurrentChat(), 200);
        QCOMPARE(web->InactiveTimeout1(), 7);
        QCOMPARE(web->InactiveTimeout2(), 600);
        QCOMPARE(web->InactiveMethod(), cimClient);

        // An inactivity method outside the three (case counts) is kept and sent back as it stood.
        TChatEngine *odd = Engine(QStringLiteral("odd"));
        QVERIFY(odd->HasUnknownMethod());
        // The getter answers cimClient for the unknown text, so HasUnknownMethod is what tells
        // this engine from a real "client" one.
        QCOMPARE(odd->InactiveMethod(), cimClient);
        odd->SetMaxConcurrentChat(6);
        SaveInBundle({odd});
        QVERIFY(odd->IsSaved());
        // Saving another column must not turn the unknown text into "client": the row still says
        // Agent, now with 6 chats.
        QCOMPARE(FBed.Value("SELECT inactive_method || ':' || max_concurrent_chat FROM chat_engine "
                            "WHERE chat_engine_name = 'odd'"),
                 QStringLiteral("Agent:6"));
        // The getter already said cimClient, so a setter that compared with it alone would miss
        // this change and leave "Agent" stored.
        odd->SetInactiveMethod(cimClient);
        QVERIFY2(odd->IsSelfChanged(), "picking a method replaces the unknown text");
        SaveInBundle({odd});
        QCOMPARE(FBed.Value("SELECT inactive_method FROM chat_engine WHERE chat_engine_name = 'odd'"),
                 QStringLiteral("client"));
    }

    void originsReadPerAreaInTheirOrder()
    {
        TChatEngine *web = Engine(QStringLiteral("web1"));
        TChatOrigins *nor = web->GetOrigins(Area("nor"));
        // The first look at an area reads its origins and its flag together, in one request.
        QCOMPARE(Requests(), QStringList{QStringLiteral("v1/batch: ") + GetOrigins + QStringLiteral(", ") + GetParam});
        QCOMPARE(nor->Count(), 2);
        QCOMPARE(nor->GetOriginsText(), QStringLiteral("https://b.example~https://a.example"));
        QVERIFY(nor->AcceptNoOriginHeader());
        QVERIFY(nor->IsSaved());
        QVERIFY2(web->IsSaved(), "loading the origins marks nothing");
        TChatOrigins *sou = web->GetOrigins(Area("sou"));
        // No parameter row exists for this area, so the flag reads as false.
        QVERIFY(!sou->AcceptNoOriginHeader());
        QCOMPARE(sou->GetOriginsText(), QStringLiteral("https://south.example"));
        Requests();
        // The same object comes back, so changes not yet saved are kept when an area is looked at
        // again.
        QCOMPARE(web->GetOrigins(Area("nor")), nor);
        QVERIFY2(Requests().isEmpty(), "an area's origins are read once");

        // Saved as read, read again as saved.
        nor->AddOrigin(QStringLiteral("https://c.example"));
        // The engine is what gets saved; its origins queue their calls through it. AddOrigin puts
        // c in front, which makes the stored order c, b, a.
        SaveInBundle({web});
        QCOMPARE(StoredOrigins(QStringLiteral("web1"), QStringLiteral("nor")),
                 (QStringList{QStringLiteral("https://c.example"), QStringLiteral("https://b.example"),
                              QStringLiteral("https://a.example")}));
        Reload();
        QCOMPARE(Engine(QStringLiteral("web1"))->GetOrigins(Area("nor"))->GetOriginsText(),
                 QStringLiteral("https://c.example~https://b.example~https://a.example"));
    }

    void newEngineWithOriginsInTwoAreasGoesInOneBundle()
    {
        auto *engine = new TChatEngine(QStringLiteral("web9"), QStringLiteral("Nine"), 1);
        FList->Add(engine);
        TChatOrigins *nor = engine->GetOrigins(Area("nor"));
        TChatOrigins *sou = engine->GetOrigins(Area("sou"));
        // Creates settings for no particular area. They stay unchanged, so the bundle below must
        // hold no call for them.
        engine->GetOrigins(nullptr); // looked at, left alone
        QVERIFY2(Requests().isEmpty(), "a new engine's origins read nothing");
        // "~" is the separator in GetOriginsText, so this origin checks that a separator inside a
        // value is not taken for a split; the next one does the same for a backslash.
        nor->AddOrigin(QStringLiteral("a~b"));
        nor->AddOrigin(QStringLiteral("c\\d"));
        sou->AddOrigin(QStringLiteral("https://s.example"));
        sou->SetAcceptNoOriginHeader(true);
        SaveInBundle({engine});
        // The engine goes first, since the other calls refer to it by name. Then come the origins
        // of nor and of sou, and one flag call for sou; the flag of nor was not touched and sends
        // nothing.
        QCOMPARE(Requests(), QStringList{QStringLiteral("v2/bundle: ") + Add + QStringLiteral(", ") + ChangeOrigins +
                                         QStringLiteral(", ") + ChangeOrigins + QStringLiteral(", ") + ChangeParam});
        QVERIFY(engine->IsSaved());
        QVERIFY(nor->IsSaved() && sou->IsSaved());
        // Added last, stored first: c\d comes before a~b, and both are whole.
        QCOMPARE(StoredOrigins(QStringLiteral("web9"), QStringLiteral("nor")),
                 (QStringList{QStringLiteral("c\\d"), QStringLiteral("a~b")}));
        QCOMPARE(StoredOrigins(QStringLiteral("web9"), QStringLiteral("sou")),
                 QStringList{QStringLiteral("https://s.example")});
        QCOMPARE(StoredFlag(QStringLiteral("web9"), QStringLiteral("sou")), QStringLiteral("1"));
        // Empty, not "0": an unchanged flag creates no row.
        QCOMPARE(StoredFlag(QStringLiteral("web9"), QStringLiteral("nor")), QString());
        // The 1 was given to the constructor; 15, 45 and client are the values a new engine starts
        // with.
        QCOMPARE(FBed.Value("SELECT max_concurrent_chat || ':' || read_linger_time || ':' || client_max_read_delay "
                            "|| ':' || inactive_method FROM chat_engine WHERE chat_engine_name = 'web9'"),
                 QStringLiteral("1:15:45:client"));
        QCOMPARE(Host().CallCount(GetParam), 0);
    }

    void nameStoredMeanwhileSavesTheEngineAsAChange()
    {
        auto *engine = new TChatEngine(QStringLiteral("web7"), QStringLiteral("Mine"), 3);
        FList->Add(engine);
        engine->GetOrigins(Area("nor"))->AddOrigin(QStringLiteral("https://mine.example"));
        // Stored behind the back of the list: the new engine still believes its name to be free
        // and sends an add.
        Host().Exec("INSERT INTO chat_engine (chat_engine_name, comment) VALUES ('web7', 'Theirs')");
        SaveInBundle({engine});
        QVERIFY(engine->IsSaved());
        // Comment and limit are those of the local engine, so the stored row 'Theirs' has been
        // overwritten.
        QCOMPARE(FBed.Value("SELECT comment || ':' || max_concurrent_chat FROM chat_engine "
                            "WHERE chat_engine_name = 'web7'"),
                 QStringLiteral("Mine:3"));
        QCOMPARE(Host().CallCount(Change), 1);
        QCOMPARE(StoredOrigins(QStringLiteral("web7"), QStringLiteral("nor")),
                 QStringList{QStringLiteral("https://mine.example")});
        const QStringList sent = Requests();
        // Two requests: the bundle that tried to add the engine, then a batch that begins with the
        // change.
        QCOMPARE(sent.size(), 2);
        QVERIFY2(sent.at(1).startsWith(QStringLiteral("v1/batch: ") + Change), qPrintable(sent.join('|')));
    }

    void onlyOriginsChangedSendsOnlyOriginCalls()
    {
        TChatEngine *web = Engine(QStringLiteral("web1"));
        TChatOrigins *nor = web->GetOrigins(Area("nor"));
        Requests();
        // Item 0 is the b origin, which leaves a as the sole origin stored.
        nor->GetItem(0)->SetDeleted();
        // The change is counted on the engine as a child's, apart from its own fields; that split
        // is what keeps the engine's change call out of the bundle.
        QVERIFY(web->IsChildChanged() && !web->IsSelfChanged());
        SaveInBundle({web});
        QCOMPARE(Requests(), QStringList{QStringLiteral("v2/bundle: ") + ChangeOrigins});
        QVERIFY2(web->IsSaved(), "the engine follows its saved origins");
        QCOMPARE(StoredOrigins(QStringLiteral("web1"), QStringLiteral("nor")),
                 QStringList{QStringLiteral("https://a.example")});
        // The flag was not part of the save and must stand as it was.
        QCOMPARE(StoredFlag(QStringLiteral("web1"), QStringLiteral("nor")), QStringLiteral("1"));
    }

    void refusedOriginsCallKeepsTheEngineUnsaved()
    {
        TChatEngine *web = Engine(QStringLiteral("web1"));
        TChatOrigins *nor = web->GetOrigins(Area("nor"));
        // Both the engine and its origins are changed, so the bundle carries a call that goes
        // through and one that is refused.
        web->SetMaxConcurrentChat(10);
        nor->AddOrigin(QStringLiteral("https://x.example"));
        TSpFault fault;
        fault.ResultCode = 3;
        fault.FaultMessage = QStringLiteral("refused");
        Host().InjectFault(ChangeOrigins, fault);
        SaveInBundle({web});
        QVERIFY(!nor->IsSaved());
        // Were the engine marked saved here, the refused origins could be forgotten by the next
        // save.
        QVERIFY2(web->IsChanged(), "an engine whose origins were refused waits for the next save");
        Host().ClearFaults();
        SaveInBundle({web});
        QVERIFY(web->IsSaved() && nor->IsSaved());
        // x, b and a: the repeated save stores the new origin once.
        QCOMPARE(StoredOrigins(QStringLiteral("web1"), QStringLiteral("nor")).size(), 3);
    }

    void sameNameAndDescriptionBothListed()
    {
        Host().Exec("INSERT INTO chat_engine (chat_engine_name, comment) VALUES ('WEB1', 'Public')");
        Reload();
        // web1, odd and WEB1: a name that differs just in case is an engine of its own.
        QCOMPARE(FList->Count(), 3);
        auto *twin = new TChatEngine(QStringLiteral("web1"), QStringLiteral("Public"));
        FList->Add(twin);
        // Even an exact twin in name and description is added, not merged or turned away.
        QCOMPARE(FList->Count(), 4);
        QVERIFY(FList->IndexOfObject(twin) >= 0);
    }

    void deletedEngineLeavesNoOriginsOnTheServer()
    {
        TChatEngine *web = Engine(QStringLiteral("web1"));
        // Left unsaved on purpose of the check below: a deleted engine must not send its pending
        // origins along.
        web->GetOrigins(Area("nor"))->AddOrigin(QStringLiteral("https://late.example"));
        web->SetDeleted();
        Requests();
        SaveInBundle({web});
        // One call is enough; the counts below show that the server clears the origins and flags
        // along with the engine.
        QCOMPARE(Requests(), QStringList{QStringLiteral("v2/bundle: ") + Del});
        QVERIFY(web->IsRemoved());
        QCOMPARE(FBed.Value("SELECT COUNT(*) FROM chat_engine_origin WHERE chat_engine_name = 'web1'"),
                 QStringLiteral("0"));
        QCOMPARE(FBed.Value("SELECT COUNT(*) FROM chat_engine_orgarea_param WHERE chat_engine_name = 'web1'"),
                 QStringLiteral("0"));
        // Gone meanwhile: result 2 counts as deleted.
        auto *ghost = new TChatEngine(QStringLiteral("ghost"), QString());
        FList->Add(ghost);
        // Marked saved although the server has no such row, which is how an engine looks when
        // someone else has deleted it in the meantime.
        ghost->SetSaved();
        ghost->SetDeleted();
        SaveInBundle({ghost});
        QVERIFY(ghost->IsRemoved());
    }

    void deletedOriginsSettingsClearTheServersList()
    {
        // Deleting the settings sends the emptied list, though an empty list counts as saved.
        TChatOrigins *nor = Engine(QStringLiteral("web1"))->GetOrigins(Area("nor"));
        nor->SetDeleted();
        // This goes through the settings' own save; the second half of the test repeats it for sou
        // through a caller's bundle, where the emptied list has to be sent just the same.
        nor->SaveToDB();
        QCOMPARE(StoredOrigins(QStringLiteral("web1"), QStringLiteral("nor")), QStringList());
        // The deleted settings stay usable as an object, now with no origins.
        QCOMPARE(nor->Count(), 0);

        TChatOrigins *sou = Engine(QStringLiteral("web1"))->GetOrigins(Area("sou"));
        auto batch = NewBatchCallList();
        sou->SetDeleted();
        sou->BatchSaveToDB(batch.get());
        batch->Execute(bmBundle, false);
        QCOMPARE(StoredOrigins(QStringLiteral("web1"), QStringLiteral("sou")), QStringList());
    }

    void unreadOriginsAreNeverSent()
    {
        TSpFault fault;
        fault.ResultCode = 1;
        fault.FaultMessage = QStringLiteral("read failed");
        Host().InjectFault(GetOrigins, fault);
        TChatEngine *web = Engine(QStringLiteral("web1"));
        TChatOrigins *nor = web->GetOrigins(Area("nor"));
        // Cleared right after the read, so what is missing from the later save follows from
        // OriginsLoadFailed and not from a fault still in place.
        Host().ClearFaults();
        QVERIFY(nor->OriginsLoadFailed());
        QCOMPARE(nor->Count(), 0);
        // The list now holds this one origin while the server has two. Sending it would replace
        // the stored list and lose both.
        nor->AddOrigin(QStringLiteral("https://only.example"));
        nor->SetAcceptNoOriginHeader(true);
        Requests();
        SaveInBundle({web});
        // The flag has a call of its own and is still sent; the origins call is left out.
        QCOMPARE(Requests(), QStringList{QStringLiteral("v2/bundle: ") + ChangeParam});
        QCOMPARE(StoredOrigins(QStringLiteral("web1"), QStringLiteral("nor")),
                 (QStringList{QStringLiteral("https://b.example"), QStringLiteral("https://a.example")}));
        // Through the own batches as well.
        nor->SetAcceptNoOriginHeader(false);
        nor->AddOrigin(QStringLiteral("https://two.example"));
        nor->SaveToDB();
        // Still the two stored origins, while the flag beside them did change to 0.
        QCOMPARE(StoredOrigins(QStringLiteral("web1"), QStringLiteral("nor")).size(), 2);
        QCOMPARE(StoredFlag(QStringLiteral("web1"), QStringLiteral("nor")), QStringLiteral("0"));
    }

    void savedDeletionsAreFreedNotRevived()
    {
        TChatEngine *web = Engine(QStringLiteral("web1"));
        TChatOrigins *nor = web->GetOrigins(Area("nor"));
        // Index 1 is the second stored position.
        nor->GetItem(1)->SetDeleted(); // https://a.example
        SaveInBundle({web});
        // Two become one: a successful save removes the deleted origin from the list as well as
        // from the server.
        QCOMPARE(nor->Count(), 1);
        QCOMPARE(nor->IndexOfOrigin(QStringLiteral("https://a.example")), -1);
        // The list kept (as the picker keeps it): the next save does not send it back.
        nor->AddOrigin(QStringLiteral("https://n.example"));
        // The new origin goes in front, giving n, b. A deleted entry left in the list could come
        // back here as a third.
        SaveInBundle({web});
        QCOMPARE(StoredOrigins(QStringLiteral("web1"), QStringLiteral("nor")),
                 (QStringList{QStringLiteral("https://n.example"), QStringLiteral("https://b.example")}));

        // The same through the origins' own batches.
        nor->GetItem(0)->SetDeleted();
        // Item 0 is n by now, so b remains.
        nor->SaveToDB();
        QCOMPARE(nor->Count(), 1);
        QCOMPARE(StoredOrigins(QStringLiteral("web1"), QStringLiteral("nor")),
                 QStringList{QStringLiteral("https://b.example")});
    }

    void ownBatchesLogOnlyWhatSucceeded()
    {
        TChatOrigins *sou = Engine(QStringLiteral("web1"))->GetOrigins(Area("sou"));
        // Two kinds of change, so the save needs an origins call and a flag call; the fault below
        // hits just the flag call.
        sou->AddOrigin(QStringLiteral("https://s2.example"));
        sou->SetAcceptNoOriginHeader(true);
        TSpFault fault;
        fault.ResultCode = 3;
        fault.FaultMessage = QStringLiteral("no flag today");
        Host().InjectFault(ChangeParam, fault);
        const QString logged = QStringLiteral("SELECT COUNT(*) FROM admin_log WHERE object_category = 'Origins'");
        // Without this flag the test would also pass if SaveToDB did not throw at all.
        bool raised = false;
        try {
            sou->SaveToDB(false);
        } catch (const ERQDatabaseException &e) {
            raised = true;
            QVERIFY2(e.Message().contains(QStringLiteral("no flag today")), qPrintable(e.Message()));
        }
        QVERIFY(raised);
        // One refused call keeps the settings as a whole unsaved, and nothing is logged for them.
        QVERIFY(!sou->IsSaved());
        QCOMPARE(FBed.Value(logged), QStringLiteral("0"));
        Host().ClearFaults();
        // The same save again, now without the fault, finishes the work and writes the log entry.
        sou->SaveToDB(false);
        QVERIFY(sou->IsSaved());
        QCOMPARE(StoredFlag(QStringLiteral("web1"), QStringLiteral("sou")), QStringLiteral("1"));
        // Reads as operation modify, ticket 1 and area sou.
        QCOMPARE(FBed.Value("SELECT operation || ':' || required_ticket || ':' || orgarea_name FROM admin_log "
                            "WHERE object_category = 'Origins'"),
                 QStringLiteral("modify:1:sou"));
    }
};

// Generates main for the class; the moc include after it is needed because the Q_OBJECT class is
// declared in a source file.
QTEST_MAIN(TChatEngineStartTest)
#include "chatengine_start_qtest.moc"
