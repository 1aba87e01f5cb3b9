// The routing rows of one area and contact source type in Admin's own session against the test servers:
// what the list reads, the place-in-queue rules, and what each save sends in the order the server got it.
#include "routing/escconstr.h"
#include "routing/routing.h"

#include "base/exceptions.h"
#include "model/contactsourcetype.h"
#include "model/domain.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "model/services.h"
#include "model/udata.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "testserver/fixture.h"

#include <QTest>

#include <memory>

// Each test starts from a freshly seeded database: init writes the rows, starts the session and
// loads the list, and cleanup takes it all down again. The tests change rows through the model,
// save them, and compare two views of the result: the write calls the server logged, through
// RoutingWrites, and the stored rows, through ServerRoutes. The list works with raw pointers to
// the key list, the queue list and the contact source type held beside it, so those have to
// outlive it, and both Load and cleanup drop the list first.
class TRoutingListStartTest : public QObject
{
    Q_OBJECT

    TAdminStartBed FBed;
    std::unique_ptr<TUdataList> FKeys;
    std::unique_ptr<TDomainList> FQueues;
    std::unique_ptr<TContactSourceType> FIvr;
    std::unique_ptr<TRoutingList> FList;

    TSpHost &Host() { return FBed.Servers->Host(); }
    TOrgArea *North() { return ModelSession().FindArea(QStringLiteral("nor")); }
    // The routing writes the server received since the last call, in order.
    QStringList RoutingWrites()
    {
        // A logged ARoutingAddDest comes back as AddDest. Names ending in Provider are left out,
        // so the comparison sees the writes alone. The log is emptied afterwards, which means a
        // second call in the same test reports just what came in between.
        QStringList calls;
        for (const QString &name : Host().CallLog()) {
            if (name.startsWith(QLatin1String("ARouting")) && !name.endsWith(QLatin1String("Provider")))
                calls << name.mid(int(qstrlen("ARouting")));
        }
        Host().ClearCallLog();
        return calls;
    }
    // Every stored route of nor's IVR calls: id, flag, keys and destinations.
    QStringList ServerRoutes()
    {
        // One line per route, for example "102 0 prio=2+language=en -> agent:admin:wait30
        // queue:nin_pull:noEscalation". Keys are ordered by rowid and so appear in the order they
        // were inserted, destinations by position. Each COALESCE is needed because group_concat
        // gives NULL for a route without keys or destinations, and joining NULL with || would
        // blank the whole line.
        return FBed.Column(
            "SELECT r.route_id || ' ' || r.place_in_q_enabled || ' ' || "
            "COALESCE((SELECT group_concat(udata_key || '=' || udata_value, '+') FROM (SELECT * FROM routing_route_key k "
            "WHERE k.route_id = r.route_id ORDER BY k.rowid)), '') || ' -> ' || "
            "COALESCE((SELECT group_concat(dest_type || ':' || dest_name || ':' || esc_con_name, ' ') FROM "
            "(SELECT * FROM routing_route_dest d WHERE d.route_id = r.route_id ORDER BY position)), '') "
            "FROM routing_route r WHERE orgarea_name = 'nor' AND media = 'call' AND direction = 'incoming' "
            "ORDER BY route_id");
    }
    void Load()
    {
        // The old list goes before the queues it points to are replaced. The call log is cleared
        // at the end so that the reads made while loading are not mixed with what a test sends.
        FList.reset();
        FQueues.reset(TDomainList::CreateForMedia(North(), QStringLiteral("incoming"), QStringLiteral("call")));
        FList = std::make_unique<TRoutingList>(North(), FIvr.get(), FKeys.get(), FQueues.get());
        Host().ClearCallLog();
    }
    // An id the list does not hold gives null, so a test that dereferences the result relies on
    // the id being one of the seeded rows.
    TRouting *RowOf(const char *Id) { return static_cast<TRouting *>(FList->GetByDBName(QString::fromLatin1(Id))); }
    TDomain *Queue(const char *Name) { return FQueues->FindDomain(QString::fromLatin1(Name)); }
    static QStringList Ids(const TRoutingList &List)
    {
        QStringList ids;
        for (TRQObject *o : List)
            ids << o->DBName();
        return ids;
    }
    void FreeList()
    {
        // The rows are copied out first because destroying the list leaves them alive, and after
        // the reset there would be nothing left to walk. They are deleted before the queues, since
        // their destinations can still point at queue objects.
        if (FList) {
            QList<TRQObject *> rows;
            for (TRQObject *o : *FList)
                rows << o;
            FList.reset();
            qDeleteAll(rows);
        }
        if (FQueues) {
            FQueues->FreeObjects();
            FQueues.reset();
        }
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        // The rows below are written between Begin and Start, so the session finds them in place
        // when it comes up. North() afterwards depends on the area row given to admin here.
        QVERIFY(FBed.Begin());
        Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, subarea_name, "
                    "subarea_gui_description) VALUES ('admin', 'nor', 'North', '', '')");
        Host().Exec("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, "
                    "object_class_name, object_class_gui_description) VALUES ('admin', 'modify', 'Modify', "
                    "'routing', 'Routing')");
        // A queue with inquiry_show 0. It belongs to the area like the others but may not be the
        // first destination of a row marked for place in queue, which both the model and the
        // server are tested on.
        Host().Exec("INSERT INTO dom_domain (domain_name, orgarea_name, gui_description, media, direction, "
                    "distribution, inquiry_show) VALUES ('nin_hidden', 'nor', 'North hidden line', 'call', "
                    "'incoming', 'push', 0)");
        // Position 1 stands for the key prio, position 2 for language together with prio. Routes
        // 101 and 105 therefore fall under position 1 and route 102 under position 2, while 103
        // matches neither.
        Host().Exec("INSERT INTO routing_search_order (search_order_id, orgarea_name, media, direction, position) "
                    "VALUES (11, 'nor', 'call', 'incoming', 1), (12, 'nor', 'call', 'incoming', 2)");
        Host().Exec("INSERT INTO routing_search_order_key (search_order_id, key_no, udata_key) VALUES "
                    "(11, 1, 'prio'), (12, 1, 'language'), (12, 2, 'prio')");
        Host().Exec("INSERT INTO routing_esc_con (orgarea_name, esc_con_name, esc_con_base_name) VALUES "
                    "('nor', 'wait30', 'maxWaitTime')");
        // Of the seeded routes 101 alone carries the flag. Route 201 is a chat row, there to show
        // that the list of IVR calls leaves other types out.
        Host().Exec("INSERT INTO routing_route (route_id, orgarea_name, media, direction, place_in_q_enabled) VALUES "
                    "(101, 'nor', 'call', 'incoming', 1), (102, 'nor', 'call', 'incoming', 0), "
                    "(103, 'nor', 'call', 'incoming', 0), (104, 'nor', 'call', 'incoming', 0), "
                    "(105, 'nor', 'call', 'incoming', 0), (201, 'nor', 'chat', 'incoming', 0)");
        // Route 102 stores prio before language, the reverse of its search-order row, so finding
        // it at position 2 shows that keys are matched as a set. Route 999 gets a key here without
        // having a row in routing_route.
        Host().Exec("INSERT INTO routing_route_key (route_id, udata_key, udata_value) VALUES "
                    "(101, 'prio', '1'), (102, 'prio', '2'), (102, 'language', 'en'), (103, 'legacyKey', 'x'), "
                    "(104, 'sourceEscPoint', 'fromSouth'), (105, 'prio', '3'), (201, 'language', 'de'), "
                    "(999, 'prio', '9')");
        // The second destination of 102 is inserted ahead of the first, so reading them in the
        // right order depends on the position column and not on the order of insertion. The queue
        // nin_gone of route 105 is not among the queues of the area.
        Host().Exec("INSERT INTO routing_route_dest (route_id, position, dest_type, dest_name, esc_con_name) VALUES "
                    "(101, 1, 'queue', 'nin_sales', 'noEscalation'), "
                    "(102, 2, 'queue', 'nin_pull', 'noEscalation'), (102, 1, 'agent', 'admin', 'wait30'), "
                    "(103, 1, 'endRoute', '', 'noEscalation'), (104, 1, 'queue', 'nin_pull', 'noEscalation'), "
                    "(105, 1, 'queue', 'nin_sales', 'wait30'), (105, 2, 'queue', 'nin_gone', 'noEscalation'), "
                    "(999, 1, 'agent', 'admin', 'noEscalation')");
        QVERIFY(FBed.Start());
        QVERIFY(North());
        // The keys and the type have to exist before Load, which hands both to the new list.
        FKeys.reset(TUdataList::CreateFromDB());
        FIvr = std::make_unique<TContactSourceType>(QStringLiteral("ivr"), QStringLiteral("IVR calls"));
        Load();
    }
    void cleanup()
    {
        // A call the test server could not make sense of fails the test even if its own checks
        // passed. The message tests for an empty list itself, so first() is not reached when there
        // is nothing to report.
        QVERIFY2(Host().MalformedCalls().isEmpty(),
                 qPrintable(Host().MalformedCalls().isEmpty() ? QString() : Host().MalformedCalls().first().Problem));
        // Taken down from the users to the used: rows and list, then queues, then the type and the
        // keys. The key list is released from its pointer before FreeAll, which would otherwise
        // leave two owners for it.
        FreeList();
        FIvr.reset();
        TRQObjectList::FreeAll(FKeys.release());
        FBed.End();
    }

    void readsSortsAndLinksTheRows()
    {
        // The sourceEscPoint row first, then by search-order position, rows outside the order last.
        QCOMPARE(Ids(*FList), (QStringList{"104", "101", "105", "102", "103"}));
        // Route 104 has the key sourceEscPoint and gets 0, ahead of the stored positions that
        // start at 1. Routes 101 and 105 share 1, 102 has 2, and 103 gets the constant for rows
        // outside the order, which sorts behind them.
        QList<int> positions;
        for (TRQObject *o : *FList)
            positions << static_cast<TRouting *>(o)->SearchOrderPosition();
        QCOMPARE(positions, (QList<int>{0, 1, 1, 2, TRouting::OutsidePosition}));
        QVERIFY(RowOf("103")->IsOutsideSearchOrder());
        QVERIFY(!RowOf("104")->IsOutsideSearchOrder());
        QVERIFY(RowOf("104")->IsSourceEscPoint());
        // For the sourceEscPoint row the answer depends on the index: an escalation point is
        // refused at 0 and allowed at 1.
        QVERIFY(!RowOf("104")->GetAllowEscPoint(0));
        QVERIFY(RowOf("104")->GetAllowEscPoint(1));
        // A key the key list lacks becomes a placeholder of that name.
        TUdata *legacy = RowOf("103")->GetUdata(0);
        QCOMPARE(legacy->DBName(), QStringLiteral("legacyKey"));
        // The placeholder is added to the shared key list, so loading the rows can make FKeys
        // longer than it was when read from the database.
        QVERIFY(FKeys->FindKey(QStringLiteral("legacyKey")));
        // Destinations in their positions, with types, queues and constraints.
        TRouting *r102 = RowOf("102");
        QCOMPARE(r102->DestCount(), 2);
        QCOMPARE(r102->GetDest(0)->DestType(), int(rdtAgent));
        QCOMPARE(r102->GetDest(0)->Constraint()->DBName(), QStringLiteral("wait30"));
        QVERIFY(!r102->GetDest(0)->IsNoEscalation());
        // The database stores just "queue" as the type. Whether it becomes rdtPull or rdtPush is
        // worked out from the queue's distribution, here pull for nin_pull.
        QCOMPARE(r102->GetDest(1)->DestType(), int(rdtPull));
        QCOMPARE(r102->GetDest(1)->Domain(), Queue("nin_pull"));
        QVERIFY(r102->GetDest(1)->IsNoEscalation());
        QCOMPARE(RowOf("103")->GetDest(0)->DestType(), int(rdtEndRoute));
        // A queue the area's list lacks keeps its name and is no queue link.
        QCOMPARE(RowOf("105")->GetDest(1)->DestType(), int(rdtPush));
        // With no queue object to ask for a distribution, the destination is typed rdtPush and its
        // Domain() is null, so callers have to check for null even on a queue type.
        QVERIFY(!RowOf("105")->GetDest(1)->Domain());
        // The name is made from the display names of the key and of the first destination. The
        // key's value, 1 for this row, does not show in it.
        QCOMPARE(RowOf("101")->GuiName(), QStringLiteral("Priority--->\"North sales line\""));
        // Neither the placeholder key nor the unknown queue counts as a change, so a list that was
        // merely loaded has nothing to save.
        QVERIFY(FList->IsSaved());
        QVERIFY(RowOf("101")->PlaceInQueue());
    }

    void theQueueableRule()
    {
        // Row 101 is used because its stored flag is on. PlaceInQueue() can then follow
        // IsQueueable() from case to case without the flag being set again.
        TRouting *r = RowOf("101");
        struct Case
        {
            const char *Name;
            const char *FirstQueue;
            int Second;
            bool Queueable;
        };
        const QList<Case> cases{{"push queue", "nin_sales", rdtNone, true},
                                {"pull queue", "nin_pull", rdtNone, true},
                                {"not shown for place in queue", "nin_hidden", rdtNone, false},
                                {"escalation point after the queue", "nin_sales", rdtEscPoint, false},
                                {"agent after the queue", "nin_sales", rdtAgent, true}};
        for (const Case &c : cases) {
            // Each deletion moves the next destination to index 0, so taking the first one until
            // the count is 0 empties the row for the next case.
            while (r->DestCount() > 0)
                r->DeleteDest(r->GetDest(0));
            TDomain *q = Queue(c.FirstQueue);
            QVERIFY(q);
            // Distribution 2 is the pull kind. The type is chosen to agree with the queue, as it
            // would be for a row read from the database.
            r->AddDest(q->Service()->Distribution() == 2 ? rdtPull : rdtPush)->SetDomain(q);
            if (c.Second != rdtNone)
                r->AddDest(c.Second);
            QVERIFY2(r->IsQueueable() == c.Queueable, c.Name);
            // The last case expects true right after two cases that gave false. That holds because
            // an unsuitable destination hides the flag and does not erase it.
            QVERIFY2(r->PlaceInQueue() == c.Queueable, c.Name);
        }
        // An agent first: no queue, not queueable.
        r->GetDest(0)->SetDestType(rdtAgent);
        QVERIFY(!r->IsQueueable());
    }

    void theMarkMovesAndClearingTouchesNoOtherRow()
    {
        TRouting *a = RowOf("101");
        TRouting *b = RowOf("105");
        QVERIFY(a->PlaceInQueue());
        QVERIFY(!b->PlaceInQueue());
        // Rows 101 and 105 both begin with nin_sales, yet the search finds 101: it looks for the
        // row that carries the mark, not for the first one with that queue.
        QCOMPARE(FList->IndexOfQueueRow(QStringLiteral("nin_sales"), nullptr), FList->IndexOfObject(a));
        b->SetPlaceInQueue(true);
        QVERIFY(b->PlaceInQueue());
        QVERIFY(!a->PlaceInQueue());
        // Losing the mark makes the other row changed as well, so that the next save also sends
        // its flag as off. Without this the server would still hold 101 as the queueable row of
        // nin_sales.
        QVERIFY(a->IsChanged());
        // Row 101 is set to saved by hand, with nothing sent, so that a change made to it by the
        // next step would show.
        a->SetSaved();
        b->SetPlaceInQueue(false);
        QVERIFY(!a->PlaceInQueue());
        QVERIFY(a->IsSaved());
        QCOMPARE(FList->IndexOfQueueRow(QStringLiteral("nin_sales"), nullptr), -1);
    }

    void theSaveSendsUnflaggedAndDeletedRowsFirstInOneTransaction()
    {
        // 105 takes the mark from 101; 103 goes; 102 loses its agent.
        RowOf("105")->SetPlaceInQueue(true);
        // The row stays in the list with a deleted state until the save, which is what turns it
        // into the Del call.
        RowOf("103")->SetDeleted();
        TRouting *r102 = RowOf("102");
        r102->DeleteDest(r102->GetDest(0));
        // 105's second queue is unknown to the server: give it a known one.
        RowOf("105")->GetDest(1)->SetDomain(Queue("nin_pull"));
        try {
            FList->SaveAll2DB(true);
        } catch (const ERQException &e) {
            QFAIL(qPrintable(e.Message()));
        }
        // Del is for 103. The next Change with two keys and one destination is 102, the one with a
        // single key and destination is 101, and the last with two destinations is 105. Row 101
        // must give up its flag before 105 is sent with one, because the server refuses a second
        // queueable row with the same first destination. Row 104 is unchanged and sends nothing.
        QCOMPARE(RoutingWrites(), (QStringList{"Del", "Change", "AddKey", "AddKey", "AddDest", "Change", "AddKey",
                                               "AddDest", "Change", "AddKey", "AddDest", "AddDest"}));
        QCOMPARE(ServerRoutes(), (QStringList{"101 0 prio=1 -> queue:nin_sales:noEscalation",
                                              "102 0 prio=2+language=en -> queue:nin_pull:noEscalation",
                                              "104 0 sourceEscPoint=fromSouth -> queue:nin_pull:noEscalation",
                                              "105 1 prio=3 -> queue:nin_sales:wait30 queue:nin_pull:noEscalation"}));
        QVERIFY(FList->IsSaved());
        // One log entry per row sent, not per call: one deletion and three changes, filed under
        // the contact source type.
        QCOMPARE(FBed.Column("SELECT operation || ' ' || object_category FROM admin_log WHERE object_class_name = 'routing' "
                             "ORDER BY rowid"),
                 (QStringList{"delete ivr", "modify ivr", "modify ivr", "modify ivr"}));
    }

    void theFlagStaysWhileTheFirstDestinationIsNoQueueButIsSentAsOff()
    {
        TRouting *r = RowOf("101");
        r->GetDest(0)->SetDestType(rdtAgent);
        r->GetDest(0)->SetValue(QStringLiteral("admin"));
        // StoredPlaceInQueue() is the bare flag, PlaceInQueue() the flag combined with the rule.
        // The save sends the combined value, so the server gets 0 while the model keeps the flag
        // for the case that a queue is chosen again.
        QVERIFY(r->StoredPlaceInQueue());
        QVERIFY(!r->PlaceInQueue());
        FList->SaveAll2DB(true);
        QCOMPARE(ServerRoutes().first(), QStringLiteral("101 0 prio=1 -> agent:admin:noEscalation"));
        QVERIFY(r->StoredPlaceInQueue());
    }

    void aNewRowSkipsUntypedDestinationsAndSendsAnEndRoute()
    {
        TRouting *r = FList->NewRouting();
        FList->Add(r);
        // The key customerName is in neither seeded search-order row, which puts the new row
        // outside the order.
        r->SetUdata(0, FKeys->FindKey(QStringLiteral("customerName")));
        r->GetUdata(0)->SetValue(QStringLiteral("ACME"));
        r->AddDest(rdtNone);
        r->AddDest(rdtEndRoute);
        // A row that was not stored yet goes by the id 0. The save replaces it with the id the
        // server hands back.
        QCOMPARE(r->DBName(), QStringLiteral("0"));
        FList->SaveAll2DB(true);
        QCOMPARE(RoutingWrites(), (QStringList{"Add", "AddKey", "AddDest"}));
        QVERIFY(r->Id() > 105);
        // The end route goes out with an empty name. Its constraint noEscalation was not set by
        // the test, so it is what a new destination starts with.
        QCOMPARE(FBed.Column(QStringLiteral("SELECT dest_type || ':' || dest_name || ':' || esc_con_name FROM "
                                            "routing_route_dest WHERE route_id = %1").arg(r->Id())),
                 QStringList{"endRoute::noEscalation"});
        QCOMPARE(FBed.Column("SELECT operation FROM admin_log WHERE object_class_name = 'routing'"),
                 QStringList{"new"});
        // The key set matches no search-order row.
        QVERIFY(r->IsOutsideSearchOrder());
    }

    void aCopyHasNoMarkAndGetsItsOwnIdWhenStored()
    {
        TRouting *source = RowOf("101");
        TRouting *copy = FList->NewRouting();
        // The copy takes over the name 101 but stays new, so the save adds a row and does not
        // change the source. Whether a row is added depends on its state, not on its id.
        copy->SetDBName(source->DBName());
        copy->Assign(*source);
        FList->Add(copy);
        QVERIFY(copy->IsNew());
        QCOMPARE(copy->DBName(), QStringLiteral("101"));
        // Both rows start with nin_sales, and two marked rows with one first destination would be
        // refused by the server, so Assign leaves the mark behind.
        QVERIFY(!copy->PlaceInQueue());
        QCOMPARE(copy->KeyCount(), 1);
        // The keys are separate objects, so a value changed in the copy does not reach the source.
        QVERIFY(copy->GetUdata(0) != source->GetUdata(0));
        QCOMPARE(copy->GetDest(0)->Value(), QStringLiteral("nin_sales"));
        QVERIFY(copy->GetDest(0)->IsNew());
        // Not queueable until the first destination is chosen again.
        QVERIFY(!copy->GetDest(0)->Domain());
        QVERIFY(!copy->IsQueueable());
        FList->SaveAll2DB(true);
        QVERIFY(copy->Id() > 105);
        QCOMPARE(FBed.Column(QStringLiteral("SELECT place_in_q_enabled FROM routing_route WHERE route_id = %1")
                                 .arg(copy->Id())),
                 QStringList{"0"});
        QVERIFY(source->PlaceInQueue());
    }

    void aRefusedDestinationLeavesTheServerAsBefore()
    {
        const QStringList before = ServerRoutes();
        RowOf("105")->SetPlaceInQueue(true);
        // Changing the constraint serves to make 102 a changed row with two destinations. It is
        // sent before 105, which holds the mark.
        RowOf("102")->GetDest(0)->SetConstraint(FList->Constraints()->FindConstr(QStringLiteral("noEscalation")));
        RowOf("105")->GetDest(1)->SetDomain(Queue("nin_pull"));
        TSpFault fault;
        fault.ResultCode = 15;
        // One AddDest call is let through and the next one fails. The save starts with 102, so its
        // agent destination is accepted and its queue nin_pull is refused, which is why the
        // exception refers to row 102.
        fault.Skip = 1;
        fault.Times = 1;
        Host().InjectFault(QStringLiteral("ARoutingAddDest"), fault);
        try {
            FList->SaveAll2DB(true);
            QFAIL("the save passed");
        } catch (const ERQDatabaseException &e) {
            QCOMPARE(e.ErrorCode(), 15);
            QCOMPARE(e.SPName(), QStringLiteral("ARoutingAddDest"));
            // Just the beginning is compared, up to the bracket that closes the fixed part of the
            // message.
            QVERIFY2(e.Message().startsWith(
                         "Another routing row with the same first destination is already queueable ("),
                     qPrintable(e.Message()));
            QCOMPARE(e.ObjRef(), static_cast<TRQObject *>(RowOf("102")));
        }
        Host().ClearFaults();
        QCOMPARE(ServerRoutes(), before);
        // After a refusal the rows keep their changed state, so the same save can be repeated
        // without entering the changes again.
        QVERIFY(!FList->IsSaved());
        QVERIFY(FBed.Column("SELECT operation FROM admin_log WHERE object_class_name = 'routing'").isEmpty());
        // The same save goes through once the server takes it.
        FList->SaveAll2DB(true);
        QCOMPARE(ServerRoutes().last(), QStringLiteral("105 1 prio=3 -> queue:nin_sales:wait30 queue:nin_pull:noEscalation"));
    }

    void aDestinationWithoutConstraintIsNeverSent()
    {
        TRouting *r = RowOf("102");
        r->GetDest(1)->SetConstraint(nullptr);
        try {
            r->SaveToDB();
            QFAIL("the save passed");
        } catch (const ERQDatabaseException &) {
            // The more specific exception has to be caught first. It would mean that the server
            // answered with an error, while the missing constraint is expected to be noticed in
            // the model before the call.
            QFAIL("the server was asked");
        } catch (const ERQException &e) {
            QCOMPARE(e.Message(), QStringLiteral("You have not entered an escalation constraint"));
        }
        // The destination before it went out; the row's writes were undone.
        QCOMPARE(RoutingWrites(), (QStringList{"Change", "AddKey", "AddKey", "AddDest"}));
        // The constraint is checked when its destination is about to be sent, so Change, both keys
        // and the first destination had already gone out. Index 1 is route 102, and its stored
        // line is the seeded one.
        QCOMPARE(ServerRoutes().at(1), QStringLiteral("102 0 prio=2+language=en -> agent:admin:wait30 queue:nin_pull:noEscalation"));
    }

    void theServerRefusesASecondQueueableRowAndUnknownConstraints()
    {
        // These calls go straight to the server procedures, past the checks of the model, to show
        // that the server keeps the same rules by itself. Code 0 means accepted.
        struct Case
        {
            const char *Name;
            int Flag;
            const char *Queue;
            const char *Constraint;
            int Code;
        };
        const QList<Case> cases{{"second queueable row of nin_sales", 1, "nin_sales", "noEscalation", 15},
                                {"unknown constraint", 0, "nin_pull", "noSuchThing", 4},
                                {"queue not shown for place in queue", 1, "nin_hidden", "noEscalation", 14},
                                {"plain row", 0, "nin_sales", "noEscalation", 0}};
        for (const Case &c : cases) {
            // The last argument is passed by reference and comes back with the id of the new
            // route, which the destination call then uses as its first argument. The flag is sent
            // here, but the refusal comes with AddDest, since the queue is not known before that.
            TAppSrvArgs add{QStringLiteral("nor"), QStringLiteral("call"), QStringLiteral("incoming"), c.Flag,
                            TAppSrvArg::Ref(0)};
            QCOMPARE(ModelSession().AppServerInvoke(QStringLiteral("ARoutingAdd"), add), 0);
            TAppSrvArgs dest{add.at(4).Value.toInt(), QString::fromLatin1(c.Queue), QString(), QString(), QString(), 0,
                             QString::fromLatin1(c.Constraint)};
            QVERIFY2(ModelSession().AppServerInvoke(QStringLiteral("ARoutingAddDest"), dest) == c.Code, c.Name);
        }
        // ARoutingDel takes the route id alone.
        TAppSrvArgs del{101};
        // Called through the variant without the user, so that the route id remains the single
        // argument.
        QCOMPARE(ModelSession().AppServerInvokeWithoutUser(QStringLiteral("ARoutingDel"), del), 0);
        QVERIFY(FBed.Column("SELECT route_id FROM routing_route WHERE route_id = 101").isEmpty());
    }

    void unknownRouteIdsAreSkipped()
    {
        // Route 999 has a key and a destination but no row: the list holds only the known rows.
        QCOMPARE(FList->Count(), 5);
        // The five rows are 101 to 105. A key or destination whose route has no row must not
        // create one.
        QVERIFY(!FList->GetByDBName(QStringLiteral("999")));
    }
};

// Provides main() for the test class. The moc file is included below it because a class with
// Q_OBJECT that is defined in a source file needs its generated code in the same file.
QTEST_MAIN(TRoutingListStartTest)
#include "routinglist_start_qtest.moc"
